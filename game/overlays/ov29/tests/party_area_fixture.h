// A fixture for the party and area routines: the goal-and-party fixture
// (entity tables, game records, bump heap) with the party leader behind the
// leader cache that the real GetPartyLeader reads, and the real GetTilePtr
// over the ModeState tile grid (the record of (x, y) in 0..55 x 0..31, else
// the default tile); CallWithEntityXY's lookup on it; DirectionBetween's table; the message state's holder with a
// SecondState block for the real argument setters, where the real message log (log_services.h) keeps them when a test
// asks for it; the id records that the real class test of item ids reads.
#pragma once

#include <cstdint>
#include <vector>

#include "game/declarations/hooks.h"

#include "game/overlays/ov29/tests/log_services.h"
#include "game/overlays/ov29/tests/party_goal_fixture.h"

namespace party_area_fixture {
using namespace party_goal_fixture;

// The 64-bit division as the runtime's hook answers it (r0:r1 / r2:r3).
inline void DivideS64() {
    u32* const r = recomp.regs;
    const auto n = static_cast<std::int64_t>(r[0] | static_cast<std::uint64_t>(r[1]) << 32);
    const auto d = static_cast<std::int64_t>(r[2] | static_cast<std::uint64_t>(r[3]) << 32);
    const std::int64_t q = d == 0    ? 0
                           : d == -1 ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(n))
                                     : n / d;
    r[0] = static_cast<u32>(q);
    r[1] = static_cast<u32>(static_cast<std::uint64_t>(q) >> 32);
    fen::ReturnToLr();
}

template <class Self>
class PartyAreaTestPart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kLeaderCacheCell = 0x02230000, kDefaultTile = 0x02230100, kDirectionTable = 0x02230200;
    static constexpr u32 kDefaultTileWord = 0x02230120, kTileScratch = 0x02230140;
    static constexpr u32 kHolder = Self::kLogHolder, kSecondState = Self::kLogSecond;
    static constexpr u32 kRec16Block = 0x02250000, kRec16Table = 0x02250100, kRec16Count = 700;

    // PartyAreaTest's set-up: PartyGoalTest's, then its own.
    void SetUpPartyAreaTest() {
        self().SetUpPartyGoalTest();
        self().Plant32(0x022E95EC, kLeaderCacheCell);
        self().Plant32(kLeaderCacheCell, 0);
        self().Fill(kDefaultTile, kTileBytes, 0);
        self().PlantTileLookups(self().Ms(kMsTiles), kDefaultTile, kDefaultTileWord, kTileScratch);
        self().Plant32(0x022E163C, GetTilePtr_routine.address);
        self().Double(HookDivS64_routine.address, &DivideS64);
        self().Plant32(0x02089754, 0xFEFEFEFF); // the string copy's zero-byte test
        self().Plant32(0x02089758, 0x80808080);
        for (u32 pool : {0x0234B048u, 0x0234B00Cu, 0x0234B0B0u, 0x0234B0C8u}) self().Plant32(pool, kHolder);
        self().Plant32(kHolder + 4, kSecondState);
        self().Fill(kSecondState, 0xCF0, 0);
        for (u32 pool : {0x0200E7E4u, 0x0200EB54u, 0x0200E9D4u, 0x0200E9F4u, 0x0200E824u, 0x0200EA14u, 0x0200EA9Cu,
                         0x0200EA7Cu, 0x0200EA34u, 0x0200EA54u, 0x0200EB2Cu})
            self().Plant32(pool, kRec16Block);
        self().Plant32(kRec16Block + 4, kRec16Table);
        self().Plant32(0x0200E860, kRec16Count);
        self().Fill(kRec16Table, kRec16Count * 16, 0);
        // DirectionBetween's 3 x 3 table by the signs of dy (rows) and dx, in
        // the mode's numbering (0 down, 2 right, 4 up, 6 left).
        self().Plant32(0x022E9088, kDirectionTable);
        const u32 directions[9] = {5, 4, 3, 6, 0, 2, 7, 0, 1};
        for (u32 i = 0; i < 9; i++) self().Plant32(kDirectionTable + 4 * i, directions[i]);
    }

    static constexpr u32 TileAt(s32 x, s32 y) {
        return x < 0 || y < 0 || x >= static_cast<s32>(kGridColumns) || y >= static_cast<s32>(kGridRows)
                   ? kDefaultTile
                   : Self::Ms(kMsTiles) + static_cast<u32>(y) * kTileRowBytes + static_cast<u32>(x) * kTileBytes;
    }
    // An item id of the class that the watcher's flag concerns (both value
    // halfwords of its valid id record set).
    void ClassId(u32 id) {
        const u32 rec = kRec16Table + 16 * id;
        self().Put16(rec, 1);
        self().Put16(rec + 2, 1);
        self().Put8(rec + 14, 1);
    }
    // A kind-3 floor item on tile (x, y): pool A record k with its data block.
    u32 FloorItem(u32 k, s32 x, s32 y, u32 flags, s32 id) {
        const u32 e = self().Kind3(k), data = self().Ms(kMsKind3Data) + k * kKind3DataBytes;
        self().Fill(e, kGridEntityBytes, 0);
        self().Plant32(e + kEntKind, kKindObject3);
        self().Plant32(e + kEntData, data);
        self().Put8(data, flags);
        self().Put8(data + 1, 0);
        self().Put16(data + 2, 1);
        self().Put16(data + 4, static_cast<u32>(id));
        self().Plant32(TileAt(x, y) + 0x10, e);
        return data;
    }
    u32 SecondWord(u32 table, u32 slot) { return self().Peek32(kSecondState + table + 4 * slot); }

    // The party actor in `slot` marked as the leader and cached.
    u32 Leader(u32 slot = 0) {
        const u32 e = self().PartyEntity(slot);
        self().Put8(self().ActorData(slot) + kDataLeader, 1);
        self().Plant32(kLeaderCacheCell, e);
        return e;
    }
    void Place(u32 entity, s32 x, s32 y) {
        self().Put16(entity + kEntTileX, static_cast<u32>(x));
        self().Put16(entity + kEntTileY, static_cast<u32>(y));
    }
    // A second-list actor in EntityPtrTable slot 4-19 with a cleared data block.
    u32 SecondActor(u32 slot) {
        const u32 e = self().Actor(slot);
        self().Fill(e, kGridEntityBytes, 0);
        self().Fill(self().ActorData(slot), kDataBytes, 0);
        self().Plant32(e + kEntKind, kKindActor);
        self().Plant32(e + kEntData, self().ActorData(slot));
        self().Put8(self().ActorData(slot) + kDataSide, 1);
        return e;
    }
    // A third-list entry k (slot 20 + k) pointing at `entity`.
    void ThirdList(u32 k, u32 entity) { self().Plant32(self().Ms(kMsThirdListPtrs) + 4 * k, entity); }

    // The doubles called, in order, but for the tile lookups.
    static std::vector<u32> OrderButTiles() {
        std::vector<u32> out;
        for (u32 a : self().CallOrder())
            if (a != GetTilePtr_routine.address) out.push_back(a);
        return out;
    }
    std::vector<u32> Arg(u32 address, int reg) {
        std::vector<u32> out;
        for (const auto& c : self().CallsTo(address))
            out.push_back(reg == 0 ? c.r0 : reg == 1 ? c.r1 : reg == 2 ? c.r2 : c.r3);
        return out;
    }
};

class PartyAreaTest : public ov29test::ModeStateTest,
                      public EntityFixturePart<PartyAreaTest>,
                      public PartyGoalTestPart<PartyAreaTest>,
                      public fentest::ClibFormat<PartyAreaTest>,
                      public ov29services::MainServices<PartyAreaTest>,
                      public ov29real::WithMessageLog<PartyAreaTest>,
                      public PartyAreaTestPart<PartyAreaTest> {
public:
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpPartyAreaTest();
    }
    // Fresh actors in a plain view: no status, lift or condition but a
    // test's, no display flag set, the turns running; outside the area with
    // nothing owed, no extra floor end.
    void PlainAreaScene() {
        PlantZero(Ms(kMsEntityData), 20 * kDataBytes);
        PlantZero(Ms(kMsViewFields), 0x3C);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs8(kMsByte7C8, 0);
        SetMs8(kMsByte7C9, 0);
        SetMs8(kMsExtraFloorEnd, 0);
        SetMs8(kMsByte791, 0);
        SetMs8(kMsAreaProperty012, 0); // the party's conditions show
        for (u32 word : {kMsWord7BC, kMsWord7C0, kMsWord7C4}) SetMs32(word, 0);
    }
};

} // namespace party_area_fixture
