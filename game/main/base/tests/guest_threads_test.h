// Guest threads of the translated kernel for the game's base services: each
// thread runs on its own fiber and the kernel's scheduler switches them through
// its context save and load. Interrupts come through the ARM9's IRQ line and
// exception vector. What the game image holds and these tests do not is stood
// in for: the context load and the resume point (a few ARM words written from
// the kernel's record layout), the interrupt handler (ARM words at the vector
// that call a test's handler in IRQ mode), and its return-time switch (the
// idle thread, which raises the interrupts a test asks for, takes the
// reschedule they asked for).
#pragma once

#include <functional>
#include <vector>

#include "game/tests/fixture/guest_threads.h"
#include "game/tests/fixture/ipc_test.h"

namespace basetest {

using namespace fentest;

// Kernel records
constexpr u32 kSystem = 0x02107000, kInfo = kSystem + 36, kMainThread = 0x02108000, kIdleThread = 0x02108100;
constexpr u32 kIdleStackTop = 0x02310000, kIdleEntry = 0x02200000, kThreadExit = 0x02200010, kCoprocNop = 0x02200020,
              kIrqDispatch = 0x02200040, kIrqStackTop = 0x023E8000;
constexpr u32 kIrqTrigger = 0x04000FF0, kIrqAcknowledge = 0x04000214, kIrqEnable = 0x04000210,
              kIrqMaster = 0x04000208;
// Task layer and locks
constexpr u32 kTaskMutex = 0x02109000, kTaskTable = 0x02109040, kTaskCounts = 0x02109080, kMainTask = 0x021090C0,
              kGameMutex = 0x02109100, kGameRecord = 0x02109140, kCreationLock = 0x02109180, kCounters = 0x021091C0;
constexpr u32 kThreadPriority = 112, kThreadState = 100;

class GuestThreadsTest : public IpcTest {
protected:
    void SetUp() override {
        IpcTest::SetUp();
        // The planted kernel's switches run in the interpreter.
        InterpreterExpected() = true;
        RemoveRow(SysIrqDisable_routine.address);
        RemoveRow(SysIrqRestore_routine.address);
        nds->arm9.CPSR = 0x1F;
        PlantKernel();
        PlantTaskLayer();
        Fake(kCoprocNop, [](u32*) {});
        Fake(kThreadExit, [](u32*) { FAIL() << "a thread body returned"; });
        // The runtime's context-save hook: the hooks' object is not linked into
        // these tests (its rows would count as game rows).
        Fake(SysContextSave_routine.address, [](u32*) { GuestThreads::ContextSwitchHook(); });
        Fake(kIdleEntry, [this](u32*) { Idle(); });
        Fake(kIrqDispatch, [this](u32*) {
            const u32 bits = RecompRead32(kIrqAcknowledge) & RecompRead32(kIrqEnable);
            RecompWrite32(kIrqAcknowledge, bits);
            Nested([&] {
                if (onInterrupt) onInterrupt(bits);
                return 0u;
            });
        });
        PlantVector();
    }

    // The interrupt vector: save the scratch registers, call the dispatcher,
    // restore them and return from the exception.
    void PlantVector() {
        nds->arm9.exceptionBase = 0xFFFF0000;
        nds->arm9.R_IRQ[0] = kIrqStackTop;
        const u32 vector[] = {
            0xE92D500F, // 18: stmfd sp!, {r0-r3, r12, lr}
            0xE1A0E00F, // 1C: mov   lr, pc
            0xE59FF004, // 20: ldr   pc, [pc, #4]
            0xE8BD500F, // 24: ldmfd sp!, {r0-r3, r12, lr}
            0xE25EF004, // 28: subs  pc, lr, #4
            kIrqDispatch,
        };
        for (u32 i = 0; i < 6; i++) Wr(0xFFFF0018 + 4 * i, vector[i]);
        Wr(kIrqEnable, 0xFFFFFFFF);
        Wr(kIrqMaster, 1);
    }

    void PlantKernel() {
        GuestThreads::PlantKernelPools(*nds, kSystem, kInfo, kIdleThread, kThreadExit);
        Wr(0x02079D50, kCoprocNop);
        // A resumed context returns to its saver with r0 = 1, and the scheduler
        // then returns at once. The scheduler's own ARM code is not in these
        // tests, so the resume point does both: it pops the frame the
        // scheduler pushed (r4-r6, lr) and returns to the scheduler's caller.
        Wr(0x02079D4C, 0xE8BD8070); // ldmfd sp!, {r4-r6, pc}
        // The context load: supervisor mode, SPSR from +0, the supervisor sp
        // from +68, lr from +64, the user-bank registers from +4, and an
        // exception return to (+64) - 4.
        const u32 load[] = {
            0xE10F1000, // mrs   r1, cpsr
            0xE3C1101F, // bic   r1, r1, #0x1F
            0xE38110D3, // orr   r1, r1, #0xD3
            0xE121F001, // msr   cpsr_c, r1
            0xE4901004, // ldr   r1, [r0], #4
            0xE16FF001, // msr   spsr_fsxc, r1
            0xE590D040, // ldr   sp, [r0, #64]
            0xE590E03C, // ldr   lr, [r0, #60]
            0xE8D07FFF, // ldmia r0, {r0-r14}^
            0xE1A00000, // nop
            0xE25EF004, // subs  pc, lr, #4
        };
        for (u32 i = 0; i < 11; i++) Wr(0x02079D54 + 4 * i, load[i]);
        // The thread system and the start-up thread as the kernel's own start-up
        // leaves them: zero but the list, the priority and the state.
        PlantZero(kSystem, 64);
        PlantZero(kMainThread, 0x100);
        Wr(kSystem + 8, kSystem + 40);
        Wr(kSystem + 40, kMainThread);
        Wr(kMainThread + kThreadPriority, 16);
        Wr(kMainThread + kThreadState, 1);
    }
    void PlantTaskLayer() {
        // The task layer's records before TaskSystemInit: zero.
        PlantZero(kTaskMutex, kCounters + 24 - kTaskMutex);
        for (u32 pool : {0x0200256Cu, 0x020025ECu, 0x0200276Cu}) Wr(pool, kTaskMutex);
        for (u32 pool : {0x02002570u, 0x020025F4u, 0x02002774u}) Wr(pool, kTaskTable);
        for (u32 pool : {0x02002574u, 0x020025F0u, 0x02002770u}) Wr(pool, kTaskCounts);
        Wr(0x0200257C, kMainTask);
        Wr(0x020027F4, SysThreadWakeupDirect_routine.address);
        Wr(0x0200266C, SysThreadSetPriority_routine.address);
        for (u32 pool : {0x020026B0u, 0x020026E0u}) Wr(pool, kGameMutex);
        for (u32 pool : {0x020026B4u, 0x020026DCu}) Wr(pool, kGameRecord);
        Wr(0x02002CA8, kCreationLock);
        Wr(0x020028F4, kCounters), Wr(0x0200299C, kCounters + 8), Wr(0x02002B1C, kCounters + 16);
        Wr(0x02002900, SysMutexUnlock_routine.address);
        Wr(0x0200290C, SysMutexLock_routine.address);
        for (u32 pool : {0x020029B4u, 0x02002B34u, 0x02002B4Cu}) Wr(pool, SysMessageSend_routine.address);
    }

    // Runs a body inside a double with the caller's registers kept, as a
    // translated routine keeps r4-r11, sp and lr across its calls.
    template <typename Body>
    u32 Nested(Body body) {
        u32 saved[16];
        std::copy(recomp.regs, recomp.regs + 16, saved);
        const u32 result = body();
        std::copy(saved + 4, saved + 16, recomp.regs + 4);
        return result;
    }

    // A task made and started as the game makes its workers: a TaskParams
    // block, TaskCreate, TaskStart. Call from inside Start's body.
    void StartTask(u32 task, u32 entry, u32 priority, u32 stackBase) {
        const u32 params = task + 0x100;
        const u32 words[] = {entry, stackBase, 0x1000, priority, 0};
        for (u32 i = 0; i < 5; i++) RecompWrite32(params + 4 * i, words[i]);
        Call(TaskCreate_routine.address, {task, params, 0});
        Call(TaskStart_routine.address, {task});
    }

    // The start-up thread: joins the thread list, makes the idle thread and
    // the task table (running at priority 7 afterwards), then runs `body`.
    void Start(const std::function<void()>& body, int slices = 20000) {
        expectHang = true;
        maxSlices = slices;
        OnGame([&] {
            Call(SysThreadListInsert_routine.address, {kMainThread});
            RecompWrite32(recomp.regs[13] - 8, 0x400);
            RecompWrite32(recomp.regs[13] - 4, 32);
            recomp.regs[13] -= 8;
            Call(SysThreadCreate_routine.address, {kIdleThread, kIdleEntry, 0, kIdleStackTop});
            recomp.regs[13] += 8;
            Wr(kIdleThread + kThreadState, 1);
            Call(TaskSystemInit_routine.address, {});
            body();
            ended = true;
            for (;;) Call(SysThreadSleepOn_routine.address, {0});
        });
    }

    // Whenever every thread waits, the interrupt sources a test raises (0 for
    // none); `onInterrupt` serves them in IRQ mode.
    std::function<u32()> nextInterrupt;
    std::function<void(u32)> onInterrupt;
    [[noreturn]] void Idle() {
        for (;;) {
            const u32 bits = nextInterrupt ? nextInterrupt() : 0;
            if (bits) RecompWrite32(kIrqTrigger, bits);
            idleVisits++;
            *recomp.timestamp = *recomp.target;
            RecompYield(); // the raised line is taken here
            if (RecompRead16(kInfo) != 0) {
                RecompWrite16(kInfo, 0);
                Call(SysThreadReschedule_routine.address, {});
            }
        }
    }

    u32 Priority(u32 thread) { return Rd(thread + kThreadPriority); }
    bool ended = false;
    int idleVisits = 0;
};

} // namespace basetest
