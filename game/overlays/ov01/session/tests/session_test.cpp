// The session step state by state against overlay-0 doubles, with the real
// receive and send steps in states 10 and 11; the inactivity countdown over
// the real input routines; the end request, close, error poll, peer tables
// and idle switches.
#include "game/overlays/ov01/session/tests/session_fixture.h"

namespace session_test {
namespace {
using namespace ov01sessiontest;

class Ov1SessionTest : public SessionTest {
protected:
    void CheckStoreWidths(fentest::MemoryWatch& watch) override { ExpectSessionWidths(watch); }
};

// What the end words hold before a step: a store too narrow leaves its upper half.
constexpr u32 kOldWord = 0x5A5A0000;

TEST_F(Ov1SessionTest, IdleAndUnknownStatesOnlyKeepStepping) {
    for (u32 state : {0u, 13u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(state);
        ForgetCalls();
        State(state);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 0u);
        watch.ExpectUnchanged();
        ExpectSessionWidths(watch);
        EXPECT_TRUE(CallOrder().empty());
    }
}

TEST_F(Ov1SessionTest, BeginThenItsResultWithTheOptionalExtraSetUp) {
    State(kSsBegin);
    fentest::MemoryWatch begin = WatchMemory();
    EXPECT_EQ(Step(), 0u);
    begin.ExpectChanges({fentest::At32(kSession + kSwState, kSsBeginWait)});
    ExpectSessionWidths(begin);
    ExpectCallList({{Ovl0SessBegin_routine.address, {}}});
    // Still running: the result is not asked.
    ForgetCalls();
    fentest::MemoryWatch running = WatchMemory();
    EXPECT_EQ(Step(), 0u);
    running.ExpectUnchanged();
    ExpectSessionWidths(running);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{Ovl0SessBeginDone_routine.address}));

    struct Case {
        const char* name;
        u32 result, extraRequest;
        u32 answer, state, open, extraDone, marker;
    } cases[] = {
        {"succeeded", 4, 0, 0, kSsOpen, 1, 0, kOldWord},
        {"succeeded with the extra set-up", 4, 1, 0, kSsOpen, 1, 1, kOldWord},
        {"failed", 3, 1, 2, kSsBeginWait, 0, 0, 8},
        {"failed with 0", 0, 0, 2, kSsBeginWait, 0, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        State(kSsBeginWait);
        for (u32 off : {kSwOpen, kSwExtraDone}) SetS8(off, 0);
        SetS8(kSwJoined, 0x5A); // the open byte's neighbour keeps its value
        SetS32(kSwEndMarker, kOldWord);
        SetS8(kSwExtraRequest, c.extraRequest);
        Answer(Ovl0SessBeginDone_routine, 1);
        Answer(Ovl0SessBeginResult_routine, c.result);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), c.answer);
        // The state, the two flag bytes and the end marker at their widths, nothing else of the session's.
        watch.ExpectChanges({fentest::At32(kSession + kSwState, c.state), fentest::At8(kSession + kSwOpen, c.open),
                             fentest::At8(kSession + kSwExtraDone, c.extraDone),
                             fentest::At32(kSession + kSwEndMarker, c.marker)});
        ExpectSessionWidths(watch);
        EXPECT_EQ(S32(kSwState), c.state);
        EXPECT_EQ(S8(kSwOpen), c.open);
        EXPECT_EQ(S8(kSwExtraDone), c.extraDone);
        EXPECT_EQ(S32(kSwEndMarker), c.marker);
        EXPECT_EQ(Count(Ovl0SessError_routine.address), c.answer == 2 ? 1u : 0u) << "the error poll on failure";
        // The extra set-up hands overlay 0's parameter record on unchecked
        // (the entry block's flag 1) and releases its handles.
        using Rows = std::vector<fentest::ArgList>;
        ExpectCallsTo(Ovl0SessExtraSetup_routine, c.extraDone ? Rows{{kSession + 0x4FC4}} : Rows{});
        ExpectCallsTo(kForwardATarget, c.extraDone ? Rows{{kOvl0Params, kForwardAWord}} : Rows{});
        ExpectCallsTo(Ovl0ParamRelease_routine, c.extraDone ? Rows{{kOvl0Params}} : Rows{});
        // Begin's questions take no arguments; each is asked once.
        ExpectCallsTo(Ovl0SessBeginDone_routine, {{}});
        ExpectCallsTo(Ovl0SessBeginResult_routine, {{}});
    }
    // The request is a byte of its own: a set-up done before it does not ask again.
    ForgetCalls();
    State(kSsBeginWait);
    SetS8(kSwExtraRequest, 0);
    SetS8(kSwExtraDone, 1);
    Answer(Ovl0SessBeginResult_routine, 4);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(S32(kSwState), kSsOpen);
    EXPECT_EQ(Count(Ovl0SessExtraSetup_routine.address), 0u);
}

TEST_F(Ov1SessionTest, FailedBeginKeepsWhatTheErrorPollReports) {
    State(kSsBeginWait);
    Answer(Ovl0SessBeginDone_routine, 1);
    Answer(Ovl0SessBeginResult_routine, 5);
    errorPending = true, errorA = 0x1234, errorB = 0xFFFFFFF0;
    EXPECT_EQ(Step(), 2u);
    EXPECT_EQ(S32(kSwResult), 0x1234u);
    EXPECT_EQ(S32(kSwDetail), 0xFFFFFFF0u);
    EXPECT_EQ(S32(kSwEndMarker), 8u);
}

TEST_F(Ov1SessionTest, EndingGoesIdleOnceOverlay0HasEnded) {
    State(kSsEnding);
    SetS8(kSwOpen, 1);
    SetS8(kSwJoined, 0x5A);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(S32(kSwState), kSsEnding);
    EXPECT_EQ(S8(kSwOpen), 1u);
    Answer(Ovl0SessEndDone_routine, 0x100);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Step(), 0u);
    watch.ExpectChanges({fentest::At32(kSession + kSwState, kSsIdle), fentest::At8(kSession + kSwOpen, 0)});
    ExpectSessionWidths(watch);
    EXPECT_EQ(S32(kSwState), kSsIdle);
    EXPECT_EQ(S8(kSwOpen), 0u);
    // Asked once a step, with nothing passed, whether it has ended yet or not.
    ExpectCallsTo(Ovl0SessEndDone_routine, {{}, {}});
}

TEST_F(Ov1SessionTest, OpenRunsStateFivesWorkInTheSameCall) {
    State(kSsOpen);
    SetS32(kSwEndMarker, kOldWord);
    Answer(Ovl0SessOpen_routine, 0);
    EXPECT_EQ(Step(), 2u);
    EXPECT_EQ(S32(kSwEndMarker), 8u);
    EXPECT_EQ(S32(kSwState), kSsOpen);
    ExpectCallsTo(Ovl0SessOpen_routine, {{kSession + 0x14}});
    EXPECT_EQ(Count(Ovl0SessPoll_routine.address), 0u);

    ForgetCalls();
    SetS32(kSwEndMarker, 0);
    Answer(Ovl0SessOpen_routine, 1);
    Answer(Ovl0SessOpenDone_routine, 0);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(S32(kSwState), kSsOpenWait);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{Ovl0SessOpen_routine.address, Ovl0SessPoll_routine.address,
                                             Ovl0SessError_routine.address, Ovl0SessOpenDone_routine.address}));
    ExpectCallsTo(Ovl0SessOpen_routine, {{kSession + 0x14}});
    ExpectCallsTo(Ovl0SessOpenDone_routine, {{}});
}

TEST_F(Ov1SessionTest, OpenedSessionJoinsOrWaitsForTheModeCode) {
    struct Case {
        const char* name;
        u32 role, extraDone;
        u32 state, nextMode, mode, countdown;
    } cases[] = {
        {"joining side", 0, 0, kSsJoin, kOldWord | 0xEE, kOldWord | 0xEE, kOldWord | 0xEE},
        {"hosting side", 1, 0, kSsModeWait, 7, 19, kSessionCount},
        {"hosting after the extra set-up", 5, 1, kSsModeWait, 8, 19, kSessionCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        State(kSsOpenWait);
        for (u32 off : {kSwNextMode, kSwMode, kSwCountdown}) SetS32(off, kOldWord | 0xEE);
        SetS8(kSwExtraDone, c.extraDone);
        Answer(Ovl0SessOpenDone_routine, 1);
        Answer(Ovl0SessRoleQuery_routine, c.role);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 0u);
        watch.ExpectChanges(
            {fentest::At32(kSession + kSwState, c.state), fentest::At32(kSession + kSwNextMode, c.nextMode),
             fentest::At32(kSession + kSwMode, c.mode), fentest::At32(kSession + kSwCountdown, c.countdown)});
        ExpectSessionWidths(watch);
        EXPECT_EQ(S32(kSwState), c.state);
        EXPECT_EQ(S32(kSwNextMode), c.nextMode);
        EXPECT_EQ(S32(kSwMode), c.mode);
        EXPECT_EQ(S32(kSwCountdown), c.countdown);
        // The role asked only once the open is done.
        EXPECT_EQ(CallOrder(),
                  (std::vector<u32>{Ovl0SessPoll_routine.address, Ovl0SessError_routine.address,
                                    Ovl0SessOpenDone_routine.address, Ovl0SessRoleQuery_routine.address}));
    }
    // Not open yet: the call ends there, nothing stored.
    ForgetCalls();
    State(kSsOpenWait);
    Answer(Ovl0SessOpenDone_routine, 0);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Step(), 0u);
    watch.ExpectUnchanged();
    EXPECT_EQ(CallOrder(), (std::vector<u32>{Ovl0SessPoll_routine.address, Ovl0SessError_routine.address,
                                             Ovl0SessOpenDone_routine.address}));
}

TEST_F(Ov1SessionTest, AnErrorInStatesFiveToNineEndsTheCallAndKeepsTheState) {
    for (u32 state : {kSsOpenWait, kSsModeWait, kSsJoin, kSsJoinWait, kSsReady}) {
        SCOPED_TRACE(state);
        ForgetCalls();
        State(state);
        SetS32(kSwMode, 7);
        SetS32(kSwCountdown, 5);
        SetS32(kSwEndMarker, 0);
        errorPending = true, errorA = state, errorB = 0x77;
        EXPECT_EQ(Step(), 2u);
        EXPECT_EQ(S32(kSwState), state);
        EXPECT_EQ(S32(kSwResult), state);
        EXPECT_EQ(S32(kSwDetail), 0x77u);
        EXPECT_EQ(S32(kSwEndMarker), 0u) << "no end marker";
        EXPECT_EQ(S32(kSwCountdown), 5u);
        EXPECT_EQ(CallOrder(), (std::vector<u32>{Ovl0SessPoll_routine.address, Ovl0SessError_routine.address}));
    }
}

TEST_F(Ov1SessionTest, ModeWaitJoinsOnMode7AndCountsDownInTheWaitingModes) {
    struct Case {
        u32 mode;
        u32 state, countdown;
    } cases[] = {
        {7, kSsJoin, 5},
        {22, kSsModeWait, 4},
        {23, kSsModeWait, 4},
        {24, kSsModeWait, 4},
        {9, kSsModeWait, 4},
        {19, kSsModeWait, 5},
        {8, kSsModeWait, 5},
        // The mode is a whole word: these are neither 7 nor a waiting mode.
        {0x00010007, kSsModeWait, 5},
        {0x00010016, kSsModeWait, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        State(kSsModeWait);
        SetS32(kSwMode, c.mode);
        SetS32(kSwCountdown, 5);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 0u);
        watch.ExpectChanges(
            {fentest::At32(kSession + kSwState, c.state), fentest::At32(kSession + kSwCountdown, c.countdown)});
        ExpectSessionWidths(watch);
    }
}

TEST_F(Ov1SessionTest, JoinNeedsMode7AndEndsOnARefusal) {
    for (u32 mode : {19u, 0x00010007u}) {
        SCOPED_TRACE(mode);
        State(kSsJoin);
        SetS32(kSwMode, mode);
        EXPECT_EQ(Step(), 0u);
        EXPECT_EQ(S32(kSwState), kSsJoin);
        EXPECT_EQ(Count(Ovl0SessLinkQuery_routine.address), 0u);
        EXPECT_EQ(Count(Ovl0SessJoin_routine.address), 0u);
    }

    struct Case {
        const char* name;
        u32 linkQuery, join;
        u32 answer, state, joined, result;
    } cases[] = {
        {"link query 2", 2, 1, 2, kSsJoin, 0, 3},
        {"join refused", 1, 0, 2, kSsJoin, 0, 1},
        {"joined", 0, 1, 0, kSsJoinWait, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        State(kSsJoin);
        SetS32(kSwMode, 7);
        SetS8(kSwJoined, 0);
        for (u32 off : {kSwResult, kSwDetail, kSwEndMarker}) SetS32(off, kOldWord);
        Answer(Ovl0SessLinkQuery_routine, c.linkQuery);
        Answer(Ovl0SessJoin_routine, c.join);
        EXPECT_EQ(Step(), c.answer);
        EXPECT_EQ(S32(kSwState), c.state);
        EXPECT_EQ(S8(kSwJoined), c.joined);
        if (c.answer == 2) {
            ExpectEnded(c.result);
        } else {
            EXPECT_EQ(S32(kSwResult), kOldWord);
        }
        // The link asked before the join, the join only on a link that did not fail; neither takes an argument.
        std::vector<fentest::CallRow> asked = {{Ovl0SessLinkQuery_routine.address, {}}};
        if (c.linkQuery != 2) asked.push_back({Ovl0SessJoin_routine.address, {}});
        fentest::ExpectCallsAmong({Ovl0SessLinkQuery_routine.address, Ovl0SessJoin_routine.address}, asked);
    }
}

TEST_F(Ov1SessionTest, JoinWaitReachesTheReadyState) {
    State(kSsJoinWait);
    ForgetCalls();
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(S32(kSwState), kSsJoinWait);
    // Polled, then asked whether the join is done; neither takes an argument.
    ExpectCallsTo(Ovl0SessPoll_routine, {{}});
    ExpectCallsTo(Ovl0SessJoinDone_routine, {{}});
    ForgetCalls();
    Answer(Ovl0SessJoinDone_routine, 1);
    SetS8(kSwReady, 0), SetS8(kSwReadySeen, 0);
    SetS8(kSwEndRequested, 0x5A), SetS8(kSwReadySeen + 1, 0x5A); // their neighbours keep their values
    SetS32(kSwCountdown, kOldWord);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Step(), 0u);
    // The state, the two ready bytes alone and the countdown.
    watch.ExpectChanges({fentest::At32(kSession + kSwState, kSsReady), fentest::At8(kSession + kSwReady, 1),
                         fentest::At8(kSession + kSwReadySeen, 1),
                         fentest::At32(kSession + kSwCountdown, kSessionCount)});
    ExpectSessionWidths(watch);
    EXPECT_EQ(S32(kSwState), kSsReady);
    EXPECT_EQ(S8(kSwReady), 1u);
    EXPECT_EQ(S8(kSwReadySeen), 1u);
    EXPECT_EQ(S32(kSwCountdown), kSessionCount);
    ExpectCallsTo(Ovl0SessPoll_routine, {{}});
    ExpectCallsTo(Ovl0SessJoinDone_routine, {{}});
}

TEST_F(Ov1SessionTest, ReadyStateEndsOneCallAfterTheCountdownReachesZero) {
    State(kSsReady);
    SetS32(kSwCountdown, 1);
    for (u32 off : {kSwResult, kSwDetail, kSwEndMarker}) SetS32(off, kOldWord);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(S32(kSwCountdown), 0u);
    EXPECT_EQ(S32(kSwResult), kOldWord);
    EXPECT_EQ(Step(), 2u);
    ExpectEnded(18);
    EXPECT_EQ(S32(kSwState), kSsReady);
    EXPECT_EQ(S32(kSwCountdown), 0u);

    // The countdown is a signed word.
    struct Case {
        u32 countdown;
        u32 answer, after;
    } cases[] = {
        {0x00010000, 0, 0x0000FFFF},
        {0xFFFF0005, 2, 0xFFFF0005},
        {0x80000000, 2, 0x80000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.countdown);
        State(kSsReady);
        SetS32(kSwCountdown, c.countdown);
        for (u32 off : {kSwResult, kSwDetail, kSwEndMarker}) SetS32(off, kOldWord);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), c.answer);
        if (c.answer == 2) {
            watch.ExpectChanges({fentest::At32(kSession + kSwResult, 18), fentest::At32(kSession + kSwDetail, 6),
                                 fentest::At32(kSession + kSwEndMarker, 8)});
            ExpectSessionWidths(watch);
        } else {
            watch.ExpectChanges({fentest::At32(kSession + kSwCountdown, c.after)});
            ExpectSessionWidths(watch);
        }
    }
}

TEST_F(Ov1SessionTest, HeldButtonsOrATouchRestartTheCountdownBeforeItIsTested) {
    struct Case {
        const char* name;
        u32 buttons;
        bool touchOn, pen;
        u32 countdown;
    } cases[] = {
        {"a button", 0x0001, false, false, kSessionCount - 1},
        {"another button", 0x0400, false, false, kSessionCount - 1},
        {"a touch", 0, true, true, kSessionCount - 1},
        {"a touch while touch input is off", 0, false, true, 0},
        {"touch input on, pen up", 0, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State(kSsReady);
        SetS32(kSwCountdown, 0);
        SetS32(kSwResult, 0);
        HoldButtons(c.buttons);
        TouchOn(c.touchOn);
        PenDown(c.pen);
        const u32 answer = Step();
        EXPECT_EQ(S32(kSwCountdown), c.countdown);
        EXPECT_EQ(answer, c.countdown == 0 ? 2u : 0u);
        EXPECT_EQ(Peek32(kSnapshotMutex + ov29real::kMutexOwner), 0u) << "the snapshot's mutex is given back";
    }
}

TEST_F(Ov1SessionTest, ReceiveStateTurnsTheReceiveStepsAnswerIntoAResult) {
    struct Case {
        const char* name;
        u32 idle, countdown, status, blockCode, endRequested;
        u32 answer, state, result;
    } cases[] = {
        // Countdowns past a halfword where the session goes back to ready: its count replaces the whole word.
        {"block code 6", 0, 0x10005, 8, 6, 0, 2, kSsReady, 7},
        {"block code 9", 0, 0x10005, 8, 9, 0, 2, kSsReady, 10},
        {"block code 5", 0, 0x10005, 8, 5, 0, 2, kSsReady, 11},
        {"block code 10", 0, 0x10005, 8, 10, 0, 2, kSsReady, 11},
        {"countdown ran out", 0, 1, 3, 0, 0, 2, kSsReceive, 17},
        {"inactive in idle mode", 1, 1, 3, 0, 0, 2, kSsReceive, 18},
        {"still running", 0, 5, 3, 0, 0, 0, kSsReceive, 0},
        {"empty block", 0, 0x10005, 8, 0, 0, 0, kSsReady, 0},
        {"ended without a block", 0, 0x10005, 1, 0, 0, 0, kSsReady, 0},
        {"ended with an end request", 0, 0x10005, 0, 0, 1, 0, kSsEnding, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        State(kSsReceive);
        for (u32 off : {kSwResult, kSwDetail, kSwEndMarker}) SetS32(off, kOldWord);
        SetS32(kSwCountdown, c.countdown);
        SetS8(kSwIdle, c.idle);
        SetS8(kSwReady, 1); // joined, as every session that transfers
        SetS8(kSwEndRequested, c.endRequested);
        Answer(Ovl0RecvStatus_routine, c.status);
        PlantBlockCode(c.blockCode);
        receivedLength = 8;
        EXPECT_EQ(Step(), c.answer);
        EXPECT_EQ(S32(kSwState), c.state);
        if (c.answer == 2) ExpectEnded(c.result);
        if (c.state == kSsReady || c.state == kSsEnding) {
            EXPECT_EQ(S32(kSwCountdown), kSessionCount);
        }
        EXPECT_EQ(CallOrder().front(), Ovl0SessPoll_routine.address);
        ExpectCallsTo(Ovl0SessPoll_routine, {{}}); // once, with nothing passed
        EXPECT_EQ(Count(Ovl0SessClose_routine.address), c.endRequested);
    }
}

TEST_F(Ov1SessionTest, TransferStatesReportOverlay0sErrorsWhileRunning) {
    errorPending = true, errorA = 9, errorB = 4;
    State(kSsReceive);
    SetS32(kSwCountdown, 5);
    Answer(Ovl0RecvStatus_routine, 3);
    EXPECT_EQ(Step(), 2u);
    EXPECT_EQ(S32(kSwState), kSsReceive);
    EXPECT_EQ(S32(kSwResult), 9u);
    EXPECT_EQ(S32(kSwDetail), 4u);

    State(kSsSend);
    SetS32(kSwSendStage, 0);
    Answer(Ovl0SendReady_routine, 0);
    EXPECT_EQ(Step(), 2u);
    EXPECT_EQ(S32(kSwState), kSsSend);
}

TEST_F(Ov1SessionTest, SendStateTurnsTheSendStepsAnswerIntoAResult) {
    struct Case {
        const char* name;
        u32 idle, stage, countdown, endRequested;
        u32 answer, state, result, detail, marker;
    } cases[] = {
        {"finished in time", 0, 4, 3, 0, 0, kSsReady, 0, 0, 0},
        {"finished in time, end requested", 0, 4, 3, 1, 0, kSsEnding, 0, 0, 0},
        {"finished late", 0, 4, 0, 0, 2, kSsSendFailed, 17, 6, 8},
        {"inactive in idle mode", 1, 0, 1, 0, 2, kSsSend, 18, 6, 8},
        {"running", 0, 0, 3, 0, 0, kSsSend, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        State(kSsSend);
        for (u32 off : {kSwResult, kSwDetail, kSwEndMarker}) SetS32(off, kOldWord);
        SetS8(kSwIdle, c.idle);
        SetS32(kSwSendStage, c.stage);
        SetS32(kSwCountdown, c.countdown);
        SetS8(kSwReady, 1); // joined, as every session that transfers
        SetS8(kSwEndRequested, c.endRequested);
        Answer(Ovl0SendDone_routine, 1);
        EXPECT_EQ(Step(), c.answer);
        EXPECT_EQ(S32(kSwState), c.state);
        EXPECT_EQ(S32(kSwResult), c.answer == 2 ? c.result : kOldWord);
        EXPECT_EQ(S32(kSwDetail), c.answer == 2 ? c.detail : kOldWord);
        EXPECT_EQ(S32(kSwEndMarker), c.answer == 2 ? c.marker : kOldWord);
        if (c.state == kSsReady || c.state == kSsEnding) {
            EXPECT_EQ(S32(kSwCountdown), kSessionCount);
        }
        EXPECT_EQ(CallOrder().front(), Ovl0SessPoll_routine.address);
        ExpectCallsTo(Ovl0SessPoll_routine, {{}}); // once, with nothing passed
    }
}

TEST_F(Ov1SessionTest, AfterAFailedSendTheStepReportsAndRepeatsAnEndRequest) {
    State(kSsSendFailed);
    EXPECT_EQ(Step(), 2u);
    EXPECT_TRUE(CallOrder().empty());
    SetS8(kSwEndRequested, 1);
    Answer(Ovl0SendCancel_routine, 1);
    EXPECT_EQ(Step(), 2u);
    EXPECT_EQ(Count(Ovl0SendCancel_routine.address), 1u);
    EXPECT_EQ(Count(Ovl0SessClose_routine.address), 1u);
    EXPECT_EQ(S32(kSwState), kSsEnding);
}

TEST_F(Ov1SessionTest, EndRequestStopsWhatTheStateIsDoing) {
    struct Case {
        u32 state;
        u32 cancelAnswer;
        std::vector<u32> calls;
        u32 newState;
    } cases[] = {
        {kSsIdle, 0, {}, kSsIdle},
        {kSsBegin, 0, {}, kSsEnding},
        {kSsBeginWait, 0, {}, kSsEnding},
        {kSsEnding, 0, {}, kSsEnding},
        {kSsOpen, 0, {Ovl0SessClose_routine.address}, kSsEnding},
        {kSsOpenWait, 0, {Ovl0SessClose_routine.address}, kSsEnding},
        {kSsModeWait, 0, {Ovl0SessClose_routine.address}, kSsEnding},
        {kSsJoin, 0, {Ovl0SessClose_routine.address}, kSsEnding},
        {kSsJoinWait, 0, {Ovl0SessClose_routine.address}, kSsEnding},
        {kSsReady, 0, {Ovl0SessClose_routine.address}, kSsEnding},
        {kSsReceive, 0, {Ovl0RecvCancel_routine.address}, kSsReceive},
        {kSsSend, 1, {Ovl0SendCancel_routine.address}, kSsSend},
        {kSsSendFailed, 0, {Ovl0SendCancel_routine.address}, kSsSendFailed},
        {kSsSendFailed, 1, {Ovl0SendCancel_routine.address, Ovl0SessClose_routine.address}, kSsEnding},
        {13, 0, {}, 13},
        {0xFFFFFFFF, 0, {}, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ForgetCalls();
        State(c.state);
        SetS8(kSwIdle, 1);
        SetS8(kSwIdle + 1, 0x5A);
        SetS8(kSwEndRequested, 0);
        SetS8(kSwReadySeen, 0x5A);
        SetS8(kSwJoined, 1);
        SetS8(kSwReady, 1);
        Answer(Ovl0SendCancel_routine, c.cancelAnswer);
        // Idle mode left and the request marked; a close clears joined and ready and ends.
        std::vector<fentest::ChangedBytes> rows = {fentest::At8(kSession + kSwIdle, 0),
                                                   fentest::At8(kSession + kSwEndRequested, 1)};
        if (c.newState != c.state) rows.push_back(fentest::At32(kSession + kSwState, c.newState));
        if (c.newState == kSsEnding && !c.calls.empty())
            rows.push_back(fentest::At8(kSession + kSwJoined, 0)),
                rows.push_back(fentest::At8(kSession + kSwReady, 0));
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1SessionEndRequest_routine, {});
        watch.ExpectChanges(rows);
        ExpectSessionWidths(watch);
        EXPECT_EQ(CallOrder(), c.calls);
    }
}

TEST_F(Ov1SessionTest, CloseClearsJoinedAndReadyAndEnds) {
    State(kSsReady);
    SetS8(kSwJoined, 1);
    SetS8(kSwReady, 1);
    SetS8(kSwOpen, 1);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov1SessionClose_routine, {});
    ExpectCallList({{Ovl0SessClose_routine.address, {}}});
    // Open is cleared when overlay 0 has ended.
    watch.ExpectChanges({fentest::At8(kSession + kSwJoined, 0), fentest::At8(kSession + kSwReady, 0),
                         fentest::At32(kSession + kSwState, kSsEnding)});
    ExpectSessionWidths(watch);
}

TEST_F(Ov1SessionTest, ErrorPollStoresOverlay0sWordsOnlyWhenAnErrorIsPending) {
    SetS32(kSwResult, 0x11);
    SetS32(kSwDetail, 0x22);
    fentest::MemoryWatch none = WatchMemory();
    EXPECT_EQ(Call(Ov1SessionErrorPoll_routine, {}).r0, 0u);
    none.ExpectUnchanged();
    ExpectSessionWidths(none);
    errorPending = true, errorA = 0x80000001, errorB = 7;
    fentest::MemoryWatch pending = WatchMemory();
    EXPECT_EQ(Call(Ov1SessionErrorPoll_routine, {}).r0, 1u);
    pending.ExpectChanges({fentest::At32(kSession + kSwResult, 0x80000001u), fentest::At32(kSession + kSwDetail, 7)});
    ExpectSessionWidths(pending);
    const auto polls = CallsTo(Ovl0SessError_routine.address);
    ASSERT_EQ(polls.size(), 2u);
    EXPECT_EQ(polls[1].r1, polls[1].r0 + 4) << "two words on the guest stack";
    EXPECT_LT(polls[1].r0, kStackTop);
    // Word A and word B: the two words below the saved r3 and lr.
    ExpectCallsTo(Ovl0SessError_routine, {{kStackTop - 16, kStackTop - 12}, {kStackTop - 16, kStackTop - 12}});
}

TEST_F(Ov1SessionTest, PeerTablesHoldOverlay0sAnswersPerPeer) {
    // Overlay 0's slots: a slot is in use when its handle has a kind (odd
    // slots here); its word is what the second forwarder's routine answers
    // for the slot's handle entry.
    auto slot = [](u32 entry) { return (entry - kOvl0Entries) / 12; };
    Fake(SysgHandleKind_routine.address, [slot](u32* r) { return slot(r[0]) & 1 ? 5u : 0u; });
    Fake(Ovl0PeerQuery_routine.address, [](u32* r) { return 0xAB80 + r[0]; });
    Fake(kForwardBTarget, [slot](u32* r) {
        EXPECT_EQ(r[1], 12u) << "the handle entry's size";
        EXPECT_EQ(r[2], kOvl0Entries) << "the first entry";
        return 0x12345600 + slot(r[0]);
    });
    Fill(kSession + kSwPeerByteA - 1, 0x4FC4 - 0x4F60 + 4, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov1PeerTableRefresh_routine, {});
    std::vector<fentest::ChangedBytes> changes;
    for (u32 p = 0; p < 16; p++) {
        changes.push_back(fentest::At8(kSession + kSwPeerByteA + p, p & 1));
        changes.push_back(fentest::At8(kSession + kSwPeerByteB + p, 0x80 + p));
        changes.push_back(fentest::At32(kSession + kSwPeerWord + 4 * p, 0x12345600 + p));
    }
    watch.ExpectChanges(changes); // the three tables of sixteen and nothing around them
    ExpectSessionWidths(watch);
    std::vector<u32> peersA, peersB, peersC;
    for (const auto& c : CallsTo(SysgHandleKind_routine.address)) peersA.push_back(slot(c.r0));
    for (const auto& c : CallsTo(Ovl0PeerQuery_routine.address)) peersB.push_back(c.r0);
    for (const auto& c : CallsTo(kForwardBTarget)) peersC.push_back(slot(c.r0));
    std::vector<u32> peers;
    for (u32 p = 0; p < 16; p++) peers.push_back(p);
    EXPECT_EQ(peersA, peers);
    EXPECT_EQ(peersB, peers);
    EXPECT_EQ(peersC, peers);
    std::vector<fentest::ArgList> peerRows;
    for (u32 p = 0; p < 16; p++) peerRows.push_back({p});
    ExpectCallsTo(Ovl0PeerQuery_routine, peerRows);
    for (u32 p = 0; p < 16; p++) {
        EXPECT_EQ(S8(kSwPeerByteA + p), p & 1);
        EXPECT_EQ(S8(kSwPeerByteB + p), 0x80 + p);
        EXPECT_EQ(S32(kSwPeerWord + 4 * p), 0x12345600 + p);
    }
    EXPECT_EQ(S8(kSwPeerByteA - 1), 0xEEu);
    EXPECT_EQ(S8(kSwPeerByteB + 16), 0xEEu);
    EXPECT_EQ(S32(kSwPeerWord + 64), 0xEEEEEEEEu);
    const std::vector<u32> order = CallOrder();
    EXPECT_EQ(std::vector<u32>(order.begin(), order.begin() + 3),
              (std::vector<u32>{SysgHandleKind_routine.address, Ovl0PeerQuery_routine.address, kForwardBTarget}))
        << "peer by peer";
}

TEST_F(Ov1SessionTest, IdleSwitchesSetTheModeAndTheirCount) {
    SetS8(kSwIdle + 1, 0x5A);
    // A countdown run below zero: both counts replace its whole word.
    SetS32(kSwCountdown, 0xFFFFFFFF);
    SetS8(kSwIdle, 0x77);
    fentest::MemoryWatch on = WatchMemory();
    Call(Ov1IdleTimeoutOn_routine, {});
    on.ExpectChanges({fentest::At8(kSession + kSwIdle, 1), fentest::At32(kSession + kSwCountdown, kIdleOnCount)});
    ExpectSessionWidths(on);
    SetS32(kSwCountdown, 0x12345678);
    fentest::MemoryWatch off = WatchMemory();
    Call(Ov1IdleTimeoutOff_routine, {});
    // The mode is a byte: its neighbour keeps 0x5A.
    off.ExpectChanges({fentest::At8(kSession + kSwIdle, 0), fentest::At32(kSession + kSwCountdown, kIdleOffCount)});
    ExpectSessionWidths(off);
}

} // namespace
} // namespace session_test
