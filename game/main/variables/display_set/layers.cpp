// Per-layer and per-engine accessors of the display set: cells, clearing,
// scrolling, VRAM addresses, the palette buffers and colour tables.
#include "game/declarations/main.h"
#include "game/main/variables/shared_layout.h"

namespace {
using namespace smalltables;
// The layer record of (layer, engine) in the set named by a routine's pool word.
u32 Layer(u32* r, u32 pool, u32 layer, u32 engine) {
    return fen::Ld32(r, fen::Ld32(r, pool)) + kSetEngineStride * engine + kSetLayerSize * layer;
}
} // namespace

// Hands an engine's colour table to the routine kept in the pool.
FEN_FUNC(DisplayPaletteTableCall) {
    FEN_CYCLES(7);
    const u32 tables = fen::Ld32(r, fen::Ld32(r, 0x02051D84)) + kSetPalTable;
    r[0] = tables + 40 * r[0];
    r[1] = 40;
    r[2] = tables;
    FEN_JUMP(fen::Ld32(r, 0x02051D88));
}

// Writes one cell of a layer's map.
FEN_FUNC(DisplayLayerPutCell) {
    FEN_CYCLES(9);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    const u32 map = fen::Ld32(r, Layer(r, 0x02051DCC, r[3], fen::InArg(r, f, 0)) + kLayerMap);
    fen::St32(r, r[fen::SP] + 4, r[0]);
    fen::St32(r, r[fen::SP] + 8, r[1]);
    r[0] = map;
    r[1] = r[fen::SP] + 4;
    r[2] = r[2] & 0xFFFF;
    FEN_CALL(BgMapPutCell);
    FEN_CYCLES(2);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// Sets every cell of a layer's map to 0.
FEN_FUNC(DisplayLayerClear) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, Layer(r, 0x02051DF8, r[0], r[1]) + kLayerMap);
    FEN_TAIL(BgMapFill);
}

// The address of a layer's map record.
FEN_FUNC(DisplayLayerMap) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, Layer(r, 0x02051E1C, r[0], r[1]) + kLayerMap);
    FEN_RETURN_LR();
}

// Sets a layer's scroll position.
FEN_FUNC(DisplayLayerScroll) {
    FEN_CYCLES(9);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    const u32 map = fen::Ld32(r, Layer(r, 0x02051E5C, r[2], r[3]) + kLayerMap);
    fen::St32(r, r[fen::SP] + 4, r[0]);
    fen::St32(r, r[fen::SP] + 8, r[1]);
    r[0] = map;
    r[1] = r[fen::SP] + 4;
    FEN_CALL(BgMapSetScroll);
    FEN_CYCLES(2);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// Marks a layer's map for upload at the next commit.
FEN_FUNC(DisplayLayerMarkDirty) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, Layer(r, 0x02051E88, r[0], r[1]) + kLayerMap);
    FEN_TAIL(BgMapMarkDirty);
}

// A byte offset into a layer's VRAM area as an address.
FEN_FUNC(DisplayLayerVramAddr) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, Layer(r, 0x02051EB4, r[1], r[2]) + kLayerVram) + r[0];
    FEN_RETURN_LR();
}

// An engine's palette buffer.
FEN_FUNC(DisplayPaletteBufAt) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x02051ED0)) + kSetPalBuf + 20 * r[0];
    FEN_RETURN_LR();
}

// An engine's colour table.
FEN_FUNC(DisplayPaletteTableAt) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x02051EEC)) + kSetPalTable + 40 * r[0];
    FEN_RETURN_LR();
}

// Stores one colour, scaled and optionally looked up per channel, into an
// engine's colour table.
FEN_FUNC(DisplayPaletteTableSetColour) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    const u32 entry = r[fen::SP];
    for (u32 k = 0; k < 3; k++) {
        FEN_CYCLES(6);
        u32 v = fen::Ld8(r, r[0] + k);
        if (r[3] != 0) v = fen::Ld8(r, r[3] + 4 * v + k);
        fen::St8(r, entry + k, (v * r[2]) >> 8);
    }
    FEN_CYCLES(6);
    fen::St8(r, entry + 3, 255);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x02051FB0)) + kSetPalTable + 40 * fen::InArg(r, f, 0);
    r[1] = r[1] & 0xFFFF;
    r[2] = entry;
    FEN_CALL(PaletteWorkSetColour);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}
