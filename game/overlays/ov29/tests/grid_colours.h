// The grid's colour set loaded for real (GridColourSetApply and the grid
// layers' palette loader): the grid-kind table behind its pool word with the
// set at the layout id the mode holds, the grid layers' two palette buffers,
// the shared and per-set colours, and the palette-entry store behind the
// veneer's word (game data, recorded). A fixture that also plants the tile
// grid fixture's layer set uses one or the other, never both: they share
// their addresses.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov29/layout.h"

namespace ov29colours {
using fen::u32;

template <class Self>
class WithGridColours {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kGcSetWord = 0x021FA000, kGcSet = 0x021FA100, kGcPalettes = 0x021FA300,
                         kGcEntryStore = 0x021FA410, kGcSharedRecord = 0x021FA500, kGcSharedInner = 0x021FA520,
                         kGcSharedColours = 0x021FA540, kGcSetColours = 0x021FA600, kGcKindTable = 0x021FA700;
    static constexpr u32 kGcKindEntryBytes = 12, kGcFirstSlot = 256, kGcEntries = 16, kGcSetEntry = 7,
                         kGcColourBytes = 4, kGcBufDirty = 8;

    // Colour set `set` for the grid kind of the layout id the mode holds now.
    void UseGridColours(u32 set) {
        gridColourStores.clear();
        self().Plant32(0x0233918C, kGcKindTable);
        const auto layout = static_cast<fen::s16>(self().Peek16(self().kModeStateBlock + ov29::kMsLayoutId));
        self().Plant32(kGcKindTable + static_cast<u32>(layout) * kGcKindEntryBytes, set);
        self().Plant32(kGcSetWord, kGcSet);
        self().Plant32(0x0233A620, kGcSetWord);
        self().Fill(kGcSet, 0x40, 0);
        for (u32 l = 0; l < 2; l++) {
            self().Fill(kGcPalettes + 0x20 * l, 0x20, 0);
            self().Plant32(kGcSet + 0x28 + 12 * l, kGcPalettes + 0x20 * l);
        }
        self().Plant32(0x0200C01C, kGcEntryStore);
        self().Fake(kGcEntryStore, [this](u32* r) { gridColourStores.push_back({r[0], r[1], r[2]}); });
        self().Plant32(0x0233A5E4, kGcSharedRecord);
        self().Plant32(kGcSharedRecord + 8, kGcSharedInner);
        self().Plant32(kGcSharedInner + 4, kGcSharedColours);
        self().Plant32(0x0233A5E0, kGcSetColours);
    }

    // Forgets the loads so far (a table test's next case).
    void ForgetGridColours() {
        gridColourStores.clear();
        for (u32 l = 0; l < 2; l++) self().Put8(kGcPalettes + 0x20 * l + kGcBufDirty, 0);
    }

    // The colour sets loaded so far, one per whole load of both layers:
    // layer 0's slots 256..271 from the shared colours but slot 263 from the
    // set's own, then layer 1's all from the shared colours. Anything else
    // fails the test.
    std::vector<u32> GridColourSetsLoaded() {
        std::vector<u32> sets;
        const size_t n = gridColourStores.size();
        EXPECT_EQ(n % (2 * kGcEntries), 0u) << "a partial colour-set load";
        for (size_t at = 0; at + 2 * kGcEntries <= n; at += 2 * kGcEntries) {
            const Store& own = gridColourStores[at + kGcSetEntry];
            const u32 set = (own.source - kGcSetColours) / kGcColourBytes;
            for (u32 l = 0; l < 2; l++)
                for (u32 i = 0; i < kGcEntries; i++) {
                    const Store& s = gridColourStores[at + l * kGcEntries + i];
                    const u32 source = l == 0 && i == kGcSetEntry ? kGcSetColours + set * kGcColourBytes
                                                                  : kGcSharedColours + i * kGcColourBytes;
                    EXPECT_EQ(s.buffer, kGcPalettes + 0x20 * l) << "store " << at + l * kGcEntries + i;
                    EXPECT_EQ(s.slot, kGcFirstSlot + i) << "store " << at + l * kGcEntries + i;
                    EXPECT_EQ(s.source, source) << "store " << at + l * kGcEntries + i;
                }
            sets.push_back(set);
        }
        if (n != 0) {
            for (u32 l = 0; l < 2; l++)
                EXPECT_EQ(self().Peek8(kGcPalettes + 0x20 * l + kGcBufDirty), 1u) << "layer " << l << " marked";
        }
        return sets;
    }

private:
    struct Store {
        u32 buffer, slot, source;
    };
    std::vector<Store> gridColourStores;
};

} // namespace ov29colours
