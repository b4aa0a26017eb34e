// A member's step advance: each step's record adds its gains with clamping
// and list A gives the member the ids of the new step; and the clamped adders
// of 16-bit and 8-bit fields.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kStepWord = 0, kStepHalf4 = 4, kStepBytes6 = 6;
constexpr u32 kHalfBound = 999, kByteBound = 255;
constexpr u32 kTmpCells = 5;
} // namespace

// Advances a member step by step up to a target value of its byte +1, giving
// it the ids list A assigns to each new step; with `replace` a full set of
// cells loses one of its ids (or the new one) at random.
FEN_FUNC(KindRecordEvaluate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 0x48; // stack words, 16 ids, five cells
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    const u32 ids = r[fen::SP] + 8, tmp = r[fen::SP] + 0x28;
    if ((fen::Ld8(r, r[4] + kMemFlags) & kInUse) == 0) {
        r[fen::SP] += 0x48;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    for (r[7] = fen::Ld8(r, r[4] + kMemByte1) + 1; S(r[7]) <= S(r[5]); r[7]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        FEN_CALL(MemberStepAdvance);
        r[0] = fen::LdS16(r, r[4] + kMemKind);
        FEN_CALL(KindBaseForm);
        FEN_CYCLES(6);
        r[1] = r[0];
        fen::OutArg(r, 0, 0);
        fen::OutArg(r, 1, 0);
        r[0] = ids;
        r[2] = fen::Ld8(r, r[4] + kMemByte1);
        r[3] = fen::Ld32(r, 0x020546E4);
        FEN_CALL(KindListAGather);
        r[8] = r[0];
        for (r[9] = 0; S(r[9]) < S(r[8]); r[9]++) {
            FEN_CYCLES(6);
            r[10] = fen::Ld16(r, ids + 2 * r[9]);
            r[0] = kCellCount;
            r[1] = kCellCount;
            for (r[2] = 0; r[2] < kCellCount; r[2]++) {
                FEN_CYCLES(4);
                r[3] = r[4] + kMemCells + kCellSize * r[2];
                if (fen::Ld8(r, r[3] + kCellFlags) & kInUse) {
                    if (fen::Ld16(r, r[3] + kCellId) == r[10]) r[0] = r[2];
                } else if (r[1] == kCellCount) {
                    r[1] = r[2];
                }
                if (r[0] != kCellCount) break;
            }
            if (r[0] != kCellCount) continue;
            if (r[1] != kCellCount) {
                FEN_CYCLES(3);
                r[0] = r[4] + kMemCells + kCellSize * r[1];
                r[1] = r[10];
                FEN_CALL_NTH(DefSlotInit, 1);
                continue;
            }
            if (r[6] == 0) continue;
            FEN_CYCLES(20);
            for (r[2] = 0; r[2] < kCellCount * 3; r[2]++)
                fen::St16(r, tmp + 2 * r[2], fen::Ld16(r, r[4] + kMemCells + 2 * r[2]));
            r[0] = tmp + kCellSize * kCellCount;
            r[1] = r[10];
            FEN_CALL_NTH(DefSlotInit, 2);
            r[0] = tmp;
            r[1] = kTmpCells;
            FEN_CALL(DefSlotsRemoveRandom);
            FEN_CYCLES(16);
            for (r[2] = 0; r[2] < kCellCount * 3; r[2]++)
                fen::St16(r, r[4] + kMemCells + 2 * r[2], fen::Ld16(r, tmp + 2 * r[2]));
        }
    }
    r[fen::SP] += 0x48;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// One step of a member: the next step record's word and clamped gains.
FEN_FUNC(MemberStepAdvance) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[0] = r[fen::SP];
    r[1] = fen::LdS16(r, r[4] + kMemKind);
    r[2] = fen::Ld8(r, r[4] + kMemByte1) + 1;
    FEN_CALL(FileKindLoad);
    FEN_CYCLES(8);
    fen::St8(r, r[4] + kMemByte1, fen::Ld8(r, r[4] + kMemByte1) + 1);
    fen::St32(r, r[4] + kMemWord16, fen::Ld32(r, r[fen::SP] + kStepWord));
    r[0] = r[4] + kMemHalf10;
    r[1] = fen::Ld16(r, r[fen::SP] + kStepHalf4);
    FEN_CALL(RecHalfPut);
    r[0] = r[4] + kMemBytes12;
    r[1] = fen::Ld8(r, r[fen::SP] + kStepBytes6);
    FEN_CALL_NTH(RecBytePutA, 1);
    r[0] = r[4] + kMemBytes12 + 1;
    r[1] = fen::Ld8(r, r[fen::SP] + kStepBytes6 + 1);
    FEN_CALL_NTH(RecBytePutA, 2);
    r[0] = r[4] + kMemBytes14;
    r[1] = fen::Ld8(r, r[fen::SP] + kStepBytes6 + 2);
    FEN_CALL_NTH(RecBytePutA_at_02055020, 1);
    r[0] = r[4] + kMemBytes14 + 1;
    r[1] = fen::Ld8(r, r[fen::SP] + kStepBytes6 + 3);
    FEN_CALL_NTH(RecBytePutA_at_02055020, 2);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// A field widened into a stack word, clamped-added, stored back.
#define FIELD_ADD_CLAMP(load, store, bound)   \
    FEN_CYCLES(7);                            \
    fen::Push(r, kR4 | kLr);                  \
    r[fen::SP] -= 8;                          \
    r[4] = r[0];                              \
    fen::St32(r, r[fen::SP], load(r, r[4]));  \
    r[0] = r[fen::SP];                        \
    r[2] = 1;                                 \
    r[3] = (bound);                           \
    FEN_CALL(WordAddClamp);                   \
    FEN_CYCLES(3);                            \
    store(r, r[4], fen::Ld32(r, r[fen::SP])); \
    r[fen::SP] += 8;                          \
    FEN_POP_RETURN(kR4)

// A signed 16-bit field kept within 1..999, and its byte-identical copy.
FEN_FUNC(RecHalfPut) { FIELD_ADD_CLAMP(fen::LdS16, fen::St16, kHalfBound); }
FEN_ALSO_AT(RecHalfPut, 0x02055054, kMainProgram, 0);

// An unsigned byte field kept within 1..255, and its byte-identical copy.
FEN_FUNC(RecBytePutA) { FIELD_ADD_CLAMP(fen::Ld8, fen::St8, kByteBound); }
FEN_ALSO_AT(RecBytePutA, 0x02055020, kMainProgram, 0);

#undef FIELD_ADD_CLAMP

// Adds a signed amount to a word, clamped at the bound in the amount's
// direction; 0 when the word already sat on that bound.
FEN_FUNC(WordAddClamp) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, r[0]);
    if (S(r[1]) <= 0) {
        if (r[12] == r[2]) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
        r[12] += r[1];
        if (S(r[12]) < S(r[2])) r[12] = r[2];
    } else {
        if (r[12] == r[3]) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
        r[12] += r[1];
        if (S(r[12]) > S(r[3])) r[12] = r[3];
    }
    fen::St32(r, r[0], r[12]);
    r[0] = 1;
    FEN_RETURN_LR();
}
