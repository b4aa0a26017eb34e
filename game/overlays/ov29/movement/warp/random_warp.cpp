// The random warp: an entity lifted off its tile, set down on a tile chosen by
// one of six placement modes and lowered again, with the wrappers that warp an
// entity standing where it may not stand and the two veneers that end a move.
#include "game/declarations/main.h"
#include "game/overlays/ov29/movement/warp/move_protection.h"

using namespace ov29;

namespace {
// Texts of the warp's literal pool, and the word that holds the address of the
// frame counter whose low two bits pace the turning.
constexpr u32 kProtectedTextPool = 0x023210E8, kGridKindTextPool = 0x023210F0, kOnAnchorTextPool = 0x023210F4,
              kGoesTextPool = 0x023210F8, kCounterPool = 0x023210FC, kInPlaceTextPool = 0x02321100;
constexpr u32 kVeneerAPool = 0x02321248, kVeneerBPool = 0x0232125C;

constexpr u32 kRiseStep = 0x800, kDescentStep = 0x400, kRaised = 0xA000, kWaitTag = 0x22;
constexpr u32 kModeRandom = 0, kModeAnchor = 1, kModeNearGiven = 2, kModeGiven = 3, kModeAnchorShuffled = 4,
              kModeNearLeader = 5;
constexpr u32 kExcludeBit11 = 1;
constexpr u32 kFrameBytes = 8; // the position pair, s16 x then s16 y
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9;

// One turn of the rise or the descent on the steps the counter allows: r4
// target, r9 its data block, r8 the direction.
fen::Flow Turn(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(4);
    if ((fen::Ld32(r, fen::Ld32(r, kCounterPool)) & 3) != 0) return fen::Flow::Next;
    FEN_CYCLES(6);
    r[8] = (r[8] + 1) & 7;
    fen::St8(r, r[9] + kDataDirection, r[8]);
    r[0] = r[4];
    r[1] = r[8];
    FEN_CALL_NTH(SetEntityAnimation, nth);
    return fen::Flow::Next;
}
} // namespace

// r0 actor or 0, r1 target, r2 placement mode (0-5, others act as 0), r3 the
// position modes 2 and 3 take.
FEN_FUNC(WarpEntityToRandomTile) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kR10 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[5] = r[0]; // actor
    r[4] = r[1]; // target
    r[6] = r[2]; // mode
    r[7] = r[3]; // given position
    r[10] = 0;   // set down in place
    r[9] = fen::Ld32(r, r[4] + kEntData);
    r[0] = 0;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_DO(TargetProtected(f, r, 5, 4));
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[4];
        r[2] = fen::Ld32(r, kProtectedTextPool);
        FEN_CALL_NTH(LogMessageIfSeen2, 1);
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kSaved | kR10);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, ModeState(r) + kMsGridKind);
    FEN_CALL(FixedKindFlagB);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[4];
        r[2] = fen::Ld32(r, kGridKindTextPool);
        FEN_CALL_NTH(LogMessageIfSeen2, 2);
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kSaved | kR10);
    }
    FEN_CYCLES(2);
    if (r[6] == kModeAnchor) {
        FEN_CYCLES(6);
        r[0] = ModeState(r);
        if (fen::LdS16(r, r[4] + kEntTileX) == fen::LdS16(r, r[0] + kMsAnchorX) &&
            fen::LdS16(r, r[4] + kEntTileY) == fen::LdS16(r, r[0] + kMsAnchorY)) {
            FEN_CYCLES(4);
            r[0] = r[5];
            r[1] = r[4];
            r[2] = fen::Ld32(r, kOnAnchorTextPool);
            FEN_CALL_NTH(LogMessageIfSeen2, 3);
            r[0] = r[5];
            r[1] = r[4];
            FEN_CALL_NTH(SetStatusC4_6, 1);
            r[fen::SP] += kFrameBytes;
            FEN_POP_RETURN(kSaved | kR10);
        }
    }
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = fen::Ld32(r, kGoesTextPool);
    FEN_CALL_NTH(LogMessageIfSeen2, 4);
    r[0] = r[4];
    r[1] = r[4];
    FEN_CALL(ClearSpecialC4BDStatus);
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL(EntityEffect5650);

    // Rise, seen only.
    r[0] = r[4];
    FEN_CALL_NTH(EntityShownCheck, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        r[8] = fen::Ld8(r, r[9] + kDataDirection);
        for (;;) {
            FEN_CYCLES(5);
            r[0] = fen::Ld32(r, r[4] + kEntHeight) + kRiseStep;
            fen::St32(r, r[4] + kEntHeight, r[0]);
            if (static_cast<s32>(r[0]) >= static_cast<s32>(kRaised)) break;
            FEN_DO(Turn(f, r, 1));
            r[0] = kWaitTag;
            FEN_CALL_NTH(ModeWaitFrame, 1);
        }
    }

    // The tile, by mode.
    FEN_CYCLES(3);
    bool found = true;
    switch (r[6] <= kModeNearLeader ? r[6] : kModeRandom) {
    case kModeAnchor:
        r[0] = r[fen::SP];
        r[1] = ModeState(r) + kMsAnchorX;
        r[2] = 0;
        FEN_CALL_NTH(PickNearbyTileA, 1);
        found = r[0] != 0;
        break;
    case kModeNearGiven:
        r[0] = r[fen::SP];
        r[1] = r[7];
        r[2] = 0;
        FEN_CALL_NTH(PickNearbyTileA, 2);
        found = r[0] != 0;
        break;
    case kModeGiven:
        FEN_CYCLES(4);
        fen::St16(r, r[fen::SP], fen::Ld16(r, r[7]));
        fen::St16(r, r[fen::SP] + 2, fen::Ld16(r, r[7] + 2));
        break;
    case kModeAnchorShuffled:
        r[0] = r[fen::SP];
        r[1] = ModeState(r) + kMsAnchorX;
        r[2] = 1;
        FEN_CALL(PickNearbyTileC);
        found = r[0] != 0;
        break;
    case kModeNearLeader:
        FEN_CYCLES(4);
        r[0] = 0;
        if (fen::Ld8(r, r[9] + kDataSide) == 0 && fen::Ld8(r, r[9] + kDataLeader) == 0) {
            FEN_CALL(GetPartyLeader);
            FEN_CYCLES(3);
            r[1] = r[0] + kEntTileX;
            r[0] = r[fen::SP];
            r[2] = 0;
            FEN_CALL_NTH(PickNearbyTileA, 3);
        }
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[fen::SP];
            r[1] = kExcludeBit11;
            FEN_CALL_NTH(PickRandomCandidateTile, 2);
        }
        found = r[0] != 0;
        break;
    default: // kModeRandom
        r[0] = r[fen::SP];
        r[1] = kExcludeBit11;
        FEN_CALL_NTH(PickRandomCandidateTile, 1);
        found = r[0] != 0;
        break;
    }
    FEN_CYCLES(2);
    if (!found) {
        FEN_CYCLES(4);
        fen::St16(r, r[fen::SP], fen::Ld16(r, r[4] + kEntTileX));
        fen::St16(r, r[fen::SP] + 2, fen::Ld16(r, r[4] + kEntTileY));
        r[10] = 1;
    }

    // The move, while raised.
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = fen::LdS16(r, r[fen::SP]);
    r[2] = fen::LdS16(r, r[fen::SP] + 2);
    r[3] = 1;
    FEN_CALL(MoveEntityToTile);
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(SetEntityPixelFromTile);
    r[0] = r[4];
    FEN_CALL(EntityClearMoveTarget);
    r[0] = 1;
    FEN_CALL(UpdateViewDisplay);

    // Descent, seen at the new tile only.
    r[0] = r[4];
    FEN_CALL_NTH(EntityShownCheck, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[8] = fen::Ld8(r, r[9] + kDataDirection);
        fen::St32(r, r[4] + kEntHeight, kRaised);
        for (;;) {
            FEN_CYCLES(5);
            r[0] = fen::Ld32(r, r[4] + kEntHeight) - kDescentStep;
            fen::St32(r, r[4] + kEntHeight, r[0]);
            if (static_cast<s32>(r[0]) <= 0) break;
            FEN_DO(Turn(f, r, 2));
            r[0] = kWaitTag;
            FEN_CALL_NTH(ModeWaitFrame, 2);
        }
    }
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kEntHeight, 0);
    r[0] = kWaitTag;
    FEN_CALL_NTH(ModeWaitFrame, 3);
    FEN_CYCLES(2);
    if (r[10] != 0) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[4];
        r[2] = fen::Ld32(r, kInPlaceTextPool);
        FEN_CALL_NTH(LogMessageIfSeen2, 5);
    }
    FEN_CYCLES(2);
    if (r[6] == kModeAnchor) {
        FEN_CYCLES(2);
        r[0] = r[5];
        r[1] = r[4];
        FEN_CALL_NTH(SetStatusC4_6, 2);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(EntityRoutineVeneerA);
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved | kR10);
}

namespace {
// Warps r[target] (by r[actor], mode 5) when the tile test, run on the
// target's own tile, answers nonzero; the neighbour form lets kind-1 entities
// on the tile pass.
fen::Flow WarpIfBlocked(fen::Frame& f, u32* r, bool neighbourTest) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[0] = r[4];
    r[1] = r[4] + kEntTileX;
    if (neighbourTest)
        FEN_CALL(NeighbourTileTestA);
    else
        FEN_CALL(TileBlocksEntity);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[4];
        r[2] = kModeNearLeader;
        r[3] = 0;
        FEN_CALL(WarpEntityToRandomTile);
    }
    FEN_POP_RETURN(kR4 | kR5);
}
} // namespace

// r0 entity: warped when its own tile is blocked for it.
FEN_FUNC(TryEffectOnSelf) {
    r[1] = r[0];
    return WarpIfBlocked(f, r, false);
}

// r0 entity: warped when the neighbour test refuses its own tile.
FEN_FUNC(TryWarpSelfNeighbourTest) {
    r[1] = r[0];
    return WarpIfBlocked(f, r, true);
}

// r0 actor, r1 target: the target warped when its own tile is blocked for it.
FEN_FUNC(TryWarpOther) { return WarpIfBlocked(f, r, false); }

// The routines that end a warp and a dash, through their pool words with
// (entity, 0, 1) and (entity, 1, 1).
FEN_FUNC(EntityRoutineVeneerA) {
    FEN_CYCLES(4);
    r[1] = 0;
    r[2] = 1;
    FEN_JUMP(fen::Ld32(r, kVeneerAPool));
}

FEN_FUNC(EntityRoutineVeneerB) {
    FEN_CYCLES(4);
    r[1] = 1;
    r[2] = 1;
    FEN_JUMP(fen::Ld32(r, kVeneerBPool));
}
