// The exchange's side of the link: the link's events keep the peer masks
// and flags of the work record, received packets go to the block-transfer
// module (or are kept while the exchange has not started), and every
// completed send pumps the module's next packet into the link; a packet that
// arrives while one is going out leaves a send owed.
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
inline u32 Work(u32* r) { return fen::Ld32(r, fen::Ld32(r, kCreateHolderPool) + kHolderWork); }

// The pump of the link state (4 host, 5 child; none in another state).
template <int Site>
inline fen::Flow PumpOfState(fen::Frame& f, u32* r, u32 state, u32 nthOv1ExchangeHostPump,
                             u32 nthOv1ExchangeChildPump) {
    if (state == kLinkHost) {
        FEN_CALL_NTH(Ov1ExchangeHostPump, nthOv1ExchangeHostPump);
    } else if (state == kLinkChild) {
        FEN_CALL_NTH(Ov1ExchangeChildPump, nthOv1ExchangeChildPump);
    }
    return fen::Flow::Next;
}

inline void SetConnected(u32* r, u32 work) {
    fen::St8(r, work + kXwJoined, 1);
    fen::St8(r, work + kXwJoined2, 1);
    fen::St8(r, work + kXwConnected, 1);
    fen::St8(r, work + kXwSending, 0);
    fen::St8(r, work + kXwSendOwed, 0);
}
} // namespace

// The link's event handler: r0 = the driver's event record.
FEN_FUNC(Ov1ExchangeOnLinkEvent) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    FEN_CALL(Ov1LinkStateGet);
    r[6] = r[0];
    r[4] = Work(r);
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(6);
    switch (fen::Ld16(r, r[5] + kLeCode)) {
    case 33:
        // Command 33, issued when a child joined, is done: the child counts.
        if (r[6] != kLinkHost) break;
        SetConnected(r, r[4]);
        r[0] = fen::Ld16(r, r[4] + kXwPeerMask) | fen::Lsl(1, fen::Ld16(r, r[5] + kLePeer));
        fen::St16(r, r[4] + kXwPeerMask, r[0]);
        fen::St16(r, r[4] + kXwTargetMask, fen::Ld16(r, r[4] + kXwPeerMask));
        break;
    case 8:
        if (r[6] != kLinkHost) break;
        switch (fen::Ld16(r, r[5] + kLeKind8)) {
        case 7:
            r[0] = 0;
            FEN_CALL(Ov1StepCmd33);
            if (r[0] == 0) fen::St32(r, r[4] + kXwError, 12);
            break;
        case 9:
            fen::St8(r, r[4] + kXwDisconnect, 1);
            r[0] = fen::Ld16(r, r[4] + kXwPeerMask) & ~fen::Lsl(1, fen::Ld16(r, r[5] + kLePeer));
            fen::St16(r, r[4] + kXwPeerMask, r[0]);
            fen::St16(r, r[4] + kXwTargetMask, fen::Ld16(r, r[4] + kXwPeerMask));
            break;
        default: break;
        }
        break;
    case 14:
        r[0] = fen::Ld16(r, r[5] + kLeKind4);
        if ((r[0] == 7 || r[0] == 10) && r[6] == kLinkChild) SetConnected(r, r[4]);
        break;
    case 15:
        r[0] = fen::Ld16(r, r[5] + kLeResult);
        if (r[0] == 0) {
            fen::St8(r, r[4] + kXwSendOk21, 1);
            fen::St8(r, r[4] + kXwSendOk13, 0);
            fen::St8(r, r[4] + kXwSending, 0);
            if (fen::Ld8(r, r[4] + kXwRunning) == 1 && fen::Ld8(r, r[4] + kXwSendOwed) != 0) {
                FEN_DO(PumpOfState<1>(f, r, r[6], 1, 1));
                fen::St8(r, r[4] + kXwSendOwed, 0);
            }
        } else if (r[0] == 15) {
            if (fen::Ld8(r, r[4] + kXwRunning) == 1) {
                FEN_DO(PumpOfState<2>(f, r, r[6], 2, 2));
            } else {
                // Before the exchange runs the link carries the raw block.
                r[0] = fen::Ld32(r, kRawBlockPool);
                r[1] = fen::Ld16(r, r[4] + kXwRawLength);
                if (fen::Ld32(r, r[4] + kXwRole) == 0) {
                    FEN_CALL(Ov1SendAsHost);
                } else {
                    FEN_CALL(Ov1SendAsChild);
                }
            }
        } else {
            fen::St32(r, r[4] + kXwSendError, r[0]);
            fen::St8(r, r[4] + kXwFailed, 1);
        }
        break;
    default: break;
    }
    FEN_CYCLES(5);
    if (fen::Ld16(r, r[5] + kLeKind8) == 9) fen::St8(r, r[4] + kXwDisconnect, 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

namespace {
// A packet from a peer: to the module while the exchange runs, pumping the
// answer unless a packet is still going out; otherwise kept (its first 512
// bytes) for later.
template <bool Host>
inline fen::Flow Receive(fen::Frame& f, u32* r) {
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = Work(r);
    if (r[4] == 0 || r[1] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    if (fen::Ld8(r, r[4] + kXwRunning) != 0) {
        FEN_CYCLES(6);
        if constexpr (Host) {
            r[3] = r[0];
            r[0] = r[1];
            r[1] = r[2];
            r[2] = r[3];
            FEN_CALL_OVERLAY(IsoRun);
        } else {
            r[0] = r[1];
            r[1] = r[2];
            FEN_CALL_OVERLAY(IsoForwardC);
        }
        if (fen::Ld8(r, r[4] + kXwSending) != 0) {
            fen::St8(r, r[4] + kXwSendOwed, 1);
        } else if constexpr (Host) {
            FEN_CALL(Ov1ExchangeHostPump);
        } else {
            FEN_CALL(Ov1ExchangeChildPump);
        }
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(10);
    fen::St8(r, r[4] + kXwEarlyData, 1);
    r[2] = r[2] > kEarlyDataBytes ? kEarlyDataBytes : r[2];
    fen::St16(r, r[4] + kXwEarlyLength, r[2]);
    r[0] = fen::Ld32(r, Host ? kEarlyHostPool : kEarlyChildPool);
    FEN_CALL(MemCopy8);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The module writes its next packet into the role's buffer; the link sends it.
template <bool Host>
inline fen::Flow Pump(fen::Frame& f, u32* r) {
    fen::Push(r, kR4 | kLr);
    r[1] = Work(r);
    if (r[1] == 0) FEN_POP_RETURN(kR4);
    fen::St8(r, r[1] + kXwSending, 1);
    r[4] = fen::Ld32(r, Host ? kHostPacketPool : kChildPacketPool);
    r[0] = r[4];
    if constexpr (Host) {
        r[1] = kHostPacketBytes;
        FEN_CALL_OVERLAY(IsoForwardA);
        r[1] = r[0] & 0xFFFF;
        r[0] = r[4];
        FEN_CALL(Ov1SendAsHost);
    } else {
        r[1] = kChildPacketBytes;
        FEN_CALL_OVERLAY(IsoForwardB);
        r[1] = r[0] & 0xFFFF;
        r[0] = r[4];
        FEN_CALL(Ov1SendAsChild);
    }
    FEN_POP_RETURN(kR4);
}
} // namespace

// r0 = the sender's peer number, r1 = the packet, r2 = its length.
FEN_FUNC(Ov1ExchangeHostReceive) {
    FEN_CYCLES(6);
    return Receive<true>(f, r);
}

// r1 = the packet, r2 = its length (the sender is the host).
FEN_FUNC(Ov1ExchangeChildReceive) {
    FEN_CYCLES(6);
    return Receive<false>(f, r);
}

FEN_FUNC(Ov1ExchangeHostPump) {
    FEN_CYCLES(6);
    return Pump<true>(f, r);
}

FEN_FUNC(Ov1ExchangeChildPump) {
    FEN_CYCLES(6);
    return Pump<false>(f, r);
}
