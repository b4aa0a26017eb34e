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
        Fake<ADDR(TextTagFormat)>([](u32* r) {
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
    std::vector<std::string> shown;
    std::vector<u32> attributes;
};

TEST_F(MsgLogRingTest, CreateGivesAnEmptyRecordingRing) {
    Call(MsgLogCreate_routine, {0x99});
    ASSERT_NE(Block(), 0u);
    EXPECT_EQ(allocs[0].size, 0x39C0u);
    EXPECT_EQ(allocs[0].kind, 0u);
    EXPECT_EQ(Peek32(Block() + 0x31BC), 0x99u);
    EXPECT_EQ(Peek8(Block() + kRecording), 1u);
    EXPECT_EQ(Peek8(Block() + kChanged), 1u);
    EXPECT_EQ(Peek16(Block() + kNext), 0u);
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
        Print(c.text);
        for (const std::string& line : c.lines) {
            EXPECT_EQ(Peek8(Entry(next)), 1u);
            EXPECT_EQ(Peek8(Entry(next) + 1), 0u);
            EXPECT_EQ(String(Entry(next) + 3, 200), line);
            next++;
        }
        EXPECT_EQ(Peek16(Block() + kNext), next);
    }
    // A line passed on directly stops at a carriage return and keeps its bytes.
    PlantString(kText, "KEEP\rLOST");
    Call(MsgLogAppend_routine, {kText, 3, 4});
    EXPECT_EQ(String(Entry(next) + 3), "KEEP");
    EXPECT_EQ(Peek8(Entry(next) + 1), 3u);
    EXPECT_EQ(Peek8(Entry(next) + 2), 4u);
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
    Call(MsgLogSetRecording_routine, {1});
    Print("LOUD");
    EXPECT_EQ(String(Entry(1) + 3), "LOUD");
    Call(MsgLogReset_routine, {});
    EXPECT_EQ(Peek16(Block() + kNext), 0u);
    EXPECT_EQ(Peek8(Entry(1)), 0u);
}

TEST_F(MsgLogRingTest, TheLiveWindowShowsTheRingOldestFirst) {
    Call(MsgLogCreate_routine, {0});
    Call(MsgLogWindowOpen_routine, {});
    EXPECT_EQ(Peek8(Block() + kAttached), 1u);
    const u32 live = Peek32(kLiveGlobal);
    ASSERT_FALSE(allocs.empty());
    EXPECT_EQ(allocs.back().size, 0x60u);
    EXPECT_EQ(Peek32(live + 80), Block());
    EXPECT_EQ(Peek16(live + 86), 11u);
    EXPECT_EQ(Peek32(live + 76), 0u);
    ASSERT_FALSE(CallsTo(ADDR(MsgLogWinCreate)).empty());
    EXPECT_EQ(CallsTo(ADDR(MsgLogWinCreate))[0].r0, 11u);
    EXPECT_EQ(CallsTo(ADDR(MsgLogWinCreate))[0].r1, 1u);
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
    Call(MsgLogWindowClose_routine, {});
    EXPECT_EQ(Peek8(Block() + kAttached), 0u);
    ASSERT_FALSE(CallsTo(ADDR(MsgLogWinDestroy)).empty());
    EXPECT_EQ(CallsTo(ADDR(MsgLogWinDestroy))[0].r0, 1u);
    EXPECT_EQ(Peek32(kLiveGlobal), 0u);
    // Detached twice: nothing to detach, the flag stays.
    Put8(Block() + kAttached, 1);
    Call(MsgLogWindowClose_routine, {});
    EXPECT_EQ(Peek8(Block() + kAttached), 1u);
}

TEST_F(MsgLogRingTest, FillStartsAtAnyIndexAndSkipsEmptyEntries) {
    constexpr u32 kRing = 0x02150000, kCount = 0x02150F00;
    Fill(kRing, 212 * 60, 0);
    for (u32 i : {2u, 3u, 58u}) {
        Put8(kRing + 212 * i, 1);
        Put8(kRing + 212 * i + 1, i == 3 ? 1 : 0);
        PlantString(kRing + 212 * i + 3, "E" + std::to_string(i));
    }
    struct Case {
        u32 start, minimum;
        std::vector<std::string> lines;
        u32 count;
    } cases[] = {{0, 9, {"E2", "E3", "E58"}, 9}, {3, 0, {"E3", "E58", "E2"}, 3}, {123, 2, {"E3", "E58", "E2"}, 3}};
    for (const Case& c : cases) {
        shown.clear();
        attributes.clear();
        Call(MsgLogWinFill_routine, {kRing, c.start, kCount, c.minimum}, {0});
        EXPECT_EQ(shown, c.lines) << c.start;
        EXPECT_EQ(Peek16(kCount), c.count);
    }
    EXPECT_EQ(attributes, (std::vector<u32>{1, 0, 0}));
}

TEST_F(MsgLogRingTest, ViewerProcessRunsUntilItsWindowHasFinished) {
    constexpr u32 kRing = 0x02150000;
    Fill(kRing, 212 * 60, 0);
    Plant32(kViewerGlobal + 4, 7);
    Returns<ADDR(ProcRequest)>(0);
    Call(MsgLogViewerOpen_routine, {kRing, 9, 0});
    EXPECT_EQ(Peek32(kViewerGlobal + 4), 0u) << "status cleared first";
    EXPECT_TRUE(allocs.empty()) << "refused: nothing built";
    Returns<ADDR(ProcRequest)>(1);
    Fill(kStackTop - 0x100, 0x100, 0xEE); // the fill's index word is the routine's own
    Call(MsgLogViewerOpen_routine, {kRing, 9, 0});
    ASSERT_FALSE(CallsTo(ADDR(ProcRequest)).empty());
    EXPECT_EQ(CallsTo(ADDR(ProcRequest)).back().r0, kDescriptor);
    const u32 rec = Peek32(kViewerGlobal);
    EXPECT_EQ(Peek32(rec + 4), kRing);
    EXPECT_EQ(Peek16(rec + 10), 9u) << "fewer lines count as the visible nine";
    EXPECT_EQ(Peek16(rec + 12), 9u);
    ASSERT_FALSE(CallsTo(ADDR(MsgLogWinCreate)).empty());
    EXPECT_EQ(CallsTo(ADDR(MsgLogWinCreate))[0].r1, 0u);
    // The fill goes to the viewer's window, index 0.
    for (u32 routine : {ADDR(MsgLogWinBegin), ADDR(MsgLogWinEnd)}) {
        ASSERT_EQ(CallsTo(routine).size(), 1u);
        EXPECT_EQ(CallsTo(routine)[0].r0, 0u);
    }
    Script<ADDR(MsgLogWinUpdate)>({0, 0, 1});
    std::vector<u32> results, status;
    for (int i = 0; i < 6; i++) {
        results.push_back(Call(MsgLogViewerUpdate_routine, {}).r0);
        status.push_back(Call(MsgLogViewerStatus_routine, {}).r0);
    }
    EXPECT_EQ(results, (std::vector<u32>{1, 1, 1, 1, 4, 1}));
    EXPECT_EQ(status, (std::vector<u32>{0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(Peek32(rec + 16), 255u);
    Call(MsgLogViewerExit_routine, {});
    ASSERT_FALSE(CallsTo(ADDR(MsgLogWinDestroy)).empty());
    EXPECT_EQ(CallsTo(ADDR(MsgLogWinDestroy))[0].r0, 0u);
    EXPECT_EQ(Peek32(kViewerGlobal), 0u);
    EXPECT_EQ(Call(MsgLogViewerUpdate_routine, {}).r0, 1u) << "no record";
    for (u32 word : {2u, 3u, 0xFFFFFFFFu}) {
        Plant32(kViewerGlobal + 4, word);
        EXPECT_EQ(Call(MsgLogViewerStatus_routine, {}).r0, word == 2 ? 2u : 0u);
    }
}

TEST_F(MsgLogRingTest, LaunchersPassTheRingAndItsOldestLine) {
    Call(MsgLogCreate_routine, {0});
    for (int i = 0; i < 7; i++) Print("X");
    Call(MsgLogViewerLaunch_routine, {});
    Call(MsgLogRefreshLaunch_routine, {});
    const auto calls = CallsTo(kTarget);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].r0, Block());
    EXPECT_EQ(calls[0].r1, 9u);
    EXPECT_EQ(calls[0].r2, 7u);
    EXPECT_EQ(calls[1].r0, 7u);
}

#undef ADDR

} // namespace
} // namespace message_log_test
