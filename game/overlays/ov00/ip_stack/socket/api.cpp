// The socket API on the caller's thread: argument checks, network-order
// addresses turned to host order and back, and the hand-over to the socket
// cores; the descriptor test over the live list.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"

using namespace ov00;

namespace {
constexpr u32 Err(s32 code) { return static_cast<u32>(code); }
} // namespace

// (domain, type, protocol) -> descriptor or -49: type 1 is a stream socket,
// every other type a datagram socket.
FEN_FUNC(SockSocket) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[1] == kSockTypeStream ? kSockStreamTemplatePool : kSockDatagramTemplatePool);
    FEN_TAIL(SockRecordCreate);
}

// (sock, addr, addrlen): on to the bind core with the host-order port.
FEN_FUNC(SockBind) {
    FEN_CYCLES(6);
    r[1] = NetSwap16(fen::Ld16(r, r[1] + kSaPort));
    FEN_JUMP(fen::Ld32(r, kSockBindCorePool));
}

FEN_FUNC(SockConnect) {
    FEN_CYCLES(10);
    r[3] = r[1];
    r[1] = NetSwap16(fen::Ld16(r, r[3] + kSaPort));
    r[2] = NetSwap32(fen::Ld32(r, r[3] + kSaAddress));
    FEN_TAIL(SockConnectCore);
}

// (sock, buffer, length, flags): the receive core without a sender.
FEN_FUNC(SockRecv) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, r[3]);
    r[3] = 0;
    FEN_CALL(SockRecvCore);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// (sock, buffer, length, flags, from, fromlen): the receive core with the
// sender's port and address on this stack, stored in network order only on
// success and only into +2 and +4 of a given SockAddr.
FEN_FUNC(SockRecvFrom) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::InArg(r, f, 0);
    r[fen::SP] -= 16; // stack arguments, then the port and the address
    fen::OutArg(r, 0, r[fen::SP] + 12);
    fen::OutArg(r, 1, r[3]);
    r[3] = r[fen::SP] + 8;
    FEN_CALL(SockRecvCore);
    FEN_CYCLES(4);
    if (static_cast<s32>(r[0]) >= 0 && r[4] != 0) {
        FEN_CYCLES(8);
        fen::St16(r, r[4] + kSaPort, NetSwap16(fen::Ld16(r, r[fen::SP] + 8)));
        fen::St32(r, r[4] + kSaAddress, NetSwap32(fen::Ld32(r, r[fen::SP] + 12)));
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// (sock, buffer, length, flags): the send core with no destination.
FEN_FUNC(SockSend) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, r[3]);
    r[3] = 0;
    FEN_CALL(SockSendCore);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// (sock, buffer, length, flags, to, tolen): the send core with the
// destination in host order, or port and address 0 without one.
FEN_FUNC(SockSendTo) {
    FEN_CYCLES(10);
    fen::Push(r, kLr);
    const u32 to = fen::InArg(r, f, 0);
    r[fen::SP] -= 12;
    fen::OutArg(r, 1, r[3]);
    r[3] = 0;
    fen::OutArg(r, 0, 0);
    if (to != 0) {
        FEN_CYCLES(8);
        r[3] = NetSwap16(fen::Ld16(r, to + kSaPort));
        fen::OutArg(r, 0, NetSwap32(fen::Ld32(r, to + kSaAddress)));
    }
    FEN_CALL(SockSendCore);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

FEN_FUNC(SockShutdownForward) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kSockShutdownTargetPool));
}

FEN_FUNC(SockCloseForward) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kSockCloseTargetPool));
}

FEN_FUNC(SockCleanupForward) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kSockCleanupTargetPool));
}

// (sock, out) -> 0 or -39: the interface address and the socket's local port
// (0 while there is no address), network order.
FEN_FUNC(SockGetSockName) {
    FEN_CYCLES(4);
    if (r[0] == 0) {
        r[0] = Err(-39);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SockGetLocalAddress);
    FEN_CYCLES(12);
    r[6] = r[0] != 0 ? fen::Ld16(r, r[4] + kSockLocalPort) : 0;
    fen::St8(r, r[5] + kSaLength, 8);
    fen::St8(r, r[5] + kSaFamily, 2);
    fen::St16(r, r[5] + kSaPort, NetSwap16(r[6]));
    fen::St32(r, r[5] + kSaAddress, NetSwap32(r[0]));
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(SockGetHostId) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SockGetLocalAddress);
    FEN_CYCLES(6);
    r[0] = NetSwap32(r[0]);
    FEN_POP_RETURN(kR4);
}

// (sock, command, value): 3 reads the non-blocking flag (4 or 0), 4 sets it
// from value's bit 2; other commands do nothing. Descriptor 0 gives -1.
FEN_FUNC(SockFcntl) {
    FEN_CYCLES(5);
    if (r[0] == 0) {
        r[0] = Err(-1);
        FEN_RETURN_LR();
    }
    if (r[1] == kSockFcntlGet) {
        FEN_CYCLES(4);
        r[0] = fen::Ld8(r, r[0] + kSockBlocking) == 1 ? 0 : kSockNonBlocking;
        FEN_RETURN_LR();
    }
    if (r[1] == kSockFcntlSet) {
        FEN_CYCLES(4);
        fen::St8(r, r[0] + kSockBlocking, (r[2] & kSockNonBlocking) != 0 ? 0 : 1);
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// (sock, context) -> the attach command's result, -28 for a descriptor that
// is not a live stream socket or one already opening, -39 before creation.
FEN_FUNC(SockEnableSsl) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SockIsInvalid);
    FEN_CYCLES(4);
    r[6] = Err(-28);
    if (r[0] == 1) {
        r[0] = r[6];
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(6);
    const u32 kind = fen::LdS8(r, r[4] + kSockKind);
    const u32 flags = fen::Ld16(r, r[4] + kSockFlags);
    if (kind != kSockKindStream && kind != kSockKindSsl) {
        r[0] = r[6];
    } else if ((flags & kSockFlagCreated) == 0) {
        r[0] = Err(-39);
    } else if ((flags & kSockFlagOpening) != 0) {
        r[0] = r[6];
    } else {
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(SockSslAttachPost);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (sock, context) -> the attach handler's result from worker 1, or -33 when
// no message is free.
FEN_FUNC(SockSslAttachPost) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld32(r, kSockAttachHandlerPool);
    r[1] = r[4];
    r[2] = 1;
    FEN_CALL(SockMsgNew);
    FEN_CYCLES(4);
    if (r[0] == 0) {
        r[0] = Err(-33);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    fen::St32(r, r[0] + kSslAttachContext, r[5]);
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(SockMsgCallWorker1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (descriptor) -> 1 unless it is a positive address on the live list.
FEN_FUNC(SockIsInvalid) {
    FEN_CYCLES(4);
    if (static_cast<s32>(r[0]) <= 0) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kSockIsInvalidLivePool);
    FEN_CALL(SockListFindLink);
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// (head word, record) -> the address of the word that points to the record
// in that list, or 0.
FEN_FUNC(SockListFindLink) {
    FEN_CYCLES(4);
    for (;;) {
        FEN_CYCLES(5);
        r[2] = fen::Ld32(r, r[0]);
        if (r[2] == 0) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
        if (r[2] == r[1]) FEN_RETURN_LR();
        r[0] = r[2] + kSockNext;
    }
}
