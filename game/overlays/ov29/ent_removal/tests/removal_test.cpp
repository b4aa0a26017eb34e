// Removal on a small grid: the clean-up every removal does (tile, partner
// links, flags, kind word, the rebuilt third list), the follow-ups by cause
// and class, the leader's boxes and question, the report with its blank
// stand-in, and the member write-back. The short predicates, the member
// record lookup, the third-list rebuild, the id range test, the frame waits
// and the log mute are the real routines; the routines of other parts, the
// boxes, the frame steps, the overlay-10 reset and the roster's write-back
// are doubled.
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/ent_grid_fixture.h"

namespace removal_test {
namespace {
using namespace ent_grid_fixture;

constexpr u32 kCauseA = 0x250, kCauseB = 0x251, kCauseC = 0x252, kCauseD = 0x253, kOtherCause = 0x25C;
constexpr u32 kQuestionText = 0x0E01, kAfterYesText = 0x0E02;
constexpr u32 kRemovalWord = 0x02242000, kLeaderCache = 0x02242004;
constexpr u32 kRosterBlockPtr = 0x02242010, kRosterBlock = 0x02243000, kMembers = 0x0224C000;
constexpr u32 kDef12Table = 0x0224D000;
constexpr u32 kMemberBytes = 104;
// The status-icon record whose elements are kept under entity serials.
constexpr u32 kIconVar = 0x0224E000, kIcons = 0x0224E010, kIconElement = kIcons + 4, kIconElementBytes = 80;

constexpr u32 kDrawTiles = DrawGridTiles_routine.address, kLinksC4 = ReleaseStatusC4Links_routine.address,
              kLinksE0 = ClearLinkedStatusE0_routine.address, kWordSet = ModeGlobalWord20Set_routine.address,
              kWord = ModeGlobalWord20_routine.address, kNameByKind = FormatNameByKind_routine.address,
              kReset = ModeResetViaOv10_routine.address, kEnd = PartyPanelsRefresh_routine.address,
              kRows = ResetMessageRows_routine.address, kTransition = GridRequestWait_routine.address,
              kMuteB = SetLogMuteB_routine.address, kBoxA = OpenMessageBoxA_routine.address,
              kBoxB = OpenMessageBoxB_routine.address, kQuestion = ShowMessageBoxById_routine.address,
              kConst5 = CallWithConst5_routine.address, kReport = EndRecordFill_routine.address,
              kSync = SyncMemberRecord_routine.address, kKindRestore = RosterTeamKindRestore_routine.address,
              kRosterUpdate = RosterMemberAtForward_routine.address, kBlocks = ReleaseEntityBlocks_routine.address,
              kRange1to4 = IdRange1to4Check_routine.address, kSecondPass = SecondListClearedCheck_routine.address,
              kSlotRemove = RosterSlotRemove_routine.address, kRecsReset = GameRecMatchClearByte1_routine.address;

class RemovalTest : public grid_services::WithMessageArgs<EntGridFixture> {
protected:
    void SetUp() override {
        WithMessageArgs::SetUp();
        UseMessageArgs();
        UseFrameSteps();
        Plant32(0x022E163C, GetTilePtr_routine.address); // CallWithEntityXY's tile lookup
        Plant32(0x022F85D4, kRemovalWord);
        Plant32(kRemovalWord, 0xAAAA5555);
        Plant32(0x022F85D8, kCauseA);
        Plant32(0x022F85DC, kQuestionText);
        Plant32(0x022F85E0, kAfterYesText);
        Plant32(0x022F85E4, kCauseB);
        Plant32(0x022F85E8, kCauseC);
        Plant32(0x022F85EC, kCauseD);
        // The leader cache, the roster block's member records, the member
        // bound and the area table that the real predicates read.
        Plant32(0x022E95EC, kLeaderCache);
        Plant32(kLeaderCache, 0);
        Plant32(0x020563B8, kRosterBlockPtr);
        Plant32(kRosterBlockPtr, kRosterBlock);
        Plant32(kRosterBlock + 0x984C, kMembers);
        Fill(kMembers, 4 * kMemberBytes, 0);
        Plant32(0x020562B4, 500);
        Plant32(0x0205133C, kDef12Table);
        Fill(kDef12Table, 12 * 100, 0);
        Plant32(0x022DD838, kIconVar);
        Plant32(kIconVar, kIcons);
        Fill(kIcons, 4 + 22 * kIconElementBytes, 0);

        for (u32 a : {kDrawTiles, kLinksC4, kLinksE0, kWordSet, kNameByKind, kReset, kEnd, kRows, kTransition, kBoxA,
                      kBoxB, kConst5, kReport, kSync, kBlocks, kSecondPass})
            Ov29Double(a);
        // Seen in call orders, run for real.
        Ov29Through(kRange1to4, &IdRange1to4Check);
        Ov29Through(kMuteB, &SetLogMuteB);
        for (u32 a : {kKindRestore, kRosterUpdate, kSlotRemove, kRecsReset}) Spy(a);
        Ov29Returns(kWord, 0);
        Ov29Returns(kQuestion, 0);
        SetMs8(kMsRunParam05, 1); // ModeByte75CAllows answers 0
    }
    static constexpr u32 Member(u32 i) { return kMembers + kMemberBytes * i; }

    // A second-list entity on (x, y) with its serial, as most removals see it.
    u32 Monster(u32 slot, s32 x, s32 y) {
        const u32 e = Stand(slot, x, y);
        Plant32(ActorData(slot) + kDataRecordKey, 0x5000 + slot);
        Put8(ActorData(slot) + kDataByteBC, 9);
        return e;
    }
    u32 PartyMember(u32 slot, s32 x, s32 y, u32 memberIndex, bool leader) {
        const u32 e = Stand(slot, x, y);
        Put8(ActorData(slot) + kDataLeader, leader ? 1 : 0);
        Put16(ActorData(slot) + kDataMember, memberIndex);
        Put16(Member(memberIndex) + 0x08, 40 + memberIndex); // a valid roster index
        Put8(Member(memberIndex), 3);
        return e;
    }
    void Remove(u32 entity, u32 cause, u32 other = 0) { Call(RemoveEntityFromGrid_routine, {entity, cause, other}); }
};

TEST_F(RemovalTest, EveryRemovalCleansTileLinksAndLists) {
    const u32 e = Monster(5, 7, 9), kept = Monster(6, 8, 9), tied = Monster(7, 2, 2);
    Monster(8, 3, 3);
    Plant32(ActorData(7) + kDataPartner, e);
    Plant32(ActorData(8) + kDataPartner, kept);
    for (u32 k = 0; k < 4; k++) Third(k, Actor(5 + k));
    Third(4, Actor(9)); // a dead entity in the list is skipped
    Plant32(ActorData(9) + kDataPartner, e);
    Plant32(Tile(8, 9) + kTileOccupant, kept);
    Put8(ActorData(5) + kDataByteD8, 2);
    SetMs8(kMsByte3E38, 7);
    Put8(ActorData(5) + kDataStatusC4, 4);
    Plant32(ActorData(5) + kDataLinkWord, 0x77);
    Put8(e + kEntByte22, 1);
    SetMs8(kMsRebuildRequest, 0);
    Put8(kIconElement, 1);
    Plant32(kIconElement + 4, 0x5005);

    Remove(e, kOtherCause, tied);

    EXPECT_EQ(Peek32(Tile(7, 9) + kTileOccupant), 0u);
    EXPECT_EQ(Peek32(Tile(8, 9) + kTileOccupant), kept);
    EXPECT_EQ(Peek32(ActorData(7) + kDataPartner), 0u);
    EXPECT_EQ(Peek32(ActorData(8) + kDataPartner), kept);
    EXPECT_EQ(Peek32(ActorData(9) + kDataPartner), e) << "not an existing entity";
    EXPECT_EQ(Ms8(kMsByte3E38), 0u);
    ASSERT_EQ(CallsTo(kLinksC4).size(), 1u);
    EXPECT_EQ(CallsTo(kLinksC4)[0].r0, 0x77u);
    ASSERT_EQ(CallsTo(kLinksE0).size(), 1u);
    EXPECT_EQ(CallsTo(kLinksE0)[0].r0, e);
    ASSERT_EQ(CallsTo(kDrawTiles).size(), 1u);
    EXPECT_EQ(CallsTo(kDrawTiles)[0].r0, 7u);
    EXPECT_EQ(CallsTo(kDrawTiles)[0].r1, 9u);
    ASSERT_EQ(CallsTo(kBlocks).size(), 1u);
    EXPECT_EQ(CallsTo(kBlocks)[0].r0, e);
    EXPECT_EQ(CallsTo(kBlocks)[0].r1, 1u);
    EXPECT_EQ(Peek32(kIconElement + 4), 0u) << "the serial's icon element released";
    EXPECT_EQ(Peek8(kIconElement), 0u);

    EXPECT_EQ(Peek32(e + kEntKind), 0u);
    EXPECT_EQ(Peek8(e + kEntActive), 0u);
    EXPECT_EQ(Peek8(e + kEntByte22), 0u);
    EXPECT_EQ(S16(e + kEntTileX), 7) << "the position stays";
    EXPECT_EQ(Peek32(kRemovalWord), 0u);
    EXPECT_EQ(Ms8(kMsRebuildRequest), 1u);
    EXPECT_EQ(Peek32(Ms(kMsThirdListPtrs)), kept) << "the third list rebuilt without it";
    EXPECT_EQ(Peek32(Ms(kMsThirdListPtrs) + 12), 0u);
    EXPECT_EQ(CallsTo(kReport).size(), 0u) << "only the leader's removal reports";
    EXPECT_EQ(CallsTo(kSync).size(), 0u) << "no member record for side 1";
    const std::vector<u32> tail = {kReset, kEnd};
    const auto order = CallOrder();
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(std::vector<u32>(order.end() - 2, order.end()), tail) << "the mode's reset and end come last";
}

TEST_F(RemovalTest, CauseAndSideDecideTheSpawnAndListFollowUps) {
    struct Case {
        u32 cause, side;
        bool leaderExists;
        u32 word20;
        u32 goalCalls, passFlag; // passFlag ~0u: no pass
    } cases[] = {
        {kOtherCause, 1, true, 0, 1, 0},    {kCauseD, 1, true, 0, 1, 1},       {kCauseA, 1, true, 0, 0, ~0u},
        {kOtherCause, 1, false, 0, 1, ~0u}, {kOtherCause, 1, true, 2, 1, ~0u},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        const u32 e = Monster(5, 4, 4);
        Put8(ActorData(5) + kDataByteBC, 3); // a spawn kind of 1 to 4: the goal counts it
        Put8(ActorData(5) + kDataSide, c.side);
        Plant32(kLeaderCache, c.leaderExists ? Actor(0) : 0);
        SetMs8(kMsFloorTask + kFgPending, 0);
        SetMs8(kMsGoalEvent, 0);
        Ov29Returns(kWord, c.word20);
        Remove(e, c.cause);
        ASSERT_EQ(CallsTo(kRange1to4).size(), c.goalCalls) << c.cause;
        if (c.goalCalls) {
            EXPECT_EQ(CallsTo(kRange1to4)[0].r0, 3u) << "the spawn kind";
        }
        EXPECT_EQ(Ms8(kMsFloorTask + kFgPending), c.goalCalls);
        EXPECT_EQ(Ms8(kMsGoalEvent), c.goalCalls);
        const auto pass = CallsTo(kSecondPass);
        ASSERT_EQ(pass.size(), c.passFlag == ~0u ? 0u : 1u) << c.cause << " leader " << c.leaderExists;
        if (!pass.empty()) {
            EXPECT_EQ(pass[0].r0, e);
            EXPECT_EQ(pass[0].r1, 3u);
            EXPECT_EQ(pass[0].r2, c.passFlag);
        }
    }
}

TEST_F(RemovalTest, ClassFollowUpNamesTheEntityForTheEndings) {
    struct Case {
        u32 cls, wordSet;
    } cases[] = {{0xFA, 2}, {0xE3, 0} /* 227, inside the range, excluded */, {217, 3}, {226, 3}, {228, 0}, {12, 0}};
    for (const Case& c : cases) {
        ForgetCalls();
        const u32 e = Monster(5, 4, 4);
        Put8(ActorData(5) + kDataStatus, c.cls);
        Remove(e, kOtherCause);
        const auto set = CallsTo(kWordSet);
        ASSERT_EQ(set.size(), c.wordSet ? 1u : 0u) << c.cls;
        if (c.wordSet) {
            EXPECT_EQ(set[0].r0, c.wordSet);
            ASSERT_EQ(CallsTo(kNameByKind).size(), 1u);
            EXPECT_EQ(CallsTo(kNameByKind)[0].r0, Ms(kMsFloorClearRecord));
            EXPECT_EQ(CallsTo(kNameByKind)[0].r1, e);
            EXPECT_EQ(CallsTo(kNameByKind)[0].r2, 0u);
        }
    }
}

TEST_F(RemovalTest, SpecialClassNonLeaderEndsTheModeAtOnce) {
    for (u32 flag75F : {0u, 1u}) {
        ForgetCalls();
        const u32 e = Monster(5, 4, 4);
        Put8(ActorData(5) + kDataStatus, 215); // the 215 class
        Put16(ActorData(5) + kDataPoints, 30);
        Put8(ActorData(5) + kDataNoExtraStep, 0);
        SetMs8(kMsRunParam0C, flag75F);
        SetMs8(kMsRunParam05, 0); // ModeByte75CAllows answers 1
        Remove(e, kOtherCause);
        EXPECT_EQ(CallOrder(), (std::vector<u32>{GetTilePtr_routine.address, kDrawTiles, kLinksE0, kWordSet,
                                                 kNameByKind, kReset, kEnd}));
        EXPECT_EQ(CallsTo(kWordSet)[0].r0, 1u);
        EXPECT_EQ(S16(ActorData(5) + kDataPoints), 0);
        EXPECT_EQ(Peek8(ActorData(5) + kDataNoExtraStep), flag75F ? 0u : 1u);
        EXPECT_EQ(Peek32(e + kEntKind), kKindActor) << "an early exit keeps the kind word";
        EXPECT_EQ(Peek8(e + kEntActive), 0u);
    }
}

class LeaderRemovalTest : public RemovalTest {
protected:
    void SetUp() override {
        RemovalTest::SetUp();
        leader = PartyMember(0, 10, 10, 2, true);
        Plant32(kLeaderCache, leader);
        SetMs8(kMsRunParam0C, 1); // no immediate ending
        SetMs8(kMsAreaSByte, 2);
    }
    u32 leader = 0;
};

TEST_F(LeaderRemovalTest, QuestionAnswersAndTheCounter) {
    struct Case {
        u32 counter, answer, word20;
        bool ends;
        u32 counterAfter, boxA, boxB, const5;
    } cases[] = {
        {0, 0, 0, false, 0, 1, 0, 0}, // plain message, no question
        {2, 1, 0, true, 1, 0, 1, 0},  // yes: the mode ends, one try less
        {2, 2, 1, false, 2, 0, 0, 1}, // no, with word 20 at 1: the gate calls the follow-up
        {2, 2, 0, false, 2, 0, 0, 0}, {2, 5, 1, false, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Plant32(leader + kEntKind, kKindActor);
        SetMs8(kMsAreaSByte, c.counter);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsFloorClearPending, 0);
        SetMs8(kMsEndRequest, 0);
        Ov29Returns(kQuestion, c.answer);
        Ov29Returns(kWord, c.word20);
        Remove(leader, kOtherCause);
        const auto q = CallsTo(kQuestion);
        ASSERT_EQ(q.size(), c.counter ? 1u : 0u);
        if (!q.empty()) {
            EXPECT_EQ(q[0].r0, 0u);
            EXPECT_EQ(q[0].r1, kQuestionText);
            EXPECT_EQ(q[0].r2, 0u);
            EXPECT_EQ(q[0].r3, 1u);
            EXPECT_EQ(q[0].stack[0], 1u);
        }
        ASSERT_EQ(CallsTo(kBoxA).size(), c.boxA);
        if (c.boxA) {
            EXPECT_EQ(CallsTo(kBoxA)[0].r1, 0xE70u - kCauseA);
            EXPECT_EQ(CallsTo(kBoxA)[0].r2, 1u);
        }
        ASSERT_EQ(CallsTo(kBoxB).size(), c.boxB);
        if (c.boxB) {
            EXPECT_EQ(CallsTo(kBoxB)[0].r1, kAfterYesText);
        }
        EXPECT_EQ(Ms8(kMsAreaSByte), c.counterAfter);
        EXPECT_EQ(CallsTo(kConst5).size(), c.const5);
        EXPECT_EQ(Ms8(kMsEndRequest), c.ends ? 1u : 0u);
        EXPECT_EQ(Ms8(kMsTurnsBlocked), c.ends ? 1u : 0u);
        EXPECT_EQ(CallsTo(kReport).size(), c.ends ? 0u : 1u);
        EXPECT_EQ(Peek32(leader + kEntKind), c.ends ? kKindActor : kKindFree);
    }
}

TEST_F(LeaderRemovalTest, QuestionSkippedByEachRule) {
    struct Rule {
        const char* name;
        std::function<void()> set;
        u32 cause;
    };
    const std::vector<Rule> rules = {
        {"floor kind", [&] { SetMs8(kMsFloorTask + kFtKind, 10); }, kOtherCause},
        {"word 20 at 4", [&] { Ov29Returns(kWord, 4); }, kOtherCause},
        {"+0x790", [&] { SetMs8(kMsExtraFloorEnd, 1); }, kOtherCause},
        {"cause A", [] {}, kCauseA},
        {"cause A+2", [] {}, kCauseA + 2},
        {"cause A+6", [] {}, kCauseA + 6},
        {"cause A+11", [] {}, kCauseA + 11},
        {"+0x40CA", [&] { SetMs8(kMsByte40CA, 1); }, kOtherCause},
        {"negative counter", [&] { SetMs8(kMsAreaSByte, 0x80); }, kOtherCause},
        {"run kind 3", [&] { SetMs8(kMsRunKind, 3); }, kOtherCause},
        {"run kind 2", [&] { SetMs8(kMsRunKind, 2); }, kOtherCause},
    };
    for (const Rule& rule : rules) {
        Plant32(leader + kEntKind, kKindActor);
        SetMs8(kMsAreaSByte, 2);
        SetMs8(kMsExtraFloorEnd, 0);
        SetMs8(kMsByte40CA, 0);
        SetMs8(kMsRunKind, 0);
        SetMs8(kMsFloorTask + kFtActive, 1);
        SetMs8(kMsFloorTask + kFtKind, 0);
        Ov29Returns(kWord, 0);
        rule.set();
        ForgetCalls();
        Remove(leader, rule.cause);
        EXPECT_EQ(CallsTo(kQuestion).size(), 0u) << rule.name;
        EXPECT_EQ(CallsTo(kBoxA).size(), 0u) << rule.name;
        EXPECT_EQ(CallsTo(kReport).size(), 1u) << rule.name;
    }
}

TEST_F(LeaderRemovalTest, ImmediateEndingsBeforeTheQuestion) {
    // +0x75F clear: the active byte back to 1 with word 20 at 1, the waits.
    SetMs8(kMsRunParam0C, 0);
    Ov29Returns(kWord, 1);
    SetMs8(kMsAreaSByte, 0);
    Remove(leader, kOtherCause);
    EXPECT_EQ(Peek8(leader + kEntActive), 1u);
    EXPECT_EQ(Frames(), std::vector<u32>(60, 0x49)) << "60 frames, tag 0x49";
    ASSERT_EQ(CallsTo(kTransition).size(), 1u);
    EXPECT_EQ(CallsTo(kTransition)[0].r0, 0u);
    EXPECT_EQ(CallsTo(kTransition)[0].r1, 0u);
    EXPECT_EQ(CallsTo(kRows)[0].r0, 0u);

    // +0x0A set: the floor ends without the question or the report.
    ForgetCalls();
    Plant32(leader + kEntKind, kKindActor);
    SetMs8(kMsRunParam0C, 1);
    SetMs8(kMsFloorClearPending, 1);
    Remove(leader, kOtherCause);
    EXPECT_EQ(Ms8(kMsTurnsBlocked), 1u);
    EXPECT_EQ(Ms8(kMsEndRequest), 1u);
    EXPECT_EQ(CallsTo(kMuteB)[0].r0, 1u);
    EXPECT_EQ(Peek8(grid_services::kArgState + kSsMuteB), 1u) << "the log muted";
    EXPECT_EQ(CallsTo(kReport).size(), 0u);
    EXPECT_EQ(Peek32(leader + kEntKind), kKindActor);
}

TEST_F(LeaderRemovalTest, ReportGetsTheBlankStandInOrTheNameBuffer) {
    SetMs8(kMsAreaSByte, 0);
    Remove(leader, kOtherCause);
    auto rep = CallsTo(kReport);
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(rep[0].r0, kOtherCause);
    EXPECT_EQ(rep[0].r2, leader);
    EXPECT_EQ(rep[0].r3, 0u);
    const u32 blank = rep[0].r1;
    EXPECT_LT(blank, kStackTop);
    EXPECT_GT(blank, kStackTop - 0x400) << "a record on the routine's stack";
    EXPECT_EQ(Peek32(blank + kEntKind), kKindScratch) << "initialised as a blank record";

    ForgetCalls();
    const u32 other = Monster(5, 1, 1);
    Plant32(leader + kEntKind, kKindActor);
    Remove(leader, kCauseB, other);
    rep = CallsTo(kReport);
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(rep[0].r1, other);
    EXPECT_EQ(rep[0].r3, Ms(kMsFloorClearRecord));
}

TEST_F(LeaderRemovalTest, LeaderWriteBackMarksItsMemberRecord) {
    SetMs8(kMsAreaSByte, 0);
    Remove(leader, kOtherCause);
    ASSERT_EQ(CallsTo(kSync).size(), 1u);
    EXPECT_EQ(CallsTo(kSync)[0].r0, 2u);
    EXPECT_EQ(CallsTo(kSync)[0].r1, ActorData(0));
    ASSERT_EQ(CallsTo(kKindRestore).size(), 1u);
    EXPECT_EQ(CallsTo(kKindRestore)[0].r0, 2u);
    EXPECT_EQ(CallsTo(kKindRestore)[0].r1, ~0u);
    ASSERT_EQ(CallsTo(kRosterUpdate).size(), 1u);
    EXPECT_EQ(CallsTo(kRosterUpdate)[0].r0, 42u);
    EXPECT_EQ(CallsTo(kRosterUpdate)[0].r1, Member(2));
    EXPECT_EQ(CallsTo(kSlotRemove).size(), 0u) << "a leader keeps its roster slot";
    EXPECT_EQ(Peek8(Member(2)), 3u | 8u);
}

TEST_F(RemovalTest, PartyMemberWriteBackAndRelease) {
    struct Case {
        u32 areaFlag, runKind, cls, gate75C;
        bool adjusted, slotRemoved;
    } cases[] = {
        {0, 0, 12, 0, true, true},
        {1, 0, 12, 0, false, true}, // Def12WordA set: no kind restore
        {0, 3, 12, 0, false, true}, // run kind 3: none either
        {0, 0, 215, 1, true, true},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        const u32 e = PartyMember(1, 3, 3, 1, false);
        Put8(ActorData(1) + kDataStatus, c.cls);
        SetMs8(kMsAreaId, 7);
        Plant32(kDef12Table + 12 * 7, c.areaFlag << 4);
        SetMs8(kMsRunKind, c.runKind);
        SetMs8(kMsRunParam05, c.gate75C);
        Remove(e, kOtherCause);
        EXPECT_EQ(CallsTo(kKindRestore).size(), c.adjusted ? 1u : 0u) << c.cls;
        EXPECT_EQ(CallsTo(kRosterUpdate).size(), c.adjusted ? 1u : 0u);
        ASSERT_EQ(CallsTo(kSlotRemove).size(), c.slotRemoved ? 1u : 0u) << c.cls << " " << c.gate75C;
        if (c.slotRemoved) {
            EXPECT_EQ(CallsTo(kSlotRemove)[0].r0, 41u);
        }
        ASSERT_EQ(CallsTo(kRecsReset).size(), 1u);
        EXPECT_EQ(CallsTo(kRecsReset)[0].r0, ActorData(1) + kDataHeldItem);
        EXPECT_EQ(Peek8(Member(1)), 0u);
    }
}

TEST_F(LeaderRemovalTest, CauseCWritesBackTheFittingPartyMember) {
    SetMs8(kMsAreaSByte, 0);
    PartyMember(1, 2, 2, 0, false);
    PartyMember(3, 4, 4, 3, false);
    Put16(ActorData(1) + kDataPoints, 0);
    Put16(ActorData(3) + kDataPoints, 5);
    Put8(ActorData(1) + kDataStatus, 12); // at 0 points but not of the 215 class
    Remove(leader, kCauseC);
    // No member stops the walk: the last existing party member (slot 3) is taken.
    ASSERT_EQ(CallsTo(kSync).size(), 2u);
    EXPECT_EQ(CallsTo(kSync)[0].r0, 3u);
    EXPECT_EQ(CallsTo(kSync)[0].r1, ActorData(3));
    EXPECT_EQ(Peek8(Member(3)) & 8u, 8u);
    EXPECT_EQ(Peek8(Member(0)) & 8u, 0u);

    ForgetCalls();
    Plant32(leader + kEntKind, kKindActor);
    Put8(ActorData(1) + kDataStatus, 238); // now of the 215 class
    Remove(leader, kCauseC);
    ASSERT_EQ(CallsTo(kSync).size(), 2u);
    EXPECT_EQ(CallsTo(kSync)[0].r0, 0u) << "slot 1's member record, the first that fits";
}

TEST_F(RemovalTest, LeaderWord20CheckNeedsTheLeaderFlag) {
    const u32 d = ActorData(2);
    for (u32 leaderFlag : {0u, 1u})
        for (u32 word : {0u, 1u, 2u}) {
            ForgetCalls();
            Put8(d + kDataLeader, leaderFlag);
            Ov29Returns(kWord, word);
            EXPECT_EQ(Call(LeaderWord20Check_routine, {d}).r0, leaderFlag && word == 1 ? 1u : 0u);
            EXPECT_EQ(CallsTo(kWord).size(), leaderFlag) << "not asked without the flag";
        }
}

} // namespace
} // namespace removal_test
