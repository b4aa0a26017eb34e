// The upper HTTPS client's entry points on its real request table and step:
// cancelling by handle releases the live request with everything it holds
// (any other handle leaves the table as it was); a pass of the step over the
// table walk steps each live request once.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_ip_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

namespace svcr_https_entry_test {
namespace {
using namespace ov00;

class UpHttpsCancelTest : public upclient_test::UpClientTest {
protected:
    void Cancel(u32 handle) { Call(UpHttpsRequestCancel_routine, {handle}); }
    u32 LiveCount() { return Peek32(kTable + kUhtLiveCount); }
};

TEST_F(UpHttpsCancelTest, ALiveRequestIsReleasedWithItsTextsBuffersAndSocket) {
    const u32 first = Create();
    const u32 req = Create();
    ASSERT_NE(first, 0u);
    ASSERT_NE(req, 0u);
    const size_t heapWithFirst = live.size() - 4; // the second request's four buffers
    Plant32(req + kUhrUrl, OwnedText("https://a.example/x"));
    Plant32(req + kUhrSocket, 0x02190000);
    Through(UpHttpsRequestRelease_routine.address, &UpHttpsRequestRelease);
    Cancel(1);
    ExpectCallsTo(UpHttpsRequestRelease_routine.address, {{req}});
    EXPECT_EQ(Peek32(req + kUhrInUse), 0u);
    EXPECT_EQ(LiveCount(), 1u);
    EXPECT_EQ(live.size(), heapWithFirst) << "its URL and buffers freed";
    // (socket, how 2) and (socket)
    ExpectCallsTo(ULibSockShutdown_routine.address, {{0x02190000, 2}});
    ExpectCallsTo(ULibSockClose_routine.address, {{0x02190000}});
    EXPECT_EQ(Peek32(first + kUhrInUse), 1u) << "the other request stays";
}

TEST_F(UpHttpsCancelTest, AHandleNamingNoLiveRequestChangesNothing) {
    const u32 req = Create();
    ASSERT_NE(Create(), 0u);
    ASSERT_EQ(Call(UpHttpsRequestRelease_routine, {Slot(1)}).r0, 1u);
    Plant32(req + kUhrSocket, 0x02190000);
    const size_t heap = live.size();
    Through(UpHttpsRequestRelease_routine.address, &UpHttpsRequestRelease);
    // A released slot, a free slot of the grown table, past the table, negative.
    for (u32 handle : {1u, 2u, 3u, 4u, ~0u, 0x80000000u}) {
        SCOPED_TRACE(handle);
        fentest::MemoryWatch watch = WatchMemory();
        Cancel(handle);
        watch.ExpectUnchanged();
        ExpectCallsTo(UpHttpsRequestRelease_routine.address, {}); // not even of a null request
        EXPECT_EQ(LiveCount(), 1u) << handle;
    }
    EXPECT_EQ(Peek32(req + kUhrInUse), 1u);
    EXPECT_EQ(live.size(), heap);
    EXPECT_TRUE(CallsTo(ULibSockClose_routine.address).empty());
}

TEST_F(UpHttpsCancelTest, AnEmptyTableIsLeftAlone) {
    Through(UpHttpsRequestRelease_routine.address, &UpHttpsRequestRelease);
    fentest::MemoryWatch watch = WatchMemory();
    Cancel(0);
    watch.ExpectUnchanged();
    ExpectCallsTo(UpHttpsRequestRelease_routine.address, {});
    EXPECT_TRUE(live.empty());
}


// A pass of the step over a table with a request whose URL the client cannot
// take (it ends in its first step), a released slot and a request whose step
// is already running.
class UpHttpsPollTest : public upclient_test::UpClientTest {
protected:
    static constexpr u32 kDone = 0x02082000, kProgress = 0x02081000, kTexts = 0x02109000;
    void SetUp() override {
        UpClientTest::SetUp();
        upclient_test::PlantUrlTexts(*nds, kTexts);
        Returns(kDone, 1);
        Spy(kProgress);
    }
    u32 Request(const std::string& url) {
        const u32 req = Create();
        Plant32(req + kUhrUrl, OwnedText(url));
        Plant32(req + kUhrDoneCallback, kDone);
        Plant32(req + kUhrProgressCallback, kProgress);
        Plant32(req + kUhrCallbackArg, 0xCA11BA00 + req % 0x100);
        Plant32(req + kUhrBodyReceived, 0x80BD0000 + req % 0x100);
        return req;
    }
    // The completion's (handle, error, body data in mode 0, bytes received, callback argument).
    fentest::ArgList Done(u32 req, u32 error) {
        const u32 data = Peek32(req + kUhrMode) == 0 ? Peek32(req + kUhrBodyBuf + kUbData) : 0;
        return {Peek32(req + kUhrHandle), error, data, Peek32(req + kUhrBodyReceived), Peek32(req + kUhrCallbackArg)};
    }
    void Poll() { Call(UpHttpsForEachRequest_routine, {UpHttpsStep_routine.address}); }
};

TEST_F(UpHttpsPollTest, EachLiveRequestTakesOneStep) {
    const u32 first = Request("gopher://a/"), gone = Request("gopher://b/"), busy = Request("gopher://c/"),
              last = Request("ftp://d/");
    ASSERT_EQ(Call(UpHttpsRequestRelease_routine, {gone}).r0, 1u);
    Plant32(busy + kUhrStepBusy, 1);
    const fentest::ArgList doneFirst = Done(first, kUpHttpsErrorBadUrl), doneLast = Done(last, kUpHttpsErrorBadUrl);
    EXPECT_EQ((std::pair{doneFirst[0], doneLast[0]}), (std::pair{0u, 3u})) << "the slots' handles";
    Poll();
    // The two free to step end with a URL the client cannot take, in slot order.
    ExpectCallsTo(kDone, {doneFirst, doneLast});
    EXPECT_EQ(Peek32(first + kUhrInUse), 0u);
    EXPECT_EQ(Peek32(last + kUhrInUse), 0u);
    EXPECT_EQ(Peek32(busy + kUhrInUse), 1u) << "a step already running does nothing";
    EXPECT_EQ(Peek32(kTable + kUhtLiveCount), 1u);
    Poll();
    EXPECT_EQ(CallsTo(kDone).size(), 2u) << "the busy one still waits for its running step";
}

TEST_F(UpHttpsPollTest, APassOverAnEmptyTableStepsNothing) {
    Poll();
    ASSERT_NE(Request("gopher://a/"), 0u);
    ASSERT_EQ(Call(UpHttpsRequestRelease_routine, {Slot(0)}).r0, 1u);
    Poll();
    EXPECT_TRUE(CallsTo(kDone).empty());
    EXPECT_TRUE(CallsTo(kProgress).empty());
}

// Cancelling a request on a real connection: the socket layer's own shut-down
// and close run, and the peer, which answers a FIN with its own, sees the
// connection end once.
class UpHttpsCancelIpTest : public upclient_test::UpClientIpTest {
protected:
    void SetUp() override {
        UpClientIpTest::SetUp();
        AnswerFins();
    }
};

TEST_F(UpHttpsCancelIpTest, TheCancelledRequestsConnectionEnds) {
    std::vector<u32> got;
    size_t from = 0;
    Start([&] {
        StartLayer();
        const u32 s = Call(ULibSockSocket_routine.address, {2, kSockTypeStream, 0});
        Call(ULibSockConnect_routine.address, {s, kPeerAt, 8});
        const u32 req = Request(s);
        from = segments.size();
        Call(UpHttpsRequestCancel_routine.address, {Rd(req + kUhrHandle)});
        got = {Rd(req + kUhrInUse), Rd(kTable + kUhtLiveCount)};
        Receive();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{0, 0}));
    std::vector<u32> ends;
    for (size_t i = from; i < segments.size(); i++) {
        if ((segments[i].flags & (kTcpFin | kTcpRst)) != 0) ends.push_back(segments[i].flags & (kTcpFin | kTcpRst));
    }
    EXPECT_EQ(ends, std::vector<u32>{kTcpFin}) << "one FIN, no reset";
}

} // namespace
} // namespace svcr_https_entry_test
