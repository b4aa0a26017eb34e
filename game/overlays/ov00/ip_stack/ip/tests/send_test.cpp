// The send path: bursts sized by MSS, window and budget; go-back-N
// retransmission, zero-window probing and the give-up time against a peer
// played in the test (it acknowledges at the yields where the receive
// thread would run, one time unit passing per yield); UDP and echo pieces;
// the stage; SSL records.
#include <gtest/gtest.h>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/ip/tests/ip_fixture.h"

namespace ip_send_test {
namespace {
using namespace iptest;

constexpr u32 kPeer = 0xC0A80177, kIsn = 0x7FFFFF00;

class IpSendTest : public IpTest {
protected:
    static constexpr u32 kConn = 0x02140000, kTx = 0x02141000, kData = 0x02142000, kData2 = 0x02148000;
    static constexpr u32 kStage = 0x0214C000, kLinkFn = 0x02200100;
    struct Segment {
        u32 seq, length, flags;
        Bytes_ data;
        u32 at; // time unit it left
    };
    std::vector<Segment> segments;
    std::function<void()> peer; // the receive thread, run at every yield
    u32 now = 0x17FF0;          // a tick high word of 1, and a low word that soon passes bit 31
    bool linkUp = true;

    void SetUp() override {
        IpTest::SetUp();
        SetField(kIpOwnAddr, kOwn), SetField(kIpNetMask, kMask), SetField(kIpGateway, kGateway);
        SetField(kIpLinkStateFn, kLinkFn);
        Put16(kState + kIpTcpMss, 536);
        Plant32(0x022CB73C, kState);
        Plant32(0x022CB980, kState);
        Fill(kConn, kIpConnBytes, 0);
        Plant32(kConn + kIcOwner, kThread);
        Plant32(kConn + kIcTxBuffer, kTx);
        Plant32(kThread + kThreadSelectedConn, kConn);
        Put8(kSendFailed, 0);
        Established(536, 4096);
        // TcpOutput(data, length, connection, flags): one segment from
        // sndNext, which it advances by the length.
        Fake(TcpOutput_routine.address, [this](u32* r) {
            EXPECT_EQ(r[2], kConn);
            const u32 seq = Peek32(kConn + kIcSndNext);
            segments.push_back({seq, r[1], r[3], Bytes(r[0], r[1]), now});
            Plant32(kConn + kIcSndNext, seq + r[1]);
        });
        Fake(SysThreadYieldRoundRobin_routine.address, [this](u32*) {
            now++;
            if (peer) peer();
        });
        Fake(SysTickGet_routine.address, [this](u32* r) {
            r[0] = now << 16 | 0x4321;
            r[1] = now >> 16;
            fentest::SetsResults(1u << 0 | 1u << 1); // the high word, even when it stays
        });
        Fake(kLinkFn, [this](u32*) { return linkUp ? 1u : 0u; });
    }
    void Established(u32 peerMss, u32 window) {
        Put8(kConn + kIcState, kIcEstablished);
        Put16(kConn + kIcPeerMss, peerMss);
        Put16(kConn + kIcSndWindow, window);
        Plant32(kConn + kIcSndNext, kIsn);
        Plant32(kConn + kIcSndUnack, kIsn);
    }
    // The peer acknowledges up to `seq` (counted as one accepted segment).
    void Ack(u32 seq) {
        Plant32(kConn + kIcSndUnack, seq);
        Plant32(kConn + kIcAckCount, Peek32(kConn + kIcAckCount) + 1);
    }
    static Bytes_ Pattern(u32 n, u32 salt = 0) {
        Bytes_ b(n);
        for (u32 i = 0; i < n; i++) b[i] = static_cast<u8>(i * 7 + salt + (i >> 8));
        return b;
    }
    u32 Transmit(u32 p1, u32 l1, u32 p2, u32 l2) {
        return Call(IpConnTransmit_routine, {p1, l1, p2, l2}, {kConn}).r0;
    }
    // The transmission's own stores to the connection (the peer's and
    // TcpOutput's are the doubles'): the acknowledged count cleared, then
    // sndNext rewound to sndUnack after every burst, the last to `sndNext`;
    // then whatever `after` lists.
    void ExpectTransmitStores(fentest::MemoryWatch& watch, u32 sndNext, const std::vector<fentest::BusStore>& after) {
        std::vector<fentest::BusStore> own;
        for (const fentest::BusStore& s : watch.Stores())
            if (s.address >= kConn && s.address < kConn + kIpConnBytes) own.push_back(s);
        ASSERT_GE(own.size(), 2 + after.size());
        EXPECT_EQ(own.front(), (fentest::BusStore{kConn + kIcAckCount, 4, 0}));
        const size_t rewinds = own.size() - 1 - after.size();
        for (size_t i = 1; i <= rewinds; i++) EXPECT_EQ(own[i].address, kConn + kIcSndNext) << i;
        for (size_t i = 1; i <= rewinds; i++) EXPECT_EQ(own[i].width, 4u) << i;
        EXPECT_EQ(own[rewinds].value, sndNext);
        EXPECT_EQ(std::vector<fentest::BusStore>(own.begin() + 1 + static_cast<long>(rewinds), own.end()), after);
    }
    // What the datagram and echo outputs leave of their own.
    std::vector<fentest::ChangedBytes> OutputOwn(fentest::MemoryWatch& watch) {
        return watch.AsLeftWithin(
            {{kTx, kTx + 42}, {kState, kState + 0x200}, {kConn + kIcLocalPort, kConn + kIcLocalPort + 2}});
    }
    // The stream of the segments' bytes at their sequence numbers.
    Bytes_ Stream(u32 from, u32 n) {
        Bytes_ out(n, 0xEE);
        for (const Segment& s : segments)
            for (u32 i = 0; i < s.length; i++)
                if (s.seq + i - from < n) out[s.seq + i - from] = s.data[i];
        return out;
    }
};

TEST_F(IpSendTest, ABurstIsCutByMssWindowAndBudget) {
    struct Case {
        const char* what;
        u32 peerMss, ownMss, window, length, probe, ackCount;
        std::vector<u32> sizes;
        u32 result;
    };
    const Case cases[] = {
        {"four segments of the MSS, the rest waits", 536, 536, 4096, 3000, 0, 0, {536, 536, 536, 536}, 0},
        {"the window's even part", 1460, 1460, 1001, 3000, 0, 0, {1000}, 0},
        {"the own MSS", 1460, 512, 4096, 700, 0, 0, {512, 188}, 188},
        {"an odd tail is sent whole", 536, 536, 4096, 5, 0, 0, {5}, 5},
        {"probing: one byte", 1460, 1460, 0, 100, 1, 0, {1}, 0},
        {"an earlier count adds twice to the budget",
         100,
         536,
         4096,
         1000,
         0,
         2,
         {100, 100, 100, 100, 100, 100, 100, 100},
         0},
        {"nothing to send", 536, 536, 4096, 0, 0, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        segments.clear();
        Established(c.peerMss, c.window);
        Put16(kState + kIpTcpMss, c.ownMss);
        Put8(kState + kIpAddrConflict, 1); // a claimed address beside the own MSS: read as a word, it shows
        Plant32(kConn + kIcAckCount, c.ackCount);
        const Bytes_ data = Pattern(c.length);
        PlantBytes(kData, data);
        u32 sent = 0;
        for (u32 n : c.sizes) sent += n;
        // Only TcpOutput moves sndNext; the burst itself stores nothing.
        const u32 result = CallChanging(TcpSendData_routine, {kData, c.length, kConn, c.probe},
                                        {fentest::At32(kConn + kIcSndNext, kIsn + sent)});
        std::vector<u32> sizes;
        u32 total = 0;
        for (const Segment& s : segments) {
            sizes.push_back(s.length);
            total += s.length;
            EXPECT_EQ(s.flags, kTcpPsh | kTcpAckFlag);
        }
        EXPECT_EQ(sizes, c.sizes);
        if (c.length) {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(Stream(kIsn, total), Bytes_(data.begin(), data.begin() + total));
    }
    // Acknowledgements during the burst raise its budget one for one.
    segments.clear();
    Established(100, 4096);
    Plant32(kConn + kIcAckCount, 0);
    peer = [&] { Ack(Peek32(kConn + kIcSndNext)); };
    Call(TcpSendData_routine, {kData, 1000, kConn, 0});
    EXPECT_EQ(segments.size(), 10u);
}

TEST_F(IpSendTest, ATransmissionEndsWhenEverythingIsAcknowledged) {
    const Bytes_ a = Pattern(2000, 1), b = Pattern(1000, 2);
    PlantBytes(kData, a);
    PlantBytes(kData2, b);
    // The peer acknowledges each segment as it arrives.
    peer = [&] {
        if (Peek32(kConn + kIcSndUnack) != Peek32(kConn + kIcSndNext)) Ack(Peek32(kConn + kIcSndNext));
    };
    Plant32(kConn + kIcAckCount, 0x0A0B0C0D);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Transmit(kData, 2000, kData2, 1000), 3000u);
    ExpectTransmitStores(watch, kIsn + 3000, {});
    Bytes_ both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_EQ(Stream(kIsn, 3000), both) << "the two pieces as one stream";
    EXPECT_EQ(Peek32(kConn + kIcSndNext), kIsn + 3000);
    for (const Segment& s : segments) EXPECT_LE(s.length, 536u);

    // A first piece of length 0 sends nothing, even with a second.
    segments.clear();
    EXPECT_EQ(Transmit(kData, 0, kData2, 1000), 0u);
    EXPECT_TRUE(segments.empty());
}

TEST_F(IpSendTest, UnacknowledgedBytesAreSentAgainFromTheLastAcknowledged) {
    const Bytes_ a = Pattern(3000, 3);
    PlantBytes(kData, a);
    // The first burst: only its first two segments arrive.
    int bursts = 0;
    peer = [&] {
        const u32 next = Peek32(kConn + kIcSndNext);
        if (segments.size() == 4 && bursts == 0 && now >= segments[3].at + 3) {
            bursts = 1;
            Ack(kIsn + 2 * 536);
        } else if (bursts == 1 && segments.size() > 4 && Peek32(kConn + kIcSndUnack) != next) {
            Ack(next);
        }
    };
    EXPECT_EQ(Transmit(kData, 3000, 0, 0), 3000u);
    ASSERT_GT(segments.size(), 4u);
    EXPECT_EQ(segments[4].seq, kIsn + 2 * 536) << "go back to the acknowledged byte";
    EXPECT_GE(segments[4].at - segments[3].at, 15u) << "after the burst's wait";
    EXPECT_EQ(Stream(kIsn, 3000), a);
}

TEST_F(IpSendTest, APeerThatAcknowledgesNothingIsGivenUpAfter159Units) {
    PlantBytes(kData, Pattern(600));
    const u32 start = now;
    EXPECT_EQ(Transmit(kData, 600, 0, 0), 0u);
    ASSERT_FALSE(segments.empty());
    std::vector<u32> burstTimes;
    for (const Segment& s : segments) {
        EXPECT_EQ(s.seq == kIsn || s.seq == kIsn + 536, true) << "every burst from the same sequence number";
        if (s.seq == kIsn) burstTimes.push_back(s.at);
    }
    // Each burst is its two segments' yields and the 15-unit wait: with the
    // window open nothing else comes between one burst and the next.
    for (size_t i = 1; i < burstTimes.size(); i++) EXPECT_EQ(burstTimes[i] - burstTimes[i - 1], 17u) << i;
    EXPECT_EQ(burstTimes.front(), start);
    EXPECT_EQ(burstTimes.size(), 10u) << "the last burst starts at 153 units, the next would at 170";
    EXPECT_EQ(now - start, 170u);
    EXPECT_EQ(Peek32(kConn + kIcSndNext), kIsn) << "rewound to what was acknowledged";
}

TEST_F(IpSendTest, AClosedWindowIsProbedOneByteAtATime) {
    Established(536, 0);
    PlantBytes(kData, Pattern(50));
    // The window opens once three probes have gone out; then everything is
    // acknowledged as it comes.
    peer = [&] {
        u32 probes = 0;
        for (const Segment& s : segments) probes += s.length == 1;
        if (probes >= 3) Put16(kConn + kIcSndWindow, 4096);
        const u32 next = Peek32(kConn + kIcSndNext);
        if (probes >= 3 && Peek32(kConn + kIcSndUnack) != next) Ack(next);
    };
    EXPECT_EQ(Transmit(kData, 50, 0, 0), 50u);
    ASSERT_GE(segments.size(), 4u);
    EXPECT_GE(segments[0].at, 100u + 15u) << "first one window wait";
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(segments[i].length, 1u);
        EXPECT_EQ(segments[i].seq, kIsn) << "unacknowledged probes are sent again";
    }
    EXPECT_EQ(segments.back().seq + segments.back().length, kIsn + 50);
    // The open window (4096: its low byte 0) ends the probing: the rest goes in one segment.
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[3].seq, kIsn + 1);
    EXPECT_EQ(segments[3].length, 49u);
}

// A window that opens while a probe waits unacknowledged ends that wait at once: the rest
// goes from the probe's byte, not after the burst wait has run out.
TEST_F(IpSendTest, AWindowOpeningAfterAProbeEndsItsWaitAtOnce) {
    Established(536, 0);
    PlantBytes(kData, Pattern(50));
    u32 openedAt = 0;
    peer = [&] {
        if (!segments.empty() && openedAt == 0) Put16(kConn + kIcSndWindow, 4096), openedAt = now;
        const u32 next = Peek32(kConn + kIcSndNext);
        if (segments.size() >= 2 && Peek32(kConn + kIcSndUnack) != next) Ack(next);
    };
    EXPECT_EQ(Transmit(kData, 50, 0, 0), 50u);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].length, 1u) << "the probe";
    EXPECT_EQ(segments[1].seq, kIsn);
    EXPECT_EQ(segments[1].length, 50u);
    EXPECT_LE(segments[1].at - openedAt, 1u);
}

// A window that opens (to 4096, its low byte 0) while the sender waits for it ends the wait
// at once: no probe, the data goes in one segment.
TEST_F(IpSendTest, AWindowOpeningDuringTheWaitEndsItWithoutAProbe) {
    Established(536, 0);
    PlantBytes(kData, Pattern(50));
    u32 yields = 0, openedAt = 0;
    peer = [&] {
        if (++yields == 3) Put16(kConn + kIcSndWindow, 4096), openedAt = now;
        const u32 next = Peek32(kConn + kIcSndNext);
        if (Peek32(kConn + kIcSndUnack) != next) Ack(next);
    };
    EXPECT_EQ(Transmit(kData, 50, 0, 0), 50u);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].seq, kIsn);
    EXPECT_EQ(segments[0].length, 50u);
    EXPECT_LE(segments[0].at - openedAt, 1u) << "sent as the window opens, not when the wait runs out";
}

TEST_F(IpSendTest, AnAcknowledgementBeyondWhatWasSentCountsNothing) {
    PlantBytes(kData, Pattern(100));
    int once = 0;
    peer = [&] {
        if (!segments.empty() && once++ == 0) Plant32(kConn + kIcSndUnack, kIsn + 5000);
        if (once > 1) linkUp = false;
    };
    EXPECT_EQ(Transmit(kData, 100, 0, 0), 0u);
    EXPECT_EQ(Peek32(kConn + kIcSndNext), kIsn + 5000) << "sndNext still takes it";
    EXPECT_EQ(segments.size(), 1u) << "the link went down before the next burst";
}

TEST_F(IpSendTest, TheTransmissionStopsWhenTheConnectionOrLinkGoes) {
    struct Case {
        const char* what;
        bool closes, linkDrops;
    };
    for (const Case& c : {Case{"connection reset", true, false}, Case{"link down", false, true}}) {
        SCOPED_TRACE(c.what);
        segments.clear();
        Established(536, 4096);
        linkUp = true;
        PlantBytes(kData, Pattern(3000));
        peer = [&] {
            if (segments.size() == 2) {
                Ack(kIsn + 536);
                if (c.closes) Put8(kConn + kIcState, kIcClosed);
                if (c.linkDrops) linkUp = false;
            }
        };
        const u32 start = now;
        EXPECT_EQ(Transmit(kData, 3000, 0, 0), 536u) << "what was acknowledged";
        EXPECT_LT(now - start, 20u) << "no further waiting";
    }
}

TEST_F(IpSendTest, DatagramAndEchoConnectionsSendEachPieceOnItsOwn) {
    CaptureFrames();
    Put16(kConn + kIcLocalPort, 1234);
    Put16(kConn + kIcRemotePort, 53);
    Plant32(kConn + kIcRemoteAddr, kPeer);
    PlantBytes(kData, {1, 2, 3});
    PlantBytes(kData2, {4, 5, 6, 7});
    struct Case {
        u32 state, l1, l2;
        std::vector<u32> payloads;
    };
    for (const Case& c : {Case{kIcDatagram, 3, 4, {3, 4}}, Case{kIcDatagram, 0, 4, {4}}, Case{kIcEcho, 3, 4, {3, 4}},
                          Case{kIcEcho, 3, 0, {3}}}) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.l1 << "+" << c.l2);
        frames.clear();
        Put8(kConn + kIcState, c.state);
        // The headers built in the send buffer, the datagram counter and an
        // echo's sequence number (kept where the local port is) are the output
        // routines' (their tests and the frames below read them); the link
        // send's failure flag stays clear.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(IpConnSend_routine, {kData, c.l1, kData2, c.l2}).r0, c.l1 + c.l2);
        watch.ExpectChanges(OutputOwn(watch) + std::vector<fentest::ChangedBytes>{fentest::At8(kSendFailed, 0)});
        ASSERT_EQ(frames.size(), c.payloads.size());
        for (size_t i = 0; i < frames.size(); i++) {
            EXPECT_EQ(frames[i][14 + 9], c.state == kIcEcho ? 1 : 17);
            EXPECT_EQ(frames[i].size(), 34 + 8 + c.payloads[i]);
        }
    }
    // A failed link send reports 0; no current connection sends nothing.
    Put8(kConn + kIcState, kIcDatagram);
    Fake(LinkSend_routine.address, [](u32*) { return static_cast<u32>(-5); });
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(IpConnSend_routine, {kData, 3, 0, 0}).r0, 0u);
        watch.ExpectChanges(OutputOwn(watch) + std::vector<fentest::ChangedBytes>{fentest::At8(kSendFailed, 1)});
    }
    Plant32(kThread + kThreadSelectedConn, 0);
    EXPECT_EQ(CallChanging(IpConnSend_routine, {kData, 3, 0, 0}, {}), 0u);
}

TEST_F(IpSendTest, StagedBytesGoFirstAndWhatIsNotTakenStaysStaged) {
    const Bytes_ staged = Pattern(10, 9), data = Pattern(20, 5);
    Plant32(kConn + kIcStageBuffer, kStage);
    struct Case {
        const char* what;
        u32 acked; // bytes the peer takes
        u32 result, stageLeft;
    };
    // The stage's rest moves to its front only when some of it stays.
    MarkPassThrough(MemMove_routine.address);
    Spy(MemMove_routine.address, [](u32*) { MemMove(); });
    for (const Case& c : {Case{"only 6 of the stage", 6, 0, 4}, Case{"exactly the stage", 10, 0, 0},
                          Case{"the stage and 5 of the data", 15, 5, 0}, Case{"everything", 30, 20, 0}}) {
        SCOPED_TRACE(c.what);
        segments.clear();
        fentest::callLog.calls.clear();
        Established(536, 4096);
        PlantBytes(kStage, staged);
        PlantBytes(kData, data);
        Plant32(kConn + kIcStageCount, 10);
        peer = [&] {
            if (Peek32(kConn + kIcSndUnack) == kIsn && !segments.empty()) Ack(kIsn + c.acked);
        };
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(IpConnWrite_routine, {kData, 20}).r0, c.result);
        // The stage's transmission, the data's when the stage went whole,
        // then the stage's count.
        std::vector<fentest::BusStore> own;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address >= kConn && st.address < kConn + kIpConnBytes) own.push_back(st);
        ASSERT_FALSE(own.empty());
        EXPECT_EQ(own.back(), (fentest::BusStore{kConn + kIcStageCount, 4, c.stageLeft}));
        EXPECT_EQ(Peek32(kConn + kIcStageCount), c.stageLeft);
        if (c.stageLeft) {
            EXPECT_EQ(Bytes(kStage, c.stageLeft), Bytes_(staged.begin() + 6, staged.end()));
        }
        // (destination, source, count)
        ExpectCallsTo(MemMove_routine.address,
                      c.stageLeft ? std::vector<fentest::ArgList>{{kStage, kStage + 10 - c.stageLeft, c.stageLeft}}
                                  : std::vector<fentest::ArgList>{});
    }
    // Without a stage the data goes alone; the direct write empties the stage
    // whatever is taken.
    segments.clear();
    Established(536, 4096);
    peer = [&] { Ack(Peek32(kConn + kIcSndNext)); };
    Plant32(kConn + kIcStageCount, 0);
    EXPECT_EQ(Call(IpConnWrite_routine, {kData, 20}).r0, 20u);
    Plant32(kConn + kIcStageCount, 10);
    PlantBytes(kStage, staged);
    segments.clear();
    fentest::MemoryWatch direct = WatchMemory();
    Call(IpConnWriteDirect_routine, {});
    ExpectTransmitStores(direct, kIsn + 30, {{kConn + kIcStageCount, 4, 0}});
    EXPECT_EQ(Peek32(kConn + kIcStageCount), 0u);
    EXPECT_EQ(Stream(segments[0].seq, 10), staged);
    // No current connection: nothing written, nothing staged or sent.
    Plant32(kThread + kThreadSelectedConn, 0);
    segments.clear();
    EXPECT_EQ(CallChanging(IpConnWrite_routine, {kData, 20}, {}), 0u);
    EXPECT_TRUE(segments.empty());

    // The stage's bookkeeping around the send, the send played by a double: the
    // stage and sent counts are whole words (a stage of 0x10000 is no empty one),
    // the rest moves to the stage's front, the result counts the data alone.
    struct StageCase {
        const char* what;
        u32 staged, sent;
        u32 result, stageLeft;
    } stageCases[] = {
        {"a stage past a halfword, partly taken", 0x10006, 0x10002, 0, 4},
        {"one byte of a large stage left", 0x20000, 0x1FFFF, 0, 1},
        {"a stage with a zero low halfword, taken whole", 0x10000, 0x10000, 0, 0},
        {"the stage and some of the data", 0x10000, 0x10005, 5, 0},
        {"no stage", 0, 0x10014, 0x10014, 0},
    };
    u32 sent = 0;
    Fake(IpConnSend_routine.address, [&](u32*) { return sent; });
    Plant32(kThread + kThreadSelectedConn, kConn);
    for (const StageCase& c : stageCases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        sent = c.sent;
        Plant32(kConn + kIcStageCount, c.staged);
        PlantDistinct(kStage, 16, 0x3B);
        PlantDistinct(kStage + 0x1FFF0, 32, 0x4C); // where the large stages' rests lie
        const Bytes_ rest = c.stageLeft ? Bytes(kStage + c.sent, c.stageLeft) : Bytes_{};
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(IpConnWrite_routine, {kData, 20}).r0, c.result);
        std::vector<fentest::ChangedBytes> rows;
        if (c.staged != 0) rows.push_back(fentest::At32(kConn + kIcStageCount, c.stageLeft));
        if (c.stageLeft != 0) rows.push_back({kStage, rest});
        watch.ExpectChanges(rows);
        // (data, length, second data, its length); MemMove (destination, source, count).
        ExpectCallsTo(IpConnSend_routine, {c.staged != 0 ? fentest::ArgList{kStage, c.staged, kData, 20}
                                                         : fentest::ArgList{kData, 20, 0, 0}});
        ExpectCallsTo(MemMove_routine.address,
                      c.stageLeft ? std::vector<fentest::ArgList>{{kStage, kStage + c.sent, c.stageLeft}}
                                  : std::vector<fentest::ArgList>{});
    }
    // The direct write sends a stage with a zero low halfword and empties it whatever went.
    for (u32 staged : {0x10000u, 0u}) {
        SCOPED_TRACE(staged);
        fentest::callLog.calls.clear();
        sent = 3;
        Plant32(kConn + kIcStageCount, staged);
        fentest::MemoryWatch watch = WatchMemory();
        Call(IpConnWriteDirect_routine, {});
        watch.ExpectChanges(staged != 0 ? std::vector<fentest::ChangedBytes>{fentest::At32(kConn + kIcStageCount, 0)}
                                        : std::vector<fentest::ChangedBytes>{});
        ExpectCallsTo(IpConnSend_routine, staged != 0 ? std::vector<fentest::ArgList>{{kStage, staged, 0, 0}}
                                                      : std::vector<fentest::ArgList>{});
    }
}

TEST_F(IpSendTest, SslConnectionsSendRecordsOfAtMostTheLargestPayload) {
    static constexpr u32 kAllocWord = 0x02150000, kReleaseWord = 0x02150004, kAllocFn = 0x02200200,
                         kReleaseFn = 0x02200300, kSession = 0x02151000;
    // A session without keys: the real SslRecordMac adds no MAC and its RC4
    // from a zero state leaves the bytes as they are.
    Fill(kSession, 0x800, 0);
    Plant32(0x022D2A80, 100);
    Plant32(0x022D2A84, kAllocWord);
    Plant32(0x022D2A88, kReleaseWord);
    Plant32(kAllocWord, kAllocFn);
    Plant32(kReleaseWord, kReleaseFn);
    Put8(kConn + kIcSsl, 1);
    Plant32(kConn + kIcSslSession, kSession);
    std::vector<u32> allocs, releases;
    u32 nextBuffer = 0x02160000;
    int failAlloc = -1;
    // The SSL layer's buffer routines and SslRecordMac (session, record with
    // its 5-byte header): appends the MAC, returns the whole length.
    Fake(kAllocFn, [&](u32* r) {
        allocs.push_back(r[0]);
        if (static_cast<int>(allocs.size()) == failAlloc) return 0u;
        nextBuffer += 0x1000;
        return nextBuffer;
    });
    Fake(kReleaseFn, [&](u32* r) { releases.push_back(r[0]); });
    peer = [&] { Ack(Peek32(kConn + kIcSndNext)); };
    const Bytes_ a = Pattern(150, 1), b = Pattern(100, 2);
    PlantBytes(kData, a);
    PlantBytes(kData2, b);
    EXPECT_EQ(Call(IpConnSend_routine, {kData, 150, kData2, 100}).r0, 250u);
    Bytes_ plain = a, want;
    plain.insert(plain.end(), b.begin(), b.end());
    for (u32 i = 0; i < 3; i++) {
        const u32 n = i < 2 ? 100 : 50;
        want.insert(want.end(), {23, 3, 0, 0, static_cast<u8>(n)});
        want.insert(want.end(), plain.begin() + 100 * i, plain.begin() + 100 * i + n);
        EXPECT_EQ(allocs[i], n + 25);
    }
    EXPECT_EQ(allocs.size(), 3u);
    EXPECT_EQ(Stream(kIsn, static_cast<u32>(want.size())), want) << "three records on the stream";
    EXPECT_EQ(releases.size(), 3u);
    EXPECT_EQ(Peek32(kConn + kIcSndNext), kIsn + 250 + 3 * 5);

    // On its own, with the pieces in r0-r3 and the connection on the stack:
    // the same records from its own arguments, the buffers released in turn.
    allocs.clear(), releases.clear(), segments.clear();
    Established(536, 4096);
    EXPECT_EQ(Call(IpConnTransmitSsl_routine, {kData, 150, kData2, 100}, {kConn}).r0, 250u);
    EXPECT_EQ(allocs, (std::vector<u32>{125, 125, 75}));
    EXPECT_EQ(releases, (std::vector<u32>{0x02164000, 0x02165000, 0x02166000}));
    EXPECT_EQ(Stream(kIsn, static_cast<u32>(want.size())), want);
    EXPECT_EQ(Peek32(kConn + kIcSndNext), kIsn + 250 + 3 * 5);

    // The second buffer cannot be had: only the first record counts.
    allocs.clear(), releases.clear(), segments.clear();
    failAlloc = 2;
    Established(536, 4096);
    EXPECT_EQ(Call(IpConnSend_routine, {kData, 150, kData2, 100}).r0, 100u);
    EXPECT_EQ(releases.size(), 1u);
    // A record not wholly acknowledged counts nothing and ends it.
    allocs.clear(), releases.clear(), segments.clear();
    failAlloc = -1;
    Established(536, 4096);
    peer = [&] {
        if (Peek32(kConn + kIcSndUnack) == kIsn) Ack(kIsn + 10);
    };
    EXPECT_EQ(Call(IpConnSend_routine, {kData, 150, kData2, 100}).r0, 0u);
    EXPECT_EQ(allocs.size(), 1u);
    EXPECT_EQ(releases.size(), 1u);
}

TEST_F(IpSendTest, PollPauseSleepsForTheConfiguredPauseElseYields) {
    Spy(SysThreadSleep_routine.address);
    for (u32 pause : {0u, 100u}) {
        SCOPED_TRACE(pause);
        fentest::callLog.calls.clear();
        SetField(kIpPollPause, pause);
        const u32 before = now;
        CallChanging(IpPollPause_routine, {}, {});
        const auto sleeps = CallsTo(SysThreadSleep_routine.address);
        ASSERT_EQ(sleeps.size(), pause ? 1u : 0u);
        if (pause) {
            EXPECT_EQ(sleeps[0].r0, pause) << "milliseconds";
        }
        EXPECT_EQ(now - before, pause ? 0u : 1u) << "a yield otherwise";
    }
    EXPECT_EQ(CallChanging(IpCallbackNop_routine, {}, {}), 0u);
    EXPECT_EQ(CallChanging(IpCallbackTrue_routine, {}, {}), 1u);
}

} // namespace
} // namespace ip_send_test
