// Overlay 28's line windows and maps: one text line in a new window two or
// three tiles high from its pixel position to the right edge, kept in a free
// id byte of the work block; and both screens' maps cleared and scrolled
// with their window counters started again.
#include "game/overlays/ov28/layout.h"

using namespace ov28;

namespace {
constexpr u32 kLineWorkPool = 0x0238ACF8;

// The line window's template on LineWindowDraw's stack, as WindowSlotSetup
// copies it.
using windows::kTplRoutine, windows::kTplX, windows::kTplY, windows::kTplWidth, windows::kTplHeight,
    windows::kTplLayer, windows::kTplStyle, windows::kTplObject, windows::kTplSize;
constexpr u32 kRightEdge = 29, kLineStyle = 0xFB, kSlotMode = 3;
constexpr u32 kRowsAligned = 2, kRowsStraddling = 3;

constexpr u32 kResetFrame = 16, kClearPosition = 0, kScrollPosition = 8;
} // namespace

// One line of text r3 in a new window on screen r0 at pixel (r1, r2).
FEN_FUNC(Ov28LineWindowDraw) {
    FEN_CYCLES(16);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kTplSize;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    fen::St32(r, r[fen::SP] + kTplRoutine, 0);
    fen::St8(r, r[fen::SP] + kTplX, DivPow2(r[5], 3));
    fen::St8(r, r[fen::SP] + kTplY, DivPow2(r[6], 3));
    fen::St8(r, r[fen::SP] + kTplWidth, kRightEdge - DivPow2(r[5], 3));
    fen::St8(r, r[fen::SP] + kTplHeight, RemPow2(r[6], 3) != 0 ? kRowsStraddling : kRowsAligned);
    fen::St8(r, r[fen::SP] + kTplLayer, r[4]);
    fen::St8(r, r[fen::SP] + kTplStyle, kLineStyle);
    fen::St32(r, r[fen::SP] + kTplObject, 0);
    // The first free id byte; none free leaves the index at 20.
    r[0] = fen::Ld32(r, fen::Ld32(r, kLineWorkPool));
    for (r[8] = 0; r[8] < kLineWindowSlots; r[8]++) {
        FEN_CYCLES(4);
        if (fen::LdS8(r, r[0] + kBkWindowIds + r[8]) == kNoWindowWord) break;
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(WindowTileNextGet);
    FEN_CYCLES(5);
    r[0] += fen::Ld8(r, r[fen::SP] + kTplWidth) * fen::Ld8(r, r[fen::SP] + kTplHeight);
    if (static_cast<s32>(r[0]) >= static_cast<s32>(kScreenTileLimit)) {
        r[0] = r[4];
        r[1] = 1;
        FEN_CALL(WindowTileNextSet);
    }
    FEN_CYCLES(2);
    r[0] = r[fen::SP];
    r[1] = kSlotMode;
    FEN_CALL(WindowSlotSetup);
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, fen::Ld32(r, kLineWorkPool)) + kBkWindowIds + r[8], r[0]);
    r[4] = r[0];
    FEN_CALL(WindowOpenVeneer);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = RemPow2(r[5], 3);
    r[2] = RemPow2(r[6], 3);
    r[3] = r[7];
    FEN_CALL(TextDrawString);
    FEN_CYCLES(1);
    r[fen::SP] += kTplSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Clears both screens' maps, scrolls them to (r0, 0) and starts both
// window counters again at 1.
FEN_FUNC(Ov28LayersReset) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kResetFrame;
    r[4] = r[0];
    fen::St32(r, r[fen::SP] + kClearPosition, 0);
    fen::St32(r, r[fen::SP] + kClearPosition + 4, 0);
    fen::St32(r, r[fen::SP] + kScrollPosition, r[4]);
    fen::St32(r, r[fen::SP] + kScrollPosition + 4, 0);
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[fen::SP] + kClearPosition;
    r[2] = kMapTiles;
    r[3] = kMapTiles;
    FEN_CALL_NTH(WindowLayerClearRect, 1);
    FEN_CYCLES(4);
    r[0] = 1;
    r[1] = r[fen::SP] + kClearPosition;
    r[2] = kMapTiles;
    r[3] = kMapTiles;
    FEN_CALL_NTH(WindowLayerClearRect, 2);
    FEN_CYCLES(2);
    r[0] = 0;
    r[1] = r[fen::SP] + kScrollPosition;
    FEN_CALL_NTH(WindowLayerSetScroll, 1);
    FEN_CYCLES(2);
    r[0] = 1;
    r[1] = r[fen::SP] + kScrollPosition;
    FEN_CALL_NTH(WindowLayerSetScroll, 2);
    FEN_CYCLES(2);
    r[0] = 0;
    r[1] = 1;
    FEN_CALL_NTH(WindowTileNextSet, 1);
    FEN_CYCLES(2);
    r[0] = 1;
    r[1] = 1;
    FEN_CALL_NTH(WindowTileNextSet, 2);
    FEN_CYCLES(1);
    r[fen::SP] += kResetFrame;
    FEN_POP_RETURN(kR4);
}
