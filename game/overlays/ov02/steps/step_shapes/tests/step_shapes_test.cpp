// The common step shapes, run through steps of the first screens on real fade
// records, task queues, screen-state record and step control; the screen
// state's creation (which runs in the interpreter) and the frame delay's
// counting routine (named only by a pool word) are doubles per their contracts.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "game/overlays/ov02/steps/step_shapes/step_shapes.h"
#include "game/overlays/ov02/tests/step_fixture.h"

namespace step_shapes_test {
namespace {
using namespace ov02test;

// Rows of the shapes no step of this share uses, each run as a step of its own
// at a test address, as FEN_FUNC runs a body.
constexpr u32 kRowStep = 0x0234C800, kRowNext = 0x0234C900;
template <fen::Flow (*Row)(fen::Frame&, u32*)>
void RowStep() {
    fen::Frame f{kRowStep, recomp.regs[fen::LR], recomp.regs[fen::SP]};
    fen::Block block;
    fen::EnterRegs(block.regs);
    fen::LeaveRegs(block.regs, Row(f, block.regs));
}
fen::Flow ResultRow(fen::Frame& f, u32* r) { return ov02::steps::Result(f, r, 1, true, 6, kRowNext); }
fen::Flow ResultNoCueRow(fen::Frame& f, u32* r) {
    return ov02::steps::Result(f, r, 0, false, ov02::steps::kNoCue, kRowNext);
}
fen::Flow SlotRow(fen::Frame& f, u32* r) { return ov02::steps::Slot(f, r, kRowNext); }
fen::Flow EngineWaitRow(fen::Frame& f, u32* r) { return ov02::steps::EngineWait(f, r, 0, kRowNext); }
fen::Flow JumpRow(fen::Frame& f, u32* r) { return ov02::steps::Jump(f, r, kRowNext); }
fen::Flow MainOnlyFadeRow(fen::Frame& f, u32* r) {
    return ov02::steps::FadeStart(f, r, 2, ov02::steps::kNoEngine, 0x11, 12, true, kRowNext);
}
fen::Flow SubOnlyFadeRow(fen::Frame& f, u32* r) {
    return ov02::steps::FadeStart(f, r, 3, 0x04, ov02::steps::kNoEngine, 6, false, kRowNext, 0);
}

class Ov2StepShapesTest : public Ov2StepTest {
protected:
    void SetUp() override {
        Ov2StepTest::SetUp();
        Ov2Double(Ov2ButtonBarCreate_routine.address);
        // The frame delay's counting routine (node, record): one more V-blank counted; at the
        // duration the record is free again and the task ends itself.
        Ov2Fake(kDelayTask, [](u32* r) {
            const u32 rec = r[1], n = RecompRead16(rec + kFadeDone) + 1;
            RecompWrite16(rec + kFadeDone, n);
            if (n >= RecompRead16(rec + kFadeFrames)) {
                RecompWrite8(rec + kFadeRunning, 0);
                GuestCall(Ov2TaskRemove_routine.address, {1, r[0]});
            }
        });
    }
    void VBlank() { Call(Ov2TaskQueueRun_routine, {1}); }
    // The task queues, the divider and the given fade records as the fades' own routines left them.
    std::vector<ChangedBytes> FadesAsLeft(MemoryWatch& watch, std::vector<u32> engines = {1, 0}) {
        std::vector<std::pair<u32, u32>> ranges = {{kQueueTable, kQueueData + 2 * kQueueDataBytes},
                                                   {0x04000280, 0x040002C0}};
        for (u32 e : engines) ranges.push_back({FadeRecordOf(e), FadeRecordOf(e) + kFadeRecordBytes});
        return watch.AsLeftWithin(ranges);
    }
    // Runs a step under a watch: it names `next` (kStayed: none), changes `rows` and nothing else.
    void ExpectStepAnd(u32 step, u32 next, const std::function<std::vector<ChangedBytes>(MemoryWatch&)>& rows) {
        Plant32(kStepControl + kStepCurrent, kStayed);
        MemoryWatch watch = WatchMemory();
        CallAt(step, {});
        std::vector<ChangedBytes> all = rows(watch);
        if (next != kStayed) all.push_back(At32(kStepControl + kStepCurrent, next));
        watch.ExpectChanges(all);
    }
};

TEST_F(Ov2StepShapesTest, FadeWaitStaysWhileEitherEngineIsBusyThenOpensTheScreenStateThatPairAAsksFor) {
    PlantSuccessors({0x02339AC0});
    struct Case {
        bool busy1, busy0;
        u32 pairA;
        u32 next, creates;
    } cases[] = {
        {true, false, 1, kStayed, 0},
        {true, true, 1, kStayed, 0},
        {false, true, 1, kStayed, 0},
        {false, false, 1, Successor(0x02339AC0), 1},
        {false, false, 2, Successor(0x02339AC0), 0},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        SetBusy(1, c.busy1), SetBusy(0, c.busy0);
        Plant32(kStepControl + kStepPairA, c.pairA), Plant32(kStepControl + kStepPairA + 4, c.pairA);
        SCOPED_TRACE(testing::Message() << c.busy1 << c.busy0 << c.pairA);
        ExpectStep(Ov2Step_02339A88_routine.address, c.next); // the screen state's creation is a double
        // The screen state of kind 0, when made.
        ExpectCallsTo(Ov2ButtonBarCreate_routine, std::vector<fentest::ArgList>(c.creates, {0}));
    }
}

TEST_F(Ov2StepShapesTest, FadeStartStartsBothEnginesAndShowsTheirTargetPlanes) {
    PlantSuccessors({0x02339A84});
    Plant32(kSubDisplayControl, 0x00010000), Plant32(kMainDisplayControl, 0x00020100);
    // Both fades started, the blend registers and the display controls; nothing else.
    ExpectStepAnd(Ov2Step_02339A34_routine.address, Successor(0x02339A84), [&](MemoryWatch& watch) {
        return FadesAsLeft(watch) +
               std::vector{At16(kBlendSub, 0x01 | 0xC0),         At16(kBlendSub + 4, 16),
                           At16(kBlendMain, 0x14 | 0xC0),        At16(kBlendMain + 4, 16),
                           At32(kSubDisplayControl, 0x00010100), At32(kMainDisplayControl, 0x00021500)};
    });
    for (u32 engine : {1u, 0u}) {
        EXPECT_TRUE(Busy(engine));
        EXPECT_EQ(Peek8(FadeRecordOf(engine) + kFadeKind), 2u);
        EXPECT_EQ(Peek16(FadeRecordOf(engine) + kFadeFrames), 8u);
        EXPECT_EQ(Peek32(FadeNode(engine) + kTaskRoutine), kFadeTask);
    }
    // Kind 2 starts at brightness -16: the darkening effect at level 16 on the fade's targets.
    EXPECT_EQ(Peek16(kBlendSub), 0x01u | 0xC0u);
    EXPECT_EQ(Peek16(kBlendMain), 0x14u | 0xC0u);
    EXPECT_EQ(Peek32(kSubDisplayControl), 0x00010100u) << "BG0 shown, the rest of the register kept";
    EXPECT_EQ(Peek32(kMainDisplayControl), 0x00021500u) << "BG2 and OBJ added to BG0";
}

TEST_F(Ov2StepShapesTest, FadeStartLeavesARunningFadeAloneAndStillNamesItsSuccessor) {
    PlantSuccessors({0x02339A84});
    SetBusy(1, true);
    Put8(FadeRecordOf(1) + kFadeKind, 3), Put16(FadeRecordOf(1) + kFadeDone, 5),
        Put16(FadeRecordOf(1) + kFadeFrames, 20);
    Plant32(FadeRecordOf(1) + kFadeNode, 0x0211F000);
    // Engine 1's record and blend register untouched; engine 0's fade, both display controls.
    ExpectStepAnd(Ov2Step_02339A34_routine.address, Successor(0x02339A84), [&](MemoryWatch& watch) {
        return FadesAsLeft(watch, {0}) + watch.AsLeftWithin({{kBlendMain, kBlendMain + 6},
                                                             {kSubDisplayControl, kSubDisplayControl + 4},
                                                             {kMainDisplayControl, kMainDisplayControl + 4}});
    });
    EXPECT_EQ(Peek8(FadeRecordOf(1) + kFadeKind), 3u);
    EXPECT_EQ(Peek16(FadeRecordOf(1) + kFadeDone), 5u);
    EXPECT_EQ(Peek16(FadeRecordOf(1) + kFadeFrames), 20u);
    EXPECT_EQ(Peek32(FadeRecordOf(1) + kFadeNode), 0x0211F000u);
    EXPECT_TRUE(Busy(0)) << "the main engine's fade starts all the same";
}

TEST_F(Ov2StepShapesTest, ModeCheckWaitsForTheScreenStateToLeaveJustCreated) {
    PlantSuccessors({0x02339AE8});
    Put8(kBar + kBarLocked, 1);
    SetChoice(kChoiceCreated);
    ExpectStep(Ov2Step_02339AC4_routine.address, kStayed);
    SetChoice(kChoiceUnset);
    ExpectStep(Ov2Step_02339AC4_routine.address, Successor(0x02339AE8), {At8(kBar + kBarLocked, 0)});
}

TEST_F(Ov2StepShapesTest, DelayHoldsTheNextWaitForEightVBlanks) {
    PlantSuccessors({0x02339C9C, 0x02339CE8});
    Put8(kBar + kBarLocked, 0);
    // The bar locked, the delay on engine 1's record and its task.
    ExpectStepAnd(Ov2Step_02339C80_routine.address, Successor(0x02339C9C), [&](MemoryWatch& watch) {
        return FadesAsLeft(watch, {1}) + std::vector{At8(kBar + kBarLocked, 1)};
    });
    const u32 node = FadeNode(1);
    EXPECT_EQ(Peek32(node + kTaskRoutine), kDelayTask);
    EXPECT_EQ(Peek32(node + kTaskArg), FadeRecordOf(1));
    EXPECT_EQ(Peek8(node + kTaskPriority), 200u);
    EXPECT_EQ(Peek16(FadeRecordOf(1) + kFadeFrames), 8u);
    // The fade-out after it waits on the same record.
    for (int vblank = 0; vblank < 8; vblank++) {
        SCOPED_TRACE(testing::Message() << "after " << vblank << " V-blanks");
        if (vblank == 0 || vblank == 7)
            ExpectStep(Ov2Step_02339CA0_routine.address, kStayed); // nothing of the fade-out runs while it waits
        else
            EXPECT_EQ(RunStep(Ov2Step_02339CA0_routine.address), kStayed);
        VBlank();
    }
    ExpectStepAnd(Ov2Step_02339CA0_routine.address, Successor(0x02339CE8), [&](MemoryWatch& watch) {
        return FadesAsLeft(watch) + watch.AsLeftWithin({{kBlendSub, kBlendSub + 6}, {kBlendMain, kBlendMain + 6}});
    });
    EXPECT_EQ(Peek8(FadeRecordOf(1) + kFadeKind), 3u);
    EXPECT_EQ(Peek8(FadeRecordOf(0) + kFadeKind), 3u);
}

TEST_F(Ov2StepShapesTest, CloseWithClosingWorkPendingNeitherHidesPlanesNorHandsOver) {
    PlantSuccessors({0x0233A1B0, 0x0233A1B4});
    Plant32(0x0233A1AC, 0x02110500), Put8(0x02110500, 0);
    Put8(kBar + kBarClosing, 1);
    Plant32(kSubDisplayControl, 0x1F00), Plant32(kMainDisplayControl, 0x1F00);
    Plant32(kStepControl + kStepPairA, 7), Plant32(kStepControl + kStepPairA + 4, 7);
    EXPECT_EQ(RunStep(Ov2Step_0233A100_routine.address), kStayed);
    EXPECT_EQ(Peek32(kSubDisplayControl), 0x1F00u);
    EXPECT_EQ(Peek32(kMainDisplayControl), 0x1F00u);
    EXPECT_EQ(PairA0(), 7u);
    EXPECT_EQ(PairA1(), 7u);
}

TEST_F(Ov2StepShapesTest, ClearWaitStaysWhileAMessagePanelExists) {
    PlantSuccessors({0x0233A224});
    Plant32(kMsgPanelWordGetBPool, 0x02110600);
    Plant32(0x02110600, 0x02110700);
    ExpectStep(Ov2Step_0233A208_routine.address, kStayed);
    Plant32(0x02110600, 0);
    ExpectStep(Ov2Step_0233A208_routine.address, Successor(0x0233A224));
}

class Ov2StepRowsTest : public Ov2StepShapesTest {
protected:
    template <fen::Flow (*Row)(fen::Frame&, u32*)>
    u32 RunRow() {
        AddRows({RegistryEntry{kRowStep, 0, 2, 0, 0, &RowStep<Row>}});
        return RunStep(kRowStep);
    }
    void SetUp() override {
        Ov2StepShapesTest::SetUp();
        PlantSuccessors({kRowNext});
    }
};

TEST_F(Ov2StepRowsTest, ResultStepsWaitForTheirValueThenCueAndHandOver) {
    constexpr u32 kReset = 0x0234CA00;
    Plant32(kFeedbackObjectPool, kCueObjectGlobal), Plant32(kFeedbackResetPool, kReset);
    Ov2Double(kReset);
    for (u32 choice : {kChoiceCreated, kChoiceUnset, 0u}) {
        SetChoice(choice);
        EXPECT_EQ(RunRow<ResultRow>(), kStayed) << choice;
    }
    EXPECT_TRUE(CallOrder().empty());
    SetChoice(1);
    EXPECT_EQ(RunRow<ResultRow>(), Successor(kRowNext));
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kReset, kCueRoutine})) << "the reset before the cue";
    EXPECT_EQ(Cues(), std::vector<u32>{6});
    ForgetCalls();
    SetChoice(0);
    EXPECT_EQ(RunRow<ResultNoCueRow>(), Successor(kRowNext));
    EXPECT_TRUE(CallOrder().empty());
}

TEST_F(Ov2StepRowsTest, SlotStepWaitsForThePanelsZeroAnswerAndStartsItsClose) {
    UseMessagePanel();
    Call(Ov2MessagePanelOpen_routine, {3, 0, 1, ~0u}, {0});
    const u32 panel = Peek32(kPanelGlobal);
    for (u32 answer : {0xFEu, 1u}) {
        Put8(panel + kMsgPanelAnswer, answer);
        EXPECT_EQ(RunRow<SlotRow>(), kStayed) << answer;
    }
    EXPECT_TRUE(Cues().empty());
    Put8(panel + kMsgPanelAnswer, 0);
    EXPECT_EQ(RunRow<SlotRow>(), Successor(kRowNext));
    EXPECT_EQ(Cues(), std::vector<u32>{6});
    EXPECT_EQ(Peek32(Peek32(panel + kMsgPanelTask) + kTaskRoutine), kCloseRoutine);
}

TEST_F(Ov2StepRowsTest, EngineWaitAndJumpSteps) {
    SetBusy(0, true);
    EXPECT_EQ(RunRow<EngineWaitRow>(), kStayed);
    SetBusy(0, false), SetBusy(1, true);
    EXPECT_EQ(RunRow<EngineWaitRow>(), Successor(kRowNext)) << "only the named engine counts";
    EXPECT_EQ(RunRow<JumpRow>(), Successor(kRowNext));
}

TEST_F(Ov2StepRowsTest, FadeStartOfOneEngineOnly) {
    // Every byte of both controls set, so a narrow read or write of the register shows.
    Plant32(kSubDisplayControl, 0x5A000002), Plant32(kMainDisplayControl, 0xA5020001);
    EXPECT_EQ(RunRow<MainOnlyFadeRow>(), Successor(kRowNext));
    EXPECT_FALSE(Busy(1));
    EXPECT_TRUE(Busy(0));
    EXPECT_EQ(Peek16(FadeRecordOf(0) + kFadeFrames), 12u);
    EXPECT_EQ(Peek32(kMainDisplayControl), 0xA5021101u);
    EXPECT_EQ(Peek32(kSubDisplayControl), 0x5A000002u);
    SetBusy(0, true);
    EXPECT_EQ(RunRow<SubOnlyFadeRow>(), kStayed) << "waits for the main engine first";
    EXPECT_FALSE(Busy(1));
    SetBusy(0, false);
    EXPECT_EQ(RunRow<SubOnlyFadeRow>(), Successor(kRowNext));
    EXPECT_TRUE(Busy(1));
    EXPECT_EQ(Peek8(FadeRecordOf(1) + kFadeKind), 3u);
    EXPECT_FALSE(Busy(0));
    EXPECT_EQ(Peek32(kSubDisplayControl), 0x5A000002u) << "no planes in this row";
}

} // namespace
} // namespace step_shapes_test
