// The sound manager's private heap: blocks with 16-byte headers linked in
// address order over the buffer the game hands over, placed first-fit from
// the bottom or in the last fitting gap from the top; freeing only unlinks.
// Every walk runs with interrupts masked through the master enable.
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kSetupStatePool = 0x0206C980, kHeadTagPool = 0x0206C984, kSetupWordsPool = 0x0206C988;
constexpr u32 kResetStatePool = 0x0206C9A4;
constexpr u32 kAllocStatePool = 0x0206CAC4, kAllocImePool = 0x0206CAC8;
constexpr u32 kTopStatePool = 0x0206CC0C, kTopImePool = 0x0206CC10;
constexpr u32 kFreeStatePool = 0x0206CCB4, kFreeImePool = 0x0206CCB8;

// The first address aligned to `align` at least one header above `from`.
inline u32 DataAbove(u32 from, u32 align) { return (from + align + 15) & ~(align - 1); }
// Whether a block's data of `size` bytes from `data` ends by `limit`. The gap
// test alone ignores the alignment padding in front of the header: a block
// placed past its gap would zero the next header.
inline bool PlacedWithin(u32 data, u32 size, u32 limit) {
    return static_cast<s32>(limit - data) >= static_cast<s32>(size);
}
} // namespace

// Lays the heap over the buffer (moved up to a multiple of 16); gives the usable size.
FEN_FUNC(SndHeapSetup) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    if ((r[0] & 0xF) != 0) {
        FEN_CYCLES(2);
        r[0] = (r[0] & ~0xFu) + 16;
        r[1] -= 16;
    }
    FEN_CYCLES(20);
    r[3] = fen::Ld32(r, kSetupStatePool);
    fen::St32(r, r[3] + mgr::kHeapStart, r[0]);
    fen::St32(r, r[3] + mgr::kHeapEnd, r[0] + r[1]);
    fen::St32(r, r[3] + mgr::kHeapSize, r[1]);
    fen::St32(r, r[0] + heap::kTag, fen::Ld32(r, kHeadTagPool));
    fen::St8(r, r[0] + heap::kKind, heap::kHeadKind);
    fen::St8(r, r[0] + heap::kByte5, 0);
    fen::St32(r, r[0] + heap::kDataEnd, r[0] + heap::kHeader);
    fen::St32(r, r[0] + heap::kNext, 0);
    fen::St8(r, r[0] + heap::kByte6, 0);
    r[3] = fen::Ld32(r, kSetupWordsPool);
    for (r[12] = 0; r[12] < 12; r[12] += 4) fen::St32(r, r[3] + r[12], fen::Ld32(r, r[2] + r[12]));
    r[0] = r[1];
    FEN_POP_RETURN(kR4);
}

// Forgets the heap.
FEN_FUNC(SndHeapReset) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kResetStatePool);
    fen::St32(r, r[1] + mgr::kHeapStart, 0);
    fen::St32(r, r[1] + mgr::kHeapEnd, 0);
    fen::St32(r, r[1] + mgr::kHeapSize, 0);
    FEN_RETURN_LR();
}

// A zero-filled block in the first gap from the bottom that holds it; 0 when none.
FEN_FUNC(SndHeapAlloc) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR9 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[7] = fen::Ld32(r, kAllocStatePool);
    r[8] = fen::Ld32(r, r[7] + mgr::kHeapStart);
    if (r[8] == 0) {
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR9);
    }
    FEN_CYCLES(8);
    if (r[5] == 0) r[5] = heap::kDefaultAlign;
    r[12] = fen::Ld32(r, kAllocImePool);
    r[9] = MaskIrq(r, r[12]);
    r[3] = ((r[4] + r[5] - 1) & ~(r[5] - 1)) + heap::kHeader; // need
    r[0] = 0;                                                 // data, 0 = no gap holds it
    for (;;) {
        FEN_CYCLES(7);
        r[1] = fen::Ld32(r, r[8] + heap::kNext);
        r[2] = r[1] != 0 ? r[1] : fen::Ld32(r, r[7] + mgr::kHeapEnd);
        const u32 end = fen::Ld32(r, r[8] + heap::kDataEnd);
        if (static_cast<s32>(r[2] - end) >= static_cast<s32>(r[3]) &&
            PlacedWithin(DataAbove(end, r[5]), r[4], r[2])) {
            r[0] = DataAbove(end, r[5]);
            break;
        }
        if (r[1] == 0) break;
        r[8] = r[1];
    }
    if (r[0] == 0) {
        FEN_CYCLES(4);
        RestoreIrq(r, fen::Ld32(r, kAllocImePool), r[9]);
        FEN_CYCLES(1);
        FEN_POP_RETURN(kR4ToR9);
    }
    FEN_CYCLES(14);
    r[1] = r[0] - heap::kHeader;
    fen::St32(r, r[1] + heap::kDataEnd, r[0] + r[4]);
    fen::St32(r, r[1] + heap::kTag, r[6]);
    fen::St8(r, r[1] + heap::kKind, heap::kBottomKind);
    fen::St8(r, r[1] + heap::kByte5, 0);
    fen::St32(r, r[1] + heap::kNext, fen::Ld32(r, r[8] + heap::kNext));
    fen::St32(r, r[8] + heap::kNext, r[1]);
    fen::St8(r, r[1] + heap::kByte6, 0);
    fen::St8(r, r[8] + heap::kByte6, 0);
    r[6] = r[0];
    RestoreIrq(r, fen::Ld32(r, kAllocImePool), r[9]);
    FEN_CYCLES(3);
    r[1] = r[6], r[2] = r[4], r[0] = 0;
    FEN_CALL(SysCpuFillFast32);
    FEN_CYCLES(1);
    r[0] = r[6];
    FEN_POP_RETURN(kR4ToR9);
}

// A zero-filled block at the top of the last gap that holds it; 0 when none,
// and a reported -194 before the heap exists.
FEN_FUNC(SndHeapAllocTop) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR10 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[7] = fen::Ld32(r, kTopStatePool);
    r[8] = fen::Ld32(r, r[7] + mgr::kHeapStart);
    if (r[8] == 0) {
        FEN_CYCLES(4);
        r[0] = err::kNoHeap, r[1] = r[4], r[2] = r[5];
        FEN_CALL(SndMgrEntryA);
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR10);
    }
    FEN_CYCLES(8);
    if (r[5] == 0) r[5] = heap::kDefaultAlign;
    r[9] = MaskIrq(r, fen::Ld32(r, kTopImePool));
    r[3] = ((r[4] + r[5] - 1) & ~(r[5] - 1)) + heap::kHeader; // need
    r[10] = 0;                                                // the gap's block
    r[0] = 0;                                                 // its data
    for (; r[8] != 0; r[8] = fen::Ld32(r, r[8] + heap::kNext)) {
        FEN_CYCLES(8);
        r[1] = fen::Ld32(r, r[8] + heap::kNext);
        r[2] = r[1] != 0 ? r[1] : fen::Ld32(r, r[7] + mgr::kHeapEnd); // top of the gap
        const u32 end = fen::Ld32(r, r[8] + heap::kDataEnd);
        u32 data = (r[2] - r[3] + r[5] + 15) & ~(r[5] - 1);
        // Rounded up under a top that is not a multiple of the alignment the
        // block would cross the top: it goes one alignment step lower.
        if (!PlacedWithin(data, r[4], r[2])) data -= r[5];
        if (static_cast<s32>(r[2] - end) >= static_cast<s32>(r[3]) && PlacedWithin(data, r[4], r[2]) &&
            static_cast<s32>(data - heap::kHeader - end) >= 0) {
            r[10] = r[8];
            r[0] = data;
        }
    }
    if (r[10] == 0) {
        FEN_CYCLES(4);
        RestoreIrq(r, fen::Ld32(r, kTopImePool), r[9]);
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR10);
    }
    FEN_CYCLES(16);
    r[1] = r[0] - heap::kHeader;
    fen::St32(r, r[1] + heap::kTag, r[6]);
    fen::St8(r, r[1] + heap::kKind, heap::kTopKind);
    fen::St8(r, r[1] + heap::kByte5, 0);
    fen::St8(r, r[1] + heap::kAlign, r[5]);
    fen::St32(r, r[1] + heap::kDataEnd, r[0] + r[4]);
    fen::St32(r, r[1] + heap::kNext, fen::Ld32(r, r[10] + heap::kNext));
    fen::St32(r, r[10] + heap::kNext, r[1]);
    fen::St8(r, r[1] + heap::kByte6, 0);
    fen::St8(r, r[10] + heap::kByte6, 0);
    r[6] = r[0];
    RestoreIrq(r, fen::Ld32(r, kTopImePool), r[9]);
    FEN_CYCLES(3);
    r[1] = r[6], r[2] = r[4], r[0] = 0;
    FEN_CALL(SysCpuFillFast32);
    FEN_CYCLES(1);
    r[0] = r[6];
    FEN_POP_RETURN(kR4ToR10);
}

// Unlinks a block: 0; -140 for the head block's data, -194 before the heap
// exists, -24 for an address that is no block's data (all reported).
FEN_FUNC(SndHeapFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, fen::Ld32(r, kFreeStatePool) + mgr::kHeapStart);
    if (r[5] == 0) {
        FEN_CYCLES(4);
        r[0] = err::kNoHeap, r[1] = r[4], r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 1);
        r[0] = err::kNoHeap;
        FEN_POP_RETURN(kR4ToR6);
    }
    FEN_CYCLES(5);
    r[6] = MaskIrq(r, fen::Ld32(r, kFreeImePool));
    r[0] = r[4] - heap::kHeader;
    r[1] = 0;
    // The walk ends at the list's end: an address that is no block's data
    // would otherwise send it through guest memory with interrupts off.
    while (r[5] != r[0] && r[5] != 0) {
        FEN_CYCLES(4);
        r[1] = r[5];
        r[5] = fen::Ld32(r, r[5] + heap::kNext);
    }
    if (r[5] != 0 && r[1] != 0) {
        FEN_CYCLES(6);
        fen::St32(r, r[1] + heap::kNext, fen::Ld32(r, r[0] + heap::kNext));
        RestoreIrq(r, fen::Ld32(r, kFreeImePool), r[6]);
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR6);
    }
    FEN_CYCLES(6);
    RestoreIrq(r, fen::Ld32(r, kFreeImePool), r[6]);
    FEN_CYCLES(4);
    r[5] = r[5] == 0 ? err::kBadArgument : err::kFreeHead;
    r[0] = r[5], r[1] = r[4], r[2] = 0;
    FEN_CALL_NTH(SndMgrEntryA, 2);
    r[0] = r[5];
    FEN_POP_RETURN(kR4ToR6);
}

// Clears n bytes (none for a negative n); gives the end of the cleared area.
FEN_FUNC(SndMemClear) {
    FEN_CYCLES(3);
    for (; static_cast<s32>(r[1]) >= 16; r[0] += 16, r[1] -= 16) {
        FEN_CYCLES(7);
        fen::St32(r, r[0] + 12, 0);
        fen::St32(r, r[0] + 8, 0);
        fen::St32(r, r[0] + 4, 0);
        fen::St32(r, r[0], 0);
    }
    for (; static_cast<s32>(r[1]) >= 4; r[0] += 4, r[1] -= 4) {
        FEN_CYCLES(4);
        fen::St32(r, r[0], 0);
    }
    for (; static_cast<s32>(r[1]) > 0; r[0] += 1, r[1] -= 1) {
        FEN_CYCLES(4);
        fen::St8(r, r[0], 0);
    }
    FEN_RETURN_LR();
}
