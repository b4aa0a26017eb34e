// The grid layers' set behind its pool words for any overlay-29 fixture
// (WithGridLayerSet<Self>), so that the routines that number or blank the
// cells of the grid's map layers run for real.
#pragma once

#include <vector>

#include "game/overlays/ov29/layout.h"

namespace ov29layers {
using fen::u32;

template <class Self>
class WithGridLayerSet {
    Self& self() { return static_cast<Self&>(*this); }

public:
    // The grid layers' set behind its pool words (GridLayerPutCell's,
    // GridLayerCommit's, the palette loader's): two layers, each a 32 x 32
    // tile map over its buffer and a palette buffer; the commit routine of
    // its word and the palette-entry store behind the palette veneer's word
    // (game data, recorded: the commit noting the map it got, the store its
    // slot and source); the shared colour set and the per-set colours.
    static constexpr u32 kGlSetWord = 0x021FA000, kGlSet = 0x021FA100, kGlMaps = 0x021FA200, kGlPalettes = 0x021FA300,
                         kGlCommit = 0x021FA400, kGlEntryStore = 0x021FA410, kGlSharedRecord = 0x021FA500,
                         kGlSharedInner = 0x021FA520, kGlSharedColours = 0x021FA540, kGlSetColours = 0x021FA600,
                         kGlMapBuffers = 0x021FB000;
    static constexpr u32 kGlMapBytes = 0x800;
    struct PaletteStore {
        u32 buffer, slot, source;
        bool operator==(const PaletteStore&) const = default;
    };
    std::vector<u32> committedMaps;
    std::vector<PaletteStore> paletteStores;
    void UseGridLayerSet() {
        self().Plant32(kGlSetWord, kGlSet);
        for (u32 pool : {0x02339F60u, 0x02339F80u, 0x0233A620u}) self().Plant32(pool, kGlSetWord);
        self().Fill(kGlSet, 0x40, 0);
        for (u32 l = 0; l < 2; l++) {
            const u32 map = kGlMaps + 0x20 * l, palette = kGlPalettes + 0x20 * l;
            self().Fill(map, 0x20, 0);
            self().Plant32(map + 24, kGlMapBuffers + kGlMapBytes * l); // size kind 0: 32 x 32
            self().Fill(kGlMapBuffers + kGlMapBytes * l, kGlMapBytes, 0);
            self().Fill(palette, 0x20, 0);
            self().Plant32(kGlSet + 0x24 + 12 * l, map);
            self().Plant32(kGlSet + 0x28 + 12 * l, palette);
        }
        self().Plant32(0x02339F84, kGlCommit);
        self().Fake(kGlCommit, [this](u32* r) { committedMaps.push_back(r[0]); });
        self().Plant32(0x0200C01C, kGlEntryStore);
        self().Fake(kGlEntryStore, [this](u32* r) {
            EXPECT_LE(r[1], 0xFFFFu) << "the slot is a halfword";
            paletteStores.push_back({r[0], r[1], r[2]});
        });
        self().Plant32(0x0233A5E4, kGlSharedRecord);
        self().Plant32(kGlSharedRecord + 8, kGlSharedInner);
        self().Plant32(kGlSharedInner + 4, kGlSharedColours);
        self().Plant32(0x0233A5E0, kGlSetColours);
        committedMaps.clear();
        paletteStores.clear();
    }
    // Cell (x, y) of grid layer l's map.
    u32 GridLayerCell(u32 l, u32 x, u32 y) { return self().Peek16(kGlMapBuffers + kGlMapBytes * l + y * 64 + x * 2); }
    // The palette slots stored into layer l's buffer, in order.
    std::vector<u32> PaletteSlots(u32 l) {
        std::vector<u32> out;
        for (const PaletteStore& s : paletteStores)
            if (s.buffer == kGlPalettes + 0x20 * l) out.push_back(s.slot);
        return out;
    }
};

} // namespace ov29layers
