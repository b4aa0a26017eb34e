// Bind and the open command: endpoints recorded in the socket, the open posted
// to worker 1 and run there on the worker's connection.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"

using namespace ov00;

// (socket, local port) -> 0 or negative; a datagram socket opens at once.
FEN_FUNC(SockBindCore) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SockIsInvalid);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        r[0] = static_cast<u32>(-28);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[6] = fen::Ld16(r, r[4] + kSockFlags);
    if ((r[6] & kSockFlagCreated) == 0) {
        r[0] = static_cast<u32>(-39);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if ((r[6] & kSockFlagOpening) != 0) {
        r[0] = static_cast<u32>(-7);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(5);
    fen::St16(r, r[4] + kSockLocalPort, r[5]);
    if (fen::Ld8(r, r[4] + kSockKind) == kSockKindDatagram) {
        r[0] = r[4];
        fen::Pop(r, kR4 | kR5 | kR6 | kLr);
        FEN_TAIL(SockOpenPost);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (record) -> the open command's result (blocking socket) or its posting's
// (non-blocking); -33 without a message. The opening flag is set before the post.
FEN_FUNC(SockOpenPost) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = SockOpenHandler_routine.address;
    r[1] = r[4];
    r[2] = fen::Ld8(r, r[4] + kSockBlocking);
    FEN_CALL(SockMsgNew);
    FEN_CYCLES(4);
    if (r[0] == 0) {
        r[0] = static_cast<u32>(-33);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(10);
    fen::St16(r, r[0] + kSmOpenLocalPort, fen::Ld16(r, r[4] + kSockLocalPort));
    fen::St16(r, r[0] + kSmOpenRemotePort, fen::Ld16(r, r[4] + kSockRemotePort));
    fen::St32(r, r[0] + kSmOpenRemoteAddr, fen::Ld32(r, r[4] + kSockRemoteAddr));
    fen::St16(r, r[4] + kSockFlags, fen::Ld16(r, r[4] + kSockFlags) | kSockFlagOpening);
    r[1] = r[0];
    r[0] = r[4];
    fen::Pop(r, kR4 | kLr);
    FEN_TAIL(SockMsgCallWorker1);
}

// (message) -> 0 or -76, on worker 1 under its mutex: the endpoints go to the
// worker's connection (the record) and a stream connection is opened.
FEN_FUNC(SockOpenHandler) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSslAttachSocket);
    r[6] = fen::Ld32(r, r[5] + kSockWorkerBlock1);
    r[0] = r[6] + kSockWorkerMutex;
    FEN_CALL(SysMutexLock);
    FEN_CYCLES(6);
    r[0] = fen::Ld16(r, r[4] + kSmOpenLocalPort);
    r[1] = fen::Ld16(r, r[4] + kSmOpenRemotePort);
    r[2] = fen::Ld32(r, r[4] + kSmOpenRemoteAddr);
    FEN_CALL(IpConnSetEndpoints);
    FEN_CYCLES(5);
    fen::St32(r, r[6] + kSw1Consumed, 0);
    r[7] = 0;
    const u32 kind = fen::Ld8(r, r[4] + kSmKind);
    if (kind == kSockKindStream || kind == kSockKindSsl) {
        FEN_CALL(IpConnOpen);
        r[7] = r[0];
    }
    FEN_CYCLES(4);
    r[0] = r[6] + kSockWorkerMutex;
    FEN_CALL(SysMutexUnlock);
    FEN_CYCLES(6);
    const u32 flags = fen::Ld16(r, r[5] + kSockFlags);
    if (r[7] != 0) {
        fen::St16(r, r[5] + kSockFlags, flags | kSockFlagOpenFailed);
        r[0] = static_cast<u32>(-76);
    } else {
        fen::St16(r, r[5] + kSockFlags, flags | kSockFlagConnected);
        r[0] = 0;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
