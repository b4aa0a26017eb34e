// Request records: look-ups in the session's list, release, and a query's start.
#include "game/overlays/ov00/usession/tests/usession_fixture.h"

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
    EXPECT_EQ(Call(DocRequestsPending_routine, {kHandle}).r0, 0u) << "empty list";
    Plant32(kOut, 0xFFFF);
    EXPECT_EQ(Call(DocRequestFind_routine, {kHandle, kOut, 5}).r0, 0u);
    EXPECT_EQ(Peek32(kOut), 0u);

    const u32 tail = Request(1, 5, 0), query = Request(3, 7, 1, tail), head = Request(2, 5, 0, query);
    List(head);
    struct Case {
        u32 id, found, record;
    };
    for (const Case& c : {Case{5, 1, head}, Case{7, 1, query}, Case{9, 0, 0}}) {
        Plant32(kOut, 0xFFFF);
        EXPECT_EQ(Call(DocRequestFind_routine, {kHandle, kOut, c.id}).r0, c.found) << c.id;
        EXPECT_EQ(Peek32(kOut), c.record) << c.id;
        EXPECT_EQ(Call(DocRequestFind_routine, {kHandle, 0, c.id}).r0, c.found) << "no out word";
    }
    EXPECT_EQ(Call(DocRequestsPending_routine, {kHandle}).r0, 0u) << "only a query waits";
    Plant32(tail + kDocRequestBlocking, 1);
    EXPECT_EQ(Call(DocRequestsPending_routine, {kHandle}).r0, 1u);
}

TEST_F(DocRequestsTest, FreeClosesAQueryConnectionBeforeReleasingItsBlocks) {
    std::vector<std::string> sockets;
    Fake(ULibSockShutdown_routine.address, [&](u32* r) {
        sockets.push_back("shutdown " + std::to_string(r[0]) + " " + std::to_string(r[1]));
        return 0u;
    });
    Fake(ULibSockClose_routine.address, [&](u32* r) {
        sockets.push_back("close " + std::to_string(r[0]));
        return 0u;
    });
    const u32 conn = Allocate(340), send = Allocate(4097), receive = Allocate(4097);
    Fill(conn, 340, 0);
    Plant32(conn + kDocQuerySocket, 12), Plant32(conn + kDocQuerySend, send),
        Plant32(conn + kDocQueryReceive, receive);
    const u32 query = Request(3, 4, 0, 0, conn);
    Plant32(kSession + kDocSessionQueryCount, 2);
    Call(DocRequestFree_routine, {kHandle, query});
    EXPECT_EQ(sockets, (std::vector<std::string>{"shutdown 12 2", "close 12"}));
    EXPECT_EQ(freed, (std::vector<u32>{send, receive, conn, query}));
    EXPECT_EQ(Peek32(kSession + kDocSessionQueryCount), 1u);

    sockets.clear(), freed.clear();
    const u32 context = Allocate(776), login = Request(0, 1, 0, 0, context);
    Call(DocRequestFree_routine, {kHandle, login});
    EXPECT_TRUE(sockets.empty());
    EXPECT_EQ(freed, (std::vector<u32>{context, login}));
    EXPECT_EQ(Peek32(kSession + kDocSessionQueryCount), 1u);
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
        Plant32(kSession + kDocSessionQueryCount, 0);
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
            EXPECT_EQ(Peek32(kSession + kDocSessionQueryCount), 1u) << "counted before the connect";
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
        EXPECT_EQ(Call(DocQueryStart_routine, {kHandle, kConn, c.blocking, kCallback}, {0xDA7A}).r0, c.result);
        EXPECT_EQ(Peek32(kSession + kDocSessionQueryCount), c.count);
        EXPECT_EQ(processed, c.processed);
        EXPECT_EQ(CallsTo(kForRequest).size(), c.processed ? 1u : 0u) << "the pass is keyed by the request's id";
        EXPECT_EQ(CallsTo(kForOther).size(), 0u);
    }
}

} // namespace requests
} // namespace usession_test
