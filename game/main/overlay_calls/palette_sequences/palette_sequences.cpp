// The palette sequence table of overlay 11's map manager and overlay 29:
// looping 4-byte steps per animated slot, one step per period of frames,
// written into one or two palette buffers when they change.
#include "game/main/overlay_calls/layout.h"

using namespace ovcalls;

namespace {
// PalSeqTable
constexpr u32 kTableBufA = 0x00, kTableBufB = 0x04, kTableEntries = 0x08, kSeqCount = 0x0C, kTableWord10 = 0x10,
              kTableForm = 0x14, kTableWrapped = 0x15, kTableSize = 24;
constexpr u32 kTableWord10Value = 31;
// PalSeqEntry
constexpr u32 kEntryFlags = 0x00, kEntryPeriod = 0x02, kEntryCountdown = 0x04, kEntryFirst = 0x08,
              kEntryCursor = 0x0C, kEntryEnd = 0x10, kEntryStep = 0x14, kEntrySize = 24;
constexpr u32 kActive = 0x8000, kHeld = 0x2000;
// PalSeqSource
constexpr u32 kSourceCount = 0, kSourcePeriod = 2, kSourceSteps = 4;
constexpr u32 kPaletteDirty = 8;

inline s32 S(u32 v) { return static_cast<s32>(v); }
inline u32 Entry(u32* r, u32 table, u32 i) { return fen::Ld32(r, table + kTableEntries) + i * kEntrySize; }
} // namespace

// Loads an entry from its source stream: inactive when it has no steps.
FEN_FUNC(PalSeqEntryInit) {
    FEN_CYCLES(5);
    r[2] = fen::Ld16(r, r[1] + kSourceCount);
    if (r[2] == 0) {
        fen::St16(r, r[0] + kEntryFlags, 0);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(14);
    fen::St16(r, r[0] + kEntryFlags, kActive);
    r[3] = fen::LdS16(r, r[1] + kSourcePeriod);
    fen::St16(r, r[0] + kEntryPeriod, r[3]);
    fen::St16(r, r[0] + kEntryCountdown, r[3]);
    r[3] = r[1] + kSourceSteps;
    fen::St32(r, r[0] + kEntryFirst, r[3]);
    fen::St32(r, r[0] + kEntryCursor, r[3]);
    fen::St32(r, r[0] + kEntryEnd, r[3] + 4 * fen::LdS16(r, r[1] + kSourceCount));
    for (r[2] = 0; r[2] < 4; r[2]++) fen::St8(r, r[0] + kEntryStep + r[2], fen::Ld8(r, r[3] + r[2]));
    FEN_RETURN_LR();
}

// Whether the entry array is allocated.
FEN_FUNC(PalSeqAllocated) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kTableEntries) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Creates the table: n cleared entries, palette buffer B, the slot form.
FEN_FUNC(OvlTable24Create) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[1] = kTableSize;
    FEN_CALL_NTH(MemZero8, 1);
    fen::St32(r, r[4] + kSeqCount, r[6]);
    r[0] = r[6] * kEntrySize;
    r[1] = 0;
    FEN_CALL(MemAlloc);
    fen::St32(r, r[4] + kTableEntries, r[0]);
    r[1] = r[6] * kEntrySize;
    FEN_CALL_NTH(MemZero8, 2);
    fen::St32(r, r[4] + kTableBufB, r[5]);
    r[0] = r[4];
    FEN_CALL(PalSeqFlagUpdate);
    fen::St32(r, r[4] + kTableWord10, kTableWord10Value);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Frees the entry array and clears the header; nothing when none is allocated.
FEN_FUNC(PalSeqTableFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(PalSeqAllocated);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[0] = fen::Ld32(r, r[4] + kTableEntries);
    FEN_CALL(MemFree);
    r[0] = r[4];
    r[1] = kTableSize;
    FEN_CALL(MemZero8);
    FEN_POP_RETURN(kR4);
}

// The slot form from the display's mode word: 0 for mode 0, 1 for modes 1 to 4.
FEN_FUNC(PalSeqFlagUpdate) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[0] + kTableBufA);
    r[1] = r[1] != 0 ? fen::Ld32(r, r[1]) : fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, r[0] + kTableBufB))));
    if (r[1] == 0)
        fen::St8(r, r[0] + kTableForm, 0);
    else if (r[1] <= 4)
        fen::St8(r, r[0] + kTableForm, 1);
    FEN_RETURN_LR();
}

// Loads entry i from source stream i, for n entries.
FEN_FUNC(OvlTable24Walk) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    for (r[7] = 0; S(r[7]) < S(r[6]); r[7]++) {
        FEN_CYCLES(6);
        r[0] = Entry(r, r[4], r[7]);
        r[1] = fen::Ld32(r, r[5] + 4 * r[7]);
        FEN_CALL(PalSeqEntryInit);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Whether entry i is active.
FEN_FUNC(PalSeqEntryActive) {
    FEN_CYCLES(5);
    r[0] = (fen::Ld16(r, Entry(r, r[0], r[1]) + kEntryFlags) & kActive) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Whether entry i is active and held.
FEN_FUNC(PalSeqEntryHeld) {
    FEN_CYCLES(6);
    r[0] = (fen::Ld16(r, Entry(r, r[0], r[1]) + kEntryFlags) & (kActive | kHeld)) == (kActive | kHeld) ? 1 : 0;
    FEN_RETURN_LR();
}

// A step into a palette buffer through `writer` at the slot (h x 256 + low, or
// low by the slot form on the stack), then the buffer's dirty byte.
#define PAL_SEQ_WRITE(writer)                                                  \
    FEN_CYCLES(6);                                                             \
    fen::Push(r, kR4 | kLr);                                                   \
    r[4] = r[0];                                                               \
    r[12] = r[1];                                                              \
    r[1] = (fen::InArg<u8>(r, f, 0) != 0 ? r[2] * 256 + r[3] : r[3]) & 0xFFFF; \
    r[2] = r[12];                                                              \
    FEN_CALL(writer);                                                          \
    fen::St8(r, r[4] + kPaletteDirty, 1);                                      \
    FEN_POP_RETURN(kR4)

// Writes a step into palette buffer A.
FEN_FUNC(PalSeqWriteA) { PAL_SEQ_WRITE(PaletteBufWrite); }

// Writes a step into palette buffer B.
FEN_FUNC(PalSeqWriteB) { PAL_SEQ_WRITE(PaletteWorkSetColour); }

#undef PAL_SEQ_WRITE

// Steps the first m entries once: each counts down its period, moves to its
// next step (wrapping), and is written when forced or once any entry changed.
FEN_FUNC(PalSeqStep) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[9] = 0; // changed
    for (r[8] = 0; S(r[8]) < S(r[7]); r[8]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = r[8];
        FEN_CALL(PalSeqEntryActive);
        if (r[0] != 1) continue;
        r[0] = r[4];
        r[1] = r[8];
        FEN_CALL(PalSeqEntryHeld);
        if (r[0] != 0) continue;
        FEN_CYCLES(8);
        r[10] = Entry(r, r[4], r[8]);
        fen::St8(r, r[4] + kTableWrapped, 0);
        fen::St16(r, r[10] + kEntryCountdown, fen::Ld16(r, r[10] + kEntryCountdown) - 1);
        if (S(fen::LdS16(r, r[10] + kEntryCountdown)) < 1) {
            FEN_CYCLES(12);
            fen::St16(r, r[10] + kEntryCountdown, fen::Ld16(r, r[10] + kEntryPeriod));
            if (fen::Ld32(r, r[10] + kEntryCursor) >= fen::Ld32(r, r[10] + kEntryEnd)) {
                fen::St32(r, r[10] + kEntryCursor, fen::Ld32(r, r[10] + kEntryFirst));
                fen::St8(r, r[4] + kTableWrapped, 1);
            }
            r[0] = fen::Ld32(r, r[10] + kEntryCursor);
            for (r[1] = 0; r[1] < 4; r[1]++) fen::St8(r, r[10] + kEntryStep + r[1], fen::Ld8(r, r[0] + r[1]));
            fen::St32(r, r[10] + kEntryCursor, r[0] + 4);
            r[9] = 1;
        }
        if (fen::InArg(r, f, 0) == 0 && r[9] == 0) continue;
        if (fen::Ld32(r, r[4] + kTableBufA) != 0) {
            fen::OutArg(r, 0, fen::Ld8(r, r[4] + kTableForm));
            r[0] = fen::Ld32(r, r[4] + kTableBufA);
            r[1] = r[10] + kEntryStep;
            r[2] = r[5];
            r[3] = r[6] + r[8];
            FEN_CALL(PalSeqWriteA);
        }
        if (fen::Ld32(r, r[4] + kTableBufB) != 0) {
            fen::OutArg(r, 0, fen::Ld8(r, r[4] + kTableForm));
            r[0] = fen::Ld32(r, r[4] + kTableBufB);
            r[1] = r[10] + kEntryStep;
            r[2] = r[5];
            r[3] = r[6] + r[8];
            FEN_CALL(PalSeqWriteB);
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
