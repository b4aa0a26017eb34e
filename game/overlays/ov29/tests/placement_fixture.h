// The fixture of the entity placement, behaviour and party routines: the
// entity fixture with the real condition test over the test's conditions (the
// live-entity and kind-1 tests are the real ones too), the kind table behind the pool words its
// translated accessors read, the action definitions behind the descriptor the
// translated definition routines read, and helpers for action records; the
// spawn path's callees (WithSpawnPath) for it and for any fixture of the
// entity fixture's family with a grid behind the tile lookups.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "game/main/roster/layout.h"
#include "game/main/state/layout.h"
#include "game/tests/fixture/grid_conditions.h"
#include "game/tests/fixture/grid_entities.h"

namespace placement_fixture {
using namespace entity_fixture;

// The spawn path's callees for a fixture of the entity fixture's family
// whose grid answers the tile lookups (PlacementTest's UseGrid, or the
// planted grid of entity_grid_fixture.h) and whose kind table stands behind the
// accessors' pool words.
template <class Self>
class WithSpawnPath {
    Self& self() { return static_cast<Self&>(*this); }

public:
    // The callees of entity creation (the real tile lookups over the
    // fixture's grid: UseRealTileLookups): the tile move over the grid with
    // the old tile's occupant cleared, the overview's leader mark in its
    // record, the grid kind's remap byte from a zeroed kind table, the
    // action-tile index (the mode's byte, 2), the held-record flag test, the
    // kind fold over its pool words (kind 380 folds to 151, its other rows
    // name no kind of these tests) and the facing choice run for real; those
    // without a translation answer by their contracts: the ITCM move decision,
    // the status icon's creation and the member bonus recorded, no condition
    // behind the condition veneer; the overview's tile drawing is recorded
    // (its graphics state accessor is not translated); the caps of the points
    // maximum are 999.
    void UseCreationCallees() {
        self().Plant32(0x02054244, kFoldsTo151Result);
        self().Plant32(0x02054248, 2000);
        self().Plant32(0x0205424C, 3000);
        for (u32 a : {ClearTileOccupantIf_routine.address, AmbientIndexFor_routine.address,
                      EntityFlags62_routine.address, GridKindTableByte_routine.address})
            self().RemoveRow(a);
        for (u32 a : {EntityDecideMove_routine.address, IconElementCreate_routine.address,
                      MemberBonusRefresh_routine.address})
            self().Ov29Double(a);
        // The overview's tile repaint runs without drawing; the leader's
        // marker lands in this fixture's record.
        self().UseOverviewWithoutGlyphs();
        self().Plant32(0x02338F34, kOverviewRecord);
        self().Fill(kOverviewRecord, 0x40, 0);
        self().MarkPassThrough(OverviewLeaderSet_routine.address);
        self().Ov29Double(OverviewLeaderSet_routine.address, [](u32*) { OverviewLeaderSet(); });
        self().Plant32(0x02337EBC, kGridKindTable);
        self().Fill(kGridKindTable, 12 * 4, 0);
        self().Put8(self().Ms(kMsEventByteCD38), 2); // the action-tile index
        self().Plant32(0x022F87BC, kViewRecord);
        // The facing choice: DirectionBetween's table by the signs of the
        // offset, the step table of a pending direction.
        self().Plant32(0x022E9088, kDirectionTable);
        const u32 directions[9] = {5, 4, 3, 6, 0, 2, 7, 0, 1};
        for (u32 i = 0; i < 9; i++) self().Plant32(kDirectionTable + 4 * i, directions[i]);
        const s32 dx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dy[8] = {1, 1, 0, -1, -1, -1, 0, 1};
        for (u32 d = 0; d < 8; d++) {
            self().Put16(kStepTable + 4 * d, static_cast<u32>(dx[d]));
            self().Put16(kStepTable + 4 * d + 2, static_cast<u32>(dy[d]));
        }
        self().Plant32(0x022FA2E8, kStepTable);
        self().Plant32(0x022FA2EC, kStepTable + 2);
        // The ROM's condition test behind EntityHasCondition's word: no
        // condition held unless a test gives its set (game/tests/fixture/grid_conditions.h).
        ov29conditions::conditionSet = nullptr;
        ov29conditions::conditionsOf = nullptr;
        self().Plant32(ov29conditions::kConditionTestPool, ov29conditions::kConditionTest);
        self().Double(ov29conditions::kConditionTest, &ov29conditions::AnswerCondition);
        self().Plant32(0x022FB838, 999);
        self().Plant32(0x022FB91C, 999);
        self().Plant32(0x022FDF9C, kAmbientTable);
        self().Plant32(0x022E7EC0, kModeStatePointerWord); // the floor list's lookup
        self().Plant32(0x0205449C, 600);
        self().SetMs32(kMsFloorListA, 0x400);
        self().SetMs32(kMsIdListCount, 0);
    }
    // The rest of the spawn path (after UseCreationCallees; the status mask
    // and the creation's small callees from status_services.h and
    // grid_services.h): the second list's creation (allocation index 7 from
    // the routine behind the veneer's word, no form family below 0x300,
    // graphics resource 0 for every form, a free block table, the flag setter
    // recorded), the kind entry table with no action for any kind, the level
    // records zero (the kind's step records already loaded), the received members' entries, the spawn's pool
    // words (no target pair, value +0x0E from ModeState +0x3000, the bonus
    // maximum 50, caps 999) and an empty stats cache.
    void UseSpawnPath() {
        self().Plant32(ForwardToLiteralA_routine.address + 8, kSpawnAlloc);
        self().Returns(kSpawnAlloc, 7);
        self().Plant32(0x022F94E0, 0x0300);
        self().Plant32(0x022F94E8, 0x0400);
        self().Plant32(0x022F73A0, kSpawnGfxTableWord);
        self().Plant32(kSpawnGfxTableWord, kSpawnGfxTable);
        self().Plant32(0x022F73A4, 0);
        self().Fill(kSpawnGfxTable, 0x1000, 0);
        self().Fill(Self::kSecondBlockTable, Self::kSecondBlockBytes, 0);
        self().Ov29Double(SetFlag32_routine.address);
        self().PlantBytes(kNoActions, {0, 0});
        self().Plant32(0x020138C8, kKindWordsCell);
        self().Plant32(kKindWordsCell, kKindWords);
        self().Plant32(0x020138F0, 600);
        self().Plant32(0x020138C4, kNoActions);
        for (u32 k = 0; k < 600; k++) self().Plant32(kKindWords + 12 * k, kNoActions);
        self().UseLoadedKindSteps();
        self().Plant32(0x02059114, kRecvCell);
        self().Plant32(kRecvCell, kRecvBlock);
        self().Plant32(0x022FD300, 0);
        self().Plant32(0x022FD308, 0x3000);
        self().Plant32(0x022FD30C, kSpawnValues);
        self().Put16(kSpawnValues, 50);
        self().Plant32(0x022FD310, 999);
        self().Plant32(0x022FD314, kSpawnValues + 4);
        self().Put16(kSpawnValues + 4, 0);
        self().Plant32(0x022FDDB4, 500);
        self().Plant32(0x022FDDB8, 700);
        self().Plant32(0x022FC508, kSpawnValues + 0x20);
        self().Fill(kSpawnValues + 0x20, 0x40, 0);
        self().Fill(self().Ms(0x34F4), 64 * 18, 0);
        // What a test has not planted of the second list's records and the
        // kinds' block needs: the records free, no graphics blocks needed.
        for (u32 slot = kPartySlots; slot < 20; slot++) {
            const u32 kind = Self::Actor(slot) + kEntKind;
            if (self().Peek32(kind) == fentest::PoisonWord(kind)) self().Plant32(kind, kKindFree);
        }
        for (u32 k = 0; k < 600; k++) {
            const u32 need = Self::kKindByMod + 2 * k;
            if (self().Peek8(need) == fentest::PoisonByte(need)) self().Put8(need, 0);
        }
    }
    // The kind entry table's word +0 (the level actions) of `kind`.
    static constexpr u32 KindActionsWord(u32 kind) { return kKindWords + 12 * kind; }
    static constexpr u32 kSpawnAlloc = 0x020F0000, kSpawnGfxTableWord = 0x0224A000, kSpawnGfxTable = 0x02236000,
                         kNoActions = 0x0224A810, kKindWordsCell = 0x0224A820, kRecvCell = 0x0224A830,
                         kSpawnValues = 0x0224A900, kKindWords = 0x02230000;
    // The received entries of the roster block at 0x02232000.
    static constexpr u32 kRecvBlock = 0x02232000 - roster::kRecvEntries;

    // The kind that KindFoldA folds to 151 through its pool words.
    static constexpr u32 kFoldsTo151 = 380, kFoldsTo151Result = 151;
    static constexpr u32 kViewRecord = 0x0224FA20, kDirectionTable = 0x0224FA40, kStepTable = 0x0224FA80;
    // The overview record the leader mark goes to, the grid kinds' table.
    static constexpr u32 kOverviewRecord = 0x0224FB40, kGridKindTable = 0x0224FB80;
    static constexpr u32 kAmbientTable = 0x0224FC00;
};

class PlacementTest : public EntityFixture, public placement_fixture::WithSpawnPath<PlacementTest> {
public:
    static constexpr u32 kKindTable = 0x02250000, kKindTableCell = 0x0224FF00;
    static constexpr u32 kDefDesc = 0x0224FF40, kDefRecs = 0x02270000, kAdjust = 0x0224FF80;
    static constexpr u32 kRandState = 0x0224FE00;
    static constexpr u32 kHasConditionB = EntityHasConditionB_routine.address;

    void SetUp() override {
        EntityFixture::SetUp();
        // The real condition test over the bits the test sets, per (entity, bit).
        Ov29Through(kHasConditionB, &EntityHasConditionB, [this](u32* r) {
            ov29conditions::SetConditionBit(r[0], r[1], conditions.count({r[0], r[1]}) != 0);
        });
        // Every kind-table accessor reads the same table.
        for (u32 pool :
             {0x02052704u, 0x02052720u, 0x0205273Cu, 0x02052758u, 0x020527C0u, 0x020527DCu, 0x02052854u, 0x02052870u,
              0x0205288Cu, 0x020528B0u, 0x020528DCu, 0x020528F8u, 0x02052914u, 0x02052930u, 0x0205294Cu, 0x02052978u,
              0x020529A4u, 0x020529C0u, 0x020529E0u, 0x02052A00u, 0x02052A20u, 0x02052A40u, 0x02052A5Cu, 0x02052A78u,
              0x02052AACu, 0x02052ADCu, 0x02052B24u, 0x02052B40u, 0x02052B5Cu, 0x02052B88u, 0x02052BB4u, 0x02052BD0u})
            Plant32(pool, kKindTableCell);
        Plant32(kKindTableCell, kKindTable);
        // The definition records; no count adjustment unless a test sets one.
        Plant32(gamestate::kDefDescPool, kDefDesc);
        Plant32(0x02013AC0, kDefDesc);
        Plant32(kDefDesc + gamestate::kDefDescRecords, kDefRecs);
        for (u32 i = 0; i < 3; i++) {
            Plant32(0x02013AC4 + 4 * i, kAdjust + 2 * i);
            Put16(kAdjust + 2 * i, 0);
        }
        // The mode's random state: main sequence and side streams.
        Fill(kRandState, 0x80, 0);
        for (u32 pool : {0x022EAA88u, 0x022EAC60u, 0x022EAC74u}) Plant32(pool, kRandState);
        Plant32(0x022EAA8C, 0x41C64E6D);
        Plant32(0x022EAA90, kRandState + 0x40);
        Plant32(0x022EAA94, 12345);
        conditions.clear();
    }

    // The 56 x 32 tiles of the bound ModeState behind the tile lookups
    // (GetTilePtr and GridCellLookup, not translated: the record of (x, y),
    // the default tile outside), every tile open and empty.
    void UseGrid() {
        Fill(Ms(kMsTiles), kGridColumns * kGridRows * kTileBytes, 0);
        for (s32 y = 0; y < static_cast<s32>(kGridRows); y++)
            for (s32 x = 0; x < static_cast<s32>(kGridColumns); x++) Put16(TileAt(x, y) + kTrFlags, kTerrainOpen);
        Fill(kDefaultTile, kTileBytes, 0);
        const auto lookup = [](u32* r) { return TileAt(static_cast<s32>(r[0]), static_cast<s32>(r[1])); };
        Ov29Fake(GetTilePtr_routine.address, lookup);
        Ov29Fake(GridCellLookup_routine.address, lookup);
        Plant32(0x022E163C, GetTilePtr_routine.address); // CallWithEntityXY's lookup
    }
    // The creation's callees over this grid (UseGrid first).
    void UseCreationCallees() {
        UseGrid();
        UseRealTileLookups(kDefaultTile, kDefaultTile + 0xF0, kDefaultTile + 0x100);
        WithSpawnPath::UseCreationCallees();
    }
    static constexpr u32 kDefaultTile = 0x0224FA00;
    static constexpr u32 TileAt(s32 x, s32 y) {
        return x < 0 || y < 0 || x >= static_cast<s32>(kGridColumns) || y >= static_cast<s32>(kGridRows)
                   ? kDefaultTile
                   : Ms(kMsTiles) + kTileBytes * static_cast<u32>(y * static_cast<s32>(kGridColumns) + x);
    }

    u32 Data(u32 e) { return Peek32(e + kEntData); }
    // Kind table entry of `kind` (68 bytes).
    static constexpr u32 KindEntry(u32 kind) { return kKindTable + roster::kKindEntrySize * kind; }
    // The full count (DefRec byte +8) and byte +2 of action id `id`.
    void Def(u32 id, u32 count, u32 byte2 = 0) {
        Put8(kDefRecs + gamestate::kDefRecBytes * id + 8, count);
        Put8(kDefRecs + gamestate::kDefRecBytes * id + 2, byte2);
    }
    static constexpr u32 Action(u32 data, u32 i) { return data + kDataObjects + 8 * i; }
    void SetAction(u32 data, u32 i, u32 flags, u32 id, u32 counter, u32 flags2 = 0) {
        Put8(Action(data, i), flags);
        Put16(Action(data, i) + 2, flags2);
        Put16(Action(data, i) + 4, id);
        Put8(Action(data, i) + 6, counter);
    }
    u32 Counter(u32 data, u32 i) { return Peek8(Action(data, i) + 6); }
    void SetParty(std::initializer_list<u32> entities) {
        u32 i = 0;
        for (u32 e : entities) Plant32(Ms(kMsEntityPtrTable) + 4 * i++, e);
        for (; i < kPartySlots; i++) Plant32(Ms(kMsEntityPtrTable) + 4 * i, 0);
    }
    void SetThirdList(std::initializer_list<u32> entities) {
        u32 i = 0;
        for (u32 e : entities) Plant32(Ms(kMsThirdListPtrs) + 4 * i++, e);
        for (; i < kThirdListSlots; i++) Plant32(Ms(kMsThirdListPtrs) + 4 * i, 0);
    }
    // The calls a recording double saw, as their first n arguments.
    static std::vector<std::vector<u32>> ArgsOf(u32 address, int n) {
        std::vector<std::vector<u32>> out;
        for (const fentest::Call& c : CallsTo(address)) {
            const u32 all[] = {c.r0, c.r1, c.r2, c.r3, c.stack[0], c.stack[1], c.stack[2]};
            out.emplace_back(all, all + n);
        }
        return out;
    }

    std::set<std::pair<u32, u32>> conditions;
};

} // namespace placement_fixture
