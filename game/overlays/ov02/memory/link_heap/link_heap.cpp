// The overlay's masked memory and list base: heap release, pointer pools,
// two-ended lists, task removal and the area allocator over the two range
// channels. Every change to a heap, pool or list runs with the V-blank
// interrupt masked, since the V-blank step walks the task lists.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

// Gives a block back to the overlay's heap; 0 is accepted and frees nothing.
FEN_FUNC(Ov2Release) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[0] = kVBlankMask;
    FEN_CALL(SysIrqDisableMask);
    FEN_CYCLES(3);
    r[5] = r[0];
    if (r[4] != 0) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kHeapHandleReleasePool);
        r[0] = fen::Ld32(r, r[0]);
        r[1] = r[4];
        FEN_CALL(Ov2HeapFreeCore);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(SysIrqEnableMask);
    FEN_POP_RETURN(kR4 | kR5);
}

namespace {
// The block goes through the masked free-and-clear by the address of its
// spilled copy.
fen::Flow ReleaseThroughSpill(fen::Frame& f, u32* r) {
    FEN_CYCLES(5);
    fen::Push(r, kR0 | kR1 | kR2 | kR3 | kLr);
    r[0] = r[fen::SP];
    FEN_CALL(Ov2FreeAndClear);
    FEN_CYCLES(3);
    fen::Pop(r, kR0 | kR1 | kR2 | kR3 | kLr);
    FEN_RETURN_LR();
}
} // namespace

// Releases block r0 to the heap (0 frees nothing).
FEN_FUNC(Ov2MaskedCallB) { return ReleaseThroughSpill(f, r); }
FEN_ALSO_AT(Ov2MaskedCallB, 0x0234F0EC, 2, 0);

// An empty pointer pool for n pointers: n + 1 slots, low mark and top 0.
FEN_FUNC(Ov2AllocRecordB) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Lsl(r[4], 2) + 12;
    r[1] = 4;
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(5);
    fen::St16(r, r[0] + kRingCapacity, r[4] + 1);
    fen::St8(r, r[0] + kRingBottom, 0);
    fen::St8(r, r[0] + kRingTop, 0);
    FEN_POP_RETURN(kR4);
}

// An empty list: a head node whose next is the tail node eight bytes on.
FEN_FUNC(Ov2AllocRecord) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    r[0] = 16;
    r[1] = 4;
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(6);
    fen::St32(r, r[0] + kLinkPrev, 0);
    fen::St32(r, r[0] + kLinkNext, r[0] + 8);
    fen::St32(r, r[0] + 8 + kLinkPrev, r[0]);
    fen::St32(r, r[0] + 8 + kLinkNext, 0);
    FEN_POP_RETURN(kR3);
}

// Unlinks a node and clears its links.
FEN_FUNC(Ov2IrqMaskedB) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = kVBlankMask;
    FEN_CALL(SysIrqDisableMask);
    FEN_CYCLES(10);
    r[2] = fen::Ld32(r, r[4] + kLinkPrev);
    r[1] = fen::Ld32(r, r[4] + kLinkNext);
    fen::St32(r, r[2] + kLinkNext, r[1]);
    r[2] = fen::Ld32(r, r[4] + kLinkPrev);
    r[1] = fen::Ld32(r, r[4] + kLinkNext);
    fen::St32(r, r[1] + kLinkPrev, r[2]);
    fen::St32(r, r[4] + kLinkNext, 0);
    fen::St32(r, r[4] + kLinkPrev, 0);
    FEN_CALL(SysIrqEnableMask);
    FEN_POP_RETURN(kR4);
}

// Links node r1 in front of node r0.
FEN_FUNC(Ov2IrqMaskedA) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[0] = kVBlankMask;
    FEN_CALL(SysIrqDisableMask);
    FEN_CYCLES(9);
    r[6] = r[0];
    r[1] = fen::Ld32(r, r[5] + kLinkPrev);
    fen::St32(r, r[1] + kLinkNext, r[4]);
    r[1] = fen::Ld32(r, r[5] + kLinkPrev);
    fen::St32(r, r[4] + kLinkPrev, r[1]);
    fen::St32(r, r[4] + kLinkNext, r[5]);
    fen::St32(r, r[5] + kLinkPrev, r[4]);
    r[0] = r[6];
    FEN_CALL(SysIrqEnableMask);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Ends a task entry: an owned argument block is released, the entry unlinked
// and given back to its queue's pool.
FEN_FUNC(Ov2MaskedReleaseA) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, kQueueTableReleasePool);
    r[5] = fen::Ld32(r, r[5]) + fen::Lsl(r[0], 6);
    r[4] = r[1];
    if (fen::Ld8(r, r[4] + kTaskFlag) != 0) {
        FEN_CYCLES(2);
        r[0] = r[4] + kTaskArg;
        FEN_CALL(Ov2FreeAndClear);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(Ov2IrqMaskedB);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[5] + kQueueRing);
    r[1] = r[4];
    FEN_CALL(Ov2RingPush);
    FEN_POP_RETURN(kR4 | kR5);
}

// A run of (size + 3) / 4 units of channel r0's range: direction 0 takes the
// first gap from the bottom, anything else the first from the top. The node's
// offset goes to *r3 as well. A range with no gap wide enough stops the system,
// as does a channel with no node left.
FEN_FUNC(Ov2BlockAllocB) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = fen::Ld32(r, kRangePoolsAllocPool);
    r[4] = fen::Ld32(r, r[4]) + r[0] * kRangePoolBytes;
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    r[0] = fen::Ld32(r, r[4] + kRangeRing);
    FEN_CALL(Ov2RingPop);
    FEN_CYCLES(6);
    r[5] = r[0];
    if (r[5] == 0) FEN_CALL_NTH(SysHaltForever, 1); // every node of the channel is out
    r[6] = fen::Asr(r[6] + 3, 2);
    fen::St16(r, r[5] + kRangeSize, r[6]);
    r[0] = kVBlankMask;
    FEN_CALL(SysIrqDisableMask);
    FEN_CYCLES(3);
    r[9] = r[0];
    if (r[7] == 0) {
        r[0] = r[4] + kRangeHead;
        for (;;) {
            FEN_CYCLES(9);
            r[1] = fen::Ld32(r, r[0] + kLinkNext);
            r[2] = fen::Ld16(r, r[0] + kRangeKey) + fen::Ld16(r, r[0] + kRangeSize);
            fen::Subs(r, r[2] + r[6], fen::Ld16(r, r[1] + kRangeKey));
            if (fen::LE(r)) {
                FEN_CYCLES(3);
                fen::St16(r, r[5] + kRangeKey, r[2]);
                r[0] = r[1];
                r[1] = r[5];
                FEN_CALL_NTH(Ov2IrqMaskedA, 1);
                break;
            }
            r[0] = r[1];
            if (r[0] == r[4] + kRangeTail) FEN_CALL_NTH(SysHaltForever, 1); // no gap from the bottom
        }
    } else {
        r[0] = r[4] + kRangeTail;
        for (;;) {
            FEN_CYCLES(9);
            r[1] = fen::Ld32(r, r[0] + kLinkPrev);
            r[2] = fen::Ld16(r, r[0] + kRangeKey) - r[6];
            fen::Subs(r, r[2], fen::Ld16(r, r[1] + kRangeKey) + fen::Ld16(r, r[1] + kRangeSize));
            if (fen::GE(r)) {
                FEN_CYCLES(3);
                fen::St16(r, r[5] + kRangeKey, r[2]);
                r[1] = r[5];
                FEN_CALL_NTH(Ov2IrqMaskedA, 2);
                break;
            }
            r[0] = r[1];
            if (r[0] == r[4] + kRangeHead) FEN_CALL_NTH(SysHaltForever, 2); // no gap from the top
        }
    }
    FEN_CYCLES(4);
    fen::St32(r, r[8], fen::Ld16(r, r[5] + kRangeKey));
    r[0] = r[9];
    FEN_CALL(SysIrqEnableMask);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Gives a range node back: unlinked, then returned to the pool of the channel
// its address lies in.
FEN_FUNC(Ov2ResourceDropB) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov2IrqMaskedB);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kRangePoolsReleasePool);
    r[0] = fen::Ld32(r, r[0]);
    if (r[4] >= r[0] + kRangePoolBytes) r[0] += kRangePoolBytes;
    r[0] = fen::Ld32(r, r[0] + kRangeRing);
    r[1] = r[4];
    FEN_CALL(Ov2RingPush);
    FEN_POP_RETURN(kR4);
}
