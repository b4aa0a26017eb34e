// A fixture for the grid mode's goal, menu and party routines: the entity
// fixture (a bound ModeState with its entity tables), the game's goal entries
// in the scene block that the main program's translated entry lookups read,
// and the player's game records.
#pragma once

#include <initializer_list>

#include "game/main/scene/layout.h"
#include "game/main/state/layout.h"
#include "game/tests/fixture/grid_entities.h"

namespace party_goal_fixture {
using namespace entity_fixture;

template <class Self>
class PartyGoalTestPart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kSceneAnchor = 0x02140000; // the scene block's anchor record
    static constexpr u32 kSceneBlock = 0x02140100;  // its block; the goal entries at +0x100

    // PartyGoalTest's set-up: EntityFixture's, then its own.
    void SetUpPartyGoalTest() {
        self().SetUpEntityFixture();
        self().Plant32(kSceneAnchor + scene::kAnchorBlock, kSceneBlock);
        // The anchor words of the entry lookups the goal routines reach.
        for (u32 pool : {0x0205F0ECu, 0x0205F460u, 0x0205F500u}) self().Plant32(pool, kSceneAnchor);
    }

    // The sub-screen showing its state-4 panel, so that the real
    // SubScreenState4Hook refreshes it: the refresh behind the far veneer's
    // word is a recording double at the returned address.
    u32 SubScreenInState4() {
        constexpr u32 kGlobals = 0x0239C000, kSubScreenVar = 0x0239C040, kSubScreen = 0x0239C100;
        constexpr u32 kRefresh = 0x021D1000;
        self().Plant32(0x0204AEAC, kGlobals);
        self().Put8(kGlobals + 2, 4);
        self().Plant32(0x022E826C, kSubScreenVar);
        self().Plant32(kSubScreenVar, kSubScreen);
        self().Put16(kSubScreen + 8, 4);
        self().Plant32(0x022E9010, kRefresh);
        self().Spy(kRefresh);
        return kRefresh;
    }

    static constexpr u32 Goal() { return Self::Ms(kMsFloorTask); }
    void SetGoal(u32 active, u32 type, u32 subtype) {
        self().Put8(Goal() + kFgActive, active);
        self().Put8(Goal() + kFgType, type);
        self().Put8(Goal() + kFgSubtype, subtype);
    }
    void SetFloor(u32 area, u32 floor) {
        self().Put8(self().Ms(kMsAreaId), area);
        self().Put8(self().Ms(kMsFloor), floor);
    }

    // Party slot `slot` holds its own record, of `kind`, with a cleared data block; returns the record.
    u32 PartyEntity(u32 slot, u32 kind = kKindActor) {
        const u32 e = self().Actor(slot);
        self().Fill(e, kGridEntityBytes, 0);
        self().Fill(self().ActorData(slot), kDataBytes, 0);
        self().Plant32(e + kEntKind, kind);
        self().Plant32(e + kEntData, self().ActorData(slot));
        self().Plant32(self().Ms(kMsEntityPtrTable) + 4 * slot, e);
        return e;
    }
    void EmptySlot(u32 slot) { self().Plant32(self().Ms(kMsEntityPtrTable) + 4 * slot, 0); }
    u32 DataOf(u32 entity) { return self().Peek32(entity + kEntData); }

    // Goal entry i (32 bytes).
    struct Entry {
        u32 state, type, subtype, area, floor;
        s32 id0E = 0, id10 = 0, id14 = 0;
        u32 reward = 0;
    };
    static u32 EntryAddress(u32 i) { return kSceneBlock + scene::kArea256 + 32 * i; }
    void PlantEntry(u32 i, const Entry& e) {
        const u32 a = EntryAddress(i);
        self().Fill(a, 32, 0);
        self().Put8(a + kEntryState, e.state);
        self().Put8(a + kEntryType, e.type);
        self().Put8(a + kEntrySubtype, e.subtype);
        self().Put8(a + kEntryArea, e.area);
        self().Put8(a + kEntryFloor, e.floor);
        self().Put16(a + kEntryId0E, static_cast<u32>(e.id0E));
        self().Put16(a + kEntryId10, static_cast<u32>(e.id10));
        self().Put16(a + kEntryId14, static_cast<u32>(e.id14));
        self().Put8(a + kEntryReward, e.reward);
    }
    void ClearEntries() { self().Fill(EntryAddress(0), 32 * kGoalEntries, 0); }
    u32 EntryState(u32 i) { return self().Peek8(EntryAddress(i) + kEntryState); }

    // The player's 50 game records: {flags, id} in order, the rest empty;
    // array 0 is current (its slot word the first).
    static constexpr u32 kGameStateCell = 0x02160000, kGameState = 0x02160010, kGameRecs = 0x02161000;
    struct Rec {
        u32 flags;
        s32 id;
    };
    void PlantGameRecs(std::initializer_list<Rec> recs) {
        self().Plant32(gamestate::kGameStatePool, kGameStateCell);
        self().Plant32(kGameStateCell, kGameState);
        self().Plant32(kGameState + gamestate::kCurrentArray, kGameRecs);
        self().Put8(kGameState + gamestate::kCurrentIndex, 0);
        self().Fill(kGameRecs, 50 * 6, 0);
        u32 at = kGameRecs;
        for (const Rec& rec : recs) {
            self().Put8(at, rec.flags);
            self().Put16(at + 4, static_cast<u32>(rec.id));
            at += 6;
        }
    }
};

class PartyGoalTest : public ov29test::ModeStateTest,
                      public EntityFixturePart<PartyGoalTest>,
                      public PartyGoalTestPart<PartyGoalTest> {
public:
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpPartyGoalTest();
    }
};

} // namespace party_goal_fixture
