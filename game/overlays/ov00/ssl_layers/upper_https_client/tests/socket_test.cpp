// A request's raw sends, the flush of its queue and its receives over the
// upper library's real socket wrappers: the bytes the peer sees, the waits
// and failures the peer's answers make (a refused open, a reset, nothing to
// read yet, a close), and the receive throttle.
#include <string>
#include <vector>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_ip_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

namespace upclient_test {
namespace {

class UpSocketTest : public UpClientIpTest {
protected:
    static constexpr u32 kSrc = 0x02110000, kArea = 0x02110400, kLength = 0x02110800, kThrottle = 0x02110810;
    u32 now = 1000;

    void SetUp() override {
        UpClientIpTest::SetUp();
        // ULibMilliseconds is not translated: () -> the clock in milliseconds.
        // Its 64-bit divide leaves the argument registers spoilt.
        Fake(ULibMilliseconds_routine.address, [this](u32* r) {
            r[1] = 0xDEAF0001, r[2] = 0xDEAF0002, r[3] = 0xDEAF0003, r[12] = 0xDEAF000C;
            return now;
        });
        Wr(kUpHttpsRecvThrottlePool, kThrottle);
        Wr(kThrottle + kUrtInterval, 100);
        Wr(kThrottle + kUrtMaxBytes, 150);
        for (u32 i = 0; i < 256; i++) nds->ARM9Write8(kSrc + i, 'x');
    }
    // error, socket error, finished
    std::vector<u32> Outcome(u32 req) {
        return {Rd(req + kUhrError), Rd(req + kUhrSocketError), Rd(req + kUhrFinished)};
    }
    u32 Buf(u32 req, u32 off) { return Rd(req + kUhrSendBuf + off); }
};

TEST_F(UpSocketTest, RawSendsCountBodyBytesAndAResetFailsTheRequest) {
    struct Case {
        const char* what;
        u32 data, n, state, expectContinue, result, bodySent;
    } cases[] = {
        {"nothing to send", kSrc, 0, 6, 0, 0, 0},
        {"no data", 0, 10, 6, 0, 0, 0},
        {"body bytes", kSrc, 100, 6, 0, 100, 100},
        {"head bytes", kSrc, 100, 5, 0, 100, 0},
        {"an expect-continue head", kSrc, 100, 6, 1, 100, 0},
    };
    std::vector<std::vector<u32>> got, outcomes;
    std::vector<u32> failed, failedOutcome;
    u32 closed = 0;
    Start([&] {
        const u32 s = Connected();
        for (const Case& c : cases) {
            const u32 req = Request(s);
            Wr(req + kUhrState, c.state);
            Wr(req + kUhrExpectContinue, c.expectContinue);
            fentest::MemoryWatch watch = WatchMemory();
            const u32 result = Call(UpHttpsSendRaw_routine.address, {req, c.data, c.n});
            // Of the request only the body count, for body bytes.
            watch.ExpectChangesWithin(
                {{req, req + kUpHttpsRequestBytes}},
                c.bodySent ? std::vector<fentest::ChangedBytes>{fentest::At32(req + kUhrBodySent, c.bodySent)}
                           : std::vector<fentest::ChangedBytes>{});
            Receive();
            got.push_back({result, Rd(req + kUhrBodySent)});
            outcomes.push_back(Outcome(req));
        }
        // The peer resets; once a receive has seen it, a send is a failure
        // with the layer's code.
        PeerData("", kTcpRst | kTcpAckFlag);
        const u32 req = Request(s);
        Wr(req + kUhrState, 6);
        Wr(kLength, 64);
        closed = Call(UpHttpsRecv_routine.address, {req, kArea, kLength});
        failed = {Call(UpHttpsSendRaw_routine.address, {req, kSrc, 10}), Rd(req + kUhrBodySent)};
        failedOutcome = Outcome(req);
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(got[i], (std::vector<u32>{cases[i].result, cases[i].bodySent}));
        EXPECT_EQ(outcomes[i], (std::vector<u32>{0, 0, 0}));
    }
    EXPECT_EQ(received, Bytes_(300, 'x')) << "three sends of 100 bytes, nothing for the empty ones";
    EXPECT_EQ(closed, 2u);
    EXPECT_EQ(failed, (std::vector<u32>{~0u, 0}));
    EXPECT_EQ(failedOutcome, (std::vector<u32>{5, Err(-56), 1}));
}

TEST_F(UpSocketTest, TheQueueGoesOutWhileTheSocketIsWritable) {
    std::vector<u32> got;
    Start([&] {
        const u32 req = Request(Connected());
        got.push_back(Call(UpBufAppend_routine.address, {req + kUhrSendBuf, kSrc, 100}));
        fentest::MemoryWatch watch = WatchMemory();
        got.push_back(Call(UpHttpsSendPending_routine.address, {req}));
        // Of the request only the queue's read position.
        watch.ExpectChangesWithin({{req, req + kUpHttpsRequestBytes}},
                                  {fentest::At32(req + kUhrSendBuf + kUbReadPos, 100)});
        Receive();
        got.push_back(Buf(req, kUbReadPos));
        for (u32 v : Outcome(req)) got.push_back(v);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{1, 1, 100, 0, 0, 0}));
    EXPECT_EQ(received, Bytes_(100, 'x'));
}

// The peer has not answered the SYN yet: nothing is writable, nothing goes.
TEST_F(UpSocketTest, AFlushWaitsForAnOpenUnderWay) {
    std::vector<u32> got;
    Start([&] {
        const u32 req = Request(Connected(false));
        Call(UpBufAppend_routine.address, {req + kUhrSendBuf, kSrc, 100});
        fentest::MemoryWatch watch = WatchMemory();
        got.push_back(Call(UpHttpsSendPending_routine.address, {req}));
        watch.ExpectChangesWithin({{req, req + kUpHttpsRequestBytes}}, {});
        got.push_back(Buf(req, kUbReadPos));
        for (u32 v : Outcome(req)) got.push_back(v);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{1, 0, 0, 0, 0}));
    EXPECT_TRUE(received.empty());
}

// Three SYNs, each answered by a reset: the poll reports an error condition.
TEST_F(UpSocketTest, AFlushFailsOnARefusedOpen) {
    refuse = true;
    std::vector<u32> got;
    Start([&] {
        const u32 req = Request(Connected());
        Call(UpBufAppend_routine.address, {req + kUhrSendBuf, kSrc, 100});
        got.push_back(Call(UpHttpsSendPending_routine.address, {req}));
        got.push_back(Buf(req, kUbReadPos));
        for (u32 v : Outcome(req)) got.push_back(v);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{0, 0, 5, 0, 1})) << "an error condition, not a failed poll: no code";
    EXPECT_TRUE(received.empty());
}

TEST_F(UpSocketTest, ReceivesKeepAByteForTheTerminatorAndHonourTheThrottle) {
    std::vector<std::vector<u32>> got; // result, length, peer closed, last receive time
    std::vector<std::string> texts;
    u32 req = 0;
    auto recv = [&](u32 length) {
        Wr(kLength, length);
        got.push_back({Call(UpHttpsRecv_routine.address, {req, kArea, kLength}), Rd(kLength),
                       Rd(req + kUhrPeerClosed), Rd(req + kUhrLastRecvTime)});
        texts.push_back(TextAt(kArea, 256));
    };
    const std::string burst(200, 'b');
    // A clock past 16 bits that crosses into the next halfword between
    // receives: the stamp and its comparison take whole words.
    constexpr u32 kT = 0x1233FC00;
    now = kT + 1000;
    Start([&] {
        const u32 s = Connected();
        req = Request(s);
        PeerData("hello");
        recv(0x10400); // an area past 16 bits: the count replaces it whole
        // Throttled: at most 150 bytes, nothing within 100 ms of the last receive.
        Wr(req + kUhrRecvThrottle, 1);
        Wr(req + kUhrLastRecvTime, kT + 950);
        PeerData(burst);
        recv(1024);
        now = kT + 1050;
        recv(1024);
        now = kT + 1150;
        recv(20); // a smaller area stays smaller
        Wr(req + kUhrRecvThrottle, 0);
        // Nothing unread on a non-blocking socket: it would block.
        recv(1024);
        Call(ULibSockSetNonBlocking_routine.address, {s, 0});
        recv(1024);
        // The peer closes its side.
        PeerData("", kTcpFin | kTcpAckFlag);
        recv(1024);
    });
    ASSERT_TRUE(ended);
    const std::vector<std::vector<u32>> expected = {
        {0, 5, 0, 0},          {1, 1024, 0, kT + 950},  {0, 150, 0, kT + 1050}, {0, 19, 0, kT + 1150},
        {0, 31, 0, kT + 1150}, {1, 1024, 0, kT + 1150}, {2, 1024, 1, kT + 1150}};
    EXPECT_EQ(got, expected);
    ASSERT_EQ(texts.size(), expected.size());
    EXPECT_EQ(texts[0], "hello");
    EXPECT_EQ(texts[2], burst.substr(0, 150));
    EXPECT_EQ(texts[3], burst.substr(0, 19));
    EXPECT_EQ(texts[4], burst.substr(0, 31));
}

TEST_F(UpSocketTest, AResetReadsAsThePeerClosing) {
    std::vector<u32> got;
    Start([&] {
        const u32 req = Request(Connected());
        PeerData("", kTcpRst | kTcpAckFlag);
        Wr(kLength, 1024);
        got = {Call(UpHttpsRecv_routine.address, {req, kArea, kLength}), Rd(kLength), Rd(req + kUhrPeerClosed)};
        for (u32 v : Outcome(req)) got.push_back(v);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{2, 1024, 1, 0, 0, 0})) << "not connected: closed, not failed";
}

} // namespace
} // namespace upclient_test
