// The link record between the service layers and the connection manager:
// bring-up through the settings exchange and the manager, the watch on every
// pass of the main step, the link description for the HTTP client and the
// blocking and polling shutdowns.
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"

using namespace ov00;

namespace {
inline u32 LinkGlobals(u32* r, u32 pool) { return fen::Ld32(r, pool); }
inline u32 LinkRecord(u32* r, u32 pool) { return fen::Ld32(r, LinkGlobals(r, pool) + kSvcqLinkGlobalsRecord); }
constexpr u32 kLinkNameBytes = 32, kApTextBytes = 10;
} // namespace

// Takes the record over while there is none: phase idle, state 0.
FEN_FUNC(SvcqLinkRecordInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[12] = LinkGlobals(r, kSvcqLinkGlobalsPoolInit);
    if (fen::Ld32(r, r[12] + kSvcqLinkGlobalsRecord) != 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(30);
    for (u32 i = 0; i < kSvcqLinkRecordBytes; i += 4) fen::St32(r, r[4] + i, 0);
    fen::St16(r, r[4] + kSvcqLinkRecordPhase, kSvcqLinkPhaseIdle);
    fen::St16(r, r[4] + kSvcqLinkRecordParamA, r[1]);
    fen::St16(r, r[4] + kSvcqLinkRecordParamB, 1);
    fen::St32(r, r[12] + kSvcqLinkGlobalsRecord, r[4]);
    r[0] = r[3];
    FEN_CALL(SslGlobalWordSet);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Starts the connection manager from the idle phase.
FEN_FUNC(SvcqLinkStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16;
    r[4] = LinkRecord(r, kSvcqLinkGlobalsPoolStart);
    if (r[4] == 0) {
        r[0] = kSvcqErrorFatal;
        r[1] = fen::Ld32(r, kSvcqLinkStartDetailPool);
        FEN_CALL_NTH(SvcqSetError, 1);
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4);
    }
    if (fen::Ld16(r, r[4] + kSvcqLinkRecordPhase) != kSvcqLinkPhaseIdle) {
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(12);
    for (u32 i = 0; i < kSvcqLinkConfigBytes; i += 4) fen::St32(r, r[fen::SP] + i, 0);
    fen::St32(r, r[fen::SP] + 0, fen::Ld32(r, kSvcqLinkConfigWordAPool));
    fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, kSvcqLinkConfigWordBPool));
    fen::St8(r, r[fen::SP] + 8, fen::Ld16(r, r[4] + kSvcqLinkRecordParamA));
    fen::St8(r, r[fen::SP] + 9, fen::Ld16(r, r[4] + kSvcqLinkRecordParamB));
    fen::St16(r, r[4] + kSvcqLinkRecordPhase, kSvcqLinkPhaseStarted);
    r[0] = r[fen::SP];
    FEN_CALL(ConnMgrStart);
    if (r[0] == 0) {
        r[0] = kSvcqErrorFatal;
        r[1] = fen::Ld32(r, kSvcqLinkStartDetailPool);
        FEN_CALL_NTH(SvcqSetError, 2);
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// Starts the link, marks a failure as final and, once the settings are
// ready, hands the access-point lists to the manager.
FEN_FUNC(SvcqLinkConnect) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(SvcqLinkStart);
    r[0] = LinkRecord(r, kSvcqLinkGlobalsPoolConnect);
    if (r[0] != 0) fen::St8(r, r[0] + kSvcqLinkRecordFinal, 1);
    FEN_CALL(SvcqLinkStep);
    FEN_CYCLES(4);
    if (r[0] != 2) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[7];
    FEN_CALL(ConnMgrSetDirectAp);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

namespace {
// A failure of the connection result r (signed, -11 or below) with the
// record in r4: final, or a restart that runs the settings exchange first.
fen::Flow ConnectionLost(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    r[6] = LinkGlobals(r, kSvcqLinkGlobalsPoolStep);
    if (fen::Ld8(r, r[4] + kSvcqLinkRecordFinal) != 0) {
        r[1] = fen::Ld32(r, r[6] + kSvcqLinkGlobalsResult);
        if (static_cast<s32>(r[5]) < static_cast<s32>(r[1])) r[1] = r[5];
        r[0] = kSvcqLinkErrorFailed;
        FEN_CALL_NTH(SvcqSetError, 3);
        fen::St16(r, r[4] + kSvcqLinkRecordPhase, kSvcqLinkPhaseFailed5);
        r[0] = kSvcqLinkPhaseFailed5;
        return fen::Flow::Next;
    }
    r[7] = fen::Ld16(r, r[4] + kSvcqLinkRecordParamA);
    FEN_CALL(SslGlobalWordGet);
    r[8] = r[0];
    fen::St32(r, r[6] + kSvcqLinkGlobalsResult, r[5]);
    FEN_CALL(SvcqLinkShutdown);
    r[0] = r[4];
    r[1] = r[7];
    r[2] = 1;
    r[3] = r[8];
    FEN_CALL(SvcqLinkRecordInit);
    r[0] = r[4] + kSvcqLinkRecordTasks;
    r[1] = 1;
    FEN_CALL(SysgTaskInitFill);
    fen::St32(r, r[4] + kSvcqLinkRecordState, kSvcqLinkStateExchange);
    fen::St32(r, r[4] + kSvcqLinkRecordResult, 0);
    r[0] = 2;
    return fen::Flow::Next;
}
} // namespace

// The link's status by its state and the manager's progress: 0 no record,
// 1 idle, 2 in progress, 4 connected, 5 releasing, 7 and 8 failed.
FEN_FUNC(SvcqLinkStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = LinkRecord(r, kSvcqLinkGlobalsPoolStep);
    if (r[4] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(4);
    switch (fen::Ld32(r, r[4] + kSvcqLinkRecordState)) {
    case kSvcqLinkStateExchange:
    case kSvcqLinkStateReady: r[0] = 2; FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    case kSvcqLinkStateExchangeFailed:
        FEN_CALL(SvcqLinkEventStep);
        r[0] = kSvcqLinkErrorFailed;
        r[1] = fen::Ld32(r, LinkGlobals(r, kSvcqLinkGlobalsPoolStep) + kSvcqLinkGlobalsResult);
        FEN_CALL_NTH(SvcqSetError, 1);
        fen::St16(r, r[4] + kSvcqLinkRecordPhase, kSvcqLinkPhaseFailed5);
        fen::St32(r, r[4] + kSvcqLinkRecordState, kSvcqLinkStateFailed);
        r[0] = kSvcqLinkPhaseFailed5;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    case kSvcqLinkStateFailed: r[0] = 7; FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    case kSvcqLinkStateRelease: r[0] = 5; FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    default: break;
    }
    if (fen::Ld16(r, r[4] + kSvcqLinkRecordPhase) == kSvcqLinkPhaseIdle) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CALL(ConnMgrStatus);
    FEN_CYCLES(6);
    r[5] = r[0];
    if (r[5] == 5) {
        fen::St16(r, r[4] + kSvcqLinkRecordPhase, kSvcqLinkPhaseConnected);
        fen::St16(r, r[4] + kSvcqLinkRecordLossWatch, 1);
        fen::St8(r, r[4] + kSvcqLinkRecordFinal, 1);
        r[0] = 4;
    } else if (static_cast<s32>(r[5]) >= 0) {
        r[0] = 2;
    } else if (static_cast<s32>(r[5]) >= -10) {
        fen::St8(r, r[4] + kSvcqLinkRecordFinal, 1);
        r[0] = kSvcqErrorFatal;
        r[1] = fen::Ld32(r, kSvcqLinkStepDetailPool);
        FEN_CALL_NTH(SvcqSetError, 2);
        fen::St16(r, r[4] + kSvcqLinkRecordPhase, kSvcqLinkPhaseFailed9);
        r[0] = kSvcqLinkPhaseFailed9;
    } else {
        FEN_DO(ConnectionLost(f, r));
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Asks for the stop check once the manager has a result; 1 when the failure
// is final.
FEN_FUNC(SvcqLinkStopCheck) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = LinkRecord(r, kSvcqLinkGlobalsPoolStopCheck);
    if (r[4] == 0 || fen::Ld32(r, r[4] + kSvcqLinkRecordResult) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    fen::St16(r, r[4] + kSvcqLinkRecordPhase, kSvcqLinkPhaseStopCheck);
    FEN_CALL(SvcqLinkStep);
    r[0] = fen::Ld8(r, r[4] + kSvcqLinkRecordFinal) != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// The event side of the link by its state: ends or watches the connection,
// runs the settings exchange, hands the ready settings over.
FEN_FUNC(SvcqLinkEventStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = LinkRecord(r, kSvcqLinkGlobalsPoolEventStep);
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(4);
    switch (fen::Ld32(r, r[4] + kSvcqLinkRecordState)) {
    case kSvcqLinkStateExchange:
        fen::St32(r, r[4] + kSvcqLinkRecordResult, 0);
        FEN_CALL(SysgSettingsExchange);
        fen::St32(r, r[4] + kSvcqLinkRecordState, r[0]);
        break;
    case kSvcqLinkStateReady:
        FEN_CALL_NTH(SysgForwardPair, 1);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, 8);
        r[0] = r[4] + kSvcqLinkRecordTasks;
        r[1] = r[4] + kSvcqLinkRecordAreaB;
        r[2] = fen::Ld32(r, r[4] + kSvcqLinkRecordWord84);
        r[3] = r[4] + kSvcqLinkRecordAreaC;
        FEN_CALL(SvcqLinkConnect);
        r[fen::SP] += 8;
        fen::St32(r, r[4] + kSvcqLinkRecordState, kSvcqLinkStateConnect);
        break;
    case kSvcqLinkStateExchangeFailed:
        FEN_CALL_NTH(SysgForwardPair, 2);
        fen::St32(r, r[4] + kSvcqLinkRecordResult, 0xFFFFFFFF);
        fen::St8(r, r[4] + kSvcqLinkRecordFinal, 1);
        break;
    case kSvcqLinkStateFailed:
    case kSvcqLinkStateRelease: break;
    default:
        r[0] = fen::Ld16(r, r[4] + kSvcqLinkRecordPhase);
        if (r[0] == kSvcqLinkPhaseStarted) {
            FEN_CALL(ConnMgrStep);
            fen::St32(r, r[4] + kSvcqLinkRecordResult, r[0]);
        } else if (r[0] == kSvcqLinkPhaseConnected && fen::Ld16(r, r[4] + kSvcqLinkRecordLossWatch) != 0) {
            FEN_CALL(ConnMgrIrqGuardedWord);
            if (r[0] != kCmsConnected) {
                fen::St16(r, r[4] + kSvcqLinkRecordLossWatch, 0);
                fen::St16(r, r[4] + kSvcqLinkRecordPhase, kSvcqLinkPhaseLost);
            }
        }
        break;
    }
    FEN_POP_RETURN(kR4);
}

// Every pass of the main step: the event step, and error 8 once the
// established link is found lost.
FEN_FUNC(SvcqLinkWatch) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(SvcqLinkEventStep);
    FEN_CALL(SvcqLinkLost);
    if (r[0] == 0) FEN_POP_RETURN(kR3);
    FEN_CALL(ConnMgrLinkByte23);
    FEN_CYCLES(6);
    if (r[0] > kSvcqLinkSlotLimit) r[0] = kSvcqLinkSlotLimit;
    r[1] = fen::Ld32(r, kSvcqLinkLostBasePool) - r[0];
    r[0] = kSvcqLinkErrorLost;
    FEN_CALL(SvcqSetError);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// 1 while the record says the link was lost.
FEN_FUNC(SvcqLinkLost) {
    FEN_CYCLES(5);
    r[1] = LinkRecord(r, kSvcqLinkGlobalsPoolLost);
    r[0] = r[1] != 0 && fen::Ld16(r, r[1] + kSvcqLinkRecordPhase) == kSvcqLinkPhaseLost ? 1 : 0;
    FEN_RETURN_LR();
}

// Ends the link and waits for it: the settings exchange to its end, or the
// manager's stop, polled every 10 ms.
FEN_FUNC(SvcqLinkShutdown) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = LinkRecord(r, kSvcqLinkGlobalsPoolShutdown);
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    if (fen::Ld16(r, r[4] + kSvcqLinkRecordPhase) == kSvcqLinkPhaseIdle) {
        if (fen::Ld32(r, r[4] + kSvcqLinkRecordState) == kSvcqLinkStateExchange) {
            FEN_CALL(SysgExchangeEndScan);
            do {
                FEN_CYCLES(4);
                FEN_CALL(SysgSettingsExchange);
            } while (r[0] < 2 || r[0] > 4);
            FEN_CALL(SysgForwardPair);
        }
    } else {
        for (;;) {
            FEN_CYCLES(4);
            FEN_CALL(ConnMgrRequestStop);
            if (r[0] != 0) break;
            r[0] = 10;
            FEN_CALL(SysThreadSleep);
        }
    }
    fen::St32(r, LinkGlobals(r, kSvcqLinkGlobalsPoolShutdown) + kSvcqLinkGlobalsRecord, 0);
    FEN_POP_RETURN(kR4);
}

// One step of a polled release; 1 once the record is given up.
FEN_FUNC(SvcqLinkRelease) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = LinkRecord(r, kSvcqLinkGlobalsPoolRelease);
    if (r[4] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::Ld16(r, r[4] + kSvcqLinkRecordPhase);
    if (r[0] == kSvcqLinkPhaseFailed9) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    if (r[0] == kSvcqLinkPhaseIdle) {
        r[0] = fen::Ld32(r, r[4] + kSvcqLinkRecordState);
        if (r[0] == kSvcqLinkStateExchange) {
            FEN_CALL(SysgExchangeEndScan);
            fen::St32(r, r[4] + kSvcqLinkRecordState, kSvcqLinkStateRelease);
            r[0] = 0;
            FEN_POP_RETURN(kR4);
        }
        if (r[0] == kSvcqLinkStateRelease) {
            FEN_CALL(SysgSettingsExchange);
            if (r[0] == 1) {
                r[0] = 0;
                FEN_POP_RETURN(kR4);
            }
            if (r[0] >= 2 && r[0] <= 4) FEN_CALL(SysgForwardPair);
        }
    } else {
        fen::St16(r, r[4] + kSvcqLinkRecordPhase, kSvcqLinkPhaseRelease);
        FEN_CALL(ConnMgrRequestStop);
        if (r[0] == 0) FEN_POP_RETURN(kR4);
    }
    fen::St32(r, LinkGlobals(r, kSvcqLinkGlobalsPoolRelease) + kSvcqLinkGlobalsRecord, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

namespace {
// The frame of the information collection: the access-point text, the link
// name's length, the saved interrupt state.
constexpr u32 kInfoApText = 0, kInfoNameLength = 12, kInfoIrq = 16, kInfoFrame = 24;
} // namespace

// Describes the established link for the HTTP client; 1 when it could.
FEN_FUNC(SvcqLinkInfoCollect) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kInfoFrame;
    r[4] = r[0];
    for (u32 i = 0; i < kSvcqLinkInfoBytes; i += 4) fen::St32(r, r[4] + i, 0);
    fen::St32(r, r[4] + kSvcqLinkInfoDigit, 0xFF);
    FEN_CALL(SvcqLinkStep);
    if (r[0] != 4) {
        r[0] = 0;
        r[fen::SP] += kInfoFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CALL(ConnMgrLinkByte23);
    fen::St32(r, r[4] + kSvcqLinkInfoSlot, r[0]);
    if (r[0] > kSvcqLinkSlotLimit) {
        fen::St32(r, r[4] + kSvcqLinkInfoSlot, kSvcqLinkSlotLimit);
        r[0] = 0;
        r[fen::SP] += kInfoFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    // The manager's block is read with interrupts off.
    FEN_CALL(SysIrqDisable);
    fen::St32(r, r[fen::SP] + kInfoIrq, r[0]);
    FEN_CALL(IpLinkInfoIfConnected);
    r[5] = r[0];
    r[1] = 6;
    FEN_CALL_NTH(SysDCacheInvalidateRange, 1);
    FEN_CYCLES(6);
    if (r[5] == 0) {
        r[0] = fen::Ld32(r, r[fen::SP] + kInfoIrq);
        FEN_CALL_NTH(SysIrqRestore, 1);
        r[0] = 0;
        r[fen::SP] += kInfoFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    for (u32 i = 0; i < 6; i++) fen::St8(r, r[4] + kSvcqLinkInfoAddress + i, fen::Ld8(r, r[5] + i));
    if (fen::Ld32(r, r[4] + kSvcqLinkInfoSlot) <= 2) {
        r[0] = r[fen::SP] + kInfoNameLength;
        FEN_CALL(ConnMgrCopyLinkInfo);
        r[5] = r[0];
        r[1] = kLinkNameBytes;
        FEN_CALL_NTH(SysDCacheInvalidateRange, 2);
        if (r[5] == 0) {
            r[0] = fen::Ld32(r, r[fen::SP] + kInfoIrq);
            FEN_CALL_NTH(SysIrqRestore, 2);
            r[0] = 0;
            r[fen::SP] += kInfoFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        // The name field holds 32 bytes and its zero: a longer length from
        // the manager must not run into the address after it.
        r[6] = fen::Ld16(r, r[fen::SP] + kInfoNameLength);
        if (r[6] > kLinkNameBytes) r[6] = kLinkNameBytes;
        for (u32 i = 0; i < r[6]; i++) {
            FEN_CYCLES(3);
            fen::St8(r, r[4] + kSvcqLinkInfoName + i, fen::Ld8(r, r[5] + i));
        }
    }
    r[0] = fen::Ld32(r, r[fen::SP] + kInfoIrq);
    FEN_CALL_NTH(SysIrqRestore, 3);
    r[0] = r[fen::SP] + kInfoApText;
    FEN_CALL(ConnMgrCopyApRecord);
    FEN_CYCLES(6);
    if (r[0] != 0) {
        r[0] = fen::Ld8(r, r[fen::SP] + kInfoApText);
        fen::St32(r, r[4] + kSvcqLinkInfoDigit, r[0] - '0' <= 9 ? r[0] - '0' : 0xFF);
        for (u32 i = 1; i < kApTextBytes; i++)
            fen::St8(r, r[4] + kSvcqLinkInfoApText + i - 1, fen::Ld8(r, r[fen::SP] + kInfoApText + i));
    } else {
        fen::St32(r, r[4] + kSvcqLinkInfoDigit, 0xFF);
    }
    r[0] = 1;
    r[fen::SP] += kInfoFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
