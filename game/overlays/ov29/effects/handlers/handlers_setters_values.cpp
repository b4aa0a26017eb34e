// Effect handlers without the shared hit that hand the effect to one status
// setter, stage routine, points change or warp (a few to two, or with an
// argument worked out first) and report 1 whatever it decided: the setters
// report refusals with their own messages.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kStageBy2 = 2;
constexpr u32 kCounter11EStagePoolA = 0x023290C4, kCounter11EStagePoolB = 0x023290C8;
constexpr u32 kPointsCapPool = 0x02329238;
constexpr u32 kStage2CPool = 0x02329254;
constexpr u32 kTilePointsTablePool = 0x02329434;
constexpr u32 kStage24Pool181 = 0x02329550;
constexpr u32 kSelfRefusedTextPool = 0x023296CC, kStage24PoolA185 = 0x023296D0, kStage24PoolB185 = 0x023296D4;
constexpr u32 kStage28Pool186 = 0x023296F4, kStage28Pool215 = 0x0232A074;
constexpr u32 kLower24Pool = 0x0232A144, kLower28Pool = 0x0232A2A8;
constexpr u32 kTurnsRatePool = 0x0232A47C, kTurnsCoinPercent = 50;

// AdjustEntityPoints(user, target, amount, 0; message flag 1).
fen::Flow RestorePoints(fen::Frame& f, u32* r, u32 amount) {
    FEN_CYCLES(5);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 1);
    r[2] = amount;
    r[3] = 0;
    FEN_CALL(AdjustEntityPoints);
    FEN_CYCLES(1);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}

// A stage raised by 2: the stage index is a game variable.
fen::Flow RaiseStage28By2(fen::Frame& f, u32* r, u32 indexPool) {
    ForwardEnter(r);
    FEN_CYCLES(3);
    r[2] = Variable(r, indexPool);
    r[3] = kStageBy2;
    FEN_CALL(RaiseTargetHalfword28);
    return ForwardReturn1(f, r);
}

// A stage lowered by 1 with the block test on (check flag 1, argument 1).
fen::Flow LowerStage(fen::Frame& f, u32* r, u32 indexPool, bool stage24) {
    ForwardEnter(r);
    FEN_CYCLES(6);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 1);
    fen::OutArg(r, 1, 1);
    r[2] = Variable(r, indexPool);
    r[3] = 1;
    if (stage24)
        FEN_CALL(AdjustTargetHalfword24);
    else
        FEN_CALL(AdjustTargetHalfword28);
    FEN_CYCLES(1);
    r[fen::SP] += 8;
    return ForwardReturn1(f, r);
}
} // namespace

// The target's counter +0x11E stepped; when it rose, both +0x28 stages raised by 1.
FEN_FUNC(EffectHandler160) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(StepCounter11E);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = Variable(r, kCounter11EStagePoolA);
        r[3] = 1;
        FEN_CALL_NTH(RaiseTargetHalfword28, 1);
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = Variable(r, kCounter11EStagePoolB);
        r[3] = 1;
        FEN_CALL_NTH(RaiseTargetHalfword28, 2);
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A quarter of the target's maximum (its bonus plus base), capped, restored.
FEN_FUNC(EffectHandler165) {
    ForwardEnter(r);
    FEN_CYCLES(9);
    const u32 d = fen::Ld32(r, r[1] + kEntData);
    r[12] = fen::LdS16(r, d + kDataBonusMax) + fen::LdS16(r, d + kDataBaseMax);
    const u32 cap = fen::Ld32(r, kPointsCapPool);
    if (static_cast<s32>(r[12]) >= static_cast<s32>(cap)) r[12] = cap;
    FEN_DO(RestorePoints(f, r, fen::DivPow2(r[12], 2)));
    return ForwardReturn1(f, r);
}

// A stage of the +0x2C pair raised by 1.
FEN_FUNC(EffectHandler169) {
    ForwardEnter(r);
    FEN_CYCLES(2);
    r[2] = Variable(r, kStage2CPool);
    FEN_CALL(RaiseTargetHalfword2C);
    return ForwardReturn1(f, r);
}

// Status +0xD0 value 2, reported.
FEN_FUNC(EffectHandler13) {
    ForwardEnter(r);
    FEN_CYCLES(2);
    r[2] = 1;
    r[3] = 0;
    FEN_CALL(SetStatusD0_D);
    return ForwardReturn1(f, r);
}

// Status +0xD0 value 5.
FEN_FUNC(EffectHandler172) {
    ForwardEnter(r);
    FEN_CYCLES(1);
    r[2] = 0;
    FEN_CALL(SetStatusD0To5);
    return ForwardReturn1(f, r);
}

// Points by the user's action tile, from a table of signed halfwords.
FEN_FUNC(EffectHandler173) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(AmbientIndexFor);
    FEN_CYCLES(6);
    r[2] = fen::LdS16(r, fen::Ld32(r, kTilePointsTablePool) + fen::Lsl(r[0], 1));
    r[0] = r[4];
    r[1] = r[5];
    FEN_DO(RestorePoints(f, r, r[2]));
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A stage of the +0x24 pair raised by 2.
FEN_FUNC(EffectHandler181) {
    ForwardEnter(r);
    FEN_CYCLES(3);
    r[2] = Variable(r, kStage24Pool181);
    r[3] = kStageBy2;
    FEN_CALL(RaiseTargetHalfword24);
    return ForwardReturn1(f, r);
}

// Status +0xD5 value 12.
FEN_FUNC(EffectHandler184) {
    ForwardEnter(r);
    FEN_CALL(SetStatusD5To12);
    return ForwardReturn1(f, r);
}

// Two stages raised by 1; refused on the user itself.
FEN_FUNC(EffectHandler185) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    fen::Subs(r, r[4], r[5]);
    if (fen::EQ(r)) {
        FEN_CYCLES(3);
        r[2] = fen::Ld32(r, kSelfRefusedTextPool);
        FEN_CALL(LogMessageIfSeen2);
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    r[2] = Variable(r, kStage24PoolA185);
    r[3] = 1;
    FEN_CALL_NTH(RaiseTargetHalfword24, 1);
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = Variable(r, kStage24PoolB185);
    r[3] = 1;
    FEN_CALL_NTH(RaiseTargetHalfword24, 2);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A stage of the +0x28 pair raised by 2.
FEN_FUNC(EffectHandler186) { return RaiseStage28By2(f, r, kStage28Pool186); }

// The target warped to a random tile.
FEN_FUNC(EffectHandler187) {
    ForwardEnter(r);
    FEN_CYCLES(2);
    r[2] = 0;
    r[3] = 0;
    FEN_CALL(WarpEntityToRandomTile);
    return ForwardReturn1(f, r);
}

// Status +0xC4 value 2.
FEN_FUNC(EffectHandler194) {
    ForwardEnter(r);
    FEN_CYCLES(1);
    r[2] = 0;
    FEN_CALL(SetStatusC4_A);
    return ForwardReturn1(f, r);
}

// Status +0xBF value 2, reported.
FEN_FUNC(EffectHandler196) {
    ForwardEnter(r);
    FEN_CYCLES(2);
    r[2] = 1;
    r[3] = 0;
    FEN_CALL(SetStatusBF_A);
    return ForwardReturn1(f, r);
}

// Status +0xBF value 3, reported.
FEN_FUNC(EffectHandler197) {
    ForwardEnter(r);
    FEN_CYCLES(2);
    r[2] = 1;
    r[3] = 0;
    FEN_CALL(SetStatusBF_D);
    return ForwardReturn1(f, r);
}

// A stage of the +0x28 pair raised by 2.
FEN_FUNC(EffectHandler215) { return RaiseStage28By2(f, r, kStage28Pool215); }

// A stage of the +0x24 pair lowered by 1, the block test on.
FEN_FUNC(EffectHandler217) { return LowerStage(f, r, kLower24Pool, true); }

// A stage of the +0x28 pair lowered by 1, the block test on.
FEN_FUNC(EffectHandler122) { return LowerStage(f, r, kLower28Pool, false); }

// Status +0xD5 value 6.
FEN_FUNC(EffectHandler225) {
    ForwardEnter(r);
    FEN_CALL(SetStatusD5To6);
    return ForwardReturn1(f, r);
}

// Status +0xBD value 5 for a rolled number of turns on a party-side target,
// one or two by a coin toss on another.
FEN_FUNC(EffectHandler232) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataSide) == 0) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = fen::Ld32(r, kTurnsRatePool);
        r[2] = 0;
        FEN_CALL(StreamRandChance);
        FEN_CYCLES(1);
        r[2] = r[0];
    } else {
        FEN_CYCLES(1);
        r[0] = kTurnsCoinPercent;
        FEN_CALL(StreamRandPercent);
        FEN_CYCLES(3);
        r[2] = r[0] != 0 ? 1 : 2;
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(SetStatusBD_D);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
