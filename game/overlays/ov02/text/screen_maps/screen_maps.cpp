// Canvases made visible: text BG map entries naming a rows canvas's
// characters, and the OBJ entries that show an OBJ-layout canvas, split the
// way Ov2ObjCharIndex numbers its characters.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// A map entry's palette bits: the palette cut to 4 bits.
FEN_INLINE u32 PaletteBits(u32 palette) { return (palette << 28) >> 16; }
FEN_INLINE u32 SizeClass(u32 n) { return n >= 8 ? 3 : 31 - fen::Clz(n); }
} // namespace

// A 64-wide map is four 32 x 32 blocks of 0x800 bytes.
FEN_FUNC(Ov2MapScreenChars) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 8;
    const u32 y = fen::InArg(r, f, 0), mapWidth = fen::InArg(r, f, 1);
    if (static_cast<s32>(mapWidth) <= 32) {
        r[0] += 2 * (y * mapWidth + r[3]);
        r[3] = mapWidth;
        fen::OutArg(r, 0, fen::InArg(r, f, 2));
        fen::OutArg(r, 1, fen::InArg(r, f, 3));
        FEN_CALL(Ov2MapScreenRect);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kPc);
    }
    r[4] = fen::InArg(r, f, 2); // the current character
    r[5] = PaletteBits(fen::InArg(r, f, 3));
    for (r[6] = y; static_cast<s32>(r[6]) < static_cast<s32>(y + r[2]); r[6]++) {
        FEN_CYCLES(10);
        r[7] = r[0] + 64 * (static_cast<s32>(r[6]) < 32 ? r[6] : r[6] + 32);
        for (r[8] = r[3]; static_cast<s32>(r[8]) < static_cast<s32>(r[3] + r[1]); r[8]++) {
            FEN_CYCLES(8);
            r[9] = r[7] + (static_cast<s32>(r[8]) < 32 ? 2 * r[8] : 2 * r[8] + 0x7C0);
            fen::St16(r, r[9], r[4] | r[5]);
            r[4]++;
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kPc);
}

FEN_FUNC(Ov2MapScreenRect) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::InArg(r, f, 0);
    r[5] = PaletteBits(fen::InArg(r, f, 1));
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(r[2]); r[6]++) {
        FEN_CYCLES(6);
        for (r[12] = 0; static_cast<s32>(r[12]) < static_cast<s32>(r[1]); r[12]++) {
            FEN_CYCLES(5);
            fen::St16(r, r[0] + 2 * r[12], r[4] | r[5]);
            r[4]++;
        }
        r[0] += 2 * r[3];
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kPc);
}

// Whole 64-pixel spans take 64x64 OBJs; a 32-pixel remainder one OBJ per
// span, a 16- or 8-pixel remainder two; each corner piece one.
FEN_FUNC(Ov2ObjCountForArea) {
    FEN_CYCLES(24);
    const auto bit = [](u32 v, u32 k) { return v >> k & 1; };
    const u32 w = r[0], h = r[1];
    const u32 qw = w >> 3, qh = h >> 3;
    r[0] = (qw + bit(w, 2) + 2 * (bit(w, 1) + bit(w, 0))) * qh + (bit(h, 2) + 2 * (bit(h, 1) + bit(h, 0))) * qw +
           (bit(h, 2) + bit(h, 1) + bit(h, 0)) * (bit(w, 2) + bit(w, 1) + bit(w, 0));
    FEN_RETURN_LR();
}

namespace {
// The frame: four outgoing words, then the OBJ size's log2 width and height,
// the shape and size bits, the units per character and the entry count.
constexpr u32 kLw = 16, kLh = 20, kShape = 24, kUnits = 28, kCount = 32, kFrame = 36;
} // namespace

// r4 the next entry, r5 w, r6 h, r7 x, r8 y, r9 the next name, r10 W, r11 H.
FEN_FUNC(Ov2ObjArrangeArea) {
    FEN_CYCLES(20);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[9] = fen::InArg(r, f, 2);
    r[0] = fen::Ld32(r, kArrangeSizeTablePool) + SizeClass(r[6]) * 8 + SizeClass(r[5]) * 2;
    fen::St32(r, fen::Sp(r, kLw), fen::Ld8(r, r[0] + 0));
    fen::St32(r, fen::Sp(r, kLh), fen::Ld8(r, r[0] + 1));
    FEN_CALL(Ov2ObjShapeBits);
    FEN_CYCLES(16);
    fen::St32(r, fen::Sp(r, kShape), r[0]);
    const u32 lw = fen::Ld32(r, fen::Sp(r, kLw)), lh = fen::Ld32(r, fen::Sp(r, kLh));
    const u32 mode = fen::InArg(r, f, 1), shift = fen::InArg(r, f, 3);
    fen::St32(r, fen::Sp(r, kUnits), mode == 0 ? 1 : 2);
    r[10] = r[5] & fen::Lsl(~0u, lw);
    r[11] = r[6] & fen::Lsl(~0u, lh);
    const u32 cols = fen::Lsr(r[5], lw), rows = fen::Lsr(r[6], lh);
    const u32 step = fen::Lsl(fen::Lsl(fen::Ld32(r, fen::Sp(r, kUnits)), lw), lh);
    for (u32 i = 0; i < rows; i++) {
        FEN_CYCLES(6);
        for (u32 j = 0; j < cols; j++) {
            FEN_CYCLES(24);
            r[0] = fen::Ld32(r, r[4]);
            r[0] = (r[0] & fen::Ld32(r, kArrangeMaskAPool)) | ((r[8] + 8 * fen::Lsl(i, lh)) & 0xFF) |
                   (((r[7] + 8 * fen::Lsl(j, lw)) << 23) >> 7);
            r[0] = (r[0] & fen::Ld32(r, kArrangeMaskBPool)) | fen::Ld32(r, fen::Sp(r, kShape));
            fen::St16(r, r[4] + 4, (fen::Ld16(r, r[4] + 4) & 0xFC00) | r[9]);
            r[9] += fen::Lsr(step, shift);
            r[0] = (r[0] & ~0x2000u) | mode << 13;
            fen::St32(r, r[4], r[0]);
            r[4] += kSpriteEntryBytes;
        }
    }
    fen::St32(r, fen::Sp(r, kCount), rows * cols);
    // The strip to the right, the band below, the corner.
    if (r[10] < r[5]) {
        FEN_CYCLES(16);
        r[0] = r[4];
        r[1] = r[5] - r[10];
        r[2] = r[11];
        r[3] = r[7] + 8 * r[10];
        fen::OutArg(r, 0, r[8]);
        fen::OutArg(r, 1, mode);
        fen::OutArg(r, 2, r[9]);
        fen::OutArg(r, 3, shift);
        FEN_CALL_NTH(Ov2ObjArrangeArea, 1);
        r[9] += fen::Lsr(r[11] * fen::Ld32(r, fen::Sp(r, kUnits)) * (r[5] - r[10]), shift);
        r[4] += r[0] * kSpriteEntryBytes;
        fen::St32(r, fen::Sp(r, kCount), fen::Ld32(r, fen::Sp(r, kCount)) + r[0]);
    }
    if (r[11] < r[6]) {
        FEN_CYCLES(16);
        r[0] = r[4];
        r[1] = r[10];
        r[2] = r[6] - r[11];
        r[3] = r[7];
        fen::OutArg(r, 0, r[8] + 8 * r[11]);
        fen::OutArg(r, 1, mode);
        fen::OutArg(r, 2, r[9]);
        fen::OutArg(r, 3, shift);
        FEN_CALL_NTH(Ov2ObjArrangeArea, 2);
        r[9] += fen::Lsr(r[10] * fen::Ld32(r, fen::Sp(r, kUnits)) * (r[6] - r[11]), shift);
        r[4] += r[0] * kSpriteEntryBytes;
        fen::St32(r, fen::Sp(r, kCount), fen::Ld32(r, fen::Sp(r, kCount)) + r[0]);
        if (r[10] < r[5]) {
            FEN_CYCLES(14);
            r[0] = r[4];
            r[1] = r[5] - r[10];
            r[2] = r[6] - r[11];
            r[3] = r[7] + 8 * r[10];
            fen::OutArg(r, 0, r[8] + 8 * r[11]);
            fen::OutArg(r, 1, mode);
            fen::OutArg(r, 2, r[9]);
            fen::OutArg(r, 3, shift);
            FEN_CALL_NTH(Ov2ObjArrangeArea, 3);
            fen::St32(r, fen::Sp(r, kCount), fen::Ld32(r, fen::Sp(r, kCount)) + r[0]);
        }
    }
    r[0] = fen::Ld32(r, fen::Sp(r, kCount));
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kPc);
}
