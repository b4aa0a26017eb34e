// Records moving over the grid: a record coming to rest on a free tile near
// where it landed (or vanishing), with its message; records thrown tile by
// tile in a direction or in an arc to a tile, with their hit rolls and the
// record handed to the entity hit; records scattered in a hop to free tiles
// around a centre, and one object flown to a tile.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kRecordArgument = 0x40000;
constexpr u32 kEndRow = 99;
constexpr u32 kNearOffsetsPool = 0x02345D68, kNearKind2TextPool = 0x02345D64, kNearExtraPool = 0x02345D6C,
              kNearLostTextPool = 0x02345D80;
constexpr u32 kNearClassTextPools[] = {0x02345D78, 0x02345D70, 0x02345D74, 0x02345D7C};
constexpr u32 kFallClassPool = 0x0234604C, kFallOffsetsPool = 0x02346050, kFallExtraPool = 0x02346054,
              kFallPlacedTextPool = 0x02346058, kFallLostTextPool = 0x0234605C;
constexpr u32 kTerrainVanishes = 3, kClassFallRefuses = 2, kFallHeight = 0x10000, kFallStep = 0x800, kFallFrames = 32;
constexpr u32 kHopFrameTag = 19, kHopFrames = 24, kHopAngleStep = 85, kHopHeight = 12;
constexpr u32 kPixelsPerTile = 24, kCornerPixels = 4, kCentrePixels = 12, kNearUnits = 12;

u32 TerrainOf(u32* r, u32 tile) { return fen::Ld16(r, tile + kTrFlags) & kTerrainClassMask; }
bool Outside(u32* r, u32 pos) {
    const s32 x = static_cast<s16>(fen::Ld16(r, pos)), y = static_cast<s16>(fen::Ld16(r, pos + 2));
    return x < 0 || y < 0 || x >= static_cast<s32>(kGridColumns) || y >= static_cast<s32>(kGridRows);
}
// The tile corner of the position at `pos` in 1/256 pixel.
u32 CornerX(u32* r, u32 pos) { return (fen::LdS16(r, pos) * kPixelsPerTile + kCornerPixels) * 256; }
u32 CornerY(u32* r, u32 pos) { return (fen::LdS16(r, pos + 2) * kPixelsPerTile + kCornerPixels) * 256; }

// Message argument 0 names `record` with the extra block of the pool word.
fen::Flow NameRecord(fen::Frame& f, u32* r, u32 record, u32 extraPool, u32 nthSetSecondWordCAC,
                     u32 nthTextSlotEntrySet) {
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = kRecordArgument;
    FEN_CALL_NTH(SetSecondWordCAC, nthSetSecondWordCAC);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = record;
    r[2] = fen::Ld32(r, extraPool);
    FEN_CALL_NTH(TextSlotEntrySet, nthTextSlotEntrySet);
    return fen::Flow::Next;
}
// The lost-record effect at the centre of the tile at `pos`, moved by the
// pixel offset at `offset` (two s16) when it is set; the pair at `out`.
fen::Flow LostEffect(fen::Frame& f, u32* r, u32 pos, u32 offset, u32 out) {
    FEN_CYCLES(10);
    r[0] = (fen::LdS16(r, pos) * kPixelsPerTile + kCentrePixels) * 256;
    r[1] = (fen::LdS16(r, pos + 2) * kPixelsPerTile + kCentrePixels) * 256;
    if (offset != 0) {
        r[0] += fen::LdS16(r, offset) * 256;
        r[1] += fen::LdS16(r, offset + 2) * 256;
    }
    fen::St32(r, out, r[0]);
    fen::St32(r, out + 4, r[1]);
    r[0] = out;
    FEN_CALL(EffectVeneer563C);
    return fen::Flow::Next;
}
} // namespace

// Object r1 carrying record r2 laid on the first free tile of the offset list
// around its tile (its own tile first when r3 is set), flown there (stack byte
// 1 the flight's gate); stack word 0 the lost effect's pixel offset. 1 when
// placed or gone into a vanishing tile, 0 when no tile was free.
FEN_FUNC(PlaceObjectNearTile) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 0x10; // c at +0, s at +4, the effect's pixel pair at +8
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[10] = fen::InArg(r, f, 0);
    r[11] = fen::InArg<u8>(r, f, 1);
    r[9] = 0; // placed
    r[0] = fen::LdS16(r, r[5] + kEntTileX);
    r[1] = fen::LdS16(r, r[5] + kEntTileY);
    FEN_CALL_NTH(GetTilePtr, 1);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kTrObject);
    if (r[0] != 0 && fen::Ld32(r, r[0] + kEntKind) == kKindObject2) {
        r[0] = r[5];
        r[1] = r[5] + kEntTileX;
        r[2] = r[11];
        FEN_CALL_NTH(FlyObjectToTile, 1);
        FEN_CYCLES(2);
        r[0] = r[5] + kEntTileX;
        FEN_CALL(ShowObjectsAtPos);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kNearKind2TextPool);
        FEN_CALL(LogMessageIfSeen);
        FEN_CYCLES(2);
        if ((fen::Ld8(r, r[6] + kGameRecFlags) & kIrInUse) == 0) {
            r[0] = 0;
            r[fen::SP] += 0x10;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
    }
    FEN_CYCLES(6);
    r[8] = r[7] != 0 ? 0 : 1; // the row
    fen::St32(r, r[fen::SP] + 0, fen::Ld32(r, r[5] + kEntTileX));
    fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[5] + kEntTileX));
    for (;; r[8]++) {
        FEN_CYCLES(8);
        r[1] = fen::Ld32(r, kNearOffsetsPool) + 4 * r[8];
        if (fen::LdS16(r, r[1]) == kEndRow) break;
        fen::St16(r, r[fen::SP] + 0, fen::Ld16(r, r[5] + kEntTileX) + fen::Ld16(r, r[1]));
        fen::St16(r, r[fen::SP] + 2, fen::Ld16(r, r[5] + kEntTileY) + fen::Ld16(r, r[1] + 2));
        r[0] = fen::LdS16(r, r[fen::SP] + 0);
        r[1] = fen::LdS16(r, r[fen::SP] + 2);
        FEN_CALL_NTH(GetTilePtr, 2);
        FEN_CYCLES(5);
        r[7] = r[0];
        if (TerrainOf(r, r[7]) == 0 || (fen::Ld16(r, r[7] + kTrFlags) & kTerrainMarked) ||
            fen::Ld32(r, r[7] + kTrObject) != 0)
            continue;
        r[0] = r[5];
        r[1] = r[fen::SP];
        r[2] = r[11];
        FEN_CALL_NTH(FlyObjectToTile, 2);
        FEN_CYCLES(4);
        fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[fen::SP]));
        if (TerrainOf(r, r[7]) == kTerrainVanishes) {
            r[9] = 1;
        } else {
            r[0] = r[fen::SP];
            r[1] = r[6];
            r[2] = 1;
            FEN_CALL(TileEntityPairOpB);
            r[9] = r[0] != 0 ? 1 : 0;
        }
        break;
    }
    FEN_DO(NameRecord(f, r, r[6], kNearExtraPool, 1, 1));
    FEN_CYCLES(2);
    if (r[9] != 0) {
        r[0] = fen::LdS16(r, r[fen::SP] + 0);
        r[1] = fen::LdS16(r, r[fen::SP] + 2);
        FEN_CALL(DrawGridTiles);
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, r[fen::SP] + 0);
        r[1] = fen::LdS16(r, r[fen::SP] + 2);
        FEN_CALL_NTH(GetTilePtr, 3);
        FEN_CYCLES(4);
        r[2] = fen::Ld32(r, kNearClassTextPools[TerrainOf(r, r[0])]);
        r[0] = r[4];
        r[1] = r[fen::SP];
        FEN_CALL_NTH(LogMessageNearView, 1);
        r[0] = 1;
        r[fen::SP] += 0x10;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_DO(LostEffect(f, r, r[fen::SP] + 4, r[10], r[fen::SP] + 8));
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[fen::SP];
    r[2] = fen::Ld32(r, kNearLostTextPool);
    FEN_CALL_NTH(LogMessageNearView, 2);
    r[0] = 0;
    r[fen::SP] += 0x10;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Record r2 that has no object yet laid near position r1 from a temporary
// object of the routine's own (r3 the flight's gate); PlaceObjectNearTile's
// result.
FEN_FUNC(DropRecordNearPos) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 0xC0 + 8; // the stacked arguments, then the temporary object
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[3] = r[fen::SP] + 8; // tmp
    fen::St32(r, r[3] + kEntKind, kKindObject3);
    fen::St16(r, r[3] + kEntTileX, fen::Ld16(r, r[5] + 0));
    fen::St16(r, r[3] + kEntTileY, fen::Ld16(r, r[5] + 2));
    fen::St8(r, r[3] + kEntActive, 1);
    fen::St8(r, r[3] + kEntByte22, 0);
    fen::St8(r, r[3] + kEntSlot, 0);
    fen::St16(r, r[3] + kEntSerial, 0);
    fen::St32(r, r[3] + kEntData, r[6]);
    r[0] = r[3];
    r[1] = CornerX(r, r[5]);
    r[2] = CornerY(r, r[5]);
    FEN_CALL(SetEntityPixelPos);
    FEN_CYCLES(7);
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, r[7]);
    r[0] = r[4];
    r[1] = r[fen::SP] + 8;
    r[2] = r[6];
    r[3] = 1;
    FEN_CALL(PlaceObjectNearTile);
    r[fen::SP] += 0xC0 + 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Object r1 carrying record r2 falls onto the first free tile of the offset
// list around its tile (its own tile last), with message boxes; r3 the lost
// effect's pixel offset. 1 when placed.
FEN_FUNC(PlaceObjectFalling) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 0x18; // stacked argument, c at +4, s at +8, the effect's pair at +0xC
    r[5] = r[1];
    r[6] = r[2];
    r[10] = r[3];
    r[0] = fen::LdS16(r, r[5] + kEntTileX);
    r[1] = fen::LdS16(r, r[5] + kEntTileY);
    FEN_CALL_NTH(GetTilePtr, 1);
    FEN_CYCLES(8);
    r[11] = fen::Ld8(r, fen::Ld32(r, kFallClassPool) + fen::LdS16(r, ModeState(r) + kMsLayoutId)) == 1 ? 1 : 0;
    fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[5] + kEntTileX));
    fen::St32(r, r[fen::SP] + 8, fen::Ld32(r, r[5] + kEntTileX));
    r[8] = 1; // the row
    r[7] = 0; // last
    r[9] = 0; // placed
    while (r[7] == 0) {
        FEN_CYCLES(8);
        r[1] = fen::Ld32(r, kFallOffsetsPool) + 4 * r[8];
        if (fen::LdS16(r, r[1]) == kEndRow) {
            r[8] = 0;
            r[7] = 1;
            r[1] = fen::Ld32(r, kFallOffsetsPool);
        }
        fen::St16(r, r[fen::SP] + 4, fen::Ld16(r, r[5] + kEntTileX) + fen::Ld16(r, r[1]));
        fen::St16(r, r[fen::SP] + 6, fen::Ld16(r, r[5] + kEntTileY) + fen::Ld16(r, r[1] + 2));
        r[0] = fen::LdS16(r, r[fen::SP] + 4);
        r[1] = fen::LdS16(r, r[fen::SP] + 6);
        FEN_CALL_NTH(GetTilePtr, 2);
        FEN_CYCLES(6);
        r[4] = fen::Ld16(r, r[0] + kTrFlags);
        if ((r[4] & kTerrainClassMask) == 0 || (r[4] & kTerrainMarked)) {
            r[8]++;
            continue;
        }
        if (fen::Ld32(r, r[0] + kTrObject) != 0) {
            if (r[7] != 0) break;
            r[8]++;
            continue;
        }
        fen::St32(r, r[fen::SP] + 8, fen::Ld32(r, r[fen::SP] + 4));
        if ((r[4] & kTerrainClassMask) == kTerrainVanishes ||
            (r[11] != 0 && (r[4] & kTerrainClassMask) == kClassFallRefuses)) {
            r[8]++;
            continue;
        }
        // The fall from 256 pixels above in 32 frames.
        FEN_CYCLES(6);
        r[4] = fen::Ld8(r, ModeState(r) + kMsRestoreByte1A245);
        fen::St32(r, r[5] + kEntHeight, kFallHeight);
        r[0] = r[5];
        r[1] = CornerX(r, r[fen::SP] + 4);
        r[2] = CornerY(r, r[fen::SP] + 4);
        FEN_CALL_NTH(SetEntityPixelPos, 1);
        for (u32 frame = 0; frame <= kFallFrames; frame++) {
            FEN_CYCLES(6);
            if (frame < kFallFrames) {
                fen::St32(r, r[5] + kEntHeight, fen::Ld32(r, r[5] + kEntHeight) - kFallStep);
            } else {
                r[0] = r[5];
                r[1] = CornerX(r, r[fen::SP] + 4);
                r[2] = CornerY(r, r[fen::SP] + 4);
                FEN_CALL_NTH(SetEntityPixelPos, 2);
                fen::St32(r, r[5] + kEntHeight, 0);
            }
            fen::OutArg(r, 0, 0);
            r[0] = r[5];
            r[1] = r[4];
            r[2] = 0;
            r[3] = 0;
            FEN_CALL(TileGraphicsQueue);
            FEN_CYCLES(2);
            r[0] = kHopFrameTag;
            FEN_CALL(ModeWaitFrame);
        }
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + 4;
        r[1] = r[6];
        r[2] = 1;
        FEN_CALL(TileEntityPairOpB);
        r[9] = r[0] != 0 ? 1 : 0;
        break;
    }
    FEN_DO(NameRecord(f, r, r[6], kFallExtraPool, 1, 1));
    FEN_CYCLES(2);
    if (r[9] != 0) {
        FEN_CALL(FixedArgVeneer7B);
        r[4] = kFallPlacedTextPool;
    } else {
        FEN_DO(LostEffect(f, r, r[fen::SP] + 8, r[10], r[fen::SP] + 0xC));
        r[4] = kFallLostTextPool;
    }
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = fen::Ld32(r, r[4]);
    r[2] = 1;
    FEN_CALL(OpenMessageBoxA);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = fen::Ld32(r, r[4]);
    FEN_CALL(LogTextById);
    r[0] = r[9];
    r[fen::SP] += 0x18;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

namespace {
// ScatterRecordsToTiles' frame.
constexpr u32 kScatterFrame = 0x7EC, kScUsed = 0x08, kScDest = 0x28, kScStep = 0x50, kScTmp = 0xA0, kScSpill = 0x7D0;
constexpr u32 kScatterRows = 30, kScatterMax = 10;
constexpr u32 kScatterSeveralPool = 0x023467D0, kScatterExtraPool = 0x023467D4, kScatterLostPool = 0x023467D8,
              kScatterSomePool = 0x023467DC;
u32 Tmp(u32* r, u32 i) { return r[fen::SP] + kScTmp + kGridEntityBytes * i; }
u32 Dest(u32* r, u32 i) { return r[fen::SP] + kScDest + 4 * i; }
} // namespace

// Stack word 0 records of array r3 thrown from tile r1 in a 24-frame hop to
// free tiles of the offset list (stack word 1) around tile r2, then laid
// there; stack word 2 lets entity r0 report what found no tile. The number
// placed.
FEN_FUNC(ScatterRecordsToTiles) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kScatterFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0); // N
    r[11] = fen::InArg(r, f, 2);
    fen::St32(r, r[fen::SP] + kScSpill, fen::InArg(r, f, 1));
    for (u32 k = 0; k < kScatterRows; k++) fen::St8(r, r[fen::SP] + kScUsed + k, 0);

    // A destination for each record: the first unused row with a free tile.
    for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(r[8]); r[9]++) {
        FEN_CYCLES(4);
        fen::St16(r, Dest(r, r[9]), 0xFFFF);
        fen::St16(r, Dest(r, r[9]) + 2, 0xFFFF);
        for (r[10] = 0; r[10] < kScatterRows; r[10]++) {
            FEN_CYCLES(8);
            r[1] = fen::Ld32(r, r[fen::SP] + kScSpill) + 4 * r[10];
            if (fen::LdS16(r, r[1]) == kEndRow) break;
            if (fen::Ld8(r, r[fen::SP] + kScUsed + r[10]) != 0) continue;
            r[2] = fen::Ld16(r, r[6] + 0) + fen::Ld16(r, r[1]);
            r[3] = fen::Ld16(r, r[6] + 2) + fen::Ld16(r, r[1] + 2);
            fen::St16(r, r[fen::SP] + kScSpill + 4, r[2]);
            fen::St16(r, r[fen::SP] + kScSpill + 6, r[3]);
            r[0] = fen::Sext16(r[2]);
            r[1] = fen::Sext16(r[3]);
            FEN_CALL_NTH(GetTilePtr, 1);
            FEN_CYCLES(6);
            r[1] = fen::Ld16(r, r[0] + kTrFlags);
            if ((r[1] & kTerrainClassMask) == 0 || (r[1] & kTerrainMarked) || fen::Ld32(r, r[0] + kTrObject) != 0)
                continue;
            fen::St32(r, Dest(r, r[9]), fen::Ld32(r, r[fen::SP] + kScSpill + 4));
            fen::St8(r, r[fen::SP] + kScUsed + r[10], 1);
            break;
        }
    }

    // The flying records.
    bool anyOk = false, anyFail = false;
    for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(r[8]); r[9]++) {
        FEN_CYCLES(4);
        r[10] = Tmp(r, r[9]);
        if (static_cast<s32>(fen::LdS16(r, Dest(r, r[9]))) < 0) {
            fen::St32(r, r[10] + kEntKind, kKindFree);
            anyFail = true;
            continue;
        }
        FEN_CYCLES(12);
        fen::St32(r, r[10] + kEntKind, kKindObject3);
        fen::St8(r, r[10] + kEntSlot, 0);
        fen::St8(r, r[10] + kEntActive, 1);
        fen::St8(r, r[10] + kEntByte22, 0);
        fen::St32(r, r[10] + kEntData, r[7] + kGameRecBytes * r[9]);
        fen::St32(r, r[10] + kEntTileX, fen::Ld32(r, Dest(r, r[9])));
        r[0] = r[10];
        r[1] = fen::LdS16(r, r[5] + 0) * kTileUnits + kObjectOffset;
        r[2] = fen::LdS16(r, r[5] + 2) * kTileUnits + kObjectOffset;
        FEN_CALL(SetEntityPixelPos);
        FEN_CYCLES(4);
        fen::St16(r, r[10] + kEntSerial, 0);
        r[0] = fen::LdS16(r, Dest(r, r[9])) * kTileUnits + kObjectOffset - fen::Ld32(r, r[10] + kEntPixelX);
        r[1] = kPixelsPerTile;
        FEN_CALL_NTH(HookDivS32, 1);
        FEN_CYCLES(4);
        fen::St32(r, r[fen::SP] + kScStep + 8 * r[9], r[0]);
        r[0] = fen::LdS16(r, Dest(r, r[9]) + 2) * kTileUnits + kObjectOffset - fen::Ld32(r, r[10] + kEntPixelY);
        r[1] = kPixelsPerTile;
        FEN_CALL_NTH(HookDivS32, 2);
        FEN_CYCLES(2);
        fen::St32(r, r[fen::SP] + kScStep + 8 * r[9] + 4, r[0]);
        anyOk = true;
    }
    if (!anyOk) {
        FEN_CYCLES(3);
        if (r[11] != 0) {
            if (static_cast<s32>(r[8]) < 2) {
                FEN_DO(NameRecord(f, r, r[7], kScatterExtraPool, 1, 1));
                r[1] = fen::Ld32(r, kScatterLostPool);
            } else {
                r[1] = fen::Ld32(r, kScatterSeveralPool);
            }
            r[0] = r[4];
            FEN_CALL_NTH(LogMessageIfSeen, 1);
        }
        r[0] = 0;
        r[fen::SP] += kScatterFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    if (anyFail && r[11] != 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kScatterSomePool);
        FEN_CALL_NTH(LogMessageIfSeen, 2);
    }

    // The hop: every record a step a frame, its height on the arc, turning.
    FEN_CYCLES(4);
    fen::St32(r, r[fen::SP] + kScSpill + 8, fen::Ld8(r, ModeState(r) + kMsRestoreByte1A245));
    fen::St32(r, r[fen::SP] + kScSpill + 12, 0); // dir
    fen::St32(r, r[fen::SP] + kScSpill + 16, 0); // A
    for (r[10] = 0; r[10] < kHopFrames; r[10]++) {
        for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(r[8]); r[9]++) {
            FEN_CYCLES(4);
            r[0] = Tmp(r, r[9]);
            FEN_CALL(EntityExists_at_02345698);
            FEN_CYCLES(4);
            if (r[0] == 0) continue;
            r[0] = Tmp(r, r[9]);
            r[1] = fen::Ld32(r, r[fen::SP] + kScStep + 8 * r[9]);
            r[2] = fen::Ld32(r, r[fen::SP] + kScStep + 8 * r[9] + 4);
            FEN_CALL(MoveEntityPixelPos);
            FEN_CYCLES(2);
            r[0] = fen::Ld32(r, r[fen::SP] + kScSpill + 16);
            FEN_CALL(Sin4096);
            FEN_CYCLES(8);
            fen::St32(r, Tmp(r, r[9]) + kEntHeight, r[0] * kHopHeight);
            fen::OutArg(r, 0, 0);
            r[0] = Tmp(r, r[9]);
            r[1] = fen::Ld32(r, r[fen::SP] + kScSpill + 8);
            r[2] = 1;
            r[3] = fen::Ld32(r, r[fen::SP] + kScSpill + 12);
            FEN_CALL(TileGraphicsQueue);
        }
        FEN_CYCLES(3);
        r[0] = kHopFrameTag;
        FEN_CALL(ModeWaitFrame);
        FEN_CYCLES(6);
        if ((r[10] & 3) == 0)
            fen::St32(r, r[fen::SP] + kScSpill + 12, (fen::Ld32(r, r[fen::SP] + kScSpill + 12) + 1) & 7);
        fen::St32(r, r[fen::SP] + kScSpill + 16, fen::Ld32(r, r[fen::SP] + kScSpill + 16) + kHopAngleStep);
    }

    // The landing: a vanishing tile loses the record.
    FEN_CYCLES(2);
    fen::St32(r, r[fen::SP] + kScSpill + 8, 0); // placed
    for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(r[8]); r[9]++) {
        FEN_CYCLES(4);
        if (static_cast<s32>(fen::LdS16(r, Dest(r, r[9]))) < 0) continue;
        r[0] = fen::LdS16(r, Dest(r, r[9]));
        r[1] = fen::LdS16(r, Dest(r, r[9]) + 2);
        FEN_CALL_NTH(GetTilePtr, 2);
        FEN_CYCLES(3);
        if (TerrainOf(r, r[0]) == kTerrainVanishes) {
            if (r[11] != 0) {
                FEN_DO(NameRecord(f, r, r[7] + kGameRecBytes * r[9], kScatterExtraPool, 2, 2));
                FEN_CYCLES(3);
                r[0] = r[4];
                r[1] = fen::Ld32(r, kScatterLostPool);
                FEN_CALL_NTH(LogMessageIfSeen, 3);
            }
            continue;
        }
        FEN_CYCLES(4);
        r[0] = Dest(r, r[9]);
        r[1] = r[7] + kGameRecBytes * r[9];
        r[2] = 1;
        FEN_CALL(TileEntityPairOpB);
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, Dest(r, r[9]));
        r[1] = fen::LdS16(r, Dest(r, r[9]) + 2);
        FEN_CALL(DrawGridTiles);
        FEN_CYCLES(2);
        fen::St32(r, r[fen::SP] + kScSpill + 8, (fen::Ld32(r, r[fen::SP] + kScSpill + 8) + 1) & 0xFFFF);
    }
    r[0] = fen::Ld32(r, r[fen::SP] + kScSpill + 8);
    r[fen::SP] += kScatterFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Object r0 flown to the tile at r1 in a 24-frame hop (at once when r2 gates
// it off while the view is held, or when it is already there), then set on
// the tile's corner.
FEN_FUNC(FlyObjectToTile) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 0x18; // the stacked argument, the current pair at +8, the steps at +0x10
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld8(r, ModeState(r) + kMsRestoreByte1A245);
    r[7] = r[2] == 0 || fen::Ld8(r, ModeState(r) + kMsDisplay1A23E) == 0 ? 1 : 0;
    r[8] = CornerX(r, r[5]);
    r[9] = CornerY(r, r[5]);
    const fen::s64 nearX =
        static_cast<fen::s64>(static_cast<s32>(fen::Ld32(r, r[4] + kEntPixelX))) - static_cast<s32>(r[8]);
    const fen::s64 nearY =
        static_cast<fen::s64>(static_cast<s32>(fen::Ld32(r, r[4] + kEntPixelY))) - static_cast<s32>(r[9]);
    const bool there = nearX > -static_cast<fen::s64>(kNearUnits) && nearX < static_cast<fen::s64>(kNearUnits) &&
                       nearY > -static_cast<fen::s64>(kNearUnits) && nearY < static_cast<fen::s64>(kNearUnits);
    if (r[7] != 0 && !there) {
        FEN_CYCLES(8);
        fen::St32(r, r[fen::SP] + 8, fen::Ld32(r, r[4] + kEntPixelX));
        fen::St32(r, r[fen::SP] + 12, fen::Ld32(r, r[4] + kEntPixelY));
        r[0] = r[8] - fen::Ld32(r, r[4] + kEntPixelX);
        r[1] = kPixelsPerTile;
        FEN_CALL_NTH(HookDivS32, 1);
        FEN_CYCLES(3);
        fen::St32(r, r[fen::SP] + 0x10, r[0]);
        r[0] = r[9] - fen::Ld32(r, r[4] + kEntPixelY);
        r[1] = kPixelsPerTile;
        FEN_CALL_NTH(HookDivS32, 2);
        FEN_CYCLES(3);
        fen::St32(r, r[fen::SP] + 0x14, r[0]);
        r[10] = 0; // dir
        r[11] = 0; // A
        for (u32 frame = 0; frame < kHopFrames; frame++) {
            FEN_CYCLES(8);
            fen::St32(r, r[fen::SP] + 8, fen::Ld32(r, r[fen::SP] + 8) + fen::Ld32(r, r[fen::SP] + 0x10));
            fen::St32(r, r[fen::SP] + 12, fen::Ld32(r, r[fen::SP] + 12) + fen::Ld32(r, r[fen::SP] + 0x14));
            r[0] = r[11];
            FEN_CALL(Sin4096);
            FEN_CYCLES(4);
            fen::St32(r, r[4] + kEntHeight, r[0] * kHopHeight);
            r[0] = r[4];
            r[1] = r[fen::SP] + 8;
            FEN_CALL(SetEntityPixelFromTile);
            FEN_CYCLES(6);
            fen::OutArg(r, 0, 0);
            r[0] = r[4];
            r[1] = r[6];
            r[2] = 0;
            r[3] = r[10];
            FEN_CALL_NTH(TileGraphicsQueue, 1);
            FEN_CYCLES(2);
            r[0] = kHopFrameTag;
            FEN_CALL_NTH(ModeWaitFrame, 1);
            FEN_CYCLES(3);
            if ((frame & 3) == 0) r[10] = (r[10] + 1) & 7;
            r[11] += kHopAngleStep;
        }
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[8];
    r[2] = r[9];
    FEN_CALL(SetEntityPixelPos);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kEntHeight, 0);
    if (r[7] != 0) {
        FEN_CYCLES(6);
        fen::OutArg(r, 0, 0);
        r[0] = r[4];
        r[1] = r[6];
        r[2] = 1;
        r[3] = 0xFF;
        FEN_CALL_NTH(TileGraphicsQueue, 2);
    }
    FEN_CYCLES(2);
    r[0] = kHopFrameTag;
    FEN_CALL_NTH(ModeWaitFrame, 2);
    r[fen::SP] += 0x18;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

namespace {
constexpr u32 kThrowDirectionsPool = 0x02347B40, kThrowSteeringPool = 0x02347B44, kThrowHitTextPool = 0x02347B48,
              kThrowLostTextPool = 0x02347B4C, kThrowToTileIdPool = 0x02348010, kThrowToTileHitPool = 0x02348014,
              kThrowToTileTurnedPool = 0x02348018, kThrowToTileMissPool = 0x0234801C, kThrowChancePool = 0x023480F8;
constexpr u32 kThrowParamsPierce = 0, kThrowParamsNoSteer = 1, kThrowParamsRange = 2;
constexpr u32 kThrowFrames = 6, kThrowFrameTag = 18, kThrowArcFrameTag = 23, kThrowHitLimit = 64;
constexpr u32 kThrowExclusionId = 405, kIdGuided = 49, kIdWild = 47, kIdTurnsAway = 45, kIdEvades = 44;
constexpr u32 kBitTurnsAway = 84, kBitEvades = 83, kBitPassOver = 96, kCondPassOver = 46;
constexpr u32 kStepUnits = 1024, kArcFramesPerTile = 12, kArcMaxHeight = 64, kArcPhaseTurn = 0x80000;
constexpr u32 kThrowStateHit = 0, kThrowStateLand = 1, kThrowStateLost = 2;
// ThrowObjectInDirection's frame: the stacked arguments, the exclusion test's
// instance, the landing offset, then the hit list of 64 (entity, roll).
constexpr u32 kThFrame = 0x218, kThInst = 0x08, kThOffset = 0x10, kThHits = 0x18;
constexpr u32 kStateNoHit = 7;

u32 Flying(u32* r) { return ModeState(r) + kMsWordCC; }
u32 StepX(u32* r, u32 d) { return fen::LdS16(r, fen::Ld32(r, kThrowDirectionsPool) + 4 * (d & 7)); }
u32 StepY(u32* r, u32 d) { return fen::LdS16(r, fen::Ld32(r, kThrowDirectionsPool) + 4 * (d & 7) + 2); }

// The flying object set up at the start tile r6 carrying record r5, at pixel
// (x * 6144 + 1024, y * 6144 + yOffset).
void SetUpFlying(u32* r, u32 yOffset) {
    const u32 o = Flying(r);
    fen::St32(r, o + kEntKind, kKindObject3);
    fen::St8(r, o + kEntSlot, 0);
    fen::St8(r, o + kEntActive, 1);
    fen::St8(r, o + kEntByte22, 0);
    fen::St32(r, o + kEntData, r[5]);
    fen::St32(r, o + kEntHeight, 0);
    fen::St32(r, o + kEntTileX, fen::Ld32(r, r[6]));
    fen::St16(r, o + kEntSerial, 0);
    fen::St32(r, o + kEntPixelX, fen::LdS16(r, r[6]) * kTileUnits + kObjectOffset);
    fen::St32(r, o + kEntPixelY, fen::LdS16(r, r[6] + 2) * kTileUnits + yOffset);
}

// Whether thrower r4 carries id 49 (a kind-1 thrower only), into `carries`.
fen::Flow Carries49(fen::Frame& f, u32* r, bool& carries) {
    carries = false;
    if (fen::Ld32(r, r[4] + kEntKind) != kKindActor) return fen::Flow::Next;
    r[0] = r[4];
    r[1] = kIdGuided;
    FEN_CALL(EntityCarriesId);
    carries = r[0] != 0;
    return fen::Flow::Next;
}

// Target `t` turns records away (carried id 45 or bit 84), into `turned`.
fen::Flow TurnsAway(fen::Frame& f, u32* r, u32 t, bool& turned) {
    FEN_CYCLES(3);
    r[0] = t;
    r[1] = kIdTurnsAway;
    FEN_CALL(EntityCarriesId);
    FEN_CYCLES(2);
    turned = r[0] != 0;
    if (turned) return fen::Flow::Next;
    r[0] = t;
    r[1] = kBitTurnsAway;
    FEN_CALL(EntityBit228Test_at_02347B80);
    turned = r[0] != 0;
    return fen::Flow::Next;
}

// The shadow at the point of pixel position (x, y) (1/256 pixel) and the
// object queued for the frame; a frame waited when either shows. `look` the
// direction index, `tag` the wait's tag.
fen::Flow ShowFlying(fen::Frame& f, u32* r, u32 x, u32 y, u32 look, u32 drawFlag, u32 tag) {
    fen::St32(r, r[fen::SP] + 0, x); // the outgoing argument slots hold the point across the call
    fen::St32(r, r[fen::SP] + 4, y);
    FEN_CALL(GridKindTableByte);
    FEN_CYCLES(6);
    r[2] = r[0] != 0 ? 3 : 0;
    r[0] = fen::Asr(fen::Ld32(r, r[fen::SP] + 0), 8) + 8;
    r[1] = fen::Asr(fen::Ld32(r, r[fen::SP] + 4), 8) + 16;
    FEN_CALL(QueueScreenRectEntry);
    FEN_CYCLES(6);
    r[12] = r[0];
    fen::St32(r, r[fen::SP] + 4, r[12]); // kept across the sprite's call
    fen::OutArg(r, 0, 1);
    r[0] = Flying(r);
    r[1] = drawFlag;
    r[2] = 0;
    r[3] = look;
    FEN_CALL(TileGraphicsQueue);
    FEN_CYCLES(3);
    if (r[0] != 0 || fen::Ld32(r, r[fen::SP] + 4) != 0) {
        r[0] = tag;
        FEN_CALL(ModeWaitFrame);
    }
    return fen::Flow::Next;
}

// The hit of record r5 on `t` by thrower r4: the record handed to it.
fen::Flow HandOver(fen::Frame& f, u32* r, u32 t, bool carriesOrPierces) {
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = t;
    FEN_CALL(ClearSpecialC4BDStatus);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, t);
    fen::OutArg(r, 1, r[5]);
    r[2] = r[0];
    r[0] = 1;
    r[1] = carriesOrPierces ? 1 : 0;
    r[3] = r[4];
    FEN_CALL(ApplyGameRecToEntity);
    return fen::Flow::Next;
}
} // namespace

// 1 when a record thrown by r0 hits entity r1: the percentage, a thrower's
// carried ids 47 and 49, a target's evasion; never a target kept or of state 7.
FEN_FUNC(ThrowHitRoll) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[0] + kDataKeep) == 1 || fen::Ld8(r, r[0] + kDataByteBC) == kStateNoHit) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = 100;
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(4);
    r[6] = static_cast<s32>(r[0]) < static_cast<s32>(fen::LdS16(r, fen::Ld32(r, kThrowChancePool))) ? 1 : 0;
    if (fen::Ld32(r, r[4] + kEntKind) == kKindActor) {
        r[0] = r[4];
        r[1] = kIdWild;
        FEN_CALL_NTH(EntityCarriesId, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[6] = 0;
        } else {
            r[0] = r[4];
            r[1] = kIdGuided;
            FEN_CALL_NTH(EntityCarriesId, 2);
            FEN_CYCLES(2);
            if (r[0] != 0) r[6] = 1;
        }
    }
    FEN_CYCLES(2);
    if (fen::Ld32(r, r[5] + kEntKind) == kKindActor) {
        r[0] = r[5];
        FEN_CALL(EntityByteBCCheck);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[5];
            r[1] = kIdEvades;
            FEN_CALL_NTH(EntityCarriesId, 3);
            FEN_CYCLES(2);
        }
        if (r[0] == 0) {
            r[0] = r[5];
            r[1] = kBitEvades;
            FEN_CALL(EntityBit228Test_at_02347B80);
            FEN_CYCLES(2);
        }
        if (r[0] != 0) r[6] = 0;
    }
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Record r1 thrown by r0 from tile r2 in direction r3 tile by tile (stack
// word 0 the throw's parameters: pierce, no steering, range): steered round
// closed tiles, turned back once, the entities met rolled for, the record
// handed to a hit or landed near where it stops, or lost off the grid.
FEN_FUNC(ThrowObjectInDirection) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kThFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];                 // d
    r[11] = fen::InArg(r, f, 0); // P
    SetUpFlying(r, 0);
    bool carries = false;
    FEN_DO(Carries49(f, r, carries));
    FEN_CYCLES(6);
    r[8] = fen::LdS16(r, r[11] + kThrowParamsRange); // range
    r[9] = 0;                                        // reflections
    r[10] = 0;                                       // hits
    fen::St32(r, r[fen::SP] + kThOffset + 4, fen::Ld8(r, ModeState(r) + kMsRestoreByte1A245));
    r[0] = 1;
    FEN_CALL_NTH(SetSecondByteC8A, 1);
    const bool pierce = fen::Ld8(r, r[11] + kThrowParamsPierce) != 0;
    u32 state = kThrowStateLand;
    for (;;) {
        FEN_CYCLES(6);
        r[6] = fen::Ld32(r, Flying(r) + kEntTileX); // prev
        if (!pierce && fen::Ld8(r, r[11] + kThrowParamsNoSteer) == 0) {
            r[0] = fen::Sext16(r[6] + StepX(r, r[7]));
            r[1] = fen::Sext16((r[6] >> 16) + StepY(r, r[7]));
            FEN_CALL_NTH(GetTilePtr, 1);
            FEN_CYCLES(3);
            if (TerrainOf(r, r[0]) == 0) {
                for (u32 k = 0; k < 4; k++) {
                    FEN_CYCLES(5);
                    const u32 a = fen::Ld8(r, fen::Ld32(r, kThrowSteeringPool) + 4 * (r[7] & 7) + k);
                    if (a >= 8) continue;
                    r[0] = fen::Sext16(r[6] + StepX(r, a));
                    r[1] = fen::Sext16((r[6] >> 16) + StepY(r, a));
                    FEN_CALL_NTH(GetTilePtr, 2);
                    FEN_CYCLES(2);
                    if (TerrainOf(r, r[0]) != 0) {
                        r[7] = a;
                        break;
                    }
                }
            }
        }
        FEN_CYCLES(8);
        r[0] = Flying(r);
        fen::St16(r, r[0] + kEntTileX, fen::Ld16(r, r[0] + kEntTileX) + StepX(r, r[7]));
        fen::St16(r, r[0] + kEntTileY, fen::Ld16(r, r[0] + kEntTileY) + StepY(r, r[7]));
        if (Outside(r, r[0] + kEntTileX)) {
            state = kThrowStateLost;
            break;
        }
        for (u32 frame = 0; frame < kThrowFrames; frame++) {
            FEN_CYCLES(5);
            r[0] = Flying(r);
            r[1] = StepX(r, r[7]) * kStepUnits;
            r[2] = StepY(r, r[7]) * kStepUnits;
            FEN_CALL(MoveEntityPixelPos);
            FEN_DO(ShowFlying(f, r, fen::Ld32(r, Flying(r) + kEntPixelX), fen::Ld32(r, Flying(r) + kEntPixelY),
                              r[7] & 0xFF, fen::Ld32(r, r[fen::SP] + kThOffset + 4), kThrowFrameTag));
        }
        FEN_CYCLES(4);
        r[0] = fen::LdS16(r, Flying(r) + kEntTileX);
        r[1] = fen::LdS16(r, Flying(r) + kEntTileY);
        FEN_CALL_NTH(GetTilePtr, 3);
        FEN_CYCLES(4);
        if (TerrainOf(r, r[0]) == 0 && !pierce) {
            fen::St32(r, Flying(r) + kEntTileX, r[6]);
            state = kThrowStateLand;
            break;
        }
        r[3] = fen::Ld32(r, r[0] + kTrOccupant); // t
        fen::St32(r, r[fen::SP] + kThOffset, r[3]);
        if (r[3] != 0) {
            bool turned = false;
            if (!pierce && fen::Ld32(r, r[3] + kEntKind) == kKindActor) FEN_DO(TurnsAway(f, r, r[3], turned));
            if (turned) {
                r[9] += 1;
                if (static_cast<s32>(r[9]) >= 2) {
                    state = kThrowStateLand;
                    break;
                }
                r[7] = (r[7] + 4) & 7;
            } else {
                bool ok = true;
                r[3] = fen::Ld32(r, r[fen::SP] + kThOffset);
                if (fen::Ld32(r, r[3] + kEntKind) == kKindActor) {
                    FEN_CYCLES(4);
                    r[0] = r[fen::SP] + kThInst;
                    r[1] = kThrowExclusionId;
                    FEN_CALL_NTH(DefInstInit, 1);
                    FEN_CYCLES(3);
                    r[0] = fen::Ld32(r, r[fen::SP] + kThOffset);
                    r[1] = r[fen::SP] + kThInst;
                    FEN_CALL_NTH(EffectExcludedFor, 1);
                    FEN_CYCLES(3);
                    if (r[0] != 0) ok = false;
                    r[0] = fen::LdS16(r, r[5] + kGameRecId);
                    r[1] = 1;
                    FEN_CALL(Rec16FlagHighCur);
                    FEN_CYCLES(2);
                    if (r[0] == 0) {
                        r[0] = r[4];
                        r[1] = kCondPassOver;
                        FEN_CALL(EntityHasConditionB);
                        FEN_CYCLES(2);
                        if (r[0] == 0) {
                            r[0] = r[4];
                            r[1] = kBitPassOver;
                            FEN_CALL_NTH(EntityBit228Test_at_02347B80, 2);
                            FEN_CYCLES(2);
                        }
                        if (r[0] != 0) {
                            r[0] = r[4];
                            r[1] = fen::Ld32(r, r[fen::SP] + kThOffset);
                            FEN_CALL(EntityCondIs1);
                            FEN_CYCLES(2);
                            if (r[0] != 0) ok = false;
                        }
                    }
                }
                if (ok) {
                    if (static_cast<s32>(r[10]) < static_cast<s32>(kThrowHitLimit)) {
                        FEN_CYCLES(4);
                        r[0] = r[4];
                        r[1] = fen::Ld32(r, r[fen::SP] + kThOffset);
                        FEN_CALL_NTH(ThrowHitRoll, 1);
                        FEN_CYCLES(4);
                        fen::St32(r, r[fen::SP] + kThHits + 8 * r[10], fen::Ld32(r, r[fen::SP] + kThOffset));
                        fen::St8(r, r[fen::SP] + kThHits + 8 * r[10] + 4, r[0]);
                        r[10] += 1;
                    }
                    if (!pierce) {
                        state = kThrowStateHit;
                        break;
                    }
                }
            }
        }
        FEN_CYCLES(3);
        r[8] -= 1;
        if (static_cast<s32>(r[8]) <= 0) {
            state = kThrowStateLand;
            break;
        }
    }

    // The entities met, in order.
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL_NTH(SetSecondByteC8A, 2);
    for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(r[10]); r[9]++) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL_NTH(EntityExists_at_02347BA4, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        r[6] = fen::Ld32(r, r[fen::SP] + kThHits + 8 * r[9]);
        r[0] = r[6];
        FEN_CALL_NTH(EntityExists_at_02347BA4, 2);
        FEN_CYCLES(3);
        if (r[0] == 0) continue;
        const bool hit = fen::Ld8(r, r[fen::SP] + kThHits + 8 * r[9] + 4) != 0;
        if (!hit && !pierce && r[10] == 1) state = kThrowStateLand;
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = r[6];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        FEN_CYCLES(2);
        r[0] = 0;
        r[1] = r[5];
        if (hit)
            FEN_CALL_NTH(ShowMessageArgB, 1);
        else
            FEN_CALL(ShowMessageArg);
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[6];
        r[2] = fen::Ld32(r, kThrowHitTextPool) + (hit ? 0 : pierce ? 2 : 1);
        FEN_CALL(LogMessageIfSeen2);
        if (hit) FEN_DO(HandOver(f, r, r[6], carries || pierce));
    }

    // The landing, or the loss off the grid.
    FEN_CYCLES(6);
    fen::St16(r, r[fen::SP] + kThOffset, StepX(r, r[7]) * 8);
    fen::St16(r, r[fen::SP] + kThOffset + 2, StepY(r, r[7]) * 8);
    if (state == kThrowStateLand) {
        FEN_CYCLES(6);
        fen::OutArg(r, 0, r[fen::SP] + kThOffset);
        fen::OutArg(r, 1, 0);
        r[0] = r[4];
        r[1] = Flying(r);
        r[2] = r[5];
        r[3] = 1;
        FEN_CALL(PlaceObjectNearTile);
    } else if (state == kThrowStateLost) {
        FEN_CYCLES(2);
        r[0] = 0;
        r[1] = r[5];
        FEN_CALL_NTH(ShowMessageArgB, 2);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kThrowLostTextPool);
        FEN_CALL(LogMessageIfSeen);
    }
    r[fen::SP] += kThFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Record r1 thrown by r0 from tile r2 in an arc onto tile r3 (stack word 0 the
// throw's parameters), rolled for the entity there, handed over on a hit or
// landed near the target.
FEN_FUNC(ThrowObjectToTile) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 0x30; // stacked arguments, the instance at +8, the flight's words from +0x10
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[11] = fen::InArg(r, f, 0);
    SetUpFlying(r, kObjectOffset);
    bool carries = false;
    FEN_DO(Carries49(f, r, carries));
    FEN_CYCLES(4);
    fen::St32(r, r[fen::SP] + 0x10, fen::Ld8(r, ModeState(r) + kMsRestoreByte1A245));
    r[0] = r[6];
    FEN_CALL_NTH(EntityNearViewCentre, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[7];
        FEN_CALL_NTH(EntityNearViewCentre, 2);
    }
    FEN_CYCLES(2);
    r[10] = r[0]; // show
    r[0] = 1;
    FEN_CALL_NTH(SetSecondByteC8A, 1);
    if (r[10] != 0) {
        FEN_CYCLES(4);
        r[0] = fen::LdS16(r, r[6]) - fen::LdS16(r, r[7]);
        FEN_CALL_NTH(IntAbs, 1);
        FEN_CYCLES(3);
        r[8] = r[0];
        r[0] = fen::LdS16(r, r[6] + 2) - fen::LdS16(r, r[7] + 2);
        FEN_CALL_NTH(IntAbs, 2);
        FEN_CYCLES(6);
        r[8] = (r[8] + r[0]) * kArcFramesPerTile; // 12n
        r[9] = r[8] + kArcFramesPerTile;
        fen::St32(r, r[fen::SP] + 0x14,
                  static_cast<s32>(r[9]) > static_cast<s32>(kArcMaxHeight) ? kArcMaxHeight : r[9]);
        r[0] = kArcPhaseTurn;
        r[1] = r[8];
        FEN_CALL_NTH(HookDivS32, 1);
        FEN_CYCLES(4);
        fen::St32(r, r[fen::SP] + 0x18, r[0]); // the phase step
        r[0] = (fen::LdS16(r, r[7]) - fen::LdS16(r, r[6])) * kTileUnits;
        r[1] = r[8];
        FEN_CALL_NTH(HookDivS32, 2);
        FEN_CYCLES(4);
        fen::St32(r, r[fen::SP] + 0x1C, r[0]); // sx
        r[0] = (fen::LdS16(r, r[7] + 2) - fen::LdS16(r, r[6] + 2)) * kTileUnits;
        r[1] = r[8];
        FEN_CALL_NTH(HookDivS32, 3);
        FEN_CYCLES(6);
        fen::St32(r, r[fen::SP] + 0x20, r[0]); // sy
        fen::St32(r, r[fen::SP] + 0x24, fen::LdS16(r, r[6]) * kTileUnits);
        fen::St32(r, r[fen::SP] + 0x28, fen::LdS16(r, r[6] + 2) * kTileUnits);
        r[9] = 0; // A
        for (r[10] = 0; static_cast<s32>(r[10]) < static_cast<s32>(r[8] - 3); r[10]++) {
            FEN_CYCLES(4);
            r[0] = fen::Asr(r[9], 8);
            FEN_CALL(Sin4096);
            FEN_CYCLES(6);
            fen::St32(r, Flying(r) + kEntHeight, r[0] * fen::Ld32(r, r[fen::SP] + 0x14));
            r[0] = Flying(r);
            r[1] = fen::Ld32(r, r[fen::SP] + 0x24) + kObjectOffset;
            r[2] = fen::Ld32(r, r[fen::SP] + 0x28) + kObjectOffset;
            FEN_CALL(SetEntityPixelPos);
            FEN_CYCLES(2);
            r[9] += fen::Ld32(r, r[fen::SP] + 0x18);
            // The shadow at the arc's point, 4 pixels off the object's corner.
            FEN_DO(ShowFlying(f, r, fen::Ld32(r, r[fen::SP] + 0x24), fen::Ld32(r, r[fen::SP] + 0x28), 0xFF,
                              fen::Ld32(r, r[fen::SP] + 0x10), kThrowArcFrameTag));
            FEN_CYCLES(6);
            fen::St32(r, r[fen::SP] + 0x24, fen::Ld32(r, r[fen::SP] + 0x24) + fen::Ld32(r, r[fen::SP] + 0x1C));
            fen::St32(r, r[fen::SP] + 0x28, fen::Ld32(r, r[fen::SP] + 0x28) + fen::Ld32(r, r[fen::SP] + 0x20));
        }
    }
    FEN_CYCLES(4);
    fen::St32(r, Flying(r) + kEntTileX, fen::Ld32(r, r[7]));
    r[0] = 0;
    FEN_CALL_NTH(SetSecondByteC8A, 2);
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[7]);
    r[1] = fen::LdS16(r, r[7] + 2);
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, r[0] + kTrOccupant); // t
    r[8] = 1;                                // land
    if (r[6] != 0) {
        bool go = true, turned = false;
        if (fen::Ld32(r, r[6] + kEntKind) == kKindActor) {
            FEN_DO(TurnsAway(f, r, r[6], turned));
            FEN_CYCLES(3);
            r[0] = r[fen::SP] + 8;
            r[1] = fen::Ld32(r, kThrowToTileIdPool);
            FEN_CALL(DefInstInit);
            FEN_CYCLES(3);
            r[0] = r[6];
            r[1] = r[fen::SP] + 8;
            FEN_CALL(EffectExcludedFor);
            FEN_CYCLES(2);
            if (r[0] != 0) go = false;
        }
        if (go) {
            r[9] = 0;
            if (!turned) {
                r[0] = r[4];
                r[1] = r[6];
                FEN_CALL(ThrowHitRoll);
                r[9] = r[0];
            }
            FEN_CYCLES(2);
            r[0] = 0;
            r[1] = r[5];
            FEN_CALL(ShowMessageArgB);
            FEN_CYCLES(3);
            r[0] = 0;
            r[1] = r[6];
            r[2] = 0;
            FEN_CALL(FormatEntityName);
            FEN_CYCLES(2);
            if (r[9] != 0) {
                r[0] = r[6];
                r[1] = 8;
                FEN_CALL(SetEntityAnim6);
                FEN_CYCLES(4);
                r[0] = r[4];
                r[1] = r[6];
                r[2] = fen::Ld32(r, kThrowToTileHitPool);
                FEN_CALL_NTH(LogMessageIfSeen2, 1);
                FEN_DO(HandOver(f, r, r[6], carries || fen::Ld8(r, r[11] + kThrowParamsPierce) != 0));
                r[8] = 0;
            } else {
                FEN_CYCLES(4);
                r[0] = r[4];
                r[1] = r[6];
                r[2] = fen::Ld32(r, turned ? kThrowToTileTurnedPool : kThrowToTileMissPool);
                FEN_CALL_NTH(LogMessageIfSeen2, 2);
            }
        }
    }
    FEN_CYCLES(2);
    if (r[8] != 0) {
        FEN_CYCLES(6);
        fen::OutArg(r, 0, 0);
        fen::OutArg(r, 1, 0);
        r[0] = r[4];
        r[1] = Flying(r);
        r[2] = r[5];
        r[3] = 0;
        FEN_CALL(PlaceObjectNearTile);
    }
    r[fen::SP] += 0x30;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
