// The application's peer entry points on a started manager's work block: the
// peer range, the state queries and record copy, the decisions posted by
// state, and the state changes reaching the application's callback.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/wireless/manager/tests/wl_fixture.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

namespace wl_peers_test {
namespace {
using namespace wltest;

constexpr u32 kCallback = 0x02310000;

class WlPeersTest : public WlTest {
protected:
    void SetUp() override {
        WlTest::SetUp();
        Started();
        Fake(kCallback, [](u32*) {});
    }
    std::vector<fentest::Call> Notices() { return CallsTo(kCallback); }
};

TEST_F(WlPeersTest, PeersAreOneToFifteen) {
    const struct { u32 n, valid; } cases[] = {{0, 0}, {1, 1}, {15, 1}, {16, 0}, {0xFFFFFFFF, 0}, {0x80000001, 0}};
    for (const auto& c : cases) EXPECT_EQ(RunChanging(WlPeerValid_routine.address, {c.n}, {}), c.valid) << c.n;
}

TEST_F(WlPeersTest, StateQueriesReadTheirPeersWordAndAnswerZeroWithoutOne) {
    for (u32 n = 1; n <= kWlPeerCount; n++) SetPeerState(n, 0x8A5C0100 + n); // whole words
    SetPeerState(4, kWlPeerReceived);
    SetPeerState(5, 0x10000 | kWlPeerReceived); // 7 in its low half only
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlPeerGetState_routine.address, {1}), 0x8A5C0101u);
        EXPECT_EQ(Run(WlPeerGetState_routine.address, {15}), 0x8A5C010Fu);
        EXPECT_EQ(Run(WlPeerGetState_routine.address, {0}), 0u);
        EXPECT_EQ(Run(WlPeerGetState_routine.address, {16}), 0u);
        EXPECT_EQ(Run(WlPeerGetState_routine.address, {0xFFFFFFFF}), 0u);
        EXPECT_EQ(Run(WlPeerStateIs7_routine.address, {4}), 1u);
        EXPECT_EQ(Run(WlPeerStateIs7_routine.address, {5}), 0u);
        watch.ExpectUnchanged();
    }
    SetPeerState(15, kWlPeerReceived);
    Wr(kWork + kWwPeerStates + 4 * 15, kWlPeerReceived); // the word past peer 15
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlPeerStateIs7_routine.address, {15}), 1u);
        EXPECT_EQ(Run(WlPeerStateIs7_routine.address, {16}), 0u);
        EXPECT_EQ(Run(WlPeerStateIs7_routine.address, {0}), 0u);
        EXPECT_EQ(Run(WlPeerStateIs7_routine.address, {0xFFFFFFFF}), 0u);
        watch.ExpectUnchanged();
    }
    EXPECT_TRUE(irqRestores.empty()) << "one word read without masking";

    // A manager not started: every query answers 0 and nothing is copied or posted.
    Wr(kGlobals + kWgWork, 0);
    SetPeerState(3, kWlPeerJoining);
    Fill(kWork + kWwPeerStaging, kWlPeerRecordBytes, 0xEE);
    const u16 request = PeerRequest(3);
    EXPECT_EQ(Run(WlPeerGetState_routine.address, {3}), 0u);
    EXPECT_EQ(Run(WlPeerStateIs7_routine.address, {4}), 0u);
    EXPECT_EQ(Run(WlPeerCopyRecord_routine.address, {3}), 0u);
    EXPECT_EQ(Run(WlPeerRequest_routine.address, {3, 1}), 0u);
    EXPECT_EQ(PeerRequest(3), request) << "no request stored";
    EXPECT_EQ(Bytes(kWork + kWwPeerStaging, kWlPeerRecordBytes), std::vector<u8>(kWlPeerRecordBytes, 0xEE));
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(WlPeersTest, ARecordIsCopiedToTheStagingCopy) {
    for (u32 i = 0; i < kWlPeerCount * kWlPeerRecordBytes; i++)
        nds->ARM9Write8(kWork + kWwPeerRecords + i, static_cast<u8>(i));
    for (u32 n : {1u, 15u}) {
        SCOPED_TRACE(n);
        irqRestores.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlPeerCopyRecord_routine.address, {n}), kWork + kWwPeerStaging);
        watch.ExpectChanges({{kWork + kWwPeerStaging,
                              Bytes(kWork + kWwPeerRecords + kWlPeerRecordBytes * (n - 1), kWlPeerRecordBytes)}});
        EXPECT_EQ(irqDepth, 0);
        EXPECT_EQ(irqRestores, std::vector<u32>{0x80}) << "the state the mask handed back";
    }
    Fill(kWork + kWwPeerStaging, kWlPeerRecordBytes, 0xEE);
    for (u32 n : {0u, 16u}) {
        SCOPED_TRACE(n);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlPeerCopyRecord_routine.address, {n}), 0u);
        watch.ExpectUnchanged();
        EXPECT_EQ(irqDepth, 0);
    }
}

TEST_F(WlPeersTest, ADecisionIsPostedOnlyInTheStateItAnswers) {
    const struct {
        u32 kind, state, posted; // posted 0 = refused
    } cases[] = {
        {0, kWlPeerJoining, 4}, {1, kWlPeerJoining, 3},           {2, kWlPeerReady, 2},   {3, kWlPeerReceived, 5},
        {1, kWlPeerReady, 0},   {0, kWlPeerReceived, 0},          {2, kWlPeerJoining, 0}, {3, kWlPeerReady, 0},
        {4, kWlPeerJoining, 0}, {0xFFFFFFFF, kWlPeerReceived, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " state " << c.state);
        for (u32 n : {2u, 15u}) {
            SetPeerState(n, c.state);
            Wr16(kWork + kWwPeerRequests + 2 * (n - 1), 0x7777);
            irqRestores.clear();
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Run(WlPeerRequest_routine.address, {n, c.kind}), c.posted != 0 ? 1u : 0u);
            if (c.posted != 0) {
                watch.ExpectChanges({fentest::At16(kWork + kWwPeerRequests + 2 * (n - 1), c.posted)});
            } else {
                watch.ExpectUnchanged();
            }
            EXPECT_EQ(irqDepth, 0);
            EXPECT_EQ(irqRestores, std::vector<u32>{0x80}) << "the state the mask handed back";
        }
    }
    // Out of range: nothing posted next to the array.
    // The words beside the state array answer kind 1, so a missed range check posts.
    Wr(kWork + kWwPeerStates - 4, kWlPeerJoining);
    Wr(kWork + kWwPeerStates + 4 * kWlPeerCount, kWlPeerJoining);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(WlPeerRequest_routine.address, {0, 1}), 0u);
    EXPECT_EQ(Run(WlPeerRequest_routine.address, {16, 1}), 0u);
    watch.ExpectUnchanged();
}

TEST_F(WlPeersTest, StateChangesAreKeptForPeersAndReachTheCallback) {
    fentest::MemoryWatch callback = WatchMemory();
    Run(WlSetPeerCallback_routine.address, {kCallback});
    callback.ExpectChanges({fentest::At32(kWork + kWwPeerCallback, kCallback)});
    EXPECT_EQ(irqRestores, std::vector<u32>{0x80}) << "the state the mask handed back";

    fentest::MemoryWatch state = WatchMemory();
    Run(WlPeerSetState_routine.address, {3, kWlPeerJoining, 0xCAFE});
    state.ExpectChanges({fentest::At32(kWork + kWwPeerStates + 4 * 2, kWlPeerJoining)});
    // Peer 0 is a notice for no single peer: nothing kept.
    const std::vector<u8> states = Bytes(kWork + kWwPeerStates - 4, 4 * (kWlPeerCount + 2));
    Run(WlPeerSetState_routine.address, {0, 1, 0x02345678});
    Run(WlPeerSetState_routine.address, {16, 2, 5});
    EXPECT_EQ(Bytes(kWork + kWwPeerStates - 4, 4 * (kWlPeerCount + 2)), states);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(WlPeerNotify_routine.address, {9, 21, 0xFFFFFFFF});
        watch.ExpectUnchanged(); // a notice only: no state kept
    }
    // callback(peer, state or code, argument).
    ExpectCallsTo(kCallback, {{3, kWlPeerJoining, 0xCAFE}, {0, 1, 0x02345678}, {16, 2, 5}, {9, 21, 0xFFFFFFFF}});

    // With no callback the state is only kept.
    Run(WlSetPeerCallback_routine.address, {0});
    Run(WlPeerSetState_routine.address, {15, kWlPeerReady, 1});
    EXPECT_EQ(PeerState(15), kWlPeerReady);
    EXPECT_EQ(Notices().size(), 4u);
}

TEST_F(WlPeersTest, WithoutAWorkBlockTheManagerSideCallsAreIgnored) {
    // Address 0 plus a work-block offset lies in the instruction TCM: nothing
    // may be written or called from there.
    Run(WlSetPeerCallback_routine.address, {kCallback});
    Wr(kGlobals + kWgWork, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Run(WlSetPeerCallback_routine.address, {0x02320000});
    Run(WlPeerSetState_routine.address, {1, 5, 0});
    Run(WlPeerNotify_routine.address, {1, 5, 0});
    watch.ExpectUnchanged();
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(irqDepth, 0);
}

} // namespace
} // namespace wl_peers_test
