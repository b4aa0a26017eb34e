// The character-entry dialog's key actions: the default key after a layout
// switch, pressing the selected key (typing, layouts, insert mode, back,
// confirm) and deleting a character.
#include "game/main/dialogs/layout.h"

using namespace dialogs;
using namespace dialogs::keyboard;

namespace {
constexpr u32 kDefaultKeyGlobals = 0x020384A8, kPressGlobals = 0x02038900, kDeleteGlobals = 0x02038A50;
constexpr u32 kRefused = 255, kBlankChar = 0x20, kFirstCapital = 0x41, kLastCapital = 0x5A;
constexpr u32 kNameWidthLimit = 60, kFirstRowEnd = 17, kSecondRow = 18, kLastKeyAfterTyping = 5;
constexpr u32 kModeRows = 7, kModeLetter = 9, kModeCode = 8;
constexpr u32 kEndedEmpty = 2, kEndedText = 3;

u32 WorkAt(u32* r, u32 globalsPool) { return fen::Ld32(r, fen::Ld32(r, globalsPool) + kOpenWork); }
} // namespace

// After a layout switch, unrestricted layouts 0 and 1 select their default key.
FEN_FUNC(DlgA488SelectDefaultKey) {
    FEN_CYCLES(6);
    r[1] = WorkAt(r, kDefaultKeyGlobals);
    if (fen::Ld8(r, r[1] + kRestricted) == 0 && r[0] != 0) {
        FEN_CYCLES(3);
        r[2] = fen::Ld8(r, r[1] + kLayout);
        if (r[2] == 0)
            fen::St8(r, r[1] + kSelectedKey, 1);
        else if (r[2] == 1)
            fen::St8(r, r[1] + kSelectedKey, 2);
    }
    FEN_RETURN_LR();
}

// Carries out the selected key of the current layout: 0 the dialog goes on,
// 2 it ended without a text, 3 it ended with a text.
FEN_FUNC(DlgA488PressKey) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = WorkAt(r, kPressGlobals);
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kPressGlobals) + kLayoutTable) + 4 * fen::Ld8(r, r[4] + kLayout));
    r[5] = fen::Ld16(r, r[0] + kKeyBytes * fen::Ld8(r, r[4] + kSelectedKey) + kKeyCode);
    r[6] = fen::Ld32(r, r[4] + kMode);
    if (r[5] == kCodeLayout0 || r[5] == kCodeLayout1) {
        FEN_CYCLES(4);
        r[7] = r[5] - kCodeLayout0;
        if (fen::Ld8(r, r[4] + kLayout) == r[7]) {
            r[0] = kSoundRefused;
            FEN_CALL_NTH(SndPlayFromIdTable, 1);
        } else {
            r[0] = kSoundConfirm;
            FEN_CALL_NTH(SndPlayFromIdTable, 2);
            FEN_CYCLES(3);
            fen::St8(r, r[4] + kLayout, r[7]);
            r[0] = fen::LdS8(r, r[4] + kKeysWindow);
            FEN_CALL_NTH(DlgA488DrawKeyboard, 1);
            r[0] = 1;
            FEN_CALL_NTH(DlgA488SelectDefaultKey, 1);
        }
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR8);
    }
    if (r[5] == kCodeBack) {
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[4] + kTextWindow);
        FEN_CALL_NTH(DlgA488DrawTextField, 1);
        FEN_CALL(DlgA488DeleteChar);
        FEN_CYCLES(3);
        r[0] = r[0] != 0 && r[6] == kModeCode ? kEndedEmpty : 0;
        FEN_POP_RETURN(kR4ToR8);
    }
    if (r[5] == kCodeInsert) {
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kInsert, fen::Ld8(r, r[4] + kInsert) == 0 ? 1 : 0);
        r[0] = kSoundPage;
        FEN_CALL_NTH(SndPlayFromIdTable, 3);
        r[0] = 0;
        FEN_CALL_NTH(DlgA488SelectDefaultKey, 2);
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kKeysWindow);
        FEN_CALL_NTH(DlgA488DrawKeyboard, 2);
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR8);
    }
    if (r[5] == kCodeConfirm) {
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[4] + kCooldown) != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4ToR8);
        }
        FEN_CALL_NTH(DlgA488TextLength, 1);
        FEN_CYCLES(3);
        r[7] = r[0]; // the length
        if (r[6] == kModeRows && S(r[7]) >= 1 && S(r[7]) <= S(kFirstRowEnd)) {
            // An unfinished first row is padded and the cursor goes to the second row.
            r[0] = kSoundRefused;
            FEN_CALL_NTH(SndPlayFromIdTable, 4);
            for (r[1] = r[7]; S(r[1]) <= S(kFirstRowEnd); r[1]++) {
                FEN_CYCLES(4);
                if (fen::Ld8(r, r[4] + kText + r[1]) == 0) fen::St8(r, r[4] + kText + r[1], kBlankChar);
            }
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kCursor, kSecondRow);
            FEN_CALL_NTH(DlgA488MeasureText, 1);
            r[0] = fen::LdS8(r, r[4] + kTextWindow);
            FEN_CALL_NTH(DlgA488DrawTextField, 2);
            r[0] = 0;
            FEN_POP_RETURN(kR4ToR8);
        }
        FEN_CYCLES(8);
        r[8] = fen::Ld8(r, r[4] + kDefault) != 0 ? 1 : 0;               // has default
        r[5] = r[6] == kModeCode ? 0 : fen::Ld8(r, r[4] + kRestricted); // strict
        r[1] = fen::Ld8(r, r[4] + kMaxLength);
        if (r[7] != 0 && r[5] != 0 && r[7] != r[1]) {
            r[0] = kSoundRefused;
            FEN_CALL_NTH(SndPlayFromIdTable, 5);
            r[0] = kEndedText;
            FEN_POP_RETURN(kR4ToR8);
        }
        if ((r[8] == 0 && r[7] == 0) || (r[5] != 0 && r[7] != r[1])) {
            r[0] = kSoundRefused;
            FEN_CALL_NTH(SndPlayFromIdTable, 6);
            r[0] = kEndedEmpty;
            FEN_POP_RETURN(kR4ToR8);
        }
        FEN_CALL(DlgA488IsNameMode);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[4] + kText;
            r[1] = fen::Ld8(r, r[4] + kMaxLength);
            FEN_CALL(DlgA488TextWidth);
            FEN_CYCLES(2);
            if (S(r[0]) > S(kNameWidthLimit)) {
                r[0] = kSoundRefused;
                FEN_CALL_NTH(SndPlayFromIdTable, 7);
                r[0] = 0;
                FEN_POP_RETURN(kR4ToR8);
            }
        }
        r[0] = kSoundConfirm;
        FEN_CALL_NTH(SndPlayFromIdTable, 8);
        FEN_CYCLES(2);
        if (r[8] != 0 && r[7] == 0) {
            r[0] = r[4] + kText;
            r[1] = r[4] + kDefault;
            FEN_CALL(TextCopy);
        }
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kSavedPtr);
        r[1] = r[4] + kText;
        r[2] = fen::Ld8(r, r[4] + kMaxLength);
        FEN_CALL(MemCopy8);
        r[0] = kEndedText;
        FEN_POP_RETURN(kR4ToR8);
    }
    // A character: the low byte of the code.
    FEN_CYCLES(4);
    r[5] &= 0xFF;
    if (fen::Ld8(r, r[4] + kRestricted) == 1 && r[6] != kModeCode) {
        r[0] = r[5];
        FEN_CALL(IdByteTableA);
        FEN_CYCLES(2);
        if (r[0] == kRefused) {
            r[0] = kSoundRefused;
            FEN_CALL_NTH(SndPlayFromIdTable, 9);
            r[0] = 0;
            FEN_POP_RETURN(kR4ToR8);
        }
    }
    FEN_CYCLES(3);
    if (r[6] == kModeLetter && (r[5] < kFirstCapital || r[5] > kLastCapital)) {
        r[0] = kSoundRefused;
        FEN_CALL_NTH(SndPlayFromIdTable, 10);
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR8);
    }
    FEN_CYCLES(5);
    r[7] = fen::Ld8(r, r[4] + kCursor);
    r[8] = fen::Ld8(r, r[4] + kMaxLength);
    if (fen::Ld8(r, r[4] + kInsert) == 1) {
        // Insert mode: the characters from the cursor move one place right.
        if (r[6] == kModeRows && r[7] <= kFirstRowEnd - 1) {
            for (r[1] = kFirstRowEnd - 1; S(r[1]) >= S(r[7]); r[1]--) {
                FEN_CYCLES(4);
                fen::St8(r, r[4] + kText + r[1] + 1, fen::Ld8(r, r[4] + kText + r[1]));
            }
        } else if (!(r[6] == kModeRows && r[7] == kFirstRowEnd)) {
            for (r[1] = r[8] - 2; S(r[1]) >= S(r[7]); r[1]--) {
                FEN_CYCLES(4);
                fen::St8(r, r[4] + kText + r[1] + 1, fen::Ld8(r, r[4] + kText + r[1]));
            }
        }
    }
    FEN_CYCLES(5);
    fen::St8(r, r[4] + kText + r[7], r[5]);
    if (S(r[7]) < S(r[8] - 1))
        fen::St8(r, r[4] + kCursor, r[7] + 1);
    else
        fen::St8(r, r[4] + kSelectedKey, kLastKeyAfterTyping);
    r[0] = kSoundConfirm;
    FEN_CALL_NTH(SndPlayFromIdTable, 11);
    FEN_CALL_NTH(DlgA488MeasureText, 2);
    r[0] = fen::LdS8(r, r[4] + kTextWindow);
    FEN_CALL_NTH(DlgA488DrawTextField, 3);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR8);
}

// Deletes the character under the text cursor, or the one before it when the
// cursor stands behind the text; 1 when there was nothing to delete.
FEN_FUNC(DlgA488DeleteChar) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = WorkAt(r, kDeleteGlobals);
    r[5] = fen::Ld8(r, r[4] + kCursor);
    if (fen::Ld8(r, r[4] + kText + r[5]) == 0) {
        FEN_CYCLES(2);
        if (r[5] == 0) {
            r[0] = kSoundRefused;
            FEN_CALL_NTH(SndPlayFromIdTable, 1);
            r[0] = 1;
            FEN_POP_RETURN(kR4ToR7);
        }
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kCursor, r[5] - 1);
        fen::St8(r, r[4] + kText + r[5] - 1, 0);
        r[0] = kSoundCancel;
        FEN_CALL_NTH(SndPlayFromIdTable, 2);
        r[0] = fen::LdS8(r, r[4] + kTextWindow);
        FEN_CALL_NTH(DlgA488DrawTextField, 1);
        FEN_CALL_NTH(DlgA488MeasureText, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CALL(DlgA488TextLength);
    FEN_CYCLES(6);
    r[6] = r[0] - 1; // the last position
    r[7] = 0;        // the fill
    if (fen::Ld32(r, r[4] + kMode) == kModeRows && r[5] <= kFirstRowEnd && S(r[6]) >= S(kFirstRowEnd)) {
        // The first row closes up on its own; the other rows stay.
        r[6] = kFirstRowEnd;
        r[7] = kBlankChar;
    }
    for (r[1] = r[5]; S(r[1]) < S(r[6]); r[1]++) {
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kText + r[1], fen::Ld8(r, r[4] + kText + r[1] + 1));
    }
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kText + r[6], r[7]);
    r[0] = kSoundCancel;
    FEN_CALL_NTH(SndPlayFromIdTable, 3);
    r[0] = fen::LdS8(r, r[4] + kTextWindow);
    FEN_CALL_NTH(DlgA488DrawTextField, 2);
    FEN_CALL_NTH(DlgA488MeasureText, 2);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR7);
}
