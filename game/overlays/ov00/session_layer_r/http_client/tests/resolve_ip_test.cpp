// The host address of a request over the real socket layer and IP stack: a
// named host goes to the name servers as a DNS query on the link, the
// answer comes back through UDP input, and the client turns the resolver's
// number into network byte order; dotted hosts put nothing on the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"
#include "game/overlays/ov00/ip_stack/socket/tests/sock_ip_fixture.h"

namespace ov0_httpc_resolve_ip_test {
namespace {
using namespace ov00;
using socktest::Bytes_;

constexpr u32 kConfigWord = 0x02100000, kStackConfig = 0x02100010, kBlock = 0x02110000, kRequest = 0x02130000,
              kUrl = 0x02130800, kAlloc = 0x02200500, kFree = 0x02200510;
constexpr u32 kServer1 = 0x08080808, kServer2 = 0x08080404;

class HttpResolveIpTest : public socktest::SockIpTest {
protected:
    std::vector<std::pair<u32, std::string>> queries; // server, name asked
    std::vector<std::string> urlsAtQuery;
    u32 answer = 0; // 0: the server reports a name error

    void SetUp() override {
        SockIpTest::SetUp();
        PlantResolverWords(kConfigWord, kStackConfig, kAlloc, kFree, kServer1, kServer2);
        Fake(kAlloc, [](u32*) { return kBlock; });
        Fake(kFree, [](u32* r) { EXPECT_EQ(r[0], kBlock); });
        // A name server: the query's name (RFC 1035 labels after the 12-byte
        // header) and an answer of one A record, or a name error.
        onFrame = [this](const Bytes_& f) {
            const u32 server = iptest::Be32(f, 14 + 16);
            const std::string name = socktest::DnsQueryName(f);
            queries.push_back({server, name});
            urlsAtQuery.push_back(Str(kUrl));
            toConsole.push_back(socktest::DnsAnswer(f, answer != 0, answer));
        };
    }
    void PlantRequest(const std::string& url, u32 secure, u32 hostEnd) {
        for (u32 a = 0; a < kHttpRequestBytes; a += 4) Wr(kRequest + a, 0);
        for (size_t i = 0; i <= url.size(); i++)
            nds->ARM9Write8(kUrl + static_cast<u32>(i), i < url.size() ? static_cast<u8>(url[i]) : 0);
        Wr(kRequest + kHreqUrlCopy, kUrl);
        Wr(kRequest + kHreqSecure, secure);
        Wr(kRequest + kHreqHostEnd, hostEnd);
    }
    std::string Str(u32 a) {
        std::string s;
        for (u32 c; (c = Rd8(a)) != 0 && s.size() < 128; a++) s += static_cast<char>(c);
        return s;
    }
};

TEST_F(HttpResolveIpTest, NamedHostsAreAskedOfTheNameServersAndComeBackInNetworkOrder) {
    const struct {
        std::string url;
        u32 secure, hostEnd, answer;
        std::string host;
        u32 result; // the answer's four octets as memory holds them
    } cases[] = {
        {"http://example.com/index", 0, 18, 0x0A0B0C0D, "example.com", 0x0D0C0B0A},
        {"https://files.example.net:443/a", 1, 25, 0xC0A80102, "files.example.net", 0x0201A8C0},
    };
    std::vector<u32> results;
    std::vector<std::string> urls;
    Start([&] {
        StartReceiveThread();
        for (const auto& c : cases) {
            PlantRequest(c.url, c.secure, c.hostEnd);
            answer = c.answer;
            results.push_back(Call(HttpRequestResolveHost_routine.address, {kRequest}));
            urls.push_back(Str(kUrl));
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{cases[0].result, cases[1].result}));
    EXPECT_EQ(queries,
              (std::vector<std::pair<u32, std::string>>{{kServer1, "example.com"}, {kServer1, "files.example.net"}}));
    EXPECT_EQ(urlsAtQuery, (std::vector<std::string>{"http://example.com", "https://files.example.net"}))
        << "the host is cut out while it is looked up";
    EXPECT_EQ(urls, (std::vector<std::string>{cases[0].url, cases[1].url})) << "and mended afterwards";
}

TEST_F(HttpResolveIpTest, AnUnknownNameAsksBothServersAndGivesZero) {
    u32 result = 0xDEAD;
    Start([&] {
        StartReceiveThread();
        PlantRequest("http://nowhere.example/", 0, 22);
        fentest::MemoryWatch watch = WatchMemory();
        result = Call(HttpRequestResolveHost_routine.address, {kRequest});
        // No address: the host's cut stays (the stack's records are its own).
        watch.ExpectChangesWithin({{kRequest, kRequest + kHttpRequestBytes}, {kUrl, kUrl + 0x80}},
                                  {fentest::At8(kUrl + 22, 0)});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(queries, (std::vector<std::pair<u32, std::string>>{{kServer1, "nowhere.example"},
                                                                 {kServer2, "nowhere.example"}}));
}

TEST_F(HttpResolveIpTest, DottedHostsPutNothingOnTheLink) {
    const struct {
        std::string url;
        u32 secure, hostEnd, result;
    } cases[] = {
        {"http://10.1.2.3/x", 0, 15, 0x0302010A},
        {"https://192.168.0.7:8080/", 1, 19, 0x0700A8C0},
        {"http://1.2.3.4", 0, 14, 0x04030201},
    };
    std::vector<u32> results;
    std::vector<std::string> urls;
    Start([&] {
        StartReceiveThread();
        for (const auto& c : cases) {
            PlantRequest(c.url, c.secure, c.hostEnd);
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(Call(HttpRequestResolveHost_routine.address, {kRequest}));
            // The cut byte put back, nothing else of the request's or its URL's.
            watch.ExpectChangesWithin({{kRequest, kRequest + kHttpRequestBytes}, {kUrl, kUrl + 0x80}},
                                      {watch.Kept(kUrl + c.hostEnd, 1)});
            urls.push_back(Str(kUrl));
        }
    });
    ASSERT_TRUE(ended);
    for (size_t i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(results.at(i), cases[i].result) << cases[i].url;
        EXPECT_EQ(urls.at(i), cases[i].url) << "the cut is mended";
    }
    EXPECT_TRUE(frames.empty());
}


// The worker's loop over the same rig for the host's address: the queue, the
// socket wrappers and the completion (untranslated) are doubles to their
// stated results; the record freeing is the client's own.
class HttpLoopIpTest : public HttpResolveIpTest {
protected:
    static constexpr u32 kRing = 0x02131000, kStop = 0x02131010, kCurrent = 0x02131014, kFreeWord = 0x02131018,
                         kClientError = 0x02131020, kGlobal = 0x02131100, kEntry = 0x02131200, kResponse = 0x02131300,
                         kFreeHook = 0x02200600, kCompletion = 0x02200620, kSocket = 0x02131800;
    struct Done {
        u32 result, block;
    };
    std::vector<Done> done;
    std::vector<u32> freed;
    bool taken = false;

    void SetUp() override {
        HttpResolveIpTest::SetUp();
        Wr(0x022F3DFC, kRing);
        Wr(kHttpLoopStopWordPool, kStop), Wr(kStop, 0);
        Wr(kHttpLoopCurrentEntryPool, kCurrent), Wr(kCurrent, 0);
        Wr(kHttpLoopFreeHookWordPool, kFreeWord), Wr(kFreeWord, kFreeHook);
        Wr(kHttpClientErrorWordPool, kClientError), Wr(kClientError, 0);
        for (u32 a = 0; a < kHttpGlobalBytes; a += 4) Wr(kGlobal + a, 0);
        Wr(kHttpGlobalPool, kGlobal);
        Wr(kGlobal + kHglobFreeHook, kFreeHook);
        Fake(kFreeHook, [this](u32* r) { freed.push_back(r[0]); });
        for (u32 a : {HttpQueueLock_routine.address, HttpQueueUnlock_routine.address,
                      HttpConnParkedCloseAll_routine.address, HttpConnPark_routine.address})
            Fake(a, [](u32*) {});
        Fake(HttpQueueTakeFirst_routine.address, [this](u32*) -> u32 {
            if (taken) return 0;
            taken = true;
            return kEntry;
        });
        Fake(HttpWorkerWait_routine.address, [this](u32*) { Wr(kStop, 1); });
        Fake(HttpSockOpen_routine.address, [](u32*) -> u32 { return kSocket; });
        Fake(HttpSockClose_routine.address, [](u32*) -> u32 { return 0; });
        Fake(kCompletion, [this](u32* r) { done.push_back({r[0], r[1]}); });
    }
    void Queue(const std::string& url, u32 hostEnd) {
        PlantRequest(url, 0, hostEnd);
        Wr(kRequest + kHreqPathStart, hostEnd);
        Wr(kRequest + kHreqPort, 8080); // a port with its high byte set
        Wr(kRequest + kHreqCompletion, kCompletion);
        Wr(kRequest + kHreqResponse, kResponse);
        for (u32 a = 0; a < kHttpResponseBlockBytes; a += 4) Wr(kResponse + a, 0);
        for (u32 a = 0; a < 20; a += 4) Wr(kEntry + a, 0);
        Wr(kEntry + kHqeRequest, kRequest);
        Wr(kEntry + kHqeSocket, 0xFFFFFFFF);
    }
};

TEST_F(HttpLoopIpTest, AHostTheNameServersDoNotKnowEndsTheRequestWithoutASocket) {
    Start([&] {
        StartReceiveThread();
        Queue("http://nowhere.example/", 22);
        Call(HttpConnectionLoop_routine.address, {0});
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].result, 4u);
    EXPECT_EQ(done[0].block, kResponse);
    EXPECT_EQ(Rd(kClientError), 4u);
    EXPECT_EQ(Rd(kResponse + kHrespCompleted), 0u);
    EXPECT_EQ(queries.size(), 2u) << "both servers asked";
    EXPECT_TRUE(CallsTo(HttpSockOpen_routine.address).empty());
    EXPECT_NE(std::find(freed.begin(), freed.end(), kRequest), freed.end());
}

TEST_F(HttpLoopIpTest, AResolvedHostIsConnectedToInNetworkOrder) {
    answer = 0x5DB8D822; // 93.184.216.34
    // (request, socket, address in network order, port) -> refused.
    Fake(HttpSockConnect_routine.address, [](u32*) -> u32 { return static_cast<u32>(-1001); });
    Start([&] {
        StartReceiveThread();
        Queue("http://example.com/", 18);
        Call(HttpConnectionLoop_routine.address, {0});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(queries, (std::vector<std::pair<u32, std::string>>{{kServer1, "example.com"}}));
    const auto connects = CallsTo(HttpSockConnect_routine.address);
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].r0, kRequest);
    EXPECT_EQ(connects[0].r1, kSocket);
    EXPECT_EQ(connects[0].r2, 0x22D8B85Du);
    EXPECT_EQ(connects[0].r3, 8080u);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].result, 5u) << "the connect was refused";
}

} // namespace
} // namespace ov0_httpc_resolve_ip_test
