// Connection attempts on a started peer manager: the entry creation, the
// connect set-up with its hello, the real hash and closed list, the entry
// removal and the manager's step run for real. Doubles: the address
// resolution, the manager's receive and time steps and the upper library's
// pause (not translated), and the fixture's own (message start, response
// transform, clock, socket wrappers).
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/peermgr/tests/peer_link_fixture.h"
#include "game/tests/fixture/call_log.h"

namespace svcr_conn_attempts_test {
namespace {
using namespace peerlink_test;

class SvcrConnectOpenTest : public PeerLinkTest {
protected:
    static constexpr u32 kWord = 0x02120000, kAddressText = 0x02120100, kNumberText = 0x02120200, kHooks = 0x02120300,
                         kEventRoutine = 0x02300500;
    // The second text with its zero: 11 bytes, a size no container of the manager asks for.
    static constexpr const char* kNumber = "7654321012";
    static constexpr u32 kNumberBytes = 11;
    u32 resolved = 1, address = kPeerAddress, port = kPeerPort;
    bool refusePayload = false;
    std::vector<u32> made; // entry blocks, in order

    void SetUp() override {
        PeerLinkTest::SetUp();
        DoubleSocketApi();
        Plant32(kWord, 0xEEEEEEEE);
        PlantString(kAddressText, "peer:4660");
        PlantString(kNumberText, kNumber);
        for (u32 i = 0; i < kUpPeerHooksBytes; i += 4) Plant32(kHooks + i, 0x02300000 + i);
        // (text, address word, port halfword): nonzero when both were resolved.
        Fake(UpPeerResolveServer_routine.address, [this](u32* r) {
            EXPECT_EQ(String(r[0]), "peer:4660");
            Plant32(r[1], address);
            Put16(r[2], port);
            return resolved;
        });
        Fake(UpPeerEntryAllocate_routine.address, [this](u32*) {
            made.push_back(Allocate(kUpPeerEntryBytes));
            return made.back();
        });
        Fake(kAllocHook, [this](u32* r) { return refusePayload && r[0] == kNumberBytes ? 0u : Allocate(r[0]); });
        Spy(ULibForwardB_routine.address);
    }
    u32 Open(u32 word, u32 wait) {
        return Call(SvcrConnectOpen_routine, {kManager, word, kAddressText, kNumberText},
                    {~0u, kEventRoutine, kHooks, wait})
            .r0;
    }
    static std::vector<u8> Hello(u32 clock) {
        std::vector<u8> d = {kTag0, kTag1, 1, 0, 0, 0, 0};
        for (u8 c : ModelSeed(clock)) d.push_back(c);
        return d;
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
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " port " << c.port);
        resolved = c.resolved, address = c.address, port = c.port;
        const size_t blocks = live.size(), sent = wire.size();
        EXPECT_EQ(Open(kWord, 0), c.result);
        const bool opened = c.result == 0;
        EXPECT_EQ(Lookup(c.address, c.port) != 0, opened) << "an entry only for a usable address";
        EXPECT_EQ(wire.size() - sent, opened ? 1u : 0u);
        if (!opened) {
            EXPECT_EQ(live.size(), blocks);
        }
    }
}

TEST_F(SvcrConnectOpenTest, OpenedWithoutWaitingTheHashHoldsTheEntryAndTheHelloIsSent) {
    now = 500;
    EXPECT_EQ(Open(kWord, 0), 0u);
    const u32 e = Lookup(kPeerAddress, kPeerPort);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(made, std::vector<u32>{e});
    EXPECT_EQ(Peek32(kWord), e);
    EXPECT_EQ(State(e), kUpPeerStateHelloSent);
    EXPECT_EQ(Peek32(e + kUpPeerEntryOpenedByUs), 1u);
    EXPECT_EQ(Peek32(e + kUpPeerEntryConnectLimit), kEventRoutine) << "the event routine";
    const u32 payload = Peek32(e + kUpPeerEntryPayload);
    EXPECT_EQ(String(payload), kNumber);
    EXPECT_EQ(Peek32(e + kUpPeerEntryPayloadLength), kNumberBytes) << "the text with its zero";
    EXPECT_EQ(Size(payload), kNumberBytes);
    for (u32 i = 0; i < kUpPeerHooksBytes; i += 4) {
        EXPECT_EQ(Peek32(e + kUpPeerEntryHooks + i), 0x02300000 + i) << "stack word 2's hooks";
    }
    // The hello carries the seed drawn from the clock; the entry keeps the
    // answer the peer must give to it.
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].to, (std::vector<u8>{8, 2, 0x12, 0x34, 0xC0, 0xA8, 0x01, 0x0A}));
    EXPECT_EQ(wire[0].bytes, Hello(500));
    std::vector<u8> answer;
    for (u8 c : ModelSeed(500)) answer.push_back(Answer(c));
    EXPECT_EQ(Bytes(e + kUpPeerEntryToken, kUpPeerTokenBytes), answer);
    EXPECT_EQ(Seq(e, kUpPeerEntrySendSeq), 1u);
    EXPECT_EQ(Peek32(e + kUpPeerEntryRefCount), 0u);
    EXPECT_TRUE(CallsTo(ULibForwardB_routine.address).empty());

    // No word given: opened all the same.
    port = kPeerPort + 1;
    EXPECT_EQ(Open(0, 0), 0u);
    EXPECT_NE(Lookup(kPeerAddress, kPeerPort + 1), 0u);
    EXPECT_EQ(Peek32(kWord), e);
    EXPECT_EQ(wire.size(), 2u);
}

TEST_F(SvcrConnectOpenTest, PeerManagerFailuresComeBackAsTheyCame) {
    EXPECT_EQ(Open(kWord, 0), 0u);
    const u32 first = Lookup(kPeerAddress, kPeerPort);
    ASSERT_NE(first, 0u);

    // An entry for the same address and port exists: 5, nothing made or sent.
    Plant32(kWord, 0xEEEEEEEE);
    const size_t blocks = live.size();
    EXPECT_EQ(Open(kWord, 0), kUpPeerExists);
    EXPECT_EQ(Peek32(kWord), 0xEEEEEEEEu);
    EXPECT_EQ(live.size(), blocks);
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(wire.size(), 1u);
    EXPECT_EQ(Lookup(kPeerAddress, kPeerPort), first);

    // The payload's copy cannot be had: the half-made entry leaves the hash
    // again, and no hello goes out.
    port = kPeerPort + 1;
    refusePayload = true;
    EXPECT_EQ(Open(kWord, 0), kUpPeerNoMemory);
    EXPECT_EQ(made.size(), 2u);
    EXPECT_EQ(Peek32(made.back() + kUpPeerEntryPayload), 0u);
    EXPECT_EQ(Lookup(kPeerAddress, kPeerPort + 1), 0u);
    EXPECT_EQ(Lookup(kPeerAddress, kPeerPort), first);
    EXPECT_EQ(Peek32(kWord), 0xEEEEEEEEu);
    EXPECT_EQ(wire.size(), 1u);
}

TEST_F(SvcrConnectOpenTest, WaitingStepsTheManagerUntilTheStatePassesFour) {
    constexpr u32 kCloses = 0x100; // the step closes the entry as the manager does
    struct Case {
        std::vector<u32> states; // the entry's state after each receive step
        u32 result;
        bool stored;
    } cases[] = {
        {{5}, 0, true},
        {{0, 4, 5}, 0, true},
        {{0xFFFFFFFF, 6}, 3, false},
        {{4, kCloses}, 9, false},
    };
    const Case* running = nullptr;
    size_t steps = 0;
    std::vector<u32> heldDuringWait;
    Fake(UpPeerReceive_routine.address, [&, this](u32* r) {
        EXPECT_EQ(r[0], kManager);
        const u32 e = made.back();
        heldDuringWait.push_back(Peek32(e + kUpPeerEntryRefCount));
        const u32 state = running->states.at(steps++);
        if (state == kCloses) {
            fentest::GuestCall(UpPeerMarkClosed_routine.address, {e});
        } else {
            Plant32(e + kUpPeerEntryState, state);
        }
        Plant32(e + kUpPeerEntryLastResult, running->result);
        return 1u; // no datagram left
    });
    Fake(UpPeerTimers_routine.address, [](u32* r) {
        EXPECT_EQ(r[0], kManager);
        return 1u; // every entry stepped: the sweep follows
    });
    u32 nextPort = kPeerPort;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.states.size());
        running = &c;
        steps = 0;
        heldDuringWait.clear();
        port = nextPort++;
        Plant32(kWord, 0xEEEEEEEE);
        fentest::callLog.calls.clear();
        released.clear();
        EXPECT_EQ(Open(kWord, 1), c.result);
        const u32 e = made.back();
        EXPECT_EQ(steps, c.states.size());
        EXPECT_EQ(CallsTo(UpPeerTimers_routine.address).size(), c.states.size());
        EXPECT_EQ(CallsTo(ULibForwardB_routine.address).size(), c.states.size() - 1) << "between two steps";
        for (const auto& pause : CallsTo(ULibForwardB_routine.address)) {
            EXPECT_EQ(pause.r0, 1u);
        }
        EXPECT_EQ(heldDuringWait, std::vector<u32>(c.states.size(), 1u));
        EXPECT_EQ(Peek32(e + kUpPeerEntryRefCount), 0u) << "released after the wait";
        EXPECT_EQ(Peek32(kWord), c.stored ? e : 0xEEEEEEEEu);
        if (c.states.back() == kCloses) {
            // The sweep of the closing step left the held entry alone; the next one frees it.
            EXPECT_TRUE(released.empty());
            EXPECT_EQ(ClosedList(), std::vector<u32>{e});
            Call(UpPeerSweep_routine, {kManager});
            EXPECT_EQ(released, std::vector<u32>{e});
            EXPECT_TRUE(ClosedList().empty());
        } else {
            EXPECT_EQ(Lookup(kPeerAddress, port), e);
        }
    }
}

} // namespace
} // namespace svcr_conn_attempts_test
