// The handshake and the sequenced kinds' handlers as a transition table
// (state x kind -> result, next state, datagram sent, reports), the hand-over
// of data to the entry's consumers, and the closes, on a manager whose
// datagrams leave through the real socket layer and are read off the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/overlays/ov00/tests/last_stores.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_ip_fixture.h"

namespace peerlink_states_test {
namespace {
using namespace peerlink_test;

using Octets = std::vector<u8>;

class PeerStatesTest : public PeerIpConnectTest {
protected:
    static constexpr u32 kPayload = kData + 0x400, kHandlerRecord = kData + 0x700, kReceived = kData + 0x800,
                         kOut = kData + 0x900;
    // Guest routines the tests play: the entry's hooks, the manager's accept
    // routine and a handler record's routine.
    static constexpr u32 kEventCb = 0x021C2200, kDataCb = 0x021C2210, kCloseCb = 0x021C2220, kAcceptCb = 0x021C2230,
                         kHandlerCb = 0x021C2240;
    static constexpr int kNone = -1;

    void SetUp() override {
        PeerIpConnectTest::SetUp();
        // Twenty-odd entries with their buffers: the heap of the links' rig,
        // clear of the kernel's records and of the socket layer's.
        next = 0x0210A000, heapEnd = 0x02120000;
        // Not translated, by their contracts: the reset and the protocol
        // error's reply (here they only answer), the acknowledgement (it
        // clears the pending one), the reorder comparison (ascending
        // sequence, wrapping as the peers count).
        Fake(UpPeerSendReset_routine.address, [this](u32*) { return resetResult; });
        Returns(UpPeerProtocolError_routine.address, 1);
        Fake(UpPeerSendAck_routine.address, [this](u32* r) {
            Wr(r[0] + kUpPeerEntryAckPending, 0);
            return 1u;
        });
        Returns(UpPeerSendGapRequest_routine.address, 1);
        ModelQueueCompare();
        Fake(kEventCb, [this](u32* r) {
            events.push_back({r[0], r[1], r[2], r[3]});
            if (releaseInCallback) Wr(kManager + kUpPeerMgrReleasePending, 1);
        });
        Fake(kCloseCb, [this](u32* r) {
            closes.push_back({r[0], r[1], 0, 0});
            if (releaseInCallback) Wr(kManager + kUpPeerMgrReleasePending, 1);
        });
        Fake(kDataCb, [this](u32* r) {
            deliveredBytes.push_back(r[1] == 0 ? Octets{} : Bytes(r[1], r[2]));
            deliveredCalls.push_back({r[0], r[1], r[2], r[3]});
        });
        Fake(kAcceptCb, [this](u32* r) {
            accepts.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1), fen::StackArg(2)});
            accepted.push_back(Bytes(fen::StackArg(1), fen::StackArg(2)));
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

    // Inside a guest thread: a new entry from the real entry creation in
    // `state`, with the test's hooks.
    u32 Entry(u32 state, u32 address = kPeerAddress, u32 port = kPeerPort, u32 openedByUs = 1) {
        const u32 e = NewEntry(state, address, port);
        Wr(e + kUpPeerEntryOpenedByUs, openedByUs);
        Wr(e + kUpPeerEntryHookResult, kEventCb);
        Wr(e + kUpPeerEntryHookData, kDataCb);
        Wr(e + kUpPeerEntryHookClosed, kCloseCb);
        return e;
    }
    u32 Dispatch(u32 e, u32 kind, const Octets& payload) {
        Plant(kPayload, payload);
        return Call(UpPeerDispatchKind_routine.address, {e, kind, kPayload, static_cast<u32>(payload.size())});
    }
    // Hands the peer's datagram to the sequenced receive path.
    u32 Receive(u32 e, const Octets& d) {
        Plant(kReceived, d);
        return Call(UpPeerOnSequenced_routine.address, {e, d[Prefix() + 2], kReceived, static_cast<u32>(d.size())});
    }
    u32 State(u32 e) { return Rd(e + kUpPeerEntryState); }
    // The kinds of the datagrams on the link.
    std::vector<int> WireKinds() {
        std::vector<int> out;
        for (const Wire& w : Wires()) out.push_back(w.bytes.at(Prefix() + 2));
        return out;
    }

    struct Report {
        u32 r0, r1, r2, r3;
    };
    struct Accept {
        u32 manager, entry, address, port, roundTrip, data, length;
    };
    std::vector<Report> events, closes, deliveredCalls;
    std::vector<Octets> deliveredBytes, accepted; // accepted: the connect data the accept routine got
    std::vector<Accept> accepts, handled;
    bool releaseInCallback = false;
    u32 resetResult = 1;
};

// What each handler makes of its kind in each state that matters.
TEST_F(PeerStatesTest, HandshakeAndKindsFollowTheTransitionTable) {
    enum Payload {
        kChallenge32,
        kChallenge31,
        kMatchedReply,
        kWrongReply,
        kShortReply,
        kMatchedResponse,
        kShortResponse, // the token's first 31 bytes, its last one in memory behind them
        kText
    };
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
        {"response of 31 bytes", 3, 0, 3, kShortResponse, true, 1, 3, kNone, 0, 1, kNone, kNone, 0},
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
    size_t done = 0;
    Start([&] {
        StartManager(kUpPeerModePlain);
        u32 port = 1;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            frames.clear(), events.clear(), closes.clear(), accepts.clear();
            fentest::callLog.calls.clear();
            // A port of its own: the last case's entry may still be indexed.
            const u32 e = Entry(c.state, kPeerAddress, port++, c.openedByUs);
            nds->ARM9Write16(e + kUpPeerEntryExpectSeq, 0x00FF);
            Plant(e + kUpPeerEntryExpected, expected);
            Wr(e + kUpPeerEntryChallengeSent, ms - 250);
            Wr(kManager + kUpPeerMgrAccept, c.acceptSet ? kAcceptCb : 0);
            // The connect data of an outgoing entry: a block of its own.
            const u32 connect = Allocate(3);
            Plant(connect, {'c', 'o', 'n'});
            Wr(e + kUpPeerEntryPayload, connect);
            Wr(e + kUpPeerEntryPayloadLength, 3);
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
            case kShortResponse: payload = expected, payload.resize(31); break;
            case kText: payload = {'n', 'o'}; break;
            }
            Plant(kPayload, payload);
            if (c.payload == kShortResponse) Plant(kPayload + 31, {expected[31]});
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(
                Call(UpPeerDispatchKind_routine.address, {e, c.kind, kPayload, static_cast<u32>(payload.size())}),
                c.result);
            // Every kind takes its number; a kind without a handler (7, past
            // the last) does nothing else. The handlers' own effect on the
            // entry is taken as left, the rest of theirs is seen below.
            const std::vector<fentest::ChangedBytes> own{fentest::At16(e + kUpPeerEntryExpectSeq, 0x0100),
                                                         fentest::At32(e + kUpPeerEntryState, c.next)};
            if (c.kind == 7)
                watch.ExpectChanges(own);
            else
                watch.ExpectChangesWithin({{e, e + kUpPeerEntryBytes}},
                                          watch.AsLeftWithin({{e, e + kUpPeerEntryBytes}}) + own);
            // The state and hold words and the sequence halfwords stored at their widths.
            watch.ExpectFieldWidths([e](u32 a) {
                for (auto [field, width] : {std::pair<u32, u32>{kUpPeerEntryState, 4},
                                            {kUpPeerEntryHold, 4},
                                            {kUpPeerEntryOpenedByUs, 4},
                                            {kUpPeerEntryPayloadLength, 4},
                                            {kUpPeerEntrySendSeq, 2},
                                            {kUpPeerEntryExpectSeq, 2}})
                    if (a >= e + field && a < e + field + width) return width;
                return 0u;
            });
            EXPECT_EQ(WireKinds(), c.sent == kNone ? std::vector<int>{} : std::vector<int>{c.sent});
            ExpectCallsTo(UpPeerSendReset_routine, std::vector<std::vector<u32>>(c.resets, {e}));
            ExpectCallsTo(UpPeerProtocolError_routine, std::vector<std::vector<u32>>(c.protocolErrors, {e}));
            ASSERT_EQ(events.size(), c.event == kNone ? 0u : 1u);
            if (c.event != kNone) {
                // (entry, code, data, length): a refusal hands on the peer's reason, any other
                // result no data.
                const bool refused = c.kind == kUpPeerKindReject;
                EXPECT_EQ((std::vector<u32>{events[0].r0, events[0].r1, events[0].r2, events[0].r3}),
                          (std::vector<u32>{e, static_cast<u32>(c.event), refused ? kPayload : 0,
                                            refused ? static_cast<u32>(payload.size()) : 0}));
            }
            ASSERT_EQ(closes.size(), c.detail == kNone ? 0u : 1u);
            if (c.detail != kNone) {
                EXPECT_EQ(closes[0].r0, e) << "the entry";
                EXPECT_EQ(closes[0].r1, static_cast<u32>(c.detail));
            }
            EXPECT_EQ(Rd(e + kUpPeerEntryHold), c.hold);
            const std::vector<u32> closedList = ClosedList();
            EXPECT_EQ(std::count(closedList.begin(), closedList.end(), e), c.next == 7 ? 1 : 0);
            if (c.next != 7) Call(UpPeerMarkClosed_routine.address, {e});
            done++;
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(done, std::size(cases));
}

TEST_F(PeerStatesTest, ChallengesAreAnsweredAndTheCounterChallengeKept) {
    const Octets peerChallenge = Counting(0x30, 32);
    const Octets expected = Counting(0x41, 32), counter = Counting(0x61, 32);
    std::vector<u32> results;
    std::vector<Wire> first, second;
    Octets kept;
    u32 in = 0, out = 0, connect = 0, challengeSent = 0;
    Start([&] {
        StartManager(kUpPeerModePlain);
        // Incoming: the peer's challenge answered, this side's own sent and its answer kept.
        in = Entry(kUpPeerStateIncoming, kPeerAddress, 1, 0);
        results.push_back(Dispatch(in, kUpPeerKindConnect, peerChallenge));
        first = Wires();
        kept = Bytes(in + kUpPeerEntryExpected, 32);
        challengeSent = Rd(in + kUpPeerEntryChallengeSent);
        // Outgoing: the counter-challenge answered, the connect data sent and freed.
        frames.clear();
        out = Entry(kUpPeerStateHelloSent, kPeerAddress, 2, 1);
        Plant(out + kUpPeerEntryExpected, expected);
        connect = Allocate(4);
        Plant(connect, {'d', 'a', 't', 'a'});
        Wr(out + kUpPeerEntryPayload, connect);
        Wr(out + kUpPeerEntryPayloadLength, 4);
        Octets payload = expected;
        payload.insert(payload.end(), counter.begin(), counter.end());
        results.push_back(Dispatch(out, kUpPeerKindChallenge, payload));
        second = Wires();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{1, 1}));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].to, (Octets{8, 2, 0, 1, 10, 0, 0, 5}));
    const Octets& reply = first[0].bytes;
    ASSERT_EQ(reply.size(), 71u);
    EXPECT_EQ(Octets(reply.begin() + 7, reply.begin() + 39), Answered(peerChallenge));
    const Octets ours(reply.begin() + 39, reply.end());
    for (u8 c : ours) {
        EXPECT_TRUE(c >= 0x21 && c < 0x21 + 0x5D) << "a challenge is printable";
    }
    EXPECT_EQ(kept, Answered(ours));
    EXPECT_EQ(challengeSent, ms);
    ASSERT_EQ(second.size(), 1u);
    Octets response = {kTag0, kTag1, 3, 0, 0, 0, 1};
    const Octets answered = Answered(counter);
    response.insert(response.end(), answered.begin(), answered.end());
    response.insert(response.end(), {'d', 'a', 't', 'a'});
    EXPECT_EQ(second[0].to, (Octets{8, 2, 0, 2, 10, 0, 0, 5}));
    EXPECT_EQ(second[0].bytes, response);
    EXPECT_EQ(Rd(out + kUpPeerEntryPayload), 0u);
    EXPECT_EQ(Rd(out + kUpPeerEntryPayloadLength), 4u);
    EXPECT_EQ(live.count(connect), 0u);
}

TEST_F(PeerStatesTest, TheAcceptCallbackGetsTheRoundTripAndTheConnectData) {
    const Octets expected = Counting(0x41, 32);
    u32 e = 0, result = 0, state = 0;
    Start([&] {
        StartManager(kUpPeerModePlain);
        e = Entry(kUpPeerStateChallengeSent, kPeerAddress, kPeerPort, 0);
        Plant(e + kUpPeerEntryExpected, expected);
        Wr(e + kUpPeerEntryChallengeSent, 0xFFFFFF00);
        ms = 0x40; // the clock wrapped meanwhile
        Wr(kManager + kUpPeerMgrAccept, kAcceptCb);
        Octets payload = expected;
        payload.insert(payload.end(), {'h', 'e', 'l', 'l', 'o'});
        result = Dispatch(e, kUpPeerKindResponse, payload);
        state = State(e);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 1u);
    ASSERT_EQ(accepts.size(), 1u);
    EXPECT_EQ(accepts[0].manager, kManager);
    EXPECT_EQ(accepts[0].entry, e);
    EXPECT_EQ(accepts[0].address, kPeerAddress);
    EXPECT_EQ(accepts[0].port, kPeerPort);
    EXPECT_EQ(accepts[0].roundTrip, 0x140u);
    EXPECT_EQ(accepts[0].data, kPayload + 32);
    EXPECT_EQ(accepts[0].length, 5u);
    EXPECT_EQ(state, kUpPeerStateRequested);
    EXPECT_TRUE(Wires().empty());
}

TEST_F(PeerStatesTest, DataGoesToHandlerZeroOrElseTheDataCallback) {
    std::vector<u32> results;
    size_t callbackCalls = 0, handledDuringHandshake = 0, errorsBefore = 0;
    u32 e = 0;
    Start([&] {
        StartManager(kUpPeerModePlain);
        e = Entry(kUpPeerStateConnected);
        PlantText(kPayload, "hey");
        // To the data callback: of the entry and the manager, only the hold
        // and the depth the hook's call takes and gives back.
        for (const fen::Routine* deliver : {&UpPeerOnData_routine, &UpPeerDeliverRaw_routine}) {
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(Call(deliver->address, {e, kPayload, deliver == &UpPeerOnData_routine ? 3u : 2u}));
            watch.ExpectChangesWithin(
                {{e, e + kUpPeerEntryBytes}, {kManager, kManager + kUpPeerMgrBytes}},
                {watch.Kept(e + kUpPeerEntryRefCount, 4), watch.Kept(kManager + kUpPeerMgrHookDepth, 4)});
        }
        results.push_back(Call(UpPeerOnData_routine.address, {e, kPayload, 0}));
        callbackCalls = deliveredCalls.size();
        // With a handler record the data callback is left out.
        Wr(kHandlerRecord, kHandlerCb);
        Call(ULibArrayAppend_routine.address, {Rd(e + kUpPeerEntryHandlers), kHandlerRecord});
        results.push_back(Call(UpPeerOnData_routine.address, {e, kPayload, 3}));
        results.push_back(Call(UpPeerDeliverRaw_routine.address, {e, kPayload, 3}));
        // Raw data during the handshake is dropped; sequenced data there is a protocol error.
        Wr(e + kUpPeerEntryState, kUpPeerStateRequested);
        {
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(Call(UpPeerDeliverRaw_routine.address, {e, kPayload, 3}));
            watch.ExpectChangesWithin({{e, e + kUpPeerEntryBytes}, {kManager, kManager + kUpPeerMgrBytes}}, {});
        }
        handledDuringHandshake = handled.size();
        errorsBefore = CallsTo(UpPeerProtocolError_routine.address).size();
        Call(UpPeerOnData_routine.address, {e, kPayload, 3});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{1, 1, 1, 1, 1, 1}));
    ASSERT_EQ(callbackCalls, 3u);
    ASSERT_EQ(deliveredCalls.size(), 3u);
    EXPECT_EQ(deliveredCalls[0].r2, 3u);
    EXPECT_EQ(deliveredCalls[0].r3, 1u) << "sequenced";
    EXPECT_EQ(deliveredBytes[0], (Octets{'h', 'e', 'y'}));
    EXPECT_EQ(deliveredCalls[1].r3, 0u) << "raw";
    EXPECT_EQ(deliveredCalls[2].r1, 0u) << "no bytes: no data pointer";
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].entry, 0u) << "record index 0";
    EXPECT_EQ(handled[0].manager, e);
    EXPECT_EQ(handled[0].address, kPayload);
    EXPECT_EQ(handled[0].port, 3u);
    EXPECT_EQ(handled[0].roundTrip, 1u);
    EXPECT_EQ(handled[1].roundTrip, 0u);
    EXPECT_EQ(handledDuringHandshake, 2u);
    EXPECT_EQ(errorsBefore, 0u);
    ASSERT_EQ(CallsTo(UpPeerProtocolError_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(UpPeerProtocolError_routine.address)[0].r0, e);
}

TEST_F(PeerStatesTest, AClosedEntryIsListedOnce) {
    u32 e = 0, found = 1;
    std::vector<u32> listed;
    Start([&] {
        StartManager(kUpPeerModePlain);
        e = Entry(kUpPeerStateConnected);
        {
            // The entry's state alone of its bytes (the hash and the list are the library's).
            fentest::MemoryWatch watch = WatchMemory();
            Call(UpPeerMarkClosed_routine.address, {e});
            watch.ExpectChangesWithin({{e, e + kUpPeerEntryBytes}},
                                      {fentest::At32(e + kUpPeerEntryState, kUpPeerStateClosed)});
        }
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(UpPeerMarkClosed_routine.address, {e});
            watch.ExpectUnchanged(); // closed already: nothing more
        }
        listed = ClosedList();
        found = Call(UpPeerLookup_routine.address, {kManager, kPeerAddress, kPeerPort});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(listed, std::vector<u32>{e});
    EXPECT_EQ(found, 0u);
}

TEST_F(PeerStatesTest, ClosesByTheApplication) {
    u32 a = 0, b = 0, stateA = 0, stateB = 0;
    size_t resetsAfterClose = 0;
    std::vector<int> kinds;
    std::vector<u32> listed;
    Start([&] {
        StartManager(kUpPeerModePlain);
        // Graceful: kind 6 out, the entry waits in state 6.
        a = Entry(kUpPeerStateConnected, kPeerAddress, 1);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(UpPeerClose_routine.address, {a, 0});
            // Of the entry's bytes the state alone (the send's sequence and buffers are the sender's).
            watch.ExpectChangesWithin({{a + kUpPeerEntryState, a + kUpPeerEntryState + 4}},
                                      {fentest::At32(a + kUpPeerEntryState, kUpPeerStateClosing)});
            ov00test::ExpectLastStoresFit(watch, {{a + kUpPeerEntryState, 4}}); // 5 to 6 shows no other way
        }
        stateA = State(a);
        kinds = WireKinds();
        // Immediate: reset, close detail 0, and the entry freed through the closed list.
        b = Entry(kUpPeerStateConnected, kPeerAddress, 2);
        Call(UpPeerClose_routine.address, {b, 1});
        stateB = State(b);
        resetsAfterClose = CallsTo(UpPeerSendReset_routine.address).size();
        listed = ClosedList();
        // A closed entry is left alone.
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpPeerClose_routine.address, {b, 1});
        watch.ExpectUnchanged();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(stateA, kUpPeerStateClosing);
    EXPECT_EQ(kinds, std::vector<int>{kUpPeerKindClose});
    EXPECT_EQ(stateB, kUpPeerStateClosed);
    EXPECT_EQ(resetsAfterClose, 1u);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].r0, b);
    EXPECT_EQ(closes[0].r1, kUpPeerDetailLocal);
    EXPECT_EQ(released, std::vector<u32>{b});
    EXPECT_TRUE(listed.empty());
    ExpectCallsTo(UpPeerSendReset_routine, {{b}});
    EXPECT_EQ(WireKinds(), std::vector<int>{kUpPeerKindClose}) << "the reset is not the stack's";
}

// The close callback may release the manager, with the closed list and the
// entry on it: the close then stops instead of removing the entry a second
// time; the manager's socket is closed on the socket layer.
TEST_F(PeerStatesTest, AnImmediateCloseStopsOnceTheManagerIsGone) {
    bool closed = false;
    u32 e = 0;
    Start([&] {
        StartManager(kUpPeerModePlain);
        e = Entry(kUpPeerStateConnected);
        releaseInCallback = true;
        Call(UpPeerClose_routine.address, {e, 1});
        closed = SocketClosed();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(closes.size(), 1u);
    EXPECT_TRUE(closed) << "the manager was released";
    EXPECT_EQ(released, std::vector<u32>{e}) << "freed once, with the closed list";
    EXPECT_EQ(live.count(kManager), 0u);
}

// A reset that ended the manager stops the close before any report.
TEST_F(PeerStatesTest, AnImmediateCloseStopsWhenTheResetEndedTheManager) {
    u32 f = 0;
    Start([&] {
        StartManager(kUpPeerModePlain);
        f = Entry(kUpPeerStateConnected);
        resetResult = 0;
        Call(UpPeerClose_routine.address, {f, 1});
    });
    ASSERT_TRUE(ended);
    ExpectCallsTo(UpPeerSendReset_routine, {{f}});
    EXPECT_TRUE(closes.empty());
    EXPECT_TRUE(released.empty());
}

TEST_F(PeerStatesTest, OverflowResetsAndClosesWithDetailFour) {
    std::vector<u32> results, states;
    size_t closesAfterFirst = 0;
    Start([&] {
        StartManager(kUpPeerModePlain);
        const u32 e = Entry(kUpPeerStateConnected);
        {
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(Call(UpPeerOverflowClose_routine.address, {e}));
            watch.ExpectChangesWithin(
                {{e, e + kUpPeerEntryBytes}},
                {fentest::At32(e + kUpPeerEntryState, kUpPeerStateClosed), watch.Kept(e + kUpPeerEntryRefCount, 4)});
        }
        states.push_back(State(e));
        closesAfterFirst = closes.size();
        // An outgoing entry still connecting hears of it as event 1.
        const u32 out = Entry(kUpPeerStateHelloSent, kPeerAddress, 9, 1);
        results.push_back(Call(UpPeerOverflowClose_routine.address, {out}));
        // A reset that could not go out ends it with 0, the entry untouched.
        resetResult = 0;
        const u32 g = Entry(kUpPeerStateConnected, kPeerAddress, 10);
        {
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(Call(UpPeerOverflowClose_routine.address, {g}));
            watch.ExpectUnchanged();
        }
        states.push_back(State(g));
        ExpectCallsTo(UpPeerSendReset_routine, {{e}, {out}, {g}});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{1, 1, 0}));
    EXPECT_EQ(states, (std::vector<u32>{kUpPeerStateClosed, kUpPeerStateConnected}));
    ASSERT_EQ(closesAfterFirst, 1u);
    EXPECT_EQ(closes[0].r1, kUpPeerDetailOverflow);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].r1, kUpPeerEventOverflow);
}

TEST_F(PeerStatesTest, AReportThatReleasedTheManagerStopsTheHandler) {
    u32 result = 1;
    bool closed = false;
    Start([&] {
        StartManager(kUpPeerModePlain);
        const u32 e = Entry(kUpPeerStateResponseSent);
        releaseInCallback = true;
        result = Dispatch(e, kUpPeerKindAccept, {});
        closed = SocketClosed();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_TRUE(closed);
    EXPECT_EQ(live.count(kManager), 0u);
}

// Two entries of one manager play both consoles: every datagram one sends is
// read off the link and handed to the other's sequenced receive path.
TEST_F(PeerStatesTest, TwoPeersCompleteTheHandshakeAndExchangeData) {
    constexpr u32 kAddressA = 0x0B00000A, kPortA = 0x4000; // 10.0.0.11
    u32 a = 0, b = 0;
    std::vector<u32> results, states;
    std::vector<std::vector<u32>> pending;
    std::vector<int> handshakeKinds;
    std::vector<u32> expectSeqs;
    std::vector<Octets> toA;
    Start([&] {
        StartManager(kUpPeerModePlain);
        b = Entry(kUpPeerStateIncoming, kAddressA, kPortA, 0); // B's entry for peer A
        Wr(kManager + kUpPeerMgrAccept, kAcceptCb);
        results.push_back(Call(UpPeerEntryAddOutgoing_routine.address, {kManager, kOut, kPeerAddress, kPeerPort}));
        a = Rd(kOut); // A's entry for peer B
        Wr(a + kUpPeerEntryHookResult, kEventCb);
        Wr(a + kUpPeerEntryHookData, kDataCb);
        PlantText(kPayload, "join");
        size_t seen = 0;
        // Hands what went out since the last call, and what that made the
        // other side send, to the entry each datagram is for.
        auto deliver = [&] {
            for (std::vector<Wire> wire = Wires(); seen < wire.size(); wire = Wires()) {
                const Wire w = wire[seen++];
                // A sends to B's address (10.0.0.5), B to A's (10.0.0.11).
                const u32 receiver = w.to.at(7) == 5 ? b : a;
                EXPECT_EQ(Receive(receiver, w.bytes), 1u) << "datagram " << seen;
            }
        };
        results.push_back(Call(UpPeerEntryConnect_routine.address, {a, kPayload, 4, 0}));
        deliver(); // kind 1 to B, B's kind 2 to A, A's kind 3 to B
        states.push_back(State(b));
        states.push_back(State(a));
        results.push_back(Call(UpPeerAccept_routine.address, {b, 0}));
        deliver(); // kind 4 to A
        states.push_back(State(a));
        states.push_back(State(b));
        handshakeKinds = WireKinds();
        pending.push_back(PendingSeqs(a));
        pending.push_back(PendingSeqs(b));
        // Data from B reaches A's consumer; it acknowledges B's kind 4 on its way back.
        PlantText(kPayload, "hello");
        results.push_back(Call(UpPeerSend_routine.address, {b, kPayload, 5, 1}));
        deliver();
        toA = deliveredBytes;
        results.push_back(Call(UpPeerSend_routine.address, {a, kPayload, 2, 1}));
        deliver();
        pending.push_back(PendingSeqs(b));
        expectSeqs = {Rd16(a + kUpPeerEntryExpectSeq), Rd16(b + kUpPeerEntryExpectSeq)};
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{kUpPeerOk, kUpPeerOk, 1, 1, 1}));
    EXPECT_EQ(states, (std::vector<u32>{kUpPeerStateRequested, kUpPeerStateResponseSent, kUpPeerStateConnected,
                                        kUpPeerStateConnected}));
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0], (Octets{'j', 'o', 'i', 'n'}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].r1, kUpPeerEventConnected);
    EXPECT_EQ(handshakeKinds, (std::vector<int>{1, 2, 3, 4}));
    // Each side's messages left its send buffer as the other's acknowledged them.
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_TRUE(pending[0].empty()) << "kind 4 acknowledged kinds 1 and 3";
    EXPECT_EQ(pending[1], std::vector<u32>{1}) << "kind 4 waits for A's acknowledgement";
    ASSERT_EQ(toA.size(), 1u);
    EXPECT_EQ(toA[0], (Octets{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_TRUE(pending[2].empty());
    EXPECT_EQ(expectSeqs, (std::vector<u32>{3, 3}));
    // Both sides' datagrams left from the manager's one port.
    for (u32 port : SourcePorts()) {
        EXPECT_EQ(port, 1024u);
    }
}

} // namespace
} // namespace peerlink_states_test
