// Matchup classes: the two rules around type byte 14 and the classes of a
// target's two type bytes against an action's type number (2 neutral, 0 no
// effect) combined through a 4 x 4 word table.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kCombineTablePool = 0x0230AB54; // s32 [4][4]
constexpr u32 kBypassStatePool = 0x0230ABEC;  // the ModeState pointer word
constexpr u32 kNulledStatePool = 0x0230AB50;  // the same
constexpr u32 kClassTablePool = 0x0230AD00;   // s16 [k][18] by type number and type byte
constexpr u32 kClassTableRow = 36;
constexpr u32 kGuardedByte = 14;
constexpr u32 kBitNoNull = 69, kConditionBypass = 87;
constexpr u32 kBitRule11 = 70, kType11 = 11, kType11Byte = 16, kType9 = 9, kType9Byte = 10;
constexpr u32 kClassNeutral = 2;

u32 TypeByte(u32* r, u32 target, u32 i) { return fen::Ld8(r, fen::Ld32(r, target + kEntData) + kDataKindBytes + i); }
bool Type1Or7(u32 type) { return type == 1 || type == 7; }
void SetBreakdownByte(u32* r, u32 pool, u32 field) {
    fen::St8(r, fen::Ld32(r, fen::Ld32(r, pool)) + kMsOutcomeBreakdown + field, 1);
}
} // namespace

// 1 (noting it in the breakdown) when the user's condition 87 keeps the class
// of a type byte 14 against type number 1 or 7.
FEN_FUNC(MatchupBypassCheck) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    for (r[7] = 0; r[7] < 2; r[7]++) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kConditionBypass;
        FEN_CALL(EntityHasCondition);
        FEN_CYCLES(4);
        if (r[0] != 0 && TypeByte(r, r[5], r[7]) == kGuardedByte && Type1Or7(r[6])) {
            FEN_CYCLES(4);
            SetBreakdownByte(r, kBypassStatePool, kObBypassed);
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

FEN_FUNC(TypeIs1Or7) {
    FEN_CYCLES(4);
    r[0] = Type1Or7(r[0]) ? 1 : 0;
    FEN_RETURN_LR();
}

// 1 when the class of type byte r2 (of value 14) is to be forced to 0: not
// when the target's byte +0xFE or the user's bit 69 is set.
FEN_FUNC(MatchupNullCheck) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[3] = fen::Ld32(r, r[1] + kEntData);
    if (fen::Ld8(r, r[3] + kDataKindBytes + r[2]) != kGuardedByte || fen::Ld8(r, r[3] + kDataFlagFE) != 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[1] = kBitNoNull;
    FEN_CALL(EntityBit228Test_at_0230A9B8);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 0 : 1;
    FEN_POP_RETURN(kR4);
}

// The class (s16) of the target's type byte r2 against type number r3: two
// overrides for types 11 and 9 before the class table.
FEN_FUNC(MatchupClass) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[3];
    r[7] = TypeByte(r, r[5], r[2]);
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataStatusF5) == 1 ? 1 : 0;
    if (r[0] == 0) {
        r[0] = r[4];
        r[1] = kBitRule11;
        FEN_CALL(EntityBit228Test_at_0230A9B8);
        FEN_CYCLES(2);
    }
    if (r[0] != 0 && r[6] == kType11 && r[7] == kType11Byte) {
        FEN_CYCLES(2);
        r[0] = kClassNeutral;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    if (r[6] == kType9) {
        FEN_CALL(ModeByte12AFC);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            if (r[7] == kType9Byte) {
                r[0] = kClassNeutral;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
            }
        } else {
            r[0] = r[5];
            FEN_CALL(EntityStatusF7Is1);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = 0;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
            }
        }
    }
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, fen::Ld32(r, kClassTablePool) + kClassTableRow * r[6] + 2 * r[7]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The combination table's word for the classes of the target's two type
// bytes against type number r2.
FEN_FUNC(MatchupFactor) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 8; // the two classes, s16 each
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(MatchupBypassCheck);
    FEN_CYCLES(2);
    r[7] = r[0];
    for (r[8] = 0; r[8] < 2; r[8]++) {
        FEN_CYCLES(3);
        r[9] = 1;
        if (r[7] == 0) {
            r[0] = r[6];
            FEN_CALL(TypeIs1Or7);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = r[4];
                r[1] = r[5];
                r[2] = r[8];
                FEN_CALL(MatchupNullCheck);
                FEN_CYCLES(2);
                if (r[0] != 0) {
                    r[9] = 0;
                    fen::St16(r, r[fen::SP] + 2 * r[8], 0);
                    SetBreakdownByte(r, kNulledStatePool, kObNulled);
                }
            }
        }
        if (r[9] != 0) {
            FEN_CYCLES(5);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = r[8];
            r[3] = r[6];
            FEN_CALL(MatchupClass);
            fen::St16(r, r[fen::SP] + 2 * r[8], r[0]);
        }
    }
    FEN_CYCLES(7);
    r[0] = fen::LdS16(r, r[fen::SP]);
    r[1] = fen::LdS16(r, r[fen::SP] + 2);
    r[0] = fen::Ld32(r, fen::Ld32(r, kCombineTablePool) + fen::Lsl(r[0], 4) + fen::Lsl(r[1], 2));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
