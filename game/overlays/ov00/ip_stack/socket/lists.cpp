// The live and closed socket lists (linked through record +124), and the
// close and shutdown of a socket with their commands on the workers.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"

using namespace ov00;

namespace {
constexpr u32 Err(s32 code) { return static_cast<u32>(code); }
constexpr bool StreamKind(u32 kind) { return kind == kSockKindStream || kind == kSockKindSsl; }

// A list forwarder: the record second, the head word first, on to the list
// routine its word names.
fen::Flow ListForward(fen::Frame& f, u32* r, u32 routinePool, u32 headPool) {
    r[1] = r[0];
    r[0] = fen::Ld32(r, headPool);
    FEN_JUMP(fen::Ld32(r, routinePool));
}
} // namespace

FEN_FUNC(SockListPushFront) {
    FEN_CYCLES(5);
    fen::St32(r, r[1] + kSockNext, fen::Ld32(r, r[0]));
    fen::St32(r, r[0], r[1]);
    FEN_RETURN_LR();
}

// (head word, record) -> the link that pointed to the record (now its
// successor), or 0.
FEN_FUNC(SockListRemove) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(SockListFindLink);
    FEN_CYCLES(3);
    if (r[0] != 0) fen::St32(r, r[0], fen::Ld32(r, r[4] + kSockNext));
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(SockLiveListAdd) {
    FEN_CYCLES(4);
    return ListForward(f, r, kSockLiveAddRoutinePool, kSockLiveAddHeadPool);
}

FEN_FUNC(SockLiveListRemove) {
    FEN_CYCLES(4);
    return ListForward(f, r, kSockLiveRemoveRoutinePool, kSockLiveRemoveHeadPool);
}

FEN_FUNC(SockClosedListAdd) {
    FEN_CYCLES(4);
    return ListForward(f, r, kSockClosedAddRoutinePool, kSockClosedAddHeadPool);
}

FEN_FUNC(SockClosedListRemove) {
    FEN_CYCLES(4);
    return ListForward(f, r, kSockClosedRemoveRoutinePool, kSockClosedRemoveHeadPool);
}

FEN_FUNC(SockOnClosedList) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kSockOnClosedHeadPool);
    FEN_CALL(SockListFindLink);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// (descriptor) -> 1 when it is on neither list (0 counts as released).
FEN_FUNC(SockIsReleased) {
    FEN_CYCLES(4);
    if (static_cast<s32>(r[0]) < 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SockIsInvalid);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[0] = r[4];
    FEN_CALL(SockOnClosedList);
    r[0] = r[0] == 1 ? 0 : 1;
    FEN_POP_RETURN(kR4);
}

// (sock) -> 0 once the close is posted (a non-socket is accepted without
// effect), -26 while or after it runs, -28 for 0 or negative, -39 before creation.
FEN_FUNC(SockClose) {
    FEN_CYCLES(4);
    if (static_cast<s32>(r[0]) <= 0) {
        r[0] = Err(-28);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SockOnClosedList);
    if (r[0] == 1) {
        r[0] = Err(-26);
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[4];
    FEN_CALL(SockIsInvalid);
    FEN_CYCLES(6);
    if (r[0] == 1) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    const u32 flags = fen::Ld16(r, r[4] + kSockFlags);
    if ((flags & kSockFlagCreated) == 0) {
        r[0] = Err(-39);
        FEN_POP_RETURN(kR4);
    }
    if ((flags & kSockFlagClosePosted) != 0) {
        r[0] = Err(-26);
        FEN_POP_RETURN(kR4);
    }
    fen::St16(r, r[4] + kSockFlags, flags | kSockFlagShut | kSockFlagClosePosted);
    if (StreamKind(fen::Ld8(r, r[4] + kSockKind))) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kSockWorkerBlock2) + kSwQueue;
        r[1] = 0;
        FEN_CALL(SockMsgPost);
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kSockCloseHandlerPool);
    r[1] = r[4];
    r[2] = 1;
    FEN_CALL(SockMsgNew);
    fen::St32(r, r[0] + kSmReply, 0);
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(SockMsgPostRec);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// (message) -> 0, on the worker that took it: a stream's send worker is
// waited for before its connection closes; this worker ends after it; the
// record moves to the closed list.
FEN_FUNC(SockCloseHandler) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, r[0] + kSslAttachSocket);
    if (StreamKind(fen::Ld8(r, r[4] + kSockKind))) {
        r[0] = fen::Ld32(r, r[4] + kSockWorkerBlock2) + kSwThread;
        FEN_CALL(SysThreadJoin);
        FEN_CALL(IpConnClose);
        FEN_CALL(IpConnWaitIdle);
        FEN_CALL(IpConnClearHead);
    }
    FEN_CALL(IpConnDeselect);
    FEN_CYCLES(8);
    fen::St16(r, r[4] + kSockFlags, fen::Ld16(r, r[4] + kSockFlags) & ~(kSockFlagOpening | kSockFlagConnected));
    r[0] = fen::Ld32(r, r[4] + (fen::Ld8(r, r[4] + kSockKind) == kSockKindDefault ? kSockWorkerBlock2
                                                                                  : kSockWorkerBlock1)) +
           kSwQueue;
    r[1] = 0;
    FEN_CALL(SockMsgPost);
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    r[0] = r[4];
    FEN_CALL(SockLiveListRemove);
    r[0] = r[4];
    FEN_CALL(SockClosedListAdd);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kSockFlags, fen::Ld16(r, r[4] + kSockFlags) | kSockFlagClosed);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// (sock) -> 0 or the shutdown command's result; -28, -39, -56 (not
// connected or already shut down), -33 without a message.
FEN_FUNC(SockShutdown) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_CALL(SockIsInvalid);
    FEN_CYCLES(6);
    if (r[0] == 1) {
        r[0] = Err(-28);
        FEN_POP_RETURN(kR4 | kR5);
    }
    const u32 flags = fen::Ld16(r, r[4] + kSockFlags);
    if ((flags & kSockFlagCreated) == 0) {
        r[0] = Err(-39);
        FEN_POP_RETURN(kR4 | kR5);
    }
    if ((flags & kSockFlagConnected) == 0 || (flags & kSockFlagShut) != 0) {
        r[0] = Err(-56);
        FEN_POP_RETURN(kR4 | kR5);
    }
    fen::St16(r, r[4] + kSockFlags, flags | kSockFlagShut);
    const u32 w2 = fen::Ld32(r, r[4] + kSockWorkerBlock2);
    r[5] = w2 == 0 ? 0 : fen::Ld32(r, w2 + kSw2Owner);
    if (r[5] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kSockShutdownHandlerPool);
    r[1] = r[5];
    r[2] = fen::Ld8(r, r[4] + kSockBlocking);
    FEN_CALL(SockMsgNew);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[0] = Err(-33);
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[1] = r[0];
    r[0] = r[5];
    FEN_CALL(SockMsgCallWorker2);
    FEN_POP_RETURN(kR4 | kR5);
}

// (message) -> 0: a stream's connection closed on the send worker.
FEN_FUNC(SockShutdownHandler) {
    FEN_CYCLES(5);
    if (!StreamKind(fen::Ld8(r, fen::Ld32(r, r[0] + kSslAttachSocket) + kSockKind))) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    fen::Push(r, kR4 | kLr);
    FEN_CALL(IpConnClose);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}
