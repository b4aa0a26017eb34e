// The session pump, the kind-word dispatch and the buffered send.
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/tests/session_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/ulink_layout.h"
#include "game/overlays/ov00/upper_protocols/session_extension/upext_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

namespace textproto_test {
namespace {

class DocPumpTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        for (u32 a :
             {DocReceiveStep_routine.address, DocRunRequests_routine.address, DocRequestReport_routine.address,
              DocSessionClose_routine.address, ULibForwardB_routine.address})
            Returns(a, 0);
        // The links' step runs for real over no links; its first act, the
        // extension block's step, asks for the block's context (here: a block
        // not started), which shows that the links were stepped.
        Fill(kExtContext, kDocExtLocalPort + 4, 0);
        Returns(DocExtContextGet_routine.address, kExtContext);
    }
    static constexpr u32 kExtContext = 0x0213E000;
    size_t LinkSteps() { return fentest::callLog.Count(DocExtContextGet_routine.address); }
    u32 Pump(u32 waitId) { return Call(DocSessionProcess_routine, {kHandle, waitId}).r0; }

    // A call for the end of the pass, queued behind the others: `callback`
    // (a routine the test plays) for the request `key`, without a payload.
    u32 QueueCall(u32 callback, u32 key) {
        const u32 call = Allocate(kDocCallBytes);
        Fill(call, kDocCallBytes, 0);
        Plant32(call + kDocCallCallback, callback), Plant32(call + kDocCallKey, key);
        const u32 tail = Session(kDocSessionQueueTail);
        if (tail == 0) {
            SetSession(kDocSessionQueueHead, call);
        } else {
            Plant32(tail + kDocCallNext, call);
        }
        SetSession(kDocSessionQueueTail, call);
        return call;
    }
    static constexpr u32 kCallbackA = 0x02180100, kCallbackB = 0x02180110;
};

// The connect step repeats only for a waiting caller, with a 10-unit wait
// before each repetition, until it answers or the state moves on.
TEST_F(DocPumpTest, ConnectStepRepeatsForAWaitingCallerUntilTheStateMoves) {
    SetSession(kDocSessionState, kDocConnecting);
    Spy(kCallbackA), Spy(kCallbackB);
    QueueCall(kCallbackA, 7), QueueCall(kCallbackB, 9);
    int steps = 0;
    Fake(DocConnectCheck_routine.address, [&](u32* r) -> u32 {
        EXPECT_EQ(r[0], kHandle);
        if (++steps == 3) SetSession(kDocSessionState, kDocConnected);
        return 0;
    });
    EXPECT_EQ(Pump(7), 0u);
    EXPECT_EQ(steps, 3);
    ExpectCallsTo(ULibForwardB_routine, {{10}, {10}});  // a wait before each repetition
    ExpectCallsTo(DocReceiveStep_routine, {{kHandle}}); // connected now: a receive pass
    EXPECT_EQ(fentest::callLog.Count(kCallbackA), 1u) << "the waited request's call is delivered";
    EXPECT_EQ(fentest::callLog.Count(kCallbackB), 0u) << "another request's call stays queued";
    EXPECT_NE(Session(kDocSessionQueueHead), 0u);

    fentest::callLog.calls.clear();
    steps = 0;
    SetSession(kDocSessionState, kDocConnecting);
    EXPECT_EQ(Pump(0), 0u);
    EXPECT_EQ(steps, 1) << "no wait id: one step per pump";
    EXPECT_EQ(fentest::callLog.Count(DocReceiveStep_routine.address), 0u);
}

// A failed connect marks the start operation with 4, which the same pump
// delivers and releases; the operation step does not run.
TEST_F(DocPumpTest, FailedConnectFinishesTheStartOperation) {
    SetSession(kDocSessionState, kDocConnecting);
    const std::vector<u32> ops = QueueOps({3, 1});
    Plant32(ops[1] + kDocRequestResult, 0xA0B0C0D0); // every byte of the mark shows
    Returns(DocConnectCheck_routine.address, 4);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Pump(0), 4u);
        // The start operation marked, reported and unlinked from behind the
        // first; its record's other bytes are its release's.
        watch.ExpectChanges(watch.AsLeftWithin({{ops[1], ops[1] + kDocRequestBytes}}) +
                            std::vector<fentest::ChangedBytes>{fentest::At32(ops[1] + kDocRequestResult, 4),
                                                               fentest::At32(ops[0] + kDocRequestNext, 0)});
    }
    ExpectCallsTo(DocConnectCheck_routine, {{kHandle}});
    EXPECT_EQ(Peek32(ops[0] + kDocRequestResult), 0u);
    const auto report = fentest::callLog.To(DocRequestReport_routine.address);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].r1, ops[1]);
    EXPECT_EQ(Queue(), std::vector<u32>{ops[0]});
    EXPECT_EQ(fentest::callLog.Count(DocRunRequests_routine.address), 0u);

    // Without a start operation there is no result word to mark.
    fentest::callLog.calls.clear();
    QueueOps({});
    EXPECT_EQ(Pump(0), 4u);
    EXPECT_EQ(fentest::callLog.Count(DocRequestReport_routine.address), 0u);
}

// Which steps a pump runs in each state, and how a step's code stops the later ones.
TEST_F(DocPumpTest, ReceiveAndLinkStepsRunOnlyOnAnOpenConnection) {
    Returns(DocConnectCheck_routine.address, 0);
    for (u32 state = 0; state <= 6; state++) {
        fentest::callLog.calls.clear();
        SetSession(kDocSessionState, state);
        EXPECT_EQ(Pump(0), 0u);
        SCOPED_TRACE(state);
        const bool open = state == kDocConnected || state == kDocLoggedIn || state == kDocClosing;
        ExpectCallsTo(DocReceiveStep_routine,
                      open ? std::vector<fentest::ArgList>{{kHandle}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(LinkSteps(), open ? 1u : 0u) << state;
        ExpectCallsTo(DocRunRequests_routine, {{kHandle}});
        ExpectCallsTo(DocConnectCheck_routine, state == kDocConnecting ? std::vector<fentest::ArgList>{{kHandle}}
                                                                       : std::vector<fentest::ArgList>{});
    }
    SetSession(kDocSessionState, kDocLoggedIn);
    struct Case {
        u32 receive, requests, result;
        u32 linkCalls, requestCalls;
    };
    const Case cases[] = {{3, 0, 3, 0, 0}, {0, 6, 6, 1, 1}};
    Spy(kCallbackA);
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        QueueCall(kCallbackA, 0);
        Returns(DocReceiveStep_routine.address, c.receive);
        Returns(DocRunRequests_routine.address, c.requests);
        EXPECT_EQ(Pump(0), c.result);
        EXPECT_EQ(LinkSteps(), c.linkCalls);
        ExpectCallsTo(DocRunRequests_routine, std::vector<fentest::ArgList>(c.requestCalls, {kHandle}));
        EXPECT_EQ(fentest::callLog.Count(kCallbackA), 1u) << "deliveries run anyway";
    }
}

// Finished operations are delivered and released in queue order; the
// others stay queued in their order.
TEST_F(DocPumpTest, FinishedOperationsAreDeliveredAndReleased) {
    // The last one's result is set in its high half only: a whole word, it is finished too.
    const std::vector<u32> ops = QueueOps({9, 8, 7, 6, 4}, {0, 5, 2, 0, 0x00010000});
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Pump(0), 0u);
        // The first skips both finished ones, the fourth ends the queue; nothing else of the session moves.
        watch.ExpectChanges(watch.AsLeftWithin({{ops[1], ops[1] + kDocRequestBytes},
                                                {ops[2], ops[2] + kDocRequestBytes},
                                                {ops[4], ops[4] + kDocRequestBytes}}) +
                            std::vector<fentest::ChangedBytes>{fentest::At32(ops[0] + kDocRequestNext, ops[3]),
                                                               fentest::At32(ops[3] + kDocRequestNext, 0)});
    }
    ExpectCallsTo(DocRequestReport_routine, {{kHandle, ops[1]}, {kHandle, ops[2]}, {kHandle, ops[4]}});
    EXPECT_EQ(freed, (std::vector<u32>{ops[1], ops[2], ops[4]}));
    EXPECT_EQ(Queue(), (std::vector<u32>{ops[0], ops[3]}));
}

// A fatal error closes without goodbye and resets, after the deliveries.
TEST_F(DocPumpTest, FatalFlagClosesAndResetsAfterTheDeliveries) {
    Returns(DocPairArrayCreate_routine.address, 0);
    SetSession(kDocSessionState, kDocLoggedIn);
    SetSession(kDocSessionFinished, 1);
    u32 stateSeen = 0xDEAD;
    size_t closesSeen = 99;
    Fake(kCallbackA, [&](u32*) {
        stateSeen = Session(kDocSessionState);
        closesSeen = fentest::callLog.Count(DocSessionClose_routine.address);
    });
    QueueCall(kCallbackA, 0);

    EXPECT_EQ(Pump(0), 0u);

    EXPECT_EQ(stateSeen, kDocLoggedIn) << "delivered before the reset";
    EXPECT_EQ(closesSeen, 0u) << "delivered before the close";
    ExpectCallsTo(DocSessionClose_routine, {{kHandle, 0}}); // no goodbye
    EXPECT_EQ(Session(kDocSessionFinished), 0u) << "the reset ran";
    EXPECT_EQ(Session(kDocSessionState), kDocIdle);
    EXPECT_EQ(Session(kDocNextOpId), 2u);
}

// ---- kind words received for a key ----

// The session's links run for real (look-up, creation, the server-side open,
// the wait list); the relay, the message queueing and the direct open are
// not translated and answer as their contracts say.
class DocKindDispatchTest : public SessionTest {
protected:
    static constexpr u32 kKey = 0x4242, kText = 0x02134000, kLink = 0x02135000, kRecordB = 0x02137000,
                         kRequest = 0x02137800;
    void SetUp() override {
        SessionTest::SetUp();
        Returns(DocRelayMessage_routine.address, 21);
        Returns(DocLinkQueueMessage_routine.address, 22);
        Returns(DocLinkOpenDirect_routine.address, 0);
        Returns(ULibClockRead_routine.address, 0x8123E240); // past a halfword: the deadline is stored whole
        // (handle, type, data, &out; blocking, callback, data): a request with id 9, 0.
        Fake(DocRequestCreate_routine.address, [this](u32* r) -> u32 {
            if (requestFails) return 1;
            Fill(kRequest, kDocRequestBytes, 0);
            Plant32(kRequest + kDocRequestType, r[1]), Plant32(kRequest + kDocRequestId, 9);
            Plant32(r[3], kRequest);
            return 0;
        });
        Returns(DocComposeLinkRequest_routine.address, 0);
        Fill(kLink, kDocLinkBytes, 0);
        // Record B's other bytes differ from its waiting halfword's.
        PlantDistinct(kRecordB, 64, 0x41);
        Put16(kRecordB + kDocEntryBWaiting, 0);
    }
    bool requestFails = false;
    u32 Dispatch(u32 kind, u32 code, u32 extra) {
        return Call(DocParseKindCodes_routine, {kHandle, kKey, kind, kText}, {code, extra}).r0;
    }
    u32 Links() { return Session(kDocSessionLinks); }
};

TEST_F(DocKindDispatchTest, WithoutALinkTheKindIsRelayedUnlessItCarriesNoReplyCode) {
    AddEntry(kKey, 0, kRecordB); // record B not waiting
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Dispatch(5, 0, 0), 21u);
        watch.ExpectUnchanged(); // no link made
        ExpectCallsTo(DocRelayMessage_routine.address, {{kHandle, kKey, 5, kText}});
    }

    fentest::callLog.calls.clear();
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Dispatch(5, kDocCodeNoReply, 0), 3u);
        watch.ExpectUnchanged();
        EXPECT_EQ(fentest::callLog.Count(DocRelayMessage_routine.address), 0u);
    }
    ClearEntries();
    EXPECT_EQ(Dispatch(5, 0, 0), 21u) << "no entry at all";

    // A link to another peer is not this key's.
    Plant32(kLink + kDocLinkPeerId, kKey + 1), Plant32(kLink + kDocLinkState, kDocLinkEstablished);
    SetSession(kDocSessionLinks, kLink);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Dispatch(5, 0, 0), 21u);
    watch.ExpectUnchanged();
    EXPECT_EQ(fentest::callLog.Count(DocLinkQueueMessage_routine.address), 0u);
}

// An entry whose record B waits gets a new link of its own at the head of
// the session's links, opened through the server (entry state 0: a type-2
// request and the link request line, state 101) or directly; the link then
// takes the kind word and, with an extra record, the record waits on it.
TEST_F(DocKindDispatchTest, WaitingEntryGetsALinkThatTakesTheKindWord) {
    struct Case {
        const char* what;
        u32 state;
        bool allocFails, requestFails;
        u32 extra, result;
        bool viaServer;
    };
    const Case cases[] = {
        {"through the server", 0, false, false, 0x77, 22, true},
        {"direct", 2, false, false, 0, 22, false},
        {"no memory for the server's request", 0, false, true, 0x77, 1, true},
        {"no memory for the link", 1, true, false, 0x77, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        ClearEntries();
        SetSession(kDocSessionLinks, 0);
        AddEntry(kKey, 0, kRecordB, 0, 0, c.state);
        Put16(kRecordB + kDocEntryBWaiting, 0x0100); // waiting by its high byte alone
        requestFails = c.requestFails;
        failAt = c.allocFails ? allocations + 1 : 0;

        EXPECT_EQ(Dispatch(150, 0, c.extra), c.result);

        const u32 link = Links();
        if (c.allocFails) {
            EXPECT_EQ(link, 0u);
            EXPECT_EQ(fentest::callLog.Count(DocLinkOpenDirect_routine.address), 0u);
            EXPECT_EQ(fentest::callLog.Count(DocRequestCreate_routine.address), 0u);
            continue;
        }
        ASSERT_NE(link, 0u);
        EXPECT_EQ(Peek32(link + kDocLinkPeerId), kKey);
        EXPECT_EQ(Peek32(link + kDocLinkOpenedByUs), 1u);
        EXPECT_EQ(Peek32(link + kDocLinkDeadline), 0x8123E240u + kDocLinkLifetime);
        EXPECT_EQ(Peek32(link + kDocLinkNext), 0u);
        if (c.viaServer) {
            const auto request = fentest::callLog.To(DocRequestCreate_routine.address);
            ASSERT_EQ(request.size(), 1u);
            EXPECT_EQ(request[0].r0, kHandle);
            EXPECT_EQ(request[0].r1, 2u) << "a type-2 request";
            EXPECT_EQ(Peek32(link + kDocLinkState), c.requestFails ? kDocLinkNew : kDocLinkViaServer);
            EXPECT_EQ(fentest::callLog.Count(DocComposeLinkRequest_routine.address), c.requestFails ? 0u : 1u);
            EXPECT_EQ(fentest::callLog.Count(DocLinkOpenDirect_routine.address), 0u);
        } else {
            ExpectCallsTo(DocLinkOpenDirect_routine.address, {{kHandle, link}});
            EXPECT_EQ(fentest::callLog.Count(DocRequestCreate_routine.address), 0u);
        }
        ExpectCallsTo(DocLinkQueueMessage_routine.address,
                      c.result == 22 ? std::vector<fentest::ArgList>{{kHandle, link, 150, kText}}
                                     : std::vector<fentest::ArgList>{});
        EXPECT_EQ(Peek32(link + kDocLinkWaitFirst), c.result == 22 && c.extra ? c.extra : 0u) << "the waiting record";
        EXPECT_EQ(fentest::callLog.Count(DocRelayMessage_routine.address), 0u);
    }
}

// A link in state 106 stops the entry's record B waiting and answers kinds
// below 100 as relayed replies; other links take every kind word.
TEST_F(DocKindDispatchTest, LinkOfKind106RelaysKindsBelow100) {
    AddEntry(kKey, 0, kRecordB);
    Plant32(kLink + kDocLinkPeerId, kKey);
    SetSession(kDocSessionLinks, kLink);
    struct Case {
        u32 linkKind, kind, code, result;
        bool cleared;
    };
    const Case cases[] = {
        {kDocLinkFinished, 99, 0, 21, true},
        {kDocLinkFinished, 100, 0, 22, true},
        {kDocLinkFinished, 0xFFFFFFFF, 0, 21, true}, // -1 is below 100
        {kDocLinkFinished, 150, kDocCodeNoReply, 3, true},
        {105, 5, kDocCodeNoReply, 22, false},
        {105, 5, 0, 22, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        fentest::callLog.calls.clear();
        Plant32(kLink + kDocLinkState, c.linkKind);
        Put16(kRecordB + kDocEntryBWaiting, 0x0100); // waiting by its high byte alone
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Dispatch(c.kind, c.code, 0), c.result);
        // No link made; the waiting halfword cleared whole.
        if (c.cleared) {
            watch.ExpectChanges({fentest::At16(kRecordB + kDocEntryBWaiting, 0)});
        } else {
            watch.ExpectUnchanged();
        }
        if (c.result == 22) {
            ExpectCallsTo(DocLinkQueueMessage_routine.address, {{kHandle, kLink, c.kind, kText}});
        } else if (c.result == 21) {
            ExpectCallsTo(DocRelayMessage_routine.address, {{kHandle, kKey, c.kind, kText}});
        }
    }
}

// ---- the buffered send over a scripted socket ----

class DocSendTest : public SessionTest {
protected:
    static constexpr u32 kBuf = 0x02134000, kClosed = 0x02134100, kContext = 0x02134200, kSocket = 12;
    static constexpr u32 kWouldBlock = 0xFFFFFFFA; // -6
    // What the socket does per send: n > 0 takes up to n bytes, 0 reports
    // the peer closed, -1 fails with `code`.
    struct Step {
        s32 result;
        s32 code = 0;
    };
    std::vector<Step> script;
    size_t step = 0;
    std::string received; // what the peer got

    void SetUp() override {
        SessionTest::SetUp();
        PlantString(kContext, "SEND");
        // r0 handle, r1 socket, r2 data, r3 n; stack: closed out, sent out, context name.
        Fake(DocSendRaw_routine.address, [this](u32* r) -> u32 {
            EXPECT_EQ(r[0], kHandle);
            EXPECT_EQ(r[1], kSocket);
            EXPECT_EQ(fen::StackArg(2), kContext);
            const u32 closed = fen::StackArg(0), sent = fen::StackArg(1);
            const Step s = step < script.size() ? script[step++] : Step{0};
            u32 n = 0, shut = 0;
            if (s.result > 0) {
                n = std::min<u32>(static_cast<u32>(s.result), r[3]);
                for (u32 i = 0; i < n; i++) received += static_cast<char>(Peek8(r[2] + i));
            } else if (s.result == 0) {
                shut = 1;
            } else if (s.code != -6 && s.code != -26 && s.code != -76) {
                return 3;
            }
            Plant32(sent, n);
            Plant32(closed, shut);
            return 0;
        });
    }
    void PlantBuffer(const std::string& text, u32 sentOffset) {
        const u32 block = Allocate(static_cast<u32>(text.size()) + 1 + 32);
        PlantString(block, text);
        Plant32(kBuf + kDtbData, block), Plant32(kBuf + kDtbCapacity, static_cast<u32>(text.size()) + 32);
        Plant32(kBuf + kDtbLength, static_cast<u32>(text.size())), Plant32(kBuf + kDtbSentOffset, sentOffset);
    }
    std::string BufferText() { return String(Peek32(kBuf + kDtbData)); }
    u32 Send(u32 consume, u32 closedOut = kClosed) {
        Plant32(kClosed, 0xDEADBEEF); // both halves non-zero under the flag
        return Call(DocSendBuffered_routine, {kHandle, kSocket, kBuf, closedOut}, {consume, kContext}).r0;
    }
};

// Sent bytes leave a consumed buffer (the rest moves to its start) and
// move the sent offset of one that is kept; the peer gets them in order.
TEST_F(DocSendTest, SendsWhatTheSocketTakesAndConsumesOrAdvances) {
    const std::string text = "LOGIN\\user\\final\\";
    struct Case {
        std::vector<Step> script;
        u32 consume, sentOffset;
        std::string received, rest;
        u32 length, offset, closed, calls;
    };
    const Case cases[] = {
        {{{5}, {4}, {-1, -6}}, 1, 0, "LOGIN\\use", "r\\final\\", 8, 0, 0, 3},
        {{{100}}, 1, 0, text, "", 0, 0, 0, 1},
        {{{3}, {0}}, 1, 0, "LOG", "IN\\user\\final\\", 14, 0, 1, 2},
        {{{5}, {4}, {-1, -26}}, 0, 0, "LOGIN\\use", text, 17, 9, 0, 3},
        {{{4}, {-1, -76}}, 0, 6, "user", text, 17, 10, 0, 2},
        {{{-1, -76}}, 1, 0, "", text, 17, 0, 0, 1},
    };
    for (const Case& c : cases) {
        live.clear();
        script = c.script, step = 0, received.clear();
        PlantBuffer(text, c.sentOffset);
        fentest::callLog.calls.clear();
        SCOPED_TRACE(c.received);
        Plant32(kClosed, 0xDEADBEEF); // both halves non-zero under the flag
        const u32 data = Peek32(kBuf + kDtbData);
        fentest::MemoryWatch watch = WatchMemory();

        EXPECT_EQ(Call(DocSendBuffered_routine, {kHandle, kSocket, kBuf, kClosed}, {c.consume, kContext}).r0, 0u);

        EXPECT_EQ(received, c.received);
        EXPECT_EQ(fentest::callLog.Count(DocSendRaw_routine.address), c.calls);
        // A consumed buffer moves the rest and its zero to the start; a kept
        // one moves its sent offset, by nothing as well.
        std::vector<fentest::ChangedBytes> want{fentest::At32(kClosed, c.closed)};
        if (!c.consume) {
            want.push_back(fentest::At32(kBuf + kDtbSentOffset, c.offset));
        } else if (!c.received.empty()) {
            want.push_back(fentest::At32(kBuf + kDtbLength, c.length));
            want.push_back({data, std::vector<u8>(c.rest.c_str(), c.rest.c_str() + c.rest.size() + 1)});
        }
        watch.ExpectChanges(want);
        EXPECT_EQ(Peek32(kBuf + kDtbLength), c.length);
        EXPECT_EQ(Peek32(kBuf + kDtbSentOffset), c.offset);
    }
    // A buffer past 64 KiB: its length is a whole word, 5 taken from 0x10001.
    live.clear();
    script = {{5}, {-1, -6}}, step = 0, received.clear();
    PlantBuffer(std::string(0x10001, 'q'), 0);
    EXPECT_EQ(Send(1), 0u);
    EXPECT_EQ(received, "qqqqq");
    EXPECT_EQ(Peek32(kBuf + kDtbLength), 0x10001u - 5);
    // A kept one whose sent offset is past 64 KiB as well: the rest after it
    // goes, the offset moves on as a whole word.
    live.clear();
    script = {{100}}, step = 0, received.clear();
    PlantBuffer(std::string(0x10000, 'q') + "tail!", 0x10000);
    fentest::callLog.calls.clear();
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Send(0), 0u);
        watch.ExpectChanges({fentest::At32(kClosed, 0), fentest::At32(kBuf + kDtbSentOffset, 0x10005)});
    }
    EXPECT_EQ(received, "tail!");
    // The send from the offset, the rest's length; its two out words are the routine's locals.
    const auto sends = CallsTo(DocSendRaw_routine.address);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ((std::vector<u32>{sends[0].r0, sends[0].r1, sends[0].r2, sends[0].r3, sends[0].stack[2]}),
              (std::vector<u32>{kHandle, kSocket, Peek32(kBuf + kDtbData) + 0x10000, 5, kContext}));
    EXPECT_EQ(sends[0].stack[1], sends[0].stack[0] + 4);
    {
        // One send that takes more than 64 KiB from a kept buffer: the
        // count sent and the new offset are whole words.
        live.clear();
        script = {{0x10002}, {-1, -6}}, step = 0, received.clear();
        PlantBuffer(std::string(0x10003, 'q'), 0);
        Plant32(kClosed, 0xDEADBEEF);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocSendBuffered_routine, {kHandle, kSocket, kBuf, kClosed}, {0, kContext}).r0, 0u);
        watch.ExpectChanges({fentest::At32(kClosed, 0), fentest::At32(kBuf + kDtbSentOffset, 0x10002)});
        EXPECT_EQ(received.size(), 0x10002u);
        // The second send offers the one byte left, after the whole count.
        const auto both = CallsTo(DocSendRaw_routine.address);
        ASSERT_EQ(both.size(), 2u);
        EXPECT_EQ((std::vector<u32>{both[1].r2, both[1].r3}),
                  (std::vector<u32>{Peek32(kBuf + kDtbData) + 0x10002, 1}));
    }
}

TEST_F(DocSendTest, FailureAndNothingToSendLeaveTheBufferAlone) {
    const std::string text = "PING\\";
    PlantBuffer(text, 0);
    script = {{2}, {-1, -39}};
    Plant32(kClosed, 0xDEADBEEF); // both halves non-zero under the flag
    {
        // Unchanged, though two bytes went, and no closed flag.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocSendBuffered_routine, {kHandle, kSocket, kBuf, kClosed}, {1, kContext}).r0, 3u);
        watch.ExpectUnchanged();
    }

    fentest::callLog.calls.clear();
    PlantBuffer(text, 5);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocSendBuffered_routine, {kHandle, kSocket, kBuf, kClosed}, {0, kContext}).r0, 0u);
        watch.ExpectUnchanged(); // an empty send reports nothing
    }
    EXPECT_EQ(fentest::callLog.Count(DocSendRaw_routine.address), 0u);

    script = {{1}, {0}}, step = 0;
    PlantBuffer(text, 0);
    EXPECT_EQ(Send(0, 0), 0u) << "no closed-flag pointer";
    EXPECT_EQ(Peek32(kBuf + kDtbSentOffset), 1u);
}

} // namespace
} // namespace textproto_test
