// Codes and strings drawn through a text canvas: one glyph placed by the
// font's rotation kind, one line, aligned lines, and whole texts placed by an
// origin or in a rectangle. The direction word holds dx in byte 0 and dy in
// byte 1 (signed); lines follow each other perpendicular to it.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
FEN_INLINE u32 Dx(u32 direction) { return static_cast<u32>(static_cast<s32>(static_cast<s8>(direction))); }
FEN_INLINE u32 Dy(u32 direction) { return static_cast<u32>(static_cast<s32>(static_cast<s8>(direction >> 8))); }
FEN_INLINE u32 Half(u32 v) { return fen::DivS32(v, 2); }
FEN_INLINE u32 FontOf(u32* r, u32 textCanvas) { return fen::Ld32(r, textCanvas + kTextCanvasFont); }
FEN_INLINE u32 InfoOf(u32* r, u32 font) { return fen::Ld32(r, font + kFontInfo); }
} // namespace

FEN_FUNC(Ov2DrawChar) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 16; // two outgoing words, then the glyph reference
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = r[5];
    r[1] = fen::InArg<u16>(r, f, 1);
    FEN_CALL(Ov2GlyphIndex);
    if (r[0] == fen::Ld32(r, kDrawCharNotFoundPool)) r[0] = fen::Ld16(r, InfoOf(r, r[5]) + kInfoAltGlyph);
    r[8] = r[0];
    r[1] = r[8];
    r[0] = r[5];
    FEN_CALL(Ov2GlyphWidths);
    FEN_CYCLES(16);
    r[9] = r[0];
    const u32 glyphs = fen::Ld32(r, InfoOf(r, r[5]) + kInfoGlyphs);
    const u32 ref = fen::Sp(r, 8);
    fen::St32(r, ref + kRefWidths, r[9]);
    fen::St32(r, ref + kRefImage, glyphs + kGlyphImages + r[8] * fen::Ld16(r, glyphs + kGlyphImageBytes));
    const u32 left = fen::LdS8(r, r[9] + kCharLeft);
    switch (fen::Ld8(r, glyphs + kGlyphRotation)) {
    case 0:
    case 7: r[6] += left; break;
    case 1:
    case 2:
        r[6] -= fen::Ld8(r, glyphs + kGlyphCellWidth);
        r[7] += left;
        break;
    case 3:
    case 4:
        r[6] -= left + fen::Ld8(r, r[9] + kCharWidth);
        r[7] -= fen::Ld8(r, glyphs + kGlyphCellHeight);
        break;
    case 5:
    case 6: r[7] -= fen::Ld8(r, glyphs + kGlyphCellHeight) + left; break;
    default: break; // kinds 8 and above draw at the pen
    }
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, ref);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[7];
    r[12] = fen::Ld32(r, fen::Ld32(r, r[4] + kCanvasOps) + kOpsDrawGlyph);
    FEN_CALL_ADDRESS(r[12]);
    r[0] = fen::LdS8(r, r[9] + kCharAdvance);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kPc);
}

namespace {
// The next code through the font's reader, from the position word at SP + 8.
FEN_INLINE fen::Flow ReadCode(fen::Frame& f, u32* r, u32 textCanvas, u32 nth) {
    r[0] = fen::Sp(r, 8);
    r[1] = fen::Ld32(r, FontOf(r, textCanvas) + kFontReader);
    FEN_CALL_ADDRESS_NTH(r[1], nth);
    return fen::Flow::Next;
}
} // namespace

// The pen moves by the advance plus the horizontal spacing along the direction.
FEN_FUNC(Ov2DrawTextLine) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 12; // two outgoing words, then the string position
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    fen::St32(r, fen::Sp(r, 8), fen::InArg(r, f, 0));
    r[10] = fen::InArg(r, f, 1);
    r[8] = Dx(fen::InArg(r, f, 2));
    r[9] = Dy(fen::InArg(r, f, 2));
    FEN_DO(ReadCode(f, r, r[4], 1));
    while (r[0] != 0 && r[0] != kCodeNewLine) {
        FEN_CYCLES(14);
        fen::OutArg(r, 0, r[7]);
        fen::OutArg(r, 1, r[0]);
        r[0] = fen::Ld32(r, r[4] + kTextCanvasChars);
        r[1] = FontOf(r, r[4]);
        r[2] = r[5];
        r[3] = r[6];
        FEN_CALL(Ov2DrawChar);
        r[0] += fen::Ld32(r, r[4] + kTextCanvasHSpace);
        r[5] += r[8] * r[0];
        r[6] += r[9] * r[0];
        FEN_DO(ReadCode(f, r, r[4], 2));
    }
    FEN_CYCLES(6);
    if (r[10] != 0) fen::St32(r, r[10], r[0] == kCodeNewLine ? fen::Ld32(r, fen::Sp(r, 8)) : 0);
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kPc);
}

// Each line is measured only when it is aligned; lines step by the line height
// perpendicular to the direction.
FEN_FUNC(Ov2DrawTextLines) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 16; // three outgoing words, then the string variable
    fen::St32(r, fen::Sp(r, 12), fen::InArg(r, f, 2));
    if (fen::Ld32(r, fen::Sp(r, 12)) == 0) {
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kPc);
    }
    FEN_CYCLES(16);
    r[4] = r[0];
    r[5] = r[1]; // the line's x
    r[6] = r[2]; // the line's y
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 1); // flags
    r[9] = fen::InArg(r, f, 3); // direction
    const u32 lh = fen::Ld32(r, r[4] + kTextCanvasVSpace) + fen::LdS8(r, InfoOf(r, FontOf(r, r[4])) + kInfoLineFeed);
    r[10] = 0 - lh * Dy(r[9]);
    r[11] = lh * Dx(r[9]);
    do {
        FEN_CYCLES(14);
        r[12] = 0;
        if ((r[8] & (kTextLineRight | kTextLineCentre)) != 0) {
            r[0] = FontOf(r, r[4]);
            r[1] = fen::Ld32(r, r[4] + kTextCanvasHSpace);
            r[2] = fen::Ld32(r, fen::Sp(r, 12));
            r[3] = 0;
            FEN_CALL(Ov2TextLineWidth);
            r[12] = (r[8] & kTextLineRight) != 0 ? r[7] - r[0] : Half(r[7] + 1) - Half(r[0] + 1);
        }
        r[1] = r[5] + Dx(r[9]) * r[12];
        r[2] = r[6] + Dy(r[9]) * r[12];
        r[0] = r[4];
        r[3] = fen::InArg(r, f, 0);
        fen::OutArg(r, 0, fen::Ld32(r, fen::Sp(r, 12)));
        fen::OutArg(r, 1, fen::Sp(r, 12));
        fen::OutArg(r, 2, r[9]);
        FEN_CALL(Ov2DrawTextLine);
        r[5] += r[10];
        r[6] += r[11];
    } while (fen::Ld32(r, fen::Sp(r, 12)) != 0);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kPc);
}

// The lines are aligned within the text's own width.
FEN_FUNC(Ov2DrawText) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 24; // four outgoing words, then the text's width and height
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0); // flags
    r[9] = fen::InArg(r, f, 2); // direction
    fen::OutArg(r, 0, fen::InArg(r, f, 1));
    r[0] = fen::Sp(r, 16);
    r[1] = FontOf(r, r[4]);
    r[2] = fen::Ld32(r, r[4] + kTextCanvasHSpace);
    r[3] = fen::Ld32(r, r[4] + kTextCanvasVSpace);
    FEN_CALL(Ov2TextSize);
    FEN_CYCLES(20);
    const u32 w = fen::Ld32(r, fen::Sp(r, 16)), h = fen::Ld32(r, fen::Sp(r, 20));
    r[12] = (r[8] & kTextOriginCentre) != 0 ? 0 - Half(w) : (r[8] & kTextOriginRight) != 0 ? 0 - w : 0;
    r[5] += Dx(r[9]) * r[12];
    r[6] += Dy(r[9]) * r[12];
    r[12] = (r[8] & kTextOriginMiddle) != 0 ? 0 - Half(h) : (r[8] & kTextOriginBottom) != 0 ? 0 - h : 0;
    r[5] += (0 - Dy(r[9])) * r[12];
    r[6] += Dx(r[9]) * r[12];
    fen::OutArg(r, 0, r[7]);
    fen::OutArg(r, 1, r[8]);
    fen::OutArg(r, 2, fen::InArg(r, f, 1));
    fen::OutArg(r, 3, r[9]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = w;
    FEN_CALL(Ov2DrawTextLines);
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kPc);
}

// Vertical alignment in the rectangle here; the horizontal one is the lines'.
FEN_FUNC(Ov2DrawTextInRect) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 2); // flags
    r[9] = fen::InArg(r, f, 4); // direction
    r[12] = 0;
    if ((r[8] & (kTextRectBottom | kTextRectMiddle)) != 0) {
        r[0] = FontOf(r, r[4]);
        r[1] = fen::Ld32(r, r[4] + kTextCanvasVSpace);
        r[2] = fen::InArg(r, f, 3);
        FEN_CALL(Ov2TextHeight);
        r[1] = fen::InArg(r, f, 0); // the rectangle's height
        r[12] = (r[8] & kTextRectBottom) != 0 ? r[1] - r[0] : Half(r[1] + 1) - Half(r[0] + 1);
    }
    FEN_CYCLES(16);
    r[5] += (0 - Dy(r[9])) * r[12];
    r[6] += Dx(r[9]) * r[12];
    fen::OutArg(r, 0, fen::InArg(r, f, 1));
    fen::OutArg(r, 1, r[8]);
    fen::OutArg(r, 2, fen::InArg(r, f, 3));
    fen::OutArg(r, 3, r[9]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[7];
    FEN_CALL(Ov2DrawTextLines);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kPc);
}
