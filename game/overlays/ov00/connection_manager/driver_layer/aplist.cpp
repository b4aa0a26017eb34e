// The scan callback, which reports every access point heard, keeps the list
// of them and moves the scan channel by channel; and the access-point list in
// the caller's buffer, ordered by last sighting, with the queries overlay 2's
// settings application reads it through.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/connection_manager/driver_layer/common.h"
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"

using namespace ov00;
using namespace ov00::connmgr;

namespace {
constexpr u32 kScanCallbackPool = 0x022D62CC, kStopCallbackPool = 0x022D62D0;
constexpr u32 kStartedSitePool = 0x022D62BC, kFoundSitePool = 0x022D62C0, kSweepMaskPool = 0x022D62C4,
              kSweepSitePool = 0x022D62C8, kNoRequestSitePool = 0x022D62D4, kRefusedSitePool = 0x022D62D8,
              kFailedSitePool = 0x022D62DC;
constexpr u32 kScanStatusFound = 5, kNotContinued = 20, kBssidBytes = 6;
constexpr u32 kSpBuffer = 0, kSpSize = 4, kSpChannelBit = 6;

// The list's buffer in r4 when it is usable (a buffer of more than its
// header), else r4 = 0.
void ListBuffer(u32* r) {
    const u32 record = Record(r);
    r[4] = 0;
    if (record == 0) return;
    const u32 buffer = fen::Ld32(r, record + kCmUserBuffer);
    if (buffer != 0 && fen::Ld32(r, record + kCmUserBufferSize) > kConnMgrApListHeaderBytes) r[4] = buffer;
}
u32 Capacity(u32* r) {
    const u32 size = fen::Ld32(r, Record(r) + kCmUserBufferSize);
    return fen::DivU32(size - kConnMgrApListHeaderBytes, kConnMgrApEntryBytes);
}
// Links E (r5) as the list's (r4) new tail.
void Append(u32* r) {
    const u32 tail = fen::Ld32(r, r[4] + kAlTail);
    fen::St32(r, r[5] + kAeNext, 0);
    fen::St32(r, r[5] + kAePrev, tail);
    fen::St32(r, r[4] + kAlTail, r[5]);
    fen::St32(r, tail != 0 ? tail + kAeNext : r[4] + kAlHead, r[5]);
}
// Invalidates the scan result area as scanParams names it.
fen::Flow InvalidateResults(fen::Frame& f, u32* r, u32 nth) {
    r[0] = fen::Ld32(r, r[4] + kCmScanParams + kSpBuffer);
    r[1] = fen::Ld16(r, r[4] + kCmScanParams + kSpSize);
    FEN_CALL_NTH(SysDCacheInvalidateRange, nth);
    return fen::Flow::Next;
}
fen::Flow Done(fen::Frame& f, u32* r) { FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8); }

// State 6: the results, the sweep notice and the next channel's command 38.
fen::Flow Scanning(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kCmPendingOp, kCmOpScanResult);
    if (fen::Ld16(r, r[5] + kCmrpStatus) == kScanStatusFound) {
        FEN_DO(InvalidateResults(f, r, nth));
        for (r[6] = 0; r[6] < fen::Ld16(r, r[5] + kCmrpCount); r[6]++) {
            FEN_CYCLES(10);
            r[7] = fen::Ld32(r, r[5] + kCmrpDescs + 4 * r[6]);
            r[0] = r[7];
            r[1] = fen::Ld16(r, r[5] + kCmrpValues + 2 * r[6]);
            FEN_CALL(ConnMgrApListUpdate);
            r[fen::SP] -= 8;
            fen::OutArg(r, 0, fen::Ld32(r, kFoundSitePool));
            r[0] = kCmOpScanResult;
            r[1] = kCmnCompleted;
            r[2] = r[7];
            r[3] = r[5];
            FEN_CALL_NTH(ConnMgrNotify, 1);
            r[fen::SP] += 8;
        }
    }
    FEN_CYCLES(4);
    const u32 sweepPair = 3u << kCoSweepNoticeShift;
    if ((fen::Ld32(r, r[4] + kCmOptionFlags) & sweepPair) == sweepPair) {
        r[0] = fen::Ld32(r, r[4] + kCmOptionFlags) & fen::Ld32(r, kSweepMaskPool);
        FEN_CALL(ConnMgrBitCount);
        FEN_CYCLES(3);
        r[1] = r[0];
        if (r[1] != 0) {
            r[0] = fen::Ld32(r, r[4] + kCmScanCount);
            FEN_CALL(HookDivU32);
            FEN_CYCLES(3);
            if (r[1] == 0) {
                r[fen::SP] -= 8;
                fen::OutArg(r, 0, fen::Ld32(r, kSweepSitePool));
                r[0] = kCmOpSweep;
                r[1] = kCmnCompleted;
                r[2] = fen::Ld32(r, r[4] + kCmScanCount);
                r[3] = 0;
                FEN_CALL_NTH(ConnMgrNotify, 2);
                r[fen::SP] += 8;
            }
        }
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, r[5] + kCmrpChannel);
    FEN_CALL(ConnMgrLeadingZeros);
    r[0] = 32 - r[0];
    FEN_CALL(ConnMgrNextChannel);
    FEN_CYCLES(6);
    fen::St16(r, r[4] + kCmScanParams + kSpChannelBit, fen::Lsr(fen::Lsl(1, r[0]), 1));
    FEN_DO(InvalidateResults(f, r, nth + 1));
    fen::St32(r, r[4] + kCmScanCount, fen::Ld32(r, r[4] + kCmScanCount) + 1);
    r[0] = fen::Ld32(r, kScanCallbackPool);
    r[1] = r[4] + kCmScanParams;
    FEN_CALL(DrvCmdSend38);
    return fen::Flow::Next;
}
} // namespace

FEN_FUNC(ConnMgrOnScanReply) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[5] = r[0];
    r[4] = Record(r);
    const u32 result = fen::Ld16(r, r[5] + kCmrpResult);
    if (result == 1) {
        FEN_CALL_NTH(ConnMgrResetLink, 1);
        return Done(f, r);
    }
    if (result != 0) {
        FEN_DO(SetState(f, r, kCmsFailed));
        FEN_DO(NotifyPending(f, r, kCmnFailed, 0, 0, fen::Ld32(r, kFailedSitePool)));
        return Done(f, r);
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kCmState) == kCmsScanStarting) {
        FEN_DO(SetState(f, r, kCmsScanning));
        FEN_DO(NotifyPending(f, r, kCmnCompleted, 0, 0, fen::Ld32(r, kStartedSitePool)));
    }
    FEN_CYCLES(3);
    switch (fen::Ld32(r, r[4] + kCmState)) {
    case kCmsScanning: FEN_DO(Scanning(f, r, 1)); break;
    case kCmsScanStopping:
        r[0] = fen::Ld32(r, kStopCallbackPool);
        FEN_CALL(DrvCmdSend11);
        break;
    case kCmsClosing: FEN_CALL_NTH(ConnMgrResetLink, 2); return Done(f, r);
    default: r[0] = kNotContinued; break;
    }
    FEN_DO(CommandRule(f, r, 0, 0, fen::Ld32(r, kNoRequestSitePool), fen::Ld32(r, kRefusedSitePool)));
    return Done(f, r);
}

// (description, value): a known BSSID is refreshed, a new one takes a free
// slot or, when allowed, the oldest entry.
FEN_FUNC(ConnMgrApListUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = Record(r);
    if (r[7] == 0 || fen::Ld8(r, r[7] + kCmApListFrozen) != 0 || fen::Ld16(r, r[5] + kCdMustBeZero) != 0)
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    r[0] = r[5] + kCdBssid;
    FEN_CALL(ConnMgrApListFindByAddr);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_CALL(ConnMgrApListAlloc);
    FEN_CYCLES(2);
    if (r[0] == 0 && fen::Ld32(r, r[7] + kCmApListReplaceOldest) == 1) FEN_CALL(ConnMgrApListOldest);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(6);
        r[4] = r[0];
        fen::St16(r, r[4] + kAeValue, r[6]);
        r[0] = r[5];
        r[1] = r[4] + kAeDesc;
        r[2] = kConnMgrCandidateDescBytes;
        FEN_CALL(SysCpuCopyBlocks);
        r[0] = r[4];
        FEN_CALL(ConnMgrApListMoveToTail);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

FEN_FUNC(ConnMgrApListFindById) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[1] = r[0];
    ListBuffer(r);
    r[0] = 0;
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    for (r[0] = fen::Ld32(r, r[4] + kAlHead); r[0] != 0; r[0] = fen::Ld32(r, r[0] + kAeNext)) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[0] + kAeId) == r[1]) break;
    }
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(ConnMgrApListFindByAddr) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    ListBuffer(r);
    if (r[4] == 0 || r[6] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    for (r[5] = fen::Ld32(r, r[4] + kAlHead); r[5] != 0; r[5] = fen::Ld32(r, r[5] + kAeNext)) {
        FEN_CYCLES(5);
        r[0] = r[5] + kAeDesc + kCdBssid;
        r[1] = r[6];
        FEN_CALL(ConnMgrEqual6);
        if (r[0] != 0) break;
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A free slot linked as the new tail with the next id; 0 once every slot was used.
FEN_FUNC(ConnMgrApListAlloc) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    ListBuffer(r);
    r[0] = 0;
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[6] = Capacity(r);
    if (r[6] == 0 || fen::Ld32(r, r[4] + kAlNextId) >= r[6]) FEN_POP_RETURN(kR4 | kR5 | kR6);
    for (r[1] = 0; r[1] < r[6]; r[1]++) {
        FEN_CYCLES(5);
        r[5] = r[4] + kAlEntries + kConnMgrApEntryBytes * r[1];
        if (fen::Ld8(r, r[5] + kAeInUse) == 0) break;
    }
    if (r[1] == r[6]) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(10);
    fen::St8(r, r[5] + kAeInUse, 1);
    fen::St32(r, r[5] + kAeId, fen::Ld32(r, r[4] + kAlNextId));
    Append(r);
    fen::St32(r, r[4] + kAlNextId, fen::Ld32(r, r[4] + kAlNextId) + 1);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(ConnMgrApListOldest) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    ListBuffer(r);
    r[0] = r[4] == 0 ? 0 : fen::Ld32(r, r[4] + kAlHead);
    FEN_POP_RETURN(kR4);
}

// Unlinks E where it is and appends it; an entry not on the list gets a new id.
FEN_FUNC(ConnMgrApListMoveToTail) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    ListBuffer(r);
    if (r[5] == 0 || r[4] == 0) FEN_POP_RETURN(kR4 | kR5);
    for (r[0] = fen::Ld32(r, r[4] + kAlHead); r[0] != 0 && r[0] != r[5]; r[0] = fen::Ld32(r, r[0] + kAeNext))
        FEN_CYCLES(3);
    FEN_CYCLES(8);
    if (r[0] != 0) {
        const u32 prev = fen::Ld32(r, r[5] + kAePrev), next = fen::Ld32(r, r[5] + kAeNext);
        fen::St32(r, prev != 0 ? prev + kAeNext : r[4] + kAlHead, next);
        fen::St32(r, next != 0 ? next + kAePrev : r[4] + kAlTail, prev);
    } else {
        fen::St32(r, r[5] + kAeId, fen::Ld32(r, r[4] + kAlNextId));
        fen::St32(r, r[4] + kAlNextId, fen::Ld32(r, r[4] + kAlNextId) + 1);
    }
    Append(r);
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(ConnMgrEqual6) {
    FEN_CYCLES(3);
    for (r[2] = 0; r[2] < kBssidBytes; r[2]++) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[0] + r[2]) != fen::Ld8(r, r[1] + r[2])) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
    }
    r[0] = 1;
    FEN_RETURN_LR();
}

// ---- Queries of overlay 2's settings application ----
// Each keeps the saved interrupt bit in r6 and its result in r5.
namespace {
fen::Flow QueryEnter(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    FEN_CALL(SysIrqDisable);
    r[6] = r[0];
    r[5] = 0;
    return fen::Flow::Next;
}
fen::Flow QueryLeave(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
} // namespace

FEN_FUNC(ConnMgrApListClear) {
    FEN_DO(QueryEnter(f, r));
    FEN_CYCLES(4);
    r[4] = Record(r);
    if (r[4] != 0) {
        r[0] = fen::Ld32(r, r[4] + kCmUserBuffer);
        r[2] = fen::Ld32(r, r[4] + kCmUserBufferSize);
        if (r[0] != 0 && static_cast<fen::s32>(r[2]) > 0) {
            r[1] = 0;
            FEN_CALL(SysByteFill);
        }
    }
    return QueryLeave(f, r);
}

FEN_FUNC(ConnMgrApListCount) {
    FEN_DO(QueryEnter(f, r));
    FEN_CYCLES(4);
    ListBuffer(r);
    if (r[4] != 0) r[5] = fen::Ld32(r, r[4] + kAlNextId);
    return QueryLeave(f, r);
}

// (non-zero freezes): 1 when the list was frozen before.
FEN_FUNC(ConnMgrApListFreeze) {
    FEN_DO(QueryEnter(f, r));
    FEN_CYCLES(4);
    r[4] = Record(r);
    if (r[4] != 0) {
        r[5] = fen::Ld8(r, r[4] + kCmApListFrozen) != 0 ? 1 : 0;
        fen::St8(r, r[4] + kCmApListFrozen, r[7] != 0 ? 1 : 0);
    }
    return QueryLeave(f, r);
}

// (id): the entry's description in the caller's buffer, or 0.
FEN_FUNC(ConnMgrApListGet) {
    FEN_DO(QueryEnter(f, r));
    FEN_CYCLES(3);
    if (Record(r) != 0) {
        r[0] = r[7];
        FEN_CALL(ConnMgrApListFindById);
        if (r[0] != 0) r[5] = r[0] + kAeDesc;
    }
    return QueryLeave(f, r);
}
