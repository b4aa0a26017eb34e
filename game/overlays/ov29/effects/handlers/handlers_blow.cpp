// The effect handler that blows the target onto a random neighbouring tile:
// up to 40 random offsets for a tile it may stand on, a 12-frame flight
// where the scene can be seen, and then the landing, or, onto another
// actor, an impact that hurts that actor and the user and sends the target
// back.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
// The frame: seven stacked words, the destination pair, the impact's entry.
constexpr u32 kOutWords = 7, kPair = 4 * kOutWords, kImpactEntry = kPair + 4, kFrame = kImpactEntry + 12;
constexpr u32 kBlownAnim = 10;
constexpr u32 kTries = 40, kFlightSteps = 12, kWaitFlight = 44;
constexpr u32 kImpactCategory = 3, kUserImpactId = 573;
constexpr u32 kNoMoveCondition = 14;

// The destination pair's position words.
inline u32 PairX(u32* r) { return fen::LdS16(r, r[fen::SP] + kPair); }
inline u32 PairY(u32* r) { return fen::LdS16(r, r[fen::SP] + kPair + 2); }

// r0 = nonzero when the target's tile (r6) or the destination can be seen.
fen::Flow FlightSeen(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(2);
    r[0] = r[6] + kEntTileX;
    if (nth == 1)
        FEN_CALL_NTH(EntityNearViewCentre, 1);
    else
        FEN_CALL_NTH(EntityNearViewCentre, 3);
    FEN_CYCLES(2);
    if (r[0] != 0) return fen::Flow::Next;
    r[0] = r[fen::SP] + kPair;
    if (nth == 1)
        FEN_CALL_NTH(EntityNearViewCentre, 2);
    else
        FEN_CALL_NTH(EntityNearViewCentre, 4);
    return fen::Flow::Next;
}

// Twelve frames of flight by (r9, r10) or, back, by their negatives.
fen::Flow Fly(fen::Frame& f, u32* r, bool back) {
    for (r[11] = 0; r[11] < kFlightSteps; r[11]++) {
        FEN_CYCLES(5);
        r[0] = r[6];
        r[1] = back ? 0u - r[9] : r[9];
        r[2] = back ? 0u - r[10] : r[10];
        if (back)
            FEN_CALL_NTH(MoveEntityPixelPos, 2);
        else
            FEN_CALL_NTH(MoveEntityPixelPos, 1);
        r[0] = kWaitFlight;
        if (back)
            FEN_CALL_NTH(ModeWaitFrame, 2);
        else
            FEN_CALL_NTH(ModeWaitFrame, 1);
    }
    return fen::Flow::Next;
}

// ApplyAmountOutcomeFull(user, victim, the impact amount, 0; no flag byte,
// 0, category 3, outcome id, 0, `tenth`, 0).
fen::Flow Impact(fen::Frame& f, u32* r, u32 victim, u32 id, u32 tenth, u32 nth) {
    FEN_CYCLES(12);
    const u32 words[kOutWords] = {0, 0, kImpactCategory, id, 0, tenth, 0};
    for (u32 i = 0; i < kOutWords; i++) fen::OutArg(r, i, words[i]);
    r[0] = r[5];
    r[1] = victim;
    r[2] = fen::LdS16(r, fen::Ld32(r, 0x0232AC40));
    r[3] = 0;
    if (nth == 1)
        FEN_CALL_NTH(ApplyAmountOutcomeFull, 1);
    else
        FEN_CALL_NTH(ApplyAmountOutcomeFull, 2);
    return fen::Flow::Next;
}

// r0 = nonzero when the mode must end or the user is gone.
fen::Flow Interrupted(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(2);
    if (nth == 1)
        FEN_CALL_NTH(CheckLeaderStateChange, 1);
    else
        FEN_CALL_NTH(CheckLeaderStateChange, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) return fen::Flow::Next;
    r[0] = r[5];
    if (nth == 1)
        FEN_CALL_NTH(EntityExists_at_0232A3D8, 1);
    else
        FEN_CALL_NTH(EntityExists_at_0232A3D8, 2);
    r[0] = r[0] == 0 ? 1 : 0;
    return fen::Flow::Next;
}
} // namespace

// Blows target r1 onto a neighbouring tile for user r0. r0 = 0 when no tile
// would take it, else 1 (also when the mode ends or an entity goes meanwhile).
FEN_FUNC(EffectHandler254) {
    FEN_CYCLES(10);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrame;
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    fen::St16(r, r[fen::SP] + kPair, fen::Ld16(r, r[6] + kEntTileX));
    fen::St16(r, r[fen::SP] + kPair + 2, fen::Ld16(r, r[6] + kEntTileY));
    r[0] = r[6];
    r[1] = kBlownAnim;
    r[2] = kKeepFacing;
    FEN_CALL(SetEntityAnimDirect);
    for (r[4] = 0; r[4] < kTries;) {
        FEN_CYCLES(4);
        r[0] = 3;
        FEN_CALL_NTH(StreamRandBelow, 1);
        FEN_CYCLES(2);
        r[9] = r[0];
        r[0] = 3;
        FEN_CALL_NTH(StreamRandBelow, 2);
        FEN_CYCLES(4);
        if (r[9] == 1 && r[0] == 1) {
            r[4]++;
            continue;
        }
        fen::St16(r, r[fen::SP] + kPair, fen::Ld16(r, r[6] + kEntTileX) + r[9] - 1);
        fen::St16(r, r[fen::SP] + kPair + 2, fen::Ld16(r, r[6] + kEntTileY) + r[0] - 1);
        r[0] = r[6];
        r[1] = r[fen::SP] + kPair;
        FEN_CALL(NeighbourTileTestC);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        r[4]++;
    }
    FEN_CYCLES(2);
    if (r[4] == kTries) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[6];
        r[2] = fen::Ld32(r, 0x0232AC38);
        FEN_CALL(LogMessageIfSeen2);
        r[0] = 0;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kSaved);
    }
    // The step per frame toward the destination tile's centre.
    FEN_CYCLES(8);
    r[0] = PairX(r) * kTileUnits + kActorOffsetX - fen::Ld32(r, r[6] + kEntPixelX);
    r[1] = 12;
    FEN_CALL_NTH(HookDivS32, 1);
    FEN_CYCLES(6);
    r[9] = r[0];
    r[0] = PairY(r) * kTileUnits + kActorOffsetY - fen::Ld32(r, r[6] + kEntPixelY);
    r[1] = 12;
    FEN_CALL_NTH(HookDivS32, 2);
    FEN_CYCLES(2);
    r[10] = r[0];
    FEN_DO(FlightSeen(f, r, 1));
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_DO(Fly(f, r, false));
    FEN_CYCLES(3);
    r[0] = PairX(r);
    r[1] = PairY(r);
    FEN_CALL(GridCellLookup);
    FEN_CYCLES(3);
    r[11] = fen::Ld32(r, r[0] + kTrOccupant);
    if (r[11] == 0) {
        FEN_CYCLES(4);
        r[0] = r[6];
        r[1] = PairX(r);
        r[2] = PairY(r);
        r[3] = 0;
        FEN_CALL(MoveEntityToTile);
    } else {
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[11] + kEntKind) == kKindActor) {
            r[0] = r[fen::SP] + kImpactEntry;
            r[1] = fen::Ld32(r, 0x0232AC3C);
            FEN_CALL(DefInstInit);
            r[0] = r[11];
            r[1] = r[fen::SP] + kImpactEntry;
            FEN_CALL(EffectExcludedFor);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                r[0] = r[7];
                r[1] = r[8];
                FEN_CALL(EffectOutcomeId);
                FEN_DO(Impact(f, r, r[11], r[0], 1, 1));
            }
            FEN_DO(Interrupted(f, r, 1));
            FEN_CYCLES(2);
            if (r[0] != 0) goto done;
            FEN_DO(Impact(f, r, r[5], kUserImpactId, 0, 2));
            FEN_DO(Interrupted(f, r, 2));
            FEN_CYCLES(2);
            if (r[0] != 0) goto done;
        }
        r[0] = r[6];
        FEN_CALL_NTH(EntityExists_at_0232A3D8, 3);
        FEN_CYCLES(2);
        if (r[0] == 0) goto done;
        FEN_DO(FlightSeen(f, r, 2));
        FEN_CYCLES(2);
        if (r[0] != 0) FEN_DO(Fly(f, r, true));
    }
    // The landing on the tile the target now holds.
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL_NTH(EntityExists_at_0232A3D8, 4);
    FEN_CYCLES(2);
    if (r[0] == 0) goto done;
    r[0] = r[6];
    r[1] = 0;
    FEN_CALL(SetEntityPixelFromTile);
    r[0] = r[6];
    r[1] = kNoMoveCondition;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[6];
        FEN_CALL_NTH(CallLiteralEntity0, 1);
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL(TryWarpOther);
    }
    r[0] = r[6];
    FEN_CALL_NTH(CallLiteralEntity0, 2);
done:
    r[0] = 1;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSaved);
}
