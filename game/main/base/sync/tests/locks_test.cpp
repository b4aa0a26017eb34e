// The game lock's release, plain-mutex helpers and PrioMutex release, with
// doubles for the kernel mutex and priority routines that keep their state in
// the guest records (owner +8 and count +12 of a mutex, priority +112 of a thread).
#include <vector>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace locks_test {
namespace {

using namespace fentest;

constexpr u32 kMutex = 0x02100000, kPm = 0x02100100, kRecord = 0x02100200, kCounter = 0x02100210;
constexpr u32 kThreadA = 0x02100400, kThreadB = 0x02100600, kTaskA = 0x02100800, kGameMutex = 0x02100900;
constexpr u32 kOwner = 8, kCount = 12, kPriority = 112;

u32 current;
u32 tryLockHigh; // bits above the try lock's low byte, which the callers must not read

// Free or ours: take one more level; another owner: fail.
bool TryTake(u32 m) {
    const u32 owner = RecompRead32(m + kOwner);
    if (owner != 0 && owner != current) return false;
    RecompWrite32(m + kOwner, current);
    RecompWrite32(m + kCount, RecompRead32(m + kCount) + 1);
    return true;
}

#define A(Name) Name##_routine.address

class LocksTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        current = kThreadA;
        // The kernel's mutex and priority routines keep their state in the guest records.
        Fake(A(SysMutexInit), [](u32* r) {
            for (u32 i = 0; i < 16; i += 4) RecompWrite32(r[0] + i, 0);
        });
        Fake(A(SysMutexLock), [](u32* r) { EXPECT_TRUE(TryTake(r[0])) << "the test never blocks"; });
        tryLockHigh = 0;
        Fake(A(SysMutexTryLock), [](u32* r) { return (TryTake(r[0]) ? 1u : 0u) | tryLockHigh; });
        Fake(A(SysMutexUnlock), [](u32* r) {
            const u32 m = r[0], count = RecompRead32(m + kCount) - 1;
            RecompWrite32(m + kCount, count);
            if (count == 0) RecompWrite32(m + kOwner, 0);
        });
        Fake(A(SysThreadGetPriority), [](u32* r) { return RecompRead32(r[0] + kPriority); });
        Fake(A(SysThreadSetPriority), [](u32* r) { RecompWrite32(r[0] + kPriority, r[1]); });
        Spy(A(GameLockEnter));
        Spy(A(PrioMutexInit));
        Plant32(0x020026DC, kRecord);
        Plant32(0x020026E0, kGameMutex);
        Plant32(0x020028F4, kCounter);
        Plant32(0x02002900, SysMutexUnlock_routine.address);
        Plant32(0x0200290C, SysMutexLock_routine.address);
        Plant32(kTaskA, kThreadA);
    }
};

TEST_F(LocksTest, GameLockLeaveUnlocksThenRestoresTheRecordedPriority) {
    Plant32(kRecord, kThreadB);
    Plant32(kRecord + 4, 20);
    Plant32(kThreadB + kPriority, 7);
    Plant32(kGameMutex + kOwner, kThreadA);
    Plant32(kGameMutex + kCount, 1);
    MemoryWatch watch = WatchMemory();
    Call(GameLockLeave_routine, {});
    ExpectCallList({{A(SysMutexUnlock), {kGameMutex}}, {A(SysThreadSetPriority), {kThreadB, 20}}});
    // The kernel's own stores; the record stays for the next entry to overwrite.
    watch.ExpectChanges({At32(kGameMutex + kCount, 0), At32(kGameMutex + kOwner, 0), At32(kThreadB + kPriority, 20)});
}

TEST_F(LocksTest, CreateLockedOwnsTheMutexOnceAndCountsUnderTheGameLock) {
    Plant32(kCounter, 0);
    Plant32(kCounter + 4, 0);
    PlantBytes(kMutex, std::vector<u8>(24, 0xEE));
    // The game lock as GameLockEnter left it: held twice, the record naming thread B at 20.
    Plant32(kGameMutex + kOwner, kThreadA);
    Plant32(kGameMutex + kCount, 2);
    Plant32(kRecord, kThreadB);
    Plant32(kRecord + 4, 20);
    Plant32(kThreadB + kPriority, 7);
    MemoryWatch watch = WatchMemory();
    Call(MutexCreateLocked_routine, {kMutex});
    ExpectCallList({{A(SysMutexInit), {kMutex}},
                    {A(SysMutexLock), {kMutex}},
                    {A(GameLockEnter), {}},
                    {A(SysMutexUnlock), {kGameMutex}},
                    {A(SysThreadSetPriority), {kThreadB, 20}}});
    watch.ExpectChanges({ZerosAt(kMutex, 8), At32(kMutex + kOwner, kThreadA), At32(kMutex + kCount, 1),
                         At32(kCounter, 1), At32(kCounter + 4, 1), At32(kGameMutex + kCount, 1),
                         At32(kThreadB + kPriority, 20)});
    Call(MutexCreateLocked_routine, {kMutex + 0x40});
    EXPECT_EQ(Peek32(kCounter), 2u);
    EXPECT_EQ(Peek32(kCounter + 4), 2u);
    // The peak only follows upward; the count compares signed.
    struct Case {
        u32 count, peak, countAfter, peakAfter;
    } cases[] = {{0, 9, 1, 9},
                 {8, 9, 9, 9},
                 {9, 9, 10, 10},
                 {0xFFFFFFFE, 0, 0xFFFFFFFF, 0},
                 {0x0000FFFF, 0x0000FFFF, 0x00010000, 0x00010000},  // both carried past a halfword
                 {0x00010005, 0x00010009, 0x00010006, 0x00010009}}; // the peak compared whole
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Plant32(kCounter, c.count);
        Plant32(kCounter + 4, c.peak);
        Plant32(kGameMutex + kOwner, kThreadA);
        Plant32(kGameMutex + kCount, 2);
        Call(MutexCreateLocked_routine, {kMutex + 0x80});
        EXPECT_EQ(Peek32(kCounter), c.countAfter);
        EXPECT_EQ(Peek32(kCounter + 4), c.peakAfter);
    }
}

TEST_F(LocksTest, VeneersReachTheKernelLockAndUnlock) {
    PlantZero(kMutex, 16); // a free mutex
    MemoryWatch lock = WatchMemory();
    Call(MutexLockVeneer_routine, {kMutex});
    lock.ExpectChanges({At32(kMutex + kOwner, kThreadA), At32(kMutex + kCount, 1)});
    MemoryWatch unlock = WatchMemory();
    Call(MutexUnlockVeneer_routine, {kMutex});
    unlock.ExpectChanges({At32(kMutex + kOwner, 0), At32(kMutex + kCount, 0)});
    ExpectCallList({{A(SysMutexLock), {kMutex}}, {A(SysMutexUnlock), {kMutex}}});
}

TEST_F(LocksTest, TryLockFreshTakesOnlyAMutexNotHeldYet) {
    struct Case {
        u32 owner, count, high, result, countAfter;
        bool undone; // the extra level taken is given back
    } cases[] = {
        {0, 0, 0, 1, 1, false},
        {kThreadA, 1, 0, 0, 1, true},
        {kThreadA, 3, 0, 0, 3, true},
        {kThreadB, 1, 0, 0, 1, false},
        {kThreadB, 1, 0x100, 0, 1, false}, // only the low byte says taken
        {0, 0, 0x100, 1, 1, false},
        {kThreadA, 0x7FFFFFFF, 0, 1, 0x80000000, false}, // the count compares signed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.owner << " count " << c.count << " high " << c.high);
        callLog.calls.clear();
        tryLockHigh = c.high;
        Plant32(kMutex + kOwner, c.owner);
        Plant32(kMutex + kCount, c.count);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(MutexTryLockFresh_routine, {kMutex}).r0, c.result);
        watch.ExpectChanges(
            {At32(kMutex + kOwner, c.owner ? c.owner : kThreadA), At32(kMutex + kCount, c.countAfter)});
        if (c.undone)
            ExpectCallList({{A(SysMutexTryLock), {kMutex}}, {A(SysMutexUnlock), {kMutex}}});
        else
            ExpectCallList({{A(SysMutexTryLock), {kMutex}}});
    }
}

TEST_F(LocksTest, UnlockClearsTheRecordAndRestoresThroughTheOwnersTask) {
    struct Case {
        u32 restore;
        u32 priorityAfter;
    } cases[] = {{20, 20}, {0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restore);
        callLog.calls.clear();
        Plant32(kThreadA + kPriority, 7);
        Plant32(kPm + kOwner, kThreadA);
        Plant32(kPm + kCount, 1);
        Plant32(kPm + 24, kTaskA);
        Plant32(kPm + 28, c.restore);
        Plant32(kPm + 32, 7);
        MemoryWatch watch = WatchMemory();
        Call(PrioMutexUnlock_routine, {kPm});
        // The ceiling stays; the restore goes through the owner's task to its thread.
        watch.ExpectChanges({At32(kPm + 24, 0), At32(kPm + 28, 0), At32(kPm + kOwner, 0), At32(kPm + kCount, 0),
                             At32(kThreadA + kPriority, c.priorityAfter)});
        watch.ExpectStores({{kPm + 28, 4, 0}, {kPm + 24, 4, 0}}); // whole words over small values
        // Released first, then the owner's thread put back.
        std::vector<CallRow> calls{{A(SysMutexUnlock), {kPm}}};
        if (c.restore) {
            calls.push_back({A(SysThreadGetPriority), {kThreadA}});
            calls.push_back({A(SysThreadSetPriority), {kThreadA, c.restore}});
        }
        ExpectCallList(calls);
    }
}

TEST_F(LocksTest, SharedMutexIsCreatedWithCeilingSevenAndReleased) {
    Plant32(0x02002F30, kPm);
    // As PrioMutexInit leaves it: held once, the creator's task, no restore, no ceiling.
    PlantDistinct(kPm, 36);
    Plant32(kPm + kOwner, kThreadA);
    Plant32(kPm + kCount, 1);
    Plant32(kPm + 24, kTaskA);
    PlantZero(kPm + 28, 8);
    MemoryWatch watch = WatchMemory();
    Call(SharedPrioMutexInit_routine, {});
    ExpectCallList({{A(PrioMutexInit), {kPm}}, {A(SysMutexUnlock), {kPm}}});
    // The real unlock clears the owner task (its restore word already 0); the kernel its owner and count.
    watch.ExpectChanges(
        {At32(kPm + 32, 7), At32(kPm + kCount, 0), At32(kPm + kOwner, 0), At32(kPm + 24, 0), At32(kPm + 28, 0)});

    Plant32(kPm + 32, 0x5A5A0007); // an old ceiling word whose upper half differs from the new one's
    MemoryWatch ceiling = WatchMemory();
    Call(PrioMutexSetCeiling_routine, {kPm, 3});
    ceiling.ExpectChanges({At32(kPm + 32, 3)});

    constexpr u32 kInitTarget = 0x02180000, kInitRecord = 0x02100A00;
    Spy(kInitTarget);
    Plant32(0x02002C38, kInitTarget);
    Plant32(0x02002C3C, kInitRecord);
    callLog.calls.clear();
    MemoryWatch init = WatchMemory();
    Call(PrioMutexModuleInit_routine, {});
    Call(MutexModuleInit_routine, {});
    init.ExpectUnchanged();
    // The branch hands the target its own address in r1, as a register branch leaves it.
    ExpectCallList({{kInitTarget, {kInitRecord, kInitTarget}}});
}

#undef A

} // namespace
} // namespace locks_test
