// IPv4 output: fragments as the link layer receives them (LinkSend's double,
// interpreted in the program), each header checked by RFC 791 worked in the
// test, the loopback into the receive ring (RxRingPut's double, likewise) and
// the drops when no next hop or hardware address is found.
#include <gtest/gtest.h>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/ip/tests/ip_fixture.h"

namespace {
using namespace iptest;
using Bytes_ = std::vector<u8>;

constexpr u8 kPeerMac[6] = {0x02, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
const Bytes_ kLlcSnap = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00};

// The IPv4 header RFC 791 gives this datagram or fragment from the console.
Bytes_ Header(u32 total, u32 ident, u32 fragment, u32 protocol, u32 dst) {
    Bytes_ h(20, 0);
    h[0] = 0x45;
    PutBe16(h, 2, total);
    PutBe16(h, 4, ident);
    PutBe16(h, 6, fragment);
    h[8] = 128;
    h[9] = static_cast<u8>(protocol);
    PutBe32(h, 12, kOwn);
    PutBe32(h, 16, dst);
    PutBe16(h, 10, ~OnesSum(h) & 0xFFFF);
    return h;
}

class IpOutputTest : public IpTest {
protected:
    static constexpr u32 kBuf = 0x02160040, kPart2 = 0x02170000, kPeerMacAt = 0x02180000;
    struct Sent {
        Bytes_ frame; // destination MAC, source MAC, ethertype, IPv4 header, payload
    };
    std::vector<Sent> sent;
    std::vector<u32> lookups;
    void SetUp() override {
        IpTest::SetUp();
        SetField(kIpOwnAddr, kOwn), SetField(kIpNetMask, kMask), SetField(kIpGateway, kGateway);
        Put16(kState + kIpIdent, 0x1233);
        PlantBytes(kPeerMacAt, Bytes_(kPeerMac, kPeerMac + 6));
        Fake(LinkSend_routine.address, [this](u32* r) {
            Sent s{Bytes(r[0], 6)};
            const Bytes_ body = Bytes(r[1], r[2]), second = Bytes(r[3], fen::StackArg(0));
            s.frame.insert(s.frame.end(), body.begin(), body.end());
            s.frame.insert(s.frame.end(), second.begin(), second.end());
            sent.push_back(s);
            return r[2] + fen::StackArg(0);
        });
        Fake(ArpLookup_routine.address, [this](u32* r) {
            lookups.push_back(r[0]);
            return kPeerMacAt;
        });
        Spy(RxRingPut_routine.address);
    }
    // The Ethernet II header to `mac` from the console.
    static Bytes_ Ether(const Bytes_& mac) {
        Bytes_ e = mac;
        e.insert(e.end(), kMac, kMac + 6);
        e.push_back(0x08), e.push_back(0x00);
        return e;
    }
    static u32 Be16(const Bytes_& b, size_t at) { return u32{b[at]} << 8 | b[at + 1]; }
    static u32 Be32(const Bytes_& b, size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }
};

TEST_F(IpOutputTest, DatagramsAreCutIntoFragmentsOfAtMost1480Bytes) {
    struct Piece {
        u32 bytes, offset;
        bool more;
    };
    struct Case {
        const char* what;
        u32 len1, len2, protocol;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"a small UDP datagram", 8, 100, 17, {{108, 0, false}}},
        {"exactly 1480 bytes", 1480, 0, 1, {{1480, 0, false}}},
        {"3000-byte ICMP message", 3000, 0, 1, {{1480, 0, true}, {1480, 185, true}, {40, 370, false}}},
        {"UDP header and 2000 data bytes", 8, 2000, 17, {{1480, 0, true}, {528, 185, false}}},
        {"long part 1 then part 2", 1600, 100, 6, {{1480, 0, true}, {120, 185, true}, {100, 200, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sent.clear();
        Bytes_ payload;
        for (u32 i = 0; i < c.len1 + c.len2; i++) payload.push_back(static_cast<u8>(i * 7 + (i >> 8)));
        PlantDistinct(kBuf - 34, 34, c.len1);
        PlantBytes(kBuf, Bytes_(payload.begin(), payload.begin() + c.len1));
        PlantBytes(kPart2, Bytes_(payload.begin() + c.len1, payload.end()));
        const u32 ident = Peek16(kState + kIpIdent) + 1;
        fentest::MemoryWatch watch = WatchMemory();
        Call(IpOutput_routine, {kBuf, c.len1, c.len2 ? kPart2 : 0, c.len2}, {0xC0A80177, c.protocol});
        // One header in front of the payload, as the last fragment has it; the payload itself untouched.
        const Piece& last = c.pieces.back();
        watch.ExpectChanges({{kBuf - 34, Ether(Bytes_(kPeerMac, kPeerMac + 6))},
                             {kBuf - 20, Header(20 + last.bytes, ident, last.offset, c.protocol, 0xC0A80177)},
                             fentest::At16(kState + kIpIdent, ident),
                             fentest::At8(kSendFailed, 0)});
        ASSERT_EQ(sent.size(), c.pieces.size());
        Bytes_ joined;
        for (size_t i = 0; i < sent.size(); i++) {
            SCOPED_TRACE(i);
            const Bytes_& fr = sent[i].frame;
            const Piece& p = c.pieces[i];
            ASSERT_EQ(fr.size(), 34u + p.bytes);
            EXPECT_EQ(Bytes_(fr.begin(), fr.begin() + 6), Bytes_(kPeerMac, kPeerMac + 6));
            EXPECT_EQ(Bytes_(fr.begin() + 6, fr.begin() + 12), Bytes_(kMac, kMac + 6));
            EXPECT_EQ(Be16(fr, 12), 0x0800u);
            const Bytes_ h(fr.begin() + 14, fr.begin() + 34);
            EXPECT_EQ(h[0], 0x45);
            EXPECT_EQ(h[1], 0);
            EXPECT_EQ(Be16(h, 2), 20 + p.bytes);
            EXPECT_EQ(Be16(h, 4), ident);
            EXPECT_EQ(Be16(h, 6), p.offset | (p.more ? 0x2000u : 0u));
            EXPECT_EQ(h[8], 128);
            EXPECT_EQ(h[9], c.protocol);
            EXPECT_EQ(Be32(h, 12), kOwn);
            EXPECT_EQ(Be32(h, 16), 0xC0A80177u);
            EXPECT_EQ(OnesSum(h), 0xFFFFu) << "header checksum";
            joined.insert(joined.end(), fr.begin() + 34, fr.end());
        }
        EXPECT_EQ(joined, payload);
    }
    EXPECT_EQ(lookups, std::vector<u32>(lookups.size(), 0xC0A80177u)) << "on-link: the destination is the hop";
}

TEST_F(IpOutputTest, DatagramsForTheConsoleGoToTheReceiveRing) {
    struct Case {
        u32 dst;
        bool onLink, looped;
        Bytes_ mac;
        u32 hop; // the address ARP is asked for, 0 = none (multicast maps its MAC itself)
    };
    const Case cases[] = {
        {0x7F000001, false, true, {}, 0},
        {kOwn, false, true, {}, 0},
        {0xE0000001, true, true, {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}, 0},
        {0xEFFF8203, true, true, {0x01, 0x00, 0x5E, 0x7F, 0x82, 0x03}, 0},
        {0xC0A801FF, true, false, Bytes_(kPeerMac, kPeerMac + 6), 0xC0A801FF}, // broadcast is only sent
        {0x08080808, true, false, Bytes_(kPeerMac, kPeerMac + 6), kGateway},   // through the gateway
    };
    PlantBytes(kBuf, {0x08, 0x00, 0xF7, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xAB});
    PlantBytes(kPart2, {1, 2, 3});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.dst);
        sent.clear(), lookups.clear(), fentest::callLog.calls.clear();
        bool irqOff = false;
        Fake(RxRingPut_routine.address, [&](u32*) { irqOff = (nds->arm9.CPSR & 0x80) != 0; });
        PlantDistinct(kBuf - 34, 34, 7);
        const u32 ident = Peek16(kState + kIpIdent) + 1;
        // The caller's interrupt state comes back as it was, masked or not.
        const bool callerMasked = c.dst == kOwn;
        nds->arm9.CPSR = callerMasked ? nds->arm9.CPSR | 0x80 : nds->arm9.CPSR & ~0x80u;
        fentest::MemoryWatch watch = WatchMemory();
        Call(IpOutput_routine, {kBuf, 9, kPart2, 3}, {c.dst, 1});
        EXPECT_EQ((nds->arm9.CPSR & 0x80) != 0, callerMasked);
        // The link header, then (looped back) the LLC/SNAP header over its source MAC and type.
        std::vector<fentest::ChangedBytes> rows{{kBuf - 20, Header(32, ident, 0, 1, c.dst)},
                                                fentest::At16(kState + kIpIdent, ident)};
        if (c.onLink) rows.push_back({kBuf - 34, Ether(c.mac)}), rows.push_back(fentest::At8(kSendFailed, 0));
        if (c.looped) rows.push_back({kBuf - 28, kLlcSnap});
        if (c.onLink && c.looped) rows.erase(rows.begin() + 2), rows.push_back({kBuf - 34, c.mac});
        watch.ExpectChanges(rows);
        ASSERT_EQ(sent.size(), c.onLink ? 1u : 0u);
        if (c.onLink) {
            EXPECT_EQ(Bytes_(sent[0].frame.begin(), sent[0].frame.begin() + 6), c.mac);
        }
        if (c.dst == 0x08080808) {
            EXPECT_EQ(lookups, std::vector<u32>{kGateway});
        }
        // (source MAC, destination MAC, LLC/SNAP header and payload, its length, second part, its length)
        ExpectCallsTo(RxRingPut_routine,
                      c.looped ? std::vector<fentest::ArgList>{{kOwnMac, kOwnMac, kBuf - 28, 9 + 28, kPart2, 3}}
                               : std::vector<fentest::ArgList>{});
        // (IPv4 address)
        ExpectCallsTo(ArpLookup_routine,
                      c.hop ? std::vector<fentest::ArgList>{{c.hop}} : std::vector<fentest::ArgList>{});
        const auto puts = CallsTo(RxRingPut_routine.address);
        ASSERT_EQ(puts.size(), c.looped ? 1u : 0u);
        if (!c.looped) continue;
        // RxRingPut(source MAC, destination MAC, LLC/SNAP header and payload,
        // its length, second part, its length), with interrupts off.
        EXPECT_EQ(puts[0].r0, kOwnMac);
        EXPECT_EQ(puts[0].r1, kOwnMac);
        EXPECT_EQ(puts[0].r2, kBuf - 28);
        EXPECT_EQ(puts[0].r3, 9u + 28u);
        EXPECT_EQ(puts[0].stack[0], kPart2);
        EXPECT_EQ(puts[0].stack[1], 3u);
        EXPECT_TRUE(irqOff);
    }
}

// The framing on its own, (datagram, length, second part, its length; stack:
// destination, type): the next hop looked up, the datagram and the second
// part at the frame's end.
TEST_F(IpOutputTest, FramingOnItsOwnSendsBothPartsToTheNextHop) {
    const Bytes_ d = {0x45, 1, 2, 3, 4, 5, 6, 7}, second = {0xA1, 0xB2, 0xC3};
    PlantDistinct(kBuf - 34, 34, 5);
    PlantBytes(kBuf, d), PlantBytes(kPart2, second);
    Call(EtherOutput_routine, {kBuf, 8, kPart2, 3}, {0xC0A80177, 0x0800});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(lookups, (std::vector<u32>{0xC0A80177}));
    Bytes_ tail = d;
    tail.insert(tail.end(), second.begin(), second.end());
    ASSERT_GE(sent[0].frame.size(), tail.size());
    EXPECT_EQ(Bytes_(sent[0].frame.end() - static_cast<long>(tail.size()), sent[0].frame.end()), tail);
    EXPECT_EQ(Bytes_(sent[0].frame.begin(), sent[0].frame.begin() + 6), Bytes_(kPeerMac, kPeerMac + 6));
}

TEST_F(IpOutputTest, UnreachableHopsDropTheDatagram) {
    PlantBytes(kBuf, Bytes_(16, 0x5A));
    // No gateway: nothing is asked of ARP and nothing is sent; the header and the link type were written.
    SetField(kIpGateway, 0);
    PlantDistinct(kBuf - 34, 34, 9);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(IpOutput_routine, {kBuf, 16, 0, 0}, {0x08080808, 17});
        watch.ExpectChanges({{kBuf - 20, Header(36, 0x1234, 0, 17, 0x08080808)},
                             {kBuf - 2 - 20, {0x08, 0x00}},
                             fentest::At16(kState + kIpIdent, 0x1234)});
    }
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(lookups.empty());
    // An on-link host nobody answers for: the real resolver's 8 requests go
    // out, then the datagram is dropped.
    Fake(ArpLookup_routine.address, [](u32*) { return 0u; });
    Spy(SysThreadSleep_routine.address);
    Call(IpOutput_routine, {kBuf, 16, 0, 0}, {0xC0A80150, 17});
    ASSERT_EQ(sent.size(), 8u);
    for (const Sent& s : sent) {
        EXPECT_EQ(Be16(s.frame, 12), 0x0806u);
        EXPECT_EQ(Be32(s.frame, 38), 0xC0A80150u);
    }
    EXPECT_EQ(CallsTo(SysThreadSleep_routine.address).size(), 160u);
    // Each of the 160 waits sleeps 100 and looks the host up again, after the sender's own look-up.
    ExpectCallsTo(SysThreadSleep_routine, std::vector<fentest::ArgList>(160, {100}));
    ExpectCallsTo(ArpLookup_routine, std::vector<fentest::ArgList>(161, {0xC0A80150}));
}

} // namespace
