// The socket layer over the real IP stack: IpStackState behind the words
// that name it, the stack's receive thread on its ring, and the peer the
// test plays: it sees each TCP segment as TcpOutput builds it and each frame
// LinkSend is given, and answers with frames that the connection manager's
// receive callback hands to the ring when every other thread waits or at a
// poll pause (the receive thread then runs at once).
#pragma once

#include <deque>
#include <string>
#include <functional>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/ip/tests/ip_fixture.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/ip_stack/socket/tests/sock_fixture.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"

namespace socktest {

using iptest::Bytes_;

// The console 192.168.1.5/24 and a peer on its subnet.
constexpr u32 kOwnAddr = iptest::kOwn, kPeerAddr = 0xC0A80177;

// A name server on the link: the name an A query in frame `f` asks for
// (RFC 1035 labels after the 12-byte header, behind Ethernet 14, IPv4 20 and
// UDP 8 bytes), and the server's answer as a datagram to the console: the
// query's id and question with one A record for `address` (its name
// compressed), or a name error when `found` is false.
// Whether frame `f` is a name query: IPv4, UDP to port 53, a whole header.
inline bool IsNameQuery(const Bytes_& f) {
    return f.size() >= 42 + 12 && iptest::Be16(f, 12) == 0x0800 && f[23] == 17 && iptest::Be16(f, 36) == 53;
}
inline std::string DnsQueryName(const Bytes_& f) {
    if (!IsNameQuery(f)) {
        ADD_FAILURE() << "a frame of " << f.size() << " bytes is no name query";
        return {};
    }
    const Bytes_ q(f.begin() + 42, f.end());
    std::string name;
    for (size_t i = 12; i < q.size() && q[i] != 0 && i + 1 + q[i] <= q.size(); i += q[i] + 1U) {
        if (!name.empty()) name += '.';
        name.append(q.begin() + static_cast<long>(i) + 1, q.begin() + static_cast<long>(i) + 1 + q[i]);
    }
    return name;
}
inline Bytes_ DnsAnswer(const Bytes_& f, bool found, u32 address) {
    if (!IsNameQuery(f)) {
        ADD_FAILURE() << "no answer to a frame of " << f.size() << " bytes: it is no name query";
        return {};
    }
    const u32 server = iptest::Be32(f, 14 + 16);
    Bytes_ m(f.begin() + 42, f.end());
    iptest::PutBe16(m, 2, found ? 0x8180 : 0x8183);
    iptest::PutBe16(m, 6, found ? 1 : 0);
    if (found) {
        Bytes_ rr = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0x0E, 0x10, 0, 4};
        for (int k = 24; k >= 0; k -= 8) rr.push_back(static_cast<u8>(address >> k));
        m.insert(m.end(), rr.begin(), rr.end());
    }
    return iptest::UdpDatagram(server, kOwnAddr, 53, iptest::Be16(f, 34), m);
}

class SockIpTest : public SockTest {
protected:
    static constexpr u32 kIpState = 0x02121000, kOwnMacAt = 0x02121300, kPeerMacAt = 0x02121310,
                         kSendFailed = 0x02121320, kArpCache = 0x02121340, kReasmSlots = 0x02121400,
                         kRxThread = 0x02121800, kRxStackTop = 0x02123000, kFrame = 0x02123000, kRing = 0x02124000,
                         kRingSize = 0x4000;
    static constexpr u32 kLinkFn = 0x02200490;
    static constexpr u8 kOwnMac[6] = {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56};
    static constexpr u8 kPeerMac[6] = {0x02, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};

    // The resolver's words over the stack's two name-server words: its
    // configuration (work blocks from `alloc`, given back to `release`), its
    // buffer sizes and the type-32 query flags (ROM data).
    void PlantResolverWords(u32 configWord, u32 stackConfig, u32 alloc, u32 release, u32 server1, u32 server2) {
        Wr(kSockResolveConfigWordPool, configWord);
        Wr(configWord, stackConfig);
        Wr(stackConfig + kStcAlloc, alloc);
        Wr(stackConfig + kStcRelease, release);
        Wr(kSockResolveRxSizePool, 2920);
        Wr(kSockResolveTxSizePool, 1128);
        Wr(kSockNameServersPool, kIpState + kIpDnsServer1);
        Wr(0x022CCD8C, kIpState + kIpDnsServer1);
        Wr(0x022CCB1C, 0x0001); // ROM data: the flags of a type-32 query
        Wr(kIpState + kIpDnsServer1, server1);
        Wr(kIpState + kIpDnsServer2, server2);
    }
    // The host entry a look-up by name fills, and the host-name buffer.
    void PlantHostEntryWords(u32 hostBlock, u32 nameBuffer, u32 nameSize) {
        Wr(kSockHostNamePool, nameBuffer);
        Wr(kSockHostNameSizePool, nameSize);
        Wr(kSockHostBlockPool, hostBlock);
        Wr(kSockHostListPool, hostBlock + kShbList);
        Wr(kSockHostAddressPool, hostBlock + kShbAddress);
        Wr(kSockHostEntPool, hostBlock + kShbEntry);
    }
    // A UDP datagram from the console as the link carries it, worked out here
    // (RFC 768 and 791): to the peer's MAC, TTL 128, the stack's ident.
    static Bytes_ UdpFrame(u32 ident, u32 sport, u32 dport, u32 dst, const Bytes_& data) {
        const Bytes_ d = iptest::UdpDatagram(kOwnAddr, dst, sport, dport, data);
        Bytes_ ip(d.begin(), d.begin() + 20);
        iptest::PutBe16(ip, 4, ident);
        ip[8] = 128;
        iptest::PutBe16(ip, 10, 0);
        iptest::PutBe16(ip, 10, ~iptest::OnesSum(ip) & 0xFFFF);
        Bytes_ f(kPeerMac, kPeerMac + 6);
        f.insert(f.end(), kOwnMac, kOwnMac + 6);
        f.push_back(0x08), f.push_back(0x00);
        f.insert(f.end(), ip.begin(), ip.end());
        f.insert(f.end(), d.begin() + 20, d.end());
        return f;
    }

    // A TCP segment as TcpOutput's contract builds it from the connection:
    // ports, sndNext, rcvNext, the flags, the window left in the receive buffer.
    struct Segment {
        u32 connection, thread, sport, dport, seq, ack, flags, window;
        Bytes_ data;
    };
    std::vector<Segment> segments;
    std::vector<Bytes_> frames; // whole frames LinkSend was given, destination MAC first
    std::function<void(const Segment&)> onSegment;
    std::function<void(const Bytes_&)> onFrame;
    std::deque<Bytes_> toConsole;    // IPv4 datagrams the peer sent, not yet received
    std::function<void()> onReceive; // as each frame reaches the ring
    u32 now = 100;                   // the clock, in units of 65,536 ticks
    bool linkUp = true;

    void SetUp() override {
        SockTest::SetUp();
        for (u32 a = 0; a < 0x200; a += 4) Wr(kIpState + a, 0);
        for (u32 a = 0; a < 0xC0; a += 4) Wr(kRxThread + a, 0);
        for (u32 pool :
             {kIpStatePoolInput, kIpStatePoolReassemble, 0x022CB328u, 0x022CB47Cu, 0x022CB73Cu, 0x022CB980u})
            Wr(pool, kIpState);
        Wr(kIpThreadInfoPool, kInfo);
        Wr(kIpConnSetSslThreadInfoPool, kInfo);
        Wr(kIpReceiveThreadPool, kRxThread);
        Wr(kIpPortLimitPool, 5000);              // ROM data: a stand-in above every port used
        Wr(kIpEndpointsOwnAddrPool, 0x7F0000FF); // ROM data: a stand-in the tests never use
        Wr(kIpState + kIpOwnAddr, kOwnAddr);
        Wr(kIpState + kIpNetMask, iptest::kMask);
        Wr(kIpState + kIpGateway, iptest::kGateway);
        nds->ARM9Write16(kIpState + kIpTcpMss, 1460);
        nds->ARM9Write16(kIpState + kIpNextLocalPort, 1023);
        Wr(kIpState + kIpRandMul, 1);
        Wr(kIpState + kIpRandAdd + 4, 0x00ABCDEF); // every initial sequence number
        Wr(kIpState + kIpPollPause, 1);
        Wr(kIpState + kIpLinkStateFn, kLinkFn);
        Wr(kIpOwnMacPool, kOwnMacAt);
        Wr(kIpLinkSendFailedPool, kSendFailed);
        nds->ARM9Write8(kSendFailed, 0); // the link's last send went out
        Wr(kArpCachePoolTimer, kArpCache);
        for (u32 a = 0; a < 96; a += 4) Wr(kArpCache + a, 0);
        for (u32 a = 0; a < 8 * 56; a += 4) Wr(kReasmSlots + a, 0);
        Wr(kReasmSlotsPoolReassemble, kReasmSlots);
        Wr(0x022CAE08, 0x3FFF); // MF and offset bits
        Wr(0x022CAE10, 0x1FFF); // offset bits
        Wr(0x022CAFD4, 0xFFFF); // a sound header's IpChecksum
        Wr(0x022CB048, 0x0608); // ARP's ethertype as the frame's halfword load gives it
        Wr(kIpState + kIpRxRingBase, kRing);
        Wr(kIpState + kIpRxRingSize, kRingSize);
        Wr(0x022C9F68, TcpSendControl_routine.address);
        Wr(0x022C9F7C, TcpSendControl_routine.address);
        for (u32 i = 0; i < 6; i++) {
            nds->ARM9Write8(kOwnMacAt + i, kOwnMac[i]);
            nds->ARM9Write8(kPeerMacAt + i, kPeerMac[i]);
        }

        // TcpOutput is not translated: the segment its contract builds, with
        // sndNext advanced by the data and by 1 for SYN or FIN.
        Fake(TcpOutput_routine.address, [this](u32* r) {
            const u32 c = r[2];
            if (Rd8(c + kIcState) == kIcClosed) return;
            EXPECT_EQ(r[3] & ~0x3Fu, 0u) << "a TCP flag byte";
            const Segment s{c,
                            CurrentThread(),
                            Rd16(c + kIcLocalPort),
                            Rd16(c + kIcRemotePort),
                            Rd(c + kIcSndNext),
                            Rd(c + kIcRcvNext),
                            r[3],
                            (Rd(c + kIcRxCapacity) - Rd(c + kIcRxCount)) & 0xFFFF,
                            r[0] != 0 ? Bytes(r[0], r[1]) : Bytes_{}};
            EXPECT_EQ(s.data.size(), r[1]);
            Wr(c + kIcSndNext, s.seq + r[1] + ((r[3] & 3) != 0 ? 1 : 0));
            segments.push_back(s);
            if (onSegment) onSegment(segments.back());
        });
        // LinkSend is not translated: (destination MAC, first part, its
        // length, second part, stack word its length) -> bytes sent.
        Fake(LinkSend_routine.address, [this](u32* r) {
            Bytes_ frame = Bytes(r[0], 6);
            const Bytes_ body = Bytes(r[1], r[2]), second = Bytes(r[3], fen::StackArg(0));
            frame.insert(frame.end(), body.begin(), body.end());
            frame.insert(frame.end(), second.begin(), second.end());
            frames.push_back(frame);
            if (onFrame) onFrame(frames.back());
            return r[2] + fen::StackArg(0);
        });
        // ArpLookup is not translated: every hop known as the peer's MAC.
        Fake(ArpLookup_routine.address, [](u32*) { return kPeerMacAt; });
        Fake(kLinkFn, [this](u32*) { return linkUp ? 1u : 0u; });
        // The controlled clock; a poll pause lets one unit pass and the
        // receive thread run.
        Fake(SysTickGet_routine.address, [this](u32* r) {
            r[0] = now << 16;
            r[1] = now >> 16;
            fentest::SetsResults(1u << 0 | 1u << 1);
        });
        Fake(SysThreadSleep_routine.address, [this](u32*) {
            now++;
            Receive();
        });
        // RxRingPut is not translated: (source MAC, destination MAC, body
        // with its LLC/SNAP header, its length, second part, its length) ->
        // one ring record: size N, destination, source, ethertype and
        // payload; a record that does not fit before the end goes to 0.
        Fake(RxRingPut_routine.address, [this](u32* r) {
            const u32 n = r[3] + fen::StackArg(1), size = (n + 9) & ~1u;
            u32 w = Rd(kIpState + kIpRxWrite);
            const u32 rd = Rd(kIpState + kIpRxRead);
            EXPECT_EQ(fen::StackArg(0), 0u);
            if (w + size > kRingSize) {
                EXPECT_GT(rd, size) << "the ring is never full here";
                if (kRingSize - w >= 2) nds->ARM9Write16(kRing + w, 0);
                w = 0;
            } else if (w < rd) {
                EXPECT_GT(rd, w + size) << "the ring is never full here";
            }
            nds->ARM9Write16(kRing + w, static_cast<u16>(size));
            for (u32 i = 0; i < 6; i++) {
                nds->ARM9Write8(kRing + w + kRxRecDst + i, Rd8(r[1] + i));
                nds->ARM9Write8(kRing + w + kRxRecSrc + i, Rd8(r[0] + i));
            }
            for (u32 i = 6; i < r[3]; i++) nds->ARM9Write8(kRing + w + 8 + i, Rd8(r[2] + i));
            Wr(kIpState + kIpRxWrite, w + size == kRingSize ? 0 : w + size);
            if (onReceive) onReceive();
        });
        nextInterrupt = [this] {
            Receive();
            return 0u;
        };
    }

    // The stack's receive thread, most urgent of all; call inside Start's body.
    void StartReceiveThread() {
        RecompWrite32(recomp.regs[13] - 8, 0x800);
        RecompWrite32(recomp.regs[13] - 4, 2);
        recomp.regs[13] -= 8;
        Call(SysThreadCreate_routine.address, {kRxThread, IpReceiveThread_routine.address, 0, kRxStackTop});
        recomp.regs[13] += 8;
        Call(SysThreadWakeupDirect_routine.address, {kRxThread});
    }
    // What the peer sent reaches the console: each frame through the
    // connection manager's receive callback (LLC/SNAP header in front), which
    // wakes the receive thread.
    void Receive() {
        while (!toConsole.empty()) {
            const Bytes_ d = toConsole.front();
            toConsole.pop_front();
            Bytes_ body = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00};
            body.insert(body.end(), d.begin(), d.end());
            nds->Load(kFrame, body);
            Call(RxIndication_routine.address, {kPeerMacAt, kOwnMacAt, kFrame, static_cast<u32>(body.size())});
        }
    }

    // What the create command (not translated) leaves: the record the current
    // connection of its workers' threads, reset and owned by the first; a
    // datagram socket in the datagram state. No datagram reaches these
    // sockets, so their arrival routine is left out.
    void Created(u32 s) {
        const u32 w1 = Rd(s + kSockWorkerBlock1), w2 = Rd(s + kSockWorkerBlock2);
        const u32 kind = Rd8(s + kSockKind);
        const u32 worker = w1 != 0 ? w1 : w2;
        Wr(worker + kSockWorkerConnection, s);
        if ((kind == kSockKindStream || kind == kSockKindSsl) && w2 != 0) Wr(w2 + kSockWorkerConnection, s);
        if (kind != kSockKindDefault) Wr(s + kIcOwner, ThreadOf(worker));
        nds->ARM9Write8(s + kIcState, kind == kSockKindStream || kind == kSockKindSsl ? kIcClosed : kIcDatagram);
        Wr(s + kIcRxCount, 0);
        Wr(s + kIcStageCount, 0);
        Wr(s + kIcRxCallback, 0);
        nds->ARM9Write16(s + kSockFlags, kSockFlagCreated);
    }
    // An established connection to the peer, as the handshake leaves it.
    static constexpr u32 kIsn = 0x00ABCDEF, kPeerIsn = 0x10000000;
    void Established(u32 s, u32 localPort, u32 peerPort, u32 window = 8192, u32 mss = 1460) {
        nds->ARM9Write8(s + kIcState, kIcEstablished);
        Wr(s + kIcWaitReason, 0); // as the handshake leaves them
        Wr(s + kIcAckCount, 0);
        nds->ARM9Write16(s + kIcLocalPort, localPort);
        nds->ARM9Write16(s + kIcRemotePort, peerPort);
        Wr(s + kIcRemoteAddr, kPeerAddr);
        Wr(s + kIcSndNext, kIsn + 1);
        Wr(s + kIcSndUnack, kIsn + 1);
        Wr(s + kIcRcvNext, kPeerIsn + 1);
        nds->ARM9Write16(s + kIcSndWindow, window);
        nds->ARM9Write16(s + kIcPeerMss, mss);
    }

    // The peer's segments: to the console from the peer.
    void PeerSends(u32 sport, u32 dport, u32 seq, u32 ack, u32 flags, const Bytes_& data = {}, u32 window = 8192,
                   const Bytes_& options = {}) {
        toConsole.push_back(
            iptest::TcpDatagram({kPeerAddr, kOwnAddr, sport, dport, seq, ack, flags, window, options, data}));
    }
    // The peer's answer to a segment, from what the segment says.
    void Answer(const Segment& s, u32 flags, const Bytes_& data = {}, u32 window = 8192) {
        const u32 took = static_cast<u32>(s.data.size()) + ((s.flags & 3) != 0 ? 1 : 0);
        PeerSends(s.dport, s.sport, s.ack, s.seq + took, flags, data, window);
    }
    static Bytes_ Text(const std::string& t) { return Bytes_(t.begin(), t.end()); }
};

} // namespace socktest
