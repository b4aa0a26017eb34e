// The entry's tick and the walk step over it, the removal of closed entries
// nothing holds, an entry's storage, and the manager's shut-down after a
// fatal socket error.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_ip_fixture.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"

namespace peerlink_timers_test {
namespace {
using namespace peerlink_test;

// On the real socket layer: the resend between keep-alive and acknowledgement
// reaches the link, and the shut-down closes the manager's socket. The time-out
// and keep-alive checks and the acknowledgement's send are not translated.
class PeerTimersIpTest : public PeerIpTest {
protected:
    static constexpr u32 kElement = kData + 0x900, kTime = kData + 0x904, kItemGuard = kData + 0x908;
    // Guest routines the tests play: the session layer's entry release and
    // the manager's event routine.
    static constexpr u32 kItemVisit = 0x021C2100, kManagerEventCb = 0x021C2110;

    void SetUp() override {
        PeerIpTest::SetUp();
        Wr(kSvcrItemReleaseGuardPool, kItemGuard);
        Wr(kItemGuard, 0);
        Wr(kSvcrItemReleaseRoutinePool, kItemVisit);
        Fake(kItemVisit, [this](u32* r) { itemVisits.push_back(Rd(r[0])); });
        Fake(kManagerEventCb, [this](u32* r) {
            managerEvents.push_back(r[0]);
            if (releaseInCallback) Wr(kManager + kUpPeerMgrReleasePending, 1);
        });
        Fake(UpPeerCheckTimeout_routine.address, [this](u32*) { return timeoutResult; });
        Fake(UpPeerKeepAliveDue_routine.address, [this](u32*) { return keepAliveResult; });
        // A sent acknowledgement clears the entry's pending one.
        Fake(UpPeerSendAck_routine.address, [this](u32* r) {
            if (ackResult != 0) Wr(r[0] + kUpPeerEntryAckPending, 0);
            return ackResult;
        });
    }
    std::vector<u32> Ran() {
        std::vector<u32> out;
        for (u32 a : CallOrder()) {
            if (a == UpPeerCheckTimeout_routine.address || a == UpPeerKeepAliveDue_routine.address ||
                a == UpPeerSendAck_routine.address) {
                out.push_back(a);
            }
        }
        return out;
    }
    u32 Lookup(u32 address, u32 port) { return Call(UpPeerLookup_routine.address, {kManager, address, port}); }
    u32 timeoutResult = 1, keepAliveResult = 1, ackResult = 1;
    std::vector<u32> itemVisits, managerEvents;
    bool releaseInCallback = false;
};

TEST_F(PeerTimersIpTest, TheTickRunsItsChecksInOrderUntilOneStops) {
    constexpr u32 kNow = 100000;
    const u32 check = UpPeerCheckTimeout_routine.address, keep = UpPeerKeepAliveDue_routine.address,
              ack = UpPeerSendAck_routine.address;
    struct Case {
        u32 timeout, keepAlive, ackSent, result;
        std::vector<u32> ran;
        u32 resendAge = 2000, ackAge = 200; // how long the message and the acknowledgement wait by now
    };
    const Case cases[] = {
        {1, 1, 1, 1, {check, keep, ack}},
        {1, 1, 0, 0, {check, keep, ack}},
        {1, 0, 1, 0, {check, keep}},
        {0, 1, 1, 0, {check}},
        // Both just not due yet at the tick's time (the checks are handed that time, not a later one).
        {1, 1, 1, 1, {check, keep}, kUpPeerResendMs, kUpPeerAckDelayMs},
    };
    bool ran = false;
    Start([&] {
        StartManager(kUpPeerModePlain);
        u32 port = 1;
        for (const Case& c : cases) {
            fentest::callLog.calls.clear();
            const u32 e = NewEntry(kUpPeerStateConnected, kPeerAddress, port++);
            PlantPending(e, 4, Plain(4, 0, 0xA4), kNow - c.resendAge);
            Wr(e + kUpPeerEntryAckPending, 1);
            Wr(e + kUpPeerEntryAckSince, kNow - c.ackAge);
            timeoutResult = c.timeout, keepAliveResult = c.keepAlive, ackResult = c.ackSent;
            ms = kNow;
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(UpPeerEntryTick_routine.address, {e, kNow}), c.result);
            // A check that stops leaves everything; past the resend (the link's
            // own effect, seen below) the entry's send stamp, and the sent
            // acknowledgement clears its flag.
            if (c.timeout == 0 || c.keepAlive == 0 || c.resendAge == kUpPeerResendMs) {
                watch.ExpectUnchanged();
            } else {
                std::vector<fentest::ChangedBytes> rows{fentest::At32(e + kUpPeerEntryLastSend, kNow)};
                if (c.ackSent != 0) rows.push_back(fentest::At32(e + kUpPeerEntryAckPending, 0));
                watch.ExpectChangesWithin({{e, e + kUpPeerEntryBytes}}, rows);
            }
            EXPECT_EQ(Ran(), c.ran);
            ExpectCallsTo(check, {{e, kNow}});
            ExpectCallsTo(keep, c.timeout != 0 ? std::vector<std::vector<u32>>{{e, kNow}}
                                               : std::vector<std::vector<u32>>{});
            ExpectCallsTo(ack,
                          c.ran.size() == 3 ? std::vector<std::vector<u32>>{{e}} : std::vector<std::vector<u32>>{});
        }
        ran = true;
    });
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ran);
    // The resend runs between keep-alive and acknowledgement: only the
    // entries of the first two cases (ports 1 and 2) got theirs out.
    const std::vector<Wire> wire = Wires();
    ASSERT_EQ(wire.size(), 2u);
    for (u8 i = 0; i < 2; i++) {
        EXPECT_EQ(wire[i].to, (std::vector<u8>{8, 2, 0, static_cast<u8>(i + 1), 10, 0, 0, 5}));
        ASSERT_EQ(wire[i].bytes.size(), 8u);
        EXPECT_EQ(wire[i].bytes[4], 4u) << "the pending message's sequence";
        EXPECT_EQ(wire[i].bytes[7], 0xA4u);
    }
}

TEST_F(PeerTimersIpTest, TheWalkTicksLiveEntriesAndRemovesClosedOnesNothingHolds) {
    struct Case {
        u32 state, hold, depth;
        bool ticked, removed;
        u32 result;
    };
    const Case cases[] = {
        {kUpPeerStateConnected, 0, 0, true, false, 1},
        {kUpPeerStateClosed, 0, 0, false, true, 1},
        // A hold or depth set only in its upper bytes holds the entry.
        {kUpPeerStateClosed, 0x00010000, 0, false, false, 1},
        {kUpPeerStateClosed, 0, 0x01000000, false, false, 1},
    };
    bool ran = false;
    Start([&] {
        StartManager(kUpPeerModePlain);
        u32 port = 1;
        for (const Case& c : cases) {
            fentest::callLog.calls.clear();
            released.clear();
            const u32 e = NewEntry(kUpPeerStateConnected, kPeerAddress, port++);
            if (c.state == kUpPeerStateClosed) Call(UpPeerMarkClosed_routine.address, {e});
            Wr(e + kUpPeerEntryHold, c.hold);
            Wr(e + kUpPeerEntryDepth, c.depth);
            Wr(kElement, e);
            Wr(kTime, ms);
            // A tick with nothing due and an entry still held change nothing;
            // the removal's own effect is the hash's and the closed list's.
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(UpPeerEntryTickWalk_routine.address, {kElement, kTime}), c.result);
            if (!c.removed) watch.ExpectUnchanged();
            ExpectCallsTo(UpPeerCheckTimeout_routine,
                          c.ticked ? std::vector<std::vector<u32>>{{e, ms}} : std::vector<std::vector<u32>>{});
            EXPECT_EQ(released, c.removed ? std::vector<u32>{e} : std::vector<u32>{});
        }
        // A tick that stops stops the walk.
        timeoutResult = 0;
        const u32 e = NewEntry(kUpPeerStateConnected, kPeerAddress, port);
        Wr(kElement, e);
        Wr(kTime, ms);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpPeerEntryTickWalk_routine.address, {kElement, kTime}), 0u);
        watch.ExpectUnchanged();
        ran = true;
    });
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ran);
}

TEST_F(PeerTimersIpTest, SweepFreesTheClosedEntriesNothingHolds) {
    std::vector<u32> entries, firstSweep, secondSweep, leftOnList, lastList;
    Start([&] {
        StartManager(kUpPeerModePlain);
        for (u32 port : {1u, 2u, 3u}) entries.push_back(NewEntry(kUpPeerStateConnected, kPeerAddress, port));
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(UpPeerSweep_routine.address, {kManager});
            watch.ExpectUnchanged(); // an empty closed list: nothing to free
        }
        firstSweep = released;
        for (u32 e : entries) Call(UpPeerMarkClosed_routine.address, {e});
        Wr(entries[1] + kUpPeerEntryHold, 0x80000000); // any bit of the word holds it
        Call(UpPeerSweep_routine.address, {kManager});
        secondSweep = released;
        leftOnList = ClosedList();
        Wr(entries[1] + kUpPeerEntryHold, 0);
        Call(UpPeerSweep_routine.address, {kManager});
        lastList = ClosedList();
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(firstSweep.empty()) << "an empty closed list";
    EXPECT_EQ(secondSweep, (std::vector<u32>{entries[2], entries[0]})) << "the last first";
    EXPECT_EQ(leftOnList, std::vector<u32>{entries[1]});
    EXPECT_TRUE(lastList.empty());
}

TEST_F(PeerTimersIpTest, RemovingALiveEntryOnlyUnindexesIt) {
    std::vector<u32> got;
    u32 e = 0, f = 0;
    Start([&] {
        StartManager(kUpPeerModePlain);
        e = NewEntry(kUpPeerStateConnected);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(UpPeerEntryRemove_routine.address, {e});
            watch.ExpectChangesWithin({{e, e + kUpPeerEntryBytes}}, {}); // the index's, not the entry's
        }
        got.push_back(Lookup(kPeerAddress, kPeerPort));
        got.push_back(Rd(e + kUpPeerEntryState));
        // A closed entry that is not on the closed list is left alone.
        Wr(e + kUpPeerEntryState, kUpPeerStateClosed);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(UpPeerEntryRemove_routine.address, {e});
            watch.ExpectUnchanged();
        }
        // A held one is left alone whatever its state.
        f = NewEntry(kUpPeerStateConnected);
        Wr(f + kUpPeerEntryDepth, 1);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(UpPeerEntryRemove_routine.address, {f});
            watch.ExpectUnchanged();
        }
        got.push_back(Lookup(kPeerAddress, kPeerPort));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{0, kUpPeerStateConnected, f}));
    EXPECT_TRUE(released.empty());
}

TEST_F(PeerTimersIpTest, FreeingAnEntryGivesBackEveryBlockItHeld) {
    std::map<u32, u32> before, held;
    Start([&] {
        StartManager(kUpPeerModePlain);
        before = live;
        const u32 e = NewEntry(kUpPeerStateConnected);
        Wr(e + kUpPeerEntryPayload, Allocate(5));
        Call(UpPeerMarkClosed_routine.address, {e});
        held = live;
        Call(UpPeerEntryFree_routine.address, {e});
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpPeerEntryFree_routine.address, {0});
        watch.ExpectUnchanged();
    });
    ASSERT_TRUE(ended);
    EXPECT_GT(held.size(), before.size() + 8);
    EXPECT_EQ(live, before);
}

// The stack's real close of the manager's datagram socket: posted by the
// release, run on the socket's worker, the record on the closed list.
TEST_F(PeerTimersIpTest, AFatalErrorShutsTheManagerDownOnce) {
    u32 a = 0, b = 0;
    bool closed = false;
    size_t freedAfterFirst = 0;
    Start([&] {
        StartManager(kUpPeerModePlain);
        a = NewEntry(kUpPeerStateConnected, kPeerAddress, 1);
        b = NewEntry(kUpPeerStateConnected, kPeerAddress, 2);
        Wr(kManager + kUpPeerMgrEvent, kManagerEventCb);
        {
            // Of the manager's bytes: the flag raised; the failure hook's call depth taken and put back.
            fentest::MemoryWatch watch = WatchMemory();
            Call(UpPeerFatalError_routine.address, {kManager});
            watch.ExpectChangesWithin(
                {{kManager, kManager + kUpPeerMgrBytes}},
                {watch.Kept(kManager + kUpPeerMgrHookDepth, 4), fentest::At32(kManager + kUpPeerMgrFatal, 1)});
        }
        closed = SocketClosed();
        freedAfterFirst = freed.size();
        // The flag keeps a second shut-down out, also one from inside its callbacks.
        Wr(kManager + kUpPeerMgrFatal, 1);
        live[kManager] = kUpPeerMgrBytes;
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpPeerFatalError_routine.address, {kManager});
        watch.ExpectUnchanged();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(Rd(kManager + kUpPeerMgrFatal), 1u);
    std::vector<u32> visited = itemVisits;
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, (std::vector<u32>{std::min(a, b), std::max(a, b)})) << "every live entry to the session layer";
    EXPECT_EQ(managerEvents, std::vector<u32>{kManager});
    EXPECT_TRUE(closed) << "the socket closed";
    ASSERT_FALSE(freed.empty());
    EXPECT_EQ(freed.back(), kManager) << "released";
    EXPECT_EQ(freed.size(), freedAfterFirst);
    EXPECT_EQ(live.count(kManager), 1u);
}

TEST_F(PeerTimersIpTest, AnEventRoutineThatReleasesTheManagerReleasesItOnce) {
    bool closed = false;
    Start([&] {
        StartManager(kUpPeerModePlain);
        Wr(kManager + kUpPeerMgrEvent, kManagerEventCb);
        releaseInCallback = true;
        Call(UpPeerFatalError_routine.address, {kManager});
        closed = SocketClosed();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(managerEvents.size(), 1u);
    EXPECT_TRUE(closed);
    EXPECT_EQ(std::count(freed.begin(), freed.end(), kManager), 1);
    EXPECT_EQ(live.count(kManager), 0u);
}

} // namespace
} // namespace peerlink_timers_test
