// The auxiliary request layer over the glue's real block routines (a bump
// allocator and a release hook behind their words) and the real list walk;
// cancelling and polling run the HTTPS client's real entry points over its
// real request table. The client's request start (untranslated: it reads ROM
// words) and the error-pair routine are doubles.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/system_glue/exchange/exchange_layout.h"
#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/link_layer/svcr_link_layout.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

namespace svcr_aux_test {
namespace {
using namespace ov00;

constexpr u32 kListHead = 0x02110000, kHookRecord = 0x02110010, kGlueHeap = 0x02120000, kUrl = 0x02118000,
              kHeaderWord = 0x02118100, kClientTexts = 0x02118200;
constexpr u32 kReleaseHook = 0x02300000, kDone = 0x02300100, kProgress = 0x02300200, kAllocateHook = 0x02300300;
constexpr u32 kErrorRecord = 0x02110020, kBlockTag = 0x5359;
constexpr u32 kUser = 0x00A105E5, kHandle = 17; // the caller's word past a halfword

class SvcAuxTest : public upclient_test::UpClientTest {
protected:
    void SetUp() override {
        UpClientTest::SetUp();
        // No client request here holds a socket or a resolve block.
        for (u32 a : {ULibSockShutdown_routine.address, ULibSockClose_routine.address, ULibForwardE_routine.address})
            RemoveRow(a);
        Plant32(kSvcAuxListHeadPool, kListHead);
        Plant32(kListHead, 0);
        // The glue's allocator is the session layer's block allocator; the
        // game's allocate hook behind it takes the whole block, header included.
        Plant32(kSysgAllocTargetPool, SvcqBlockAlloc_routine.address);
        Plant32(kSvcqBlockTagPool, kBlockTag);
        for (u32 pool : {kSysgHookRecordPool, kSvcqAllocHooksPoolAlloc}) Plant32(pool, kHookRecord);
        Plant32(kHookRecord + kSvcqAllocHooksRelease, kReleaseHook);
        Plant32(kHookRecord + kSvcqAllocHooksAllocate, kAllocateHook);
        Fake(kAllocateHook, [this](u32* r) {
            EXPECT_EQ(r[0], kSvarAllocKind);
            EXPECT_EQ(r[2], 32u) << "the glue's alignment";
            allocSizes.push_back(r[1]);
            u32 at = 0;
            if (failAllocs.empty() || !failAllocs.front()) {
                at = next;
                next = at + ((r[1] + 31) & ~31u);
                Fill(at + kSvcqBlockHeaderBytes, r[1] - kSvcqBlockHeaderBytes, 0xCC);
            }
            if (!failAllocs.empty()) failAllocs.erase(failAllocs.begin());
            r[0] = at;
        });
        Fake(kReleaseHook, [this](u32* r) {
            EXPECT_EQ(r[0], kSvarAllocKind);
            released.push_back(r[1] + 32);
        });
        Plant32(kSvcqErrorRecordPoolPending, kErrorRecord);
        Fill(kErrorRecord, 8, 0);
        // The error pair: records (kind, detail) and returns the code.
        Fake(SvcAuxSetError_routine.address, [](u32* r) { EXPECT_NE(r[0], 0u) << "only failures are recorded"; });
        Returns(UpHttpsRequestStart_routine.address, kHandle);
        Spy(kDone);
        Spy(kProgress);
        PlantString(kUrl, "https://example.test/a");
    }

    u32 Start(u32 size, u32 flag, u32 headerAddress = 0) {
        return Call(SvcAuxStart_routine, {kUrl, size, flag, headerAddress}, {kProgress, kDone, kUser}).r0;
    }
    std::vector<u32> List() {
        std::vector<u32> out;
        for (u32 r = Peek32(kListHead); r != 0 && out.size() < 16; r = Peek32(r + kSvarNext)) out.push_back(r);
        return out;
    }
    // A record as SvcAuxStart leaves it, with a buffer of `size` bytes.
    u32 Pending(u32 flag, u32 size, u32 handle) {
        Returns(UpHttpsRequestStart_routine.address, handle);
        EXPECT_EQ(Start(size, flag), handle);
        fentest::callLog.calls.clear();
        released.clear();
        return Peek32(kListHead);
    }
    // A live request of the HTTPS client (its handle is its slot): a URL its
    // first step cannot take and no callbacks.
    u32 ClientRequest() {
        const u32 req = Create();
        EXPECT_NE(req, 0u);
        Plant32(req + kUhrUrl, OwnedText("gopher://a/"));
        Plant32(req + kUhrDoneCallback, 0);
        Plant32(req + kUhrProgressCallback, 0);
        return req;
    }
    // The client's URL texts behind their words, for requests that step.
    void PlantClientTexts() { upclient_test::PlantUrlTexts(*nds, kClientTexts); }
    u32 ClientLive() { return Peek32(kTable + kUhtLiveCount); }

    void ExpectDone(const fentest::Call& c, u32 data, u32 length, u32 code) {
        EXPECT_EQ(c.r0, data);
        EXPECT_EQ(c.r1, length);
        EXPECT_EQ(c.r2, code);
        EXPECT_EQ(c.r3, kUser);
    }

    u32 next = kGlueHeap;
    std::vector<bool> failAllocs; // per allocation, in order: true fails it
    std::vector<u32> released;
    std::vector<u32> allocSizes; // what the allocate hook was asked for, the block's header included
    // Beside `rows`, only the glue heap's blocks (records, buffers and their
    // headers: read back with RecordWords) may change.
    void ExpectOnlyHeap(fentest::MemoryWatch& watch, const std::vector<fentest::ChangedBytes>& rows) {
        watch.ExpectChanges(rows + watch.AsLeftWithin({{kGlueHeap, next}}));
    }
    // A record's seven words as the start leaves them.
    std::vector<u32> RecordWords(u32 rec) {
        std::vector<u32> out;
        for (u32 at = 0; at < kSvarBytes; at += 4) out.push_back(Peek32(rec + at));
        return out;
    }
};

TEST_F(SvcAuxTest, AStartedRequestKeepsItsRecordAndHandle) {
    Plant32(kHeaderWord, 0x4EAD5A17); // every byte non-zero: the whole word goes on
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Start(100, 1, kHeaderWord), kHandle);
    ASSERT_EQ(List().size(), 1u);
    const u32 rec = List()[0];
    ExpectOnlyHeap(watch, {fentest::At32(kListHead, rec)});
    const u32 buffer = Peek32(rec + kSvarBuffer);
    EXPECT_NE(buffer, 0u);
    EXPECT_EQ(Peek32(buffer - 28), 100u) << "a buffer of the asked size";
    // The record of 28 bytes first, then the buffer, each behind the block's header.
    EXPECT_EQ(allocSizes, (std::vector<u32>{kSvarBytes + kSvcqBlockHeaderBytes, 100 + kSvcqBlockHeaderBytes}));
    EXPECT_EQ(RecordWords(rec), (std::vector<u32>{kUser, kDone, kProgress, 1, buffer, kHandle, 0}));
    // (url, body text, buffer, size; stack: header source, option, blocking,
    // progress, completion, user word)
    ExpectCallsTo(UpHttpsRequestStart_routine.address,
                  {{kUrl, 0, buffer, 100, 0x4EAD5A17, 0, 0, SvcAuxOnProgress_routine.address,
                    SvcAuxOnDone_routine.address, rec}});
    EXPECT_TRUE(CallsTo(kDone).empty());
}

TEST_F(SvcAuxTest, TheSimpleStartHasNoHeaderSourceAndNoBufferForSizeZero) {
    // A size of 0 or a negative one (the test is signed): no buffer, the size passed on as given.
    for (u32 size : {0u, static_cast<u32>(-100)}) {
        SCOPED_TRACE(static_cast<s32>(size));
        Plant32(kListHead, 0);
        allocSizes.clear();
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcAuxStartSimple_routine, {kUrl, size, 0, kProgress}, {kDone, kUser});
        ASSERT_EQ(List().size(), 1u);
        const u32 rec = List()[0];
        ExpectOnlyHeap(watch, {fentest::At32(kListHead, rec)});
        EXPECT_EQ(allocSizes, (std::vector<u32>{kSvarBytes + kSvcqBlockHeaderBytes})) << "no buffer";
        EXPECT_EQ(RecordWords(rec), (std::vector<u32>{kUser, kDone, kProgress, 0, 0, kHandle, 0}));
        ExpectCallsTo(
            UpHttpsRequestStart_routine.address,
            {{kUrl, 0, 0, size, 0, 0, 0, SvcAuxOnProgress_routine.address, SvcAuxOnDone_routine.address, rec}});
    }
}

TEST_F(SvcAuxTest, StartFailures) {
    struct Case {
        const char* what;
        u32 pending;
        std::vector<bool> failAllocs;
        u32 size, startResult, result;
        bool done, setError;
        size_t released;
    } cases[] = {
        {"service error pending", 0x80000000, {}, 64, kHandle, static_cast<u32>(-8), false, false, 0},
        {"no memory for the record", 0, {true}, 64, kHandle, static_cast<u32>(-5), true, true, 0},
        {"no memory for the buffer", 0, {false, true}, 64, kHandle, static_cast<u32>(-5), true, true, 1},
        {"the client refuses, with a buffer", 0, {}, 64, static_cast<u32>(-1), static_cast<u32>(-1), true, true, 2},
        {"the client refuses, no buffer", 0, {}, 0, static_cast<u32>(-3), static_cast<u32>(-3), true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        released.clear();
        Plant32(kListHead, 0);
        Plant32(kErrorRecord + kSvcqErrorRecordCode, c.pending);
        Returns(UpHttpsRequestStart_routine.address, c.startResult);
        failAllocs = c.failAllocs;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Start(c.size, 1), c.result);
        // No record is left behind: the list head as it was, the error pair the double's.
        ExpectOnlyHeap(watch, {watch.Kept(kListHead, 4)});
        EXPECT_TRUE(List().empty());
        EXPECT_EQ(released.size(), c.released);
        auto done = CallsTo(kDone);
        ASSERT_EQ(done.size(), c.done ? 1u : 0u);
        if (c.done) ExpectDone(done[0], 0, 0, c.result);
        ExpectCallsTo(SvcAuxSetError_routine.address,
                      c.setError ? std::vector<fentest::ArgList>{{c.result}} : std::vector<fentest::ArgList>{});
    }
}

TEST_F(SvcAuxTest, CompletionReleasesWhatTheCallerDoesNotKeep) {
    constexpr u32 kReply = 0x02119000;
    struct Case {
        const char* what;
        u32 flag, size, code, result;
        bool bufferReleased;
    } cases[] = {
        {"success, flag 1: the buffer goes", 1, 64, 0, 1, true},
        {"success, flag 0: the caller keeps the buffer", 0, 64, 0, 0, false},
        {"success, flag 0, no own buffer", 0, 0, 0, 0, false},
        {"success, flag 2: kept, but the client's buffer is not", 2, 64, 0, 1, false},
        {"success, a flag of 1 in its low halfword only is another flag", 0x00010001, 64, 0, 1, false},
        {"failure, flag 0: released here, so nothing is left to the client", 0, 64, 11, 0, true},
        {"failure without an own buffer", 0, 0, 11, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plant32(kListHead, 0);
        const u32 rec = Pending(c.flag, c.size, kHandle);
        const u32 buffer = Peek32(rec + kSvarBuffer);
        const size_t from = fentest::callLog.calls.size();
        fentest::MemoryWatch watch = WatchMemory();
        const auto out = Call(SvcAuxOnDone_routine, {kHandle, c.code, kReply, 40}, {rec});
        EXPECT_EQ(out.r0, c.result);
        ExpectOnlyHeap(watch, {fentest::At32(kListHead, 0)});
        auto done = CallsTo(kDone);
        ASSERT_EQ(done.size(), 1u);
        if (c.code == 0)
            ExpectDone(done[0], kReply, 40, 0);
        else
            ExpectDone(done[0], 0, 0, c.code);
        ExpectCallsTo(SvcAuxSetError_routine.address,
                      c.code != 0 ? std::vector<fentest::ArgList>{{c.code}} : std::vector<fentest::ArgList>{}, from);
        std::vector<u32> expected;
        if (c.bufferReleased) expected.push_back(buffer);
        expected.push_back(rec);
        EXPECT_EQ(released, expected);
        EXPECT_TRUE(List().empty());
    }
}

TEST_F(SvcAuxTest, CompletionWithoutACallbackStillReleases) {
    const u32 rec = Pending(1, 32, kHandle);
    const u32 buffer = Peek32(rec + kSvarBuffer);
    Plant32(rec + kSvarDone, 0);
    EXPECT_EQ(Call(SvcAuxOnDone_routine, {kHandle, 0, 0, 0}, {rec}).r0, 1u);
    EXPECT_EQ(released, (std::vector<u32>{buffer, rec}));
}

TEST_F(SvcAuxTest, ProgressDropsTheHandleAndAddsTheUserWord) {
    const u32 rec = Pending(0, 0, kHandle);
    fentest::MemoryWatch watch = WatchMemory();
    Call(SvcAuxOnProgress_routine, {kHandle, 2, 300, 1000}, {0xC, 0xD, rec});
    watch.ExpectUnchanged();
    auto calls = CallsTo(kProgress);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(
        (std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3, calls[0].stack[0], calls[0].stack[1]}),
        (std::vector<u32>{2, 300, 1000, 0xC, 0xD, kUser}));
    Plant32(rec + kSvarProgress, 0);
    Call(SvcAuxOnProgress_routine, {kHandle, 2, 300, 1000}, {0xC, 0xD, rec});
    EXPECT_EQ(CallsTo(kProgress).size(), 1u) << "no progress callback, no call";
}

TEST_F(SvcAuxTest, CancelReleasesTheRecordOfItsHandleOnly) {
    const u32 reqA = ClientRequest(), reqB = ClientRequest();
    const u32 first = Pending(0, 16, Peek32(reqA + kUhrHandle));
    const u32 second = Pending(0, 0, Peek32(reqB + kUhrHandle));
    const u32 firstBuffer = Peek32(first + kSvarBuffer);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcAuxCancel_routine, {9});
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(ClientLive(), 2u) << "the client has no request 9";
    EXPECT_TRUE(released.empty()) << "no record holds handle 9";
    EXPECT_EQ(List(), (std::vector<u32>{second, first}));

    {
        // Of the layer's list, the record before the cancelled one skips it.
        const u32 handle = Peek32(reqA + kUhrHandle);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcAuxCancel_routine, {handle});
        watch.ExpectChangesWithin(
            {{kListHead, kListHead + 4}, {first, first + kSvarBytes}, {second, second + kSvarBytes}},
            {fentest::At32(second + kSvarNext, 0)});
    }
    EXPECT_EQ(Peek32(reqA + kUhrInUse), 0u) << "the client's request ends too";
    EXPECT_EQ(Peek32(reqB + kUhrInUse), 1u);
    EXPECT_EQ(ClientLive(), 1u);
    EXPECT_EQ(released, (std::vector<u32>{firstBuffer, first}));
    EXPECT_EQ(List(), (std::vector<u32>{second}));
    EXPECT_TRUE(CallsTo(kDone).empty()) << "a cancelled request is not completed";
}

TEST_F(SvcAuxTest, UnlinkTakesARecordFromAnywhereInTheList) {
    const u32 a = Pending(0, 0, 1), b = Pending(0, 0, 2), c = Pending(0, 0, 3);
    ASSERT_EQ(List(), (std::vector<u32>{c, b, a})) << "new records go to the front";
    const std::vector<std::pair<u32, u32>> records = {
        {kListHead, kListHead + 4}, {a, a + kSvarBytes}, {b, b + kSvarBytes}, {c, c + kSvarBytes}};
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcAuxUnlink_routine, {b});
        watch.ExpectChangesWithin(records, {fentest::At32(c + kSvarNext, a)});
    }
    EXPECT_EQ(List(), (std::vector<u32>{c, a}));
    {
        // The last record: the one before it ends the list.
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcAuxUnlink_routine, {a});
        watch.ExpectChangesWithin(records, {fentest::At32(c + kSvarNext, 0)});
    }
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcAuxUnlink_routine, {0x02128000}); // not in the list
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(List(), (std::vector<u32>{c}));
    EXPECT_EQ(released, (std::vector<u32>{b, a}));
}

TEST_F(SvcAuxTest, FreeAllReleasesEveryRecordAndBuffer) {
    const u32 req = ClientRequest();
    const u32 a = Pending(0, 16, Peek32(req + kUhrHandle)), b = Pending(0, 0, 2);
    const u32 aBuffer = Peek32(a + kSvarBuffer);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcAuxFreeAll_routine, {});
        watch.ExpectChangesWithin({{kListHead, kListHead + 4}, {a, a + kSvarBytes}, {b, b + kSvarBytes}},
                                  {fentest::At32(kListHead, 0)});
    }
    EXPECT_EQ(released, (std::vector<u32>{b, aBuffer, a}));
    EXPECT_EQ(Peek32(kListHead), 0u);
    EXPECT_EQ(Peek32(req + kUhrInUse), 1u) << "pending requests are not touched";
    EXPECT_EQ(ClientLive(), 1u);
}

// The client's processing pass (not translated: its target is a word of the
// game) runs unless the service has failed.
TEST_F(SvcAuxTest, PollRunsTheClientsPassUnlessTheServiceHasFailed) {
    Spy(UpHttpsPollForward_routine.address);
    EXPECT_EQ(CallChanging(SvcAuxPoll_routine, {}, {}), 1u);
    EXPECT_EQ(CallsTo(UpHttpsPollForward_routine.address).size(), 1u);
    Plant32(kErrorRecord + kSvcqErrorRecordCode, 0x00010000); // not 0, if only above its low half
    EXPECT_EQ(CallChanging(SvcAuxPoll_routine, {}, {}), 0u);
    EXPECT_EQ(CallsTo(UpHttpsPollForward_routine.address).size(), 1u) << "no pass after the service failed";
}

} // namespace
} // namespace svcr_aux_test
