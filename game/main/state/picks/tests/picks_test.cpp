// The pick sets and counters of the game state on a planted state image.
#include "game/main/state/tests/save_fakes.h"

namespace picks_test {
namespace {

using namespace state2test;

constexpr u32 kCell = 0x021A0000, kState = 0x021A1000, kAddTarget = 0x021B0000;
constexpr u32 kMax = 70000; // a bound past a halfword

u32 added = 0;
void AddTarget() {
    added = recomp.regs[0];
    recomp.regs[0] = 0xACED;
    fen::ReturnToLr();
}

class PickSetTest : public State2Test {
protected:
    void SetUp() override {
        State2Test::SetUp();
        Plant32(kGameStatePool, kCell);
        Plant32(kCell, kState);
        Plant32(0x02010750, kMax);
        Plant32(0x02010778, kAddTarget);
        Double(kAddTarget, AddTarget);
        Fill(kState + 4900, 140, 0xA5);
    }
};

TEST_F(PickSetTest, InitEmptiesBothSetsAndTheCountersOnly) {
    Call(GamePickSetSelect_routine, {1});
    MemoryWatch watch = WatchMemory();
    Call(GamePicksInit_routine, {});
    // Both sets of the 8-pair and of the 4-pair blocks, then the counters; set 1 stays selected.
    watch.ExpectChanges({ZerosAt(kState + 4912, 64), ZerosAt(kState + 4980, 32), ZerosAt(kState + 5024, 10)});
    // Each pair as its id and value halfwords: a wider store over a cleared neighbour would not show in the bytes.
    watch.ExpectFieldWidths([](u32 a) { return a >= kState + 4912 && a < kState + 5012 ? 2u : 0u; });
    EXPECT_EQ(Peek8(kState + 4906), 1u);
    EXPECT_EQ(Peek32(kState + 4908), kState + 4944);
    EXPECT_EQ(Peek32(kState + 4976), kState + 4996);
}

TEST_F(PickSetTest, ClearSet1LeavesSet0) {
    // Set 1's eight pairs and four pairs, to their last.
    MemoryWatch watch = WatchMemory();
    Call(GamePicksClearSet1_routine, {});
    watch.ExpectChanges({ZerosAt(kState + 4944, 32), ZerosAt(kState + 4996, 16)});
    watch.ExpectFieldWidths([](u32) { return 2u; });
    for (u32 off = 4900; off < 5040; off++) {
        const bool set1 = (off >= 4944 && off < 4976) || (off >= 4996 && off < 5012);
        ASSERT_EQ(Peek8(kState + off), set1 ? 0u : 0xA5u) << "+" << off;
    }
}

TEST_F(PickSetTest, SelectPointsBothBlocksIntoTheSet) {
    for (u32 set : {0u, 1u, 0u}) {
        Put8(kState + 4906, 0x5A), Plant32(kState + 4908, 0x5A5A5A5A), Plant32(kState + 4976, 0x5A5A5A5A);
        CallChanging(GamePickSetSelect_routine, {set},
                     {At8(kState + 4906, set), At32(kState + 4908, kState + 4912 + 32 * set),
                      At32(kState + 4976, kState + 4980 + 16 * set)});
        EXPECT_EQ(Peek8(kState + 4906), set);
        EXPECT_EQ(Peek32(kState + 4908), kState + 4912 + 32 * set);
        EXPECT_EQ(Peek32(kState + 4976), kState + 4980 + 16 * set);
    }
}

TEST_F(PickSetTest, CounterWordIsClampedOnStore) {
    const struct {
        u32 v, stored;
    } cases[] = {{static_cast<u32>(-5), 0}, {0, 0}, {1, 1}, {kMax, kMax}, {kMax + 1, kMax}, {0x80000000, 0},
                 {0x7FFFFFFF, kMax}};
    for (auto c : cases) {
        Plant32(kState + 5024, 0xA5A5A5A5);
        CallChanging(GameWord5024Set_routine, {c.v}, {At32(kState + 5024, c.stored)});
        EXPECT_EQ(Peek32(kState + 5024), c.stored) << c.v;
        MemoryWatch get = WatchMemory();
        EXPECT_EQ(Call(GameWord5024Get_routine, {}).r0, c.stored);
        get.ExpectUnchanged();
    }
    // Add hands the unclamped sum to the storing routine and returns its answer.
    Plant32(kState + 5024, 0xFFFFFFF0);
    MemoryWatch add = WatchMemory();
    EXPECT_EQ(Call(GameWord5024Add_routine, {0x20}).r0, 0xACEDu);
    add.ExpectUnchanged(); // the storing routine is a double here
    EXPECT_EQ(added, 0x10u);
}

TEST_F(PickSetTest, HalfwordCounters) {
    // Each store is a halfword of its own; the A half reads back signed, B unsigned.
    CallChanging(GameHalf5028Set_routine, {0x1FFFF}, {At16(kState + 5028, 0xFFFF)});
    CallChanging(GameHalf5030Set_routine, {0x18001}, {At16(kState + 5030, 0x8001)});
    MemoryWatch gets = WatchMemory();
    EXPECT_EQ(Call(GameHalf5028Get_routine, {}).r0, 0xFFFFFFFFu);
    EXPECT_EQ(Call(GameHalf5030Get_routine, {}).r0, 0x8001u);
    gets.ExpectUnchanged();
    EXPECT_EQ(Peek16(kState + 5028), 0xFFFFu);
    Put16(kState + 5028, 0x0180); // signed as a halfword, not as its low byte
    EXPECT_EQ(CallChanging(GameHalf5028Get_routine, {}, {}), 0x180u);
    const struct { u32 v, after; } decs[] = {{0, 0}, {1, 0}, {2, 1}, {0xFFFF, 0xFFFE}, {0x18000, 0x7FFF}};
    for (auto c : decs) {
        Put16(kState + 5032, 0xA5A5);
        CallChanging(GameHalf5032Set_routine, {c.v}, {At16(kState + 5032, c.v & 0xFFFF)});
        // A count of 0 stores nothing.
        CallChanging(GameHalf5032Dec_routine, {},
                     (c.v & 0xFFFF) != 0 ? std::vector{At16(kState + 5032, c.after)} : std::vector<ChangedBytes>{});
        MemoryWatch get = WatchMemory();
        EXPECT_EQ(Call(GameHalf5032Get_routine, {}).r0, c.after) << c.v;
        get.ExpectUnchanged();
    }
    EXPECT_EQ(Peek16(kState + 5034), 0xA5A5u);
}

} // namespace
} // namespace picks_test
