// Character reading and copying at a text cursor (hex escapes and two-byte
// codes), bounded appending, and the parsers of bracketed-tag keywords and
// arguments.
#include "game/main/text/records.h"

namespace {
using fen::u32;
using namespace fen::regs;
constexpr u32 kEscape = '~';

// Lead bytes of the two-byte character codes.
inline bool IsLeadByte(u32 c) { return (c >= 0x81 && c <= 0x84) || c == 0x87; }
// A tag argument ends at a zero byte, ':' or ']'.
inline bool EndsArgument(u32 c) { return c == 0 || c == ':' || c == ']'; }
} // namespace

// Value of a hexadecimal digit character; -1 for the terminator, 0 for any other byte.
FEN_FUNC(HexDigitValue) {
    FEN_CYCLES(4);
    r[0] &= 0xFF;
    if (r[0] >= 'a' && r[0] <= 'f') {
        r[0] = r[0] - 'a' + 10;
    } else if (r[0] >= 'A' && r[0] <= 'F') {
        r[0] = r[0] - 'A' + 10;
    } else if (r[0] >= '0' && r[0] <= '9') {
        r[0] -= '0';
    } else {
        r[0] = r[0] == 0 ? 0xFFFFFFFF : 0;
    }
    FEN_RETURN_LR();
}

// Reads one character at the cursor and moves the cursor past it.
FEN_FUNC(TextNextChar) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4]);
    r[1] = fen::Ld8(r, r[5]);
    if (r[1] == kEscape) {
        r[0] = fen::Ld8(r, r[5] + 1);
        FEN_CALL_NTH(HexDigitValue, 1);
        FEN_CYCLES(3);
        if (static_cast<fen::s32>(r[0]) < 0) {
            fen::St32(r, r[4], r[5] + 1);
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        r[6] = r[0];
        r[0] = fen::Ld8(r, r[5] + 2);
        FEN_CALL_NTH(HexDigitValue, 2);
        FEN_CYCLES(3);
        if (static_cast<fen::s32>(r[0]) < 0) {
            fen::St32(r, r[4], r[5] + 2);
            r[0] = r[6];
        } else {
            fen::St32(r, r[4], r[5] + 3);
            r[0] = fen::Lsl(r[6], 4) + r[0];
        }
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    if (IsLeadByte(r[1])) {
        r[0] = (fen::Lsl(r[1], 8) + fen::Ld8(r, r[5] + 1)) & 0xFFFF;
        fen::St32(r, r[4], r[5] + 2);
    } else {
        r[0] = r[1];
        fen::St32(r, r[4], r[5] + 1);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Copies one character in its source form; a character without room is dropped.
FEN_FUNC(TextCopyChar) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0]; // destination cursor
    r[5] = r[1]; // source cursor
    r[6] = r[2]; // destination end, 0 = none
    r[7] = fen::Ld32(r, r[5]);
    r[8] = fen::Ld32(r, r[4]);
    r[3] = fen::Ld8(r, r[7]);
    // Room for n bytes: none of d+1 .. d+n-1 is the end.
    auto room = [&](u32 n) {
        for (u32 i = 1; i < n; i++)
            if (r[6] != 0 && r[8] + i == r[6]) return false;
        return true;
    };
    if (r[3] == kEscape) {
        r[0] = fen::Ld8(r, r[7] + 1);
        FEN_CALL_NTH(HexDigitValue, 1);
        FEN_CYCLES(4);
        if (static_cast<fen::s32>(r[0]) < 0) {
            fen::St8(r, r[8], kEscape);
            fen::St32(r, r[4], r[8] + 1);
            fen::St32(r, r[5], r[7] + 1);
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
        fen::Push(r, 1u << 0);
        r[0] = fen::Ld8(r, r[7] + 2);
        FEN_CALL_NTH(HexDigitValue, 2);
        FEN_CYCLES(6);
        r[1] = r[0];
        fen::Pop(r, 1u << 0);
        if (static_cast<fen::s32>(r[1]) < 0) {
            if (room(2)) {
                fen::St8(r, r[8], fen::Ld8(r, r[7]));
                fen::St8(r, r[8] + 1, fen::Ld8(r, r[7] + 1));
                fen::St32(r, r[4], r[8] + 2);
            }
            fen::St32(r, r[5], r[7] + 2);
        } else {
            if (room(3)) {
                fen::St8(r, r[8], fen::Ld8(r, r[7]));
                fen::St8(r, r[8] + 1, fen::Ld8(r, r[7] + 1));
                fen::St8(r, r[8] + 2, fen::Ld8(r, r[7] + 2));
                fen::St32(r, r[4], r[8] + 3);
            }
            fen::St32(r, r[5], r[7] + 3);
            r[0] = fen::Lsl(r[0], 4) + r[1];
        }
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(5);
    if (IsLeadByte(r[3])) {
        r[1] = fen::Ld8(r, r[7] + 1);
        if (room(2)) {
            fen::St8(r, r[8], r[3]);
            fen::St8(r, r[8] + 1, r[1]);
            fen::St32(r, r[4], r[8] + 2);
        }
        fen::St32(r, r[5], r[7] + 2);
        r[0] = (fen::Lsl(r[3], 8) + r[1]) & 0xFFFF;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    fen::St8(r, r[8], r[3]);
    fen::St32(r, r[4], r[8] + 1);
    fen::St32(r, r[5], r[7] + 1);
    r[0] = r[3];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Address of a text's terminating zero.
FEN_FUNC(TextFindEnd) {
    FEN_CYCLES(2);
    while (fen::Ld8(r, r[0]) != 0) {
        FEN_CYCLES(4);
        r[0] += 1;
    }
    FEN_RETURN_LR();
}

// Appends a string without its terminator; 0 (and the end terminated) when the end is reached.
FEN_FUNC(TextAppendBounded) {
    FEN_CYCLES(3);
    if (r[1] == 0) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    r[3] = fen::Ld32(r, r[0]);
    for (;;) {
        FEN_CYCLES(6);
        if (r[3] == r[2]) {
            fen::St8(r, r[2] - 1, 0);
            r[0] = 0;
            FEN_RETURN_LR();
        }
        r[12] = fen::Ld8(r, r[1]++);
        if (r[12] == 0) break;
        fen::St8(r, r[3]++, r[12]);
    }
    fen::St32(r, r[0], r[3]);
    r[0] = 1;
    FEN_RETURN_LR();
}

// 1 when the text starts with the keyword and the keyword is followed by 0, ':' or ']'.
FEN_FUNC(TextTagKeywordIs) {
    FEN_CYCLES(2);
    for (;;) {
        FEN_CYCLES(6);
        r[2] = fen::Ld8(r, r[1]);
        if (r[2] == 0) break;
        r[3] = fen::Ld8(r, r[0]);
        if (r[3] != r[2]) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
        r[0] += 1;
        r[1] += 1;
    }
    FEN_CYCLES(3);
    r[0] = EndsArgument(fen::Ld8(r, r[0])) ? 1 : 0;
    FEN_RETURN_LR();
}

// Decimal value of the digits of a tag argument; other characters are skipped.
FEN_FUNC(TextTagNumber) {
    FEN_CYCLES(2);
    r[2] = 0;
    for (;;) {
        FEN_CYCLES(6);
        r[1] = fen::Ld8(r, r[0]++);
        if (EndsArgument(r[1])) break;
        if (r[1] >= '0' && r[1] <= '9') r[2] = r[2] * 10 + (r[1] - '0');
    }
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Coded-glyph value of an argument: a letter series and a number, or a plain number; -1 otherwise.
FEN_FUNC(TextTagGlyphCode) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld8(r, r[0]);
    if (r[4] >= 'A' && r[4] <= 'Z') {
        r[0] += 1;
        FEN_CALL_NTH(TextTagNumber, 1);
        FEN_CYCLES(4);
        r[0] = fen::Sext16(r[0]);
        switch (r[4]) {
        case 'B': break;
        case 'H': r[0] = fen::Sext16(r[0] + 41); break;
        case 'I': r[0] = fen::Sext16(r[0] + 67); break;
        case 'R': r[0] = fen::Sext16(r[0] + 50); break;
        case 'S': r[0] = fen::Sext16(r[0] + 33); break;
        case 'T': r[0] = fen::Sext16(r[0] + 60); break;
        default: r[0] = 0xFFFFFFFF; break;
        }
        FEN_POP_RETURN(kR4);
    }
    if (r[4] >= '0' && r[4] <= '9') {
        FEN_CALL_NTH(TextTagNumber, 2);
        r[0] = fen::Sext16(r[0]);
        FEN_POP_RETURN(kR4);
    }
    r[0] = 0xFFFFFFFF;
    FEN_POP_RETURN(kR4);
}

// Value of a named glyph from the keyword table of the current language; 0 when unnamed.
FEN_FUNC(TextTagTableLookup) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    FEN_CALL(TextGlobalByte1);
    FEN_CYCLES(4);
    r[4] = r[0] == 3 ? fen::Ld32(r, 0x02020A94) : fen::Ld32(r, 0x02020A98);
    for (;;) {
        FEN_CYCLES(5);
        r[1] = fen::Ld32(r, r[4]);
        if (r[1] == 0) {
            r[0] = 0;
            break;
        }
        r[0] = r[5];
        FEN_CALL(TextTagKeywordIs);
        if (r[0] != 0) {
            r[0] = fen::Ld16(r, r[4] + 4);
            break;
        }
        r[4] += 8;
    }
    FEN_POP_RETURN(kR4 | kR5);
}
