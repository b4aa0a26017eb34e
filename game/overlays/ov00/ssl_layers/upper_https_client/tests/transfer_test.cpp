// A request's writes over the real socket wrappers (sent at once, queued
// behind waiting bytes, through the record layer once the cipher is on) and received SSL records turned into
// response text, with the received bytes compacted only once they pile up.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_ip_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

namespace upclient_test {
namespace {

// Writes over the upper library's real socket wrappers: the socket's 256-byte
// ring takes 255 bytes of a larger write at once.
class UpWriteTest : public UpClientIpTest {
protected:
    static constexpr u32 kWriteHook = 0x02070008, kSrc = 0x02110000, kArea = 0x02110C00, kLength = 0x02110E00;
    u32 req = 0;

    void SetUp() override {
        UpClientIpTest::SetUp();
        for (u32 i = 0; i < 0x400; i++) nds->ARM9Write8(kSrc + i, static_cast<u8>('a' + i % 26));
    }
    u32 Write(u32 data, u32 n) { return Call(UpHttpsWrite_routine.address, {req, data, n}); }
    Bytes_ Queued() {
        const u32 pos = Buf(req, kUhrSendBuf, kUbReadPos);
        Bytes_ out;
        for (u32 i = pos; i < Buf(req, kUhrSendBuf, kUbLength); i++)
            out.push_back(Rd8(Buf(req, kUhrSendBuf, kUbData) + i));
        return out;
    }
    Bytes_ Src(u32 from, u32 n) {
        Bytes_ out;
        for (u32 i = 0; i < n; i++) out.push_back(Rd8(kSrc + from + i));
        return out;
    }
};

TEST_F(UpWriteTest, PlainWritesSendAtOnceAndQueueWhatTheSocketDidNotTake) {
    std::vector<u32> results;
    std::vector<Bytes_> queues;
    Start([&] {
        const u32 s = Connected(false);
        Call(ULibSockSetNonBlocking_routine.address, {s, 0});
        Receive();
        req = Create();
        Wr(req + kUhrSocket, s);
        results.push_back(Write(kSrc, 300));
        queues.push_back(Queued());
        results.push_back(Write(kSrc + 300, 10)); // behind the queued bytes, without a send
        queues.push_back(Queued());
        Receive();
        // With the queue sent, a write the socket takes whole queues nothing.
        results.push_back(Call(UpHttpsSendPending_routine.address, {req}));
        Receive();
        results.push_back(Write(kSrc, 30));
        queues.push_back(Queued());
        Receive();
        // The peer resets; once a receive has seen it, a write fails.
        PeerData("", kTcpRst | kTcpAckFlag);
        Wr(kLength, 64);
        {
            // The close seen: the request marks it, the area and its length stay.
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(Call(UpHttpsRecv_routine.address, {req, kArea, kLength}));
            watch.ExpectChangesWithin(
                {{req, req + kUpHttpsRequestBytes}, {kArea, kArea + 64}, {kLength, kLength + 4}},
                {fentest::At32(req + kUhrPeerClosed, 1)});
        }
        {
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(Write(kSrc, 30));
            watch.ExpectChangesWithin({{req, req + kUpHttpsRequestBytes}},
                                      {fentest::At32(req + kUhrError, kUpHttpsErrorSocket),
                                       fentest::At32(req + kUhrSocketError, Rd(kULibState + kUssLastError)),
                                       fentest::At32(req + kUhrFinished, 1)});
        }
        queues.push_back(Queued());
        results.push_back(Rd(req + kUhrError));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{2, 2, 1, 1, 2, 0, kUpHttpsErrorSocket}));
    ASSERT_EQ(queues.size(), 4u);
    EXPECT_EQ(queues[0], Src(255, 45));
    EXPECT_EQ(queues[1], Src(255, 55));
    EXPECT_TRUE(queues[2].empty());
    EXPECT_TRUE(queues[3].empty());
    Bytes_ expected = Src(0, 310);
    const Bytes_ again = Src(0, 30);
    expected.insert(expected.end(), again.begin(), again.end());
    EXPECT_EQ(received, expected);
}

// The write hook's contract: one record at the output address, free lowered
// by its size (the SSL rig's own; here each byte inverted).
TEST_F(UpWriteTest, OnceTheCipherIsOnWritesGoThroughTheRecordLayerAndTheQueue) {
    Fake(kWriteHook, [this](u32* r) {
        const u32 out = fen::StackArg(0), freeCell = fen::StackArg(1);
        for (u32 i = 0; i < r[3]; i++) nds->ARM9Write8(out + i, static_cast<u8>(Rd8(r[2] + i) ^ 0xFF));
        Wr(freeCell, Rd(freeCell) - r[3]);
        return 1u;
    });
    struct Case {
        const char* what;
        bool answered, refused;
        u32 result, queued, error;
    } cases[] = {{"all sent", true, false, 1, 0, 0},
                 {"part waits: the open is under way", false, false, 2, 20, 0},
                 {"the flush fails: a refused open", true, true, 0, 20, kUpHttpsErrorSocket}};
    std::vector<std::vector<u32>> got;
    Start([&] {
        Wr(kUpBufRecordLimitPool, 16384);
        stream.blocking = 0;
        StartLayer();
        for (const Case& c : cases) {
            refuse = c.refused;
            const u32 s = Call(ULibSockSocket_routine.address, {2, kSockTypeStream, 0});
            Call(ULibSockConnect_routine.address, {s, kPeerAt, 8});
            for (int i = 0; c.answered && i < 8; i++) Receive();
            req = Create();
            Wr(req + kUhrSocket, s);
            Wr(req + kUhrSslMode, 1);
            Wr(req + kUhrSslCipherOn, 1);
            Wr(req + kUhrSslWriteHook, kWriteHook);
            got.push_back({Write(kSrc, 20), Buf(req, kUhrSendBuf, kUbLength), Rd(req + kUhrError)});
            Receive();
        }
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(got[i], (std::vector<u32>{cases[i].result, cases[i].queued, cases[i].error}));
    }
    Bytes_ records;
    for (u8 b : Src(0, 20)) records.push_back(static_cast<u8>(b ^ 0xFF));
    EXPECT_EQ(received, records) << "only records reached the peer";
}

// SSL records received and turned into text: the socket is not touched.
class UpTransferTest : public UpClientTest {
protected:
    static constexpr u32 kReadHook = 0x0207000C, kSrc = 0x02124000, kSocket = 0x02150000;
    u32 req = 0;
    void CheckStoreWidths(fentest::MemoryWatch& watch) override { ExpectRequestStoreWidths(watch, req); }
    void SetUp() override {
        UpClientTest::SetUp();
        req = Create();
        Plant32(req + kUhrSocket, kSocket);
        std::string src;
        for (int i = 0; i < 4000; i++) src += static_cast<char>('a' + i % 26);
        PlantString(kSrc, src);
    }
};

// The read hook's contract over a record layer of 100-byte records: whole
// records consumed (avail out), their plaintext produced (free out); 2 when
// the output has no room for a record.
class UpSslReceiveTest : public UpTransferTest {
protected:
    u32 answer = 1, overConsume = 0;
    void SetUp() override {
        UpTransferTest::SetUp();
        Plant32(req + kUhrSslReadHook, kReadHook);
        Fake(kReadHook, [this](u32* r) {
            EXPECT_EQ(r[0], req);
            EXPECT_EQ(r[1], req + kUhrSslSlot);
            const u32 out = fen::StackArg(0), freeCell = fen::StackArg(1);
            const u32 avail = RecompRead32(r[3]), room = RecompRead32(freeCell);
            if (answer != 1) return answer;
            if (avail < 100) {
                nds->Poke32(r[3], 0), nds->Poke32(freeCell, 0);
                return 1u;
            }
            if (room < 100) {
                nds->Poke32(r[3], 0), nds->Poke32(freeCell, 0);
                return 2u;
            }
            for (u32 i = 0; i < 100; i++) Put8(out + i, Peek8(r[2] + i) - 32);
            nds->Poke32(r[3], 100 + overConsume), nds->Poke32(freeCell, 100);
            return 1u;
        });
    }
    void Received(u32 n) {
        Call(UpBufClear_routine, {req + kUhrSslRecvBuf});
        ASSERT_EQ(Call(UpBufAppend_routine, {req + kUhrSslRecvBuf, kSrc, n}).r0, 1u);
    }
    u32 Receive() { return CallOnRequest(UpHttpsSslReceive_routine, req, {req}); }
};

TEST_F(UpSslReceiveTest, WholeRecordsBecomeTextAndConsumedBytesAreCompactedPast255) {
    struct Case {
        u32 received, over, readPos, length;
        u32 leftFrom; // where the unread bytes came from in the source
    } cases[] = {{320, 0, 0, 20, 300},
                 {220, 0, 200, 220, 200},
                 {300, 27, 254, 300, 254}, // 127-byte records: 254 consumed stays
                 {300, 28, 0, 44, 256}};   // 128-byte records: 256 consumed is past 255
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received);
        Call(UpBufClear_routine, {req + kUhrRecvBuf});
        Received(c.received);
        overConsume = c.over;
        const u32 records = c.over ? 200 : c.received / 100 * 100;
        {
            // Of the request, the text's length and the records' read
            // position and length as the compaction leaves them.
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Receive(), 1u);
            watch.ExpectChangesWithin({{req, req + kUpHttpsRequestBytes}},
                                      {fentest::At32(req + kUhrRecvBuf + kUbLength, records),
                                       fentest::At32(req + kUhrSslRecvBuf + kUbReadPos, c.readPos),
                                       fentest::At32(req + kUhrSslRecvBuf + kUbLength, c.length)});
            ExpectRequestStoreWidths(watch, req);
        }
        EXPECT_EQ(Buf(req, kUhrRecvBuf, kUbLength), records);
        std::string text;
        // Each record's plaintext from where its record starts in the source.
        for (u32 i = 0; i < records; i++) text += static_cast<char>('A' + (i / 100 * (100 + c.over) + i % 100) % 26);
        EXPECT_EQ(String(Buf(req, kUhrRecvBuf, kUbData), records), text);
        EXPECT_EQ(Buf(req, kUhrSslRecvBuf, kUbReadPos), c.readPos);
        EXPECT_EQ(Buf(req, kUhrSslRecvBuf, kUbLength), c.length);
        const u32 ssl = Buf(req, kUhrSslRecvBuf, kUbData);
        EXPECT_EQ(Bytes(ssl + c.readPos, 20), Bytes(kSrc + c.leftFrom, 20));
    }
    overConsume = 0;
    // All of it consumed past 255: the buffer is emptied.
    Received(300);
    EXPECT_EQ(Receive(), 1u);
    EXPECT_EQ(Buf(req, kUhrSslRecvBuf, kUbLength), 0u);
    EXPECT_EQ(Buf(req, kUhrSslRecvBuf, kUbReadPos), 0u);
}

// Buffers past 64 KiB: records read from the whole read position, text put
// after the whole length, the remainder moved down from the whole position.
TEST_F(UpSslReceiveTest, BuffersPastSixteenBitsAreReadAndFilledAtTheirWholeCounts) {
    constexpr u32 kSslData = 0x02130000, kTextData = 0x02158000;
    const auto plant = [&](u32 field, u32 data, u32 capacity, u32 length, u32 readPos) {
        PlantDistinct(req + field, kUpBufBytes, 0x71);
        for (auto [at, v] : std::initializer_list<std::pair<u32, u32>>{{kUbOwner, req},
                                                                       {kUbData, data},
                                                                       {kUbCapacity, capacity},
                                                                       {kUbLength, length},
                                                                       {kUbReadPos, readPos},
                                                                       {kUbGrowStep, 0x800},
                                                                       {kUbFixed, 0},
                                                                       {kUbBorrowed, 0},
                                                                       {kUbSealed, 0}})
            Plant32(req + field + at, v);
    };
    // One record and 20 bytes of the next unread from `at`; room for 0x200 after `at` bytes of text.
    // From 0x10000, and from 0xFFC0, where the record carries both counts across the line.
    for (u32 at : {0x10000u, 0xFFC0u}) {
        SCOPED_TRACE(at);
        plant(kUhrSslRecvBuf, kSslData, 0x10100, at + 120, at);
        plant(kUhrRecvBuf, kTextData, 0x10200, at, 0);
        PlantBytes(kSslData + at, Bytes(kSrc, 120));
        PlantDistinct(kSslData, 20, 0x72);
        PlantDistinct(kTextData + at, 100, 0x73);
        std::vector<u8> text;
        for (u8 b : Bytes(kSrc, 100)) text.push_back(static_cast<u8>(b - 32));
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Receive(), 1u);
        watch.ExpectChanges({{kTextData + at, text},
                             {kSslData, Bytes(kSrc + 100, 20)},
                             fentest::At32(req + kUhrRecvBuf + kUbLength, at + 100),
                             fentest::At32(req + kUhrSslRecvBuf + kUbReadPos, 0),
                             fentest::At32(req + kUhrSslRecvBuf + kUbLength, 20)});
        ExpectRequestStoreWidths(watch, req);
    }
}

TEST_F(UpSslReceiveTest, AFullOutputGrowsTheResponseTextAndFailuresGiveZero) {
    ASSERT_EQ(Call(UpBufAppend_routine, {req + kUhrRecvBuf, kSrc, 2000}).r0, 1u);
    Received(100);
    EXPECT_EQ(Receive(), 1u);
    EXPECT_EQ(Buf(req, kUhrRecvBuf, kUbCapacity), 4096u) << "grown by its step";
    EXPECT_EQ(Buf(req, kUhrRecvBuf, kUbLength), 2100u);
    struct Case {
        const char* what;
        u32 answer, overConsume, failGrowth;
    } cases[] = {{"the hook fails", 3, 0, 0}, {"more consumed than available", 1, 1, 0}, {"no growth", 1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answer = c.answer, overConsume = c.overConsume;
        req = Create();
        Plant32(req + kUhrSslReadHook, kReadHook);
        Call(UpBufAppend_routine, {req + kUhrRecvBuf, kSrc, 2000}); // 47 bytes of room
        Received(100);
        if (c.failGrowth) failAt = allocations + 1;
        {
            // Nothing of the request's is changed but the text buffer's own
            // growth; the calling state sets the error.
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Receive(), 0u);
            watch.ExpectChangesWithin(
                {{req, req + kUpHttpsRequestBytes}},
                watch.AsLeftWithin({{req + kUhrRecvBuf, req + kUhrRecvBuf + kUpBufBytes}}) +
                    std::vector<fentest::ChangedBytes>{fentest::At32(req + kUhrSslRecvBuf + kUbReadPos, 0)});
            ExpectRequestStoreWidths(watch, req);
        }
        EXPECT_EQ(Buf(req, kUhrSslRecvBuf, kUbReadPos), 0u) << "nothing taken";
        EXPECT_EQ(Buf(req, kUhrRecvBuf, kUbLength), 2000u);
        EXPECT_EQ(Peek32(req + kUhrError), 0u) << "the calling state sets the error";
        failAt = 0;
    }
}

// A receive whose socket fails: with the layer's code the request ends and
// counts the peer as gone (3); a receive that would block is nothing yet (1).
class UpRecvDoubledTest : public UpClientTest {};

TEST_F(UpRecvDoubledTest, AFailedReceiveEndsTheRequestAndOneThatWouldBlockWaits) {
    constexpr u32 kSocket = 0x02150000, kArea = 0x02151000, kLength = 0x02151400;
    struct Case {
        s32 code;
        u32 result;
        u32 received = ~0u;
    } cases[] = {{-40, 3},   {kSockErrorWouldBlock, 1}, {-26, 1}, {-76, 1}, {-75, 3}, {-56, 2}, {-55, 3}, {-57, 3},
                 {-40, 2, 0}}; // nothing received: the peer closed, whatever the last error
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " after " << c.received);
        const u32 req = Create();
        Plant32(req + kUhrSocket, kSocket);
        Returns(ULibSockRecv_routine.address, c.received);
        SetSocketError(static_cast<u32>(c.code));
        // Words the routine may store hold other values first, so that each store shows whole.
        for (u32 field : {kUhrFinished, kUhrError, kUhrSocketError, kUhrPeerClosed}) Plant32(req + field, 0xA5A50000);
        Plant32(kLength, 0x00010040); // a room past a halfword
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallOnRequest(UpHttpsRecv_routine, req, {req, kArea, kLength}), c.result);
        std::vector<fentest::ChangedBytes> rows;
        if (c.result == 3)
            rows = {fentest::At32(req + kUhrFinished, 1), fentest::At32(req + kUhrError, kUpHttpsErrorSocket),
                    fentest::At32(req + kUhrSocketError, static_cast<u32>(c.code)),
                    fentest::At32(req + kUhrPeerClosed, 1)};
        if (c.result == 2) rows = {fentest::At32(req + kUhrPeerClosed, 1)}; // closed, not failed
        watch.ExpectChangesWithin({{req, req + kUpHttpsRequestBytes}, {kArea, kArea + 64}, {kLength, kLength + 4}},
                                  rows);
        ExpectRequestStoreWidths(watch, req);
        ExpectCallsTo(ULibSockRecv_routine,
                      {{kSocket, kArea, 0x0001003F, 0}}); // (socket, area, room less the terminator, flags)
    }
}

// A flush whose send fails on a writable socket ends the request with the
// layer's code; the queue keeps what did not go.
class UpSendDoubledTest : public UpClientTest {};

TEST_F(UpSendDoubledTest, AFailedSendEndsTheFlush) {
    constexpr u32 kSocket = 0x02150000, kSrc = 0x02151000;
    const u32 req = Create();
    Plant32(req + kUhrSocket, kSocket);
    Plant32(req + kUhrState, 5);
    PlantString(kSrc, "GET / HTTP/1.1");
    ASSERT_EQ(Call(UpBufAppend_routine, {req + kUhrSendBuf, kSrc, 14}).r0, 1u);
    // (socket, readable, writable, error flag): writable, no error.
    Fake(ULibSockPoll_routine.address, [this](u32* r) {
        if (r[1]) Plant32(r[1], 0);
        if (r[2]) Plant32(r[2], 1);
        if (r[3]) Plant32(r[3], 0);
        return 1u;
    });
    Returns(ULibSockSend_routine.address, ~0u);
    SetSocketError(static_cast<u32>(-40));
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(CallOnRequest(UpHttpsSendPending_routine, req, {req}), 0u);
    watch.ExpectChangesWithin({{req, req + kUpHttpsRequestBytes}},
                              {fentest::At32(req + kUhrFinished, 1),
                               fentest::At32(req + kUhrError, kUpHttpsErrorSocket),
                               fentest::At32(req + kUhrSocketError, static_cast<u32>(-40))});
    ExpectRequestStoreWidths(watch, req);
    const u32 data = Peek32(req + kUhrSendBuf + kUbData);
    ExpectCallsTo(ULibSockSend_routine, {{kSocket, data, 14, 0}}); // (socket, data, count, flags)
    // (socket, no read flag, writable flag, error flag): the two flags are
    // words of the flush's own frame, apart.
    const std::vector<fentest::Call> polls = CallsTo(ULibSockPoll_routine.address);
    ASSERT_EQ(polls.size(), 1u);
    const u32 writable = polls[0].r2, error = polls[0].r3;
    for (u32 flag : {writable, error}) {
        EXPECT_GE(flag, polls[0].sp);
        EXPECT_LE(flag + 4, kStackTop) << "in the flush's frame";
    }
    EXPECT_TRUE(writable + 4 <= error || error + 4 <= writable) << "two flags apart";
    ExpectCallsTo(ULibSockPoll_routine, {{kSocket, 0, writable, error}});
}

// A flush of a queue past 64 KiB sends from the whole position and stops at
// the whole length; the body's progress counts past 16 bits as well.
TEST_F(UpSendDoubledTest, AFlushPastSixteenBitsSendsFromItsWholePosition) {
    constexpr u32 kSocket = 0x02150000, kData = 0x02130000;
    const u32 req = Create();
    Plant32(req + kUhrSocket, kSocket);
    Plant32(req + kUhrState, 6); // the body state, no expect-continue head
    Plant32(req + kUhrExpectContinue, 0);
    Plant32(req + kUhrBodySent, 0x1FFF8);
    PlantDistinct(req + kUhrSendBuf, kUpBufBytes, 0x74);
    for (auto [at, v] : std::initializer_list<std::pair<u32, u32>>{{kUbOwner, req},
                                                                   {kUbData, kData},
                                                                   {kUbCapacity, 0x10100},
                                                                   {kUbLength, 0x10010},
                                                                   {kUbReadPos, 0xFFF8},
                                                                   {kUbGrowStep, 0x1000},
                                                                   {kUbFixed, 0},
                                                                   {kUbBorrowed, 0},
                                                                   {kUbSealed, 0}})
        Plant32(req + kUhrSendBuf + at, v);
    Fake(ULibSockPoll_routine.address, [this](u32* r) {
        if (r[1]) Plant32(r[1], 0);
        if (r[2]) Plant32(r[2], 1);
        if (r[3]) Plant32(r[3], 0);
        return 1u;
    });
    // The socket takes 0x10 bytes, then the 8 left.
    u32 takes = 0;
    Fake(ULibSockSend_routine.address, [&](u32*) { return takes++ == 0 ? 0x10u : 8u; });
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(CallOnRequest(UpHttpsSendPending_routine, req, {req}), 1u);
    watch.ExpectChanges(
        {fentest::At32(req + kUhrSendBuf + kUbReadPos, 0x10010), fentest::At32(req + kUhrBodySent, 0x20010)});
    ExpectRequestStoreWidths(watch, req);
    // (socket, data, count, flags): from 0xFFF8, then from past 16 bits; no call once all is sent.
    ExpectCallsTo(ULibSockSend_routine, {{kSocket, kData + 0xFFF8, 0x18, 0}, {kSocket, kData + 0x10008, 8, 0}});
}

} // namespace
} // namespace upclient_test
