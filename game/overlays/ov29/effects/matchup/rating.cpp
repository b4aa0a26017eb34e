// The matchup rating: how an action of a type number would fare against a
// target, 0 to 5, by the rules of the matchup multiplier with integer
// doubling in place of its fixed-point factors and without any message.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kFactorListPool = 0x0230BBA0;  // four words by matchup class
constexpr u32 kRatingStatePool = 0x0230BBA4; // the ModeState pointer word
constexpr u32 kPointsBoundPool = 0x0230BBA8;
constexpr u32 kFactorFrame = 16;
constexpr u32 kRatingSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10;

constexpr u32 kCondAllType1 = 107, kCondLooksPast = 83;
constexpr u32 kType1 = 1, kType2 = 2, kType3 = 3, kType4 = 4, kType5 = 5, kType6 = 6, kType7 = 7, kType9 = 9,
              kType12 = 12;
constexpr u32 kTargetCond5 = 35, kTargetCond3 = 36, kTargetCond2Or6 = 2;
constexpr u32 kGuardedByte = 14;
constexpr u32 kNeutral = 2, kMostAboveNeutral = 3;
constexpr u32 kD2Doubles5 = 11;

// The type numbers whose rating doubles at low points, with the user's condition.
constexpr struct {
    u32 type, condition;
} kLowPointsBoosts[] = {{kType3, 16}, {kType4, 26}, {kType12, 67}, {kType2, 70}};

u32 RatingState(u32* r) { return fen::Ld32(r, fen::Ld32(r, kRatingStatePool)); }
} // namespace

// Rating of an action of type r2 by user r0 against target r1: 0 and 1 no
// effect, 2 neutral or reduced, 3 to 5 rising effectiveness.
FEN_FUNC(MatchupRating) {
    FEN_CYCLES(8);
    fen::Push(r, kRatingSaved | kLr);
    r[fen::SP] -= kFactorFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = 1; // n
    r[8] = 0; // type 1 or 7
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02308FBC);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = 1;
        r[fen::SP] += kFactorFrame;
        FEN_POP_RETURN(kRatingSaved);
    }
    r[0] = r[4];
    r[1] = kCondAllType1;
    FEN_CALL_NTH(EntityHasCondition, 1);
    FEN_CYCLES(4);
    if (r[0] != 0) r[6] = kType1;
    if (r[6] == kType7 || r[6] == kType1) r[8] = 1;

    // The no-effect ratings.
    bool none = false;
    if (r[6] == kType2) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(TargetHalfword30Test);
        none = r[0] != 0;
    } else if (r[6] == kType5 || r[6] == kType3) {
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6] == kType5 ? kTargetCond5 : kTargetCond3;
        r[3] = 1;
        FEN_CALL_NTH(TargetConditionCheckC, 1);
        none = r[0] != 0;
    }
    if (none) {
        FEN_CYCLES(2);
        r[0] = 0;
        r[fen::SP] += kFactorFrame;
        FEN_POP_RETURN(kRatingSaved);
    }
    if (r[6] == kType9) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kCondLooksPast;
        FEN_CALL_NTH(EntityHasCondition, 2);
        FEN_CYCLES(2);
        bool nulled = false;
        if (r[0] == 0) {
            r[0] = r[5];
            FEN_CALL(EntityHasTrait55);
            nulled = r[0] != 0;
        }
        if (!nulled) {
            FEN_CYCLES(2);
            r[0] = r[5];
            FEN_CALL(EntityStatusF7Is1);
            nulled = r[0] != 0;
        }
        if (nulled) {
            FEN_CYCLES(2);
            r[0] = 1;
            r[fen::SP] += kFactorFrame;
            FEN_POP_RETURN(kRatingSaved);
        }
    }

    // The classes of the target's two type bytes.
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(MatchupBypassCheck);
    r[9] = r[0];
    for (r[10] = 0; r[10] < 2; r[10]++) {
        FEN_CYCLES(12);
        r[12] = fen::Ld32(r, kFactorListPool);
        for (u32 k = 0; k < 4; k++) fen::St32(r, r[fen::SP] + 4 * k, fen::Ld32(r, r[12] + 4 * k));
        r[12] = fen::Ld32(r, r[5] + kEntData);
        if (r[9] == 0 && r[8] != 0 && fen::Ld8(r, r[12] + kDataKindBytes + r[10]) == kGuardedByte &&
            fen::Ld8(r, r[12] + kDataFlagFE) == 0) {
            FEN_CYCLES(4);
            r[0] = 0;
            fen::St8(r, RatingState(r) + kMsOutcomeBreakdown + kObNulled, 1);
        } else {
            FEN_CYCLES(5);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = r[10];
            r[3] = r[6];
            FEN_CALL(MatchupClass);
        }
        FEN_CYCLES(5);
        r[7] = fen::DivPow2(r[7] * fen::Ld32(r, r[fen::SP] + fen::Lsl(r[0], 2)), 1);
        if (r[7] == 0) {
            r[0] = kNeutral;
            r[fen::SP] += kFactorFrame;
            FEN_POP_RETURN(kRatingSaved);
        }
    }

    if (r[6] == kType2 || r[6] == kType6) {
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = kTargetCond2Or6;
        r[3] = 1;
        FEN_CALL_NTH(TargetConditionCheckC, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = kNeutral;
            r[fen::SP] += kFactorFrame;
            FEN_POP_RETURN(kRatingSaved);
        }
    }

    // Low points double the rating of four types under their conditions.
    for (u32 k = 0; k < 4; k++) {
        FEN_CYCLES(2);
        if (r[6] != kLowPointsBoosts[k].type) continue;
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kLowPointsBoosts[k].condition;
        FEN_CALL_NTH(EntityHasCondition, 3 + k);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        FEN_CYCLES(10);
        r[12] = fen::Ld32(r, r[4] + kEntData);
        r[0] = fen::LdS16(r, r[12] + kDataBonusMax) + fen::LdS16(r, r[12] + kDataBaseMax);
        r[1] = fen::Ld32(r, kPointsBoundPool);
        if (static_cast<s32>(r[0]) > static_cast<s32>(r[1])) r[0] = r[1];
        if (static_cast<s32>(fen::LdS16(r, r[12] + kDataPoints)) <= static_cast<s32>(fen::DivPow2(r[0], 2)))
            r[7] += r[7];
        break;
    }

    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(EntityByte5EIs);
    FEN_CYCLES(2);
    if (r[0] != 0) r[7] += r[7];
    r[0] = r[4];
    FEN_CALL(AmbientIndexFor);
    FEN_CYCLES(3);
    if (r[0] == 1) {
        if (r[6] == kType2) {
            r[7] += r[7];
        } else if (r[6] == kType3) {
            r[0] = kNeutral;
            r[fen::SP] += kFactorFrame;
            FEN_POP_RETURN(kRatingSaved);
        }
    }
    FEN_CYCLES(6);
    r[12] = RatingState(r);
    if ((fen::Ld8(r, r[12] + kMsEventByteCD5B) != 0 && r[6] == kType5) ||
        (fen::Ld8(r, r[12] + kMsEventByteCD5C) != 0 && r[6] == kType2)) {
        r[0] = kNeutral;
        r[fen::SP] += kFactorFrame;
        FEN_POP_RETURN(kRatingSaved);
    }
    FEN_CYCLES(5);
    if (r[6] == kType5 && fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataStatusD2) == kD2Doubles5) r[7] += r[7];
    if (static_cast<s32>(r[7]) > static_cast<s32>(kMostAboveNeutral)) r[7] = kMostAboveNeutral;
    r[0] = kNeutral + r[7];
    r[fen::SP] += kFactorFrame;
    FEN_POP_RETURN(kRatingSaved);
}
