// Talking to an entity: the refusals, the turning of both, the hand-overs
// (own sequence, settlement with a watcher, the goal's client), the mood by
// points and the text picks with their retries and fallback, and the
// speaker box; the two entries' targets and facings. The status tests, the
// relation code over the test's relation table, the front tile's step test
// (step_services.h), the naming down to the creature names, the special
// status clear, the action slot count, the points quarter, the settlement
// and the message boxes (message_boxes.h) run for real over the two data
// blocks, the condition veneer over the ROM's test answering none; the
// direction veneer's routine is recorded behind its word. The routines
// without a translation answer by their contracts.
#include <string>

#include "game/declarations/hooks.h"
#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/creature_names.h"
#include "game/overlays/ov29/tests/message_boxes.h"
#include "game/overlays/ov29/tests/party_area_fixture.h"
#include "game/overlays/ov29/tests/step_services.h"

namespace talk_test {
namespace {
using namespace party_area_fixture;
using ov29boxes::BoxPrint;

constexpr u32 kFront = FrontTileTest_routine.address, kOwn = RunEntityOfferSequence_routine.address,
              kClient = GoalClientTalk_routine.address, kEscort = GoalEscortTalk_routine.address,
              kKey = TalkTextKey_routine.address, kPick = TextIdPickVariant_routine.address,
              kTalkBox = MessageBoxRunForEntity_routine.address, kCondition62 = LeaderHasCondition_routine.address;
constexpr u32 kCopyText = 0x02001400, kCompare = 0x02001500;
constexpr u32 kFaceTarget = 0x02001600; // the routine behind SetDirectionVeneer's word
constexpr u32 kRefuse = 0x951, kNoAnswer = 0x952, kClosed = 0x953, kCap = 50, kFixedText = 0x960, kK = 0x500;
constexpr u32 kComparison = 0x0223A000, kFallback = 0x0223A100, kSteps = 0x0223A200, kRelations = 0x0223A300;
constexpr u32 kSettledNothing = 0xE50;
// The relation table's entries of actor toward target (row 0, sides 0 and
// 1) and of target toward actor (the leaderless row 1, sides 1 and 0).
constexpr u32 kActorTowardTarget = 2, kTargetTowardActor = 1 * 8 + 4;
constexpr u32 kBlockedBD = 3; // +0xBD value that keeps an entity from acting
constexpr u32 kHeldBD = 6;    // +0xBD value the status gate holds and the act test lets pass
constexpr u32 kTargetKind = 0x321;

class TalkToEntityTest : public PartyAreaTest,
                         public ov29steps::WithStepTests<TalkToEntityTest>,
                         public ov29conditions::WithConditions<TalkToEntityTest>,
                         public ov29names::WithCreatureNames<TalkToEntityTest>,
                         public ov29colours::WithGridColours<TalkToEntityTest>,
                         public ov29boxes::WithMessageBoxes<TalkToEntityTest> {
protected:
    using ov29names::WithCreatureNames<TalkToEntityTest>::SlotText,
        ov29names::WithCreatureNames<TalkToEntityTest>::UseCreatureNames;
    void SetUp() override {
        PartyAreaTest::SetUp();
        ClearEntries();
        UseGameHeap();
        UseMessageLog();
        UseCreatureNames();
        UseMessageBoxes();
        UseBoxFrames();
        UseStepTests();
        const std::pair<u32, u32> pools[] = {
            {0x022F5D9C, kRefuse},    {0x022F5DA0, kNoAnswer}, {0x022F5DA8, kClosed},     {0x022F5DAC, kCap},
            {0x022F5DB0, kFixedText}, {0x022F5DB4, kK},        {0x022F5DB8, kComparison}, {0x022F5DBC, kFallback},
            {0x020258C0, kCopyText},  {0x02020888, kCompare},  {0x023018A8, kRelations},  {0x022FB674, 999},
            {0x02304B10, kFaceTarget}};
        for (const auto& [pool, value] : pools) Plant32(pool, value);
        Fill(kRelations, 32, 0);
        PlantString(kComparison, "?");
        PlantString(kFallback, "...");
        actor = Leader(0);
        Place(actor, 8, 8);
        AllExits(TileAt(8, 8));
        NameActor(0);
        target = SecondActor(5);
        Place(target, 9, 8);
        Put8(ActorData(5) + kDataStatus49, 0x14); // beside its class byte, which is read alone
        Plant32(TileAt(9, 8) + kTrOccupant, target);
        Put16(TileAt(9, 8) + kTrFlags, 0); // terrain class 0, no refusing bits
        // Effects and names shown, not a restored floor; the floor's three
        // area amounts at 0 (nothing offered, nothing owed).
        SetMs8(kMsDisplay1A23E, 0);
        SetMs8(kMsRestoreByte1A245, 0);
        SetMs32(kMsWord7BC, 0);
        SetMs32(kMsWord7C0, 0);
        SetMs32(kMsWord7C4, 0);
        Put16(ActorData(5) + kDataKindId, kTargetKind);
        NameActor(5);
        Put16(ActorData(5) + kDataPoints, 50);
        Put16(ActorData(5) + kDataBonusMax, 30);
        Put16(ActorData(5) + kDataBaseMax, 30);
        Put8(ActorData(5) + kDataStatus, 3);
        Put8(ActorData(0) + kDataDirection, 2);
        // The front test over the grid: its own step table, the real step test toward the front.
        const s32 dx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dy[8] = {1, 1, 0, -1, -1, -1, 0, 1};
        for (u32 d = 0; d < 8; d++)
            Put16(kSteps + 4 * d, static_cast<u32>(dx[d])), Put16(kSteps + 4 * d + 2, static_cast<u32>(dy[d]));
        Plant32(0x022F8828, kSteps), Plant32(0x022F882C, kSteps + 2);
        Ov29Through(kFront, &FrontTileTest);
        // The real effect-target check: 1 only for a +0xD2 in its list; neither entity has one.
        UseEffectTargetStates({7});
        Ov29Through(EffectTargetCheck_routine.address, &EffectTargetCheck, [](u32* r) { EXPECT_EQ(r[1], 0u); });
        // The held-record test under the leader test: no condition 111, no record held.
        UseConditionTest();
        // SetDirectionVeneer continues at its word's routine (entity, direction, data block).
        Fake(kFaceTarget, [this](u32* r) {
            EXPECT_EQ(r[2], Peek32(r[0] + kEntData)) << "the entity's data block";
            EXPECT_EQ(Peek8(r[2] + kDataDirection), r[1]) << "stored before the jump";
            faced.push_back({r[0], r[1]});
        });
        Ov29Fake(kKey, [this](u32*) { return key; });
        Ov29Fake(kPick, [](u32* r) { return 0x1000 + r[0] * 16 + r[1] * 4 + r[2]; });
        SetMs8(kMsGridKind, 1); // a special grid kind: the talk variant 2
        // The leader's condition test asks EntityHasConditionB (leader, bit): none held.
        Ov29Through(kCondition62, &LeaderHasCondition);
        Ov29Through(EntityHasConditionB_routine.address, &EntityHasConditionB, [this](u32* r) {
            EXPECT_EQ(r[0], actor);
            ov29conditions::SetConditionBit(r[0], r[1], false);
        });
        // The speaker's id from the floor's parity: both ids are 0x3F0 here.
        Plant32(0x022F7404, 0x3F0), Plant32(0x022F7408, 0x3F0);
        Ov29Through(ChooseIdByEvenTest_routine.address, &ChooseIdByEvenTest);
        // Texts by id: "T<id>"; the text check fails while picks remain to fail.
        Fake(kCopyText, [this](u32* r) { PlantString(r[0], "T" + std::to_string(r[1])); });
        Fake(kCompare, [this](u32* r) {
            EXPECT_EQ(String(r[1]), "?");
            return checksFailing > 0 ? (checksFailing--, 1u) : 0u;
        });
        Ov29Fake(kTalkBox, [this](u32* r) {
            talks.push_back({r[0], Peek16(r[1]), Peek8(r[1] + 2), String(r[2]), r[3]});
        });
        for (u32 a : {kOwn, kClient, kEscort}) Ov29Double(a);
        Ov29Through(ClearSpecialC4BDStatus_routine.address, &ClearSpecialC4BDStatus);
        // Translated since the fixture doubled them: the real ones answer.
        RemoveRow(ModeByte12AFC_routine.address);
        UseRealTileLookups(kDefaultTile, kDefaultTile + 0x40, kDefaultTile + 0x60);
        RemoveRow(EntityFlags62_routine.address);
    }
    // A caller's values in r4-r11, which the talk must not read before it
    // sets them and must hand back.
    void Talk(s32 facing = -1) {
        for (int i = 4; i <= 11; i++) nds->arm9.R[i] = 0xC8000000u | static_cast<u32>(i) << 20 | 0x5A5;
        Call(TalkToEntity_routine, {actor, target, static_cast<u32>(facing)});
        for (int i = 4; i <= 11; i++)
            EXPECT_EQ(nds->arm9.R[i], 0xC8000000u | static_cast<u32>(i) << 20 | 0x5A5) << "r" << i << " kept";
    }
    struct Said {
        u32 entity, speaker, flag;
        std::string text;
        u32 last;
        bool operator==(const Said&) const = default;
    };
    struct Faced {
        u32 entity, direction;
        bool operator==(const Faced&) const = default;
    };
    void Forget() {
        ForgetCalls();
        talks.clear();
        faced.clear();
        boxPrints.clear();
        boxWaits.clear();
        Fill(kLogSecond + kSsParams + 0x38, 8, 0); // message slots 0 and 1 empty
    }
    static std::vector<BoxPrint> Box(u32 id, const std::string& slot0 = "") {
        return {{"T" + std::to_string(id), slot0, false}};
    }
    // An action slot of the target in use: its first pick of a text stays.
    void FirstPickStays(bool on) { Put8(ActorData(5) + kDataObjects, on ? 1 : 0); }
    // Neither speaker's record or data block stored (the box and its
    // message are the box routines').
    void ExpectSpeakersKept(fentest::MemoryWatch& watch) {
        watch.ExpectChangesWithin({{actor, actor + kGridEntityBytes},
                                   {target, target + kGridEntityBytes},
                                   {ActorData(0), ActorData(0) + kDataBytes},
                                   {ActorData(5), ActorData(5) + kDataBytes}},
                                  {});
    }
    u32 actor = 0, target = 0, key = 0x400;
    int checksFailing = 0;
    std::vector<Said> talks;
    std::vector<Faced> faced;
};

TEST_F(TalkToEntityTest, RefusalsShowOnlyTheMessage) {
    struct Case {
        const char* what;
        u32 hasTarget, actorBD;
        s32 refusingRelation; // -1: none
    };
    const Case cases[] = {
        {"nobody", 0, 0, -1},
        {"actor may not act", 1, kBlockedBD, -1},
        {"actor's relation", 1, 0, kActorTowardTarget},
        {"target's relation", 1, 0, kTargetTowardActor},
    };
    for (const Case& c : cases) {
        Forget();
        Put8(ActorData(0) + kDataStatusBD, c.actorBD);
        Fill(kRelations, 32, 0);
        if (c.refusingRelation >= 0) Put8(kRelations + static_cast<u32>(c.refusingRelation), 1);
        fentest::MemoryWatch watch = WatchMemory();
        Call(TalkToEntity_routine, {actor, c.hasTarget ? target : 0, ~0u});
        ExpectSpeakersKept(watch);
        EXPECT_EQ(boxPrints, Box(kRefuse)) << c.what;
        EXPECT_EQ(ScreenModes().back(), 0u) << c.what;
        EXPECT_EQ(SlotText(kLogSecond, 0), "") << c.what << ": nobody named";
        EXPECT_TRUE(faced.empty()) << c.what;
    }
    // A target of ids 16 to 20 is not asked about relations: it runs its own sequence.
    Forget();
    Put8(ActorData(0) + kDataStatusBD, 0);
    Put8(ActorData(5) + kDataByteBC, 0x12);
    Talk();
    EXPECT_TRUE(boxPrints.empty());
    EXPECT_EQ(Arg(kOwn, 0), std::vector<u32>{actor});
    EXPECT_EQ(Arg(kOwn, 1), std::vector<u32>{target});
}

TEST_F(TalkToEntityTest, NamesTurningAndTheTargetThatCannotAnswer) {
    // Held by the status gate, or kept from acting by its own +0xBD or
    // +0xD0 2 (which the gate lets pass).
    const struct { u32 bd, d0; } cases[] = {{kHeldBD, 0}, {kBlockedBD, 0}, {0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bd << " " << c.d0);
        const u32 bd = c.bd;
        Forget();
        Put8(ActorData(5) + kDataStatusBD, bd);
        Put8(ActorData(5) + kDataStatusD0, c.d0);
        Talk();
        // The target named into slots 0 and 1.
        EXPECT_EQ(SlotText(kLogSecond, 0), ActorName(5));
        EXPECT_EQ(SlotText(kLogSecond, 1), ActorName(5));
        EXPECT_EQ(faced, (std::vector<Faced>{{actor, 2}})) << "the actor turns right, to the target";
        EXPECT_EQ(boxPrints, Box(kNoAnswer, ActorName(5)));
        EXPECT_EQ(boxWaits, std::vector<u32>{1}) << "the box waits for the player";
        EXPECT_EQ(Peek8(ActorData(5) + kDataStatusBD), bd) << "not a special status to clear";
        // The special statuses are looked for on the target, by the actor.
        ExpectCallsTo(ClearSpecialC4BDStatus_routine, {{actor, target}});
    }
    Put8(ActorData(5) + kDataStatusD0, 0);

    // Answering: the target faces the given direction, or back at the actor.
    Put8(ActorData(5) + kDataStatusBD, 0);
    for (s32 facing : {-1, 0, 5}) {
        Forget();
        Talk(facing);
        EXPECT_EQ(faced, (std::vector<Faced>{{actor, 2}, {target, facing < 0 ? 2u + 4 : static_cast<u32>(facing)}}))
            << facing;
        EXPECT_EQ(Peek8(ActorData(5) + kDataDirection), facing < 0 ? 6u : static_cast<u32>(facing));
    }
}

TEST_F(TalkToEntityTest, HandOvers) {
    // A watcher: the settlement with nothing to settle says its closing line,
    // the speaker's portrait beside it.
    UseBoxPortrait();
    Put8(ActorData(5) + kDataKeep, 1);
    Talk();
    ASSERT_EQ(boxPrints.size(), 1u);
    EXPECT_EQ(boxPrints[0].text, "T" + std::to_string(kSettledNothing));
    EXPECT_EQ(boxPrints[0].portrait, 0x3F0u) << "the speaker's descriptor shown";
    EXPECT_TRUE(NoBoxOpen());
    EXPECT_TRUE(talks.empty());
    Put8(ActorData(5) + kDataKeep, 0);

    // The goal's client: closed, or one of its two talks by the sub-goal byte.
    // +0xBD beside it a status that lets the client answer: the kind byte read alone.
    Put8(ActorData(5) + kDataByteBC, 7);
    Put8(ActorData(5) + kDataStatusBD, 2);
    const struct {
        u32 closed, byte18, client, escort;
        size_t boxes;
    } cases[] = {{1, 0, 0, 0, 1}, {0, 0, 1, 0, 0}, {0, 1, 0, 1, 0}};
    for (const auto& c : cases) {
        Forget();
        SetMs8(kMsExtraFloorEnd, c.closed);
        Put8(Ms(kMsFloorTask) + 0x18, c.byte18);
        Talk();
        // (the entity talked to).
        using Rows = std::vector<fentest::ArgList>;
        ExpectCallsTo(kClient, c.client ? Rows{{target}} : Rows{});
        ExpectCallsTo(kEscort, c.escort ? Rows{{target}} : Rows{});
        EXPECT_EQ(boxPrints.size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(boxPrints, Box(kClosed, ActorName(5)));
        }
        EXPECT_TRUE(talks.empty());
    }
}

TEST_F(TalkToEntityTest, MoodFromThePointsAgainstTheCappedMaximum) {
    // Maximum 60 capped at 50: the mood threshold is 40; a quarter of 60 is 15.
    // A bonus of -20 makes the (signed) maximum 10: 9 is calm; so does a
    // base of -20.
    const struct {
        s32 points;
        u32 mood;
        s32 bonus = 30, base = 30;
    } cases[] = {{40, 0}, {39, 1}, {15, 1}, {14, 2}, {-5, 2}, {9, 0, -20}, {9, 0, 30, -20}};
    for (const auto& c : cases) {
        Forget();
        Put16(ActorData(5) + kDataPoints, static_cast<u32>(c.points));
        Put16(ActorData(5) + kDataBonusMax, static_cast<u32>(c.bonus));
        Put16(ActorData(5) + kDataBaseMax, static_cast<u32>(c.base));
        Talk();
        SCOPED_TRACE(c.points);
        ExpectCallsTo(kPick, {{key, c.mood, 2}}); // (key, mood, the talk variant)
    }
    // Under a cap of 999 the halfwords count whole: base 200 and bonus 256
    // make 456, the threshold 364.
    Plant32(0x022F5DAC, 999);
    Put16(ActorData(5) + kDataBaseMax, 200);
    Put16(ActorData(5) + kDataBonusMax, 0x100);
    for (auto [points, mood] : {std::pair{363u, 1u}, {364u, 0u}}) {
        Forget();
        Put16(ActorData(5) + kDataPoints, points);
        Talk();
        SCOPED_TRACE(points);
        ExpectCallsTo(kPick, {{key, mood, 2}});
    }
    Plant32(0x022F5DAC, kCap);
    Put16(ActorData(5) + kDataBaseMax, 30);
    Put16(ActorData(5) + kDataBonusMax, 30);
    // The keys K and K - 27 take variant 0.
    for (u32 k : {kK, kK - 27}) {
        Forget();
        key = k;
        Talk();
        EXPECT_EQ(CallsTo(kPick)[0].r2, 0u);
    }
}

TEST_F(TalkToEntityTest, PicksUntilTheTextPassesThenTheFallback) {
    const std::string kPicked = "T" + std::to_string(0x1000 + 0x400 * 16 + 0 * 4 + 2); // key 0x400, mood 0, variant 2
    const struct {
        int failing;
        bool firstStays;
        size_t picks;
        std::string text;
    } cases[] = {
        {0, false, 1, kPicked}, {3, false, 4, kPicked}, {19, false, 20, kPicked},
        {20, false, 20, "..."}, {50, true, 1, kPicked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        Forget();
        checksFailing = c.failing;
        FirstPickStays(c.firstStays);
        Talk();
        EXPECT_EQ(CallsTo(kPick).size(), c.picks) << c.failing;
        // The key asked anew of the target's data block for every pick.
        ExpectCallsTo(kKey, std::vector<fentest::ArgList>(c.picks, {ActorData(5)}));
        ASSERT_EQ(talks.size(), 1u);
        EXPECT_EQ(talks[0], (Said{target, kTargetKind, 0, c.text, 1})) << c.failing;
    }
    // Talk kind 214: the fixed text, no pick; kind 215 of a target below a quarter: speaker flag 2.
    Forget();
    checksFailing = 0;
    FirstPickStays(false);
    Put8(ActorData(5) + kDataStatus, 214);
    Talk();
    EXPECT_TRUE(CallsTo(kPick).empty());
    EXPECT_EQ(talks[0].text, "T" + std::to_string(kFixedText));
    for (s32 points : {15, 14}) {
        Forget();
        Put8(ActorData(5) + kDataStatus, 215);
        Put16(ActorData(5) + kDataPoints, static_cast<u32>(points));
        Talk();
        EXPECT_EQ(talks[0].flag, points < 15 ? 2u : 0u) << points;
    }
}

TEST_F(TalkToEntityTest, EntriesChooseTheirTargets) {
    const struct {
        u32 front, kind, side;
        bool talks;
    } cases[] = {{1, 1, 0, true}, {0, 1, 0, false}, {1, 3, 0, false}, {1, 1, 1, false}};
    for (const auto& c : cases) {
        Forget();
        Plant32(TileAt(9, 8) + kTrOccupant, c.front ? target : 0);
        Plant32(target + kEntKind, c.kind);
        Put8(ActorData(0) + kDataSide, c.side);
        fentest::MemoryWatch watch = WatchMemory();
        Call(TalkToFrontEntity_routine, {actor});
        if (!c.talks) ExpectSpeakersKept(watch);
        EXPECT_EQ(CallsTo(kFront)[0].r0, actor);
        if (c.talks) {
            EXPECT_EQ(talks.size(), 1u);
            EXPECT_EQ(faced.at(1), (Faced{target, 6})) << "facing the actor";
        } else {
            EXPECT_EQ(boxPrints, Box(kRefuse));
            // No target passed on: the refusal comes before the actor's status test.
            EXPECT_TRUE(CallsTo(EffectTargetCheck_routine.address).empty()) << c.kind << " " << c.side;
        }
    }
    Plant32(target + kEntKind, kKindActor);
    Plant32(TileAt(9, 8) + kTrOccupant, target);
    Put8(ActorData(0) + kDataSide, 0);
    // The front entity is the answer in r0 alone, whatever the lookup leaves in r2.
    Ov29Fake(kFront, [&](u32* r) {
        r[0] = target;
        r[2] = 0;
    });
    Forget();
    Call(TalkToFrontEntity_routine, {actor});
    ASSERT_EQ(talks.size(), 1u);
    EXPECT_EQ(talks[0].entity, target);
    // An entity handed back whose kind word is 1 in its low half only is no actor.
    Plant32(target + kEntKind, 0x00010001);
    Forget();
    Call(TalkToFrontEntity_routine, {actor});
    EXPECT_TRUE(talks.empty());
    EXPECT_EQ(boxPrints, Box(kRefuse));
    Plant32(target + kEntKind, kKindActor);
    Ov29Through(kFront, &FrontTileTest);
    Forget();
    Fill(kScratch, 8, 0);
    Put8(kScratch + 4, 5);
    Put8(kScratch + 5, 0x81); // the byte after the slot index, not its
    fentest::MemoryWatch watch = WatchMemory();
    Call(TalkToSlotEntity_routine, {kScratch});
    watch.ExpectChangesWithin({{kScratch, kScratch + 8}}, {}); // the slot record only read
    ASSERT_EQ(talks.size(), 1u);
    EXPECT_EQ(talks[0].entity, target);
    EXPECT_EQ(faced, (std::vector<Faced>{{actor, 2}, {target, 0}}));
}

} // namespace
} // namespace talk_test
