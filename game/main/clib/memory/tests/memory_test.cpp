// Block memory routines against the host C library, and the random generator.
#include <cstring>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace memory_test {
namespace {

using namespace fentest;

constexpr u32 kBuf = 0x02100000, kBufSize = 0x100;

class MemoryTest : public GameTest {
protected:
    // A recognisable pattern over the whole work area, mirrored on the host.
    void Fill() {
        for (u32 i = 0; i < kBufSize; i++) host[i] = static_cast<u8>(i * 7 + 3);
        PlantBytes(kBuf, std::vector<u8>(host, host + kBufSize));
    }
    // The work area as the host has it, and no byte outside it changed.
    static void ExpectSameAsHost(MemoryWatch& watch, const u8* host) {
        watch.ExpectChanges({{kBuf, std::vector<u8>(host, host + kBufSize)}});
    }
    u8 host[kBufSize];
};

// Moves of every overlap direction, including zero lengths and in-place moves.
TEST_F(MemoryTest, MoveMatchesHostMemmove) {
    struct Case {
        u32 dst, src, n;
    } cases[] = {
        {0, 64, 32}, {64, 0, 32}, {1, 0, 40}, {0, 1, 40}, {10, 10, 20}, {3, 5, 0}, {5, 3, 0}, {0, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dst << " <- " << c.src << " n=" << c.n);
        Fill();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(MemMove_routine, {kBuf + c.dst, kBuf + c.src, c.n}).r0, kBuf + c.dst);
        std::memmove(host + c.dst, host + c.src, c.n);
        ExpectSameAsHost(watch, host);
    }
}

// The forward copy matches memcpy on disjoint blocks and repeats the leading
// bytes when the destination lies just above the source.
TEST_F(MemoryTest, CopyIsForwardBytewise) {
    for (u32 n : {0u, 1u, 5u, 33u}) {
        Fill();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(MemCopy_routine, {kBuf + 128, kBuf + 3, n}).r0, kBuf + 128);
        std::memcpy(host + 128, host + 3, n);
        ExpectSameAsHost(watch, host);
    }
    PlantBytes(kBuf, {1, 2, 3, 4, 5});
    Call(MemCopy_routine, {kBuf + 1, kBuf, 4});
    EXPECT_EQ(Bytes(kBuf, 5), (std::vector<u8>{1, 1, 1, 1, 1}));
    PlantBytes(kBuf, {1, 2, 3, 4, 5});
    Call(MemMove_routine, {kBuf + 1, kBuf, 4});
    EXPECT_EQ(Bytes(kBuf, 5), (std::vector<u8>{1, 1, 2, 3, 4}));
}

// Fills of every length and alignment around the word path's threshold.
TEST_F(MemoryTest, FillMatchesHostMemset) {
    for (u32 value : {0u, 0xA5u, 0x1FFu, 0x100u})
        for (u32 offset : {0u, 1u, 2u, 3u})
            for (u32 n : {0u, 1u, 31u, 32u, 33u, 35u, 64u, 100u}) {
                SCOPED_TRACE(testing::Message() << "value " << value << " at +" << offset << " n=" << n);
                Fill();
                MemoryWatch set = WatchMemory();
                EXPECT_EQ(Call(MemSet_routine, {kBuf + offset, value, n}).r0, kBuf + offset);
                std::memset(host + offset, static_cast<int>(value & 0xFF), n);
                ExpectSameAsHost(set, host);
                Fill();
                MemoryWatch bytes = WatchMemory();
                EXPECT_EQ(Call(MemFillBytes_routine, {kBuf + offset, value, n}).r0, kBuf + offset + n);
                std::memset(host + offset, static_cast<int>(value & 0xFF), n);
                ExpectSameAsHost(bytes, host);
            }
}

TEST_F(MemoryTest, CompareAndFindMatchHost) {
    struct Case {
        std::vector<u8> a, b;
        u32 n;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 3}, 3},
        {{1, 2, 3}, {1, 2, 4}, 3},
        {{1, 2, 4}, {1, 2, 3}, 3},
        {{0x80}, {0x7F}, 1},
        {{0x7F}, {0x80}, 1},
        {{9}, {1}, 0},
        {{1, 2, 9}, {1, 2, 3}, 2},
        // Both top bits set: the bytes are ordered unsigned.
        {{0x90}, {0xA0}, 1},
        {{0xA0}, {0x90}, 1},
    };
    for (const Case& c : cases) {
        PlantBytes(kBuf, c.a);
        PlantBytes(kBuf + 0x80, c.b);
        const int want = std::memcmp(c.a.data(), c.b.data(), c.n);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(MemCompare_routine, {kBuf, kBuf + 0x80, c.n}).r0), (want > 0) - (want < 0));
        watch.ExpectUnchanged();
    }

    PlantString(kBuf, "xyzAbA");
    Put8(kBuf + 7, 0xC1); // a byte with its top bit set, read unsigned
    MemoryWatch watch = WatchMemory();
    struct Find {
        u32 value, n, expect;
    } finds[] = {
        {'A', 6, kBuf + 3}, {0x141, 6, kBuf + 3}, {'A', 3, 0},         {'x', 0, 0},
        {0, 7, kBuf + 6},   {'q', 7, 0},          {0xC1, 8, kBuf + 7}, {0xC1, 7, 0},
    };
    for (const Find& f : finds) EXPECT_EQ(Call(MemFindByte_routine, {kBuf, f.value, f.n}).r0, f.expect);
    watch.ExpectUnchanged();
}

TEST_F(MemoryTest, RandomGeneratorStepsItsStateWord) {
    constexpr u32 kState = 0x02200000;
    Plant32(0x020895D8, kState);
    Plant32(0x020895F0, kState);
    Plant32(0x020895DC, 1103515245);
    Plant32(0x020895E0, 0x7FFF);
    MemoryWatch seed = WatchMemory();
    Call(ClibRandSeed_routine, {0});
    seed.ExpectChanges({At32(kState, 0)});
    MemoryWatch step = WatchMemory();
    EXPECT_EQ(Call(ClibRandNext_routine, {}).r0, 0u);
    step.ExpectChanges({At32(kState, 12345)});
    // A seed that fills the word: every byte of the state is the seed's.
    MemoryWatch reseed = WatchMemory();
    Call(ClibRandSeed_routine, {0x9ABCDEF1});
    reseed.ExpectChanges({At32(kState, 0x9ABCDEF1)});
    u32 s = 0x9ABCDEF1;
    for (int i = 0; i < 5; i++) {
        s = s * 1103515245u + 12345u;
        EXPECT_EQ(Call(ClibRandNext_routine, {}).r0, (s >> 16) & 0x7FFF);
    }
    EXPECT_EQ(Peek32(kState), s);
}

} // namespace
} // namespace memory_test
