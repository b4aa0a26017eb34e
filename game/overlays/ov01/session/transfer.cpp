// The block transfers of the wireless session: one block received from the
// other console, or a list of up to 16 blocks sent with their headers, over
// overlay 0's transfer routines, with the countdown and the idle mode of the
// session record.
#include "game/overlays/ov01/session/inactivity.h"

using namespace ov01;

namespace {
using fen::s32;

constexpr u32 kRecvStarted = 1, kRecvNotReady = 2, kRecvRefused = 3;
constexpr u32 kRecvRunning = 0, kRecvBlock = 4, kRecvCountdown = 5, kRecvInactive = 6, kRecvEmpty = 7, kRecvNone = 8;
constexpr u32 kRecvEndedA = 0, kRecvEndedB = 1, kRecvBlockReady = 8;
constexpr u32 kSendRunning = 0, kSendInTime = 1, kSendLate = 2, kSendInactive = 3;
constexpr u32 kStageSetup = 0, kStageHeaders = 1, kStageFirstBlock = 2, kStageNextBlock = 3, kStageWait = 4;
constexpr u32 kModeSending = 18;
// What fits in the record's data area.
constexpr u32 kDataAreaBytes = kSwBlocks * kSwDataBytes;

fen::Flow RecvLeave(fen::Frame& f, u32* r, u32 answer) {
    FEN_CYCLES(2);
    r[0] = answer;
    r[fen::SP] += kActivityFrameBytes;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}
fen::Flow SendLeave(fen::Frame& f, u32* r, u32 answer) { return RecvLeave(f, r, answer); }

// The countdown while overlay 0 is not ready: on running out the send is
// cancelled and the step waits for its end.
fen::Flow SendCountdown(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kSwCountdown);
    if (static_cast<s32>(r[0]) <= 0) return fen::Flow::Next;
    r[0] -= 1;
    fen::St32(r, r[4] + kSwCountdown, r[0]);
    if (static_cast<s32>(r[0]) > 0) return fen::Flow::Next;
    FEN_CALL_OVERLAY(Ovl0SendCancel);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kSwSendStage, kStageWait);
    return fen::Flow::Next;
}

inline void NextStage(u32* r, u32 stage) {
    fen::St32(r, r[4] + kSwCountdown, fen::Ld32(r, kSwSendStepCountPool));
    fen::St32(r, r[4] + kSwSendStage, stage);
}
} // namespace

// Starts receiving one block from the ready state: 1 started, 2 not ready,
// 3 refused by overlay 0 (the five arguments go to it unchanged). The
// diagnostic lines the game formats on the way are not formatted: nothing
// reads them.
FEN_FUNC(Ov1RecvStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[8] = HandleRecord(r, kSwRecvStartPool);
    if (fen::Ld32(r, r[8] + kSwState) != kSsReady) {
        r[0] = kRecvNotReady;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    FEN_CALL_OVERLAY(Ovl0RecvPrepare);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    r[0] = r[4], r[1] = r[5], r[2] = r[6], r[3] = r[7];
    FEN_CALL_OVERLAY(Ovl0RecvBegin);
    FEN_CYCLES(3);
    if (r[0] == 1 || r[0] == 2 || r[0] == 3) {
        r[0] = kRecvRefused;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(5);
    r[8] = HandleRecord(r, kSwRecvStartPool);
    fen::St32(r, r[8] + kSwCountdown, fen::Ld32(r, kSwRecvStartCountPool));
    fen::St32(r, r[8] + kSwState, kSsReceive);
    fen::St8(r, r[8] + kSwIdle, 0);
    r[0] = kRecvStarted;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// One step of a receive: 0 running, 4 a block arrived, 5 the countdown ran
// out, 6 inactivity (idle mode), 7 an empty block, 8 the receive ended
// without one. A block longer than the data area is cut to it.
FEN_FUNC(Ov1RecvStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[fen::SP] -= kActivityFrameBytes;
    r[4] = HandleRecord(r, kSwRecvStepPool);
    if (fen::Ld8(r, r[4] + kSwIdle) != 0) {
        FEN_DO(ActivityResetsCountdown<1>(f, r, kSwRecvIdleCountPool));
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kSwCountdown);
        if (static_cast<s32>(r[0]) > 0) {
            r[0] -= 1;
            fen::St32(r, r[4] + kSwCountdown, r[0]);
            if (r[0] == 0) return RecvLeave(f, r, kRecvInactive);
        }
        return RecvLeave(f, r, kRecvRunning);
    }
    FEN_CALL_OVERLAY(Ovl0RecvStatus);
    FEN_CYCLES(3);
    if (r[0] == kRecvEndedA || r[0] == kRecvEndedB) {
        fen::St32(r, r[4] + kSwRecvLength, 0);
        FEN_CALL_OVERLAY_NTH(Ovl0RecvRelease, 1);
        return RecvLeave(f, r, kRecvNone);
    }
    if (r[0] == kRecvBlockReady) {
        FEN_CYCLES(2);
        r[0] = r[4] + kSwRecvLength;
        FEN_CALL_OVERLAY(Ovl0RecvData);
        FEN_CYCLES(5);
        r[1] = r[0];
        r[0] = r[4] + kSwData;
        r[2] = fen::Ld32(r, r[4] + kSwRecvLength);
        // Overlay 0's length is taken as it reports it; only the copy stays
        // within the data area, so the fields after it survive.
        if (static_cast<s32>(r[2]) > static_cast<s32>(kDataAreaBytes)) r[2] = kDataAreaBytes;
        FEN_CALL(MemCopy8);
        FEN_CALL_OVERLAY_NTH(Ovl0RecvRelease, 2);
        FEN_CYCLES(2);
        r[0] = r[4] + kSwData;
        FEN_CALL(Ov1ReadBe32);
        FEN_CYCLES(2);
        return RecvLeave(f, r, r[0] == 0 ? kRecvEmpty : kRecvBlock);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kSwCountdown);
    if (static_cast<s32>(r[0]) > 0) {
        r[0] -= 1;
        fen::St32(r, r[4] + kSwCountdown, r[0]);
        if (static_cast<s32>(r[0]) <= 0) return RecvLeave(f, r, kRecvCountdown);
    }
    return RecvLeave(f, r, kRecvRunning);
}

// Starts sending from the ready state with the send parameter r0: 1 started, 0 not ready.
FEN_FUNC(Ov1SendStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = HandleRecord(r, kSwSendStartPool);
    r[0] = fen::Ld32(r, r[1] + kSwState);
    if (r[0] != kSsReady) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL_OVERLAY(Ovl0SendBegin); // r0 still holds the state, 9
    FEN_CYCLES(8);
    r[1] = HandleRecord(r, kSwSendStartPool);
    fen::St32(r, r[1] + kSwSendParam, r[4]);
    fen::St32(r, r[1] + kSwState, kSsSend);
    fen::St32(r, r[1] + kSwMode, kModeSending);
    fen::St32(r, r[1] + kSwCountdown, fen::Ld32(r, kSwSendStartCountPool));
    fen::St8(r, r[1] + kSwIdle, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// One step of a send: 0 running, 1 finished in time, 2 finished after the
// countdown ran out, 3 inactivity (idle mode). Every refusal, an end request
// and the countdown lead to waiting for overlay 0's end of the send. At most
// the 16 blocks the record holds are sent, whatever count overlay 0 gives.
FEN_FUNC(Ov1SendStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[fen::SP] -= kActivityFrameBytes;
    r[4] = HandleRecord(r, kSwSendStepPool);
    if (fen::Ld8(r, r[4] + kSwIdle) != 0) {
        FEN_DO(ActivityResetsCountdown<2>(f, r, kSwSendIdleCountPool));
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kSwCountdown);
        if (static_cast<s32>(r[0]) <= 0) return SendLeave(f, r, kSendRunning);
        r[0] -= 1;
        fen::St32(r, r[4] + kSwCountdown, r[0]);
        if (static_cast<s32>(r[0]) <= 0) {
            fen::St32(r, r[4] + kSwCountdown, fen::Ld32(r, kSwSendStepCountPool));
            return SendLeave(f, r, kSendInactive);
        }
        return SendLeave(f, r, kSendRunning);
    }
    r[5] = fen::Ld32(r, r[4] + kSwSendStage);
    if (r[5] > kStageWait) return SendLeave(f, r, kSendRunning);
    if (r[5] == kStageWait) {
        FEN_CALL_OVERLAY(Ovl0SendDone);
        FEN_CYCLES(3);
        if (r[0] == 0) return SendLeave(f, r, kSendRunning);
        return SendLeave(f, r, static_cast<s32>(fen::Ld32(r, r[4] + kSwCountdown)) > 0 ? kSendInTime : kSendLate);
    }
    FEN_CALL_OVERLAY(Ovl0SendReady);
    FEN_CYCLES(3);
    if (r[0] != 1) {
        FEN_DO(SendCountdown(f, r));
        return SendLeave(f, r, kSendRunning);
    }
    const bool endRequested = fen::Ld8(r, r[4] + kSwEndRequested) != 0;
    switch (r[5]) {
    case kStageSetup:
        FEN_CYCLES(3);
        if (endRequested) break;
        r[0] = fen::Ld32(r, r[4] + kSwSendParam);
        FEN_CALL_OVERLAY(Ovl0SendSetup);
        r[0] = r[4] + kSwBlockCount;
        FEN_CALL_OVERLAY(Ovl0SendListFill);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        NextStage(r, kStageHeaders);
        return SendLeave(f, r, kSendRunning);
    case kStageHeaders:
        FEN_CYCLES(4);
        if (endRequested || static_cast<s32>(fen::Ld32(r, r[4] + kSwBlockCount)) <= 0) break;
        r[0] = r[4] + kSwHeaders;
        r[1] = 0;
        FEN_CALL_OVERLAY(Ovl0SendHeaders);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        NextStage(r, kStageFirstBlock);
        return SendLeave(f, r, kSendRunning);
    case kStageFirstBlock:
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kSwBlockIndex, 0);
        if (endRequested) break;
        r[0] = r[4] + kSwHeaders;
        r[1] = r[4] + kSwData;
        r[2] = fen::Ld32(r, r[4] + kSwHeaders + kSwHeaderLength);
        FEN_CALL_OVERLAY_NTH(Ovl0SendBlock, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        NextStage(r, kStageNextBlock);
        return SendLeave(f, r, kSendRunning);
    case kStageNextBlock: {
        FEN_CYCLES(6);
        r[5] = fen::Ld32(r, r[4] + kSwBlockIndex) + 1;
        fen::St32(r, r[4] + kSwBlockIndex, r[5]);
        if (endRequested) break;
        const s32 index = static_cast<s32>(r[5]);
        if (index >= static_cast<s32>(fen::Ld32(r, r[4] + kSwBlockCount)) || index >= static_cast<s32>(kSwBlocks))
            break;
        r[0] = r[4] + kSwHeaders + kSwHeaderBytes * r[5];
        r[1] = r[4] + kSwData + kSwDataBytes * r[5];
        r[2] = fen::Ld32(r, r[0] + kSwHeaderLength);
        FEN_CALL_OVERLAY_NTH(Ovl0SendBlock, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        return SendLeave(f, r, kSendRunning);
    }
    default: FEN_BAD_JUMP(r[5]);
    }
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kSwSendStage, kStageWait);
    return SendLeave(f, r, kSendRunning);
}
