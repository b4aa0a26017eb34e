// The settlement of the queued amounts: the trigger flag and the mode's
// word, the substitute actor, the amount added with its message and the
// grade routine, the top grade and the area table's bit, the skip flag, the
// random candidate walk, the change display and the threshold flags, the
// queues cleared. The flag and area tables, the argument words, the
// creature name, the blank record, the candidate list, the fixed list, the
// kind handle table, the random stream and the message log are the real
// routines; the mode's word and the display routines (not translated) are
// doubled by their contracts, and so are the candidate's change (its spawn
// path is not this fixture's) and the grade routine:
// it raises the level from the kind's step records, read from the game's
// pack files (FileKindLoad) on a kind's first use, and applies the slot
// changes through ApplyLevelSlotChanges, which is not translated.
#include "game/overlays/ov29/tests/animation_fixture.h"
#include "game/overlays/ov29/tests/log_services.h"

namespace pending_points_test {
namespace {
using namespace animation_fixture;

constexpr u32 kTemplate = 0x02242000, kLevels = 0x02242100, kAreas = 0x02242200, kHandleCell = 0x02242300,
              kHandles = 0x02242400;
constexpr u32 kCap = 300, kText = 0x0D01, kNameText = 0x0B11, kArea = 3;
constexpr u32 kWord = ModeGlobalWord20_routine.address, kGrade = RaiseLevelsToTotal_routine.address,
              kCandidate = ApplyEntityCandidate_routine.address, kShow = ReportLevelGains_routine.address,
              kFlagsGain = ReportLevelFlagGains_routine.address;

class PendingPointsTest : public AnimationFixture, public ov29real::WithMessageLog<PendingPointsTest> {
protected:
    void SetUp() override {
        AnimationFixture::SetUp();
        // Fresh actors in a plain view: no status, lift or condition but a
        // test's, no display flag set, the turns running.
        PlantZero(Ms(kMsEntityData), 20 * kDataBytes);
        PlantZero(Ms(kMsViewFields), 0x3C);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs8(kMsAreaProperty012, 0); // the party's conditions show
        UseMessageLog();
        for (u32 pool : {ov29::kMuteAHolderPool, ov29::kWordsCC0HolderPool, ov29::kWordsCD4HolderPool})
            Plant32(pool, kLogHolder);
        UseTextRecords();
        UseFormatter();
        Plant32(0x02300278, kNameText); // the substitute name of status D8
        ov29services::texts[kNameText] = "shadow";
        Plant32(0x02302A2C, kTemplate);
        // Template words past a halfword: the old values stored over them are whole words.
        for (u32 k = 0; k < 4; k++) Plant32(kTemplate + 4 * k, 0x5A5A0070 + k);
        Plant32(0x02302A30, kCap);
        Plant32(0x02302A34, kText);
        // The twelve grade thresholds 10, 20, .. and the area table (bit 2
        // of the entry's first word).
        Plant32(0x02058CD4, kLevels);
        for (u32 i = 0; i < 12; i++) Put16(kLevels + 2 * i, 10 * (i + 1));
        Plant32(0x02051740, kAreas);
        Fill(kAreas, 12 * 8, 0);
        Plant32(kAreas + 12 * kArea, 4);
        SetMs8(kMsAreaId, kArea);
        // Candidates: kinds 1..9 linked to kind id 50 through their +8,
        // the fixed list of the mode, the kind handles.
        Plant32(0x02053F0C, 10);
        PlantZero(kKindByMod, 2 * 600); // the byte a candidate must share with the id: alike for every kind
        Plant32(0x022E7D9C, kModeStatePointerWord);
        Plant32(0x0205449C, 10000);
        Plant32(0x022F73A0, kHandleCell);
        Plant32(kHandleCell, kHandles);
        Plant32(0x022F73A4, 0);
        Fill(kHandles, 64, 0);
        SetMs8(kMsFloorFlag00F, 1);
        Ov29Returns(kWord, 0);
        Ov29Returns(kGrade, 1);
        for (u32 a : {kCandidate, kShow, kFlagsGain}) Ov29Double(a);
        Ov29Fake(kShow, [this](u32* r) {
            for (u32 w = 0; w < 5; w++) shown.push_back(static_cast<s32>(RecompRead32(r[1] + 0x24 + 4 * w)));
        });
        Ov29Fake(kFlagsGain, [this](u32* r) {
            for (u32 i = 0; i < 12; i++) flags.push_back(RecompRead8(r[2] + i));
        });
        actor = PutActor(0);
    }
    // A third-list entity with points and an amount queued.
    u32 Queued(u32 k, u32 slot, u32 amount, u32 grade = 5) {
        const u32 e = ThirdActor(k, slot), d = ActorData(slot);
        Put16(d + kDataPoints, 10);
        Put8(d + kDataLevel, grade);
        Plant32(d + kDataPendingGain, amount);
        Plant32(d + kDataTotal, 1000);
        Put8(d + kDataByteD8, 2);
        // The bytes after the grade and the skip flag set: each is read alone.
        Put8(d + kDataLevel + 1, 0x5A);
        Put8(d + kDataSkipPoints + 1, 1);
        Put8(d + kDataOfferFlag - 1, 0x5A); // the offer flag's halfword partner: the flag is a byte
        return e;
    }
    void Settle(u32 who) { Call(ApplyPendingPoints_routine, {who}); }
    void LinkCandidate(u32 kind, u32 id) { Put16(KindEntry(kind) + 8, id); }
    void Fixed(u32 i, u32 id) { Put16(Ms(0x2C964) + 8 * i + 6, id); }
    // The threshold flags' report (actor, entity, the flags, 1) for each of `entities` in
    // order, the flags one buffer in the routine's own frame.
    void ExpectFlagGains(const std::vector<u32>& entities) {
        const auto gains = CallsTo(kFlagsGain);
        ASSERT_EQ(gains.size(), entities.size());
        if (gains.empty()) return;
        const u32 buffer = gains[0].r2;
        EXPECT_GE(buffer, gains[0].sp) << "within the routine's own frame";
        EXPECT_LE(buffer + 12, kStackTop);
        std::vector<fentest::ArgList> rows;
        for (u32 e : entities) rows.push_back({actor, e, buffer, 1});
        ExpectCallsTo(kFlagsGain, rows);
    }
    u32 actor = 0;
    std::vector<s32> shown;
    std::vector<u32> flags;
};

TEST_F(PendingPointsTest, AmountsAreAddedAndReported) {
    Queued(2, 5, 40);
    Queued(7, 6, 0);
    Queued(19, 8, 3); // the third list's last entry
    Queued(20, 9, 7); // the word past the list's 20 slots
    Settle(actor);
    // The existence test of the actor, then of each entity on the list, in slot order.
    ExpectCallsTo(EntityExists_at_02302A38_routine.address, {{actor}, {Actor(5)}, {Actor(6)}, {Actor(8)}});
    // The grade routine (actor, entity, messages 1, on to the list entries 1)
    // and the threshold flags' report (actor, entity, the flags in the
    // routine's own frame, 1) for each entity with an amount, in list order,
    // none for the word past the list.
    ExpectCallsTo(kGrade, {{actor, Actor(5), 1, 1}, {actor, Actor(8), 1, 1}});
    ExpectFlagGains({Actor(5), Actor(8)});
    EXPECT_EQ(Peek32(ActorData(9) + kDataTotal), 1000u) << "no slot";
    EXPECT_EQ(Peek32(ActorData(9) + kDataPendingGain), 7u);
    EXPECT_EQ(Peek32(ActorData(8) + kDataTotal), 1003u);
    EXPECT_EQ(Peek32(ActorData(8) + kDataPendingGain), 0u);
    Free(Actor(8));
    Plant32(Ms(kMsThirdListPtrs) + 4 * 19, 0);
    ForgetCalls();
    TakeLogged();
    // A total and an amount past a halfword: both are whole words.
    Plant32(ActorData(5) + kDataTotal, 0x1FFF0), Plant32(ActorData(5) + kDataPendingGain, 0x10020);
    SetMs8(kMsFloorFlag00F, 1);
    Settle(actor);
    EXPECT_EQ(Ms8(kMsFloorFlag00F), 0u);
    EXPECT_EQ(Peek32(ActorData(5) + kDataTotal), 0x30010u);
    EXPECT_EQ(Peek32(ActorData(5) + kDataPendingGain), 0u);
    EXPECT_EQ(Peek32(ActorData(6) + kDataTotal), 1000u);
    EXPECT_EQ(Peek32(kLogSecond + ov29::kSsWordsCC0), 0x10020u) << "the amount as argument 0";
    EXPECT_EQ(String(TextRecord(0)), "shadow") << "the creature's name in slot 0";
    EXPECT_EQ(Peek32(kLogSecond + ov29::kSsWordsCD4), TextRecord(0));
    EXPECT_EQ(TakeLogged(), (std::vector<ov29real::Logged>{{actor, "T" + std::to_string(kText)}}))
        << "logged by id whoever sees it";
    const auto grade = CallsTo(kGrade);
    ASSERT_EQ(grade.size(), 1u);
    EXPECT_EQ(grade[0].r0, actor);
    EXPECT_EQ(grade[0].r1, Actor(5));
    EXPECT_EQ(grade[0].r2, 1u);
    EXPECT_EQ(grade[0].r3, 1u);
    ASSERT_EQ(CallsTo(kFlagsGain).size(), 1u) << "only where an amount was queued";
    EXPECT_EQ(CallsTo(kFlagsGain)[0].r0, actor);
    EXPECT_EQ(CallsTo(kFlagsGain)[0].r1, Actor(5));
    EXPECT_EQ(CallsTo(kFlagsGain)[0].r3, 1u);
    ExpectFlagGains({Actor(5)});
}

// Points read as a whole halfword: 0x100 is not none.
TEST_F(PendingPointsTest, PointsBeyondAByteStillSettle) {
    Queued(0, 5, 40);
    Put16(ActorData(5) + kDataPoints, 0x100);
    Settle(actor);
    EXPECT_EQ(Peek32(ActorData(5) + kDataTotal), 1040u);
    EXPECT_EQ(Peek32(ActorData(5) + kDataPendingGain), 0u);
}

TEST_F(PendingPointsTest, NothingWithoutTheTriggerOrWithTheModeWord) {
    Queued(0, 5, 40);
    SetMs8(kMsFloorFlag00F, 0);
    CallChanging(ApplyPendingPoints_routine, {actor}, {}); // no trigger: nothing at all
    EXPECT_TRUE(CallOrder().empty());
    SetMs8(kMsFloorFlag00F, 1);
    Ov29Returns(kWord, 2);
    // The trigger consumed all the same; the amounts stay queued, and nothing
    // follows the mode's word.
    CallChanging(ApplyPendingPoints_routine, {actor}, {fentest::At8(Ms(kMsFloorFlag00F), 0)});
    ExpectCallList({{kWord, {}}});
}

TEST_F(PendingPointsTest, SubstituteActorForNoValidEntity) {
    Queued(0, 5, 40);
    Settle(0);
    const auto lines = TakeLogged();
    ASSERT_EQ(lines.size(), 1u);
    const u32 substitute = lines[0].key;
    EXPECT_NE(substitute, 0u);
    EXPECT_EQ(Peek32(substitute + kEntKind), kKindScratch) << "a blank record on the routine's stack";
    ExpectCallsTo(kGrade, {{substitute, Actor(5), 1, 1}});
}

TEST_F(PendingPointsTest, TopGradeAreaBitSkipFlagAndNoPoints) {
    const u32 top = Queued(0, 5, 40, 100), skip = Queued(1, 6, 40), none = Queued(2, 7, 40);
    Put8(ActorData(6) + kDataSkipPoints, 1);
    Put8(ActorData(6) + kDataOfferFlag, 1);
    Put16(ActorData(7) + kDataPoints, 0);
    Put8(ActorData(7) + kDataOfferFlag, 1);
    {
        // In the three data blocks: grade 100 adds nothing but gives its
        // amount up, the skip flag and the offer are used up, the block
        // without points is untouched.
        fentest::MemoryWatch watch = WatchMemory();
        Settle(actor);
        watch.ExpectChangesWithin({{ActorData(5), ActorData(8)}}, {fentest::At32(ActorData(5) + kDataPendingGain, 0),
                                                                   fentest::At8(ActorData(5) + kDataOfferFlag, 0),
                                                                   fentest::At8(ActorData(6) + kDataSkipPoints, 0),
                                                                   fentest::At32(ActorData(6) + kDataPendingGain, 0),
                                                                   fentest::At8(ActorData(6) + kDataOfferFlag, 0)});
    }
    ExpectCallsTo(kGrade, {});
    ASSERT_EQ(CallsTo(kFlagsGain).size(), 1u) << "the top-grade entity still compares its flags";
    EXPECT_EQ(CallsTo(kFlagsGain)[0].r1, top);
    ExpectFlagGains({top});
    // The area table's bit withholds the amounts.
    ForgetCalls();
    Plant32(kAreas + 12 * kArea, 0);
    Plant32(ActorData(6) + kDataPendingGain, 40);
    SetMs8(kMsFloorFlag00F, 1);
    Settle(actor);
    EXPECT_EQ(Peek32(ActorData(6) + kDataTotal), 1000u);
    EXPECT_EQ(Peek32(ActorData(6) + kDataPendingGain), 0u);
    EXPECT_TRUE(TakeLogged().empty());
    // The area id is a byte to 255: area 0xC9's own entry gives the bit.
    Fill(kAreas + 12 * 0xC9, 12, 0);
    Plant32(kAreas + 12 * 0xC9, 4);
    SetMs8(kMsAreaId, 0xC9);
    Plant32(ActorData(6) + kDataPendingGain, 40);
    SetMs8(kMsFloorFlag00F, 1);
    Settle(actor);
    EXPECT_EQ(Peek32(ActorData(6) + kDataTotal), 1040u) << "area 0xC9";
    (void)skip, (void)none;
}

TEST_F(PendingPointsTest, ChangeDisplayForPartySideEntities) {
    Queued(0, 5, 40);
    const u32 d = ActorData(5);
    Put8(d + kDataSide, 0);
    Put8(d + kDataLeader, 1);
    Put8(d + kDataLevel, 35);
    Put16(d + kDataBonusMax, 250);
    Put16(d + kDataBaseMax, 100);
    // Stat bytes of 0x80 and up are plain bytes, before and after.
    for (u32 k = 0; k < 4; k++) Put8(d + kDataStatsA + k, 0xC0 + k);
    Ov29Fake(kGrade, [](u32* r) {
        const u32 data = RecompRead32(r[1] + kEntData);
        RecompWrite16(data + kDataBonusMax, 260);
        RecompWrite8(data + kDataStatsA, 0xC5);     // +5
        RecompWrite8(data + kDataStatsA + 1, 0xC1); // +0
        RecompWrite8(data + kDataStatsB, 0xC9);     // +7
        RecompWrite8(data + kDataStatsB + 1, 0xC2); // -1
        return 1u;
    });
    Settle(actor);
    EXPECT_EQ(shown, (std::vector<s32>{0, 5, 7, 0, -1})) << "capped at 300 before and after; 1A, 1C, 1B, 1D";
    EXPECT_EQ(CallsTo(kShow).at(0).r0, Actor(5));
    EXPECT_EQ(flags, (std::vector<u32>{1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0})) << "grade 35";
    // The maximum before below the cap, its base a negative halfword: the
    // difference to the capped maximum after.
    shown.clear();
    Put16(d + kDataBonusMax, 200);
    Put16(d + kDataBaseMax, 0xFFF6); // -10: 190 before
    Ov29Fake(kGrade, [](u32* r) {
        const u32 data = RecompRead32(r[1] + kEntData);
        RecompWrite16(data + kDataBonusMax, RecompRead16(data + kDataBonusMax) + 120); // 310: 300 after
        return 1u;
    });
    Plant32(d + kDataPendingGain, 40);
    SetMs8(kMsFloorFlag00F, 1);
    Settle(actor);
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0], 110);
    // A negative maximum before and after, from its bonus half: -200, then
    // -80 with the base raised by 120.
    shown.clear();
    Put16(d + kDataBonusMax, static_cast<u32>(-300));
    Put16(d + kDataBaseMax, 100);
    Ov29Fake(kGrade, [](u32* r) {
        const u32 data = RecompRead32(r[1] + kEntData);
        RecompWrite16(data + kDataBaseMax, RecompRead16(data + kDataBaseMax) + 120);
        return 1u;
    });
    Plant32(d + kDataPendingGain, 40);
    SetMs8(kMsFloorFlag00F, 1);
    Settle(actor);
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0], 120);
    // A cap past a halfword is compared whole: 350, then 370, uncapped.
    shown.clear();
    Plant32(0x02302A30, 0x10000);
    Put16(d + kDataBonusMax, 250);
    Put16(d + kDataBaseMax, 100);
    Ov29Fake(kGrade, [](u32* r) {
        const u32 data = RecompRead32(r[1] + kEntData);
        RecompWrite16(data + kDataBonusMax, RecompRead16(data + kDataBonusMax) + 20);
        return 1u;
    });
    Plant32(d + kDataPendingGain, 40);
    SetMs8(kMsFloorFlag00F, 1);
    Settle(actor);
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0], 20);
    Plant32(0x02302A30, kCap);
    // The grade routine reporting no change, or a second-side entity: no display.
    shown.clear();
    Ov29Returns(kGrade, 0);
    Plant32(d + kDataPendingGain, 40);
    SetMs8(kMsFloorFlag00F, 1);
    Settle(actor);
    EXPECT_TRUE(shown.empty());
    Ov29Returns(kGrade, 1);
    Put8(d + kDataSide, 1);
    Plant32(d + kDataPendingGain, 40);
    SetMs8(kMsFloorFlag00F, 1);
    Settle(actor);
    EXPECT_TRUE(shown.empty());
}

TEST_F(PendingPointsTest, CandidateWalkWrapsFromTheDrawnIndex) {
    Queued(0, 5, 40);
    const u32 d = ActorData(5);
    Put8(d + kDataSide, 0);
    // The id and a candidate kind beyond a byte, read whole (their low
    // bytes name another pair).
    constexpr u32 kId = 0x132, kFar = 0x105;
    Plant32(0x02053F0C, kFar + 1);
    Fill(kHandles, 2 * (kFar + 1), 0);
    Put16(d + kDataId, kId);
    Put8(d + kDataOfferFlag, 1);
    LinkCandidate(3, kId);
    LinkCandidate(7, kId);
    LinkCandidate(kFar, kId); // candidates 3, 7, 0x105
    LinkCandidate(kFar & 0xFF, kId & 0xFF);
    Fixed(0, 3);
    Fixed(1, kFar);                   // 7 is not on the fixed list
    Put16(kHandles + 2 * kFar, 0x11); // only 0x105 has a handle
    PlantDraws({{3, 2}});
    Ov29Through(KindLinkedFromList_routine.address, &KindLinkedFromList);
    Settle(actor);
    // (kind, output u16 array, 0: same class, 0: kind 320 left out); the
    // array is the routine's own, a halfword-aligned place in its frame.
    const auto linked = CallsTo(KindLinkedFromList_routine.address);
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ((std::vector<u32>{linked[0].r0, linked[0].r2, linked[0].r3}), (std::vector<u32>{kId, 0, 0}));
    EXPECT_EQ(linked[0].r1 % 2, 0u) << "an array of halfwords";
    EXPECT_GE(linked[0].r1, linked[0].sp);
    EXPECT_LT(linked[0].r1, linked[0].sp + 0x100);
    const auto taken = CallsTo(kCandidate);
    ASSERT_EQ(taken.size(), 1u) << "tried 0x105";
    EXPECT_EQ(taken[0].r0, actor);
    EXPECT_EQ(taken[0].r1, Actor(5));
    EXPECT_EQ(taken[0].r2, kFar);
    // Drawn 0: 3 (no handle), 7 (not fixed), then 0x105.
    ForgetCalls();
    Put8(d + kDataOfferFlag, 1);
    Plant32(d + kDataPendingGain, 40);
    SetMs8(kMsFloorFlag00F, 1);
    PlantDraws({{3, 0}});
    Settle(actor);
    ExpectCallsTo(kCandidate, {{actor, Actor(5), kFar}});
    EXPECT_TRUE(shown.empty()) << "a candidate entity never gets the change display";
    EXPECT_EQ(Peek8(d + kDataOfferFlag), 0u);
    // None passes: no candidate taken.
    ForgetCalls();
    Put16(kHandles + 2 * kFar, 0);
    Put8(d + kDataOfferFlag, 1);
    SetMs8(kMsFloorFlag00F, 1);
    PlantDraws({{3, 0}});
    Settle(actor);
    ExpectCallsTo(kCandidate, {});
}

TEST_F(PendingPointsTest, RunsInTheInterpreterWhileTeamExpShareIsOn) {
    FEN_REQUIRE_INTERPRETER();
    static const u32 flags[6] = {0, 0, 0, 0, 0, 1};
    recomp.enhancements = flags;
    Queued(0, 5, 40);
    Plant32(ApplyPendingPoints_routine.address, 0xE12FFF1E); // the patched code: bx lr
    Settle(actor);
    recomp.enhancements = nullptr;
    EXPECT_TRUE(CallOrder().empty());
    EXPECT_EQ(Ms8(kMsFloorFlag00F), 1u) << "the native body did not run";
    EXPECT_EQ(Peek32(ActorData(5) + kDataPendingGain), 40u);
}

} // namespace
} // namespace pending_points_test
