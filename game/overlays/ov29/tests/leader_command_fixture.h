// The fixture of the leader's command routines: the entity fixture with the
// party leader in slot 0 found by the real GetPartyLeader, a 56 x 32 tile grid
// in a test area behind the real GetTilePtr and GridCellLookup (the default
// tile, or its scratch copy, outside the grid), and the step table of the
// eight directions.
#pragma once

#include "game/tests/fixture/grid_entities.h"

namespace leader_command_fixture {
using namespace entity_fixture;

template <class Self>
class LeaderCommandFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kTiles = 0x02250000, kDefaultTile = 0x0224FF00, kDefaultTileWord = 0x0224FF20,
                         kTileScratch = 0x0224FF40;
    static constexpr u32 kLeaderCache = 0x0224FE00, kLeaderCachePool = 0x022E95EC;
    // DirectionStepTable: (dx, dy) of directions 0 (down) to 7, counter-clockwise.
    static constexpr s32 kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static constexpr s32 kDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};

    // LeaderCommandFixture's set-up: EntityFixture's, then its own.
    void SetUpLeaderCommandFixture() {
        self().SetUpEntityFixture();
        self().Fill(kTiles, kGridColumns * kGridRows * kTileBytes, 0);
        self().Fill(kDefaultTile, kTileBytes, 0);
        self().Plant32(kLeaderCachePool, kLeaderCache);
        self().Plant32(kLeaderCache, 0);
        leader = self().PutActor(0);
        self().Put8(self().ActorData(0) + kDataLeader, 1);
        Place(leader, 10, 10);
        self().PlantTileLookups(kTiles, kDefaultTile, kDefaultTileWord, kTileScratch);
    }

    static u32 TileAt(u32 x, u32 y) {
        const s32 sx = static_cast<s32>(x), sy = static_cast<s32>(y);
        if (sx < 0 || sy < 0 || sx >= static_cast<s32>(kGridColumns) || sy >= static_cast<s32>(kGridRows))
            return kDefaultTile;
        return kTiles + (static_cast<u32>(sy) * kGridColumns + static_cast<u32>(sx)) * kTileBytes;
    }
    void Place(u32 entity, s32 x, s32 y) {
        self().Put16(entity + kEntTileX, static_cast<u32>(x));
        self().Put16(entity + kEntTileY, static_cast<u32>(y));
    }
    // Puts `entity` on its tile's occupant word.
    void Occupy(u32 entity, s32 x, s32 y) {
        Place(entity, x, y);
        self().Plant32(TileAt(static_cast<u32>(x), static_cast<u32>(y)) + kTrOccupant, entity);
    }
    // A fresh kind-`kind` object in the object slot of tile (x, y).
    u32 PutObject(u32 k, u32 kind, s32 x, s32 y) {
        const u32 e = self().Kind2(k);
        self().Fill(e, kGridEntityBytes, 0);
        self().Plant32(e + kEntKind, kind);
        self().Plant32(e + kEntData, self().Ms(kMsKind2Data) + 4 * k);
        Place(e, x, y);
        self().Plant32(TileAt(static_cast<u32>(x), static_cast<u32>(y)) + kTrObject, e);
        return e;
    }
    u32 Tile(s32 x, s32 y) { return TileAt(static_cast<u32>(x), static_cast<u32>(y)); }
    void PlantStepTable(u32 at) {
        for (u32 d = 0; d < 8; d++) {
            self().Put16(at + 4 * d, static_cast<u32>(kDx[d]));
            self().Put16(at + 4 * d + 2, static_cast<u32>(kDy[d]));
        }
    }
    // The 3 x 3 direction table DirectionBetween reads, by the signs of dy and dx.
    void PlantDirectionTable(u32 at) {
        const u32 codes[9] = {5, 4, 3, 6, 0, 2, 7, 0, 1};
        for (u32 i = 0; i < 9; i++) self().Plant32(at + 4 * i, codes[i]);
        self().Plant32(0x022E9088, at);
    }
    // Room 0 covers the whole grid (every tile's room byte is 0 to begin with).
    void OneRoom() {
        const u32 rec = self().Ms(0xEEE8);
        self().Put16(rec + 2, 0), self().Put16(rec + 4, 0), self().Put16(rec + 6, kGridColumns),
            self().Put16(rec + 8, kGridRows);
    }
    u32 LeaderData() { return self().ActorData(0); }
    void Face(u32 dataBlock, u32 d) { self().Put8(dataBlock + kDataDirection, d); }

    u32 leader = 0;
};

class LeaderCommandFixture : public ov29test::ModeStateTest,
                             public EntityFixturePart<LeaderCommandFixture>,
                             public LeaderCommandFixturePart<LeaderCommandFixture> {
public:
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpLeaderCommandFixture();
    }
    // Fresh actors in a plain view: no status, lift or condition but a
    // test's, no display flag set, the turns running.
    void PlainScene() {
        PlantZero(Ms(kMsEntityData), 20 * kDataBytes);
        Put16(LeaderData() + kDataKindId, 1); // the fixture's leader again
        Put8(LeaderData() + kDataLeader, 1);
        PlantZero(Ms(kMsViewFields), 0x3C);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs8(kMsAreaProperty012, 0); // the party's conditions show
    }
};

} // namespace leader_command_fixture
