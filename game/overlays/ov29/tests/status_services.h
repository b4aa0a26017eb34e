// The status routines' shared services run for real: the 64-bit status mask
// rebuilt over tables that give group g's non-zero values bit g of the low
// word, and the blocking tests the setters ask first, over the mode's
// action-tile code (AmbientIndexFor and EntityFlags62 for real) and a tile
// class table that shields nothing. The routines behind the status veneers'
// words are one recorded test routine.
#pragma once

#include "game/overlays/ov29/layout.h"
#include "game/tests/fixture/grid_mode_state.h"

namespace ov29status {
using fen::u32;

// The status bytes in the order of the mask rebuild's tables.
inline constexpr u32 kMaskGroups[] = {0xBD, 0xBF, 0xC4, 0xD0, 0xD2, 0xD5, 0xD8, 0xE0,
                                      0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF5, 0xF7};

// An entry of the mask rebuild's tables: the bits that a status value sets in
// the mask's low and high words.
struct MaskEntry {
    u32 low, high;
};
// Group g's values other than 0 set bit g of the low word.
inline MaskEntry GroupBit(u32 g, u32 v) { return {v == 0 ? 0 : 1u << g, 0}; }
inline MaskEntry NoBits(u32, u32) { return {0, 0}; }

// The words the mask rebuild reads: group g's table at `tables + stride * g`
// (stride 0: one table serves every group) with `values` entries from
// `entry(g, v)`, the points cap and the mode-state pointer word. `plant`
// writes a word for the fixture.
template <class Plant, class Entry>
void PlantMaskTables(Plant plant, u32 tables, u32 stride, u32 values, u32 cap, Entry entry) {
    for (u32 g = 0; g < 15; g++) {
        const u32 table = tables + stride * g;
        plant(0x022E3D94 + 4 * g, table);
        for (u32 v = 0; v < values; v++) {
            const MaskEntry e = entry(g, v);
            plant(table + 8 * v, e.low);
            plant(table + 8 * v + 4, e.high);
        }
    }
    plant(0x022E3DD0, cap);
    plant(0x022E3DD4, ov29::kModeStatePointerWord);
}

template <class Self>
class WithStatusServices {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kMaskTables = 0x022A8000, kBlockClassTable = 0x0229F280, kStatusRoutine = 0x0229F2A0;

    void UseStatusServices() {
        PlantMaskTables([this](u32 a, u32 v) { self().Plant32(a, v); }, kMaskTables, 0x100, 32, 999, GroupBit);
        self().Plant32(0x02301B24, kBlockClassTable);
        self().Fill(kBlockClassTable, 16, 0);
        // The routines behind the status veneers' words: (entity, argument).
        for (u32 pool : {0x022E41D8u, 0x022E41ECu, 0x022E45C4u, 0x022E46CCu}) self().Plant32(pool, kStatusRoutine);
        self().Spy(kStatusRoutine);
    }
    // The mask bit of status group `group` (+0xBD .. +0xF7).
    static u32 MaskBit(u32 group) {
        for (u32 g = 0; g < 15; g++)
            if (kMaskGroups[g] == group) return 1u << g;
        return 0;
    }
    // The low word of `entity`'s mask.
    u32 MaskOf(u32 entity) { return self().Peek32(self().Peek32(entity + ov29::kEntData) + ov29::kDataStatusMask); }
};

} // namespace ov29status
