// Per-map display set-up: by map id, the view mode, the screen's layering and
// blend pair, the palette animation start and the decoration kind, after the
// scroll record of the layer is reset.
#include "game/overlays/ov11/backgrounds/map/map_records.h"

using namespace ov11map;

namespace {
constexpr u32 kBaseAPool = 0x022F03B8, kBaseBPool = 0x022F03BC, kBaseCPool = 0x022F03C0;
constexpr u32 kLayerSet = 0x2BC;
constexpr u32 kScrollWords = 7;
constexpr s32 kNone = -1;

struct Action {
    s32 palRepeat;    // MapLayerStartPalAnim(layer, palRepeat, 0), or none
    s32 viewMode;     // MapLayerSetViewMode(layer, viewMode), or none
    s32 layer2;       // layering (2 -> layer2, 3 -> 2, 4 -> 2), or none
    s32 pairA, pairB; // DispPairSet(pairA, pairB, screen), or none
    bool gridEntry2;  // DispGridSet5(2, screen)
    s32 decorKind;    // DecorLoad(decorKind), or none
};
// clang-format off
constexpr Action kA{kNone, 2, kNone, kNone, kNone, false, kNone};
constexpr Action kB{0, kNone, kNone, kNone, kNone, false, kNone};
constexpr Action kC{kNone, 6, 1, 128, 128, false, kNone};
constexpr Action kD{kNone, 6, kNone, kNone, kNone, false, kNone};
constexpr Action kE{kNone, 6, 1, 64, 64, false, kNone};
constexpr Action kF{0, kNone, kNone, kNone, kNone, true, kNone};
constexpr Action kG{kNone, 4, kNone, kNone, kNone, false, kNone};
constexpr Action kH{0, 4, kNone, kNone, kNone, false, kNone};
constexpr Action kI{1, 1, 1, 0, 128, false, kNone};
constexpr Action kJ{kNone, 2, 1, 96, 24, false, kNone};
constexpr Action kK{kNone, 0, 2, 96, 24, false, 1};
constexpr Action kL{kNone, 0, 2, 96, 24, false, 2};
constexpr Action kM{kNone, 3, kNone, kNone, kNone, false, kNone};
constexpr Action kN{kNone, 0, kNone, kNone, kNone, false, 0};
constexpr Action kO{kNone, 0, 2, 90, 30, false, 3};
// clang-format on

// The action of a map id; ids are taken relative to the three base words
// (0x113, 0x123 and 0x195 as written) where the game compares them so.
const Action* ActionOf(u32 id, u32 a, u32 b, u32 c) {
    struct Entry {
        u32 id;
        const Action* action;
    };
    // clang-format off
    const Entry table[] = {
        {0x008, &kA}, {a + 0x44, &kA},
        {0x085, &kB}, {0x0D4, &kB}, {0x0DC, &kB}, {a - 1, &kB}, {0x178, &kB}, {c - 0x0E, &kB}, {c, &kB},
        {c + 0x10, &kB},
        {0x0F3, &kC}, {a + 0x43, &kC},
        {0x0F4, &kD}, {0x0F5, &kD}, {b - 1, &kD}, {a + 0x13, &kD}, {c - 0x2B, &kD}, {c - 0x26, &kD},
        {0x170, &kD}, {c - 0x13, &kD}, {0x1A0, &kD}, {c + 0x0C, &kD}, {c + 0x16, &kD}, {0x1AC, &kD},
        {a - 2, &kE}, {a + 0x4C, &kE}, {0x160, &kE},
        {a, &kF}, {c + 0x1E, &kF},
        {b, &kG}, {0x124, &kG}, {a + 0x16, &kG}, {0x190, &kG},
        {a + 0x12, &kH},
        {a + 0x1E, &kI},
        {0x1B0, &kJ}, {c + 0x1C, &kJ},
        {c + 0x1D, &kK}, {c + 0x1F, &kK},
        {c + 0x21, &kL},
        {c + 0x22, &kM},
        {c + 0x23, &kN},
        {c + 0x25, &kO},
    };
    // clang-format on
    for (const Entry& e : table)
        if (e.id == id) return e.action;
    return nullptr;
}
} // namespace

// Resets the layer's scroll record and gives the layer its map's display set-up.
FEN_FUNC(MapLayerConfigure) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[1];
    fen::St32(r, r[0], r[4]);
    for (u32 i = 1; i < kScrollWords; i++) fen::St32(r, r[0] + 4 * i, 0);
    r[5] = fen::Ld8(r, r[4] + kLayerSet) != 0 ? 1 : 0; // screen
    const Action* action = ActionOf(fen::LdS16(r, r[4] + kLayerMapId), fen::Ld32(r, kBaseAPool),
                                    fen::Ld32(r, kBaseBPool), fen::Ld32(r, kBaseCPool));
    if (action == nullptr) FEN_POP_RETURN(kR4 | kR5 | kR6);
    if (action->palRepeat != kNone) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = static_cast<u32>(action->palRepeat);
        r[2] = 0;
        FEN_CALL(MapLayerStartPalAnim);
    }
    if (action->viewMode != kNone) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = static_cast<u32>(action->viewMode);
        FEN_CALL(MapLayerSetViewMode);
    }
    if (action->layer2 != kNone) {
        FEN_CYCLES(12);
        r[0] = r[5];
        FEN_CALL(DispScreenDefaults);
        r[0] = 2, r[1] = static_cast<u32>(action->layer2), r[2] = r[5];
        FEN_CALL_NTH(DispGridSet10, 1);
        r[0] = 3, r[1] = 2, r[2] = r[5];
        FEN_CALL_NTH(DispGridSet10, 2);
        r[0] = 4, r[1] = 2, r[2] = r[5];
        FEN_CALL_NTH(DispGridSet10, 3);
    }
    if (action->pairA != kNone) {
        FEN_CYCLES(4);
        r[0] = static_cast<u32>(action->pairA), r[1] = static_cast<u32>(action->pairB), r[2] = r[5];
        FEN_CALL(DispPairSet);
    }
    if (action->gridEntry2) {
        FEN_CYCLES(3);
        r[0] = 2, r[1] = r[5];
        FEN_CALL(DispGridSet5);
    }
    if (action->decorKind != kNone) {
        FEN_CYCLES(2);
        r[0] = static_cast<u32>(action->decorKind);
        FEN_CALL(DecorLoad);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
