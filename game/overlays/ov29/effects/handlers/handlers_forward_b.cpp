// Effect handlers whose whole work is one routine of another part (a status
// setter, a points, position or grid routine), sometimes with a mark on the
// user or a second setter; they fix the arguments and the result the
// dispatcher sees.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kStage24Pool343 = 0x0232C060;
constexpr u32 kD5Value365 = 10;
constexpr u32 kSwapWithMessage = 1;
constexpr u32 kWarpMode375 = 1;
constexpr u32 kTurnsRatePool381 = 0x0232C6EC;
constexpr u32 kOwnDirection = 8;
constexpr u32 kPowerPool394 = 0x0232CE78;
constexpr u32 kMessageTextPool395 = 0x0232CE90;
constexpr u32 kGaugeAmountPool398 = 0x0232CF70;

} // namespace

// Status +0xE0 value 1 linking the target to the user, then the user marked.
FEN_FUNC(EffectHandler329) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[2] = 1;
    r[3] = 0;
    FEN_CALL(SetStatusE0To1);
    MarkUser(r, r[4]);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Status +0xD8 value 3.
FEN_FUNC(EffectHandler334) {
    ForwardEnter(r);
    FEN_CALL(SetStatusD8To3);
    return ForwardReturn1(f, r);
}

// Status +0xD5 value 1.
FEN_FUNC(EffectHandler338) {
    ForwardEnter(r);
    FEN_CALL(SetStatusD5To1);
    return ForwardReturn1(f, r);
}

// A stage raised by 1, then a stack of the +0x114 counters.
FEN_FUNC(EffectHandler343) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[2] = Variable(r, kStage24Pool343);
    r[3] = 1;
    FEN_CALL(RaiseTargetHalfword24);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 0;
    r[3] = 1;
    FEN_CALL(StatusSetterForward);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The objects around the user marked.
FEN_FUNC(EffectHandler363) {
    ForwardEnter(r);
    FEN_CALL(MarkKind2AroundEntity);
    return ForwardReturn1(f, r);
}

// Status +0xD5 value 10.
FEN_FUNC(EffectHandler365) {
    ForwardEnter(r);
    FEN_CYCLES(1);
    r[2] = kD5Value365;
    FEN_CALL(SetStatusD5ToValue);
    return ForwardReturn1(f, r);
}

// The user marked, then user and target change places.
FEN_FUNC(EffectHandler252) {
    ForwardEnter(r);
    MarkUser(r, r[0]);
    FEN_CYCLES(1);
    r[2] = kSwapWithMessage;
    FEN_CALL(SwapEntityPositions);
    return ForwardReturn1(f, r);
}

// The target warped by placement mode 1.
FEN_FUNC(EffectHandler375) {
    ForwardEnter(r);
    FEN_CYCLES(2);
    r[2] = kWarpMode375;
    r[3] = 0;
    FEN_CALL(WarpEntityToRandomTile);
    return ForwardReturn1(f, r);
}

// Status +0xBD for a rolled number of turns, with its message.
FEN_FUNC(EffectHandler381) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    r[1] = fen::Ld32(r, kTurnsRatePool381);
    r[2] = 1;
    FEN_CALL(StreamRandChance);
    FEN_CYCLES(4);
    r[2] = r[0];
    r[0] = r[4];
    r[1] = r[5];
    r[3] = 1;
    FEN_CALL(SetStatusBD_Turns);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Status +0xF3 value 1.
FEN_FUNC(EffectHandler384) {
    ForwardEnter(r);
    FEN_CYCLES(1);
    r[2] = 0;
    FEN_CALL(SetStatusF3To1);
    return ForwardReturn1(f, r);
}

// Flag +0xFA with the view redrawn.
FEN_FUNC(EffectHandler386) {
    ForwardEnter(r);
    FEN_CALL(SetStatusFA);
    return ForwardReturn1(f, r);
}

// Flag +0xF9 with the view redrawn.
FEN_FUNC(EffectHandler387) {
    ForwardEnter(r);
    FEN_CALL(SetStatusF9);
    return ForwardReturn1(f, r);
}

// A stack of the +0x119 counters, reported.
FEN_FUNC(EffectHandler371) {
    ForwardEnter(r);
    FEN_CYCLES(2);
    r[2] = 1;
    r[3] = 1;
    FEN_CALL(SetStatus119);
    return ForwardReturn1(f, r);
}

// The whole grid revealed.
FEN_FUNC(EffectHandler373) {
    ForwardEnter(r);
    FEN_CALL(RevealWholeGrid);
    return ForwardReturn1(f, r);
}

// Status +0xC4 value 6.
FEN_FUNC(EffectHandler374) {
    ForwardEnter(r);
    FEN_CALL(SetStatusC4_6);
    return ForwardReturn1(f, r);
}

// The target dashed along its own direction.
FEN_FUNC(EffectHandler376) {
    ForwardEnter(r);
    FEN_CYCLES(1);
    r[2] = kOwnDirection;
    FEN_CALL(DashEntity);
    return ForwardReturn1(f, r);
}

// The distant objects gathered around the user.
FEN_FUNC(EffectHandler377) {
    ForwardEnter(r);
    FEN_CALL(GatherDistantObjects);
    return ForwardReturn1(f, r);
}

// Terrain 2 turned into terrain 1.
FEN_FUNC(EffectHandler388) {
    ForwardEnter(r);
    FEN_CALL(ConvertTerrain2Tiles);
    return ForwardReturn1(f, r);
}

// Status +0xEF value 1 on the user, whoever the target.
FEN_FUNC(EffectHandler391) {
    ForwardEnter(r);
    FEN_CYCLES(1);
    r[1] = r[0];
    FEN_CALL(SetStatusEFTo1);
    return ForwardReturn1(f, r);
}

// The mode-wide byte +0x78D.
FEN_FUNC(EffectHandler393) {
    ForwardEnter(r);
    FEN_CALL(SetModeFlag78D);
    return ForwardReturn1(f, r);
}

// An outcome of a power from the game's data; 1 when it came to anything.
FEN_FUNC(EffectHandler394) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    fen::OutArg(r, 0, r[3]);
    r[3] = VariableS16(r, kPowerPool394);
    FEN_CALL(ResolveOutcomeSmallAndFinish);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}

// A message only: the effect counts as not taken place.
FEN_FUNC(EffectHandler395) {
    ForwardEnter(r);
    FEN_CYCLES(1);
    r[2] = fen::Ld32(r, kMessageTextPool395);
    FEN_CALL(LogMessageIfSeen2);
    FEN_CYCLES(3);
    r[0] = 0;
    FEN_POP_RETURN(kR3);
}

// Status +0xD0 value 4, reported.
FEN_FUNC(EffectHandler396) {
    ForwardEnter(r);
    FEN_CYCLES(2);
    r[2] = 1;
    r[3] = 0;
    FEN_CALL(SetStatusD0To4);
    return ForwardReturn1(f, r);
}

// The target's two numbers held as thousands lowered.
FEN_FUNC(EffectHandler398) {
    ForwardEnter(r);
    FEN_CYCLES(3);
    r[2] = VariableS16(r, kGaugeAmountPool398);
    r[3] = 0;
    FEN_CALL(LowerEntityGauge);
    return ForwardReturn1(f, r);
}

// The grid's terrain rebuilt.
FEN_FUNC(EffectHandler399) {
    ForwardEnter(r);
    FEN_CALL(RebuildGridTerrain);
    return ForwardReturn1(f, r);
}
