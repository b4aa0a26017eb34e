// The trigger tile: the first side-0 entity to end a step on a tile with
// flag 0x40 sets off a wave of new entities on the free floor around it,
// once per grid, each new one fading in over its first frames.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kTriggerTextPool = 0x023058C0;
constexpr u32 kWaveLowPool = 0x02308274, kWaveHighPool = 0x02308278;
constexpr u32 kTileTrigger = 0x40;
constexpr u32 kNoArea = 0xFF;
// An area record: its tile window, x1 and y1 exclusive.
constexpr u32 kAreaRecordBytes = 28, kAreaX0 = 2, kAreaY0 = 4, kAreaX1 = 6, kAreaY1 = 8;
constexpr u32 kSettleFrames = 120, kSettleTag = 57;

// The wave: a window of 9 x 9 tiles around the entity, at most 100
// candidates, each new entity's display value decaying from 51200.
constexpr u32 kReach = 4, kMaxCandidates = 100, kCandidateBytes = 4;
constexpr u32 kListColumn = 1;
constexpr u32 kFadeStart = 51200, kFadeFactor = 170, kFadeEnd = 256, kFadeFrames = 100, kFadeTag = 87;
constexpr u32 kSyncArg = 1;

// The spawn record handed to SpawnEntityAt, 16 bytes.
constexpr u32 kSpawnBytes = 16, kSpawnId = 0x00, kSpawnByte2 = 0x02, kSpawnWord4 = 0x04, kSpawnHalf8 = 0x08,
              kSpawnX = 0x0A, kSpawnY = 0x0C, kSpawnByteE = 0x0E;
// The frame: the spawn record, then the candidate list.
constexpr u32 kFrameSpawn = 0, kFrameList = kSpawnBytes, kFrameBytes = kSpawnBytes + kMaxCandidates * kCandidateBytes;

constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

inline bool Lt(u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); }
inline u32 Max(u32 a, u32 b) { return Lt(a, b) ? b : a; }
inline u32 Min(u32 a, u32 b) { return Lt(a, b) ? a : b; }

// The candidate window along one axis, from the entity's position (r4) as it
// is at each test: four tiles either side, and in area mode 0 (r5) no further
// than the area record's (r11) bounds.
inline u32 WindowStart(u32* r, u32 tile, u32 areaLow) {
    const u32 from = fen::LdS16(r, r[4] + tile) - kReach;
    return r[5] != 0 ? from : Max(from, fen::LdS16(r, r[11] + areaLow));
}
inline u32 WindowEnd(u32* r, u32 tile, u32 areaHigh) {
    const u32 end = fen::LdS16(r, r[4] + tile) + kReach + 1;
    return r[5] != 0 ? end : Min(end, fen::LdS16(r, r[11] + areaHigh));
}
} // namespace

// After a move of entity r0: a side-0 entity on a trigger tile, before the
// wave has come, announces and sets off the wave (area mode r1).
FEN_FUNC(CheckTriggerTile) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(EntityExists_at_0230558C);
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    if (fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataSide) != 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CALL(CheckLeaderStateChange);
    FEN_CYCLES(4);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5);
    if (fen::Ld8(r, ModeState(r) + kMsByte793) != 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = r[4];
    FEN_CALL(CallWithEntityXY);
    FEN_CYCLES(3);
    if ((fen::Ld16(r, r[0] + kTrFlags) & kTileTrigger) == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(2);
    r[1] = fen::Ld32(r, kTriggerTextPool);
    FEN_CALL(LogMessageIfSeen);
    FEN_CYCLES(5);
    fen::St8(r, ModeState(r) + kMsByte794, 1);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(SpawnWaveAtTriggerTile);
    r[0] = 0;
    FEN_CALL(RefreshAllStatusMasks);
    r[0] = r[4] + kEntTileX;
    FEN_CALL(EntityNearViewCentre);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = kSettleFrames;
        r[1] = kSettleTag;
        FEN_CALL(ModeWaitFrames);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// The wave itself, once per grid: entities of the floor's list on random
// free floor tiles within four tiles of entity r0 (r1 = 0: inside the
// current area and on trigger tiles only).
FEN_FUNC(SpawnWaveAtTriggerTile) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL_NTH(EntityExists_at_02307EF8, 1);
    FEN_CYCLES(4);
    const auto leave = [&] { r[fen::SP] += kFrameBytes; };
    if (r[0] == 0 || fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataSide) != 0) {
        leave();
        FEN_POP_RETURN(kSaved);
    }
    r[0] = r[4];
    FEN_CALL(CallWithEntityXY);
    FEN_CYCLES(4);
    if ((fen::Ld16(r, r[0] + kTrFlags) & kTileTrigger) == 0) {
        leave();
        FEN_POP_RETURN(kSaved);
    }
    r[6] = ModeState(r);
    if (fen::Ld8(r, r[6] + kMsByte793) != 0) {
        leave();
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(4);
    fen::St8(r, r[6] + kMsByte793, 1);
    r[0] = fen::Ld8(r, r[6] + kMsAreaIndex);
    if (r[0] == kNoArea) {
        leave();
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(4);
    r[11] = r[6] + kMsAreaRecords + r[0] * kAreaRecordBytes;
    r[10] = 0; // candidates
    for (r[8] = WindowStart(r, kEntTileY, kAreaY0); Lt(r[8], WindowEnd(r, kEntTileY, kAreaY1)); r[8]++) {
        for (r[7] = WindowStart(r, kEntTileX, kAreaX0); Lt(r[7], WindowEnd(r, kEntTileX, kAreaX1)); r[7]++) {
            FEN_CYCLES(6);
            r[0] = r[7];
            r[1] = r[8];
            FEN_CALL(GridCellLookup);
            FEN_CYCLES(8);
            r[2] = fen::Ld16(r, r[0] + kTrFlags);
            if (fen::Ld32(r, r[0] + kTrOccupant) != 0 || (r[2] & kTerrainClassMask) != kTerrainOpen ||
                (r[5] == 0 && (r[2] & kTileTrigger) == 0) || !Lt(r[10], kMaxCandidates))
                continue;
            FEN_CYCLES(5);
            r[1] = r[fen::SP] + kFrameList + r[10] * kCandidateBytes;
            fen::St16(r, r[1], r[7]);
            fen::St16(r, r[1] + 2, r[8]);
            r[10]++;
        }
    }
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, fen::Ld32(r, kWaveLowPool));
    r[1] = fen::LdS16(r, fen::Ld32(r, kWaveHighPool));
    FEN_CALL(StreamRandRange);
    FEN_CYCLES(2);
    r[9] = Min(r[0], r[10]); // entities to spawn
    for (r[8] = 0; Lt(r[8], r[9]); r[8]++) {
        FEN_CYCLES(3);
        r[0] = r[10];
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(3);
        r[7] = r[0];
        for (r[6] = 0; Lt(r[6], r[10]); r[6]++) {
            FEN_CYCLES(6);
            if (fen::Ld16(r, r[fen::SP] + kFrameList + r[7] * kCandidateBytes) != 0) break;
            r[7]++;
            if (r[7] == r[10]) r[7] = 0;
        }
        FEN_CYCLES(4);
        r[6] = r[fen::SP] + kFrameList + r[7] * kCandidateBytes;
        if (fen::Ld16(r, r[6]) == 0) break;
        r[0] = kListColumn;
        FEN_CALL(PickRandomListEntry);
        FEN_CYCLES(14);
        r[2] = r[fen::SP] + kFrameSpawn;
        fen::St16(r, r[2] + kSpawnId, r[0]);
        r[1] = 0; // also Id151Check's allow flag: id 151 is not spawned by a wave
        fen::St8(r, r[2] + kSpawnByte2, r[1]);
        fen::St32(r, r[2] + kSpawnWord4, r[1]);
        fen::St16(r, r[2] + kSpawnHalf8, r[1]);
        fen::St16(r, r[2] + kSpawnX, fen::Ld16(r, r[6]));
        fen::St16(r, r[2] + kSpawnY, fen::Ld16(r, r[6] + 2));
        fen::St8(r, r[2] + kSpawnByteE, 1);
        r[0] = fen::LdS16(r, r[2] + kSpawnId);
        FEN_CALL(Id151Check);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[fen::SP] + kFrameSpawn;
        r[1] = 0;
        FEN_CALL(SpawnEntityAt);
        FEN_CYCLES(2);
        r[6] = r[0];
        FEN_CALL_NTH(EntityExists_at_02307EF8, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        fen::St32(r, r[6] + kEntHeight, kFadeStart);
        for (r[7] = 0; r[7] < kFadeFrames; r[7]++) {
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, r[6] + kEntHeight);
            r[1] = kFadeFactor;
            FEN_CALL(Fixed8Mul);
            FEN_CYCLES(3);
            fen::St32(r, r[6] + kEntHeight, r[0]);
            if (Lt(r[0], kFadeEnd)) break;
            r[0] = kFadeTag;
            FEN_CALL(ModeWaitFrame);
        }
        FEN_CYCLES(2);
        fen::St32(r, r[6] + kEntHeight, 0);
    }
    FEN_CYCLES(2);
    r[0] = kSyncArg;
    FEN_CALL(WaitEffectsDone);
    leave();
    FEN_POP_RETURN(kSaved);
}
