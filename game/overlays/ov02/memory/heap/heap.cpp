// Overlay 2's own heap: blocks of any size cut from the low or the high end of
// one arena, a free list by address and a used list by age, and the tree of
// heaps (a heap whose header lies in another heap's data is its child). The
// public entries mask the V-blank interrupt around every change and stop the
// system on an allocation the heap cannot meet.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kHeapSignaturePool = 0x02329978, kInitFreeTagPool = 0x0232997C, kTakeFreeTagPool = 0x02329AF8,
              kUsedTagPool = 0x02329AFC, kRecycleFreeTagPool = 0x02329D50, kJumpStubTargetPool = 0x02329D94;
constexpr u32 kMinHeapBytes = kHeapHeaderBytes + kMemHeaderBytes + 4;
// A free piece shorter than this stays in the used block (pad or extra size).
constexpr u32 kMinFreePiece = 20;
constexpr u32 kAttrDirection = 0x8000, kAttrPadShift = 8, kAttrPad = 0x7F, kAttrGroup = 0xFF;
constexpr u32 kOptionClear = 1, kFeatureBestFit = 1;
} // namespace

// The innermost heap of the list's subtree whose data range holds the address.
FEN_FUNC(Ov2HeapFindContaining) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    r[1] = 0;
    FEN_CALL_NTH(Ov2ListNext, 1);
    r[4] = r[0];
    while (r[4] != 0) {
        FEN_CYCLES(6);
        if (r[5] >= fen::Ld32(r, r[4] + kHeapDataStart) && r[5] < fen::Ld32(r, r[4] + kHeapDataEnd)) {
            FEN_CYCLES(4);
            r[0] = r[4] + kHeapChildren;
            r[1] = r[5];
            FEN_CALL(Ov2HeapFindContaining);
            if (r[0] == 0) r[0] = r[4];
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        r[0] = r[6];
        r[1] = r[4];
        FEN_CALL_NTH(Ov2ListNext, 2);
        r[4] = r[0];
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The list a heap belongs in: its parent's child list, or the root list.
FEN_FUNC(Ov2HeapParentList) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kHeapRootListPoolB);
    FEN_CALL(Ov2HeapFindContaining);
    FEN_CYCLES(3);
    if (r[0] != 0)
        r[0] += kHeapChildren;
    else
        r[0] = fen::Ld32(r, kHeapRootListPoolB);
    FEN_POP_RETURN(kR3);
}

// The common header of a heap of either kind, linked into the tree.
FEN_FUNC(Ov2HeapHeadInit) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kHeapKind, r[1]);
    fen::St32(r, r[4] + kHeapDataStart, r[2]);
    fen::St32(r, r[4] + kHeapDataEnd, r[3]);
    r[0] = fen::InArg<u16>(r, f, 0) & 0xFF;
    fen::St32(r, r[4] + kHeapOptions, r[0]);
    r[0] = r[4] + kHeapChildren;
    r[1] = 4;
    FEN_CALL_NTH(Ov2ListInit, 1);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kHeapRootReadyPool);
    if (fen::Ld32(r, r[0]) == 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kHeapRootListPool);
        r[1] = 4;
        FEN_CALL_NTH(Ov2ListInit, 2);
        r[0] = fen::Ld32(r, kHeapRootReadyPool);
        fen::St32(r, r[0], 1);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(Ov2HeapParentList);
    r[1] = r[4];
    FEN_CALL(Ov2ListAppend);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2HeapHeadRelease) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov2HeapParentList);
    r[1] = r[4];
    FEN_CALL(Ov2ListRemove);
    FEN_POP_RETURN(kR4);
}

// The region a block gives back: [header - leading pad, header + 16 + size).
FEN_FUNC(Ov2MemBlockRegion) {
    FEN_CYCLES(8);
    r[2] = fen::Ld16(r, r[1] + kMemAttr);
    r[3] = fen::Ld32(r, r[1] + kMemSize);
    fen::St32(r, r[0], r[1] - (fen::Lsr(r[2], kAttrPadShift) & kAttrPad));
    fen::St32(r, r[0] + 4, r[1] + kMemHeaderBytes + r[3]);
    FEN_RETURN_LR();
}

// Takes the block out of its list; answers the block before it.
FEN_FUNC(Ov2MemBlockUnlink) {
    FEN_CYCLES(8);
    r[2] = fen::Ld32(r, r[1] + kMemPrev);
    r[3] = fen::Ld32(r, r[1] + kMemNext);
    if (r[2] != 0)
        fen::St32(r, r[2] + kMemNext, r[3]);
    else
        fen::St32(r, r[0] + kBlockFirst, r[3]);
    if (r[3] != 0)
        fen::St32(r, r[3] + kMemPrev, r[2]);
    else
        fen::St32(r, r[0] + kBlockLast, r[2]);
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Puts the block after r2 (at the front when r2 is 0).
FEN_FUNC(Ov2MemBlockLink) {
    FEN_CYCLES(10);
    r[3] = r[2] != 0 ? fen::Ld32(r, r[2] + kMemNext) : fen::Ld32(r, r[0] + kBlockFirst);
    fen::St32(r, r[1] + kMemPrev, r[2]);
    fen::St32(r, r[1] + kMemNext, r[3]);
    if (r[3] != 0)
        fen::St32(r, r[3] + kMemPrev, r[1]);
    else
        fen::St32(r, r[0] + kBlockLast, r[1]);
    if (r[2] != 0)
        fen::St32(r, r[2] + kMemNext, r[1]);
    else
        fen::St32(r, r[0] + kBlockFirst, r[1]);
    r[0] = r[1];
    FEN_RETURN_LR();
}

// A block header at the region's start, sized to fill the region.
FEN_FUNC(Ov2MemBlockInit) {
    FEN_CYCLES(9);
    r[2] = fen::Ld32(r, r[0]);
    r[3] = fen::Ld32(r, r[0] + 4);
    fen::St16(r, r[2] + kMemTag, r[1]);
    fen::St16(r, r[2] + kMemAttr, 0);
    fen::St32(r, r[2] + kMemSize, r[3] - r[2] - kMemHeaderBytes);
    fen::St32(r, r[2] + kMemPrev, 0);
    fen::St32(r, r[2] + kMemNext, 0);
    r[0] = r[2];
    FEN_RETURN_LR();
}

// The header and one free block over [heap + 56, end).
FEN_FUNC(Ov2HeapInit) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16; // the option word passed on, then the free block's region
    r[4] = r[0];
    r[3] = r[1];
    fen::OutArg(r, 0, r[2]);
    r[1] = fen::Ld32(r, kHeapSignaturePool);
    r[2] = r[4] + kHeapHeaderBytes;
    FEN_CALL(Ov2HeapHeadInit);
    FEN_CYCLES(12);
    fen::St16(r, r[4] + kHeapGroupId, 0);
    fen::St16(r, r[4] + kHeapFeatures, 0);
    fen::St32(r, r[fen::SP] + 8, fen::Ld32(r, r[4] + kHeapDataStart));
    fen::St32(r, r[fen::SP] + 12, fen::Ld32(r, r[4] + kHeapDataEnd));
    r[0] = r[fen::SP] + 8;
    r[1] = fen::Ld32(r, kInitFreeTagPool);
    FEN_CALL(Ov2MemBlockInit);
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kHeapFreeList + kBlockFirst, r[0]);
    fen::St32(r, r[4] + kHeapFreeList + kBlockLast, r[0]);
    fen::St32(r, r[4] + kHeapUsedList + kBlockFirst, 0);
    fen::St32(r, r[4] + kHeapUsedList + kBlockLast, 0);
    r[0] = r[4];
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// Cuts the used block [address - 16, address + size) out of free block r1;
// pieces of 20 bytes or more on either side stay free.
FEN_FUNC(Ov2HeapTakeBlock) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 24; // head region, tail region, used block's region
    r[4] = r[0];
    r[5] = r[2];
    r[6] = r[3];
    r[7] = fen::InArg<u16>(r, f, 0);
    r[8] = r[1];
    r[0] = r[fen::SP];
    FEN_CALL(Ov2MemBlockRegion);
    FEN_CYCLES(8);
    // head = [region start, address - 16); tail = [address + size, region end).
    fen::St32(r, r[fen::SP] + 12, fen::Ld32(r, r[fen::SP] + 4));
    fen::St32(r, r[fen::SP] + 4, r[5] - kMemHeaderBytes);
    fen::St32(r, r[fen::SP] + 8, r[5] + r[6]);
    r[0] = r[4];
    r[1] = r[8];
    FEN_CALL(Ov2MemBlockUnlink);
    FEN_CYCLES(6);
    r[8] = r[0];
    if (fen::Ld32(r, r[fen::SP] + 4) - fen::Ld32(r, r[fen::SP]) < kMinFreePiece) {
        fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[fen::SP]));
    } else {
        FEN_CYCLES(4);
        r[0] = r[fen::SP];
        r[1] = fen::Ld32(r, kTakeFreeTagPool);
        FEN_CALL_NTH(Ov2MemBlockInit, 1);
        r[1] = r[0];
        r[0] = r[4];
        r[2] = r[8];
        FEN_CALL_NTH(Ov2MemBlockLink, 1);
        r[8] = r[0];
    }
    FEN_CYCLES(6);
    if (fen::Ld32(r, r[fen::SP] + 12) - fen::Ld32(r, r[fen::SP] + 8) < kMinFreePiece) {
        fen::St32(r, r[fen::SP] + 8, fen::Ld32(r, r[fen::SP] + 12));
    } else {
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + 8;
        r[1] = fen::Ld32(r, kTakeFreeTagPool);
        FEN_CALL_NTH(Ov2MemBlockInit, 2);
        r[1] = r[0];
        r[0] = r[4];
        r[2] = r[8];
        FEN_CALL_NTH(Ov2MemBlockLink, 2);
    }
    FEN_CYCLES(5);
    if ((fen::Ld32(r, r[4] - 4) & kOptionClear) != 0) {
        FEN_CYCLES(5);
        r[0] = 0;
        r[1] = fen::Ld32(r, r[fen::SP] + 4);
        r[2] = fen::Ld32(r, r[fen::SP] + 8) - r[1];
        FEN_CALL(SysCpuFill32);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[fen::SP] + 16, r[5] - kMemHeaderBytes);
    fen::St32(r, r[fen::SP] + 20, fen::Ld32(r, r[fen::SP] + 8));
    r[0] = r[fen::SP] + 16;
    r[1] = fen::Ld32(r, kUsedTagPool);
    FEN_CALL_NTH(Ov2MemBlockInit, 3);
    FEN_CYCLES(16);
    r[1] = r[0];
    r[2] = fen::Ld16(r, r[1] + kMemAttr);
    r[2] = (r[2] & ~kAttrDirection) | ((r[7] & 1) << 15);
    fen::St16(r, r[1] + kMemAttr, r[2]);
    r[3] = (r[1] - fen::Ld32(r, r[fen::SP] + 4)) & kAttrPad;
    r[2] = (fen::Ld16(r, r[1] + kMemAttr) & ~(kAttrPad << kAttrPadShift)) | (r[3] << kAttrPadShift);
    fen::St16(r, r[1] + kMemAttr, r[2]);
    r[3] = fen::Ld16(r, r[4] + kListsGroupId) & kAttrGroup;
    r[2] = (fen::Ld16(r, r[1] + kMemAttr) & ~kAttrGroup) | r[3];
    fen::St16(r, r[1] + kMemAttr, r[2]);
    r[0] = r[4] + kListsUsed;
    r[2] = fen::Ld32(r, r[0] + kBlockLast);
    FEN_CALL_NTH(Ov2MemBlockLink, 3);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

namespace {
// The walk both searches share: keeps a block that fits when it is strictly
// smaller than the one kept, stops at the first fit (first-fit mode) or at an
// exact fit. `fromTail` walks backwards and places the data at the block's end.
template <bool fromTail>
fen::Flow Search(fen::Frame& f, u32* r) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    const bool firstFit = (fen::Ld16(r, r[4] + kHeapFeatures) & kFeatureBestFit) == 0;
    r[7] = 0;   // block kept
    r[8] = ~0u; // its size
    r[9] = 0;   // its data address
    r[10] = fen::Ld32(r, r[4] + (fromTail ? kHeapFreeList + kBlockLast : kHeapFreeList + kBlockFirst));
    while (r[10] != 0) {
        FEN_CYCLES(10);
        const u32 data = r[10] + kMemHeaderBytes;
        const u32 size = fen::Ld32(r, r[10] + kMemSize);
        bool fits;
        if (fromTail) {
            r[0] = (data + size - r[5]) & (0u - r[6]);
            fits = static_cast<s32>(r[0] - data) >= 0;
        } else {
            r[0] = (data + r[6] - 1) & (0u - r[6]);
            fits = size >= (r[0] - data) + r[5];
        }
        if (fits && size < r[8]) {
            r[7] = r[10];
            r[8] = size;
            r[9] = r[0];
            if (firstFit || size == r[5]) break;
        }
        r[10] = fen::Ld32(r, r[10] + (fromTail ? kMemPrev : kMemNext));
    }
    FEN_CYCLES(3);
    if (r[7] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    FEN_CYCLES(6);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, fromTail ? 1 : 0);
    r[0] = r[4] + kHeapFreeList;
    r[1] = r[7];
    r[2] = r[9];
    r[3] = r[5];
    FEN_CALL(Ov2HeapTakeBlock);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
} // namespace

FEN_FUNC(Ov2HeapAllocFromHead) { return Search<false>(f, r); }

FEN_FUNC(Ov2HeapAllocFromTail) { return Search<true>(f, r); }

// A block from the heap: from the low end for an alignment of 0 or more, from
// the high end for a negative one; the size counts at least 1, in words.
FEN_FUNC(Ov2HeapAllocCore) {
    FEN_CYCLES(6);
    if (r[1] == 0) r[1] = 1;
    r[1] = (r[1] + 3) & ~3u;
    if (static_cast<s32>(r[2]) >= 0) FEN_TAIL(Ov2HeapAllocFromHead);
    r[2] = 0u - r[2];
    FEN_TAIL(Ov2HeapAllocFromTail);
}

// Gives the block's whole region back to the free list, merged with free
// blocks that touch it; the block is trusted to be a used block of this heap.
FEN_FUNC(Ov2HeapFreeCore) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[0];
    r[5] = r[1] - kMemHeaderBytes;
    r[0] = r[fen::SP];
    r[1] = r[5];
    FEN_CALL(Ov2MemBlockRegion);
    r[0] = r[4] + kHeapUsedList;
    r[1] = r[5];
    FEN_CALL(Ov2MemBlockUnlink);
    r[0] = r[4] + kHeapFreeList;
    r[1] = r[fen::SP];
    FEN_CALL(Ov2HeapRecycleRegion);
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5);
}

// Merges a released region with the free blocks on either side and files it by
// address; 0 when what is left is too short to hold a header.
FEN_FUNC(Ov2HeapRecycleRegion) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    fen::St32(r, r[fen::SP], fen::Ld32(r, r[1]));
    fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[1] + 4));
    r[5] = 0;
    r[6] = fen::Ld32(r, r[4] + kBlockFirst);
    while (r[6] != 0 && r[6] < fen::Ld32(r, r[fen::SP])) {
        FEN_CYCLES(5);
        r[5] = r[6];
        r[6] = fen::Ld32(r, r[6] + kMemNext);
    }
    FEN_CYCLES(4);
    if (r[6] == fen::Ld32(r, r[fen::SP] + 4)) {
        FEN_CYCLES(6);
        fen::St32(r, r[fen::SP] + 4, r[6] + kMemHeaderBytes + fen::Ld32(r, r[6] + kMemSize));
        r[0] = r[4];
        r[1] = r[6];
        FEN_CALL_NTH(Ov2MemBlockUnlink, 1);
    }
    FEN_CYCLES(4);
    if (r[5] != 0 && r[5] + kMemHeaderBytes + fen::Ld32(r, r[5] + kMemSize) == fen::Ld32(r, r[fen::SP])) {
        FEN_CYCLES(4);
        fen::St32(r, r[fen::SP], r[5]);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL_NTH(Ov2MemBlockUnlink, 2);
        r[5] = r[0];
    }
    FEN_CYCLES(5);
    if (fen::Ld32(r, r[fen::SP] + 4) - fen::Ld32(r, r[fen::SP]) < kMemHeaderBytes) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, kRecycleFreeTagPool);
    FEN_CALL(Ov2MemBlockInit);
    r[1] = r[0];
    r[0] = r[4];
    r[2] = r[5];
    FEN_CALL(Ov2MemBlockLink);
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Builds a heap in [start, start + size) rounded inward to words; 0 for a
// range too short for the header, one block header and a word of data.
FEN_FUNC(Ov2HeapCreate) {
    FEN_CYCLES(8);
    r[3] = (r[0] + r[1]) & ~3u;
    r[0] = (r[0] + 3) & ~3u;
    if (r[0] > r[3] || r[3] - r[0] < kMinHeapBytes) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[1] = r[3];
    FEN_TAIL(Ov2HeapInit);
}

// A two-instruction veneer through its literal word.
FEN_FUNC(Ov2JumpStubA) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kJumpStubTargetPool);
    FEN_JUMP(r[12]);
}

// A block of the overlay's heap with the V-blank interrupt masked; the system
// stops when the heap cannot meet the request, so callers never see 0.
FEN_FUNC(Ov2Alloc) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = kVBlankMask;
    FEN_CALL(SysIrqDisableMask);
    FEN_CYCLES(5);
    r[6] = r[0];
    r[0] = fen::Ld32(r, kHeapHandleAllocPool);
    r[0] = fen::Ld32(r, r[0]);
    r[1] = r[4];
    r[2] = r[5];
    FEN_CALL(Ov2HeapAllocCore);
    FEN_CYCLES(2);
    r[4] = r[0];
    if (r[4] == 0) FEN_CALL(SysHaltForever);
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(SysIrqEnableMask);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Ov2Alloc with the requested bytes cleared (not the rounding).
FEN_FUNC(Ov2AllocZero) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov2Alloc);
    FEN_CYCLES(4);
    r[5] = r[0];
    r[1] = 0;
    r[2] = r[4];
    FEN_CALL(SysByteFill);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Frees the block the word names and clears the word; a word of 0 frees
// nothing. The interrupt mask comes back on both paths.
FEN_FUNC(Ov2FreeAndClear) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[0] = kVBlankMask;
    FEN_CALL(SysIrqDisableMask);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[1] = fen::Ld32(r, r[4]);
    r[6] = r[1];
    if (r[1] != 0) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kHeapHandleFreePool);
        r[0] = fen::Ld32(r, r[0]);
        FEN_CALL(Ov2HeapFreeCore);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(SysIrqEnableMask);
    FEN_CYCLES(3);
    if (r[6] != 0) fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
