// The text canvas: a full-screen 4-bit text layer on a background map, with
// its font, two palette rows and the canvas kinds the scene mode drives.
//
// The current-canvas pointer is one word of the game image; the routines that
// name no literal of their own for it read it through TextCanvasCreate's
// literal (0x02015500), and the current kind through TextCanvasOpenKind's
// (0x0201636C).
#include "game/main/text/records.h"

namespace {
using fen::s32;
using fen::u32;
using namespace text::canvas;
using namespace fen::regs;

constexpr u32 kCanvasPointer = 0x02015500, kKindWord = 0x0201636C;
constexpr u32 kKindEntrySize = 20;
constexpr u32 kColoursPerRow = 16, kColourBytes = 4, kExportColours = 256, kExportRow = 16;
constexpr u32 kPaletteDirty = 8, kMapDirty = 1;
constexpr u32 kColourTableOffset = 204;
constexpr u32 kShowBufferSize = 256;
constexpr u32 kMessageKind = 3;

inline u32 Current(u32* r) { return fen::Ld32(r, fen::Ld32(r, kCanvasPointer)); }
// One word of the current kind's entry, through the literal that names its field.
inline u32 KindWord(u32* r, u32 literal) {
    return fen::Ld32(r, fen::Ld32(r, literal) + kKindEntrySize * fen::Ld32(r, fen::Ld32(r, kKindWord)));
}
inline s32 Signed(u32 v) { return static_cast<s32>(v); }
} // namespace

// Allocates and fills a canvas with its font and palette rows and makes it current.
FEN_FUNC(TextCanvasCreate) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 8; // a FileBuffer of the file set 2 palettes
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    r[9] = fen::InArg<fen::s16>(r, f, 0);  // T
    r[10] = fen::InArg<fen::s16>(r, f, 1); // P
    r[11] = fen::InArg(r, f, 2);           // file set
    r[0] = kSize;
    r[1] = 0;
    FEN_CALL(MemAlloc);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kCanvasPointer), r[4]);
    r[1] = kSize;
    FEN_CALL(MemZero8);

    // The font of the file set.
    FEN_CYCLES(6);
    r[0] = r[4] + kFontFile;
    r[1] = fen::Ld32(r, fen::Ld32(r, 0x02015504) + 4 * r[11]);
    r[2] = 0;
    FEN_CALL_NTH(FileLoadToBuffer, 1);
    r[0] = r[4] + kFontRoot;
    r[1] = fen::Ld32(r, r[4] + kFontFile);
    FEN_CALL_NTH(RelocContainerOpen, 1);
    fen::St32(r, r[4] + kGlyphCount, fen::Ld32(r, fen::Ld32(r, r[4] + kFontRoot) + 4));
    fen::St32(r, r[4] + kPalette, r[7]);
    fen::St32(r, r[4] + kAltPalette, r[8]);
    fen::St16(r, r[4] + kPaletteRow, r[10]);

    if (r[11] == 2) {
        // Two palette files, one per row.
        for (u32 i = 0; i < 2; i++) {
            FEN_CYCLES(8);
            r[0] = r[fen::SP];
            r[1] = fen::Ld32(r, i == 0 ? 0x02015508 : 0x0201550C);
            r[2] = 0;
            FEN_CALL_NTH(FileLoadToBuffer, 2);
            r[0] = r[4] + kPaletteRoot;
            r[1] = fen::Ld32(r, r[fen::SP]);
            FEN_CALL_NTH(RelocContainerOpen, 2);
            r[0] = r[4];
            r[1] = r[10] + i;
            r[2] = fen::Ld32(r, r[4] + kPaletteRoot);
            FEN_CALL_NTH(TextCanvasLoadPalette, 1);
            r[0] = r[fen::SP];
            FEN_CALL_NTH(FileBufferFree, 1);
        }
    } else {
        // One palette file for row P, the fixed colours for row P + 1.
        FEN_CYCLES(8);
        r[0] = r[4] + kPaletteFile;
        r[1] = fen::Ld32(r, r[11] == 1 ? 0x02015510 : 0x02015514);
        r[2] = 0;
        FEN_CALL_NTH(FileLoadToBuffer, 3);
        r[0] = r[4] + kPaletteRoot;
        r[1] = fen::Ld32(r, r[4] + kPaletteFile);
        FEN_CALL_NTH(RelocContainerOpen, 3);
        r[0] = r[4];
        r[1] = r[10];
        r[2] = fen::Ld32(r, r[4] + kPaletteRoot);
        FEN_CALL_NTH(TextCanvasLoadPalette, 2);
        r[0] = r[4];
        r[1] = r[10] + 1;
        r[2] = fen::Ld32(r, 0x02015518);
        FEN_CALL_NTH(TextCanvasLoadPalette, 3);
        r[0] = r[4] + kPaletteFile;
        FEN_CALL_NTH(FileBufferFree, 2);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kBitmap, r[5]);
    fen::St32(r, r[4] + kMap, r[6]);
    fen::St16(r, r[4] + kTileOffset, r[9]);
    fen::St8(r, r[4] + kUsed, 0);
    r[0] = r[4];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR11);
}

// Releases the current canvas; its map is cleared when it showed something.
FEN_FUNC(TextCanvasRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR11 | kLr);
    r[4] = Current(r);
    if (r[4] == 0) FEN_POP_RETURN(kR4ToR11);
    if (fen::Ld8(r, r[4] + kUsed) != 0) FEN_CALL(TextCanvasClearMap);
    r[0] = r[4] + kFontFile;
    FEN_CALL(FileBufferFree);
    r[0] = r[4];
    FEN_CALL(MemFree);
    fen::St32(r, fen::Ld32(r, kCanvasPointer), 0);
    FEN_POP_RETURN(kR4ToR11);
}

// Marks the canvas as having shown something.
FEN_FUNC(TextCanvasMarkUsed) {
    FEN_CYCLES(4);
    fen::St8(r, Current(r) + kUsed, 1);
    FEN_RETURN_LR();
}

// Clears the canvas's bitmap area, its map and its scroll.
FEN_FUNC(TextCanvasClear) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 8;
    r[4] = Current(r);
    r[0] = fen::Ld32(r, r[4] + kBitmap) + fen::LdS16(r, r[4] + kTileOffset) * kTileBytes;
    r[1] = kBitmapBytes;
    FEN_CALL(MemZero32);
    r[5] = fen::Ld32(r, r[4] + kMap);
    if (r[5] != 0) {
        FEN_CALL(TextCanvasClearMap);
        r[1] = fen::Ld32(r, 0x020155F8);
        fen::St32(r, r[fen::SP], fen::Ld32(r, r[1]));
        fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[1] + 4));
        r[0] = r[5];
        r[1] = r[fen::SP];
        FEN_CALL(BgMapSetScroll);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR11);
}

// A full-width one-pixel line of one colour, its tile row mapped with the second palette row.
FEN_FUNC(TextCanvasDrawRule) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 8; // the cell position {column, row}
    if (r[1] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4ToR11);
    }
    r[4] = Current(r);
    r[5] = fen::DivS32(r[0], 8, &r[6]); // tile row, pixel row within it
    r[7] = (r[1] & 15) * 0x11111111;
    r[8] = fen::LdS16(r, r[4] + kTileOffset);
    r[9] = fen::Ld32(r, r[4] + kBitmap);
    for (r[10] = 0; r[10] < kTilesPerRow; r[10]++) {
        FEN_CYCLES(5);
        fen::St32(r, r[9] + (r[8] + r[5] * kTilesPerRow + r[10]) * kTileBytes + r[6] * 4, r[7]);
    }
    r[11] = fen::Lsl(fen::LdS16(r, r[4] + kPaletteRow) + 1, 12) & 0xFFFF;
    for (r[10] = 0; r[10] < kTilesPerRow; r[10]++) {
        FEN_CYCLES(8);
        fen::St32(r, r[fen::SP], r[10]);
        fen::St32(r, r[fen::SP] + 4, r[5]);
        r[0] = fen::Ld32(r, r[4] + kMap);
        r[1] = r[fen::SP];
        r[2] = ((r[8] + r[5] * kTilesPerRow + r[10]) & 0xFFFF) | r[11];
        FEN_CALL(BgMapPutCell);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR11);
}

// Draws a writable string ('~27' collapses to '~') and maps the tile rows its lines cover.
FEN_FUNC(TextCanvasDrawString) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 16;
    r[4] = Current(r);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    for (r[0] = r[7], r[1] = r[7];;) {
        FEN_CYCLES(6);
        r[2] = fen::Ld8(r, r[0]++);
        fen::St8(r, r[1]++, r[2]);
        if (r[2] == 0) break;
        if (r[2] == '~' && fen::Ld8(r, r[0]) == '2' && fen::Ld8(r, r[0] + 1) == '7') r[0] += 2;
    }
    r[0] = fen::Ld32(r, r[4] + kBitmap);
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[7];
    fen::OutArg(r, 0, r[8]);
    FEN_CALL(TextLayoutLines);
    r[9] = r[0]; // lines drawn

    // The tile rows the lines cover, from y div 8, kept on the 24-row screen.
    FEN_CYCLES(10);
    r[5] = fen::DivS32(r[6], 8, &r[1]);
    r[10] = fen::DivS32(r[1] + kLineHeight * r[9] + 7, 8);
    r[8] = fen::LdS16(r, r[4] + kTileOffset);
    r[11] = fen::Lsl(fen::LdS16(r, r[4] + kPaletteRow) & 15, 12);
    for (r[7] = 0; Signed(r[7]) < Signed(r[10]); r[7]++) {
        FEN_CYCLES(4);
        const s32 row = Signed(r[5] + r[7]);
        if (row < 0) continue;
        if (row >= static_cast<s32>(kScreenHeight / 8)) break;
        for (u32 col = 0; col < kTilesPerRow; col++) {
            FEN_CYCLES(8);
            fen::St32(r, r[fen::SP] + 8, col);
            fen::St32(r, r[fen::SP] + 12, r[5] + r[7]);
            r[0] = fen::Ld32(r, r[4] + kMap);
            r[1] = r[fen::SP] + 8;
            r[2] = ((r[8] + r[5] * kTilesPerRow + r[7] * kTilesPerRow + col) & 0xFFFF) | r[11];
            FEN_CALL(BgMapPutCell);
        }
    }
    r[0] = r[9];
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4ToR11);
}

// Draws the text of an id centred at y.
FEN_FUNC(TextCanvasDrawId) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR11 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    FEN_CALL(TextByIdToScratch);
    r[2] = r[0];
    r[1] = r[4];
    r[0] = 0;
    r[3] = 2;
    FEN_CALL(TextCanvasDrawString);
    FEN_POP_RETURN(kR4ToR11);
}

// Marks the map and the palette object dirty.
FEN_FUNC(TextCanvasMarkDirty) {
    FEN_CYCLES(6);
    r[0] = Current(r);
    r[1] = fen::Ld32(r, r[0] + kMap);
    if (r[1] != 0) fen::St8(r, r[1] + kMapDirty, 1);
    r[1] = fen::Ld32(r, r[0] + kPalette);
    if (r[1] == 0) r[1] = fen::Ld32(r, r[0] + kAltPalette);
    fen::St8(r, r[1] + kPaletteDirty, 1);
    FEN_RETURN_LR();
}

// Zeroes every cell of the canvas's map.
FEN_FUNC(TextCanvasClearMap) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR11 | kLr);
    r[4] = fen::Ld32(r, Current(r) + kMap);
    if (r[4] != 0) {
        r[0] = r[4];
        FEN_CALL(BgMapFill);
        fen::St8(r, r[4] + kMapDirty, 1);
    }
    FEN_POP_RETURN(kR4ToR11);
}

// Darkening level of the alternate palette object.
FEN_FUNC(TextCanvasSetPaletteLevel) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR11 | kLr);
    r[4] = Current(r);
    if (fen::Ld32(r, r[4] + kPalette) == 0) {
        r[1] = r[0] & 0xFFFF;
        r[0] = fen::Ld32(r, r[4] + kAltPalette);
        FEN_CALL(PaletteWorkSetDarken);
    }
    FEN_POP_RETURN(kR4ToR11);
}

// Copies the 256 canvas colours into row 16 of the shared colour table.
FEN_FUNC(TextCanvasExportPalette) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 8;
    r[4] = Current(r);
    for (r[5] = 0; r[5] < kExportColours; r[5]++) {
        FEN_CYCLES(8);
        r[1] = r[fen::SP];
        r[2] = r[5];
        r[0] = fen::Ld32(r, r[4] + kPalette);
        if (r[0] != 0) {
            FEN_CALL(PaletteBufRead);
        } else {
            r[0] = fen::Ld32(r, r[4] + kAltPalette);
            FEN_CALL(PaletteWorkGet);
        }
        r[0] = fen::Ld32(r, fen::Ld32(r, 0x02015FD8)) + kColourTableOffset;
        r[1] = r[fen::SP];
        r[2] = kExportRow;
        r[3] = r[5];
        FEN_CALL(PaletteStageSetColour);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR11);
}

// Writes 16 colours of 4 bytes into a palette row of the canvas's palette object.
FEN_FUNC(TextCanvasLoadPalette) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR11 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    for (r[7] = 0; r[7] < kColoursPerRow; r[7]++) {
        FEN_CYCLES(8);
        r[1] = (r[5] * kColoursPerRow + r[7]) & 0xFFFF;
        r[2] = r[6] + kColourBytes * r[7];
        r[0] = fen::Ld32(r, r[4] + kPalette);
        if (r[0] != 0) {
            FEN_CALL(PaletteBufWrite);
        } else {
            r[0] = fen::Ld32(r, r[4] + kAltPalette);
            FEN_CALL(PaletteWorkSetColour);
        }
    }
    r[0] = fen::Ld32(r, r[4] + kPalette);
    if (r[0] == 0) r[0] = fen::Ld32(r, r[4] + kAltPalette);
    fen::St8(r, r[0] + kPaletteDirty, 1);
    FEN_POP_RETURN(kR4ToR11);
}

// Opens a canvas of a kind and runs the kind's open routine.
FEN_FUNC(TextCanvasOpenKind) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 16;
    r[4] = fen::InArg(r, f, 2);
    fen::St32(r, fen::Ld32(r, kKindWord), r[4]);
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, fen::InArg(r, f, 1));
    fen::OutArg(r, 2, KindWord(r, 0x02016370));
    FEN_CALL(TextCanvasCreate);
    r[0] = KindWord(r, 0x02016374);
    if (r[0] != 0) FEN_CALL_ADDRESS(r[0]);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4ToR11);
}

// Runs the kind's update routine with r0 to r2; r0 unchanged without one.
FEN_FUNC(TextCanvasKindUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR11 | kLr);
    r[12] = KindWord(r, 0x020163A8);
    if (r[12] != 0) FEN_CALL_ADDRESS(r[12]);
    FEN_POP_RETURN(kR4ToR11);
}

// The kind's query result, 2 without a query routine.
FEN_FUNC(TextCanvasKindQuery) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR11 | kLr);
    r[0] = KindWord(r, 0x020163E0);
    if (r[0] == 0) {
        r[0] = 2;
        FEN_POP_RETURN(kR4ToR11);
    }
    FEN_CALL_ADDRESS(r[0]);
    FEN_POP_RETURN(kR4ToR11);
}

// Runs the kind's close routine, then releases the canvas.
FEN_FUNC(TextCanvasCloseKind) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR11 | kLr);
    r[0] = KindWord(r, 0x02016418);
    if (r[0] != 0) FEN_CALL_ADDRESS(r[0]);
    FEN_CALL(TextCanvasRelease);
    FEN_POP_RETURN(kR4ToR11);
}

// Shows one message, centred on the screen.
FEN_FUNC(TextCanvasShowMessageId) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR11 | kLr);
    r[4] = r[0];
    FEN_CALL(TextCanvasClear);
    r[0] = kMessageKind;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL(DefIdTextId);
    r[5] = r[0];
    FEN_CALL(TextCanvasMarkUsed);
    r[0] = r[5];
    FEN_CALL(TextCountLinesById);
    r[0] = fen::Asr(kScreenHeight - kLineHeight * r[0], 1);
    r[1] = r[5];
    FEN_CALL(TextCanvasDrawId);
    FEN_CALL(TextCanvasMarkDirty);
    FEN_POP_RETURN(kR4ToR11);
}

// Shows a string centred at y.
FEN_FUNC(TextCanvasShowString) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kShowBufferSize;
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(TextCanvasClear);
    FEN_CALL(TextCanvasMarkUsed);
    r[0] = r[fen::SP];
    r[1] = r[5];
    FEN_CALL(StrCopy);
    r[0] = 0;
    r[1] = r[4];
    r[2] = r[fen::SP];
    r[3] = 2;
    FEN_CALL(TextCanvasDrawString);
    FEN_CALL(TextCanvasMarkDirty);
    r[fen::SP] += kShowBufferSize;
    FEN_POP_RETURN(kR4ToR11);
}
