// The message log ring (recording, line splitting, wrap-around, recording
// off), the refill of a log window from it oldest line first, the viewer
// process and the live window's record, with the window routines recorded.
#include <string>

#include "game/main/state/tests/save_fakes.h"

namespace message_log_test {
namespace {

using namespace fentest;
using fen::u32;
using fen::u8;

constexpr u32 kGlobal = 0x02140000, kTag = 0x02140010, kText = 0x02141000, kViewerGlobal = 0x02140020,
              kLiveGlobal = 0x02140030, kDescriptor = 0x02140040, kTarget = 0x02180500;
constexpr u32 kNext = 0x31B8, kChanged = 0x31B0, kAttached = 0x31B2, kRecording = 0x31B3;

#define ADDR(name) name##_routine.address

// The formatter as this path uses it: plain text up to a line end or the line tag.
u32 FormatLine(u32* r) {
    u32 n = 0;
    for (;; n++) {
        const u8 c = static_cast<u8>(RecompRead8(r[2] + n));
        const bool tag = c == '{' && RecompRead8(r[2] + n + 1) == 'n' && RecompRead8(r[2] + n + 2) == '}';
        if (c == 0 || c == 13 || c == 10 || tag || n + 1 >= r[1]) break;
        RecompWrite8(r[0] + n, c);
    }
    RecompWrite8(r[0] + n, 0);
    return n;
}

class MsgLogRingTest : public state2test::State2Test {
protected:
    void SetUp() override {
        state2test::State2Test::SetUp();
        // The string routines' zero-byte test words.
        for (u32 pool : {0x02089754u, 0x02089938u}) {
            Plant32(pool, 0xFEFEFEFF);
            Plant32(pool + 4, 0x80808080);
        }
        for (u32 pool : {0x0204809Cu, 0x02048334u, 0x0204841Cu}) Plant32(pool, kGlobal);
        Plant32(kGlobal, 0);
        Plant32(0x02048338, kTag);
        PlantString(kTag, "{n}");
        Plant32(0x02047658, kViewerGlobal), Plant32(0x0204766C, kViewerGlobal);
        Plant32(0x0204765C, kDescriptor), Plant32(0x020476E8, kLiveGlobal);
        Plant32(0x0204835C, kTarget), Plant32(0x020483D4, kTarget);
        Fake<ADDR(TextTagFormat)>([this](u32* r) {
            // (the block's line text, 1024, the raw text from where the last line ended, 0x440; no block)
            EXPECT_EQ(r[0], Block() + 0x35C0);
            EXPECT_EQ(r[1], 1024u);
            EXPECT_GE(r[2], Block() + 0x31C0);
            EXPECT_LT(r[2], Block() + 0x35C0);
            EXPECT_EQ(r[3], 0x440u);
            EXPECT_EQ(fen::StackArg(0), 0u);
            return FormatLine(r);
        });
        for (u32 a :
             {ADDR(MsgLogWinBegin), ADDR(MsgLogWinEnd), ADDR(MsgLogWinCreate), ADDR(MsgLogWinDestroy), kTarget})
            Spy(a);
        Fake<ADDR(MsgLogWinAddLine)>([this](u32* r) {
            shown.push_back(String(r[0]));
            attributes.push_back(r[1]);
        });
        Returns<ADDR(ProcRequest)>(1);
    }
    u32 Block() { return Peek32(kGlobal); }
    u32 Entry(u32 i) { return Block() + 212 * i; }
    void Print(const std::string& text) {
        PlantString(kText, text);
        Call(MsgLogAddText_routine, {kText});
    }
    // A cleared ring as the reset leaves it: every entry zero but its
    // parameter block, whose bytes are the initialiser's own.
    std::vector<ChangedBytes> ClearedRing(MemoryWatch& watch, u32 block) {
        std::vector<ChangedBytes> rows;
        for (u32 i = 0; i < 60; i++) rows.push_back(ZerosAt(block + 212 * i, 212));
        for (u32 i = 0; i < 60; i++)
            rows = rows + watch.AsLeftWithin({{block + 212 * i + 132, block + 212 * (i + 1)}});
        return rows;
    }
    // The viewer's global words, and its record's words and halfwords once a test names the record, each
    // stored at its width: the record starts zeroed and the status word may hold a small value, so a
    // narrower store of 0 or of a state would leave the same bytes.
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths([rec = viewer](u32 a) -> u32 {
            if (a == kViewerGlobal || a == kViewerGlobal + 4) return 4;
            if (rec == 0) return 0;
            if (a == rec + 4 || a == rec + 16) return 4;
            return a == rec + 10 || a == rec + 12 ? 2 : 0;
        });
    }
    u32 viewer = 0; // the viewer's record
    std::vector<std::string> shown;
    std::vector<u32> attributes;
};

TEST_F(MsgLogRingTest, CreateGivesAnEmptyRecordingRing) {
    const u32 block = heapTop;
    {
        MemoryWatch watch = WatchMemory();
        Call(MsgLogCreate_routine, {0x12345678}); // the owner value is a whole word
        watch.ExpectChanges(std::vector<ChangedBytes>{At32(kGlobal, block), ZerosAt(block, 0x39C0)} +
                            ClearedRing(watch, block) +
                            std::vector<ChangedBytes>{At8(block + kChanged, 1), At8(block + kRecording, 1),
                                                      At32(block + 0x31BC, 0x12345678)});
    }
    ExpectCallsTo(MemAlloc_routine, {{0x39C0, 0}});
    for (u32 i : {0u, 59u}) {
        EXPECT_EQ(Peek8(Entry(i)), 0u);
        EXPECT_EQ(Peek32(Entry(i) + 132 + 76), 0x60000u) << "parameter block initialised";
    }
    EXPECT_EQ(Call(MsgLogExists_routine, {}).r0, 1u);
    EXPECT_EQ(Call(MsgLogIsRecording_routine, {}).r0, 1u);
    MemoryWatch watch = WatchMemory();
    Call(MsgLogDestroy_routine, {});
    watch.ExpectChanges({At32(kGlobal, 0)}); // the block let go
    EXPECT_EQ(frees, std::vector<u32>{allocs[0].address});
}

TEST_F(MsgLogRingTest, WithoutABlockNothingHappens) {
    PlantString(kText, "LINE");
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(MsgLogExists_routine, {}).r0, 0u);
    EXPECT_EQ(Call(MsgLogIsRecording_routine, {}).r0, 0u);
    Call(MsgLogSetRecording_routine, {1});
    Call(MsgLogAddText_routine, {kText});
    Call(MsgLogAppend_routine, {kText, 0, 0});
    Call(MsgLogDestroy_routine, {});
    watch.ExpectUnchanged();
    EXPECT_TRUE(frees.empty());
}

TEST_F(MsgLogRingTest, TextsAreRecordedLineByLine) {
    Call(MsgLogCreate_routine, {0});
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"ONE\rTWO\nTHREE", {"ONE", "TWO", "THREE"}},     {"", {}}, {"A{n}B", {"A", "B"}}, {"END\r", {"END"}},
        {std::string(200, 'x'), {std::string(127, 'x')}},
    };
    u32 next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        callLog.calls.clear();
        Print(c.text);
        if (c.text == "ONE\rTWO\nTHREE") {
            // Each line from just past the break that ended the last one, no block.
            std::vector<ArgList> lines;
            for (u32 at : {0u, 4u, 8u}) lines.push_back({Block() + 0x35C0, 1024, Block() + 0x31C0 + at, 0x440, 0});
            ExpectCallsTo(ADDR(TextTagFormat), lines);
        }
        for (const std::string& line : c.lines) {
            EXPECT_EQ(Peek8(Entry(next)), 1u);
            EXPECT_EQ(Peek8(Entry(next) + 1), 0u);
            EXPECT_EQ(Peek8(Entry(next) + 2), 0u);
            EXPECT_EQ(String(Entry(next) + 3, 200), line);
            next++;
        }
        EXPECT_EQ(Peek16(Block() + kNext), next);
    }
    // A line passed on directly stops at a carriage return and keeps the low
    // bytes of its two values; the entry's other bytes and the block's stay.
    PlantString(kText, "KEEP\rLOST");
    PlantDistinct(Entry(next), 212);
    Put8(Block() + kChanged, 0);
    Put8(Block() + kChanged + 1, 0x5C), Put16(Block() + kNext + 2, 0x7D6E); // the counters' neighbours
    MemoryWatch watch = WatchMemory();
    Call(MsgLogAppend_routine, {kText, 0x1A3, 0x2B4});
    watch.ExpectChanges({At8(Entry(next), 1),
                         At8(Entry(next) + 1, 0xA3),
                         At8(Entry(next) + 2, 0xB4),
                         {Entry(next) + 3, {'K', 'E', 'E', 'P', 0}},
                         At16(Block() + kNext, next + 1),
                         At8(Block() + kChanged, 1)});
    // The next index stored as its halfword, the flags as bytes (an index below 60 keeps its high byte 0).
    const u32 block = Block();
    watch.ExpectFieldWidths([block](u32 a) -> u32 {
        return a == block + kNext ? 2 : a == block + kChanged || a == block + kChanged + 1 ? 1 : 0;
    });
}

TEST_F(MsgLogRingTest, TheRingWrapsAndRecordingCanPause) {
    Call(MsgLogCreate_routine, {0});
    for (int i = 0; i < 61; i++) Print("L" + std::to_string(i));
    EXPECT_EQ(String(Entry(0) + 3), "L60");
    EXPECT_EQ(String(Entry(1) + 3), "L1");
    EXPECT_EQ(Peek16(Block() + kNext), 1u);
    Call(MsgLogSetRecording_routine, {0x100}); // the low byte: off
    Put8(Block() + kChanged, 0);
    Print("QUIET");
    EXPECT_EQ(String(Entry(1) + 3), "L1");
    EXPECT_EQ(Peek16(Block() + kNext), 1u);
    EXPECT_EQ(Peek8(Block() + kChanged), 0u);
    EXPECT_EQ(Call(MsgLogIsRecording_routine, {}).r0, 0u);
    Call(MsgLogSetRecording_routine, {0x1C5});
    EXPECT_EQ(Call(MsgLogIsRecording_routine, {}).r0, 0xC5u) << "the byte, unsigned";
    Call(MsgLogSetRecording_routine, {1});
    Print("LOUD");
    EXPECT_EQ(String(Entry(1) + 3), "LOUD");
    Put8(Block() + kChanged, 0);
    Put8(Block() + kChanged + 1, 0x5C), Put16(Block() + kNext + 2, 0x7D6E); // the counters' neighbours
    MemoryWatch watch = WatchMemory();
    Call(MsgLogReset_routine, {});
    // Every entry, the last one too (it holds "L59"), and the ring's counters.
    watch.ExpectChanges(ClearedRing(watch, Block()) +
                        std::vector<ChangedBytes>{At16(Block() + kNext, 0), At8(Block() + kChanged, 1)});
    // The next index (at most 59, its high byte always 0) cleared as the halfword it is.
    const u32 block = Block();
    watch.ExpectFieldWidths([block](u32 a) -> u32 { return a == block + kNext ? 2 : a == block + kChanged ? 1 : 0; });
}

TEST_F(MsgLogRingTest, TheLiveWindowShowsTheRingOldestFirst) {
    Call(MsgLogCreate_routine, {0});
    const u32 live = heapTop;
    PlantDistinct(kLiveGlobal, 4);
    // The record's clear runs for real, its byte stores its own; its call is compared.
    Through(MemZero8_routine.address, &MemZero8);
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        Call(MsgLogWindowOpen_routine, {});
        // Over the zeroed record, a field stored narrower would leave the same bytes: each is stored at its
        // width (the words past the parameter block, the visible and count halfwords, the global, the flag).
        watch.ExpectFieldWidths([live, this](u32 a) -> u32 {
            if (a == kLiveGlobal || a == live + 76 || a == live + 80) return 4;
            if (a == live + 86 || a == live + 88) return 2;
            return a == Block() + kAttached ? 1 : 0;
        });
        ExpectCallsTo(MemZero8_routine, {{live, 0x60}});
        // The live record: its parameter block (the initialiser's), the ring, 11 visible lines, none counted.
        watch.ExpectChanges(
            std::vector<ChangedBytes>{At32(kLiveGlobal, live), ZerosAt(live, 0x60)} +
            watch.AsLeftWithin({{live, live + 76}}) +
            std::vector<ChangedBytes>{At32(live + 80, Block()), At16(live + 86, 11), At8(Block() + kAttached, 1)});
    }
    EXPECT_EQ(allocs.back().size, 0x60u);
    ExpectCallsTo(ADDR(MsgLogWinCreate), {{11, 1}});
    Put16(live + 84, 0x1234); // the halfword before the visible count set: the count is read alone
    for (int i = 0; i < 5; i++) Print("M" + std::to_string(i));
    // Each line refills the window; the last refill shows all five.
    EXPECT_EQ(CallsTo(ADDR(MsgLogWinBegin)).size(), 5u);
    shown.clear();
    Print("M5");
    EXPECT_EQ(shown, (std::vector<std::string>{"M0", "M1", "M2", "M3", "M4", "M5"}));
    EXPECT_EQ(Peek16(live + 88), 11u) << "the count is raised to the visible lines";
    ASSERT_FALSE(CallsTo(ADDR(MsgLogWinEnd)).empty());
    EXPECT_EQ(CallsTo(ADDR(MsgLogWinEnd)).back().r0, 1u);
    // A full ring: the oldest line is the one after the newest.
    for (int i = 6; i < 65; i++) Print("M" + std::to_string(i));
    shown.clear();
    Print("M65");
    ASSERT_EQ(shown.size(), 60u);
    EXPECT_EQ(shown.front(), "M6");
    EXPECT_EQ(shown.back(), "M65");
    EXPECT_EQ(Peek16(live + 88), 60u);
    frees.clear();
    CallChanging(MsgLogWindowClose_routine, {}, {ZerosAt(kLiveGlobal, 4), At8(Block() + kAttached, 0)});
    ExpectCallsTo(ADDR(MsgLogWinDestroy), {{1}});
    EXPECT_EQ(frees, std::vector<u32>{live});
    // Detached twice: nothing to detach, the flag stays.
    Put8(Block() + kAttached, 1);
    CallChanging(MsgLogWindowClose_routine, {}, {});
    EXPECT_EQ(CallsTo(ADDR(MsgLogWinDestroy)).size(), 1u);
}

TEST_F(MsgLogRingTest, FillStartsAtAnyIndexAndSkipsEmptyEntries) {
    constexpr u32 kRing = 0x02150000, kCount = 0x02150F00;
    Fill(kRing, 212 * 60, 0);
    for (u32 i : {2u, 3u, 59u}) {
        Put8(kRing + 212 * i, 1);
        Put8(kRing + 212 * i + 1, i == 3 ? 1 : i == 59 ? 0x85 : 0);
        PlantString(kRing + 212 * i + 3, "E" + std::to_string(i));
    }
    struct Case {
        u32 start, minimum;
        std::vector<std::string> lines;
        u32 count;
        // The dividends of the 60 steps, as runs [from, to].
        std::vector<std::pair<u32, u32>> steps;
    } cases[] = {{0, 9, {"E2", "E3", "E59"}, 9, {{1, 60}}},
                 {3, 0, {"E3", "E59", "E2"}, 3, {{4, 60}, {1, 3}}},
                 {123, 2, {"E3", "E59", "E2"}, 3, {{4, 60}, {1, 3}}},
                 {59, 3, {"E59", "E2", "E3"}, 3, {{60, 60}, {1, 59}}},
                 {60, 3, {"E2", "E3", "E59"}, 3, {{1, 60}}},
                 {61, 3, {"E2", "E3", "E59"}, 3, {{2, 60}, {1, 1}}},
                 {2, 0xFFFFFFFF, {"E2", "E3", "E59"}, 3, {{3, 60}, {1, 2}}}}; // the minimum compares signed
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        shown.clear();
        attributes.clear();
        callLog.calls.clear();
        PlantDistinct(kCount, 4);
        MemoryWatch watch = WatchMemory();
        Call(MsgLogWinFill_routine, {kRing, c.start, kCount, c.minimum}, {2});
        watch.ExpectChanges({At16(kCount, c.count)});
        EXPECT_EQ(shown, c.lines);
        // (line, attribute, parameter block, window index) of each used entry.
        std::vector<ArgList> lines;
        for (const std::string& line : c.lines) {
            const u32 e = kRing + 212 * std::stoul(line.substr(1));
            lines.push_back({e + 3, e == kRing + 212 * 3 ? 1u : e == kRing + 212 * 59 ? 0x85u : 0u, e + 132, 2});
        }
        ExpectCallsTo(ADDR(MsgLogWinAddLine), lines);
        // The start folded into the ring, then each step on from the entry before, all 60 of them.
        std::vector<ArgList> steps = {{c.start, 60}};
        for (auto [from, to] : c.steps)
            for (u32 d = from; d <= to; d++) steps.push_back({d, 60});
        ExpectCallsTo(HookDivS32_routine.address, steps);
        ExpectCallsTo(ADDR(MsgLogWinBegin), {{2}});
        ExpectCallsTo(ADDR(MsgLogWinEnd), {{2}});
    }
}

TEST_F(MsgLogRingTest, ViewerProcessRunsUntilItsWindowHasFinished) {
    constexpr u32 kRing = 0x02150000;
    Fill(kRing, 212 * 60, 0);
    Plant32(kViewerGlobal + 4, 7);
    Returns<ADDR(ProcRequest)>(0);
    PlantDistinct(kViewerGlobal, 4);
    // The record's clear runs for real, its byte stores its own; its call is compared.
    Through(MemZero8_routine.address, &MemZero8);
    // The status is cleared first; refused, nothing is built.
    CallChanging(MsgLogViewerOpen_routine, {kRing, 9, 0}, {At32(kViewerGlobal + 4, 0)});
    EXPECT_TRUE(allocs.empty());
    Returns<ADDR(ProcRequest)>(1);
    Fill(kStackTop - 0x100, 0x100, 0xEE); // the fill's index word is the routine's own
    Plant32(kViewerGlobal + 4, 7);
    const u32 rec = viewer = heapTop;
    // Fewer lines than the visible ones count as that many; the fill starts at the line asked for. A
    // visible count past a byte: both halfwords are written whole.
    for (u32 i : {1u, 4u}) {
        Put8(kRing + 212 * i, 1);
        PlantString(kRing + 212 * i + 3, "V" + std::to_string(i));
    }
    CallChanging(MsgLogViewerOpen_routine, {kRing, 0x109, 3},
                 {At32(kViewerGlobal, rec), At32(kViewerGlobal + 4, 0), ZerosAt(rec, 20), At32(rec + 4, kRing),
                  At16(rec + 10, 0x109), At16(rec + 12, 0x109)});
    ExpectCallsTo(ADDR(ProcRequest), {{kDescriptor}, {kDescriptor}});
    ExpectCallsTo(MemAlloc_routine, {{20, 8}});
    ExpectCallsTo(MemZero8_routine, {{rec, 20}});
    ExpectCallsTo(ADDR(MsgLogWinCreate), {{0x109, 0}});
    EXPECT_EQ(shown, (std::vector<std::string>{"V4", "V1"}));
    // The fill goes to the viewer's window, index 0.
    for (u32 routine : {ADDR(MsgLogWinBegin), ADDR(MsgLogWinEnd)}) {
        ASSERT_EQ(CallsTo(routine).size(), 1u);
        EXPECT_EQ(CallsTo(routine)[0].r0, 0u);
    }
    Script<ADDR(MsgLogWinUpdate)>({0, 2, 1}); // only 1 is finished
    const struct {
        u32 result, state, status;
    } steps[] = {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 2, 0}, {4, 255, 1}, {1, 255, 1}};
    for (auto step : steps) {
        EXPECT_EQ(CallChanging(MsgLogViewerUpdate_routine, {},
                               {At32(rec + 16, step.state), At32(kViewerGlobal + 4, step.status)}),
                  step.result);
        EXPECT_EQ(CallChanging(MsgLogViewerStatus_routine, {}, {}), step.status);
    }
    ExpectCallsTo(ADDR(MsgLogWinUpdate), {{0}, {0}, {0}});
    frees.clear();
    CallChanging(MsgLogViewerExit_routine, {}, {ZerosAt(kViewerGlobal, 4)});
    ExpectCallsTo(ADDR(MsgLogWinDestroy), {{0}});
    EXPECT_EQ(frees, std::vector<u32>{rec});
    CallChanging(MsgLogViewerExit_routine, {}, {});
    // No record: nothing is read through the null pointer, though the word there says the
    // viewer has finished (the ITCM window at 0 is what a null record would reach).
    for (u32 state : {0u, 2u}) {
        Plant32(16, state);
        EXPECT_EQ(CallDoingNothing(MsgLogViewerUpdate_routine, {}).r0, 1u) << "no record";
    }
    for (u32 word : {2u, 3u, 0xFFFFFFFFu}) {
        Plant32(kViewerGlobal + 4, word);
        EXPECT_EQ(CallChanging(MsgLogViewerStatus_routine, {}, {}), word == 2 ? 2u : 0u);
    }
}

TEST_F(MsgLogRingTest, LaunchersPassTheRingAndItsOldestLine) {
    Call(MsgLogCreate_routine, {0});
    for (int i = 0; i < 7; i++) Print("X");
    CallChanging(MsgLogViewerLaunch_routine, {}, {});
    CallChanging(MsgLogRefreshLaunch_routine, {}, {});
    const auto calls = CallsTo(kTarget);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].r0, Block());
    EXPECT_EQ(calls[0].r1, 9u);
    EXPECT_EQ(calls[0].r2, 7u);
    EXPECT_EQ(calls[1].r0, 7u);
    // The index is a signed halfword, its neighbours none of its bytes.
    PlantDistinct(Block() + kNext - 2, 6);
    Put16(Block() + kNext, 0x8123);
    callLog.calls.clear();
    CallChanging(MsgLogViewerLaunch_routine, {}, {});
    CallChanging(MsgLogRefreshLaunch_routine, {}, {});
    ExpectCallsTo(kTarget, {{Block(), 9, 0xFFFF8123}, {0xFFFF8123}});
}

#undef ADDR

} // namespace
} // namespace message_log_test
