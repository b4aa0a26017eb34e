// Overlay 28's line scrollers: each scrolls its screen's BG map up at the
// mode's speed and, each time its row crosses a 16-pixel step, writes the
// next text line into the band about to come into view, 192 pixels below
// the top; after the mode's last line it clears one screen height of bands
// and then the visible map, and reports that it has finished.
#include "game/overlays/ov28/layout.h"

using namespace ov28;

namespace {
constexpr u32 kInitModePool = 0x0238A17C, kInitFirstIdsPool = 0x0238A180;
constexpr u32 kStepModePool = 0x0238A454, kStepWorkPool = 0x0238A458, kStepFirstIdsPool = 0x0238A45C,
              kStepSpeedsPool = 0x0238A460, kStepLastIdsPool = 0x0238A464;

constexpr u32 kEntryBandOffset = 192; // the band entering the view, below the top
constexpr u32 kBandShift = 4;         // a line every 16 pixels
constexpr u32 kTailBands = 12;        // one screen height of bands after the last line
constexpr u32 kSpace = ' ';

inline u32 Mode(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
inline u32 ModeWord(u32* r, u32 tablePool, u32 stride, u32 mode) {
    return fen::Ld32(r, fen::Ld32(r, tablePool) + stride * mode);
}

// The map row, in pixels, of the band that comes into view at scroll row y.
inline u32 EntryBand(u32 y) { return RemPow2(RemPow2(y, 8) + kEntryBandOffset, 8); }

// BgLayer position record at the routine's SP: {x, y}.
inline void Position(u32* r, u32 x, u32 y) {
    fen::St32(r, r[fen::SP], x);
    fen::St32(r, r[fen::SP] + 4, y);
}

constexpr u32 kFrame = 8;
} // namespace

// A scroller of `screen` (r1) in state 0 at position 0 with no band acted
// on, its next line the mode's first.
FEN_FUNC(Ov28ScrollerInit) {
    FEN_CYCLES(11);
    r[2] = 0;
    fen::St32(r, r[0] + kScState, r[2]);
    fen::St32(r, r[0] + kScTitle, r[2]);
    fen::St32(r, r[0] + kScScreen, r[1]);
    fen::St32(r, r[0] + kScPosition, r[2]);
    fen::St32(r, r[0] + kScLastRow, 0xFFFFFFFF);
    r[2] = Mode(r, kInitModePool);
    r[3] = ModeWord(r, kInitFirstIdsPool, kRangeRowBytes, r[2]);
    fen::St16(r, r[0] + kScTextId, r[3]);
    FEN_RETURN_LR();
}

// One frame of the scroller r0: r0 = 1 while it runs, 0 once finished.
FEN_FUNC(Ov28ScrollerStep) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = Mode(r, kStepModePool);
    r[0] = fen::Ld32(r, r[4] + kScState);
    if (r[0] > kScrollFinished) {
        FEN_CYCLES(1);
        r[0] = 1;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR3 | kR4 | kR5);
    }
    if (r[0] == kScrollFinished) {
        FEN_CYCLES(5);
        Position(r, 0, 0);
        r[0] = fen::Ld8(r, r[4] + kScScreen);
        r[1] = r[fen::SP];
        r[2] = kMapTiles;
        r[3] = kScreenRows;
        FEN_CALL_NTH(WindowLayerClearRect, 3);
        FEN_CYCLES(1);
        r[0] = 0;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR3 | kR4 | kR5);
    }
    if (r[0] == kScrollWriteLine) {
        // The line into the entering band: cleared, then drawn unless blank.
        FEN_CYCLES(8);
        r[1] = fen::Ld32(r, fen::Ld32(r, kStepWorkPool)) + kBkLines;
        r[2] = ModeWord(r, kStepFirstIdsPool, kRangeRowBytes, r[5]);
        r[1] += fen::Lsl(fen::Ld16(r, r[4] + kScTextId) - r[2], 6);
        r[0] = r[4] + kScText;
        FEN_CALL(StrCopy);
        FEN_CYCLES(8);
        r[0] = Row(fen::Ld32(r, r[4] + kScPosition));
        fen::St32(r, r[4] + kScLastRow, r[0]);
        Position(r, 0, DivPow2(EntryBand(r[0]), 3));
        r[0] = fen::Ld8(r, r[4] + kScScreen);
        r[1] = r[fen::SP];
        r[2] = kMapTiles;
        r[3] = kBandRows;
        FEN_CALL_NTH(WindowLayerClearRect, 1);
        FEN_CYCLES(2);
        r[1] = r[4] + kScText;
        for (;;) {
            FEN_CYCLES(4);
            r[0] = fen::Ld8(r, r[1]);
            if (r[0] == 0 || r[0] != kSpace) break;
            r[1]++;
        }
        if (r[0] != 0) {
            FEN_CYCLES(5);
            r[0] = fen::Ld8(r, r[4] + kScScreen);
            r[1] = kLineX;
            r[2] = EntryBand(Row(fen::Ld32(r, r[4] + kScPosition)));
            r[3] = r[4] + kScText;
            FEN_CALL(Ov28LineWindowDraw);
        }
        FEN_CYCLES(4);
        fen::St16(r, r[4] + kScTextId, fen::Ld16(r, r[4] + kScTextId) + 1);
        fen::St32(r, r[4] + kScState, kScrollToNextBand);
        r[0] = kScrollToNextBand;
    }
    if (r[0] == kScrollToNextBand) {
        // Scrolls on; at the next 16-pixel step the next line, or the tail.
        FEN_CYCLES(6);
        Position(r, kScrollX, Row(fen::Ld32(r, r[4] + kScPosition)));
        r[0] = fen::Ld8(r, r[4] + kScScreen);
        r[1] = r[fen::SP];
        FEN_CALL_NTH(WindowLayerSetScroll, 1);
        FEN_CYCLES(10);
        r[0] = fen::Ld32(r, r[4] + kScPosition) + ModeWord(r, kStepSpeedsPool, kSpeedBytes, r[5]);
        fen::St32(r, r[4] + kScPosition, r[0]);
        r[0] = Row(r[0]);
        if (RemPow2(r[0], kBandShift) == 0 && r[0] != fen::Ld32(r, r[4] + kScLastRow)) {
            FEN_CYCLES(6);
            r[1] = ModeWord(r, kStepLastIdsPool, kRangeRowBytes, r[5]);
            if (static_cast<s32>(fen::Ld16(r, r[4] + kScTextId)) > static_cast<s32>(r[1])) {
                fen::St32(r, r[4] + kScBlankRows, 0);
                fen::St32(r, r[4] + kScState, kScrollTail);
            } else {
                fen::St32(r, r[4] + kScState, kScrollWriteLine);
            }
        }
        FEN_CYCLES(1);
        r[0] = 1;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR3 | kR4 | kR5);
    }
    if (r[0] == kScrollClearBand) {
        FEN_CYCLES(7);
        r[0] = Row(fen::Ld32(r, r[4] + kScPosition));
        fen::St32(r, r[4] + kScLastRow, r[0]);
        Position(r, 0, DivPow2(EntryBand(r[0]), 3));
        r[0] = fen::Ld8(r, r[4] + kScScreen);
        r[1] = r[fen::SP];
        r[2] = kMapTiles;
        r[3] = kBandRows;
        FEN_CALL_NTH(WindowLayerClearRect, 2);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kScState, kScrollTail);
    }
    // The tail: scrolls on, clearing a band at each 16-pixel step, twelve.
    FEN_CYCLES(6);
    Position(r, kScrollX, Row(fen::Ld32(r, r[4] + kScPosition)));
    r[0] = fen::Ld8(r, r[4] + kScScreen);
    r[1] = r[fen::SP];
    FEN_CALL_NTH(WindowLayerSetScroll, 2);
    FEN_CYCLES(10);
    r[0] = fen::Ld32(r, r[4] + kScPosition) + ModeWord(r, kStepSpeedsPool, kSpeedBytes, r[5]);
    fen::St32(r, r[4] + kScPosition, r[0]);
    r[0] = Row(r[0]);
    if (RemPow2(r[0], kBandShift) == 0 && r[0] != fen::Ld32(r, r[4] + kScLastRow)) {
        FEN_CYCLES(5);
        r[1] = fen::Ld32(r, r[4] + kScBlankRows) + 1;
        fen::St32(r, r[4] + kScBlankRows, r[1]);
        fen::St32(r, r[4] + kScState,
                  static_cast<s32>(r[1]) >= static_cast<s32>(kTailBands) ? kScrollFinished : kScrollClearBand);
    }
    FEN_CYCLES(1);
    r[0] = 1;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}
