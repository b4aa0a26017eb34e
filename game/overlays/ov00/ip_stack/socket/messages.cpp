// Command messages: the shared pool, posting to a worker's queue, the
// synchronous call that waits for the handler's result, and the workers' loop.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"

using namespace ov00;

// (block flag) -> a free message, or 0 when none is free and the flag's bit 0
// is clear (with it set, waits for one).
FEN_FUNC(SockMsgTake) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[2] = r[0];
    r[0] = fen::Ld32(r, kSockMsgFreeQueuePool);
    r[1] = r[fen::SP];
    FEN_CALL(SysMessageReceive);
    FEN_CYCLES(3);
    if (r[0] != 0) r[0] = fen::Ld32(r, r[fen::SP]);
    FEN_POP_RETURN(kR3);
}

// (handler, record, flags) -> a message filled for that record, or 0.
FEN_FUNC(SockMsgNew) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[6];
    FEN_CALL(SockMsgTake);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        FEN_CYCLES(8);
        fen::St32(r, r[0] + kSmHandler, r[4]);
        fen::St32(r, r[0] + kSslAttachSocket, r[5]);
        fen::St32(r, r[0] + kSmReply, 0);
        fen::St8(r, r[0] + kSmKind, fen::Ld8(r, r[5] + kSockKind));
        fen::St8(r, r[0] + kSmFlags, r[6]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (message): back to the free queue, never waiting; null is ignored.
FEN_FUNC(SockMsgFree) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kSockMsgFreeQueuePool);
    r[2] = 0;
    FEN_TAIL(SysMessageSend);
}

// () -> 0 once the pool block is released, -1 while messages are out.
FEN_FUNC(SockMsgPoolRelease) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kSockMsgFreeQueuePool);
    if (fen::Ld32(r, r[0] + kMqCount) < fen::Ld32(r, r[0] + kMqCapacity)) {
        r[0] = static_cast<u32>(-1);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(6);
    r[4] = fen::Ld32(r, kSockMsgBlockPool);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL_ADDRESS(fen::Ld32(r, fen::Ld32(r, kSockStackConfigPool) + kStcRelease));
    FEN_CYCLES(3);
    fen::St32(r, r[4], 0);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// (record) -> the queue of the worker that serves its general commands.
FEN_FUNC(SockWorkerQueueOf) {
    FEN_CYCLES(4);
    const u32 worker1 = fen::Ld32(r, r[0] + kSockWorkerBlock1);
    r[0] = worker1 != 0 ? worker1 : fen::Ld32(r, r[0] + kSockWorkerBlock2);
    FEN_RETURN_LR();
}

// (queue, message) -> 0, or -42 with the message back in the pool when the
// queue is full and the message may not wait. A null message is a stop word,
// always posted blocking.
FEN_FUNC(SockMsgPost) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    r[2] = r[4] == 0 || (fen::Ld8(r, r[4] + kSmFlags) & kSmFlagBlocking) != 0 ? 1 : 0;
    FEN_CALL(SysMessageSend);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[0] = r[4];
        FEN_CALL(SockMsgFree);
        r[0] = static_cast<u32>(-42);
        FEN_POP_RETURN(kR4);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(SockMsgPostRec) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(SockWorkerQueueOf);
    r[1] = r[4];
    fen::Pop(r, kR4 | kLr);
    FEN_TAIL(SockMsgPost);
}

// (queue, message) -> for a synchronous message the handler's result, through
// a one-slot reply queue on this stack; otherwise the post's result.
FEN_FUNC(SockMsgCall) {
    FEN_CYCLES(6);
    if (fen::Ld8(r, r[1] + kSmFlags) != kSmSynchronous) {
        fen::St32(r, r[1] + kSmReply, 0);
        FEN_TAIL(SockMsgPost);
    }
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kMqBytes + 8; // reply queue, its one-word buffer, the result
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[fen::SP];
    r[1] = r[fen::SP] + kMqBytes;
    r[2] = 1;
    FEN_CALL(SysMessageQueueInit);
    fen::St32(r, r[5] + kSmReply, r[fen::SP]);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(SockMsgPost);
    r[0] = r[fen::SP];
    r[1] = r[fen::SP] + kMqBytes + 4;
    r[2] = 1;
    FEN_CALL(SysMessageReceive);
    r[0] = fen::Ld32(r, r[fen::SP] + kMqBytes + 4);
    r[fen::SP] += kMqBytes + 8;
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(SockMsgCallWorker1) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kSockWorkerBlock1);
    FEN_TAIL(SockMsgCall);
}

FEN_FUNC(SockMsgCallWorker2) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kSockWorkerBlock2);
    FEN_TAIL(SockMsgCall);
}

FEN_FUNC(SockMsgCallRec) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(SockWorkerQueueOf);
    r[1] = r[4];
    fen::Pop(r, kR4 | kLr);
    FEN_TAIL(SockMsgCall);
}

// (worker block): runs the commands of its queue one after another; each stays
// at the queue's head while its handler runs, and is removed, answered and
// freed with interrupts and scheduling held. A zero word ends the thread.
FEN_FUNC(SockWorkerMain) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    for (;;) {
        FEN_CYCLES(6);
        r[0] = r[4] + kSwQueue;
        r[1] = r[fen::SP];
        r[2] = 1;
        FEN_CALL(SysMessagePeek);
        FEN_CYCLES(4);
        r[5] = fen::Ld32(r, r[fen::SP]);
        if (r[5] == 0) break;
        FEN_CYCLES(5);
        r[0] = r[5];
        FEN_CALL_ADDRESS(fen::Ld32(r, r[5] + kSmHandler));
        r[6] = r[0];
        FEN_CALL(SysIrqDisable);
        r[7] = r[0];
        FEN_CALL(SysRescheduleDisable);
        r[0] = r[4] + kSwQueue;
        r[1] = 0;
        r[2] = 0;
        FEN_CALL(SysMessageReceive);
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[5] + kSslAttachSocket);
        if (r[0] != 0) fen::St32(r, r[0] + kSockResult, r[6]);
        r[0] = fen::Ld32(r, r[5] + kSmReply);
        if (r[0] != 0) {
            FEN_CYCLES(4);
            r[1] = r[6];
            r[2] = 0;
            FEN_CALL(SysMessageSend);
        }
        r[0] = r[5];
        FEN_CALL(SockMsgFree);
        FEN_CALL(SysRescheduleEnable);
        r[0] = r[7];
        FEN_CALL(SysIrqRestore);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
