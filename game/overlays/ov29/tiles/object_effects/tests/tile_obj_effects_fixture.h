// The tile-object effect routines' fixture: the tile-object fixture with a
// stepper on the grid and a kind-2 object under it, and the services the
// effects reach run for real: the message log (lines keyed by the entity
// they are about, texts "T<id>"), the naming down to the creature names, the
// frame waits over the scheduler's yield, the sound cues down to the sound
// request, the effect wrappers over overlay 10's definitions, the status
// setters with their blocking tests and the status mask, the effect waits,
// the party's bonus refresh, the grid-kind test and the fixed-kind table's
// bytes (grid kind 0, every byte 1, unless a test says otherwise), and the
// panels' refresh and the spawn path (UseRealSpawns: the entities made on
// their tiles) on request. The condition tests answer from the test's
// set. Routines that are not translated answer by their contracts; every
// literal word of a text holds a text id of its own.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/main/state/layout.h"
#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/effect_waits.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/party_panels.h"
#include "game/overlays/ov29/tests/placement_fixture.h"
#include "game/overlays/ov29/tests/status_services.h"
#include "game/overlays/ov29/tests/tile_object_fixture.h"

namespace tile_obj_effects_fixture {
using namespace tile_object_fixture;

class TileObjEffectsFixture : public TileObjectFixture,
                              public placement_fixture::WithSpawnPath<TileObjEffectsFixture>,
                              public ov29conditions::WithConditions<TileObjEffectsFixture>,
                              public grid_services::WithRealCreation<TileObjEffectsFixture>,
                              public grid_services::WithMessageArgs<TileObjEffectsFixture>,
                              public ov29waits::WithEffectWaits<TileObjEffectsFixture>,
                              public ov29status::WithStatusServices<TileObjEffectsFixture>,
                              public ov29panels::WithPartyPanels<TileObjEffectsFixture> {
public:
    static constexpr u32 kArgs = kParams, kSideTable = 0x021BF700;
    static constexpr u32 kX = 10, kY = 7;
    // A grid kind with a fixed layout.
    static constexpr u32 kFixedLayoutKind = 12;
    // Doubles of routines that are not translated, by their contracts.
    static constexpr u32 kStatusBD = SetStatusBD_Turns_routine.address, kStatus119 = SetStatus119_routine.address,
                         kStatusBF = SetStatusBF_A_routine.address,
                         kAdjust24 = AdjustTargetHalfword24_routine.address,
                         kAdjust28 = AdjustTargetHalfword28_routine.address,
                         kApplyRecord = ApplyEffectRecord_routine.address, kWord20 = ModeGlobalWord20_routine.address,
                         kMemberBonus = MemberBonusRefresh_routine.address,
                         kTileEffect = Ov10TileEffectStart_routine.address,
                         kPairOp = TileEntityPairOp_routine.address, kScatter = ScatterRecordsToTiles_routine.address,
                         kRedrawParty = RedrawAfterPartyChange_routine.address,
                         kShowArg = ShowMessageArg_routine.address;
    // Translated routines that run on request.
    static constexpr u32 kSpawn = SpawnEntityAt_routine.address, kRemove = RemoveEntityFromGrid_routine.address,
                         kOv10Refresh = ModeResetViaOv10_routine.address,
                         kPanels = PartyPanelsRefresh_routine.address;
    // Routines run for real that tests look at.
    static constexpr u32 kHasCondB = EntityHasConditionB_routine.address,
                         kHasCond = EntityHasCondition_routine.address,
                         kBytes5E = EntityBytes5ECompare_routine.address,
                         kEvenId = ChooseIdByEvenTest_routine.address,
                         kStatus250 = EntityHasStatus250_routine.address, kSound = PlaySoundIfSet_routine.address,
                         kFlags62 = EntityFlags62_routine.address;
    // Where the services' records live: test addresses.
    static constexpr u32 kShownTest = 0x021BF680, kSoundRequest = 0x021BF690, kRates = 0x021BF780,
                         kKindCell = 0x021BF6F0, kKindEntries = 0x021A0000;
    static constexpr u32 kEffectHandle = 0x153;

    // A message as an effect's whole output: the log's, the names' and the
    // random state's own bytes, as their routines leave them.
    std::vector<fentest::ChangedBytes> MessageAsLeft(fentest::MemoryWatch& watch) {
        using Names = ov29names::WithCreatureNames<TileObjEffectsFixture>;
        std::vector<std::pair<u32, u32>> own = ov29msg::LogOwnRanges(kLogHolder, kLogSecond, kModeStateBlock);
        for (const auto& r : ov29services::TextScratchRanges()) own.push_back(r);
        own.push_back({kRandState, kRandStreams + 0x40});
        own.push_back({kTextEntryHalves, kRecordArgBlocks});
        own.push_back({Names::kNameRecords, Names::kNameKindsPtr});
        return watch.AsLeftWithin(own);
    }

    void SetUp() override {
        TileObjectFixture::SetUp();
        UseMessageLog();
        RealConditionB(conditions);
        RealCondition(conditions);
        // Every entity shown unless the test hides it.
        Plant32(0x022E2738, kShownTest);
        Fake(kShownTest, [this](u32* r) {
            EXPECT_EQ(r[1], 0u) << "the shown test's second argument";
            return hidden.count(r[0]) ? 0u : 1u;
        });
        UseCreatureNames();

        // The frame and effect waits.
        UseEffectWaits();

        // The sound cues: the sound request behind the sound entry's word.
        Plant32(0x02017C7C, kSoundRequest);
        Fake(kSoundRequest, [this](u32* r) { sounds.push_back(r[0]); });

        // The effect wrappers over overlay 10's definitions (PlayEntityEffect doubled).
        UseEffectCues();
        // Ov10TileEffectStart(kind, pixel position pair): the effect's handle.
        Ov29Fake(kTileEffect, [this](u32* r) {
            EXPECT_LE(r[0], 32u) << "a tile-object kind";
            tileEffects.push_back({r[0], Peek16(r[1]), Peek16(r[1] + 2)});
            return kEffectHandle;
        });

        // The status mask, the blocking tests and EntityFlags62.
        UseStatusServices();
        // The fixed-kind table behind GridKindSpecial's grid kind (0 here),
        // FixedKindByteD and FixedKindFlagB.
        UseFixedKindTable(1);
        // ModeGlobalWord20(): word +20 of the mode's global record.
        Ov29Fake(kWord20, [this](u32*) { return word20; });
        // MemberBonusRefresh(entity), ApplyEffectRecord(user, target, record,
        // keep-one; award, action id, after-effects, display): the record as
        // it was built, read back.
        Ov29Fake(kMemberBonus, [](u32* r) { EXPECT_NE(r[0], 0u) << "an entity"; });
        Ov29Fake(kApplyRecord, [this](u32* r) {
            applied.push_back({r[1], Peek32(r[2] + kOrAmount), Peek32(r[2] + kOrKind),
                               static_cast<u32>(static_cast<s16>(Peek16Stack(1)))});
        });
        for (u32 a : {kStatusBD, kStatus119, kStatusBF, kAdjust24, kAdjust28}) Ov29Double(a);

        // The kind-byte test, the out-of-play test and the id choice run for
        // real: no kind bytes, no status 250, both ids of the choice 77.
        Ov29Through(kBytes5E, &EntityBytes5ECompare);
        Ov29Through(kStatus250, &EntityHasStatus250);
        Ov29Through(kEvenId, &ChooseIdByEvenTest);
        Ov29Through(kSound, &PlaySoundIfSet);
        Ov29Through(kFlags62, &EntityFlags62);
        Plant32(0x022F7404, 77);
        Plant32(0x022F7408, 77);
        // The entity key list (+0x3DCC, its count +0x3E1C) empty.
        SetMs32(kMsKeyCount, 0);
        Plant32(0x022EF06C, kSideTable);
        Fill(kSideTable, 0x40, 0);
        OnlyKind(8);
        // The kind-18 area's sight radius and the spawner's kind rules.
        Plant32(0x022EF5D0, 1000);
        Plant32(0x022E163C, GetTilePtr_routine.address); // behind CallWithEntityXY
        Plant32(0x0205449C, 2000);
        Plant32(0x022E7E54, kModeStatePointerWord);
        Plant32(0x022E7E50, 1000);
        Plant32(0x020527C0, kKindCell);
        Plant32(kKindCell, kKindEntries);
        // The bonus refresh's amount (0) and cap.
        PlantPool(0x022FB834, 4);
        Plant32(0x022FB838, 999);
        // Text ids: the pool word's address, so that every message says which word it came from.
        for (u32 pool : kTextPools) Plant32(pool, pool & 0xFFFF);
        // Status +0xD0's duration: 3 turns, without a draw.
        PlantRate(0x0231510C, 3);
        // The knock-back's and the strike's view of the mode state.
        Plant32(0x02320154, kModeStatePointerWord);
        Plant32(0x0232074C, kModeStatePointerWord);

        // The area leaves conditions on, no floor end pending, grid kind 0,
        // nobody followed by the view, the reveal radius byte and the view's
        // hold off.
        SetMs8(kMsAreaProperty012, 0);
        SetMs8(kMsExtraFloorEnd, 0);
        SetMs8(kMsGridKind, 0);
        SetMs32(kMsFollowed, 0);
        SetMs8(kMsDisplay1A23D, 0);
        SetMs8(kMsDisplay1A23E, 0);
        // An ordinary run on a floor that is not restored and runs its
        // turns, without the layout's optional area.
        SetMs8(kMsRunKind, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs8(kMsRestoreByte1A245, 0);
        SetMs8(kMsByte40C6, 0);
        SetMs8(kMsByte40CA, 0);

        stepper = PutActor(0);
        Put16(stepper + kEntTileX, kX);
        Put16(stepper + kEntTileY, kY);
        Put16(kPos, kX);
        Put16(kPos + 2, kY);
        Open(kX, kY);
        ViewAt(kX, kY);
        Drain();
        ForgetCalls();
    }

    // SpawnEntityAt(record, quiet) for real, recorded, with the whole spawn
    // path (placement_fixture.h): the tile test, a second-list actor made
    // live from the record on its tile, its kind's stats and points. Every
    // kind-table accessor reads the fixture's zeroed kind table; every kind
    // walks on open terrain; the spawner's kind divisor stays 2000.
    void UseRealSpawns() {
        for (u32 pool : entity_grid_fixture::kKindTablePools)
            if (pool != 0x020524F4) Plant32(pool, kKindCell); // that one is the names' table
        Fill(kKindEntries, roster::kKindEntrySize * 1200, 0);
        WithSpawnPath::UseCreationCallees();
        RealCondition(conditions); // the spawn path's callees leave no condition held
        UseRealCreation(0x300);
        UseIdRows();
        UseSpawnPath();
        Ov29Through(kSpawn, &SpawnEntityAt, [](u32* r) { EXPECT_EQ(r[1], 1u) << "a quiet spawn"; });
        Plant32(0x022E163C, GetTilePtr_routine.address); // behind CallWithEntityXY
        Plant32(0x0205449C, 2000);
        Plant32(0x022E7E54, kModeStatePointerWord);
        Plant32(0x022E7E50, 1000);
        PlantPool(0x022FB834, 4);
        Plant32(0x022FB838, 999);
        Ov29Fake(kMemberBonus, [](u32* r) { EXPECT_NE(r[0], 0u) << "an entity"; });
    }
    // The second list's live actors of kind `kind` at their tiles, in slot
    // order (the order of their creation).
    std::vector<std::pair<u32, u32>> Spawned(u32 kind) {
        std::vector<std::pair<u32, u32>> out;
        for (u32 slot = kPartySlots; slot < kPartySlots + kSecondListSlots; slot++) {
            const u32 a = Peek32(Ms(kMsEntityPtrTable) + 4 * slot);
            if (a == 0 || Peek32(a + kEntKind) != kKindActor || Peek16(Peek32(a + kEntData) + kDataId) != kind)
                continue;
            out.push_back({Peek16(a + kEntTileX), Peek16(a + kEntTileY)});
            EXPECT_EQ(Peek32(Tile(Peek16(a + kEntTileX), Peek16(a + kEntTileY)) + kTrOccupant), a) << "on its tile";
        }
        return out;
    }
    // RemoveEntityFromGrid(entity, cause, other entity) for real, recorded
    // (`before` runs at its call), with the panels' refresh: its words (the
    // removal word, causes A to D none of the tests' causes), the game
    // state's current records (all free) for the held record's release.
    // Its callees without a translation answer by their contracts:
    // ReleaseEntityBlocks (entity, 1), EndRecordFill (cause, other, entity,
    // record), CallWithConst5 (entity), FormatNameByKind (record, entity, 0)
    // and ModeGlobalWord20Set (value); ModeGlobalWord20 is the fixture's.
    void UseRemoval(std::function<void(u32*)> before = {}) {
        UsePanelRefresh();
        Ov29Through(kRemove, &RemoveEntityFromGrid, std::move(before));
        Plant32(0x022E163C, GetTilePtr_routine.address); // behind CallWithEntityXY
        Plant32(0x022F85D4, kRemovalWord);
        Plant32(kRemovalWord, 0xAAAA5555);
        for (u32 i = 0; i < 6; i++) Plant32(0x022F85D8 + 4 * i, 0xE00 + i);
        Plant32(gamestate::kGameStatePool, kRemovalStateCell);
        Plant32(kRemovalStateCell, kRemovalState);
        Plant32(kRemovalState + gamestate::kCurrentArray, kRemovalRecords);
        Fill(kRemovalRecords, gamestate::kArrayBytes, 0);
        for (u32 a :
             {ReleaseEntityBlocks_routine.address, EndRecordFill_routine.address, CallWithConst5_routine.address,
              FormatNameByKind_routine.address, ModeGlobalWord20Set_routine.address})
            Ov29Double(a);
    }
    static constexpr u32 kRemovalWord = 0x021BD000, kRemovalStateCell = 0x021BD010, kRemovalState = 0x021BD020,
                         kRemovalRecords = 0x021BD400;
    // ModeResetViaOv10() and PartyPanelsRefresh() for real, recorded, over
    // the panels of party_panels.h.
    void UsePanelRefresh() {
        UsePartyPanels();
        Ov29Through(kOv10Refresh, &ModeResetViaOv10);
        Ov29Through(kPanels, &PartyPanelsRefresh);
    }
    // The fixed-kind table's byte D (spawns and drops allowed) of the grid kind.
    void GridByte(u32 value) { FixedKind(Ms8(kMsGridKind), kFixedByteD, value); }
    // A grid kind with a fixed layout (GridKindSpecial answers 1), or kind 0.
    void SpecialGrid(bool on) { SetMs8(kMsGridKind, on ? kFixedLayoutKind : 0); }

    static u32 Text(u32 pool) { return pool & 0xFFFF; }
    // An actor as the entity fixture puts it, named for the real naming.
    // Its data block starts at 0 (no status, flag, record or held item)
    // but for the fields the entity fixture plants.
    u32 PutActor(u32 slot, u32 kindId = 1) {
        PlantZero(ActorData(slot), kDataBytes);
        const u32 e = TileObjectFixture::PutActor(slot, kindId);
        NameActor(slot);
        return e;
    }
    // Lists the record key of kind-1 entity `e` as the key list's only entry.
    void KeyListed(u32 e) {
        SetMs32(kMsKeyList, Peek32(Peek32(e + kEntData) + kDataRecordKey));
        SetMs32(kMsKeyCount, 1);
    }
    // A rate record behind `pool` that always gives `duration` without a draw.
    void PlantRate(u32 pool, u32 duration) {
        const u32 at = kRates + 4 * (nextRate_++ % 16);
        Plant32(pool, at);
        Put16(at, duration);
        Put16(at + 2, duration);
    }

    // The messages logged since the last call, as (entity the line is
    // about, text id); the log's ten-row ring emptied, so that it never
    // fills over a table of cases.
    struct Line {
        u32 key, text;
        bool operator==(const Line&) const = default;
    };
    std::vector<Line> Lines() {
        std::vector<Line> out;
        for (const auto& l : Drain()) {
            EXPECT_EQ(l.text.rfind('T', 0), 0u) << l.text;
            out.push_back({l.key, static_cast<u32>(std::stoul(l.text.substr(1)))});
        }
        return out;
    }
    std::vector<ov29real::Logged> Drain() {
        Put16(kSecond + kSsWrite, 0);
        Put16(kSecond + kSsRead, 0);
        return TakeLogged();
    }
    // The word of message argument 0.
    u32 ArgWord0() { return Peek32(kArgs + 16); }
    // The stacked word `i` of the call a double is answering.
    static u32 Peek16Stack(u32 i) { return fen::StackArg(i) & 0xFFFF; }
    // Forgets the calls, lines, names, sounds, frames and effects seen.
    void Forget() {
        ForgetCalls();
        Drain();
        sounds.clear();
        frames = 0;
        tileEffects.clear();
        applied.clear();
    }

    static constexpr u32 kMsKeyList = 0x3DCC, kMsKeyCount = kMsWord3E1C;
    static constexpr u32 kPos = kScratch + 0x100;
    static constexpr u32 kTextPools[] = {
        0x022EE2FC, 0x022EE300, 0x022EE304, 0x022EE30C, 0x022EE314, 0x022EE61C, 0x022EE628, 0x022EE814, 0x022EE818,
        0x022EE81C, 0x022EE984, 0x022EE98C, 0x022EE990, 0x022EEA24, 0x022EEA2C, 0x022EEB10, 0x022EEB14, 0x022EED20,
        0x022EED24, 0x022EED28, 0x022EEEE8, 0x022EF150,
        // The status setters', the warp's, the knock-back's, the strike's,
        // the stage reset's and the entry message's.
        0x02314C20, 0x02314C24, 0x02314C28, 0x02314F34, 0x02315100, 0x02315104, 0x02315108, 0x02315110, 0x02315114,
        0x02319744, 0x023210E8, 0x023210F0, 0x023210F4, 0x023210F8, 0x02321100, 0x02320158, 0x0232015C, 0x02320160,
        0x02320168, 0x02320750, 0x02320754, 0x022FA5E4, 0x022FA5E8, 0x022FA5EC};

    std::set<std::pair<u32, u32>> conditions;
    std::set<u32> hidden; // entities the shown test answers 0 for
    u32 word20 = 0;
    u32 stepper = 0;
    // What the services saw: the sounds requested, the tile effects started
    // (kind, x, y) and the effect records applied (target, amount, kind,
    // action id).
    std::vector<u32> sounds;
    std::vector<std::vector<u32>> tileEffects, applied;

private:
    u32 nextRate_ = 0;
};

} // namespace tile_obj_effects_fixture
