// The window text printer: a printer engine bound to a window slot, the
// one-shot draw routines, the forwarders window modules drive a printer
// through, and the callbacks the engine calls while it prints.
#include "game/main/base/input/keys.h"
#include "game/main/text/records.h"

using namespace text;

namespace {
using namespace keys;
constexpr u32 kTemplatePool = 0x02025EE4;
constexpr u32 kTouchMaskPool = 0x02025FDC;
constexpr u32 kEngineArg = 19;
// Input channel 0: A or B.
constexpr u32 kKeysAB = kKeyA | kKeyB;
// Window slots whose touch kind lets a touch anywhere advance the text.
constexpr u32 kTouchAnywhereA = static_cast<u32>(-6), kTouchAnywhereB = static_cast<u32>(-5);
// Where the wait mark goes.
constexpr u32 kMarkAfterText = 3, kMarkUnderWindow = 4, kMarkBelowBottom = 4;
constexpr u32 kRectTop = 0, kRectBottom = 4, kRectLeft = 8, kRectRight = 12;

// One-shot frames: the pair of words passed by address, the printer, and for
// the id routines the formatted text.
constexpr u32 kPair = 0, kPrinter = 8, kIdBuffer = kPrinter + kPrinterSize, kIdFrame = 1320, kStringFrame = 300;
} // namespace

// Sets up a printer for a window with the engine's default template.
FEN_FUNC(TextPrinterInit) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= kTemplateSize + 4;
    r[4] = r[0];
    r[5] = r[1];
    const u32 from = fen::Ld32(r, kTemplatePool);
    for (u32 i = 0; i < kTemplateSize; i += 4) {
        if ((i & 15) == 0) FEN_CYCLES(5);
        fen::St32(r, r[fen::SP] + i, fen::Ld32(r, from + i));
    }
    FEN_CYCLES(8);
    fen::St8(r, r[4] + kPrinterWindow, r[5]);
    fen::St32(r, r[4] + kPrinterColour, kDefaultTextColour);
    fen::St32(r, r[4] + kPrinterShadow, kShadowColour);
    r[0] = r[4] + kPrinterEngine;
    r[1] = r[fen::SP];
    r[2] = r[4];
    r[3] = kEngineArg;
    FEN_CALL(TextPrinterSetup);
    r[fen::SP] += kTemplateSize + 4;
    FEN_POP_RETURN(kR4ToR5);
}

// Reads the key newly pressed on channel 0: 1 for A or B.
FEN_FUNC(TextPrinterWaitKeyCb) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = 0;
    r[1] = r[fen::SP];
    FEN_CALL(MaskRecordStep);
    FEN_CYCLES(4);
    r[0] = (fen::Ld16(r, r[fen::SP]) & kKeysAB) != 0 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}

// As the key wait, also while B is held without a direction key, and for a
// touch on the window (anywhere, for some windows) while touches count.
FEN_FUNC(TextPrinterWaitKeyTouchCb) {
    constexpr u32 kHeld = 0, kPressed = 2, kRect = 4, kSnapshot = 20, kFrame = 56;
    FEN_CYCLES(7);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[0] = 0;
    r[1] = r[fen::SP] + kHeld;
    FEN_CALL(InputGetHeld);
    r[0] = 0;
    r[1] = r[fen::SP] + kPressed;
    FEN_CALL(MaskRecordStep);
    FEN_CYCLES(6);
    const u32 held = fen::Ld16(r, r[fen::SP] + kHeld);
    if ((fen::Ld16(r, r[fen::SP] + kPressed) & kKeysAB) != 0 ||
        ((held & kKeyB) != 0 && (held & kKeyDirections) == 0)) {
        r[0] = 1;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR5);
    }
    FEN_CALL(GlobalFlagIsSet);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR5);
    }
    FEN_CYCLES(3);
    r[5] = 0; // no rectangle: any touch
    r[0] = fen::LdS8(r, r[4] + kPrinterWindow);
    FEN_CALL(WindowSlotByteGetU);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[4] + kPrinterWindow);
        FEN_CALL(WindowSlotAddress);
        const u32 kind = fen::LdS8(r, r[0] + kSlotTouchKind);
        if (kind != kTouchAnywhereA && kind != kTouchAnywhereB) {
            FEN_CYCLES(3);
            r[0] = fen::LdS8(r, r[4] + kPrinterWindow);
            r[1] = r[fen::SP] + kRect;
            FEN_CALL(WindowGetPixelRect);
            r[5] = r[fen::SP] + kRect;
        }
    }
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + kSnapshot;
    FEN_CALL(TouchSnapshotGet);
    FEN_CYCLES(4);
    r[0] = r[fen::SP] + kSnapshot;
    r[1] = fen::Ld32(r, kTouchMaskPool);
    r[2] = r[5];
    FEN_CALL(TouchInRect);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR5);
}

// The engine's colour letter becomes the printer's palette index.
FEN_FUNC(TextPrinterSetColourCb) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    FEN_CALL(TextColourFromLetter);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kPrinterColour, r[0]);
    FEN_POP_RETURN(kR4);
}

// One character in the current colour; returns its advance.
FEN_FUNC(TextPrinterDrawGlyphCb) {
    FEN_CYCLES(7);
    fen::Push(r, kR3 | kLr);
    fen::OutArg(r, 0, fen::Ld32(r, r[0] + kPrinterColour));
    r[0] = fen::LdS8(r, r[0] + kPrinterWindow);
    FEN_CALL(TextGlyphDraw);
    FEN_POP_RETURN(kR3);
}

// A rule in the current colour with its shadow line under it.
FEN_FUNC(TextPrinterDrawRuleCb) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::LdS8(r, r[4] + kPrinterWindow);
    fen::OutArg(r, 0, fen::Ld32(r, r[4] + kPrinterColour));
    r[0] = r[8];
    FEN_CALL_NTH(ItcmWindowHLine, 1);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, kShadowColour);
    r[0] = r[8];
    r[1] = r[5];
    r[2] = r[6] + 1;
    r[3] = r[7];
    FEN_CALL_NTH(ItcmWindowHLine, 2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR8);
}

// The wait mark after the text, or centred under the window for x < 0.
FEN_FUNC(TextPrinterShowWaitMarkCb) {
    constexpr u32 kRect = 0, kFrame = 16;
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= kFrame;
    r[5] = r[1];
    r[6] = r[2];
    r[4] = fen::LdS8(r, r[0] + kPrinterWindow);
    r[0] = r[4];
    r[1] = r[fen::SP] + kRect;
    FEN_CALL(WindowGetPixelRect);
    FEN_CYCLES(7);
    r[0] = r[4];
    if (static_cast<s32>(r[5]) < 0) {
        r[1] = kMarkUnderWindow;
        r[2] = fen::DivS32(
            fen::Ld32(r, r[fen::SP] + kRect + kRectLeft) + fen::Ld32(r, r[fen::SP] + kRect + kRectRight), 2);
        r[3] = fen::Ld32(r, r[fen::SP] + kRect + kRectBottom) + kMarkBelowBottom;
        FEN_CALL_NTH(WindowCursorSet, 1);
    } else {
        r[1] = kMarkAfterText;
        r[2] = fen::Ld32(r, r[fen::SP] + kRect + kRectLeft) + r[5];
        r[3] = fen::Ld32(r, r[fen::SP] + kRect + kRectTop) + r[6];
        FEN_CALL_NTH(WindowCursorSet, 2);
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR7);
}

// Forwarders: a window module holding a printer reaches the engine routine
// named by the word after the code, on the engine object.
#define TEXT_HANDLER_PRINTER_FORWARDER(address) \
    FEN_CYCLES(4);                              \
    r[0] += kPrinterEngine;                     \
    FEN_JUMP(fen::Ld32(r, (address) + 12))
FEN_FUNC(TextPrinterFwd613c) { TEXT_HANDLER_PRINTER_FORWARDER(0x0202613C); }

// The pen origin from two values, through a pair on the stack.
FEN_FUNC(TextPrinterSetOriginXY) {
    FEN_CYCLES(7);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    fen::St32(r, r[fen::SP], r[1]);
    fen::St32(r, r[fen::SP] + 4, r[2]);
    r[0] += kPrinterEngine;
    r[1] = r[fen::SP];
    FEN_CALL(TextPrinterSetOrigin);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(TextPrinterFwd6174) { TEXT_HANDLER_PRINTER_FORWARDER(0x02026174); }
FEN_FUNC(TextPrinterFwd6184) { TEXT_HANDLER_PRINTER_FORWARDER(0x02026184); }
FEN_FUNC(TextPrinterFwd6194) { TEXT_HANDLER_PRINTER_FORWARDER(0x02026194); }
FEN_FUNC(TextPrinterFwd61a4) { TEXT_HANDLER_PRINTER_FORWARDER(0x020261A4); }
FEN_FUNC(TextPrinterFwd61b4) { TEXT_HANDLER_PRINTER_FORWARDER(0x020261B4); }
FEN_FUNC(TextPrinterFwd61c4) { TEXT_HANDLER_PRINTER_FORWARDER(0x020261C4); }
FEN_FUNC(TextPrinterFwd61d4) { TEXT_HANDLER_PRINTER_FORWARDER(0x020261D4); }
FEN_FUNC(TextPrinterFwd61e4) { TEXT_HANDLER_PRINTER_FORWARDER(0x020261E4); }
FEN_FUNC(TextPrinterFwd61f4) { TEXT_HANDLER_PRINTER_FORWARDER(0x020261F4); }
FEN_FUNC(TextPrinterFwd6204) { TEXT_HANDLER_PRINTER_FORWARDER(0x02026204); }

// The one-shot sequence after the string is known: a printer on the stack for
// the window, the pen at (x, y) (r5, r6), the text (r7) with the flags (r8),
// then one run. `Before` and `After` are the steps a routine adds around it.
#define TEXT2_ONE_SHOT(window, Before, After)      \
    r[0] = r[fen::SP] + kPrinter;                  \
    r[1] = (window);                               \
    FEN_CALL(TextPrinterInit);                     \
    Before;                                        \
    FEN_CYCLES(6);                                 \
    fen::St32(r, r[fen::SP] + kPair, r[5]);        \
    fen::St32(r, r[fen::SP] + kPair + 4, r[6]);    \
    r[0] = r[fen::SP] + kPrinter + kPrinterEngine; \
    r[1] = r[fen::SP] + kPair;                     \
    FEN_CALL(TextPrinterSetOrigin);                \
    FEN_CYCLES(4);                                 \
    r[0] = r[fen::SP] + kPrinter + kPrinterEngine; \
    r[1] = r[8];                                   \
    r[2] = r[7];                                   \
    FEN_CALL(TextPrinterSetText);                  \
    After;                                         \
    FEN_CYCLES(2);                                 \
    r[0] = r[fen::SP] + kPrinter + kPrinterEngine; \
    FEN_CALL(TextPrinterRun)

#define TEXT2_NOTHING ((void)0)

// Formats a text id, with or without a parameter block, and prints it at (x, y).
#define TEXT2_DRAW_ID(flagsPool, block)                 \
    FEN_CYCLES(12);                                     \
    fen::Push(r, kR4ToR9 | kLr);                        \
    r[fen::SP] -= kIdFrame;                             \
    r[4] = r[0];                                        \
    r[5] = r[1];                                        \
    r[6] = r[2];                                        \
    r[8] = fen::Ld32(r, flagsPool);                     \
    fen::OutArg(r, 0, (block));                         \
    r[7] = r[fen::SP] + kIdBuffer;                      \
    r[0] = r[7];                                        \
    r[1] = kTextBufferSize;                             \
    r[2] = r[3];                                        \
    r[3] = r[8];                                        \
    FEN_CALL(TextFormatById);                           \
    TEXT2_ONE_SHOT(r[4], TEXT2_NOTHING, TEXT2_NOTHING); \
    r[fen::SP] += kIdFrame;                             \
    FEN_POP_RETURN(kR4ToR9)

FEN_FUNC(TextDrawId) { TEXT2_DRAW_ID(0x020262DC, 0); }
FEN_FUNC(TextDrawIdB) { TEXT2_DRAW_ID(0x02026354, fen::InArg(r, f, 0)); }

// Prints a string; the variants set the spacing pair or a starting colour.
#define TEXT2_DRAW_STRING(flagsPool, Before, After) \
    FEN_CYCLES(10);                                 \
    fen::Push(r, kR4ToR9 | kLr);                    \
    r[fen::SP] -= kStringFrame;                     \
    r[4] = r[0];                                    \
    r[5] = r[1];                                    \
    r[6] = r[2];                                    \
    r[7] = r[3];                                    \
    r[8] = fen::Ld32(r, flagsPool);                 \
    TEXT2_ONE_SHOT(r[4], Before, After);            \
    r[fen::SP] += kStringFrame;                     \
    FEN_POP_RETURN(kR4ToR9)

#define TEXT2_SET_SPACING(advanceArg)                                           \
    do {                                                                        \
        FEN_CYCLES(6);                                                          \
        fen::St32(r, r[fen::SP] + kPair, fen::InArg(r, f, advanceArg));         \
        fen::St32(r, r[fen::SP] + kPair + 4, fen::InArg(r, f, advanceArg + 1)); \
        r[0] = r[fen::SP] + kPrinter + kPrinterEngine;                          \
        r[1] = r[fen::SP] + kPair;                                              \
        FEN_CALL(TextPrinterSetPitch);                                          \
    } while (0)

FEN_FUNC(TextDrawStringSpaced) { TEXT2_DRAW_STRING(0x020263C4, TEXT2_SET_SPACING(0), TEXT2_NOTHING); }

FEN_FUNC(TextDrawStringB) {
    TEXT2_DRAW_STRING(
        0x02026424, TEXT2_NOTHING, do {
            r[0] = r[fen::SP] + kPrinter + kPrinterEngine;
            r[1] = fen::InArg<u8>(r, f, 0);
            FEN_CALL(TextPrinterSetStyle);
        } while (0));
}

FEN_FUNC(TextDrawStringSpacedB) {
    TEXT2_DRAW_STRING(
        0x020264A0, TEXT2_SET_SPACING(1), do {
            r[0] = r[fen::SP] + kPrinter + kPrinterEngine;
            r[1] = fen::InArg<u8>(r, f, 0);
            FEN_CALL(TextPrinterSetStylePair);
        } while (0));
}

FEN_FUNC(TextDrawStringC) { TEXT2_DRAW_STRING(0x020264F4, TEXT2_NOTHING, TEXT2_NOTHING); }
