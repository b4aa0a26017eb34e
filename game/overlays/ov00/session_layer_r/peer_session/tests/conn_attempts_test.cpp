// Connection attempts on a started peer manager over the real upper-library
// wrappers, socket layer and IP stack: the entry creation, the connect set-up
// with its hello read off the link, the real hash and closed list, the entry
// removal and the manager's step run for real. Doubles: the address
// resolution, the manager's receive and time steps, the upper library's pause
// and the response transform (not translated), and the rig's own (message
// start, clock, payload normalisation).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_ip_fixture.h"
#include "game/tests/fixture/call_log.h"

namespace svcr_conn_attempts_test {
namespace {
using namespace peerlink_test;

class SvcrConnectOpenTest : public PeerIpConnectTest {
protected:
    static constexpr u32 kWord = kData + 0x100, kAddressText = kData + 0x110, kNumberText = kData + 0x130,
                         kHooks = kData + 0x140, kEventRoutine = 0x021C2300;
    // The second text with its zero: 11 bytes, a size no container of the manager asks for.
    static constexpr const char* kNumber = "7654321012";
    static constexpr u32 kNumberBytes = 11;
    u32 resolved = 1, address = kPeerAddress, port = kPeerPort;
    bool refusePayload = false;
    std::vector<u32> made, released; // entry blocks, in order; entries the closed list let go

    void SetUp() override {
        PeerIpConnectTest::SetUp();
        Wr(kWord, 0xEEEEEEEE);
        PlantText(kAddressText, "peer:4660");
        PlantText(kNumberText, kNumber);
        for (u32 i = 0; i < kUpPeerHooksBytes; i += 4) Wr(kHooks + i, 0x02300000 + i);
        // (text, address word, port halfword): nonzero when both were resolved.
        Fake(UpPeerResolveServer_routine.address, [this](u32* r) {
            EXPECT_EQ(Text(r[0]), "peer:4660");
            Wr(r[1], address);
            nds->ARM9Write16(r[2], static_cast<u16>(port));
            return resolved;
        });
        Fake(UpPeerEntryAllocate_routine.address, [this](u32*) {
            made.push_back(Allocate(kUpPeerEntryBytes));
            return made.back();
        });
        Fake(kAllocHook, [this](u32* r) { return refusePayload && r[0] == kNumberBytes ? 0u : Allocate(r[0]); });
        // The closed list's release frees its entry; here it only says which.
        Fake(kClosedRelease, [this](u32* r) { released.push_back(Rd(r[0])); });
        Spy(ULibForwardB_routine.address);
    }
    // Inside a guest thread.
    // `check` sees the call's watch (opened once the stack words are in place).
    u32 Open(u32 word, u32 wait, std::function<void(fentest::MemoryWatch&, u32 result)> check = {}) {
        const u32 stack[] = {~0u, kEventRoutine, kHooks, wait};
        recomp.regs[13] -= 16;
        for (u32 i = 0; i < 4; i++) RecompWrite32(recomp.regs[13] + 4 * i, stack[i]);
        u32 out = 0;
        if (check) {
            fentest::MemoryWatch watch = WatchMemory();
            out = Call(SvcrConnectOpen_routine.address, {kManager, word, kAddressText, kNumberText});
            check(watch, out);
        } else {
            out = Call(SvcrConnectOpen_routine.address, {kManager, word, kAddressText, kNumberText});
        }
        recomp.regs[13] += 16;
        return out;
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
    std::vector<std::vector<u8>> expected; // the hellos, in order
    ms = 900;
    Start([&] {
        StartManager(kUpPeerModePlain);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.address << " port " << c.port);
            resolved = c.resolved, address = c.address, port = c.port;
            const size_t blocks = live.size(), sent = Wires().size(), from = fentest::callLog.calls.size();
            // Refused before anything is made, nothing is stored; opened without
            // waiting, the out word gets the entry (the entry is the manager's).
            EXPECT_EQ(Open(kWord, 0,
                           [&](fentest::MemoryWatch& watch, u32 result) {
                               if (result != 0) {
                                   watch.ExpectUnchanged();
                               } else {
                                   watch.ExpectChangesWithin(
                                       {{kWord - 8, kWord + 12}, {kAddressText, kAddressText + 16}},
                                       {fentest::At32(kWord, Lookup(c.address, c.port))});
                               }
                           }),
                      c.result);
            // (text, address word, port halfword): the two slots of the routine's own frame.
            const std::vector<fentest::Call> resolves = CallsTo(UpPeerResolveServer_routine.address, from);
            ASSERT_EQ(resolves.size(), 1u);
            ExpectCallsTo(UpPeerResolveServer_routine, {{kAddressText, resolves[0].sp, resolves[0].sp + 4}}, from);
            const bool opened = c.result == 0;
            EXPECT_EQ(Lookup(c.address, c.port) != 0, opened) << "an entry only for a usable address";
            EXPECT_EQ(Wires().size() - sent, opened ? 1u : 0u);
            if (opened) {
                expected.push_back(Hello(900));
            } else {
                EXPECT_EQ(live.size(), blocks);
            }
        }
    });
    ASSERT_TRUE(ended);
    const std::vector<Wire> wire = Wires();
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0].to, To(0x010000DF, kPeerPort));
    EXPECT_EQ(wire[1].to, To(0xE0E0E00A, kPeerPort));
    for (u32 i = 0; i < 2; i++) {
        EXPECT_EQ(wire[i].bytes, expected[i]);
    }
}

TEST_F(SvcrConnectOpenTest, OpenedWithoutWaitingTheHashHoldsTheEntryAndTheHelloIsSent) {
    u32 e = 0, second = 0, wordAfterSecond = 0;
    std::vector<u8> payload, token;
    std::vector<u32> fields, hooks;
    Start([&] {
        StartManager(kUpPeerModePlain);
        ms = 500;
        EXPECT_EQ(Open(kWord, 0), 0u);
        e = Lookup(kPeerAddress, kPeerPort);
        ASSERT_NE(e, 0u);
        const u32 copy = Rd(e + kUpPeerEntryPayload);
        payload = Bytes(copy, kNumberBytes);
        for (u32 i = 0; i < kUpPeerHooksBytes; i += 4) hooks.push_back(Rd(e + kUpPeerEntryHooks + i));
        token = Bytes(e + kUpPeerEntryToken, kUpPeerTokenBytes);
        fields = {Rd(kWord),
                  Rd(e + kUpPeerEntryState),
                  Rd(e + kUpPeerEntryOpenedByUs),
                  Rd(e + kUpPeerEntryConnectLimit),
                  Rd(e + kUpPeerEntryPayloadLength),
                  Size(copy),
                  Rd16(e + kUpPeerEntrySendSeq),
                  Rd(e + kUpPeerEntryRefCount)};
        // No word given: opened all the same.
        port = kPeerPort + 1;
        ms = 600;
        EXPECT_EQ(Open(0, 0), 0u);
        second = Lookup(kPeerAddress, kPeerPort + 1);
        wordAfterSecond = Rd(kWord);
    });
    ASSERT_TRUE(ended);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(made, (std::vector<u32>{e, second}));
    EXPECT_EQ(fields,
              (std::vector<u32>{e, kUpPeerStateHelloSent, 1, kEventRoutine, kNumberBytes, kNumberBytes, 1, 0}))
        << "word, state, opened by us, the event routine, the text with its zero, its block, send sequence, holds";
    EXPECT_EQ(payload, std::vector<u8>(kNumber, kNumber + kNumberBytes));
    std::vector<u32> stackHooks;
    for (u32 i = 0; i < kUpPeerHooksBytes; i += 4) stackHooks.push_back(0x02300000 + i);
    EXPECT_EQ(hooks, stackHooks) << "stack word 2's hooks";
    // The hello carries the seed drawn from the clock; the entry keeps the
    // answer the peer must give to it.
    std::vector<u8> answer;
    for (u8 c : ModelSeed(500)) answer.push_back(Answer(c));
    EXPECT_EQ(token, answer);
    EXPECT_TRUE(CallsTo(ULibForwardB_routine.address).empty());
    EXPECT_NE(second, 0u);
    EXPECT_EQ(wordAfterSecond, e);
    const std::vector<Wire> wire = Wires();
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0].to, (std::vector<u8>{8, 2, 0xC2, 0x34, 10, 0, 0, 5}));
    EXPECT_EQ(wire[0].bytes, Hello(500));
    EXPECT_EQ(wire[1].to, (std::vector<u8>{8, 2, 0xC2, 0x35, 10, 0, 0, 5}));
    EXPECT_EQ(wire[1].bytes, Hello(600));
}

TEST_F(SvcrConnectOpenTest, PeerManagerFailuresComeBackAsTheyCame) {
    // The removal answers nothing: its r0 spoilt, the connect's failure must be the one kept.
    Fake(UpPeerEntryRemove_routine.address, [](u32*) {
        fentest::RunReal(UpPeerEntryRemove);
        return 0xD0DE0000u;
    });
    Start([&] {
        StartManager(kUpPeerModePlain);
        EXPECT_EQ(Open(kWord, 0), 0u);
        const u32 first = Lookup(kPeerAddress, kPeerPort);
        ASSERT_NE(first, 0u);

        // An entry for the same address and port exists: 5, nothing made or sent.
        Wr(kWord, 0xEEEEEEEE);
        const size_t blocks = live.size();
        EXPECT_EQ(Open(kWord, 0), kUpPeerExists);
        EXPECT_EQ(Rd(kWord), 0xEEEEEEEEu);
        EXPECT_EQ(live.size(), blocks);
        EXPECT_EQ(made.size(), 1u);
        EXPECT_EQ(Lookup(kPeerAddress, kPeerPort), first);

        // The payload's copy cannot be had: the half-made entry leaves the hash
        // again, and no hello goes out.
        port = kPeerPort + 1;
        refusePayload = true;
        EXPECT_EQ(Open(kWord, 0), kUpPeerNoMemory);
        ASSERT_EQ(made.size(), 2u);
        EXPECT_EQ(Rd(made.back() + kUpPeerEntryPayload), 0u);
        EXPECT_EQ(Lookup(kPeerAddress, kPeerPort + 1), 0u);
        EXPECT_EQ(Lookup(kPeerAddress, kPeerPort), first);
        EXPECT_EQ(Rd(kWord), 0xEEEEEEEEu);
        ExpectCallsTo(UpPeerEntryRemove_routine, {{made.back()}});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(Wires().size(), 1u) << "the first open's hello alone";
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
        {{6}, static_cast<u32>(-5), false}, // a negative result comes back whole
    };
    const Case* running = nullptr;
    size_t steps = 0;
    std::vector<u32> heldDuringWait;
    Fake(UpPeerReceive_routine.address, [&, this](u32* r) {
        EXPECT_EQ(r[0], kManager);
        const u32 e = made.back();
        heldDuringWait.push_back(Rd(e + kUpPeerEntryRefCount));
        const u32 state = running->states.at(steps++);
        if (state == kCloses) {
            Nested([&] { return Call(UpPeerMarkClosed_routine.address, {e}); });
        } else {
            Wr(e + kUpPeerEntryState, state);
        }
        Wr(e + kUpPeerEntryLastResult, running->result);
        return 1u; // no datagram left
    });
    Fake(UpPeerTimers_routine.address, [](u32* r) {
        EXPECT_EQ(r[0], kManager);
        return 1u; // every entry stepped: the sweep follows
    });
    u32 nextPort = kPeerPort;
    Start([&] {
        StartManager(kUpPeerModePlain);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.states.size());
            running = &c;
            steps = 0;
            heldDuringWait.clear();
            port = nextPort++;
            Wr(kWord, 0xEEEEEEEE);
            fentest::callLog.calls.clear();
            released.clear();
            const size_t sent = Wires().size();
            ms = 1000 + port;
            EXPECT_EQ(Open(kWord, 1), c.result);
            ASSERT_FALSE(made.empty());
            const u32 e = made.back();
            EXPECT_EQ(steps, c.states.size());
            EXPECT_EQ(CallsTo(UpPeerTimers_routine.address).size(), c.states.size());
            EXPECT_EQ(CallsTo(ULibForwardB_routine.address).size(), c.states.size() - 1) << "between two steps";
            for (const auto& pause : CallsTo(ULibForwardB_routine.address)) {
                EXPECT_EQ(pause.r0, 1u);
            }
            EXPECT_EQ(heldDuringWait, std::vector<u32>(c.states.size(), 1u));
            EXPECT_EQ(Rd(e + kUpPeerEntryRefCount), 0u) << "released after the wait";
            EXPECT_EQ(Rd(kWord), c.stored ? e : 0xEEEEEEEEu);
            // The hello went out before the wait.
            const std::vector<Wire> wire = Wires();
            ASSERT_EQ(wire.size(), sent + 1);
            EXPECT_EQ(wire.back().to, To(kPeerAddress, port));
            EXPECT_EQ(wire.back().bytes, Hello(1000 + port));
            if (c.states.back() == kCloses) {
                // The sweep of the closing step left the held entry alone; the next one frees it.
                EXPECT_TRUE(released.empty());
                EXPECT_EQ(ClosedList(), std::vector<u32>{e});
                Call(UpPeerSweep_routine.address, {kManager});
                EXPECT_EQ(released, std::vector<u32>{e});
                EXPECT_TRUE(ClosedList().empty());
            } else {
                EXPECT_EQ(Lookup(kPeerAddress, port), e);
            }
        }
    });
    ASSERT_TRUE(ended);
}

} // namespace
} // namespace svcr_conn_attempts_test
