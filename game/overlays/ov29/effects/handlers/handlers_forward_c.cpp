// Effect handlers that hand the whole effect to one routine with the common
// handler arguments and report 1 whatever it did; one jumps to a routine the
// game's data names, one wraps another handler with the log muted, one does
// nothing on the user itself. Two have no caller in the translated code and
// are reached through the registry only.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kReport = 1, kSetNotTest = 0;
constexpr u32 kD5Value = 15;
constexpr u32 kForwardTargetPool421 = 0x0232E74C;

// A +0xD8 setter with its message on, setting rather than testing.
void SetD8Reported(u32* r) {
    FEN_CYCLES(2);
    r[2] = kReport;
    r[3] = kSetNotTest;
}
} // namespace

// The target hurled onto a tile.
FEN_FUNC(EffectHandler50) {
    ForwardEnter(r);
    FEN_CALL(HurlEntity);
    return ForwardReturn1(f, r);
}

// Status +0xEF value 3.
FEN_FUNC(EffectHandler407) {
    ForwardEnter(r);
    FEN_CALL(SetStatusEFTo3);
    return ForwardReturn1(f, r);
}

// Flag +0xFB with the view redrawn.
FEN_FUNC(EffectHandler409) {
    ForwardEnter(r);
    FEN_CALL(SetStatusFB);
    return ForwardReturn1(f, r);
}

// Status +0xEE value 1.
FEN_FUNC(EffectHandler410) {
    ForwardEnter(r);
    FEN_CALL(SetStatusEETo1);
    return ForwardReturn1(f, r);
}

// Status +0xEE value 2.
FEN_FUNC(EffectHandler412) {
    ForwardEnter(r);
    FEN_CALL(SetStatusEETo2);
    return ForwardReturn1(f, r);
}

// Status +0xD5 value 16.
FEN_FUNC(EffectHandler434) {
    ForwardEnter(r);
    FEN_CALL(SetStatusD5To16);
    return ForwardReturn1(f, r);
}

// Status +0xD8 value 4.
FEN_FUNC(EffectHandler438) {
    ForwardEnter(r);
    SetD8Reported(r);
    FEN_CALL(SetStatusD8To4);
    return ForwardReturn1(f, r);
}

// Status +0xD5 value 17.
FEN_FUNC(EffectHandler447) {
    ForwardEnter(r);
    FEN_CALL(SetStatusD5To17);
    return ForwardReturn1(f, r);
}

// Status +0xD8 value 5.
FEN_FUNC(EffectHandler450) {
    ForwardEnter(r);
    SetD8Reported(r);
    FEN_CALL(SetStatusD8To5);
    return ForwardReturn1(f, r);
}

// The user's statuses passed to another entity; nothing on the user itself.
FEN_FUNC(EffectHandler464) {
    ForwardEnter(r);
    FEN_CYCLES(1);
    fen::Subs(r, r[0], r[1]);
    if (!fen::EQ(r)) {
        FEN_CYCLES(2);
        r[2] = 0;
        r[3] = 0;
        FEN_CALL(PassStatusesToTarget);
    }
    return ForwardReturn1(f, r);
}

// Status +0xD8 value 6.
FEN_FUNC(EffectHandler466) {
    ForwardEnter(r);
    SetD8Reported(r);
    FEN_CALL(SetStatusD8To6);
    return ForwardReturn1(f, r);
}

// The mode's once-only flag +0x12AFC.
FEN_FUNC(EffectHandler478) {
    ForwardEnter(r);
    FEN_CALL(OnceFlag12AFCAction);
    return ForwardReturn1(f, r);
}

// Status +0xF7.
FEN_FUNC(EffectHandler493) {
    ForwardEnter(r);
    FEN_CALL(SetStatusF7);
    return ForwardReturn1(f, r);
}

// A stack of the +0x119 or the +0x114 counters, by a coin toss.
FEN_FUNC(EffectHandler499) {
    ForwardEnter(r);
    FEN_CALL(SetStatus114Or119);
    return ForwardReturn1(f, r);
}

// The user's own stage and factor pairs exchanged, with the user's message.
FEN_FUNC(Ov29EffectHandler_0232E0E4) {
    ForwardEnter(r);
    FEN_CYCLES(1);
    r[2] = kReport;
    FEN_CALL(SwapOwnWordsAndHalfwords);
    return ForwardReturn1(f, r);
}

// Status +0xD5 value 15.
FEN_FUNC(Ov29EffectHandler_0232E48C) {
    ForwardEnter(r);
    FEN_CYCLES(1);
    r[2] = kD5Value;
    FEN_CALL(SetStatusD5ToValue);
    return ForwardReturn1(f, r);
}

// Status +0x104 value 1.
FEN_FUNC(EffectHandler427) {
    ForwardEnter(r);
    FEN_CALL(SetStatus104To1);
    return ForwardReturn1(f, r);
}

// The whole call handed on: the routine returns to the dispatcher itself.
FEN_FUNC(EffectHandler421) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kForwardTargetPool421));
}

// Effect 378's handler run with the message log muted.
FEN_FUNC(EffectHandler422) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = 1;
    FEN_CALL_NTH(SetLogMuteA, 1);
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[7];
    FEN_CALL(EffectHandler378);
    FEN_CYCLES(2);
    r[4] = r[0];
    r[0] = 0;
    FEN_CALL_NTH(SetLogMuteA, 2);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
