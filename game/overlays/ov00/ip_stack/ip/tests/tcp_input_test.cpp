// TCP input: every state against every segment form as RFC 793's diagram
// gives it (with this stack's choices: no TIME-WAIT, a FIN answered with our
// own at once), the data path into the receive buffer, the resets for
// segments without a usable connection, and SYNs taken by listeners. Segments
// come from the peer built and checksummed in the test; what leaves is seen
// at TcpOutput, which the real TcpSendControl calls.
#include <gtest/gtest.h>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/ip/tests/ip_fixture.h"

namespace ip_tcp_input_test {
namespace {
using namespace iptest;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;

constexpr u32 kPeer = 0xC0A80177, kPeerPort = 5555, kPort = 0xC350; // ours with its top bit set
// Both halves of each set; a step past either carries or borrows into the upper halfword.
constexpr u32 kSeq = 0x7A3BFFFF, kIsn = 0x1C2D0000;
constexpr u32 SYN = kTcpSyn, ACK = kTcpAckFlag, FIN = kTcpFin, RST = kTcpRst, PSH = kTcpPsh;

class TcpInputTest : public IpTest {
protected:
    static constexpr u32 kConn = 0x02140000, kRx = 0x02141000, kSeg = 0x02143000, kOwner = 0x02144000;
    static constexpr u32 kReset = 0x02145000, kHeaderArea = 0x02146000;
    struct Out {
        u32 conn, flags, seq, ack, window;
        u32 localPort, remotePort, remoteAddr;
    };
    std::vector<Out> outs;
    std::vector<u32> wakes;
    int yields = 0;
    std::function<void()> onYield;
    u32 ticks = 0x00ABCDEF;

    void SetUp() override {
        IpTest::SetUp();
        SetField(kIpOwnAddr, kOwn), SetField(kIpNetMask, kMask), SetField(kIpGateway, kGateway);
        CaptureFrames();
        Fill(kConn, kIpConnBytes, 0);
        Fill(kReset - 400, 600, 0x77);
        Fill(kOwner, 0xC0, 0);
        Plant32(kThread + kThreadSelectedConn, kConn);
        Plant32(kIpReceiveThreadPool, kThread);
        // The reset record and the two bases its sender writes through.
        Plant32(0x022CA0B0, kReset);
        Plant32(0x022CA0B4, kReset - 68);
        Plant32(0x022CA0B8, kReset - 324);
        Plant32(0x022C9F68, TcpSendControl_routine.address);
        Plant32(0x022C9F7C, TcpSendControl_routine.address);
        // TcpOutput(data, length, connection, flags), seen with the record's
        // fields as it would put them into the segment.
        Fake(TcpOutput_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 0u) << "control segments carry no data";
            EXPECT_EQ(r[1], 0u);
            const u32 c = r[2];
            outs.push_back({c, r[3], Peek32(c + kIcSndNext), Peek32(c + kIcRcvNext),
                            Peek32(c + kIcRxCapacity) - Peek32(c + kIcRxCount), Peek16(c + kIcLocalPort),
                            Peek16(c + kIcRemotePort), Peek32(c + kIcRemoteAddr)});
        });
        Fake(SysThreadWakeupDirect_routine.address, [this](u32* r) {
            EXPECT_EQ(Peek32(kConn + kIcWaitReason), 0u) << "the reason is cleared before the wake-up";
            wakes.push_back(r[0]);
        });
        Fake(SysThreadYieldRoundRobin_routine.address, [this](u32*) {
            yields++;
            if (onYield) onYield();
        });
        Fake(SysTickGet_routine.address, [this](u32* r) {
            r[0] = ticks << 16 | 0x1234;
            r[1] = ticks >> 16;
            fentest::SetsResults(1u << 0 | 1u << 1); // the high word, even when it stays
        });
    }
    void Conn(u32 state, u32 waitReason = 0) {
        // Fields the input leaves alone hold distinct values, so that a store
        // wider than its field shows; the ones it must find at 0 are planted so.
        PlantDistinct(kConn, kIpConnBytes, 6);
        Put8(kConn + kIcSsl, 1); // an SSL connection's segments take the same path; a wide state store shows
        PlantZero(kConn + kIcRemoteAddrSet, 4);
        PlantZero(kConn + kIcSndWindow, 2);
        PlantZero(kConn + kIcRxCount, 4);
        Plant32(kConn + kIcAckCount, 0);
        Plant32(kConn + kIcOwner, kOwner);
        Plant32(kConn + kIcWaitReason, waitReason);
        Put8(kConn + kIcState, state);
        Put16(kConn + kIcLocalPort, kPort);
        Put16(kConn + kIcRemotePort, kPeerPort);
        Plant32(kConn + kIcRemoteAddr, kPeer);
        Plant32(kConn + kIcRcvNext, kSeq);
        Plant32(kConn + kIcSndNext, kIsn);
        Plant32(kConn + kIcSndUnack, kIsn - 10);
        Plant32(kConn + kIcRxCapacity, 100);
        Plant32(kConn + kIcRxBuffer, kRx);
    }
    // The segment from the peer: in order, acknowledging everything sent.
    TcpSeg Seg(u32 flags, Bytes_ data = {}) {
        return {kPeer, kOwn, kPeerPort, kPort, kSeq, kIsn, flags, 2048, {}, std::move(data)};
    }
    // The datagram in guest memory; its transport length.
    u32 PlantSeg(const TcpSeg& s) {
        const Bytes_ d = TcpDatagram(s);
        PlantBytes(kSeg, d);
        return static_cast<u32>(d.size() - 20);
    }
    void Deliver(u32 length) {
        outs.clear(), wakes.clear(), yields = 0;
        Call(TcpInput_routine, {kSeg, kSeg + 20, length});
    }
    void Input(const TcpSeg& s) { Deliver(PlantSeg(s)); }
    u32 State() { return Peek8(kConn + kIcState); }
};

// What one form does in one state: the state after it, the segment sent
// (0 none; a reset goes from the reset record), and the wait reasons that it
// ends (bit n for reason n).
struct Step {
    u32 next, answer;
    bool reset;
    u32 wakes;
};
constexpr u32 W1 = 2, W2 = 4;
constexpr Step Reset_(u32 state, u32 segFlags) { return {state, segFlags & ACK ? RST : RST | ACK, true, 0}; }

TEST_F(TcpInputTest, EachStateAnswersEachSegmentFormAsTheDiagramGivesIt) {
    const u32 forms[] = {SYN, SYN | ACK, ACK, ACK | FIN, FIN, RST};
    struct Row {
        u32 state;
        Step steps[6];
    };
    const Row rows[] = {
        {kIcClosed,
         {Reset_(0, SYN), Reset_(0, ACK), Reset_(0, ACK), Reset_(0, ACK), Reset_(0, FIN), {0, 0, false, W1 | W2}}},
        {kIcListen,
         {{3, SYN | ACK, false, 0},
          Reset_(1, ACK),
          {1, ACK, false, 0},
          {1, ACK, false, 0},
          Reset_(1, FIN),
          {0, 0, false, W1 | W2}}},
        {kIcSynSent,
         {Reset_(2, SYN),
          {4, ACK, false, W1},
          Reset_(2, ACK),
          Reset_(2, ACK),
          Reset_(2, FIN),
          {0, 0, false, W1 | W2}}},
        {kIcSynReceived,
         {{3, SYN | ACK, false, 0},
          Reset_(3, ACK),
          {4, 0, false, W1},
          {4, 0, false, W1},
          Reset_(3, FIN),
          {0, 0, false, W1 | W2}}},
        {kIcEstablished,
         {{3, SYN | ACK, false, 0},
          Reset_(4, ACK),
          {4, 0, false, 0},
          {6, FIN | ACK, false, W2},
          {6, FIN | ACK, false, 0},
          {0, 0, false, W1 | W2}}},
        {kIcFinAnswered,
         {Reset_(6, SYN),
          Reset_(6, ACK),
          {0, 0, false, W2},
          {0, 0, false, W2},
          Reset_(6, FIN),
          {0, 0, false, W1 | W2}}},
        {kIcFinSent,
         {Reset_(7, SYN),
          Reset_(7, ACK),
          {8, 0, false, 0},
          {0, ACK, false, W2},
          {9, ACK, false, 0},
          {0, 0, false, W1 | W2}}},
        {kIcFinAcked,
         {Reset_(8, SYN),
          Reset_(8, ACK),
          {8, 0, false, 0},
          {0, ACK, false, W2},
          {0, ACK, false, W2},
          {0, 0, false, W1 | W2}}},
        {kIcClosing,
         {Reset_(9, SYN),
          Reset_(9, ACK),
          {0, 0, false, W2},
          {0, 0, false, W2},
          Reset_(9, FIN),
          {0, 0, false, W1 | W2}}},
    };
    for (const Row& row : rows) {
        for (u32 i = 0; i < 6; i++) {
            const Step& want = row.steps[i];
            for (u32 reason : {kIcWaitOpen, kIcWaitData}) {
                SCOPED_TRACE(testing::Message()
                             << "state " << row.state << " form 0x" << std::hex << forms[i] << " reason " << reason);
                Conn(row.state, reason);
                {
                    fentest::MemoryWatch watch = WatchMemory();
                    Input(Seg(forms[i]));
                    ExpectConnFieldWidths(watch, kConn);
                }
                EXPECT_EQ(State(), want.next);
                if (want.answer == 0) {
                    EXPECT_TRUE(outs.empty());
                } else {
                    ASSERT_EQ(outs.size(), 1u);
                    EXPECT_EQ(outs[0].flags, want.answer);
                    EXPECT_EQ(outs[0].conn, want.reset ? kReset : kConn);
                    if (want.reset && (forms[i] & ACK) == 0) {
                        EXPECT_EQ(outs[0].ack, kSeq + 1) << "the reset acknowledges the SYN or FIN";
                    }
                }
                const bool woken = (want.wakes >> reason & 1) != 0;
                EXPECT_EQ(wakes, woken ? std::vector<u32>{kOwner} : std::vector<u32>{});
                EXPECT_EQ(Peek32(kConn + kIcWaitReason), woken ? 0u : reason);
            }
        }
    }
}

TEST_F(TcpInputTest, TheAnswersCarryTheSequenceNumbersTheyAcknowledge) {
    struct Case {
        const char* what;
        u32 state, flags;
        Bytes_ data;
        u32 rcvNext; // acknowledged in the answer and kept
        u32 answer;
    };
    const Case cases[] = {
        {"SYN+ACK: the peer's ISN + 1", kIcSynSent, SYN | ACK, {}, kSeq + 1, ACK},
        {"FIN in state 4", kIcEstablished, FIN, {}, kSeq + 1, FIN | ACK},
        {"data with FIN in state 4", kIcEstablished, ACK | FIN, {1, 2, 3}, kSeq + 4, FIN | ACK},
        {"data and FIN after our FIN: discarded but acknowledged", kIcFinSent, ACK | FIN, {1, 2, 3}, kSeq + 4, ACK},
        {"data after our FIN", kIcFinAcked, ACK, {1, 2}, kSeq + 2, ACK},
        {"ACK+FIN to a listener", kIcListen, ACK | FIN, {}, kSeq + 1, ACK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Conn(c.state);
        Input(Seg(c.flags, c.data));
        ASSERT_EQ(outs.size(), 1u);
        EXPECT_EQ(outs[0].flags, c.answer);
        EXPECT_EQ(outs[0].ack, c.rcvNext);
        EXPECT_EQ(Peek32(kConn + kIcRcvNext), c.rcvNext);
    }
    // The SYN+ACK also takes the peer's acknowledgement, window and MSS.
    Conn(kIcSynSent);
    TcpSeg s = Seg(SYN | ACK);
    s.options = {2, 4, 0x05, 0xB4};
    Input(s);
    EXPECT_EQ(Peek32(kConn + kIcSndUnack), kIsn);
    EXPECT_EQ(Peek16(kConn + kIcSndWindow), 2048u);
    EXPECT_EQ(Peek16(kConn + kIcPeerMss), 1460u);
    EXPECT_EQ(yields, 1);
}

TEST_F(TcpInputTest, DataInOrderFillsTheBufferUpToItsRoom) {
    struct Case {
        const char* what;
        u32 rxCount, flags, length;
        u32 stored, state, answer;
        u32 capacity = 100;
    };
    const Case cases[] = {
        {"in order", 0, ACK | PSH, 30, 30, kIcEstablished, ACK},
        {"a buffer past 64 KiB, its room past 0xFFFF", 0x10000 + 40, ACK, 30, 30, kIcEstablished, ACK, 0x20064},
        {"a buffer past 64 KiB, cut to its room", 0x10000 + 90, ACK, 30, 10, kIcEstablished, ACK, 0x10064},
        {"a count that carries past a halfword", 0xFFF0, ACK, 0x20, 0x20, kIcEstablished, ACK, 0x10064},
        {"behind what is held", 40, ACK, 30, 30, kIcEstablished, ACK},
        {"cut to the room: the FIN is not taken", 90, ACK | FIN, 30, 10, kIcEstablished, ACK},
        {"no room", 100, ACK, 30, 0, kIcEstablished, 0},
        {"exactly the room, with FIN", 70, ACK | FIN, 30, 30, kIcFinAnswered, FIN | ACK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Conn(kIcEstablished, kIcWaitData);
        Plant32(kConn + kIcRxCount, c.rxCount);
        Plant32(kConn + kIcRxCapacity, c.capacity);
        Plant32(kConn + kIcAckCount, 0x0001FFFF); // the count carries into its upper half
        Fill(kRx + (c.rxCount & ~0xFFFFu), 128, 0xEE);
        Bytes_ data(c.length);
        for (u32 i = 0; i < c.length; i++) data[i] = static_cast<u8>(0x40 + i);
        const u32 length = PlantSeg(Seg(c.flags, data));
        fentest::MemoryWatch watch = WatchMemory();
        Deliver(length);
        // The acknowledgement and window taken, the segment counted, and the
        // data with its count, sequence number and woken reader.
        // A whole segment's FIN is taken too.
        const u32 fin = c.state == kIcFinAnswered ? 1 : 0;
        std::vector<ChangedBytes> changes = {At32(kConn + kIcSndUnack, kIsn), At16(kConn + kIcSndWindow, 2048),
                                             At32(kConn + kIcAckCount, 0x00020000), At8(kConn + kIcState, c.state)};
        if (c.stored != 0) {
            changes.push_back({kRx + c.rxCount, Bytes_(data.begin(), data.begin() + c.stored)});
            changes.push_back(At32(kConn + kIcRxCount, c.rxCount + c.stored));
            changes.push_back(At32(kConn + kIcRcvNext, kSeq + c.stored + fin));
            changes.push_back(At32(kConn + kIcWaitReason, 0));
        }
        watch.ExpectChanges(changes);
        ExpectConnFieldWidths(watch, kConn);
        EXPECT_EQ(Peek32(kConn + kIcRxCount), c.rxCount + c.stored);
        EXPECT_EQ(Bytes(kRx + c.rxCount, c.stored), Bytes_(data.begin(), data.begin() + c.stored));
        if ((c.rxCount & 0xFFFF) + c.stored < 128) {
            EXPECT_EQ(Peek8(kRx + c.rxCount + c.stored), 0xEE) << "nothing beyond";
        }
        EXPECT_EQ(Peek32(kConn + kIcRcvNext), kSeq + c.stored + fin);
        EXPECT_EQ(Peek32(kConn + kIcAckCount), 0x00020000u) << "every accepted segment counts";
        EXPECT_EQ(State(), c.state);
        ASSERT_EQ(outs.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(outs[0].flags, c.answer);
            EXPECT_EQ(outs[0].window, c.capacity - c.rxCount - c.stored) << "the window left";
        }
        EXPECT_EQ(wakes, c.stored ? std::vector<u32>{kOwner} : std::vector<u32>{}) << "the reader is woken for data";
    }
}

TEST_F(TcpInputTest, OutOfOrderSegmentsAreOnlyAcknowledged) {
    Conn(kIcEstablished, kIcWaitData);
    Plant32(kConn + kIcSndUnack, kIsn - 100);
    TcpSeg s = Seg(ACK, {1, 2, 3, 4});
    s.seq = kSeq + 500;
    s.ack = kIsn - 40;
    s.window = 777;
    u32 length = PlantSeg(s);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Deliver(length);
        watch.ExpectChanges({At32(kConn + kIcSndUnack, kIsn - 40)});
    }
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_EQ(outs[0].flags, ACK);
    EXPECT_EQ(outs[0].ack, kSeq) << "still expecting rcvNext";
    EXPECT_EQ(Peek32(kConn + kIcRxCount), 0u) << "its data is lost";
    EXPECT_EQ(Peek32(kConn + kIcSndUnack), kIsn - 40) << "its acknowledgement still counts";
    EXPECT_EQ(Peek16(kConn + kIcSndWindow), 0u) << "no window taken";
    EXPECT_EQ(Peek32(kConn + kIcAckCount), 0u);
    EXPECT_EQ(yields, 0);
    EXPECT_TRUE(wakes.empty());

    // An older acknowledgement never moves sndUnack back (signed difference,
    // across the wrap too).
    for (u32 unack : {kIsn, 0xFFFFFFF0u}) {
        Conn(kIcEstablished);
        Plant32(kConn + kIcSndUnack, unack);
        Plant32(kConn + kIcAckCount, 7);
        TcpSeg old = Seg(ACK);
        old.ack = unack - 20;
        length = PlantSeg(old);
        fentest::MemoryWatch older = WatchMemory();
        Deliver(length);
        // Only the window and the count of an accepted segment.
        older.ExpectChanges({At16(kConn + kIcSndWindow, 2048), At32(kConn + kIcAckCount, 8)});
        old.ack = unack + 0x20;
        length = PlantSeg(old);
        fentest::MemoryWatch newer = WatchMemory();
        Deliver(length);
        newer.ExpectChanges({At32(kConn + kIcSndUnack, unack + 0x20), At16(kConn + kIcSndWindow, 2048),
                             At32(kConn + kIcAckCount, 9)});
    }
}

TEST_F(TcpInputTest, SegmentsWithoutAConnectionGetResetsFromTheResetRecord) {
    struct Case {
        const char* what;
        u32 flags;
        Bytes_ data;
        bool reset;
        u32 resetFlags, resetSeq, resetAck;
    };
    const Case cases[] = {
        {"ACK: RST at its acknowledgement", ACK, {1, 2}, true, RST, kIsn, 0},
        {"SYN+ACK", SYN | ACK, {}, true, RST, kIsn, 0},
        {"SYN and FIN: RST+ACK past both", SYN | FIN, {1, 2, 3}, true, RST | ACK, 0, kSeq + 3 + 1},
        {"no flags", 0, {9}, true, RST | ACK, 0, kSeq + 1},
        {"SYN alone: no listener, dropped", SYN, {}, false, 0, 0, 0},
        {"RST alone: ignored", RST, {}, false, 0, 0, 0},
        {"FIN alone: ignored", FIN, {}, false, 0, 0, 0},
        {"RST: ignored", RST | ACK, {}, false, 0, 0, 0},
        {"SYN+ACK with PSH: dropped", SYN | ACK | PSH, {}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Conn(kIcEstablished);
        Put16(kConn + kIcLocalPort, kPort + 1); // not this segment's
        Fill(kReset - 400, 600, 0x77);
        const u32 length = PlantSeg(Seg(c.flags, c.data));
        fentest::MemoryWatch watch = WatchMemory();
        Deliver(length);
        // The whole reset record: cleared, then the segment's ends swapped and
        // the numbers it answers with; the connection is not touched.
        Bytes_ record(kIpConnBytes, 0);
        auto put = [&](u32 at, u32 v, u32 width) {
            for (u32 b = 0; b < width; b++) record[at + b] = static_cast<u8>(v >> 8 * b);
        };
        put(kIcLocalPort, kPort, 2);
        put(kIcRemotePort, kPeerPort, 2);
        put(kIcRemoteAddr, kPeer, 4);
        put(kIcSndNext, c.resetSeq, 4);
        put(kIcRcvNext, c.resetAck, 4);
        watch.ExpectChanges(c.reset ? std::vector<ChangedBytes>{{kReset, record}} : std::vector<ChangedBytes>{});
        ASSERT_EQ(outs.size(), c.reset ? 1u : 0u);
        if (!c.reset) continue;
        EXPECT_EQ(outs[0].conn, kReset);
        EXPECT_EQ(outs[0].flags, c.resetFlags);
        EXPECT_EQ(outs[0].seq, c.resetSeq);
        EXPECT_EQ(outs[0].ack, c.resetAck);
        EXPECT_EQ(outs[0].localPort, kPort);
        EXPECT_EQ(outs[0].remotePort, kPeerPort);
        EXPECT_EQ(outs[0].remoteAddr, kPeer);
        // The rest of the record is cleared, and nothing around it is touched.
        EXPECT_EQ(Peek32(kReset + kIcTxBuffer), 0u);
        EXPECT_EQ(Peek32(kReset + kIcRxCapacity), 0u);
        EXPECT_EQ(Peek8(kReset - 1), 0x77);
        EXPECT_EQ(Peek8(kReset + kIpConnBytes), 0x77);
        // The same answer from the reset sender on its own, with the headers
        // and the data length in r0-r2.
        Fill(kReset - 400, 600, 0x77);
        outs.clear();
        fentest::MemoryWatch direct = WatchMemory();
        Call(TcpSendReset_routine, {kSeg, kSeg + 20, static_cast<u32>(c.data.size()), 0});
        direct.ExpectChanges({{kReset, record}});
        ASSERT_EQ(outs.size(), 1u);
        EXPECT_EQ(outs[0].conn, kReset);
        EXPECT_EQ(outs[0].flags, c.resetFlags);
    }
}

TEST_F(TcpInputTest, MalformedSegmentsAreDropped) {
    struct Case {
        const char* what;
        bool badChecksum;
        u32 dataOffsetWords;
    };
    for (const Case& c : {Case{"bad checksum", true, 5}, Case{"data offset past the segment", false, 15}}) {
        SCOPED_TRACE(c.what);
        Conn(kIcEstablished, kIcWaitData);
        TcpSeg s = Seg(ACK, {1, 2, 3, 4});
        s.badChecksum = c.badChecksum;
        Bytes_ d = TcpDatagram(s);
        if (c.dataOffsetWords != 5) {
            // Claims a 60-byte header in a 24-byte segment; checksum kept right.
            d[20 + 12] = static_cast<u8>(c.dataOffsetWords << 4);
            PutBe16(d, 20 + 16, 0);
            PutBe16(d, 20 + 16, ~SegmentSum(kPeer, kOwn, 6, Bytes_(d.begin() + 20, d.end())) & 0xFFFF);
        }
        PlantBytes(kSeg, d);
        fentest::MemoryWatch watch = WatchMemory();
        Deliver(static_cast<u32>(d.size() - 20));
        watch.ExpectUnchanged();
        EXPECT_TRUE(outs.empty());
        EXPECT_EQ(Peek32(kConn + kIcRxCount), 0u);
        EXPECT_EQ(Peek32(kConn + kIcRcvNext), kSeq);
        EXPECT_EQ(Peek32(kConn + kIcAckCount), 0u);
    }
}

// Each form's handler on its own, the headers and the data length in r0-r2,
// does to the connection what the input's dispatch to it does.
TEST_F(TcpInputTest, EachHandlerTakesItsOwnArguments) {
    struct Case {
        const char* what;
        const decltype(TcpInputAck_routine)& handler;
        u32 state, flags;
    };
    const Case cases[] = {
        {"ACK", TcpInputAck_routine, kIcEstablished, ACK}, {"SYN+ACK", TcpInputSynAck_routine, kIcSynSent, SYN | ACK},
        {"SYN", TcpInputSyn_routine, kIcEstablished, SYN}, {"FIN", TcpInputFin_routine, kIcEstablished, FIN},
        {"RST", TcpInputRst_routine, kIcEstablished, RST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Conn(c.state);
        const u32 length = PlantSeg(Seg(c.flags, {7, 8}));
        Deliver(length);
        const Bytes_ viaInput = Bytes(kConn, kIpConnBytes);
        const size_t sent = outs.size();
        Conn(c.state);
        PlantSeg(Seg(c.flags, {7, 8}));
        outs.clear();
        Call(c.handler, {kSeg, kSeg + 20, 2});
        EXPECT_EQ(Bytes(kConn, kIpConnBytes), viaInput);
        EXPECT_EQ(outs.size(), sent);
    }
}

TEST_F(TcpInputTest, SynsGoToTheConnectionThenToAListener) {
    // A repeated SYN in state 4 repeats the first SYN+ACK's sequence number.
    Conn(kIcEstablished);
    Plant32(kConn + kIcSndNext, kIsn + 1);
    Input(Seg(SYN));
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_EQ(outs[0].flags, SYN | ACK);
    EXPECT_EQ(outs[0].seq, kIsn);
    EXPECT_EQ(State(), kIcSynReceived);
    EXPECT_EQ(yields, 0) << "the connection's answer ends it: no listener looked for";
    // The same from the existing-connection answer on its own, the headers in r0-r1.
    Conn(kIcEstablished);
    Plant32(kConn + kIcSndNext, kIsn + 1);
    PlantSeg(Seg(SYN));
    outs.clear();
    EXPECT_EQ(Call(TcpSynExisting_routine, {kSeg, kSeg + 20, 0}).r0, 1u);
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_EQ(outs[0].flags, SYN | ACK);
    EXPECT_EQ(outs[0].seq, kIsn);
    EXPECT_EQ(State(), kIcSynReceived);

    // An open listener takes a SYN from anyone: the peer's end, our address,
    // its ISN + 1, its MSS and the time stamp; sndNext stays the record's.
    Conn(kIcListen);
    Put16(kConn + kIcRemotePort, 0);
    Plant32(kConn + kIcRemoteAddr, 0);
    TcpSeg s = Seg(SYN);
    s.src = kPeer + 2;
    s.seq = 0xFFFFFFFF;
    s.options = {1, 1, 2, 4, 0x02, 0x00, 0, 0};
    const u32 length = PlantSeg(s);
    fentest::MemoryWatch watch = WatchMemory();
    Deliver(length);
    watch.ExpectChanges({At8(kConn + kIcState, kIcSynReceived), At32(kConn + kIcOpenStamp, ticks),
                         At32(kConn + kIcLocalAddr, kOwn), At16(kConn + kIcRemotePort, kPeerPort),
                         At32(kConn + kIcRemoteAddr, kPeer + 2), At32(kConn + kIcRcvNext, 0),
                         At16(kConn + kIcPeerMss, 512)});
    EXPECT_EQ(State(), kIcSynReceived);
    EXPECT_EQ(Peek16(kConn + kIcRemotePort), kPeerPort);
    EXPECT_EQ(Peek32(kConn + kIcRemoteAddr), kPeer + 2);
    EXPECT_EQ(Peek32(kConn + kIcLocalAddr), kOwn);
    EXPECT_EQ(Peek32(kConn + kIcRcvNext), 0u);
    EXPECT_EQ(Peek32(kConn + kIcSndNext), kIsn);
    EXPECT_EQ(Peek16(kConn + kIcPeerMss), 512u);
    EXPECT_EQ(Peek32(kConn + kIcOpenStamp), ticks);
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_EQ(outs[0].flags, SYN | ACK);
    EXPECT_EQ(yields, 0) << "taken at the first lookup";
    // The taking on its own, the headers and the connection in r0-r2.
    Conn(kIcListen);
    Put16(kConn + kIcRemotePort, 0);
    Plant32(kConn + kIcRemoteAddr, 0);
    PlantSeg(s);
    outs.clear();
    fentest::MemoryWatch taken = WatchMemory();
    Call(TcpAcceptSyn_routine, {kSeg, kSeg + 20, kConn});
    taken.ExpectChanges({At8(kConn + kIcState, kIcSynReceived), At32(kConn + kIcOpenStamp, ticks),
                         At32(kConn + kIcLocalAddr, kOwn), At16(kConn + kIcRemotePort, kPeerPort),
                         At32(kConn + kIcRemoteAddr, kPeer + 2), At32(kConn + kIcRcvNext, 0),
                         At16(kConn + kIcPeerMss, 512)});
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_EQ(outs[0].conn, kConn);
    EXPECT_EQ(outs[0].flags, SYN | ACK);

    // No listener yet: after one yield it may be ready.
    Conn(kIcClosed);
    Put16(kConn + kIcLocalPort, kPort + 1);
    onYield = [&] { Put16(kConn + kIcLocalPort, kPort), Put8(kConn + kIcState, kIcListen); };
    Input(Seg(SYN));
    EXPECT_EQ(yields, 1);
    EXPECT_EQ(State(), kIcSynReceived);
    // Still none after the yield: dropped without a reset.
    Conn(kIcClosed);
    Put16(kConn + kIcLocalPort, kPort + 1);
    onYield = nullptr;
    Input(Seg(SYN));
    EXPECT_EQ(yields, 1);
    EXPECT_TRUE(outs.empty());

    // From or to 0 or 255.255.255.255: dropped before any lookup, even by a
    // listener that takes anyone, and without the yield for a late one.
    struct Ends {
        u32 src, dst;
    };
    for (const Ends& e : {Ends{0, kOwn}, Ends{0xFFFFFFFF, kOwn}, Ends{kPeer, 0}, Ends{kPeer, 0xFFFFFFFF}}) {
        SCOPED_TRACE(testing::Message() << std::hex << e.src << " to " << e.dst);
        Conn(kIcListen);
        Put16(kConn + kIcRemotePort, 0);
        Plant32(kConn + kIcRemoteAddr, 0);
        s = Seg(SYN);
        s.src = e.src, s.dst = e.dst;
        const u32 dropped = PlantSeg(s);
        fentest::MemoryWatch unchanged = WatchMemory();
        Deliver(dropped);
        unchanged.ExpectUnchanged();
        EXPECT_EQ(yields, 0);
        EXPECT_TRUE(outs.empty());
    }
}

} // namespace
} // namespace ip_tcp_input_test
