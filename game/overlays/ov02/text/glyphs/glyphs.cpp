// Character codes to glyphs and widths, and the measuring of texts read
// through the font's character reader (code 0 ends a string, 10 a line).
#include "game/overlays/ov02/layout.h"

using namespace ov02;

FEN_FUNC(Ov2FileFindBlock) {
    FEN_CYCLES(8);
    r[3] = fen::Ld16(r, r[0] + kFontFileBlockCount);
    r[0] += fen::Ld16(r, r[0] + kFontFileHeaderSize);
    for (r[2] = 0; r[2] < r[3]; r[2] = (r[2] + 1) & 0xFFFF) {
        FEN_CYCLES(8);
        if (fen::Ld32(r, r[0] + kBlockKind) == r[1]) FEN_RETURN_LR();
        r[0] += fen::Ld32(r, r[0] + kBlockSize);
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2CodeMapLookup) {
    FEN_CYCLES(8);
    r[2] = fen::Ld16(r, r[0] + kMapMethod);
    r[3] = fen::Ld16(r, r[0] + kMapFirst);
    if (r[2] == kMapDirect) {
        r[0] = (r[1] - r[3] + fen::Ld16(r, r[0] + kMapData)) & 0xFFFF;
        FEN_RETURN_LR();
    }
    if (r[2] == kMapTable) {
        r[0] = fen::Ld16(r, r[0] + kMapData + (r[1] - r[3]) * 2);
        FEN_RETURN_LR();
    }
    if (r[2] == kMapScan) {
        // Binary search of the {code, glyph} pairs, bounds as pair addresses.
        r[2] = r[0] + kMapData + 2;                                     // first pair
        r[3] = r[0] + kMapData - 2 + fen::Ld16(r, r[0] + kMapData) * 4; // last pair
        while (r[2] <= r[3]) {
            FEN_CYCLES(12);
            r[12] = r[2] + fen::DivS32(fen::DivS32(r[3] - r[2], 4), 2) * 4;
            const u32 code = fen::Ld16(r, r[12]);
            if (code < r[1]) {
                r[2] = r[12] + 4;
            } else if (r[1] < code) {
                r[3] = r[12] - 4;
            } else {
                r[0] = fen::Ld16(r, r[12] + 2);
                FEN_RETURN_LR();
            }
        }
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kMapNotFoundPool);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2FontInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    r[1] = r[4] + kFontInfo;
    FEN_CALL(Ov2FontUnpack);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kFontReaderPool);
    fen::St32(r, r[4] + kFontReader, r[0]);
    FEN_POP_RETURN(kR4 | kPc);
}

// The first map in chain order that covers the code decides.
FEN_FUNC(Ov2GlyphIndex) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[0] + kFontInfo) + kInfoCodeMaps);
    while (r[0] != 0) {
        FEN_CYCLES(8);
        if (fen::Ld16(r, r[0] + kMapFirst) <= r[1] && r[1] <= fen::Ld16(r, r[0] + kMapLast))
            FEN_TAIL(Ov2CodeMapLookup);
        r[0] = fen::Ld32(r, r[0] + kMapNext);
    }
    r[0] = fen::Ld32(r, kIndexNotFoundPool);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2GlyphWidths) {
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, r[0] + kFontInfo);
    r[0] = fen::Ld32(r, r[2] + kInfoWidths);
    while (r[0] != 0) {
        FEN_CYCLES(8);
        r[3] = fen::Ld16(r, r[0] + kWidthsFirst);
        if (r[3] <= r[1] && r[1] <= fen::Ld16(r, r[0] + kWidthsLast)) {
            r[0] += kWidthsEntries + (r[1] - r[3]) * kCharWidthsBytes;
            FEN_RETURN_LR();
        }
        r[0] = fen::Ld32(r, r[0] + kWidthsNext);
    }
    r[0] = r[2] + kInfoDefaultWidths;
    FEN_RETURN_LR();
}

namespace {
// The next code through the font's reader, from the position word at SP + 0.
FEN_INLINE fen::Flow ReadCode(fen::Frame& f, u32* r, u32 font, u32 nth) {
    r[0] = fen::Sp(r, 0);
    r[1] = fen::Ld32(r, font + kFontReader);
    FEN_CALL_ADDRESS_NTH(r[1], nth);
    return fen::Flow::Next;
}
} // namespace

// The spacing follows every character but the last.
FEN_FUNC(Ov2TextLineWidth) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 4;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[3];
    r[7] = 0;
    fen::St32(r, fen::Sp(r, 0), r[2]);
    FEN_DO(ReadCode(f, r, r[4], 1));
    while (r[0] != 0 && r[0] != kCodeNewLine) {
        FEN_CYCLES(10);
        r[1] = r[0];
        r[0] = r[4];
        FEN_CALL(Ov2GlyphIndex);
        if (r[0] == fen::Ld32(r, kWidthNotFoundPool))
            r[0] = fen::Ld16(r, fen::Ld32(r, r[4] + kFontInfo) + kInfoAltGlyph);
        r[1] = r[0];
        r[0] = r[4];
        FEN_CALL(Ov2GlyphWidths);
        r[7] += fen::LdS8(r, r[0] + kCharAdvance) + r[5];
        FEN_DO(ReadCode(f, r, r[4], 2));
    }
    FEN_CYCLES(8);
    if (r[6] != 0) fen::St32(r, r[6], r[0] == kCodeNewLine ? fen::Ld32(r, fen::Sp(r, 0)) : 0);
    if (static_cast<s32>(r[7]) > 0) r[7] -= r[5];
    r[0] = r[7];
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kPc);
}

// A text ending with code 10 has one more, empty, line.
FEN_FUNC(Ov2TextHeight) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 4;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = 1;
    fen::St32(r, fen::Sp(r, 0), r[2]);
    FEN_DO(ReadCode(f, r, r[4], 1));
    while (r[0] != 0) {
        FEN_CYCLES(6);
        if (r[0] == kCodeNewLine) r[6]++;
        FEN_DO(ReadCode(f, r, r[4], 2));
    }
    FEN_CYCLES(8);
    r[1] = fen::LdS8(r, fen::Ld32(r, r[4] + kFontInfo) + kInfoLineFeed);
    r[0] = (r[1] + r[5]) * r[6] - r[5];
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kPc);
}

FEN_FUNC(Ov2TextSize) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 4; // the next line's position
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[2] = fen::InArg(r, f, 0);
    r[8] = 0; // the widest line
    r[9] = 1;
    if (r[2] != 0) {
        do {
            FEN_CYCLES(10);
            r[0] = r[5];
            r[1] = r[6];
            r[3] = fen::Sp(r, 0);
            FEN_CALL(Ov2TextLineWidth);
            if (static_cast<s32>(r[0]) > static_cast<s32>(r[8])) r[8] = r[0];
            r[9]++;
            r[2] = fen::Ld32(r, fen::Sp(r, 0));
        } while (r[2] != 0);
    }
    FEN_CYCLES(8);
    fen::St32(r, r[4] + 0, r[8]);
    r[1] = fen::LdS8(r, fen::Ld32(r, r[5] + kFontInfo) + kInfoLineFeed);
    fen::St32(r, r[4] + 4, (r[1] + r[7]) * (r[9] - 1) - r[7]);
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kPc);
}
