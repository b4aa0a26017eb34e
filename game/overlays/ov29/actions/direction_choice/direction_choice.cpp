// Whether and in which direction an entity uses an action: the candidates
// gathered by the target code's area, weighed, cut to the heaviest and one of
// them drawn; and the direction toward an adjacent entity of relation 1, the
// first found or, under conditions 9 and 10, one of the heaviest. The ITCM
// decision code calls both by address.
#include <algorithm>

#include "game/declarations/main.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kCapIdPool = 0x02319F6C, kTakenPool = 0x02319F70, kDirectionsPool = 0x02319F74,
              kWeightsPool = 0x02319F78, kStepsPool = 0x02319F7C, kModeStatePool = 0x02319F80,
              kTargetsPool = 0x02319F88;
constexpr u32 kAdjacentStepsPool = 0x0231A690;
constexpr u32 kCapAbove = 372;
constexpr u32 kArea = 0xF0;
constexpr u32 kCond8 = 8, kCondKindWeights = 9, kCondLowPoints = 10;
constexpr u32 kStatusD0Bound = 5;
constexpr u32 kLeaderWeight = 99, kDecisionCode = 8;
constexpr u32 kNoNeighbour = 255, kNeighbourHeld = 15, kHeldC4 = 1;
// DirectionDecision: decided byte, direction byte, decision code word.
constexpr u32 kDecDecided = 0, kDecDirection = 1, kDecCode = 4;

// The candidate weights cut to the heaviest (signed, from 0): the others set
// to 0. Returns the heaviest weight; *sum receives the sum left.
u32 CutToHeaviest(u32* r, u32 weights, u32 count, u32* sum) {
    s32 top = 0;
    for (u32 i = 0; i < count; i++) top = std::max(top, static_cast<s32>(fen::Ld32(r, weights + 4 * i)));
    u32 total = 0;
    for (u32 i = 0; i < count; i++) {
        if (static_cast<s32>(fen::Ld32(r, weights + 4 * i)) != top) fen::St32(r, weights + 4 * i, 0);
        total += fen::Ld32(r, weights + 4 * i);
    }
    *sum = total;
    return static_cast<u32>(top);
}

// The first candidate at which the draw minus the running weights goes
// negative. When every weight is 0 none does; the first candidate is taken
// then, rather than an entry past the ones gathered.
u32 DrawnIndex(u32* r, u32 weights, u32 count, u32 draw) {
    for (u32 i = 0; i < count; i++) {
        draw -= fen::Ld32(r, weights + 4 * i);
        if (static_cast<s32>(draw) < 0) return i;
    }
    return 0;
}
} // namespace

// Decision r0, user r1, action r2: gathers the candidates of the action's
// code 1, and when there are any draws one of the heaviest into the
// decision. Returns its weight, or 1 when nothing was decided.
FEN_FUNC(ChooseActionDirection) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 0x10;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(ClearDirectionTakenFlags);
    FEN_CYCLES(5);
    r[7] = 1; // the result
    r[8] = 0; // the count
    r[0] = r[5];
    r[1] = r[6];
    r[2] = 1;
    FEN_CALL(DefInstTargetCode);
    FEN_CYCLES(3);
    r[9] = r[0];
    r[0] = r[5];
    r[1] = kCond8;
    FEN_CALL(EntityHasConditionB);
    FEN_CYCLES(5);
    r[10] = r[0] & 0xFF;
    fen::St8(r, r[4] + kDecDecided, 0);
    r[11] = fen::Ld32(r, r[5] + kEntData);
    const auto leave = [&] { r[fen::SP] += 0x10; };
    if (fen::Ld8(r, r[11] + kDataStatusD0) == kStatusD0Bound) {
        r[0] = r[6];
        FEN_CALL(DefInstByte20);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[7];
            leave();
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
    }
    FEN_CYCLES(2);
    if (r[10] != 0) {
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL(EffectApplicableToUser);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[7];
            leave();
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
    }
    r[0] = r[6];
    r[1] = 0;
    FEN_CALL(DefInstHalf4At);
    FEN_CYCLES(4);
    if (r[0] == fen::Ld32(r, kCapIdPool)) {
        // The action is pointless at full points.
        FEN_CYCLES(10);
        r[1] = static_cast<u32>(fen::LdS16(r, r[11] + kDataBonusMax)) +
               static_cast<u32>(fen::LdS16(r, r[11] + kDataBaseMax));
        r[2] = r[0] + kCapAbove;
        if (static_cast<s32>(r[1]) > static_cast<s32>(r[2])) r[1] = r[2];
        if (static_cast<u32>(fen::LdS16(r, r[11] + kDataPoints)) == r[1]) {
            r[0] = r[7];
            leave();
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
    }
    // Candidates by the area selector; AddTargetCandidate takes the action
    // and the condition-8 flag on the stack.
    const auto add = [&](u32 target) { // sets up the call's arguments
        r[0] = r[8];
        r[1] = r[9];
        r[2] = r[5];
        r[3] = target;
        fen::OutArg(r, 0, r[6]);
        fen::OutArg(r, 1, r[10]);
    };
    const auto step = [&](u32 d, u32 k, u32* x, u32* y) {
        const u32 table = fen::Ld32(r, kStepsPool);
        *x = static_cast<u32>(fen::LdS16(r, r[5] + kEntTileX)) + k * static_cast<u32>(fen::LdS16(r, table + 4 * d));
        *y = static_cast<u32>(fen::LdS16(r, r[5] + kEntTileY)) +
             k * static_cast<u32>(fen::LdS16(r, table + 4 * d + 2));
    };
    const auto kind1 = [&](u32 e) { return e != 0 && fen::Ld32(r, e + kEntKind) == kKindActor; };
    const u32 area = r[9] & kArea;
    FEN_CYCLES(4);
    if (area <= 0x20) {
        r[0] = r[5];
        r[1] = 1;
        FEN_CALL(EntityKind1LeaderTest);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(10);
            r[0] = fen::Ld8(r, r[11] + kDataDirection);
            r[1] = fen::Ld32(r, kTakenPool);
            if (fen::Ld8(r, r[1] + r[0]) == 0) {
                fen::St8(r, r[1] + r[0], 1);
                fen::St8(r, fen::Ld32(r, kDirectionsPool) + r[8], r[0]);
                fen::St32(r, fen::Ld32(r, kWeightsPool) + 4 * r[8], kLeaderWeight);
                fen::St32(r, fen::Ld32(r, kTargetsPool) + 4 * r[8], 0);
                r[8] += 1;
            }
        } else {
            for (u32 d = 0; d < kDirections; d++) {
                FEN_CYCLES(9);
                fen::St32(r, r[fen::SP] + 8, d);
                step(d, 1, &r[0], &r[1]);
                FEN_CALL_NTH(GetTilePtr, 1);
                FEN_CYCLES(4);
                r[0] = fen::Ld32(r, r[0] + kTrOccupant);
                if (!kind1(r[0])) continue;
                fen::St32(r, r[fen::SP] + 12, r[0]);
                if (area == 0) {
                    r[0] = r[5];
                    r[1] = d;
                    FEN_CALL_NTH(NeighbourTileTestB, 1);
                    FEN_CYCLES(2);
                    if (r[0] == 0) continue;
                }
                add(fen::Ld32(r, r[fen::SP] + 12));
                FEN_CALL_NTH(AddTargetCandidate, 1);
                r[8] = r[0];
            }
        }
    } else if (area == 0x30 || area == 0x60) {
        const u32 list = fen::Ld32(r, fen::Ld32(r, kModeStatePool)) + kMsThirdListPtrs;
        for (u32 k = 0; k < kThirdListSlots; k++) {
            FEN_CYCLES(6);
            const u32 e = fen::Ld32(r, list + 4 * k);
            fen::St32(r, r[fen::SP] + 12, e);
            r[0] = e;
            FEN_CALL_NTH(EntityExists_at_02319F8C, 1);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            if (area == 0x30) {
                r[0] = r[5];
                r[1] = fen::Ld32(r, r[fen::SP] + 12);
                FEN_CALL_NTH(EntityCanSeeEntity, 1);
                FEN_CYCLES(2);
                if (r[0] == 0) continue;
            }
            add(fen::Ld32(r, r[fen::SP] + 12));
            FEN_CALL_NTH(AddTargetCandidate, 2);
            r[8] = r[0];
        }
    } else if (area == 0x40) {
        for (u32 d = 0; d < kDirections; d++) {
            FEN_CYCLES(9);
            step(d, 1, &r[0], &r[1]);
            FEN_CALL_NTH(GetTilePtr, 2);
            FEN_CYCLES(3);
            fen::St32(r, r[fen::SP] + 12, fen::Ld32(r, r[0] + kTrOccupant));
            r[0] = r[5];
            r[1] = d;
            FEN_CALL_NTH(NeighbourTileTestB, 2);
            FEN_CYCLES(3);
            if (r[0] == 0) continue;
            if (kind1(fen::Ld32(r, r[fen::SP] + 12))) {
                add(fen::Ld32(r, r[fen::SP] + 12));
                FEN_CALL_NTH(AddTargetCandidate, 3);
                FEN_CYCLES(2);
                const bool added = r[0] != r[8];
                r[8] = r[0];
                if (added) continue;
            }
            FEN_CYCLES(8);
            step(d, 2, &r[0], &r[1]);
            FEN_CALL_NTH(GetTilePtr, 3);
            FEN_CYCLES(3);
            r[0] = fen::Ld32(r, r[0] + kTrOccupant);
            if (!kind1(r[0])) continue;
            add(r[0]);
            FEN_CALL_NTH(AddTargetCandidate, 4);
            r[8] = r[0];
        }
    } else if (area == 0x50 || area == 0x80 || area == 0x90) {
        const u32 limit = area == 0x50 ? 10 : area == 0x80 ? 1 : 2;
        const u32 list = fen::Ld32(r, fen::Ld32(r, kModeStatePool)) + kMsThirdListPtrs;
        for (u32 k = 0; k < kThirdListSlots; k++) {
            FEN_CYCLES(6);
            const u32 e = fen::Ld32(r, list + 4 * k);
            fen::St32(r, r[fen::SP] + 12, e);
            r[0] = e;
            FEN_CALL_NTH(EntityExists_at_02319F8C, 2);
            FEN_CYCLES(3);
            if (r[0] == 0 || e == r[5]) continue;
            r[0] = r[5] + kEntTileX;
            r[1] = e + kEntTileX;
            FEN_CALL(DirectionBetween);
            FEN_CYCLES(4);
            fen::St32(r, r[fen::SP] + 8, r[0]);
            if (fen::Ld8(r, fen::Ld32(r, kTakenPool) + r[0]) != 0) continue;
            r[0] = r[5];
            r[1] = e;
            FEN_CALL_NTH(EntityCanSeeEntity, 2);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            FEN_CYCLES(6);
            const u32 dx =
                static_cast<u32>(fen::LdS16(r, r[5] + kEntTileX)) - static_cast<u32>(fen::LdS16(r, e + kEntTileX));
            const u32 dy =
                static_cast<u32>(fen::LdS16(r, r[5] + kEntTileY)) - static_cast<u32>(fen::LdS16(r, e + kEntTileY));
            r[0] = dx;
            FEN_CALL_NTH(IntAbs, 1);
            FEN_CYCLES(2);
            fen::St32(r, r[fen::SP] + 4, r[0]);
            r[0] = dy;
            FEN_CALL_NTH(IntAbs, 2);
            FEN_CYCLES(8);
            const s32 adx = static_cast<s32>(fen::Ld32(r, r[fen::SP] + 4)), ady = static_cast<s32>(r[0]);
            const s32 dist = std::max(adx, ady);
            if (dist > 10 || dist > static_cast<s32>(limit)) continue;
            if (!(dx == 0 || dy == 0 || adx == ady)) continue;
            r[0] = r[9];
            r[1] = r[5];
            r[2] = e;
            r[3] = r[6];
            fen::OutArg(r, 0, r[10]);
            FEN_CALL(TargetQualifies);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            r[0] = r[5];
            r[1] = e;
            r[2] = fen::Ld32(r, r[fen::SP] + 8);
            r[3] = limit;
            FEN_CALL(LineOfFireClear);
            FEN_CYCLES(8);
            if (r[0] == 0) continue;
            const u32 d = fen::Ld32(r, r[fen::SP] + 8);
            fen::St8(r, fen::Ld32(r, kTakenPool) + d, 1);
            fen::St8(r, fen::Ld32(r, kDirectionsPool) + r[8], d);
            r[0] = r[5];
            r[1] = r[6];
            FEN_CALL(ActionDefByte2);
            FEN_CYCLES(4);
            r[3] = r[0];
            r[0] = r[5];
            r[1] = r[9];
            r[2] = fen::Ld32(r, r[fen::SP] + 12);
            FEN_CALL(TargetWeight);
            FEN_CYCLES(6);
            fen::St32(r, fen::Ld32(r, kWeightsPool) + 4 * r[8], r[0]);
            fen::St32(r, fen::Ld32(r, kTargetsPool) + 4 * r[8], fen::Ld32(r, r[fen::SP] + 12));
            r[8] += 1;
        }
    } else if (area == 0x70) {
        r[8] = 0;
        add(r[5]);
        FEN_CALL_NTH(AddTargetCandidate, 5);
        r[8] = r[0];
    }
    FEN_CYCLES(3);
    if (r[8] == 0) {
        r[0] = r[7];
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(6 * r[8]);
    u32 sum = 0;
    r[7] = CutToHeaviest(r, fen::Ld32(r, kWeightsPool), r[8], &sum);
    r[0] = sum;
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(4 * r[8] + 6);
    r[0] = DrawnIndex(r, fen::Ld32(r, kWeightsPool), r[8], r[0]);
    fen::St8(r, r[4] + kDecDecided, 1);
    fen::St8(r, r[4] + kDecDirection, fen::Ld8(r, fen::Ld32(r, kDirectionsPool) + r[0]));
    fen::St32(r, r[4] + kDecCode, kDecisionCode);
    r[0] = r[7];
    leave();
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// User r0, result word r1, relation flag r2: the direction toward an adjacent
// kind-1 entity in relation 1, scanned clockwise from the user's direction
// (or from the direction of a neighbour holding record 15); only straight
// ahead for a user that passes the leader test. Returns 1 with the direction
// written, 0 when no neighbour qualifies.
FEN_FUNC(ChooseAdjacentTargetDirection) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 0x30; // directions at +0 (8 bytes), weights at +8 (8 words)
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataDirection);
    r[1] = 1;
    FEN_CALL(EntityKind1LeaderTest);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[8] = 1;
    } else {
        FEN_CYCLES(3);
        r[8] = kDirections;
        r[0] = r[4];
        r[1] = kNeighbourHeld;
        FEN_CALL(FindAdjacentFlags62Dir);
        FEN_CYCLES(2);
        if (r[0] != kNoNeighbour) r[7] = r[0];
    }
    r[0] = r[4];
    r[1] = kCondKindWeights;
    FEN_CALL_NTH(EntityHasConditionB, 1);
    FEN_CYCLES(2);
    r[9] = r[0] != 0 ? 1 : 0;
    if (r[9] == 0) {
        r[0] = r[4];
        r[1] = kCondLowPoints;
        FEN_CALL_NTH(EntityHasConditionB, 2);
        FEN_CYCLES(2);
        r[9] = r[0] != 0 ? 1 : 0;
    }
    r[0] = r[4];
    r[1] = kCond8;
    FEN_CALL_NTH(EntityHasConditionB, 3);
    FEN_CYCLES(3);
    r[10] = r[0];
    r[11] = 0; // the count
    const u32 dirs = r[fen::SP], weights = r[fen::SP] + 8;
    for (u32 i = 0; i < r[8]; i++, r[7]++) {
        FEN_CYCLES(12);
        r[7] &= 7;
        const u32 table = fen::Ld32(r, kAdjacentStepsPool);
        r[0] = static_cast<u32>(fen::LdS16(r, r[4] + kEntTileX)) + static_cast<u32>(fen::LdS16(r, table + 4 * r[7]));
        r[1] =
            static_cast<u32>(fen::LdS16(r, r[4] + kEntTileY)) + static_cast<u32>(fen::LdS16(r, table + 4 * r[7] + 2));
        FEN_CALL(GetTilePtr);
        FEN_CYCLES(4);
        const u32 e = fen::Ld32(r, r[0] + kTrOccupant);
        if (e == 0 || fen::Ld32(r, e + kEntKind) != kKindActor) continue;
        fen::St32(r, r[fen::SP] + 0x28, e);
        r[0] = r[4];
        r[1] = r[7];
        FEN_CALL(NeighbourTileTestB);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[fen::SP] + 0x28);
        r[2] = 0;
        r[3] = r[6];
        FEN_CALL(EntityConditionState);
        FEN_CYCLES(2);
        if (r[0] != 1) continue;
        FEN_CYCLES(2);
        if (r[10] != 0 &&
            fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, r[fen::SP] + 0x28) + kEntData) + kDataStatusC4) == kHeldC4)
            continue;
        FEN_CYCLES(6);
        fen::St8(r, dirs + r[11], r[7]);
        r[0] = r[4];
        r[1] = 0;
        r[2] = fen::Ld32(r, r[fen::SP] + 0x28);
        r[3] = 0;
        FEN_CALL(TargetWeight);
        FEN_CYCLES(4);
        fen::St32(r, weights + 4 * r[11], r[0]);
        if (r[9] == 0) {
            fen::St32(r, r[5], r[7]);
            r[0] = 1;
            r[fen::SP] += 0x30;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        r[11] += 1;
    }
    FEN_CYCLES(3);
    if (r[11] == 0) {
        r[0] = 0;
        r[fen::SP] += 0x30;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(6 * r[11]);
    u32 sum = 0;
    CutToHeaviest(r, weights, r[11], &sum);
    r[0] = sum;
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(4 * r[11] + 5);
    r[0] = DrawnIndex(r, weights, r[11], r[0]);
    fen::St32(r, r[5], fen::Ld8(r, dirs + r[0]));
    r[0] = 1;
    r[fen::SP] += 0x30;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
