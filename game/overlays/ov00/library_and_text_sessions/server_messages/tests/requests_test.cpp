// Request records: look-ups in the session's list, release, and a query's
// start. A query's release shuts down and closes its socket on the real
// socket layer, its connection's peer played at the link level.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_ip_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/tests/usession_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

namespace usession_test {
namespace requests {

constexpr u32 kOut = 0x02120000;

class DocRequestsTest : public USessionTest {
protected:
    // A 36-byte request of the heap, linked behind `next`.
    u32 Request(u32 type, u32 id, u32 waiting, u32 next = 0, u32 data = 0) {
        const u32 q = Allocate(kDocRequestBytes);
        Fill(q, kDocRequestBytes, 0);
        Plant32(q + kDocRequestType, type), Plant32(q + kDocRequestId, id);
        Plant32(q + kDocRequestBlocking, waiting), Plant32(q + kDocRequestNext, next);
        Plant32(q + kDocRequestData, data);
        return q;
    }
    void List(u32 first) { Plant32(kSession + kDocSessionRequests, first); }
};

TEST_F(DocRequestsTest, FindTakesTheFirstOfAnIdAndPendingSkipsQueries) {
    Plant32(kOut, 0xFFFF);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocRequestsPending_routine, {kHandle}).r0, 0u) << "empty list";
        EXPECT_EQ(Call(DocRequestFind_routine, {kHandle, kOut, 5}).r0, 0u);
        watch.ExpectChanges({fentest::At32(kOut, 0)});
    }

    // The last id is 5 in its low half only.
    const u32 last = Request(1, 0x00010005, 0), tail = Request(1, 5, 0, last), query = Request(3, 7, 1, tail),
              head = Request(2, 5, 0, query);
    List(head);
    struct Case {
        u32 id, found, record;
    };
    for (const Case& c : {Case{5, 1, head}, Case{7, 1, query}, Case{9, 0, 0}, Case{0x00010005, 1, last}}) {
        SCOPED_TRACE(c.id);
        Plant32(kOut, 0xFFFF);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocRequestFind_routine, {kHandle, kOut, c.id}).r0, c.found);
        EXPECT_EQ(Call(DocRequestFind_routine, {kHandle, 0, c.id}).r0, c.found) << "no out word";
        watch.ExpectChanges({fentest::At32(kOut, c.record)}); // the list as it was
    }
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(DocRequestsPending_routine, {kHandle}).r0, 0u) << "only a query waits";
    watch.ExpectUnchanged();
    // A waiting word non-zero only above its low halfword waits as well.
    for (u32 waiting : {1u, 0x00010000u}) {
        Plant32(tail + kDocRequestBlocking, waiting);
        EXPECT_EQ(Call(DocRequestsPending_routine, {kHandle}).r0, 1u) << waiting;
    }
}

// The release over the upper library's real socket wrappers: the peer
// accepts a connection and answers a FIN with its own.
class DocQueryReleaseTest : public ulib_test::ULibIpTest {
protected:
    static constexpr u32 kQHandle = 0x02130000, kQSession = 0x02130100, kPeerRecord = 0x02130800;

    void SetUp() override {
        ULibIpTest::SetUp();
        Fill(kQSession, 1600, 0);
        Wr(kQHandle, kQSession);
        Plant(kPeerRecord, {0x77, 2, 0x00, 0x50, 0xC0, 0xA8, 0x01, 0x77}); // 192.168.1.119:80
        onSegment = [this](const Segment& s) {
            if (s.flags == kTcpSyn) PeerSends(s.dport, s.sport, kPeerIsn, s.seq + 1, kTcpSyn | kTcpAckFlag);
            if ((s.flags & kTcpFin) != 0) Answer(s, kTcpFin | kTcpAckFlag);
        };
    }
    // A type-3 request with its connection block on `socket`, as the query's
    // start leaves them.
    struct Query {
        u32 request, conn, send, receive;
    };
    Query MakeQuery(u32 socket) {
        Query q{Allocate(kDocRequestBytes), Allocate(340), Allocate(4097), Allocate(4097)};
        Fill(q.conn, 340, 0);
        Wr(q.conn + kDocQuerySocket, socket);
        Wr(q.conn + kDocQuerySend, q.send);
        Wr(q.conn + kDocQueryReceive, q.receive);
        Fill(q.request, kDocRequestBytes, 0);
        Wr(q.request + kDocRequestType, kDocRequestQuery);
        Wr(q.request + kDocRequestId, 4);
        Wr(q.request + kDocRequestData, q.conn);
        return q;
    }
    std::vector<u32> FlagsOn(u32 socket) {
        std::vector<u32> out;
        for (const Segment& seg : segments) {
            if (seg.connection == socket) out.push_back(seg.flags);
        }
        return out;
    }
};

TEST_F(DocQueryReleaseTest, AConnectedQuerySendsOneFinAnUnopenedOneAndOtherRequestsNothing) {
    u32 connected = 0, unopened = 0, context = 0, login = 0, loginError = 0;
    std::vector<u32> counts;
    std::vector<Query> queries;
    Start([&] {
        StartLayer();
        connected = Call(ULibSockSocket_routine.address, {2, kSockTypeStream, 0});
        EXPECT_EQ(Call(ULibSockConnect_routine.address, {connected, kPeerRecord, 8}), 0u);
        unopened = Call(ULibSockSocket_routine.address, {2, kSockTypeStream, 0});
        Wr(kQSession + kDocSessionQueryCount, 2);
        for (u32 socket : {connected, unopened}) {
            queries.push_back(MakeQuery(socket));
            Call(DocRequestFree_routine.address, {kQHandle, queries.back().request});
            Receive();
            counts.push_back(Rd(kQSession + kDocSessionQueryCount));
        }
        Call(SysThreadJoin_routine.address, {ThreadOf(Rd(connected + kSockWorkerBlock1))});
        // A login request: its context block goes, no socket is touched (a
        // shutdown of descriptor 0 would leave -28 in the last error).
        context = Allocate(776), login = Allocate(kDocRequestBytes);
        Fill(context, 776, 0);
        Fill(login, kDocRequestBytes, 0);
        Wr(login + kDocRequestId, 1);
        Wr(login + kDocRequestData, context);
        Wr(kULibState + kUssLastError, ulib_test::kStale);
        Call(DocRequestFree_routine.address, {kQHandle, login});
        counts.push_back(Rd(kQSession + kDocSessionQueryCount));
        loginError = LastError();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(counts, (std::vector<u32>{1, 0, 0}));
    EXPECT_EQ(loginError, ulib_test::kStale);
    // The handshake, then one FIN, the shutdown's from the send worker (the
    // close after it adds none), and last the peer's FIN acknowledged.
    const std::vector<u32> flags = FlagsOn(connected);
    ASSERT_GE(flags.size(), 4u);
    EXPECT_EQ(std::vector<u32>(flags.begin(), flags.begin() + 3),
              (std::vector<u32>{kTcpSyn, kTcpAckFlag, kTcpFin | kTcpAckFlag}));
    EXPECT_EQ(std::count(flags.begin(), flags.end(), kTcpFin | kTcpAckFlag), 1);
    EXPECT_EQ(segments[2].thread, ThreadOf(Rd(connected + kSockWorkerBlock2)));
    EXPECT_EQ(segments[2].seq, kIsn + 1);
    EXPECT_EQ(segments.back().flags, kTcpAckFlag);
    EXPECT_EQ(segments.back().ack, kPeerIsn + 2);
    EXPECT_EQ(Rd8(connected + kIcState), kIcClosed);
    for (u32 socket : {connected, unopened}) {
        EXPECT_EQ(Rd16(socket + kSockFlags),
                  kSockFlagCreated | kSockFlagShut | kSockFlagClosePosted | kSockFlagClosed)
            << "shut down and closed";
    }
    EXPECT_EQ(FlagsOn(unopened), std::vector<u32>{});
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(freed, (std::vector<u32>{queries[0].send, queries[0].receive, queries[0].conn, queries[0].request,
                                       queries[1].send, queries[1].receive, queries[1].conn, queries[1].request,
                                       context, login}));
    EXPECT_TRUE(live.empty());
}

TEST_F(DocRequestsTest, QueryStartCountsConnectsAndRunsABlockingPass) {
    constexpr u32 kConn = 0x02130000, kCallback = 0x02180000, kForRequest = 0x02180100, kForOther = 0x02180110;
    struct Case {
        const char* what;
        u32 blocking, createResult, connectResult, processResult, result, count;
        bool processed;
    };
    const Case cases[] = {
        {"blocking", 1, 0, 0, 0, 0, 1, true},       {"blocking, the pass fails", 1, 0, 0, 4, 4, 1, true},
        {"not blocking", 0, 0, 0, 0, 0, 1, false},  {"no memory for the request", 1, 1, 0, 0, 1, 0, false},
        {"connect fails", 1, 0, 3, 0, 3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        constexpr u32 kCount = 0x1122FFFF; // the carry shows a store too narrow
        Plant32(kSession + kDocSessionQueryCount, kCount);
        u32 made = 0;
        bool processed = false;
        // DocRequestCreate (handle, type, data, out; blocking, callback, data).
        Fake(DocRequestCreate_routine.address, [&](u32* r) {
            EXPECT_EQ(r[0], kHandle);
            EXPECT_EQ(r[1], kDocRequestQuery);
            EXPECT_EQ(r[2], kConn);
            EXPECT_EQ(fen::StackArg(0), c.blocking);
            EXPECT_EQ(fen::StackArg(1), kCallback);
            EXPECT_EQ(fen::StackArg(2), 0xDA7Au);
            if (c.createResult != 0) return c.createResult;
            made = Request(kDocRequestQuery, 41, fen::StackArg(0), 0, r[2]);
            Plant32(r[3], made);
            return 0u;
        });
        Fake(DocQueryConnect_routine.address, [&](u32* r) {
            EXPECT_EQ(r[0], kHandle);
            EXPECT_EQ(r[1], made);
            EXPECT_EQ(Peek32(kSession + kDocSessionQueryCount), kCount + 1) << "counted before the connect";
            return c.connectResult;
        });
        // The pass runs for real on the idle session: the request step (not
        // translated) gives the pass its code, and only the calls queued for
        // the new request are delivered.
        Fake(DocRunRequests_routine.address, [&](u32* r) {
            EXPECT_EQ(r[0], kHandle);
            processed = true;
            return c.processResult;
        });
        Fill(kSession + kDocSessionQueueHead, 8, 0);
        fentest::callLog.calls.clear();
        Spy(kForRequest), Spy(kForOther);
        Append(kForRequest, 0, 0, 41, 0);
        Append(kForOther, 0, 0, 42, 0);
        const std::vector<u32> n = Queue();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocQueryStart_routine, {kHandle, kConn, c.blocking, kCallback}, {0xDA7A}).r0, c.result);
        // Of the session and the queue, the count and, after a pass, the
        // request's node gone (its payload word cleared) with the other left alone.
        std::vector<fentest::ChangedBytes> rows;
        if (c.count != 0) rows.push_back(fentest::At32(kSession + kDocSessionQueryCount, kCount + c.count));
        if (c.processed) {
            rows.push_back(fentest::At32(kSession + kDocSessionQueueHead, n[1]));
            rows.push_back(fentest::At32(kSession + kDocSessionQueueTail, n[1]));
            rows.push_back(fentest::At32(n[0] + kDocCallPayload, 0));
        }
        watch.ExpectChangesWithin(
            {{kSession, kSession + 1600}, {n[0], n[0] + kDocCallBytes}, {n[1], n[1] + kDocCallBytes}}, rows);
        EXPECT_EQ(processed, c.processed);
        EXPECT_EQ(CallsTo(kForRequest).size(), c.processed ? 1u : 0u) << "the pass is keyed by the request's id";
        EXPECT_EQ(CallsTo(kForOther).size(), 0u);
    }
}

} // namespace requests
} // namespace usession_test
