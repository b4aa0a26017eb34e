// The negotiation module's socket steps: a datagram sent to an address and
// port, a socket's local port as its address record holds it, and a host
// text turned into an address.
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {
// (socket): the local port in network order, 0 when the socket has no name.
fen::Flow UpMsgLocalPortOf(fen::Frame& f, u32* r) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    fen::St32(r, r[fen::SP] + 8, kSockAddrBytes); // the length word, in r3's slot
    r[1] = r[fen::SP];
    r[2] = r[fen::SP] + 8;
    FEN_CALL(ULibSockGetName);
    r[0] = r[0] == ~0u ? 0 : fen::Ld16(r, r[fen::SP] + kSaPort);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}
} // namespace

// (socket, address in network order, port in host order, data; length on the
// stack): one datagram; byte 0 of the record is left as the stack holds it.
FEN_FUNC(UpMsgSendTo) {
    FEN_CYCLES(14);
    fen::Push(r, kLr);
    r[fen::SP] -= 20;
    r[12] = fen::InArg(r, f, 0);
    fen::St8(r, r[fen::SP] + 12 + kSaFamily, 2);
    fen::St8(r, r[fen::SP] + 12 + kSaPort, r[2] >> 8);
    fen::St8(r, r[fen::SP] + 12 + kSaPort + 1, r[2]);
    fen::St32(r, r[fen::SP] + 12 + kSaAddress, r[1]);
    r[1] = r[3];
    r[2] = r[12];
    r[3] = 0;
    fen::OutArg(r, 0, r[fen::SP] + 12);
    fen::OutArg(r, 1, kSockAddrBytes);
    FEN_CALL(ULibSockSendTo);
    r[fen::SP] += 20;
    FEN_POP_RETURN(0);
}

FEN_FUNC(UpMsgSocketPort) { return UpMsgLocalPortOf(f, r); }

FEN_FUNC(UpPeerLocalPort) { return UpMsgLocalPortOf(f, r); }

// (host text): a dotted address as it is, else the first address the name
// resolves to, else 0.
FEN_FUNC(UpMsgResolveHost) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(ULibInetAton);
    if (r[0] != ~0u) FEN_POP_RETURN(kR4);
    FEN_CYCLES(4);
    r[0] = r[4];
    FEN_CALL(SockGetHostByName);
    if (r[0] != 0) r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, r[0] + 12)));
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(UpPeerNop) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}
