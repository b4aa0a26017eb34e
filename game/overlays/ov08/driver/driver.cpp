// The overlay's own layer over overlay 0's wireless driver: one state word
// moved by the completion routines of asynchronous requests, the first error
// of an episode, and the busy-ratio scan that picks the quietest channel (a
// random one among equally quiet channels).
#include "game/overlays/ov08/layout.h"

using namespace ov08;

// Moves the driver state, telling the trace and state-change routines when set.
FEN_FUNC(Ov8DriverSetState) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = fen::Ld32(r, kSetStateCtlPool);
    r[6] = fen::Ld32(r, r[4] + kDcState);
    r[12] = fen::Ld32(r, r[4] + kDcTrace);
    if (r[12] != 0) {
        FEN_CYCLES(6);
        r[1] = fen::Ld32(r, kSetStateNamesPool);
        r[0] = fen::Ld32(r, kSetStateFromFormatPool);
        r[1] = fen::Ld32(r, r[1] + fen::Lsl(r[6], 2));
        FEN_CALL_ADDRESS_NTH(r[12], 1);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kDcState, r[5]);
    r[12] = fen::Ld32(r, r[4] + kDcTrace);
    if (r[12] != 0) {
        FEN_CYCLES(6);
        r[1] = fen::Ld32(r, kSetStateNamesPool);
        r[0] = fen::Ld32(r, kSetStateToFormatPool);
        r[1] = fen::Ld32(r, r[1] + fen::Lsl(r[5], 2));
        FEN_CALL_ADDRESS_NTH(r[12], 2);
    }
    FEN_CYCLES(3);
    r[2] = fen::Ld32(r, r[4] + kDcChangeHook);
    if (r[2] != 0) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL_ADDRESS_NTH(r[2], 3);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Records an error code; in the error states the first one of the episode stays.
FEN_FUNC(Ov8DriverSetError) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kSetErrorStateCtlPool);
    r[1] = fen::Ld32(r, r[1] + kDcState);
    if (r[1] == kDrvError || r[1] == kDrvFatal) FEN_RETURN_LR();
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, kSetErrorCtlPool);
    fen::St32(r, r[1] + kDcError, r[0]);
    FEN_RETURN_LR();
}

// Completion of the reset: ready again (after the ready hook), or in error.
FEN_FUNC(Ov8DriverResetDone) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld16(r, r[4] + kEvResult);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        FEN_CALL(Ov8DriverSetError);
        r[0] = kDrvError;
        FEN_CALL_NTH(Ov8DriverSetState, 1);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, kResetDoneCfgPool);
    r[1] = fen::Ld32(r, r[1] + kCfgReadyHook);
    if (r[1] != 0) {
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL_ADDRESS(r[1]);
    }
    FEN_CYCLES(2);
    r[0] = kDrvReady;
    FEN_CALL_NTH(Ov8DriverSetState, 2);
    FEN_POP_RETURN(kR4);
}

// Completion of the end: closed, or a fatal error.
FEN_FUNC(Ov8DriverCloseDone) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld16(r, r[0] + kEvResult);
    r[0] = r[0] == 0 ? kDrvClosed : kDrvFatal;
    FEN_CALL(Ov8DriverSetState);
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov8GroupIdStore) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, kGroupIdCtlPool);
    fen::St32(r, r[1] + kDcGroupId, r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov8DriverState) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kStateCtlPool);
    r[0] = fen::Ld32(r, r[0] + kDcState);
    FEN_RETURN_LR();
}

// Seeds the channel generator from this console's hardware address and a
// running counter, and measures the first allowed channel.
FEN_FUNC(Ov8ChannelScanStart) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8; // the hardware address
    r[0] = r[fen::SP];
    FEN_CALL(SysFixedBytes6Copy);
    FEN_CYCLES(16);
    r[2] = fen::Ld32(r, fen::Ld32(r, kScanCounterPool));
    r[1] = fen::Ld16(r, r[fen::SP]);
    r[0] = fen::Ld16(r, r[fen::SP] + 2);
    r[1] += r[2];
    r[2] = fen::Ld16(r, r[fen::SP] + 4);
    r[0] += r[1];
    r[0] += r[2];
    r[1] = fen::Ld32(r, kScanMultiplierPool);
    r[4] = fen::Ld32(r, kScanSelPool);
    r[0] = r[0] * r[1] + kSeedIncrement;
    fen::St32(r, r[4] + kCsSeed, r[0]);
    fen::St16(r, r[4] + kCsChosen, 0);
    fen::St16(r, r[4] + kCsBest, kRatioStart);
    r[0] = kDrvBusy;
    FEN_CALL_NTH(Ov8DriverSetState, 1);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_CALL(Ov8ChannelMeasureFrom);
    FEN_CYCLES(3);
    if (r[0] == kAccepted) {
        r[0] = 1;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    // Nothing left to measure (24) or a refused request: that code is the error.
    FEN_CYCLES(4);
    FEN_CALL(Ov8DriverSetError);
    r[0] = kDrvError;
    FEN_CALL_NTH(Ov8DriverSetState, 2);
    FEN_CYCLES(2);
    r[0] = 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Asks for the busy ratio of the first allowed channel from r0 on.
FEN_FUNC(Ov8ChannelMeasureFrom) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 4;
    r[4] = r[0];
    FEN_CALL_OVERLAY(DrvStatusWord);
    FEN_CYCLES(3);
    r[5] = r[0];
    if (r[5] == kChannelsNotReady) {
        FEN_CYCLES(3);
        r[0] = kErrNotReady;
        FEN_CALL_NTH(Ov8DriverSetError, 1);
        r[0] = kDrvError;
        FEN_CALL_NTH(Ov8DriverSetState, 1);
        r[0] = kErrNotReady;
        r[fen::SP] += 4;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (r[5] == 0) {
        FEN_CYCLES(3);
        r[0] = kErrNoChannelAllowed;
        FEN_CALL_NTH(Ov8DriverSetError, 2);
        r[0] = kDrvError;
        FEN_CALL_NTH(Ov8DriverSetState, 2);
        r[0] = kErrNoChannelLeft;
        r[fen::SP] += 4;
        FEN_POP_RETURN(kR4 | kR5);
    }
    for (; r[4] <= kLastChannel; r[4]++) {
        FEN_CYCLES(5);
        if ((r[5] & fen::Lsl(1, r[4] - 1)) == 0) continue;
        FEN_CYCLES(7);
        r[0] = fen::Ld32(r, kMeasureDonePool);
        r[1] = kMeasureKind;
        r[2] = kMeasureArg;
        r[3] = r[4];
        fen::OutArg(r, 0, kMeasureTime);
        FEN_CALL_OVERLAY(DrvCmdSend30);
        r[0] &= 0xFFFF;
        r[fen::SP] += 4;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    r[0] = kErrNoChannelLeft;
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5);
}

// Completion of one measurement: keeps the quietest channels as candidates and
// measures the next allowed channel; all measured gives state 7.
FEN_FUNC(Ov8ChannelMeasureDone) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld16(r, r[4] + kEvResult);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        FEN_CALL(Ov8DriverSetError);
        r[0] = kDrvError;
        FEN_CALL_NTH(Ov8DriverSetState, 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(6);
    r[5] = fen::Ld16(r, r[4] + kEvChannel);
    r[6] = fen::Ld16(r, r[4] + kEvRatio);
    r[12] = fen::Ld32(r, fen::Ld32(r, kMeasureDoneCtlPool) + kDcTrace);
    if (r[12] != 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kMeasureTraceFormatPool);
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL_ADDRESS(r[12]);
    }
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, kMeasureDoneSelPool);
    r[0] = fen::Ld16(r, r[1] + kCsBest);
    r[2] = fen::Lsl(1, r[5] - 1);
    if (r[6] < r[0]) {
        fen::St16(r, r[1] + kCsBest, r[6]);
        fen::St16(r, r[1] + kCsCandidates, r[2]);
    } else if (r[6] == r[0]) {
        fen::St16(r, r[1] + kCsCandidates, fen::Ld16(r, r[1] + kCsCandidates) | r[2]);
    }
    FEN_CYCLES(3);
    r[0] = r[5] + 1;
    FEN_CALL(Ov8ChannelMeasureFrom);
    FEN_CYCLES(3);
    if (r[0] == kErrNoChannelLeft) {
        r[0] = kDrvMeasured;
        FEN_CALL_NTH(Ov8DriverSetState, 2);
    } else if (r[0] != kAccepted) {
        r[0] = kDrvError;
        FEN_CALL_NTH(Ov8DriverSetState, 3);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The channel to start the parent on: the one candidate, or a random one of several.
FEN_FUNC(Ov8ChannelPick) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::Ld32(r, kPickCtlPool);
    if (fen::Ld32(r, r[4] + kDcState) != kDrvMeasured) FEN_CALL(SysHaltForever);
    FEN_CYCLES(2);
    r[0] = kDrvReady;
    FEN_CALL(Ov8DriverSetState);
    FEN_CYCLES(4);
    r[5] = fen::Ld32(r, kPickSelPool);
    r[6] = fen::Ld16(r, r[5] + kCsCandidates);
    r[1] = 0; // candidates
    r[2] = 0; // channel of the highest candidate
    for (r[3] = 0; r[3] < kLastChannel; r[3]++) {
        FEN_CYCLES(4);
        if (r[6] & fen::Lsl(1, r[3])) {
            r[1]++;
            r[2] = r[3] + 1;
        }
    }
    FEN_CYCLES(3);
    if (r[1] == 0) {
        r[0] = 0;
    } else if (r[1] == 1) {
        r[0] = r[2];
    } else {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[5] + kCsSeed) * fen::Ld32(r, kPickMultiplierPool) + kSeedIncrement;
        fen::St32(r, r[5] + kCsSeed, r[0]);
        r[12] = fen::Lsr((r[0] & 0xFF) * r[1], 8); // the k-th candidate, 0 <= k < n
        r[0] = 0;
        r[2] = 0;
        for (r[3] = 0; r[3] < kLastChannel; r[3]++) {
            FEN_CYCLES(4);
            if ((r[6] & fen::Lsl(1, r[3])) == 0) continue;
            if (r[2] == r[12]) {
                r[0] = r[3] + 1;
                break;
            }
            r[2]++;
        }
    }
    FEN_CYCLES(4);
    r[5] = fen::Ld32(r, kPickSelPool);
    fen::St16(r, r[5] + kCsChosen, r[0]);
    r[5] = r[0];
    r[12] = fen::Ld32(r, r[4] + kDcTrace);
    if (r[12] != 0) {
        FEN_CYCLES(3);
        r[1] = r[5];
        r[0] = fen::Ld32(r, kPickTraceFormatPool);
        FEN_CALL_ADDRESS(r[12]);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Brings the driver interface up; refused while the settings say it is open.
FEN_FUNC(Ov8DriverOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kOpenCfgPool);
    if (fen::Ld16(r, r[4] + kCfgOpened) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[4] + kCfgIndication) == 0)
        fen::St32(r, r[4] + kCfgIndication, fen::Ld32(r, kOpenDefaultIndicationPool));
    FEN_CYCLES(14);
    r[1] = fen::Ld32(r, kOpenCtlPool);
    r[0] = 0;
    fen::St32(r, r[1] + kDcChangeHook, r[0]);
    fen::St32(r, r[1] + kDcTrace, r[0]);
    fen::St32(r, r[1] + kDcCleared18, r[0]);
    fen::St16(r, r[1] + kDcCleared04, r[0]);
    fen::St32(r, r[1] + kDcError, r[0]);
    fen::St16(r, r[1] + kDcInUse, 1);
    r[1] = fen::Ld32(r, kOpenSmallRecordPool);
    fen::St32(r, r[1], r[0]);
    fen::St16(r, r[1] + 4, r[0]);
    r[0] = fen::Ld32(r, kOpenBufferAPool);
    r[1] = 0;
    r[2] = kOpenBufferABytes;
    FEN_CALL_NTH(SysByteFill, 1);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kOpenBufferBPool);
    r[1] = 0;
    r[2] = kOpenBufferBBytes;
    FEN_CALL_NTH(SysByteFill, 2);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kOpenBufferCPool);
    r[1] = 0;
    r[2] = kOpenBufferCBytes;
    FEN_CALL_NTH(SysByteFill, 3);
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, kOpenCtlPool) + kDcCleared28, 0);
    r[0] = kDrvBusy;
    FEN_CALL_NTH(Ov8DriverSetState, 1);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kOpenDriverWorkPool);
    r[1] = fen::Ld32(r, kOpenDonePool);
    r[2] = kDriverInitMode;
    FEN_CALL_OVERLAY(DrvForwardD);
    FEN_CYCLES(3);
    if (r[0] == kAccepted) {
        fen::St16(r, r[4] + kCfgOpened, 1);
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    FEN_CALL(Ov8DriverSetError);
    r[0] = kDrvFatal;
    FEN_CALL_NTH(Ov8DriverSetState, 2);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Driver indications: only code 8 matters, and it stops the console.
FEN_FUNC(Ov8DriverIndication) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    if (fen::Ld16(r, r[0] + kEvResult) == kIndicationFatal) {
        FEN_CYCLES(2);
        r[0] = kDrvError;
        FEN_CALL(Ov8DriverSetState);
        FEN_CALL(SysHaltForever);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR3);
}

// Completion of the open: installs the indication routine, then ready.
FEN_FUNC(Ov8DriverOpenDone) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld16(r, r[0] + kEvResult);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        FEN_CALL_NTH(Ov8DriverSetError, 1);
        r[0] = kDrvFatal;
        FEN_CALL_NTH(Ov8DriverSetState, 1);
        FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kOpenDoneCfgPool) + kCfgIndication);
    FEN_CALL_OVERLAY(DrvSetIndicationCallback);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[0] = kDrvReady;
        FEN_CALL_NTH(Ov8DriverSetState, 2);
        FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(3);
    FEN_CALL_NTH(Ov8DriverSetError, 2);
    r[0] = kDrvFatal;
    FEN_CALL_NTH(Ov8DriverSetState, 3);
    FEN_POP_RETURN(kR3);
}

// Resets the driver to ready, closing an open port first.
FEN_FUNC(Ov8DriverReset) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, kResetCtlPool);
    if (fen::Ld32(r, r[0] + kDcState) == kDrvPortOpen) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kResetPortPool);
        FEN_CALL_OVERLAY(DrvCmdSequenceEnd);
        if (r[0] != 0) FEN_CALL_NTH(Ov8DriverSetError, 1);
    }
    FEN_CYCLES(2);
    r[0] = kDrvBusy;
    FEN_CALL_NTH(Ov8DriverSetState, 1);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kResetDonePool);
    FEN_CALL_OVERLAY(DrvCmdSend1);
    FEN_CYCLES(3);
    if (r[0] == kAccepted) {
        r[0] = 1;
        FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(3);
    FEN_CALL_NTH(Ov8DriverSetError, 2);
    r[0] = kDrvFatal;
    FEN_CALL_NTH(Ov8DriverSetState, 2);
    r[0] = 0;
    FEN_POP_RETURN(kR3);
}

// Ends the driver interface; only a ready driver may be ended.
FEN_FUNC(Ov8DriverClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, kCloseCtlPool);
    if (fen::Ld32(r, r[0] + kDcState) != kDrvReady) FEN_CALL(SysHaltForever);
    FEN_CYCLES(2);
    r[0] = kDrvBusy;
    FEN_CALL_NTH(Ov8DriverSetState, 1);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kCloseDonePool);
    FEN_CALL_OVERLAY(DrvCmdSend2);
    FEN_CYCLES(3);
    if (r[0] == kAccepted) {
        fen::St16(r, fen::Ld32(r, kCloseCtlPool) + kDcInUse, 0);
        r[0] = 1;
        FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(2);
    r[0] = kDrvError;
    FEN_CALL_NTH(Ov8DriverSetState, 2);
    r[0] = 0;
    FEN_POP_RETURN(kR3);
}
