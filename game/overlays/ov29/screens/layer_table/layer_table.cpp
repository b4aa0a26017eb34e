// The grid mode's layer table block: a palette sequence table (24-byte
// entries over the display set's colour table) and two layer links, created
// at mode start, walked by the grid drawing, stepped by the frame code and
// released at mode end; and the display cells' re-initialisation.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// The word that names the block's global is LayerTableWalk's; the step's own
// word names the same global.
constexpr u32 kBlockPool = 0x022DE118, kApplyBlockPool = 0x022DE158;
inline u32 BlockVar(u32* r) { return fen::Ld32(r, kBlockPool); }

// LayerTableBlock (68 bytes).
constexpr u32 kBlockBytes = 68, kTableWalked = 24, kLink0 = 32, kLink1 = 44;
constexpr u32 kTableEntries = 32;
// A layer link: three words.
constexpr u32 kLinkBytes = 12;
} // namespace

// Creates the block: both links, then the table over the display set's
// colour table node.
FEN_FUNC(LayerTableBlockCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[0] = kBlockBytes;
    r[1] = 0;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[5] = BlockVar(r);
    fen::St32(r, r[5], r[0]);
    r[4] = r[0];
    for (r[1] = 0; r[1] < kBlockBytes; r[1] += 4) {
        FEN_CYCLES(3);
        fen::St32(r, r[4] + r[1], 0);
    }
    FEN_CYCLES(3);
    r[0] = r[4] + kLink0;
    r[1] = 0;
    FEN_CALL_NTH(LayerLinkInit, 1);
    FEN_CYCLES(3);
    r[0] = r[4] + kLink1;
    r[1] = 1;
    FEN_CALL_NTH(LayerLinkInit, 2);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(DisplayPaletteTableAt);
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = r[4];
    r[2] = kTableEntries;
    FEN_CALL(OvlTable24Create);
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Clears both links and releases the table's entries.
FEN_FUNC(LayerTableBlockClear) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, BlockVar(r));
    r[0] = r[4] + kLink0;
    FEN_CALL_NTH(LayerLinkClear, 1);
    FEN_CYCLES(2);
    r[0] = r[4] + kLink1;
    FEN_CALL_NTH(LayerLinkClear, 2);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(PalSeqTableFree);
    FEN_POP_RETURN(kR4);
}

// Clears the block, releases the display set and frees the block.
FEN_FUNC(LayerTableBlockDestroy) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(LayerTableBlockClear);
    FEN_CALL(DisplaySetDestroy);
    FEN_CYCLES(4);
    r[4] = BlockVar(r);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// Loads the table's first b entries from the source streams at a and keeps a.
FEN_FUNC(LayerTableWalk) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[6] = BlockVar(r);
    r[2] = r[1];
    r[1] = r[5];
    r[0] = fen::Ld32(r, r[6]);
    FEN_CALL(OvlTable24Walk);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, r[6]) + kTableWalked, r[5]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Steps the table from entry 0 over a and b, with d (the caller's r3) as
// the step's stack argument; the caller's r2 is not used.
FEN_FUNC(LayerTableApply) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, r[3]);
    r[3] = r[1];
    r[2] = r[0];
    r[0] = fen::Ld32(r, fen::Ld32(r, kApplyBlockPool));
    r[1] = 0;
    FEN_CALL(PalSeqStep);
    FEN_CYCLES(3);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// Re-initialises the display cells (two rows of two) and both screens' entries
// of the two screen tables.
FEN_FUNC(DisplayCellsInit) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
#define OV29_EACH_CELL(callee) \
    r[0] = 0, r[1] = 0;        \
    FEN_CALL_NTH(callee, 1);   \
    FEN_CYCLES(2);             \
    r[0] = 1, r[1] = 0;        \
    FEN_CALL_NTH(callee, 2);   \
    FEN_CYCLES(2);             \
    r[0] = 0, r[1] = 1;        \
    FEN_CALL_NTH(callee, 3);   \
    FEN_CYCLES(2);             \
    r[0] = 1, r[1] = 1;        \
    FEN_CALL_NTH(callee, 4)
    OV29_EACH_CELL(DisplayLayerClear);
    FEN_CYCLES(2);
    OV29_EACH_CELL(DisplayLayerMarkDirty);
#undef OV29_EACH_CELL
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL_NTH(ForwardTableEntryA, 1);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_CALL_NTH(ForwardTableEntryA, 2);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL_NTH(ForwardTableEntryB, 1);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_CALL_NTH(ForwardTableEntryB, 2);
    FEN_POP_RETURN(kR3);
}

// Empties a layer link.
FEN_FUNC(LayerLinkClear) {
    FEN_CYCLES(5);
    for (u32 i = 0; i < kLinkBytes; i += 4) fen::St32(r, r[0] + i, 0);
    FEN_RETURN_LR();
}
