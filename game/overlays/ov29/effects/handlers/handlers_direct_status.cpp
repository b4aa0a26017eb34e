// Effect handlers that change a status or a stat of the target (or the user)
// without the shared hit: one or two setters with fixed arguments, and the
// effect counts as done whatever they decide; the setters report refusals
// through their own messages.
#include "game/declarations/ov29.h"
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
// Factors in 1/256 units.
constexpr u32 kHalveFactor = 0x80, kQuarterFactor = 0x40;
constexpr u32 kD2Value19 = 12, kD2Value61 = 1, kD5Value38 = 4;
constexpr u32 kFeValueMatch = 122, kFeValueOther = 81;
} // namespace

// Lowers a stage of the target's third pair (its index in the game's data) by 1.
FEN_FUNC(EffectHandler10) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[2] = Variable(r, 0x023260A4);
    r[3] = 1;
    FEN_CALL(LowerTargetHalfword2C);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Halves one of the target's first pair of factors (index in the game's data).
FEN_FUNC(EffectHandler11) {
    FEN_CYCLES(7);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 1);
    r[2] = Variable(r, 0x023260CC);
    r[3] = kHalveFactor;
    FEN_CALL(ScaleTargetWord34);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// Clears the target's statuses, with the follow-up check.
FEN_FUNC(EffectHandler15) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[2] = 1;
    r[3] = 0;
    FEN_CALL(ApplyStatusSetterA);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Status +0xD0 value 6 on the target.
FEN_FUNC(EffectHandler17) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[2] = 0;
    FEN_CALL(SetStatusD0To6);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

namespace {
// Status +0xD2 with `value` on the target, announced by the text whose id is
// the pool word.
fen::Flow SetD2WithText(fen::Frame& f, u32* r, u32 textPool, u32 value) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    r[0] = fen::Ld32(r, textPool);
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[0]);
    r[0] = r[6];
    r[1] = r[5];
    r[2] = value;
    r[3] = r[4];
    FEN_CALL(SetStatusD2);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
} // namespace

// Status +0xD2 value 12 with its text.
FEN_FUNC(EffectHandler19) { return SetD2WithText(f, r, 0x02326260, kD2Value19); }

// A level of the +0x119 status bytes on the target.
FEN_FUNC(EffectHandler23) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[2] = 1;
    r[3] = 1;
    FEN_CALL(SetStatus119);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

namespace {
// Status +0xD0 value 2, then a stage of the target's first pair (index in
// the game's data) raised by `amount`; the raise runs whatever the status did.
fen::Flow SetD0ThenRaise24(fen::Frame& f, u32* r, u32 indexPool, u32 amount) {
    FEN_CYCLES(7);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[2] = 1;
    r[3] = 0;
    FEN_CALL(SetStatusD0_D);
    FEN_CYCLES(6);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = Variable(r, indexPool);
    r[3] = amount;
    FEN_CALL(RaiseTargetHalfword24);
    r[0] = 1;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}
} // namespace

// Status +0xD0 value 2, then a first-pair stage raised by 2.
FEN_FUNC(EffectHandler24) { return SetD0ThenRaise24(f, r, 0x023265A0, 2); }

// Quarters one of the target's second pair of factors (index in the game's data).
FEN_FUNC(EffectHandler27) {
    FEN_CYCLES(7);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 1);
    r[2] = Variable(r, 0x0232666C);
    r[3] = kQuarterFactor;
    FEN_CALL(ScaleTargetWord3C);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// Lowers a stage of the target's second pair (index in the game's data) by 2.
FEN_FUNC(EffectHandler33) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 1);
    fen::OutArg(r, 1, 1);
    r[2] = Variable(r, 0x02326808);
    r[3] = 2;
    FEN_CALL(AdjustTargetHalfword28);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// Status +0xEC value 4 on the target.
FEN_FUNC(EffectHandler74) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(SetStatusECTo4);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Status +0xEC value 2 with a count rolled on the target's rate.
FEN_FUNC(EffectHandler37) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[0] = r[1];
    r[1] = fen::Ld32(r, 0x02326904);
    r[2] = 1;
    FEN_CALL(StreamRandChance);
    FEN_CYCLES(6);
    r[2] = r[0];
    r[0] = r[5];
    r[1] = r[4];
    r[3] = 0;
    FEN_CALL(SetStatusECTo2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Ends the target's +0xC4 value 1, then status +0xD5 value 11.
FEN_FUNC(EffectHandler40) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    FEN_CALL(ClearStatusC4One);
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL(SetStatusD5To11);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The user spends itself down to 1 point to quarter two of the target's
// first-pair factors (indices in the game's data), and asks to be warped
// when the use ends.
FEN_FUNC(EffectHandler43) {
    FEN_CYCLES(10);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[5] = r[0];
    r[4] = r[1];
    r[2] = fen::Ld32(r, r[5] + kEntData);
    fen::St16(r, r[2] + kDataPoints, 1);
    fen::OutArg(r, 0, 1);
    r[2] = Variable(r, 0x02326A6C);
    r[3] = kQuarterFactor;
    FEN_CALL_NTH(ScaleTargetWord34, 1);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, 1);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = Variable(r, 0x02326A70);
    r[3] = kQuarterFactor;
    FEN_CALL_NTH(ScaleTargetWord34, 2);
    FEN_CYCLES(5);
    fen::St8(r, fen::Ld32(r, r[5] + kEntData) + kDataWarpRequest, 1);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Status +0xD0 value 2, then a first-pair stage raised by 1.
FEN_FUNC(EffectHandler45) { return SetD0ThenRaise24(f, r, 0x02326B20, 1); }

// Continues in the routine the pool word names with r2 = 1: its result is
// the effect's.
FEN_FUNC(EffectHandler49) {
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, 0x02326CB0);
    r[2] = 1;
    FEN_JUMP(r[12]);
}

// Status +0xD5 value 4 on the target.
FEN_FUNC(EffectHandler38) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[2] = kD5Value38;
    FEN_CALL(SetStatusD5ToValue);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Flag +0xFE on the target; the one effect id of the pool word passes the
// stronger value.
FEN_FUNC(EffectHandler54) {
    FEN_CYCLES(7);
    fen::Push(r, kR3 | kLr);
    fen::Subs(r, fen::Ld16(r, r[2] + kEeEffectId), fen::Ld32(r, 0x02326E00));
    r[2] = fen::EQ(r) ? kFeValueMatch : kFeValueOther;
    r[3] = 0;
    FEN_CALL(SetStatusFETo1);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Raises a stage of the target's third pair (index in the game's data) by 1.
FEN_FUNC(EffectHandler56) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[2] = Variable(r, 0x02326E1C);
    FEN_CALL(RaiseTargetHalfword2C);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Raises a stage of the target's second pair (index in the game's data) by 1.
FEN_FUNC(EffectHandler58) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[2] = Variable(r, 0x02326E7C);
    r[3] = 1;
    FEN_CALL(RaiseTargetHalfword28);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Status +0xBF value 4 on the target, reported.
FEN_FUNC(EffectHandler59) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[2] = 1;
    r[3] = 0;
    FEN_CALL(SetStatusBF_C);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Raises a stage of the target's first pair (index in the game's data) by 1.
FEN_FUNC(EffectHandler55) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[2] = Variable(r, 0x02326EB4);
    r[3] = 1;
    FEN_CALL(RaiseTargetHalfword24);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Status +0xD2 value 1 with its text.
FEN_FUNC(EffectHandler61) { return SetD2WithText(f, r, 0x02326F88, kD2Value61); }
