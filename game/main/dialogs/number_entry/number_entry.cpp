// The number-entry dialog: a value set digit by digit between two bounds in a
// kind-I window, by buttons and by touch on the digits; the caller owns the
// record.
#include "game/main/dialogs/layout.h"

using namespace dialogs;
using namespace dialogs::number;

namespace {
constexpr u32 kOpenCell = 0x02039514, kWideTemplate = 0x02039518, kWindowFlags = 0x0203951C,
              kDrawRoutine = 0x02039520, kNarrowTemplate = 0x02039524, kUpdateCell = 0x020395C8,
              kLayoutCell = 0x0203967C, kSteps = 0x02039948, kTouchNoTouch = 0x020399F8, kHitNoTouch = 0x02039B08,
              kVeneerCell = 0x02039C24, kVeneerTarget = 0x02039C28, kForwardTarget = 0x02039C38;
constexpr u32 kWideDigits = 16, kMarkMode = 7, kBlankDigit = 255, kListFlags = 1;
constexpr u32 kRunning = 0xFFFFFFFE, kCancelled = 0xFFFFFFFF;
constexpr u32 kInputNone = 0, kInputChanged = 1, kInputCancel = 2, kInputConfirm = 3;
constexpr u32 kDigitColour = 0x44, kMarkWidth = 11, kMarkColour = 23, kStarChar = 0x2A, kZeroChar = 0x30;
constexpr u32 kDigitBufferBytes = 4 * kDigitBuffer;

// The row of digits on the screen: its right edge O, left edge P and top T.
struct DigitRow {
    u32 right, left, top;
};
DigitRow RowOf(u32* r, u32 rect, u32 rec) {
    const u32 right = fen::Ld32(r, rect + kRectLeft) + fen::Ld32(r, rec + kRight);
    return {right, right - kDigitWidth * fen::Ld8(r, rec + kMaxDigits),
            fen::Ld32(r, rect + kRectTop) + fen::Ld32(r, rec + kTop)};
}
} // namespace

// Creates the kind-I window for the record and lays it out.
FEN_FUNC(NumEntryOpen) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8 + 16;
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kOpenCell), r[4]);
    r[1] = fen::Ld32(r, r[4] + kDigits);
    if (r[1] >= kWideDigits) {
        fen::St32(r, r[4] + kDigits, r[1] & 0xF);
        r[1] = fen::Ld32(r, kWideTemplate);
    } else {
        r[1] = fen::Ld32(r, kNarrowTemplate);
    }
    FEN_CYCLES(12);
    for (u32 i = 0; i < 16; i += 4) fen::St32(r, r[fen::SP] + 8 + i, fen::Ld32(r, r[1] + i));
    fen::St8(r, r[fen::SP] + 8 + 12, fen::Ld32(r, r[4] + kTemplateByte12));
    fen::St8(r, r[fen::SP] + 8 + 13, fen::Ld32(r, r[4] + kTemplateByte13));
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    r[0] = r[fen::SP] + 8;
    r[1] = fen::Ld32(r, kWindowFlags);
    r[2] = 0;
    r[3] = fen::Ld32(r, kDrawRoutine);
    FEN_CALL(WinKindIFn305b4);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kWindow, r[0]);
    r[0] = r[4];
    FEN_CALL(NumEntryLayout);
    r[fen::SP] += 8 + 16;
    FEN_POP_RETURN(kR4);
}

// One frame: -2 while running, -1 when cancelled, the value when confirmed
// (the window is closed by the frame that ends it).
FEN_FUNC(NumEntryUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kValue);
    fen::St32(r, fen::Ld32(r, kUpdateCell), r[4]);
    FEN_CALL(NumEntryInput);
    FEN_CYCLES(3);
    if (r[0] == kInputConfirm || r[0] == kInputCancel) {
        r[5] = r[0];
        if (r[5] == kInputConfirm) {
            r[0] = kSoundConfirm;
            FEN_CALL_NTH(SndPlayFromIdTable, 1);
        }
        r[0] = fen::LdS8(r, r[4] + kWindow);
        FEN_CALL(WindowEraseCells);
        r[0] = fen::LdS8(r, r[4] + kWindow);
        FEN_CALL(WinKindISetState5);
        r[0] = fen::LdS8(r, r[4] + kWindow);
        FEN_CALL(WinKindIClose);
        FEN_CYCLES(2);
        if (r[5] == kInputConfirm) {
            r[0] = fen::Ld32(r, r[4] + kValue);
            FEN_POP_RETURN(kR4 | kR5);
        }
        r[0] = kSoundCancel;
        FEN_CALL_NTH(SndPlayFromIdTable, 2);
        r[0] = kCancelled;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(2);
    if (fen::Ld32(r, r[4] + kValue) != r[5]) {
        r[0] = fen::LdS8(r, r[4] + kWindow);
        FEN_CALL(WinKindISet450);
    }
    r[0] = kRunning;
    FEN_POP_RETURN(kR4 | kR5);
}

// Starts the value from its initial value; the cursor range comes from the
// maximum's significant digits, the cursor on the value's leading digit.
FEN_FUNC(NumEntryLayout) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kDigitBufferBytes;
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kLayoutCell), r[4]);
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, r[4] + kMax);
    r[2] = fen::Ld32(r, r[4] + kDigits);
    FEN_CALL_NTH(DigitsSplit, 1);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kMaxDigits, fen::Ld32(r, r[4] + kDigits));
    for (r[1] = fen::Ld8(r, r[4] + kMaxDigits); r[1] > 1 && fen::Ld32(r, r[fen::SP] + 4 * (r[1] - 1)) == 0; r[1]--)
        FEN_CYCLES(5);
    fen::St8(r, r[4] + kMaxDigits, r[1]);
    fen::St32(r, r[4] + kValue, fen::Ld32(r, r[4] + kInitial));
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, r[4] + kValue);
    r[2] = fen::Ld32(r, r[4] + kDigits);
    FEN_CALL_NTH(DigitsSplit, 2);
    FEN_CYCLES(4);
    for (r[1] = fen::Ld8(r, r[4] + kMaxDigits) - 1; S(r[1]) > 0 && fen::Ld32(r, r[fen::SP] + 4 * r[1]) == 0; r[1]--)
        FEN_CYCLES(5);
    fen::St8(r, r[4] + kCursor, r[1]);
    r[fen::SP] += kDigitBufferBytes;
    FEN_POP_RETURN(kR4);
}

// The n lowest decimal digits of |value|, least significant first; 1 for a
// value above 0, else -1.
FEN_FUNC(DigitsSplit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = r[0];
    r[7] = r[2];
    r[5] = S(r[1]) > 0 ? 1 : kNone;
    r[6] = S(r[1]) < 0 ? 0 - r[1] : r[1];
    for (r[8] = 0; S(r[8]) < S(r[7]); r[8]++) {
        FEN_CYCLES(6);
        r[0] = r[6];
        r[1] = 10;
        FEN_CALL(HookDivS32);
        FEN_CYCLES(4);
        fen::St32(r, r[4] + 4 * r[8], r[1]);
        r[6] = r[0];
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR4ToR8);
}

// The input step: 0 nothing, 1 the value changed, 2 cancel, 3 confirm.
FEN_FUNC(NumEntryInput) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= 8 + kTouchBytes + 8;
    constexpr u32 kPressed = 8 + kTouchBytes, kRepeat = kPressed + 4, kSnapshot = 8;
    r[4] = r[0];
    r[0] = 0;
    r[1] = r[fen::SP] + kPressed;
    FEN_CALL(MaskRecordStep);
    r[0] = fen::LdS8(r, r[4] + kWindow);
    FEN_CALL(WinKindIIsOpen);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = fen::LdS8(r, r[4] + kWindow);
        FEN_CALL(WinKindIIndexResult);
        FEN_CYCLES(1);
        r[0] = r[0] != kNone ? kInputConfirm : kInputCancel;
        r[fen::SP] += 8 + kTouchBytes + 8;
        FEN_POP_RETURN(kR4ToR6);
    }
    // Left and Right move the cursor with wrap-around.
    r[0] = 0;
    r[1] = r[fen::SP] + kRepeat;
    FEN_CALL_NTH(InputRepeatStep, 1);
    FEN_CYCLES(8);
    r[5] = fen::Ld8(r, r[4] + kCursor);
    r[6] = fen::Ld8(r, r[4] + kMaxDigits) - 1;
    r[1] = fen::Ld16(r, r[fen::SP] + kRepeat);
    r[0] = r[5];
    if ((r[1] & kKeyRight) != 0)
        r[0] = r[5] == 0 ? r[6] : r[5] - 1;
    else if ((r[1] & kKeyLeft) != 0)
        r[0] = S(r[5]) >= S(r[6]) ? 0 : r[5] + 1;
    if ((r[0] & 0xFF) != r[5]) {
        fen::St8(r, r[4] + kCursor, r[0]);
        r[0] = kSoundCursor;
        FEN_CALL_NTH(SndPlayFromIdTable, 1);
    }
    // The cursor mark around the selected digit.
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[4] + kRight) - kDigitWidth * (fen::Ld8(r, r[4] + kCursor) + 1) + 3;
    fen::OutArg(r, 0, r[1]);
    fen::OutArg(r, 1, fen::Ld32(r, r[4] + kTop) + 15);
    r[2] = r[1];
    r[3] = fen::Ld32(r, r[4] + kTop) - 1;
    r[0] = fen::LdS8(r, r[4] + kWindow);
    r[1] = kMarkMode;
    FEN_CALL(WinKindISetMark2);
    // Up and down: a touch above or below the digit, else the buttons.
    r[0] = r[4];
    FEN_CALL_NTH(NumEntryTouchKey, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = 0;
        r[1] = r[fen::SP] + kRepeat;
        FEN_CALL_NTH(InputRepeatStep, 2);
        r[0] = fen::Ld16(r, r[fen::SP] + kRepeat);
    }
    FEN_CYCLES(8);
    r[5] = fen::Ld32(r, fen::Ld32(r, kSteps) + 4 * fen::Ld8(r, r[4] + kCursor));
    r[6] = fen::Ld32(r, r[4] + kValue);
    if ((r[0] & kKeyUp) != 0) {
        if (r[6] == fen::Ld32(r, r[4] + kMax)) {
            r[0] = kSoundRefused;
            FEN_CALL_NTH(SndPlayFromIdTable, 2);
        } else {
            r[6] += r[5];
            if (S(r[6]) > S(fen::Ld32(r, r[4] + kMax))) r[6] = fen::Ld32(r, r[4] + kMax);
            fen::St32(r, r[4] + kValue, r[6]);
            r[0] = kSoundCursor;
            FEN_CALL_NTH(SndPlayFromIdTable, 3);
            r[0] = kInputChanged;
            r[fen::SP] += 8 + kTouchBytes + 8;
            FEN_POP_RETURN(kR4ToR6);
        }
    } else if ((r[0] & kKeyDown) != 0) {
        if (r[6] == fen::Ld32(r, r[4] + kMin)) {
            r[0] = kSoundRefused;
            FEN_CALL_NTH(SndPlayFromIdTable, 4);
        } else {
            r[6] -= r[5];
            if (S(r[6]) < S(fen::Ld32(r, r[4] + kMin))) r[6] = fen::Ld32(r, r[4] + kMin);
            fen::St32(r, r[4] + kValue, r[6]);
            r[0] = kSoundCursor;
            FEN_CALL_NTH(SndPlayFromIdTable, 5);
            r[0] = kInputChanged;
            r[fen::SP] += 8 + kTouchBytes + 8;
            FEN_POP_RETURN(kR4ToR6);
        }
    }
    // A and B.
    r[0] = r[4];
    FEN_CALL_NTH(NumEntryTouchKey, 2);
    FEN_CYCLES(3);
    if (r[0] == 0) r[0] = fen::Ld16(r, r[fen::SP] + kPressed);
    if ((r[0] & kKeyA) != 0 || (r[0] & kKeyB) != 0) {
        r[0] = (r[0] & kKeyA) != 0 ? kInputConfirm : kInputCancel;
        r[fen::SP] += 8 + kTouchBytes + 8;
        FEN_POP_RETURN(kR4ToR6);
    }
    // A touch on another digit selects it.
    r[0] = r[fen::SP] + kSnapshot;
    r[1] = kListFlags;
    FEN_CALL(ListInputSample);
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[fen::SP] + kSnapshot + kTouchX) & 0xFFFF;
    r[2] = fen::Ld32(r, r[fen::SP] + kSnapshot + kTouchY) & 0xFFFF;
    FEN_CALL(NumEntryHitDigit);
    FEN_CYCLES(4);
    if (S(r[0]) >= 0 && r[0] != fen::Ld8(r, r[4] + kCursor)) {
        fen::St8(r, r[4] + kCursor, r[0]);
        r[0] = kSoundCursor;
        FEN_CALL_NTH(SndPlayFromIdTable, 6);
    }
    r[0] = kInputNone;
    r[fen::SP] += 8 + kTouchBytes + 8;
    FEN_POP_RETURN(kR4ToR6);
}

// A touch on the selected digit: above it counts up (0x40), below it down (0x80).
FEN_FUNC(NumEntryTouchKey) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kTouchBytes + 4 + 16;
    constexpr u32 kSnapshot = 0, kRect = kTouchBytes + 4;
    r[4] = r[0];
    r[0] = r[fen::SP] + kSnapshot;
    r[1] = kListFlags;
    FEN_CALL(ListInputSample);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[fen::SP] + kSnapshot + kTouchX) & 0xFFFF;
    r[2] = fen::Ld32(r, r[fen::SP] + kSnapshot + kTouchY) & 0xFFFF;
    r[3] = fen::Ld32(r, kTouchNoTouch);
    if ((fen::Ld16(r, r[fen::SP] + kSnapshot + kTouchFlags) & kTouchDown) == 0 || (r[1] == r[3] && r[2] == r[3])) {
        r[0] = 0;
        r[fen::SP] += kTouchBytes + 4 + 16;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[5] = r[2];
    r[0] = r[4];
    FEN_CALL(NumEntryHitDigit);
    FEN_CYCLES(3);
    if (r[0] != fen::Ld8(r, r[4] + kCursor)) {
        r[0] = 0;
        r[fen::SP] += kTouchBytes + 4 + 16;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = fen::LdS8(r, r[4] + kWindow);
    r[1] = r[fen::SP] + kRect;
    FEN_CALL(WindowGetPixelRect);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[fen::SP] + kRect + kRectTop) + fen::Ld32(r, r[4] + kTop); // T
    r[0] = S(r[5]) < S(r[1]) ? kKeyUp : S(r[5]) > S(r[1] + 12) ? kKeyDown : 0;
    r[fen::SP] += kTouchBytes + 4 + 16;
    FEN_POP_RETURN(kR4 | kR5);
}

// The digit under a touch point; -1 without a touch, -2 outside the window,
// the no-touch value less 0x10000 outside the digit row.
FEN_FUNC(NumEntryHitDigit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1] & 0xFFFF;
    r[6] = r[2] & 0xFFFF;
    r[0] = fen::LdS8(r, r[4] + kWindow);
    r[1] = r[fen::SP];
    FEN_CALL(WindowGetPixelRect);
    FEN_CYCLES(16);
    const DigitRow row = RowOf(r, r[fen::SP], r[4]);
    r[3] = fen::Ld32(r, kHitNoTouch);
    if (r[5] == r[3] || r[6] == r[3]) {
        r[0] = kNone;
    } else if (S(r[5]) < S(fen::Ld32(r, r[fen::SP] + kRectLeft) - 6) ||
               S(r[6]) < S(fen::Ld32(r, r[fen::SP] + kRectTop) - 6) ||
               S(r[5]) > S(fen::Ld32(r, r[fen::SP] + kRectRight) + 6) ||
               S(r[6]) > S(fen::Ld32(r, r[fen::SP] + kRectBottom) + 6)) {
        r[0] = 0xFFFFFFFE;
    } else if (S(r[6]) < S(row.top - 10) || S(r[6]) > S(row.top + 22) || S(r[5]) < S(row.left - 4) ||
               S(r[5]) > S(row.right + 4)) {
        r[0] = r[3] - 0x10000;
    } else {
        if (S(r[5]) < S(row.left + 1)) r[5] = row.left + 1;
        if (S(r[5]) > S(row.right - 1)) r[5] = row.right - 1;
        r[0] = fen::DivS32(row.right - r[5], kDigitWidth);
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4ToR6);
}

// Draws the digits (leading zeros as asterisks) and the marks under them.
FEN_FUNC(NumEntryDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= 8 + kDigitBufferBytes;
    r[4] = r[0];
    r[0] = r[fen::SP] + 8;
    r[1] = fen::Ld32(r, r[4] + kValue);
    r[2] = fen::Ld32(r, r[4] + kDigits);
    FEN_CALL(DigitsSplit);
    FEN_CYCLES(4);
    for (r[1] = fen::Ld32(r, r[4] + kDigits) - 1; S(r[1]) >= 1; r[1]--) {
        FEN_CYCLES(5);
        if (fen::Ld32(r, r[fen::SP] + 8 + 4 * r[1]) != 0) break;
        fen::St32(r, r[fen::SP] + 8 + 4 * r[1], kBlankDigit);
    }
    for (r[5] = 0; S(r[5]) < S(fen::Ld32(r, r[4] + kDigits)); r[5]++) {
        FEN_CYCLES(10);
        r[3] = fen::Ld32(r, r[fen::SP] + 8 + 4 * r[5]);
        r[3] = r[3] == kBlankDigit ? kStarChar : kZeroChar + r[3];
        fen::OutArg(r, 0, kDigitColour);
        r[0] = fen::LdS8(r, r[4] + kWindow);
        r[1] = fen::Ld32(r, r[4] + kRight) - kDigitWidth * (r[5] + 1);
        r[2] = fen::Ld32(r, r[4] + kTop);
        FEN_CALL(TextDrawInWindow);
    }
    for (r[5] = 0; S(r[5]) < S(fen::Ld32(r, r[4] + kDigits)); r[5]++) {
        FEN_CYCLES(10);
        fen::OutArg(r, 0, kMarkColour);
        r[0] = fen::LdS8(r, r[4] + kWindow);
        r[1] = fen::Ld32(r, r[4] + kRight) - kDigitWidth * (r[5] + 1) - 1;
        r[2] = fen::Ld32(r, r[4] + kTop) + 12;
        r[3] = kMarkWidth;
        FEN_CALL(TextDrawRule);
    }
    r[fen::SP] += 8 + kDigitBufferBytes;
    FEN_POP_RETURN(kR4ToR6);
}

// Hands the record in the cell on to the routine its pool word names.
FEN_FUNC(NumEntryDrawVeneer) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, kVeneerCell));
    FEN_JUMP(fen::Ld32(r, kVeneerTarget));
}

// Hands its first two arguments and 0 on to the routine its pool word names.
FEN_FUNC(ForwardR2ZeroA) {
    FEN_CYCLES(4);
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, kForwardTarget));
}
