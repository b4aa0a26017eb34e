// The handle-set step on a planted handle set and session: pacing by the
// held clock, the walk waiting for the eighth cycle, the collection's list
// query, the job's two endings and the peer-list receive bracket. The walk,
// the session wrappers, the glue's handles and the peer-list routines are
// the real ones over the session layer's error record; the text-protocol
// session stands in.
#include <gtest/gtest.h>

#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/tests/handles_fixture.h"

namespace ov0_svcq_handle_set_test {
namespace {
using namespace svcqhtest;
using fentest::At32;
using fentest::At8;
using fentest::MemoryWatch;

class SvcqHandleSetTest : public SvcqHandlesTest {
protected:
    static constexpr u32 kFailDetail = 0x0D0D0009, kResultBase = 0x0C0C0C00;

    void SetUp() override {
        SvcqHandlesTest::SetUp();
        // The set's fields all differ; the ones the step reads are planted.
        PlantDistinctSet(3);
        Plant32(kSet + kSvcqHandleSetForceReceive, 0);
        Plant32(kSet + kSvcqHandleSetStampLo, 0), Plant32(kSet + kSvcqHandleSetStampHi, 0);
        Plant32(kSet + kSvcqHandleSetResult, 0);
        Plant32(0x022E3B34, kFailDetail);
        Plant32(0x022E4730, kResultBase);
        // One pass of the text-protocol session (not translated): (holder, 0).
        Fake(DocSessionProcess_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHolder);
            EXPECT_EQ(r[1], 0u);
            return processResult;
        });
        now = 5000;
    }
    // A running job: state 1, walk phase and pass counter as given.
    void Job(u32 phase, u32 passes, u32 cycles) {
        Plant32(kSet + kSvcqHandleSetState, 1);
        Put8(kSet + kSvcqHandleSetPhase, phase);
        Put8(kSet + kSvcqHandleSetPasses, passes);
        Put8(kSet + kSvcqHandleSetNext, 0);
        Plant32(kSet + kSvcqHandleSetCycles, cycles);
    }
    std::vector<u32> DoneCalls() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(kDone)) {
            EXPECT_EQ(c.r2, 0xD0u) << "the completion routine's argument";
            out.push_back(c.r0);
        }
        return out;
    }
    u32 processResult = 0;
};

TEST_F(SvcqHandleSetTest, StepDoesNothingWithoutAHandleSetOrWhileAnErrorIsPending) {
    Job(0, 2, 8);
    Handles({{3, 9}});
    Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet, 0);
    {
        MemoryWatch watch = WatchMemory();
        Call(SvcqHandleSetStep_routine, {});
        watch.ExpectUnchanged();
        EXPECT_TRUE(CallOrder().empty());
    }
    Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet, kSet);
    SetError(6, 0);
    {
        MemoryWatch watch = WatchMemory();
        Call(SvcqHandleSetStep_routine, {});
        watch.ExpectUnchanged();
        EXPECT_TRUE(CallOrder().empty());
    }
    // A set with no handle array: its session is only paced (a cycle due), and without a session nothing.
    SetError(0, 0);
    Plant32(kSet + kSvcqHandleSetArray, 0);
    const u32 cycles = Set32(kSvcqHandleSetCycles);
    now = 7000, nowHigh = 0;
    fentest::callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        Call(SvcqHandleSetStep_routine, {});
        watch.ExpectChanges({At32(kSet + kSvcqHandleSetCycles, cycles + 1), At32(kSet + kSvcqHandleSetStampLo, 7000),
                             At32(kSet + kSvcqHandleSetStampHi, 0)});
        ExpectSetWidths(watch);
        ExpectCallsTo(DocSessionProcess_routine, {{kHolder, 0}});
    }
    Plant32(kHolder, 0);
    now += 300;
    fentest::callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(SvcqHandleSetStep_routine, {});
    watch.ExpectUnchanged();
    ExpectCallsTo(DocSessionProcess_routine, {});
}

// The reset idles the set: state word, walk phase and pass counter, nothing beside them.
TEST_F(SvcqHandleSetTest, ResetIdlesStatePhaseAndPasses) {
    PlantDistinctSet(9);
    Plant32(kSet + kSvcqHandleSetState, 0x80000001);
    Put8(kSet + kSvcqHandleSetPhase, 0x82), Put8(kSet + kSvcqHandleSetPasses, 0x83);
    MemoryWatch watch = WatchMemory();
    Call(SvcqHandleSetReset_routine, {});
    watch.ExpectChanges({At32(kSet + kSvcqHandleSetState, 0), At8(kSet + kSvcqHandleSetPhase, 0),
                         At8(kSet + kSvcqHandleSetPasses, 0)});
    ExpectSetWidths(watch);
    watch.ExpectStores({{kSet + kSvcqHandleSetState, 4, 0},
                        {kSet + kSvcqHandleSetPhase, 1, 0},
                        {kSet + kSvcqHandleSetPasses, 1, 0}});
    // No handle set: nothing stored.
    Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet, 0);
    MemoryWatch none = WatchMemory();
    Call(SvcqHandleSetReset_routine, {});
    none.ExpectUnchanged();
}

// The receive-anyway word is read whole.
TEST_F(SvcqHandleSetTest, Word32IsTheSetsWholeWord) {
    for (u32 word : {0u, 0x00010000u, 0x8000FFFFu}) {
        Plant32(kSet + kSvcqHandleSetForceReceive, word);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqHandleSetWord32_routine, {}).r0, word);
        watch.ExpectUnchanged();
    }
}

TEST_F(SvcqHandleSetTest, SessionIsProcessedOncePer300Milliseconds) {
    struct Case {
        u32 now, high;
        bool cycle;
    } cases[] = {
        {5000, 0, true},           {5299, 0, false}, {5300, 0, true}, {5300, 0, false},
        {9000, 0, true},           {9100, 1, true}, // 2^32 + 100 ticks later: the milliseconds' high word counts
        {9200, 0x00010001, true},                   // a tick's high word past a halfword is stamped whole
        {9499, 0x00010001, false},                  // and read back whole
        {9500, 0x00010001, true}};
    // the last pass at 0; the tick's low word and the cycle count past a halfword, the count
    // carrying into its upper half at the first cycle
    constexpr u32 kBase = 0x00120000;
    Plant32(kSet + kSvcqHandleSetCycles, 0x0000FFFF);
    u32 cycles = Set32(kSvcqHandleSetCycles), stamp = 0, stampHigh = 0;
    processResult = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        fentest::callLog.calls.clear();
        now = kBase + c.now, nowHigh = c.high;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqSessionPace_routine, {}).r0, c.cycle ? 7u : 0u);
        if (c.cycle) cycles++, stamp = kBase + c.now, stampHigh = c.high;
        watch.ExpectChanges({At32(kSet + kSvcqHandleSetCycles, cycles), At32(kSet + kSvcqHandleSetStampLo, stamp),
                             At32(kSet + kSvcqHandleSetStampHi, stampHigh)});
        ExpectSetWidths(watch);
        if (c.cycle)
            ExpectCallList({{SysTickGet_routine.address, {}},
                            {DocSessionProcess_routine.address, {kHolder, 0}},
                            {SysTickGet_routine.address, {}}});
        else
            ExpectCallList({{SysTickGet_routine.address, {}}});
    }
}

TEST_F(SvcqHandleSetTest, WalkWaitsForTheEighthCycleThenTheListQueryGoesOut) {
    Job(0, 1, 0);
    Handles({{3, 9}, {0, 0}, {3, 4}});
    AddEntryAt(0, 9);
    AddEntryAt(1, 4);
    for (u32 step = 1; step <= 7; step++, now += 300) {
        Call(SvcqHandleSetStep_routine, {});
        EXPECT_EQ(Set32(kSvcqHandleSetCycles), step);
        EXPECT_EQ(Set8(kSvcqHandleSetPhase), 0u) << step;
    }
    EXPECT_TRUE(CallsTo(DocComposeMessageC_routine.address).empty());
    Call(SvcqHandleSetStep_routine, {});
    EXPECT_EQ(Set8(kSvcqHandleSetPhase), 3u);
    EXPECT_EQ(F(0), 3u | kFlagMark) << "bound by the walk";
    EXPECT_EQ(F(2), 3u | kFlagMark);
    EXPECT_EQ(Set8(kSvcqHandleSetChanged), 1u);
    auto query = CallsTo(DocComposeMessageC_routine.address);
    ASSERT_EQ(query.size(), 1u);
    const u32 values = Set32(kSvcqHandleSetResult);
    EXPECT_EQ(Peek32(values - kSysgBlockHeaderBytes + kSysgHeaderSize), 8u) << "two words allocated";
    EXPECT_EQ((std::vector<u32>{query[0].r0, query[0].r1, query[0].r2, query[0].r3}),
              (std::vector<u32>{kHolder, values, 2, 0}));
    EXPECT_EQ(query[0].stack[0], kRequestCResult);
    EXPECT_EQ(query[0].stack[1], 0u);
    EXPECT_EQ((std::vector<u32>{Peek32(values), Peek32(values + 4)}), (std::vector<u32>{9, 4}));
    EXPECT_EQ(Set8(kSvcqHandleSetPasses), 0u);
    EXPECT_TRUE(CallsTo(kDone).empty()) << "the query's completion ends the job";

    // A job left in phase 1 (examining) walks on the same cycle: its handles,
    // bound already, are examined to the end and the walk is done.
    TearDown(), SetUp();
    Job(1, 1, 0);
    Handles({{3, 9}, {3, 4}});
    AddEntryAt(0, 9);
    AddEntryAt(1, 4);
    for (u32 step = 1; step <= 7; step++, now += 300) Call(SvcqHandleSetStep_routine, {});
    EXPECT_EQ(Set8(kSvcqHandleSetPhase), 1u);
    Call(SvcqHandleSetStep_routine, {});
    EXPECT_EQ(Set8(kSvcqHandleSetPhase), 3u);
    EXPECT_EQ(Set8(kSvcqHandleSetNext), 2u);

    // The cycle count is a whole word: its cycle into 0x10000 is past the eighth.
    TearDown(), SetUp();
    Job(0, 1, 0x0000FFFF);
    Handles({{3, 9}, {3, 4}});
    AddEntryAt(0, 9);
    AddEntryAt(1, 4);
    Call(SvcqHandleSetStep_routine, {});
    EXPECT_EQ(Set32(kSvcqHandleSetCycles), 0x00010000u);
    EXPECT_EQ(Set8(kSvcqHandleSetPhase), 3u);

    // A search outstanding (phase 2): on the eighth cycle the walk still waits for its completion.
    TearDown(), SetUp();
    Job(2, 1, 7);
    Handles({{3, 9}, {1, 4}});
    Spy(SvcqHandleWalk_routine.address);
    Call(SvcqHandleSetStep_routine, {});
    EXPECT_EQ(Set32(kSvcqHandleSetCycles), 8u);
    EXPECT_TRUE(CallsTo(SvcqHandleWalk_routine.address).empty());
    EXPECT_EQ(Set8(kSvcqHandleSetPhase), 2u);

    // The walk's next index is a whole byte: at 129 of 129 handles the walk is over and a pass counted.
    TearDown(), SetUp();
    Job(2, 0, 7);
    Handles({{3, 9}});
    Plant32(kSet + kSvcqHandleSetCount, 0x81);
    Put8(kSet + kSvcqHandleSetNext, 0x81);
    Spy(SvcqHandleWalk_routine.address);
    Call(SvcqHandleSetStep_routine, {});
    EXPECT_TRUE(CallsTo(SvcqHandleWalk_routine.address).empty());
    EXPECT_EQ(Set8(kSvcqHandleSetPhase), 3u);
    EXPECT_EQ(Set8(kSvcqHandleSetPasses), 1u);
}

TEST_F(SvcqHandleSetTest, CollectionCompletesOrFailsByWhatTheHandlesHold) {
    enum Ending { kCompletes, kQueries, kFails };
    struct Case {
        std::vector<std::pair<u32, u32>> handles;
        Ending ending;
        std::vector<u32> values; // the list query's, when one goes out
    } cases[] = {
        {{}, kCompletes, {}},
        {{{1, 7}, {0, 0}}, kCompletes, {}},
        {{{3, 21}, {1, 7}, {3 | kFlagMark, 22}}, kQueries, {21, 22}},
        {{{3, 21}}, kFails, {}},
    };
    constexpr u32 kStale = 0x0BAD0C0C; // a value array word the allocation must overwrite
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handles.size());
        fentest::callLog.calls.clear();
        Plant32(kSet + kSvcqHandleSetResult, c.ending == kFails ? kStale : 0);
        allocFails = c.ending == kFails;
        SetError(0, 0);
        Job(3, 2, 8);
        Plant32(kSet + kSvcqHandleSetStampLo, now); // no processing cycle due
        u32 i = 0;
        for (auto [flags, low] : c.handles) Handle(i++, flags, low);
        Plant32(kSet + kSvcqHandleSetCount, i);
        const u32 changed = Set8(kSvcqHandleSetChanged), block = nextBlock + kSysgBlockHeaderBytes;
        MemoryWatch watch = WatchMemory();
        Call(SvcqHandleSetStep_routine, {});
        std::vector<fentest::ChangedBytes> changes = {At8(kSet + kSvcqHandleSetPasses, 0)};
        std::vector<fentest::CallRow> calls = {{SysTickGet_routine.address, {}}};
        const u32 size = static_cast<u32>(4 * std::max<size_t>(c.values.size(), 1));
        switch (c.ending) {
        case kCompletes:
            changes.push_back(At32(kSet + kSvcqHandleSetState, 2));
            calls.push_back({kDone, {0, changed, kDoneArg}});
            break;
        case kQueries:
            changes.push_back(At32(kSet + kSvcqHandleSetResult, block));
            changes.push_back(At32(block - kSysgBlockHeaderBytes + kSysgHeaderSize, size)); // the allocator's header
            for (u32 k = 0; k < c.values.size(); k++) changes.push_back(At32(block + 4 * k, c.values[k]));
            calls.push_back({kAllocator, {kSysgHookItem, size}});
            calls.push_back({DocComposeMessageC_routine.address, {kHolder, block, 2, 0, kRequestCResult, 0}});
            break;
        case kFails:
            changes.push_back(At32(kSet + kSvcqHandleSetResult, 0));
            changes.push_back(At32(kSet + kSvcqHandleSetState, 0));
            changes.push_back(At8(kSet + kSvcqHandleSetPhase, 0));
            changes.push_back(At32(kErrorRecord + kSvcqErrorRecordCode, 9));
            changes.push_back(At32(kErrorRecord + kSvcqErrorRecordDetail, kFailDetail));
            calls.push_back({kAllocator, {kSysgHookItem, size}});
            calls.push_back({kDone, {9, changed, kDoneArg}});
            break;
        }
        watch.ExpectChanges(changes);
        ExpectSetWidths(watch);
        ExpectCallList(calls);
    }
}

TEST_F(SvcqHandleSetTest, AnIdleJobOrABusySessionOnlyPaces) {
    Handles({{3, 9}});
    AddEntryAt(0, 9);
    Job(0, 2, 8);
    Plant32(kSet + kSvcqHandleSetState, 0);
    Call(SvcqHandleSetStep_routine, {});
    EXPECT_EQ(Set32(kSvcqHandleSetCycles), 9u) << "paced";
    EXPECT_EQ(Set8(kSvcqHandleSetPhase), 0u) << "no walk";
    EXPECT_EQ(Set8(kSvcqHandleSetPasses), 2u) << "no collection";
    Plant32(kSet + kSvcqHandleSetState, 1);
    processResult = 1; // the cycle reports something: the step stops there
    now += 300;
    Call(SvcqHandleSetStep_routine, {});
    EXPECT_EQ(Set8(kSvcqHandleSetPhase), 0u);
    EXPECT_TRUE(CallsTo(DocComposeMessageC_routine.address).empty());
    processResult = 0;
    Call(SvcqHandleSetStep_routine, {});
    EXPECT_EQ(Set8(kSvcqHandleSetPhase), 3u) << "no cycle due: the walk and the collection run";
    EXPECT_EQ(CallsTo(DocComposeMessageC_routine.address).size(), 1u);
}

TEST_F(SvcqHandleSetTest, WithoutASessionADueCollectionOnlyClearsThePassCounter) {
    Plant32(kHolder, 0);
    Job(0, 2, 8);
    Handles({{3, 9}});
    MemoryWatch watch = WatchMemory();
    Call(SvcqHandleSetStep_routine, {});
    // the counter a byte: the phase byte beside it not stored
    watch.ExpectChanges({At8(kSet + kSvcqHandleSetPasses, 0)});
    EXPECT_EQ(Set8(kSvcqHandleSetPhase), 0u) << "no walk";
    EXPECT_EQ(Set32(kSvcqHandleSetCycles), 8u) << "no cycle";
    EXPECT_TRUE(CallsTo(kDone).empty());
}

TEST_F(SvcqHandleSetTest, FailureEndsARunningJobOnceAndOnlyRecordsOtherwise) {
    struct Case {
        u32 state, code;
        bool done;
    } cases[] = {{1, 6, true}, {0, 6, false}, {2, 9, false}, {1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state * 100 + c.code);
        fentest::callLog.calls.clear();
        SetError(0, 0);
        const u32 values = Allocate(8);
        Plant32(kSet + kSvcqHandleSetResult, values);
        Job(2, 1, 8);
        Plant32(kSet + kSvcqHandleSetState, c.state);
        Put8(kSet + kSvcqHandleSetChanged, 1);
        MemoryWatch watch = WatchMemory();
        Call(SvcqHandleSetFail_routine, {c.code, 0x44});
        std::vector<fentest::ChangedBytes> changes;
        std::vector<fentest::CallRow> calls;
        if (c.code != 0) {
            changes = {At32(kErrorRecord + kSvcqErrorRecordCode, c.code),
                       At32(kErrorRecord + kSvcqErrorRecordDetail, 0x44), At32(kSet + kSvcqHandleSetState, 0),
                       At8(kSet + kSvcqHandleSetPhase, 0), At8(kSet + kSvcqHandleSetPasses, 0)};
        }
        if (c.done) {
            changes.push_back(At32(kSet + kSvcqHandleSetResult, 0));
            // (kind, header, whole block) for the release hook
            calls = {{kReleaseHook, {kSysgHookItem, values - kSysgBlockHeaderBytes, kSysgBlockHeaderBytes + 8}},
                     {kDone, {c.code, 1, kDoneArg}}};
        }
        watch.ExpectChanges(changes);
        ExpectSetWidths(watch);
        ExpectCallList(calls);
    }
    Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet, 0);
    SetError(0, 0);
    MemoryWatch watch = WatchMemory();
    Call(SvcqHandleSetFail_routine, {6, 0x44});
    watch.ExpectUnchanged(); // no handle set, no effect
}

TEST_F(SvcqHandleSetTest, SessionResultsOneToFourEndTheJobWithTheirPairs) {
    struct Case {
        u32 result, code, detail;
    } cases[] = {{0, 0, 0},
                 {1, 9, kResultBase - 1},
                 {2, 9, kResultBase - 2},
                 {3, 6, kResultBase - 10},
                 {4, 6, kResultBase - 20},
                 {5, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        fentest::callLog.calls.clear();
        SetError(0, 0);
        Job(1, 1, 8);
        Plant32(kSet + kSvcqHandleSetResult, 0);
        const u32 changed = Set8(kSvcqHandleSetChanged);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqHandleSetCheckResult_routine, {c.result}).r0, c.result);
        if (c.code == 0) {
            watch.ExpectUnchanged();
            continue;
        }
        // the running job ends: its completion routine told the code
        watch.ExpectChanges({At32(kErrorRecord + kSvcqErrorRecordCode, c.code),
                             At32(kErrorRecord + kSvcqErrorRecordDetail, c.detail),
                             At32(kSet + kSvcqHandleSetState, 0), At8(kSet + kSvcqHandleSetPhase, 0),
                             At8(kSet + kSvcqHandleSetPasses, 0)});
        ExpectSetWidths(watch);
        ExpectCallsTo(kDone, {{c.code, changed, kDoneArg}});
    }
}

TEST_F(SvcqHandleSetTest, PeerListIsReceivedInsideItsBracketAndClosedOnRequest) {
    constexpr u32 kSocket = 3;
    Job(3, 0, 8);
    Handles({{0, 0}});
    // A closed socket with the receive-anyway word set: the receive runs and finds it closed.
    Plant32(kSet + kSvcqHandleSetForceReceive, 1);
    Spy(kReadinessTest);
    Call(SvcqHandleSetStep_routine, {});
    EXPECT_TRUE(CallsTo(kReadinessTest).empty());
    EXPECT_EQ(Peek32(kHandleSetGlobals + kSvcqHandleSetGlobalsReceiving), 0u);

    Plant32(kSet + kSvcqHandleSetForceReceive, 0);
    Plant32(kPeerSocketGlobals + kSvcqPeerSocket, kSocket);
    Plant32(kPeerBufferGlobals + kSvcqPeerBufferLinkState, kSvcqPeerLinkReceiving);
    Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsCloseRequest, 0x00010001); // cleared as a word
    u32 waiting = 1;
    Fake(kReadinessTest, [&](u32* r) {
        EXPECT_EQ(r[0], kSocket);
        return waiting;
    });
    Fake(kULibReallocHook, [this](u32* r) { return Allocate(r[1]); });
    Fake(ULibSockRecv_routine.address, [this](u32* r) {
        PlantString(r[1], "peer");
        return 4u;
    });
    // Something asks for the close while the list is merged.
    Fake(UpReqReceive_routine.address, [&](u32* r) {
        EXPECT_EQ(Peek32(kHandleSetGlobals + kSvcqHandleSetGlobalsReceiving), 1u);
        EXPECT_EQ(Peek32(kHandleSetGlobals + kSvcqHandleSetGlobalsCloseRequest), 0u) << "cleared before";
        Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsCloseRequest, 1);
        waiting = 0;
        return r[1];
    });
    for (u32 a : {ULibSockShutdown_routine.address, ULibSockClose_routine.address, UpReqCancelAll_routine.address,
                  kULibFreeHook})
        Spy(a);
    MemoryWatch watch = WatchMemory();
    Call(SvcqHandleSetStep_routine, {});
    EXPECT_EQ(Peek32(kHandleSetGlobals + kSvcqHandleSetGlobalsReceiving), 0u);
    EXPECT_EQ(Peek32(kHandleSetGlobals + kSvcqHandleSetGlobalsCloseRequest), 0u);
    // Both bracket words are set and cleared whole: 0 over 1 shows its width no other way.
    watch.ExpectFieldWidths([](u32 a) -> u32 {
        return a == kHandleSetGlobals + kSvcqHandleSetGlobalsReceiving ||
                       a == kHandleSetGlobals + kSvcqHandleSetGlobalsCloseRequest
                   ? 4
                   : 0;
    });
    ExpectCallsTo(ULibSockClose_routine.address, {{kSocket}}); // closed after the receive
    EXPECT_EQ(Peek32(kPeerSocketGlobals + kSvcqPeerSocket), 0xFFFFFFFFu);
}

} // namespace
} // namespace ov0_svcq_handle_set_test
