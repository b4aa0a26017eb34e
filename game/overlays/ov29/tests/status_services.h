// The status routines' shared services run for real: the 64-bit status mask
// rebuilt over tables that give group g's non-zero values bit g of the low
// word, and the blocking tests the setters ask first, over the mode's
// action-tile code (AmbientIndexFor and EntityFlags62 for real) and a tile
// class table that shields nothing. The routines behind the status veneers'
// words are one recorded test routine.
#pragma once

#include "game/overlays/ov29/layout.h"
#include "game/overlays/ov29/tests/mode_state_test.h"

namespace ov29status {
using fen::u32;

// The status bytes in the order of the mask rebuild's tables.
inline constexpr u32 kMaskGroups[] = {0xBD, 0xBF, 0xC4, 0xD0, 0xD2, 0xD5, 0xD8, 0xE0,
                                      0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF5, 0xF7};

template <class Base>
class WithStatusServices : public Base {
protected:
    static constexpr u32 kMaskTables = 0x022A8000, kBlockClassTable = 0x0229F280, kStatusRoutine = 0x0229F2A0;

    void UseStatusServices() {
        for (u32 g = 0; g < 15; g++) {
            this->Plant32(0x022E3D94 + 4 * g, kMaskTables + 0x100 * g);
            for (u32 v = 0; v < 32; v++) {
                this->Plant32(kMaskTables + 0x100 * g + 8 * v, v == 0 ? 0 : 1u << g);
                this->Plant32(kMaskTables + 0x100 * g + 8 * v + 4, 0);
            }
        }
        this->Plant32(0x022E3DD0, 999);
        this->Plant32(0x022E3DD4, ov29::kModeStatePointerWord);
        this->Plant32(0x02301B24, kBlockClassTable);
        this->Fill(kBlockClassTable, 16, 0);
        // The routines behind the status veneers' words: (entity, argument).
        for (u32 pool : {0x022E41D8u, 0x022E41ECu, 0x022E45C4u, 0x022E46CCu}) this->Plant32(pool, kStatusRoutine);
        this->Spy(kStatusRoutine);
    }
    // The mask bit of status group `group` (+0xBD .. +0xF7).
    static u32 MaskBit(u32 group) {
        for (u32 g = 0; g < 15; g++)
            if (kMaskGroups[g] == group) return 1u << g;
        return 0;
    }
    // The low word of `entity`'s mask.
    u32 MaskOf(u32 entity) { return this->Peek32(this->Peek32(entity + ov29::kEntData) + ov29::kDataStatusMask); }
};

} // namespace ov29status
