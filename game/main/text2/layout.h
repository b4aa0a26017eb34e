// Record layouts and constants of the text handlers, copies, text files, window
// printer, glyphs, fonts and card screens.
#pragma once

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace text2 {

using Tessarin::s16;
using Tessarin::s32;
using Tessarin::s8;
using Tessarin::u16;
using Tessarin::u32;
using Tessarin::u8;

constexpr u32 kR4 = 1u << 4, kR5 = 1u << 5, kR3 = 1u << 3, kLr = 1u << 14;
constexpr u32 kR0ToR3 = 0x000F, kR4ToR5 = 0x0030, kR4ToR6 = 0x0070, kR4ToR7 = 0x00F0, kR4ToR8 = 0x01F0;
constexpr u32 kR4ToR9 = 0x03F0, kR4ToR10 = 0x07F0, kR4ToR11 = 0x0FF0;

// TextParamBlock: 80 bytes.
constexpr u32 kParamNameCodes = 0, kParamRefCodes = 16, kParamValues = 36, kParamStrings = 56, kParamSpeaker = 76;
constexpr u32 kParamBlockSize = 80, kSpeakerDefault = 0x60000;

// Reference words: id in bits 0-15, kind above.
constexpr u32 kKindMask = 0xF0000, kKindShift = 16;
inline u32 RefKind(u32 ref, u32 mask = kKindMask) { return (ref & mask) >> kKindShift; }
inline u32 RefId(u32 ref) { return ref & 0xFFFF; }
inline u32 SignedId(u32 ref) { return static_cast<u32>(static_cast<s32>(static_cast<s16>(ref))); }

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

// Pixel offset of (x, y) inside window content of w tiles per tile row.
inline u32 ContentOffset(u32 x, u32 y, u32 w) {
    return ((fen::Asr(x, 3) + fen::Asr(y, 3) * w) << 6) + ((y & 7) << 3) + (x & 7);
}

} // namespace text2

// Prints the format of a literal word with one argument into the handler
// buffer held in r4; the handler's result is the buffer.
#define TEXT2_PRINT(nth, formatPool, arg)             \
    do {                                              \
        r[2] = (arg);                                 \
        r[0] = r[4];                                  \
        r[1] = fen::Ld32(formatPool);                 \
        FEN_CALL_NTH(TextPrintFormatB, nth);          \
        r[0] = r[4];                                  \
    } while (0)
