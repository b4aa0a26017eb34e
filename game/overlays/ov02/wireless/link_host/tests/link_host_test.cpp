// The host start and its chain of completions, the peer and activation
// events, and the sequence-A start and stop, over overlay 0's real driver
// (the ARM7's end answers its request blocks) with doubles of the overlay's
// untranslated wrappers and of the routine behind the stop forwarder's word.
// The ring start of mode 2 stays a double: overlay 2 takes 2 from it as
// accepted, and the real ring start answers 0 when it has started.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov02/tests/wl_link_fixture.h"

namespace link_host_test {
namespace {
using namespace ov02test;

class Ov2WlHostTest : public Ov2WlDriverTest {
protected:
    static constexpr u32 kMixWord = 0x02101D40, kForwardTarget = 0x02390400;
    void SetUp() override {
        Ov2WlDriverTest::SetUp();
        // The host period's words: the mixing word and 2^35 / 20 rounded up.
        Plant32(0x022BF778, kMixWord), Plant32(0x022BF77C, 0x66666667);
        Plant32(0x022C13B4, kForwardTarget);
        SetDriverState(kDriverHost);
    }
    // The driver hosting with peers (state 7).
    static constexpr u32 kDriverHost = 7;
    // A completion's whole effect: the link's state and code, the driver's memory as left.
    std::vector<ChangedBytes> LinkRows(MemoryWatch& watch, u32 state, u32 result) {
        return DriverAsLeft(watch) + std::vector{At32(kLink + kWlState, state), At32(kLink + kWlResult, result)};
    }
};

TEST_F(Ov2WlHostTest, SetupWritesTheHostParametersAndStartsInModes0And4) {
    // Modes 1 and 3, on either side of the starting ones, write the same parameters and only trace.
    for (u32 mode : {0u, 4u, 1u, 3u}) {
        SCOPED_TRACE(mode);
        const bool starts = mode == 0 || mode == 4;
        ForgetCalls();
        traces.clear();
        Fill(kLink, 0x40, 0xEE);
        SetState(kWlReady);
        // The host period: ((mix + 356, the byte sum of the rig's address) x 7)
        // mod 65536 mod 20 + 200 = 207.
        Plant32(kMixWord, static_cast<u32>(-355));
        Ov2Fake(Ov2WlHostStart_routine.address, [this](u32*) {
            EXPECT_EQ(State(), kWlBusy) << "the parameters are complete when the start is issued";
            EXPECT_EQ(Peek16(kLink + kWlHost0E), 1u);
            return 1u;
        });
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2WlHostSetup_routine, {mode, 0x10022, 0x1000B}).r0, starts ? 1u : 0u);
        EXPECT_EQ(Count(Ov2WlHostStart_routine.address), starts ? 1u : 0u);
        const struct {
            u32 offset, value;
        } fields[] = {{kWlHostId, 0x22},         {kWlHost0E, 1},          {kWlHost10, 2},      {kWlHost12, 0},
                      {kWlHostMode0, mode == 0}, {kWlHost16, 0},          {kWlHostHash, 0xCF}, {kWlHostChannel, 0x0B},
                      {kWlHost34, 208},          {kWlHostRecordBytes, 68}};
        // The host's halfwords, the two area sizes, the mode and the busy
        // state; the bytes between are left as they were.
        std::vector<fentest::ChangedBytes> rows = {
            fentest::At32(kLink + kWlAreaSizeA, 384), fentest::At32(kLink + kWlAreaSizeB, 224),
            fentest::At32(kLink + kWlMode, mode), fentest::At32(kLink + kWlState, kWlBusy)};
        for (const auto& fd : fields) rows.push_back(fentest::At16(kLink + fd.offset, fd.value));
        watch.ExpectChanges(rows);
        // The host parameters as halfwords, in their order (a wider store
        // would show only here: the next parameter overwrites its top half).
        std::vector<fentest::BusStore> host, want;
        for (const fentest::BusStore& b : watch.Stores())
            if (b.address >= kLink + kWlHostId && b.address < kLink + kWlHostRecordBytes + 2) host.push_back(b);
        for (u32 i : {0u, 7u, 6u, 8u, 9u, 2u, 5u, 3u, 1u, 4u})
            want.push_back({kLink + fields[i].offset, 2, fields[i].value});
        EXPECT_EQ(host, want);
        std::vector<Trace> named{{0x0234BAD0, 384, 0}, {0x0234BAD4, 224, 0}};
        if (!starts) named.push_back({0x0234BAD8, mode, 0});
        EXPECT_EQ(OtherTraces(), named);
    }
}

TEST_F(Ov2WlHostTest, SetupInAnotherModeStaysBusyAndOutsideReadyStops) {
    SetState(kWlReady);
    Plant32(kMixWord, 0);
    Ov2Fake(Ov2WlHostStart_routine.address, [](u32*) { return 1u; });
    EXPECT_EQ(Call(Ov2WlHostSetup_routine, {2, 1, 6}).r0, 0u);
    EXPECT_EQ(Count(Ov2WlHostStart_routine.address), 0u);
    EXPECT_EQ(State(), kWlBusy);
    EXPECT_EQ(OtherTraces().back(), (Trace{0x0234BAD8, 2, 0}));
    EXPECT_FALSE(Finishes(Ov2WlHostSetup_routine.address, {4, 1, 6}));
}

TEST_F(Ov2WlHostTest, StartAndDataSetCompletionsContinueTheChain) {
    // Ov2WlDataSet and Ov2WlOpen answer 1 when their command was taken, else 0.
    const struct {
        bool viaB, dataSet;
        u32 code, source, answer, calls, state, result;
    } cases[] = {
        {false, false, 0, 0, 1, Ov2WlOpen_routine.address, kWlBusy, 0},
        {false, false, 0, 0x02345000, 1, Ov2WlDataSet_routine.address, kWlBusy, 0},
        {false, false, 0, 0, 0, Ov2WlOpen_routine.address, kWlFailed, 0},
        {false, false, 0x8031, 0, 1, 0, kWlFailed, 0x8031},
        {true, false, 0, 0x02345000, 0, Ov2WlDataSet_routine.address, kWlFailed, 0},
        {true, false, 0x8032, 0, 1, 0, kWlFailed, 0x8032},
        {false, true, 0, 0x02345000, 1, Ov2WlOpen_routine.address, kWlBusy, 0},
        {false, true, 0, 0, 0, Ov2WlOpen_routine.address, kWlFailed, 0},
        {false, true, 0x8033, 0, 1, 0, kWlFailed, 0x8033},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.viaB << c.dataSet << " code " << c.code << " source " << c.source);
        ForgetCalls();
        SetState(kWlBusy);
        Plant32(kLink + kWlResult, 0);
        Plant32(kLink + kWlDataSource, c.source);
        for (u32 a : {Ov2WlOpen_routine.address, Ov2WlDataSet_routine.address})
            Ov2Fake(a, [&](u32*) { return c.answer; });
        const u32 event = Event(c.code);
        MemoryWatch watch = WatchMemory();
        if (c.dataSet)
            Call(Ov2WlDataSetDone_routine, {event});
        else if (c.viaB) {
            ExpectsConvention(Convention::MovesSp(), "the entry pops the r3 and lr its caller pushed");
            CallWith(Ov2WlStartDoneB_routine.address, {event}, {0x3333, fentest::kTestReturn});
            EXPECT_EQ(Reg(13), callSp + 8) << "SP above the caller's two words";
        } else
            Call(Ov2WlStartDone_routine, {event});
        watch.ExpectChanges(LinkRows(watch, c.state, c.result));
        for (u32 a : {Ov2WlOpen_routine.address, Ov2WlDataSet_routine.address})
            EXPECT_EQ(Count(a), a == c.calls ? 1u : 0u);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Result(), c.result);
    }
}

TEST_F(Ov2WlHostTest, PeerEventsActivateAndKeepThePeerMask) {
    constexpr u32 kFilter = 0x02101D00;
    // The drop (command 13) of a refused peer: the driver takes it while the
    // peer is in its station bitmap, else refuses with 7.
    const struct {
        u32 result, code, peer, filterAnswer; // filterAnswer 2: no filter installed
        u32 bitmap, mask, state;
        bool activates, refuses;
        u32 errorResult;
    } cases[] = {
        {0, 7, 3, 2, 0x08, 0x000B, kWlExchanging, false, false, 0},       // join, no filter
        {0, 7, 3, 1, 0x08, 0x000B, kWlExchanging, false, false, 0},       // the filter accepts
        {0, 7, 3, 0, 0x08, 0x0003, kWlExchanging, false, true, 0},        // the filter refuses
        {0, 7, 3, 0, 0x10, 0x0003, kWlFailed, false, false, 7},           // ... and the drop is refused
        {0, 7, 15, 2, 0x08, 0x8003, kWlExchanging, false, false, 0},      // index 15: the mask's top bit
        {0, 7, 16, 2, 0x08, 0x0003, kWlExchanging, false, false, 0},      // index 16: no bit
        {0, 9, 1, 2, 0x08, 0x0001, kWlExchanging, false, false, 0},       // leave
        {0, 9, 20, 2, 0x08, 0x0003, kWlExchanging, false, false, 0},      // leave of index 20: no bit
        {0, 0, 0, 2, 0x08, 0x0003, kWlExchanging, true, false, 0},        // opened: activate
        {0, 2, 0, 2, 0x08, 0x0003, kWlExchanging, false, false, 0},       // nothing
        {0, 5, 0, 2, 0x08, 0x0003, kWlExchanging, false, false, 0},       // traced only
        {0x8041, 7, 3, 2, 0x08, 0x0003, kWlFailed, false, false, 0x8041}, // a failing event
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " peer " << c.peer << " filter " << c.filterAnswer);
        ForgetCalls();
        traces.clear();
        SetState(kWlExchanging);
        Plant32(kLink + kWlResult, 0);
        Put16(kLink + kWlPeerMask, 0x0003);
        Plant32(kLink + kWlPeerFilter, c.filterAnswer == 2 ? 0 : kFilter);
        Ov2Fake(kFilter, [&](u32* r) {
            EXPECT_EQ(r[0], kEvent);
            return c.filterAnswer;
        });
        Put16(StatusBlock() + ov00::kDstPeerBitmap, c.bitmap);
        Ov2Fake(Ov2WlActivate_routine.address, [](u32*) { return 1u; });
        const u32 event = Event(c.result, 0, c.code, 0, c.peer);
        {
            // The peer mask a halfword; the state and code.
            MemoryWatch watch = WatchMemory();
            Call(Ov2WlPeerEvent_routine, {event});
            watch.ExpectChanges(LinkRows(watch, c.state, c.errorResult) +
                                std::vector{At16(kLink + kWlPeerMask, c.mask)});
        }
        EXPECT_EQ(Count(Ov2WlActivate_routine.address), c.activates ? 1u : 0u);
        std::vector<u32> drops;
        EXPECT_EQ(SentAndAnswered(13, &drops), c.refuses ? 1u : 0u);
        if (c.refuses) {
            EXPECT_EQ(CallbackOf(13), 0u) << "no completion routine";
            EXPECT_EQ(drops, std::vector<u32>{1u << c.peer});
        }
        if (c.result == 0 && c.code != 0 && c.code != 2) {
            const u32 text = c.code == 7 ? 0x0234AF80 : c.code == 9 ? 0x0234AF84 : 0x0234AF88;
            EXPECT_EQ(OtherTraces(), (std::vector<Trace>{{text, c.code == 5 ? 5 : c.peer, 0}}));
        }
    }
}

TEST_F(Ov2WlHostTest, RefusedActivationFailsTheLink) {
    SetState(kWlBusy);
    Ov2Fake(Ov2WlActivate_routine.address, [](u32*) { return 0u; });
    const u32 event = Event(0, 0, 0);
    CallChanging(Ov2WlPeerEvent_routine, {event}, {At32(kLink + kWlState, kWlFailed)});
}

// Mode 4 starts the exchange ring on the real driver (0 when started, 3 while
// the driver is not linked, state 9 or 10); mode 2's ring start is a double
// answering as overlay 2 expects it.
TEST_F(Ov2WlHostTest, ActivationEventsByMode) {
    constexpr u32 kRingPort = 2070, kRingRecord = 2064, kRingState = 2076;
    const struct {
        u32 code, mode, state, answer, driverState, finalState, result;
        bool sequenceA, ringStarts;
    } cases[] = {
        {10, 2, kWlActive, kWlAccepted, 9, kWlSequenceA, 0, true, false},
        {10, 2, kWlActive, 3, 9, kWlFailed, 3, true, false},
        {10, 2, kWlSequenceA, 0, 9, kWlSequenceA, 0, false, false},
        {10, 2, kWlBusy, 0, 9, kWlActive, 0, false, false},
        {10, 4, kWlActive, 0, 9, kWlExchanging, 0, false, true},
        {10, 4, kWlActive, 0, kDriverHost, kWlFailed, 3, false, false},
        {10, 1, kWlBusy, 0, 9, kWlActive, 0, false, false},
        {11, 4, kWlBusy, 0, 9, kWlBusy, 0, false, false},
        {12, 4, kWlBusy, 0, 9, kWlBusy, 0, false, false},
        // The mode and the state are whole words: past a halfword they are neither mode 2 nor active.
        {10, 0x10002, kWlActive, 0, 9, kWlActive, 0, false, false},
        {10, 2, 0x10000 | kWlActive, 0, 9, kWlActive, 0, false, false},
    };
    // The real sequence start of the driver, recorded.
    Through(DrvCmdSequenceA_routine.address, &DrvCmdSequenceA);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " mode " << c.mode << " state " << c.state);
        ForgetCalls();
        traces.clear();
        SetState(c.state);
        SetDriverState(c.driverState);
        Plant32(kLink + kWlMode, c.mode);
        Plant32(kLink + kWlResult, 0);
        Fill(kLink + kWlExchangeA, 2080, 0xEE);
        Fake(DrvCmdSequenceAStart_routine.address, [&](u32* r) {
            EXPECT_EQ(r[0], kLink + kWlExchangeC);
            EXPECT_EQ(r[1], 13u);
            return c.answer;
        });
        const u32 event = Event(0, c.code);
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlActiveEvent_routine, {event});
        // The link's state and result; the ring on the exchange area (below) and the driver's own
        // memory as their routines left them.
        watch.ExpectChanges(DriverAsLeft(watch) +
                            watch.AsLeftWithin({{kLink + kWlExchangeA, kLink + kWlExchangeA + 2080}}) +
                            std::vector{At32(kLink + kWlState, c.finalState), At32(kLink + kWlResult, c.result)});
        EXPECT_EQ(Count(DrvCmdSequenceAStart_routine.address), c.sequenceA ? 1u : 0u);
        // Mode 4: the exchange area, port 13, seven slots of 68-byte records, one stack word of 1.
        if (c.code == 10 && c.mode == 4)
            ExpectCallsTo(DrvCmdSequenceA_routine, {{kLink + kWlExchangeA, 13, 7, 68, 1}});
        else
            ExpectCallsTo(DrvCmdSequenceA_routine, {});
        // The ring on the exchange area: port 13, 68-byte records, running.
        const u32 ring = kLink + kWlExchangeA;
        EXPECT_EQ(Peek16(ring + kRingPort), c.ringStarts ? 13u : 0xEEEEu);
        if (c.ringStarts) {
            EXPECT_EQ(Peek16(ring + kRingRecord), 68u);
            EXPECT_EQ(Peek16(ring + kRingState), 1u);
        }
        if (c.code == 12) {
            EXPECT_EQ(OtherTraces(), (std::vector<Trace>{{0x0234B14C, 12, 0}}));
        }
        if (c.sequenceA && c.answer != kWlAccepted) {
            EXPECT_EQ(OtherTraces().size(), 1u);
        }
        SentAndAnswered(15);
    }
    // A failed event: the state failed, its result kept.
    SetState(kWlActive);
    CallChanging(Ov2WlActiveEvent_routine, {Event(0x8051, 10)},
                 {At32(kLink + kWlState, kWlFailed), At32(kLink + kWlResult, 0x8051)});
}

TEST_F(Ov2WlHostTest, CompletionsThatGoOnWithCommand9OrTheDisconnect) {
    // The reset (command 1) is taken by the active driver.
    // Ov2WlCmd9 and Ov2WlDisconnect answer 1 when their command was taken, else 0.
    const struct {
        const fen::Routine* handler;
        u32 code, answer, next, state, result;
        bool resets, stops;
    } cases[] = {
        {&Ov2WlThenCmd9_routine, 0, 1, Ov2WlCmd9_routine.address, kWlSequenceA, 0, false, false},
        {&Ov2WlThenCmd9_routine, 0, 0, Ov2WlCmd9_routine.address, kWlBusy, 0, true, false},
        {&Ov2WlThenCmd9_routine, 0x8012, 1, 0, kWlBusy, 0x8012, true, false},
        {&Ov2WlThenDisconnect_routine, 0, 1, Ov2WlDisconnect_routine.address, kWlSequenceA, 0, false, false},
        {&Ov2WlThenDisconnect_routine, 0, 0, Ov2WlDisconnect_routine.address, kWlFailed, 0, false, false},
        {&Ov2WlThenDisconnect_routine, 0x8013, 1, 0, kWlBusy, 0x8013, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.handler->address << " code " << c.code);
        ForgetCalls();
        traces.clear();
        SetState(kWlSequenceA);
        Plant32(kLink + kWlResult, 0);
        for (u32 a : {Ov2WlCmd9_routine.address, Ov2WlDisconnect_routine.address})
            Ov2Fake(a, [&](u32*) { return c.answer; });
        Plant32(kLink + kWlMode, 6); // a stop from state 6 in mode 6 only makes the link busy
        const u32 event = Event(c.code);
        {
            MemoryWatch watch = WatchMemory();
            Call(*c.handler, {event});
            watch.ExpectChanges(LinkRows(watch, c.state, c.result));
        }
        for (u32 a : {Ov2WlCmd9_routine.address, Ov2WlDisconnect_routine.address})
            EXPECT_EQ(Count(a), a == c.next ? 1u : 0u);
        const auto other = OtherTraces();
        EXPECT_EQ(std::count(other.begin(), other.end(), Trace{0x0234BCE0, kWlSequenceA, 0}), c.stops ? 1 : 0)
            << "the link is stopped from its state";
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Result(), c.result);
        if (c.next == Ov2WlCmd9_routine.address && c.answer == 0) {
            EXPECT_EQ(OtherTraces(), (std::vector<Trace>{{0x0234B23C, 0, 0}}));
        }
        EXPECT_EQ(SentAndAnswered(1), c.resets ? 1u : 0u);
        if (c.resets) {
            EXPECT_EQ(State(), kWlReady) << "once the reset completes";
        }
    }
}

TEST_F(Ov2WlHostTest, SequenceAStopOnlyWhileItRunsInItsConditionalForm) {
    const struct {
        const fen::Routine* routine;
        u32 state, answer, result, finalState, r0;
        bool issues;
    } cases[] = {
        {&Ov2WlForwardF_routine, kWlActive, kWlAccepted, 0, kWlActive, 1, true},
        {&Ov2WlForwardF_routine, kWlActive, 3, 3, kWlActive, 0, true},
        {&Ov2WlForwardFIf6_routine, kWlSequenceA, kWlAccepted, 0, kWlBusy, 1, true},
        {&Ov2WlForwardFIf6_routine, kWlSequenceA, 7, 7, kWlBusy, 0, true},
        {&Ov2WlForwardFIf6_routine, kWlActive, kWlAccepted, 0, kWlActive, 0, false},
        {&Ov2WlSequenceAStart_routine, kWlActive, kWlAccepted, 0, kWlSequenceA, 1, false},
        {&Ov2WlSequenceAStart_routine, kWlActive, 8, 8, kWlSequenceA, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address << " state " << c.state);
        ForgetCalls();
        SetState(c.state);
        Plant32(kLink + kWlResult, 0x55);
        // The routine behind the forwarder's word (the forwarder itself is real).
        Fake(kForwardTarget, [&](u32*) { return c.answer; });
        Fake(DrvCmdSequenceAStart_routine.address, [&](u32*) { return c.answer; });
        const bool sequence = c.routine == &Ov2WlSequenceAStart_routine;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*c.routine, {}).r0, c.r0);
        // The command on the link's exchange record (the sequence start's with 13).
        ExpectCallsTo(kForwardTarget, c.issues ? std::vector<fentest::ArgList>{{kLink + kWlExchangeC}}
                                               : std::vector<fentest::ArgList>{});
        ExpectCallsTo(DrvCmdSequenceAStart_routine, sequence
                                                        ? std::vector<fentest::ArgList>{{kLink + kWlExchangeC, 13}}
                                                        : std::vector<fentest::ArgList>{});
        // The state where it ends elsewhere, a refusal's code as the result.
        std::vector<fentest::ChangedBytes> rows;
        if (c.finalState != c.state) rows.push_back(fentest::At32(kLink + kWlState, c.finalState));
        if (c.result != 0) rows.push_back(fentest::At32(kLink + kWlResult, c.result));
        watch.ExpectChanges(rows);
    }
}

} // namespace
} // namespace link_host_test
