// Walks over printer texts without drawing them: the width of the rest of a
// line, the start of the next page, and the text of a recorded region.
#include "game/main/text/records.h"

namespace {
using fen::u32;
using namespace fen::regs;
constexpr u32 kEsc = 27;
constexpr u32 kSpaceWidth = 6;

// Width commands W1 to W6, then the four line-ending commands.
constexpr u32 kWidthKeywordPools[] = {0x020223C4, 0x020223C8, 0x020223CC, 0x020223D0, 0x020223D4, 0x020223D8};
constexpr u32 kLineEndPools[] = {0x020223E0, 0x020223E4, 0x020223E8, 0x020223EC};

// Scans from `p` to the command's closing ']' and returns the byte after it;
// a command cut off by the end of the text ends on its terminator.
inline u32 SkipToClose(u32* r, u32 p) {
    for (;;) {
        const u32 c = fen::Ld8(r, p);
        if (c == 0) return p;
        p += 1;
        if (c == ']') return p;
    }
}
// The byte after the next ':' from `p`, or the ']' (or terminator) that comes first.
inline u32 NextArgument(u32* r, u32 p) {
    for (;;) {
        const u32 c = fen::Ld8(r, p);
        if (c == 0 || c == ']') return p;
        p += 1;
        if (c == ':') return p;
    }
}
} // namespace

// The address where the next page of a text starts (0 at its end); counts the counted commands.
FEN_FUNC(TextNextPage) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 8;
    fen::St32(r, r[fen::SP], r[0]);
    r[4] = r[1];
    fen::St32(r, r[4], 0);
    for (;;) {
        FEN_CYCLES(4);
        r[0] = r[fen::SP];
        FEN_CALL(TextNextChar);
        if (r[0] == 0) break;
        if (r[0] != '[') continue;
        FEN_CYCLES(6);
        r[5] = fen::Ld32(r, r[fen::SP]); // K
        r[6] = SkipToClose(r, r[5] + 1);
        fen::St32(r, r[fen::SP], r[6]);
        r[0] = r[5];
        r[1] = fen::Ld32(r, 0x02022020);
        FEN_CALL_NTH(TextTagKeywordIs, 1);
        if (r[0] == 0) {
            r[0] = r[5];
            r[1] = fen::Ld32(r, 0x02022024);
            FEN_CALL_NTH(TextTagKeywordIs, 2);
        }
        if (r[0] != 0) {
            FEN_CYCLES(4);
            r[1] = fen::Ld8(r, r[6]);
            if (r[1] == '\r' || r[1] == '\n') r[6] += 1;
            r[0] = r[6];
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4ToR11);
        }
        r[0] = r[5];
        r[1] = fen::Ld32(r, 0x02022028);
        FEN_CALL_NTH(TextTagKeywordIs, 3);
        if (r[0] != 0) fen::St32(r, r[4], fen::Ld32(r, r[4]) + 1);
    }
    r[0] = 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR11);
}

// Copies the text of a recorded region, its own opening command dropped; returns the end.
FEN_FUNC(TextRegionCopy) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 8;
    fen::St32(r, r[fen::SP], fen::Ld32(r, r[1] + text::printer::kRegionOpen)); // source cursor
    fen::St32(r, r[fen::SP] + 4, r[0]);                                        // destination cursor
    for (;;) {
        FEN_CYCLES(5);
        r[7] = fen::Ld32(r, r[fen::SP]);
        r[0] = r[fen::SP];
        FEN_CALL(TextNextChar);
        if (r[0] == 0) break;
        if (r[0] != '[') {
            fen::St32(r, r[fen::SP], r[7]);
            r[0] = r[fen::SP] + 4;
            r[1] = r[fen::SP];
            r[2] = 0;
            FEN_CALL(TextCopyChar);
            continue;
        }
        FEN_CYCLES(6);
        r[5] = fen::Ld32(r, r[fen::SP]); // K
        r[6] = SkipToClose(r, r[5] + 1);
        fen::St32(r, r[fen::SP], r[6]);
        r[0] = r[5];
        r[1] = fen::Ld32(r, 0x02022110);
        FEN_CALL_NTH(TextTagKeywordIs, 1);
        if (r[0] != 0) break;
        r[0] = r[5];
        r[1] = fen::Ld32(r, 0x02022114);
        FEN_CALL_NTH(TextTagKeywordIs, 2);
        if (r[0] != 0) continue;
        // Any other command is copied unchanged.
        r[1] = fen::Ld32(r, r[fen::SP] + 4);
        fen::St8(r, r[1]++, '[');
        for (r[2] = r[5]; r[2] != r[6]; r[2]++) {
            FEN_CYCLES(4);
            fen::St8(r, r[1]++, fen::Ld8(r, r[2]));
        }
        fen::St32(r, r[fen::SP] + 4, r[1]);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[fen::SP] + 4);
    fen::St8(r, r[0], 0);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR11);
}

// Width of a printer text up to the end of its line, through the width routines given.
FEN_FUNC(TextPrinterLineWidth) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 8;
    fen::St32(r, r[fen::SP], r[0]);
    r[8] = r[1]; // width routine
    r[9] = r[2]; // coded-glyph width routine
    r[4] = 0;    // w
    for (;;) {
        FEN_CYCLES(5);
        r[0] = r[fen::SP];
        FEN_CALL(TextNextChar);
        if (r[0] == 0 || r[0] == '\r' || r[0] == '\n' || r[0] == kEsc) break;
        if (r[0] != '[') {
            FEN_CALL_ADDRESS_NTH(r[8], 1);
            r[4] += r[0];
            continue;
        }
        // A command: K after '[', argument A after the first ':'.
        FEN_CYCLES(8);
        r[5] = fen::Ld32(r, r[fen::SP]);
        r[6] = SkipToClose(r, r[5] + 1);
        fen::St32(r, r[fen::SP], r[6]);
        r[7] = 0;
        for (r[1] = r[5] + 1; r[1] < r[6]; r[1]++) {
            if (fen::Ld8(r, r[1]) == ':') {
                r[7] = r[1] + 1;
                break;
            }
        }
        for (r[10] = 0; r[10] < 6; r[10]++) {
            FEN_CYCLES(4);
            r[0] = r[5];
            r[1] = fen::Ld32(r, kWidthKeywordPools[r[10]]);
            FEN_CALL_NTH(TextTagKeywordIs, 1);
            if (r[0] != 0) break;
        }
        switch (r[10]) {
        case 0: // coded glyph
            r[0] = r[7];
            FEN_CALL(TextTagGlyphCode);
            if (r[0] != 0xFFFFFFFF) {
                FEN_CALL_ADDRESS_NTH(r[9], 2);
                r[4] += r[0];
            }
            continue;
        case 1: // named glyph
            r[0] = r[7];
            FEN_CALL(TextTagTableLookup);
            if (r[0] != 0) {
                FEN_CALL_ADDRESS_NTH(r[8], 3);
                r[4] += r[0];
            }
            continue;
        case 2: // pixels
            r[0] = r[7];
            FEN_CALL_NTH(TextTagNumber, 1);
            r[4] += r[0];
            continue;
        case 3: // spaces
            r[0] = r[7];
            FEN_CALL_NTH(TextTagNumber, 2);
            r[4] += r[0] * kSpaceWidth;
            continue;
        case 4: // one space
            r[4] += kSpaceWidth;
            continue;
        case 5: // a glyph of the table, repeated
            r[0] = r[7];
            FEN_CALL_NTH(TextTagNumber, 3);
            r[11] = r[0];
            r[0] = NextArgument(r, r[7]);
            FEN_CALL_NTH(TextTagNumber, 4);
            fen::Push(r, 1u << 0);
            r[0] = fen::Ld16(r, fen::Ld32(r, 0x020223DC) + fen::Lsl(r[11], 1));
            FEN_CALL_ADDRESS_NTH(r[8], 4);
            r[1] = r[0];
            fen::Pop(r, 1u << 0);
            r[4] += r[1] * r[0];
            continue;
        default: break;
        }
        // Not a width command: an upper-case line-ending command ends the line.
        FEN_CYCLES(4);
        r[0] = fen::Ld8(r, r[5]);
        if (r[0] < 'A' || r[0] > 'Z') continue;
        for (r[10] = 0; r[10] < 4; r[10]++) {
            FEN_CYCLES(4);
            r[0] = r[5];
            r[1] = fen::Ld32(r, kLineEndPools[r[10]]);
            FEN_CALL_NTH(TextTagKeywordIs, 2);
            if (r[0] != 0) break;
        }
        if (r[10] < 4) break;
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR11);
}
