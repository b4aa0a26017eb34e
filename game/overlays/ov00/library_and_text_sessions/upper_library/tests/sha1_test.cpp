// SHA-1's absorbing, padding and finishing against FIPS 180's vectors. The
// block compression is the library's own routine at its address, played here
// by a FIPS 180-1 compression over the context in guest memory; the context
// starts from the published initial words.
#include <string>
#include <vector>

#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace ulib_sha1_test {
namespace {
using namespace ulib_test;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::MemoryWatch;

u32 Rol(u32 v, u32 n) { return v << n | v >> (32 - n); }

class ULibSha1Test : public ULibTest {
protected:
    static constexpr u32 kCtx = 0x02170000, kData = 0x02170100, kDigest = 0x02171000;
    int blocks = 0;
    std::vector<u8> lastBlock; // the block buffer as the last compression found it
    void SetUp() override {
        ULibTest::SetUp();
        Fake(ULibSha1Block_routine.address, [this](u32* r) { Compress(r[0]); });
    }
    void Compress(u32 ctx) {
        blocks++;
        lastBlock = Bytes(ctx + kUshBlock, 64);
        u32 w[80], h[5];
        for (u32 t = 0; t < 16; t++) {
            w[t] = 0;
            for (u32 b = 0; b < 4; b++) w[t] = w[t] << 8 | Peek8(ctx + kUshBlock + 4 * t + b);
        }
        for (u32 t = 16; t < 80; t++) w[t] = Rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        for (u32 i = 0; i < 5; i++) h[i] = Peek32(ctx + 4 * i);
        u32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (u32 t = 0; t < 80; t++) {
            const u32 fv = t < 20 ? (b & c) | (~b & d) : t < 40 || t >= 60 ? b ^ c ^ d : (b & c) | (b & d) | (c & d);
            const u32 k = t < 20 ? 0x5A827999 : t < 40 ? 0x6ED9EBA1 : t < 60 ? 0x8F1BBCDC : 0xCA62C1D6;
            const u32 temp = Rol(a, 5) + fv + e + w[t] + k;
            e = d, d = c, c = Rol(b, 30), b = a, a = temp;
        }
        const u32 out[5] = {h[0] + a, h[1] + b, h[2] + c, h[3] + d, h[4] + e};
        for (u32 i = 0; i < 5; i++) Plant32(ctx + 4 * i, out[i]);
        Put16(ctx + kUshIndex, 0);
    }
    // A fresh context as the library's initialiser leaves it.
    void Fresh() {
        Fill(kCtx, kULibSha1ContextBytes, 0xCC);
        const u32 init[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
        for (u32 i = 0; i < 5; i++) Plant32(kCtx + 4 * i, init[i]);
        for (u32 off : {kUshLengthLow, kUshLengthHigh, kUshComputed, kUshError}) Plant32(kCtx + off, 0);
        Put16(kCtx + kUshIndex, 0);
    }
    u32 Update(const std::string& s) {
        PlantString(kData, s);
        return CallLong(ULibSha1Update_routine, {kCtx, kData, static_cast<u32>(s.size())}).r0;
    }
    // The context's fields by width: the stores of the code under test as wide as them.
    static u32 FieldWidth(u32 a) {
        if (a < kCtx || a >= kCtx + kULibSha1ContextBytes) return 0;
        const u32 off = a - kCtx;
        if (off >= kUshBlock && off < kUshBlock + 64) return 1;
        if (off == kUshIndex || off == kUshIndex + 1) return 2;
        return off < kUshIndex || off >= kUshComputed ? 4 : 0;
    }
    std::string Final() {
        Fill(kDigest, 20, 0);
        EXPECT_EQ(CallLong(ULibSha1Final_routine, {kCtx, kDigest}).r0, 0u);
        std::string hex;
        for (u8 b : Bytes(kDigest, 20)) {
            static const char* digits = "0123456789abcdef";
            hex += digits[b >> 4], hex += digits[b & 15];
        }
        return hex;
    }
};

TEST_F(ULibSha1Test, Fips180Vectors) {
    struct Case {
        std::string message, digest;
        int blocks;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709", 1},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d", 1},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1", 2},
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a", 1},
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.size());
        Fresh();
        blocks = 0;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Update(c.message), 0u);
        EXPECT_EQ(Final(), c.digest);
        watch.ExpectFieldWidths(FieldWidth);
        EXPECT_EQ(blocks, c.blocks) << "a 56-byte tail takes a second block";
        // The padding on its own, the context in r0 alone: the hash words are the digest's.
        Fresh();
        EXPECT_EQ(Update(c.message), 0u);
        CallLong(ULibSha1Pad_routine, {kCtx});
        for (u32 i = 0; i < 5; i++)
            EXPECT_EQ(Peek32(kCtx + 4 * i), static_cast<u32>(std::stoul(c.digest.substr(8 * i, 8), nullptr, 16)))
                << i;
    }
    // One byte at a time gives the same digest.
    Fresh();
    for (char ch : std::string("abc")) EXPECT_EQ(Update(std::string(1, ch)), 0u);
    EXPECT_EQ(Final(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // A million 'a's in blocks of 1000.
    Fresh();
    for (int i = 0; i < 1000; i++) Update(std::string(1000, 'a'));
    EXPECT_EQ(Final(), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST_F(ULibSha1Test, FinalIsRepeatableAndInputAfterItFails) {
    Fresh();
    Update("abc");
    {
        // The chaining words as the last block left them, the block and both lengths cleared,
        // the index back at 0, computed set, and the digest; the unused halfword and the
        // error word as they were.
        Fill(kDigest, 20, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallLong(ULibSha1Final_routine, {kCtx, kDigest}).r0, 0u);
        watch.ExpectChanges({{kCtx, Bytes(kCtx, 20)},
                             fentest::ZerosAt(kCtx + kUshLengthLow, 8),
                             At16(kCtx + kUshIndex, 0),
                             fentest::ZerosAt(kCtx + kUshBlock, 64),
                             At32(kCtx + kUshComputed, 1),
                             {kDigest, {0xA9, 0x99, 0x3E, 0x36, 0x47, 0x06, 0x81, 0x6A, 0xBA, 0x3E,
                                        0x25, 0x71, 0x78, 0x50, 0xC2, 0x6C, 0x9C, 0xD0, 0xD8, 0x9D}}});
    }
    EXPECT_EQ(Peek32(kCtx + kUshComputed), 1u);
    EXPECT_EQ(Bytes(kCtx + kUshBlock, 64), std::vector<u8>(64, 0)) << "the block is cleared";
    EXPECT_EQ(Peek32(kCtx + kUshLengthLow), 0u);
    EXPECT_EQ(Final(), "a9993e364706816aba3e25717850c26c9cd0d89d") << "the same digest again";
    {
        // A bit count past a halfword in both words: the padding takes each
        // whole into the last block, and the finish clears each whole.
        Fresh();
        Update("abc");
        Plant32(kCtx + kUshLengthHigh, 0x00012345);
        Plant32(kCtx + kUshLengthLow, 0x89ABCDE8);
        Fill(kDigest, 20, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallLong(ULibSha1Final_routine, {kCtx, kDigest}).r0, 0u);
        ASSERT_EQ(lastBlock.size(), 64u);
        EXPECT_EQ(std::vector<u8>(lastBlock.begin() + 56, lastBlock.end()),
                  (std::vector<u8>{0x00, 0x01, 0x23, 0x45, 0x89, 0xAB, 0xCD, 0xE8}));
        EXPECT_EQ(std::vector<u8>(lastBlock.begin(), lastBlock.begin() + 4), (std::vector<u8>{'a', 'b', 'c', 0x80}));
        watch.ExpectChanges({{kCtx, Bytes(kCtx, 20)},
                             fentest::ZerosAt(kCtx + kUshLengthLow, 8),
                             At16(kCtx + kUshIndex, 0),
                             fentest::ZerosAt(kCtx + kUshBlock, 64),
                             At32(kCtx + kUshComputed, 1),
                             {kDigest, Bytes(kDigest, 20)}});
        watch.ExpectFieldWidths(FieldWidth);
    }
    PlantString(kData, "d");
    Fill(kDigest, 20, 0xAB);
    MemoryWatch after = WatchMemory();
    EXPECT_EQ(Call(ULibSha1Update_routine, {kCtx, kData, 1}).r0, 3u);
    after.ExpectChanges({At32(kCtx + kUshError, 3)}); // the error word alone, no byte taken
    MemoryWatch refused = WatchMemory();
    EXPECT_EQ(Call(ULibSha1Final_routine, {kCtx, kDigest}).r0, 3u);
    EXPECT_EQ(Call(ULibSha1Update_routine, {kCtx, kData, 1}).r0, 3u);
    refused.ExpectChanges({At32(kCtx + kUshError, 3)}); // the error word set again, no digest written
}

TEST_F(ULibSha1Test, NullArgumentsAndTheLengthLimit) {
    Fresh();
    MemoryWatch nulls = WatchMemory();
    EXPECT_EQ(Call(ULibSha1Update_routine, {0, 0, 0}).r0, 0u) << "length 0 passes first";
    EXPECT_EQ(Call(ULibSha1Update_routine, {0, kData, 3}).r0, 1u);
    EXPECT_EQ(Call(ULibSha1Update_routine, {kCtx, 0, 3}).r0, 1u);
    EXPECT_EQ(Call(ULibSha1Final_routine, {0, kDigest}).r0, 1u);
    EXPECT_EQ(Call(ULibSha1Final_routine, {kCtx, 0}).r0, 1u);
    nulls.ExpectUnchanged();

    // A byte that carries out of the low word of the bit count.
    Fresh();
    Plant32(kCtx + kUshLengthLow, 0xFFFFFFF8), Plant32(kCtx + kUshLengthHigh, 5);
    PlantString(kData, "x");
    MemoryWatch carry = WatchMemory();
    EXPECT_EQ(Call(ULibSha1Update_routine, {kCtx, kData, 1}).r0, 0u);
    carry.ExpectChanges({At8(kCtx + kUshBlock, 'x'), At16(kCtx + kUshIndex, 1), At32(kCtx + kUshLengthLow, 0),
                         At32(kCtx + kUshLengthHigh, 6)});
    carry.ExpectStores({{kCtx + kUshBlock, 1, 'x'},
                        {kCtx + kUshIndex, 2, 1},
                        {kCtx + kUshLengthLow, 4, 0},
                        {kCtx + kUshLengthHigh, 4, 6}});

    // The block index is a signed halfword: at 0x8000 the byte lands 32 KiB below the block.
    Fresh();
    Put16(kCtx + kUshIndex, 0x8000);
    PlantString(kData, "x");
    MemoryWatch below = WatchMemory();
    EXPECT_EQ(Call(ULibSha1Update_routine, {kCtx, kData, 1}).r0, 0u);
    below.ExpectChanges(
        {At8(kCtx + kUshBlock - 0x8000, 'x'), At16(kCtx + kUshIndex, 0x8001), At32(kCtx + kUshLengthLow, 8)});

    // Two bytes short of 2^64 bits: the second byte overflows the count, and
    // the third is not taken.
    Fresh();
    Plant32(kCtx + kUshLengthLow, 0xFFFFFFF0);
    Plant32(kCtx + kUshLengthHigh, 0xFFFFFFFF);
    PlantString(kData, "xyz");
    MemoryWatch overflow = WatchMemory();
    EXPECT_EQ(Call(ULibSha1Update_routine, {kCtx, kData, 3}).r0, 0u) << "the call that overflows still returns 0";
    overflow.ExpectChanges({At8(kCtx + kUshBlock, 'x'), At8(kCtx + kUshBlock + 1, 'y'), At16(kCtx + kUshIndex, 2),
                            At32(kCtx + kUshLengthLow, 0), At32(kCtx + kUshLengthHigh, 0),
                            At32(kCtx + kUshError, kUshErrorTooLong)});
    MemoryWatch failed = WatchMemory();
    EXPECT_EQ(Call(ULibSha1Update_routine, {kCtx, kData, 1}).r0, 1u);
    EXPECT_EQ(Call(ULibSha1Final_routine, {kCtx, kDigest}).r0, 1u);
    failed.ExpectUnchanged();

    // An error word set in its upper half only is an error all the same: handed back, nothing taken.
    Fresh();
    Plant32(kCtx + kUshError, 0x00010000);
    MemoryWatch wide = WatchMemory();
    EXPECT_EQ(Call(ULibSha1Update_routine, {kCtx, kData, 1}).r0, 0x00010000u);
    EXPECT_EQ(Call(ULibSha1Final_routine, {kCtx, kDigest}).r0, 0x00010000u);
    wide.ExpectUnchanged();
}

} // namespace
} // namespace ulib_sha1_test
