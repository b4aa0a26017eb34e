// The entry's tick and the walk step over it, the removal of closed entries
// nothing holds, an entry's storage, and the manager's shut-down after a
// fatal socket error.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/overlays/ov00/peermgr/tests/peer_ip_fixture.h"
#include "game/overlays/ov00/peermgr/tests/peer_link_fixture.h"

namespace peerlink_timers_test {
namespace {
using namespace peerlink_test;

class PeerTimersTest : public PeerLinkTest {
protected:
    static constexpr u32 kElement = kData + 0x900, kTime = kData + 0x904;

    void SetUp() override {
        PeerLinkTest::SetUp();
        DoubleSocketApi();
        Fake(UpPeerCheckTimeout_routine.address, [this](u32*) { return timeoutResult; });
        Fake(UpPeerKeepAliveDue_routine.address, [this](u32*) { return keepAliveResult; });
    }
    u32 Walk(u32 e, u32 time) {
        Plant32(kElement, e);
        Plant32(kTime, time);
        return Call(UpPeerEntryTickWalk_routine, {kElement, kTime}).r0;
    }
    u32 timeoutResult = 1, keepAliveResult = 1;
};

// The tick on the real socket layer: the resend between keep-alive and
// acknowledgement reaches the link.
class PeerTimersIpTest : public PeerIpTest {
protected:
    void SetUp() override {
        PeerIpTest::SetUp();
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
    u32 timeoutResult = 1, keepAliveResult = 1, ackResult = 1;
};

TEST_F(PeerTimersIpTest, TheTickRunsItsChecksInOrderUntilOneStops) {
    constexpr u32 kNow = 100000;
    const u32 check = UpPeerCheckTimeout_routine.address, keep = UpPeerKeepAliveDue_routine.address,
              ack = UpPeerSendAck_routine.address;
    struct Case {
        u32 timeout, keepAlive, ackSent, result;
        std::vector<u32> ran;
    };
    const Case cases[] = {
        {1, 1, 1, 1, {check, keep, ack}},
        {1, 1, 0, 0, {check, keep, ack}},
        {1, 0, 1, 0, {check, keep}},
        {0, 1, 1, 0, {check}},
    };
    bool ran = false;
    Start([&] {
        StartManager(kUpPeerModePlain);
        u32 port = 1;
        for (const Case& c : cases) {
            fentest::callLog.calls.clear();
            const u32 e = NewEntry(kUpPeerStateConnected, kPeerAddress, port++);
            PlantPending(e, 4, Plain(4, 0, 0xA4), kNow - 2000);
            Wr(e + kUpPeerEntryAckPending, 1);
            Wr(e + kUpPeerEntryAckSince, kNow - 200);
            timeoutResult = c.timeout, keepAliveResult = c.keepAlive, ackResult = c.ackSent;
            ms = kNow;
            EXPECT_EQ(Call(UpPeerEntryTick_routine.address, {e, kNow}), c.result);
            EXPECT_EQ(Ran(), c.ran);
            const auto calls = CallsTo(check);
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].r0, e);
            EXPECT_EQ(calls[0].r1, kNow);
            for (const auto& call : CallsTo(ack)) {
                EXPECT_EQ(call.r0, e);
            }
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

TEST_F(PeerTimersTest, TheWalkTicksLiveEntriesAndRemovesClosedOnesNothingHolds) {
    struct Case {
        u32 state, hold, depth;
        bool ticked, removed;
        u32 result;
    };
    const Case cases[] = {
        {kUpPeerStateConnected, 0, 0, true, false, 1},
        {kUpPeerStateClosed, 0, 0, false, true, 1},
        {kUpPeerStateClosed, 1, 0, false, false, 1},
        {kUpPeerStateClosed, 0, 1, false, false, 1},
    };
    u32 port = 1;
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        released.clear();
        const u32 e = NewEntry(kUpPeerStateConnected, kPeerAddress, port++);
        if (c.state == kUpPeerStateClosed) Call(UpPeerMarkClosed_routine, {e});
        Plant32(e + kUpPeerEntryHold, c.hold);
        Plant32(e + kUpPeerEntryDepth, c.depth);
        EXPECT_EQ(Walk(e, now), c.result);
        EXPECT_EQ(CallsTo(UpPeerCheckTimeout_routine.address).size(), c.ticked ? 1u : 0u);
        EXPECT_EQ(released, c.removed ? std::vector<u32>{e} : std::vector<u32>{});
    }
    // A tick that stops stops the walk.
    timeoutResult = 0;
    const u32 e = NewEntry(kUpPeerStateConnected, kPeerAddress, port);
    EXPECT_EQ(Walk(e, now), 0u);
}

TEST_F(PeerTimersTest, SweepFreesTheClosedEntriesNothingHolds) {
    const u32 a = NewEntry(kUpPeerStateConnected, kPeerAddress, 1),
              b = NewEntry(kUpPeerStateConnected, kPeerAddress, 2),
              c = NewEntry(kUpPeerStateConnected, kPeerAddress, 3);
    Call(UpPeerSweep_routine, {kManager});
    EXPECT_TRUE(released.empty()) << "an empty closed list";
    for (u32 e : {a, b, c}) Call(UpPeerMarkClosed_routine, {e});
    Plant32(b + kUpPeerEntryHold, 1);
    Call(UpPeerSweep_routine, {kManager});
    EXPECT_EQ(released, (std::vector<u32>{c, a})) << "the last first";
    EXPECT_EQ(ClosedList(), std::vector<u32>{b});
    Plant32(b + kUpPeerEntryHold, 0);
    Call(UpPeerSweep_routine, {kManager});
    EXPECT_TRUE(ClosedList().empty());
}

TEST_F(PeerTimersTest, RemovingALiveEntryOnlyUnindexesIt) {
    const u32 e = NewEntry(kUpPeerStateConnected);
    Call(UpPeerEntryRemove_routine, {e});
    EXPECT_EQ(Lookup(kPeerAddress, kPeerPort), 0u);
    EXPECT_EQ(State(e), kUpPeerStateConnected);
    EXPECT_TRUE(released.empty());
    // A closed entry that is not on the closed list is left alone.
    Plant32(e + kUpPeerEntryState, kUpPeerStateClosed);
    Call(UpPeerEntryRemove_routine, {e});
    EXPECT_TRUE(released.empty());
    // A held one is left alone whatever its state.
    const u32 f = NewEntry(kUpPeerStateConnected);
    Plant32(f + kUpPeerEntryDepth, 1);
    Call(UpPeerEntryRemove_routine, {f});
    EXPECT_EQ(Lookup(kPeerAddress, kPeerPort), f);
}

TEST_F(PeerTimersTest, FreeingAnEntryGivesBackEveryBlockItHeld) {
    const auto before = live;
    const u32 e = NewEntry(kUpPeerStateConnected);
    Plant32(e + kUpPeerEntryPayload, Allocate(5));
    Call(UpPeerMarkClosed_routine, {e});
    EXPECT_GT(live.size(), before.size() + 8);
    Call(UpPeerEntryFree_routine, {e});
    EXPECT_EQ(live, before);
    Call(UpPeerEntryFree_routine, {0});
}

TEST_F(PeerTimersTest, AFatalErrorShutsTheManagerDownOnce) {
    const u32 a = NewEntry(kUpPeerStateConnected, kPeerAddress, 1),
              b = NewEntry(kUpPeerStateConnected, kPeerAddress, 2);
    Plant32(kManager + kUpPeerMgrEvent, kManagerEventCb);
    Call(UpPeerFatalError_routine, {kManager});
    EXPECT_EQ(Peek32(kManager + kUpPeerMgrFatal), 1u);
    std::vector<u32> visited = itemVisits;
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, (std::vector<u32>{std::min(a, b), std::max(a, b)})) << "every live entry to the session layer";
    EXPECT_EQ(managerEvents, std::vector<u32>{kManager});
    EXPECT_EQ(CallsTo(SockCloseForward_routine.address).size(), 1u);
    EXPECT_EQ(live.count(kManager), 0u) << "released";
    // The flag keeps a second shut-down out, also one from inside its callbacks.
    Plant32(kManager + kUpPeerMgrFatal, 1);
    live[kManager] = kUpPeerMgrBytes;
    Call(UpPeerFatalError_routine, {kManager});
    EXPECT_EQ(managerEvents.size(), 1u);
    EXPECT_EQ(CallsTo(SockCloseForward_routine.address).size(), 1u);
}

TEST_F(PeerTimersTest, AnEventRoutineThatReleasesTheManagerReleasesItOnce) {
    Plant32(kManager + kUpPeerMgrEvent, kEventCb);
    releaseInCallback = true;
    Call(UpPeerFatalError_routine, {kManager});
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(CallsTo(SockCloseForward_routine.address).size(), 1u);
    EXPECT_EQ(live.count(kManager), 0u);
}

} // namespace
} // namespace peerlink_timers_test
