// The send path on the caller's thread: data copied into worker 2's send ring
// and posted to it piece by piece, waiting for room only when allowed.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"

using namespace ov00;

namespace {
constexpr u32 Err(s32 code) { return static_cast<u32>(code); }
constexpr bool Above(u32 a, u32 b) { return static_cast<s32>(a) > static_cast<s32>(b); }
} // namespace

// (socket, buffer, length, port, address, flags) -> bytes queued or negative;
// worker 2's mutex held throughout (tried only, when the call may not wait).
FEN_FUNC(SockSendCore) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    FEN_CALL(SockIsInvalid);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        r[0] = Err(-28);
    } else if ((fen::Ld16(r, r[4] + kSockFlags) & kSockFlagCreated) == 0) {
        r[0] = Err(-39);
    } else {
        FEN_CYCLES(8);
        const u32 kind = fen::Ld8(r, r[4] + kSockKind);
        const u32 flags = fen::Ld16(r, r[4] + kSockFlags);
        if ((kind == kSockKindStream || kind == kSockKindSsl) &&
            ((flags & kSockFlagConnected) == 0 || (flags & kSockFlagShut) != 0)) {
            r[0] = Err(-56);
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
        r[9] = fen::Ld32(r, r[4] + kSockWorkerBlock2) + kSockWorkerMutex;
        r[0] = r[9];
        if ((fen::InArg(r, f, 1) & kSockCallNoWait) != 0 || fen::Ld8(r, r[4] + kSockBlocking) == 0) {
            FEN_CALL(SysMutexTryLock);
            FEN_CYCLES(3);
            if (r[0] == 0) {
                r[0] = Err(-6);
                r[fen::SP] += 8;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
            }
            fen::OutArg(r, 1, 0);
        } else {
            FEN_CALL(SysMutexLock);
            fen::OutArg(r, 1, 1);
        }
        FEN_CYCLES(6);
        fen::OutArg(r, 0, r[8]);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        r[3] = r[7];
        FEN_CALL(SockSendLoop);
        r[4] = r[0];
        r[0] = r[9];
        FEN_CALL(SysMutexUnlock);
        r[0] = r[4];
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// (record, buffer, length, port, address, may wait) -> bytes queued, -35 for
// a datagram the send buffer cannot frame, -6 when nothing could be queued.
FEN_FUNC(SockSendLoop) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2]; // remaining
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[9] = fen::InArg(r, f, 1);
    const u32 size = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, r[4] + kSockWorkerBlock2) + kSw2Owner) + kIcTxCapacity);
    if (fen::Ld8(r, r[4] + kSockKind) == kSockKindDatagram) {
        if (Above(r[6], size - kSockDatagramHeaders)) {
            r[0] = Err(-35);
            r[fen::SP] += 16;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        r[10] = r[6];
    } else {
        r[10] = Above(r[6], size - kSockStreamHeaders) ? size - kSockStreamHeaders : r[6];
    }
    r[11] = 0; // sent
    while (Above(r[6], 0)) {
        FEN_CYCLES(10);
        fen::OutArg(r, 0, r[9]);
        r[0] = r[4];
        r[1] = r[6];
        r[2] = r[10];
        r[3] = r[fen::SP] + 12;
        FEN_CALL(SockSendWaitSpace);
        FEN_CYCLES(4);
        const u32 n = r[0];
        if (Above(n, 0)) {
            FEN_CYCLES(10);
            fen::St32(r, r[fen::SP] + 8, n);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = n;
            r[3] = fen::Ld32(r, r[fen::SP] + 12);
            r[fen::SP] -= 4;
            fen::OutArg(r, 0, r[7]);
            fen::OutArg(r, 1, r[8]);
            fen::OutArg(r, 2, r[9]);
            FEN_CALL(SockSendPost);
            r[fen::SP] += 4;
            FEN_CYCLES(4);
            if (!Above(r[0], 0)) {
                r[0] = Err(-6);
                r[fen::SP] += 16;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
            }
            const u32 posted = fen::Ld32(r, r[fen::SP] + 8);
            r[5] += posted;
            r[6] -= posted;
            r[11] += posted;
        }
        if (r[9] == 0) {
            if (!Above(n, 0)) r[11] = Err(-6);
            break;
        }
    }
    r[0] = r[11];
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// (record, remaining, chunk, index out, may wait) -> bytes that may go into
// the ring now, at least a chunk (or the rest); sleeps on the ring's waiters
// until there is room, with interrupts masked from test to sleep.
FEN_FUNC(SockSendWaitSpace) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = Above(r[2], r[1]) ? r[1] : r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    FEN_CALL(SysIrqDisable);
    r[9] = r[0];
    for (;;) {
        FEN_CYCLES(6);
        r[0] = r[4];
        FEN_CALL(SockSendRingFree);
        FEN_CYCLES(4);
        if (!Above(r[6], r[0])) {
            r[0] = Above(r[0], r[5]) ? r[5] : r[0];
            fen::St32(r, r[7], fen::Ld16(r, fen::Ld32(r, r[4] + kSockWorkerBlock2) + kSw2Write));
            break;
        }
        if (r[8] == 0) {
            r[0] = 0;
            break;
        }
        r[0] = fen::Ld32(r, r[4] + kSockWorkerBlock2) + kSw2Waiters;
        FEN_CALL(SysThreadSleepOn);
    }
    FEN_CYCLES(4);
    r[5] = r[0];
    r[0] = r[9];
    FEN_CALL(SysIrqRestore);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// (record) -> free bytes of worker 2's ring; it holds at most size - 1.
FEN_FUNC(SockSendRingFree) {
    FEN_CYCLES(8);
    const u32 w2 = fen::Ld32(r, r[0] + kSockWorkerBlock2);
    r[0] = fen::Ld16(r, w2 + kSw2Read) - fen::Ld16(r, w2 + kSw2Write) - 1;
    if (static_cast<s32>(r[0]) < 0) r[0] += fen::Ld32(r, w2 + kSw2Ring);
    FEN_RETURN_LR();
}

// (record, buffer, count, write index, port, address, may wait) -> count, 0
// when the command could not be posted (its ring space is given back), -33
// without a message. The data goes in as one or two ring pieces.
FEN_FUNC(SockSendPost) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::Ld32(r, r[4] + kSockWorkerBlock2);
    r[9] = fen::InArg(r, f, 2);
    r[0] = SockSendHandler_routine.address;
    r[1] = fen::Ld32(r, r[8] + kSw2Owner);
    r[2] = r[9];
    FEN_CALL(SockMsgNew);
    FEN_CYCLES(4);
    if (r[0] == 0) {
        r[0] = Err(-33);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[10] = r[0];
    const bool datagram = fen::Ld8(r, r[4] + kSockKind) == kSockKindDatagram;
    fen::St8(r, r[10] + kSmFlags, r[9] != 0 && !datagram ? kSmPostBlockingNoReply : 0);
    FEN_CYCLES(12);
    const u32 ring = fen::Ld32(r, r[8] + kSw2RingPointer), size = fen::Ld32(r, r[8] + kSw2Ring);
    u32 newIndex;
    fen::St32(r, r[10] + kSmSendFirst, ring + r[7]);
    if (r[7] + r[6] >= size) {
        const u32 first = size - r[7];
        fen::St32(r, r[10] + kSmSendFirstLength, first);
        fen::St32(r, r[10] + kSmSendSecond, ring);
        fen::St32(r, r[10] + kSmSendSecondLength, r[6] - first);
        r[0] = r[5] + first;
        r[1] = ring;
        r[2] = r[6] - first;
        FEN_CALL_NTH(SysByteCopy, 1);
        newIndex = r[6] - first;
    } else {
        fen::St32(r, r[10] + kSmSendFirstLength, r[6]);
        fen::St32(r, r[10] + kSmSendSecond, 0);
        fen::St32(r, r[10] + kSmSendSecondLength, 0);
        newIndex = r[7] + r[6];
    }
    r[11] = newIndex;
    r[0] = r[5];
    r[1] = ring + r[7];
    r[2] = fen::Ld32(r, r[10] + kSmSendFirstLength);
    FEN_CALL_NTH(SysByteCopy, 2);
    FEN_CYCLES(8);
    r[7] = fen::Ld16(r, r[8] + kSw2Write); // the old write index
    fen::St16(r, r[10] + kSmSendWriteIndex, r[11]);
    fen::St16(r, r[8] + kSw2Write, r[11]);
    if (fen::Ld8(r, r[4] + kSockKind) == kSockKindDatagram) {
        FEN_CYCLES(8);
        if (fen::Ld16(r, r[4] + kSockLocalPort) == 0) {
            FEN_CALL(IpPortAllocate);
            fen::St16(r, r[4] + kSockLocalPort, r[0]);
            fen::St16(r, r[4] + kIcLocalPort, r[0]);
        }
        FEN_CYCLES(8);
        fen::St16(r, r[10] + kSmSendLocalPort, fen::Ld16(r, r[4] + kSockLocalPort));
        const u32 address = fen::InArg(r, f, 1);
        if (fen::Ld32(r, r[4] + kSockRemoteAddr) == 0 || address != 0) {
            fen::St32(r, r[10] + kSmSendAddress, address);
            fen::St16(r, r[10] + kSmSendPort, fen::InArg(r, f, 0));
        } else {
            fen::St32(r, r[10] + kSmSendAddress, fen::Ld32(r, r[4] + kSockRemoteAddr));
            fen::St16(r, r[10] + kSmSendPort, fen::Ld16(r, r[4] + kSockRemotePort));
        }
    } else {
        fen::St32(r, r[10] + kSmSendAddress, 0);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[8] + kSw2Owner);
    r[1] = r[10];
    FEN_CALL(SockMsgCallWorker2);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        fen::St16(r, r[8] + kSw2Write, r[7]);
        r[0] = 0;
    } else {
        r[0] = r[6];
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
