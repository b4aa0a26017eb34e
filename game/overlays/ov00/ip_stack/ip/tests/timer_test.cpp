// The timer thread pass by pass: its SysThreadSleep(1000) double advances
// time by 8 units (one second) and runs the test's script for the next pass,
// and the stop request ends the thread. Connection, ARP and reassembly
// records are planted; what leaves is seen at the link.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <utility>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/ip/tests/ip_fixture.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"
#include "game/overlays/ov00/tests/last_stores.h"

namespace ip_timer_test {
namespace {
using namespace iptest;

class IpTimerTest : public IpTest {
protected:
    static constexpr u32 kConn = kState + kIpDhcpConn, kRx = 0x02150000, kTx = 0x02150400, kCache = 0x02151000,
                         kSlots = 0x02151100, kSslCache = 0x02151300, kLinkFn = 0x02200100, kHookFn = 0x02200200,
                         kFreeFn = 0x02200300, kSecondFn = 0x02200400, kThread2 = 0x02152000, kConn2 = 0x02152100,
                         kSession = 0x02153000, kOwner2 = 0x02154000;
    static constexpr u32 kArpMaxAge = 0x0140, kSslMaxAge = 1000;
    std::function<void(int)> beforePass; // runs in the sleep that precedes pass n (1, 2, ...)
    int passes = 0, stopAfter = 1;
    u32 now = 0x17FF0; // a tick high word of 1, and a low word that soon passes bit 31
    bool linkUp = true;
    std::vector<u32> wakes, frees;

    void SetUp() override {
        IpTest::SetUp();
        CaptureFrames();
        SetField(kIpLinkStateFn, kLinkFn);
        SetField(kIpModeHook, kHookFn);
        SetField(kIpBufFreeFn, kFreeFn);
        SetField(kIpConfigFlags, 1); // fixed address unless a test says otherwise
        Plant32(0x022CBF98, kRx), Plant32(0x022CBF9C, kTx);
        Plant32(0x022CBFA0, kCache), Plant32(0x022CBFA4, kArpMaxAge), Plant32(0x022CBFA8, kInfo);
        Plant32(0x022CBFAC, kSlots);
        Plant32(0x022D2C48, kSslCache), Plant32(0x022D2C4C, kSslMaxAge), Plant32(0x022D2C50, kInfo);
        Fill(kCache, 0x400, 0);
        Fill(kThread2, 0x200, 0);
        Fill(kSession, 0x500, 0);
        Fill(kSslCache, kSslSessionEntries * kSslSessionEntryBytes, 0);
        Fill(kConn, kIpConnBytes, 0x5A);
        Fake(kLinkFn, [this](u32*) { return linkUp ? 1u : 0u; });
        Spy(kHookFn);
        Spy(kSecondFn);
        Fake(kFreeFn, [this](u32* r) { frees.push_back(r[0]); });
        Fake(SysThreadWakeupDirect_routine.address, [this](u32* r) { wakes.push_back(r[0]); });
        Fake(SysTickGet_routine.address, [this](u32* r) {
            r[0] = now << 16;
            r[1] = now >> 16;
            fentest::SetsResults(1u << 0 | 1u << 1); // the high word, even when it stays
        });
        Fake(SysThreadYieldRoundRobin_routine.address, [this](u32*) { now++; });
        Fake(SysThreadSleep_routine.address, [this](u32* r) {
            if (r[0] != 1000) {
                now++;
                return;
            }
            now += 8;
            passes++;
            if (passes > stopAfter)
                SetField(kIpTimerStop, 0x01000000); // the whole word counts: its low byte and halfword are 0
            else if (beforePass)
                beforePass(passes);
        });
    }
    void Run(int n) {
        stopAfter = n;
        passes = 0;
        Call(IpTimerThread_routine, {});
    }
    // A second thread's selected connection.
    void Conn2(u32 state, u32 waitReason, u32 age) {
        Plant32(kThread + kThreadNext, kThread2);
        Plant32(kThread2 + kThreadSelectedConn, kConn2);
        Fill(kConn2, kIpConnBytes, 0);
        Plant32(kConn2 + kIcOwner, kOwner2);
        Put8(kConn2 + kIcState, state);
        Plant32(kConn2 + kIcWaitReason, waitReason);
        Plant32(kConn2 + kIcOpenStamp, now + 8 - age); // as the next pass sees it
        Put16(kConn2 + kIcRemotePort, 0), Put16(kConn2 + kIcRemotePortSet, 8080);
        Plant32(kConn2 + kIcRemoteAddr, 0x01020304), Plant32(kConn2 + kIcRemoteAddrSet, 0);
    }
};

TEST_F(IpTimerTest, TheThreadSetsUpItsConnectionAndConfirmsAFixedAddressOnce) {
    SetField(kIpTimerStop, 0x01010101); // a narrow clear shows
    beforePass = [&](int n) {
        if (n != 1) return;
        EXPECT_EQ(Field(kIpTimerStop), 0u) << "cleared at start";
        EXPECT_EQ(Field(kIpConfigStatus), 1u);
        EXPECT_EQ(Peek32(kThread + kThreadSelectedConn), kConn);
        EXPECT_EQ(Peek32(kConn + kIcRxCapacity), 384u);
        EXPECT_EQ(Peek32(kConn + kIcRxBuffer), kRx);
        EXPECT_EQ(Peek32(kConn + kIcTxCapacity), 384u);
        EXPECT_EQ(Peek32(kConn + kIcTxBuffer), kTx);
        EXPECT_EQ(Peek32(kConn + kIcOwner), 0u) << "the rest cleared";
        EXPECT_EQ(Peek8(kConn + kIcState), 0u);
    };
    fentest::MemoryWatch watch = WatchMemory();
    Run(4);
    // The connection cleared to its last byte but for its buffers; selected, then deselected at the end.
    std::vector<u8> conn(kIpConnBytes, 0);
    for (auto [field, value] :
         {std::pair{kIcRxCapacity, 384u}, {kIcRxBuffer, kRx}, {kIcTxCapacity, 384u}, {kIcTxBuffer, kTx}})
        for (u32 i = 0; i < 4; i++) conn[field + i] = static_cast<u8>(value >> 8 * i);
    watch.ExpectChanges({{kConn, conn},
                         fentest::At32(kState + kIpConfigStatus, 1),
                         fentest::At32(kState + kIpTimerStop, 0x01000000),
                         fentest::At32(kThread + kThreadSelectedConn, 0)});
    // Over the clear, only the widths tell the capacities and the status stored as halfwords.
    ov00test::ExpectLastStoresFit(
        watch, {{kConn + kIcRxCapacity, 4}, {kConn + kIcTxCapacity, 4}, {kState + kIpConfigStatus, 4}});
    EXPECT_EQ(passes, 5) << "four passes, then the stop seen after the fifth sleep";
    EXPECT_EQ(CallsTo(kHookFn).size(), 1u) << "IpAddrConfirm once";
    EXPECT_TRUE(frames.empty()) << "no release with a fixed address";
    EXPECT_EQ(Peek32(kThread + kThreadSelectedConn), 0u) << "deselected at the end";
}

TEST_F(IpTimerTest, ALostLinkDropsTheAddressAndConfirmsItAgainWhenBack) {
    SetField(kIpOwnAddr, kOwn);
    beforePass = [&](int n) { linkUp = n != 2; };
    Plant32(0x022C8230, kInfo), Plant32(kReasmSlotsPoolClear, kSlots), Plant32(kArpCachePoolClear, kCache);
    Plant32(0x022D2C68, 0x02200500);
    Spy(0x02200500);
    Run(3);
    EXPECT_EQ(Field(kIpOwnAddr), 0u);
    EXPECT_EQ(Field(kIpConfigStatus), 1u) << "IpAddrClear(1)";
    EXPECT_EQ(CallsTo(kHookFn).size(), 2u) << "confirmed at pass 1 and again at pass 3";
}

TEST_F(IpTimerTest, ArpEntriesAgeByTheir16BitStamps) {
    const u32 next = (now + 8) & 0xFFFF;
    struct Entry {
        u32 addr, stamp;
        bool kept;
    };
    const Entry entries[] = {
        {0x0A000001, next - kArpMaxAge, true},
        {0x0A020000, next - kArpMaxAge - 1, false}, // an address whose low halfword is 0 is in use
        {0x0A000003, next - 0x8000, true},          // a negative 16-bit age
        {0x0A000004, next + 5, true},
        {0, next - 0x1000, true},
        {0x0A000006, next, true},
        {0x0A000007, next - 1, true},
        {0x0A000008, next - 0x1000, false}, // the last entry
        {0x0A000009, next - 0x1000, true},  // past the cache: not an entry
    };
    // MACs and stamps distinct: only an address word is cleared.
    PlantDistinct(kCache, 9 * kArpEntrySize, 3);
    for (u32 i = 0; i < 9; i++) {
        Plant32(kCache + kArpEntrySize * i, entries[i].addr);
        Put16(kCache + kArpEntrySize * i + kArpEntryStamp, entries[i].stamp);
    }
    fentest::MemoryWatch watch = WatchMemory();
    Run(1);
    std::vector<fentest::ChangedBytes> dropped;
    for (u32 i = 0; i < 9; i++)
        if (!entries[i].kept) dropped.push_back(fentest::ZerosAt(kCache + kArpEntrySize * i, 4));
    watch.ExpectChangesWithin({{kCache, kCache + 0x100}}, dropped);
}

TEST_F(IpTimerTest, TheGatewayIsAskedForAtOnceThenEvery105Passes) {
    std::vector<int> asked;
    Fake(LinkSend_routine.address, [&](u32* r) {
        if (Be16(Bytes(r[1] + 6, 2), 0) == 0x0806) asked.push_back(passes);
        return r[2] + fen::StackArg(0);
    });
    beforePass = [&](int n) { SetField(kIpGateway, n >= 3 ? kGateway : 0); };
    Run(3 + 105 + 1);
    EXPECT_EQ(asked, (std::vector<int>{3, 3 + 105}));
}

TEST_F(IpTimerTest, HalfOpenConnectionsTimeOutAndPointlessWaitsAreWoken) {
    struct Case {
        const char* what;
        u32 state, reason, age;
        u32 wantState, wantReason;
        bool woken, restored;
    };
    const Case cases[] = {
        {"SYN received for 40 units: listening again", kIcSynReceived, 0, 40, kIcListen, 0, false, true},
        {"SYN received for 39 units", kIcSynReceived, 0, 39, kIcSynReceived, 0, false, false},
        {"SYN received, stamped ahead of the clock", kIcSynReceived, 0, static_cast<u32>(-5), kIcSynReceived, 0,
         false, false},
        {"SYN sent, the opener waiting", kIcSynSent, kIcWaitOpen, 40, kIcClosed, 0, true, false},
        {"SYN sent, nobody waiting for the open", kIcSynSent, kIcWaitData, 40, kIcSynSent, kIcWaitData, false, false},
        {"SYN sent in time, a data wait is woken", kIcSynSent, kIcWaitData, 39, kIcSynSent, 0, true, false},
        {"a data wait on a finished connection", kIcFinAnswered, kIcWaitData, 0, kIcFinAnswered, 0, true, false},
        {"a data wait while established", kIcEstablished, kIcWaitData, 1000, kIcEstablished, kIcWaitData, false,
         false},
        {"a datagram wait", kIcDatagram, kIcWaitDatagram, 1000, kIcDatagram, kIcWaitDatagram, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wakes.clear();
        Conn2(c.state, c.reason, c.age);
        PlantDistinct(kConn2 + kIcRcvNext, kIpConnBytes - kIcRcvNext, 5);
        Plant32(kConn2 + kIcRemoteAddrSet, 0x0A0B0C0D);
        fentest::MemoryWatch watch = WatchMemory();
        Run(1);
        std::vector<fentest::ChangedBytes> rows;
        if (c.wantState != c.state) rows.push_back(fentest::At8(kConn2 + kIcState, c.wantState));
        if (c.wantReason != c.reason) rows.push_back(fentest::At32(kConn2 + kIcWaitReason, c.wantReason));
        if (c.restored) {
            rows.push_back(fentest::At16(kConn2 + kIcRemotePort, 8080));
            rows.push_back(fentest::At32(kConn2 + kIcRemoteAddr, 0x0A0B0C0D));
        }
        watch.ExpectChangesWithin({{kConn2, kConn2 + kIpConnBytes}}, rows);
        ExpectConnFieldWidths(watch, kConn2);
        EXPECT_EQ(wakes, c.woken ? std::vector<u32>{kOwner2} : std::vector<u32>{});
    }
    // An ownerless record is passed over.
    wakes.clear();
    Conn2(kIcFinAnswered, kIcWaitData, 0);
    Plant32(kConn2 + kIcOwner, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Run(1);
    watch.ExpectChangesWithin({{kConn2, kConn2 + kIpConnBytes}}, {});
    ExpectConnFieldWidths(watch, kConn2);
    EXPECT_TRUE(wakes.empty());
}

TEST_F(IpTimerTest, StaleReassemblyBuffersAndSslStatesAreDropped) {
    const u32 next = now + 8;
    const auto slot = [](u32 i) { return kSlots + kReasmSlotBytes * i; };
    const auto entry = [](u32 i) { return kSslCache + kSslSessionEntryBytes * i; };
    PlantDistinct(kSlots, kReasmSlotBytes * 9, 6);
    for (u32 i = 0; i < 9; i++) Put16(slot(i) + kRsCount, 0);
    // The last slot 240 units old, slot 0 one less; one past the slots, stale, is not a slot; slot 3's
    // stamp is ahead of the clock (a negative age).
    for (auto [i, count, age, buffer] : {std::tuple{7u, 0x101u, 240u, 0x02160000u},
                                         {0u, 2u, 239u, 0x02170000u},
                                         {8u, 1u, 1000u, 0x02180000u},
                                         {3u, 1u, static_cast<u32>(-5), 0x02190000u}}) {
        Put16(slot(i) + kRsCount, count), Plant32(slot(i) + kRsStamp, next - age);
        Plant32(slot(i) + kRsBuffer, buffer);
    }
    // The SSL cache: the last entry too old, the first not, and one past the cache.
    // Distinct bytes beside each in-use byte; entry 2 unused, though stale.
    PlantDistinct(kSslCache, kSslSessionEntryBytes * 5, 7);
    for (u32 i = 0; i < 5; i++) Put8(entry(i) + kSscInUse, 0);
    Plant32(entry(2) + kSscTime, next - kSslMaxAge - 1);
    Put8(entry(3) + kSscInUse, 1), Plant32(entry(3) + kSscTime, next - kSslMaxAge - 1);
    Put8(entry(0) + kSscInUse, 1), Plant32(entry(0) + kSscTime, next - kSslMaxAge);
    Put8(entry(4) + kSscInUse, 1), Plant32(entry(4) + kSscTime, next - kSslMaxAge - 1);
    Put8(entry(1) + kSscInUse, 1), Plant32(entry(1) + kSscTime, next + 5); // stamped ahead of the clock
    // A handshake stalled for 240 units while its owner waits for data.
    Conn2(kIcEstablished, kIcWaitData, 240);
    Put8(kConn2 + kIcSsl, 1);
    Plant32(kConn2 + kIcSslSession, kSession);
    Put8(kSession + 0x455, 7);
    SetField(kIpSecondHook, kSecondFn);
    fentest::MemoryWatch watch = WatchMemory();
    Run(1);
    watch.ExpectChangesWithin({{kSlots, slot(9)}, {kSslCache, entry(5)}, {kConn2, kConn2 + kIpConnBytes}},
                              {fentest::At16(slot(7) + kRsCount, 0), fentest::At8(entry(3) + kSscInUse, 0),
                               fentest::At8(kConn2 + kIcState, kIcClosed), fentest::At32(kConn2 + kIcWaitReason, 0)});
    ExpectConnFieldWidths(watch, kConn2);
    EXPECT_EQ(frees, std::vector<u32>{0x02160000});
    EXPECT_EQ(wakes, std::vector<u32>{kOwner2});
    ExpectCallsTo(kSecondFn, {{kSecondFn}});
    // A completed handshake is left alone, and so is a stalled one 239 units old.
    wakes.clear();
    for (auto [age, phase] : {std::pair<u32, u8>{240, 8}, {239, 7}, {static_cast<u32>(-5), 7}}) {
        SCOPED_TRACE(age);
        Conn2(kIcEstablished, kIcWaitData, age);
        Put8(kConn2 + kIcSsl, 1);
        Plant32(kConn2 + kIcSslSession, kSession);
        Put8(kSession + 0x455, phase);
        Run(1);
        EXPECT_EQ(Peek8(kConn2 + kIcState), kIcEstablished);
        EXPECT_TRUE(wakes.empty());
    }
}

// The two DHCP phases doubled by what they return and the countdown they leave: a rebinding that
// leaves more than 2^16 seconds would otherwise need half a million passes of a real lease.
TEST_F(IpTimerTest, TheCountdownIsAWholeWordThroughRebindingAndALinkLoss) {
    SetField(kIpConfigFlags, 0);
    SetField(kIpConfigStatus, 0x01010101); // a narrow store shows
    Plant32(0x022C8230, kInfo), Plant32(kReasmSlotsPoolClear, kSlots), Plant32(kArpCachePoolClear, kCache);
    Plant32(0x022D2C68, 0x02200500);
    Spy(0x02200500);
    OverlayThrough(0, IpAddrClear_routine.address, &IpAddrClear);
    struct Phase {
        u32 result, countdown;
    };
    // Passes 1-3: bound, a failed renewal (rebinding next), a failed rebinding that leaves 0x10002 s
    // (a lease of 0x100020 s): not below a minute. Pass 4 loses the link. Passes 5-7: bound again, a
    // failed renewal and a failed rebinding under a minute; pass 8's discovery fails.
    std::deque<u32> discoveries = {1, 1, 0};
    std::vector<Phase> requests = {{1, 1}, {0, 1}, {0, 0x10002}, {1, 1}, {0, 1}, {0, 59}};
    u32 countdown = 0;
    Fake(DhcpDiscoverPhase_routine.address, [&](u32*) { return fentest::PopFront(discoveries, 0u); });
    Fake(DhcpRequestPhase_routine.address, [&](u32* r) -> u32 {
        Phase p{0, 1};
        if (!requests.empty()) p = requests.front(), requests.erase(requests.begin());
        countdown = r[0];
        Plant32(r[0], p.countdown);
        return p.result;
    });
    beforePass = [&](int n) { linkUp = n != 4; };
    fentest::MemoryWatch watch = WatchMemory();
    Run(8);
    ExpectCallsTo(DhcpDiscoverPhase_routine.address, {{}, {}, {}});
    ExpectCallsTo(DhcpRequestPhase_routine.address,
                  {{countdown, 0}, {countdown, 1}, {countdown, 2}, {countdown, 0}, {countdown, 1}, {countdown, 2}});
    ExpectCallsTo(IpAddrClear_routine.address, {{1}, {3}});
    // The status and the countdown are words, whatever is stored in them.
    std::vector<u32> statuses;
    for (const fentest::BusStore& s : watch.Stores()) {
        if (s.address == kState + kIpConfigStatus) {
            statuses.push_back(s.value);
            EXPECT_EQ(s.width, 4u) << "a status store of " << s.value;
        }
    }
    EXPECT_EQ(statuses.at(1), 2u) << "the first discovery's, after the start's 1";
    for (const fentest::BusStore& s : watch.StackStores()) {
        if (s.address == countdown) {
            EXPECT_EQ(s.width, 4u) << "a countdown store of " << s.value;
        }
    }
}

TEST_F(IpTimerTest, InDhcpModeAFailedDiscoveryGivesUpAndAStopReleasesALease) {
    SetField(kIpConfigFlags, 0);
    Plant32(0x022CC22C, 0x02158000), Plant32(0x022CC334, 0x02158200), Plant32(0x022CC848, 0x02158400);
    for (u32 pool : {0x022CC128u, 0x022CC684u}) Plant32(pool, kOwnMac);
    Plant32(0x022CC138, kOwnMac);
    Plant32(kIpEndpointsOwnAddrPool, 0x7F0000FF);
    Plant32(kIpPortLimitPool, 5000);
    // Nobody answers: four DISCOVERs, the report, then nothing more.
    Run(3);
    EXPECT_EQ(frames.size(), 4u);
    for (const Bytes_& fr : frames) EXPECT_EQ(fr[42 + 242], 1) << "DISCOVER";
    EXPECT_EQ(Field(kIpConfigStatus), 2u) << "the first discovery began";
    EXPECT_EQ(CallsTo(kHookFn).size(), 1u);
    // Stopped before any pass: state 0 is not given up, so a RELEASE goes out
    // to the server.
    frames.clear();
    SetField(kIpDhcpServer, kGateway);
    Run(0);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][42 + 242], 7);
    EXPECT_EQ(Be32(frames[0], 14 + 16), kGateway);
}

// DHCP mode against a server that offers 192.168.1.66 and acknowledges every REQUEST but the ones
// listed (by their order, from 0) with a 100-second lease: each renewal leaves a countdown of 50,
// under a minute. The IPv4 destination of each REQUEST, over `n` passes.
class IpTimerDhcpTest : public IpTimerTest {
protected:
    std::vector<std::pair<int, u32>> kinds; // the pass and message type of every DHCP message sent
    std::vector<u32> RequestTargets(int n, const std::set<size_t>& silent) {
        SetField(kIpConfigFlags, 0);
        SetField(kIpRandMul, 1), SetField(kIpRandAdd, 0x11111111);
        Plant32(0x022CC120, 0x0101), Plant32(0x022CC12C, 0x8263), Plant32(0x022CC130, 0x6353);
        Plant32(0x022CC134, 0x0135);
        Plant32(0x022CC22C, 0x02158000), Plant32(0x022CC334, 0x02158200), Plant32(0x022CC848, 0x02158400);
        for (u32 pool : {0x022CC128u, 0x022CC684u}) Plant32(pool, kOwnMac);
        Plant32(0x022CC138, kOwnMac);
        Plant32(kIpEndpointsOwnAddrPool, 0x7F0000FF);
        Plant32(kIpPortLimitPool, 5000);
        std::vector<Bytes_> replies;
        std::vector<u32> requestTargets;
        Fake(LinkSend_routine.address, [&](u32* r) {
            Bytes_ frame = Bytes(r[0], 6);
            const Bytes_ body = Bytes(r[1], r[2]), second = Bytes(r[3], fen::StackArg(0));
            frame.insert(frame.end(), body.begin(), body.end());
            frame.insert(frame.end(), second.begin(), second.end());
            const Bytes_ m(frame.begin() + 42, frame.end());
            Bytes_ reply(240, 0);
            reply[0] = 2, reply[1] = 1, reply[2] = 6;
            PutBe32(reply, 4, Be32(m, 4));
            PutBe32(reply, 16, 0xC0A80142);
            std::copy(kMac, kMac + 6, reply.begin() + 28);
            reply[236] = 99, reply[237] = 130, reply[238] = 83, reply[239] = 99;
            const bool discover = m[242] == 1;
            kinds.push_back({passes, m[242]});
            if (m[242] == 3) {
                requestTargets.push_back(Be32(frame, 14 + 16));
                if (silent.count(requestTargets.size() - 1) != 0) return r[2] + fen::StackArg(0);
            }
            const Bytes_ options = {53,  1,  static_cast<u8>(discover ? 2 : 5), 54, 4, 192, 168, 1, 1, 51, 4, 0, 0, 0,
                                    100, 255};
            reply.insert(reply.end(), options.begin(), options.end());
            replies.push_back(reply);
            return r[2] + fen::StackArg(0);
        });
        Fake(SysThreadYieldRoundRobin_routine.address, [&](u32*) {
            now++;
            if (!replies.empty() && Peek32(kConn + kIcRxCount) == 0) {
                PlantBytes(kRx, replies.front());
                Plant32(kConn + kIcRxCount, static_cast<u32>(replies.front().size()));
                replies.erase(replies.begin());
            }
        });
        Run(n);
        return requestTargets;
    }
};

TEST_F(IpTimerDhcpTest, AnAcknowledgedRenewalStaysBoundWhateverItsCountdown) {
    constexpr u32 kServer = 0xC0A80101;
    // Bound at pass 1, renewals at passes 51 and 101.
    EXPECT_EQ(RequestTargets(110, {}), (std::vector<u32>{0xFFFFFFFF, kServer, kServer}))
        << "selecting: broadcast; renewing: to the server; still bound: renewing again, not rebinding";
}

TEST_F(IpTimerDhcpTest, AnUnansweredRenewalRebindsByBroadcast) {
    constexpr u32 kServer = 0xC0A80101;
    // Four renewal attempts go unanswered at pass 51; the rebinding REQUEST at the next pass is broadcast.
    EXPECT_EQ(RequestTargets(60, {1, 2, 3, 4}),
              (std::vector<u32>{0xFFFFFFFF, kServer, kServer, kServer, kServer, 0xFFFFFFFF}));
}

TEST_F(IpTimerDhcpTest, AnUnansweredRebindingDropsTheAddressAndDiscoversAgain) {
    constexpr u32 kServer = 0xC0A80101, kAll = 0xFFFFFFFF;
    // The address clear's records: the thread list, the reassembly slots, the ARP cache, the SSL hook.
    Plant32(0x022C8230, kInfo), Plant32(kReasmSlotsPoolClear, kSlots), Plant32(kArpCachePoolClear, kCache);
    Plant32(0x022D2C68, 0x02200500);
    Spy(0x02200500);
    const std::vector<u32> targets = RequestTargets(60, {1, 2, 3, 4, 5, 6, 7, 8});
    // Renewing at pass 51 and rebinding at 52 go unanswered: the address is dropped and the very
    // next pass discovers again (selecting by broadcast); the stop releases the new lease.
    EXPECT_EQ(targets, (std::vector<u32>{kAll, kServer, kServer, kServer, kServer, kAll, kAll, kAll, kAll, kAll}));
    EXPECT_EQ(kinds, (std::vector<std::pair<int, u32>>{{1, 1},
                                                       {1, 3},
                                                       {51, 3},
                                                       {51, 3},
                                                       {51, 3},
                                                       {51, 3},
                                                       {52, 3},
                                                       {52, 3},
                                                       {52, 3},
                                                       {52, 3},
                                                       {53, 1},
                                                       {53, 3},
                                                       {61, 7}}));
}

} // namespace
} // namespace ip_timer_test
