// The draw-glyph operations of the two canvas layouts: the glyph is clipped
// to the canvas and blitted character by character, row by row.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
FEN_INLINE u32 CharBytes(u32* r, u32 canvas) { return fen::Ld8(r, canvas + kCanvasBpp) * 8; }
FEN_INLINE u32 MinU(u32 a, u32 b) { return a < b ? a : b; }

// The blit block at SP + 8, below it the two outgoing words of Ov2ObjCharIndex.
constexpr u32 kBlock = 8, kFrame = kBlock + kBlitBytes;

// r4 canvas, r5 xo, r6 yo, r7 x end, r8 y end, r9 destination (rows) or row
// index (OBJ), r10 xi, r11 row skip (rows) or column index (OBJ).
template <bool Obj>
fen::Flow DrawGlyph(fen::Frame& f, u32* r) {
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    const u32 ref = fen::InArg(r, f, 1);
    const u32 gw = fen::Ld8(r, fen::Ld32(r, ref + kRefWidths) + kCharWidth);
    if (gw == 0) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kPc);
    }
    const u32 glyphs = fen::Ld32(r, fen::Ld32(r, r[1] + kFontInfo) + kInfoGlyphs);
    const u32 ch = fen::Ld8(r, glyphs + kGlyphCellHeight);
    const u32 x = r[2], y = r[3];
    if (static_cast<s32>(x + gw) < 0 || static_cast<s32>(y + ch) < 0) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kPc);
    }
    FEN_CYCLES(30);
    const u32 col0 = static_cast<s32>(x) > 0 ? fen::Asr(x, 3) : 0;
    const u32 row0 = static_cast<s32>(y) > 0 ? fen::Asr(y, 3) : 0;
    const u32 cols = MinU(fen::Ld32(r, r[4] + kCanvasWidth), fen::Asr(x + gw + 7, 3)) - col0;
    const u32 rows = MinU(fen::Ld32(r, r[4] + kCanvasHeight), fen::Asr(y + ch + 7, 3)) - row0;
    if (static_cast<s32>(cols) < 0 || static_cast<s32>(rows) < 0) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kPc);
    }
    const u32 param = fen::Ld32(r, r[4] + kCanvasParam);
    if constexpr (Obj) {
        r[9] = row0;
    } else {
        r[9] = fen::Ld32(r, r[4] + kCanvasArea) + CharBytes(r, r[4]) * (row0 * param + col0);
        r[11] = (param - cols) * CharBytes(r, r[4]);
    }
    r[5] = static_cast<s32>(x) >= 0 ? x & 7 : x;
    r[6] = static_cast<s32>(y) >= 0 ? y & 7 : y;
    r[7] = r[5] - 8 * cols;
    r[8] = r[6] - 8 * rows;
    const u32 block = fen::Sp(r, kBlock);
    fen::St32(r, block + kBlitImage, fen::Ld32(r, ref + kRefImage));
    fen::St32(r, block + kBlitWidth, gw);
    fen::St32(r, block + kBlitHeight, ch);
    fen::St32(
        r, block + kBlitRowBits,
        static_cast<u32>(static_cast<s16>(fen::Ld8(r, glyphs + kGlyphCellWidth) * fen::Ld8(r, glyphs + kGlyphBpp))));
    fen::St32(r, block + kBlitSrcBpp, fen::Ld8(r, glyphs + kGlyphBpp));
    fen::St32(r, block + kBlitDstBpp, fen::Ld8(r, r[4] + kCanvasBpp));
    fen::St32(r, block + kBlitColour, fen::InArg(r, f, 0) - 1);
    if (rows != 0) {
        for (; static_cast<s32>(r[6]) > static_cast<s32>(r[8]); r[6] -= 8) {
            FEN_CYCLES(8);
            fen::St32(r, block + kBlitY, r[6]);
            if constexpr (Obj) r[11] = col0;
            for (r[10] = r[5]; static_cast<s32>(r[10]) > static_cast<s32>(r[7]); r[10] -= 8) {
                FEN_CYCLES(10);
                if constexpr (Obj) {
                    r[0] = r[11];
                    r[1] = r[9];
                    r[2] = fen::Ld32(r, r[4] + kCanvasWidth);
                    r[3] = fen::Ld32(r, r[4] + kCanvasHeight);
                    fen::OutArg(r, 0, fen::Ld8(r, r[4] + kCanvasParam + 0));
                    fen::OutArg(r, 1, fen::Ld8(r, r[4] + kCanvasParam + 1));
                    FEN_CALL(Ov2ObjCharIndex);
                    fen::St32(r, block + kBlitDest, fen::Ld32(r, r[4] + kCanvasArea) + CharBytes(r, r[4]) * r[0]);
                    r[11]++;
                } else {
                    fen::St32(r, block + kBlitDest, r[9]);
                    r[9] += CharBytes(r, r[4]);
                }
                fen::St32(r, block + kBlitX, r[10]);
                r[0] = block;
                FEN_CALL(Ov2GlyphBlitChar);
            }
            if constexpr (Obj) {
                r[9]++;
            } else {
                r[9] += r[11];
            }
        }
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kPc);
}
} // namespace

FEN_FUNC(Ov2DrawGlyphRows) {
    FEN_CYCLES(12);
    return DrawGlyph<false>(f, r);
}

FEN_FUNC(Ov2DrawGlyphObj1D) {
    FEN_CYCLES(12);
    return DrawGlyph<true>(f, r);
}
