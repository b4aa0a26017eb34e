// Layer R's transmit step on a real peer manager over the real socket layer:
// entries from the real entry creation, the real sequenced send and send
// filters, every datagram read back from the link as the peer receives it.
// The payload normaliser, the unsequenced send and the message start read
// ROM words and are played by their contracts.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_ip_fixture.h"
#include "game/overlays/ov00/session_layer_r/link_layer/svcr_link_layout.h"

namespace svcr_transmit_ip_test {
namespace {
using namespace peerlink_test;

using Octets = std::vector<u8>;

class SvcrTransmitIpTest : public PeerIpTest {
protected:
    static constexpr u32 kPayload = kData + 0x180, kText = kData + 0x1C0, kFilterWord = kData + 0x200;
    static constexpr u32 kFilter = 0x021C2100;

    void SetUp() override {
        PeerIpTest::SetUp();
        ModelMessageStart();
        Plant(kPayload, {0x03, 0x00, 'h', 'i', '!'});
        Plant(kText, {'a', 'b', 'c', 0});
    }
    // Inside the guest thread: a connected entry at send sequence 0x01FF
    // expecting 0x0203.
    u32 Connected(u32 port = kPeerPort) {
        const u32 e = NewEntry(kUpPeerStateConnected, kPeerAddress, port);
        nds->ARM9Write16(e + kUpPeerEntrySendSeq, 0x01FF);
        nds->ARM9Write16(e + kUpPeerEntryExpectSeq, 0x0203);
        return e;
    }
    u32 Step(u32 e, u32 data, u32 length, u32 flag) {
        return Call(SvcrUpperEntryStep_routine.address, {e, data, length, flag});
    }
    // The step where it takes nothing: no store off its own frame, the entry
    // and the bytes as they were.
    u32 StepStoringNothing(u32 e, u32 data, u32 length, u32 flag) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Step(e, data, length, flag);
        watch.ExpectUnchanged();
        return result;
    }
};

TEST_F(SvcrTransmitIpTest, AnEntryNotConnectedTakesNothing) {
    std::vector<u32> got;
    Start([&] {
        StartManager(kUpPeerModePlain);
        for (u32 state : {kUpPeerStateHelloSent, kUpPeerStateIncoming, kUpPeerStateRequested, kUpPeerStateRefused})
            got.push_back(StepStoringNothing(NewEntry(state, kPeerAddress, kPeerPort + state), kPayload, 5, 1));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, std::vector<u32>(4, kSvcrTransmitNotReady));
    EXPECT_TRUE(CallsTo(UpPeerPayloadNormalize_routine.address).empty()) << "nothing is looked at";
    EXPECT_TRUE(beginTotals.empty());
    EXPECT_TRUE(Wires().empty());
}

TEST_F(SvcrTransmitIpTest, SequencedBytesGoOutAsTheManagersMessage) {
    std::vector<u32> got;
    Start([&] {
        StartManager(kUpPeerModePlain);
        const u32 e = Connected();
        got.push_back(Step(e, kPayload, 5, 1));
        // A text of length -1 goes with its terminating zero: the normaliser
        // got the data and length words.
        got.push_back(Step(e, kText, ~0u, 1));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{0, 0}));
    const std::vector<Wire> wire = Wires();
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0].bytes, (Octets{kTag0, kTag1, 0, 0x01, 0xFF, 0x02, 0x03, 0x03, 0x00, 'h', 'i', '!'}));
    EXPECT_EQ(wire[1].bytes, (Octets{kTag0, kTag1, 0, 0x02, 0x00, 0x02, 0x03, 'a', 'b', 'c', 0}));
}

TEST_F(SvcrTransmitIpTest, UnsequencedBytesGoToTheRawPathAndItsRefusalIsTen) {
    u32 rawResult = 1;
    std::vector<u32> got, raw;
    // (entry, data, length): nonzero when sent.
    Fake(UpPeerSendUnsequenced_routine.address, [&](u32* r) {
        raw.insert(raw.end(), {r[0], r[1], r[2]});
        return rawResult;
    });
    u32 e = 0;
    Start([&] {
        StartManager(kUpPeerModePlain);
        e = Connected();
        got.push_back(Step(e, kPayload, 5, 0));
        rawResult = 0;
        got.push_back(Step(e, kPayload, 5, 0));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{0, kSvcrTransmitRefused}));
    EXPECT_EQ(raw, (std::vector<u32>{e, kPayload, 5, e, kPayload, 5}));
    EXPECT_TRUE(Wires().empty());
}

TEST_F(SvcrTransmitIpTest, AManagerThatGoesAwayOnTheSendRefusesTheBytes) {
    beginStops = true; // the message start finds the manager gone
    u32 got = 0;
    Start([&] {
        StartManager(kUpPeerModePlain);
        got = Step(Connected(), kPayload, 5, 1);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, kSvcrTransmitRefused);
    EXPECT_TRUE(Wires().empty());
}

TEST_F(SvcrTransmitIpTest, InThePrefixedModeASequencedLengthFieldMustCountTheRest) {
    struct Case {
        u32 field, length, flag, result, offset = 0;
    };
    const Case cases[] = {
        {3, 5, 1, 0},                           // 3 + prefix 2 = 5
        {4, 5, 1, kSvcrTransmitBadLength},      // one more than the rest
        {2, 5, 1, kSvcrTransmitBadLength},      // one less
        {0xFFFF, 1, 1, kSvcrTransmitBadLength}, // no wrap at 16 bits
        {4, 5, 0, 0},                           // unsequenced bytes are not checked
        {3, 5, 1, 0, 1},                        // a datagram at an odd address
    };
    Fake(UpPeerSendUnsequenced_routine.address, [](u32*) { return 1u; });
    std::vector<u32> got;
    Start([&] {
        StartManager(kUpPeerModePrefixed);
        u32 port = kPeerPort;
        for (const Case& c : cases) {
            const u32 at = kPayload + c.offset;
            nds->ARM9Write8(at, static_cast<u8>(c.field));
            nds->ARM9Write8(at + 1, static_cast<u8>(c.field >> 8));
            const u32 e = Connected(port++);
            got.push_back(c.result == kSvcrTransmitBadLength ? StepStoringNothing(e, at, c.length, c.flag)
                                                             : Step(e, at, c.length, c.flag));
        }
    });
    ASSERT_TRUE(ended);
    std::vector<u32> expected;
    for (const Case& c : cases) expected.push_back(c.result);
    EXPECT_EQ(got, expected);
    const std::vector<Wire> wire = Wires();
    ASSERT_EQ(wire.size(), 2u) << "the two sequenced ones that passed";
    // The prefix counts what follows it: 7 header bytes and the 5 given.
    EXPECT_EQ(wire[0].bytes, (Octets{12, 0, kTag0, kTag1, 0, 0x01, 0xFF, 0x02, 0x03, 0x03, 0x00, 'h', 'i', '!'}));
}

TEST_F(SvcrTransmitIpTest, AnEntryWithASendFilterHandsTheBytesToItAndSendsNothing) {
    std::vector<std::vector<u32>> got;
    Fake(kFilter, [&](u32* r) {
        got.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0)});
        return 0u;
    });
    std::vector<u32> results;
    u32 e = 0;
    Start([&] {
        StartManager(kUpPeerModePlain);
        e = Connected();
        Wr(kFilterWord, kFilter);
        EXPECT_NE(Call(ULibArrayAppend_routine.address, {Rd(e + kUpPeerEntrySendFilters), kFilterWord}), 0u);
        results.push_back(Step(e, kText, ~0u, 1));
        results.push_back(Step(e, kPayload, 5, 0));
        // A count whose low halfword is 0 still holds a filter (nothing caps the count).
        Wr(Rd(e + kUpPeerEntrySendFilters) + kUlaCount, 0x10000);
        results.push_back(Step(e, kText, ~0u, 1));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{0, 0, 0})) << "whatever the filter answers";
    EXPECT_EQ(got, (std::vector<std::vector<u32>>{{e, 0, kText, 4, 1}, {e, 0, kPayload, 5, 0}, {e, 0, kText, 4, 1}}));
    EXPECT_TRUE(Wires().empty());
    EXPECT_TRUE(beginTotals.empty());
}

} // namespace
} // namespace svcr_transmit_ip_test
