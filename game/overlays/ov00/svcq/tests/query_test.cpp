// The query state over doubled routines of the query session (the service
// client's, not translated here), with the kernel's real thread-record reads
// and the C library's real number conversion; the fetch record, its thread
// body run on the test's own fiber, its notifications and the HTTP gates.
// The fetch thread's creation, wake-up, join and sleep stand in as doubles:
// the tests run its body directly instead of on a scheduled guest thread.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "game/overlays/ov00/svcclient/tests/client_fixture.h"
#include "game/overlays/ov00/svcq/tests/svcq_fixture.h"

namespace svcq_query_test {
namespace {
using namespace svcqlayertest;

constexpr u32 kQueryGlobals = 0x02111800, kFetchGlobals = 0x02111810, kState = 0x02180000, kOutput = 0x02113000,
              kAlloc = 0x02150100, kRelease = 0x02150200, kText = 0x02113200, kTextWord = 0x02113300,
              kCompareText = 0x02113310, kSysRecord = 0x02113320, kCurrentThread = 0x02113400, kNames = 0x02113500,
              kFetch = 0x02190000, kNotify = 0x02150300, kEnd = 0x02150400, kPool6Alloc = 0x02150500,
              kPool6Free = 0x02150600, kThreadEntry = 0x02150700;
constexpr u32 kStateSize = 7200, kAllocArg = 0x61, kReleaseArg = 0x62, kD1 = 0x0911, kD3 = 0x0913, kD4 = 0x1604,
              kD5 = 0x1705, kK1 = 0x10000, kK2 = 0x20000, kWord6 = 0x66;
enum Field { kF1, kF2, kF3, kF4, kF5, kF6, kN1, kV1, kN2, kDefault, kFetchText, kHostText, kFormat };
const char* const kFieldNames[] = {"date", "status", "count", "host",  "body",    "flag", "n1",
                                   "v1",   "n2",     "guest", "fetch", "http://", "%s"};

class SvcqQueryTest : public SvcqLayerFixture {
protected:
    u32 Name(Field n) { return kNames + 0x10 * n; }
    void SetUp() override {
        SvcqLayerFixture::SetUp();
        PlantNumberConversion();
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
        Plant32(kSvcqQueryAllocArgPool, kAllocArg);
        Plant32(kSvcqQueryStateSizePool, kStateSize);
        Plant32(kSvcqQueryReleaseArgPool, kReleaseArg);
        Plant32(kSvcqQueryCreateDetailPool, kD1);
        Plant32(kSvcqQueryStartDetailPool, kD3);
        Plant32(kSvcqReplyDetailPool, kD4);
        Plant32(kSvcqQueryPollDetailPool, kD5);
        Plant32(kSvcqReplyK1Pool, kK1);
        Plant32(kSvcqReplyK2Pool, kK2);
        Plant32(kSvcqReplyErrnoPool, kClibErrorWord);
        Plant32(kSvcqQueryTextWordPool, kTextWord);
        Plant32(kTextWord, Name(kHostText));
        Plant32(kSvcqQueryCompareTextPool, kCompareText);
        PlantString(kCompareText, "http://");
        Plant32(kSvcqQueryConfigWord6Pool, kWord6);
        Plant32(kSvcqQuerySystemRecordPool, kSysRecord);
        Plant32(kSysRecord + 4, kCurrentThread);
        Plant32(kCurrentThread + 112, 20); // the caller's priority
        Plant32(kSvcqQueryBeginAllocPool, kAlloc);
        Plant32(kSvcqQueryBeginReleasePool, kRelease);
        Fake(kAlloc, [this](u32* r) {
            EXPECT_EQ(r[0], kAllocArg);
            EXPECT_EQ(r[1], kStateSize);
            return allocates_ ? kState : 0u;
        });
        Spy(kRelease);
        // The query session (the service client's routines).
        Spy(SvcqSessionClear_routine.address);
        Fake(SvcqSessionBegin_routine.address, [this](u32* r) {
            config_ = Bytes(r[1], 28);
            return fails_[0];
        });
        Fake(SvcqConsoleDataBuild_routine.address, [this](u32*) { return fails_[1] ? 0u : 1u; });
        Fake(SvcqConsoleFieldsAppend_routine.address, [this](u32*) { return fails_[2] ? 0u : 1u; });
        Fake(SvcqRequestField_routine.address, [this](u32* r) {
            fields_.push_back(String(r[1]) + "=" + String(r[2]) + "/" + std::to_string(r[3]));
            return fails_[3 + fields_.size() - 1];
        });
        Fake(SvcqRequestFinish_routine.address, [this](u32*) { return fails_[5]; });
        Fake(SvcqExchangeStart_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kState + 8);
            if (!fails_[6]) Plant32(kState + kSvcqQueryStateThreadId, 7);
        });
        // The reply: fields by name.
        Fake(SvcqReplyParse_routine.address, [this](u32*) { return parses_ ? 1u : 0u; });
        Fake(SvcqReplyLookup_routine.address, [this](u32* r) {
            auto it = reply_.find(String(r[1]));
            if (it == reply_.end()) return 0u;
            PlantString(0x02113800, it->second);
            return 0x02113800u;
        });
        Fake(SvcqReplyDateOffset_routine.address, [this](u32* r) { dates_.push_back(String(r[0])); });
        Fake(SvcqReplyField_routine.address, [this](u32* r) {
            auto it = reply_.find(String(r[1]));
            const std::string v = it == reply_.end() ? "" : it->second.substr(0, r[3]);
            PlantString(r[2], v);
            return static_cast<u32>(v.size());
        });
        Fill(kState, kStateSize, 0xEE);
    }
    void Create() {
        Plant32(kQueryGlobals, 0);
        ASSERT_EQ(Call(SvcqQueryCreate_routine, {kAlloc, kRelease}).r0, 1u);
        fentest::callLog.calls.clear();
    }
    // A finished query thread with the given state word.
    void Finished(u32 word) {
        Plant32(kState + kSvcqQueryStateThreadId, 7);
        Plant32(kState + kSvcqQueryStateThread + 100, 2);
        Plant32(kState + kSvcqQueryStateWord, word);
        Plant32(kState + kSvcqQueryStateOutput, kOutput);
    }
    bool allocates_ = true, parses_ = true;
    u32 fails_[7] = {};
    std::vector<u8> config_;
    std::vector<std::string> fields_, dates_;
    std::map<std::string, std::string> reply_ = {
        {"status", "200"}, {"count", "99"}, {"host", "example.net"}, {"body", "payload"}, {"flag", "Y"}};
};

TEST_F(SvcqQueryTest, OneStateAtATime) {
    Create();
    EXPECT_EQ(Peek32(kQueryGlobals), kState);
    EXPECT_EQ(Peek32(kState + kSvcqQueryStateAlloc), kAlloc);
    EXPECT_EQ(Peek32(kState + kSvcqQueryStateRelease), kRelease);
    EXPECT_EQ(Bytes(kState + 8, kStateSize - 8), std::vector<u8>(kStateSize - 8, 0));
    EXPECT_EQ(Call(SvcqQueryCreate_routine, {kAlloc, kRelease}).r0, 0u);
    EXPECT_EQ(Peek32(kErrorRecord), 9u);
    EXPECT_EQ(Peek32(kErrorRecord + 4), kD1);
    EXPECT_EQ(Call(SvcqQueryPoll_routine, {}).r0, 1u) << "no thread yet";

    Call(SvcqQueryRelease_routine, {});
    auto clears = CallsTo(SvcqSessionClear_routine.address);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].r0, kState + 8);
    auto releases = CallsTo(kRelease);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ((std::vector<u32>{releases[0].r0, releases[0].r1, releases[0].r2}),
              (std::vector<u32>{kReleaseArg, kState, 0}));
    EXPECT_EQ(Peek32(kQueryGlobals), 0u);
    EXPECT_EQ(Call(SvcqQueryPoll_routine, {}).r0, 0u);
    Call(SvcqQueryRelease_routine, {});
    EXPECT_EQ(CallsTo(kRelease).size(), 1u);

    SetError(0, 0);
    allocates_ = false;
    EXPECT_EQ(Call(SvcqQueryCreate_routine, {kAlloc, kRelease}).r0, 0u);
    EXPECT_EQ(Peek32(kErrorRecord), 9u);
    EXPECT_EQ(Peek32(kQueryGlobals), 0u);
}

TEST_F(SvcqQueryTest, StartBuildsTheRequestAndTheThread) {
    Create();
    PlantString(kText, "login");
    Fill(kOutput, kSvcqQueryOutputBytes, 0xEE);
    EXPECT_EQ(Call(SvcqQueryStart_routine, {kText, kOutput}).r0, 1u);
    EXPECT_EQ(Bytes(kOutput, kSvcqQueryOutputBytes), std::vector<u8>(kSvcqQueryOutputBytes, 0));
    EXPECT_EQ(Peek32(kState + kSvcqQueryStateOutput), kOutput);
    auto word = [this](u32 i) {
        return config_[4 * i] | config_[4 * i + 1] << 8 | config_[4 * i + 2] << 16 |
               static_cast<u32>(config_[4 * i + 3]) << 24;
    };
    ASSERT_EQ(config_.size(), 28u);
    EXPECT_EQ((std::vector<u32>{word(0), word(1), word(2), word(3), word(4), word(5), word(6)}),
              (std::vector<u32>{Name(kHostText), 0, 4096, kAlloc, kRelease, 0, kWord6}))
        << "the text equals the compared one: flag 0";
    EXPECT_EQ(fields_, (std::vector<std::string>{"n1=v1/6", "n2=login/4"}));
    auto starts = CallsTo(SvcqExchangeStart_routine.address);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].r1, 19u) << "one below the caller's priority";
    EXPECT_TRUE(CallsTo(SvcqSessionClear_routine.address).empty());
    EXPECT_EQ(Call(SvcqQueryPoll_routine, {}).r0, 2u) << "the thread runs";
}

TEST_F(SvcqQueryTest, StartFailuresRecordErrorNine) {
    for (u32 step = 0; step < 8; step++) {
        SCOPED_TRACE(step);
        SetError(0, 0);
        Create();
        fields_.clear();
        for (u32& v : fails_) v = 0;
        if (step < 7) {
            fails_[step] = 1;
        } else {
            Plant32(kState + kSvcqQueryStateThreadId, 3); // a thread that has not ended
            Plant32(kState + kSvcqQueryStateThread + 100, 1);
        }
        PlantString(kText, "login");
        EXPECT_EQ(Call(SvcqQueryStart_routine, {kText, kOutput}).r0, 0u);
        EXPECT_EQ(Peek32(kErrorRecord), 9u);
        EXPECT_EQ(Peek32(kErrorRecord + 4), kD3);
        const bool cleared = step >= 1 && step <= 6;
        EXPECT_EQ(CallsTo(SvcqSessionClear_routine.address).size(), cleared ? 1u : 0u);
    }
    // Another text than the compared one sets the configuration's flag.
    SetError(0, 0);
    Create();
    for (u32& v : fails_) v = 0;
    Plant32(kTextWord, Name(kF1));
    Call(SvcqQueryStart_routine, {kText, kOutput});
    EXPECT_EQ(config_[20], 1u);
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
        parses_ = c.accepted;
        EXPECT_EQ(Call(SvcqQueryPoll_routine, {}).r0, c.result);
        EXPECT_EQ(Peek32(kErrorRecord), c.code);
        EXPECT_EQ(Peek32(kErrorRecord + 4), c.detail);
        EXPECT_EQ(CallsTo(SvcqSessionClear_routine.address).size(), 1u);
        EXPECT_EQ(Peek32(kQueryGlobals), kState) << "the poll keeps the state";
        fentest::callLog.calls.clear();
        EXPECT_EQ(Call(SvcqQueryPollRelease_routine, {}).r0, c.result);
        EXPECT_EQ(Peek32(kQueryGlobals), 0u) << "a finished query is released";
    }
    Create();
    Plant32(kState + kSvcqQueryStateThreadId, 7);
    Plant32(kState + kSvcqQueryStateThread + 100, 1);
    EXPECT_EQ(Call(SvcqQueryPollRelease_routine, {}).r0, 2u);
    EXPECT_EQ(Peek32(kQueryGlobals), kState);
}

TEST_F(SvcqQueryTest, ReplyCheckByItsFields) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> changes;
        u32 result, detail;
    } cases[] = {
        {"accepted", {}, 1, 0},
        {"status 404", {{"status", "404"}}, 0, kK1 - 404},
        {"count 100", {{"count", "100"}}, 0, kK2 - 100},
        {"count 12345: read as 1234", {{"count", "12345"}}, 0, kK2 - 1234},
        {"status missing", {{"status", ""}}, 0, kD4},
        {"count missing", {{"count", ""}}, 0, kD4},
        {"status out of range", {{"status", "99999999999"}}, 0, kD4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetError(0, 0);
        Plant32(kClibErrorWord, 0);
        Create();
        Finished(8);
        Fill(kOutput, kSvcqQueryOutputBytes, 0);
        auto saved = reply_;
        for (auto& [k, v] : c.changes) {
            if (v.empty()) {
                reply_.erase(k);
            } else {
                reply_[k] = v;
            }
        }
        EXPECT_EQ(Call(SvcqQueryReplyCheck_routine, {}).r0, c.result);
        EXPECT_EQ(Peek32(kErrorRecord), c.result ? 0u : 16u);
        EXPECT_EQ(Peek32(kErrorRecord + 4), c.detail);
        if (c.result) {
            EXPECT_EQ(String(kOutput + 4), "example.net");
            EXPECT_EQ(String(kOutput + 69), "payload");
            EXPECT_EQ(Peek32(kOutput), 1u);
        }
        reply_ = saved;
    }
    EXPECT_TRUE(CallsTo(SvcqReplyDateOffset_routine.address).empty()) << "no date field";

    struct Flag {
        const char* value;
        u32 flag;
    } flags[] = {{"Y", 1}, {"N", 0}, {"y", 0}, {"Yes", 1}};
    Plant32(kClibErrorWord, 0);
    for (const Flag& fl : flags) {
        reply_["flag"] = fl.value;
        reply_["date"] = "Sat, 19 Dec 2026";
        reply_["host"] = std::string(70, 'h');
        Create();
        Finished(8);
        EXPECT_EQ(Call(SvcqQueryReplyCheck_routine, {}).r0, 1u);
        EXPECT_EQ(Peek32(kOutput), fl.flag) << fl.value;
        EXPECT_EQ(String(kOutput + 4, 100), std::string(64, 'h')) << "bound 64";
        ASSERT_FALSE(dates_.empty());
        EXPECT_EQ(dates_.back(), "Sat, 19 Dec 2026");
    }
    parses_ = false;
    Create();
    Finished(8);
    EXPECT_EQ(Call(SvcqQueryReplyCheck_routine, {}).r0, 0u);
    EXPECT_EQ(Peek32(kErrorRecord + 4), kD4);
}

TEST_F(SvcqQueryTest, BeginUsesTheDefaultTextAndReleasesOnFailure) {
    PlantString(kText, "");
    EXPECT_EQ(Call(SvcqQueryBegin_routine, {kText, kOutput}).r0, 1u);
    EXPECT_EQ(fields_.back(), "n2=guest/4");
    EXPECT_EQ(Peek32(kQueryGlobals), kState);

    fields_.clear();
    Plant32(kQueryGlobals, 0);
    fails_[5] = 1;
    PlantString(kText, "me");
    EXPECT_EQ(Call(SvcqQueryBegin_routine, {kText, kOutput}).r0, 0u);
    EXPECT_EQ(fields_.back(), "n2=me/4");
    EXPECT_EQ(Peek32(kQueryGlobals), 0u) << "released";
    Plant32(kQueryGlobals, kState);
    EXPECT_EQ(Call(SvcqQueryBegin_routine, {kText, kOutput}).r0, 0u) << "a state exists";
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
        Spy(SysThreadCreate_routine.address);
        Spy(SysThreadWakeupDirect_routine.address);
        Spy(SysThreadJoin_routine.address);
        Spy(kNotify);
        Fake(kEnd, [this](u32*) { EXPECT_EQ(Peek32(kFetchGlobals), 0u) << "the record is gone first"; });
        for (u32 k = 0; k < 5; k++) Plant32(kSvcqFetchKind1DetailPool + 4 * k, 0x0E00 + k);
        Plant32(kSvcqFetchHttpWordPool, 0x77);
        Plant32(kSvcqFetchHttpAllocPool, 0x02150800);
        Plant32(kSvcqFetchHttpReleasePool, 0x02150900);
        Plant32(kSvcqFetchStopWordPool, 0x5709);
        PlantFormatter([this](u32* r) {
            EXPECT_EQ(r[1], kSvcqFetchAddressBytes);
            const std::string s = "http://" + String(Peek32(r[3]));
            PlantString(r[0], s);
            return static_cast<u32>(s.size());
        });
        // The encoder's table: 'A'..'Z', 'a'..'z', '0'..'9', '.', '-'.
        PlantString(kEncodeAlphabet, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-");
        Plant32(kEncodeAlphabetWord, kEncodeAlphabet);
        Plant32(kSvcqEncodeAlphabetPool, kEncodeAlphabetWord);
        PlantHttpClient();
        Spy(HttpLibStopSet_routine.address);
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
        Plant32(kHttpLibGlobalsPoolStart, kHttpGlobals);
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
        return {String(Peek32(kHttpGlobals + kHttpLibGlobalsAddressCopy)),
                String(Peek32(kHttpGlobals + kHttpLibGlobalsEncodedCopy)), String(kCodedA), String(kCodedB)};
    }
    void PlantFetch() {
        Fill(kFetch, kSvcqFetchBytes, 0);
        Plant32(kFetchGlobals, kFetch);
        Plant32(kFetch + kSvcqFetchNotifyRoutine, kNotify);
        PlantString(kFetch + kSvcqFetchOutput + 4, "example.net");
        PlantString(kFetch + kSvcqFetchOutput + 69, "payload");
    }
    // The thread's body on the test's fiber, with the query finished as given.
    void RunThread(u32 word) {
        Create();
        Finished(word);
        Plant32(kState + kSvcqQueryStateOutput, kFetch + kSvcqFetchOutput);
        // Stale bytes on the stack, where the thread keeps its encoded text.
        Fill(kStackTop - 0x1000, 0x1000, 'Q');
        fentest::callLog.calls.clear();
        Call(SvcqFetchThread_routine, {0});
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
    } cases[] = {{0, 5, 0, 0},           {1, 5, 9, 0x0E00}, {2, 5, 9, 0x0E00}, {3, 5, 15, 0x0E01}, {4, 5, 14, 0x0E02},
                 {5, 5, 14, 0x0E03 - 5}, {6, 5, 0, 0},      {7, 5, 9, 0x0E00}, {8, 5, 9, 0x0E04},  {9, 5, 9, 0x0E00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SetError(0, 0);
        fentest::callLog.calls.clear();
        Call(SvcqFetchNotify_routine, {0x31, c.kind, c.value});
        EXPECT_EQ(Peek32(kErrorRecord), c.code);
        EXPECT_EQ(Peek32(kErrorRecord + 4), c.detail);
        auto calls = CallsTo(kNotify);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r2}),
                  (std::vector<u32>{0x31, c.kind, c.value}));
    }
}

TEST_F(SvcqFetchTest, StartSetsUpTheRecordQueryAndThread) {
    Fill(kFetch, kSvcqFetchBytes, 0xEE);
    PlantString(kText, std::string(40, 'a'));
    PlantString(kText + 0x40, "b");
    EXPECT_EQ(Call(SvcqFetchStart_routine, {kNotify, kText, kText + 0x40}).r0, 1u);
    EXPECT_EQ(Peek32(kFetchGlobals), kFetch);
    EXPECT_EQ(Peek32(kFetch + kSvcqFetchNotifyRoutine), kNotify);
    EXPECT_EQ(String(kFetch + kSvcqFetchTextA, 40), std::string(31, 'a'));
    EXPECT_EQ(String(kFetch + kSvcqFetchTextB), "b");
    EXPECT_EQ(Peek32(kFetch + kSvcqFetchHttpStarted), 0u);
    EXPECT_EQ(fields_.back(), "n2=fetch/4");
    EXPECT_EQ(Peek32(kState + kSvcqQueryStateOutput), kFetch + kSvcqFetchOutput);
    auto creates = CallsTo(SysThreadCreate_routine.address);
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ((std::vector<u32>{creates[0].r0, creates[0].r1, creates[0].r2, creates[0].r3, creates[0].stack[0],
                                creates[0].stack[1]}),
              (std::vector<u32>{kFetch + 2496, kThreadEntry, 0, kFetch + 2496, 2048, 16}));
    auto wakes = CallsTo(SysThreadWakeupDirect_routine.address);
    ASSERT_EQ(wakes.size(), 1u);
    EXPECT_EQ(wakes[0].r0, kFetch + 2496);
}

TEST_F(SvcqFetchTest, StartRefusals) {
    SetError(4, 0);
    EXPECT_EQ(Call(SvcqFetchStart_routine, {kNotify, kText, kText}).r0, 0u);
    EXPECT_TRUE(CallsTo(kPool6Alloc).empty()) << "nothing allocated while an error is pending";

    SetError(0, 0);
    fetchAllocates_ = false;
    EXPECT_EQ(Call(SvcqFetchStart_routine, {kNotify, kText, kText}).r0, 0u);
    EXPECT_EQ(Peek32(kFetchGlobals), 0u);
    EXPECT_TRUE(CallsTo(SvcqSessionBegin_routine.address).empty());

    fetchAllocates_ = true;
    Plant32(kQueryGlobals, kState); // a query already exists
    EXPECT_EQ(Call(SvcqFetchStart_routine, {kNotify, kText, kText}).r0, 0u);
    EXPECT_EQ(CallsTo(kPool6Free).size(), 1u);
    EXPECT_EQ(Peek32(kFetchGlobals), 0u);
    EXPECT_TRUE(CallsTo(SysThreadCreate_routine.address).empty());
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
    EXPECT_EQ(Peek32(kHttpGlobals + kHttpLibGlobalsAlloc), 0x02150800u);
    EXPECT_EQ(Peek32(kHttpGlobals + kHttpLibGlobalsRelease), 0x02150900u);
    EXPECT_EQ(Peek32(kHttpGlobals + kHttpLibGlobalsWord24), 0x77u);
    EXPECT_EQ(Peek32(kHttpGlobals + kHttpLibGlobalsStarted), 1u);
    EXPECT_EQ(String(kStationText, 16), "MTEyMjMzNDQ1NTY2") << "the console's hardware address in hexadecimal";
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
        {"a longer payload is cut to 300", 8, 1, "h", std::string(301, 'p'), {0}, 0},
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
        RunThread(c.word);
        EXPECT_EQ(Notified(), c.kinds);
        EXPECT_EQ(Peek32(kErrorRecord), c.code);
        EXPECT_EQ(Peek32(kFetch + kSvcqFetchHttpStarted), c.kinds == std::vector<u32>{0} ? 1u : 0u);
        EXPECT_LE(String(kFetch + kSvcqFetchOutput + kSvcqQueryOutputF5).size(), 300u);
    }
    // A failed query keeps its detail under code 14 and tells the caller directly.
    SetError(0, 0);
    PlantFetch();
    RunThread(3);
    EXPECT_EQ(Peek32(kErrorRecord), 14u);
    EXPECT_EQ(Peek32(kErrorRecord + 4), kD5);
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
    EXPECT_EQ(Call(SvcqFetchStop_routine, {kEnd}).r0, 0u) << "no fetch";
    PlantFetch();
    Plant32(kFetch + kSvcqFetchHttpStarted, 1);
    EXPECT_EQ(Call(SvcqFetchStop_routine, {kEnd}).r0, 1u);
    EXPECT_EQ(Peek32(kFetch + kSvcqFetchEndRoutine), kEnd);
    auto stops = CallsTo(HttpLibStopSet_routine.address);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].r0, 0x5709u);
    EXPECT_EQ(Peek32(kFetchGlobals), kFetch) << "the client ends the fetch later";

    fentest::callLog.calls.clear();
    Plant32(kFetch + kSvcqFetchHttpStarted, 0);
    EXPECT_EQ(Call(SvcqFetchStop_routine, {kEnd}).r0, 1u);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{SysThreadJoin_routine.address, kPool6Free, kEnd}));
    EXPECT_EQ(CallsTo(SysThreadJoin_routine.address)[0].r0, kFetch + 2496);
    EXPECT_EQ(Peek32(kFetchGlobals), 0u);

    PlantFetch();
    fentest::callLog.calls.clear();
    EXPECT_EQ(Call(SvcqFetchStop_routine, {0}).r0, 1u);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{SysThreadJoin_routine.address, kPool6Free})) << "no end routine";
}

TEST_F(SvcqFetchTest, GatesPassOnOnlyWithoutAPendingError) {
    Returns(HttpParamsSet_routine.address, 0x11);
    Returns(HttpQueryA_routine.address, 0x12);
    Returns(HttpQueryB_routine.address, 0x13);
    Returns(HttpQueryC_routine.address, 0x14);
    Returns(HttpQueryCancel_routine.address, 0x15);
    constexpr u32 kArray = 0x02114000;
    struct Case {
        const fen::Routine* gate;
        u32 target;
        std::vector<u32> args, passed;
        u32 result;
    } cases[] = {
        {&SvcqHttpParamsSet_routine, HttpParamsSet_routine.address, {1, 2, 3}, {1, 2, 3}, 0x11},
        {&SvcqHttpQueryA_routine, HttpQueryA_routine.address, {4}, {4}, 0x12},
        {&SvcqHttpQueryB_routine, HttpQueryB_routine.address, {kArray, 9, 2}, {kArray, 9, 2}, 0x13},
        {&SvcqHttpQueryC_routine, HttpQueryC_routine.address, {5, 6, 7, 8}, {5, 6, 7, 0}, 0x14},
        {&SvcqHttpCancel_routine, HttpQueryCancel_routine.address, {}, {}, 0x15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        for (u32 error : {3u, 0u}) {
            SetError(error, 0);
            fentest::callLog.calls.clear();
            Fill(kArray, 2 * 176 + 4, 0xEE);
            std::vector<u32> args = c.args;
            args.resize(4, 0);
            EXPECT_EQ(CallAt(c.gate->address, {args[0], args[1], args[2], args[3]}).r0, error ? 0u : c.result);
            auto calls = CallsTo(c.target);
            ASSERT_EQ(calls.size(), error ? 0u : 1u);
            if (error) continue;
            std::vector<u32> got{calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3};
            got.resize(c.passed.size());
            EXPECT_EQ(got, c.passed);
            if (c.gate == &SvcqHttpQueryB_routine) {
                EXPECT_EQ(Bytes(kArray, 352), std::vector<u8>(352, 0));
                EXPECT_EQ(Peek8(kArray + 352), 0xEEu);
            }
        }
    }
}

} // namespace
} // namespace svcq_query_test
