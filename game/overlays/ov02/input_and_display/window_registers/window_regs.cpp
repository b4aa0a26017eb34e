// The 2D engines' display windows: the layers each window area shows and the
// rectangles of windows 0 and 1, for the engine that 1 selects or the other.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// The window-inside and window-outside control registers (engine 1, other), and the horizontal
// bound registers of windows 0 and 1 (engine 1, then the other); each vertical one lies 4 above.
constexpr u32 kInsidePoolA = 0x0234E6F4, kInsidePoolB = 0x0234E6F8, kOutsidePoolA = 0x0234E6FC,
              kOutsidePoolB = 0x0234E700, kBoundsPoolA0 = 0x0234E588, kBoundsPoolA1 = 0x0234E58C,
              kBoundsPoolB0 = 0x0234E590, kBoundsPoolB1 = 0x0234E594;
} // namespace

// The layers (and the colour effect) of one window area: 0 window 0, 1 window
// 1, 2 the object window, 3 outside; areas above 3 change nothing.
FEN_FUNC(Ov2WindowLayersSet) {
    FEN_CYCLES(6);
    if (r[1] > 3) FEN_RETURN_LR();
    const bool inside = r[1] <= 1, high = r[1] == 1 || r[1] == 2;
    r[12] = fen::Ld32(r, inside ? (r[0] == 1 ? kInsidePoolA : kInsidePoolB)
                                : (r[0] == 1 ? kOutsidePoolA : kOutsidePoolB));
    FEN_CYCLES(6);
    r[0] = fen::Ld16(r, r[12]) & ~(high ? 0x3F00u : 0x003Fu);
    r[0] |= high ? fen::Lsl(r[2], 8) : r[2];
    if (r[3] != 0) r[0] |= high ? 0x2000u : 0x0020u;
    fen::St16(r, r[12], r[0]);
    FEN_RETURN_LR();
}

// The rectangle (x1, y1, x2, y2) of window 0 or 1: each bound register takes
// the first coordinate in its high byte, the second in its low byte.
FEN_FUNC(Ov2WindowRectSet) {
    FEN_CYCLES(12);
    r[12] = fen::Ld32(r, r[0] == 1 ? (r[1] == 0 ? kBoundsPoolA0 : kBoundsPoolA1)
                                   : (r[1] == 0 ? kBoundsPoolB0 : kBoundsPoolB1));
    fen::St16(r, r[12], fen::Lsl(fen::Ld16(r, r[2] + 0) & 0xFF, 8) | (fen::Ld16(r, r[2] + 4) & 0xFF));
    fen::St16(r, r[12] + 4, fen::Lsl(fen::Ld16(r, r[2] + 2) & 0xFF, 8) | (fen::Ld16(r, r[2] + 6) & 0xFF));
    FEN_RETURN_LR();
}
