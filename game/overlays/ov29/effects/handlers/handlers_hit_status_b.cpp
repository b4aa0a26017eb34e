// Effect handlers that let the effect hit and then, behind a chance test on
// the target, set one of its statuses (+0xD0 value 1, +0xBF values 2, 3 and
// 4, one of three picked at random) or lower a stage of its third pair. One
// doubles its power against a target under +0xD2 value 7 or 8; one keeps a
// game flag that lets its status follow even a missed hit.
#include "game/overlays/ov29/effects/handlers/hit_chance.h"

using namespace ov29hits;

namespace {
constexpr u32 kD2Doubling162 = 7; // 7 and 8
constexpr u32 kFlagPool164 = 0x023291E8, kCountPool164 = 0x023291EC, kPercentPool164 = 0x023291F0;
constexpr u32 kCountForStatus164 = 2;

constexpr ChanceMember Member(u32 percentPool, Follow follow, u32 wordPool = 0) {
    return {Before::kNothing, 0, Power::kPlain, 0, percentPool, false, follow, wordPool};
}
constexpr ChanceMember kHandler158 = Member(0x02328FFC, Follow::kStatusD0C);
constexpr ChanceMember kHandler159 = Member(0x0232906C, Follow::kLowerHalf2C, 0x02329070);
constexpr ChanceMember kHandler162{Before::kNothing, 0,     Power::kDoubledOnD2Pair, kD2Doubling162,
                                   0x02329158,       false, Follow::kStatusD0C,      0};
constexpr ChanceMember kHandler188 = Member(0x02329778, Follow::kStatusBFC);
constexpr ChanceMember kHandler193 = Member(0, Follow::kStatusBFC);
constexpr ChanceMember kHandler198 = Member(0x02329900, Follow::kStatusBFD);
constexpr ChanceMember kHandler200 = Member(0x0232996C, Follow::kStatusBFA);
constexpr ChanceMember kHandler207 = Member(0x02329D4C, Follow::kOneOfThree);
constexpr ChanceMember kHandler213 = Member(0, Follow::kLowerHalf2C, 0x0232A048);
constexpr ChanceMember kHandler226 = Member(0x0232A324, Follow::kStatusD0C);
} // namespace

// Id 158: a hit, then +0xD0 value 1.
FEN_FUNC(EffectHandler158) { return HitThenChance(f, r, kHandler158); }

// Ids 159 and 501: a hit, then a stage of the third pair lowered.
FEN_FUNC(EffectHandler159) { return HitThenChance(f, r, kHandler159); }

// Id 162: a hit, doubled on a target under +0xD2 value 7 or 8, then +0xD0 value 1.
FEN_FUNC(EffectHandler162) { return HitThenChance(f, r, kHandler162); }

// Id 164: a hit that raises the game's flag; while the flag is up and the
// game's count is 2, +0xBF value 2 may follow, after a miss too.
FEN_FUNC(EffectHandler164) {
    FEN_CYCLES(9);
    fen::Push(r, kHandlerSaved | kLr);
    r[fen::SP] -= kHitOutBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[8] = 0;
    fen::OutArg(r, 0, r[3]);
    r[3] = kPlainPower;
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[8] = 1;
        fen::St8(r, fen::Ld32(r, kFlagPool164), 1);
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, fen::Ld32(r, kFlagPool164)) != 0 && Variable(r, kCountPool164) == kCountForStatus164) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = VariableS16(r, kPercentPool164);
        FEN_CALL(EffectChanceOnTarget);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = 0;
            r[3] = 0;
            FEN_CALL(SetStatusBF_A);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[8];
    r[fen::SP] += kHitOutBytes;
    FEN_POP_RETURN(kHandlerSaved);
}

// Id 188: a hit, then +0xBF value 4.
FEN_FUNC(EffectHandler188) { return HitThenChance(f, r, kHandler188); }

// Id 193: a hit, then +0xBF value 4 without a draw.
FEN_FUNC(EffectHandler193) { return HitThenChance(f, r, kHandler193); }

// Id 198: a hit, then +0xBF value 3.
FEN_FUNC(EffectHandler198) { return HitThenChance(f, r, kHandler198); }

// Ids 200, 279 and 280: a hit, then +0xBF value 2.
FEN_FUNC(EffectHandler200) { return HitThenChance(f, r, kHandler200); }

// Id 207: a hit, then one of +0xBF values 4 and 1 and +0xC4 value 1, drawn.
FEN_FUNC(EffectHandler207) { return HitThenChance(f, r, kHandler207); }

// Id 213: a hit, then a stage of the third pair lowered without a draw.
FEN_FUNC(EffectHandler213) { return HitThenChance(f, r, kHandler213); }

// Id 226: as id 158 with its own percent.
FEN_FUNC(EffectHandler226) { return HitThenChance(f, r, kHandler226); }
