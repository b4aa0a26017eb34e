// The steps that wait for dialog D, on the real dialog, list window and team
// routines: dialog D's own finished step ends it (closed, its work object
// back on the heap, the team index handed on, then step 17), a running
// dialog keeps the step, and each "window gone" step moves on to its own
// step only once the real kind-E window test reports the window closed.
#include <vector>

#include "game/main/windows/layout.h"
#include "game/overlays/ov18/tests/record_screen_fixture.h"
#include "game/tests/fixture/main_services.h"

namespace steps_test {
namespace {
using namespace ov18test;

constexpr u32 kDialogBlock = 0x02140000, kRosterCell = 0x02140010, kRoster = 0x02150000, kTeamTarget = 0x02190040;
constexpr u32 kListCell = 0x02140020, kList = 0x02140030, kSlots = 0x02160000, kKindE = 0x02170000;
// Dialog D's work object: its menu id and its state word.
constexpr u32 kDlgMenu = 0, kDlgState = 1776, kDlgBytes = 0x840;
constexpr u32 kDlgRunning = 9, kDlgEnding = 8;
constexpr u32 kKindEState = 5220, kKindEOpen = 5, kKindEClosed = 8;
constexpr u32 kListWindow = 6;

class RecordScreenStepsTest : public ov29services::WithMainServices<RecordScreenTest> {
protected:
    void SetUp() override {
        WithMainServices<RecordScreenTest>::SetUp();
        UseGameHeap();
        RecordStepFinishes();
        // Dialog D's block behind its update's and its close's words.
        Plant32(0x020420BC, kDialogBlock);
        Plant32(0x02042138, kDialogBlock);
        // ForwardTeamIndex: the roster block's current team, and the routine
        // the team index goes to (game data), here a recording double.
        Plant32(0x02057304, kRosterCell);
        Plant32(kRosterCell, kRoster);
        Put8(kRoster + 0x9877, 2);
        Plant32(0x02057308, kTeamTarget);
        Fake(kTeamTarget, [this](u32*) { workWhenTeamRefreshed = Peek32(kDialogBlock + 4); });
        // Rec68ListDone's list and the window slot of its kind-E window.
        Plant32(0x02041A3C, kListCell);
        Plant32(kListCell, kList);
        Put8(kList, kListWindow);
        Plant32(0x02028350, kSlots);
        Plant32(kSlots + windows::kSlotSize * kListWindow + windows::kSlotObject, kKindE);
    }
    // Dialog D open on a work object from the game heap, in `state`.
    u32 OpenDialog(u32 state) {
        const u32 work = Call(MemAlloc_routine, {kDlgBytes, 8}).r0;
        Plant32(kDialogBlock + 4, work);
        Put8(work + kDlgMenu, kNoWindow);
        Plant32(work + kDlgState, state);
        return work;
    }
    u32 workWhenTeamRefreshed = 0xFFFFFFFF;
};

TEST_F(RecordScreenStepsTest, DialogDStepEndsOnlyWhenTheDialogHasFinished) {
    const u32 work = OpenDialog(kDlgRunning);
    fentest::MemoryWatch running = WatchMemory();
    for (int frame = 0; frame < 3; frame++) Call(Ov18StepDialogD_routine, {});
    running.ExpectUnchanged(); // the step is polled again, the dialog stays open
    EXPECT_TRUE(CallOrder().empty());

    Plant32(work + kDlgState, kDlgEnding);
    fentest::MemoryWatch ending = WatchMemory();
    Call(Ov18StepDialogD_routine, {});
    // The dialog's last step (state 9) in its work object, then closed.
    ov29services::ExpectChangesWithHeap(ending,
                                        {fentest::At32(work + kDlgState, 9), fentest::At32(kDialogBlock + 4, 0)});
    EXPECT_TRUE(LiveBlocks().empty()) << "its work object back on the heap";
    EXPECT_EQ(workWhenTeamRefreshed, 0u) << "the team refreshed after the dialog was closed";
    // The current team's index, then the step finished with its next step.
    ExpectCallList({{kTeamTarget, {2}}, {Ov18StepFinish_routine.address, {17}}});
    EXPECT_TRUE(ov29services::strayFrees.empty());
}

TEST_F(RecordScreenStepsTest, WindowGoneStepsMoveOnToTheirOwnStepOnceTheWindowIsClosed) {
    struct Case {
        const fen::Routine& step;
        u32 next;
    } cases[] = {
        {Ov18StepDialogDDoneA_routine, 25}, {Ov18StepDialogDDoneB_routine, 52}, {Ov18StepDialogDDoneC_routine, 60}};
    for (const Case& c : cases) {
        ForgetCalls();
        SCOPED_TRACE(c.next);
        Plant32(kKindE + kKindEState, kKindEOpen);
        fentest::MemoryWatch open = WatchMemory();
        Call(c.step, {});
        Call(c.step, {});
        open.ExpectUnchanged();
        EXPECT_TRUE(StepFinishes().empty()) << "the window is still open";
        Plant32(kKindE + kKindEState, kKindEClosed);
        fentest::MemoryWatch closed = WatchMemory();
        Call(c.step, {});
        closed.ExpectUnchanged();
        ExpectCallList({{Ov18StepFinish_routine.address, {c.next}}});
    }
}

} // namespace
} // namespace steps_test
