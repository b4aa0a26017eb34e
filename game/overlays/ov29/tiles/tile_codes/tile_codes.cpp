// Tile codes: one 16-bit code of a fixed layout turned into the content of
// one tile (terrain and flags, room index, the floor's special points, and
// for the object codes an object, an occupant and a kind-2 entity on it),
// the parameter byte the point codes store, and the occupant kinds that the
// floor substitutes.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
constexpr u32 kCodeMaskPool = 0x02343928, kCode7BytePool = 0x02343930, kHighestObjectCodePool = 0x02343934;
constexpr u32 kPlacementTablePool = 0x02343938, kObjectTablePool = 0x0234393C, kOccupantTablePool = 0x02343940;
constexpr u32 kSpecialPairListPool = 0x02343944, kContentsTablePool = 0x02343948;
constexpr u32 kSpecialObjectPool = 0x0234394C, kSpecialPairObjectPool = 0x02343950, kRangeOffsetPool = 0x02343954;
constexpr u32 kRangeListsPool = 0x02343958, kRangeIdsPool = 0x0234395C, kKind60Pool = 0x02343960,
              kLevelTablePool = 0x02343964, kMsExtraOffsetPool = 0x02343968;
constexpr u32 kSpawnQPool = 0x023442A4, kSpawnR1Pool = 0x023442A8, kSpawnR2Pool = 0x023442AC,
              kSpawnR3Pool = 0x023442B4;

constexpr u32 kParamShift = 12, kFirstObjectCode = 16, kCodeEntryBytes = 12;
constexpr u32 kFirstPointCode = 96, kLastPointCode = 99, kFeatureCode107 = 107, kCode108 = 108, kCode109 = 109;
constexpr u32 kPointCodeBase = 95;
constexpr u32 kCode109Subtype = 11;
// ModeState points the codes set.
constexpr u32 kMsExtraPoint = 0xCCE0, kMsPrimaryFeature = 0xCCE4;
constexpr u32 kMsCodePoints = kMsPairsCCEC, kMsCodeParams = kMsBytesCD0C;
constexpr u32 kMsCode109X = kMsHalf7A4, kMsCode109Y = kMsHalf7A6;
// Tile bits the codes set beyond the terrain.
constexpr u32 kFlagFixed = kTerrainExempt, kFlagBorder = kTerrainClosed, kFlag800 = 0x0800, kFlag810 = 0x0810;
constexpr u32 kMarksFeatureMask = 0x0003, kMarksFeature = 0x0001, kMarksObject = 0x0002;
constexpr u32 kTerrainWall = 0, kTerrainFloor = 1, kTerrainSecond = 2, kTerrainThird = 3;
constexpr u32 kRoomNone = 0xFF;
// TileCodePlacement, TileCodeObject and TileCodeOccupant.
constexpr u32 kPlSubtype = 0, kPlArgument = 1, kPlRoom = 2, kPlFlags = 3, kPlNoEntity = 25;
constexpr u32 kPlEntityFlag = 0x01, kPlSecondTerrain = 0x08;
constexpr u32 kObId = 0, kObAmount = 2, kObFlags = 4;
constexpr u32 kOcKind = 0, kOcLevel = 2, kOcClass = 3;
// Objects with rules of their own.
constexpr u32 kHeldBackObject = 178, kHeldBackQuery = 23, kFloorStateA = 2, kFloorStateB = 3;
constexpr u32 kFallbackInnerId = 73, kSpecialFlag = 0x80, kRangeFirst = 10, kRangeLast = 19;
constexpr u32 kRangeIdDraws = 12, kRangeEntryDraws = 4, kRangeLists = 10;
constexpr u32 kContentsEntryBytes = 8, kContentsList = 4;
// Occupants.
constexpr u32 kRosterRecords = 4, kRosterInUse = 0x01, kRosterExtra = 1, kRosterKind = 4;
constexpr u32 kClassByLevel6 = 6, kClassByLevel10 = 10, kClassHalfA = 1, kClassHalf = 4, kClassHalfC = 5;
constexpr u32 kClassRoster1 = 12, kClassRoster2 = 13, kClassRoster3 = 14;
constexpr u32 kPlainOccupant = 60, kExtraKindStep = 604, kLevelEntryBytes = 12;
// MapSpawnKindId.
constexpr u32 kFormOffset = 628, kFormSum = 0x690, kSwitchVariable = 93, kSwitchedKind = 552;

// The frame: two outgoing stack words, then the spawn record.
constexpr u32 kSpawnRecordAt = 8, kFrameBytes = 28;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

// r4 = the tile.
void Terrain(u32* r, u32 kind) {
    fen::St16(r, r[4] + kTrFlags, (fen::Ld16(r, r[4] + kTrFlags) & ~kTerrainClassMask) | kind);
}
void FlagsOr(u32* r, u32 bits) { fen::St16(r, r[4] + kTrFlags, fen::Ld16(r, r[4] + kTrFlags) | bits); }
void Room(u32* r, u32 room) { fen::St8(r, r[4] + kTrRoom, room); }
void StorePoint(u32* r, u32 field) {
    fen::St16(r, ModeState(r) + field, r[6]);
    fen::St16(r, ModeState(r) + field + 2, r[7]);
}
// The record of object code r9 in the table of the pool word.
u32 CodeRecord(u32* r, u32 pool) {
    return fen::Ld32(r, fen::Ld32(r, pool) + (r[9] - kFirstObjectCode) * kCodeEntryBytes);
}

// PlaceDefInstAt(id, x, y, amount; flags, check), the n-th in the routine.
template <int N>
fen::Flow PlaceObject(fen::Frame& f, u32* r, u32 id, u32 amount, u32 flags, u32 check) {
    FEN_CYCLES(6);
    fen::OutArg(r, 0, flags);
    fen::OutArg(r, 1, check);
    r[0] = id;
    r[1] = r[6];
    r[2] = r[7];
    r[3] = amount;
    FEN_CALL_NTH(PlaceDefInstAt, N);
    return fen::Flow::Next;
}

// Point code k: the point at (x, y) with the parameter byte of p (r10).
fen::Flow CodePoint(fen::Frame& f, u32* r, u32 k, u32 nth) {
    FEN_CYCLES(6);
    StorePoint(r, kMsCodePoints + 4 * k);
    r[0] = r[10];
    FEN_CALL_NTH(ParamByteFromCode, nth);
    FEN_CYCLES(3);
    fen::St8(r, ModeState(r) + kMsCodeParams + k, r[0]);
    return fen::Flow::Next;
}

// The id inside a container: from the special floor pair's list, the entry
// block on grid kind 113, or the list of the floor key's contents entry.
fen::Flow PickContainerContent(fen::Frame& f, u32* r) {
    FEN_CALL(FloorGoalIs3Sub2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = fen::Ld32(r, kSpecialPairListPool);
        FEN_CALL_NTH(PickRandomListId, 1);
        return fen::Flow::Next;
    }
    FEN_CALL(GridKindIs113);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CALL(RandomEntryFromBlock5);
        return fen::Flow::Next;
    }
    FEN_CYCLES(4);
    const u32 key = fen::Ld8(r, ModeState(r) + kMsAreaId);
    for (r[11] = fen::Ld32(r, kContentsTablePool); fen::Ld8(r, r[11]) != 0; r[11] += kContentsEntryBytes) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[11]) != key) continue;
        r[0] = fen::Ld32(r, r[11] + kContentsList);
        FEN_CALL_NTH(PickRandomListId, 2);
        return fen::Flow::Next;
    }
    r[0] = kFallbackInnerId;
    return fen::Flow::Next;
}

// Stage 1: the object of record B (r11), by its id's rules.
fen::Flow PlaceCodeObject(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    const u32 id = fen::LdS16(r, r[11] + kObId);
    const u32 special = fen::Ld32(r, kSpecialObjectPool);
    if (id == kHeldBackObject) {
        FEN_CYCLES(4);
        const u32 state = fen::LdS8(r, ModeState(r) + kMsRunKind);
        if (state == kFloorStateA || state == kFloorStateB) return fen::Flow::Next;
        r[0] = kHeldBackQuery;
        FEN_CALL(GameVarQuery8);
        FEN_CYCLES(2);
        if (r[0] != 0) return fen::Flow::Next;
        return PlaceObject<1>(f, r, kHeldBackObject, fen::LdS16(r, r[11] + kObAmount), fen::Ld32(r, r[11] + kObFlags),
                              0);
    }
    r[0] = id;
    FEN_CALL(Rec16IsClass12to14);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        const u32 record = r[11];
        FEN_DO(PickContainerContent(f, r));
        r[11] = record;
        return PlaceObject<2>(f, r, fen::LdS16(r, r[11] + kObId), r[0], fen::Ld32(r, r[11] + kObFlags), 0);
    }
    FEN_CYCLES(3);
    if (id == special) {
        FEN_CALL_NTH(FloorGoalSecondId, 1);
        return PlaceObject<3>(f, r, r[0], fen::LdS16(r, r[11] + kObAmount),
                              fen::Ld32(r, r[11] + kObFlags) | kSpecialFlag, 0);
    }
    if (id == special + 1) {
        FEN_CALL_NTH(FloorGoalSecondId, 2);
        return PlaceObject<4>(f, r, fen::Ld32(r, kSpecialPairObjectPool), r[0],
                              fen::Ld32(r, r[11] + kObFlags) | kSpecialFlag, 0);
    }
    if (static_cast<s32>(id) >= static_cast<s32>(special + kRangeFirst) &&
        static_cast<s32>(id) <= static_cast<s32>(special + kRangeLast)) {
        FEN_CYCLES(3);
        r[0] = kRangeIdDraws;
        FEN_CALL_NTH(StreamRandBelow, 1);
        FEN_CYCLES(3);
        fen::OutArg(r, 0, r[0]); // the id's index, kept across the draws
        r[0] = kRangeEntryDraws;
        FEN_CALL_NTH(StreamRandBelow, 2);
        FEN_CYCLES(4);
        fen::OutArg(r, 1, r[0]); // the list entry
        r[0] = fen::Sext16(id + fen::Ld32(r, kRangeOffsetPool));
        r[1] = kRangeLists;
        FEN_CALL(HookDivS32);
        FEN_CYCLES(8);
        const u32 list = fen::Ld32(r, fen::Ld32(r, kRangeListsPool) + fen::Lsl(r[1], 2));
        const u32 amount = fen::LdS16(r, list + fen::Lsl(fen::Ld32(r, r[fen::SP] + 4), 1));
        const u32 placed = fen::LdS16(r, fen::Ld32(r, kRangeIdsPool) + fen::Lsl(fen::Ld32(r, r[fen::SP]), 1));
        return PlaceObject<5>(f, r, placed, amount, fen::Ld32(r, r[11] + kObFlags), 1);
    }
    return PlaceObject<6>(f, r, id, fen::LdS16(r, r[11] + kObAmount), fen::Ld32(r, r[11] + kObFlags), 1);
}

// The spawn record at SP + 8 for (kind, class, extra) at (x, y), spawned.
fen::Flow SpawnOccupant(fen::Frame& f, u32* r, u32 kind, u32 cls, u32 extra, u32 nth) {
    FEN_CYCLES(10);
    const u32 rec = r[fen::SP] + kSpawnRecordAt;
    fen::St16(r, rec + kSrKind, kind);
    fen::St8(r, rec + kSrSpawnKind, cls);
    fen::St32(r, rec + kSrWord, 0);
    fen::St16(r, rec + kSrLevel, extra);
    fen::St16(r, rec + kSrX, r[6]);
    fen::St16(r, rec + kSrY, r[7]);
    fen::St8(r, rec + kSrQuiet, 0);
    r[0] = rec;
    r[1] = 1;
    if (nth == 1)
        FEN_CALL_NTH(SpawnEntityAt, 1);
    else if (nth == 2)
        FEN_CALL_NTH(SpawnEntityAt, 2);
    else
        FEN_CALL_NTH(SpawnEntityAt, 3);
    return fen::Flow::Next;
}

// Stage 2: the occupant of record C (r11), its kind substituted by the
// floor; kind K60 stands for a member of the roster when one is recorded.
fen::Flow SpawnCodeOccupant(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, r[11] + kOcKind);
    FEN_CALL(MapSpawnKindId);
    FEN_CYCLES(2);
    if (r[0] == 0) return fen::Flow::Next;
    fen::OutArg(r, 0, r[0]); // the kind
    r[0] = r[10];
    FEN_CALL_NTH(ParamByteFromCode, 2);
    FEN_CYCLES(4);
    fen::OutArg(r, 1, r[0]); // the parameter byte
    u32 any = 0;
    for (u32 n = 0; n < kRosterRecords && any == 0; n++) {
        FEN_CYCLES(4);
        r[0] = n;
        FEN_CALL_NTH(RosterRecvEntryAt, 1);
        FEN_CYCLES(3);
        any = fen::Ld8(r, r[0]) & kRosterInUse;
    }
    FEN_CYCLES(6);
    const u32 kind = fen::Ld32(r, r[fen::SP]), lvl = fen::Ld8(r, r[11] + kOcLevel),
              cls = fen::Ld8(r, r[11] + kOcClass);
    const u32 k60 = fen::Ld32(r, kKind60Pool);
    if (kind == k60) {
        if (any != 0) {
            FEN_CYCLES(4);
            r[0] = cls == kClassRoster1 ? 1 : cls == kClassRoster2 ? 2 : cls == kClassRoster3 ? 3 : 0;
            FEN_CALL_NTH(RosterRecvEntryAt, 2);
            FEN_CYCLES(3);
            if ((fen::Ld8(r, r[0]) & kRosterInUse) == 0) return fen::Flow::Next;
            FEN_DO(SpawnOccupant(f, r, fen::LdS16(r, r[0] + kRosterKind), cls, fen::Ld8(r, r[0] + kRosterExtra), 1));
        } else {
            FEN_CYCLES(3);
            r[0] = kPlainOccupant;
            FEN_CALL(FindListEntryById);
            FEN_DO(SpawnOccupant(f, r, kPlainOccupant, cls, r[0], 2));
        }
        return fen::Flow::Next;
    }
    FEN_CYCLES(4);
    u32 extra = 0;
    if (cls == kClassByLevel6 || cls == kClassByLevel10) {
        extra = fen::LdS16(r, fen::Ld32(r, kLevelTablePool) + lvl * kLevelEntryBytes);
    } else if (cls == kClassHalfA || cls == kClassHalf || cls == kClassHalfC) {
        r[0] = ModeState(r) + kMsAreaId;
        if (cls == kClassHalfA)
            FEN_CALL(Def18HalfAtA);
        else if (cls == kClassHalf)
            FEN_CALL(Def18HalfAt);
        else
            FEN_CALL(Def18HalfAtC);
        extra = r[0];
    } else if (fen::LdS16(r, r[11] + kOcKind) == k60 + kExtraKindStep) {
        extra = fen::LdS16(r, ModeState(r) + fen::Ld32(r, kMsExtraOffsetPool));
    }
    FEN_DO(SpawnOccupant(f, r, kind, cls, extra, 3));
    FEN_CYCLES(3);
    if (cls != kClassByLevel6 && cls != kClassByLevel10) return fen::Flow::Next;
    r[1] = fen::Ld8(r, r[11] + kOcLevel);
    r[2] = fen::Ld32(r, r[fen::SP] + 4);
    FEN_CALL(RebaseEntityFromTable);
    return fen::Flow::Next;
}
} // namespace

// r0 tile, r1 code, r2 x, r3 y, stack: object flag (placed objects and
// kind-2 entities only with it set). r0 = 0.
FEN_FUNC(ApplyTileCode) {
    FEN_CYCLES(10);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg<u8>(r, f, 0);
    r[9] = r[5] & fen::Ld32(r, kCodeMaskPool) & 0xFFFF;
    r[10] = fen::Asr(r[5], kParamShift) & 0xFF;
    if (r[9] >= kFirstObjectCode) Terrain(r, kTerrainFloor);
    FEN_CYCLES(4);
    switch (r[9]) {
    case 0:
        Terrain(r, kTerrainFloor);
        Room(r, 0);
        break;
    case 1:
        Terrain(r, kTerrainWall);
        fen::St16(r, r[4] + kTrFlags, fen::Ld16(r, r[4] + kTrFlags) & ~kFlagFixed);
        Room(r, kRoomNone);
        break;
    case 2:
    case 14:
        Terrain(r, kTerrainWall);
        FlagsOr(r, kFlagBorder);
        Room(r, kRoomNone);
        break;
    case 3:
    case 15: break;
    case 4:
        Terrain(r, kTerrainFloor);
        StorePoint(r, kMsExtraPoint);
        FEN_DO(CodePoint(f, r, 0, 1));
        Room(r, 0);
        break;
    case 5:
        Terrain(r, kTerrainSecond);
        Room(r, 0);
        break;
    case 6:
        Terrain(r, kTerrainThird);
        Room(r, kRoomNone);
        break;
    case 7:
        FEN_CYCLES(3);
        fen::St8(r, fen::Ld32(r, kCode7BytePool), 1);
        FEN_CALL(SelectGridStyleWord);
        Terrain(r, kTerrainThird);
        FlagsOr(r, kFlagBorder);
        Room(r, kRoomNone);
        break;
    case 8:
    case kFeatureCode107:
        Terrain(r, kTerrainFloor);
        fen::St16(r, r[4] + kTrDisplay, (fen::Ld16(r, r[4] + kTrDisplay) & ~kMarksFeatureMask) | kMarksFeature);
        Room(r, 0);
        StorePoint(r, kMsPrimaryFeature);
        break;
    case 9:
        Terrain(r, kTerrainFloor);
        Room(r, kRoomNone);
        break;
    case 10:
        Terrain(r, kTerrainThird);
        FlagsOr(r, kFlagBorder);
        Room(r, kRoomNone);
        break;
    case 11:
        Terrain(r, kTerrainFloor);
        FlagsOr(r, kFlag800);
        Room(r, 0);
        break;
    case 12:
    case 13:
        FEN_CALL(GridKindSpecial);
        FEN_CYCLES(4);
        Terrain(r, r[0] != 0 ? kTerrainWall : kTerrainFloor);
        if (r[9] == 12) {
            FlagsOr(r, kTerrainSpecial12);
            FlagsOr(r, kFlag810);
        } else {
            FlagsOr(r, kFlag810);
            FlagsOr(r, kTerrainSpecial13);
        }
        Room(r, 0);
        break;
    case kCode108:
        FlagsOr(r, kFlag800);
        Terrain(r, kTerrainFloor);
        fen::St16(r, r[4] + kTrDisplay, fen::Ld16(r, r[4] + kTrDisplay) & ~kMarksObject);
        Room(r, 0);
        break;
    case kCode109:
        FEN_CYCLES(8);
        fen::St16(r, ModeState(r) + kMsCode109X, r[6]);
        fen::St16(r, ModeState(r) + kMsCode109Y, r[7]);
        fen::OutArg(r, 0, 0);
        r[0] = kCode109Subtype;
        r[1] = r[6];
        r[2] = r[7];
        r[3] = 0;
        FEN_CALL_NTH(PlaceTileObjectAt, 1);
        Terrain(r, kTerrainFloor);
        Room(r, 0);
        break;
    default:
        FEN_CYCLES(4);
        if (r[9] >= kFirstPointCode && r[9] <= kLastPointCode) {
            FEN_DO(CodePoint(f, r, r[9] - kPointCodeBase, 3));
            Terrain(r, kTerrainFloor);
            Room(r, 0);
            break;
        }
        if (r[9] < kFirstObjectCode ||
            static_cast<s32>(r[9]) > static_cast<s32>(fen::Ld32(r, kHighestObjectCodePool)))
            break;
        FEN_CYCLES(6);
        Room(r, fen::Ld8(r, CodeRecord(r, kPlacementTablePool) + kPlRoom));
        r[11] = CodeRecord(r, kObjectTablePool);
        if (fen::Ld16(r, r[11] + kObId) != 0 && r[8] != 0) FEN_DO(PlaceCodeObject(f, r));
        FEN_CYCLES(2);
        r[11] = CodeRecord(r, kOccupantTablePool);
        FEN_DO(SpawnCodeOccupant(f, r));
        FEN_CYCLES(6);
        r[11] = CodeRecord(r, kPlacementTablePool);
        if (fen::Ld8(r, r[11] + kPlSubtype) != kPlNoEntity && r[8] != 0) {
            FEN_CYCLES(6);
            fen::OutArg(r, 0, fen::Ld8(r, r[11] + kPlFlags) & kPlEntityFlag);
            r[0] = fen::Ld8(r, r[11] + kPlSubtype);
            r[1] = r[6];
            r[2] = r[7];
            r[3] = fen::Ld8(r, r[11] + kPlArgument);
            FEN_CALL_NTH(PlaceTileObjectAt, 2);
            r[11] = CodeRecord(r, kPlacementTablePool);
        }
        if ((fen::Ld8(r, r[11] + kPlFlags) & kPlSecondTerrain) != 0) Terrain(r, kTerrainSecond);
        break;
    }
    FEN_CYCLES(3);
    r[0] = 0;
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}

// r0 p: the parameter byte a point code stores, p - 1, or 255 for p = 0.
FEN_FUNC(ParamByteFromCode) {
    FEN_CYCLES(4);
    r[0] = r[0] == 0 ? 0xFF : (r[0] - 1) & 0xFF;
    FEN_RETURN_LR();
}

// r0 occupant kind id: the kind a tile code spawns (0 none). Around the kind
// Q of the pool word stand the floor's own kinds, a kind chosen by game
// variable 93 and one chosen by the floor state and a state flag.
FEN_FUNC(MapSpawnKindId) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSpawnQPool);
    if (r[0] == 0 || r[0] == r[4]) {
        r[0] = 0;
    } else if (r[0] == r[4] + 1 || r[0] == r[4] + 3) {
        FEN_CALL(FloorGoalFirstKind);
    } else if (r[0] == r[4] + 2 || r[0] == r[4] + 4) {
        r[0] = 0;
        FEN_CALL_NTH(FloorGoalKindAfter, 1);
    } else if (r[0] == r[4] + 5) {
        r[0] = 1;
        FEN_CALL_NTH(FloorGoalKindAfter, 2);
    } else if (r[0] == r[4] - kFormOffset) {
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = kSwitchVariable;
        FEN_CALL(GameVarGet);
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, (r[0] & 0xFF) != 0 ? kSpawnR1Pool : kSpawnR2Pool);
    } else if (r[0] == kFormSum - r[4]) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kSpawnR3Pool);
        if (fen::LdS8(r, ModeState(r) + kMsRunKind) == 0) {
            r[0] = fen::LdS16(r, ModeState(r) + kMsRunParam02);
            FEN_CALL(GameVarFlag54);
            FEN_CYCLES(3);
            r[0] = r[0] == 1 ? kSwitchedKind : fen::Ld32(r, kSpawnR3Pool);
        }
    }
    FEN_POP_RETURN(kR4);
}
