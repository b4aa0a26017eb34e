// The attribute grid of a scene map: per-tile ground bytes unpacked from the
// data after the metatile grids into a 256-byte-wide grid with a blocked
// border, each row coded against the row above.
#include "game/overlays/ov11/backgrounds/map/map_records.h"

using namespace ov11map;

namespace {
constexpr u32 kHeaderWidth = 0, kHeaderHeight = 1, kHeaderBasePlane = 6, kHeaderFlagPlanes = 8;
constexpr u32 kRowBytes = 256, kTopRows = 4, kLeftBorder = 5, kBlocked = 0xFF;
constexpr u32 kRunRepeat = 0x80, kRunLiteral = 0xC0;
constexpr u32 kFlagBits[2] = {0x80, 0x40};

bool Less(u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); }
} // namespace

// Builds the layer's attribute grid after a map load (its after-load routine).
FEN_FUNC(AttrGridBuild) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];                                                       // row start
    r[5] = r[1];                                                       // stream
    r[6] = fen::Ld8(r, r[2] + kHeaderWidth);                           // W
    r[7] = fen::Ld8(r, r[2] + kHeaderHeight);                          // H
    r[8] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[3]))); // N
    const bool basePlane = static_cast<s32>(fen::LdS16(r, r[2] + kHeaderBasePlane)) > 0;
    const bool flagPlanes = static_cast<s32>(fen::LdS16(r, r[2] + kHeaderFlagPlanes)) > 0;
    const u32 grid = r[0];
    for (u32 i = 0; i < kTopRows * kRowBytes; i++) {
        FEN_CYCLES(2);
        fen::St8(r, r[4], kBlocked);
        r[4] += 1;
    }
    for (u32 y = 0; y < r[7]; y++) {
        FEN_CYCLES(8);
        for (u32 i = 0; i < kLeftBorder; i++) fen::St8(r, r[4] + i, kBlocked);
        r[9] = r[4] + kLeftBorder; // cell pointer
        if (!basePlane) {
            for (u32 x = 0; x < r[6]; x++) fen::St8(r, r[9] + x, 0);
        } else {
            for (r[10] = 0; r[10] < r[6];) {
                FEN_CYCLES(6);
                const u32 c = fen::Ld8(r, r[5]);
                r[5] += 1;
                u32 count, value = 0;
                if (c >= kRunLiteral) {
                    count = c - (kRunLiteral - 1);
                } else if (c >= kRunRepeat) {
                    count = c - (kRunRepeat - 1);
                    value = fen::Ld8(r, r[5]);
                    r[5] += 1;
                } else {
                    count = c + 1;
                }
                for (; count != 0; count--, r[9]++, r[10]++) {
                    FEN_CYCLES(5);
                    u32 cell = value;
                    if (c >= kRunLiteral) {
                        cell = fen::Ld8(r, r[5]);
                        r[5] += 1;
                    }
                    if (y != 0)
                        cell = c >= kRunRepeat ? cell ^ fen::Ld8(r, r[9] - kRowBytes) : fen::Ld8(r, r[9] - kRowBytes);
                    fen::St8(r, r[9], cell);
                }
            }
        }
        // The right border starts after W cells, whatever the runs wrote.
        for (u32 x = kLeftBorder + r[6]; x < kRowBytes; x++) {
            FEN_CYCLES(2);
            fen::St8(r, r[4] + x, kBlocked);
        }
        r[4] += kRowBytes;
    }
    for (u32 row = kTopRows + r[7]; Less(row, r[8]); row++) {
        for (u32 i = 0; i < kRowBytes; i++) {
            FEN_CYCLES(2);
            fen::St8(r, r[4] + i, kBlocked);
        }
        r[4] += kRowBytes;
    }
    if (flagPlanes && r[7] != 0) {
        // Flag planes only ever set their bit.
        for (const u32 bit : kFlagBits) {
            FEN_CYCLES(4);
            r[9] = grid + kTopRows * kRowBytes;
            for (u32 y = 0; y < r[7]; y++) {
                r[9] += kLeftBorder;
                for (r[10] = 0; r[10] < r[6];) {
                    FEN_CYCLES(6);
                    const u32 c = fen::Ld8(r, r[5]);
                    r[5] += 1;
                    const bool set = c >= kRunRepeat;
                    u32 count = set ? c - (kRunRepeat - 1) : c + 1;
                    for (; count != 0; count--, r[9]++, r[10]++) {
                        FEN_CYCLES(5);
                        const bool above = y != 0 && (fen::Ld8(r, r[9] - kRowBytes) & bit) != 0;
                        const bool mark = y == 0 ? set : set != above;
                        if (mark) fen::St8(r, r[9], fen::Ld8(r, r[9]) | bit);
                    }
                }
                r[9] += kRowBytes - kLeftBorder - r[6];
            }
        }
    }
    FEN_CYCLES(3);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
