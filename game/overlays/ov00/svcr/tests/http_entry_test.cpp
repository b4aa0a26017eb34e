// The HTTP client's entry routines over planted literal words. The rest of the
// client is not translated: its routines are doubles that follow their own
// contracts (a host base64 and decimal text, a request record the create
// double hands out), with an allocator whose n-th block can be refused.
#include <gtest/gtest.h>

#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/game_test.h"

namespace http_entry_test {
namespace {
using namespace ov00;

std::string Base64(const std::vector<u8>& in) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        u32 v = in[i] << 16 | (i + 1 < in.size() ? in[i + 1] << 8 : 0) | (i + 2 < in.size() ? in[i + 2] : 0);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += i + 1 < in.size() ? kAlphabet[v >> 6 & 63] : '=';
        out += i + 2 < in.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

class HttpEntryTest : public fentest::GameTest {
protected:
    static constexpr u32 kGlobals = 0x02180000, kAllocRoutine = 0x02190000, kReleaseRoutine = 0x02190100,
                         kStopRoutine = 0x02190200, kHeap = 0x021A0000, kTexts = 0x02170000, kBufA = 0x02171000,
                         kBufB = 0x02171100, kErrorWord = 0x02172000, kRequest = 0x02173000, kHeaders = 0x02173800,
                         kCurrent = 0x02174000, kData = 0x02175000;
    u32 heapNext_ = kHeap;
    int allocCall_ = 0, refuseAlloc_ = -1; // the 1-based allocation to refuse
    std::vector<u32> released_;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        Rig();
    }
    // The planted words and the default doubles, with no calls seen yet.
    void Rig() {
        fentest::callLog.calls.clear();
        heapNext_ = kHeap;
        allocCall_ = 0;
        refuseAlloc_ = -1;
        released_.clear();
        for (u32 pool : {kHttpGlobalPool, kHttpGlobalStopSetPool}) Plant32(pool, kGlobals);
        Plant32(kGlobals + kHglobAllocHook, kAllocRoutine);
        Plant32(kGlobals + kHglobFreeHook, kReleaseRoutine);
        Plant32(kHttpQueryBAllocPool, kGlobals + kHglobAllocHook);
        Plant32(kHttpQueryCAllocPool, kGlobals + kHglobAllocHook);
        Plant32(kHttpQueryCReleasePool, kGlobals + kHglobFreeHook);
        Plant32(kHttpQueryBErrorPool, kErrorWord);
        Plant32(kHttpQueryCErrorPool, kErrorWord);
        const u32 pools[] = {kHttpQueryAAddressPool,   kHttpQueryABufferPool,    kHttpQueryBAddressPool,
                             kHttpQueryBValueNamePool, kHttpQueryBCountNamePool, kHttpQueryCAddressPool,
                             kHttpQueryCNamePool};
        for (u32 i = 0; i < std::size(pools); i++) Plant32(pools[i], kTexts + 0x100 * i);
        Plant32(kErrorWord, 0xEEEE);

        Fake(kAllocRoutine, [this](u32* r) {
            EXPECT_EQ(r[1], 4u) << "alignment";
            if (++allocCall_ == refuseAlloc_) return 0u;
            const u32 block = heapNext_;
            heapNext_ += (r[0] + 15) & ~15u;
            return block;
        });
        Fake(kReleaseRoutine, [this](u32* r) { released_.push_back(r[0]); });
        Fake(HttpBase64Length_routine.address, [](u32* r) { return (r[0] + 2) / 3 * 4; });
        Fake(HttpBase64Encode_routine.address, [this](u32* r) {
            const std::string text = Base64(Bytes(r[1], r[2]));
            PlantBytes(r[0], std::vector<u8>(text.begin(), text.end()));
            return static_cast<u32>(text.size());
        });
        Fake(HttpForward_routine.address, [this](u32* r) {
            const std::string text = std::to_string(r[1]);
            PlantString(r[0], text);
            return static_cast<u32>(text.size());
        });
        Fake(HttpRequestCreate_routine.address, [this](u32* r) {
            Plant32(r[0], kRequest);
            Plant32(r[1], kHeaders);
            return 1u;
        });
        Returns(HttpRequestAddFormField_routine.address, 1);
        Returns(HttpRequestSubmit_routine.address, 1);
        Spy(HttpRequestRelease_routine.address);
        Fill(kRequest, 64, 0);
    }
    // The text a header double was given.
    std::string HeaderValue(int i) { return String(CallsTo(HttpRequestAddFormField_routine.address)[i].r2); }
};

// ---- start and stop ----

TEST_F(HttpEntryTest, StartSetsTheClientUpAndEncodesTheTwoTexts) {
    Fill(kGlobals, 52, 0xAB);
    Plant32(kGlobals + kHglobAllocHook, 0); // set from the arguments
    Plant32(kHttpLibStartStationIdPool, 0x1111);
    Plant32(kHttpLibStartFormatPool, 0x2222);
    Plant32(kHttpLibStartTextABufferPool, kBufA);
    Plant32(kHttpLibStartTextBBufferPool, kBufB);
    Plant32(kHttpLibStartLinkInfoPool, 0x3333);
    Fill(kBufA, 64, 0xCC);
    Fill(kBufB, 64, 0xCC);
    PlantString(kData, "host.example:80");
    PlantString(kData + 0x40, "ENCODED");
    PlantString(kData + 0x80, "ABCDxyz");
    PlantString(kData + 0xC0, "0123456789abcdefGHIJ");
    Fake(HttpStrDup_routine.address, [this](u32* r) {
        const std::string s = String(r[0]);
        const u32 block = heapNext_;
        heapNext_ += 0x40;
        PlantString(block, s);
        return block;
    });
    for (u32 a : {HttpLibSetStationId_routine.address, HttpLibFormatText_routine.address}) Spy(a);
    Returns(HttpLibMutexInitA_routine.address, 1);
    Returns(HttpLibMutexInitB_routine.address, 1);
    Returns(HttpLibStartWorkers_routine.address, 1);
    Returns(HttpLibLinkInfo_routine.address, 0x4444);

    EXPECT_EQ(Call(HttpLibStart_routine, {kAllocRoutine, kReleaseRoutine, kData, kData + 0x40},
                   {kData + 0x80, kData + 0xC0, 0x5555})
                  .r0,
              1u);
    const std::pair<u32, u32> words[] = {{kHglobStopRoutine, 0xABABABAB},
                                         {kHglobLinkTextBuilt, 0x4444},
                                         {kHglobAllocHook, kAllocRoutine},
                                         {kHglobStarted, 1},
                                         {kHglobRequestCallback, 0x5555},
                                         {kHglobSessionError, 0},
                                         {kHglobFreeHook, kReleaseRoutine},
                                         {kHglobCurrentRequest, 0xFFFFFFFF},
                                         {kHglobCodedTexts, 0},
                                         {kHglobCodedTexts + 4, 0},
                                         {kHglobCodedTexts + 8, 0}};
    for (auto [offset, value] : words) EXPECT_EQ(Peek32(kGlobals + offset), value) << "+" << offset;
    EXPECT_EQ(String(Peek32(kGlobals + kHglobServerUrl)), "host.example:80");
    EXPECT_EQ(String(Peek32(kGlobals + kHglobValueText)), "ENCODED");
    EXPECT_EQ(String(kBufA), Base64({'A', 'B', 'C', 'D'})) << "first 4 bytes, terminated";
    EXPECT_EQ(String(kBufB), Base64(Bytes(kData + 0xC0, 16))) << "first 16 bytes, terminated";
    EXPECT_EQ(CallsTo(HttpLibSetStationId_routine.address).at(0).r0, 0x1111u);
    EXPECT_EQ(CallsTo(HttpLibFormatText_routine.address).at(0).r0, 0x2222u);
    EXPECT_EQ(CallsTo(HttpLibLinkInfo_routine.address).at(0).r0, 0x3333u);
    auto workers = CallsTo(HttpLibStartWorkers_routine.address).at(0);
    EXPECT_EQ((std::vector<u32>{workers.r0, workers.r1, workers.r2}),
              (std::vector<u32>{kAllocRoutine, kReleaseRoutine, 10}));
    EXPECT_TRUE(released_.empty());
}

TEST_F(HttpEntryTest, StartFailureReleasesTheCopiesMadeAndKeepsItsCode) {
    struct Case {
        const char* name;
        int refuseCopy; // 1-based copy that fails, 0 none
        u32 mutexA, mutexB, workers, code;
        int releases;
    } cases[] = {
        {"address copy", 1, 1, 1, 1, 1, 0}, {"encoded copy", 2, 1, 1, 1, 1, 1}, {"first mutex", 0, 0, 1, 1, 8, 2},
        {"second mutex", 0, 1, 0, 1, 8, 2}, {"workers", 0, 1, 1, 0, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig();
        int copies = 0;
        Fake(HttpStrDup_routine.address, [&](u32*) { return ++copies == c.refuseCopy ? 0u : kHeap + 0x40 * copies; });
        for (u32 a : {HttpLibSetStationId_routine.address, HttpLibFormatText_routine.address,
                      HttpLibLinkInfo_routine.address})
            Spy(a);
        Returns(HttpLibMutexInitA_routine.address, c.mutexA);
        Returns(HttpLibMutexInitB_routine.address, c.mutexB);
        Returns(HttpLibStartWorkers_routine.address, c.workers);
        Plant32(kHttpLibStartTextABufferPool, kBufA);
        Plant32(kHttpLibStartTextBBufferPool, kBufB);
        EXPECT_EQ(Call(HttpLibStart_routine, {kAllocRoutine, kReleaseRoutine, kData, kData}, {kData, kData, 0}).r0,
                  0u);
        EXPECT_EQ(Peek32(kGlobals + kHglobSessionError), c.code);
        EXPECT_EQ(Peek32(kGlobals + kHglobStarted), 0u);
        EXPECT_EQ(released_.size(), static_cast<size_t>(c.releases));
        if (c.releases == 1) {
            EXPECT_EQ(released_[0], kHeap + 0x40) << "the address copy";
        } else if (c.releases == 2) {
            std::sort(released_.begin(), released_.end());
            EXPECT_EQ(released_, (std::vector<u32>{kHeap + 0x40, kHeap + 0x80}));
        }
        EXPECT_EQ(CallsTo(HttpLibLinkInfo_routine.address).size(), 0u);
        if (c.refuseCopy == 0 && c.mutexA == 0) {
            EXPECT_EQ(CallsTo(HttpLibMutexInitB_routine.address).size(), 0u);
        }
    }
}

TEST_F(HttpEntryTest, StopSetKeepsTheWordAndContinuesIntoTheStopRoutine) {
    Plant32(kGlobals + kHglobStarted, 1);
    Plant32(kHttpLibStopRoutinePool, kStopRoutine);
    Plant32(kHttpLibStopArgPool, 0x777);
    Fake(kStopRoutine, [](u32*) { return 0x99u; });
    EXPECT_EQ(Call(HttpLibStopSet_routine, {0x1234}).r0, 0x99u);
    EXPECT_EQ(Peek32(kGlobals + kHglobStopRoutine), 0x1234u);
    EXPECT_EQ(Peek32(kGlobals + kHglobStarted), 0u);
    auto calls = CallsTo(kStopRoutine);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].r0, 0x777u);
    EXPECT_EQ(calls[0].lr, 0x01FFFF40u) << "the caller's return";
}

// ---- parameters ----

TEST_F(HttpEntryTest, ParamsSetStopsAtTheFirstTextThatFails) {
    const std::pair<int, u32> cases[] = {{-1, 1}, {0, 0}, {1, 0}, {2, 0}}; // failing index, result
    for (auto [failing, result] : cases) {
        SCOPED_TRACE(failing);
        fentest::callLog.calls.clear();
        for (u32 a :
             {HttpLockEnter_routine.address, HttpLockLeave_routine.address, HttpHandleTableSweep_routine.address})
            Spy(a);
        Fake(HttpLibSetCodedText_routine.address,
             [failing](u32* r) { return static_cast<int>(r[0]) == failing ? 0u : 1u; });
        EXPECT_EQ(Call(HttpParamsSet_routine, {0x100, 0x200, 0x300}).r0, result);
        auto sets = CallsTo(HttpLibSetCodedText_routine.address);
        const size_t tried = failing < 0 ? 3 : failing + 1;
        ASSERT_EQ(sets.size(), tried);
        for (size_t i = 0; i < tried; i++) {
            EXPECT_EQ(sets[i].r0, i);
            EXPECT_EQ(sets[i].r1, 0x100 * (i + 1));
        }
        EXPECT_EQ(CallsTo(HttpHandleTableSweep_routine.address).size(), failing < 0 ? 1u : 2u);
        auto order = CallOrder();
        EXPECT_EQ(order.front(), HttpLockEnter_routine.address);
        EXPECT_EQ(order.back(), HttpLockLeave_routine.address);
    }
}

// ---- requests ----

TEST_F(HttpEntryTest, QueryAMarksKindOneWithTheValue) {
    EXPECT_EQ(Call(HttpQueryA_routine, {0xCAFE}).r0, 1u);
    auto create = CallsTo(HttpRequestCreate_routine.address).at(0);
    EXPECT_EQ((std::vector<u32>{create.r2, create.r3, create.stack[0], create.stack[1]}),
              (std::vector<u32>{kTexts, kTexts + 0x100, 128, 0}));
    EXPECT_EQ(Peek32(kRequest + kHrhKind), 1u);
    EXPECT_EQ(Peek32(kRequest + kHrhKindWordA), 0xCAFEu);
    auto submit = CallsTo(HttpRequestSubmit_routine.address).at(0);
    EXPECT_EQ((std::pair{submit.r0, submit.r1}), (std::pair{kRequest, kHeaders}));

    Returns(HttpRequestSubmit_routine.address, 5);
    EXPECT_EQ(Call(HttpQueryA_routine, {1}).r0, 1u) << "any nonzero submit";
    Returns(HttpRequestSubmit_routine.address, 0);
    EXPECT_EQ(Call(HttpQueryA_routine, {1}).r0, 0u);
    fentest::callLog.calls.clear();
    Returns(HttpRequestCreate_routine.address, 0);
    Spy(HttpRequestSubmit_routine.address);
    EXPECT_EQ(Call(HttpQueryA_routine, {1}).r0, 0u);
    EXPECT_EQ(CallsTo(HttpRequestSubmit_routine.address).size(), 0u);
}

TEST_F(HttpEntryTest, QueryBSizesTheReplyByTheCount) {
    const std::pair<u32, u32> cases[] = {{0, 128}, {1, 256}, {3, 768}, {0xFFFFFFFF, 128}, {0x00800000, 128}};
    for (auto [count, size] : cases) {
        SCOPED_TRACE(count);
        heapNext_ = kHeap;
        EXPECT_EQ(Call(HttpQueryB_routine, {0x02176000, 4711, count}).r0, 1u);
        auto create = CallsTo(HttpRequestCreate_routine.address).back();
        EXPECT_EQ(create.r2, kTexts + 0x200) << "address text";
        EXPECT_EQ(create.r3, kHeap) << "the reply buffer";
        EXPECT_EQ(create.stack[0], size);
        EXPECT_EQ(create.stack[1], 0u);
        EXPECT_EQ(Peek32(kRequest + kHrhKindWordB), count);
    }
}

TEST_F(HttpEntryTest, QueryBCarriesValueAndCountAsBase64Headers) {
    EXPECT_EQ(Call(HttpQueryB_routine, {0x02176000, 4711, 3}).r0, 1u);
    auto headers = CallsTo(HttpRequestAddFormField_routine.address);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ((std::pair{headers[0].r0, headers[0].r1}), (std::pair{kHeaders, kTexts + 0x300}));
    EXPECT_EQ((std::pair{headers[1].r0, headers[1].r1}), (std::pair{kHeaders, kTexts + 0x400}));
    EXPECT_EQ(HeaderValue(0), Base64({'4', '7', '1', '1'}));
    EXPECT_EQ(HeaderValue(1), Base64({'3'}));
    const std::pair<u32, u32> words[] = {
        {kHrhKind, 2},           {kHrhKindWordA, 0x02176000},     {kHrhKindWordB, 3},
        {kHrhBodyBuffer, kHeap}, {kHrhCodedTextA, headers[0].r2}, {kHrhCodedTextB, headers[1].r2}};
    for (auto [offset, value] : words) EXPECT_EQ(Peek32(kRequest + offset), value) << "+" << offset;
    EXPECT_TRUE(released_.empty()) << "the buffers stay with the request";
    EXPECT_EQ(Peek32(kErrorWord), 0xEEEEu);
}

TEST_F(HttpEntryTest, QueryBFailuresReleaseWhatWasAllocatedNewestFirst) {
    // Blocks in order of allocation: B (reply), B2 (value text), B3 (count text).
    struct Case {
        const char* name;
        int refuseAlloc;
        u32 create, header1, header2, submit;
        int released; // how many of B, B2, B3 come back, newest first
        bool error1, requestReleased;
    } cases[] = {
        {"reply buffer", 1, 1, 1, 1, 1, 0, true, false}, {"value text", 2, 1, 1, 1, 1, 1, true, false},
        {"count text", 3, 1, 1, 1, 1, 2, true, false},   {"create", 0, 0, 1, 1, 1, 3, false, false},
        {"first header", 0, 1, 0, 1, 1, 3, true, true},  {"second header", 0, 1, 1, 0, 1, 3, true, true},
        {"submit", 0, 1, 1, 1, 0, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig();
        refuseAlloc_ = c.refuseAlloc;
        std::vector<u32> blocks;
        Fake(kAllocRoutine, [&](u32* r) {
            if (++allocCall_ == refuseAlloc_) return 0u;
            blocks.push_back(heapNext_);
            heapNext_ += (r[0] + 15) & ~15u;
            return blocks.back();
        });
        if (c.create == 0) Returns(HttpRequestCreate_routine.address, 0);
        Script<HttpRequestAddFormField_routine.address>({c.header1, c.header2});
        Returns(HttpRequestSubmit_routine.address, c.submit);
        EXPECT_EQ(Call(HttpQueryB_routine, {0x02176000, 12, 2}).r0, 0u);
        EXPECT_EQ(released_, std::vector<u32>(blocks.rbegin(), blocks.rend()));
        EXPECT_EQ(released_.size(), static_cast<size_t>(c.released));
        EXPECT_EQ(Peek32(kErrorWord), c.error1 ? 1u : 0xEEEEu);
        EXPECT_EQ(CallsTo(HttpRequestRelease_routine.address).size(), c.requestReleased ? 1u : 0u);
        if (c.requestReleased) {
            auto rel = CallsTo(HttpRequestRelease_routine.address)[0];
            EXPECT_EQ((std::pair{rel.r0, rel.r1}), (std::pair{kRequest, kHeaders}));
        }
        if (c.header1 == 0) {
            EXPECT_EQ(CallsTo(HttpRequestAddFormField_routine.address).size(), 1u);
        }
    }
}

TEST_F(HttpEntryTest, QueryCChecksCapacityAndTextLength) {
    struct Case {
        const char* name;
        std::string text;
        u32 need, capacity, result, error;
    } cases[] = {
        {"capacity below need", "abc", 100, 99, 0, 7},
        {"capacity equal to need", "abc", 100, 100, 1, 0xEEEE},
        {"need above capacity by the top bit", "abc", 0x80000000, 0x7FFFFFFF, 0, 7},
        {"32 characters", std::string(32, 'x'), 8, 8, 1, 0xEEEE},
        {"33 characters", std::string(33, 'x'), 8, 8, 0, 7},
        {"a long text", std::string(300, 'y'), 8, 8, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig();
        PlantString(kData, c.text);
        Plant32(kData + kHttpQueryEntryNeed, c.need);
        EXPECT_EQ(Call(HttpQueryC_routine, {kData, 0x02177000, c.capacity, 0}).r0, c.result);
        EXPECT_EQ(Peek32(kErrorWord), c.error);
        if (c.result == 0) {
            EXPECT_EQ(heapNext_, kHeap) << "nothing allocated";
        }
    }
}

TEST_F(HttpEntryTest, QueryCSendsTheEntryTextAsBase64Header) {
    PlantString(kData, "player-7");
    Plant32(kData + kHttpQueryEntryNeed, 500);
    EXPECT_EQ(Call(HttpQueryC_routine, {kData, 0x02177000, 600, 1}).r0, 1u);
    auto create = CallsTo(HttpRequestCreate_routine.address).at(0);
    EXPECT_EQ((std::vector<u32>{create.r2, create.r3, create.stack[0], create.stack[1]}),
              (std::vector<u32>{kTexts + 0x500, 0x02177000, 500, 1}));
    auto header = CallsTo(HttpRequestAddFormField_routine.address).at(0);
    EXPECT_EQ((std::pair{header.r0, header.r1}), (std::pair{kHeaders, kTexts + 0x600}));
    EXPECT_EQ(HeaderValue(0), Base64({'p', 'l', 'a', 'y', 'e', 'r', '-', '7'}));
    EXPECT_EQ(header.r2, kHeap);
    EXPECT_EQ(Peek32(kRequest + kHrhKind), 3u);
    EXPECT_EQ(Peek32(kRequest + kHrhKindWordA), kHeap);
    EXPECT_EQ(Peek32(kRequest + kHrhKindWordB), 500u);
    EXPECT_TRUE(released_.empty());
}

TEST_F(HttpEntryTest, QueryCWithAnEmptyTextSubmitsWithoutHeader) {
    u32 asked = 0;
    Fake(kAllocRoutine, [&](u32* r) {
        asked = r[0];
        return kHeap;
    });
    PlantString(kData, "");
    Plant32(kData + kHttpQueryEntryNeed, 16);
    EXPECT_EQ(Call(HttpQueryC_routine, {kData, 0x02177000, 16, 0}).r0, 1u);
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(CallsTo(HttpRequestAddFormField_routine.address).size(), 0u);
    EXPECT_EQ(CallsTo(HttpBase64Encode_routine.address).size(), 0u);
    EXPECT_EQ(Peek32(kRequest + kHrhKindWordA), kHeap);
}

TEST_F(HttpEntryTest, QueryCFailuresReleaseTheHeaderBuffer) {
    struct Case {
        const char* name;
        int refuseAlloc;
        u32 create, header, submit;
        bool released, error1, requestReleased;
    } cases[] = {
        {"buffer", 1, 1, 1, 1, false, true, false},
        {"create", 0, 0, 1, 1, true, false, false},
        {"header", 0, 1, 0, 1, true, true, true},
        {"submit", 0, 1, 1, 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig();
        refuseAlloc_ = c.refuseAlloc;
        if (c.create == 0) Returns(HttpRequestCreate_routine.address, 0);
        Returns(HttpRequestAddFormField_routine.address, c.header);
        Returns(HttpRequestSubmit_routine.address, c.submit);
        PlantString(kData, "abcd");
        Plant32(kData + kHttpQueryEntryNeed, 4);
        EXPECT_EQ(Call(HttpQueryC_routine, {kData, 0x02177000, 4, 0}).r0, 0u);
        EXPECT_EQ(released_, c.released ? std::vector<u32>{kHeap} : std::vector<u32>{});
        EXPECT_EQ(Peek32(kErrorWord), c.error1 ? 1u : 0xEEEEu);
        EXPECT_EQ(CallsTo(HttpRequestRelease_routine.address).size(), c.requestReleased ? 1u : 0u);
    }
}

// ---- cancel ----

TEST_F(HttpEntryTest, CancelWhileIdleFreesTheBusyFlagAgain) {
    Returns(HttpBusyTrySet_routine.address, 1);
    for (u32 a : {HttpBusyClear_routine.address, HttpLockEnter_routine.address, HttpRequestCancel_routine.address})
        Spy(a);
    EXPECT_EQ(Call(HttpQueryCancel_routine, {}).r0, 0u);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{HttpBusyTrySet_routine.address, HttpBusyClear_routine.address}));
}

TEST_F(HttpEntryTest, CancelWhileBusyCancelsTheCurrentRequest) {
    Returns(HttpBusyTrySet_routine.address, 0);
    Plant32(kHttpCurrentRequestPool, kCurrent);
    Plant32(kCurrent, kRequest);
    for (u32 a : {HttpBusyClear_routine.address, HttpLockEnter_routine.address, HttpLockLeave_routine.address})
        Spy(a);
    Returns(HttpRequestCancel_routine.address, 0x42);
    EXPECT_EQ(Call(HttpQueryCancel_routine, {}).r0, 0x42u);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{HttpBusyTrySet_routine.address, HttpLockEnter_routine.address,
                                             HttpLockLeave_routine.address, HttpRequestCancel_routine.address}));
    EXPECT_EQ(CallsTo(HttpRequestCancel_routine.address)[0].r0, kRequest);
}

} // namespace
} // namespace http_entry_test
