// Character canvases: set-up for the rows layout (a BG map shows it) and the
// OBJ one-dimensional layout, and their clear and clear-area operations.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
FEN_INLINE u32 SizeClass(u32 n) { return n >= 8 ? 3 : 31 - fen::Clz(n); }
// The colour in every pixel of a word; the colour is not masked.
FEN_INLINE u32 FillWord(u32 colour, u32 bpp) {
    u32 w;
    if (bpp == 4) {
        const u32 b = colour | colour << 4;
        w = b | b << 8;
    } else {
        w = colour | colour << 8;
    }
    return w | w << 16;
}
FEN_INLINE u32 CharBytes(u32* r, u32 canvas) { return fen::Ld8(r, canvas + kCanvasBpp) * 8; }
FEN_INLINE u32 MinS(u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b) ? a : b; }
} // namespace

FEN_FUNC(Ov2CanvasInit) {
    FEN_CYCLES(10);
    fen::St32(r, r[0] + kCanvasArea, r[1]);
    fen::St32(r, r[0] + kCanvasWidth, r[2]);
    fen::St32(r, r[0] + kCanvasHeight, r[3]);
    fen::St8(r, r[0] + kCanvasBpp, fen::InArg(r, f, 0));
    fen::St32(r, r[0] + kCanvasOps, fen::InArg(r, f, 1));
    fen::St32(r, r[0] + kCanvasParam, fen::InArg(r, f, 2));
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2CanvasInitRows) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, fen::Ld32(r, kRowsOpsPool));
    fen::OutArg(r, 2, r[2]);
    FEN_CALL(Ov2CanvasInit);
    r[fen::SP] += 12;
    FEN_POP_RETURN(kPc);
}

FEN_FUNC(Ov2CanvasInitObj1D) {
    FEN_CYCLES(14);
    fen::Push(r, kLr);
    r[fen::SP] -= 16;
    r[12] = fen::Ld32(r, kObjSizeTableInitPool) + SizeClass(r[3]) * 8 + SizeClass(r[2]) * 2;
    fen::St32(r, fen::Sp(r, 12), fen::Ld8(r, r[12] + 0) | fen::Ld8(r, r[12] + 1) << 8);
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, fen::Ld32(r, kObjOpsPool));
    fen::OutArg(r, 2, fen::Ld32(r, fen::Sp(r, 12)));
    FEN_CALL(Ov2CanvasInit);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kPc);
}

FEN_FUNC(Ov2CanvasClearLinear) {
    FEN_CYCLES(10);
    r[2] = fen::Ld32(r, r[0] + kCanvasWidth) * fen::Ld32(r, r[0] + kCanvasHeight) * CharBytes(r, r[0]);
    r[3] = r[0];
    r[0] = FillWord(r[1], fen::Ld8(r, r[3] + kCanvasBpp));
    r[1] = fen::Ld32(r, r[3] + kCanvasArea);
    FEN_TAIL(SysCpuFillFast32);
}

FEN_FUNC(Ov2CanvasClearRows) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = FillWord(r[1], fen::Ld8(r, r[4] + kCanvasBpp));
    r[6] = fen::Ld32(r, r[4] + kCanvasArea);
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(fen::Ld32(r, r[4] + kCanvasHeight)); r[7]++) {
        FEN_CYCLES(10);
        r[0] = r[5];
        r[1] = r[6];
        r[2] = fen::Ld32(r, r[4] + kCanvasWidth) * CharBytes(r, r[4]);
        FEN_CALL(SysCpuFillFast32);
        r[6] += fen::Ld32(r, r[4] + kCanvasParam) * CharBytes(r, r[4]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kPc);
}

namespace {
// The frame of the clear-area routines: three outgoing words, then the
// character row's top and rows, the row address (rows layout) or the row
// index (OBJ layout), and the column's character address or index.
constexpr u32 kTop = 12, kRows = 16, kRowAt = 20, kColAt = 24, kFrame = 28;

template <bool Obj>
fen::Flow ClearArea(fen::Frame& f, u32* r) {
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = FillWord(r[1], fen::Ld8(r, r[4] + kCanvasBpp));
    r[6] = r[2];
    r[7] = r[3];
    r[8] = r[6] + fen::InArg(r, f, 0); // x1
    r[9] = r[7] + fen::InArg(r, f, 1); // y1
    const u32 rx = r[6] & ~7u, ry = r[7] & ~7u;
    if constexpr (Obj) {
        fen::St32(r, fen::Sp(r, kRowAt), fen::DivS32(ry, 8));
    } else {
        fen::St32(r, fen::Sp(r, kRowAt),
                  fen::Ld32(r, r[4] + kCanvasArea) +
                      CharBytes(r, r[4]) *
                          (fen::DivS32(rx, 8) + fen::DivS32(ry, 8) * fen::Ld32(r, r[4] + kCanvasParam)));
    }
    for (r[10] = ry; static_cast<s32>(r[10]) < static_cast<s32>((r[9] + 7) & ~7u); r[10] += 8) {
        FEN_CYCLES(12);
        fen::St32(r, fen::Sp(r, kTop), static_cast<s32>(r[10]) < static_cast<s32>(r[7]) ? r[7] - r[10] : 0);
        fen::St32(r, fen::Sp(r, kRows), MinS(r[9] - r[10], 8) - fen::Ld32(r, fen::Sp(r, kTop)));
        fen::St32(r, fen::Sp(r, kColAt), Obj ? fen::DivS32(rx, 8) : fen::Ld32(r, fen::Sp(r, kRowAt)));
        for (r[11] = rx; static_cast<s32>(r[11]) < static_cast<s32>((r[8] + 7) & ~7u); r[11] += 8) {
            FEN_CYCLES(16);
            if constexpr (Obj) {
                r[0] = fen::Ld32(r, fen::Sp(r, kColAt));
                r[1] = fen::Ld32(r, fen::Sp(r, kRowAt));
                r[2] = fen::Ld32(r, r[4] + kCanvasWidth);
                r[3] = fen::Ld32(r, r[4] + kCanvasHeight);
                fen::OutArg(r, 0, fen::Ld8(r, r[4] + kCanvasParam + 0));
                fen::OutArg(r, 1, fen::Ld8(r, r[4] + kCanvasParam + 1));
                FEN_CALL(Ov2ObjCharIndex);
                r[0] = fen::Ld32(r, r[4] + kCanvasArea) + CharBytes(r, r[4]) * r[0];
            } else {
                r[0] = fen::Ld32(r, fen::Sp(r, kColAt));
            }
            r[1] = static_cast<s32>(r[11]) < static_cast<s32>(r[6]) ? r[6] - r[11] : 0;
            r[2] = fen::Ld32(r, fen::Sp(r, kTop));
            r[3] = MinS(r[8] - r[11], 8) - r[1];
            fen::OutArg(r, 0, fen::Ld32(r, fen::Sp(r, kRows)));
            fen::OutArg(r, 1, r[5]);
            fen::OutArg(r, 2, fen::Ld8(r, r[4] + kCanvasBpp));
            FEN_CALL(Ov2CharFillRect);
            fen::St32(r, fen::Sp(r, kColAt), fen::Ld32(r, fen::Sp(r, kColAt)) + (Obj ? 1 : CharBytes(r, r[4])));
        }
        fen::St32(r, fen::Sp(r, kRowAt),
                  fen::Ld32(r, fen::Sp(r, kRowAt)) +
                      (Obj ? 1 : fen::Ld32(r, r[4] + kCanvasParam) * CharBytes(r, r[4])));
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kPc);
}
} // namespace

// The caller keeps the rectangle inside the canvas: neither layout clips.
FEN_FUNC(Ov2CanvasClearAreaRows) {
    FEN_CYCLES(16);
    return ClearArea<false>(f, r);
}

FEN_FUNC(Ov2CanvasClearAreaObj1D) {
    FEN_CYCLES(16);
    return ClearArea<true>(f, r);
}
