// Map decorations: up to 35 sprites drawn over the map that scroll with the
// view and wrap with a fixed period; their loading, release, fade parameter, placement
// and the hiding of every slot.
#include "game/declarations/hooks.h"
#include "game/overlays/ov11/backgrounds/map/map_records.h"

using namespace ov11map;

namespace {
// DecorState through each routine's pool word.
constexpr u32 kLoadStatePool = 0x022F2AA0, kReleaseStatePool = 0x022F2AF8, kReleaseFilePool = 0x022F2AFC,
              kParamStatePool = 0x022F2B24;
constexpr u32 kStateLoaded = 0x00, kStateFadeCount = 0x02, kStateFadeLength = 0x04, kStateTable = 0x08,
              kStateKind = 0x0C;
// Placement: the vertical period of kind 1, the slots and the position tables.
constexpr u32 kPeriodPool = 0x022F2F08, kPlaceSlotsPool = 0x022F2F0C, kKind1TablePool = 0x022F2F10,
              kKind2TablePool = 0x022F2F14, kKind3TablePool = 0x022F2F18, kResetSlotsPool = 0x022F2F54;
// DecorSprite slots: x, y and the graphics-parameter record.
constexpr u32 kSlotSize = 72, kSlotCount = 48, kSlotX = 0, kSlotY = 4, kSlotRecord = 8;
constexpr u32 kRecX = 0x00, kRecY = 0x02, kRecSize = 0x2A, kRecOpacity = 0x2F, kRecRoutine = 0x3C, kRecFlags = 0x3D,
              kRecPriority = 0x3E;
constexpr u32 kHidden = 2, kRecSizeValue = 0x7E, kRecPriorityValue = 0x3F;
constexpr u32 kParked = 300, kFieldEdge = 256;
constexpr u32 kKind1Sprites = 35, kGridSprites = 25, kGridColumns = 5;
constexpr u32 kKind1PeriodX = 0x480, kKind1Span = 924, kGridPeriodX2 = 512, kGridPeriodX3 = 240, kGridPeriodY = 768;
constexpr u32 kKind1Opacity = 0x34, kKind2Opacity = 0x80, kFullOpacity = 160;
constexpr u32 kParamFade = 1, kFadingKind = 3;
// The resource names of each kind: kind 1 loads two pictures and the
// parameter table, kinds 2 and 3 one picture and the table.
constexpr u32 kKind1PicturePoolA = 0x022F2AA8, kKind1PicturePoolB = 0x022F2AAC, kKind1TableNamePool = 0x022F2AB0,
              kKind2PicturePool = 0x022F2AB4, kKind2TableNamePool = 0x022F2AB8, kKind3PicturePool = 0x022F2ABC,
              kKind3TableNamePool = 0x022F2AC0;
constexpr u32 kKind1PictureBArg = 0x4000, kGridPictureKind = 6;

bool Less(u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); }

// Loads a picture resource by name into the handle on the stack and hands it to the display.
#define LOAD_PICTURE(namePool, kind, arg1, arg2, nthResLoadByName, nthObjRecVeneer1e12c, nthResFn1e13c) \
    r[0] = r[fen::SP];                                                                                  \
    r[1] = fen::Ld32(r, namePool);                                                                      \
    r[2] = (kind);                                                                                      \
    FEN_CALL_NTH(ResLoadByName, nthResLoadByName);                                                      \
    r[0] = r[fen::SP];                                                                                  \
    r[1] = (arg1);                                                                                      \
    r[2] = (arg2);                                                                                      \
    r[3] = 0;                                                                                           \
    FEN_CALL_NTH(ObjRecVeneer1e12c, nthObjRecVeneer1e12c);                                              \
    r[0] = r[fen::SP];                                                                                  \
    FEN_CALL_NTH(ResFn1e13c, nthResFn1e13c)
// Loads the graphics-parameter table by name into the state.
#define LOAD_TABLE(namePool, nth)          \
    r[0] = fen::Ld32(r, namePool);         \
    r[1] = 0;                              \
    FEN_CALL_NTH(ResLoadByNameAlloc, nth); \
    fen::St32(r, r[4] + kStateTable, r[0])
} // namespace

// Sets up the decorations of a map kind: hides every slot and loads the kind's
// pictures and parameter table (kinds 1 to 3; other kinds load nothing).
// (The game's debug print of the slot area's size has no effect and is left out.)
FEN_FUNC(DecorLoad) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8; // resource handle
    r[5] = r[0];
    r[4] = fen::Ld32(r, kLoadStatePool);
    fen::St32(r, r[4] + kStateKind, r[5]);
    fen::St16(r, r[4] + kStateFadeLength, 0xFFFF);
    fen::St16(r, r[4] + kStateFadeCount, 0xFFFF);
    FEN_CALL(DecorSpritesReset);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kStateLoaded, 1);
    switch (r[5]) {
    case 1:
        LOAD_PICTURE(kKind1PicturePoolA, 0, 0, 0, 1, 1, 1);
        LOAD_PICTURE(kKind1PicturePoolB, 0, kKind1PictureBArg, 1, 2, 2, 2);
        LOAD_TABLE(kKind1TableNamePool, 1);
        break;
    case 2:
        LOAD_PICTURE(kKind2PicturePool, kGridPictureKind, 0, 0, 3, 3, 3);
        LOAD_TABLE(kKind2TableNamePool, 2);
        break;
    case 3:
        LOAD_PICTURE(kKind3PicturePool, kGridPictureKind, 0, 0, 4, 4, 4);
        LOAD_TABLE(kKind3TableNamePool, 3);
        break;
    default: break;
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// Hides the decorations and gives back the loaded resources.
FEN_FUNC(DecorRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(DecorSpritesReset);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kReleaseStatePool);
    if (fen::Ld8(r, r[4] + kStateLoaded) != 0) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, kReleaseFilePool);
        FEN_CALL(ResFn1e020);
        fen::St8(r, r[4] + kStateLoaded, 0);
        fen::St32(r, r[4] + kStateKind, 0);
    }
    FEN_POP_RETURN(kR4);
}

// Sets the fade length of the fading decorations (selector 1, kind 3 only).
FEN_FUNC(DecorSetParam) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, kParamStatePool);
    if (r[0] == kParamFade && fen::Ld32(r, r[2] + kStateKind) == kFadingKind) {
        FEN_CYCLES(4);
        fen::St16(r, r[2] + kStateFadeCount, r[1]);
        fen::St16(r, r[2] + kStateFadeLength, fen::Ld16(r, r[2] + kStateFadeCount));
    }
    FEN_RETURN_LR();
}

// Places the current kind's sprites for a view position, wrapping each with
// its period and parking those outside the field, then draws every shown slot.
FEN_FUNC(DecorPlace) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];                          // state
    r[5] = r[1];                          // position
    r[6] = fen::Ld32(r, kPlaceSlotsPool); // slots
    const u32 kind = fen::Ld32(r, r[4] + kStateKind);
    u32 count = 0, periodX = 0, periodY = kGridPeriodY, opacity = kKind2Opacity, low = 0;
    u32 columnsX = 0, rowsY = fen::Ld32(r, kKind2TablePool) + 4 * kGridColumns;
    if (kind == 1) {
        count = kKind1Sprites, periodX = kKind1PeriodX, periodY = fen::Ld32(r, kPeriodPool), opacity = kKind1Opacity;
        low = kKind1Span - periodY;
        columnsX = fen::Ld32(r, kKind1TablePool);
    } else if (kind == 2) {
        count = kGridSprites, periodX = kGridPeriodX2, low = 0u - kFieldEdge;
        columnsX = fen::Ld32(r, kKind2TablePool);
    } else if (kind == 3) {
        count = kGridSprites, periodX = kGridPeriodX3, low = 0u - kFieldEdge;
        columnsX = fen::Ld32(r, kKind3TablePool);
        // The fade runs down by one step per placement.
        FEN_CYCLES(6);
        if (Less(fen::LdS16(r, r[4] + kStateFadeLength), 0)) {
            opacity = kFullOpacity;
        } else if (Less(0, fen::LdS16(r, r[4] + kStateFadeCount))) {
            fen::St16(r, r[4] + kStateFadeCount, fen::LdS16(r, r[4] + kStateFadeCount) - 1);
            r[0] = fen::LdS16(r, r[4] + kStateFadeCount) * kFullOpacity;
            r[1] = fen::LdS16(r, r[4] + kStateFadeLength);
            FEN_CALL_NTH(HookDivS32, 1);
            opacity = r[0];
        } else {
            opacity = 0;
        }
    }
    if (count != 0) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[5]);
        r[1] = periodX;
        FEN_CALL_NTH(HookDivS32, 2);
        r[7] = r[1]; // x remainder
        r[0] = fen::Ld32(r, r[5] + 4);
        r[1] = periodY;
        FEN_CALL_NTH(HookDivS32, 3);
        r[8] = r[1]; // y remainder
    }
    for (r[9] = 0; r[9] < count; r[9]++) {
        FEN_CYCLES(30);
        u32 x, y, image = 0;
        if (kind == 1) {
            x = fen::Ld32(r, columnsX + 4 * r[9]) - r[7];
            y = fen::Ld32(r, columnsX + 4 * (kKind1Sprites + r[9])) - r[8];
            image = fen::Ld32(r, columnsX + 4 * (2 * kKind1Sprites + r[9]));
        } else {
            x = fen::Ld32(r, columnsX + 4 * (r[9] % kGridColumns)) - r[7];
            y = fen::Ld32(r, rowsY + 4 * (r[9] / kGridColumns)) - r[8];
        }
        if (Less(kFieldEdge, x) || Less(x, low)) x = kParked;
        if (Less(kFieldEdge, y) || Less(y, low)) y = kParked;
        r[10] = r[6] + r[9] * kSlotSize;
        fen::St32(r, r[10] + kSlotX, x);
        fen::St32(r, r[10] + kSlotY, y);
        r[10] += kSlotRecord;
        fen::St8(r, r[10] + kRecRoutine, 0);
        r[0] = r[10];
        r[1] = fen::Ld32(r, r[4] + kStateTable);
        r[2] = 0;
        r[3] = image;
        fen::OutArg(r, 0, 0);
        fen::OutArg(r, 1, 0);
        FEN_CALL(GfxParamsFromTable);
        FEN_CYCLES(10);
        fen::St16(r, r[10] + kRecX, x);
        fen::St16(r, r[10] + kRecY, y);
        fen::St8(r, r[10] + kRecOpacity, opacity);
        fen::St8(r, r[10] + kRecFlags, fen::Ld8(r, r[10] + kRecFlags) & ~kHidden);
        fen::St8(r, r[10] + kRecPriority, kRecPriorityValue);
        fen::St16(r, r[10] + kRecSize, kRecSizeValue);
    }
    for (r[9] = 0; r[9] < kSlotCount; r[9]++) {
        FEN_CYCLES(6);
        r[0] = r[6] + r[9] * kSlotSize + kSlotRecord;
        if ((fen::Ld8(r, r[0] + kRecFlags) & kHidden) == 0) FEN_CALL(Pool68DrawEntry);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Resets every decoration slot's record and hides it.
FEN_FUNC(DecorSpritesReset) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, kResetSlotsPool);
    for (r[5] = 0; r[5] < kSlotCount; r[5]++) {
        FEN_CYCLES(8);
        r[0] = r[4] + r[5] * kSlotSize + kSlotRecord;
        FEN_CALL(GfxParams64Init);
        r[0] = r[4] + r[5] * kSlotSize + kSlotRecord;
        fen::St8(r, r[0] + kRecFlags, fen::Ld8(r, r[0] + kRecFlags) | kHidden);
    }
    FEN_POP_RETURN(kR4 | kR5);
}
