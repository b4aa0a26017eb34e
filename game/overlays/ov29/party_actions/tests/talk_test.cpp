// Talking to an entity: the refusals, the turning of both, the hand-overs
// (own sequence, settlement with a watcher, the goal's client), the mood by
// points and the text picks with their retries and fallback, and the
// speaker box; the two entries' targets and facings.
#include <string>

#include "game/declarations/hooks.h"
#include "game/overlays/ov29/tests/condition_bits.h"
#include "game/overlays/ov29/tests/party_area_fixture.h"

namespace talk_test {
namespace {
using namespace party_area_fixture;

constexpr u32 kFront = FrontTileTest_routine.address, kBd = EntityStatusBDTest_routine.address,
              kCondition = EntityConditionState_routine.address, kName = FormatCreatureName_routine.address,
              kClearStatus = ClearSpecialC4BDStatus_routine.address, kGate = EntityStatusGate_routine.address,
              kFace = SetDirectionVeneer_routine.address, kOwn = RunEntityOfferSequence_routine.address,
              kClient = GoalClientTalk_routine.address, kEscort = GoalEscortTalk_routine.address,
              kQuarter = EntityPointsBelowQuarter_routine.address, kKey = TalkTextKey_routine.address,
              kPick = TextIdPickVariant_routine.address, kSlots = CountUsedActionSlots_routine.address,
              kTalkBox = MessageBoxRunForEntity_routine.address, kBox = OpenMessageBoxA_routine.address,
              kSpecialKind = GridKindSpecial_routine.address, kCondition62 = LeaderHasCondition_routine.address;
constexpr u32 kCopyText = 0x02001400, kCompare = 0x02001500;
constexpr u32 kRing = 0x02236000, kBuffers = 0x02237000;
constexpr u32 kRefuse = 0x951, kNoAnswer = 0x952, kClosed = 0x953, kCap = 50, kFixedText = 0x960, kK = 0x500;
constexpr u32 kComparison = 0x0223A000, kFallback = 0x0223A100, kSteps = 0x0223A200;

class TalkToEntityTest : public PartyAreaTest {
protected:
    void SetUp() override {
        PartyAreaTest::SetUp();
        ClearEntries();
        const std::pair<u32, u32> pools[] = {
            {0x022F5D9C, kRefuse},    {0x022F5DA0, kNoAnswer}, {0x022F5DA8, kClosed},     {0x022F5DAC, kCap},
            {0x022F5DB0, kFixedText}, {0x022F5DB4, kK},        {0x022F5DB8, kComparison}, {0x022F5DBC, kFallback},
            {0x020258B0, kRing},      {0x020258B4, kBuffers},  {0x020258C0, kCopyText},   {0x02020888, kCompare}};
        for (const auto& [pool, value] : pools) Plant32(pool, value);
        Fill(kRing, 8, 0);
        PlantString(kComparison, "?");
        PlantString(kFallback, "...");
        actor = Leader(0);
        Place(actor, 8, 8);
        target = SecondActor(5);
        Place(target, 9, 8);
        Put16(ActorData(5) + kDataKindId, 0x321);
        Put16(ActorData(5) + kDataPoints, 50);
        Put16(ActorData(5) + kDataBonusMax, 30);
        Put16(ActorData(5) + kDataBaseMax, 30);
        Put8(ActorData(5) + kDataStatus, 3);
        Put8(ActorData(0) + kDataDirection, 2);
        // The front test runs for real over the grid: the step table, the
        // step test toward the front (it passes), the tile's occupant.
        Ov29Through(kFront, &FrontTileTest);
        const s32 dx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dy[8] = {1, 1, 0, -1, -1, -1, 0, 1};
        for (u32 d = 0; d < 8; d++)
            Put16(kSteps + 4 * d, static_cast<u32>(dx[d])), Put16(kSteps + 4 * d + 2, static_cast<u32>(dy[d]));
        Plant32(0x022F8828, kSteps), Plant32(0x022F882C, kSteps + 2);
        Ov29Fake(NeighbourTileTestB_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], actor);
            EXPECT_LT(r[1], 8u);
            return 1u;
        });
        Ov29Fake(kBd, [this](u32* r) { return r[0] == cannotAct ? 0u : 1u; });
        Ov29Fake(kCondition, [this](u32* r) { return r[0] == refusedBy ? 1u : 0u; });
        Ov29Fake(kGate, [this](u32*) { return gate; });
        Ov29Fake(kQuarter, [this](u32*) { return below; });
        Ov29Fake(kKey, [this](u32*) { return key; });
        Ov29Fake(kPick, [](u32* r) { return 0x1000 + r[0] * 16 + r[1] * 4 + r[2]; });
        Ov29Fake(kSlots, [this](u32*) { return firstStays; });
        Ov29Returns(kSpecialKind, 1); // the talk variant 2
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
        Ov29Fake(kBox, [this](u32* r) { boxes.push_back({r[0], r[1], r[2]}); });
        for (u32 a : {kName, kClearStatus, kFace, kOwn, kClient, kEscort}) Ov29Double(a);
    }
    void Talk(s32 facing = -1) { Call(TalkToEntity_routine, {actor, target, static_cast<u32>(facing)}); }
    struct Said {
        u32 entity, speaker, flag;
        std::string text;
        u32 last;
        bool operator==(const Said&) const = default;
    };
    struct Box {
        u32 record, message, last;
        bool operator==(const Box&) const = default;
    };
    void Forget() {
        ForgetCalls();
        talks.clear();
        boxes.clear();
    }
    u32 actor = 0, target = 0, cannotAct = 1, refusedBy = 1, gate = 0, below = 0, key = 0x400, firstStays = 0;
    int checksFailing = 0;
    std::vector<Said> talks;
    std::vector<Box> boxes;
};

TEST_F(TalkToEntityTest, RefusalsShowOnlyTheMessage) {
    struct Case {
        const char* what;
        u32 hasTarget, cannotAct, refusedBy, byteBC;
    };
    const Case cases[] = {
        {"nobody", 0, 1, 1, 0},
        {"actor may not act", 1, 0, 1, 0},
        {"actor's condition", 1, 1, 0, 0},
        {"target's condition", 1, 1, 2, 0},
    };
    for (const Case& c : cases) {
        Forget();
        cannotAct = c.cannotAct == 0 ? actor : 1;
        refusedBy = c.refusedBy == 0 ? actor : c.refusedBy == 2 ? target : 1;
        Put8(ActorData(5) + kDataByteBC, c.byteBC);
        Call(TalkToEntity_routine, {actor, c.hasTarget ? target : 0, ~0u});
        EXPECT_EQ(boxes, (std::vector<Box>{{0, kRefuse, 1}})) << c.what;
        EXPECT_TRUE(CallsTo(kName).empty()) << c.what;
        EXPECT_TRUE(CallsTo(kFace).empty()) << c.what;
    }
    // A target of ids 16 to 20 is not asked about conditions.
    Forget();
    cannotAct = 1;
    refusedBy = target;
    Put8(ActorData(5) + kDataByteBC, 0x12);
    Talk();
    EXPECT_TRUE(CallsTo(kCondition).empty());
    EXPECT_EQ(Arg(kOwn, 0), std::vector<u32>{actor});
    EXPECT_EQ(Arg(kOwn, 1), std::vector<u32>{target});
}

TEST_F(TalkToEntityTest, NamesTurningAndTheTargetThatCannotAnswer) {
    gate = 1;
    Talk();
    const auto names = CallsTo(kName);
    ASSERT_EQ(names.size(), 2u);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(names[i].r0, kSecondState + 0xC9C);
        EXPECT_EQ(names[i].r1, static_cast<u32>(i));
        EXPECT_EQ(names[i].r2, ActorData(5));
        EXPECT_EQ(names[i].r3, i == 0 ? 0u : 7u);
        EXPECT_EQ(names[i].stack[0], 0u);
    }
    EXPECT_EQ(CallsTo(kClearStatus)[0].r0, actor);
    EXPECT_EQ(CallsTo(kClearStatus)[0].r1, target);
    EXPECT_EQ(Arg(kFace, 0), std::vector<u32>{actor});
    EXPECT_EQ(Arg(kFace, 1), std::vector<u32>{2}) << "the target stands to the right";
    EXPECT_EQ(boxes, (std::vector<Box>{{0, kNoAnswer, 1}}));

    // Answering: the target faces the given direction, or back at the actor.
    for (s32 facing : {-1, 0, 5}) {
        Forget();
        gate = 0;
        Talk(facing);
        EXPECT_EQ(Arg(kFace, 0), (std::vector<u32>{actor, target}));
        EXPECT_EQ(Arg(kFace, 1)[1], facing < 0 ? 2u + 4 : static_cast<u32>(facing)) << facing;
    }
}

TEST_F(TalkToEntityTest, HandOvers) {
    // A watcher: the settlement with nothing to settle says its closing line.
    Put8(ActorData(5) + kDataKeep, 1);
    Talk();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, 0xE50u);
    EXPECT_TRUE(talks.empty());
    Put8(ActorData(5) + kDataKeep, 0);

    // The goal's client: closed, or one of its two talks by the sub-goal byte.
    Put8(ActorData(5) + kDataByteBC, 7);
    const struct {
        u32 closed, byte18, client, escort;
        size_t boxes;
    } cases[] = {{1, 0, 0, 0, 1}, {0, 0, 1, 0, 0}, {0, 1, 0, 1, 0}};
    for (const auto& c : cases) {
        Forget();
        SetMs8(kMsExtraFloorEnd, c.closed);
        Put8(Ms(kMsFloorTask) + 0x18, c.byte18);
        Talk();
        EXPECT_EQ(CallsTo(kClient).size(), c.client);
        EXPECT_EQ(CallsTo(kEscort).size(), c.escort);
        EXPECT_EQ(boxes.size(), c.boxes);
        if (c.client) {
            EXPECT_EQ(CallsTo(kClient)[0].r0, target);
        }
        EXPECT_TRUE(talks.empty());
    }
}

TEST_F(TalkToEntityTest, MoodFromThePointsAgainstTheCappedMaximum) {
    // Maximum 60 capped at 50: the threshold is 40.
    const struct {
        s32 points;
        u32 below, mood;
    } cases[] = {{40, 1, 0}, {39, 0, 1}, {39, 1, 2}, {-5, 0, 1}};
    for (const auto& c : cases) {
        Forget();
        Put16(ActorData(5) + kDataPoints, static_cast<u32>(c.points));
        below = c.below;
        Talk();
        ASSERT_EQ(CallsTo(kPick).size(), 1u);
        EXPECT_EQ(CallsTo(kPick)[0].r0, key);
        EXPECT_EQ(CallsTo(kPick)[0].r1, c.mood) << c.points;
        EXPECT_EQ(CallsTo(kPick)[0].r2, 2u) << "the talk variant";
    }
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
        u32 firstStays;
        size_t picks;
        std::string text;
    } cases[] = {
        {0, 0, 1, kPicked}, {3, 0, 4, kPicked}, {19, 0, 20, kPicked}, {20, 0, 20, "..."}, {50, 1, 1, kPicked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        Forget();
        checksFailing = c.failing;
        firstStays = c.firstStays;
        Talk();
        EXPECT_EQ(CallsTo(kPick).size(), c.picks) << c.failing;
        ASSERT_EQ(talks.size(), 1u);
        EXPECT_EQ(talks[0], (Said{target, 0x321, 0, c.text, 1})) << c.failing;
    }
    // Talk kind 214: the fixed text, no pick; kind 215 of a target below a quarter: speaker flag 2.
    Forget();
    checksFailing = 0;
    firstStays = 0;
    Put8(ActorData(5) + kDataStatus, 214);
    Talk();
    EXPECT_TRUE(CallsTo(kPick).empty());
    EXPECT_EQ(talks[0].text, "T" + std::to_string(kFixedText));
    Forget();
    Put8(ActorData(5) + kDataStatus, 215);
    below = 1;
    Talk();
    EXPECT_EQ(talks[0].flag, 2u);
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
        Call(TalkToFrontEntity_routine, {actor});
        EXPECT_EQ(CallsTo(kFront)[0].r0, actor);
        if (c.talks) {
            EXPECT_EQ(talks.size(), 1u);
            EXPECT_EQ(Arg(kFace, 1)[1], 6u) << "facing the actor";
        } else {
            EXPECT_EQ(boxes, (std::vector<Box>{{0, kRefuse, 1}}));
        }
    }
    Plant32(target + kEntKind, kKindActor);
    Put8(ActorData(0) + kDataSide, 0);
    Forget();
    Fill(kScratch, 8, 0);
    Put8(kScratch + 4, 5);
    Call(TalkToSlotEntity_routine, {kScratch});
    ASSERT_EQ(talks.size(), 1u);
    EXPECT_EQ(talks[0].entity, target);
    EXPECT_EQ(Arg(kFace, 0), (std::vector<u32>{actor, target}));
    EXPECT_EQ(Arg(kFace, 1)[1], 0u);
}

} // namespace
} // namespace talk_test
