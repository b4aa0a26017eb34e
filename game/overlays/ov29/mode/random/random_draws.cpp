// The grid mode's own 16-bit generator: a main sequence with its seed and draw
// counter and five side streams, one of which a stretch of layout or placement
// work selects; the range, percentage and duration draws built on it.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// OverlayRandState, each routine through a pool word of its own.
constexpr u32 kRandStatePool = 0x022EAA88, kSetModeStatePool = 0x022EAC60, kClearModeStatePool = 0x022EAC74;
constexpr u32 kRandMode = 0, kRandCounter = 4, kRandSeed = 12, kRandStream = 16;
// The multiplier of both modes, the side streams' table and their increment.
constexpr u32 kMultiplierPool = 0x022EAA8C, kStreamsPool = 0x022EAA90, kIncrementPool = 0x022EAA94;

// Rate record of the duration draw: s16 lo, s16 hi.
constexpr u32 kRateLo = 0, kRateHi = 2;
constexpr u32 kConditionHalved = 18, kConditionCapped = 20;
// Status counters keep 127 for ever; a drawn 127 is passed on untouched.
constexpr u32 kPermanentCount = 127, kCappedCount = 5;

// The percentage draws: one draw scaled to 0..99, compared signed with r0.
template <int Copy>
fen::Flow PercentDraw(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(StreamRand16);
    FEN_CYCLES(6);
    r[1] = 100;
    r[0] = fen::Lsr(r[0] * r[1], 16);
    fen::Subs(r, r[4], r[0]);
    r[0] = fen::GT(r) ? 1 : 0;
    FEN_POP_RETURN(kR4);
}
} // namespace

// The next value: the high half of the main seed's step, or in side-stream
// mode the low half of the selected stream's step.
FEN_FUNC(StreamRand16) {
    FEN_CYCLES(4);
    r[3] = fen::Ld32(r, kRandStatePool);
    r[0] = fen::Ld8(r, r[3] + kRandMode);
    if (r[0] == 0) {
        FEN_CYCLES(10);
        r[0] = fen::Ld32(r, r[3] + kRandCounter) + 1;
        fen::St32(r, r[3] + kRandCounter, r[0]);
        r[1] = fen::Ld32(r, kMultiplierPool);
        r[0] = fen::Ld32(r, r[3] + kRandSeed) * r[1] + 1;
        fen::St32(r, r[3] + kRandSeed, r[0]);
        r[0] = fen::Lsr(r[0], 16);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, r[3] + kRandStream);
    r[2] = fen::Ld32(r, kStreamsPool) + fen::Lsl(r[0], 2); // the index is not checked
    r[1] = fen::Ld32(r, kMultiplierPool);
    r[0] = fen::Ld32(r, r[2]) * r[1] + fen::Ld32(r, kIncrementPool);
    fen::St32(r, r[2], r[0]);
    r[0] = fen::Lsr(fen::Lsl(r[0], 16), 16);
    FEN_RETURN_LR();
}

// A value in [min(a, b), max(a, b)); a itself, without a draw, when a = b.
FEN_FUNC(StreamRandRange) {
    FEN_CYCLES(3);
    fen::Subs(r, r[0], r[1]);
    if (fen::EQ(r)) FEN_RETURN_LR();
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    if (fen::LT(r)) {
        r[4] = r[0];
        r[5] = r[1];
    } else {
        r[4] = r[1];
        r[5] = r[0];
    }
    FEN_CALL(StreamRand16);
    FEN_CYCLES(5);
    r[1] = r[5] - r[4];
    r[0] = r[4] + fen::Lsr(r[1] * r[0], 16);
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 when a roll of 0..99 is below the percentage.
FEN_FUNC(StreamRandPercent) { return PercentDraw<0>(f, r); }

// The same draw at the address its two callers use.
FEN_FUNC(StreamRandPercentB) { return PercentDraw<1>(f, r); }

// A count drawn from a rate record; on a full actor that asks for it, halved
// (rounded up) by condition 18 and capped at 5 by condition 20. At least 1.
FEN_FUNC(StreamRandChance) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[6] = r[2];
    r[0] = fen::LdS16(r, r[1] + kRateLo);
    r[1] = fen::LdS16(r, r[1] + kRateHi);
    FEN_CALL(StreamRandRange);
    FEN_CYCLES(3);
    r[4] = r[0];
    if (r[5] != 0 && fen::Ld32(r, r[5] + kEntKind) == kKindActor && r[6] != 0) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = kConditionHalved;
        FEN_CALL(EntityHasConditionB);
        FEN_CYCLES(2);
        if (r[0] != 0 && r[4] != kPermanentCount) {
            FEN_CYCLES(2);
            r[0] = fen::Asr(fen::Lsl(r[4], 8), 1);
            FEN_CALL(Fixed8Ceil);
            r[4] = r[0];
        }
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = kConditionCapped;
        FEN_CALL(EntityHasCondition);
        FEN_CYCLES(3);
        if (r[0] != 0 && r[4] != kPermanentCount) {
            fen::Subs(r, r[4], kCappedCount);
            if (fen::GE(r)) r[4] = kCappedCount;
        }
    }
    FEN_CYCLES(3);
    fen::Subs(r, r[4], 1);
    if (fen::LT(r)) r[4] = 1;
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Draws from side stream r0 until the mode is cleared.
FEN_FUNC(RandStateSetMode) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kSetModeStatePool);
    r[2] = 1;
    fen::St8(r, r[1] + kRandMode, r[2]);
    fen::St32(r, r[1] + kRandStream, r[0]);
    FEN_RETURN_LR();
}

// Back to the main sequence; the side stream keeps its index and its word.
FEN_FUNC(RandStateClearMode) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kClearModeStatePool);
    r[1] = 0;
    fen::St8(r, r[0] + kRandMode, r[1]);
    FEN_RETURN_LR();
}
