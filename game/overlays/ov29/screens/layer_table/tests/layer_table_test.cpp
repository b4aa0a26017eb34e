// The layer table block over the real palette sequence table routines and
// display set: its life from creation to destruction, the walk and the step
// it hands its arguments to, and the display cells' re-initialisation. The
// heap, the display set's release and the map, palette work and palette
// buffer releases under it are the main program's own.
#include "game/main/variables/shared_layout.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/grid_mode_state.h"

namespace layer_table_test {
namespace {
using namespace ov29test;

constexpr u32 kBlockVar = 0x02181000, kBlock = 0x02181100, kEntries = 0x02181200;
constexpr u32 kDisplaySetVar = 0x02182000, kDisplaySet = 0x02182100; // its colour table node at +460
constexpr u32 kSources = 0x02183000, kWork = 0x02184000, kArray = 0x02184100;
constexpr u32 kLayerMapWord = 8; // a display cell's map record

class LayerTableTest : public ModeStateTest,
                       public fentest::ClibFormat<LayerTableTest>,
                       public ov29services::MainServices<LayerTableTest> {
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
    // A table of `count` entries planted at kBlock over distinct bytes: no
    // palette buffer A, buffer B a palette work record, slot form 0; entry i
    // active with countdown and period 5, its step the colour 11 22 33 4i.
    void PlantTable(u32 count) {
        PlantDistinct(kBlock, 68, 1);
        PlantZero(kBlock, 4);
        Plant32(kBlock + 4, kWork); // the second buffer: a palette work record
        Plant32(kBlock + 8, kEntries);
        Plant32(kBlock + 12, count);
        PlantZero(kBlock + 0x14, 1);
        PlantDistinct(kWork, 40, 2);
        Plant32(kWork + 24, kArray);
        PlantDistinct(kArray, 64, 3);
        PlantDistinct(kEntries, 24 * count + 24, 4);
        for (u32 i = 0; i < count; i++) {
            const u32 e = kEntries + 24 * i;
            Put16(e, 0x8000);
            Put16(e + 2, 5);
            Put16(e + 4, 5);
            Plant32(e + 0x14, 0x40332211 + (i << 28));
        }
    }
};

TEST_F(LayerTableTest, CreatedBlockHoldsTheLinksAndATableOverTheColourTableNode) {
    UseGameHeap();
    Ov29Fake(LayerLinkInit_routine.address, [this](u32* r) { Plant32(r[0], 0x1000 + r[1]); });
    Plant32(kBlockVar, 0);
    // The colour table node's display mode, behind its two links: mode 4
    // gives the table slot form 1.
    Plant32(kDisplaySet + 460, kWork);
    Plant32(kWork, kArray);
    Plant32(kArray, 4);
    fentest::MemoryWatch watch = WatchMemory();
    Call(LayerTableBlockCreate_routine, {});

    const u32 block = Peek32(kBlockVar), entries = Peek32(block + 8);
    EXPECT_EQ(LiveBlocks(), (std::vector<ov29services::Block>{{entries, 32 * 24, 0}, {block, 68, 0}}))
        << "the block, then the table's 32 entries";
    ExpectCallsTo(LayerLinkInit_routine, {{block + 32, 0}, {block + 44, 1}});
    // The zeroed block with the table's header over the colour table node
    // (32 entries, the header's 31, the slot form) and the two links as their set-up left them.
    std::vector<u8> want(68, 0);
    auto word = [&](u32 at, u32 v) {
        for (u32 i = 0; i < 4; i++) want[at + i] = static_cast<u8>(v >> (8 * i));
    };
    word(4, kDisplaySet + 460), word(8, entries), word(12, 32), word(16, 31), word(32, 0x1000), word(44, 0x1001);
    want[20] = 1;
    EXPECT_EQ(Bytes(block, 68), want);
    // Nothing else but the table's own entries, which its own tests check.
    ov29services::ExpectChangesWithHeap(
        watch, watch.AsLeftWithin({{entries, entries + 32 * 24}}) +
                   std::vector<fentest::ChangedBytes>{fentest::At32(kBlockVar, block), {block, want}});
}

TEST_F(LayerTableTest, DestroyClearsBothLinksAndTheTableBeforeFreeingTheBlock) {
    using namespace smalltables;
    UseGameHeap();
    auto alloc = [this](u32 size) { return Call(MemAlloc_routine, {size, 0}).r0; };
    const u32 entries = alloc(32 * 24), set = alloc(kSetSize), block = alloc(68);
    Fill(block, 68, 0);
    Plant32(block + 8, entries);
    Plant32(kBlockVar, block);
    for (u32 link : {block + 32, block + 44})
        for (u32 i = 0; i < 12; i += 4) Plant32(link + i, 0xABCD0000 + i);
    // The display set with what it owns: four maps' cell buffers, two palette
    // work arrays, two palette buffers.
    constexpr u32 kMaps = kSources;
    Fill(set, kSetSize, 0);
    for (u32 layer = 0; layer < 4; layer++) {
        const u32 map = kMaps + 32 * layer;
        Fill(map, 32, 0);
        Plant32(map + 24, alloc(0x800));
        Plant32(set + kSetEngineStride * (layer / 2) + kSetLayerSize * (layer % 2) + kLayerMap, map);
    }
    for (u32 work : {kSetPalTable, kSetPalTable + 40}) Plant32(set + work + 24, alloc(64));
    for (u32 buffer : {kSetPalBuf, kSetPalBuf + 20}) Plant32(set + buffer + 16, alloc(64));
    Plant32(kDisplaySetVar, set);
    ASSERT_EQ(LiveBlocks().size(), 11u);

    std::vector<u32> freed;
    ov29services::onRelease = [&](u32 pointer) {
        freed.push_back(pointer);
        if (pointer == block) {
            EXPECT_EQ(Bytes(block + 32, 24), std::vector<u8>(24, 0)) << "links cleared first";
        }
    };
    fentest::MemoryWatch watch = WatchMemory();
    Call(LayerTableBlockDestroy_routine, {});
    ov29services::onRelease = nullptr;
    // The display set's release leaves its set and maps as its own tests check.
    ov29services::ExpectChangesWithHeap(
        watch, watch.AsLeftWithin({{set, set + kSetSize}, {kMaps, kMaps + 4 * 32}}) +
                   std::vector<fentest::ChangedBytes>{fentest::ZerosAt(block, 24), fentest::ZerosAt(block + 32, 24),
                                                      fentest::At32(kDisplaySetVar, 0), fentest::At32(kBlockVar, 0)});
    ASSERT_EQ(freed.size(), 11u);
    EXPECT_EQ(freed.front(), entries);
    EXPECT_EQ(std::vector<u32>(freed.end() - 2, freed.end()), (std::vector<u32>{set, block}))
        << "entries, what the display set owns, the set, the block";
    EXPECT_TRUE(LiveBlocks().empty());
    EXPECT_TRUE(ov29services::strayFrees.empty());
    EXPECT_EQ(Bytes(block, 24), std::vector<u8>(24, 0)) << "the table header";
    EXPECT_EQ(Peek32(kDisplaySetVar), 0u);
    EXPECT_EQ(Peek32(kBlockVar), 0u);
}

TEST_F(LayerTableTest, WalkLoadsTheFirstEntriesFromTheSourcesAndKeepsThem) {
    using fentest::At16, fentest::At32;
    PlantTable(3);
    const u32 withSteps = kSources + 0x100, empty = kSources + 0x200;
    Put16(withSteps, 2), Put16(withSteps + 2, 3), Plant32(withSteps + 4, 0x04030201);
    Put16(empty, 0);
    Plant32(kSources, withSteps);
    Plant32(kSources + 4, empty);
    fentest::MemoryWatch watch = WatchMemory();
    Call(LayerTableWalk_routine, {kSources, 2});
    // Entry 0 from the first source (two steps of period 3); entry 1, whose
    // source has no steps, only made inactive; the third is not walked.
    watch.ExpectChanges({At16(kEntries, 0x8000), At16(kEntries + 2, 3), At16(kEntries + 4, 3),
                         At32(kEntries + 8, withSteps + 4), At32(kEntries + 12, withSteps + 4),
                         At32(kEntries + 16, withSteps + 12), At32(kEntries + 20, 0x04030201), At16(kEntries + 24, 0),
                         At32(kBlock + 24, kSources)});
}

// The step gets (table, 0, r0, r1, stack r3): entry 0 of one is stepped and,
// forced, written at slot r0 of buffer B; r2 plays no part.
TEST_F(LayerTableTest, ApplyStepsTheFirstEntriesFromTheCallersSlotForcedByR3) {
    using fentest::At16, fentest::At32, fentest::At8;
    PlantTable(2);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(LayerTableApply_routine, {7, 1, 0xBAD, 1});
        // Entry 0 counted down, the wrap flag cleared, its step written at
        // slot 7 and the buffer marked; the second entry not asked for.
        watch.ExpectChanges(
            {At16(kEntries + 4, 4), At8(kBlock + 0x15, 0), At32(kArray + 4 * 7, 0x40332211), At8(kWork + 8, 1)});
    }
    PlantTable(2);
    fentest::MemoryWatch watch = WatchMemory();
    Call(LayerTableApply_routine, {7, 2, 0xBAD, 0});
    // Not forced and no step changed: nothing written.
    watch.ExpectChanges({At16(kEntries + 4, 4), At16(kEntries + 24 + 4, 4), At8(kBlock + 0x15, 0)});
}

// The maps are cleared and marked by the main program's own map routines.
TEST_F(LayerTableTest, DisplayCellsInitFillsAndMarksTheFourCellsThenBothScreenEntries) {
    constexpr u32 kMaps = kSources, kCells = kSources + 0x100, kMapBytes = 16;
    Fill(kDisplaySet, 96, 0);
    std::vector<u32> maps;
    for (u32 row = 0; row < 2; row++)
        for (u32 cell = 0; cell < 2; cell++) {
            const u32 map = kMaps + 32 * (2 * row + cell), cells = kCells + 0x20 * (2 * row + cell);
            Fill(map, 32, 0);
            Plant32(map + 20, kMapBytes);
            Plant32(map + 24, cells);
            Fill(cells, 0x20, 0xEE);
            Plant32(kDisplaySet + 48 * row + 24 * cell + kLayerMapWord, map);
            maps.push_back(map);
        }
    auto cleared = [&](u32 map) {
        const u32 cells = Peek32(map + 24);
        return Bytes(cells, kMapBytes) == std::vector<u8>(kMapBytes, 0) && Peek8(cells + kMapBytes) == 0xEE &&
               Peek8(map + 1) == 1;
    };
    auto entry = [&](u32*) {
        for (u32 map : maps) EXPECT_TRUE(cleared(map)) << "every map cleared and marked before the screen entries";
    };
    Ov29Fake(ForwardTableEntryA_routine.address, entry);
    Ov29Fake(ForwardTableEntryB_routine.address, entry);
    fentest::MemoryWatch watch = WatchMemory();
    Call(DisplayCellsInit_routine, {});
    // Each map's cells zeroed, no further, and marked for upload.
    std::vector<fentest::ChangedBytes> rows;
    for (u32 map : maps)
        rows = rows + std::vector<fentest::ChangedBytes>{fentest::ZerosAt(Peek32(map + 24), kMapBytes),
                                                         fentest::At8(map + 1, 1)};
    watch.ExpectChanges(rows);
    ExpectCallList({{ForwardTableEntryA_routine.address, {0}},
                    {ForwardTableEntryA_routine.address, {1}},
                    {ForwardTableEntryB_routine.address, {0}},
                    {ForwardTableEntryB_routine.address, {1}}});
}

TEST_F(LayerTableTest, LinkClearZeroesItsThreeWords) {
    PlantDistinct(kBlock, 68, 5);
    fentest::MemoryWatch watch = WatchMemory();
    Call(LayerLinkClear_routine, {kBlock + 32});
    watch.ExpectStores({{kBlock + 32, 4, 0}, {kBlock + 36, 4, 0}, {kBlock + 40, 4, 0}});
}

// The clear keeps the block: both links zeroed and the table's entries given
// back, the table header zeroed.
TEST_F(LayerTableTest, ClearEmptiesTheLinksAndTheTableButKeepsTheBlock) {
    UseGameHeap();
    auto alloc = [this](u32 size) { return Call(MemAlloc_routine, {size, 0}).r0; };
    const u32 entries = alloc(32 * 24), block = alloc(68);
    Fill(block, 68, 0);
    Plant32(block + 8, entries);
    Plant32(kBlockVar, block);
    for (u32 link : {block + 32, block + 44})
        for (u32 i = 0; i < 12; i += 4) Plant32(link + i, 0xABCD0000 + i);
    fentest::MemoryWatch watch = WatchMemory();
    Call(LayerTableBlockClear_routine, {});
    // Both links and the table header.
    ov29services::ExpectChangesWithHeap(watch, {fentest::ZerosAt(block, 24), fentest::ZerosAt(block + 32, 24)});
    EXPECT_EQ(LiveBlocks(), (std::vector<ov29services::Block>{{block, 68, 0}})) << "only the entries given back";
    EXPECT_EQ(Peek32(kBlockVar), block);
}

} // namespace
} // namespace layer_table_test
