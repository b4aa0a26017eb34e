// Graphics parameter blocks: 64-byte descriptions of 2D elements drawn through
// the 3D engine (sprites, quads, frames, polygons), each turned into draw
// slots by the handler its number names; the pool of 80 blocks that the frame
// step draws every frame.
#include "game/declarations/main.h"
#include "game/main/objects/layout.h"
#include "runtime/kit.h"

using namespace objects;

namespace {
using fen::s32;

constexpr u32 kPaletteRenderPool = 0x0201E7D4, kHandlerTablePool = 0x0201F204;
constexpr u32 kPoolSizePool = 0x0201F240, kPoolGlobalPool = 0x0201F244, kVeneer1f2a0Pool = 0x0201F2A8;
// A texture header (GfxParamsFromHeader) and a texture table (GfxParamsFromTable).
constexpr u32 kHeaderParam = 12, kHeaderCoords = 16, kTableCoordRows = 4, kTableParam = 8, kCoordRowSize = 8;
constexpr u32 kDefaultDepth = 64, kOpaque = 255;

// Slot layouts. Kind 3, textured sprite (the 40-byte polygon record).
constexpr u32 kSlotDepth = 2;
constexpr u32 kSprTexture = 4, kSprPalette = 8, kSprCoords = 12, kSprParam = 20, kSprX = 22, kSprY = 24, kSprW = 26,
              kSprH = 28, kSprScaleX = 30, kSprScaleY = 32, kSprColour = 34, kSprValue = 36, kSprAttr = 38,
              kSprAlpha = 39;
// Kind 2, textured quad.
constexpr u32 kQuadTexture = 4, kQuadPalette = 8, kQuadCoords = 12, kQuadParam = 20, kQuadPoints = 22,
              kQuadColours = 38, kQuadValue = 46, kQuadAttr = 48, kQuadAlpha = 49;
// Kind 1, coloured quad.
constexpr u32 kCQuadPoints = 4, kCQuadColours = 26, kCQuadAttr = 34, kCQuadAlpha = 35, kCQuadFlag = 36;
// Kind 0, polygon.
constexpr u32 kPolyPoints = 4, kPolyScaleX = 20, kPolyScaleY = 22, kPolyValue = 24, kPolyColours = 26, kPolyAttr = 34,
              kPolyAlpha = 35, kPolyShaded = 36;
// The grid of GfxDrawSpriteGrid and the frame of GfxDrawFrame.
constexpr u32 kGridRows = 8, kGridColumns = 10, kGridCell = 24, kGridOddColour = 0x001F;
constexpr u32 kFrameBorder = 8, kFrameTile = 8, kFrameHandler = 5;
// GfxDrawFrame's stack frame: the block's copy, then x, y, u and the piece counter.
constexpr u32 kFrameAtX = kParamsSize, kFrameAtY = kParamsSize + 4, kFrameAtU = kParamsSize + 8,
              kFrameAtPiece = kParamsSize + 12;

inline u32 Pool(u32* r) { return fen::Ld32(r, fen::Ld32(r, kPoolGlobalPool)); }
inline u32 PoolEntry(u32* r, u32 index) { return Pool(r) + fen::Sext16(index) * kPoolEntrySize; }
// A 4-byte colour {red, green, blue, -} as a 15-bit colour.
inline u32 Colour15(u32* r, u32 c) {
    return fen::Lsr(fen::Ld8(r, c), 3) | fen::Lsl(fen::Ld8(r, c + 1) & 0xF8, 2) |
           fen::Lsl(fen::Ld8(r, c + 2) & 0xF8, 7);
}
inline u32 Alpha5(u32* r, u32 block) { return fen::Lsr(fen::Ld8(r, block + kPrmAlpha), 3) & 31; }
inline u32 HiddenBit(u32* r, u32 block) { return fen::Lsr(fen::Ld8(r, block + kPrmFlags), 1) & 1; }
inline void Copy16(u32* r, u32 to, u32 from) { fen::St16(r, to, fen::Ld16(r, from)); }

// Fills a kind-3 slot from a block.
void FillSprite(u32* r, u32 slot, u32 block) {
    Copy16(r, slot + kSprX, block + kPrmX);
    Copy16(r, slot + kSprY, block + kPrmY);
    Copy16(r, slot + kSprW, block + kPrmWidth);
    Copy16(r, slot + kSprH, block + kPrmHeight);
    for (u32 k = 0; k < 8; k += 2) Copy16(r, slot + kSprCoords + k, block + kPrmTexCoords + k);
    fen::St16(r, slot + kSprColour, Colour15(r, block + kPrmColour0));
    fen::St8(r, slot + kSprAlpha, Alpha5(r, block));
    Copy16(r, slot + kSprScaleX, block + kPrmScaleX);
    Copy16(r, slot + kSprScaleY, block + kPrmScaleY);
    Copy16(r, slot + kSprValue, block + kPrmValue40);
    fen::St32(r, slot + kSprTexture, fen::Ld32(r, block + kPrmTexture));
    fen::St32(r, slot + kSprPalette, fen::Ld32(r, block + kPrmPalette));
    fen::St8(r, slot + kSprAttr, fen::Ld8(r, block + kPrmAttr));
    Copy16(r, slot + kSlotDepth, block + kPrmDepth);
    Copy16(r, slot + kSprParam, block + kPrmTexParam);
}

// Fills a kind-2 slot from a block, all but its four points.
void FillQuad(u32* r, u32 slot, u32 block) {
    const u32 colour = Colour15(r, block + kPrmColour0);
    for (u32 i = 0; i < 4; i++) fen::St16(r, slot + kQuadColours + 2 * i, colour);
    fen::St8(r, slot + kQuadAlpha, Alpha5(r, block));
    Copy16(r, slot + kQuadValue, block + kPrmValue40);
    fen::St32(r, slot + kQuadTexture, fen::Ld32(r, block + kPrmTexture));
    fen::St32(r, slot + kQuadPalette, fen::Ld32(r, block + kPrmPalette));
    fen::St8(r, slot + kQuadAttr, fen::Ld8(r, block + kPrmAttr));
    Copy16(r, slot + kSlotDepth, block + kPrmDepth);
    Copy16(r, slot + kQuadParam, block + kPrmTexParam);
    for (u32 k = 0; k < 8; k += 2) Copy16(r, slot + kQuadCoords + k, block + kPrmTexCoords + k);
}

// Fills a kind-0 slot from a block: its three points, colour 0 and the scales.
void FillPolygon(u32* r, u32 slot, u32 block) {
    for (u32 k = 0; k < 12; k += 2) Copy16(r, slot + kPolyPoints + k, block + kPrmX + k);
    fen::St16(r, slot + kPolyColours, Colour15(r, block + kPrmColour0));
    fen::St8(r, slot + kPolyAlpha, Alpha5(r, block));
    Copy16(r, slot + kPolyScaleX, block + kPrmScaleX);
    Copy16(r, slot + kPolyScaleY, block + kPrmScaleY);
    Copy16(r, slot + kPolyValue, block + kPrmValue40);
    fen::St8(r, slot + kPolyAttr, fen::Ld8(r, block + kPrmAttr));
    Copy16(r, slot + kSlotDepth, block + kPrmDepth);
}

// A handler's slot; a full draw slot pool gives none, and the handler then
// draws nothing (the slot routines answer 0 rather than a slot at address 0).
#define PARAMS_TAKE_SLOT(routine) \
    r[4] = r[0];                  \
    FEN_CALL(routine);            \
    FEN_CYCLES(2);                \
    if (r[0] == 0) FEN_POP_RETURN(kR4)
} // namespace

// Resets a block: white, opaque, unscaled, depth 64.
FEN_FUNC(GfxParams64Init) {
    FEN_CYCLES(24);
    for (u32 k = 0; k < kParamsSize; k += 4) fen::St32(r, r[0] + k, 0);
    for (u32 k = 0; k < 4; k++) fen::St8(r, r[0] + kPrmColour0 + k, kOpaque);
    fen::St16(r, r[0] + kPrmScaleX, kOne);
    fen::St16(r, r[0] + kPrmScaleY, kOne);
    fen::St16(r, r[0] + kPrmDepth, kDefaultDepth);
    fen::St8(r, r[0] + kPrmAttr, 0);
    FEN_RETURN_LR();
}

// Fills the texture fields of a block from a texture header.
FEN_FUNC(GfxParamsFromHeader) {
    FEN_CYCLES(16);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    Copy16(r, r[4] + kPrmTexParam, r[1] + kHeaderParam);
    for (u32 k = 0; k < 8; k += 2) Copy16(r, r[4] + kPrmTexCoords + k, r[1] + kHeaderCoords + k);
    fen::St32(r, r[4] + kPrmTexture, r[2]);
    r[0] = r[3];
    r[1] = fen::InArg<fen::u16>(r, f, 0);
    FEN_CALL(GfxPaletteOffset);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kPrmPalette, r[0]);
    FEN_POP_RETURN(kR4);
}

// The texture-palette address of a palette of a bank, from the palette stage's base.
FEN_FUNC(GfxPaletteOffset) {
    FEN_CYCLES(7);
    r[2] = fen::Ld32(r, fen::Ld32(r, kPaletteRenderPool));
    r[0] = fen::Ld32(r, r[2] + kRenderPaletteBase) + fen::Lsl(fen::Lsl(r[0], 8) + r[1], 1);
    FEN_RETURN_LR();
}

// Fills the texture fields of a block from a row of a texture table.
FEN_FUNC(GfxParamsFromTable) {
    FEN_CYCLES(18);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[12] = fen::Ld32(r, r[1]);
    Copy16(r, r[4] + kPrmTexParam, r[12] + kTableParam);
    r[12] = fen::Ld32(r, r[12] + kTableCoordRows) + r[2] * kCoordRowSize;
    for (u32 k = 0; k < 8; k += 2) Copy16(r, r[4] + kPrmTexCoords + k, r[12] + k);
    fen::St32(r, r[4] + kPrmTexture, r[3]);
    r[0] = fen::InArg<fen::u16>(r, f, 0);
    r[1] = fen::InArg<fen::u16>(r, f, 1);
    FEN_CALL(GfxPaletteOffset);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kPrmPalette, r[0]);
    FEN_POP_RETURN(kR4);
}

// One textured sprite slot rewritten for every cell of an 8 x 10 grid of 24 x
// 24 cells, the odd cells red; the slot keeps the last cell.
FEN_FUNC(GfxDrawSpriteGrid) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    PARAMS_TAKE_SLOT(ItcmSlotNewKind3);
    FEN_CYCLES(40);
    FillSprite(r, r[0], r[4]);
    const u32 x = fen::Ld16(r, r[4] + kPrmX), y = fen::Ld16(r, r[4] + kPrmY),
              colour = Colour15(r, r[4] + kPrmColour0);
    for (u32 row = 0; row < kGridRows; row++) {
        for (u32 column = 0; column < kGridColumns; column++) {
            FEN_CYCLES(12);
            fen::St16(r, r[0] + kSprX, x + column * kGridCell);
            fen::St16(r, r[0] + kSprY, y + row * kGridCell);
            fen::St16(r, r[0] + kSprCoords, column * kGridCell);
            fen::St16(r, r[0] + kSprCoords + 2, row * kGridCell);
            fen::St16(r, r[0] + kSprCoords + 4, kGridCell);
            fen::St16(r, r[0] + kSprCoords + 6, kGridCell);
            fen::St16(r, r[0] + kSprColour, ((column ^ row) & 1) != 0 ? kGridOddColour : colour);
        }
    }
    FEN_POP_RETURN(kR4);
}

// A frame of eight textured quads around a rectangle from a 24 x 24 texture
// area of 8 x 8 tiles; the centre stays empty.
FEN_FUNC(GfxDrawFrame) {
    FEN_CYCLES(30);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kParamsSize + 16;
    r[4] = r[fen::SP]; // the copy
    for (u32 k = 0; k < kParamsSize; k += 4) fen::St32(r, r[4] + k, fen::Ld32(r, r[0] + k));
    fen::St8(r, r[4] + kPrmHandler, kFrameHandler);
    fen::St16(r, r[4] + kPrmTexCoords + 4, kFrameTile);
    fen::St16(r, r[4] + kPrmTexCoords + 6, kFrameTile);
    const u32 x = fen::LdS16(r, r[0] + kPrmX), y = fen::LdS16(r, r[0] + kPrmY), w = fen::LdS16(r, r[0] + kPrmX1),
              h = fen::LdS16(r, r[0] + kPrmY1);
    const u32 u = fen::LdS16(r, r[0] + kPrmTexCoords), v = fen::LdS16(r, r[0] + kPrmTexCoords + 2);
    // Half the size, toward zero, up to 16; else 8.
    const u32 bx = static_cast<s32>(w) <= 16 ? fen::Asr(w + fen::Lsr(w, 31), 1) : kFrameBorder;
    const u32 by = static_cast<s32>(h) <= 16 ? fen::Asr(h + fen::Lsr(h, 31), 1) : kFrameBorder;
    // The column and row edges: the four corners, the two edges between them.
    fen::St32(r, r[fen::SP] + kFrameAtX, x);
    fen::St32(r, r[fen::SP] + kFrameAtY, y);
    fen::St32(r, r[fen::SP] + kFrameAtU, u);
    r[5] = x + bx, r[6] = x + w - bx, r[7] = x + w;
    r[8] = y + by, r[9] = y + h - by, r[10] = y + h;
    r[11] = v;
    // Pieces by (column, row) of the 3 x 3 grid, the centre left out.
    constexpr u32 kPieces[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    fen::St32(r, r[fen::SP] + kFrameAtPiece, 0);
    do {
        FEN_CYCLES(20);
        const u32 piece = fen::Ld32(r, r[fen::SP] + kFrameAtPiece);
        const u32 column = kPieces[piece & 7][0], row = kPieces[piece & 7][1];
        const u32 xs[4] = {fen::Ld32(r, r[fen::SP] + kFrameAtX), r[5], r[6], r[7]};
        const u32 ys[4] = {fen::Ld32(r, r[fen::SP] + kFrameAtY), r[8], r[9], r[10]};
        fen::St16(r, r[4] + kPrmX, xs[column]);
        fen::St16(r, r[4] + kPrmY, ys[row]);
        fen::St16(r, r[4] + kPrmX1, xs[column + 1]);
        fen::St16(r, r[4] + kPrmY1, ys[row + 1]);
        fen::St16(r, r[4] + kPrmTexCoords, fen::Ld32(r, r[fen::SP] + kFrameAtU) + column * kFrameTile);
        fen::St16(r, r[4] + kPrmTexCoords + 2, r[11] + row * kFrameTile);
        fen::St32(r, r[fen::SP] + kFrameAtPiece, piece + 1);
        r[0] = r[4];
        FEN_CALL(GfxDrawRectQuad);
    } while (fen::Ld32(r, r[fen::SP] + kFrameAtPiece) < 8);
    r[fen::SP] += kParamsSize + 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// A textured quad on the rectangle (x0, y0) - (x1, y1).
FEN_FUNC(GfxDrawRectQuad) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    PARAMS_TAKE_SLOT(ItcmSlotNewKind2);
    FEN_CYCLES(40);
    const u32 xs[2] = {fen::Ld16(r, r[4] + kPrmX), fen::Ld16(r, r[4] + kPrmX1)};
    const u32 ys[2] = {fen::Ld16(r, r[4] + kPrmY), fen::Ld16(r, r[4] + kPrmY1)};
    for (u32 i = 0; i < 4; i++) {
        fen::St16(r, r[0] + kQuadPoints + 4 * i, xs[i & 1]);
        fen::St16(r, r[0] + kQuadPoints + 4 * i + 2, ys[i >> 1]);
    }
    FillQuad(r, r[0], r[4]);
    FEN_POP_RETURN(kR4);
}

// A textured quad on four points.
FEN_FUNC(GfxDrawQuad) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    PARAMS_TAKE_SLOT(ItcmSlotNewKind2);
    FEN_CYCLES(40);
    for (u32 k = 0; k < 16; k += 2) Copy16(r, r[0] + kQuadPoints + k, r[4] + kPrmX + k);
    FillQuad(r, r[0], r[4]);
    FEN_POP_RETURN(kR4);
}

// An untextured quad on four points in colour 0.
FEN_FUNC(GfxDrawColourQuad) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    PARAMS_TAKE_SLOT(ItcmSlotNewKind1);
    FEN_CYCLES(30);
    const u32 colour = Colour15(r, r[4] + kPrmColour0);
    for (u32 i = 0; i < 4; i++) {
        Copy16(r, r[0] + kCQuadPoints + 4 * i, r[4] + kPrmX + 4 * i);
        Copy16(r, r[0] + kCQuadPoints + 4 * i + 2, r[4] + kPrmX + 4 * i + 2);
        fen::St16(r, r[0] + kCQuadColours + 2 * i, colour);
    }
    fen::St8(r, r[0] + kCQuadAlpha, Alpha5(r, r[4]));
    fen::St8(r, r[0] + kCQuadAttr, fen::Ld8(r, r[4] + kPrmAttr));
    Copy16(r, r[0] + kSlotDepth, r[4] + kPrmDepth);
    fen::St8(r, r[0] + kCQuadFlag, HiddenBit(r, r[4]));
    FEN_POP_RETURN(kR4);
}

// A polygon on three points in colour 0, or shaded with colours 0 to 3.
FEN_FUNC(GfxDrawShadedPolygon) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    PARAMS_TAKE_SLOT(ItcmSlotNewKind0);
    FEN_CYCLES(30);
    FillPolygon(r, r[0], r[4]);
    r[1] = HiddenBit(r, r[4]);
    fen::St8(r, r[0] + kPolyShaded, r[1]);
    if (r[1] != 0) {
        FEN_CYCLES(12);
        for (u32 i = 1; i < 4; i++)
            fen::St16(r, r[0] + kPolyColours + 2 * i, Colour15(r, r[4] + kPrmColour0 + kColourRecord * i));
    }
    FEN_POP_RETURN(kR4);
}

// A polygon on three points in colour 0.
FEN_FUNC(GfxDrawPolygon) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    PARAMS_TAKE_SLOT(ItcmSlotNewKind0);
    FEN_CYCLES(30);
    FillPolygon(r, r[0], r[4]);
    fen::St8(r, r[0] + kPolyShaded, 0);
    FEN_POP_RETURN(kR4);
}

// The handler of blocks that draw nothing.
FEN_FUNC(GfxDrawNothing) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// One textured sprite.
FEN_FUNC(GfxDrawSprite) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    PARAMS_TAKE_SLOT(ItcmSlotNewKind3);
    FEN_CYCLES(36);
    FillSprite(r, r[0], r[4]);
    FEN_POP_RETURN(kR4);
}

// Hands a visible, non-transparent block to the handler its number names.
FEN_FUNC(Pool68DrawEntry) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    if ((fen::Ld8(r, r[0] + kPrmFlags) & kPrmHidden) != 0 || fen::Ld8(r, r[0] + kPrmAlpha) == 0) FEN_POP_RETURN(0);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, fen::Ld32(r, kHandlerTablePool) + fen::Lsl(fen::Ld8(r, r[0] + kPrmHandler), 2));
    FEN_CALL_ADDRESS(r[1]);
    FEN_POP_RETURN(0);
}

// Allocates and clears the pool at start-up.
FEN_FUNC(Pool68Create) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kPoolSizePool);
    r[1] = 0;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kPoolGlobalPool), r[4]);
    r[1] = fen::Ld32(r, kPoolSizePool);
    FEN_CALL(MemZero8);
    FEN_CYCLES(2);
    fen::St16(r, r[4] + kPoolCursor, 0);
    FEN_POP_RETURN(kR4);
}

// Full flag = 1 exactly when all 80 entries are in use.
FEN_FUNC(Pool68UpdateFull) {
    FEN_CYCLES(4);
    r[0] = Pool(r);
    fen::St8(r, r[0] + kPoolFull, 0);
    for (r[1] = 0; r[1] < kPoolEntries; r[1] += 1) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[0] + r[1] * kPoolEntrySize + kPoolInUse) == 0) FEN_RETURN_LR();
    }
    FEN_CYCLES(2);
    fen::St8(r, r[0] + kPoolFull, 1);
    FEN_RETURN_LR();
}

// Continues in the routine of its pool word (drawing a single block).
FEN_FUNC(ObjRecVeneer1f2a0) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kVeneer1f2a0Pool);
    FEN_JUMP(r[12]);
}

// Resets an entry's block and frees the entry.
FEN_FUNC(Pool68Release) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = PoolEntry(r, r[0]);
    r[0] = r[4];
    FEN_CALL(GfxParams64Init);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kPoolInUse, 0);
    FEN_POP_RETURN(kR4);
}

// Frees every entry and rewinds the cursor.
FEN_FUNC(Pool68ReleaseAll) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < kPoolEntries; r[4] += 1) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(Pool68Release);
    }
    FEN_CYCLES(3);
    fen::St16(r, Pool(r) + kPoolCursor, 0);
    FEN_POP_RETURN(kR4);
}

// The entry when it is in use, else 0.
FEN_FUNC(Pool68Get) {
    FEN_CYCLES(6);
    r[0] = PoolEntry(r, r[0]);
    if (fen::Ld8(r, r[0] + kPoolInUse) == 0) r[0] = 0;
    FEN_RETURN_LR();
}

// Shows or hides an entry that is in use.
FEN_FUNC(Pool68SetVisible) {
    FEN_CYCLES(6);
    r[0] = PoolEntry(r, r[0]);
    if (fen::Ld8(r, r[0] + kPoolInUse) != 0) fen::St8(r, r[0] + kPoolVisible, r[1]);
    FEN_RETURN_LR();
}

// Takes the next free entry from the cursor on, wrapping to 0; -1 and the
// full flag when all 80 are in use.
FEN_FUNC(Pool68Alloc) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = Pool(r);
    r[2] = 0;
    r[4] = fen::LdS16(r, r[5] + kPoolCursor);
    for (;;) {
        FEN_CYCLES(4);
        if (static_cast<s32>(r[2]) >= static_cast<s32>(kPoolEntries)) {
            FEN_CYCLES(3);
            fen::St8(r, r[5] + kPoolFull, 1);
            r[0] = 0xFFFFFFFF;
            FEN_POP_RETURN(kR4 | kR5);
        }
        if (static_cast<s32>(r[4]) >= static_cast<s32>(kPoolEntries)) r[4] = 0;
        FEN_CYCLES(4);
        r[0] = r[5] + r[4] * kPoolEntrySize;
        if (fen::Ld8(r, r[0] + kPoolInUse) == 0) break;
        r[2] = fen::Sext16(r[2] + 1);
        r[4] = fen::Sext16(r[4] + 1);
    }
    FEN_CYCLES(8);
    fen::St8(r, r[0] + kPoolInUse, 1);
    r[1] = fen::Sext16(r[4] + 1);
    if (static_cast<s32>(r[1]) >= static_cast<s32>(kPoolEntries)) r[1] = 0;
    fen::St16(r, r[5] + kPoolCursor, r[1]);
    FEN_CALL(GfxParams64Init);
    FEN_CYCLES(6);
    r[0] = r[5] + r[4] * kPoolEntrySize;
    fen::St8(r, r[0] + kPoolInUse, 1);
    fen::St8(r, r[0] + kPoolVisible, 1);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5);
}

// The frame step's pass: draws every visible entry in use, then recomputes the full flag.
FEN_FUNC(Pool68Fn1f464) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[4] = 0; r[4] < kPoolEntries; r[4] += 1) {
        FEN_CYCLES(8);
        r[5] = Pool(r) + r[4] * kPoolEntrySize;
        if (fen::Ld8(r, r[5] + kPoolInUse) == 0 || fen::Ld8(r, r[5] + kPoolVisible) == 0) continue;
        r[0] = r[5];
        FEN_CALL(Pool68DrawEntry);
    }
    FEN_CALL(Pool68UpdateFull);
    FEN_POP_RETURN(kR4 | kR5);
}

#undef PARAMS_TAKE_SLOT
