// The camera manager's view over gMainView in guest memory: the record's
// lifecycle and the scene view's clean-up in call order, the per-frame steps,
// the relays' registers, the attribute probes over a small grid, and the
// palette-animation commands of the main layer.
#include "game/overlays/ov11/backgrounds/map/tests/map_test.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace main_view_test {
namespace {

using namespace maptest;

constexpr u32 kView = 0x02190100, kCamera = 0x021C0000, kGrid = 0x021D0000, kTarget = 0x02300000;

class MainViewTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        for (u32 pool : {0x022F2764u, 0x022F2788u, 0x022F27ACu, 0x022F27D0u, 0x022F27E8u, 0x022F1E6Cu})
            Plant32(pool, kView);
        Plant32(kView, kLayer);
        Plant32(kView + 4, kCamera);
        Poison(kCamera, 60);
        Poison(kLayer, 0x300);
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    void Doubles(std::initializer_list<u32> addresses) {
        for (u32 a : addresses) Ov11Double(a);
    }
};

TEST_F(MainViewTest, LifecycleAndCleanUp) {
    Doubles({ScreenFxCreate_routine.address, ScreenFxRelease_routine.address, ScreenFxReset_routine.address,
             SubLayerCreate_routine.address, SubLayerRelease_routine.address, SubLayerSetMode_routine.address,
             MapLayerClose_routine.address, SceneBackdropResetA_routine.address,
             SceneBackdropResetB_routine.address});
    Ov11Double(TaskGroup4StateA_routine.address, [](u32* r) { r[0] = 0; });
    // B's task object: a pointer whose low halfword is 0.
    Ov11Double(TaskGroup4StateB_routine.address, [](u32* r) { r[0] = 0x02310000; });
    Fake(MemAlloc_routine.address, [](u32*) { return kCamera; });
    Plant32(kView + 4, 0);
    EXPECT_EQ(CallChanging(CamSceneIndexGet_routine, {}, {}), 0xFFFFFFFFu) << "no camera record yet";
    Plant32(kCamera, 0x12345678);
    Plant32(kLayer + kLayerAttr, 0);
    {
        MemoryWatch diff = WatchMemory();
        Call(CamMgrCreate_routine, {});
        // The clean-up's stores: the camera's two flags and the main layer word.
        diff.ExpectChanges({At32(kView + 4, kCamera), At16(kCamera, 0xFFFF), At8(kCamera + 2, 0), At8(kCamera + 3, 0),
                            At32(kView, 0)});
    }
    EXPECT_EQ(CallChanging(CamSceneIndexGet_routine, {}, {}), 0xFFFFFFFFu) << "no scene shown";
    // (size, kind); the effects and the second layer (mode 0) created, then the clean-up: it closed the
    // main layer, and the backdrop B task was reset, not A's.
    ExpectCallList({{MemAlloc_routine.address, {60, 6}},
                    {ScreenFxCreate_routine.address, {}},
                    {SubLayerCreate_routine.address, {0}},
                    {TaskGroup4StateA_routine.address, {}},
                    {TaskGroup4StateB_routine.address, {}},
                    {SceneBackdropResetB_routine.address, {}},
                    {ScreenFxReset_routine.address, {}},
                    {SubLayerSetMode_routine.address, {0}},
                    {MapLayerClose_routine.address, {kLayer}},
                    {MemFree_routine.address, {kLayer}}});
    ExpectFreed({kLayer});
    EXPECT_EQ(Peek32(kView), 0u);
    ExpectCallsTo(SubLayerSetMode_routine, {{0}}); // the second layer closed
    Put16(kCamera, 7);
    EXPECT_EQ(CallChanging(CamSceneIndexGet_routine, {}, {}), 7u);
    Put16(kCamera, 0x8007); // a signed halfword
    EXPECT_EQ(CallChanging(CamSceneIndexGet_routine, {}, {}), 0xFFFF8007u);

    // Without a main layer the clean-up only clears flags, effects and the second layer.
    ForgetCalls();
    Put8(kCamera + 2, 1), Put8(kCamera + 3, 0x80);
    {
        MemoryWatch diff = WatchMemory();
        Call(Ov11TaskGroup4Cleanup_routine, {});
        diff.ExpectChanges({At8(kCamera + 2, 0), At8(kCamera + 3, 0)});
    }
    EXPECT_TRUE(CallsTo(MapLayerClose_routine.address).empty());
    ExpectFreed({});
    ExpectCallsTo(ScreenFxReset_routine, {{}});

    ForgetCalls();
    MemoryWatch diff = WatchMemory();
    Call(CamMgrRelease_routine, {});
    diff.ExpectChanges({At8(kCamera + 2, 0), At8(kCamera + 3, 0), At32(kView + 4, 0)});
    ExpectCallList({{TaskGroup4StateA_routine.address, {}},
                    {TaskGroup4StateB_routine.address, {}},
                    {SceneBackdropResetB_routine.address, {}},
                    {ScreenFxReset_routine.address, {}},
                    {SubLayerSetMode_routine.address, {0}},
                    {ScreenFxRelease_routine.address, {}},
                    {SubLayerRelease_routine.address, {}},
                    {MemFree_routine.address, {kCamera}}}); // (block)
    ExpectFreed({kCamera});
    EXPECT_EQ(Peek32(kView + 4), 0u);
}

// The follow step with the view records' position query and the scroll
// record's snapshot running for real: view 0's scroll origin is the position
// the main layer follows.
TEST_F(MainViewTest, FrameFollow) {
    Doubles({MapLayerSetViewPos_routine.address, MapLayerUpdate_routine.address, SubLayerFrameUpdate_routine.address,
             ScreenFxAnimate_routine.address});
    Through(Ov11Record84Pos_routine.address, &Ov11Record84Pos);
    constexpr u32 kViews = 0x021C1000, kViewSize = 84, kOrigin = 0x48, kOriginValid = 0x50;
    Plant32(0x022EB3EC, kViews);
    Plant32(kViews + kViewSize + kOrigin, 0x999), Plant32(kViews + kViewSize + kOrigin + 4, 0x888);
    Put8(kViews + kViewSize + kOriginValid, 1);
    Plant32(kViews + kOrigin, 0x111), Plant32(kViews + kOrigin + 4, 0x222);
    for (u32 i = 0; i < 7; i++) Plant32(kCamera + 4 + 4 * i, 0x70 + i); // the scroll record
    struct Case {
        u32 follow, hasPos, moved;
    } cases[] = {{0, 1, 1}, {1, 1, 1}, {1, 0, 1}, {1, 1, 0}};
    for (const Case& c : cases) {
        ForgetCalls();
        Put8(kCamera + 2, c.follow);
        Put8(kCamera + 3, 0);
        Put8(kViews + kOriginValid, c.hasPos);
        Fill(kCamera + 0x20, 28, 0);
        u32 followed[2] = {}, placed[2] = {};
        Ov11Double(MapLayerFollow_routine.address, [c, &followed](u32* r) {
            followed[0] = fen::Ld32(r[1]), followed[1] = fen::Ld32(r[1] + 4);
            r[0] = c.moved;
        });
        Ov11Double(MapLayerSetViewPos_routine.address,
                   [&placed](u32* r) { placed[0] = fen::Ld32(r[2]), placed[1] = fen::Ld32(r[2] + 4); });
        SCOPED_TRACE(testing::Message() << c.follow << c.hasPos << c.moved);
        MemoryWatch watch = WatchMemory();
        Call(CamMgrFrameFollow_routine, {});
        if (!c.follow) {
            watch.ExpectUnchanged();
            ExpectCallList({{SubLayerFrameUpdate_routine.address, {}}, {ScreenFxAnimate_routine.address, {}}});
            continue;
        }
        // The snapshot of the scroll record (its word 0 is the copy's own) and the flush flag.
        std::vector<ChangedBytes> want = watch.AsLeftWithin({{kCamera + 0x20, kCamera + 0x24}});
        for (u32 i = 1; i < 7; i++) want.push_back(At32(kCamera + 0x20 + 4 * i, 0x70 + i));
        want.push_back(At8(kCamera + 3, 1));
        watch.ExpectChanges(want);
        EXPECT_EQ(followed[0], c.hasPos ? 0x111u : 0u);
        EXPECT_EQ(followed[1], c.hasPos ? 0x222u : 0u);
        const auto follow = CallsTo(MapLayerFollow_routine.address);
        ASSERT_EQ(follow.size(), 1u);
        // The position pair: the follow's 8-byte frame below its two saved registers.
        constexpr u32 pair = kStackTop - 2 * 4 - 8;
        // (the camera's scroll record, the position pair on the stack, 0); a move places the main layer's
        // view (layer, 0, the pair); then the layer, the second layer and the effects.
        // The followed entity's position into the pair first (entity 0, the pair).
        std::vector<fentest::CallRow> calls = {{Ov11Record84Pos_routine.address, {0, pair}},
                                               {MapLayerFollow_routine.address, {kCamera + 4, pair, 0}}};
        if (c.moved) calls.push_back({MapLayerSetViewPos_routine.address, {kLayer, 0, pair}});
        calls.insert(calls.end(), {{MapLayerUpdate_routine.address, {kLayer}},
                                   {SubLayerFrameUpdate_routine.address, {}},
                                   {ScreenFxAnimate_routine.address, {}}});
        ExpectCallList(calls);
        if (c.moved) {
            EXPECT_EQ(placed[0], followed[0]);
            EXPECT_EQ(placed[1], followed[1]);
        }
    }
}

TEST_F(MainViewTest, FrameEffectsAndFlush) {
    Doubles({ScreenFxFrame_routine.address, MapLayerCommit_routine.address, SubLayerFrameFlush_routine.address});
    CallChanging(CamMgrFrameFx_routine, {}, {});
    ExpectCallList({{ScreenFxFrame_routine.address, {}}});
    struct Case {
        u32 flush, layer;
        bool committed;
    } cases[] = {{1, kLayer, true}, {0, kLayer, false}, {1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flush << " " << c.layer);
        ForgetCalls();
        Put8(kCamera + 3, c.flush);
        Plant32(kView, c.layer);
        CallChanging(CamMgrFrameFlush_routine, {}, {});
        std::vector<fentest::CallRow> want;
        if (c.committed) want.push_back({MapLayerCommit_routine.address, {kLayer}});
        want.push_back({SubLayerFrameFlush_routine.address, {}});
        ExpectCallList(want);
    }
}

TEST_F(MainViewTest, RelaysHandTheViewOn) {
    struct Case {
        u32 relay, cell;
        std::array<u32, 3> expected; // r0..r2 the routine behind the cell sees, from r0 = 0xA0, r1 = 0xA1, r2 = 0xA2
    } cases[] = {
        {CamRelayLayerB_routine.address, 0x022F17FC, {0xA0, kLayer, 0xA2}},
        {CamRelayLayerC_routine.address, 0x022F1E8C, {kLayer, 0, 0xA0}},
        {CamRelayLayerD_routine.address, 0x022F1EA8, {0xA0, kLayer, 0xA1}},
        {CamRelayScrollA_routine.address, 0x022F1EC8, {kCamera + 4, 0xA0, 0xA2}},
        {CamRelayScrollB_routine.address, 0x022F1EE8, {kCamera + 4, 0xA0, 0xA2}},
        {CamRelayTrack_routine.address, 0x022F1F04, {0xA0, kCamera + 0x20, 0xA2}},
        {CamRelayRecA_routine.address, 0x022F2768, {kCamera, 0xA0, 0xA1}},
        {CamRelayRecC_routine.address, 0x022F278C, {kCamera, 0xA0, 0xA1}},
        {CamRelayRecB_routine.address, 0x022F27B0, {kCamera, 0xA0, 0xA1}},
        {CamRelayRecD_routine.address, 0x022F27D4, {kCamera, 0xA0, 0xA1}},
        {CamRelayRecE_routine.address, 0x022F27EC, {kCamera, 0xA1, 0xA2}},
        {CamFollowStop_routine.address, 0x022F1738, {kLayer, 0xA1, 0xA2}},
    };
    Spy(kTarget, [](u32* r) { r[0] = 0x5A; });
    for (const Case& c : cases) {
        ForgetCalls();
        Plant32(c.cell, kTarget);
        Put8(kCamera + 2, 1), Put8(kCamera + 3, 1);
        // A relay stores nothing; the follow stop clears both follow flags first.
        const bool stop = c.relay == CamFollowStop_routine.address;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallAt(c.relay, {0xA0, 0xA1, 0xA2}).r0, 0x5Au) << std::hex << c.relay;
        watch.ExpectChanges(stop ? std::vector{At8(kCamera + 2, 0), At8(kCamera + 3, 0)}
                                 : std::vector<ChangedBytes>{});
        SCOPED_TRACE(testing::Message() << std::hex << c.relay);
        ExpectCallsTo(kTarget, {{c.expected[0], c.expected[1], c.expected[2]}});
        EXPECT_EQ(CallsTo(kTarget).at(0).lr, fentest::kTestReturn) << "a tail call keeps the caller's return";
    }
    EXPECT_EQ(Peek16(kCamera + 2), 0u) << "the follow stop cleared both flags";
}

TEST_F(MainViewTest, AttributeProbesAndBounds) {
    // A grid whose cell (col 3, row 2) holds 0x08 and (col 5, row 2) 0x40.
    Fill(kGrid, 0x1000, 0);
    Plant32(kLayer + kLayerAttr, kGrid);
    Put8(kGrid + 0x405 + 2 * 256 + 3, 0x08);
    Put8(kGrid + 0x405 + 2 * 256 + 5, 0x40);
    const u32 pos = kGrid + 0x2000, size = kGrid + 0x2010;
    struct Case {
        u32 col, row, width, height, a, b;
    } cases[] = {
        {3, 2, 1, 1, 1, 1},          {0, 0, 3, 3, 0, 0}, {0, 0, 4, 3, 1, 1},          {4, 1, 2, 2, 0, 1},
        {3, 2, 0, 1, 0, 0},          {3, 2, 1, 0, 0, 0}, {3, 2, 0xFFFFFFFF, 1, 0, 0}, {2, 0, 2, 3, 1, 1},
        {3, 2, 1, 0xFFFFFFFF, 0, 0}, {5, 2, 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        Plant32(pos, c.col), Plant32(pos + 4, c.row);
        Plant32(size, c.width), Plant32(size + 4, c.height);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(MainLayerProbeA_routine, {pos, size}).r0, c.a) << c.col << "," << c.row;
        EXPECT_EQ(Call(MainLayerProbeB_routine, {pos, size}).r0, c.b) << c.col << "," << c.row;
        diff.ExpectUnchanged();
    }
    Plant32(kLayer + kLayerAttr, 0);
    EXPECT_EQ(Call(MainLayerProbeA_routine, {pos, size}).r0, 1u) << "no grid";

    // The masked test runs on the main layer with the mask and the caller's pair and size.
    Plant32(kLayer + kLayerAttr, kGrid);
    struct Masked {
        u32 mask, col, width, want;
    } masked[] = {{0x08, 3, 1, 1}, {0x08, 3, 2, 0}, {0x48, 3, 1, 0}, {0x40, 5, 1, 1}};
    for (const Masked& m : masked) {
        Plant32(pos, m.col), Plant32(pos + 4, 2);
        Plant32(size, m.width), Plant32(size + 4, 1);
        EXPECT_EQ(CallChanging(MainLayerProbeMask_routine, {m.mask, pos, size}, {}), m.want)
            << m.mask << " " << m.col;
    }

    // The bounds of the 40 x 30 tile map through the real cell pair.
    Put8(kLayer + kLayerWidth, 40);
    Put8(kLayer + kLayerHeight, 0x9E);
    Poison(pos, 32);
    {
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(MainLayerBounds_routine, {pos, size}).r0, 1u);
        diff.ExpectChanges({At32(pos, 0), At32(pos + 4, 0), At32(size, 40u << 11), At32(size + 4, 0x9Eu << 11)});
    }
    Plant32(kView, 0);
    MemoryWatch diff = WatchMemory();
    EXPECT_EQ(Call(MainLayerBounds_routine, {pos, size}).r0, 0u);
    diff.ExpectUnchanged();
}

// The commands run the real start and busy query of the main layer: the
// start's two arguments land in the layer's repeat bytes.
TEST_F(MainViewTest, PaletteAnimationCommands) {
    struct Case {
        u32 command;
        s32 later, now; // the start's repeat flags, -1 for no start
        s32 paused;     // the pause byte after, -1 for unchanged
    } cases[] = {{0, -1, -1, -1}, {1, 0, 0, -1},  {2, 1, 1, -1},   {3, 0, 1, -1},
                 {4, -1, -1, 1},  {5, -1, -1, 0}, {6, -1, -1, -1}, {0xFFFFFFFF, -1, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Poison(kLayer, 0x300);
        Plant32(kLayer + 0x1F4, 0x02240000); // the map has palette-animation data
        MemoryWatch diff = WatchMemory();
        Call(MainLayerAnimCmd_routine, {c.command});
        std::vector<ChangedBytes> want;
        if (c.later >= 0)
            want = {At8(kLayer + 0x1F8, static_cast<u32>(c.later)), At8(kLayer + 0x1F9, static_cast<u32>(c.now)),
                    At8(kLayer + 0x1FA, static_cast<u32>(c.now)), At8(kLayer + 0x1FB, 1)};
        if (c.paused >= 0) want.push_back(At8(kLayer + 0x1EE, static_cast<u32>(c.paused)));
        diff.ExpectChanges(want);
    }
    Put8(kLayer + 0x1FB, 0x87);
    for (u32 command : {0u, 1u, 2u, 3u, 4u})
        EXPECT_EQ(CallChanging(MainLayerAnimBusy_routine, {command}, {}), command == 1 || command == 3 ? 0x87u : 0u)
            << command;
}

} // namespace
} // namespace main_view_test
