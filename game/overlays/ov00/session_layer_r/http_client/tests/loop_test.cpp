// The worker's connection loop on a console with overlay 0 loaded, against a
// peer scripted at the socket-wrapper level: the request bytes it writes and
// the responses it reads (length, chunked, until-close, malformed). The
// client's real field lists, buffered sends, line parser, field search and
// record freeing run beneath it; the queue's lock, take and wait, the
// socket open, connect, send, receive and close wrappers, the parking ring
// and the up-to receive (untranslated: their words are not known) are
// doubles to their stated results. The kept socket is polled by the socket
// layer's own poll over its planted record; hosts by name are looked up on
// the IP stack's rig (resolve_ip_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"
#include "game/overlays/ov00/session_layer_r/http_client/tests/httpc_fixture.h"
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"

namespace ov0_httpc_loop_test {
namespace {
using namespace ov0_httpc_fixture;

constexpr u32 kRing = 0x02108000, kStop = 0x02108010, kCurrent = 0x02108014, kFreeWord = 0x02108018,
              kAllocWord = 0x0210801C, kClientError = 0x02108020, kTransfer = 0x02120000, kTexts = 0x02109000,
              kRequest = 0x02108A00, kEntry = 0x02108B00, kBlock = 0x02110000, kBody = 0x02130000, kUrl = 0x02131000,
              kCompletion = 0x020061C0, kUser = 0x9A3C5EED;
// The socket layer's handle of a socket is its record.
constexpr u32 kSocket = 0x02140000, kSocketW1 = 0x02140400, kSocketW2 = 0x02140600, kLiveHead = 0x02140800;

class HttpLoopTest : public HttpClientTest {
protected:
    u32 nextText = kTexts;
    // The three field names the reply's header lines are matched against.
    u32 lengthName = 0, connectionName = 0, transferName = 0;
    // The request line's and header lines' pieces, where SetUp put them.
    u32 getText = 0, versionText = 0, hostText = 0, lineEnd = 0, separator = 0, protocolText = 0;
    std::string sent, incoming;
    bool resetAtEnd = false; // the peer resets the connection instead of closing it
    size_t readAt = 0;
    bool taken = false;
    u32 connectResult = 0, closeResult = 0, openResult = kSocket;
    u32 sendResult = 0; // 0: the socket takes every byte
    struct Done {
        u32 result, block, user;
    };
    std::vector<Done> done;
    // The closes and parks in order: (park?, socket, secure-block word, what it held).
    struct End {
        bool park;
        u32 socket, word, block;
    };
    std::vector<End> ends;
    // The calls that take, publish, connect, complete and end, in order, the
    // send and receive wrappers and the copies left out (their own checks are
    // in their fakes); a close row names no argument (its r0 is ignored, its
    // socket is in ends).
    static void ExpectLifecycle(const std::vector<fentest::CallRow>& rows) {
        const u32 kinds[] = {HttpQueueLock_routine.address,
                             HttpQueueUnlock_routine.address,
                             HttpQueueTakeFirst_routine.address,
                             HttpWorkerWait_routine.address,
                             HttpSockOpen_routine.address,
                             HttpSockConnect_routine.address,
                             HttpSockClose_routine.address,
                             HttpConnPark_routine.address,
                             HttpConnParkedCloseAll_routine.address,
                             HttpSslSeedRandom_routine.address,
                             kCompletion};
        std::vector<fentest::Call> seen;
        for (const fentest::Call& c : fentest::callLog.calls)
            if (std::find(std::begin(kinds), std::end(kinds), c.address) != std::end(kinds)) seen.push_back(c);
        fentest::detail::CompareCalls(seen, rows, "of the loop's life");
    }
    static fentest::CallRow Lock() { return {HttpQueueLock_routine.address, {}}; }
    static fentest::CallRow Unlock() { return {HttpQueueUnlock_routine.address, {}}; }
    static fentest::CallRow Take() { return {HttpQueueTakeFirst_routine.address, {}}; }
    static fentest::CallRow Close() { return {HttpSockClose_routine.address, {}}; }
    static fentest::CallRow Park() { return {HttpConnPark_routine.address, {kSocket}}; }

    // Each connection closed and then parked with the secure block it owned;
    // every park names the one word of the loop's frame.
    void ExpectClosedAndParked(const std::vector<u32>& blocks) {
        ASSERT_EQ(ends.size(), 2 * blocks.size());
        for (size_t i = 0; i < blocks.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(ends[2 * i].park) << "closed first";
            EXPECT_EQ(ends[2 * i].socket, kSocket);
            EXPECT_TRUE(ends[2 * i + 1].park);
            EXPECT_EQ(ends[2 * i + 1].socket, kSocket);
            EXPECT_EQ(ends[2 * i + 1].word, ends[1].word);
            EXPECT_EQ(ends[2 * i + 1].block, blocks[i]);
        }
    }

    u32 Text(const std::string& s) {
        const u32 at = nextText;
        PlantString(at, s);
        nextText += static_cast<u32>(s.size() + 8) & ~3u;
        return at;
    }
    u32 Pool(u32 address, const std::string& s) {
        const u32 at = Text(s);
        Plant32(address, at);
        return at;
    }
    // Each run of a table starts from no request taken, nothing sent, closed or freed, no stop.
    void NextRun() {
        done.clear(), sent.clear(), ends.clear(), freed.clear();
        readAt = 0, taken = false;
        Plant32(kStop, 0);
    }

    void SetUp() override {
        HttpClientTest::SetUp();
        Plant32(0x022F3DFC, kRing);
        Plant32(kHttpLoopStopWordPool, kStop), Plant32(kStop, 0);
        Plant32(kHttpLoopCurrentEntryPool, kCurrent), Plant32(kCurrent, 0);
        Plant32(0x022F3E08, 100);
        getText = Pool(0x022F3E0C, "GET "), Pool(0x022F3E10, "POST "), Pool(0x022F3E14, "HEAD ");
        Pool(0x022F3E18, "/"), versionText = Pool(0x022F3E1C, " HTTP/1.1\r\n"), hostText = Pool(0x022F3E20, "Host: ");
        lineEnd = Pool(0x022F3E24, "\r\n"), separator = Pool(0x022F3E28, ": ");
        Plant32(kHttpLoopFreeHookWordPool, kFreeWord), Plant32(kFreeWord, kFreeHook);
        Pool(0x022F3E30, "Content-Type: multipart/form-data; boundary=");
        Pool(0x022F3E34, "Content-Type: application/x-www-form-urlencoded\r\n");
        Pool(0x022F3E38, "Content-Length: ");
        Pool(0x022F3E3C, "Content-Disposition: form-data; name=\"");
        Pool(0x022F3E40, "\"\r\n");
        Pool(0x022F3E44, std::string(73, 'f') + "\r\n");
        Pool(0x022F3E48, "--\r\n"), Pool(0x022F3E4C, "="), Pool(0x022F3E50, "&");
        Plant32(kHttpLoopTransferBufferPool, kTransfer);
        Plant32(0x022F3E58, 511);
        Plant32(kHttpLoopAllocHookWordPool, kAllocWord), Plant32(kAllocWord, kAllocHook);
        protocolText = Pool(0x022F3E60, "HTTP/");
        Plant32(0x022F3E64, kTransfer + 9);
        lengthName = Pool(0x022F3E68, "Content-Length"), connectionName = Pool(0x022F3E6C, "Connection");
        Pool(0x022F3E70, "keep-alive");
        transferName = Pool(0x022F3E74, "Transfer-Encoding"), Pool(0x022F3E78, "chunked");
        Plant32(kHttpClientErrorWordPool, kClientError), Plant32(kClientError, 0);

        Fake(HttpStrLenB_routine.address, [this](u32* r) -> u32 { return static_cast<u32>(String(r[0]).size()); });
        Fake(HttpMemCopyB_routine.address, [this](u32* r) {
            for (u32 i = 0; i < r[2]; i++) Put8(r[0] + i, Peek8(r[1] + i));
        });
        // (buffer, number) -> its decimal digits, no leading zeros.
        Fake(HttpFormatDecimal_routine.address, [this](u32* r) -> u32 {
            const std::string d = std::to_string(r[1]);
            for (size_t i = 0; i < d.size(); i++) Put8(r[0] + static_cast<u32>(i), static_cast<u8>(d[i]));
            return static_cast<u32>(d.size());
        });
        for (u32 a : {HttpQueueLock_routine.address, HttpQueueUnlock_routine.address,
                      HttpSslSeedRandom_routine.address, HttpConnParkedCloseAll_routine.address})
            Fake(a, [](u32*) {});
        Fake(HttpQueueTakeFirst_routine.address, [this](u32*) -> u32 {
            if (taken) return 0;
            taken = true;
            return kEntry;
        });
        // The idle worker's wait: here the stop request that wakes it.
        Fake(HttpWorkerWait_routine.address, [this](u32*) { Plant32(kStop, 0x00010000); }); // a whole word
        Fake(HttpSockOpen_routine.address, [this](u32* r) -> u32 { return openResult; });
        Fake(HttpSockConnect_routine.address, [this](u32* r) -> u32 {
            EXPECT_EQ(r[1], kSocket);
            return connectResult;
        });
        // (ignored, socket) -> the close result.
        Fake(HttpSockClose_routine.address, [this](u32* r) -> u32 {
            ends.push_back({false, r[1], 0, 0});
            return closeResult;
        });
        // (socket, address of the secure-block word): what the word holds is what is parked.
        Fake(HttpConnPark_routine.address, [this](u32* r) {
            ends.push_back({true, r[0], r[1], Peek32(r[1])});
            EXPECT_LT(r[1], kStackTop) << "the word is in the loop's own frame";
            EXPECT_GE(r[1], r[fen::SP]);
        });
        // (request, socket, data, length, flags) -> bytes taken.
        Fake(HttpSockSend_routine.address, [this](u32* r) -> u32 {
            EXPECT_EQ(r[0], kRequest);
            EXPECT_EQ(r[1], kSocket);
            EXPECT_EQ(r[2], kTransfer) << "every send goes through the transfer buffer";
            EXPECT_EQ(fen::StackArg(0), 0u) << "the flags";
            const auto b = Bytes(r[2], r[3]);
            sent.append(b.begin(), b.end());
            return sendResult != 0 ? sendResult : r[3];
        });
        // (request, socket, buffer, length, flags) -> bytes the peer sent, 0 once it closed.
        Fake(HttpSockRecv_routine.address, [this](u32* r) -> u32 {
            EXPECT_EQ(r[0], kRequest);
            EXPECT_EQ(r[1], kSocket);
            EXPECT_EQ(fen::StackArg(0), 0u) << "the flags";
            if (Peek32(r[0] + kHreqCancel) != 0) return static_cast<u32>(-1001);
            u32 n = 0;
            if (resetAtEnd && readAt == incoming.size()) return static_cast<u32>(-1004);
            while (n < r[3] && readAt < incoming.size()) Put8(r[2] + n++, static_cast<u8>(incoming[readAt++]));
            return n;
        });
        // (request, socket, position, count, flags) -> at most count bytes into the body buffer.
        Fake(HttpBodyReceiveUpTo_routine.address, [this](u32* r) -> u32 {
            EXPECT_EQ(r[0], kRequest);
            EXPECT_EQ(r[1], kSocket);
            EXPECT_EQ(r[2], Peek32(kBlock + kHrespBodyLength)) << "the position: what the body holds so far";
            EXPECT_EQ(fen::StackArg(0), 0u) << "the flags";
            const u32 block = Peek32(r[0] + kHreqResponse), size = Peek32(block + kHrespBodySize);
            EXPECT_GT(static_cast<s32>(r[3]), 0) << "a count to receive";
            if (r[2] >= size) return 0xFFFFFF00; // the full code
            if (resetAtEnd && readAt == incoming.size()) return static_cast<u32>(-1004);
            u32 n = 0, room = std::min(r[3], size - r[2]);
            while (n < room && readAt < incoming.size())
                Put8(Peek32(block + kHrespBodyBuffer) + r[2] + n++, static_cast<u8>(incoming[readAt++]));
            return n;
        });
        Fake(kCompletion, [this](u32* r) { done.push_back({r[0], r[1], r[2]}); });
    }

    // A request as the URL parser leaves it, queued as the current entry.
    void PlantRequest(const std::string& url, u32 hostEnd, u32 pathStart, u32 method, u32 bodySize = 64) {
        Fill(kRequest, kHttpRequestBytes, 0);
        PlantString(kUrl, url);
        Plant32(kRequest + kHreqUrlCopy, kUrl);
        Plant32(kRequest + kHreqHostEnd, hostEnd);
        Plant32(kRequest + kHreqPathStart, pathStart);
        Plant32(kRequest + kHreqPort, 80);
        Plant32(kRequest + kHreqMethod, method);
        Plant32(kRequest + kHreqUserWord, kUser);
        Plant32(kRequest + kHreqCompletion, kCompletion);
        Plant32(kRequest + kHreqResponse, kBlock);
        PlantBytes(kRequest + kHreqBoundary, std::vector<u8>({'-', '-'}));
        PlantString(kRequest + kHreqBoundary + 2, "ABCDEFGHIJKLMNOPQR");
        Fill(kBlock, kHttpResponseBlockBytes, 0);
        Plant32(kBlock + kHrespBodyBuffer, kBody);
        Plant32(kBlock + kHrespBodySize, bodySize);
        Plant32(kBlock + kHrespHeaderLength, 0xA5A5A5A5); // counted anew from 0, a whole word
        Fill(kEntry, 20, 0);
        Plant32(kEntry + kHqeId, 1);
        Plant32(kEntry + kHqeRequest, kRequest);
        Plant32(kEntry + kHqeSocket, 0xFFFFFFFF);
    }
    struct FieldTexts {
        u32 name, value, entry;
    };
    // `texts`, when given, gets the planted name and value and the list entry made for them.
    void AddField(u32 headOffset, const std::string& name, const std::string& value, u32 flags = 0,
                  FieldTexts* texts = nullptr) {
        const u32 nameText = Text(name), valueText = Text(value);
        ASSERT_EQ(Call(HttpFieldListSet_routine, {kRequest + headOffset, nameText, valueText, 24}).r0, 1u);
        u32 e = Peek32(kRequest + headOffset);
        while (Peek32(e + kHfldName) != nameText) e = Peek32(e + kHfldNext);
        if (texts) *texts = {nameText, valueText, e};
        Plant32(e + kHfldValueLength, static_cast<u32>(value.size()));
        Plant32(e + kHfldFlags, flags);
    }
    // Runs the worker until it stops; the one request must have completed.
    Done Run() {
        Call(HttpConnectionLoop_routine, {0});
        EXPECT_EQ(done.size(), 1u);
        EXPECT_EQ(Peek32(kCurrent), 0u);
        return done.empty() ? Done{0xDEAD, 0, 0} : done[0];
    }
    std::string Body() {
        const auto b = Bytes(kBody, Peek32(kBlock + kHrespBodyLength));
        return std::string(b.begin(), b.end());
    }
};

TEST_F(HttpLoopTest, GetWithHeaderFieldsAndALengthBody) {
    PlantRequest("http://10.0.0.1/path?q=1", 15, 15, 0);
    Plant32(kRequest + kHreqPort, 8080); // the parsed port, its high byte set
    FieldTexts one{}, two{};
    AddField(kHreqHeaderFields, "X-One", "1", 0, &one);
    AddField(kHreqHeaderFields, "X-Two", "two", 0, &two);
    incoming = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA";
    Plant32(kBlock + kHrespCompleted, 0xA5A5A5A5); // the completion word is stored whole
    Through(HttpSendBuffered_routine.address, &HttpSendBuffered);
    Through(HttpTextEqualNoCase_routine.address, &HttpTextEqualNoCase);
    Through(HttpParseNumber_routine.address, &HttpParseNumber);
    Through(HttpParseHeaderLine_routine.address, &HttpParseHeaderLine);
    Through(HttpResponseCopy_routine.address, &HttpResponseCopy);
    const size_t freedBefore = freed.size();
    fentest::MemoryWatch watch = WatchMemory();
    const Done d = Run();
    // Every piece through the buffer: (request, socket, the count word in the loop's frame, data,
    // length). The frame: nine saved registers, 100 bytes of locals, the count 4 bytes up.
    const u32 count = kStackTop - 36 - 100 + 4;
    const auto piece = [&](u32 data, u32 length) { return std::vector<u32>{kRequest, kSocket, count, data, length}; };
    ExpectCallsTo(HttpSendBuffered_routine,
                  {piece(getText, 4), piece(kUrl + 15, 9), piece(versionText, 11), piece(hostText, 6),
                   piece(kUrl + 7, 8), piece(lineEnd, 2), piece(one.name, 5), piece(separator, 2),
                   piece(one.value, 1), piece(lineEnd, 2), piece(two.name, 5), piece(separator, 2),
                   piece(two.value, 3), piece(lineEnd, 2), piece(lineEnd, 2)});
    // The colon word of each line is on the stack: nothing lands at a low address taken for one.
    watch.ExpectChangesWithin({{0, 0x1000}}, {});
    // The status line: the protocol's five bytes, the three code digits at 9, the lines
    // from past the 12-byte prefix to the header's end (the colon word 96 up the frame);
    // then the length value, copied to the buffer's start; with no connection field, the two
    // version digits gathered 48 up the frame.
    ExpectCallsTo(HttpResponseCopy_routine, {{kBlock, kTransfer, 0, 14}, {kBlock, kTransfer, 33, 1}});
    ExpectCallsTo(HttpTextEqualNoCase_routine, {{kTransfer, protocolText, 5}});
    ExpectCallsTo(HttpParseNumber_routine, {{kTransfer + 9, 3}, {kTransfer, 1}, {kStackTop - 36 - 100 + 48, 2}});
    const auto lines = CallsTo(HttpParseHeaderLine_routine.address);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ((std::vector<u32>{lines[0].r0, lines[0].r1, lines[0].r2, lines[0].r3}),
              (std::vector<u32>{kBlock, 12, 38, kStackTop - 36 - 100 + 96}));
    EXPECT_EQ(d.result, 0u);
    EXPECT_EQ(d.block, kBlock);
    EXPECT_EQ(d.user, kUser);
    EXPECT_EQ(sent, "GET /path?q=1 HTTP/1.1\r\nHost: 10.0.0.1\r\nX-One: 1\r\nX-Two: two\r\n\r\n");
    EXPECT_EQ(Body(), "hello");
    EXPECT_EQ(Peek32(kBlock + kHrespCompleted), 1u);
    EXPECT_EQ(Peek32(kBlock + kHrespHeaderLength), 38u);
    EXPECT_EQ(readAt, 43u) << "nothing read past the announced length";
    EXPECT_EQ(Peek32(kClientError), 0u);
    // The header entries went as they were sent, then the record with its URL copy.
    ASSERT_GE(freed.size(), freedBefore + 2);
    EXPECT_EQ(freed[freedBefore], one.entry);
    EXPECT_EQ(freed[freedBefore + 1], two.entry);
    EXPECT_NE(std::find(freed.begin(), freed.end(), kRequest), freed.end());
    EXPECT_NE(std::find(freed.begin(), freed.end(), kEntry), freed.end());
    // (request, socket, address in network order, port)
    const auto connects = CallsTo(HttpSockConnect_routine.address);
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ((std::vector<u32>{connects[0].r0, connects[0].r1, connects[0].r2, connects[0].r3}),
              (std::vector<u32>{kRequest, kSocket, 0x0100000A, 8080}));
    // An HTTP/1.1 reply without a connection field keeps the socket: it is
    // closed and parked at the stop, after the idle wait.
    ExpectLifecycle({Lock(),
                     Take(),
                     Unlock(),
                     {HttpSockOpen_routine.address, {kRequest}},
                     Lock(),
                     Unlock(),
                     {HttpSockConnect_routine.address, {kRequest, kSocket, 0x0100000A, 8080}},
                     Lock(),
                     Unlock(),
                     {kCompletion, {0, kBlock, kUser}},
                     Lock(),
                     Take(),
                     Unlock(),
                     {HttpWorkerWait_routine.address, {}},
                     Close(),
                     Park(),
                     {HttpConnParkedCloseAll_routine.address, {}}});
    ExpectClosedAndParked({0});
}

// Without a connection field the reply's version digits decide: 1.1 and up keep the
// socket until the stop, a lower one or digits that are no number close it at once.
TEST_F(HttpLoopTest, WithoutAConnectionFieldTheVersionDecidesTheKeep) {
    const struct {
        const char* version;
        bool kept;
    } cases[] = {{"2.0", true}, {"1.0", false}, {"1.x", false}};
    Through(HttpResponseMatchName_routine.address, &HttpResponseMatchName);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        NextRun();
        PlantRequest("http://10.0.0.1/", 15, 15, 0);
        incoming = std::string("HTTP/") + c.version + " 200 OK\r\nContent-Length: 2\r\n\r\nok";
        const size_t from = fentest::callLog.calls.size();
        EXPECT_EQ(Run().result, 0u);
        constexpr size_t kNone = SIZE_MAX;
        size_t close = kNone, completion = kNone;
        for (size_t i = from; i < fentest::callLog.calls.size(); i++) {
            const u32 a = fentest::callLog.calls[i].address;
            if (a == HttpSockClose_routine.address && close == kNone) close = i;
            if (a == kCompletion) completion = i;
        }
        ASSERT_NE(close, kNone);
        ASSERT_NE(completion, kNone) << "the request is completed";
        EXPECT_EQ(close > completion, c.kept) << "a kept socket is closed at the stop, after the completion";
        // The one header line is asked for each field name (its name from 17 up to the colon
        // at 31); with neither field there, no value is compared.
        ExpectCallsTo(
            HttpResponseMatchName_routine,
            {{kBlock, 17, 31, lengthName}, {kBlock, 17, 31, connectionName}, {kBlock, 17, 31, transferName}}, from);
        ExpectClosedAndParked({0});
    }
}

// A body past 64 KiB: its length word is read and grown whole, each receive
// placed at the whole position (the receives take the bytes without copying here).
TEST_F(HttpLoopTest, ABodyPastAHalfwordIsCountedWhole) {
    PlantRequest("http://10.0.0.1/path?q=1", 15, 15, 0, 0x30000);
    incoming = "HTTP/1.1 200 OK\r\nContent-Length: 131072\r\n\r\n";
    std::vector<u32> positions;
    Fake(HttpBodyReceiveUpTo_routine.address, [&](u32* r) -> u32 {
        EXPECT_EQ((std::vector<u32>{r[0], r[1], r[2], fen::StackArg(0)}),
                  (std::vector<u32>{kRequest, kSocket, Peek32(kBlock + kHrespBodyLength), 0}));
        positions.push_back(r[2]);
        return std::min<u32>(r[3], 0x10000);
    });
    const Done d = Run();
    EXPECT_EQ(d.result, 0u);
    EXPECT_EQ(positions, (std::vector<u32>{0, 0x10000}));
    EXPECT_EQ(Peek32(kBlock + kHrespBodyLength), 0x20000u);
}

// Method 2 sends its text and reads no body; a method word past 2 (2 in its low half, 1 in
// its high half) sends no method text and reads the body as method 0 would.
TEST_F(HttpLoopTest, MethodTwoSendsItsTextAnUnknownMethodNone) {
    const struct {
        u32 method;
        const char* request;
        u32 result;
        const char* body;
    } cases[] = {{2, "HEAD / HTTP/1.1\r\nHost: 10.0.0.1\r\n\r\n", 7, ""},
                 {0x00010002, "/ HTTP/1.1\r\nHost: 10.0.0.1\r\n\r\n", 0, "hello"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        NextRun();
        PlantRequest("http://10.0.0.1/", 15, 15, c.method);
        incoming = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
        const Done d = Run();
        EXPECT_EQ(sent, c.request);
        EXPECT_EQ(d.result, c.result);
        EXPECT_EQ(Body(), c.body);
    }
}

// A stop asked before the worker starts (set in its high half alone): the ring is
// emptied and the parked connections closed, no request taken.
TEST_F(HttpLoopTest, AStopAskedBeforeTheStartTakesNothing) {
    Plant32(kStop, 0x00010000);
    Plant32(kRing, 0x11223344), Plant32(kRing + 4, 0x55667788);
    fentest::MemoryWatch watch = WatchMemory();
    Call(HttpConnectionLoop_routine, {0});
    watch.ExpectChanges({fentest::At32(kRing, 0), fentest::At32(kRing + 4, 0)});
    ExpectLifecycle({{HttpConnParkedCloseAll_routine.address, {}}});
    EXPECT_TRUE(done.empty());
}

// A chunk of one byte is taken whole.
TEST_F(HttpLoopTest, AOneByteChunk) {
    PlantRequest("http://10.0.0.1/", 15, 15, 0);
    incoming = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nZ\r\n2\r\nab\r\n0\r\n\r\n";
    const Done d = Run();
    EXPECT_EQ(d.result, 0u);
    EXPECT_EQ(Body(), "Zab");
}

TEST_F(HttpLoopTest, FormEncodedPostWithAChunkedReply) {
    PlantRequest("http://10.0.0.1", 15, 15, 1);
    AddField(kHreqFormFields, "a b", "c~\xE9"); // a byte past 0x7F goes to the encoder as itself
    AddField(kHreqFormFields, "n", "7");
    incoming =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n10;ext=1\r\n0123456789ABCDEF\r\n0\r\n\r\n";
    // The encoder keeps a character's low byte: its calls show each character whole.
    Through(HttpFormEncodeChar_routine.address, &HttpFormEncodeChar);
    const Done d = Run();
    EXPECT_EQ(d.result, 0u);
    std::vector<u32> chars;
    for (const fentest::Call& c : CallsTo(HttpFormEncodeChar_routine.address)) chars.push_back(c.r1);
    EXPECT_EQ(chars, (std::vector<u32>{'a', ' ', 'b', 'c', '~', 0xE9, 'n', '7'}));
    const std::string body = "a+b=c%7E%E9&n=7";
    EXPECT_EQ(sent, "POST / HTTP/1.1\r\nHost: 10.0.0.1\r\n"
                    "Content-Type: application/x-www-form-urlencoded\r\n"
                    "Content-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(Body(), "abc0123456789ABCDEF");
    EXPECT_EQ(readAt, incoming.size());
}

TEST_F(HttpLoopTest, MultipartWhenAFieldIsFlagged) {
    PlantRequest("http://10.0.0.1/u", 15, 15, 1);
    AddField(kHreqFormFields, "plain", "pv");
    AddField(kHreqFormFields, "file", "DATA", 0x00010000); // the flag word is read whole
    incoming = "HTTP/1.0 200 OK\r\n\r\nuntil closed";
    const Done d = Run();
    EXPECT_EQ(d.result, 0u);
    const std::string flagged = std::string(73, 'f') + "\r\n";
    const std::string body = "--ABCDEFGHIJKLMNOPQR\r\nContent-Disposition: form-data; name=\"plain\"\r\n\r\npv\r\n"
                             "--ABCDEFGHIJKLMNOPQR\r\nContent-Disposition: form-data; name=\"file\"\r\n" +
                             flagged + "\r\nDATA\r\n--ABCDEFGHIJKLMNOPQR--\r\n";
    EXPECT_EQ(sent, "POST /u HTTP/1.1\r\nHost: 10.0.0.1\r\n"
                    "Content-Type: multipart/form-data; boundary=ABCDEFGHIJKLMNOPQR\r\n"
                    "Content-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(Body(), "until closed");
}

TEST_F(HttpLoopTest, ResultCodesOfFailedRequests) {
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const u32 header = static_cast<u32>(chunked.size()); // received a byte a call
    struct Case {
        const char* what;
        std::string response;
        u32 bodySize, connect, result;
        std::string body;
        u32 close = 0;
        bool reset = false;
        u32 open = kSocket;
        bool noMemory = false;
        u32 send = 0;
        u32 receives = 0; // the calls of both receives, where a failure must end the reading
    } cases[] = {
        {"length body", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nabc", 64, 0, 0, "abc"},
        {"empty length value", "HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n", 64, 0, 0, ""},
        {"status line under 14 bytes", "HTTP/1.1\r\n\r\n", 64, 0, 7, ""},
        {"status code cut by the line end", "HTTP/1.1 20\r\n\r\n", 64, 0, 7, ""},
        {"no space at 8", "HTTP/1.1_200 OK\r\n\r\n", 64, 0, 7, ""},
        {"letters for the code", "HTTP/1.1 abc OK\r\n\r\n", 64, 0, 7, ""},
        {"not http", "HTTX/1.1 200 OK\r\n\r\n", 64, 0, 7, ""},
        {"no slash after the protocol", "HTTP_1.1 200 OK\r\n\r\n", 64, 0, 7, ""},
        {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n", 64, 0, 7, ""},
        {"peer closed in the header", "HTTP/1.1 200 OK\r\n", 64, 0, 10, ""},
        {"the peer resets in the header", "HTTP/1.1 200 OK\r\n", 64, 0, 10, "", 0, true},
        {"length body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", 64, 0, 10, "abc"},
        {"length body, then the peer resets", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", 64, 0, 7, "abc", 0,
         true},
        {"chunked, the peer resets in a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", 64, 0,
         10, "ab", 0, true},
        {"body longer than the buffer", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabcdefghi", 4, 0, 6, "abcd"},
        {"body exactly the buffer", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd", 4, 0, 0, "abcd"},
        {"a one-byte length body", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nzEXTRA", 64, 0, 0, "z"},
        {"a zero length reads nothing more", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nEXTRA", 64, 0, 0, ""},
        {"until close, one byte too many", "HTTP/1.1 200 OK\r\n\r\nabcde", 4, 0, 6, "abcd"},
        {"until close, exactly full", "HTTP/1.1 200 OK\r\n\r\nabcd", 4, 0, 10, "abcd"},
        {"until close, the peer resets", "HTTP/1.1 200 OK\r\n\r\nab", 64, 0, 10, "ab", 0, true},
        {"until close, exactly full, then the peer resets", "HTTP/1.1 200 OK\r\n\r\nabcd", 4, 0, 10, "abcd", 0, true},
        {.what = "chunked, the peer resets in the size line",
         .response = chunked + "5",
         .bodySize = 64,
         .connect = 0,
         .result = 10,
         .body = "",
         .reset = true,
         .receives = header + 2},
        {.what = "chunked, the peer resets in the size line's extension",
         .response = chunked + "5;x",
         .bodySize = 64,
         .connect = 0,
         .result = 10,
         .body = "",
         .reset = true,
         .receives = header + 4},
        {.what = "chunked, the peer resets before a chunk's line end",
         .response = chunked + "2\r\nab",
         .bodySize = 64,
         .connect = 0,
         .result = 10,
         .body = "ab",
         .reset = true,
         .receives = header + 5},
        {.what = "chunked, the peer resets inside a chunk's line end",
         .response = chunked + "2\r\nab\r",
         .bodySize = 64,
         .connect = 0,
         .result = 10,
         .body = "ab",
         .reset = true,
         .receives = header + 6},
        {"a chunk size of eight digits", chunked + "00000003\r\nabc\r\n0\r\n\r\n", 64, 0, 0, "abc"},
        {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 64, 0, 10, ""},
        {"chunk size of spaces", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n  \r\n\r\n", 64, 0, 0, ""},
        {"connect refused", "", 64, static_cast<u32>(-1001), 5, ""},
        {"no socket", "", 64, 0, 3, "", 0, false, static_cast<u32>(-1)},
        {"no memory for the header's first segment",
         "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(1100, 'p') + "\r\nContent-Length: 2\r\n\r\nok", 64, 0, 1, "", 0,
         false, kSocket, true},
        {"a chunk size line that fills the transfer buffer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(kHttpTransferBufferBytes, '1'), 64, 0,
         7, ""},
        {"whole body, then the close fails", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", 64, 0, 10, "ok",
         static_cast<u32>(-1)},
        {"length and chunked: the length wins",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\n2\r\nab", 64, 0, 0, "2\r\na"},
        {"the request's send fails: its reply is not read", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 64, 0,
         10, "", 0, false, kSocket, false, static_cast<u32>(-1)},
    };
    for (const Case& c : cases) {
        NextRun();
        incoming = c.response;
        connectResult = c.connect, closeResult = c.close, resetAtEnd = c.reset;
        openResult = c.open, allocFails = c.noMemory, sendResult = c.send;
        PlantRequest("http://10.0.0.1/", 15, 15, 0, c.bodySize);
        Fill(kBody, c.bodySize + 16, 0xEE);
        Plant32(kClientError, 0x5A5A5A5A);
        Plant32(kBlock + kHrespCompleted, 0xA5A5A5A5); // the completed mark is stored whole, 0 as well
        const size_t from = fentest::callLog.calls.size();
        fentest::MemoryWatch watch = WatchMemory();
        const Done d = Run();
        EXPECT_EQ(d.result, c.result) << c.what;
        // The body buffer up to the bytes received and not one past its size, the completed mark, a
        // failure's error and the current request let go (the segments and records are the callees').
        std::vector<fentest::ChangedBytes> rows{fentest::At32(kCurrent, 0),
                                                fentest::At32(kBlock + kHrespCompleted, c.result == 0 ? 1 : 0)};
        if (c.result) rows.push_back(fentest::At32(kClientError, c.result));
        if (!c.body.empty()) rows.push_back({kBody, std::vector<u8>(c.body.begin(), c.body.end())});
        watch.ExpectChangesWithin({{kBody, kBody + c.bodySize + 16},
                                   {kClientError, kClientError + 4},
                                   {kCurrent, kCurrent + 4},
                                   {kBlock + kHrespCompleted, kBlock + kHrespCompleted + 4}},
                                  rows);
        EXPECT_EQ(Body(), c.body) << c.what;
        if (c.receives) {
            EXPECT_EQ(CallsTo(HttpSockRecv_routine.address, from).size() +
                          CallsTo(HttpBodyReceiveUpTo_routine.address, from).size(),
                      c.receives)
                << c.what;
        }
        // The header's length is counted from 0 once connected; it is stored when its end is found.
        if (c.open == kSocket && c.connect == 0 && !c.noMemory && c.send == 0) {
            const size_t end = c.response.find("\r\n\r\n");
            EXPECT_EQ(Peek32(kBlock + kHrespHeaderLength), end == std::string::npos ? 0u : end + 4) << c.what;
        }
        // A failure closes at once, a kept socket at the stop: once either way.
        ExpectClosedAndParked(c.open == kSocket ? std::vector<u32>{0} : std::vector<u32>{});
    }
}

TEST_F(HttpLoopTest, CancelledRequest) {
    PlantRequest("http://10.0.0.1/", 15, 15, 0);
    Plant32(kRequest + kHreqCancel, 0x00010000); // any bit of the word cancels
    EXPECT_EQ(Run().result, kHttpResultCancelled);
    EXPECT_EQ(Peek32(kClientError), kHttpResultCancelled);
    // Before any connection: none to close or park.
    ExpectCallsTo(HttpSockClose_routine, {});
    ExpectCallsTo(HttpConnPark_routine, {});

    // Cancelled while connecting: nothing is sent and the connection is closed.
    NextRun();
    PlantRequest("http://10.0.0.1/", 15, 15, 0);
    Fake(HttpSockConnect_routine.address, [this](u32*) -> u32 {
        Plant32(kRequest + kHreqCancel, 1);
        return 0;
    });
    const size_t closes = CallsTo(HttpSockClose_routine.address).size();
    ends.clear();
    EXPECT_EQ(Run().result, kHttpResultCancelled);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(CallsTo(HttpSockClose_routine.address).size(), closes + 1);
    ExpectClosedAndParked({0});
    EXPECT_EQ(Peek32(kBlock + kHrespCompleted), 0u);

    // Cancelled while a form field is encoded, in its name or in its value: the send that
    // finds the cancel is the last one, and no character after it is encoded.
    Fake(HttpSockConnect_routine.address, [](u32*) -> u32 { return 0; });
    u32 encoded = 0, cancelAt = 0, sendsAfter = 0;
    Through(HttpFormEncodeChar_routine.address, &HttpFormEncodeChar, [&](u32*) {
        if (++encoded == cancelAt) Plant32(kRequest + kHreqCancel, 1);
    });
    Through(HttpSendBuffered_routine.address, &HttpSendBuffered, [&](u32*) {
        if (Peek32(kRequest + kHreqCancel) != 0) sendsAfter++;
    });
    for (const u32 at : {1u, 3u}) { // 'a' of the name, 'c' of the value
        SCOPED_TRACE(at);
        NextRun();
        encoded = 0, cancelAt = at, sendsAfter = 0;
        PlantRequest("http://10.0.0.1", 15, 15, 1);
        AddField(kHreqFormFields, "ab", "cd");
        AddField(kHreqFormFields, "e", "f");
        EXPECT_EQ(Run().result, kHttpResultCancelled);
        EXPECT_EQ(encoded, at);
        EXPECT_EQ(sendsAfter, 1u);
    }
}

TEST_F(HttpLoopTest, LongHeadersGrowSegments) {
    PlantRequest("http://10.0.0.1/", 15, 15, 0);
    const std::string header =
        "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(1600, 'p') + "\r\nContent-Length: 2\r\n\r\n";
    incoming = header + "ok";
    EXPECT_EQ(Run().result, 0u);
    EXPECT_EQ(Body(), "ok");
    EXPECT_EQ(Peek32(kBlock + kHrespHeaderLength), header.size());
    ASSERT_EQ(allocated.size(), 2u) << "two segments for " << header.size() << " header bytes";
    for (const Block& b : allocated) {
        EXPECT_EQ(b.size, 516u);
        EXPECT_EQ(b.alignment, 4u) << "(size, alignment) to the hook";
    }
    EXPECT_EQ(Peek32(kBlock + kHrespFirstSegment), allocated[0].address);
    EXPECT_EQ(Peek32(allocated[0].address), allocated[1].address);
}

TEST_F(HttpLoopTest, KeptConnectionServesTheNextRequestToTheSameEndpoint) {
    // The kept socket's record as the socket layer leaves it, polled for real:
    // a live stream with its flags, its connection's state, nothing received
    // and room in its send ring.
    Plant32(kSockIsInvalidLivePool, kLiveHead);
    Plant32(kLiveHead, kSocket);
    Plant32(kSockPollSleepAmountPool, 40);
    int sleeps = 0;
    // The kernel's sleep waits on an alarm that a timer interrupt fires; this
    // test runs no guest threads or timer.
    Fake(SysThreadSleep_routine.address, [&](u32* r) {
        EXPECT_EQ(r[0], 1u);
        sleeps++;
    });
    constexpr u32 kOpen = kSockFlagCreated | kSockFlagOpening, kUp = kOpen | kSockFlagConnected;
    struct Case {
        const char* what;
        u32 secondSecure, flags, state;
        size_t opens;
        int sleeps;
        u32 close = 0, second = 0; // the close's result, the second request's
        bool firstSecure = false;
        bool pollFails = false; // the poll answers -1, its events left 0
        u32 unread = 0;         // bytes received and not yet read
    } cases[] = {
        {"connected, nothing unread: writable", 0, kUp, kIcEstablished, 1, 0},
        {"the peer ended it and all was read: hang-up", 0, kUp, kIcFinAnswered, 2, 0},
        {"its connect failed: error", 0, kOpen | kSockFlagOpenFailed, kIcClosed, 2, 0},
        {"nothing ready within the time-out of 100", 0, kOpen, kIcSynSent, 2, 3},
        {"same address and port, other scheme", 1, kUp, kIcEstablished, 2, 0},
        {"both secure: the second's own secure block freed", 1, kUp, kIcEstablished, 1, 0, 0, 0, true},
        {"hang-up, and closing the kept socket fails", 0, kUp, kIcFinAnswered, 1, 0, static_cast<u32>(-1), 10},
        {"connected, but the poll answers below 0", 0, kUp, kIcEstablished, 2, 0, 0, 0, false, true},
        {"connected, a byte unread: readable, no error bit", 0, kUp, kIcEstablished, 1, 0, 0, 0, false, false, 1},
    };
    // The second request's block has a zero low halfword: the whole word names it.
    constexpr u32 kSecureBlock = 0x0215E000;
    // Only a kept socket is polled: one record of it, asking to read or write, for the loop's time-out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.pollFails) {
            Fake(SockPoll_routine.address, [](u32*) -> u32 { return 0xFFFFFFFF; });
        } else {
            Through(SockPoll_routine.address, &SockPoll, [this](u32* r) {
                EXPECT_EQ(Peek32(r[0]), kSocket);
                EXPECT_EQ(Peek16(r[0] + 4), 9u);
            });
        }
        NextRun();
        sleeps = 0;
        closeResult = c.close;
        Fill(kSocket, 0x100, 0), Fill(kSocketW1, 0x200, 0), Fill(kSocketW2, 0x200, 0);
        Plant32(kSocket + kSockWorkerBlock1, kSocketW1);
        Plant32(kSocket + kSockWorkerBlock2, kSocketW2);
        Put8(kSocket + kSockKind, kSockKindStream);
        Plant32(kSocket + kIcRxCount, c.unread);
        Plant32(kSocketW2 + kSw2Ring, 64);
        Put16(kSocketW2 + kSw2Write, 10), Put16(kSocketW2 + kSw2Read, 31); // 20 bytes free
        int takes = 0;
        Fake(HttpQueueTakeFirst_routine.address, [&](u32*) -> u32 {
            if (++takes > 2) return 0;
            PlantRequest(c.secondSecure && takes == 2 ? "https://10.0.0.1/" : "http://10.0.0.1/",
                         c.secondSecure && takes == 2 ? 16 : 15, c.secondSecure && takes == 2 ? 16 : 15, 0);
            if (c.secondSecure && takes == 2) Plant32(kRequest + kHreqSecure, 1);
            if (c.firstSecure) {
                if (takes == 1) PlantRequest("https://10.0.0.1/", 16, 16, 0);
                Plant32(kRequest + kHreqSecure, 1);
                Plant32(kRequest + kHreqSecureBlock, kSecureBlock + 0x1000 * takes);
                Plant32(kSecureBlock + 0x1000 * takes + kHsecHostCopy, 0);
            }
            return kEntry;
        });
        // The connect leaves the socket in the case's state.
        Fake(HttpSockConnect_routine.address, [&](u32* r) -> u32 {
            EXPECT_EQ(r[1], kSocket);
            Put16(kSocket + kSockFlags, c.flags);
            Put8(kSocket + kIcState, c.state);
            return 0;
        });
        const size_t opens = CallsTo(HttpSockOpen_routine.address).size(), from = fentest::callLog.calls.size(),
                     connects = CallsTo(HttpSockConnect_routine.address).size();
        incoming = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"
                   "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nyes";
        Call(HttpConnectionLoop_routine, {0});
        const std::vector<fentest::Call> polls = CallsTo(SockPoll_routine.address, from);
        ASSERT_EQ(polls.size(), 1u) << "the second request's attempt alone";
        // The record sits in the loop's frame: nine saved registers, 100 bytes of
        // locals, the record 28 bytes up.
        ExpectCallsTo(SockPoll_routine, {{kStackTop - 36 - 100 + 28, 1, 100, 0}}, from);
        ASSERT_EQ(done.size(), 2u);
        EXPECT_EQ(done[0].result, 0u);
        EXPECT_EQ(done[1].result, c.second);
        EXPECT_EQ(Body(), c.second == 0 ? "yes" : "");
        if (c.firstSecure) {
            // The second's own block is let go on reuse, and the request no longer names it.
            EXPECT_EQ(std::count(freed.begin(), freed.end(), kSecureBlock + 0x2000), 1);
            EXPECT_EQ(Peek32(kRequest + kHreqSecureBlock), 0u);
        }
        EXPECT_EQ(CallsTo(HttpSockOpen_routine.address).size() - opens, c.opens);
        EXPECT_EQ(CallsTo(HttpSockConnect_routine.address).size() - connects, c.opens)
            << "a kept socket is not connected again";
        EXPECT_EQ(sleeps, c.sleeps);
        // Every socket opened is closed and parked once; a reused secure
        // connection parks the block its first request brought.
        ExpectClosedAndParked(c.firstSecure ? std::vector<u32>{kSecureBlock + 0x1000} : std::vector<u32>(c.opens, 0));
    }
}

TEST_F(HttpLoopTest, RefusedSendStartsOverOnANewConnection) {
    // The request up to its one field's value, and what follows the value.
    const std::string head = "GET / HTTP/1.1\r\nHost: 10.0.0.1\r\nX-One: ", tail = "\r\n\r\n";
    const u32 fill = kHttpTransferBufferBytes - static_cast<u32>(head.size() + tail.size());
    struct Case {
        const char* what;
        u32 valueLength;
        int refused; // the send answered 0, -1 for none
        size_t sends, opens;
    } cases[] = {
        {"the last flush refused", 1, 0, 2, 2},
        {"a full buffer flushed within the field refused", fill + 40, 0, 2, 2},
        {"a request of exactly one buffer: no empty last flush", fill, -1, 1, 1},
        {"one byte past a buffer: the byte is flushed last", fill + 1, -1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NextRun();
        PlantRequest("http://10.0.0.1/", 15, 15, 0);
        const std::string value(c.valueLength, 'v');
        AddField(kHreqHeaderFields, "X-One", value);
        std::vector<std::string> sends;
        Fake(HttpSockSend_routine.address, [&](u32* r) -> u32 {
            const auto b = Bytes(r[2], r[3]);
            sends.emplace_back(b.begin(), b.end());
            return static_cast<int>(sends.size()) - 1 == c.refused ? 0 : r[3]; // the socket layer's -56
        });
        incoming = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
        const size_t opens = CallsTo(HttpSockOpen_routine.address).size(),
                     closes = CallsTo(HttpSockClose_routine.address).size();
        EXPECT_EQ(Run().result, 0u);
        ASSERT_EQ(sends.size(), c.sends);
        const std::string whole = head + value + tail;
        if (c.refused < 0) {
            std::string all;
            for (const std::string& s : sends) all += s;
            EXPECT_EQ(all, whole);
            EXPECT_EQ(sends[0].size(), std::min<size_t>(whole.size(), kHttpTransferBufferBytes));
        } else {
            EXPECT_EQ(sends[0], whole.substr(0, kHttpTransferBufferBytes));
            EXPECT_EQ(sends[1], "GET / HTTP/1.1\r\nHost: 10.0.0.1\r\n\r\n")
                << "sent header fields are not sent again";
        }
        EXPECT_EQ(CallsTo(HttpSockOpen_routine.address).size() - opens, c.opens);
        EXPECT_EQ(CallsTo(HttpSockClose_routine.address).size() - closes, c.opens)
            << "each refused one, then the last at the stop";
        ExpectClosedAndParked(std::vector<u32>(c.opens, 0));
    }
}

} // namespace
} // namespace ov0_httpc_loop_test
