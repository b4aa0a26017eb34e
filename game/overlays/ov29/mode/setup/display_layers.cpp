// The grid mode's rows of the display setting tables and its two layer
// orders of the top screen, and the plain veneers of this block: each loads
// the word after its branch and jumps there with every register unchanged.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// A plain veneer's word follows its load and branch.
constexpr u32 kVeneerWord = 8;
constexpr u32 kPairValue = 0x40;

#define OV29_PLAIN_VENEER_BODY(name)                            \
    FEN_CYCLES(3);                                              \
    r[12] = fen::Ld32(r, name##_routine.address + kVeneerWord); \
    FEN_JUMP(r[12])

// One row of the layer order table: DispPrioritySet(k, order[k], row) for k
// = 0 to 3, numbered from the routine's call `first`.
#define OV29_LAYER_ROW(first, i0, i1, i2, i3, row) \
    FEN_CYCLES(4);                                 \
    r[0] = 0, r[1] = (i0), r[2] = (row);           \
    FEN_CALL_NTH(DispPrioritySet, (first));        \
    FEN_CYCLES(3);                                 \
    r[0] = 1, r[1] = (i1), r[2] = (row);           \
    FEN_CALL_NTH(DispPrioritySet, (first) + 1);    \
    FEN_CYCLES(3);                                 \
    r[0] = 2, r[1] = (i2), r[2] = (row);           \
    FEN_CALL_NTH(DispPrioritySet, (first) + 2);    \
    FEN_CYCLES(3);                                 \
    r[0] = 3, r[1] = (i3), r[2] = (row);           \
    FEN_CALL_NTH(DispPrioritySet, (first) + 3)

#define OV29_ROW10(nth, col, value, row)        \
    FEN_CYCLES(3);                              \
    r[0] = (col), r[1] = (value), r[2] = (row); \
    FEN_CALL_NTH(DispGridSet10, (nth))
} // namespace

// A veneer no translated routine calls.
FEN_FUNC(Veneer2e095c) { OV29_PLAIN_VENEER_BODY(Veneer2e095c); }

// Both screens' rows: the 5-column rows cleared, the layer orders, the
// 10-column rows and the pairs; the top screen differs in column 0 and in
// its layer order.
FEN_FUNC(ModeDisplaySetup) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    r[0] = 0;
    FEN_CALL_NTH(DispBgShowAll, 1);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_CALL_NTH(DispBgShowAll, 2);
    FEN_CALL(DispLayerOrderInit);
    OV29_ROW10(1, 0, 1, 0);
    OV29_ROW10(2, 1, 2, 0);
    OV29_ROW10(3, 2, 2, 0);
    OV29_ROW10(4, 3, 2, 0);
    OV29_ROW10(5, 4, 2, 0);
    FEN_CYCLES(4);
    r[0] = kPairValue, r[1] = kPairValue, r[2] = 0;
    FEN_CALL_NTH(DispPairSet, 1);
    OV29_ROW10(6, 0, 2, 1);
    OV29_ROW10(7, 1, 2, 1);
    OV29_ROW10(8, 2, 2, 1);
    OV29_ROW10(9, 3, 2, 1);
    OV29_ROW10(10, 4, 2, 1);
    FEN_CYCLES(4);
    r[0] = kPairValue, r[1] = kPairValue, r[2] = 1;
    FEN_CALL_NTH(DispPairSet, 2);
    FEN_POP_RETURN(kR4);
}

// A veneer of the grid overview screen.
FEN_FUNC(Veneer2e0dd8) { OV29_PLAIN_VENEER_BODY(Veneer2e0dd8); }

// A veneer of the floor banner screen.
FEN_FUNC(Veneer2e0de4) { OV29_PLAIN_VENEER_BODY(Veneer2e0de4); }

// A veneer of the end of the grid overview and of the mode menu's outcome 2.
FEN_FUNC(Veneer2e0df0) { OV29_PLAIN_VENEER_BODY(Veneer2e0df0); }

// Top screen's layers in their plain order (0, 1, 2, 3).
FEN_FUNC(DispLayerOrderPlain) {
    FEN_CYCLES(1);
    fen::Push(r, kR4 | kLr);
    OV29_LAYER_ROW(1, 0, 1, 2, 3, 0);
    FEN_POP_RETURN(kR4);
}

// Top screen's layers 0 and 1 exchanged (1, 0, 2, 3).
FEN_FUNC(DispLayerOrderSwapped) {
    FEN_CYCLES(1);
    fen::Push(r, kR4 | kLr);
    OV29_LAYER_ROW(1, 1, 0, 2, 3, 0);
    FEN_POP_RETURN(kR4);
}

// The mode's starting orders: top screen swapped, bottom screen plain.
FEN_FUNC(DispLayerOrderInit) {
    FEN_CYCLES(1);
    fen::Push(r, kR4 | kLr);
    OV29_LAYER_ROW(1, 1, 0, 2, 3, 0);
    OV29_LAYER_ROW(5, 0, 1, 2, 3, 1);
    FEN_POP_RETURN(kR4);
}

// The state initialiser's step after the floor banner.
FEN_FUNC(Veneer2e12f8) { OV29_PLAIN_VENEER_BODY(Veneer2e12f8); }

#undef OV29_PLAIN_VENEER_BODY
#undef OV29_LAYER_ROW
#undef OV29_ROW10
