// The overlay's fixed stocks: entry rings of free records, runs of sprite
// entries from the two sprite pools, and task posting into the prioritised
// task queues. Each change is made with the V-blank interrupt masked.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

// The top entry of the ring, or 0 when it is empty.
FEN_FUNC(Ov2RingPop) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[0] = kVBlankMask;
    FEN_CALL(SysIrqDisableMask);
    FEN_CYCLES(6);
    r[6] = r[0];
    r[4] = 0;
    r[1] = fen::Ld8(r, r[5] + kRingBottom);
    r[0] = fen::Ld8(r, r[5] + kRingTop);
    if (r[1] != r[0]) {
        FEN_CYCLES(5);
        r[1] = fen::Ld16(r, r[5] + kRingCapacity);
        r[0] = r[1] + r[0] - 1;
        FEN_CALL(SysHwDivRem32);
        FEN_CYCLES(4);
        fen::St8(r, r[5] + kRingTop, r[0]);
        r[0] = fen::Ld8(r, r[5] + kRingTop);
        r[4] = fen::Ld32(r, r[5] + kRingSlots + fen::Lsl(r[0], 2));
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(SysIrqEnableMask);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Puts an entry back on top; a full ring (capacity - 1 entries) stops the system.
FEN_FUNC(Ov2RingPush) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[0] = kVBlankMask;
    FEN_CALL(SysIrqDisableMask);
    FEN_CYCLES(5);
    r[6] = r[0];
    r[7] = fen::Ld8(r, r[5] + kRingTop);
    r[0] = r[7] + 1;
    r[1] = fen::Ld16(r, r[5] + kRingCapacity);
    FEN_CALL(SysHwDivRem32);
    FEN_CYCLES(4);
    r[1] = fen::Ld8(r, r[5] + kRingBottom);
    if ((r[0] & 0xFF) == r[1]) {
        FEN_CALL(SysHaltForever);
    }
    FEN_CYCLES(5);
    fen::St32(r, r[5] + kRingSlots + fen::Lsl(r[7], 2), r[4]);
    fen::St8(r, r[5] + kRingTop, r[0]);
    r[0] = r[6];
    FEN_CALL(SysIrqEnableMask);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// A run of n sprite entries in pool r0 described by a group from the pool's
// stock: placement 0 takes the highest gap searching down from the top,
// anything else the lowest gap searching up from the bottom. No room stops
// the system; so does a stock with no group left.
FEN_FUNC(Ov2BlockAlloc) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[3] = fen::Ld32(r, kPoolTablePool);
    r[3] = fen::Ld32(r, r[3]);
    r[9] = r[3] + r[0] * kPoolBytes;
    r[5] = r[1];
    r[6] = r[2];
    r[0] = fen::Ld32(r, r[9] + kPoolRing);
    FEN_CALL(Ov2RingPop);
    FEN_CYCLES(2);
    r[4] = r[0];
    if (r[4] == 0) FEN_CALL_NTH(SysHaltForever, 1); // every group of the pool is out
    FEN_CYCLES(2);
    r[0] = kVBlankMask;
    FEN_CALL(SysIrqDisableMask);
    FEN_CYCLES(4);
    r[8] = r[0];
    const u32 runBytes = r[5] * kSpriteEntryBytes;
    if (r[6] == 0) {
        r[7] = r[9] + kPoolTail;
        for (;;) {
            FEN_CYCLES(10);
            if (r[7] == r[9] + kPoolHead) {
                FEN_CALL_NTH(SysHaltForever, 2);
                break;
            }
            r[0] = fen::Ld32(r, r[7] + kGroupPrev);
            r[1] = fen::Ld32(r, r[7] + kGroupEntries) - runBytes;
            r[2] = fen::Ld32(r, r[0] + kGroupEntries) + fen::Ld8(r, r[0] + kGroupCount) * kSpriteEntryBytes;
            if (r[1] >= r[2]) {
                FEN_CYCLES(4);
                fen::St32(r, r[4] + kGroupEntries, r[1]);
                r[0] = r[7];
                r[1] = r[4];
                FEN_CALL_NTH(Ov2IrqMaskedA, 1);
                break;
            }
            r[7] = r[0];
        }
    } else {
        r[7] = r[9] + kPoolHead;
        for (;;) {
            FEN_CYCLES(10);
            r[0] = fen::Ld32(r, r[7] + kGroupNext);
            r[1] = fen::Ld32(r, r[7] + kGroupEntries) + fen::Ld8(r, r[7] + kGroupCount) * kSpriteEntryBytes;
            if (r[1] + runBytes <= fen::Ld32(r, r[0] + kGroupEntries)) {
                FEN_CYCLES(4);
                fen::St32(r, r[4] + kGroupEntries, r[1]);
                r[1] = r[4];
                FEN_CALL_NTH(Ov2IrqMaskedA, 2);
                break;
            }
            r[7] = r[0];
            if (r[7] == r[9] + kPoolTail) {
                FEN_CALL_NTH(SysHaltForever, 3);
                break;
            }
        }
    }
    FEN_CYCLES(4);
    r[0] = r[8];
    FEN_CALL(SysIrqEnableMask);
    fen::St8(r, r[4] + kGroupCount, r[5]);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Posts a routine with its argument and priority; the argument is not owned.
FEN_FUNC(Ov2TaskPost) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 0);
    FEN_CALL(Ov2TaskPostCore);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// A node from the queue's ring, filled and linked in front of the first node
// of a higher priority, so that equal priorities keep their posting order.
// The queue's closing node has a priority above any posted one. A queue with
// no free node left stops the system, as a full ring does.
FEN_FUNC(Ov2TaskPostCore) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[9] = fen::InArg<u8>(r, f, 0);
    r[4] = fen::Ld32(r, kQueueTablePool);
    r[4] = fen::Ld32(r, r[4]) + r[0] * kQueueBytes;
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    r[0] = fen::Ld32(r, r[4] + kQueueRing);
    FEN_CALL(Ov2RingPop);
    FEN_CYCLES(8);
    r[5] = r[0];
    if (r[5] == 0) FEN_CALL(SysHaltForever); // every node of the queue is posted
    fen::St32(r, r[5] + kTaskRoutine, r[6]);
    fen::St32(r, r[5] + kTaskArg, r[7]);
    fen::St8(r, r[5] + kTaskPriority, r[8]);
    fen::St8(r, r[5] + kTaskFlag, r[9]);
    r[0] = kVBlankMask;
    FEN_CALL(SysIrqDisableMask);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[0] = fen::Ld32(r, r[4] + kQueueFirst);
    while (fen::Ld8(r, r[0] + kTaskPriority) <= (r[8] & 0xFF)) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[0] + kTaskNext);
    }
    r[1] = r[5];
    FEN_CALL(Ov2IrqMaskedA);
    FEN_CYCLES(3);
    r[0] = r[6];
    FEN_CALL(SysIrqEnableMask);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
