// The link indicators over overlay 1's indicator entries (the icon and figure
// entries doubled by their contracts: they drive the object engine; the link
// level entry runs for real over overlay 0's real driver, whose ARM7 end
// reports the level in its status block) and the
// prompt hooks over the real frame counter, input edges and cancel forwarder.
#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov08/tests/download_host_fixture.h"

namespace indicators_test {
namespace {
using namespace ov08test;

constexpr u32 kFrameCtl = 0x02305000, kInputChannels = 0x02305100, kPrompt = 0x02305200;
constexpr u32 kCancelTest = 0x02310700, kCancelArg = 0x02305300;

class Ov8IndicatorsTest : public DownloadHostTest {
protected:
    u32 cancelled = 0; // the main program's cancel test

    void SetUp() override {
        DownloadHostTest::SetUp();
        for (u32 a : {Ov1LinkIconLoad_routine.address, Ov1FigureLoad_routine.address,
                      Ov1LinkIconRelease_routine.address, Ov1FigureRelease_routine.address})
            Spy(a);
        // Show A (x, y, animation number); show B (x, y, -, direction).
        Spy(Ov1LinkIconShow_routine.address);
        Spy(Ov1FigureShow_routine.address);
        DriverInterfaceUp(kLinked);
        Fake(Ov1LinkIconSetSequence_routine.address, [](u32* r) {
            EXPECT_GE(r[0], 2u);
            EXPECT_LE(r[0], 5u) << "animations 2 to 5 for levels 0 to 3";
        });
        Spy(Ov1FigureSetPose_routine.address);
        // TextPromptInit (argument) sets up the main program's text prompt
        // with its text box; only the call is seen here.
        Spy(TextPromptInit_routine.address);
        // Ov8DialogSetMode (prompt record, mode), with its diagnostic format.
        UseFormatter();
        Plant32(0x0233E870, kFrameCtl + 0x40);
        Put8(kFrameCtl + 0x40, 0);
        Through(Ov8DialogSetMode_routine.address, &Ov8DialogSetMode);
        Plant32(0x020037B0, kFrameCtl);
        Plant32(0x020062C0, kInputChannels);
        Fill(kInputChannels, 68, 0);
        Plant32(0x020467FC, kCancelTest);
        Plant32(0x02046800, kCancelArg);
        Fake(kCancelTest, [this](u32* r) {
            EXPECT_EQ(r[0], kCancelArg);
            return cancelled;
        });
    }
    void Pressed(u32 keys) { Put16(kInputChannels + 22, keys); }
    // The ARM7's driver linked (state 10) at `level`.
    static constexpr u32 kLinked = 10;
    void SetLinkLevel(u32 level) { Put16(kDriverWork + 1280 + ov00::kDstLinkLevel, level); }
};

TEST_F(Ov8IndicatorsTest, StartShowsBothIndicatorsOnce) {
    Put8(kIndicatorCtl + kIcShown, 1);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov8IndicatorsStart_routine, {});
    Call(Ov8IndicatorsStart_routine, {});
    watch.ExpectChanges({fentest::At8(kIndicatorCtl + kIcStarted, 1), fentest::At8(kIndicatorCtl + kIcShown, 0)});
    // Both load before either shows; the figure's show does not use r2.
    const auto calls = fentest::callLog.calls;
    ASSERT_EQ(calls.size(), 4u);
    ExpectCallList({{Ov1LinkIconLoad_routine.address, {}},
                    {Ov1FigureLoad_routine.address, {}},
                    {Ov1LinkIconShow_routine.address, {224, 160, 0}},
                    {Ov1FigureShow_routine.address, {236, 28, calls[3].r2, 6}}});
}

TEST_F(Ov8IndicatorsTest, UpdateDrivesIndicatorAFromTheSignalLevel) {
    const struct {
        const char* name;
        u32 started, shown, open, level, sequence; // sequence 0: nothing called
    } cases[] = {
        {"not started", 0, 1, 1, 3, 0},
        {"not shown", 1, 0, 1, 3, 0},
        {"link closed", 1, 1, 0, 3, 2},
        {"level 0", 1, 1, 1, 0, 2},
        {"level 3", 1, 1, 1, 3, 5},
        {"level 1", 1, 1, 1, 1, 3},
        {"a level above 3 counts as 0", 1, 1, 1, 4, 2},
        {"the top level counts as 0", 1, 1, 1, 0xFFFF, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        Put8(kIndicatorCtl + kIcStarted, c.started);
        Put8(kIndicatorCtl + kIcShown, c.shown);
        Put8(kLinkCtl + kLcLinkOpen, c.open);
        SetLinkLevel(c.level);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov8IndicatorsUpdate_routine, {});
        watch.ExpectUnchanged(); // the indicators are overlay 1's to draw
        std::vector<fentest::CallRow> calls;
        if (c.sequence != 0) {
            calls.push_back({Ov1LinkIconSetSequence_routine.address, {c.sequence}});
            calls.push_back({Ov1FigureSetPose_routine.address, {0, 0}});
        }
        ExpectCallList(calls);
    }
}

TEST_F(Ov8IndicatorsTest, ShowAndStopSetTheFlags) {
    Call(Ov8IndicatorsStop_routine, {});
    EXPECT_TRUE(fentest::callLog.calls.empty()) << "nothing to stop";
    Call(Ov8IndicatorsStart_routine, {});
    PlantDistinct(kIndicatorCtl + 2, 6);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov8IndicatorsShow_routine, {0x102});
        watch.ExpectChanges({fentest::At8(kIndicatorCtl + kIcShown, 2)}); // the low byte, alone
    }
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov8IndicatorsStop_routine, {});
    ExpectCallList({{Ov1LinkIconRelease_routine.address, {}}, {Ov1FigureRelease_routine.address, {}}});
    watch.ExpectChanges({fentest::At8(kIndicatorCtl + kIcStarted, 0), fentest::At8(kIndicatorCtl + kIcShown, 0)});
    // The flag byte alone, its neighbours set.
    PlantDistinct(kLinkCtl, 4, 31);
    for (u32 open : {1u, 0u}) {
        Put8(kLinkCtl + kLcLinkOpen, open);
        EXPECT_EQ(CallChanging(Ov8LinkOpenFlag_routine, {}, {}), open);
    }
}

TEST_F(Ov8IndicatorsTest, DialogStartSetsTheDeadlineAndMode10) {
    Plant32(kFrameCtl + 40, 0xFFFFFFF0);
    PlantDistinct(kPrompt, 0xF0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov8DialogStart_routine, {kPrompt});
    // The deadline wraps as the counter does; the mode is the real setter's.
    watch.ExpectChanges({fentest::At8(kPrompt + kPoStarted, 1),
                         fentest::At32(kPrompt + kPoDeadline, 0xFFFFFFF0u + 120u),
                         fentest::At32(kPrompt + kPoMode, 10)});
    ExpectCallsTo(TextPromptInit_routine, {{0}});
    ExpectCallsTo(Ov8DialogSetMode_routine, {{kPrompt, 10}});
}

TEST_F(Ov8IndicatorsTest, OnlyBAloneOrTheMainProgramsTestCancels) {
    const struct {
        u32 keys, test, cancel, tested;
    } cases[] = {{0x2, 0, 1, 0}, {0x3, 0, 0, 1}, {0x0, 0, 0, 1}, {0x0, 5, 1, 1}, {0x202, 1, 1, 1}};
    for (auto c : cases) {
        SCOPED_TRACE(c.keys);
        ForgetCalls();
        Pressed(c.keys);
        cancelled = c.test;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov8DialogCancelInput_routine, {}).r0, c.cancel);
        watch.ExpectUnchanged(); // the keys are read into the frame
        EXPECT_EQ(Count(kCancelTest), c.tested);
    }
}

} // namespace
} // namespace indicators_test
