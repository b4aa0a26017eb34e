// Glyph lookup and drawing into window content: the two large fonts of
// 12-pixel glyphs with their drop shadow, the small font of pixel blocks
// reached through a character map, the colour letters and width queries.
#include "game/main/text/records.h"

using namespace text;

namespace {
// Pools of each routine: the font state and the font table's columns.
constexpr u32 kFindStatePool = 0x02025D3C, kFindRecordsPool = 0x02025D40, kFindRangeEndPool = 0x02025D44;
constexpr u32 kFindFilesPool = 0x02025D48, kNotFoundPool = 0x02025D4C;
constexpr u32 kWidthStatePool = 0x02026590, kSmallWidthStatePool = 0x020265A4;
constexpr u32 kDrawStatePool = 0x02026B14, kDrawRowsPool = 0x02026B18;
constexpr u32 kSmallDrawStatePool = 0x02026C64, kSmallMapStatePool = 0x02026E38;

constexpr u32 kDirectRangeStart = 0xF800, kDirectRowGlyphs = 224, kDirectFirstLow = 32;
constexpr u32 kLargeFonts = 2, kSmallCapitalsMode = 3;
constexpr u32 kCellWidth = 12;
constexpr u32 kUnmappedWidthCapitals = 8, kUnmappedWidth = 6;
// Window pixel size out-record: width, height in pixels.
constexpr u32 kSizeWidth = 0, kSizeHeight = 4;

// Palette indices of the colour letters 'A' (65) to 'r' (114).
constexpr u8 kFirstLetter = 'A', kLetterCount = 50;
// clang-format off
constexpr u8 kLetterColours[kLetterCount] = {
    38, 35, 25, 23, 24, 29, 41, 44, 38, 45, 31, 43, 32, 30, 46, 33, 37, 42, 36, 24, 39, 34, 26, 27, 28, 40, // A-Z
    23, 23, 23, 23, 23, 23,                                                                             // [ to `
    23, 23, 23, 23, 23, 23, 23, 23, 23, 33, 23, 23, 23, 23, 23, 23, 23, 21,                             // a to r
};
// clang-format on

u32 FontMode(u32* r, u32 statePool) { return fen::Ld32(r, fen::Ld32(r, statePool) + kFontMode); }
} // namespace

// The glyph record of a code in the current large font: codes from 0xF800 by
// position, the rest by binary search; the not-found glyph otherwise.
FEN_FUNC(TextGlyphFind_at_02025C7C) {
    FEN_CYCLES(8);
    const u32 mode = FontMode(r, kFindStatePool);
    // Only the large fonts have glyph records; with the small font selected
    // there is nothing to search.
    if (mode >= kLargeFonts) {
        r[0] = fen::Ld32(r, kNotFoundPool);
        FEN_RETURN_LR();
    }
    const u32 records = fen::Ld32(r, fen::Ld32(r, kFindRecordsPool) + 4 * mode);
    const u32 count = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kFindFilesPool) + 4 * mode));
    const u32 code = r[0];
    if (code >= kDirectRangeStart && code < fen::Ld32(r, kFindRangeEndPool)) {
        FEN_CYCLES(5);
        const u32 index =
            ((code >> 8) - (kDirectRangeStart >> 8)) * kDirectRowGlyphs + ((code & 0xFF) - kDirectFirstLow);
        r[0] = records + index * kGlyphSize;
        FEN_RETURN_LR();
    }
    u32 lo = 0, hi = count - 1;
    while (SignedWord(lo) < SignedWord(hi)) {
        FEN_CYCLES(9);
        const u32 mid = fen::DivS32(lo + hi, 2);
        const u32 at = fen::Ld16(r, records + mid * kGlyphSize);
        if (at == code) {
            lo = mid;
            break;
        }
        if (at > code)
            hi = mid;
        else
            lo = mid + 1;
    }
    FEN_CYCLES(4);
    const u32 found = records + lo * kGlyphSize;
    r[0] = fen::Ld16(r, found) == code ? found : fen::Ld32(r, kNotFoundPool);
    FEN_RETURN_LR();
}

// The advance of a character in the current font (the engine's width callback).
FEN_FUNC(TextGlyphWidth) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    if (FontMode(r, kWidthStatePool) >= kLargeFonts) {
        FEN_CYCLES(5);
        r[3] = r[0];
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, 0);
        r[0] = static_cast<u32>(-2);
        r[1] = 0;
        r[2] = 0;
        FEN_CALL(TextSmallGlyphMap);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR3);
    }
    FEN_CALL(TextGlyphFind_at_02025C7C);
    FEN_CYCLES(3);
    if (r[0] != 0) r[0] = fen::Ld8(r, r[0] + kGlyphAdvance);
    FEN_POP_RETURN(kR3);
}

// The width byte of a small-font entry.
FEN_FUNC(TextSmallGlyphWidth) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kSmallWidthStatePool) + kFontSmall) + fen::Lsl(r[0], 2));
    FEN_RETURN_LR();
}

// The palette index of a colour letter; 23 for anything else.
FEN_FUNC(TextColourFromLetter) {
    FEN_CYCLES(4);
    const u32 i = r[0] - kFirstLetter;
    r[0] = i < kLetterCount ? kLetterColours[i] : kDefaultTextColour;
    FEN_RETURN_LR();
}

// One character at pixel (x, y) of the window content; large glyphs with an
// optional drop shadow of colour 19 that never covers a drawn pixel.
FEN_FUNC(TextGlyphDraw) {
    constexpr u32 kSize = 0, kFrame = 8;
    FEN_CYCLES(9);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];                // window
    r[5] = r[1];                // x
    r[6] = r[2];                // y
    r[7] = r[3];                // character
    r[8] = fen::InArg(r, f, 0); // colour
    const u32 state = fen::Ld32(r, kDrawStatePool);
    const u32 mode = fen::Ld32(r, state + kFontMode);
    if (mode >= kLargeFonts) {
        FEN_CYCLES(3);
        fen::OutArg(r, 0, 1);
        FEN_CALL(TextSmallGlyphMap);
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR11);
    }
    r[0] = r[4];
    r[1] = r[fen::SP] + kSize;
    FEN_CALL(WindowGetPixelSize);
    r[0] = r[7];
    FEN_CALL(TextGlyphFind_at_02025C7C);
    r[9] = r[0]; // glyph
    r[0] = r[4];
    FEN_CALL(TextWindowContent);
    r[10] = r[0]; // content
    FEN_CYCLES(10);
    const u32 width = fen::Ld32(r, r[fen::SP] + kSize + kSizeWidth);
    const u32 height = fen::Ld32(r, r[fen::SP] + kSize + kSizeHeight);
    const u32 tilesPerRow = width >> 3;
    u32 rows = fen::Ld32(r, fen::Ld32(r, kDrawRowsPool) + 4 * mode);
    u32 x = r[5], y = r[6];
    u32 bits = r[9] + kGlyphRows;
    const bool shadow =
        fen::Ld8(r, state + kFontShadow) != 0 && (fen::Ld8(r, r[9] + kGlyphFlags) & kGlyphShadowFlag) != 0;
    bool clipped = false;
    if (SignedWord(y) < 0) {
        // The rows above the content, stepped over one at a time.
        const u32 hidden = 0u - y;
        FEN_CYCLES(PassCycles(hidden, 4));
        bits += 2 * hidden;
        rows -= hidden;
        y = 0;
        clipped = true;
    }
    if (!shadow) clipped = false;
    // The row above the first drawn one casts its shadow only when it was hidden.
    bool hasPrevious = clipped;
    u32 previous = clipped ? bits - 2 : bits;
    if (SignedWord(y + rows) >= SignedWord(height)) rows = height - y;

    // Pixels past the content's edges are not drawn: the content has no pixels there
    // (rows reach past them only when y + rows wraps around).
    auto pixel = [&](u32 px, u32 py) { return r[10] + ContentOffset(px, py, tilesPerRow); };
    auto inside = [&](u32 px, u32 py) {
        return SignedWord(px) >= 0 && SignedWord(px) < SignedWord(width) && SignedWord(py) >= 0 &&
               SignedWord(py) < SignedWord(height);
    };
    auto shade = [&](u32 px, u32 py) {
        if (inside(px, py) && fen::Ld8(r, pixel(px, py)) == 0) fen::St8(r, pixel(px, py), kShadowColour);
    };
    for (u32 row = 0; SignedWord(row) < SignedWord(rows); row++) {
        FEN_CYCLES(12);
        const u32 line = fen::Ld16(r, bits);
        const u32 above = shadow && hasPrevious ? fen::Ld16(r, previous) : 0;
        for (u32 col = 0; col < kGlyphColumns; col++) {
            FEN_CYCLES(4);
            const u32 px = x + col;
            if (line >> col & 1) {
                if (inside(px, y)) fen::St8(r, pixel(px, y), r[8]);
            } else if (shadow && ((col > 0 && (line >> (col - 1) & 1)) || (above >> col & 1))) {
                shade(px, y);
            }
        }
        if (shadow && (line >> (kGlyphColumns - 1) & 1)) shade(x + kGlyphColumns, y);
        previous = bits;
        hasPrevious = true;
        bits += 2;
        y++;
    }
    if (shadow && SignedWord(rows) > 0 && SignedWord(y + rows) < SignedWord(height)) {
        FEN_CYCLES(8);
        const u32 last = fen::Ld16(r, previous);
        for (u32 col = 0; col < kGlyphColumns; col++)
            if (last >> col & 1) shade(x + col, y);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[9] + kGlyphAdvance);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR11);
}

// Copies one small-font pixel block into the content, moved (not cut) to stay
// inside horizontally; returns its width.
FEN_FUNC(TextSmallGlyphDraw) {
    constexpr u32 kSize = 0, kFrame = 8;
    FEN_CYCLES(9);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    const u32 table = fen::Ld32(r, fen::Ld32(r, kSmallDrawStatePool) + kFontSmall);
    r[7] = table + fen::Lsl(r[3], 2); // entry
    const s32 offset = static_cast<s32>(fen::LdS16(r, r[7] + 2));
    if (offset < 0) {
        r[0] = 0;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR9);
    }
    u32 pixels = table + static_cast<u32>(offset);
    r[0] = r[4];
    r[1] = r[fen::SP] + kSize;
    FEN_CALL(WindowGetPixelSize);
    r[0] = r[4];
    FEN_CALL(TextWindowContent);
    r[8] = r[0];
    FEN_CYCLES(10);
    const u32 width = fen::Ld32(r, r[fen::SP] + kSize + kSizeWidth);
    const u32 height = fen::Ld32(r, r[fen::SP] + kSize + kSizeHeight);
    const u32 w = fen::Ld8(r, r[7]), h = fen::Ld8(r, r[7] + 1);
    u32 x = r[5], y = r[6];
    u32 yEnd = y + h;
    r[0] = w;
    if (SignedWord(y) < 0) {
        if (SignedWord(yEnd) < 0) {
            r[fen::SP] += kFrame;
            FEN_POP_RETURN(kR4ToR9);
        }
        pixels += (0u - y) * w;
        y = 0;
    } else if (SignedWord(yEnd) > SignedWord(height)) {
        if (SignedWord(y) > SignedWord(height)) {
            r[fen::SP] += kFrame;
            FEN_POP_RETURN(kR4ToR9);
        }
        yEnd = height;
    }
    if (SignedWord(x) < 0) x = 0;
    u32 xEnd = x + w;
    if (SignedWord(xEnd) > SignedWord(width)) {
        x = width - w;
        xEnd = width;
    }
    const u32 tilesPerRow = width >> 3;
    for (u32 py = y; SignedWord(py) < SignedWord(yEnd); py++) {
        FEN_CYCLES(5);
        for (u32 px = x; SignedWord(px) < SignedWord(xEnd); px++) {
            FEN_CYCLES(4);
            fen::St8(r, r[8] + ContentOffset(px, py, tilesPerRow), fen::Ld8(r, pixels++));
        }
    }
    r[0] = static_cast<u32>(w);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR9);
}

// Maps a character to the small font (capitals have a second set in mode 3)
// and draws it when asked; unmapped characters only advance.
FEN_FUNC(TextSmallGlyphMap) {
    FEN_CYCLES(8);
    const u32 state = fen::Ld32(r, kSmallMapStatePool);
    const u32 mode = fen::Ld32(r, state + kFontMode);
    const u32 c = r[3];
    u32 index = 0;
    bool mapped = true;
    if (c >= 'A' && c <= 'Z') {
        index = c - 64 + (mode == kSmallCapitalsMode ? 80 : 0);
    } else if (mode == kSmallCapitalsMode) {
        switch (c) {
        case '@': index = 80; break;
        case '&': index = 113; break;
        case 'k': index = 108; break;
        case 'm': index = 109; break;
        case 'n': index = 110; break;
        case 'o': index = 107; break;
        case 0xE9: index = 111; break;
        default: mapped = false; break;
        }
        if (!mapped) {
            r[0] = kUnmappedWidthCapitals;
            FEN_RETURN_LR();
        }
    } else {
        if (c >= 'a' && c <= 'z') {
            index = c - 64;
        } else {
            switch (c) {
            case 0xC1: index = 61; break;
            case 0xE9: index = 59; break;
            case 0xEB: index = 60; break;
            case '"': index = 62; break;
            case '&': index = 0; break;
            case '\'': index = 30; break;
            case ',': index = 28; break;
            case '-': index = 29; break;
            case '.': index = 27; break;
            default: mapped = false; break;
            }
        }
        if (!mapped) {
            r[0] = kUnmappedWidth;
            FEN_RETURN_LR();
        }
    }
    FEN_CYCLES(3);
    if (fen::InArg<u8>(r, f, 0) == 0) {
        r[0] = fen::Ld8(r, fen::Ld32(r, state + kFontSmall) + 4 * index);
        FEN_RETURN_LR();
    }
    r[3] = index;
    FEN_TAIL(TextSmallGlyphDraw);
}

// One character centred in a 12-pixel cell, in a lettered colour.
FEN_FUNC(TextDrawInWindow) {
    FEN_CYCLES(9);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg<u8>(r, f, 0);
    r[0] = r[7];
    FEN_CALL(TextGlyphFind_at_02025C7C);
    FEN_CYCLES(4);
    const u32 advance = fen::Ld8(r, r[0] + kGlyphAdvance);
    if (advance <= kCellWidth - 1) r[5] += fen::DivS32(kCellWidth - advance, 2);
    r[0] = r[8];
    FEN_CALL(TextColourFromLetter);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[0]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[7];
    FEN_CALL(TextGlyphDraw);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR8);
}
