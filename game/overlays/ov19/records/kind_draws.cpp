// The kind draws: a random kind among those the game may offer (from all
// kinds, or from one of the overlay's two kind lists), in one of its two
// forms with even chance.
#include "game/overlays/ov19/layout.h"

using namespace ov19;

namespace {
constexpr u32 kListAPool = 0x0238A318, kListBPool = 0x0238A3D0;
constexpr u32 kAllFirst = 1, kAllEnd = 536, kListEntries = 108;
constexpr u32 kAllBufferBytes = 2 * kAllEnd, kListBufferBytes = 2 * kListEntries;
constexpr u32 kSingleSize = 1; // byte +19 of the kind's entry

// Appends kind r4 to the buffer r5 (count r6) when the game may offer it
// and, with `singleOnly`, its entry's size byte is 1.
fen::Flow Consider(fen::Frame& f, u32* r, bool singleOnly) {
    FEN_CYCLES(3);
    r[0] = r[4];
    FEN_CALL(PoolJumpFlagOne);
    FEN_CYCLES(2);
    if (r[0] == 0) return fen::Flow::Next;
    if (singleOnly) {
        r[0] = r[4];
        FEN_CALL(KindDefByte19);
        FEN_CYCLES(2);
        if (r[0] != kSingleSize) return fen::Flow::Next;
    }
    FEN_CYCLES(3);
    fen::St16(r, r[5] + 2 * r[6], r[4]);
    r[6] += 1;
    return fen::Flow::Next;
}

// Draws one of the r6 kinds of buffer r5 into r4 (0 when there is none),
// in its first or second form, and frees the buffer; r0 = the kind.
fen::Flow DrawAndFree(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    fen::Subs(r, r[6], 1);
    if (fen::LT(r)) {
        r[4] = 0;
    } else {
        r[0] = r[6];
        FEN_CALL_NTH(Rand16Below, 1);
        FEN_CYCLES(4);
        r[4] = fen::LdS16(r, r[5] + 2 * r[0]);
        r[0] = 2;
        FEN_CALL_NTH(Rand16Below, 2);
        FEN_CYCLES(3);
        r[1] = r[0];
        r[0] = r[4];
        if (r[1] == 1) {
            FEN_CALL(KindBaseForm);
        } else {
            FEN_CALL(KindAltForm);
        }
        r[4] = r[0];
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    r[0] = r[4];
    return fen::Flow::Next;
}

// A buffer of `bytes` from the scratch heap into r5; no kind in it yet (r6).
fen::Flow Begin(fen::Frame& f, u32* r, u32 bytes) {
    FEN_CYCLES(4);
    r[0] = bytes;
    r[1] = kScratchHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(2);
    r[5] = r[0];
    r[6] = 0;
    return fen::Flow::Next;
}

// The draw over the overlay's kind list whose address the pool word holds.
fen::Flow DrawFromList(fen::Frame& f, u32* r, u32 listPool, bool singleOnly) {
    FEN_DO(Begin(f, r, kListBufferBytes));
    r[7] = fen::Ld32(r, listPool);
    for (r[8] = 0; r[8] < kListEntries; r[8]++) {
        FEN_CYCLES(3);
        r[4] = fen::LdS16(r, r[7] + 2 * r[8]);
        FEN_DO(Consider(f, r, singleOnly));
    }
    return DrawAndFree(f, r);
}
} // namespace

// A kind from 1..535 that the game may offer and whose size byte is 1; 0 when none.
FEN_FUNC(Ov19DrawKindAll) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_DO(Begin(f, r, kAllBufferBytes));
    for (r[4] = kAllFirst; r[4] < kAllEnd; r[4]++) FEN_DO(Consider(f, r, true));
    FEN_DO(DrawAndFree(f, r));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A kind of list A that the game may offer; 0 when none.
FEN_FUNC(Ov19DrawKindListA) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    FEN_DO(DrawFromList(f, r, kListAPool, false));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// A kind of list B that the game may offer and whose size byte is 1; 0 when none.
FEN_FUNC(Ov19DrawKindListB) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    FEN_DO(DrawFromList(f, r, kListBPool, true));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
