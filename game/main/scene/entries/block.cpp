// The entry block as a whole: its reset, the searches over its 26 entries,
// the kind predicates, and insert, count, compact and sort on an entry array.
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
// The 26 entries in the order the whole-block routines visit them.
constexpr struct {
    u32 offset, entries;
} kAreaOrder[] = {{kArea0, 8}, {kArea256, 8}, {kArea512, 8}, {kArea768, 1}, {kArea800, 1}};
} // namespace

// Empties all 26 entries and the history (a step of the game's data reset).
FEN_FUNC(Entry32BlockReset) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = fen::Ld32(r, 0x0205C850);
    u32 site = 0;
    for (const auto& area : kAreaOrder) {
        site++;
        for (r[5] = 0; r[5] < area.entries; r[5]++) {
            FEN_CYCLES(6);
            r[1] = fen::Ld32(r, r[4] + kAnchorBlock) + area.offset;
            r[0] = r[1] + fen::Lsl(r[5], 5);
            FEN_CALL_NTH(Entry32Reset, site);
        }
    }
    for (r[5] = 0; r[5] < kHistoryRecords; r[5]++) {
        FEN_CYCLES(8);
        r[6] = fen::Ld32(r, r[4] + kAnchorBlock) + kHistory + r[5] * kHistoryRecordBytes;
        fen::St8(r, r[6] + kTailKey, kAnyKey);
        fen::St8(r, r[6] + kTailKey2, 1);
        fen::St32(r, r[6] + kTailRandom, 0);
        fen::St32(r, r[6] + kTailDigest, 0);
    }
    FEN_POP_RETURN(kR4ToR6);
}

// Whether an entry carries the keys: a negative secondary key, or a
// single-key kind asked in mode 1, compares the primary key alone.
FEN_FUNC(Entry32MatchKeys) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    if (fen::Ld8(r, r[4] + kEntryState) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR7);
    }
    bool both = static_cast<s32>(r[6]) >= 0;
    if (both) {
        r[0] = r[4];
        FEN_CALL(Entry32SingleKeyKind);
        if (r[0] == 1 && r[7] == 1) both = false;
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld8(r, r[4] + kEntryKey) == r[5] && (!both || fen::Ld8(r, r[4] + kEntryKey2) == r[6]) ? 1 : 0;
    FEN_POP_RETURN(kR4ToR7);
}

// Whether any of the 26 entries carries the keys.
FEN_FUNC(Entry32KeyExists) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR9 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[8] = fen::Ld32(r, 0x0205E1E4);
    for (const auto& area : kAreaOrder)
        for (r[7] = 0; r[7] < area.entries; r[7]++) {
            FEN_CYCLES(7);
            r[0] = fen::Ld32(r, r[8] + kAnchorBlock) + area.offset + fen::Lsl(r[7], 5);
            r[1] = r[4], r[2] = r[5], r[3] = r[6];
            FEN_CALL(Entry32MatchKeys);
            if (r[0] != 0) {
                r[0] = 1;
                FEN_POP_RETURN(kR4ToR9);
            }
        }
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR9);
}

// Whether ids A and B must be equal: not for kinds in the pool's kind mask,
// nor for kind 11 variant 0.
FEN_FUNC(Entry32IdsMustMatch) {
    FEN_CYCLES(8);
    r[1] = fen::Ld8(r, r[0] + kEntryKind);
    r[2] = (r[1] - 1) & 0xFF;
    if (r[2] <= 13 && (fen::Ld32(r, 0x0205E234) & fen::Lsl(1, r[2])) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[0] = r[1] == 11 && fen::Ld8(r, r[0] + kEntryVariant) == 0 ? 0 : 1;
    FEN_RETURN_LR();
}

// Whether the entry is of kind 14, variant 2.
FEN_FUNC(Entry32IsKind14Var2) {
    FEN_CYCLES(6);
    r[0] = fen::Ld8(r, r[0] + kEntryKind) == 14 && fen::Ld8(r, r[0] + kEntryVariant) == 2 ? 1 : 0;
    FEN_RETURN_LR();
}

// Whether the entry's kind has a primary key only: kinds 2 to 5, kind 10 variant 4.
FEN_FUNC(Entry32SingleKeyKind) {
    FEN_CYCLES(7);
    r[1] = fen::Ld8(r, r[0] + kEntryKind);
    if (((r[1] - 2) & 0xFF) <= 3) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    r[0] = r[1] == 10 && fen::Ld8(r, r[0] + kEntryVariant) == 4 ? 1 : 0;
    FEN_RETURN_LR();
}

// Whether a used entry has the kind and the variant in the byte at r2.
FEN_FUNC(Entry32MatchKindVariant) {
    FEN_CYCLES(8);
    r[0] = fen::Ld8(r, r[0] + kEntryState) != 0 && fen::Ld8(r, r[0] + kEntryKind) == r[1] &&
                   fen::Ld8(r, r[0] + kEntryVariant) == fen::Ld8(r, r[2])
               ? 1
               : 0;
    FEN_RETURN_LR();
}

// Whether any of the 26 entries has the kind and variant.
FEN_FUNC(Entry32KindExists) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = r[0], r[5] = r[1];
    r[8] = fen::Ld32(r, 0x0205E3F4);
    for (const auto& area : kAreaOrder)
        for (r[6] = 0; r[6] < area.entries; r[6]++) {
            FEN_CYCLES(7);
            r[0] = fen::Ld32(r, r[8] + kAnchorBlock) + area.offset + fen::Lsl(r[6], 5);
            r[1] = r[4], r[2] = r[5];
            FEN_CALL(Entry32MatchKindVariant);
            if (r[0] != 0) {
                r[0] = 1;
                FEN_POP_RETURN(kR4ToR8);
            }
        }
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR8);
}

// Copies an entry into the first empty slot of n; 1 when all are used.
FEN_FUNC(Entry32ArrayInsert) {
    FEN_CYCLES(4);
    for (r[3] = 0; static_cast<s32>(r[3]) < static_cast<s32>(r[1]); r[3]++) {
        FEN_CYCLES(5);
        r[12] = r[2] + fen::Lsl(r[3], 5);
        if (fen::Ld8(r, r[12] + kEntryState) == 0) {
            CopyWords(r, r[12], r[0], kEntryBytes);
            r[0] = 0;
            FEN_RETURN_LR();
        }
    }
    r[0] = 1;
    FEN_RETURN_LR();
}

// The number of used entries among the first n.
FEN_FUNC(Entry32ArrayCountUsed) {
    FEN_CYCLES(4);
    r[2] = 0;
    for (r[3] = 0; static_cast<s32>(r[3]) < static_cast<s32>(r[0]); r[3]++) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[1] + fen::Lsl(r[3], 5) + kEntryState) != 0) r[2]++;
    }
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Moves the used entries to the front in their order and marks the rest empty.
FEN_FUNC(Entry32ArrayCompact) {
    FEN_CYCLES(5);
    r[2] = 0; // read index
    r[3] = 0; // write index
    const s32 n = static_cast<s32>(r[0]);
    for (;;) {
        FEN_CYCLES(5);
        while (static_cast<s32>(r[2]) < n && fen::Ld8(r, r[1] + fen::Lsl(r[2], 5) + kEntryState) == 0) r[2]++;
        if (static_cast<s32>(r[2]) >= n) break;
        if (static_cast<s32>(r[2]) > static_cast<s32>(r[3]))
            CopyWords(r, r[1] + fen::Lsl(r[3], 5), r[1] + fen::Lsl(r[2], 5), kEntryBytes);
        r[2]++, r[3]++;
    }
    for (; static_cast<s32>(r[3]) < n; r[3]++) {
        FEN_CYCLES(4);
        fen::St8(r, r[1] + fen::Lsl(r[3], 5) + kEntryState, 0);
    }
    FEN_RETURN_LR();
}

// Exchange sort of n entries by the comparison routine at r2; empties go last.
FEN_FUNC(Entry32ArraySort) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kEntryBytes;
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(r[4] - 1); r[7]++)
        for (r[8] = r[7] + 1; static_cast<s32>(r[8]) < static_cast<s32>(r[4]); r[8]++) {
            FEN_CYCLES(8);
            r[9] = r[5] + fen::Lsl(r[8], 5);
            if (fen::Ld8(r, r[9] + kEntryState) == 0) continue;
            r[0] = r[5] + fen::Lsl(r[7], 5);
            if (fen::Ld8(r, r[0] + kEntryState) != 0) {
                r[1] = r[9];
                FEN_CALL_ADDRESS(r[6]);
                if (r[0] == 0) continue;
                r[0] = r[5] + fen::Lsl(r[7], 5);
            }
            FEN_CYCLES(24);
            CopyWords(r, r[fen::SP], r[0], kEntryBytes);
            CopyWords(r, r[0], r[9], kEntryBytes);
            CopyWords(r, r[9], r[fen::SP], kEntryBytes);
        }
    r[fen::SP] += kEntryBytes;
    FEN_POP_RETURN(kR4ToR9);
}
