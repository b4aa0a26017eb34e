// The leader's turn loop over the entity fixture with the player's command
// loop doubled (it waits for the player), the action routine real (no entity
// has steps to play), the behaviour pass real (its own calls kept apart from
// the loop's), the leader switch real with its log, view, panels and
// upkeep, the behaviour step real (the ITCM turn step with its redirect
// records the main program's own; the party leader, the goal's target test,
// the condition-flag refresh, the kind-pair restore, the end-pending test, the
// frame wait, the behaviour step and the leader-state check the mode's own,
// recorded on the way so that the call order shows them, the check stopped
// through the leader state it reads; the wait's co-task yield doubled; the
// refresh's grid test, the shown check and the condition test real down to
// the ROM's tests behind their words): the gates before the first action, one
// pass in order, the stops of the leader-state check, the third list's
// follow-ups, leader switches and extra actions; the flagged pass, the side
// scan and the stop test.
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/main/state/layout.h"
#include "game/tests/fixture/grid_conditions.h"
#include "game/tests/fixture/grid_entities.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/log_services.h"
#include "game/overlays/ov29/tests/panel_rebuild.h"

namespace leader_turns_test {
namespace {
using namespace entity_fixture;

constexpr u32 kTurnTable = 0x02243000, kSideTable = 0x02243100, kFrameFlags = 0x02243200;
// The ROM's shown test behind EntityShownCheck1's word, and the condition test's.
constexpr u32 kShownTest = 0x02243300, kConditionTest = ov29conditions::kConditionTest;
constexpr u32 kYield = CoTaskYield_routine.address;
constexpr u32 kLeader = GetPartyLeader_routine.address, kPrepare = GoalTargetHeldCheck_routine.address,
              kReady = RefreshConditionFlags_routine.address, kShown1 = EntityShownCheck1_routine.address,
              kMessage = RestoreKindBytePair_routine.address, kAction = EntityActionRoutine_routine.address,
              kWait = ModeWaitFrame_routine.address, kCheck = CheckLeaderStateChange_routine.address,
              kTick = EntityTurnStatusUpdate_routine.address, kPanels = PartyPanelsRefresh_routine.address,
              kKind1 = ApplyPendingPoints_routine.address, kProcess = ProcessActionLarge_routine.address,
              kAftermath = RunEntityBehaviour_routine.address, kEndPending = ModeEndPending_routine.address,
              kEndChecks = LeaderDepartureCheck_routine.address, kSwitch = SwitchPartyLeader_routine.address,
              kDecide = EntityBehaviourStep_routine.address, kSpawn = PeriodicSpawn_routine.address,
              kHasCondition = EntityHasCondition_routine.address, kStopWord = ModeGlobalWord20_routine.address,
              kRedirectPrepare = RedirectRecordsPrepare_routine.address,
              kRedirectExists = EntityExists_at_02319F8C_routine.address;
constexpr u32 kChooseItem = ChooseItemAction_routine.address, kDecideMove = EntityDecideMove_routine.address,
              kDecideSkill = EntityDecideSkill_routine.address;

class LeaderTurnsTest : public EntityFixture,
                        public ov29conditions::WithConditions<LeaderTurnsTest>,
                        public fentest::ClibFormat<LeaderTurnsTest>,
                        public ov29services::MainServices<LeaderTurnsTest>,
                        public ov29real::WithMessageLog<LeaderTurnsTest>,
                        public grid_services::WithMessageArgs<LeaderTurnsTest>,
                        public ov29real::WithPanelRebuild<LeaderTurnsTest> {
protected:
    static constexpr u32 kControlVar = 0x02243400, kControl = 0x02243500, kGlobalBytes = 0x02243800;
    // The leader switch's texts, its global word and the light's effect id;
    // the default tile.
    static constexpr u32 kRecordsStateCell = 0x02245000, kRecordsState = 0x02245010, kRecordsArray = 0x02245400,
                         kRecordsHandedOn = 0x02245600;
    static constexpr u32 kSwitchTexts = 0x101, kSwitchWord = 0x02243A00, kLitEffect = 0x155,
                         kDefaultTile = 0x02243A40;
    // The behaviour pass's tables and words, the effect wait's shown level,
    // the routine behind the status pass's veneer.
    static constexpr u32 kTurnTables = 0x02243C00, kBehaviourGlobal = 0x02243E00, kBehaviourSteps = 0x02243E40,
                         kShownCell = 0x02243E80, kShownLevel = 0x02243E90, kStatusPass = 0x020F0400,
                         kResetText = 0x0777;
    // The action routine's tile-changed byte, speed word and grid-mode bytes.
    static constexpr u32 kTileChanged = 0x02243900, kSpeedWord = 0x02243910, kGridModeBytes = 0x02243920;

    void SetUp() override {
        EntityFixture::SetUp();
        // The panels' refresh resets the mode's control block and refills the
        // party's panels (not shown: the global byte +2 is 0), overlay 10's
        // panel routine recorded; the ModeState block bound anew first.
        Plant32(0x022E8CE4, kControlVar);
        Plant32(0x022E8240, kControlVar);
        Plant32(kControlVar, kControl);
        Fill(kControl, 0x230, 0);
        Fill(kGlobalBytes, 8, 0);
        Plant32(0x0204AF74, kGlobalBytes);
        UseGameHeap();
        UseCreatureNames();
        UsePanelRebuild(kControlVar);
        UsePanelFill();
        LayOutTables();
        // Fresh actors in a plain view: no status, lift or condition but a
        // test's, no display flag set, the turns running (over the block
        // the panels' refresh bound).
        PlantZero(Ms(kMsEntityData), 20 * kDataBytes);
        PlantZero(Ms(kMsViewFields), 0x3C);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs8(kMsAreaProperty012, 0); // the party's conditions show
        Ov29Through(kPanels, &PartyPanelsRefresh);
        // No points queued (ModeState +0x0F clear): the pending points' step
        // has nothing to settle.
        SetMs8(kMsFloorFlag00F, 0);
        Ov29Through(kKind1, &ApplyPendingPoints);
        // No run, no turn used yet, no floor flag carried in.
        SetMs8(kMsByte78B, 0);
        SetMs8(kMsTurnUsed, 0);
        SetMs8(kMsFloorFlag010, 0);
        SetMs8(kMsFloorFlag011, 0);
        SetMs8(kMsExtraFloorEnd, 0);                        // nothing blocks a leader switch
        SetMs8(kMsByte12AA8, 0);                            // no tile object waiting to be placed
        PlantZero(Ms(kMsTiles), kGridRows * kTileRowBytes); // an empty grid: no tile holds an actor back
        // Every actor record free and fresh (on tile (0, 0)) until a test puts one there.
        PlantZero(Ms(kMsPartyEntities), kPartySlots * kGridEntityBytes);
        PlantZero(Ms(kMsSecondListEntities), kSecondListSlots * kGridEntityBytes);
        for (u32 word : {kMsWord7BC, kMsWord7C0, kMsWord7C4}) SetMs32(word, 0);
        Plant32(0x022EC604, kTurnTable);
        Plant32(0x022EC7E4, kSideTable);
        Fill(kTurnTable, 100, 0);
        Put16(kTurnTable + 50 + 2 * 3, 7); // row 1, index 3
        SetMs16(kMsHalf780, 3);
        SetLeader(PutActor(0));
        Ov29Through(kLeader, &GetPartyLeader);
        // The shown test (entity, 1) gives the row of the turn table.
        Plant32(0x022FFF58, kShownTest);
        Fake(kShownTest, [this](u32* r) {
            EXPECT_EQ(r[1], 1u);
            return shownRow;
        });
        Ov29Through(kShown1, &EntityShownCheck1);
        // The action routine for real (recorded): no entity has steps to
        // play, so it sets its speed word, clears the tile-changed byte and
        // answers 0.
        Ov29Through(kAction, &EntityActionRoutine);
        Plant32(0x02305580, kTileChanged);
        Plant32(0x02305584, kSpeedWord);
        Plant32(0x0204AEEC, kGridModeBytes);
        Fill(kGridModeBytes, 16, 0);
        // The state that ends the floor, from the stop's check on.
        Ov29Through(kCheck, &CheckLeaderStateChange, [this](u32*) {
            if (inBehaviour != 0) return; // the behaviour pass's own checks see the loop's state
            checks++;
            SetMs8(kMsRestoredNoTurns, stopAtCheck != 0 && checks >= stopAtCheck ? 1 : 0);
        });
        Ov29Fake(kProcess, [this](u32* r) {
            processSeen.push_back({Ms8(kMsFloorFlag011), Ms32(kMsFloorStart0C4), Ms32(kMsLeaderChange), r[0], r[1]});
            if (duringProcess) duringProcess(static_cast<int>(processSeen.size()));
        });
        Ov29Fake(kTick, [this](u32* r) {
            if (r[0] == freedInTick) Free(r[0]);
        });
        Ov29Through(kPrepare, &GoalTargetHeldCheck); // no goal on the floor: nothing held
        // No kind pair replaced: nothing to restore.
        Ov29Through(kMessage, &RestoreKindBytePair);
        Ov29Through(kEndPending, &ModeEndPending);
        // The player's command loop stays a double: it runs the grid menu
        // driver, the direction markers and the touch tests, which are not
        // translated, and waits for the player's input. The departure
        // checks, the spawn and the redirect records' preparation are not
        // translated.
        for (u32 a : {kEndChecks, kSpawn, kRedirectPrepare}) Ov29Double(a);
        UseBehaviour();
        UseLeaderSwitch();
        // The behaviour step for real (recorded); its item choice and the two
        // ITCM decisions, not translated, recorded: each is handed the entity
        // (the move's with the pass-through flag 1) and leaves the action
        // record empty.
        Ov29Through(kDecide, &EntityBehaviourStep);
        for (u32 a : {kChooseItem, kDecideMove, kDecideSkill})
            Fake(a, [a](u32* r) {
                EXPECT_EQ(RecompRead32(r[0] + kEntKind), kKindActor) << "an entity";
                if (a == kDecideMove) {
                    EXPECT_EQ(r[1], 1u);
                }
            });
        // The condition flags are rebuilt only on request, and the real grid
        // test lets it through (the grid kind is neither 112 nor 113).
        Ov29Through(kReady, &RefreshConditionFlags);
        // A wait is one plain frame step.
        Ov29Through(kWait, &ModeWaitFrame);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu}) Plant32(pool, kFrameFlags);
        Fill(kFrameFlags, 8, 0);
        Ov29Double(kYield);
        // The redirect records' existence tests run for real (not recorded)
        // over the third list, through the ITCM routine's ModeState word.
        Plant32(0x01FFBF74, kModeStatePointerWord);
        RealCondition(conditions);
    }
    // The leader switch for real (recorded): the real message log and
    // naming, the roster's state records (none in use), the view switched
    // and the grid repainted on the overview map without its glyphs, the
    // panels reset, the effect cues, the event sequence and the turn upkeep.
    // The records' flag test runs for real, no record blocking the switch.
    // Doubled are the view display, which has no translation, and the
    // widescreen hook's grid view.
    void UseLeaderSwitch() {
        UseMessageLog();
        UseEffectCues();
        // The test keeps GetPartyLeader's cache in step with the leader
        // flags the switch moves: emptied after it, so that the loop's next
        // look-up finds the new leader by its flag.
        MarkPassThrough(kSwitch);
        Ov29Fake(kSwitch, [this](u32*) {
            SwitchPartyLeader();
            CacheLeader(0);
        });
        u32 text = kSwitchTexts;
        for (u32 pool : {0x022F3AE8u, 0x022F3AECu, 0x022F3AF0u, 0x022F3AF8u}) Plant32(pool, text++);
        Plant32(0x022F3AF4, kSwitchWord);
        Plant32(kSwitchWord, 0xFFFF);
        // The records' flag test for real over the game state's current
        // records and the party's carried ones, all free: between its scans
        // it hands the records on (the ROM routine behind GameRecsCall's
        // word, by its contract) and rebuilds the party's bonuses.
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
        // MemberBonusRefresh (entity) has no translation: the bonus it rebuilds left as it is.
        Ov29Fake(MemberBonusRefresh_routine.address,
                 [](u32* r) { EXPECT_EQ(RecompRead32(r[0] + kEntKind), kKindActor) << "a party entity"; });
        Ov29Through(RecordFlagMaskAny_routine.address, &RecordFlagMaskAny,
                    [](u32* r) { EXPECT_EQ(r[0], 2u) << "the records that block a switch"; });
        for (u32 a : {UpdateViewDisplay_routine.address, DrawGridView_routine.address}) Ov29Double(a);
        UseOverviewWithoutGlyphs();
        Plant32(0x022E3E70, kLitEffect);
        Plant32(0x02307EF4, kModeStatePointerWord); // the upkeep's release of special statuses
        Plant32(0x022E163C, GetTilePtr_routine.address);
        UseRealTileLookups(kDefaultTile, kDefaultTile + 0x20, kDefaultTile + 0x40);
        Fill(kDefaultTile, kTileBytes, 0);
    }
    // The behaviour pass for real (recorded): an idle action, no statuses,
    // nothing queued, the entity's tile open. The calls made inside it are
    // kept apart (`Outer`), so that the loop's own steps show. Doubled by
    // their contracts: the effect resolution (ResolveEffectLarge, entity),
    // overlay 10's effect tests, the status pass behind its veneer's word.
    void UseBehaviour() {
        MarkPassThrough(kAftermath);
        Ov29Fake(kAftermath, [this](u32*) {
            const size_t from = fentest::callLog.calls.size();
            inBehaviour++;
            RunEntityBehaviour();
            inBehaviour--;
            inner.push_back({from, fentest::callLog.calls.size()});
        });
        Ov29Double(ResolveEffectLarge_routine.address);
        OverlayDouble(10, Ov10EffectsRunning_routine.address, fentest::ReturnsValue(0));
        OverlayDouble(10, Ov10EffectsSettle_routine.address);
        for (u32 pool : {0x022DE494u, 0x022DE5ECu, 0x022DE604u, 0x022DE61Cu, 0x022DE634u}) Plant32(pool, kShownCell);
        Plant32(kShownCell, kShownLevel);
        Fill(kShownLevel, 0x60, 0);
        Put16(kShownLevel + 4, 256);
        Plant32(0x022EF9C4, kStatusPass);
        Spy(kStatusPass);
        Put16(PlantPool(0x0234BABC, 4), 3); // both buttons held: a wait for a free box ends at once
        const u32 words[] = {
            kTurnTables,     kTurnTables + 0x100, kBehaviourGlobal, kBehaviourGlobal + 0x10, kBehaviourGlobal + 0x14,
            kBehaviourSteps, kBehaviourSteps + 2};
        for (u32 i = 0; i < 7; i++) Plant32(0x022FED74 + 4 * i, words[i]);
        Plant32(0x022FED94, kResetText);
        Plant32(0x0234B030, kBehaviourGlobal + 0x18);
        Fill(kTurnTables, 0x200, 0);
        Fill(kBehaviourGlobal, 0x20, 0);
        Fill(kBehaviourSteps, 0x20, 0);
        // The tile test after the action: the grid kind's table routine
        // nonzero, so that the kind's terrain class decides.
        UseGridKindTable(0);
        UseGridKindTableTarget(1);
        // Every acting entity stands on (0, 0): an open tile, which blocks none.
        Put16(Ms(kMsTiles) + kTrFlags, 1);
    }
    void ForgetCalls() {
        ModeStateTest::ForgetCalls();
        inner.clear();
    }
    // The calls to `address` the loop made itself, not the behaviour pass.
    std::vector<fentest::Call> Outer(u32 address) const {
        std::vector<fentest::Call> out;
        const auto& calls = fentest::callLog.calls;
        for (size_t i = 0; i < calls.size(); i++)
            if (calls[i].address == address && !Inner(i)) out.push_back(calls[i]);
        return out;
    }
    // The loop's own calls to `address` against rows of the callee's arguments.
    void ExpectOuter(u32 address, const std::vector<fentest::ArgList>& rows) const {
        std::vector<fentest::CallRow> want;
        for (const auto& a : rows) want.push_back({address, a});
        fentest::detail::CompareCalls(Outer(address), want, "the loop made itself");
    }
    bool Inner(size_t i) const {
        return std::any_of(inner.begin(), inner.end(),
                           [i](const auto& span) { return i >= span.first && i < span.second; });
    }
    u32 Loop(u32 skip = 0) { return Call(LeaderTurnLoop_routine, {skip}).r0; }
    // The leader in GetPartyLeader's cache; 0: no member marked leader.
    void SetLeader(u32 e) {
        leader = e;
        CacheLeader(e);
    }
    u32 Flags(u32 e) { return Peek16(Peek32(e + kEntData)); }
    void SetFlags(u32 e, u32 v) { Put16(Peek32(e + kEntData), v); }
    // A third-list actor in slot 20 + k (its data block one of the second list's).
    u32 ThirdListActor(u32 k) {
        const u32 e = kScratch + k * kGridEntityBytes;
        Fill(e, kGridEntityBytes, 0);
        Plant32(e + kEntKind, kKindActor);
        Plant32(e + kEntData, ThirdData(k));
        Fill(ThirdData(k), kDataBytes, 0);
        Plant32(Ms(kMsThirdListPtrs) + 4 * k, e);
        return e;
    }
    // The data block of third-list entry k's actor (the last four past the actors' blocks).
    static constexpr u32 ThirdData(u32 k) {
        return 4 + k < kActorSlots ? ActorData(4 + k) : kScratch + 0x2000 + (4 + k - kActorSlots) * kDataBytes;
    }
    // The calls in order, without the leader look-up each check makes itself,
    // the check the end-pending test makes itself and the calls inside the
    // refresh (the member names, the panel fill, the panels shown) and the wait.
    std::vector<u32> LoopOrder() const {
        std::vector<u32> out;
        u32 previous = 0;
        std::vector<u32> order;
        const auto& calls = fentest::callLog.calls;
        for (size_t i = 0; i < calls.size(); i++)
            if (!Inner(i)) order.push_back(calls[i].address);
        for (u32 a : order) {
            if ((a != kLeader || previous != kCheck) && (a != kCheck || previous != kEndPending) && a != kYield &&
                a != kShownTest && a != kConditionTest && a != kNameMemberCopy && a != ov29real::kPanelFillRoutine &&
                a != ov29real::kPanelsShown && a != kChooseItem && a != kDecideMove && a != kDecideSkill)
                out.push_back(a);
            previous = a;
        }
        return out;
    }
    std::vector<u32> CallsOf(u32 address, u32 reg = 0) {
        std::vector<u32> out;
        for (const auto& c : Outer(address)) out.push_back(reg == 0 ? c.r0 : c.r1);
        return out;
    }
    struct Seen {
        u32 busy, acting, change, r0, r1;
        bool operator==(const Seen&) const = default;
    };
    u32 leader = 0, checks = 0, stopAtCheck = 0, freedInTick = 0, shownRow = 1;
    std::vector<Seen> processSeen;
    std::function<void(int pass)> duringProcess;
    u32 inBehaviour = 0;
    std::vector<std::pair<size_t, size_t>> inner; // the behaviour passes' calls, by index
    std::set<std::pair<u32, u32>> conditions;
};

TEST_F(LeaderTurnsTest, GatesBeforeTheFirstAction) {
    SetLeader(0);
    EXPECT_EQ(Loop(), 0u);
    EXPECT_EQ(LoopOrder(), std::vector<u32>{kLeader});

    // A zero entry of the leader's row, or a blocked leader: 0 before the message.
    SetLeader(Actor(0));
    // Any entry but 0 gives a turn, one with a zero low byte or past the
    // sign bit too.
    struct Case {
        u32 row, index, blocked, want, entry;
    };
    const Case cases[] = {{1, 3, 0, 1, 7}, {0, 3, 0, 0, 7},     {1, 4, 0, 0, 7},
                          {1, 3, 1, 0, 7}, {1, 3, 0, 1, 0x100}, {1, 3, 0, 1, 0x8000}};
    for (const Case& c : cases) {
        ForgetCalls();
        Put16(kTurnTable + 50 + 2 * 3, c.entry);
        shownRow = c.row;
        SetMs16(kMsHalf780, c.index);
        Put8(ActorData(0) + kDataTurnBlocked, c.blocked);
        Put8(ActorData(0) + kDataTurnBlocked + 1, 0x5A); // the byte after the blocked flag is not its
        EXPECT_EQ(Loop(), c.want) << c.row << " " << c.index << " " << c.blocked << " " << c.entry;
        for (const auto& shown : Outer(kShownTest)) EXPECT_EQ(shown.r0, Actor(0));
        EXPECT_EQ(Outer(kMessage).size(), c.want) << "the start-of-turn message only for a turn";
        EXPECT_EQ(Outer(kPrepare).size(), 1u);
        EXPECT_EQ(Outer(kReady).size(), 1u);
    }

    // A turn (the last row's), but the leader gone by the loop's own look-up:
    // 0, and nothing after it.
    u32 lookups = 0;
    Ov29Through(kLeader, &GetPartyLeader, [this, &lookups](u32*) {
        if (++lookups == 2) CacheLeader(0);
    });
    ForgetCalls();
    EXPECT_EQ(Loop(), 0u);
    EXPECT_EQ(LoopOrder(), (std::vector<u32>{kLeader, kPrepare, kReady, kShown1, kMessage, kLeader}));
}

TEST_F(LeaderTurnsTest, OnePassInOrder) {
    SetMs8(kMsRebuildRequest, 1); // the condition flags asked for
    SetFlags(leader, 0x8001);
    Put8(ActorData(0) + kDataMoreActions, 1);        // cleared at the pass's start
    Put8(ActorData(0) + kDataMoreActions - 1, 0x5A); // and its halfword partner not
    SetMs32(kMsLeaderChange, 0x1234);
    Put8(kTileChanged, 0xAA);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Loop(), 1u);
    // The loop's own fields, each store at its width and in order: the more-actions
    // byte cleared, the acting entity and the leader change, the busy byte
    // around the command loop, the follow-up mark moved from bit 15 to bit 14.
    const u32 data = ActorData(0);
    std::vector<fentest::BusStore> own;
    for (const fentest::BusStore& st : watch.Stores())
        for (u32 field : {data + kDataFlags, data + kDataMoreActions, Ms(kMsFloorFlag011), Ms(kMsFloorStart0C4),
                          Ms(kMsLeaderChange)})
            if (st.address == field) own.push_back(st);
    EXPECT_EQ(own, (std::vector<fentest::BusStore>{{data + kDataMoreActions, 1, 0},
                                                   {Ms(kMsFloorStart0C4), 4, leader},
                                                   {Ms(kMsLeaderChange), 4, 0},
                                                   {Ms(kMsFloorFlag011), 1, 1},
                                                   {Ms(kMsFloorFlag011), 1, 0},
                                                   {data + kDataFlags, 2, 0x0001},
                                                   {data + kDataFlags, 2, 0x4001}}));
    // Around them only what the real callees leave in their own records (their
    // tests check it): the condition flags' request, the redirect records, the
    // leader's action and behaviour bytes, the panels, the action routine's words.
    watch.ExpectChanges(watch.AsLeftWithin({{Ms(kMsFloorFlag00C), Ms(kMsFloorFlag00F)},
                                            {Ms(kMsRecords618), Ms(kMsRecords618 + 4 * 16)},
                                            {data + kDataAction, data + kDataAction + 2},
                                            {data + kDataMoreActions + 1, data + kDataBytes},
                                            {Ms(kMsWord3E1C), Ms(kMsWord3E1C + 4)},
                                            {Ms(kMsEventBlock), Ms(kMsEventFields + 0x5A)},
                                            {kControl, kControl + 0x230},
                                            {kTileChanged, kTileChanged + 1},
                                            {kSpeedWord, kSpeedWord + 4},
                                            {kBehaviourGlobal, kBehaviourGlobal + 0x20}}) +
                        std::vector<fentest::ChangedBytes>{
                            fentest::At8(data + kDataMoreActions, 0), fentest::At8(Ms(kMsFloorFlag011), 0),
                            fentest::At32(Ms(kMsFloorStart0C4), leader), fentest::At32(Ms(kMsLeaderChange), 0),
                            fentest::At16(data + kDataFlags, 0x4001)});
    EXPECT_EQ(Peek8(kTileChanged), 0u) << "the action routine ran";
    EXPECT_EQ(Peek32(kSpeedWord), 1u) << "at the plain speed";
    const std::vector<u32> want = {kLeader, kPrepare,   kReady,      kShown1,    kMessage, kLeader, kRedirectPrepare,
                                   kAction, kCheck,     kTick,       kCheck,     kPanels,  kKind1,  kProcess,
                                   kCheck,  kAftermath, kEndPending, kEndChecks, kCheck,   kCheck,  kCheck};
    EXPECT_EQ(LoopOrder(), want);
    EXPECT_EQ(CallsOf(kMessage), std::vector<u32>{leader});
    EXPECT_EQ(CallsOf(kMessage, 1), std::vector<u32>{1});
    EXPECT_EQ(CallsOf(kAction), std::vector<u32>{0});
    EXPECT_EQ(CallsOf(kTick), std::vector<u32>{leader});
    EXPECT_EQ(CallsOf(kKind1), std::vector<u32>{leader});
    EXPECT_EQ(CallsOf(kAftermath), std::vector<u32>{leader});
    // The behaviour pass ran for the leader: its entity word, its effect
    // resolution, and the panels refreshed inside it too.
    EXPECT_EQ(Ms32(kMsFloorStart0C4), leader) << "the acting entity";
    ASSERT_EQ(CallsTo(ResolveEffectLarge_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(ResolveEffectLarge_routine.address)[0].r0, leader);
    EXPECT_EQ(CallsTo(kPanels).size(), Outer(kPanels).size() + 1);
    EXPECT_EQ(CallsOf(kEndChecks), std::vector<u32>{0});
    EXPECT_EQ(processSeen, (std::vector<Seen>{{1, leader, 0, kModeStateBlock, 1}}));
    EXPECT_EQ(Ms8(kMsFloorFlag011), 0u);
    EXPECT_EQ(Flags(leader), 0x4001u) << "the follow-up mark turns into bit 14";
    EXPECT_EQ(Peek8(ActorData(0) + kDataMoreActions), 0u);
    EXPECT_EQ(Peek8(ActorData(0) + kDataMoreActions - 1), 0x5Au);
    EXPECT_EQ(Ms8(kMsRebuildRequest), 0u) << "the condition flags rebuilt before the turn";
    ExpectOuter(kShown1, {{leader}});
    ExpectOuter(kMessage, {{leader, 1}});
    ExpectOuter(kAction, {{0}});
    ExpectOuter(kTick, {{leader}});
    ExpectOuter(kKind1, {{leader}});
    ExpectOuter(kAftermath, {{leader}});
    ExpectOuter(kEndChecks, {{0}});
    for (u32 none : {kPrepare, kReady, kPanels, kProcess, kEndPending}) ExpectOuter(none, {{}});
    ExpectOuter(kCheck, {{}, {}, {}, {}, {}, {}, {}}); // the end-pending test makes one of them
}

TEST_F(LeaderTurnsTest, LeaderStateChangeStopsAtEachCheck) {
    // Check 4 is the end-pending test's own: its answer is not acted on, the
    // loop's next check stops.
    struct Case {
        u32 check, want;
        size_t checks;
        bool processed, aftermath, followUpDone;
    };
    // clang-format off
    const Case cases[] = {
        {1, 0, 1, false, false, false}, {2, 0, 2, false, false, false}, {3, 1, 3, true, false, false},
        {4, 1, 5, true,  true,  false}, {5, 1, 5, true,  true,  false}, {6, 1, 6, true, true,  true},
        {7, 1, 7, true,  true,  true},
    };
    // clang-format on
    // The command loop asks for a leader switch and another action: a check
    // that stops leaves both unanswered.
    const u32 next = PutActor(1);
    duringProcess = [this, next](int) {
        SetMs32(kMsLeaderChange, next);
        Put8(ActorData(0) + kDataMoreActions, 1);
    };
    for (const Case& c : cases) {
        ForgetCalls();
        checks = 0;
        stopAtCheck = c.check;
        SetFlags(leader, 0x8000);
        SetMs32(kMsLeaderChange, 0);
        EXPECT_EQ(Loop(), c.want) << c.check;
        EXPECT_TRUE(Outer(kSwitch).empty()) << c.check;
        EXPECT_EQ(Ms32(kMsLeaderChange), c.processed ? next : 0u) << c.check;
        EXPECT_EQ(Outer(kCheck).size(), c.checks) << c.check;
        EXPECT_EQ(Outer(kProcess).size(), c.processed ? 1u : 0u) << c.check;
        EXPECT_EQ(Outer(kAftermath).size(), c.aftermath ? 1u : 0u) << c.check;
        EXPECT_EQ(Flags(leader), c.followUpDone ? 0x4000u : 0x8000u) << c.check;
        EXPECT_EQ(LoopOrder().back(), kCheck);
    }
    // The skip flag spares the first pass's status tick.
    duringProcess = nullptr;
    Put8(ActorData(0) + kDataMoreActions, 0);
    SetMs32(kMsLeaderChange, 0);
    ForgetCalls();
    checks = 0;
    stopAtCheck = 0;
    EXPECT_EQ(Loop(1), 1u);
    EXPECT_TRUE(Outer(kTick).empty());
}

TEST_F(LeaderTurnsTest, ThirdListFollowUps) {
    const u32 a = ThirdListActor(0), b = ThirdListActor(2), c = ThirdListActor(3), d = ThirdListActor(19);
    SetFlags(a, 0x8000);
    SetFlags(b, 0x0001); // not flagged
    SetFlags(c, 0x8000); // leaves the grid in its status tick
    SetFlags(d, 0x8210); // beside the mark, flags in both bytes, which the follow-up keeps
    // A free record in the list with a stale mark: no follow-up for it.
    const u32 gone = ThirdListActor(5);
    SetFlags(gone, 0x8000);
    Plant32(gone + kEntKind, 0);
    // The word after the list's last entry (the next table's first pointer)
    // leads to a flagged actor: no entry of the list.
    const u32 past = ThirdListActor(kThirdListSlots);
    SetFlags(past, 0x8000);
    // The halfword after the flags is the id's.
    Put16(Peek32(a + kEntData) + kDataId, 0x2468);
    freedInTick = c;
    SetMs8(kMsFloorFlag010, 1);
    EXPECT_EQ(Loop(), 1u);
    EXPECT_EQ(Ms8(kMsFloorFlag010), 0u);
    EXPECT_EQ(CallsOf(kTick), (std::vector<u32>{leader, a, c, d}));
    EXPECT_EQ(CallsOf(kKind1), (std::vector<u32>{leader, a, d}));
    EXPECT_EQ(CallsOf(kDecide), (std::vector<u32>{a, d}));
    EXPECT_EQ(CallsOf(kDecide, 1), (std::vector<u32>{0, 0}));
    // Their follow-up still pending (flag bit 15), the step decides nothing.
    EXPECT_TRUE(Outer(kChooseItem).empty());
    EXPECT_TRUE(Outer(kDecideSkill).empty());
    EXPECT_EQ(CallsOf(kAftermath), (std::vector<u32>{leader, a, d}));
    EXPECT_EQ(CallsOf(kEndChecks), (std::vector<u32>{0, 0, 0}));
    EXPECT_EQ(Outer(kEndPending).size(), 1u) << "only after the leader's action";
    ExpectOuter(kTick, {{leader}, {a}, {c}, {d}});
    ExpectOuter(kKind1, {{leader}, {a}, {d}});
    ExpectOuter(kDecide, {{a, 0}, {d, 0}});
    ExpectOuter(kAftermath, {{leader}, {a}, {d}});
    ExpectOuter(kEndChecks, {{0}, {0}, {0}});
    EXPECT_EQ(Flags(a), 0x4000u);
    EXPECT_EQ(Peek16(Peek32(a + kEntData) + kDataId), 0x2468u) << "the flags are a halfword";
    EXPECT_EQ(Flags(b), 0x0001u);
    EXPECT_EQ(Flags(c), 0x8000u) << "left the grid: keeps its mark";
    EXPECT_EQ(Flags(d), 0x4210u);
    EXPECT_EQ(Flags(gone), 0x8000u) << "a free record keeps its mark";
    EXPECT_EQ(Flags(past), 0x8000u) << "past the list";

    // A state change inside the list leaves it; the loop's next check ends the turn.
    ForgetCalls();
    SetFlags(a, 0x8000);
    SetFlags(d, 0x8000);
    SetMs8(kMsFloorFlag010, 1);
    checks = 0;
    stopAtCheck = 7; // the first entity's check
    EXPECT_EQ(Loop(), 1u) << "the loop's own check after the list";
    EXPECT_TRUE(Outer(kDecide).empty());
    EXPECT_EQ(Flags(a), 0x8000u);
}

TEST_F(LeaderTurnsTest, LeaderSwitchAndExtraActions) {
    const u32 next = PutActor(2);
    duringProcess = [&](int pass) {
        if (pass == 1) SetMs32(kMsLeaderChange, next);
        if (pass == 2) Put8(ActorData(2) + kDataMoreActions, 1);
    };
    shown = {next};
    SetMs16(kMsHalf780, 0x103);  // past a byte
    SetMs16(kMsHalf782, 0x5A5C); // the next halfword, not the index's
    SetMs8(kMsTurnUsed, 1);
    EXPECT_EQ(Loop(), 1u);
    EXPECT_EQ(Outer(kSwitch).size(), 1u);
    // The lead moved, the view on the new leader, its message and the cues.
    EXPECT_EQ(Peek8(ActorData(2) + kDataLeader), 1u);
    EXPECT_EQ(Peek8(ActorData(0) + kDataLeader), 0u);
    EXPECT_EQ(Ms32(kMsFollowed), next);
    EXPECT_EQ(Peek32(kSwitchWord), 0u);
    EXPECT_EQ(TakeLogged(), (std::vector<ov29real::Logged>{{next, "T" + std::to_string(kSwitchTexts + 3)}}));
    const auto cues = Cues();
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0], (std::pair<u32, u32>{Actor(0), 324})) << "the old leader's effect";
    EXPECT_EQ(cues[1].second, kLitEffect);
    EXPECT_EQ(CallsOf(kTick), (std::vector<u32>{Actor(0), next})) << "the new leader's first tick is skipped";
    ASSERT_EQ(processSeen.size(), 3u);
    EXPECT_EQ(processSeen[1].acting, next);
    EXPECT_EQ(processSeen[1].change, 0u) << "cleared before every action";
    EXPECT_EQ(Ms32(kMsLeaderChange), 0u);
    EXPECT_EQ(Ms16(kMsHalf780), 0u) << "another action restarts the turn index";
    EXPECT_EQ(Ms16(kMsHalf782), 0x5A5Cu);
    EXPECT_EQ(CallsOf(kWait), (std::vector<u32>{12, 12, 12})) << "an idle action routine waits a frame";
    ExpectOuter(kWait, {{12}, {12}, {12}});
    ExpectOuter(kSwitch, {{}});
    EXPECT_EQ(Outer(kYield).size(), 3u);
}

TEST_F(LeaderTurnsTest, FlaggedPassAlone) {
    const u32 a = ThirdListActor(1), x = ThirdListActor(4);
    SetFlags(a, 0x8000);
    SetFlags(x, 0x8000);
    SetFlags(ThirdListActor(kThirdListSlots), 0x8000); // past the list: not its entry
    SetMs8(kMsFloorFlag010, 1);
    CallChanging(RunFlaggedEntityTurns_routine, {x}, {});
    EXPECT_EQ(LoopOrder(), std::vector<u32>{kLeader}) << "only for the leader";

    SetLeader(x);
    ForgetCalls();
    // The flag used up: the pass's own store, among the floor's flags; the
    // behaviour steps' bytes are their own.
    const auto usedUp = [&] {
        SetMs8(kMsFloorFlag011, 0x5C); // the flag's halfword partner, not its
        fentest::MemoryWatch watch = WatchMemory();
        Call(RunFlaggedEntityTurns_routine, {x});
        watch.ExpectChangesWithin({{Ms(kMsFloorFlag00F), Ms(kMsFloorFlag011) + 1}},
                                  {fentest::At8(Ms(kMsFloorFlag010), 0)});
    };
    usedUp();
    EXPECT_EQ(LoopOrder(), (std::vector<u32>{kLeader, kCheck, kDecide, kAftermath, kEndPending, kEndChecks}));
    EXPECT_EQ(CallsOf(kDecide), std::vector<u32>{a});
    EXPECT_EQ(CallsOf(kDecide, 1), std::vector<u32>{0});
    EXPECT_EQ(CallsOf(kAftermath), std::vector<u32>{a});
    EXPECT_EQ(CallsOf(kEndChecks), std::vector<u32>{0});
    ExpectOuter(kDecide, {{a, 0}});
    ExpectOuter(kAftermath, {{a}});
    ExpectOuter(kEndChecks, {{0}});
    EXPECT_EQ(Flags(a), 0x8000u) << "the marks stay";
    EXPECT_EQ(Ms8(kMsFloorFlag010), 0u);

    ForgetCalls();
    CallChanging(RunFlaggedEntityTurns_routine, {x}, {});
    EXPECT_EQ(LoopOrder(), std::vector<u32>{kLeader}) << "the flag was used up";

    ForgetCalls();
    SetMs8(kMsFloorFlag010, 1);
    checks = 0;
    stopAtCheck = 1;
    usedUp();
    EXPECT_EQ(LoopOrder(), (std::vector<u32>{kLeader, kCheck}));
}

TEST_F(LeaderTurnsTest, SideConditionScanAndStopTest) {
    Fill(kSideTable, 20, 0);
    SetMs16(kMsHalf780, 2);
    Call(UpdateSideConditionFlags_routine, {});
    EXPECT_TRUE(LoopOrder().empty()) << "a zero entry: nothing";

    Put16(kSideTable + 4, 0xFE10); // signed, past a byte's range
    // The foe in the third list's last entry.
    const u32 ally = ThirdListActor(0), foe = ThirdListActor(19), both = ThirdListActor(8);
    Put8(ThirdData(0) + kDataSide, 0);
    Put8(ThirdData(19) + kDataSide, 2);
    Put8(ThirdData(8) + kDataSide, 1);
    // An ally in the word past the list's 20 slots: no slot.
    const u32 past = ThirdListActor(20);
    Put8(ThirdData(20) + kDataSide, 0);
    Put8(ThirdData(0) + kDataLeader, 1); // the ally leads: its side byte alone counts
    for (u32 k : {0u, 19u, 8u, 20u}) {
        Put8(ThirdData(k) + kDataTurnBlocked, 1);
        Put8(ThirdData(k) + kDataTurnBlocked + 1, 0x5A); // the byte after it is not the flag's
    }
    // A second ally after `both` with condition 56: its flag is the byte
    // before condition 63's, which stays.
    const u32 late = ThirdListActor(12);
    Put8(ThirdData(12) + kDataSide, 0);
    conditions = {{ally, 63}, {foe, 56}, {both, 63}, {past, 56}, {late, 56}};
    for (u32 i = 0; i < 5; i++) SetMs8(kMsSideCondition56 + i, 0xEE); // the fifth byte is not a flag
    Call(UpdateSideConditionFlags_routine, {});
    ExpectOuter(kSpawn, {{0xFFFFFE10}});
    EXPECT_EQ(Ms8(kMsSideCondition56 + 0), 1u); // the foe (side byte nonzero: 0)
    EXPECT_EQ(Ms8(kMsSideCondition56 + 1), 1u); // the late ally
    EXPECT_EQ(Ms8(kMsSideCondition63 + 0), 1u); // `both`
    EXPECT_EQ(Ms8(kMsSideCondition63 + 1), 1u); // the ally (side byte 0: 1)
    EXPECT_EQ(Ms8(kMsSideCondition63 + 2), 0xEEu) << "the flags are bytes";
    for (u32 k : {0u, 19u, 8u}) {
        EXPECT_EQ(Peek8(ThirdData(k) + kDataTurnBlocked), 0u) << k;
        EXPECT_EQ(Peek8(ThirdData(k) + kDataTurnBlocked + 1), 0x5Au) << k;
    }
    EXPECT_EQ(Peek8(ThirdData(20) + kDataTurnBlocked), 1u);
    EXPECT_EQ(LoopOrder().back(), kEndChecks);
    ExpectOuter(kEndChecks, {{0}});
    ExpectOuter(kHasCondition,
                {{ally, 63}, {ally, 56}, {both, 63}, {both, 56}, {late, 63}, {late, 56}, {foe, 63}, {foe, 56}});

    // The stop test.
    struct Case {
        u32 stopWord, check, want;
        size_t checks;
    };
    for (const Case& c : {Case{5, 1, 1, 0}, Case{0, 1, 1, 1}, Case{0, 0, 0, 1}}) {
        ForgetCalls();
        Ov29Returns(kStopWord, c.stopWord);
        checks = 0;
        stopAtCheck = c.check;
        // Nothing of its own: the state check's end request, the state the
        // test's check sets.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ModeStopRequested_routine, {}).r0, c.want);
        watch.ExpectChanges(watch.AsLeftWithin(
            {{Ms(kMsRestoredNoTurns), Ms(kMsRestoredNoTurns) + 1}, {Ms(kMsEndRequest), Ms(kMsEndRequest) + 1}}));
        EXPECT_EQ(Outer(kCheck).size(), c.checks);
    }

    // Both in-use tests.
    Plant32(kScratch + 0x1000, 0x80000000);
    for (const fen::Routine* test : {&EntityExists_at_022EC608_routine, &EntityExists_at_022ECDC0_routine}) {
        EXPECT_EQ(Call(*test, {0}).r0, 0u);
        EXPECT_EQ(Call(*test, {ally}).r0, 1u);
        EXPECT_EQ(Call(*test, {kScratch + 0x1000}).r0, 1u);
        Free(ally);
        EXPECT_EQ(Call(*test, {ally}).r0, 0u);
        Plant32(ally + kEntKind, kKindActor);
    }
}

} // namespace
} // namespace leader_turns_test
