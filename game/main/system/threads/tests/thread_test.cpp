#include <gtest/gtest.h>

#include <vector>

#include "game/declarations/main.h"
#include "game/main/system/tests/kernel_console.h"

namespace thread_test {
namespace {

using namespace kerneltest;
using fentest::At16;
using fentest::At32;
using fentest::ChangedBytes;
using fentest::MemoryWatch;
using fentest::ZerosAt;

constexpr u32 kSystem = 0x02104000, kInfo = kSystem + 36;
constexpr u32 kThreads = 0x02105000; // thread n at kThreads + 0x100 * n
constexpr u32 kQueue = 0x02104800;
constexpr u32 kCoprocSave = 0x02050000, kCallback = 0x02050010, kContextLoad = SysContextLoad_routine.address,
              kContextSave = SysContextSave_routine.address;

u32 Thread(u32 n) { return kThreads + 0x100 * n; }

struct Call2 {
    u32 at, r0, r1;
};
std::vector<Call2> calls;
void Recorder(u32 at) {
    calls.push_back({at, recomp.regs[0], recomp.regs[1]});
    fen::ReturnToLr();
}
void CoprocSave() { Recorder(kCoprocSave); }
void Callback() { Recorder(kCallback); }
void ContextLoad() { Recorder(kContextLoad); }
u32 saveResult; // 0: saved; else the thread was just resumed through its saved context
void ContextSaveDouble() {
    Recorder(kContextSave);
    recomp.regs[0] = saveResult;
}

class ThreadTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        calls.clear();
        saveResult = 0;
        Install({Row(kCoprocSave, CoprocSave), Row(kCallback, Callback), Row(kContextLoad, ContextLoad),
                 Row(kContextSave, ContextSaveDouble)});
        PlantIrqPools(*nds);
        for (u32 pool : {0x02079164u, 0x020792F4u, 0x0207933Cu, 0x02079400u, 0x0207998Cu}) nds->Poke32(pool, kSystem);
        nds->Poke32(0x02079404, kInfo);
        nds->Poke32(0x02079D50, kCoprocSave);
        // The thread system as the kernel's start-up leaves it, and an empty queue.
        PlantZero(kSystem, 64), PlantZero(kQueue, 8);
        nds->Poke32(kSystem + 8, kSystem + 40);
    }
    void MakeThread(u32 n, u32 priority, u32 state) {
        nds->Poke32(Thread(n) + 112, priority);
        nds->Poke32(Thread(n) + 100, state);
        nds->Poke32(Thread(n) + 108, n);
    }
    std::vector<u32> Queue() {
        std::vector<u32> ids;
        u32 prev = 0;
        for (u32 t = nds->Peek32(kQueue); t; prev = t, t = nds->Peek32(t + 128)) {
            EXPECT_EQ(nds->Peek32(t + 124), prev);
            ids.push_back(nds->Peek32(t + 108));
        }
        EXPECT_EQ(nds->Peek32(kQueue + 4), prev);
        return ids;
    }
    std::vector<u32> List() {
        std::vector<u32> ids;
        for (u32 t = nds->Peek32(kSystem + 44); t; t = nds->Peek32(t + 104)) ids.push_back(nds->Peek32(t + 108));
        return ids;
    }
};

TEST_F(ThreadTest, TranslationsAreLinked) { EXPECT_NE(SysThreadReschedule, nullptr); }

TEST_F(ThreadTest, IdsCountUp) {
    nds->Poke32(kSystem + 32, 0xFFFF); // a whole word: the next id carries past a halfword
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(0x02079150, {}).r0, 0x10000u);
    EXPECT_EQ(Call(0x02079150, {}).r0, 0x10001u);
    watch.ExpectChanges({At32(kSystem + 32, 0x10001)});
}

// Queues: behind equal priorities, no change for a thread already ahead.
TEST_F(ThreadTest, QueueKeepsPriorityOrderAndLinks) {
    // Whole words, unsigned: 0x200 goes ahead of 0x80000100, which a halfword would read as 0x100.
    const u32 priorities[6] = {10, 5, 10, 0x80000100, 5, 0x200};
    for (u32 n = 0; n < 6; n++) MakeThread(n, priorities[n], 0);
    for (u32 n = 0; n < 6; n++) Call(0x02079168, {kQueue, Thread(n)});
    EXPECT_EQ(Queue(), (std::vector<u32>{1, 4, 0, 2, 5, 3}));
    {
        MemoryWatch watch = WatchMemory();
        Call(0x02079168, {kQueue, Thread(4)}); // already queued before its place
        watch.ExpectUnchanged();
    }
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x02079214, {kQueue, Thread(2)}).r0, Thread(2));
        watch.ExpectChanges(
            {At32(Thread(0) + 128, Thread(5)), At32(Thread(5) + 124, Thread(0))}); // its own links stay
    }
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x02079214, {kQueue, Thread(2)}).r0, 0u);
        watch.ExpectUnchanged();
    }
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x02079214, {kQueue, Thread(3)}).r0, Thread(3)); // the last
        EXPECT_EQ(Call(0x02079214, {kQueue, Thread(1)}).r0, Thread(1)); // the first
        watch.ExpectChanges({At32(Thread(5) + 128, 0), At32(kQueue + 4, Thread(5)), At32(Thread(4) + 124, 0),
                             At32(kQueue, Thread(4))});
    }
    EXPECT_EQ(Queue(), (std::vector<u32>{4, 0, 5}));

    nds->Poke32(Thread(5) + 120, kQueue);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x020791E0, {kQueue}).r0, Thread(4));
        watch.ExpectChanges({At32(kQueue, Thread(0)), At32(Thread(0) + 124, 0)}); // the popped thread's links stay
    }
    EXPECT_EQ(Call(0x020791E0, {kQueue}).r0, Thread(0));
    EXPECT_EQ(nds->Peek32(Thread(5) + 124), 0u);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x020791E0, {kQueue}).r0, Thread(5));
        watch.ExpectChanges({ZerosAt(kQueue, 8), At32(Thread(5) + 120, 0)}); // the last one out forgets its queue
    }
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x020791E0, {kQueue}).r0, 0u);
        watch.ExpectUnchanged();
    }

    // A new head in another 64 KiB than the old first: the queue's first word is whole.
    constexpr u32 kFar = 0x02110000;
    MakeThread(0, 10, 0);
    nds->Poke32(kFar + 112, 1), nds->Poke32(kFar + 100, 0), nds->Poke32(kFar + 108, 7);
    Call(0x02079168, {kQueue, Thread(0)});
    MemoryWatch watch = WatchMemory();
    Call(0x02079168, {kQueue, kFar});
    watch.ExpectChanges(
        {At32(kFar + 124, 0), At32(kFar + 128, Thread(0)), At32(Thread(0) + 124, kFar), At32(kQueue, kFar)});
    EXPECT_EQ(Queue(), (std::vector<u32>{7, 0}));
    // Between the two, from a third 64 KiB: the one before it takes it as its next whole.
    constexpr u32 kFar2 = 0x02120000;
    nds->Poke32(kFar2 + 112, 5), nds->Poke32(kFar2 + 100, 0), nds->Poke32(kFar2 + 108, 8);
    MemoryWatch middle = WatchMemory();
    Call(0x02079168, {kQueue, kFar2});
    middle.ExpectChanges({At32(kFar2 + 124, kFar), At32(kFar2 + 128, Thread(0)), At32(Thread(0) + 124, kFar2),
                          At32(kFar + 128, kFar2)});
    EXPECT_EQ(Queue(), (std::vector<u32>{7, 8, 0}));
}

TEST_F(ThreadTest, MutexListPop) {
    constexpr u32 kList = 0x02104900, kM1 = 0x02104910, kM2 = 0x02104940;
    nds->Poke32(kList, kM1);
    nds->Poke32(kList + 4, kM2);
    nds->Poke32(kM1 + 16, kM2), nds->Poke32(kM1 + 20, 0);
    nds->Poke32(kM2 + 16, 0), nds->Poke32(kM2 + 20, kM1);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x02079268, {kList}).r0, kM1);
        watch.ExpectChanges({At32(kList, kM2), At32(kM2 + 20, 0)}); // the popped mutex's links stay
    }
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x02079268, {kList}).r0, kM2);
        watch.ExpectChanges({ZerosAt(kList, 8)});
    }
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(0x02079268, {kList}).r0, 0u);
    watch.ExpectUnchanged();
}

// The list: ahead of equal priorities; the first ready thread runs.
TEST_F(ThreadTest, ListOrderAndSelection) {
    // Whole words, unsigned: 0x200 stays ahead of 0x80000100, which a halfword would read as 0x100.
    const u32 priorities[5] = {16, 8, 16, 0x80000100, 0x200};
    for (u32 n = 0; n < 5; n++) MakeThread(n, priorities[n], 0);
    // Each insert in front of its first equal or higher value: the link before it and its own next.
    const std::vector<ChangedBytes> inserts[5] = {
        {At32(kSystem + 44, Thread(0)), At32(Thread(0) + 104, 0)},
        {At32(kSystem + 44, Thread(1)), At32(Thread(1) + 104, Thread(0))},
        {At32(Thread(1) + 104, Thread(2)), At32(Thread(2) + 104, Thread(0))},
        {At32(Thread(0) + 104, Thread(3)), At32(Thread(3) + 104, 0)}, // the last entry
        {At32(Thread(0) + 104, Thread(4)), At32(Thread(4) + 104, Thread(3))},
    };
    for (u32 n = 0; n < 5; n++) {
        SCOPED_TRACE(n);
        MemoryWatch watch = WatchMemory();
        Call(0x02079298, {Thread(n)});
        watch.ExpectChanges(inserts[n]);
    }
    EXPECT_EQ(List(), (std::vector<u32>{1, 2, 0, 4, 3}));
    // The first runnable thread in list order (state 1), or none; nothing stored.
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x02079968, {}).r0, 0u);
        nds->Poke32(Thread(0) + 100, 1);
        nds->Poke32(Thread(3) + 100, 1);
        EXPECT_EQ(Call(0x02079968, {}).r0, Thread(0));
        watch.ExpectChanges({At32(Thread(0) + 100, 1), At32(Thread(3) + 100, 1)});
    }
    MemoryWatch watch = WatchMemory();
    Call(0x020792F8, {Thread(4)});
    Call(0x020792F8, {Thread(0)});
    Call(0x020792F8, {Thread(3)});                                                     // the last
    watch.ExpectChanges({At32(Thread(0) + 104, Thread(3)), At32(Thread(2) + 104, 0)}); // the removed keep their links
    EXPECT_EQ(List(), (std::vector<u32>{1, 2}));
    // A head from another 64 KiB taken out: the list's head word is stored whole.
    constexpr u32 kFar = 0x02110000;
    nds->Poke32(kFar + 112, 1), nds->Poke32(kFar + 100, 0), nds->Poke32(kFar + 108, 7);
    Call(0x02079298, {kFar});
    ASSERT_EQ(List(), (std::vector<u32>{7, 1, 2}));
    MemoryWatch head = WatchMemory();
    Call(0x020792F8, {kFar});
    head.ExpectChanges({At32(kSystem + 44, Thread(1))});
}

TEST_F(ThreadTest, ContextInitBuildsASystemModeContext) {
    struct Case {
        u32 entry, top, sp, cpsr;
    } cases[] = {
        {0x02200000, 0x02100000, 0x020FFFC0, 0x1F},
        {0x02200001, 0x02100004, 0x020FFFC0, 0x3F},
        {0x02200000, 0x02100008, 0x020FFFC8, 0x1F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        for (u32 i = 0; i < 100; i += 4) nds->Poke32(Thread(0) + i, 0xEEEEEEEE);
        MemoryWatch watch = WatchMemory();
        Call(0x02079C84, {Thread(0), c.entry, c.top});
        // The coprocessor area is left alone.
        const u32 t = Thread(0);
        watch.ExpectChanges({At32(t + 0, c.cpsr), ZerosAt(t + 4, 52), At32(t + 56, c.sp), At32(t + 60, 0),
                             At32(t + 64, c.entry + 4), At32(t + 68, c.top)});
    }
}

TEST_F(ThreadTest, ContextSaveRecordsRegistersAndTheResumePoint) {
    Install({Row(kCoprocSave, CoprocSave)}); // a call by name would land on anything registered at its address
    nds->arm9.CPSR = 0x1F;
    nds->arm9.R_SVC[0] = 0x02380000; // the supervisor sp
    for (u32 i = 4; i <= 11; i++) nds->arm9.R[i] = 0x4000 + i;
    nds->arm9.R[13] = kStackTop;
    fentest::GuestCallResult res{};
    {
        fentest::AttachWithoutBinding(*nds);
        fentest::GameFiberRunner game([&] {
            u32* r = recomp.regs;
            r[0] = Thread(1);
            r[2] = 0x4002, r[3] = 0x4003; // the scratch registers are saved too
            r[14] = fentest::kTestReturn;
            SysContextSave();
            res = {true, r[0], r[1], 0, 0, 0, 0, recomp.nextPc};
        });
        game.Run([&](int) { nds->arm9Target += 64; });
    }
    ASSERT_TRUE(res.returned);
    EXPECT_EQ(res.r0, 0u);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].r0, Thread(1) + 72) << "the coprocessor area";
    EXPECT_EQ(nds->Peek32(Thread(1) + 0), 0x1Fu);
    EXPECT_EQ(nds->Peek32(Thread(1) + 4), 1u);
    EXPECT_EQ(nds->Peek32(Thread(1) + 8), 0x1Fu) << "r1 holds the status word it was read into";
    for (u32 i = 2; i <= 11; i++) EXPECT_EQ(nds->Peek32(Thread(1) + 4 + 4 * i), 0x4000 + i) << "r" << i;
    EXPECT_EQ(nds->Peek32(Thread(1) + 52), kCoprocSave)
        << "r12 as the call through it to the coprocessor save left it";
    EXPECT_EQ(nds->Peek32(Thread(1) + 56), kStackTop);
    EXPECT_EQ(nds->Peek32(Thread(1) + 60), fentest::kTestReturn);
    EXPECT_EQ(nds->Peek32(Thread(1) + 64), 0x02079D50u);
    EXPECT_EQ(nds->Peek32(Thread(1) + 68), 0x02380000u);
    EXPECT_EQ(nds->arm9.CPSR, 0x1Fu);
}

// The scheduler's paths that do not leave the calling thread.
TEST_F(ThreadTest, RescheduleDefersInInterruptContextAndSwitchesOtherwise) {
    MakeThread(0, 16, 1); // current
    MakeThread(1, 8, 1);
    Call(0x02079298, {Thread(0)});
    Call(0x02079298, {Thread(1)});
    nds->Poke32(kSystem + 40, Thread(0));
    nds->Poke32(kSystem + 0, kCallback);
    nds->Poke32(kInfo + 12, kCallback);

    nds->arm9.CPSR = 0x92;
    for (u32 disabled : {1u, 0x00010000u}) { // switches disabled, the count a whole word: nothing, not even the flag
        nds->Poke32(kSystem + 4, disabled);
        MemoryWatch watch = WatchMemory();
        Call(0x02079340, {});
        watch.ExpectUnchanged();
    }
    nds->Poke32(kSystem + 4, 0);

    nds->Poke16(kInfo, 0x0100); // a flag halfword holding another value: the 1 is stored as a halfword
    {
        MemoryWatch watch = WatchMemory();
        Call(0x02079340, {}); // IRQ mode: the flag alone, at its width
        watch.ExpectChanges({At16(kInfo, 1)});
    }
    nds->Poke16(kInfo, 0);
    nds->arm9.CPSR = 0x9F;
    nds->Poke16(kInfo + 2, 0x0100); // an interrupt depth past a byte, its low byte clear
    {
        MemoryWatch watch = WatchMemory();
        Call(0x02079340, {});
        watch.ExpectChanges({At16(kInfo, 1)});
    }
    EXPECT_TRUE(calls.empty());
    nds->Poke16(kInfo + 2, 0);
    nds->Poke16(kInfo, 0);

    nds->Poke32(Thread(1) + 100, 0); // the current thread is the best ready one
    Call(0x02079340, {});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(nds->Peek32(kSystem + 40), Thread(0));

    // A switch: save, both callbacks with (cur, next), then the load.
    recomp.directCallsViaRegistry = true;
    nds->Poke32(Thread(1) + 100, 1);
    // Resumed through its saved context: back to the caller, no callback, no load, the current thread kept.
    saveResult = 1;
    {
        MemoryWatch watch = WatchMemory();
        Call(0x02079340, {});
        watch.ExpectUnchanged();
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].at, kContextSave);
    EXPECT_EQ(calls[0].r0, Thread(0));
    calls.clear();
    saveResult = 0;
    // A flag left from interrupt mode beside a depth of 0: the depth alone decides, and the switch goes on.
    nds->Poke16(kInfo, 1);
    {
        MemoryWatch watch = WatchMemory();
        Call(0x02079340, {});
        watch.ExpectChanges({At32(kSystem + 40, Thread(1))}); // the new current thread alone
    }
    nds->Poke16(kInfo, 0);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].at, kContextSave);
    EXPECT_EQ(calls[0].r0, Thread(0));
    for (u32 i : {1u, 2u}) {
        EXPECT_EQ(calls[i].at, kCallback);
        EXPECT_EQ(calls[i].r0, Thread(0));
        EXPECT_EQ(calls[i].r1, Thread(1));
    }
    EXPECT_EQ(calls[3].at, kContextLoad);
    EXPECT_EQ(calls[3].r0, Thread(1));
    EXPECT_EQ(nds->Peek32(kSystem + 40), Thread(1));

    // A terminated current thread is left without a save.
    calls.clear();
    nds->Poke32(Thread(1) + 100, 2);
    nds->Poke32(kSystem + 0, 0);
    nds->Poke32(kInfo + 12, 0);
    Call(0x020792F8, {Thread(1)});
    nds->Poke32(kSystem + 40, Thread(1));
    Call(0x02079340, {});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].at, kContextLoad);
    EXPECT_EQ(calls[0].r0, Thread(0));
}

// The interrupt-return switch's paths that do not switch: a clear flag, and a
// set flag with no other ready thread. (Switching is the thread-switch test's.)
TEST_F(ThreadTest, InterruptReturnSwitchWithoutAnotherThread) {
    constexpr u32 kReturn = fentest::kTestReturn;
    struct Case {
        u32 flag, cpsrAfter, flagAfter;
    } cases[] = {{0, 0x92, 0x0101}, {1, 0x92, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        MakeThread(0, 16, 1);
        nds->Poke32(kInfo + 4, Thread(0));
        nds->Poke32(kInfo + 8, Thread(0));
        nds->Poke32(kInfo + 12, kCallback);
        // The halfword the handler read r1 from, both bytes set, and the depth beside it, which stays.
        nds->Poke16(kInfo, 0x0101), nds->Poke16(kInfo + 2, 0x0202);
        nds->arm9.CPSR = 0x92;
        nds->arm9.R[12] = kInfo;
        nds->arm9.R[13] = kStackTop;
        calls.clear();
        MemoryWatch watch = WatchMemory();
        // The handler's return address on top, the BIOS frame above it.
        ExpectsConvention(fentest::Convention::MovesSp(),
                          "pops the interrupt handler's return address off the IRQ stack and returns through it");
        const auto res = fentest::CallGuest(*nds, 0x020B4A28, {0xA0, c.flag, 0xA2, 0xA3},
                                            {kReturn, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5});
        ASSERT_TRUE(res.returned);
        EXPECT_EQ(res.nextPc, kReturn);
        EXPECT_EQ(nds->arm9.CPSR & 0xFF, c.cpsrAfter);
        watch.ExpectChanges({At16(kInfo, c.flagAfter)}); // the switch flag alone, at its width
        EXPECT_TRUE(calls.empty()) << "no callback without a switch";
        for (u32 i = 0; i < 6; i++) EXPECT_EQ(nds->Peek32(nds->arm9.R[13] + 4 * i), 0xF0 + i) << "frame word " << i;
    }
}

} // namespace
} // namespace thread_test
