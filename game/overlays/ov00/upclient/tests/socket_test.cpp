// A request's raw sends, the flush of its queue and its receives over the
// upper library's socket wrappers, played here: bytes the socket takes,
// polls, last-error codes, the receive throttle.
#include <deque>

#include "game/overlays/ov00/upclient/tests/upclient_fixture.h"

namespace upclient_test {
namespace {

class UpSocketTest : public UpClientTest {
protected:
    static constexpr u32 kSocket = 0x02150000, kSrc = 0x02124000, kArea = 0x02128000, kLength = 0x0212A000,
                         kThrottle = 0x02109000;
    u32 req = 0, now = 1000;
    s32 sendResult = 60;   // what a send gives, capped at the count asked for
    std::deque<u32> polls; // per poll: result, then bit 0 writable, bit 1 error
    s32 recvResult = 0;

    void SetUp() override {
        UpClientTest::SetUp();
        req = Create();
        Plant32(req + kUhrSocket, kSocket);
        Fake(ULibSockSend_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            EXPECT_EQ(r[3], 0u) << "no flags";
            return sendResult < 0 ? static_cast<u32>(sendResult) : std::min<u32>(sendResult, r[2]);
        });
        Fake(ULibSockPoll_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            EXPECT_EQ(r[1], 0u) << "readability is not asked for";
            EXPECT_NE(r[2], 0u);
            EXPECT_NE(r[3], 0u);
            if (polls.size() < 2) return 0u;
            const u32 result = polls.front();
            polls.pop_front();
            const u32 flags = polls.front();
            polls.pop_front();
            Plant32(r[2], result == 1 ? flags & 1 : 0);
            Plant32(r[3], result == 1 ? flags >> 1 : 0);
            return result;
        });
        Fake(ULibSockRecv_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            EXPECT_EQ(r[3], 0u);
            if (recvResult > 0)
                for (s32 i = 0; i < recvResult; i++) Put8(r[1] + i, 'a' + i % 26);
            return static_cast<u32>(recvResult);
        });
        Fake(ULibMilliseconds_routine.address, [this](u32*) { return now; });
        Plant32(kUpHttpsRecvThrottlePool, kThrottle);
        Plant32(kThrottle + kUrtInterval, 100);
        Plant32(kThrottle + kUrtMaxBytes, 256);
        Fill(kSrc, 256, 'x');
    }
    void Expect(u32 error, u32 socketError, u32 finished) {
        EXPECT_EQ(Peek32(req + kUhrError), error);
        EXPECT_EQ(Peek32(req + kUhrSocketError), socketError);
        EXPECT_EQ(Peek32(req + kUhrFinished), finished);
    }
};

TEST_F(UpSocketTest, RawSendsCountBodyBytesAndSortFailuresFromWaits) {
    struct Case {
        const char* what;
        u32 data, n;
        s32 send;
        u32 lastError, state, expectContinue, result, bodySent, error;
    } cases[] = {
        {"nothing to send", kSrc, 0, 60, 0, 6, 0, 0, 0, 0},
        {"no data", 0, 10, 60, 0, 6, 0, 0, 0, 0},
        {"body bytes", kSrc, 100, 60, 0, 6, 0, 60, 60, 0},
        {"head bytes", kSrc, 100, 60, 0, 5, 0, 60, 0, 0},
        {"an expect-continue head", kSrc, 100, 60, 0, 6, 1, 60, 0, 0},
        {"would block", kSrc, 100, -1, static_cast<u32>(-6), 6, 0, 0, 0, 0},
        {"in progress", kSrc, 100, -1, static_cast<u32>(-26), 6, 0, 0, 0, 0},
        {"open failed", kSrc, 100, -1, static_cast<u32>(-76), 6, 0, 0, 0, 0},
        {"a failure", kSrc, 100, -1, static_cast<u32>(-40), 6, 0, ~0u, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        req = Create();
        Plant32(req + kUhrSocket, kSocket);
        Plant32(req + kUhrState, c.state);
        Plant32(req + kUhrExpectContinue, c.expectContinue);
        sendResult = c.send, SetSocketError(c.lastError);
        const size_t sends = CallsTo(ULibSockSend_routine.address).size();
        EXPECT_EQ(Call(UpHttpsSendRaw_routine, {req, c.data, c.n}).r0, c.result);
        EXPECT_EQ(CallsTo(ULibSockSend_routine.address).size(), sends + (c.data != 0 && c.n != 0));
        EXPECT_EQ(Peek32(req + kUhrBodySent), c.bodySent);
        Expect(c.error, c.error ? c.lastError : 0, c.error ? 1 : 0);
    }
}

TEST_F(UpSocketTest, TheQueueGoesOutWhileTheSocketIsWritable) {
    ASSERT_EQ(Call(UpBufAppend_routine, {req + kUhrSendBuf, kSrc, 100}).r0, 1u);
    polls = {1, 1, 1, 1};
    EXPECT_EQ(Call(UpHttpsSendPending_routine, {req}).r0, 1u);
    EXPECT_EQ(Buf(req, kUhrSendBuf, kUbReadPos), 100u);
    const auto sends = CallsTo(ULibSockSend_routine.address);
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[1].r1, Buf(req, kUhrSendBuf, kUbData) + 60);
    EXPECT_EQ(sends[1].r2, 40u);
    Expect(0, 0, 0);

    struct Case {
        const char* what;
        std::deque<u32> polls;
        u32 lastError, result, error, socketError;
    } cases[] = {{"nothing ready", {0, 0}, 0, 1, 0, 0},
                 {"ready but not writable", {1, 0}, 0, 1, 0, 0},
                 {"the poll fails", {~0u, 0}, static_cast<u32>(-39), 0, 5, static_cast<u32>(-39)},
                 {"an error condition", {1, 3}, static_cast<u32>(-39), 0, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        req = Create();
        Plant32(req + kUhrSocket, kSocket);
        ASSERT_EQ(Call(UpBufAppend_routine, {req + kUhrSendBuf, kSrc, 100}).r0, 1u);
        polls = c.polls, SetSocketError(c.lastError);
        const size_t sends = CallsTo(ULibSockSend_routine.address).size();
        EXPECT_EQ(Call(UpHttpsSendPending_routine, {req}).r0, c.result);
        EXPECT_EQ(CallsTo(ULibSockSend_routine.address).size(), sends);
        EXPECT_EQ(Buf(req, kUhrSendBuf, kUbReadPos), 0u);
        Expect(c.error, c.socketError, c.error ? 1 : 0);
    }
    // A send that fails ends the flush with its failure recorded.
    polls = {1, 1};
    sendResult = -1, SetSocketError(static_cast<u32>(-40));
    EXPECT_EQ(Call(UpHttpsSendPending_routine, {req}).r0, 0u);
    Expect(5, static_cast<u32>(-40), 1);
}

TEST_F(UpSocketTest, ReceivesKeepAByteForTheTerminatorAndHonourTheThrottle) {
    Plant32(kLength, 1024);
    recvResult = 10;
    Fill(kArea, 16, 0xEE);
    EXPECT_EQ(Call(UpHttpsRecv_routine, {req, kArea, kLength}).r0, 0u);
    EXPECT_EQ(CallsTo(ULibSockRecv_routine.address).back().r2, 1023u);
    EXPECT_EQ(Peek32(kLength), 10u);
    EXPECT_EQ(String(kArea), "abcdefghij");

    // Throttled: at most 256 bytes, and nothing within 100 ms of the last receive.
    Plant32(req + kUhrRecvThrottle, 1);
    Plant32(req + kUhrLastRecvTime, 950);
    Plant32(kLength, 1024);
    EXPECT_EQ(Call(UpHttpsRecv_routine, {req, kArea, kLength}).r0, 1u);
    EXPECT_EQ(CallsTo(ULibSockRecv_routine.address).size(), 1u);
    EXPECT_EQ(Peek32(kLength), 1024u) << "written only with data";
    now = 1050;
    EXPECT_EQ(Call(UpHttpsRecv_routine, {req, kArea, kLength}).r0, 0u);
    EXPECT_EQ(CallsTo(ULibSockRecv_routine.address).back().r2, 256u);
    EXPECT_EQ(Peek32(req + kUhrLastRecvTime), 1050u);
    Plant32(kLength, 100);
    now = 1150;
    EXPECT_EQ(Call(UpHttpsRecv_routine, {req, kArea, kLength}).r0, 0u);
    EXPECT_EQ(CallsTo(ULibSockRecv_routine.address).back().r2, 99u) << "a smaller area stays smaller";

    struct Case {
        const char* what;
        s32 recv;
        u32 lastError, result, error, peerClosed;
    } cases[] = {{"the peer closed", 0, 0, 2, 0, 1},
                 {"not connected", -1, static_cast<u32>(-56), 2, 0, 1},
                 {"would block", -1, static_cast<u32>(-6), 1, 0, 0},
                 {"a failure", -1, static_cast<u32>(-40), 3, 5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        req = Create();
        Plant32(req + kUhrSocket, kSocket);
        Plant32(kLength, 1024);
        recvResult = c.recv, SetSocketError(c.lastError);
        EXPECT_EQ(Call(UpHttpsRecv_routine, {req, kArea, kLength}).r0, c.result);
        EXPECT_EQ(Peek32(kLength), 1024u);
        EXPECT_EQ(Peek32(req + kUhrPeerClosed), c.peerClosed);
        Expect(c.error, c.error ? c.lastError : 0, c.error ? 1 : 0);
    }
}

} // namespace
} // namespace upclient_test
