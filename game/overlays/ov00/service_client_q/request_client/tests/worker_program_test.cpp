// The worker program on real guest threads over the real session, request,
// reply and console-field routines, with a scripted server standing in for
// the exchange thread's program behind its entry word (that program's own
// tests run it against a scripted peer at the connection interface).
#include <deque>

#include "game/main/base/tests/guest_threads_test.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/tests/client_fixture.h"

namespace svcq_worker_program_test {
namespace {
using namespace svcctest;
using basetest::kInfo;
using basetest::kThreadExit;

constexpr u32 kGlobals = 0x02121000, kWorker = 0x02130000, kSession = 0x02134000, kStore = 0x02121100,
              kUrlAWord = 0x02121120, kUrlBWord = 0x02121124, kIdParams = 0x02121140, kIdGlobals = 0x021211A0,
              kStation = 0x021211C0, kMode = 0x021211E0, kSsidFlag = 0x02121200;
constexpr u32 kServerEntry = 0x02201400;
constexpr u32 kSessionSize = 7192, kAlt = 401, kServerAddr = 0x0A0B0C0D, kWaitLimit = 5000;

struct Exchange {
    u32 status;       // the session result the exchange leaves
    std::string text; // the reply text
};
struct Seen {
    std::string request;
    u32 receiveSize, idle, flagWord;
};

class SvcqWorkerProgramTest : public SvcqFixture<basetest::GuestThreadsTest> {
protected:
    std::deque<Exchange> script;
    std::vector<Seen> seen;
    std::vector<u32> sleeps;

    void SetUp() override {
        SvcqFixture::SetUp();
        script.clear(), seen.clear(), sleeps.clear();
        for (u32 pool : {0x02079678u, 0x020796D0u, 0x0207970Cu, 0x02079768u}) W32(pool, basetest::kSystem);
        Fake(kThreadExit, [this](u32*) { Call(SysThreadExit_routine.address, {}); });
        PlantSessionWords();
        PlantWorkerWords();
        // The server: answers each exchange from the script.
        W32(0x022DD348, kServerEntry);
        Fake(kServerEntry, [this](u32* r) {
            const u32 s = r[0];
            seen.push_back({Text(R32(s + kSqsRequest + kSqbBase)), R32(s + kSqsReceive + kSqbSize),
                            R32(s + kSqsIdleTimeout), R32(s + kSqsFlagWord)});
            ASSERT_FALSE(script.empty()) << "an exchange the script does not have";
            const Exchange e = script.front();
            script.pop_front();
            PutText(R32(s + kSqsReceive + kSqbBase), e.text.substr(0, R32(s + kSqsReceive + kSqbSize) - 1));
            W32(s + kSqsServer, kServerAddr);
            W32(s + kSqsStatus, e.status);
        });
        Fake(SysThreadSleep_routine.address, [this](u32* r) { sleeps.push_back(r[0]); });
        // (record, station identity) -> 1 with a console record of texts.
        Fake(SvcqConsoleRecordFill_routine.address, [this](u32* r) {
            for (u32 i = 0; i < 148; i++) W8(r[0] + i, 0);
            PutText(r[0] + 21, "GAME");
            PutText(r[0] + 78, "Net");
            return 1u;
        });
        Identity(true);
    }
    void PlantSessionWords() {
        W32(0x022DD1E4, kSessionSize);
        W32(0x022DD940, kSessionSize);
        for (u32 pool : {0x022DD1E8u, 0x022DD1F0u, 0x022DD938u, 0x022DD93Cu}) W32(pool, pool);
        W32(0x022DD1EC, 0x40);
        W32(0x022DD1F4, 0x40);
        UseRequestTexts();
        PoolText(0x022DDA00, "GET /%s HTTP/1.1\r\nHost: %s\r\n\r\n");
        for (u32 pool :
             {0x022DE058u, 0x022DE05Cu, 0x022DE060u, 0x022DE064u, 0x022DE474u, 0x022DE478u, kSvcqBufferAllocTagPool,
              kSvcqBufferFreeTagPool, kSvcqBufferGrowTagPool, kSvcqBufferGrowFreeTagPool})
            W32(pool, pool);
        PoolText(0x022DE2E8, "\r\n\r\n");
        PoolText(0x022DE2EC, " ");
        PoolText(0x022DE2F0, "_status");
        PoolText(0x022DE2F4, "200");
        PoolText(0x022DE2F8, "\r\n");
        PoolText(0x022DE2FC, ": ");
        PoolText(0x022DE300, "=");
        PoolText(0x022DE304, "&");
        W32(0x022DD344, 0x02121210); // the exchange start's global flag word
        // The console fields: one name for each, the counts format, the two header names.
        PoolText(0x022DD094, "%d.%d");
        for (u32 i = 0; i < 14; i++) PoolText(0x022DD098 + 4 * i, "f" + std::to_string(i));
        PoolText(0x022DD0D0, "%d/%d");
        PoolText(0x022DD0D4, "X-C");
        PoolText(0x022DD0D8, "X-G");
    }
    void PlantWorkerWords() {
        for (u32 a = kGlobals; a < kGlobals + 52; a += 4) W32(a, 0);
        for (u32 a = kWorker; a < kWorker + 4600; a += 4) W32(a, 0);
        for (u32 a = kSession; a < kSession + kSessionSize; a += 4) W32(a, 0);
        W32(kGlobals + kSqgWorker, kWorker);
        W32(kGlobals + kSqgSession, kSession);
        W32(kWorker + kSqwAlloc, kAlloc);
        W32(kWorker + kSqwRelease, kRelease);
        for (u32 pool : {kSvcqWorkerMainGlobalsPool, kSvcqSetWorkerStateGlobalsPool}) W32(pool, kGlobals);
        W32(kWorker + kSqwMutex, 0);
        W32(0x022DF62C, 2000);
        W32(0x022DF630, kUrlAWord);
        W32(kUrlAWord, Rom("http://a.example/first"));
        W32(0x022DF634, kGlobals + kSqgParams);
        W32(0x022DF638, kInfo);
        PoolText(0x022DF63C, "_status");
        W32(0x022DF640, kErrorWord);
        W32(kErrorWord, 0x00010022); // a stale error the conversions clear whole (its low half the range error's)
        W32(0x022DF644, kAlt);
        W32(0x022DF648, kUrlBWord);
        W32(kUrlBWord, Rom("http://b.example/second"));
        W32(0x022DF64C, 300);
        PoolText(0x022DF650, "http://b.example/other");
        PoolText(0x022DF654, "act");
        PoolText(0x022DF658, "finish!");
        PoolText(0x022DF65C, "r3");
        W32(0x022DF668, kIdParams);
        W32(0x022DF66C, 0x66C);
        PoolText(0x022DF670, "start");
        PoolText(0x022DF674, "r1");
        PoolText(0x022DF67C, "ret");
        PoolText(0x022DF680, "url");
        PoolText(0x022DF684, "body");
        PoolText(0x022DF688, "wait");
        W32(0x022DF698, kWaitLimit);
        W32(0x022DF69C, 700);
        for (u32 pool = 0x022DF6A0; pool <= 0x022DF6AC; pool += 4) W32(pool, pool);
        for (u32 pool : {0x022DF660u, 0x022DF664u, 0x022DF678u, 0x022DF68Cu, 0x022DF690u, 0x022DF694u})
            W32(pool, pool);
        // The identity request's globals, with no record.
        W32(kSvcqIdentityStartGlobalsPool, kIdGlobals);
        for (u32 a = kIdGlobals; a < kIdGlobals + 12; a += 4) W32(a, 0);
    }
    // The packed identity store behind the station identity's build: a primary number or none.
    void Identity(bool present) {
        UseIdentityStore(kStore);
        if (present) W8(kStore, 0x21);
    }
    static std::string Reply(u32 code, const std::vector<std::pair<std::string, std::string>>& pairs = {}) {
        std::string text = "HTTP/1.1 " + std::to_string(code) + " X\r\nServer: s\r\n\r\n";
        for (size_t i = 0; i < pairs.size(); i++)
            text += (i ? "&" : "") + pairs[i].first + "=" + Encode6(pairs[i].second);
        return text;
    }
    // Runs the worker program on the start-up thread; {state, detail}.
    std::pair<u32, u32> Run() {
        Start([&] { Call(SvcqWorkerMain_routine.address, {kWorker}); });
        EXPECT_TRUE(ended);
        EXPECT_TRUE(script.empty()) << "exchanges the worker did not make";
        return {R32(kWorker + kSqwState), R32(kWorker + kSqwDetail)};
    }
    // Runs it under a watch of the globals and the worker record: the program's own words are the state, the
    // detail, the taken server and the other code's mark (`taken`, `alt`: whether it stores them); the
    // params block and the saved replies' words as the exchanges left them (`seen` and the frees show them).
    std::pair<u32, u32> RunWatched(bool taken, bool alt) {
        W32(kGlobals + kSqgTaken, 0x5A5A5A5A), W32(kGlobals + kSqgAltCode, 0x77A5C3E1);
        W32(kWorker + kSqwState, 0xC1C2C3C4), W32(kWorker + kSqwDetail, 0xD1D2D3D4);
        fentest::MemoryWatch watch = WatchMemory();
        const std::pair<u32, u32> out = Run();
        std::vector<fentest::ChangedBytes> rows = watch.AsLeftWithin(
            {{kGlobals + kSqgParams, kGlobals + 52}, {kWorker + kSqwSavedFirst, kWorker + kSqwThread}});
        rows.push_back(watch.Kept(kWorker + kSqwMutex, kSvcqMutexBytes));
        rows.push_back(fentest::At32(kWorker + kSqwState, out.first));
        rows.push_back(fentest::At32(kWorker + kSqwDetail, out.second));
        if (taken) rows.push_back(fentest::At32(kGlobals + kSqgTaken, kServerAddr));
        if (alt) rows.push_back(fentest::At32(kGlobals + kSqgAltCode, 1));
        watch.ExpectChangesWithin({{kGlobals, kGlobals + 52}, {kWorker, kWorker + 4600}}, rows);
        // The params block's seven words go in whole: a choice, size or time-out over the last one's
        // zero upper half shows its width only here.
        watch.ExpectFieldWidths([](u32 a) {
            return a - (kGlobals + kSqgParams) < 28 && (a - (kGlobals + kSqgParams)) % 4 == 0 ? 4u : 0u;
        });
        return out;
    }
    static std::string FirstLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }
    static std::string Body(const std::string& request) { return request.substr(request.find("\r\n\r\n") + 4); }
};

TEST_F(SvcqWorkerProgramTest, AFirstReplyOf200WithAStoredIdentityIsSuccess) {
    script = {{kSvcqComplete, Reply(200)}};
    EXPECT_EQ(RunWatched(true, false), (std::pair<u32, u32>{kSvcqWorkerSuccess, 0}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(FirstLine(seen[0].request), "GET /first HTTP/1.1") << "URL A with the second request line";
    EXPECT_EQ(seen[0].receiveSize, 4096u);
    EXPECT_EQ(seen[0].idle, 1000u) << "T halved";
    EXPECT_EQ(R32(kGlobals + kSqgTaken), kServerAddr);
    EXPECT_EQ(R32(kIdGlobals + kSigRecord), 0u) << "no identity request";
    EXPECT_EQ(R32(kErrorWord), 0u) << "the stale error cleared as a whole word before the code's conversion";
}

TEST_F(SvcqWorkerProgramTest, TheFourExchangesAndTheSleepBetween) {
    const std::string first = Reply(kAlt, {{"n", "1"}});
    const std::string third = "HTTP/1.1 200 OK\r\n\r\nthird=reply";
    script = {
        {kSvcqComplete, first},
        {kSvcqComplete,
         Reply(200, {{"ret", "5"}, {"url", "http://c.example/third"}, {"body", "k=v"}, {"wait", "2"}})},
        {kSvcqComplete, third},
        {kSvcqComplete, Reply(kAlt)},
        {kSvcqComplete, "HTTP/1.1 200 OK\r\n\r\n"},
    };
    EXPECT_EQ(Run(), (std::pair<u32, u32>{7, static_cast<u32>(-6)}));
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(FirstLine(seen[1].request), "POST /second HTTP/1.1");
    EXPECT_NE(Body(seen[1].request).find("&act=" + Encode6("start") + "&r1=" + Encode6(first)), std::string::npos);
    EXPECT_EQ(seen[1].flagWord, 1u) << "URL B differs from the image's text";
    EXPECT_EQ(seen[1].idle, 2000u);
    // Only the fourth exchange takes the short reply.
    EXPECT_EQ(seen[1].receiveSize, 4096u);
    EXPECT_EQ(seen[2].receiveSize, 4096u);
    EXPECT_EQ(FirstLine(seen[2].request), "POST /third HTTP/1.1") << "the server's URL";
    EXPECT_EQ(Body(seen[2].request), "k=v");
    EXPECT_EQ(seen[2].idle, 700u);
    EXPECT_EQ(sleeps, std::vector<u32>{2000});
    EXPECT_EQ(FirstLine(seen[3].request), "GET /first HTTP/1.1") << "the cycle starts over";
    EXPECT_EQ(seen[4].receiveSize, 512u);
    EXPECT_EQ(seen[4].idle, 300u);
    EXPECT_NE(Body(seen[4].request).find("&act=" + Encode6("finish!") + "&r3=" + Encode6(third)), std::string::npos);
    EXPECT_EQ(R32(kWorker + kSqwSavedFirst), 0u);
    EXPECT_EQ(R32(kWorker + kSqwSavedThird), 0u);
    EXPECT_EQ(R32(kGlobals + kSqgAltCode), 1u);
    EXPECT_TRUE(Held().empty()) << "every block given back";
    for (u32 tag : {0x022DF6A4u, 0x022DF6A8u, 0x022DF6ACu, 0x022DF678u, 0x022DF660u}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(std::count_if(frees.begin(), frees.end(), [&](const Freed& f) { return f.tag == tag; }), 1);
    }
}

TEST_F(SvcqWorkerProgramTest, OutcomesOfTheFirstAndSecondReplies) {
    const std::string x = Reply(kAlt);
    const std::vector<std::pair<std::string, std::string>> good = {{"url", "http://c.example/t"}, {"body", "b"}};
    auto second = [&](const std::string& ret, bool body = true) {
        std::vector<std::pair<std::string, std::string>> pairs = {{"ret", ret}, good[0]};
        if (body) pairs.push_back(good[1]);
        return Reply(200, pairs);
    };
    struct Case {
        const char* what;
        u32 mode;
        std::deque<Exchange> script;
        u32 state, detail;
        bool noConsoleRecord = false;
    } cases[] = {
        {"first code neither 200 nor X", 0, {{kSvcqComplete, Reply(500)}}, 10, static_cast<u32>(-2)},
        {"first reply without its header end", 0, {{kSvcqComplete, "HTTP/1.1 200 OK\r\n"}}, 2, static_cast<u32>(-2)},
        {"first exchange not opened", 0, {{kSvcqNotOpened, ""}}, 3, static_cast<u32>(-2)},
        {"first host not resolved", 0, {{kSvcqUnresolved, ""}}, 3, ~0u},
        {"second code not 200", 0, {{kSvcqComplete, x}, {kSvcqComplete, Reply(404)}}, 2, static_cast<u32>(-4)},
        {"second code X in mode 1", 1, {{kSvcqComplete, x}, {kSvcqComplete, x}}, 11, 0},
        {"second code X outside mode 1", 0, {{kSvcqComplete, x}, {kSvcqComplete, x}}, 2, static_cast<u32>(-4)},
        {"second code neither 200 nor X in mode 1",
         1,
         {{kSvcqComplete, x}, {kSvcqComplete, Reply(404)}},
         2,
         static_cast<u32>(-4)},
        {"second not opened in mode 1", 1, {{kSvcqComplete, x}, {kSvcqNotOpened, ""}}, 11, 0},
        {"second not opened", 0, {{kSvcqComplete, x}, {kSvcqNotOpened, ""}}, 3, static_cast<u32>(-4)},
        {"no console record for the second", 0, {{kSvcqComplete, x}}, 8, static_cast<u32>(-4), true},
        {"return number 100", 0, {{kSvcqComplete, x}, {kSvcqComplete, second("100")}}, 6, static_cast<u32>(-4)},
        {"return number 114 in mode 1", 1, {{kSvcqComplete, x}, {kSvcqComplete, second("114")}}, 11, 0},
        {"return number 114", 0, {{kSvcqComplete, x}, {kSvcqComplete, second("114")}}, 6, static_cast<u32>(-4)},
        {"return number of four digits",
         0,
         {{kSvcqComplete, x}, {kSvcqComplete, second("1234")}},
         9,
         static_cast<u32>(-4)},
        {"no return number", 0, {{kSvcqComplete, x}, {kSvcqComplete, Reply(200, good)}}, 9, static_cast<u32>(-4)},
        {"no body value", 0, {{kSvcqComplete, x}, {kSvcqComplete, second("99", false)}}, 9, static_cast<u32>(-4)},
        {"third exchange fails",
         0,
         {{kSvcqComplete, x}, {kSvcqComplete, second("99")}, {kSvcqIdle, ""}},
         3,
         static_cast<u32>(-5)},
        // Taken as a URL (not a missing one, state 9), which the third request then refuses.
        {"a one-character URL",
         0,
         {{kSvcqComplete, x}, {kSvcqComplete, Reply(200, {{"ret", "99"}, {"url", "u"}, {"body", "b"}})}},
         1,
         static_cast<u32>(-5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        script = c.script;
        W32(kGlobals + kSqgMode, c.mode);
        if (c.noConsoleRecord) Fake(SvcqConsoleRecordFill_routine.address, [](u32*) { return 0u; });
        const bool alt = !c.script.empty() && c.script.front().text == x;
        EXPECT_EQ(RunWatched(false, alt), (std::pair<u32, u32>{c.state, c.detail}));
        if (std::string(c.what) == "no body value") {
            EXPECT_TRUE(std::none_of(allocs.begin(), allocs.end(), [](const Block& b) {
                return b.tag == 0x022DF68C;
            })) << "nothing decoded";
        }
    }
}

TEST_F(SvcqWorkerProgramTest, TheServersWaitIsCappedAndAbsentIsNoWait) {
    // A wait past the decimal's range ends the run (state 9) before the third exchange;
    // a negative one is below the limit, compared signed, and sleeps as it is.
    for (const char* wait : {"9", "", "99999999999", "-2"}) {
        SCOPED_TRACE(wait);
        TearDown();
        SetUp();
        const bool overflow = std::string(wait).size() > 10;
        std::vector<std::pair<std::string, std::string>> pairs = {{"ret", "5"}, {"url", "http://c/t"}, {"body", "b"}};
        if (*wait) pairs.push_back({"wait", wait});
        script = {{kSvcqComplete, Reply(kAlt)}, {kSvcqComplete, Reply(200, pairs)}};
        if (!overflow)
            script.push_back({kSvcqComplete, "HTTP/1.1 200 OK\r\n\r\n"}),
                script.push_back({kSvcqComplete, Reply(200)});
        EXPECT_EQ(Run().first, overflow ? 9u : kSvcqWorkerSuccess);
        if (!overflow) {
            const u32 slept = *wait == '-' ? static_cast<u32>(-2000) : *wait ? kWaitLimit : 0u;
            EXPECT_EQ(sleeps, std::vector<u32>{slept});
        }
    }
}


// The identity request between the exchanges: its record, preparation and
// thread are the real ones, over the same scripted server.
class SvcqIdentityThreadTest : public SvcqWorkerProgramTest {
protected:
    static constexpr u32 kIdSessionParams = 0x02121240, kIdMode = 0x02121280, kDelay = 50;
    fen::u64 ticks = 0;

    void SetUp() override {
        SvcqWorkerProgramTest::SetUp();
        ticks = 0;
        Identity(false);
        W32(kSvcqIdentityTagPool, 0x1D01);
        W32(kSvcqIdentitySizePool, 5120);
        W32(kSvcqIdentityInitialCodePool, 0x1D1C);
        W32(kSvcqIdentityThreadEntryPool, SvcqIdentityThread_routine.address);
        W32(kSvcqIdentityThreadArgPool, 0);
        W32(0x022DBF5C, 0x1D02);
        // The identity session params: URL, request line, receive size and time-out from the image.
        const u32 words[7] = {Rom("http://id.example/who"), 0, 1024, 0, 0, 0, 900};
        for (u32 i = 0; i < 7; i++) W32(kIdSessionParams + 4 * i, words[i]);
        W32(0x022DC164, kIdSessionParams);
        PoolText(0x022DC168, "http://id.example/who");
        W32(0x022DC170, kIdSessionParams);
        W32(0x022DC174, kStation);
        W32(0x022DC178, kInfo);
        // The identity request's fields.
        W32(0x022DCA4C, kIdMode);
        for (u32 i = 0; i < 5; i++) W32(kIdMode + 4 * i, 0);
        PoolText(0x022DCA50, "plain");
        PoolText(0x022DCA54, "mode");
        W32(0x022DCA60, kStation);
        W32(0x022DCA64, kSsidFlag);
        W32(kSsidFlag, 0);
        // The thread's failure code, the delay and its divisor.
        W32(0x022DC424, 0x7A11C0DE);
        W32(0x022DC428, 64);
        W32(0x022DC42C, kDelay);
        // The reader's and judge's words.
        PoolText(0x022DC8A4, "Date");
        W32(0x022DC8A8, kErrorWord);
        PoolText(0x022DC8AC, "_status");
        W32(0x022DC8B0, 0x7001);
        PoolText(0x022DC8B4, "rc");
        for (u32 pool = 0x022DC8B8; pool <= 0x022DC8CC; pool += 4) PoolText(pool, "t" + std::to_string(pool & 0xFF));
        W32(0x022DC8BC, 301);
        W32(0x022DC5EC, 20100);
        W32(0x022DC5F8, kStation);
        W32(0x022DC600, 0x7600);
        Fake(SysTickGet_routine.address, [this](u32* r) {
            r[0] = static_cast<u32>(ticks), r[1] = static_cast<u32>(ticks >> 32);
            fentest::SetsResults(1u << 0 | 1u << 1);
        });
        Fake(SysThreadSleep_routine.address, [this](u32* r) {
            sleeps.push_back(r[0]);
            ticks += r[0];
        });
        // The profile's rebuild over the identity store (generator word
        // 0x1234): the makers' words, and the clock client over the ARM7 (not
        // translated) at 2026-12-19 23:05:48.
        for (u32 pool : {0x022EE000u, 0x022ED618u, 0x022EE014u}) W32(pool, kStore);
        W32(0x022EE004, kStore + 6), W32(0x022EE008, kStore + 12);
        W8(kStore + 12, 0x34), W8(kStore + 13, 0x12);
        // The scramble runs with the game (its masks are its own): (generator
        // word, 24-bit value, flag, 2-bit value) -> a nonzero 43-bit number in r0, r1.
        Fake(SvcAuxIdentityScramble_routine.address, [](u32* r) {
            const u32 g = r[0] & 0xFFFF, v = r[1] & 0xFFFFFF;
            r[0] = (g << 16 ^ v) | 1;
            r[1] = g >> 5;
        });
        W32(0x022EEA50, 0x100), W32(0x022EEA54, kA), W32(0x022EEA58, kC), W32(0x022EEA5C, 0x0009BF);
        W32(0x0207ADD8, kRegA), W16(kRegA, 0);
        // The console's hardware address, copied by the kernel's byte copy.
        for (u32 i = 0; i < 6; i++) W8(kMac + i, std::vector<u32>{0x00, 0x09, 0xBF, 0x12, 0x34, 0x56}[i]);
        W32(0x0207BA04, kMac), W32(0x0207BA00, SysByteCopy_routine.address);
        Fake(SysRtcInit_routine.address, [](u32*) {});
        Fake(SysRtcGetDate_routine.address, [this](u32* r) {
            W32(r[0], 26), W32(r[0] + 4, 12), W32(r[0] + 8, 19), W32(r[0] + 12, 0);
            return 0u;
        });
        Fake(SysRtcGetTime_routine.address, [this](u32* r) {
            W32(r[0], 23), W32(r[0] + 4, 5), W32(r[0] + 8, 48);
            return 0u;
        });
        // (date, time) -> seconds since 2000: 9849 days and 23:05:48.
        Fake(SysRtcToSeconds_routine.address, [](u32* r) {
            r[0] = ((9849u * 24 + 23) * 60 + 5) * 60 + 48;
            r[1] = 0;
        });
    }
    static constexpr u32 kRegA = 0x02121620, kMac = 0x02121630, kA = 1103515245, kC = 12345;
    u32 IdentityExchanges() {
        return static_cast<u32>(std::count_if(seen.begin(), seen.end(),
                                              [](const Seen& s) { return s.request.rfind("POST /who", 0) == 0; }));
    }
};

TEST_F(SvcqIdentityThreadTest, AnAnswerWithNothingToStoreSettlesTheIdentity) {
    script = {{kSvcqComplete, Reply(200)}, {kSvcqComplete, Reply(200, {{"rc", "40"}})}};
    EXPECT_EQ(Run(), (std::pair<u32, u32>{kSvcqWorkerSuccess, 0}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(FirstLine(seen[1].request), "POST /who HTTP/1.1");
    EXPECT_EQ(Body(seen[1].request).rfind("mode=" + Encode6("plain") + "&", 0), 0u);
    EXPECT_EQ(seen[1].receiveSize, 1024u);
    EXPECT_EQ(seen[1].idle, 900u);
    EXPECT_EQ(seen[1].flagWord, 0u) << "the URL equals the image's text";
    EXPECT_EQ(R32(kIdGlobals + kSigOutcomeKind), 2u);
    EXPECT_EQ(R32(kIdGlobals + kSigRecord), 0u) << "released by the worker";
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(SvcqIdentityThreadTest, AnExchangeThatNeverResolvesEndsAfterFourTries) {
    script = {{kSvcqComplete, Reply(200)}};
    for (u32 i = 0; i < 4; i++) script.push_back({kSvcqUnresolved, ""});
    EXPECT_EQ(Run(), (std::pair<u32, u32>{6, ~0u})) << "identity state 9: detail -1";
    EXPECT_EQ(IdentityExchanges(), 4u);
    EXPECT_EQ(sleeps, std::vector<u32>(3, kDelay)) << "three retry delays of one sleep each";
}

TEST_F(SvcqIdentityThreadTest, AProfileRequestIsRetriedWithoutARebuild) {
    // 104 is the base + 4: a new profile, then the same exchange again.
    script = {{kSvcqComplete, Reply(200)},
              {kSvcqComplete, Reply(200, {{"rc", "104"}})},
              {kSvcqComplete, Reply(200, {{"rc", "7"}})}};
    EXPECT_EQ(Run(), (std::pair<u32, u32>{kSvcqWorkerSuccess, 0}));
    EXPECT_EQ(IdentityExchanges(), 2u);
    // The station record's profile rebuilt: a short value and a generator word from the clock.
    u32 x = kA * (((9849u * 24 + 23) * 60 + 5) * 60 + 48) + kC;
    EXPECT_EQ(R16(kStation + 16), ((x >> 16) * 1000) >> 16);
    do x = kA * x + kC;
    while (x == 0 || (x & 0xFFFF) == 0x1234);
    EXPECT_EQ(R16(kStation + 18), x & 0xFFFF);
    EXPECT_EQ(sleeps, std::vector<u32>{kDelay});
}

// A profile request is retried three times; the fourth ends the thread.
TEST_F(SvcqIdentityThreadTest, AProfileRequestOnEveryTryEndsAfterFour) {
    script = {{kSvcqComplete, Reply(200)}};
    for (u32 i = 0; i < 4; i++) script.push_back({kSvcqComplete, Reply(200, {{"rc", "104"}})});
    Spy(SvcqIdentitySetState_routine.address);
    Run();
    EXPECT_EQ(IdentityExchanges(), 4u);
    EXPECT_EQ(sleeps, std::vector<u32>(3, kDelay));
    ExpectCallsTo(SvcqIdentitySetState_routine, {{16}}); // once, at the end
}

TEST_F(SvcqIdentityThreadTest, AFailedIdentityGivesItsOutcomeAsTheDetail) {
    // Result 150 is at or above the base: 18, tried three times.
    script = {{kSvcqComplete, Reply(200)}};
    for (u32 i = 0; i < 3; i++) script.push_back({kSvcqComplete, Reply(200, {{"rc", "150"}})});
    W32(0x022DC05C, 0);
    W32(0x022DC060, 0x7FFFFFFF);
    W32(0x022DC068, 0x7FFFFFFF);
    Spy(SvcqIdentitySetState_routine.address);
    EXPECT_EQ(Run(), (std::pair<u32, u32>{6, 20150u}));
    EXPECT_EQ(IdentityExchanges(), 3u);
    // The reply's state, set once, on the third try: the retries set none.
    ExpectCallsTo(SvcqIdentitySetState_routine, {{18}});
}


TEST_F(SvcqIdentityThreadTest, AStopBeforeTheDelayEndsWithoutAnotherExchange) {
    for (auto [pool, v] : {std::pair{0x022DC05Cu, 0u}, {0x022DC060u, 0x7FFFFFFFu}, {0x022DC068u, 0x7FFFFFFFu}})
        W32(pool, v);
    script = {{kSvcqComplete, Reply(200)}, {kSvcqUnresolved, ""}, {kSvcqUnresolved, ""}};
    Fake(kServerEntry, [this](u32* r) {
        seen.push_back({Text(R32(r[0] + kSqsRequest + kSqbBase)), 0, 0, 0});
        const Exchange e = script.front();
        script.pop_front();
        PutText(R32(r[0] + kSqsReceive + kSqbBase), e.text);
        W32(r[0] + kSqsStatus, e.status);
        // A stop asked during the second identity exchange (the first runs
        // before the thread starts, which clears the flag).
        if (IdentityExchanges() == 2) W32(R32(kIdGlobals + kSigRecord) + kSqiStop, 1);
    });
    EXPECT_EQ(Run(), (std::pair<u32, u32>{6, 0x7A11C0DEu})) << "state 20, the outcome's failure code";
    EXPECT_EQ(IdentityExchanges(), 2u);
    EXPECT_EQ(sleeps, std::vector<u32>{kDelay}) << "only the first failure's delay";
}

TEST_F(SvcqIdentityThreadTest, AFailedRepreparationEndsTheThread) {
    for (auto [pool, v] : {std::pair{0x022DC05Cu, 0u}, {0x022DC060u, 0x7FFFFFFFu}, {0x022DC068u, 0x7FFFFFFFu}})
        W32(pool, v);
    u32 fills = 0;
    // The second preparation finds no console record.
    Fake(SvcqConsoleRecordFill_routine.address, [this, &fills](u32* r) {
        for (u32 i = 0; i < 148; i++) W8(r[0] + i, 0);
        return ++fills == 1 ? 1u : 0u;
    });
    script = {{kSvcqComplete, Reply(200)}, {kSvcqUnresolved, ""}};
    EXPECT_EQ(Run(), (std::pair<u32, u32>{6, 0x7A11C0DEu}));
    EXPECT_EQ(IdentityExchanges(), 1u);
    EXPECT_EQ(sleeps, std::vector<u32>{kDelay});
    EXPECT_EQ(fills, 2u);
}

TEST_F(SvcqWorkerProgramTest, AnIdentityRequestThatCannotStartEndsWithFive) {
    Identity(false);
    W32(kIdGlobals + kSigRecord, 0x02121300); // a record exists already
    PlantDistinct(kIdParams, kSipRelease + 4, 9);
    script = {{kSvcqComplete, Reply(200)}};
    EXPECT_EQ(Run(), (std::pair<u32, u32>{5, static_cast<u32>(-3)}));
    // The request was asked for with empty texts and the worker's memory routines.
    EXPECT_EQ(R16(kIdParams + kSipWide), 0u);
    EXPECT_EQ(R8(kIdParams + kSipNarrow), 0u);
    EXPECT_EQ(R32(kIdParams + kSipAlloc), kAlloc);
    EXPECT_EQ(R32(kIdParams + kSipRelease), kRelease);
}

} // namespace
} // namespace svcq_worker_program_test
