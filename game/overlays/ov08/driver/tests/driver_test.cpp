// The driver layer: state changes with their trace and hook, the first
// error of an episode, the open and its completion, the channel scan driven
// by measurement completions, the pick over a host model of the generator,
// the reset and the end, and the fatal stops on the real halt.
#include "game/overlays/ov08/tests/download_host_fixture.h"

namespace driver_test {
namespace {
using namespace ov08test;

constexpr u32 kHardwareAddress = 0x02302D00;

class Ov8DriverTest : public DownloadHostTest {
protected:
    void SetUp() override {
        DownloadHostTest::SetUp();
        // SysFixedBytes6Copy's source and copy routine.
        Plant32(0x0207BA04, kHardwareAddress);
        Plant32(0x0207BA00, SysByteCopy_routine.address);
        PlantBytes(kHardwareAddress, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
        Spy(kTrace);
        Spy(kChangeHook);
        Spy(kReadyHook);
    }
    u32 Error() { return Peek32(kDriverCtl + kDcError); }
    // The seed the scan start leaves: the address's halfwords and the counter.
    u32 ExpectedSeed(u32 counter) {
        const u32 sum = 0x3412u + counter + 0x7856u + 0xBC9Au;
        return sum * kScanMultiplier + 12345u;
    }
    // Runs the scan to its end: every measurement the driver was asked for
    // completes with the ratio the table gives its channel.
    std::vector<u32> RunScan(const std::map<u32, u32>& ratios) {
        EXPECT_EQ(Call(Ov8ChannelScanStart_routine, {}).r0, 1u);
        std::vector<u32> measured;
        for (size_t k = 0; k <= 16; k++) {
            const auto calls = CallsTo(DrvCmdSend30_routine.address);
            if (calls.size() <= k) break;
            const u32 ch = calls[k].r3;
            measured.push_back(ch);
            const auto it = ratios.find(ch);
            Call(Ov8ChannelMeasureDone_routine, {Event(0, ch, it == ratios.end() ? 100 : it->second)});
        }
        return measured;
    }
};

TEST_F(Ov8DriverTest, SetStateTellsTheTraceAndTheHookOldAndNew) {
    for (int mask = 0; mask < 4; mask++) {
        SCOPED_TRACE(mask);
        ForgetCalls();
        SetDriverState(3);
        Plant32(kDriverCtl + kDcTrace, mask & 1 ? kTrace : 0);
        Plant32(kDriverCtl + kDcChangeHook, mask & 2 ? kChangeHook : 0);
        Call(Ov8DriverSetState_routine, {7});
        EXPECT_EQ(DriverState(), 7u);
        const auto traces = CallsTo(kTrace);
        if (mask & 1) {
            ASSERT_EQ(traces.size(), 2u);
            EXPECT_EQ(traces[0].r0, kFormats);
            EXPECT_EQ(traces[0].r1, 0x02302C00u + 0x10 * 3) << "the old state's name";
            EXPECT_EQ(traces[1].r0, kFormats + 0x10);
            EXPECT_EQ(traces[1].r1, 0x02302C00u + 0x10 * 7) << "the new state's name";
        } else {
            EXPECT_TRUE(traces.empty());
        }
        const auto hooks = CallsTo(kChangeHook);
        ASSERT_EQ(hooks.size(), mask & 2 ? 1u : 0u);
        if (mask & 2) {
            EXPECT_EQ(hooks[0].r0, 7u);
            EXPECT_EQ(hooks[0].r1, 3u);
        }
    }
}

TEST_F(Ov8DriverTest, TheFirstErrorOfAnEpisodeStays) {
    const struct { u32 state, kept; } cases[] = {{0, 24}, {1, 24}, {3, 24}, {7, 24}, {9, 5}, {10, 5}};
    for (auto c : cases) {
        SetDriverState(c.state);
        Plant32(kDriverCtl + kDcError, 5);
        Call(Ov8DriverSetError_routine, {24});
        EXPECT_EQ(Error(), c.kept) << "state " << c.state;
    }
}

TEST_F(Ov8DriverTest, OpenClearsTheRecordsAndHandsTheDriverItsWorkArea) {
    Fill(kDriverCtl, 0x30, 0x77);
    Fill(kSmallRecord, 8, 0x77);
    Fill(kBufferA, kOpenBufferABytes + 4, 0x77);
    Fill(kBufferB, kOpenBufferBBytes + 4, 0x77);
    Fill(kBufferC, kOpenBufferCBytes + 4, 0x77);
    SetDriverState(1);

    EXPECT_EQ(Call(Ov8DriverOpen_routine, {}).r0, 1u);

    const auto init = CallsTo(DrvForwardD_routine.address);
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].r0, kDriverWork);
    EXPECT_EQ(init[0].r1, Ov8DriverOpenDone_routine.address);
    EXPECT_EQ(DriverState(), kDrvBusy);
    EXPECT_EQ(Peek16(kDriverCfg + kCfgOpened), 1u);
    EXPECT_EQ(Peek32(kDriverCfg + kCfgIndication), Ov8DriverIndication_routine.address) << "the default routine";
    EXPECT_EQ(Peek16(kDriverCtl + kDcInUse), 1u);
    for (u32 field : {kDcChangeHook, kDcTrace, kDcCleared18, kDcError, kDcCleared28})
        EXPECT_EQ(Peek32(kDriverCtl + field), 0u) << field;
    EXPECT_EQ(Peek16(kDriverCtl + kDcCleared04), 0u);
    EXPECT_EQ(Bytes(kSmallRecord, 8), (std::vector<u8>{0, 0, 0, 0, 0, 0, 0x77, 0x77}));
    EXPECT_EQ(Bytes(kBufferA, kOpenBufferABytes), std::vector<u8>(kOpenBufferABytes, 0));
    EXPECT_EQ(Peek8(kBufferA + kOpenBufferABytes), 0x77u);
    EXPECT_EQ(Bytes(kBufferB, kOpenBufferBBytes), std::vector<u8>(kOpenBufferBBytes, 0));
    EXPECT_EQ(Peek8(kBufferB + kOpenBufferBBytes), 0x77u);
    EXPECT_EQ(Bytes(kBufferC, kOpenBufferCBytes), std::vector<u8>(kOpenBufferCBytes, 0));
    EXPECT_EQ(Peek8(kBufferC + kOpenBufferCBytes), 0x77u);

    // Opened: a second open touches nothing.
    ForgetCalls();
    Plant32(kDriverCtl + kDcTrace, 0x1234);
    EXPECT_EQ(Call(Ov8DriverOpen_routine, {}).r0, 0u);
    EXPECT_TRUE(CallsTo(DrvForwardD_routine.address).empty());
    EXPECT_EQ(Peek32(kDriverCtl + kDcTrace), 0x1234u);
}

TEST_F(Ov8DriverTest, ARefusedOpenIsFatalAndKeepsAnIndicationRoutineSetBefore) {
    Plant32(kDriverCfg + kCfgIndication, kDefaultIndication);
    answers[DrvForwardD_routine.address] = {6};
    EXPECT_EQ(Call(Ov8DriverOpen_routine, {}).r0, 0u);
    EXPECT_EQ(DriverState(), kDrvFatal);
    EXPECT_EQ(Error(), 6u);
    EXPECT_EQ(Peek16(kDriverCfg + kCfgOpened), 0u) << "may be opened again";
    EXPECT_EQ(Peek32(kDriverCfg + kCfgIndication), kDefaultIndication);
}

TEST_F(Ov8DriverTest, OpenCompletionInstallsTheIndicationRoutine) {
    const struct {
        u32 result, install, state, error;
    } cases[] = {{0, 0, kDrvReady, 0}, {0, 4, kDrvFatal, 4}, {13, 0, kDrvFatal, 13}};
    for (auto c : cases) {
        SCOPED_TRACE(c.result * 100 + c.install);
        ForgetCalls();
        SetDriverState(kDrvBusy);
        Plant32(kDriverCtl + kDcError, 0);
        Plant32(kDriverCfg + kCfgIndication, kDefaultIndication);
        answers[DrvSetIndicationCallback_routine.address] = {c.install};
        Call(Ov8DriverOpenDone_routine, {Event(c.result)});
        EXPECT_EQ(DriverState(), c.state);
        EXPECT_EQ(Error(), c.error);
        const auto installs = CallsTo(DrvSetIndicationCallback_routine.address);
        ASSERT_EQ(installs.size(), c.result == 0 ? 1u : 0u);
        if (c.result == 0) {
            EXPECT_EQ(installs[0].r0, kDefaultIndication);
        }
    }
}

TEST_F(Ov8DriverTest, ScanMeasuresEveryAllowedChannelAndKeepsTheQuietest) {
    const struct {
        const char* name;
        u32 allowed;
        std::map<u32, u32> ratios;
        u32 candidates, best;
    } cases[] = {
        {"one channel", 0x0400, {{11, 100}}, 0x0400, 100},
        {"a tie", 0x0421, {{1, 40}, {6, 20}, {11, 20}}, 0x0420, 20},
        {"a later lower one replaces the tie", 0x1C21, {{1, 20}, {6, 20}, {11, 30}, {12, 5}, {13, 50}}, 0x0800, 5},
        {"all busy", 0x0003, {{1, 101}, {2, 101}}, 0x0003, 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        statusWord = c.allowed;
        Plant32(kCounter, 0x1000);
        SetDriverState(kDrvReady);
        Put16(kChannelSel + kCsCandidates, 0);
        const std::vector<u32> measured = RunScan(c.ratios);
        std::vector<u32> expected;
        for (u32 ch = 1; ch <= 16; ch++)
            if (c.allowed >> (ch - 1) & 1) expected.push_back(ch);
        EXPECT_EQ(measured, expected);
        EXPECT_EQ(DriverState(), kDrvMeasured);
        EXPECT_EQ(Peek16(kChannelSel + kCsCandidates), c.candidates);
        EXPECT_EQ(Peek16(kChannelSel + kCsBest), c.best);
        EXPECT_EQ(Peek32(kChannelSel + kCsSeed), ExpectedSeed(0x1000));
        EXPECT_EQ(Peek16(kChannelSel + kCsChosen), 0u);
    }
}

TEST_F(Ov8DriverTest, PickTakesTheOnlyCandidateOrTheGeneratorsChoice) {
    // The generator's k-th candidate: host model of the pick.
    auto model = [](u32 seed, u32 mask, u32& next) {
        u32 n = 0;
        for (u32 b = 0; b < 16; b++) n += mask >> b & 1;
        next = seed;
        if (n == 0) return 0u;
        if (n == 1) {
            for (u32 b = 0; b < 16; b++)
                if (mask >> b & 1) return b + 1;
        }
        next = seed * kPickMultiplier + 12345u;
        const u32 k = ((next & 0xFF) * n) >> 8;
        for (u32 b = 0, j = 0; b < 16; b++)
            if (mask >> b & 1 && j++ == k) return b + 1;
        return 0u;
    };
    const struct {
        u32 mask, seed;
    } cases[] = {{0, 7},
                 {0x0400, 7},
                 {0x8000, 7},
                 {0x0421, 0},
                 {0x0421, 0x12345678},
                 {0x0421, 0xFFFFFFFF},
                 {0xFFFF, 0xDEADBEEF},
                 {0xFFFF, 3},
                 {0x8001, 0x77}};
    for (auto c : cases) {
        SCOPED_TRACE(c.mask * 0x100000000ull + c.seed);
        SetDriverState(kDrvMeasured);
        Put16(kChannelSel + kCsCandidates, c.mask);
        Plant32(kChannelSel + kCsSeed, c.seed);
        u32 next = 0;
        const u32 expected = model(c.seed, c.mask, next);
        EXPECT_EQ(Call(Ov8ChannelPick_routine, {}).r0, expected);
        EXPECT_EQ(Peek16(kChannelSel + kCsChosen), expected);
        EXPECT_EQ(Peek32(kChannelSel + kCsSeed), next) << "the generator moves only for a choice";
        EXPECT_EQ(DriverState(), kDrvReady);
    }
    // Several equally quiet channels: every one of them gets picked by some seed.
    u32 seen = 0;
    for (u32 seed = 0; seed < 64; seed++) {
        SetDriverState(kDrvMeasured);
        Put16(kChannelSel + kCsCandidates, 0x0421);
        Plant32(kChannelSel + kCsSeed, seed);
        seen |= 1u << (Call(Ov8ChannelPick_routine, {}).r0 - 1);
    }
    EXPECT_EQ(seen, 0x0421u);
}

TEST_F(Ov8DriverTest, PickTellsTheTraceTheChannel) {
    Plant32(kDriverCtl + kDcTrace, kTrace);
    SetDriverState(kDrvMeasured);
    Put16(kChannelSel + kCsCandidates, 0x0020);
    Call(Ov8ChannelPick_routine, {});
    const auto traces = CallsTo(kTrace);
    ASSERT_EQ(traces.size(), 3u) << "two state changes and the pick";
    EXPECT_EQ(traces[2].r0, kFormats + 0x30);
    EXPECT_EQ(traces[2].r1, 6u);
}

TEST_F(Ov8DriverTest, MeasureFromReportsADriverNotReadyOrNothingToMeasure) {
    const struct {
        u32 allowed, from, result, state, error, measures;
    } cases[] = {
        {0x8000, 1, 3, kDrvError, kErrNotReady, 0},
        {0x0000, 1, 24, kDrvError, kErrNoChannelAllowed, 0},
        {0x0003, 3, 24, kDrvBusy, 0, 0}, // nothing from channel 3 on: the caller decides
        {0x0003, 2, 2, kDrvBusy, 0, 1},
        {0x8001, 2, 2, kDrvBusy, 0, 1}, // channel 16
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.allowed);
        ForgetCalls();
        SetDriverState(kDrvBusy);
        Plant32(kDriverCtl + kDcError, 0);
        statusWord = c.allowed;
        EXPECT_EQ(Call(Ov8ChannelMeasureFrom_routine, {c.from}).r0, c.result);
        EXPECT_EQ(DriverState(), c.state);
        EXPECT_EQ(Error(), c.error);
        EXPECT_EQ(Count(DrvCmdSend30_routine.address), c.measures);
    }
    // A refused measurement's code comes back as a halfword.
    statusWord = 1;
    answers[DrvCmdSend30_routine.address] = {0x10005};
    EXPECT_EQ(Call(Ov8ChannelMeasureFrom_routine, {1}).r0, 5u);
}

TEST_F(Ov8DriverTest, AFailedOrRefusedMeasurementEndsTheScanInError) {
    // The first measurement is refused: the scan start records its code.
    statusWord = 0x0003;
    answers[DrvCmdSend30_routine.address] = {7};
    SetDriverState(kDrvReady);
    EXPECT_EQ(Call(Ov8ChannelScanStart_routine, {}).r0, 0u);
    EXPECT_EQ(DriverState(), kDrvError);
    EXPECT_EQ(Error(), 7u);

    // A failed completion: error 4, no further measurement.
    ForgetCalls();
    SetDriverState(kDrvBusy);
    Plant32(kDriverCtl + kDcError, 0);
    Call(Ov8ChannelMeasureDone_routine, {Event(4, 1, 10)});
    EXPECT_EQ(DriverState(), kDrvError);
    EXPECT_EQ(Error(), 4u);
    EXPECT_EQ(Count(DrvCmdSend30_routine.address), 0u);

    // The next measurement refused after a good one.
    SetDriverState(kDrvBusy);
    Plant32(kDriverCtl + kDcError, 0);
    answers[DrvCmdSend30_routine.address] = {8};
    Call(Ov8ChannelMeasureDone_routine, {Event(0, 1, 10)});
    EXPECT_EQ(DriverState(), kDrvError);
    EXPECT_EQ(Error(), 0u) << "no code recorded for it";
    EXPECT_EQ(CallsTo(DrvCmdSend30_routine.address).at(0).r3, 2u);
}

TEST_F(Ov8DriverTest, MeasurementCompletionTellsTheTrace) {
    Plant32(kDriverCtl + kDcTrace, kTrace);
    statusWord = 0x0001;
    SetDriverState(kDrvBusy);
    Call(Ov8ChannelMeasureDone_routine, {Event(0, 1, 42)});
    const auto traces = CallsTo(kTrace);
    ASSERT_GE(traces.size(), 1u);
    EXPECT_EQ(traces[0].r0, kFormats + 0x20);
    EXPECT_EQ(traces[0].r1, 1u);
    EXPECT_EQ(traces[0].r2, 42u);
}

TEST_F(Ov8DriverTest, ResetClosesAnOpenPortFirst) {
    const struct {
        u32 state, portResult, accepted, stateAfter, error, ports;
    } cases[] = {
        {kDrvMeasured, 0, kAccepted, kDrvBusy, 0, 0},
        {kDrvPortOpen, 0, kAccepted, kDrvBusy, 0, 1},
        {kDrvPortOpen, 3, kAccepted, kDrvBusy, 3, 1},
        {kDrvError, 0, 5, kDrvFatal, 5, 0},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.state * 10 + c.portResult);
        ForgetCalls();
        SetDriverState(c.state);
        Plant32(kDriverCtl + kDcError, 0);
        answers[DrvCmdSequenceEnd_routine.address] = {c.portResult};
        answers[DrvCmdSend1_routine.address] = {c.accepted};
        EXPECT_EQ(Call(Ov8DriverReset_routine, {}).r0, c.accepted == kAccepted ? 1u : 0u);
        EXPECT_EQ(DriverState(), c.stateAfter);
        EXPECT_EQ(Error(), c.error);
        const auto ports = CallsTo(DrvCmdSequenceEnd_routine.address);
        ASSERT_EQ(ports.size(), c.ports);
        if (c.ports) {
            EXPECT_EQ(ports[0].r0, kPortRecord);
        }
        EXPECT_EQ(CallsTo(DrvCmdSend1_routine.address).at(0).r0, Ov8DriverResetDone_routine.address);
    }
}

TEST_F(Ov8DriverTest, ResetCompletionRunsTheReadyHook) {
    const struct {
        u32 result, hook, state, hooks;
    } cases[] = {{0, 0, kDrvReady, 0}, {0, kReadyHook, kDrvReady, 1}, {9, kReadyHook, kDrvError, 0}};
    for (auto c : cases) {
        ForgetCalls();
        SetDriverState(kDrvBusy);
        Plant32(kDriverCtl + kDcError, 0);
        Plant32(kDriverCfg + kCfgReadyHook, c.hook);
        const u32 ev = Event(c.result);
        Call(Ov8DriverResetDone_routine, {ev});
        EXPECT_EQ(DriverState(), c.state);
        EXPECT_EQ(Error(), c.result);
        const auto hooks = CallsTo(kReadyHook);
        ASSERT_EQ(hooks.size(), c.hooks);
        if (c.hooks) {
            EXPECT_EQ(hooks[0].r0, ev);
        }
    }
}

TEST_F(Ov8DriverTest, CloseEndsAReadyDriverAndItsCompletionClosesIt) {
    SetDriverState(kDrvReady);
    EXPECT_EQ(Call(Ov8DriverClose_routine, {}).r0, 1u);
    EXPECT_EQ(CallsTo(DrvCmdSend2_routine.address).at(0).r0, Ov8DriverCloseDone_routine.address);
    EXPECT_EQ(DriverState(), kDrvBusy);
    EXPECT_EQ(Peek16(kDriverCtl + kDcInUse), 0u);
    Call(Ov8DriverCloseDone_routine, {Event(0)});
    EXPECT_EQ(DriverState(), kDrvClosed);
    Call(Ov8DriverCloseDone_routine, {Event(1)});
    EXPECT_EQ(DriverState(), kDrvFatal);

    // Refused: the driver stays in use and goes to error.
    SetDriverState(kDrvReady);
    Put16(kDriverCtl + kDcInUse, 1);
    answers[DrvCmdSend2_routine.address] = {4};
    EXPECT_EQ(Call(Ov8DriverClose_routine, {}).r0, 0u);
    EXPECT_EQ(DriverState(), kDrvError);
    EXPECT_EQ(Peek16(kDriverCtl + kDcInUse), 1u);
}

TEST_F(Ov8DriverTest, UnexpectedStatesAndAFatalIndicationHaltTheConsole) {
    SetDriverState(kDrvBusy);
    EXPECT_FALSE(CameBack(Ov8ChannelPick_routine.address, {})) << "a pick before every channel was measured";
    SetDriverState(kDrvError);
    EXPECT_FALSE(CameBack(Ov8DriverClose_routine.address, {})) << "an end of a driver not ready";
    EXPECT_TRUE(CameBack(Ov8DriverIndication_routine.address, {Event(7)}));
    EXPECT_EQ(DriverState(), kDrvError) << "other indications are ignored";
    SetDriverState(kDrvReady);
    EXPECT_FALSE(CameBack(Ov8DriverIndication_routine.address, {Event(8)}));
    EXPECT_EQ(DriverState(), kDrvError);
}

TEST_F(Ov8DriverTest, GroupIdAndStateAccessors) {
    Call(Ov8GroupIdStore_routine, {0xABCD1234});
    EXPECT_EQ(Peek32(kDriverCtl + kDcGroupId), 0xABCD1234u);
    SetDriverState(7);
    EXPECT_EQ(Call(Ov8DriverState_routine, {}).r0, 7u);
}

} // namespace
} // namespace driver_test
