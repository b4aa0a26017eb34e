// The card client's state, ownership locks, request waits and card thread, with
// the kernel's thread, cache and FIFO services as recording doubles.
#include "game/main/system/card/tests/tagged_log.h"
#include "game/main/system/tests/checked_irq_test.h"
#include "game/tests/fixture/ipc_test.h"

namespace state_test {
namespace {

using namespace fentest;

constexpr u32 kState = 0x02100000, kBlock = 0x02100400, kAccess = 0x02100500, kBootType = 0x02100504,
              kRomBase = 0x02100600, kRelocated = 0x02101000, kEntry = 0x02300000, kStackTopWord = 0x02380000,
              kTag11 = 0x02300100, kReader = 0x02300200, kTask = 0x02300300;
constexpr u32 kNoOwner = 0xFFFFFFFD;
using Log = std::vector<std::vector<u32>>;

class CardStateTest : public systemtest::CheckedIrqTest {
protected:
    void SetUp() override {
        CheckedIrqTest::SetUp();
        for (u32 pool : {0x02083134u, 0x020831B8u, 0x02083244u, 0x0208333Cu, 0x020833D8u, 0x020833F4u, 0x02083430u,
                         0x02084360u, 0x02084400u})
            Wr(pool, kState);
        Wr(0x02083340, kBlock), Wr(0x02083344, kBootType), Wr(0x02083348, kRelocated), Wr(0x0208334C, kEntry);
        Wr(0x02083350, kStackTopWord), Wr(0x02083354, kTag11), Wr(0x02083364, kAccess), Wr(0x0208338C, kAccess);
        Wr(0x02083478, CardOwnerLock_routine.address), Wr(0x02084364, kRomBase);
        Wr(0x02083C88, CardRequestIsIdle_routine.address), Wr(0x02083C7C, CardRequestWait_routine.address);
        // The card state and the access word as the program's zeroed data leaves them.
        PlantZero(kState, 288), PlantZero(kAccess, 4);
        Wr(kState + 8, kNoOwner);
        auto record = [this](char tag, int n) {
            return [this, tag, n](u32* r) {
                std::vector<u32> e{static_cast<u32>(tag)};
                for (int i = 0; i < n; i++) e.push_back(r[i]);
                log.push_back(e);
            };
        };
        Fake(SysCpuFillFast32_routine.address, record('F', 3));
        Fake(SysDCacheFlushRange_routine.address, record('D', 2));
        Fake(SysByteCopy_routine.address, record('B', 3));
        Fake(SysThreadCreate_routine.address, [this](u32* r) {
            log.push_back({'C', r[0], r[1], r[2], r[3], Rd(r[13]), Rd(r[13] + 4)});
        });
        Fake(SysThreadWakeupDirect_routine.address, record('W', 1));
        Fake(SysThreadWakeupQueue_routine.address, record('Q', 1));
        Fake(SysThreadSetPriority_routine.address, record('P', 2));
        Fake(SysFifoSetCallback_routine.address, record('S', 2));
        Fake(SysCardLockRaw_routine.address, record('L', 1));
        Fake(SysCardUnlockRaw_routine.address, record('U', 1));
        Fake(CardRomPageReaderGet_routine.address, [this](u32* r) {
            log.push_back({'R'});
            r[0] = kReader;
        });
        Fake(CardPullOutSetup_routine.address, record('O', 0));
        Fake(SysHaltForever_routine.address, record('H', 0));
        // A sleeper is woken by whatever `wake` does to the state.
        Fake(SysThreadSleepOn_routine.address, [this](u32* r) {
            log.push_back({'Z', r[0]});
            if (wake) wake();
        });
    }
    // The log since the last clear, and each double's calls in the call log compared whole against it
    // (as many arguments as the callee takes; a double that notes more notes state, not arguments).
    void ExpectLog(const Log& expected) {
        EXPECT_EQ(log, expected);
        ExpectTaggedCalls(expected,
                          {{'F', SysCpuFillFast32_routine.address, 3},
                           {'D', SysDCacheFlushRange_routine.address, 2},
                           {'B', SysByteCopy_routine.address, 3},
                           {'C', SysThreadCreate_routine.address, 6},
                           {'W', SysThreadWakeupDirect_routine.address, 1},
                           {'Q', SysThreadWakeupQueue_routine.address, 1},
                           {'P', SysThreadSetPriority_routine.address, 2},
                           {'S', SysFifoSetCallback_routine.address, 2},
                           {'L', SysCardLockRaw_routine.address, 1},
                           {'U', SysCardUnlockRaw_routine.address, 1},
                           {'R', CardRomPageReaderGet_routine.address, 0},
                           {'O', CardPullOutSetup_routine.address, 0},
                           {'H', SysHaltForever_routine.address, 0},
                           {'Z', SysThreadSleepOn_routine.address, 1}},
                          logFrom);
    }
    void ClearLog() {
        log.clear();
        logFrom = callLog.calls.size();
    }
    size_t logFrom = 0;
    // The card state, the command block's result, the access word and the ROM base's words are all whole words.
    static u32 Words(u32 a) {
        const bool word = (a >= kState && a < kState + 288) || (a >= kBlock && a < kBlock + 4) ||
                          (a >= kAccess && a < kAccess + 4) || (a >= kRomBase && a < kRomBase + 36);
        return word ? 4 : 0;
    }
    // Each store of a call's whole effect at its field's width.
    void CheckStoreWidths(MemoryWatch& watch) override { watch.ExpectFieldWidths(Words); }
    u32 Lock(u32 id, u32 target) { return Run(CardOwnerLock_routine.address, {id, target}); }
    u32 Unlock(u32 id, u32 target) { return Run(CardOwnerUnlock_routine.address, {id, target}); }
    Log log;
    std::function<void()> wake;
};

// The ownership words: owner, nesting, target.
std::vector<ChangedBytes> Ownership(u32 owner, u32 nesting, u32 target) {
    return {At32(kState + 8, owner), At32(kState + 12, nesting), At32(kState + 24, target)};
}

TEST_F(CardStateTest, InitSetsUpTheClientOnce) {
    for (u32 o = 0; o < 300; o += 4) Wr(kState + o, 0x5A5A5A5A);
    Wr(kState + 276, 0);
    Wr(kBlock, 0x77);
    Wr(kRomBase, 0x5A5A5A5A), Wr(kRomBase + 32, 0x5A5A5A5A);
    nds->Poke16(kBootType, 0x0102); // booted from the card: the whole halfword is not 2
    MemoryWatch watch = WatchMemory();
    Run(CardInit_routine.address, {});
    ExpectLog(Log{{'F', 0, kBlock, 96},
                  {'D', kBlock, 96},
                  {'B', kRelocated, kRelocated - 0x380, 352},
                  {'C', kState + 68, kEntry, 0, kStackTopWord, 1024, 4},
                  {'W', kState + 68},
                  {'S', 11, kTag11},
                  {'R'},
                  {'O'}});
    const std::pair<u32, u32> fields[] = {
        {0, kBlock}, {8, kNoOwner}, {12, 0},           {16, 0},           {20, 0},         {24, 0},  {28, 0},
        {32, 0},     {36, 0},       {40, 0xFFFFFFFF},  {56, 0},           {60, 0},         {264, 4}, {268, 0},
        {272, 0},    {276, 1},      {280, 0xFFFFFFFF}, {284, 0xFFFFFFFF}, {44, 0x5A5A5A5A}};
    // These words alone (the command block's clear and the thread record are the doubles'), the card access
    // enabled, the ROM base cleared and the page reader stored past it.
    std::vector<ChangedBytes> changes = {At32(kAccess, 1), At32(kRomBase, 0), At32(kRomBase + 32, kReader)};
    for (auto [offset, value] : fields) changes.push_back(At32(kState + offset, value));
    watch.ExpectChanges(changes);
    watch.ExpectFieldWidths(Words);
    EXPECT_EQ(irqDepth, 0);

    // Later calls change nothing, not even the priority or the page reader.
    ClearLog();
    Wr(kState + 264, 18), Wr(kRomBase, 0x1234), Wr(kRomBase + 32, 0);
    RunChanging(CardInit_routine.address, {}, {});
    EXPECT_TRUE(log.empty());
    Wr(kState + 276, 0x01000000); // any flag of the whole word means set up
    RunChanging(CardInit_routine.address, {}, {});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(RunChanging(CardThreadPrioritySet_routine.address, {20}, {At32(kState + 264, 20)}), 18u);
}

TEST_F(CardStateTest, BootTypeTwoLeavesCardAccessOffAndTheCheckHalts) {
    nds->Poke16(kBootType, 2);
    PlantDistinct(kState, 288, 1); // every word the set-up writes shows, 0 among them
    // The command block, a free owner, the cache thresholds, the priority and both queues empty; no copy of
    // the relocated code and the card access word left.
    const std::pair<u32, u32> fields[] = {{0, kBlock},       {8, kNoOwner},     {12, 0},  {24, 0},
                                          {280, 0xFFFFFFFF}, {284, 0xFFFFFFFF}, {264, 4}, {16, 0},
                                          {20, 0},           {268, 0},          {272, 0}};
    std::vector<ChangedBytes> changes;
    for (auto [offset, value] : fields) changes.push_back(At32(kState + offset, value));
    RunChanging(CardStateInit_routine.address, {}, changes);
    ExpectLog(Log{{'F', 0, kBlock, 96},
                  {'D', kBlock, 96},
                  {'C', kState + 68, kEntry, 0, kStackTopWord, 1024, 4},
                  {'W', kState + 68},
                  {'S', 11, kTag11}});
    EXPECT_EQ(RunChanging(CardAccessIsEnabled_routine.address, {}, {}), 0u);
    ClearLog();
    RunChanging(CardAccessCheck_routine.address, {}, {});
    ExpectLog(Log{{'H'}});

    ClearLog();
    RunChanging(CardAccessEnable_routine.address, {0x10007}, {At32(kAccess, 0x10007)}); // a whole word
    EXPECT_EQ(RunChanging(CardAccessIsEnabled_routine.address, {}, {}), 0x10007u);
    RunChanging(CardAccessCheck_routine.address, {}, {});
    EXPECT_TRUE(log.empty());
}

TEST_F(CardStateTest, PrioritySetReturnsTheOldPriorityAndMovesTheThread) {
    Run(CardStateInit_routine.address, {});
    ClearLog();
    EXPECT_EQ(RunChanging(CardThreadPrioritySet_routine.address, {18}, {At32(kState + 264, 18)}), 4u);
    ExpectLog(Log{{'P', kState + 68, 18}});
    EXPECT_EQ(RunChanging(CardThreadPrioritySet_routine.address, {9}, {At32(kState + 264, 9)}), 18u);
    ExpectLog(Log{{'P', kState + 68, 18}, {'P', kState + 68, 9}});
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(CardStateTest, OwnershipNestsPerIdAndTheLastUnlockFreesIt) {
    Wr(kState, kBlock);
    for (u32 nesting : {1u, 2u}) {
        Wr(kBlock, 9);
        MemoryWatch watch = WatchMemory();
        Lock(0x41, 1);
        std::vector<ChangedBytes> changes = Ownership(0x41, nesting, 1);
        changes.push_back(At32(kBlock, 0)); // the result word is cleared
        watch.ExpectChanges(changes);
        watch.ExpectFieldWidths(Words);
    }
    {
        Wr(kBlock, 9);
        MemoryWatch watch = WatchMemory();
        Unlock(0x41, 1);
        watch.ExpectChanges({At32(kState + 12, 1), At32(kBlock, 0)});
        watch.ExpectFieldWidths(Words);
        EXPECT_TRUE(log.empty());
    }
    Wr(kBlock, 9);
    MemoryWatch watch = WatchMemory();
    Unlock(0x41, 1);
    std::vector<ChangedBytes> changes = Ownership(kNoOwner, 0, 0);
    changes.push_back(At32(kBlock, 0));
    watch.ExpectChanges(changes);
    watch.ExpectFieldWidths(Words);
    ExpectLog(Log{{'Q', kState + 16}});
    EXPECT_EQ(irqDepth, 0);

    // The nesting is a whole word: a count past a halfword carries into the upper half and back.
    ClearLog();
    Wr(kState + 8, 0x41), Wr(kState + 24, 1), Wr(kState + 12, 0x1FFFF);
    for (auto [lock, nesting] : {std::pair{true, 0x20000u}, std::pair{false, 0x1FFFFu}}) {
        Wr(kBlock, 9);
        MemoryWatch step = WatchMemory();
        if (lock)
            Lock(0x41, 1);
        else
            Unlock(0x41, 1);
        step.ExpectChanges({At32(kState + 12, nesting), At32(kBlock, 0)});
        step.ExpectFieldWidths(Words);
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(CardStateTest, MisuseHalts) {
    Wr(kState, kBlock);
    struct Case {
        const char* name;
        u32 owner, nesting, target;
        bool lock;
        u32 id, askedTarget;
        size_t halts;
    } cases[] = {
        {"owner asks for the other target", 0x41, 1, 1, true, 0x41, 2, 1},
        {"unlock by another id", 0x41, 1, 1, false, 0x42, 1, 1},
        {"unlock with no nesting", 0x41, 0, 1, false, 0x41, 1, 1},
        {"unlock of the other target", 0x41, 1, 1, false, 0x41, 2, 1},
        {"unlock of a free module", kNoOwner, 0, 0, false, 0x41, 0, 1},
    };
    std::vector<u32> atHalt; // the ownership words when the halt is reached: none changed yet
    Fake(SysHaltForever_routine.address, [&](u32*) {
        log.push_back({'H'});
        if (atHalt.empty()) atHalt = {Rd(kState + 8), Rd(kState + 12), Rd(kState + 24), Rd(kBlock)};
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wr(kState + 8, c.owner), Wr(kState + 12, c.nesting), Wr(kState + 24, c.target), Wr(kBlock, 9);
        ClearLog(), atHalt.clear();
        c.lock ? Lock(c.id, c.askedTarget) : Unlock(c.id, c.askedTarget);
        EXPECT_EQ(atHalt, (std::vector<u32>{c.owner, c.nesting, c.target, 9}));
        size_t halts = 0;
        for (const auto& e : log) halts += e[0] == 'H';
        EXPECT_EQ(halts, c.halts);
        EXPECT_EQ(log.front(), std::vector<u32>{'H'}) << "the halt comes before any change";
    }
}

TEST_F(CardStateTest, ASecondIdWaitsForTheOwnerWhateverItsTarget) {
    Wr(kState, kBlock);
    Lock(0x41, 1);
    int sleeps = 0;
    wake = [&] {
        if (++sleeps == 3) Wr(kState + 8, kNoOwner), Wr(kState + 12, 0), Wr(kState + 24, 0); // the owner's unlock
    };
    Wr(kBlock, 9);
    MemoryWatch watch = WatchMemory();
    Lock(0x42, 2);
    EXPECT_EQ(sleeps, 3);
    // Taken once the owner let go (the double's stores), the result word cleared.
    std::vector<ChangedBytes> changes = Ownership(0x42, 1, 2);
    changes.push_back(At32(kBlock, 0));
    watch.ExpectChanges(changes);
    watch.ExpectFieldWidths(Words);
    EXPECT_EQ(log[0], (std::vector<u32>{'Z', kState + 16}));
}

TEST_F(CardStateTest, BusAndBackupLocksOrderTheHardwareLockInsideOwnership) {
    Wr(kState, kBlock);
    Fake(SysCardLockRaw_routine.address, [this](u32* r) {
        log.push_back({'L', r[0], Rd(kState + 8), Rd(kState + 24)});
    });
    // The hardware unlock returns nothing: r0 left as a real one might leave it.
    Fake(SysCardUnlockRaw_routine.address, [this](u32* r) {
        log.push_back({'U', r[0], Rd(kState + 8)});
        return 0xD0DE0000u;
    });
    // Each ownership change clears the result word.
    auto withResult = [](std::vector<ChangedBytes> rows) {
        rows.push_back(At32(kBlock, 0));
        return rows;
    };
    Wr(kBlock, 9);
    RunChanging(CardBusLock_routine.address, {0x41}, withResult(Ownership(0x41, 1, 1)));
    Wr(kBlock, 9);
    RunChanging(CardBusUnlock_routine.address, {0x41}, withResult(Ownership(kNoOwner, 0, 0)));
    ExpectLog(Log{{'L', 0x41, 0x41, 1}, {'U', 0x41, 0x41}, {'Q', kState + 16}});

    ClearLog();
    Wr(kBlock, 9);
    RunChanging(CardBackupLock_routine.address, {0x43}, withResult(Ownership(0x43, 1, 2)));
    EXPECT_TRUE(log.empty()) << "no hardware lock for the backup";
    Run(CardBusLock_routine.address, {0x43});
    EXPECT_EQ(log.front(), std::vector<u32>{'H'}) << "the same id asking for the ROM halts";
    Wr(kState + 12, 1), Wr(kState + 24, 2), Wr(kBlock, 9);
    ClearLog();
    RunChanging(CardBackupUnlock_routine.address, {0x43}, withResult(Ownership(kNoOwner, 0, 0)));
    ExpectLog(Log{{'Q', kState + 16}});
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(CardStateTest, WaitsSleepUntilTheRunningRequestEnds) {
    Wr(kState, kBlock);
    for (u32 result : {0u, 4u}) {
        ClearLog();
        Wr(kState + 276, 0x1 | 0x4);
        Wr(kBlock, result);
        EXPECT_EQ(RunChanging(CardRequestIsIdle_routine.address, {}, {}), 0u);
        int sleeps = 0;
        wake = [&] {
            if (++sleeps == 2) Wr(kState + 276, 0x1);
        };
        // The flags are the waker's (the double's); the wait itself stores nothing.
        EXPECT_EQ(RunChanging(CardRequestWait_routine.address, {}, {At32(kState + 276, 0x1)}), result == 0 ? 1u : 0u);
        ExpectLog(Log{{'Z', kState + 268}, {'Z', kState + 268}});
        EXPECT_EQ(RunChanging(CardRequestIsIdle_routine.address, {}, {}), 1u);
    }

    // The backup unlock waits for a running request before releasing.
    Run(CardBackupLock_routine.address, {0x43});
    Wr(kState + 276, 0x5);
    ClearLog();
    wake = [&] { Wr(kState + 276, 0x1); };
    Run(CardBackupUnlock_routine.address, {0x43});
    ExpectLog(Log{{'Z', kState + 268}, {'Q', kState + 16}});
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(CardStateTest, SubmittedTasksRunOnTheCardThread) {
    Wr(kState + 264, 18), Wr(kState + 276, 0x00A50005); // flag bits past a halfword stay
    {
        MemoryWatch watch = WatchMemory();
        Run(CardRequestSubmit_routine.address, {kTask});
        ExpectLog(Log{{'P', kState + 68, 18}, {'W', kState + 68}});
        watch.ExpectChanges(
            {At32(kState + 64, kTask), At32(kState + 260, kState + 68), At32(kState + 276, 0x00A5000D)});
        watch.ExpectFieldWidths(Words);
    }

    // The thread runs each task once per hand-over and sleeps between them.
    std::vector<u32> runs;
    Fake(kTask, [&](u32* r) {
        runs.push_back(r[0]);
        Wr(kState + 276, Rd(kState + 276) & ~0x4Cu);
    });
    int handOvers = 1;
    wake = [&] {
        if (handOvers < 3) {
            handOvers++;
            Wr(kState + 276, Rd(kState + 276) | 0x8);
        }
    };
    expectHang = true;
    maxSlices = 300;
    ClearLog();
    Run(CardThreadMain_routine.address, {});
    EXPECT_FALSE(finished);
    EXPECT_EQ(runs, (std::vector<u32>(3, kState)));
    EXPECT_EQ(log[0], (std::vector<u32>{'Z', 0}));
    // Each task gets the card state; every sleep between them is on no queue (0).
    ExpectCallsTo(kTask, std::vector<ArgList>(3, {kState}));
    const size_t sleeps = CallsTo(SysThreadSleepOn_routine.address).size();
    EXPECT_GE(sleeps, 3u);
    ExpectCallsTo(SysThreadSleepOn_routine, std::vector<ArgList>(sleeps, {0}));
}

} // namespace
} // namespace state_test
