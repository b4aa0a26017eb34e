// The DHCP client on the DHCP connection: its messages as they reach the
// link through the real connection, UDP and IPv4 output (checked against
// RFC 2131's layout here), the replies put into the connection's buffer as
// UDP input would while it polls, the phases' retries and lease timers, and
// the address check.
#include <gtest/gtest.h>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/ip/tests/ip_fixture.h"

namespace ip_dhcp_test {
namespace {
using namespace iptest;

constexpr u32 kServer = 0xC0A80101, kOffered = 0xC0A80142;

class DhcpTest : public IpTest {
protected:
    static constexpr u32 kConn = kState + kIpDhcpConn, kRx = 0x02150000, kTx = 0x02150400, kDiscover = 0x02151000,
                         kRequest = 0x02151200, kRelease = 0x02151400, kHostName = 0x02151600, kLinkFn = 0x02200100,
                         kHookFn = 0x02200200, kCountdown = 0x02152000;
    std::vector<Bytes_> replies; // handed to the connection one per poll, as UDP input would
    // The tick's low word passes bit 31 within the first wait: units are taken
    // with a logical shift.
    u32 now = 0x17FFC;
    bool linkUp = true;
    int polls = 0;

    void SetUp() override {
        IpTest::SetUp();
        CaptureFrames();
        SetField(kIpLinkStateFn, kLinkFn);
        SetField(kIpModeHook, kHookFn);
        SetField(kIpRandMul, 1);
        SetField(kIpRandAdd, 0x11111111);
        Plant32(0x022CC120, 0x0101), Plant32(0x022CC12C, 0x8263), Plant32(0x022CC130, 0x6353);
        Plant32(0x022CC134, 0x0135);
        for (u32 pool : {0x022CC128u, 0x022CC684u}) Plant32(pool, kOwnMac);
        Plant32(0x022CC138, kHostName);
        PlantBytes(kHostName, {'G', 'l', 'o', 'a', 'm', 'r', 'e', 'a', 'c', 'h'});
        Plant32(0x022CC22C, kDiscover), Plant32(0x022CC334, kRequest), Plant32(0x022CC848, kRelease);
        Plant32(kIpEndpointsOwnAddrPool, 0x7F0000FF);
        Plant32(kIpPortLimitPool, 5000);
        Fill(kConn, kIpConnBytes, 0);
        Plant32(kConn + kIcRxCapacity, 384), Plant32(kConn + kIcRxBuffer, kRx);
        Plant32(kConn + kIcTxCapacity, 384), Plant32(kConn + kIcTxBuffer, kTx);
        Plant32(kThread + kThreadSelectedConn, kConn);
        Fake(kLinkFn, [this](u32*) { return linkUp ? 1u : 0u; });
        Spy(kHookFn);
        Fake(SysTickGet_routine.address, [this](u32* r) {
            r[0] = now << 16;
            r[1] = now >> 16;
            fentest::SetsResults(1u << 0 | 1u << 1); // the high word, even when it stays
        });
        Fake(SysThreadYieldRoundRobin_routine.address, [this](u32*) {
            now++;
            polls++;
            if (!replies.empty() && Peek32(kConn + kIcRxCount) == 0) {
                PlantBytes(kRx, replies.front());
                Plant32(kConn + kIcRxCount, static_cast<u32>(replies.front().size()));
                replies.erase(replies.begin());
            }
        });
        Fake(SysThreadSleep_routine.address, [this](u32*) { now++; });
    }
    // The xid the next message will carry: the random step's new high word.
    u32 NextXid() {
        const fen::u64 s = fen::u64{Field(kIpRandState + 4)} << 32 | Field(kIpRandState);
        return static_cast<u32>((s + 0x11111111) >> 32);
    }
    // A reply as a server sends it: BOOTREPLY, the xid, yiaddr, the own
    // hardware address, the cookie and the options.
    Bytes_ Reply(u32 xid, const Bytes_& options, u32 yiaddr = kOffered) {
        Bytes_ m(240, 0);
        m[0] = 2, m[1] = 1, m[2] = 6;
        PutBe32(m, 4, xid);
        PutBe32(m, 16, yiaddr);
        std::copy(kMac, kMac + 6, m.begin() + 28);
        m[236] = 99, m[237] = 130, m[238] = 83, m[239] = 99;
        m.insert(m.end(), options.begin(), options.end());
        return m;
    }
    // What the phases' real callees leave of their own (their tests and the
    // frames read them): the DHCP connection and its buffers, the messages,
    // the random generator, the datagram counter; the link send's failure
    // flag cleared.
    std::vector<fentest::ChangedBytes> ConnectionOwn(fentest::MemoryWatch& watch) {
        return watch.AsLeftWithin({{kConn, kConn + kIpConnBytes},
                                   {kRx, kRx + 384},
                                   {kTx, kTx + 384},
                                   {kDiscover, kDiscover + 300},
                                   {kRequest, kRequest + 300},
                                   {kState + kIpIdent, kState + kIpIdent + 2},
                                   {kState + kIpRandState, kState + kIpRandState + 8}}) +
               std::vector<fentest::ChangedBytes>{fentest::At8(kSendFailed, 0)};
    }
    static Bytes_ Udp(const Bytes_& frame) { return Bytes_(frame.begin() + 42, frame.end()); }
};

TEST_F(DhcpTest, MessagesFollowTheCommonLayoutAndAre300Bytes) {
    SetField(kIpOwnAddr, 0x0A000005);
    SetField(kIpDhcpServer, kServer);
    SetField(kIpRandState + 4, 0x89ABCDEF); // xids that are not 0, each byte different
    struct Case {
        const char* what;
        u32 requested;
        int mode; // -1: DISCOVER
        u32 type;
        Bytes_ own;
    };
    const Case cases[] = {
        {"DISCOVER without a requested address", 0, -1, 1, {}},
        {"DISCOVER asking for one", kOffered, -1, 1, {50, 4, 0xC0, 0xA8, 0x01, 0x42}},
        {"REQUEST while selecting", kOffered, 0, 3, {50, 4, 0xC0, 0xA8, 0x01, 0x42, 54, 4, 0xC0, 0xA8, 0x01, 0x01}},
        {"REQUEST while renewing", kOffered, 1, 3, {}},
        {"REQUEST while rebinding", kOffered, 2, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frames.clear();
        SetField(kIpRequestedAddr, c.requested);
        Call(IpConnReset_routine, {});
        Call(IpConnSetDatagram_routine, {});
        Call(IpConnSetEndpoints_routine, {68, 67, 0xFFFFFFFF});
        const u32 xid = NextXid();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 got = c.mode < 0 ? Call(DhcpSendDiscover_routine, {}).r0
                                   : Call(DhcpSendRequest_routine, {static_cast<u32>(c.mode)}).r0;
        EXPECT_EQ(got, xid);
        ASSERT_EQ(frames.size(), 1u);
        // The message is built in its own buffer and sent from there: not a byte before or past its 300.
        watch.ExpectChangesWithin({{kDiscover - 0x100, kHostName}},
                                  {{c.mode < 0 ? kDiscover : kRequest, Udp(frames[0])}});
        EXPECT_EQ(Be16(frames[0], 34), 68u);
        EXPECT_EQ(Be16(frames[0], 36), 67u);
        const Bytes_ m = Udp(frames[0]);
        ASSERT_EQ(m.size(), 300u);
        EXPECT_EQ(Bytes_(m.begin(), m.begin() + 4), (Bytes_{1, 1, 6, 0}));
        EXPECT_EQ(Be32(m, 4), xid);
        EXPECT_EQ(Be32(m, 12), 0x0A000005u) << "ciaddr";
        EXPECT_EQ(Bytes_(m.begin() + 16, m.begin() + 28), Bytes_(12, 0));
        EXPECT_EQ(Bytes_(m.begin() + 28, m.begin() + 34), Bytes_(kMac, kMac + 6));
        EXPECT_EQ(Bytes_(m.begin() + 34, m.begin() + 236), Bytes_(202, 0));
        Bytes_ common = {99, 130, 83, 99, 53, 1, static_cast<u8>(c.type), 61, 7, 1};
        common.insert(common.end(), kMac, kMac + 6);
        common.insert(common.end(), {12, 10, 'G', 'l', 'o', 'a', 'm', 'r', 'e', 'a', 'c', 'h', 55, 3, 1, 3, 6});
        EXPECT_EQ(Bytes_(m.begin() + 236, m.begin() + 269), common);
        Bytes_ tail = c.own;
        tail.push_back(255);
        tail.resize(300 - 269, 0);
        EXPECT_EQ(Bytes_(m.begin() + 269, m.end()), tail);
    }
    // The release opens its own endpoint (68 to the server's 67), then the connection is no longer owned.
    frames.clear();
    Call(IpConnSetEndpoints_routine, {0x1234, 0x5678, 0x01020304});
    fentest::MemoryWatch watch = WatchMemory();
    Call(DhcpSendRelease_routine, {});
    ASSERT_EQ(frames.size(), 1u);
    watch.ExpectChangesWithin({{kDiscover - 0x100, kHostName}}, {{kRelease, Udp(frames[0])}});
    EXPECT_EQ(Be32(frames[0], 14 + 16), kServer);
    EXPECT_EQ(Be16(frames[0], 34), 68u);
    EXPECT_EQ(Be16(frames[0], 36), 67u);
    EXPECT_EQ(Udp(frames[0])[242], 7);
    EXPECT_EQ(Udp(frames[0]).size(), 300u);
    EXPECT_EQ(Peek32(kConn + kIcOwner), 0u);
}

// Padding with the fill byte up to the minimum, unsigned; a message at or past it is left.
TEST_F(DhcpTest, PaddingReachesTheMinimumOnly) {
    constexpr u32 kBuf = 0x02158800;
    const struct {
        u32 min, length, filled;
    } cases[] = {{300, 297, 3}, {300, 299, 1}, {300, 300, 0}, {300, 301, 0}, {300, 0xFFFFFFF0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        PlantDistinct(kBuf, 8, 0x21);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DhcpPadTo_routine, {0xA5, c.min, kBuf, c.length}).r0, kBuf + c.filled);
        std::vector<fentest::ChangedBytes> rows;
        if (c.filled) rows.push_back({kBuf, Bytes_(c.filled, 0xA5)});
        // An odd fill's halfword tail rewrites the byte behind it as it was.
        if (c.filled % 2) rows.push_back(watch.Kept(kBuf + c.filled, 1));
        watch.ExpectChanges(rows);
    }
}

TEST_F(DhcpTest, RepliesAreCheckedAndTheirOptionsTakenInOrder) {
    const u32 xid = 0x12345678;
    Bytes_ wrongMac = Reply(xid, {53, 1, 2, 255});
    wrongMac[33] ^= 1;
    Bytes_ wrongCookie = Reply(xid, {53, 1, 2, 255});
    wrongCookie[239] = 98;
    Bytes_ notReply = Reply(xid, {53, 1, 2, 255});
    notReply[0] = 1;
    constexpr u32 kCleared = 0xC1EA0000; // stored as 0; a 0 in the table is a field left alone
    struct Case {
        const char* what;
        Bytes_ reply;
        u32 result;
        u32 mask, gateway, dns1, dns2, lease, server, requested, own;
    };
    const Bytes_ all = {1, 4, 255, 255, 255, 0, 3, 4, 192,  168,  1,  1, 6,   8,   8, 8, 8, 8,
                        8, 8, 4,   4,   51,  4, 0, 1, 0x51, 0x80, 54, 4, 192, 168, 1, 1, 0, 0};
    auto with = [&](Bytes_ opts, const Bytes_& more) {
        opts.insert(opts.end(), more.begin(), more.end());
        return opts;
    };
    const Case cases[] = {
        {"an OFFER", Reply(xid, with(all, {53, 1, 2, 255})), 1, kMask, kGateway, 0x08080808, 0x08080404, 86400,
         kServer, kOffered, 0},
        {"an ACK, type first", Reply(xid, with({53, 1, 5}, all)), 2, kMask, kGateway, 0x08080808, 0x08080404, 86400,
         kServer, 0, kOffered},
        {"one name server: the second cleared", Reply(xid, {6, 4, 1, 1, 1, 1, 53, 1, 5, 255}), 2, 0, 0, 0x01010101,
         kCleared, 0, 0, 0, kOffered},
        {"seven bytes of name servers: the second cleared", Reply(xid, {6, 7, 1, 1, 1, 1, 2, 2, 2, 53, 1, 5, 255}), 2,
         0, 0, 0x01010101, kCleared, 0, 0, 0, kOffered},
        {"three name servers: the first two", Reply(xid, {6, 12, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 53, 1, 5, 255}),
         2, 0, 0, 0x01010101, 0x02020202, 0, 0, 0, kOffered},
        {"a NAK: options kept, type ignored", Reply(xid, {53, 1, 6, 3, 4, 10, 0, 0, 1, 255}), 0, 0, 0x0A000001, 0, 0,
         0, 0, 0, 0},
        {"another xid", Reply(xid + 1, with(all, {53, 1, 5})), 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"another hardware address", wrongMac, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"a wrong cookie", wrongCookie, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"not a BOOTREPLY", notReply, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"240 bytes", Reply(xid, {}), 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"241 bytes ending at once", Reply(xid, {255}), 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"nothing read past the end option", Reply(xid, {53, 1, 5, 255, 0, 3, 4, 10, 0, 0, 1}), 2, 0, 0, 0, 0, 0, 0,
         0, kOffered},
        // Option 12 (a host name) is not taken: skipped by its length, the gateway's 4 bytes inside it unread.
        {"another option skipped whole", Reply(xid, {12, 6, 3, 4, 10, 0, 0, 1, 53, 1, 5, 255}), 2, 0, 0, 0, 0, 0, 0,
         0, kOffered},
    };
    // Each field planted apart from every answer: one an option leaves alone
    // keeps its mark, one stored from a neighbour's option shows.
    const u32 fields[] = {kIpNetMask,   kIpGateway,    kIpDnsServer1,    kIpDnsServer2,
                          kIpLeaseTime, kIpDhcpServer, kIpRequestedAddr, kIpOwnAddr};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (u32 i = 0; i < 8; i++) SetField(fields[i], 0x5EED0000 + i);
        Plant32(kConn + kIcRxCount, 0);
        Put8(kConn + kIcState, kIcDatagram);
        replies = {c.reply};
        const u32 start = now;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DhcpParseReply_routine, {xid, 0}).r0, c.result);
        const u32 want[] = {c.mask, c.gateway, c.dns1, c.dns2, c.lease, c.server, c.requested, c.own};
        std::vector<fentest::ChangedBytes> rows;
        for (u32 i = 0; i < 8; i++)
            if (want[i]) rows.push_back(fentest::At32(kState + fields[i], want[i] == kCleared ? 0 : want[i]));
        // Nothing else of the stack's state, nor of the connection's but its count.
        rows.push_back(fentest::At32(kConn + kIcRxCount, 0));
        watch.ExpectChangesWithin({{kState, kState + kIpDhcpConn + kIpConnBytes}}, rows);
        EXPECT_EQ(Peek32(kConn + kIcRxCount), 0u) << "consumed whatever it was";
        if (c.result == 0) {
            EXPECT_EQ(now - start, 15u) << "waited the first attempt's 15 units";
        }
    }
    // A lost link ends the wait at once.
    linkUp = false;
    const u32 start = now;
    EXPECT_EQ(Call(DhcpParseReply_routine, {xid, 3}).r0, 0u);
    EXPECT_EQ(now, start);
}

TEST_F(DhcpTest, PhasesRetryFourTimesWithGrowingWaits) {
    // Nobody answers: four DISCOVERs, after waits of 15, 30, 45 and 60.
    std::vector<u32> sentAt;
    Fake(LinkSend_routine.address, [&](u32* r) {
        sentAt.push_back(now);
        return r[2] + fen::StackArg(0);
    });
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DhcpDiscoverPhase_routine, {}).r0, 0u);
        watch.ExpectChanges(ConnectionOwn(watch));
    }
    ASSERT_EQ(sentAt.size(), 4u);
    EXPECT_EQ(sentAt[1] - sentAt[0], 15u);
    EXPECT_EQ(sentAt[2] - sentAt[1], 30u);
    EXPECT_EQ(sentAt[3] - sentAt[2], 45u);
    EXPECT_EQ(Peek32(kConn + kIcOwner), 0u) << "the connection is given up after the phase";

    // An OFFER to the second DISCOVER ends the phase; an ACK would not.
    CaptureFrames();
    u32 seen = 0;
    Fake(LinkSend_routine.address, [&](u32* r) {
        const Bytes_ m = Bytes(r[3], 300);
        if (++seen == 2) replies = {Reply(Be32(m, 4), {53, 1, 2, 54, 4, 192, 168, 1, 1, 255})};
        if (seen == 1) replies = {Reply(Be32(m, 4), {53, 1, 5, 255})};
        return r[2] + fen::StackArg(0);
    });
    SetField(kIpRequestedAddr, 0xA5A5A5A5), SetField(kIpDhcpServer, 0x5A5A5A5A);
    {
        // The offer's address and server taken, as its options say; the
        // stray ACK's address was taken as it was parsed.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DhcpDiscoverPhase_routine, {}).r0, 1u);
        watch.ExpectChanges(ConnectionOwn(watch) +
                            std::vector<fentest::ChangedBytes>{fentest::At32(kState + kIpOwnAddr, kOffered),
                                                               fentest::At32(kState + kIpRequestedAddr, kOffered),
                                                               fentest::At32(kState + kIpDhcpServer, kServer)});
    }
    EXPECT_EQ(seen, 2u);
}

TEST_F(DhcpTest, TheRequestPhaseSetsTheLeaseTimers) {
    SetField(kIpDhcpServer, kServer);
    struct Case {
        const char* what;
        u32 mode, timer;
        bool acked;
        u32 countdown, timerAfter, result, dst;
        u32 lease = 86400;
    };
    // Past 0x7FFFFFFF the halvings stay unsigned shifts (an infinite lease is all ones).
    const Case cases[] = {
        {"an ACK of an infinite lease", 0, 0, true, 0x7FFFFFFF, 0x1FFFFFFF, 1, 0xFFFFFFFF, 0xFFFFFFFF},
        {"a failed renewal of a long timer", 1, 0x90000000, false, 0x48000000, 0x48000000, 0, kServer},
        {"a failed renewal below a minute of an infinite lease", 1, 100, false, 1, 0x1FFFFFFF, 0, kServer,
         0xFFFFFFFF},
        {"an ACK", 0, 0, true, 43200, 32400, 1, 0xFFFFFFFF},
        {"a failed renewal", 1, 32400, false, 16200, 16200, 0, kServer},
        {"a failed renewal below a minute: rebind next", 1, 100, false, 1, 10800, 0, kServer},
        {"a failed rebinding", 2, 10800, false, 5400, 5400, 0, 0xFFFFFFFF},
        {"a failed rebinding below a minute", 2, 118, false, 1, 59, 0, 0xFFFFFFFF},
        {"a failed rebinding at a minute", 2, 120, false, 60, 60, 0, 0xFFFFFFFF},
        {"a failed first request below a minute", 0, 100, false, 50, 50, 0, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frames.clear();
        SetField(kIpDhcpTimer, c.timer);
        SetField(kIpLeaseTime, c.lease);
        Fake(LinkSend_routine.address, [&](u32* r) {
            frames.push_back(Bytes(r[0], 6));
            const Bytes_ m = Bytes(r[3], 300);
            if (c.acked) replies = {Reply(Be32(m, 4), {53, 1, 5, 255})};
            return r[2] + fen::StackArg(0);
        });
        Fake(ArpLookup_routine.address, [this](u32* r) {
            arpLookups.push_back(r[0]);
            return kPeerMacAt;
        });
        arpLookups.clear();
        Plant32(kCountdown, 0xA5A5A5A5);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DhcpRequestPhase_routine, {kCountdown, c.mode}).r0, c.result);
        watch.ExpectChanges(ConnectionOwn(watch) +
                            std::vector<fentest::ChangedBytes>{fentest::At32(kCountdown, c.countdown),
                                                               fentest::At32(kState + kIpDhcpTimer, c.timerAfter)} +
                            (c.acked
                                 ? std::vector<fentest::ChangedBytes>{fentest::At32(kState + kIpOwnAddr, kOffered)}
                                 : std::vector<fentest::ChangedBytes>{}));
        EXPECT_EQ(frames.size(), c.acked ? 1u : 4u);
        EXPECT_EQ(arpLookups.front(), c.dst == 0xFFFFFFFF ? 0xFFFFFFFFu : kServer);
    }
}

TEST_F(DhcpTest, TheAddressCheckWatchesForAConflict) {
    // What the address release clears on a conflict.
    Plant32(kArpCachePoolClear, 0x02153000);
    Plant32(0x022C8230, kInfo);
    Plant32(kReasmSlotsPoolClear, 0x02153100);
    Fill(0x02153000, 0x300, 0);
    Plant32(0x022D2C68, 0x02200300), Plant32(0x022D2C6C, 0x02153300);
    Spy(0x02200300); // the table clear: (table, 0, its 368 bytes)
    struct Case {
        const char* what;
        u32 own;
        bool conflict;
        u32 arps;
    };
    for (const Case& c : {Case{"no address: only the report", 0, false, 0}, Case{"no conflict", kOwn, false, 2},
                          Case{"a conflict", kOwn, true, 2}}) {
        SCOPED_TRACE(c.what);
        frames.clear(), fentest::callLog.calls.clear();
        SetField(kIpOwnAddr, c.own);
        Put8(kState + kIpAddrConflict, c.conflict ? 1 : 0);
        SetField(kIpConfigStatus, 0);
        const u32 start = now;
        fentest::MemoryWatch watch = WatchMemory();
        Call(IpAddrConfirm_routine, {});
        // The requests' sends clear the link's failure flag; a conflict's
        // release clears what its own test lists, the address and the status
        // exact here.
        std::vector<fentest::ChangedBytes> rows;
        if (c.conflict)
            rows = watch.AsLeftWithin({{kState, kState + 0x200}, {0x02153000, 0x02153300}}) +
                   std::vector<fentest::ChangedBytes>{fentest::At32(kState + kIpOwnAddr, 0),
                                                      fentest::At32(kState + kIpConfigStatus, 4)};
        if (c.own) rows.push_back(fentest::At8(kSendFailed, 0));
        watch.ExpectChanges(rows);
        EXPECT_EQ(CallsTo(kHookFn).size(), 1u) << "the configuration is reported finished";
        ExpectCallsTo(kHookFn, {{}}); // once, taking nothing
        if (c.conflict)
            ExpectCallsTo(0x02200300, {{0x02153300, 0, 368}});
        else
            EXPECT_TRUE(CallsTo(0x02200300).empty());
        ASSERT_EQ(frames.size(), c.arps);
        for (const Bytes_& fr : frames) {
            EXPECT_EQ(Be16(fr, 12), 0x0806u);
            EXPECT_EQ(Be32(fr, 38), kOwn);
        }
        EXPECT_EQ(Field(kIpOwnAddr), c.conflict ? 0u : c.own);
        EXPECT_EQ(Field(kIpConfigStatus), c.conflict ? 4u : 0u);
        if (c.own && !c.conflict) {
            EXPECT_EQ(now - start, 1u + 23u);
        }
        // The pause between the requests, then one per unit watched: (100) each.
        const size_t sleeps = c.own == 0 ? 0 : c.conflict ? 1 : 1 + 23;
        ExpectCallsTo(SysThreadSleep_routine, std::vector<fentest::ArgList>(sleeps, {100}));
    }
}

} // namespace
} // namespace ip_dhcp_test
