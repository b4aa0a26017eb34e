// The character-entry dialog's drawing: the key labels of the current layout
// into the keyboard window, and the title and the text into the text-field
// window, each redrawn whole.
#include "game/main/dialogs/common.h"

using namespace dialogs;
using namespace dialogs::keyboard;

namespace {
constexpr u32 kKeysGlobals = 0x02037F10, kEndMarker = 0x02037F14, kHighestSpecial = 0x02037F18,
              kLabelTable = 0x02037F1C, kRefusedBlank = 0x02037F20, kRefusedChar = 0x02037F24,
              kAcceptedBlank = 0x02037F28, kAcceptedChar = 0x02037F2C;
constexpr u32 kGroupColours = 0x020383DC, kFieldGlobals = 0x020383E0, kCellsLong = 0x020383E4, kCellsSix = 0x020383E8,
              kTextX = 0x020383EC, kTextY = 0x020383F0, kNameTooWide = 0x020383F4, kNameNormal = 0x020383F8;
constexpr u32 kCopyById = 0x020258C0;
constexpr u32 kLabelBytes = 88, kLabelEntryBytes = 6, kLabelText = 2, kLabelHighlighted = 4;
constexpr u32 kKeyCellWidth = 12, kInsertTextBase = 29, kActiveInLayout1 = 12;
constexpr u32 kRefused = 255, kBlankChar = 0x20, kStarChar = 0x2A, kFirstCapital = 0x41, kLastCapital = 0x5A;
constexpr u32 kColourMain = 68, kColourGroup = 67, kColourRule = 23, kNameWidthLimit = 60;
constexpr u32 kFieldBuffer = 8, kFieldFrame = 8 + 256;
} // namespace

// Redraws the key labels of the current layout into the keyboard window.
FEN_FUNC(DlgA488DrawKeyboard) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kLabelBytes;
    r[4] = r[0];
    FEN_CALL(WindowClearContent);
    FEN_CYCLES(6);
    r[5] = fen::Ld32(r, fen::Ld32(r, kKeysGlobals) + kOpenWork);
    r[6] = fen::Ld8(r, r[5] + kLayout);
    r[7] = r[6] <= 1 ? 1 : r[6] == 2 ? 3 : 0; // the first key drawn
    for (; r[7] < kKeyCount; r[7]++) {
        FEN_CYCLES(10);
        r[8] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kKeysGlobals) + kLayoutTable) + 4 * r[6]) + kKeyBytes * r[7];
        r[9] = fen::Ld16(r, r[8] + kKeyCode);
        if (r[9] == fen::Ld32(r, kEndMarker) || r[9] == kCodeBlank) continue;
        if (r[9] > 0xFF && r[9] <= fen::Ld32(r, kHighestSpecial)) {
            // A special key: its label text by id.
            r[10] = r[6] == 0 ? kCodeLayout0 : r[6] == 1 ? fen::Ld32(r, kEndMarker) - kActiveInLayout1 : 0;
            for (r[11] = fen::Ld32(r, kLabelTable); fen::Ld16(r, r[11]) != 0 && fen::Ld16(r, r[11]) != r[9];
                 r[11] += kLabelEntryBytes)
                FEN_CYCLES(4);
            r[1] = kNone;
            if (r[9] == fen::Ld32(r, kHighestSpecial))
                r[1] = r[9] + kInsertTextBase + (fen::Ld8(r, r[5] + kInsert) == 0 ? 1 : 0);
            else if (fen::Ld16(r, r[11]) != 0)
                r[1] = fen::Ld16(r, r[11] + (r[9] == r[10] ? kLabelHighlighted : kLabelText));
            if (r[1] != kNone) {
                r[0] = r[fen::SP];
                FEN_CALL_ADDRESS_NTH(fen::Ld32(r, kCopyById), 1);
            }
        } else {
            // A character, refused where the layout or the mode does not take it.
            r[9] &= 0xFF;
            r[10] = 0;
            if (fen::Ld32(r, r[5] + kMode) != 8 && r[6] == 2 && r[7] > 5) {
                r[0] = r[9];
                FEN_CALL(IdByteTableA);
                FEN_CYCLES(2);
                if (r[0] == kRefused) r[10] = 1;
            }
            FEN_CYCLES(6);
            if (fen::Ld32(r, r[5] + kMode) == 9 && (r[9] < kFirstCapital || r[9] > kLastCapital)) r[10] = 1;
            r[0] = r[fen::SP];
            if (r[9] == kBlankChar) {
                r[1] = fen::Ld32(r, r[10] != 0 ? kRefusedBlank : kAcceptedBlank);
                FEN_CALL_NTH(DlgA488Format, 1);
            } else {
                r[1] = fen::Ld32(r, r[10] != 0 ? kRefusedChar : kAcceptedChar);
                r[2] = r[9];
                FEN_CALL_NTH(DlgA488Format, 2);
            }
        }
        r[0] = r[fen::SP];
        FEN_CALL(Veneer265a8);
        FEN_CYCLES(8);
        r[1] = S(r[0]) <= S(kKeyCellWidth) ? fen::DivS32(kKeyCellWidth - r[0], 2) : 0;
        r[1] += fen::Ld8(r, r[8] + kKeyPosX);
        r[2] = fen::Ld8(r, r[8] + kKeyPosY);
        r[0] = r[4];
        r[3] = r[fen::SP];
        FEN_CALL(TextDrawString);
    }
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += kLabelBytes;
    FEN_POP_RETURN(kR4ToR11);
}

// Formats into a buffer with no size limit.
FEN_FUNC(DlgA488Format) { return PrintFormatVariadic(f, r); }

// Redraws the title and the text of the text-field window, by mode.
FEN_FUNC(DlgA488DrawTextField) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFieldFrame;
    r[4] = r[0];
    r[0] = fen::Ld32(r, kGroupColours);
    r[11] = fen::Ld8(r, r[0]) | fen::Ld8(r, r[0] + 1) << 8; // the two underline colours
    FEN_CALL(DlgA488MeasureText);
    r[0] = r[4];
    FEN_CALL(WindowClearContent);
    FEN_CYCLES(6);
    r[5] = fen::Ld32(r, fen::Ld32(r, kFieldGlobals) + kOpenWork);
    r[6] = fen::Ld32(r, r[5] + kMode);
    if (r[6] == 7) fen::St16(r, r[5] + kTitle, 0);
    r[1] = fen::Ld16(r, r[5] + kTitle);
    if (r[1] != 0) {
        r[0] = r[fen::SP] + kFieldBuffer;
        FEN_CALL_ADDRESS(fen::Ld32(r, kCopyById));
        r[0] = r[fen::SP] + kFieldBuffer;
        FEN_CALL(Veneer265a8);
        r[7] = r[0];
        r[0] = r[4];
        FEN_CALL(WindowSlotAddress);
        FEN_CYCLES(6);
        r[1] = fen::DivS32(8 * fen::Ld8(r, r[0] + kSlotWidth) - r[7], 2);
        r[0] = r[4];
        r[2] = 0;
        r[3] = r[fen::SP] + kFieldBuffer;
        FEN_CALL_NTH(TextDrawString, 1);
    }
    FEN_CYCLES(4);
    r[8] = r[6] == 5 || r[6] == 7 || r[6] == 8 ? 54 : 34;
    r[9] = 0; // too wide
    if (r[6] <= 3) {
        r[0] = r[5] + kText;
        r[1] = fen::Ld8(r, r[5] + kMaxLength);
        FEN_CALL(DlgA488TextWidth);
        FEN_CYCLES(2);
        r[9] = S(r[0]) > S(kNameWidthLimit) ? 1 : 0;
    }
    for (r[7] = 0; r[7] < r[8]; r[7]++) {
        FEN_CYCLES(12);
        r[10] = fen::Ld8(r, r[5] + kText + r[7]);
        if (r[10] == kBlankChar && (r[6] <= 4 || r[6] == 6 || r[6] == 9)) r[10] = 0;
        switch (r[6]) {
        case 4:
        case 9:
            if (r[10] != 0) {
                fen::OutArg(r, 0, kColourMain);
                r[0] = r[4];
                r[1] = fen::LdS16(r, r[5] + kOffsets) + fen::Ld8(r, fen::Ld32(r, kTextX) + r[6]);
                r[2] = fen::Ld8(r, fen::Ld32(r, kTextY) + r[6]);
                r[3] = r[10];
                FEN_CALL_NTH(TextDrawInWindow, 1);
            }
            FEN_CYCLES(6);
            fen::OutArg(r, 0, kColourRule);
            r[0] = r[4];
            r[1] = fen::LdS16(r, r[5] + kOffsets) + fen::Ld8(r, fen::Ld32(r, kTextX) + r[6]);
            r[2] = fen::Ld8(r, fen::Ld32(r, kTextY) + r[6]) + 12;
            r[3] = 12;
            FEN_CALL_NTH(TextDrawRule, 1);
            break;
        case 5:
        case 8:
        case 6: {
            // Groups of six (rows of 18), or five, seven and five (rows of 17).
            u32 inRow;
            fen::DivU32(r[7], r[6] == 6 ? 17 : 18, &inRow);
            r[3] = r[6] == 6 ? (inRow >= 5 && inRow < 12 ? 1 : 0) : (fen::DivU32(inRow, 6) == 1 ? 1 : 0);
            r[2] = fen::Ld32(r, r[6] == 6 ? kCellsSix : kCellsLong) + 4 * r[7]; // the cell
            fen::St32(r, r[fen::SP] + 4, r[3]);
            fen::St32(r, r[fen::SP] + kFieldBuffer, r[2]);
            if (r[10] != 0) {
                fen::OutArg(r, 0, r[3] != 0 ? kColourGroup : kColourMain);
                r[0] = r[4];
                r[1] = fen::Ld16(r, r[2]);
                r[2] = fen::Ld16(r, r[2] + 2);
                r[3] = r[10];
                FEN_CALL_NTH(TextDrawInWindow, 2);
            }
            FEN_CYCLES(8);
            r[2] = fen::Ld32(r, r[fen::SP] + kFieldBuffer);
            fen::OutArg(r, 0, fen::Lsr(r[11], 8 * fen::Ld32(r, r[fen::SP] + 4)) & 0xFF);
            r[0] = r[4];
            r[1] = fen::Ld16(r, r[2]) - 1;
            r[2] = fen::Ld16(r, r[2] + 2) + 12;
            r[3] = 12;
            FEN_CALL_NTH(TextDrawRule, 2);
            break;
        }
        case 7: {
            // Asterisks for empty positions; blanks are not drawn.
            if (r[10] == 0) r[10] = kStarChar;
            if (r[10] == kBlankChar) break;
            const u32 cells = fen::Ld32(r, kCellsLong);
            fen::OutArg(r, 0, kColourMain);
            r[0] = r[4];
            r[1] = fen::Ld16(r, cells + 4 * r[7]);
            r[2] = fen::Ld16(r, cells + 4 * (18 * fen::DivU32(r[7], 18)) + 2);
            r[3] = r[10];
            FEN_CALL_NTH(TextDrawInWindow, 3);
            break;
        }
        default:
            // A short name: each character with the normal or the too-wide format.
            r[0] = r[fen::SP] + kFieldBuffer;
            r[2] = r[10];
            if (r[9] != 0) {
                r[1] = fen::Ld32(r, kNameTooWide);
                FEN_CALL(DlgA488Format);
            } else {
                r[1] = fen::Ld32(r, kNameNormal);
                FEN_CALL(StrPrintFormat);
            }
            FEN_CYCLES(6);
            r[0] = r[4];
            r[1] = fen::LdS16(r, r[5] + kOffsets + 2 * r[7]) + fen::Ld8(r, fen::Ld32(r, kTextX) + r[6]);
            r[2] = fen::Ld8(r, fen::Ld32(r, kTextY) + r[6]);
            r[3] = r[fen::SP] + kFieldBuffer;
            FEN_CALL_NTH(TextDrawString, 2);
            FEN_CYCLES(6);
            fen::OutArg(r, 0, kColourRule);
            r[0] = r[4];
            r[1] = fen::LdS16(r, r[5] + kOffsets) + fen::Ld8(r, fen::Ld32(r, kTextX) + r[6]);
            r[2] = fen::Ld8(r, fen::Ld32(r, kTextY) + r[6]) + 12;
            r[3] = kNameWidthLimit;
            FEN_CALL_NTH(TextDrawRule, 3);
            break;
        }
    }
    FEN_CYCLES(4);
    if (r[6] == 7) {
        fen::OutArg(r, 0, r[11] & 0xFF);
        r[0] = r[4];
        r[1] = 3;
        r[2] = 29;
        r[3] = 234;
        FEN_CALL_NTH(TextDrawRule, 4);
    }
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += kFieldFrame;
    FEN_POP_RETURN(kR4ToR11);
}
