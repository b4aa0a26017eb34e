// Real switches between three guest threads on the runtime's fibers: the
// start-up thread and two threads made with the translated kernel. One blocks
// on a mutex, one sleeps on a queue that an interrupt handler wakes, and the
// interrupt-return switch hands the processor over; every thread's native call
// chain resumes on its own fiber.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/declarations/main.h"
#include "game/tests/fixture/guest_threads.h"
#include "game/main/system/tests/kernel_console.h"

namespace thread_switch_test {
namespace {

using namespace kerneltest;
using fen::SP;
using fentest::GuestThreads;

constexpr u32 kInfo = GuestThreads::kInfo, kMain = GuestThreads::kStartup;
constexpr u32 kThreadA = 0x02111000, kThreadB = 0x02111100;
constexpr u32 kMutex = 0x02111200, kQueue = 0x02111284; // low byte with the I and a mode bit: not a saved state
constexpr u32 kStackA = 0x02120000, kStackB = 0x02122000, kStackSize = 0x1000;
constexpr u32 kPriorityA = 8, kPriorityB = 12;
// Where the test's thread bodies and the switch callback are registered.
constexpr u32 kMainEntry = 0x02190000, kEntryA = 0x02190100, kEntryB = 0x02190200, kCallback = 0x02190300;
// The interrupt-return switch's coprocessor save and load routines (named only by its pool words).
constexpr u32 kCoprocSave = 0x02190400, kCoprocLoad = 0x02190410;
constexpr u32 kIrqTrigger = 0x04000FF0;

enum Event { MainStart, BRuns, MainBackFromB, ARuns, MainBackFromA, BWoke, MainAfterIrq, AGotMutex, MainDone };

struct Run {
    std::vector<Event> events;
    std::vector<std::pair<u32, u32>> switches; // the switch callback's (current, next)
    std::vector<u32> coprocSaves, coprocLoads; // the coprocessor routines' r0, the context area
    bool mainRegistersKept = false, bRegistersKept = false;
    u32 ownerSeenByA = 0, modeOfB = 0, bStateWhileBlocked = 0, aWaitingFor = 0;
    bool done = false;
} run;

void SwitchCallback() {
    run.switches.push_back({recomp.regs[0], recomp.regs[1]});
    fen::ReturnToLr();
}
void CoprocSave() {
    run.coprocSaves.push_back(recomp.regs[0]);
    fen::ReturnToLr();
}
void CoprocLoad() {
    run.coprocLoads.push_back(recomp.regs[0]);
    fen::ReturnToLr();
}

// The start-up thread: makes A and B, wakes each, then raises the interrupt
// whose handler wakes B again, and finally frees the mutex A waits for.
void MainBody() {
    fentest::InBody([&](u32* r) {
        fen::Frame f{kMainEntry, r[fen::LR], r[SP]};
        run.events.push_back(MainStart);
        r[SP] -= 8;
        fen::OutArg(r, 0, kStackSize);
        fen::OutArg(r, 1, kPriorityA);
        r[0] = kThreadA, r[1] = kEntryA, r[2] = 0, r[3] = kStackA;
        FEN_CALL(SysThreadCreate);
        fen::OutArg(r, 1, kPriorityB);
        r[0] = kThreadB, r[1] = kEntryB, r[2] = 0, r[3] = kStackB;
        FEN_CALL(SysThreadCreate);
        r[SP] += 8;
        r[0] = kMutex;
        FEN_CALL(SysMutexInit);

        r[0] = kThreadB;
        FEN_CALL(SysThreadWakeupDirect);
        run.events.push_back(MainBackFromB);
        r[0] = kMutex;
        FEN_CALL(SysMutexLock);
        r[0] = kThreadA;
        FEN_CALL(SysThreadWakeupDirect);
        run.events.push_back(MainBackFromA);
        run.bStateWhileBlocked = fen::Ld32(r, kThreadA + 100);
        run.aWaitingFor = fen::Ld32(r, kThreadA + 132);

        // B's supervisor stack, a word past a halfword, as the interrupt return must give it back to B.
        fen::St32(r, kThreadB + 68, 0x023E1230);
        for (u32 i = 4; i <= 11; i++) r[i] = 0x0BAD0000 + i;
        fen::St32(r, kIrqTrigger, 1);
        FEN_CYCLES(1); // the interrupt is taken here; B runs before this returns
        run.mainRegistersKept = true;
        for (u32 i = 4; i <= 11; i++) run.mainRegistersKept &= r[i] == 0x0BAD0000 + i;
        run.events.push_back(MainAfterIrq);

        r[0] = kMutex;
        FEN_CALL(SysMutexUnlock);
        run.events.push_back(MainDone);
        run.done = true;
        for (;;) FEN_CYCLES(64);
    });
}

void ThreadABody() {
    fentest::InBody([&](u32* r) {
        fen::Frame f{kEntryA, r[fen::LR], r[SP]};
        run.events.push_back(ARuns);
        r[0] = kMutex;
        FEN_CALL(SysMutexLock); // held by the start-up thread: A sleeps here
        run.events.push_back(AGotMutex);
        run.ownerSeenByA = fen::Ld32(r, kMutex + 8);
        for (;;) {
            r[0] = 0;
            FEN_CALL(SysThreadSleepOn);
        }
    });
}

void ThreadBBody() {
    fentest::InBody([&](u32* r) {
        fen::Frame f{kEntryB, r[fen::LR], r[SP]};
        run.events.push_back(BRuns);
        for (u32 i = 4; i <= 11; i++) r[i] = 0x0B0B1230 + (i << 24); // whole words, kept through the sleep
        r[0] = kQueue;
        FEN_CALL(SysThreadSleepOn);
        run.events.push_back(BWoke);
        run.bRegistersKept = true;
        for (u32 i = 4; i <= 11; i++) run.bRegistersKept &= r[i] == 0x0B0B1230 + (i << 24);
        run.modeOfB = fen::ReadPsr(r, 0) & 0x9F;
        for (;;) {
            r[0] = 0;
            FEN_CALL(SysThreadSleepOn);
        }
    });
}

class ThreadSwitchTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        run = {};
        Install({GuestThreads::HookRow(), Row(kMainEntry, MainBody), Row(kEntryA, ThreadABody),
                 Row(kEntryB, ThreadBBody), Row(kCallback, SwitchCallback), Row(kCoprocSave, CoprocSave),
                 Row(kCoprocLoad, CoprocLoad)});
        GuestThreads::Plant(*nds, kQueue, kCallback);
        nds->Poke32(0x020B4B44, kCoprocSave), nds->Poke32(0x020B4B48, kCoprocLoad);
        PlantZero(kQueue, 8); // B's queue, empty until B sleeps on it
    }
};

TEST_F(ThreadSwitchTest, ThreadsBlockSleepAndSwitchBackThroughTheInterruptReturn) {
    FEN_REQUIRE_INTERPRETER();
    ASSERT_TRUE(GuestThreads::Run(*nds, kMainEntry, run.done)) << "stuck after " << run.events.size() << " events";

    EXPECT_EQ(run.events, (std::vector<Event>{MainStart, BRuns, MainBackFromB, ARuns, MainBackFromA, BWoke,
                                              MainAfterIrq, AGotMutex, MainDone}));
    // Every switch, the interrupt-return one included, went through the callback.
    EXPECT_EQ(run.switches, (std::vector<std::pair<u32, u32>>{{kMain, kThreadB},
                                                              {kThreadB, kMain},
                                                              {kMain, kThreadA},
                                                              {kThreadA, kMain},
                                                              {kMain, kThreadB},
                                                              {kThreadB, kMain},
                                                              {kMain, kThreadA},
                                                              {kThreadA, kMain}}));
    // The interrupt return saves the interrupted start-up thread's coprocessor area and loads B's (+72).
    EXPECT_EQ(run.coprocSaves, std::vector<u32>{kMain + 72});
    EXPECT_EQ(run.coprocLoads, std::vector<u32>{kThreadB + 72});
    EXPECT_EQ(run.bStateWhileBlocked, 0u) << "A waits";
    EXPECT_EQ(run.aWaitingFor, kMutex);
    EXPECT_EQ(run.ownerSeenByA, kThreadA);
    EXPECT_TRUE(run.mainRegistersKept) << "r4-r11 of the interrupted thread come back";
    EXPECT_TRUE(run.bRegistersKept) << "r4-r11 of B come back from its context through the interrupt return";
    EXPECT_EQ(run.modeOfB, 0x1Fu) << "B resumed in system mode with interrupts on";
    EXPECT_EQ(nds->Peek32(kThreadB + 68), 0x023E1230u) << "B resumed on its supervisor SP, whole, and saved it again";
    EXPECT_EQ(nds->Peek32(kInfo) & 0xFFFF, 0u) << "the need-reschedule flag is cleared";
    EXPECT_EQ(nds->Peek32(kInfo + 4), kMain);

    const RecompCounters& c = recomp.counters;
    EXPECT_EQ(c.threadSwitches, 8u);
    EXPECT_EQ(c.fibers, 3u) << "one fiber per guest thread";
    EXPECT_EQ(c.irqsFromNative, 1u);
}

} // namespace
} // namespace thread_switch_test
