// The SSL layer's MD5 and SHA-1 against the RFC 1321 and FIPS 180-1 test
// messages and digests of other lengths worked out beforehand; the image's
// tables are planted behind their words as the standards define them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"
#include "game/overlays/ov00/ssl_layers/ssl/tests/ssl_fixture.h"

namespace {
using namespace ssltest;
using fentest::At32;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

Bytes_ Ramp(size_t n) {
    Bytes_ b(n);
    for (size_t i = 0; i < n; i++) b[i] = static_cast<u8>(i * 37 + 11);
    return b;
}

std::string Hex(const Bytes_& b) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (u8 v : b) s += digits[v >> 4], s += digits[v & 15];
    return s;
}

class SslDigestTest : public SslTest {
protected:
    static constexpr u32 kCtx = 0x02108000, kOut = 0x02108100, kData = 0x02110001;

    // Digest of `message` fed in pieces of the given sizes (the last piece
    // takes the rest), from an odd address.
    std::string Digest(bool sha1, const Bytes_& message, const std::vector<u32>& pieces = {}) {
        PlantBytes(kData, message);
        const u32 n = sha1 ? 20 : 16, size = sha1 ? kSha1ContextBytes : kMd5ContextBytes;
        // One message under a watch: the init clears the whole context and
        // loads the chaining words, the final writes the digest and no more.
        const bool watched = pieces.empty() && message == Text("abc");
        if (watched) {
            PlantDistinct(kCtx, size + 4, 0x61);
            MemoryWatch watch = WatchMemory();
            Call(sha1 ? SslSha1Init_routine : SslMd5Init_routine, {kCtx});
            std::vector<ChangedBytes> rows{fentest::ZerosAt(kCtx, size), At32(kCtx, 0x67452301),
                                           At32(kCtx + 4, 0xEFCDAB89), At32(kCtx + 8, 0x98BADCFE),
                                           At32(kCtx + 12, 0x10325476)};
            if (sha1) rows.push_back(At32(kCtx + 16, 0xC3D2E1F0));
            watch.ExpectChanges(rows);
        } else {
            Call(sha1 ? SslSha1Init_routine : SslMd5Init_routine, {kCtx});
        }
        u32 done = 0;
        for (u32 piece : pieces) {
            piece = std::min<u32>(piece, static_cast<u32>(message.size()) - done);
            Call(sha1 ? SslSha1Update_routine : SslMd5Update_routine, {kCtx, kData + done, piece});
            done += piece;
        }
        Call(sha1 ? SslSha1Update_routine : SslMd5Update_routine,
             {kCtx, kData + done, static_cast<u32>(message.size()) - done});
        Fill(kOut, 32, 0xEE);
        if (watched) {
            MemoryWatch watch = WatchMemory();
            Call(sha1 ? SslSha1Final_routine : SslMd5Final_routine, {kCtx, kOut});
            watch.ExpectChanges(watch.AsLeftWithin({{kCtx, kCtx + size}}) +
                                std::vector<ChangedBytes>{{kOut, Read(kOut, n)}});
        } else {
            Call(sha1 ? SslSha1Final_routine : SslMd5Final_routine, {kCtx, kOut});
        }
        EXPECT_EQ(Read(kOut + n, 4), Bytes_(4, 0xEE)) << "nothing written past the digest";
        return Hex(Read(kOut, n));
    }
};

TEST_F(SslDigestTest, StandardMessagesGiveTheStandardsDigests) {
    struct Case {
        Bytes_ message;
        const char *md5, *sha1;
    };
    const Case cases[] = {
        {{}, "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {Text("a"), "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
        {Text("abc"), "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {Text("message digest"), "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {Text("abcdefghijklmnopqrstuvwxyz"), "c3fcd3d76192e4007dfb496cca67e13b",
         "32d10c7b8cf96570ca04ce37f2a19d84240d3a89"},
        {Text("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"), "d174ab98d277d9f5a5611c2c9f419d9f",
         "761c457bf73b14d27e9e9265c46f4b4dda11f940"},
        {Text("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
         "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
        {Text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"), "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        // Lengths around the padding's turn: 55, 56, 63 and 64 bytes pad by 1, 64, 57 and 56.
        {Ramp(55), "d872aa0473a24da995ce4ac518ade767", "c4622048cfef59b72875839ee7ae1cbcf55e7658"},
        {Ramp(56), "e23567645846677c205de80f9779081b", "ddc12942656468475970fa4fa49161f52ed138e4"},
        {Ramp(63), "4775b66278a8fc132ff80923378216cd", "7f8c3fa49f1297bd8b9feb964b6b419987f9f0d1"},
        {Ramp(64), "71e123b70c7aa64826fcfe472694cd1c", "a334b47180c61fd522f99905ec02c36f9e848211"},
        {Ramp(65), "5949948f26e35203661075214faa3966", "dd27d9eb923d39687e10872c3e8133ba2f0a68a1"},
        {Ramp(300), "1cacd39d2680cccfccf8c3265c8d037e", "0d42342d302223ad22cb3506b14f0d3032bce103"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.message.size() << " bytes");
        EXPECT_EQ(Digest(false, c.message), c.md5);
        EXPECT_EQ(Digest(true, c.message), c.sha1);
    }
}

TEST_F(SslDigestTest, PiecesOfAnySizeGiveTheWholeMessagesDigest) {
    const std::vector<std::vector<u32>> splits = {std::vector<u32>(299, 1), {63, 65},     {0, 64, 0, 64},
                                                  {55, 1, 8, 200},          {7, 121, 33}, {128, 128}};
    for (const auto& pieces : splits) {
        SCOPED_TRACE(testing::Message() << pieces.size() << " pieces, first " << pieces[0]);
        EXPECT_EQ(Digest(false, Ramp(300), pieces), "1cacd39d2680cccfccf8c3265c8d037e");
        EXPECT_EQ(Digest(true, Ramp(300), pieces), "0d42342d302223ad22cb3506b14f0d3032bce103");
    }
}

// The bit count carries into the high word when the low word passes 2^32;
// a zero-length update leaves the context as it was.
TEST_F(SslDigestTest, BitCountCarriesAndEmptyUpdatesChangeNothing) {
    struct Case {
        bool sha1;
        u32 low, high;
    };
    for (const Case c : {Case{false, kMd5LengthLow, kMd5LengthHigh}, Case{true, kSha1LengthLow, kSha1LengthHigh}}) {
        SCOPED_TRACE(c.sha1 ? "SHA-1" : "MD5");
        Call(c.sha1 ? SslSha1Init_routine : SslMd5Init_routine, {kCtx});
        Plant32(kCtx + c.low, 0xFFFFFE00);  // a whole number of blocks, 2^32 - 512 bits
        Plant32(kCtx + c.high, 0x0001FFFF); // the carry crosses the high word's halves
        PlantBytes(kData, Ramp(100));
        MemoryWatch empty = WatchMemory();
        Call(c.sha1 ? SslSha1Update_routine : SslMd5Update_routine, {kCtx, kData, 0});
        empty.ExpectChanges({empty.Kept(kCtx + c.low, 4), empty.Kept(kCtx + c.high, 4)}); // the count plus 0 bits
        Call(c.sha1 ? SslSha1Update_routine : SslMd5Update_routine, {kCtx, kData, 100});
        EXPECT_EQ(Peek32(kCtx + c.low), 0xFFFFFE00u + 800u);
        EXPECT_EQ(Peek32(kCtx + c.high), 0x00020000u);
        // 36 bytes wait in the partial block after one whole block.
        const u32 block = c.sha1 ? kSha1Block : kMd5Block;
        EXPECT_EQ(Read(kCtx + block, 36), Read(kData + 64, 36));
    }
}

// After exactly 20 bytes the 44-byte fill completes one block and the output
// is the chaining value: with the fixture's fill, the 20 bytes' SHA-1, and no
// padding of its own follows.
TEST_F(SslDigestTest, RawFinalCompressesOneBlockWithoutPadding) {
    Bytes_ message(20);
    for (u32 i = 0; i < 20; i++) message[i] = static_cast<u8>(i + 1);
    PlantBytes(kData, message);
    Call(SslSha1Init_routine, {kCtx});
    Call(SslSha1Update_routine, {kCtx, kData, 20});
    Fill(kOut, 24, 0xEE);
    MemoryWatch watch = WatchMemory();
    Call(SslSha1RawFinal_routine, {kCtx, kOut});
    // The 20-byte chaining value and the context as the fill leaves it; nothing past.
    watch.ExpectChanges(watch.AsLeftWithin({{kCtx, kCtx + kSha1ContextBytes}}) +
                        std::vector<ChangedBytes>{{kOut, Read(kOut, 20)}, {kOut + 20, Bytes_(4, 0xEE)}});
    EXPECT_EQ(Hex(Read(kOut, 20)), "05670b9c09f7940648fbe79accb0051872b2bbea");
    EXPECT_EQ(Peek32(kCtx + kSha1LengthLow), 512u);
    EXPECT_EQ(Peek32(kCtx + kSha1LengthHigh), 0u);
}

TEST_F(SslDigestTest, BigEndianWordCodersCountWholeWords) {
    Plant32(0x02109000, 0x11223344);
    Plant32(0x02109004, 0xAABBCCDD);
    struct Case {
        u32 length;
        Bytes_ written;
    };
    const Case cases[] = {
        {3, {}},
        {4, {0x11, 0x22, 0x33, 0x44}},
        {7, {0x11, 0x22, 0x33, 0x44}},
        {8, {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Fill(kOut, 12, 0xEE);
        MemoryWatch watch = WatchMemory();
        Call(Sha1EncodeBE_routine, {kOut, 0x02109000, c.length});
        watch.ExpectChanges({ChangedBytes{kOut, c.written}}); // whole words only, nothing behind them
    }
    // A ragged length reads on to the next multiple of 4; 0 reads nothing.
    PlantBytes(kData, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    Fill(kOut, 12, 0xEE);
    MemoryWatch decode = WatchMemory();
    Call(Sha1DecodeBE_routine, {kOut, kData, 5});
    decode.ExpectChanges({At32(kOut, 0x01020304), At32(kOut + 4, 0x05060708)});
    MemoryWatch none = WatchMemory();
    Call(Sha1DecodeBE_routine, {kOut + 8, kData, 0});
    none.ExpectUnchanged();
}

} // namespace
