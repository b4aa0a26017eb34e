// The picture backdrop started with a picture record: its start beside the
// real task request, a whole life frame by frame with scripted fades, the
// display mask of pictures without a file, and forced release.
#include "game/overlays/ov11/task_manager/picture_tasks/picture_layout.h"
#include "game/overlays/ov11/task_manager/scene_tasks/tests/task_test.h"

namespace param_picture_test {
namespace {

using namespace ov11pictures;
using namespace ov11tasks;
using namespace ov11test;

constexpr u32 kObject = 0x02140000, kLayer = 0x02141000;
constexpr u32 kDisplaySettingsPool = 0x02008F80, kDisplaySettings = 0x02143000;
constexpr u32 kPictureA = 0x02142000, kPictureB = 0x02142010, kNoFirst = 0x02142020, kNoSecond = 0x02142030;
constexpr u32 kFileA = 0x02170000, kFileB = 0x02180000;

class ParamPictureTest : public tasktest::SceneTaskTest {
protected:
    void SetUp() override {
        SceneTaskTest::SetUp();
        descriptor_ = Descriptor(1);
        Plant32(kParamDescriptorPool, descriptor_);
        block_ = PlantPool(kParamBlockPool);
        Plant32(block_ + kBlockLayer, 0);
        Plant32(block_ + kBlockObject, 0);
        Plant32(block_ + kBlockStartRecord, 0);
        Fill(kObject, kPpSize, 0xCC);
        // File-name addresses with a zero low half: only a whole word tells them from no file.
        for (u32 picture : {kPictureA, kPictureB}) Plant32(picture, kFileA), Plant32(picture + 4, kFileB);
        Plant32(kNoFirst, 0), Plant32(kNoFirst + 4, kFileB);
        Plant32(kNoSecond, kFileA), Plant32(kNoSecond + 4, 0);
        Fake(MemAlloc_routine.address, [](u32*) { return kObject; });
        Spy(MemFree_routine.address);
        Ov11Double(ScriptCmdFadesBusy_routine.address, [this](u32* r) { r[0] = fadeBusy_; });
        for (const fen::Routine* routine :
             {&Ov11CallWithObj_routine, &Ov11CallWithObj1_routine, &ScriptCmdFadeFlip_routine,
              &SpritePrioOverride2Set_routine, &Ov11Record84Op_routine, &MapLayerUpdate_routine,
              &DisplayLayersReset_routine, &MapLayerCommit_routine})
            Ov11Double(routine->address);
        // It returns nothing: r0 is left as its own work leaves it.
        Ov11Double(MapLayerClose_routine.address, [](u32* r) { r[0] = 0xDEAD; });
    }

    // The object's fields at their widths: its state words go from one small value to another, where a
    // halfword store leaves the same bytes.
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) {
            switch (a - kObject) {
            case kPpDrawn:
            case kPpBusy:
            case kPpClose: return 1u;
            case kPpState:
            case kPpShown:
            case kPpPending: return 4u;
            default: return 0u;
            }
        });
    }
    u32 State() { return Peek32(kObject + kPpState); }
    // What the load routine leaves: the layer opened, the picture loaded.
    void Loaded() {
        ASSERT_EQ(State(), 2u);
        Plant32(block_ + kBlockLayer, kLayer);
        Plant32(kObject + kPpState, 3);
    }
    // One frame of the state machine, whose whole effect is `rows`.
    void Update(u32 fadeBusy, const std::vector<ChangedBytes>& rows) {
        fadeBusy_ = fadeBusy;
        EXPECT_EQ(CallChanging(ParamPictureUpdate_routine, {}, rows), 0u);
    }
    // The object's fields as rows.
    static ChangedBytes St(u32 value) { return At32(kObject + kPpState, value); }
    static ChangedBytes Busy(u32 value) { return At8(kObject + kPpBusy, value); }
    static ChangedBytes Drawn(u32 value) { return At8(kObject + kPpDrawn, value); }
    static ChangedBytes Pending(u32 value) { return At32(kObject + kPpPending, value); }
    static ChangedBytes Shown(u32 value) { return At32(kObject + kPpShown, value); }
    static ChangedBytes Close(u32 value) { return At8(kObject + kPpClose, value); }
    // Every fade-out asked since the calls were last forgotten: (frames).
    static void ExpectFadeOuts(const std::vector<u32>& frames) {
        std::vector<fentest::ArgList> rows;
        for (u32 n : frames) rows.push_back({n});
        ExpectCallsTo(Ov11CallWithObj1_routine, rows);
    }

    u32 descriptor_ = 0, block_ = 0, fadeBusy_ = 0;
};

TEST_F(ParamPictureTest, StartRequestsTheTaskOrQueuesTheNextPicture) {
    Plant32(block_ + kBlockStartRecord, 0x02142F00);
    // Its result is not defined; its stores are the request's and the start record.
    CallChanging(ParamPictureStart_routine, {kPictureA},
                 {At32(block_ + kBlockStartRecord, kPictureA),
                  At8(kManager + kMgrRequested, 1),
                  At8(kManager + kMgrStopRequest, 0),
                  At8(kManager + kMgrDefaultPending, 0),
                  {kManager + kMgrRequestedTask, DescriptorBytes(descriptor_)}});

    // Refused (a request waits) and no object: nothing is stored.
    CallChanging(ParamPictureStart_routine, {kPictureB}, {});

    // The backdrop runs: the same picture is left alone, another one waits as the next.
    Put8(kManager + kMgrRequested, 0);
    CopyDescriptor(kManager + kMgrCurrentTask, descriptor_);
    Plant32(block_ + kBlockObject, kObject);
    Plant32(kObject + kPpShown, kPictureA);
    Plant32(kObject + kPpPending, 0x02142F10);
    CallChanging(ParamPictureStart_routine, {kPictureA}, {At8(kManager + kMgrDefaultPending, 0)});
    CallChanging(ParamPictureStart_routine, {kPictureB}, {Pending(kPictureB), At8(kManager + kMgrDefaultPending, 0)});
}

TEST_F(ParamPictureTest, ShowsSwitchesAndClosesThroughItsFades) {
    Plant32(block_ + kBlockStartRecord, kPictureA);
    // The reset runs for real inside the create: drawn 0, busy 1, nothing pending, then the start record.
    EXPECT_EQ(
        CallChanging(ParamPictureCreate_routine, {},
                     {At32(block_ + kBlockObject, kObject), Drawn(0), Busy(1), St(0), Pending(kPictureA), Close(0)}),
        1u);
    ExpectCallList({{MemAlloc_routine.address, {kPpSize, 15}},
                    {SpritePrioOverride2Set_routine.address, {0xFFFFFFFF}},
                    {Ov11Record84Op_routine.address, {1}},
                    {ScriptCmdFadeFlip_routine.address, {16}}});

    Update(1, {Busy(1)}); // a fade still runs
    // Through the idle state straight to the first picture.
    Update(0, {St(2), Shown(kPictureA), Busy(1), Pending(0)});
    Update(0, {}); // the load routine's state: nothing
    Loaded();
    ForgetCalls();
    EXPECT_EQ(CallChanging(ParamPictureDraw_routine, {}, {Busy(1), Drawn(1), St(4)}), 0u);
    ExpectCallList({{MapLayerUpdate_routine.address, {kLayer}},
                    {DisplayLayersReset_routine.address, {1}},
                    {Ov11CallWithObj_routine.address, {16}}});
    ForgetCalls();
    EXPECT_EQ(CallChanging(ParamPictureDraw_routine, {}, {}), 0u) << "draws only in state 3";
    CallChanging(ParamPictureFlush_routine, {}, {Drawn(0)});
    ExpectCallList({{MapLayerCommit_routine.address, {kLayer}}});
    ForgetCalls();
    CallChanging(ParamPictureFlush_routine, {}, {});
    ExpectCallList({}); // nothing drawn, nothing committed

    Update(1, {Busy(1)});        // the opening fade
    Update(0, {St(5), Busy(0)}); // rests
    Update(0, {Busy(0)});
    ExpectFadeOuts({});

    // Another picture while it rests: a closing fade, then the new picture.
    Put8(kManager + kMgrRequested, 0);
    CopyDescriptor(kManager + kMgrCurrentTask, descriptor_);
    Call(ParamPictureStart_routine, {kPictureB});
    Update(0, {St(0), Busy(1)});
    ExpectFadeOuts({16});
    Update(0, {St(2), Shown(kPictureB), Busy(1), Pending(0)});

    // A close request before the picture is shown: its own fade-out, then the last one.
    EXPECT_EQ(CallChanging(ParamPictureRelease_routine, {0}, {Close(1)}), 0u);
    Loaded();
    Call(ParamPictureDraw_routine, {});
    Update(0, {St(0), Busy(1)});
    Update(0, {St(6), Busy(1)});
    ExpectFadeOuts({16, 16, 16});
    EXPECT_EQ(CallChanging(ParamPictureRelease_routine, {0}, {Close(1)}), 0u) << "still fading";
    Update(1, {});
    Update(0, {St(7), Busy(0)});

    ForgetCalls();
    EXPECT_EQ(CallChanging(ParamPictureRelease_routine, {0},
                           {Drawn(0), St(1), Busy(1), Pending(0), At32(block_ + kBlockLayer, 0),
                            At32(block_ + kBlockObject, 0)}),
              1u);
    ExpectCallList({{SpritePrioOverride2Set_routine.address, {0xFFFFFFFF}},
                    {Ov11Record84Op_routine.address, {1}},
                    {MapLayerClose_routine.address, {kLayer}},
                    {MemFree_routine.address, {kLayer}},
                    {MemFree_routine.address, {kObject}}});
}

TEST_F(ParamPictureTest, IdleItWaitsForTheFadeAndRestsWithNothingPending) {
    Plant32(block_ + kBlockObject, kObject);
    for (u32 fade : {1u, 0u}) {
        SCOPED_TRACE(fade);
        Plant32(kObject + kPpState, 1);
        Put8(kObject + kPpClose, 0);
        Plant32(kObject + kPpPending, 0);
        Put8(kObject + kPpBusy, fade ^ 1);
        ForgetCalls();
        Update(fade, {Busy(fade)});
        ExpectCallList({{ScriptCmdFadesBusy_routine.address, {}}});
    }
}

TEST_F(ParamPictureTest, ForcedReleaseFreesInEveryState) {
    for (u32 state = 0; state <= 8; state++) {
        SCOPED_TRACE(state);
        ForgetCalls();
        const bool layer = state == 4;
        Fill(kObject, kPpSize, 0xCC);
        Plant32(block_ + kBlockObject, kObject);
        Plant32(block_ + kBlockLayer, layer ? kLayer : 0);
        Plant32(kObject + kPpState, state);
        std::vector<ChangedBytes> rows = {Drawn(0), St(1), Busy(1), Pending(0), At32(block_ + kBlockObject, 0)};
        if (layer) rows.push_back(At32(block_ + kBlockLayer, 0));
        EXPECT_EQ(CallChanging(ParamPictureRelease_routine, {1}, rows), 1u);
        std::vector<CallRow> calls = {{SpritePrioOverride2Set_routine.address, {0xFFFFFFFF}},
                                      {Ov11Record84Op_routine.address, {1}}};
        if (layer) calls.push_back({MapLayerClose_routine.address, {kLayer}});
        if (layer) calls.push_back({MemFree_routine.address, {kLayer}});
        calls.push_back({MemFree_routine.address, {kObject}});
        ExpectCallList(calls);
    }
}

TEST_F(ParamPictureTest, APictureWithoutAFileLeavesThatPlaneOut) {
    // The display settings' clear mask (word +0): bit 4 x screen + plane.
    Plant32(kDisplaySettingsPool, kDisplaySettings);
    struct Case {
        u32 picture, layer, drawn, clearMask;
        bool commits;
    };
    const Case cases[] = {{kPictureA, kLayer, 1, 0, true},          {kNoFirst, kLayer, 1, 1u << 7, true},
                          {kNoSecond, kLayer, 0x80, 1u << 6, true}, {kPictureB + 0x100, kLayer, 1, 3u << 6, true},
                          {kPictureB + 0x100, 0, 1, 0, false}, // no layer: nothing at all
                          {kPictureB + 0x100, kLayer, 0, 0, false}};
    Fill(kPictureB + 0x100, 8, 0);
    Plant32(block_ + kBlockObject, kObject);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.picture << " " << c.layer << " " << c.drawn);
        ForgetCalls();
        Plant32(block_ + kBlockLayer, c.layer);
        Plant32(kObject + kPpShown, c.picture);
        Put8(kObject + kPpDrawn, c.drawn);
        Plant32(kDisplaySettings, 0x21212121);
        std::vector<ChangedBytes> rows;
        if (c.clearMask) rows.push_back(At32(kDisplaySettings, 0x21212121 | c.clearMask));
        if (c.commits) rows.push_back(Drawn(0));
        CallChanging(ParamPictureFlush_routine, {}, rows);
        ExpectCallsTo(MapLayerCommit_routine, c.commits ? std::vector<ArgList>{{kLayer}} : std::vector<ArgList>{});
    }
}

} // namespace
} // namespace param_picture_test
