// Record layouts and constants of the game's text library: the printer, its
// regions, the tag formatter's parameter block, the text canvas, the window
// printer, glyphs, fonts, the roster fields the tag handlers read and the
// window-text flags. Byte offsets into guest records; the records themselves
// stay in guest memory.
#pragma once

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/display/screen.h"
#include "runtime/kit.h"

namespace text {
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

// TextPrinter (268 bytes): +0..+83 are a copy of the printer template.
namespace printer {
constexpr u32 kOriginX = 0, kOriginY = 4, kRightLimit = 8, kBottomLimit = 12, kFixedAdvance = 16, kLineHeight = 20;
constexpr u32 kHurryFn = 24, kAdvancePollFn = 28, kSetupFn = 32, kStepEndFn = 36, kNewPageFn = 40, kScrollFn = 44,
              kStyleFn = 48, kFontFn = 52, kWidthFn = 56, kCodedWidthFn = 60, kDrawFn = 64, kCodedDrawFn = 68,
              kRuleFn = 72, kWaitEndFn = 76, kPromptFn = 80;
constexpr u32 kTemplateSize = 84;
constexpr u32 kUser = 84, kFont = 88, kState = 92, kFlags = 96, kFast = 98, kPerStep = 100, kCharDelay = 104,
              kDefaultWait = 108, kKeyWait = 112, kDisplayTime = 116, kStepCount = 120, kCountdown = 124,
              kBudget = 128, kTextStart = 132, kCursor = 136, kCode = 140, kPenX = 144, kPenY = 148, kStyle = 152,
              kStyleSlots = 153, kOverride = 156, kWaitStart = 157, kPageClear = 160, kRegionCount = 164,
              kHiddenStyle = 168, kRegions = 172;
constexpr u32 kSize = 268;
// TextPrinterRegion (24 bytes).
constexpr u32 kRegionSize = 24, kRegionKind = 0, kRegionValue = 2, kRegionLeft = 4, kRegionTop = 8, kRegionRight = 12,
              kRegionBottom = 16, kRegionOpen = 20;

// States of the state word.
constexpr u32 kIdle = 0, kFinished = 1, kFinishedAfterWait = 2, kNewPage = 3, kPrinting = 4, kCharWait = 5,
              kCommandWait = 6, kTextEnd = 7, kKeyWaitState = 8, kPageWait = 9, kTimedClose = 10,
              kWaitThenClosed = 11, kWaitBeforeText = 12, kWaitThenFinished2 = 13, kClose = 14, kScrolling = 15,
              kClosed = 16;

// Flags of the current text.
constexpr u32 kFlagNoWaits = 0x0001, kFlagKeepPen = 0x0002, kFlagNewPage = 0x0004, kFlagWaitNeedsPoll = 0x0008,
              kFlagTimedClose = 0x0010, kFlagTimedWaits = 0x0020, kFlagLineEnds = 0x0040, kFlagPageEnds = 0x0080,
              kFlagRegionsShown = 0x0100, kFlagClosedState = 0x0200, kFlagFast = 0x0400, kFlagHurry = 0x0800,
              kFlagSound = 0x1000, kFlagNoStepEnd = 0x4000, kFlagNoNewPage = 0x8000;

// Style code that hides glyphs while they still advance the pen.
constexpr u32 kStyleHidden = 'T', kStyleDefault = 'D';
// Characters per step in fast mode.
constexpr u32 kFastBudget = 1024;
} // namespace printer

// The window printer record of TextPrinterInit (280 bytes): window byte, the
// printer at +4, two words at +272 and +276.
namespace window_printer {
constexpr u32 kWindow = 0, kPrinter = 4, kSize = 280;
}

// TextCanvas (64 bytes).
namespace canvas {
constexpr u32 kBitmap = 0, kMap = 4, kPalette = 8, kAltPalette = 12, kFontRoot = 16, kPaletteRoot = 20,
              kFontFile = 28, kPaletteFile = 36, kGlyphCount = 44, kPaletteRow = 48, kTileOffset = 50, kUsed = 60;
constexpr u32 kSize = 64;
// The bitmap area of a canvas: 32 x 24 tiles of 32 bytes.
constexpr u32 kTileBytes = 32, kTilesPerRow = 32, kRowBytes = 1024, kBitmapBytes = 0x6000, kLineHeight = 24;
using display::kScreenWidth, display::kScreenHeight;
} // namespace canvas

// TextGlyphRec (8 bytes) of the proportional font.
namespace glyph {
constexpr u32 kData = 0, kCode = 4, kAdvance = 6, kSize = 8;
constexpr u32 kPackedBytes = 288, kPixels = 576, kCell = 24;
} // namespace glyph

// One scratch buffer of the text-by-id ring.
constexpr u32 kScratchSize = 1024, kScratchCount = 8;

// The window printer, tag handlers, copies, text files, glyphs, fonts and card screens.
using namespace fen::regs;

// The dialogs' records keep their kParam names.
// clang-format off
// fields TextParamBlock (kParam, 80 bytes; not kParamWord, kParamBlock, kParamIndex, kParamRowHeight, kParamTitle, kParamFirstRow)
// clang-format on
constexpr u32 kParamNameCodes = 0; // u32 x 4: name codes
constexpr u32 kParamRefCodes = 16; // u32 x 5: reference words (A)
constexpr u32 kParamValues = 36;   // u32 x 5: numbers (B)
constexpr u32 kParamStrings = 56;  // u32 x 5: string pointers (C)
constexpr u32 kParamSpeaker = 76;  // u32: speaker
// end fields
constexpr u32 kParamBlockSize = 80, kSpeakerDefault = 0x60000;

// Reference words: id in bits 0-15, kind above.
constexpr u32 kKindMask = 0xF0000, kKindShift = 16;
inline u32 RefKind(u32 ref, u32 mask = kKindMask) { return (ref & mask) >> kKindShift; }
inline u32 RefId(u32 ref) { return ref & 0xFFFF; }

// Handler scratch sizes.
constexpr u32 kTextBufferSize = 1024, kNameFieldSize = 10;

// Roster block (owned by the roster module).
constexpr u32 kMemberSize = 68, kMemberKind = 4, kMemberName = 58;
constexpr u32 kStateRecordsWord = 0x984C, kStateRecordSize = 104, kStateRecordFlag = 1, kStateRecordKind = 12;
constexpr u32 kStateRecordName = 94, kSecondMembers = 0x9898;

// The text records of 128 bytes.
constexpr u32 kTextRecordSize = 128;

// TextPrinter: 284 bytes around the engine at +4.
constexpr u32 kPrinterWindow = 0, kPrinterEngine = 4, kPrinterColour = 272, kPrinterShadow = 276;
constexpr u32 kPrinterSize = 284, kTemplateSize = 84;
constexpr u32 kDefaultTextColour = 23, kShadowColour = 19;

// Window slots: 224 bytes.
constexpr u32 kSlotSize = 224, kSlotWidth = 6, kSlotHeight = 7, kSlotTouchKind = 9;

// Glyphs.
constexpr u32 kGlyphSize = 28, kGlyphAdvance = 2, kGlyphFlags = 3, kGlyphRows = 4, kGlyphShadowFlag = 2;
constexpr u32 kGlyphColumns = 12;
// Font state.
constexpr u32 kFontShadow = 0, kFontSavedSmall = 4, kFontMode = 8, kFontSmall = 12, kFontSwapBuffer = 16;
// Font table.
constexpr u32 kFontRecords0 = 0, kFontRecords1 = 4, kFontRows0 = 8, kFontRows1 = 12, kFontFile0 = 16, kFontFile1 = 20;
constexpr u32 kLargeGlyphRows = 11;

// Window-text flags.
constexpr u32 kFlagPaletteB = 0, kFlagPaletteC = 1, kFlag3 = 3, kFlagPaletteA = 4, kFlag5 = 5, kFlag6 = 6;
constexpr u32 kFlag8 = 8, kFlag10 = 10;

// Coordinates are guest words: sums wrap as on the console and compare signed.
inline s32 SignedWord(u32 v) { return static_cast<s32>(v); }
// The cycles of n passes of a loop that a routine steps over at once.
inline u32 PassCycles(u32 n, u32 perPass) { return n > 0xFFFFFFFFu / perPass ? 0xFFFFFFFFu : n * perPass; }

// Pixel offset of (x, y) inside window content of w tiles per tile row.
inline u32 ContentOffset(u32 x, u32 y, u32 w) {
    return ((fen::Asr(x, 3) + fen::Asr(y, 3) * w) << 6) + ((y & 7) << 3) + (x & 7);
}

} // namespace text

// Prints the format of a literal word with one argument into the handler
// buffer held in r4; the handler's result is the buffer.
#define TEXT_HANDLER_PRINT(nth, formatPool, arg)        \
    do {                                                \
        r[2] = (arg);                                   \
        r[0] = r[4];                                    \
        r[1] = fen::Ld32(r, formatPool);                \
        FEN_CALL_NTH(TextPrintFormat_at_0202378C, nth); \
        r[0] = r[4];                                    \
    } while (0)
