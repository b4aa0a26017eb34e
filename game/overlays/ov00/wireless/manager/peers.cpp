// The application's window onto the manager's peers 1 to 15: the peer
// callback, each peer's state and record, the decision posted for a joining
// or loaded peer, and the manager's own state changes with their notice.
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

using namespace ov00;

namespace {
// Peer n's element of an array of `width`-byte entries at `base` of the work block.
inline u32 PeerEntry(u32 work, u32 base, u32 n, u32 width) { return work + base + width * (n - 1); }
} // namespace

// Installs the application's peer callback (0 = none).
FEN_FUNC(WlSetPeerCallback) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, fen::Ld32(r, kWlSetPeerCallbackWorkPool));
    // Without a work block there is nowhere to keep it.
    if (r[1] != 0) fen::St32(r, r[1] + kWwPeerCallback, r[4]);
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(WlPeerValid) {
    FEN_CYCLES(3);
    r[0] = r[0] - 1 < kWlPeerCount ? 1 : 0;
    FEN_RETURN_LR();
}

// Peer n's state; 0 for a peer out of range or a manager not started.
FEN_FUNC(WlPeerGetState) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, fen::Ld32(r, kWlPeerGetStateWorkPool));
    if (r[5] == 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CALL(WlPeerValid);
    FEN_CYCLES(3);
    if (r[0] != 0) r[0] = fen::Ld32(r, PeerEntry(r[5], kWwPeerStates, r[4], 4));
    FEN_POP_RETURN(kR4 | kR5);
}

// Peer n's 22-byte record copied to the staging copy; its address, or 0.
FEN_FUNC(WlPeerCopyRecord) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[5] = fen::Ld32(r, fen::Ld32(r, kWlPeerCopyRecordWorkPool));
    if (r[5] != 0) {
        r[0] = r[4];
        FEN_CALL(WlPeerValid);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            FEN_CYCLES(5);
            r[0] = PeerEntry(r[5], kWwPeerRecords, r[4], kWlPeerRecordBytes);
            r[1] = r[5] + kWwPeerStaging;
            r[2] = kWlPeerRecordBytes;
            FEN_CALL(SysByteCopy);
            r[0] = r[6];
            FEN_CALL_NTH(SysIrqRestore, 1);
            FEN_CYCLES(2);
            r[0] = r[5] + kWwPeerStaging;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL_NTH(SysIrqRestore, 2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Whether peer n has received its image (state 7).
FEN_FUNC(WlPeerStateIs7) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, fen::Ld32(r, kWlPeerStateIs7WorkPool));
    if (r[5] == 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CALL(WlPeerValid);
    FEN_CYCLES(3);
    if (r[0] != 0) r[0] = fen::Ld32(r, PeerEntry(r[5], kWwPeerStates, r[4], 4)) == kWlPeerReceived ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Posts the application's decision for peer n: refuse or admit a join, start
// the transfer, start the received program. 1 when the peer was in the state
// the decision answers.
FEN_FUNC(WlPeerRequest) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[6] = r[0];
    switch (r[5]) {
    case 0: r[7] = kWlPeerJoining, r[8] = 4; break;
    case 1: r[7] = kWlPeerJoining, r[8] = 3; break;
    case 2: r[7] = kWlPeerReady, r[8] = 2; break;
    case 3: r[7] = kWlPeerReceived, r[8] = 5; break;
    default:
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL_NTH(SysIrqRestore, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(3);
    r[5] = fen::Ld32(r, fen::Ld32(r, kWlPeerRequestWorkPool));
    if (r[5] != 0) {
        r[0] = r[4];
        FEN_CALL(WlPeerValid);
        FEN_CYCLES(4);
        if (r[0] != 0 && fen::Ld32(r, PeerEntry(r[5], kWwPeerStates, r[4], 4)) == r[7]) {
            FEN_CYCLES(4);
            fen::St16(r, PeerEntry(r[5], kWwPeerRequests, r[4], 2), r[8]);
            r[0] = r[6];
            FEN_CALL_NTH(SysIrqRestore, 2);
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL_NTH(SysIrqRestore, 3);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Peer n's new state (none kept for peer 0 or others out of range), then the notice.
FEN_FUNC(WlPeerSetState) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(WlPeerValid);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        r[0] = fen::Ld32(r, fen::Ld32(r, kWlPeerSetStateWorkPool));
        // Without a work block there is no state to keep.
        if (r[0] != 0) fen::St32(r, PeerEntry(r[0], kWwPeerStates, r[4], 4), r[5]);
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    fen::Pop(r, kR4 | kR5 | kR6 | kLr);
    FEN_TAIL(WlPeerNotify);
}

// Hands (peer, code, argument) to the application's peer callback when it has one.
FEN_FUNC(WlPeerNotify) {
    FEN_CYCLES(4);
    r[3] = fen::Ld32(r, fen::Ld32(r, kWlPeerNotifyWorkPool));
    if (r[3] == 0) FEN_RETURN_LR();
    FEN_CYCLES(2);
    r[3] = fen::Ld32(r, r[3] + kWwPeerCallback);
    if (r[3] == 0) FEN_RETURN_LR();
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    FEN_CALL_ADDRESS(r[3]);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}
