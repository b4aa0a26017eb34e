// The shown line of a record: the id's name decorated by the game's format
// strings (count, amount, marks, wraps) and an optional value column.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
// Format strings, each the address held in its pool word.
constexpr u32 kFmtCountAlt = 0x0200D60C, kFmtCountPlain = 0x0200D610, kFmtNameAlt = 0x0200D614,
              kFmtNamePlain = 0x0200D618, kFmtValueClassAlt = 0x0200D61C, kFmtAmountAlt = 0x0200D620,
              kFmtAmountPlain = 0x0200D624, kFmtClass15Alt = 0x0200D628, kFmtWrapMarked = 0x0200D62C,
              kFmtWrapAsked = 0x0200D630, kFmtColumnPadded = 0x0200D764, kFmtColumnPlain = 0x0200D768;
constexpr u32 kDigitsRecordPool = 0x0200D814, kDivisorsPool = 0x0200D818;

// NameFormatSpec: {u32 mode, u8 mark, -, s16 column argument, u8 show count}.
constexpr u32 kSpecMode = 0, kSpecMark = 4, kSpecColumnArg = 6, kSpecShowCount = 8;
constexpr u32 kNameBytes = 80;
constexpr u32 kFlagShowValue = 0x02, kFlagWrapped = 0x08, kFlagMarked = 0x10;
constexpr u32 kMarkByte = 4, kMarkWrapped = 0x35, kMarkPlain = 0x32;
constexpr u32 kDivisors = 5, kDigitFiller = 127;

// Frame of GameRecFormatName: the name buffer N and the amount text.
constexpr u32 kFrameName = 0, kFrameAmount = kNameBytes, kFrameBytes = 2 * kNameBytes;
} // namespace

// The record's name line into dst: 1 when the value column was added in mode 1 or 3.
FEN_FUNC(GameRecFormatName) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[11] = fen::InArg<u8>(r, f, 0); // wrap request
    r[8] = fen::LdS16(r, r[5] + kGameRecId);
    r[0] = r[8];
    FEN_CALL(Rec16Byte4Cur);
    FEN_CYCLES(4);
    r[9] = r[0];
    r[0] = r[8];
    FEN_CALL(Rec16NameText);
    FEN_CYCLES(6);
    r[10] = r[0];
    const u32 n = r[fen::SP] + kFrameName;
    const bool showCount = r[6] != 0 && fen::Ld8(r, r[6] + kSpecShowCount) != 0;
    r[0] = n;
    if (r[9] == 0 || r[9] == 1) {
        if (showCount) {
            FEN_CYCLES(4);
            r[1] = fen::Ld32(r, r[7] != 0 ? kFmtCountAlt : kFmtCountPlain), r[2] = r[10],
            r[3] = fen::Ld16(r, r[5] + kGameRecValue);
            FEN_CALL_NTH(StrPrintFormatC, 1);
        } else {
            FEN_CYCLES(3);
            r[1] = fen::Ld32(r, r[7] != 0 ? kFmtNameAlt : kFmtNamePlain), r[2] = r[10];
            FEN_CALL_NTH(StrPrintFormatC, 2);
        }
    } else if (r[9] >= 12 && r[9] <= 14) {
        FEN_CYCLES(3);
        if (r[7] != 0) {
            r[1] = fen::Ld32(r, kFmtValueClassAlt), r[2] = r[10];
            FEN_CALL_NTH(StrPrintFormatC, 3);
        } else {
            r[1] = r[10];
            FEN_CALL_NTH(StrCopy, 1);
        }
    } else if (r[8] == gamestate::kIdSettled) {
        FEN_CYCLES(3);
        r[0] = r[5];
        FEN_CALL(GameRecCalc);
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = r[fen::SP] + kFrameAmount;
        FEN_CALL(TextVeneer238e0);
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + kFrameName;
        r[1] = fen::Ld32(r, r[7] != 0 ? kFmtAmountAlt : kFmtAmountPlain), r[2] = r[fen::SP] + kFrameAmount;
        FEN_CALL_NTH(StrPrintFormatC, 4);
    } else if (r[9] == 15) {
        FEN_CYCLES(3);
        if (r[7] != 0) {
            r[1] = fen::Ld32(r, kFmtClass15Alt), r[2] = r[10];
            FEN_CALL_NTH(StrPrintFormatC, 5);
        } else {
            r[1] = r[10];
            FEN_CALL_NTH(StrCopy, 2);
        }
    } else {
        FEN_CYCLES(3);
        if (r[7] != 0) {
            r[1] = fen::Ld32(r, kFmtNameAlt), r[2] = r[10];
            FEN_CALL_NTH(StrPrintFormatC, 6);
        } else {
            r[1] = r[10], r[2] = kNameBytes;
            FEN_CALL_NTH(StrCopyN, 1);
        }
    }

    // Wraps: a marked record always, else when the caller asks; the wrapped
    // text goes back into N.
    FEN_CYCLES(4);
    r[10] = 0; // wrapped
    if (fen::Ld8(r, r[5] + kGameRecFlags) & kFlagWrapped) {
        FEN_CYCLES(3);
        r[0] = r[4], r[1] = fen::Ld32(r, kFmtWrapMarked), r[2] = r[fen::SP] + kFrameName;
        FEN_CALL_NTH(StrPrintFormatC, 7);
        FEN_CYCLES(3);
        r[0] = r[fen::SP] + kFrameName, r[1] = r[4], r[2] = kNameBytes;
        FEN_CALL_NTH(StrCopyN, 2);
        r[10] = 1;
    } else if (r[11] != 0) {
        FEN_CYCLES(3);
        r[0] = r[4], r[1] = fen::Ld32(r, kFmtWrapAsked), r[2] = r[fen::SP] + kFrameName;
        FEN_CALL_NTH(StrPrintFormatC, 8);
        FEN_CYCLES(3);
        r[0] = r[fen::SP] + kFrameName, r[1] = r[4], r[2] = kNameBytes;
        FEN_CALL_NTH(StrCopyN, 3);
    }

    FEN_CYCLES(3);
    if (r[6] == 0) {
        r[0] = r[4], r[1] = r[fen::SP] + kFrameName, r[2] = kNameBytes;
        FEN_CALL_NTH(StrCopyN, 4);
        FEN_CYCLES(2);
        r[0] = 0;
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kR4ToR11);
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[6] + kSpecMark) != 0 && (fen::Ld8(r, r[5] + kGameRecFlags) & kFlagMarked))
        fen::St8(r, r[fen::SP] + kFrameName + kMarkByte, r[10] != 0 ? kMarkWrapped : kMarkPlain);
    r[1] = fen::Ld32(r, r[6] + kSpecMode);
    if (r[1] != 1 && r[1] != 3) {
        FEN_CYCLES(3);
        r[0] = r[4], r[1] = r[fen::SP] + kFrameName, r[2] = r[5], r[3] = r[6];
        FEN_CALL_NTH(GameRecNameAppendValue, 1);
        FEN_CYCLES(2);
        r[0] = 0;
    } else if (fen::Ld8(r, r[5] + kGameRecFlags) & kFlagShowValue) {
        FEN_CYCLES(3);
        r[0] = r[4], r[1] = r[fen::SP] + kFrameName, r[2] = r[5], r[3] = r[6];
        FEN_CALL_NTH(GameRecNameAppendValue, 2);
        FEN_CYCLES(2);
        r[0] = 1;
    } else {
        FEN_CYCLES(3);
        r[0] = r[4], r[1] = r[fen::SP] + kFrameName, r[2] = kNameBytes;
        FEN_CALL_NTH(StrCopyN, 5);
        FEN_CYCLES(2);
        r[0] = 0;
    }
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4ToR11);
}

namespace {
template <u32 Self>
fen::Flow FormatNameStyle(fen::Frame& f, u32* r, u32 alt) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    fen::OutArg(r, 0, 0); // no wrap asked for
    r[3] = alt;
    FEN_CALL(GameRecFormatName);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR3);
}
} // namespace

// The name line in the alternative style, no wrap.
FEN_FUNC(GameRecFormatNameA) { return FormatNameStyle<GameRecFormatNameA_routine.address>(f, r, 1); }

// The name line in the plain style, no wrap.
FEN_FUNC(GameRecFormatNameB) { return FormatNameStyle<GameRecFormatNameB_routine.address>(f, r, 0); }

// The name line of a bare id, as a record holding one of it.
FEN_FUNC(IdNameWithValue) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kNameBytes + 8; // name buffer, then the record
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[0] = r[5];
    FEN_CALL(Rec16NameText);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = r[fen::SP];
    r[2] = kNameBytes;
    FEN_CALL(StrCopyN);
    FEN_CYCLES(4);
    r[0] = r[fen::SP] + kNameBytes, r[1] = r[5], r[2] = 0, r[3] = 0;
    FEN_CALL(GameRecInit);
    FEN_CYCLES(6);
    fen::St16(r, r[fen::SP] + kNameBytes + kGameRecValue, 1);
    r[0] = r[4], r[1] = r[fen::SP], r[2] = r[fen::SP] + kNameBytes, r[3] = r[6];
    FEN_CALL(GameRecNameAppendValue);
    FEN_CYCLES(2);
    r[fen::SP] += kNameBytes + 8;
    FEN_POP_RETURN(kR4ToR6);
}

// The name with the value the format record's mode asks for, when that value is not 0.
FEN_FUNC(GameRecNameAppendValue) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 16; // the fifth print argument at +0, the digits at +8
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    if (r[7] == 0) {
        FEN_CYCLES(3);
        r[0] = r[4], r[1] = r[5], r[2] = kNameBytes;
        FEN_CALL_NTH(StrCopyN, 1);
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(3);
    r[0] = r[6];
    switch (fen::Ld32(r, r[7] + kSpecMode)) {
    case 1:
    case 2: FEN_CALL(GameRecValueA); break;
    case 3:
    case 4: FEN_CALL(GameRecValueB); break;
    default: // 0, and any mode above 4
        r[0] = 0;
        break;
    }
    FEN_CYCLES(3);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[0] = r[4], r[1] = r[5], r[2] = kNameBytes;
        FEN_CALL_NTH(StrCopyN, 2);
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4ToR7);
    }
    r[1] = r[fen::SP] + 8;
    if (fen::LdS16(r, r[7] + kSpecColumnArg) != 0) {
        FEN_CYCLES(2);
        r[2] = 1;
        FEN_CALL_NTH(NumberToDigits, 1);
        FEN_CYCLES(6);
        fen::OutArg(r, 0, r[fen::SP] + 8);
        r[0] = r[4], r[1] = fen::Ld32(r, kFmtColumnPadded), r[2] = r[5], r[3] = fen::LdS16(r, r[7] + kSpecColumnArg);
        FEN_CALL_NTH(StrPrintFormatC, 1);
    } else {
        FEN_CYCLES(2);
        r[2] = 0;
        FEN_CALL_NTH(NumberToDigits, 2);
        FEN_CYCLES(5);
        r[0] = r[4], r[1] = fen::Ld32(r, kFmtColumnPlain), r[2] = r[5], r[3] = r[fen::SP] + 8;
        FEN_CALL_NTH(StrPrintFormatC, 2);
    }
    FEN_CYCLES(1);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4ToR7);
}

// Digits of a value with the game's digit characters and five place values,
// largest first; a leading place prints the filler 127 (not counted) when padded.
FEN_FUNC(NumberToDigits) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR9 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[7] = fen::Ld32(r, fen::Ld32(r, kDigitsRecordPool) + 4); // digit characters
    r[8] = fen::Ld32(r, kDivisorsPool);
    r[9] = 0;  // count
    r[12] = 0; // started
    for (r[3] = 0; r[3] < kDivisors; r[3]++) {
        FEN_CYCLES(4);
        r[2] = fen::Ld32(r, r[8] + 4 * r[3]);
        r[1] = 0; // q
        while (S(r[4]) >= S(r[2])) {
            FEN_CYCLES(4);
            r[4] -= r[2];
            r[1]++;
        }
        if (r[1] > 9) r[1] = 9;
        FEN_CYCLES(4);
        if (r[1] != 0) {
            fen::St8(r, r[5]++, fen::Ld8(r, r[7] + r[1]));
            r[12] = 1;
            r[9]++;
        } else if (r[12] != 0) {
            fen::St8(r, r[5]++, fen::Ld8(r, r[7]));
            r[9]++;
        } else if (r[6] != 0) {
            fen::St8(r, r[5]++, kDigitFiller);
        }
    }
    FEN_CYCLES(5);
    fen::St8(r, r[5]++, fen::Ld8(r, r[7] + r[4]));
    fen::St8(r, r[5], 0);
    r[0] = r[9] + 1;
    FEN_POP_RETURN(kR4ToR9);
}

// Formatted print with no size limit: the register arguments are spilled next
// to the caller's stack arguments so the walk runs on into them.
FEN_FUNC(StrPrintFormatC) {
    FEN_CYCLES(8);
    fen::Push(r, kR0ToR3);
    fen::Push(r, kR3 | kLr);
    r[2] = r[fen::SP] + 16; // the saved r2: the first variable argument
    FEN_CALL(StrPrintFormatV);
    FEN_CYCLES(4);
    fen::Pop(r, kR3 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}
