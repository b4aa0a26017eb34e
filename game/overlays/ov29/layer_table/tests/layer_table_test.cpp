// The layer table block over the real palette sequence table routines and
// display set: its life from creation to destruction, the walk and the step
// it hands its arguments to, and the display cells' re-initialisation.
#include "game/overlays/ov29/tests/mode_state_test.h"

namespace layer_table_test {
namespace {
using namespace ov29test;

constexpr u32 kBlockVar = 0x02181000, kBlock = 0x02181100, kEntries = 0x02181200;
constexpr u32 kDisplaySetVar = 0x02182000, kDisplaySet = 0x02182100; // its colour table node at +460
constexpr u32 kSources = 0x02183000, kWork = 0x02184000, kArray = 0x02184100;
constexpr u32 kLayerMapWord = 8; // a display cell's map record

class LayerTableTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        Plant32(0x022DE118, kBlockVar);
        Plant32(0x022DE158, kBlockVar);
        Plant32(kBlockVar, kBlock);
        Fill(kBlock, 68, 0xCC);
        for (u32 pool : {0x02051EECu, 0x02051C20u, 0x02051DF8u, 0x02051E88u}) Plant32(pool, kDisplaySetVar);
        Plant32(kDisplaySetVar, kDisplaySet);
    }
    // Entry i of a table planted at kBlock: active with the given countdown,
    // its step the colour 11 22 33 4i.
    void PlantTable(u32 count) {
        Fill(kBlock, 24, 0);
        Plant32(kBlock + 4, kWork); // the second buffer: a palette work record
        Plant32(kBlock + 8, kEntries);
        Plant32(kBlock + 12, count);
        Fill(kWork, 40, 0);
        Plant32(kWork + 24, kArray);
        Fill(kArray, 64, 0);
        for (u32 i = 0; i < count; i++) {
            const u32 e = kEntries + 24 * i;
            Fill(e, 24, 0);
            Put16(e, 0x8000);
            Put16(e + 2, 5);
            Put16(e + 4, 5);
            Plant32(e + 0x14, 0x40332211 + (i << 28));
        }
    }
};

TEST_F(LayerTableTest, CreatedBlockHoldsTheLinksAndATableOverTheColourTableNode) {
    Fake(MemAlloc_routine.address, [](u32* r) { return r[0] == 68 ? kBlock : kEntries; });
    Ov29Fake(LayerLinkInit_routine.address, [this](u32* r) { Plant32(r[0], 0x1000 + r[1]); });
    Plant32(kBlockVar, 0);
    Call(LayerTableBlockCreate_routine, {});

    const auto allocs = CallsTo(MemAlloc_routine.address);
    ASSERT_EQ(allocs.size(), 2u);
    EXPECT_EQ(allocs[0].r0, 68u);
    EXPECT_EQ(allocs[0].r1, 0u);
    EXPECT_EQ(allocs[1].r0, 32u * 24) << "the table's 32 entries";
    EXPECT_EQ(Peek32(kBlockVar), kBlock);
    const auto links = CallsTo(LayerLinkInit_routine.address);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].r0, kBlock + 32);
    EXPECT_EQ(links[0].r1, 0u);
    EXPECT_EQ(links[1].r0, kBlock + 44);
    EXPECT_EQ(links[1].r1, 1u);
    EXPECT_EQ(Peek32(kBlock + 4), kDisplaySet + 460) << "the table's owner: the colour table node";
    EXPECT_EQ(Peek32(kBlock + 8), kEntries);
    EXPECT_EQ(Peek32(kBlock + 12), 32u);
    EXPECT_EQ(Peek32(kBlock + 32), 0x1000u);
    EXPECT_EQ(Peek32(kBlock + 44), 0x1001u);
    EXPECT_EQ(Bytes(kBlock + 56, 12), std::vector<u8>(12, 0));
}

TEST_F(LayerTableTest, DestroyClearsBothLinksAndTheTableBeforeFreeingTheBlock) {
    Fill(kBlock, 68, 0);
    Plant32(kBlock + 8, kEntries);
    for (u32 link : {kBlock + 32, kBlock + 44})
        for (u32 i = 0; i < 12; i += 4) Plant32(link + i, 0xABCD0000 + i);
    for (u32 callee : {BgMapFree_routine.address, DisplayLayerRelease_routine.address,
                       PaletteWorkFree_routine.address, PaletteBufFree_routine.address})
        Spy(callee);
    Fake(MemFree_routine.address, [this](u32* r) {
        if (r[0] == kBlock) {
            EXPECT_EQ(Bytes(kBlock + 32, 24), std::vector<u8>(24, 0)) << "links cleared first";
        }
    });
    Call(LayerTableBlockDestroy_routine, {});
    std::vector<u32> freed;
    for (const auto& c : CallsTo(MemFree_routine.address)) freed.push_back(c.r0);
    EXPECT_EQ(freed, (std::vector<u32>{kEntries, kDisplaySet, kBlock})) << "entries, display set, block";
    EXPECT_EQ(Bytes(kBlock, 24), std::vector<u8>(24, 0)) << "the table header";
    EXPECT_EQ(Peek32(kDisplaySetVar), 0u);
    EXPECT_EQ(Peek32(kBlockVar), 0u);
}

TEST_F(LayerTableTest, WalkLoadsTheFirstEntriesFromTheSourcesAndKeepsThem) {
    PlantTable(3);
    const u32 withSteps = kSources + 0x100, empty = kSources + 0x200;
    Put16(withSteps, 2), Put16(withSteps + 2, 3), Plant32(withSteps + 4, 0x04030201);
    Put16(empty, 0);
    Plant32(kSources, withSteps);
    Plant32(kSources + 4, empty);
    Call(LayerTableWalk_routine, {kSources, 2});
    EXPECT_EQ(Peek16(kEntries), 0x8000u);
    EXPECT_EQ(Peek16(kEntries + 2), 3u) << "period from the first source";
    EXPECT_EQ(Peek16(kEntries + 24), 0u) << "no steps: inactive";
    EXPECT_EQ(Peek16(kEntries + 48 + 2), 5u) << "the third entry is not walked";
    EXPECT_EQ(Peek32(kBlock + 24), kSources);
}

// The step gets (table, 0, r0, r1, stack r3): entry 0 of one is stepped and,
// forced, written at slot r0; r2 plays no part.
TEST_F(LayerTableTest, ApplyStepsTheFirstEntriesFromTheCallersSlotForcedByR3) {
    PlantTable(2);
    Call(LayerTableApply_routine, {7, 1, 0xBAD, 1});
    EXPECT_EQ(Peek16(kEntries + 4), 4u) << "entry 0 counted down";
    EXPECT_EQ(Peek16(kEntries + 24 + 4), 5u) << "only one entry asked for";
    EXPECT_EQ(Peek32(kArray + 4 * 7), 0x40332211u) << "written at slot 7";
    EXPECT_EQ(Peek8(kWork + 8), 1u);

    PlantTable(2);
    Call(LayerTableApply_routine, {7, 2, 0xBAD, 0});
    EXPECT_EQ(Peek16(kEntries + 24 + 4), 4u);
    EXPECT_EQ(Peek32(kArray + 4 * 7), 0u) << "not forced, nothing changed: nothing written";
}

TEST_F(LayerTableTest, DisplayCellsInitFillsAndMarksTheFourCellsThenBothScreenEntries) {
    Fill(kDisplaySet, 96, 0);
    for (u32 row = 0; row < 2; row++)
        for (u32 cell = 0; cell < 2; cell++)
            Plant32(kDisplaySet + 48 * row + 24 * cell + kLayerMapWord, 0xA00 + 0x10 * row + cell);
    Spy(BgMapFill_routine.address);
    Spy(BgMapMarkDirty_routine.address);
    Ov29Double(ForwardTableEntryA_routine.address);
    Ov29Double(ForwardTableEntryB_routine.address);
    Call(DisplayCellsInit_routine, {});
    const std::vector<u32> cells = {0xA00, 0xA01, 0xA10, 0xA11};
    std::vector<u32> filled, marked, order;
    for (const auto& c : CallsTo(BgMapFill_routine.address)) filled.push_back(c.r0);
    for (const auto& c : CallsTo(BgMapMarkDirty_routine.address)) marked.push_back(c.r0);
    EXPECT_EQ(filled, cells) << "(0,0), (1,0), (0,1), (1,1)";
    EXPECT_EQ(marked, cells);
    for (const auto& c : fentest::callLog.calls)
        if (c.address == ForwardTableEntryA_routine.address || c.address == ForwardTableEntryB_routine.address)
            order.push_back(c.address + c.r0);
    EXPECT_EQ(order, (std::vector<u32>{ForwardTableEntryA_routine.address, ForwardTableEntryA_routine.address + 1,
                                       ForwardTableEntryB_routine.address, ForwardTableEntryB_routine.address + 1}));
    const std::vector<u32> all = CallOrder();
    EXPECT_EQ(all.back(), ForwardTableEntryB_routine.address);
    EXPECT_EQ(all[3], BgMapFill_routine.address) << "every fill before the marks";
}

TEST_F(LayerTableTest, LinkClearZeroesItsThreeWords) {
    Fill(kBlock, 68, 0xCC);
    Call(LayerLinkClear_routine, {kBlock + 32});
    EXPECT_EQ(Bytes(kBlock + 32, 12), std::vector<u8>(12, 0));
    EXPECT_EQ(Peek8(kBlock + 31), 0xCCu);
    EXPECT_EQ(Peek8(kBlock + 44), 0xCCu);
}

} // namespace
} // namespace layer_table_test
