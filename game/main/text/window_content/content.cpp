// Pixel work drawn straight into window content: rules with a shadow line,
// fills of transparent pixels, unpacked images and 16-colour palette rows.
#include "game/main/text/records.h"

using namespace text;

namespace {
constexpr u32 kContentWordPool = 0x02027620, kSlotTablePool = 0x02027644;
constexpr u32 kSelectorBytePool = 0x02027134, kRowTemplatePool = 0x02027138;
constexpr u32 kPaletteAPool = 0x0202713C, kPaletteBPool = 0x02027140, kFlagsPool = 0x02027144;
constexpr u32 kRowColours = 16, kImageRowMask = 0xFFF;
} // namespace

// A rule: one pixel row in the colour, one in the shadow colour under it.
FEN_FUNC(TextDrawRule) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    FEN_CALL_NTH(ItcmWindowHLine, 1);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, kShadowColour);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6] + 1;
    r[3] = r[7];
    FEN_CALL_NTH(ItcmWindowHLine, 2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR7);
}

// Writes the colour into every transparent pixel of a rectangle (w + 1 pixels
// wide, h rows), clipped to the window.
FEN_FUNC(TextFillRectTransparent) {
    constexpr u32 kSize = 0, kFrame = 8;
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[1] = r[fen::SP] + kSize;
    FEN_CALL(WindowGetPixelSize);
    r[0] = r[4];
    FEN_CALL(TextWindowContent);
    r[8] = r[0];
    FEN_CYCLES(8);
    const u32 width = fen::Ld32(r, r[fen::SP] + kSize);
    const u32 height = fen::Ld32(r, r[fen::SP] + kSize + 4);
    const u32 tilesPerRow = width >> 3;
    const u32 h = fen::InArg(r, f, 0);
    const u32 colour = fen::InArg(r, f, 1);
    const u32 yEnd = r[6] + h;
    u32 yy = r[6];
    if (SignedWord(yy) < 0 && SignedWord(yy) < SignedWord(yEnd)) {
        // The rows above the window, passed over one at a time.
        const u32 first = SignedWord(yEnd) < 0 ? yEnd : 0;
        FEN_CYCLES(PassCycles(first - yy, 6));
        yy = first;
    }
    for (; SignedWord(yy) < SignedWord(yEnd); yy++) {
        FEN_CYCLES(6);
        if (SignedWord(yy) >= SignedWord(height)) {
            // So are all the rows after it.
            FEN_CYCLES(PassCycles(yEnd - yy - 1, 6));
            break;
        }
        u32 xs = r[5], xe = r[5] + r[7];
        if (SignedWord(xs) < 0) {
            if (SignedWord(xe) < 0) continue;
            xs = 0;
        }
        if (SignedWord(xe) >= SignedWord(width)) {
            if (SignedWord(xs) >= SignedWord(width)) continue;
            xe = width - 1;
        }
        for (u32 xx = xs; SignedWord(xx) <= SignedWord(xe); xx++) {
            FEN_CYCLES(4);
            const u32 at = r[8] + ContentOffset(xx, yy, tilesPerRow);
            if (fen::Ld8(r, at) == 0) fen::St8(r, at, colour);
        }
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR9);
}

// Unpacks a 4-bit image into the content, its colours on a palette row.
FEN_FUNC(TextWindowDrawImage) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(TextWindowContent);
    r[7] = r[0];
    r[0] = r[4];
    FEN_CALL(TextWindowContentSize);
    FEN_CYCLES(5);
    r[1] = r[0];
    r[0] = r[7];
    r[2] = r[5];
    r[3] = fen::Lsl(r[6] & kImageRowMask, 4);
    FEN_CALL(ResUnpackNibbles);
    FEN_POP_RETURN(kR4ToR7);
}

// Sixteen colours into palette A or B, as the window's selector byte says.
FEN_FUNC(TextWindowSetPaletteRow) {
    constexpr u32 kColour = 0, kFrame = 12;
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kFrame;
    r[5] = r[1];
    r[6] = r[2];
    r[8] = fen::Ld8(r, fen::Ld32(r, kSelectorBytePool) + r[0] * kSlotSize);
    r[4] = fen::Ld32(r, r[8] == 0 ? kPaletteAPool : kPaletteBPool);
    fen::St32(r, r[fen::SP] + kColour, fen::Ld32(r, kRowTemplatePool));
    for (r[7] = 0; r[7] < kRowColours; r[7]++) {
        FEN_CYCLES(9);
        for (u32 c = 0; c < 3; c++) fen::St8(r, r[fen::SP] + kColour + c, fen::Ld8(r, r[5] + 3 * r[7] + c));
        r[0] = r[4];
        r[1] = (r[6] + r[7]) & 0xFFFF;
        r[2] = r[fen::SP] + kColour;
        FEN_CALL(PaletteBufWrite);
    }
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kFlagsPool) + (r[8] == 0 ? kFlagPaletteA : kFlagPaletteB), 1);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR9);
}

// The window's content buffer.
FEN_FUNC(TextWindowContent) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kContentWordPool) + r[0] * kSlotSize);
    FEN_RETURN_LR();
}

// The content's size at 4 bits per pixel: width x height tiles x 32.
FEN_FUNC(TextWindowContentSize) {
    FEN_CYCLES(6);
    const u32 slot = fen::Ld32(r, kSlotTablePool) + r[0] * kSlotSize;
    const s32 w = static_cast<s16>(fen::Ld8(r, slot + kSlotWidth));
    const s32 h = static_cast<s16>(fen::Ld8(r, slot + kSlotHeight));
    r[0] = fen::Lsl(static_cast<u32>(w * h), 5);
    FEN_RETURN_LR();
}
