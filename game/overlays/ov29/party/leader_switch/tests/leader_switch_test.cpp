// The party leader switch (its refusals, the state records, the copied
// action record and what follows it) and the leader's arrival step by what
// lies in the tile's object slot. The roster's state records and slot
// selection, the pending-counters test, the id check's veneer, the view
// switch, the party panels (over an empty panel set), the effect cues, the
// naming down to the creature names, the message log, the leader's event
// sequence, the turn upkeep, the leader-state check, the tile lookup by the
// entity's position, the tile object's trigger, the status test, the party
// refresh, the panels' refresh over overlay 10, the grid's repaint, the
// held-record test, the deferred tile's finish, the KeyPos2 object's show and
// the leader's pick-up of a tile's record run for real; the routines that are
// not translated and the records' flag test answer by their contracts.
#include <set>
#include <vector>

#include "game/main/roster/layout.h"
#include "game/main/state/layout.h"
#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/creature_names.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/leader_command_fixture.h"
#include "game/overlays/ov29/tests/log_services.h"
#include "game/overlays/ov29/tests/party_panels.h"
#include "game/overlays/ov29/tests/record_args.h"

namespace leader_switch_test {
namespace {
using namespace leader_command_fixture;

constexpr u32 kFlagMask = RecordFlagMaskAny_routine.address, kPending = AreaCountersPending_routine.address,
              kRecordAt = StateRecord104At_routine.address, kStore = RosterSlotSelect_routine.address,
              kReset10 = ModeResetViaOv10_routine.address, kPanels = PartyPanelsRefresh_routine.address,
              kUpdateView = UpdateViewDisplay_routine.address, kDrawView = DrawGridView_routine.address,
              kRedrawArea = RedrawGridArea_routine.address, kFlags62 = EntityFlags62_routine.address;
constexpr u32 kSlots = 0x02249500, kGlobalBytes = 0x02249600, kIdCheckTarget = 0x02249800;
constexpr u32 kAlreadyText = 0x101, kBlockedText = 0x102, kByModeText = 0x103, kSwitchedText = 0x104,
              kLitEffect = 0x155, kMarkedArea = 0x20;

// The grid services over the leader command fixture: the real message log
// and naming, the condition tests over the fixture's held set, the effect
// cues.
class SwitchTest : public LeaderCommandFixture,
                   public ov29conditions::WithConditions<SwitchTest>,
                   public fentest::ClibFormat<SwitchTest>,
                   public ov29services::MainServices<SwitchTest>,
                   public ov29real::WithMessageLog<SwitchTest>,
                   public ov29names::WithCreatureNames<SwitchTest>,
                   public grid_services::WithMessageArgs<SwitchTest>,
                   public ov29panels::WithPartyPanels<SwitchTest> {
protected:
    using ov29names::WithCreatureNames<SwitchTest>::SlotText,
        ov29names::WithCreatureNames<SwitchTest>::UseCreatureNames,
        ov29names::WithCreatureNames<SwitchTest>::kNameMembers, ov29names::WithCreatureNames<SwitchTest>::kNameRoster,
        ov29names::WithCreatureNames<SwitchTest>::kNameRosterCell;
    void SetUp() override {
        LeaderCommandFixture::SetUp();
        PlainScene();
        SetMs8(kMsExtraFloorEnd, 0); // nothing blocks a switch
        for (u32 word : {kMsWord7BC, kMsWord7C0, kMsWord7C4}) SetMs32(word, 0);
        UseMessageLog();
        UseCreatureNames();
        UseConditionTest();
        UseEffectCues();
        next = PutActor(2);
        for (u32 slot : {0u, 2u}) NameActor(slot);
        shown = {leader, next};
        SetMs32(kMsLeaderChange, next);
        Plant32(0x022F3AE8, kAlreadyText), Plant32(0x022F3AEC, kBlockedText), Plant32(0x022F3AF0, kByModeText);
        // The word the switch clears is the leader cache: the new leader is
        // found by the next look-up. It holds the current leader.
        Plant32(0x022F3AF4, kLeaderCache), Plant32(0x022F3AF8, kSwitchedText);
        Plant32(kLeaderCache, leader);
        // The roster block the names come from: the current team's records
        // and slots (all empty), team 0.
        records = kNameMembers;
        for (u32 i = 0; i < 4; i++) Fill(records + roster::kTeamRecSize * i, 16, 0);
        Plant32(0x0205682C, kNameRosterCell);
        Plant32(kNameRoster + roster::kBlockCurSlots, kSlots);
        Put8(kNameRoster + roster::kBlockCurTeam, 0);
        Put16(kNameRoster + roster::kBlockSelected, 0xFFFF);
        for (u32 i = 0; i < 4; i++) Put16(kSlots + 2 * i, 0xFFFF);
        OverlayThrough(255, kRecordAt, &StateRecord104At);
        OverlayThrough(255, kStore, &RosterSlotSelect);
        // The id check behind the veneer's word: non-zero refuses the id.
        Plant32(0x022F9C3C, kIdCheckTarget);
        Ov29Fake(kIdCheckTarget, [this](u32* r) { return refusedIds.count(r[0]) ? 1u : 0u; });
        // RecordFlagMaskAny(mask) for real over the game state's current
        // records (record 0 in use with flag 2 when a test blocks, BlockingRecord)
        // and the party's carried ones: between its scans it hands the
        // records on (the ROM routine behind GameRecsCall's word, by its
        // contract) and rebuilds the party's bonuses; MemberBonusRefresh
        // (entity) has no translation.
        Plant32(gamestate::kGameStatePool, kRecordsStateCell);
        Plant32(kRecordsStateCell, kRecordsState);
        Plant32(kRecordsState + gamestate::kCurrentArray, kRecordsArray);
        Fill(kRecordsArray, gamestate::kArrayBytes, 0);
        Plant32(0x0200F38C, kRecordsHandedOn);
        Fake(kRecordsHandedOn, [](u32* r) {
            EXPECT_EQ(r[0], kRecordsArray) << "the current array";
            EXPECT_EQ(r[1], 50u) << "its length";
        });
        Plant32(0x022FB838, 999); // RecomputeEntityBonus's cap
        Ov29Fake(MemberBonusRefresh_routine.address,
                 [](u32* r) { EXPECT_EQ(RecompRead32(r[0] + kEntKind), kKindActor) << "a party entity"; });
        Ov29Through(kFlagMask, &RecordFlagMaskAny, [](u32* r) { EXPECT_EQ(r[0], 2u) << "the blocking flag"; });
        Ov29Through(kPending, &AreaCountersPending);
        // The panels' reset refills them through overlay 10 (party_panels.h).
        UsePartyPanels();
        Ov29Through(kReset10, &ModeResetViaOv10);
        // The panels are not shown (global byte +2 is 0): their refresh resets them.
        Fill(kGlobalBytes, 8, 0);
        Plant32(0x0204AF74, kGlobalBytes);
        Ov29Through(kPanels, &PartyPanelsRefresh);
        // UpdateViewDisplay(0) is not translated, DrawGridView() is a
        // widescreen hook's routine; the grid's repaint runs on the overview
        // map without its glyphs.
        for (u32 a : {kUpdateView, kDrawView}) Ov29Double(a);
        UseOverviewWithoutGlyphs();
        Ov29Through(kRedrawArea, &RedrawGridArea);
        // The effect id of the new leader's light, the upkeep's release of
        // special statuses, the event sequence's tile lookup.
        Plant32(0x022E3E70, kLitEffect);
        Plant32(0x02307EF4, kModeStatePointerWord);
        Plant32(0x022E163C, GetTilePtr_routine.address);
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
    // The lines logged since the last call as (entity, text).
    std::vector<std::pair<u32, std::string>> Lines() {
        Put16(kLogSecond + kSsWrite, 0);
        Put16(kLogSecond + kSsRead, 0);
        std::vector<std::pair<u32, std::string>> out;
        for (const auto& l : TakeLogged()) out.push_back({l.key, l.text});
        return out;
    }
    static std::string T(u32 id) { return "T" + std::to_string(id); }
    // Game record 0 in use with the flag that blocks a switch, or free.
    void BlockingRecord(bool on) { Put8(kRecordsArray + kGameRecFlags, on ? kIrInUse | 0x02 : 0); }
    static constexpr u32 kRecordsStateCell = 0x02249A00, kRecordsState = 0x02249A10, kRecordsArray = 0x02249E00,
                         kRecordsHandedOn = 0x02249F80;
    u32 next = 0, records = 0;
    std::set<u32> refusedIds;
};

TEST_F(SwitchTest, Refusals) {
    struct Case {
        u32 isLeader, blocking, pending, modeByte, text;
        bool pendingAsked;
    };
    for (const Case& c : {Case{1, 0, 0, 0, kAlreadyText, false}, Case{0, 1, 0, 0, kBlockedText, false},
                          Case{0, 0, 1, 0, kBlockedText, true}, Case{0, 0, 0, 1, kByModeText, true}}) {
        Put8(ActorData(2) + kDataLeader, c.isLeader);
        BlockingRecord(c.blocking != 0);
        SetPending(c.pending);
        SetMs8(kMsExtraFloorEnd, c.modeByte);
        Put16(LeaderData() + kDataAreaHandled, 5);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(SwitchPartyLeader_routine, {});
        // Nothing of the party, the member records, the slots, the switch
        // word or the switch's mode byte: only the refusal's line is logged.
        watch.ExpectChangesWithin({{Actor(0), Actor(kPartySlots)},
                                   {LeaderData() + kDataLeader, LeaderData() + kDataLeader + 1},
                                   {ActorData(2) + kDataLeader, ActorData(2) + kDataLeader + 1},
                                   {LeaderData() + kDataAction, LeaderData() + kDataAction + 20},
                                   {ActorData(2) + kDataAction, ActorData(2) + kDataAction + 20},
                                   {LeaderData() + kDataAreaHandled, LeaderData() + kDataAreaHandled + 2},
                                   {records, records + 4 * 104},
                                   {kSlots, kSlots + 8},
                                   {kLeaderCache, kLeaderCache + 4},
                                   {Ms(kMsByte799), Ms(kMsByte799) + 1}},
                                  {});
        EXPECT_EQ(Lines(), (std::vector<std::pair<u32, std::string>>{{next, T(c.text)}})) << c.text;
        ExpectCallsTo(kPending, c.pendingAsked ? std::vector<fentest::ArgList>{{}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(Peek8(LeaderData() + kDataLeader), 1u) << "nothing changes";
        EXPECT_EQ(Ms32(kMsFollowed), 0u) << "the view stays";
        EXPECT_TRUE(Cues().empty());
        EXPECT_EQ(Peek16(LeaderData() + kDataAreaHandled), 5u) << "no upkeep";
    }
}

TEST_F(SwitchTest, SwitchMovesTheLeadAndTheActionRecord) {
    Put16(ActorData(2) + kDataMember, 2);
    for (u32 i = 0; i < 10; i++) Put16(LeaderData() + kDataAction + 2 * i, 0x100 + i);
    // The halfword after the record is each one's own.
    Put16(LeaderData() + kDataAction + 20, 0x7E5E), Put16(ActorData(2) + kDataAction + 20, 0x6E5E);
    // Both hold an item; the turn upkeep hands each its held id as handled.
    Put8(LeaderData() + kDataHeldItem + kGameRecFlags, 1), Put16(LeaderData() + kDataHeldItem + kGameRecId, 0x21);
    Put8(ActorData(2) + kDataHeldItem + kGameRecFlags, 1), Put16(ActorData(2) + kDataHeldItem + kGameRecId, 0x22);
    Put16(LeaderData() + kDataAreaHandled, 5), Put16(ActorData(2) + kDataAreaHandled, 6);
    // The halfwords after them are not theirs.
    Put16(LeaderData() + kDataAreaHandled + 2, 0x5A6A), Put16(ActorData(2) + kDataAreaHandled + 2, 0x5B6A);
    SetMs8(kMsByte799, 1);
    SetMs8(kMsRunKind, 0x5B); // the other byte of its halfword, not the switch's
    // The party on a marked area: the event sequence notes it.
    Place(next, 11, 10);
    Put16(Tile(10, 10), kMarkedArea), Put16(Tile(11, 10), kMarkedArea);
    // Records 0, 2 and 3 in use (3 with a refused id), record 1 not.
    const u32 ids[4] = {0x140, 0x141, 0x142, 0x143}; // past a byte's sign
    for (u32 i = 0; i < 4; i++) {
        Put8(records + 104 * i, i == 1 ? 0 : 1);
        Put8(records + 104 * i + 1, 7);
        Put16(records + 104 * i + 8, ids[i]);
    }
    // The record after the four, in use: not the party's, neither asked nor marked.
    PlantDistinct(records + 4 * 104, 16, 3);
    Put8(records + 4 * 104, 1), Put16(records + 4 * 104 + 8, 0x144);
    const std::vector<u8> fifth = Bytes(records + 4 * 104, 16);
    Switch();
    EXPECT_EQ(Bytes(records + 4 * 104, 16), fifth);
    // The id check asked with each in-use record's id, record by record.
    ExpectCallsTo(kIdCheckTarget, {{0x140}, {0x142}, {0x143}});
    EXPECT_EQ(Peek8(ActorData(2) + kDataLeader), 1u);
    EXPECT_EQ(Peek8(LeaderData() + kDataLeader), 0u);
    EXPECT_EQ(Ms8(kMsByte799), 0u);
    EXPECT_EQ(Ms8(kMsRunKind), 0x5Bu) << "the byte cleared alone";
    EXPECT_EQ(Bytes(ActorData(2) + kDataAction, 20), Bytes(LeaderData() + kDataAction, 20));
    EXPECT_EQ(Peek16(ActorData(2) + kDataAction + 20), 0x6E5Eu) << "ten halfwords";
    EXPECT_EQ(
        (std::vector<u32>{Peek8(records + 1), Peek8(records + 105), Peek8(records + 209), Peek8(records + 313)}),
        (std::vector<u32>{0, 7, 1, 0}));
    // The new leader's id is selected in the current team: the first empty slot.
    ExpectCallsTo(kStore, {{0x142}}); // (member)
    EXPECT_EQ(Peek16(kSlots), 0x142u);
    EXPECT_EQ(Peek16(kNameRoster + roster::kBlockSelected), 0u);
    EXPECT_EQ(Peek32(kLeaderCache), next) << "the cache cleared, then the new leader found";
    // The view follows the new leader and is redrawn.
    EXPECT_EQ(Ms32(kMsFollowed), next);
    EXPECT_EQ(CallsTo(kDrawView).size(), 1u);
    EXPECT_EQ(CallsTo(kRedrawArea).size(), 1u);
    // The panels are reset: once by the switch, once by their refresh.
    EXPECT_EQ(CallsTo(kReset10).size(), 2u);
    // The old leader's effect, then the light on the party leader.
    const auto cues = Cues();
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0], (std::pair<u32, u32>{leader, 324}));
    EXPECT_EQ(cues[1], (std::pair<u32, u32>{next, kLitEffect})) << "on the new leader";
    // The new leader named in slot 0 and its message.
    EXPECT_EQ(SlotText(kLogSecond, 0), "M2");
    EXPECT_EQ(Lines(), (std::vector<std::pair<u32, std::string>>{{next, T(kSwitchedText)}}));
    EXPECT_EQ(Ms8(kMsByte7C9), 1u) << "the event sequence on the marked area";
    EXPECT_EQ(Peek16(LeaderData() + kDataAreaHandled), 0x21u) << "the old leader's upkeep";
    EXPECT_EQ(Peek16(ActorData(2) + kDataAreaHandled), 0x22u) << "the new leader's upkeep";
    EXPECT_EQ(Peek16(LeaderData() + kDataAreaHandled + 2), 0x5A6Au);
    EXPECT_EQ(Peek16(ActorData(2) + kDataAreaHandled + 2), 0x5B6Au);

    // A refused id still marks the new leader's record, without the store.
    Put8(LeaderData() + kDataLeader, 1), Put8(ActorData(2) + kDataLeader, 0);
    Plant32(kLeaderCache, 0);
    refusedIds = {0x142};
    for (u32 i = 0; i < 4; i++) Put16(kSlots + 2 * i, 0xFFFF);
    Put16(kNameRoster + roster::kBlockSelected, 0xFFFF);
    Switch();
    EXPECT_EQ(Peek8(records + 209), 1u);
    EXPECT_TRUE(CallsTo(kStore).empty());
    EXPECT_EQ(Peek16(kSlots), 0xFFFFu);
    EXPECT_EQ(Peek16(kNameRoster + roster::kBlockSelected), 0xFFFFu);

    // The new leader's record with the id -1 (a signed halfword): the check
    // is asked with it sign-extended and passes, yet -1 is no id to store.
    // Neither holds an item now (their ids 0): both +0x68 halfwords are
    // cleared whole before the upkeep, which then finds them equal to the
    // held ids and releases nothing.
    Put8(LeaderData() + kDataLeader, 1), Put8(ActorData(2) + kDataLeader, 0);
    Plant32(kLeaderCache, 0);
    refusedIds = {};
    Put16(records + 208 + 8, 0xFFFF);
    for (u32 d : {LeaderData(), ActorData(2)})
        Put8(d + kDataHeldItem + kGameRecFlags, 0), Put16(d + kDataHeldItem + kGameRecId, 0);
    constexpr u32 kRelease = ReleaseSpecialBDNearParty_routine.address;
    Ov29Through(kRelease, &ReleaseSpecialBDNearParty);
    Put16(LeaderData() + kDataAreaHandled, 0x1205), Put16(ActorData(2) + kDataAreaHandled, 0x1306);
    Switch();
    ExpectCallsTo(kIdCheckTarget, {{0x140}, {0xFFFFFFFF}, {0x143}});
    EXPECT_EQ(Peek8(records + 209), 1u);
    EXPECT_TRUE(CallsTo(kStore).empty());
    EXPECT_EQ(Peek16(kSlots), 0xFFFFu);
    EXPECT_EQ(Peek16(LeaderData() + kDataAreaHandled), 0u);
    EXPECT_EQ(Peek16(ActorData(2) + kDataAreaHandled), 0u);
    ExpectCallsTo(kRelease, {});
}

constexpr u32 kCheck = CheckLeaderStateChange_routine.address, kTileOf = CallWithEntityXY_routine.address,
              kCondition = EntityHasConditionB_routine.address, kClearMark = FinishDeferredTile_routine.address,
              kTrigger = TriggerTileObject_routine.address, kPickUp = PickUpTileRecord_routine.address,
              kReveal = ShowKeyPos2Object_routine.address, kMemberBonus = MemberBonusRefresh_routine.address;
// A tile-object kind without an effect of its own: its trigger shows as the
// kind in message argument word 0.
constexpr u32 kQuietKind = 25, kUntouched = 0xFFFF;

// The pick-up's texts, its sound and the word its record name takes.
constexpr u32 kHeldTextPool = 0x02345518, kOwnTextPool = 0x0234552C, kPickSoundPool = 0x02345528,
              kPickExtraPool = 0x02345510;
constexpr u32 kHeldText = 0x518, kOwnText = 0x52C, kPickSound = 0x528;
constexpr u32 kClassRoutine = 0x02249900, kSoundRequest = 0x02249910, kPickExtra = 0x02249920;

class ArrivalTest : public LeaderCommandFixture,
                    public fentest::ClibFormat<ArrivalTest>,
                    public ov29services::MainServices<ArrivalTest>,
                    public ov29real::WithMessageLog<ArrivalTest>,
                    public ov29names::WithCreatureNames<ArrivalTest>,
                    public ov29recargs::WithRecordArgs<ArrivalTest> {
protected:
    using ov29names::WithCreatureNames<ArrivalTest>::UseCreatureNames;
    void SetUp() override {
        LeaderCommandFixture::SetUp();
        PlainScene();
        SetMs8(kMsExtraFloorEnd, 0); // nothing blocks a switch
        for (u32 word : {kMsWord7BC, kMsWord7C0, kMsWord7C4}) SetMs32(word, 0);
        UseMessageLog();
        UseCreatureNames();
        UseRecordArgs();
        NameActor(0);
        shown = {leader};
        // The leader-state check reads the blocked-turns byte; the entity's
        // tile comes from the tile lookup behind the position routine's word.
        Ov29Through(kCheck, &CheckLeaderStateChange);
        Ov29Through(kTileOf, &CallWithEntityXY);
        Plant32(0x022E163C, GetTilePtr_routine.address);
        // The real condition test over the leader's bits as the test sets them.
        Ov29Through(kCondition, &EntityHasConditionB, [this](u32* r) {
            EXPECT_EQ(r[0], leader);
            ov29conditions::SetConditionBit(r[0], r[1], conditions.count(r[1]) != 0);
        });
        // The held-record test, asked about record 16 (HoldsRecord16).
        Ov29Through(kFlags62, &EntityFlags62, [](u32* r) { EXPECT_EQ(r[1], 16u); });
        // The trigger runs for real (the leader's tile has no occupant, the
        // view centre is far off): it reveals the object and names its kind.
        Ov29Through(kTrigger, &TriggerTileObject);
        // PickUpTileRecord(pair, 1) for real, recorded: the leader takes the
        // record into its own field (no carried records on this floor). The
        // record's class comes from the ROM's routine behind
        // GameStateVeneerA's word (0: not a value record); the goal's second
        // object (GoalSecondObjectUse: entity, record, message flag; 1 when
        // handled) and the hint (ShowHintForId: s16 id) have no translation.
        Ov29Through(kPickUp, &PickUpTileRecord);
        Plant32(0x0200CAF8, kClassRoutine);
        Returns(kClassRoutine, 0);
        Ov29Fake(GoalSecondObjectUse_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], leader);
            EXPECT_EQ(r[1], kScratch) << "the tile object's record";
            EXPECT_EQ(r[2], 1u) << "with its messages";
            return 0u;
        });
        Ov29Fake(ShowHintForId_routine.address, [this](u32* r) { hints.push_back(r[0] & 0xFFFF); });
        Plant32(kHeldTextPool, kHeldText);
        Plant32(kOwnTextPool, kOwnText);
        Plant32(kPickSoundPool, kPickSound);
        Plant32(kPickExtraPool, kPickExtra);
        Fill(kPickExtra, 12, 0x44);
        Plant32(0x02017C74 + 8, kSoundRequest); // the sound veneer's word
        Fake(kSoundRequest, [this](u32* r) { sounds.push_back(r[0]); });
        SetMs8(kMsRunParam09, 0);
        // DrawGridView() is a widescreen hook's routine, MemberBonusRefresh
        // (entity) is not translated.
        for (u32 a : {kDrawView, kMemberBonus}) Ov29Double(a);
        // The deferred tile's finish (no tile waits for its shape here) and
        // the KeyPos2 object's show (no KeyPos2 here) run for real.
        UseOverviewWithoutGlyphs();
        SetMs16(kMsKeyPos2, 0xFFFF);
        SetMs16(kMsKeyPos2 + 2, 0xFFFF);
        Ov29Through(kClearMark, &FinishDeferredTile);
        Ov29Through(kReveal, &ShowKeyPos2Object);
    }
    void Arrive() {
        ForgetCalls();
        Plant32(kLogSecond + kSsParams + 16, kUntouched);
        Call(LeaderArrivalTileStep_routine, {});
    }
    bool Triggered() { return Peek32(kLogSecond + kSsParams + 16) == kQuietKind; }
    // The leader's held record: record 16 in use, or none.
    void HoldsRecord16(bool holds) {
        Put8(LeaderData() + kDataHeldItem + kGameRecFlags, holds ? 1 : 0);
        Put16(LeaderData() + kDataHeldItem + kGameRecId, 16);
    }
    // The logged lines' texts since the last call ("T<id>" of the text ids).
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (const auto& l : TakeLogged()) out.push_back(l.text);
        return out;
    }
    std::set<u32> conditions;
    std::vector<u32> hints, sounds;
};

TEST_F(ArrivalTest, MarkAndTerrain) {
    Put16(Tile(10, 10) + kTrFlags, 0x200);
    SetMs8(kMsFloorFlag005, 0);
    SetMs8(kMsTurnsBlocked, 1);
    Plant32(kLogSecond + kSsParams + 16, kUntouched);
    // The mode is ending: nothing but the leader found (the lookup's cache).
    CallChanging(LeaderArrivalTileStep_routine, {}, {fentest::At32(kLeaderCache, leader)});
    SetMs8(kMsTurnsBlocked, 0);
    ForgetCalls();
    // An empty object slot still sets the terrain byte, its one store.
    CallChanging(LeaderArrivalTileStep_routine, {}, {fentest::At8(Ms(kMsFloorFlag005), 1)});
    EXPECT_TRUE(CallsTo(kClearMark).empty());
    ExpectCallsTo(kTileOf, {{leader}}); // the tile the leader stands on
    conditions = {13};
    for (u32 hidden : {0u, 3u}) {
        Put8(LeaderData() + kDataHidden, hidden);
        for (u32 f : {0u, 1u}) {
            HoldsRecord16(f != 0);
            Arrive();
            SCOPED_TRACE(testing::Message() << hidden << f);
            // (the leader's position).
            ExpectCallsTo(kClearMark, hidden != 3 && f == 0 ? std::vector<fentest::ArgList>{{leader + kEntTileX}}
                                                            : std::vector<fentest::ArgList>{});
        }
    }
    Put8(LeaderData() + kDataHidden, 0), HoldsRecord16(false);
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
        {0, 0, false, true, false},  // triggered unrevealed: the trigger reveals it
    };
    // clang-format on
    for (const Case& c : cases) {
        const u32 o = PutObject(0, 2, 10, 10);
        Put8(Ms(kMsKind2Data) + kTodKind, kQuietKind);
        Put8(Ms(kMsKind2Data) + kTodOwner, c.owner);
        Put8(o + kEntActive, c.revealed);
        Put8(o + kEntDisplayed, 0x5A); // beside the active byte, not it
        conditions = c.condition19 ? std::set<u32>{19} : std::set<u32>{};
        Arrive();
        EXPECT_EQ(Triggered(), c.triggered) << c.owner << " " << c.revealed << " " << c.condition19;
        SCOPED_TRACE(testing::Message() << c.owner << " " << c.revealed << " " << c.condition19);
        // (the leader, its position, 0, 1).
        ExpectCallsTo(kTrigger, c.triggered ? std::vector<fentest::ArgList>{{leader, leader + kEntTileX, 0, 1}}
                                            : std::vector<fentest::ArgList>{});
        ExpectCallsTo(kDrawView, c.revealedNow ? std::vector<fentest::ArgList>{{}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(Peek8(o + kEntActive), c.revealed || c.revealedNow || c.triggered ? 1u : 0u);
        EXPECT_EQ(Peek8(o + kEntDisplayed), 0x5Au);
    }
    // Kind 3: watched (bit 1) writes the menu page only for a leader not in
    // the low-points state (+0x104 and +0x105); otherwise taken up.
    const u32 item = PutObject(1, 3, 10, 10);
    const u32 itemData = kScratch;
    Plant32(item + kEntData, itemData);
    for (u32 low : {0u, 1u}) {
        Put8(itemData, 0x2);
        Put8(LeaderData() + kDataByte104, low), Put8(LeaderData() + kDataByte105, low);
        SetMs32(kMsWord614, 0x09090909);
        ForgetCalls();
        // The menu page's whole word, its one store; nothing in the low-points state.
        CallChanging(LeaderArrivalTileStep_routine, {},
                     low ? std::vector<fentest::ChangedBytes>{}
                         : std::vector<fentest::ChangedBytes>{fentest::At32(Ms(kMsWord614), 4)});
        EXPECT_TRUE(CallsTo(kPickUp).empty());
    }
    // A record in use (flags 1, holder 0, 7 of id 5): a leader in the
    // low-points state leaves it where it lies.
    PlantBytes(itemData, {0x01, 0x00, 0x07, 0x00, 0x05, 0x00});
    Put8(LeaderData() + kDataHeldItem + kGameRecFlags, 0);
    Put8(LeaderData() + 0x4E, 1); // the leader may take records
    TakeLogged();
    Arrive();
    ExpectCallsTo(kPickUp, {{leader + kEntTileX, 1}});
    EXPECT_EQ(Peek32(Tile(10, 10) + kTrObject), item) << "still on the tile";
    EXPECT_EQ(Peek8(LeaderData() + kDataHeldItem + kGameRecFlags), 0u);
    EXPECT_EQ(Lines(), std::vector<std::string>{"T" + std::to_string(kHeldText)});
    EXPECT_TRUE(sounds.empty());
    // Otherwise the leader takes it into its own field; the party refresh
    // follows and the leader's bonus is recomputed.
    Put8(LeaderData() + kDataByte104, 0), Put8(LeaderData() + kDataByte105, 0);
    Put16(LeaderData() + kDataBaseMax, 77);
    SetMs8(kMsPartyCond65, 0xAA);
    Arrive();
    ExpectCallsTo(kPickUp, {{leader + kEntTileX, 1}}); // (position, show messages)
    EXPECT_EQ(Bytes(LeaderData() + kDataHeldItem, 6), (std::vector<u8>{0x01, 0x00, 0x07, 0x00, 0x05, 0x00}));
    EXPECT_EQ(Peek32(Tile(10, 10) + kTrObject), 0u) << "taken off the tile";
    EXPECT_EQ(Peek32(item + kEntKind), kKindFree);
    EXPECT_EQ(sounds, std::vector<u32>{kPickSound});
    EXPECT_EQ(Lines(), std::vector<std::string>{"T" + std::to_string(kOwnText)});
    EXPECT_EQ(RecordArgWord(0), 0x40000u) << "the record named in argument 0";
    EXPECT_EQ(RecordArgHalves(0), (std::vector<u32>{0x0001, 7, 5}));
    EXPECT_EQ(hints, std::vector<u32>{5});
    EXPECT_EQ(Ms8(kMsPartyCond65), 0u) << "the party refresh after the pick-up";
    EXPECT_EQ(Peek16(LeaderData() + kDataBaseMax), 0u) << "the leader's bonus recomputed";
    // Kind 5 reveals the focus tile's object; others do nothing.
    PutObject(2, 5, 10, 10);
    Arrive();
    ExpectCallsTo(kReveal, {{1}}); // (announce)
    // Kind words past a halfword are none of 2, 3 or 5, whatever their low half.
    for (u32 kind : {1u, 4u, 6u, 9u, 0x10002u, 0x10003u, 0x10005u}) {
        PutObject(3, kind, 10, 10);
        Arrive();
        EXPECT_TRUE(CallsTo(kReveal).empty() && !Triggered() && CallsTo(kPickUp).empty()) << kind;
        EXPECT_TRUE(CallsTo(kDrawView).empty()) << kind;
    }
}

} // namespace
} // namespace leader_switch_test
