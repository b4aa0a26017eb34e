// A pass over a session's links: queued messages sent in order, waits
// expired, links stepped by state and closed with their user messages relayed;
// over a started extension block, whose sends leave a real datagram socket as
// UDP frames. The passes that send nothing stay on the block whose socket
// wrappers are doubled: its step runs the manager's receive and timer steps,
// which are not translated.
#include "game/overlays/ov00/tests/last_stores.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/tests/ulink_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/tests/ulink_ip_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/ulink_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

namespace ulink_test {
namespace links {

constexpr u32 kPort = 0xC234; // past the halfword's sign
constexpr u32 kCallback = 0x02345700;

class DocLinksTest : public ULinkBlockTest {
protected:
    // Queues a framed message by value: its bytes in a heap block, the code,
    // the body's offset.
    u32 QueueMessage(u32 link, const std::string& framed, u32 code, u32 body) {
        const u32 element = kData + 0x40;
        PlantBuffer(element, framed);
        Plant32(element + kDocLinkMsgCode, code);
        Plant32(element + kDocLinkMsgBody, body);
        const u32 data = Peek32(element);
        Call(ULibArrayAppend_routine, {Peek32(link + kDocLinkQueue), element});
        return data;
    }
    u32 QueueCount(u32 link) { return Peek32(Peek32(link + kDocLinkQueue) + kUlaCount); }
    static std::vector<std::pair<u32, u32>> WithLink(u32 link, std::vector<std::pair<u32, u32>> ranges) {
        ranges.push_back({link, link + kDocLinkBytes});
        return ranges;
    }
};

// The queued messages' sends on a real datagram socket, as UDP frames.
class DocLinksIpTest : public ULinkIpTest {
protected:
    // 10.0.0.5 as it lies in memory and as the frame carries it.
    static constexpr u32 kPeer = 0x0500000A, kWirePeer = 0x0A000005, kElement = 0x02103000;
    // Queues a framed message by value: its bytes in a heap block, the code,
    // the body's offset.
    u32 QueueMessage(u32 link, const std::string& framed, u32 code, u32 body) {
        PlantBuffer(kElement, framed);
        Wr(kElement + kDocLinkMsgCode, code);
        Wr(kElement + kDocLinkMsgBody, body);
        const u32 data = Rd(kElement);
        Call(ULibArrayAppend_routine.address, {Rd(link + kDocLinkQueue), kElement});
        return data;
    }
    u32 QueueCount(u32 link) { return Rd(Rd(link + kDocLinkQueue) + kUlaCount); }
    u32 QueueFirst(u32 link) { return Rd(Rd(link + kDocLinkQueue) + kUlaData); }
};

TEST_F(DocLinksIpTest, SendQueuedContinuesAPartlySentMessageAtTheNextPass) {
    const std::string first = std::string(60, 'a') + std::string(40, 'b'), second = "second";
    Start([&] {
        StartBlock();
        const u32 e = Connect(kPeer, kPort);
        const u32 link = NewLink(7, 1, kPeer, kPort);
        const u32 data = QueueMessage(link, first, 5, 10);
        QueueMessage(link, second, 1, 0);
        // 63 free: a chunk of 40 fills the send buffer, the rest waits.
        Wr(e + kUpPeerEntrySendBuffer + kUpPeerBufCapacity, 63);
        EXPECT_EQ(Call(DocLinkSendQueued_routine.address, {kHandle, link}), 0u);
        EXPECT_EQ(frames, Frames(kWirePeer, kPort, {first.substr(0, 40)}));
        EXPECT_EQ(QueueCount(link), 2u);
        EXPECT_EQ(Rd(QueueFirst(link) + kDocLinkBufConsumed), 40u);

        Wr(e + kUpPeerEntrySendBuffer + kUpPeerBufCapacity, kSendCapacity);
        frames.clear();
        EXPECT_EQ(Call(DocLinkSendQueued_routine.address, {kHandle, link}), 0u);
        EXPECT_EQ(frames, (std::vector<Bytes_>{UdpFrame(ident, 1024, kPort, kWirePeer, Message(1, first.substr(40))),
                                               UdpFrame(ident + 1, 1024, kPort, kWirePeer, Message(2, second))}));
        EXPECT_EQ(QueueCount(link), 0u);
        EXPECT_EQ(live.count(data), 0u) << "a sent message's bytes are freed";
        EXPECT_EQ(Rd(link + kDocLinkState), kDocLinkNew);
    });
    ASSERT_TRUE(ended);
}

TEST_F(DocLinksIpTest, SendQueuedWaitsBehindBufferedBytesAndFinishesOnAGoneConnection) {
    Start([&] {
        StartBlock();
        const u32 e = Connect(kPeer, kPort);
        const u32 link = NewLink(7, 1, kPeer, kPort);
        QueueMessage(link, "framed", 5, 0);
        PlantBuffer(link + kDocLinkSend, "raw");
        EXPECT_EQ(Call(DocLinkSendQueued_routine.address, {kHandle, link}), 0u);
        EXPECT_EQ(QueueCount(link), 1u);

        // The peer's entry closed: the send is refused and the link is done.
        Wr(link + kDocLinkSend + kDocTextLength, 0);
        Wr(e + kUpPeerEntryState, kUpPeerStateClosed);
        {
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(DocLinkSendQueued_routine.address, {kHandle, link}), 0u);
            ov00test::ExpectLastStoresFit(watch, {{link + kDocLinkState, 4}}); // a small state over a small one
        }
        EXPECT_EQ(Rd(link + kDocLinkState), kDocLinkFinished);
        EXPECT_EQ(QueueCount(link), 1u) << "the message stays for the relay";
        EXPECT_EQ(Call(DocLinkSendQueued_routine.address, {kHandle, 0}), 3u);
    });
    ASSERT_TRUE(ended);
    EXPECT_TRUE(frames.empty());
}

TEST_F(DocLinksTest, SendQueuedSendsTheQueueInOrderAndFinishesOnAGoneConnection) {
    constexpr u32 kAddr = 0x0A00000B;
    Connect(kAddr, kPort);
    const u32 link = NewLink(7, 1, kAddr, kPort);
    const u32 first = QueueMessage(link, "first", 5, 0), second = QueueMessage(link, "second", 1, 0);
    const u32 queue = Peek32(link + kDocLinkQueue), elements = Peek32(queue + kUlaData);
    const std::vector<std::pair<u32, u32>> queueBytes = {
        {queue, queue + kULibArrayBytes}, {elements, elements + kUlaDefaultCapacity * kDocLinkMessageBytes}};
    // The flush keeps the port's low half only: its calls show the link's port whole.
    Through(DocLinkFlush_routine.address, &DocLinkFlush);
    fentest::callLog.calls.clear();
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocLinkSendQueued_routine, {kHandle, link}).r0, 0u);
        // The link itself keeps its state; the queue's bytes are the array's.
        watch.ExpectChangesWithin(WithLink(link, queueBytes), watch.AsLeftWithin(queueBytes));
    }
    // (handle, address, port, buffer; stack: the gone flag, compact 0), each message's in turn;
    // the gone flag is the caller's word above the two stack words.
    const std::vector<fentest::Call> flushes = CallsTo(DocLinkFlush_routine.address);
    ASSERT_EQ(flushes.size(), 2u);
    const u32 gone = flushes[0].sp + 8;
    ExpectCallsTo(DocLinkFlush_routine.address,
                  {{kHandle, kAddr, kPort, elements, gone, 0}, {kHandle, kAddr, kPort, elements, gone, 0}});
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(std::string(wire[0].bytes.end() - 5, wire[0].bytes.end()), "first");
    EXPECT_EQ(std::string(wire[1].bytes.end() - 6, wire[1].bytes.end()), "second");
    EXPECT_EQ(QueueCount(link), 0u);
    EXPECT_EQ(live.count(first) + live.count(second), 0u);

    // Buffered bytes go first: the queue waits, a length past a halfword too.
    QueueMessage(link, "third", 5, 0);
    Plant32(link + kDocLinkSend + kDocTextLength, 0x10000);
    wire.clear();
    EXPECT_EQ(CallChanging(DocLinkSendQueued_routine, {kHandle, link}, {}), 0u);
    EXPECT_TRUE(wire.empty());

    // Without a connection nothing goes and the link is finished; the message stays.
    const u32 lone = NewLink(8, 1, kAddr + 1, kPort);
    QueueMessage(lone, "fourth", 5, 0);
    const u32 loneElements = Peek32(Peek32(lone + kDocLinkQueue) + kUlaData);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocLinkSendQueued_routine, {kHandle, lone}).r0, 0u);
        watch.ExpectChangesWithin(
            {{lone, lone + kDocLinkBytes}, {loneElements, loneElements + kUlaDefaultCapacity * kDocLinkMessageBytes}},
            {fentest::At32(lone + kDocLinkState, kDocLinkFinished), fentest::At32(loneElements + kDocTextLength, 6),
             fentest::At32(loneElements + kDocLinkBufConsumed, 0)});
    }
    EXPECT_EQ(QueueCount(lone), 1u);
    EXPECT_TRUE(wire.empty());
    EXPECT_EQ(CallChanging(DocLinkSendQueued_routine, {kHandle, 0}, {}), 3u);
}

// A peer id past a halfword: reports and relays name it whole.
constexpr u32 kPeerId = 0x00014711;

class DocLinkWaitsTest : public DocLinksTest {
protected:
    u32 link = 0;
    void SetUp() override {
        DocLinksTest::SetUp();
        link = NewLink(kPeerId, 1);
    }
    u32 Wait(u32 kind, u32 callback, u32 state, u32 due, u32 data = 0) {
        const u32 w = Allocate(24);
        Fill(w, 24, 0);
        Plant32(w + kDocWaitKind, kind), Plant32(w + kDocWaitCallback, callback);
        Plant32(w + kDocWaitState, state), Plant32(w + kDocWaitDue, due), Plant32(w + kDocWaitData, data);
        Call(DocLinkWaitAppend_routine, {link, w});
        return w;
    }
};

TEST_F(DocLinkWaitsTest, DueRecordsGoAndAWaitingOneReportsItsExpiry) {
    // The clock past the sign bit: due times compare unsigned, as whole words (a due time equal
    // to the clock is not yet due, whatever its low half).
    millis = 0x80000010;
    const u32 forever = Wait(kDocWaitForever, kCallback, kDocWaitPending, 10);
    const u32 notDue = Wait(0, kCallback, kDocWaitPending, 0x80000010);
    const u32 silent = Wait(0, 0, kDocWaitPending, 10);
    const u32 reported = Wait(0, kCallback, kDocWaitPending, 10, 0x8A51C3D7);
    const u32 quiet = Wait(0, kCallback, 7, 10);
    const u32 last = Wait(0, kCallback, kDocWaitPending, 10);
    Call(DocLinkRunWaits_routine, {kHandle, link});
    EXPECT_EQ(live.count(reported) + live.count(quiet), 0u);
    std::vector<u32> left;
    for (u32 w = Peek32(link + kDocLinkWaitWalk); w != 0; w = Peek32(w + kDocWaitNext)) left.push_back(w);
    EXPECT_EQ(left, (std::vector<u32>{forever, notDue, silent, last})) << "the last record never expires here";
    ASSERT_EQ(Queue().size(), 1u);
    const u32 node = Queue()[0], payload = Peek32(node + kDocCallPayload);
    EXPECT_EQ(Peek32(node + kDocCallCallback), kCallback);
    EXPECT_EQ(Peek32(node + kDocCallData), 0x8A51C3D7u);
    EXPECT_EQ(Peek32(node + kDocCallKind), kDocPayloadPlain);
    EXPECT_EQ(Peek32(node + kDocCallKey), 0u);
    EXPECT_EQ(Size(payload), 16u);
    EXPECT_EQ((std::vector<u32>{Peek32(payload), Peek32(payload + 4), Peek32(payload + 8), Peek32(payload + 12)}),
              (std::vector<u32>{kPeerId, 0, 0, 0}));
}

TEST_F(DocLinkWaitsTest, AOneRecordListNeverExpiresAndWithTwoOnlyTheFirstCan) {
    millis = 5000;
    const u32 only = Wait(0, kCallback, kDocWaitPending, 1);
    CallChanging(DocLinkRunWaits_routine, {kHandle, link}, {}); // the last record is never walked
    EXPECT_EQ(live.count(only), 1u);
    const u32 second = Wait(0, kCallback, kDocWaitPending, 1);
    Call(DocLinkRunWaits_routine, {kHandle, link});
    EXPECT_EQ(live.count(only), 0u);
    EXPECT_EQ(live.count(second), 1u);
    EXPECT_EQ(Queue().size(), 1u);
    CallChanging(DocLinkRunWaits_routine, {kHandle, 0}, {});
}

class DocLinkStepTest : public DocLinksTest {
protected:
    void SetUp() override {
        DocLinksTest::SetUp();
        // The phases' steps: (handle, link) -> result, as their rows give them.
        for (u32 a : {DocLinkStepInitiator_routine.address, DocLinkStepResponder_routine.address,
                      DocLinkStepEstablished_routine.address})
            Fake(a, [this, a](u32* r) -> u32 {
                EXPECT_EQ(r[0], kHandle);
                if (a != DocLinkStepEstablished_routine.address && becomes != 0)
                    Plant32(r[1] + kDocLinkState, becomes);
                return a == DocLinkStepEstablished_routine.address ? established : phase;
            });
        Fake(DocRelayMessage_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHandle);
            relayed.push_back({r[1], r[2], String(r[3])});
            return 0u;
        });
    }
    u32 phase = 0, established = 0, becomes = 0;
    struct Relay {
        u32 peer, code;
        std::string text;
        bool operator==(const Relay&) const = default;
    };
    std::vector<Relay> relayed;
    size_t Calls(const fen::Routine& routine) { return CallsTo(routine.address).size(); }
};

TEST_F(DocLinkStepTest, StepRunsTheSidesPhaseUntilEstablished) {
    struct Case {
        const char* what;
        u32 state, openedByUs, phase, becomes, established;
        u32 result;
        bool initiator, responder, establishedStep;
    };
    const Case cases[] = {
        {"new: nothing moved it", kDocLinkNew, 1, 0, 0, 0, 3, false, false, false},
        {"initiator waiting", kDocLinkRequested, 1, 0, 0, 0, 0, true, false, false},
        {"responder waiting", kDocLinkIntroducing, 0, 0, 0, 0, 0, false, true, false},
        {"initiator fails", kDocLinkIntroducing, 1, 3, 0, 0, 3, true, false, false},
        {"responder fails", kDocLinkRequested, 0, 7, 0, 0, 7, false, true, false},
        {"responder just accepted", kDocLinkIntroducing, 0, 0, kDocLinkEstablished, 4, 4, false, true, true},
        {"finished: still its side's step", kDocLinkFinished, 1, 0, 0, 0, 0, true, false, false},
        {"established", kDocLinkEstablished, 1, 9, 0, 1, 1, false, false, true},
        {"opened by us, the flag in its upper half", kDocLinkRequested, 0x00010000, 0, 0, 0, 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 link = NewLink(5, c.openedByUs);
        Plant32(link + kDocLinkState, c.state);
        phase = c.phase, becomes = c.becomes, established = c.established;
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocLinkStep_routine, {kHandle, link}).r0, c.result);
        // Only the phase's own state change; the wait list is empty, so the expiry stores nothing.
        std::vector<fentest::ChangedBytes> rows;
        if (c.becomes != 0) rows.push_back(fentest::At32(link + kDocLinkState, c.becomes));
        watch.ExpectChanges(rows);
        std::vector<fentest::CallRow> calls;
        if (c.initiator) calls.push_back({DocLinkStepInitiator_routine.address, {kHandle, link}});
        if (c.responder) calls.push_back({DocLinkStepResponder_routine.address, {kHandle, link}});
        if (c.establishedStep) calls.push_back({DocLinkStepEstablished_routine.address, {kHandle, link}});
        ExpectCallList(calls);
    }
}

TEST_F(DocLinkStepTest, CloseRelaysUserMessagesAndFreesEverything) {
    // Codes compare signed with 100: 99 and a negative one go to the server, 100 is dropped.
    const u32 link = NewLink(kPeerId, 1);
    const u32 a = QueueMessage(link, "hdr5\nfive", 99, 5), b = QueueMessage(link, "hdr\nlist", 100, 4),
              c = QueueMessage(link, "h\none", 0xFFFFFFFF, 2);
    PlantBuffer(link + kDocLinkReceive, "in");
    PlantBuffer(link + kDocLinkSend, "out");
    const u32 in = Peek32(link + kDocLinkReceive), out = Peek32(link + kDocLinkSend),
              queue = Peek32(link + kDocLinkQueue), elements = Peek32(queue + kUlaData);
    const u32 kept = NewLink(kPeerId + 1, 1);
    freed.clear();
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(DocLinkClose_routine, {kHandle, link});
        // The list skips the link, the freed link's owned words are cleared; the
        // queue's own bytes are the array's (its tests check them).
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{
                                fentest::At32(kept + kDocLinkNext, 0), fentest::At32(link + kDocLinkReceive, 0),
                                fentest::At32(link + kDocLinkSend, 0), fentest::At32(link + kDocLinkQueue, 0)} +
                            watch.AsLeftWithin({{queue, queue + kULibArrayBytes},
                                                {elements, elements + kUlaDefaultCapacity * kDocLinkMessageBytes}}));
    }
    EXPECT_EQ(relayed, (std::vector<Relay>{{kPeerId, 99, "five"}, {kPeerId, 0xFFFFFFFF, "one"}}));
    EXPECT_EQ(Links(), std::vector<u32>{kept});
    EXPECT_EQ(freed, (std::vector<u32>{a, b, c, in, out, elements, queue, link}));

    // A link the list does not hold: nothing happens.
    const u32 stray = NewLink(9, 1);
    Plant32(kSession + kDocSessionLinks, kept);
    freed.clear();
    fentest::callLog.calls.clear();
    CallChanging(DocLinkClose_routine, {kHandle, stray}, {});
    ExpectCallList({});
    // No link, or a session with no links: nothing either.
    const struct { u32 head, link; } idle[] = {{kept, 0}, {0, stray}, {0, 0}};
    for (const auto& x : idle) {
        Plant32(kSession + kDocSessionLinks, x.head);
        fentest::callLog.calls.clear();
        CallChanging(DocLinkClose_routine, {kHandle, x.link}, {});
        ExpectCallList({});
    }
}

TEST_F(DocLinkStepTest, CloseUnlinksFromTheMiddleOfTheList) {
    const u32 c = NewLink(3, 1), b = NewLink(2, 1), a = NewLink(1, 1);
    const u32 queue = Peek32(b + kDocLinkQueue);
    fentest::MemoryWatch watch = WatchMemory();
    Call(DocLinkClose_routine, {kHandle, b});
    watch.ExpectStores(
        {{a + kDocLinkNext, 4, c}, {b + kDocLinkReceive, 4, 0}, {b + kDocLinkSend, 4, 0}, {b + kDocLinkQueue, 4, 0}});
    watch.ExpectChanges({fentest::At32(a + kDocLinkNext, c), fentest::At32(b + kDocLinkReceive, 0),
                         fentest::At32(b + kDocLinkSend, 0), fentest::At32(b + kDocLinkQueue, 0)});
    EXPECT_EQ(live.count(queue) + live.count(b), 0u);
    EXPECT_EQ(Links(), (std::vector<u32>{a, c}));
    Call(DocLinkClose_routine, {kHandle, c});
    EXPECT_EQ(Links(), std::vector<u32>{a});
    // Two links before it: the walk follows the first's link to the second.
    const u32 x = NewLink(4, 1), y = NewLink(5, 1), z = NewLink(6, 1);
    fentest::MemoryWatch far = WatchMemory();
    Call(DocLinkClose_routine, {kHandle, x});
    far.ExpectChanges({fentest::At32(y + kDocLinkNext, a), fentest::At32(x + kDocLinkReceive, 0),
                       fentest::At32(x + kDocLinkSend, 0), fentest::At32(x + kDocLinkQueue, 0)});
    EXPECT_EQ(Links(), (std::vector<u32>{z, y, a}));
}

TEST_F(DocLinkStepTest, StepLinksClosesFinishedFailedAndExpiredLinks) {
    now = 0x1234C350; // past a halfword: the deadlines are read whole
    const auto make = [&](u32 state, u32 deadline) {
        const u32 l = NewLink(1, 1);
        Plant32(l + kDocLinkState, state);
        Plant32(l + kDocLinkDeadline, deadline);
        return l;
    };
    const u32 fresh = make(kDocLinkNew, now + 40000), finished = make(kDocLinkFinished, now + 40000),
              onTime = make(kDocLinkEstablished, now), late = make(kDocLinkEstablished, now - 1),
              negative = make(kDocLinkEstablished, 0x80000000);
    fentest::callLog.calls.clear();
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocSessionStepLinks_routine, {kHandle}).r0, 0u);
        // Of the session and the links, only the list and the closed links' owned
        // words change (the block's step keeps to its own records).
        std::vector<fentest::ChangedBytes> rows = {fentest::At32(kSession + kDocSessionLinks, onTime),
                                                   fentest::At32(onTime + kDocLinkNext, 0)};
        std::vector<std::pair<u32, u32>> ranges = {{kSession, kSession + 1600}, {onTime, onTime + kDocLinkBytes}};
        for (u32 l : {fresh, finished, late, negative}) {
            ranges.push_back({l, l + kDocLinkBytes});
            for (u32 off : {kDocLinkReceive, kDocLinkSend, kDocLinkQueue}) rows.push_back(fentest::At32(l + off, 0));
        }
        watch.ExpectChangesWithin(ranges, rows);
    }
    EXPECT_EQ(receives, std::vector<u32>{kManager}) << "one step of the peer manager first";
    EXPECT_EQ(timers, std::vector<u32>{kManager});
    EXPECT_EQ(Links(), std::vector<u32>{onTime}) << "the clock is compared signed with the deadline";
    for (u32 l : {fresh, finished, late, negative}) {
        EXPECT_EQ(live.count(l), 0u);
    }
    // The finished link is neither stepped nor timed; the new one fails its step.
    ExpectCallsTo(DocLinkStepEstablished_routine, {{kHandle, negative}, {kHandle, late}, {kHandle, onTime}});
    ExpectCallsTo(ULibClockRead_routine, {{0}, {0}, {0}});

    established = 3;
    EXPECT_EQ(Call(DocSessionStepLinks_routine, {kHandle}).r0, 0u);
    EXPECT_TRUE(Links().empty()) << "a failing step closes its link";
}

} // namespace links
} // namespace ulink_test
