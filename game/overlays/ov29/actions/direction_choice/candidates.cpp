// The target candidates of the action direction choice: a target recorded
// with its direction and weight unless its direction is taken, the relation
// and extra tests of a target code, a candidate's weight, and the clear line
// from the user to a target that condition 3 asks for.
#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// The candidate table's arrays, each through its own pool word.
constexpr u32 kTakenPool = 0x0231A094, kDirectionsPool = 0x0231A098, kWeightsPool = 0x0231A09C,
              kTargetsPool = 0x0231A0A0;
constexpr u32 kKindWeightsPool = 0x0231A45C, kKindWeights = 0x3B74, kKindIds = 600;
constexpr u32 kStepXPool = 0x0231A798, kStepYPool = 0x0231A79C;

constexpr u32 kRelation = 0xF, kArea = 0xF0, kExtra = 0xF00;
constexpr u32 kAreaSeen = 0x30, kAreaList = 0x60, kAreaSelf = 0x70;
constexpr u32 kOutOfPlayBC = 7, kKeepOut = 1, kKindByte14 = 14, kRateByte = 2;
constexpr u32 kCondNoWeight = 111, kHeld15 = 15, kCondKindWeights = 9, kCondLowPoints = 10, kCondScore = 11;
constexpr u32 kCondLine = 3;
constexpr u32 kHeavy = 500;
constexpr s32 kGridLastX = 55, kGridLastY = 31;

// A target that can be chosen at all: not kept out by +9, not out of play.
bool Choosable(u32* r, u32 data) {
    return fen::Ld8(r, data + kDataKeep) != kKeepOut && fen::Ld8(r, data + kDataByteBC) != kOutOfPlayBC;
}
} // namespace

// Count r0, code r1, user r2, target r3, action (stack 0), condition-8 flag
// (stack 1): records the target unless its direction is taken or it does not
// qualify; returns the new count.
FEN_FUNC(AddTargetCandidate) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[9] = fen::InArg<u8>(r, f, 1);
    if (fen::LdS16(r, r[6] + kEntTileX) == fen::LdS16(r, r[7] + kEntTileX) &&
        fen::LdS16(r, r[6] + kEntTileY) == fen::LdS16(r, r[7] + kEntTileY)) {
        FEN_CYCLES(3);
        r[0] = fen::Ld8(r, fen::Ld32(r, r[6] + kEntData) + kDataDirection);
    } else if ((r[5] & kArea) == kAreaSeen || (r[5] & kArea) == kAreaList || (r[5] & kArea) == kAreaSelf) {
        FEN_CYCLES(3);
        r[0] = fen::Ld8(r, fen::Ld32(r, r[6] + kEntData) + kDataDirection);
    } else {
        FEN_CYCLES(3);
        r[0] = r[6] + kEntTileX;
        r[1] = r[7] + kEntTileX;
        FEN_CALL(DirectionBetween);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[fen::SP] + 4, r[0]); // the direction, kept in the frame
    if (fen::Ld8(r, fen::Ld32(r, kTakenPool) + r[0]) != 0) {
        r[0] = r[4];
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(6);
    r[0] = r[5];
    r[1] = r[6];
    r[2] = r[7];
    r[3] = r[8];
    fen::OutArg(r, 0, r[9]);
    FEN_CALL(TargetQualifies);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[4];
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(8);
    r[9] = fen::Ld32(r, r[fen::SP] + 4);
    fen::St8(r, fen::Ld32(r, kTakenPool) + r[9], 1);
    fen::St8(r, fen::Ld32(r, kDirectionsPool) + r[4], r[9]);
    r[0] = r[6];
    r[1] = r[8];
    FEN_CALL(ActionDefByte2);
    FEN_CYCLES(4);
    r[3] = r[0];
    r[0] = r[6];
    r[1] = r[5];
    r[2] = r[7];
    FEN_CALL(TargetWeight);
    FEN_CYCLES(7);
    fen::St32(r, fen::Ld32(r, kWeightsPool) + 4 * r[4], r[0]);
    fen::St32(r, fen::Ld32(r, kTargetsPool) + 4 * r[4], r[7]);
    r[0] = r[4] + 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Code r0, user r1, target r2, action r3, condition-8 flag (stack byte): 1
// when the target passes the code's relation test and its extra test.
FEN_FUNC(TargetQualifies) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg<u8>(r, f, 0);
    const u32 td = fen::Ld32(r, r[6] + kEntData);
    bool pass = false;
    switch (r[4] & kRelation) {
    case 0:
        FEN_CYCLES(5);
        r[0] = r[5], r[1] = r[6], r[2] = 0, r[3] = 1;
        FEN_CALL_NTH(EntityConditionState, 1);
        pass = r[0] == 1;
        break;
    case 1:
        FEN_CYCLES(5);
        r[0] = r[5], r[1] = r[6], r[2] = 0, r[3] = 1;
        FEN_CALL_NTH(EntityConditionState, 2);
        pass = r[0] == 0;
        break;
    case 2:
        FEN_CYCLES(6);
        pass = Choosable(r, td);
        break;
    case 3:
    case 4:
        FEN_CYCLES(2);
        pass = true;
        break;
    case 5:
        FEN_CYCLES(7);
        pass = r[6] != r[5] && Choosable(r, td);
        break;
    case 6:
        FEN_CYCLES(3);
        if (r[6] != r[5]) {
            FEN_CYCLES(5);
            r[0] = r[5], r[1] = r[6], r[2] = 0, r[3] = 1;
            FEN_CALL_NTH(EntityConditionState, 3);
            pass = r[0] == 0;
        }
        break;
    default: FEN_CYCLES(2); break;
    }
    if (!pass) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(3);
    if (r[8] != 0) {
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[7];
        FEN_CALL(EffectApplicableToTarget);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(3);
    switch ((r[4] & kExtra) >> 8) {
    case 1:
        // A roll below the definition's rate byte.
        FEN_CYCLES(3);
        r[0] = 100;
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(3);
        r[4] = r[0];
        r[0] = r[7];
        r[1] = kRateByte;
        FEN_CALL(DefInstByte10At);
        FEN_CYCLES(3);
        r[0] = static_cast<s32>(r[4]) < static_cast<s32>(r[0]) ? 1 : 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    case 2:
        if (r[8] == 0) break;
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL_NTH(EntityPointsAtMostQuarter, 1);
        r[0] = r[0] != 0 ? 1 : 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    case 3:
        if (r[8] == 0) break;
        FEN_CYCLES(3);
        r[0] = r[6];
        r[1] = 1;
        FEN_CALL_NTH(EntityAnyStatusActive, 1);
        r[0] = r[0] != 0 ? 1 : 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    case 4:
        if (r[8] == 0) break;
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL(EntityStatusBDIs);
        r[0] = r[0] != 0 ? 1 : 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    case 5:
        if (r[8] == 0) break;
        FEN_CYCLES(3);
        r[0] = r[6];
        r[1] = 1;
        FEN_CALL_NTH(EntityAnyStatusActive, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[6];
            FEN_CALL_NTH(EntityPointsAtMostQuarter, 2);
        }
        r[0] = r[0] != 0 ? 1 : 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    case 6:
        if (r[8] == 0) break;
        FEN_CYCLES(8);
        r[0] = (fen::Ld8(r, td + kDataKindBytes) == kKindByte14 ||
                fen::Ld8(r, td + kDataKindBytes + 1) == kKindByte14) &&
                       fen::Ld8(r, td + kDataFlagFE) == 0
                   ? 1
                   : 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    default: break;
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// User r0, code r1, target r2, score flag r3: the target's weight.
FEN_FUNC(TargetWeight) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = r[6];
    r[1] = kCondNoWeight;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[6];
    r[1] = kHeld15;
    FEN_CALL(EntityFlags62);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = kHeavy;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, fen::Ld32(r, r[6] + kEntData) + kDataSide) == 0 || (r[5] & kRelation) != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[4];
    r[1] = kCondKindWeights;
    FEN_CALL_NTH(EntityHasConditionB, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = static_cast<u32>(fen::LdS16(r, fen::Ld32(r, r[6] + kEntData) + kDataId));
        r[1] = kKindIds;
        FEN_CALL(HookDivS32);
        FEN_CYCLES(4);
        r[0] = fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kKindWeightsPool)) + kKindWeights + r[1]);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[4];
    r[1] = kCondLowPoints;
    FEN_CALL_NTH(EntityHasConditionB, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(5);
        r[0] = kHeavy - static_cast<u32>(fen::LdS16(r, fen::Ld32(r, r[6] + kEntData) + kDataPoints));
        if (static_cast<s32>(r[0]) < 1) r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[4];
    r[1] = kCondScore;
    FEN_CALL_NTH(EntityHasConditionB, 3);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = r[6];
        r[2] = r[7];
        FEN_CALL(MatchupRating);
        FEN_CYCLES(2);
        r[0] += 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// User r0, target r1, direction r2, limit r3: 1 when, under condition 3, the
// walk from the user in that direction reaches the target over open tiles
// within the limit; without condition 3 always 1.
FEN_FUNC(LineOfFireClear) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = static_cast<u32>(fen::LdS16(r, r[4] + kEntTileY)) - static_cast<u32>(fen::LdS16(r, r[5] + kEntTileY));
    FEN_CALL_NTH(IntAbs, 1);
    FEN_CYCLES(4);
    r[8] = r[0];
    r[0] = static_cast<u32>(fen::LdS16(r, r[4] + kEntTileX)) - static_cast<u32>(fen::LdS16(r, r[5] + kEntTileX));
    FEN_CALL_NTH(IntAbs, 2);
    FEN_CYCLES(5);
    if (static_cast<s32>(r[0]) > static_cast<s32>(r[8])) r[8] = r[0];
    if (static_cast<s32>(r[8]) > static_cast<s32>(r[7])) r[8] = r[7];
    r[0] = r[4];
    r[1] = kCondLine;
    FEN_CALL(EntityHasConditionB);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    FEN_CYCLES(8);
    r[9] = static_cast<u32>(fen::LdS16(r, r[4] + kEntTileX));
    r[10] = static_cast<u32>(fen::LdS16(r, r[4] + kEntTileY));
    r[6] = 4 * r[6]; // the step entry's offset
    r[7] = 0;
    while (static_cast<s32>(r[7]) < static_cast<s32>(r[8])) {
        FEN_CYCLES(9);
        r[9] += static_cast<u32>(fen::LdS16(r, fen::Ld32(r, kStepXPool) + r[6]));
        r[10] += static_cast<u32>(fen::LdS16(r, fen::Ld32(r, kStepYPool) + r[6]));
        if (static_cast<s32>(r[9]) < 1 || static_cast<s32>(r[10]) < 1 || static_cast<s32>(r[9]) >= kGridLastX ||
            static_cast<s32>(r[10]) >= kGridLastY) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
        }
        r[0] = r[9];
        r[1] = r[10];
        FEN_CALL(GetTilePtr);
        FEN_CYCLES(5);
        if ((fen::Ld16(r, r[0] + kTrFlags) & kTerrainClassMask) == 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
        }
        r[1] = fen::Ld32(r, r[0] + kTrOccupant);
        if (r[1] == r[5]) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
        }
        if (r[1] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
        }
        r[7] += 1;
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
