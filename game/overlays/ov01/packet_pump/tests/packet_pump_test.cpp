// The link events and the packet pump with the real link sends on overlay
// 0's real driver (the block-transfer module doubled, and the data send,
// whose two descriptions disagree: see the link requests' tests): peer masks
// kept on the host, the send cycle with its owed send, packets kept before
// the exchange runs, and events with no work record ignored.
#include "game/overlays/ov01/tests/exchange_fixture.h"

namespace packet_pump_test {
namespace {
using namespace ov01exchange;

class Ov1PacketPumpTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        UseRealDriver(7); // the exchange runs: command 33 is taken
        RemoveRow(DrvLinkLevel_routine.address);
        RemoveRow(DrvCopySharedData_routine.address);
        Fake(DrvCmdSendData_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], kSendContext) << "the game's word, passed through";
            EXPECT_EQ(r[1], 0u);
            EXPECT_EQ(fen::StackArg(0), Ov1OnSendDone_routine.address);
            EXPECT_EQ(fen::StackArg(1), kLinkPort);
            EXPECT_EQ(fen::StackArg(2), 2u);
            return 2u;
        });
        Put16(kHostParamsAt + kHpSendSize, 256);
        Put16(kConfig + kCfgChildSendSize, 32);
    }
    // A link event record: code, result, the kinds at +4 and +8, the peer.
    u32 LinkEvent(u32 code, u32 result = 0, u32 kind4 = 0, u32 kind8 = 0, u32 peer = 0) {
        Fill(kEvent, 0x20, 0);
        Put16(kEvent + kLeCode, code);
        Put16(kEvent + kLeResult, result);
        Put16(kEvent + kLeKind4, kind4);
        Put16(kEvent + kLeKind8, kind8);
        Put16(kEvent + kLePeer, peer);
        return kEvent;
    }
    std::vector<fentest::Call> Sends() { return CallsTo(DrvCmdSendData_routine.address); }
};

TEST_F(Ov1PacketPumpTest, PumpsSendTheModulesNextPacketOfTheirRole) {
    struct Case {
        const fen::Routine& pump;
        u32 buffer, length, builder;
    } cases[] = {
        {Ov1ExchangeHostPump_routine, kHostPacket, kHostPacketLength & 0xFFFF, IsoForwardA_routine.address},
        {Ov1ExchangeChildPump_routine, kChildPacket, kChildPacketLength & 0xFFFF, IsoForwardB_routine.address},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer);
        ForgetCalls();
        LiveWork(0);
        Plant32(kState + kLsSendReady, 1);
        Call(c.pump, {});
        EXPECT_EQ(Byte(kXwSending), 1u);
        EXPECT_EQ(CallsTo(c.builder).at(0).r0, c.buffer);
        ASSERT_EQ(Sends().size(), 1u);
        EXPECT_EQ(Sends()[0].r2, c.buffer);
        EXPECT_EQ(Sends()[0].r3, c.length) << "the low half of the module's length";
    }
    Plant32(kHolder + kHolderWork, 0);
    ForgetCalls();
    Call(Ov1ExchangeHostPump_routine, {});
    Call(Ov1ExchangeChildPump_routine, {});
    EXPECT_TRUE(CallOrder().empty()) << "no work record: nothing";
}

TEST_F(Ov1PacketPumpTest, ReceivedPacketsGoToTheModuleAndOweASendWhileOneIsGoingOut) {
    struct Case {
        const fen::Routine& receive;
        u32 role, sending;
    } cases[] = {
        {Ov1ExchangeHostReceive_routine, 0, 0},
        {Ov1ExchangeHostReceive_routine, 0, 1},
        {Ov1ExchangeChildReceive_routine, 1, 0},
        {Ov1ExchangeChildReceive_routine, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.role << " sending " << c.sending);
        ForgetCalls();
        LiveWork(c.role);
        Put8(kWork + kXwRunning, 1);
        Put8(kWork + kXwSending, c.sending);
        Plant32(kState + kLsSendReady, 1);
        Call(c.receive, {3, 0x02366000, 40});
        if (c.role == 0) {
            const auto run = CallsTo(IsoRun_routine.address);
            ASSERT_EQ(run.size(), 1u);
            EXPECT_EQ(run[0].r0, 0x02366000u);
            EXPECT_EQ(run[0].r1, 40u);
            EXPECT_EQ(run[0].r2, 3u) << "the sender's peer number";
        } else {
            const auto run = CallsTo(IsoForwardC_routine.address);
            ASSERT_EQ(run.size(), 1u);
            EXPECT_EQ(run[0].r0, 0x02366000u);
            EXPECT_EQ(run[0].r1, 40u);
        }
        EXPECT_EQ(Byte(kXwSendOwed), c.sending);
        EXPECT_EQ(Sends().size(), c.sending ? 0u : 1u);
    }
}

TEST_F(Ov1PacketPumpTest, PacketsBeforeTheExchangeRunsAreKeptUpTo512Bytes) {
    for (u32 length : {40u, 512u, 600u}) {
        for (u32 role : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << length << " role " << role);
            ForgetCalls();
            LiveWork(role);
            for (u32 i = 0; i < 600; i++) Put8(0x02366000 + i, i * 7);
            Fill(kEarlyHost, 512, 0);
            Fill(kEarlyChild, 512, 0);
            Put8(kEarlyHost + 512, 0xEE);
            Put8(kEarlyChild + 512, 0xEE);
            Call(role ? Ov1ExchangeChildReceive_routine : Ov1ExchangeHostReceive_routine, {1, 0x02366000, length});
            const u32 kept = length > 512 ? 512 : length;
            EXPECT_EQ(Byte(kXwEarlyData), 1u);
            EXPECT_EQ(Peek16(kWork + kXwEarlyLength), kept);
            const u32 into = role ? kEarlyChild : kEarlyHost;
            EXPECT_EQ(Bytes(into, kept), Bytes(0x02366000, kept));
            EXPECT_EQ(Peek8(into + 512), 0xEEu) << "never past 512 bytes";
            EXPECT_TRUE(CallsTo(IsoRun_routine.address).empty());
            EXPECT_TRUE(Sends().empty());
        }
    }
    ForgetCalls();
    LiveWork(0);
    Call(Ov1ExchangeHostReceive_routine, {1, 0, 40});
    Plant32(kHolder + kHolderWork, 0);
    Call(Ov1ExchangeChildReceive_routine, {1, 0x02366000, 40});
    EXPECT_TRUE(CallOrder().empty()) << "a null packet or no work record: nothing";
}

TEST_F(Ov1PacketPumpTest, HostPeerReportsKeepTheMasks) {
    LiveWork(0);
    Put16(kWork + kXwPeerMask, 0x0002);
    Put8(kWork + kXwSending, 1);
    Put8(kWork + kXwSendOwed, 1);
    Plant32(kState + kLsState, kLinkHost);
    Call(Ov1ExchangeOnLinkEvent_routine, {LinkEvent(33, 0, 0, 0, 3)});
    EXPECT_EQ(Peek16(kWork + kXwPeerMask), 0x000Au);
    EXPECT_EQ(Peek16(kWork + kXwTargetMask), 0x000Au);
    for (u32 off : {kXwJoined, kXwJoined2, kXwConnected}) EXPECT_EQ(Byte(off), 1u) << off;
    EXPECT_EQ(Byte(kXwSending), 0u);
    EXPECT_EQ(Byte(kXwSendOwed), 0u);
    Call(Ov1ExchangeOnLinkEvent_routine, {LinkEvent(8, 0, 0, 9, 1)});
    EXPECT_EQ(Peek16(kWork + kXwPeerMask), 0x0008u);
    EXPECT_EQ(Peek16(kWork + kXwTargetMask), 0x0008u);
    EXPECT_EQ(Byte(kXwDisconnect), 1u);
    // A child joined: command 33 again, its word 0; refused by a driver that
    // is not running the exchange (state 2), the error code becomes 12.
    Arm7Received();
    Call(Ov1ExchangeOnLinkEvent_routine, {LinkEvent(8, 0, 0, 7, 2)});
    const Sent again = SentOne();
    EXPECT_EQ(again.command, 33u);
    EXPECT_EQ(again.callback, Ov1OnCmd33Done_routine.address);
    EXPECT_EQ(RequestWords(again.block, 1), std::vector<u32>{0});
    EXPECT_EQ(Peek32(kWork + kXwError), 0u);
    DriverState(2);
    Call(Ov1ExchangeOnLinkEvent_routine, {LinkEvent(8, 0, 0, 7, 2)});
    EXPECT_TRUE(Arm7Received().empty());
    EXPECT_EQ(Peek32(kWork + kXwError), 12u);
}

TEST_F(Ov1PacketPumpTest, EventsOutsideTheirLinkStateChangeNothing) {
    struct Case {
        u32 state, code, kind4, kind8;
        bool connects;
    } cases[] = {
        {kLinkChild, 33, 0, 0, false}, {kLinkChild, 8, 0, 7, false},  {kLinkHost, 14, 7, 0, false},
        {kLinkChild, 14, 7, 0, true},  {kLinkChild, 14, 10, 0, true}, {kLinkChild, 14, 11, 0, false},
        {kLinkBusy, 33, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " code " << c.code << " " << c.kind4);
        ForgetCalls();
        LiveWork(1);
        Put16(kWork + kXwPeerMask, 0);
        Put8(kWork + kXwSending, 1);
        Plant32(kState + kLsState, c.state);
        Call(Ov1ExchangeOnLinkEvent_routine, {LinkEvent(c.code, 0, c.kind4, c.kind8, 3)});
        EXPECT_EQ(Byte(kXwConnected), c.connects ? 1u : 0u);
        EXPECT_EQ(Byte(kXwSending), c.connects ? 0u : 1u);
        EXPECT_EQ(Peek16(kWork + kXwPeerMask), 0u);
        EXPECT_EQ(Peek16(kWork + kXwTargetMask), 1u);
        EXPECT_TRUE(Arm7Received().empty()) << "no command 33";
    }
}

TEST_F(Ov1PacketPumpTest, SendCompletionsPumpAnOwedSendOrTheRawBlockAndRecordFailures) {
    struct Case {
        u32 state, role, result, running, owed;
        u32 sends, sentBuffer, owedAfter, failed, error;
    } cases[] = {
        {kLinkHost, 0, 0, 1, 1, 1, kHostPacket, 0, 0, 0},
        {kLinkChild, 1, 0, 1, 1, 1, kChildPacket, 0, 0, 0},
        {kLinkHost, 0, 0, 1, 0, 0, 0, 0, 0, 0},
        {kLinkHost, 0, 0, 0, 1, 0, 0, 1, 0, 0}, // not running: no pump, the owed send stays
        {kLinkBusy, 0, 0, 1, 1, 0, 0, 0, 0, 0}, // no pump in another state, owed cleared
        {kLinkHost, 0, 15, 1, 1, 1, kHostPacket, 1, 0, 0},
        {kLinkHost, 0, 15, 0, 0, 1, kRawBlock, 0, 0, 0},
        {kLinkChild, 1, 15, 0, 0, 1, kRawBlock, 0, 0, 0},
        {kLinkHost, 0, 9, 1, 0, 0, 0, 0, 1, 9},
        {kLinkHost, 0, 3, 1, 1, 0, 0, 1, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " result " << c.result << " running " << c.running
                                        << " owed " << c.owed);
        ForgetCalls();
        LiveWork(c.role);
        Put8(kWork + kXwRunning, c.running);
        Put8(kWork + kXwSendOwed, c.owed);
        Put8(kWork + kXwSending, 1);
        Put8(kWork + kXwSendOk13, 1);
        Put16(kWork + kXwRawLength, 0);
        Plant32(kState + kLsState, c.state);
        Plant32(kState + kLsSendReady, 1);
        Call(Ov1ExchangeOnLinkEvent_routine, {LinkEvent(15, c.result)});
        ASSERT_EQ(Sends().size(), c.sends);
        if (c.sends) EXPECT_EQ(Sends()[0].r2, c.sentBuffer);
        if (c.sentBuffer == kRawBlock) EXPECT_EQ(Sends()[0].r3, 0u) << "the raw block's length, 0 when unset";
        EXPECT_EQ(Byte(kXwSendOwed), c.owedAfter);
        EXPECT_EQ(Byte(kXwFailed), c.failed);
        EXPECT_EQ(Peek32(kWork + kXwSendError), c.error);
        if (c.result == 0) {
            EXPECT_EQ(Byte(kXwSendOk21), 1u);
            EXPECT_EQ(Byte(kXwSendOk13), 0u);
            EXPECT_EQ(Byte(kXwSending), c.sends ? 1u : 0u) << "the pump marks its own packet";
        }
    }
}

TEST_F(Ov1PacketPumpTest, AnEventWhoseKindIsNineMarksADisconnectWhateverItsCode) {
    for (u32 code : {8u, 15u, 40u}) {
        LiveWork(1);
        Plant32(kState + kLsState, kLinkChild);
        Call(Ov1ExchangeOnLinkEvent_routine, {LinkEvent(code, 0, 0, 9, 0)});
        EXPECT_EQ(Byte(kXwDisconnect), 1u) << code;
    }
    Plant32(kHolder + kHolderWork, 0);
    Put8(kWork + kXwDisconnect, 0);
    ForgetCalls();
    Call(Ov1ExchangeOnLinkEvent_routine, {LinkEvent(33, 0, 0, 9, 0)});
    EXPECT_EQ(Byte(kXwDisconnect), 0u) << "no work record: ignored";
    EXPECT_EQ(CallOrder(), std::vector<u32>{}) << "after the link state is read, nothing";
}

} // namespace
} // namespace packet_pump_test
