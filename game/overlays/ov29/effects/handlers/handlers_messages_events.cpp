// Effect handlers whose effect lies outside the entity records: a message
// alone (the effect counts as not taken place), a forward to a routine the
// game's data names, and the grid mode's event fields.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kEventIdFirst = 0xD4; // 212 rolls the first counter, 307 the second
constexpr u32 kForwardTargetPool = 0x0232A054;
constexpr u32 kEventValuePool = 0x0232A270, kModeBlockPool = 0x0232A274, kEventRefusedTextPool = 0x0232A278;
constexpr u32 kMessageTextPool227 = 0x0232A33C, kMessageTextPool229 = 0x0232A410;
constexpr u32 kEventValueField = kMsEventHalvesCD3A + 2;

// LogMessageIfSeen2(user, target, the pool's text); result 0.
fen::Flow MessageOnly(fen::Frame& f, u32* r, u32 textPool) {
    ForwardEnter(r);
    FEN_CYCLES(1);
    r[2] = fen::Ld32(r, textPool);
    FEN_CALL(LogMessageIfSeen2);
    FEN_CYCLES(3);
    r[0] = 0;
    FEN_POP_RETURN(kR3);
}
} // namespace

// One of the mode's two event counters rolled anew.
FEN_FUNC(EffectHandler212) {
    ForwardEnter(r);
    FEN_CYCLES(4);
    fen::Subs(r, fen::Ld16(r, r[2] + kEeEffectId), kEventIdFirst);
    r[0] = fen::EQ(r) ? 0 : 1;
    FEN_CALL(AmbientCounterStart);
    return ForwardReturn1(f, r);
}

// The whole call handed on: the routine returns to the dispatcher itself.
FEN_FUNC(EffectHandler214) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kForwardTargetPool));
}

// The event value written into the mode's fields, then its event sequence.
FEN_FUNC(EffectHandler223) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CYCLES(9);
    r[3] = VariableS16(r, kEventValuePool);
    r[12] = Variable(r, kModeBlockPool);
    fen::St16(r, r[12] + kEventValueField, r[3]);
    r[0] = 1;
    r[1] = 0;
    r[2] = r[12] + kMsEventBlock;
    FEN_CALL(AmbientTurnUpdate);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kEventRefusedTextPool);
        FEN_CALL(LogMessageIfSeen2);
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(EffectHandler227) { return MessageOnly(f, r, kMessageTextPool227); }

FEN_FUNC(EffectHandler229) { return MessageOnly(f, r, kMessageTextPool229); }
