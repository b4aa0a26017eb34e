// MD5, SHA-1 and HMAC-SHA1 against the published vectors, with the ROM's
// constants planted where the routines read them.
#include <optional>
#include <cmath>
#include <cstdio>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"
#include "game/tests/fixture/sha1_words.h"

namespace digest_test {
namespace {

using namespace fentest;

constexpr u32 kMd5Constants = 0x020F0000, kMd5Order = 0x020F0100, kPadByte = 0x020F0200, kHook = 0x020F0204,
              kTemplate = 0x020F0210;
constexpr u32 kContext = 0x02100000, kDigest = 0x02100200, kData = 0x02101001, kKey = 0x02102000;

std::string Hex(const std::vector<u8>& bytes) {
    std::string s;
    char b[3];
    for (u8 v : bytes) std::snprintf(b, sizeof b, "%02x", v), s += b;
    return s;
}
std::vector<u8> Text(const std::string& t) { return {t.begin(), t.end()}; }
std::vector<u8> Pattern(size_t n) {
    std::vector<u8> data(n);
    for (size_t k = 0; k < n; k++) data[k] = static_cast<u8>(k * 31 + 7);
    return data;
}

class DigestTest : public GameTest {
protected:
    // The context's words ahead of its buffer: the chaining values, the counts and the bytes waiting.
    static u32 HeadWords(u32 a, u32 head) { return a >= kContext && a < kContext + head ? 4 : 0; }
    void SetUp() override {
        GameTest::SetUp();
        const u32 md5Init[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
        for (u32 k = 0; k < 4; k++) Plant32(0x0208012C + 4 * k, md5Init[k]);
        for (u32 k = 0; k < 64; k++)
            Plant32(kMd5Constants + 4 * k, static_cast<u32>(std::floor(std::fabs(std::sin(k + 1.0)) * 4294967296.0)));
        for (u32 k = 0; k < 16; k++) {
            Plant32(kMd5Order + 4 * k, (1 + 5 * k) % 16);
            Plant32(kMd5Order + 64 + 4 * k, (5 + 3 * k) % 16);
            Plant32(kMd5Order + 128 + 4 * k, (7 * k) % 16);
        }
        Plant32(0x02080668, kMd5Constants);
        Plant32(0x0208066C, kMd5Order);
        nds->ARM9Write8(kPadByte, 0x80);
        Plant32(0x020802B8, kPadByte);

        fentest::PlantSha1Words([this](u32 a, u32 v) { Plant32(a, v); }, kHook);

        Plant32(kTemplate + 0, 20);
        Plant32(kTemplate + 4, 64);
        Plant32(0x02080A94, kTemplate);
        Plant32(0x02080A98, SysSha1Init_routine.address);
        Plant32(0x02080A9C, SysSha1Update_routine.address);
        Plant32(0x02080AA0, SysSha1Final_routine.address);
    }

    // Each call under a watch: the context alone changes (its chaining words and buffer as the digest
    // later proves them), with the byte count exact; the final call writes the digest alone besides.
    std::string Md5(const std::vector<u8>& data, const std::vector<u32>& pieces = {}) {
        PlantBytes(kData, data);
        PlantDistinct(kContext, 88, static_cast<u32>(data.size()));
        CallChanging(SysMd5Init_routine, {kContext},
                     {At32(kContext, 0x67452301), At32(kContext + 4, 0xEFCDAB89), At32(kContext + 8, 0x98BADCFE),
                      At32(kContext + 12, 0x10325476), ZerosAt(kContext + 16, 8)});
        u32 at = 0;
        auto update = [&](u32 n) {
            MemoryWatch watch = WatchMemory();
            Call(SysMd5Update_routine, {kContext, kData + at, n});
            at += n;
            watch.ExpectChanges({{kContext, Bytes(kContext, 16)},
                                 At32(kContext + 16, at),
                                 ZerosAt(kContext + 20, 4),
                                 {kContext + 24, Bytes(kContext + 24, 64)}});
            watch.ExpectFieldWidths([](u32 a) { return HeadWords(a, 24); });
        };
        for (u32 n : pieces) update(n);
        update(static_cast<u32>(data.size()) - at);
        Fill(kDigest + 16, 4, 0xEE), Fill(kContext + 88, 4, 0xEE);
        MemoryWatch watch = WatchMemory();
        Call(SysMd5Final_routine, {kDigest, kContext});
        watch.ExpectChanges({{kDigest, Bytes(kDigest, 16)}, ZerosAt(kContext, 88)});
        EXPECT_EQ(Reg(13), kStackTop);
        return Hex(Bytes(kDigest, 16));
    }
    std::string Sha1(const std::vector<u8>& data, u32 at = kData, const std::vector<u32>& pieces = {}) {
        PlantBytes(at, data);
        PlantDistinct(kContext, 96, static_cast<u32>(data.size()));
        CallChanging(SysSha1Init_routine, {kContext},
                     {At32(kContext, 0x67452301), At32(kContext + 4, 0xEFCDAB89), At32(kContext + 8, 0x98BADCFE),
                      At32(kContext + 12, 0x10325476), At32(kContext + 16, 0xC3D2E1F0), ZerosAt(kContext + 20, 12)});
        u32 done = 0;
        auto update = [&](u32 n) {
            MemoryWatch watch = WatchMemory();
            Call(SysSha1Update_routine, {kContext, at + done, n});
            done += n;
            watch.ExpectChanges({{kContext, Bytes(kContext, 20)},
                                 At32(kContext + 20, 8 * done),
                                 ZerosAt(kContext + 24, 4),
                                 At32(kContext + 28, done % 64),
                                 {kContext + 32, Bytes(kContext + 32, 64)}});
            watch.ExpectFieldWidths([](u32 a) { return HeadWords(a, 32); });
        };
        for (u32 n : pieces) update(n);
        update(static_cast<u32>(data.size()) - done);
        Fill(kDigest + 20, 4, 0xEE);
        MemoryWatch watch = WatchMemory();
        Call(SysSha1Final_routine, {kContext, kDigest});
        // The digest, the padded last block and nothing waiting.
        watch.ExpectChanges({{kDigest, Bytes(kDigest, 20)},
                             {kContext, Bytes(kContext, 28)},
                             ZerosAt(kContext + 28, 4),
                             {kContext + 32, Bytes(kContext + 32, 64)}});
        watch.ExpectFieldWidths([](u32 a) { return HeadWords(a, 32); });
        EXPECT_EQ(Reg(13), kStackTop);
        return Hex(Bytes(kDigest, 20));
    }
    std::string Hmac(const std::vector<u8>& key, const std::vector<u8>& data, std::optional<u32> keyLength = {}) {
        PlantBytes(kKey, key);
        PlantBytes(kData, data);
        Fill(kDigest + 20, 4, 0xEE);
        MemoryWatch watch = WatchMemory();
        Call(SysHmacSha1_routine, {kDigest, kData, static_cast<u32>(data.size()), kKey},
             {keyLength.value_or(static_cast<u32>(key.size()))});
        EXPECT_EQ(Reg(13), kStackTop - 8) << "SP as the caller left it, below its stack word";
        // The digest's 20 bytes alone: the contexts live on the stack.
        watch.ExpectChanges({{kDigest, Bytes(kDigest, 20)}});
        EXPECT_EQ(Peek32(kDigest + 20), 0xEEEEEEEEu);
        return Hex(Bytes(kDigest, 20));
    }
};

TEST_F(DigestTest, Md5TestSuiteOfRfc1321) {
    struct Case {
        std::string text, digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Md5(Text(c.text)), c.digest);
        EXPECT_EQ(Bytes(kContext, 88), std::vector<u8>(88, 0)) << "the context is wiped";
    }
    // A byte count past a halfword, in 4 KiB updates, goes into the length whole. (The host's MD5.)
    EXPECT_EQ(Md5(Pattern(0x10041), std::vector<u32>(16, 0x1000)), "da25a0d89b16573e5ba60d5a0ffe21f3");
}

// Buffering across updates: an update that exactly fills the buffer, splits across block
// boundaries, and lengths around the 56-byte padding limit.
TEST_F(DigestTest, Md5UpdatesInPiecesGiveTheSameDigest) {
    std::vector<u8> data(200);
    for (size_t k = 0; k < data.size(); k++) data[k] = static_cast<u8>(k * 31 + 7);
    const std::string whole = Md5(data);
    EXPECT_EQ(whole, "4c1e627a4bcc5ffb25084afedb8477c8") << "the host's MD5";
    for (const std::vector<u32>& pieces :
         std::vector<std::vector<u32>>{{64}, {1, 63}, {63, 1, 64, 0}, {10, 130}, {0}, {199}}) {
        EXPECT_EQ(Md5(data, pieces), whole) << pieces.size();
    }
    // The last block's boundary: 55 bytes leave room for the bit length, 56 take another block; 63 and 64 end
    // with the padding byte at either end of a block. (Digests from the host's MD5.)
    struct Case {
        u32 length;
        std::string digest;
    } cases[] = {{55, "c9e512626618c9980ef21a96597af94c"},
                 {56, "ecde7caa08e9f5657c863df107cac60a"},
                 {57, "b17b1a018dd6a4d1edda8aca15f17846"},
                 {63, "2f0301069e1c40af7f6c8f843b1b13f2"},
                 {64, "b6bf87c24b1bc334e2541387a92b981b"}};
    for (const Case& c : cases)
        EXPECT_EQ(Md5(std::vector<u8>(data.begin(), data.begin() + c.length)), c.digest) << c.length;
    // 64 bytes into an empty context compress at once and leave nothing waiting.
    PlantBytes(kData, data);
    Call(SysMd5Init_routine, {kContext});
    Call(SysMd5Update_routine, {kContext, kData, 64});
    EXPECT_NE(Peek32(kContext), 0x67452301u);
    EXPECT_EQ(Peek32(kContext + 16), 64u);
    // The carry of the byte count reaches the high word, a whole word itself.
    Plant32(kContext + 16, 0xFFFFFFF0), Plant32(kContext + 20, 0x0001FFFF);
    MemoryWatch watch = WatchMemory();
    Call(SysMd5Update_routine, {kContext, kData, 0x20});
    // 48 bytes counted as waiting: 16 complete the block (compressed), 16 wait at the buffer's start.
    watch.ExpectChanges({{kContext, Bytes(kContext, 16)},
                         At32(kContext + 16, 0x10),
                         At32(kContext + 20, 0x00020000),
                         {kContext + 24, Bytes(kData + 16, 16)},
                         {kContext + 24 + 48, Bytes(kData, 16)}});
}

TEST_F(DigestTest, Sha1VectorsOfFips180) {
    struct Case {
        std::string text, digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Sha1(Text(c.text)), c.digest);
        EXPECT_EQ(Peek32(kContext + 28), 0u);
    }
    // A bit count past a halfword, in 4 KiB updates, goes into the length whole. (The host's SHA-1.)
    EXPECT_EQ(Sha1(Pattern(0x10041), kData, std::vector<u32>(16, 0x1000)),
              "9c6a7c745224dd6dd8b73e3beaeea007ce51dd78");
}

// Word-aligned and unaligned data, single and split updates, and the 55/56-byte boundary
// of the last block, all against one another.
TEST_F(DigestTest, Sha1AlignmentAndSplitsAgree) {
    std::vector<u8> data(300);
    for (size_t k = 0; k < data.size(); k++) data[k] = static_cast<u8>(k * 13 + 5);
    // Digests computed with the host's SHA-1.
    struct Case {
        u32 length;
        std::string digest;
    } cases[] = {
        {55, "0c06bc1cf775e02aed69e04bb3d6c81b3f6d75ce"},  {56, "88f6a07eb4e5273c3e7511c00dfdd5e5431ae50a"},
        {63, "559aba0117dfe119e8fa2d691837ba65749b51b0"},  {64, "94f8d4b4c87808278be05cd61af0ace90f487af9"},
        {65, "3ba3eb965598c576e5eda2d09c6ba6d896e80834"},  {128, "fb1b6291c84c6cb2cc208c0232dd12e4a2600cdf"},
        {300, "ff64d91813acbaefe831a5eb381e81ee702c06a6"},
    };
    for (const auto& [length, aligned] : cases) {
        SCOPED_TRACE(length);
        const std::vector<u8> part(data.begin(), data.begin() + length);
        EXPECT_EQ(Sha1(part, 0x02101000), aligned);
        EXPECT_EQ(Sha1(part, 0x02101003), aligned);
        EXPECT_EQ(Sha1(part, 0x02101000, {length / 3, 1}), aligned);
        EXPECT_EQ(Sha1(part, 0x02101002, {7, 0, length / 2}), aligned);
    }
}

// The update and final routines reach the block routine only through the hook word.
TEST_F(DigestTest, Sha1BlockGoesThroughTheHook) {
    static int calls;
    static std::vector<u32> lastArgs; // context, data, length of the last block call
    static std::vector<u8> lastBlock;
    calls = 0;
    Double(0x020F0300, [] {
        u32* r = recomp.regs;
        calls++;
        lastArgs = {r[0], r[1], r[2]};
        lastBlock.clear();
        for (u32 k = 0; k < 64; k++) lastBlock.push_back(static_cast<u8>(RecompRead8(r[1] + k)));
        fen::ReturnToLr();
    });
    Plant32(kHook, 0x020F0300);
    Sha1(std::vector<u8>(130, 1));
    EXPECT_EQ(calls, 3);
    // The bit count's carry reaches its high word, a whole word itself; the bytes wait in the buffer.
    PlantBytes(kData, std::vector<u8>(0x20, 0x3C));
    Call(SysSha1Init_routine, {kContext});
    Plant32(kContext + 20, 0xFFFFFF00), Plant32(kContext + 24, 0x0001FFFF);
    MemoryWatch watch = WatchMemory();
    Call(SysSha1Update_routine, {kContext, kData, 0x20});
    watch.ExpectChanges({ZerosAt(kContext + 20, 4),
                         At32(kContext + 24, 0x00020000),
                         At32(kContext + 28, 0x20),
                         {kContext + 32, std::vector<u8>(0x20, 0x3C)}});
    EXPECT_EQ(calls, 3) << "nothing compressed";
    // The last block ends in the whole 64-bit count, big-endian: a high word past 16 bits.
    Call(SysSha1Final_routine, {kContext, kDigest});
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(lastArgs, (std::vector<u32>{kContext, kContext + 32, 64}));
    std::vector<u8> block(0x20, 0x3C);
    block.push_back(0x80);
    block.resize(56, 0);
    for (u8 b : {0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}) block.push_back(b);
    EXPECT_EQ(lastBlock, block);
}

TEST_F(DigestTest, HmacSha1VectorsOfRfc2202) {
    struct Case {
        std::vector<u8> key;
        std::string data, digest;
    } cases[] = {
        {std::vector<u8>(20, 0x0B), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {Text("Jefe"), "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::vector<u8>(80, 0xAA), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::vector<u8>(80, 0xAA), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(Hmac(c.key, Text(c.data)), c.digest);
    }
}

// A 64-byte key is used as it is and a 65-byte key is hashed first: both against a
// reference built from the SHA-1 routines; zero arguments write nothing.
TEST_F(DigestTest, HmacKeyLengthsAndMissingArguments) {
    auto sha1 = [&](const std::vector<u8>& m) {
        const std::string hex = Sha1(m, 0x02120000);
        return Bytes(kDigest, 20);
    };
    auto reference = [&](std::vector<u8> key, const std::vector<u8>& msg) {
        if (key.size() > 64) key = sha1(key);
        key.resize(64, 0);
        std::vector<u8> inner(64), outer(64);
        for (int k = 0; k < 64; k++) inner[k] = key[k] ^ 0x36, outer[k] = key[k] ^ 0x5C;
        inner.insert(inner.end(), msg.begin(), msg.end());
        const std::vector<u8> innerDigest = sha1(inner);
        outer.insert(outer.end(), innerDigest.begin(), innerDigest.end());
        return Hex(sha1(outer));
    };
    const std::vector<u8> msg = Text("sample message for keyed digests");
    for (u32 keyLength : {64u, 65u}) {
        std::vector<u8> key(keyLength);
        for (u32 k = 0; k < keyLength; k++) key[k] = static_cast<u8>(k + 1);
        EXPECT_EQ(Hmac(key, msg), reference(key, msg)) << keyLength;
    }
    EXPECT_NE(Hmac(std::vector<u8>(64, 0x11), msg), Hmac(std::vector<u8>(65, 0x11), msg));
    // Key lengths compare signed: a negative one is never hashed and pads nothing, as an empty key would.
    EXPECT_EQ(Hmac({1, 2, 3}, msg, 0x80000000u), reference({}, msg));

    PlantBytes(kKey, {1, 2, 3});
    PlantBytes(kDigest, std::vector<u8>(20, 0xEE));
    const u32 hashSpec = 0x02103000;
    struct Args {
        u32 out, data, key, keyLength, hashSpec;
    } missing[] = {{0, kData, kKey, 3, hashSpec},
                   {kDigest, 0, kKey, 3, hashSpec},
                   {kDigest, kData, 0, 3, hashSpec},
                   {kDigest, kData, kKey, 0, hashSpec},
                   {kDigest, kData, kKey, 3, 0}};
    for (const Args& a : missing) {
        MemoryWatch watch = WatchMemory();
        Call(SysHmacCompute_routine, {a.out, a.data, 4, a.key}, {a.keyLength, a.hashSpec});
        watch.ExpectUnchanged();
    }
    // An empty message is allowed.
    EXPECT_EQ(Hmac(Text("key"), {}), "f42bb0eeb018ebbd4597ae7213711ec60760843f");
}

} // namespace
} // namespace digest_test
