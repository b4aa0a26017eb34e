// The effect handlers' exchanges of stage and factor fields: a pair of
// fields between the user's and the target's data blocks, or two pairs
// inside one block, each announced with a message when asked.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kStageAttack = 0x24, kStageDefense = 0x28, kStageThird = 0x2C;
constexpr u32 kFactorAttack = 0x34, kFactorDefense = 0x3C;
constexpr u32 kOwnSwapText = 3888;

// Exchanges the fields at `field` and `field + step` (halfwords, or words
// when step is 4) between the user's and the target's blocks, then names
// both into slots 0 and 1 and logs the message of `textWord` when r2 is set.
fen::Flow SwapPair(fen::Frame& f, u32* r, u32 field, u32 step, u32 textWord) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[6] = r[2];
    const u32 a = fen::Ld32(r, r[5] + kEntData), b = fen::Ld32(r, r[4] + kEntData);
    for (u32 at = field; at <= field + step; at += step) {
        FEN_CYCLES(6);
        if (step == 4) {
            const u32 old = fen::Ld32(r, a + at);
            fen::St32(r, a + at, fen::Ld32(r, b + at));
            fen::St32(r, b + at, old);
        } else {
            const u32 old = fen::Ld16(r, a + at);
            fen::St16(r, a + at, fen::Ld16(r, b + at));
            fen::St16(r, b + at, old);
        }
    }
    FEN_CYCLES(2);
    if (r[6] == 0) {
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 1);
    FEN_CYCLES(4);
    r[0] = 1;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 2);
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = fen::Ld32(r, textWord);
    FEN_CALL(LogMessageIfSeen2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
} // namespace

FEN_FUNC(SwapDataHalfwords28) { return SwapPair(f, r, kStageDefense, 2, 0x0230D8E4); }
FEN_FUNC(SwapDataWords3C) { return SwapPair(f, r, kFactorDefense, 4, 0x0230D958); }
FEN_FUNC(SwapDataHalfwords24) { return SwapPair(f, r, kStageAttack, 2, 0x0230D9CC); }
FEN_FUNC(SwapDataWords34) { return SwapPair(f, r, kFactorAttack, 4, 0x0230DA40); }
FEN_FUNC(SwapDataHalfwords2C) { return SwapPair(f, r, kStageThird, 2, 0x0230DAB4); }

// Inside r0's block: the attack factor with the defense factor and the
// first attack stage with the first defense stage; r0's entity named into
// slot 0 for the message when r2 is set.
FEN_FUNC(SwapOwnWordsAndHalfwords) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[6] = r[2];
    const u32 a = fen::Ld32(r, r[5] + kEntData);
    const u32 word = fen::Ld32(r, a + kFactorAttack);
    fen::St32(r, a + kFactorAttack, fen::Ld32(r, a + kFactorDefense));
    fen::St32(r, a + kFactorDefense, word);
    const u32 half = fen::Ld16(r, a + kStageAttack);
    fen::St16(r, a + kStageAttack, fen::Ld16(r, a + kStageDefense));
    fen::St16(r, a + kStageDefense, half);
    FEN_CYCLES(2);
    if (r[6] == 0) {
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = kOwnSwapText;
    FEN_CALL(LogMessageIfSeen2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
