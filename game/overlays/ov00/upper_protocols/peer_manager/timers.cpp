// The manager's time: each live entry's tick, the removal of closed entries
// nothing holds any more, the entry's storage, and the shut-down after a
// socket error no peer explains.
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"

using namespace ov00;
using namespace fen::regs;

// (entry, now): handshake time-out, keep-alive, resends, acknowledgement; the
// first that answers 0 ends the tick.
FEN_FUNC(UpPeerEntryTick) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(UpPeerCheckTimeout);
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(UpPeerKeepAliveDue);
    }
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(UpPeerResendDue);
    }
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(UpPeerAckDue);
    }
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The closed list's entries' storage: connect data, both buffers, the four lists, the entry.
FEN_FUNC(UpPeerEntryFree) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryPayload);
    FEN_CALL_NTH(ULibFree, 1);
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryReorderBuffer + kUpPeerBufData);
    FEN_CALL_NTH(ULibFree, 2);
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntrySendBuffer + kUpPeerBufData);
    FEN_CALL_NTH(ULibFree, 3);
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryReorderQueue);
    if (r[0] != 0) FEN_CALL_NTH(ULibArrayDestroy, 1);
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryPending);
    if (r[0] != 0) FEN_CALL_NTH(ULibArrayDestroy, 2);
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntrySendFilters);
    if (r[0] != 0) FEN_CALL_NTH(ULibArrayDestroy, 3);
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryHandlers);
    if (r[0] != 0) FEN_CALL_NTH(ULibArrayDestroy, 4);
    r[0] = r[4];
    FEN_CALL_NTH(ULibFree, 4);
    FEN_POP_RETURN(kR4);
}

// The hash walk's step (element, address of the time): ticks a live entry and
// removes it at once when that closed it and nothing holds it.
FEN_FUNC(UpPeerEntryTickWalk) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, r[0]);
    if (fen::Ld32(r, r[4] + kUpPeerEntryState) != kUpPeerStateClosed) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[1]);
        FEN_CALL(UpPeerEntryTick);
        if (r[0] == 0) FEN_POP_RETURN(kR4);
    }
    if (fen::Ld32(r, r[4] + kUpPeerEntryState) == kUpPeerStateClosed && fen::Ld32(r, r[4] + kUpPeerEntryHold) == 0 &&
        fen::Ld32(r, r[4] + kUpPeerEntryDepth) == 0) {
        r[0] = r[4];
        FEN_CALL(UpPeerEntryRemove);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Offers every closed entry, the last first, for removal.
FEN_FUNC(UpPeerSweep) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kUpPeerMgrClosedList);
    FEN_CALL(ULibArrayCount);
    for (r[5] = r[0] - 1; static_cast<s32>(r[5]) >= 0; r[5]--) {
        FEN_CYCLES(7);
        r[0] = fen::Ld32(r, r[4] + kUpPeerMgrClosedList);
        r[1] = r[5];
        FEN_CALL(ULibArrayAt);
        r[0] = fen::Ld32(r, r[0]);
        FEN_CALL(UpPeerEntryRemove);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Takes an entry nothing holds out of the manager: a closed one is freed with
// its closed-list element, a live one only leaves the hash.
FEN_FUNC(UpPeerEntryRemove) {
    FEN_CYCLES(6);
    if (fen::Ld32(r, r[0] + kUpPeerEntryHold) != 0 || fen::Ld32(r, r[0] + kUpPeerEntryDepth) != 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kUpPeerEntryManager);
    if (fen::Ld32(r, r[4] + kUpPeerEntryState) != kUpPeerStateClosed) {
        fen::St32(r, r[fen::SP], r[4]);
        r[0] = fen::Ld32(r, r[5] + kUpPeerMgrHash);
        r[1] = r[fen::SP];
        FEN_CALL(ULibHashRemove);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = fen::Ld32(r, r[5] + kUpPeerMgrClosedList);
    FEN_CALL(ULibArrayCount);
    r[6] = r[0];
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(r[6]); r[7]++) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[5] + kUpPeerMgrClosedList);
        r[1] = r[7];
        FEN_CALL(ULibArrayAt);
        if (fen::Ld32(r, r[0]) == r[4]) {
            r[0] = fen::Ld32(r, r[5] + kUpPeerMgrClosedList);
            r[1] = r[7];
            FEN_CALL(ULibArrayDeleteAt);
            break;
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Shuts the manager down once: its entries go to the session layer's release,
// the event routine hears of it, and the manager is released.
FEN_FUNC(UpPeerFatalError) {
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[0] + kUpPeerMgrFatal) != 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kUpPeerMgrFatal, 1);
    FEN_CALL(SvcrItemRelease);
    r[0] = r[4];
    FEN_CALL(UpPeerNotifyFailed);
    if (r[0] != 0) {
        r[0] = r[4];
        FEN_CALL(UpPeerRelease);
    }
    FEN_POP_RETURN(kR4);
}
