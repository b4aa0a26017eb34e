// The game heap: a header, an address-ordered array of 24-byte block entries
// and a data area: start-up, the top-down search and split, in-place heaps and
// their removal, the block lookup, the heap-mutex sync and the MemAlloc/MemFree
// veneers. The routines that call the selector hook (allocation, release,
// sub-heap creation, the largest-block query, the selector setter) stay with
// the interpreter: the hook's pool words are not known.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::s32;
using Tessarin::u32;
using namespace fen::regs;
// HeapRecord
constexpr u32 kHeapKind = 0, kHeapParent = 4, kHeapEntries = 8, kHeapCount = 12, kHeapCapacity = 16,
              kHeapDataStart = 20, kHeapDataSize = 24, kHeapRecordSize = 28;
constexpr u32 kHeapKindValue = 2;
// HeapEntry
constexpr u32 kEntryClass = 0, kEntryFlags = 4, kEntryTag = 8, kEntryStart = 12, kEntrySize = 16,
              kEntryRequested = 20, kEntrySizeBytes = 24;
constexpr u32 kFlagInUse = 1, kFlagFirstFit = 4, kFlagSubHeap = 8;
constexpr u32 kTableCountPool = 0x02000F3C, kTableArrayPool = 0x02000F40;
constexpr u32 kTopDownBoundPool = 0x0200106C;
constexpr u32 kTakeLocationTablePool = 0x02001168, kTakeFullFormatPool = 0x0200116C;
constexpr u32 kTakeLocationWords = 24; // the array-full location pair in the table
constexpr u32 kMemAllocTargetPool = 0x02001184, kMemFreeTargetPool = 0x02001198;
constexpr u32 kDefaultStartPool = 0x02000E54, kDefaultSizePool = 0x02000E58, kInitFormatPool = 0x02000E5C,
              kDefaultHeapPool = 0x02000E64, kDefaultEntriesPool = 0x02000E68, kHeapMutexPool = 0x02000E6C;
constexpr u32 kSyncMutexPool = 0x02001804;
constexpr u32 kDefaultCapacity = 256;
// The heap mutex's ceiling: the game lock's priority.
constexpr u32 kHeapMutexCeiling = 7;
constexpr u32 kPmCeiling = 32;

inline u32 Entry(u32 entries, u32 index) { return entries + index * kEntrySizeBytes; }
} // namespace

// Start-up of the default heap over the game image's region, the heap mutex and
// the default selectors.
FEN_FUNC(HeapSystemInit) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 16;
    r[4] = fen::Ld32(r, kDefaultStartPool);
    r[5] = fen::Ld32(r, kDefaultSizePool);
    fen::OutArg(r, 0, r[4]);
    fen::OutArg(r, 1, r[5]);
    r[3] = r[5];
    r[2] = r[4];
    r[1] = r[4];
    r[0] = fen::Ld32(r, kInitFormatPool);
    FEN_CALL(DebugFormat256);
    FEN_CYCLES(14);
    // The table's count through HeapInit's pool word: this routine's is not known.
    fen::St32(r, fen::Ld32(r, kTableCountPool), 0);
    fen::St32(r, r[fen::SP] + 8, r[4]);
    fen::St32(r, r[fen::SP] + 12, r[5]);
    r[0] = fen::Ld32(r, kDefaultHeapPool);
    r[1] = r[fen::SP] + 8;
    r[2] = fen::Ld32(r, kDefaultEntriesPool);
    r[3] = kDefaultCapacity;
    FEN_CALL(HeapInit);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kHeapMutexPool);
    FEN_CALL(PrioMutexInit);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kHeapMutexPool);
    fen::St32(r, r[0] + kPmCeiling, kHeapMutexCeiling);
    FEN_CALL(PrioMutexUnlock);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = 0;
    FEN_CALL(HeapSetSelectors);
    FEN_CYCLES(3);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5);
}

// Default allocation selector: the heap the caller named.
FEN_FUNC(HeapSelectIdentityA) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Default release selector: the heap the caller named.
FEN_FUNC(HeapSelectIdentityB) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Registers a heap and makes its whole data area one free block.
FEN_FUNC(HeapInit) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kLr);
    r[12] = fen::Ld32(r, kTableCountPool);
    r[4] = fen::Ld32(r, r[12]);
    r[14] = fen::Ld32(r, kTableArrayPool);
    fen::St32(r, r[14] + fen::Lsl(r[4], 2), r[0]);
    fen::St32(r, r[12], r[4] + 1);
    FEN_CYCLES(24);
    fen::St32(r, r[0] + kHeapKind, kHeapKindValue);
    fen::St32(r, r[0] + kHeapParent, 0);
    fen::St32(r, r[0] + kHeapEntries, r[2]);
    fen::St32(r, r[0] + kHeapCount, 1);
    fen::St32(r, r[0] + kHeapCapacity, r[3]);
    r[12] = fen::Ld32(r, r[1]);
    r[14] = fen::Ld32(r, r[1] + 4) & ~3u;
    fen::St32(r, r[0] + kHeapDataStart, r[12]);
    fen::St32(r, r[0] + kHeapDataSize, r[14]);
    fen::St32(r, r[2] + kEntryClass, 0);
    fen::St32(r, r[2] + kEntryFlags, 0);
    fen::St32(r, r[2] + kEntryTag, 0);
    fen::St32(r, r[2] + kEntryStart, r[12]);
    fen::St32(r, r[2] + kEntrySize, r[14]);
    fen::St32(r, r[2] + kEntryRequested, 0);
    FEN_POP_RETURN(kR4);
}

// Block class of a flags word: free, sub-heap, or one of the allocation kinds.
FEN_FUNC(HeapBlockClass) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(3);
    if (r[0] & kFlagSubHeap) {
        r[0] = 4;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(8);
    switch (r[0] & 7) {
    case 7: r[0] = 1; break;
    case 1: r[0] = 2; break;
    case 3: r[0] = 3; break;
    default: r[0] = 5; break;
    }
    FEN_RETURN_LR();
}

// Free entry for a request, searched from the top: first fit or best fit with
// ties to the higher address; -1 when none fits.
FEN_FUNC(HeapFindFreeTopDown) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[3] = fen::Ld32(r, r[0] + kHeapCount) - 1;
    r[4] = fen::Ld32(r, r[0] + kHeapEntries);
    r[5] = 0xFFFFFFFF;                      // best index
    r[6] = fen::Ld32(r, kTopDownBoundPool); // best size so far
    for (; static_cast<s32>(r[3]) >= 0; r[3] -= 1) {
        FEN_CYCLES(10);
        r[12] = Entry(r[4], r[3]);
        if (fen::Ld32(r, r[12] + kEntryFlags) & kFlagInUse) continue;
        r[7] = fen::Ld32(r, r[12] + kEntrySize);
        if (static_cast<s32>(r[7]) < static_cast<s32>(r[2])) continue;
        if (r[1] & kFlagFirstFit) {
            r[0] = r[3];
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        if (static_cast<s32>(r[7]) < static_cast<s32>(r[6])) {
            r[5] = r[3];
            r[6] = r[7];
        }
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Cuts a request from the top of free entry i (splitting when it is larger) and
// marks it in use; a full entry array is fatal.
FEN_FUNC(HeapTakeBlockTop) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[11] = fen::InArg(r, f, 0); // tag
    r[8] = (r[7] + 3) & ~3u;     // rounded size
    r[9] = fen::Ld32(r, r[4] + kHeapEntries);
    r[10] = Entry(r[9], r[5]);
    r[0] = fen::Ld32(r, r[10] + kEntrySize);
    if (static_cast<s32>(r[0]) > static_cast<s32>(r[8])) {
        FEN_CYCLES(6);
        r[1] = fen::Ld32(r, r[4] + kHeapCount);
        r[2] = fen::Ld32(r, r[4] + kHeapCapacity);
        if (static_cast<s32>(r[1]) >= static_cast<s32>(r[2])) {
            FEN_CYCLES(10);
            r[12] = fen::Ld32(r, kTakeLocationTablePool);
            fen::St32(r, r[fen::SP], fen::Ld32(r, r[12] + kTakeLocationWords));
            fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[12] + kTakeLocationWords + 4));
            r[3] = r[2];
            r[2] = r[1];
            r[1] = fen::Ld32(r, kTakeFullFormatPool);
            r[0] = r[fen::SP];
            FEN_CALL(DiagnosticFormat);
        }
        // Open a slot after entry i: move the later entries up by one, last first.
        for (r[3] = fen::Ld32(r, r[4] + kHeapCount) - 1; static_cast<s32>(r[3]) >= static_cast<s32>(r[5]);
             r[3] -= 1) {
            FEN_CYCLES(16);
            r[12] = Entry(r[9], r[3]);
            for (u32 w = 0; w < kEntrySizeBytes; w += 4)
                fen::St32(r, r[12] + kEntrySizeBytes + w, fen::Ld32(r, r[12] + w));
        }
        FEN_CYCLES(20);
        fen::St32(r, r[4] + kHeapCount, fen::Ld32(r, r[4] + kHeapCount) + 1);
        r[0] = fen::Ld32(r, r[10] + kEntrySize) - r[8];
        fen::St32(r, r[10] + kEntrySize, r[0]);
        r[10] += kEntrySizeBytes;
        fen::St32(r, r[10] + kEntryStart, fen::Ld32(r, r[10] + kEntryStart) + r[0]);
        fen::St32(r, r[10] + kEntrySize, r[8]);
        fen::St32(r, r[10] + kEntryRequested, r[7]);
    }
    FEN_CYCLES(3);
    r[0] = r[6];
    FEN_CALL(HeapBlockClass);
    FEN_CYCLES(8);
    fen::St32(r, r[10] + kEntryClass, r[0]);
    fen::St32(r, r[10] + kEntryFlags, r[6]);
    fen::St32(r, r[10] + kEntryTag, r[11]);
    r[0] = r[10];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// The game's allocation entry: HeapAlloc on the selected heap.
FEN_FUNC(MemAlloc) {
    FEN_CYCLES(10);
    r[2] = r[1];
    r[1] = r[0];
    r[0] = 0;
    r[3] = fen::Ld32(r, kMemAllocTargetPool);
    FEN_JUMP(r[3]);
}

// The game's release entry: HeapFree on the selected heap.
FEN_FUNC(MemFree) {
    FEN_CYCLES(9);
    r[1] = r[0];
    r[0] = 0;
    r[2] = fen::Ld32(r, kMemFreeTargetPool);
    FEN_JUMP(r[2]);
}

// Lays a heap over a caller's region: header, entry array, then the data area.
FEN_FUNC(HeapCreateInPlace) {
    FEN_CYCLES(16);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = fen::Ld32(r, r[0]);
    r[12] = fen::Ld32(r, r[0] + 4);
    r[2] = (r[1] * kEntrySizeBytes + 3) & ~3u;
    fen::St32(r, r[fen::SP], r[4] + kHeapRecordSize + r[2]);
    fen::St32(r, r[fen::SP] + 4, ((r[12] - r[2]) & ~3u) - kHeapRecordSize);
    r[3] = r[1];
    r[2] = r[4] + kHeapRecordSize;
    r[1] = r[fen::SP];
    r[0] = r[4];
    FEN_CALL(HeapInit);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Unregisters an empty sub-heap and gives its block back to the parent heap;
// 0 while the heap still holds blocks.
FEN_FUNC(SubHeapDestroy) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[4] + kHeapEntries);
    if (static_cast<s32>(fen::Ld32(r, r[4] + kHeapCount)) > 1 || (fen::Ld32(r, r[1] + kEntryFlags) & kFlagInUse)) {
        FEN_CYCLES(3);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    // The table through HeapInit's pool words: this routine's are not known.
    FEN_CYCLES(8);
    r[2] = fen::Ld32(r, kTableCountPool);
    r[3] = fen::Ld32(r, kTableArrayPool);
    r[1] = fen::Ld32(r, r[2]);
    for (r[0] = 0; static_cast<s32>(r[0]) < static_cast<s32>(r[1]); r[0] += 1) {
        FEN_CYCLES(6);
        if (fen::Ld32(r, r[3] + fen::Lsl(r[0], 2)) == r[4]) break;
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) >= static_cast<s32>(r[1])) FEN_POP_RETURN(kR4);
    for (r[0] += 1; static_cast<s32>(r[0]) < static_cast<s32>(r[1]); r[0] += 1) {
        FEN_CYCLES(7);
        r[12] = r[3] + fen::Lsl(r[0], 2);
        fen::St32(r, r[12] - 4, fen::Ld32(r, r[12]));
    }
    FEN_CYCLES(6);
    fen::St32(r, r[2], r[1] - 1);
    r[0] = fen::Ld32(r, r[4] + kHeapParent);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(2);
    r[1] = r[4];
    FEN_CALL(HeapFree);
    FEN_CYCLES(3);
    FEN_POP_RETURN(kR4);
}

// 1 when a block (free or in use) of the heap starts at the pointer.
FEN_FUNC(HeapHasBlock) {
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, r[0] + kHeapCount);
    r[3] = fen::Ld32(r, r[0] + kHeapEntries);
    for (r[12] = 0; static_cast<s32>(r[12]) < static_cast<s32>(r[2]); r[12] += 1) {
        FEN_CYCLES(7);
        if (fen::Ld32(r, Entry(r[3], r[12]) + kEntryStart) == r[1]) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    FEN_CYCLES(3);
    r[0] = 0;
    FEN_RETURN_LR();
}

// Waits until no other thread is inside the heap.
FEN_FUNC(PrioMutexSync) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSyncMutexPool);
    r[0] = r[4];
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(PrioMutexUnlock);
    FEN_CYCLES(3);
    FEN_POP_RETURN(kR4);
}
