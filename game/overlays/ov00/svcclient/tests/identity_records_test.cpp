// The identity request's record and outside operations on real guest
// threads: its start with the preparation standing in, the thread behind the
// record's entry word, the stop, the state under the mutex and the result copy.
#include "game/main/base/tests/guest_threads_test.h"
#include "game/overlays/ov00/svcclient/tests/client_fixture.h"

namespace svcq_identity_records_test {
namespace {
using namespace svcctest;
using basetest::kThreadExit;

constexpr u32 kGlobals = 0x02121000, kParams = 0x02121100, kOut = 0x02121200, kSession = 0x02122000;
constexpr u32 kThreadBody = 0x02201200, kThreadArg = 0x7E57;
constexpr u32 kRecordSize = 5120, kTag = 0x1D01, kReleaseTag = 0x1D02, kInitialCode = 0x4E57;

class SvcqIdentityRecordTest : public SvcqFixture<basetest::GuestThreadsTest> {
protected:
    u32 prepareResult = 0;
    std::vector<u32> prepares;
    std::vector<u32> threadRuns; // the stop flag each run of the thread saw

    void SetUp() override {
        SvcqFixture::SetUp();
        for (u32 pool : {0x02079678u, 0x020796D0u, 0x0207970Cu, 0x02079768u}) W32(pool, basetest::kSystem);
        Fake(kThreadExit, [this](u32*) { Call(SysThreadExit_routine.address, {}); });
        for (u32 a = kGlobals; a < kGlobals + 16; a += 4) W32(a, 0x99);
        W32(kGlobals + kSigRecord, 0);
        W32(kSvcqIdentityStartGlobalsPool, kGlobals);
        W32(kSvcqIdentityTagPool, kTag);
        W32(kSvcqIdentitySizePool, kRecordSize);
        W32(kSvcqIdentityInitialCodePool, kInitialCode);
        W32(kSvcqIdentityThreadEntryPool, kThreadBody);
        W32(kSvcqIdentityThreadArgPool, kThreadArg);
        W32(0x022DBF5C, kReleaseTag);
        W32(0x022DD940, 7192); // the session clear's size
        for (u32 a = kSession; a < kSession + 7192; a += 4) W32(a, 0);
        // (rebuild flag) -> 0 prepared, 4 failed.
        Fake(SvcqIdentityPrepare_routine.address, [this](u32* r) {
            prepares.push_back(r[0]);
            return prepareResult;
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
    u32 Run(u32 address, std::initializer_list<u32> args = {}) {
        u32 out = ~0u;
        Start([&] { out = Call(address, args); });
        EXPECT_TRUE(ended);
        return out;
    }
};

TEST_F(SvcqIdentityRecordTest, StartPreparesTheRecordAndItsThreadRunsToItsState) {
    u32 started = ~0u, state = ~0u;
    Start([&] {
        started = Call(SvcqIdentityStart_routine.address, {kParams, kSession});
        Call(SvcqIdentityWait_routine.address, {});
        state = Call(SvcqIdentityState_routine.address, {});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(started, 0u);
    ASSERT_EQ(allocs.size(), 1u);
    EXPECT_EQ(allocs[0], (Block{kTag, kRecordSize, Record()}));
    const u32 q = Record();
    EXPECT_EQ(R32(q + kSqiSession), kSession);
    EXPECT_EQ(R32(kGlobals + kSigOutcomeKind), 0u);
    EXPECT_EQ(R32(kGlobals + kSigPrepared), 0u);
    EXPECT_EQ(prepares, std::vector<u32>{1});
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

TEST_F(SvcqIdentityRecordTest, ASecondStartIsRefusedAndLeavesTheFirstRecord) {
    u32 first = ~0u, second = ~0u;
    Start([&] {
        first = Call(SvcqIdentityStart_routine.address, {kParams, kSession});
        second = Call(SvcqIdentityStart_routine.address, {kParams, 0});
        Call(SvcqIdentityWait_routine.address, {});
    });
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(allocs.size(), 1u);
    EXPECT_EQ(R32(Record() + kSqiSession), kSession) << "the first record untouched";
    EXPECT_EQ(threadRuns.size(), 1u);
}

TEST_F(SvcqIdentityRecordTest, NoMemoryRefusesTheStart) {
    failAlloc = 0;
    EXPECT_EQ(Run(SvcqIdentityStart_routine.address, {kParams, kSession}), 2u);
    EXPECT_EQ(Record(), 0u);
    EXPECT_TRUE(prepares.empty()) << "nothing prepared";
}

TEST_F(SvcqIdentityRecordTest, AFailedPreparationKeepsTheRecordWithoutAThread) {
    prepareResult = 4;
    W32(kGlobals + kSigPrepared, 0x99);
    u32 started = ~0u, state = ~0u;
    Start([&] {
        started = Call(SvcqIdentityStart_routine.address, {kParams, kSession});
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
        Call(SvcqIdentityStart_routine.address, {kParams, 0}); // no session: only the flag and the wait
        EXPECT_TRUE(threadRuns.empty()) << "the identity thread waits for its turn";
        Call(SvcqRequestStop_routine.address, {});
        seenAfterStop = static_cast<u32>(threadRuns.size());
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(seenAfterStop, 1u) << "the thread ended before the stop returned";
    EXPECT_EQ(threadRuns, std::vector<u32>{1}) << "and it saw the flag";
}

TEST_F(SvcqIdentityRecordTest, WithoutARecordStopAndReleaseDoNothing) {
    u32 state = ~0u;
    Start([&] {
        Call(SvcqRequestStop_routine.address, {});
        Call(SvcqIdentityRelease_routine.address, {});
        state = Call(SvcqIdentityState_routine.address, {});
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
        W32(kSession + 100, 0x1234);
        Call(SvcqIdentityRelease_routine.address, {});
        after = Call(SvcqIdentityState_routine.address, {});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(frees, (std::vector<Freed>{{kReleaseTag, allocs[0].address, 0}}));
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
            Call(SvcqIdentityResult_routine.address, {kOut});
            EXPECT_EQ(R32(kOut), c.out);
            EXPECT_EQ(R32(q + kSqiOutcome), c.code) << "the record keeps its raw code";
            EXPECT_EQ(Raw(kOut + 4, 448), Raw(q + kSqiOutcome + 4, 448));
        }
        W32(kGlobals + kSigRecord, 0);
        W32(0x022DC05C, static_cast<u32>(-10));
        for (u32 i = 0; i < kSvcqOutcomeBytes; i++) W8(kOut + i, 0xEE);
        Call(SvcqIdentityResult_routine.address, {kOut});
        EXPECT_EQ(R32(kOut), 0u) << "no record: zeros, and 0 lies inside the bounds";
        EXPECT_EQ(Raw(kOut + 4, 448), std::string(448, '\0'));
    });
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace svcq_identity_records_test
