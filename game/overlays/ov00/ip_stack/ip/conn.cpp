// Connection records and the thread's selection of one: the connection
// operations act on the calling thread's current connection (its thread word
// +164), the local-port allocator and the stack's random step.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/layout.h"

using namespace ov00;

FEN_FUNC(IpConnSelect) {
    FEN_CYCLES(5);
    fen::St32(r, IpCurrentThread(r) + kThreadSelectedConn, r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(IpConnDeselect) {
    FEN_CYCLES(6);
    fen::St32(r, IpCurrentThread(r) + kThreadSelectedConn, 0);
    FEN_RETURN_LR();
}

// Thread r0 acts on the caller's current connection too.
FEN_FUNC(IpConnShareWithThread) {
    FEN_CYCLES(6);
    fen::St32(r, r[0] + kThreadSelectedConn, IpCurrentConn(r));
    FEN_RETURN_LR();
}

// The calling thread becomes the owner of a closed, empty record.
FEN_FUNC(IpConnReset) {
    FEN_CYCLES(6);
    r[2] = IpCurrentThread(r);
    r[1] = fen::Ld32(r, r[2] + kThreadSelectedConn);
    if (r[1] == 0) FEN_RETURN_LR();
    FEN_CYCLES(6);
    fen::St32(r, r[1] + kIcOwner, r[2]);
    fen::St8(r, r[1] + kIcState, kIcClosed);
    fen::St32(r, r[1] + kIcRxCount, 0);
    fen::St32(r, r[1] + kIcStageCount, 0);
    fen::St32(r, r[1] + kIcRxCallback, 0);
    FEN_RETURN_LR();
}

// Without an owner the stack no longer sees the record.
FEN_FUNC(IpConnClearHead) {
    FEN_CYCLES(6);
    r[1] = IpCurrentConn(r);
    if (r[1] != 0) fen::St32(r, r[1] + kIcOwner, 0);
    FEN_RETURN_LR();
}

FEN_FUNC(IpConnSetDatagram) {
    FEN_CYCLES(6);
    r[1] = IpCurrentConn(r);
    if (r[1] == 0) FEN_RETURN_LR();
    FEN_CYCLES(3);
    fen::St8(r, r[1] + kIcState, kIcDatagram);
    fen::St32(r, r[1] + kIcRxCount, 0);
    FEN_RETURN_LR();
}

FEN_FUNC(IpConnSetCallback) {
    FEN_CYCLES(6);
    r[1] = IpCurrentConn(r);
    if (r[1] != 0) fen::St32(r, r[1] + kIcRxCallback, r[0]);
    FEN_RETURN_LR();
}

// Remote port and address (the set copies too, which the timer thread
// restores from), and the local port: r0, or a fresh one when r0 is 0.
FEN_FUNC(IpConnSetEndpoints) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = IpCurrentConn(r);
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(12);
    if (r[2] == fen::Ld32(r, kIpEndpointsOwnAddrPool))
        r[2] = fen::Ld32(r, fen::Ld32(r, kIpStatePoolInput) + kIpOwnAddr);
    fen::St16(r, r[4] + kIcRemotePortSet, r[1]);
    fen::St16(r, r[4] + kIcRemotePort, fen::Ld16(r, r[4] + kIcRemotePortSet));
    fen::St32(r, r[4] + kIcRemoteAddrSet, r[2]);
    fen::St32(r, r[4] + kIcRemoteAddr, r[2]);
    if (r[0] == 0) FEN_CALL(IpPortAllocate);
    FEN_CYCLES(2);
    fen::St16(r, r[4] + kIcLocalPort, r[0]);
    FEN_POP_RETURN(kR4);
}

// The next port from 1024 up to the limit that no selected, owned record
// uses; never gives up.
FEN_FUNC(IpPortAllocate) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kIpStatePoolInput);
    r[12] = fen::Ld32(r, fen::Ld32(r, kIpThreadInfoPool) + kThreadInfoFirst);
    for (;;) {
        FEN_CYCLES(9);
        fen::St16(r, r[1] + kIpNextLocalPort, fen::Ld16(r, r[1] + kIpNextLocalPort) + 1);
        r[0] = fen::Ld16(r, r[1] + kIpNextLocalPort);
        if (r[0] < kIpFirstLocalPort || r[0] >= fen::Ld32(r, kIpPortLimitPool)) {
            r[0] = kIpFirstLocalPort;
            fen::St16(r, r[1] + kIpNextLocalPort, r[0]);
        }
        bool taken = false;
        for (r[2] = r[12]; r[2] != 0; r[2] = fen::Ld32(r, r[2] + kThreadNext)) {
            FEN_CYCLES(7);
            r[3] = fen::Ld32(r, r[2] + kThreadSelectedConn);
            if (r[3] != 0 && fen::Ld32(r, r[3] + kIcOwner) != 0 && fen::Ld16(r, r[3] + kIcLocalPort) == r[0]) {
                taken = true;
                break;
            }
        }
        if (!taken) FEN_RETURN_LR();
    }
}

// randState = randState x randMul + randAdd (mod 2^64); the new high word.
FEN_FUNC(IpRandomNext) {
    FEN_CYCLES(16);
    fen::Push(r, kR4 | kR5 | kLr);
    r[12] = fen::Ld32(r, kIpStatePoolInput);
    r[2] = fen::Ld32(r, r[12] + kIpRandState);
    r[3] = fen::Ld32(r, r[12] + kIpRandState + 4);
    r[4] = fen::Ld32(r, r[12] + kIpRandMul);
    r[5] = fen::Ld32(r, r[12] + kIpRandMul + 4);
    fen::UMull(r[0], r[1], r[2], r[4]);
    r[1] += r[3] * r[4] + r[2] * r[5];
    r[2] = fen::Ld32(r, r[12] + kIpRandAdd);
    r[3] = fen::Ld32(r, r[12] + kIpRandAdd + 4);
    r[0] = fen::Adds(r, r[0], r[2]);
    r[1] = r[1] + r[3] + (fen::CS(r) ? 1 : 0);
    fen::St32(r, r[12] + kIpRandState, r[0]);
    fen::St32(r, r[12] + kIpRandState + 4, r[1]);
    r[0] = r[1];
    FEN_POP_RETURN(kR4 | kR5);
}
