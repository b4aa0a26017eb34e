// The IP stack's fixture: overlay 0 loaded, IpStackState, the thread
// information record with a current thread, the own MAC address and the
// link-send-failed byte planted behind the words that name them.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/ip/tests/irq_paired.h"
#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/game_test.h"

namespace iptest {
using namespace ov00;

// RFC 1071 by the book: big-endian halfwords, an odd last byte padded with
// zero, end-around carries folded; not complemented.
inline u32 OnesSum(const std::vector<u8>& b, u32 initial = 0) {
    fen::u64 s = initial;
    for (size_t i = 0; i < b.size(); i += 2) s += u32{b[i]} << 8 | (i + 1 < b.size() ? b[i + 1] : 0u);
    while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
    return static_cast<u32>(s);
}

using Bytes_ = std::vector<u8>;

inline u32 Be16(const Bytes_& b, size_t at) { return u32{b[at]} << 8 | b[at + 1]; }
inline u32 Be32(const Bytes_& b, size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }
inline void PutBe16(Bytes_& b, size_t at, u32 v) {
    b[at] = static_cast<u8>(v >> 8);
    b[at + 1] = static_cast<u8>(v);
}
inline void PutBe32(Bytes_& b, size_t at, u32 v) {
    PutBe16(b, at, v >> 16);
    PutBe16(b, at + 2, v);
}

// The sum of the TCP or UDP pseudo header (RFC 793 / RFC 768): source,
// destination, zero and protocol, transport length.
inline u32 PseudoSum(u32 src, u32 dst, u32 protocol, u32 length) {
    Bytes_ p(12, 0);
    PutBe32(p, 0, src);
    PutBe32(p, 4, dst);
    p[9] = static_cast<u8>(protocol);
    PutBe16(p, 10, length);
    return OnesSum(p);
}
// One's-complement sum of a transport segment with its pseudo header: 0xFFFF
// when its checksum field is right.
inline u32 SegmentSum(u32 src, u32 dst, u32 protocol, const Bytes_& segment) {
    return OnesSum(segment, PseudoSum(src, dst, protocol, static_cast<u32>(segment.size())));
}

// A TCP segment as a peer sends it, in an IPv4 datagram; both checksums
// worked out here unless `badChecksum`.
struct TcpSeg {
    u32 src, dst;
    u32 sport, dport, seq, ack, flags, window;
    Bytes_ options, data;
    bool badChecksum = false;
};
inline Bytes_ TcpDatagram(const TcpSeg& s) {
    const size_t hl = 20 + s.options.size(); // options padded to whole words by the caller
    Bytes_ t(hl, 0);
    PutBe16(t, 0, s.sport);
    PutBe16(t, 2, s.dport);
    PutBe32(t, 4, s.seq);
    PutBe32(t, 8, s.ack);
    t[12] = static_cast<u8>(hl / 4 << 4);
    t[13] = static_cast<u8>(s.flags);
    PutBe16(t, 14, s.window);
    std::copy(s.options.begin(), s.options.end(), t.begin() + 20);
    t.insert(t.end(), s.data.begin(), s.data.end());
    PutBe16(t, 16, (~SegmentSum(s.src, s.dst, 6, t) & 0xFFFF) ^ (s.badChecksum ? 0x0101 : 0));
    Bytes_ ip(20, 0);
    ip[0] = 0x45;
    PutBe16(ip, 2, static_cast<u32>(20 + t.size()));
    ip[8] = 64;
    ip[9] = 6;
    PutBe32(ip, 12, s.src);
    PutBe32(ip, 16, s.dst);
    PutBe16(ip, 10, ~OnesSum(ip) & 0xFFFF);
    ip.insert(ip.end(), t.begin(), t.end());
    return ip;
}

// An IPv4 datagram around `payload`, header checksum worked out here.
inline Bytes_ Ipv4Datagram(u32 src, u32 dst, u32 protocol, const Bytes_& payload, u32 ident = 0x4242,
                           u32 fragment = 0) {
    Bytes_ ip(20, 0);
    ip[0] = 0x45;
    PutBe16(ip, 2, static_cast<u32>(20 + payload.size()));
    PutBe16(ip, 4, ident);
    PutBe16(ip, 6, fragment);
    ip[8] = 64;
    ip[9] = static_cast<u8>(protocol);
    PutBe32(ip, 12, src);
    PutBe32(ip, 16, dst);
    PutBe16(ip, 10, ~OnesSum(ip) & 0xFFFF);
    ip.insert(ip.end(), payload.begin(), payload.end());
    return ip;
}
// A UDP datagram (RFC 768) in IPv4; checksum 0 (none) unless `checksum`.
inline Bytes_ UdpDatagram(u32 src, u32 dst, u32 sport, u32 dport, const Bytes_& data, bool checksum = true) {
    Bytes_ u(8, 0);
    PutBe16(u, 0, sport);
    PutBe16(u, 2, dport);
    PutBe16(u, 4, static_cast<u32>(8 + data.size()));
    u.insert(u.end(), data.begin(), data.end());
    if (checksum) {
        const u32 c = ~SegmentSum(src, dst, 17, u) & 0xFFFF;
        PutBe16(u, 6, c == 0 ? 0xFFFF : c);
    }
    return Ipv4Datagram(src, dst, 17, u);
}

// The console's address on its subnet and the subnet's gateway: 192.168.1.5/24 via 192.168.1.1.
constexpr u32 kOwn = 0xC0A80105, kMask = 0xFFFFFF00, kGateway = 0xC0A80101;

// Each listed field (address, width) stored by the code under test, every
// time at its own width: a small value stored a neighbour width wide over
// zeros leaves the right bytes, its stores show it.
inline void ExpectStoredWidths(fentest::MemoryWatch& watch, const std::vector<std::pair<u32, u32>>& fields) {
    const std::vector<fentest::BusStore> stores = watch.Stores();
    for (const auto& [address, width] : fields) {
        u32 seen = 0;
        for (const fentest::BusStore& st : stores)
            if (st.address == address) {
                seen++;
                EXPECT_EQ(st.width, width) << "the store at 0x" << std::hex << address;
            }
        EXPECT_NE(seen, 0u) << "no store at 0x" << std::hex << address;
    }
}

// Every store of the code under test into the connection record at `conn`
// starts a field and has the field's width.
inline void ExpectConnFieldWidths(fentest::MemoryWatch& watch, u32 conn) {
    static const std::vector<std::pair<u32, u32>> fields = {
        {kIcOwner, 4},      {kIcWaitReason, 4},    {kIcState, 1},      {kIcSsl, 1},        {kIcLocalPort, 2},
        {kIcSslSession, 4}, {kIcOpenStamp, 4},     {kIcLocalAddr, 4},  {kIcRemotePort, 2}, {kIcRemotePortSet, 2},
        {kIcRemoteAddr, 4}, {kIcRemoteAddrSet, 4}, {kIcRcvNext, 4},    {kIcSndNext, 4},    {kIcSndWindow, 2},
        {kIcPeerMss, 2},    {kIcSndUnack, 4},      {kIcAckCount, 4},   {kIcRxCallback, 4}, {kIcRxCapacity, 4},
        {kIcRxBuffer, 4},   {kIcRxCount, 4},       {kIcTxCapacity, 4}, {kIcTxBuffer, 4},   {kIcStageBuffer, 4},
        {kIcStageCount, 4}};
    for (const fentest::BusStore& st : watch.Stores()) {
        if (st.address - conn >= kIpConnBytes) continue;
        u32 width = 0;
        for (const auto& [offset, w] : fields)
            if (conn + offset == st.address) width = w;
        EXPECT_EQ(st.width, width) << "the store at connection +" << st.address - conn;
    }
}

class IpTest : public ov00test::IrqPaired<fentest::GameTest> {
protected:
    static constexpr u32 kState = 0x02100000, kInfo = 0x02100200, kThread = 0x02100300, kOwnMac = 0x02100400,
                         kSendFailed = 0x02100410;
    static constexpr u8 kMac[6] = {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56};

    void SetUp() override {
        ov00test::IrqPaired<fentest::GameTest>::SetUp();
        PlantOverlaySignature(0);
        Fill(kState, 0x200, 0);
        Fill(kInfo, 0x10, 0);
        Fill(kThread, 0xC0, 0);
        for (u32 pool : {kIpStatePoolReassemble, kIpStatePoolInput}) Plant32(pool, kState);
        Plant32(kIpThreadInfoPool, kInfo);
        Plant32(kInfo + kThreadInfoCurrent, kThread);
        Plant32(kInfo + kThreadInfoFirst, kThread);
        Plant32(kThread + 100, 1);
        Plant32(kIpOwnMacPool, kOwnMac);
        PlantBytes(kOwnMac, std::vector<u8>(kMac, kMac + 6));
        Plant32(kIpLinkSendFailedPool, kSendFailed);
        Put8(kSendFailed, 0xEE);
    }
    // Whole frames as LinkSend receives them (destination MAC first), and an
    // ARP cache that knows every hop as `kPeerMac` (0 = knows none).
    static constexpr u32 kPeerMacAt = 0x021800F0;
    static constexpr u8 kPeerMac[6] = {0x02, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
    std::vector<Bytes_> frames;
    std::vector<u32> arpLookups;
    void CaptureFrames(bool hopsKnown = true) {
        PlantBytes(kPeerMacAt, Bytes_(kPeerMac, kPeerMac + 6));
        Fake(LinkSend_routine.address, [this](u32* r) {
            Bytes_ frame = Bytes(r[0], 6);
            const Bytes_ body = Bytes(r[1], r[2]), second = Bytes(r[3], fen::StackArg(0));
            frame.insert(frame.end(), body.begin(), body.end());
            frame.insert(frame.end(), second.begin(), second.end());
            frames.push_back(frame);
            return r[2] + fen::StackArg(0);
        });
        Fake(ArpLookup_routine.address, [this, hopsKnown](u32* r) {
            arpLookups.push_back(r[0]);
            return hopsKnown ? kPeerMacAt : 0u;
        });
    }
    u32 Field(u32 offset) { return Peek32(kState + offset); }
    void SetField(u32 offset, u32 v) { Plant32(kState + offset, v); }
};

} // namespace iptest
