// Overlay 0's counted start-up and release, and the heap it serves from a
// 0x40000-byte work area of the game heap: first-fit blocks in 32-byte units,
// each behind a 32-byte header that also records the size of the block
// before it, so that a release merges with both neighbours.
#include "game/main/base/heap/kinds.h"
#include "game/overlays/ov00/layout.h"

using namespace ov00;

namespace {
using memalloc::kWorkHeapKind;
// Ovl0State.
constexpr u32 kOsPeak = 4, kOsCount = 8, kOsParams = 12, kOsWorkArea = 16, kOsInUse = 20, kOsHeapEnd = 24,
              kOsHeapStart = 32;
// Ovl0HeapBlock, 32 bytes before each block's data.
constexpr u32 kHbUsed = 0, kHbUnits = 4, kHbPrevUnits = 8, kUnit = 32;
constexpr u32 kStartUpStatePool = 0x022BCB9C, kArenaSizePool = 0x022BCBA0, kWordPairAPool = 0x022BCBA4,
              kWordPairBPool = 0x022BCBA8, kReleaseStatePool = 0x022BCC2C, kAllocStatePool = 0x022BDF18,
              kFreeStatePool = 0x022BE004, kWordPairRecordPool = 0x022E03EC;
constexpr u32 kGlueHookArgPool = 0x022DB0CC, kGlueHookWordsPool = 0x022DB0D0; // then three more words
constexpr u32 kTempBytes = 0x720, kWorkAreaBytes = 0x40000;

inline u32 NextHeader(u32* r, u32 header) { return header + kUnit * (fen::Ld32(r, header + kHbUnits) + 1); }

// Frees the work area and forgets the heap (state in r4).
fen::Flow FreeWorkArea(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kOsWorkArea);
    FEN_CALL_NTH(MemFree, nth);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kOsWorkArea, 0);
    fen::St32(r, r[4] + kOsHeapStart, 0);
    fen::St32(r, r[4] + kOsHeapEnd, 0);
    return fen::Flow::Next;
}
} // namespace

// Starts overlay 0 for a caller; only the first start does the work.
FEN_FUNC(Ovl0StartUp) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    r[4] = fen::Ld32(r, kStartUpStatePool);
    r[6] = fen::Ld32(r, r[4] + kOsCount);
    if (static_cast<s32>(r[6]) > 0) {
        fen::St32(r, r[4] + kOsCount, r[6] + 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CALL(SysAlarmSystemInit);
    FEN_CYCLES(3);
    r[0] = kTempBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL_NTH(MemAlloc, 1);
    r[7] = r[0];
    r[0] = (r[0] + 31) & ~31u;
    FEN_CALL(Ovl0GlueStart);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = r[7];
    r[7] = r[1]; // the glue's code
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    r[0] = kWorkAreaBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL_NTH(MemAlloc, 2);
    FEN_CYCLES(16);
    fen::St32(r, r[4] + kOsWorkArea, r[0]);
    r[1] = (r[0] + 31) & ~31u;
    fen::St32(r, r[4] + kOsHeapStart, r[1]);
    fen::St32(r, r[1] + kHbUsed, 0);
    fen::St32(r, r[1] + kHbUnits, fen::Lsr(fen::Ld32(r, kArenaSizePool) - (r[1] - r[0]), 5));
    fen::St32(r, r[1] + kHbPrevUnits, 0xFFFFFFFF);
    fen::St32(r, r[4] + kOsHeapEnd, r[1] + kUnit * fen::Ld32(r, r[1] + kHbUnits) + kUnit);
    fen::St32(r, r[4] + kOsInUse, 0);
    r[0] = fen::Ld32(r, kWordPairAPool);
    r[1] = fen::Ld32(r, kWordPairBPool);
    FEN_CALL(Ovl0StoreWordPair);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kOsParams, r[5]);
    fen::St32(r, r[4] + kOsCount, r[6] + 1);
    r[0] = r[7] <= 3 ? r[7] : 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Runs the system glue's start-up on the aligned block r0: the settings
// area checked, a new identity made when the stored one is empty, the upper
// library's hooks set. 0 or 1 when the check held, 2 or 3 when it reported
// a loss; 1 and 2 when a new identity was asked for.
FEN_FUNC(Ovl0GlueStart) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[0] = fen::Ld32(r, kGlueHookArgPool);
    FEN_CALL(StartEmptyHook);
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(SvcAuxSettingsStartupCheck);
    FEN_CYCLES(2);
    r[5] = r[0];
    FEN_CALL(SvcAuxIdentityIsEmpty); // handed the check's result, which it does not read
    FEN_CYCLES(3);
    r[4] = 0;
    if (r[0] != 0) {
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL(SvcAuxIdentityRenew); // its result is not asked: the code says only that it ran
        r[4] = 1;
    }
    FEN_CYCLES(10);
    if (static_cast<s32>(r[5]) >= 0)
        r[4] = r[4] != 0 ? 1 : 0;
    else
        r[4] = r[4] != 0 ? 2 : 3;
    r[0] = fen::Ld32(r, kGlueHookWordsPool);
    r[1] = fen::Ld32(r, kGlueHookWordsPool + 4);
    r[2] = fen::Ld32(r, kGlueHookWordsPool + 8);
    r[3] = fen::Ld32(r, kGlueHookWordsPool + 12);
    FEN_CALL(ULibAllocHooksSet);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Stores r1 and r0, in that order, into the two-word record of its literal word.
FEN_FUNC(Ovl0StoreWordPair) {
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, kWordPairRecordPool);
    fen::St32(r, r[2] + 0, r[1]);
    fen::St32(r, r[2] + 4, r[0]);
    FEN_RETURN_LR();
}

// Counts a release; the last one (or a forced one) frees the work area.
FEN_FUNC(Ovl0ReleaseBlocks) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kReleaseStatePool);
    if (r[0] != 0) {
        if (fen::Ld32(r, r[4] + kOsWorkArea) != 0) FEN_DO(FreeWorkArea(f, r, 1));
        fen::St32(r, r[4] + kOsCount, 0);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[4] + kOsCount);
    if (static_cast<s32>(r[1]) <= 0) FEN_POP_RETURN(kR4);
    fen::St32(r, r[4] + kOsCount, r[1] - 1);
    if (r[1] - 1 == 0) FEN_DO(FreeWorkArea(f, r, 2));
    FEN_POP_RETURN(kR4);
}

// First-fit allocation of r1 bytes; 0 when no free block is large enough.
FEN_FUNC(Ovl0HeapAlloc) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    if (r[1] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[5] = fen::Lsr(r[1] + 31, 5); // units needed
    r[4] = fen::Ld32(r, kAllocStatePool);
    FEN_CALL(SysIrqDisable);
    r[7] = r[0];
    r[6] = 0; // the block found
    for (r[0] = fen::Ld32(r, r[4] + kOsHeapStart); r[0] < fen::Ld32(r, r[4] + kOsHeapEnd);
         r[0] = NextHeader(r, r[0])) {
        FEN_CYCLES(6);
        if (fen::Ld32(r, r[0] + kHbUsed) != 0) continue;
        r[1] = fen::Ld32(r, r[0] + kHbUnits);
        if (r[1] < r[5]) continue;
        fen::St32(r, r[0] + kHbUsed, 1);
        if (r[1] > r[5]) {
            FEN_CYCLES(10);
            fen::St32(r, r[0] + kHbUnits, r[5]);
            r[2] = NextHeader(r, r[0]); // the split-off free block
            fen::St32(r, r[2] + kHbUsed, 0);
            fen::St32(r, r[2] + kHbUnits, r[1] - r[5] - 1);
            fen::St32(r, r[2] + kHbPrevUnits, r[5]);
            r[3] = NextHeader(r, r[2]);
            if (r[3] < fen::Ld32(r, r[4] + kOsHeapEnd)) fen::St32(r, r[3] + kHbPrevUnits, r[1] - r[5] - 1);
        }
        r[6] = r[0];
        break;
    }
    r[0] = r[7];
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(4);
    if (r[6] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = fen::Ld32(r, r[4] + kOsInUse) + r[5] + 1;
    fen::St32(r, r[4] + kOsInUse, r[0]);
    if (static_cast<s32>(r[0]) > static_cast<s32>(fen::Ld32(r, r[4] + kOsPeak))) fen::St32(r, r[4] + kOsPeak, r[0]);
    r[0] = r[6] + kUnit;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Releases a block and merges it with free neighbours.
FEN_FUNC(Ovl0HeapFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    if (r[1] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[5] = r[1] - kUnit; // the current header
    r[4] = fen::Ld32(r, kFreeStatePool);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(10);
    r[6] = r[0];
    fen::St32(r, r[4] + kOsInUse, fen::Ld32(r, r[4] + kOsInUse) - (fen::Ld32(r, r[5] + kHbUnits) + 1));
    fen::St32(r, r[5] + kHbUsed, 0);
    r[3] = fen::Ld32(r, r[4] + kOsHeapEnd);
    r[1] = fen::Ld32(r, r[5] + kHbPrevUnits);
    if (static_cast<s32>(r[1]) >= 0) {
        r[2] = r[5] - kUnit * (r[1] + 1); // the previous block
        if (fen::Ld32(r, r[2] + kHbUsed) == 0) {
            FEN_CYCLES(8);
            fen::St32(r, r[2] + kHbUnits, fen::Ld32(r, r[2] + kHbUnits) + fen::Ld32(r, r[5] + kHbUnits) + 1);
            r[0] = NextHeader(r, r[5]);
            if (r[0] < r[3]) fen::St32(r, r[0] + kHbPrevUnits, fen::Ld32(r, r[2] + kHbUnits));
            r[5] = r[2];
        }
    }
    r[2] = NextHeader(r, r[5]);
    if (r[2] < r[3] && fen::Ld32(r, r[2] + kHbUsed) == 0) {
        FEN_CYCLES(8);
        fen::St32(r, r[5] + kHbUnits, fen::Ld32(r, r[5] + kHbUnits) + fen::Ld32(r, r[2] + kHbUnits) + 1);
        r[0] = NextHeader(r, r[5]);
        if (r[0] < r[3]) fen::St32(r, r[0] + kHbPrevUnits, fen::Ld32(r, r[5] + kHbUnits));
    }
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
