// The progress block's reset, its capped value and id marks, over a planted
// block; the game's bit set behind FlagBitSet/FlagBitTest is a host set here.
#include <set>

#include "game/main/variables/tests/vars_fixture.h"

namespace progress_test {
namespace {
using namespace varstest;

constexpr u32 kCell = 0x021B0000, kBlock = 0x021B0100;
std::set<u32> gBits;

class ProgressTest : public VarsTest {
protected:
    void SetUp() override {
        VarsTest::SetUp();
        for (u32 pool : {0x0204FB98u, 0x0204FA6Cu, 0x0204FF64u, 0x020503C8u}) Plant32(pool, kCell);
        Plant32(kCell, kBlock);
        gBits.clear();
    }
    // Every field the block's routines store is a word: an OR into a flag word stored
    // as a halfword keeps the upper half it had, so only the width shows it.
    static void ExpectWordStores(MemoryWatch& watch) {
        watch.ExpectFieldWidths(
            [](u32 address) -> u32 { return address >= kBlock && address < kBlock + 632 ? 4 : 0; });
    }
};

TEST_F(ProgressTest, ResetClearsUpToTheOtherModulesArea) {
    Fill(kBlock, 700, 0xAA);
    MemoryWatch watch = WatchMemory();
    Call(StateWordsClear4fa70_routine, {});
    std::vector<ChangedBytes> want = {ZerosAt(kBlock, 612)};
    for (u32 i = 0; i < 5; i++) want.push_back(At32(kBlock + 612 + 4 * i, 5000u - 1000 * i));
    watch.ExpectChanges(want); // the other module's area from +632 stays
    ExpectWordStores(watch);
    EXPECT_EQ(CallChanging(GlobalArea632Addr_routine, {}, {}), kBlock + 632);
}

TEST_F(ProgressTest, Value60IsCappedAndFlagged) {
    struct Case {
        s32 limit, value, stored;
    } cases[] = {{1000, 1001, 1000},
                 {1000, 1000, 1000},
                 {1000, -5, -5},
                 {-10, -9, -10},
                 {0x7FFFFFFF, 3, 3},
                 {0x12345678, 0x12345679, 0x12345678},
                 {0x12340000, 0x0001FFFF, 0x0001FFFF}};
    for (const Case& c : cases) {
        Plant32(kBlock, 0x10000001);
        Plant32(0x0204FF68, static_cast<u32>(c.limit));
        MemoryWatch watch = WatchMemory();
        Call(ProgressValue60Set_routine, {static_cast<u32>(c.value)});
        watch.ExpectChanges({At32(kBlock + 60, static_cast<u32>(c.stored)), At32(kBlock, 0x10000801)});
        ExpectWordStores(watch);
        if (HasFailure()) FAIL() << c.value;
    }
}

TEST_F(ProgressTest, MarkingAnIdMarksItsGroupAndTheSevenIdFlag) {
    // The real group routine with its window base at 60: 60-62 -> 60, 63-65 -> 63.
    Plant32(0x0200E39C, static_cast<u32>(-60));
    Plant32(0x0200EB60, 0x02300000); // the state's acceptance test
    Fake(0x02300000, [](u32* r) { return r[0] != 400u && r[0] != static_cast<u32>(-400); });
    Fake(FlagBitSet_routine.address, [](u32* r) {
        gBits.insert(r[0]);
        return 0u;
    });
    Fake(FlagBitTest_routine.address, [](u32* r) { return gBits.count(r[0]) ? 1u : 0u; });
    Define(0x4E, 2, 0x100, 32);
    Mode(2);
    const u32 record = 0x021B1000;
    auto mark = [&](s32 value) {
        Put16(record + 4, static_cast<u16>(value));
        Call(ProgressMarkId_routine, {record});
    };
    Fill(kBlock, 640, 0);
    Put16(record + 4, 400);
    MemoryWatch refused = WatchMemory();
    Call(ProgressMarkId_routine, {record});
    refused.ExpectUnchanged(); // refused: nothing marked
    ExpectCallsTo(0x02300000, {{400}});
    Put16(record + 4, static_cast<u16>(-400)); // the value is a signed halfword
    callLog.calls.clear();
    MemoryWatch negative = WatchMemory();
    Call(ProgressMarkId_routine, {record});
    negative.ExpectUnchanged();
    ExpectCallsTo(0x02300000, {{static_cast<u32>(-400)}});
    // An accepted negative value marks bit n mod 32 of the word before the set, as the game's shift does.
    Put16(record + 4, static_cast<u16>(-3));
    Plant32(kBlock, 0);
    MemoryWatch below = WatchMemory();
    Call(ProgressMarkId_routine, {record});
    below.ExpectChanges({At32(kBlock + 428, 1u << 29), At32(kBlock, 0x8)});
    ExpectWordStores(below);
    Plant32(kBlock + 428, 0);
    Put16(record + 4, 62);
    Plant32(kBlock, 0x10000801); // other flags stay
    callLog.calls.clear();
    MemoryWatch marked = WatchMemory();
    Call(ProgressMarkId_routine, {record});
    marked.ExpectChanges({At32(kBlock + 432 + 4, 1u << (60 - 32)), At32(kBlock, 0x10000809)});
    ExpectWordStores(marked);
    ExpectCallsTo(0x02300000, {{60}}); // the group's first value is asked about
    EXPECT_EQ(gBits, (std::set<u32>{27}));
    mark(364);
    EXPECT_EQ(Peek32(kBlock + 432 + 4 * 11), 1u << (364 - 352));
    // Bits 26 to 32 of the game's set: 59, 60 and 63 give 26, 27 and 30; the
    // rest are set by others. Only the mark that completes them raises flag 21.
    gBits.insert({28, 29, 31});
    callLog.calls.clear();
    mark(59);
    EXPECT_EQ(Peek8(kArea + 0x100 + 21), 0);
    // Tested in ascending order, stopping at the first clear bit (30, for 63, is not marked yet).
    ExpectCallsTo(FlagBitSet_routine, {{26}});
    ExpectCallsTo(FlagBitTest_routine, {{26}, {27}, {28}, {29}, {30}});
    gBits.insert(32);
    callLog.calls.clear();
    mark(64);
    EXPECT_EQ(Peek8(kArea + 0x100 + 21), 1);
    ExpectCallsTo(FlagBitSet_routine, {{30}});
    ExpectCallsTo(FlagBitTest_routine, {{26}, {27}, {28}, {29}, {30}, {31}, {32}}); // the last bit, and none past it
    EXPECT_EQ(Peek32(kBlock + 432 + 4), 1u << 27 | 1u << 28 | 1u << 31);
    Put8(kArea + 0x100 + 21, 0);
    callLog.calls.clear();
    mark(61);
    EXPECT_EQ(Peek8(kArea + 0x100 + 21), 1) << "set again on every later mark of the group";
    ExpectCallsTo(FlagBitSet_routine, {{27}});
    callLog.calls.clear();
    mark(70);
    EXPECT_EQ(Peek32(kBlock + 432 + 8), 1u << 6);
    // Just outside 59 to 65 on both sides (no window moves 58 or 69): marked, the game's set left alone.
    const u32 word1 = Peek32(kBlock + 432 + 4);
    mark(58);
    mark(69);
    EXPECT_EQ(Peek32(kBlock + 432 + 4), word1 | 1u << (58 - 32));
    EXPECT_EQ(Peek32(kBlock + 432 + 8), 1u << 6 | 1u << (69 - 64));
    // Ids outside 59 to 65 leave the game's set alone: not set, not tested.
    ExpectCallsTo(FlagBitSet_routine, {});
    ExpectCallsTo(FlagBitTest_routine, {});
}

} // namespace
} // namespace progress_test
