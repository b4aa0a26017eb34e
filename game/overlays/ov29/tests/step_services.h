// The step and tile-entry tests of the grid entities run for real on a
// fixture's tile grid (behind the real GetTilePtr): the step tables
// of the eight directions and their direction bits behind every step test's
// pool words, the mobility class table, a kind table of class-0 kinds behind
// the kind accessor's word where the fixture has none, and the grid kind's
// ROM routine behind CallWithGridKindTable answering by its contract. A step is
// then open where the entity's own tile opens its exit toward the direction
// for the entity's class and the target tile is neither closed nor taken.
#pragma once

#include <initializer_list>

#include "game/tests/fixture/grid_mode_state.h"

namespace ov29steps {
using fen::u32;

// Steps by direction 0..7: down, down-right, right, up-right, up, up-left,
// left, down-left.
inline constexpr int kStepDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
inline constexpr int kStepDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};

template <class Self>
class WithStepTests {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kStepTableAt = 0x0229F000, kStepBitsAt = 0x0229F040, kClassTableAt = 0x0229F080,
                         kStepKindsPtr = 0x0229F0C0, kStepKinds = 0x02264000;

    void UseStepTests() {
        for (u32 d = 0; d < 8; d++) {
            self().Put16(kStepTableAt + 4 * d, static_cast<u32>(kStepDx[d]));
            self().Put16(kStepTableAt + 4 * d + 2, static_cast<u32>(kStepDy[d]));
            self().Put8(kStepBitsAt + d, 1u << d);
        }
        // The step tests' words: x steps, y steps, direction bits.
        const u32 pools[][3] = {{0x02300F24, 0x02300F28, 0x02300F2C},
                                {0x0230110C, 0x02301110, 0x02301114},
                                {0x02301228, 0x0230122C, 0x02301230},
                                {0x023012EC, 0x023012F0, 0x023012F4},
                                {0x02301050, 0x02301054, 0x02301058}};
        for (const auto& p : pools) {
            self().Plant32(p[0], kStepTableAt);
            self().Plant32(p[1], kStepTableAt + 2);
            self().Plant32(p[2], kStepBitsAt);
        }
        // Mobility codes 4 and up name a class through this table: 4 -> 1, 5 -> 2.
        self().Plant32(0x022FF670, kClassTableAt);
        self().Fill(kClassTableAt, 16, 0);
        self().Put8(kClassTableAt + 4, 1);
        self().Put8(kClassTableAt + 5, 2);
        // KindDefByte22's kind table, unless the fixture has planted one:
        // every kind of mobility code 0 (class 0).
        const u32 kinds = self().Peek32(0x0205288C);
        if (kinds == 0 || kinds == fentest::PoisonWord(0x0205288C)) {
            self().Plant32(0x0205288C, kStepKindsPtr);
            self().Plant32(kStepKindsPtr, kStepKinds);
            self().Fill(kStepKinds, 68 * 600, 0);
        }
        // The grid kind's routine behind CallWithGridKindTable: non-zero for a
        // grid without the pass-through shortcuts unless a test says so.
        self().UseGridKindTableTarget([this] { return gridKindTable; });
    }
    // Tile record `tile` lets every class leave toward the directions `dirs` only.
    void Exits(u32 tile, std::initializer_list<u32> dirs) {
        u32 mask = 0;
        for (u32 d : dirs) mask |= 1u << d;
        for (u32 c = 0; c < 4; c++) self().Put8(tile + ov29::kTrExitMasks + c, mask);
    }
    void AllExits(u32 tile) { Exits(tile, {0, 1, 2, 3, 4, 5, 6, 7}); }

    u32 gridKindTable = 1;
};

} // namespace ov29steps
