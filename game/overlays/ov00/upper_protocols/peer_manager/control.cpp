// The control datagrams an entry receives and the socket errors the manager
// is told of for one address.
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"

using namespace ov00;
using namespace fen::regs;

// (entry, type, datagram, length): the body follows the 3-byte control header.
FEN_FUNC(UpPeerDispatchControl) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    r[12] =
        fen::Ld32(r, fen::Ld32(r, r[0] + kUpPeerEntryManager) + kUpPeerMgrPrefixLength) + kUpPeerControlHeaderBytes;
    switch (r[1]) {
    case kUpPeerTypeAck:
        r[1] = r[2] + r[12], r[2] = r[3] - r[12];
        FEN_CALL(UpPeerOnAck);
        break;
    case kUpPeerTypeGap:
        r[1] = r[2] + r[12], r[2] = r[3] - r[12];
        FEN_CALL(UpPeerOnGapRequest);
        break;
    case kUpPeerTypeEchoRequest:
        r[1] = r[2], r[2] = r[3];
        FEN_CALL(UpPeerOnEchoRequest);
        break;
    case kUpPeerTypeEchoReply:
        r[1] = r[2] + r[12], r[2] = r[3] - r[12];
        FEN_CALL(UpPeerOnEchoReply);
        break;
    case kUpPeerTypeReset: FEN_CALL(UpPeerOnReset); break;
    default: r[0] = 1; break;
    }
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// Type 104: the peer dropped the connection.
FEN_FUNC(UpPeerOnReset) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[0] + kUpPeerEntryState);
    if (r[1] == kUpPeerStateClosed) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    r[2] = r[1] == kUpPeerStateClosing ? kUpPeerDetailLocal : kUpPeerDetailPeer;
    r[1] = kUpPeerEventRefused;
    FEN_TAIL(UpPeerCloseWithReason);
}

namespace {

// r4 = the entry of the address (or 0), after the received-datagram hook has
// heard of the error with selector `selector`; r0 = 0 when that released the manager.
fen::Flow AddrErrorReport(fen::Frame& f, u32* r, u32 selector) {
    FEN_CYCLES(6);
    FEN_CALL(UpPeerLookup);
    r[4] = r[0];
    r[0] = 1;
    if (fen::Ld32(r, r[5] + kUpPeerMgrHookReceived) == 0) return fen::Flow::Next;
    fen::OutArg(r, 0, 1);
    fen::OutArg(r, 1, 0);
    fen::OutArg(r, 2, 0);
    fen::OutArg(r, 3, selector);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = r[6];
    r[3] = r[7];
    FEN_CALL(UpPeerNotifyDatagram);
    return fen::Flow::Next;
}

constexpr u32 kAddrErrorSaved = kR4 | kR5 | kR6 | kR7 | kR8;

void AddrErrorEnter(u32* r) {
    fen::Push(r, kAddrErrorSaved | kLr);
    r[fen::SP] -= 16;
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
}

} // namespace

// Socket error -15 for (manager, address, port): ends the entry unless it is
// still connecting within its connect time-out.
FEN_FUNC(UpPeerAddrErrorSoft) {
    FEN_CYCLES(4);
    AddrErrorEnter(r);
    FEN_DO(AddrErrorReport(f, r, 0));
    if (r[0] != 0 && r[4] != 0) {
        if (fen::Ld32(r, r[4] + kUpPeerEntryState) != kUpPeerStateHelloSent) {
            r[0] = r[4];
            r[1] = kUpPeerEventRefused;
            r[2] = kUpPeerDetailPeer;
            FEN_CALL_NTH(UpPeerCloseWithReason, 1);
        } else if (fen::Ld32(r, r[4] + kUpPeerEntryConnectLimit) != 0) {
            FEN_CALL(ULibMilliseconds);
            if (r[0] - fen::Ld32(r, r[4] + kUpPeerEntryCreated) >= fen::Ld32(r, r[4] + kUpPeerEntryConnectLimit)) {
                r[0] = r[4];
                r[1] = kUpPeerEventTimeout;
                r[2] = kUpPeerDetailPeer;
                FEN_CALL_NTH(UpPeerCloseWithReason, 2);
            } else {
                r[0] = 1;
            }
        } else {
            r[0] = 1;
        }
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kAddrErrorSaved);
}

// Socket error -23 for (manager, address, port, hook selector): ends the entry.
FEN_FUNC(UpPeerAddrErrorHard) {
    FEN_CYCLES(4);
    AddrErrorEnter(r);
    r[8] = r[3];
    FEN_DO(AddrErrorReport(f, r, r[8]));
    if (r[0] != 0 && r[4] != 0) {
        r[0] = r[4];
        r[1] = kUpPeerEventTimeout;
        r[2] = kUpPeerDetailPeer;
        FEN_CALL(UpPeerCloseWithReason);
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kAddrErrorSaved);
}
