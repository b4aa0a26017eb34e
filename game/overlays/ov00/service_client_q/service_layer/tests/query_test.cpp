// The query state over the service client's real session: its begin, the
// console fields, the login fields and the request's finish building the
// request text, the exchange's start, and the reply parsed, looked up and
// decoded from a receive buffer the test plants; the kernel's real
// thread-record reads and the C library's real formatter and number
// conversion. The fetch record, its thread body run on the test's own fiber,
// its notifications, the HTTP client's real start and the HTTP gates. Thread
// creation, wake-up, join and sleep stand in as doubles: the tests run the
// thread bodies directly instead of on scheduled guest threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/tests/client_layer_fixture.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"

namespace svcq_query_test {
namespace {
using namespace svcqlayertest;

constexpr u32 kQueryGlobals = 0x02111800, kFetchGlobals = 0x02111810, kState = 0x02180000, kOutput = 0x02113000,
              kStateAlloc = 0x02150100, kStateRelease = 0x02150200, kText = 0x02113200, kTextWord = 0x02113300,
              kCompareText = 0x02113310, kNames = 0x02113500, kFetch = 0x02190000, kNotify = 0x02150300,
              kEnd = 0x02150400, kPool6Alloc = 0x02150500, kPool6Free = 0x02150600, kThreadEntry = 0x02150700;
constexpr u32 kStateSize = 7200, kAllocArg = 0x61, kReleaseArg = 0x62, kD1 = 0x8A0B0911, kD3 = 0x8A0B0913,
              kD4 = 0x7C0D1604, kD5 = 0x7C0D1705, kFetchDetail = 0x8E0D0E00, kK1 = 0x10000, kK2 = 0x20000,
              kWord6 = 0x66;
enum Field { kF1, kF2, kF3, kF4, kF5, kF6, kN1, kV1, kN2, kDefault, kFetchText, kHostText, kFormat };
const char* const kFieldNames[] = {"date",   "status", "count", "host",  "body",    "flag",     "n1",
                                   "v1v1v1", "n2",     "guest", "fetch", "http://", "http://%s"};
constexpr u32 kUrl = 0x02113600, kOtherUrl = 0x02113640, kReply = 0x02114000, kValue1 = 0x02116000;
// The request the query builds: the request line and host, the console
// fields' two header lines and the finish's two, the console fields of a
// record whose only text is its id, and the two login fields (the value of
// the first 6 bytes long, of the second 4).
std::string QueryRequest(const std::string& login) {
    std::string body = "c=" + svcctest::Encode6("3.1") + "&id=" + svcctest::Encode6("CONSOLE");
    for (const char* name : {"w", "ap", "lk", "g1", "g2", "z", "hw", "lang", "bd", "dt", "own"})
        body += std::string("&") + name + "=";
    body += "&n1=" + svcctest::Encode6("v1v1v1") + "&n2=" + svcctest::Encode6(login.substr(0, 4));
    return "POST /q HTTP/1.1\r\nHost: svc.example\r\nX-Counts: 3/1\r\nX-Game: \r\nConnection: close\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

class SvcqQueryTest : public SvcqClientLayerFixture {
protected:
    u32 Name(Field n) { return kNames + 0x10 * n; }
    void SetUp() override {
        SvcqClientLayerFixture::SetUp();
        for (u32 pool : {kSvcqQueryGlobalsPoolCreate, kSvcqQueryGlobalsPoolRelease, kSvcqQueryGlobalsPoolStart,
                         kSvcqQueryGlobalsPoolPoll, kSvcqQueryGlobalsPoolReplyCheck})
            Plant32(pool, kQueryGlobals);
        for (u32 pool : {kSvcqFetchGlobalsPoolNotify, kSvcqFetchGlobalsPoolJoin, kSvcqFetchGlobalsPoolThread,
                         kSvcqFetchGlobalsPoolStart, kSvcqFetchGlobalsPoolStop})
            Plant32(pool, kFetchGlobals);
        Fill(kQueryGlobals, 0x20, 0);
        for (u32 i = 0; i < 13; i++) PlantString(Name(static_cast<Field>(i)), kFieldNames[i]);
        const std::pair<u32, Field> names[] = {{kSvcqReplyF1Pool, kF1},
                                               {kSvcqReplyF2Pool, kF2},
                                               {kSvcqReplyF3Pool, kF3},
                                               {kSvcqReplyF4Pool, kF4},
                                               {kSvcqReplyF5Pool, kF5},
                                               {kSvcqReplyF6Pool, kF6},
                                               {kSvcqQueryFieldName1Pool, kN1},
                                               {kSvcqQueryFieldValue1Pool, kV1},
                                               {kSvcqQueryFieldName2Pool, kN2},
                                               {kSvcqQueryBeginDefaultTextPool, kDefault},
                                               {kSvcqFetchQueryTextPool, kFetchText},
                                               {kSvcqFetchHostTextPool, kHostText},
                                               {kSvcqFetchAddressFormatPool, kFormat}};
        for (auto [pool, n] : names) Plant32(pool, Name(n));
        Plant32(kSvcqQueryFieldValue1Pool, kValue1);
        PlantString(kValue1, kFieldNames[kV1]);
        Plant32(kSvcqQueryAllocArgPool, kAllocArg);
        Plant32(kSvcqQueryStateSizePool, kStateSize);
        Plant32(kSvcqQueryReleaseArgPool, kReleaseArg);
        Plant32(kSvcqQueryCreateDetailPool, kD1);
        Plant32(kSvcqQueryStartDetailPool, kD3);
        Plant32(kSvcqReplyDetailPool, kD4);
        Plant32(kSvcqQueryPollDetailPool, kD5);
        Plant32(kSvcqReplyK1Pool, kK1);
        Plant32(kSvcqReplyK2Pool, kK2);
        Plant32(kSvcqReplyErrnoPool, kErrorWord);
        Plant32(kSvcqQueryTextWordPool, kTextWord);
        PlantString(kUrl, "http://svc.example/q");
        PlantString(kOtherUrl, "http://other.example/q");
        Plant32(kTextWord, kUrl);
        Plant32(kSvcqQueryCompareTextPool, kCompareText);
        PlantString(kCompareText, "http://svc.example/q");
        Plant32(kSvcqQueryConfigWord6Pool, kWord6);
        Plant32(kSvcqQuerySystemRecordPool, kSysRecord);
        Plant32(kSysRecord + 4, kCurrentThread);
        Plant32(kCurrentThread + 112, 20); // the caller's priority
        Plant32(kSvcqQueryBeginAllocPool, kStateAlloc);
        Plant32(kSvcqQueryBeginReleasePool, kStateRelease);
        // The query's allocator: the state (its own tag and size), and the
        // session's blocks from the client fixture's heap, one of which a
        // test may refuse.
        Fake(kStateAlloc, [this](u32* r) {
            if (r[1] == kStateSize) {
                EXPECT_EQ(r[0], kAllocArg);
                return allocates_ ? kState : 0u;
            }
            if (blocks_.size() == refuseBlock_) {
                blocks_.push_back(0);
                return 0u;
            }
            const u32 block = heapNext;
            heapNext = (heapNext + r[1] + 31) & ~31u;
            EXPECT_LE(heapNext, kHeapEnd);
            blocks_.push_back(block);
            return block;
        });
        Fake(kStateRelease, [this](u32* r) { released_.push_back(r[1]); });
        PlantSession(7188); // the session fills the state from +8 up to the output word at +7196
        PlantReply();
        Fill(kState, kStateSize, 0xEE);
    }
    // The reply's words: its markers, and the reply date against the
    // console clock (the clock read and the day count are not translated).
    void PlantReply() {
        PoolText(0x022DE2E8, "\r\n\r\n");
        PoolText(0x022DE2EC, " ");
        PoolText(0x022DE2F0, "_status");
        PoolText(0x022DE2F4, "200");
        PoolText(0x022DE2F8, "\r\n");
        PoolText(0x022DE2FC, ": ");
        PoolText(0x022DE300, "=");
        PoolText(0x022DE304, "&");
        for (u32 pool : {0x022DE058u, 0x022DE05Cu, 0x022DE060u, 0x022DE064u}) W32(pool, pool);
        PoolText(0x022DF900, "Sun, 06 Nov 1994 08:49:37 GMT");
        W32(0x022DF904, kErrorWord);
        W32(0x022DF90C, kClockRecord);
        W32(0x022DF908, kMonths);
        const char* months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        for (u32 i = 0; i < 12; i++) W32(kMonths + 4 * i, Rom(months[i]));
        Fill(kClockRecord, 20, 0);
        // (date record, time record) -> 0 with both filled: 2026-12-19 12:00:00.
        Fake(SysRtcGetDateTime_routine.address, [](u32* r) {
            const u32 clock[7] = {26, 12, 19, 6, 12, 0, 0};
            for (u32 i = 0; i < 4; i++) RecompWrite32(r[0] + 4 * i, clock[i]);
            for (u32 i = 0; i < 3; i++) RecompWrite32(r[1] + 4 * i, clock[4 + i]);
            return 0u;
        });
        // (date record) -> days since 2000-01-01; only the console's day and the reply's are asked.
        Fake(0x02082F30, [](u32* r) {
            const u32 y = RecompRead32(r[0]), m = RecompRead32(r[0] + 4), d = RecompRead32(r[0] + 8);
            EXPECT_EQ((std::vector<u32>{y, m}), (std::vector<u32>{26, 12}));
            return 9830u + d; // 2026-12-00 is day 9830: 26 years with 7 leap days and 334 days of 2026
        });
    }
    // The session's reply text in a receive buffer: the status line, a
    // date header when the reply has one, and the body fields, the status
    // plain and the others in the service's text form.
    void PlantReplyText() {
        std::string text = "HTTP/1.1 200 OK\r\n";
        if (reply_.count("date")) text += "date: " + reply_["date"] + "\r\n";
        text += "\r\n";
        bool first = true;
        for (auto& [k, v] : reply_) {
            if (k == "date") continue;
            text += (first ? "" : "&") + k + "=" + (k == "status" ? v : svcctest::Encode6(v));
            first = false;
        }
        PlantString(kReply, text);
        const u32 session = kState + kSvcqQueryStateSession;
        W32(session + kSqsAlloc, kStateAlloc);
        W32(session + kSqsRelease, kStateRelease);
        W32(session + kSqsReceive + kSqbBase, kReply);
    }
    // The session's request text.
    std::string Request() { return Text(R32(kState + kSvcqQueryStateSession + kSqsRequest + kSqbBase)); }
    // Whether the session is cleared: zero-filled with every block it held given back.
    bool SessionCleared() {
        for (u32 a : {kSqsUrlText, kSqsAlloc, kSqsWorkA, kSqsRequest + kSqbBase})
            if (R32(kState + kSvcqQueryStateSession + a) != 0) return false;
        for (u32 b : blocks_)
            if (b != 0 && std::find(released_.begin(), released_.end(), b) == released_.end()) return false;
        return true;
    }
    void Create() {
        blocks_.clear();
        released_.clear();
        creates_.clear();
        Plant32(kQueryGlobals, 0);
        ASSERT_EQ(Call(SvcqQueryCreate_routine, {kStateAlloc, kStateRelease}).r0, 1u);
        fentest::callLog.calls.clear();
    }
    // A finished query thread with the given state word.
    void Finished(u32 word) {
        Plant32(kState + kSvcqQueryStateThreadId, 0x00070000); // an id past a halfword, its low half 0
        Plant32(kState + kSvcqQueryStateThread + 100, 2);
        Plant32(kState + kSvcqQueryStateWord, word);
        Plant32(kState + kSvcqQueryStateOutput, kOutput);
        PlantReplyText();
    }
    static constexpr u32 kClockRecord = 0x02113720, kMonths = 0x02113740;
    bool allocates_ = true;
    u32 refuseBlock_ = ~0u;
    std::vector<u32> blocks_, released_;
    std::map<std::string, std::string> reply_ = {
        {"status", "200"}, {"count", "99"}, {"host", "example.net"}, {"body", "payload"}, {"flag", "Y"}};
};

TEST_F(SvcqQueryTest, OneStateAtATime) {
    blocks_.clear();
    Plant32(kQueryGlobals, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Call(SvcqQueryCreate_routine, {kStateAlloc, kStateRelease}).r0, 1u);
        watch.ExpectChanges({fentest::At32(kQueryGlobals, kState),
                             fentest::At32(kState + kSvcqQueryStateAlloc, kStateAlloc),
                             fentest::At32(kState + kSvcqQueryStateRelease, kStateRelease),
                             fentest::ZerosAt(kState + 8, kStateSize - 8)});
        ExpectCallsTo(kStateAlloc, {{kAllocArg, kStateSize}});
    }
    fentest::callLog.calls.clear();
    SetError(0, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqQueryCreate_routine, {kStateAlloc, kStateRelease}).r0, 0u);
        watch.ExpectChanges({fentest::At32(kErrorRecord, 9), fentest::At32(kErrorRecord + 4, kD1)});
        ExpectCallsTo(kStateAlloc, {});
    }
    EXPECT_EQ(CallChanging(SvcqQueryPoll_routine, {}, {}), 1u) << "no thread yet";

    // A started query: the release gives the session's four blocks back, then the state.
    PlantString(kText, "login");
    ASSERT_EQ(Call(SvcqQueryStart_routine, {kText, kOutput}).r0, 1u);
    ASSERT_EQ(blocks_.size(), 4u);
    fentest::callLog.calls.clear();
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcqQueryRelease_routine, {});
        // The session's clear zero-fills all of it, up to the output word.
        watch.ExpectChanges(
            {fentest::ZerosAt(kState + kSvcqQueryStateSession, 7188), fentest::At32(kQueryGlobals, 0)});
    }
    EXPECT_TRUE(SessionCleared());
    // The session's own four blocks first (its clear's test sees their tags), the state last.
    auto releases = CallsTo(kStateRelease);
    ASSERT_EQ(releases.size(), 5u);
    EXPECT_EQ((std::vector<u32>{releases[4].r0, releases[4].r1, releases[4].r2}),
              (std::vector<u32>{kReleaseArg, kState, 0}));
    EXPECT_EQ(CallChanging(SvcqQueryPoll_routine, {}, {}), 0u);
    Call(SvcqQueryRelease_routine, {});
    EXPECT_EQ(CallsTo(kStateRelease).size(), 5u);

    SetError(0, 0);
    allocates_ = false;
    Plant32(kQueryGlobals, 0);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqQueryCreate_routine, {kStateAlloc, kStateRelease}).r0, 0u);
    watch.ExpectChanges(
        {fentest::At32(kQueryGlobals, 0), fentest::At32(kErrorRecord, 9), fentest::At32(kErrorRecord + 4, kD1)});
}

TEST_F(SvcqQueryTest, StartBuildsTheRequestAndTheThread) {
    Create();
    PlantString(kText, "login");
    Fill(kOutput - 0x20, kSvcqQueryOutputBytes + 0x40, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqQueryStart_routine, {kText, kOutput}).r0, 1u);
    watch.ExpectChangesWithin({{kOutput - 0x20, kOutput + kSvcqQueryOutputBytes + 0x20}},
                              {fentest::ZerosAt(kOutput, kSvcqQueryOutputBytes)});
    EXPECT_EQ(Peek32(kState + kSvcqQueryStateOutput), kOutput);
    const u32 session = kState + kSvcqQueryStateSession;
    std::vector<u32> params;
    for (u32 i = 0; i < kSvcqSessionParamsWords; i++) params.push_back(R32(session + kSqsParams + 4 * i));
    EXPECT_EQ(params, (std::vector<u32>{kUrl, 0, 4096, kStateAlloc, kStateRelease, 0, kWord6}))
        << "the text equals the compared one: flag 0";
    EXPECT_EQ(Request(), QueryRequest("login"));
    ASSERT_EQ(creates_.size(), 1u);
    EXPECT_EQ(creates_[0], (std::vector<u32>{session + kSqsThread, kExchangeEntry, session, session + kSvcqStackBytes,
                                             kSvcqStackBytes, 19}))
        << "one below the caller's priority";
    EXPECT_EQ(R32(kExchangeFlag), 0u);
    EXPECT_EQ(Call(SvcqQueryPoll_routine, {}).r0, 2u) << "the thread runs";
}

TEST_F(SvcqQueryTest, StartFailuresRecordErrorNine) {
    // A console record whose fill leaves the request text 8 bytes of room:
    // every field and header line after it grows the text by one block, so
    // the last blocks of a start are the console header lines', the two
    // login fields' and the finish's two header lines'.
    onFill_ = [this] {
        const u32 buf = kState + kSvcqQueryStateSession + kSqsRequest;
        W32(buf + kSqbEnd, R32(buf + kSqbCursor) + 8);
        W32(buf + kSqbSize, R32(buf + kSqbEnd) - R32(buf + kSqbBase));
    };
    Create();
    PlantString(kText, "login");
    ASSERT_EQ(Call(SvcqQueryStart_routine, {kText, kOutput}).r0, 1u);
    EXPECT_EQ(Request(), QueryRequest("login")) << "the grown text is the same request";
    const u32 blocks = static_cast<u32>(blocks_.size());
    ASSERT_GT(blocks, 8u);
    struct Case {
        const char* what;
        u32 refuse; // the session block refused (~0: none)
        bool tight, fillFails, createsThread, running, begun, empty;
    } cases[] = {
        {"the session's first work block", 0, false, false, true, false, true, false},
        {"the request text", 3, false, false, true, false, true, false},
        {"no console record", ~0u, false, true, true, false, true, true},
        {"the console fields cannot grow the text", blocks - 5, true, false, true, false, true, true},
        {"the first login field cannot grow it", blocks - 4, true, false, true, false, true, true},
        {"the second login field cannot grow it", blocks - 3, true, false, true, false, true, true},
        {"the finish cannot grow it", blocks - 2, true, false, true, false, true, true},
        {"no exchange thread", ~0u, false, false, false, false, true, true},
        {"an earlier thread still runs", ~0u, false, false, true, true, false, true},
    };
    auto tight = onFill_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetError(0, 0);
        Create();
        refuseBlock_ = c.refuse;
        fillFails_ = c.fillFails;
        createsThread_ = c.createsThread;
        onFill_ = c.tight ? tight : nullptr;
        if (c.running) {
            Plant32(kState + kSvcqQueryStateThreadId,
                    0x00030000); // a thread that has not ended, its id past a halfword
            Plant32(kState + kSvcqQueryStateThread + 100, 1);
        }
        EXPECT_EQ(Call(SvcqQueryStart_routine, {kText, kOutput}).r0, 0u);
        EXPECT_EQ(Peek32(kErrorRecord), 9u);
        EXPECT_EQ(Peek32(kErrorRecord + 4), kD3);
        EXPECT_EQ(SessionCleared(), c.empty) << "cleared, or never begun";
        EXPECT_EQ(blocks_.empty(), !c.begun);
        if (!c.empty) {
            EXPECT_EQ(R32(kState + kSvcqQueryStateSession + kSqsStatus), 1u) << "a failed begin is not cleared";
        }
    }
    // Another text than the compared one sets the configuration's flag.
    SetError(0, 0);
    Create();
    refuseBlock_ = ~0u;
    fillFails_ = false;
    createsThread_ = true;
    onFill_ = nullptr;
    Plant32(kTextWord, kOtherUrl);
    EXPECT_EQ(Call(SvcqQueryStart_routine, {kText, kOutput}).r0, 1u);
    EXPECT_EQ(R32(kState + kSvcqQueryStateSession + kSqsFlagWord), 1u);
    EXPECT_EQ(R32(kExchangeFlag), 1u) << "the exchange's start passes the flag on";
}

TEST_F(SvcqQueryTest, PollByTheThreadsOutcome) {
    struct Case {
        u32 word;
        bool accepted;
        u32 result, code, detail;
    } cases[] = {{7, true, 5, 0, 0}, {8, true, 3, 0, 0}, {8, false, 4, 16, kD4}, {3, true, 4, 17, kD5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        SetError(0, 0);
        Create();
        Finished(c.word);
        if (!c.accepted) PlantString(kReply, "HTTP/1.1 200 OK\r\n"); // no end of the headers
        // The session cleared (the state keeps its words before it), the error of a failed thread; the
        // reply check's output, its error and the reply's pair copies its own (its test sees them).
        const auto effect = [&](fentest::MemoryWatch& watch, bool released) {
            std::vector<fentest::ChangedBytes> rows = watch.AsLeftWithin(
                {{kOutput, kOutput + kSvcqQueryOutputBytes}, {kErrorRecord, kErrorRecord + 8}, {kHeap, kHeapEnd}});
            rows.push_back(watch.Kept(kReply, 0x100)); // the parse's cuts put back
            rows.push_back(fentest::ZerosAt(kState + kSvcqQueryStateSession, 7188));
            if (c.word != 7 && c.word != 8)
                rows.push_back(fentest::At32(kErrorRecord, c.code)),
                    rows.push_back(fentest::At32(kErrorRecord + 4, c.detail));
            if (released) rows.push_back(fentest::At32(kQueryGlobals, 0));
            watch.ExpectChanges(rows);
        };
        {
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(SvcqQueryPoll_routine, {}).r0, c.result);
            effect(watch, false);
        }
        EXPECT_EQ(Peek32(kErrorRecord), c.code);
        EXPECT_EQ(Peek32(kErrorRecord + 4), c.detail);
        EXPECT_TRUE(SessionCleared());
        Finished(c.word);
        if (!c.accepted) PlantString(kReply, "HTTP/1.1 200 OK\r\n");
        SetError(0, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqQueryPollRelease_routine, {}).r0, c.result);
        effect(watch, true); // a finished query is released
    }
    Create();
    Plant32(kState + kSvcqQueryStateThreadId, 7);
    Plant32(kState + kSvcqQueryStateThread + 100, 1);
    EXPECT_EQ(CallChanging(SvcqQueryPollRelease_routine, {}, {}), 2u) << "still running: kept";
}

TEST_F(SvcqQueryTest, ReplyCheckByItsFields) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> changes;
        u32 result, detail;
    } cases[] = {
        {"accepted", {}, 1, 0},
        {"accepted, flag N", {{"flag", "N"}}, 1, 0},
        {"accepted, flag y: only Y sets it", {{"flag", "y"}}, 1, 0},
        {"status 404", {{"status", "404"}}, 0, kK1 - 404},
        {"count 100", {{"count", "100"}}, 0, kK2 - 100},
        {"count 12345 does not fit the 4 bytes", {{"count", "12345"}}, 0, kD4},
        {"status missing", {{"status", ""}}, 0, kD4},
        {"count missing", {{"count", ""}}, 0, kD4},
        {"status out of range", {{"status", "99999999999"}}, 0, kD4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetError(0, 0);
        W32(kErrorWord, 0);
        Create();
        auto saved = reply_;
        for (auto& [k, v] : c.changes) {
            if (v.empty()) {
                reply_.erase(k);
            } else {
                reply_[k] = v;
            }
        }
        Finished(8);
        Fill(kOutput, kSvcqQueryOutputBytes, 0xEE); // a flag of 0 and the texts' terminators show
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqQueryReplyCheck_routine, {}).r0, c.result);
        // The reply's parse keeps its pairs in the session and its heap: what
        // the check itself writes is the output and the error record, and
        // nothing next to them.
        std::vector<fentest::ChangedBytes> want;
        if (c.result) {
            auto text = [](u32 at, const std::string& s) {
                return fentest::ChangedBytes{at, std::vector<u8>(s.c_str(), s.c_str() + s.size() + 1)};
            };
            want = {fentest::At32(kOutput + kSvcqQueryOutputFlag, reply_["flag"] == "Y" ? 1 : 0),
                    text(kOutput + kSvcqQueryOutputF4, reply_["host"]),
                    text(kOutput + kSvcqQueryOutputF5, reply_["body"])};
        } else {
            want = {fentest::At32(kErrorRecord, 16), fentest::At32(kErrorRecord + 4, c.detail)};
        }
        watch.ExpectChangesWithin(
            {{kOutput - 0x40, kOutput + kSvcqQueryOutputBytes + 0x40}, {kErrorRecord, kErrorRecord + 8}}, want);
        reply_ = saved;
    }
    EXPECT_EQ(Bytes(kClockRecord, 20), std::vector<u8>(20, 0)) << "no date field";

    struct Flag {
        const char* value;
        u32 flag;
    } flags[] = {{"Y", 1}, {"N", 0}, {"y", 0}, {"Yes", 0}};
    W32(kErrorWord, 0);
    for (const Flag& fl : flags) {
        SCOPED_TRACE(fl.value);
        reply_["flag"] = fl.value;
        reply_["date"] = "Sat, 19 Dec 2026 11:59:00 GMT";
        reply_["host"] = std::string(70, 'h');
        Create();
        Finished(8);
        Fill(kOutput, kSvcqQueryOutputBytes, 0);
        EXPECT_EQ(Call(SvcqQueryReplyCheck_routine, {}).r0, 1u);
        // "Yes" does not fit the one byte: the byte keeps the count's first digit.
        EXPECT_EQ(Peek32(kOutput), fl.flag);
        EXPECT_EQ(String(kOutput + 4, 100), "") << "a host over the bound of 64 is not copied";
        EXPECT_EQ(Peek32(kClockRecord), 1u);
        EXPECT_EQ(Peek32(kClockRecord + 4), 9849u * 86400 + 12 * 3600) << "the clock: 2026-12-19 12:00:00";
        EXPECT_EQ(Peek32(kClockRecord + 12), 60u) << "the reply's date a minute behind the clock";
    }
    Create();
    Finished(8);
    PlantString(kReply, "HTTP/1.1 200 OK\r\n");
    EXPECT_EQ(Call(SvcqQueryReplyCheck_routine, {}).r0, 0u);
    EXPECT_EQ(Peek32(kErrorRecord + 4), kD4);
}

TEST_F(SvcqQueryTest, BeginUsesTheDefaultTextAndReleasesOnFailure) {
    PlantString(kText, "");
    SetError(0, 0);
    // The state and its session are the create's and the start's (their tests see them): the begin's
    // own effect is the state taken, no error.
    const std::vector<std::pair<u32, u32>> ranges{{kQueryGlobals, kQueryGlobals + 4},
                                                  {kErrorRecord, kErrorRecord + 8}};
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqQueryBegin_routine, {kText, kOutput}).r0, 1u);
        watch.ExpectChangesWithin(ranges, {fentest::At32(kQueryGlobals, kState)});
    }
    EXPECT_EQ(Request(), QueryRequest("guest"));

    Plant32(kQueryGlobals, 0);
    createsThread_ = false;
    blocks_.clear(), released_.clear(); // the first query's blocks stay its own
    PlantString(kText, "me");
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqQueryBegin_routine, {kText, kOutput}).r0, 0u);
        // Released: the state word back to none; the start's error its own.
        watch.ExpectChangesWithin(ranges, watch.AsLeftWithin({{kErrorRecord, kErrorRecord + 8}}) +
                                              std::vector<fentest::ChangedBytes>{fentest::At32(kQueryGlobals, 0)});
    }
    EXPECT_TRUE(SessionCleared());
    auto releases = CallsTo(kStateRelease);
    ASSERT_FALSE(releases.empty());
    EXPECT_EQ(releases.back().r1, kState);
    Plant32(kQueryGlobals, kState);
    SetError(0, 0);
    EXPECT_EQ(CallChanging(SvcqQueryBegin_routine, {kText, kOutput},
                           {fentest::At32(kErrorRecord, 9), fentest::At32(kErrorRecord + 4, kD1)}),
              0u)
        << "a state exists";
}

// The fetch record and its thread body.
class SvcqFetchTest : public SvcqQueryTest {
protected:
    void SetUp() override {
        SvcqQueryTest::SetUp();
        Plant32(kSvcqPool6AllocPool, kPool6Alloc);
        Plant32(kSvcqPool6FreePool, kPool6Free);
        Fake(kPool6Alloc, [this](u32* r) {
            EXPECT_EQ((std::vector<u32>{r[0], r[1], r[2]}), (std::vector<u32>{6, kSvcqFetchBytes, 32}));
            return fetchAllocates_ ? kFetch : 0u;
        });
        Fake(kPool6Free, [this](u32* r) {
            EXPECT_EQ(r[0], 6u);
            EXPECT_EQ(r[1], kFetch);
            EXPECT_EQ(Peek32(kFetchGlobals), kFetch) << "freed before the pointer is cleared";
        });
        Plant32(kSvcqFetchThreadEntryPool, kThreadEntry);
        Spy(SysThreadJoin_routine.address);
        Spy(kNotify);
        Fake(kEnd, [this](u32*) { EXPECT_EQ(Peek32(kFetchGlobals), 0u) << "the record is gone first"; });
        for (u32 k = 0; k < 5; k++) Plant32(kSvcqFetchKind1DetailPool + 4 * k, kFetchDetail + k);
        Plant32(kSvcqFetchHttpWordPool, 0x77);
        Plant32(kSvcqFetchHttpAllocPool, 0x02150800);
        Plant32(kSvcqFetchHttpReleasePool, 0x02150900);
        Plant32(kSvcqFetchStopWordPool, 0x5709);
        // The encoder's table: 'A'..'Z', 'a'..'z', '0'..'9', '.', '-'.
        PlantString(kEncodeAlphabet, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-");
        Plant32(kEncodeAlphabetWord, kEncodeAlphabet);
        Plant32(kSvcqEncodeAlphabetPool, kEncodeAlphabetWord);
        PlantHttpClient();
    }
    // The HTTP client's start runs for real over its global and core records;
    // the client's routines that are not translated follow their contracts:
    // a host base64, the string length and copy veneers, the locks and the
    // worker start.
    static constexpr u32 kHttpGlobals = 0x02151000, kHttpCore = 0x02151080, kStationText = 0x02151100,
                         kClientText = 0x02151140, kCodedA = 0x02151180, kCodedB = 0x021511C0, kLinkText = 0x02151200,
                         kHttpAlloc = 0x02150800, kHttpRelease = 0x02150900, kHttpHeap = 0x02152000;
    static std::string Base64(const std::vector<u8>& in) {
        static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (size_t i = 0; i < in.size(); i += 3) {
            const u32 v =
                in[i] << 16 | (i + 1 < in.size() ? in[i + 1] << 8 : 0) | (i + 2 < in.size() ? in[i + 2] : 0);
            out += kAlphabet[v >> 18 & 63];
            out += kAlphabet[v >> 12 & 63];
            out += i + 1 < in.size() ? kAlphabet[v >> 6 & 63] : '=';
            out += i + 2 < in.size() ? kAlphabet[v & 63] : '=';
        }
        return out;
    }
    void PlantHttpClient() {
        Plant32(kHttpGlobalPool, kHttpGlobals);
        Plant32(kHttpClientErrorWordPool, kHttpCore + kHcsError);
        Plant32(kHttpLibStartStationIdPool, kStationText);
        Plant32(kHttpLibStartFormatPool, kClientText);
        Plant32(kHttpLibStartTextABufferPool, kCodedA);
        Plant32(kHttpLibStartTextBBufferPool, kCodedB);
        Plant32(kHttpLibStartLinkInfoPool, kLinkText);
        Fill(kHttpGlobals, kHttpGlobalBytes, 0xAB);
        Fill(kStationText, 0x140, 0);
        Fake(kHttpAlloc, [this](u32* r) {
            EXPECT_TRUE(r[1] == 4 || r[1] == kHttpWorkerStackAlignment) << "alignment " << r[1];
            const u32 block = httpHeap_;
            httpHeap_ += (r[0] + 15) & ~15u;
            return block;
        });
        Spy(kHttpRelease);
        Fake(HttpBase64Encode_routine.address, [this](u32* r) {
            const std::string text = Base64(Bytes(r[1], r[2]));
            PlantBytes(r[0], std::vector<u8>(text.begin(), text.end()));
            return static_cast<u32>(text.size());
        });
        Fake(HttpStrLen_routine.address, [this](u32* r) { return static_cast<u32>(String(r[0], 0x10000).size()); });
        Fake(HttpMemCopy_routine.address, [this](u32* r) { PlantBytes(r[0], Bytes(r[1], r[2])); });
        Spy(HttpLibFormatText_routine.address);
        Returns(HttpLibMutexInitA_routine.address, 1);
        Returns(HttpLibMutexInitB_routine.address, 1);
        Spy(HttpQueueLockInit_routine.address);
        Fake(HttpWorkerStart_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 10u) << "the worker's priority";
            EXPECT_EQ(r[1], Peek32(kHttpCore + kHcsWorkerStack));
            return httpStarts_;
        });
        Returns(HttpLibLinkInfo_routine.address, 1);
    }
    // The client's copies of the address and encoded texts and its coded texts A and B.
    std::vector<std::string> HttpTexts() {
        return {String(Peek32(kHttpGlobals + kHglobServerUrl)), String(Peek32(kHttpGlobals + kHglobValueText)),
                String(kCodedA), String(kCodedB)};
    }
    void PlantFetch() {
        Fill(kFetch, kSvcqFetchBytes, 0);
        Plant32(kFetchGlobals, kFetch);
        Plant32(kFetch + kSvcqFetchNotifyRoutine, kNotify);
        PlantString(kFetch + kSvcqFetchOutput + 4, "example.net");
        PlantString(kFetch + kSvcqFetchOutput + 69, "payload");
    }
    // The thread's body on the test's fiber, with the query finished as given.
    // `check` sees the run's watch when given.
    void RunThread(u32 word, const std::function<void(fentest::MemoryWatch&)>& check = {}) {
        Create();
        Finished(word);
        Plant32(kState + kSvcqQueryStateOutput, kFetch + kSvcqFetchOutput);
        // Stale bytes on the stack, where the thread keeps its encoded text.
        Fill(kStackTop - 0x1000, 0x1000, 'Q');
        fentest::callLog.calls.clear();
        if (!check) {
            Call(SvcqFetchThread_routine, {0});
            return;
        }
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcqFetchThread_routine, {0});
        check(watch);
    }
    // The fetch's own words over the fetch record, the error record and both globals: the query released,
    // the client's start marked; the reply check's output and the notification's error are theirs.
    void ExpectFetchEffect(fentest::MemoryWatch& watch, bool started, std::vector<fentest::ChangedBytes> rows) {
        rows = watch.AsLeftWithin({{kFetch + kSvcqFetchOutput, kFetch + kSvcqFetchOutput + kSvcqQueryOutputBytes},
                                   {kErrorRecord, kErrorRecord + 8}}) +
               rows;
        rows.push_back(fentest::At32(kQueryGlobals, 0));
        if (started) rows.push_back(fentest::At32(kFetch + kSvcqFetchHttpStarted, 1));
        watch.ExpectChangesWithin({{kFetch, kFetch + kSvcqFetchBytes},
                                   {kErrorRecord, kErrorRecord + 8},
                                   {kFetchGlobals, kFetchGlobals + 4},
                                   {kQueryGlobals, kQueryGlobals + 4}},
                                  rows);
    }
    std::vector<u32> Notified() {
        std::vector<u32> kinds;
        for (const fentest::Call& c : CallsTo(kNotify)) {
            EXPECT_EQ(c.r0, 0u);
            EXPECT_EQ(c.r2, 0xFFFFFFFFu);
            kinds.push_back(c.r1);
        }
        return kinds;
    }
    bool fetchAllocates_ = true;
    u32 httpStarts_ = 1, httpHeap_ = kHttpHeap;
    static constexpr u32 kEncodeAlphabet = 0x02114C00, kEncodeAlphabetWord = 0x02114C40;
};

TEST_F(SvcqFetchTest, NotificationsRecordTheirKindsError) {
    PlantFetch();
    struct Case {
        u32 kind, value, code, detail;
    } cases[] = {{0, 5, 0, 0},
                 {1, 5, 9, kFetchDetail},
                 {2, 5, 9, kFetchDetail},
                 {3, 5, 15, kFetchDetail + 1},
                 {4, 5, 14, kFetchDetail + 2},
                 {5, 5, 14, kFetchDetail + 3 - 5},
                 {6, 5, 0, 0},
                 {7, 5, 9, kFetchDetail},
                 {8, 5, 9, kFetchDetail + 4},
                 {9, 5, 9, kFetchDetail}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SetError(0, 0);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcqFetchNotify_routine, {0x31, c.kind, c.value});
        if (c.code) {
            watch.ExpectChanges({fentest::At32(kErrorRecord, c.code), fentest::At32(kErrorRecord + 4, c.detail)});
        } else {
            watch.ExpectUnchanged();
        }
        ExpectCallsTo(kNotify, {{0x31, c.kind, c.value}});
    }
}

TEST_F(SvcqFetchTest, StartSetsUpTheRecordQueryAndThread) {
    SetError(0, 0); // no error pending, or the start refuses
    Fill(kFetch, kSvcqFetchBytes, 0xEE);
    PlantString(kText, std::string(40, 'a'));
    PlantString(kText + 0x40, "b");
    Fill(kFetch - 0x20, 0x20, 0xEE);
    Fill(kFetch + kSvcqFetchBytes, 0x20, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqFetchStart_routine, {kNotify, kText, kText + 0x40}).r0, 1u);
    // The record zeroed whole and nothing beside it; its texts cut at 31
    // characters (the query's start zeroes the output inside it again).
    std::vector<u8> textA(32, 'a');
    textA[31] = 0;
    watch.ExpectChangesWithin(
        {{kFetch - 0x20, kFetch + kSvcqFetchBytes + 0x20}, {kFetchGlobals, kFetchGlobals + 4}},
        {fentest::ZerosAt(kFetch, kSvcqFetchBytes),
         fentest::At32(kFetchGlobals, kFetch),
         fentest::At32(kFetch + kSvcqFetchNotifyRoutine, kNotify),
         {kFetch + kSvcqFetchTextA, textA},
         {kFetch + kSvcqFetchTextB, {'b', 0}},
         fentest::At32(kFetch + kSvcqFetchThreadRecord + kSvcqThreadId, 7)}); // the creation's id
    EXPECT_EQ(Request(), QueryRequest("fetch"));
    EXPECT_EQ(Peek32(kState + kSvcqQueryStateOutput), kFetch + kSvcqFetchOutput);
    ASSERT_EQ(creates_.size(), 2u) << "the query's exchange thread, then the fetch thread";
    EXPECT_EQ(creates_[1], (std::vector<u32>{kFetch + 2496, kThreadEntry, 0, kFetch + 2496, 2048, 16}));
    auto wakes = CallsTo(SysThreadWakeupDirect_routine.address);
    ASSERT_EQ(wakes.size(), 2u);
    EXPECT_EQ(wakes[1].r0, kFetch + 2496);
}

TEST_F(SvcqFetchTest, StartRefusals) {
    SetError(4, 0);
    Plant32(kFetchGlobals, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqFetchStart_routine, {kNotify, kText, kText}).r0, 0u);
        watch.ExpectUnchanged();
        EXPECT_TRUE(CallsTo(kPool6Alloc).empty()) << "nothing allocated while an error is pending";
    }

    SetError(0, 0);
    fetchAllocates_ = false;
    EXPECT_EQ(Call(SvcqFetchStart_routine, {kNotify, kText, kText}).r0, 0u);
    EXPECT_EQ(Peek32(kFetchGlobals), 0u);
    EXPECT_TRUE(blocks_.empty()) << "no session begun";

    fetchAllocates_ = true;
    Plant32(kQueryGlobals, kState); // a query already exists
    EXPECT_EQ(Call(SvcqFetchStart_routine, {kNotify, kText, kText}).r0, 0u);
    EXPECT_EQ(CallsTo(kPool6Free).size(), 1u);
    EXPECT_EQ(Peek32(kFetchGlobals), 0u);
    EXPECT_TRUE(creates_.empty());
}

TEST_F(SvcqFetchTest, AnAcceptedReplyStartsTheHttpClient) {
    PlantFetch();
    PlantString(kFetch + kSvcqFetchTextA, "ta");
    PlantString(kFetch + kSvcqFetchTextB, "tb");
    RunThread(8);
    // "payload" in groups of three bytes, '*' for the missing characters, and
    // nothing of the stack after it; texts A and B coded from their first 4
    // and 16 bytes of the zero-filled record.
    std::vector<u8> a{'t', 'a', 0, 0}, b(16, 0);
    b[0] = 't', b[1] = 'b';
    EXPECT_EQ(HttpTexts(), (std::vector<std::string>{"http://example.net", "cGF5bG9hZA**", Base64(a), Base64(b)}));
    EXPECT_EQ(Peek32(kHttpGlobals + kHglobAllocHook), 0x02150800u);
    EXPECT_EQ(Peek32(kHttpGlobals + kHglobFreeHook), 0x02150900u);
    EXPECT_EQ(Peek32(kHttpGlobals + kHglobRequestCallback), 0x77u);
    EXPECT_EQ(Peek32(kHttpGlobals + kHglobStarted), 1u);
    EXPECT_EQ(String(kStationText, 16), "MTEyMjMzYzRhNWU2")
        << "the console's hardware address in lower-case hexadecimal";
    EXPECT_EQ(Peek32(kFetch + kSvcqFetchHttpStarted), 1u);
    EXPECT_EQ(Notified(), std::vector<u32>{0});
    EXPECT_EQ(Peek32(kQueryGlobals), 0u) << "the query is released";
}

TEST_F(SvcqFetchTest, TheEncodedTextEndsWhereTheEncoderStops) {
    struct Case {
        std::string payload;
    } cases[] = {{"a"}, {"ab"}, {"abc"}, {std::string(299, 'p')}, {std::string(300, 'p')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.size());
        SetError(0, 0);
        PlantFetch();
        reply_["body"] = c.payload; // the reply check copies it to the fetch's output
        RunThread(8);
        EXPECT_EQ(Notified(), std::vector<u32>{0});
        EXPECT_EQ(HttpTexts()[1], svcctest::Encode6(c.payload));
    }
}

TEST_F(SvcqFetchTest, TheThreadsFailures) {
    // The address is the host text and the reply's 11-character host.
    constexpr u32 kLongHost = 0x02114800;
    Plant32(kSvcqFetchHostTextPool, kLongHost);
    // The real formatter, its calls recorded: the address is written within its 256-byte buffer.
    MarkPassThrough(SysVariadicForwardB_routine.address);
    Spy(SysVariadicForwardB_routine.address, [](u32*) { SysVariadicForwardB(); });
    struct Case {
        const char* what;
        u32 word, http;
        std::string host, payload;
        std::vector<u32> kinds;
        u32 code;
    } cases[] = {
        {"address too long", 8, 1, std::string(245, 'h'), "payload", {8}, 9},
        {"address just fits", 8, 1, std::string(244, 'h'), "payload", {0}, 0},
        {"300 bytes encode into the 400", 8, 1, "h", std::string(300, 'p'), {0}, 0},
        {"a longer payload is not copied", 8, 1, "h", std::string(301, 'p'), {0}, 0},
        {"client does not start", 8, 0, "h", "payload", {8}, 9},
        {"query cancelled", 7, 1, "h", "payload", {6}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetError(0, 0);
        PlantFetch();
        PlantString(kLongHost, c.host);
        reply_["body"] = c.payload; // the reply check copies it to the fetch's output
        httpStarts_ = c.http;
        fentest::callLog.calls.clear();
        RunThread(c.word, [&](fentest::MemoryWatch& watch) {
            ExpectFetchEffect(watch, c.kinds == std::vector<u32>{0}, {fentest::At32(kErrorRecord, c.code)});
        });
        const auto formats = CallsTo(SysVariadicForwardB_routine.address);
        ASSERT_EQ(formats.size(), c.word == 8 && c.host.size() < 245 ? 1u : 0u);
        for (const fentest::Call& f : formats) {
            EXPECT_EQ(f.r1, 256u) << "the address buffer's size";
            EXPECT_EQ(String(f.r2), "http://%s");
            EXPECT_EQ(f.r3, kFetch + kSvcqFetchOutput + kSvcqQueryOutputF4);
        }
        EXPECT_EQ(Notified(), c.kinds);
        EXPECT_EQ(Peek32(kErrorRecord), c.code);
        EXPECT_EQ(Peek32(kFetch + kSvcqFetchHttpStarted), c.kinds == std::vector<u32>{0} ? 1u : 0u);
        EXPECT_LE(String(kFetch + kSvcqFetchOutput + kSvcqQueryOutputF5).size(), 300u);
    }
    // A failed query keeps its detail under code 14 and tells the caller directly.
    SetError(0, 0);
    PlantFetch();
    RunThread(3, [&](fentest::MemoryWatch& watch) {
        ExpectFetchEffect(watch, false, {fentest::At32(kErrorRecord, 14), fentest::At32(kErrorRecord + 4, kD5)});
    });
    EXPECT_EQ(Notified(), std::vector<u32>{3});
}

TEST_F(SvcqFetchTest, TheThreadSleepsWhileTheQueryRuns) {
    PlantFetch();
    Create();
    Finished(8);
    Plant32(kState + kSvcqQueryStateThread + 100, 1); // still running
    Plant32(kState + kSvcqQueryStateOutput, kFetch + kSvcqFetchOutput);
    int sleeps = 0;
    Fake(SysThreadSleep_routine.address, [&](u32* r) {
        EXPECT_EQ(r[0], 100u);
        if (++sleeps == 2) Plant32(kState + kSvcqQueryStateThread + 100, 2);
    });
    fentest::callLog.calls.clear();
    Call(SvcqFetchThread_routine, {0});
    EXPECT_EQ(sleeps, 2);
    EXPECT_EQ(Notified(), std::vector<u32>{0});
}

TEST_F(SvcqFetchTest, StopTellsTheClientOrJoinsTheThread) {
    Plant32(kFetchGlobals, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqFetchStop_routine, {kEnd}).r0, 0u) << "no fetch";
        watch.ExpectUnchanged();
    }
    PlantFetch();
    Plant32(kFetch + kSvcqFetchEndRoutine, 0xC0DE0E0D);
    fentest::callLog.calls.clear();
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqFetchStop_routine, {kEnd}).r0, 1u);
        watch.ExpectChanges({fentest::At32(kFetch + kSvcqFetchEndRoutine, kEnd), fentest::At32(kFetchGlobals, 0)});
    }
    EXPECT_EQ(CallOrder(), (std::vector<u32>{SysThreadJoin_routine.address, kPool6Free, kEnd}));
    ExpectCallsTo(SysThreadJoin_routine.address, {{kFetch + kSvcqFetchThreadRecord}});
    ExpectCallsTo(kEnd, {{}});

    PlantFetch();
    fentest::callLog.calls.clear();
    EXPECT_EQ(Call(SvcqFetchStop_routine, {0}).r0, 1u);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{SysThreadJoin_routine.address, kPool6Free})) << "no end routine";
}

// The gates over the HTTP client's real entry routines, the client's
// routines that are not translated standing in on their contracts: the locks,
// the queue and its worker, the busy flag, the request's creation.
TEST_F(SvcqFetchTest, GatesPassOnOnlyWithoutAPendingError) {
    constexpr u32 kHttpHandle = 0x02153000, kHttpRequest = 0x02153100, kAddressText = 0x02153200,
                  kBuffer = 0x02153300, kGateTexts = 0x02153400, kStopRoutine = 0x02150A00;
    Fill(kHttpGlobals, kHttpGlobalBytes, 0);
    Plant32(kHttpGlobals + kHglobAllocHook, kHttpAlloc);
    Plant32(kHttpGlobals + kHglobFreeHook, kHttpRelease);
    Plant32(kHttpGlobals + kHglobStarted, 1);
    Plant32(kHttpGlobalStopSetPool, kHttpGlobals);
    Plant32(kHttpLibStopRoutinePool, kStopRoutine);
    Plant32(kHttpLibStopArgPool, 0x33);
    Spy(kStopRoutine);
    Plant32(kHttpQueryAAddressPool, kAddressText);
    Plant32(kHttpQueryABufferPool, kBuffer);
    // Queries B and C: their address texts and field names, their blocks from
    // the client's allocation hook, the field lists' entries from the core's.
    Plant32(kHttpQueryBAddressPool, kAddressText + 0x10);
    Plant32(kHttpQueryCAddressPool, kAddressText + 0x20);
    PlantString(kGateTexts + 0x200, "val"), Plant32(kHttpQueryBValueNamePool, kGateTexts + 0x200);
    PlantString(kGateTexts + 0x210, "cnt"), Plant32(kHttpQueryBCountNamePool, kGateTexts + 0x210);
    PlantString(kGateTexts + 0x220, "ent"), Plant32(kHttpQueryCNamePool, kGateTexts + 0x220);
    for (u32 pool : {kHttpQueryBAllocPool, kHttpQueryCAllocPool}) Plant32(pool, kHttpGlobals + kHglobAllocHook);
    Plant32(kHttpQueryCReleasePool, kHttpGlobals + kHglobFreeHook);
    Plant32(kHttpLoopAllocHookWordPool, kGateTexts + 0x230);
    Plant32(kGateTexts + 0x230, kHttpAlloc);
    // (buffer, value) -> the decimal text's length; (text) -> its length;
    // (request, value, length) -> 1 with the boundary token off the value.
    Fake(HttpForward_routine.address, [this](u32* r) {
        const std::string text = std::to_string(r[1]);
        PlantString(r[0], text);
        return static_cast<u32>(text.size());
    });
    Fake(HttpStrLenB_routine.address, [this](u32* r) { return static_cast<u32>(String(r[0]).size()); });
    Returns(HttpBoundaryAvoid_routine.address, 1);
    Plant32(kHttpCurrentRequestPool, kHttpGlobals + kHglobCurrentRequest);
    Plant32(kHttpLoopCurrentEntryPool, kGateTexts + 0x100);
    Plant32(kGateTexts + 0x100, 0); // no request on the wire
    for (u32 a : {HttpLockEnter_routine.address, HttpLockLeave_routine.address, HttpQueueLock_routine.address,
                  HttpQueueUnlock_routine.address, HttpWorkerWake_routine.address, HttpBusyClear_routine.address})
        Spy(a);
    // (request) -> its queue id.
    Fake(HttpQueueAppend_routine.address, [=](u32* r) {
        EXPECT_EQ(r[0], kHttpRequest);
        return 5u;
    });
    // (id) -> 1 when a queued request of the id was completed as cancelled.
    Fake(HttpQueueCancelQueued_routine.address, [](u32* r) { return r[0] == 5 ? 1u : 0u; });
    Returns(HttpBusyTrySet_routine.address, 0); // a request holds the busy flag
    // (&handle, &request, address text, buffer; stack: size, flag) -> 1 with both made.
    std::vector<u32> created; // the last creation's address text, buffer, size and flag
    Fake(HttpRequestCreate_routine.address, [&, this](u32* r) {
        created = {r[2], r[3], fen::StackArg(0), fen::StackArg(1)};
        Fill(kHttpHandle, kHttpRequestHandleBytes, 0);
        Fill(kHttpRequest, 0x80, 0);
        Plant32(r[0], kHttpHandle);
        Plant32(r[1], kHttpRequest);
        return 1u;
    });
    for (u32 i = 0; i < 3; i++) PlantString(kGateTexts + 0x10 * i, "t" + std::to_string(i));

    struct Case {
        const fen::Routine* gate;
        std::vector<u32> args;
        u32 result;
        std::function<void()> check;
    } cases[] = {
        {&SvcqHttpParamsSet_routine,
         {kGateTexts, kGateTexts + 0x10, kGateTexts + 0x20},
         1,
         [&] {
             for (u32 i = 0; i < 3; i++) {
                 const std::string want = Base64({'t', static_cast<u8>('0' + i)});
                 EXPECT_EQ(String(Peek32(kHttpGlobals + kHglobCodedTexts + 4 * i)), want) << "coded text " << i;
             }
         }},
        {&SvcqHttpQueryA_routine,
         {4},
         1,
         [&] {
             EXPECT_EQ(created, (std::vector<u32>{kAddressText, kBuffer, kHttpQueryABufferBytes, 0}));
             EXPECT_EQ((std::vector<u32>{Peek32(kHttpHandle + kHrhKind), Peek32(kHttpHandle + kHrhKindWordA)}),
                       (std::vector<u32>{1, 4}));
             EXPECT_EQ(Peek32(kHttpRequest + kHreqSubmitted), 1u);
             EXPECT_EQ(Peek32(kHttpHandle + kHrhId), 5u) << "the queue's id";
             EXPECT_EQ(Peek32(kHttpGlobals + kHglobCurrentRequest), 5u);
         }},
        // B: the caller's two entries cleared, a reply buffer of 256 bytes an
        // entry, the value and the count as base64 form fields.
        {&SvcqHttpQueryB_routine,
         {kGateTexts + 0x400, 9, 2},
         1,
         [&] {
             EXPECT_EQ(Bytes(kGateTexts + 0x400, 2 * kSvcqHttpQueryBEntryBytes),
                       std::vector<u8>(2 * kSvcqHttpQueryBEntryBytes, 0));
             EXPECT_EQ(Peek8(kGateTexts + 0x400 + 2 * kSvcqHttpQueryBEntryBytes), 0xEEu);
             const u32 reply = Peek32(kHttpHandle + kHrhBodyBuffer);
             EXPECT_EQ(created, (std::vector<u32>{kAddressText + 0x10, reply, 512, 0}));
             EXPECT_EQ((std::vector<u32>{Peek32(kHttpHandle + kHrhKind), Peek32(kHttpHandle + kHrhKindWordA),
                                         Peek32(kHttpHandle + kHrhKindWordB)}),
                       (std::vector<u32>{2, kGateTexts + 0x400, 2}));
             EXPECT_EQ(String(Peek32(kHttpHandle + kHrhCodedTextA)), Base64({'9'}));
             EXPECT_EQ(String(Peek32(kHttpHandle + kHrhCodedTextB)), Base64({'2'}));
             const u32 first = Peek32(kHttpRequest + kHreqFormFields), second = Peek32(first + kHfldNext);
             EXPECT_EQ(
                 (std::vector<std::string>{String(Peek32(first + kHfldName)), String(Peek32(first + kHfldValue)),
                                           String(Peek32(second + kHfldName)), String(Peek32(second + kHfldValue))}),
                 (std::vector<std::string>{"val", Base64({'9'}), "cnt", Base64({'2'})}));
             EXPECT_EQ(Peek32(kHttpRequest + kHreqSubmitted), 1u);
         }},
        // C: the entry's text as a base64 form field, the answer of the size
        // the entry needs into the caller's buffer; the gate passes no fourth word.
        {&SvcqHttpQueryC_routine,
         {kGateTexts + 0x600, kGateTexts + 0x800, 64, 8},
         1,
         [&] {
             EXPECT_EQ(created, (std::vector<u32>{kAddressText + 0x20, kGateTexts + 0x800, 48, 0}))
                 << "the entry's need, and 0 for the flag";
             EXPECT_EQ(Peek32(kHttpHandle + kHrhKind), 3u);
             EXPECT_EQ(String(Peek32(kHttpHandle + kHrhKindWordA)), Base64({'e', 'n', 't', 'r', 'y'}));
             EXPECT_EQ(Peek32(kHttpHandle + kHrhKindWordB), 48u);
             const u32 field = Peek32(kHttpRequest + kHreqFormFields);
             EXPECT_EQ(String(Peek32(field + kHfldName)), "ent");
             EXPECT_EQ(Peek32(kHttpRequest + kHreqSubmitted), 1u);
         }},
        // The request the query above queued is cancelled in the queue.
        {&SvcqHttpCancel_routine, {}, 1, [&] { EXPECT_TRUE(CallsTo(HttpBusyClear_routine.address).empty()); }},
    };
    PlantString(kGateTexts + 0x600, "entry");
    Plant32(kGateTexts + 0x600 + kHttpQueryEntryNeed, 48);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gate->address);
        for (u32 error : {3u, 0u}) {
            SetError(error, 0);
            fentest::callLog.calls.clear();
            Fill(kGateTexts + 0x400, 2 * kSvcqHttpQueryBEntryBytes + 4, 0xEE);
            std::vector<u32> args = c.args;
            args.resize(4, 0);
            if (error) {
                fentest::MemoryWatch watch = WatchMemory();
                EXPECT_EQ(CallAt(c.gate->address, {args[0], args[1], args[2], args[3]}).r0, 0u);
                watch.ExpectUnchanged(); // closed: nothing stored
                EXPECT_TRUE(fentest::callLog.calls.empty()) << "nothing reaches the client";
                continue;
            }
            EXPECT_EQ(CallAt(c.gate->address, {args[0], args[1], args[2], args[3]}).r0, c.result);
            c.check();
            EXPECT_EQ(CallsTo(HttpLockEnter_routine.address).size(), CallsTo(HttpLockLeave_routine.address).size());
        }
    }
}

TEST_F(SvcqFetchTest, StopStartsTheClientsStop) {
    constexpr u32 kStopRoutine = 0x02150A00;
    Plant32(kHttpGlobalStopSetPool, kHttpGlobals);
    Plant32(kHttpLibStopRoutinePool, kStopRoutine);
    Plant32(kHttpLibStopArgPool, 0x33);
    Spy(kStopRoutine);
    PlantFetch();
    Plant32(kHttpGlobals + kHglobStarted, 1);
    Plant32(kFetch + kSvcqFetchHttpStarted, 1);
    EXPECT_EQ(Call(SvcqFetchStop_routine, {kEnd}).r0, 1u);
    EXPECT_EQ(Peek32(kFetch + kSvcqFetchEndRoutine), kEnd);
    EXPECT_EQ(Peek32(kHttpGlobals + kHglobStopRoutine), 0x5709u) << "the stop word";
    EXPECT_EQ(Peek32(kHttpGlobals + kHglobStarted), 0u);
    auto stops = CallsTo(kStopRoutine);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].r0, 0x33u) << "the stop routine's own argument";
    EXPECT_EQ(Peek32(kFetchGlobals), kFetch) << "the client ends the fetch later";
}

} // namespace
} // namespace svcq_query_test
