// The address tests over a hand-worked table, and ARP: the request frame byte
// by byte, the resolver's retry schedule, the cache's refresh, insertion and
// victim choice, and ARP input's learning, replies and conflict flag. Frames
// leave through the real LinkOutput into LinkSend's double (interpreted in
// the program).
#include <gtest/gtest.h>

#include <map>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/ip/tests/ip_fixture.h"

namespace {
using namespace iptest;
using Bytes_ = std::vector<u8>;


class IpArpTest : public IpTest {
protected:
    static constexpr u32 kCache = 0x02140000, kPacket = 0x0214010E; // 14 bytes behind a frame at 0x02140100
    static constexpr u32 kTick = 0x12345678;
    Bytes_ sent;                                // the last frame LinkSend was given: destination, then the body
    u32 second = 0xDEAD, secondLength = 0xDEAD; // LinkSend's second buffer and its length (stack word 0)
    void SetUp() override {
        IpTest::SetUp();
        SetField(kIpOwnAddr, kOwn), SetField(kIpNetMask, kMask), SetField(kIpGateway, kGateway);
        Fill(kCache, 96, 0);
        Plant32(kArpCachePoolTimer, kCache);
        Plant32(kArpCachePoolClear, kCache);
        Fake(LinkSend_routine.address, [this](u32* r) {
            sent = Bytes(r[0], 6);
            const Bytes_ body = Bytes(r[1], r[2]);
            sent.insert(sent.end(), body.begin(), body.end());
            second = r[3];
            secondLength = Peek32(r[fen::SP]);
            return r[2];
        });
        SetTick(kTick);
    }
    void SetTick(u32 low) {
        Fake(SysTickGet_routine.address, [low](u32* r) {
            r[1] = 0x9;
            fentest::SetsResults(1u << 1);
            return low;
        });
    }
    void Entry(u32 i, u32 addr, u8 macLast, u32 stamp) {
        Plant32(kCache + 12 * i, addr);
        PlantBytes(kCache + 12 * i + 4, {0x02, 0x11, 0x22, 0x33, 0x44, macLast});
        Put16(kCache + 12 * i + 10, stamp);
    }
    static Bytes_ Net(u32 a) {
        return {static_cast<u8>(a >> 24), static_cast<u8>(a >> 16), static_cast<u8>(a >> 8), static_cast<u8>(a)};
    }
    // An ARP packet (28 bytes) from `smac`/`spa` about `tpa`.
    static Bytes_ Packet(u32 op, const Bytes_& smac, u32 spa, u32 tpa) {
        Bytes_ p = {0x00, 0x01, 0x08, 0x00, 6, 4, 0x00, static_cast<u8>(op)};
        p.insert(p.end(), smac.begin(), smac.end());
        const Bytes_ s = Net(spa), t = Net(tpa);
        p.insert(p.end(), s.begin(), s.end());
        p.insert(p.end(), 6, 0);
        p.insert(p.end(), t.begin(), t.end());
        return p;
    }
    // The reply frame built in the received one: to the requester `peer` at `spa`, from us at `own`, its
    // type bytes left as the 0x77 fill in front of the packet had them.
    static Bytes_ ReplyFrame(const Bytes_& peer, u32 own, u32 spa) {
        Bytes_ want = peer;
        want.insert(want.end(), kMac, kMac + 6);
        want.insert(want.end(), {0x77, 0x77});
        const Bytes_ body = Packet(2, Bytes_(kMac, kMac + 6), own, 0);
        want.insert(want.end(), body.begin(), body.begin() + 18);
        want.insert(want.end(), peer.begin(), peer.end());
        const Bytes_ s = Net(spa);
        want.insert(want.end(), s.begin(), s.end());
        return want;
    }
};

TEST_F(IpArpTest, AddressTests) {
    struct Case {
        u32 own, mask, gateway, a;
        u32 onLink, nextHop, broadcast, multicast, forUs;
    };
    const Case cases[] = {
        {kOwn, kMask, kGateway, 0xC0A80177, 1, 0xC0A80177, 0, 0, 0},
        {kOwn, kMask, kGateway, 0x08080808, 0, kGateway, 0, 0, 0},
        {kOwn, kMask, 0, 0x08080808, 0, 0, 0, 0, 0}, // no gateway, no next hop
        {kOwn, kMask, kGateway, 0xC0A801FF, 1, 0xC0A801FF, 1, 0, 1},
        {kOwn, kMask, kGateway, 0xFFFFFFFF, 1, 0xFFFFFFFF, 1, 0, 1},
        {kOwn, 0xFFFFFFFF, kGateway, 0xFFFFFFFF, 1, 0xFFFFFFFF, 1, 0, 1}, // broadcast for every mask
        {kOwn, kMask, kGateway, 0x7F000001, 1, 0x7F000001, 0, 0, 1},
        {kOwn, kMask, kGateway, kOwn, 1, kOwn, 0, 0, 1},
        {kOwn, kMask, kGateway, 0xE0000001, 0, kGateway, 0, 1, 1},
        {kOwn, kMask, kGateway, 0xEFFFFFFA, 0, kGateway, 0, 1, 1},
        {kOwn, kMask, kGateway, 0xF0000001, 0, kGateway, 0, 0, 0},
        {0, 0, 0, 0x0A000001, 1, 0x0A000001, 0, 0, 1}, // no address yet: all accepted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a << " own " << c.own << " mask " << c.mask);
        SetField(kIpOwnAddr, c.own), SetField(kIpNetMask, c.mask), SetField(kIpGateway, c.gateway);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(IpAddrOnLink_routine, {c.a}).r0, c.onLink);
        EXPECT_EQ(Call(IpNextHop_routine, {c.a}).r0, c.nextHop);
        EXPECT_EQ(Call(IpAddrIsBroadcast_routine, {c.a}).r0, c.broadcast);
        EXPECT_EQ(Call(IpAddrIsMulticast_routine, {c.a}).r0, c.multicast);
        EXPECT_EQ(Call(IpAddrIsForUs_routine, {c.a}).r0, c.forUs);
        watch.ExpectUnchanged();
    }
}

TEST_F(IpArpTest, PairValidRefusesZeroAndAllOnes) {
    struct Case {
        u32 a, b, valid;
    };
    for (const Case& c : {Case{kOwn, kGateway, 1}, Case{0, kGateway, 0}, Case{kOwn, 0, 0},
                          Case{0xFFFFFFFF, kGateway, 0}, Case{kOwn, 0xFFFFFFFF, 0}, Case{1, 0xFFFFFFFE, 1}})
        EXPECT_EQ(CallChanging(IpAddrPairValid_routine, {c.a, c.b}, {}), c.valid) << std::hex << c.a << " " << c.b;
}

TEST_F(IpArpTest, RequestFrameIsBroadcastFromTheOwnAddresses) {
    struct Case {
        u32 own;
    };
    for (const Case& c : {Case{kOwn}, Case{0}}) {
        SetField(kIpOwnAddr, c.own);
        fentest::MemoryWatch watch = WatchMemory();
        Call(ArpSendRequest_routine, {0xC0A80101});
        // The frame is built on the stack and handed to the link; the send's failure flag is cleared.
        watch.ExpectChanges({fentest::At8(kSendFailed, 0)});
        Bytes_ want = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        want.insert(want.end(), kMac, kMac + 6);
        want.insert(want.end(), {0x08, 0x06});
        const Bytes_ p = Packet(1, Bytes_(kMac, kMac + 6), c.own, 0xC0A80101);
        want.insert(want.end(), p.begin(), p.end());
        EXPECT_EQ(sent, want) << std::hex << c.own;
        // The header's fixed fields go in at their own widths over the zeroed
        // frame (the last store to each, after the fill's).
        const u32 frame = CallsTo(LinkSend_routine.address).back().r0;
        const std::map<u32, u32> fields = {
            {frame + 12, 2}, {frame + 15, 1}, {frame + 16, 1}, {frame + 18, 2}, {frame + 21, 1}};
        std::map<u32, u32> widths;
        for (const fentest::BusStore& st : watch.StackStores())
            if (fields.count(st.address)) widths[st.address] = st.width;
        EXPECT_EQ(widths, fields);
        EXPECT_EQ(second, 0u) << "no second buffer";
        EXPECT_EQ(secondLength, 0u);
        EXPECT_EQ(Peek8(kSendFailed), 0);
    }
}

TEST_F(IpArpTest, ResolveRetriesOnItsScheduleAndStopsWithoutAnAddress) {
    struct Case {
        u32 answerAt; // the look-up that finds the address, 0 = none
        u32 clearAt;  // the sleep after which the own address is gone, 0 = never
        u32 result, requests, sleeps;
        std::vector<u32> waits; // the sleep-and-look-up pairs after each request, in order
    };
    const Case cases[] = {
        {1, 0, 0x02150004, 1, 1, {1}},
        {45, 0, 0x02150004, 3, 45, {20, 20, 5}},
        {0, 0, 0, 8, 160, {20, 20, 20, 20, 20, 20, 20, 20}},
        // The look-up after the sleep that loses the address still runs; the next wait ends it.
        {0, 30, 0, 2, 30, {20, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.answerAt << " " << c.clearAt);
        fentest::callLog.calls.clear();
        SetField(kIpOwnAddr, kOwn);
        u32 sleeps = 0, lookups = 0;
        Spy(ArpSendRequest_routine.address);
        Fake(SysThreadSleep_routine.address, [&](u32* r) {
            EXPECT_EQ(r[0], 100u);
            if (++sleeps == c.clearAt) SetField(kIpOwnAddr, 0);
        });
        Fake(ArpLookup_routine.address, [&](u32* r) {
            EXPECT_EQ(r[0], 0x08080808u);
            return ++lookups == c.answerAt ? 0x02150004u : 0u;
        });
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ArpResolve_routine, {0x08080808}).r0, c.result);
        // A wait and its requests, nothing kept (the own address the test takes away apart).
        watch.ExpectChanges({fentest::At32(kState + kIpOwnAddr, c.clearAt ? 0 : kOwn)});
        const auto requests = CallsTo(ArpSendRequest_routine.address);
        EXPECT_EQ(requests.size(), c.requests);
        for (const auto& q : requests) EXPECT_EQ(q.r0, 0x08080808u);
        EXPECT_EQ(sleeps, c.sleeps);
        // In order: each request, then its waits, each a sleep (duration) and a look-up (address).
        std::vector<fentest::CallRow> rows;
        for (u32 w : c.waits) {
            rows.push_back({ArpSendRequest_routine.address, {0x08080808}});
            for (u32 i = 0; i < w; i++) {
                rows.push_back({SysThreadSleep_routine.address, {100}});
                rows.push_back({ArpLookup_routine.address, {0x08080808}});
            }
        }
        ExpectCallList(rows);
    }
}

TEST_F(IpArpTest, CacheUpdateRefreshesCreatesOrIgnores) {
    const Bytes_ mac = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    PlantBytes(0x02150000, mac);
    const u32 now = kTick >> 16;
    Entry(3, 0xC0A80109, 0x01, 0x0100);
    Entry(7, 0xC0A80117, 0x07, 0x0700);
    Entry(8, 0xC0A80118, 0x08, 0x0800); // just past the table: never an entry
    // An entry's whole insertion or refresh: its address kept or stored, the
    // MAC and the 16-bit stamp.
    auto entry = [&](u32 i, u32 addr) {
        return std::vector<fentest::ChangedBytes>{fentest::At32(kCache + 12 * i, addr),
                                                  {kCache + 12 * i + 4, mac},
                                                  fentest::At16(kCache + 12 * i + 10, now)};
    };
    struct Case {
        const char* what;
        u32 addr, create;
        std::vector<fentest::ChangedBytes> changes;
        u32 mask = kMask; // 0: every address is on the link
    };
    const Case cases[] = {
        {"a cached address is refreshed whatever the create flag", 0xC0A80109, 0, entry(3, 0xC0A80109)},
        {"a cached address with create: refreshed, not inserted again", 0xC0A80109, 1, entry(3, 0xC0A80109)},
        {"the last entry is refreshed", 0xC0A80117, 0, entry(7, 0xC0A80117)},
        {"not cached, no create", 0xC0A80110, 0, {}},
        {"the word past the table is not cached", 0xC0A80118, 0, {}},
        {"a create takes the first free entry", 0xC0A80110, 1, entry(0, 0xC0A80110)},
        {"own address", kOwn, 1, {}},
        {"loopback", 0x7F000001, 1, {}},
        {"off-link", 0x08080808, 1, {}},
        {"multicast", 0xE0000001, 1, {}},
        {"multicast on a link of every address", 0xE0000001, 1, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetField(kIpNetMask, c.mask);
        fentest::MemoryWatch watch = WatchMemory();
        Call(ArpCacheUpdate_routine, {0x02150000, c.addr, c.create});
        watch.ExpectChanges(c.changes);
    }
    // The first entry is looked up too.
    SetField(kIpNetMask, kMask);
    Entry(0, 0xC0A80110, 0x05, 0x0500);
    fentest::MemoryWatch watch = WatchMemory();
    Call(ArpCacheUpdate_routine, {0x02150000, 0xC0A80110, 0});
    watch.ExpectChanges(entry(0, 0xC0A80110));
}

TEST_F(IpArpTest, FullCacheReplacesTheOldestByItsSixteenBitAge) {
    struct Case {
        u32 stamps[8];
        u32 victim;
    };
    const Case cases[] = {
        {{0x200, 0x0010, 0x200, 0x0100, 0x200, 0x8100, 0x200, 0x200}, 1}, // 0x8100: a negative age
        {{0x200, 0x200, 0x0100, 0x0100, 0x200, 0x200, 0x200, 0x200}, 2},  // a tie keeps the lower index
        {{0x200, 0x200, 0x200, 0x8200, 0x300, 0x200, 0x200, 0x200}, 0},   // no positive age
    };
    SetTick(0x02000000); // now = 0x0200
    PlantBytes(0x02150000, {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE});
    for (const Case& c : cases) {
        for (u32 i = 0; i < 8; i++) Entry(i, 0xC0A80120 + i, static_cast<u8>(i), c.stamps[i]);
        Entry(8, 0xC0A80128, 8, 0x0001); // past the table, the oldest if it were looked at
        fentest::MemoryWatch watch = WatchMemory();
        Call(ArpCacheUpdate_routine, {0x02150000, 0xC0A80140, 1});
        const u32 v = kCache + 12 * c.victim;
        watch.ExpectChanges({fentest::At32(v, 0xC0A80140),
                             {v + 4, {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}},
                             fentest::At16(v + 10, 0x200)});
    }
}

TEST_F(IpArpTest, InputAnswersLearnsAndFlagsConflicts) {
    const Bytes_ peer = {0x02, 0x50, 0x60, 0x70, 0x80, 0x90};
    // Addresses read byte by byte from the packet: the second set has every
    // byte past 0x7F, where a signed byte read spoils the word.
    const struct {
        u32 own, peerIp, other;
    } addresses[] = {{kOwn, 0xC0A80133, 0xC0A80177}, {0xC0A881C5, 0xC0A881F3, 0xC0A881C6}};
    for (const auto& [own, peerIp, other] : addresses) {
        SCOPED_TRACE(own);
        SetField(kIpOwnAddr, own);
        struct Case {
            const char* what;
            Bytes_ packet;
            u32 length;
            bool cached, replied;
            u8 conflict;
            bool unconfigured = false; // no own address yet
        };
        Bytes_ badHw = Packet(1, peer, peerIp, own), badLen = badHw, badOp = badHw, highHw = badHw, highOp = badHw;
        badHw[1] = 6, badLen[5] = 16, badOp[7] = 3;
        highHw[0] = 1, highOp[6] = 1; // 0x0101 in either field: their low bytes alone would pass
        const Case cases[] = {
            {"request for us", Packet(1, peer, peerIp, own), 28, true, true, 0},
            {"request for another", Packet(1, peer, peerIp, other), 28, false, false, 0},
            {"reply to us", Packet(2, peer, peerIp, own), 46, true, false, 0},
            {"reply claiming our address", Packet(2, peer, own, own), 28, false, false, 1},
            {"request claiming our address", Packet(1, peer, own, own), 28, false, true, 0},
            {"27 bytes", Packet(1, peer, peerIp, own), 27, false, false, 0},
            {"from our own MAC", Packet(1, Bytes_(kMac, kMac + 6), peerIp, own), 28, false, false, 0},
            {"hardware type 6", badHw, 28, false, false, 0},
            {"address length 16", badLen, 28, false, false, 0},
            {"operation 3", badOp, 28, false, false, 0},
            {"hardware type 0x0101", highHw, 28, false, false, 0},
            {"operation 0x0101", highOp, 28, false, false, 0},
            {"no own address yet: a request for 0 unanswered", Packet(1, peer, peerIp, 0), 28, false, false, 0, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SetField(kIpOwnAddr, c.unconfigured ? 0 : own);
            Fill(kCache, 96, 0);
            Put8(kState + kIpAddrConflict, 0);
            sent.clear();
            Fill(kPacket - 14, 14, 0x77);
            PlantBytes(kPacket, c.packet);
            fentest::MemoryWatch watch = WatchMemory();
            Call(ArpInput_routine, {kPacket, c.length});
            EXPECT_EQ(Peek32(kCache), c.cached ? peerIp : 0u);
            if (c.cached) {
                EXPECT_EQ(Bytes(kCache + 4, 6), peer);
            }
            EXPECT_EQ(Peek8(kState + kIpAddrConflict), c.conflict);
            if (!c.replied) {
                // Without a reply the frame stays as it came: the learned entry and the flag only.
                std::vector<fentest::ChangedBytes> changes;
                if (c.cached)
                    changes = {
                        fentest::At32(kCache, peerIp), {kCache + 4, peer}, fentest::At16(kCache + 10, kTick >> 16)};
                if (c.conflict) changes.push_back(fentest::At8(kState + kIpAddrConflict, c.conflict));
                watch.ExpectChanges(changes);
                EXPECT_TRUE(sent.empty());
                continue;
            }
            // The reply, built in the received frame: to the requester, from us.
            EXPECT_EQ(sent, ReplyFrame(peer, own,
                                       static_cast<u32>(c.packet[14] << 24 | c.packet[15] << 16 | c.packet[16] << 8 |
                                                        c.packet[17])));
        }
    }
    // The reply on its own, the received packet in r0 alone: built in place, sent from 14 bytes before it.
    SetField(kIpOwnAddr, kOwn);
    sent.clear();
    Fill(kPacket - 14, 14, 0x77);
    PlantBytes(kPacket, Packet(1, peer, 0xC0A80133, kOwn));
    Call(ArpSendReply_routine, {kPacket});
    EXPECT_EQ(sent, ReplyFrame(peer, kOwn, 0xC0A80133));
}

} // namespace
