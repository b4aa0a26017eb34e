// The handshake and the sequenced kinds' handlers as a transition table
// (state x kind -> result, next state, datagram sent, reports), the hand-over
// of data to the entry's consumers, and the closes.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/peermgr/tests/peer_link_fixture.h"

namespace peerlink_states_test {
namespace {
using namespace peerlink_test;

using Octets = std::vector<u8>;

class PeerStatesTest : public PeerLinkTest {
protected:
    static constexpr u32 kPayload = kData + 0x400, kConnectData = kData + 0x600;
    static constexpr int kNone = -1;

    void SetUp() override {
        PeerLinkTest::SetUp();
        DoubleSocketApi();
        Fake(kAcceptCb, [this](u32* r) {
            accepts.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1), fen::StackArg(2)});
        });
        Fake(kHandlerCb, [this](u32* r) { handled.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), 0, 0}); });
    }
    static Octets Counting(u8 first, u32 n) {
        Octets b;
        for (u32 i = 0; i < n; i++) b.push_back(static_cast<u8>(first + i));
        return b;
    }
    static Octets Answered(const Octets& challenge) {
        Octets out;
        for (u8 c : challenge) out.push_back(Answer(c));
        return out;
    }
    u32 Dispatch(u32 e, u32 kind, const Octets& payload) {
        PlantBytes(kPayload, payload);
        return Call(UpPeerDispatchKind_routine, {e, kind, kPayload, static_cast<u32>(payload.size())}).r0;
    }
    std::vector<int> WireKinds() {
        std::vector<int> out;
        for (const Wire& w : wire) out.push_back(w.bytes.at(Prefix() + 2));
        return out;
    }
    struct Accept {
        u32 manager, entry, address, port, roundTrip, data, length;
    };
    std::vector<Accept> accepts, handled;
};

// What each handler makes of its kind in each state that matters.
TEST_F(PeerStatesTest, HandshakeAndKindsFollowTheTransitionTable) {
    enum Payload { kChallenge32, kChallenge31, kMatchedReply, kWrongReply, kShortReply, kMatchedResponse, kText };
    struct Case {
        const char* what;
        u32 state, openedByUs, kind;
        Payload payload;
        bool acceptSet;
        u32 result, next;
        int sent; // kind of the datagram sent, or kNone
        u32 resets, protocolErrors;
        int event, detail; // event code, close detail reported, or kNone
        u32 hold;
    };
    const Case cases[] = {
        {"connect", 2, 0, 1, kChallenge32, true, 1, 3, 2, 0, 0, kNone, kNone, 0},
        {"connect too short", 2, 0, 1, kChallenge31, true, 1, 2, kNone, 0, 1, kNone, kNone, 0},
        {"connect again", 3, 0, 1, kChallenge32, true, 1, 3, kNone, 0, 1, kNone, kNone, 0},
        {"challenge reply", 0, 1, 2, kMatchedReply, false, 1, 1, 3, 0, 0, kNone, kNone, 0},
        {"challenge reply, wrong response", 0, 1, 2, kWrongReply, false, 1, 0, kNone, 0, 1, kNone, kNone, 0},
        {"challenge reply, 63 bytes", 0, 1, 2, kShortReply, false, 1, 0, kNone, 0, 1, kNone, kNone, 0},
        {"challenge reply again", 1, 1, 2, kMatchedReply, false, 1, 1, kNone, 0, 1, kNone, kNone, 0},
        {"response, accept set", 3, 0, 3, kMatchedResponse, true, 1, 4, kNone, 0, 0, kNone, kNone, 0},
        {"response, no accept", 3, 0, 3, kMatchedResponse, false, 1, 7, kNone, 1, 0, kNone, kNone, 0},
        {"response, wrong", 3, 0, 3, kWrongReply, true, 1, 3, kNone, 0, 1, kNone, kNone, 0},
        {"accept", 1, 1, 4, kText, false, 1, 5, kNone, 0, 0, 0, kNone, 0},
        {"accept when connected", 5, 1, 4, kText, false, 1, 5, kNone, 0, 1, kNone, kNone, 0},
        {"reject", 1, 1, 5, kText, false, 1, 7, kNone, 1, 0, 2, kNone, 0},
        {"reject while connecting", 0, 1, 5, kText, false, 1, 0, kNone, 0, 1, kNone, kNone, 0},
        {"close when connected", 5, 1, 6, kText, false, 1, 7, kNone, 1, 0, kNone, 1, 0},
        {"close when closing", 6, 0, 6, kText, false, 1, 7, kNone, 1, 0, kNone, 0, 0},
        {"close while connecting out", 0, 1, 6, kText, false, 1, 7, kNone, 1, 0, 2, kNone, 0},
        {"close while connecting in", 2, 0, 6, kText, false, 1, 7, kNone, 1, 0, kNone, kNone, 0},
        {"close after the accept callback", 4, 0, 6, kText, false, 1, 7, kNone, 1, 0, kNone, kNone, 1},
        {"keep-alive", 3, 0, 7, kText, false, 1, 3, kNone, 0, 0, kNone, kNone, 0},
        {"data before connected", 3, 0, 0, kText, false, 1, 3, kNone, 0, 1, kNone, kNone, 0},
    };
    const Octets expected = Counting(0x50, 32), peerChallenge = Counting(0x21, 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wire.clear(), events.clear(), closes.clear(), accepts.clear();
        fentest::callLog.calls.clear();
        const u32 e = NewEntry(c.state, kPeerAddress, kPeerPort, c.openedByUs);
        Put16(e + kUpPeerEntryExpectSeq, 0x00FF);
        PlantBytes(e + kUpPeerEntryExpected, expected);
        Plant32(e + kUpPeerEntryChallengeSent, now - 250);
        Plant32(kManager + kUpPeerMgrAccept, c.acceptSet ? kAcceptCb : 0);
        // The connect data of an outgoing entry: a block of its own.
        const u32 connect = Allocate(3);
        PlantBytes(connect, {'c', 'o', 'n'});
        Plant32(e + kUpPeerEntryPayload, connect);
        Plant32(e + kUpPeerEntryPayloadLength, 3);
        Octets payload;
        switch (c.payload) {
        case kChallenge32: payload = peerChallenge; break;
        case kChallenge31: payload = Counting(0x21, 31); break;
        case kMatchedReply:
            payload = expected, payload.insert(payload.end(), peerChallenge.begin(), peerChallenge.end());
            break;
        case kWrongReply: payload = expected, payload[0] ^= 1, payload.resize(64, 0x30); break;
        case kShortReply: payload = expected, payload.resize(63, 0x30); break;
        case kMatchedResponse: payload = expected, payload.push_back('q'); break;
        case kText: payload = {'n', 'o'}; break;
        }
        EXPECT_EQ(Dispatch(e, c.kind, payload), c.result);
        EXPECT_EQ(State(e), c.next);
        EXPECT_EQ(Seq(e, kUpPeerEntryExpectSeq), 0x0100u) << "every kind takes its number";
        EXPECT_EQ(WireKinds(), c.sent == kNone ? std::vector<int>{} : std::vector<int>{c.sent});
        EXPECT_EQ(CallsTo(UpPeerSendReset_routine.address).size(), c.resets);
        EXPECT_EQ(CallsTo(UpPeerProtocolError_routine.address).size(), c.protocolErrors);
        ASSERT_EQ(events.size(), c.event == kNone ? 0u : 1u);
        if (c.event != kNone) {
            EXPECT_EQ(events[0].r1, static_cast<u32>(c.event));
        }
        ASSERT_EQ(closes.size(), c.detail == kNone ? 0u : 1u);
        if (c.detail != kNone) {
            EXPECT_EQ(closes[0].r1, static_cast<u32>(c.detail));
        }
        EXPECT_EQ(Peek32(e + kUpPeerEntryHold), c.hold);
        const std::vector<u32> closedList = ClosedList();
        EXPECT_EQ(std::count(closedList.begin(), closedList.end(), e), c.next == 7 ? 1 : 0);
        if (c.next != 7) Call(UpPeerMarkClosed_routine, {e});
    }
}

TEST_F(PeerStatesTest, ChallengesAreAnsweredAndTheCounterChallengeKept) {
    // Incoming: the peer's challenge answered, this side's own sent and its answer kept.
    const Octets peerChallenge = Counting(0x30, 32);
    const u32 in = NewEntry(kUpPeerStateIncoming, kPeerAddress, 1, 0);
    EXPECT_EQ(Dispatch(in, kUpPeerKindConnect, peerChallenge), 1u);
    ASSERT_EQ(wire.size(), 1u);
    const Octets& reply = wire[0].bytes;
    ASSERT_EQ(reply.size(), 71u);
    EXPECT_EQ(Octets(reply.begin() + 7, reply.begin() + 39), Answered(peerChallenge));
    const Octets ours(reply.begin() + 39, reply.end());
    for (u8 c : ours) {
        EXPECT_TRUE(c >= 0x21 && c < 0x21 + 0x5D) << "a challenge is printable";
    }
    EXPECT_EQ(Bytes(in + kUpPeerEntryExpected, 32), Answered(ours));
    EXPECT_EQ(Peek32(in + kUpPeerEntryChallengeSent), now);
    // Outgoing: the counter-challenge answered, the connect data sent and freed.
    wire.clear();
    const u32 out = NewEntry(kUpPeerStateHelloSent, kPeerAddress, 2, 1);
    const Octets expected = Counting(0x41, 32), counter = Counting(0x61, 32);
    PlantBytes(out + kUpPeerEntryExpected, expected);
    const u32 connect = Allocate(4);
    PlantBytes(connect, {'d', 'a', 't', 'a'});
    Plant32(out + kUpPeerEntryPayload, connect);
    Plant32(out + kUpPeerEntryPayloadLength, 4);
    Octets payload = expected;
    payload.insert(payload.end(), counter.begin(), counter.end());
    EXPECT_EQ(Dispatch(out, kUpPeerKindChallenge, payload), 1u);
    ASSERT_EQ(wire.size(), 1u);
    Octets response = {kTag0, kTag1, 3, 0, 0, 0, 1};
    const Octets answered = Answered(counter);
    response.insert(response.end(), answered.begin(), answered.end());
    response.insert(response.end(), {'d', 'a', 't', 'a'});
    EXPECT_EQ(wire[0].bytes, response);
    EXPECT_EQ(Peek32(out + kUpPeerEntryPayload), 0u);
    EXPECT_EQ(Peek32(out + kUpPeerEntryPayloadLength), 4u);
    EXPECT_EQ(live.count(connect), 0u);
}

TEST_F(PeerStatesTest, TheAcceptCallbackGetsTheRoundTripAndTheConnectData) {
    const u32 e = NewEntry(kUpPeerStateChallengeSent, kPeerAddress, kPeerPort, 0);
    const Octets expected = Counting(0x41, 32);
    PlantBytes(e + kUpPeerEntryExpected, expected);
    Plant32(e + kUpPeerEntryChallengeSent, 0xFFFFFF00);
    now = 0x40; // the clock wrapped meanwhile
    Plant32(kManager + kUpPeerMgrAccept, kAcceptCb);
    Octets payload = expected;
    payload.insert(payload.end(), {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(Dispatch(e, kUpPeerKindResponse, payload), 1u);
    ASSERT_EQ(accepts.size(), 1u);
    EXPECT_EQ(accepts[0].manager, kManager);
    EXPECT_EQ(accepts[0].entry, e);
    EXPECT_EQ(accepts[0].address, kPeerAddress);
    EXPECT_EQ(accepts[0].port, kPeerPort);
    EXPECT_EQ(accepts[0].roundTrip, 0x140u);
    EXPECT_EQ(accepts[0].data, kPayload + 32);
    EXPECT_EQ(accepts[0].length, 5u);
    EXPECT_EQ(State(e), kUpPeerStateRequested);
}

TEST_F(PeerStatesTest, DataGoesToHandlerZeroOrElseTheDataCallback) {
    const u32 e = NewEntry(kUpPeerStateConnected);
    PlantString(kPayload, "hey");
    EXPECT_EQ(Call(UpPeerOnData_routine, {e, kPayload, 3}).r0, 1u);
    EXPECT_EQ(Call(UpPeerDeliverRaw_routine, {e, kPayload, 2}).r0, 1u);
    EXPECT_EQ(Call(UpPeerOnData_routine, {e, kPayload, 0}).r0, 1u);
    ASSERT_EQ(deliveredCalls.size(), 3u);
    EXPECT_EQ(deliveredCalls[0].r2, 3u);
    EXPECT_EQ(deliveredCalls[0].r3, 1u) << "sequenced";
    EXPECT_EQ(deliveredBytes[0], (Octets{'h', 'e', 'y'}));
    EXPECT_EQ(deliveredCalls[1].r3, 0u) << "raw";
    EXPECT_EQ(deliveredCalls[2].r1, 0u) << "no bytes: no data pointer";
    // With a handler record the data callback is left out.
    Plant32(kData + 0x700, kHandlerCb);
    Call(ULibArrayAppend_routine, {Peek32(e + kUpPeerEntryHandlers), kData + 0x700});
    EXPECT_EQ(Call(UpPeerOnData_routine, {e, kPayload, 3}).r0, 1u);
    EXPECT_EQ(Call(UpPeerDeliverRaw_routine, {e, kPayload, 3}).r0, 1u);
    EXPECT_EQ(deliveredCalls.size(), 3u);
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].entry, 0u) << "record index 0";
    EXPECT_EQ(handled[0].manager, e);
    EXPECT_EQ(handled[0].address, kPayload);
    EXPECT_EQ(handled[0].port, 3u);
    EXPECT_EQ(handled[0].roundTrip, 1u);
    EXPECT_EQ(handled[1].roundTrip, 0u);
    // Raw data during the handshake is dropped; sequenced data there is a protocol error.
    Plant32(e + kUpPeerEntryState, kUpPeerStateRequested);
    EXPECT_EQ(Call(UpPeerDeliverRaw_routine, {e, kPayload, 3}).r0, 1u);
    EXPECT_EQ(handled.size(), 2u);
    EXPECT_TRUE(CallsTo(UpPeerProtocolError_routine.address).empty());
    Call(UpPeerOnData_routine, {e, kPayload, 3});
    ASSERT_EQ(CallsTo(UpPeerProtocolError_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(UpPeerProtocolError_routine.address)[0].r0, e);
}

TEST_F(PeerStatesTest, AClosedEntryIsListedOnce) {
    const u32 e = NewEntry(kUpPeerStateConnected);
    Call(UpPeerMarkClosed_routine, {e});
    Call(UpPeerMarkClosed_routine, {e});
    EXPECT_EQ(ClosedList(), std::vector<u32>{e});
    EXPECT_EQ(Lookup(kPeerAddress, kPeerPort), 0u);
}

TEST_F(PeerStatesTest, ClosesByTheApplication) {
    // Graceful: kind 6 out, the entry waits in state 6.
    const u32 a = NewEntry(kUpPeerStateConnected, kPeerAddress, 1);
    Call(UpPeerClose_routine, {a, 0});
    EXPECT_EQ(State(a), kUpPeerStateClosing);
    EXPECT_EQ(WireKinds(), std::vector<int>{kUpPeerKindClose});
    // Immediate: reset, close detail 0, and the entry freed through the closed list.
    const u32 b = NewEntry(kUpPeerStateConnected, kPeerAddress, 2);
    Call(UpPeerClose_routine, {b, 1});
    EXPECT_EQ(State(b), kUpPeerStateClosed);
    ASSERT_EQ(CallsTo(UpPeerSendReset_routine.address).size(), 1u);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].r0, b);
    EXPECT_EQ(closes[0].r1, kUpPeerDetailLocal);
    EXPECT_EQ(released, std::vector<u32>{b});
    EXPECT_TRUE(ClosedList().empty());
    // A closed entry is left alone.
    Call(UpPeerClose_routine, {b, 1});
    EXPECT_EQ(CallsTo(UpPeerSendReset_routine.address).size(), 1u);
}

// The close callback may release the manager, with the closed list and the
// entry on it: the close then stops instead of removing the entry a second time.
TEST_F(PeerStatesTest, AnImmediateCloseStopsOnceTheManagerIsGone) {
    const u32 e = NewEntry(kUpPeerStateConnected);
    releaseInCallback = true;
    Call(UpPeerClose_routine, {e, 1});
    EXPECT_EQ(closes.size(), 1u);
    EXPECT_EQ(CallsTo(SockCloseForward_routine.address).size(), 1u) << "the manager was released";
    EXPECT_EQ(released, std::vector<u32>{e}) << "freed once, with the closed list";
    // A reset that ended the manager stops it before any report.
    StartManager(kUpPeerModePlain);
    releaseInCallback = false;
    released.clear(), closes.clear();
    const u32 f = NewEntry(kUpPeerStateConnected);
    resetResult = 0;
    Call(UpPeerClose_routine, {f, 1});
    EXPECT_TRUE(closes.empty());
    EXPECT_TRUE(released.empty());
}

TEST_F(PeerStatesTest, OverflowResetsAndClosesWithDetailFour) {
    const u32 e = NewEntry(kUpPeerStateConnected);
    EXPECT_EQ(Call(UpPeerOverflowClose_routine, {e}).r0, 1u);
    EXPECT_EQ(State(e), kUpPeerStateClosed);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].r1, kUpPeerDetailOverflow);
    // An outgoing entry still connecting hears of it as event 1.
    const u32 out = NewEntry(kUpPeerStateHelloSent, kPeerAddress, 9, 1);
    EXPECT_EQ(Call(UpPeerOverflowClose_routine, {out}).r0, 1u);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].r1, kUpPeerEventOverflow);
    // A reset that could not go out ends it with 0, the entry untouched.
    resetResult = 0;
    const u32 g = NewEntry(kUpPeerStateConnected, kPeerAddress, 10);
    EXPECT_EQ(Call(UpPeerOverflowClose_routine, {g}).r0, 0u);
    EXPECT_EQ(State(g), kUpPeerStateConnected);
}

TEST_F(PeerStatesTest, AReportThatReleasedTheManagerStopsTheHandler) {
    const u32 e = NewEntry(kUpPeerStateResponseSent);
    releaseInCallback = true;
    EXPECT_EQ(Dispatch(e, kUpPeerKindAccept, {}), 0u);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(CallsTo(SockCloseForward_routine.address).size(), 1u);
}

// Two entries of one manager play both consoles: every datagram one sends is
// handed to the other's sequenced receive path.
TEST_F(PeerStatesTest, TwoPeersCompleteTheHandshakeAndExchangeData) {
    constexpr u32 kAddressA = 0x0B01A8C0, kPortA = 0x4000, kOut = kData + 0x900;
    const u32 b = NewEntry(kUpPeerStateIncoming, kAddressA, kPortA, 0); // B's entry for peer A
    Plant32(kManager + kUpPeerMgrAccept, kAcceptCb);
    ASSERT_EQ(Call(UpPeerEntryAddOutgoing_routine, {kManager, kOut, kPeerAddress, kPeerPort}).r0, kUpPeerOk);
    const u32 a = Peek32(kOut); // A's entry for peer B
    Plant32(a + kUpPeerEntryHookResult, kEventCb);
    Plant32(a + kUpPeerEntryHookData, kDataCb);
    PlantString(kPayload, "join");
    size_t seen = 0;
    // Hands what was sent since the last call, and what that made the other
    // side send, to the entry each datagram is for.
    auto deliver = [&] {
        while (seen < wire.size()) {
            const Wire w = wire[seen++];
            // A sends to B's address (last byte 0x0A), B to A's (0x0B).
            const u32 receiver = w.to.at(7) == 0x0A ? b : a;
            ASSERT_EQ(Receive(receiver, w.bytes), 1u) << "datagram " << seen;
        }
    };
    EXPECT_EQ(Call(UpPeerEntryConnect_routine, {a, kPayload, 4, 0}).r0, kUpPeerOk);
    deliver(); // kind 1 to B, B's kind 2 to A, A's kind 3 to B
    EXPECT_EQ(State(b), kUpPeerStateRequested);
    ASSERT_EQ(accepts.size(), 1u);
    EXPECT_EQ(Bytes(accepts[0].data, accepts[0].length), (Octets{'j', 'o', 'i', 'n'}));
    EXPECT_EQ(State(a), kUpPeerStateResponseSent);
    EXPECT_EQ(Call(UpPeerAccept_routine, {b, 0}).r0, 1u);
    deliver(); // kind 4 to A
    EXPECT_EQ(State(a), kUpPeerStateConnected);
    EXPECT_EQ(State(b), kUpPeerStateConnected);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].r1, kUpPeerEventConnected);
    EXPECT_EQ(WireKinds(), (std::vector<int>{1, 2, 3, 4}));
    // Each side's messages left its send buffer as the other's acknowledged them.
    EXPECT_TRUE(PendingSeqs(a).empty()) << "kind 4 acknowledged kinds 1 and 3";
    EXPECT_EQ(PendingSeqs(b), std::vector<u32>{1}) << "kind 4 waits for A's acknowledgement";
    // Data from B reaches A's consumer; it acknowledges B's kind 4 on its way back.
    PlantString(kPayload, "hello");
    EXPECT_EQ(Call(UpPeerSend_routine, {b, kPayload, 5, 1}).r0, 1u);
    deliver();
    ASSERT_EQ(deliveredBytes.size(), 1u);
    EXPECT_EQ(deliveredBytes[0], (Octets{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(Call(UpPeerSend_routine, {a, kPayload, 2, 1}).r0, 1u);
    deliver();
    EXPECT_TRUE(PendingSeqs(b).empty());
    EXPECT_EQ(Seq(a, kUpPeerEntryExpectSeq), 3u);
    EXPECT_EQ(Seq(b, kUpPeerEntryExpectSeq), 3u);
}

} // namespace
} // namespace peerlink_states_test
