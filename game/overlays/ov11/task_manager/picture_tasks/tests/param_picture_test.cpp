// The picture backdrop started with a picture record: its start beside the
// real task request, a whole life frame by frame with scripted fades, the
// display mask of pictures without a file, and forced release.
#include "game/overlays/ov11/task_manager/picture_tasks/picture_layout.h"
#include "game/overlays/ov11/task_manager/scene_tasks/tests/task_test.h"

namespace param_picture_test {
namespace {

using namespace ov11pictures;
using namespace ov11tasks;

constexpr u32 kObject = 0x02140000, kLayer = 0x02141000;
constexpr u32 kDisplaySettingsPool = 0x02008F80, kDisplaySettings = 0x02143000;
constexpr u32 kPictureA = 0x02142000, kPictureB = 0x02142010, kNoFirst = 0x02142020, kNoSecond = 0x02142030;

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
        for (u32 picture : {kPictureA, kPictureB}) Plant32(picture, 0x7000), Plant32(picture + 4, 0x7100);
        Plant32(kNoFirst, 0), Plant32(kNoFirst + 4, 0x7100);
        Plant32(kNoSecond, 0x7000), Plant32(kNoSecond + 4, 0);
        Fake(MemAlloc_routine.address, [](u32*) { return kObject; });
        Spy(MemFree_routine.address);
        Ov11Double(ScriptCmdFadesBusy_routine.address, [this](u32* r) { r[0] = fadeBusy_; });
        for (const fen::Routine* routine :
             {&Ov11CallWithObj_routine, &Ov11CallWithObj1_routine, &ScriptCmdFadeFlip_routine,
              &SpritePrioOverride2Set_routine, &Ov11Record84Op_routine, &MapLayerClose_routine,
              &MapLayerUpdate_routine, &DisplayLayersReset_routine, &MapLayerCommit_routine})
            Ov11Double(routine->address);
    }

    u32 State() { return Peek32(kObject + kPpState); }
    u32 Busy() { return Peek8(kObject + kPpBusy); }
    // What the load routine leaves: the layer opened, the picture loaded.
    void Loaded() {
        ASSERT_EQ(State(), 2u);
        Plant32(block_ + kBlockLayer, kLayer);
        Plant32(kObject + kPpState, 3);
    }
    void Update(u32 fadeBusy) {
        fadeBusy_ = fadeBusy;
        EXPECT_EQ(Call(ParamPictureUpdate_routine, {}).r0, 0u);
    }
    std::vector<u32> FadeOuts() {
        std::vector<u32> frames;
        for (const fentest::Call& c : CallsTo(Ov11CallWithObj1_routine.address)) frames.push_back(c.r0);
        return frames;
    }

    u32 descriptor_ = 0, block_ = 0, fadeBusy_ = 0;
};

TEST_F(ParamPictureTest, StartRequestsTheTaskOrQueuesTheNextPicture) {
    EXPECT_EQ(Call(ParamPictureStart_routine, {kPictureA}).r0, 1u);
    EXPECT_EQ(Peek32(block_ + kBlockStartRecord), kPictureA);
    EXPECT_EQ(Bytes(kManager + kMgrRequestedTask, kDescSize), DescriptorBytes(descriptor_));

    // Refused (a request waits) and no object: nothing is stored.
    Call(ParamPictureStart_routine, {kPictureB});
    EXPECT_EQ(Peek32(block_ + kBlockStartRecord), kPictureA);

    // The backdrop runs: the same picture is left alone, another one waits as the next.
    Put8(kManager + kMgrRequested, 0);
    CopyDescriptor(kManager + kMgrCurrentTask, descriptor_);
    Plant32(block_ + kBlockObject, kObject);
    Plant32(kObject + kPpShown, kPictureA);
    Plant32(kObject + kPpPending, 0);
    Call(ParamPictureStart_routine, {kPictureA});
    EXPECT_EQ(Peek32(kObject + kPpPending), 0u);
    Call(ParamPictureStart_routine, {kPictureB});
    EXPECT_EQ(Peek32(kObject + kPpPending), kPictureB);
    EXPECT_EQ(Peek32(block_ + kBlockStartRecord), kPictureA);
}

TEST_F(ParamPictureTest, ShowsSwitchesAndClosesThroughItsFades) {
    Plant32(block_ + kBlockStartRecord, kPictureA);
    EXPECT_EQ(Call(ParamPictureCreate_routine, {}).r0, 1u);
    EXPECT_EQ(CallsTo(MemAlloc_routine.address)[0].r0, kPpSize);
    EXPECT_EQ(CallsTo(MemAlloc_routine.address)[0].r1, 15u);
    EXPECT_EQ(Peek32(block_ + kBlockObject), kObject);
    EXPECT_EQ(CallsTo(ScriptCmdFadeFlip_routine.address)[0].r0, 16u);
    EXPECT_EQ(CallsTo(SpritePrioOverride2Set_routine.address)[0].r0, 0xFFFFFFFFu);
    EXPECT_EQ(CallsTo(Ov11Record84Op_routine.address)[0].r0, 1u);
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Peek32(kObject + kPpPending), kPictureA);
    EXPECT_EQ(Peek8(kObject + kPpClose), 0u);
    EXPECT_EQ(Peek8(kObject + kPpDrawn), 0u);

    Update(1); // a fade still runs
    EXPECT_EQ(State(), 0u);
    Update(0); // through the idle state straight to the first picture
    EXPECT_EQ(State(), 2u);
    EXPECT_EQ(Busy(), 1u);
    EXPECT_EQ(Peek32(kObject + kPpShown), kPictureA);
    EXPECT_EQ(Peek32(kObject + kPpPending), 0u);
    Update(0); // the load routine's state: nothing
    EXPECT_EQ(State(), 2u);
    Loaded();
    ForgetCalls();
    EXPECT_EQ(Call(ParamPictureDraw_routine, {}).r0, 0u);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{MapLayerUpdate_routine.address, DisplayLayersReset_routine.address,
                                             Ov11CallWithObj_routine.address}));
    EXPECT_EQ(CallsTo(MapLayerUpdate_routine.address)[0].r0, kLayer);
    EXPECT_EQ(CallsTo(DisplayLayersReset_routine.address)[0].r0, 1u);
    EXPECT_EQ(CallsTo(Ov11CallWithObj_routine.address)[0].r0, 16u);
    EXPECT_EQ(State(), 4u);
    EXPECT_EQ(Peek8(kObject + kPpDrawn), 1u);
    Call(ParamPictureDraw_routine, {});
    EXPECT_EQ(CallsTo(MapLayerUpdate_routine.address).size(), 1u) << "draws only in state 3";
    Call(ParamPictureFlush_routine, {});
    ASSERT_EQ(CallsTo(MapLayerCommit_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(MapLayerCommit_routine.address)[0].r0, kLayer) << "the layer drawn";
    EXPECT_EQ(Peek8(kObject + kPpDrawn), 0u);
    Call(ParamPictureFlush_routine, {});
    EXPECT_EQ(CallsTo(MapLayerCommit_routine.address).size(), 1u) << "nothing drawn, nothing committed";

    Update(1); // the opening fade
    EXPECT_EQ(State(), 4u);
    EXPECT_EQ(Busy(), 1u);
    Update(0);
    EXPECT_EQ(State(), 5u);
    EXPECT_EQ(Busy(), 0u) << "rests";
    Update(0);
    EXPECT_EQ(FadeOuts(), std::vector<u32>{});

    // Another picture while it rests: a closing fade, then the new picture.
    Put8(kManager + kMgrRequested, 0);
    CopyDescriptor(kManager + kMgrCurrentTask, descriptor_);
    Call(ParamPictureStart_routine, {kPictureB});
    Update(0);
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Busy(), 1u);
    EXPECT_EQ(FadeOuts(), std::vector<u32>{16});
    Update(0);
    EXPECT_EQ(State(), 2u);
    EXPECT_EQ(Peek32(kObject + kPpShown), kPictureB);

    // A close request before the picture is shown: its own fade-out, then the last one.
    EXPECT_EQ(Call(ParamPictureRelease_routine, {0}).r0, 0u);
    EXPECT_EQ(Peek8(kObject + kPpClose), 1u);
    Loaded();
    Call(ParamPictureDraw_routine, {});
    Update(0);
    EXPECT_EQ(State(), 0u);
    Update(0);
    EXPECT_EQ(State(), 6u);
    EXPECT_EQ(Busy(), 1u);
    EXPECT_EQ(FadeOuts(), (std::vector<u32>{16, 16, 16}));
    EXPECT_EQ(Call(ParamPictureRelease_routine, {0}).r0, 0u) << "still fading";
    Update(1);
    EXPECT_EQ(State(), 6u);
    EXPECT_EQ(Busy(), 1u);
    Update(0);
    EXPECT_EQ(State(), 7u);
    EXPECT_EQ(Busy(), 0u);

    ForgetCalls();
    EXPECT_EQ(Call(ParamPictureRelease_routine, {0}).r0, 1u);
    EXPECT_EQ(CallsTo(MapLayerClose_routine.address)[0].r0, kLayer);
    const auto freed = CallsTo(MemFree_routine.address);
    ASSERT_EQ(freed.size(), 2u);
    EXPECT_EQ(freed[0].r0, kLayer);
    EXPECT_EQ(freed[1].r0, kObject);
    EXPECT_EQ(Peek32(block_ + kBlockLayer), 0u);
    EXPECT_EQ(Peek32(block_ + kBlockObject), 0u);
}

TEST_F(ParamPictureTest, ForcedReleaseFreesInEveryState) {
    for (u32 state = 0; state <= 8; state++) {
        SCOPED_TRACE(state);
        ForgetCalls();
        Plant32(block_ + kBlockObject, kObject);
        Plant32(block_ + kBlockLayer, state == 4 ? kLayer : 0);
        Plant32(kObject + kPpState, state);
        EXPECT_EQ(Call(ParamPictureRelease_routine, {1}).r0, 1u);
        std::vector<u32> freed;
        for (const fentest::Call& c : CallsTo(MemFree_routine.address)) freed.push_back(c.r0);
        EXPECT_EQ(freed, state == 4 ? (std::vector<u32>{kLayer, kObject}) : (std::vector<u32>{kObject}));
        EXPECT_EQ(Peek32(block_ + kBlockObject), 0u);
    }
}

TEST_F(ParamPictureTest, APictureWithoutAFileLeavesThatPlaneOut) {
    // The display settings' clear mask (word +0): bit 4 x screen + plane.
    Plant32(kDisplaySettingsPool, kDisplaySettings);
    struct Case {
        u32 picture, clearMask;
    };
    const Case cases[] = {{kPictureA, 0}, {kNoFirst, 1u << 7}, {kNoSecond, 1u << 6}, {kPictureB + 0x100, 3u << 6}};
    Fill(kPictureB + 0x100, 8, 0);
    Plant32(block_ + kBlockObject, kObject);
    Plant32(block_ + kBlockLayer, kLayer);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.picture);
        ForgetCalls();
        Plant32(kObject + kPpShown, c.picture);
        Put8(kObject + kPpDrawn, 1);
        Plant32(kDisplaySettings, 0x1);
        Call(ParamPictureFlush_routine, {});
        EXPECT_EQ(Peek32(kDisplaySettings), 0x1 | c.clearMask);
        EXPECT_EQ(CallsTo(MapLayerCommit_routine.address).size(), 1u);
    }
}

} // namespace
} // namespace param_picture_test
