// Connection attempts on the peer manager's shared fixture: the translated
// entry creation and connect set-up run for real (their hello goes to the
// fixture's framing doubles); the address resolution, the entry removal, the
// manager's receive step and the upper library's pause are doubles.
#include <gtest/gtest.h>

#include "game/overlays/ov00/peermgr/tests/peer_fixture.h"

namespace svcr_conn_attempts_test {
namespace {
using namespace peermgr_test;

class SvcrConnectOpenTest : public PeerManagerTest {
protected:
    static constexpr u32 kWord = 0x02110000, kAddressText = 0x02110100, kNumberText = 0x02110200, kHooks = 0x02110300,
                         kEventRoutine = 0x02300500;
    static constexpr u32 kPeerAddress = 0x0A01A8C0, kPeerPort = 0x1234; // 192.168.1.10 in network order
    u32 resolved = 1, address = kPeerAddress, port = kPeerPort;

    void SetUp() override {
        PeerManagerTest::SetUp();
        Plant32(kWord, 0xEEEEEEEE);
        PlantString(kAddressText, "peer:4660");
        PlantString(kNumberText, "1234567");
        for (u32 i = 0; i < kUpPeerHooksBytes; i += 4) Plant32(kHooks + i, 0x02300000 + i);
        Fake(UpPeerTokenFromSeed_routine.address, [this](u32* r) {
            for (u32 i = 0; i < kUpPeerTokenBytes; i++) Put8(r[0] + i, Peek8(r[1] + i));
        });
        FrameMessages();
        // (text, address word, port halfword): nonzero when both were resolved.
        Fake(UpPeerResolveServer_routine.address, [this](u32* r) {
            EXPECT_EQ(String(r[0]), "peer:4660");
            Plant32(r[1], address);
            Put16(r[2], port);
            return resolved;
        });
        Spy(UpPeerEntryRemove_routine.address);
        Spy(ULibForwardB_routine.address);
        Returns(UpPeerTimers_routine.address, 0);
    }
    // A fresh case: the fixture's records and the manager's recorded state as new.
    void Restart() {
        TearDown();
        hash.clear(), sent.clear(), queue.clear(), closed.clear(), live.clear(), freed.clear();
        heapTop = kHeap, allocations = 0, failAt = ~0u, now = 1000;
        resolved = 1, address = kPeerAddress, port = kPeerPort;
        SetUp();
    }
    u32 Open(u32 word, u32 wait) {
        return Call(SvcrConnectOpen_routine, {kManager, word, kAddressText, kNumberText},
                    {~0u, kEventRoutine, kHooks, wait})
            .r0;
    }
};

TEST_F(SvcrConnectOpenTest, UnusableAddressesGiveFourBeforeAnythingIsMade) {
    struct Case {
        u32 resolved, address, port, result;
    } cases[] = {
        {0, kPeerAddress, kPeerPort, 4}, {1, 0, kPeerPort, 4},          {1, kPeerAddress, 0, 4},
        {1, 0x010000E0, kPeerPort, 4},   {1, 0x010000EF, kPeerPort, 4}, {1, 0xFFFFFFFF, kPeerPort, 4},
        {1, 0x010000DF, kPeerPort, 0},   {1, 0xE0E0E00A, kPeerPort, 0},
    };
    for (const Case& c : cases) {
        Restart();
        resolved = c.resolved, address = c.address, port = c.port;
        EXPECT_EQ(Open(kWord, 0), c.result) << std::hex << c.address << " port " << c.port;
        EXPECT_EQ(hash.size(), c.result == 0 ? 1u : 0u) << "a record only for a usable address";
    }
}

TEST_F(SvcrConnectOpenTest, OpenedWithoutWaitingHandsTheRecordBack) {
    now = 500;
    EXPECT_EQ(Open(kWord, 0), 0u);
    ASSERT_EQ(hash.size(), 1u);
    const u32 e = hash[0];
    EXPECT_EQ(Peek32(kWord), e);
    EXPECT_EQ(Peek32(e + kUpPeerEntryAddress), kPeerAddress);
    EXPECT_EQ(Peek32(e + kUpPeerEntryPort), kPeerPort);
    EXPECT_EQ(Peek32(e + kUpPeerEntryConnectLimit), kEventRoutine) << "the event routine at +32";
    EXPECT_EQ(Peek32(e + kUpPeerEntryOpenedByUs), 1u);
    EXPECT_EQ(String(Peek32(e + kUpPeerEntryPayload)), "1234567") << "the second text, with its zero";
    EXPECT_EQ(Peek32(e + kUpPeerEntryPayloadLength), 8u);
    for (u32 i = 0; i < kUpPeerHooksBytes; i += 4) {
        EXPECT_EQ(Peek32(e + kUpPeerEntryHooks + i), 0x02300000 + i) << "stack word 2 to the connect set-up";
    }
    EXPECT_EQ(sent.size(), 1u) << "the hello";
    EXPECT_EQ(Peek32(e + kUpPeerEntryRefCount), 0u);
    EXPECT_TRUE(CallsTo(UpPeerReceive_routine.address).empty());

    // No word given: opened all the same.
    Restart();
    EXPECT_EQ(Open(0, 0), 0u);
    EXPECT_EQ(hash.size(), 1u);
}

TEST_F(SvcrConnectOpenTest, PeerManagerFailuresComeBackAsTheyCame) {
    // A record for the same address and port exists: 5, nothing removed.
    EXPECT_EQ(Open(kWord, 0), 0u);
    Plant32(kWord, 0xEEEEEEEE);
    EXPECT_EQ(Open(kWord, 0), kUpPeerExists);
    EXPECT_EQ(Peek32(kWord), 0xEEEEEEEEu);
    EXPECT_TRUE(CallsTo(UpPeerEntryRemove_routine.address).empty());

    // The payload's copy, the last block the opening takes, cannot be had: the
    // half-made record is removed again.
    Restart();
    EXPECT_EQ(Open(0, 0), 0u);
    const u32 blocks = allocations;
    Restart();
    failAt = blocks - 1;
    EXPECT_EQ(Open(kWord, 0), kUpPeerNoMemory);
    ASSERT_EQ(hash.size(), 1u);
    EXPECT_EQ(CallsTo(UpPeerEntryRemove_routine.address).at(0).r0, hash[0]);
    EXPECT_EQ(Peek32(kWord), 0xEEEEEEEEu);
}

TEST_F(SvcrConnectOpenTest, WaitingStepsTheManagerUntilTheStatePassesFour) {
    struct Case {
        std::vector<u32> states; // the record's state after each receive step
        u32 result;
        bool stored;
    } cases[] = {
        {{5}, 0, true},
        {{0, 4, 5}, 0, true},
        {{0xFFFFFFFF, 6}, 3, false},
        {{4, 7}, 9, false},
    };
    for (const Case& c : cases) {
        Restart();
        u32 steps = 0;
        std::vector<u32> heldDuringWait;
        Fake(UpPeerReceive_routine.address, [&, this](u32* r) {
            EXPECT_EQ(r[0], kManager);
            const u32 e = hash.at(0);
            heldDuringWait.push_back(Peek32(e + kUpPeerEntryRefCount));
            Plant32(e + kUpPeerEntryState, c.states.at(steps++));
            Plant32(e + kUpPeerEntryLastResult, c.result);
            return 0u;
        });
        EXPECT_EQ(Open(kWord, 1), c.result);
        EXPECT_EQ(steps, c.states.size());
        EXPECT_EQ(CallsTo(ULibForwardB_routine.address).size(), c.states.size() - 1) << "between two polls";
        for (const auto& pause : CallsTo(ULibForwardB_routine.address)) {
            EXPECT_EQ(pause.r0, 1u);
        }
        EXPECT_EQ(heldDuringWait, std::vector<u32>(c.states.size(), 1u));
        EXPECT_EQ(Peek32(hash.at(0) + kUpPeerEntryRefCount), 0u) << "released after the wait";
        EXPECT_EQ(Peek32(kWord), c.stored ? hash.at(0) : 0xEEEEEEEEu);
    }
}

} // namespace
} // namespace svcr_conn_attempts_test
