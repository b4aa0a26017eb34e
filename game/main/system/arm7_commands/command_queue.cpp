// The queue of numbered commands to the ARM7 program: a pool of 256 records,
// a pending chain sent in batches (one FIFO word on tag 7 per batch), batch
// retirement by tag through the work area shared with the ARM7, and eight
// callback slots the ARM7 can call back through. The routines that read the
// queue's state block (set-up, chaining, flushing, retiring, tags and counts)
// stay with the interpreter: no pool word for that block is known.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

// SysArm7Command
constexpr u32 kCmdId = 4, kCmdArgs = 8;
constexpr u32 kRecords = 256;
// SysArm7SharedArea
constexpr u32 kShFinished = 0, kShStatus = 4, kShHalf = 8, kShHalf2 = 10, kShEntries = 32, kShEntrySize = 36,
              kShTail = 608, kSharedBytes = 640;
// SysArm7CallbackSlot
constexpr u32 kSlotCallback = 0, kSlotArgument = 4, kSlotSequence = 8, kSlotSize = 12, kSlots = 8;
constexpr u32 kTag = 7, kSpin = 100;
} // namespace

// Posts one command: id and four argument words (the fourth on the stack).
FEN_FUNC(SysArm7CmdPost) {
    FEN_CYCLES(8);
    fen::Push(r, 0xF0u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[0] = 1;
    FEN_CALL(SysArm7CmdAlloc);
    fen::Subs(r, r[0], 0);
    if (fen::EQ(r)) FEN_POP_RETURN(0xF0u);
    FEN_CYCLES(8);
    fen::St32(r, r[0] + kCmdId, r[4]);
    fen::St32(r, r[0] + kCmdArgs, r[5]);
    fen::St32(r, r[0] + kCmdArgs + 4, r[6]);
    fen::St32(r, r[0] + kCmdArgs + 8, r[7]);
    fen::St32(r, r[0] + kCmdArgs + 12, fen::InArg(r, f, 0));
    FEN_CALL(SysArm7CmdChain);
    FEN_POP_RETURN(0xF0u);
}

// One-time set-up of the queue, its lock and the callback slots.
FEN_FUNC(SysArm7CmdInit) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[1] = fen::Ld32(r, 0x0207CC40);
    fen::Subs(r, fen::Ld32(r, r[1]), 0);
    if (fen::NE(r)) FEN_POP_RETURN(1u << 3);
    fen::St32(r, r[1], 1);
    r[0] = fen::Ld32(r, 0x0207CC44);
    FEN_CALL(SysMutexInit);
    FEN_CALL(SysArm7CmdQueueSetup);
    FEN_CALL(SysArm7CallbackSlotsInit);
    FEN_POP_RETURN(1u << 3);
}

// Veneer to the queue's lock routine.
FEN_FUNC(SysArm7CmdLock) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, 0x0207CC58);
    FEN_JUMP(fen::Ld32(r, 0x0207CC54));
}

// Veneer to the queue's unlock routine.
FEN_FUNC(SysArm7CmdUnlock) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, 0x0207CC6C);
    FEN_JUMP(fen::Ld32(r, 0x0207CC68));
}

// A free record; with flags bit 0 it flushes, notifies and waits for the
// ARM7 until one comes back.
FEN_FUNC(SysArm7CmdAlloc) {
    FEN_CYCLES(6);
    fen::Push(r, 0x10u | 1u << 14);
    r[4] = r[0];
    FEN_CALL(SysArm7CmdLinkReady);
    fen::Subs(r, r[0], 0);
    if (fen::EQ(r)) FEN_POP_RETURN(0x10u);
    FEN_CALL_NTH(SysArm7CmdFreePop, 1);
    fen::Subs(r, r[0], 0);
    if (fen::NE(r) || !(r[4] & 1)) FEN_POP_RETURN(0x10u);
    FEN_CALL(SysArm7CmdInFlightCount);
    fen::Subs(r, r[0], 0);
    if (fen::LE(r)) {
        r[0] = 1;
        FEN_CALL(SysArm7CmdFlush);
    } else {
        for (;;) {
            FEN_CYCLES(4);
            r[0] = 0;
            FEN_CALL_NTH(SysArm7CmdWait, 1);
            fen::Subs(r, r[0], 0);
            if (fen::EQ(r)) break;
        }
        FEN_CALL_NTH(SysArm7CmdFreePop, 2);
        fen::Subs(r, r[0], 0);
        if (fen::NE(r)) FEN_POP_RETURN(0x10u);
    }
    FEN_CALL(SysArm7CmdNotify);
    for (;;) {
        FEN_CYCLES(4);
        r[0] = 1;
        FEN_CALL_NTH(SysArm7CmdWait, 2);
        FEN_CALL_NTH(SysArm7CmdFreePop, 3);
        fen::Subs(r, r[0], 0);
        if (fen::NE(r)) break;
    }
    FEN_POP_RETURN(0x10u);
}

// Waits until a tag's batch is finished, retiring batches on the way; never
// flushes.
FEN_FUNC(SysArm7CmdWaitTag) {
    FEN_CYCLES(6);
    fen::Push(r, 0x10u | 1u << 14);
    r[4] = r[0];
    FEN_CALL_NTH(SysArm7CmdTagDone, 1);
    fen::Subs(r, r[0], 0);
    if (fen::NE(r)) FEN_POP_RETURN(0x10u);
    for (;;) {
        FEN_CYCLES(4);
        r[0] = 0;
        FEN_CALL_NTH(SysArm7CmdWait, 1);
        fen::Subs(r, r[0], 0);
        if (fen::EQ(r)) break;
    }
    r[0] = r[4];
    FEN_CALL_NTH(SysArm7CmdTagDone, 2);
    fen::Subs(r, r[0], 0);
    if (fen::NE(r)) FEN_POP_RETURN(0x10u);
    FEN_CALL(SysArm7CmdNotify);
    r[0] = r[4];
    FEN_CALL_NTH(SysArm7CmdTagDone, 3);
    for (;;) {
        FEN_CYCLES(4);
        fen::Subs(r, r[0], 0);
        if (fen::NE(r)) break;
        r[0] = 1;
        FEN_CALL_NTH(SysArm7CmdWait, 2);
        r[0] = r[4];
        FEN_CALL_NTH(SysArm7CmdTagDone, 4);
    }
    r[0] = 1;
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
    r[0] = kTag, r[1] = fen::Ld32(r, 0x0207D2CC);
    FEN_CALL(SysFifoSetCallback);
    FEN_CALL(SysArm7CmdLinkReady);
    fen::Subs(r, r[0], 0);
    if (fen::EQ(r)) FEN_POP_RETURN(1u << 3);
    for (;;) {
        FEN_CYCLES(4);
        r[0] = kTag, r[1] = 1;
        FEN_CALL(SysFifoIsRemoteTagReady);
        fen::Subs(r, r[0], 0);
        if (fen::NE(r)) break;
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
        fen::Subs(r, r[0], 0);
        if (fen::GE(r)) break;
    }
    FEN_POP_RETURN(1u << 3);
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
    r[1] = fen::Ld32(r, 0x0207D3AC);
    for (r[2] = 0; r[2] < kSlots; r[2]++) {
        FEN_CYCLES(5);
        r[3] = r[1] + r[2] * kSlotSize;
        fen::St32(r, r[3] + kSlotCallback, 0);
        fen::St32(r, r[3] + kSlotArgument, 0);
        fen::St8(r, r[3] + kSlotSequence, 0);
    }
    FEN_RETURN_LR();
}

// Cancels the messages on their way for a slot by moving its sequence on.
FEN_FUNC(SysArm7CallbackSlotBump) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, 0x0207D3CC) + r[0] * kSlotSize;
    fen::St8(r, r[1] + kSlotSequence, fen::Ld8(r, r[1] + kSlotSequence) + 1);
    FEN_RETURN_LR();
}

// Arms a slot with a callback and argument; gives its new sequence number.
FEN_FUNC(SysArm7CallbackSlotSet) {
    FEN_CYCLES(7);
    r[3] = fen::Ld32(r, 0x0207D3FC) + r[0] * kSlotSize;
    fen::St32(r, r[3] + kSlotCallback, r[1]);
    fen::St32(r, r[3] + kSlotArgument, r[2]);
    r[0] = (fen::Ld8(r, r[3] + kSlotSequence) + 1) & 0xFF;
    fen::St8(r, r[3] + kSlotSequence, r[0]);
    FEN_RETURN_LR();
}

// Calls a slot's callback when the message's sequence number is the slot's.
FEN_FUNC(SysArm7CallbackDispatch) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[1] = fen::Ld32(r, 0x0207D440) + (r[0] & 0xFF) * kSlotSize;
    r[2] = fen::Lsr(r[0], 8) & 0xFF;
    if (fen::Ld8(r, r[1] + kSlotSequence) == r[2]) {
        r[12] = fen::Ld32(r, r[1] + kSlotCallback);
        if (r[12] != 0) {
            r[0] = fen::Ld32(r, r[1] + kSlotArgument);
            FEN_CALL_ADDRESS(r[12]);
        }
    }
    FEN_POP_RETURN(1u << 3);
}

// The ARM7's status word in the shared area, fresh from memory.
FEN_FUNC(SysArm7SharedStatusRead) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, fen::Ld32(r, 0x0207D46C)) + kShStatus;
    r[0] = r[4], r[1] = 4;
    FEN_CALL(SysDCacheInvalidateRange);
    r[0] = fen::Ld32(r, r[4]);
    FEN_POP_RETURN(1u << 4);
}

// The ARM7's status halfword in the shared area, fresh from memory.
FEN_FUNC(SysArm7SharedHalfRead) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, fen::Ld32(r, 0x0207D498)) + kShHalf;
    r[0] = r[4], r[1] = 2;
    FEN_CALL(SysDCacheInvalidateRange);
    r[0] = fen::Ld16(r, r[4]);
    FEN_POP_RETURN(1u << 4);
}

// The tag of the last batch the ARM7 finished, fresh from memory.
FEN_FUNC(SysArm7FinishedTagRead) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, fen::Ld32(r, 0x0207D4C0)) + kShFinished;
    r[0] = r[4], r[1] = 4;
    FEN_CALL(SysDCacheInvalidateRange);
    r[0] = fen::Ld32(r, r[4]);
    FEN_POP_RETURN(1u << 4);
}

// Initial values of the shared area, flushed so that the ARM7 sees them.
FEN_FUNC(SysArm7SharedAreaInit) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[0];
    fen::St32(r, r[4] + kShStatus, 0);
    fen::St16(r, r[4] + kShHalf, 0);
    fen::St16(r, r[4] + kShHalf2, 0);
    fen::St32(r, r[4] + kShFinished, 0);
    for (r[1] = 0; r[1] < 16; r[1]++) {
        FEN_CYCLES(6);
        r[2] = r[4] + kShEntries + r[1] * kShEntrySize;
        fen::St32(r, r[2] + 32, 0);
        for (r[3] = 0; r[3] < 16; r[3]++) fen::St16(r, r[2] + 2 * r[3], 0xFFFF);
    }
    for (r[3] = 0; r[3] < 16; r[3]++) {
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kShTail + 2 * r[3], 0xFFFF);
    }
    r[0] = r[4], r[1] = kSharedBytes;
    FEN_CALL(SysDCacheFlushRange);
    FEN_POP_RETURN(1u << 4);
}
