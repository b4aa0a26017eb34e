// Opening a class-0 tile into class 1: at once with its 3 x 3 block
// recomputed and redrawn, or with only the block's direction masks now and a
// pending mark whose shapes and drawing follow later.
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
constexpr u32 kOpenRefused = kTerrainClassMask | kTerrainClosed | kTerrainExempt;

// r0 = 1 when the tile at the position r4 was opened (r5 = the tile), else 0.
fen::Flow OpenTest(fen::Frame& f, u32* r) {
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, r[4]);
    r[1] = fen::LdS16(r, r[4] + 2);
    FEN_CALL(GridCellLookup);
    FEN_CYCLES(5);
    r[5] = r[0];
    const u32 flags = fen::Ld16(r, r[5] + kTrFlags);
    if ((flags & kOpenRefused) != 0) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    FEN_CYCLES(4);
    fen::St16(r, r[5] + kTrFlags, flags & ~kTerrainClassMask);
    fen::St16(r, r[5] + kTrFlags, (flags & ~kTerrainClassMask) | kTerrainOpen);
    r[0] = 1;
    return fen::Flow::Next;
}

// r0, r1 = the position at r4 moved by (dx, dy).
void Around(u32* r, u32 dx, u32 dy) {
    r[0] = fen::LdS16(r, r[4]) + dx;
    r[1] = fen::LdS16(r, r[4] + 2) + dy;
}

// After a block was redrawn: the third list's entities take their class on
// the new terrain, the view is redrawn, and the position's tile routine runs.
fen::Flow AfterRedraw(fen::Frame& f, u32* r) {
    for (r[6] = 0; r[6] < kThirdListSlots; r[6]++) {
        FEN_CYCLES(6);
        r[7] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + 4 * r[6]);
        r[0] = r[7];
        FEN_CALL(EntityExists_at_02337CA8);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[7];
        FEN_CALL(RefreshEntityTileClass);
    }
    FEN_CALL(DrawGridView);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(EffectVeneer66C4);
    return fen::Flow::Next;
}
} // namespace

// r0 a position: 1 when its tile was opened, with the block around it
// recomputed and redrawn; 0 with nothing changed.
FEN_FUNC(OpenTileAndRedraw) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    FEN_DO(OpenTest(f, r));
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    for (r[9] = ~0u; static_cast<s32>(r[9]) <= 1; r[9]++)
        for (r[8] = ~0u; static_cast<s32>(r[8]) <= 1; r[8]++) {
            FEN_CYCLES(6);
            Around(r, r[8], r[9]);
            FEN_CALL(UpdateTileShape);
            Around(r, r[8], r[9]);
            FEN_CALL(UpdateTileMasks);
            Around(r, r[8], r[9]);
            FEN_CALL(DrawGridTiles);
        }
    FEN_DO(AfterRedraw(f, r));
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// r0 a position: 1 when its tile was opened and marked for its shape redraw,
// with the block's direction masks recomputed; 0 with nothing changed.
FEN_FUNC(OpenTileDeferred) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    FEN_DO(OpenTest(f, r));
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(3);
    fen::St16(r, r[5] + kTrDisplay, fen::Ld16(r, r[5] + kTrDisplay) | kDisplayPendingShape);
    for (r[7] = ~0u; static_cast<s32>(r[7]) <= 1; r[7]++)
        for (r[6] = ~0u; static_cast<s32>(r[6]) <= 1; r[6]++) {
            FEN_CYCLES(6);
            Around(r, r[6], r[7]);
            FEN_CALL(UpdateTileMasks);
        }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// r0 a position: for a tile with the pending mark, the block's shapes
// recomputed and redrawn, then the same refresh as an opening.
FEN_FUNC(FinishDeferredTile) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    Around(r, 0, 0);
    FEN_CALL(GridCellLookup);
    FEN_CYCLES(4);
    const u32 display = fen::Ld16(r, r[0] + kTrDisplay);
    if ((display & kDisplayPendingShape) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    fen::St16(r, r[0] + kTrDisplay, display & ~kDisplayPendingShape);
    for (r[9] = ~0u; static_cast<s32>(r[9]) <= 1; r[9]++)
        for (r[8] = ~0u; static_cast<s32>(r[8]) <= 1; r[8]++) {
            FEN_CYCLES(6);
            Around(r, r[8], r[9]);
            FEN_CALL(UpdateTileShape);
            Around(r, r[8], r[9]);
            FEN_CALL(DrawGridTiles);
        }
    FEN_DO(AfterRedraw(f, r));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
