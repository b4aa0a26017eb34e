// The message log over the real tag formatter: lines cut at CR, LF and the
// separator tag, their group flags by key, what the store flag, the mutes and
// an empty text change, the wait on a full ring; which wrapper logs what for
// whom (the window around the view centre the real one); and the row window
// (a real log window) stepped frame by frame from a logged message to its
// close.
#include "game/overlays/ov29/tests/message_state.h"
#include "game/overlays/ov29/tests/messages_fixture.h"

namespace message_log_test {
namespace {
using namespace ov29msgtest;
using fentest::At16;
using fentest::At32;
using fentest::At8;

constexpr u32 kSeparator = 0x021C8000, kTagWords = 0x021C8100;
constexpr u32 kEntityA = 0x021C9000, kEntityB = 0x021C9100, kPosition = 0x021C9200;
constexpr u32 kReadyText = 0x021C9300;

struct Line {
    std::string text;
    u32 group, first;
    bool operator==(const Line&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << '"' << l.text << "\" " << l.group << l.first;
}

class Ov29MessageLogTest : public Ov29MessagesTest {
protected:
    void SetUp() override {
        Ov29MessagesTest::SetUp();
        ov29msg::PlantLogTags(*nds, kTagWords, kSeparator);
        Plant32(0x0234BB4C, kLineSink);
        lines.clear();
        Fake(kLineSink, [this](u32* r) { lines.push_back({fentest::GuestString(r[0]), r[1], r[2]}); });
        shown.clear();
        Plant32(0x022E2738, kShownTest);
        Fake(kShownTest, [this](u32* r) {
            EXPECT_EQ(r[1], 0u) << "the shown test's second argument";
            return shown[r[0]];
        });
        // The view centre at (20, 10) and no followed entity: the real window
        // test alone decides whether a position is near.
        SetMs16(kMsViewCentre, 20);
        SetMs16(kMsViewCentre + 2, 10);
        SetMs32(kMsFollowed, 0);
        Fill(kModeStateBlock + kMsHalf1D8, 4, 0);
        SetMs8(kMsByte78B, 0x21); // a run flag that the reset moves on
        SetMs8(kMsByte78C, 0x10);
        Call(SecondStateInit_routine, {});
        ForgetCalls();
    }
    void Log(u32 key, const std::string& text, u32 store) {
        PlantString(kReadyText, text);
        Call(LogAppend_routine, {key, kReadyText, store});
    }
    // What every logged message stores: both marks, the key, the group byte.
    std::vector<fentest::ChangedBytes> Header(u32 key) {
        return {At16(kModeStateBlock + kMsHalf1D8, 0xFFFF), At16(kModeStateBlock + kMsHalf1DA, 0xFFFF),
                At32(kHolder + kHolderKey, key), At8(kHolder + kHolderGroup, 0)};
    }
    // The group flags of rows 0 on.
    std::vector<fentest::ChangedBytes> Groups(std::vector<u8> flags) { return {{kSecond + kSsGroupFlags, flags}}; }
    // A kept line: the row's 320 bytes, the text and zeros after it.
    fentest::ChangedBytes KeptRow(u32 i, const std::string& text) {
        std::vector<u8> row(kRowBytes, 0);
        std::copy(text.begin(), text.end(), row.begin());
        return {Row(i), row};
    }
    // The real leader-flag reset's bytes over the set-up's flags.
    std::vector<fentest::ChangedBytes> LeaderFlagsReset() {
        return {At8(kModeStateBlock + kMsByte78B, 0), At8(kModeStateBlock + kMsByte78C, 0x31)};
    }
    std::vector<std::string> RowTexts(u32 n) {
        std::vector<std::string> out;
        for (u32 i = 0; i < n; i++) out.push_back(String(Row(i)));
        return out;
    }
    // The row state and the parameter flags are words, the indices and the
    // countdown halfwords, the window a byte: their small values over small
    // ones show a wrong width only by the store.
    static u32 FieldWidth(u32 a) {
        if (a == kSecond + kSsRowState || a == kSecond + kSsParamFlags) return 4;
        if (a == kSecond + kSsCountdown || a == kSecond + kSsWrite || a == kSecond + kSsRead) return 2;
        return a == kSecond + kSsRowWindow ? 1 : 0;
    }
    void CheckStoreWidths(fentest::MemoryWatch& watch) override { watch.ExpectFieldWidths(FieldWidth); }
    std::vector<Line> lines;
    std::map<u32, u32> shown;
};

TEST_F(Ov29MessageLogTest, AMessageIsCutIntoLinesThatTheSinkGetsAndTheRingKeeps) {
    PlantString(kReadyText, "one\ntwo[CR]three");
    Put16(kSecond + kSsCountdown, 0x1111); // a countdown running, both bytes set
    fentest::MemoryWatch watch = WatchMemory();
    Call(LogAppend_routine, {0x1234, kReadyText, 1});
    // The three rows whole (each line padded to the row's end), the first
    // line's group flag alone set, the write index past them at full width.
    watch.ExpectChanges(Header(0x1234) + Groups({1, 0, 0}) +
                        std::vector<fentest::ChangedBytes>{
                            KeptRow(0, "one"), KeptRow(1, "two"), KeptRow(2, "three"), At16(kSecond + kSsWrite, 3),
                            At16(kSecond + kSsCountdown, 240), At32(kSecond + kSsRowState, kRowsWanted)} +
                        LeaderFlagsReset());
    watch.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(lines, (std::vector<Line>{{"one", 1, 1}, {"two", 0, 0}, {"three", 0, 0}}));
    EXPECT_EQ(RowTexts(3), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(Bytes(kSecond + kSsGroupFlags, 4), (std::vector<u8>{1, 0, 0, 0}));
    EXPECT_EQ(S16At(kSecond + kSsWrite), 3);
    EXPECT_EQ(S16At(kSecond + kSsCountdown), 240);
    EXPECT_EQ(Peek32(kSecond + kSsRowState), kRowsWanted);
    ExpectCallsTo(ResetLeaderFlags_routine, {{}});
    EXPECT_EQ(Peek32(kModeStateBlock + kMsHalf1D8), 0xFFFFFFFFu) << "both marks";
    EXPECT_EQ(Peek32(kHolder + kHolderKey), 0x1234u);
    EXPECT_EQ(Peek8(kHolder + kHolderGroup), 0u);

    // A row display already running keeps its state.
    Plant32(kSecond + kSsRowState, kRowsShowing);
    Log(0x1234, "four", 1);
    EXPECT_EQ(Peek32(kSecond + kSsRowState), kRowsShowing);
}

TEST_F(Ov29MessageLogTest, ExactlyOneLineBreakIsSkippedAfterEachLine) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb", {"a", "", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a[CR]\nb", {"a", "", "b"}},
        {"a[CR][CR]b", {"a", "", "b"}},
        {"a\n", {"a"}},
        {"abc", {"abc"}},
    };
    for (const Case& c : cases) {
        lines.clear();
        Log(1, c.text, 0);
        std::vector<std::string> got;
        for (const Line& l : lines) got.push_back(l.text);
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

TEST_F(Ov29MessageLogTest, OnlyTheFirstMessageOfAKeyStartsAGroup) {
    // 0x10000 after 7 differs only past the low halfword: keys are words.
    struct Step {
        u32 key;
        u32 group; // the first line's group flag
    } steps[] = {{0, 1}, {0, 0}, {7, 1}, {7, 0}, {0x10000, 1}, {0, 1}};
    for (const Step& s : steps) {
        lines.clear();
        Log(s.key, "x\ny", 0);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].group, s.group) << s.key;
        EXPECT_EQ(lines[1].group, 0u);
    }
    // The holder's byte decides for a repeated key, read as a byte alone.
    Put8(kHolder + kHolderGroup, 1);
    Put8(kHolder + kHolderGroup + 1, 0x5A);
    lines.clear();
    Log(0, "z", 1);
    EXPECT_EQ(lines.at(0).group, 1u);
}

TEST_F(Ov29MessageLogTest, UnkeptMutedAndEmptyMessagesLeaveTheRingAlone) {
    struct Case {
        u32 store, muteA, muteB;
        const char* text;
        size_t lines;
        bool marks;
    } cases[] = {
        {0, 0, 0, "p\nq", 2, true}, {1, 1, 0, "p", 0, false},    {1, 0, 1, "p", 0, false},
        {1, 0, 0, "", 0, true},     {1, 0x80, 0, "p", 0, false}, {1, 0, 0x80, "p", 0, false},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        lines.clear();
        Fill(kModeStateBlock + kMsHalf1D8, 4, 0);
        Put8(kSecond + kSsMuteA, c.muteA);
        Put8(kSecond + kSsMuteB, c.muteB);
        Put8(kSecond + kSsMuteB + 1, 0xA5); // the byte after the flags is no flag
        Put8(kHolder + kHolderGroup, 1);
        Put8(kHolder + kHolderGroup + 1, 0x5A); // nor is the group byte's neighbour
        PlantString(kReadyText, c.text);
        fentest::MemoryWatch watch = WatchMemory();
        Call(LogAppend_routine, {3, kReadyText, c.store});
        // No row kept, no countdown, no display asked for: a muted message
        // stores nothing at all; the others their key and each line's group flag.
        std::vector<fentest::ChangedBytes> rows;
        if (c.marks) rows = Header(3);
        if (c.lines) rows = rows + Groups(std::vector<u8>(c.lines, 0));
        watch.ExpectChanges(rows);
        EXPECT_EQ(lines.size(), c.lines) << c.text;
        ExpectCallsTo(ResetLeaderFlags_routine, {});
    }
}

TEST_F(Ov29MessageLogTest, AFullRingWaitsAFrameAtATimeForTheWindowToTakeARow) {
    // Row 9 is the last free one: the ring waits before each line, and once
    // more after the last, until the read index leaves a row free.
    Put16(kSecond + kSsWrite, 9);
    Put16(kSecond + kSsRead, 0);
    onFrame = [&] {
        if (frames == 3) Put16(kSecond + kSsRead, 1);
        if (frames == 5) Put16(kSecond + kSsRead, 2);
        if (frames == 8) Put16(kSecond + kSsRead, 3);
    };
    Log(4, "x\ny", 1);
    EXPECT_EQ(frames, 8);
    ExpectCallsTo(ModeWaitFrame_routine, std::vector<fentest::ArgList>(8, {0}));
    EXPECT_EQ(String(Row(9)), "x");
    EXPECT_EQ(String(Row(0)), "y");
    EXPECT_EQ(S16At(kSecond + kSsWrite), 1) << "wrapped after row 9";

    // An unkept message waits on a full ring too.
    frames = 0;
    Put16(kSecond + kSsWrite, 9);
    Put16(kSecond + kSsRead, 0);
    onFrame = [&] {
        if (frames == 2) Put16(kSecond + kSsRead, 1);
    };
    Log(4, "z\nw", 0);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(lines.size(), 4u);
}

TEST_F(Ov29MessageLogTest, EachWrapperLogsForItsKeyWhenItsTestsPass) {
    texts[40] = "msg";
    const u32 text = 40;
    struct Case {
        const fen::Routine* routine;
        std::vector<u32> args, stack;
        u32 shownA, shownB, near;
        bool logged;
        u32 key, store;
        std::vector<u32> checked; // entities given to the shown test, in order
    } cases[] = {
        {&LogMessageById_routine, {0x55, text}, {}, 0, 0, 0, true, 0x55, 1, {}},
        {&LogTextById_routine, {0x56, text}, {}, 0, 0, 0, true, 0x56, 0, {}},
        {&LogTextByIdFlag_routine, {0x57, text, 0}, {}, 0, 0, 0, true, 0x57, 0, {}},
        {&LogTextByIdFlag_routine, {0x58, text, 1}, {}, 0, 0, 0, true, 0x58, 1, {}},
        {&LogMessageIfSeen_routine, {kEntityA, text}, {}, 1, 0, 0, true, kEntityA, 1, {kEntityA}},
        {&LogMessageIfSeen_routine, {kEntityA, text}, {}, 0, 1, 0, false, 0, 0, {kEntityA}},
        {&LogTextIfSeen_routine, {kEntityA, kReadyText}, {}, 1, 0, 0, true, kEntityA, 1, {kEntityA}},
        {&LogMessageIfSeen2_routine,
         {kEntityA, kEntityB, text},
         {},
         0,
         1,
         0,
         true,
         kEntityA,
         1,
         {kEntityA, kEntityB}},
        {&LogMessageIfSeen2_routine,
         {kEntityA, kEntityB, text},
         {},
         1,
         0,
         0,
         true,
         kEntityA,
         1,
         {kEntityA, kEntityB}},
        {&LogMessageIfSeen2_routine, {kEntityA, kEntityB, text}, {}, 0, 0, 0, false, 0, 0, {kEntityA, kEntityB}},
        {&LogTextIfSeen2_routine,
         {kEntityA, kEntityB, kReadyText},
         {},
         0,
         1,
         0,
         true,
         kEntityA,
         1,
         {kEntityA, kEntityB}},
        {&LogMessageIfSeen2NoStore_routine,
         {kEntityA, kEntityB, text},
         {},
         1,
         1,
         0,
         true,
         kEntityA,
         0,
         {kEntityA, kEntityB}},
        {&LogMessageNearView_routine, {kEntityA, kPosition, text}, {}, 0, 0, 1, true, kEntityA, 1, {kEntityA}},
        {&LogMessageNearView_routine, {kEntityA, kPosition, text}, {}, 0, 0, 0, false, 0, 0, {kEntityA}},
        {&LogMessageIfSeenArg_routine,
         {kEntityA, kEntityB, text, 3},
         {0xABCDFFFE},
         0,
         1,
         0,
         true,
         kEntityA,
         1,
         {kEntityA, kEntityB}},
        {&LogMessageIfSeenArg_routine, {kEntityA, 0, text, 3}, {0xFFFE}, 1, 1, 0, true, kEntityA, 1, {kEntityA}},
        {&LogMessageIfSeenArg_routine, {0, kEntityB, text, 3}, {0xFFFE}, 1, 1, 0, false, 0, 0, {}},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        lines.clear();
        Call(SecondStateInit_routine, {});
        Plant32(kSecond + kSsWordsCAC + 12, 0);
        PlantString(kReadyText, "msg");
        shown = {{kEntityA, c.shownA}, {kEntityB, c.shownB}};
        Put16(kPosition, 23);
        Put16(kPosition + 2, c.near ? 14 : 16); // 4 rows off: in the window; 6: out
        fentest::MemoryWatch watch = WatchMemory();
        CallWith(c.routine->address, c.args, c.stack);
        const std::string what = std::to_string(c.routine->address) + " " + std::to_string(c.shownA) +
                                 std::to_string(c.shownB) + std::to_string(c.near);
        SCOPED_TRACE(what);
        // A logged message's whole effect under its key, kept only with the
        // store flag; the argument slot's word (sign-extended) set first,
        // whether or not anything is logged.
        std::vector<fentest::ChangedBytes> rows;
        if (!c.stack.empty()) rows.push_back(At32(kSecond + kSsWordsCAC + 12, 0xFFFFFFFE));
        if (c.logged) rows = rows + Header(c.key) + Groups({1});
        if (c.logged && c.store)
            rows = rows +
                   std::vector<fentest::ChangedBytes>{KeptRow(0, "msg"), At16(kSecond + kSsWrite, 1),
                                                      At16(kSecond + kSsCountdown, 240),
                                                      At32(kSecond + kSsRowState, kRowsWanted)} +
                   LeaderFlagsReset();
        // The text looked up by id goes through the texts' own scratch ring.
        watch.ExpectChanges(rows +
                            watch.AsLeftWithin({{ov29services::kTextRing, ov29services::kTextRing + 8},
                                                {ov29services::kTextScratch,
                                                 ov29services::kTextScratch + 16 * ov29services::kTextSlotBytes}}));
        EXPECT_EQ(lines, (c.logged ? std::vector<Line>{{"msg", 1, 1}} : std::vector<Line>{}));
        std::vector<fentest::ArgList> checked;
        for (u32 entity : c.checked) checked.push_back({entity});
        ExpectCallsTo(kShownTest, checked); // (entity), in order
    }
}

// The row window is a real log window, created, printed to and closed by its
// own routines; the test plays its frame handler's part (which draws): the
// window opened after its first line, a line taken off the ring, scrolling.
TEST_F(Ov29MessageLogTest, TheRowWindowOpensWhenAllowedPrintsRowByRowAndClosesWhenTheCountdownEnds) {
    UseLogWindows();
    u32 panelBusy = 1, heap = 0x2FFF;
    // Overlay 10's panel test; HeapLargestFreeBlock (not translated): the room the test gives.
    Fake(Ov10PanelBusy_routine.address, [&](u32*) { return panelBusy; });
    Fake(HeapLargestFreeBlock_routine.address, [&](u32*) { return heap; });
    Log(1, "l1\nl2", 1);
    Log(2, "l3", 1);
    Log(3, "l4", 1);
    Plant32(kSecond + kSsParamFlags, 0x60000);
    ForgetCalls();
    // Each step's whole effect on the message state (the window's own bytes
    // are the log window routines'): the countdown falls every step.
    const auto step = [&](const std::vector<fentest::ChangedBytes>& rows) {
        fentest::MemoryWatch watch = WatchMemory();
        Call(MessageRowsStep_routine, {});
        watch.ExpectChangesWithin({{kHolder, kHolder + 16}, {kSecond, kSecond + kSecondBytes}}, rows);
        watch.ExpectFieldWidths(FieldWidth);
    };
    const auto countdown = [](u32 n) { return At16(kSecond + kSsCountdown, n); };
    const auto read = [](u32 n) { return At16(kSecond + kSsRead, n); };

    step({countdown(239)}); // the panel is busy
    heap = 0x2FFF;
    panelBusy = 0;
    step({countdown(238)}); // too little heap
    EXPECT_TRUE(WindowClosed(0)) << "no window made";
    heap = 0x3000;
    // Opens (the first free slot, the flags word cleared) and prints the
    // first row in the same frame.
    step({At8(kSecond + kSsRowWindow, 0), At32(kSecond + kSsParamFlags, 0), At32(kSecond + kSsRowState, kRowsShowing),
          read(1), countdown(237)});
    const u32 id = Peek8(kSecond + kSsRowWindow);
    const u32 log = WindowObject(id);
    EXPECT_EQ(Peek8(log + windows::kLogId), id);
    EXPECT_EQ(CallsTo(kPrinterReset).size(), 1u) << "the printer reset for the window's first line";
    Plant32(log + windows::kLogState, 2); // the handler opened the window
    step({read(2), countdown(236)});
    step({read(3), countdown(235)});
    step({countdown(234)}); // the ring's four records hold three lines until the handler takes one
    Put16(log + windows::kLogPrint, 1);
    step({read(4), countdown(233)});
    EXPECT_EQ(printerTexts, (std::vector<std::string>{"l1", "l2", "l3", "l4"}));
    for (u32 i = 0; i < 4; i++) {
        EXPECT_EQ(LogLine(log, i), "l" + std::to_string(i + 1)) << i;
        EXPECT_EQ(LogLineFlags(log, i), 0x400u) << i;
        EXPECT_EQ(LogLineRule(log, i), i == 1 ? 0u : 1u) << "a rule above the first line of a message";
    }
    EXPECT_EQ(CallsTo(kPrinterReset).size(), 1u);
    Plant32(log + windows::kLogState, 3);
    step({countdown(232)}); // every row taken, the window still scrolling: still showing
    Plant32(log + windows::kLogState, 2);
    step({At32(kSecond + kSsRowState, kRowsIdle), countdown(240 - 9)});

    // A box holds the rows: the countdown waits.
    Put8(kSecond + kSsRowsHeld, 1);
    step({});
    Put8(kSecond + kSsRowsHeld, 0);
    for (int i = 0; i < 240 - 9 - 1; i++) Call(MessageRowsStep_routine, {});
    EXPECT_FALSE(WindowClosed(id));
    EXPECT_TRUE(ScreenModes().empty());
    ForgetCalls();
    step({countdown(0), At32(kSecond + kSsRowState, kRowsIdle), At8(kSecond + kSsRowWindow, kNoWindowWord)});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kPrinterReset, SetScreenMode_routine.address}))
        << "the close's printer reset; the close request only sets a printing window closing";
    EXPECT_TRUE(RowCellsErased());
    EXPECT_TRUE(WindowClosed(id));
    EXPECT_TRUE(LiveBlocks().empty()) << "the window's object and content given back";
    ExpectScreenModes(std::vector<u32>{0});
    ForgetCalls();
    step({});
    EXPECT_TRUE(CallOrder().empty()) << "nothing left to do";
}

// Rows still wanted (the panel busy all along) when the countdown runs out:
// they are dropped with the window's close and the screen given back.
TEST_F(Ov29MessageLogTest, TheCountdownEndsRowsStillWanted) {
    Fake(Ov10PanelBusy_routine.address, [](u32*) { return 1u; });
    Log(1, "l1", 1);
    // A countdown past a byte falls as a halfword; the byte beside the held
    // flag holds nothing back.
    Put16(kSecond + kSsCountdown, 0x100);
    Put8(kSecond + kSsByteC8B, 0x5A);
    CallChanging(MessageRowsStep_routine, {}, {At16(kSecond + kSsCountdown, 0xFF)});
    Put16(kSecond + kSsCountdown, 2);
    CallChanging(MessageRowsStep_routine, {}, {At16(kSecond + kSsCountdown, 1)});
    EXPECT_EQ(Peek32(kSecond + kSsRowState), kRowsWanted);
    ForgetCalls();
    CallChanging(MessageRowsStep_routine, {},
                 {At16(kSecond + kSsCountdown, 0), At32(kSecond + kSsRowState, kRowsIdle)});
    ExpectScreenModes(std::vector<u32>{0});
    // Rows showing with no window (its byte the none word, read signed):
    // the display ends, the row stays on the ring.
    ForgetCalls();
    Plant32(kSecond + kSsRowState, kRowsShowing);
    Put8(kSecond + kSsRowWindow, kNoWindowWord);
    Put16(kSecond + kSsWrite, 1); // a row still to print
    Put16(kSecond + kSsRead, 0);
    Put16(kSecond + kSsCountdown, 5);
    CallChanging(MessageRowsStep_routine, {},
                 {At16(kSecond + kSsCountdown, 4), At32(kSecond + kSsRowState, kRowsIdle)});
    EXPECT_TRUE(CallOrder().empty()) << "nothing printed";
}

TEST_F(Ov29MessageLogTest, MuteADropsTheRowDisplayAndNoBlockMeansNoStep) {
    Spy(Ov10PanelBusy_routine.address);
    Log(1, "l1", 1);
    Put8(kSecond + kSsMuteA, 1);
    CallChanging(MessageRowsStep_routine, {},
                 {At32(kSecond + kSsRowState, kRowsIdle), At16(kSecond + kSsCountdown, 239)});
    EXPECT_TRUE(CallsTo(Ov10PanelBusy_routine.address).empty());

    Plant32(kHolder + kHolderState, 0);
    ForgetCalls();
    CallChanging(MessageRowsStep_routine, {}, {});
    EXPECT_TRUE(CallOrder().empty());
}

} // namespace
} // namespace message_log_test
