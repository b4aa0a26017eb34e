// Layer R's transmit step on a real peer manager: its entries from the real
// entry creation, the real sequenced send and send filters; the datagrams the
// manager sends are read where the socket API receives them. The payload
// normaliser, the unsequenced send and the message start are the fixture's
// doubles by their contracts (they read ROM words).
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/peermgr/tests/peer_link_fixture.h"

namespace svcr_transmit_test {
namespace {
using namespace peerlink_test;

using Octets = std::vector<u8>;

class SvcrTransmitTest : public PeerLinkTest {
protected:
    static constexpr u32 kPayload = kData + 0x180, kText = kData + 0x1C0, kFilterWord = kData + 0x200;
    static constexpr u32 kFilter = 0x023080E0;

    void SetUp() override {
        PeerLinkTest::SetUp();
        DoubleSocketApi();
        PlantBytes(kPayload, {0x03, 0x00, 'h', 'i', '!'});
        PlantString(kText, "abc");
    }
    // A connected entry at send sequence 0x01FF expecting 0x0203.
    u32 Connected() {
        const u32 e = NewEntry(kUpPeerStateConnected);
        Put16(e + kUpPeerEntrySendSeq, 0x01FF);
        Put16(e + kUpPeerEntryExpectSeq, 0x0203);
        return e;
    }
    u32 Step(u32 e, u32 data, u32 length, u32 flag) {
        return Call(SvcrUpperEntryStep_routine, {e, data, length, flag}).r0;
    }
};

TEST_F(SvcrTransmitTest, AnEntryNotConnectedTakesNothing) {
    for (u32 state : {kUpPeerStateHelloSent, kUpPeerStateIncoming, kUpPeerStateRequested, kUpPeerStateRefused}) {
        const u32 e = NewEntry(state, kPeerAddress, kPeerPort + state);
        EXPECT_EQ(Step(e, kPayload, 5, 1), kSvcrTransmitNotReady) << state;
    }
    EXPECT_TRUE(CallsTo(UpPeerPayloadNormalize_routine.address).empty()) << "nothing is looked at";
    EXPECT_TRUE(CallsTo(UpPeerMsgBegin_routine.address).empty());
    EXPECT_TRUE(wire.empty());
}

TEST_F(SvcrTransmitTest, SequencedBytesGoOutAsTheManagersMessage) {
    const u32 e = Connected();
    EXPECT_EQ(Step(e, kPayload, 5, 1), 0u);
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].bytes, (Octets{kTag0, kTag1, 0, 0x01, 0xFF, 0x02, 0x03, 0x03, 0x00, 'h', 'i', '!'}));
    // A text of length -1 goes with its terminating zero: the normaliser got
    // the data and length words.
    wire.clear();
    EXPECT_EQ(Step(e, kText, ~0u, 1), 0u);
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].bytes, (Octets{kTag0, kTag1, 0, 0x02, 0x00, 0x02, 0x03, 'a', 'b', 'c', 0}));
}

TEST_F(SvcrTransmitTest, UnsequencedBytesGoToTheRawPathAndItsRefusalIsTen) {
    const u32 e = Connected();
    u32 rawResult = 1;
    // (entry, data, length): nonzero when sent.
    Fake(UpPeerSendUnsequenced_routine.address, [&](u32* r) {
        EXPECT_EQ(r[0], e);
        EXPECT_EQ(r[1], kPayload);
        EXPECT_EQ(r[2], 5u);
        return rawResult;
    });
    EXPECT_EQ(Step(e, kPayload, 5, 0), 0u);
    rawResult = 0;
    EXPECT_EQ(Step(e, kPayload, 5, 0), kSvcrTransmitRefused);
    EXPECT_EQ(CallsTo(UpPeerSendUnsequenced_routine.address).size(), 2u);
    EXPECT_TRUE(wire.empty());
}

TEST_F(SvcrTransmitTest, AManagerThatGoesAwayOnTheSendRefusesTheBytes) {
    const u32 e = Connected();
    // No room in the send buffer: the entry is closed for overflow; a close
    // that released the manager answers 0.
    Plant32(e + kUpPeerEntrySendBuffer + kUpPeerBufCapacity, 0);
    overflowResult = 0;
    EXPECT_EQ(Step(e, kPayload, 5, 1), kSvcrTransmitRefused);
    EXPECT_TRUE(wire.empty());
}

TEST_F(SvcrTransmitTest, InThePrefixedModeASequencedLengthFieldMustCountTheRest) {
    SetMode(kUpPeerModePrefixed);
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
    for (const Case& c : cases) {
        wire.clear();
        Fake(UpPeerSendUnsequenced_routine.address, [](u32*) { return 1u; });
        const u32 e = Connected();
        const u32 at = kPayload + c.offset;
        Put8(at, static_cast<u8>(c.field));
        Put8(at + 1, static_cast<u8>(c.field >> 8));
        EXPECT_EQ(Step(e, at, c.length, c.flag), c.result) << c.field << " " << c.length;
        if (c.flag != 0) {
            EXPECT_EQ(wire.size(), c.result == 0 ? 1u : 0u) << c.field;
        }
        Call(UpPeerMarkClosed_routine, {e});
    }
}

TEST_F(SvcrTransmitTest, AnEntryWithASendFilterHandsTheBytesToItAndSendsNothing) {
    const u32 e = Connected();
    std::vector<std::vector<u32>> got;
    Fake(kFilter, [&](u32* r) {
        got.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0)});
        return 0u;
    });
    Plant32(kFilterWord, kFilter);
    ASSERT_NE(Call(ULibArrayAppend_routine, {Peek32(e + kUpPeerEntrySendFilters), kFilterWord}).r0, 0u);
    EXPECT_EQ(Step(e, kText, ~0u, 1), 0u) << "whatever the filter answers";
    EXPECT_EQ(Step(e, kPayload, 5, 0), 0u);
    EXPECT_EQ(got, (std::vector<std::vector<u32>>{{e, 0, kText, 4, 1}, {e, 0, kPayload, 5, 0}}));
    EXPECT_TRUE(wire.empty());
    EXPECT_TRUE(CallsTo(UpPeerMsgBegin_routine.address).empty());
}

} // namespace
} // namespace svcr_transmit_test
