// Layer display presets: which display a layer is on, the layer-order and
// blend presets the player puts a display in, and the record of the last ones.
#include "game/main/overlay_calls/layout.h"

using namespace ovcalls;

namespace {
// clang-format off
// Layer-order rows: preset 1 (either display), preset 2 on display 0, preset 2 on display 1, any other.
constexpr u8 kOrderRows[4][4] = {{2, 0, 1, 3}, {0, 1, 2, 3}, {1, 0, 2, 3}, {1, 0, 2, 3}};
// Blend rows: presets 1, 2, 3, any other on display 0, any other on display 1.
constexpr u8 kBlendRows[5][5] = {{1, 2, 2, 2, 2}, {2, 2, 1, 2, 2}, {2, 1, 1, 2, 2}, {1, 2, 2, 2, 2}, {2, 2, 2, 2, 2}};
// clang-format on
} // namespace

// The display of layer r0: 0 for layers 0 and 2, else 1.
FEN_FUNC(LayerScreenToDisplay) {
    FEN_CYCLES(4);
    r[0] = r[0] == 0 || r[0] == 2 ? 0 : 1;
    FEN_RETURN_LR();
}
FEN_ALSO_AT(LayerScreenToDisplay, 0x02064228, kMainProgram, 0);

// Whether r0 is 1.
FEN_FUNC(LayerScreenIsOne) {
    FEN_CYCLES(3);
    r[0] = r[0] == 1 ? 1 : 0;
    FEN_RETURN_LR();
}

// The work block's order flag.
FEN_FUNC(LayerAnimOrderFlagGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, 0x02063A30)) + kWorkOrderFlag);
    FEN_RETURN_LR();
}

// r4 = preset a, r5 = the display of layer s (r1).
#define PRESET_DISPLAY()                             \
    FEN_CYCLES(5);                                   \
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr); \
    r[4] = r[0];                                     \
    r[0] = r[1];                                     \
    FEN_CALL(LayerScreenToDisplay);                  \
    r[5] = r[0]

// Puts layer s's display in layer-order preset a and records it.
FEN_FUNC(LayerOrderPresetSet) {
    PRESET_DISPLAY();
    r[7] = r[4] == 1 ? 0 : r[4] == 2 ? 1 + r[5] : 3;
    for (r[6] = 0; r[6] < 4; r[6]++) {
        FEN_CYCLES(5);
        r[0] = r[6];
        r[1] = kOrderRows[r[7]][r[6]];
        r[2] = r[5];
        FEN_CALL(DispPrioritySet);
    }
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, fen::Ld32(r, 0x02063BB4)) + kWorkOrderPreset + r[5], r[4]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Puts layer s's display in blend preset a (entries and pair) and records it.
FEN_FUNC(LayerBlendPresetSet) {
    PRESET_DISPLAY();
    r[7] = r[4] - 1 <= 2 ? r[4] - 1 : 3 + r[5];
    for (r[6] = 0; r[6] < 5; r[6]++) {
        FEN_CYCLES(5);
        r[0] = r[6];
        r[1] = kBlendRows[r[7]][r[6]];
        r[2] = r[5];
        FEN_CALL(DispGridSet10);
    }
    FEN_CYCLES(4);
    if (r[4] != 2) {
        const bool full = r[4] == 1 || r[4] == 3;
        r[0] = full ? 0xFF : 0x40;
        r[1] = full ? 0 : 0x40;
        r[2] = r[5];
        FEN_CALL(DispPairSet);
    }
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, fen::Ld32(r, 0x02063DE0)) + kWorkBlendPreset + r[5], r[4]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

#undef PRESET_DISPLAY
