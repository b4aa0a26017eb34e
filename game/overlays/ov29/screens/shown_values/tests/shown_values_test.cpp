// The ShownValues block and its colour-effect nodes, with the real node
// getters of the display set and the panel block (their palette-set routines
// doubled), the real list and file-buffer routines and the real heap.
#include "game/main/display/panels/panel_layout.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/grid_mode_state.h"

namespace shown_values_test {
namespace {
using namespace ov29test;

constexpr u32 kBlock = 0x02181000, kBlockVar = 0x02181200;
constexpr u32 kDisplaySet = 0x02182000, kDisplaySetVar = 0x02182400; // node A at +460
constexpr u32 kPanelBlock = 0x02184000, kPanelBlockVar = 0x02184000 + 0x2000;
constexpr u32 kNodeB = 0x02187000, kNodeC = 0x02187100;
constexpr u32 kSetCallA = 0x02207000, kSetCallB = 0x02207100; // the palette-set routines
constexpr u32 kNodeA = kDisplaySet + 460;
constexpr u32 kListNode = 0x02188000, kFileData = 0x02189000;

class ShownValuesTest : public ModeStateTest,
                        public fentest::ClibFormat<ShownValuesTest>,
                        public ov29services::MainServices<ShownValuesTest> {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState();
        for (u32 pool : {0x022DE494u, 0x022DE5ECu, 0x022DE604u, 0x022DE61Cu, 0x022DE634u}) Plant32(pool, kBlockVar);
        Plant32(kBlockVar, kBlock);
        Fill(kBlock, 116, 0);
        Plant32(0x02051EEC, kDisplaySetVar);
        Plant32(kDisplaySetVar, kDisplaySet);
        Plant32(display::kBlockGlobalPool, kPanelBlockVar);
        Plant32(kPanelBlockVar, kPanelBlock);
        Plant32(0x0201BCF0, kSetCallA);
        Plant32(0x0201BD18, kSetCallB);
        // The palette-set routines answer the node of engine set r0.
        for (const auto& [routine, node] : {std::pair{kSetCallA, kNodeB}, std::pair{kSetCallB, kNodeC}}) {
            Fake(routine, [node](u32* r) {
                EXPECT_EQ(r[0], kPanelBlock + 7624) << "set 0 of the panel block";
                EXPECT_EQ(r[1], kPanelBlock + 7624);
                return node;
            });
        }
        UseGameHeap();
        for (u32 node : {kNodeA, kNodeB, kNodeC}) Fill(node, 40, 0xEE);
    }
    struct Node {
        u32 active, level, bytes12, source, second;
    };
    Node NodeAt(u32 node) {
        return {Peek8(node + 8), Peek16(node + 10), Peek32(node + 12), Peek32(node + 16), Peek32(node + 20)};
    }
    // The stores that drive `node` to `level`: the level, the four bytes
    // after it, the bound block's colour map as source, the active byte.
    static std::vector<fentest::BusStore> NodeStores(u32 node, u32 level, u32 active) {
        return {{node + 10, 2, level & 0xFFFF},
                {node + 12, 1, 0},
                {node + 13, 1, 0},
                {node + 14, 1, 0},
                {node + 15, 1, 0},
                {node + 16, 4, kModeStateBlock + 0x1E0},
                {node + 8, 1, active}};
    }
    // What applying `value` at `index` stores: the node(s), then the level.
    static std::vector<fentest::BusStore> Applied(u32 value, u32 index) {
        std::vector<fentest::BusStore> out;
        for (u32 node : index == 1 ? std::vector<u32>{kNodeA} : std::vector<u32>{kNodeB, kNodeC})
            for (const fentest::BusStore& b : NodeStores(node, value, 1)) out.push_back(b);
        out.push_back({kBlock + 2 + 2 * index, 2, value & 0xFFFF});
        return out;
    }
    void DistinctNodes() {
        for (u32 node : {kNodeA, kNodeB, kNodeC}) PlantDistinct(node, 40, node >> 8);
    }
};

TEST_F(ShownValuesTest, NodeSetAndInitWriteLevelSourceAndActiveByte) {
    DistinctNodes();
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(PaletteEffectSet_routine, {kNodeA, 300});
        watch.ExpectStores(NodeStores(kNodeA, 300, 1)); // the second word left
    }
    fentest::MemoryWatch watch = WatchMemory();
    Call(PaletteEffectInit_routine, {kNodeB, 0xFFFF, 0x12345678});
    std::vector<fentest::BusStore> stores = {{kNodeB + 20, 4, 0x12345678}};
    for (const fentest::BusStore& b : NodeStores(kNodeB, 0xFFFF, 0)) stores.push_back(b);
    watch.ExpectStores(stores);
}

TEST_F(ShownValuesTest, ApplyDrivesNodeAForIndexOneAndNodesBAndCOtherwise) {
    struct Case {
        u32 value, index;
    };
    const Case cases[] = {{300, 0}, {0x80, 1}, {256, 2}, {0xFFFFFF00, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " value " << c.value);
        DistinctNodes();
        fentest::MemoryWatch watch = WatchMemory();
        Call(ShownValueApply_routine, {c.value, c.index});
        watch.ExpectStores(Applied(c.value, c.index)); // the level recorded as the index's
    }
}

TEST_F(ShownValuesTest, LevelsFlagsAndRecordsByIndex) {
    struct Case {
        const char* what;
        fen::Routine routine;
        std::vector<u32> args;
        std::vector<fentest::BusStore> stores;
    } cases[] = {
        {"level 0", ShownValueSet_routine, {256, 0}, {{kBlock + 2, 2, 256}}},
        {"level 1, negative", ShownValueSet_routine, {0xFFFFFF00, 1}, {{kBlock + 4, 2, 0xFF00}}},
        {"the force byte", ModeFlag80Set_routine, {0, 0}, {{kBlock + 80, 1, 1}}},
        {"the first flag", ShownValuesSetByte_routine, {0, 0x107}, {{kBlock + 81, 1, 7}}},
        {"the last flag", ShownValuesSetByte_routine, {31, 9}, {{kBlock + 81 + 31, 1, 9}}},
    };
    PlantDistinct(kBlock, 116, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::MemoryWatch watch = WatchMemory();
        Call(c.routine, {c.args[0], c.args[1]});
        watch.ExpectStores(c.stores);
    }
    EXPECT_EQ(CallChanging(ModeTable16At_routine, {0}, {}), 256u);
    EXPECT_EQ(CallChanging(ModeTable16At_routine, {1}, {}), 0xFFFFFF00u) << "signed";

    Plant32(kBlock + 72, 0x02300000);
    EXPECT_EQ(CallChanging(ModeRecord1024At_routine, {0}, {}), 0x02300000u);
    EXPECT_EQ(CallChanging(ModeRecord1024At_routine, {5}, {}), 0x02300000u + 5 * 1024);

    Plant32(kBlockVar, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(ShownValuesSetByte_routine, {3, 9});
    watch.ExpectUnchanged(); // no block, no flag
}

TEST_F(ShownValuesTest, DestroyGivesTheNodeWordsBackBeforeReleasingAnything) {
    // The block and its pack entry's data as the mode allocates them.
    const u32 block = Call(MemAlloc_routine, {116, 0}).r0, data = Call(MemAlloc_routine, {0x400, 0}).r0;
    for (u32 i = 0; i < 116; i += 4) Plant32(block + i, Peek32(kBlock + i));
    Plant32(kBlockVar, block);
    Plant32(block + 52, 0xA0A0A0A0);
    Plant32(block + 56, 0xB0B0B0B0);
    Plant32(block + 60, 0xC0C0C0C0);
    Plant32(block + 64, data);
    Plant32(block + 68, 0x400);
    Plant32(block + 12 + 36, kListNode); // one node linked to the list record, its first and last
    Plant32(block + 12 + 32, kListNode);
    Plant32(kListNode + 32, block + 12);
    Plant32(kListNode + 36, 0);
    Put8(kPanelBlock + 7624 + 120, 0xFF); // set 0's flags: bit 0 the row mode
    std::vector<u32> freed;
    ov29services::onRelease = [&](u32 pointer) {
        freed.push_back(pointer);
        EXPECT_EQ(NodeAt(kNodeA).second, 0xA0A0A0A0u);
        EXPECT_EQ(NodeAt(kNodeB).second, 0xB0B0B0B0u);
        EXPECT_EQ(NodeAt(kNodeC).second, 0xC0C0C0C0u);
    };
    fentest::MemoryWatch watch = WatchMemory();
    Call(ShownValuesDestroy_routine, {});
    ov29services::onRelease = nullptr;
    // The three node words given back, the file buffer emptied, the
    // whole-palette upload again, the list dissolved, the block's word cleared.
    ov29services::ExpectChangesWithHeap(
        watch, {fentest::At32(kNodeA + 20, 0xA0A0A0A0), fentest::At32(kNodeB + 20, 0xB0B0B0B0),
                fentest::At32(kNodeC + 20, 0xC0C0C0C0), fentest::At32(block + 64, 0), fentest::At32(block + 68, 0),
                fentest::At8(kPanelBlock + 7624 + 120, 0xFE), fentest::At32(block + 12 + 32, 0),
                fentest::At32(block + 12 + 36, 0), fentest::At32(kListNode + 32, 0), fentest::At32(kListNode + 36, 0),
                fentest::At32(kBlockVar, 0)});
    EXPECT_EQ(freed, (std::vector<u32>{data, block})) << "the pack entry's data first";
    EXPECT_TRUE(LiveBlocks().empty());

    // Without a block neither routine touches anything.
    ForgetCalls();
    for (u32 node : {kNodeA, kNodeB, kNodeC}) Fill(node, 40, 0xEE);
    Put8(kPanelBlock + 7624 + 120, 0x13); // the row-mode bit set
    CallChanging(PaletteEffectRestore_routine, {}, {});
    CallChanging(ShownValuesDestroy_routine, {}, {}); // the palette's row mode left alone too
    EXPECT_TRUE(CallOrder().empty());
    EXPECT_TRUE(ov29services::strayFrees.empty());
}

// Each row: force byte, levels and last-applied levels of index 0 and 1;
// which levels are applied (A for index 1 first, then B and C for index 0).
TEST_F(ShownValuesTest, RefreshAppliesChangedOrForcedLevelsAndClearsTheForce) {
    struct Case {
        u8 force;
        u16 level0, applied0, level1, applied1;
        bool applies0, applies1;
    };
    const Case cases[] = {
        {0, 256, 256, 256, 256, false, false},
        {0, 200, 256, 256, 256, true, false},
        {0, 256, 256, 0xFF00, 256, false, true},
        {0x80, 256, 256, 256, 256, true, true},
        {0, 10, 20, 30, 40, true, true},
        {1, 0xFF00, 0xFF00, 0x8000, 0x8000, true, true},
        {0, 0xFF00, 0xFF00, 0x8000, 0x8000, false, false}, // equal negative levels, both read the same way
        {0, 0x8001, 0x0001, 0x8001, 0x0001, true, true},   // apart only in the top bit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.force) << " " << c.level0 << "/" << c.applied0 << " " << c.level1
                                        << "/" << c.applied1);
        DistinctNodes();
        PlantDistinct(kBlock, 116, 9);
        Put8(kBlock + 80, c.force);
        Put16(kBlock + 2, c.level0);
        Put16(kBlock + 6, c.applied0);
        Put16(kBlock + 4, c.level1);
        Put16(kBlock + 8, c.applied1);
        fentest::MemoryWatch watch = WatchMemory();
        Call(RefreshShownValues_routine, {});
        std::vector<fentest::BusStore> stores;
        auto add = [&](const std::vector<fentest::BusStore>& more) {
            stores.insert(stores.end(), more.begin(), more.end());
        };
        // The levels go on as signed values; the copies to the applied ones.
        if (c.applies1)
            add(Applied(static_cast<u32>(static_cast<s16>(c.level1)), 1)), add({{kBlock + 8, 2, c.level1}});
        if (c.applies0)
            add(Applied(static_cast<u32>(static_cast<s16>(c.level0)), 0)), add({{kBlock + 6, 2, c.level0}});
        add({{kBlock + 80, 1, 0}});
        watch.ExpectStores(stores);
    }
    // No block yet (before its creation, after its release): nothing read
    // through the null pointer, nothing applied or cleared.
    Plant32(kBlockVar, 0);
    CallDoingNothing(RefreshShownValues_routine, {});
}

} // namespace
} // namespace shown_values_test
