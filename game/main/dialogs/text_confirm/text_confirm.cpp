// The text-entry confirmation: a text just entered, framed by a format in a
// kind-H window beside a choice menu, or a fixed message in a text box when the
// text is empty or all blanks; stepped to a result and closed over 12 frames.
#include "game/main/dialogs/common.h"

using namespace dialogs;
using namespace dialogs::confirm;

namespace {
constexpr u32 kOpenCell = 0x02039208, kWindowTemplate = 0x0203920C, kDrawRoutine = 0x02039210,
              kMenuItems = 0x02039214, kCloseCell = 0x02039300, kAltCell = 0x02039318, kUpdateCell = 0x02039398,
              kDrawCell = 0x02039428, kFormatA = 0x0203942C, kFormatB = 0x02039430, kFormatFlags = 0x02039434;
constexpr u32 kBlankTextId = 0x125, kBlankPrintFlags = 0x218, kFramedTextId = 0x124;
constexpr u32 kMenuFlags = 0x31, kBlankChar = 0x20, kModeBlank = 1;
constexpr u32 kRunning = 0xFFFFFFFF, kEditAgain = 1;
constexpr u32 kCloseWindowsStep = 0, kCloseBoxStep = 1, kCloseFreeStep = 11;
constexpr u32 kBufferBytes = 256;
} // namespace

// Opens the confirmation for a text (54 bytes are read).
FEN_FUNC(TextEntryOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[5] = r[0];
    r[0] = kWorkBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(10);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kOpenCell), r[4]);
    fen::St32(r, r[4] + kCloseStep, 0);
    fen::St8(r, r[4] + kBlank, 0);
    fen::St8(r, r[4] + kTextWindow, kNoWindow);
    fen::St8(r, r[4] + kMenu, kNoWindow);
    fen::St8(r, r[4] + kTextBox, kNoWindow);
    fen::St32(r, r[4] + kFormat, 0);
    // Empty or all blanks?
    r[1] = 0; // bytes
    r[2] = 0; // blanks
    for (r[0] = 0; r[0] < kTextBytes && fen::Ld8(r, r[5] + r[0]) != 0; r[0]++) {
        FEN_CYCLES(5);
        r[1]++;
        if (fen::Ld8(r, r[5] + r[0]) == kBlankChar) r[2]++;
    }
    if (r[1] == r[2]) fen::St8(r, r[4] + kBlank, 1);
    for (r[0] = 0; r[0] < kTextBytes; r[0]++) {
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kText + r[0], fen::Ld8(r, r[5] + r[0]));
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[4] + kBlank) == 1) {
        r[0] = 0;
        FEN_CALL(TextBoxCreate);
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kTextBox, r[0]);
        r[0] = fen::LdS8(r, r[4] + kTextBox);
        r[1] = kBlankPrintFlags;
        r[2] = kBlankTextId;
        r[3] = 0;
        FEN_CALL(TextBoxPrintId);
        FEN_CYCLES(1);
        fen::St32(r, r[4] + kMode, kModeBlank);
    } else {
        r[0] = fen::Ld32(r, kWindowTemplate);
        r[1] = fen::Ld32(r, kDrawRoutine);
        FEN_CALL(WinKindHOpen);
        FEN_CYCLES(10);
        fen::St8(r, r[4] + kTextWindow, r[0]);
        fen::St32(r, r[fen::SP] + 4, 1);
        fen::OutArg(r, 0, 0);
        r[0] = 0;
        r[1] = kMenuFlags;
        r[2] = r[fen::SP] + 4;
        r[3] = fen::Ld32(r, kMenuItems);
        FEN_CALL(MenuBCreate);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kMenu, r[0]);
        fen::St32(r, r[4] + kMode, 0);
    }
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// One step of the close sequence; 1 on the twelfth (and when none is open).
FEN_FUNC(TextEntryClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, kCloseCell);
    r[4] = fen::Ld32(r, r[5]);
    if (r[4] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, r[4] + kCloseStep);
    if (r[1] == kCloseWindowsStep) {
        r[0] = fen::LdS8(r, r[4] + kTextWindow);
        if (r[0] != fen::Sext8(kNoWindow)) {
            FEN_CALL(WinKindHSetA);
            r[0] = fen::LdS8(r, r[4] + kTextWindow);
            FEN_CALL(WindowEraseCells);
        }
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kMenu);
        if (r[0] != fen::Sext8(kNoWindow)) FEN_CALL(MenuBClose);
    } else if (r[1] == kCloseBoxStep) {
        r[0] = fen::LdS8(r, r[4] + kTextWindow);
        if (r[0] != fen::Sext8(kNoWindow)) FEN_CALL(WinKindHClose);
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kTextBox);
        if (r[0] != fen::Sext8(kNoWindow)) FEN_CALL(TextBoxClose);
    } else if (r[1] == kCloseFreeStep) {
        r[0] = r[4];
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[5], 0);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kCloseStep, fen::Ld32(r, r[4] + kCloseStep) + 1);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// The draw handler frames the text with the second format from now on.
FEN_FUNC(TextEntrySetAltFormat) {
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, fen::Ld32(r, kAltCell)) + kFormat, 1);
    FEN_RETURN_LR();
}

// -1 while the dialog runs; then the chosen menu item, or 1 after the blank message.
FEN_FUNC(TextEntryUpdate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kUpdateCell));
    if (fen::Ld32(r, r[4] + kMode) != kModeBlank && fen::Ld8(r, r[4] + kBlank) == 0) {
        r[0] = fen::LdS8(r, r[4] + kMenu);
        FEN_CALL(MenuBIsOpen);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = kRunning;
            FEN_POP_RETURN(kR4);
        }
        r[0] = fen::LdS8(r, r[4] + kMenu);
        FEN_CALL(MenuBSelectedItem);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kTextBox);
    FEN_CALL(TextBoxBusy);
    FEN_CYCLES(1);
    r[0] = r[0] != 0 ? kRunning : kEditAgain;
    FEN_POP_RETURN(kR4);
}

// Draw routine of the text window: the text framed by format A or B, through text 0x124.
FEN_FUNC(TextEntryDrawHandler) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8 + 2 * kBufferBytes + kParamBlockSize;
    r[4] = r[0];
    FEN_CALL(WindowClearContent);
    FEN_CYCLES(6);
    r[5] = fen::Ld32(r, fen::Ld32(r, kDrawCell));
    r[0] = r[fen::SP] + 8;
    r[1] = fen::Ld32(r, fen::Ld32(r, r[5] + kFormat) == 0 ? kFormatA : kFormatB);
    r[2] = r[5] + kText;
    FEN_CALL(TextEntryPrintFormat);
    FEN_CYCLES(8);
    r[3] = r[fen::SP] + 8 + 2 * kBufferBytes; // the parameter block
    fen::St32(r, r[3] + kParamStrings, r[fen::SP] + 8);
    fen::OutArg(r, 0, r[3]);
    r[0] = r[fen::SP] + 8 + kBufferBytes;
    r[1] = kBufferBytes;
    r[2] = kFramedTextId;
    r[3] = fen::Ld32(r, kFormatFlags);
    FEN_CALL(TextFormatById);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = 4;
    r[2] = 3;
    r[3] = r[fen::SP] + 8 + kBufferBytes;
    FEN_CALL(TextDrawString);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += 8 + 2 * kBufferBytes + kParamBlockSize;
    FEN_POP_RETURN(kR4 | kR5);
}

// Formats into a buffer with no size limit.
FEN_FUNC(TextEntryPrintFormat) { return PrintFormatVariadic(f, r); }
