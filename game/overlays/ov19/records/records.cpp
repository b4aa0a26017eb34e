// The record-use screen's data: the overlay's record table (which held
// records it lists, what a record changes, how its categories weigh), the
// list of held records shown to the player, the ranges of the single raise
// and lowering, and the outcome codes with the test of which are open.
#include "game/overlays/ov19/layout.h"

using namespace ov19;

namespace {
constexpr u32 kRecordTablePool = 0x0238A17C, kBaseWeightsPool = 0x0238A1C0, kOutcomeTablePool = 0x0238A3E8,
              kOutcomeRowsPool = 0x0238A464;
constexpr u32 kRaiseLow = 2, kRaiseHigh = 5, kLowerLow = 1, kLowerHigh = 3;
} // namespace

// The record table's row of record id r0, or 0.
FEN_FUNC(Ov19Head) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, kRecordTablePool);
    for (r[2] = 0; r[2] < kRowCount; r[2]++) {
        FEN_CYCLES(6);
        r[3] = r[1] + kRowBytes * r[2];
        if (fen::LdS16(r, r[3] + kRowId) == r[0]) {
            r[0] = r[3];
            FEN_POP_RETURN(kR3);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR3);
}

// The range of the single raise: *r0 = 2, *r1 = 5; r0 = 5.
FEN_FUNC(Ov19RaiseRange) {
    FEN_CYCLES(5);
    r[2] = kRaiseLow;
    fen::St32(r, r[0], r[2]);
    r[0] = kRaiseHigh;
    fen::St32(r, r[1], r[0]);
    FEN_RETURN_LR();
}

// The range of the single lowering: *r0 = 1, *r1 = 3; r0 = 3.
FEN_FUNC(Ov19LowerRange) {
    FEN_CYCLES(5);
    r[2] = kLowerLow;
    fen::St32(r, r[0], r[2]);
    r[0] = kLowerHigh;
    fen::St32(r, r[1], r[0]);
    FEN_RETURN_LR();
}

// The four category weights of record id r0's row.
FEN_FUNC(Ov19RowWeights) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov19Head);
    FEN_CYCLES(2);
    r[0] += kRowWeights;
    FEN_POP_RETURN(kR3);
}

// The base weight table.
FEN_FUNC(Ov19BaseWeights) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kBaseWeightsPool);
    FEN_RETURN_LR();
}

// The outcome table's address into *r0 unless r0 is 0; r0 = its row count.
FEN_FUNC(Ov19OutcomeTable) {
    FEN_CYCLES(4);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        fen::St32(r, r[0], fen::Ld32(r, kOutcomeTablePool));
    }
    r[0] = kOutcomeRowCount;
    FEN_RETURN_LR();
}

// The open outcome codes into the byte buffer r0 (none written for 0); r0 = their number.
FEN_FUNC(Ov19OutcomeCandidates) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    FEN_CALL(GameVarDerived49);
    FEN_CYCLES(4);
    r[5] = r[0];
    r[6] = 0;
    r[8] = fen::Ld32(r, kOutcomeRowsPool);
    for (r[7] = 0; r[7] < kOutcomeRowCount; r[7]++) {
        FEN_CYCLES(5);
        r[0] = fen::Ld8(r, r[8] + kOutcomeRowBytes * r[7] + kOutcomeCode);
        FEN_CALL(IdTable213Find);
        FEN_CALL(GameVarFlag54);
        FEN_CYCLES(4);
        if (r[0] != 0) continue;
        if (fen::Ld8(r, r[8] + kOutcomeRowBytes * r[7] + kOutcomeMinimum) > r[5]) continue;
        r[0] = fen::Ld8(r, r[8] + kOutcomeRowBytes * r[7] + kOutcomeCode);
        FEN_CALL(DefTable180Byte);
        FEN_CYCLES(4);
        if (r[0] != 0) continue;
        if (r[4] != 0) fen::St8(r, r[4] + r[6], fen::Ld8(r, r[8] + kOutcomeRowBytes * r[7] + kOutcomeCode));
        r[6] += 1;
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Lists the held records whose id has a row, in the order of the records.
FEN_FUNC(Ov19BuildEntryList) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    FEN_CALL(GameRecCapacity);
    FEN_CYCLES(4);
    r[4] = r[0];
    r[5] = 0;
    r[7] = State(r);
    for (r[6] = 0;; r[6]++) {
        FEN_CYCLES(4);
        fen::Subs(r, r[6], r[4]);
        if (!fen::LT(r)) break;
        r[0] = r[6];
        FEN_CALL(GameRecAt);
        FEN_CYCLES(4);
        r[8] = r[0];
        if ((fen::Ld8(r, r[8] + kGameRecFlags) & 1) == 0) continue;
        r[0] = fen::LdS16(r, r[8] + kGameRecId);
        FEN_CALL(Ov19Head);
        FEN_CYCLES(3);
        if (r[0] == 0) continue;
        fen::St16(r, r[7] + kStEntryList + 2 * r[5], r[6]);
        r[5] += 1;
    }
    FEN_CYCLES(3);
    fen::St32(r, r[7] + kStEntryCount, r[5]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
