// The work block and the resource table with the heap veneers, the pack
// loader and the container opener behind doubles: create and release, find or
// load with sharing, the rover's walk and the release of kept slots.
#include <gtest/gtest.h>

#include "game/main/overlay_calls/layout.h"
#include "game/tests/fixture/game_test.h"

namespace resources_test {
namespace {

using namespace fentest;
using namespace ovcalls;

constexpr u32 kAnchor = 0x021D0000, kWork = 0x021D1000, kTable = kWork + kWorkTable, kWorkSize = 0x668;
constexpr u32 kAllocTarget = 0x02320000, kFreeTarget = 0x02320100, kOpener = 0x02320200, kPackLoad = 0x0200C388;
constexpr u32 kDebug = 0x0200C1FC, kFormatLoaded = 0x021D2000, kFormatOther = 0x021D2100;
constexpr u32 kContainerBit = 0x00100000; // data addresses with this bit stand for containers here
constexpr u32 kNone = 0xFFFFFFFF;

class LayerResourcesTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        for (u32 pool : {0x020639B0u, 0x020639E4u, 0x02063E1Cu, 0x02063FF0u, 0x020640B8u}) Plant32(pool, kAnchor);
        Plant32(0x020639AC, kWorkSize);
        Plant32(0x02064AD8, 0x604);
        Plant32(0x02001184, kAllocTarget);
        Plant32(0x02001198, kFreeTarget);
        Plant32(0x0201F594, kOpener);
        Plant32(0x020649EC, kFormatLoaded);
        Plant32(0x020649F0, kFormatOther);
        Fake(kAllocTarget, [](u32* r) { return r[0] == 0 && r[1] == kWorkSize && r[2] == 0 ? kWork : 0xBAD; });
        Spy(kFreeTarget);
        Spy(kDebug);
        // Entry e of pack p loads to 0x02200000 + 0x1000 * e, size e + 1; even entries are containers.
        Fake(kPackLoad, [this](u32* r) {
            u32 data = 0x02200000 + 0x1000 * r[1] + (r[1] % 2 == 0 ? kContainerBit : 0);
            Plant32(r[2], data);
            Plant32(r[2] + 4, r[1] + 1);
        });
        Fake(kOpener, [this](u32* r) {
            bool container = r[1] & kContainerBit;
            Plant32(r[0], container ? r[1] + 0x20 : r[1]);
            return container ? 1u : 0u;
        });
        Fill(kWork, kWorkSize, 0xEE);
        Plant32(kAnchor, 0);
    }
    // The order flag is a byte the create sets after its clear: a wider 0 there shows only by its width.
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) { return a == kWork + kWorkOrderFlag ? 1u : 0u; });
    }
    u32 Slot(u32 i) { return kTable + kSlotSize * i; }
    u32 Load(u32 pack, u32 entry) { return Call(LayerAnimResLoad_routine, {pack, entry, 15}).r0; }
};

TEST_F(LayerResourcesTest, CreateSetsUpTheTableAndReleaseFreesTheBlock) {
    // The block zeroed whole, then the table's count, rover and set-up flag.
    std::vector<fen::u8> created(kWorkSize, 0);
    created[kWorkTable + kTableCount] = 16;
    created[kWorkTable + kTableRover] = 1;
    created[kWorkTable + kTableInit] = 1;
    CallChanging(LayerAnimCreate_routine, {}, {At32(kAnchor, kWork), {kWork, created}});

    CallChanging(LayerAnimScreenInit_routine, {0xA, 0xB, 0xC, 1},
                 {At32(kWork + 32 + kScreenBlocks, 0xA), At32(kWork + 32 + kScreenMap, 0xB),
                  At32(kWork + 32 + kScreenPaletteB, 0), At32(kWork + 32 + kScreenPaletteA, 0xC)});

    // The free slot at the rover (from 1; one at or past the count starts at 1), the rover one past it,
    // wrapping at the count.
    struct Rover {
        u32 rover, slot, after;
    } rovers[] = {{1, 1, 2}, {15, 15, 1}, {16, 1, 2}};
    for (const Rover& c : rovers) {
        SCOPED_TRACE(c.rover);
        Put16(kTable + kTableRover, c.rover);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(LayerAnimTableFreeSlot_routine, {kTable}).r0, c.slot);
        watch.ExpectChanges({At16(kTable + kTableRover, c.after)});
        CheckStoreWidths(watch);
        watch.ExpectStores({{kTable + kTableRover, 2, c.after}}); // the rover a halfword, its one store
    }
    Put16(kTable + kTableRover, 1);

    EXPECT_EQ(Load(3, 4), 1u);
    MemoryWatch release = WatchMemory();
    Call(LayerAnimRelease_routine, {});
    release.ExpectChanges({At32(kAnchor, 0), At16(kTable + kTableCount, 0)});
    ExpectCallsTo(kFreeTarget, {{0, kWork}}); // the block, not the slot's data
    callLog.calls.clear();
    CallChanging(LayerAnimRelease_routine, {}, {});
    ExpectCallsTo(kFreeTarget, {});
}

TEST_F(LayerResourcesTest, SameEntrySharesItsSlotAndKindsOfDataLandApart) {
    Call(LayerAnimCreate_routine, {});
    // A first load fills the rover's slot: loaded, pack and entry, one reference, the data and its size
    // (from the pack loader), the container's content as the sheet, no plain data; the rover moves on.
    const u32 s = Slot(1);
    // Stale data words the load sets whole, 0 among them.
    Plant32(s + kSlotPlain, 0x5A5A5A5A), Plant32(Slot(2) + kSlotSheet, 0xA5A5A5A5);
    MemoryWatch first = WatchMemory();
    EXPECT_EQ(Load(3, 4), 1u);
    first.ExpectChanges({At16(kTable + kTableRover, 2), At8(s + kSlotState, kSlotLoaded), At32(s + kSlotPack, 3),
                         At32(s + kSlotEntry, 4), At16(s + kSlotRefs, 1),
                         At32(s + kSlotData, 0x02204000 + kContainerBit), At32(s + kSlotSizeWord, 5),
                         At32(s + kSlotSheet, 0x02204000 + kContainerBit + 0x20), At32(s + kSlotPlain, 0)});
    EXPECT_EQ(Load(3, 5), 2u);
    // The same entry again: one more reference, nothing loaded.
    MemoryWatch shared = WatchMemory();
    EXPECT_EQ(Load(3, 4), 1u);
    shared.ExpectChanges({At16(s + kSlotRefs, 2)});
    EXPECT_EQ(Load(2, 4), 3u); // another pack
    // (pack, entry, the slot's data word the loader fills, heap kind)
    ExpectCallsTo(
        kPackLoad,
        {{3, 4, Slot(1) + kSlotData, 15}, {3, 5, Slot(2) + kSlotData, 15}, {2, 4, Slot(3) + kSlotData, 15}});
    EXPECT_EQ(Peek16(Slot(1) + kSlotRefs), 2u);
    EXPECT_EQ(Peek16(Slot(2) + kSlotRefs), 1u);
    // Entry 4 is a container: its content; entry 5 plain data: the data itself.
    EXPECT_EQ(Peek32(Slot(1) + kSlotSheet), 0x02204000 + kContainerBit + 0x20);
    EXPECT_EQ(Peek32(Slot(1) + kSlotPlain), 0u);
    EXPECT_EQ(Peek32(Slot(2) + kSlotSheet), 0u);
    EXPECT_EQ(Peek32(Slot(2) + kSlotPlain), 0x02205000u);
    EXPECT_EQ(Peek8(Slot(2) + kSlotState), kSlotLoaded);
    EXPECT_EQ(Peek32(Slot(2) + kSlotSizeWord), 6u);
    EXPECT_EQ(CallChanging(LayerAnimSlotData_routine, {0x10002}, {}), Slot(2) + kSlotData); // a halfword index
    EXPECT_EQ(CallChanging(LayerAnimSlotData_routine, {0xFFFF}, {}), kTable - kSlotSize + kSlotData) << "signed";
}

TEST_F(LayerResourcesTest, RoverWalksOnAndWrapsPastLoadedSlots) {
    Call(LayerAnimCreate_routine, {});
    for (u32 e = 1; e <= 5; e++) EXPECT_EQ(Load(3, 100 + e), e);
    EXPECT_EQ(Peek16(kTable + kTableRover), 6u);
    Call(LayerAnimSlotRelease_routine, {kTable, 5});
    for (u32 e = 6; e <= 15; e++) EXPECT_EQ(Load(3, 100 + e), e);
    EXPECT_EQ(Peek16(kTable + kTableRover), 1u);
    EXPECT_EQ(Load(3, 200), 5u); // past 1..4 to the released slot
    EXPECT_EQ(Peek16(kTable + kTableRover), 6u);
    // All fifteen loaded: no free slot, and a sixteenth entry loads nothing.
    EXPECT_EQ(CallChanging(LayerAnimTableFreeSlot_routine, {kTable}, {}), kNone);
    const size_t loads = CallsTo(kPackLoad).size();
    const std::vector<fen::u8> quadEntry = Bytes(kWork + 0x40, 0x18);
    EXPECT_EQ(Load(3, 300), kNone);
    EXPECT_EQ(CallsTo(kPackLoad).size(), loads);
    EXPECT_EQ(Bytes(kWork + 0x40, 0x18), quadEntry);
}

TEST_F(LayerResourcesTest, SlotReleaseByKeepFlagAndState) {
    struct Case {
        const char* name;
        u32 keep, state, data;
        bool frees;
        u32 format;
    } cases[] = {
        {"loaded", 0, 2, 0x02204000, true, kFormatLoaded},
        {"other state", 0, 1, 0x02204000, true, kFormatOther},
        {"kept: zeroed, not freed", 1, 2, 0x02204000, false, 0},
        {"free slot untouched", 0, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        callLog.calls.clear();
        Fill(Slot(3), kSlotSize, 0x44);
        Put8(Slot(3) + kSlotKeep, c.keep);
        Put8(Slot(3) + kSlotState, c.state);
        Plant32(Slot(3) + kSlotData, c.data);
        // Pack and entry are words, past a halfword here.
        Plant32(Slot(3) + kSlotPack, 0x00010003);
        Plant32(Slot(3) + kSlotEntry, 0x00020009);
        MemoryWatch watch = WatchMemory();
        Call(LayerAnimSlotRelease_routine, {kTable + 4 * kSlotSize, 0xFFFF}); // the slot id is signed: slot 3
        ASSERT_EQ(CallsTo(kFreeTarget).size(), c.frees ? 1u : 0u);
        if (c.frees) {
            ExpectCallsTo(kFreeTarget, {{0, c.data}}); // the heap's (heap, block)
            // A loaded slot's note names its pack and entry; another's, the slot.
            ExpectCallsTo(kDebug, c.state == 2 ? std::vector<fentest::ArgList>{{c.format, 0x00010003, 0x00020009}}
                                               : std::vector<fentest::ArgList>{{c.format, Slot(3)}});
        }
        // The slot zeroed whole, nothing past it; a free slot untouched.
        if (c.keep || c.data)
            watch.ExpectChanges({ZerosAt(Slot(3), kSlotSize)});
        else
            watch.ExpectUnchanged();
    }
}

// The table's set-up and clear on their own, over a table whose bytes all
// differ: each writes its fields at their widths and nothing around them.
TEST_F(LayerResourcesTest, TableSetUpAndClearWriteTheirFieldsAlone) {
    PlantDistinct(kTable, 0x608, 0x51);
    {
        MemoryWatch watch = WatchMemory();
        Call(LayerAnimTableInitA_routine, {kTable});
        watch.ExpectChanges({ZerosAt(kTable, 0x602), At16(kTable + kTableRover, 1), At8(kTable + kTableInit, 1)});
        CheckStoreWidths(watch);
        // After the clear, the rover's 1 a whole halfword and the set-up flag a byte.
        std::vector<std::pair<u32, u32>> set;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.value != 0) set.push_back({st.address - kTable, st.width});
        EXPECT_EQ(set, (std::vector<std::pair<u32, u32>>{{kTableRover, 2}, {kTableInit, 1}}));
    }
    PlantDistinct(kTable, 0x608, 0x52);
    CallChanging(LayerAnimTableInitB_routine, {kTable}, {ZerosAt(kTable, 0x600), At16(kTable + kTableCount, 16)});
    PlantDistinct(kTable, 0x608, 0x53);
    CallChanging(LayerAnimTableClear_routine, {kTable}, {At16(kTable + kTableCount, 0)});
}

TEST_F(LayerResourcesTest, ScreenSetWritesTheEntrysFourWords) {
    constexpr u32 kEntry = kWork + 32;
    PlantDistinct(kEntry - 4, 40, 0x54);
    CallChanging(LayerAnimScreenSet_routine, {kEntry, 0x06012340, 0x021E5678, 0x021E9ABC},
                 {At32(kEntry + kScreenBlocks, 0x06012340), At32(kEntry + kScreenMap, 0x021E5678),
                  At32(kEntry + kScreenPaletteB, 0), At32(kEntry + kScreenPaletteA, 0x021E9ABC)});
}

TEST_F(LayerResourcesTest, SlotOpenDataFlagsPlainDataAndReturnsTheOpenersWord) {
    struct Case {
        u32 data, result, flag;
    } cases[] = {{0x02204000 + kContainerBit, 0x02204000 + kContainerBit + 0x20, 0}, {0x02205000, 0x02205000, 1}};
    constexpr u32 kFlag = 0x021D3001; // an odd byte between two others
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        callLog.calls.clear();
        PlantDistinct(Slot(2), kSlotSize, 0x55);
        Plant32(Slot(2) + kSlotData, c.data);
        PlantDistinct(kFlag - 1, 3, 0x56);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(LayerAnimSlotOpenData_routine, {Slot(2), kFlag}).r0, c.result);
        watch.ExpectChanges({At8(kFlag, c.flag)});
        // (address of the caller's output word, the slot's data)
        const auto open = CallsTo(kOpener);
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].r1, c.data);
        EXPECT_EQ(open[0].r0 % 4, 0u);
        EXPECT_GE(open[0].r0, open[0].sp) << "a word of the routine's own frame";
        EXPECT_LT(open[0].r0, kStackTop);
    }
}

// The table searched and loaded directly: a slot matches on its state, its
// whole pack word and its whole entry word; a new load hands the pack loader
// the slot's data word and the heap kind.
TEST_F(LayerResourcesTest, FindOrLoadMatchesWholeWordsAndLoadsIntoTheFreeSlot) {
    Call(LayerAnimCreate_routine, {});
    const u32 s1 = Slot(1), s2 = Slot(2), s3 = Slot(3);
    // Slot 1: pack 3 past a halfword; slot 2: entry 4 past a halfword; slot 3: not loaded.
    for (u32 s : {s1, s2, s3}) {
        PlantDistinct(s, kSlotSize, 0x57);
        Put8(s + kSlotState, kSlotLoaded), Plant32(s + kSlotPack, 3), Plant32(s + kSlotEntry, 4);
    }
    Plant32(s1 + kSlotPack, 0x00010003);
    Plant32(s2 + kSlotEntry, 0x00010004);
    Put8(s3 + kSlotState, 1);
    Put16(kTable + kTableRover, 4);
    const u32 s4 = Slot(4);
    PlantDistinct(s4, kSlotSize, 0x58);
    Put16(s4 + kSlotRefs, 0x01FF); // the loader adds to what the slot holds
    Plant32(s4 + kSlotData, 0);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(LayerAnimTableFindOrLoad_routine, {kTable, 3, 4, 0x0B}).r0, 4u);
    ExpectCallsTo(kPackLoad, {{3, 4, s4 + kSlotData, 0x0B}});
    watch.ExpectChanges({At16(kTable + kTableRover, 5), At8(s4 + kSlotState, kSlotLoaded), At32(s4 + kSlotPack, 3),
                         At32(s4 + kSlotEntry, 4), At16(s4 + kSlotRefs, 0x0200),
                         At32(s4 + kSlotData, 0x02204000 + kContainerBit), At32(s4 + kSlotSizeWord, 5),
                         At32(s4 + kSlotSheet, 0x02204000 + kContainerBit + 0x20), At32(s4 + kSlotPlain, 0)});
    // Found: one more reference, counted as a halfword.
    Put16(s4 + kSlotRefs, 0x01FF);
    callLog.calls.clear();
    MemoryWatch found = WatchMemory();
    EXPECT_EQ(Call(LayerAnimTableFindOrLoad_routine, {kTable, 3, 4, 0x0B}).r0, 4u);
    found.ExpectChanges({At16(s4 + kSlotRefs, 0x0200)});
    ExpectCallsTo(kPackLoad, {});
}

} // namespace
} // namespace resources_test
