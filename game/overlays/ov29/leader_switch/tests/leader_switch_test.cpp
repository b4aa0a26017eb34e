// The party leader switch (its refusals, the state records, the copied
// action record and the calls around it) and the leader's arrival step by
// what lies in the tile's object slot. The roster's state records and slot
// selection, the pending-counters test, the id check's veneer, the party
// panels, the name into the message slot, the leader-state check and the
// tile lookup by the entity's position run for real; the other subsystems'
// routines are doubled.
#include <set>
#include <vector>

#include "game/main/roster/layout.h"
#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/overlays/ov29/tests/leader_command_fixture.h"

namespace leader_switch_test {
namespace {
using namespace leader_command_fixture;

constexpr u32 kLogById = LogMessageById_routine.address, kFlagMask = RecordFlagMaskAny_routine.address,
              kPending = AreaCountersPending_routine.address, kRecordAt = StateRecord104At_routine.address,
              kIdCheck = PoolVeneer9C34_routine.address, kStore = RosterSlotSelect_routine.address,
              kView = SetViewEntityAndRedraw_routine.address, kReset10 = ModeResetViaOv10_routine.address,
              kPanels = PartyPanelsRefresh_routine.address, kEffectOld = PlayEffect324_routine.address,
              kEffectNew = PlayEffectLitA_routine.address, kName = FormatEntityName_routine.address,
              kLog = LogMessageIfSeen_routine.address, kEvents = LeaderEventSequence_routine.address,
              kUpkeep = EntityTurnUpkeep_routine.address, kCreature = FormatCreatureName_routine.address;
constexpr u32 kRecords = 0x02249000, kSwitchWord = 0x02249400, kSlots = 0x02249500, kGlobalBytes = 0x02249600;
// The roster block behind its cell, the id check behind the veneer's word,
// the message state whose argument block starts at kArgs.
constexpr u32 kRosterCell = 0x02249700, kRoster = 0x02260000, kIdCheckTarget = 0x02249800;
constexpr u32 kHolder = 0x02249900, kArgs = 0x02249A00;

class SwitchTest : public LeaderCommandFixture {
protected:
    void SetUp() override {
        LeaderCommandFixture::SetUp();
        next = PutActor(2);
        SetMs32(kMsLeaderChange, next);
        Plant32(0x022F3AE8, 0x101), Plant32(0x022F3AEC, 0x102), Plant32(0x022F3AF0, 0x103);
        Plant32(0x022F3AF4, kSwitchWord), Plant32(0x022F3AF8, 0x104);
        Plant32(kSwitchWord, 0xFFFF);
        // The roster block: the current team's records and slots (all empty), team 0.
        Fill(kRecords, 4 * 104, 0);
        Plant32(0x020563B8, kRosterCell), Plant32(0x0205682C, kRosterCell), Plant32(kRosterCell, kRoster);
        Plant32(kRoster + roster::kBlockCurRecords, kRecords);
        Plant32(kRoster + roster::kBlockCurSlots, kSlots);
        Put8(kRoster + roster::kBlockCurTeam, 0);
        Put16(kRoster + roster::kBlockSelected, 0xFFFF);
        for (u32 i = 0; i < 4; i++) Put16(kSlots + 2 * i, 0xFFFF);
        OverlayThrough(255, kRecordAt, &StateRecord104At);
        OverlayThrough(255, kStore, &RosterSlotSelect);
        // The id check behind the veneer's word: non-zero refuses the id.
        Plant32(0x022F9C3C, kIdCheckTarget);
        Ov29Fake(kIdCheckTarget, [this](u32* r) { return refusedIds.count(r[0]) ? 1u : 0u; });
        Fake(kFlagMask, [this](u32* r) {
            EXPECT_EQ(r[0], 2u);
            return flagMask;
        });
        Ov29Through(kPending, &AreaCountersPending);
        // The panels are not shown (global byte +2 is 0): their refresh resets them.
        Fill(kGlobalBytes, 8, 0);
        Plant32(0x0204AF74, kGlobalBytes);
        Ov29Through(kPanels, &PartyPanelsRefresh);
        // The name goes through the real slot routine to the creature-name formatter.
        Plant32(ov29::kHolderPool, kHolder);
        Plant32(kHolder + ov29::kHolderState, kArgs - ov29::kSsParams);
        Ov29Through(kName, &FormatEntityName);
        // FormatCreatureName (block, slot, data block, passed on; style):
        // kept a double, the names come from the game's text data. It points
        // the slot's text word at a marker.
        Ov29Fake(kCreature, [](u32* r) {
            EXPECT_LT(fen::StackArg(0) & 0xFFFF, 3u) << "a style";
            if (r[0] != 0) RecompWrite32(r[0] + 0x38 + 4 * r[1], 0x4E000000 | r[1]);
        });
        for (u32 a : {kLogById, kView, kReset10, kEffectOld, kEffectNew, kLog, kEvents, kUpkeep}) Ov29Double(a);
    }
    // The pending counters: +0x7C4 above +0x7BC.
    void SetPending(u32 on) {
        SetMs32(kMsWord7BC, 0);
        SetMs32(kMsWord7C0, 0);
        SetMs32(kMsWord7C4, on);
    }
    void Switch() {
        ForgetCalls();
        Call(SwitchPartyLeader_routine, {});
    }
    u32 next = 0, flagMask = 0;
    std::set<u32> refusedIds;
};

TEST_F(SwitchTest, Refusals) {
    struct Case {
        u32 isLeader, flagMask, pending, modeByte, text;
        bool pendingAsked;
    };
    for (const Case& c : {Case{1, 0, 0, 0, 0x101, false}, Case{0, 1, 0, 0, 0x102, false},
                          Case{0, 0, 1, 0, 0x102, true}, Case{0, 0, 0, 1, 0x103, true}}) {
        Put8(ActorData(2) + kDataLeader, c.isLeader);
        flagMask = c.flagMask;
        SetPending(c.pending);
        SetMs8(kMsExtraFloorEnd, c.modeByte);
        Switch();
        const auto logs = CallsTo(kLogById);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].r0, next);
        EXPECT_EQ(logs[0].r1, c.text);
        EXPECT_EQ(CallsTo(kPending).size(), c.pendingAsked ? 1u : 0u);
        EXPECT_EQ(Peek8(LeaderData() + kDataLeader), 1u) << "nothing changes";
        EXPECT_TRUE(CallsTo(kUpkeep).empty());
    }
}

TEST_F(SwitchTest, SwitchMovesTheLeadAndTheActionRecord) {
    Put16(ActorData(2) + kDataMember, 2);
    for (u32 i = 0; i < 10; i++) Put16(LeaderData() + kDataAction + 2 * i, 0x100 + i);
    Put16(LeaderData() + kDataAreaHandled, 5), Put16(ActorData(2) + kDataAreaHandled, 6);
    SetMs8(kMsByte799, 1);
    // Records 0, 2 and 3 in use (3 with a refused id), record 1 not.
    const u32 ids[4] = {40, 41, 42, 43};
    for (u32 i = 0; i < 4; i++) {
        Put8(kRecords + 104 * i, i == 1 ? 0 : 1);
        Put8(kRecords + 104 * i + 1, 7);
        Put16(kRecords + 104 * i + 8, ids[i]);
    }
    Switch();
    EXPECT_EQ(Peek8(ActorData(2) + kDataLeader), 1u);
    EXPECT_EQ(Peek8(LeaderData() + kDataLeader), 0u);
    EXPECT_EQ(Ms8(kMsByte799), 0u);
    EXPECT_EQ(Bytes(ActorData(2) + kDataAction, 20), Bytes(LeaderData() + kDataAction, 20));
    EXPECT_EQ(
        (std::vector<u32>{Peek8(kRecords + 1), Peek8(kRecords + 105), Peek8(kRecords + 209), Peek8(kRecords + 313)}),
        (std::vector<u32>{0, 7, 1, 0}));
    // The new leader's id is selected in the current team: the first empty slot.
    ASSERT_EQ(CallsTo(kStore).size(), 1u);
    EXPECT_EQ(Peek16(kSlots), 42u);
    EXPECT_EQ(Peek16(kRoster + roster::kBlockSelected), 0u);
    EXPECT_EQ(Peek32(kSwitchWord), 0u);
    EXPECT_EQ(Peek16(ActorData(2) + kDataAreaHandled), 0u);
    EXPECT_EQ(Peek16(LeaderData() + kDataAreaHandled), 0u);
    EXPECT_EQ(CallsTo(kView)[0].r0, next);
    EXPECT_EQ(CallsTo(kView)[0].r1, 1u);
    EXPECT_EQ(CallsTo(kEffectOld)[0].r0, leader);
    // The panels are reset: once by the switch, once by their refresh.
    EXPECT_EQ(CallsTo(kReset10).size(), 2u);
    // The new leader's name in argument slot 0: the creature name of its data block, style 0.
    ASSERT_EQ(CallsTo(kCreature).size(), 1u);
    EXPECT_EQ(CallsTo(kCreature)[0].r0, kArgs);
    EXPECT_EQ(CallsTo(kCreature)[0].r1, 0u);
    EXPECT_EQ(CallsTo(kCreature)[0].r2, ActorData(2));
    EXPECT_EQ(CallsTo(kCreature)[0].r3, 0u);
    EXPECT_EQ(CallsTo(kLog)[0].r0, next);
    EXPECT_EQ(CallsTo(kLog)[0].r1, 0x104u);
    EXPECT_EQ(CallsTo(kEvents)[0].r0, 0u);
    const auto upkeep = CallsTo(kUpkeep);
    ASSERT_EQ(upkeep.size(), 2u);
    EXPECT_EQ(upkeep[0].r0, leader);
    EXPECT_EQ(upkeep[1].r0, next);

    // A refused id still marks the new leader's record, without the store.
    Put8(LeaderData() + kDataLeader, 1), Put8(ActorData(2) + kDataLeader, 0);
    Plant32(kLeaderCache, 0);
    refusedIds = {42};
    for (u32 i = 0; i < 4; i++) Put16(kSlots + 2 * i, 0xFFFF);
    Put16(kRoster + roster::kBlockSelected, 0xFFFF);
    Switch();
    EXPECT_EQ(Peek8(kRecords + 209), 1u);
    EXPECT_TRUE(CallsTo(kStore).empty());
    EXPECT_EQ(Peek16(kSlots), 0xFFFFu);
    EXPECT_EQ(Peek16(kRoster + roster::kBlockSelected), 0xFFFFu);
}

constexpr u32 kCheck = CheckLeaderStateChange_routine.address, kTileOf = CallWithEntityXY_routine.address,
              kCondition = EntityHasConditionB_routine.address, kFlags62 = EntityFlags62_routine.address,
              kClearMark = FinishDeferredTile_routine.address, kDataOf2 = EntityDataBlock2_routine.address,
              kDraw = DrawGridView_routine.address, kTrigger = TriggerTileObject_routine.address,
              kPoints = EntityStatus104Test_routine.address, kPickUp = PickUpTileRecord_routine.address,
              kRefresh = RefreshPartyAndFlag65_routine.address, kReveal = ShowKeyPos2Object_routine.address;

class ArrivalTest : public LeaderCommandFixture {
protected:
    void SetUp() override {
        LeaderCommandFixture::SetUp();
        // The leader-state check reads the blocked-turns byte; the entity's
        // tile comes from the tile lookup behind the position routine's word.
        Ov29Through(kCheck, &CheckLeaderStateChange);
        Ov29Through(kTileOf, &CallWithEntityXY);
        Plant32(0x022E163C, GetTilePtr_routine.address);
        Ov29Fake(kCondition, [this](u32* r) {
            EXPECT_EQ(r[0], leader);
            return conditions.count(r[1]) ? 1u : 0u;
        });
        Ov29Fake(kFlags62, [this](u32* r) {
            EXPECT_EQ(r[1], 16u);
            return flags62;
        });
        Ov29Fake(kDataOf2, [](u32* r) { return fen::Ld32(r[0] + kEntData); });
        Ov29Fake(kPoints, [this](u32*) { return points; });
        for (u32 a : {kClearMark, kDraw, kTrigger, kPickUp, kRefresh, kReveal}) Ov29Double(a);
    }
    void Arrive() {
        ForgetCalls();
        Call(LeaderArrivalTileStep_routine, {});
    }
    u32 flags62 = 0, points = 0;
    std::set<u32> conditions;
};

TEST_F(ArrivalTest, MarkAndTerrain) {
    Put16(Tile(10, 10) + kTrFlags, 0x200);
    SetMs8(kMsTurnsBlocked, 1);
    Arrive();
    EXPECT_EQ(Ms8(kMsFloorFlag005), 0u) << "the mode is ending: nothing";
    SetMs8(kMsTurnsBlocked, 0);
    Arrive();
    EXPECT_EQ(Ms8(kMsFloorFlag005), 1u) << "an empty object slot still sets the terrain byte";
    EXPECT_TRUE(CallsTo(kClearMark).empty());
    conditions = {13};
    for (u32 hidden : {0u, 3u}) {
        Put8(LeaderData() + kDataHidden, hidden);
        for (u32 f : {0u, 1u}) {
            flags62 = f;
            Arrive();
            EXPECT_EQ(CallsTo(kClearMark).size(), hidden != 3 && f == 0 ? 1u : 0u) << hidden << f;
        }
    }
    Put8(LeaderData() + kDataHidden, 0), flags62 = 0;
    Arrive();
    EXPECT_EQ(CallsTo(kClearMark)[0].r0, leader + kEntTileX);
}

TEST_F(ArrivalTest, TileObjectsAndOtherKinds) {
    struct Case {
        u32 owner, revealed;
        bool condition19;
        bool triggered, revealedNow;
    };
    // clang-format off
    const Case cases[] = {
        {0, 1, false, true, false}, {2, 1, false, true, false}, {1, 1, false, false, false},
        {3, 1, false, false, false},
        {0, 0, true, false, true},   // revealed by this step: not triggered now
        {0, 1, true, true, false},   // already revealed
        {1, 0, true, false, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        const u32 o = PutObject(0, 2, 10, 10);
        Put8(Ms(kMsKind2Data) + 1, c.owner);
        Put8(o + kEntActive, c.revealed);
        conditions = c.condition19 ? std::set<u32>{19} : std::set<u32>{};
        Arrive();
        const auto trig = CallsTo(kTrigger);
        ASSERT_EQ(trig.size(), c.triggered ? 1u : 0u) << c.owner << " " << c.revealed;
        if (c.triggered) {
            EXPECT_EQ(trig[0].r0, leader);
            EXPECT_EQ(trig[0].r1, leader + kEntTileX);
            EXPECT_EQ(trig[0].r2, 0u);
            EXPECT_EQ(trig[0].r3, 1u);
        }
        EXPECT_EQ(CallsTo(kDraw).size(), c.revealedNow ? 1u : 0u);
        EXPECT_EQ(Peek8(o + kEntActive), c.revealed || c.revealedNow ? 1u : 0u);
    }
    // Kind 3: watched (bit 1) writes the menu page only without points; otherwise taken up.
    const u32 item = PutObject(1, 3, 10, 10);
    const u32 itemData = kScratch;
    Plant32(item + kEntData, itemData);
    for (u32 pts : {0u, 1u}) {
        Put8(itemData, 0x2);
        points = pts;
        SetMs32(kMsWord614, 9);
        Arrive();
        EXPECT_EQ(Ms32(kMsWord614), pts ? 9u : 4u);
        EXPECT_TRUE(CallsTo(kPickUp).empty());
    }
    Put8(itemData, 0x1);
    Arrive();
    ASSERT_EQ(CallsTo(kPickUp).size(), 1u);
    EXPECT_EQ(CallsTo(kPickUp)[0].r0, leader + kEntTileX);
    EXPECT_EQ(CallsTo(kPickUp)[0].r1, 1u);
    EXPECT_EQ(CallOrder().back(), kRefresh);
    // Kind 5 reveals the focus tile's object; others do nothing.
    PutObject(2, 5, 10, 10);
    Arrive();
    ASSERT_EQ(CallsTo(kReveal).size(), 1u);
    EXPECT_EQ(CallsTo(kReveal)[0].r0, 1u);
    for (u32 kind : {1u, 4u, 6u, 9u}) {
        PutObject(3, kind, 10, 10);
        Arrive();
        EXPECT_TRUE(CallsTo(kReveal).empty() && CallsTo(kTrigger).empty() && CallsTo(kPickUp).empty()) << kind;
    }
}

} // namespace
} // namespace leader_switch_test
