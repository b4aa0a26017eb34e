// Fonts, the text colours in three palette buffers, window-frame styles and
// the start-up of the window system's records.
#include "game/main/text/records.h"

using namespace text;

namespace {
constexpr u32 kMemoryKind = 1, kFrameResourceKind = 0x300;
constexpr u32 kUpperFirst = 128, kUpperCount = 128, kFrameFirst = 16, kFrameCount = 32;
constexpr u32 kStyleGroups = 3, kGroupColours = 16, kGroupStride = 256;
constexpr u32 kStyleRecordSize = 12;
// FileBuffer.
constexpr u32 kBufferData = 0, kBufferSize = 4;
// TextFrameState.
constexpr u32 kFrameStyle = 2, kFrameResHalf = 72, kFrameWord84 = 84, kFrameHalf88 = 88;
constexpr u32 kFrameWord84Value = 0x1F000, kFrameHalf88Value = 0x1F;
// Window-system start-up.
constexpr u32 kSlotTableBytes = 0x1180, kCursorRecords = 20, kCursorRecordSize = 48, kUnset = 0xFE;
constexpr u32 kZeroBlockA = 0xA00, kZeroBlockB = 20;

// A colour record {red, green, blue, fourth} built from a template word.
u32 ColourRecord(u32 templateWord, u32 red, u32 green, u32 blue) {
    return (templateWord & 0xFF000000) | (blue & 0xFF) << 16 | (green & 0xFF) << 8 | (red & 0xFF);
}
} // namespace

// Loads the two large fonts and the small font; their blocks stay for the run.
FEN_FUNC(TextFontFilesLoad) {
    constexpr u32 kBuffer = 0, kFrame = 8;
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = fen::Ld32(r, 0x02025B70); // font table
    for (u32 font = 0; font < 2; font++) {
        FEN_CYCLES(9);
        r[0] = r[fen::SP] + kBuffer;
        r[1] = fen::Ld32(r, font == 0 ? 0x02025B6C : 0x02025B74);
        r[2] = kMemoryKind;
        if (font == 0)
            FEN_CALL_NTH(FileLoadToBuffer, 1);
        else
            FEN_CALL_NTH(FileLoadToBuffer, 2);
        r[0] = fen::Ld32(r, r[fen::SP] + kBuffer + kBufferData);
        fen::St32(r, r[4] + (font == 0 ? kFontFile0 : kFontFile1), r[0]);
        fen::St32(r, r[4] + (font == 0 ? kFontRecords0 : kFontRecords1), r[0] + 4);
    }
    FEN_CYCLES(5);
    r[0] = r[fen::SP] + kBuffer;
    r[1] = fen::Ld32(r, 0x02025B78);
    r[2] = kMemoryKind;
    FEN_CALL_NTH(FileLoadToBuffer, 3);
    FEN_CYCLES(10);
    r[5] = fen::Ld32(r, 0x02025B7C); // font state
    fen::St32(r, r[5] + kFontSmall, fen::Ld32(r, r[fen::SP] + kBuffer + kBufferData));
    fen::St32(r, r[5] + kFontMode, 0);
    fen::St32(r, r[4] + kFontRows0, kLargeGlyphRows);
    fen::St32(r, r[4] + kFontRows1, kLargeGlyphRows);
    fen::St8(r, r[5] + kFontShadow, 1);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR5);
}

// Selects the font mode: 0 and 1 the large fonts, 2 and 3 the small font.
FEN_FUNC(TextFontSelect) {
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, 0x02025B8C) + kFontMode, r[0]);
    FEN_RETURN_LR();
}

// Loads alternative upper colours and small font number `index`.
FEN_FUNC(TextPaletteSwapLoad) {
    constexpr u32 kPath = 0, kFrame = 64;
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[0] = r[fen::SP] + kPath;
    r[1] = fen::Ld32(r, 0x02025C04);
    r[2] = fen::Ld32(r, fen::Ld32(r, 0x02025C00) + fen::Lsl(r[4], 2));
    FEN_CALL_NTH(StrPrintFormat, 1);
    r[0] = r[fen::SP] + kPath;
    FEN_CALL(TextUpperPaletteLoad);
    FEN_CYCLES(6);
    r[5] = fen::Ld32(r, 0x02025C08);
    if (fen::Ld32(r, r[5] + kFontSmall) != 0) fen::St32(r, r[5] + kFontSavedSmall, fen::Ld32(r, r[5] + kFontSmall));
    r[0] = r[fen::SP] + kPath;
    r[1] = fen::Ld32(r, 0x02025C04);
    r[2] = fen::Ld32(r, fen::Ld32(r, 0x02025C0C) + fen::Lsl(r[4], 2));
    FEN_CALL_NTH(StrPrintFormat, 2);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, 0x02025C10);
    r[1] = r[fen::SP] + kPath;
    r[2] = kMemoryKind;
    FEN_CALL(FileLoadToBuffer);
    FEN_CYCLES(3);
    fen::St32(r, r[5] + kFontSmall, fen::Ld32(r, fen::Ld32(r, 0x02025C10) + kBufferData));
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR5);
}

// Undoes the swap: frees the swapped-in font, reloads the default colours and
// the frame palettes, and brings the saved small font back.
FEN_FUNC(TextPaletteSwapRestore) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, 0x02025C74);
    if (fen::Ld32(r, r[4] + kBufferData) != 0) {
        r[0] = r[4];
        FEN_CALL(FileBufferFree);
    }
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kBufferData, 0);
    fen::St32(r, r[4] + kBufferSize, 0);
    r[0] = fen::Ld32(r, 0x02025C78);
    FEN_CALL(TextUpperPaletteLoad);
    FEN_CYCLES(7);
    r[4] = fen::Ld32(r, 0x02025C70);
    if (fen::Ld32(r, r[4] + kFontSavedSmall) != 0)
        fen::St32(r, r[4] + kFontSmall, fen::Ld32(r, r[4] + kFontSavedSmall));
    fen::St32(r, r[4] + kFontSavedSmall, 0);
    FEN_CALL(TextFrameStyleGet);
    FEN_CALL(TextFramePaletteLoad);
    FEN_POP_RETURN(kR4);
}

// Start-up of the window system's records; selects frame style 0.
FEN_FUNC(TextWindowSystemInit) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = fen::Ld32(r, 0x02026FEC); // record W
    fen::St8(r, r[4] + 2, 1);
    r[0] = fen::Ld32(r, 0x02026FF0);
    r[1] = 0;
    r[2] = kSlotTableBytes;
    FEN_CALL(MemSet);
    FEN_CYCLES(4);
    r[5] = fen::Ld32(r, 0x02026FF4); // flags
    fen::St8(r, r[5] + kFlag5, kUnset);
    r[6] = fen::Ld32(r, 0x02026FF8);
    for (r[7] = 0; r[7] < kCursorRecords; r[7]++) {
        FEN_CYCLES(6);
        fen::St8(r, r[6], 0);
        fen::St8(r, r[6] + 44, kUnset);
        r[0] = r[6] + 4;
        FEN_CALL(WindowCursorStateReset);
        r[6] += kCursorRecordSize;
    }
    // Three background maps and three palette buffers, each call site of its own.
#define TEXT2_MAP_INIT(nth, mapPool, argPoolA, argPoolB) \
    FEN_CYCLES(7);                                       \
    fen::OutArg(r, 0, 0);                                \
    r[0] = fen::Ld32(r, mapPool);                        \
    r[1] = 0;                                            \
    r[2] = fen::Ld32(r, argPoolA);                       \
    r[3] = fen::Ld32(r, argPoolB);                       \
    FEN_CALL_NTH(BgMapInit, nth)
#define TEXT2_PALETTE_INIT(nth, bufferPool, id, entries, targetPool) \
    FEN_CYCLES(7);                                                   \
    fen::OutArg(r, 0, 0);                                            \
    r[0] = fen::Ld32(r, bufferPool);                                 \
    r[1] = (id);                                                     \
    r[2] = (entries);                                                \
    r[3] = fen::Ld32(r, targetPool);                                 \
    FEN_CALL_NTH(PaletteBufInit, nth)
    TEXT2_MAP_INIT(1, 0x02026FFC, 0x02027000, 0x02027004);
    TEXT2_MAP_INIT(2, 0x02027008, 0x0202700C, 0x02027010);
    TEXT2_MAP_INIT(3, 0x02027014, 0x02027018, 0x0202701C);
    TEXT2_PALETTE_INIT(1, 0x02027020, 1, 512, 0x02027024);
    TEXT2_PALETTE_INIT(2, 0x02027028, 3, 512, 0x0202702C);
    TEXT2_PALETTE_INIT(3, 0x02027030, 3, 768, 0x02027034);
#undef TEXT2_MAP_INIT
#undef TEXT2_PALETTE_INIT
    FEN_CYCLES(8);
    fen::St8(r, r[5] + kFlagPaletteA, 0);
    fen::St8(r, r[5] + kFlagPaletteB, 0);
    fen::St8(r, r[5] + kFlagPaletteC, 0);
    r[0] = fen::Ld32(r, 0x02027038);
    r[1] = kZeroBlockA;
    FEN_CALL_NTH(MemZero8, 1);
    FEN_CYCLES(4);
    fen::St16(r, r[5] + kFlag6, 0);
    r[0] = fen::Ld32(r, 0x0202703C);
    r[1] = kZeroBlockB;
    FEN_CALL_NTH(MemZero8, 2);
    r[0] = 0;
    FEN_CALL(TextFrameStyleSet);
    FEN_CYCLES(5);
    fen::St16(r, r[5] + kFlag8, 1);
    fen::St16(r, r[5] + kFlag10, 1);
    fen::St8(r, r[5] + kFlag3, kUnset);
    FEN_CALL(WindowCursorObjInit);
    FEN_CALL(PointerSpriteInit);
    FEN_CALL(FadeBoxTableCreate);
    FEN_CYCLES(4);
    fen::St16(r, r[5] + kFlag6, 0);
    fen::St32(r, r[4] + 8, 0);
    FEN_CALL(WindowMainIndexVeneer);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR7);
}

// Marks palette C as changed.
FEN_FUNC(TextPaletteFlagSet) {
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, 0x02027158) + kFlagPaletteC, 1);
    FEN_RETURN_LR();
}

// Clears that mark.
FEN_FUNC(TextPaletteFlagClear) {
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, 0x0202716C) + kFlagPaletteC, 0);
    FEN_RETURN_LR();
}

// The current window-frame style.
FEN_FUNC(TextFrameStyleGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, fen::Ld32(r, 0x0202717C) + kFrameStyle);
    FEN_RETURN_LR();
}

// Switches the window-frame style: its frame resource, tiles and colours.
FEN_FUNC(TextFrameStyleSet) {
    constexpr u32 kRef = 0, kFrame = 8;
    FEN_CYCLES(7);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[0] = r[fen::SP] + kRef;
    r[1] = fen::Ld32(r, fen::Ld32(r, 0x0202721C) + r[4] * kStyleRecordSize);
    r[2] = kFrameResourceKind;
    FEN_CALL(ResLoadByName);
    FEN_CYCLES(12);
    r[5] = fen::Ld32(r, 0x02027220); // frame state
    fen::St16(r, r[5] + kFrameResHalf, fen::Ld16(r, r[0] + 12));
    r[6] = fen::Ld32(r, 0x02027224);
    for (u32 i = 0; i < 8; i += 2) fen::St16(r, r[6] + i, fen::Ld16(r, r[0] + 16 + i));
    fen::St32(r, r[5] + kFrameWord84, kFrameWord84Value);
    fen::St16(r, r[5] + kFrameHalf88, kFrameHalf88Value);
    r[0] = r[fen::SP] + kRef;
    FEN_CALL(ObjRecVeneer1e12c);
    r[0] = r[fen::SP] + kRef;
    FEN_CALL(ResFn1e13c);
    r[0] = r[4];
    FEN_CALL(TextFrameTilesLoad);
    r[0] = r[4];
    FEN_CALL(TextFramePaletteLoad);
    FEN_CYCLES(3);
    fen::St8(r, r[5] + kFrameStyle, r[4]);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR6);
}

// Copies the style's frame tile file to its destination.
FEN_FUNC(TextFrameTilesLoad) {
    constexpr u32 kBuffer = 0, kFrame = 8;
    FEN_CYCLES(7);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= kFrame;
    r[1] = fen::Ld32(r, fen::Ld32(r, 0x0202726C) + r[0] * kStyleRecordSize);
    r[0] = r[fen::SP] + kBuffer;
    r[2] = kMemoryKind;
    FEN_CALL(FileLoadToBuffer);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, 0x02027270);
    r[1] = fen::Ld32(r, r[fen::SP] + kBuffer + kBufferData);
    r[2] = fen::Ld32(r, r[fen::SP] + kBuffer + kBufferSize);
    FEN_CALL(MemCopy32);
    r[0] = r[fen::SP] + kBuffer;
    FEN_CALL(FileBufferFree);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR3);
}

// 128 colours of a file into entries 128..255 of palettes A and B.
FEN_FUNC(TextUpperPaletteLoad) {
    constexpr u32 kBuffer = 0, kColour = 8, kFrame = 48;
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= kFrame;
    r[1] = r[0];
    r[0] = r[fen::SP] + kBuffer;
    r[2] = kMemoryKind;
    FEN_CALL(FileLoadToBuffer);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, r[fen::SP] + kBuffer + kBufferData);
    r[5] = fen::Ld32(r, 0x0202736C); // template
    for (r[6] = 0; r[6] < kUpperCount; r[6]++) {
        FEN_CYCLES(10);
        const u32 at = r[4] + 4 * r[6];
        fen::St32(r, r[fen::SP] + kColour,
                  ColourRecord(r[5], fen::Ld8(r, at), fen::Ld8(r, at + 1), fen::Ld8(r, at + 2)));
        r[0] = fen::Ld32(r, 0x02027370);
        r[1] = kUpperFirst + r[6];
        r[2] = r[fen::SP] + kColour;
        FEN_CALL_NTH(PaletteBufWrite, 1);
        r[0] = fen::Ld32(r, 0x02027374);
        r[1] = kUpperFirst + r[6];
        r[2] = r[fen::SP] + kColour;
        FEN_CALL_NTH(PaletteBufWrite, 2);
    }
    r[0] = r[fen::SP] + kBuffer;
    FEN_CALL(FileBufferFree);
    FEN_CYCLES(4);
    r[7] = fen::Ld32(r, 0x02027378);
    fen::St8(r, r[7] + kFlagPaletteA, 1);
    fen::St8(r, r[7] + kFlagPaletteB, 1);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR7);
}

// Hands the word of its literal pool to the routine of another.
FEN_FUNC(TextFwd737c) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, 0x0202738C);
    FEN_JUMP(fen::Ld32(r, 0x02027388));
}

// All frame and text colours of a style: the 32 frame colours, the default
// upper colours, and three 16-colour groups of the style's colour file.
FEN_FUNC(TextFramePaletteLoad) {
    constexpr u32 kBuffer = 0, kColour = 8, kFrame = 64;
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[0] = r[fen::SP] + kBuffer;
    r[1] = fen::Ld32(r, 0x0202759C);
    r[2] = kMemoryKind;
    FEN_CALL_NTH(FileLoadToBuffer, 1);
    FEN_CYCLES(3);
    r[5] = fen::Ld32(r, r[fen::SP] + kBuffer + kBufferData);
    for (r[6] = 0; r[6] < kFrameCount; r[6]++) {
        FEN_CYCLES(9);
        fen::St32(r, r[fen::SP] + kColour, fen::Ld32(r, r[5] + 4 * r[6]));
        r[0] = fen::Ld32(r, 0x020275A4);
        r[1] = kFrameFirst + r[6];
        r[2] = r[fen::SP] + kColour;
        FEN_CALL_NTH(PaletteBufWrite, 1);
        r[0] = fen::Ld32(r, 0x020275A8);
        r[1] = kFrameFirst + r[6];
        r[2] = r[fen::SP] + kColour;
        FEN_CALL_NTH(PaletteBufWrite, 2);
    }
    r[0] = r[fen::SP] + kBuffer;
    FEN_CALL_NTH(FileBufferFree, 1);
    r[0] = fen::Ld32(r, 0x020275AC);
    FEN_CALL(TextUpperPaletteLoad);
    FEN_CYCLES(5);
    r[0] = r[fen::SP] + kBuffer;
    r[1] = fen::Ld32(r, fen::Ld32(r, 0x020275B0) + r[4] * kStyleRecordSize);
    r[2] = kMemoryKind;
    FEN_CALL_NTH(FileLoadToBuffer, 2);
    FEN_CYCLES(4);
    r[5] = fen::Ld32(r, r[fen::SP] + kBuffer + kBufferData);
    r[8] = fen::Ld32(r, 0x020275A0); // template
    for (u32 g = 0; g < kStyleGroups; g++) {
        for (r[6] = 0; r[6] < kGroupColours; r[6]++) {
            FEN_CYCLES(12);
            const u32 c = fen::Ld16(r, r[5] + 2 * (kGroupColours * g + r[6]));
            fen::St32(r, r[fen::SP] + kColour,
                      ColourRecord(r[8], (c & 31) << 3, (c >> 5 & 31) << 3, (c >> 10 & 31) << 3));
            r[0] = fen::Ld32(r, 0x020275B8);
            r[1] = kGroupStride * g + r[6];
            r[2] = r[fen::SP] + kColour;
            FEN_CALL_NTH(PaletteBufWrite, 3);
        }
    }
    r[0] = r[fen::SP] + kBuffer;
    FEN_CALL_NTH(FileBufferFree, 2);
    FEN_CYCLES(5);
    r[7] = fen::Ld32(r, 0x020275BC);
    fen::St8(r, r[7] + kFlagPaletteA, 1);
    fen::St8(r, r[7] + kFlagPaletteB, 1);
    fen::St8(r, r[7] + kFlagPaletteC, 1);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR8);
}

// Two addresses of the game's data, handed out.
FEN_FUNC(TextAddrPairA) {
    FEN_CYCLES(5);
    fen::St32(r, r[0], fen::Ld32(r, 0x020275D4));
    fen::St32(r, r[1], fen::Ld32(r, 0x020275D8));
    FEN_RETURN_LR();
}
FEN_FUNC(TextAddrPairB) {
    FEN_CYCLES(5);
    fen::St32(r, r[0], fen::Ld32(r, 0x020275F0));
    fen::St32(r, r[1], fen::Ld32(r, 0x020275F4));
    FEN_RETURN_LR();
}
