// The party's start-of-mode steps, the end flag of an emptied second list,
// the facing routines and the effect used on the party. The moves, facings,
// front tiles, value changes with their messages and names, the held-record
// collection, the waits, the view focus, the grid-kind test, the byte
// +0x77E reset, the tile lookups, the leader's overview mark, the tile
// repaint and the panels' reset over overlay 10 run for real (recorded, so
// that their calls show); the routines that are not translated and the
// effect's announcement and dispatch (see below) are doubled and their
// arguments checked against their contracts.
#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/creature_names.h"
#include "game/overlays/ov29/tests/effect_waits.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/party_area_fixture.h"
#include "game/overlays/ov29/tests/party_panels.h"

namespace party_setup_test {
namespace {
using namespace party_area_fixture;

constexpr u32 kMove = MoveEntityToTile_routine.address, kStep77E = ResetModeByte77E_routine.address,
              kCollect = CollectPartyFlags62_routine.address, kAddPoints = AddToValue0E_routine.address,
              kBoxWait = WaitMessageBoxFree_routine.address, kSetDir = SetEntityDirection_routine.address,
              kTurnTest = CallWithEntityByteBC_routine.address, kFront = ComputeFrontTile_routine.address,
              kAnnounce = AnnounceEffect_routine.address, kEffectsDone = WaitEffectsDone_routine.address,
              kDispatch = DispatchEffectById_routine.address, kPanels = PartyPanelsRefresh_routine.address,
              kRows = ResetMessageRows_routine.address, kFocus = FocusViewOnEntity_routine.address,
              kReset10 = ModeResetViaOv10_routine.address;
constexpr u32 kKindRows = 0x02231000, kTrackOffset = 0x700, kClearedTune = 0x1234, kGlobalBytes = 0x02232000,
              kKindsPtr = 0x02232100, kKinds = 0x02233000, kKeys = 0x02232200, kByteTarget = 0x02232300,
              kDataBlockTarget = 0x02232340, kSteps = 0x02232380;
constexpr u32 kWait = ModeWaitFrame_routine.address, kChanged = 0xA1D4;

class PartySetupTest : public PartyAreaTest,
                       public ov29conditions::WithConditions<PartySetupTest>,
                       public ov29names::WithCreatureNames<PartySetupTest>,
                       public grid_services::WithMessageArgs<PartySetupTest>,
                       public ov29waits::WithEffectWaits<PartySetupTest>,
                       public ov29panels::WithPartyPanels<PartySetupTest> {
protected:
    using ov29names::WithCreatureNames<PartySetupTest>::SlotText,
        ov29names::WithCreatureNames<PartySetupTest>::UseCreatureNames;
    void SetUp() override {
        PartyAreaTest::SetUp();
        UseConditionTest();
        UseMessageLog();
        UseCreatureNames();
        UseEffectWaits();
        UseIdRows();
        Plant32(0x022EF79C, kKindRows);
        Plant32(0x022EF8A0, kClearedTune);
        Plant32(0x022EAE3C, kTrackOffset);
        // AnnounceEffect (user, instance, 0, targets; stacked 0, 1) and
        // DispatchEffectById (targets, user, instance, 0; 0) stay doubles:
        // they run the effect machinery (its display, the acceptance checks,
        // the hits and status requests for every target), which this test
        // leaves to its own.
        Ov29Double(kAnnounce);
        Ov29Double(kDispatch);
        // The panels' reset refills them through overlay 10 (party_panels.h).
        UsePartyPanels();
        Ov29Through(kReset10, &ModeResetViaOv10);
        // The tile move's repaint and the leader's mark on the overview map,
        // which has no glyphs loaded.
        UseOverviewWithoutGlyphs();
        // The routines run for real, recorded.
        Ov29Through(kStep77E, &ResetModeByte77E);
        Ov29Through(kMove, &MoveEntityToTile);
        Ov29Through(kSetDir, &SetEntityDirection);
        Ov29Through(kFront, &ComputeFrontTile);
        Ov29Through(kAddPoints, &AddToValue0E);
        Ov29Through(kCollect, &CollectPartyFlags62);
        Ov29Through(kTurnTest, &CallWithEntityByteBC);
        Ov29Through(kBoxWait, &WaitMessageBoxFree);
        Ov29Through(kRows, &ResetMessageRows);
        Ov29Through(kEffectsDone, &WaitEffectsDone);
        Ov29Through(kFocus, &FocusViewOnEntity);
        Ov29Through(kWait, &ModeWaitFrame);
        // The move's services: the kinds' class byte 0 and the grid kind's
        // table byte 0 for the class refresh.
        Plant32(0x02052854, kKindsPtr), Plant32(kKindsPtr, kKinds), Fill(kKinds, 68 * 16, 0);
        UseGridKindTable(0);
        // The value change: its bound and texts, the routine behind the data
        // block call's word (data block).
        Plant32(0x022FA1CC, 999);
        for (u32 pool : {0x022FA1D0u, 0x022FA1D4u}) Plant32(pool, pool & 0xFFFF);
        Plant32(0x023021FC, kDataBlockTarget);
        Spy(kDataBlockTarget);
        // The routine the entity byte call continues at (byte +0xBC): 0 for 7.
        Plant32(0x022FBE00, kByteTarget);
        Fake(kByteTarget, [](u32* r) { return r[0] == 7 ? 0u : 1u; });
        // The front tile's step table (dx, dy by direction 0..7).
        const s32 dx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dy[8] = {1, 1, 0, -1, -1, -1, 0, 1};
        for (u32 d = 0; d < 8; d++) {
            Put16(kSteps + 4 * d, static_cast<u32>(dx[d]));
            Put16(kSteps + 4 * d + 2, static_cast<u32>(dy[d]));
        }
        Plant32(0x022F918C, kSteps), Plant32(0x022F9190, kSteps + 2);
        // The message box wait reads the keys: none held.
        Plant32(0x0234BABC, kKeys), Fill(kKeys, 8, 0);
        // The panels are not shown (global byte +2 is 0): their refresh resets them.
        Fill(kGlobalBytes, 8, 0);
        Plant32(0x0204AF74, kGlobalBytes);
        Plant32(0x0204AEAC, kGlobalBytes);
        Ov29Through(kPanels, &PartyPanelsRefresh);
    }
    u32 Tune() { return Ms16(kTrackOffset); }
    // The text ids logged since the last call, with the entity they are about.
    std::vector<std::pair<u32, u32>> Lines() {
        std::vector<std::pair<u32, u32>> out;
        for (const auto& l : TakeLogged()) out.push_back({l.key, static_cast<u32>(std::stoul(l.text.substr(1)))});
        return out;
    }
};

TEST_F(PartySetupTest, GridKindClass) {
    Fill(kKindRows, 12 * 8, 0);
    Put8(kKindRows + 12 * 5, 9);
    Put8(kKindRows + 12 * 5 + 1, 0);
    Put8(kKindRows + 12 * 6 + 1, 9); // only the first byte counts
    // Kinds 1 to 164 have a fixed layout (GridKindSpecial); the others give 0.
    Fill(kKindRows + 12 * 164, 12, 0);
    Put8(kKindRows + 12 * 164, 1);
    const struct { u32 kind, want; } cases[] = {{0, 0}, {165, 0}, {200, 0}, {5, 2}, {6, 1}, {4, 1}, {1, 1}, {164, 2}};
    for (const auto& c : cases) {
        SetMs8(kMsGridKind, c.kind);
        SetMs8(0x40CA, 0xEE);
        PlantDistinct(Ms(0x40C8), 2);
        PlantDistinct(Ms(0x40CB), 2);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SetModeByte40CA_routine, {});
        watch.ExpectChanges({fentest::At8(Ms(0x40CA), c.want)});
        EXPECT_EQ(Ms8(0x40CA), c.want) << c.kind;
    }
}

TEST_F(PartySetupTest, SavedTilesAndDirections) {
    const u32 leader = PartyEntity(0), one = PartyEntity(1), two = PartyEntity(2);
    EmptySlot(3);
    // An actor in the slot after the party's four, with a tile and a direction
    // where a fifth saved pair and byte would lie: never moved nor turned.
    PartyEntity(4);
    SetMs16(0xCCEC + 4 * 4, 14);
    SetMs16(0xCCEE + 4 * 4, 25);
    SetMs8(0xCD10, 5);
    for (u32 slot = 0; slot < 4; slot++) {
        SetMs16(0xCCEC + 4 * slot, 10 + slot);
        SetMs16(0xCCEE + 4 * slot, 20 + slot);
    }
    SetMs16(0xCCEE + 4 * 2, 0xFFFF); // y -1: stays
    Place(one, 3, 3);
    fentest::MemoryWatch watch = WatchMemory();
    Call(RestorePartyPositions_routine, {});
    // The move and the history step are its callees'; the pixel set-up it
    // calls puts the actor on its new tile's spot.
    watch.ExpectStores({{one + kEntPixelX, 4, 11 * kTileUnits + kActorOffsetX},
                        {one + kEntPixelY, 4, 21 * kTileUnits + kActorOffsetY}});
    // Slot 0 never, slot 2 has no saved y, slot 3 is empty.
    ExpectCallsTo(kMove, {{one, 11, 21, 1}});
    ExpectCallsTo(kStep77E, {{}});
    EXPECT_EQ(Peek32(TileAt(11, 21) + kTrOccupant), one) << "moved onto its saved tile";
    EXPECT_EQ(S16(ActorData(1) + kDataHistory), 11) << "its history restarted there";
    EXPECT_EQ(OrderOf({kMove, kStep77E}).back(), kStep77E);
    // The real pixel set-up follows the move: the actor's spot on its new tile.
    EXPECT_EQ(Peek32(one + kEntPixelX), 11 * kTileUnits + kActorOffsetX);
    EXPECT_EQ(Peek32(one + kEntPixelY), 21 * kTileUnits + kActorOffsetY);

    // Either coordinate at -1 keeps a member where it is; the last slot moves.
    const u32 three = PartyEntity(3);
    SetMs16(0xCCEC + 4 * 1, 0xFFFF); // x -1
    SetMs16(0xCCEE + 4 * 2, 24);     // y back, x 12
    SetMs16(0xCCEC + 4 * 2, 0xFFFF);
    SetMs16(0xCCEE + 4 * 3, 0xFFFE); // -2 is a coordinate like any other
    ForgetCalls();
    fentest::MemoryWatch again = WatchMemory();
    Call(RestorePartyPositions_routine, {});
    again.ExpectStores(
        {{three + kEntPixelX, 4, 13 * kTileUnits + kActorOffsetX},
         {three + kEntPixelY, 4, static_cast<u32>(-2 * static_cast<s32>(kTileUnits)) + kActorOffsetY}});
    ExpectCallsTo(kMove, {{three, 13, 0xFFFFFFFE, 1}});

    ForgetCalls();
    SetMs8(0xCD0C, 0xFF);
    SetMs8(0xCD0D, 6);
    SetMs8(0xCD0E, 0x0B); // passed on unchanged
    SetMs8(0xCD0F, 7);    // the last slot's
    Free(two);
    fentest::MemoryWatch turned = WatchMemory();
    Call(RestorePartyDirections_routine, {});
    turned.ExpectStores({}); // each direction through the setter
    ExpectCallsTo(kSetDir, {{leader, 4}, {one, 6}, {three, 7}});
    EXPECT_EQ(Peek8(ActorData(0) + kDataDirection), 4u);
    EXPECT_EQ(Peek8(ActorData(1) + kDataDirection), 6u);
    EXPECT_EQ(Peek8(one + kEntFacingRequest), 6u) << "shown facing it";
    PartyEntity(2);
    ForgetCalls();
    Call(RestorePartyDirections_routine, {});
    ExpectCallsTo(kSetDir, {{leader, 4}, {one, 6}, {two, 0x0B}, {three, 7}});
    EXPECT_EQ(Peek8(ActorData(2) + kDataDirection), 3u) << "0x0B kept to a direction";
}

TEST_F(PartySetupTest, PointsBonusToTheListedMembers) {
    // Members 0 and 2 hold the record of id 68 (in use, not fixed), member 1 does not.
    const u32 a = PartyEntity(0), b = PartyEntity(2);
    PartyEntity(1);
    for (u32 slot : {0u, 2u}) {
        Put8(ActorData(slot) + kDataHeldItem + kGameRecFlags, 1);
        Put16(ActorData(slot) + kDataHeldItem + kGameRecId, 68);
        NameActor(slot);
    }
    Plant32(0x0230F80C, kModeStatePointerWord);
    shown = {a, b};
    Plant32(0x022EFAE4, 0x2000);
    for (s32 bonus : {0, -3, -32768}) {
        SetMs16(0x2000, static_cast<u32>(bonus));
        CallChanging(PartyPointsBonusAtSetup_routine, {}, {}); // no bonus, nothing at all
        EXPECT_TRUE(OrderOf({kCollect, kAddPoints}).empty()) << bonus;
    }
    SetMs16(0x2000, 7);
    Put16(ActorData(0) + kDataValue0E, 5);
    fentest::MemoryWatch watch = WatchMemory();
    Call(PartyPointsBonusAtSetup_routine, {});
    watch.ExpectStores({}); // the points are the adder's, the lines the log's
    // The list is collected into the routine's frame, below the SP it was entered with.
    ASSERT_EQ(CallsTo(kCollect).size(), 1u);
    const u32 list = CallsTo(kCollect)[0].r0;
    EXPECT_LT(list, kStackTop);
    EXPECT_GE(list, kStackTop - 0x40);
    ExpectCallsTo(kCollect, {{list, 68}});
    ExpectCallsTo(kAddPoints, {{a, 7, 0}, {b, 7, 0}});
    // Each listed member's value +0x0E raised by 7 with its message, named.
    EXPECT_EQ(S16(ActorData(0) + kDataValue0E), 12);
    EXPECT_EQ(S16(ActorData(2) + kDataValue0E), 7);
    EXPECT_EQ(S16(ActorData(1) + kDataValue0E), 0);
    EXPECT_EQ(Lines(), (std::vector<std::pair<u32, u32>>{{a, kChanged}, {b, kChanged}}));
    EXPECT_EQ(SlotText(kLogSecond, 0), ActorName(2)) << "the last one named";
    // A bonus of 1, the least that counts, is given all the same.
    ForgetCalls();
    SetMs16(0x2000, 1);
    Call(PartyPointsBonusAtSetup_routine, {});
    EXPECT_EQ(Arg(kAddPoints, 0), (std::vector<u32>{a, b}));
    EXPECT_EQ(Arg(kAddPoints, 1), (std::vector<u32>{1, 1}));
    EXPECT_EQ(S16(ActorData(0) + kDataValue0E), 13);
    EXPECT_EQ(S16(ActorData(2) + kDataValue0E), 8);
}

TEST_F(PartySetupTest, SecondListClearedRaisesTheEndFlag) {
    const u32 last = SecondActor(4), counted = SecondActor(9), ignored = SecondActor(12);
    for (u32 slot = 5; slot < 20; slot++)
        if (slot != 9 && slot != 12) Free(Actor(slot));
    Put8(ActorData(12) + kDataByte08, 1);
    Put8(ActorData(9) + kDataKeep, 1); // the byte after +0x08 is not it
    SetMs8(0x40CA, 2);

    // Kinds up to 5 are not removals that count; the class decides the rest.
    struct Case {
        u32 kind, cls, flag, flag6Before;
        bool counted;
        u32 flag6, waits, tune;
    };
    const Case cases[] = {
        {5, 2, 0, 0, false, 0, 0, 0}, {6, 2, 0, 0, true, 0, 0, 0},  {0xFFFFFFFF, 2, 0, 0, false, 1, 1, kClearedTune},
        {6, 2, 1, 0, false, 1, 1, 0}, {6, 1, 0, 0, false, 0, 0, 0}, {6, 3, 0, 1, false, 1, 0, kClearedTune},
        {6, 0, 1, 1, false, 1, 0, 0},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        SetMs8(0x40CA, c.cls);
        SetMs8(kMsRestoredNoTurns, c.flag6Before);
        SetMs16(kTrackOffset, 0);
        Plant32(counted + kEntKind, c.counted ? kKindActor : kKindFree);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SecondListClearedCheck_routine, {last, c.kind, c.flag});
        // Its own one store: the end flag, once the list is found cleared;
        // then the tune through the table's pair setter.
        std::vector<fentest::BusStore> stores;
        if (c.waits) stores.push_back({Ms(kMsRestoredNoTurns), 1, 1});
        if (c.tune) {
            stores.push_back({Ms(kTrackOffset), 2, c.tune});
            stores.push_back({Ms(kTrackOffset - 6), 2, 0});
        }
        watch.ExpectStores(stores);
        EXPECT_EQ(Ms8(kMsRestoredNoTurns), c.flag6) << c.kind << " " << c.cls;
        ExpectCallsTo(kBoxWait, std::vector<fentest::ArgList>(c.waits, {100}));
        EXPECT_EQ(Tune(), c.tune);
    }
    (void)ignored;

    // The only counted entity in the last slot of the list keeps the mode
    // going; the pool word's low halfword is the tune.
    Free(counted);
    const u32 inLast = SecondActor(19);
    Plant32(0x022EF8A0, 0xABCD0000 | kClearedTune);
    SetMs8(0x40CA, 2);
    SetMs8(kMsRestoredNoTurns, 0);
    Call(SecondListClearedCheck_routine, {last, 6, 0});
    EXPECT_EQ(Ms8(kMsRestoredNoTurns), 0u) << "slot 19 counted";
    Free(inLast);
    SetMs16(kTrackOffset, 0);
    Call(SecondListClearedCheck_routine, {last, 6, 0});
    EXPECT_EQ(Ms8(kMsRestoredNoTurns), 1u);
    EXPECT_EQ(Tune(), kClearedTune);
}

TEST_F(PartySetupTest, FacingAndThirdListTurn) {
    const u32 a = PartyEntity(0), b = SecondActor(5), c = SecondActor(6), gone = SecondActor(7);
    Place(a, 10, 10);
    const struct {
        s32 x, y;
        u32 dir;
    } cases[] = {{10, 12, 0}, {11, 11, 1}, {12, 10, 2}, {13, 5, 3}, {10, 2, 4}, {9, 9, 5}, {0, 10, 6}, {8, 11, 7}};
    for (const auto& k : cases) {
        Place(b, k.x, k.y);
        fentest::MemoryWatch watch = WatchMemory();
        Call(FaceEntityToward_routine, {a, b});
        watch.ExpectStores({}); // the direction is the setter's
    }
    ExpectCallsTo(kSetDir, {{a, 0}, {a, 1}, {a, 2}, {a, 3}, {a, 4}, {a, 5}, {a, 6}, {a, 7}});

    ForgetCalls();
    Free(gone);
    for (u32 k = 0; k < kThirdListSlots; k++) ThirdList(k, 0);
    ThirdList(0, b), ThirdList(3, gone), ThirdList(4, c), ThirdList(19, a);
    // The entity byte test turns down c, whose byte +0xBC is 7.
    Put8(ActorData(6) + kDataByteBC, 7);
    Place(b, 4, 4);
    fentest::MemoryWatch watch = WatchMemory();
    Call(TurnThirdListEntities_routine, {6});
    watch.ExpectStores({});
    ExpectCallsTo(kTurnTest, {{b}, {c}, {a}});
    EXPECT_EQ(OrderOf({kTurnTest, kSetDir, kFront}),
              (std::vector<u32>{kTurnTest, kSetDir, kFront, kTurnTest, kTurnTest, kSetDir, kFront}));
    ExpectCallsTo(kSetDir, {{b, 6}, {a, 6}});
    ExpectCallsTo(kFront, {{b}, {a}});
    // Facing left, each looks at the tile on its left.
    EXPECT_EQ(S16(ActorData(5) + kDataFrontX), 3);
    EXPECT_EQ(S16(ActorData(5) + kDataFrontY), 4);
    EXPECT_EQ(S16(ActorData(0) + kDataFrontX), 9);
}

TEST_F(PartySetupTest, EffectOnThePartyOrOneEntity) {
    const u32 leader = Leader(0);
    const u32 two = PartyEntity(2), three = PartyEntity(3);
    Free(Actor(1));
    Plant32(Ms(kMsEntityPtrTable) + 4, Actor(1)); // a record whose kind word is 0
    PartyEntity(4);                               // the slot after the party's four: never listed
    struct Seen {
        std::vector<u32> list;
        std::vector<u8> instance;
    };
    std::vector<Seen> seen;
    auto record = [this, &seen](u32 listAddress, u32 instance) {
        Seen s;
        for (u32 i = 0; i < 5; i++) s.list.push_back(Peek32(listAddress + 4 * i));
        s.instance = Bytes(instance, 8);
        seen.push_back(s);
    };
    Ov29Fake(kAnnounce, [&record](u32* r) { record(r[3], r[1]); });
    Ov29Fake(kDispatch, [&record](u32* r) { record(r[0], r[2]); });
    // The view follows the leader already; a message still being read (the
    // row countdown at 180) keeps the box wait for one frame.
    SetMs32(kMsFollowed, leader);
    Put16(kLogSecond + kSsCountdown, 180);
    onFrame = [this] { Put16(kLogSecond + kSsCountdown, Peek16(kLogSecond + kSsCountdown) - 1); };

    // The list and the instance are built on a stack that holds no zeros.
    PlantDistinct(kStackTop - 0x200, 0x200);
    fentest::MemoryWatch watch = WatchMemory();
    Call(UseDefOnParty_routine, {0x123, 0, 0x4567});
    watch.ExpectStores({}); // the list and the instance are on its stack
    // One list and one instance, both in the routine's frame, go to the announcement and the dispatch.
    ASSERT_EQ(CallsTo(kAnnounce).size(), 1u);
    const u32 instance = CallsTo(kAnnounce)[0].r1, targets = CallsTo(kAnnounce)[0].r3;
    for (u32 at : {instance, targets}) {
        EXPECT_LT(at, kStackTop);
        EXPECT_GE(at, kStackTop - 0x60);
    }
    ExpectCallsTo(kAnnounce, {{0x123, instance, 0, targets, 0, 1}});
    ExpectCallsTo(kDispatch, {{targets, 0x123, instance, 0, 0}});
    // The instance field by field, as wide as its fields: its count byte
    // and the byte after it each alone.
    constexpr u32 kInstanceWidths[8] = {1, 0, 2, 0, 2, 0, 1, 1};
    for (const fentest::BusStore& st : watch.StackStores()) {
        if (st.address >= instance && st.address < instance + 8) {
            EXPECT_EQ(st.width, kInstanceWidths[st.address - instance]) << "+" << st.address - instance;
        }
    }
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& s : seen) {
        EXPECT_EQ(std::vector<u32>(s.list.begin(), s.list.begin() + 4), (std::vector<u32>{leader, two, three, 0}));
        EXPECT_EQ(s.instance[0], 1u);
        EXPECT_EQ(s.instance[2] | s.instance[3] << 8, 0u);
        EXPECT_EQ(s.instance[4] | s.instance[5] << 8, 0x4567u);
        EXPECT_EQ(s.instance[6], 1u);
        EXPECT_EQ(s.instance[7], 0u);
    }
    EXPECT_EQ(OrderOf({kAnnounce, kEffectsDone, kDispatch, kPanels, kReset10, kBoxWait, kRows, kFocus}),
              (std::vector<u32>{kAnnounce, kEffectsDone, kDispatch, kPanels, kReset10, kBoxWait, kRows, kFocus}));
    EXPECT_EQ(WaitedGroups(), std::vector<u32>{1}) << "the effects of group 1";
    EXPECT_EQ(Arg(kWait, 0), std::vector<u32>{10}) << "one frame of the box wait, tag 10";
    ExpectCallsTo(kEffectsDone, {{1}});
    ExpectCallsTo(kPanels, {{}});
    ExpectCallsTo(kBoxWait, {{10}});
    ExpectCallsTo(kRows, {{0}});
    ExpectCallsTo(kFocus, {{leader, 1, 1}});
    EXPECT_EQ(Ms32(kMsFollowed), leader);
    onFrame = nullptr;

    // Four members: no end word after them; one given entity: no existence test.
    seen.clear();
    PartyEntity(1);
    PlantDistinct(kStackTop - 0x200, 0x200);
    Call(UseDefOnParty_routine, {0x123, 0, 1});
    EXPECT_EQ(std::vector<u32>(seen[0].list.begin(), seen[0].list.begin() + 4),
              (std::vector<u32>{leader, Actor(1), two, three}));
    EXPECT_NE(seen[0].list[4], 0u) << "no end word after four";
    EXPECT_NE(seen[0].list[4], Actor(4)) << "nor the slot after them";
    // A null slot between members is none, whatever lies near address 0.
    seen.clear();
    EmptySlot(1);
    Plant32(0, 0x5A5A0001);
    PlantDistinct(kStackTop - 0x200, 0x200);
    Call(UseDefOnParty_routine, {0x123, 0, 1});
    EXPECT_EQ(std::vector<u32>(seen[0].list.begin(), seen[0].list.begin() + 4),
              (std::vector<u32>{leader, two, three, 0}));
    seen.clear();
    const u32 ghost = SecondActor(8);
    Free(ghost);
    PlantDistinct(kStackTop - 0x200, 0x200);
    Call(UseDefOnParty_routine, {0x123, ghost, 1});
    EXPECT_EQ(std::vector<u32>(seen[0].list.begin(), seen[0].list.begin() + 2), (std::vector<u32>{ghost, 0}));

    // No member at all: an empty list, and both still run.
    seen.clear();
    for (u32 slot = 0; slot < 4; slot++) EmptySlot(slot);
    PlantDistinct(kStackTop - 0x200, 0x200);
    Call(UseDefOnParty_routine, {0x123, 0, 1});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].list[0], 0u);
}

} // namespace
} // namespace party_setup_test
