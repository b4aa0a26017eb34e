// The map screen's commands, location and view queries, request handling,
// release and commit, on a MapScreen record planted behind its root global.
#include "game/overlays/ov11/task_manager/map_screen/map_screen_layout.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace map_screen_test {
namespace {

using namespace ov11mapscreen;

constexpr u32 kScreen = 0x02130000, kLayer = 0x02128000, kPair = 0x02127000, kMaxPair = 0x02127010;
constexpr u32 kScreenBytes = kMsMinSize;
// The location rows behind the main program's lookup, and its special key.
constexpr u32 kLocationRowsPool = 0x0206A9D8, kSpecialKeyPool = 0x0206A848, kLocationRows = 0x02150000;

class MapScreenTest : public ov11test::Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        root_ = PlantPool(kRootPool);
        Plant32(root_ + kRootViewMode, 0);
        Plant32(root_ + kRootLayer, kLayer);
        Plant32(root_ + kRootScreen, kScreen);
        Fill(kScreen, kScreenBytes, 0xEE);
        Put16(kScreen + kMsMapId, kMap);
        Plant32(kScreen + kMsViewMode, 0);
    }

    // The main program's location rows (map, alias, x, y in pixels), read by
    // its own lookup: keys 5 to 8 and 309 on map kMap or the next one, key 10
    // an alias of key 5, key 11 on no map.
    void LocationTable() {
        Plant32(kLocationRowsPool, kLocationRows);
        Plant32(kSpecialKeyPool, 0xFFFF0000);
        Fill(kLocationRows, 8 * 310, 0);
        struct Row {
            u32 key;
            s32 map, alias, x, y;
        };
        const Row rows[] = {{5, kMap, -1, 40, 30},     {6, kMap, -1, -3, 10}, {7, kMap, -1, 100, -2},
                            {8, kMap + 1, -1, 60, 60}, {10, kMap, 5, 99, 99}, {309, kMap, 309, 1, 2}};
        for (const Row& row : rows) {
            const u32 at = kLocationRows + 8 * row.key;
            Put16(at, static_cast<u32>(row.map));
            Put16(at + 2, static_cast<u32>(row.alias));
            Put16(at + 4, static_cast<u32>(row.x));
            Put16(at + 6, static_cast<u32>(row.y));
        }
    }

    s32 S32(u32 address) { return static_cast<s32>(Peek32(address)); }
    s32 S16(u32 address) { return static_cast<s16>(Peek16(address)); }

    static constexpr s32 kMap = 40;
    u32 root_ = 0;
};

TEST_F(MapScreenTest, CommandsWriteOnlyTheirRequestFields) {
    struct Write {
        u32 offset, width, value;
    };
    struct Case {
        const fen::Routine* routine;
        std::vector<u32> args;
        std::vector<Write> writes;
    };
    const Case cases[] = {
        {&TaskGroup3SetPage_routine, {3}, {{kMsPendingPage, 1, 3}, {kMsPendingAnimated, 1, 0}, {kMsActive, 1, 1}}},
        {&TaskGroup3SetPageAnimated_routine,
         {4},
         {{kMsPendingPage, 1, 4}, {kMsPendingAnimated, 1, 1}, {kMsActive, 1, 1}}},
        {&TaskGroup3SetHalfwordB_routine, {0xFFFFFFFF}, {{kMsJumpKey, 2, 0xFFFF}, {kMsActive, 1, 1}}},
        {&TaskGroup3MoveViewTo_routine,
         {12},
         {{kMsGlideKey, 2, 12}, {kMsGlideMode, 4, 2}, {kMsGlideSpeed, 4, 0x200}, {kMsActive, 1, 1}}},
        {&TaskGroup3MoveViewTimed_routine,
         {13, 45},
         {{kMsGlideKey, 2, 13}, {kMsGlideMode, 4, 3}, {kMsGlideCount, 4, 45}, {kMsActive, 1, 1}}},
        {&TaskGroup3SetMarkerLevel1_routine, {0}, {{kMsForcedLevels, 4, 1}, {kMsForcedPending, 1, 1}}},
        {&TaskGroup3SetMarkerLevel2_routine, {309}, {{kMsForcedLevels + 4 * 309, 4, 2}, {kMsForcedPending, 1, 1}}},
        {&TaskGroup3SetHalfwordA_routine, {184}, {{kMsHighlightKey, 2, 184}, {kMsHighlightPending, 1, 1}}},
        {&TaskGroup3ShowText_routine,
         {0x1234},
         {{kMsTextPending, 1, 1}, {kMsTextId, 2, 0x1234}, {kMsTextCleared, 1, 0}}},
        // The mode already applied: only the root's requested mode changes.
        {&TaskGroup3SetCurrent_routine, {0}, {}},
        {&TaskGroup3SetCurrent_routine,
         {3},
         {{kMsPendingPage, 1, 0xEE}, {kMsPendingAnimated, 1, 0}, {kMsActive, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address);
        Fill(kScreen, kScreenBytes, 0xEE);
        Plant32(kScreen + kMsViewMode, 0);
        Plant32(root_ + kRootViewMode, 0x55);
        std::vector<u8> expected = Bytes(kScreen, kScreenBytes);
        for (const Write& w : c.writes)
            for (u32 i = 0; i < w.width; i++) expected[w.offset + i] = static_cast<u8>(w.value >> (8 * i));
        const std::vector<u32>& a = c.args;
        Call(*c.routine, {a[0], a.size() > 1 ? a[1] : 0});
        EXPECT_EQ(Bytes(kScreen, kScreenBytes), expected);
        if (c.routine == &TaskGroup3SetCurrent_routine) {
            EXPECT_EQ(Peek32(root_ + kRootViewMode), a[0]);
        }

        // Without a record nothing is written; the requested mode is kept all the same.
        Plant32(root_ + kRootScreen, 0);
        Plant32(root_ + kRootViewMode, 0x55);
        expected = Bytes(kScreen, kScreenBytes);
        Call(*c.routine, {a[0], a.size() > 1 ? a[1] : 0});
        EXPECT_EQ(Bytes(kScreen, kScreenBytes), expected);
        EXPECT_EQ(Peek32(root_ + kRootViewMode), c.routine == &TaskGroup3SetCurrent_routine ? a[0] : 0x55u);
        Plant32(root_ + kRootScreen, kScreen);
    }
}

TEST_F(MapScreenTest, LocationPositionsAreWholePixelsOnTheShownMap) {
    LocationTable();
    struct Case {
        u32 key, found;
        u32 x, y;
    };
    const Case cases[] = {
        {5, 1, 40 << 8, 30 << 8},
        {309, 1, 1 << 8, 2 << 8},
        {7, 1, 100 << 8, 0xFFFFFE00}, // a negative y is kept
        {6, 0, 0, 0},                 // a negative x is not a position
        {8, 0, 0, 0},                 // another map
        {10, 1, 40 << 8, 30 << 8},    // an alias takes its entry's position
        {11, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Plant32(kPair, 0xAAAA);
        Plant32(kPair + 4, 0xBBBB);
        EXPECT_EQ(Call(TaskGroup3LocationPos_routine, {kPair, c.key}).r0, c.found);
        EXPECT_EQ(Peek32(kPair), c.found ? c.x : 0xAAAAu);
        EXPECT_EQ(Peek32(kPair + 4), c.found ? c.y : 0xBBBBu);
    }
    Put16(kScreen + kMsMapId, 0xFFFF);
    EXPECT_EQ(Call(TaskGroup3LocationPos_routine, {kPair, 8}).r0, 1u) << "no map shown: any map";
    EXPECT_EQ(Peek32(kPair), 60u << 8);
}

TEST_F(MapScreenTest, JumpAndGlideRequestsAreTakenUpOnce) {
    LocationTable();
    Ov11Double(Ov11Record84SetMode_routine.address);
    Ov11Double(Ov11ViewClamp_routine.address, [this](u32* r) { Plant32(r[1], Peek32(r[1]) + 0x10); });
    struct Case {
        s32 jump, glide;
        u32 viewMode, result;
        s32 location, moveMode, targetX, speed, frames;
    };
    // The clamp double adds 0x10 to x, so the target shows whether it ran.
    const Case cases[] = {
        {-1, -1, 0, 0, 77, 9, 0x900, 9, 9},          // nothing asked
        {5, -1, 0, 1, 5, 0, 40 << 8, 9, 9},          // jump: the target is set and the view snaps
        {5, -1, 3, 1, 5, 0, (40 << 8) + 0x10, 9, 9}, // clamped outside modes 0 and 1
        {5, -1, 1, 1, 5, 0, 40 << 8, 9, 9},
        {8, -1, 0, 1, 77, 9, 0x900, 9, 9}, // not on this map: consumed, nothing moves
        {-1, 7, 4, 1, 7, 2, (100 << 8) + 0x10, 0x200, 30},
        {5, 309, 0, 1, 309, 2, 1 << 8, 0x200, 30}, // both: the glide wins
        {-1, 6, 0, 1, 77, 9, 0x900, 9, 9},         // negative x: consumed, nothing moves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.jump << " " << c.glide << " mode " << c.viewMode);
        ForgetCalls();
        Put16(kScreen + kMsJumpKey, static_cast<u32>(c.jump));
        Put16(kScreen + kMsGlideKey, static_cast<u32>(c.glide));
        Plant32(kScreen + kMsGlideMode, 2);
        Plant32(kScreen + kMsGlideSpeed, 0x200);
        Plant32(kScreen + kMsGlideCount, 30);
        Plant32(kScreen + kMsViewMode, c.viewMode);
        Put16(kScreen + kMsLocation, 77);
        Plant32(kScreen + kMsMoveMode, 9);
        Plant32(kScreen + kMsTargetX, 0x900);
        Plant32(kScreen + kMsSpeed, 9);
        Plant32(kScreen + kMsGlideFrames, 9);
        EXPECT_EQ(Call(TaskGroup3ViewRequests_routine, {}).r0, c.result);
        EXPECT_EQ(S16(kScreen + kMsJumpKey), -1);
        EXPECT_EQ(S16(kScreen + kMsGlideKey), -1);
        EXPECT_EQ(S16(kScreen + kMsLocation), c.location);
        EXPECT_EQ(S32(kScreen + kMsMoveMode), c.moveMode);
        EXPECT_EQ(S32(kScreen + kMsTargetX), c.targetX);
        EXPECT_EQ(S32(kScreen + kMsSpeed), c.speed);
        EXPECT_EQ(S32(kScreen + kMsGlideFrames), c.frames);
        for (const fentest::Call& call : CallsTo(Ov11Record84SetMode_routine.address)) {
            EXPECT_EQ(call.r0, 1u);
            EXPECT_EQ(call.r1, 6u) << "scene record 1 follows the map view";
        }
        EXPECT_EQ(CallsTo(Ov11Record84SetMode_routine.address).empty(), c.location == 77);
    }
}

TEST_F(MapScreenTest, ViewPositionAndBounds) {
    Plant32(kScreen + kMsPosX, 0x1234);
    Plant32(kScreen + kMsPosY, 0xFFFFF000);
    EXPECT_EQ(Call(TaskGroup3ViewPosGet_routine, {kPair}).r0, 1u);
    EXPECT_EQ(Peek32(kPair), 0x1234u);
    EXPECT_EQ(Peek32(kPair + 4), 0xFFFFF000u);
    Plant32(root_ + kRootScreen, 0);
    Plant32(kPair, 7);
    EXPECT_EQ(Call(TaskGroup3ViewPosGet_routine, {kPair}).r0, 0u);
    EXPECT_EQ(Peek32(kPair), 7u);
    Plant32(root_ + kRootScreen, kScreen);

    // The layer's size in 8-pixel cells.
    constexpr u32 kLayerCellsX = 480, kLayerCellsY = 481;
    struct Case {
        u32 layer;
        s32 map;
        u32 cellsX, cellsY, result;
        s32 minX, minY, maxX, maxY;
    };
    const Case cases[] = {
        {kLayer, 268, 99, 99, 1, 0x8000, 0x6000, 0x17800, 0xF000}, // the fixed page ignores the layer
        {kLayer, kMap, 64, 48, 1, 0x8000, 0x6000, (512 - 128) << 8, (384 - 96) << 8},
        {kLayer, kMap, 32, 24, 1, 0x8000, 0x6000, 0x8000, 0x6000},          // one screen exactly
        {kLayer, kMap, 16, 40, 1, 0x8000, 0x6000, 0x8000, (320 - 96) << 8}, // narrower: collapses on x
        {kLayer, kMap, 8, 4, 1, 0x8000, 0x6000, 0x8000, 0x6000},            // smaller than half a screen
        {kLayer, -1, 64, 48, 0, 0, 0, 0, 0},
        {0, kMap, 64, 48, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.map << " " << c.cellsX << "x" << c.cellsY);
        Plant32(root_ + kRootLayer, c.layer);
        Put16(kScreen + kMsMapId, static_cast<u32>(c.map));
        Put8(kLayer + kLayerCellsX, c.cellsX);
        Put8(kLayer + kLayerCellsY, c.cellsY);
        for (u32 i = 0; i < 8; i += 4) Plant32(kPair + i, 0), Plant32(kMaxPair + i, 0);
        EXPECT_EQ(Call(TaskGroup3ViewBounds_routine, {kPair, kMaxPair}).r0, c.result);
        if (!c.result) continue;
        EXPECT_EQ(S32(kPair), c.minX);
        EXPECT_EQ(S32(kPair + 4), c.minY);
        EXPECT_EQ(S32(kMaxPair), c.maxX);
        EXPECT_EQ(S32(kMaxPair + 4), c.maxY);
    }
}

TEST_F(MapScreenTest, ReleaseWaitsForTheClosedStateUnlessForced) {
    const u32 order[] = {TaskGroup3Reset_routine.address, SceneLayerRelease_routine.address,
                         Ov11Veneer5c3c_routine.address, Ov11Veneer6efc_routine.address};
    for (u32 address : order) Ov11Double(address);
    Spy(MemFree_routine.address);
    for (u32 state = 0; state <= 9; state++) {
        SCOPED_TRACE(state);
        ForgetCalls();
        Plant32(kScreen + kMsState, state);
        Put8(kScreen + kMsCloseRequest, 0);
        const u32 freed = Call(TaskGroup3Release_routine, {0}).r0;
        EXPECT_EQ(freed, state == kMsStateClosed ? 1u : 0u);
        if (freed) {
            Plant32(root_ + kRootScreen, kScreen);
            continue;
        }
        EXPECT_EQ(Peek8(kScreen + kMsCloseRequest), 1u);
        EXPECT_TRUE(CallOrder().empty());
        EXPECT_EQ(Peek32(root_ + kRootScreen), kScreen);
    }
    for (u32 animLoaded : {0u, 1u}) {
        SCOPED_TRACE(animLoaded);
        ForgetCalls();
        Plant32(kScreen + kMsState, 5);
        Put8(kScreen + kMsPageAnimLoaded, animLoaded);
        EXPECT_EQ(Call(TaskGroup3Release_routine, {1}).r0, 1u);
        std::vector<u32> expected(std::begin(order), std::end(order));
        if (animLoaded) expected.push_back(Ov11Veneer6efc_routine.address);
        expected.push_back(MemFree_routine.address);
        EXPECT_EQ(CallOrder(), expected);
        EXPECT_EQ(CallsTo(Ov11Veneer5c3c_routine.address)[0].r0, kScreen + kMsFigure);
        const auto released = CallsTo(Ov11Veneer6efc_routine.address);
        EXPECT_EQ(released[0].r0, kScreen + kMsMarkerTemplate);
        if (animLoaded) {
            EXPECT_EQ(released[1].r0, kScreen + kMsPageAnim);
        }
        ExpectCallsTo(MemFree_routine, {{kScreen}});
        EXPECT_EQ(Peek32(root_ + kRootScreen), 0u);
        EXPECT_EQ(Call(TaskGroup3Exists_routine, {}).r0, 0u);
        Plant32(root_ + kRootScreen, kScreen);
        EXPECT_EQ(Call(TaskGroup3Exists_routine, {}).r0, 1u);
    }
}

TEST_F(MapScreenTest, CommitCopiesOnlyAPreparedLayer) {
    Ov11Double(MapLayerCommit_routine.address);
    Ov11Double(SceneLayerCommit_routine.address);
    struct Case {
        u32 prepared, layer;
        bool commits;
    };
    const Case cases[] = {{1, kLayer, true}, {0, kLayer, false}, {1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.prepared << " " << c.layer);
        ForgetCalls();
        Put8(kScreen + kMsLayerPrepared, c.prepared);
        Plant32(root_ + kRootLayer, c.layer);
        Call(TaskGroup3Commit_routine, {});
        std::vector<u32> expected;
        if (c.commits) expected.push_back(MapLayerCommit_routine.address);
        expected.push_back(SceneLayerCommit_routine.address);
        EXPECT_EQ(CallOrder(), expected);
        if (c.commits) {
            EXPECT_EQ(CallsTo(MapLayerCommit_routine.address)[0].r0, kLayer);
        }
        EXPECT_EQ(Peek8(kScreen + kMsLayerPrepared), c.commits ? 0u : c.prepared);
    }
}

} // namespace
} // namespace map_screen_test
