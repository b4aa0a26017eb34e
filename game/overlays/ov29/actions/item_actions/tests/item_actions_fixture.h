// The item actions' fixture: the tile-object fixture with a game state and
// its 50 item records behind the real record routines (the insertion with
// its capacity and progress mark too), the acting entity E in party slot 0
// and partners, the action references the real resolver reads, and the
// services the actions reach run for real: the message log (texts "T<id>",
// E shown), the naming down to the creature names, the sound cues down to
// the sound request, the partner's turn upkeep, the warp test on the
// partner's tile, the trigger-tile wave test on E's tile, the record
// argument, the floor object's removal, the carried record's party slot, the
// party record sync and the party redraw, and the floor object's placement
// on request. Doubled by their contracts: the routines that are not
// translated, and the placement unless a test asks for the real one.
#pragma once

#include <vector>

#include "game/tests/fixture/grid_conditions.h"
#include "game/tests/fixture/grid_entities.h"
#include "game/overlays/ov29/tests/step_services.h"
#include "game/overlays/ov29/tests/tile_object_fixture.h"

namespace item_actions_fixture {
using namespace tile_object_fixture;

class ItemActionsFixture : public TileObjectFixture,
                           public ov29conditions::WithConditions<ItemActionsFixture>,
                           public ov29steps::WithStepTests<ItemActionsFixture> {
public:
    static constexpr u32 kStateCell = 0x021BF500, kState = 0x021BF000, kItems = 0x021BE000, kRoster = 0x021BF540,
                         kCategoryOf = 0x021BF560, kStoredD = 0x021BF580, kSoundRequest = 0x021BF5C0,
                         kVarGet = 0x021BF5D0, kCapacityRows = 0x021BF5E0, kMarkCheck = 0x021BF5F0,
                         kRecsRoutine = 0x021BD7F0, kHolders = 0x021BD7E0, kClassTable = 0x021BD800;
    static constexpr u32 kShowArg = ShowMessageArg_routine.address, kSync = PartyRecordSync_routine.address,
                         kCarried = PartySlotOfCarriedRecord_routine.address,
                         kRedraw = RedrawAfterPartyChange_routine.address, kPairOp = TileEntityPairOp_routine.address,
                         kPairOpB = TileEntityPairOpB_routine.address;
    static constexpr u32 kEx = 12, kEy = 9;
    // E's tile starts the trigger-tile wave test; no area record, so that
    // the test ends with its once-per-floor byte set.
    static constexpr u32 kTrigger = 0x40, kNoArea = 0xFF;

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
        // GameRecInsert's capacity: game variable 0x49 (asked as (0, 0x49))
        // names row 0 of the capacity table, 50 records; its progress mark
        // stops at the state check behind GameStateVeneerC's word.
        Plant32(0x0204C948, kVarGet);
        Fake(kVarGet, [](u32* r) {
            EXPECT_EQ(r[0], 0u);
            EXPECT_EQ(r[1], 0x49u);
            return 0u;
        });
        Plant32(0x020517F0, kCapacityRows);
        Plant32(kCapacityRows, 50);
        Plant32(0x0200E39C, 1000);
        Plant32(0x0200EB60, kMarkCheck);
        Returns(kMarkCheck, 0);

        UseMessageLog();
        UseCreatureNames();
        UseStepTests();
        UseConditionTest();
        // The sound cues: the request behind the sound entry's word (id, volume).
        Plant32(0x02017C7C, kSoundRequest);
        Fake(kSoundRequest, [this](u32* r) {
            EXPECT_EQ(r[1], 256u) << "full volume";
            sounds.push_back(r[0]);
        });
        // The upkeep's release of special statuses and the wave test's tile lookup.
        Plant32(0x02307EF4, kModeStatePointerWord);
        Plant32(0x022E163C, GetTilePtr_routine.address);
        SetMs8(kMsByte793, 0);
        SetMs8(kMsAreaIndex, kNoArea);
        // The wave for real, recorded: (entity, the layout's byte +0x40C4).
        Ov29Through(SpawnWaveAtTriggerTile_routine.address, &SpawnWaveAtTriggerTile);

        // PartyRecordSync(data block) and RedrawAfterPartyChange() for real,
        // recorded: the records go on to the roster routine behind
        // GameRecsCall's word (recorded) and MemberBonusRefresh (entity; not
        // translated) answers by its contract. TileEntityPairOpB(pair,
        // record, 1) answers placed unless a test places for real
        // (UsePlacement).
        Ov29Through(kSync, &PartyRecordSync);
        Ov29Through(kRedraw, &RedrawAfterPartyChange);
        Ov29Returns(kPairOpB, 1);
        Plant32(0x0200F38C, kRecsRoutine);
        Spy(kRecsRoutine);
        Ov29Fake(MemberBonusRefresh_routine.address,
                 [](u32* r) { EXPECT_EQ(RecompRead32(r[0] + kEntKind), kKindActor) << "an existing entity"; });

        // Party slot i's holder byte is i + 1.
        Plant32(0x02346F10, kHolders);
        for (u32 i = 0; i < 4; i++) Put8(kHolders + i, i + 1);
        // The record argument, the floor object's removal (TileEntityPairOp
        // (pair, 1)) and the carried record's party slot run for real,
        // recorded.
        UseTextEntries();
        // The shown record's bytes as the call finds them: a copy in the
        // action's frame is gone by the time the test looks.
        Ov29Through(kShowArg, &ShowMessageArg, [this](u32* r) { shownRecords.push_back(Rec(r[1])); });
        Ov29Through(kPairOp, &TileEntityPairOp);
        Ov29Through(kCarried, &PartySlotOfCarriedRecord);
        for (u32 slot = 0; slot < 4; slot++) {
            PutActor(slot);
            NameActor(slot);
        }
        e = Actor(0);
        de = ActorData(0);
        Put8(de + kDataLeader, 1);
        Put16(e + kEntTileX, kEx);
        Put16(e + kEntTileY, kEy);
        Open(kEx, kEy, kTerrainOpen | kTrigger);
        SetMs8(kMsByte40C4, kWaveMode); // handed on as the wave's area mode; past 0x7F
        shown = {e};
    }

    // The placement for real, recorded: no grid kind of the class table
    // checks the tile first.
    void UsePlacement() {
        Ov29Through(kPairOpB, &TileEntityPairOpB);
        Plant32(0x022E03AC, kClassTable);
        Fill(kClassTable, 0x400, 0);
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

    // The lines logged since the last call as (entity, text id); the log's
    // ring emptied, so that it never fills over a table of cases.
    struct Line {
        u32 key, text;
        bool operator==(const Line&) const = default;
    };
    std::vector<Line> Lines() {
        Put16(kSecond + kSsWrite, 0);
        Put16(kSecond + kSsRead, 0);
        std::vector<Line> out;
        for (const auto& l : TakeLogged()) {
            EXPECT_EQ(l.text.rfind('T', 0), 0u) << l.text;
            out.push_back({l.key, static_cast<u32>(std::stoul(l.text.substr(1)))});
        }
        return out;
    }
    // The texts logged about E, in order.
    std::vector<u32> Texts() {
        std::vector<u32> out;
        for (const Line& l : Lines()) {
            EXPECT_EQ(l.key, e) << "a line about " << std::hex << l.key;
            out.push_back(l.text);
        }
        return out;
    }
    // The (slot, record) pairs shown.
    std::vector<std::pair<u32, u32>> Shown() {
        std::vector<std::pair<u32, u32>> out;
        for (const auto& c : CallsTo(kShowArg)) out.push_back({c.r0, c.r1});
        return out;
    }
    // Whether the trigger-tile wave test ran for E's tile since the last Forget.
    bool WaveTested() { return Ms8(kMsByte793) == 1; }
    // The wave tested once, on `entity`'s tile with the layout's area mode.
    void ExpectWave(u32 entity) {
        EXPECT_TRUE(WaveTested());
        ExpectCallsTo(SpawnWaveAtTriggerTile_routine, {{entity, kWaveMode}});
    }
    static constexpr u32 kWaveMode = 0x9C;
    // Forgets the calls, lines, sounds and the wave test's byte.
    void Forget() {
        ForgetCalls();
        Lines();
        sounds.clear();
        shownRecords.clear();
        SetMs8(kMsByte793, 0);
    }

    u32 e = 0, de = 0;
    std::vector<u32> sounds;
    std::vector<std::vector<u8>> shownRecords;
};

} // namespace item_actions_fixture
