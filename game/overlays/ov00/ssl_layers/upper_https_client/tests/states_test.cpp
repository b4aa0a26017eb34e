// The step machine and its first states: URLs taken apart, dotted hosts and
// resolved names, the order states run in within one step, redirects, the
// status mapping and the one report at the end. Names are resolved and the
// end of a connection seen over the real socket wrappers and IP stack.
#include <cstdlib>
#include <map>

#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_ip_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

namespace upclient_test {
namespace {

class UpStepTest : public UpClientTest {
protected:
    static constexpr u32 kProgress = 0x02081000, kDone = 0x02082000, kConverter = 0x02086000;
    static constexpr u32 kTexts = 0x02109000, kProxyRecord = 0x02109800, kBlock = 0x02109900,
                         kNameServers = 0x02109A00, kIpStack = 0x02109B00;
    u32 req = 0;
    std::vector<u32> notified; // the states the progress callback saw
    std::vector<u32> ran;      // the later states' routines, in the order they ran

    void CheckStoreWidths(fentest::MemoryWatch& watch) override { ExpectRequestStoreWidths(watch, req); }
    void SetUp() override {
        UpClientTest::SetUp();
        PlantUrlTexts(*nds, kTexts);
        Plant32(kUpHttpsSecurePortPool, 443);
        Plant32(kUpHttpsProxyHostPool, kProxyRecord);
        Plant32(kProxyRecord, 0);
        for (u32 i = 0; i < 4; i++) Plant32(0x022F9FA0 + 4 * i, 0x02070000 + 4 * i);
        // The decimal converter StrToInt continues at (text, end 0, base 10).
        Plant32(0x0208B370, kConverter);
        Fake(kConverter, [this](u32* r) {
            EXPECT_EQ(r[2], 10u);
            return static_cast<u32>(std::atoi(String(r[0]).c_str()));
        });
        Fake(kProgress, [this](u32* r) { notified.push_back(r[1]); });
        Returns(kDone, 1);
        const u32 later[8] = {UpHttpsStateConnect_routine.address,      UpHttpsStateSslHandshake_routine.address,
                              UpHttpsStateSendHead_routine.address,     UpHttpsStateSendBody_routine.address,
                              UpHttpsStateWaitResponse_routine.address, UpHttpsStateStatusLine_routine.address,
                              UpHttpsStateHeader_routine.address,       UpHttpsStateBody_routine.address};
        for (u32 k = 3; k <= 10; k++) Later(k, later[k - 3], [](u32) {});
        req = Create();
        Plant32(req + kUhrProgressCallback, kProgress);
        Plant32(req + kUhrDoneCallback, kDone);
    }
    // The routine of state k (another module's): records its turn and runs `act`.
    template <class Act>
    void Later(u32 k, u32 address, Act act) {
        Fake(address, [this, k, act](u32* r) {
            EXPECT_EQ(r[0], req);
            ran.push_back(k);
            act(r[0]);
        });
    }
    u32 Address(u32 k) {
        const u32 later[8] = {UpHttpsStateConnect_routine.address,      UpHttpsStateSslHandshake_routine.address,
                              UpHttpsStateSendHead_routine.address,     UpHttpsStateSendBody_routine.address,
                              UpHttpsStateWaitResponse_routine.address, UpHttpsStateStatusLine_routine.address,
                              UpHttpsStateHeader_routine.address,       UpHttpsStateBody_routine.address};
        return later[k - 3];
    }
    void Url(const std::string& url) { Plant32(req + kUhrUrl, OwnedText(url)); }
    u32 Step() { return CallOnRequest(UpHttpsStep_routine, req, {req}); }
    // What the completion report passes on, each its own value; the body only in mode 0.
    static constexpr u32 kReceived = 0x10078, kCallbackArg = 0xCAFE5A17;
    void PlantReport(u32 mode) {
        Plant32(req + kUhrMode, mode);
        Plant32(req + kUhrBodyReceived, kReceived);
        Plant32(req + kUhrCallbackArg, kCallbackArg);
    }
};

TEST_F(UpStepTest, UrlsAreTakenApartIntoSchemeHostPortAndPath) {
    struct Case {
        const char* url;
        u32 result, secure;
        const char* host;
        u32 port;
        const char* path;
    } cases[] = {
        {"http://a.example/x y z", 1, 0, "a.example", 80, "/x+y+z"},
        {"https://b.example", 1, 1, "b.example", 443, "/"},
        {"http://c.example:8080/p?q=1", 1, 0, "c.example", 8080, "/p?q=1"},
        {"https://c.example:8443", 1, 1, "c.example", 8443, "/"},
        {"http://c.example:0/p", 0, 0, "c.example", 0, nullptr},
        {"http://c.example:port/p", 0, 0, "c.example", 0, nullptr},
        {"ftp://d.example/", 0, 0, nullptr, 0, nullptr},
        {"http:/", 0, 0, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Fill(req + kUhrHost, 4, 0), Fill(req + kUhrPath, 4, 0), Fill(req + kUhrHostPort, 2, 0);
        Plant32(req + kUhrUrlSecure, 0xA5A5A5A5);
        Url(c.url);
        const u32 url = Peek32(req + kUhrUrl), length = static_cast<u32>(std::string(c.url).size());
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpHttpsParseUrl_routine, {req}).r0, c.result);
        // Of the request, the scheme, the host and path copies and the port;
        // the URL's delimiter is cut and put back. The copies are the heap's.
        std::vector<fentest::ChangedBytes> rows{watch.Kept(url, length + 1)};
        if (c.host != nullptr)
            rows = rows + std::vector<fentest::ChangedBytes>{fentest::At32(req + kUhrUrlSecure, c.secure),
                                                             fentest::At32(req + kUhrHost, Peek32(req + kUhrHost)),
                                                             fentest::At16(req + kUhrHostPort, c.port)};
        if (c.path != nullptr) rows.push_back(fentest::At32(req + kUhrPath, Peek32(req + kUhrPath)));
        watch.ExpectChangesWithin({{req, req + kUpHttpsRequestBytes}, {url, url + length + 1}}, rows);
        ExpectRequestStoreWidths(watch, req);
        if (c.host != nullptr) {
            EXPECT_EQ(Peek32(req + kUhrUrlSecure), c.secure);
            EXPECT_EQ(String(Peek32(req + kUhrHost)), c.host);
            EXPECT_EQ(Peek16(req + kUhrHostPort), c.port);
        } else {
            EXPECT_EQ(Peek32(req + kUhrHost), 0u);
        }
        if (c.path != nullptr) {
            EXPECT_EQ(String(Peek32(req + kUhrPath)), c.path);
        } else {
            EXPECT_EQ(Peek32(req + kUhrPath), 0u);
        }
        EXPECT_EQ(String(Peek32(req + kUhrUrl)), c.url) << "the URL itself is left as it was";
    }
    Plant32(req + kUhrUrl, 0);
    EXPECT_EQ(Call(UpHttpsParseUrl_routine, {req}).r0, 0u);
    // No copy of the host: 0 there and nothing after it (no port read, no path).
    Fake(ULibStrDup_routine.address, [](u32* r) { r[0] = 0; });
    Url("http://c.example:8080/p");
    Plant32(req + kUhrUrlSecure, 0xA5A5A5A5);
    Plant32(req + kUhrHost, 0x5A5A5A5A);
    Put16(req + kUhrHostPort, 0x1234);
    Plant32(req + kUhrPath, 0x6B6B6B6B);
    const u32 url = Peek32(req + kUhrUrl);
    const size_t from = fentest::callLog.calls.size();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(UpHttpsParseUrl_routine, {req}).r0, 0u);
    watch.ExpectChangesWithin(
        {{req, req + kUpHttpsRequestBytes}, {url, url + 24}},
        {watch.Kept(url, 24), fentest::At32(req + kUhrUrlSecure, 0), fentest::At32(req + kUhrHost, 0)});
    ExpectCallsTo(ULibStrDup_routine, {{url + 7}}, from); // (text): the host, cut at the colon
    // No copy of the path: 0 there and the result 0, its spaces not looked for (a null text at 0
    // would read as an empty one).
    u32 copies = 0;
    Fake(ULibStrDup_routine.address, [&copies](u32* r) { r[0] = copies++ == 0 ? 0x02171000u : 0u; });
    Url("http://c.example/p q");
    PlantZero(0, 4);
    EXPECT_EQ(Call(UpHttpsParseUrl_routine, {req}).r0, 0u);
    EXPECT_EQ(Peek32(req + kUhrHost), 0x02171000u);
    EXPECT_EQ(Peek32(req + kUhrPath), 0u);
    EXPECT_EQ(copies, 2u);
}

TEST_F(UpStepTest, ADottedHostGoesFromTheUrlToTheConnectionInOneStep) {
    Url("http://10.0.0.1:81/");
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(notified, (std::vector<u32>{0, 1, 3}));
    EXPECT_EQ(ran, (std::vector<u32>{3}));
    EXPECT_EQ(Peek32(req + kUhrHostAddress), 0x0100000Au);
    EXPECT_TRUE(CallsTo(ULibResolveHost_routine.address).empty());
    EXPECT_EQ(Peek32(req + kUhrStepBusy), 0u);
    EXPECT_EQ(Peek32(req + kUhrSslMode), 0u);
}

// A plain URL turns off an SSL mode the request had (no context lives yet).
TEST_F(UpStepTest, APlainUrlTurnsTheSslModeOff) {
    Url("http://10.0.0.1:81/");
    Plant32(req + kUhrSslMode, 1);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Peek32(req + kUhrSslMode), 0u);
    EXPECT_EQ(ran, (std::vector<u32>{3}));
}

TEST_F(UpStepTest, TheRequestsOwnProxyComesFirstAndAPendingBlockSkipsTheLookup) {
    Plant32(kProxyRecord, OwnedText("global.example"));
    Plant32(req + kUhrProxyHost, OwnedText("192.168.0.9"));
    Plant32(req + kUhrHost, OwnedText("host.example"));
    Plant32(req + kUhrState, 0x5A5A0001); // past 16 bits: the next state is stored whole
    Plant32(req + kUhrHostAddress, 0xA5A5A5A5);
    // The address text is parsed with the name servers set aside and put back;
    // the lookup it tries steps the stack's generator (its own tests check the step).
    Plant32(kSockNameServersPool, kNameServers);
    Plant32(kNameServers, 0x0A0B0C0D), Plant32(kNameServers + 4, 0x01020304);
    Plant32(kIpStatePoolInput, kIpStack);
    PlantDistinct(kIpStack + kIpRandState, 24, 0x61);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpHttpsStateResolve_routine, {req});
        watch.ExpectChanges(
            watch.AsLeftWithin({{kIpStack + kIpRandState, kIpStack + kIpRandMul}}) +
            std::vector{fentest::At32(req + kUhrState, 3), fentest::At32(req + kUhrHostAddress, 0x0900A8C0),
                        fentest::At32(kNameServers, 0x0A0B0C0D), fentest::At32(kNameServers + 4, 0x01020304)});
        ExpectRequestStoreWidths(watch, req);
    }
    Plant32(req + kUhrResolveBlock, kBlock);
    Plant32(req + kUhrHostAddress, 0xCAFE0000);
    Plant32(req + kUhrState, 0x5A5A0001); // past 16 bits: the next state is stored whole
    // No conversion with a lookup pending.
    CallChanging(UpHttpsStateResolve_routine, {req}, {fentest::At32(req + kUhrState, 2)});
    // The block's address taken and the block gone: on to connecting.
    Fake(ULibResolveFree_routine.address, [](u32*) { return 0x0900A8C0u; });
    fentest::callLog.calls.clear();
    CallChanging(UpHttpsStateAddress_routine, {req},
                 {fentest::At32(req + kUhrHostAddress, 0x0900A8C0), fentest::At32(req + kUhrResolveBlock, 0),
                  fentest::At32(req + kUhrState, 3)});
    ExpectCallsTo(ULibResolveFree_routine, {{kBlock}});
}

// The lookup's answers here are ones the real resolver does not give at will:
// a block without an address, or holding address 0.
TEST_F(UpStepTest, FailuresOfTheFirstStatesEndTheRequestInTheSameStep) {
    struct Case {
        const char* what;
        const char* url;
        u32 resolves, address, error, notices, blockFrees;
    } cases[] = {
        {"an unparsed URL", "gopher://x/", 0, 0, kUpHttpsErrorBadUrl, 1, 0},
        {"a port of 0", "http://x:0/", 0, 0, kUpHttpsErrorBadUrl, 1, 0},
        {"a block without an address", "http://x.example/", 0, ~0u, kUpHttpsErrorNoHost, 3, 1},
        {"a block holding address 0", "http://x.example/", 0, 0, kUpHttpsErrorNoHost, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        notified.clear();
        req = Create();
        Plant32(req + kUhrProgressCallback, kProgress);
        Plant32(req + kUhrDoneCallback, kDone);
        Url(c.url);
        const u32 handle = Peek32(req + kUhrHandle), body = Buf(req, kUhrBodyBuf, kUbData);
        PlantReport(0);
        Fake(ULibResolveHost_routine.address, [this, &c](u32* r) {
            if (c.resolves == 0) nds->Poke32(r[1], kBlock);
            return c.resolves;
        });
        Fake(ULibResolveFree_routine.address, [&c](u32*) { return c.address; });
        EXPECT_EQ(Step(), 1u);
        EXPECT_EQ(notified.size(), c.notices);
        // (handle, error, body data, bytes received, callback argument).
        ExpectCallsTo(kDone, {{handle, c.error, body, kReceived, kCallbackArg}});
        EXPECT_EQ(Peek32(req + kUhrResolveBlock), 0u);
        EXPECT_EQ(Peek32(req + kUhrInUse), 0u) << "released";
        // The block the lookup gave, released once.
        ExpectCallsTo(ULibResolveFree_routine, std::vector<fentest::ArgList>(c.blockFrees, {kBlock}));
        EXPECT_TRUE(ran.empty());
        // Once finished, a further step does nothing.
        EXPECT_EQ(Step(), 0u);
        EXPECT_EQ(CallsTo(kDone).size(), 1u);
    }
}

TEST_F(UpStepTest, StatesRunUpwardsInOneStepAndAMoveDownWaitsForTheNext) {
    Plant32(req + kUhrState, 5);
    Later(5, Address(5), [this](u32 q) { Plant32(q + kUhrState, 7); });
    Later(7, Address(7), [this](u32 q) { Plant32(q + kUhrState, 8); });
    Later(8, Address(8), [this](u32 q) { Plant32(q + kUhrState, 6); });
    {
        // Unfinished: the busy flag set and cleared again; the state is the doubles'.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 0u);
        watch.ExpectChanges({watch.Kept(req + kUhrStepBusy, 4), fentest::At32(req + kUhrState, 6)});
        ExpectRequestStoreWidths(watch, req);
    }
    EXPECT_EQ(ran, (std::vector<u32>{5, 7, 8}));
    ran.clear();
    Later(6, Address(6), [this](u32 q) { Plant32(q + kUhrState, 10); });
    Later(10, Address(10), [this](u32 q) { Plant32(q + kUhrFinished, 1); });
    Plant32(req + kUhrStatus, 404);
    PlantReport(1);
    const u32 handle = Peek32(req + kUhrHandle);
    EXPECT_EQ(Step(), 1u);
    EXPECT_EQ(ran, (std::vector<u32>{6, 10}));
    // The status mapped at completion; no body outside mode 0.
    ExpectCallsTo(kDone, {{handle, 11, 0, kReceived, kCallbackArg}});
    EXPECT_EQ(Peek32(req + kUhrStepBusy), 1u) << "stays set after the finishing step";
}

TEST_F(UpStepTest, AStepDuringAStepAndAFinishedRequestDoNothing) {
    Plant32(req + kUhrState, 3);
    Later(3, Address(3), [](u32 q) { EXPECT_EQ(fentest::GuestCall(UpHttpsStep_routine.address, {q}), 0u); });
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(ran, (std::vector<u32>{3})) << "the inner step ran nothing";
}

TEST_F(UpStepTest, ARedirectFoundInAStepStartsOverAtTheNextStep) {
    Url("http://1.2.3.4/old");
    Plant32(req + kUhrState, 9);
    Later(9, Address(9), [this](u32 q) { Plant32(q + kUhrRedirectUrl, OwnedText("http://5.6.7.8/new")); });
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Peek32(req + kUhrState), 0u);
    EXPECT_EQ(String(Peek32(req + kUhrUrl)), "http://5.6.7.8/new");
    EXPECT_EQ(Peek32(req + kUhrRedirectCount), 1u);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Peek32(req + kUhrHostAddress), 0x08070605u);
    EXPECT_EQ(ran, (std::vector<u32>{9, 3}));
}

TEST_F(UpStepTest, OnlyClientAndServerErrorStatusesBecomeErrorCodes) {
    // The error word holds an earlier value in both halves: a code is stored whole, or the word kept.
    constexpr u32 kKept = 0x5A5A004D;
    struct Case {
        u32 status, error;
    } cases[] = {{401, 9},
                 {403, 10},
                 {404, 11},
                 {410, 11},
                 {402, 8},
                 {400, 8},
                 {499, 8},
                 {500, 12},
                 {503, 12},
                 {599, 12},
                 {302, kKept},
                 {200, kKept},
                 {0, kKept},
                 {600, kKept},
                 {static_cast<u32>(-404), kKept},
                 {399, kKept},
                 {static_cast<u32>(-499), kKept}};
    for (const Case& c : cases) {
        Plant32(req + kUhrError, kKept);
        Plant32(req + kUhrStatus, c.status);
        // The error word alone, and only for a mapped status.
        CallChanging(UpHttpStatusToError_routine, {req},
                     c.error != kKept ? std::vector<fentest::ChangedBytes>{fentest::At32(req + kUhrError, c.error)}
                                      : std::vector<fentest::ChangedBytes>{});
        EXPECT_EQ(Peek32(req + kUhrError), c.error) << static_cast<s32>(c.status);
    }
}

// The step over the real socket wrappers and IP stack: names asked of the
// stack's name servers, which the link peer answers with an address or a
// name error; the end-of-connection check on a real connection. The states
// from 3 on stay other modules' and are played as no-ops.
class UpStepIpTest : public UpClientIpTest {
protected:
    static constexpr u32 kProgress = 0x02081000, kDone = 0x02082000, kTexts = 0x0210B000, kProxyRecord = 0x0210B800,
                         kConfigWord = 0x021D0500, kStackConfig = 0x021D0510, kHostBlock = 0x021D0600,
                         kNameBuffer = 0x021D0700, kResolveAlloc = 0x021D0800, kResolveFree = 0x021D0810,
                         kResolveBlock = 0x021E0000;
    static constexpr u32 kServer1 = 0x08080808, kServer2 = 0x08080404;
    std::map<std::string, u32> names{{"proxy.example", 0xC0A80302}}; // 192.168.3.2
    std::vector<std::string> queries;
    std::vector<u32> notified, ran, done; // progress states, later states run, done codes
    u32 req = 0;

    void SetUp() override {
        UpClientIpTest::SetUp();
        PlantUrlTexts(*nds, kTexts);
        Wr(kUpHttpsSecurePortPool, 443);
        Wr(kUpHttpsProxyHostPool, kProxyRecord);
        Wr(kProxyRecord, 0);
        for (u32 i = 0; i < 4; i++) Wr(0x022F9FA0 + 4 * i, 0x02070000 + 4 * i);
        Fake(kProgress, [this](u32* r) { notified.push_back(r[1]); });
        Fake(kDone, [this](u32* r) {
            done.push_back(r[1]);
            return 1u;
        });
        const u32 later[8] = {UpHttpsStateConnect_routine.address,      UpHttpsStateSslHandshake_routine.address,
                              UpHttpsStateSendHead_routine.address,     UpHttpsStateSendBody_routine.address,
                              UpHttpsStateWaitResponse_routine.address, UpHttpsStateStatusLine_routine.address,
                              UpHttpsStateHeader_routine.address,       UpHttpsStateBody_routine.address};
        for (u32 k = 3; k <= 10; k++) {
            Fake(later[k - 3], [this, k](u32* r) {
                EXPECT_EQ(r[0], req);
                ran.push_back(k);
            });
        }
        // The name servers and the lookup's work block, as the resolver tests have them.
        PlantResolverWords(kConfigWord, kStackConfig, kResolveAlloc, kResolveFree, kServer1, kServer2);
        PlantHostEntryWords(kHostBlock, kNameBuffer, 32);
        Fake(kResolveAlloc, [](u32* r) {
            EXPECT_EQ(r[0], kSockResolveBlockBytes);
            return kResolveBlock;
        });
        Fake(kResolveFree, [](u32* r) { EXPECT_EQ(r[0], kResolveBlock); });
        // The peer answers a FIN with its own.
        AnswerFins();
        // Each A query answered from `names`, or a name error.
        onFrame = [this](const Bytes_& f) {
            if (f.size() < 42 || f[23] != 17) return;
            const std::string name = socktest::DnsQueryName(f);
            queries.push_back(name);
            const auto known = names.find(name);
            toConsole.push_back(
                socktest::DnsAnswer(f, known != names.end(), known != names.end() ? known->second : 0));
        };
    }
    // Inside Start: a request for `url` with its callbacks.
    void NewRequest(const std::string& url) {
        req = Create();
        Wr(req + kUhrProgressCallback, kProgress);
        Wr(req + kUhrDoneCallback, kDone);
        Wr(req + kUhrUrl, OwnedText(url));
    }
    u32 Step() { return Call(UpHttpsStep_routine.address, {req}); }
};

TEST_F(UpStepIpTest, ANameIsResolvedAndItsAddressTakenInTheSameStep) {
    std::vector<u32> got;
    Start([&] {
        StartLayer();
        NewRequest("https://name.example/");
        Wr(kProxyRecord, OwnedText("proxy.example"));
        got = {Step(), Rd(req + kUhrHostAddress), Rd(req + kUhrResolveBlock), Rd(req + kUhrSslMode),
               Rd16(req + kUhrHostPort)};
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(queries, std::vector<std::string>{"proxy.example"})
        << "the process-wide proxy comes before the URL's host";
    EXPECT_EQ(got, (std::vector<u32>{0, 0x0203A8C0, 0, 1, 443})) << "network order; the block released";
    EXPECT_EQ(notified, (std::vector<u32>{0, 1, 2, 3}));
    EXPECT_EQ(ran, (std::vector<u32>{3}));
}

TEST_F(UpStepIpTest, ANameThatDoesNotResolveEndsTheRequestInTheSameStep) {
    std::vector<u32> got;
    u32 handle = 0;
    Start([&] {
        StartLayer();
        NewRequest("http://x.example/");
        Wr(req + kUhrMode, 2), Wr(req + kUhrBodyReceived, 0x10078), Wr(req + kUhrCallbackArg, 0xCAFE5A17);
        handle = Rd(req + kUhrHandle);
        got = {Step(), Rd(req + kUhrResolveBlock), Rd(req + kUhrInUse), Step()};
    });
    ASSERT_TRUE(ended);
    // (handle, error, no body outside mode 0, bytes received, callback argument).
    ExpectCallsTo(kDone, {{handle, kUpHttpsErrorNoHost, 0, 0x10078, 0xCAFE5A17}});
    EXPECT_EQ(queries, (std::vector<std::string>{"x.example", "x.example"})) << "each server in turn";
    EXPECT_EQ(got, (std::vector<u32>{1, 0, 0, 0})) << "released; a further step does nothing";
    EXPECT_EQ(done, std::vector<u32>{kUpHttpsErrorNoHost});
    EXPECT_EQ(notified.size(), 2u);
    EXPECT_TRUE(ran.empty());
}

TEST_F(UpStepIpTest, TheEndOfConnectionCodeFinishesOnlyOnceNothingIsLeftToRead) {
    std::vector<u32> got;
    Start([&] {
        const u32 s = Connected();
        req = Request(s);
        Wr(req + kUhrProgressCallback, kProgress);
        Wr(req + kUhrDoneCallback, kDone);
        Wr(req + kUhrState, 10);
        Wr(req + kUhrError, kUpHttpsErrorEndOfConnection);
        PeerData("tail");
        got.push_back(Step());
        got.push_back(static_cast<u32>(done.size()));
        got.push_back(Call(ULibSockRecv_routine.address, {s, kData, 64, 0}));
        got.push_back(Step());
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{0, 0, 4, 1})) << "unread data holds the end back";
    EXPECT_EQ(done, std::vector<u32>{kUpHttpsErrorEndOfConnection});
    EXPECT_EQ(ran, (std::vector<u32>{10, 10}));
    bool fin = false;
    for (const Segment& seg : segments) fin = fin || (seg.flags & kTcpFin) != 0;
    EXPECT_TRUE(fin) << "the release shut the connection";
}

} // namespace
} // namespace upclient_test
