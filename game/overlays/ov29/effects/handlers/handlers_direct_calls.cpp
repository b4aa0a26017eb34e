// Effect handlers that call the status, stage and points routines directly,
// without the shared hit, sometimes after working out an argument; each
// counts as done whatever the routine decides (the routines report their
// refusals through their own messages).
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kD2Value128 = 11;

// `Setter`(r0, r1, index, amount, stacked check flag 1 and check argument
// 1): a stage adjuster of the target, its two stack words below SP.
#define ADJUST_STAGE(Setter, nth, indexValue, amount) \
    do {                                              \
        fen::OutArg(r, 0, 1);                         \
        fen::OutArg(r, 1, 1);                         \
        r[2] = (indexValue);                          \
        r[3] = (amount);                              \
        FEN_CALL_NTH(Setter, nth);                    \
    } while (0)

// A handler that only calls `Setter` with the registers it received.
#define AS_RECEIVED(Setter)      \
    do {                         \
        FEN_CYCLES(4);           \
        fen::Push(r, kR3 | kLr); \
        FEN_CALL(Setter);        \
        r[0] = 1;                \
        FEN_POP_RETURN(kR3);     \
    } while (0)
} // namespace

// Lowers a stage of the target's second pair (index in the game's data) by 3.
FEN_FUNC(EffectHandler83) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    ADJUST_STAGE(AdjustTargetHalfword28, 1, Variable(r, 0x023276E4), 3);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// Lowers the same stage of the target's first and second pairs by 1 each;
// the index is the second word of the game's record, read once.
FEN_FUNC(EffectHandler85) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[6] = r[0];
    r[5] = r[1];
    r[4] = fen::Ld32(r, fen::Ld32(r, 0x02327740) + 4);
    ADJUST_STAGE(AdjustTargetHalfword24, 1, r[4], 1);
    FEN_CYCLES(8);
    r[0] = r[6];
    r[1] = r[5];
    ADJUST_STAGE(AdjustTargetHalfword28, 1, r[4], 1);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Status +0xC4 value 2 on the target; r3 goes on as received (not read).
FEN_FUNC(EffectHandler86) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[2] = 0;
    FEN_CALL(SetStatusC4_A);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Every stage and factor of the target back to neutral, reported.
FEN_FUNC(EffectHandler88) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[2] = 1;
    FEN_CALL(ResetStageFields);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Restores the target's points by the amount the user's action-tile code
// picks from the game's table (the code is the table's index unchecked:
// the table covers every code the grid mode has).
FEN_FUNC(EffectHandler94) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[5] = r[0];
    r[4] = r[1];
    FEN_CALL(AmbientIndexFor);
    FEN_CYCLES(9);
    r[1] = fen::Ld32(r, 0x02327924);
    r[2] = fen::LdS16(r, r[1] + fen::Lsl(r[0], 1));
    r[12] = 1;
    fen::OutArg(r, 0, r[12]);
    r[0] = r[5];
    r[1] = r[4];
    r[3] = 0;
    FEN_CALL(AdjustEntityPoints);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// One level of the target's +0x114 stack, its duration rolled, reported.
FEN_FUNC(EffectHandler95) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[2] = 0;
    r[3] = 1;
    FEN_CALL(StatusSetterForward);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Status +0xEC value 1 for a count rolled on the target's rate (rolled even
// when the status is then refused).
FEN_FUNC(EffectHandler98) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[0] = r[1];
    r[1] = fen::Ld32(r, 0x023279E0);
    r[2] = 0;
    FEN_CALL(StreamRandChance);
    FEN_CYCLES(5);
    r[2] = r[0];
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL(SetStatusECTo1);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Raises two stages of the target's second pair (indices in the game's
// data, from two records) by 1 each.
FEN_FUNC(EffectHandler99) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[2] = Variable(r, 0x02327A20);
    r[3] = 1;
    FEN_CALL_NTH(RaiseTargetHalfword28, 1);
    FEN_CYCLES(6);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = Variable(r, 0x02327A24);
    r[3] = 1;
    FEN_CALL_NTH(RaiseTargetHalfword28, 2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Status +0xD5 value 9.
FEN_FUNC(EffectHandler104) { AS_RECEIVED(SetStatusD5To9); }

// A level of the +0x119 status bytes on the target.
FEN_FUNC(EffectHandler106) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[2] = 1;
    r[3] = 1;
    FEN_CALL(SetStatus119);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Status +0xBD value 2.
FEN_FUNC(EffectHandler112) { AS_RECEIVED(SetStatusBD_A); }

// Restores half the target's maximum points (the maximum capped by the pool
// word first, the half rounded toward zero).
FEN_FUNC(EffectHandler117) {
    FEN_CYCLES(12);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    r[12] = fen::Ld32(r, r[1] + kEntData);
    r[2] = fen::LdS16(r, r[12] + kDataBonusMax) + fen::LdS16(r, r[12] + kDataBaseMax);
    r[12] = fen::Ld32(r, 0x02328070);
    fen::Subs(r, r[2], r[12]);
    if (fen::GE(r)) r[2] = r[12];
    r[2] = fen::DivPow2(r[2], 1);
    r[12] = 1;
    fen::OutArg(r, 0, r[12]);
    r[3] = 0;
    FEN_CALL(AdjustEntityPoints);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// The area strike around the target's own tile, with the effect's
// definition byte +2 and outcome id.
FEN_FUNC(EffectHandler123) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[8] = r[0];
    r[7] = r[1];
    r[6] = r[2];
    r[5] = r[3];
    r[0] = r[2];
    FEN_CALL(DefByteAt2);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[0] = r[6];
    r[1] = r[5];
    FEN_CALL(EffectOutcomeId);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, r[4]);
    fen::OutArg(r, 1, r[0]);
    r[0] = r[8];
    r[1] = r[7];
    r[2] = r[7] + kEntTileX;
    r[3] = 1;
    FEN_CALL(PatternTileStrike);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Status +0xBF value 4 on the target, reported.
FEN_FUNC(EffectHandler124) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[2] = 1;
    r[3] = 0;
    FEN_CALL(SetStatusBF_C);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Status +0xD2 value 11 with its text, then a stage of the target's second
// pair (index in the game's data) raised by 1.
FEN_FUNC(EffectHandler128) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    r[0] = fen::Ld32(r, 0x02328320);
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[0]);
    r[0] = r[6];
    r[1] = r[5];
    r[2] = kD2Value128;
    r[3] = r[4];
    FEN_CALL(SetStatusD2);
    FEN_CYCLES(6);
    r[0] = r[6];
    r[1] = r[5];
    r[2] = Variable(r, 0x02328324);
    r[3] = 1;
    FEN_CALL(RaiseTargetHalfword28);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Status +0xD5 value 14.
FEN_FUNC(EffectHandler130) { AS_RECEIVED(SetStatusD5To14); }

// Status +0xD5 value 2.
FEN_FUNC(EffectHandler134) { AS_RECEIVED(SetStatusD5To2); }

// Lowers a stage of the target's third pair (index in the game's data) by 1.
FEN_FUNC(EffectHandler142) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[2] = Variable(r, 0x02328A70);
    r[3] = 1;
    FEN_CALL(LowerTargetHalfword2C);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Raises a stage of the target's first pair (index in the game's data) by 1.
FEN_FUNC(EffectHandler148) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[2] = Variable(r, 0x02328AFC);
    r[3] = 1;
    FEN_CALL(RaiseTargetHalfword24);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

#undef ADJUST_STAGE
#undef AS_RECEIVED
