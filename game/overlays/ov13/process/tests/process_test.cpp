// The question screen's head, exit and update: the state block taken from the
// real heap and the process requested from the real sequencer, the block
// released once, every phase of the update against the real script-host
// mailbox (a host that takes each request at once, or one that stays busy),
// and the whole screen run as a process by the sequencer.
#include <string>
#include <vector>

#include "game/overlays/ov13/tests/question_screen_fixture.h"

namespace process_test {
namespace {
using namespace ov13test;

constexpr u32 kNoPost = 0xDEAD;

class Ov13ProcessTest : public QuestionScreenTest {
protected:
    void SetUp() override {
        QuestionScreenTest::SetUp();
        // Every post is seen; a host that takes requests at once clears the
        // pending byte as soon as one is posted.
        OverlayThrough(11, ScriptObjHelperA_routine.address, &ScriptObjHelperA, {}, [this](u32*) {
            if (hostTakesAtOnce) Put8(kReady, 0);
        });
        OverlayDouble(13, Ov13MainStep_routine.address, [this](u32*) {
            if (!mainStepPhases.empty()) {
                Put8(Block() + kStPhase, mainStepPhases.front());
                mainStepPhases.erase(mainStepPhases.begin());
            }
        });
    }
    std::vector<u32> Posts() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(ScriptObjHelperA_routine.address)) out.push_back(c.r0);
        return out;
    }
    bool hostTakesAtOnce = false;
    std::vector<u32> mainStepPhases;
};

TEST_F(Ov13ProcessTest, HeadTakesTheBlockAndRequestsTheProcess) {
    EXPECT_EQ(Call(Ov13Head_routine, {0x1234}).r0, 1u);
    const auto blocks = LiveBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, kStateSize);
    EXPECT_EQ(blocks[0].tag, kWorkHeapKind);
    const u32 b = Block();
    EXPECT_EQ(b, blocks[0].address);
    // The phase, the step and the score window; the rest keeps the allocator's fill.
    std::vector<u8> want(kStateSize, 0xA5);
    want[kStPhase] = 0;
    for (u32 i = 0; i < 4; i++) want[kStStep + i] = 0;
    want[kStScoreWindow] = static_cast<u8>(kNoWindow);
    EXPECT_EQ(Bytes(b, kStateSize), want);
    // The graphics parameter pool released before the block was taken.
    for (u32 i = 0; i < objects::kPoolEntries; i++)
        ASSERT_EQ(Peek8(kGfxPool + objects::kPoolEntrySize * i + objects::kPoolInUse), 0u) << i;
    EXPECT_EQ(Peek16(kGfxPool + objects::kPoolCursor), 0u);
    // The sequencer holds the screen's descriptor as pending.
    EXPECT_EQ(Peek8(kSequencer + proc::kPendingFlag), 1u);
    EXPECT_EQ(Peek32(kSequencer + proc::kPending + proc::kUpdate), Ov13ProcUpdate_routine.address);
    EXPECT_EQ(Peek32(kSequencer + proc::kPending + proc::kExit), Ov13ProcExit_routine.address);
    // The same request again is refused, and the head hands that answer back.
    EXPECT_EQ(Call(Ov13Head_routine, {0}).r0, 0u);
}

TEST_F(Ov13ProcessTest, ExitReleasesTheBlockOnce) {
    const u32 b = MakeBlock();
    Fill(kGfxPool, objects::kPoolCursor + 4, 0x11);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov13ProcExit_routine, {});
    EXPECT_TRUE(LiveBlocks().empty());
    EXPECT_EQ(Peek8(kGfxPool + objects::kPoolInUse), 0u) << "the pool released with the block";
    // The pointer word; the pool's bytes are its release's own.
    ov29services::ExpectChangesWithHeap(watch,
                                        std::vector{fentest::At32(kStatics, 0)} +
                                            watch.AsLeftWithin({{kGfxPool, kGfxPool + objects::kPoolCursor + 4}}));
    // Without a block the exit does nothing at all.
    Fill(kGfxPool, objects::kPoolCursor + 4, 0x11);
    fentest::MemoryWatch none = WatchMemory();
    Call(Ov13ProcExit_routine, {});
    none.ExpectUnchanged();
    EXPECT_TRUE(ov29services::strayFrees.empty()) << std::hex << b;
}

TEST_F(Ov13ProcessTest, EveryPhaseOfTheUpdate) {
    struct Case {
        u32 phase;
        bool hostIdle, takesAtOnce;
        std::vector<u32> posts; // numbers handed to the host, in order
        u32 phaseAfter, resumeAfter, result;
        u32 mainSteps;
    };
    const u32 h = 3; // the scene choice
    const u32 kMinus1 = 0xFFFFFFFF;
    const Case cases[] = {
        {1, true, false, {1}, 12, 13, 1, 0},
        {2, true, false, {25}, 12, 13, 1, 0},
        {3, true, false, {24}, 12, 13, 1, 0},
        {4, true, false, {2}, 12, 13, 1, 0},
        {4, false, false, {}, 4, 0x77, 1, 0},
        // Phase 5 runs phases 6 and 12 in the same frame, each asking the host again.
        {5, true, false, {3}, 12, 13, 1, 0},
        {5, true, true, {3, 4}, 13, 13, 1, 0},
        {5, false, false, {}, 5, 0x77, 1, 0},
        {6, true, true, {4}, 13, 13, 1, 0},
        {7, true, false, {5 + h}, 12, 13, 1, 0},
        {8, true, true, {21, 22, 5 + h}, 12, 13, 1, 0},
        {8, true, false, {21}, 12, 13, 1, 0},
        {9, true, true, {22, 5 + h}, 12, 13, 1, 0},
        {10, true, false, {}, 10, 0x77, 1, 0},
        {11, true, false, {}, 11, 0x77, 1, 0},
        // Phase 12 waits for the host, then resumes.
        {12, true, false, {}, 0x77, 13, 1, 0},
        {12, false, false, {}, 12, 0x77, 1, 0},
        {13, false, false, {}, 13, 0x77, 1, 1},
        {14, true, false, {28}, 12, 13, 1, 0},
        {15, true, false, {29}, 12, 13, 1, 0},
        {16, true, false, {30}, 12, 13, 1, 0},
        {17, true, false, {31}, 12, 13, 1, 0},
        {18, true, false, {32}, 12, 13, 1, 0},
        {18, false, false, {}, 18, 0x77, 1, 0},
        // Phase 19 posts the end without asking, and ends the process.
        {19, false, false, {kMinus1}, 19, 0x77, 4, 0},
        {20, true, false, {}, 20, 0x77, 1, 0},
        {255, true, false, {}, 255, 0x77, 1, 0},
    };
    const u32 b = MakeBlock();
    Put16(b + kStSceneChoice, h);
    for (const Case& c : cases) {
        SCOPED_TRACE("phase " + std::to_string(c.phase) + (c.hostIdle ? " idle" : " busy") +
                     (c.takesAtOnce ? " taking" : ""));
        ForgetCalls();
        Put8(b + kStPhase, c.phase);
        Put8(b + kStResumePhase, 0x77);
        Put8(kReady, c.hostIdle ? 0 : 1);
        Plant32(kPosted, kNoPost);
        hostTakesAtOnce = c.takesAtOnce;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov13ProcUpdate_routine, {}).r0, c.result);
        EXPECT_EQ(Posts(), c.posts);
        // The two phase bytes and, after a post, the mailbox; nothing else.
        std::vector<fentest::ChangedBytes> changes = {fentest::At8(b + kStPhase, c.phaseAfter),
                                                      fentest::At8(b + kStResumePhase, c.resumeAfter)};
        if (!c.posts.empty()) {
            changes.push_back(fentest::At32(kPosted, c.posts.back()));
            changes.push_back(fentest::At8(kReady, c.takesAtOnce ? 0 : 1));
        }
        watch.ExpectChanges(changes);
        EXPECT_EQ(fentest::callLog.Count(Ov13MainStep_routine.address), c.mainSteps);
    }
}

TEST_F(Ov13ProcessTest, FirstFrameSignalsTheScreenAndTheNextRunsTheMainStep) {
    const u32 b = MakeBlock();
    Put8(kReady, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov13ProcUpdate_routine, {});
    // The screen's 0 delivered without asking, and the main step next.
    watch.ExpectChanges(
        {fentest::At8(kReady, 1), fentest::At32(kPosted, 0), fentest::At8(b + kStPhase, kPhaseMainStep)});
    EXPECT_EQ(fentest::callLog.Count(Ov13MainStep_routine.address), 0u);
    Call(Ov13ProcUpdate_routine, {});
    EXPECT_EQ(fentest::callLog.Count(Ov13MainStep_routine.address), 1u);
}

// The screen as the script mode runs it: the head's request, then one
// sequencer step per frame, with a host that takes each request before the
// next frame, until the update ends the process and the exit frees the block.
TEST_F(Ov13ProcessTest, RunsAsAProcessUntilItsLastRequest) {
    const u32 b = MakeBlock();
    Put16(b + kStSceneChoice, 2);
    mainStepPhases = {1, 7, kPhaseEnd};
    std::vector<u32> delivered;
    int frames = 0;
    for (; frames < 20 && Block() != 0; frames++) {
        Call(ProcMgrRun_routine, {});
        if (Peek8(kReady) != 0) {
            delivered.push_back(Peek32(kPosted));
            Put8(kReady, 0);
        }
    }
    EXPECT_EQ(delivered, (std::vector<u32>{0, 1, 7, 0xFFFFFFFF}));
    EXPECT_EQ(frames, 10) << "one frame to start, the signal, three main steps, two posts with their waits, the end";
    EXPECT_EQ(fentest::callLog.Count(Ov13MainStep_routine.address), 3u);
    EXPECT_TRUE(LiveBlocks().empty()) << "the exit freed the block";
    EXPECT_EQ(Peek32(kSequencer + proc::kState), proc::kIdle);
    EXPECT_EQ(Peek32(kSequencer + proc::kCurrent + proc::kUpdate), 0u) << "back to the idle process";
}

} // namespace
} // namespace process_test
