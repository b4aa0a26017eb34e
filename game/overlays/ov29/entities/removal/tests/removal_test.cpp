// Removal on a small grid: the clean-up every removal does (tile, partner
// links, flags, kind word, the rebuilt third list), the follow-ups by cause
// and class, the leader's boxes and question, the report with its blank
// stand-in, and the member write-back. On the move fixture's grid the
// removal's own callees run for real: the short predicates, the status-C4
// and E0 link releases, the member record sync, the roster's kind restore,
// member forward and slot removal, the held record's release, the second
// list's check, the frame waits, the message rows, the viewer request, the
// log mute, the mode's reset, the party panels and the message boxes with
// the question (behind recorders where a test looks at their calls; the
// boxes over message_boxes.h). Doubled to their contracts are the routines
// no translation serves (the grid kind word, the naming by kind, the report,
// the blocks' release, the screen mode and grid drawing, the routines the
// roster forward and the viewer request continue at, the boxes' allocation,
// print and wait).
#include "game/main/roster/layout.h"
#include "game/main/state/layout.h"
#include "game/overlays/ov29/tests/message_boxes.h"
#include "game/overlays/ov29/tests/move_fixture.h"
#include "game/overlays/ov29/tests/party_panels.h"

namespace removal_test {
namespace {
using namespace move_fixture;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::MemoryWatch;
using fentest::ZerosAt;

constexpr u32 kCauseA = 0x250, kCauseB = 0x251, kCauseC = 0x252, kCauseD = 0x253, kOtherCause = 0x25C;
constexpr u32 kQuestionText = 0x0E01, kAfterYesText = 0x0E02;
constexpr u32 kRemovalWord = 0x02242000;
constexpr u32 kMembers = ov29planted::kMemberRecords, kMemberBytes = roster::kTeamRecSize;
constexpr u32 kDef12Table = 0x0224D000;
// The status-icon record whose elements are kept under entity serials.
constexpr u32 kIconVar = 0x0224E000, kIcons = 0x0224E010, kIconElement = kIcons + 4, kIconElementBytes = 80;
// The game state's current record array, the current team's slots, the
// routine the roster forward continues at, the viewer request's words.
constexpr u32 kStateCell = 0x023D7000, kGameState = 0x023D7010, kGameRecs = 0x023D7400, kCurSlots = 0x023D7600,
              kMemberWrite = 0x023D7700, kViewerTarget = 0x023D7710, kStatusGlobal = 0x023D7800,
              kLogCell = 0x023D7810, kLogBlock = 0x023D8000, kLogNext = 0x31B8;
// The kind a member's record swaps back from, and the kind it gets.
constexpr u32 kSwapKind = 536, kRestoredKind = 0x123;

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
              kSlotRemove = RosterSlotRemove_routine.address, kRecsReset = GameRecMatchClearByte1_routine.address,
              kScreenMode = SetScreenMode_routine.address, kGridDraw = GridDrawFlagsSet_routine.address;

class RemovalTest : public MoveFixture,
                    public ov29panels::WithPartyPanels<RemovalTest>,
                    public ov29colours::WithGridColours<RemovalTest>,
                    public ov29boxes::WithMessageBoxes<RemovalTest> {
protected:
    void SetUp() override {
        MoveFixture::SetUp();
        // The message boxes and the question run for real over the box's
        // doubled allocation, print and wait (message_boxes.h), recorded;
        // the question's answer is `boxAnswer`.
        UseMessageBoxes();
        Ov29Through(kBoxA, &OpenMessageBoxA);
        Ov29Through(kBoxB, &OpenMessageBoxB);
        Ov29Through(kQuestion, &ShowMessageBoxById);
        UsePartyPanels();
        Plant32(0x022F85D4, kRemovalWord);
        Plant32(kRemovalWord, 0xAAAA5555);
        Plant32(0x022F85D8, kCauseA);
        Plant32(0x022F85DC, kQuestionText);
        Plant32(0x022F85E0, kAfterYesText);
        Plant32(0x022F85E4, kCauseB);
        Plant32(0x022F85E8, kCauseC);
        Plant32(0x022F85EC, kCauseD);
        // The current team's member records (the names' roster block), the
        // member bound and the area table that the real predicates read.
        CacheLeader(0);
        Fill(kMembers, 4 * kMemberBytes, 0);
        Plant32(0x020562B4, 500);
        Plant32(0x0205133C, kDef12Table);
        Fill(kDef12Table, 12 * 100, 0);
        Plant32(0x022DD838, kIconVar);
        Plant32(kIconVar, kIcons);
        Fill(kIcons, 4 + 22 * kIconElementBytes, 0);
        // The roster: the member forward's table and the routine it continues
        // at (member entry, team record); the current team's slots, slot 0
        // selected; the kind a record swaps back to.
        Plant32(0x020534B4, ov29planted::kRosterCell);
        Plant32(0x020534B8, kMemberWrite);
        Fake(kMemberWrite, [](u32* r) {
            EXPECT_EQ((r[0] - ov29planted::kRosterBlock) % 68, 0u) << "a member entry";
            EXPECT_EQ((r[1] - kMembers) % kMemberBytes, 0u) << "a team record";
        });
        Plant32(0x02056750, ov29planted::kRosterCell);
        Plant32(ov29planted::kRosterBlock + roster::kBlockCurSlots, kCurSlots);
        for (u32 i = 0; i < 4; i++) Put16(kCurSlots + 2 * i, 0xFFFF);
        Put8(ov29planted::kRosterBlock + roster::kBlockCurTeam, 0);
        Put16(ov29planted::kRosterBlock + roster::kBlockSelected, 0);
        Plant32(0x020586E8, kRestoredKind);
        Plant32(0x020586EC, 0x7FFF);
        // The game state's current record array, every record free.
        Plant32(gamestate::kGameStatePool, kStateCell);
        Plant32(kStateCell, kGameState);
        Plant32(kGameState + gamestate::kCurrentArray, kGameRecs);
        Fill(kGameRecs, gamestate::kArrayBytes, 0);
        // The viewer request's words: the log block, the routine it starts
        // (log block, 9, next line), its status already at its end.
        Plant32(0x02048334, kLogCell);
        Plant32(kLogCell, kLogBlock);
        Put16(kLogBlock + kLogNext, 0);
        Plant32(0x0204835C, kViewerTarget);
        Fake(kViewerTarget, [](u32* r) {
            EXPECT_EQ(r[0], kLogBlock);
            EXPECT_EQ(r[1], 9u);
        });
        Plant32(0x0204766C, kStatusGlobal);
        Plant32(kStatusGlobal + 4, 1);
        // SetScreenMode (mode, argument); GridDrawFlagsSet runs for real.
        Ov29Fake(kScreenMode, [](u32* r) { EXPECT_LT(r[0], 16u) << "a screen mode"; });
        Ov29Through(kGridDraw, &GridDrawFlagsSet, [](u32* r) { EXPECT_EQ(r[0], 0u); });

        // ModeGlobalWord20Set (value), FormatNameByKind (record, entity, 0),
        // CallWithConst5, EndRecordFill (cause, other, entity, record),
        // ReleaseEntityBlocks (entity, 1).
        for (u32 a : {kWordSet, kNameByKind, kConst5, kReport, kBlocks}) Ov29Double(a);
        Ov29Returns(kWord, 0);
        // The mode state behind the link releases' words.
        Plant32(0x02313468, kModeStatePointerWord);
        Plant32(0x02315A4C, kModeStatePointerWord);
        // Seen in call orders and arguments, run for real.
        for (auto [a, fn] : {std::pair{kRange1to4, &IdRange1to4Check},
                             {kDrawTiles, &DrawGridTiles},
                             {kMuteB, &SetLogMuteB},
                             {kLinksC4, &ReleaseStatusC4Links},
                             {kLinksE0, &ClearLinkedStatusE0},
                             {kReset, &ModeResetViaOv10},
                             {kEnd, &PartyPanelsRefresh},
                             {kRows, &ResetMessageRows},
                             {kTransition, &GridRequestWait},
                             {kSecondPass, &SecondListClearedCheck},
                             {kSync, &SyncMemberRecord}})
            Ov29Through(a, fn);
        for (auto [a, fn] : {std::pair{kKindRestore, &RosterTeamKindRestore},
                             {kRosterUpdate, &RosterMemberAtForward},
                             {kSlotRemove, &RosterSlotRemove},
                             {kRecsReset, &GameRecMatchClearByte1}})
            OverlayThrough(kMainProgram, a, fn);
        SetMs8(kMsRunParam05, 1); // with +0x0B clear, ModeByte75CAllows answers 0
        SetMs8(kMsRunParam0B, 0);
        // Area 0 of a run that writes members back, no floor clear pending,
        // no ending that skips the question.
        SetMs8(kMsAreaId, 0);
        SetMs8(kMsRunKind, 0);
        SetMs8(kMsFloorClearPending, 0);
        SetMs8(kMsExtraFloorEnd, 0);
        SetMs8(kMsByte40CA, 0);
        Forget();
    }
    static constexpr u32 Member(u32 i) { return kMembers + kMemberBytes * i; }
    static constexpr u32 kIndex0 = 0x1C0; // member i's roster index is kIndex0 + i
    static constexpr u32 MemberEntry(u32 rosterIndex) { return ov29planted::kRosterBlock + 68 * rosterIndex; }

    // A second-list entity on (x, y) with its serial, as most removals see it.
    u32 Monster(u32 slot, s32 x, s32 y) {
        PlantZero(ActorData(slot), kDataBytes); // no status, link or partner but the test's
        const u32 e = Stand(slot, x, y);
        Plant32(ActorData(slot) + kDataRecordKey, 0x5000 + slot);
        Put8(ActorData(slot) + kDataByteBC, 9);
        return e;
    }
    u32 PartyMember(u32 slot, s32 x, s32 y, u32 memberIndex, bool leader) {
        PlantZero(ActorData(slot), kDataBytes);
        const u32 e = Stand(slot, x, y);
        Put8(ActorData(slot) + kDataLeader, leader ? 1 : 0);
        Put8(ActorData(slot) + kDataStatus49, 3); // the byte after the class is not the class's
        Put16(ActorData(slot) + kDataMember, memberIndex);
        // A valid roster index, past a byte's sign.
        Put16(Member(memberIndex) + 0x08, kIndex0 + memberIndex);
        Put8(Member(memberIndex), 3);
        return e;
    }
    void Remove(u32 entity, u32 cause, u32 other = 0) { Call(RemoveEntityFromGrid_routine, {entity, cause, other}); }
    // The member forward's calls, as (member entry, team record).
    std::vector<std::pair<u32, u32>> MemberWrites() {
        std::vector<std::pair<u32, u32>> out;
        for (const auto& c : CallsTo(kMemberWrite)) out.emplace_back(c.r0, c.r1);
        return out;
    }
    std::vector<u32> CurSlots() {
        std::vector<u32> out;
        for (u32 i = 0; i < 4; i++) out.push_back(Peek16(kCurSlots + 2 * i));
        return out;
    }
};

TEST_F(RemovalTest, EveryRemovalCleansTileLinksAndLists) {
    const u32 e = Monster(5, 7, 9), kept = Monster(6, 8, 9), tied = Monster(7, 2, 2);
    const u32 fourth = Monster(8, 3, 3);
    Plant32(ActorData(7) + kDataPartner, e);
    Plant32(ActorData(8) + kDataPartner, kept);
    for (u32 k = 0; k < 4; k++) Third(k, Actor(5 + k));
    Third(2, 0);
    Third(19, Actor(7)); // the one tied to it in the list's last slot
    Third(4, Actor(9));  // a dead entity in the list is skipped
    Plant32(ActorData(9) + kDataPartner, e);
    // A live entity tied to it in the word just past the list's 20 slots: not the list's, left
    // tied (the rebuilt list takes it in among the live ones).
    const u32 past = Monster(10, 4, 4);
    Plant32(Ms(kMsThirdListPtrs) + 4 * kThirdListSlots, past);
    Plant32(ActorData(10) + kDataPartner, e);
    Plant32(Tile(8, 9) + kTrOccupant, kept);
    Put8(ActorData(5) + kDataByteD8, 2);
    SetMs8(kMsByte3E38, 7);
    Put8(ActorData(5) + kDataStatusC4, 4);
    Plant32(ActorData(5) + kDataLinkWord, 0x5A000077); // a link word with an upper half
    Put8(e + kEntByte22, 1);
    SetMs8(kMsRebuildRequest, 0);
    Put8(kIconElement, 1);
    Plant32(kIconElement + 4, 0x5005);
    // Bound to the removed one's link word; E0 linked to its serial, or to another's.
    Put8(ActorData(6) + kDataStatusC4, 3);
    Plant32(ActorData(6) + kDataLinkWord, 0x5A000077);
    Put8(ActorData(7) + kDataStatusE0, 1);
    Plant32(ActorData(7) + kDataE0Link, 0x5005);
    Put8(ActorData(8) + kDataStatusE0, 2);
    Plant32(ActorData(8) + kDataE0Link, 0x5006);
    // The blocks' release sets the global word again: the end clears it whole.
    Ov29Fake(kBlocks, [this](u32*) { Plant32(kRemovalWord, 0x5A5A1234); });

    MemoryWatch watch = WatchMemory();
    Remove(e, kOtherCause, tied);

    // Within its records, the tiles, the lists and the words it clears: its
    // tile and the partner link of the tied one only; the C4 release of all
    // bound to its link word, itself among them, and the E0 release of the
    // one linked to its serial (the status masks they rebuild their own tests
    // see); its serial's icon element; the third list rebuilt without it.
    std::vector<fentest::ChangedBytes> masks;
    for (u32 slot = 5; slot < 9; slot++)
        masks =
            masks + watch.AsLeftWithin({{ActorData(slot) + kDataStatusMask, ActorData(slot) + kDataStatusMask + 8}});
    watch.ExpectChangesWithin(
        {{e, e + kGridEntityBytes},
         {ActorData(5), ActorData(11)},
         {Tile(7, 9), Tile(9, 9)},
         {kRemovalWord, kRemovalWord + 4},
         {Ms(kMsThirdListPtrs), Ms(kMsThirdListPtrs) + 4 * kThirdListSlots},
         {Ms(kMsByte3E38), Ms(kMsByte3E38) + 1},
         {Ms(kMsRebuildRequest), Ms(kMsRebuildRequest) + 1},
         {kIcons, kIcons + 4 + 22 * kIconElementBytes}},
        masks + std::vector<fentest::ChangedBytes>{
                    At32(Tile(7, 9) + kTrOccupant, 0), At32(ActorData(7) + kDataPartner, 0), At8(Ms(kMsByte3E38), 0),
                    At8(ActorData(5) + kDataStatusC4, 0), At32(ActorData(5) + kDataLinkWord, 0),
                    At8(ActorData(6) + kDataStatusC4, 0), At32(ActorData(6) + kDataLinkWord, 0),
                    At8(ActorData(7) + kDataStatusE0, 0), At32(e + kEntKind, kKindFree), At8(e + kEntActive, 0),
                    At8(e + kEntByte22, 0), At32(kRemovalWord, 0), At8(Ms(kMsRebuildRequest), 1),
                    ZerosAt(kIconElement, kIconElementBytes), At32(Ms(kMsThirdListPtrs), kept),
                    At32(Ms(kMsThirdListPtrs) + 4, tied), At32(Ms(kMsThirdListPtrs) + 8, fourth),
                    At32(Ms(kMsThirdListPtrs) + 12, past),
                    ZerosAt(Ms(kMsThirdListPtrs) + 16, 4 * (kThirdListSlots - 4))});
    // The kind is a word: an actor's 1 freed at a halfword leaves the same bytes.
    watch.ExpectFieldWidths([e](u32 a) { return a == e + kEntKind ? 4u : 0u; });
    // (column, row) of the tile it left; (entity, release-index flag 1).
    ExpectCallsTo(kDrawTiles, {{7, 9}});
    ExpectCallsTo(kBlocks, {{e, 1}});
    // (its link word, upper half and all); (the removed entity).
    ExpectCallsTo(kLinksC4, {{0x5A000077}});
    ExpectCallsTo(kLinksE0, {{e}});
    EXPECT_EQ(CallsTo(kReport).size(), 0u) << "only the leader's removal reports";
    EXPECT_EQ(CallsTo(kSync).size(), 0u) << "no member record for side 1";
    EXPECT_EQ(OrderOf({kDrawTiles, kLinksC4, kLinksE0, kBlocks, kEnd}),
              (std::vector<u32>{kDrawTiles, kLinksC4, kLinksE0, kBlocks, kEnd}))
        << "the panels refreshed last";
    EXPECT_TRUE(PanelsShown());
}

TEST_F(RemovalTest, CauseAndSideDecideTheSpawnAndListFollowUps) {
    struct Case {
        u32 cause, side;
        bool leaderExists;
        u32 word20;
        u32 goalCalls, passFlag; // passFlag ~0u: no pass
        u32 kind = 3;            // a spawn kind of 1 to 4: the goal counts it
    } cases[] = {
        {kOtherCause, 1, true, 0, 1, 0},
        {kCauseD, 1, true, 0, 1, 1},
        {kCauseA, 1, true, 0, 0, ~0u},
        {kOtherCause, 1, false, 0, 1, ~0u},
        {kOtherCause, 1, true, 2, 1, ~0u},
        // A kind past a byte's sign, passed as the byte it is; no goal.
        {kCauseD, 1, true, 0, 1, 1, 0x83},
    };
    for (const Case& c : cases) {
        Forget();
        const u32 e = Monster(5, 4, 4);
        const bool counted = c.goalCalls != 0 && c.kind >= 1 && c.kind <= 4;
        Put8(ActorData(5) + kDataByteBC, c.kind);
        Put8(ActorData(5) + kDataStatusBD, 0x40); // the byte after it is not it
        Put8(ActorData(5) + kDataSide, c.side);
        CacheLeader(c.leaderExists ? Actor(0) : 0);
        SetMs8(kMsFloorTask + kFgPending, 0);
        SetMs8(kMsGoalEvent, 0);
        Ov29Returns(kWord, c.word20);
        Remove(e, c.cause);
        using Rows = std::vector<fentest::ArgList>;
        // (the spawn kind); (entity, spawn kind, 1 for cause D).
        ExpectCallsTo(kRange1to4, c.goalCalls ? Rows{{c.kind}} : Rows{});
        EXPECT_EQ(Ms8(kMsFloorTask + kFgPending), counted ? 1u : 0u) << c.cause << " " << c.kind;
        EXPECT_EQ(Ms8(kMsGoalEvent), counted ? 1u : 0u);
        ExpectCallsTo(kSecondPass, c.passFlag == ~0u ? Rows{} : Rows{{e, c.kind, c.passFlag}});
    }
}

TEST_F(RemovalTest, LinksBoundToItReleasedForStatusC4ThreeAndFour) {
    using Rows = std::vector<fentest::ArgList>;
    for (auto [c4, released] : {std::pair{2u, false}, {3u, true}, {4u, true}, {5u, false}}) {
        SCOPED_TRACE(c4);
        Forget();
        const u32 e = Monster(5, 4, 4);
        Put8(ActorData(5) + kDataStatusC4, c4);
        Plant32(ActorData(5) + kDataLinkWord, 0x5A000077);
        Remove(e, kOtherCause);
        ExpectCallsTo(kLinksC4, released ? Rows{{0x5A000077}} : Rows{}); // (its link word)
    }
}

TEST_F(RemovalTest, ClassFollowUpNamesTheEntityForTheEndings) {
    struct Case {
        u32 cls, wordSet;
    } cases[] = {{0xFA, 2}, {0xE3, 0} /* 227, inside the range, excluded */, {217, 3}, {226, 3}, {228, 0}, {12, 0}};
    for (const Case& c : cases) {
        Forget();
        const u32 e = Monster(5, 4, 4);
        Put8(ActorData(5) + kDataStatus, c.cls);
        Remove(e, kOtherCause);
        using Rows = std::vector<fentest::ArgList>;
        // (the word's value); (the name buffer, entity, 0).
        ExpectCallsTo(kWordSet, c.wordSet ? Rows{{c.wordSet}} : Rows{});
        ExpectCallsTo(kNameByKind, c.wordSet ? Rows{{Ms(kMsFloorClearRecord), e, 0}} : Rows{});
    }
}

TEST_F(RemovalTest, SpecialClassNonLeaderEndsTheModeAtOnce) {
    for (u32 flag75F : {0u, 1u}) {
        Forget();
        const u32 e = Monster(5, 4, 4);
        Put8(ActorData(5) + kDataStatus, 215);     // the 215 class
        Put16(ActorData(5) + kDataPoints, 0x1E1E); // both bytes cleared
        Put8(ActorData(5) + kDataNoExtraStep, 0);
        SetMs8(kMsRunParam0C, flag75F);
        SetMs8(kMsRunParam05, 0); // ModeByte75CAllows answers 1
        Remove(e, kOtherCause);
        EXPECT_EQ(OrderOf({kDrawTiles, kLinksE0, kWordSet, kNameByKind, kEnd, kBlocks, kRange1to4}),
                  (std::vector<u32>{kDrawTiles, kLinksE0, kWordSet, kNameByKind, kEnd}))
            << "no removal work after the panels' refresh";
        ExpectCallsTo(kWordSet, {{1}});
        ExpectCallsTo(kNameByKind, {{Ms(kMsFloorClearRecord), e, 0}});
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
        CacheLeader(leader);
        SetMs8(kMsRunParam0C, 1); // no immediate ending
        SetMs8(kMsAreaSByte, 2);
    }
    // The one report of the leader's removal: (cause, the blank stand-in on
    // the routine's stack for no other entity, the leader, no name buffer
    // but for cause B).
    void ExpectReport(u32 cause) {
        const auto rep = CallsTo(kReport);
        ASSERT_EQ(rep.size(), 1u);
        const u32 blank = rep[0].r1;
        EXPECT_GE(blank, rep[0].sp) << "within the routine's own frame";
        EXPECT_LE(blank + kGridEntityBytes, kStackTop);
        ExpectCallsTo(kReport, {{cause, blank, leader, 0}});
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
        Forget();
        Plant32(leader + kEntKind, kKindActor);
        SetMs8(kMsAreaSByte, c.counter);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsFloorClearPending, 0);
        SetMs8(kMsEndRequest, 0);
        // The bytes after each of the three flags hold values of their own.
        SetMs8(kMsTurnsBlocked + 1, 0x5B), SetMs8(kMsFloorClearPending + 1, 0x5C), SetMs8(kMsEndRequest + 1, 0x5D);
        boxAnswer = c.answer;
        Ov29Returns(kWord, c.word20);
        Remove(leader, kOtherCause);
        EXPECT_EQ((std::vector<u32>{Ms8(kMsTurnsBlocked + 1), Ms8(kMsFloorClearPending + 1), Ms8(kMsEndRequest + 1)}),
                  (std::vector<u32>{0x5B, 0x5C, 0x5D}))
            << "each flag a byte";
        using Rows = std::vector<fentest::ArgList>;
        // (0, the question's text, 0, 1, stacked 1).
        ExpectCallsTo(kQuestion, c.counter ? Rows{{0, kQuestionText, 0, 1, 1}} : Rows{});
        // The log muted once on every path that goes on, and on the yes.
        ExpectCallsTo(kMuteB, {{1}});
        // (no portrait, text id, wait for the player).
        ExpectCallsTo(kBoxA, c.boxA ? Rows{{0, 0xE70u - kCauseA, 1}} : Rows{});
        ExpectCallsTo(kBoxB, c.boxB ? Rows{{0, kAfterYesText, 1}} : Rows{});
        EXPECT_EQ(Ms8(kMsAreaSByte), c.counterAfter);
        ExpectCallsTo(kConst5, c.const5 ? Rows{{leader}} : Rows{});
        EXPECT_EQ(Ms8(kMsEndRequest), c.ends ? 1u : 0u);
        EXPECT_EQ(Ms8(kMsTurnsBlocked), c.ends ? 1u : 0u);
        EXPECT_EQ(Ms8(kMsFloorClearPending), c.ends ? 1u : 0u);
        EXPECT_EQ(CallsTo(kReport).size(), c.ends ? 0u : 1u);
        if (!c.ends) ExpectReport(kOtherCause);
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
        Forget();
        Remove(leader, rule.cause);
        EXPECT_EQ(CallsTo(kQuestion).size(), 0u) << rule.name;
        EXPECT_EQ(CallsTo(kBoxA).size(), 0u) << rule.name;
        EXPECT_EQ(CallsTo(kReport).size(), 1u) << rule.name;
        ExpectReport(rule.cause);
    }
}

TEST_F(LeaderRemovalTest, ImmediateEndingsBeforeTheQuestion) {
    // +0x75F clear: the active byte back to 1 with word 20 at 1, the waits.
    SetMs8(kMsRunParam0C, 0);
    Ov29Returns(kWord, 1);
    SetMs8(kMsAreaSByte, 0);
    Put8(Data(leader) + kDataNoExtraStep, 0);
    Remove(leader, kOtherCause);
    EXPECT_EQ(Peek8(leader + kEntActive), 1u);
    EXPECT_EQ(Peek8(Data(leader) + kDataNoExtraStep), 0u);
    // 60 frames of tag 0x49, then the viewer request's four, between the
    // request's screen mode and the grid drawn again; the rows reset without
    // a screen change. The message box follows with frames and screen modes
    // of its own, and closes again.
    std::vector<u32> frames(60, 0x49);
    frames.insert(frames.end(), 4, 98);
    const std::vector<u32> tags = FrameTags();
    ASSERT_GT(tags.size(), frames.size());
    EXPECT_EQ(std::vector<u32>(tags.begin(), tags.begin() + static_cast<long>(frames.size())), frames);
    ExpectCallsTo(kTransition, {{0, 0}});
    EXPECT_EQ(CallsTo(kViewerTarget).size(), 1u);
    ASSERT_FALSE(CallsTo(kScreenMode).empty());
    EXPECT_EQ(CallsTo(kScreenMode)[0].r0, 6u) << "the request's, before the box's";
    EXPECT_EQ(boxPrints.size(), 1u);
    EXPECT_TRUE(NoBoxOpen());
    EXPECT_EQ(CallsTo(kGridDraw).size(), 1u);
    ExpectCallsTo(kRows, {{0}});
    // The mode's object reset and the panels refreshed before the waits, and
    // again with the log muted once the question was answered yes.
    fentest::ExpectCallsAmong(
        {kReset, kEnd, kTransition, kMuteB},
        {{kReset, {}}, {kEnd, {}}, {kTransition, {0, 0}}, {kMuteB, {1}}, {kReset, {}}, {kEnd, {}}});
    // Word 20 other than 1: the leader stays inactive, its extra step dropped instead.
    for (const u32 word : {0u, 2u}) {
        Forget();
        Plant32(leader + kEntKind, kKindActor);
        Put8(leader + kEntActive, 1);
        Put8(Data(leader) + kDataNoExtraStep, 0);
        Ov29Returns(kWord, word);
        Remove(leader, kOtherCause);
        EXPECT_EQ(Peek8(leader + kEntActive), 0u) << word;
        EXPECT_EQ(Peek8(Data(leader) + kDataNoExtraStep), 1u) << word;
        EXPECT_TRUE(NoBoxOpen()) << word;
    }

    // +0x0A set: the floor ends without the question or the report.
    Forget();
    Plant32(leader + kEntKind, kKindActor);
    SetMs8(kMsRunParam0C, 1);
    SetMs8(kMsFloorClearPending, 2); // any non-zero value; the ending writes 1
    SetMs8(kMsTurnsBlocked, 0);
    SetMs8(kMsEndRequest, 0);
    SetMs8(kMsTurnsBlocked + 1, 0x5B), SetMs8(kMsFloorClearPending + 1, 0x5C), SetMs8(kMsEndRequest + 1, 0x5D);
    Remove(leader, kOtherCause);
    EXPECT_EQ((std::vector<u32>{Ms8(kMsTurnsBlocked + 1), Ms8(kMsFloorClearPending + 1), Ms8(kMsEndRequest + 1)}),
              (std::vector<u32>{0x5B, 0x5C, 0x5D}))
        << "each flag a byte";
    EXPECT_EQ(Ms8(kMsTurnsBlocked), 1u);
    EXPECT_EQ(Ms8(kMsFloorClearPending), 1u);
    EXPECT_EQ(Ms8(kMsEndRequest), 1u);
    ExpectCallsTo(kMuteB, {{1}});
    fentest::ExpectCallsAmong({kMuteB, kReset, kEnd}, {{kMuteB, {1}}, {kReset, {}}, {kEnd, {}}});
    EXPECT_EQ(Peek8(kSecond + kSsMuteB), 1u) << "the log muted";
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
    EXPECT_GE(blank, rep[0].sp) << "within the routine's own frame";
    EXPECT_LE(blank + kGridEntityBytes, kStackTop);
    EXPECT_EQ(Peek32(blank + kEntKind), kKindScratch) << "initialised as a blank record";

    Forget();
    const u32 other = Monster(5, 1, 1);
    Plant32(leader + kEntKind, kKindActor);
    Remove(leader, kCauseB, other);
    // (cause, the other entity, the removed one, the name buffer for cause B).
    ExpectCallsTo(kReport, {{kCauseB, other, leader, Ms(kMsFloorClearRecord)}});
}

TEST_F(LeaderRemovalTest, LeaderWriteBackMarksItsMemberRecord) {
    SetMs8(kMsAreaSByte, 0);
    Put16(ActorData(0) + kDataPoints, 0x0123); // both bytes written back
    Put8(ActorData(0) + kDataLevel, 9);
    Put16(Member(2) + 0x0E, 0x7777);
    Put16(Member(2) + roster::kRecKind, kSwapKind);
    Put16(kCurSlots + 2, kIndex0 + 2);
    Put8(Member(2) + 1, 1); // the record's leader byte, beside its flags
    Remove(leader, kOtherCause);
    // Its values in its member record, the swapped kind back, the roster's
    // member told, its slot kept.
    EXPECT_EQ(Peek16(Member(2) + 0x0E), 0x0123u) << "the points";
    EXPECT_EQ(Peek8(Member(2) + 0x02), 9u) << "the level";
    EXPECT_EQ(Peek16(Member(2) + roster::kRecKind), kRestoredKind);
    EXPECT_EQ(MemberWrites(), (std::vector<std::pair<u32, u32>>{{MemberEntry(kIndex0 + 2), Member(2)}}));
    EXPECT_EQ(CurSlots(), (std::vector<u32>{0xFFFF, kIndex0 + 2, 0xFFFF, 0xFFFF}))
        << "a leader keeps its roster slot";
    EXPECT_EQ(Peek8(Member(2)), 3u | 8u);
    EXPECT_EQ(Peek8(Member(2) + 1), 1u);
    // (member index, data); (member index, -1); (roster index, member record);
    // a leader keeps its slot and its held record.
    ExpectCallsTo(kSync, {{2, ActorData(0)}});
    ExpectCallsTo(kKindRestore, {{2, ~0u}});
    ExpectCallsTo(kRosterUpdate, {{kIndex0 + 2, Member(2)}});
    ExpectCallsTo(kSlotRemove, {});
    ExpectCallsTo(kRecsReset, {});
    ExpectCallsTo(kBlocks, {{leader, 1}});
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
    constexpr u32 kHeld = 0x03, kOwner = 0x09, kValue = 0x0007, kId = 0x0102;
    const auto rec = [this](u32 at, u32 flags, u32 id) {
        Put8(at + gamestate::kGameRecFlags, flags);
        Put8(at + gamestate::kGameRecOwner, kOwner);
        Put16(at + gamestate::kGameRecValue, kValue);
        Put16(at + gamestate::kGameRecId, id);
    };
    for (const Case& c : cases) {
        Forget();
        const u32 e = PartyMember(1, 3, 3, 1, false);
        Put8(ActorData(1) + kDataStatus, c.cls);
        SetMs8(kMsAreaId, 7);
        Plant32(kDef12Table + 12 * 7, c.areaFlag << 4);
        SetMs8(kMsRunKind, c.runKind);
        SetMs8(kMsRunParam05, c.gate75C);
        Put16(Member(1) + roster::kRecKind, kSwapKind);
        // Member 1 in the current team's selected slot 0.
        Put16(kCurSlots, kIndex0 + 1);
        Put16(ov29planted::kRosterBlock + roster::kBlockSelected, 0);
        // The held record, its copy in the current array (a record before it differs in its id).
        rec(ActorData(1) + kDataHeldItem, kHeld, kId);
        rec(kGameRecs + 6, 0x01, kId + 1);
        rec(kGameRecs + 12, 0x01, kId);
        Put8(Member(1) + 1, 0x5C); // the byte beside the record's flags is not theirs
        Remove(e, kOtherCause);
        EXPECT_EQ(Peek16(Member(1) + roster::kRecKind), c.adjusted ? kRestoredKind : kSwapKind) << c.cls;
        using Writes = std::vector<std::pair<u32, u32>>;
        const Writes writes = c.adjusted ? Writes{{MemberEntry(kIndex0 + 1), Member(1)}} : Writes{};
        EXPECT_EQ(MemberWrites(), writes);
        EXPECT_EQ(Peek16(kCurSlots), c.slotRemoved ? 0xFFFFu : kIndex0 + 1) << c.cls << " " << c.gate75C;
        EXPECT_EQ(Peek16(ov29planted::kRosterBlock + roster::kBlockSelected), c.slotRemoved ? 0xFFFFu : 0u)
            << "the selection dropped with its slot";
        EXPECT_EQ(Peek8(kGameRecs + 12 + gamestate::kGameRecOwner), 0u) << "the held record's copy released";
        EXPECT_EQ(Peek8(kGameRecs + 12 + gamestate::kGameRecFlags), kHeld) << "with the held record's flags";
        EXPECT_EQ(Peek8(kGameRecs + 6 + gamestate::kGameRecOwner), kOwner) << "another record kept";
        EXPECT_EQ(Peek8(Member(1)), 0u);
        EXPECT_EQ(Peek8(Member(1) + 1), 0x5Cu);
        using Rows = std::vector<fentest::ArgList>;
        ExpectCallsTo(kSync, {{1, ActorData(1)}});
        ExpectCallsTo(kKindRestore, c.adjusted ? Rows{{1, ~0u}} : Rows{});
        ExpectCallsTo(kRosterUpdate, c.adjusted ? Rows{{kIndex0 + 1, Member(1)}} : Rows{});
        ExpectCallsTo(kSlotRemove, c.slotRemoved ? Rows{{kIndex0 + 1}} : Rows{});
        ExpectCallsTo(kRecsReset, {{ActorData(1) + kDataHeldItem}});
    }
}

TEST_F(LeaderRemovalTest, CauseCWritesBackTheFittingPartyMember) {
    SetMs8(kMsAreaSByte, 0);
    PartyMember(1, 2, 2, 0, false);
    PartyMember(3, 4, 4, 3, false);
    Put16(ActorData(1) + kDataPoints, 0);
    Put16(ActorData(3) + kDataPoints, 0x0105);
    Put8(ActorData(1) + kDataStatus, 12); // at 0 points but not of the 215 class
    Put16(Member(0) + 0x0E, 0x7777);
    Put16(Member(3) + 0x0E, 0x7777);
    Put8(Member(3) + 1, 0x5D); // beside the flags the mark goes into
    // Just past the party slots, one that would fit: the walk never gets to it.
    Monster(4, 6, 6);
    Put16(ActorData(4) + kDataPoints, 0);
    Put8(ActorData(4) + kDataStatus, 238);
    Remove(leader, kCauseC);
    // No member stops the walk: the last existing party member (slot 3) is
    // written back with the leader's mark.
    EXPECT_EQ(Peek16(Member(3) + 0x0E), 0x0105u) << "slot 3's points in its member record";
    EXPECT_EQ(Peek16(Member(0) + 0x0E), 0x7777u);
    EXPECT_EQ(Peek8(Member(3)) & 8u, 8u);
    EXPECT_EQ(Peek8(Member(3) + 1), 0x5Du);
    EXPECT_EQ(Peek8(Member(0)) & 8u, 0u);
    // The fitting member's write-back, then the leader's own.
    ExpectCallsTo(kSync, {{3, ActorData(3)}, {2, ActorData(0)}});

    Forget();
    Plant32(leader + kEntKind, kKindActor);
    Put8(ActorData(1) + kDataStatus, 238); // now of the 215 class
    Remove(leader, kCauseC);
    EXPECT_EQ(Peek16(Member(0) + 0x0E), 0u) << "slot 1's member record, the first that fits";
    EXPECT_EQ(Peek8(Member(0)) & 8u, 8u);
    ExpectCallsTo(kSync, {{0, ActorData(1)}, {2, ActorData(0)}});
}

TEST_F(RemovalTest, LeaderWord20CheckNeedsTheLeaderFlag) {
    const u32 d = ActorData(2);
    for (u32 leaderFlag : {0u, 1u})
        for (u32 word : {0u, 1u, 2u}) {
            Forget();
            Put8(d + kDataLeader, leaderFlag);
            Ov29Returns(kWord, word);
            EXPECT_EQ(CallChanging(LeaderWord20Check_routine, {d}, {}), leaderFlag && word == 1 ? 1u : 0u);
            EXPECT_EQ(CallsTo(kWord).size(), leaderFlag) << "not asked without the flag";
        }
}

} // namespace
} // namespace removal_test
