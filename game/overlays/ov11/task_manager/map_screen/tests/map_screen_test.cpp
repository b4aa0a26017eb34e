// The map screen's commands, location and view queries, request handling,
// release and commit, on a MapScreen record planted behind its root global.
#include "game/overlays/ov11/task_manager/map_screen/map_screen_layout.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace map_screen_test {
namespace {

using namespace ov11mapscreen;
using namespace ov11test;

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
                            {8, kMap + 1, -1, 60, 60}, {10, kMap, 5, 99, 99}, {309, kMap, 309, 1, 2},
                            {12, kMap, -1, 300, 400}};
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
    // The record is 0xEE throughout, its page 0x86 and its applied mode 0;
    // rows are offsets into it, then the root's requested mode for the mode command.
    auto at = [](u32 offset, u32 width, u32 value) {
        return width == 1   ? At8(kScreen + offset, value)
               : width == 2 ? At16(kScreen + offset, value)
                            : At32(kScreen + offset, value);
    };
    struct Case {
        const fen::Routine* routine;
        std::vector<u32> args;
        std::vector<ChangedBytes> rows;
    };
    const Case cases[] = {
        {&TaskGroup3SetPage_routine,
         {0xFD},
         {at(kMsPendingPage, 1, 0xFD), at(kMsPendingAnimated, 1, 0), at(kMsActive, 1, 1)}},
        {&TaskGroup3SetPageAnimated_routine,
         {4},
         {at(kMsPendingPage, 1, 4), at(kMsPendingAnimated, 1, 1), at(kMsActive, 1, 1)}},
        {&TaskGroup3SetHalfwordB_routine, {0xFFFFFFFF}, {at(kMsJumpKey, 2, 0xFFFF), at(kMsActive, 1, 1)}},
        {&TaskGroup3MoveViewTo_routine,
         {12},
         {at(kMsGlideKey, 2, 12), at(kMsGlideMode, 4, 2), at(kMsGlideSpeed, 4, 0x200), at(kMsActive, 1, 1)}},
        {&TaskGroup3MoveViewTimed_routine,
         {13, 45},
         {at(kMsGlideKey, 2, 13), at(kMsGlideMode, 4, 3), at(kMsGlideCount, 4, 45), at(kMsActive, 1, 1)}},
        {&TaskGroup3SetMarkerLevel1_routine, {0}, {at(kMsForcedLevels, 4, 1), at(kMsForcedPending, 1, 1)}},
        {&TaskGroup3SetMarkerLevel2_routine,
         {309},
         {at(kMsForcedLevels + 4 * 309, 4, 2), at(kMsForcedPending, 1, 1)}},
        {&TaskGroup3SetHalfwordA_routine, {184}, {at(kMsHighlightKey, 2, 184), at(kMsHighlightPending, 1, 1)}},
        {&TaskGroup3SetHalfwordA_routine,
         {0xFFFFFFFF},
         {at(kMsHighlightKey, 2, 0xFFFF), at(kMsHighlightPending, 1, 1)}},
        {&TaskGroup3ShowText_routine,
         {0x1234},
         {at(kMsTextPending, 1, 1), at(kMsTextId, 2, 0x1234), at(kMsTextCleared, 1, 0)}},
        // The mode already applied: only the root's requested mode changes.
        {&TaskGroup3SetCurrent_routine, {0}, {}},
        {&TaskGroup3SetCurrent_routine,
         {3},
         {at(kMsPendingPage, 1, 0x86), at(kMsPendingAnimated, 1, 0), at(kMsActive, 1, 1)}},
        {&TaskGroup3SetCurrent_routine,
         {0xFFFFFFFF},
         {at(kMsPendingPage, 1, 0x86), at(kMsPendingAnimated, 1, 0), at(kMsActive, 1, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address << " " << c.args[0]);
        const bool setsMode = c.routine == &TaskGroup3SetCurrent_routine;
        const u32 a0 = c.args[0], a1 = c.args.size() > 1 ? c.args[1] : 0;
        Fill(kScreen, kScreenBytes, 0xEE);
        Put8(kScreen + kMsPage, 0x86);
        Plant32(kScreen + kMsViewMode, 0);
        Plant32(root_ + kRootViewMode, 0x55555555);
        const std::vector<ChangedBytes> mode = {At32(root_ + kRootViewMode, a0)};
        {
            MemoryWatch watch = WatchMemory();
            Call(*c.routine, {a0, a1});
            watch.ExpectChanges(setsMode ? c.rows + mode : c.rows);
        }

        // Without a record nothing is written; the requested mode is stored all the same.
        Plant32(root_ + kRootScreen, 0);
        Plant32(root_ + kRootViewMode, 0x55555555);
        CallChanging(*c.routine, {a0, a1}, setsMode ? mode : std::vector<ChangedBytes>{});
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
        Plant32(kPair, 0xAAAAAAAA);
        Plant32(kPair + 4, 0xBBBBBBBB);
        const std::vector<ChangedBytes> rows = {At32(kPair, c.x), At32(kPair + 4, c.y)};
        EXPECT_EQ(
            CallChanging(TaskGroup3LocationPos_routine, {kPair, c.key}, c.found ? rows : std::vector<ChangedBytes>{}),
            c.found);
    }
    Put16(kScreen + kMsMapId, 0xFFFF);
    EXPECT_EQ(
        CallChanging(TaskGroup3LocationPos_routine, {kPair, 8}, {At32(kPair, 60 << 8), At32(kPair + 4, 60 << 8)}), 1u)
        << "no map shown: any map";
}

TEST_F(MapScreenTest, JumpAndGlideRequestsAreTakenUpOnce) {
    LocationTable();
    Ov11Double(Ov11Record84SetMode_routine.address);
    Ov11Double(Ov11ViewClamp_routine.address, [this](u32* r) { Plant32(r[1], Peek32(r[1]) + 0x10); });
    constexpr u32 kLocation = kScreen + kMsLocation, kMove = kScreen + kMsMoveMode, kX = kScreen + kMsTargetX,
                  kY = kScreen + kMsTargetY, kSpeed = kScreen + kMsSpeed, kFrames = kScreen + kMsGlideFrames;
    // A jump snaps: the target and move mode 0; a glide also takes the glide's mode, speed and count.
    auto jumped = [&](u32 key, u32 x, u32 y) {
        return std::vector<ChangedBytes>{At16(kLocation, key), At32(kMove, 0), At32(kX, x), At32(kY, y)};
    };
    auto glided = [&](u32 key, u32 x, u32 y) {
        return std::vector<ChangedBytes>{At16(kLocation, key), At32(kMove, 2),        At32(kX, x),
                                         At32(kY, y),          At32(kSpeed, 0x10200), At32(kFrames, 0x1001E)};
    };
    struct Case {
        s32 jump, glide;
        u32 viewMode, result, aims, clamps;
        std::vector<ChangedBytes> rows;
    };
    // The clamp double adds 0x10 to x, so the target shows whether it ran.
    const Case cases[] = {
        {-1, -1, 0, 0, 0, 0, {}}, // nothing asked
        {5, -1, 0, 1, 1, 0, jumped(5, 40 << 8, 30 << 8)},
        {12, -1, 0, 1, 1, 0, jumped(12, 300 << 8, 400 << 8)},      // a target past 16 bits
        {5, -1, 3, 1, 1, 1, jumped(5, (40 << 8) + 0x10, 30 << 8)}, // clamped outside modes 0 and 1
        {5, -1, 2, 1, 1, 1, jumped(5, (40 << 8) + 0x10, 30 << 8)},
        {5, -1, 1, 1, 1, 0, jumped(5, 40 << 8, 30 << 8)},
        {5, -1, 0xFFFFFFFF, 1, 1, 1, jumped(5, (40 << 8) + 0x10, 30 << 8)},
        {5, -1, 0x00010001, 1, 1, 1, jumped(5, (40 << 8) + 0x10, 30 << 8)}, // mode 1 only in the low half
        {8, -1, 0, 1, 0, 0, {}}, // not on this map: consumed, nothing moves
        {-1, 7, 4, 1, 1, 1, glided(7, (100 << 8) + 0x10, 0xFFFFFE00)},
        {5, 309, 0, 1, 2, 0, jumped(5, 40 << 8, 30 << 8) + glided(309, 1 << 8, 2 << 8)}, // the glide wins
        {-1, 6, 0, 1, 0, 0, {}}, // negative x: consumed, nothing moves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.jump << " " << c.glide << " mode " << c.viewMode);
        ForgetCalls();
        Put16(kScreen + kMsJumpKey, static_cast<u32>(c.jump));
        Put16(kScreen + kMsGlideKey, static_cast<u32>(c.glide));
        Plant32(kScreen + kMsGlideMode, 2);
        Plant32(kScreen + kMsGlideSpeed, 0x10200); // the speed and count are whole words
        Plant32(kScreen + kMsGlideCount, 0x1001E);
        Plant32(kScreen + kMsViewMode, c.viewMode);
        Put16(kLocation, 0x4D4D);
        Plant32(kMove, 0x9A9A9A9A);
        Plant32(kX, 0x9B9B9B9B);
        Plant32(kY, 0x9C9C9C9C);
        Plant32(kSpeed, 0x9D9D9D9D);
        Plant32(kFrames, 0x9E9E9E9E);
        std::vector<ChangedBytes> rows;
        if (c.jump != -1) rows.push_back(At16(kScreen + kMsJumpKey, 0xFFFF));
        if (c.glide != -1) rows.push_back(At16(kScreen + kMsGlideKey, 0xFFFF));
        EXPECT_EQ(CallChanging(TaskGroup3ViewRequests_routine, {}, rows + c.rows), c.result);
        // Scene record 1 follows the map view once per key found.
        ExpectCallsTo(Ov11Record84SetMode_routine, std::vector<ArgList>(c.aims, {1, 6}));
        EXPECT_EQ(CallsTo(Ov11ViewClamp_routine.address).size(), c.clamps);
        for (const fentest::Call& call : CallsTo(Ov11ViewClamp_routine.address)) EXPECT_EQ(call.r0, 1u);
    }
}

TEST_F(MapScreenTest, ViewPositionAndBounds) {
    Plant32(kScreen + kMsPosX, 0x12345678);
    Plant32(kScreen + kMsPosY, 0xFFFFF000);
    Plant32(kPair, 0xA1A1A1A1);
    Plant32(kPair + 4, 0xA2A2A2A2);
    EXPECT_EQ(
        CallChanging(TaskGroup3ViewPosGet_routine, {kPair}, {At32(kPair, 0x12345678), At32(kPair + 4, 0xFFFFF000)}),
        1u);
    Plant32(root_ + kRootScreen, 0);
    EXPECT_EQ(CallChanging(TaskGroup3ViewPosGet_routine, {kPair}, {}), 0u);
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
        {kLayer, 267, 64, 48, 1, 0x8000, 0x6000, (512 - 128) << 8, (384 - 96) << 8},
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
        for (u32 i = 0; i < 8; i += 4) Plant32(kPair + i, 0xA3A3A3A3), Plant32(kMaxPair + i, 0xA4A4A4A4);
        const std::vector<ChangedBytes> rows = {At32(kPair, c.minX), At32(kPair + 4, c.minY), At32(kMaxPair, c.maxX),
                                                At32(kMaxPair + 4, c.maxY)};
        EXPECT_EQ(CallChanging(TaskGroup3ViewBounds_routine, {kPair, kMaxPair},
                               c.result ? rows : std::vector<ChangedBytes>{}),
                  c.result);
    }
}

TEST_F(MapScreenTest, ReleaseWaitsForTheClosedStateUnlessForced) {
    const u32 order[] = {TaskGroup3Reset_routine.address, SceneLayerRelease_routine.address,
                         Ov11Veneer5c3c_routine.address, Ov11Veneer6efc_routine.address};
    for (u32 address : order) Ov11Double(address);
    Spy(MemFree_routine.address);
    for (u32 state : {0u, 1u, 8u, 10u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(state);
        ForgetCalls();
        Plant32(kScreen + kMsState, state);
        Put8(kScreen + kMsCloseRequest, 0);
        EXPECT_EQ(CallChanging(TaskGroup3Release_routine, {0}, {At8(kScreen + kMsCloseRequest, 1)}), 0u);
        ExpectCallList({});
    }
    struct Case {
        u32 force, state, animLoaded;
    };
    const Case cases[] = {{0, kMsStateClosed, 0}, {1, 5, 0}, {1, 5, 0x80}, {0xFFFFFFFF, kMsStateClosed, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.force << " " << c.state << " " << c.animLoaded);
        ForgetCalls();
        Plant32(root_ + kRootScreen, kScreen);
        Plant32(kScreen + kMsState, c.state);
        Put8(kScreen + kMsCloseRequest, 0);
        Put8(kScreen + kMsPageAnimLoaded, c.animLoaded);
        EXPECT_EQ(CallChanging(TaskGroup3Release_routine, {c.force}, {At32(root_ + kRootScreen, 0)}), 1u);
        std::vector<CallRow> calls = {{TaskGroup3Reset_routine.address, {}},
                                      {SceneLayerRelease_routine.address, {}},
                                      {Ov11Veneer5c3c_routine.address, {kScreen + kMsFigure}},
                                      {Ov11Veneer6efc_routine.address, {kScreen + kMsMarkerTemplate}}};
        if (c.animLoaded) calls.push_back({Ov11Veneer6efc_routine.address, {kScreen + kMsPageAnim}});
        calls.push_back({MemFree_routine.address, {kScreen}});
        ExpectCallList(calls);
    }
    Plant32(root_ + kRootScreen, 0);
    EXPECT_EQ(CallChanging(TaskGroup3Exists_routine, {}, {}), 0u);
    Plant32(root_ + kRootScreen, kScreen);
    EXPECT_EQ(CallChanging(TaskGroup3Exists_routine, {}, {}), 1u);
}

TEST_F(MapScreenTest, CommitCopiesOnlyAPreparedLayer) {
    Ov11Double(MapLayerCommit_routine.address);
    Ov11Double(SceneLayerCommit_routine.address);
    struct Case {
        u32 prepared, layer;
        bool commits;
    };
    const Case cases[] = {{1, kLayer, true}, {0x80, kLayer, true}, {0, kLayer, false}, {1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.prepared << " " << c.layer);
        ForgetCalls();
        Put8(kScreen + kMsLayerPrepared, c.prepared);
        Plant32(root_ + kRootLayer, c.layer);
        CallChanging(TaskGroup3Commit_routine, {},
                     c.commits ? std::vector<ChangedBytes>{At8(kScreen + kMsLayerPrepared, 0)}
                               : std::vector<ChangedBytes>{});
        std::vector<CallRow> calls;
        if (c.commits) calls.push_back({MapLayerCommit_routine.address, {kLayer}});
        calls.push_back({SceneLayerCommit_routine.address, {}});
        ExpectCallList(calls);
    }
}

} // namespace
} // namespace map_screen_test
