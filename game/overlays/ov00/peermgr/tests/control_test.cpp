// The control types an entry receives and the socket errors reported for one
// address, through the real close paths and the real datagram report.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/peermgr/tests/peer_link_fixture.h"

namespace peerlink_control_test {
namespace {
using namespace peerlink_test;

using Octets = std::vector<u8>;

class PeerControlTest : public PeerLinkTest {
protected:
    static constexpr u32 kDatagram = kData + 0x800;
    static constexpr int kNone = -1;

    void SetUp() override {
        PeerLinkTest::SetUp();
        Spy(UpPeerOnEchoRequest_routine.address, fentest::ReturnsValue(1));
        Spy(UpPeerOnEchoReply_routine.address, fentest::ReturnsValue(1));
        Fake(kReceivedHook, [this](u32* r) {
            hooked.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1), fen::StackArg(2), 0});
            if (releaseInCallback) Plant32(kManager + kUpPeerMgrReleasePending, 1);
        });
        Fake(kSentHook, [this](u32* r) {
            hooked.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1), fen::StackArg(2), 1});
        });
    }
    u32 Control(u32 e, u32 type, const Octets& body) {
        Octets d;
        const u32 follows = kUpPeerControlHeaderBytes + static_cast<u32>(body.size());
        if (Prefix() == 2) d = {static_cast<u8>(follows), 0};
        d.insert(d.end(), {kTag0, kTag1, static_cast<u8>(type)});
        d.insert(d.end(), body.begin(), body.end());
        PlantBytes(kDatagram, d);
        length = static_cast<u32>(d.size());
        return Call(UpPeerDispatchControl_routine, {e, type, kDatagram, length}).r0;
    }
    struct Hooked {
        u32 manager, entry, address, port, w0, data, length, sent;
    };
    std::vector<Hooked> hooked;
    u32 length = 0;
};

TEST_F(PeerControlTest, EachTypeReachesItsHandlerWithTheBodyAfterTheHeader) {
    for (u32 mode : {kUpPeerModePlain, kUpPeerModePrefixed}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        StartManager(mode);
        wire.clear(), closes.clear();
        fentest::callLog.calls.clear();
        const u32 e = NewEntry(kUpPeerStateConnected);
        for (u32 s : {10u, 11u, 12u}) PlantPending(e, s, Sequenced(kUpPeerKindData, s, 0, {1}), 0);
        EXPECT_EQ(Control(e, kUpPeerTypeAck, {0, 11}), 1u);
        EXPECT_EQ(PendingSeqs(e), (std::vector<u32>{11, 12}));
        EXPECT_EQ(Control(e, kUpPeerTypeGap, {0, 12}), 1u);
        ASSERT_EQ(wire.size(), 1u);
        EXPECT_EQ(wire[0].bytes[Prefix() + 4], 12);
        EXPECT_EQ(Control(e, kUpPeerTypeEchoRequest, {1, 2, 3, 4, 5, 6, 7, 8}), 1u);
        ASSERT_EQ(CallsTo(UpPeerOnEchoRequest_routine.address).size(), 1u);
        const auto request = CallsTo(UpPeerOnEchoRequest_routine.address)[0];
        EXPECT_EQ(request.r1, kDatagram) << "the whole datagram";
        EXPECT_EQ(request.r2, length);
        EXPECT_EQ(Control(e, kUpPeerTypeEchoReply, {1, 2, 3, 4, 5, 6, 7, 8}), 1u);
        ASSERT_EQ(CallsTo(UpPeerOnEchoReply_routine.address).size(), 1u);
        const auto reply = CallsTo(UpPeerOnEchoReply_routine.address)[0];
        EXPECT_EQ(reply.r1, kDatagram + Prefix() + 3) << "the body";
        EXPECT_EQ(reply.r2, 8u);
        for (u32 other : {99u, 105u, 7u}) {
            EXPECT_EQ(Control(e, other, {1, 2}), 1u);
        }
        EXPECT_EQ(State(e), kUpPeerStateConnected);
        EXPECT_EQ(Control(e, kUpPeerTypeReset, {}), 1u);
        EXPECT_EQ(State(e), kUpPeerStateClosed);
    }
}

TEST_F(PeerControlTest, AResetClosesByTheEntrysState) {
    struct Case {
        u32 state, openedByUs;
        int event, detail;
        u32 next;
    };
    const Case cases[] = {
        {5, 1, kNone, 1, 7},     {6, 1, kNone, 0, 7},     {0, 1, 2, kNone, 7},
        {3, 0, kNone, kNone, 7}, {7, 1, kNone, kNone, 7},
    };
    u32 port = 1;
    for (const Case& c : cases) {
        events.clear(), closes.clear();
        const u32 e = NewEntry(c.state, kPeerAddress, port++, c.openedByUs);
        EXPECT_EQ(Call(UpPeerOnReset_routine, {e}).r0, 1u);
        EXPECT_EQ(State(e), c.next);
        EXPECT_EQ(events.size(), c.event == kNone ? 0u : 1u) << c.state;
        if (c.event != kNone && !events.empty()) {
            EXPECT_EQ(events[0].r1, static_cast<u32>(c.event));
        }
        EXPECT_EQ(closes.size(), c.detail == kNone ? 0u : 1u) << c.state;
        if (c.detail != kNone && !closes.empty()) {
            EXPECT_EQ(closes[0].r1, static_cast<u32>(c.detail));
        }
    }
}

TEST_F(PeerControlTest, SoftAddressErrorsSpareAConnectWithinItsTimeOut) {
    struct Case {
        const char* what;
        u32 state, openedByUs, limit, elapsed;
        bool closed;
        int event, detail;
    };
    const Case cases[] = {
        {"established", 5, 1, 0, 0, true, kNone, 1},
        {"incoming handshake", 3, 0, 0, 0, true, kNone, kNone},
        {"connecting, no time-out", 0, 1, 0, 99999, false, kNone, kNone},
        {"connecting, time left", 0, 1, 500, 499, false, kNone, kNone},
        {"connecting, time up", 0, 1, 500, 500, true, 6, kNone},
        {"response sent", 1, 1, 500, 0, true, 2, kNone},
    };
    u32 port = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear(), closes.clear();
        const u32 e = NewEntry(c.state, kPeerAddress, port, c.openedByUs);
        Plant32(e + kUpPeerEntryConnectLimit, c.limit);
        Plant32(e + kUpPeerEntryCreated, now - c.elapsed);
        EXPECT_EQ(Call(UpPeerAddrErrorSoft_routine, {kManager, kPeerAddress, port}).r0, 1u);
        EXPECT_EQ(State(e) == kUpPeerStateClosed, c.closed);
        ASSERT_EQ(events.size(), c.event == kNone ? 0u : 1u);
        if (c.event != kNone) {
            EXPECT_EQ(events[0].r1, static_cast<u32>(c.event));
        }
        ASSERT_EQ(closes.size(), c.detail == kNone ? 0u : 1u);
        if (c.detail != kNone) {
            EXPECT_EQ(closes[0].r1, static_cast<u32>(c.detail));
        }
        port++;
    }
    EXPECT_EQ(Call(UpPeerAddrErrorSoft_routine, {kManager, kPeerAddress, 999}).r0, 1u) << "no entry";
    EXPECT_TRUE(hooked.empty()) << "no received-datagram hook set";
}

TEST_F(PeerControlTest, HardAddressErrorsEndTheEntryInAnyState) {
    const u32 out = NewEntry(kUpPeerStateHelloSent, kPeerAddress, 1, 1);
    Plant32(out + kUpPeerEntryConnectLimit, 0);
    EXPECT_EQ(Call(UpPeerAddrErrorHard_routine, {kManager, kPeerAddress, 1, 0}).r0, 1u);
    EXPECT_EQ(State(out), kUpPeerStateClosed);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].r1, kUpPeerEventTimeout);
    const u32 up = NewEntry(kUpPeerStateConnected, kPeerAddress, 2);
    EXPECT_EQ(Call(UpPeerAddrErrorHard_routine, {kManager, kPeerAddress, 2, 1}).r0, 1u);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].r1, kUpPeerDetailPeer);
    EXPECT_EQ(State(up), kUpPeerStateClosed);
}

TEST_F(PeerControlTest, TheReceivedHookHearsOfAddressErrorsFirst) {
    const u32 e = NewEntry(kUpPeerStateConnected, kPeerAddress, 1);
    // Only the sent hook: the received hook decides whether anything is reported.
    Plant32(kManager + kUpPeerMgrHookSent, kSentHook);
    EXPECT_EQ(Call(UpPeerAddrErrorHard_routine, {kManager, kPeerAddress, 1, 1}).r0, 1u);
    EXPECT_TRUE(hooked.empty());
    EXPECT_EQ(State(e), kUpPeerStateClosed) << "closed all the same";
    // Both hooks: the send side's error goes to the sent hook, the receive side's to the received hook.
    Plant32(kManager + kUpPeerMgrHookReceived, kReceivedHook);
    const u32 f = NewEntry(kUpPeerStateConnected, kPeerAddress, 2);
    EXPECT_EQ(Call(UpPeerAddrErrorHard_routine, {kManager, kPeerAddress, 2, 1}).r0, 1u);
    EXPECT_EQ(Call(UpPeerAddrErrorSoft_routine, {kManager, kPeerAddress, 3}).r0, 1u);
    ASSERT_EQ(hooked.size(), 2u);
    EXPECT_EQ(hooked[0].sent, 1u);
    EXPECT_EQ(hooked[0].entry, f);
    EXPECT_EQ(hooked[0].port, 2u);
    EXPECT_EQ(hooked[0].w0, 1u);
    EXPECT_EQ(hooked[0].data, 0u);
    EXPECT_EQ(hooked[0].length, 0u);
    EXPECT_EQ(hooked[1].sent, 0u);
    EXPECT_EQ(hooked[1].entry, 0u) << "no entry for port 3";
    // A hook that released the manager ends it there, the entry untouched.
    releaseInCallback = true;
    const u32 g = NewEntry(kUpPeerStateConnected, kPeerAddress, 4);
    EXPECT_EQ(Call(UpPeerAddrErrorSoft_routine, {kManager, kPeerAddress, 4}).r0, 0u);
    EXPECT_EQ(State(g), kUpPeerStateConnected);
    EXPECT_EQ(CallsTo(SockCloseForward_routine.address).size(), 1u);
}

} // namespace
} // namespace peerlink_control_test
