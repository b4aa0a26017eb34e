// The stepwise link shut-down over the real driver layer and overlay 0's
// real driver interface and wireless manager: the parent's end, the wait for
// its report, the driver's close or reset by its state, and the halt on a
// state the shut-down does not expect.
#include "game/overlays/ov08/tests/download_host_fixture.h"

namespace shutdown_test {
namespace {
using namespace ov08test;

constexpr u32 kFormatNoParent = 0x02302C80, kFormatClose = 0x02302C90, kFormatMeasured = 0x02302CA0;

class Ov8ShutdownTest : public DownloadHostTest {
protected:
    void SetUp() override {
        DownloadHostTest::SetUp();
        UseFormatter();
        UseManager();
        Plant32(kWlGlobals + ov00::kWgCtl, kWlCtl);
        Fill(kWlCtl, ov00::kWlCtlBytes, 0);
        Plant32(kWlWork + ov00::kWwSharedDriver, 1);
        // The manager runs and already has its stop request: its end changes nothing more.
        Put8(kWlCtl + ov00::kWcRunning, 1);
        Put16(kWlCtl + ov00::kWcStopPending, 1);
        Through(WlEnd_routine.address, &WlEnd, [](u32* r) { EXPECT_EQ(r[0], 0u); });
        const std::pair<u32, u32> formats[] = {
            {0x0233D5A8, kFormatNoParent}, {0x0233D5AC, kFormatClose}, {0x0233D5B0, kFormatMeasured}};
        for (auto [pool, text] : formats) {
            Plant32(pool, text);
            PlantString(text, "step %d");
        }
        Through(DebugFormat256_routine.address, &DebugFormat256);
        Fill(kLinkCtl, 8, 0);
        Put8(kLinkCtl + kLcLinkOpen, 1);
        Put8(kLinkCtl + kLcLinkOpen + 1, 0xC3); // the padding after the flag, left stale
    }
    u32 Step() { return Peek32(Work() + kLwShutdownStep); }
    // One step; under the test's watch, each store to the step word is a whole word (a small step
    // over a small one shows its width only there).
    u32 Run() {
        std::vector<fentest::BusStore>* log = nds->StoreLog();
        const size_t from = log ? log->size() : 0;
        const u32 r0 = Call(Ov8LinkShutdownStep_routine, {}).r0;
        for (size_t i = from; log && i < log->size(); i++) {
            if ((*log)[i].address == Work() + kLwShutdownStep) {
                EXPECT_EQ((*log)[i].width, 4u) << "the step word";
            }
        }
        return r0;
    }
    std::vector<u32> FormatsUsed() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(DebugFormat256_routine.address)) out.push_back(c.r0);
        return out;
    }
};

TEST_F(Ov8ShutdownTest, DownAtOnceWithoutWorkOrOpenLink) {
    fentest::MemoryWatch noWork = WatchMemory();
    EXPECT_EQ(Run(), 1u) << "no work block";
    noWork.ExpectUnchanged();
    MakeWork();
    Put8(kLinkCtl + kLcLinkOpen, 0);
    Plant32(Work() + kLwShutdownStep, 2u);
    fentest::MemoryWatch closed = WatchMemory();
    EXPECT_EQ(Run(), 1u) << "the link not open";
    closed.ExpectUnchanged();
    EXPECT_EQ(Count(WlEnd_routine.address) + Count(DebugFormat256_routine.address), 0u);
}

TEST_F(Ov8ShutdownTest, EndsTheParentThenWaitsForItsReport) {
    MakeWork();
    Put8(kLinkCtl + kLcManagerStarted, 1);
    Put8(kLinkCtl + kLcEndReported, 0);
    fentest::MemoryWatch end = WatchMemory();
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(Count(WlEnd_routine.address), 1u);
    end.ExpectChanges({fentest::At8(kLinkCtl + kLcManagerStarted, 0), fentest::At32(Work() + kLwShutdownStep, 1)});
    fentest::MemoryWatch wait = WatchMemory();
    EXPECT_EQ(Run(), 0u) << "no report yet";
    wait.ExpectUnchanged();
    EXPECT_EQ(Count(WlEnd_routine.address), 1u);
    // Reported; the driver already closed: the same call takes the link down.
    Put8(kLinkCtl + kLcEndReported, 1);
    SetDriverState(kDrvClosed);
    fentest::MemoryWatch down = WatchMemory();
    EXPECT_EQ(Run(), 1u);
    down.ExpectChanges({fentest::At32(Work() + kLwShutdownStep, 3), fentest::At8(kLinkCtl + kLcLinkOpen, 0)});
    fentest::MemoryWatch done = WatchMemory();
    EXPECT_EQ(Run(), 1u) << "done stays done";
    done.ExpectUnchanged();
    EXPECT_TRUE(FormatsUsed().empty());
}

TEST_F(Ov8ShutdownTest, WithoutAParentGoesStraightToTheDriver) {
    DriverInterfaceUp();
    // A reported end counts as no parent to end; the scan had started, so the driver is reset.
    MakeWork();
    Put8(kLinkCtl + kLcManagerStarted, 1);
    Put8(kLinkCtl + kLcEndReported, 1);
    Put8(Work() + kLwScanStarted, 1);
    SetDriverState(kDrvReady);
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(Count(WlEnd_routine.address), 0u);
    EXPECT_EQ(Step(), 2u);
    // The reset (command 1), then, with the driver busy, the state's own pass.
    const std::vector<u32> sent = Arm7Blocks();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Peek16(sent[0]), 1u);
    EXPECT_EQ(DriverState(), kDrvBusy);
    EXPECT_EQ(FormatsUsed(), (std::vector<u32>{kFormatNoParent}));

    // The scan never started: no reset.
    ForgetCalls();
    Plant32(Work() + kLwShutdownStep, 0);
    Put8(Work() + kLwScanStarted, 0);
    Put8(Work() + kLwScanStarted + 1, 0xC5); // the byte after the flag is no part of it
    SetDriverState(kDrvBusy);
    fentest::MemoryWatch noScan = WatchMemory(); // the step word's store seen at its width
    EXPECT_EQ(Run(), 0u);
    EXPECT_TRUE(Arm7Blocks().empty());
    EXPECT_EQ(Step(), 2u);
}

TEST_F(Ov8ShutdownTest, TheDriverStepClosesOrResetsByState) {
    struct Case {
        u32 state, command; // the command the ARM7 receives, 0 none
        u32 format;         // the diagnostic format, 0 none
    } cases[] = {
        {kDrvReady, 2, kFormatClose}, {kDrvBusy, 0, 0}, {kDrvMeasured, 1, kFormatMeasured}, {kDrvError, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        DriverInterfaceUp();
        MakeWork();
        Plant32(Work() + kLwShutdownStep, 2);
        Put8(kLinkCtl + kLcLinkOpen, 1);
        SetDriverState(c.state);
        ForgetCalls();
        EXPECT_EQ(Run(), 0u);
        EXPECT_EQ(Step(), 2u);
        EXPECT_EQ(Peek8(kLinkCtl + kLcLinkOpen), 1u);
        const std::vector<u32> sent = Arm7Blocks();
        EXPECT_EQ(sent.size(), c.command ? 1u : 0u);
        if (!sent.empty()) {
            EXPECT_EQ(Peek16(sent[0]), c.command);
        }
        EXPECT_EQ(FormatsUsed(), c.format ? std::vector<u32>{c.format} : std::vector<u32>{});
    }
    // The driver answering closed marks the link closed and ends the shutdown.
    Plant32(Work() + kLwShutdownStep, 2);
    Put8(kLinkCtl + kLcLinkOpen, 1);
    SetDriverState(kDrvClosed);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(), 1u);
        watch.ExpectChanges({fentest::At8(kLinkCtl + kLcLinkOpen, 0), fentest::At32(Work() + kLwShutdownStep, 3)});
    }
    // Steps past 3 do nothing.
    Plant32(Work() + kLwShutdownStep, 4);
    Put8(kLinkCtl + kLcLinkOpen, 1);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(), 0u);
    watch.ExpectUnchanged();
}

TEST_F(Ov8ShutdownTest, AnUnexpectedDriverStateHalts) {
    MakeWork();
    Plant32(Work() + kLwShutdownStep, 2);
    for (u32 state : {kDrvPortOpen, kDrvFatal}) {
        SetDriverState(state);
        EXPECT_FALSE(CameBack(Ov8LinkShutdownStep_routine.address, {})) << state;
    }
}

} // namespace
} // namespace shutdown_test
