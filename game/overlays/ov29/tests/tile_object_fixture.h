// The fixture of the tile-object routines: the entity fixture with a grid of
// tile records in guest memory behind doubles of the grid's two lookups, the
// grid redraws as recording doubles, scripted draws of the seeded stream and
// the tile-object kind weights the real kind picker reads.
#pragma once

#include <vector>

#include "game/overlays/ov29/tests/entity_fixture.h"

namespace tile_object_fixture {
using namespace entity_fixture;

class TileObjectFixture : public EntityFixture {
protected:
    static constexpr u32 kTiles = 0x021C0000, kDefaultTile = 0x021BFF00, kDefaultCopy = 0x021BFF40;
    static constexpr u32 kKindWeightsVar = 0x021BFE00, kKindWeights = 0x021BFE40;
    static constexpr u32 kCellLookup = GridCellLookup_routine.address, kTilePtr = GetTilePtr_routine.address,
                         kDrawView = DrawGridView_routine.address, kDrawTiles = DrawGridTiles_routine.address,
                         kDraw = StreamRandBelow_routine.address, kRand16 = StreamRand16_routine.address;

    void SetUp() override {
        EntityFixture::SetUp();
        Fill(kTiles, kGridRows * kTileRowBytes, 0);
        Fill(kDefaultTile, kTileBytes, 0);
        Put16(kDefaultTile + kTrFlags, 2);
        // GridCellLookup(x, y): the record at (x, y) with no upper bound
        // check; a negative coordinate gives a fresh copy of the default tile.
        Ov29Fake(kCellLookup, [this](u32* r) {
            if (static_cast<s32>(r[0]) < 0 || static_cast<s32>(r[1]) < 0) {
                PlantBytes(kDefaultCopy, Bytes(kDefaultTile, kTileBytes));
                return kDefaultCopy;
            }
            return Tile(r[0], r[1]);
        });
        // GetTilePtr(x, y): the record, or the default tile outside 0..55 x 0..31.
        Ov29Fake(kTilePtr, [this](u32* r) {
            return r[0] < kGridColumns && r[1] < kGridRows ? Tile(r[0], r[1]) : kDefaultTile;
        });
        Ov29Double(kDrawView);
        Ov29Double(kDrawTiles);
        // StreamRandBelow(n): a value in [0, n) from the script, 0 past it.
        Ov29Fake(kDraw, [this](u32* r) {
            drawBounds.push_back(r[0]);
            u32 v = 0;
            if (!draws.empty()) {
                v = draws.front();
                draws.erase(draws.begin());
            }
            EXPECT_LT(v, r[0]) << "a scripted draw outside its bound";
            return v;
        });
        // StreamRand16: the seeded generator's next value from a script,
        // 0xFFFF past it (a percentage draw of 99).
        Ov29Fake(kRand16, [this](u32*) {
            u32 v = 0xFFFF;
            if (!rand16.empty()) {
                v = rand16.front();
                rand16.erase(rand16.begin());
            }
            return v;
        });
        // RandomTileObjectKind's weights: cumulative, out of 1000.
        Plant32(0x022E7A80, 1000);
        Plant32(0x022E7A84, kKindWeightsVar);
        Plant32(kKindWeightsVar, kKindWeights);
        Plant32(0x022E7A88, 0);
        KindWeights({});
    }

    static constexpr u32 Tile(u32 x, u32 y) { return kTiles + (y * kGridColumns + x) * kTileBytes; }
    // An open tile (terrain class 1) with nothing on it.
    void Open(u32 x, u32 y, u32 terrain = kTerrainOpen) {
        Fill(Tile(x, y), kTileBytes, 0);
        Put16(Tile(x, y) + kTrFlags, terrain);
    }
    // The cumulative weights of kinds 0..24; a draw d gives the first kind
    // whose nonzero weight is at least d.
    void KindWeights(const std::vector<u32>& cumulative) {
        for (u32 i = 0; i < 25; i++) Put16(kKindWeights + 2 * i, i < cumulative.size() ? cumulative[i] : 0);
    }
    // Only kind k can be drawn.
    void OnlyKind(u32 k) {
        std::vector<u32> w(k + 1, 0);
        w[k] = 1000;
        KindWeights(w);
    }
    // A kind-2 object of kind `kind` in pool slot `slot`, linked into tile (x, y).
    u32 PutObject(u32 slot, u32 x, u32 y, u32 kind, u32 owner = 0, u32 revealed = 0) {
        const u32 o = Kind2(slot), data = Ms(kMsKind2Data) + slot * kKind2DataBytes;
        Plant32(o + kEntKind, kKindObject2);
        Plant32(o + kEntData, data);
        Put16(o + kEntTileX, x);
        Put16(o + kEntTileY, y);
        Put8(o + kEntActive, revealed);
        PlantBytes(data, {static_cast<u8>(kind), static_cast<u8>(owner), 0, 0});
        Plant32(Tile(x, y) + kTrObject, o);
        return o;
    }
    // Marks every object slot but the last `free` ones as in use.
    void UseObjectSlots(u32 free) {
        for (u32 k = 0; k + free < kPoolRecords; k++) Plant32(Kind2(k) + kEntKind, kKindObject2);
    }
    u32 ObjectKind(u32 object) { return Peek8(Peek32(object + kEntData) + kTodKind); }

    // The view centred on (x, y) with the whole grid seen: positions within
    // 8 columns and 5 rows of it are near the view centre.
    void ViewAt(u32 x, u32 y) {
        SetMs16(kMsViewCentre, x);
        SetMs16(kMsViewCentre + 2, y);
        SetMs8(kMsViewCentre + 0x23, 1);
    }

    std::vector<u32> draws, drawBounds, rand16;
};

} // namespace tile_object_fixture
