// The character-entry dialog (an on-screen keyboard): opening it for a mode,
// its per-frame step over buttons and touch, the close sequence and its text;
// and the request of a process that opens it.
#include "game/main/dialogs/layout.h"

using namespace dialogs;
using namespace dialogs::keyboard;

namespace {
constexpr u32 kOpenGlobals = 0x02036CB0, kTemplateC = 0x02036CB4, kTextWindowValue = 0x02036CB8,
              kThirdTemplate = 0x02036CBC, kThirdValueC = 0x02036CC0, kThirdValueB = 0x02036CC4,
              kTemplateA = 0x02036CC8, kKeysTemplate = 0x02036CCC, kKeysValue = 0x02036CD0;
constexpr u32 kUpdateGlobals = 0x02037444, kCellXLong = 0x02037448, kCellYLong = 0x0203744C, kCellXSix = 0x02037450,
              kCellYSix = 0x02037454, kCursorX = 0x02037458, kCursorY = 0x0203745C, kPressRecord = 0x02037460,
              kRowLengths = 0x02037464;
constexpr u32 kCloseGlobals = 0x02037558, kResultGlobals = 0x0203756C;
constexpr u32 kTitleBase = 280, kTitleCode = 287, kTitleLetter = 284;
constexpr u32 kMarkerText = 5, kMarkerKey = 3;
constexpr u32 kCooldownFrames = 5, kBlinkReset = 8, kStartKey = 5, kPressDuration = 64;
constexpr u32 kListFlags = 1;
constexpr u32 kCloseWindowsStep = 3, kCloseFreeStep = 5;

// Update's frame: outgoing arguments, a touch snapshot and the three masks.
constexpr u32 kSnapshot = 8, kRepeat = 44, kHeld = 46, kPressed = 48, kUpdateFrame = 56;

u32 WorkAt(u32* r, u32 globalsPool) { return fen::Ld32(r, fen::Ld32(r, globalsPool) + kOpenWork); }
u32 KeyRecord(u32* r, u32 globalsPool, u32 w, u32 key) {
    const u32 layouts = fen::Ld32(r, fen::Ld32(r, globalsPool) + kLayoutTable);
    return fen::Ld32(r, layouts + 4 * fen::Ld8(r, w + kLayout)) + kKeyBytes * key;
}
} // namespace

// Opens the dialog: the work object for the mode, the initial and default
// texts, and the text-field, third and keyboard windows.
FEN_FUNC(DlgA488Open) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = kWorkBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    r[8] = r[0];
    fen::St32(r, fen::Ld32(r, kOpenGlobals) + kOpenWork, r[8]);
    r[1] = kWorkBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(2);
    if (r[7] != 0) {
        r[0] = r[8] + kDefault;
        r[1] = r[7];
        FEN_CALL(TextCopy);
    } else {
        fen::St8(r, r[8] + kDefault, 0);
    }
    FEN_CYCLES(16);
    fen::St8(r, r[8] + kFlagA, 0);
    fen::St8(r, r[8] + kFlagB, 0);
    if (r[6] != 0) {
        fen::St8(r, r[8] + kFlagA, 1);
        fen::St8(r, r[8] + kFlagB, 1);
    }
    r[4] &= 0xFF;
    fen::St32(r, r[8] + kMode, r[4]);
    fen::St8(r, r[8] + kTouchedPos, 0);
    fen::St8(r, r[8] + kCooldown, 0);
    if (r[4] == 10) fen::St32(r, r[8] + kMode, 1);
    r[4] = fen::Ld32(r, r[8] + kMode);
    fen::St16(r, r[8] + kTitle, r[4] + kTitleBase);
    fen::St8(r, r[8] + kLayout, 0);
    fen::St8(r, r[8] + kInsert, 0);
    fen::St16(r, r[8] + kCloseStep, 0);
    fen::St8(r, r[8] + kRestricted, 0);
    // By mode: selected key, maximum length, restricted flag, layout (and title).
    FEN_CYCLES(6);
    switch (r[4]) {
    case 4: fen::St8(r, r[8] + kSelectedKey, 6), fen::St8(r, r[8] + kMaxLength, 1); break;
    case 5:
    case 6:
        fen::St8(r, r[8] + kSelectedKey, 9), fen::St8(r, r[8] + kMaxLength, r[4] == 5 ? 54 : 34);
        fen::St8(r, r[8] + kRestricted, 1), fen::St8(r, r[8] + kLayout, 2);
        break;
    case 7: fen::St8(r, r[8] + kSelectedKey, 6), fen::St8(r, r[8] + kMaxLength, 54); break;
    case 8:
        fen::St8(r, r[8] + kSelectedKey, 6), fen::St8(r, r[8] + kMaxLength, 54);
        fen::St8(r, r[8] + kRestricted, 1), fen::St8(r, r[8] + kLayout, 3);
        fen::St16(r, r[8] + kTitle, kTitleCode);
        break;
    case 9:
        fen::St8(r, r[8] + kSelectedKey, 6), fen::St8(r, r[8] + kMaxLength, 1);
        fen::St8(r, r[8] + kLayout, 4);
        fen::St16(r, r[8] + kTitle, kTitleLetter);
        break;
    default: // 0 to 3 and above 9
        fen::St8(r, r[8] + kSelectedKey, 6), fen::St8(r, r[8] + kMaxLength, 10);
        break;
    }
    FEN_CYCLES(4);
    fen::St32(r, r[8] + kTextPtr, r[8] + kText);
    for (u32 i = 0; i < kTextBytes; i++) fen::St8(r, r[8] + kText + i, 0);
    if (r[5] != 0) {
        r[0] = r[8] + kText;
        r[1] = r[5];
        r[2] = fen::Ld8(r, r[8] + kMaxLength);
        FEN_CALL_NTH(MemCopy8, 1);
        FEN_CYCLES(4);
        fen::St32(r, r[8] + kSavedPtr, r[8] + kSaved);
        r[0] = r[8] + kSaved;
        r[1] = r[8] + kText;
        r[2] = fen::Ld8(r, r[8] + kMaxLength);
        FEN_CALL_NTH(MemCopy8, 2);
    } else {
        fen::St32(r, r[8] + kSavedPtr, r[8] + kSaved);
    }
    // Bytes behind the first terminator are cleared.
    FEN_CYCLES(6);
    r[2] = fen::Ld8(r, r[8] + kMaxLength);
    for (r[1] = 0; S(r[1]) < S(r[2]) && fen::Ld8(r, r[8] + kText + r[1]) != 0; r[1]++) FEN_CYCLES(4);
    for (; S(r[1]) < S(r[2]); r[1]++) {
        FEN_CYCLES(3);
        fen::St8(r, r[8] + kText + r[1], 0);
    }
    FEN_CALL(DlgA488TextLength);
    FEN_CYCLES(5);
    r[1] = fen::Ld8(r, r[8] + kMaxLength);
    fen::St8(r, r[8] + kCursor, r[0] == r[1] ? r[1] - 1 : r[0]);
    fen::St8(r, r[8] + kLayoutAtOpen, fen::Ld8(r, r[8] + kLayout));
    fen::St8(r, r[8] + kThirdWindow, kNoWindow);
    FEN_CALL(DlgA488MeasureText);
    // The windows.
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, r[8] + kMode);
    if (r[4] >= 5 && r[4] <= 8) {
        r[0] = fen::Ld32(r, kTemplateC);
        r[1] = fen::Ld32(r, kTextWindowValue);
        FEN_CALL_NTH(WinKindHOpen, 1);
        FEN_CYCLES(3);
        fen::St8(r, r[8] + kTextWindow, r[0]);
        if (fen::Ld8(r, r[8] + kFlagB) != 1) {
            r[0] = fen::Ld32(r, kThirdTemplate);
            r[1] = fen::Ld32(r, r[4] == 7 ? kThirdValueB : kThirdValueC);
            FEN_CALL_NTH(WinKindHOpen, 2);
            FEN_CYCLES(1);
            fen::St8(r, r[8] + kThirdWindow, r[0]);
        }
    } else {
        r[0] = fen::Ld32(r, kTemplateA);
        r[1] = fen::Ld32(r, kTextWindowValue);
        FEN_CALL_NTH(WinKindHOpen, 3);
        FEN_CYCLES(4);
        fen::St8(r, r[8] + kTextWindow, r[0]);
        if (r[4] != 4 && r[4] != 9 && fen::Ld8(r, r[8] + kFlagB) != 1) {
            r[0] = fen::Ld32(r, kThirdTemplate);
            r[1] = fen::Ld32(r, kThirdValueB);
            FEN_CALL_NTH(WinKindHOpen, 4);
            FEN_CYCLES(1);
            fen::St8(r, r[8] + kThirdWindow, r[0]);
        }
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kKeysTemplate);
    r[1] = fen::Ld32(r, kKeysValue);
    FEN_CALL_NTH(WinKindHOpen, 5);
    FEN_CYCLES(3);
    fen::St8(r, r[8] + kKeysWindow, r[0]);
    fen::St32(r, r[8] + kSequenceState, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR8);
}

// One frame of the dialog: cursors, stylus hover and press, buttons. 0 while it
// runs, 2 when cancelled or refused, 3 when confirmed.
FEN_FUNC(DlgA488Update) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= kUpdateFrame;
    r[4] = WorkAt(r, kUpdateGlobals);
    r[5] = fen::Ld32(r, r[4] + kMode);
    r[6] = fen::Ld8(r, r[4] + kCursor);
    // The text cursor on the keyboard window.
    switch (r[5]) {
    case 4:
    case 9:
        r[1] = fen::Ld8(r, fen::Ld32(r, kCursorX) + r[5]) + fen::LdS16(r, r[4] + kOffsets) + 37;
        r[2] = fen::Ld8(r, fen::Ld32(r, kCursorY) + r[5]) + 36;
        break;
    case 5:
    case 8:
        r[1] = fen::Ld16(r, fen::Ld32(r, kCellXLong) + 4 * r[6]) + 12;
        r[2] = fen::Ld16(r, fen::Ld32(r, kCellYLong) + 4 * r[6]) + 36;
        break;
    case 6:
        r[1] = fen::Ld16(r, fen::Ld32(r, kCellXSix) + 4 * r[6]) + 12;
        r[2] = fen::Ld16(r, fen::Ld32(r, kCellYSix) + 4 * r[6]) + 36;
        break;
    case 7:
        r[1] = fen::Ld16(r, fen::Ld32(r, kCellXLong) + 4 * r[6]) + 12;
        r[2] = fen::Ld16(r, fen::Ld32(r, kCellYLong) + 4 * (18 * fen::DivU32(r[6], 18))) + 36;
        break;
    default:
        r[1] = fen::Ld8(r, fen::Ld32(r, kCursorX) + r[5]) + fen::LdS16(r, r[4] + kOffsets + 2 * r[6]) +
               fen::DivPow2(fen::LdS16(r, r[4] + kWidths + 2 * r[6]), 1) + 31;
        r[2] = fen::Ld8(r, fen::Ld32(r, kCursorY) + r[5]) + 36;
        break;
    }
    r[3] = r[2];
    r[2] = r[1];
    r[0] = fen::LdS8(r, r[4] + kKeysWindow);
    r[1] = kMarkerText;
    FEN_CALL_NTH(WindowCursorSet, 1);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kBlink, fen::Ld8(r, r[4] + kBlink) + 1);
    // Hover: the key or text position under the stylus becomes the selection.
    r[0] = r[fen::SP] + kSnapshot;
    r[1] = kListFlags;
    FEN_CALL_NTH(ListInputSample, 1);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[fen::SP] + kSnapshot + kTouchX) & 0xFFFF;
    r[1] = fen::Ld32(r, r[fen::SP] + kSnapshot + kTouchY) & 0xFFFF;
    FEN_CALL_NTH(DlgA488HitTest, 1);
    FEN_CYCLES(4);
    if (S(r[0]) >= 100) {
        r[1] = (r[0] - 100) & 0xFF;
        if (r[1] != fen::Ld8(r, r[4] + kCursor)) {
            fen::St8(r, r[4] + kCursor, r[1]);
            r[0] = kSoundCursor;
            FEN_CALL_NTH(SndPlayFromIdTable, 1);
            FEN_CYCLES(1);
            fen::St8(r, r[4] + kBlink, kBlinkReset);
        }
    } else if (S(r[0]) >= 0) {
        if (r[0] != fen::Ld8(r, r[4] + kSelectedKey)) {
            fen::St8(r, r[4] + kSelectedKey, r[0]);
            fen::St8(r, r[4] + kBlink, kBlinkReset);
        }
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[4] + kCooldown);
    if (r[0] != 0) fen::St8(r, r[4] + kCooldown, r[0] - 1);
    r[0] = 0;
    r[1] = r[fen::SP] + kRepeat;
    FEN_CALL_NTH(InputRepeatStep, 1);
    r[0] = 0;
    r[1] = r[fen::SP] + kHeld;
    FEN_CALL_NTH(InputGetHeld, 1);
    // Without R the directions move the key cursor.
    FEN_CYCLES(6);
    r[7] = KeyRecord(r, kUpdateGlobals, r[4], fen::Ld8(r, r[4] + kSelectedKey));
    if ((fen::Ld16(r, r[fen::SP] + kHeld) & kKeyR) == 0) {
        r[1] = fen::Ld16(r, r[fen::SP] + kRepeat);
        r[0] = fen::Ld8(r, r[4] + kSelectedKey);
        if (r[1] == kKeyUp)
            r[0] = fen::Ld8(r, r[7] + kNavUp);
        else if (r[1] == kKeyDown)
            r[0] = fen::Ld8(r, r[7] + kNavDown);
        else if (r[1] == kKeyLeft)
            r[0] = fen::Ld8(r, r[7] + kNavLeft);
        else if (r[1] == kKeyRight)
            r[0] = fen::Ld8(r, r[7] + kNavRight);
        if (r[0] != fen::Ld8(r, r[4] + kSelectedKey)) {
            fen::St8(r, r[4] + kSelectedKey, r[0]);
            r[0] = kSoundCursor;
            FEN_CALL_NTH(SndPlayFromIdTable, 2);
            FEN_CYCLES(1);
            fen::St8(r, r[4] + kBlink, kBlinkReset);
        }
    }
    // The key cursor on the text-field window.
    FEN_CYCLES(6);
    r[7] = KeyRecord(r, kUpdateGlobals, r[4], fen::Ld8(r, r[4] + kSelectedKey));
    r[0] = fen::LdS8(r, r[4] + kTextWindow);
    r[1] = kMarkerKey;
    r[2] = fen::Ld8(r, r[7] + kKeyPosX) + 2;
    r[3] = fen::Ld8(r, r[7] + kKeyPosY) + 97;
    FEN_CALL_NTH(WindowCursorSet, 2);
    // Press: a touch with the press bit outside the cooldown.
    r[0] = r[fen::SP] + kSnapshot;
    r[1] = kListFlags;
    FEN_CALL_NTH(ListInputSample, 2);
    FEN_CYCLES(4);
    r[6] = kNone;
    if ((fen::Ld16(r, r[fen::SP] + kSnapshot + kTouchFlags) & kTouchPress) != 0 &&
        fen::Ld8(r, r[4] + kCooldown) == 0) {
        r[0] = fen::Ld32(r, r[fen::SP] + kSnapshot + kTouchX) & 0xFFFF;
        r[1] = fen::Ld32(r, r[fen::SP] + kSnapshot + kTouchY) & 0xFFFF;
        FEN_CALL_NTH(DlgA488HitTest, 2);
        FEN_CYCLES(2);
        r[6] = S(r[0]) >= 100 ? kNone : r[0];
    }
    if (S(r[6]) >= 0 && S(r[6]) < 100) {
        FEN_CYCLES(10);
        r[0] = fen::LdS8(r, r[4] + kKeysWindow);
        FEN_CALL(WindowSlotAddress);
        FEN_CYCLES(12);
        r[7] = KeyRecord(r, kUpdateGlobals, r[4], r[6]);
        r[8] = r[0];
        fen::OutArg(r, 0, fen::Ld32(r, kPressRecord));
        fen::OutArg(r, 1, kPressDuration);
        r[0] = fen::Ld8(r, r[7] + kKeyPosX) + 8 * fen::Ld8(r, r[8] + kSlotX);
        r[1] = fen::Ld8(r, r[7] + kKeyPosY) + 8 * fen::Ld8(r, r[8] + kSlotY);
        r[2] = r[6] <= 5 ? 36 : 12;
        r[3] = 12;
        FEN_CALL(FadeBoxAdd);
        FEN_CYCLES(3);
        if (fen::Ld16(r, r[7] + kKeyCode) != kCodeConfirm) fen::St8(r, r[4] + kCooldown, kCooldownFrames);
        FEN_CALL_NTH(DlgA488PressKey, 1);
        r[fen::SP] += kUpdateFrame;
        FEN_POP_RETURN(kR4ToR8);
    }
    FEN_CYCLES(6);
    r[0] = 0;
    r[1] = r[fen::SP] + kPressed;
    FEN_CALL(MaskRecordStep);
    r[0] = 0;
    r[1] = r[fen::SP] + kHeld;
    FEN_CALL_NTH(InputGetHeld, 2);
    r[0] = 0;
    r[1] = r[fen::SP] + kRepeat;
    FEN_CALL_NTH(InputRepeatStep, 2);
    // With R the directions move the text cursor.
    FEN_CYCLES(6);
    if ((fen::Ld16(r, r[fen::SP] + kHeld) & kKeyR) != 0) {
        r[5] = fen::Ld16(r, r[fen::SP] + kRepeat);
        r[6] = fen::LdS8(r, fen::Ld32(r, kRowLengths) + fen::Ld32(r, r[4] + kMode));
        r[7] = fen::Ld8(r, r[4] + kCursor);
        r[8] = fen::Ld8(r, r[4] + kMaxLength) - 1;
        if (r[5] == kKeyLeft) {
            FEN_CYCLES(3);
            if (r[7] == 0) {
                r[0] = kSoundRefused;
            } else {
                fen::St8(r, r[4] + kCursor, r[7] - 1);
                r[0] = kSoundCursor;
            }
            FEN_CALL_NTH(SndPlayFromIdTable, 3);
        } else if (r[5] == kKeyRight) {
            FEN_CALL_NTH(DlgA488TextLength, 1);
            FEN_CYCLES(3);
            if (r[7] == r[8] || S(r[7]) >= S(r[0])) {
                r[0] = kSoundRefused;
            } else {
                fen::St8(r, r[4] + kCursor, r[7] + 1);
                r[0] = kSoundCursor;
            }
            FEN_CALL_NTH(SndPlayFromIdTable, 4);
        } else if (r[5] == kKeyUp) {
            FEN_CYCLES(3);
            if (r[6] != 0) {
                if (S(r[7]) < S(r[6])) {
                    r[0] = kSoundRefused;
                } else {
                    fen::St8(r, r[4] + kCursor, r[7] - r[6]);
                    r[0] = kSoundCursor;
                }
                FEN_CALL_NTH(SndPlayFromIdTable, 5);
            }
        } else if (r[5] == kKeyDown) {
            FEN_CYCLES(3);
            if (r[6] != 0) {
                FEN_CALL_NTH(DlgA488TextLength, 2);
                FEN_CYCLES(3);
                if (r[7] == r[8] || S(r[7] + r[6]) >= S(r[0])) {
                    r[0] = kSoundRefused;
                } else {
                    fen::St8(r, r[4] + kCursor, r[7] + r[6]);
                    r[0] = kSoundCursor;
                }
                FEN_CALL_NTH(SndPlayFromIdTable, 6);
            }
        }
    }
    // The newly pressed buttons, as a whole.
    FEN_CYCLES(4);
    r[5] = fen::Ld16(r, r[fen::SP] + kPressed);
    r[0] = 0;
    if (r[5] == kKeyA) {
        FEN_CALL_NTH(DlgA488PressKey, 2);
    } else if (r[5] == kKeyB) {
        FEN_CALL(DlgA488DeleteChar);
        FEN_CYCLES(1);
        r[0] = r[0] != 0 ? 2 : 0;
    } else if (r[5] == kKeySelect) {
        FEN_CYCLES(4);
        r[1] = fen::Ld8(r, r[4] + kLayout);
        if (fen::Ld8(r, r[4] + kRestricted) == 0 && r[1] <= 1) {
            fen::St8(r, r[4] + kLayout, (r[1] + 1) & 1);
            r[0] = kSoundPage;
            FEN_CALL_NTH(SndPlayFromIdTable, 7);
            r[0] = fen::LdS8(r, r[4] + kKeysWindow);
            FEN_CALL(DlgA488DrawKeyboard);
            r[0] = 1;
            FEN_CALL(DlgA488SelectDefaultKey);
        }
        r[0] = 0;
    } else if (r[5] == kKeyStart) {
        r[0] = kSoundCursor;
        FEN_CALL_NTH(SndPlayFromIdTable, 8);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kSelectedKey, kStartKey);
        r[0] = 0;
    }
    r[fen::SP] += kUpdateFrame;
    FEN_POP_RETURN(kR4ToR8);
}

// One step of the close sequence: three waits, the windows' closing state,
// their close, the release. 1 once closed (or when none is open).
FEN_FUNC(DlgA488Close) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, kCloseGlobals);
    r[4] = fen::Ld32(r, r[5] + kOpenWork);
    if (r[4] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    r[1] = fen::LdS16(r, r[4] + kCloseStep);
    if (r[1] == kCloseWindowsStep) {
        r[0] = fen::LdS8(r, r[4] + kTextWindow);
        FEN_CALL_NTH(WinKindHSetA, 1);
        r[0] = fen::LdS8(r, r[4] + kKeysWindow);
        FEN_CALL_NTH(WinKindHSetA, 2);
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kThirdWindow);
        if (r[0] != fen::Sext8(kNoWindow)) FEN_CALL_NTH(WinKindHSetA, 3);
        FEN_CYCLES(2);
        fen::St16(r, r[4] + kCloseStep, kCloseWindowsStep + 1);
        r[0] = 0;
    } else if (r[1] == kCloseWindowsStep + 1) {
        r[0] = fen::LdS8(r, r[4] + kTextWindow);
        FEN_CALL_NTH(WinKindHClose, 1);
        r[0] = fen::LdS8(r, r[4] + kKeysWindow);
        FEN_CALL_NTH(WinKindHClose, 2);
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kThirdWindow);
        if (r[0] != fen::Sext8(kNoWindow)) FEN_CALL_NTH(WinKindHClose, 3);
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kThirdWindow, kNoWindow);
        fen::St16(r, r[4] + kCloseStep, kCloseFreeStep);
        r[0] = 0;
    } else if (r[1] == kCloseFreeStep) {
        r[0] = r[4];
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[5] + kOpenWork, 0);
        r[0] = 1;
    } else {
        fen::St16(r, r[4] + kCloseStep, r[1] + 1);
        r[0] = 0;
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// The entered text, valid until the last close step.
FEN_FUNC(DlgA488Result) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, WorkAt(r, kResultGlobals) + kTextPtr);
    FEN_RETURN_LR();
}
