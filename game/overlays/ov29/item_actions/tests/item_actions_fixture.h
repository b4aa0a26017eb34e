// The item actions' fixture: the tile-object fixture with a game state and
// its 50 item records behind the real record routines, the acting entity E
// in party slot 0 and partners, the action references the real resolver
// reads, and the message, sound and party-display services doubled.
#pragma once

#include <vector>

#include "game/overlays/ov29/tests/tile_object_fixture.h"

namespace item_actions_fixture {
using namespace tile_object_fixture;

class ItemActionsFixture : public TileObjectFixture {
protected:
    static constexpr u32 kStateCell = 0x021BF500, kState = 0x021BF000, kItems = 0x021BE000, kRoster = 0x021BF540,
                         kCategoryOf = 0x021BF560, kStoredD = 0x021BF580;
    static constexpr u32 kShowArg = ShowMessageArg_routine.address, kSound = PlaySoundId_routine.address,
                         kLog = LogMessageIfSeen_routine.address, kName = FormatEntityName_routine.address,
                         kSync = PartyRecordSync_routine.address, kCarried = PartySlotOfCarriedRecord_routine.address,
                         kRedraw = RedrawAfterPartyChange_routine.address, kPairOp = TileEntityPairOp_routine.address,
                         kPairOpB = TileEntityPairOpB_routine.address, kStep = EntityTurnUpkeep_routine.address,
                         kWarp = TryWarpOther_routine.address, kPostUse = SpawnWaveAtTriggerTile_routine.address,
                         kInsert = GameRecInsert_routine.address;

    void SetUp() override {
        TileObjectFixture::SetUp();
        for (u32 pool : {0x0200D30Cu, 0x022F44D4u, 0x022F45BCu}) Plant32(pool, kStateCell);
        Plant32(kStateCell, kState);
        Plant32(kState + 900, kItems);
        Fill(kItems, 50 * 6, 0);
        Plant32(0x020582EC, kRoster); // ForwardRosterA's routine
        Spy(kRoster);
        // GameStateVeneerA's routine: the id's category is its hundreds.
        Plant32(0x0200CAF8, kCategoryOf);
        Fake(kCategoryOf, [](u32* r) { return static_cast<u32>(static_cast<s32>(r[0]) / 100); });
        // GameStateVeneerD's stored routine.
        Plant32(0x0200F880, kStoredD);
        Spy(kStoredD);
        for (u32 a : {kShowArg, kSound, kLog, kName, kSync, kRedraw, kPairOp, kStep, kWarp, kPostUse}) Ov29Double(a);
        Ov29Returns(kPairOpB, 1);
        Ov29Returns(kCarried, ~0u);
        // GameRecAddHeld(record, holder): the first record not in use takes a copy with that holder.
        Spy(kInsert, [this](u32* r) {
            for (u32 i = 0; i < 50; i++) {
                if (Peek8(Item(i)) & 1) continue;
                PlantBytes(Item(i), Bytes(r[0], 6));
                Put8(Item(i) + kIrHolder, r[1]);
                r[0] = 1;
                return;
            }
            r[0] = 0;
        });
        for (u32 slot = 0; slot < 4; slot++) PutActor(slot);
        e = Actor(0);
        de = ActorData(0);
        Put8(de + kDataLeader, 1);
        Put16(e + kEntTileX, 12);
        Put16(e + kEntTileY, 9);
        Open(12, 9);
        SetMs8(kMsByte40C4, 0x5C);
    }

    u32 Item(u32 i) { return kItems + 6 * i; }
    void SetItem(u32 at, u32 flags, u32 holder, u32 param, u32 id) {
        PlantBytes(at, {static_cast<u8>(flags), static_cast<u8>(holder), static_cast<u8>(param),
                        static_cast<u8>(param >> 8), static_cast<u8>(id), static_cast<u8>(id >> 8)});
    }
    std::vector<u8> Rec(u32 at) { return Bytes(at, 6); }
    static std::vector<u8> RecOf(u32 flags, u32 holder, u32 param, u32 id) {
        return {static_cast<u8>(flags),      static_cast<u8>(holder), static_cast<u8>(param),
                static_cast<u8>(param >> 8), static_cast<u8>(id),     static_cast<u8>(id >> 8)};
    }
    // E's reference n: location code and tile pair.
    void Ref(u32 n, u32 code, u32 x = 0, u32 y = 0) {
        const u32 ref = de + kDataRef0 + 6 * n;
        Put8(ref, code);
        Put16(ref + 2, x);
        Put16(ref + 4, y);
    }
    // A floor item in pool slot k at (x, y) with its record.
    u32 FloorItem(u32 k, u32 x, u32 y, const std::vector<u8>& record) {
        const u32 o = Kind3(k), d = Ms(kMsKind3Data) + 6 * k;
        Plant32(o + kEntKind, kKindObject3);
        Plant32(o + kEntData, d);
        PlantBytes(d, record);
        Plant32(Tile(x, y) + kTrObject, o);
        return d;
    }
    // The texts logged for E, in order.
    std::vector<u32> Texts() {
        std::vector<u32> out;
        for (const auto& c : CallsTo(kLog)) {
            EXPECT_EQ(c.r0, e);
            out.push_back(c.r1);
        }
        return out;
    }
    // The (slot, record) pairs shown.
    std::vector<std::pair<u32, u32>> Shown() {
        std::vector<std::pair<u32, u32>> out;
        for (const auto& c : CallsTo(kShowArg)) out.push_back({c.r0, c.r1});
        return out;
    }

    u32 e = 0, de = 0;
};

} // namespace item_actions_fixture
