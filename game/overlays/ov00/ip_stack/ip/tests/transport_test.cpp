// UDP output through the real IPv4 output down to the link (checked against
// the pseudo-header sum worked here), the connection lookups over the thread
// list, the MSS option walk and the data-less segments that keep the receive
// thread off ARP.
#include <gtest/gtest.h>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/ip/tests/ip_fixture.h"

namespace ip_transport_test {
namespace {
using namespace iptest;
using fentest::At16, fentest::At8, fentest::MemoryWatch;

constexpr u32 kPeer = 0xC0A80177;

class IpTransportTest : public IpTest {
protected:
    static constexpr u32 kConn = 0x02140000, kTx = 0x02141000, kData = 0x02142000, kSeg = 0x02143000;
    static constexpr u32 kThread2 = 0x02144000, kConn2 = 0x02144100;
    void SetUp() override {
        IpTest::SetUp();
        SetField(kIpOwnAddr, kOwn), SetField(kIpNetMask, kMask), SetField(kIpGateway, kGateway);
        Fill(kConn, kIpConnBytes, 0);
        Fill(kConn2, kIpConnBytes, 0);
        Fill(kThread2, 0xC0, 0);
        Plant32(kConn + kIcTxBuffer, kTx);
        Plant32(kConn + kIcOwner, kThread);
        Plant32(kThread + kThreadSelectedConn, kConn);
    }
    void Conn(u32 c, u32 state, u32 local, u32 remotePort, u32 remoteAddr) {
        Plant32(c + kIcOwner, c == kConn ? kThread : kThread2);
        Put8(c + kIcState, state);
        Put16(c + kIcLocalPort, local);
        Put16(c + kIcRemotePort, remotePort);
        Plant32(c + kIcRemoteAddr, remoteAddr);
    }
    // A second thread after the first in the kernel's list, with kConn2.
    void SecondThread() {
        Plant32(kThread + kThreadNext, kThread2);
        Plant32(kThread2 + kThreadSelectedConn, kConn2);
    }
    void PlantSyn(u32 src, u32 sport, u32 dport, u32 flags = kTcpSyn) {
        PlantBytes(kSeg, TcpDatagram({src, kOwn, sport, dport, 1000, 0, flags, 4096, {}, {}}));
    }
};

TEST_F(IpTransportTest, UdpDatagramsCarryTheirPortsAndAPseudoHeaderChecksum) {
    CaptureFrames();
    Conn(kConn, kIcDatagram, 1234, 53, kPeer);
    struct Case {
        const char* what;
        Bytes_ data;
    };
    // Data whose sum makes the checksum compute to 0: it must go out as 0xFFFF.
    Bytes_ zeroHeader(10, 0);
    PutBe16(zeroHeader, 0, 1234), PutBe16(zeroHeader, 2, 53), PutBe16(zeroHeader, 4, 10);
    const u32 s0 = SegmentSum(kOwn, kPeer, 17, zeroHeader);
    const Case cases[] = {
        {"odd length", {'h', 'e', 'l', 'l', 'o'}},
        {"no data", {}},
        {"checksum computes to 0", {static_cast<u8>((0xFFFF - s0) >> 8), static_cast<u8>(0xFFFF - s0)}},
    };
    PlantDistinct(kTx, 0x80, 2);
    for (u32 n = 0; n < 3; n++) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.what);
        frames.clear();
        PlantBytes(kData, c.data);
        MemoryWatch watch = WatchMemory();
        Call(UdpOutput_routine, {kData, static_cast<u32>(c.data.size()), kConn});
        ASSERT_EQ(frames.size(), 1u);
        const Bytes_& fr = frames[0];
        // The headers built in the send buffer as they went out (the data sent from where it is), the new
        // identification and the link's send result.
        watch.ExpectChanges(
            {{kTx, Bytes_(fr.begin(), fr.begin() + 42)}, At16(kState + kIpIdent, n + 1), At8(kSendFailed, 0)});
        ASSERT_EQ(fr.size(), 42 + c.data.size());
        EXPECT_EQ(Be32(fr, 14 + 16), kPeer);
        EXPECT_EQ(fr[14 + 9], 17);
        const Bytes_ udp(fr.begin() + 34, fr.end());
        EXPECT_EQ(Be16(udp, 0), 1234u);
        EXPECT_EQ(Be16(udp, 2), 53u);
        EXPECT_EQ(Be16(udp, 4), 8 + c.data.size());
        EXPECT_EQ(Bytes_(udp.begin() + 8, udp.end()), c.data);
        EXPECT_EQ(SegmentSum(kOwn, kPeer, 17, udp), 0xFFFFu);
        if (c.data.size() == 2) {
            EXPECT_EQ(Be16(udp, 6), 0xFFFFu);
        }
    }
}

TEST_F(IpTransportTest, ListenersTakeSynsForTheirPortFromOpenOrMatchingPeers) {
    struct Case {
        const char* what;
        u32 state, local, remotePort, remoteAddr, ownerless;
        u32 src, sport, dport;
        bool found;
    };
    const Case cases[] = {
        {"open listener, any peer", kIcListen, 80, 0, 0, 0, 0x0A000009, 5555, 80, true},
        {"other local port", kIcListen, 81, 0, 0, 0, 0x0A000009, 5555, 80, false},
        {"local port 80 in its low byte only", kIcListen, 0x0150, 0, 0, 0, 0x0A000009, 5555, 80, false},
        {"bound listener, its peer", kIcListen, 80, 5555, kPeer, 0, kPeer, 5555, 80, true},
        {"bound listener, other port", kIcListen, 80, 5555, kPeer, 0, kPeer, 5556, 80, false},
        {"bound listener, other address", kIcListen, 80, 5555, kPeer, 0, kPeer + 1, 5555, 80, false},
        {"not listening", kIcEstablished, 80, 0, 0, 0, kPeer, 5555, 80, false},
        {"no owner", kIcListen, 80, 0, 0, 1, kPeer, 5555, 80, false},
        // Ports are unsigned halfwords, both ends past 0x7FFF.
        {"bound listener, ports past 0x7FFF", kIcListen, 49152, 50000, kPeer, 0, kPeer, 50000, 49152, true},
        {"bound listener, peer's port in its low byte only", kIcListen, 80, 0x01B3, kPeer, 0, kPeer, 0xB3, 80, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Conn(kConn, c.state, c.local, c.remotePort, c.remoteAddr);
        if (c.ownerless) Plant32(kConn + kIcOwner, 0);
        PlantSyn(c.src, c.sport, c.dport);
        EXPECT_EQ(CallChanging(TcpListenLookup_routine, {kSeg, kSeg + 20}, {}), c.found ? kConn : 0u);
    }
}

TEST_F(IpTransportTest, ConnectionLookupTakesTheFirstFullMatchInThreadOrder) {
    SecondThread();
    PlantSyn(kPeer, 5555, 80, kTcpAckFlag);
    struct Case {
        const char* what;
        u32 state1, port1, state2;
        u32 want;
    };
    const Case cases[] = {
        {"both match: the earlier thread's", kIcEstablished, 80, kIcEstablished, kConn},
        {"first on another port", kIcEstablished, 81, kIcEstablished, kConn2},
        {"first on 80 in its low byte only", kIcEstablished, 0x0150, kIcEstablished, kConn2},
        {"datagram endpoint never matches", kIcDatagram, 80, kIcSynSent, kConn2},
        {"echo endpoint never matches", kIcEcho, 80, kIcEcho, 0},
        {"closed still matches", kIcClosed, 80, kIcListen, kConn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Conn(kConn, c.state1, c.port1, 5555, kPeer);
        Conn(kConn2, c.state2, 80, 5555, kPeer);
        EXPECT_EQ(CallChanging(TcpConnLookup_routine, {kSeg, kSeg + 20}, {}), c.want);
    }
    // Both ports past 0x7FFF: the halfwords compare unsigned.
    PlantSyn(kPeer, 50000, 49152, kTcpAckFlag);
    Conn(kConn, kIcEstablished, 49152, 50000, kPeer);
    EXPECT_EQ(CallChanging(TcpConnLookup_routine, {kSeg, kSeg + 20}, {}), kConn);
    EXPECT_EQ(CallChanging(TcpConnMatches_routine, {kSeg, kSeg + 20, kConn}, {}), 1u);
    PlantSyn(kPeer, 5555, 80, kTcpAckFlag);
    // A listener with open ends is no full match.
    Conn(kConn, kIcListen, 80, 0, 0);
    Plant32(kThread2 + kThreadSelectedConn, 0);
    EXPECT_EQ(CallChanging(TcpConnLookup_routine, {kSeg, kSeg + 20}, {}), 0u);
    EXPECT_EQ(CallChanging(TcpConnMatches_routine, {kSeg, kSeg + 20, kConn}, {}), 0u);
}

TEST_F(IpTransportTest, MssComesFromTheSynsOptions) {
    struct Case {
        const char* what;
        Bytes_ options;
        u32 mss;
    };
    const Case cases[] = {
        {"no options", {}, 536},
        {"NOP, NOP, MSS 1460", {1, 1, 2, 4, 0x05, 0xB4, 0, 0}, 1460},
        {"window scale, then MSS", {3, 3, 7, 2, 4, 0x05, 0x00, 0}, 1280},
        {"timestamps, NOP, NOP, MSS", {8, 10, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 2, 4, 0x04, 0x00}, 1024},
        {"end of options before MSS", {0, 0, 0, 0, 2, 4, 0x05, 0xB4}, 536},
        {"a length of 0 ends the walk", {9, 0, 2, 4, 0x05, 0xB4, 1, 1}, 536},
        {"a length of 1 ends the walk", {9, 1, 2, 4, 0x05, 0xB4, 1, 1}, 536},
        {"SACK permitted (length 2), then MSS", {4, 2, 2, 4, 0x05, 0xB4, 0, 0}, 1460},
        {"a length of 3, then MSS", {9, 3, 0, 2, 4, 0x05, 0xB4, 0}, 1460},
        {"MSS cut off by the header's end", {1, 1, 2, 4}, 536},
        {"an option past the end", {1, 1, 9, 12}, 536},
        {"a length above 0x7F is past the end too", {1, 1, 9, 0x90, 2, 4, 0x05, 0xB4}, 536},
    };
    PlantDistinct(kConn, kIpConnBytes, 4); // the MSS's neighbours
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Bytes after the header (its data) that look like an MSS option must not count.
        PlantBytes(kSeg, TcpDatagram({kPeer, kOwn, 1, 2, 3, 4, kTcpSyn, 5, c.options, {2, 4, 0x7F, 0xFF}}));
        Put16(kConn + kIcPeerMss, 0xBEEF);
        CallChanging(TcpParseOptions_routine, {kSeg + 20, kConn}, {At16(kConn + kIcPeerMss, c.mss)});
    }
}

TEST_F(IpTransportTest, ControlSegmentsOnTheReceiveThreadNeverWaitForArp) {
    struct Case {
        const char* what;
        bool onReceiveThread, cached;
        u32 remote, gateway;
        bool segment;
    };
    const Case cases[] = {
        {"receive thread, peer cached", true, true, kPeer, kGateway, true},
        {"receive thread, peer not cached: ARP request only", true, false, kPeer, kGateway, false},
        {"receive thread, no hop at all", true, false, 0x08080808, 0, true},
        {"owner thread, not cached: sent (may resolve below)", false, false, kPeer, kGateway, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frames.clear(), arpLookups.clear(), fentest::callLog.calls.clear();
        CaptureFrames(c.cached);
        Spy(TcpOutput_routine.address);
        Plant32(kIpReceiveThreadPool, c.onReceiveThread ? kThread : kThread2);
        SetField(kIpGateway, c.gateway);
        Conn(kConn, kIcEstablished, 80, 5555, c.remote);
        MemoryWatch watch = WatchMemory();
        Call(TcpSendControl_routine, {kConn, kTcpSyn | kTcpAckFlag});
        const u32 hop = c.remote == kPeer ? kPeer : c.gateway;
        ExpectCallsTo(ArpLookup_routine,
                      hop ? std::vector<fentest::ArgList>{{hop}} : std::vector<fentest::ArgList>{});
        if (c.segment) {
            // TcpOutput(no data, length 0, the connection, the flag byte).
            ExpectCallsTo(TcpOutput_routine, {{0, 0, kConn, kTcpSyn | kTcpAckFlag}});
            EXPECT_TRUE(frames.empty());
            watch.ExpectUnchanged();
        } else {
            ExpectCallsTo(TcpOutput_routine, {});
            watch.ExpectChanges({At8(kSendFailed, 0)});
            ASSERT_EQ(frames.size(), 1u) << "one broadcast ARP request";
            EXPECT_EQ(Be16(frames[0], 12), 0x0806u);
            EXPECT_EQ(Be32(frames[0], 38), kPeer);
        }
    }
}

TEST_F(IpTransportTest, PeerResolvedWithoutAHopOrFromTheCache) {
    CaptureFrames(false);
    EXPECT_EQ(CallChanging(IpPeerResolved_routine, {kPeer}, {}), 0u);
    EXPECT_EQ(arpLookups, std::vector<u32>{kPeer});
    SetField(kIpGateway, 0);
    EXPECT_EQ(CallChanging(IpPeerResolved_routine, {0x08080808}, {}), 1u) << "no hop";
    EXPECT_EQ(arpLookups, std::vector<u32>{kPeer}) << "nothing to look up";
    CaptureFrames(true);
    SetField(kIpGateway, kGateway);
    EXPECT_EQ(CallChanging(IpPeerResolved_routine, {0x08080808}, {}), kPeerMacAt);
    EXPECT_EQ(arpLookups, (std::vector<u32>{kPeer, kGateway}));
}

} // namespace
} // namespace ip_transport_test
