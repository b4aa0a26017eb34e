// Single characters of 8x8 pixels (a row is one word at 4 bits per pixel,
// two at 8) and the character numbering of areas laid out as OBJs.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// The size class of n characters: floor(log2 n), at most 3.
FEN_INLINE u32 SizeClass(u32 n) { return n >= 8 ? 3 : 31 - fen::Clz(n); }
// The bits lo to hi - 1 of a word (shifts of 32 or more give 0).
FEN_INLINE u32 BitRange(u32 lo, u32 hi) { return fen::Lsl(~0u, lo) & ~fen::Lsl(~0u, hi); }
FEN_INLINE void MaskRow(u32* r, u32 a, u32 mask, u32 fill) {
    fen::St32(r, a, (fen::Ld32(r, a) & ~mask) | (fill & mask));
}
} // namespace

// Whole OBJs first, then the strip right of them, the band below, the corner,
// each laid out again with its own OBJ size.
FEN_FUNC(Ov2ObjCharIndex) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = fen::InArg(r, f, 0); // log2 OBJ width
    r[5] = fen::InArg(r, f, 1); // log2 OBJ height
    r[6] = 0;                   // characters before the current part
    for (;;) {
        FEN_CYCLES(14);
        r[7] = r[3] & fen::Lsl(~0u, r[5]); // height of the whole OBJs
        r[8] = r[2] & fen::Lsl(~0u, r[4]); // their width
        if (r[1] < r[7] && r[0] < r[8]) {
            r[0] = r[6] + (r[1] & fen::Lsl(~0u, r[5])) * r[8] + fen::Lsl(r[0] & fen::Lsl(~0u, r[4]), r[5]) +
                   fen::Lsl(r[1] & ~fen::Lsl(~0u, r[5]), r[4]) + (r[0] & ~fen::Lsl(~0u, r[4]));
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kPc);
        }
        if (r[1] < r[7]) {
            r[6] += r[7] * r[8];
            r[0] -= r[8];
            r[2] -= r[8];
            r[3] = r[7];
        } else {
            r[6] += r[2] * r[7];
            r[1] -= r[7];
            r[3] -= r[7];
            if (r[0] < r[8]) {
                r[2] = r[8];
            } else {
                r[6] += r[3] * r[8];
                r[0] -= r[8];
                r[2] -= r[8];
            }
        }
        r[9] = fen::Ld32(r, kObjSizeTableIndexPool) + SizeClass(r[3]) * 8 + SizeClass(r[2]) * 2;
        r[4] = fen::Ld8(r, r[9] + 0);
        r[5] = fen::Ld8(r, r[9] + 1);
    }
}

FEN_FUNC(Ov2ObjShapeBits) {
    FEN_CYCLES(6);
    r[1] = fen::Ld8(r, r[0] + 1);
    r[2] = fen::Ld8(r, r[0] + 0);
    r[3] = fen::Ld32(r, kObjShapeTablePool);
    r[0] = fen::Ld32(r, r[3] + r[1] * 16 + r[2] * 4);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2CharFillRect) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = fen::InArg(r, f, 0); // rows
    r[5] = fen::InArg(r, f, 1); // fill word
    r[6] = fen::InArg(r, f, 2); // bits per pixel
    if (r[3] == 8 && r[4] == 8) {
        r[2] = r[6] * 8;
        r[1] = r[0];
        r[0] = r[5];
        FEN_CALL(SysCpuFillFast32);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kPc);
    }
    if (r[6] == 4) {
        r[7] = BitRange(r[1] * 4, (r[1] + r[3]) * 4);
        for (r[12] = r[2]; static_cast<s32>(r[12] - r[2]) < static_cast<s32>(r[4]); r[12]++) {
            FEN_CYCLES(6);
            MaskRow(r, r[0] + r[12] * 4, r[7], r[5]);
        }
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kPc);
    }
    FEN_CYCLES(10);
    const u32 end = (r[1] + r[3]) * 8;
    r[7] = static_cast<s32>(r[1]) >= 4 ? 0 : BitRange(r[1] * 8, static_cast<s32>(end) < 32 ? end : 32);
    r[3] = static_cast<s32>(r[1] + r[3]) <= 4
               ? 0
               : BitRange(static_cast<s32>(r[1] * 8 - 32) > 0 ? r[1] * 8 - 32 : 0, end - 32);
    for (r[12] = r[2]; static_cast<s32>(r[12] - r[2]) < static_cast<s32>(r[4]); r[12]++) {
        FEN_CYCLES(10);
        MaskRow(r, r[0] + r[12] * 8, r[7], r[5]);
        MaskRow(r, r[0] + r[12] * 8 + 4, r[3], r[5]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kPc);
}

namespace {
FEN_INLINE u32 Max0(u32 v) { return static_cast<s32>(v) > 0 ? v : 0; }
FEN_INLINE u32 Min8(u32 v) { return static_cast<s32>(v) < 8 ? v : 8; }
} // namespace

// Nonzero glyph pixels become pixel + colour - 1; zeros leave the character as it was.
FEN_FUNC(Ov2GlyphBlitChar) {
    FEN_CYCLES(20);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 16; // the bit reader and the row's second word
    r[4] = r[0];
    const u32 x = fen::Ld32(r, r[4] + kBlitX), y = fen::Ld32(r, r[4] + kBlitY);
    const u32 depth = fen::Ld32(r, r[4] + kBlitDstBpp);
    r[9] = Max0(x) * depth;                                    // first column's bit
    r[10] = Min8(x + fen::Ld32(r, r[4] + kBlitWidth)) * depth; // end column's bit
    r[5] = fen::Ld32(r, r[4] + kBlitDest) + Max0(y) * depth;   // row address
    r[11] = fen::Ld32(r, r[4] + kBlitDest) + Min8(y + fen::Ld32(r, r[4] + kBlitHeight)) * depth;
    r[6] = Max0(0 - y) * fen::Ld32(r, r[4] + kBlitRowBits) + Max0(0 - x) * fen::Ld32(r, r[4] + kBlitSrcBpp);
    const u32 reader = fen::Sp(r, 0);
    for (; r[5] < r[11]; r[5] += depth, r[6] += fen::Ld32(r, r[4] + kBlitRowBits)) {
        FEN_CYCLES(16);
        fen::St32(r, reader + kBitsNext, fen::Ld32(r, r[4] + kBlitImage) + fen::Asr(r[6], 3));
        fen::St8(r, reader + kBitsLeft, 0);
        fen::St8(r, reader + kBitsByte, 0);
        r[0] = reader;
        r[1] = r[6] & 7;
        FEN_CALL_NTH(Ov2BitRead, 1);
        r[7] = fen::Ld32(r, r[5]);
        fen::St32(r, fen::Sp(r, 8), depth == 4 ? 0 : fen::Ld32(r, r[5] + 4));
        for (r[8] = r[9]; static_cast<s32>(r[8]) < static_cast<s32>(r[10]); r[8] += depth) {
            FEN_CYCLES(12);
            r[0] = reader;
            r[1] = fen::Ld32(r, r[4] + kBlitSrcBpp);
            FEN_CALL_NTH(Ov2BitRead, 2);
            if (r[0] == 0) continue;
            r[0] += fen::Ld32(r, r[4] + kBlitColour);
            if (depth == 4) {
                r[7] = (r[7] & ~fen::Lsl(0xF, r[8])) | fen::Lsl(r[0], r[8]);
            } else if (r[8] < 32) {
                r[7] = (r[7] & ~fen::Lsl(0xFF, r[8])) | fen::Lsl(r[0], r[8]);
            } else {
                const u32 second = fen::Ld32(r, fen::Sp(r, 8));
                fen::St32(r, fen::Sp(r, 8), (second & ~fen::Lsl(0xFF, r[8] - 32)) | fen::Lsl(r[0], r[8] - 32));
            }
        }
        fen::St32(r, r[5], r[7]);
        if (depth != 4) fen::St32(r, r[5] + 4, fen::Ld32(r, fen::Sp(r, 8)));
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kPc);
}

// Reads MSB first; a read past the current byte loads the next one.
FEN_FUNC(Ov2BitRead) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[2] = fen::LdS8(r, r[4] + kBitsLeft);
    if (static_cast<s32>(r[2]) >= static_cast<s32>(r[5])) {
        r[0] = fen::Lsr(fen::Ld8(r, r[4] + kBitsByte), r[2] - r[5]);
        fen::St8(r, r[4] + kBitsLeft, r[2] - r[5]);
    } else {
        FEN_CYCLES(12);
        r[6] = r[5] - r[2];                   // bits still to read
        r[7] = fen::Ld8(r, r[4] + kBitsByte); // the old byte
        r[3] = fen::Ld32(r, r[4] + kBitsNext);
        fen::St8(r, r[4] + kBitsByte, fen::Ld8(r, r[3]));
        fen::St32(r, r[4] + kBitsNext, r[3] + 1);
        fen::St8(r, r[4] + kBitsLeft, 8);
        r[0] = r[4];
        r[1] = r[6];
        FEN_CALL(Ov2BitRead);
        r[0] = fen::Lsl(r[7], r[6]) | r[0];
    }
    r[0] &= fen::Lsr(0xFF, 8 - r[5]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kPc);
}
