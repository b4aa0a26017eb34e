// Memory arenas (bounds in the shared system area) and the first-fit heap
// with 32-byte block headers that the system library keeps on top of them.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

constexpr u32 kArenaLoTable = 0x027FFDA0, kArenaHiTable = 0x027FFDC4;

// SysHeap (the info block of one arena)
constexpr u32 kHeapCurrent = 0, kHeapCount = 4, kHeapLow = 8, kHeapHigh = 12, kHeapDescriptors = 16,
              kHeapInfoSize = 20;
// SysHeapDescriptor, 12 bytes
constexpr u32 kDescSize = 0, kDescFree = 4, kDescUsed = 8, kDescStride = 12;
// SysHeapBlock, 32 bytes in front of the caller's memory
constexpr u32 kBlockPrev = 0, kBlockNext = 4, kBlockSize = 8, kBlockHeader = 32;
// A split never leaves a free block smaller than this.
constexpr u32 kMinRemainder = 64;

inline bool SignedLt(u32 a, u32 b) { return static_cast<fen::s32>(a) < static_cast<fen::s32>(b); }
} // namespace

// Arena high bound of an id.
FEN_FUNC(SysArenaHiGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kArenaHiTable + fen::Lsl(r[0], 2));
    FEN_RETURN_LR();
}

// Arena low bound of an id.
FEN_FUNC(SysArenaLoGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kArenaLoTable + fen::Lsl(r[0], 2));
    FEN_RETURN_LR();
}

// Default high bound of an arena id (ids above 6 have none).
FEN_FUNC(SysArenaHiDefault) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    switch (r[0]) {
    case 0: r[0] = fen::Ld32(r, 0x0207A610); break;
    case 1: r[0] = 0; break;
    case 2:
        // The expanded arena exists only with the extra memory fitted and not
        // switched off by the configuration word.
        r[4] = fen::Ld32(r, fen::Ld32(r, 0x0207A614) + 4);
        fen::Subs(r, r[4], 0);
        r[0] = 0;
        if (fen::NE(r)) {
            FEN_CALL(SysConfigWordGet);
            r[0] &= 3;
            fen::Subs(r, r[0], 1);
            r[0] = fen::NE(r) ? 0x02700000 : 0;
        }
        break;
    case 3: r[0] = 0x02000000; break;
    case 4: {
        // Data TCM: the IRQ stack ends at base + 0x3F80, the system stack below it.
        const u32 base = fen::Ld32(r, 0x0207A618), sysStack = fen::Ld32(r, 0x0207A61C);
        const u32 irqStack = fen::Ld32(r, 0x0207A620), lowest = fen::Ld32(r, 0x0207A624);
        fen::Subs(r, sysStack, 0);
        if (fen::GT(r))
            r[0] = base + 0x3F80 - irqStack - sysStack;
        else if (fen::LT(r))
            r[0] = lowest - sysStack;
        else
            r[0] = base > lowest ? base : lowest;
        break;
    }
    case 5: r[0] = fen::Ld32(r, 0x0207A628); break;
    case 6: r[0] = fen::Ld32(r, 0x0207A62C); break;
    default: r[0] = 0; break;
    }
    FEN_CYCLES(4);
    FEN_POP_RETURN(1u << 4);
}

// Default low bound of an arena id (ids above 6 have none).
FEN_FUNC(SysArenaLoDefault) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    switch (r[0]) {
    case 0: r[0] = fen::Ld32(r, 0x0207A6BC); break;
    case 1: r[0] = 0; break;
    case 2:
        r[4] = fen::Ld32(r, fen::Ld32(r, 0x0207A6C0) + 4);
        fen::Subs(r, r[4], 0);
        r[0] = 0;
        if (fen::NE(r)) {
            FEN_CALL(SysConfigWordGet);
            r[0] &= 3;
            fen::Subs(r, r[0], 1);
            r[0] = fen::NE(r) ? fen::Ld32(r, 0x0207A6C4) : 0;
        }
        break;
    case 3: r[0] = fen::Ld32(r, 0x0207A6C8); break;
    case 4: r[0] = fen::Ld32(r, 0x0207A6CC); break;
    case 5: r[0] = fen::Ld32(r, 0x0207A6D0); break;
    case 6: r[0] = fen::Ld32(r, 0x0207A6D4); break;
    default: r[0] = 0; break;
    }
    FEN_CYCLES(4);
    FEN_POP_RETURN(1u << 4);
}

// Fills the arena bound tables with their defaults, once.
FEN_FUNC(SysArenaInit) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[1] = fen::Ld32(r, 0x0207A4B4);
    r[0] = fen::Ld32(r, r[1]);
    fen::Subs(r, r[0], 0);
    if (fen::NE(r)) FEN_POP_RETURN(1u << 4);
    fen::St32(r, r[1], 1);

    r[0] = 0;
    FEN_CALL_NTH(SysArenaHiDefault, 1);
    r[1] = r[0], r[0] = 0;
    FEN_CALL_NTH(SysArenaHiSet, 1);
    r[0] = 0;
    FEN_CALL_NTH(SysArenaLoDefault, 1);
    r[1] = r[0], r[0] = 0;
    FEN_CALL_NTH(SysArenaLoSet, 1);

    r[0] = 2, r[1] = 0;
    FEN_CALL_NTH(SysArenaLoSet, 2);
    r[0] = 2, r[1] = 0;
    FEN_CALL_NTH(SysArenaHiSet, 2);

    // Arenas 3 to 6: high, then low.
    FEN_CYCLES(12);
    r[0] = 3;
    FEN_CALL_NTH(SysArenaHiDefault, 2);
    r[1] = r[0], r[0] = 3;
    FEN_CALL_NTH(SysArenaHiSet, 3);
    r[0] = 3;
    FEN_CALL_NTH(SysArenaLoDefault, 2);
    r[1] = r[0], r[0] = 3;
    FEN_CALL_NTH(SysArenaLoSet, 3);
    FEN_CYCLES(12);
    r[0] = 4;
    FEN_CALL_NTH(SysArenaHiDefault, 3);
    r[1] = r[0], r[0] = 4;
    FEN_CALL_NTH(SysArenaHiSet, 4);
    r[0] = 4;
    FEN_CALL_NTH(SysArenaLoDefault, 3);
    r[1] = r[0], r[0] = 4;
    FEN_CALL_NTH(SysArenaLoSet, 4);
    FEN_CYCLES(12);
    r[0] = 5;
    FEN_CALL_NTH(SysArenaHiDefault, 4);
    r[1] = r[0], r[0] = 5;
    FEN_CALL_NTH(SysArenaHiSet, 5);
    r[0] = 5;
    FEN_CALL_NTH(SysArenaLoDefault, 4);
    r[1] = r[0], r[0] = 5;
    FEN_CALL_NTH(SysArenaLoSet, 5);
    FEN_CYCLES(12);
    r[0] = 6;
    FEN_CALL_NTH(SysArenaHiDefault, 5);
    r[1] = r[0], r[0] = 6;
    FEN_CALL_NTH(SysArenaHiSet, 6);
    r[0] = 6;
    FEN_CALL_NTH(SysArenaLoDefault, 5);
    r[1] = r[0], r[0] = 6;
    FEN_CALL_NTH(SysArenaLoSet, 6);
    FEN_CYCLES(3);
    FEN_POP_RETURN(1u << 4);
}

// Sets up the expanded arena, or protects the missing memory when there is none.
FEN_FUNC(SysArenaExInit) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[0] = 2;
    FEN_CALL(SysArenaHiDefault);
    r[1] = r[0], r[0] = 2;
    FEN_CALL(SysArenaHiSet);
    r[0] = 2;
    FEN_CALL(SysArenaLoDefault);
    r[1] = r[0], r[0] = 2;
    FEN_CALL(SysArenaLoSet);

    r[4] = fen::Ld32(r, fen::Ld32(r, 0x0207A518) + 4);
    fen::Subs(r, r[4], 0);
    if (fen::NE(r)) {
        FEN_CALL(SysConfigWordGet);
        r[0] &= 3;
        fen::Subs(r, r[0], 1);
        if (fen::NE(r)) FEN_POP_RETURN(1u << 4);
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, 0x0207A51C);
    FEN_CALL(SysProtectionRegion1Set);
    r[0] = fen::Ld32(r, 0x0207A520);
    FEN_CALL(SysProtectionRegion2Set);
    FEN_POP_RETURN(1u << 4);
}

// Arena high bound of an id := address.
FEN_FUNC(SysArenaHiSet) {
    FEN_CYCLES(4);
    fen::St32(r, kArenaHiTable + fen::Lsl(r[0], 2), r[1]);
    FEN_RETURN_LR();
}

// Arena low bound of an id := address.
FEN_FUNC(SysArenaLoSet) {
    FEN_CYCLES(4);
    fen::St32(r, kArenaLoTable + fen::Lsl(r[0], 2), r[1]);
    FEN_RETURN_LR();
}

// Puts a block at the head of a list; gives the new head.
FEN_FUNC(SysHeapListPush) {
    FEN_CYCLES(6);
    fen::St32(r, r[1] + kBlockNext, r[0]);
    fen::St32(r, r[1] + kBlockPrev, 0);
    fen::Subs(r, r[0], 0);
    if (fen::NE(r)) fen::St32(r, r[0] + kBlockPrev, r[1]);
    r[0] = r[1];
    FEN_RETURN_LR();
}

// Unlinks a block from a list; gives the new head. The block keeps its links.
FEN_FUNC(SysHeapListRemove) {
    FEN_CYCLES(8);
    r[2] = fen::Ld32(r, r[1] + kBlockNext);
    fen::Subs(r, r[2], 0);
    if (fen::NE(r)) fen::St32(r, r[2] + kBlockPrev, fen::Ld32(r, r[1] + kBlockPrev));
    r[3] = fen::Ld32(r, r[1] + kBlockPrev);
    fen::Subs(r, r[3], 0);
    if (fen::NE(r)) {
        fen::St32(r, r[3] + kBlockNext, fen::Ld32(r, r[1] + kBlockNext));
        FEN_RETURN_LR();
    }
    r[0] = fen::Ld32(r, r[1] + kBlockNext);
    FEN_RETURN_LR();
}

// Inserts a block into the address-ordered free list and merges it with the
// neighbours it touches; gives the new head.
FEN_FUNC(SysHeapListInsertMerge) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4);
    r[2] = 0;    // prev
    r[3] = r[0]; // next
    for (;;) {
        FEN_CYCLES(5);
        fen::Subs(r, r[3], 0);
        if (fen::EQ(r)) break;
        fen::Subs(r, r[3], r[1]);
        if (fen::CS(r)) break;
        r[2] = r[3];
        r[3] = fen::Ld32(r, r[3] + kBlockNext);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[1] + kBlockPrev, r[2]);
    fen::St32(r, r[1] + kBlockNext, r[3]);
    fen::Subs(r, r[3], 0);
    if (fen::NE(r)) {
        FEN_CYCLES(6);
        fen::St32(r, r[3] + kBlockPrev, r[1]);
        r[12] = fen::Ld32(r, r[1] + kBlockSize);
        fen::Subs(r, r[1] + r[12], r[3]);
        if (fen::EQ(r)) {
            FEN_CYCLES(7);
            r[4] = fen::Ld32(r, r[3] + kBlockSize);
            fen::St32(r, r[1] + kBlockSize, r[12] + r[4]);
            r[3] = fen::Ld32(r, r[3] + kBlockNext);
            fen::St32(r, r[1] + kBlockNext, r[3]);
            fen::Subs(r, r[3], 0);
            if (fen::NE(r)) fen::St32(r, r[3] + kBlockPrev, r[1]);
        }
    }
    FEN_CYCLES(3);
    fen::Subs(r, r[2], 0);
    if (fen::EQ(r)) {
        r[0] = r[1];
        fen::Pop(r, 1u << 4);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(6);
    fen::St32(r, r[2] + kBlockNext, r[1]);
    r[12] = fen::Ld32(r, r[2] + kBlockSize);
    fen::Subs(r, r[2] + r[12], r[1]);
    if (fen::EQ(r)) {
        FEN_CYCLES(7);
        r[4] = fen::Ld32(r, r[1] + kBlockSize);
        fen::St32(r, r[2] + kBlockSize, r[12] + r[4]);
        r[3] = fen::Ld32(r, r[1] + kBlockNext);
        fen::St32(r, r[2] + kBlockNext, r[3]);
        fen::Subs(r, r[3], 0);
        if (fen::NE(r)) fen::St32(r, r[3] + kBlockPrev, r[2]);
    }
    fen::Pop(r, 1u << 4);
    FEN_RETURN_LR();
}

// Allocates from an arena's heap (negative index: the current heap): first
// fit, split when the rest is worth keeping; gives the caller's memory or 0.
FEN_FUNC(SysHeapAlloc) {
    FEN_CYCLES(8);
    fen::Push(r, 0xF0u | 1u << 8 | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SysIrqDisable);
    r[8] = r[0];
    r[1] = fen::Ld32(r, 0x0207A8F0);
    r[7] = fen::Ld32(r, r[1] + fen::Lsl(r[4], 2));
    fen::Subs(r, r[7], 0);
    if (fen::EQ(r)) {
        FEN_CYCLES(4);
        r[0] = r[8];
        FEN_CALL_NTH(SysIrqRestore, 1);
        r[0] = 0;
        FEN_POP_RETURN(0xF0u | 1u << 8);
    }
    FEN_CYCLES(10);
    fen::Subs(r, r[5], 0);
    if (fen::LT(r)) r[5] = fen::Ld32(r, r[7] + kHeapCurrent);
    r[7] = fen::Ld32(r, r[7] + kHeapDescriptors) + r[5] * kDescStride; // descriptor
    r[6] = (r[6] + 63) & ~31u;                                         // need, header included
    r[4] = fen::Ld32(r, r[7] + kDescFree);
    for (;;) {
        FEN_CYCLES(5);
        fen::Subs(r, r[4], 0);
        if (fen::EQ(r)) break;
        r[0] = fen::Ld32(r, r[4] + kBlockSize);
        fen::Subs(r, r[6], r[0]);
        if (fen::LE(r)) break;
        r[4] = fen::Ld32(r, r[4] + kBlockNext);
    }
    fen::Subs(r, r[4], 0);
    if (fen::EQ(r)) {
        FEN_CYCLES(4);
        r[0] = r[8];
        FEN_CALL_NTH(SysIrqRestore, 2);
        r[0] = 0;
        FEN_POP_RETURN(0xF0u | 1u << 8);
    }
    FEN_CYCLES(4);
    r[5] = fen::Ld32(r, r[4] + kBlockSize) - r[6]; // remainder
    fen::Subs(r, r[5], kMinRemainder);
    if (fen::CC(r)) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[7] + kDescFree);
        r[1] = r[4];
        FEN_CALL(SysHeapListRemove);
        fen::St32(r, r[7] + kDescFree, r[0]);
    } else {
        FEN_CYCLES(14);
        fen::St32(r, r[4] + kBlockSize, r[6]);
        r[0] = r[4] + r[6]; // the rest stays free in the block's place
        fen::St32(r, r[0] + kBlockSize, r[5]);
        r[1] = fen::Ld32(r, r[4] + kBlockPrev);
        r[2] = fen::Ld32(r, r[4] + kBlockNext);
        fen::St32(r, r[0] + kBlockPrev, r[1]);
        fen::St32(r, r[0] + kBlockNext, r[2]);
        fen::Subs(r, r[2], 0);
        if (fen::NE(r)) fen::St32(r, r[2] + kBlockPrev, r[0]);
        fen::Subs(r, r[1], 0);
        if (fen::NE(r))
            fen::St32(r, r[1] + kBlockNext, r[0]);
        else
            fen::St32(r, r[7] + kDescFree, r[0]);
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[7] + kDescUsed);
    r[1] = r[4];
    FEN_CALL(SysHeapListPush);
    fen::St32(r, r[7] + kDescUsed, r[0]);
    r[0] = r[8];
    FEN_CALL_NTH(SysIrqRestore, 3);
    r[0] = r[4] + kBlockHeader;
    FEN_POP_RETURN(0xF0u | 1u << 8);
}

// Gives a block back to its heap's free list, merged with its neighbours.
FEN_FUNC(SysHeapFree) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SysIrqDisable);
    r[1] = fen::Ld32(r, 0x0207A958);
    r[2] = fen::Ld32(r, r[1] + fen::Lsl(r[4], 2));
    fen::Subs(r, r[5], 0);
    if (fen::LT(r)) r[5] = fen::Ld32(r, r[2] + kHeapCurrent);
    r[4] = r[0]; // saved interrupt state
    r[5] = fen::Ld32(r, r[2] + kHeapDescriptors) + r[5] * kDescStride;
    r[6] -= kBlockHeader;
    FEN_CYCLES(10);
    r[0] = fen::Ld32(r, r[5] + kDescUsed);
    r[1] = r[6];
    FEN_CALL(SysHeapListRemove);
    fen::St32(r, r[5] + kDescUsed, r[0]);
    r[0] = fen::Ld32(r, r[5] + kDescFree);
    r[1] = r[6];
    FEN_CALL(SysHeapListInsertMerge);
    fen::St32(r, r[5] + kDescFree, r[0]);
    r[0] = r[4];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(0x70u);
}

// Makes a heap the arena's current one; gives the previous index.
FEN_FUNC(SysHeapSetCurrent) {
    FEN_CYCLES(6);
    fen::Push(r, 0x30u | 1u << 14);
    r[4] = r[0], r[5] = r[1];
    FEN_CALL(SysIrqDisable);
    r[1] = fen::Ld32(r, 0x0207A988);
    r[1] = fen::Ld32(r, r[1] + fen::Lsl(r[4], 2));
    r[4] = fen::Ld32(r, r[1] + kHeapCurrent);
    fen::St32(r, r[1] + kHeapCurrent, r[5]);
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(0x30u);
}

// Places an arena's heap info block with its descriptors at `start`; gives the
// new low end of the arena (above the bookkeeping).
FEN_FUNC(SysHeapArenaInit) {
    FEN_CYCLES(8);
    fen::Push(r, 0xF0u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    FEN_CALL(SysIrqDisable);
    r[1] = fen::Ld32(r, 0x0207AA30);
    fen::St32(r, r[1] + fen::Lsl(r[4], 2), r[5]);
    fen::St32(r, r[5] + kHeapDescriptors, r[5] + kHeapInfoSize);
    fen::St32(r, r[5] + kHeapCount, r[7]);
    r[2] = 0;
    for (;;) {
        FEN_CYCLES(7);
        fen::Subs(r, r[2], r[7]);
        if (fen::GE(r)) break;
        r[3] = fen::Ld32(r, r[5] + kHeapDescriptors) + r[2] * kDescStride;
        fen::St32(r, r[3] + kDescSize, 0xFFFFFFFF);
        fen::St32(r, r[3] + kDescFree, 0);
        fen::St32(r, r[3] + kDescUsed, 0);
        r[2]++;
    }
    FEN_CYCLES(10);
    fen::St32(r, r[5] + kHeapCurrent, 0xFFFFFFFF);
    r[1] = (fen::Ld32(r, r[5] + kHeapDescriptors) + r[7] * kDescStride + 31) & ~31u;
    fen::St32(r, r[5] + kHeapLow, r[1]);
    fen::St32(r, r[5] + kHeapHigh, r[6] & ~31u);
    FEN_CALL(SysIrqRestore);
    r[0] = fen::Ld32(r, r[5] + kHeapLow);
    FEN_POP_RETURN(0xF0u);
}

// Takes the first free heap descriptor of an arena for [start, end) as one
// free block; gives its index, or -1 when none is free.
FEN_FUNC(SysHeapCreate) {
    FEN_CYCLES(8);
    fen::Push(r, 0xF0u | 1u << 8 | 1u << 14);
    r[4] = r[0];
    r[5] = (r[1] + 31) & ~31u;
    r[6] = r[2] & ~31u;
    FEN_CALL(SysIrqDisable);
    r[8] = r[0];
    r[1] = fen::Ld32(r, 0x0207AAC8);
    r[7] = fen::Ld32(r, r[1] + fen::Lsl(r[4], 2)); // info
    r[4] = 0;
    for (;;) {
        FEN_CYCLES(7);
        fen::Subs(r, r[4], fen::Ld32(r, r[7] + kHeapCount));
        if (fen::GE(r)) break;
        r[3] = fen::Ld32(r, r[7] + kHeapDescriptors) + r[4] * kDescStride;
        r[2] = fen::Ld32(r, r[3] + kDescSize);
        fen::Subs(r, r[2], 0);
        if (fen::LT(r)) {
            FEN_CYCLES(12);
            r[2] = r[6] - r[5];
            fen::St32(r, r[3] + kDescSize, r[2]);
            fen::St32(r, r[5] + kBlockPrev, 0);
            fen::St32(r, r[5] + kBlockNext, 0);
            fen::St32(r, r[5] + kBlockSize, r[2]);
            fen::St32(r, r[3] + kDescFree, r[5]);
            fen::St32(r, r[3] + kDescUsed, 0);
            r[0] = r[8];
            FEN_CALL_NTH(SysIrqRestore, 1);
            r[0] = r[4];
            FEN_POP_RETURN(0xF0u | 1u << 8);
        }
        r[4]++;
    }
    FEN_CYCLES(4);
    r[0] = r[8];
    FEN_CALL_NTH(SysIrqRestore, 2);
    r[0] = 0xFFFFFFFF;
    FEN_POP_RETURN(0xF0u | 1u << 8);
}
