// Fill and copy loops against a host model of the unit loop, and the 24.8
// rounding helpers against host arithmetic.
#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace memory_loops_test {
namespace {

using namespace fentest;

constexpr u32 kBuf = 0x02100000, kSrc = 0x02100100, kArea = 0x40;

class MemoryLoopsTest : public GameTest {
protected:
    void Pattern(u32 base, u8 seed) {
        std::vector<u8> bytes(kArea);
        for (u32 i = 0; i < kArea; i++) bytes[i] = static_cast<u8>(seed + i * 13);
        PlantBytes(base, bytes);
    }
};

// Units written by a loop that stores while the signed count stays above 0.
u32 UnitsStored(s32 count, u32 unit) {
    u32 n = 0;
    for (s32 c = count; c > 0; c -= static_cast<s32>(unit)) n++;
    return n;
}

TEST_F(MemoryLoopsTest, FillsAndCopiesStoreWholeUnitsWhileCountIsPositive) {
    struct Routine {
        const fen::Routine* routine;
        u32 unit;
        bool copy;
        bool zero;
    };
    // clang-format off
    const Routine routines[] = {
        {&MemZero8_routine, 1, false, true},  {&MemZero16_routine, 2, false, true},
        {&MemZero32_routine, 4, false, true}, {&MemFill8_routine, 1, false, false},
        {&MemFill32_routine, 4, false, false}, {&MemCopy8_routine, 1, true, false},
        {&MemCopy16_routine, 2, true, false}, {&MemCopy32_routine, 4, true, false},
    };
    // clang-format on
    const s32 counts[] = {0, -1, -8, static_cast<s32>(0x80000000), 1, 2, 3, 4, 6, 7, 16};
    const u32 fillValue = 0xA1B2C3D4;
    for (const Routine& rt : routines)
        for (s32 count : counts) {
            SCOPED_TRACE(testing::Message() << std::hex << rt.routine->address << " count " << std::dec << count);
            Pattern(kBuf, 0x11);
            Pattern(kSrc, 0x80);
            std::vector<u8> want = Bytes(kBuf, kArea);
            const std::vector<u8> src = Bytes(kSrc, kArea);
            const u32 bytes = UnitsStored(count, rt.unit) * rt.unit;
            for (u32 i = 0; i < bytes; i++)
                want[i] = rt.copy ? src[i] : rt.zero ? 0 : static_cast<u8>(fillValue >> (8 * (i % rt.unit)));
            const u32 arg1 = rt.copy ? kSrc : fillValue;
            MemoryWatch watch = WatchMemory();
            if (rt.zero)
                Call(*rt.routine, {kBuf, static_cast<u32>(count)});
            else
                Call(*rt.routine, {kBuf, arg1, static_cast<u32>(count)});
            // The units stored and no byte past them, each store one unit wide.
            watch.ExpectChanges({{kBuf, want}});
            for (const BusStore& b : watch.Stores()) EXPECT_EQ(b.width, rt.unit) << HexWord(b.address);
        }
}

// The byte copy goes forward, so a destination one above the source repeats the first byte.
TEST_F(MemoryLoopsTest, ByteCopyRunsForward) {
    PlantBytes(kBuf, {1, 2, 3, 4, 5});
    MemoryWatch watch = WatchMemory();
    Call(MemCopy8_routine, {kBuf + 1, kBuf, 4});
    watch.ExpectChanges({{kBuf + 1, {1, 1, 1, 1}}});
}

TEST_F(MemoryLoopsTest, RoundingMatchesHostArithmetic) {
    const s32 values[] = {0,       1,      0xFF,   0x100,      0x101,      0x180,
                          -1,      -0x100, -0x101, 0x7FFFFF00, 0x7FFFFF01, static_cast<s32>(0x80000000),
                          12345678};
    for (s32 x : values) {
        SCOPED_TRACE(x);
        const s64 up = (static_cast<s64>(x) + 0xFF) & ~s64{0xFF}; // ceiling to a whole 24.8 number
        const u32 raw = (x & 0xFF) ? static_cast<u32>(x) + 0x100 : static_cast<u32>(x);
        EXPECT_EQ(CallChanging(Fixed8CeilRaw_routine, {static_cast<u32>(x)}, {}), raw);
        // Wraps at the top like the 32-bit add; elsewhere the true ceiling.
        if (up <= INT32_MAX) {
            EXPECT_EQ(static_cast<s32>(CallChanging(Fixed8Ceil_routine, {static_cast<u32>(x)}, {})), up >> 8);
        }
    }
    EXPECT_EQ(CallChanging(Fixed8Ceil_routine, {0x100}, {}), 1u);
    EXPECT_EQ(CallChanging(Fixed8Ceil_routine, {0x101}, {}), 2u);
    EXPECT_EQ(CallChanging(Fixed8Ceil_routine, {0xFFFFFFFF}, {}), 0u);
    EXPECT_EQ(CallChanging(Fixed8Ceil_routine, {0xFFFFFF00}, {}), 0xFFFFFFFFu);
    EXPECT_EQ(CallChanging(Fixed8CeilRaw_routine, {0x180}, {}), 0x280u);
}

TEST_F(MemoryLoopsTest, Ceil64CarriesIntoTheHighWord) {
    const u64 values[] = {0, 0xFFFFFF01, 0xFFFFFF00, 0x1234567890ull, 0xFFFFFFFFFFull, 0x7FFFFFFFFFFFFF01ull, 0x100};
    for (u64 x : values) {
        SCOPED_TRACE(x);
        const u64 up = (x & 0xFF) ? x + 0x100 : x;
        EXPECT_EQ(CallChanging(Fixed8Ceil64_routine, {static_cast<u32>(x), static_cast<u32>(x >> 32)}, {}),
                  static_cast<u32>(up >> 8));
    }
    EXPECT_EQ(CallChanging(Fixed8Ceil64_routine, {0xFFFFFF01, 0}, {}), 0x01000000u);
}

} // namespace
} // namespace memory_loops_test
