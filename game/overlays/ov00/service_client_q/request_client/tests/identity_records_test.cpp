// The identity request's record and outside operations on real guest
// threads: its start with the real preparation (the session begun, its
// identity fields and request built, its exchange thread started, the
// exchange's body standing in), the thread behind the record's entry word,
// the stop, the state under the mutex and the result copy.
#include "game/main/base/tests/guest_threads_test.h"
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/main/system/threads/thread_info.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/tests/client_fixture.h"

namespace svcq_identity_records_test {
namespace {
using namespace svcctest;
using basetest::kThreadExit;

constexpr u32 kGlobals = 0x02121000, kParams = 0x02121100, kOut = 0x02121200, kSession = 0x02122000;
constexpr u32 kThreadBody = 0x02201200, kThreadArg = 0x7E57, kExchangeBody = 0x02201240;
constexpr u32 kSessionParams = 0x02121300, kStation = 0x02121340, kMode = 0x02121380, kSsidFlag = 0x021213A0,
              kExchangeFlag = 0x021213B0, kStore = 0x021213C0;
constexpr u32 kRecordSize = 5120, kTag = 0x1D01, kReleaseTag = 0x1D02, kInitialCode = 0x4E57;

class SvcqIdentityRecordTest : public SvcqFixture<basetest::GuestThreadsTest> {
protected:
    std::vector<u32> threadRuns; // the stop flag each run of the thread saw

    void SetUp() override {
        SvcqFixture::SetUp();
        for (u32 pool : {0x02079678u, 0x020796D0u, 0x0207970Cu, 0x02079768u}) W32(pool, basetest::kSystem);
        Fake(kThreadExit, [this](u32*) { Call(SysThreadExit_routine.address, {}); });
        for (u32 a = kGlobals; a < kGlobals + 16; a += 4) W32(a, 0x99A5C3E1); // every byte set
        W32(kGlobals + kSigRecord, 0);
        W32(kSvcqIdentityStartGlobalsPool, kGlobals);
        W32(kSvcqIdentityTagPool, kTag);
        W32(kSvcqIdentitySizePool, kRecordSize);
        W32(kSvcqIdentityInitialCodePool, kInitialCode);
        W32(kSvcqIdentityThreadEntryPool, kThreadBody);
        W32(kSvcqIdentityThreadArgPool, kThreadArg);
        W32(0x022DBF5C, kReleaseTag);
        for (u32 a = kSession; a < kSession + 7192; a += 4) W32(a, 0);
        // The preparation's words: the session's, its parameters (URL and the
        // receive size), the station identity's empty store, the identity
        // fields' texts, the exchange's flag word and its thread's body,
        // which ends the exchange at once; the console record's fill (not
        // translated) gives a record whose texts are empty.
        UseSessionWords(7192);
        const u32 params[7] = {Rom("http://id.example/who"), 0, 256, 0, 0, 0, 0};
        for (u32 i = 0; i < 7; i++) W32(kSessionParams + 4 * i, params[i]);
        W32(0x022DC164, kSessionParams), W32(0x022DC170, kSessionParams);
        PoolText(0x022DC168, "http://id.example/who");
        W32(0x022DC174, kStation);
        W32(0x022DC178, basetest::kInfo);
        UseIdentityStore(kStore);
        W32(0x022DCA4C, kMode);
        for (u32 i = 0; i < 5; i++) W32(kMode + 4 * i, 0);
        PoolText(0x022DCA50, "plain");
        PoolText(0x022DCA54, "mode");
        W32(0x022DCA60, kStation);
        W32(0x022DCA64, kSsidFlag);
        W32(kSsidFlag, 0);
        W32(0x022DD344, kExchangeFlag);
        W32(0x022DD348, kExchangeBody);
        Fake(kExchangeBody, [this](u32* r) { W32(r[0] + kSqsStatus, kSvcqComplete); });
        Fake(SvcqConsoleRecordFill_routine.address, [this](u32* r) {
            for (u32 i = 0; i < 148; i++) W8(r[0] + i, 0);
            return 1u;
        });
        // The thread: reads the stop flag under the record's mutex, ends with state 21.
        Fake(kThreadBody, [this](u32* r) {
            EXPECT_EQ(r[0], kThreadArg);
            const u32 record = R32(kGlobals + kSigRecord);
            Call(SysMutexLock_routine.address, {record + kSqiMutex});
            threadRuns.push_back(R32(record + kSqiStop));
            Call(SysMutexUnlock_routine.address, {record + kSqiMutex});
            Call(SvcqIdentitySetState_routine.address, {21});
        });
        // The params: a wide text of 26 halfwords and a narrow one of 12 bytes, neither terminated.
        for (u32 i = 0; i < 26; i++) W16(kParams + 2 * i, 'A' + i);
        for (u32 i = 0; i < 12; i++) W8(kParams + 52 + i, 'a' + i);
        W32(kParams + kSipAlloc, kAlloc);
        W32(kParams + kSipRelease, kRelease);
    }
    u32 Record() { return R32(kGlobals + kSigRecord); }
    // The globals and the record as a start leaves them with the preparation's `state`: the record zero-filled,
    // the session, the outcome's first code and the params copied with both texts cut at their last character.
    std::vector<fentest::ChangedBytes> StartRows(u32 state) {
        const u32 q = Record();
        std::vector<u8> params;
        for (u32 i = 0; i < kSvcqIdentityParamsBytes; i++) params.push_back(static_cast<u8>(R8(kParams + i)));
        params[kSipWideLast] = params[kSipWideLast + 1] = params[kSipNarrowLast] = 0;
        return {fentest::ZerosAt(q, kRecordSize),
                fentest::At32(q + kSqiSession, kSession),
                fentest::At32(q + kSqiOutcome + kSioCode, kInitialCode),
                {q + kSqiParams, params},
                fentest::At32(q + kSqiState, state),
                fentest::At32(kGlobals + kSigRecord, q),
                fentest::At32(kGlobals + kSigOutcomeKind, 0)};
    }
    // The preparation's session apart.
    std::vector<std::pair<u32, u32>> Ranges() { return {{kGlobals, kGlobals + 16}, {kHeap, kHeap + kRecordSize}}; }
    u32 Run(u32 address, std::initializer_list<u32> args = {}) {
        u32 out = ~0u;
        Start([&] { out = Call(address, args); });
        EXPECT_TRUE(ended);
        return out;
    }
};

TEST_F(SvcqIdentityRecordTest, StartPreparesTheRecordAndItsThreadRunsToItsState) {
    u32 started = ~0u, state = ~0u, owner = ~0u;
    // The station identity is rebuilt from the (empty) store before the fields are appended.
    for (u32 i = 0; i < kSvcAuxIdentityBytes; i++) W8(kStation + i, 0xA1 + i);
    // The outcome area's own clear is seen by its call alone: the record's
    // whole clear before it leaves the bytes at 0 already.
    Through(SysByteFill_routine.address, SysByteFill);
    Start([&] {
        {
            fentest::MemoryWatch watch = WatchMemory();
            started = Call(SvcqIdentityStart_routine.address, {kParams, kSession});
            const auto fills = CallsTo(SysByteFill_routine.address);
            ASSERT_GE(fills.size(), 2u);
            for (u32 i = 0; i < 2; i++) {
                const u32 expected[2][3] = {{Record(), 0, kRecordSize},
                                            {Record() + kSqiOutcome, 0, kSvcqOutcomeBytes}};
                EXPECT_EQ((std::vector<u32>{fills[i].r0, fills[i].r1, fills[i].r2}),
                          (std::vector<u32>{expected[i][0], expected[i][1], expected[i][2]}))
                    << "fill " << i;
            }
            // The thread's record, its mutex and its stack's end words are the thread calls' own.
            const u32 q = Record();
            watch.ExpectChangesWithin(
                Ranges(), StartRows(0) +
                              watch.AsLeftWithin({{q + kSqiThread, q + kSqiThread + kSvcqThreadRecordBytes},
                                                  {q + kSqiMutex, q + kSqiMutex + kSvcqMutexBytes},
                                                  {q, q + 4},
                                                  {q + kSvcqStackBytes - 4, q + kSvcqStackBytes}}) +
                              std::vector<fentest::ChangedBytes>{fentest::At32(kGlobals + kSigPrepared, 0),
                                                                 fentest::At32(q + kSqiStop, 0)});
        }
        Call(SvcqIdentityWait_routine.address, {});
        state = Call(SvcqIdentityState_routine.address, {});
        owner = R32(Record() + kSqiMutex + 8);
    });
    EXPECT_EQ(owner, 0u) << "the state read lets the mutex go";
    ASSERT_TRUE(ended);
    EXPECT_EQ(started, 0u);
    for (u32 i = 0; i < kSvcAuxIdentityBytes; i++) EXPECT_EQ(R8(kStation + i), 0u) << i;
    ASSERT_EQ(allocs.size(), 5u) << "the record, then the session's two work blocks and two buffers";
    EXPECT_EQ(allocs[0], (Block{kTag, kRecordSize, Record()}));
    const u32 q = Record();
    EXPECT_EQ(R32(q + kSqiSession), kSession);
    EXPECT_EQ(R32(kGlobals + kSigOutcomeKind), 0u);
    EXPECT_EQ(R32(kGlobals + kSigPrepared), 0u);
    // Prepared: the session begun with the image's parameters and the
    // record's routines, its request built, its exchange run on its thread.
    EXPECT_EQ(R8(kSession + kSqsBegun), 255u);
    EXPECT_EQ(R32(kSession + kSqsAlloc), kAlloc);
    EXPECT_EQ(R32(kSession + kSqsFlagWord), 0u) << "the URL equals the image's text";
    EXPECT_EQ(Text(R32(kSession + kSqsRequest + kSqbBase)).rfind("POST /who HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(Text(R32(kSession + kSqsRequest + kSqbBase)).find("mode=" + Encode6("plain")), std::string::npos);
    EXPECT_NE(R32(kSession + kSqsThread + kSvcqThreadId), 0u);
    EXPECT_EQ(R32(kSession + kSqsThread + basetest::kThreadPriority), 6u) << "one above the caller's 7";
    EXPECT_EQ(R32(kSession + kSqsStatus), kSvcqComplete);
    EXPECT_EQ(R32(q + kSqiOutcome), kInitialCode);
    for (u32 off = 4; off < kSvcqOutcomeBytes; off += 4) ASSERT_EQ(R32(q + kSqiOutcome + off), 0u) << off;
    for (u32 i = 0; i < 25; i++) EXPECT_EQ(R16(q + kSqiParams + 2 * i), 'A' + i);
    EXPECT_EQ(R16(q + kSqiParams + kSipWideLast), 0u) << "at most 25 wide characters";
    for (u32 i = 0; i < 11; i++) EXPECT_EQ(R8(q + kSqiParams + 52 + i), 'a' + i);
    EXPECT_EQ(R8(q + kSqiParams + kSipNarrowLast), 0u) << "at most 11 narrow characters";
    EXPECT_EQ(R32(q + kSqiParams + kSipAlloc), kAlloc);
    EXPECT_EQ(R16(kParams + 50), 'Z') << "the caller's block is not cut";
    EXPECT_EQ(threadRuns, std::vector<u32>{0}) << "one thread run, no stop asked";
    EXPECT_EQ(state, 21u);
    EXPECT_EQ(R32(q + kSqiThread + basetest::kThreadPriority), 16u);
    EXPECT_NE(R32(q + kSqiThread + kSvcqThreadId), 0u);
}

TEST_F(SvcqIdentityRecordTest, AUrlOtherThanTheImagesSetsTheParamsFlagWord) {
    PoolText(0x022DC168, "http://id.example/whom");
    EXPECT_EQ(Run(SvcqIdentityStart_routine.address, {kParams, kSession}), 0u);
    EXPECT_EQ(R32(kSessionParams + 20), 1u);
    EXPECT_EQ(R32(kSession + kSqsFlagWord), 1u) << "begun with the flag set";
}

TEST_F(SvcqIdentityRecordTest, ASecondStartIsRefusedAndLeavesTheFirstRecord) {
    u32 first = ~0u, second = ~0u;
    Start([&] {
        first = Call(SvcqIdentityStart_routine.address, {kParams, kSession});
        fentest::MemoryWatch watch = WatchMemory();
        second = Call(SvcqIdentityStart_routine.address, {kParams, 0});
        watch.ExpectUnchanged();
        Call(SvcqIdentityWait_routine.address, {});
    });
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(allocs.size(), 5u) << "the first start's record and session blocks only";
    EXPECT_EQ(R32(Record() + kSqiSession), kSession) << "the first record untouched";
    EXPECT_EQ(threadRuns.size(), 1u);
}

TEST_F(SvcqIdentityRecordTest, NoMemoryRefusesTheStart) {
    failAlloc = 0;
    u32 started = ~0u;
    Start([&] {
        fentest::MemoryWatch watch = WatchMemory();
        started = Call(SvcqIdentityStart_routine.address, {kParams, kSession});
        watch.ExpectChanges({fentest::At32(kGlobals + kSigRecord, 0)}); // nothing prepared
    });
    EXPECT_EQ(started, 2u);
    EXPECT_EQ(allocs, (std::vector<Block>{{kTag, kRecordSize, 0}}));
}

TEST_F(SvcqIdentityRecordTest, AFailedPreparationKeepsTheRecordWithoutAThread) {
    failAlloc = 1; // the session's first work block: its begin fails
    W32(kGlobals + kSigPrepared, 0x99);
    u32 started = ~0u, state = ~0u;
    Start([&] {
        {
            fentest::MemoryWatch watch = WatchMemory();
            started = Call(SvcqIdentityStart_routine.address, {kParams, kSession});
            watch.ExpectChangesWithin(Ranges(), StartRows(4));
        }
        state = Call(SvcqIdentityState_routine.address, {});
    });
    EXPECT_EQ(started, 4u);
    EXPECT_EQ(state, 4u);
    ASSERT_NE(Record(), 0u);
    EXPECT_EQ(R32(Record() + kSqiThread + kSvcqThreadId), 0u);
    EXPECT_EQ(R32(kGlobals + kSigPrepared), 0x99u) << "cleared only before a thread starts";
    EXPECT_TRUE(threadRuns.empty());
}

TEST_F(SvcqIdentityRecordTest, StopSetsTheFlagAndWaitsForTheThread) {
    u32 seenAfterStop = ~0u;
    Start([&] {
        Call(SvcqIdentityStart_routine.address, {kParams, kSession});
        EXPECT_TRUE(threadRuns.empty()) << "the identity thread waits for its turn";
        Call(SvcqRequestStop_routine.address, {});
        seenAfterStop = static_cast<u32>(threadRuns.size());
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(seenAfterStop, 1u) << "the thread ended before the stop returned";
    EXPECT_EQ(threadRuns, std::vector<u32>{1}) << "and it saw the flag";
}

// A thread id whose low halfword is 0 is an id all the same: a thread start
// finds the thread still running and starts none; the stop and the wait join it.
TEST_F(SvcqIdentityRecordTest, AThreadIdPastAHalfwordCountsAsAThread) {
    const u32 record = heapNext, thread = record + kSqiThread;
    heapNext += (kRecordSize + 31) & ~31u;
    for (u32 a = record; a < record + kRecordSize; a += 4) W32(a, 0);
    PlantDistinct(thread, kSvcqThreadRecordBytes, 0x3B);
    W32(thread + kSvcqThreadId, 0x00010000);
    W32(thread + threadinfo::kThreadState, threadinfo::kStateReady);
    W32(record + kSqiStop, 0xB1B2B3B4); // a stop left from before
    W32(kGlobals + kSigRecord, record);
    Spy(SysThreadJoin_routine.address);
    Start([&] {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcqIdentityThreadStart_routine.address, {});
        // The mutex set up again and the stop cleared; the thread's record untouched, no thread made.
        watch.ExpectChangesWithin({{record, record + kRecordSize}},
                                  watch.AsLeftWithin({{record + kSqiMutex, record + kSqiMutex + kSvcqMutexBytes}}) +
                                      std::vector<fentest::ChangedBytes>{fentest::At32(record + kSqiStop, 0)});
        fentest::callLog.calls.clear();
        Call(SvcqRequestStop_routine.address, {});
        {
            // The wait only joins: nothing of the record changes.
            fentest::MemoryWatch waitWatch = WatchMemory();
            Call(SvcqIdentityWait_routine.address, {});
            waitWatch.ExpectUnchanged();
        }
        ExpectCallsTo(SysThreadJoin_routine, {{thread}, {thread}});
    });
    ASSERT_TRUE(ended);
    EXPECT_TRUE(threadRuns.empty());
}

TEST_F(SvcqIdentityRecordTest, WithoutARecordStopAndReleaseDoNothing) {
    u32 state = ~0u;
    Start([&] {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcqRequestStop_routine.address, {});
        Call(SvcqIdentityRelease_routine.address, {});
        state = Call(SvcqIdentityState_routine.address, {});
        watch.ExpectUnchanged();
    });
    ASSERT_TRUE(ended);
    EXPECT_TRUE(frees.empty());
    EXPECT_EQ(state, kSvcqIdentityNone);
}

TEST_F(SvcqIdentityRecordTest, ReleaseClearsTheSessionAndGivesTheRecordBack) {
    u32 after = 0;
    Start([&] {
        Call(SvcqIdentityStart_routine.address, {kParams, kSession});
        Call(SvcqIdentityWait_routine.address, {});
        W32(kSession + 100, 0x12345678);
        Call(SvcqIdentityRelease_routine.address, {});
        after = Call(SvcqIdentityState_routine.address, {});
    });
    ASSERT_TRUE(ended);
    // The session's buffers and work blocks by their release tags, then the record.
    ASSERT_EQ(allocs.size(), 5u);
    EXPECT_EQ(frees, (std::vector<Freed>{{kSvcqBufferFreeTagPool, allocs[3].address, 0},
                                         {kSvcqBufferFreeTagPool, allocs[4].address, 0},
                                         {0x022DD938, allocs[1].address, 0},
                                         {0x022DD93C, allocs[2].address, 0},
                                         {kReleaseTag, allocs[0].address, 0}}));
    EXPECT_TRUE(Held().empty());
    EXPECT_EQ(R32(kSession + 100), 0u) << "the session was cleared";
    EXPECT_EQ(Record(), 0u);
    EXPECT_EQ(after, kSvcqIdentityNone);
}

TEST_F(SvcqIdentityRecordTest, ResultNormalisesTheCopysCodeOnly) {
    W32(0x022DC05C, 20000);
    W32(0x022DC060, 24000);
    W32(0x022DC064, 20999);
    W32(0x022DC068, 20500);
    const u32 q = 0x02124000;
    W32(kGlobals + kSigRecord, q);
    for (u32 i = 0; i < kSvcqOutcomeBytes; i++) W8(q + kSqiOutcome + i, i & 0xFF);
    struct Case {
        u32 code, out;
    } cases[] = {
        {20040, 20040},                    // inside the bounds, below the negation bound
        {23404, static_cast<u32>(-23404)}, // inside, negated
        {19999, static_cast<u32>(-20999)}, // below: replaced, then negated
        {24000, static_cast<u32>(-20999)}, // at the upper bound: replaced
        {static_cast<u32>(-5), static_cast<u32>(-20999)},
    };
    Start([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code);
            W32(q + kSqiOutcome, c.code);
            for (u32 i = 0; i < kSvcqOutcomeBytes + 4; i++) W8(kOut + i, 0xEE);
            // The copy to its last byte with the code normalised; the record keeps its raw code.
            std::vector<u8> copy(kSvcqOutcomeBytes);
            for (u32 i = 0; i < kSvcqOutcomeBytes; i++)
                copy[i] = static_cast<u8>(nds->ARM9Read8(q + kSqiOutcome + i));
            for (u32 i = 0; i < 4; i++) copy[i] = static_cast<u8>(c.out >> 8 * i);
            fentest::MemoryWatch watch = WatchMemory();
            Call(SvcqIdentityResult_routine.address, {kOut});
            watch.ExpectChanges({{kOut, copy}});
        }
        W32(kGlobals + kSigRecord, 0);
        W32(0x022DC05C, static_cast<u32>(-10));
        for (u32 i = 0; i < kSvcqOutcomeBytes + 4; i++) W8(kOut + i, 0xEE);
        // No record: zeros, and 0 lies inside the bounds.
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcqIdentityResult_routine.address, {kOut});
        watch.ExpectChanges({fentest::ZerosAt(kOut, kSvcqOutcomeBytes)});
    });
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace svcq_identity_records_test
