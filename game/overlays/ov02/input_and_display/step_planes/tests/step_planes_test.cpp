// The display services on the test console's display registers, real task
// queues and heap. The V-blank routines they post are named only by pool
// words and stand as recording doubles.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/step_fixture.h"

namespace step_planes_test {
namespace {
using namespace ov02test;

class Ov2StepPlanesTest : public Ov2StepTest {
protected:
    static constexpr u32 kStageGlobal = 0x02113000, kStageTask = 0x0234A800, kJob = 0x02113010, kJobTask = 0x0234A900,
                         kSource = 0x02114000;

    void SetUp() override {
        Ov2StepTest::SetUp();
        for (u32 pool : {kMapStageCreatePool, kMapStageReleasePool, kMapStageUploadPool, kMapStageWritePool})
            Plant32(pool, kStageGlobal);
        Plant32(kMapStageFreePool, kStageGlobal), Plant32(kStageGlobal, 0);
        Plant32(kMapStageSizePool, 1544), Plant32(kMapStageTaskPool, kStageTask);
        Ov2Double(kStageTask);
        Plant32(kPaletteJobPool, kJob), Plant32(kPaletteJobTaskPool, kJobTask);
        for (u32 i = 0; i < 0x800; i += 2) Put16(kSource + i, 0x8000 | i / 2);
    }
    u32 Stage() { return Peek32(kStageGlobal); }
    u32 Entry(u32 i) { return Peek16(Stage() + 4 + 2 * i); }
};

TEST_F(Ov2StepPlanesTest, PlaneMasksShowAndHideOnlyTheirPlanesOfTheChosenEngine) {
    struct Case {
        bool show;
        u32 engine, planes, before, after;
    } cases[] = {
        {true, 0, 0, 0x12345678, 0x12345678},     // nothing to show: written back unchanged
        {true, 0, 0x05, 0x00010200, 0x00010700},  // BG0 and BG2 join BG1
        {true, 2, 0x10, 0x00000100, 0x00001100},  // engine 2 is the main engine
        {true, 1, 0x03, 0x0000E480, 0x0000E780},  // sub engine; shown planes stay shown
        {false, 1, 0x1F, 0xFFFFFFFF, 0xFFFFE0FF}, // every plane of the sub engine, nothing else
        {false, 0, 0x04, 0x00001F07, 0x00001B07}, // BG2 only
        {false, 2, 0x01, 0x00000300, 0x00000200},
    };
    for (const Case& c : cases) {
        const u32 reg = c.engine == 1 ? kSubDisplayControl : kMainDisplayControl,
                  other = c.engine == 1 ? kMainDisplayControl : kSubDisplayControl;
        Plant32(reg, c.before), Plant32(other, 0x0000AAAA);
        Call(c.show ? Ov2SetVisiblePlanes_routine : Ov2ClearVisiblePlanes_routine, {c.engine, c.planes});
        EXPECT_EQ(Peek32(reg), c.after) << c.show << " " << c.engine << " " << c.planes;
        EXPECT_EQ(Peek32(other), 0x0000AAAAu);
    }
}

TEST_F(Ov2StepPlanesTest, FrameDelayIsRefusedWhileTheRecordIsBusy) {
    SetBusy(1, true);
    Put16(FadeRecordOf(1) + kFadeFrames, 20);
    EXPECT_EQ(Call(Ov2FrameDelayStart_routine, {8}).r0, 0u);
    EXPECT_EQ(Peek16(FadeRecordOf(1) + kFadeFrames), 20u);
    EXPECT_TRUE(Queued(1).empty());
    SetBusy(1, false);
    EXPECT_EQ(Call(Ov2FrameDelayStart_routine, {8}).r0, 1u);
    EXPECT_TRUE(Busy(1));
    EXPECT_EQ(Peek16(FadeRecordOf(1) + kFadeDone), 0u);
    EXPECT_EQ(Queued(1), std::vector<u32>{FadeNode(1)});
    EXPECT_FALSE(Busy(0)) << "the main engine's record is not the delay's";
}

TEST_F(Ov2StepPlanesTest, AVBlankDuringTheDelaysPostingSeesACompleteRecord) {
    // A V-blank taken while the counting task is being posted runs it at once:
    // it must find the delay's duration and busy byte already there.
    Put16(FadeRecordOf(1) + kFadeDone, 77), Put16(FadeRecordOf(1) + kFadeFrames, 1);
    std::vector<u32> seen;
    Ov2Fake(Ov2TaskPost_routine.address, [&](u32* r) {
        EXPECT_EQ(std::vector<u32>({r[0], r[1], r[2], r[3]}),
                  std::vector<u32>({1, kDelayTask, FadeRecordOf(1), 200}));
        seen = {Peek16(r[2] + kFadeDone), Peek16(r[2] + kFadeFrames), Peek8(r[2] + kFadeRunning)};
        return 0x0211F100u;
    });
    EXPECT_EQ(Call(Ov2FrameDelayStart_routine, {8}).r0, 1u);
    EXPECT_EQ(seen, (std::vector<u32>{0, 8, 1}));
    EXPECT_EQ(FadeNode(1), 0x0211F100u);
}

TEST_F(Ov2StepPlanesTest, MapStagingCopiesTheMapWritesRectanglesAndUploadsOnRequest) {
    Call(Ov2MapStageCreate_routine, {kSource});
    ASSERT_NE(Stage(), 0u);
    for (u32 i : {0u, 1u, 767u}) EXPECT_EQ(Entry(i), 0x8000u | i);
    EXPECT_EQ(Peek8(Stage() + kMapStageRequest), 0u);
    const u32 node = Peek32(Stage() + kMapStageTask);
    EXPECT_EQ(Peek32(node + kTaskRoutine), kStageTask);
    EXPECT_EQ(Peek8(node + kTaskPriority), 120u);
    EXPECT_EQ(Queued(1), std::vector<u32>{node});

    constexpr u32 kRect = 0x02115000;
    for (u32 i = 0; i < 0x100; i += 2) Put16(kRect + i, 0x4000 | i / 2);
    Call(Ov2MapStageWrite_routine, {kRect, 33, 2, 0});
    EXPECT_EQ(Entry(33), 0x8000u | 33) << "height 0 writes nothing";
    Call(Ov2MapStageWrite_routine, {kRect, 33, 2, ~0u});
    EXPECT_EQ(Entry(33), 0x8000u | 33) << "nor does a negative height";
    Call(Ov2MapStageWrite_routine, {kRect, 33, 2, 2});
    for (u32 i = 30; i < 100; i++) {
        const u32 want = i == 33 ? 0x4000 : i == 34 ? 0x4001 : i == 65 ? 0x4020 : i == 66 ? 0x4021 : 0x8000 | i;
        EXPECT_EQ(Entry(i), want) << "entry " << i;
    }
    Call(Ov2MapStageUpload_routine, {});
    EXPECT_EQ(Peek8(Stage() + kMapStageRequest), 1u);

    Call(Ov2MapStageRelease_routine, {});
    EXPECT_EQ(Stage(), 0u);
    Call(Ov2TaskQueueRun_routine, {1});
    EXPECT_TRUE(Queued(1).empty()) << "its task ended";
    EXPECT_TRUE(Blocks(Peek32(kHeapHandle) + kHeapUsedList).empty());
}

TEST_F(Ov2StepPlanesTest, PaletteLineJobNamesTheLinesOfSourceAndPalette) {
    Call(Ov2PaletteLineCopy_routine, {0x02116000, 1, 3});
    EXPECT_EQ(Peek32(kJob + kPaletteJobSource), 0x02116020u);
    EXPECT_EQ(Peek32(kJob + kPaletteJobDestination), 0x05000060u);
    const auto nodes = Queued(1);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(Peek32(nodes[0] + kTaskRoutine), kJobTask);
    EXPECT_EQ(Peek32(nodes[0] + kTaskArg), 0u);
    EXPECT_EQ(Peek8(nodes[0] + kTaskPriority), 120u);
}

TEST_F(Ov2StepPlanesTest, VBlankJobKeepsItsValueAndHandsThePostingOn) {
    constexpr u32 kRecord = 0x02113100, kPost = 0x0234AA00, kRoutine = 0x0234AB00;
    Plant32(kVblankJobPool, kRecord), Plant32(kVblankJobPostPool, kPost), Plant32(kVblankJobRoutinePool, kRoutine);
    Ov2Fake(kPost, [](u32*) { return 0x1234u; });
    EXPECT_EQ(Call(Ov2VblankJobStart_routine, {0xCAFE}).r0, 0x1234u);
    EXPECT_EQ(Peek32(kRecord + kVblankJobValue), 0xCAFEu);
    const auto post = CallsTo(kPost);
    ASSERT_EQ(post.size(), 1u);
    EXPECT_EQ(std::vector<u32>({post[0].r0, post[0].r1, post[0].r2, post[0].r3}),
              std::vector<u32>({1, kRoutine, 0, 120}));
}

} // namespace
} // namespace step_planes_test
