// An independent painter of the 32x32 window maps: content cells, the blank
// ring of a window in front, and the nine-cell frames of layer-1 windows.
#pragma once

#include <array>

#include "runtime/kit.h"

namespace wintest {

using Map = std::array<std::array<fen::u16, 32>, 32>; // [row][column]

struct PaintedWindow {
    int x, y, w, h;
    fen::u16 first;
    bool mirrored = false;
};

inline void Put(Map& m, int column, int row, fen::u16 cell) {
    if (column >= 0 && column < 32 && row >= 0 && row < 32) m[row][column] = cell;
}

// Content, row by row; rows wrap at 32; with `ring` the blank ring clipped to
// the map's columns, to rows from 0, and without a bottom row at 24 or more.
inline void PaintContent(Map& m, const PaintedWindow& w, bool ring) {
    fen::u16 cell = w.mirrored ? static_cast<fen::u16>(w.first | 0x400) : w.first;
    for (int row = w.y; row < w.y + w.h; row++)
        for (int i = 0; i < w.w; i++) Put(m, w.mirrored ? w.x + w.w - 1 - i : w.x + i, row % 32, cell++);
    if (!ring) return;
    if (w.y - 1 >= 0)
        for (int c = w.x - 1; c <= w.x + w.w; c++) Put(m, c, w.y - 1, 0);
    for (int row = w.y; row < w.y + w.h; row++) {
        Put(m, w.x - 1, row, 0);
        Put(m, w.x + w.w, row, 0);
    }
    if (w.y + w.h < 24)
        for (int c = w.x - 1; c <= w.x + w.w; c++) Put(m, c, w.y + w.h, 0);
}

// The nine frame cells with palette bank `bank`.
inline void PaintFrame(Map& m, const PaintedWindow& w, fen::u16 bank) {
    const fen::u16 p = static_cast<fen::u16>(bank << 12);
    for (int row = w.y - 1; row <= w.y + w.h; row++)
        for (int c = w.x - 1; c <= w.x + w.w; c++) {
            const int v = row < w.y ? 0 : row < w.y + w.h ? 1 : 2;
            const int hz = c < w.x ? 0 : c < w.x + w.w ? 1 : 2;
            static constexpr fen::u16 kCells[3][3] = {{2, 3, 4}, {5, 1, 6}, {7, 8, 9}};
            Put(m, c, row, static_cast<fen::u16>(p | kCells[v][hz]));
        }
}

} // namespace wintest
