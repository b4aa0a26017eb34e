// The tile grid behind the real lookups: a bound ModeState with its pointer
// table planted as InitTileTable builds it, the default tile and the scratch
// record behind the lookups' pool words, and helpers that plant terrain on
// the tiles.
#pragma once

#include <string>
#include <vector>

#include "game/overlays/ov29/tests/mode_state_test.h"

namespace tile_grid_fixture {
using namespace ov29test;

class TileGridFixture : public ModeStateTest {
protected:
    // The default tile, the global word that holds its address, and the
    // scratch record of GridCellLookup.
    static constexpr u32 kDefaultTile = 0x021F0000, kDefaultTileWord = 0x021F0020, kTileScratch = 0x021F0040;

    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState();
        for (u32 pool : {0x0233615Cu, 0x023361C8u}) Plant32(pool, kDefaultTileWord);
        Plant32(0x023361CC, kTileScratch);
        Plant32(kDefaultTileWord, kDefaultTile);
        Fill(kDefaultTile, kTileBytes, 0);
        Fill(kTileScratch, kTileBytes, 0);
        BuildTileTable();
    }

    // The pointer table as InitTileTable sets it up.
    void BuildTileTable() {
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++)
                Plant32(kModeStateBlock + kMsTilePtrTable + y * kTilePtrRowBytes + x * 4, Tile(x, y));
    }

    static constexpr u32 Tile(u32 x, u32 y) {
        return kModeStateBlock + kMsTiles + y * kTileRowBytes + x * kTileBytes;
    }
    static constexpr u32 Ms(u32 field) { return kModeStateBlock + field; }

    u32 Flags(u32 x, u32 y) { return Peek16(Tile(x, y) + kTrFlags); }
    void SetFlags(u32 x, u32 y, u32 flags) { Put16(Tile(x, y) + kTrFlags, flags); }
    // Every tile of the grid with these flags and nothing else.
    void AllTiles(u32 flags) {
        Fill(Tile(0, 0), kGridRows * kTileRowBytes, 0);
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++) SetFlags(x, y, flags);
    }
    // The grid from rows of characters: '.' class 0, '1'..'3' that class; a
    // row shorter than 56 leaves the rest class 0, rows past the text too.
    void Draw(const std::vector<std::string>& rows, u32 x0 = 0, u32 y0 = 0) {
        for (u32 y = 0; y < rows.size(); y++)
            for (u32 x = 0; x < rows[y].size(); x++) {
                const char c = rows[y][x];
                const u32 cls = c >= '1' && c <= '3' ? static_cast<u32>(c - '0') : 0;
                SetFlags(x0 + x, y0 + y, (Flags(x0 + x, y0 + y) & ~kTerrainClassMask) | cls);
            }
    }
};

} // namespace tile_grid_fixture
