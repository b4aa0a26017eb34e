// Effect handlers that let the effect hit and then, behind a chance test on
// the target, change it: statuses +0xC4, +0xD0 and +0xBF, a defense stage
// lowered. One clears +0xC4 value 1 first; one needs the user's +0xD2 state
// for its effect and sets it otherwise; one takes its stage, amount and
// percent from the dispatcher.
#include "game/overlays/ov29/effects/handlers/hit_chance.h"

using namespace ov29hits;

namespace {
constexpr ChanceMember kHandler101{Before::kNothing, 0, Power::kPlain, 0, 0x02327B58, false, Follow::kStatusC4C, 0};
constexpr ChanceMember kHandler107{Before::kNothing, 0, Power::kPlain, 0, 0x02327C70, false, Follow::kStatusD0D, 0};
constexpr ChanceMember kHandler120{Before::kNothing, 0, Power::kPlain, 0, 0x023281D4, false, Follow::kStatusBFC, 0};
constexpr ChanceMember kHandler127{Before::kNothing, 0,     Power::kPlain,         0,
                                   0x023282C0,       false, Follow::kAdjustHalf28, 0x023282C4};
constexpr ChanceMember kHandler129{Before::kNothing, 0, Power::kPlain, 0, 0x02328390, false, Follow::kStatusBFC, 0};
constexpr ChanceMember kHandler133{Before::kNothing, 0, Power::kPlain, 0, 0x02328524, false, Follow::kStatusD0C, 0};
constexpr ChanceMember kHandler139{Before::kNothing, 0, Power::kPlain, 0, 0x0232892C, false, Follow::kStatusD0C, 0};
constexpr ChanceMember kHandler147{Before::kNothing, 0, Power::kPlain, 0, 0x02328ADC, false, Follow::kStatusBFA, 0};
constexpr ChanceMember kHandler149{Before::kClearC4, 0, Power::kPlain, 0, 0x02328B84, false, Follow::kStatusBFB, 0};

// EffectHandler100's pool: the power and percent variables, the text id of
// the state it sets on its user.
constexpr u32 kPowerPool100 = 0x02327AE8, kPercentPool100 = 0x02327AEC, kStateTextPool100 = 0x02327AF0;
constexpr u32 kD2State100 = 3;
constexpr u32 kAdjustChecked = 1, kAdjustCheckArg = 0;
} // namespace

// Id 100: with the user's +0xD2 state in place, a hit at the game's power,
// then +0xD0 value 1, the state ended either way; without it, the state set.
FEN_FUNC(EffectHandler100) {
    FEN_CYCLES(8);
    fen::Push(r, kHandlerSaved | kLr);
    r[fen::SP] -= kHitOutBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = 0;
    r[1] = r[6];
    FEN_CALL(EffectTargetCheckB);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_DO(SetD2WithTextId(f, r, fen::Ld32(r, kStateTextPool100), r[4], kD2State100));
        FEN_CYCLES(3);
        r[0] = 1;
        r[fen::SP] += kHitOutBytes;
        FEN_POP_RETURN(kHandlerSaved);
    }
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[7]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = Variable(r, kPowerPool100);
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[8] = 1;
        r[0] = r[4];
        r[1] = r[5];
        r[2] = VariableS16(r, kPercentPool100);
        FEN_CALL(EffectChanceOnTarget);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = 0;
            r[3] = 0;
            FEN_CALL(SetStatusD0_C);
        }
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(ClearStatusD2);
    FEN_CYCLES(3);
    r[0] = r[8];
    r[fen::SP] += kHitOutBytes;
    FEN_POP_RETURN(kHandlerSaved);
}

// Ids 101, 270, 344 and 345: a hit, then +0xC4 set.
FEN_FUNC(EffectHandler101) { return HitThenChance(f, r, kHandler101); }

// Ids 107, 114, 234 and 446: a hit, then +0xD0 value 2.
FEN_FUNC(EffectHandler107) { return HitThenChance(f, r, kHandler107); }

// Ids 109, 332, 468 and 484 from the dispatcher's own code: a hit, then
// defense stage r3 lowered by the stacked amount behind the stacked percent
// (both signed halfwords); the third stacked word is the pass-through value.
FEN_FUNC(EffectHitThenAdjust28) {
    FEN_CYCLES(9);
    fen::Push(r, kR0 | kR1 | kR2 | kR3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = 0;
    fen::OutArg(r, 0, fen::InArg(r, f, 2));
    r[3] = kPlainPower;
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[6] = 1;
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Sext16(fen::InArg(r, f, 1));
        FEN_CALL(EffectChanceOnTarget);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(8);
            fen::OutArg(r, 0, kAdjustChecked);
            fen::OutArg(r, 1, kAdjustCheckArg);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = fen::Ld32(r, f.entrySp - 4); // r3 as received, from its slot
            r[3] = fen::Sext16(fen::InArg(r, f, 0));
            FEN_CALL(AdjustTargetHalfword28);
        }
    }
    FEN_CYCLES(4);
    r[0] = r[6];
    r[fen::SP] += 8;
    fen::Pop(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

// Ids 120, 144, 235 and 342: a hit, then +0xBF value 4.
FEN_FUNC(EffectHandler120) { return HitThenChance(f, r, kHandler120); }

// Id 127: a hit, then a defense stage lowered by one.
FEN_FUNC(EffectHandler127) { return HitThenChance(f, r, kHandler127); }

// Id 129: as id 120 with its own percent.
FEN_FUNC(EffectHandler129) { return HitThenChance(f, r, kHandler129); }

// Ids 133, 261 and 289: a hit, then +0xD0 value 1.
FEN_FUNC(EffectHandler133) { return HitThenChance(f, r, kHandler133); }

// Id 139: as id 133 with its own percent.
FEN_FUNC(EffectHandler139) { return HitThenChance(f, r, kHandler139); }

// Ids 147, 459, 485 and 495: a hit, then +0xBF value 2.
FEN_FUNC(EffectHandler147) { return HitThenChance(f, r, kHandler147); }

// Id 149: the target's +0xC4 value 1 ended, a hit, then +0xBF value 1.
FEN_FUNC(EffectHandler149) { return HitThenChance(f, r, kHandler149); }
