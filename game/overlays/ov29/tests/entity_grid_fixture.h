// The entity fixture with a small planted grid: the real tile lookups answer
// from the 56 x 32 tiles of the bound ModeState (the default tile, or for
// GridCellLookup its scratch copy, outside), every tile zeroed, a direction step table for the routines that
// read one through their pool words, and the kind table behind the
// accessors' pool words.
#pragma once

#include "game/tests/fixture/grid_entities.h"

namespace entity_grid_fixture {
using namespace entity_fixture;

// Pool words of the kind-table accessors: each names the word that holds
// the table's base.
inline constexpr u32 kKindTablePools[] = {
    0x02052704, 0x02052720, 0x0205273C, 0x02052758, 0x020527C0, 0x020527DC, 0x02052854, 0x02052870, 0x0205288C,
    0x020528B0, 0x020528DC, 0x020528F8, 0x02052914, 0x02052930, 0x0205294C, 0x02052978, 0x020529A4, 0x020529C0,
    0x020529E0, 0x02052A00, 0x02052A20, 0x02052A40, 0x02052A5C, 0x02052A78, 0x02052B40, 0x02052B5C, 0x02052B88,
    0x02052BB4, 0x02052BD0, 0x02052AAC, 0x02052ADC, 0x02052B24, 0x020524F4};

// Steps by direction 0..7: down, down-right, right, up-right, up, up-left,
// left, down-left (odd = diagonal).
inline constexpr s32 kStepX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
inline constexpr s32 kStepY[8] = {1, 1, 0, -1, -1, -1, 0, 1};

template <class Self>
class EntityGridFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kDefaultTile = 0x02241000, kDefaultTileWord = 0x02241020, kTileScratch = 0x02241040;
    static constexpr u32 kStepTable = 0x02241100; // 8 entries of (s16 x, s16 y)
    static constexpr u32 kTileOccupant = 0x0C, kTileArea = 0x07;
    // The kind table (68-byte entries for kinds 0..1199) behind its pointer word.
    static constexpr u32 kKindTablePtr = 0x02241200, kKindTable = 0x02250000, kKindEntry = 68;

    // EntityGridFixture's set-up: EntityFixture's, then its own.
    void SetUpEntityGridFixture() {
        self().SetUpEntityFixture();
        self().Fill(self().Ms(kMsTiles), kGridColumns * kGridRows * kTileBytes, 0);
        self().Fill(kDefaultTile, kTileBytes, 0);
        for (u32 d = 0; d < 8; d++) {
            self().Put16(kStepTable + 4 * d, static_cast<u32>(kStepX[d]));
            self().Put16(kStepTable + 4 * d + 2, static_cast<u32>(kStepY[d]));
        }
        self().PlantTileLookups(self().Ms(kMsTiles), kDefaultTile, kDefaultTileWord, kTileScratch);
        self().Plant32(kKindTablePtr, kKindTable);
        for (u32 pool : kKindTablePools) self().Plant32(pool, kKindTablePtr);
        self().Fill(kKindTable, kKindEntry * 1200, 0);
    }
    static constexpr u32 KindEntry(u32 kind) { return kKindTable + kKindEntry * kind; }
    // The real tile lookups over this grid, the default tile outside.
    void UseRealLookups() { self().UseRealTileLookups(kDefaultTile, kDefaultTile + 0x40, kDefaultTile + 0x60); }
    // The step table behind a routine's two pool words.
    void PlantSteps(u32 xPool, u32 yPool) {
        self().Plant32(xPool, kStepTable);
        self().Plant32(yPool, kStepTable + 2);
    }
    static constexpr u32 Tile(s32 x, s32 y) {
        return Self::Ms(kMsTiles) + kTileBytes * static_cast<u32>(y * static_cast<s32>(kGridColumns) + x);
    }
    // An actor of slot `slot` standing on (x, y), its tile's occupant.
    u32 Stand(u32 slot, s32 x, s32 y, u32 dir = 0) {
        const u32 e = EntityFixturePart<Self>::Actor(slot);
        if (self().Peek32(e + kEntKind) == kKindFree) self().PutActor(slot);
        self().Put16(e + kEntTileX, static_cast<u32>(x));
        self().Put16(e + kEntTileY, static_cast<u32>(y));
        self().Put8(self().ActorData(slot) + kDataDirection, dir);
        self().Plant32(Tile(x, y) + kTileOccupant, e);
        return e;
    }
    // Third-list slot k (0..19) pointing at `entity`.
    void Third(u32 k, u32 entity) { self().Plant32(self().Ms(kMsThirdListPtrs) + 4 * k, entity); }
};

class EntityGridFixture : public ov29test::ModeStateTest,
                          public EntityFixturePart<EntityGridFixture>,
                          public EntityGridFixturePart<EntityGridFixture> {
public:
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpEntityGridFixture();
    }
};

} // namespace entity_grid_fixture
