#include <gtest/gtest.h>

#include <vector>

#include "game/declarations/main.h"
#include "game/main/system/tests/kernel_console.h"

namespace mutex_test {
namespace {

using namespace kerneltest;
using fentest::At32;
using fentest::MemoryWatch;
using fentest::ZerosAt;

constexpr u32 kInfo = 0x02106000;
constexpr u32 kMe = 0x02106100, kOther = 0x02106200;
constexpr u32 kA = 0x02106400, kB = 0x02106420, kC = 0x02106440;

std::vector<u32> woken;
std::vector<u32> sleeps;
u32 waitingWhileAsleep;
// Sleeping on a mutex: meanwhile its owner lets it go.
void SleepOnDouble() {
    u32* r = recomp.regs;
    fentest::LogCall(SysThreadSleepOn_routine.address);
    sleeps.push_back(r[0]);
    waitingWhileAsleep = RecompRead32(kMe + 132);
    RecompWrite32(r[0] + 8, 0);
    RecompWrite32(r[0] + 12, 0);
    fen::ReturnToLr();
}
void WakeupQueueDouble() {
    fentest::LogCall(SysThreadWakeupQueue_routine.address);
    woken.push_back(recomp.regs[0]);
    fen::ReturnToLr();
}

class MutexTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        woken.clear();
        sleeps.clear();
        recomp.directCallsViaRegistry = true;
        Install({Row(SysThreadSleepOn_routine.address, SleepOnDouble),
                 Row(SysThreadWakeupQueue_routine.address, WakeupQueueDouble)});
        for (u32 pool : {0x0207A0C8u, 0x0207A124u, 0x0207A1D4u}) nds->Poke32(pool, kInfo);
        nds->Poke32(kInfo + 4, kMe);
        // Both threads as their creation leaves them: waiting on nothing, holding no mutex.
        for (u32 thread : {kMe, kOther}) PlantZero(thread + 132, 12);
        for (u32 m : {kA, kB, kC}) {
            for (u32 i = 0; i < 24; i += 4) nds->Poke32(m + i, 0xEEEEEEEE);
            Call(0x0207A030, {m});
        }
        // Called with interrupts off: each disable's state is what its restore must put back.
        nds->arm9.CPSR |= 0x80;
    }
    void TearDown() override {
        EXPECT_EQ(nds->arm9.CPSR & 0x80, irqsOff) << "the interrupt state after the routines";
        KernelTest::TearDown();
    }
    u32 irqsOff = 0x80;
    void Lock(u32 m) { Call(0x0207A048, {m}); }
    void Unlock(u32 m) { Call(0x0207A0CC, {m}); }
    std::vector<u32> Held(u32 thread) {
        std::vector<u32> list;
        u32 prev = 0;
        for (u32 m = nds->Peek32(thread + 136); m; prev = m, m = nds->Peek32(m + 16)) {
            EXPECT_EQ(nds->Peek32(m + 20), prev);
            list.push_back(m);
        }
        EXPECT_EQ(nds->Peek32(thread + 140), prev);
        return list;
    }
    u32 Owner(u32 m) { return nds->Peek32(m + 8); }
    u32 Count(u32 m) { return nds->Peek32(m + 12); }
};

TEST_F(MutexTest, TranslationsAreLinked) { EXPECT_NE(SysMutexLock, nullptr); }

TEST_F(MutexTest, InitClearsQueueOwnerAndCountOnly) {
    for (u32 i = 0; i < 24; i += 4) nds->Poke32(kA + i, 0xEEEEEEEE);
    MemoryWatch watch = WatchMemory();
    Call(0x0207A030, {kA});
    watch.ExpectChanges({ZerosAt(kA, 16)}); // the list links stay
}

TEST_F(MutexTest, RecursiveLockingAndTheHeldList) {
    nds->arm9.CPSR = 0x1F;
    irqsOff = 0;
    {
        MemoryWatch watch = WatchMemory();
        Lock(kA);
        watch.ExpectChanges({At32(kA + 8, kMe), At32(kA + 12, 1), At32(kA + 16, 0), At32(kA + 20, 0),
                             At32(kMe + 136, kA), At32(kMe + 140, kA)});
        // Owner, count and links are words: a count of 1 over the cleared 0 shows its width no other way.
        watch.ExpectFieldWidths(
            [](u32 a) -> u32 { return (a >= kA + 8 && a < kA + 24) || (a >= kMe + 132 && a < kMe + 144) ? 4 : 0; });
    }
    {
        MemoryWatch watch = WatchMemory();
        Lock(kA);
        watch.ExpectChanges({At32(kA + 12, 2)});
    }
    {
        // The count is a whole word: one more lock carries past a halfword, the unlock comes back.
        nds->Poke32(kA + 12, 0x1FFFF);
        MemoryWatch watch = WatchMemory();
        Lock(kA);
        watch.ExpectChanges({At32(kA + 12, 0x20000)});
        Unlock(kA);
        EXPECT_EQ(Count(kA), 0x1FFFFu);
        EXPECT_TRUE(woken.empty());
        nds->Poke32(kA + 12, 2);
    }
    {
        MemoryWatch watch = WatchMemory();
        Unlock(kA);
        watch.ExpectChanges({At32(kA + 12, 1)});
        EXPECT_TRUE(woken.empty());
    }
    {
        MemoryWatch watch = WatchMemory();
        Unlock(kA);
        watch.ExpectChanges({ZerosAt(kA + 8, 8), ZerosAt(kMe + 136, 8)}); // its own links stay
        EXPECT_EQ(woken, std::vector<u32>{kA});
    }
    EXPECT_EQ(nds->arm9.CPSR & 0x80, 0u);

    Lock(kA);
    Lock(kB);
    {
        MemoryWatch watch = WatchMemory();
        Lock(kC);
        watch.ExpectChanges({At32(kC + 8, kMe), At32(kC + 12, 1), At32(kC + 16, 0), At32(kC + 20, kB),
                             At32(kB + 16, kC), At32(kMe + 140, kC)});
    }
    EXPECT_EQ(Held(kMe), (std::vector<u32>{kA, kB, kC}));
    {
        MemoryWatch watch = WatchMemory();
        Unlock(kB);
        watch.ExpectChanges({ZerosAt(kB + 8, 8), At32(kA + 16, kC), At32(kC + 20, kA)});
    }
    EXPECT_EQ(Held(kMe), (std::vector<u32>{kA, kC}));
    woken.clear();
    nds->Poke32(kC + 12, 0x30001); // locked again and again: its count is cleared whole
    MemoryWatch watch = WatchMemory();
    Call(0x0207A128, {kMe});
    EXPECT_EQ(woken, (std::vector<u32>{kA, kC}));
    // (queue) each time the last lock went: the mutex's own queue, A's, B's, then A's and C's
    fentest::ExpectCallsTo(SysThreadWakeupQueue_routine.address, {{kA}, {kB}, {kA}, {kC}});
    // Each popped off the list (the new first's back link, then the ends) and freed.
    watch.ExpectChanges({ZerosAt(kA + 8, 8), ZerosAt(kC + 8, 8), At32(kC + 20, 0), ZerosAt(kMe + 136, 8)});

    // The list's last and then its first leave it: the tail and the head move to their neighbours.
    Lock(kA), Lock(kB), Lock(kC);
    {
        MemoryWatch last = WatchMemory();
        Unlock(kC);
        last.ExpectChanges({ZerosAt(kC + 8, 8), ZerosAt(kB + 16, 4), At32(kMe + 140, kB)});
    }
    {
        MemoryWatch first = WatchMemory();
        Unlock(kA);
        first.ExpectChanges({ZerosAt(kA + 8, 8), ZerosAt(kB + 20, 4), At32(kMe + 136, kB)});
    }
    EXPECT_EQ(Held(kMe), std::vector<u32>{kB});
}

TEST_F(MutexTest, HeldListAppendAndRemoveAtEachPosition) {
    constexpr u32 kAppend = 0x0207A1D8, kRemove = 0x0207A1FC, kFirst = 136, kLast = 140, kNext = 16, kPrev = 20;
    // The thread's list as given, each mutex's links set (the rest of its bytes as planted).
    auto plant = [&](const std::vector<u32>& list) { PlantList(*nds, kMe, {kFirst, kLast, kPrev, kNext}, list); };
    struct Case {
        const char* what;
        u32 routine;
        std::vector<u32> list;
        u32 mutex;
        std::vector<fentest::ChangedBytes> rows;
        std::vector<u32> after;
    } cases[] = {
        {"append to none",
         kAppend,
         {},
         kA,
         {At32(kA + kPrev, 0), At32(kA + kNext, 0), At32(kMe + kFirst, kA), At32(kMe + kLast, kA)},
         {kA}},
        {"append after two",
         kAppend,
         {kA, kB},
         kC,
         {At32(kC + kPrev, kB), At32(kC + kNext, 0), At32(kB + kNext, kC), At32(kMe + kLast, kC)},
         {kA, kB, kC}},
        {"remove between", kRemove, {kA, kB, kC}, kB, {At32(kC + kPrev, kA), At32(kA + kNext, kC)}, {kA, kC}},
        {"remove the first", kRemove, {kA, kB, kC}, kA, {At32(kB + kPrev, 0), At32(kMe + kFirst, kB)}, {kB, kC}},
        {"remove the last", kRemove, {kA, kB, kC}, kC, {At32(kB + kNext, 0), At32(kMe + kLast, kB)}, {kA, kB}},
        {"remove the only", kRemove, {kB}, kB, {At32(kMe + kFirst, 0), At32(kMe + kLast, 0)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (u32 m : {kA, kB, kC}) nds->Poke32(m + kPrev, 0xEEEEEEEE), nds->Poke32(m + kNext, 0xEEEEEEEE);
        nds->Poke32(kMe + kFirst, 0xEEEEEEEE), nds->Poke32(kMe + kLast, 0xEEEEEEEE);
        plant(c.list);
        MemoryWatch watch = WatchMemory();
        Call(c.routine, {kMe, c.mutex});
        watch.ExpectChanges(c.rows);
        EXPECT_EQ(Held(kMe), c.after);
    }
}

TEST_F(MutexTest, UnlockByAnotherThreadIsIgnored) {
    Lock(kA);
    nds->Poke32(kInfo + 4, kOther);
    MemoryWatch watch = WatchMemory();
    Unlock(kA);
    Unlock(kB); // free
    watch.ExpectUnchanged();
    EXPECT_TRUE(woken.empty());
}

TEST_F(MutexTest, TryLockNeverSleeps) {
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x0207A164, {kA}).r0, 1u);
        watch.ExpectChanges({At32(kA + 8, kMe), At32(kA + 12, 1), At32(kA + 16, 0), At32(kA + 20, 0),
                             At32(kMe + 136, kA), At32(kMe + 140, kA)});
        // The count of 1 over the cleared 0 is a whole word, as the owner and the links are.
        watch.ExpectFieldWidths(
            [](u32 a) -> u32 { return (a >= kA + 8 && a < kA + 24) || (a >= kMe + 132 && a < kMe + 144) ? 4 : 0; });
    }
    {
        nds->Poke32(kA + 12, 0x1FFFF); // a count past a halfword
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x0207A164, {kA}).r0, 1u);
        watch.ExpectChanges({At32(kA + 12, 0x20000)}); // the caller's already: one more lock, no second list entry
    }
    EXPECT_EQ(Count(kA), 0x20000u);
    EXPECT_EQ(Held(kMe), std::vector<u32>{kA});
    nds->Poke32(kInfo + 4, kOther);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(0x0207A164, {kA}).r0, 0u);
    watch.ExpectUnchanged();
    EXPECT_TRUE(sleeps.empty());
}

// A lock held by another thread sleeps with +132 naming the mutex, and takes
// it once the owner has let it go.
TEST_F(MutexTest, LockSleepsUntilTheOwnerLetsGo) {
    nds->Poke32(kInfo + 4, kOther);
    Lock(kA);
    nds->Poke32(kInfo + 4, kMe);
    MemoryWatch watch = WatchMemory();
    Lock(kA);
    // The owner let go while this thread slept (the double's stores), then this thread took it.
    watch.ExpectChanges({At32(kA + 8, kMe), At32(kA + 12, 1), At32(kA + 16, 0), At32(kA + 20, 0), At32(kMe + 132, 0),
                         At32(kMe + 136, kA), At32(kMe + 140, kA)});
    EXPECT_EQ(sleeps, std::vector<u32>{kA});
    fentest::ExpectCallsTo(SysThreadSleepOn_routine.address, {{kA}}); // (queue): the mutex's own
    EXPECT_EQ(waitingWhileAsleep, kA);
    EXPECT_EQ(nds->Peek32(kMe + 132), 0u);
    EXPECT_EQ(Owner(kA), kMe);
    EXPECT_EQ(Count(kA), 1u);
    EXPECT_EQ(Held(kMe), std::vector<u32>{kA});
}

} // namespace
} // namespace mutex_test
