// The link record's state hub, the driver open, reset, stop and close, over
// overlay 0's real driver: the commands go out as request blocks, and the
// ARM7's end answers them afterwards through the real reply handler, which
// runs the completion the wrapper registered. The stop commands of modes 0,
// 1, 4 and 5 (untranslated overlay-2 wrappers) and the routine behind the
// stop forwarder's word (a value of overlay 0's image) are doubles.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov02/tests/wl_link_fixture.h"

namespace link_record_test {
namespace {
using namespace ov02test;

class Ov2WlLinkRecordTest : public Ov2WlDriverTest {
protected:
    // The driver's states: down-ready (0), open (1), active (2).
    static constexpr u32 kDriverOpen = 1, kDriverActive = 2;
    void SetUp() override {
        Ov2WlDriverTest::SetUp();
        SetDriverState(kDriverActive);
    }
    // The one request sent since the last look carries `command`; the ARM7
    // answers it with `result`.
    void Complete(u32 command, u32 result) {
        const std::vector<u32> blocks = Requests();
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(Command(blocks[0]), command);
        Answer(blocks[0], result);
    }
    // What the link's own set-up stores besides the state and the code: the counters and host
    // words cleared, this console alone in the peer mask.
    static std::vector<ChangedBytes> InitRows(u32 state, u32 result) {
        return {At32(kLink + kWlAreaSizeA, 0),
                At32(kLink + kWlAreaSizeB, 0),
                At32(kLink + kWlWord48, 0),
                At16(kLink + kWlHalf50, 0),
                At16(kLink + kWlPeerMask, 1),
                At32(kLink + kWlResult, result),
                At32(kLink + 0, 0),
                At16(kLink + 4, 0),
                At32(kLink + kWlPeerFilter, 0),
                At32(kLink + kWlState, state)};
    }
    std::vector<ChangedBytes> LinkRows(u32 state) { return {At32(kLink + kWlState, state)}; }
    std::vector<ChangedBytes> LinkRows(u32 state, u32 result) {
        return {At32(kLink + kWlState, state), At32(kLink + kWlResult, result)};
    }
};

TEST_F(Ov2WlLinkRecordTest, ResultIsKeptOnceTheLinkHasFailed) {
    const struct {
        u32 state;
        bool stored;
    } cases[] = {{0, true}, {1, true}, {3, true}, {8, true}, {9, false}, {10, false}, {11, true}, {0xFFFFFFFF, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        SetState(c.state);
        Plant32(kLink + kWlResult, 0x77777777);
        fentest::MemoryWatch watch = WatchMemory();
        const auto out = Call(Ov2WlSetResult_routine, {0x1234});
        watch.ExpectStores(c.stored ? std::vector<fentest::BusStore>{{kLink + kWlResult, 4, 0x1234}}
                                    : std::vector<fentest::BusStore>{});
        EXPECT_EQ(out.r0, 0x1234u) << "r0 unchanged";
    }
}

TEST_F(Ov2WlLinkRecordTest, StateChangesTraceTheOldAndTheNewName) {
    SetState(1);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov2WlSetState_routine, {9});
        watch.ExpectStores({{kLink + kWlState, 4, 9}});
    }
    EXPECT_EQ(traces, (std::vector<Trace>{{0x0234AC44, StateName(1), 0}, {0x0234AC48, StateName(9), 0}}));
    traces.clear();
    Plant32(kAnchor + kWlAnchorTrace, 0);
    Call(Ov2WlSetState_routine, {3});
    EXPECT_EQ(State(), 3u);
    EXPECT_TRUE(traces.empty()) << "no trace routine, no call";
}

TEST_F(Ov2WlLinkRecordTest, InitClearsTheRecordAndOpensTheDriverToReady) {
    StopDriver();
    for (u32 field : {kWlAreaSizeA, kWlAreaSizeB, kWlWord48, kWlResult, 0u, kWlPeerFilter})
        Plant32(kLink + field, ~0u);
    Put16(kLink + 4, 0xFFFF), Put16(kLink + kWlHalf50, 0xFFFF), Put16(kLink + kWlPeerMask, 0xFFFF);
    Plant32(kLink + kWlUserWord, 0xAB);
    {
        // The user word stays; the driver runs on the link's work area.
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2WlLinkInit_routine, {}).r0, 1u);
        watch.ExpectChanges(InitRows(kWlBusy, 0) + DriverAsLeft(watch, kLink + kWlDriverWork));
    }
    // The driver runs on the link's work area, command 0 pending with the open's completion.
    EXPECT_EQ(Staging(), kLink + kWlDriverWork);
    EXPECT_EQ(CallbackOf(0), Ov2WlDriverOpenDone_routine.address);
    EXPECT_EQ(State(), kWlBusy);
    const std::vector<u32> blocks = Requests();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(Command(blocks[0]), 0u);
    EXPECT_EQ(Param(blocks[0], 0), Peek32(Staging() + ov00::kDsRegionA));
    EXPECT_EQ(Param(blocks[0], 3), 0u) << "mode word 0";
    SetDriverState(kDriverOpen);
    Answer(blocks[0], 0);
    EXPECT_EQ(Peek32(Staging() + ov00::kDsIndicationCb), Ov2WlDriverEvent_routine.address);
    EXPECT_EQ(StatesSet(), (std::vector<u32>{3, 1}));
}

TEST_F(Ov2WlLinkRecordTest, RefusedOpenFailsTheLinkWithTheAnswer) {
    // The interface is started already: the driver refuses with 3.
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2WlLinkInit_routine, {}).r0, 0u);
    watch.ExpectChanges(InitRows(kWlFailedOpen, 3) + DriverAsLeft(watch));
    EXPECT_TRUE(Requests().empty());
}

TEST_F(Ov2WlLinkRecordTest, OpenCompletionRegistersTheEventRoutineOrFails) {
    const struct {
        const char* what;
        u32 code;
        bool driverUp;
        u32 state, result;
        bool registers;
    } cases[] = {
        {"opened", 0, true, kWlReady, 0x55555555, true},
        {"a failed open", 6, true, kWlFailedOpen, 6, false},
        // The driver is not up for the event routine: its refusal is the code.
        {"the driver went down", 0, false, kWlFailedOpen, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.driverUp) StopDriver();
        if (c.driverUp) Plant32(Staging() + ov00::kDsIndicationCb, 0);
        SetState(kWlBusy);
        Plant32(kLink + kWlResult, 0x55555555);
        const u32 event = Event(c.code);
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlDriverOpenDone_routine, {event});
        watch.ExpectChanges(LinkRows(c.state, c.result) + DriverAsLeft(watch));
        if (c.driverUp) {
            EXPECT_EQ(Peek32(Staging() + ov00::kDsIndicationCb), c.registers ? Ov2WlDriverEvent_routine.address : 0u);
        }
    }
}

TEST_F(Ov2WlLinkRecordTest, DriverLostEventStopsTheSystem) {
    SetState(kWlExchanging);
    const u32 other = Event(7);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov2WlDriverEvent_routine, {other});
        watch.ExpectUnchanged(); // other codes change nothing
    }
    EXPECT_FALSE(Finishes(Ov2WlDriverEvent_routine.address, {Event(8)}));
    EXPECT_EQ(State(), kWlFailed);
}

TEST_F(Ov2WlLinkRecordTest, ResetKeepsTheFirstFailureCode) {
    // A reset whose completion fails: the code, then state 9.
    SetState(kWlActive);
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlReset_routine, {});
        watch.ExpectChanges(LinkRows(kWlBusy) + DriverAsLeft(watch));
    }
    EXPECT_EQ(CallbackOf(1), Ov2WlResetDone_routine.address);
    Complete(1, 0x21);
    EXPECT_EQ(Result(), 0x21u);
    EXPECT_EQ(State(), kWlFailed);
    // A second failure does not replace it.
    const u32 second = Event(0x22);
    CallChanging(Ov2WlResetDone_routine, {second}, LinkRows(kWlFailed));
    // A reset leaves the failed state first (3), so a refused reset's answer
    // is the code now: the driver, only open, refuses with 3.
    SetDriverState(kDriverOpen);
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlReset_routine, {});
        watch.ExpectChanges(LinkRows(kWlFailedOpen, 3) + DriverAsLeft(watch));
    }
    EXPECT_EQ(StatesSet().back(), kWlFailedOpen);
    // The command on its own records the refusal and sets no failure state.
    Plant32(kLink + kWlResult, 0);
    SetState(kWlReady);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2WlResetCmd_routine, {}).r0, 0u);
        watch.ExpectChanges(LinkRows(kWlBusy, 3) + DriverAsLeft(watch));
    }
    EXPECT_TRUE(Requests().empty());
    // A successful reset ends ready once the driver has answered.
    SetDriverState(kDriverActive);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2WlResetCmd_routine, {}).r0, 1u);
        watch.ExpectChanges(LinkRows(kWlBusy) + DriverAsLeft(watch));
    }
    Complete(1, 0);
    EXPECT_EQ(State(), kWlReady);
}

TEST_F(Ov2WlLinkRecordTest, StopUsesTheModesCommandFromTheActiveStates) {
    const u32 cmd16A = Ov2WlCmd16A_routine.address, cmd16B = Ov2WlCmd16B_routine.address;
    // The routine behind DrvForwardF's word, at a test address.
    const u32 forwardTarget = 0x02390400;
    Plant32(0x022C13B4, forwardTarget);
    const struct {
        u32 state, mode, stopAnswer;
        u32 stopCommand; // 0: none
        bool resets;
        u32 finalState;
    } cases[] = {
        {kWlReady, 0, 1, 0, false, kWlReady},
        {kWlMeasured, 0, 1, 0, true, kWlBusy},
        {kWlBusy, 0, 1, 0, true, kWlBusy}, // just below the active states: no stop command either
        {kWlFailed, 4, 1, 0, true, kWlBusy},
        {kWlExchanging, 6, 1, 0, false, kWlBusy},
        {kWlActive, 0, 1, cmd16A, false, kWlBusy},
        {kWlExchanging, 4, 0, cmd16A, true, kWlBusy},
        {kWlSequenceA, 1, 1, cmd16B, false, kWlBusy},
        {kWlActive, 5, 1, cmd16B, false, kWlBusy},
        {kWlSequenceA, 2, kWlAccepted, forwardTarget, false, kWlBusy},
        {kWlSequenceA, 2, 5, forwardTarget, true, kWlBusy},
        {kWlSequenceA, 3, kWlAccepted, 0, true, kWlBusy}, // busy by then: mode 3's stop issues nothing
        // The state and the mode are whole words: past a halfword neither is ready nor mode 0.
        {0x10000 | kWlReady, 0, 1, 0, true, kWlBusy},
        {kWlActive, 0x10000, 1, 0, false, kWlBusy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " mode " << c.mode);
        ForgetCalls();
        traces.clear();
        SetState(c.state);
        Plant32(kLink + kWlMode, c.mode);
        // The stop wrappers answer 1 when their command was taken.
        Ov2Fake(cmd16A, [&](u32*) { return c.stopAnswer; });
        Ov2Fake(cmd16B, [&](u32*) { return c.stopAnswer; });
        Fake(forwardTarget, [&](u32* r) {
            EXPECT_EQ(r[0], kLink + kWlExchangeC);
            return c.stopAnswer;
        });
        {
            // From ready nothing is stored at all.
            MemoryWatch watch = WatchMemory();
            Call(Ov2WlLinkStop_routine, {});
            // Mode 2's refused stop records the driver's answer.
            const bool refused = c.mode == 2 && c.stopAnswer != kWlAccepted;
            watch.ExpectChanges(c.state == kWlReady ? std::vector<ChangedBytes>{}
                                : refused           ? LinkRows(c.finalState, c.stopAnswer) + DriverAsLeft(watch)
                                                    : LinkRows(c.finalState) + DriverAsLeft(watch));
        }
        for (u32 a : {cmd16A, cmd16B, forwardTarget})
            EXPECT_EQ(Count(a), a == c.stopCommand ? 1u : 0u) << std::hex << a;
        EXPECT_EQ(State(), c.finalState);
        const auto other = OtherTraces();
        ASSERT_FALSE(other.empty());
        const Trace expected = c.state == kWlReady ? Trace{0x0234BCDC, 0, 0} : Trace{0x0234BCE0, c.state, 0};
        EXPECT_EQ(other[0], expected);
        // The reset is taken (its completion comes later, answered here to give the block back).
        EXPECT_EQ(SentAndAnswered(1), c.resets ? 1u : 0u);
    }
}

TEST_F(Ov2WlLinkRecordTest, CloseOnlyFromReady) {
    SetState(kWlReady);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2WlDrvCmd2_routine, {}).r0, 1u);
        watch.ExpectChanges(LinkRows(kWlBusy) + DriverAsLeft(watch));
    }
    EXPECT_EQ(CallbackOf(2), Ov2WlCloseDone_routine.address);
    // The driver ends (state 0) before it answers: the reply finishes the interface.
    SetDriverState(0);
    Complete(2, 0);
    EXPECT_EQ(State(), kWlClosed);
    EXPECT_EQ(Staging(), 0u) << "the interface is down";
    // Refused by a driver that is only open: the link fails without a code.
    StartDriver();
    SetDriverState(kDriverOpen);
    SetState(kWlReady);
    Plant32(kLink + kWlResult, 0x55555555);
    {
        // A refused close records no code.
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2WlDrvCmd2_routine, {}).r0, 0u);
        watch.ExpectChanges(LinkRows(kWlFailed) + DriverAsLeft(watch));
    }
    SetState(kWlBusy);
    EXPECT_FALSE(Finishes(Ov2WlDrvCmd2_routine.address, {}));
}

TEST_F(Ov2WlLinkRecordTest, GuardClosesAndRestartsTheStepOnlyWhenReady) {
    Put8(kExchange + kSessionState, 17);
    // Any state but ready, the neighbours of ready among them: nothing done.
    for (u32 state : {kWlBusy, kWlReady - 1, kWlReady + 1}) {
        SetState(state);
        EXPECT_EQ(CallChanging(Ov2WlDrvCmd2Guard_routine, {}, {}), 0u) << state;
    }
    EXPECT_TRUE(Requests().empty());
    SetState(kWlReady);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2WlDrvCmd2Guard_routine, {}).r0, 1u);
        watch.ExpectChanges(LinkRows(kWlBusy) + std::vector{At8(kExchange + kSessionState, 1)} + DriverAsLeft(watch));
    }
    const std::vector<u32> blocks = Requests();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(Command(blocks[0]), 2u);
}

TEST_F(Ov2WlLinkRecordTest, CompletionsOfCloseAndReadyCommands) {
    const struct {
        const fen::Routine* handler;
        u32 code, state, result;
    } cases[] = {
        {&Ov2WlCloseDone_routine, 0, kWlClosed, 0x55555555},
        {&Ov2WlCloseDone_routine, 4, kWlFailedOpen, 0x55555555}, // not recorded
        {&Ov2WlReadyDoneA_routine, 0, kWlReady, 0x55555555},
        {&Ov2WlReadyDoneA_routine, 4, kWlBusy, 4}, // recorded, the state stays
        {&Ov2WlReadyDoneA_at_0234B378_routine, 0, kWlReady, 0x55555555},
        {&Ov2WlReadyDoneA_at_0234B378_routine, 6, kWlBusy, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.handler->address << " code " << c.code);
        SetState(kWlBusy);
        Plant32(kLink + kWlResult, 0x55555555);
        const u32 event = Event(c.code);
        CallChanging(*c.handler, {event}, LinkRows(c.state, c.result));
    }
}

TEST_F(Ov2WlLinkRecordTest, AccessorsReadAndWriteTheRecord) {
    SetState(0x87654321);
    Put16(kLink + kWlPeerMask, 0x8003);
    EXPECT_EQ(CallChanging(Ov2WlWordGet_routine, {}, {}), 0x87654321u);
    EXPECT_EQ(CallChanging(Ov2WlPeerMaskGet_routine, {}, {}), 0x8003u) << "zero-extended";
    CallChanging(Ov2WlSetWord8_routine, {0x1234CAFE}, {At32(kLink + kWlUserWord, 0x1234CAFE)});
    CallChanging(Ov2WlSetPeerFilter_routine, {0x0234F00D}, {At32(kLink + kWlPeerFilter, 0x0234F00D)});
}

} // namespace
} // namespace link_record_test
