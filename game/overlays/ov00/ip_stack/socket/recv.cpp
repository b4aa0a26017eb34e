// The receive path: stream data copied straight out of the connection's
// receive buffer by the caller when it is there, through worker 1 when the
// caller has to wait (always for SSL sockets), and released to the IP stack
// in batches of the socket's threshold.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"

using namespace ov00;

namespace {
constexpr u32 Err(s32 code) { return static_cast<u32>(code); }
constexpr bool StreamKind(u32 kind) { return kind == kSockKindStream || kind == kSockKindSsl; }
constexpr bool Above(u32 a, u32 b) { return static_cast<s32>(a) > static_cast<s32>(b); }
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10;
} // namespace

// (socket, buffer, length, port out, address out, flags) -> bytes, 0 at the
// end of a stream, or negative; worker 1's mutex held throughout.
FEN_FUNC(SockRecvCore) {
    FEN_CYCLES(10);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[10] = fen::InArg(r, f, 1);
    FEN_CALL(SockIsInvalid);
    FEN_CYCLES(6);
    if (r[0] == 0) r[9] = (r[10] & kSockCallNoWait) != 0 || fen::Ld8(r, r[4] + kSockBlocking) == 0 ? 0 : 1;
    if (r[0] != 0 || (r[9] == 0 && fen::Ld8(r, r[4] + kSockKind) == kSockKindSsl)) {
        r[0] = Err(-28);
        r[fen::SP] += 16;
        FEN_POP_RETURN(kSaved);
    }
    if (r[9] != 0) {
        FEN_CALL(SysGetProcessorMode);
        FEN_CYCLES(3);
        if (r[0] == kProcessorModeIrq) {
            r[0] = Err(-28);
            r[fen::SP] += 16;
            FEN_POP_RETURN(kSaved);
        }
    }
    FEN_CYCLES(8);
    const u32 flags = fen::Ld16(r, r[4] + kSockFlags);
    if ((flags & kSockFlagCreated) == 0) {
        r[0] = Err(-39);
        r[fen::SP] += 16;
        FEN_POP_RETURN(kSaved);
    }
    if (StreamKind(fen::Ld8(r, r[4] + kSockKind)) &&
        ((flags & kSockFlagConnected) == 0 || (flags & kSockFlagShut) != 0)) {
        r[0] = Err(-56);
        r[fen::SP] += 16;
        FEN_POP_RETURN(kSaved);
    }
    r[0] = fen::Ld32(r, r[4] + kSockWorkerBlock1) + kSockWorkerMutex;
    if (r[9] != 0) {
        FEN_CALL(SysMutexLock);
    } else {
        FEN_CALL(SysMutexTryLock);
        FEN_CYCLES(3);
        if (r[0] == 0) {
            r[0] = Err(-6);
            r[fen::SP] += 16;
            FEN_POP_RETURN(kSaved);
        }
    }
    FEN_CYCLES(8);
    fen::OutArg(r, 0, r[8]);
    fen::OutArg(r, 1, r[9]);
    fen::OutArg(r, 2, r[10]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[7];
    FEN_CALL(SockRecvDispatch);
    r[5] = r[0];
    r[0] = fen::Ld32(r, r[4] + kSockWorkerBlock1) + kSockWorkerMutex;
    FEN_CALL(SysMutexUnlock);
    r[0] = r[5];
    r[fen::SP] += 16;
    FEN_POP_RETURN(kSaved);
}

// (record, buffer, length, port out, address out, may wait, flags): the peek
// flag around a datagram or stream receive; a stream receive may release.
FEN_FUNC(SockRecvDispatch) {
    FEN_CYCLES(10);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[7] = fen::Ld32(r, r[4] + kSockWorkerBlock1);
    r[8] = 0x100; // nothing saved
    if ((fen::InArg(r, f, 2) & kSockCallPeek) != 0 && r[7] != 0) {
        r[8] = fen::Ld8(r, r[7] + kSw1Peek);
        fen::St8(r, r[7] + kSw1Peek, 1);
    }
    FEN_CYCLES(6);
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, fen::InArg(r, f, 1));
    r[0] = r[4];
    if (fen::Ld8(r, r[4] + kSockKind) == kSockKindDatagram) {
        FEN_CALL(SockRecvDatagram);
        r[5] = r[0];
    } else {
        FEN_CALL(SockRecvStream);
        r[5] = r[0];
        if (static_cast<s32>(r[5]) >= 0) {
            r[0] = r[4];
            FEN_CALL(SockRecvReleaseCheck);
        }
    }
    FEN_CYCLES(4);
    if (r[8] != 0x100) fen::St8(r, r[7] + kSw1Peek, r[8]);
    r[0] = r[5];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kSaved);
}

// (record, buffer, length, port out, address out, may wait): directly when
// data is there, through worker 1 when it has to wait or for SSL.
FEN_FUNC(SockRecvStream) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    fen::OutArg(r, 0, r[8]);
    if (fen::Ld8(r, r[4] + kSockKind) != kSockKindSsl) {
        FEN_CALL(SockRecvDirect);
        FEN_CYCLES(4);
        if (r[0] != Err(-6) || fen::InArg(r, f, 1) == 0) {
            r[fen::SP] += 8;
            FEN_POP_RETURN(kSaved);
        }
        fen::OutArg(r, 0, r[8]);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        r[3] = r[7];
    }
    FEN_CALL(SockRecvPost);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kSaved);
}

// (record, buffer, length, port out, address out) -> bytes copied from the
// unread data (a datagram kind answers all it had), 0 at the end of the
// stream, -6 when nothing is unread, -28 for inconsistent counts; with
// interrupts off. An ended or inconsistent stream is no longer connected.
FEN_FUNC(SockRecvDirect) {
    FEN_CYCLES(10);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= 24; // stack argument, avail, local port, remote port, address
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    FEN_CALL(SysIrqDisable);
    r[9] = r[0];
    fen::OutArg(r, 0, r[fen::SP] + 20);
    r[0] = r[4];
    r[1] = r[fen::SP] + 4;
    r[2] = r[fen::SP] + 8;
    r[3] = r[fen::SP] + 12;
    FEN_CALL(SockRecvLocate);
    FEN_CYCLES(6);
    const u32 avail = fen::Ld32(r, r[fen::SP] + 4);
    if (r[0] != 0) {
        if (avail == 0) {
            r[10] = Err(-6);
        } else {
            FEN_CYCLES(8);
            const u32 n = Above(r[6], avail) ? avail : r[6];
            fen::St32(r, r[fen::SP] + 16, n);
            r[1] = r[5];
            r[2] = n;
            FEN_CALL(SysByteCopy);
            FEN_CYCLES(6);
            const u32 copied = fen::Ld32(r, r[fen::SP] + 16);
            r[10] = StreamKind(fen::Ld8(r, r[4] + kSockKind)) ? copied : fen::Ld32(r, r[fen::SP] + 4);
            const u32 w1 = fen::Ld32(r, r[4] + kSockWorkerBlock1);
            if (fen::Ld8(r, w1 + kSw1Peek) == 0)
                fen::St32(r, w1 + kSw1Consumed, fen::Ld32(r, w1 + kSw1Consumed) + copied);
        }
    } else {
        FEN_CYCLES(6);
        r[10] = avail == 0 ? 0 : Err(-28);
        fen::St16(r, r[4] + kSockFlags, fen::Ld16(r, r[4] + kSockFlags) & ~(kSockFlagOpening | kSockFlagConnected));
    }
    if (static_cast<s32>(r[10]) >= 0) {
        FEN_CYCLES(8);
        if (r[7] != 0 && r[8] != 0) {
            fen::St16(r, r[7], fen::Ld16(r, r[fen::SP] + 12));
            fen::St32(r, r[8], fen::Ld32(r, r[fen::SP] + 20));
        }
        if (fen::Ld16(r, r[4] + kSockLocalPort) == 0)
            fen::St16(r, r[4] + kSockLocalPort, fen::Ld16(r, r[fen::SP] + 8));
    }
    r[0] = r[9];
    FEN_CALL(SysIrqRestore);
    r[0] = r[10];
    r[fen::SP] += 24;
    FEN_POP_RETURN(kSaved);
}

// (record, avail out, local port out, remote port out, address out) -> the
// unread data, or 0 (avail -1 when the counts are inconsistent, 0 when an
// ended connection has nothing unread).
FEN_FUNC(SockRecvLocate) {
    FEN_CYCLES(10);
    const u32 w1 = fen::Ld32(r, r[0] + kSockWorkerBlock1);
    const u32 c = fen::Ld32(r, w1 + kSockWorkerConnection);
    const u32 consumed = fen::Ld32(r, w1 + kSw1Consumed);
    const u32 avail = fen::Ld32(r, c + kIcRxCount) - consumed;
    if (static_cast<s32>(avail) < 0) {
        fen::St32(r, r[1], Err(-1));
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(10);
    fen::St16(r, r[2], fen::Ld16(r, c + kIcLocalPort));
    fen::St16(r, r[3], fen::Ld16(r, c + kIcRemotePort));
    fen::St32(r, fen::InArg(r, f, 0), fen::Ld32(r, c + kIcRemoteAddr));
    fen::St32(r, r[1], avail);
    r[0] = avail == 0 && fen::Ld8(r, c + kIcState) != kIcEstablished ? 0 : fen::Ld32(r, c + kIcRxBuffer) + consumed;
    FEN_RETURN_LR();
}

// (record, buffer, length, port out, address out) -> the receive command's
// result from worker 1 (waits for a message and for the result).
FEN_FUNC(SockRecvPost) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[0] = SockRecvHandler_routine.address;
    r[1] = r[4];
    r[2] = 1;
    FEN_CALL(SockMsgNew);
    FEN_CYCLES(6);
    fen::St32(r, r[0] + kSmRecvBuffer, r[5]);
    fen::St32(r, r[0] + kSmRecvLength, r[6]);
    fen::St32(r, r[0] + kSmRecvPortOut, r[7]);
    fen::St32(r, r[0] + kSmRecvAddressOut, r[8]);
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(SockMsgCallWorker1);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (message), on worker 1: waits until the connection holds unread data or
// has ended, then reads it (through the SSL layer for kind 4).
FEN_FUNC(SockRecvHandler) {
    FEN_CYCLES(12);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= 8;
    r[4] = fen::Ld32(r, r[0] + kSslAttachSocket);
    r[5] = fen::Ld32(r, r[4] + kSockWorkerBlock1);
    r[6] = r[0];
    r[7] = fen::Ld32(r, r[5] + kSw1Consumed);
    const u32 kind = fen::Ld8(r, r[4] + kSockKind);
    for (;;) {
        FEN_CYCLES(6);
        r[0] = r[fen::SP] + 4;
        FEN_CALL(IpConnWaitReadable);
        FEN_CYCLES(6);
        r[8] = r[0];
        if (r[8] == 0 || Above(fen::Ld32(r, r[fen::SP] + 4) - r[7], 0)) break;
        if (StreamKind(kind) && fen::Ld8(r, r[4] + kIcState) != kIcEstablished) {
            r[8] = 0;
            break;
        }
        r[0] = 10;
        FEN_CALL(SysThreadSleep);
    }
    FEN_CYCLES(6);
    if ((fen::Ld16(r, r[4] + kSockFlags) & kSockFlagSendFailed) != 0) {
        r[0] = Err(-15);
    } else if (kind == kSockKindSsl) {
        r[0] = 0;
        if (r[8] != 0) {
            FEN_CYCLES(8);
            const u32 length = fen::Ld32(r, r[6] + kSmRecvLength), avail = fen::Ld32(r, r[fen::SP] + 4);
            r[9] = Above(length, avail) ? avail : length;
            r[0] = r[8];
            r[1] = fen::Ld32(r, r[6] + kSmRecvBuffer);
            r[2] = r[9];
            FEN_CALL(SysByteCopy);
            r[0] = r[9];
            FEN_CALL(IpConnRead);
            r[0] = r[9];
        }
    } else {
        r[0] = 0;
        if (r[8] != 0) {
            FEN_CYCLES(8);
            fen::OutArg(r, 0, fen::Ld32(r, r[6] + kSmRecvAddressOut));
            r[0] = r[4];
            r[1] = fen::Ld32(r, r[6] + kSmRecvBuffer);
            r[2] = fen::Ld32(r, r[6] + kSmRecvLength);
            r[3] = fen::Ld32(r, r[6] + kSmRecvPortOut);
            FEN_CALL(SockRecvDirect);
            FEN_CYCLES(6);
            r[9] = r[0];
            if (Above(r[9], 0) && static_cast<s32>(fen::Ld32(r, r[5] + kSw1Consumed)) >=
                                      static_cast<s32>(fen::Ld16(r, r[5] + kSw1Threshold))) {
                r[0] = r[4];
                FEN_CALL(SockRecvRelease);
            }
            r[0] = r[9];
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kSaved);
}

// (record) -> 0, or the release command's posting result once the consumed
// count has reached the threshold.
FEN_FUNC(SockRecvReleaseCheck) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    const u32 w1 = fen::Ld32(r, r[4] + kSockWorkerBlock1);
    if (static_cast<s32>(fen::Ld32(r, w1 + kSw1Consumed)) < static_cast<s32>(fen::Ld16(r, w1 + kSw1Threshold))) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(6);
    r[0] = SockReleaseHandler_routine.address;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL(SockMsgNew);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[0] = Err(-33);
        FEN_POP_RETURN(kR4);
    }
    r[1] = r[0];
    r[0] = r[4];
    fen::Pop(r, kR4 | kLr);
    FEN_TAIL(SockMsgCallWorker1);
}

FEN_FUNC(SockReleaseHandler) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kSslAttachSocket);
    FEN_TAIL(SockRecvRelease);
}

// (record) -> bytes handed back: the consumed count given to the IP stack,
// which drops them from its buffer and reopens its window.
FEN_FUNC(SockRecvRelease) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::Ld32(r, r[0] + kSockWorkerBlock1);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[5] = r[0];
    r[6] = fen::Ld32(r, r[4] + kSw1Consumed);
    if (r[6] != 0) {
        fen::St32(r, r[4] + kSw1Consumed, 0);
        r[0] = r[6];
        FEN_CALL(IpConnRead);
    }
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
