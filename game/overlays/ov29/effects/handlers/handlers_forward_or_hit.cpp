// Effect handlers with no logic of their own: most hand the effect to one
// status, stage or position routine (two stage raises in a row for two of
// them) and report 1 whatever it did; three only let the effect hit through
// the shared hit.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kStagePool265 = 0x0232AF9C, kStagePool319 = 0x0232B924;
constexpr u32 kRatePool266 = 0x0232AFEC;
constexpr u32 kStagePool267 = 0x0232B020, kStagePool288 = 0x0232B5E4, kStagePool302 = 0x0232B7FC;
constexpr u32 kStageByOne = 1, kStageByTwo = 2;

// push {r4, r5, lr} above a word that keeps the stage index: both stage
// raises of the target by one, with the same index.
fen::Flow RaiseBothStages(fen::Frame& f, u32* r, u32 indexPool) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 4;
    r[4] = r[0];
    r[5] = r[1];
    fen::St32(r, r[fen::SP], Variable(r, indexPool));
    r[2] = fen::Ld32(r, r[fen::SP]);
    r[3] = kStageByOne;
    FEN_CALL(RaiseTargetHalfword24);
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, r[fen::SP]);
    r[3] = kStageByOne;
    FEN_CALL(RaiseTargetHalfword28);
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5);
}

// push {r3, lr}, the pass-through value as the stacked argument: the hit,
// reported as 1 or 0, or as 1 whatever it did.
fen::Flow HitOnly(fen::Frame& f, u32* r, bool always1) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, r[3]);
    r[3] = kPlainPower;
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(4);
    r[0] = always1 || r[0] != 0 ? 1 : 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}
} // namespace

// Id 233: status +0xC4 value 5.
FEN_FUNC(EffectHandler233) {
    ForwardEnter(r);
    FEN_CALL(SetStatusC4_5);
    return ForwardReturn1(f, r);
}

// Id 237: status +0xD8 value 1, with its message.
FEN_FUNC(EffectHandler237) {
    ForwardEnter(r);
    FEN_CYCLES(2);
    r[2] = 1;
    r[3] = 0;
    FEN_CALL(SetStatusD8To1);
    return ForwardReturn1(f, r);
}

// Ids 238, 239, 242, 453, 455 and 494 (and the copy at id 314): the hit alone.
FEN_FUNC(EffectHandler238) { return HitOnly(f, r, false); }
FEN_ALSO_AT(EffectHandler238, 0x0232B8B0, 29, 0);

// Ids 256 and 317: status +0xEC value 3.
FEN_FUNC(EffectHandler256) {
    ForwardEnter(r);
    FEN_CALL(SetStatusECTo3);
    return ForwardReturn1(f, r);
}

// Id 259: status +0xD5 value 3.
FEN_FUNC(EffectHandler259) {
    ForwardEnter(r);
    FEN_CALL(SetStatusD5To3);
    return ForwardReturn1(f, r);
}

// Id 265: both stages of the game's index raised by one.
FEN_FUNC(EffectHandler265) { return RaiseBothStages(f, r, kStagePool265); }

// Ids 266, 379 and 429: status +0xD0 value 3 for the turns drawn for the target.
FEN_FUNC(EffectHandler266) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    r[1] = fen::Ld32(r, kRatePool266);
    r[2] = 1;
    FEN_CALL(StreamRandChance);
    FEN_CYCLES(7);
    r[3] = r[0];
    fen::OutArg(r, 0, 1);
    fen::OutArg(r, 1, 0);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 1;
    FEN_CALL(SetStatusD0_A);
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Id 267: the target's stage of the game's index lowered by two.
FEN_FUNC(EffectHandler267) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 1);
    fen::OutArg(r, 1, 1);
    r[2] = Variable(r, kStagePool267);
    r[3] = kStageByTwo;
    FEN_CALL(AdjustTargetHalfword24);
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// Ids 268, 284 and 368: the target pushed along the way the user faces.
FEN_FUNC(EffectHandler268) {
    ForwardEnter(r);
    FEN_CYCLES(2);
    r[2] = fen::Ld8(r, fen::Ld32(r, r[0] + kEntData) + kDataDirection);
    FEN_CALL(KnockBackEntity);
    return ForwardReturn1(f, r);
}

// Id 281: status +0xBF value 4, with its message.
FEN_FUNC(EffectHandler281) {
    ForwardEnter(r);
    FEN_CYCLES(2);
    r[2] = 1;
    r[3] = 0;
    FEN_CALL(SetStatusBF_C);
    return ForwardReturn1(f, r);
}

// Id 288: the target's first-pair stage of the game's index raised by two.
FEN_FUNC(EffectHandler288) {
    ForwardEnter(r);
    FEN_CYCLES(2);
    r[2] = Variable(r, kStagePool288);
    r[3] = kStageByTwo;
    FEN_CALL(RaiseTargetHalfword24);
    return ForwardReturn1(f, r);
}

// Id 293: status +0x106 on the target.
FEN_FUNC(EffectHandler293) {
    ForwardEnter(r);
    FEN_CYCLES(1);
    r[2] = 0;
    FEN_CALL(StatusSetterE);
    return ForwardReturn1(f, r);
}

// Id 294: the user and the target bound by +0xC4 values 3 and 4.
FEN_FUNC(EffectHandler294) {
    ForwardEnter(r);
    FEN_CALL(SetStatusC4_Link);
    return ForwardReturn1(f, r);
}

// Id 298: status +0xD5 value 5.
FEN_FUNC(EffectHandler298) {
    ForwardEnter(r);
    FEN_CALL(SetStatusD5To5);
    return ForwardReturn1(f, r);
}

// Ids 301 and 305: status +0xD5 value 7.
FEN_FUNC(EffectHandler301) {
    ForwardEnter(r);
    FEN_CALL(SetStatusD5To7);
    return ForwardReturn1(f, r);
}

// Id 302: the target's second-pair stage of the game's index raised by one.
FEN_FUNC(EffectHandler302) {
    ForwardEnter(r);
    FEN_CYCLES(2);
    r[2] = Variable(r, kStagePool302);
    r[3] = kStageByOne;
    FEN_CALL(RaiseTargetHalfword28);
    return ForwardReturn1(f, r);
}

// Ids 102, 304 and 380: status +0xD8 value 2 with cause 1, with its message.
FEN_FUNC(EffectHandler102) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 0);
    r[2] = 1;
    r[3] = 1;
    FEN_CALL(SetStatusD8To2);
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// Id 313: the user's +0xE0 value 2 linked to the target.
FEN_FUNC(EffectHandler313) {
    ForwardEnter(r);
    FEN_CALL(SetStatusE0Linked);
    return ForwardReturn1(f, r);
}

// Id 316: status +0xD5 value 8.
FEN_FUNC(EffectHandler316) {
    ForwardEnter(r);
    FEN_CALL(SetStatusD5To8);
    return ForwardReturn1(f, r);
}

// Id 319: as id 265 with its own index.
FEN_FUNC(EffectHandler319) { return RaiseBothStages(f, r, kStagePool319); }

// Id 324: the hit, reported as 1 whether it landed or not.
FEN_FUNC(EffectHandler324) { return HitOnly(f, r, true); }
