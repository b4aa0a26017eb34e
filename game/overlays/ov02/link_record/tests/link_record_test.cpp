// The link record's state hub, the driver open, reset, stop and close, over
// doubles of overlay 0's driver commands that answer as the driver does and
// play its completions into the handlers the wrappers hand over.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/wl_link_fixture.h"

namespace link_record_test {
namespace {
using namespace ov02test;

class Ov2WlLinkRecordTest : public Ov2WlTest {
protected:
    static constexpr u32 kOpenDonePool = 0x0234B910, kEventRoutinePool = 0x0234B960, kResetDonePool = 0x0234B3C8,
                         kCloseDonePool = 0x0234BD30;
    void SetUp() override {
        Ov2WlTest::SetUp();
        // The handlers as the overlay's words name them.
        Plant32(kOpenDonePool, Ov2WlDriverOpenDone_routine.address);
        Plant32(kEventRoutinePool, Ov2WlDriverEvent_routine.address);
        Plant32(kResetDonePool, Ov2WlResetDone_routine.address);
        Plant32(kCloseDonePool, Ov2WlCloseDone_routine.address);
    }
    // A driver command double: answers `answer`; when it accepts and a
    // `completion` code is given, the driver completes at once into the
    // handler in r0 (or in `handlerReg`) with that result code.
    void Command(u32 address, u32 answer, int completion = -1, int handlerReg = 0) {
        Fake(address, [=, this](u32* r) {
            if (answer == kWlAccepted && completion >= 0)
                fentest::GuestCall(r[handlerReg], {Event(static_cast<u32>(completion))});
            return answer;
        });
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
        Plant32(kLink + kWlResult, 0x77);
        const auto out = Call(Ov2WlSetResult_routine, {0x1234});
        EXPECT_EQ(Result(), c.stored ? 0x1234u : 0x77u);
        EXPECT_EQ(out.r0, 0x1234u) << "r0 unchanged";
        EXPECT_EQ(State(), c.state);
    }
}

TEST_F(Ov2WlLinkRecordTest, StateChangesTraceTheOldAndTheNewName) {
    SetState(1);
    Call(Ov2WlSetState_routine, {9});
    EXPECT_EQ(State(), 9u);
    EXPECT_EQ(traces, (std::vector<Trace>{{0x0234AC44, StateName(1), 0}, {0x0234AC48, StateName(9), 0}}));
    traces.clear();
    Plant32(kAnchor + kWlAnchorTrace, 0);
    Call(Ov2WlSetState_routine, {3});
    EXPECT_EQ(State(), 3u);
    EXPECT_TRUE(traces.empty()) << "no trace routine, no call";
}

TEST_F(Ov2WlLinkRecordTest, InitClearsTheRecordAndOpensTheDriverToReady) {
    for (u32 field : {kWlAreaSizeA, kWlAreaSizeB, kWlWord48, kWlResult, 0u, kWlPeerFilter})
        Plant32(kLink + field, ~0u);
    Put16(kLink + 4, 0xFFFF), Put16(kLink + kWlHalf50, 0xFFFF), Put16(kLink + kWlPeerMask, 0xFFFF);
    Plant32(kLink + kWlUserWord, 0xAB);
    Command(DrvForwardD_routine.address, kWlAccepted, 0, 1);
    Returns(DrvSetIndicationCallback_routine.address, 0);
    EXPECT_EQ(Call(Ov2WlLinkInit_routine, {}).r0, 1u);
    for (u32 field : {kWlAreaSizeA, kWlAreaSizeB, kWlWord48, kWlResult, 0u, kWlPeerFilter})
        EXPECT_EQ(Peek32(kLink + field), 0u) << field;
    EXPECT_EQ(Peek16(kLink + 4), 0u);
    EXPECT_EQ(Peek16(kLink + kWlHalf50), 0u);
    EXPECT_EQ(Peek16(kLink + kWlPeerMask), 1u);
    EXPECT_EQ(Peek32(kLink + kWlUserWord), 0xABu) << "the user word stays";
    const auto open = CallsTo(DrvForwardD_routine.address);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].r0, kLink + kWlDriverWork);
    EXPECT_EQ(open[0].r1, Ov2WlDriverOpenDone_routine.address);
    EXPECT_EQ(open[0].r2, 2u);
    const auto reg = CallsTo(DrvSetIndicationCallback_routine.address);
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ(reg[0].r0, Ov2WlDriverEvent_routine.address);
    EXPECT_EQ(StatesSet(), (std::vector<u32>{3, 1}));
}

TEST_F(Ov2WlLinkRecordTest, RefusedOpenFailsTheLinkWithTheAnswer) {
    Command(DrvForwardD_routine.address, 3);
    EXPECT_EQ(Call(Ov2WlLinkInit_routine, {}).r0, 0u);
    EXPECT_EQ(Result(), 3u);
    EXPECT_EQ(State(), kWlFailedOpen);
    EXPECT_EQ(Peek16(kLink + kWlPeerMask), 1u);
}

TEST_F(Ov2WlLinkRecordTest, OpenCompletionRegistersTheEventRoutineOrFails) {
    const struct {
        u32 code, registerAnswer, state, result;
        bool registers;
    } cases[] = {
        {0, 0, kWlReady, 0x55, true},
        {0, 3, kWlFailedOpen, 3, true}, // the driver is not ready for the event routine
        {6, 0, kWlFailedOpen, 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code * 16 + c.registerAnswer);
        ForgetCalls();
        SetState(kWlBusy);
        Plant32(kLink + kWlResult, 0x55);
        Returns(DrvSetIndicationCallback_routine.address, c.registerAnswer);
        Call(Ov2WlDriverOpenDone_routine, {Event(c.code)});
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Result(), c.result);
        EXPECT_EQ(Count(DrvSetIndicationCallback_routine.address), c.registers ? 1u : 0u);
    }
}

TEST_F(Ov2WlLinkRecordTest, DriverLostEventStopsTheSystem) {
    SetState(kWlExchanging);
    Call(Ov2WlDriverEvent_routine, {Event(7)});
    EXPECT_EQ(State(), kWlExchanging) << "other codes change nothing";
    EXPECT_FALSE(Finishes(Ov2WlDriverEvent_routine.address, {Event(8)}));
    EXPECT_EQ(State(), kWlFailed);
}

TEST_F(Ov2WlLinkRecordTest, ResetKeepsTheFirstFailureCode) {
    // A reset whose completion fails: the code, then state 9.
    Command(DrvCmdSend1_routine.address, kWlAccepted, 0x21);
    SetState(kWlActive);
    Call(Ov2WlReset_routine, {});
    EXPECT_EQ(Result(), 0x21u);
    EXPECT_EQ(State(), kWlFailed);
    EXPECT_EQ(CallsTo(DrvCmdSend1_routine.address)[0].r0, Ov2WlResetDone_routine.address);
    // A second failure does not replace it.
    Call(Ov2WlResetDone_routine, {Event(0x22)});
    EXPECT_EQ(Result(), 0x21u);
    // A reset leaves the failed state first (3), so a refused reset's answer is the code now.
    Command(DrvCmdSend1_routine.address, 4);
    Call(Ov2WlReset_routine, {});
    EXPECT_EQ(State(), kWlFailedOpen);
    EXPECT_EQ(Result(), 4u);
    EXPECT_EQ(StatesSet().back(), kWlFailedOpen);
    // The command on its own records the refusal and sets no failure state.
    Plant32(kLink + kWlResult, 0);
    SetState(kWlReady);
    EXPECT_EQ(Call(Ov2WlResetCmd_routine, {}).r0, 0u);
    EXPECT_EQ(Result(), 4u);
    EXPECT_EQ(State(), kWlBusy);
    // A successful reset ends ready.
    Command(DrvCmdSend1_routine.address, kWlAccepted, 0);
    EXPECT_EQ(Call(Ov2WlResetCmd_routine, {}).r0, 1u);
    EXPECT_EQ(State(), kWlReady);
}

TEST_F(Ov2WlLinkRecordTest, StopUsesTheModesCommandFromTheActiveStates) {
    const u32 cmd16A = Ov2WlCmd16A_routine.address, cmd16B = Ov2WlCmd16B_routine.address;
    const u32 forwardF = DrvForwardF_routine.address, reset = DrvCmdSend1_routine.address;
    const struct {
        u32 state, mode, stopAnswer;
        u32 stopCommand; // 0: none
        bool resets;
        u32 finalState;
    } cases[] = {
        {kWlReady, 0, 1, 0, false, kWlReady},
        {kWlMeasured, 0, 1, 0, true, kWlBusy},
        {kWlFailed, 4, 1, 0, true, kWlBusy},
        {kWlExchanging, 6, 1, 0, false, kWlBusy},
        {kWlActive, 0, 1, cmd16A, false, kWlBusy},
        {kWlExchanging, 4, 0, cmd16A, true, kWlBusy},
        {kWlSequenceA, 1, 1, cmd16B, false, kWlBusy},
        {kWlActive, 5, 1, cmd16B, false, kWlBusy},
        {kWlSequenceA, 2, kWlAccepted, forwardF, false, kWlBusy},
        {kWlSequenceA, 2, 5, forwardF, true, kWlBusy},
        {kWlSequenceA, 3, kWlAccepted, 0, true, kWlBusy}, // busy by then: mode 3's stop issues nothing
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
        Fake(forwardF, [&](u32* r) {
            EXPECT_EQ(r[0], kLink + kWlExchangeC);
            return c.stopAnswer;
        });
        Returns(reset, kWlAccepted); // taken; its completion comes later
        Call(Ov2WlLinkStop_routine, {});
        for (u32 a : {cmd16A, cmd16B, forwardF}) EXPECT_EQ(Count(a), a == c.stopCommand ? 1u : 0u) << std::hex << a;
        EXPECT_EQ(Count(reset), c.resets ? 1u : 0u);
        EXPECT_EQ(State(), c.finalState);
        const auto other = OtherTraces();
        ASSERT_FALSE(other.empty());
        const Trace expected = c.state == kWlReady ? Trace{0x0234BCDC, 0, 0} : Trace{0x0234BCE0, c.state, 0};
        EXPECT_EQ(other[0], expected);
    }
}

TEST_F(Ov2WlLinkRecordTest, CloseOnlyFromReady) {
    SetState(kWlReady);
    Command(DrvCmdSend2_routine.address, kWlAccepted, 0);
    EXPECT_EQ(Call(Ov2WlDrvCmd2_routine, {}).r0, 1u);
    EXPECT_EQ(CallsTo(DrvCmdSend2_routine.address)[0].r0, Ov2WlCloseDone_routine.address);
    EXPECT_EQ(State(), kWlClosed);
    SetState(kWlReady);
    Plant32(kLink + kWlResult, 0);
    Command(DrvCmdSend2_routine.address, 3);
    EXPECT_EQ(Call(Ov2WlDrvCmd2_routine, {}).r0, 0u);
    EXPECT_EQ(State(), kWlFailed);
    EXPECT_EQ(Result(), 0u) << "a refused close records no code";
    SetState(kWlBusy);
    EXPECT_FALSE(Finishes(Ov2WlDrvCmd2_routine.address, {}));
}

TEST_F(Ov2WlLinkRecordTest, GuardClosesAndRestartsTheStepOnlyWhenReady) {
    Returns(DrvCmdSend2_routine.address, kWlAccepted);
    Put8(kExchange + kSessionState, 17);
    SetState(kWlBusy);
    EXPECT_EQ(Call(Ov2WlDrvCmd2Guard_routine, {}).r0, 0u);
    EXPECT_EQ(Step(), 17u);
    EXPECT_EQ(Count(DrvCmdSend2_routine.address), 0u);
    SetState(kWlReady);
    EXPECT_EQ(Call(Ov2WlDrvCmd2Guard_routine, {}).r0, 1u);
    EXPECT_EQ(Step(), 1u);
    EXPECT_EQ(Count(DrvCmdSend2_routine.address), 1u);
}

TEST_F(Ov2WlLinkRecordTest, CompletionsOfCloseAndReadyCommands) {
    const struct {
        const fen::Routine* handler;
        u32 code, state, result;
    } cases[] = {
        {&Ov2WlCloseDone_routine, 0, kWlClosed, 0x55},
        {&Ov2WlCloseDone_routine, 4, kWlFailedOpen, 0x55}, // not recorded
        {&Ov2WlReadyDoneA_routine, 0, kWlReady, 0x55},
        {&Ov2WlReadyDoneA_routine, 4, kWlBusy, 4}, // recorded, the state stays
        {&Ov2WlReadyDoneB_routine, 0, kWlReady, 0x55},
        {&Ov2WlReadyDoneB_routine, 6, kWlBusy, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.handler->address << " code " << c.code);
        SetState(kWlBusy);
        Plant32(kLink + kWlResult, 0x55);
        Call(*c.handler, {Event(c.code)});
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Result(), c.result);
    }
}

TEST_F(Ov2WlLinkRecordTest, AccessorsReadAndWriteTheRecord) {
    SetState(7);
    Put16(kLink + kWlPeerMask, 0x8003);
    EXPECT_EQ(Call(Ov2WlWordGet_routine, {}).r0, 7u);
    EXPECT_EQ(Call(Ov2WlPeerMaskGet_routine, {}).r0, 0x8003u) << "zero-extended";
    Call(Ov2WlSetWord8_routine, {0xCAFE});
    Call(Ov2WlSetPeerFilter_routine, {0x0234F00D});
    EXPECT_EQ(Peek32(kLink + kWlUserWord), 0xCAFEu);
    EXPECT_EQ(Peek32(kLink + kWlPeerFilter), 0x0234F00Du);
}

} // namespace
} // namespace link_record_test
