// The manager's event handler: driver events become the per-peer bookkeeping
// and the application's notifications, and drive the host's periodic work
// (the peers' messages, the send turn, the announce broadcast). The end event
// wipes the work block.
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

using namespace ov00;

namespace {
inline u32 PeerAt(u32 work, u32 base, u32 n, u32 width) { return work + base + width * (n - 1); }

// Forgets peer n: its join request, record, parts and request, its slot bits
// and its admission, then reports it gone (after notice 9 when it was about
// to start its program). r4 the event record, r6 the work block, r7 n.
fen::Flow PeerLeft(fen::Frame& f, u32* r) {
    FEN_CYCLES(8);
    fen::St16(r, PeerAt(r[6], kWwPeerJoinParams, r[7], 2), 0);
    r[0] = PeerAt(r[6], kWwPeerSessions, r[7], 4);
    r[1] = 0;
    r[2] = 4;
    FEN_CALL_NTH(SysByteFill, 1);
    r[0] = PeerAt(r[6], kWwPeerRecords, r[7], kWlPeerRecordBytes);
    r[1] = 0;
    r[2] = kWlPeerRecordBytes;
    FEN_CALL_NTH(SysByteFill, 2);
    r[0] = r[7];
    FEN_CALL(WlReasmClearPeer);
    FEN_CYCLES(6);
    fen::St16(r, PeerAt(r[6], kWwPeerRequests, r[7], 2), 0);
    r[0] = fen::LdS8(r, PeerAt(r[6], kWwPeerSlots, r[7], 1));
    r[1] = fen::Lsl(1, r[7]);
    if (r[0] != 0xFFFFFFFF) {
        FEN_CYCLES(10);
        r[2] = r[6] + kWwSlots + kWlSlotBytes * r[0];
        fen::St16(r, r[2] + kWsJoinedMask, fen::Ld16(r, r[2] + kWsJoinedMask) & ~r[1]);
        fen::St16(r, r[2] + kWsChangedMask, fen::Ld16(r, r[2] + kWsChangedMask) | r[1]);
        fen::St8(r, PeerAt(r[6], kWwPeerSlots, r[7], 1), kWlNoSlot);
        fen::St16(r, r[2] + kWsReceivingMask, fen::Ld16(r, r[2] + kWsReceivingMask) & ~r[1]);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, r[6] + kWwSlotPeerMask);
    if (r[0] & r[1]) {
        FEN_CYCLES(4);
        fen::St8(r, r[6] + kWwMaskCount, fen::Ld8(r, r[6] + kWwMaskCount) - 1);
        fen::St16(r, r[6] + kWwSlotPeerMask, r[0] & ~r[1]);
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, PeerAt(r[6], kWwPeerStates, r[7], 4)) == kWlNoteStartRequested) {
        r[0] = r[7];
        r[1] = kWlNoteLeftStarting;
        r[2] = 0;
        FEN_CALL_NTH(WlPeerSetState, 2);
    }
    r[0] = r[7];
    r[1] = kWlNoteLeft;
    r[2] = r[4];
    FEN_CALL_NTH(WlPeerSetState, 3);
    FEN_CYCLES(2);
    fen::St32(r, PeerAt(r[6], kWwPeerStates, r[7], 4), 0);
    return fen::Flow::Next;
}

// Refreshes the member fields of every slot whose membership changed, then
// sends the next announce packet.
fen::Flow Announce(fen::Frame& f, u32* r) {
    for (r[7] = 0; r[7] < kWlSlotCount; r[7]++) {
        FEN_CYCLES(6);
        r[8] = r[6] + kWwSlots + kWlSlotBytes * r[7];
        if (fen::Ld8(r, r[8] + kWsInUse) == 0 || fen::Ld16(r, r[8] + kWsChangedMask) == 0) continue;
        FEN_CYCLES(5);
        r[0] = r[8] + kWsAnnounce;
        r[1] = r[6] + kWwPeerRecords;
        r[2] = fen::Ld16(r, r[8] + kWsJoinedMask);
        r[3] = fen::Ld16(r, r[8] + kWsChangedMask);
        FEN_CALL(WlAnnounceUpdateMembers);
        FEN_CYCLES(2);
        fen::St16(r, r[8] + kWsChangedMask, 0);
    }
    FEN_CALL(WlCtlUserWord);
    r[7] = r[0];
    FEN_CALL(WlCtlTag);
    r[8] = r[0];
    FEN_CALL(WlCtlSendFlags);
    FEN_CYCLES(3);
    r[2] = r[0];
    r[0] = r[7];
    r[1] = r[8];
    FEN_CALL(WlAnnounceStep);
    return fen::Flow::Next;
}
} // namespace

FEN_FUNC(WlOnEvent) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[6] = fen::Ld32(r, fen::Ld32(r, kWlGlobalsPool) + kWgWork);
    switch (static_cast<s32>(r[5])) {
    case kWlEventPeerConnected:
        FEN_CYCLES(4);
        r[0] = fen::Ld16(r, r[4] + kWvPeer);
        if (r[0] - 1 < kWlPeerCount) {
            r[1] = kWlNoteConnected;
            r[2] = r[4];
            FEN_CALL_NTH(WlPeerSetState, 1);
        }
        break;
    case kWlEventPeerLeft:
        FEN_CYCLES(4);
        r[7] = fen::Ld16(r, r[4] + kWvPeer);
        if (r[7] - 1 < kWlPeerCount) FEN_DO(PeerLeft(f, r));
        break;
    case kWlEventPeerData:
        r[0] = r[4];
        FEN_CALL(WlOnPeerData);
        break;
    case kWlEventFirstStep:
        r[0] = 0;
        r[1] = kWlNoteFirstStep;
        r[2] = r[4];
        FEN_CALL_NTH(WlPeerSetState, 4);
        break;
    case kWlEventSendTurn: FEN_CALL(WlOnSendTurn); break;
    case kWlEventAnnounce: FEN_DO(Announce(f, r)); break;
    case kWlEventCmdFailed:
        FEN_CYCLES(5);
        switch (fen::Ld16(r, r[4] + kWvResult)) {
        case 1:
        case 4:
        case 5:
        case 6:
        case 8:
        case 9: r[1] = kWlFailureHard; break;
        default: r[1] = kWlFailureSoft; break;
        }
        r[0] = 0;
        FEN_CALL_NTH(WlNotifyFailure, 1);
        break;
    case kWlEventCmdDone:
        FEN_CYCLES(5);
        switch (fen::Ld16(r, r[4] + kWvCode)) {
        case 0:
        case 7:
        case 8:
        case 13:
        case 14:
        case 15:
        case 17:
        case 18:
        case 21:
        case 25:
        case 29: r[1] = kWlFailureHard; break;
        default: r[1] = kWlFailureSoft; break;
        }
        r[0] = 0;
        FEN_CALL_NTH(WlNotifyFailure, 2);
        break;
    default: break;
    }
    FEN_CYCLES(3);
    if (r[5] != kWlEventEnded) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    // The callback outlives the wipe of the work block that holds it.
    FEN_CYCLES(8);
    r[7] = fen::Ld32(r, kWlGlobalsPool);
    r[6] = fen::Ld32(r, r[7] + kWgWork);
    r[4] = fen::Ld32(r, r[6] + kWwPeerCallback);
    r[0] = 0;
    r[1] = r[6];
    r[2] = kWlWorkBytes;
    FEN_CALL(SysCpuFillFast32);
    FEN_CYCLES(3);
    fen::St32(r, r[7] + kWgWork, 0);
    if (r[4] != 0) {
        r[0] = 0;
        r[1] = kWlNoteEnded;
        r[2] = 0;
        FEN_CALL_ADDRESS(r[4]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Notification 13 to the peer callback with the failure class in a halfword of its own.
FEN_FUNC(WlNotifyFailure) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    fen::St16(r, r[fen::SP], r[1]);
    r[1] = kWlNoteFailure;
    r[2] = r[fen::SP];
    FEN_CALL(WlPeerNotify);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}
