// The message log: the ring of four lines and its full case, the frame
// handler opening the window, printing one line a frame on the printer's rows,
// scrolling by one line height through the real content routines (read back
// pixel by pixel), rules, and the close request and closing steps by state.
#include <map>
#include <optional>

#include "game/main/windows/tests/kinds_fixture.h"

namespace message_log_test {
namespace {
using namespace winkindstest;

constexpr u32 kDefaultTemplate = 0x02120000, kCallerTemplate = 0x02120100, kParams = 0x02120200;
constexpr u32 kString = 0x02120300;
constexpr u32 kTextMode = 0x00001234;
constexpr u32 kReset = TextPrinterFwd613c_routine.address, kStart = TextPrinterFwd6194_routine.address,
              kReady = TextPrinterFwd61d4_routine.address;
constexpr u8 kRule = 23, kShadow = 19;
constexpr u32 kWidth = 224, kHeight = 40; // the default window: 28 x 5 tiles

class MessageLogTest : public KindsTest {
protected:
    void SetUp() override {
        KindsTest::SetUp();
        printed.clear();
        ready = 0;
        Plant32(0x0203003C, Template(kDefaultTemplate, 2, 1, 28, 5));
        Plant32(kDefaultTemplate, LogWinHandler_routine.address);
        Plant32(0x02030040, LogWinHandler_routine.address);
        Plant32(0x02030108, kTextMode);
        UseRealCanvas();
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        Spy(TextPrinterInit_routine.address);
        Spy(kReset);
        Spy(kStart);
        Fake(kReady, [this](u32*) { return ready; });
        Fake(TextTagFormat_routine.address, [this](u32* r) { PlantString(r[0], String(r[2])); });
        // Every printer call works on the log's own printer.
        Fake(TextPrinterSetOrigin_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], obj + 12);
            penX = Peek32(r[1]);
            penY = Peek32(r[1] + 4);
        });
        Fake(TextPrinterSetText_routine.address, [this](u32* r) {
            text = String(r[2]);
            EXPECT_EQ(r[0], obj + 12);
            EXPECT_EQ(r[1], kTextMode);
        });
        // The printer leaves its pen on the last line it printed: one line
        // further down for every line break.
        Fake(TextPrinterRun_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], obj + 12);
            u32 y = penY;
            for (char c : text)
                if (c == '\n') y += lineHeight;
            Plant32(obj + kLogPenY, y);
            printed.push_back({penX, penY, text});
        });
    }

    // The width of the log's field at a, 0 where the printer, the texts or another's fields lie: the id
    // byte, the state and status words, the ring's kind words, rule bytes and flag halfwords, the indexes.
    u32 FieldWidth(u32 a) {
        if (a >= Slot(id) + kSlotStatus && a < Slot(id) + kSlotStatus + 4) return 4;
        if (a < obj || a >= obj + kLogObjectSize) return 0;
        const u32 o = a - obj;
        if (o == kLogId) return 1;
        if (o >= kLogState && o < kLogState + 4) return 4;
        if (o >= kLogWrite) return 2;
        if (o < kLogRing || o >= kLogRing + kLogRecords * kLineSize) return 0;
        const u32 e = (o - kLogRing) % kLineSize;
        return e < 4 ? 4 : e == kLineRuleAbove ? 1 : e >= kLineFlags ? 2 : 0;
    }
    // Every checked call outside a frame (the close request, the handler called directly) so too.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        watch.ExpectFieldWidths([this](u32 a) { return FieldWidth(a); });
    }
    // A frame with every store of the log's handler into those fields at its width (a state word stored
    // as a halfword keeps its old upper half; an index stored as a word clears its neighbour).
    void Frame() {
        if (obj == 0 || nds->openWatches != 0) return KindsTest::Frame();
        fentest::MemoryWatch watch = WatchMemory();
        KindsTest::Frame();
        watch.ExpectFieldWidths([this](u32 a) { return FieldWidth(a); });
    }
    // A log whose printer puts row 0 at (x, y) with the given line height.
    void Create(u32 x = 0xFFFC, u32 y = 2, u32 height = 9) {
        std::optional<fentest::MemoryWatch> watch;
        if (nds->openWatches == 0) watch.emplace(*nds);
        id = Call(LogWinCreate_routine, {0}).r0;
        obj = Object(id);
        if (watch) {
            // The clear goes first; the fields the creator sets after it are each last stored at their width.
            std::map<u32, u32> last;
            for (const fentest::BusStore& st : watch->Stores()) last[st.address] = st.width;
            for (const u32 field : {kLogState, kLogWrite, kLogPrint, kLogLast})
                EXPECT_EQ(last[obj + field], FieldWidth(obj + field)) << "the creator's store at +" << field;
            EXPECT_EQ(last[obj + kLogId], 1u) << "the id byte";
        }
        Plant32(obj + kLogOriginX, 0xABCD0000 | x);
        Plant32(obj + kLogOriginY, y);
        Plant32(obj + kLogLineHeight, 0x55550000 | height);
        lineHeight = height;
        ClearContent(id);
    }
    // Opened and showing, at once.
    void Open() {
        ready = 1;
        Frame();
        ASSERT_EQ(State(), 2u);
    }
    u32 Print(const std::string& s, u32 rule = 0, u32 flags = 0x10) {
        PlantString(kString, s);
        if (nds->openWatches != 0) return Call(LogWinPrint_routine, {id, flags, kString, kParams}, {rule}).r0;
        fentest::MemoryWatch watch = WatchMemory();
        const u32 out = Call(LogWinPrint_routine, {id, flags, kString, kParams}, {rule}).r0;
        watch.ExpectFieldWidths([this](u32 a) { return FieldWidth(a); });
        return out;
    }
    u32 State() { return Peek32(obj + kLogState); }
    u32 Index(u32 field) { return Peek16(obj + field); }
    u32 Record(u32 i) { return obj + kLogRing + kLineSize * i; }
    u32 Row() { return Peek16(obj + kLogRow); }
    u32 Scroll() { return static_cast<u32>(static_cast<s32>(static_cast<s16>(Peek16(obj + kLogScroll)))); }
    // The first pixel of the content, read back independently, that differs
    // from the wanted rows of colours; empty when none does.
    std::string Differs(const std::vector<std::vector<u8>>& want) {
        for (u32 y = 0; y < kHeight; y++)
            for (u32 x = 0; x < kWidth; x++)
                if (Pixel(id, x, y) != want[y][x])
                    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                           std::to_string(Pixel(id, x, y)) + ", not " + std::to_string(want[y][x]);
        return "";
    }

    struct Printed {
        u32 x, y;
        std::string text;
    };
    std::vector<Printed> printed;
    std::string text;
    u32 penX = 0, penY = 0, lineHeight = 9, ready = 0;
    u32 id = 0, obj = 0;
};

// One line printed at once at (x, y): the pen from a pair of words in the routine's own frame, the text in
// the log's mode, one run; x and y are whole words (a negative x, a y past a halfword).
TEST_F(MessageLogTest, PrintLineSetsThePenTextAndRunsOnce) {
    Create();
    PlantString(kString, "Hi");
    printed.clear();
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    Call(LogWinPrintLine_routine, {obj, 0xFFFFFFFD, 0x12345, kString});
    watch.ExpectChanges(
        {fentest::At32(obj + kLogPenY, 0x12345)}); // the printer double's pen, nothing of the routine's
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].x, 0xFFFFFFFDu);
    EXPECT_EQ(printed[0].y, 0x12345u);
    EXPECT_EQ(printed[0].text, "Hi");
    const std::vector<fentest::Call> origin = CallsTo(TextPrinterSetOrigin_routine.address);
    ASSERT_EQ(origin.size(), 1u);
    EXPECT_EQ(origin[0].r1, origin[0].sp) << "the pair lies in the routine's own frame";
    // (printer, point), (printer, mode, text), (printer)
    ExpectCallList({{TextPrinterSetOrigin_routine.address, {obj + 12, origin[0].sp}},
                    {TextPrinterSetText_routine.address, {obj + 12, kTextMode, kString}},
                    {TextPrinterRun_routine.address, {obj + 12}}});
}

TEST_F(MessageLogTest, CreationClearsTheObjectAndStartsThePrinter) {
    Plant32(kDefaultTemplate, 0x02999990); // the default keeps its own word +0
    Template(kCallerTemplate, 5, 6, 7, 8, 1, 2);
    Plant32(kCallerTemplate, 0x11111111);
    for (u32 tpl : {0u, kCallerTemplate}) {
        SCOPED_TRACE(tpl);
        created.clear();
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        id = Call(LogWinCreate_routine, {tpl}).r0;
        obj = Object(id);
        std::vector<u8> cleared(kLogObjectSize, 0);
        cleared[kLogId] = static_cast<u8>(id);
        // The slot is the window module's; the object cleared from the heap's fill, nothing else.
        watch.ExpectChanges(watch.AsLeftWithin({{kSlots, kSlots + winkindstest::kSlotCount * kSlotSize}}) +
                            std::vector{fentest::ChangedBytes{obj, cleared}});
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0].mode, kCreateMode);
        ExpectCallsTo(MemAlloc_routine, {{kLogObjectSize, kKindMemory}});
        const auto create = CallsTo(WindowCreate_routine.address);
        ASSERT_EQ(create.size(), 1u);
        ExpectCallsTo(WindowCreate_routine, {{create[0].sp, kCreateMode}}); // the template copied into its frame
        EXPECT_EQ(created[0].tpl[kTplX], tpl ? 5 : 2);
        EXPECT_EQ(Peek32(Slot(id) + kTplRoutine), tpl ? LogWinHandler_routine.address : 0x02999990u)
            << "only a caller's template gets the handler";
        EXPECT_EQ(Peek32(Slot(id) + kTplObject), obj);
        ASSERT_FALSE(allocations.empty());
        EXPECT_EQ(allocations.back().size, kLogObjectSize);
        EXPECT_EQ(allocations.back().kind, kKindMemory);
        std::vector<u8> expected(kLogObjectSize, 0);
        expected[kLogId] = static_cast<u8>(id);
        EXPECT_EQ(Bytes(obj, kLogObjectSize), expected) << "cleared from the heap's fill, the id at +0";
        const auto init = CallsTo(TextPrinterInit_routine.address);
        ASSERT_EQ(init.size(), 1u);
        EXPECT_EQ(init[0].r0, obj + kLogPrinter);
        EXPECT_EQ(init[0].r1, id);
    }
    EXPECT_EQ(id, 2u) << "the second log in the next free slot (slot 0 is the fixture's)";
}

// Every slot taken: the window module's -2 goes on to the printer and back to the caller sign-extended.
TEST_F(MessageLogTest, CreationWithoutAFreeSlotGivesMinusTwo) {
    Fake(WindowCreate_routine.address, [](u32*) { return kNoFreeSlot; });
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(LogWinCreate_routine, {0}).r0, kNoFreeSlot);
    const u32 object = allocations.back().at;
    std::vector<u8> cleared(kLogObjectSize, 0);
    cleared[kLogId] = 0xFE;
    watch.ExpectChanges({fentest::ChangedBytes{object, cleared}});
    ExpectCallsTo(TextPrinterInit_routine, {{object + kLogPrinter, kNoFreeSlot}});
}

TEST_F(MessageLogTest, TheRingHoldsThreeWaitingLinesAndWraps) {
    Create();
    PlantDistinct(Record(0), kLineSize, 5);
    PlantString(kString, "first");
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Call(LogWinPrint_routine, {id, 0x8010, kString, kParams}, {1}).r0, 1u);
    // Reopened (the state was 0), the line and its fields in record 0, the write index on.
    watch.ExpectChanges({fentest::At32(obj + kLogState, 1),
                         fentest::At32(Record(0) + kLineKind, 0),
                         fentest::At8(Record(0) + kLineRuleAbove, 1),
                         {Record(0) + kLineText, {'f', 'i', 'r', 's', 't', 0}},
                         fentest::At16(Record(0) + kLineFlags, 0x8010),
                         fentest::At16(obj + kLogWrite, 1)});
    ExpectCallList({{SlotObjectById_routine.address, {id}},
                    {kReset, {obj + kLogPrinter}},
                    {TextTagFormat_routine.address, {Record(0) + kLineText, kLineTextSize, kString, 0x8010, kParams}},
                    {kStart, {obj + kLogPrinter, 0x8010, Record(0) + kLineText}}});

    // Print index 0 throughout: the fourth line would catch up with it.
    EXPECT_EQ(Print("second"), 1u);
    EXPECT_EQ(Print("third"), 1u);
    EXPECT_EQ(Index(kLogWrite), 3u);
    Fill(Record(3), kLineSize, 0xEE);
    fentest::callLog.calls.clear();
    PlantString(kString, "dropped");
    Plant32(obj + kLogState, 5);
    fentest::MemoryWatch full = WatchMemory();
    EXPECT_EQ(Call(LogWinPrint_routine, {id, 0x10, kString, kParams}, {0}).r0, 0u);
    full.ExpectChanges(
        {fentest::At32(obj + kLogState, 1)}); // a full ring takes no line; the window reopens all the same
    ExpectCallList({{SlotObjectById_routine.address, {id}}, {kReset, {obj + kLogPrinter}}});

    // Two lines printed: the write index wraps past 3.
    Put16(obj + kLogPrint, 2);
    struct Step {
        const char* text;
        u32 queued, write, record;
    };
    const Step steps[] = {{"fourth", 1, 0, 3}, {"fifth", 1, 1, 0}, {"sixth", 0, 1, 0}};
    for (const Step& s : steps) {
        EXPECT_EQ(Print(s.text), s.queued) << s.text;
        EXPECT_EQ(Index(kLogWrite), s.write) << s.text;
        if (s.queued) {
            EXPECT_EQ(String(Record(s.record) + kLineText), s.text);
        }
    }
    EXPECT_EQ(Index(kLogPrint), 2u);
}

TEST_F(MessageLogTest, ALineKeepsThePrinterOnlyWhilePrintingOrScrolling) {
    Create();
    for (u32 state : {0u, 1u, 2u, 3u, 4u, 5u, 0x10002u}) { // the state is the whole word
        SCOPED_TRACE(state);
        fentest::callLog.calls.clear();
        Plant32(obj + kLogState, state);
        Put16(obj + kLogPrint, Index(kLogWrite));
        ASSERT_EQ(Print("line"), 1u);
        const bool keeps = state == 2 || state == 3;
        EXPECT_EQ(State(), keeps ? state : 1u);
        const auto resets = CallsTo(kReset);
        ASSERT_EQ(resets.size(), keeps ? 0u : 1u);
        if (!keeps) {
            EXPECT_EQ(resets[0].r0, obj + kLogPrinter);
        }
    }
}

TEST_F(MessageLogTest, QueueIndexSteps) {
    Create();
    struct Case {
        u16 write;
        u32 next, advanced;
    };
    // Out-of-range indices as the signed 16-bit steps treat them.
    const Case cases[] = {{0, 1, 1}, {1, 2, 2},      {2, 3, 3},           {3, 0, 0},
                          {4, 0, 5}, {0xFFFF, 0, 0}, {0x7FFF, 0, 0x8000}, {0x8000, 0xFFFF8001, 0x8001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write);
        Put16(obj + kLogWrite, c.write);
        EXPECT_EQ(CallChanging(LogWinQueueNext_routine, {obj}, {}), c.next);
        CallChanging(LogWinQueueAdvance_routine, {obj}, {fentest::At16(obj + kLogWrite, c.advanced)});
    }
}

TEST_F(MessageLogTest, OpensWhenThePrinterIsReadyAndPrintsALineAFrame) {
    Create(0xFF38, 2, 9);              // x -200: past what a byte holds
    Put8(Slot(id) + kSlotMirrored, 1); // the byte beside the id is no part of it
    Plant32(Slot(id) + kSlotStatus, 0);
    Wait(WindowOpenVeneer_routine, 1);
    fentest::callLog.calls.clear();
    Frame();
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Result(id), 0u);
    EXPECT_TRUE(CallsTo(WindowOpenVeneer_routine.address).empty());
    ready = 1;
    Frame();
    EXPECT_EQ(State(), 1u) << "the open step runs in the same frame";
    EXPECT_EQ(Result(id), kStatusChoosing);
    ExpectCallsTo(WindowOpenVeneer_routine, {{id}});
    ExpectCallsTo(kReady, {{obj + kLogPrinter}, {obj + kLogPrinter}}); // asked of the log's own printer
    Frame();
    ASSERT_EQ(State(), 2u);

    Frame();
    EXPECT_TRUE(printed.empty()) << "nothing waiting";
    EXPECT_EQ(State(), 2u);

    ASSERT_EQ(Print("first"), 1u);
    ASSERT_EQ(Print("two\nlines"), 1u);
    ASSERT_EQ(Print("third"), 1u);
    struct Expect {
        u32 y, row, state, print, last;
    };
    // Row = (H + pen y - origin y) / H: one row down, or two after two lines.
    const Expect frames[] = {{2, 1, 2, 1, 0}, {11, 3, 2, 2, 1}, {29, 3, 3, 3, 2}};
    for (size_t i = 0; i < std::size(frames); i++) {
        SCOPED_TRACE(i);
        Frame();
        ASSERT_EQ(printed.size(), i + 1);
        EXPECT_EQ(printed[i].x, 0xFFFFFF38u) << "the origin's low halfword, signed";
        EXPECT_EQ(printed[i].y, frames[i].y);
        EXPECT_EQ(Row(), frames[i].row);
        EXPECT_EQ(State(), frames[i].state);
        EXPECT_EQ(Index(kLogPrint), frames[i].print);
        EXPECT_EQ(Index(kLogLast), frames[i].last);
    }
    EXPECT_EQ(printed[1].text, "two\nlines");
    ExpectCallsTo(WindowRewind_routine, {{id}, {id}, {id}}); // one a printing frame
    // (dividend, divisor): the row of each line printed above the last row, by the line height.
    ExpectCallsTo(HookDivS32_routine, {{9 + 0, 9}, {9 + 18, 9}});
}

TEST_F(MessageLogTest, ScrollsOneLineHeightRedrawingTheLastLine) {
    struct Case {
        u32 height;
        std::vector<u32> offsets; // after each scrolling frame
    };
    const Case cases[] = {{8, {0xFFFFFFFE, 0xFFFFFFFC, 0xFFFFFFFA, 0xFFFFFFF8}},
                          {9, {0xFFFFFFFE, 0xFFFFFFFC, 0xFFFFFFFA, 0xFFFFFFF8, 0xFFFFFFF7}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        SetUp();
        const u32 h = c.height, oy = 2, y3 = oy + 3 * h;
        Create(4, oy, h);
        Open();

        // A text line on row 3 is drawn again at the moving y every frame.
        Put16(obj + kLogRow, 3);
        ASSERT_EQ(Print("last"), 1u);
        Frame();
        ASSERT_EQ(State(), 3u);
        EXPECT_EQ(Scroll(), 0u);
        for (size_t i = 0; i < c.offsets.size(); i++) {
            Frame();
            EXPECT_EQ(Scroll(), c.offsets[i]) << i;
            ASSERT_FALSE(printed.empty());
            EXPECT_EQ(printed.back().y, y3 - 2 * i) << i;
            EXPECT_EQ(printed.back().text, "last");
        }
        EXPECT_EQ(State(), 2u);
        EXPECT_EQ(Row(), 3u);
        EXPECT_EQ(printed.size(), 1 + c.offsets.size());

        // A rule on row 3, with a mark on the canvas above it: the scroll moves
        // the content up exactly one line height, the rule keeping its place
        // in it, and leaves the rule on row 3.
        ClearContent(id);
        Put8(PixelAt(id, 100, 20), 5);
        Print("");
        Plant32(Record((Index(kLogLast) + 1) & 3) + kLineKind, 1);
        for (size_t i = 0; i <= c.offsets.size(); i++) Frame();
        EXPECT_EQ(State(), 2u);
        std::vector<std::vector<u8>> want(kHeight, std::vector<u8>(kWidth, 0));
        want[20 - h][100] = 5;
        want[y3].assign(kWidth, kRule);
        want[y3 + 1].assign(kWidth, kShadow);
        EXPECT_EQ(Differs(want), "");
    }
}

TEST_F(MessageLogTest, TheRuleAboveALineNeedsALineHeightAboveIt) {
    struct Case {
        u32 originY, row;
        int ruleY; // -1: none
        u32 rule = 1;
    };
    // A line without the rule byte gets none wherever it sits; any non-zero byte asks for one.
    // Row 0 may lie above the window (a negative origin word), and the pen with it.
    const Case cases[] = {{2, 0, -1},         {2, 1, 9},           {0, 1, 7},          {9, 0, 7},
                          {8, 0, -1},         {2, 1, -1, 0},       {9, 0, -1, 0},      {2, 1, 9, 2},
                          {0xFFFFFFF7, 2, 7}, {0xFFFFFFF7, 1, -1}, {0xFFFFFFF7, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "origin " << c.originY << " row " << c.row << " rule " << c.rule);
        SetUp();
        Create(4, c.originY, 9);
        Open();
        Put16(obj + kLogRow, c.row);
        ASSERT_EQ(Print("ruled", c.rule), 1u);
        Frame();
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].y, c.originY + 9 * c.row);
        // The next row from the whole pen and origin words, signed: one below the line.
        EXPECT_EQ(Row(), c.row + 1);
        std::vector<std::vector<u8>> want(kHeight, std::vector<u8>(kWidth, 0));
        if (c.ruleY >= 0) {
            want[c.ruleY].assign(kWidth, kRule);
            want[c.ruleY + 1].assign(kWidth, kShadow);
        }
        EXPECT_EQ(Differs(want), "");
    }
}

TEST_F(MessageLogTest, CloseRequestQueriesAndClosingSteps) {
    Create();
    struct Case {
        u32 state, result, after;
        bool resets, scrolling;
    };
    const Case cases[] = {{0, 0, 0, true, false}, {1, 5, 5, false, false},           {2, 4, 4, false, false},
                          {3, 4, 4, false, true}, {4, 4, 4, false, false},           {5, 5, 5, false, false},
                          {6, 0, 6, true, false}, {0x10003, 0, 0x10003, true, false}}; // whole words
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Plant32(obj + kLogState, c.state);
        fentest::callLog.calls.clear();
        EXPECT_EQ(CallChanging(LogWinIsScrolling_routine, {id}, {}), c.scrolling ? 1u : 0u);
        EXPECT_EQ(CallChanging(LogWinRequestClose_routine, {id},
                               c.after == c.state ? std::vector<fentest::ChangedBytes>{}
                                                  : std::vector{fentest::At32(obj + kLogState, c.after)}),
                  c.result);
        // Both find the log through the id they were given; only the idle ones drop the printer's text.
        std::vector<fentest::CallRow> calls = {{SlotObjectById_routine.address, {id}},
                                               {SlotObjectById_routine.address, {id}}};
        if (c.resets) calls.push_back({kReset, {obj + kLogPrinter}});
        ExpectCallList(calls);
    }

    // A state past the last does nothing in the handler.
    fentest::callLog.calls.clear();
    CallChanging(LogWinHandler_routine, {Slot(id)}, {});
    EXPECT_TRUE(CallOrder().empty());

    // Closing: erased and cleared at once, then closed when the window is hidden.
    Plant32(obj + kLogState, 4);
    Wait(WindowHide_routine, 1);
    fentest::callLog.calls.clear();
    CallChanging(LogWinHandler_routine, {Slot(id)}, {fentest::At32(obj + kLogState, 5)});
    ExpectCallList({{WindowEraseCells_routine.address, {id}}, {WindowClearContent_routine.address, {id}}});
    Plant32(Slot(id) + kSlotStatus, 0x5A5AFFFF);         // stale upper bytes under the status: it is stored whole
    CallChanging(LogWinHandler_routine, {Slot(id)}, {}); // the hide still runs
    EXPECT_TRUE(CallsTo(kReset).empty());
    CallChanging(LogWinHandler_routine, {Slot(id)},
                 {fentest::At32(obj + kLogState, 0), fentest::At32(Slot(id) + kSlotStatus, kStatusClosed)});
    ExpectCallsTo(kReset, {{obj + kLogPrinter}});
    ExpectCallsTo(WindowHide_routine, {{id}, {id}});

    // Closing the window does not wait for the steps; the id is the object's byte alone.
    Put8(obj + kLogId + 1, 0x5A);
    fentest::callLog.calls.clear();
    CallChanging(LogWinClose_routine, {id}, {});
    ExpectCallList({{SlotObjectById_routine.address, {id}},
                    {WindowEraseCells_routine.address, {id}},
                    {kReset, {obj + kLogPrinter}},
                    {MemFree_routine.address, {obj}},
                    {WindowClose_routine.address, {id}}});
    EXPECT_EQ(freed, std::vector<u32>{obj});
    EXPECT_FALSE(slotUsed[id]);
}

} // namespace
} // namespace message_log_test
