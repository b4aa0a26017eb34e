#include <gtest/gtest.h>

#include <vector>

#include "game/declarations/main.h"
#include "game/main/system/tests/kernel_console.h"

namespace thread_service_test {
namespace {

using namespace kerneltest;
using fentest::At32;
using fentest::MemoryWatch;
using fentest::ZerosAt;

constexpr u32 kSystem = 0x02107000, kIdle = kSystem + 52;
constexpr u32 kThreads = 0x02110000; // on a 64 KiB boundary: the first thread's address has a low half of 0
constexpr u32 kQueue = 0x02107800;
u32 Thread(u32 n) { return kThreads + 0x100 * n; }

struct Seen {
    u32 r0, r1, r2, r3, arg;
};
std::vector<Seen> alarmSets, wakes;
void AlarmSetDouble() {
    u32* r = recomp.regs;
    alarmSets.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0)});
    fen::ReturnToLr();
}
// Sleeping until the alarm: here the alarm's handler runs at once.
void SleepOnDouble() {
    u32* r = recomp.regs;
    ASSERT_FALSE(alarmSets.empty());
    const Seen& set = alarmSets.back();
    const u32 lr = r[14];
    r[0] = set.arg;
    r[14] = fentest::kTestReturn;
    RecompCallAddress(set.r3);
    fen::ReturnTo(lr);
}
void WakeDouble() {
    wakes.push_back({recomp.regs[0], 0, 0, 0, 0});
    fen::ReturnToLr();
}

std::vector<u32> cancels; // SysAlarmCancel's alarm
void CancelDouble() {
    cancels.push_back(recomp.regs[0]);
    fen::ReturnToLr();
}

int reschedules;
void RescheduleDouble() {
    reschedules++;
    fen::ReturnToLr();
}

// The thread system's words but for its info's two halfwords, and every thread record's and the queue's words.
u32 FieldWidth(u32 a) {
    if (a >= kSystem + 36 && a < kSystem + 40) return 2;
    const bool word = (a >= kSystem && a < kSystem + 52 + 0xA8) || (a >= kThreads && a < kThreads + 0x800) ||
                      (a >= kQueue && a < kQueue + 8);
    return word ? 4 : 0;
}

class ThreadServiceTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        reschedules = 0;
        recomp.directCallsViaRegistry = true;
        Install({Row(SysThreadReschedule_routine.address, RescheduleDouble)});
        PlantIrqPools(*nds);
        for (u32 pool : {0x02079164u, 0x020792F4u, 0x0207933Cu, 0x0207998Cu, 0x020798D4u, 0x02079B04u, 0x02079C00u,
                         0x02079A60u, 0x02079C44u, 0x02079C78u, 0x020797E4u})
            nds->Poke32(pool, kSystem);
        nds->Poke32(0x02079B08, kIdle);
        nds->Poke32(0x0207955C, kSystem + 12);
        // The thread system as the kernel's start-up leaves it, and an empty queue.
        PlantZero(kSystem, 64), PlantZero(kQueue, 8);
        nds->Poke32(kSystem + 8, kSystem + 40);
        nds->arm9.CPSR = 0x1F;
    }
    void MakeThread(u32 t, u32 priority, u32 state) {
        nds->Poke32(t + 112, priority);
        nds->Poke32(t + 100, state);
        PlantZero(t + 156, 8); // no joiners yet
        Call(0x02079298, {t});
    }
    std::vector<u32> List() {
        std::vector<u32> list;
        for (u32 t = nds->Peek32(kSystem + 44); t; t = nds->Peek32(t + 104)) list.push_back(t);
        return list;
    }
};

TEST_F(ThreadServiceTest, TranslationsAreLinked) { EXPECT_NE(SysThreadCreate, nullptr); }

TEST_F(ThreadServiceTest, CreateBuildsAWaitingThreadWithGuardedZeroedStack) {
    constexpr u32 kTop = 0x02109400, kSize = 0x100, kEntry = 0x02200001;
    nds->Poke32(0x02079650, 0xFDDB597D);
    nds->Poke32(0x02079654, 0x7BF9DD5B);
    nds->Poke32(0x02079658, 0x0207965C);
    nds->Poke32(kSystem + 32, 4);
    for (u32 i = 0; i < 192; i += 4) nds->Poke32(Thread(0) + i, 0xEEEEEEEE);
    for (u32 a = kTop - kSize - 8; a < kTop + 8; a += 4) nds->Poke32(a, 0xEEEEEEEE);
    nds->arm9.R[13] = kStackTop - 8;
    nds->Poke32(kStackTop - 8, kSize);
    nds->Poke32(kStackTop - 4, 12);
    const u32 t = Thread(0);
    MemoryWatch watch = WatchMemory();
    fentest::CallGuest(*nds, 0x02079560, {t, kEntry, 0xA5C3E1F7, kTop}); // an argument past a halfword
    // The context for the Thumb entry on a stack 64 bytes below the given top (kTop - 4, bit 2 set: 4 more);
    // its coprocessor area and the last 8 bytes untouched; the stack between its guards zeroed, nothing past them.
    watch.ExpectChanges({At32(t + 0, 0x3F),
                         At32(t + 4, 0xA5C3E1F7),
                         ZerosAt(t + 8, 48),
                         At32(t + 56, kTop - 72),
                         At32(t + 60, 0x0207965C),
                         At32(t + 64, kEntry + 4),
                         At32(t + 68, kTop - 4),
                         At32(t + 100, 0),
                         At32(t + 104, 0),
                         At32(t + 108, 5),
                         At32(t + 112, 12),
                         ZerosAt(t + 116, 28),
                         At32(t + 144, kTop - kSize),
                         At32(t + 148, kTop),
                         ZerosAt(t + 152, 32),
                         At32(kSystem + 32, 5),
                         At32(kSystem + 44, t),
                         At32(kTop - kSize, 0x7BF9DD5B),
                         ZerosAt(kTop - kSize + 4, kSize - 8),
                         At32(kTop - 4, 0xFDDB597D)});
    watch.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(reschedules, 0);
}

TEST_F(ThreadServiceTest, SleepAndWakeThroughAQueue) {
    MakeThread(Thread(0), 16, 1);
    MakeThread(Thread(1), 8, 1);
    nds->Poke32(kSystem + 40, Thread(0));
    const u32 t0 = Thread(0), t1 = Thread(1);
    // Each state word has its upper half set before the store: a state is stored as a whole word.
    auto dirtyStates = [&] {
        for (u32 t : {t0, t1}) nds->Poke16(t + 102, 0x5A5A);
    };
    dirtyStates();
    {
        MemoryWatch watch = WatchMemory();
        Call(0x02079888, {kQueue});
        watch.ExpectChanges({At32(t0 + 100, 0), At32(t0 + 120, kQueue), ZerosAt(t0 + 124, 8), At32(kQueue, t0),
                             At32(kQueue + 4, t0)});
        watch.ExpectFieldWidths(FieldWidth);
        EXPECT_EQ(reschedules, 1);
    }
    dirtyStates();
    {
        MemoryWatch watch = WatchMemory();
        Call(0x02079844, {t1, kQueue}); // the more urgent thread goes first
        watch.ExpectChanges({At32(t1 + 100, 0), At32(t1 + 120, kQueue), At32(t1 + 124, 0), At32(t1 + 128, t0),
                             At32(t0 + 124, t1), At32(kQueue, t1)});
        watch.ExpectFieldWidths(FieldWidth);
        EXPECT_EQ(reschedules, 2);
    }
    dirtyStates();
    {
        MemoryWatch watch = WatchMemory();
        Call(0x020798D8, {kQueue});
        watch.ExpectChanges(
            {At32(t0 + 100, 1), ZerosAt(t0 + 120, 12), At32(t1 + 100, 1), ZerosAt(t1 + 120, 12), ZerosAt(kQueue, 8)});
        watch.ExpectFieldWidths(FieldWidth);
        EXPECT_EQ(reschedules, 3);
    }
    {
        MemoryWatch watch = WatchMemory();
        Call(0x020798D8, {kQueue});
        watch.ExpectUnchanged();
        watch.ExpectFieldWidths(FieldWidth);
        EXPECT_EQ(reschedules, 3) << "an empty queue causes no reschedule";
    }

    // Sleeping without a queue keeps the old queue word; a direct wake leaves the queue links.
    nds->Poke32(t0 + 120, 0x1234), nds->Poke32(t0 + 124, 0x5678);
    dirtyStates();
    {
        MemoryWatch watch = WatchMemory();
        Call(0x02079888, {0});
        watch.ExpectChanges({At32(t0 + 100, 0)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    dirtyStates();
    {
        MemoryWatch watch = WatchMemory();
        Call(0x02079940, {t0});
        watch.ExpectChanges({At32(t0 + 100, 1)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    {
        MemoryWatch watch = WatchMemory();
        Call(0x02079990, {});
        watch.ExpectUnchanged(); // the reschedule (a double) does the switch
        watch.ExpectFieldWidths(FieldWidth);
    }
    EXPECT_EQ(reschedules, 6);
    EXPECT_EQ(nds->arm9.CPSR & 0x80, 0u);
}

TEST_F(ThreadServiceTest, SetPriorityReordersOrRefuses) {
    MakeThread(Thread(0), 16, 1);
    MakeThread(Thread(1), 8, 1);
    MakeThread(kIdle, 32, 1);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x02079A64, {kIdle, 1}).r0, 0u);
        EXPECT_EQ(Call(0x02079A64, {Thread(2), 1}).r0, 0u); // not in the list
        EXPECT_EQ(Call(0x02079A64, {Thread(0), 16}).r0, 1u);
        watch.ExpectUnchanged();
        watch.ExpectFieldWidths(FieldWidth);
        EXPECT_EQ(reschedules, 0);
    }
    nds->Poke16(Thread(0) + 114, 0x5A5A); // the new priority is stored as a whole word
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x02079A64, {Thread(0), 8}).r0, 1u);
        // Out from behind thread 1, then in ahead of its equal.
        watch.ExpectChanges({At32(kSystem + 44, Thread(0)), At32(Thread(0) + 104, Thread(1)),
                             At32(Thread(0) + 112, 8), At32(Thread(1) + 104, kIdle)});
        watch.ExpectFieldWidths(FieldWidth);
        EXPECT_EQ(reschedules, 1);
    }
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x02079B0C, {Thread(0)}).r0, 8u);
        watch.ExpectChanges({});
        watch.ExpectFieldWidths(FieldWidth);
    }
    EXPECT_EQ(nds->Peek32(kIdle + 112), 32u);
    // The head of the list moves back: the next thread (in another 64 KiB) becomes the head.
    constexpr u32 kFar = kThreads + 0x10000;
    MakeThread(kFar, 2, 1);
    ASSERT_EQ(List(), (std::vector<u32>{kFar, Thread(0), Thread(1), kIdle}));
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x02079A64, {kFar, 10}).r0, 1u);
        watch.ExpectChanges({At32(kSystem + 44, Thread(0)), At32(Thread(1) + 104, kFar), At32(kFar + 104, kIdle),
                             At32(kFar + 112, 10)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    // A thread inside the list: its predecessor takes its next (in another 64 KiB), and it goes in behind.
    ASSERT_EQ(List(), (std::vector<u32>{Thread(0), Thread(1), kFar, kIdle}));
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x02079A64, {Thread(1), 20}).r0, 1u);
        watch.ExpectChanges({At32(Thread(0) + 104, kFar), At32(kFar + 104, Thread(1)), At32(Thread(1) + 104, kIdle),
                             At32(Thread(1) + 112, 20)});
        watch.ExpectFieldWidths(FieldWidth);
    }
}

TEST_F(ThreadServiceTest, CountsCallbacksAndSmallQueries) {
    // clang-format off
    struct Step {
        u32 address, before, result, after;
    } steps[] = {
        {0x02079C14, 0, 0, 1},                   // disable
        {0x02079C14, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, // saturates
        {0x02079C48, 0, 0, 0},                   // enable at 0 stays
        {0x02079C48, 3, 3, 2},
        {0x02079C14, 0x1FFFF, 0x1FFFF, 0x20000}, // counts past a halfword
        {0x02079C48, 0x20000, 0x20000, 0x1FFFF},
    };
    // clang-format on
    for (const Step& s : steps) {
        nds->Poke32(kSystem + 4, s.before);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(s.address, {}).r0, s.result);
        watch.ExpectChanges({At32(kSystem + 4, s.after)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    // Each under a watch: the one word it sets, or nothing.
    // A routine with no result gives kNone.
    constexpr u32 kNone = 0xDEADBEEF;
    auto expect = [&](u32 address, std::initializer_list<u32> args, u32 result,
                      const std::vector<fentest::ChangedBytes>& rows) {
        MemoryWatch watch = WatchMemory();
        const u32 r0 = Call(address, args).r0;
        if (result != kNone) {
            EXPECT_EQ(r0, result) << std::hex << address;
        }
        watch.ExpectChanges(rows);
        watch.ExpectFieldWidths(FieldWidth);
    };
    nds->Poke32(kSystem + 48, 0x02001111);
    expect(0x02079BDC, {0x02012222}, 0x02001111, {At32(kSystem + 48, 0x02012222)}); // another 64 KiB
    nds->Poke32(Thread(0) + 180, 0x5A5A5A5A);
    expect(0x02079C7C, {Thread(0), 0x02003333}, kNone, {At32(Thread(0) + 180, 0x02003333)});
    // Terminated is state 2 alone; joining a terminated thread returns at once.
    for (u32 state : {1u, 2u, 3u}) {
        nds->Poke32(Thread(0) + 100, state);
        expect(0x02079830, {Thread(0)}, state == 2, {});
    }
    nds->Poke32(Thread(0) + 100, 2);
    expect(0x02079800, {Thread(0)}, kNone, {});
    EXPECT_EQ(reschedules, 0);
    // A sleep's alarm is cancelled only when there is one.
    AddRows({Row(SysAlarmCancel_routine.address, CancelDouble)});
    cancels.clear();
    nds->Poke32(Thread(0) + 176, 0);
    expect(0x020797E8, {Thread(0)}, kNone, {});
    EXPECT_TRUE(cancels.empty());
    nds->Poke32(Thread(0) + 176, 0x02104440);
    expect(0x020797E8, {Thread(0)}, kNone, {});
    EXPECT_EQ(cancels, std::vector<u32>{0x02104440});

    nds->Poke32(kSystem + 12, 1);
    expect(0x02079550, {}, 1, {});
    expect(0x02079D98, {7}, 0, {});
    // The configuration word whole, its upper half and top bit too.
    nds->Poke32(0x02079DB0, 0x80010003);
    nds->Poke32(0x02079DB4, 0x02107F00);
    nds->Poke32(0x02107F00, 0x5A5A5A5A);
    expect(0x02079DA0, {}, 0x80010003, {At32(0x02107F00, 0x80010003)});
}

} // namespace

namespace {

TEST_F(ThreadServiceTest, InitMakesTheLauncherAndTheIdleThread) {
    constexpr u32 kLauncher = kSystem + 244, kIdleStackTop = 0x0210A000;
    nds->Poke32(0x02079518, kSystem);
    nds->Poke32(0x0207951C, kSystem + 40);
    nds->Poke32(0x02079524, kLauncher);
    nds->Poke32(0x0207952C, 0x0210C000); // launcher stack top: base + 0x3F80 - 0x400
    nds->Poke32(0x02079530, 0x400);
    nds->Poke32(0x02079520, 0x800);
    nds->Poke32(0x02079534, 0x11111111);
    nds->Poke32(0x02079538, 0x22222222);
    nds->Poke32(0x0207953C, 0x33);
    nds->Poke32(0x02079540, 0x02107F80);
    nds->Poke32(0x02079544, kIdle);
    nds->Poke32(0x02079548, 0x02079C04);
    nds->Poke32(0x0207954C, kIdleStackTop);
    nds->Poke32(0x02079650, 0xFDDB597D), nds->Poke32(0x02079654, 0x7BF9DD5B), nds->Poke32(0x02079658, 0x0207965C);
    // The words Init sets hold other values first, so each store shows at its width.
    nds->Poke32(kSystem + 8, 0xEEEEEEEE), nds->Poke32(kSystem + 36, 0xEEEEEEEE);
    MemoryWatch watch = WatchMemory();
    Call(0x02079408, {});
    const u32 top = 0x0210C000 + 0x3F80 - 0x400;
    const u32 l = kLauncher, i = kIdle, itop = kIdleStackTop;
    watch.ExpectChanges({
        // The system block: initialised, the current-thread word, the launcher current and the whole list, the
        // info halfwords, no switch callback, one id handed out (the idle thread's).
        At32(kSystem + 8, kSystem + 40),
        At32(kSystem + 12, 1),
        At32(kSystem + 32, 1),
        ZerosAt(kSystem + 36, 4),
        At32(kSystem + 40, l),
        At32(kSystem + 44, l),
        At32(kSystem + 48, 0),
        // The launcher: its fields and its stack's guards; its context is left as it was.
        At32(l + 100, 1),
        At32(l + 104, i),
        At32(l + 108, 0),
        At32(l + 112, 16),
        At32(l + 116, 0),
        At32(l + 144, top - 0x800),
        At32(l + 148, top),
        ZerosAt(l + 152, 12),
        At32(top - 4, 0x11111111),
        At32(top - 0x800, 0x22222222),
        At32(0x02107F80, 0x33),
        // The idle thread as the create makes it, then priority 32 and ready; its stack between the guards zeroed.
        At32(i + 0, 0x1F),
        ZerosAt(i + 4, 52),
        At32(i + 56, itop - 72),
        At32(i + 60, 0x0207965C),
        At32(i + 64, 0x02079C08),
        At32(i + 68, itop - 4),
        At32(i + 100, 1),
        At32(i + 104, 0),
        At32(i + 108, 1),
        At32(i + 112, 32),
        ZerosAt(i + 116, 28),
        At32(i + 144, itop - 200),
        At32(i + 148, itop),
        ZerosAt(i + 152, 32),
        At32(itop - 200, 0x7BF9DD5B),
        ZerosAt(itop - 196, 192),
        At32(itop - 4, 0xFDDB597D),
    });
    watch.ExpectFieldWidths(FieldWidth);

    nds->Poke32(kLauncher + 112, 5);
    MemoryWatch again = WatchMemory();
    Call(0x02079408, {});
    again.ExpectUnchanged(); // a second init changes nothing
    again.ExpectFieldWidths(FieldWidth);
    nds->Poke32(kSystem + 12, 0x01000000); // the flag a whole word: its top byte alone is set up too
    MemoryWatch high = WatchMemory();
    Call(0x02079408, {});
    high.ExpectUnchanged();
    high.ExpectFieldWidths(FieldWidth);

    // A size word that is not positive (taken signed): the low end counts from the other pool word instead.
    nds->Poke32(kSystem + 12, 0);
    nds->Poke32(0x02079520, 0xFFFFFC00);
    nds->Poke32(0x02079528, 0x02108000);
    Call(0x02079408, {});
    EXPECT_EQ(nds->Peek32(kLauncher + 144), 0x02108400u);
    EXPECT_EQ(nds->Peek32(0x02108400), 0x22222222u);
}

TEST_F(ThreadServiceTest, DestroyTakesASleepingThreadOutAndWakesItsJoiners) {
    MakeThread(Thread(0), 16, 1);
    MakeThread(Thread(1), 8, 0);
    MakeThread(Thread(2), 20, 0);
    for (u32 t : {Thread(1), Thread(2)}) nds->Poke16(t + 102, 0x5A5A); // states are stored whole
    nds->Poke32(kSystem + 40, Thread(0));
    PlantZero(Thread(1) + 132, 12), PlantZero(Thread(1) + 176, 4); // no mutex held, no sleep alarm
    Call(0x02079168, {kQueue, Thread(1)});
    nds->Poke32(Thread(1) + 120, kQueue);
    Call(0x02079168, {Thread(1) + 156, Thread(2)}); // 2 joins 1
    MemoryWatch watch = WatchMemory();
    Call(0x0207976C, {Thread(1)});
    // Out of its queue and the list (its own links left), terminated; the joiner woken with its queue words
    // cleared; the reschedule count back where it was.
    watch.ExpectChanges({watch.Kept(kSystem + 4, 4), ZerosAt(kQueue, 8), At32(kSystem + 44, Thread(0)),
                         At32(Thread(1) + 100, 2), ZerosAt(Thread(1) + 156, 8), At32(Thread(2) + 100, 1),
                         ZerosAt(Thread(2) + 120, 12)});
    watch.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(List(), (std::vector<u32>{Thread(0), Thread(2)}));
    EXPECT_EQ(nds->arm9.CPSR & 0x80, 0u);
    EXPECT_EQ(Call(0x02079A64, {Thread(1), 1}).r0, 0u) << "a destroyed thread's priority stays";
}

TEST_F(ThreadServiceTest, RoundRobinMovesTheCurrentThreadBehindItsEquals) {
    // clang-format off
    struct Case {
        std::vector<u32> priorities; // list order
        u32 current;
        std::vector<u32> after;
        int reschedules;
    } cases[] = {
        {{8, 8, 8, 16}, 0, {1, 2, 0, 3}, 1},
        {{4, 8, 8, 8}, 2, {0, 1, 3, 2}, 1},
        {{8, 16}, 0, {0, 1}, 0},    // alone at its priority
        {{4, 8, 8}, 2, {0, 1, 2}, 0}, // already last among equals
        {{8, 8, 16}, 0, {1, 0, 2}, 1}, // two equals are enough
    };
    // clang-format on
    // Each thread in its own 64 KiB, so that a link stored as a halfword shows.
    auto far = [](u32 n) { return kThreads + 0x10100 * n; };
    for (const Case& c : cases) {
        SetUp();
        u32 prev = 0;
        for (u32 i = 0; i < c.priorities.size(); i++) {
            nds->Poke32(far(i) + 112, c.priorities[i]);
            nds->Poke32(far(i) + 104, 0);
            nds->Poke32(prev ? prev + 104 : kSystem + 44, far(i));
            prev = far(i);
        }
        nds->Poke32(kSystem + 40, far(c.current));
        // The list's links as the new order has them, nothing else.
        std::vector<fentest::ChangedBytes> links{At32(kSystem + 44, far(c.after[0]))};
        for (u32 i = 0; i < c.after.size(); i++)
            links.push_back(At32(far(c.after[i]) + 104, i + 1 < c.after.size() ? far(c.after[i + 1]) : 0));
        MemoryWatch watch = WatchMemory();
        Call(0x020799AC, {});
        watch.ExpectChanges(links);
        watch.ExpectFieldWidths(FieldWidth);
        std::vector<u32> order;
        for (u32 t : List()) order.push_back((t - kThreads) / 0x10100);
        EXPECT_EQ(order, c.after);
        EXPECT_EQ(reschedules, c.reschedules);
    }
}

TEST_F(ThreadServiceTest, SleepArmsAnAlarmAndWakesThroughItsHandler) {
    Install({Row(SysThreadReschedule_routine.address, RescheduleDouble),
             Row(SysAlarmSet_routine.address, AlarmSetDouble), Row(SysThreadSleepOn_routine.address, SleepOnDouble),
             Row(SysThreadWakeupDirect_routine.address, WakeDouble)});
    nds->Poke32(0x02079BB0, kSystem);
    nds->Poke32(0x02079BB4, 0x82EA); // ticks per unit, times 64
    nds->Poke32(0x02079BB8, 0x02079BBC);
    nds->Poke32(0x02079BD8, 0x02079940);
    nds->Poke32(kSystem + 40, Thread(0));
    // The duration is unsigned: one past 2^31 is a long sleep, not a negative one.
    for (u32 duration : {0x12345678u, 0xF2345679u}) {
        SCOPED_TRACE(duration);
        alarmSets.clear();
        wakes.clear();
        nds->Poke32(Thread(0) + 176, 0x5A5A5A5A);
        MemoryWatch watch = WatchMemory();
        Call(0x02079B14, {duration});
        // The alarm and its wait word live on the stack; the thread's alarm word is cleared after the wake.
        watch.ExpectChanges({ZerosAt(Thread(0) + 176, 4)});
        watch.ExpectFieldWidths(FieldWidth);
        ASSERT_EQ(alarmSets.size(), 1u);
        const u64 ticks = (static_cast<u64>(duration) * 0x82EA) >> 6;
        EXPECT_EQ(alarmSets[0].r1, static_cast<u32>(ticks));
        EXPECT_EQ(alarmSets[0].r2, static_cast<u32>(ticks >> 32));
        EXPECT_EQ(alarmSets[0].r3, 0x02079BBCu);
        // The frame: four saved registers, then 56 bytes: two pad words, the alarm, its wait word.
        constexpr u32 kAlarm = kStackTop - 16 - 56 + 8;
        EXPECT_EQ(alarmSets[0].r0, kAlarm);
        EXPECT_EQ(alarmSets[0].arg, kAlarm + 44) << "the wait word lies beside the alarm";
        ASSERT_EQ(wakes.size(), 1u);
        EXPECT_EQ(wakes[0].r0, Thread(0));
        EXPECT_EQ(nds->Peek32(Thread(0) + 176), 0u);
        EXPECT_EQ(nds->Peek32(alarmSets[0].arg), 0u);
        EXPECT_EQ(nds->arm9.R[13], kStackTop);
    }
}

} // namespace

namespace {

int halts;
void HaltDouble() {
    halts++;
    fen::ReturnToLr();
}

// Exit without an exit stack: destructor with the exit value, then out of the
// list, joiners woken, and the halt when nothing else could run.
TEST_F(ThreadServiceTest, ExitRunsTheDestructorAndLeavesForGood) {
    Install({Row(SysThreadReschedule_routine.address, RescheduleDouble), Row(0x02050000, WakeDouble),
             Row(SysHaltForever_routine.address, HaltDouble)});
    wakes.clear();
    halts = 0;
    for (u32 pool : {0x02079678u, 0x020796D0u, 0x0207970Cu, 0x02079768u}) nds->Poke32(pool, kSystem);
    MakeThread(Thread(0), 16, 1);
    MakeThread(Thread(1), 20, 0);
    for (u32 t : {Thread(0), Thread(1)}) nds->Poke16(t + 102, 0x5A5A); // states are stored whole
    nds->Poke32(kSystem + 40, Thread(0));
    nds->Poke32(Thread(0) + 180, 0x02050000);
    PlantZero(Thread(0) + 132, 12); // holding no mutex
    nds->Poke32(kSystem + 28, 0);   // no exit stack
    Call(0x02079168, {Thread(0) + 156, Thread(1)});
    Call(0x02079168, {kQueue, Thread(0)}); // still on a queue it slept on
    nds->Poke32(Thread(0) + 120, kQueue);
    MemoryWatch watch = WatchMemory();
    Call(0x0207965C, {});
    ASSERT_EQ(wakes.size(), 1u);
    EXPECT_EQ(wakes[0].r0, 0u) << "the exit value";
    // The destructor taken off before its call, terminated, out of its queue and the list, the joiner
    // woken. The reschedule count is raised around the destructor and put back.
    watch.ExpectChanges({watch.Kept(kSystem + 4, 4), At32(Thread(0) + 180, 0), At32(Thread(0) + 100, 2),
                         ZerosAt(kQueue, 8), At32(kSystem + 44, Thread(1)), ZerosAt(Thread(0) + 156, 8),
                         At32(Thread(1) + 100, 1), ZerosAt(Thread(1) + 120, 12)});
    watch.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(reschedules, 2); // the joiners' wake (count raised: the double ignores it) and the yield
    EXPECT_EQ(halts, 1);
    EXPECT_EQ(nds->arm9.CPSR & 0x80, 0x80u);
}

// Destroying the current thread leaves as an exit does, without its destructor.
TEST_F(ThreadServiceTest, DestroyOfTheCurrentThreadLeavesForGood) {
    Install({Row(SysThreadReschedule_routine.address, RescheduleDouble), Row(0x02050000, WakeDouble),
             Row(SysHaltForever_routine.address, HaltDouble)});
    wakes.clear();
    halts = 0;
    nds->Poke32(0x02079768, kSystem);
    MakeThread(Thread(0), 16, 1);
    MakeThread(Thread(1), 20, 0);
    for (u32 t : {Thread(0), Thread(1)}) nds->Poke16(t + 102, 0x5A5A); // states are stored whole
    nds->Poke32(kSystem + 40, Thread(0));
    nds->Poke32(Thread(0) + 180, 0x02050000);
    PlantZero(Thread(0) + 120, 4), PlantZero(Thread(0) + 132, 12); // on no queue, holding no mutex
    Call(0x02079168, {Thread(0) + 156, Thread(1)});
    MemoryWatch watch = WatchMemory();
    Call(0x0207976C, {Thread(0)});
    watch.ExpectChanges({watch.Kept(kSystem + 4, 4), At32(Thread(0) + 100, 2), At32(kSystem + 44, Thread(1)),
                         ZerosAt(Thread(0) + 156, 8), At32(Thread(1) + 100, 1), ZerosAt(Thread(1) + 120, 12)});
    watch.ExpectFieldWidths(FieldWidth);
    EXPECT_TRUE(wakes.empty()) << "no destructor";
    EXPECT_EQ(halts, 1);
}

// With an exit stack the exiting thread is given a fresh context there, in the
// routine the service names, with the exit value in r0, IRQs off and the thread
// ready, and that context is loaded.
TEST_F(ThreadServiceTest, ExitWithAnExitStackContinuesThereWithTheValue) {
    constexpr u32 kEntry = 0x02050020, kTop = 0x02106000;
    Spy(SysContextLoad_routine.address);
    nds->Poke32(0x020796D0, kSystem);
    nds->Poke32(0x020796D4, kEntry);
    nds->Poke32(kSystem + 28, kTop);
    const u32 t = Thread(3);
    PlantDistinct(t, 72, 7);
    nds->Poke32(t + 100, 0x00330033);
    MemoryWatch watch = WatchMemory();
    Call(SysThreadExitCore_routine.address, {t, 0x12345678}); // an exit value past a halfword
    std::vector<fentest::ChangedBytes> context = {
        At32(t + 0, 0x9F), At32(t + 4, 0x12345678),  ZerosAt(t + 8, 48), At32(t + 56, kTop - 64),
        At32(t + 60, 0),   At32(t + 64, kEntry + 4), At32(t + 68, kTop), At32(t + 100, 1)};
    watch.ExpectChanges(context);
    watch.ExpectFieldWidths(FieldWidth);
    ExpectCallsTo(SysContextLoad_routine.address, {{t}});
}

// The idle thread turns interrupts on and then only halts, for ever.
TEST_F(ThreadServiceTest, TheIdleThreadEnablesInterruptsAndHalts) {
    Spy(SysIrqEnable_routine.address);
    Spy(SysHalt_routine.address);
    MemoryWatch watch = WatchMemory();
    const fentest::GuestCallResult res = CallOnGame(SysIdleThreadMain_routine.address, {}, {}, {}, 50);
    EXPECT_FALSE(res.returned);
    watch.ExpectUnchanged();
    watch.ExpectFieldWidths(FieldWidth);
    const std::vector<u32> order = fentest::callLog.Order();
    ASSERT_GT(order.size(), 3u) << "halts again after every wake";
    EXPECT_EQ(order[0], SysIrqEnable_routine.address);
    for (size_t i = 1; i < order.size(); i++) ASSERT_EQ(order[i], SysHalt_routine.address) << i;
    ExpectCallsTo(SysIrqEnable_routine.address, {{}});
}

} // namespace
} // namespace thread_service_test
