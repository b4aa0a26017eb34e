// Byte-string copies: plain, bounded in three ways, a bounded comparison, and
// the copies that turn '~' escapes (a tilde and two hex digits) into one byte.
#include "game/main/text/records.h"

using namespace text;

namespace {
constexpr u32 kEscape = '~';

// A hex digit's value; anything else counts 0.
u32 HexDigit(u32 c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// Reads the two digits after a tilde at `src` (pointing past the tilde).
// A terminator among them ends the escape there instead of reading past the
// string: the byte so far is stored and the cursor stays on the terminator.
u32 EscapeByte(u32* r, u32& src) {
    u32 value = 0;
    for (u32 i = 0; i < 2; i++) {
        const u32 c = fen::Ld8(r, src);
        if (c == 0) return value;
        value = value * 16 + HexDigit(c);
        src++;
    }
    return value;
}
} // namespace

// Copies the string with its terminator.
FEN_FUNC(TextCopy) {
    FEN_CYCLES(2);
    u32 c;
    do {
        FEN_CYCLES(5);
        c = fen::Ld8(r, r[1]++);
        fen::St8(r, r[0]++, c);
    } while (c != 0);
    FEN_RETURN_LR();
}

// A fixed-width field: at most n bytes of the string, the rest zeroed.
FEN_FUNC(TextCopyPadded) {
    FEN_CYCLES(3);
    s32 i = 0;
    const s32 n = static_cast<s32>(r[2]);
    while (i < n) {
        FEN_CYCLES(6);
        const u32 c = fen::Ld8(r, r[1]++);
        fen::St8(r, r[0]++, c);
        i++;
        if (c == 0) break;
    }
    while (i < n) {
        FEN_CYCLES(4);
        fen::St8(r, r[0]++, 0);
        i++;
    }
    FEN_RETURN_LR();
}

// At most n bytes, always terminated.
FEN_FUNC(TextCopyN) {
    FEN_CYCLES(3);
    s32 i = 0;
    const s32 n = static_cast<s32>(r[2]);
    while (i < n) {
        FEN_CYCLES(6);
        const u32 c = fen::Ld8(r, r[1]++);
        fen::St8(r, r[0]++, c);
        if (c == 0) FEN_RETURN_LR();
        i++;
    }
    FEN_CYCLES(2);
    fen::St8(r, r[0], 0);
    FEN_RETURN_LR();
}

// Compares at most n bytes (unsigned); the first pair is always compared.
FEN_FUNC(TextCompareN) {
    FEN_CYCLES(3);
    s32 i = 0;
    const s32 n = static_cast<s32>(r[2]);
    do {
        FEN_CYCLES(8);
        const u32 a = fen::Ld8(r, r[0] + i), b = fen::Ld8(r, r[1] + i);
        i++;
        if (a != b) {
            r[0] = a > b ? 1 : static_cast<u32>(-1);
            FEN_RETURN_LR();
        }
        if (a == 0) break;
    } while (i < n);
    r[0] = 0;
    FEN_RETURN_LR();
}

// Returns at once.
FEN_FUNC(TextCopyStub) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// At most n non-zero bytes, then a terminator; r0 is left on the terminator.
FEN_FUNC(TextCopyBounded) {
    FEN_CYCLES(2);
    for (;;) {
        FEN_CYCLES(6);
        const s32 left = static_cast<s32>(r[2]);
        r[2]--;
        if (left <= 0) break;
        const u32 c = fen::Ld8(r, r[1]);
        if (c == 0) break;
        fen::St8(r, r[0]++, c);
        r[1]++;
    }
    fen::St8(r, r[0], 0);
    FEN_RETURN_LR();
}

// Copies with escapes decoded, terminated.
FEN_FUNC(TextCopyUnescape) {
    FEN_CYCLES(2);
    for (;;) {
        FEN_CYCLES(6);
        u32 c = fen::Ld8(r, r[1]++);
        if (c == 0) break;
        if (c == kEscape) c = EscapeByte(r, r[1]);
        fen::St8(r, r[0]++, c);
    }
    fen::St8(r, r[0], 0);
    FEN_RETURN_LR();
}

// The same, at most n destination bytes; a full destination gets no terminator.
FEN_FUNC(TextCopyUnescapeBounded) {
    FEN_CYCLES(2);
    for (;;) {
        FEN_CYCLES(7);
        const s32 left = static_cast<s32>(r[2]);
        r[2]--;
        if (left <= 0) FEN_RETURN_LR();
        u32 c = fen::Ld8(r, r[1]++);
        if (c == 0) break;
        if (c == kEscape) c = EscapeByte(r, r[1]);
        fen::St8(r, r[0]++, c);
    }
    fen::St8(r, r[0], 0);
    FEN_RETURN_LR();
}
