// The link step's workers: the link, connect and receive switches that move
// the step of the exchange block on by the link's and the host sequence's
// states, and the exchange of 68-byte records with one peer: this console's
// frame each time, the peer's records, and the counters pacing a transfer of
// 36 frames.
#include "game/overlays/ov02/wireless/link_record/link_trace.h"

using namespace ov02;

namespace {
// Ov2WlForward's target, Ov2WlPeerDataGet's target, the peer filter Ov2WlClearAndNotify installs,
// Ov2WlExchangeSend's two texts.
constexpr u32 kForwardTargetPool = 0x0234C49C, kPeerDataTargetPool = 0x0234BB14, kPeerFilterPool = 0x0234C67C,
              kSendBusyTextPool = 0x0234BBB8, kSendRefusedTextPool = 0x0234BBBC;
// Record codes: a frame's acknowledgement, the start of a transfer, the code sent while none runs.
constexpr u32 kCodeFrame = 16, kCodeTransfer = 189, kCodeIdle = 188;
constexpr u32 kFrames = 36, kFrameSourceFrames = 16, kIdleLimit = 480;
// The answers of the exchange command: busy, refused.
constexpr u32 kSendBusy = 7, kSendRefused = 5;
// Link steps.
constexpr u32 kLinkStepRestart = 1, kLinkStepForward = 3, kLinkStepSeqOpen = 5, kLinkStepSeqClosing = 6,
              kLinkStepSeqDone = 7, kLinkStepReceive = 8, kLinkStepEnd = 27, kLinkStepClose = 31;
constexpr u32 kHostModeExchange = 4;

FEN_INLINE u32 Step(u32* r) { return fen::Ld8(r, WlExchange(r) + kSessionState); }
FEN_INLINE void SetStep(u32* r, u32 step) { fen::St8(r, WlExchange(r) + kSessionState, step); }
} // namespace

// Link step 2: measures the channels from ready, takes the chosen one when
// they are measured, resets a failed link; a state it does not expect stops
// the system.
FEN_FUNC(Ov2WlLinkSwitch) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2WlWordGet);
    FEN_CYCLES(3);
    switch (r[0]) {
    case kWlClosed:
        FEN_CYCLES(3);
        fen::St32(r, WlExchange(r) + kSessionAttempts, 0);
        SetStep(r, kLinkStepForward);
        break;
    case kWlReady: FEN_CALL(Ov2WlMeasureStart); break;
    case kWlBusy: break;
    case kWlMeasured:
        FEN_CALL(Ov2WlChannelPick);
        FEN_CYCLES(5);
        fen::St16(r, WlExchange(r) + kSessionHalf64A, r[0]);
        fen::St32(r, WlExchange(r) + kSessionAttempts, 0);
        SetStep(r, kLinkStepForward);
        break;
    case kWlFailed: FEN_CALL(Ov2WlReset); break;
    default: FEN_CALL(SysHaltForever); break;
    }
    FEN_POP_RETURN(kR3);
}

// Link step 3: the sequence's routine with its word, the link id and the block.
FEN_FUNC(Ov2WlForward) {
    FEN_CYCLES(6);
    r[2] = WlExchange(r);
    r[0] = fen::Ld32(r, r[2] + kXchSeqWord);
    r[1] = fen::Ld16(r, r[2] + kSessionLinkId);
    FEN_JUMP(fen::Ld32(r, kForwardTargetPool));
}

// Link steps 4 to 6: follows the host sequence's state.
FEN_FUNC(Ov2WlConnectSwitch) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2WlSeqStateGet);
    FEN_CYCLES(3);
    switch (r[0]) {
    case kSeqIdle:
        FEN_CALL(Ov2WlWordGet);
        FEN_CYCLES(2);
        if (r[0] == kWlReady) {
            FEN_CALL(Ov2WlDrvCmd2);
        } else if (r[0] != kWlBusy) {
            SetStep(r, kLinkStepClose);
        }
        break;
    case kSeqStarted:
        FEN_CYCLES(3);
        r[1] = WlExchange(r);
        r[0] = r[1] + kSessionParams;
        r[1] = fen::Ld16(r, r[1] + kSessionHalf64A);
        FEN_CALL(Ov2WlSeqBegin);
        break;
    case kSeqOpen:
        r[0] = 2;
        FEN_CALL_NTH(Ov2WlSeqCounterGet, 1);
        if (r[0] != 0) {
            SetStep(r, kLinkStepSeqOpen);
            break;
        }
        r[0] = 3;
        FEN_CALL_NTH(Ov2WlSeqCounterGet, 2);
        if (r[0] == 0) {
            r[0] = 4;
            FEN_CALL_NTH(Ov2WlSeqCounterGet, 3);
        }
        if (r[0] != 0) {
            SetStep(r, kLinkStepSeqClosing);
            break;
        }
        if (Step(r) != kLinkStepSeqOpen) break;
        r[0] = 2;
        FEN_CALL_NTH(Ov2WlSeqCounterGet, 4);
        if (r[0] == 0) SetStep(r, 13);
        break;
    case kSeqClosed:
        FEN_CALL(Ov2WlSeqPeerCheck);
        if (r[0] != 0) {
            FEN_CALL(Ov2WlSeqPeerUpdate);
            break;
        }
        FEN_CYCLES(3);
        r[1] = Step(r);
        if (r[1] != kLinkStepSeqClosing && r[1] != kLinkStepSeqDone) break;
        r[0] = 3;
        FEN_CALL_NTH(Ov2WlSeqCounterGet, 5);
        if (r[0] == 0) SetStep(r, 18);
        break;
    case kSeqEnded: SetStep(r, kLinkStepSeqDone); break;
    case kSeqFailed:
        FEN_CALL(Ov2WlSeqEnd);
        SetStep(r, kLinkStepRestart);
        break;
    default: break; // waiting, finishing and beyond: nothing
    }
    FEN_POP_RETURN(kR3);
}

// Clears the outgoing and the peer records; the outgoing record is the block's start.
FEN_FUNC(Ov2WlClearRecords) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = WlExchange(r);
    r[0] = r[4] + kXchPeerRecords;
    r[1] = 0;
    r[2] = 256;
    FEN_CALL_NTH(SysByteFill, 1);
    r[0] = WlExchange(r);
    r[1] = 0;
    r[2] = 256;
    FEN_CALL_NTH(SysByteFill, 2);
    FEN_CYCLES(3);
    r[0] = WlExchange(r);
    fen::St32(r, r[0] + kXchOutgoing, r[0]);
    FEN_POP_RETURN(kR4);
}

// Link step 7: cleared records, the peer filter installed, then the record exchange (step 8).
FEN_FUNC(Ov2WlClearAndNotify) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2WlClearRecords);
    r[0] = fen::Ld32(r, kPeerFilterPool);
    FEN_CALL(Ov2WlSetPeerFilter);
    SetStep(r, kLinkStepReceive);
    FEN_POP_RETURN(kR3);
}

// Link step 11: on to step 12.
FEN_FUNC(Ov2WlStepSet12) {
    FEN_CYCLES(4);
    SetStep(r, 12);
    FEN_RETURN_LR();
}

// Before the link starts: the sequence's word to the link, step 1, a fresh
// link id and the 64 bytes of access-point data copied; no transfer runs.
FEN_FUNC(Ov2WlCopyApData) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, WlExchange(r) + kXchSeqWord);
    FEN_CALL(Ov2WlSetWord8);
    SetStep(r, kLinkStepRestart);
    FEN_CALL_OVERLAY(DrvClockSeededSerial);
    FEN_CYCLES(6);
    r[4] = WlExchange(r);
    fen::St16(r, r[4] + kSessionLinkId, r[0]);
    r[0] = fen::Ld32(r, r[4] + kSessionApData);
    r[1] = r[4] + kXchApCopy;
    r[2] = kXchFrameBytes;
    FEN_CALL(SysByteCopy);
    FEN_CYCLES(8);
    r[4] = WlExchange(r);
    fen::St8(r, r[4] + kXchTransfer, 0);
    fen::St32(r, r[4] + kXchIdle, 0);
    fen::St16(r, r[4] + kSessionLinkId, fen::Ld16(r, r[4] + kSessionLinkId) + 1);
    FEN_POP_RETURN(kR4);
}

// From step 5: step 6 and the entries closed; 1 when it acted.
FEN_FUNC(Ov2WlStepFive) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    if (Step(r) != kLinkStepSeqOpen) {
        r[0] = 0;
        FEN_POP_RETURN(kR3);
    }
    SetStep(r, kLinkStepSeqClosing);
    FEN_CALL(Ov2WlSeqStop);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Keeps the slot record of the client with the record's address (+10) as
// its peer entry; 1 when there is one.
FEN_FUNC(Ov2WlPeerSlotSet) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[0] += 10;
    FEN_CALL(Ov2WlPeerFindByAddress);
    FEN_CYCLES(2);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(Ov2WlPeerEntryAt);
    FEN_CYCLES(3);
    fen::St32(r, WlExchange(r) + kXchPeerEntries + fen::Lsl(r[4] - 1, 2), r[0]);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Link steps 8 to 10: hosts the exchange from ready; while the link is
// active, one frame each call and the peer's code chooses the next step.
FEN_FUNC(Ov2WlReceiveSwitch) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov2WlWordGet);
    FEN_CYCLES(2);
    if (r[0] == kWlReady) {
        FEN_CYCLES(5);
        r[1] = WlExchange(r);
        r[2] = fen::Ld16(r, r[1] + kSessionHalf64A);
        r[1] = (fen::Ld16(r, r[1] + kSessionLinkId) + 1) & 0xFFFF;
        r[0] = kHostModeExchange;
        FEN_CALL(Ov2WlHostSetup);
        FEN_POP_RETURN(kR4);
    }
    if (r[0] - kWlActive > kWlSequenceA - kWlActive) FEN_POP_RETURN(kR4);
    FEN_CYCLES(6);
    r[4] = WlExchange(r);
    r[1] = fen::Ld16(r, r[4] + kXchFrameIndex);
    r[2] = fen::Ld32(r, r[4] + kSessionApData) + (r[1] & (kFrameSourceFrames - 1)) * kXchFrameBytes;
    r[0] = 0;
    FEN_CALL(Ov2WlFrameReceive);
    FEN_CALL(Ov2WlPeerRecordScan);
    FEN_CYCLES(3);
    if (Step(r) == kLinkStepEnd) FEN_POP_RETURN(kR4);
    if (fen::Ld32(r, WlExchange(r) + kXchIdle) > kIdleLimit) {
        SetStep(r, kLinkStepEnd);
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(Ov2WlPeerCodeGet);
    FEN_CYCLES(4);
    switch (r[0]) {
    case 16:
    case 32: r[1] = 10; break;
    case 64: r[1] = 11; break;
    case 255: r[1] = kLinkStepEnd; break;
    case 80: r[1] = 21; break;
    case 96: r[1] = 24; break;
    case 112: r[1] = kLinkStepEnd; break;
    case 0: r[1] = kLinkStepReceive; break;
    case kCodeTransfer: r[1] = 9; break;
    default: r[1] = kLinkStepClose; break;
    }
    SetStep(r, r[1]);
    FEN_POP_RETURN(kR4);
}

// Prepares this console's record (the frame during a transfer, else the idle
// code) and, while records are exchanged (state 5), sends it and takes the
// peers' records. The idle count grows without a transfer and on failed sends.
FEN_FUNC(Ov2WlFrameReceive) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = WlExchange(r);
    r[5] = fen::Ld32(r, r[4] + kXchOutgoing);
    if (fen::Ld8(r, r[4] + kXchTransfer) == 1) {
        FEN_CYCLES(4);
        fen::St16(r, r[5] + 0, r[0]);
        fen::St16(r, r[5] + 2, r[1]);
        r[0] = r[2];
        r[1] = r[5] + 4;
        r[2] = kXchFrameBytes;
        FEN_CALL_NTH(SysByteCopy, 1);
    } else {
        FEN_CYCLES(7);
        fen::St32(r, r[4] + kXchIdle, fen::Ld32(r, r[4] + kXchIdle) + 1);
        fen::St16(r, r[5] + 0, kCodeIdle);
        fen::St8(r, r[5] + 4, fen::Ld8(r, r[4] + kSessionParamByte));
    }
    FEN_CALL(Ov2WlWordGet);
    FEN_CYCLES(2);
    if (r[0] != kWlExchanging) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = WlExchange(r);
    FEN_CALL(Ov2WlExchangeSend);
    FEN_CYCLES(4);
    r[4] = WlExchange(r);
    if (r[0] == 0) {
        fen::St32(r, r[4] + kXchIdle, fen::Ld32(r, r[4] + kXchIdle) + 4);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (fen::Ld8(r, r[4] + kXchTransfer) == 0) {
        fen::St32(r, r[4] + kXchIdle, fen::Ld32(r, r[4] + kXchIdle) + 1);
    } else {
        fen::St32(r, r[4] + kXchIdle, 0);
        FEN_CALL(Ov2WlPeerMaskGet);
        FEN_CYCLES(2);
        if (r[0] != 3) { // the peers changed during the transfer
            SetStep(r, kLinkStepEnd);
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    for (r[6] = 0; r[6] < 2; r[6]++) {
        FEN_CYCLES(4);
        r[0] = r[6];
        FEN_CALL(Ov2WlPeerDataGet);
        FEN_CYCLES(4);
        r[4] = WlExchange(r);
        if (r[0] == 0) {
            fen::St32(r, r[4] + kXchValid + fen::Lsl(r[6], 2), 0);
            continue;
        }
        r[1] = r[4] + kXchPeerRecords + r[6] * kXchRecordBytes;
        r[2] = kXchRecordBytes;
        FEN_CALL_NTH(SysByteCopy, 2);
        FEN_CYCLES(3);
        fen::St32(r, WlExchange(r) + kXchValid + fen::Lsl(r[6], 2), 1);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Peer 1's fresh record: during a transfer every second frame acknowledgement
// moves to the next frame (after 35 back to 0); otherwise code 189 starts one.
FEN_FUNC(Ov2WlPeerRecordScan) {
    FEN_CYCLES(6);
    r[0] = WlExchange(r);
    if (fen::Ld32(r, r[0] + kXchValid + 4) == 0) FEN_RETURN_LR();
    r[1] = fen::Ld16(r, r[0] + kXchPeerRecords + kXchRecordBytes);
    if (fen::Ld8(r, r[0] + kXchTransfer) == 1) {
        if (r[1] != kCodeFrame) FEN_RETURN_LR();
        FEN_CYCLES(6);
        r[2] = fen::Ld32(r, r[0] + kXchCode16) + 1;
        fen::St32(r, r[0] + kXchCode16, r[2]);
        if ((r[2] & 1) == 0) {
            r[3] = (fen::Ld16(r, r[0] + kXchFrameIndex) + 1) & 0xFFFF;
            if (r[3] >= kFrames) r[3] = 0;
            fen::St16(r, r[0] + kXchFrameIndex, r[3]);
        }
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    fen::St16(r, r[0] + kXchIdleCode, kCodeIdle);
    if (r[1] == kCodeTransfer) {
        fen::St8(r, r[0] + kXchTransfer, 1);
        fen::St16(r, r[0] + kXchFrameIndex, 0);
        fen::St32(r, r[0] + kXchCode16, 0);
    }
    FEN_RETURN_LR();
}

// Peer 1's record code.
FEN_FUNC(Ov2WlPeerCodeGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, WlExchange(r) + kXchPeerRecords + kXchRecordBytes);
    FEN_RETURN_LR();
}

// Hands the outgoing record to the running exchange; 1 when it was taken.
// A refusal other than busy is recorded.
FEN_FUNC(Ov2WlExchangeSend) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[1] = r[0];
    r[4] = WlLink(r);
    r[0] = r[4] + kWlExchangeA;
    r[2] = r[4] + kWlExchangeB;
    FEN_CALL_OVERLAY(DrvCmdSequenceB);
    FEN_CYCLES(3);
    r[4] = r[0];
    if (r[4] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    if (r[4] == kSendBusy) {
        WL_TRACE(1, kSendBusyTextPool, 0, 0);
    } else if (r[4] == kSendRefused) {
        WL_TRACE(2, kSendRefusedTextPool, 0, 0);
        WL_SET_RESULT(1, kSendRefused);
    } else {
        WL_SET_RESULT(2, r[4]);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Peer i's received data, through the exchange's own routine; 0 for none.
FEN_FUNC(Ov2WlPeerDataGet) {
    FEN_CYCLES(6);
    r[2] = r[0];
    r[3] = WlLink(r);
    r[0] = r[3] + kWlExchangeA;
    r[1] = r[3] + kWlExchangeB;
    FEN_JUMP(fen::Ld32(r, kPeerDataTargetPool));
}
