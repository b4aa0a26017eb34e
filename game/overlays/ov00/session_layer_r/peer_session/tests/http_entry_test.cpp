// The HTTP client's entry routines over planted literal words, running the
// client's translated routines; the game-image routines behind its veneers,
// its base64 encoder, locks, queue and worker (untranslated) are doubles that
// follow their own contracts, with an allocator whose n-th block can be
// refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"
#include "game/overlays/ov00/session_layer_r/http_client/tests/httpc_fixture.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/tests/fixture/game_test.h"

namespace http_entry_test {
namespace {
using namespace ov00;
using ov0_httpc_fixture::HostEncode;

class HttpEntryTest : public fentest::GameTest {
protected:
    static constexpr u32 kGlobals = 0x02180000, kAllocRoutine = 0x02190000, kReleaseRoutine = 0x02190100,
                         kStopRoutine = 0x02190200, kHeap = 0x021A0000, kTexts = 0x02170000, kBufA = 0x02171000,
                         kBufB = 0x02171100, kErrorWord = 0x02172000, kRequest = 0x02173000, kHeaders = 0x02173800,
                         kCurrent = 0x02174000, kData = 0x02175000, kClient = 0x02178000, kStation = 0x02178100,
                         kHw = 0x02178200, kQueueEntry = 0x02178300;
    u32 heapNext_ = kHeap;
    int allocCall_ = 0, refuseAlloc_ = -1; // the 1-based allocation to refuse
    std::vector<u32> released_, aligns_;   // blocks released; alignment asked per allocation
    std::vector<u32> sizes_;               // the size asked per allocation
    u32 nextId_ = 5;                       // the queue's next request id
    int avoidCall_ = 0, refuseAvoid_ = -1; // the 1-based boundary change to refuse
    bool queueRefuses_ = false;

    // The client globals' words and the request handle's are stored whole: a code, kind or count over a
    // zero upper half shows its width only here.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) {
            for (u32 word :
                 {kHglobStopRoutine, kHglobLinkTextBuilt, kHglobAllocHook, kHglobStarted, kHglobRequestCallback,
                  kHglobSessionError, kHglobFreeHook, kHglobCurrentRequest, kHglobCodedTexts, kHglobCodedTexts + 4,
                  kHglobCodedTexts + 8, kHglobServerUrl, kHglobValueText})
                if (a == kGlobals + word) return 4u;
            return a - kRequest < kHttpRequestHandleBytes && (a - kRequest) % 4 == 0 ? 4u : 0u;
        });
    }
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
        avoidCall_ = 0;
        refuseAvoid_ = -1;
        queueRefuses_ = false;
        released_.clear();
        aligns_.clear();
        sizes_.clear();
        Fill(kGlobals, kHttpGlobalBytes, 0);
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
        for (u32 i = 0; i < std::size(pools); i++) PlantString(kTexts + 0x100 * i, "Name" + std::to_string(i));
        for (u32 i = 0; i < std::size(pools); i++) Plant32(pools[i], kTexts + 0x100 * i);
        Plant32(kErrorWord, 0xEEEEEEEE);
        // The core record behind its error word, its hooks as the loop reaches them.
        Fill(kClient, 40, 0);
        Plant32(kHttpClientErrorWordPool, kClient + kHcsError);
        Plant32(kClient + kHcsAllocHook, kAllocRoutine);
        Plant32(kClient + kHcsFreeHook, kReleaseRoutine);
        Plant32(kHttpLoopAllocHookWordPool, kClient + kHcsAllocHook);
        Plant32(kHttpLoopFreeHookWordPool, kClient + kHcsFreeHook);
        Plant32(kHttpLoopCurrentEntryPool, kQueueEntry);
        Plant32(kQueueEntry, 0); // no request running

        Fake(kAllocRoutine, [this](u32* r) {
            aligns_.push_back(r[1]);
            sizes_.push_back(r[0]);
            if (++allocCall_ == refuseAlloc_) return 0u;
            const u32 block = heapNext_;
            heapNext_ += (r[0] + 15) & ~15u;
            return block;
        });
        Fake(kReleaseRoutine, [this](u32* r) { released_.push_back(r[0]); });
        // The game-image routines behind the veneers, to their stated results.
        for (u32 a : {HttpStrLen_routine.address, HttpStrLenB_routine.address})
            Fake(a, [this](u32* r) -> u32 { return static_cast<u32>(String(r[0]).size()); });
        Fake(HttpMemCopy_routine.address, [this](u32* r) {
            for (u32 i = 0; i < r[2]; i++) Put8(r[0] + i, Peek8(r[1] + i));
        });
        // At most n bytes, stopping at a zero byte; a terminator, not counted.
        Fake(HttpBase64Encode_routine.address, [this](u32* r) -> u32 {
            const std::string out = HostEncode(Bytes(r[1], r[2]));
            PlantString(r[0], out);
            return static_cast<u32>(out.size());
        });
        Fake(HttpForward_routine.address, [this](u32* r) {
            const std::string text = std::to_string(r[1]);
            PlantString(r[0], text);
            return static_cast<u32>(text.size());
        });
        // r0 &handle, r1 &request; a zeroed handle and request record, 1.
        Fake(HttpRequestCreate_routine.address, [this](u32* r) {
            Fill(kRequest, kHttpRequestHandleBytes, 0);
            Fill(kHeaders, kHttpRequestBytes, 0);
            Plant32(r[0], kRequest);
            Plant32(r[1], kHeaders);
            return 1u;
        });
        Fake(HttpBoundaryAvoid_routine.address, [this](u32*) { return ++avoidCall_ == refuseAvoid_ ? 0u : 1u; });
        Fake(HttpQueueAppend_routine.address, [this](u32*) { return queueRefuses_ ? ~0u : nextId_++; });
        for (u32 a : {HttpLockEnter_routine.address, HttpLockLeave_routine.address, HttpQueueLock_routine.address,
                      HttpQueueUnlock_routine.address, HttpWorkerWake_routine.address, HttpBusyClear_routine.address})
            Spy(a);
        Fill(kRequest, kHttpRequestHandleBytes, 0);
        Fill(kHeaders, kHttpRequestBytes, 0);
    }
    // The form fields the request holds, first to last: name, value text.
    std::vector<std::pair<std::string, u32>> FormFields() {
        std::vector<std::pair<std::string, u32>> out;
        const u32 first = Peek32(kHeaders + kHreqFormFields);
        for (u32 e = first; e != 0 && out.size() < 8;) {
            out.push_back({String(Peek32(e + kHfldName)), Peek32(e + kHfldValue)});
            e = Peek32(e + kHfldNext);
            if (e == first) break;
        }
        return out;
    }
    // Whether `block` came back to the release routine.
    bool Released(u32 block) { return std::find(released_.begin(), released_.end(), block) != released_.end(); }
};

// ---- start and stop ----

TEST_F(HttpEntryTest, StartSetsTheClientUpAndEncodesTheTwoTexts) {
    Fill(kGlobals, 52, 0xAB);
    Plant32(kGlobals + kHglobAllocHook, 0); // set from the arguments
    Plant32(kHttpLibStartStationIdPool, kStation);
    Plant32(kHttpLibStartFormatPool, 0x2222);
    Plant32(kHttpLibStartTextABufferPool, kBufA);
    Plant32(kHttpLibStartTextBBufferPool, kBufB);
    Plant32(kHttpLibStartLinkInfoPool, 0x3333);
    PlantBytes(kHw, {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
    Plant32(0x0207BA04, kHw), Plant32(0x0207BA00, SysByteCopy_routine.address);
    Fill(kBufA, 64, 0xCC);
    Fill(kBufB, 64, 0xCC);
    PlantString(kData, "host.example:80");
    PlantString(kData + 0x40, "ENCODED");
    PlantString(kData + 0x80, "ABCDxyz");
    PlantString(kData + 0xC0, "0123456789abcdefGHIJ");
    Spy(HttpLibFormatText_routine.address);
    Returns(HttpLibMutexInitA_routine.address, 1);
    Returns(HttpLibMutexInitB_routine.address, 1);
    Returns(HttpQueueLockInit_routine.address, 1);
    Returns(HttpWorkerStart_routine.address, 1);
    Returns(HttpLibLinkInfo_routine.address, 0x4444);

    // The core record's words its start clears.
    for (u32 at : {kHcsError, kHcsWord16, kHcsWord20, kHcsWord28, kHcsWord32}) Plant32(kClient + at, 0x5A5A5A5A);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(HttpLibStart_routine, {kAllocRoutine, kReleaseRoutine, kData, kData + 0x40},
                   {kData + 0x80, kData + 0xC0, 0x5555})
                  .r0,
              1u);
    {
        // Every global word, the core record, both coded buffers, the station text and the two copies
        // (the worker's stack after them is its own).
        auto text = [](u32 at, const std::string& t) {
            std::vector<u8> b(t.begin(), t.end());
            b.push_back(0);
            return fentest::ChangedBytes{at, b};
        };
        std::vector<fentest::ChangedBytes> rows{fentest::At32(kGlobals + kHglobStopRoutine, 0xABABABAB),
                                                fentest::At32(kGlobals + kHglobLinkTextBuilt, 0x4444),
                                                fentest::At32(kGlobals + kHglobValueText, kHeap + 0x10),
                                                fentest::At32(kGlobals + kHglobAllocHook, kAllocRoutine),
                                                fentest::At32(kGlobals + kHglobServerUrl, kHeap),
                                                fentest::At32(kGlobals + kHglobStarted, 1),
                                                fentest::At32(kGlobals + kHglobRequestCallback, 0x5555),
                                                fentest::At32(kGlobals + kHglobSessionError, 0),
                                                fentest::At32(kGlobals + kHglobFreeHook, kReleaseRoutine),
                                                fentest::At32(kGlobals + kHglobCurrentRequest, 0xFFFFFFFF),
                                                fentest::ZerosAt(kGlobals + kHglobCodedTexts, 12),
                                                fentest::At32(kClient + kHcsState, 1),
                                                fentest::At32(kClient + kHcsAllocHook, kAllocRoutine),
                                                fentest::At32(kClient + kHcsFreeHook, kReleaseRoutine),
                                                fentest::At32(kClient + kHcsWorkerStack, kHeap + 0x20),
                                                fentest::At32(kClient + kHcsError, 0),
                                                fentest::At32(kClient + kHcsWord16, 0),
                                                fentest::At32(kClient + kHcsWord20, 0),
                                                fentest::At32(kClient + kHcsWord28, 0),
                                                fentest::At32(kClient + kHcsWord32, 0),
                                                text(kBufA, HostEncode("ABCD")),
                                                text(kBufB, HostEncode("0123456789abcdef")),
                                                text(kStation, HostEncode("021a2b3c4d5e")),
                                                text(kHeap, "host.example:80"),
                                                text(kHeap + 0x10, "ENCODED")};
        watch.ExpectChangesWithin({{kGlobals, kGlobals + kHttpGlobalBytes},
                                   {kClient, kClient + 40},
                                   {kBufA, kBufA + 64},
                                   {kBufB, kBufB + 64},
                                   {kStation, kStation + 32},
                                   {kHeap, kHeap + 0x20}},
                                  rows);
        CheckStoreWidths(watch);
    }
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
    EXPECT_EQ(String(kBufA), HostEncode("ABCD")) << "first 4 bytes, terminated";
    EXPECT_EQ(String(kBufB), HostEncode("0123456789abcdef")) << "first 16 bytes, terminated";
    EXPECT_EQ(String(kStation), HostEncode("021a2b3c4d5e")) << "the hardware address in hexadecimal";
    ExpectCallsTo(HttpLibFormatText_routine, {{0x2222}}); // (output)
    ExpectCallsTo(HttpLibLinkInfo_routine, {{0x3333}});   // (output)
    // The core record and its worker on an 8192-byte stack.
    EXPECT_EQ(Peek32(kClient + kHcsAllocHook), kAllocRoutine);
    EXPECT_EQ(Peek32(kClient + kHcsFreeHook), kReleaseRoutine);
    EXPECT_EQ(Peek32(kClient + kHcsState), 1u);
    // (priority, stack base)
    ExpectCallsTo(HttpWorkerStart_routine, {{10, Peek32(kClient + kHcsWorkerStack)}});
    EXPECT_EQ(aligns_, (std::vector<u32>{4, 4, 8})) << "two text copies, then the stack";
    EXPECT_TRUE(released_.empty());
}

TEST_F(HttpEntryTest, StartFailureReleasesTheCopiesMadeAndKeepsItsCode) {
    struct Case {
        const char* name;
        int refuseAlloc; // 1-based allocation that fails, 0 none: the two copies, then the stack
        u32 workers, code;
        int releases; // the copies released (the worker's stack aside)
    } cases[] = {
        {"address copy", 1, 1, 1, 0},
        {"encoded copy", 2, 1, 1, 1},
        {"worker stack", 3, 1, 8, 2},
        {"worker", 0, 0, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig();
        refuseAlloc_ = c.refuseAlloc;
        Plant32(kHttpLibStartStationIdPool, kStation);
        Plant32(0x0207BA04, kHw), Plant32(0x0207BA00, SysByteCopy_routine.address);
        for (u32 a : {HttpLibFormatText_routine.address, HttpLibLinkInfo_routine.address}) Spy(a);
        Returns(HttpLibMutexInitA_routine.address, 1);
        Returns(HttpLibMutexInitB_routine.address, 1);
        Returns(HttpQueueLockInit_routine.address, 1);
        Returns(HttpWorkerStart_routine.address, c.workers);
        Plant32(kHttpLibStartTextABufferPool, kBufA);
        Plant32(kHttpLibStartTextBBufferPool, kBufB);
        PlantString(kData, "x");
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpLibStart_routine, {kAllocRoutine, kReleaseRoutine, kData, kData}, {kData, kData, 0}).r0,
                  0u);
        CheckStoreWidths(watch);
        EXPECT_EQ(Peek32(kGlobals + kHglobSessionError), c.code);
        EXPECT_EQ(Peek32(kGlobals + kHglobStarted), 0u);
        std::vector<u32> copies = released_;
        if (c.workers == 0) {
            ASSERT_FALSE(copies.empty());
            EXPECT_EQ(copies.front(), kHeap + 0x20) << "the worker's stack first";
            copies.erase(copies.begin());
        }
        ASSERT_EQ(copies.size(), static_cast<size_t>(c.releases));
        if (c.releases == 1) {
            EXPECT_EQ(copies[0], kHeap) << "the address copy";
        } else if (c.releases == 2) {
            EXPECT_EQ(copies, (std::vector<u32>{kHeap + 0x10, kHeap})) << "encoded copy, then address copy";
        }
        EXPECT_EQ(CallsTo(HttpLibLinkInfo_routine.address).size(), 0u);
        EXPECT_EQ(Peek32(kClient + kHcsState), 0u);
    }
}

TEST_F(HttpEntryTest, StopSetKeepsTheWordAndContinuesIntoTheStopRoutine) {
    Plant32(kGlobals + kHglobStarted, 0x5A5A0001); // every byte set: the whole word is cleared
    Plant32(kHttpLibStopRoutinePool, kStopRoutine);
    Plant32(kHttpLibStopArgPool, 0x777);
    Fake(kStopRoutine, [](u32*) { return 0x99u; });
    EXPECT_EQ(CallChanging(
                  HttpLibStopSet_routine, {0x1234},
                  {fentest::At32(kGlobals + kHglobStopRoutine, 0x1234), fentest::At32(kGlobals + kHglobStarted, 0)}),
              0x99u);
    auto calls = CallsTo(kStopRoutine);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].r0, 0x777u);
    EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "the caller's return";
}

// ---- parameters ----

// The three texts become coded texts of the session record; a text that is
// too long stops the rest, and the table is swept clean again.
TEST_F(HttpEntryTest, ParamsSetStopsAtTheFirstTextThatFails) {
    const std::string texts[] = {"alpha", "beta7", "gamma"};
    for (int failing : {-1, 0, 1, 2}) {
        SCOPED_TRACE(failing);
        Rig();
        u32 text[3];
        for (int i = 0; i < 3; i++) {
            text[i] = kData + 0x100 * static_cast<u32>(i + 1);
            PlantString(text[i], i == failing ? std::string(11, 'x') : texts[i]);
        }
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpParamsSet_routine, {text[0], text[1], text[2]}).r0, failing < 0 ? 1u : 0u);
        // The three coded-text words (their texts checked below) or the table swept and the error; the
        // coded texts in the heap as made.
        std::vector<fentest::ChangedBytes> rows = watch.AsLeftWithin({{kHeap, kHeap + 0x100}});
        if (failing < 0) {
            for (u32 i = 0; i < 3; i++)
                rows.push_back(
                    fentest::At32(kGlobals + kHglobCodedTexts + 4 * i, Peek32(kGlobals + kHglobCodedTexts + 4 * i)));
        } else {
            rows.push_back(fentest::ZerosAt(kGlobals + kHglobCodedTexts, 12));
            rows.push_back(fentest::At32(kGlobals + kHglobSessionError, kHttpSessionTooLong));
        }
        watch.ExpectChangesWithin({{kGlobals, kGlobals + kHttpGlobalBytes}, {kHeap, kHeap + 0x100}}, rows);
        CheckStoreWidths(watch);
        const int made = failing < 0 ? 3 : failing;
        for (int i = 0; i < 3; i++) {
            const u32 coded = Peek32(kGlobals + kHglobCodedTexts + 4 * static_cast<u32>(i));
            if (failing < 0) {
                EXPECT_EQ(String(coded), HostEncode(texts[i])) << i;
            } else {
                EXPECT_EQ(coded, 0u) << i << ": swept";
            }
        }
        if (failing >= 0) {
            EXPECT_EQ(Peek32(kGlobals + kHglobSessionError), kHttpSessionTooLong);
            EXPECT_EQ(released_.size(), static_cast<size_t>(made)) << "the texts made before are freed";
        } else {
            EXPECT_TRUE(released_.empty());
        }
        auto order = CallOrder();
        EXPECT_EQ(order.front(), HttpLockEnter_routine.address);
        EXPECT_EQ(order.back(), HttpLockLeave_routine.address);
    }
}

// ---- requests ----

TEST_F(HttpEntryTest, QueryAMarksKindOneWithTheValueAndQueuesIt) {
    Plant32(kGlobals + kHglobCurrentRequest, 0x5A5A5A5A);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpQueryA_routine, {0xCAFE}).r0, 1u);
        // The handle's kind, value and id, the current request, the queue's submitted mark; the
        // created records are the creation's.
        watch.ExpectChanges({fentest::At32(kRequest + kHrhKind, 1), fentest::At32(kRequest + kHrhKindWordA, 0xCAFE),
                             fentest::At32(kRequest + kHrhId, 5), fentest::At32(kGlobals + kHglobCurrentRequest, 5),
                             fentest::At32(kHeaders + kHreqSubmitted, 1)});
        CheckStoreWidths(watch);
    }
    // (handle word, request word, value text, body buffer, its size, extra text): the two words sit in
    // the routine's frame, below its two saved registers and above its two stack arguments.
    ExpectCallsTo(HttpRequestCreate_routine, {{kStackTop - 16, kStackTop - 12, kTexts, kTexts + 0x100, 128, 0}});
    EXPECT_EQ(Peek32(kRequest + kHrhKind), 1u);
    EXPECT_EQ(Peek32(kRequest + kHrhKindWordA), 0xCAFEu);
    ExpectCallsTo(HttpQueueAppend_routine, {{kHeaders}}); // (request)
    EXPECT_EQ(Peek32(kRequest + kHrhId), 5u) << "the queue's id";
    EXPECT_EQ(Peek32(kGlobals + kHglobCurrentRequest), 5u);
    EXPECT_EQ(Peek32(kHeaders + kHreqSubmitted), 1u);

    // A request the queue refuses is released again.
    Rig();
    queueRefuses_ = true;
    EXPECT_EQ(Call(HttpQueryA_routine, {1}).r0, 0u);
    EXPECT_TRUE(Released(kHeaders));
    EXPECT_TRUE(Released(kRequest));
    EXPECT_EQ(Peek32(kGlobals + kHglobSessionError), kHttpSessionBadUrl);

    Rig();
    Returns(HttpRequestCreate_routine.address, 0);
    EXPECT_EQ(Call(HttpQueryA_routine, {1}).r0, 0u);
    EXPECT_EQ(CallsTo(HttpQueueAppend_routine.address).size(), 0u);
}

TEST_F(HttpEntryTest, QueryBSizesTheReplyByTheCount) {
    const std::pair<u32, u32> cases[] = {{0, 128}, {1, 256}, {3, 768}, {0xFFFFFFFF, 128}, {0x00800000, 128}};
    for (auto [count, size] : cases) {
        SCOPED_TRACE(count);
        heapNext_ = kHeap;
        const size_t from = fentest::callLog.calls.size();
        sizes_.clear(), aligns_.clear();
        EXPECT_EQ(Call(HttpQueryB_routine, {0x02176000, 4711, count}).r0, 1u);
        // (handle word, request word, address text, the reply buffer, its size, no extra text): the two
        // words in the frame below the nine saved registers, above the two stack arguments.
        ExpectCallsTo(HttpRequestCreate_routine, {{kStackTop - 64, kStackTop - 60, kTexts + 0x200, kHeap, size, 0}},
                      from);
        ASSERT_FALSE(sizes_.empty());
        EXPECT_EQ(sizes_[0], size) << "the reply buffer first";
        EXPECT_EQ(aligns_, std::vector<u32>(sizes_.size(), 4)) << "every block word-aligned";
        EXPECT_EQ(Peek32(kRequest + kHrhKindWordB), count);
    }
}

TEST_F(HttpEntryTest, QueryBCarriesValueAndCountAsCodedFormFields) {
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(HttpQueryB_routine, {0x02176000, 4711, 3}).r0, 1u);
    const auto fields = FormFields();
    ASSERT_EQ(fields.size(), 2u);
    // The handle's words, its id and the current request, the queue's mark; the coded texts and the
    // field entries in the heap and the request's field list are checked below.
    watch.ExpectChanges(
        watch.AsLeftWithin({{kHeap, kHeap + 0x400}, {kHeaders, kHeaders + kHttpRequestBytes}}) +
        std::vector<fentest::ChangedBytes>{
            fentest::At32(kRequest + kHrhKind, 2), fentest::At32(kRequest + kHrhKindWordA, 0x02176000),
            fentest::At32(kRequest + kHrhKindWordB, 3), fentest::At32(kRequest + kHrhBodyBuffer, kHeap),
            fentest::At32(kRequest + kHrhCodedTextA, fields[0].second),
            fentest::At32(kRequest + kHrhCodedTextB, fields[1].second), fentest::At32(kRequest + kHrhId, 5),
            fentest::At32(kGlobals + kHglobCurrentRequest, 5), fentest::At32(kHeaders + kHreqSubmitted, 1)});
    CheckStoreWidths(watch);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].first, "Name3");
    EXPECT_EQ(fields[1].first, "Name4");
    EXPECT_EQ(String(fields[0].second), HostEncode("4711"));
    EXPECT_EQ(String(fields[1].second), HostEncode("3"));
    // Each number written as decimal into the frame's buffer (buffer, number), then that buffer's
    // characters coded into the text's block (destination, source, n): the encoder's model stops at a
    // zero, so only the count shows a length too long.
    const auto decimals = CallsTo(HttpForward_routine.address);
    ASSERT_EQ(decimals.size(), 2u);
    ExpectCallsTo(HttpForward_routine, {{decimals[0].r0, 4711}, {decimals[1].r0, 3}});
    ExpectCallsTo(HttpBase64Encode_routine,
                  {{fields[0].second, decimals[0].r0, 4}, {fields[1].second, decimals[1].r0, 1}});
    const u32 first = Peek32(kHeaders + kHreqFormFields);
    EXPECT_EQ(Peek32(first + kHfldValueLength), HostEncode("4711").size()) << "the value's length is kept";
    const std::pair<u32, u32> words[] = {
        {kHrhKind, 2},           {kHrhKindWordA, 0x02176000},        {kHrhKindWordB, 3},
        {kHrhBodyBuffer, kHeap}, {kHrhCodedTextA, fields[0].second}, {kHrhCodedTextB, fields[1].second}};
    for (auto [offset, value] : words) EXPECT_EQ(Peek32(kRequest + offset), value) << "+" << offset;
    EXPECT_EQ(Peek32(kHeaders + kHreqSubmitted), 1u);
    EXPECT_TRUE(released_.empty()) << "the buffers stay with the request";
    EXPECT_EQ(Peek32(kErrorWord), 0xEEEEEEEEu);
}

TEST_F(HttpEntryTest, QueryBFailuresReleaseWhatWasAllocatedNewestFirst) {
    // Blocks in order of allocation: B (reply), B2 (value text), B3 (count text).
    struct Case {
        const char* name;
        int refuseAlloc, refuseAvoid; // 1-based allocation, boundary change that fails
        bool create, queueRefuses;
        int released; // how many of B, B2, B3 come back, newest first
        bool error1, requestReleased;
    } cases[] = {
        {"reply buffer", 1, 0, true, false, 0, true, false}, {"value text", 2, 0, true, false, 1, true, false},
        {"count text", 3, 0, true, false, 2, true, false},   {"create", 0, 0, false, false, 3, false, false},
        {"first field", 0, 1, true, false, 3, true, true},   {"second field", 0, 2, true, false, 3, true, true},
        {"field entry", 4, 0, true, false, 3, true, true},   {"submit", 0, 0, true, true, 3, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig();
        refuseAlloc_ = c.refuseAlloc;
        refuseAvoid_ = c.refuseAvoid;
        queueRefuses_ = c.queueRefuses;
        std::vector<u32> blocks;
        Fake(kAllocRoutine, [&](u32* r) {
            if (++allocCall_ == refuseAlloc_) return 0u;
            blocks.push_back(heapNext_);
            heapNext_ += (r[0] + 15) & ~15u;
            return blocks.back();
        });
        if (!c.create) Returns(HttpRequestCreate_routine.address, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpQueryB_routine, {0x02176000, 12, 2}).r0, 0u);
        watch.ExpectChangesWithin({{kErrorWord, kErrorWord + 4}},
                                  c.error1 ? std::vector<fentest::ChangedBytes>{fentest::At32(kErrorWord, 1)}
                                           : std::vector<fentest::ChangedBytes>{});
        CheckStoreWidths(watch);
        const std::vector<u32> buffers(blocks.begin(), blocks.begin() + std::min<size_t>(blocks.size(), 3));
        std::vector<u32> back;
        for (u32 b : released_)
            if (std::find(buffers.begin(), buffers.end(), b) != buffers.end()) back.push_back(b);
        EXPECT_EQ(back, std::vector<u32>(buffers.rbegin(), buffers.rend()));
        EXPECT_EQ(back.size(), static_cast<size_t>(c.released));
        EXPECT_EQ(Peek32(kErrorWord), c.error1 ? 1u : 0xEEEEEEEEu);
        EXPECT_EQ(Released(kHeaders), c.requestReleased);
        EXPECT_EQ(Released(kRequest), c.requestReleased);
        for (size_t i = 3; i < blocks.size(); i++) {
            EXPECT_TRUE(Released(blocks[i])) << "the field entry made goes with the request";
        }
    }
}

TEST_F(HttpEntryTest, QueryCChecksCapacityAndTextLength) {
    struct Case {
        const char* name;
        std::string text;
        u32 need, capacity, result, error;
        u32 block; // the first block asked (the coded text's: its base64 length and a terminator); 0 none
    } cases[] = {
        // refused rows ask for no block: the checks come before the coded text is sized
        {"capacity below need", "abc", 100, 99, 0, 7, 0},
        {"capacity equal to need", "abc", 100, 100, 1, 0xEEEEEEEE, 4 + 1},
        {"need above capacity by the top bit", "abc", 0x80000000, 0x7FFFFFFF, 0, 7, 0},
        // six characters code to 8 and seven to 12: a length asked one too many shows
        {"6 characters", "abcdef", 8, 8, 1, 0xEEEEEEEE, 8 + 1},
        {"32 characters", std::string(32, 'x'), 8, 8, 1, 0xEEEEEEEE, 44 + 1},
        {"33 characters", std::string(33, 'x'), 8, 8, 0, 7, 0},
        {"a long text", std::string(300, 'y'), 8, 8, 0, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig();
        PlantString(kData, c.text);
        Plant32(kData + kHttpQueryEntryNeed, c.need);
        if (c.result == 0) {
            // Refused before anything is made: the error only.
            EXPECT_EQ(CallChanging(HttpQueryC_routine, {kData, 0x02177000, c.capacity, 0},
                                   {fentest::At32(kErrorWord, c.error)}),
                      0u);
            EXPECT_EQ(heapNext_, kHeap) << "nothing allocated";
        } else {
            EXPECT_EQ(Call(HttpQueryC_routine, {kData, 0x02177000, c.capacity, 0}).r0, 1u);
            EXPECT_EQ(Peek32(kErrorWord), c.error);
        }
        EXPECT_EQ(sizes_.empty() ? 0u : sizes_[0], c.block);
    }
}

TEST_F(HttpEntryTest, QueryCSendsTheEntryTextAsACodedFormField) {
    PlantString(kData, "player-7");
    Plant32(kData + kHttpQueryEntryNeed, 500);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(HttpQueryC_routine, {kData, 0x02177000, 600, 1}).r0, 1u);
    // The handle's words, its id and the current request, the queue's mark; the coded text, its field
    // entry and the request's field list as checked below.
    watch.ExpectChanges(watch.AsLeftWithin({{kHeap, kHeap + 0x400}, {kHeaders, kHeaders + kHttpRequestBytes}}) +
                        std::vector<fentest::ChangedBytes>{
                            fentest::At32(kRequest + kHrhKind, 3), fentest::At32(kRequest + kHrhKindWordA, kHeap),
                            fentest::At32(kRequest + kHrhKindWordB, 500), fentest::At32(kRequest + kHrhId, 5),
                            fentest::At32(kGlobals + kHglobCurrentRequest, 5),
                            fentest::At32(kHeaders + kHreqSubmitted, 1)});
    CheckStoreWidths(watch);
    // (handle word, request word, value text, the caller's buffer, the entry's need, extra text)
    // The two words in the frame below the eight saved registers, above the two stack arguments.
    ExpectCallsTo(HttpRequestCreate_routine, {{kStackTop - 40, kStackTop - 36, kTexts + 0x500, 0x02177000, 500, 1}});
    ASSERT_FALSE(sizes_.empty());
    EXPECT_EQ(sizes_[0], 12u + 1) << "player-7 in base64 and its terminator, first";
    EXPECT_EQ(aligns_, std::vector<u32>(sizes_.size(), 4)) << "every block word-aligned";
    const auto fields = FormFields();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].first, "Name6");
    EXPECT_EQ(fields[0].second, kHeap);
    EXPECT_EQ(String(kHeap), HostEncode("player-7"));
    ExpectCallsTo(HttpBase64Encode_routine, {{kHeap, kData, 8}}); // (destination, source, the text's length)
    EXPECT_EQ(Peek32(kRequest + kHrhKind), 3u);
    EXPECT_EQ(Peek32(kRequest + kHrhKindWordA), kHeap);
    EXPECT_EQ(Peek32(kRequest + kHrhKindWordB), 500u);
    EXPECT_EQ(Peek32(kHeaders + kHreqSubmitted), 1u);
    EXPECT_TRUE(released_.empty());
}

TEST_F(HttpEntryTest, QueryCWithAnEmptyTextSubmitsWithoutField) {
    u32 asked = 0;
    Fake(kAllocRoutine, [&](u32* r) {
        asked = r[0];
        return kHeap;
    });
    PlantString(kData, "");
    Plant32(kData + kHttpQueryEntryNeed, 16);
    EXPECT_EQ(Call(HttpQueryC_routine, {kData, 0x02177000, 16, 0}).r0, 1u);
    EXPECT_EQ(asked, 1u);
    EXPECT_TRUE(FormFields().empty());
    EXPECT_EQ(CallsTo(HttpBase64Encode_routine.address).size(), 0u);
    EXPECT_EQ(Peek32(kRequest + kHrhKindWordA), kHeap);
    EXPECT_EQ(Peek32(kHeaders + kHreqSubmitted), 1u);
}

TEST_F(HttpEntryTest, QueryCFailuresReleaseTheFieldBuffer) {
    struct Case {
        const char* name;
        int refuseAlloc, refuseAvoid;
        bool create, queueRefuses;
        bool released, error1, requestReleased;
    } cases[] = {
        {"buffer", 1, 0, true, false, false, true, false}, {"create", 0, 0, false, false, true, false, false},
        {"field", 0, 1, true, false, true, true, true},    {"field entry", 2, 0, true, false, true, true, true},
        {"submit", 0, 0, true, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig();
        refuseAlloc_ = c.refuseAlloc;
        refuseAvoid_ = c.refuseAvoid;
        queueRefuses_ = c.queueRefuses;
        if (!c.create) Returns(HttpRequestCreate_routine.address, 0);
        PlantString(kData, "abcd");
        Plant32(kData + kHttpQueryEntryNeed, 4);
        EXPECT_EQ(Call(HttpQueryC_routine, {kData, 0x02177000, 4, 0}).r0, 0u);
        EXPECT_EQ(Released(kHeap), c.released);
        EXPECT_EQ(Peek32(kErrorWord), c.error1 ? 1u : 0xEEEEEEEEu);
        // The request goes back with its handle, both as the creation gave them.
        EXPECT_EQ(Released(kHeaders), c.requestReleased);
        EXPECT_EQ(Released(kRequest), c.requestReleased);
    }
}

// ---- cancel ----

TEST_F(HttpEntryTest, CancelWhileIdleFreesTheBusyFlagAgain) {
    Returns(HttpBusyTrySet_routine.address, 1);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(HttpQueryCancel_routine, {}).r0, 0u);
    watch.ExpectUnchanged();
    CheckStoreWidths(watch);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{HttpBusyTrySet_routine.address, HttpBusyClear_routine.address}));
}

// The current request is cancelled where it is: still queued, it is taken
// off the queue; running (still without a socket), its request is marked
// for the worker.
TEST_F(HttpEntryTest, CancelWhileBusyCancelsTheCurrentRequest) {
    // a request id past a halfword: the current id is read whole
    constexpr u32 kId = 0x00010042, kRunning = 0x02179000, kRunningRequest = 0x02179100;
    for (bool running : {false, true}) {
        SCOPED_TRACE(running);
        Rig();
        Returns(HttpBusyTrySet_routine.address, 0);
        Plant32(kHttpCurrentRequestPool, kCurrent);
        Plant32(kCurrent, kId);
        Returns(HttpQueueCancelQueued_routine.address, 1);
        Fill(kRunningRequest, kHttpRequestBytes, 0);
        Plant32(kRunning + kHqeId, kId), Plant32(kRunning + kHqeRequest, kRunningRequest);
        Plant32(kRunning + kHqeSocket, ~0u);
        Plant32(kQueueEntry, running ? kRunning : 0);

        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpQueryCancel_routine, {}).r0, 1u);
        // Running: its request marked for the worker; queued: the queue's double takes it off.
        if (running)
            watch.ExpectChanges({fentest::At32(kRunningRequest + kHreqCancel, 1)});
        else
            watch.ExpectUnchanged();
        CheckStoreWidths(watch);

        std::vector<u32> order = {HttpBusyTrySet_routine.address, HttpLockEnter_routine.address,
                                  HttpLockLeave_routine.address, HttpQueueLock_routine.address};
        if (!running) order.push_back(HttpQueueCancelQueued_routine.address);
        order.push_back(HttpQueueUnlock_routine.address);
        EXPECT_EQ(CallOrder(), order);
        if (running) {
            EXPECT_EQ(Peek32(kRunningRequest + kHreqCancel), 1u);
        } else {
            ExpectCallsTo(HttpQueueCancelQueued_routine, {{kId}}); // (id)
        }
    }
}

} // namespace
} // namespace http_entry_test
