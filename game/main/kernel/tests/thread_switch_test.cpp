// Real switches between three guest threads on the runtime's fibers: the
// start-up thread and two threads made with the translated kernel. One blocks
// on a mutex, one sleeps on a queue that an interrupt handler wakes, and the
// interrupt-return switch hands the processor over; every thread's native call
// chain resumes on its own fiber. The game-image code on the way (BIOS entry,
// interrupt handler, context load) is the assembled stand-in of guest/.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/declarations/main.h"
#include "kernel_console.h"
#include "switch_guest_symbols.h"

extern const unsigned char kSwitchGuest_bios[], kSwitchGuest_sched[], kSwitchGuest_context[], kSwitchGuest_text[];
extern const std::size_t kSwitchGuest_bios_size, kSwitchGuest_sched_size, kSwitchGuest_context_size,
    kSwitchGuest_text_size;

namespace {

using namespace kerneltest;
using fen::SP;

constexpr u32 kSystem = 0x02110000, kInfo = kSystem + 36, kMain = kSystem + 244;
constexpr u32 kThreadA = 0x02111000, kThreadB = 0x02111100;
constexpr u32 kMutex = 0x02111200, kQueue = 0x02111220;
constexpr u32 kStackA = 0x02120000, kStackB = 0x02122000, kStackSize = 0x1000;
constexpr u32 kMainStack = 0x023F0000, kIrqStack = 0x023E0000, kSvcStack = 0x023E8000;
constexpr u32 kPriorityA = 8, kPriorityB = 12, kPriorityMain = 16;
// Where the test's thread bodies and the switch callback are registered.
constexpr u32 kMainEntry = 0x02190000, kEntryA = 0x02190100, kEntryB = 0x02190200, kCallback = 0x02190300;
constexpr u32 kIrqTrigger = 0x04000FF0;

enum Event { MainStart, BRuns, MainBackFromB, ARuns, MainBackFromA, BWoke, MainAfterIrq, AGotMutex, MainDone };

struct Run {
    std::vector<Event> events;
    std::vector<std::pair<u32, u32>> switches; // the switch callback's (current, next)
    bool mainRegistersKept = false;
    u32 ownerSeenByA = 0, modeOfB = 0, bStateWhileBlocked = 0, aWaitingFor = 0;
    bool done = false;
} run;

// The runtime's context-save hook lives in the hooks library, which the game
// tests do not link: this does what it does.
void ContextSwitchHook() {
    const u32 record = recomp.regs[0];
    fen::wrappedCall = SysContextSave_routine.address;
    SysContextSave();
    fen::wrappedCall = 0;
    RecompPushReturnFrame(record);
}

void SwitchCallback() {
    run.switches.push_back({recomp.regs[0], recomp.regs[1]});
    recomp.nextPc = recomp.regs[fen::LR];
}

// The start-up thread: makes A and B, wakes each, then raises the interrupt
// whose handler wakes B again, and finally frees the mutex A waits for.
void MainBody() {
    u32* const r = recomp.regs;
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
    run.bStateWhileBlocked = fen::Ld32(kThreadA + 100);
    run.aWaitingFor = fen::Ld32(kThreadA + 132);

    for (u32 i = 4; i <= 11; i++) r[i] = 0x0BAD0000 + i;
    fen::St32(kIrqTrigger, 1);
    FEN_CYCLES(1); // the interrupt is taken here; B runs before this returns
    run.mainRegistersKept = true;
    for (u32 i = 4; i <= 11; i++) run.mainRegistersKept &= r[i] == 0x0BAD0000 + i;
    run.events.push_back(MainAfterIrq);

    r[0] = kMutex;
    FEN_CALL(SysMutexUnlock);
    run.events.push_back(MainDone);
    run.done = true;
    for (;;) FEN_CYCLES(64);
}

void ThreadABody() {
    u32* const r = recomp.regs;
    fen::Frame f{kEntryA, r[fen::LR], r[SP]};
    run.events.push_back(ARuns);
    r[0] = kMutex;
    FEN_CALL(SysMutexLock); // held by the start-up thread: A sleeps here
    run.events.push_back(AGotMutex);
    run.ownerSeenByA = fen::Ld32(kMutex + 8);
    for (;;) {
        r[0] = 0;
        FEN_CALL(SysThreadSleepOn);
    }
}

void ThreadBBody() {
    u32* const r = recomp.regs;
    fen::Frame f{kEntryB, r[fen::LR], r[SP]};
    run.events.push_back(BRuns);
    r[0] = kQueue;
    FEN_CALL(SysThreadSleepOn);
    run.events.push_back(BWoke);
    run.modeOfB = RecompReadPsr(0) & 0x9F;
    for (;;) {
        r[0] = 0;
        FEN_CALL(SysThreadSleepOn);
    }
}

class ThreadSwitchTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        run = {};
        Install({Row(0x02079D08, ContextSwitchHook), Row(kMainEntry, MainBody), Row(kEntryA, ThreadABody),
                 Row(kEntryB, ThreadBBody), Row(kCallback, SwitchCallback)});
        nds->Load(kSwitch_bios_vectors, {kSwitchGuest_bios, kSwitchGuest_bios_size});
        nds->Load(kSwitch_sched_save_call, {kSwitchGuest_sched, kSwitchGuest_sched_size});
        nds->Load(kSwitch_context_resume, {kSwitchGuest_context, kSwitchGuest_context_size});
        nds->Load(kSwitch_irq_handler, {kSwitchGuest_text, kSwitchGuest_text_size});
        nds->Poke32(kSwitch_ih_pool_queue, kQueue);
        nds->Poke32(kSwitch_ih_pool_info, kInfo);

        // Literal-pool words of the kernel routines on the way.
        for (u32 pool : {0x02079164u, 0x020792F4u, 0x0207933Cu, 0x02079400u, 0x0207998Cu, 0x020798D4u})
            nds->Poke32(pool, kSystem);
        for (u32 pool : {0x02079404u, 0x0207A0C8u, 0x0207A124u, 0x0207A1D4u}) nds->Poke32(pool, kInfo);
        nds->Poke32(0x02079650, 0xFDDB597D);
        nds->Poke32(0x02079654, 0x7BF9DD5B);
        nds->Poke32(0x02079658, 0x02190400); // where an entry that returned would go: none does
        for (u32 pool : {0x020B4B44u, 0x020B4B48u}) nds->Poke32(pool, kSwitch_coproc_none);

        // The thread system with the start-up thread running.
        nds->Poke32(kSystem + 8, kSystem + 40);
        nds->Poke32(kInfo + 4, kMain);
        nds->Poke32(kInfo + 8, kMain);
        nds->Poke32(kInfo + 12, kCallback);
        nds->Poke32(kMain + 100, 1);
        nds->Poke32(kMain + 112, kPriorityMain);

        nds->IE[0] = 1;
        nds->IME[0] = 1;
        nds->arm9.exceptionBase = 0xFFFF0000;
        nds->arm9.CPSR = 0x1F;
        nds->arm9.R_IRQ[0] = kIrqStack; // the banks as seen from system mode
        nds->arm9.R_SVC[0] = kSvcStack;
        nds->arm9.R[13] = kMainStack;
        nds->arm9.JumpTo(kMainEntry, false);
    }
};

TEST_F(ThreadSwitchTest, ThreadsBlockSleepAndSwitchBackThroughTheInterruptReturn) {
    FEN_REQUIRE_INTERPRETER();
    RecompBind(nds.get());
    int slices = 0;
    while (!run.done && slices < 20000) {
        nds->arm9Target += 64;
        nds->arm9.Execute();
        slices++;
    }
    ASSERT_TRUE(run.done) << "stuck after " << run.events.size() << " events";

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
    EXPECT_EQ(run.bStateWhileBlocked, 0u) << "A waits";
    EXPECT_EQ(run.aWaitingFor, kMutex);
    EXPECT_EQ(run.ownerSeenByA, kThreadA);
    EXPECT_TRUE(run.mainRegistersKept) << "r4-r11 of the interrupted thread come back";
    EXPECT_EQ(run.modeOfB, 0x1Fu) << "B resumed in system mode with interrupts on";
    EXPECT_EQ(nds->Peek32(kInfo) & 0xFFFF, 0u) << "the need-reschedule flag is cleared";
    EXPECT_EQ(nds->Peek32(kInfo + 4), kMain);

    const RecompCounters& c = recomp.counters;
    EXPECT_EQ(c.threadSwitches, 8u);
    EXPECT_EQ(c.fibers, 3u) << "one fiber per guest thread";
    EXPECT_EQ(c.irqsFromNative, 1u);
}

} // namespace
