// The link step's switches and the record exchange on the real link record,
// host sequence and channel routines, over doubles of overlay 0's driver
// commands and exchange routines and of the wrappers that stay interpreted.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/wl_link_fixture.h"

namespace link_switches_test {
namespace {
using namespace ov02test;

class Ov2WlSwitchTest : public Ov2WlTest {
protected:
    static constexpr u32 kFrames = 0x02101000, kPeerData = 0x02101400, kPeerDataRoutine = 0x02101E80;
    static constexpr u32 kOut = kExchange; // the outgoing record is the block's start
    void SetUp() override {
        Ov2WlTest::SetUp();
        Plant32(kExchange + kSessionApData, kFrames);
        for (u32 i = 0; i < 16 * 64; i++) Put8(kFrames + i, i / 64 + 1); // frame k filled with k + 1
        Plant32(kExchange + kXchOutgoing, kOut);
        // The exchange's peer data routine (link + 0x13E0, link + 0x1C00, peer): each peer's
        // 68-byte record, or 0 for a peer without data.
        Plant32(0x0234BB14, kPeerDataRoutine);
        Ov2Fake(kPeerDataRoutine, [this](u32* r) {
            EXPECT_EQ(r[0], kLink + kWlExchangeA);
            EXPECT_EQ(r[1], kLink + kWlExchangeB);
            return r[2] < 2 && peerHasData[r[2]] ? kPeerData + 0x80 * r[2] : 0u;
        });
        for (u32 i = 0; i < 2 * 0x80; i++) Put8(kPeerData + i, 0x60 + i / 0x80);
        Fake(DrvCmdSequenceB_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kLink + kWlExchangeA);
            EXPECT_EQ(r[1], kOut);
            EXPECT_EQ(r[2], kLink + kWlExchangeB);
            return sendAnswer;
        });
    }
    void PeerCode(u32 code) { Put16(kExchange + kXchPeerRecords + kXchRecordBytes, code); }
    void Valid(u32 peer, u32 v) { Plant32(kExchange + kXchValid + 4 * peer, v); }
    u32 Idle() { return Peek32(kExchange + kXchIdle); }
    u32 FrameIndex() { return Peek16(kExchange + kXchFrameIndex); }
    u32 Transfer() { return Peek8(kExchange + kXchTransfer); }

    bool peerHasData[2] = {true, true};
    u32 sendAnswer = 0;
};

TEST_F(Ov2WlSwitchTest, LinkSwitchByTheLinkState) {
    Plant32(0x0207BA04, 0x02101C00), Plant32(0x0207BA00, SysByteCopy_routine.address); // the hardware address
    Plant32(0x0234B530, 0x02101C10);
    Returns(DrvStatusWord_routine.address, 0x8000);
    Returns(DrvCmdSend1_routine.address, kWlAccepted);
    const struct {
        u32 state, step, finalState, channel;
    } cases[] = {
        {kWlClosed, 3, kWlClosed, 0},
        {kWlReady, 2, kWlFailed, 0}, // the measurement starts (and finds the driver not
                                     // ready)
        {kWlBusy, 2, kWlBusy, 0},
        {kWlMeasured, 3, kWlReady, 5},
        {kWlFailed, 2, kWlBusy, 0}, // reset
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        ForgetCalls();
        SetStep(2);
        SetState(c.state);
        Plant32(kExchange + kSessionAttempts, 9);
        Put16(kExchange + kSessionHalf64A, 0);
        Put16(kLink + kWlBestChannels, 0x0010);
        Call(Ov2WlLinkSwitch_routine, {});
        EXPECT_EQ(Step(), c.step);
        EXPECT_EQ(State(), c.finalState);
        EXPECT_EQ(Peek16(kExchange + kSessionHalf64A), c.channel);
        EXPECT_EQ(Peek32(kExchange + kSessionAttempts), c.step == 3 ? 0u : 9u);
        EXPECT_EQ(Count(DrvStatusWord_routine.address), c.state == kWlReady ? 1u : 0u);
        EXPECT_EQ(Count(DrvCmdSend1_routine.address), c.state == kWlFailed ? 1u : 0u);
    }
    for (u32 state : {2u, 4u, 5u, 6u, 8u, 10u, 11u}) {
        SetState(state);
        EXPECT_FALSE(Finishes(Ov2WlLinkSwitch_routine.address, {})) << state;
    }
}

TEST_F(Ov2WlSwitchTest, ConnectSwitchFollowsTheHostSequence) {
    Returns(DrvCmdSend2_routine.address, kWlAccepted);
    Returns(WlForward_routine.address, 3); // the manager refuses: the sequence fails at once
    Returns(WlEnd_routine.address, 0);
    Returns(WlPeerStateIs7_routine.address, 0);
    const struct {
        u32 seq, link, step;
        std::vector<u32> masks;
        u32 stepAfter, seqAfter;
    } cases[] = {
        {kSeqIdle, kWlClosed, 4, {}, 31, kSeqIdle},
        {kSeqIdle, kWlReady, 4, {}, 4, kSeqIdle}, // closes: link busy
        {kSeqIdle, kWlBusy, 4, {}, 4, kSeqIdle},
        {kSeqIdle, kWlFailed, 4, {}, 31, kSeqIdle},
        {kSeqStarted, kWlReady, 4, {}, 4, kSeqFailed}, // begins
        {kSeqOpen, kWlReady, 4, {0, 0, 1}, 5, kSeqOpen},
        {kSeqOpen, kWlReady, 4, {0, 0, 0, 1}, 6, kSeqOpen},
        {kSeqOpen, kWlReady, 4, {0, 0, 0, 0, 1}, 6, kSeqOpen},
        {kSeqOpen, kWlReady, 5, {}, 13, kSeqOpen},
        {kSeqOpen, kWlReady, 4, {}, 4, kSeqOpen},
        {kSeqClosed, kWlReady, 6, {}, 18, kSeqClosed}, // nobody connected
        {kSeqClosed, kWlReady, 7, {0, 0, 0, 1}, 7, kSeqClosed},
        {kSeqClosed, kWlReady, 5, {}, 5, kSeqClosed},
        {kSeqEnded, kWlReady, 6, {}, 7, kSeqEnded},
        {kSeqFailed, kWlReady, 6, {}, 1, kSeqFinishing},
        {kSeqWaiting, kWlReady, 6, {}, 6, kSeqWaiting},
        {kSeqFinishing, kWlReady, 6, {}, 6, kSeqFinishing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seq " << c.seq << " link " << c.link << " step " << c.step);
        ForgetCalls();
        SetSeqState(c.seq);
        SetState(c.link);
        SetStep(c.step);
        Masks(c.masks);
        Put16(kExchange + kSessionHalf64A, 0x0C);
        Call(Ov2WlConnectSwitch_routine, {});
        EXPECT_EQ(Step(), c.stepAfter);
        EXPECT_EQ(SeqState(), c.seqAfter);
        EXPECT_EQ(Count(DrvCmdSend2_routine.address), c.seq == kSeqIdle && c.link == kWlReady ? 1u : 0u);
        if (c.seq == kSeqStarted) {
            EXPECT_EQ(CallsTo(WlForward_routine.address).at(0).r0, 0x0Cu) << "the channel";
        }
        EXPECT_EQ(Count(WlEnd_routine.address), c.seq == kSeqFailed ? 1u : 0u);
    }
}

TEST_F(Ov2WlSwitchTest, FramesAndAcknowledgementsPaceATransfer) {
    SetState(kWlExchanging);
    Put16(kLink + kWlPeerMask, 3);
    Valid(1, 1);
    // Code 189 starts the transfer.
    PeerCode(189);
    Put16(kExchange + kXchFrameIndex, 7);
    Call(Ov2WlPeerRecordScan_routine, {});
    EXPECT_EQ(Transfer(), 1u);
    EXPECT_EQ(FrameIndex(), 0u);
    EXPECT_EQ(Peek16(kExchange + kXchIdleCode), 188u);
    // Every second acknowledgement moves on; after frame 35 comes frame 0.
    PeerCode(16);
    const u32 expected[] = {0, 1, 1, 2};
    for (u32 e : expected) {
        Call(Ov2WlPeerRecordScan_routine, {});
        EXPECT_EQ(FrameIndex(), e);
    }
    Put16(kExchange + kXchFrameIndex, 35);
    Call(Ov2WlPeerRecordScan_routine, {});
    Call(Ov2WlPeerRecordScan_routine, {});
    EXPECT_EQ(FrameIndex(), 0u);
    EXPECT_EQ(Peek32(kExchange + kXchCode16), 6u);
    PeerCode(32);
    Call(Ov2WlPeerRecordScan_routine, {});
    EXPECT_EQ(Peek32(kExchange + kXchCode16), 6u) << "other codes do not count";
    PeerCode(16);
    Valid(1, 0);
    Call(Ov2WlPeerRecordScan_routine, {});
    EXPECT_EQ(Peek32(kExchange + kXchCode16), 6u) << "a stale record changes nothing";
}

TEST_F(Ov2WlSwitchTest, FrameReceiveSendsAndTakesThePeersRecords) {
    struct Case {
        u32 state, transfer, answer, mask;
        bool peer0Data;
        u32 idleAfter, stepAfter;
        bool sent, taken;
    };
    const Case cases[] = {
        {kWlExchanging, 1, 0, 3, true, 0, 8, true, true},
        {kWlExchanging, 1, 0, 7, true, 0, 27, true, false}, // the peers changed
        {kWlExchanging, 0, 0, 3, false, 102, 8, true, true},
        {kWlExchanging, 0, 5, 3, true, 105, 8, true, false}, // not sent: +1 idle, +4 failed
        {kWlExchanging, 1, 9, 3, true, 104, 8, true, false},
        {kWlActive, 0, 0, 3, true, 101, 8, false, false},
        {kWlSequenceA, 1, 0, 3, true, 100, 8, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " transfer " << c.transfer << " answer " << c.answer
                                        << " mask " << c.mask);
        ForgetCalls();
        SetState(c.state);
        SetStep(8);
        Put8(kExchange + kXchTransfer, c.transfer);
        Put8(kExchange + kSessionParamByte, 0x5E);
        Plant32(kExchange + kXchIdle, 100);
        Put16(kLink + kWlPeerMask, c.mask);
        Fill(kExchange + kXchPeerRecords, 256, 0x11);
        Valid(0, 7), Valid(1, 7);
        Fill(kOut, 68, 0);
        peerHasData[0] = c.peer0Data;
        sendAnswer = c.answer;
        Call(Ov2WlFrameReceive_routine, {0x4016, 17, kFrames + 64});
        if (c.transfer == 1) {
            EXPECT_EQ(Peek16(kOut), 0x4016u);
            EXPECT_EQ(Peek16(kOut + 2), 17u);
            EXPECT_EQ(Peek8(kOut + 4), 2u);
            EXPECT_EQ(Peek8(kOut + 67), 2u) << "frame 1's 64 bytes";
        } else {
            EXPECT_EQ(Peek16(kOut), 188u);
            EXPECT_EQ(Peek8(kOut + 4), 0x5Eu);
            EXPECT_EQ(Peek8(kOut + 5), 0u);
        }
        EXPECT_EQ(Count(DrvCmdSequenceB_routine.address), c.sent ? 1u : 0u);
        EXPECT_EQ(Idle(), c.idleAfter);
        EXPECT_EQ(Step(), c.stepAfter);
        for (u32 peer = 0; peer < 2; peer++) {
            const bool refreshed = c.taken && (peer == 1 || c.peer0Data);
            const u32 valid = c.taken ? (refreshed ? 1u : 0u) : 7u;
            EXPECT_EQ(Peek32(kExchange + kXchValid + 4 * peer), valid) << peer;
            EXPECT_EQ(Peek8(kExchange + kXchPeerRecords + 68 * peer + 67), refreshed ? 0x60 + peer : 0x11u) << peer;
        }
        EXPECT_EQ(Peek8(kExchange + kXchPeerRecords + 136), 0x11u) << "only two records are taken";
    }
}

TEST_F(Ov2WlSwitchTest, ReceiveSwitchClassifiesThePeersCode) {
    const struct {
        u32 code, idle, step;
    } cases[] = {
        {16, 0, 10},  {32, 0, 10}, {64, 0, 11}, {255, 0, 27}, {80, 0, 21}, {96, 0, 24},
        {112, 0, 27}, {0, 0, 8},   {189, 0, 9}, {17, 0, 31},  {0, 479, 8}, {0, 481, 27},
    };
    SetState(kWlActive); // prepared, not sent: the counters move by one idle frame
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " idle " << c.idle);
        SetStep(8);
        PeerCode(c.code);
        Valid(1, 0);
        Plant32(kExchange + kXchIdle, c.idle);
        Call(Ov2WlReceiveSwitch_routine, {});
        EXPECT_EQ(Step(), c.step);
    }
    // Frame 17 sends frame 1 of the source.
    Put8(kExchange + kXchTransfer, 1);
    Put16(kExchange + kXchFrameIndex, 17);
    SetStep(10);
    PeerCode(16);
    Call(Ov2WlReceiveSwitch_routine, {});
    EXPECT_EQ(Peek16(kOut + 2), 17u);
    EXPECT_EQ(Peek8(kOut + 4), 2u);
    EXPECT_EQ(Peek16(kOut), 0u) << "the receive switch sends code 0";
    SetStep(27);
    Plant32(kExchange + kXchIdle, 0);
    PeerCode(0);
    Call(Ov2WlReceiveSwitch_routine, {});
    EXPECT_EQ(Step(), 27u) << "the end step stays";
    SetState(kWlBusy);
    SetStep(9);
    Call(Ov2WlReceiveSwitch_routine, {});
    EXPECT_EQ(Step(), 9u) << "nothing while a command is outstanding";
}

TEST_F(Ov2WlSwitchTest, ReceiveSwitchHostsTheExchangeFromReady) {
    SetState(kWlReady);
    Put16(kExchange + kSessionLinkId, 0xFFFF);
    Put16(kExchange + kSessionHalf64A, 9);
    Returns(DrvHostPeriodFromMac_routine.address, 201);
    Ov2Fake(Ov2WlHostStart_routine.address, [](u32*) { return 1u; });
    Call(Ov2WlReceiveSwitch_routine, {});
    EXPECT_EQ(Count(Ov2WlHostStart_routine.address), 1u);
    EXPECT_EQ(Peek32(kLink + kWlMode), 4u);
    EXPECT_EQ(Peek16(kLink + kWlHostId), 0u) << "the id wraps";
    EXPECT_EQ(Peek16(kLink + kWlHostChannel), 9u);
}

TEST_F(Ov2WlSwitchTest, ExchangeSendAnswers) {
    const struct {
        u32 answer, r0, result;
        std::vector<Trace> traced;
    } cases[] = {
        {0, 1, 0x55, {}},
        {7, 0, 0x55, {{0x0234BBB8, 0, 0}}},
        {5, 0, 5, {{0x0234BBBC, 0, 0}}},
        {9, 0, 9, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        traces.clear();
        SetState(kWlExchanging);
        Plant32(kLink + kWlResult, 0x55);
        sendAnswer = c.answer;
        EXPECT_EQ(Call(Ov2WlExchangeSend_routine, {kOut}).r0, c.r0);
        EXPECT_EQ(Result(), c.result);
        EXPECT_EQ(OtherTraces(), c.traced);
    }
}

TEST_F(Ov2WlSwitchTest, PreparationStepsOfTheLink) {
    // Before the link starts.
    Plant32(kExchange + kXchSeqWord, 0x5E0);
    Returns(DrvClockSeededSerial_routine.address, 0x1FFFF);
    Put8(kExchange + kXchTransfer, 1), Plant32(kExchange + kXchIdle, 33);
    Call(Ov2WlCopyApData_routine, {});
    EXPECT_EQ(Peek32(kLink + kWlUserWord), 0x5E0u);
    EXPECT_EQ(Step(), 1u);
    EXPECT_EQ(Peek16(kExchange + kSessionLinkId), 0u) << "the time stamp's low half, plus 1";
    EXPECT_EQ(Peek8(kExchange + kXchApCopy), 1u);
    EXPECT_EQ(Peek8(kExchange + kXchApCopy + 63), 1u);
    EXPECT_EQ(Transfer(), 0u);
    EXPECT_EQ(Idle(), 0u);
    // Step 7: records cleared, the filter in, step 8.
    constexpr u32 kFilter = 0x02340100;
    Plant32(0x0234C67C, kFilter);
    Fill(kExchange, 512, 0x33);
    Plant32(kExchange + kXchOutgoing, 0);
    Call(Ov2WlClearAndNotify_routine, {});
    EXPECT_EQ(Peek8(kExchange), 0u);
    EXPECT_EQ(Peek8(kExchange + 511), 0u);
    EXPECT_EQ(Peek32(kExchange + kXchOutgoing), kExchange);
    EXPECT_EQ(Peek32(kLink + kWlPeerFilter), kFilter);
    EXPECT_EQ(Step(), 8u);
    Call(Ov2WlStepSet12_routine, {});
    EXPECT_EQ(Step(), 12u);
    // From step 5 the entries close.
    SetStep(5);
    SetSeqState(kSeqOpen);
    EXPECT_EQ(Call(Ov2WlStepFive_routine, {}).r0, 1u);
    EXPECT_EQ(Step(), 6u);
    EXPECT_EQ(SeqState(), kSeqClosed);
    EXPECT_EQ(Call(Ov2WlStepFive_routine, {}).r0, 0u);
    EXPECT_EQ(Step(), 6u);
}

TEST_F(Ov2WlSwitchTest, ForwardAndPeerSlotSet) {
    constexpr u32 kTarget = 0x02340200;
    Plant32(0x0234C49C, kTarget);
    Plant32(kExchange + kXchSeqWord, 0x77);
    Put16(kExchange + kSessionLinkId, 0x1234);
    Ov2Fake(kTarget, [](u32* r) {
        EXPECT_EQ(r[0], 0x77u);
        EXPECT_EQ(r[1], 0x1234u);
        EXPECT_EQ(r[2], kExchange);
        return 0xAAu;
    });
    EXPECT_EQ(Call(Ov2WlForward_routine, {}).r0, 0xAAu);
    // Client 1 connected with address 01..06.
    constexpr u32 kRecord = 0x02101D80;
    Masks({0b10});
    for (u32 i = 0; i < 6; i++) Put8(kWork + kSeqSlots + kClientAddress + i, i + 1), Put8(kRecord + 10 + i, i + 1);
    Put16(kWork + kSeqSlots + kClientId, 1);
    Plant32(kExchange + kXchPeerEntries, 0);
    EXPECT_EQ(Call(Ov2WlPeerSlotSet_routine, {kRecord}).r0, 1u);
    EXPECT_EQ(Peek32(kExchange + kXchPeerEntries), kWork + kSeqSlots);
    Plant32(kExchange + kXchPeerEntries, 0);
    Put8(kRecord + 12, 0);
    EXPECT_EQ(Call(Ov2WlPeerSlotSet_routine, {kRecord}).r0, 0u);
    EXPECT_EQ(Peek32(kExchange + kXchPeerEntries), 0u) << "nothing written";
}

} // namespace
} // namespace link_switches_test

namespace link_step_flow_test {
namespace {
using namespace ov02test;

// The base's link step (translated) driving the switches, over a driver that
// completes its close command at once into the handler it was given.
class Ov2WlLinkStepFlowTest : public Ov2WlTest {};

TEST_F(Ov2WlLinkStepFlowTest, AClosedLinkForwardsThenClosesOnItsIdleSequence) {
    constexpr u32 kTarget = 0x02340500;
    Plant32(0x0234C49C, kTarget);
    Ov2Fake(kTarget, [](u32*) { return 0u; });
    Plant32(0x0234BD30, Ov2WlCloseDone_routine.address);
    Fake(DrvCmdSend2_routine.address, [this](u32* r) {
        fentest::GuestCall(r[0], {Event(0)});
        return kWlAccepted;
    });
    SetState(kWlClosed);
    SetStep(2);
    SetSeqState(kSeqIdle);
    std::vector<u32> steps;
    for (int pass = 0; pass < 4; pass++) {
        if (pass == 2) SetState(kWlReady); // the sequence's forward left the link ready
        Call(Ov2LinkStateStep_routine, {});
        steps.push_back(Step());
    }
    // 2: closed, on to 3; 3: forwarded, on to 4; 4: ready with an idle sequence: closed
    // (the driver's completion makes the link closed); 4: closed and idle: step 31.
    EXPECT_EQ(steps, (std::vector<u32>{3, 4, 4, 31}));
    EXPECT_EQ(Count(kTarget), 1u);
    EXPECT_EQ(Count(DrvCmdSend2_routine.address), 1u);
    EXPECT_EQ(State(), kWlClosed);
    EXPECT_EQ(Peek32(kExchange + kSessionAttempts), 2u) << "step 4 counts its calls";
}

} // namespace
} // namespace link_step_flow_test
