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
        SCOPED_TRACE(testing::Message() << c.show << " " << c.engine << " " << c.planes);
        Plant32(reg, c.before), Plant32(other, 0x0000AAAA);
        MemoryWatch watch = WatchMemory();
        Call(c.show ? Ov2SetVisiblePlanes_routine : Ov2ClearVisiblePlanes_routine, {c.engine, c.planes});
        watch.ExpectChanges({At32(reg, c.after)}); // the other engine's register untouched
    }
}

TEST_F(Ov2StepPlanesTest, FrameDelayIsRefusedWhileTheRecordIsBusy) {
    const u32 record = FadeRecordOf(1);
    PlantDistinct(kFadeBlock, 2 * kFadeRecordBytes);
    SetBusy(1, true);
    MemoryWatch refused = WatchMemory();
    EXPECT_EQ(Call(Ov2FrameDelayStart_routine, {8}).r0, 0u);
    refused.ExpectUnchanged();
    SetBusy(1, false);
    const u32 Q = QueueAt(1), top = Peek8(Peek32(Q + kQueueRing) + kRingTop);
    const auto posted = PostedTask(1, Q + kQueueHead, Q + kQueueTail, kDelayTask, record, 200, top);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2FrameDelayStart_routine, {8}).r0, 1u);
    EXPECT_EQ(Queued(1), std::vector<u32>{FadeNode(1)});
    // The sub engine's record only: the kind byte and the main engine's record are not the delay's.
    watch.ExpectChanges(std::vector<ChangedBytes>{At16(record + kFadeDone, 0), At16(record + kFadeFrames, 8),
                                                  At8(record + kFadeRunning, 1),
                                                  At32(record + kFadeNode, FadeNode(1))} +
                        posted);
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
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2FrameDelayStart_routine, {8}).r0, 1u);
    EXPECT_EQ(seen, (std::vector<u32>{0, 8, 1}));
    watch.ExpectChanges({At16(FadeRecordOf(1) + kFadeDone, 0), At16(FadeRecordOf(1) + kFadeFrames, 8),
                         At8(FadeRecordOf(1) + kFadeRunning, 1), At32(FadeRecordOf(1) + kFadeNode, 0x0211F100)});
}

TEST_F(Ov2StepPlanesTest, MapStagingCopiesTheMapWritesRectanglesAndUploadsOnRequest) {
    const u32 Q = QueueAt(1), top = Peek8(Peek32(Q + kQueueRing) + kRingTop);
    const auto posted = PostedTask(1, Q + kQueueHead, Q + kQueueTail, kStageTask, 0, 120, top);
    // The heap aligns every block to 4 whatever is asked: the request shows the alignment.
    OverlayThrough(2, Ov2AllocZero_routine.address, &Ov2AllocZero), ForgetCalls();
    MemoryWatch made = WatchMemory();
    Call(Ov2MapStageCreate_routine, {kSource});
    ExpectAllocation(Stage(), 1544, 4);
    ExpectCallsTo(Ov2AllocZero_routine, {{1544, 4}}); // (size, alignment)
    const u32 node = Peek32(Stage() + kMapStageTask);
    EXPECT_EQ(Queued(1), std::vector<u32>{node});
    // Zeroed (no upload asked), the whole 32 x 24 map copied, its upload task posted.
    std::vector<ChangedBytes> want{ZerosAt(Stage(), 1544), At32(kStageGlobal, Stage()),
                                   At32(Stage() + kMapStageTask, node)};
    for (u32 i = 0; i < 768; i++) want.push_back(At16(Stage() + kMapStageEntries + 2 * i, 0x8000 | i));
    made.ExpectChanges(want + posted + HeapBookkeeping());

    constexpr u32 kRect = 0x02115000;
    for (u32 i = 0; i < 0x100; i += 2) Put16(kRect + i, 0x4000 | i / 2);
    for (u32 height : {0u, ~0u}) { // nothing written for no rows or a negative count
        MemoryWatch none = WatchMemory();
        Call(Ov2MapStageWrite_routine, {kRect, 33, 2, height});
        none.ExpectUnchanged();
    }
    MemoryWatch write = WatchMemory();
    Call(Ov2MapStageWrite_routine, {kRect, 33, 2, 2});
    // Two entries of each of two rows; the source's second row is a map row (32 entries) on.
    write.ExpectChanges(
        {At16(Stage() + kMapStageEntries + 2 * 33, 0x4000), At16(Stage() + kMapStageEntries + 2 * 34, 0x4001),
         At16(Stage() + kMapStageEntries + 2 * 65, 0x4020), At16(Stage() + kMapStageEntries + 2 * 66, 0x4021)});
    MemoryWatch upload = WatchMemory();
    Call(Ov2MapStageUpload_routine, {});
    upload.ExpectChanges({At8(Stage() + kMapStageRequest, 1)});

    const std::vector<u32> headers = HeapHeaders();
    MemoryWatch release = WatchMemory();
    Call(Ov2MapStageRelease_routine, {});
    release.ExpectChanges(RemovalAsked(1, node, 0) + std::vector<ChangedBytes>{At32(kStageGlobal, 0)} +
                          HeapBookkeeping(kArena, headers));
    Call(Ov2TaskQueueRun_routine, {1});
    EXPECT_TRUE(Queued(1).empty()) << "its task ended";
    EXPECT_TRUE(Blocks(Peek32(kHeapHandle) + kHeapUsedList).empty());
}

TEST_F(Ov2StepPlanesTest, PaletteLineJobNamesTheLinesOfSourceAndPalette) {
    const u32 Q = QueueAt(1), top = Peek8(Peek32(Q + kQueueRing) + kRingTop);
    const auto posted = PostedTask(1, Q + kQueueHead, Q + kQueueTail, kJobTask, 0, 120, top);
    MemoryWatch watch = WatchMemory();
    Call(Ov2PaletteLineCopy_routine, {0x02116000, 1, 3});
    // Line 1 of the source (32 bytes a line) into line 3 of the main engine's background palette.
    watch.ExpectChanges(std::vector<ChangedBytes>{At32(kJob + kPaletteJobSource, 0x02116020),
                                                  At32(kJob + kPaletteJobDestination, 0x05000060)} +
                        posted);
}

TEST_F(Ov2StepPlanesTest, VBlankJobKeepsItsValueAndHandsThePostingOn) {
    constexpr u32 kRecord = 0x02113100, kPost = 0x0234AA00, kRoutine = 0x0234AB00;
    Plant32(kVblankJobPool, kRecord), Plant32(kVblankJobPostPool, kPost), Plant32(kVblankJobRoutinePool, kRoutine);
    Ov2Fake(kPost, [](u32*) { return 0x1234u; });
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2VblankJobStart_routine, {0xCAFE}).r0, 0x1234u);
    watch.ExpectChanges({At32(kRecord + kVblankJobValue, 0xCAFE)});
    ExpectCallsTo(kPost, {{1, kRoutine, 0, 120}}); // Ov2TaskPost(queue, routine, argument, priority)
}

} // namespace
} // namespace step_planes_test
