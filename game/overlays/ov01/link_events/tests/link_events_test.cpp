// The driver's completion and event routines driven with result records as
// the driver builds them: each level's next step by the target, the host and
// child starts, the scan's acceptance of a found host, the connect and
// exchange events, the receive handler's arguments, and interrupts kept
// masked for the whole body. The steps run on the real driver (recorded in
// order as they call it); a step's command is taken or refused by the
// driver's state, as the ARM7 leaves it.
#include <bit>
#include <memory>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov01/tests/link_fixture.h"

namespace link_events_test {
namespace {
using namespace ov01link;

const u32 kStart = DrvForwardB_routine.address, kStop = DrvCmdSend4_routine.address,
          kUp = DrvCmdSend5_routine.address, kDown = DrvCmdSend6_routine.address,
          kReset = DrvCmdSend1_routine.address, kParams = DrvCmdSend7_routine.address,
          kScan = DrvCmdSend10_routine.address, kScanEnd = DrvCmdSend11_routine.address,
          kConnect = DrvCmdSend12_routine.address, kHostStep = DrvForwardE_routine.address,
          kIndication = DrvSetIndicationCallback_routine.address, kMeasure = DrvCmdSend30_routine.address,
          kExchange = DrvCmdSend14Basic_routine.address, kSharing = DrvCmdSequenceA_routine.address;

// The driver status field that lifts command 14's minimum buffer sizes.
constexpr u32 kStatusSkipMinimum = 156;
// The shared-data ring's fields the link's start of sharing sets up.
constexpr u32 kRingMask = 2062, kRingRecord = 2064, kRingPort = 2070, kRingDouble = 2072, kRingState = 2076;

class Ov1LinkEventsTest : public LinkTest {
protected:
    void SetUp() override {
        watch.reset(); // it watches the console a repeated set-up replaces
        LinkTest::SetUp();
        UseRealDriver(2);
        WatchDriver();
        Handler(kEventHandler);
        Handler(kRecvHandler);
        Plant32(kState + kLsEventHandler, kEventHandler);
        Plant32(kState + kLsRecvHandler, kRecvHandler);
    }
    // Runs a completion routine on `record` in (state, target) with the
    // driver restarted in `driver` (not started: every call refused);
    // returns the driver calls it made, in order.
    std::vector<u32> Complete(const fen::Routine& routine, u32 record, u32 state, u32 target, u32 driver = 2,
                              bool started = true) {
        RestartDriver(driver);
        Put16(kDrvStatus + kStatusSkipMinimum, 1); // any 64-byte multiple is a buffer size
        if (onRestart) onRestart();
        if (!started) UnstartDriver();
        ForgetCalls();
        SetLink(state, target);
        nds->arm9.CPSR &= ~0x80u;
        watch.reset(); // the last case's watch ends before this one starts
        watch.reset(new fentest::MemoryWatch(*nds));
        Call(routine, {record});
        EXPECT_FALSE(IrqMasked()) << "interrupts are restored on the way out";
        return DriverCalls({kStart, kStop, kUp, kDown, kReset, kParams, kScan, kScanEnd, kConnect, kHostStep,
                            kIndication, kMeasure, kExchange, kSharing});
    }
    // Of the link's records (state, status, request) exactly `rows` changed
    // or were stored in the last Complete.
    void ExpectLink(const std::vector<fentest::ChangedBytes>& rows) {
        watch->ExpectChangesWithin({{kState, kState + 0x200}}, rows);
        // The state, the target and the measure flag are words: a small one stored over a small one shows its width
        // only here.
        watch->ExpectFieldWidths([](u32 a) -> u32 {
            return a == kState + kLsState || a == kState + kLsTarget || a == kState + kLsMeasure ? 4 : 0;
        });
    }
    std::unique_ptr<fentest::MemoryWatch> watch;
    std::function<void()> onRestart; // what the ARM7 reports once the driver is restarted
    using V = std::vector<u32>;
    // A driver state in which the calls come out as `calls`: where a reset
    // follows a command, one that refuses (3) that command and takes the
    // reset; otherwise one that takes the first command (commands 4 and 5 in
    // state 1, 3 in state 0, 11 in 5, 14 in 7, the others in 2).
    static u32 DriverFor(const V& calls) {
        if (calls.size() >= 2 && calls.back() == kReset) {
            const u32 refused = calls[calls.size() - 2];
            if (refused == kParams || refused == kConnect) return 3;
            if (refused == kScan) return 4;
            return 2; // the host step (command 3), command 14, the sharing ring
        }
        for (u32 call : calls) {
            if (call == kIndication) continue;
            if (call == kStop || call == kUp) return 1;
            if (call == kStart || call == kHostStep) return 0;
            if (call == kScanEnd) return 5;
            if (call == kExchange) return 7;
            if (call == kSharing) return 9;
            return 2;
        }
        return 2;
    }
};

TEST_F(Ov1LinkEventsTest, IdleAndStoppedLevelsFailOrGoOnByTheTarget) {
    struct Case {
        const fen::Routine& routine;
        u32 result, target;
        V calls;
        u32 state;
    } cases[] = {
        {Ov1OnStartDone_routine, 0, 0, {kStop}, kLinkBusy},
        {Ov1OnStartDone_routine, 0, 1, {}, kLinkIdle},
        {Ov1OnStartDone_routine, 0, 4, {kUp}, kLinkBusy},
        {Ov1OnStartDone_routine, 0, 5, {kUp}, kLinkBusy},
        {Ov1OnStartDone_routine, 0, 2, {}, kLinkBusy},
        {Ov1OnStartDone_routine, 0x0300, 1, {}, kLinkError},
        {Ov1OnStepDownDone_routine, 0, 0, {kStop}, kLinkBusy},
        {Ov1OnStepDownDone_routine, 0, 1, {}, kLinkIdle},
        {Ov1OnStepDownDone_routine, 0, 5, {kUp}, kLinkBusy},
        {Ov1OnStepDownDone_routine, 0x0100, 0, {}, kLinkError},
        {Ov1OnStopDone_routine, 0, 0, {}, kLinkStopped},
        {Ov1OnStopDone_routine, 0, 1, {kStart}, kLinkBusy},
        {Ov1OnStopDone_routine, 0, 4, {kStart}, kLinkBusy}, // the host request again, from stopped
        {Ov1OnStopDone_routine, 0, 5, {kStart}, kLinkBusy},
        {Ov1OnStopDone_routine, 0, 3, {}, kLinkBusy},
        {Ov1OnStopDone_routine, 0x0200, 0, {}, kLinkError}, // result codes are halfwords: 0 in the low byte fails
        // The target is a word: host or stopped in its low half alone is neither.
        {Ov1OnStartDone_routine, 0, 0x10004, {}, kLinkBusy},
        {Ov1OnStopDone_routine, 0, 0x10000, {}, kLinkBusy},
    };
    constexpr u32 kLength = 0x81A4;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine.address << std::dec << " result " << c.result
                                        << " target " << c.target);
        Plant32(kRequest + kReqAnnounce, 0x02361100);
        // A length past a byte and past the sign bit, its neighbour halfword planted: the request takes the
        // halfword as it is.
        Put16(kRequest + kReqAnnounceLength, kLength), Put16(kRequest + kReqAnnounceLength + 2, 0xA5A5);
        Plant32(kRequest + kReqJoinFilter, kJoinFilter);
        Through(Ov1LinkRequestHost_routine.address, &Ov1LinkRequestHost);
        const size_t hostFrom = CallsTo(Ov1LinkRequestHost_routine.address).size();
        Plant32(kRequest + kReqHostRecord, 0x02361200);
        Plant32(kState + kLsMeasure, 0xA5A5A500); // a store too narrow shows
        const u32 stamp = (Peek32(kSerialCell) + 1) & 0xFFFF;
        EXPECT_EQ(Complete(c.routine, Event(c.result), kLinkBusy, c.target, DriverFor(c.calls)), c.calls);
        // The state; the step up's channel measure; from stopped, the host or
        // child request made again (its data as the request writes it).
        std::vector<fentest::ChangedBytes> rows{fentest::At32(kState + kLsState, c.state)};
        if (c.calls == V{kUp}) rows.push_back(fentest::At32(kState + kLsMeasure, 1));
        const bool again = &c.routine == &Ov1OnStopDone_routine && c.result == 0;
        if (again && c.target == 4)
            rows = rows + std::vector<fentest::ChangedBytes>{fentest::At32(kRequest + kReqHostRecord, 0),
                                                             fentest::At32(kRequest + kReqAnnounce, 0x02361100),
                                                             fentest::At16(kRequest + kReqAnnounceLength, kLength),
                                                             fentest::At16(kState + kLsStamp, stamp),
                                                             fentest::At32(kState + kLsTarget, 4)};
        if (again && c.target == 5)
            rows = rows + std::vector<fentest::ChangedBytes>{fentest::At32(kRequest + kReqJoinFilter, kJoinFilter),
                                                             fentest::At32(kRequest + kReqHostRecord, 0),
                                                             fentest::At32(kState + kLsTarget, 5)};
        ExpectLink(rows);
        ExpectCallsTo(Ov1LinkRequestHost_routine.address,
                      again && c.target == 4 ? std::vector<fentest::ArgList>{{0x02361100, kLength}}
                                             : std::vector<fentest::ArgList>{},
                      hostFrom);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Target(), c.target);
        if (&c.routine == &Ov1OnStopDone_routine && c.result == 0 && (c.target == 4 || c.target == 5)) {
            EXPECT_EQ(Peek32(kRequest + kReqHostRecord), 0u) << "the request was made again";
            EXPECT_EQ(Peek32(kRequest + kReqAnnounce), 0x02361100u);
            EXPECT_EQ(Peek32(kRequest + kReqJoinFilter), kJoinFilter);
        }
    }
}

TEST_F(Ov1LinkEventsTest, StepUpMeasuresOnlyOnTheFirstHostStartAndStartsAChildByScanOrConnect) {
    struct Case {
        u32 target, measure, hostRecord, indication, channels;
        V calls;
        u32 state;
    } cases[] = {
        {0, 1, 0, 0, 0x1FFF, {kDown}, kLinkBusy},
        {1, 0, 0, 0, 0x1FFF, {kDown}, kLinkBusy},
        {4, 1, 0, 0, 0x0024, {kIndication, kMeasure}, kLinkBusy}, // first allowed: channel 3
        {4, 0, 0, 0, 0x0024, {kIndication, kParams}, kLinkBusy},
        {4, 1, 0, 5, 0x0024, {kIndication}, kLinkError}, // indication refused
        {5, 0, 0, 5, 0x0024, {kIndication}, kLinkError}, // a child's too: no scan
        {5, 0, 0x02361200, 0, 0x0024, {kIndication, kConnect}, kLinkBusy},
        {5, 0, 0, 0, 0x0024, {kIndication, kScan}, kLinkBusy},
        {5, 1, 0, 0, 0, {kIndication}, kLinkError}, // nothing to scan
        {7, 1, 0, 0, 0x0024, {}, kLinkBusy},
        {4, 0x10001, 0, 0, 0x0024, {kIndication, kParams}, kLinkBusy}, // the measure flag is a word: 1 only whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " measure " << c.measure);
        Allow(c.channels);
        Plant32(kState + kLsMeasure, c.measure);
        Plant32(kRequest + kReqHostRecord, c.hostRecord);
        Put16(kState + kLsMinMeasure, 0x0707); // both bytes set: a store too narrow shows
        Put16(kState + kLsChannel, 0x0909);
        // The halfwords just past both hold something else: a store too wide shows too.
        Put16(kState + kLsStamp, 0x3C3C), Put16(kState + kLsOwnSlot, 0x0B0B);
        // A driver that is not started refuses the indication routine.
        EXPECT_EQ(
            Complete(Ov1OnStepUpDone_routine, Event(0), kLinkBusy, c.target, DriverFor(c.calls), c.indication == 0),
            c.calls);
        // The state; a first host start's measure consumed, its lowest
        // measurement and channel started afresh.
        std::vector<fentest::ChangedBytes> rows{fentest::At32(kState + kLsState, c.state)};
        if (c.calls == V{kIndication, kMeasure})
            rows = rows + std::vector<fentest::ChangedBytes>{fentest::At32(kState + kLsMeasure, 0),
                                                             fentest::At16(kState + kLsMinMeasure, kMeasureCeiling),
                                                             fentest::At16(kState + kLsChannel, 0)};
        ExpectLink(rows);
        EXPECT_EQ(State(), c.state);
        if (c.calls == V{kIndication, kMeasure}) {
            EXPECT_EQ(CallsTo(kMeasure).at(0).r3, 3u);
            EXPECT_EQ(Peek32(kState + kLsMeasure), 0u) << "consumed";
            EXPECT_EQ(Peek16(kState + kLsMinMeasure), kMeasureCeiling);
            EXPECT_EQ(Peek16(kState + kLsChannel), 0u);
        }
    }
    // No allowed channel at all: asked twice, then channel 0 is measured.
    Allow(0);
    Plant32(kState + kLsMeasure, 1);
    EXPECT_EQ(Complete(Ov1OnStepUpDone_routine, Event(0), kLinkBusy, 4, DriverFor(V{kIndication, kMeasure})),
              (V{kIndication, kMeasure}));
    EXPECT_EQ(Count(DrvStatusWord_routine.address), 2u);
    EXPECT_EQ(CallsTo(kMeasure).at(0).r3, 0u);
    // A refused host parameter step resets towards stopped; a failed result fails.
    Allow(0x1FFF);
    Plant32(kState + kLsMeasure, 0);
    EXPECT_EQ(Complete(Ov1OnStepUpDone_routine, Event(0), kLinkBusy, 4, DriverFor(V{kIndication, kParams, kReset})),
              (V{kIndication, kParams, kReset}));
    EXPECT_EQ(Target(), kLinkStopped);
    // So does a child's refused connect or scan.
    Allow(0x0024);
    for (u32 host : {0x02361200u, 0u}) {
        SCOPED_TRACE(host);
        Plant32(kRequest + kReqHostRecord, host);
        const V calls = {kIndication, host ? kConnect : kScan, kReset};
        EXPECT_EQ(Complete(Ov1OnStepUpDone_routine, Event(0), kLinkBusy, 5, DriverFor(calls)), calls);
        EXPECT_EQ(Target(), kLinkStopped);
        EXPECT_EQ(State(), kLinkBusy);
    }
    Plant32(kRequest + kReqHostRecord, 0);
    Allow(0x1FFF);
    EXPECT_EQ(Complete(Ov1OnStepUpDone_routine, Event(1), kLinkBusy, 4, DriverFor(V{})), V{});
    EXPECT_EQ(State(), kLinkError);
}

TEST_F(Ov1LinkEventsTest, ResetDoneClearsTheSlotTellsTheApplicationAndClimbsWithoutTheIndication) {
    struct Case {
        u32 target, hostRecord;
        V calls;
    } cases[] = {
        {0, 0, {kDown}}, {1, 0, {kDown}}, {4, 0, {kParams}}, {5, 0x02361200, {kConnect}}, {5, 0, {kScan}}, {3, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Put16(kState + kLsOwnSlot, 0x0303);
        Put16(kState + kLsOwnSlot + 2, 0x5C5C); // past the slot: a store too wide shows
        Plant32(kRequest + kReqHostRecord, c.hostRecord);
        const u32 record = Event(0);
        EXPECT_EQ(Complete(Ov1OnResetDone_routine, record, kLinkBusy, c.target, DriverFor(c.calls)), c.calls);
        ExpectLink({fentest::At16(kState + kLsOwnSlot, 0), fentest::At32(kState + kLsState, kLinkBusy)});
        EXPECT_EQ(Peek16(kState + kLsOwnSlot), 0u);
        const auto told = CallsTo(kEventHandler);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].r0, record);
    }
    Plant32(kState + kLsEventHandler, 0);
    EXPECT_EQ(Complete(Ov1OnResetDone_routine, Event(0), kLinkBusy, 0, DriverFor(V{kDown})), V{kDown})
        << "no handler set";
    EXPECT_EQ(Complete(Ov1OnResetDone_routine, Event(4), kLinkBusy, 0, DriverFor(V{})), V{});
    EXPECT_EQ(State(), kLinkError);
}

TEST_F(Ov1LinkEventsTest, IndicationEightIsFatalAndOthersAreIgnored) {
    Complete(Ov1OnIndication_routine, Event(8), kLinkHost, kLinkHost);
    ExpectLink({fentest::At32(kState + kLsState, kLinkError), fentest::At32(kState + kLsTarget, kLinkError)});
    EXPECT_EQ(State(), kLinkError);
    EXPECT_EQ(Target(), kLinkError);
    for (u32 code : {0u, 7u, 9u}) {
        Complete(Ov1OnIndication_routine, Event(code), kLinkHost, kLinkHost);
        ExpectLink({});
        EXPECT_EQ(State(), kLinkHost);
        EXPECT_EQ(Target(), kLinkHost);
    }
}

TEST_F(Ov1LinkEventsTest, HostParamsDoneStartsTheHostStepOrResetsAndKeepsItsErrorCode) {
    struct Case {
        u32 result, target;
        V calls;
        u32 targetAfter, error;
    } cases[] = {
        {0, 4, {kHostStep}, 4, 0}, {0, 4, {kHostStep, kReset}, 0, 0},
        {0, 0, {kReset}, 0, 0},    {0, 1, {kReset}, 1, 0},
        {0, 5, {kReset}, 5, 0},    {0, 3, {}, 3, 0},
        {6, 4, {kReset}, 0, 6},    {0x8006, 4, {kReset}, 0, 0x8006}, // the code is the event's halfword, unsigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.result << " " << c.target);
        Plant32(kStatus + kStatusLastError, 0xA5A50000); // an old code: the new one is stored whole
        EXPECT_EQ(Complete(Ov1OnHostParamsDone_routine, Event(c.result), kLinkBusy, c.target, DriverFor(c.calls)),
                  c.calls);
        if (!CallsTo(kHostStep).empty()) {
            EXPECT_EQ(CallsTo(kHostStep)[0].r0, Ov1OnHostEvent_routine.address);
        }
        EXPECT_EQ(Target(), c.targetAfter);
        EXPECT_EQ(Peek32(kStatus + kStatusLastError), c.error ? c.error : 0xA5A50000u);
        // A failure's code kept; a reset to stop clears the target, target 5
        // is written again; a reset marks the link busy.
        const bool reset = !c.calls.empty() && c.calls.back() == kReset;
        std::vector<fentest::ChangedBytes> rows;
        if (c.error != 0) rows.push_back(fentest::At32(kStatus + kStatusLastError, c.error));
        if (c.targetAfter != c.target || c.target == 5)
            rows.push_back(fentest::At32(kState + kLsTarget, c.targetAfter));
        if (reset) rows.push_back(fentest::At32(kState + kLsState, kLinkBusy));
        ExpectLink(rows);
    }
}

TEST_F(Ov1LinkEventsTest, HostEventsStartTheExchangeAndReportJoinsAndDepartures) {
    struct Case {
        u32 result, kind, target;
        V calls;
        u32 told, disconnect;
    } cases[] = {
        {0, 0, 4, {kExchange}, 0, 0}, {0, 0, 0, {kReset}, 0, 0}, {0, 0, 5, {kReset}, 0, 0}, {0, 7, 4, {}, 1, 0},
        {0, 9, 4, {}, 1, 1},          {0, 3, 4, {}, 0, 0},       {2, 0, 4, {kReset}, 0, 0}, {0, 0, 2, {}, 0, 0},
        {0, 0, 6, {}, 0, 0},      // running, other targets: the own slot only
        {0, 0x0107, 4, {}, 0, 0}, // kinds are halfwords: 0x0107 is no join
        {0, 0x0100, 4, {}, 0, 0}, // nor 0x0100 the host running
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.result << " kind " << c.kind << " target " << c.target);
        Plant32(kStatus + kStatusDisconnect, 0xA5A50000); // an old flag word: the flag is stored whole
        Put16(kState + kLsOwnSlot, 0x0404);
        Put16(kState + kLsOwnSlot + 2, 0x5C5C); // past the slot: a store too wide shows
        EXPECT_EQ(
            Complete(Ov1OnHostEvent_routine, Event(c.result, 0, c.kind), kLinkBusy, c.target, DriverFor(c.calls)),
            c.calls);
        EXPECT_EQ(Count(kEventHandler), c.told);
        EXPECT_EQ(Peek32(kStatus + kStatusDisconnect), c.disconnect ? 1u : 0xA5A50000u);
        if (c.kind == 0 && c.result == 0) {
            EXPECT_EQ(Peek16(kState + kLsOwnSlot), 0u);
        }
        // The host running clears the own slot; a departure sets the
        // disconnect flag; a failure resets to stop; target 5 is written again.
        const bool reset = !c.calls.empty() && c.calls.back() == kReset;
        std::vector<fentest::ChangedBytes> rows;
        if (c.kind == 0 && c.result == 0) rows.push_back(fentest::At16(kState + kLsOwnSlot, 0));
        if (c.disconnect) rows.push_back(fentest::At32(kStatus + kStatusDisconnect, 1));
        if (c.result != 0) rows.push_back(fentest::At32(kState + kLsTarget, kLinkStopped));
        if (c.result == 0 && c.kind == 0 && c.target == 5) rows.push_back(fentest::At32(kState + kLsTarget, 5));
        if (reset) rows.push_back(fentest::At32(kState + kLsState, kLinkBusy));
        ExpectLink(rows);
    }
    EXPECT_EQ(Complete(Ov1OnHostEvent_routine, Event(0), kLinkBusy, 4, DriverFor(V{kExchange, kReset})),
              (V{kExchange, kReset}));
    EXPECT_EQ(Target(), kLinkStopped);
}

class Ov1ScanTest : public Ov1LinkEventsTest {
protected:
    void SetUp() override {
        Ov1LinkEventsTest::SetUp();
        Plant32(kConfig + kCfgGroupId, 0x00C0FFEE);
        Put16(kScanParamsAt + kSpChannel, 1);
        Plant32(kScanParamsAt + kSpResult, kScanResultAt);
        Allow(1u << 0 | 1u << 5);
        Plant32(kState + kLsBrowse, kBrowse);
        Handler(kBrowse);
        // A host that passes every test.
        Fill(kScanResultAt, kScanResultBytes, 0);
        Put16(kScanResultAt + kScanAnnounceLength, 16);
        Put16(kScanResultAt + kScanCount, 1);
        // The halfwords after the length and the count are none of theirs.
        Put16(kScanResultAt + kScanAnnounceLength + 2, 0xA5A5), Put16(kScanResultAt + kScanCount + 2, 0x5A5A);
        Plant32(kScanResultAt + kScanGroupId, 0x00C0FFEE);
        Put8(kScanResultAt + kScanFlags, 1);
        // The main program's header check: a known identifier and kind 4.
        Plant32(0x0208523C, 0x1234);
        Plant32(0x02085240, 0x5678);
        // The found host's record is read fresh from memory: the invalidation runs for real, its range recorded.
        Through(SysDCacheInvalidateRange_routine.address, &SysDCacheInvalidateRange);
    }
    // The host's record invalidated first, whole: (address, size); the driver's own invalidations follow.
    void ExpectFreshScanResult() {
        const std::vector<fentest::Call> invalidated = CallsTo(SysDCacheInvalidateRange_routine.address);
        ASSERT_FALSE(invalidated.empty());
        EXPECT_EQ(invalidated[0].r0, kScanResultAt);
        EXPECT_EQ(invalidated[0].r1, kScanResultBytes);
    }
    void MakeBrowsable(bool passes) {
        Put16(kScanResultAt + 80, 0x1234);
        Put16(kScanResultAt + 86, passes ? 4 : 5);
        Plant32(kScanResultAt + kScanGroupId, 0); // the check's busy word
    }
};

TEST_F(Ov1ScanTest, JoiningAcceptsAHostOnlyWhenEveryTestAndTheJoinFilterPass) {
    struct Case {
        const char* what;
        u32 offset, width, value, filter, filterAnswer;
        bool accepted;
    } cases[] = {
        {"all pass", 0, 0, 0, kJoinFilter, 1, true},
        {"announcement 15", kScanAnnounceLength, 2, 15, kJoinFilter, 1, false},
        {"announcement 300", kScanAnnounceLength, 2, 300, kJoinFilter, 1, true},
        {"announcement 0x8100, unsigned", kScanAnnounceLength, 2, 0x8100, kJoinFilter, 1, true},
        {"count 0", kScanCount, 2, 0, kJoinFilter, 1, false},
        {"count 2", kScanCount, 2, 2, kJoinFilter, 1, false},
        {"count 0x0101, a halfword", kScanCount, 2, 0x0101, kJoinFilter, 1, false},
        {"other group", kScanGroupId, 4, 0x00C0FFEF, kJoinFilter, 1, false},
        {"flag bit clear", kScanFlags, 1, 0xFE, kJoinFilter, 1, false},
        {"filter refuses", 0, 0, 0, kJoinFilter, 0, false},
        {"no filter", 0, 0, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Plant32(kState + kLsScanMode, 0x10000); // joining: any word but 0, this one set in its upper half
        Plant32(kRequest + kReqJoinFilter, c.filter);
        Plant32(kRequest + kReqHostRecord, 0);
        Returns(kJoinFilter, c.filterAnswer);
        if (c.width == 1) Put8(kScanResultAt + c.offset, c.value);
        if (c.width == 2) Put16(kScanResultAt + c.offset, c.value);
        if (c.width == 4) Plant32(kScanResultAt + c.offset, c.value);
        EXPECT_EQ(Complete(Ov1OnScanEvent_routine, Event(0, 0, 5), kLinkBusy, kLinkChild, 5), // takes 10 and 11
                  c.accepted ? V{kScanEnd} : V{kScan});
        if (!c.accepted) {
            EXPECT_EQ(Peek16(kScanParamsAt + kSpChannel), 6u) << "on to the next allowed channel";
        }
        ExpectFreshScanResult();
        const auto filtered = CallsTo(kJoinFilter);
        const bool reached = c.filter != 0 && (c.width == 0 || c.accepted);
        ASSERT_EQ(filtered.size(), reached ? 1u : 0u);
        if (reached) {
            EXPECT_EQ(filtered[0].r0, kScanResultAt);
        }
        EXPECT_EQ(Count(kBrowse), 0u);
    }
}

TEST_F(Ov1ScanTest, AJoinWhoseScanEndIsRefusedResetsTowardsStopped) {
    Plant32(kState + kLsScanMode, 1);
    Plant32(kRequest + kReqJoinFilter, kJoinFilter);
    Plant32(kRequest + kReqHostRecord, 0);
    Returns(kJoinFilter, 1);
    // A driver in state 2 refuses command 11 and takes the reset.
    EXPECT_EQ(Complete(Ov1OnScanEvent_routine, Event(0, 0, 5), kLinkBusy, kLinkChild, 2), (V{kScanEnd, kReset}));
    EXPECT_EQ(Target(), kLinkStopped);
    EXPECT_EQ(State(), kLinkBusy);
    ExpectLink({fentest::At32(kState + kLsTarget, kLinkStopped)});
}

TEST_F(Ov1ScanTest, BrowsingHandsCheckedHostsToTheBrowseRoutineAndScansOn) {
    for (bool passes : {true, false}) {
        SCOPED_TRACE(passes);
        MakeBrowsable(passes);
        Plant32(kState + kLsScanMode, 0);
        EXPECT_EQ(Complete(Ov1OnScanEvent_routine, Event(0, 0, 5), kLinkBusy, kLinkChild, DriverFor(V{kScan})),
                  V{kScan});
        ExpectFreshScanResult();
        const auto browsed = CallsTo(kBrowse);
        ASSERT_EQ(browsed.size(), passes ? 1u : 0u);
        if (passes) {
            EXPECT_EQ(browsed[0].r0, kScanResultAt);
        }
    }
    MakeBrowsable(true);
    Plant32(kState + kLsBrowse, 0);
    EXPECT_EQ(Complete(Ov1OnScanEvent_routine, Event(0, 0, 5), kLinkBusy, kLinkChild, DriverFor(V{kScan})), V{kScan})
        << "no routine set";
}

TEST_F(Ov1ScanTest, ScanEventsByTargetAndKind) {
    struct Case {
        u32 result, kind, target, hostRecord;
        V calls;
        u32 state, targetAfter;
    } cases[] = {
        {0, 4, 5, 0, {kScan}, kLinkBusy, 5},     // nothing here: next channel
        {0, 4, 5, 0x02361200, {}, kLinkBusy, 5}, // connecting to a given host: nothing more
        {0, 4, 0, 0, {kReset}, kLinkBusy, 0},
        {0, 4, 4, 0, {kScanEnd}, kLinkBusy, 4},
        {0, 4, 4, 0, {kScanEnd, kReset}, kLinkBusy, 0}, // the scan's end refused: back to stopped
        {0, 2, 5, 0, {kReset}, kLinkBusy, 0},           // an unknown kind: back to stopped
        {3, 4, 5, 0, {kReset}, kLinkBusy, 0},
        {0, 4, 6, 0, {}, kLinkBusy, 6},
        {0, 0x0104, 5, 0, {kReset}, kLinkBusy, 0}, // kinds are halfwords: 0x0104 is unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.result << " kind " << c.kind << " target " << c.target);
        Plant32(kRequest + kReqHostRecord, c.hostRecord);
        EXPECT_EQ(
            Complete(Ov1OnScanEvent_routine, Event(c.result, 0, c.kind), kLinkBusy, c.target, DriverFor(c.calls)),
            c.calls);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Target(), c.targetAfter);
        // A reset to stop clears the target; every reset marks the link busy.
        std::vector<fentest::ChangedBytes> rows;
        if (c.targetAfter != c.target) rows.push_back(fentest::At32(kState + kLsTarget, c.targetAfter));
        if (!c.calls.empty() && c.calls.back() == kReset) rows.push_back(fentest::At32(kState + kLsState, kLinkBusy));
        ExpectLink(rows);
    }
    // An unknown kind marks the link busy itself: seen where the reset ends at sharing that will not end.
    onRestart = [&] {
        Plant32(kState + kLsSharingOn, 1);
        Put16(kShare1At + kRingMask, 0);
    };
    Plant32(kRequest + kReqHostRecord, 0);
    EXPECT_EQ(Complete(Ov1OnScanEvent_routine, Event(0, 0, 2), kLinkIdle, 5, DriverFor(V{})), V{});
    ExpectLink({fentest::At32(kState + kLsTarget, 0), fentest::At32(kState + kLsState, kLinkBusy)});
    onRestart = {};
    Plant32(kState + kLsSharingOn, 0);
    Allow(0);
    EXPECT_EQ(Complete(Ov1OnScanEvent_routine, Event(0, 0, 4), kLinkBusy, 5, DriverFor(V{})), V{})
        << "no channel left";
    Allow(1);
    EXPECT_EQ(Complete(Ov1OnScanEvent_routine, Event(0, 0, 4), kLinkBusy, 5, DriverFor(V{kScan, kReset})),
              (V{kScan, kReset}));
    EXPECT_EQ(Target(), kLinkStopped);
}

TEST_F(Ov1LinkEventsTest, ScanEndConnectsOrGoesWhereTheTargetIs) {
    struct Case {
        u32 result, target;
        V calls;
    } cases[] = {
        {0, 5, {kConnect}}, {0, 0, {kDown}}, {0, 1, {kDown}}, {0, 4, {kParams}}, {1, 5, {kReset}}, {0, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.result << " " << c.target);
        EXPECT_EQ(Complete(Ov1OnScanEndDone_routine, Event(c.result), kLinkBusy, c.target, DriverFor(c.calls)),
                  c.calls);
    }
    EXPECT_EQ(Complete(Ov1OnScanEndDone_routine, Event(0), kLinkBusy, 5, DriverFor(V{kConnect, kReset})),
              (V{kConnect, kReset}));
    EXPECT_EQ(Target(), kLinkStopped);
}

TEST_F(Ov1LinkEventsTest, ConnectEventsJoinRetryAndReportTheHostLeaving) {
    struct Case {
        u32 result, kind, state, target;
        V calls;
        u32 targetAfter, stateAfter, error, disconnect;
        bool sharing = false; // sharing on, its ring without stations: the reset ends at its refused end
        u32 slot = 3;         // the record's own slot for a join
    } cases[] = {
        {0, 7, kLinkBusy, 5, {kExchange}, 5, kLinkBusy, 0, 0},
        {0, 7, kLinkBusy, 5, {kExchange, kReset}, 0, kLinkBusy, 0, 0}, // the exchange refused: towards stopped
        {0, 7, kLinkChild, 5, {}, 5, kLinkChild, 0, 0},                // already a child: the slot only
        {12, 0, kLinkBusy, 5, {kReset}, 5, kLinkBusy, 0, 0},           // refused connect: tried again
        {7, 0, kLinkBusy, 5, {kReset}, 0, kLinkBusy, 7, 0},
        {0x8007, 0, kLinkBusy, 5, {kReset}, 0, kLinkBusy, 0x8007, 0}, // the code is kept unsigned
        {0, 9, kLinkChild, 5, {kReset}, 0, kLinkBusy, 0, 1},
        {0, 9, kLinkBusy, 5, {}, 0, kLinkBusy, 0, 1},
        {0, 6, kLinkBusy, 5, {}, 5, kLinkBusy, 0, 0},
        {0, 8, kLinkBusy, 5, {}, 5, kLinkBusy, 0, 0},
        {0, 26, kLinkChild, 5, {}, 5, kLinkChild, 0, 0},
        {0, 3, kLinkChild, 5, {kReset}, 0, kLinkBusy, 0, 0},
        {0, 3, kLinkChild, 5, {}, 0, kLinkBusy, 0, 0, true},      // the event marks the link busy itself
        {0, 0x0107, kLinkChild, 5, {kReset}, 0, kLinkBusy, 0, 0}, // a halfword kind: 0x0107 is no join
        {0, 7, kLinkChild, 0, {kReset}, 0, kLinkBusy, 0, 0},
        {0, 7, kLinkBusy, 4, {}, 4, kLinkBusy, 0, 0},
        {0, 7, kLinkBusy, 2, {}, 2, kLinkBusy, 0, 0},
        {0, 7, kLinkChild, 5, {}, 5, kLinkChild, 0, 0, false, 0x8103}, // the slot a halfword past a byte
        // The state is a word: a child in its low half alone is none, so the exchange starts.
        {0, 7, 0x10005, 5, {kExchange}, 5, 0x10005, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.result << " kind " << c.kind << " state " << c.state << " target "
                                        << c.target);
        // Old words under the code and the flag: what is stored is stored whole.
        Plant32(kStatus + kStatusLastError, 0xA5A50000);
        Plant32(kStatus + kStatusDisconnect, 0x5A5A0000);
        Put16(kState + kLsOwnSlot, 0x0A0A);
        Put16(kState + kLsOwnSlot + 2, 0x5C5C); // past the slot: a store too wide shows
        onRestart = [&] {
            Plant32(kState + kLsSharingOn, c.sharing ? 1 : 0);
            Put16(kShare1At + kRingMask, 0);
        };
        EXPECT_EQ(Complete(Ov1OnConnectEvent_routine, Event(c.result, 0, c.kind, c.slot), c.state, c.target,
                           DriverFor(c.calls)),
                  c.calls);
        // A refused connect keeps target 5, another failure clears it with its
        // code kept; joined, the own slot from the record; the host gone, the
        // target cleared and the disconnect flag set; an unknown kind, busy
        // and target 0; every reset marks the link busy.
        std::vector<fentest::ChangedBytes> rows;
        if (c.result == 12) {
            rows.push_back(fentest::At32(kState + kLsTarget, 5));
        } else if (c.result != 0) {
            rows = {fentest::At32(kState + kLsTarget, 0), fentest::At32(kStatus + kStatusLastError, c.result)};
        } else if (c.target == 5 && c.kind == 7) {
            rows.push_back(fentest::At16(kState + kLsOwnSlot, c.slot));
            if (c.targetAfter != c.target) rows.push_back(fentest::At32(kState + kLsTarget, c.targetAfter));
        } else if (c.target == 5 && c.kind == 9) {
            rows = {fentest::At32(kState + kLsTarget, 0), fentest::At32(kStatus + kStatusDisconnect, 1)};
        } else if (c.target == 5 && c.kind != 6 && c.kind != 8 && c.kind != 26) {
            rows = {fentest::At32(kState + kLsTarget, 0), fentest::At32(kState + kLsState, kLinkBusy)};
        }
        if (!c.calls.empty() && c.calls.back() == kReset) rows.push_back(fentest::At32(kState + kLsState, kLinkBusy));
        ExpectLink(rows);
        EXPECT_EQ(Target(), c.targetAfter);
        EXPECT_EQ(State(), c.stateAfter);
        EXPECT_EQ(Peek32(kStatus + kStatusLastError), c.error ? c.error : 0xA5A50000u);
        EXPECT_EQ(Peek32(kStatus + kStatusDisconnect), c.disconnect ? 1u : 0x5A5A0000u);
        if (c.result == 0 && c.kind == 7 && c.target == 5) {
            EXPECT_EQ(Peek16(kState + kLsOwnSlot), c.slot);
        }
    }
    onRestart = {};
}

TEST_F(Ov1LinkEventsTest, ExchangeEventStartsSharingWithTheMemberMaskAndRunsTheLink) {
    // The real ring on an area of its own: a child registers the peer port
    // routine and waits; the host registers its own and sends its first
    // block (two with double buffering) to the present stations.
    constexpr u32 kRing = 0x02364000, kPresent = 0x000E;
    Through(kSharing, &DrvCmdSequenceA);
    ov00test::PlantSharedDataRing(*nds, 0x00AB);
    Plant32(kState + kLsShare1, kRing);
    u32 station = 0;
    onRestart = [&] {
        Put16(kDrvStaging + ov00::kDsLinkWord, station);
        Plant32(kDrvStaging + ov00::kDsPeerMask, kPresent);
        Put16(kDrvStatus + ov00::kDstPeerBitmap, kPresent);
    };
    struct Case {
        u32 children, mode, target, station, mask, flag;
    } cases[] = {
        {0, 0, kLinkChild, 1, 0x0001, 1},
        {1, 1, kLinkChild, 1, 0x0003, 1},
        {15, 2, kLinkChild, 3, 0xFFFF, 0},
        {3, 7, kLinkChild, 2, 0x000F, 0},
        {31, 0, kLinkChild, 1, 0xFFFF, 1},
        {40, 0, kLinkChild, 1, 0xFFFF, 1},
        {3, 0, kLinkHost, 0, 0x000F, 1},
        {1, 2, kLinkHost, 0, 0x0003, 0},
        {3, 0x0100, kLinkHost, 0, 0x000F, 0},
        {0x100, 0, kLinkChild, 1, 0xFFFF, 1},  // a child count past a byte: every member
        {0xFFFF, 0, kLinkChild, 1, 0xFFFF, 1}, // unsigned: one more than 0xFFFF is no wrap to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.children << " mode " << c.mode << " station " << c.station);
        station = c.station;
        Plant32(kState + kLsSharing, 0x10000); // a whole word: set in its upper half only
        // Old words under both flags, so each store of 1 shows whole.
        Plant32(kState + kLsSharingOn, 0xA5A50000);
        Plant32(kState + kLsSendReady, 0x5A5A0000);
        Put16(kState + kLsSharingMode, c.mode);
        Put16(kConfig + kCfgChildren, c.children);
        Put16(kConfig + kCfgChildren + 2, 0x5A5A); // the template's halfword after the count is not it
        Put16(kConfig + kCfgChildSendSize, 24);
        // Beside the halfwords: the host's size (a word load of the child's rotates it in) and the mode's
        // upper neighbour.
        Put16(kConfig + kCfgHostSendSize, 0x0200);
        Put16(kState + kLsSharingMode + 2, 0x0100);
        Fill(kRing, 2080, 0xEE);
        const u32 record = Event(0, 10);
        EXPECT_EQ(Complete(Ov1OnExchangeEvent_routine, record, kLinkBusy, c.target, DriverFor(V{kSharing})),
                  V{kSharing});
        const fentest::Call share = CallsTo(kSharing).at(0);
        EXPECT_EQ(share.r0, kRing);
        EXPECT_EQ(share.r1, kSharingPort);
        EXPECT_EQ(share.r2, c.mask);
        EXPECT_EQ(share.r3, 24u);
        EXPECT_EQ(share.stack[0], c.flag);
        // (buffer, port, member mask; send size, flag)
        ExpectCallsTo(kSharing, {{kRing, kSharingPort, c.mask, 24, c.flag}});
        // The ring runs on port 12 for the own station and the members.
        EXPECT_EQ(Peek16(kRing + kRingState), 1u);
        EXPECT_EQ(Peek16(kRing + kRingPort), kSharingPort);
        EXPECT_EQ(Peek16(kRing + kRingMask), (1u << c.station | c.mask) & 0xFFFF);
        EXPECT_EQ(Peek16(kRing + kRingRecord), 24u);
        EXPECT_EQ(Peek16(kRing + kRingDouble), c.flag);
        const bool host = c.target == kLinkHost;
        EXPECT_EQ(Peek32(kDrvStaging + ov00::kDsPortCallbacks + 4 * kSharingPort),
                  host ? DrvSeqHostPortRoutine_routine.address : DrvSeqPeerPortRoutine_routine.address);
        EXPECT_EQ(Peek32(kDrvStaging + ov00::kDsPortArgs + 4 * kSharingPort), kRing);
        const std::vector<u32> blocks = Arm7Received();
        ASSERT_EQ(blocks.size(), host ? 1 + c.flag : 0u);
        for (u32 i = 0; i < blocks.size(); i++) {
            EXPECT_EQ(Peek16(blocks[i] + ov00::kDrCommand), 15u);
            const u32 members = static_cast<u32>(std::popcount(c.mask));
            EXPECT_EQ(RequestWords(blocks[i], 7), (V{kRing + 512 * i, 24 * members + 4, c.mask & kPresent,
                                                     kSharingPort, 1, DrvSeqSendDone_routine.address, kRing}))
                << "block " << i << ": each member's record behind the 4-byte head";
        }
        EXPECT_EQ(Peek32(kState + kLsSharingOn), 1u);
        EXPECT_EQ(Peek32(kState + kLsSendReady), 1u);
        EXPECT_EQ(State(), c.target);
        ASSERT_EQ(CallsTo(kEventHandler).size(), 1u);
        EXPECT_EQ(CallsTo(kEventHandler)[0].r0, record);
        ExpectCallsTo(kEventHandler, {{record}});
    }
    // A driver not yet exchanging (state 2) refuses the ring: the link resets
    // towards stopped and tells nobody. The child send size past a byte and
    // its sign bit is handed over whole, unsigned, all the same.
    Plant32(kState + kLsSharingOn, 0);
    Put16(kConfig + kCfgChildSendSize, 0x8108);
    EXPECT_EQ(
        Complete(Ov1OnExchangeEvent_routine, Event(0, 10), kLinkBusy, kLinkHost, DriverFor(V{kSharing, kReset})),
        (V{kSharing, kReset}));
    ExpectCallsTo(kSharing, {{kRing, kSharingPort, 0xFFFF, 0x8108, 1}});
    EXPECT_EQ(Target(), kLinkStopped);
    EXPECT_EQ(Peek32(kState + kLsSharingOn), 0u);
    EXPECT_EQ(Count(kEventHandler), 0u);
}

TEST_F(Ov1LinkEventsTest, ExchangeEventToleratesSomeCodesAndIgnoresOtherKinds) {
    struct Case {
        u32 result, kind, target;
        V calls;
        u32 state, targetAfter;
    } cases[] = {
        {9, 10, 4, {}, kLinkBusy, 4},
        {13, 10, 4, {}, kLinkBusy, 4},
        {15, 0, 4, {}, kLinkBusy, 4},
        {5, 10, 4, {kReset}, kLinkBusy, 0},
        {0, 11, 4, {}, kLinkBusy, 4},
        {0, 12, 5, {}, kLinkBusy, 5},
        {0, 10, 0, {kReset}, kLinkBusy, 0},
        {0, 10, 1, {kReset}, kLinkBusy, 1},
        {0, 10, 3, {}, kLinkBusy, 3},
        {0, 10, 4, {}, kLinkHost, 4},
        // Codes and kinds are halfwords: 9 and 10 in the low byte alone are neither.
        {0x0109, 10, 4, {kReset}, kLinkBusy, 0},
        {0, 0x010A, 4, {}, kLinkBusy, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.result << " kind " << c.kind << " target " << c.target);
        Plant32(kState + kLsSharing, 0);
        EXPECT_EQ(
            Complete(Ov1OnExchangeEvent_routine, Event(c.result, c.kind), kLinkBusy, c.target, DriverFor(c.calls)),
            c.calls);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Target(), c.targetAfter);
    }
    // A failure marks the link busy itself: seen where the reset ends at sharing that will not end.
    onRestart = [&] {
        Plant32(kState + kLsSharingOn, 1);
        Put16(kShare1At + kRingMask, 0);
    };
    Plant32(kState + kLsSharing, 0);
    EXPECT_EQ(Complete(Ov1OnExchangeEvent_routine, Event(5, 10), kLinkHost, 4, DriverFor(V{})), V{});
    ExpectLink({fentest::At32(kState + kLsTarget, 0), fentest::At32(kState + kLsState, kLinkBusy)});
    onRestart = {};
}

TEST_F(Ov1LinkEventsTest, SendAndCommand33CompletionsTellTheApplication) {
    Plant32(kState + kLsSendReady, 0xA5A50000); // an old word: the flag is stored whole
    const u32 sent = Event(9);
    Complete(Ov1OnSendDone_routine, sent, kLinkHost, kLinkHost);
    EXPECT_EQ(Peek32(kState + kLsSendReady), 1u) << "even after a failed send";
    ASSERT_EQ(Count(kEventHandler), 1u);
    EXPECT_EQ(CallsTo(kEventHandler)[0].r0, sent) << "the completed record";
    EXPECT_EQ(Complete(Ov1OnCmd33Done_routine, Event(0), kLinkHost, kLinkHost, DriverFor(V{})), V{});
    EXPECT_EQ(Count(kEventHandler), 1u);
    EXPECT_EQ(Complete(Ov1OnCmd33Done_routine, Event(0x0100), kLinkHost, kLinkHost, DriverFor(V{kReset})), V{kReset});
    EXPECT_EQ(Count(kEventHandler), 0u);
    EXPECT_EQ(Target(), kLinkStopped);
}

TEST_F(Ov1LinkEventsTest, ReceiveHandsTheHandlerTheSenderTheDataAndItsSize) {
    struct Case {
        u32 result, kind, state;
        bool called;
        u32 slot, data, size;
    } cases[] = {
        {0, 21, kLinkHost, true, 0x8006, 0x02361400, 0x8128},
        {0, 21, kLinkChild, true, 0, 0x02361400, 0x8128},
        {0, 9, kLinkHost, true, 0x8006, 0, 0},
        {0, 9, kLinkChild, true, 0, 0, 0},
        {0, 21, kLinkBusy, false, 0, 0, 0},
        {0, 7, kLinkHost, false, 0, 0, 0},
        {1, 21, kLinkHost, false, 0, 0, 0},
        {0, 21, 0x10004, false, 0, 0, 0},        // the state is a word: a host in its low half alone is none
        {0, 0x0115, kLinkHost, false, 0, 0, 0},  // the kind a halfword: 21 in its low byte alone is no data
        {0x0100, 21, kLinkHost, false, 0, 0, 0}, // so is the result: 0 in its low byte alone fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.result << " kind " << c.kind << " state " << c.state);
        const u32 record = Event(c.result, c.kind);
        Plant32(record + kEvData, 0x02361400);
        Put16(record + kEvSize, 0x8128); // an unsigned halfword
        Put16(record + kEvSlot, 0x8006); // unsigned as well
        Complete(Ov1OnReceive_routine, record, c.state, c.state);
        const auto calls = CallsTo(kRecvHandler);
        ASSERT_EQ(calls.size(), c.called ? 1u : 0u);
        if (c.called) {
            EXPECT_EQ(calls[0].r0, c.slot);
            EXPECT_EQ(calls[0].r1, c.data);
            EXPECT_EQ(calls[0].r2, c.size);
        }
    }
}

TEST_F(Ov1LinkEventsTest, HandlersRunWithInterruptsMasked) {
    bool masked = false;
    Fake(kEventHandler, [&](u32*) { masked = IrqMasked(); });
    Complete(Ov1OnSendDone_routine, Event(0), kLinkHost, kLinkHost);
    EXPECT_TRUE(masked);
    nds->arm9.CPSR |= 0x80;
    Call(Ov1OnSendDone_routine, {Event(0)});
    EXPECT_TRUE(IrqMasked()) << "a mask set before stays set";
}

} // namespace
} // namespace link_events_test
