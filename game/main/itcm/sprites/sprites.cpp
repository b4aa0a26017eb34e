// The sprite draw list: 52-byte slots taken during the frame, sorted by depth
// and drawn back to front as one geometry-engine polygon each; the texture
// image and palette of the last polygon are cached to spare hardware writes.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {

using fen::s32;
using fen::u32;

// Texture state block.
constexpr u32 kTexPalette = 4, kTexImage = 8;
constexpr u32 kNone = 0xFFFFFFFF;
// Geometry ports relative to the port a routine's pool names.
constexpr u32 kScaleToColor = 20, kScaleToTexcoord = 28, kScaleToVtx16 = 32, kScaleToBegin = 148, kScaleToEnd = 152,
              kScaleToPop = 0xFFFFFFDC;                                          // -36
constexpr u32 kVtxToColor = 0xFFFFFFF4, kVtxToEnd = 120, kVtxToPop = 0xFFFFFFBC; // -12, +120, -68
constexpr u32 kTexcoordToVtx16 = 4, kEndToPop = 0xFFFFFF44;                      // +4, -188
constexpr u32 kOne = 0x1000;                                                     // 1.0 in 4.12
constexpr u32 kPixelScale = 0x40000;                                             // 64.0: vertices are pixels / 64

// Slot pool header.
constexpr u32 kPoolCount = 0, kPoolCapacity = 2, kPoolSlots = 64, kSlotSize = 52, kFlushEntries = 128;

// One VTX_16 vertex from pixel coordinates.
inline u32 VertexXY(u32 x, u32 y) { return ((y * 64) & 0xFFFF) << 16 | ((x * 64) & 0xFFFF); }
inline u32 Texcoord(u32 s, u32 t) { return (t * 16) << 16 | ((s * 16) & 0xFFFF); }

// The 4x3 matrix on the guest stack: rotation, flat z, translation and depth.
inline void BuildMatrix(u32* r, u32 at, u32 m00, u32 m01, u32 m10, u32 m11, u32 m30, u32 m31, u32 depth) {
    const u32 words[12] = {m00, m01, 0, m10, m11, 0, 0, 0, 0, m30, m31, (~depth) << 12};
    for (u32 k = 0; k < 12; k++) fen::St32(r, at + 4 * k, words[k]);
}
// Entry (angle >> 4) of the sine table: {sine, cosine}.
inline u32 Sine(u32* r, u32 table, u32 angle) { return fen::LdS16(r, table + (angle >> 4) * 4); }
inline u32 Cosine(u32* r, u32 table, u32 angle) { return fen::LdS16(r, table + (angle >> 4) * 4 + 2); }

} // namespace

// Sets TEXIMAGE_PARAM for a texture descriptor unless the image is the cached one.
FEN_FUNC(ItcmTexImageSet) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    if (fen::Ld32(r, fen::Ld32(r, 0x01FF81B8) + kTexImage) == r[1]) FEN_POP_RETURN(1u << 4 | 1u << 5);
    FEN_CYCLES(20);
    r[fen::SP] -= 16;
    r[5] = r[1];
    r[4] = fen::Ld16(r, r[0]);
    fen::OutArg(r, 0, fen::Ld32(r, fen::Ld32(r, 0x01FF81BC) + (r[4] >> 11 & 3) * 4)); // repeat
    fen::OutArg(r, 1, 0);                                                             // flip
    fen::OutArg(r, 2, 1);                                                             // colour 0 transparent
    fen::OutArg(r, 3, r[5]);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x01FF81C0) + (r[4] >> 8 & 7) * 4);
    r[1] = 0;
    r[2] = fen::Ld32(r, fen::Ld32(r, 0x01FF81C4) + (r[4] & 7) * 4);
    r[3] = fen::Ld32(r, fen::Ld32(r, 0x01FF81C8) + (r[4] >> 3 & 7) * 4);
    FEN_CALL(GfxTexParamWrite);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, 0x01FF81B8) + kTexImage, r[5]);
    r[fen::SP] += 16;
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}
FEN_ALSO_AT(ItcmTexImageSet, 0x020B34B0, kMainProgram, 0); // the load image in main RAM, never run

// Sets the texture palette base unless the palette is the cached one; 4-colour
// textures count the base in 8-byte units, the others in 16.
FEN_FUNC(ItcmTexPaletteSet) {
    FEN_CYCLES(8);
    r[2] = fen::Ld32(r, 0x01FF8218);
    if (fen::Ld32(r, r[2] + kTexPalette) == r[1]) FEN_RETURN_LR();
    FEN_CYCLES(10);
    r[3] = fen::Ld32(r, fen::Ld32(r, 0x01FF821C) + (fen::Ld16(r, r[0]) >> 8 & 7) * 4);
    fen::St32(r, fen::Ld32(r, 0x01FF8220), r[3] == 2 ? r[1] >> 3 : r[1] >> 4);
    fen::St32(r, r[2] + kTexPalette, r[1]);
    FEN_RETURN_LR();
}
FEN_ALSO_AT(ItcmTexPaletteSet, 0x020B354C, kMainProgram, 0); // the load image in main RAM, never run

// Kind 0: coloured rectangle rotated and scaled about its pivot.
FEN_FUNC(ItcmDrawRect) {
    FEN_CYCLES(6);
    fen::Push(r, 0x41F0); // r4-r8, LR
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + 35) == 0) FEN_POP_RETURN(0x01F0);
    FEN_CYCLES(30);
    r[fen::SP] -= 0x40; // four outgoing stack words, then the matrix
    {
        const u32 sine = fen::Ld32(r, 0x01FF8468), angle = fen::Ld16(r, r[4] + 24);
        const u32 s = Sine(r, sine, angle), c = Cosine(r, sine, angle);
        BuildMatrix(r, r[fen::SP] + 16, c, s, 0 - s, c, fen::LdS16(r, r[4] + 4) << 12, fen::LdS16(r, r[4] + 6) << 12,
                    fen::Ld16(r, r[4] + 2));
    }
    r[0] = fen::Ld8(r, r[4] + 34);
    r[1] = fen::Ld8(r, r[4] + 35);
    FEN_CALL(ItcmPolygonAttrSet);
    FEN_CYCLES(10);
    r[0] = r[1] = r[2] = r[3] = 0;
    fen::OutArg(r, 0, 0), fen::OutArg(r, 1, 0), fen::OutArg(r, 2, 1), fen::OutArg(r, 3, 0);
    FEN_CALL(GfxTexParamWrite);
    FEN_CYCLES(10);
    fen::St32(r, fen::Ld32(r, 0x01FF846C) + kTexImage, kNone);
    fen::St32(r, fen::Ld32(r, 0x01FF8470), 0);
    r[0] = r[fen::SP] + 16;
    FEN_CALL(SysGx3DMultMtx43);
    FEN_CYCLES(40);
    r[5] = fen::Ld32(r, 0x01FF8474); // MTX_SCALE
    fen::St32(r, r[5], fen::Ld16(r, r[4] + 20) << 6);
    fen::St32(r, r[5], fen::Ld16(r, r[4] + 22) << 6);
    fen::St32(r, r[5], kOne);
    r[6] = fen::Ld8(r, r[4] + 36);
    if (r[6] == 0) fen::St32(r, r[5] + kScaleToColor, fen::Ld16(r, r[4] + 26));
    r[7] = fen::Ld32(r, 0x01FF8478);
    fen::St32(r, r[7], 2);
    r[8] = fen::Ld32(r, 0x01FF847C); // VTX_16
    const u32 w = fen::LdS16(r, r[4] + 8), h = fen::LdS16(r, r[4] + 10), px = fen::LdS16(r, r[4] + 12),
              py = fen::LdS16(r, r[4] + 14);
    const u32 xs[4] = {0 - px, w - px, 0 - px, w - px}, ys[4] = {0 - py, 0 - py, h - py, h - py};
    for (u32 k = 0; k < 4; k++) {
        if (r[6] != 0) fen::St32(r, r[8] + kVtxToColor, fen::Ld16(r, r[4] + 26 + 2 * k));
        fen::St32(r, r[8], VertexXY(xs[k], ys[k]));
        fen::St32(r, r[8], kOne);
    }
    fen::St32(r, r[8] + kVtxToEnd, 0);
    fen::St32(r, r[8] + kVtxToPop, 1);
    r[fen::SP] += 0x40;
    FEN_POP_RETURN(0x01F0);
}

// POLYGON_ATTR: modulation, both faces, no lights.
FEN_FUNC(ItcmPolygonAttrSet) {
    FEN_CYCLES(6);
    fen::St32(r, fen::Ld32(r, 0x01FF8498), r[0] << 24 | r[1] << 16 | 0xC0);
    FEN_RETURN_LR();
}
FEN_ALSO_AT(ItcmPolygonAttrSet, 0x020B3800, kMainProgram, 0); // the load image in main RAM, never run

// Kind 1: coloured quad with four free corners, drawn relative to point 0 at a fixed origin.
FEN_FUNC(ItcmDrawQuad) {
    FEN_CYCLES(6);
    fen::Push(r, 0x41F0);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + 35) == 0) FEN_POP_RETURN(0x01F0);
    FEN_CYCLES(24);
    r[fen::SP] -= 0x40; // four outgoing stack words, then the matrix
    r[5] = fen::Ld32(r, 0x01FF8710);
    BuildMatrix(r, r[fen::SP] + 16, kOne, 0, 0, kOne, fen::Ld32(r, r[5]) << 12, fen::Ld32(r, r[5] + 4) << 12,
                fen::Ld16(r, r[4] + 2));
    r[0] = 16;
    r[1] = fen::Ld8(r, r[4] + 35);
    FEN_CALL(ItcmPolygonAttrSet);
    FEN_CYCLES(10);
    r[0] = r[1] = r[2] = r[3] = 0;
    fen::OutArg(r, 0, 0), fen::OutArg(r, 1, 0), fen::OutArg(r, 2, 1), fen::OutArg(r, 3, 0);
    FEN_CALL(GfxTexParamWrite);
    FEN_CYCLES(10);
    fen::St32(r, fen::Ld32(r, 0x01FF8714) + kTexImage, kNone);
    fen::St32(r, fen::Ld32(r, 0x01FF8718), 0);
    r[0] = r[fen::SP] + 16;
    FEN_CALL(SysGx3DMultMtx43);
    FEN_CYCLES(40);
    r[5] = fen::Ld32(r, 0x01FF871C);
    fen::St32(r, r[5], kPixelScale);
    fen::St32(r, r[5], kPixelScale);
    fen::St32(r, r[5], kOne);
    r[6] = fen::Ld8(r, r[4] + 36);
    if (r[6] == 0) fen::St32(r, r[5] + kScaleToColor, fen::Ld16(r, r[4] + 26));
    fen::St32(r, fen::Ld32(r, 0x01FF8720), 2);
    r[8] = fen::Ld32(r, 0x01FF8724);
    const u32 x0 = fen::LdS16(r, r[4] + 4), y0 = fen::LdS16(r, r[4] + 6);
    for (u32 k = 0; k < 4; k++) {
        if (r[6] != 0) fen::St32(r, r[8] + kVtxToColor, fen::Ld16(r, r[4] + 26 + 2 * k));
        fen::St32(r, r[8], VertexXY(fen::LdS16(r, r[4] + 4 + 4 * k) - x0, fen::LdS16(r, r[4] + 6 + 4 * k) - y0));
        fen::St32(r, r[8], kOne);
    }
    fen::St32(r, r[8] + kVtxToEnd, 0);
    fen::St32(r, r[8] + kVtxToPop, 1);
    r[fen::SP] += 0x40;
    FEN_POP_RETURN(0x01F0);
}

// Kind 2: textured quad with four free corners.
FEN_FUNC(ItcmDrawTexQuad) {
    FEN_CYCLES(6);
    fen::Push(r, 0x41F0);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + 49) == 0) FEN_POP_RETURN(0x01F0);
    FEN_CYCLES(8);
    r[fen::SP] -= 0x38;
    r[0] = r[4] + 20;
    r[1] = fen::Ld32(r, r[4] + 4);
    FEN_CALL(ItcmTexImageSet);
    r[0] = r[4] + 20;
    r[1] = fen::Ld32(r, r[4] + 8);
    FEN_CALL(ItcmTexPaletteSet);
    FEN_CYCLES(24);
    r[5] = fen::Ld32(r, 0x01FF89F4);
    BuildMatrix(r, r[fen::SP], kOne, 0, 0, kOne, fen::Ld32(r, r[5] + 8) << 12, fen::Ld32(r, r[5] + 12) << 12,
                fen::Ld16(r, r[4] + 2));
    r[0] = fen::Ld8(r, r[4] + 48);
    r[1] = fen::Ld8(r, r[4] + 49);
    FEN_CALL(ItcmPolygonAttrSet);
    FEN_CYCLES(8);
    fen::St32(r, fen::Ld32(r, 0x01FF89F8), 0);
    r[0] = r[fen::SP];
    FEN_CALL(SysGx3DMultMtx43);
    FEN_CYCLES(30);
    r[5] = fen::Ld32(r, 0x01FF89FC);
    fen::St32(r, r[5], kPixelScale);
    fen::St32(r, r[5], kPixelScale);
    fen::St32(r, r[5], kOne);
    r[6] = fen::Ld8(r, r[4] + 50);
    r[7] = fen::Ld32(r, 0x01FF8A08); // COLOR
    if (r[6] == 0) fen::St32(r, r[7], fen::Ld16(r, r[4] + 38));
    fen::St32(r, fen::Ld32(r, 0x01FF8A00), 1);
    r[8] = fen::Ld32(r, 0x01FF8A04); // TEXCOORD
    {
        const u32 u = fen::LdS16(r, r[4] + 12), v = fen::LdS16(r, r[4] + 14), w = fen::LdS16(r, r[4] + 16),
                  h = fen::LdS16(r, r[4] + 18);
        const u32 ss[4] = {u, u + w, u + w, u}, ts[4] = {v, v, v + h, v + h};
        const u32 corner[4] = {22, 26, 34, 30}, colour[4] = {38, 40, 44, 42};
        for (u32 k = 0; k < 4; k++) {
            FEN_CYCLES(12);
            if (r[6] != 0) fen::St32(r, r[7], fen::Ld16(r, r[4] + colour[k]));
            fen::St32(r, r[8], Texcoord(ss[k], ts[k]));
            const u32 x = fen::LdS16(r, r[4] + corner[k]), y = fen::LdS16(r, r[4] + corner[k] + 2);
            r[0] = x * 64, r[1] = y * 64, r[2] = kOne;
            switch (k) {
            case 0: // the first vertex goes to the port directly
                fen::St32(r, r[8] + kTexcoordToVtx16, VertexXY(x, y));
                fen::St32(r, r[8] + kTexcoordToVtx16, kOne);
                break;
            case 1: FEN_CALL_NTH(GfxVertexWrite, 1); break;
            case 2: FEN_CALL_NTH(GfxVertexWrite, 2); break;
            default: FEN_CALL_NTH(GfxVertexWrite, 3); break;
            }
        }
    }
    FEN_CYCLES(6);
    r[5] = fen::Ld32(r, 0x01FF8A0C);
    fen::St32(r, r[5], 0);
    fen::St32(r, r[5] + kEndToPop, 1);
    r[fen::SP] += 0x38;
    FEN_POP_RETURN(0x01F0);
}

// Kind 3 body: textured sprite rotated and scaled about its pivot, with the current texture.
FEN_FUNC(ItcmDrawSpriteBody) {
    FEN_CYCLES(30);
    fen::Push(r, 0x41F0);
    r[4] = r[0];
    r[fen::SP] -= 0x38;
    {
        const u32 sine = fen::Ld32(r, 0x01FF8C1C), angle = fen::Ld16(r, r[4] + 36);
        const u32 s = Sine(r, sine, angle), c = Cosine(r, sine, angle);
        BuildMatrix(r, r[fen::SP], c, s, 0 - s, c, fen::LdS16(r, r[4] + 22) << 12, fen::LdS16(r, r[4] + 24) << 12,
                    fen::Ld16(r, r[4] + 2));
    }
    r[0] = fen::Ld8(r, r[4] + 38);
    r[1] = fen::Ld8(r, r[4] + 39);
    FEN_CALL(ItcmPolygonAttrSet);
    FEN_CYCLES(8);
    fen::St32(r, fen::Ld32(r, 0x01FF8C20), 0);
    r[0] = r[fen::SP];
    FEN_CALL(SysGx3DMultMtx43);
    FEN_CYCLES(50);
    r[5] = fen::Ld32(r, 0x01FF8C24); // MTX_SCALE, the other ports at fixed distances
    fen::St32(r, r[5], fen::Ld16(r, r[4] + 30) << 6);
    fen::St32(r, r[5], fen::Ld16(r, r[4] + 32) << 6);
    fen::St32(r, r[5], kOne);
    fen::St32(r, r[5] + kScaleToColor, fen::Ld16(r, r[4] + 34));
    fen::St32(r, r[5] + kScaleToBegin, 1);
    const u32 u = fen::LdS16(r, r[4] + 12), v = fen::LdS16(r, r[4] + 14), w = fen::LdS16(r, r[4] + 16),
              h = fen::LdS16(r, r[4] + 18);
    const u32 px = fen::LdS16(r, r[4] + 26), py = fen::LdS16(r, r[4] + 28);
    const u32 xs[4] = {0 - px, w - px, w - px, 0 - px}, ys[4] = {0 - py, 0 - py, h - py, h - py};
    const u32 ss[4] = {u, u + w, u + w, u}, ts[4] = {v, v, v + h, v + h};
    for (u32 k = 0; k < 4; k++) {
        fen::St32(r, r[5] + kScaleToTexcoord, Texcoord(ss[k], ts[k]));
        fen::St32(r, r[5] + kScaleToVtx16, VertexXY(xs[k], ys[k]));
        fen::St32(r, r[5] + kScaleToVtx16, kOne);
    }
    fen::St32(r, r[5] + kScaleToEnd, 0);
    fen::St32(r, r[5] + kScaleToPop, 1);
    r[fen::SP] += 0x38;
    FEN_POP_RETURN(0x01F0);
}
FEN_ALSO_AT(ItcmDrawSpriteBody, 0x020B3D90, kMainProgram, 0); // the load image in main RAM, never run

// Kind 3: sets the sprite's texture and palette, then draws it.
FEN_FUNC(ItcmDrawSprite) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + 39) == 0) FEN_POP_RETURN(1u << 4);
    FEN_CYCLES(6);
    r[0] = r[4] + 20;
    r[1] = fen::Ld32(r, r[4] + 4);
    FEN_CALL(ItcmTexImageSet);
    r[0] = r[4] + 20;
    r[1] = fen::Ld32(r, r[4] + 8);
    FEN_CALL(ItcmTexPaletteSet);
    r[0] = r[4];
    FEN_CALL(ItcmDrawSpriteBody);
    FEN_POP_RETURN(1u << 4);
}

// Kind-3 record drawn with the texture the caller has set.
FEN_FUNC(ItcmDrawSpriteNoTex) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    if (fen::Ld8(r, r[0] + 39) == 0) FEN_POP_RETURN(1u << 4);
    FEN_CALL(ItcmDrawSpriteBody);
    FEN_POP_RETURN(1u << 4);
}

// Takes the next free 52-byte slot of the pool, 0 when the pool is full.
FEN_FUNC(ItcmSlotAlloc52) {
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, 0x01FF8CA8);
    r[2] = fen::LdS16(r, r[1] + kPoolCount);
    r[3] = fen::LdS16(r, r[1] + kPoolCapacity);
    if (static_cast<s32>(r[2]) >= static_cast<s32>(r[3])) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(8);
    fen::St16(r, r[1] + kPoolCount, r[2] + 1);
    r[0] = fen::Ld32(r, r[1] + kPoolSlots) + r[2] * kSlotSize;
    FEN_RETURN_LR();
}
FEN_ALSO_AT(ItcmSlotAlloc52, 0x020B3FF8, kMainProgram, 0); // the load image in main RAM, never run

// The copying and creating routines differ only in size and kind.
// The bodies the slot routines share: take a slot, then copy a prepared record
// into it (or clear it) and tag its kind. Each routine below is its own
// registered function over one of them.
static fen::Flow SlotCopy(fen::Frame& f, u32* const r, u32 kind, u32 size) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[5] = r[0];
    FEN_CALL(ItcmSlotAlloc52);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(1u << 4 | 1u << 5);
    FEN_CYCLES(6);
    r[0] = r[5], r[1] = r[4], r[2] = size;
    FEN_CALL(SysByteCopy);
    r[0] = kind;
    fen::St16(r, r[4], r[0]);
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

static fen::Flow SlotNew(fen::Frame& f, u32* const r, u32 kind, u32 size) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    FEN_CALL(ItcmSlotAlloc52);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(1u << 4);
    FEN_CYCLES(6);
    r[1] = 0, r[2] = size;
    FEN_CALL(SysByteFill);
    fen::St16(r, r[4], kind);
    r[0] = r[4];
    FEN_POP_RETURN(1u << 4);
}

// Copies a prepared kind-3 record into a new slot; returns 3, or 0 when full.
FEN_FUNC(ItcmSlotCopyKind3) { return SlotCopy(f, r, 3, 40); }
// Copies a prepared kind-2 record into a new slot; returns 2, or 0 when full.
FEN_FUNC(ItcmSlotCopyKind2) { return SlotCopy(f, r, 2, 52); }
// New coloured-rectangle slot.
FEN_FUNC(ItcmSlotNewKind0) { return SlotNew(f, r, 0, 38); }
// New coloured-quad slot.
FEN_FUNC(ItcmSlotNewKind1) { return SlotNew(f, r, 1, 38); }
// New textured-sprite slot.
FEN_FUNC(ItcmSlotNewKind3) { return SlotNew(f, r, 3, 40); }
// New textured-quad slot.
FEN_FUNC(ItcmSlotNewKind2) { return SlotNew(f, r, 2, 52); }

#undef ITCM_SLOT_COPY
#undef ITCM_SLOT_NEW

// End of frame: sorts the frame's slots far to near and draws each by its kind.
FEN_FUNC(ItcmSlotFlush) {
    FEN_CYCLES(8);
    fen::Push(r, 0x47F0); // r4-r10, LR
    r[4] = fen::Ld32(r, 0x01FF8FFC);
    r[5] = fen::LdS16(r, r[4] + kPoolCount);
    if (r[5] == 0) FEN_POP_RETURN(0x07F0);
    r[fen::SP] -= 4 * kFlushEntries;
    const u32 list = r[fen::SP];
    auto s16step = [](u32 i) { return fen::Sext16(i + 1); };
    auto less = [](u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); };
    for (r[6] = 0; less(r[6], r[5]); r[6] = s16step(r[6])) {
        FEN_CYCLES(8);
        fen::St32(r, list + 4 * r[6], fen::Ld32(r, r[4] + kPoolSlots) + kSlotSize * r[6]);
    }
    for (; less(r[6], kFlushEntries); r[6] = s16step(r[6])) {
        FEN_CYCLES(4);
        fen::St32(r, list + 4 * r[6], 0);
    }
    r[5] = fen::LdS16(r, r[4] + kPoolCount);
    for (r[6] = 0; less(r[6], r[5] - 1); r[6] = s16step(r[6])) {
        for (r[7] = r[6]; less(r[7], r[5]); r[7] = s16step(r[7])) {
            FEN_CYCLES(12);
            r[8] = fen::Ld32(r, list + 4 * r[6]);
            r[9] = fen::Ld32(r, list + 4 * r[7]);
            if (fen::Ld16(r, r[8] + 2) < fen::Ld16(r, r[9] + 2)) {
                fen::St32(r, list + 4 * r[6], r[9]);
                fen::St32(r, list + 4 * r[7], r[8]);
            }
        }
    }
    r[10] = fen::Ld32(r, 0x01FF8F00);
    for (r[6] = 0; less(r[6], fen::LdS16(r, r[4] + kPoolCount)); r[6] = s16step(r[6])) {
        FEN_CYCLES(10);
        r[0] = fen::Ld32(r, list + 4 * r[6]);
        FEN_CALL_ADDRESS(fen::Ld32(r, r[10] + 4 * (fen::Ld16(r, r[0]) & 3)));
    }
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kPoolCount, 0);
    r[fen::SP] += 4 * kFlushEntries;
    FEN_POP_RETURN(0x07F0);
}

// Forgets the cached texture palette so the next request reaches the hardware.
FEN_FUNC(ItcmTexStateReset) {
    FEN_CYCLES(8);
    fen::St32(r, fen::Ld32(r, 0x01FF8F20), 0);
    fen::St32(r, fen::Ld32(r, 0x01FF8F24) + kTexPalette, kNone);
    FEN_RETURN_LR();
}
