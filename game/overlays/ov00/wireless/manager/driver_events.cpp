// The manager's completion and indication routines for the driver: the host
// sequence (start, 29, 7, 25, 8, then 14 on the first join, 1 and 2 or 25 at
// the end) and the join sequence (start, 29, a channel search with command 10,
// 11, 12, 14, then 1 and 2), each completion turned into events for the
// manager's event routine.
#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

using namespace ov00;

namespace {
// Both routines keep the record in r4, the control block in r5, the work
// block in r6 and their completion routine in r7.
constexpr u32 kStackWords = 28;

// The event routine with (code, x).
fen::Flow Event(fen::Frame& f, u32* r, u32 code, u32 x, u32 nth) {
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, r[5] + kWcEventCallback);
    r[0] = code;
    r[1] = x;
    FEN_CALL_ADDRESS_NTH(r[12], nth);
    return fen::Flow::Next;
}
// The event routine with the code alone; r1 holds what the last call left.
fen::Flow EventCode(fen::Frame& f, u32* r, u32 code, u32 nth) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, r[5] + kWcEventCallback);
    r[0] = code;
    FEN_CALL_ADDRESS_NTH(r[12], nth);
    return fen::Flow::Next;
}
// A command's submit result (r0) to the failure report.
fen::Flow Report(fen::Frame& f, u32* r, u32 command, u32 nth) {
    r[1] = r[0];
    r[0] = command;
    FEN_CALL_NTH(WlReportCmdError, nth);
    return fen::Flow::Next;
}
// Command 14 on the host area with the block's sizes.
fen::Flow SendCmd14(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(14);
    fen::OutArg(r, 0, fen::Ld16(r, r[5] + kWcHostParamA));
    fen::OutArg(r, 1, fen::Ld16(r, r[5] + kWcCmd14Choice) == 0 ? 1 : 0);
    fen::OutArg(r, 2, 0);
    fen::OutArg(r, 3, 0);
    fen::OutArg(r, 4, 0);
    fen::OutArg(r, 5, 1);
    fen::OutArg(r, 6, 1);
    r[0] = r[7];
    r[1] = fen::Ld32(r, r[5] + kWcHostArea);
    r[2] = fen::Ld16(r, r[5] + kWcHostParamB);
    r[3] = r[5] + kWcHostParams;
    FEN_CALL(DrvCmdSend14Ex);
    return Report(f, r, 14, nth);
}
// The end's command 2, with the link down.
fen::Flow SendCmd2(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(4);
    fen::St16(r, r[5] + kWcPeerMask, 0);
    fen::St16(r, r[5] + kWcLinkUp, 0);
    r[0] = r[7];
    FEN_CALL(DrvCmdSend2);
    return Report(f, r, 2, nth);
}
// A failed end step: the end is no longer pending.
fen::Flow EndFailed(fen::Frame& f, u32* r, u32 nth) {
    fen::St16(r, r[5] + kWcStopPending, 0);
    return Event(f, r, kWlEventCmdDone, r[4], nth);
}

inline u32 Result(u32* r) { return fen::Ld16(r, r[4] + kWvResult); }

// ---- Host sequence ----

fen::Flow HostPeerEvent(fen::Frame& f, u32* r, u32 nthRegister, u32 nthWlReportCmdError) {
    FEN_CYCLES(4);
    switch (fen::Ld16(r, r[4] + kWvState)) {
    case kDrvEventPeerJoined:
        FEN_CYCLES(4);
        if (fen::Ld16(r, r[5] + kWcStopPending) == 1) return fen::Flow::Next;
        fen::St16(r, r[5] + kWcPeerMask,
                  fen::Ld16(r, r[5] + kWcPeerMask) | fen::Lsl(1, fen::Ld16(r, r[4] + kWvPeer)));
        FEN_DO(Event(f, r, kWlEventPeerConnected, r[4], nthRegister));
        FEN_CYCLES(4);
        if (fen::Ld16(r, r[5] + kWcLinkUp) == 0 && fen::Ld32(r, r[6] + kWwCmd14Pending) == 0) {
            fen::St32(r, r[6] + kWwCmd14Pending, 1);
            return SendCmd14(f, r, nthWlReportCmdError);
        }
        FEN_CALL(WlCanAnnounce);
        if (r[0] != 0) return Event(f, r, kWlEventSendTurn, 0, nthRegister + 1);
        return fen::Flow::Next;
    case kDrvEventPeerLeft:
        FEN_CYCLES(4);
        fen::St16(r, r[5] + kWcPeerMask,
                  fen::Ld16(r, r[5] + kWcPeerMask) & ~fen::Lsl(1, fen::Ld16(r, r[4] + kWvPeer)));
        return Event(f, r, kWlEventPeerLeft, r[4], nthRegister + 2);
    case kDrvEventLinkLost: return fen::Flow::Next;
    case 0:
        fen::St16(r, r[5] + kWcPeerMask, 0);
        fen::St16(r, r[5] + kWcLinkUp, 0);
        return fen::Flow::Next;
    case 2:
        if (fen::Ld16(r, r[5] + kWcStopPending) == 1) return fen::Flow::Next;
        return Event(f, r, kWlEventAnnounce, r[4], nthRegister + 3);
    default: return Event(f, r, kWlEventCmdDone, r[4], nthRegister + 4);
    }
}

// The data command's completion: a lone peer gets a pause first when the
// remote end's tag 15 is served.
fen::Flow HostDataDone(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[6] + kWwRemoteTag15) != 0) {
        r[1] = 0;
        for (r[0] = 0; r[0] < kWlPeerCount && r[1] < 2; r[0]++) {
            FEN_CYCLES(4);
            if (fen::Ld32(r, r[6] + kWwPeerStates + 4 * r[0]) != 0) r[1]++;
        }
        if (r[1] == 1) {
            r[0] = fen::Ld32(r, kWlHostSpinPool);
            FEN_CALL(SysSpinWait);
        }
    }
    FEN_CYCLES(4);
    fen::St8(r, r[5] + kWcSendBusy, 0);
    r[0] = Result(r);
    if (r[0] == 10) return Event(f, r, 42, r[4], nth);
    FEN_DO(Event(f, r, r[0] != 0 ? 19u : 2u, r[4], nth + 1));
    FEN_CYCLES(2);
    if (fen::Ld16(r, r[5] + kWcStopPending) == 0) return Event(f, r, kWlEventSendTurn, r[5], nth + 2);
    return fen::Flow::Next;
}

fen::Flow HostEvent(fen::Frame& f, u32* r, u32 nthRegister, u32 nthWlReportCmdError) {
    FEN_CYCLES(4);
    switch (fen::Ld16(r, r[4] + kWvCode)) {
    case 0:
        if (Result(r) != 0) return Event(f, r, kWlEventCmdDone, r[4], nthRegister);
        FEN_CALL(WlHostStep29);
        return fen::Flow::Next;
    case 29:
        if (Result(r) != 0) return Event(f, r, kWlEventCmdDone, r[4], nthRegister + 1);
        r[0] = r[7];
        r[1] = r[5];
        FEN_CALL(DrvCmdSend7);
        return Report(f, r, 7, nthWlReportCmdError);
    case 7:
        FEN_DO(Event(f, r, kWlEventFirstStep, r[4], nthRegister + 2));
        r[0] = r[7];
        r[1] = 1;
        FEN_CALL_NTH(DrvCmdSend25, 1);
        return Report(f, r, 25, nthWlReportCmdError + 1);
    case 25:
        FEN_CYCLES(3);
        if (fen::Ld16(r, r[5] + kWcStopPending) != 0) {
            if (Result(r) != 0) return EndFailed(f, r, nthRegister + 3);
            r[0] = r[4];
            FEN_CALL_NTH(WlEnded, 1);
            return fen::Flow::Next;
        }
        if (Result(r) != 0) return Event(f, r, kWlEventCmdDone, r[4], nthRegister + 4);
        r[0] = r[7];
        r[1] = fen::Ld32(r, fen::Ld32(r, kWlHostCmd8RecordPool) + 12);
        FEN_CALL(DrvCmdSend8);
        return Report(f, r, 8, nthWlReportCmdError + 2);
    case 8:
        if (Result(r) != 0) return Event(f, r, kWlEventCmdDone, r[4], nthRegister + 5);
        return HostPeerEvent(f, r, nthRegister + 6, nthWlReportCmdError + 3);
    case 14:
        FEN_CYCLES(3);
        fen::St32(r, r[6] + kWwCmd14Pending, 0);
        switch (fen::Ld16(r, r[4] + kWvKind)) {
        case 10:
            fen::St16(r, r[5] + kWcLinkUp, 1);
            if (fen::Ld16(r, r[5] + kWcStopPending) == 0) return Event(f, r, kWlEventSendTurn, 0, nthRegister + 11);
            return fen::Flow::Next;
        case 11: return Event(f, r, kWlEventPeerData, fen::Ld32(r, r[4] + kWvValue), nthRegister + 12);
        default: return Event(f, r, kWlEventCmdDone, r[4], nthRegister + 13);
        }
    case 13:
        if (Result(r) == 0)
            fen::St16(r, r[5] + kWcPeerMask, fen::Ld16(r, r[5] + kWcPeerMask) & ~fen::Ld16(r, r[4] + kWvMask));
        return fen::Flow::Next;
    case kWlCmdData: return HostDataDone(f, r, nthRegister + 14);
    case 1:
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[6] + kWwSharedDriver) != 0) {
            // The driver stays with its owner: only the manager's callbacks go.
            r[0] = 1;
            r[1] = 0;
            r[2] = 0;
            FEN_CALL(DrvSetPortCallback);
            r[0] = 0;
            FEN_CALL(DrvSetIndicationCallback);
            if (Result(r) != 0) return EndFailed(f, r, nthRegister + 17);
            r[0] = r[7];
            r[1] = 0;
            FEN_CALL_NTH(DrvCmdSend25, 2);
            return Report(f, r, 25, nthWlReportCmdError + 4);
        }
        if (Result(r) != 0) return EndFailed(f, r, nthRegister + 18);
        return SendCmd2(f, r, nthWlReportCmdError + 5);
    case 2:
        if (Result(r) != 0) return EndFailed(f, r, nthRegister + 19);
        r[0] = r[4];
        FEN_CALL_NTH(WlEnded, 2);
        return fen::Flow::Next;
    case kWlIndicationCmd:
        FEN_CYCLES(3);
        switch (fen::Ld16(r, r[4] + kWvKind)) {
        case 16: return Event(f, r, 29, r[4], nthRegister + 20);
        case 17: return Event(f, r, 31, r[4], nthRegister + 21);
        case 18: return Event(f, r, 32, r[4], nthRegister + 22);
        case 19: return Event(f, r, 33, r[4], nthRegister + 23);
        case 22: FEN_CALL(SysHaltForever); return fen::Flow::Next;
        default: return fen::Flow::Next;
        }
    default: return Event(f, r, kWlEventCmdDone, r[4], nthRegister + 24);
    }
}

// ---- Join sequence ----

// A search result refreshes its host's entry, or takes the next free one;
// the driver's buffer of the result goes into the entry by DMA.
fen::Flow RefreshHost(fen::Frame& f, u32* r, u32 nthSysDCacheInvalidateRange, u32 nthSysDmaCopy16) {
    FEN_CYCLES(6);
    // r0 the entry
    r[8] = r[0];
    r[1] = kWlSearchBufferBytes;
    FEN_CALL_NTH(SysDCacheInvalidateRange, nthSysDCacheInvalidateRange);
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, fen::Ld32(r, kWlGlobalsPool) + kWgDmaChannel);
    r[1] = r[5] + kWcSearchResult;
    r[2] = r[8];
    r[3] = kWlSearchBufferBytes;
    FEN_CALL_NTH(SysDmaCopy16, nthSysDmaCopy16);
    return fen::Flow::Next;
}

fen::Flow HostFound(fen::Frame& f, u32* r, u32 nthSysDCacheInvalidateRange, u32 nthSysDmaCopy16) {
    for (r[9] = 0;; r[9]++) {
        FEN_CYCLES(5);
        if (r[9] >= fen::Ld16(r, r[5] + kWcHostCount)) break;
        r[0] = r[5] + kWcHosts + kWcHostBytes * r[9];
        for (r[1] = 0; r[1] < 6; r[1]++) {
            FEN_CYCLES(4);
            if (fen::Ld8(r, r[4] + kWvAddress + r[1]) != fen::Ld8(r, r[0] + kWheAddress + r[1])) break;
        }
        if (r[1] < 6) continue;
        FEN_CYCLES(6);
        fen::St16(r, r[0] + kWheHalf, fen::Ld16(r, r[4] + kWvHalf54));
        for (r[1] = 0; r[1] < kWlSearchDataBytes; r[1] += 4) {
            FEN_CYCLES(2);
            fen::St32(r, r[0] + kWheData + r[1], fen::Ld32(r, r[4] + kWvData + r[1]));
        }
        FEN_DO(RefreshHost(f, r, nthSysDCacheInvalidateRange, nthSysDmaCopy16));
        fen::St32(r, r[5] + kWcLastHost, r[9]);
        return fen::Flow::Next;
    }
    FEN_CYCLES(3);
    if (r[9] >= kWlHostEntries) return fen::Flow::Next;
    fen::St16(r, r[5] + kWcHostCount, r[9] + 1);
    r[0] = r[4];
    r[1] = r[5] + kWcHosts + kWcHostBytes * r[9] + kWheResult;
    r[2] = kWlSearchRecordBytes;
    FEN_CALL(SysCpuCopy16);
    r[0] = r[5] + kWcHosts + kWcHostBytes * r[9];
    FEN_DO(RefreshHost(f, r, nthSysDCacheInvalidateRange + 1, nthSysDmaCopy16 + 1));
    fen::St32(r, r[5] + kWcLastHost, r[9]);
    return fen::Flow::Next;
}

// The search goes on (on the next allowed channel when asked to) while it is wanted.
fen::Flow SearchOn(fen::Frame& f, u32* r, u32 nthWlChannelNext, u32 nthWlRequestEnd, u32 nthDrvCmdSend10,
                   u32 nthWlReportCmdError) {
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[5] + kWcSearching) == 0) return fen::Flow::Next;
    if (fen::Ld32(r, r[5] + kWcSearchAgain) != 0) {
        r[0] = fen::Ld32(r, kWlJoinScanBlockPool);
        FEN_CALL_NTH(WlChannelNext, nthWlChannelNext);
        if (r[0] == 0) FEN_CALL_NTH(WlRequestEnd, nthWlRequestEnd);
    }
    FEN_CYCLES(3);
    r[0] = r[7];
    r[1] = fen::Ld32(r, kWlJoinScanBlockPool);
    FEN_CALL_NTH(DrvCmdSend10, nthDrvCmdSend10);
    return Report(f, r, 10, nthWlReportCmdError);
}

fen::Flow JoinConnectEvent(fen::Frame& f, u32* r, u32 nthRegister, u32 nthWlReportCmdError) {
    FEN_CYCLES(4);
    switch (fen::Ld16(r, r[4] + kWvState)) {
    case 6:
        fen::St16(r, r[5] + kWcPeerMask, 0);
        fen::St16(r, r[5] + kWcLinkUp, 1);
        return fen::Flow::Next;
    case kDrvEventPeerJoined:
        FEN_CYCLES(4);
        fen::St16(r, r[5] + kWcConnectedValue, fen::Ld16(r, r[4] + kWvConnectValue));
        FEN_DO(Event(f, r, 6, r[4], nthRegister));
        fen::St16(r, r[5] + kWcPeerMask, 1);
        r[0] = kWlDataPort;
        r[1] = fen::Ld32(r, kWlJoinPortRoutinePool);
        r[2] = 0;
        FEN_CALL(DrvSetPortCallback);
        if (r[0] == 0) return SendCmd14(f, r, nthWlReportCmdError);
        return fen::Flow::Next;
    case kDrvEventPeerLeft:
        FEN_DO(Event(f, r, 10, r[4], nthRegister + 1));
        fen::St16(r, r[5] + kWcPeerMask, 0);
        fen::St16(r, r[5] + kWcLinkUp, 0);
        return fen::Flow::Next;
    case kDrvEventLinkLost: return fen::Flow::Next;
    default: return Event(f, r, kWlEventCmdDone, r[4], nthRegister + 2);
    }
}

fen::Flow JoinEvent(fen::Frame& f, u32* r, u32 nthRegister, u32 nthWlReportCmdError, u32 nthDrvCmdSend10,
                    u32 nthWlChannelNext, u32 nthWlRequestEnd, u32 nthSysDCacheInvalidateRange, u32 nthSysDmaCopy16) {
    FEN_CYCLES(4);
    switch (fen::Ld16(r, r[4] + kWvCode)) {
    case 0:
        if (Result(r) != 0) return Event(f, r, kWlEventCmdDone, r[4], nthRegister);
        FEN_DO(Event(f, r, kWlEventFirstStep, r[4], nthRegister + 1));
        FEN_CYCLES(6);
        r[8] = fen::Ld32(r, kWlJoinStep29ParamsPool);
        fen::OutArg(r, 0, fen::Ld16(r, r[8] + 4));
        r[0] = r[7];
        r[1] = fen::Ld16(r, r[8] + 6);
        r[2] = fen::Ld16(r, r[8] + 2);
        r[3] = fen::Ld16(r, r[8]);
        FEN_CALL(DrvCmdSend29);
        return Report(f, r, 29, nthWlReportCmdError);
    case 29:
        if (Result(r) != 0) return Event(f, r, kWlEventCmdDone, r[4], nthRegister + 2);
        FEN_CYCLES(12);
        r[8] = fen::Ld32(r, kWlGlobalsPool);
        fen::St32(r, r[8] + kWgSearchBuffer, r[5] + kWcSearchResult);
        if (fen::Ld16(r, r[8] + kWgSearchChannel) == 0) fen::St16(r, r[8] + kWgSearchChannel, 1);
        if (fen::Ld16(r, r[8] + kWgSearchTime) == 0) fen::St16(r, r[8] + kWgSearchTime, kWlSearchTimeDefault);
        for (r[0] = 0; r[0] < 6; r[0]++) fen::St8(r, r[8] + kWgSearchAddress + r[0], 0xFF);
        fen::St32(r, r[5] + kWcSearching, 1);
        fen::St32(r, r[5] + kWcSearchAgain, 1);
        r[0] = r[7];
        r[1] = fen::Ld32(r, kWlJoinScanBlockPool);
        FEN_CALL_NTH(DrvCmdSend10, nthDrvCmdSend10);
        return Report(f, r, 10, nthWlReportCmdError + 1);
    case 10:
        if (Result(r) != 0) return Event(f, r, kWlEventCmdDone, r[4], nthRegister + 3);
        switch (fen::Ld16(r, r[4] + kWvState)) {
        case 3: return fen::Flow::Next;
        case 4:
            FEN_DO(Event(f, r, 5, r[4], nthRegister + 4));
            return SearchOn(f, r, nthWlChannelNext, nthWlRequestEnd, nthDrvCmdSend10 + 1, nthWlReportCmdError + 2);
        case 5:
            FEN_DO(HostFound(f, r, nthSysDCacheInvalidateRange, nthSysDmaCopy16));
            FEN_DO(Event(f, r, 4, r[4], nthRegister + 5));
            return SearchOn(f, r, nthWlChannelNext + 1, nthWlRequestEnd + 1, nthDrvCmdSend10 + 2,
                            nthWlReportCmdError + 3);
        default: return Event(f, r, kWlEventCmdDone, r[4], nthRegister + 6);
        }
    case 11:
        if (Result(r) != 0) return Event(f, r, kWlEventCmdDone, r[4], nthRegister + 7);
        fen::OutArg(r, 0, 0);
        r[0] = r[7];
        r[1] = fen::Ld32(r, r[5] + kWcJoinWord);
        r[2] = 0;
        r[3] = 1;
        FEN_CALL(DrvCmdSend12);
        return Report(f, r, 12, nthWlReportCmdError + 4);
    case 12:
        if (Result(r) != 0) {
            fen::St16(r, r[5] + kWcHostCount, 0);
            return Event(f, r, 11, r[4], nthRegister + 8);
        }
        return JoinConnectEvent(f, r, nthRegister + 9, nthWlReportCmdError + 5);
    case 14:
        switch (fen::Ld16(r, r[4] + kWvKind)) {
        case 10:
            fen::St16(r, r[5] + kWcLinkUp, 1);
            FEN_CALL(WlCanAnnounce);
            if (r[0] != 0) return EventCode(f, r, kWlEventSendTurn, nthRegister + 12);
            return fen::Flow::Next;
        case 12:
        case 13: return fen::Flow::Next;
        default: return Event(f, r, kWlEventCmdDone, r[4], nthRegister + 13);
        }
    case kWlCmdData:
        FEN_CYCLES(4);
        fen::St8(r, r[5] + kWcSendBusy, 0);
        r[0] = Result(r);
        FEN_DO(Event(f, r, r[0] == 0 ? 8u : r[0] == 9 ? 41u : 18u, r[4], nthRegister + 14));
        if (fen::Ld16(r, r[5] + kWcStopPending) == 0) return EventCode(f, r, kWlEventSendTurn, nthRegister + 15);
        return fen::Flow::Next;
    case 21:
        FEN_CALL(WlCanAnnounce);
        if (r[0] != 0) return EventCode(f, r, kWlEventSendTurn, nthRegister + 16);
        return fen::Flow::Next;
    case 1:
        if (Result(r) != 0) return EndFailed(f, r, nthRegister + 17);
        return SendCmd2(f, r, nthWlReportCmdError + 6);
    case 2:
        if (Result(r) != 0) return EndFailed(f, r, nthRegister + 18);
        r[0] = r[4];
        FEN_CALL(WlEnded);
        return fen::Flow::Next;
    case kWlIndicationCmd:
        if (fen::Ld16(r, r[4] + kWvKind) == 22) FEN_CALL(SysHaltForever);
        return fen::Flow::Next;
    default: return Event(f, r, kWlEventCmdDone, r[4], nthRegister + 19);
    }
}
} // namespace

FEN_FUNC(WlHostEventRoutine) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kStackWords;
    r[4] = r[0];
    r[3] = fen::Ld32(r, kWlGlobalsPool);
    r[5] = fen::Ld32(r, r[3] + kWgCtl);
    r[6] = fen::Ld32(r, r[3] + kWgWork);
    r[7] = fen::Ld32(r, kWlHostRoutinePool);
    FEN_DO(HostEvent(f, r, 1, 1));
    r[fen::SP] += kStackWords;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

FEN_FUNC(WlJoinEventRoutine) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kStackWords;
    r[4] = r[0];
    r[3] = fen::Ld32(r, kWlGlobalsPool);
    r[5] = fen::Ld32(r, r[3] + kWgCtl);
    r[6] = fen::Ld32(r, r[3] + kWgWork);
    r[7] = fen::Ld32(r, kWlJoinRoutinePool);
    FEN_DO(JoinEvent(f, r, 1, 1, 1, 1, 1, 1, 1));
    r[fen::SP] += kStackWords;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Moves the search to the next channel the driver allows, after the current
// one and round from 16 to 1; 0 when the driver allows none.
FEN_FUNC(WlChannelNext) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(DrvStatusWord);
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[1] = fen::Ld16(r, r[4] + kWlScanChannel);
    for (r[2] = 1; r[2] < 16; r[2]++) {
        FEN_CYCLES(6);
        r[3] = r[1] + r[2];
        if (r[3] > 16) r[3] -= 16;
        if (r[0] & fen::Lsl(1, r[3] - 1)) {
            fen::St16(r, r[4] + kWlScanChannel, r[3]);
            break;
        }
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// A successful indication of sub-kind 21 becomes event 9.
FEN_FUNC(WlIndicationFilter) {
    FEN_CYCLES(5);
    if (fen::Ld16(r, r[0] + kWvResult) != 0 || fen::Ld16(r, r[0] + kWvKind) != 21) FEN_RETURN_LR();
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[1] = r[0];
    r[0] = 9;
    r[12] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kWlGlobalsPool) + kWgCtl) + kWcEventCallback);
    FEN_CALL_ADDRESS(r[12]);
    FEN_POP_RETURN(kR4);
}
