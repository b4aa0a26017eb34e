// Widescreen: the game's own views drawn across 48 extra pixels on each side,
// elements pushed outward, a wider visibility test and a narrower camera range.
// Except for the camera clamp these act whether widescreen is shown or not; the
// extra drawing then falls outside the visible columns.
#include "runtime/hooks/hooks.h"
#include "runtime/settings_block.h"

using namespace fen;

FEN_ROUTINE(DrawGridView, 0x02336F4C, 29, 0);
FEN_ROUTINE(DrawGridViewColumn, 0x0233711C, 29, 0);
FEN_ROUTINE(DrawGridViewRow, 0x023372A4, 29, 0);
FEN_ROUTINE(CamBoundsCompute, 0x022F1F3C, 11, 0);

namespace {

constexpr u32 kModeStatePointer = 0x02353538;
constexpr u32 kViewX = 0x1A224; // horizontal view position in the grid mode's state block
constexpr u32 kSideShift = 48;

// Overlay 11's background-map record.
constexpr u32 kMapWidth = 0x08, kMapHeight = 0x0C, kTileDefs = 0x1C, kTileIndex = 0x24, kBgMap = 0x2C,
              kFirstColumn = 0x44, kFirstRow = 0x48;

void Wrapped(RecompNative translated, const fen::Routine& routine) { RecompCallWrapped(translated, routine.address); }

// ((v mod n) + n) mod n with the ARM library's signed remainder.
u32 Wrap(u32 v, u32 n) {
    u32 m;
    DivS32(v, n, &m);
    DivS32(m + n, n, &m);
    return m;
}

// Redraws the visible 9 rows of 24-pixel tiles two tiles wider on each side
// than the game does, so that the side strips show map instead of stale cells.
void TileRedraw(u32 layers, bool wrapFlag) {
    u32* const r = recomp.regs;
    const u32 rec = r[0];
    const u32 w = Ld32(rec + kMapWidth), h = Ld32(rec + kMapHeight);
    const u32 x0 = Ld32(rec + kFirstColumn), y0 = Ld32(rec + kFirstRow);
    const bool wrapRows = wrapFlag && static_cast<s32>(h) > 0;
    const bool wrapColumns = wrapFlag && static_cast<s32>(w) > 0;
    u32 defs[2], index[2], dest[2];
    for (u32 l = 0; l < layers; l++) {
        defs[l] = Ld32(rec + kTileDefs + 4 * l);
        index[l] = Ld32(rec + kTileIndex + 4 * l);
        dest[l] = Ld32(rec + kBgMap + 4 * l);
    }
    for (s32 row = 0; row <= 8; row++) {
        u32 y = y0 + row;
        if (wrapRows) y = Wrap(y, h);
        const u32 rowStart = y * 128;
        const u32 rowBlock = static_cast<u32>(row) * 192;
        for (s32 c = -2; c <= 13; c++) {
            u32 x = x0 + static_cast<u32>(c);
            bool blank = false;
            if (wrapColumns)
                x = Wrap(x, w);
            else if (c < 0 || c > 11)
                blank = static_cast<s32>(x) < 0 || static_cast<s32>(x) >= static_cast<s32>(w);
            u32 offsets[3];
            for (u32 i = 0; i < 3; i++) {
                const u32 cx = static_cast<u32>(3 * c + 2 + static_cast<s32>(i)) & 63;
                offsets[i] = ((2 * cx) & 0x3E) + ((cx & 0x20) ? 0x800 : 0);
            }
            for (u32 l = 0; l < layers; l++) {
                const u32 t = blank ? 0 : Ld16(index[l] + rowStart + 2 * x) * 18;
                for (u32 k = 0; k < 3; k++)
                    for (u32 i = 0; i < 3; i++)
                        St16(dest[l] + rowBlock + 64 * k + offsets[i], blank ? 0 : Ld16(defs[l] + t + 6 * k + 2 * i));
            }
        }
    }
    *recomp.timestamp += layers * 2000;
    ReturnToLr();
}

} // namespace

void HookWidescreenDraw() {
    u32* const r = recomp.regs;
    const u32 lr = r[LR];
    const u32 a = Ld32(kModeStatePointer) + kViewX;
    const u32 x = Ld16(a);
    St16(a, x - kSideShift);
    Wrapped(DrawGridView, DrawGridView_routine);
    St16(a, x + kSideShift);
    r[LR] = lr;
    Wrapped(DrawGridView, DrawGridView_routine);
    St16(a, x);
    r[LR] = lr;
    Wrapped(DrawGridView, DrawGridView_routine);
    ReturnTo(lr);
}

void HookWidescreenPushOut() {
    u32* const r = recomp.regs;
    r[0] = static_cast<s32>(r[0]) < 128 ? r[0] - kSideShift : r[0] + kSideShift;
    Wrapped(DrawGridViewColumn, DrawGridViewColumn_routine);
}

void HookWidescreenDrawTwice() {
    u32* const r = recomp.regs;
    const u32 lr = r[LR], x = r[0], second = r[1];
    r[0] = x - kSideShift;
    Wrapped(DrawGridViewRow, DrawGridViewRow_routine);
    r[1] = second;
    r[0] = x + kSideShift;
    r[LR] = lr;
    Wrapped(DrawGridViewRow, DrawGridViewRow_routine);
    ReturnTo(lr);
}

void HookIsOffscreenWide() {
    u32* const r = recomp.regs;
    const s32 x = static_cast<s32>(r[0]);
    r[0] = x < -112 || x > 303;
    ReturnToLr();
}

void HookWideTileRedraw() { TileRedraw(1, false); }
void HookWideTileRedrawWrap() { TileRedraw(1, true); }
void HookWideTileRedraw2() { TileRedraw(2, false); }
void HookWideTileRedraw2Wrap() { TileRedraw(2, true); }

// Narrows the camera's range by the side columns so that the widened view
// never scrolls past the map's edge; a map too narrow for that is centred.
void HookCameraClamp() {
    u32* const r = recomp.regs;
    const u32 lr = r[LR], a = r[0], b = r[1];
    Wrapped(CamBoundsCompute, CamBoundsCompute_routine);
    const u32 m = WidescreenColumns;
    if (r[0] != 0 && m > 0) {
        const u32 lo = Ld32(a), hi = Ld32(b);
        const u32 lo2 = lo + 256 * m, hi2 = hi - 256 * m;
        if (static_cast<s32>(lo2) > static_cast<s32>(hi2)) {
            const u32 mid = lo + DivS32(hi - lo, 2);
            St32(a, mid);
            St32(b, mid);
        } else {
            St32(a, lo2);
            St32(b, hi2);
        }
    }
    ReturnTo(lr);
}

FEN_REGISTER(HookWidescreenDraw, 0x02336F4C, 29, 0, 0, 0);
FEN_REGISTER(HookWidescreenPushOut, 0x0233711C, 29, 0, 0, 0);
FEN_REGISTER(HookWidescreenDrawTwice, 0x023372A4, 29, 0, 0, 0);
FEN_REGISTER(HookIsOffscreenWide, 0x0201B9B0, kMainProgram, 0, 0, 0);
FEN_REGISTER(HookWideTileRedraw, 0x022EEAAC, 11, 0, 0, 0);
FEN_REGISTER(HookWideTileRedrawWrap, 0x022EEBF8, 11, 0, 0, 0);
FEN_REGISTER(HookWideTileRedraw2, 0x022EED98, 11, 0, 0, 0);
FEN_REGISTER(HookWideTileRedraw2Wrap, 0x022EEFC0, 11, 0, 0, 0);
FEN_REGISTER(HookCameraClamp, 0x022F1F3C, 11, 0, 0, 0);
