// How an action of a type number would fare against a target, rated 0 to 5
// ahead of time: the matchup classes with integer halving and doubling in
// place of the multiplier's fixed-point factors, nothing logged.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kFactorListPool = 0x0230BBA0; // four words by class
constexpr u32 kStatePool = 0x0230BBA4;      // the ModeState pointer word
constexpr u32 kPointsBoundPool = 0x0230BBA8;
constexpr u32 kGuardedByte = 14;
constexpr u32 kLowRating = 2, kTopStep = 3;

s32 Points(u32* r, u32 data, u32 field) { return static_cast<s32>(fen::LdS16(r, data + field)); }

// The user's points at or below a quarter of its bound, capped by the pool word.
bool LowPoints(u32* r, u32 user) {
    const u32 d = fen::Ld32(r, user + kEntData);
    s32 bound = static_cast<s32>(static_cast<u32>(Points(r, d, kDataBonusMax)) +
                                 static_cast<u32>(Points(r, d, kDataBaseMax)));
    const s32 cap = static_cast<s32>(fen::Ld32(r, kPointsBoundPool));
    if (bound > cap) bound = cap;
    return Points(r, d, kDataPoints) <= static_cast<s32>(fen::DivPow2(static_cast<u32>(bound), 2));
}
} // namespace

// r0 user, r1 target, r2 type number -> rating 0..5.
FEN_FUNC(MatchupRating) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 16; // the factor list, copied for each class round
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = 1; // n
    r[0] = r[5];
    FEN_CALL(EntityExistsM);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = 1;
        goto done;
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = 107;
    FEN_CALL_NTH(EntityHasCondition, 1);
    FEN_CYCLES(3);
    if (r[0] != 0) r[6] = 1;
    r[8] = r[6] == 7 || r[6] == 1 ? 1 : 0; // z

    // The no-effect checks.
    if (r[6] == 2) {
        FEN_CYCLES(2);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(TargetHalfword30Test);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            goto done;
        }
    }
    if (r[6] == 5 || r[6] == 3) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6] == 5 ? 35 : 36;
        r[3] = 1;
        if (r[6] == 5) {
            FEN_CALL_NTH(TargetConditionCheckC, 1);
        } else {
            FEN_CALL_NTH(TargetConditionCheckC, 2);
        }
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            goto done;
        }
    }
    if (r[6] == 9) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = 83;
        FEN_CALL_NTH(EntityHasCondition, 2);
        FEN_CYCLES(2);
        r[9] = 0;
        if (r[0] == 0) {
            r[0] = r[5];
            FEN_CALL(EntityHasTrait55);
            FEN_CYCLES(2);
            r[9] = r[0] != 0 ? 1 : 0;
        }
        if (r[9] == 0) {
            r[0] = r[5];
            FEN_CALL(EntityStatusF7Is1);
            FEN_CYCLES(2);
            r[9] = r[0] != 0 ? 1 : 0;
        }
        if (r[9] != 0) {
            r[0] = 1;
            goto done;
        }
    }

    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(MatchupBypassCheck);
    r[9] = r[0]; // b
    for (r[10] = 0; r[10] < 2; r[10]++) {
        FEN_CYCLES(10);
        r[0] = fen::Ld32(r, kFactorListPool);
        for (u32 k = 0; k < 4; k++) fen::St32(r, r[fen::SP] + 4 * k, fen::Ld32(r, r[0] + 4 * k));
        const u32 d = fen::Ld32(r, r[5] + kEntData);
        if (r[9] == 0 && r[8] != 0 && fen::Ld8(r, d + kDataKindBytes + r[10]) == kGuardedByte &&
            fen::Ld8(r, d + kDataFlagFE) == 0) {
            FEN_CYCLES(4);
            r[0] = 0;
            fen::St8(r, fen::Ld32(r, fen::Ld32(r, kStatePool)) + kMsOutcomeBreakdown + kObNulled, 1);
        } else {
            FEN_CYCLES(5);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = r[10];
            r[3] = r[6];
            FEN_CALL(MatchupClass);
            r[0] = fen::Sext16(r[0]);
        }
        FEN_CYCLES(6);
        r[7] = fen::DivPow2(r[7] * fen::Ld32(r, r[fen::SP] + fen::Lsl(r[0], 2)), 1);
        if (r[7] == 0) {
            r[0] = kLowRating;
            goto done;
        }
    }

    if (r[6] == 2 || r[6] == 6) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = 2;
        r[3] = 1;
        FEN_CALL_NTH(TargetConditionCheckC, 3);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = kLowRating;
            goto done;
        }
    }

    // Low points double n for four type and condition pairs.
    FEN_CYCLES(3);
    r[0] = r[4];
    switch (r[6]) {
    case 3:
        r[1] = 16;
        FEN_CALL_NTH(EntityHasCondition, 3);
        break;
    case 4:
        r[1] = 26;
        FEN_CALL_NTH(EntityHasCondition, 4);
        break;
    case 12:
        r[1] = 67;
        FEN_CALL_NTH(EntityHasCondition, 5);
        break;
    case 2:
        r[1] = 70;
        FEN_CALL_NTH(EntityHasCondition, 6);
        break;
    default: r[0] = 0; break;
    }
    FEN_CYCLES(12);
    if (r[0] != 0 && LowPoints(r, r[4])) r[7] <<= 1;

    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(EntityByte5EIs);
    FEN_CYCLES(2);
    if (r[0] != 0) r[7] <<= 1;
    r[0] = r[4];
    FEN_CALL(AmbientIndexFor);
    FEN_CYCLES(3);
    if (r[0] == 1) {
        if (r[6] == 2) r[7] <<= 1;
        if (r[6] == 3) {
            r[0] = kLowRating;
            goto done;
        }
    }
    FEN_CYCLES(6);
    {
        const u32 ms = fen::Ld32(r, fen::Ld32(r, kStatePool));
        if ((fen::Ld8(r, ms + kMsEventByteCD5B) != 0 && r[6] == 5) ||
            (fen::Ld8(r, ms + kMsEventByteCD5C) != 0 && r[6] == 2)) {
            r[0] = kLowRating;
            goto done;
        }
    }
    FEN_CYCLES(4);
    if (r[6] == 5 && fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataStatusD2) == 11) r[7] <<= 1;
    r[0] = kLowRating + (static_cast<s32>(r[7]) >= static_cast<s32>(kTopStep) ? kTopStep : r[7]);
done:
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
