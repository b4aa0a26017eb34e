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

struct Event {
    u32 address, r0, r1;
};
std::vector<Event> events;
u32 current;

template <u32 Address>
void Log() {
    events.push_back({Address, recomp.regs[0], recomp.regs[1]});
}
void Return() { fen::ReturnToLr(); }

void MutexInit() {
    Log<SysMutexInit_routine.address>();
    for (u32 i = 0; i < 16; i += 4) RecompWrite32(recomp.regs[0] + i, 0);
    Return();
}
// Free or ours: take one more level; another owner: fail.
bool TryTake(u32 m) {
    const u32 owner = RecompRead32(m + kOwner);
    if (owner != 0 && owner != current) return false;
    RecompWrite32(m + kOwner, current);
    RecompWrite32(m + kCount, RecompRead32(m + kCount) + 1);
    return true;
}
void MutexLock() {
    Log<SysMutexLock_routine.address>();
    EXPECT_TRUE(TryTake(recomp.regs[0])) << "the test never blocks";
    Return();
}
void MutexTryLock() {
    Log<SysMutexTryLock_routine.address>();
    recomp.regs[0] = TryTake(recomp.regs[0]) ? 1 : 0;
    Return();
}
void MutexUnlock() {
    Log<SysMutexUnlock_routine.address>();
    const u32 m = recomp.regs[0], count = RecompRead32(m + kCount) - 1;
    RecompWrite32(m + kCount, count);
    if (count == 0) RecompWrite32(m + kOwner, 0);
    Return();
}
void GetPriority() {
    Log<SysThreadGetPriority_routine.address>();
    recomp.regs[0] = RecompRead32(recomp.regs[0] + kPriority);
    Return();
}
void SetPriority() {
    Log<SysThreadSetPriority_routine.address>();
    RecompWrite32(recomp.regs[0] + kPriority, recomp.regs[1]);
    Return();
}
template <u32 Address>
void Plain() {
    Log<Address>();
    Return();
}

class LocksTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        events.clear();
        current = kThreadA;
        Double(SysMutexInit_routine.address, MutexInit);
        Double(SysMutexLock_routine.address, MutexLock);
        Double(SysMutexTryLock_routine.address, MutexTryLock);
        Double(SysMutexUnlock_routine.address, MutexUnlock);
        Double(SysThreadGetPriority_routine.address, GetPriority);
        Double(SysThreadSetPriority_routine.address, SetPriority);
        Double(GameLockEnter_routine.address, Plain<GameLockEnter_routine.address>);
        Double(PrioMutexInit_routine.address, Plain<PrioMutexInit_routine.address>);
        Plant32(0x020026DC, kRecord);
        Plant32(0x020026E0, kGameMutex);
        Plant32(0x020028F4, kCounter);
        Plant32(0x02002900, SysMutexUnlock_routine.address);
        Plant32(0x0200290C, SysMutexLock_routine.address);
        Plant32(kTaskA, kThreadA);
    }
    std::vector<u32> Addresses() {
        std::vector<u32> out;
        for (const Event& e : events) out.push_back(e.address);
        return out;
    }
};

TEST_F(LocksTest, GameLockLeaveUnlocksThenRestoresTheRecordedPriority) {
    Plant32(kRecord, kThreadB);
    Plant32(kRecord + 4, 20);
    Plant32(kThreadB + kPriority, 7);
    Plant32(kGameMutex + kOwner, kThreadA);
    Plant32(kGameMutex + kCount, 1);
    Call(GameLockLeave_routine, {});
    EXPECT_EQ(Addresses(), (std::vector<u32>{SysMutexUnlock_routine.address, SysThreadSetPriority_routine.address}));
    EXPECT_EQ(events[0].r0, kGameMutex);
    EXPECT_EQ(Peek32(kThreadB + kPriority), 20u);
    EXPECT_EQ(Peek32(kGameMutex + kOwner), 0u);
}

TEST_F(LocksTest, CreateLockedOwnsTheMutexOnceAndCountsUnderTheGameLock) {
    Plant32(kCounter, 0);
    Plant32(kCounter + 4, 0);
    PlantBytes(kMutex, std::vector<u8>(24, 0xEE));
    Call(MutexCreateLocked_routine, {kMutex});
    EXPECT_EQ(Peek32(kMutex + kOwner), kThreadA);
    EXPECT_EQ(Peek32(kMutex + kCount), 1u);
    Call(MutexCreateLocked_routine, {kMutex + 0x40});
    EXPECT_EQ(Peek32(kCounter), 2u);
    EXPECT_EQ(Peek32(kCounter + 4), 2u);
    // Kernel init and lock, then the game lock taken and left around the count.
    const std::vector<u32> calls = Addresses();
    const std::vector<u32> once = {SysMutexInit_routine.address, SysMutexLock_routine.address,
                                   GameLockEnter_routine.address, SysMutexUnlock_routine.address,
                                   SysThreadSetPriority_routine.address};
    ASSERT_EQ(calls.size(), 2 * once.size());
    EXPECT_EQ(std::vector<u32>(calls.begin(), calls.begin() + 5), once);
    // The peak only follows upward.
    Plant32(kCounter, 0);
    Plant32(kCounter + 4, 9);
    Call(MutexCreateLocked_routine, {kMutex + 0x80});
    EXPECT_EQ(Peek32(kCounter), 1u);
    EXPECT_EQ(Peek32(kCounter + 4), 9u);
}

TEST_F(LocksTest, VeneersReachTheKernelLockAndUnlock) {
    PlantZero(kMutex, 16); // a free mutex
    Call(MutexLockVeneer_routine, {kMutex});
    EXPECT_EQ(Peek32(kMutex + kCount), 1u);
    Call(MutexUnlockVeneer_routine, {kMutex});
    EXPECT_EQ(Peek32(kMutex + kCount), 0u);
    EXPECT_EQ(Addresses(), (std::vector<u32>{SysMutexLock_routine.address, SysMutexUnlock_routine.address}));
}

TEST_F(LocksTest, TryLockFreshTakesOnlyAMutexNotHeldYet) {
    struct Case {
        u32 owner, count, result, countAfter;
    } cases[] = {
        {0, 0, 1, 1},
        {kThreadA, 1, 0, 1},
        {kThreadA, 3, 0, 3},
        {kThreadB, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.owner << " count " << c.count);
        Plant32(kMutex + kOwner, c.owner);
        Plant32(kMutex + kCount, c.count);
        EXPECT_EQ(Call(MutexTryLockFresh_routine, {kMutex}).r0, c.result);
        EXPECT_EQ(Peek32(kMutex + kCount), c.countAfter);
    }
}

TEST_F(LocksTest, UnlockClearsTheRecordAndRestoresThroughTheOwnersTask) {
    struct Case {
        u32 restore;
        u32 priorityAfter;
    } cases[] = {{20, 20}, {0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restore);
        Plant32(kThreadA + kPriority, 7);
        Plant32(kPm + kOwner, kThreadA);
        Plant32(kPm + kCount, 1);
        Plant32(kPm + 24, kTaskA);
        Plant32(kPm + 28, c.restore);
        Plant32(kPm + 32, 7);
        Call(PrioMutexUnlock_routine, {kPm});
        EXPECT_EQ(Peek32(kPm + 24), 0u);
        EXPECT_EQ(Peek32(kPm + 28), 0u);
        EXPECT_EQ(Peek32(kPm + 32), 7u);
        EXPECT_EQ(Peek32(kPm + kOwner), 0u);
        EXPECT_EQ(Peek32(kThreadA + kPriority), c.priorityAfter);
    }
}

TEST_F(LocksTest, SharedMutexIsCreatedWithCeilingSevenAndReleased) {
    Plant32(0x02002F30, kPm);
    PlantBytes(kPm, std::vector<u8>(36, 0));
    Plant32(kPm + kOwner, kThreadA);
    Plant32(kPm + kCount, 1);
    Call(SharedPrioMutexInit_routine, {});
    EXPECT_EQ(Peek32(kPm + 32), 7u);
    EXPECT_EQ(Peek32(kPm + kCount), 0u);
    EXPECT_EQ(Addresses(), (std::vector<u32>{PrioMutexInit_routine.address, SysMutexUnlock_routine.address}));
    EXPECT_EQ(events[0].r0, kPm);

    Call(PrioMutexSetCeiling_routine, {kPm, 3});
    EXPECT_EQ(Peek32(kPm + 32), 3u);

    constexpr u32 kInitTarget = 0x02180000, kInitRecord = 0x02100A00;
    Double(kInitTarget, Plain<kInitTarget>);
    Plant32(0x02002C38, kInitTarget);
    Plant32(0x02002C3C, kInitRecord);
    events.clear();
    Call(PrioMutexModuleInit_routine, {});
    Call(MutexModuleInit_routine, {});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].address, kInitTarget);
    EXPECT_EQ(events[0].r0, kInitRecord);
}

} // namespace
} // namespace locks_test
