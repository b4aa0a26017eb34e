// Id rows and id sets: a kind's row of up to 25 ids filtered by thresholds,
// turned into a set of one bit per id with at most one id per group; and the
// small table lookups that sit beside them.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kRowBytes = 25, kRowEnd = 255, kQueryId = 24;
constexpr u32 kTable12 = 12;
constexpr u32 kListBuffer = 72;
} // namespace

// Byte r0 of a static byte table.
FEN_FUNC(TableByteAt) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, 0x02058C48) + r[0]);
    FEN_RETURN_LR();
}

// The indexes (ascending) of the 12-entry table's entries at most r1, the
// rest of the 12 bytes 11.
FEN_FUNC(Table12IndicesAtMost) {
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, 0x02058C98);
    r[3] = 0;
    for (r[12] = 0; r[12] < kTable12; r[12]++) {
        FEN_CYCLES(5);
        if (S(fen::LdS16(r, r[2] + 2 * r[12])) <= S(r[1])) fen::St8(r, r[0] + r[3]++, r[12]);
    }
    for (; r[3] < kTable12; r[3]++) fen::St8(r, r[0] + r[3], kTable12 - 1);
    FEN_RETURN_LR();
}

// One flag byte per entry of the 12-entry table: 1 when the entry is at most r1.
FEN_FUNC(Table12FlagsAtMost) {
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, 0x02058CD4);
    for (r[3] = 0; r[3] < kTable12; r[3]++) {
        FEN_CYCLES(5);
        fen::St8(r, r[0] + r[3], S(fen::LdS16(r, r[2] + 2 * r[3])) <= S(r[1]) ? 1 : 0);
    }
    FEN_RETURN_LR();
}

// Whether an id's threshold is reached by the value; id 0 never is.
FEN_FUNC(IdThresholdReached) {
    FEN_CYCLES(5);
    if (r[1] == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[2] = fen::Ld32(r, fen::Ld32(r, 0x02058D00) + fen::Lsl(r[1], 2));
    r[0] = S(r[2]) <= S(r[0]) ? 1 : 0;
    FEN_RETURN_LR();
}

// The ids of the kind's row selected by the threshold value (id 24 by the
// game-variable query instead), zero-filled to 69 bytes; returns their count.
FEN_FUNC(IdRowListBuild) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[0] = r[1];
    FEN_CALL(KindDefByte23);
    r[6] = fen::Ld32(r, 0x02058DA0) + kRowBytes * r[0];
    r[7] = 0;
    for (r[8] = 0; r[8] < kRowBytes; r[8]++) {
        FEN_CYCLES(6);
        r[1] = fen::Ld8(r, r[6] + r[8]);
        if (r[1] == kRowEnd) break;
        if (r[1] == kQueryId) {
            r[0] = 3;
            FEN_CALL(GameVarQuery8);
            r[0] = r[0] != 0 ? 1 : 0;
        } else {
            r[0] = r[5];
            FEN_CALL(IdThresholdReached);
        }
        if (r[0] == 1) {
            FEN_CYCLES(3);
            fen::St8(r, r[4] + r[7], fen::Ld8(r, r[6] + r[8]));
            r[7]++;
        }
    }
    for (r[0] = r[7]; r[0] < kIdCount; r[0]++) {
        FEN_CYCLES(2);
        fen::St8(r, r[4] + r[0], 0);
    }
    r[0] = r[7];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Clears the id's bit when it is set, otherwise selects it in its group.
FEN_FUNC(BitSetToggleInGroup) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(BitArrayTest);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        u32 bit = 0;
        const u32 word = fen::DivS32(r[5], 32, &bit);
        r[2] = r[4] + fen::Lsl(word, 2);
        fen::St32(r, r[2], fen::Ld32(r, r[2]) & ~fen::Lsl(1, bit));
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(BitSetSelectInGroup);
    FEN_POP_RETURN(kR4 | kR5);
}

// Clears the bits of every id 0..68 of the id's group, then sets the id's bit.
FEN_FUNC(BitSetSelectInGroup) {
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, 0x02058E64);
    r[3] = fen::LdS16(r, r[2] + fen::Lsl(r[1], 1));
    for (r[12] = 0; r[12] < kIdCount; r[12]++) {
        FEN_CYCLES(6);
        if (fen::LdS16(r, r[2] + 2 * r[12]) != r[3]) continue;
        const u32 word = r[0] + 4 * (r[12] >> 5);
        fen::St32(r, word, fen::Ld32(r, word) & ~(1u << (r[12] & 31)));
    }
    FEN_CYCLES(5);
    u32 bit = 0;
    const u32 word = r[0] + fen::Lsl(fen::DivS32(r[1], 32, &bit), 2);
    fen::St32(r, word, fen::Ld32(r, word) | fen::Lsl(1, bit));
    FEN_RETURN_LR();
}

// Byte n of the kind's id row.
FEN_FUNC(IdRowEntry) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(KindDefByte23);
    r[0] = fen::Ld8(r, fen::Ld32(r, 0x02058E88) + kRowBytes * r[0] + r[4]);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(BitSetClear) {
    FEN_CYCLES(5);
    fen::St32(r, r[0] + 0, 0);
    fen::St32(r, r[0] + 4, 0);
    fen::St32(r, r[0] + 8, 0);
    FEN_RETURN_LR();
}

// Rebuilds an id set from the kind's row: later ids of a group displace earlier ones.
FEN_FUNC(BitSetBuildAll) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kListBuffer;
    r[4] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(IdRowListBuild);
    r[0] = r[4];
    FEN_CALL(BitSetClear);
    for (r[5] = 0; r[5] < kIdCount; r[5]++) {
        FEN_CYCLES(5);
        r[1] = fen::Ld8(r, r[fen::SP] + r[5]);
        if (r[1] == 0) break;
        r[0] = r[4];
        FEN_CALL(BitSetSelectInGroup);
    }
    r[fen::SP] += kListBuffer;
    FEN_POP_RETURN(kR4 | kR5);
}

// Bit n of a word array as 0 or 1.
FEN_FUNC(BitArrayTest) {
    FEN_CYCLES(5);
    r[0] = fen::Lsr(fen::Ld32(r, r[0] + 4 * (r[1] >> 5)), r[1] & 31) & 1;
    FEN_RETURN_LR();
}

// The row id with the smallest threshold above the value, and that threshold
// (as s16) in r1; both 0 when there is none.
FEN_FUNC(IdRowNextAbove) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[1];
    FEN_CALL(KindDefByte23);
    r[5] = fen::Ld32(r, 0x02058F9C) + kRowBytes * r[0];
    r[6] = fen::Ld32(r, 0x02058FA0);
    r[0] = 0;
    r[1] = 0;
    for (r[7] = 0; r[7] < kRowBytes; r[7]++) {
        FEN_CYCLES(7);
        r[2] = fen::Ld8(r, r[5] + r[7]);
        if (r[2] == kRowEnd) break;
        if (r[2] == 0) continue;
        r[3] = fen::Ld32(r, r[6] + 4 * r[2]);
        if (S(r[3]) > S(r[4]) && (r[1] == 0 || S(r[3]) < S(r[1]))) {
            r[0] = r[2];
            r[1] = fen::Sext16(r[3]);
        }
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
