// Overlay 26's short processes over the real heap, mailbox, roster block,
// mode records, place table, held records, tallies, state table and panel:
// the starts and exits, the member set-up by place, overlay 10's operation
// with the statistics of each mode and its poll, the roster reset and its
// fixed request, and the information panel with its sound and its end.
#include <string>
#include <vector>

#include "game/overlays/ov26/tests/processes_fixture.h"

namespace ov26_short_test {
namespace {
using namespace ov26test;
using Recs = std::vector<std::pair<s32, u32>>;

class Ov26ShortTest : public ProcessesTest {
protected:
    // Place p's byte of the 12-byte table, as the fixture plants it.
    static u32 PlaceByte(u32 p) { return (p & 7) | ((p & 1) << 5); }
};

TEST_F(Ov26ShortTest, StartsTakeAnEightByteBlockAndExitsFreeIt) {
    struct Case {
        const fen::Routine &start, &exit;
        u32 pointer;
        bool panel;
    } cases[] = {{Ov26SetupStart_routine, Ov26SetupExit_routine, kSetupPointer, false},
                 {Ov26Ov10OpStart_routine, Ov26Ov10OpExit_routine, kOpPointer, false},
                 {Ov26ResetStart_routine, Ov26ResetExit_routine, kResetPointer, false},
                 {Ov26PanelStart_routine, Ov26PanelExit_routine, kPanelPointer, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointer);
        UseGameHeap();
        fentest::MemoryWatch start = WatchMemory();
        EXPECT_EQ(Run(c.start), 1u);
        const u32 b = Peek32(c.pointer);
        const auto blocks = LiveBlocks();
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].address, b);
        EXPECT_EQ(blocks[0].size, kShortBytes);
        EXPECT_EQ(blocks[0].tag, kWorkHeapKind);
        // The panel's word +0 and halfword +4 (+6 left); the others word +4 only, over the heap's filler.
        if (c.panel)
            ov29services::ExpectChangesWithHeap(
                start, {fentest::At32(c.pointer, b), fentest::At32(b, 0), fentest::At16(b + 4, 5)});
        else
            ov29services::ExpectChangesWithHeap(start, {fentest::At32(c.pointer, b), fentest::At32(b + 4, 0)});
        fentest::MemoryWatch exit = WatchMemory();
        Run(c.exit);
        ov29services::ExpectChangesWithHeap(exit, {fentest::At32(c.pointer, 0)});
        EXPECT_TRUE(LiveBlocks().empty());
        fentest::MemoryWatch again = WatchMemory();
        Run(c.exit);
        again.ExpectUnchanged();
        EXPECT_TRUE(ov29services::strayFrees.empty());
    }
}

TEST_F(Ov26ShortTest, TheMemberSetUpForThePlace) {
    struct Case {
        const char* what;
        u32 mode;
        u32 place;
    } cases[] = {{"mode 4: the record's byte +20", 4, 0x42}, {"another mode: the other record", 2, 0x41}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseGameState();
        for (u32 i = 0; i < 6; i++) Held(i, 10 + i, i);
        Plant32(kGameState + gamestate::kSlotWords, 0x12345); // past a halfword: cleared whole
        TeamByte(0);
        Put8(kModeRecord, c.mode);
        Run(Ov26SetupStart_routine);
        ForgetCalls();
        const u32 b = Peek32(kSetupPointer);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(Ov26SetupUpdate_routine), kEnd);
        watch.ExpectChangesWithin({{b, b + kShortBytes}}, {}); // its block is only read
        // The held records from the place's index cleared, the rest kept.
        Recs kept;
        for (u32 i = 0; i < PlaceByte(c.place) && i < 6; i++) kept.push_back({10 + i, i});
        EXPECT_EQ(HeldRecords(), kept);
        EXPECT_EQ(Peek32(kGameState + gamestate::kSlotWords), (c.place & 1) != 0 ? 0x12345u : 0u)
            << "the slot word kept only where the place's bit 5 is set";
        EXPECT_EQ(Requested(RosterTeamRefreshForId_routine.address), std::vector<u32>{c.place});
        EXPECT_EQ(TeamByteNow(), 1u);
        EXPECT_TRUE(PostedReady());
        EXPECT_EQ(Posted(), 1u);
        Run(Ov26SetupExit_routine);
        Put8(kReady, 0);
    }
}

TEST_F(Ov26ShortTest, TheMemberSetUpDoesNothingTwice) {
    // The team already set up: only the script's 1.
    Held(0, 10, 1);
    TeamByte(7);
    Run(Ov26SetupStart_routine);
    ForgetCalls();
    EXPECT_EQ(Run(Ov26SetupUpdate_routine), kEnd);
    EXPECT_EQ(HeldRecords(), (Recs{{10, 1}}));
    EXPECT_EQ(Count(RosterTeamRefreshForId_routine.address), 0u);
    EXPECT_EQ(TeamByteNow(), 7u);
    EXPECT_EQ(Posted(), 1u);
    // A block whose word +4 is set waits without end.
    Put8(kReady, 0);
    Plant32(Peek32(kSetupPointer) + 4, 1);
    EXPECT_EQ(Run(Ov26SetupUpdate_routine), kGoOn);
    EXPECT_FALSE(PostedReady());
}

TEST_F(Ov26ShortTest, Overlay10sOperationCountsTheModesStatisticsAndResetsTheViews) {
    struct Case {
        const char* what;
        u32 mode, var2B;
        s32 pairByte;
        u32 place;
        u32 line, counter504, tally16, tally36;
    } cases[] = {
        {"mode 2, 8: the first statistic", 2, 8, -1, 0x31, 0, 1, 1, 0},
        {"mode 3, 9", 3, 9, 2, 0x62, 0, 1, 1, 0},
        {"mode 2, 10: the second statistic", 2, 10, -1, 0x31, 1, 1, 0, 1},
        {"mode 3, 11", 3, 11, -1, 0x31, 1, 1, 0, 1},
        {"mode 2, 12: no statistic", 2, 12, -1, 0x31, 2, 0, 0, 0},
        {"mode 1: nothing asked", 1, 8, -1, 0x31, 99, 0, 0, 0},
        {"mode 4", 4, 8, 0, 0x60, 99, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseBlocks();
        TeamByte(1);
        Put8(kModeRecord, c.mode);
        var2B = c.var2B;
        pairByte = c.pairByte;
        Run(Ov26Ov10OpStart_routine);
        ForgetCalls();
        EXPECT_EQ(Run(Ov26Ov10OpUpdate_routine), kGoOn);
        EXPECT_EQ(Peek32(Peek32(kOpPointer) + 4), 1u);
        EXPECT_EQ(Requested(RosterTeamPrepareForId_routine.address), std::vector<u32>{c.place});
        EXPECT_EQ(Count(GameVarGet_routine.address), c.mode == 2 || c.mode == 3 ? 1u : 0u);
        const auto lines = CallsTo(DebugFormat256_routine.address);
        ASSERT_EQ(lines.size(), c.line == 99 ? 0u : 1u);
        if (!lines.empty()) {
            EXPECT_EQ(lines[0].r0, kFormats + 0x20 * c.line);
        }
        EXPECT_EQ(Peek32(kKindFlags + 504), c.counter504);
        EXPECT_EQ(Peek32(kTally + 16), c.tally16);
        EXPECT_EQ(Peek32(kTally + 36), c.tally36);
        EXPECT_EQ(Count(Ov10SubBegin_routine.address), 0u) << "the operation starts on the next frame";
        Run(Ov26Ov10OpExit_routine);
    }
}

TEST_F(Ov26ShortTest, Overlay10sOperationRunsUntilItsPollStops) {
    TeamByte(1);
    Run(Ov26Ov10OpStart_routine);
    Run(Ov26Ov10OpUpdate_routine);
    polls = {1, 1, 0};
    ForgetCalls();
    EXPECT_EQ(Run(Ov26Ov10OpUpdate_routine), kGoOn);
    EXPECT_EQ(Count(Ov10SubBegin_routine.address), 1u);
    EXPECT_EQ(Count(Ov10SubPoll_routine.address), 1u) << "begun and polled in one frame";
    EXPECT_EQ(Run(Ov26Ov10OpUpdate_routine), kGoOn);
    EXPECT_EQ(Count(Ov10SubFinish_routine.address), 0u);
    EXPECT_EQ(Run(Ov26Ov10OpUpdate_routine), kGoOn);
    EXPECT_EQ(Count(Ov10SubFinish_routine.address), 1u);
    EXPECT_EQ(Count(Ov10SubBegin_routine.address), 1u);
    EXPECT_FALSE(PostedReady());
    EXPECT_EQ(Run(Ov26Ov10OpUpdate_routine), kEnd);
    EXPECT_TRUE(PostedReady());
    EXPECT_EQ(Posted(), 0u);
    // A poll that stops at once: begun, polled and finished in one frame.
    Run(Ov26Ov10OpExit_routine);
    Run(Ov26Ov10OpStart_routine);
    Run(Ov26Ov10OpUpdate_routine);
    polls = {0};
    ForgetCalls();
    Run(Ov26Ov10OpUpdate_routine);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{Ov10SubBegin_routine.address, Ov10SubPoll_routine.address,
                                             Ov10SubFinish_routine.address}));
    // A state above 3 waits.
    Plant32(Peek32(kOpPointer) + 4, 4);
    ForgetCalls();
    EXPECT_EQ(Run(Ov26Ov10OpUpdate_routine), kGoOn);
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(Ov26ShortTest, Overlay10sOperationWithoutATeamAnswersAtOnce) {
    TeamByte(0);
    Run(Ov26Ov10OpStart_routine);
    ForgetCalls();
    EXPECT_EQ(Run(Ov26Ov10OpUpdate_routine), kEnd);
    EXPECT_TRUE(PostedReady());
    EXPECT_EQ(Posted(), 0u);
    EXPECT_EQ(Count(RosterTeamPrepareForId_routine.address), 0u);
    EXPECT_EQ(Count(Ov10SubBegin_routine.address), 0u);
}

TEST_F(Ov26ShortTest, TheRosterReset) {
    TeamByte(1);
    Run(Ov26ResetStart_routine);
    ForgetCalls();
    const u32 b = Peek32(kResetPointer);
    Plant32(b, 0x77777777); // word +0 is not the reset's
    // A frame whose whole effect on the block is `rows`.
    auto frame = [&](u32 result, const std::vector<fentest::ChangedBytes>& rows) {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(Ov26ResetUpdate_routine), result);
        watch.ExpectChangesWithin({{b, b + kShortBytes}}, rows);
    };
    frame(kGoOn, {fentest::At32(b + 4, 1)});
    EXPECT_EQ(Count(RosterTeamPrepare_routine.address), 1u);
    EXPECT_FALSE(PostedReady());
    frame(kEnd, {});
    EXPECT_EQ(Posted(), 0u);
    EXPECT_EQ(Count(kFixedRequest), 0u);
    // Without a team the fixed request instead, and nothing to the script.
    Run(Ov26ResetExit_routine);
    Put8(kReady, 0);
    TeamByte(0);
    Run(Ov26ResetStart_routine);
    ForgetCalls();
    EXPECT_EQ(Run(Ov26ResetUpdate_routine), kEnd);
    EXPECT_EQ(Requested(kFixedRequest), std::vector<u32>{kFixedRequestArg});
    EXPECT_EQ(Count(RosterTeamPrepare_routine.address), 0u);
    EXPECT_FALSE(PostedReady());
    Plant32(Peek32(kResetPointer) + 4, 2);
    EXPECT_EQ(Run(Ov26ResetUpdate_routine), kGoOn);
}

TEST_F(Ov26ShortTest, TheInformationPanel) {
    struct Case {
        u32 value, sound;
    } cases[] = {{kPanelThreshold, 20}, {0xFFFF, 19}, {kPanelThreshold - 1, 19}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        UseWindowSlots();
        made.clear();
        Put8(kReady, 0);
        Put16(kPanelValue + 94, c.value);
        Run(Ov26PanelStart_routine);
        ForgetCalls();
        const u32 b = Peek32(kPanelPointer);
        // A frame whose whole effect on the process's block is `rows`.
        auto frame = [&](u32 result, const std::vector<fentest::ChangedBytes>& rows) {
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Run(Ov26PanelUpdate_routine), result);
            watch.ExpectChangesWithin({{b, b + kShortBytes}}, rows);
        };
        frame(kGoOn, {fentest::At32(b, 1)});
        // The panel over a copy of the record.
        const Made window = LastMade(WinKindIFn305b4_routine.address);
        const u32 panel = Peek32(kPanelPointerCell);
        ASSERT_NE(panel, 0u);
        EXPECT_EQ(Peek8(panel), window.id);
        for (u32 i = 0; i < 232; i += 4) ASSERT_EQ(Peek32(panel + 4 + i), 0xA0000000 + i) << i;
        // Five frames counted down, the sound on the fifth.
        for (u32 n = 1; n <= 4; n++) {
            SCOPED_TRACE(n);
            frame(kGoOn, {fentest::At16(b + 4, 5 - n)});
            ASSERT_EQ(Count(kPanelSound), 0u);
        }
        frame(kGoOn, {fentest::At16(b + 4, 0), fentest::At32(b, 2)});
        EXPECT_EQ(Requested(kPanelSound), std::vector<u32>{c.sound});
        // The panel's step until it reports 0, then the close.
        panelSteps = {1, 1, 0};
        frame(kGoOn, {});
        frame(kGoOn, {});
        frame(kGoOn, {fentest::At32(b, 3)});
        EXPECT_EQ(Requested(kPanelStep), (std::vector<u32>{window.id, window.id, window.id}));
        EXPECT_FALSE(PostedReady());
        frame(kEnd, {});
        EXPECT_TRUE(Closed(window.id));
        EXPECT_EQ(Peek32(kPanelPointerCell), 0u);
        EXPECT_TRUE(PostedReady());
        EXPECT_EQ(Posted(), 0u);
        Run(Ov26PanelExit_routine);
        EXPECT_TRUE(LiveBlocks().empty());
    }
}

TEST_F(Ov26ShortTest, ThePanelWithoutARecordEndsOnTheSecondFrame) {
    Put8(kAuxState + 1, 0);
    Run(Ov26PanelStart_routine);
    ForgetCalls();
    EXPECT_EQ(Run(Ov26PanelUpdate_routine), kGoOn);
    EXPECT_TRUE(MadeBy(WinKindIFn305b4_routine.address).empty());
    EXPECT_FALSE(PostedReady());
    EXPECT_EQ(Run(Ov26PanelUpdate_routine), kEnd);
    EXPECT_EQ(Posted(), 0u);
    EXPECT_TRUE(PostedReady());
}

} // namespace
} // namespace ov26_short_test
