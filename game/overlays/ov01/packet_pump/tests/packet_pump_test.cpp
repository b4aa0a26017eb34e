// The link events and the packet pump with the real link sends on overlay
// 0's real driver and block-transfer module, the sends read as the ARM7
// receives them: peer masks kept on the host, the send cycle with its
// owed send, packets kept before the exchange runs, and events with no work
// record ignored.
#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov01/tests/exchange_fixture.h"

namespace packet_pump_test {
namespace {
using namespace ov01exchange;

class Ov1PacketPumpTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        UseRealDriver(9); // the exchange runs: commands 33 and 15 are taken
        Put16(kDrvStatus + ov00::kDstPeerBitmap, 0x000E);
        Put16(kHostParamsAt + kHpSendSize, 256);
        Put16(kConfig + kCfgChildSendSize, 32);
    }
    // The work record live with the bytes beside its flags that the events never read set, so a
    // flag stored a byte too wide shows.
    void LiveWork(u32 role) {
        ExchangeTest::LiveWork(role);
        Put8(kWork + kXwFlag14, 0x5A), Put8(kWork + kXwDone, 0x3C), Put8(kWork + kXwModuleOpen, 0xA5);
    }
    // A link event record: code, result, the kinds at +4 and +8, the peer.
    // Distinct bytes around the fields, so one read a width wider shows.
    u32 LinkEvent(u32 code, u32 result = 0, u32 kind4 = 0, u32 kind8 = 0, u32 peer = 0) {
        PlantDistinct(kEvent, 0x20, 29);
        Put16(kEvent + kLeCode, code);
        Put16(kEvent + kLeResult, result);
        Put16(kEvent + kLeKind4, kind4);
        Put16(kEvent + kLeKind8, kind8);
        Put16(kEvent + kLePeer, peer);
        return kEvent;
    }
    // The data sends (command 15) the ARM7 has received since the last
    // Forget: each one's data and length, checked for the link's words.
    struct DataSend {
        u32 data, length;
    };
    const std::vector<DataSend>& Sends() {
        for (u32 block : Arm7Received()) {
            EXPECT_EQ(Peek16(block + ov00::kDrCommand), 15u);
            const std::vector<u32> words = RequestWords(block, 7);
            EXPECT_EQ(std::vector<u32>(words.begin() + 2, words.end()),
                      (std::vector<u32>{kSendStations, kLinkPort, 2, Ov1OnSendDone_routine.address, 0}));
            sends.push_back({words[0], words[1]});
            pendingBlocks.push_back(block);
        }
        return sends;
    }
    void Forget() {
        ForgetCalls();
        Sends();
        sends.clear();
    }
    std::vector<DataSend> sends;
    std::vector<u32> pendingBlocks; // every data send's block, for the ARM7 to answer
};

TEST_F(Ov1PacketPumpTest, PumpsSendTheModulesNextPacketOfTheirRole) {
    // The module's packets: idle (type 1, the parent to every child, a
    // child to the parent, 4 bytes) or a queued message (type 10, its mask,
    // then the length byte and the 9-byte data area, 14 bytes).
    constexpr u32 kMessage = 0x02366000;
    PlantBytes(kMessage, {0x51, 0x52, 0x53});
    struct Case {
        const fen::Routine& pump;
        u32 role, buffer, builder;
        bool message;
        std::vector<u8> head; // the packet without its sequence byte (+3)
        u32 length;
    } cases[] = {
        {Ov1ExchangeHostPump_routine, 0, kHostPacket, IsoForwardA_routine.address, false, {1, 0xFE, 0xFF}, 4},
        {Ov1ExchangeChildPump_routine, 1, kChildPacket, IsoForwardB_routine.address, false, {1, 0x01, 0x00}, 4},
        {Ov1ExchangeHostPump_routine, 0, kHostPacket, IsoForwardA_routine.address, true, {10, 0x06, 0x00}, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.buffer << " message " << c.message);
        LiveWork(c.role);
        OpenModule(c.role);
        if (c.message) Call(IsoSendCopy_routine, {0x0006, kMessage, 3, Ov1ExchangeOnIsoResult_routine.address});
        Forget();
        Plant32(kState + kLsSendReady, 1);
        Put8(kWork + kXwSending, 0x5A);
        fentest::MemoryWatch watch = WatchMemory();
        Call(c.pump, {});
        // Of the work record only the sending flag; the packet as the module
        // built it (its bytes checked below); the link's own records apart.
        const u32 bytes = c.role ? kChildPacketBytes : kHostPacketBytes;
        watch.ExpectChangesWithin({{kWork, kWork + kXwBytes}, {c.buffer, c.buffer + bytes}},
                                  watch.AsLeftWithin({{c.buffer, c.buffer + bytes}}) +
                                      std::vector<fentest::ChangedBytes>{fentest::At8(kWork + kXwSending, 1)});
        EXPECT_EQ(Byte(kXwSending), 1u);
        EXPECT_EQ(CallsTo(c.builder).at(0).r0, c.buffer);
        EXPECT_EQ(CallsTo(c.builder).at(0).r1, c.role ? kChildPacketBytes : kHostPacketBytes);
        ASSERT_EQ(Sends().size(), 1u);
        EXPECT_EQ(Sends()[0].data, c.buffer);
        EXPECT_EQ(Sends()[0].length, c.length) << "the module's length";
        EXPECT_EQ(Bytes(c.buffer, 3), c.head);
        if (c.message) {
            EXPECT_EQ(Bytes(c.buffer + 4, 10), (std::vector<u8>{3, 0x51, 0x52, 0x53, 0, 0, 0, 0, 0, 0}));
        }
    }
    Plant32(kHolder + kHolderWork, 0);
    Forget();
    CallChanging(Ov1ExchangeHostPump_routine, {}, {});
    CallChanging(Ov1ExchangeChildPump_routine, {}, {});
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
        Forget();
        LiveWork(c.role);
        Put8(kWork + kXwRunning, 1);
        Put8(kWork + kXwSending, c.sending);
        Plant32(kState + kLsSendReady, 1);
        Put8(kWork + kXwSendOwed, 0x40); // stale, beside the sending flag: the flag is a byte
        fentest::MemoryWatch watch = WatchMemory();
        Call(c.receive, {3, 0x02366000, 40});
        // Of the work record only the owed send, or the pump's sending flag; the early data kept as it was.
        watch.ExpectChangesWithin(
            {{kWork, kWork + kXwBytes}, {kEarlyHost, kEarlyHost + 512}, {kEarlyChild, kEarlyChild + 512}},
            {fentest::At8(kWork + (c.sending ? kXwSendOwed : kXwSending), 1)});
        if (c.role == 0) {
            ExpectCallsTo(IsoRun_routine.address, {{0x02366000, 40, 3}}); // data, length, the sender's peer number
        } else {
            ExpectCallsTo(IsoForwardC_routine.address, {{0x02366000, 40}});
        }
        EXPECT_EQ(Byte(kXwSendOwed), c.sending ? 1u : 0x40u);
        EXPECT_EQ(Sends().size(), c.sending ? 0u : 1u);
    }
}

TEST_F(Ov1PacketPumpTest, PacketsBeforeTheExchangeRunsAreKeptUpTo512Bytes) {
    for (u32 length : {40u, 300u, 512u, 513u, 600u}) { // below, at and past the limit
        for (u32 role : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << length << " role " << role);
            Forget();
            LiveWork(role);
            for (u32 i = 0; i < 600; i++) Put8(0x02366000 + i, i * 7);
            Fill(kEarlyHost, 512, 0);
            Fill(kEarlyChild, 512, 0);
            Put8(kEarlyHost + 512, 0xEE);
            Put8(kEarlyChild + 512, 0xEE);
            const u32 kept = length > 512 ? 512 : length;
            const u32 into = role ? kEarlyChild : kEarlyHost;
            fentest::MemoryWatch watch = WatchMemory();
            Call(role ? Ov1ExchangeChildReceive_routine : Ov1ExchangeHostReceive_routine, {1, 0x02366000, length});
            // Of the work record only the flag and the length, a halfword; the other role's buffer untouched.
            watch.ExpectChangesWithin(
                {{kWork, kWork + kXwBytes}, {kEarlyHost, kEarlyHost + 513}, {kEarlyChild, kEarlyChild + 513}},
                {fentest::At8(kWork + kXwEarlyData, 1),
                 fentest::At16(kWork + kXwEarlyLength, kept),
                 {into, Bytes(0x02366000, kept)}});
            EXPECT_EQ(Byte(kXwEarlyData), 1u);
            EXPECT_EQ(Peek16(kWork + kXwEarlyLength), kept);
            EXPECT_EQ(Bytes(into, kept), Bytes(0x02366000, kept));
            EXPECT_EQ(Peek8(into + 512), 0xEEu) << "never past 512 bytes";
            EXPECT_TRUE(CallsTo(IsoRun_routine.address).empty());
            EXPECT_TRUE(Sends().empty());
        }
    }
    Forget();
    LiveWork(0);
    fentest::MemoryWatch null = WatchMemory();
    Call(Ov1ExchangeHostReceive_routine, {1, 0, 40});
    null.ExpectUnchanged();
    Plant32(kHolder + kHolderWork, 0);
    fentest::MemoryWatch none = WatchMemory();
    Call(Ov1ExchangeChildReceive_routine, {1, 0x02366000, 40});
    none.ExpectUnchanged();
    EXPECT_TRUE(CallOrder().empty()) << "a null packet or no work record: nothing";
}

TEST_F(Ov1PacketPumpTest, HostPeerReportsKeepTheMasks) {
    LiveWork(0);
    Put16(kWork + kXwPeerMask, 0x4002); // the masks' high byte counts too
    // The halfwords past both masks hold something else: the masks are halfwords.
    Put16(kWork + kXwPeerMask + 2, 0x5AC3), Put16(kWork + kXwTargetMask + 2, 0x3CA5);
    Put8(kWork + kXwSending, 1);
    Put8(kWork + kXwSendOwed, 1);
    // Stale bytes past the flags it clears and under the error word it may set.
    Put8(kWork + kXwModuleOpen, 0x44), Put8(kWork + kXwFlag10, 0x55);
    Plant32(kWork + kXwError, 0xA5A50000);
    Plant32(kState + kLsState, kLinkHost);
    LinkEvent(33, 0, 0, 0, 15);
    fentest::MemoryWatch joined = WatchMemory();
    Call(Ov1ExchangeOnLinkEvent_routine, {kEvent});
    joined.ExpectChanges({fentest::At16(kWork + kXwPeerMask, 0xC002), fentest::At16(kWork + kXwTargetMask, 0xC002),
                          fentest::At8(kWork + kXwJoined, 1), fentest::At8(kWork + kXwJoined2, 1),
                          fentest::At8(kWork + kXwConnected, 1), fentest::At8(kWork + kXwSending, 0),
                          fentest::At8(kWork + kXwSendOwed, 0)});
    // Peer 15 leaves: the masks' high byte changes.
    Call(Ov1ExchangeOnLinkEvent_routine, {LinkEvent(8, 0, 0, 9, 15)});
    EXPECT_EQ(Peek16(kWork + kXwPeerMask), 0x4002u);
    EXPECT_EQ(Peek16(kWork + kXwTargetMask), 0x4002u);
    EXPECT_EQ(Byte(kXwDisconnect), 1u);
    // A child joined: command 33 again, its word 0; refused by a driver that
    // is not running the exchange (state 2), the error code becomes 12.
    Arm7Received();
    Call(Ov1ExchangeOnLinkEvent_routine, {LinkEvent(8, 0, 0, 7, 2)});
    const Sent again = SentOne();
    EXPECT_EQ(again.command, 33u);
    EXPECT_EQ(again.callback, Ov1OnCmd33Done_routine.address);
    EXPECT_EQ(RequestWords(again.block, 1), std::vector<u32>{0});
    EXPECT_EQ(Peek32(kWork + kXwError), 0xA5A50000u) << "accepted: no error";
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
        {kLinkChild, 33, 0, 0, false},
        {kLinkChild, 8, 0, 7, false},
        {kLinkHost, 14, 7, 0, false},
        {kLinkChild, 14, 7, 0, true},
        {kLinkChild, 14, 10, 0, true},
        {kLinkChild, 14, 11, 0, false},
        {kLinkBusy, 33, 0, 0, false},
        {kLinkHost, 8, 0, 6, false},
        {kLinkHost, 8, 0, 10, false}, // a host's other link events
        // Codes and kinds are halfwords: 33, 7 and 14 in the low byte alone are none of them.
        {kLinkHost, 0x0121, 0, 0, false},
        {kLinkChild, 14, 0x0107, 0, false},
        {kLinkHost, 8, 0, 0x0107, false},
        {kLinkChild, 0x010E, 7, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " code " << c.code << " " << c.kind4);
        Forget();
        LiveWork(1);
        Put16(kWork + kXwPeerMask, 0);
        Put8(kWork + kXwSending, 1);
        Put8(kWork + kXwSendOwed, 1);
        Plant32(kState + kLsState, c.state);
        LinkEvent(c.code, 0, c.kind4, c.kind8, 3);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1ExchangeOnLinkEvent_routine, {kEvent});
        if (c.connects)
            watch.ExpectChanges({fentest::At8(kWork + kXwJoined, 1), fentest::At8(kWork + kXwJoined2, 1),
                                 fentest::At8(kWork + kXwConnected, 1), fentest::At8(kWork + kXwSending, 0),
                                 fentest::At8(kWork + kXwSendOwed, 0)});
        else
            watch.ExpectUnchanged();
        EXPECT_TRUE(Arm7Received().empty()) << "no command 33";
    }
}

TEST_F(Ov1PacketPumpTest, SendCompletionsPumpAnOwedSendOrTheRawBlockAndRecordFailures) {
    struct Case {
        u32 state, role, result, running, owed;
        u32 rawLength, sends, sentBuffer, owedAfter, failed, error;
    } cases[] = {
        {kLinkHost, 0, 0, 1, 1, 0, 1, kHostPacket, 0, 0, 0},
        {kLinkChild, 1, 0, 1, 1, 0, 1, kChildPacket, 0, 0, 0},
        {kLinkHost, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {kLinkHost, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}, // not running: no pump, the owed send stays
        {kLinkHost, 0, 0, 2, 1, 0, 0, 0, 1, 0, 0}, // only 1 is running
        {kLinkHost, 0, 15, 2, 0, 24, 1, kRawBlock, 0, 0, 0},
        {kLinkBusy, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0}, // no pump in another state, owed cleared
        {kLinkHost, 0, 15, 1, 1, 0, 1, kHostPacket, 1, 0, 0},
        {kLinkHost, 0, 15, 0, 0, 24, 1, kRawBlock, 0, 0, 0},
        {kLinkChild, 1, 15, 0, 0, 20, 1, kRawBlock, 0, 0, 0},
        // 40 bytes pass the host's limit of 256, not a child's of 32: a role word past a halfword sends as a child.
        {kLinkHost, 0, 15, 0, 0, 40, 1, kRawBlock, 0, 0, 0},
        {kLinkChild, 0x10000, 15, 0, 0, 40, 0, 0, 0, 0, 0},
        {kLinkHost, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0}, // an unset raw block: the driver takes no empty send
        {kLinkHost, 0, 9, 1, 0, 0, 0, 0, 0, 1, 9},
        {kLinkHost, 0, 3, 1, 1, 0, 0, 0, 1, 1, 3},
        // Results are halfwords: 0 and 15 in the low byte alone are failures.
        {kLinkHost, 0, 0x0100, 1, 1, 0, 0, 0, 1, 1, 0x0100},
        {kLinkHost, 0, 0x010F, 0, 0, 24, 0, 0, 0, 1, 0x010F},
        // A result past the sign bit is kept as the halfword it is.
        {kLinkHost, 0, 0x8009, 1, 0, 0, 0, 0, 0, 1, 0x8009},
        // The raw length is a halfword whose low byte alone would be an empty send.
        {kLinkHost, 0, 15, 0, 0, 0x0100, 1, kRawBlock, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " result " << c.result << " running " << c.running
                                        << " owed " << c.owed);
        Forget();
        LiveWork(c.role);
        Put8(kWork + kXwRunning, c.running);
        Put8(kWork + kXwSendOwed, c.owed);
        Put8(kWork + kXwSending, 1);
        Put8(kWork + kXwSendOk13, 1);
        Put16(kWork + kXwRawLength, c.rawLength);
        // Stale bytes around what the event writes, so a wider store or read shows.
        Put8(kWork + kXwDone, 0x66), Put8(kWork + kXwSendOk21, 0x33), Put8(kWork + kXwFlag22, 0x77);
        Put16(kWork + kXwEarlyLength, 0x3C5A);
        Plant32(kWork + kXwSendError, 0xA5A5A5A5);
        Put8(kWork + kXwModuleOpen, 0x44);
        Plant32(kState + kLsState, c.state);
        Plant32(kState + kLsSendReady, 1);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1ExchangeOnLinkEvent_routine, {LinkEvent(15, c.result)});
        // Of the work record only the flags of the completion and the failure word.
        std::vector<fentest::ChangedBytes> work;
        if (c.result == 0) {
            work.push_back(fentest::At8(kWork + kXwSendOk13, 0));
            work.push_back(fentest::At8(kWork + kXwSendOk21, 1));
            if (!c.sends) work.push_back(fentest::At8(kWork + kXwSending, 0));
        }
        // The pump marks its packet as going out again.
        if (c.sends && c.sentBuffer != kRawBlock) work.push_back(fentest::At8(kWork + kXwSending, 1));
        if (c.owed && !c.owedAfter) work.push_back(fentest::At8(kWork + kXwSendOwed, 0));
        if (c.failed) {
            work.push_back(fentest::At8(kWork + kXwFailed, 1));
            work.push_back(fentest::At32(kWork + kXwSendError, c.error));
        }
        watch.ExpectChangesWithin({{kWork, kWork + kXwBytes}}, work);
        ASSERT_EQ(Sends().size(), c.sends);
        if (c.sends) {
            EXPECT_EQ(Sends()[0].data, c.sentBuffer);
        }
        if (c.sentBuffer == kRawBlock) {
            EXPECT_EQ(Sends()[0].length, c.rawLength) << "the raw block's length";
        }
        EXPECT_EQ(Byte(kXwSendOwed), c.owedAfter);
        EXPECT_EQ(Byte(kXwFailed), c.failed);
        EXPECT_EQ(Peek32(kWork + kXwSendError), c.failed ? c.error : 0xA5A5A5A5u);
        if (c.result == 0) {
            EXPECT_EQ(Byte(kXwSendOk21), 1u);
            EXPECT_EQ(Byte(kXwSendOk13), 0u);
            EXPECT_EQ(Byte(kXwSending), c.sends ? 1u : 0u) << "the pump marks its own packet";
        }
    }
}

// The whole cycle through the driver: the ARM7 reports the first send done
// through the completion routine the send named, which hands the exchange
// the driver's record (code 15); the send owed meanwhile goes out.
TEST_F(Ov1PacketPumpTest, TheDriversSendCompletionPumpsTheSendOwedMeanwhile) {
    constexpr u32 kIndication = 0x02367000, kPacket = 0x02366000;
    LiveWork(0);
    OpenModule(0);
    Put8(kWork + kXwRunning, 1);
    Plant32(kState + kLsState, kLinkHost);
    Plant32(kState + kLsEventHandler, Ov1ExchangeOnLinkEvent_routine.address);
    Plant32(kState + kLsSendReady, 1);
    Call(Ov1ExchangeHostPump_routine, {});
    ASSERT_EQ(Sends().size(), 1u);
    PlantBytes(kPacket, {1, 0x01, 0x00, 0}); // a child's idle packet
    Call(Ov1ExchangeHostReceive_routine, {2, kPacket, 4});
    EXPECT_EQ(Byte(kXwSendOwed), 1u) << "a packet came in while the first was going out";
    EXPECT_EQ(Peek32(kState + kLsSendReady), 0u);
    Forget();
    ASSERT_FALSE(pendingBlocks.empty());
    Arm7SendDone(pendingBlocks[0], kIndication, 0);
    ASSERT_EQ(Sends().size(), 1u) << "the owed send";
    EXPECT_EQ(Sends()[0].data, kHostPacket);
    EXPECT_EQ(Byte(kXwSendOwed), 0u);
    EXPECT_EQ(Byte(kXwSending), 1u);
    EXPECT_EQ(Peek32(kState + kLsSendReady), 0u) << "the owed send took the ready flag again";
}

TEST_F(Ov1PacketPumpTest, AnEventWhoseKindIsNineMarksADisconnectWhateverItsCode) {
    for (u32 code : {8u, 15u, 40u}) {
        LiveWork(1);
        Plant32(kState + kLsState, kLinkChild);
        Call(Ov1ExchangeOnLinkEvent_routine, {LinkEvent(code, 0, 0, 9, 0)});
        EXPECT_EQ(Byte(kXwDisconnect), 1u) << code;
    }
    LiveWork(1);
    Call(Ov1ExchangeOnLinkEvent_routine, {LinkEvent(40, 0, 0, 0x0109, 0)});
    EXPECT_EQ(Byte(kXwDisconnect), 0u) << "kind 0x109 is not 9";
    Plant32(kHolder + kHolderWork, 0);
    Put8(kWork + kXwDisconnect, 0);
    // A host with a joined child's event and a disconnect kind: every path would act, none may.
    Plant32(kState + kLsState, kLinkHost);
    LinkEvent(33, 0, 0, 9, 0);
    Forget();
    CallDoingNothing(Ov1ExchangeOnLinkEvent_routine, {kEvent});
    EXPECT_EQ(CallOrder(), std::vector<u32>{}) << "after the link state is read, nothing";
    EXPECT_TRUE(Arm7Received().empty()) << "no work record: no command 33";
}

} // namespace
} // namespace packet_pump_test
