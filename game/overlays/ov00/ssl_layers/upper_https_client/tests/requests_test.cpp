// The request table and records: slots grow by four and are reused, failed
// creates leave no live slot, release lets go of everything a request holds,
// redirects start over, the SSL switch, and the callbacks' arguments.
#include <algorithm>

#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_ip_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"
#include "game/overlays/ov00/tests/last_stores.h"

namespace upclient_test {
namespace {

class UpRequestTest : public UpClientTest {
protected:
    static constexpr u32 kHooks = 0x02070000; // start, release, write, read
    u32 Lookup(u32 handle) { return Call(UpHttpsRequestLookup_routine, {handle}).r0; }
    u32 Release(u32 request) { return Call(UpHttpsRequestRelease_routine, {request}).r0; }
    u32 LiveCount() { return Peek32(kTable + kUhtLiveCount); }
    u32 SlotCount() { return Peek32(kTable + kUhtSlotCount); }
};

TEST_F(UpRequestTest, CreateClearsTheRecordAndGivesItItsDefaultsAndFourBuffers) {
    Plant32(kTable + kUhtNextId, 0x0001FFFF); // ids are whole words: the first create carries into bit 16
    const u32 first = Create();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(Peek32(first + kUhrRequestId), 0x1FFFFu);
    Fill(Slot(1), kUpHttpsRequestBytes, 0xA5); // a reused record starts clean
    Plant32(Slot(1) + kUhrInUse, 0);
    fentest::MemoryWatch watch = WatchMemory();
    const u32 req = Create();
    ASSERT_EQ(req, Slot(1));
    {
        // The whole record: zero but for its defaults and its four buffers;
        // of the table the next id and the live count; the buffers' blocks
        // elsewhere in the heap are the allocator's.
        std::vector<u8> record(kUpHttpsRequestBytes, 0);
        const auto put = [&](u32 at, u32 v, u32 n = 4) {
            for (u32 i = 0; i < n; i++) record[at + i] = static_cast<u8>(v >> 8 * i);
        };
        put(kUhrInUse, 1), put(kUhrHandle, 1), put(kUhrRequestId, 0x20000), put(kUhrSocket, ~0u);
        put(kUhrContentLength, ~0u), put(kUhrRecvBudgetMs, 500), put(kUhrProxyPort, 80, 2);
        const u32 buffers[][3] = {{kUhrSendBuf, 2048, 4096},
                                  {kUhrPlainSendBuf, 2048, 1024},
                                  {kUhrRecvBuf, 2048, 2048},
                                  {kUhrSslRecvBuf, 2048, 1024}};
        for (const auto& b : buffers) {
            put(b[0] + kUbOwner, req), put(b[0] + kUbData, Buf(req, b[0], kUbData));
            put(b[0] + kUbCapacity, b[1]), put(b[0] + kUbGrowStep, b[2]);
        }
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{{req, record},
                                                               fentest::At32(kTable + kUhtNextId, 0x20001),
                                                               fentest::At32(kTable + kUhtLiveCount, 2)} +
                            watch.AsLeftWithin({{kHeap, req}, {req + kUpHttpsRequestBytes, kHeapEnd}}));
        // Over the cleared record each default is stored at its own width (the clear's zeros apart).
        std::vector<fentest::BusStore> defaults;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address >= req && st.address < req + kUpHttpsRequestBytes && st.value != 0)
                defaults.push_back({st.address - req, st.width, st.value});
        std::sort(defaults.begin(), defaults.end(),
                  [](const fentest::BusStore& a, const fentest::BusStore& b) { return a.address < b.address; });
        std::vector<fentest::BusStore> expected{{kUhrInUse, 4, 1},           {kUhrHandle, 4, 1},
                                                {kUhrRequestId, 4, 0x20000}, {kUhrSocket, 4, ~0u},
                                                {kUhrContentLength, 4, ~0u}, {kUhrRecvBudgetMs, 4, 500},
                                                {kUhrProxyPort, 2, 80}};
        for (const auto& b : buffers) {
            expected.push_back({b[0] + kUbOwner, 4, req});
            expected.push_back({b[0] + kUbData, 4, Buf(req, b[0], kUbData)});
            expected.push_back({b[0] + kUbCapacity, 4, b[1]});
            expected.push_back({b[0] + kUbGrowStep, 4, b[2]});
        }
        std::sort(expected.begin(), expected.end(),
                  [](const fentest::BusStore& a, const fentest::BusStore& b) { return a.address < b.address; });
        EXPECT_EQ(defaults, expected);
    }
    EXPECT_EQ(Peek32(req + kUhrInUse), 1u);
    EXPECT_EQ(Peek32(req + kUhrHandle), 1u);
    EXPECT_EQ(Peek32(req + kUhrRequestId), 0x20000u);
    EXPECT_EQ(Peek32(kTable + kUhtNextId), 0x20001u);
    EXPECT_EQ(Peek32(req + kUhrSocket), ~0u);
    EXPECT_EQ(Peek32(req + kUhrContentLength), ~0u);
    EXPECT_EQ(Peek32(req + kUhrRecvBudgetMs), 500u);
    EXPECT_EQ(Peek16(req + kUhrProxyPort), 80u);
    EXPECT_EQ(LiveCount(), 2u);
    struct Case {
        u32 field, capacity, step;
    } cases[] = {{kUhrSendBuf, 2048, 4096},
                 {kUhrPlainSendBuf, 2048, 1024},
                 {kUhrRecvBuf, 2048, 2048},
                 {kUhrSslRecvBuf, 2048, 1024}};
    for (const Case& c : cases) {
        EXPECT_EQ(Buf(req, c.field, kUbOwner), req);
        EXPECT_EQ(Buf(req, c.field, kUbCapacity), c.capacity);
        EXPECT_EQ(Buf(req, c.field, kUbGrowStep), c.step);
        EXPECT_EQ(Size(Buf(req, c.field, kUbData)), c.capacity);
    }
    // Everything else is zero.
    std::vector<u8> bytes = Bytes(req, kUpHttpsRequestBytes);
    for (u32 at :
         {kUhrInUse, kUhrHandle, kUhrRequestId, kUhrSocket, kUhrContentLength, kUhrRecvBudgetMs, kUhrProxyPort})
        for (u32 i = 0; i < 4; i++) bytes[at + i] = 0;
    for (u32 field : {kUhrSendBuf, kUhrPlainSendBuf, kUhrRecvBuf, kUhrSslRecvBuf})
        for (u32 i = 0; i < kUpBufBytes; i++) bytes[field + i] = 0;
    EXPECT_EQ(bytes, std::vector<u8>(kUpHttpsRequestBytes, 0));
}

TEST_F(UpRequestTest, TheFifthRequestGrowsTheTableAndAFreedSlotIsReusedFirst) {
    for (u32 i = 0; i < 4; i++) ASSERT_EQ(Peek32(Create() + kUhrHandle), i);
    EXPECT_EQ(SlotCount(), 4u);
    fentest::MemoryWatch watch = WatchMemory();
    const u32 fifth = Create();
    ov00test::ExpectLastStoresFit(watch, {{kTable + kUhtSlotCount, 4}}); // 4 to 8 shows no other way
    EXPECT_EQ(Peek32(fifth + kUhrHandle), 4u);
    EXPECT_EQ(SlotCount(), 8u);
    EXPECT_EQ(Size(Peek32(kTable + kUhtSlots)), 32u);
    for (u32 i = 5; i < 8; i++) EXPECT_EQ(Peek32(Slot(i) + kUhrInUse), 0u) << "new slots start free";
    ASSERT_EQ(Release(Slot(1)), 1u);
    ASSERT_EQ(Release(Slot(3)), 1u);
    EXPECT_EQ(LiveCount(), 3u);
    EXPECT_EQ(Create(), Slot(1)) << "the lowest free slot";
    EXPECT_EQ(SlotCount(), 8u);
}

TEST_F(UpRequestTest, ATableThatCannotGrowGivesNoSlot) {
    for (u32 i = 0; i < 4; i++) ASSERT_NE(Create(), 0u);
    failAt = allocations + 1;
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(UpHttpsSlotAlloc_routine, {}).r0, ~0u);
    watch.ExpectUnchanged(); // the table and its slots as they were
    failAt = 0;
    EXPECT_EQ(SlotCount(), 4u);
}

TEST_F(UpRequestTest, ARecordFailingWhileTheTableGrowsUndoesThatGrowth) {
    ASSERT_NE(Create(), 0u); // slots 0-3
    for (u32 i = 1; i < 4; i++) ASSERT_NE(Create(), 0u);
    const u32 before = allocations;
    failAt = before + 4; // the array, two records, then the third record fails
    EXPECT_EQ(Create(), 0u);
    EXPECT_EQ(SlotCount(), 4u);
    EXPECT_EQ(LiveCount(), 4u);
    const u32 slots = Peek32(kTable + kUhtSlots);
    EXPECT_EQ(Size(slots), 32u) << "the array stays at its larger size";
    const std::vector<fentest::Call> frees = CallsTo(kFreeHook);
    ASSERT_EQ(frees.size(), 2u);
    EXPECT_EQ(frees[0].r0, Peek32(slots + 4 * 5)) << "from the last record back";
    EXPECT_EQ(frees[1].r0, Peek32(slots + 4 * 4));
    failAt = 0;
    EXPECT_EQ(Peek32(Create() + kUhrHandle), 4u) << "the next create grows again";
}

TEST_F(UpRequestTest, ACreateWhoseBufferFailsLeavesTheSlotFreeAndTheCountAsItWas) {
    ASSERT_NE(Create(), 0u);
    struct Case {
        const char* what;
        int failing; // the n-th buffer of the create
    } cases[] = {{"first buffer", 1}, {"third buffer", 3}, {"fourth buffer", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t blocks = live.size();
        failAt = allocations + c.failing;
        EXPECT_EQ(Create(), 0u);
        failAt = 0;
        EXPECT_EQ(LiveCount(), 1u);
        EXPECT_EQ(Peek32(Slot(1) + kUhrInUse), 0u);
        EXPECT_EQ(live.size(), blocks) << "the buffers made before are freed";
        EXPECT_EQ(Lookup(1), 0u);
    }
}

TEST_F(UpRequestTest, LookupGivesOnlyLiveSlots) {
    const u32 req = Create();
    ASSERT_NE(Create(), 0u);
    ASSERT_EQ(Release(Slot(1)), 1u);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Lookup(0), req);
    for (u32 handle : {~0u, 1u, 2u, 4u, 0x80000000u}) EXPECT_EQ(Lookup(handle), 0u) << handle;
    watch.ExpectUnchanged();
}

// Slot counts and handles are whole signed words: a table past 0xFFFF slots
// is scanned, looked up and walked to its last slot, and a record's handle
// past 16 bits is no small slot number.
TEST_F(UpRequestTest, ATablePastSixteenBitsOfSlotsIsUsedToItsLastSlot) {
    constexpr u32 kSlots = 0x02120000, kCount = 0x10001, kBusy = kData, kFree = kData + 0x200, kPast = kData + 0x400;
    PlantDistinct(kBusy, kUpHttpsRequestBytes, 1);
    Plant32(kBusy + kUhrInUse, 1);
    PlantDistinct(kFree, kUpHttpsRequestBytes, 2);
    Plant32(kFree + kUhrInUse, 0);
    PlantDistinct(kPast, kUpHttpsRequestBytes, 3);
    Plant32(kPast + kUhrInUse, 1);
    for (u32 i = 0; i < kCount; i++) Plant32(kSlots + 4 * i, kBusy);
    Plant32(kSlots + 4 * kCount, kPast); // one past the end: live, never seen
    Plant32(kTable + kUhtSlots, kSlots);
    Plant32(kTable + kUhtSlotCount, kCount);
    Plant32(kTable + kUhtLiveCount, 0x10000);
    {
        // Every slot live but the last.
        Plant32(kSlots + 4 * 0x10000, kFree);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpHttpsSlotAlloc_routine, {}).r0, 0x10000u);
        watch.ExpectUnchanged();
        EXPECT_TRUE(fentest::callLog.calls.empty()) << "a free slot, no growth";
    }
    {
        Plant32(kSlots + 4 * 0x10000, kPast);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Lookup(0x10000), kPast);
        EXPECT_EQ(Lookup(kCount), 0u) << "the slot count itself";
        EXPECT_EQ(Lookup(1), kBusy);
        watch.ExpectUnchanged();
    }
    {
        constexpr u32 kVisitor = 0x02080000;
        Spy(kVisitor);
        fentest::callLog.calls.clear();
        Plant32(kSlots + 4 * 0x10000, kFree);
        Plant32(kSlots + 4 * 3, kPast);
        for (u32 i = 0; i < kCount; i++)
            if (i != 3 && i != 0xFFFF) Plant32(kSlots + 4 * i, kFree);
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpHttpsForEachRequest_routine, {kVisitor});
        watch.ExpectUnchanged();
        // Slot 0xFFFF holds the live record, 0x10000 is free, past the end is never read.
        ExpectCallsTo(kVisitor, {{kPast}, {kBusy}});
    }
    {
        // A live record whose handle is past the count, whatever its low half, is refused whole.
        Plant32(kTable + kUhtSlotCount, 4);
        PlantDistinct(kBusy, kUpHttpsRequestBytes, 4);
        Plant32(kBusy + kUhrInUse, 1);
        Plant32(kBusy + kUhrHandle, 0x10001);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Release(kBusy), 0u);
        watch.ExpectUnchanged();
        EXPECT_TRUE(fentest::callLog.calls.empty());
    }
}

// The live count and the request ids are whole words: create and release
// carry across 16 bits, and a failed create leaves the count as it was.
TEST_F(UpRequestTest, TheLiveCountAndIdsCarryPastSixteenBits) {
    ASSERT_NE(Create(), 0u); // the table's first slots
    Plant32(kTable + kUhtLiveCount, 0x1FFFF);
    Plant32(kTable + kUhtNextId, 0x2FFFE);
    failAt = allocations + 2; // the second buffer: counted in past 16 bits, then out again
    EXPECT_EQ(Create(), 0u);
    failAt = 0;
    EXPECT_EQ(LiveCount(), 0x1FFFFu);
    const u32 req = Create();
    ASSERT_NE(req, 0u);
    EXPECT_EQ(LiveCount(), 0x20000u);
    EXPECT_EQ(Peek32(req + kUhrRequestId), 0x2FFFFu);
    EXPECT_EQ(Peek32(kTable + kUhtNextId), 0x30000u);
    failAt = allocations + 2; // the second buffer
    EXPECT_EQ(Create(), 0u);
    failAt = 0;
    EXPECT_EQ(LiveCount(), 0x20000u);
    ASSERT_EQ(Release(req), 1u);
    EXPECT_EQ(LiveCount(), 0x1FFFFu);
}

TEST_F(UpRequestTest, ReleaseLetsGoOfTextsSocketBuffersAndSslStateOnce) {
    const u32 req = Create();
    const size_t emptyHeap = live.size() - 4;
    Plant32(req + kUhrUrl, OwnedText("https://a.example/x"));
    Plant32(req + kUhrHost, OwnedText("a.example"));
    Plant32(req + kUhrPath, OwnedText("/x"));
    Plant32(req + kUhrExtraHeaders, OwnedText("X-A: 1\r\n"));
    Plant32(req + kUhrRedirectUrl, OwnedText("https://b.example/"));
    Plant32(req + kUhrProxyHost, OwnedText("proxy"));
    ASSERT_EQ(Call(UpBufInit_routine, {req, req + kUhrBodyBuf, 2048, 2048}).r0, 1u);
    Plant32(req + kUhrSocket, 0x02190000);
    // Flags with both halves set: each is cleared whole.
    Plant32(req + kUhrSslStarted, 0x00010001);
    Plant32(req + kUhrInUse, 0x00010001);
    Plant32(req + kUhrSslReleaseHook, kHooks + 4);
    Returns(kHooks + 4, 0);
    {
        // Outside the record and the heap, only the live count moves.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Release(req), 1u);
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{fentest::At32(kTable + kUhtLiveCount, 0)} +
                            watch.AsLeftWithin({{kHeap, kHeapEnd}}));
    }
    EXPECT_EQ(live.size(), emptyHeap) << "texts and five buffers freed";
    ExpectCallsTo(ULibSockShutdown_routine, {{0x02190000, 2}}); // both directions
    ExpectCallsTo(ULibSockClose_routine, {{0x02190000}});
    ExpectCallsTo(kHooks + 4, {{req, req + kUhrSslSlot}});
    EXPECT_EQ(Peek32(req + kUhrSslStarted), 0u);
    EXPECT_EQ(Peek32(req + kUhrInUse), 0u);
    EXPECT_EQ(LiveCount(), 0u);
    EXPECT_EQ(Release(req), 0u) << "a second release";
    EXPECT_EQ(LiveCount(), 0u);
    EXPECT_EQ(Release(0), 0u);
    EXPECT_EQ(CallsTo(ULibSockClose_routine.address).size(), 1u);
}

TEST_F(UpRequestTest, ARequestWithoutSocketOrSslReleasesWithoutTheirCalls) {
    const u32 req = Create();
    Plant32(req + kUhrSslReleaseHook, kHooks + 4);
    Returns(kHooks + 4, 0);
    EXPECT_EQ(Release(req), 1u);
    EXPECT_TRUE(CallsTo(ULibSockShutdown_routine.address).empty());
    EXPECT_TRUE(CallsTo(ULibSockClose_routine.address).empty());
    EXPECT_TRUE(CallsTo(kHooks + 4).empty()) << "the SSL start hook never ran";
    // A handle that no longer names a slot of the table is refused.
    const u32 other = Create();
    Plant32(other + kUhrHandle, 9);
    EXPECT_EQ(Release(other), 0u);
    EXPECT_EQ(LiveCount(), 1u);
}

TEST_F(UpRequestTest, ForEachVisitsLiveRequestsAndTableFreeReleasesThemAll) {
    for (int i = 0; i < 6; i++) ASSERT_NE(Create(), 0u);
    ASSERT_EQ(Release(Slot(2)), 1u);
    constexpr u32 kVisitor = 0x02080000;
    std::vector<u32> seen;
    Fake(kVisitor, [&](u32* r) { seen.push_back(r[0]); });
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpHttpsForEachRequest_routine, {kVisitor});
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(seen, (std::vector<u32>{Slot(0), Slot(1), Slot(3), Slot(4), Slot(5)}));
    // The live count is signed: none or below none visits nothing, whatever the slots hold.
    const u32 liveCount = Peek32(kTable + kUhtLiveCount);
    for (u32 count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        seen.clear();
        Plant32(kTable + kUhtLiveCount, count);
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpHttpsForEachRequest_routine, {kVisitor});
        watch.ExpectUnchanged();
        EXPECT_TRUE(seen.empty()) << count;
    }
    Plant32(kTable + kUhtLiveCount, liveCount);
    // The table free applies the routine its word names: here the real release.
    Plant32(kUpHttpsTableFreeRoutinePool, UpHttpsRequestRelease_routine.address);
    Plant32(Slot(4) + kUhrSocket, 0x02190000);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpHttpsRequestTableFree_routine, {});
        // The table's words: the next id stays; the records are the heap's.
        watch.ExpectChangesWithin({{kTable, kTable + 16}},
                                  {fentest::At32(kTable + kUhtSlots, 0), fentest::At32(kTable + kUhtSlotCount, 0),
                                   fentest::At32(kTable + kUhtLiveCount, 0)});
        ov00test::ExpectLastStoresFit(watch, {{kTable + kUhtSlotCount, 4}, {kTable + kUhtLiveCount, 4}});
    }
    // The live request with a socket was released: shut both ways, then closed.
    ExpectCallsTo(ULibSockShutdown_routine, {{0x02190000, 2}});
    ExpectCallsTo(ULibSockClose_routine, {{0x02190000}});
    EXPECT_TRUE(live.empty()) << "buffers, records and the slot array are freed";
    EXPECT_EQ(SlotCount(), 0u);
    EXPECT_EQ(LiveCount(), 0u);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpHttpsRequestTableFree_routine, {});
        watch.ExpectUnchanged();
    }
    seen.clear();
    Call(UpHttpsForEachRequest_routine, {kVisitor});
    EXPECT_TRUE(seen.empty());
    // A routine word that releases nothing: the table's counts are cleared all the same.
    for (int i = 0; i < 2; i++) ASSERT_NE(Create(), 0u);
    Plant32(kUpHttpsTableFreeRoutinePool, kVisitor);
    const u32 slots = Peek32(kTable + kUhtSlots);
    const std::vector<u32> records = {Slot(0), Slot(1)};
    ASSERT_EQ(LiveCount(), 2u);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpHttpsRequestTableFree_routine, {});
        watch.ExpectChangesWithin({{kTable, kTable + 16}},
                                  {fentest::At32(kTable + kUhtSlots, 0), fentest::At32(kTable + kUhtSlotCount, 0),
                                   fentest::At32(kTable + kUhtLiveCount, 0)});
        ov00test::ExpectLastStoresFit(watch, {{kTable + kUhtSlotCount, 4}, {kTable + kUhtLiveCount, 4}});
    }
    EXPECT_EQ(seen, records);
    EXPECT_EQ(live.count(slots), 0u) << "the slot array is freed";
}

TEST_F(UpRequestTest, SslModeSwitchesOnlyWhileNoContextLivesAndNeverOffForASecureUrl) {
    for (u32 i = 0; i < 4; i++) Plant32(0x022F9FA0 + 4 * i, kHooks + 4 * i);
    const u32 req = Create();
    Plant32(req + kUhrUrl, OwnedText("https://a.example/"));
    EXPECT_EQ(Call(UpHttpsSetSslMode_routine, {7, 1}).r0, 0u) << "no such request";
    {
        // Refused before any record is read: not even a null record whose fields read as cleared
        // (the ITCM at 0) is switched.
        PlantZero(kUhrSslContext, 12);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpHttpsSetSslMode_routine, {7, 1}).r0, 0u);
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(Call(UpHttpsSetSslMode_routine, {0, 0}).r0, 1u) << "already plain";
    Plant32(req + kUhrSslStarted, 0x00010001); // both halves set: each flag is cleared whole
    Plant32(req + kUhrSslCipherOn, 0x00010001);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpHttpsSetSslMode_routine, {0, 1}).r0, 1u);
        // The mode, the four hooks, both flags down, the context word (found
        // 0) stored 0 again; nothing else.
        std::vector<fentest::ChangedBytes> changes{
            fentest::At32(req + kUhrSslMode, 1), watch.Kept(req + kUhrSslContext, 4),
            fentest::At32(req + kUhrSslStarted, 0), fentest::At32(req + kUhrSslCipherOn, 0)};
        for (u32 i = 0; i < 4; i++) changes.push_back(fentest::At32(req + kUhrSslStartHook + 4 * i, kHooks + 4 * i));
        watch.ExpectChanges(changes);
        ov00test::ExpectLastStoresFit(watch, {{req + kUhrSslMode, 4}, {req + kUhrSslContext, 4}});
    }
    EXPECT_EQ(Call(UpHttpsSetSslMode_routine, {0, 0}).r0, 0u) << "a secure URL stays secure";
    EXPECT_EQ(Peek32(req + kUhrSslMode), 1u);
    // A plain URL may go back to plain, unless a context lives; all eight
    // characters of the secure prefix make a URL secure.
    PlantString(Peek32(req + kUhrUrl), "https:/a.example/");
    EXPECT_EQ(Call(UpHttpsSetSslMode_routine, {0, 0}).r0, 1u);
    EXPECT_EQ(Peek32(req + kUhrSslMode), 0u);
    Plant32(req + kUhrSslMode, 1);
    PlantString(Peek32(req + kUhrUrl), "http://a.example/");
    Plant32(req + kUhrSslContext, 0x02190000);
    EXPECT_EQ(Call(UpHttpsSetSslMode_routine, {0, 0}).r0, 0u);
    Plant32(req + kUhrSslContext, 0);
    EXPECT_EQ(Call(UpHttpsSetSslMode_routine, {0, 0}).r0, 1u);
    EXPECT_EQ(Peek32(req + kUhrSslMode), 0u);
}

class UpRedirectTest : public UpRequestTest {
protected:
    u32 req = 0;
    void SetUp() override {
        UpRequestTest::SetUp();
        req = Create();
        Plant32(req + kUhrUrl, OwnedText("https://a.example/old"));
        Plant32(req + kUhrHost, OwnedText("a.example"));
        Plant32(req + kUhrPath, OwnedText("/old"));
        Plant32(req + kUhrHostAddress, 0x0100007F);
        Plant32(req + kUhrHostPort, 443);
        Plant32(req + kUhrSocket, 0x02190000);
        Plant32(req + kUhrSslMode, 1);
        Plant32(req + kUhrSslContext, 0x02191000);
        Plant32(req + kUhrSslReleaseHook, kHooks + 4);
        Returns(kHooks + 4, 0);
        Plant32(req + kUhrRedirectCount, 2);
    }
    void Redirect(const std::string& url) {
        Plant32(req + kUhrRedirectUrl, OwnedText(url));
        Call(UpHttpsRedirectRestart_routine, {req});
    }
};

TEST_F(UpRedirectTest, TheRequestStartsOverWithTheRedirectUrlOnANewConnection) {
    const u32 resolve = Allocate(8);
    Plant32(req + kUhrResolveBlock, resolve);
    Plant32(req + kUhrState, 8);
    // The old answer's words hold values of their own in both halves: each is cleared whole.
    for (u32 field :
         {kUhrVersionMajor, kUhrVersionMinor, kUhrStatus, kUhrReasonOffset, kUhrHeaderOffset, kUhrPeerClosed})
        Plant32(req + field, 0xA5C30000 | field);
    Plant32(req + kUhrHostPort, 0x5AC30000 | 443); // the port a halfword: the word's other half kept
    Call(UpBufAppend_routine, {req + kUhrRecvBuf, kUpHttpsTablePool, 4}); // some received bytes
    // The new URL outside the heap, so that its pointer differs from the old one in both halves.
    const u32 newUrl = kData;
    PlantString(newUrl, "https://b.example/new");
    Plant32(req + kUhrRedirectUrl, newUrl);
    Plant32(req + kUhrRedirectCount, 0x1FFFF); // a count of its own: it carries past 16 bits
    const size_t blocks = live.size();
    {
        // Of the request: every field of the old connection and answer
        // reset, the URL taken over, one more redirect; the four buffers'
        // own fields as their clear leaves them.
        using fentest::At32;
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpHttpsRedirectRestart_routine, {req});
        watch.ExpectChangesWithin(
            {{req, req + kUpHttpsRequestBytes}},
            watch.AsLeftWithin({{req + kUhrSendBuf, req + kUhrBodyBuf + kUpBufBytes}}) +
                std::vector<fentest::ChangedBytes>{
                    At32(req + kUhrState, 0), At32(req + kUhrUrl, newUrl), At32(req + kUhrRedirectUrl, 0),
                    At32(req + kUhrHost, 0), At32(req + kUhrHostAddress, 0), fentest::At16(req + kUhrHostPort, 0),
                    At32(req + kUhrPath, 0), At32(req + kUhrResolveBlock, 0), At32(req + kUhrSocket, ~0u),
                    At32(req + kUhrVersionMajor, 0), At32(req + kUhrVersionMinor, 0), At32(req + kUhrStatus, 0),
                    At32(req + kUhrReasonOffset, 0), At32(req + kUhrHeaderOffset, 0), At32(req + kUhrPeerClosed, 0),
                    At32(req + kUhrRedirectCount, 0x20000)});
        ov00test::ExpectLastStoresFit(watch, {{req + kUhrState, 4}});
    }
    // (socket, 2 = both ways), then (socket).
    ExpectCallsTo(ULibSockShutdown_routine, {{0x02190000, 2}});
    ExpectCallsTo(ULibSockClose_routine, {{0x02190000}});
    EXPECT_EQ(Peek32(req + kUhrState), 0u);
    EXPECT_EQ(Peek32(req + kUhrUrl), newUrl);
    EXPECT_EQ(Peek32(req + kUhrRedirectUrl), 0u);
    for (u32 field : {kUhrHost, kUhrHostAddress, kUhrPath, kUhrResolveBlock, kUhrVersionMajor, kUhrVersionMinor,
                      kUhrStatus, kUhrReasonOffset, kUhrHeaderOffset, kUhrPeerClosed})
        EXPECT_EQ(Peek32(req + field), 0u) << field;
    EXPECT_EQ(Peek16(req + kUhrHostPort), 0u);
    EXPECT_EQ(Peek32(req + kUhrSocket), ~0u);
    EXPECT_EQ(Buf(req, kUhrRecvBuf, kUbLength), 0u);
    EXPECT_EQ(Peek32(req + kUhrRedirectCount), 0x20000u);
    // The forwarder that hands its registers on unchanged: its target gets the block.
    ExpectCallsTo(ULibForwardE_routine, {{resolve}});
    EXPECT_EQ(live.count(resolve), 0u) << "the resolution block is freed";
    ExpectCallsTo(ULibSockShutdown_routine, {{0x02190000, 2}}); // (socket, how)
    ExpectCallsTo(ULibSockClose_routine, {{0x02190000}});
    EXPECT_EQ(live.size(), blocks - 4) << "the old URL, host, path and the resolution block are freed";
    EXPECT_EQ(live.count(newUrl), 0u);
}

TEST_F(UpRedirectTest, SslFollowsTheNewSchemeOnlyOnceTheContextWasStarted) {
    struct Case {
        const char* url;
        u32 started, mode, context, releases;
    } cases[] = {
        {"http://b.example/", 1, 0, 0, 1},
        {"https://b.example/", 1, 1, 0x02191000, 1},
        {"http://b.example/", 0, 1, 0x02191000, 0},
        {"https:/b.example/", 1, 0, 0, 1}, // the whole eight-character prefix decides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        fentest::callLog.calls.clear();
        Plant32(req + kUhrSslMode, 1);
        Plant32(req + kUhrSslContext, 0x02191000);
        Plant32(req + kUhrSslStarted, c.started);
        Plant32(req + kUhrSocket, 0x02190040);
        fentest::MemoryWatch watch = WatchMemory();
        Redirect(c.url);
        if (c.mode == 0) ov00test::ExpectLastStoresFit(watch, {{req + kUhrSslMode, 4}});
        EXPECT_EQ(Peek32(req + kUhrSslMode), c.mode);
        EXPECT_EQ(Peek32(req + kUhrSslContext), c.context);
        EXPECT_EQ(Peek32(req + kUhrSslStarted), 0u);
        // The release hook (request, its SSL slot); the socket shut both ways and closed.
        ExpectCallsTo(kHooks + 4, c.releases ? std::vector<fentest::ArgList>{{req, req + kUhrSslSlot}}
                                             : std::vector<fentest::ArgList>{});
        ExpectCallsTo(ULibSockShutdown_routine, {{0x02190040, 2}});
        ExpectCallsTo(ULibSockClose_routine, {{0x02190040}});
    }
}

TEST_F(UpRequestTest, CallbacksGetTheRequestsWordsInTheirOrder) {
    constexpr u32 kProgress = 0x02081000, kDone = 0x02082000, kBodyProgress = 0x02083000;
    const u32 req = Create();
    Plant32(req + kUhrHandle, 0x10003); // a handle past 16 bits: the callbacks get the whole word
    Plant32(req + kUhrState, 9);
    Plant32(req + kUhrError, 15);
    Plant32(req + kUhrBodyReceived, 0x10078); // counts past 16 bits
    Plant32(req + kUhrContentLength, 0x1012C);
    Plant32(req + kUhrCallbackArg, 0xCAFE5A17);
    Plant32(req + kUhrBodySent, 0x10028);
    Plant32(req + kUhrBodyLength, 0x1005F);
    Plant32(req + kUhrBodyEntryIndex, 0x10001);
    const u32 entries = NewArray(4, 0);
    for (u32 i = 0; i < 3; i++) Call(ULibArrayAppend_routine, {entries, kData});
    Plant32(req + kUhrBodyEntries, entries);
    ASSERT_EQ(Call(UpBufInit_routine, {req, req + kUhrBodyBuf, 64, 64}).r0, 1u);
    // Without callbacks nothing is called and nothing stored.
    Plant32(req + kUhrMode, 0);
    Plant32(req + kUhrBodyKept, 0xA5A5A5A5);
    fentest::callLog.calls.clear();
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpHttpsNotify_routine, {req, 1, 2});
        Call(UpHttpsNotifyBodyProgress_routine, {req});
        Call(UpHttpsReportDone_routine, {req});
        watch.ExpectUnchanged();
    }
    EXPECT_TRUE(fentest::callLog.calls.empty());
    Plant32(req + kUhrProgressCallback, kProgress);
    Plant32(req + kUhrDoneCallback, kDone);
    Plant32(req + kUhrBodyProgressCallback, kBodyProgress);
    Returns(kProgress, 0);
    Returns(kBodyProgress, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpHttpsNotify_routine, {req, 7, 8});
        Call(UpHttpsNotifyBodyProgress_routine, {req});
        watch.ExpectUnchanged();
    }
    // (handle, state, a, b; received, length, argument) and (handle, sent, length, index; entries, argument).
    ExpectCallsTo(kProgress, {{0x10003, 9, 7, 8, 0x10078, 0x1012C, 0xCAFE5A17}});
    ExpectCallsTo(kBodyProgress, {{0x10003, 0x10028, 0x1005F, 0x10001, 3, 0xCAFE5A17}});
    // The body goes to the completion callback only in mode 0; its 0 keeps the body.
    struct Case {
        u32 mode, answer, body, kept;
    } cases[] = {{0, 0, Buf(req, kUhrBodyBuf, kUbData), 1},
                 {0, 1, Buf(req, kUhrBodyBuf, kUbData), 0},
                 {0, 0xFFFFFFFF, Buf(req, kUhrBodyBuf, kUbData), 0},
                 {1, 0, 0, 0},
                 {2, 0, 0, 0}};
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        Plant32(req + kUhrMode, c.mode);
        Plant32(req + kUhrBodyKept, 0xA5A5A5A5);
        Returns(kDone, c.answer);
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpHttpsReportDone_routine, {req});
        if (c.kept)
            watch.ExpectChanges({fentest::At32(req + kUhrBodyKept, 1)});
        else
            watch.ExpectUnchanged();
        ASSERT_EQ(fentest::callLog.calls.size(), 1u);
        // (handle, error, body, received; argument)
        ExpectCallsTo(kDone, {{0x10003, 15, c.body, 0x10078, 0xCAFE5A17}});
    }
}

// Release and the redirect restart on a real connection: its shutdown and
// close run the socket layer's own handlers, and the peer, which answers a
// FIN with its own, sees the connection end. The resolution block's
// forwarder is not translated: played as its contract has it, given the block.
class UpRequestIpTest : public UpClientIpTest {
protected:
    std::vector<u32> forwarded;

    void SetUp() override {
        UpClientIpTest::SetUp();
        AnswerFins();
        Fake(ULibForwardE_routine.address, [this](u32* r) { forwarded.push_back(r[0]); });
    }
    // The FINs and resets among the console's segments from `from` on.
    std::vector<u32> Ends(size_t from) {
        std::vector<u32> out;
        for (size_t i = from; i < segments.size(); i++) {
            if ((segments[i].flags & (kTcpFin | kTcpRst)) != 0)
                out.push_back(segments[i].flags & (kTcpFin | kTcpRst));
        }
        return out;
    }
};

TEST_F(UpRequestIpTest, ReleaseAndRedirectEndTheConnectionThePeerSees) {
    std::vector<std::vector<u32>> got, ends;
    std::vector<u32> blocks;
    Start([&] {
        StartLayer();
        for (bool redirect : {false, true}) {
            const size_t from = segments.size();
            const u32 s = Call(ULibSockSocket_routine.address, {2, kSockTypeStream, 0});
            Call(ULibSockConnect_routine.address, {s, kPeerAt, 8});
            const u32 req = Request(s);
            Wr(req + kUhrUrl, OwnedText("http://a.example/old"));
            Wr(req + kUhrHost, OwnedText("a.example"));
            Wr(req + kUhrPath, OwnedText("/old"));
            blocks.push_back(Allocate(8));
            Wr(req + kUhrResolveBlock, blocks.back());
            if (redirect) {
                Wr(req + kUhrRedirectUrl, OwnedText("http://b.example/new"));
                Call(UpHttpsRedirectRestart_routine.address, {req});
                got.push_back({Rd(req + kUhrSocket), Rd(req + kUhrInUse), Rd(req + kUhrResolveBlock)});
            } else {
                got.push_back({Call(UpHttpsRequestRelease_routine.address, {req}), Rd(req + kUhrInUse)});
            }
            Receive();
            ends.push_back(Ends(from));
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<std::vector<u32>>{{1, 0}, {~0u, 1, 0}})) << "released; restarted without a socket";
    EXPECT_EQ(ends, (std::vector<std::vector<u32>>{{kTcpFin}, {kTcpFin}})) << "one FIN each, no reset";
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(forwarded, std::vector<u32>{blocks[1]}) << "only the restart hands the block on";
    EXPECT_EQ(live.count(blocks[1]), 0u) << "and frees it";
}


TEST_F(UpRequestTest, EmptyRoutinesReturnAtOnce) {
    for (const fen::Routine* routine :
         {&UpHttpsNoOpA_routine, &UpHttpsNoOpB_routine, &UpHttpsNoOpC_routine, &UpHttpsNoOpD_routine})
        EXPECT_EQ(CallDoingNothing(*routine, {0x02345678, 0x5A5B5C5D, 3, 4}).r0, 0x02345678u) << "r0 as it came";
}

} // namespace
} // namespace upclient_test
