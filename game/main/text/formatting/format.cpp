// Formatting by text id, the 80-byte parameter block, the formatted-print
// wrappers, the tag-name matcher and the padded and digit-grouped numbers.
#include "game/main/text/records.h"

using namespace text;

namespace {
constexpr u32 kPaddedValueFormatPool = 0x02023784, kPaddedFormatPool = 0x02023788;
constexpr u32 kGroupedValueFormatPool = 0x020238C8, kGroupedFormatPool = 0x020238CC;
constexpr u32 kDigitBufferSize = 256;
// The digit-group separator is a printer tag the formatter passes through.
constexpr u8 kSeparator[4] = {'[', 'M', 'P', ']'};
constexpr u32 kGroupDigits = 3;
} // namespace

// Formats into dst without a size limit: r2, r3 and the caller's stack words
// form one argument list, so the four argument registers go onto the stack in
// front of the caller's words.
FEN_FUNC(TextPrintFormat) {
    FEN_CYCLES(6);
    fen::Push(r, kR0ToR3);
    fen::Push(r, kR3 | kLr);
    r[2] = r[fen::SP] + 16; // the pushed r2
    FEN_CALL(StrPrintFormatV);
    FEN_CYCLES(4);
    fen::Pop(r, kR3 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}
FEN_ALSO_AT(TextPrintFormat, 0x0202378C, kMainProgram, 0);

// The text of an id run through the tag formatter into dst.
FEN_FUNC(TextFormatById) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 4;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[3];
    r[0] = r[2];
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(7);
    r[2] = r[0];
    fen::OutArg(r, 0, fen::InArg(r, f, 0)); // the parameter block
    r[0] = r[4];
    r[1] = r[5];
    r[3] = r[6];
    FEN_CALL(TextTagFormat);
    FEN_CYCLES(3);
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4ToR7);
}

// 1 when the tag name in the source text is the keyword as a whole word.
FEN_FUNC(TextTagNameMatch) {
    FEN_CYCLES(3);
    for (;;) {
        FEN_CYCLES(6);
        const u32 k = fen::Ld8(r, r[1]++);
        const u32 c = fen::Ld8(r, r[0]++);
        if (k == 0) {
            r[0] = (c == 0 || c == ':' || c == ']') ? 1 : 0;
            FEN_RETURN_LR();
        }
        if (c == 0 || c != k) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
    }
}

// Clears the block; the speaker defaults to the fixed text of kind 6.
FEN_FUNC(ParamBlockInit) {
    FEN_CYCLES(20);
    fen::St32(r, r[0] + kParamSpeaker, kSpeakerDefault);
    for (u32 i = 0; i < 4; i++) fen::St32(r, r[0] + kParamNameCodes + 4 * i, 0);
    for (u32 i = 0; i < 5; i++) fen::St32(r, r[0] + kParamRefCodes + 4 * i, 0);
    for (u32 i = 0; i < 5; i++) fen::St32(r, r[0] + kParamValues + 4 * i, 0);
    for (u32 i = 0; i < 5; i++) fen::St32(r, r[0] + kParamStrings + 4 * i, 0);
    FEN_RETURN_LR();
}

// A copy of the caller's block, or a fresh one when there is none.
FEN_FUNC(ParamBlockCopyOrInit) {
    FEN_CYCLES(3);
    if (r[1] == 0) FEN_TAIL(ParamBlockInit);
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    for (u32 block = 0; block < kParamBlockSize / 16; block++) {
        FEN_CYCLES(5);
        for (u32 w = 0; w < 16; w += 4) fen::St32(r, r[0] + w, fen::Ld32(r, r[1] + w));
        r[0] += 16;
        r[1] += 16;
    }
    FEN_POP_RETURN(kR4);
}

// The value printed and padded to a field width.
FEN_FUNC(TextNumberPadded) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kDigitBufferSize;
    r[6] = r[0];
    r[5] = r[2];
    r[2] = r[1];
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, kPaddedValueFormatPool);
    FEN_CALL_NTH(TextPrintFormat_at_0202378C, 1);
    FEN_CYCLES(2);
    r[0] = r[fen::SP];
    FEN_CALL(StrLength);
    FEN_CYCLES(8);
    r[4] = r[0];
    if (static_cast<s32>(r[4]) > static_cast<s32>(r[5])) r[5] = r[4];
    r[0] = r[6];
    r[1] = fen::Ld32(r, kPaddedFormatPool);
    r[2] = r[5] - r[4];
    r[3] = r[fen::SP];
    FEN_CALL_NTH(TextPrintFormat_at_0202378C, 2);
    FEN_CYCLES(3);
    r[0] = r[6];
    r[fen::SP] += kDigitBufferSize;
    FEN_POP_RETURN(kR4ToR6);
}

// The value printed with a separator tag between groups of three digits and
// padded to a width counted in digit positions.
FEN_FUNC(TextNumberGrouped) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR10 | kLr);
    r[fen::SP] -= kDigitBufferSize;
    r[10] = r[0];
    r[9] = r[2]; // width
    r[2] = r[1];
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, kGroupedValueFormatPool);
    FEN_CALL_NTH(TextPrintFormat_at_0202378C, 1);
    FEN_CYCLES(2);
    r[0] = r[fen::SP];
    FEN_CALL(StrLength);
    FEN_CYCLES(4);
    r[4] = r[0]; // len
    r[0] = r[4] - 1;
    r[1] = kGroupDigits;
    FEN_CALL_NTH(HookDivS32, 1);
    FEN_CYCLES(3);
    r[5] = r[0]; // groups
    r[8] = 0;    // groups the width allows
    if (static_cast<s32>(r[9]) > 0) {
        FEN_CYCLES(5);
        if (static_cast<s32>(r[4]) > static_cast<s32>(r[9])) r[9] = r[4];
        r[0] = r[9] - 1;
        r[1] = kGroupDigits;
        FEN_CALL_NTH(HookDivS32, 2);
        FEN_CYCLES(1);
        r[8] = r[0];
    }
    if (static_cast<s32>(r[5]) > 0) {
        // In place from the end: the digits move right to make room.
        FEN_CYCLES(8);
        u32 read = r[fen::SP] + r[4] - 1;
        u32 write = r[fen::SP] + r[4] + 4 * r[5] - 1;
        fen::St8(r, write + 1, 0);
        u32 moved = 0, run = 0;
        while (moved < r[4]) {
            FEN_CYCLES(6);
            if (run == kGroupDigits) {
                for (u32 i = 0; i < 4; i++) fen::St8(r, write - 3 + i, kSeparator[i]);
                write -= 4;
                if (write == read) break;
                run = 0;
            }
            fen::St8(r, write, fen::Ld8(r, read));
            write--;
            read--;
            moved++;
            run++;
        }
    }
    FEN_CYCLES(2);
    if (static_cast<s32>(r[9]) < 1) {
        FEN_CYCLES(2);
        r[0] = r[10];
        r[1] = r[fen::SP];
        FEN_CALL(StrCopy);
    } else {
        FEN_CYCLES(6);
        r[0] = r[10];
        r[1] = fen::Ld32(r, kGroupedFormatPool);
        r[2] = (r[9] - r[4]) + (r[8] - r[5]);
        r[3] = r[fen::SP];
        FEN_CALL_NTH(TextPrintFormat_at_0202378C, 2);
    }
    FEN_CYCLES(3);
    r[0] = r[10];
    r[fen::SP] += kDigitBufferSize;
    FEN_POP_RETURN(kR4ToR10);
}

// Number veneers of the tag table: each fixes a field width and jumps to the
// number routine named by its literal word.
FEN_FUNC(TextNumberW5) {
    FEN_CYCLES(3);
    r[2] = 5;
    FEN_JUMP(fen::Ld32(r, 0x020238DC));
}
FEN_FUNC(TextNumberW7) {
    FEN_CYCLES(3);
    r[2] = 7;
    FEN_JUMP(fen::Ld32(r, 0x020238FC));
}
FEN_FUNC(TextNumberW0A) {
    FEN_CYCLES(3);
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, 0x0202390C));
}
FEN_FUNC(TextNumberW0B) {
    FEN_CYCLES(3);
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, 0x0202391C));
}
