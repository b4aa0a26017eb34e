// The HTTP client's own text and number routines: field-name and protocol-text
// comparisons that fold only A to Z, a byte-pattern search, the number readers
// of header values, URL ports and chunk sizes, and form encoding of one
// character. Characters are the guest's signed bytes.
#include "game/overlays/ov00/layout.h"

using namespace ov00;

namespace {
// ASCII upper-case letters become lower case; every other byte stays.
u32 Fold(u32 c) { return c - 'A' <= 'Z' - 'A' ? c + 32 : c; }
bool IsDigit(u32 c) { return c - '0' <= 9; }
bool IsAlnum(u32 c) { return IsDigit(c) || c - 'A' <= 'Z' - 'A' || c - 'a' <= 'z' - 'a'; }
} // namespace

// Clears bit 15 of a value.
FEN_FUNC(HttpClearBit15) {
    FEN_CYCLES(2);
    r[0] &= ~0x8000u;
    FEN_RETURN_LR();
}

// 0 when at most n characters of the two texts are equal ignoring case, else
// the count of characters left with the differing one.
FEN_FUNC(HttpTextEqualNoCase) {
    FEN_CYCLES(3);
    while (static_cast<s32>(r[2]) > 0) {
        FEN_CYCLES(9);
        r[3] = fen::LdS8(r, r[0]);
        r[12] = fen::LdS8(r, r[1]);
        if (r[3] == 0) {
            r[0] = r[12] == 0 ? 0 : r[2];
            FEN_RETURN_LR();
        }
        if (r[12] == 0 || Fold(r[3]) != Fold(r[12])) {
            r[0] = r[2];
            FEN_RETURN_LR();
        }
        r[0] += 1;
        r[1] += 1;
        r[2] -= 1;
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// Form-encoded length of a text: letters, digits and space stay one byte,
// every other byte becomes a three-character escape.
FEN_FUNC(HttpFormEncodedLength) {
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = 0;
    for (;;) {
        FEN_CYCLES(6);
        r[2] = fen::LdS8(r, r[1]);
        if (r[2] == 0) break;
        r[0] += IsAlnum(r[2]) || r[2] == ' ' ? 1 : 3;
        r[1] += 1;
    }
    FEN_RETURN_LR();
}

// Form-encodes one character into a 3-byte buffer: '+' for a space, the
// character itself for a letter or digit, else '%' and two upper-case hex digits.
FEN_FUNC(HttpFormEncodeChar) {
    FEN_CYCLES(4);
    r[1] &= 0xFF;
    if (r[1] == ' ') {
        fen::St8(r, r[0], '+');
        r[0] = 1;
        FEN_RETURN_LR();
    }
    if (IsAlnum(r[1])) {
        fen::St8(r, r[0], r[1]);
        r[0] = 1;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(8);
    fen::St8(r, r[0], '%');
    r[2] = fen::Lsr(r[1], 4);
    fen::St8(r, r[0] + 1, r[2] < 10 ? r[2] + '0' : r[2] + 'A' - 10);
    r[2] = r[1] & 15;
    fen::St8(r, r[0] + 2, r[2] < 10 ? r[2] + '0' : r[2] + 'A' - 10);
    r[0] = 3;
    FEN_RETURN_LR();
}

// Reads a hexadecimal number of at most eight characters that fits in 31
// bits; spaces before it are skipped and a space or NUL ends it; -1 otherwise.
FEN_FUNC(HttpParseHex) {
    FEN_CYCLES(5);
    if (static_cast<s32>(r[1]) > 8 || (r[1] == 8 && static_cast<s32>(fen::LdS8(r, r[0])) > '7')) {
        r[0] = 0xFFFFFFFF;
        FEN_RETURN_LR();
    }
    r[2] = 0;  // value
    r[3] = 0;  // a digit was read
    r[12] = 0; // position
    while (static_cast<s32>(r[12]) < static_cast<s32>(r[1])) {
        FEN_CYCLES(8);
        const u32 c = Fold(fen::LdS8(r, r[0] + r[12]));
        r[12] += 1;
        if (IsDigit(c)) {
            r[2] = fen::Lsl(r[2], 4) + (c - '0');
            r[3] = 1;
        } else if (c - 'a' <= 'f' - 'a') {
            r[2] = fen::Lsl(r[2], 4) + (c - 'a' + 10);
            r[3] = 1;
        } else if (r[3] != 0 && (c == ' ' || c == 0)) {
            break;
        } else if (r[3] == 0 && c == ' ') {
            continue;
        } else {
            r[0] = 0xFFFFFFFF;
            FEN_RETURN_LR();
        }
    }
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Reads a decimal number of at most ten characters; spaces before it are
// skipped, a space or NUL after a digit ends it; -1 on any other character
// or when the value overflows.
FEN_FUNC(HttpParseNumber) {
    FEN_CYCLES(4);
    if (static_cast<s32>(r[1]) > 10) {
        r[0] = 0xFFFFFFFF;
        FEN_RETURN_LR();
    }
    r[2] = 0;
    r[3] = 0;
    r[12] = 0;
    while (static_cast<s32>(r[12]) < static_cast<s32>(r[1])) {
        FEN_CYCLES(9);
        const u32 c = fen::LdS8(r, r[0] + r[12]);
        r[12] += 1;
        if (r[3] != 0 && (c == ' ' || c == 0)) break;
        if (r[3] == 0 && c == ' ') continue;
        if (!IsDigit(c)) {
            r[0] = 0xFFFFFFFF;
            FEN_RETURN_LR();
        }
        const u32 next = r[2] * 10 + (c - '0');
        if (static_cast<s32>(r[2]) > static_cast<s32>(next)) {
            r[0] = 0xFFFFFFFF;
            FEN_RETURN_LR();
        }
        r[2] = next;
        r[3] = 1;
    }
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Collects the decimal digits of a text, skipping every other character;
// -1 with no digit or a tenth one.
FEN_FUNC(HttpParseDigits) {
    FEN_CYCLES(4);
    r[2] = 0;
    r[3] = 0;
    r[12] = 0;
    while (static_cast<s32>(r[12]) < static_cast<s32>(r[1])) {
        FEN_CYCLES(7);
        const u32 c = fen::LdS8(r, r[0] + r[12]);
        r[12] += 1;
        if (!IsDigit(c)) continue;
        if (r[3] == 9) {
            r[0] = 0xFFFFFFFF;
            FEN_RETURN_LR();
        }
        r[2] = r[2] * 10 + (c - '0');
        r[3] += 1;
    }
    r[0] = r[3] == 0 ? 0xFFFFFFFF : r[2];
    FEN_RETURN_LR();
}

// 0 when two field names are equal ignoring case up to a NUL or space that
// both share, else -1.
FEN_FUNC(HttpFieldNameCompare) {
    FEN_CYCLES(2);
    for (;;) {
        FEN_CYCLES(9);
        r[2] = Fold(fen::LdS8(r, r[0]));
        r[3] = Fold(fen::LdS8(r, r[1]));
        if (r[2] != r[3]) {
            r[0] = 0xFFFFFFFF;
            FEN_RETURN_LR();
        }
        if (r[2] == 0 || r[2] == ' ') {
            r[0] = 0;
            FEN_RETURN_LR();
        }
        r[0] += 1;
        r[1] += 1;
    }
}

// 0 when the pattern occurs in the buffer, else -1; an empty pattern never does.
FEN_FUNC(HttpMemContains) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    if (static_cast<s32>(r[1]) < static_cast<s32>(r[3]) || r[3] == 0) {
        r[0] = 0xFFFFFFFF;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[12] = fen::Ld8(r, r[2]);
    for (r[4] = 0; static_cast<s32>(r[4]) <= static_cast<s32>(r[1] - r[3]); r[4] += 1) {
        FEN_CYCLES(6);
        if (fen::Ld8(r, r[0] + r[4]) != r[12]) continue;
        for (r[5] = 1; static_cast<s32>(r[5]) < static_cast<s32>(r[3]); r[5] += 1) {
            FEN_CYCLES(6);
            if (fen::Ld8(r, r[0] + r[4] + r[5]) != fen::Ld8(r, r[2] + r[5])) break;
        }
        if (r[5] == r[3]) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    r[0] = 0xFFFFFFFF;
    FEN_POP_RETURN(kR4 | kR5);
}
