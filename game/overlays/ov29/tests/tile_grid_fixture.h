// The tile grid behind the real lookups: the entity fixture's ModeState with
// its pointer table planted as InitTileTable builds it, the default tile and
// the scratch record behind the lookups' pool words, helpers that plant
// terrain on the tiles, and the three view routines run at their addresses
// as the widescreen hooks run them (without the shift).
#pragma once

#include <string>
#include <vector>

#include "game/tests/fixture/grid_entities.h"
#include "game/overlays/ov29/tests/grid_layer_set.h"

namespace tile_grid_fixture {
using namespace entity_fixture;

template <class Self>
class TileGridFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    // The default tile, the global word that holds its address, and the
    // scratch record of GridCellLookup.
    static constexpr u32 kDefaultTile = 0x021F0000, kDefaultTileWord = 0x021F0020, kTileScratch = 0x021F0040;

    // TileGridFixture's set-up: EntityFixture's, then its own.
    void SetUpTileGridFixture() {
        self().SetUpEntityFixture();
        for (u32 pool : {0x0233615Cu, 0x023361C8u}) self().Plant32(pool, kDefaultTileWord);
        self().Plant32(0x023361CC, kTileScratch);
        self().Plant32(kDefaultTileWord, kDefaultTile);
        self().Fill(kDefaultTile, kTileBytes, 0);
        self().Fill(kTileScratch, kTileBytes, 0);
        BuildTileTable();
    }


    // The pointer table as InitTileTable sets it up.
    void BuildTileTable() {
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++)
                self().Plant32(Self::kModeStateBlock + kMsTilePtrTable + y * kTilePtrRowBytes + x * 4, Tile(x, y));
    }

    // A call of a whole-grid routine, which may take many frames of cycles.
    fentest::GuestCallResult CallLong(const fen::Routine& routine, std::initializer_list<u32> args,
                                      int maxSlices = 2000000) {
        self().nds->arm9.R[13] = Self::kStackTop;
        fentest::GuestCallResult out = fentest::CallGuest(*self().nds, routine.address, args, {}, maxSlices);
        EXPECT_TRUE(out.returned);
        EXPECT_EQ(out.nextPc, fentest::kTestReturn) << "routine returned elsewhere";
        return out;
    }

    static constexpr u32 Tile(u32 x, u32 y) {
        return Self::kModeStateBlock + kMsTiles + y * kTileRowBytes + x * kTileBytes;
    }

    u32 Flags(u32 x, u32 y) { return self().Peek16(Tile(x, y) + kTrFlags); }
    void SetFlags(u32 x, u32 y, u32 flags) { self().Put16(Tile(x, y) + kTrFlags, flags); }
    // Every tile of the grid with these flags and nothing else.
    void AllTiles(u32 flags) {
        self().Fill(Tile(0, 0), kGridRows * kTileRowBytes, 0);
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++) SetFlags(x, y, flags);
    }
    // Terrain classes from rows of characters, '0'..'3' (any other character
    // is class 0), from (x0, y0); the other flag bits stay.
    void Draw(const std::vector<std::string>& rows, u32 x0 = 0, u32 y0 = 0) {
        for (u32 y = 0; y < rows.size(); y++)
            for (u32 x = 0; x < rows[y].size(); x++) {
                const char c = rows[y][x];
                const u32 cls = c >= '1' && c <= '3' ? static_cast<u32>(c - '0') : 0;
                SetFlags(x0 + x, y0 + y, (Flags(x0 + x, y0 + y) & ~kTerrainClassMask) | cls);
            }
    }

    // DrawGridView, DrawGridViewColumn and DrawGridViewRow at their addresses,
    // recorded, each running its body as the widescreen hooks do.
    void UseViewRoutines() {
        ViewThrough(DrawGridView_routine.address, &DrawGridView);
        ViewThrough(DrawGridViewColumn_routine.address, &DrawGridViewColumn);
        ViewThrough(DrawGridViewRow_routine.address, &DrawGridViewRow);
    }

    // The view's map layers as DisplayLayerPutCell and DisplayLayerMarkDirty
    // reach them (entry column 0 the highlight, 1 the view; 64 x 32 maps),
    // the two cell tables (cell c: tile c / 3, sub-position c mod 3, from
    // c = -30) and the pool words of the view and highlight routines: ModeState
    // through the pointer word, the view position at +0x1A224 and +0x1A226.
    static constexpr u32 kLayerSet = 0x021F6000, kLayerSetWord = 0x021F6100, kMapObjects = 0x021F6200,
                         kMapBuffers = 0x021F8000, kCellSub = 0x021F7000, kCellTile = 0x021F7400;
    static constexpr u32 kCellTableEntries = 320, kMapObjectBytes = 0x20, kMapBufferBytes = 0x1000;
    void UseViewLayers() {
        self().Plant32(kLayerSetWord, kLayerSet);
        for (u32 pool : {0x02051DCCu, 0x02051E88u}) self().Plant32(pool, kLayerSetWord);
        self().Fill(kLayerSet, 96, 0);
        for (u32 layer = 0; layer < 2; layer++) {
            const u32 map = kMapObjects + layer * kMapObjectBytes;
            self().Plant32(kLayerSet + 24 * layer + 8, map);
            self().Fill(map, kMapObjectBytes, 0);
            self().Put8(map + 0, 1); // 64 x 32 cells
            self().Plant32(map + 24, kMapBuffers + layer * kMapBufferBytes);
            self().Fill(kMapBuffers + layer * kMapBufferBytes, kMapBufferBytes, 0);
        }
        for (u32 i = 0; i < kCellTableEntries; i++) {
            const s32 c = static_cast<s32>(i) - 30;
            self().Put16(kCellSub + 2 * i, static_cast<u32>(((c % 3) + 3) % 3));
            self().Put16(kCellTile + 2 * i, static_cast<u32>((c - (((c % 3) + 3) % 3)) / 3));
        }
        const u32 pools[][5] = {{0x02337108, 0x0233710C, 0x02337118, 0x02337110, 0x02337114},
                                {0x02337294, 0x02337298, 0, 0x0233729C, 0x023372A0},
                                {0x02337418, 0x0233741C, 0, 0x02337420, 0x02337424},
                                {0x02337780, 0x02337784, 0x02337794, 0x0233778C, 0x02337790}};
        for (const auto& p : pools) {
            self().Plant32(p[0], kModeStatePointerWord);
            self().Plant32(p[1], kMsViewX);
            if (p[2] != 0) self().Plant32(p[2], kMsViewY);
            self().Plant32(p[3], kCellSub);
            self().Plant32(p[4], kCellTile);
        }
        self().Plant32(0x02337818, kModeStatePointerWord);
    }
    // The main program's record of grid-mode bytes behind GlobalByte1Get,
    // GlobalByte2Get, GlobalByte3Get and GlobalBytes12Test, all 0.
    static constexpr u32 kGlobalBytes = 0x021F6300;
    void UseGlobalBytes() {
        for (u32 pool : {0x0204AEACu, 0x0204AECCu, 0x0204AEDCu, 0x0204AF54u}) self().Plant32(pool, kGlobalBytes);
        self().Fill(kGlobalBytes, 16, 0);
    }
    void GlobalByte(u32 n, u32 value) { self().Put8(kGlobalBytes + n, value); }

    // The map value of cell (column, row) of a view layer (0 highlight, 1 view).
    u32 MapCell(u32 layer, u32 column, u32 row) {
        const u32 buffer = kMapBuffers + layer * kMapBufferBytes;
        return self().Peek16(buffer + (column < 32 ? row * 64 + column * 2 : 0x800 + row * 64 + (column - 32) * 2));
    }
    bool MapDirty(u32 layer) { return self().Peek8(kMapObjects + layer * kMapObjectBytes + 1) != 0; }

private:
    void ViewThrough(u32 address, void (*body)()) {
        self().MarkPassThrough(address);
        self().Ov29Double(address, [address, body](u32*) {
            fen::wrappedCall = address;
            fentest::RunReal(body);
            fen::wrappedCall = 0;
        });
    }
};

class TileGridFixture : public ov29test::ModeStateTest,
                        public EntityFixturePart<TileGridFixture>,
                        public ov29layers::WithGridLayerSet<TileGridFixture>,
                        public TileGridFixturePart<TileGridFixture> {
public:
    using TileGridFixturePart<TileGridFixture>::CallLong;
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpTileGridFixture();
    }
};

} // namespace tile_grid_fixture
