// Fixed layouts: a template tile marked as a fixed-layout tile before its
// code is applied, the sealed room of a template layout opened once per
// floor from the template tiles kept in ModeState, and the fixed-layout data
// file loaded and opened as a relocatable container.
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
// The rectangle a template layout was stamped over, and its 8 x 8 template
// tiles and tile codes (column i, row j).
constexpr u32 kMsTemplateX0 = 0xCD24, kMsTemplateY0 = 0xCD28, kMsTemplateX1 = 0xCD2C, kMsTemplateY1 = 0xCD30;
constexpr u32 kMsSealedRoomOpened = kMsByte40C5;
constexpr u32 kEntranceMaskPool = 0x02343CD4, kNotEntranceTextPool = 0x02343D88, kOpenTextPool = 0x02343D8C;
constexpr u32 kAlreadyOpenTextStep = 2;
constexpr u32 kFileBufferWordPool = 0x02343DBC, kFilePathPool = 0x02343DC0;
constexpr u32 kFbContent = 0x08;
// The window around the entity that the opening restores: 20 columns either
// side, 21 rows above and 19 below.
constexpr s32 kWindowLeft = 20, kWindowRight = 20, kWindowUp = 21, kWindowDown = 19;
constexpr u32 kOpenedDisplay = 0x0003, kNoRoom = 0xFF;
constexpr u32 kCueFloorKind = 12, kOpenWaitFrames = 20, kOpenWaitTag = 60;
// OpenSealedRoom's frame: the stack word passed on, then the position above the entity.
constexpr u32 kOpenPosition = 4, kOpenFrameBytes = 12;

// Whether (x, y) is an interior tile of the template rectangle: inside its
// 8 x 8 template area and off its border ring.
bool InTemplateInterior(u32* r, s32 x, s32 y) {
    const u32 ms = ModeState(r);
    const fen::s64 x0 = static_cast<s32>(fen::Ld32(r, ms + kMsTemplateX0));
    const fen::s64 y0 = static_cast<s32>(fen::Ld32(r, ms + kMsTemplateY0));
    const fen::s64 x1 = static_cast<s32>(fen::Ld32(r, ms + kMsTemplateX1));
    const fen::s64 y1 = static_cast<s32>(fen::Ld32(r, ms + kMsTemplateY1));
    const fen::s64 dx = x - x0, dy = y - y0;
    return dx >= 0 && dx < kTemplateTilesSide && dy >= 0 && dy < kTemplateTilesSide && x0 < x && x < x1 - 1 &&
           y0 < y && y < y1 - 1;
}
} // namespace

// r0 tile, r1 code, r2 x, r3 y, stack: object flag. The tile becomes a
// fixed-layout tile without a stored code, then takes the code.
FEN_FUNC(ApplyTemplateTileCode) {
    FEN_CYCLES(10);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    fen::St16(r, r[0] + kTrFlags, fen::Ld16(r, r[0] + kTrFlags) | kTerrainExempt);
    fen::St8(r, r[0] + kTrFeatureCode, 0);
    fen::OutArg(r, 0, fen::InArg<u8>(r, f, 0));
    FEN_CALL(ApplyTileCode);
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// r0 entity, r1 the entrance tile above it, r2 the opening's text, r3 the
// text when the room is open already. The sealed room's interior near the
// entity gets its template tiles back and their codes applied with objects,
// once per floor; on a fixed-layout floor only the entrance becomes floor.
FEN_FUNC(OpenSealedRoom) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kOpenFrameBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (fen::Ld8(r, ModeState(r) + kMsSealedRoomOpened) != 0) {
        FEN_CYCLES(3);
        r[1] = r[3];
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        r[fen::SP] += kOpenFrameBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CALL(GridKindSpecial);
    FEN_CYCLES(8);
    r[7] = r[0];
    const u32 ex = fen::LdS16(r, r[4] + kEntTileX), ey = fen::LdS16(r, r[4] + kEntTileY);
    fen::St16(r, r[fen::SP] + kOpenPosition, ex);
    fen::St16(r, r[fen::SP] + kOpenPosition + 2, ey - 1);
    r[8] = fen::Ld8(r, r[4] + kEntArea);
    if (r[7] == 0) {
        const s32 cx = static_cast<s32>(ex), cy = static_cast<s32>(ey);
        for (r[10] = static_cast<u32>(cy - kWindowUp); static_cast<s32>(r[10]) <= cy + kWindowDown; r[10]++) {
            FEN_CYCLES(4);
            for (r[9] = static_cast<u32>(cx - kWindowLeft); static_cast<s32>(r[9]) <= cx + kWindowRight; r[9]++) {
                FEN_CYCLES(16);
                if (!InTemplateInterior(r, static_cast<s32>(r[9]), static_cast<s32>(r[10]))) continue;
                FEN_CYCLES(6);
                const u32 ms = ModeState(r);
                const u32 i = r[9] - fen::Ld32(r, ms + kMsTemplateX0), j = r[10] - fen::Ld32(r, ms + kMsTemplateY0);
                r[11] = ms + kMsTemplateTileRecords + i * kTemplateRecordColumnBytes + j * kTileBytes;
                r[0] = r[9];
                r[1] = r[10];
                FEN_CALL(GridCellLookup);
                FEN_CYCLES(8);
                if ((fen::Ld16(r, r[0] + kTrFlags) & kTerrainExempt) != 0) {
                    fen::St16(r, r[0] + kTrFlags, fen::Ld16(r, r[11] + kTrFlags));
                    fen::St16(r, r[0] + kTrDisplay, fen::Ld16(r, r[11] + kTrDisplay));
                }
                r[11] = r[0];
                fen::OutArg(r, 0, 1);
                r[1] = fen::Ld16(r, ModeState(r) + kMsTemplateTileCodes + i * kTemplateTileCodeColumnBytes + j * 2);
                r[2] = r[9];
                r[3] = r[10];
                FEN_CALL(ApplyTileCode);
                FEN_CYCLES(6);
                fen::St16(r, r[11] + kTrDisplay, fen::Ld16(r, r[11] + kTrDisplay) | kOpenedDisplay);
                if (r[8] != kNoRoom) fen::St8(r, r[11] + kTrRoom, r[8]);
            }
        }
        for (r[10] = static_cast<u32>(cy - kWindowUp); static_cast<s32>(r[10]) <= cy + kWindowDown; r[10]++) {
            FEN_CYCLES(4);
            for (r[9] = static_cast<u32>(cx - kWindowLeft); static_cast<s32>(r[9]) <= cx + kWindowRight; r[9]++) {
                FEN_CYCLES(16);
                if (!InTemplateInterior(r, static_cast<s32>(r[9]), static_cast<s32>(r[10]))) continue;
                r[0] = r[9];
                r[1] = r[10];
                FEN_CALL_NTH(UpdateTileShape, 1);
            }
        }
    }
    FEN_CYCLES(10);
    fen::St8(r, ModeState(r) + kMsSealedRoomOpened, 1);
    r[0] = fen::Ld16(r, r[5] + kTrFlags) & fen::Ld32(r, kEntranceMaskPool);
    if (r[7] != 0) r[0] = (r[0] & ~kTerrainClassMask) | kTerrainOpen;
    fen::St16(r, r[5] + kTrFlags, r[0]);
    r[0] = fen::LdS16(r, r[4] + kEntTileX);
    r[1] = fen::LdS16(r, r[4] + kEntTileY) - 1;
    FEN_CALL_NTH(UpdateTileShape, 2);
    FEN_CALL(UpdateAllTileMasks);
    FEN_CALL(DrawGridView);
    FEN_CYCLES(3);
    r[0] = kCueFloorKind;
    FEN_CALL(ModeFloorKindIs);
    FEN_CYCLES(4);
    r[1] = r[0] == 0 ? 1 : 0;
    r[0] = r[fen::SP] + kOpenPosition;
    FEN_CALL(TileEffectWithCue9);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL_NTH(LogMessageIfSeen, 2);
    FEN_CYCLES(3);
    r[0] = kOpenWaitFrames;
    r[1] = kOpenWaitTag;
    FEN_CALL(ModeWaitFrames);
    r[fen::SP] += kOpenFrameBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// r0 entity: when the tile above it is the sealed room's entrance the room
// opens, with the two boxes naming the entity and the grid redrawn; any
// other tile only tells the entity.
FEN_FUNC(TryOpenSealAbove) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[1] = fen::LdS16(r, r[4] + kEntTileY) - 1;
    r[0] = fen::LdS16(r, r[4] + kEntTileX);
    FEN_CALL(GridCellLookup);
    FEN_CYCLES(4);
    r[5] = r[0];
    if ((fen::Ld16(r, r[5] + kTrFlags) & kTerrainSpecial13) == 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kNotEntranceTextPool);
        FEN_CALL(LogMessageIfSeen);
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CALL(MarkedMemberMessages);
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, kOpenTextPool);
    r[3] = r[2] + kAlreadyOpenTextStep;
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(OpenSealedRoom);
    FEN_CALL(RedrawGridArea);
    FEN_POP_RETURN(kR4 | kR5);
}

// The fixed-layout data file read whole into its buffer and opened as a
// container, which leaves the record table in the buffer's +8; r0 is the
// opening's answer (0 when the block is no container).
FEN_FUNC(LoadFixedLayoutFile) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[0] = fen::Ld32(r, fen::Ld32(r, kFileBufferWordPool));
    r[1] = fen::Ld32(r, kFilePathPool);
    r[2] = 0;
    FEN_CALL(FileLoadToBuffer);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, fen::Ld32(r, kFileBufferWordPool));
    r[0] = r[1] + kFbContent;
    r[1] = fen::Ld32(r, r[1]);
    FEN_CALL(RelocContainerOpen);
    FEN_POP_RETURN(0);
}
