// The target-state requests cell by cell, the driver steps with their
// accepted answers and error marking, the exchange start, and the sends with
// their size limit and the one-outstanding-send rule.
#include "game/overlays/ov01/tests/link_fixture.h"

namespace link_requests_test {
namespace {
using namespace ov01link;

class Ov1LinkRequestsTest : public LinkTest {};

// What a request does in one state: the step's driver routine (0 = none),
// and whether the target is written.
struct Cell {
    u32 driver;
    bool target;
};
constexpr Cell kNothing{0, false}, kTargetOnly{0, true};

TEST_F(Ov1LinkRequestsTest, EachRequestActsOnlyInTheCellsOfItsRow) {
    const u32 start = DrvForwardB_routine.address, stop = DrvCmdSend4_routine.address,
              up = DrvCmdSend5_routine.address, reset = DrvCmdSend1_routine.address;
    struct Row {
        const fen::Routine& request;
        u32 target;
        Cell cells[7]; // states 0 to 6
    } rows[] = {
        {Ov1LinkRequestStop_routine,
         0,
         {kNothing, {stop, true}, kNothing, kTargetOnly, {reset, true}, {reset, true}, kNothing}},
        {Ov1LinkRequestIdle_routine,
         1,
         {{start, true}, kNothing, kNothing, kTargetOnly, {reset, true}, {reset, true}, kNothing}},
        {Ov1LinkRequestHost_routine,
         4,
         {{start, true}, {up, true}, kNothing, kTargetOnly, kNothing, {reset, true}, kNothing}},
        {Ov1LinkRequestChild_routine,
         5,
         {{start, true}, {up, true}, kNothing, kTargetOnly, {reset, true}, kNothing, kNothing}},
    };
    for (const Row& row : rows) {
        for (u32 state = 0; state < 7; state++) {
            for (u32 accepted : {2u, 9u}) {
                const Cell& cell = row.cells[state];
                if (cell.driver == 0 && accepted != 2) continue;
                SCOPED_TRACE(testing::Message() << std::hex << row.request.address << std::dec << " in state "
                                                << state << " driver " << accepted);
                ForgetCalls();
                SetLink(state, 0x77);
                for (u32 d : {start, stop, up, reset}) Returns(d, accepted);
                const u32 r0 = Call(row.request, {0x02361100, 5}).r0;
                const auto calls = DriverCalls({start, stop, up, reset});
                if (cell.driver != 0) {
                    ASSERT_EQ(calls, std::vector<u32>{cell.driver});
                    EXPECT_EQ(r0, accepted == 2 ? 1u : 0u) << "the step's result";
                    EXPECT_EQ(State(), accepted == 2 ? kLinkBusy : kLinkError);
                } else {
                    EXPECT_TRUE(calls.empty());
                    EXPECT_EQ(State(), state);
                }
                EXPECT_EQ(Target(), cell.target ? row.target : 0x77u);
            }
        }
    }
}

TEST_F(Ov1LinkRequestsTest, HostAndChildRequestsKeepTheirDataInEveryState) {
    for (u32 state : {kLinkError, kLinkBusy, kLinkHost}) {
        SCOPED_TRACE(state);
        Fill(kRequest, 0x18, 0xCC);
        Plant32(kState + kLsStamp, 0);
        SetLink(state, 1);
        Call(Ov1LinkRequestHost_routine, {0x02361100, 0x10024});
        EXPECT_EQ(Peek32(kRequest + kReqHostRecord), 0u);
        EXPECT_EQ(Peek32(kRequest + kReqAnnounce), 0x02361100u);
        EXPECT_EQ(Peek16(kRequest + kReqAnnounceLength), 0x24u) << "the low half of r1";
        EXPECT_EQ(Peek16(kState + kLsStamp), 0x5678u) << "the low half of the time stamp";
        EXPECT_EQ(Peek16(kState + kLsStamp + 2), 0u) << "a halfword";
        Fill(kRequest, 0x18, 0xCC);
        Call(Ov1LinkRequestChild_routine, {kJoinFilter});
        EXPECT_EQ(Peek32(kRequest + kReqJoinFilter), kJoinFilter);
        EXPECT_EQ(Peek32(kRequest + kReqHostRecord), 0u);
    }
}

TEST_F(Ov1LinkRequestsTest, AbortForcesCommandOneFromEveryStateAndLeavesTargetStopped) {
    for (u32 state = 0; state < 6; state++) {
        for (u32 answer : {2u, 5u}) {
            SCOPED_TRACE(testing::Message() << state << " " << answer);
            ForgetCalls();
            SetLink(state, 4);
            Returns(DrvCmdSend1_routine.address, answer);
            Call(Ov1LinkAbort_routine, {});
            EXPECT_EQ(Count(DrvCmdSend1_routine.address), 1u) << "only the abort's own reset";
            EXPECT_EQ(State(), answer == 2 ? kLinkBusy : kLinkError);
            EXPECT_EQ(Target(), kLinkStopped);
        }
    }
}

TEST_F(Ov1LinkRequestsTest, StepsReportTheirDriversAnswerAndOnlyTheMarkingOnesFail) {
    struct Step {
        const fen::Routine& step;
        u32 driver, accepted;
        bool marks;
    } steps[] = {
        {Ov1StepStart_routine, DrvForwardB_routine.address, 2, true},
        {Ov1StepStop_routine, DrvCmdSend4_routine.address, 2, true},
        {Ov1StepUp_routine, DrvCmdSend5_routine.address, 2, true},
        {Ov1StepDown_routine, DrvCmdSend6_routine.address, 2, true},
        {Ov1StepIndication_routine, DrvSetIndicationCallback_routine.address, 0, true},
        {Ov1StepHostParams_routine, DrvCmdSend7_routine.address, 2, false},
        {Ov1StepScan_routine, DrvCmdSend10_routine.address, 2, false},
        {Ov1StepScanEnd_routine, DrvCmdSend11_routine.address, 2, false},
        {Ov1StepConnect_routine, DrvCmdSend12_routine.address, 2, false},
        {Ov1StepCmd33_routine, DrvCmdSend33_routine.address, 2, false},
    };
    for (const Step& s : steps) {
        for (u32 answer : {s.accepted, s.accepted ^ 2u, 1u}) {
            SCOPED_TRACE(testing::Message() << std::hex << s.step.address << std::dec << " answer " << answer);
            ForgetCalls();
            SetLink(kLinkBusy, 4);
            Plant32(kState + kLsMeasure, 0);
            const auto before = CallsTo(s.driver).size();
            Fake(s.driver, [&, answer](u32*) { return answer; });
            const u32 r0 = Call(s.step, {0}).r0;
            EXPECT_EQ(CallsTo(s.driver).size(), before + 1);
            const bool ok = answer == s.accepted;
            EXPECT_EQ(r0, ok ? 1u : 0u);
            EXPECT_EQ(State(), !ok && s.marks ? kLinkError : kLinkBusy);
            if (&s.step == &Ov1StepUp_routine) {
                EXPECT_EQ(Peek32(kState + kLsMeasure), 1u) << "set before the command";
            }
        }
    }
}

TEST_F(Ov1LinkRequestsTest, StepsHandTheDriverTheirBlocksAndTheHostRecordOrTheScanFind) {
    DoubleDriver();
    Call(Ov1StepHostParams_routine, {});
    EXPECT_EQ(CallsTo(DrvCmdSend7_routine.address).at(0).r1, kHostParamsAt);
    Call(Ov1StepScan_routine, {});
    EXPECT_EQ(CallsTo(DrvCmdSend10_routine.address).at(0).r1, kScanParamsAt);
    Call(Ov1StepCmd33_routine, {0x4321});
    EXPECT_EQ(CallsTo(DrvCmdSend33_routine.address).at(0).r1, 0x4321u) << "the caller's r0";
    Plant32(kRequest + kReqHostRecord, 0);
    Call(Ov1StepConnect_routine, {});
    Plant32(kRequest + kReqHostRecord, 0x02361200);
    Call(Ov1StepConnect_routine, {});
    const auto connects = CallsTo(DrvCmdSend12_routine.address);
    ASSERT_EQ(connects.size(), 2u);
    EXPECT_EQ(connects[0].r1, kScanResultAt);
    EXPECT_EQ(connects[1].r1, 0x02361200u);
}

TEST_F(Ov1LinkRequestsTest, ExchangeSetsThePortRoutineWithoutSharingAndStartsOverTheBuffers) {
    struct Case {
        u32 sharing, port, sequence, result;
        bool started;
    } cases[] = {
        {0, 0, 2, 1, true}, {0, 3, 2, 0, false}, {1, 3, 2, 1, true}, {0, 0, 4, 0, true}, {1, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sharing << " " << c.port << " " << c.sequence);
        ForgetCalls();
        Plant32(kState + kLsSharing, c.sharing);
        Plant32(kState + kLsRecvSize, 0x30280);
        Plant32(kState + kLsSendSize, 0x100A0);
        Returns(DrvSetPortCallback_routine.address, c.port);
        Returns(DrvCmdSend14Basic_routine.address, c.sequence);
        EXPECT_EQ(Call(Ov1StepExchange_routine, {}).r0, c.result);
        const auto port = CallsTo(DrvSetPortCallback_routine.address);
        ASSERT_EQ(port.size(), c.sharing ? 0u : 1u);
        if (!port.empty()) {
            EXPECT_EQ(port[0].r0, kLinkPort);
            EXPECT_EQ(port[0].r1, Ov1OnReceive_routine.address);
            EXPECT_EQ(port[0].r2, 0u);
        }
        const auto seq = CallsTo(DrvCmdSend14Basic_routine.address);
        ASSERT_EQ(seq.size(), c.started ? 1u : 0u);
        if (!seq.empty()) {
            EXPECT_EQ(seq[0].r0, Ov1OnExchangeEvent_routine.address);
            EXPECT_EQ(seq[0].r1, kRecvBufAt);
            EXPECT_EQ(seq[0].r2, 0x0280u) << "the low 16 bits of the receive size";
            EXPECT_EQ(seq[0].r3, kSendBufAt);
            EXPECT_EQ(seq[0].stack[0], 0x00A0u) << "the low 16 bits of the send size";
            EXPECT_EQ(seq[0].stack[1], 1u);
        }
    }
}

TEST_F(Ov1LinkRequestsTest, SendsKeepToTheirLimitAndToOneOutstandingSend) {
    Put16(kHostParamsAt + kHpSendSize, 200);
    Put16(kConfig + kCfgChildSendSize, 30);
    struct Case {
        const fen::Routine& send;
        u32 size, ready, driver;
        bool sent;
        u32 result, readyAfter;
    } cases[] = {
        {Ov1SendAsHost_routine, 200, 1, 2, true, 1, 0},
        {Ov1SendAsHost_routine, 201, 1, 2, false, 0xD0, 1},
        {Ov1SendAsHost_routine, 0, 1, 2, true, 1, 0},
        {Ov1SendAsHost_routine, 10, 0, 2, false, 0xD0, 0},
        {Ov1SendAsHost_routine, 10, 1, 7, true, 0, 1},
        {Ov1SendAsChild_routine, 30, 1, 2, true, 1, 0},
        {Ov1SendAsChild_routine, 31, 1, 2, false, 0xD0, 1},
        {Ov1SendAsChild_routine, 0xFFFFFFFF, 1, 2, false, 0xD0, 1},
        {Ov1SendAsChild_routine, 5, 0, 2, false, 0xD0, 0},
        {Ov1SendAsChild_routine, 5, 1, 0, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.send.address << std::dec << " " << c.size << " ready "
                                        << c.ready);
        ForgetCalls();
        Plant32(kState + kLsSendReady, c.ready);
        Returns(DrvCmdSendData_routine.address, c.driver);
        EXPECT_EQ(Call(c.send, {0xD0, c.size}).r0, c.result) << "a refused check leaves r0 as passed";
        const auto sends = CallsTo(DrvCmdSendData_routine.address);
        ASSERT_EQ(sends.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(sends[0].r0, kSendContext);
            EXPECT_EQ(sends[0].r2, 0xD0u);
            EXPECT_EQ(sends[0].r3, c.size);
            EXPECT_EQ(sends[0].stack[0], Ov1OnSendDone_routine.address);
            EXPECT_EQ(sends[0].stack[1], kLinkPort);
            EXPECT_EQ(sends[0].stack[2], 2u);
        }
        EXPECT_EQ(Peek32(kState + kLsSendReady), c.readyAfter);
    }
    // Two sends in a row: the second finds the link busy sending.
    ForgetCalls();
    DoubleDriver();
    Plant32(kState + kLsSendReady, 1);
    EXPECT_EQ(Call(Ov1SendAsHost_routine, {0xD0, 8}).r0, 1u);
    EXPECT_EQ(Call(Ov1SendAsHost_routine, {0xD0, 8}).r0, 0xD0u);
    EXPECT_EQ(CallsTo(DrvCmdSendData_routine.address).size(), 1u);
}

} // namespace
} // namespace link_requests_test
