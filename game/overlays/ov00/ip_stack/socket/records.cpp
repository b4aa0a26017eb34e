// Socket records: the size and layout a kind template gives, the worker
// blocks with their queues and threads, and the record's creation with its
// create command.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"

using namespace ov00;

namespace {

constexpr u32 A4(u32 n) { return (n + 3) & ~3u; }
constexpr u32 kCreateHandlerPool = 0x022CD370;
constexpr u32 kNoRecord = static_cast<u32>(-49);

// The start table's memory routine at `offset` (allocation or release).
u32 StackConfigRoutine(u32* r, u32 offset) { return fen::Ld32(r, fen::Ld32(r, kSockStackConfigPool) + offset); }

} // namespace

// (thread descriptor) -> room for its queue buffer and its stack.
FEN_FUNC(SockWorkerAreaSize) {
    FEN_CYCLES(7);
    r[0] = A4(4 * fen::Ld8(r, r[0] + kStdCapacity)) + A4(fen::Ld16(r, r[0] + kStdStackSize));
    FEN_RETURN_LR();
}

// (area, slot, size) -> area + a4(size): the slot gets {size, area}, or {0, 0}.
FEN_FUNC(SockCarve) {
    FEN_CYCLES(6);
    fen::St32(r, r[1], r[2]);
    fen::St32(r, r[1] + 4, r[2] != 0 ? r[0] : 0);
    r[0] += A4(r[2]);
    FEN_RETURN_LR();
}

// (config) -> bytes of a record laid out from that template.
FEN_FUNC(SockRecordSize) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = kSockInline;
    if (fen::Ld16(r, r[4] + kSkcRxSize) != 0) {
        FEN_CYCLES(8);
        r[0] = r[4] + kSkcWorker1;
        FEN_CALL_NTH(SockWorkerAreaSize, 1);
        r[5] = kSockInline + kSockWorker1Bytes + A4(fen::Ld16(r, r[4] + kSkcRxSize)) +
               A4(fen::Ld16(r, r[4] + kSkcSlotASize)) + r[0];
    }
    FEN_CYCLES(4);
    if (fen::Ld16(r, r[4] + kSkcTxSize) != 0) {
        FEN_CYCLES(10);
        r[0] = r[4] + kSkcWorker2;
        FEN_CALL_NTH(SockWorkerAreaSize, 2);
        r[5] += kSockWorker2Bytes + A4(fen::Ld16(r, r[4] + kSkcTxSize)) + A4(fen::Ld16(r, r[4] + kSkcSlotBSize)) +
                A4(fen::Ld16(r, r[4] + kSkcRingSize)) + r[0];
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5);
}

// (area, block, thread descriptor) -> the area's end: the block's queue over
// the area's start, its mutex, and its thread started on the rest as stack.
FEN_FUNC(SockWorkerStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[6];
    FEN_CALL(SockWorkerAreaSize);
    FEN_CYCLES(6);
    r[7] = r[4] + r[0];
    r[0] = r[5] + kSwQueue;
    r[1] = r[4];
    r[2] = fen::Ld8(r, r[6] + kStdCapacity);
    FEN_CALL(SysMessageQueueInit);
    r[0] = r[5] + kSockWorkerMutex;
    FEN_CALL(SysMutexInit);
    FEN_CYCLES(10);
    fen::OutArg(r, 0, fen::Ld16(r, r[6] + kStdStackSize));
    fen::OutArg(r, 1, fen::Ld8(r, r[6] + kStdPriority));
    r[0] = r[5] + kSwThread;
    r[1] = SockWorkerMain_routine.address;
    r[2] = r[5];
    r[3] = r[7];
    FEN_CALL(SysThreadCreate);
    r[0] = r[5] + kSwThread;
    FEN_CALL(SysThreadWakeupDirect);
    r[0] = r[7];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (record, config) -> the first free address after the record's inline area:
// kind and blocking flag, worker 1 with the receive buffers, and worker 2
// with the send buffers and ring, or the default record's worker 2.
FEN_FUNC(SockRecordInit) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[4] + kSockInline;
    fen::St8(r, r[4] + kSockKind, fen::Ld8(r, r[5] + kSkcKind));
    fen::St8(r, r[4] + kSockBlocking, fen::Ld8(r, r[5] + kSkcBlocking));
    if (fen::Ld16(r, r[5] + kSkcRxSize) != 0) {
        FEN_CYCLES(12);
        r[6] = r[7];
        fen::St32(r, r[4] + kSockWorkerBlock1, r[6]);
        fen::St16(r, r[6] + kSw1Threshold, fen::Ld16(r, r[5] + kSkcThreshold));
        r[0] = r[6] + kSockWorker1Bytes;
        r[1] = r[6];
        r[2] = r[5] + kSkcWorker1;
        FEN_CALL_NTH(SockWorkerStart, 1);
        r[1] = r[4] + kIcRxCapacity;
        r[2] = fen::Ld16(r, r[5] + kSkcRxSize);
        FEN_CALL_NTH(SockCarve, 1);
        r[1] = r[4] + kSockSlotA;
        r[2] = fen::Ld16(r, r[5] + kSkcSlotASize);
        FEN_CALL_NTH(SockCarve, 2);
        FEN_CYCLES(6);
        r[7] = r[0];
        fen::St16(r, r[6] + kSw1DatagramLimit, fen::Ld16(r, r[5] + kSkcDatagramLimit));
        fen::St32(r, r[6] + kSw1DatagramWaiters, 0);
        fen::St32(r, r[6] + kSw1DatagramWaiters + 4, 0);
    }
    FEN_CYCLES(4);
    if (fen::Ld16(r, r[5] + kSkcTxSize) != 0) {
        FEN_CYCLES(12);
        r[6] = r[7];
        fen::St32(r, r[4] + kSockWorkerBlock2, r[6]);
        fen::St32(r, r[6] + kSw2Owner, r[4]);
        r[0] = r[6] + kSockWorker2Bytes;
        r[1] = r[6];
        r[2] = r[5] + kSkcWorker2;
        FEN_CALL_NTH(SockWorkerStart, 2);
        r[1] = r[4] + kIcTxCapacity;
        r[2] = fen::Ld16(r, r[5] + kSkcTxSize);
        FEN_CALL_NTH(SockCarve, 3);
        r[1] = r[4] + kSockSlotB;
        r[2] = fen::Ld16(r, r[5] + kSkcSlotBSize);
        FEN_CALL_NTH(SockCarve, 4);
        r[1] = r[6] + kSw2Ring;
        r[2] = fen::Ld16(r, r[5] + kSkcRingSize);
        FEN_CALL_NTH(SockCarve, 5);
        FEN_CYCLES(4);
        r[7] = r[0];
        fen::St32(r, r[6] + kSw2Waiters + 4, 0);
        fen::St32(r, r[6] + kSw2Waiters, 0);
    } else {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, fen::Ld32(r, kSockLayerStatePool) + kSockLayerDefaultRecord);
        fen::St32(r, r[4] + kSockWorkerBlock2, fen::Ld32(r, r[0] + kSockWorkerBlock2));
    }
    r[0] = r[7];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (config) -> a new zero-filled record, laid out, its workers running and on
// the live list; 0 when the allocation fails. All of it with interrupts off.
FEN_FUNC(SockRecordNew) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    FEN_CALL(SockRecordSize);
    r[5] = r[0];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[7] = r[0];
    r[0] = r[5];
    FEN_CALL_ADDRESS(StackConfigRoutine(r, kStcAlloc));
    FEN_CYCLES(3);
    r[6] = r[0];
    if (r[6] != 0) {
        FEN_CYCLES(6);
        r[1] = 0;
        r[2] = r[5];
        FEN_CALL(SysByteFill);
        r[0] = r[6];
        r[1] = r[4];
        FEN_CALL(SockRecordInit);
        r[0] = r[6];
        FEN_CALL(SockLiveListAdd);
    }
    FEN_CYCLES(3);
    r[0] = r[7];
    FEN_CALL(SysIrqRestore);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (kind template) -> a new record whose create command has run on its worker,
// or -49 when no record could be allocated.
FEN_FUNC(SockRecordCreate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SockRecordNew);
    FEN_CYCLES(3);
    r[4] = r[0];
    if (r[4] == 0) {
        r[0] = kNoRecord;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kCreateHandlerPool);
    r[1] = r[4];
    r[2] = 1;
    FEN_CALL(SockMsgNew);
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(SockMsgCallRec);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}
