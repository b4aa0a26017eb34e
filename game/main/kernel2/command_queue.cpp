// The queue of numbered commands to the ARM7 program: a pool of 256 records,
// a pending chain sent in batches (one FIFO word on tag 7 per batch), batch
// retirement by tag through the work area shared with the ARM7, and eight
// callback slots the ARM7 can call back through.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

// SysArm7Command
constexpr u32 kCmdNext = 0, kCmdId = 4, kCmdArgs = 8, kCmdSize = 24;
constexpr u32 kRecords = 256, kPoolBytes = kRecords * kCmdSize;
// SysArm7CmdQueue
constexpr u32 kFreeHead = 0, kFinishedTag = 4, kPendingHead = 8, kPendingTail = 12, kFreeTail = 16, kRingRead = 20,
              kRingWrite = 24, kInFlight = 28, kCurrentTag = 32;
constexpr u32 kRingLast = 8, kMaxInFlight = 8;
// SysArm7SharedArea
constexpr u32 kShFinished = 0, kShStatus = 4, kShHalf = 8, kShHalf2 = 10, kShEntries = 32, kShEntrySize = 36,
              kShTail = 608, kSharedBytes = 640;
// SysArm7CallbackSlot
constexpr u32 kSlotCallback = 0, kSlotArgument = 4, kSlotSequence = 8, kSlotSize = 12, kSlots = 8;
constexpr u32 kTag = 7, kSharedAreaCommand = 29, kSpin = 100;

// Each routine reaches the queue's state block through a pool word of its own
// (the last word of its literal pool).
constexpr u32 kStateQueueSetup = 0x0207CD30, kStateWait = 0x0207CE4C, kStateChain = 0x0207CF10,
              kStateFlush = 0x0207D0C4, kStateCurrentTag = 0x0207D164, kStateTagDone = 0x0207D1B4,
              kStateFreeCount = 0x0207D1F0, kStatePendingCount = 0x0207D22C, kStateFreePop = 0x0207D33C;

inline u32 RingNext(u32 i) { return i + 1 > kRingLast ? 0 : i + 1; }
} // namespace

// Posts one command: id and four argument words (the fourth on the stack).
FEN_FUNC(SysArm7CmdPost) {
    FEN_CYCLES(8);
    fen::Push(r, 0xF0u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[0] = 1;
    FEN_CALL(SysArm7CmdAlloc);
    fen::Subs(r[0], 0);
    if (fen::EQ()) FEN_POP_RETURN(0xF0u);
    FEN_CYCLES(8);
    fen::St32(r[0] + kCmdId, r[4]);
    fen::St32(r[0] + kCmdArgs, r[5]);
    fen::St32(r[0] + kCmdArgs + 4, r[6]);
    fen::St32(r[0] + kCmdArgs + 8, r[7]);
    fen::St32(r[0] + kCmdArgs + 12, fen::InArg(f, 0));
    FEN_CALL(SysArm7CmdChain);
    FEN_POP_RETURN(0xF0u);
}

// One-time set-up of the queue, its lock and the callback slots.
FEN_FUNC(SysArm7CmdInit) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[1] = fen::Ld32(0x0207CC40);
    fen::Subs(fen::Ld32(r[1]), 0);
    if (fen::NE()) FEN_POP_RETURN(1u << 3);
    fen::St32(r[1], 1);
    r[0] = fen::Ld32(0x0207CC44);
    FEN_CALL(SysMutexInit);
    FEN_CALL(SysArm7CmdQueueSetup);
    FEN_CALL(SysArm7CallbackSlotsInit);
    FEN_POP_RETURN(1u << 3);
}

// Veneer to the queue's lock routine.
FEN_FUNC(SysArm7CmdLock) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(0x0207CC58);
    FEN_JUMP(fen::Ld32(0x0207CC54));
}

// Veneer to the queue's unlock routine.
FEN_FUNC(SysArm7CmdUnlock) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(0x0207CC6C);
    FEN_JUMP(fen::Ld32(0x0207CC68));
}

// Links the record pool into the free list, resets the state, sets up the
// shared area and tells the ARM7 where it is (command 29, the first batch).
FEN_FUNC(SysArm7CmdQueueSetup) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    FEN_CALL(SysArm7CmdFifoSetup);
    r[4] = fen::Ld32(kStateQueueSetup);
    r[5] = fen::Ld32(0x0207CD2C);
    fen::St32(r[4] + kFreeHead, r[5]);
    for (r[0] = 0; r[0] < kRecords - 1; r[0]++) {
        FEN_CYCLES(4);
        r[1] = r[5] + r[0] * kCmdSize;
        fen::St32(r[1] + kCmdNext, r[1] + kCmdSize);
    }
    FEN_CYCLES(16);
    fen::St32(fen::Ld32(0x0207CD34) + 0xAC8, 0);
    fen::St32(r[4] + kFreeTail, fen::Ld32(0x0207CD38));
    fen::St32(r[4] + kPendingHead, 0);
    fen::St32(r[4] + kPendingTail, 0);
    fen::St32(r[4] + kInFlight, 0);
    fen::St32(r[4] + kRingRead, 0);
    fen::St32(r[4] + kRingWrite, 0);
    fen::St32(r[4] + kCurrentTag, 1);
    fen::St32(r[4] + kFinishedTag, 0);
    r[0] = fen::Ld32(0x0207CD3C);
    r[6] = fen::Ld32(0x0207CD40);
    fen::St32(r[6], r[0]);
    FEN_CALL(SysArm7SharedAreaInit);
    r[0] = 1;
    FEN_CALL(SysArm7CmdAlloc);
    fen::Subs(r[0], 0);
    if (fen::EQ()) FEN_POP_RETURN(0x70u);
    FEN_CYCLES(6);
    fen::St32(r[0] + kCmdId, kSharedAreaCommand);
    fen::St32(r[0] + kCmdArgs, fen::Ld32(r[6]));
    FEN_CALL(SysArm7CmdChain);
    r[0] = 1;
    FEN_CALL(SysArm7CmdFlush);
    FEN_POP_RETURN(0x70u);
}

// Retires the oldest batch once the ARM7 reports it finished (waiting with
// flags bit 0); gives its first record, or 0.
FEN_FUNC(SysArm7CmdWait) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0];
    FEN_CALL_NTH(SysIrqDisable, 1);
    r[5] = r[0];
    r[6] = fen::Ld32(kStateWait);
    FEN_CALL_NTH(SysArm7FinishedTagRead, 1);
    fen::Subs(r[0], fen::Ld32(r[6] + kFinishedTag));
    if (fen::EQ()) {
        if (!(r[4] & 1)) {
            r[0] = r[5];
            FEN_CALL_NTH(SysIrqRestore, 1);
            r[0] = 0;
            FEN_POP_RETURN(0x70u);
        }
        for (;;) {
            FEN_CYCLES(6);
            r[0] = r[5];
            FEN_CALL_NTH(SysIrqRestore, 2);
            r[0] = kSpin;
            FEN_CALL(SysSpinWait);
            FEN_CALL_NTH(SysIrqDisable, 2);
            r[5] = r[0];
            FEN_CALL_NTH(SysArm7FinishedTagRead, 2);
            fen::Subs(r[0], fen::Ld32(r[6] + kFinishedTag));
            if (fen::NE()) break;
        }
    }
    FEN_CYCLES(14);
    r[1] = fen::Ld32(r[6] + kRingRead);
    r[4] = fen::Ld32(fen::Ld32(0x0207CE50) + fen::Lsl(r[1], 2)); // the batch's head
    fen::St32(r[6] + kRingRead, RingNext(r[1]));
    r[2] = r[4];
    for (;;) {
        FEN_CYCLES(4);
        r[3] = fen::Ld32(r[2] + kCmdNext);
        if (r[3] == 0) break;
        r[2] = r[3];
    }
    FEN_CYCLES(10);
    r[3] = fen::Ld32(r[6] + kFreeTail);
    if (r[3] != 0)
        fen::St32(r[3] + kCmdNext, r[4]);
    else
        fen::St32(r[6] + kFreeHead, r[4]);
    fen::St32(r[6] + kFreeTail, r[2]);
    fen::St32(r[6] + kInFlight, fen::Ld32(r[6] + kInFlight) - 1);
    fen::St32(r[6] + kFinishedTag, fen::Ld32(r[6] + kFinishedTag) + 1);
    r[0] = r[5];
    FEN_CALL_NTH(SysIrqRestore, 3);
    r[0] = r[4];
    FEN_POP_RETURN(0x70u);
}

// A free record; with flags bit 0 it flushes, notifies and waits for the
// ARM7 until one comes back.
FEN_FUNC(SysArm7CmdAlloc) {
    FEN_CYCLES(6);
    fen::Push(r, 0x10u | 1u << 14);
    r[4] = r[0];
    FEN_CALL(SysArm7CmdLinkReady);
    fen::Subs(r[0], 0);
    if (fen::EQ()) FEN_POP_RETURN(0x10u);
    FEN_CALL_NTH(SysArm7CmdFreePop, 1);
    fen::Subs(r[0], 0);
    if (fen::NE() || !(r[4] & 1)) FEN_POP_RETURN(0x10u);
    FEN_CALL(SysArm7CmdInFlightCount);
    fen::Subs(r[0], 0);
    if (fen::LE()) {
        r[0] = 1;
        FEN_CALL(SysArm7CmdFlush);
    } else {
        for (;;) {
            FEN_CYCLES(4);
            r[0] = 0;
            FEN_CALL_NTH(SysArm7CmdWait, 1);
            fen::Subs(r[0], 0);
            if (fen::EQ()) break;
        }
        FEN_CALL_NTH(SysArm7CmdFreePop, 2);
        fen::Subs(r[0], 0);
        if (fen::NE()) FEN_POP_RETURN(0x10u);
    }
    FEN_CALL(SysArm7CmdNotify);
    for (;;) {
        FEN_CYCLES(4);
        r[0] = 1;
        FEN_CALL_NTH(SysArm7CmdWait, 2);
        FEN_CALL_NTH(SysArm7CmdFreePop, 3);
        fen::Subs(r[0], 0);
        if (fen::NE()) break;
    }
    FEN_POP_RETURN(0x10u);
}

// Appends a record to the pending chain.
FEN_FUNC(SysArm7CmdChain) {
    FEN_CYCLES(6);
    fen::Push(r, 0x10u | 1u << 14);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(8);
    r[1] = fen::Ld32(kStateChain);
    r[2] = fen::Ld32(r[1] + kPendingTail);
    if (r[2] != 0)
        fen::St32(r[2] + kCmdNext, r[4]);
    else
        fen::St32(r[1] + kPendingHead, r[4]);
    fen::St32(r[1] + kPendingTail, r[4]);
    fen::St32(r[4] + kCmdNext, 0);
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(0x10u);
}

// Sends the pending chain as one batch (flags bit 0: wait for room; bit 1:
// notify after sending); 1 sent or nothing to send, 0 not sent.
FEN_FUNC(SysArm7CmdFlush) {
    FEN_CYCLES(8);
    fen::Push(r, 0xF0u | 1u << 14);
    r[4] = r[0];
    FEN_CALL_NTH(SysIrqDisable, 1);
    r[5] = r[0];
    r[6] = fen::Ld32(kStateFlush);
    r[7] = 1; // result
    fen::Subs(fen::Ld32(r[6] + kPendingHead), 0);
    if (fen::EQ()) goto done;
    fen::Subs(fen::Ld32(r[6] + kInFlight), kMaxInFlight);
    if (fen::GE()) {
        if (!(r[4] & 1)) {
            r[7] = 0;
            goto done;
        }
        for (;;) {
            FEN_CYCLES(4);
            r[0] = 1;
            FEN_CALL_NTH(SysArm7CmdWait, 1);
            fen::Subs(fen::Ld32(r[6] + kInFlight), kMaxInFlight);
            if (fen::LT()) break;
        }
        fen::Subs(fen::Ld32(r[6] + kPendingHead), 0);
        if (fen::EQ()) goto done;
    }
    r[0] = fen::Ld32(0x0207D0C8), r[1] = kPoolBytes;
    FEN_CALL_NTH(SysDCacheFlushRange, 1);
    r[0] = kTag, r[1] = fen::Ld32(r[6] + kPendingHead), r[2] = 0;
    FEN_CALL_NTH(SysFifoSend, 1);
    fen::Subs(r[0], 0);
    if (fen::LT()) {
        if (!(r[4] & 1)) {
            r[7] = 0;
            goto done;
        }
        for (;;) {
            FEN_CYCLES(6);
            fen::Subs(fen::Ld32(r[6] + kInFlight), kMaxInFlight);
            if (fen::LT()) {
                r[0] = kTag, r[1] = fen::Ld32(r[6] + kPendingHead), r[2] = 0;
                FEN_CALL_NTH(SysFifoSend, 2);
                fen::Subs(r[0], 0);
                if (fen::GE()) break;
            }
            r[0] = r[5];
            FEN_CALL_NTH(SysIrqRestore, 1);
            r[0] = 0;
            FEN_CALL_NTH(SysArm7CmdWait, 2);
            FEN_CALL_NTH(SysIrqDisable, 2);
            r[5] = r[0];
            r[0] = fen::Ld32(0x0207D0C8), r[1] = kPoolBytes;
            FEN_CALL_NTH(SysDCacheFlushRange, 2);
            fen::Subs(fen::Ld32(r[6] + kPendingHead), 0);
            if (fen::EQ()) goto done;
        }
    }
    // Sent: the batch goes into the ring.
    FEN_CYCLES(16);
    r[1] = fen::Ld32(r[6] + kRingWrite);
    fen::St32(fen::Ld32(0x0207D0CC) + fen::Lsl(r[1], 2), fen::Ld32(r[6] + kPendingHead));
    fen::St32(r[6] + kRingWrite, RingNext(r[1]));
    fen::St32(r[6] + kPendingHead, 0);
    fen::St32(r[6] + kPendingTail, 0);
    fen::St32(r[6] + kInFlight, fen::Ld32(r[6] + kInFlight) + 1);
    fen::St32(r[6] + kCurrentTag, fen::Ld32(r[6] + kCurrentTag) + 1);
    r[0] = r[5];
    FEN_CALL_NTH(SysIrqRestore, 2);
    if (r[4] & 2) FEN_CALL(SysArm7CmdNotify);
    r[0] = 1;
    FEN_POP_RETURN(0xF0u);
done:
    FEN_CYCLES(4);
    r[0] = r[5];
    FEN_CALL_NTH(SysIrqRestore, 3);
    r[0] = r[7];
    FEN_POP_RETURN(0xF0u);
}

// Waits until a tag's batch is finished, retiring batches on the way; never
// flushes.
FEN_FUNC(SysArm7CmdWaitTag) {
    FEN_CYCLES(6);
    fen::Push(r, 0x10u | 1u << 14);
    r[4] = r[0];
    FEN_CALL_NTH(SysArm7CmdTagDone, 1);
    fen::Subs(r[0], 0);
    if (fen::NE()) FEN_POP_RETURN(0x10u);
    for (;;) {
        FEN_CYCLES(4);
        r[0] = 0;
        FEN_CALL_NTH(SysArm7CmdWait, 1);
        fen::Subs(r[0], 0);
        if (fen::EQ()) break;
    }
    r[0] = r[4];
    FEN_CALL_NTH(SysArm7CmdTagDone, 2);
    fen::Subs(r[0], 0);
    if (fen::NE()) FEN_POP_RETURN(0x10u);
    FEN_CALL(SysArm7CmdNotify);
    r[0] = r[4];
    FEN_CALL_NTH(SysArm7CmdTagDone, 3);
    for (;;) {
        FEN_CYCLES(4);
        fen::Subs(r[0], 0);
        if (fen::NE()) break;
        r[0] = 1;
        FEN_CALL_NTH(SysArm7CmdWait, 2);
        r[0] = r[4];
        FEN_CALL_NTH(SysArm7CmdTagDone, 4);
    }
    r[0] = 1;
    FEN_POP_RETURN(0x10u);
}

// The tag pending commands will carry, or the last retired tag when none are pending.
FEN_FUNC(SysArm7CmdCurrentTag) {
    FEN_CYCLES(6);
    fen::Push(r, 0x10u | 1u << 14);
    FEN_CALL(SysIrqDisable);
    r[1] = fen::Ld32(kStateCurrentTag);
    r[4] = fen::Ld32(r[1] + kPendingHead) != 0 ? fen::Ld32(r[1] + kCurrentTag) : fen::Ld32(r[1] + kFinishedTag);
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(0x10u);
}

// 1 when a tag's batch is finished, comparing tags modulo 2^32.
FEN_FUNC(SysArm7CmdTagDone) {
    FEN_CYCLES(8);
    fen::Push(r, 0x10u | 1u << 14);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    r[1] = fen::Ld32(fen::Ld32(kStateTagDone) + kFinishedTag);
    if (r[1] >= r[4])
        r[4] = r[1] - r[4] < 0x80000000u ? 1 : 0;
    else
        r[4] = r[4] - r[1] >= 0x80000000u ? 1 : 0;
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(0x10u);
}

// Records on the free list.
FEN_FUNC(SysArm7CmdFreeCount) {
    FEN_CYCLES(6);
    fen::Push(r, 0x10u | 1u << 14);
    FEN_CALL(SysIrqDisable);
    r[4] = 0;
    for (r[1] = fen::Ld32(fen::Ld32(kStateFreeCount) + kFreeHead); r[1] != 0; r[1] = fen::Ld32(r[1] + kCmdNext)) {
        FEN_CYCLES(4);
        r[4]++;
    }
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(0x10u);
}

// Records in the pending chain.
FEN_FUNC(SysArm7CmdPendingCount) {
    FEN_CYCLES(6);
    fen::Push(r, 0x10u | 1u << 14);
    FEN_CALL(SysIrqDisable);
    r[4] = 0;
    for (r[1] = fen::Ld32(fen::Ld32(kStatePendingCount) + kPendingHead); r[1] != 0;
         r[1] = fen::Ld32(r[1] + kCmdNext)) {
        FEN_CYCLES(4);
        r[4]++;
    }
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(0x10u);
}

// Records in batches on their way to or at the ARM7.
FEN_FUNC(SysArm7CmdInFlightCount) {
    FEN_CYCLES(6);
    fen::Push(r, 0x10u | 1u << 14);
    FEN_CALL(SysArm7CmdFreeCount);
    r[4] = r[0];
    FEN_CALL(SysArm7CmdPendingCount);
    r[0] = kRecords - r[4] - r[0];
    FEN_POP_RETURN(0x10u);
}

// Tag-7 receive callback: a callback-slot message from the ARM7.
FEN_FUNC(SysArm7CmdFifoCallback) {
    FEN_CYCLES(6);
    fen::Push(r, 0x30u | 1u << 14);
    r[4] = r[1];
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    r[0] = r[4];
    FEN_CALL(SysArm7CallbackDispatch);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(0x30u);
}

// Registers the tag-7 callback and waits for the ARM7 to register its end.
FEN_FUNC(SysArm7CmdFifoSetup) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[0] = kTag, r[1] = fen::Ld32(0x0207D2CC);
    FEN_CALL(SysFifoSetCallback);
    FEN_CALL(SysArm7CmdLinkReady);
    fen::Subs(r[0], 0);
    if (fen::EQ()) FEN_POP_RETURN(1u << 3);
    for (;;) {
        FEN_CYCLES(4);
        r[0] = kTag, r[1] = 1;
        FEN_CALL(SysFifoIsRemoteTagReady);
        fen::Subs(r[0], 0);
        if (fen::NE()) break;
        r[0] = kSpin;
        FEN_CALL(SysSpinWait);
    }
    FEN_POP_RETURN(1u << 3);
}

// Sends a word without a batch on tag 7, until the FIFO takes it.
FEN_FUNC(SysArm7CmdNotify) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 3 | 1u << 14);
    for (;;) {
        FEN_CYCLES(4);
        r[0] = kTag, r[1] = 0, r[2] = 0;
        FEN_CALL(SysFifoSend);
        fen::Subs(r[0], 0);
        if (fen::GE()) break;
    }
    FEN_POP_RETURN(1u << 3);
}

// Takes the head of the free list, or 0.
FEN_FUNC(SysArm7CmdFreePop) {
    FEN_CYCLES(6);
    fen::Push(r, 0x10u | 1u << 14);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(kStateFreePop);
    r[4] = fen::Ld32(r[1] + kFreeHead);
    if (r[4] != 0) {
        r[2] = fen::Ld32(r[4] + kCmdNext);
        fen::St32(r[1] + kFreeHead, r[2]);
        if (r[2] == 0) fen::St32(r[1] + kFreeTail, 0);
    }
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(0x10u);
}

// The ARM7 is always treated as present.
FEN_FUNC(SysArm7CmdLinkReady) {
    FEN_CYCLES(4);
    r[0] = 1;
    FEN_RETURN_LR();
}

// Empties the eight callback slots.
FEN_FUNC(SysArm7CallbackSlotsInit) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(0x0207D3AC);
    for (r[2] = 0; r[2] < kSlots; r[2]++) {
        FEN_CYCLES(5);
        r[3] = r[1] + r[2] * kSlotSize;
        fen::St32(r[3] + kSlotCallback, 0);
        fen::St32(r[3] + kSlotArgument, 0);
        fen::St8(r[3] + kSlotSequence, 0);
    }
    FEN_RETURN_LR();
}

// Cancels the messages on their way for a slot by moving its sequence on.
FEN_FUNC(SysArm7CallbackSlotBump) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(0x0207D3CC) + r[0] * kSlotSize;
    fen::St8(r[1] + kSlotSequence, fen::Ld8(r[1] + kSlotSequence) + 1);
    FEN_RETURN_LR();
}

// Arms a slot with a callback and argument; gives its new sequence number.
FEN_FUNC(SysArm7CallbackSlotSet) {
    FEN_CYCLES(7);
    r[3] = fen::Ld32(0x0207D3FC) + r[0] * kSlotSize;
    fen::St32(r[3] + kSlotCallback, r[1]);
    fen::St32(r[3] + kSlotArgument, r[2]);
    r[0] = (fen::Ld8(r[3] + kSlotSequence) + 1) & 0xFF;
    fen::St8(r[3] + kSlotSequence, r[0]);
    FEN_RETURN_LR();
}

// Calls a slot's callback when the message's sequence number is the slot's.
FEN_FUNC(SysArm7CallbackDispatch) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[1] = fen::Ld32(0x0207D440) + (r[0] & 0xFF) * kSlotSize;
    r[2] = fen::Lsr(r[0], 8) & 0xFF;
    if (fen::Ld8(r[1] + kSlotSequence) == r[2]) {
        r[12] = fen::Ld32(r[1] + kSlotCallback);
        if (r[12] != 0) {
            r[0] = fen::Ld32(r[1] + kSlotArgument);
            FEN_CALL_ADDRESS(r[12]);
        }
    }
    FEN_POP_RETURN(1u << 3);
}

// The ARM7's status word in the shared area, fresh from memory.
FEN_FUNC(SysArm7SharedStatusRead) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(fen::Ld32(0x0207D46C)) + kShStatus;
    r[0] = r[4], r[1] = 4;
    FEN_CALL(SysDCacheInvalidateRange);
    r[0] = fen::Ld32(r[4]);
    FEN_POP_RETURN(1u << 4);
}

// The ARM7's status halfword in the shared area, fresh from memory.
FEN_FUNC(SysArm7SharedHalfRead) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(fen::Ld32(0x0207D498)) + kShHalf;
    r[0] = r[4], r[1] = 2;
    FEN_CALL(SysDCacheInvalidateRange);
    r[0] = fen::Ld16(r[4]);
    FEN_POP_RETURN(1u << 4);
}

// The tag of the last batch the ARM7 finished, fresh from memory.
FEN_FUNC(SysArm7FinishedTagRead) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(fen::Ld32(0x0207D4C0)) + kShFinished;
    r[0] = r[4], r[1] = 4;
    FEN_CALL(SysDCacheInvalidateRange);
    r[0] = fen::Ld32(r[4]);
    FEN_POP_RETURN(1u << 4);
}

// Initial values of the shared area, flushed so that the ARM7 sees them.
FEN_FUNC(SysArm7SharedAreaInit) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[0];
    fen::St32(r[4] + kShStatus, 0);
    fen::St16(r[4] + kShHalf, 0);
    fen::St16(r[4] + kShHalf2, 0);
    fen::St32(r[4] + kShFinished, 0);
    for (r[1] = 0; r[1] < 16; r[1]++) {
        FEN_CYCLES(6);
        r[2] = r[4] + kShEntries + r[1] * kShEntrySize;
        fen::St32(r[2] + 32, 0);
        for (r[3] = 0; r[3] < 16; r[3]++) fen::St16(r[2] + 2 * r[3], 0xFFFF);
    }
    for (r[3] = 0; r[3] < 16; r[3]++) {
        FEN_CYCLES(3);
        fen::St16(r[4] + kShTail + 2 * r[3], 0xFFFF);
    }
    r[0] = r[4], r[1] = kSharedBytes;
    FEN_CALL(SysDCacheFlushRange);
    FEN_POP_RETURN(1u << 4);
}
