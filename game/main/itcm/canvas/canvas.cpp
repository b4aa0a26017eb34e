// 4-bit to 8-bit pixel expansion for the display code, and the window canvas
// routines of the text and window code (8-bit tiled canvases, 64 bytes a tile).
#include "game/declarations/routines.h"
#include "game/main/text/records.h"
#include "runtime/kit.h"

namespace {

using fen::s32;
using fen::u32;

using text::kSlotSize, text::kSlotWidth, text::kSlotHeight;
constexpr u32 kSavedLowRegisters = 0x40FF; // r0-r7 and LR

// Four 4-bit pixels of one source halfword into four bytes; `bank` 0x10-0xF0
// tags every non-zero pixel with its palette bank, zero stays transparent.
inline void ExpandHalfword(u32* r, u32 dst, u32 src, u32 bank) {
    const u32 h = fen::Ld16(r, src);
    u32 b[4];
    for (u32 k = 0; k < 4; k++) {
        const u32 p = h >> (4 * k) & 0xF;
        b[k] = p ? (bank | p) : 0;
    }
    fen::St16(r, dst, b[0] | b[1] << 8);
    fen::St16(r, dst + 2, b[2] | b[3] << 8);
}

// Moves one 8-byte row as two words.
inline void CopyRow(u32* r, u32 to, u32 from) {
    fen::St32(r, to, fen::Ld32(r, from));
    fen::St32(r, to + 4, fen::Ld32(r, from + 4));
}

} // namespace

// 4-bit pixels to 8-bit pixels of palette bank r3; every register comes back as it was.
FEN_FUNC(ItcmPixels4To8A) {
    FEN_CYCLES(6);
    fen::Push(r, kSavedLowRegisters);
    r[3] &= 0xF;
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(r[2]); r[4] += 2) {
        FEN_CYCLES(24);
        ExpandHalfword(r, r[0], r[1], r[3] << 4);
        r[0] += 4, r[1] += 2;
    }
    FEN_POP_RETURN(kSavedLowRegisters & 0xFF);
}
FEN_ALSO_AT(ItcmPixels4To8A, 0x020B3380, kMainProgram, 0); // the load image in main RAM, never run

// 4-bit pixels to 8-bit pixels without a bank.
FEN_FUNC(ItcmPixels4To8B) {
    FEN_CYCLES(6);
    fen::Push(r, kSavedLowRegisters);
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(r[2]); r[4] += 2) {
        FEN_CYCLES(20);
        ExpandHalfword(r, r[0], r[1], 0);
        r[0] += 4, r[1] += 2;
    }
    FEN_POP_RETURN(kSavedLowRegisters & 0xFF);
}

// Horizontal run of n + 1 pixels in a window's canvas, clipped to the window.
FEN_FUNC(ItcmWindowHLine) {
    FEN_CYCLES(10);
    fen::Push(r, 0x47F0); // r4-r10, LR
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[10] = fen::InArg<fen::u8>(r, f, 0); // colour byte
    FEN_CALL(WindowSlotAddress);
    r[8] = r[0];
    r[0] = r[4];
    FEN_CALL(TextWindowContent);
    r[9] = r[0];
    FEN_CYCLES(12);
    const u32 width = fen::Ld8(r, r[8] + kSlotWidth), height = fen::Ld8(r, r[8] + kSlotHeight);
    const s32 y = static_cast<s32>(r[6]);
    if (y < 0 || y >= static_cast<s32>(height * 8)) FEN_POP_RETURN(0x07F0);
    s32 x = static_cast<s32>(r[5]);
    s32 end = static_cast<s32>(r[5] + r[7]);
    if (x < 0) {
        if (end < 0) FEN_POP_RETURN(0x07F0);
        x = 0;
    }
    const s32 right = static_cast<s32>(width * 8);
    if (end >= right) {
        if (x >= right) FEN_POP_RETURN(0x07F0);
        end = right - 1;
    }
    // y and c are non-negative here: the tile and row splits are plain shifts.
    const u32 row = r[9] + 64 * width * (static_cast<u32>(y) >> 3) + 8 * (static_cast<u32>(y) & 7);
    for (s32 c = x; c <= end; c++) {
        FEN_CYCLES(7);
        fen::St8(r, row + 64 * (static_cast<u32>(c) >> 3) + (static_cast<u32>(c) & 7), r[10]);
    }
    FEN_POP_RETURN(0x07F0);
}

// Scrolls a window's canvas up one pixel row; the bottom row becomes blank.
FEN_FUNC(ItcmWindowScrollUp1) {
    FEN_CYCLES(12);
    fen::Push(r, 0x47F0);
    r[4] = r[0];
    r[5] = fen::Ld32(r, 0x01FF9290) + r[4] * kSlotSize;
    r[6] = fen::Ld8(r, r[5] + kSlotHeight);
    if (r[6] == 0) FEN_POP_RETURN(0x07F0);
    FEN_CYCLES(10);
    const u32 stride = (fen::Ld32(r, fen::Ld32(r, 0x01FF9294) + r[4] * kSlotSize) + 8) * 8;
    const u32 canvas = fen::Ld32(r, fen::Ld32(r, 0x01FF9298) + r[4] * kSlotSize);
    for (r[7] = 0; r[7] < fen::Ld8(r, r[5] + kSlotWidth); r[7]++) {
        FEN_CYCLES(6);
        u32 t = canvas + 64 * r[7];
        for (u32 tile = 1; tile < r[6]; tile++, t += stride) {
            FEN_CYCLES(60);
            for (u32 row = 1; row < 8; row++) CopyRow(r, t + 8 * (row - 1), t + 8 * row);
            CopyRow(r, t + 56, t + stride);
        }
        FEN_CYCLES(52);
        for (u32 row = 1; row < 8; row++) CopyRow(r, t + 8 * (row - 1), t + 8 * row);
        fen::St32(r, t + 56, 0);
        fen::St32(r, t + 60, 0);
    }
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    FEN_POP_RETURN(0x07F0);
}

// Scrolls a window's canvas up two pixel rows; the bottom two rows become blank.
FEN_FUNC(ItcmWindowScrollUp2) {
    FEN_CYCLES(12);
    fen::Push(r, 0x47F0);
    r[4] = r[0];
    r[5] = fen::Ld32(r, 0x01FF9428) + r[4] * kSlotSize;
    r[6] = fen::Ld8(r, r[5] + kSlotHeight);
    if (r[6] == 0) FEN_POP_RETURN(0x07F0);
    FEN_CYCLES(10);
    const u32 x = fen::Ld32(r, fen::Ld32(r, 0x01FF942C) + r[4] * kSlotSize);
    const u32 canvas = fen::Ld32(r, fen::Ld32(r, 0x01FF9430) + r[4] * kSlotSize);
    const u32 stride = (x + 8) * 8;
    for (r[7] = 0; r[7] < fen::Ld8(r, r[5] + kSlotWidth); r[7]++) {
        FEN_CYCLES(6);
        u32 t = canvas + 64 * r[7];
        for (u32 tile = 1; tile < r[6]; tile++, t += stride) {
            FEN_CYCLES(56);
            for (u32 row = 2; row < 8; row++) CopyRow(r, t + 8 * (row - 2), t + 8 * row);
            CopyRow(r, t + 48, t + (x + 8) * 8);
            CopyRow(r, t + 56, t + (x + 9) * 8);
        }
        FEN_CYCLES(48);
        for (u32 row = 2; row < 8; row++) CopyRow(r, t + 8 * (row - 2), t + 8 * row);
        for (u32 k = 48; k < 64; k += 4) fen::St32(r, t + k, 0);
    }
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    FEN_POP_RETURN(0x07F0);
}
