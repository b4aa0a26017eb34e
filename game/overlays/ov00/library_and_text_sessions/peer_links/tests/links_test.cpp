// A pass over a session's links: queued messages sent in order, waits
// expired, links stepped by state and closed with their user messages relayed;
// over a started extension block, whose sends leave a real datagram socket as
// UDP frames. The passes that send nothing stay on the block whose socket
// wrappers are doubled: its step runs the manager's receive and timer steps,
// which are not translated.
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/tests/ulink_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/tests/ulink_ip_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/ulink_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

namespace ulink_test {
namespace links {

constexpr u32 kPort = 0x1234;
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
        EXPECT_EQ(Call(DocLinkSendQueued_routine.address, {kHandle, link}), 0u);
        EXPECT_EQ(Rd(link + kDocLinkState), kDocLinkFinished);
        EXPECT_EQ(QueueCount(link), 1u) << "the message stays for the relay";
        EXPECT_EQ(Call(DocLinkSendQueued_routine.address, {kHandle, 0}), 3u);
    });
    ASSERT_TRUE(ended);
    EXPECT_TRUE(frames.empty());
}

class DocLinkWaitsTest : public DocLinksTest {
protected:
    u32 link = 0;
    void SetUp() override {
        DocLinksTest::SetUp();
        link = NewLink(4711, 1);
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
    millis = 2000;
    const u32 forever = Wait(kDocWaitForever, kCallback, kDocWaitPending, 10);
    const u32 notDue = Wait(0, kCallback, kDocWaitPending, 2000);
    const u32 silent = Wait(0, 0, kDocWaitPending, 10);
    const u32 reported = Wait(0, kCallback, kDocWaitPending, 1999, 0x51);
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
    EXPECT_EQ(Peek32(node + kDocCallData), 0x51u);
    EXPECT_EQ(Peek32(node + kDocCallKind), kDocPayloadPlain);
    EXPECT_EQ(Peek32(node + kDocCallKey), 0u);
    EXPECT_EQ(Size(payload), 16u);
    EXPECT_EQ((std::vector<u32>{Peek32(payload), Peek32(payload + 4), Peek32(payload + 8), Peek32(payload + 12)}),
              (std::vector<u32>{4711, 0, 0, 0}));
}

TEST_F(DocLinkWaitsTest, AOneRecordListNeverExpiresAndWithTwoOnlyTheFirstCan) {
    millis = 5000;
    const u32 only = Wait(0, kCallback, kDocWaitPending, 1);
    Call(DocLinkRunWaits_routine, {kHandle, link});
    EXPECT_EQ(live.count(only), 1u);
    const u32 second = Wait(0, kCallback, kDocWaitPending, 1);
    Call(DocLinkRunWaits_routine, {kHandle, link});
    EXPECT_EQ(live.count(only), 0u);
    EXPECT_EQ(live.count(second), 1u);
    EXPECT_EQ(Queue().size(), 1u);
    Call(DocLinkRunWaits_routine, {kHandle, 0});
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
        size_t initiator, responder, establishedCalls;
    };
    const Case cases[] = {
        {"new: nothing moved it", kDocLinkNew, 1, 0, 0, 0, 3, 0, 0, 0},
        {"initiator waiting", kDocLinkRequested, 1, 0, 0, 0, 0, 1, 0, 0},
        {"responder waiting", kDocLinkIntroducing, 0, 0, 0, 0, 0, 0, 1, 0},
        {"initiator fails", kDocLinkIntroducing, 1, 3, 0, 0, 3, 1, 0, 0},
        {"responder just accepted", kDocLinkIntroducing, 0, 0, kDocLinkEstablished, 4, 4, 0, 1, 1},
        {"established", kDocLinkEstablished, 1, 9, 0, 1, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 link = NewLink(5, c.openedByUs);
        Plant32(link + kDocLinkState, c.state);
        phase = c.phase, becomes = c.becomes, established = c.established;
        const size_t i0 = Calls(DocLinkStepInitiator_routine), r0 = Calls(DocLinkStepResponder_routine),
                     e0 = Calls(DocLinkStepEstablished_routine);
        EXPECT_EQ(Call(DocLinkStep_routine, {kHandle, link}).r0, c.result);
        EXPECT_EQ(Calls(DocLinkStepInitiator_routine) - i0, c.initiator);
        EXPECT_EQ(Calls(DocLinkStepResponder_routine) - r0, c.responder);
        EXPECT_EQ(Calls(DocLinkStepEstablished_routine) - e0, c.establishedCalls);
    }
}

TEST_F(DocLinkStepTest, CloseRelaysUserMessagesAndFreesEverything) {
    const u32 link = NewLink(4711, 1);
    const u32 a = QueueMessage(link, "hdr5\nfive", 5, 5), b = QueueMessage(link, "hdr\nlist", 104, 4),
              c = QueueMessage(link, "h\none", 1, 2);
    PlantBuffer(link + kDocLinkReceive, "in");
    PlantBuffer(link + kDocLinkSend, "out");
    const u32 in = Peek32(link + kDocLinkReceive), out = Peek32(link + kDocLinkSend),
              queue = Peek32(link + kDocLinkQueue);
    const u32 kept = NewLink(4712, 1);
    Call(DocLinkClose_routine, {kHandle, link});
    EXPECT_EQ(relayed, (std::vector<Relay>{{4711, 5, "five"}, {4711, 1, "one"}}));
    EXPECT_EQ(Links(), std::vector<u32>{kept});
    for (u32 block : {a, b, c, in, out, queue, link}) {
        EXPECT_EQ(live.count(block), 0u) << std::hex << block;
    }
    // A link the list does not hold: nothing happens.
    const u32 stray = NewLink(9, 1);
    Plant32(kSession + kDocSessionLinks, kept);
    freed.clear();
    Call(DocLinkClose_routine, {kHandle, stray});
    EXPECT_TRUE(freed.empty());
    EXPECT_EQ(relayed.size(), 2u);
}

TEST_F(DocLinkStepTest, CloseUnlinksFromTheMiddleOfTheList) {
    const u32 c = NewLink(3, 1), b = NewLink(2, 1), a = NewLink(1, 1);
    Call(DocLinkClose_routine, {kHandle, b});
    EXPECT_EQ(Links(), (std::vector<u32>{a, c}));
    Call(DocLinkClose_routine, {kHandle, c});
    EXPECT_EQ(Links(), std::vector<u32>{a});
}

TEST_F(DocLinkStepTest, StepLinksClosesFinishedFailedAndExpiredLinks) {
    now = 50000;
    const auto make = [&](u32 state, u32 deadline) {
        const u32 l = NewLink(1, 1);
        Plant32(l + kDocLinkState, state);
        Plant32(l + kDocLinkDeadline, deadline);
        return l;
    };
    const u32 fresh = make(kDocLinkNew, 90000), finished = make(kDocLinkFinished, 90000),
              onTime = make(kDocLinkEstablished, 50000), late = make(kDocLinkEstablished, 49999),
              negative = make(kDocLinkEstablished, 0x80000000);
    EXPECT_EQ(Call(DocSessionStepLinks_routine, {kHandle}).r0, 0u);
    EXPECT_EQ(receives, std::vector<u32>{kManager}) << "one step of the peer manager first";
    EXPECT_EQ(timers, std::vector<u32>{kManager});
    EXPECT_EQ(Links(), std::vector<u32>{onTime}) << "the clock is compared signed with the deadline";
    for (u32 l : {fresh, finished, late, negative}) {
        EXPECT_EQ(live.count(l), 0u);
    }
    EXPECT_EQ(Calls(DocLinkStepEstablished_routine), 3u) << "the finished link is not stepped";

    established = 3;
    EXPECT_EQ(Call(DocSessionStepLinks_routine, {kHandle}).r0, 0u);
    EXPECT_TRUE(Links().empty()) << "a failing step closes its link";
}

} // namespace links
} // namespace ulink_test
