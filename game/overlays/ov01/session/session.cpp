// Overlay 1's wireless session over overlay 0's session routines: the
// thirteen-state step that begins, opens, joins and closes a session and runs
// its transfers, the error poll, the end request, the close, the peer tables
// and the idle mode of the transfer steps.
#include "game/overlays/ov01/session/inactivity.h"

using namespace ov01;

namespace {
constexpr u32 kKeepStepping = 0, kResultReady = 2;
constexpr u32 kBeginSucceeded = 4, kLinkQueryFailed = 2;
constexpr u32 kModeJoinable = 7, kModeAfterExtra = 8, kModeOpened = 19;
constexpr u32 kEndMarker = 8, kEndDetail = 6;
constexpr u32 kResultJoinRefused = 1, kResultLinkFailed = 3, kResultOtherBlock = 11, kResultCountdown = 17,
              kResultInactive = 18;
// Answers of the transfer steps.
constexpr u32 kRecvBlock = 4, kRecvCountdown = 5, kRecvInactive = 6, kRecvRunning = 0;
constexpr u32 kSendInTime = 1, kSendLate = 2, kSendInactive = 3;
constexpr u32 kEntryCallFlag = 1;

// The modes in which state 6 counts the player's inactivity down.
bool CountsDownInMode(u32 mode) { return mode == 22 || mode == 23 || mode == 24 || mode == 9; }

// The result code of a received block: block codes 6 to 9 give 7 to 10.
u32 ReceivedResult(u32 code) { return code >= 6 && code <= 9 ? code + 1 : kResultOtherBlock; }

// The session ends itself: detail 6, end marker 8, result ready.
fen::Flow EndSession(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kSwDetail, kEndDetail);
    fen::St32(r, r[4] + kSwEndMarker, kEndMarker);
    r[0] = kResultReady;
    r[fen::SP] += kActivityFrameBytes;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

fen::Flow Leave(fen::Frame& f, u32* r, u32 answer) {
    FEN_CYCLES(2);
    r[0] = answer;
    r[fen::SP] += kActivityFrameBytes;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Overlay 0's poll, then the error poll: an error ends the call with 2.
fen::Flow PollOrLeave(fen::Frame& f, u32* r, u32 nthOvl0SessPoll, u32 nthOv1SessionErrorPoll) {
    FEN_CYCLES(2);
    FEN_CALL_OVERLAY_NTH(Ovl0SessPoll, nthOvl0SessPoll);
    FEN_CALL_NTH(Ov1SessionErrorPoll, nthOv1SessionErrorPoll);
    FEN_CYCLES(2);
    if (r[0] == 1) return Leave(f, r, kResultReady);
    return fen::Flow::Next;
}

// The end of a transfer step's call: 2 when overlay 0 reports an error.
fen::Flow LeaveByErrorPoll(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_NTH(Ov1SessionErrorPoll, nth);
    FEN_CYCLES(2);
    return Leave(f, r, r[0] == 1 ? kResultReady : kKeepStepping);
}

// Back to the ready state after a transfer; the end request again when one is pending.
fen::Flow BackToReady(fen::Frame& f, u32* r, u32 nthOv1SessionEndRequest, u32 nthOv1SessionErrorPoll) {
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kSwCountdown, fen::Ld32(r, kSwSessionCountPool));
    fen::St32(r, r[4] + kSwState, kSsReady);
    if (fen::Ld8(r, r[4] + kSwEndRequested) != 0) FEN_CALL_NTH(Ov1SessionEndRequest, nthOv1SessionEndRequest);
    return LeaveByErrorPoll(f, r, nthOv1SessionErrorPoll);
}

// The inactivity countdown of states 6 and 9: ends the session once it has run out.
fen::Flow CountDown(fen::Frame& f, u32* r) {
    FEN_DO(ActivityResetsCountdown<0>(f, r, kSwSessionCountPool));
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kSwCountdown);
    if (static_cast<fen::s32>(r[0]) <= 0) {
        fen::St32(r, r[4] + kSwResult, kResultInactive);
        return EndSession(f, r);
    }
    fen::St32(r, r[4] + kSwCountdown, r[0] - 1);
    return Leave(f, r, kKeepStepping);
}
} // namespace

// The transfer steps only count the player's inactivity down from the idle-on count.
FEN_FUNC(Ov1IdleTimeoutOn) {
    FEN_CYCLES(6);
    r[1] = HandleRecord(r, kSwIdleOnPool);
    fen::St32(r, r[1] + kSwCountdown, fen::Ld32(r, kSwIdleOnCountPool));
    fen::St8(r, r[1] + kSwIdle, 1);
    FEN_RETURN_LR();
}

// The transfer steps transfer again; the countdown restarts from the idle-off count.
FEN_FUNC(Ov1IdleTimeoutOff) {
    FEN_CYCLES(6);
    r[1] = HandleRecord(r, kSwIdleOffPool);
    fen::St32(r, r[1] + kSwCountdown, fen::Ld32(r, kSwIdleOffCountPool));
    fen::St8(r, r[1] + kSwIdle, 0);
    FEN_RETURN_LR();
}

// One step of the session: 0 keep stepping, 2 a result is ready (code +0x38,
// detail +0x3C).
FEN_FUNC(Ov1SessionStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[fen::SP] -= kActivityFrameBytes;
    r[4] = HandleRecord(r, kSwStepPool);
    r[0] = fen::Ld32(r, r[4] + kSwState);
    if (r[0] > kSsSendFailed) return Leave(f, r, kKeepStepping);
    switch (r[0]) {
    case kSsIdle: return Leave(f, r, kKeepStepping);
    case kSsBegin:
        FEN_CALL_OVERLAY(Ovl0SessBegin);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kSwState, kSsBeginWait);
        return Leave(f, r, kKeepStepping);
    case kSsBeginWait:
        FEN_CALL_OVERLAY(Ovl0SessBeginDone);
        FEN_CYCLES(2);
        if (r[0] == 0) return Leave(f, r, kKeepStepping);
        FEN_CALL_OVERLAY(Ovl0SessBeginResult);
        FEN_CYCLES(2);
        if (r[0] != kBeginSucceeded) {
            FEN_CALL_NTH(Ov1SessionErrorPoll, 3);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kSwEndMarker, kEndMarker);
            return Leave(f, r, kResultReady);
        }
        if (fen::Ld8(r, r[4] + kSwExtraRequest) != 0) {
            FEN_CYCLES(2);
            r[0] = r[4] + kSwExtraArea;
            FEN_CALL_OVERLAY(Ovl0SessExtraSetup);
            r[0] = kEntryCallFlag;
            FEN_CALL_OVERLAY(Ovl0EntryCallA);
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kSwExtraDone, 1);
        }
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kSwOpen, 1);
        fen::St32(r, r[4] + kSwState, kSsOpen);
        return Leave(f, r, kKeepStepping);
    case kSsEnding:
        FEN_CALL_OVERLAY(Ovl0SessEndDone);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            fen::St8(r, r[4] + kSwOpen, 0);
            fen::St32(r, r[4] + kSwState, kSsIdle);
        }
        return Leave(f, r, kKeepStepping);
    case kSsOpen:
        r[0] = r[4] + kSwOpenParams;
        FEN_CALL_OVERLAY(Ovl0SessOpen);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_CALL_NTH(Ov1SessionErrorPoll, 4);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kSwEndMarker, kEndMarker);
            return Leave(f, r, kResultReady);
        }
        fen::St32(r, r[4] + kSwState, kSsOpenWait);
        [[fallthrough]];
    case kSsOpenWait:
        FEN_DO(PollOrLeave(f, r, 1, 5));
        FEN_CALL_OVERLAY(Ovl0SessOpenDone);
        FEN_CYCLES(2);
        if (r[0] == 0) return Leave(f, r, kKeepStepping);
        FEN_CALL_OVERLAY(Ovl0SessRoleQuery);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            fen::St32(r, r[4] + kSwState, kSsJoin);
            return Leave(f, r, kKeepStepping);
        }
        FEN_CYCLES(6);
        fen::St32(r, r[4] + kSwNextMode, fen::Ld8(r, r[4] + kSwExtraDone) != 0 ? kModeAfterExtra : kModeJoinable);
        fen::St32(r, r[4] + kSwCountdown, fen::Ld32(r, kSwSessionCountPool));
        fen::St32(r, r[4] + kSwMode, kModeOpened);
        fen::St32(r, r[4] + kSwState, kSsModeWait);
        return Leave(f, r, kKeepStepping);
    case kSsModeWait:
        FEN_DO(PollOrLeave(f, r, 2, 6));
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[4] + kSwMode) == kModeJoinable) fen::St32(r, r[4] + kSwState, kSsJoin);
        if (!CountsDownInMode(fen::Ld32(r, r[4] + kSwMode))) return Leave(f, r, kKeepStepping);
        return CountDown(f, r);
    case kSsJoin:
        FEN_DO(PollOrLeave(f, r, 3, 7));
        FEN_CYCLES(2);
        if (fen::Ld32(r, r[4] + kSwMode) != kModeJoinable) return Leave(f, r, kKeepStepping);
        FEN_CALL_OVERLAY(Ovl0SessLinkQuery);
        FEN_CYCLES(2);
        if (r[0] == kLinkQueryFailed) {
            fen::St32(r, r[4] + kSwResult, kResultLinkFailed);
            return EndSession(f, r);
        }
        FEN_CALL_OVERLAY(Ovl0SessJoin);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            fen::St32(r, r[4] + kSwResult, kResultJoinRefused);
            return EndSession(f, r);
        }
        fen::St8(r, r[4] + kSwJoined, 1);
        fen::St32(r, r[4] + kSwState, kSsJoinWait);
        return Leave(f, r, kKeepStepping);
    case kSsJoinWait:
        FEN_DO(PollOrLeave(f, r, 4, 8));
        FEN_CALL_OVERLAY(Ovl0SessJoinDone);
        FEN_CYCLES(2);
        if (r[0] == 0) return Leave(f, r, kKeepStepping);
        FEN_CYCLES(6);
        fen::St8(r, r[4] + kSwReadySeen, 1);
        fen::St8(r, r[4] + kSwReady, 1);
        fen::St32(r, r[4] + kSwCountdown, fen::Ld32(r, kSwSessionCountPool));
        fen::St32(r, r[4] + kSwState, kSsReady);
        return Leave(f, r, kKeepStepping);
    case kSsReady: FEN_DO(PollOrLeave(f, r, 5, 9)); return CountDown(f, r);
    case kSsReceive:
        FEN_CALL_OVERLAY_NTH(Ovl0SessPoll, 6);
        FEN_CALL(Ov1RecvStep);
        FEN_CYCLES(2);
        if (r[0] == kRecvBlock) {
            FEN_CYCLES(4);
            fen::St32(r, r[4] + kSwCountdown, fen::Ld32(r, kSwSessionCountPool));
            fen::St32(r, r[4] + kSwState, kSsReady);
            r[0] = r[4] + kSwData;
            FEN_CALL(Ov1ReadBe32);
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kSwResult, ReceivedResult(r[0]));
            return EndSession(f, r);
        }
        if (r[0] == kRecvCountdown) {
            fen::St32(r, r[4] + kSwResult, kResultCountdown);
            return EndSession(f, r);
        }
        if (r[0] == kRecvInactive) {
            fen::St32(r, r[4] + kSwResult, kResultInactive);
            return EndSession(f, r);
        }
        if (r[0] == kRecvRunning) return LeaveByErrorPoll(f, r, 10);
        return BackToReady(f, r, 1, 11);
    case kSsSend:
        FEN_CALL_OVERLAY_NTH(Ovl0SessPoll, 7);
        FEN_CALL(Ov1SendStep);
        FEN_CYCLES(2);
        if (r[0] == kSendInTime) return BackToReady(f, r, 3, 12);
        if (r[0] == kSendLate) {
            FEN_CYCLES(5);
            fen::St32(r, r[4] + kSwResult, kResultCountdown);
            fen::St32(r, r[4] + kSwDetail, kEndDetail);
            fen::St32(r, r[4] + kSwEndMarker, kEndMarker);
            fen::St32(r, r[4] + kSwState, kSsSendFailed);
            return Leave(f, r, kResultReady);
        }
        if (r[0] == kSendInactive) {
            fen::St32(r, r[4] + kSwResult, kResultInactive);
            return EndSession(f, r);
        }
        return LeaveByErrorPoll(f, r, 13);
    case kSsSendFailed:
        FEN_CYCLES(2);
        if (fen::Ld8(r, r[4] + kSwEndRequested) != 0) FEN_CALL_NTH(Ov1SessionEndRequest, 2);
        return Leave(f, r, kResultReady);
    default: FEN_BAD_JUMP(r[0]);
    }
    return Leave(f, r, kKeepStepping);
}

// Asks the session to end: leaves idle mode, marks the request, and stops
// what the current state is doing.
FEN_FUNC(Ov1SessionEndRequest) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[4] = HandleRecord(r, kSwEndRequestPool);
    fen::St8(r, r[4] + kSwIdle, 0);
    fen::St8(r, r[4] + kSwEndRequested, 1);
    r[0] = fen::Ld32(r, r[4] + kSwState);
    switch (r[0]) {
    case kSsBegin:
    case kSsBeginWait: fen::St32(r, r[4] + kSwState, kSsEnding); break;
    case kSsOpen:
    case kSsOpenWait:
    case kSsModeWait:
    case kSsJoin:
    case kSsJoinWait:
    case kSsReady: FEN_CALL_NTH(Ov1SessionClose, 1); break;
    case kSsReceive: FEN_CALL_OVERLAY(Ovl0RecvCancel); break;
    case kSsSend: FEN_CALL_OVERLAY_NTH(Ovl0SendCancel, 1); break;
    case kSsSendFailed:
        FEN_CALL_OVERLAY_NTH(Ovl0SendCancel, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) FEN_CALL_NTH(Ov1SessionClose, 2);
        break;
    default: break; // idle, ending and states above 12
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4);
}

// Closes the session through overlay 0; it ends in state 3.
FEN_FUNC(Ov1SessionClose) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSwClosePool);
    FEN_CALL_OVERLAY(Ovl0SessClose);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[4] + kHandleRecord);
    fen::St8(r, r[1] + kSwJoined, 0);
    fen::St8(r, r[1] + kSwReady, 0);
    fen::St32(r, r[1] + kSwState, kSsEnding);
    FEN_POP_RETURN(kR4);
}

// 1 when overlay 0 reports an error: its two words become result and detail.
FEN_FUNC(Ov1SessionErrorPoll) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    r[0] = r[fen::SP];
    r[1] = r[fen::SP] + 4;
    FEN_CALL_OVERLAY(Ovl0SessError);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(7);
    r[2] = HandleRecord(r, kSwErrorPollPool);
    fen::St32(r, r[2] + kSwResult, fen::Ld32(r, r[fen::SP]));
    fen::St32(r, r[2] + kSwDetail, fen::Ld32(r, r[fen::SP] + 4));
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// Fills the three peer tables from overlay 0, peer 0 to 15.
FEN_FUNC(Ov1PeerTableRefresh) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = HandleRecord(r, kSwPeerRefreshPool);
    for (r[5] = 0; r[5] < kSwPeers; r[5] += 1) {
        FEN_CYCLES(4);
        r[4] = r[5] & 0xFFFF;
        r[0] = r[4];
        FEN_CALL_OVERLAY(Ovl0IndexCallA);
        FEN_CYCLES(2);
        fen::St8(r, r[6] + kSwPeerByteA + r[5], r[0]);
        r[0] = r[4];
        FEN_CALL_OVERLAY(Ovl0PeerQuery);
        FEN_CYCLES(2);
        fen::St8(r, r[6] + kSwPeerByteB + r[5], r[0] & 0xFF);
        r[0] = r[4];
        FEN_CALL_OVERLAY(Ovl0IndexCallB);
        FEN_CYCLES(3);
        fen::St32(r, r[6] + kSwPeerWord + 4 * r[5], r[0]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
