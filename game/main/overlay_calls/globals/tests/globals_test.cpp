// The globals overlay 11 reaches: halfword copies and stores, the 8-byte
// block both ways, the heap free that returns its block, and the sound
// manager's parameter defaults over a record of stale bytes.
#include <gtest/gtest.h>

#include "game/main/overlay_calls/layout.h"
#include "game/tests/fixture/game_test.h"

namespace globals_test {
namespace {

using namespace fentest;
using fen::u8;

constexpr u32 kGlobalA = 0x021C1000, kGlobalB = 0x021C1100, kBlockA = 0x021C1200, kBlockB = 0x021C1300;
constexpr u32 kCaller = 0x021C1400, kSound = 0x021C1500, kRecord = 0x021C1600, kHeapFree = 0x0207A8F4;

class OverlayGlobalsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        for (u32 pool : {0x0206C0E8u, 0x0206C0F8u, 0x0206C10Cu, 0x0206C11Cu}) Plant32(pool, kGlobalA);
        for (u32 pool : {0x0206C130u, 0x0206C140u}) Plant32(pool, kGlobalB);
        Plant32(0x0206C160, kBlockA);
        Plant32(0x0206C180, kBlockB);
        Plant32(0x0206C248, kSound);
        Plant32(0x0206C24C, 0xAAAA0001), Plant32(0x0206C250, 0xBBBB0002), Plant32(0x0206C254, 0xCCCC0003);
    }
};

TEST_F(OverlayGlobalsTest, Halfwords) {
    Plant32(kGlobalA, 0x22221111), Plant32(kGlobalB, 0x44443333);
    struct Case {
        const fen::Routine& routine;
        u32 expected;
    } gets[] = {{HalfGet0CopyA_routine, 0x1111}, {HalfGet2Copy_routine, 0x2222}, {HalfGet0CopyB_routine, 0x3333}};
    for (const Case& c : gets) {
        Plant32(kCaller, 0xEEEEEEEE);
        CallChanging(c.routine, {kCaller}, {At16(kCaller, c.expected)});
    }
    // The sets store the low halfword only.
    CallChanging(HalfSet0A_routine, {0x12345}, {At16(kGlobalA, 0x2345)});
    CallChanging(HalfSet2_routine, {0xFFFF9876}, {At16(kGlobalA + 2, 0x9876)});
    CallChanging(HalfSet0B_routine, {0x5}, {At16(kGlobalB, 0x5)});
}

TEST_F(OverlayGlobalsTest, BlockCopiesMoveEightBytes) {
    for (u32 i = 0; i < 12; i++) Put8(kBlockA + i, 0xA0 + i), Put8(kBlockB + i, 0xB0 + i);
    Fill(kCaller, 12, 0xEE);
    const std::vector<u8> block = Bytes(kBlockA, 8);
    CallChanging(Bytes8CopyOut_routine, {kCaller}, {{kCaller, block}});
    Fill(kCaller, 8, 0xC0);
    CallChanging(Bytes8CopyIn_routine, {kCaller}, {{kBlockB, std::vector<u8>(8, 0xC0)}});
}

TEST_F(OverlayGlobalsTest, HeapFreeReturnsTheBlock) {
    Spy(kHeapFree);
    // Arena 0, the current heap (-1), the block.
    EXPECT_EQ(CallChanging(SysHeapFreeReturn_routine, {0x777, 0x02250000}, {}), 0x02250000u);
    ExpectCallsTo(kHeapFree, {{0, 0xFFFFFFFF, 0x02250000}});
}

TEST_F(OverlayGlobalsTest, SoundParameterDefaults) {
    Fill(kRecord, 72, 0x5A);
    Put8(kSound + 61, 0);
    // The real clear, recorded: its word stores align down, so a record address one
    // off would clear the same bytes and show only in the call.
    Through(SndMemClear_routine.address, &SndMemClear);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SndParamDefaults_routine, {kRecord}).r0, 0u);
    ExpectCallsTo(SndMemClear_routine, {{kRecord, 64}});
    std::vector<u8> expected(64, 0);
    expected[16] = 8, expected[18] = 20, expected[22] = 15, expected[24] = 4, expected[26] = 4;
    auto word = [&](u32 at, u32 v) {
        for (u32 k = 0; k < 4; k++) expected[at + k] = static_cast<u8>(v >> (8 * k));
    };
    word(28, 0xAAAA0001), word(32, 0xBBBB0002), word(40, 0xCCCC0003), word(44, 0xCCCC0003);
    watch.ExpectChanges({{kRecord, expected}, At8(kSound + 61, 1)});
    // After the clear, each field at its own width in its order: a zero stored
    // too narrow over the cleared record shows only here.
    const std::vector<BusStore> defaults = {
        {kRecord + 4, 4, 0},   {kRecord + 8, 4, 0},           {kRecord + 12, 4, 0},
        {kRecord + 16, 1, 8},  {kRecord + 17, 1, 0},          {kRecord + 20, 2, 0},
        {kRecord + 22, 2, 15}, {kRecord + 18, 1, 20},         {kRecord + 24, 2, 4},
        {kRecord + 26, 2, 4},  {kRecord + 28, 4, 0xAAAA0001}, {kRecord + 32, 4, 0xBBBB0002},
        {kRecord + 36, 4, 0},  {kRecord + 40, 4, 0xCCCC0003}, {kRecord + 44, 4, 0xCCCC0003},
        {kRecord + 48, 4, 0}};
    const std::vector<BusStore> stores = watch.Stores();
    ASSERT_GE(stores.size(), defaults.size());
    EXPECT_EQ(std::vector<BusStore>(stores.end() - static_cast<std::ptrdiff_t>(defaults.size()), stores.end()),
              defaults);
    // No record: the global's byte still set, -255.
    Put8(kSound + 61, 0);
    MemoryWatch none = WatchMemory();
    EXPECT_EQ(Call(SndParamDefaults_routine, {0}).r0, 0xFFFFFF01u);
    none.ExpectChanges({At8(kSound + 61, 1)});
    ExpectCallsTo(SndMemClear_routine, {{kRecord, 64}}); // none for no record
}

} // namespace
} // namespace globals_test
