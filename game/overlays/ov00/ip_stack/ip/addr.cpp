// The address tests the whole stack shares: own subnet, next hop, broadcast,
// multicast, the input accept test and the pair-validity test. One interface,
// one default gateway, no routing table.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"

using namespace ov00;

FEN_FUNC(IpAddrOnLink) {
    FEN_CYCLES(8);
    if (r[0] == 0xFFFFFFFF || r[0] == kIpLoopback) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    r[1] = fen::Ld32(r, kIpStatePoolInput);
    r[2] = fen::Ld32(r, r[1] + kIpNetMask);
    r[0] = (r[0] & r[2]) == (fen::Ld32(r, r[1] + kIpOwnAddr) & r[2]) ? 1 : 0;
    FEN_RETURN_LR();
}

FEN_FUNC(IpNextHop) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(IpAddrOnLink);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = r[4];
    } else {
        r[0] = fen::Ld32(r, fen::Ld32(r, kIpStatePoolInput) + kIpGateway);
    }
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(IpAddrIsBroadcast) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(IpAddrOnLink);
    FEN_CYCLES(5);
    if (r[0] != 0) {
        r[1] = ~fen::Ld32(r, fen::Ld32(r, kIpStatePoolInput) + kIpNetMask);
        r[0] = (r[4] & r[1]) == r[1] ? 1 : 0;
    }
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(IpAddrIsMulticast) {
    FEN_CYCLES(4);
    r[0] = (r[0] & 0xF0000000) == 0xE0000000 ? 1 : 0;
    FEN_RETURN_LR();
}

// IP input's accept test; before the stack has an address it takes every
// datagram.
FEN_FUNC(IpAddrIsForUs) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, fen::Ld32(r, kIpStatePoolInput) + kIpOwnAddr);
    if (r[1] == 0 || r[4] == r[1] || r[4] == kIpLoopback) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(IpAddrIsBroadcast);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[0] = r[4];
        FEN_CALL(IpAddrIsMulticast);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_POP_RETURN(kR4);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(IpAddrPairValid) {
    FEN_CYCLES(6);
    const bool bad = r[0] == 0 || r[0] == 0xFFFFFFFF || r[1] == 0 || r[1] == 0xFFFFFFFF;
    r[0] = bad ? 0 : 1;
    FEN_RETURN_LR();
}
