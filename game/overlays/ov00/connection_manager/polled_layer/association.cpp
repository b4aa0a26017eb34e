// Layer 2's association with the chosen access point: which stored settings
// it belongs to, its key, up to three attempts through layer 1, and the stop
// sequence that takes the network and then layer 1 down one step per call.
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"

using namespace ov00;

namespace {
inline u32 Status(u32 work, u32 i) { return work + kCwCandStatus + fen::Lsl(i, 2); }
inline u32 Desc(u32 work, u32 i) { return work + kCwCandDesc + i * kCmCandDescBytes; }
inline u32 NameEntry(u32 work, u32 j) { return work + kCwNames + j * kCmNameEntryBytes; }
inline u32 KeyChoice(u32* r, u32 work) { return fen::Lsr(fen::Ld8(r, work + kCwOptions), 2) & 3; }
inline void SetKeyChoice(u32* r, u32 work, u32 v) {
    fen::St8(r, work + kCwOptions, (fen::Ld8(r, work + kCwOptions) & ~0xCu) | (v & 3) << 2);
}
// Refuses the selected candidate with `outcome`; r4 = work. Stage 9.
inline void Refuse(u32* r, u32 outcome) {
    fen::St8(r, r[4] + kCwAttempts, 0);
    fen::St8(r, Status(r[4], fen::Ld8(r, r[4] + kCwSelected)) + kCcsOutcome, outcome);
    r[0] = kCmStageRefused;
}
} // namespace

// Stages 7 and 8.
FEN_FUNC(ConnMgrStepConnect) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(ConnMgrStage);
    r[4] = r[0];
    r[0] = kCmAreaWork;
    FEN_CALL(ConnMgrArea);
    if (r[4] == kCmStageSelected) {
        FEN_CALL(ConnMgrPrepareConnect);
    } else if (r[4] == kCmStageAssociating) {
        FEN_CALL(ConnMgrAwaitConnect);
    } else {
        r[0] = r[4];
    }
    FEN_POP_RETURN(kR4);
}

// Stage 7: the candidate's settings and key; refused when its privacy bit
// and the key disagree.
FEN_FUNC(ConnMgrPrepareConnect) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = Desc(r[4], fen::Ld8(r, r[4] + kCwSelected));
    FEN_CALL(ConnMgrPickKind);
    fen::St8(r, r[4] + kCwKind, r[0]);
    r[6] = r[0] & 0xFF;
    r[0] = r[4] + kCwSecurity;
    r[1] = 0;
    r[2] = kCmSecurityBytes;
    FEN_CALL(SysByteFill);
    r[0] = r[4];
    r[1] = r[6];
    r[2] = r[4] + kCwSecurity;
    FEN_CALL(ConnMgrBuildSecurity);
    FEN_CYCLES(10);
    SetKeyChoice(r, r[4], r[0] == 1 ? 1 : 0);
    r[1] = fen::Ld16(r, r[5] + kCcdCapability) & (1u << 4);
    const bool key = r[0] == 1, privacy = r[1] != 0;
    // A kind-6 network's name carries a tenth byte when it is set up.
    if ((!key && !privacy) || (key && privacy && (r[6] != 6 || fen::Ld8(r, r[5] + kCcdName + 9) != 0))) {
        fen::St8(r, r[4] + kCwAttempts, 0);
        fen::St8(r, r[4] + kCwRefusal, 0);
        r[0] = kCmStageAssociating;
    } else {
        fen::St8(r, Status(r[4], fen::Ld8(r, r[4] + kCwSelected)) + kCcsOutcome, kCmOutcomeKey);
        r[0] = kCmStageRefused;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Stage 8: each time layer 1 is idle again one more attempt (three at most,
// the later ones by the refusal reason); the link up leads to stage 10.
FEN_FUNC(ConnMgrAwaitConnect) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = Desc(r[4], fen::Ld8(r, r[4] + kCwSelected));
    FEN_CALL(ConnMgrIrqGuardedWord);
    if (r[0] == kCmL1Idle) {
        r[0] = r[4];
        FEN_CALL(ConnMgrOptionPairA);
        r[6] = r[0];
        r[1] = (fen::Ld8(r, r[4] + kCwAttempts) + 1) & 0xFF;
        fen::St8(r, r[4] + kCwAttempts, r[1]);
        if (r[1] > 3) {
            Refuse(r, kCmOutcomeAttempts);
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        if (r[1] == 2 || r[1] == 3) {
            r[2] = fen::Ld8(r, r[4] + kCwRefusal);
            if (r[2] == 1) {
                SetKeyChoice(r, r[4], 0);
            } else if (r[2] == 2) {
                Refuse(r, kCmOutcomeKey);
                FEN_POP_RETURN(kR4 | kR5 | kR6);
            } else if (r[2] == 3) {
                Refuse(r, kCmOutcomeFull);
                FEN_POP_RETURN(kR4 | kR5 | kR6);
            } else if (r[1] == 3) {
                SetKeyChoice(r, r[4], 0);
            }
        }
        r[0] = r[4];
        FEN_CALL(ConnMgrOptionPairB);
        r[2] = r[6] | r[0];
        r[0] = r[5];
        r[1] = r[4] + kCwSecurity;
        FEN_CALL(ConnMgrApConfigure);
        r[0] = kCmStageAssociating;
    } else if (r[0] == kCmL1Connected) {
        fen::St8(r, r[4] + kCwAttempts, 0);
        FEN_CALL(SysTickGet);
        fen::St32(r, r[4] + kCwTick, r[0]);
        fen::St32(r, r[4] + kCwTick + 4, r[1]);
        r[0] = kCmStageIpStart;
    } else {
        r[0] = kCmStageAssociating;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The network kind of the selected candidate: its fixed family or the first
// name entry it matches; further matches are marked and taken one by one on
// later calls.
FEN_FUNC(ConnMgrPickKind) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = Desc(r[4], fen::Ld8(r, r[4] + kCwSelected));
    r[6] = fen::Ld16(r, r[5] + kCcdNameLength);
    r[8] = 0; // kind
    r[7] = 0; // matches
    if ((fen::Ld8(r, r[4] + kCwSelector) & 0xC0) == 0) {
        if (r[6] == kCmNameBytes) {
            r[0] = r[5];
            FEN_CALL(ConnMgrFixedKindCheck);
            if (static_cast<s32>(r[0]) > 0) r[8] = r[0], r[7] = 1;
        } else if (r[6] == 8) {
            r[0] = r[5];
            FEN_CALL(ConnMgrMatchFixedName);
            if (r[0] != 0) r[8] = r[0], r[7] = 1;
        }
        for (r[9] = 0; r[9] < fen::Ld8(r, r[4] + kCwNameCount); r[9]++) {
            FEN_CYCLES(10);
            if (fen::Ld8(r, NameEntry(r[4], r[9]) + kCneLength) != r[6]) continue;
            r[0] = r[5] + kCcdName;
            r[1] = NameEntry(r[4], r[9]) + kCneName;
            r[2] = r[6];
            FEN_CALL(StrCompareN);
            if (r[0] != 0) continue;
            if (r[7] == 0) {
                r[8] = fen::Ld8(r, NameEntry(r[4], r[9]) + kCneKind);
            } else {
                r[1] = NameEntry(r[4], r[9]) + kCneStatus;
                fen::St8(r, r[1], (fen::Ld8(r, r[1]) & 0x0F) | 0x10);
                fen::St8(r, r[4] + kCwSelector, (fen::Ld8(r, r[4] + kCwSelector) & 0x3F) | 0x40);
            }
            r[7]++;
        }
    } else {
        for (r[3] = 0; r[3] < fen::Ld8(r, r[4] + kCwNameCount); r[3]++) {
            FEN_CYCLES(8);
            r[1] = NameEntry(r[4], r[3]) + kCneStatus;
            if (fen::Lsr(fen::Ld8(r, r[1]), 4) != 1) continue;
            if (r[7] == 0) {
                fen::St8(r, r[1], fen::Ld8(r, r[1]) & 0x0F);
                r[8] = fen::Ld8(r, NameEntry(r[4], r[3]) + kCneKind);
            }
            r[7]++;
        }
        if (r[7] == 1) fen::St8(r, r[4] + kCwSelector, fen::Ld8(r, r[4] + kCwSelector) & 0x3F);
    }
    r[0] = r[8] & 0xFF;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Fills the security block for a network kind; 1 when it has a key mode.
FEN_FUNC(ConnMgrBuildSecurity) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    if (r[1] <= 2) {
        r[3] = r[4] + fen::Lsl(r[1], 8);
        fen::St8(r, r[5] + kCsbMode, fen::Ld8(r, r[3] + kCssKeyMode) & 3);
        r[0] = r[3] + kCssKey;
        r[1] = r[5] + kCsbKey;
        r[2] = 16;
        FEN_CALL_NTH(SysByteCopy, 1);
    } else if (r[1] <= 5) {
        r[3] = r[4] + fen::Lsl(r[1] - 3, 8);
        fen::St8(r, r[5] + kCsbMode, 1);
        r[0] = r[3] + kCssKey2;
        r[1] = r[5] + kCsbKey;
        r[2] = 5;
        FEN_CALL_NTH(SysByteCopy, 2);
    } else if (r[1] == 6 || r[1] == 7) {
        fen::St8(r, r[5] + kCsbMode, 2);
        r[3] = r[1];
        r[0] = Desc(r[4], fen::Ld8(r, r[4] + kCwSelected)) + kCcdName;
        r[1] = r[5] + kCsbKey;
        if (r[3] == 6) {
            FEN_CALL(ConnMgrForwardAt12);
        } else {
            FEN_CALL(ConnMgrCodedKey);
        }
    }
    r[0] = fen::Ld8(r, r[5] + kCsbMode) != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// The association's option pair of option A.
FEN_FUNC(ConnMgrOptionPairA) {
    FEN_CYCLES(4);
    r[0] = (fen::Ld8(r, r[0] + kCwOptions) & 3) == 1 ? 0x30000 : 0x20000;
    FEN_RETURN_LR();
}

// The association's option pair of the key choice.
FEN_FUNC(ConnMgrOptionPairB) {
    FEN_CYCLES(4);
    r[0] = KeyChoice(r, r[0]) == 1 ? 0xC0000 : 0x80000;
    FEN_RETURN_LR();
}

// One step of the stop sequence on a stage byte: the connection test, then
// the socket layer, then layer 1. 1 once layer 1 is gone or has failed.
FEN_FUNC(ConnMgrStopStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld8(r, r[4]);
    if (r[1] <= kCmStageIpStart) {
        FEN_CALL(ConnMgrLinkStopStep);
        if (r[0] == 1) {
            fen::St8(r, r[4], kCmStageNone);
            r[0] = 1;
        } else if (r[0] == 0xFFFFFFFF) {
            fen::St8(r, r[4], kCmStageFailed);
            r[0] = 1;
        } else {
            r[0] = 0;
        }
    } else if (r[1] == 14) {
        FEN_CALL(SvcqWorkerCancel);
        FEN_CALL(SvcqWorkerRelease);
        fen::St8(r, r[4], 12);
        r[0] = 0;
    } else if (r[1] <= kCmStageStopping) {
        FEN_CALL(ConnMgrIpShutdown);
        if (r[0] == 1) fen::St8(r, r[4], kCmStageIpStart);
        r[0] = 0;
    } else {
        r[0] = 0;
    }
    FEN_POP_RETURN(kR4);
}

// One step of taking layer 1 down from whatever state it is in.
FEN_FUNC(ConnMgrLinkStopStep) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    FEN_CALL(ConnMgrIrqGuardedWord);
    switch (r[0]) {
    case 0: r[0] = 1; break;
    case kCmL1Closed:
        FEN_CALL(ConnMgrRelease);
        r[0] = 0;
        break;
    case kCmL1Idle:
        FEN_CALL(ConnMgrSendCmd6);
        r[0] = 0;
        break;
    case kCmL1Scanning:
        FEN_CALL(ConnMgrScanStop);
        r[0] = 0;
        break;
    case kCmL1Connected:
        FEN_CALL(ConnMgrSendCmd19);
        r[0] = 0;
        break;
    case kCmL1Failed:
        r[0] = kCmResultLayer1;
        FEN_CALL(ConnMgrSetResult);
        r[0] = 0xFFFFFFFF;
        break;
    case kCmL1OpenUnqueued:
        FEN_CALL(ConnMgrDriverClose);
        r[0] = 0;
        break;
    default: r[0] = 0; break;
    }
    FEN_POP_RETURN(0);
}
