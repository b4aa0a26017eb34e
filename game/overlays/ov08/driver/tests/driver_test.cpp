// The driver layer on overlay 0's real driver interface: state changes with
// their trace and hook, the first error of an episode, the open and its
// completion, the channel scan driven by the ARM7's measurement replies, the
// pick over a host model of the generator, the reset and the end, and the
// fatal stops on the real halt. What the ARM7 receives is read from the
// request blocks; its replies come in through the real receive interrupt.
#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov08/tests/download_host_fixture.h"

namespace driver_test {
namespace {
using namespace ov08test;

constexpr u32 kHardwareAddress = 0x02302D00;
// A shared-data ring record for the open port (its station mask at +2062),
// clear of the program table the fixture's port word points into.
constexpr u32 kRing = 0x02306000, kRingMask = 2062;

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
        Plant32(kResetPortPool, kRing);
        Fill(kRing, 2080, 0);
        // The driver's records hold garbage but for what a driver not yet opened holds at 0:
        // no trace, no hooks, no error, not opened, no indication routine.
        PlantDistinct(kDriverCtl, kIndicatorCtl - kDriverCtl);
        for (u32 field : {kDcTrace, kDcChangeHook, kDcError}) PlantZero(kDriverCtl + field, 4);
        PlantZero(kDriverCfg + kCfgOpened, 2);
        for (u32 field : {kCfgIndication, kCfgReadyHook}) PlantZero(kDriverCfg + field, 4);
    }
    // The driver layer's own records: its control, settings and channel selection, the
    // small record and the three buffers the open clears (overlay 0's bytes are its own).
    static std::vector<std::pair<u32, u32>> Records() {
        return {{kDriverCtl, kIndicatorCtl}, {kSmallRecord, kBufferC + kOpenBufferCBytes + 4}};
    }
    // The driver's state and error word as a change list.
    static std::vector<fentest::ChangedBytes> StateError(u32 state, u32 error) {
        return {fentest::At32(kDriverCtl + kDcState, state), fentest::At32(kDriverCtl + kDcError, error)};
    }
    // A call's result, with `rows` its whole effect on the driver layer's records.
    u32 CallSeeing(const fen::Routine& routine, std::initializer_list<u32> args,
                   const std::vector<fentest::ChangedBytes>& rows) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, args).r0;
        watch.ExpectChangesWithin(Records(), rows);
        return result;
    }
    // The open's clears, up to its request.
    static std::vector<fentest::ChangedBytes> OpenClears() {
        return {fentest::At16(kDriverCtl + kDcInUse, 1),
                fentest::At16(kDriverCtl + kDcCleared04, 0),
                fentest::At32(kDriverCtl + kDcChangeHook, 0),
                fentest::At32(kDriverCtl + kDcTrace, 0),
                fentest::At32(kDriverCtl + kDcCleared18, 0),
                fentest::At32(kDriverCtl + kDcCleared28, 0),
                fentest::ZerosAt(kSmallRecord, 6),
                fentest::ZerosAt(kBufferA, kOpenBufferABytes),
                fentest::ZerosAt(kBufferB, kOpenBufferBBytes),
                fentest::ZerosAt(kBufferC, kOpenBufferCBytes)};
    }
    u32 Error() { return Peek32(kDriverCtl + kDcError); }
    // The seed the scan start leaves: the address's halfwords and the counter.
    u32 ExpectedSeed(u32 counter) {
        const u32 sum = 0x3412u + counter + 0x7856u + 0xBC9Au;
        return sum * kScanMultiplier + 12345u;
    }
    // The channel of a measurement request (command 30's image: kind 3,
    // argument 17, the channel, time 30), 0 for any other block.
    u32 MeasuredChannel(u32 block) {
        const bool image =
            Peek16(block) == 30 && Peek16(block + 2) == 3 && Peek16(block + 4) == 17 && Peek16(block + 8) == 30;
        EXPECT_TRUE(image) << "a measurement request";
        return image ? Peek16(block + 6) : 0;
    }
    // Runs the scan to its end: the ARM7 answers every measurement it
    // receives with the ratio the table gives its channel.
    // bestAfterStart (when not ~0u) stands for a best a measurement in flight left behind.
    std::vector<u32> RunScan(const std::map<u32, u32>& ratios, u32 bestAfterStart = ~0u) {
        // The start seeds the generator and sets the best ratio above any; the
        // candidates are the first measurement's to set.
        EXPECT_EQ(CallSeeing(Ov8ChannelScanStart_routine, {},
                             {fentest::At32(kChannelSel + kCsSeed, ExpectedSeed(Peek32(kCounter))),
                              fentest::At16(kChannelSel + kCsChosen, 0), fentest::At16(kChannelSel + kCsBest, 101),
                              fentest::At32(kDriverCtl + kDcState, kDrvBusy)}),
                  1u);
        if (bestAfterStart != ~0u) Put16(kChannelSel + kCsBest, bestAfterStart);
        std::vector<u32> measured;
        for (std::vector<u32> sent = Arm7Blocks(); !sent.empty() && measured.size() <= 16; sent = Arm7Blocks()) {
            EXPECT_EQ(sent.size(), 1u) << "one measurement at a time";
            const u32 ch = MeasuredChannel(sent[0]);
            measured.push_back(ch);
            const auto it = ratios.find(ch);
            Arm7Reply(sent[0], 0, {ch, it == ratios.end() ? 100 : it->second});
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
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov8DriverSetState_routine, {7});
        watch.ExpectChanges({fentest::At32(kDriverCtl + kDcState, 7)});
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
        SCOPED_TRACE(c.state);
        SetDriverState(c.state);
        Plant32(kDriverCtl + kDcError, 5);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov8DriverSetError_routine, {24});
        watch.ExpectChanges({fentest::At32(kDriverCtl + kDcError, c.kept)});
    }
}

TEST_F(Ov8DriverTest, OpenClearsTheRecordsAndHandsTheDriverItsWorkArea) {
    PlantDistinct(kDriverCtl, 0x30);
    Fill(kSmallRecord, 8, 0x77);
    Fill(kBufferA, kOpenBufferABytes + 4, 0x77);
    Fill(kBufferB, kOpenBufferBBytes + 4, 0x77);
    Fill(kBufferC, kOpenBufferCBytes + 4, 0x77);
    SetDriverState(1);

    // The records cleared (the small record's last two bytes and each buffer's next
    // bytes stay), the default indication routine, in use, busy and opened.
    EXPECT_EQ(
        CallSeeing(Ov8DriverOpen_routine, {},
                   OpenClears() + StateError(kDrvBusy, 0) +
                       std::vector{fentest::At32(kDriverCfg + kCfgIndication, Ov8DriverIndication_routine.address),
                                   fentest::At16(kDriverCfg + kCfgOpened, 1)}),
        1u);

    // The interface starts on the work area with DMA channel 2 and the ARM7
    // receives command 0 with the staging regions and mode word 0.
    const u32 block = Arm7Block();
    EXPECT_EQ(Peek16(block), 0u);
    EXPECT_EQ((std::vector<u32>{RequestWord(block, 0), RequestWord(block, 1), RequestWord(block, 2),
                                RequestWord(block, 3)}),
              (std::vector<u32>{kDriverWork + 512, kDriverWork + 1280, kDriverWork + 3584, 0}));
    EXPECT_EQ(Peek16(kDriverWork + ov00::kDsDmaChannel), 2u);
    EXPECT_EQ(DriverCallback(0), Ov8DriverOpenDone_routine.address);

    // Opened: a second open touches nothing.
    ForgetCalls();
    Plant32(kDriverCtl + kDcTrace, 0x1234);
    fentest::MemoryWatch again = WatchMemory();
    EXPECT_EQ(Call(Ov8DriverOpen_routine, {}).r0, 0u);
    again.ExpectUnchanged();
    EXPECT_TRUE(Arm7Blocks().empty());
}

TEST_F(Ov8DriverTest, ARefusedOpenIsFatalAndKeepsAnIndicationRoutineSetBefore) {
    Plant32(kDriverCfg + kCfgIndication, kDefaultIndication);
    Plant32(kOpenDriverWorkPool, kDriverWork + 8); // the interface takes only a 32-aligned block: 6
    // Not marked opened (it may be opened again), the routine set before kept.
    EXPECT_EQ(CallSeeing(Ov8DriverOpen_routine, {}, OpenClears() + StateError(kDrvFatal, 6)), 0u);
    EXPECT_TRUE(Arm7Blocks().empty());
}

TEST_F(Ov8DriverTest, OpenCompletionInstallsTheIndicationRoutine) {
    // The ARM7's answer to the open reaches the completion through the reply
    // handler; a success installs the indication routine with the driver.
    const struct {
        u32 result, state, error, installed;
    } cases[] = {{0, kDrvReady, 0, kDefaultIndication}, {13, kDrvFatal, 13, 0}};
    for (auto c : cases) {
        SCOPED_TRACE(c.result);
        Put16(kDrvInterface + ov00::kDiStarted, 0);
        Put16(kDriverCfg + kCfgOpened, 0);
        Plant32(kDriverCtl + kDcError, 0);
        Plant32(kDriverCfg + kCfgIndication, kDefaultIndication);
        SetDriverState(kDrvClosed);
        ASSERT_EQ(Call(Ov8DriverOpen_routine, {}).r0, 1u);
        Plant32(kDriverWork + ov00::kDsIndicationCb, 0);
        Arm7Reply(Arm7Block(), c.result);
        EXPECT_EQ(DriverState(), c.state);
        EXPECT_EQ(Error(), c.error);
        EXPECT_EQ(Peek32(kDriverWork + ov00::kDsIndicationCb), c.installed);
    }
    // A completion the driver refuses the install for (its interface down
    // again: 3) is fatal with that code.
    Put16(kDrvInterface + ov00::kDiStarted, 0);
    SetDriverState(kDrvBusy);
    Plant32(kDriverCtl + kDcError, 0);
    CallSeeing(Ov8DriverOpenDone_routine, {Event(0)}, StateError(kDrvFatal, 3));
}

TEST_F(Ov8DriverTest, ScanMeasuresEveryAllowedChannelAndKeepsTheQuietest) {
    const struct {
        const char* name;
        u32 allowed;
        std::map<u32, u32> ratios;
        u32 candidates, best;
        u32 bestAfterStart = ~0u;
    } cases[] = {
        {"one channel", 0x0400, {{11, 100}}, 0x0400, 100},
        {"a tie", 0x0421, {{1, 40}, {6, 20}, {11, 20}}, 0x0420, 20},
        {"a later lower one replaces the tie", 0x1C21, {{1, 20}, {6, 20}, {11, 30}, {12, 5}, {13, 50}}, 0x0800, 5},
        {"all busy", 0x0003, {{1, 101}, {2, 101}}, 0x0003, 101},
        // Ratios and the best are halfwords compared unsigned: 0x9000 beats 0xFFFF, 0xA000 not 0x9000.
        {"ratios in the top half", 0x0003, {{1, 0x9000}, {2, 0xA000}}, 0x0001, 0x9000, 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverInterfaceUp();
        SetAllowedChannels(c.allowed);
        Plant32(kCounter, 0x1000);
        SetDriverState(kDrvReady);
        Put16(kChannelSel + kCsCandidates, 0);
        const std::vector<u32> measured = RunScan(c.ratios, c.bestAfterStart);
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
        // The generator moves only for a choice.
        EXPECT_EQ(
            CallSeeing(Ov8ChannelPick_routine, {},
                       {fentest::At16(kChannelSel + kCsChosen, expected), fentest::At32(kChannelSel + kCsSeed, next),
                        fentest::At32(kDriverCtl + kDcState, kDrvReady)}),
            expected);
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
        bool up;
        u32 allowed, from, result, state, error, channel;
    } cases[] = {
        {false, 0x1FFF, 1, 3, kDrvError, kErrNotReady, 0}, // the interface down: 0x8000
        {true, 0x0000, 1, 24, kDrvError, kErrNoChannelAllowed, 0},
        {true, 0x0003, 3, 24, kDrvBusy, 0, 0}, // nothing from channel 3 on: the caller decides
        {true, 0x0003, 2, 2, kDrvBusy, 0, 2},
        {true, 0x8001, 2, 2, kDrvBusy, 0, 16},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.allowed);
        Put16(kDrvInterface + ov00::kDiStarted, 0);
        if (c.up) DriverInterfaceUp();
        SetDriverState(kDrvBusy);
        Plant32(kDriverCtl + kDcError, 0);
        SetAllowedChannels(c.allowed);
        EXPECT_EQ(CallSeeing(Ov8ChannelMeasureFrom_routine, {c.from}, StateError(c.state, c.error)), c.result);
        const std::vector<u32> sent = Arm7Blocks();
        ASSERT_EQ(sent.size(), c.channel ? 1u : 0u);
        if (c.channel) {
            EXPECT_EQ(MeasuredChannel(sent[0]), c.channel);
            EXPECT_EQ(DriverCallback(30), Ov8ChannelMeasureDone_routine.address);
        }
    }
    // A measurement the driver refuses (its ARM7 end not idle) comes back with the driver's code.
    DriverInterfaceUp(3);
    SetAllowedChannels(1);
    EXPECT_EQ(CallSeeing(Ov8ChannelMeasureFrom_routine, {1}, StateError(kDrvBusy, 0)), 3u) << "its caller decides";
    EXPECT_TRUE(Arm7Blocks().empty());
}

TEST_F(Ov8DriverTest, AFailedOrRefusedMeasurementEndsTheScanInError) {
    // The first measurement is refused: the scan start records its code.
    DriverInterfaceUp(3);
    SetAllowedChannels(0x0003);
    SetDriverState(kDrvReady);
    Plant32(kCounter, 0x89ABCDEF);
    EXPECT_EQ(CallSeeing(Ov8ChannelScanStart_routine, {},
                         StateError(kDrvError, 3) +
                             std::vector{fentest::At32(kChannelSel + kCsSeed, ExpectedSeed(0x89ABCDEF)),
                                         fentest::At16(kChannelSel + kCsChosen, 0),
                                         fentest::At16(kChannelSel + kCsBest, 101)}),
              0u);
    EXPECT_TRUE(Arm7Blocks().empty());

    // A failed reply: error 4, no further measurement.
    SetDriverStatus(kDriverWork, 2);
    SetDriverState(kDrvReady);
    Plant32(kDriverCtl + kDcError, 0);
    ASSERT_EQ(Call(Ov8ChannelScanStart_routine, {}).r0, 1u);
    Arm7Reply(Arm7Block(), 4, {1, 10});
    EXPECT_EQ(DriverState(), kDrvError);
    EXPECT_EQ(Error(), 4u);
    EXPECT_TRUE(Arm7Blocks().empty());

    // The next measurement refused after a good reply.
    SetDriverState(kDrvReady);
    Plant32(kDriverCtl + kDcError, 0);
    ASSERT_EQ(Call(Ov8ChannelScanStart_routine, {}).r0, 1u);
    const u32 first = Arm7Block();
    SetDriverStatus(kDriverWork, 3);
    Arm7Reply(first, 0, {1, 10});
    EXPECT_EQ(DriverState(), kDrvError);
    EXPECT_EQ(Error(), 0u) << "no code recorded for it";
    EXPECT_TRUE(Arm7Blocks().empty());
}

TEST_F(Ov8DriverTest, MeasurementCompletionTellsTheTrace) {
    Plant32(kDriverCtl + kDcTrace, kTrace);
    DriverInterfaceUp();
    SetAllowedChannels(0x0001);
    SetDriverState(kDrvBusy);
    // The only channel measured, quieter than the best so far: it alone is the candidate.
    Put16(kChannelSel + kCsBest, 43);
    CallSeeing(Ov8ChannelMeasureDone_routine, {Event(0, 1, 42)},
               {fentest::At16(kChannelSel + kCsBest, 42), fentest::At16(kChannelSel + kCsCandidates, 1),
                fentest::At32(kDriverCtl + kDcState, kDrvMeasured)});
    const auto traces = CallsTo(kTrace);
    ASSERT_GE(traces.size(), 1u);
    EXPECT_EQ(traces[0].r0, kFormats + 0x20);
    EXPECT_EQ(traces[0].r1, 1u);
    EXPECT_EQ(traces[0].r2, 42u);
}

TEST_F(Ov8DriverTest, ResetClosesAnOpenPortFirst) {
    // The port's ring ends first (0 while it runs, 3 when its station mask
    // is clear already); the reset is command 1, refused (3) while the
    // ARM7's driver is not active.
    const struct {
        u32 state, ringMask, driver, accepted, stateAfter, error;
    } cases[] = {
        {kDrvMeasured, 0x0006, 2, kAccepted, kDrvBusy, 0},
        {kDrvPortOpen, 0x0006, 2, kAccepted, kDrvBusy, 0},
        {kDrvPortOpen, 0, 2, kAccepted, kDrvBusy, 3},
        {kDrvError, 0x0006, 1, 3, kDrvFatal, 3},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.state * 10 + c.ringMask);
        DriverInterfaceUp(c.driver);
        SetDriverState(c.state);
        Plant32(kDriverCtl + kDcError, 0);
        Put16(kRing + kRingMask, c.ringMask);
        EXPECT_EQ(CallSeeing(Ov8DriverReset_routine, {}, StateError(c.stateAfter, c.error)),
                  c.accepted == kAccepted ? 1u : 0u);
        EXPECT_EQ(Peek16(kRing + kRingMask), c.state == kDrvPortOpen ? 0u : c.ringMask) << "the ring ended";
        const std::vector<u32> sent = Arm7Blocks();
        ASSERT_EQ(sent.size(), c.accepted == kAccepted ? 1u : 0u);
        if (!sent.empty()) {
            EXPECT_EQ(Peek16(sent[0]), 1u);
            EXPECT_EQ(DriverCallback(1), Ov8DriverResetDone_routine.address);
        }
    }
}

TEST_F(Ov8DriverTest, ResetCompletionRunsTheReadyHook) {
    const struct {
        u32 result, hook, state, hooks;
    } cases[] = {{0, 0, kDrvReady, 0},
                 {0, kReadyHook, kDrvReady, 1},
                 {9, kReadyHook, kDrvError, 0},
                 {0x8109, kReadyHook, kDrvError, 0}}; // a result past the sign bit, recorded unsigned
    for (auto c : cases) {
        ForgetCalls();
        SetDriverState(kDrvBusy);
        Plant32(kDriverCtl + kDcError, c.result != 0 ? 0xA5A5A5A5 : 0); // a code recorded replaces the whole word
        Plant32(kDriverCfg + kCfgReadyHook, c.hook);
        const u32 ev = Event(c.result);
        Put16(ev + kEvResult - 2, 0x5A5A); // the event's first halfword, beside the result, is no part of it
        CallSeeing(Ov8DriverResetDone_routine, {ev}, StateError(c.state, c.result));
        const auto hooks = CallsTo(kReadyHook);
        ASSERT_EQ(hooks.size(), c.hooks);
        if (c.hooks) {
            EXPECT_EQ(hooks[0].r0, ev);
        }
    }
}

TEST_F(Ov8DriverTest, CloseEndsAReadyDriverAndItsCompletionClosesIt) {
    DriverInterfaceUp();
    SetDriverState(kDrvReady);
    Put16(kDriverCtl + kDcInUse, 1);
    EXPECT_EQ(CallSeeing(Ov8DriverClose_routine, {},
                         {fentest::At32(kDriverCtl + kDcState, kDrvBusy), fentest::At16(kDriverCtl + kDcInUse, 0)}),
              1u);
    const u32 block = Arm7Block();
    EXPECT_EQ(Peek16(block), 2u);
    EXPECT_EQ(DriverCallback(2), Ov8DriverCloseDone_routine.address);
    EXPECT_EQ(DriverState(), kDrvBusy);
    // The ARM7's driver has ended (state 0) and answers: the interface
    // finishes, then the completion hears of it.
    SetDriverStatus(kDriverWork, 0);
    Arm7Reply(block, 0);
    EXPECT_EQ(Peek16(kDrvInterface + ov00::kDiStarted), 0u);
    EXPECT_EQ(DriverState(), kDrvClosed);
    CallSeeing(Ov8DriverCloseDone_routine, {Event(1)}, {fentest::At32(kDriverCtl + kDcState, kDrvFatal)});

    // Refused (the ARM7's driver not idle): the driver stays in use and goes to error.
    DriverInterfaceUp(3);
    SetDriverState(kDrvReady);
    Put16(kDriverCtl + kDcInUse, 1);
    EXPECT_EQ(CallSeeing(Ov8DriverClose_routine, {}, {fentest::At32(kDriverCtl + kDcState, kDrvError)}), 0u);
    EXPECT_TRUE(Arm7Blocks().empty());
}

TEST_F(Ov8DriverTest, UnexpectedStatesAndAFatalIndicationHaltTheConsole) {
    SetDriverState(kDrvBusy);
    EXPECT_FALSE(CameBack(Ov8ChannelPick_routine.address, {})) << "a pick before every channel was measured";
    SetDriverState(kDrvError);
    EXPECT_FALSE(CameBack(Ov8DriverClose_routine.address, {})) << "an end of a driver not ready";
    {
        const u32 event = Event(7);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_TRUE(CameBack(Ov8DriverIndication_routine.address, {event}));
        watch.ExpectUnchanged(); // other indications are ignored
    }
    SetDriverState(kDrvReady);
    EXPECT_FALSE(CameBack(Ov8DriverIndication_routine.address, {Event(8)}));
    EXPECT_EQ(DriverState(), kDrvError);
}

TEST_F(Ov8DriverTest, GroupIdAndStateAccessors) {
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov8GroupIdStore_routine, {0xABCD1234});
    watch.ExpectChanges({fentest::At32(kDriverCtl + kDcGroupId, 0xABCD1234)});
    SetDriverState(7);
    EXPECT_EQ(CallChanging(Ov8DriverState_routine, {}, {}), 7u);
}

} // namespace
} // namespace driver_test
