// The leader's area watch over a planted grid of open floor with a marked
// area, a watcher of the leader's group and the settlement routines run for
// real: the flags it records, the greeting on entering, the watcher brought
// beside the leader, the outcomes on leaving; and the watcher search and the
// counters. The status, tile-entry, animation, effect-wait and message-log
// routines run for real, and so do the message boxes (message_boxes.h) and
// the warp that brings the watcher over.
#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/effect_waits.h"
#include "game/overlays/ov29/tests/message_boxes.h"
#include "game/overlays/ov29/tests/party_area_fixture.h"

namespace area_watch_test {
namespace {
using namespace party_area_fixture;

constexpr u32 kChoose = ChooseIdByEvenTest_routine.address, kPlace = NeighbourTileTestE_routine.address,
              kWarp = WarpEntityToRandomTile_routine.address, kTurnLeader = SetEntityAnimAndDirection_routine.address,
              kTurn = SetEntityAnimation_routine.address, kBox = OpenMessageBoxA_routine.address,
              kQuestion = ShowMessageBoxById_routine.address, kCondition = LeaderHasCondition_routine.address,
              kSound = PlaySoundId_routine.address;
constexpr u32 kSoundRequest = 0x02001140;   // behind the sound entry's far-call word
constexpr u32 kGridKindAnswer = 0x0224F100; // behind CallWithGridKindTable's word
constexpr u32 kWarpEnd = 0x0224F110;
constexpr u32 kEntering = 0x901, kLeaving = 0x902, kSpeaker = 0x3F0, kGroup = 3;
constexpr u32 kCancelMessage = 0x903, kPaidMessage = 0x904;

class AreaWatchTest : public PartyAreaTest,
                      public ov29conditions::WithConditions<AreaWatchTest>,
                      public ov29waits::WithEffectWaits<AreaWatchTest>,
                      public ov29colours::WithGridColours<AreaWatchTest>,
                      public ov29boxes::WithMessageBoxes<AreaWatchTest> {
protected:
    void SetUp() override {
        PartyAreaTest::SetUp();
        PlainAreaScene();
        UseEffectWaits();
        UseMessageLog();
        Plant32(0x022F6700, kEntering);
        Plant32(0x022F6708, kLeaving);
        Plant32(0x022F6E10, kCancelMessage);
        Plant32(0x022F6CA8, kPaidMessage);
        for (u32 pool : {0x022F6E14u, 0x022F6CA4u}) Plant32(pool, kGameStateCell);
        PlantGameRecs({});
        // Open floor; the marked area: x 5..12, y 5..12.
        Fill(Ms(kMsTiles), kGridRows * kTileRowBytes, 0);
        for (s32 y = 0; y < 32; y++)
            for (s32 x = 0; x < 56; x++) Put16(TileAt(x, y), kTerrainOpen | (InArea(x, y) ? 0x20 : 0));
        leader = Leader(0);
        Place(leader, 8, 8);
        Put8(leader + 0x25, kGroup);
        watcher = SecondActor(6);
        Put8(ActorData(6) + kDataKeep, 1);
        Put8(watcher + 0x25, kGroup);
        Place(watcher, 9, 8);
        for (u32 slot = 4; slot < 20; slot++)
            if (slot != 6) Free(Actor(slot));
        shown = {leader, watcher};
        // The status test's effect check (entity, 0) for real: no state makes
        // an effect target, so nothing keeps an entity from acting.
        UseEffectTargetStates({});
        Ov29Through(EffectTargetCheck_routine.address, &EffectTargetCheck, [](u32* r) { EXPECT_EQ(r[1], 0u); });
        // The grid kind's answer behind CallWithGridKindTable's word: no override.
        Plant32(0x02336220, kGridKindAnswer);
        Ov29Returns(kGridKindAnswer, 0);
        // The speaker's id from the floor's parity: both ids are the speaker here.
        Plant32(0x022F7404, kSpeaker), Plant32(0x022F7408, kSpeaker);
        Ov29Through(kChoose, &ChooseIdByEvenTest);
        // The boxes and the question run for real over the box's doubled
        // allocation, print and wait (message_boxes.h), each recorded with
        // its speaker; the question's box answers `answer`.
        UseGameHeap();
        UseMessageBoxes();
        UseBoxPortrait();
        Ov29Through(kBox, &OpenMessageBoxA, [this](u32* r) { boxes.push_back({r[1], Peek16(r[0]), r[2]}); });
        Ov29Through(kQuestion, &ShowMessageBoxById, [this](u32*) { boxAnswer = answer; });
        // The candidate tiles the entry test is asked about, in order.
        Ov29Through(kPlace, &NeighbourTileTestE, [this](u32* r) {
            EXPECT_EQ(r[0], watcher) << "the watcher's own entry test";
            placeAsked.push_back({static_cast<s16>(Peek16(r[1])), static_cast<s16>(Peek16(r[1] + 2))});
        });
        // WarpEntityToRandomTile (user, target, mode, position) for real,
        // recorded: every grid kind allows warps; the view's redraw after
        // the move and the ROM routine that ends a warp (entity, 0, 1)
        // behind its veneer's word answer by their contracts.
        UseFixedKindTable(1);
        UseCreatureNames();
        // A box waits for the log's rows to go idle; the row display runs on
        // the mode's display task, which the test has not: each frame stands
        // for it showing every line the log has kept (the warp's among them).
        onFrame = [this] {
            Put16(kSecondState + kSsRead, Peek16(kSecondState + kSsWrite));
            Plant32(kSecondState + kSsRowState, kRowsIdle);
        };
        Ov29Fake(UpdateViewDisplay_routine.address, [](u32* r) { EXPECT_EQ(r[0], 1u); });
        // The warp's effect on its target (entity, effect id): not
        // translated, no effect handle.
        Ov29Fake(PlayEntityEffect_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], watcher);
            return 0xFFFFFFFFu;
        });
        Plant32(0x02321248, kWarpEnd);
        Ov29Fake(kWarpEnd, [](u32* r) {
            EXPECT_EQ(r[1], 0u);
            EXPECT_EQ(r[2], 1u);
        });
        Ov29Through(kWarp, &WarpEntityToRandomTile, [this](u32* r) {
            warped.push_back({r[0], r[1], r[2], static_cast<s16>(Peek16(r[3])), static_cast<s16>(Peek16(r[3] + 2))});
        });
        // The turns, recorded in order; they run for real.
        Ov29Through(kTurn, &SetEntityAnimation);
        Ov29Through(kTurnLeader, &SetEntityAnimAndDirection);
        // The routine EntityShownCheck1 continues at with (entity, 1).
        Plant32(0x022FFF58, kShownLevel);
        Fake(kShownLevel, [](u32* r) { EXPECT_EQ(r[1], 1u); });
        Ov29Through(kSound, &PlaySoundId);
        Plant32(0x02017C7C, kSoundRequest);
        Spy(kSoundRequest);
        // The leader's condition test asks EntityHasConditionB (leader, bit): none held.
        Ov29Through(kCondition, &LeaderHasCondition);
        RealConditionB(none);
        RealCondition(none);
        Plant32(0x0200ED80, 0x02001100); // the slot word's setter behind GameSlotWordCall
        Spy(0x02001100);
    }
    void Amounts(s32 bc, s32 c0, s32 c4) {
        SetMs32(kMsWord7BC, static_cast<u32>(bc));
        SetMs32(kMsWord7C0, static_cast<u32>(c0));
        SetMs32(kMsWord7C4, static_cast<u32>(c4));
    }
    void Run(u32 force = 0) { Call(LeaderEventSequence_routine, {force}); }
    static bool InArea(s32 x, s32 y) { return x >= 5 && x <= 12 && y >= 5 && y <= 12; }
    // The tile as a wall, which no entity may enter (terrain code 0).
    void Wall(s32 x, s32 y) { Put16(TileAt(x, y), InArea(x, y) ? 0x20 : 0); }
    // Status +0xBD 4 keeps `entity` from acting or being acted on.
    void CannotAct(u32 entity, bool cannot = true) {
        Put8(Peek32(entity + kEntData) + kDataStatusBD, cannot ? 4 : 0);
    }
    // The text ids logged since the last call, all about the leader.
    std::vector<u32> Logged() {
        std::vector<u32> out;
        for (const auto& l : TakeLogged()) {
            EXPECT_EQ(l.key, leader);
            out.push_back(static_cast<u32>(std::stoul(l.text.substr(1))));
        }
        return out;
    }
    static constexpr u32 kShownLevel = 0x02232100;
    struct Box {
        u32 message, speaker, third;
        bool operator==(const Box&) const = default;
    };
    struct Warp {
        u32 user, target, mode;
        s32 x, y;
        bool operator==(const Warp&) const = default;
    };
    // A kept watcher of the group in the third list's first slot, just past
    // the second list's 16.
    u32 ThirdListWatcher() {
        const u32 e = SecondActor(20);
        Put8(ActorData(20) + kDataKeep, 1);
        Put8(e + 0x25, kGroup);
        ThirdList(0, e);
        return e;
    }
    u32 leader = 0, watcher = 0, answer = 1;
    Set none;
    std::vector<Box> boxes;
    std::vector<std::pair<s32, s32>> placeAsked;
    std::vector<Warp> warped;
};

TEST_F(AreaWatchTest, OnlyTheFlagsWhileNothingIsOpen) {
    const struct {
        u32 closed;
        s32 c4;
        s32 x;
        u32 on;
    } cases[] = {{0, 0, 8, 1}, {1, 40, 8, 1}, {0, 0, 20, 0}, {1, 40, 20, 0}};
    for (const auto& c : cases) {
        ForgetCalls();
        SetMs8(kMsByte7C8, 1 - c.on);
        SetMs8(kMsExtraFloorEnd, c.closed);
        Amounts(0, 0, c.c4);
        Place(leader, c.x, 8);
        // The two flags alone, each a byte.
        CallChanging(LeaderEventSequence_routine, {1},
                     {fentest::At8(Ms(kMsByte7C8), c.on), fentest::At8(Ms(kMsByte7C9), c.on)});
        EXPECT_TRUE(boxes.empty()) << c.closed << " " << c.c4;
        EXPECT_TRUE(CallsTo(kQuestion).empty());
        EXPECT_TRUE(CallsTo(kTurn).empty());
    }
    // Nothing at all once the mode is ending.
    SetMs8(kMsTurnsBlocked, 1);
    SetMs8(kMsByte7C8, 0);
    Place(leader, 8, 8);
    CallChanging(LeaderEventSequence_routine, {1}, {});
}

TEST_F(AreaWatchTest, HiddenLeaderClearsTheFlags) {
    Amounts(0, 0, 10);
    Put8(ActorData(0) + kDataHidden, 1);
    SetMs32(kMsWord1A238, 12);
    SetMs8(kMsByte7C8, 1);
    SetMs8(kMsByte7C9, 1);
    SetMs8(kMsByte7C9 + 1, 0x5A);
    // Both flags cleared, each a byte (the effects' wait clears their slots).
    fentest::MemoryWatch watch = WatchMemory();
    Run();
    watch.ExpectChangesWithin({{Ms(kMsByte7C8 - 4), Ms(kMsByte7C9 + 4)}},
                              {fentest::At8(Ms(kMsByte7C8), 0), fentest::At8(Ms(kMsByte7C9), 0)});
    // On a marked tile it waits for the effects of group 0.
    EXPECT_EQ(WaitedGroups(), std::vector<u32>{0});
    EXPECT_EQ(Ms32(kMsWord1A238), 0u);
    ForgetCalls();
    SetMs32(kMsWord1A238, 12);
    Place(leader, 20, 20);
    CallChanging(LeaderEventSequence_routine, {0},
                 {fentest::At8(Ms(kMsByte7C8), 0), fentest::At8(Ms(kMsByte7C9), 0)});
    EXPECT_TRUE(WaitedGroups().empty());
    EXPECT_EQ(Ms32(kMsWord1A238), 12u);
}

TEST_F(AreaWatchTest, EnteringGreetsWhenAWatcherOfTheGroupIsAbout) {
    Amounts(0, 0, 10);
    struct Case {
        u32 leaderGroup, watcherGroup, role;
        bool acts, greeted;
    };
    // Group bytes past 0x7F match their own value only.
    const Case cases[] = {{kGroup, kGroup, 1, true, true},  {kGroup, kGroup + 1, 1, true, false},
                          {kGroup, kGroup, 2, true, false}, {kGroup, kGroup, 1, false, false},
                          {0x83, 0x83, 1, true, true},      {0x83, kGroup, 1, true, false}};
    // The presence test (entity) runs for real, recorded: it is asked first
    // about every slot of the second list by the slot's own word, in order.
    constexpr u32 kPresent = 0x022F62A8;
    Ov29Through(kPresent, &EntityExists);
    std::vector<u32> slots;
    for (u32 i = 0; i < kSecondListSlots; i++) slots.push_back(Peek32(Ms(kMsSecondListPtrs) + 4 * i));
    for (const Case& c : cases) {
        ForgetCalls();
        boxes.clear();
        SetMs8(kMsByte7C8, 0);
        Put8(leader + 0x25, c.leaderGroup);
        Put8(watcher + 0x25, c.watcherGroup);
        Put8(ActorData(6) + kDataKeep, c.role);
        CannotAct(watcher, !c.acts);
        Put8(watcher + kEntFacingRequest, 0);
        Run();
        EXPECT_EQ(Ms8(kMsByte7C8), 1u);
        const std::vector<u32> present = Arg(kPresent, 0);
        ASSERT_GE(present.size(), slots.size());
        EXPECT_EQ(std::vector<u32>(present.begin(), present.begin() + slots.size()), slots);
        if (!c.greeted) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_TRUE(CallsTo(kTurn).empty());
            continue;
        }
        EXPECT_EQ(boxes, (std::vector<Box>{{kEntering, kSpeaker, 1}}));
        EXPECT_FALSE(boxPrints.empty()) << "printed";
        EXPECT_TRUE(NoBoxOpen()) << "the box closed again";
        // (the watcher, the direction toward the leader).
        ExpectCallsTo(kTurn, {{watcher, 6}});
        EXPECT_EQ(Peek8(watcher + kEntFacingRequest), 6u) << "the watcher at (9, 8) faces left to the leader";
        EXPECT_EQ(Peek8(watcher + kEntAnimRequest), 7u) << "in the animation its statuses ask for";
    }
    // A watcher of the group in the last slot of the second list greets too.
    Put8(leader + 0x25, kGroup);
    Free(watcher);
    const u32 last = SecondActor(19);
    Put8(ActorData(19) + kDataKeep, 1);
    Put8(last + 0x25, kGroup);
    Place(last, 9, 9);
    shown.insert(last);
    ForgetCalls();
    boxes.clear();
    SetMs8(kMsByte7C8, 0);
    Run();
    EXPECT_EQ(boxes, (std::vector<Box>{{kEntering, kSpeaker, 1}}));
    EXPECT_EQ(Arg(kTurn, 0), std::vector<u32>{last});
    Free(last);
    // One in the third list's first slot, in sight: no greeting.
    const u32 third = ThirdListWatcher();
    Place(third, 9, 9);
    shown.insert(third);
    ForgetCalls();
    boxes.clear();
    SetMs8(kMsByte7C8, 0);
    Run();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(CallsTo(kTurn).empty());
    Free(third);
    Plant32(watcher + kEntKind, kKindActor);
    // Staying inside, or outside without having left: nothing.
    Put8(watcher + 0x25, kGroup);
    Put8(ActorData(6) + kDataKeep, 1);
    CannotAct(watcher, false);
    for (s32 x : {8, 20}) {
        ForgetCalls();
        boxes.clear();
        SetMs8(kMsByte7C8, x == 8 ? 1 : 0);
        Place(leader, x, 8);
        Run();
        EXPECT_TRUE(boxes.empty()) << x;
        EXPECT_TRUE(CallsTo(kQuestion).empty()) << x;
    }
}

TEST_F(AreaWatchTest, LeavingWithNothingOwedSaysGoodbye) {
    Amounts(50, 0, 50);
    SetMs8(kMsByte7C8, 1);
    Place(leader, 13, 8);
    Run();
    EXPECT_EQ(boxes, (std::vector<Box>{{kLeaving, kSpeaker, 1}}));
    EXPECT_TRUE(CallsTo(kQuestion).empty());
    EXPECT_TRUE(CallsTo(kWarp).empty());
    ExpectCallsTo(kTurn, {{watcher, 2}}); // from (9, 8) right, to the leader on (13, 8)
    EXPECT_EQ(Ms8(kMsExtraFloorEnd), 0u);

    // Forced outside the area without having left: the same branch, no goodbye.
    ForgetCalls();
    boxes.clear();
    SetMs8(kMsByte7C8, 0);
    Run(1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(CallsTo(kCondition).size(), 1u) << "the payment routine asked";
}

TEST_F(AreaWatchTest, WatcherBroughtBesideTheLeaderAndPaid) {
    Amounts(50, 0, 80);
    // A group past 0x7F: the watcher is found by its own value all the same.
    Put8(leader + 0x25, 0x83), Put8(watcher + 0x25, 0x83);
    Plant32(kGameState + gamestate::kSlotWords, 1000);
    SetMs8(kMsByte7C8, 1);
    Place(leader, 13, 8);
    Place(watcher, 20, 20);
    // Before it in the list, one of the group that keeps no watch: passed over.
    const u32 other = SecondActor(5);
    Put8(ActorData(5) + kDataKeep, 0);
    Put8(other + 0x25, 0x83);
    Place(other, 30, 20);
    // The first candidate, (12, 7), cannot take an entity; the next two are
    // walls; the fourth, (13, 7), is free.
    Put8(TileAt(12, 7) + 7, 255);
    Wall(12, 8), Wall(12, 9);
    Run();
    EXPECT_EQ(placeAsked, (std::vector<std::pair<s32, s32>>{{12, 8}, {12, 9}, {13, 7}}));
    EXPECT_EQ(warped, (std::vector<Warp>{{leader, watcher, 3, 13, 7}}));
    EXPECT_EQ((std::pair<u32, u32>{Peek16(watcher + kEntTileX), Peek16(watcher + kEntTileY)}),
              (std::pair<u32, u32>{13, 7}))
        << "warped to the free tile";
    ASSERT_EQ(CallsTo(kTurnLeader).size(), 1u);
    EXPECT_EQ(CallsTo(kTurnLeader)[0].r0, leader);
    ExpectCallsTo(kTurnLeader, {{leader, 4}}); // (entity, direction)
    EXPECT_EQ(Peek8(ActorData(0) + kDataDirection), 4u) << "(13, 8) to the watcher at (13, 7): up";
    // After the warp's own turns, the watcher at (13, 7) turned down, toward
    // the leader.
    const auto turns = CallsTo(kTurn);
    ASSERT_FALSE(turns.empty());
    EXPECT_EQ((std::vector<u32>{turns.back().r0, turns.back().r1}), (std::vector<u32>{watcher, 0}));
    EXPECT_EQ(CallsTo(kQuestion).size(), 1u);
    EXPECT_EQ(SecondWord(0xCC0, 0), 30u) << "the amount owed in the question";
    EXPECT_EQ(Arg(0x02001100, 0), std::vector<u32>{970});
    EXPECT_EQ(Ms32(kMsWord7C4), 50u);
    EXPECT_EQ(boxes, (std::vector<Box>{{kPaidMessage, kSpeaker, 1}, {kLeaving, kSpeaker, 1}}));
}

// Beside already: not moved; no free neighbour: not moved, the dialogue still
// runs. (Every tile around the leader a wall, the leader on its own.)
TEST_F(AreaWatchTest, WatcherBesideOrBoxedInIsNotMoved) {
    Plant32(kGameState + gamestate::kSlotWords, 1000);
    Place(leader, 13, 8);
    Put8(TileAt(12, 7) + 7, 255); // no entity may stand there
    Plant32(TileAt(13, 8) + kTrOccupant, leader);
    for (s32 y = 7; y <= 9; y++)
        for (s32 x = 12; x <= 14; x++)
            if (x != 13 || y != 8) Wall(x, y);
    // Beside is at most one column and one row away, either way; two in
    // either is not.
    // Each row with the leader's direction toward the watcher and the
    // watcher's toward the leader (by the signs of the offset).
    MainThrough(IntAbs_routine.address, &IntAbs);
    const struct {
        s32 x, y;
        bool beside;
        u32 toWatcher, toLeader;
    } watchers[] = {{14, 9, true, 1, 5},   {12, 7, true, 5, 1},  {15, 9, false, 1, 5},
                    {13, 10, false, 0, 4}, {11, 8, false, 6, 2}, {30, 9, false, 1, 5}};
    for (const auto& w : watchers) {
        const s32 wx = w.x;
        ForgetCalls();
        boxes.clear();
        placeAsked.clear();
        warped.clear();
        Amounts(50, 0, 80);
        SetMs8(kMsByte7C8, 1);
        Place(watcher, wx, w.y);
        Run();
        EXPECT_TRUE(warped.empty()) << wx << "," << w.y;
        EXPECT_EQ(placeAsked.size(), w.beside ? 0u : 8u) << wx << "," << w.y;
        EXPECT_EQ(boxes.back(), (Box{kLeaving, kSpeaker, 1})) << wx << "," << w.y;
        // Not moved, they still turn to each other; the watcher again for the goodbye.
        ExpectCallsTo(kTurnLeader, {{leader, w.toWatcher}});
        ExpectCallsTo(kTurn, {{watcher, w.toLeader}, {watcher, w.toLeader}});
        // Leader minus watcher, x then (only when x is beside) y: the other
        // order gives the same absolute value, only the arguments show it.
        std::vector<fentest::ArgList> abs{{static_cast<u32>(13 - wx)}};
        if (wx >= 12 && wx <= 14) abs.push_back({static_cast<u32>(8 - w.y)});
        ExpectCallsTo(IntAbs_routine, abs);
    }
}

TEST_F(AreaWatchTest, UnsettledLeavingCancels) {
    struct Case {
        const char* what;
        s32 bc, c4;
        u32 answer;
        bool leaderActs, watcherAbout, cancelled;
    };
    const Case cases[] = {
        {"declined", 50, 80, 2, true, true, true},
        {"leader cannot act", 50, 80, 1, false, true, true},
        {"no watcher", 50, 80, 1, true, false, true},
        {"no watcher, nothing unpaid", 50, 50, 1, true, false, false},
        // Whole words past a halfword.
        {"no watcher, 0x10000 against 0xFFFF", 0xFFFF, 0x10000, 1, true, false, true},
        {"no watcher, 0x20000 against 0x20000", 0x20000, 0x20000, 1, true, false, false},
        // Signed words: 5 is above -1, -1 below 0.
        {"no watcher, 5 against -1", -1, 5, 1, true, false, true},
        {"no watcher, -1 against 0", 0, -1, 1, true, false, false},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        boxes.clear();
        Amounts(c.bc, c.c4 == c.bc ? 5 : 0, c.c4);
        SetMs8(kMsExtraFloorEnd, 0);
        SetMs8(kMsByte791, 0);
        SetMs8(kMsByte7C8, 1);
        Place(leader, 13, 8);
        Place(watcher, 14, 8);
        answer = c.answer;
        CannotAct(leader, !c.leaderActs);
        CannotAct(watcher, !c.watcherAbout);
        Run();
        EXPECT_EQ(Ms8(kMsExtraFloorEnd), c.cancelled ? 1u : 0u) << c.what;
        EXPECT_EQ(Ms8(kMsByte791), c.cancelled ? 1u : 0u) << c.what;
        if (c.cancelled) {
            EXPECT_EQ(Ms32(kMsWord7C4), 0u) << c.what;
            EXPECT_EQ(Logged(), std::vector<u32>{kCancelMessage}) << c.what;
        }
        EXPECT_TRUE(CallsTo(kQuestion).size() == (c.leaderActs && c.watcherAbout ? 1u : 0u)) << c.what;
    }
    // A watcher of the group in the third list's first slot, just past the
    // second list's 16, is none: cancelled unasked.
    const u32 third = ThirdListWatcher();
    Place(third, 14, 9);
    shown.insert(third);
    ForgetCalls();
    boxes.clear();
    Amounts(50, 0, 80);
    SetMs8(kMsExtraFloorEnd, 0);
    SetMs8(kMsByte791, 0);
    SetMs8(kMsByte7C8, 1);
    Place(leader, 13, 8);
    Place(watcher, 14, 8);
    answer = 1;
    CannotAct(leader, false);
    CannotAct(watcher);
    Run();
    EXPECT_EQ(Ms8(kMsExtraFloorEnd), 1u);
    EXPECT_TRUE(CallsTo(kQuestion).empty());
    EXPECT_TRUE(CallsTo(kTurn).empty()) << "nobody turned to";
    EXPECT_TRUE(CallsTo(kTurnLeader).empty());
}

TEST_F(AreaWatchTest, SearchAndCounters) {
    // A group byte past 0x7F matches its own value only.
    Put8(leader + 0x25, 0x83), Put8(watcher + 0x25, 0x83);
    Ov29Through(0x022F62A8, &EntityExists);
    ForgetCalls();
    EXPECT_EQ(CallChanging(FindSecondListMatch_routine, {leader}, {}), watcher);
    // The presence asked of the leader first, then of the second list in
    // slot order up to the watcher found (slots 4 and 5 are free).
    ExpectCallsTo(0x022F62A8, {{leader}, {Actor(4)}, {Actor(5)}, {watcher}});
    Put8(watcher + 0x25, kGroup);
    EXPECT_EQ(CallChanging(FindSecondListMatch_routine, {leader}, {}), 0u);
    Put8(leader + 0x25, kGroup);
    const u32 other = SecondActor(9);
    Put8(ActorData(9) + kDataKeep, 1);
    Put8(other + 0x25, kGroup);
    EXPECT_EQ(CallChanging(FindSecondListMatch_routine, {leader}, {}), watcher);
    CannotAct(watcher);
    EXPECT_EQ(CallChanging(FindSecondListMatch_routine, {leader}, {}), other);
    Put8(other + 0x25, kGroup + 1);
    EXPECT_EQ(CallChanging(FindSecondListMatch_routine, {leader}, {}), 0u);
    // The last slot of the second list is searched too.
    const u32 last = SecondActor(19);
    Put8(ActorData(19) + kDataKeep, 1);
    Put8(last + 0x25, kGroup);
    EXPECT_EQ(CallChanging(FindSecondListMatch_routine, {leader}, {}), last);
    Free(last);
    // A watcher of the group in the third list's first slot: not found.
    ThirdListWatcher();
    EXPECT_EQ(CallChanging(FindSecondListMatch_routine, {leader}, {}), 0u);
    Free(leader);
    CannotAct(watcher, false);
    EXPECT_EQ(CallChanging(FindSecondListMatch_routine, {leader}, {}), 0u);
    EXPECT_EQ(CallChanging(FindSecondListMatch_routine, {0}, {}), 0u);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallAt(0x022F62A8, {0}).r0, 0u);
        EXPECT_EQ(CallAt(0x022F62A8, {watcher}).r0, 1u);
        watch.ExpectUnchanged();
    }

    const struct {
        s32 bc, c0, c4;
        u32 want;
    } cases[] = {
        {50, 0, 51, 1},           {50, 0, 50, 0}, {50, 7, 50, 1}, {50, 0, 10, 0}, {-0x7FFFFFFF, 0, 0x7FFFFFFF, 0},
        {0x1FFFF, 0, 0x20000, 1}, // whole words: one above across the halfword
        {50, 0x10000, 50, 1}};    // an offer whose low halfword is 0
    for (const auto& c : cases) {
        Amounts(c.bc, c.c0, c.c4);
        EXPECT_EQ(CallChanging(AreaCountersPending_routine, {}, {}), c.want) << c.bc << " " << c.c4;
    }
}

} // namespace
} // namespace area_watch_test
