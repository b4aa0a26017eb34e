// Layer 2 of the connection manager: the client-supplied areas, the control
// record with its stage and peak fields, the polled public operations and the
// direct access point. The step routines of each stage live beside this file.
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"

using namespace ov00;

namespace {
inline u32 AreaTable(u32* r) { return fen::Ld32(r, kCmAreaTablePool); }
inline u32 Control(u32* r) { return fen::Ld32(r, AreaTable(r) + kCmAtControl); }
inline u32 Work(u32* r) { return fen::Ld32(r, AreaTable(r) + kCmAtWork); }
inline bool LinkStage(u32 stage) { return stage - kCmStageIpStart <= kCmStageConnected - kCmStageIpStart; }

// ConnMgrAreaAlloc(bit, size) with the result stored in table word `word`.
fen::Flow AllocInto(fen::Frame& f, u32* r, u32 bit, u32 size, u32 word, u32 nth) {
    r[0] = bit;
    r[1] = size;
    FEN_CALL_NTH(ConnMgrAreaAlloc, nth);
    fen::St32(r, r[5] + word, r[0]);
    return fen::Flow::Next;
}

fen::Flow ZeroArea(fen::Frame& f, u32* r, u32 word, u32 size, u32 nth) {
    r[0] = 0;
    r[1] = fen::Ld32(r, r[5] + word);
    r[2] = size;
    FEN_CALL_NTH(SysCpuFill32, nth);
    return fen::Flow::Next;
}

// Releases area `bit` when it is allocated (mask read afresh); r4 = control.
fen::Flow ReleaseIfHeld(fen::Frame& f, u32* r, u32 bit, u32 size, u32 nthConnMgrArea, u32 nthRegister) {
    FEN_CYCLES(6);
    r[0] = fen::Ld8(r, r[4] + kCcAllocMask);
    if ((r[0] & bit) == 0) return fen::Flow::Next;
    fen::St8(r, r[4] + kCcAllocMask, r[0] & ~bit);
    r[0] = bit;
    FEN_CALL_NTH(ConnMgrArea, nthConnMgrArea);
    r[1] = r[0];
    r[0] = bit;
    r[2] = size;
    r[12] = fen::Ld32(r, r[4] + kCcRelease);
    FEN_CALL_ADDRESS_NTH(r[12], nthRegister);
    return fen::Flow::Next;
}
} // namespace

// Allocates and clears the five areas, takes over the configuration, loads
// the stored settings slots and registers the layer-1 record. 1 started.
FEN_FUNC(ConnMgrStart) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, kCmAreaTableStartPool);
    r[6] = fen::Ld32(r, kCmWorkBytesStartPool);
    r[0] = kCmAreaControl;
    r[1] = kCmControlBytes;
    r[12] = fen::Ld32(r, r[4] + kCmScAlloc);
    FEN_CALL_ADDRESS(r[12]);
    fen::St32(r, r[5] + kCmAtControl, r[0]);
    FEN_DO(ZeroArea(f, r, kCmAtControl, kCmControlBytes, 1));
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, r[5] + kCmAtControl);
    fen::St32(r, r[1] + kCcAlloc, fen::Ld32(r, r[4] + kCmScAlloc));
    fen::St32(r, r[1] + kCcRelease, fen::Ld32(r, r[4] + kCmScRelease));
    fen::St8(r, r[1] + kCcStage, kCmStageOpen);
    fen::St8(r, r[1] + kCcPeakStage, kCmStageOpen);
    fen::St8(r, r[1] + kCcAllocMask, kCmAreaControl);
    FEN_DO(AllocInto(f, r, kCmAreaWork, r[6], kCmAtWork, 1));
    FEN_DO(AllocInto(f, r, kCmAreaRecord, kCmRecordBytes, kCmAtRecord, 2));
    FEN_DO(AllocInto(f, r, kCmAreaSockConfig, kCmSockConfigBytes, kCmAtSockConfig, 3));
    FEN_DO(AllocInto(f, r, kCmAreaHooks, kCmHooksBytes, kCmAtHooks, 4));
    FEN_DO(ZeroArea(f, r, kCmAtWork, r[6], 2));
    FEN_DO(ZeroArea(f, r, kCmAtRecord, kCmRecordBytes, 3));
    FEN_DO(ZeroArea(f, r, kCmAtSockConfig, kCmSockConfigBytes, 4));
    FEN_DO(ZeroArea(f, r, kCmAtHooks, kCmHooksBytes, 5));
    FEN_CYCLES(20);
    r[2] = fen::Ld32(r, r[5] + kCmAtWork);
    fen::St8(r, r[2] + kCwOpenByte, fen::Ld8(r, r[4] + kCmScOpenByte));
    r[0] = fen::Ld8(r, r[2] + kCwOptions);
    fen::St8(r, r[2] + kCwOptions, (r[0] & ~3u) | (fen::Ld8(r, r[4] + kCmScOptionA) & 3));
    r[3] = fen::Ld32(r, r[5] + kCmAtHooks);
    fen::St32(r, r[3] + kCahAlloc, fen::Ld32(r, r[4] + kCmScAlloc));
    fen::St32(r, r[3] + kCahRelease, fen::Ld32(r, r[4] + kCmScRelease));
    fen::St32(r, r[3] + 8, 0);
    r[0] = fen::Ld8(r, r[2] + kCwSelector);
    r[0] = (r[0] & ~0xFu) | (fen::Ld8(r, r[4] + kCmScSelector) & 0xF);
    r[0] = (r[0] & ~0x30u) | (fen::Ld8(r, r[4] + kCmScByte11) & 3) << 4;
    fen::St8(r, r[2] + kCwSelector, r[0]);
    r[0] = r[2];
    FEN_CALL(SvcAuxSettingsReadConn);
    r[0] = fen::Ld32(r, r[5] + kCmAtRecord);
    r[1] = kCmRecordBytes;
    FEN_CALL(ConnMgrInit);
    FEN_CYCLES(4);
    if (r[0] == 1 || r[0] > 4) {
        FEN_CALL(ConnMgrReleaseAll);
        r[0] = 0;
    } else {
        r[0] = 1;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// One step of the current stage; 0 while running, 1 or 2 connected, -1 failed.
FEN_FUNC(ConnMgrStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_CALL(ConnMgrStage);
    r[4] = r[0];
    FEN_CYCLES(4);
    if (r[4] == kCmStageOpen) {
        FEN_CALL(ConnMgrStepOpen);
    } else if (r[4] < kCmStageSelected) {
        // The search reads the candidate table the driver's notifications rearrange.
        FEN_CALL(SysIrqDisable);
        r[6] = r[0];
        FEN_CALL(ConnMgrStepSearch);
        r[5] = r[0];
        FEN_CALL_NTH(ConnMgrSetStage, 1);
        r[0] = r[6];
        FEN_CALL(SysIrqRestore);
        r[0] = r[5];
    } else if (r[4] <= kCmStageAssociating) {
        FEN_CALL(ConnMgrStepConnect);
    } else if (r[4] == kCmStageRefused) {
        FEN_CALL(ConnMgrStepLink);
    } else if (r[4] <= kCmStageRecordLink) {
        FEN_CALL(ConnMgrStepNetwork);
    } else if (r[4] == kCmStageStopping) {
        FEN_CALL(ConnMgrStepStopping);
    } else {
        r[0] = r[4];
    }
    r[5] = r[0];
    FEN_CALL_NTH(ConnMgrSetStage, 2);
    FEN_CYCLES(4);
    if (r[5] == kCmStageConnected) {
        FEN_CALL(ConnMgrFinishResult);
        r[4] = r[0];
        FEN_CALL_NTH(ConnMgrReleaseSearch, 1);
        r[0] = r[4];
    } else if (r[5] == kCmStageFailed) {
        FEN_CALL_NTH(ConnMgrReleaseSearch, 2);
        r[0] = 0xFFFFFFFF;
    } else {
        r[0] = 0;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Progress for the client: 0 starting, 1 searching, 2 associating, 3 network
// set-up, 4 recovering or stopping, 5 connected, else the error code.
FEN_FUNC(ConnMgrStatus) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(ConnMgrStage);
    FEN_CYCLES(6);
    switch (r[0]) {
    case 0:
    case 1: r[0] = 0; break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6: r[0] = 1; break;
    case 7:
    case 8: r[0] = 2; break;
    case 9:
    case 11:
    case 17: r[0] = 4; break;
    case 10:
    case 12:
    case 13:
    case 14:
    case 15: r[0] = 3; break;
    case 16: r[0] = 5; break;
    default: FEN_CALL(ConnMgrErrorCode); break;
    }
    FEN_POP_RETURN(0);
}

// The link's kind while the network is up (stages 10 to 16), else 255.
FEN_FUNC(ConnMgrLinkByte23) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(ConnMgrStage);
    FEN_CYCLES(5);
    r[0] = LinkStage(r[0]) ? fen::Ld8(r, Control(r) + kCcLinkKind) : 0xFF;
    FEN_POP_RETURN(0);
}

// Copies the access point's identifier when the link has one (kinds 4 and 8).
FEN_FUNC(ConnMgrCopyApRecord) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(ConnMgrStage);
    FEN_CYCLES(6);
    if (LinkStage(r[0])) {
        r[0] = Control(r);
        r[1] = fen::Ld8(r, r[0] + kCcLinkKind);
        if (r[1] == 4 || r[1] == 8) {
            r[0] += kCcApIdent;
            r[1] = r[4];
            r[2] = kCmApIdentBytes;
            FEN_CALL(SysByteCopy);
            r[0] = 1;
            FEN_POP_RETURN(kR4);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// One step of the stop sequence; 1 once every area is released.
FEN_FUNC(ConnMgrRequestStop) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(ConnMgrStage);
    fen::St8(r, r[fen::SP], r[0]);
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[fen::SP]);
    if (r[0] == kCmStageNone || r[0] == kCmStageFailed) {
        FEN_CALL(ConnMgrReleaseAll);
        r[0] = 1;
        FEN_POP_RETURN(kR3);
    }
    r[0] = r[fen::SP];
    FEN_CALL(ConnMgrStopStep);
    r[0] = fen::Ld8(r, r[fen::SP]);
    FEN_CALL(ConnMgrSetStage);
    r[0] = 0;
    FEN_POP_RETURN(kR3);
}

// Makes slot 0 the one access point to search for, with the identifier and
// link kind the client reports it under.
FEN_FUNC(ConnMgrSetDirectAp) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = kCmAreaControl;
    FEN_CALL(ConnMgrArea);
    r[8] = r[0];
    FEN_CYCLES(3);
    if (r[7] != 0) {
        r[0] = r[7];
        r[1] = r[8] + kCcApIdent;
        r[2] = kCmApIdentBytes;
        FEN_CALL(SysByteCopy);
    } else {
        r[0] = r[8] + kCcApIdent;
        r[1] = 0;
        r[2] = kCmApIdentBytes;
        FEN_CALL(SysByteFill);
    }
    FEN_CYCLES(6);
    fen::St8(r, r[8] + kCcDirectKind, fen::InArg<u8>(r, f, 0));
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(ConnMgrFillDirectSlot);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Writes a name and key into slot 0 and limits the search to it; returns the
// slot's key-mode byte.
FEN_FUNC(ConnMgrFillDirectSlot) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = kCmAreaWork;
    FEN_CALL(ConnMgrArea);
    r[7] = r[0];
    r[1] = fen::Ld8(r, r[7] + kCwSelector);
    fen::St8(r, r[7] + kCwSelector, (r[1] & 0xF0) | 1);
    r[0] = r[7] + kCwSlots;
    r[1] = 0;
    r[2] = kCmSlotCopyBytes;
    FEN_CALL(SysByteFill);
    for (r[0] = 0; r[0] < kCmNameBytes; r[0]++) {
        FEN_CYCLES(6);
        r[1] = fen::Ld8(r, r[4] + r[0]);
        if (r[1] == 0) break;
        fen::St8(r, r[7] + kCssName + r[0], r[1]);
    }
    FEN_CYCLES(4);
    if (r[5] != 0 && r[6] != 0) {
        r[2] = r[6] == 1 ? 5 : r[6] == 2 ? 13 : 16;
        r[0] = r[5];
        r[1] = r[7] + kCssKey;
        FEN_CALL(SysByteCopy);
        r[0] = fen::Ld8(r, r[7] + kCssKeyMode);
        fen::St8(r, r[7] + kCssKeyMode, (r[0] & ~3u) | (r[6] & 3));
    } else {
        r[0] = fen::Ld8(r, r[7] + kCssKeyMode);
        fen::St8(r, r[7] + kCssKeyMode, r[0] & ~3u);
    }
    r[0] = fen::Ld8(r, r[7] + kCssKeyMode);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Copies a client's edited settings into one of the work area's slots.
FEN_FUNC(ConnMgrCopyConfig) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[2] = r[0];
    r[0] = r[1];
    r[1] = Work(r) + fen::Lsl(r[2], 8);
    r[2] = kCmSlotCopyBytes;
    FEN_CALL(SysCpuCopy32);
    FEN_POP_RETURN(0);
}

// Takes one area from the client unless its bit is already held; 0 then.
FEN_FUNC(ConnMgrAreaAlloc) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[2] = Control(r);
    r[3] = fen::Ld8(r, r[2] + kCcAllocMask);
    if ((r[3] & r[0]) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(0);
    }
    FEN_CYCLES(5);
    fen::St8(r, r[2] + kCcAllocMask, r[3] | r[0]);
    r[12] = fen::Ld32(r, r[2] + kCcAlloc);
    FEN_CALL_ADDRESS(r[12]);
    FEN_POP_RETURN(0);
}

// Gives one held area back to the client; the control record's own release
// also marks layer 2 as not started.
FEN_FUNC(ConnMgrAreaRelease) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = kCmAreaControl;
    FEN_CALL(ConnMgrArea);
    r[7] = r[0];
    FEN_CYCLES(4);
    if (r[7] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    r[0] = fen::Ld8(r, r[7] + kCcAllocMask);
    if ((r[0] & r[4]) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    fen::St8(r, r[7] + kCcAllocMask, r[0] & ~r[4]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[12] = fen::Ld32(r, r[7] + kCcRelease);
    FEN_CALL_ADDRESS(r[12]);
    FEN_CYCLES(3);
    if (r[4] == kCmAreaControl) fen::St32(r, AreaTable(r) + kCmAtControl, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Releases every held area, the control record last.
FEN_FUNC(ConnMgrReleaseAll) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[0] = kCmAreaControl;
    FEN_CALL(ConnMgrArea);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    FEN_DO(ReleaseIfHeld(f, r, kCmAreaWork, fen::Ld32(r, kCmWorkBytesReleaseAllPool), 2, 1));
    FEN_DO(ReleaseIfHeld(f, r, kCmAreaHooks, kCmHooksBytes, 3, 2));
    FEN_DO(ReleaseIfHeld(f, r, kCmAreaSockConfig, kCmSockConfigBytes, 4, 3));
    FEN_DO(ReleaseIfHeld(f, r, kCmAreaRecord, kCmRecordBytes, 5, 4));
    FEN_CYCLES(6);
    r[0] = fen::Ld8(r, r[4] + kCcAllocMask);
    if ((r[0] & kCmAreaControl) != 0) {
        fen::St8(r, r[4] + kCcAllocMask, r[0] & ~kCmAreaControl);
        r[0] = kCmAreaControl;
        r[1] = r[4];
        r[2] = kCmControlBytes;
        r[12] = fen::Ld32(r, r[4] + kCcRelease);
        FEN_CALL_ADDRESS_NTH(r[12], 5);
        fen::St32(r, AreaTable(r) + kCmAtControl, 0);
    }
    FEN_POP_RETURN(kR4);
}

// The address of the first area whose bit is set in r0, 0 for none.
FEN_FUNC(ConnMgrArea) {
    FEN_CYCLES(8);
    r[1] = AreaTable(r);
    if (r[0] & kCmAreaControl)
        r[0] = fen::Ld32(r, r[1] + kCmAtControl);
    else if (r[0] & kCmAreaRecord)
        r[0] = fen::Ld32(r, r[1] + kCmAtRecord);
    else if (r[0] & kCmAreaSockConfig)
        r[0] = fen::Ld32(r, r[1] + kCmAtSockConfig);
    else if (r[0] & kCmAreaHooks)
        r[0] = fen::Ld32(r, r[1] + kCmAtHooks);
    else if (r[0] & kCmAreaWork)
        r[0] = fen::Ld32(r, r[1] + kCmAtWork);
    else
        r[0] = 0;
    FEN_RETURN_LR();
}

// Stores the new stage; a new highest stage up to 15 is noted, and past the
// association also the chosen network's slot and the candidate's outcome.
FEN_FUNC(ConnMgrSetStage) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0] & 0xFF;
    r[5] = Control(r);
    fen::St8(r, r[5] + kCcStage, r[4]);
    r[1] = fen::Ld8(r, r[5] + kCcPeakStage);
    if (r[4] <= kCmStageRecordLink && r[4] > r[1]) {
        FEN_CYCLES(4);
        fen::St8(r, r[5] + kCcPeakStage, r[4]);
        if (r[4] > kCmStageSelected) {
            FEN_CYCLES(10);
            r[6] = Work(r);
            r[0] = fen::Ld8(r, r[6] + kCwKind);
            FEN_CALL(ConnMgrSlotNumber);
            fen::St8(r, r[5] + kCcPeakSlot, r[0]);
            r[0] = fen::Ld8(r, r[6] + kCwSelected);
            r[0] = fen::Ld8(r, r[6] + kCwCandStatus + fen::Lsl(r[0], 2) + kCcsOutcome);
            fen::St8(r, r[5] + kCcPeakOutcome, r[0]);
        }
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The current stage, 0 while layer 2 is not started.
FEN_FUNC(ConnMgrStage) {
    FEN_CYCLES(5);
    r[0] = Control(r);
    if (r[0] != 0) r[0] = fen::Ld8(r, r[0] + kCcStage);
    FEN_RETURN_LR();
}

// Records why layer 2 failed and the stage it failed in.
FEN_FUNC(ConnMgrSetResult) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Control(r);
    fen::St32(r, r[4] + kCcResultKind, r[0]);
    FEN_CALL(ConnMgrStage);
    fen::St8(r, r[4] + kCcResultStage, r[0]);
    FEN_POP_RETURN(kR4);
}

// The stored failure kind.
FEN_FUNC(ConnMgrResult) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, Control(r) + kCcResultKind);
    FEN_RETURN_LR();
}

// Notes the finished link's kind and the identifier its coded name carries;
// an identifier with an unprintable byte is dropped.
FEN_FUNC(ConnMgrNoteLinkKind) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = Control(r);
    r[4] = fen::Ld8(r, r[5] + kCcDirectKind);
    if (r[4] == 0) {
        FEN_CALL(ConnMgrSlotNumber);
        r[4] = r[0];
    }
    fen::St8(r, r[5] + kCcLinkKind, r[4]);
    r[0] = 0;
    FEN_CALL(ConnMgrCopyLinkInfo);
    r[6] = r[0];
    FEN_CYCLES(3);
    if (r[6] != 0) {
        r[1] = kCmNameBytes;
        FEN_CALL(SysDCacheInvalidateRange);
        r[0] = r[6];
        r[1] = r[5] + kCcApIdent;
        FEN_CALL(ConnMgrCodedIdentifier);
    }
    for (r[0] = 0; r[0] < kCmApIdentBytes; r[0]++) {
        FEN_CYCLES(6);
        r[1] = fen::Ld8(r, r[5] + kCcApIdent + r[0]);
        if (r[1] < 32 || r[1] > 126) break;
    }
    if (r[0] < kCmApIdentBytes) {
        for (r[0] = 0; r[0] < kCmApIdentBytes; r[0]++) {
            FEN_CYCLES(4);
            fen::St8(r, r[5] + kCcApIdent + r[0], 0);
        }
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Slot of a network kind: kinds 0 to 2 are slots 0 to 2, a larger kind k is k - 3.
FEN_FUNC(ConnMgrSlotNumber) {
    FEN_CYCLES(3);
    if (r[0] > 2) r[0] = (r[0] - 3) & 0xFF;
    FEN_RETURN_LR();
}

// Gives the search's allocation hooks and work area back once layer 2 is done.
FEN_FUNC(ConnMgrReleaseSearch) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = AreaTable(r);
    r[0] = kCmAreaHooks;
    r[1] = fen::Ld32(r, r[4] + kCmAtHooks);
    r[2] = kCmHooksBytes;
    FEN_CALL_NTH(ConnMgrAreaRelease, 1);
    r[0] = kCmAreaWork;
    r[1] = fen::Ld32(r, r[4] + kCmAtWork);
    r[2] = fen::Ld32(r, kCmWorkBytesReleaseSearchPool);
    FEN_CALL_NTH(ConnMgrAreaRelease, 2);
    FEN_POP_RETURN(kR4);
}

// The connected result: 2 when the connected stored network was also heard
// as another candidate under the same name, else 1.
FEN_FUNC(ConnMgrFinishResult) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = Work(r);
    if (fen::Ld8(r, r[4] + kCwKind) > 5) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[6] = fen::Ld8(r, r[4] + kCwSelected);
    r[7] = r[4] + kCwCandDesc + r[6] * kCmCandDescBytes;
    for (r[5] = 0; r[5] < fen::Ld8(r, r[4] + kCwCandCount); r[5]++) {
        FEN_CYCLES(10);
        if (r[5] == r[6] || fen::Ld8(r, r[4] + kCwCandStatus + fen::Lsl(r[5], 2) + kCcsKind) > 5) continue;
        r[8] = r[4] + kCwCandDesc + r[5] * kCmCandDescBytes;
        r[2] = fen::Ld16(r, r[8] + kCcdNameLength);
        if (r[2] != fen::Ld16(r, r[7] + kCcdNameLength)) continue;
        r[0] = r[7] + kCcdName;
        r[1] = r[8] + kCcdName;
        FEN_CALL(StrCompareN);
        if (r[0] == 0) {
            r[0] = 2;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
