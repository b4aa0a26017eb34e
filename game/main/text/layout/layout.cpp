// Texts turned into pixels without the printer: lines split by the tag
// formatter, measured, aligned in a 256-pixel field and drawn from the
// run-length packed 24x24 proportional font into a 4-bit tile bitmap.
#include "game/main/text/records.h"

namespace {
using fen::s32;
using fen::u32;
using namespace text;

constexpr u32 kLineBufferSize = 256, kLineFlags = 0x440;
constexpr u32 kHashAdvance = 8, kSpaceAdvance = 6;
constexpr u32 kRuleRowOffset = 10, kRuleColumnOffset = 2;
constexpr u32 kMaxTagArguments = 4;
constexpr u32 kWordsPerRow = 3, kPackedWords = glyph::kCell * kWordsPerRow;
constexpr s32 kScreenRows = static_cast<s32>(canvas::kScreenHeight);
constexpr s32 kTileColumns = static_cast<s32>(canvas::kTilesPerRow);

// Frame of TextLayoutLines.
constexpr u32 kLine = 0, kTags = 256, kNibbles = 276, kPixels = 276 + 576, kPacked = 276 + 1152,
              kLayoutFrame = 276 + 1152 + 4 * kPackedWords; // 1716 bytes
// Frame of TextMeasure: its tag table.
constexpr u32 kMeasureFrame = 24;

inline s32 Signed(u32 v) { return static_cast<s32>(v); }

// Records a bracketed tag's name and arguments (at most four) into a table at
// `table`; arguments not given read as the empty text at the tag's end. Returns
// the byte after ']' (or the terminator of a tag cut off by the end of the text).
u32 SplitTag(u32* r, u32 p, u32 table) {
    fen::St32(r, table, p);
    u32 count = 0, end = p;
    for (;;) {
        const u32 c = fen::Ld8(r, end);
        if (c == 0 || c == ']') break;
        end += 1;
        if (c == ':' && count < kMaxTagArguments) fen::St32(r, table + 4 * ++count, end);
    }
    for (u32 i = count + 1; i <= kMaxTagArguments; i++) fen::St32(r, table + 4 * i, end);
    return fen::Ld8(r, end) == ']' ? end + 1 : end;
}

// ORs an 8-pixel word into the canvas at pixel column px of pixel row py through
// the shift-table entry of its column; parts outside the 32 x 24 tile screen
// are dropped rather than written over other tiles.
void PlaceWord(u32* r, u32 bitmap, s32 tileOffset, s32 px, s32 py, u32 word, bool masked) {
    if (py < 0 || py >= kScreenRows) return;
    const s32 column = px >> 3; // floor: pixels left of the screen fall in column -1
    const u32 o = static_cast<u32>(px) & 7;
    const u32 entry = fen::Ld32(r, 0x02015D14) + 16 * o;
    const u32 mask0 = fen::Ld32(r, entry), mask1 = fen::Ld32(r, entry + 4);
    const u32 shift0 = fen::Ld32(r, entry + 8), shift1 = fen::Ld32(r, entry + 12);
    const u32 first = masked ? fen::Lsl(word & mask0, shift0) : fen::Lsl(mask0, shift0);
    const u32 spill = masked ? fen::Lsr(word & mask1, shift1) : fen::Lsr(mask1, shift1);
    const u32 rowBase = static_cast<u32>(py >> 3) * static_cast<u32>(kTileColumns) + static_cast<u32>(tileOffset);
    const u32 within = static_cast<u32>(py & 7) * 4;
    if (column >= 0 && column < kTileColumns) {
        const u32 a = bitmap + (rowBase + static_cast<u32>(column)) * canvas::kTileBytes + within;
        fen::St32(r, a, fen::Ld32(r, a) | first);
    }
    if (column + 1 >= 0 && column + 1 < kTileColumns) {
        const u32 a = bitmap + (rowBase + static_cast<u32>(column + 1)) * canvas::kTileBytes + within;
        fen::St32(r, a, fen::Ld32(r, a) | spill);
    }
}
} // namespace

// Number of lines of the text of an id, split as the layout splits it.
FEN_FUNC(TextCountLinesById) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kLineBufferSize + 8;
    FEN_CALL(TextByIdToScratch);
    r[7] = r[0];
    r[9] = 0;
    r[10] = 0;
    for (;;) {
        FEN_CYCLES(8);
        if (fen::Ld8(r, r[7] + r[9]) == 0) break;
        r[0] = r[fen::SP] + 8;
        r[1] = kLineBufferSize;
        r[2] = r[7] + r[9];
        r[3] = kLineFlags;
        fen::OutArg(r, 0, 0);
        FEN_CALL(TextTagFormat);
        FEN_CYCLES(6);
        if (r[0] < kLineBufferSize) fen::St8(r, r[fen::SP] + 8 + r[0], 0);
        r[9] += r[0];
        r[11] = fen::Ld8(r, r[7] + r[9]);
        if (r[11] != 0) {
            r[0] = r[7] + r[9];
            r[1] = fen::Ld32(r, 0x020156A8);
            r[2] = 3;
            FEN_CALL(StrCompareN);
            if (r[0] == 0) {
                r[0] = fen::Ld32(r, 0x020156A8);
                FEN_CALL(StrLength);
                r[9] += r[0];
            } else if (r[11] == '\r' || r[11] == '\n') {
                r[9] += 1;
            }
        }
        r[10] += 1;
    }
    r[0] = fen::Sext16(r[10]);
    r[fen::SP] += kLineBufferSize + 8;
    FEN_POP_RETURN(kR4ToR11);
}

// Splits a multi-line string, aligns each line and draws it; returns the line count.
FEN_FUNC(TextLayoutLines) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kLayoutFrame + 8; // and two outgoing stack words
    r[4] = r[0];                    // bitmap
    r[5] = r[1];                    // x argument
    r[6] = r[2];                    // y of the line
    r[7] = r[3];                    // source
    r[8] = fen::InArg(r, f, 0);     // alignment
    r[9] = 0;                       // source position
    r[10] = 0;                      // lines
    for (;;) {
        FEN_CYCLES(8);
        if (fen::Ld8(r, r[7] + r[9]) == 0) break;
        // One line through the formatter, which stops at the line end.
        r[0] = r[fen::SP] + 8 + kLine;
        r[1] = kLineBufferSize;
        r[2] = r[7] + r[9];
        r[3] = kLineFlags;
        fen::OutArg(r, 0, 0);
        FEN_CALL(TextTagFormat);
        FEN_CYCLES(6);
        if (r[0] < kLineBufferSize) fen::St8(r, r[fen::SP] + 8 + kLine + r[0], 0);
        r[9] += r[0];
        r[11] = fen::Ld8(r, r[7] + r[9]);
        if (r[11] != 0) {
            r[0] = r[7] + r[9];
            r[1] = fen::Ld32(r, 0x02015D08);
            r[2] = 3;
            FEN_CALL(StrCompareN);
            if (r[0] == 0) {
                r[0] = fen::Ld32(r, 0x02015D08);
                FEN_CALL(StrLength);
                r[9] += r[0];
            } else if (r[11] == '\r' || r[11] == '\n') {
                r[9] += 1;
            }
        }

        // Alignment in the 256-pixel field.
        r[0] = r[fen::SP] + 8 + kLine;
        FEN_CALL(TextMeasure);
        FEN_CYCLES(6);
        if (r[8] == 2) {
            r[0] = canvas::kScreenWidth - r[0];
            r[11] = fen::Asr(r[0] + fen::Lsr(r[0], 31), 1);
        } else if (r[8] == 1) {
            r[11] = canvas::kScreenWidth - r[0];
        } else {
            r[11] = r[5];
        }

        // Draw the line's bytes at (r11, r6).
        for (r[12] = r[fen::SP] + 8 + kLine;;) {
            FEN_CYCLES(6);
            r[0] = fen::Ld8(r, r[12]);
            if (r[0] == 0) break;
            fen::St32(r, r[fen::SP] + 4, r[12]); // the line cursor, kept over the calls below
            if (r[0] == '#') {
                r[11] += kHashAdvance;
                r[12] += 1;
                continue;
            }
            if (r[0] == ' ') {
                r[11] += kSpaceAdvance;
                r[12] += 1;
                continue;
            }
            if (r[0] == '[') {
                r[12] = SplitTag(r, r[12] + 1, r[fen::SP] + 8 + kTags);
                fen::St32(r, r[fen::SP] + 4, r[12]);
                r[0] = fen::Ld32(r, r[fen::SP] + 8 + kTags);
                r[1] = fen::Ld32(r, 0x02015D0C);
                FEN_CALL_ADDRESS_NTH(fen::Ld32(r, 0x02023600), 1);
                if (r[0] != 0) {
                    // The rule: two pixel rows under the line's middle, whole 8-pixel steps.
                    r[0] = fen::Ld32(r, r[fen::SP] + 8 + kTags + 4);
                    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, 0x0202360C), 2);
                    r[0] = fen::Ld32(r, r[fen::SP] + 8 + kTags + 8);
                    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, 0x0202360C), 3);
                    r[0] = fen::Sext16(r[0]);
                    r[2] = r[11] + kRuleColumnOffset;
                    r[1] = fen::LdS16(r, fen::Ld32(r, fen::Ld32(r, 0x02015D10)) + canvas::kTileOffset);
                    for (r[3] = 0; Signed(r[3]) < Signed(r[0]); r[3] += 8) {
                        FEN_CYCLES(12);
                        for (u32 row = kRuleRowOffset; row <= kRuleRowOffset + 1; row++)
                            PlaceWord(r, r[4], Signed(r[1]), Signed(r[2] + r[3]), Signed(r[6] + row), 0, false);
                    }
                    r[11] += r[0];
                }
                r[12] = fen::Ld32(r, r[fen::SP] + 4);
                continue;
            }

            // A glyph: its record, unpacked, decoded and blitted.
            FEN_CALL(TextCharToGlyph);
            FEN_CALL(TextGlyphFind);
            FEN_CYCLES(20);
            fen::St32(r, r[fen::SP], r[0]); // the glyph record
            r[1] = fen::Ld32(r, r[0] + glyph::kData);
            for (r[2] = 0; r[2] < glyph::kPackedBytes; r[2]++) {
                const u32 b = fen::Ld8(r, r[1] + r[2]);
                fen::St8(r, r[fen::SP] + 8 + kNibbles + 2 * r[2], b >> 4);
                fen::St8(r, r[fen::SP] + 8 + kNibbles + 2 * r[2] + 1, b & 15);
            }
            // Run-length decode; a stream that ends early leaves the rest of the cell 0.
            for (r[2] = 0; r[2] < glyph::kPixels; r[2]++) fen::St8(r, r[fen::SP] + 8 + kPixels + r[2], 0);
            r[2] = 0; // nibble
            r[3] = 0; // pixel
            while (r[3] < glyph::kPixels && r[2] < glyph::kPixels) {
                FEN_CYCLES(6);
                const u32 control = fen::Ld8(r, r[fen::SP] + 8 + kNibbles + r[2]++);
                u32 count = control & 7;
                if (control & 8) {
                    if (r[2] >= glyph::kPixels) break;
                    const u32 value = fen::Ld8(r, r[fen::SP] + 8 + kNibbles + r[2]++);
                    for (; count && r[3] < glyph::kPixels; count--)
                        fen::St8(r, r[fen::SP] + 8 + kPixels + r[3]++, value);
                } else {
                    for (; count && r[3] < glyph::kPixels && r[2] < glyph::kPixels; count--)
                        fen::St8(r, r[fen::SP] + 8 + kPixels + r[3]++,
                                 fen::Ld8(r, r[fen::SP] + 8 + kNibbles + r[2]++));
                }
            }
            // Pack eight pixels to a word, pixel i in bits 4i..4i+3.
            for (r[2] = 0; r[2] < kPackedWords; r[2]++) {
                u32 word = 0;
                for (u32 i = 0; i < 8; i++)
                    word |= (fen::Ld8(r, r[fen::SP] + 8 + kPixels + 8 * r[2] + i) & 15) << (4 * i);
                fen::St32(r, r[fen::SP] + 8 + kPacked + 4 * r[2], word);
            }
            // Blit the 24 rows.
            r[1] = fen::LdS16(r, fen::Ld32(r, fen::Ld32(r, 0x02015D10)) + canvas::kTileOffset);
            for (r[2] = 0; r[2] < glyph::kCell; r[2]++) {
                FEN_CYCLES(10);
                for (r[3] = 0; r[3] < kWordsPerRow; r[3]++) {
                    const u32 word = fen::Ld32(r, r[fen::SP] + 8 + kPacked + 4 * (r[2] * kWordsPerRow + r[3]));
                    if (word != 0)
                        PlaceWord(r, r[4], Signed(r[1]), Signed(r[11] + 8 * r[3]), Signed(r[6] + r[2]), word, true);
                }
            }
            r[11] += fen::Ld8(r, fen::Ld32(r, r[fen::SP]) + glyph::kAdvance);
            r[12] = fen::Ld32(r, r[fen::SP] + 4);
            // '~' '2' '7' draw as the one glyph of '~'.
            if (fen::Ld8(r, r[12]) == '~' && fen::Ld8(r, r[12] + 1) == '2' && fen::Ld8(r, r[12] + 2) == '7')
                r[12] += 2;
            r[12] += 1;
        }
        r[6] += canvas::kLineHeight;
        r[10] += 1;
    }
    r[0] = r[10];
    r[fen::SP] += kLayoutFrame + 8;
    FEN_POP_RETURN(kR4ToR11);
}

// Width in pixels of one formatted line.
FEN_FUNC(TextMeasure) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kMeasureFrame;
    r[4] = r[0];
    r[5] = 0;
    for (;;) {
        FEN_CYCLES(6);
        r[0] = fen::Ld8(r, r[4]);
        if (r[0] == 0) break;
        if (r[0] == '#') {
            r[5] += kHashAdvance;
            r[4] += 1;
        } else if (r[0] == ' ') {
            r[5] += kSpaceAdvance;
            r[4] += 1;
        } else if (r[0] == '[') {
            r[4] = SplitTag(r, r[4] + 1, r[fen::SP]);
            r[0] = fen::Ld32(r, r[fen::SP]);
            r[1] = fen::Ld32(r, 0x02016288);
            FEN_CALL_ADDRESS_NTH(fen::Ld32(r, 0x02023600), 1);
            if (r[0] != 0) {
                r[0] = fen::Ld32(r, r[fen::SP] + 4);
                FEN_CALL_ADDRESS_NTH(fen::Ld32(r, 0x0202360C), 2);
                r[0] = fen::Ld32(r, r[fen::SP] + 8);
                FEN_CALL_ADDRESS_NTH(fen::Ld32(r, 0x0202360C), 3);
                r[5] += fen::Sext16(r[0]);
            }
        } else {
            FEN_CALL(TextCharToGlyph);
            FEN_CALL(TextGlyphFind);
            r[5] += fen::Ld8(r, r[0] + glyph::kAdvance);
            r[4] += 1;
        }
    }
    r[0] = r[5];
    r[fen::SP] += kMeasureFrame;
    FEN_POP_RETURN(kR4ToR11);
}

// The font record of a glyph code by binary search; the second record when absent.
FEN_FUNC(TextGlyphFind) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR11 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, 0x020162FC)); // current canvas
    r[5] = fen::Ld32(r, fen::Ld32(r, r[4] + canvas::kFontRoot));
    r[2] = 0;
    r[3] = fen::Ld32(r, r[4] + canvas::kGlyphCount) - 1;
    while (Signed(r[2]) < Signed(r[3])) {
        FEN_CYCLES(9);
        r[1] = fen::Asr(r[2] + r[3], 1);
        r[6] = fen::Ld16(r, r[5] + glyph::kSize * r[1] + glyph::kCode);
        if (r[6] == r[0]) {
            r[2] = r[1];
            break;
        }
        if (Signed(r[6]) >= Signed(r[0]))
            r[3] = r[1];
        else
            r[2] = r[1] + 1;
    }
    FEN_CYCLES(5);
    r[1] = r[5] + glyph::kSize * r[2];
    r[0] = fen::Ld16(r, r[1] + glyph::kCode) == r[0] ? r[1] : r[5] + glyph::kSize;
    FEN_POP_RETURN(kR4ToR11);
}
