// The frame handshake end to end: MainLoop on the start-up thread, the tick
// thread and a mode thread are guest threads of the translated kernel, each on
// its own fiber, switched by the kernel's scheduler through its context save
// and load. The game image's context load and its interrupt handler are not
// here: a few ARM words stand in for the load (written from the kernel's record
// layout), and the idle thread plays the per-frame interrupts (the display-line
// alarm that wakes the tick thread, then the V-blank) at interrupt depth 1 and
// takes the reschedule they asked for, as the interrupt return does.
#include <vector>

#include "game/main/kernel2/tests/kernel2_fixture.h"

namespace {

using namespace k2test;

// Kernel
constexpr u32 kSystem = 0x02107000, kInfo = kSystem + 36, kMainThread = 0x02108000, kIdleThread = 0x02108100;
constexpr u32 kIdleStackTop = 0x02310000, kIdleEntry = 0x02200000, kThreadExit = 0x02200010, kCoprocNop = 0x02200020;
// Task layer and locks
constexpr u32 kTaskMutex = 0x02109000, kTaskTable = 0x02109040, kTaskCounts = 0x02109080, kMainTask = 0x021090C0,
              kGameMutex = 0x02109100, kGameRecord = 0x02109140, kCreationLock = 0x02109180, kCounters = 0x021091C0;
// Frame services
constexpr u32 kControl = 0x0210A000, kGo = 0x0210A100, kDone = 0x0210A140, kTick = 0x0210A180,
              kMainPm = 0x0210A200, kTickTask = 0x0210A300, kGameTask = 0x0210A400, kTickParams = 0x0210A500,
              kGameParams = 0x0210A520, kKeys = 0x0210A600, kMasterEnable = 0x0210A604, kDtcm = 0x0210B000,
              kGameByte = 0x0210A608;
constexpr u32 kFrameRoutine = 0x02200030;
constexpr u32 kTickPriority = 8, kGamePriority = 16;

constexpr int kFrames = 40, kModeSteps = 20;

struct Step {
    u32 vblanks, ticks, routineCalls;
};

class FrameThreadsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        fakes.erase(SysIrqDisable_routine.address);
        fakes.erase(SysIrqRestore_routine.address);
        nds->arm9.CPSR = 0x1F;
        PlantKernel();
        PlantTaskLayer();
        PlantFrameServices();
        for (u32 a : {SysVAlarmInit_routine.address, SysVAlarmRecordInit_routine.address, SysVAlarmSet_routine.address,
                      SysIrqHandlerSet_routine.address, SysIrqEnableMask_routine.address,
                      SysDispVBlankIrqEnable_routine.address, InputModuleInit_routine.address,
                      SndClientInit_routine.address, DebugFormat256_routine.address, InputFrameUpdate_routine.address,
                      InputChannelsClear_routine.address, InputTick_routine.address, Rand16Next_routine.address,
                      TouchSnapshotGet_routine.address, SndVeneer1849c_routine.address, FileVBlankTick_routine.address,
                      kCoprocNop})
            Fake(a, [](u32*) {});
        Fake(InputGetHeld_routine.address, [this](u32* r) {
            Wr(r[1], Rd(r[1]) & 0xFFFF0000);
            r[0] = 1;
        });
        Fake(kThreadExit, [](u32*) { FAIL() << "a thread body returned"; });
        Fake(GameHaltForever_routine.address, [this](u32*) {
            for (;;) Call(SysThreadSleepOn_routine.address, {0});
        });
        // The runtime's context-save hook, as registered at the kernel's save: the
        // hooks' object is not linked into these tests (its rows would count as
        // game rows), so its two steps are repeated here.
        Fake(0x02079D08, [](u32* r) {
            const u32 context = r[0];
            SysContextSave();
            RecompPushReturnFrame(context);
        });
        Fake(kIdleEntry, [this](u32*) { Idle(); });
        Fake(kFrameRoutine, [this](u32* r) { r[0] = Nested([&] { return FrameRoutine(); }); });
        Fake(GameTopLevel_routine.address, [this](u32*) { Nested([&] { return ModeThread(); }); });
    }

    void PlantKernel() {
        for (u32 pool : {0x02079164u, 0x020792F4u, 0x0207933Cu, 0x0207998Cu, 0x020798D4u, 0x02079B04u, 0x02079C00u,
                         0x02079A60u, 0x02079C44u, 0x02079C78u, 0x02079400u})
            Wr(pool, kSystem);
        for (u32 pool : {0x02079404u, 0x0207A0C8u, 0x0207A124u, 0x0207A1D4u}) Wr(pool, kInfo);
        Wr(0x02079B08, kIdleThread);
        Wr(0x02079650, 0xFDDB597D), Wr(0x02079654, 0x7BF9DD5B), Wr(0x02079658, kThreadExit);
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
        for (u32 i = 0; i < 64; i += 4) Wr(kSystem + i, 0);
        Wr(kSystem + 8, kSystem + 40);
        Wr(kSystem + 40, kMainThread);
        Wr(kMainThread + 112, kGamePriority);
        Wr(kMainThread + 100, 1);
    }
    void PlantTaskLayer() {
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
        Wr(0x020029B4, SysMessageSend_routine.address);
    }
    void PlantFrameServices() {
        for (u32 pool : {0x020035E0u, 0x020036FCu, 0x02003748u, 0x020038CCu, 0x02003988u, 0x020039DCu, 0x02003A34u,
                         0x02003AACu, 0x02003AC8u, 0x02003B8Cu, 0x020037B0u, 0x020038E4u})
            Wr(pool, kControl);
        for (u32 pool : {0x020035CCu, 0x020038D4u, 0x0200398Cu, 0x02003A3Cu}) Wr(pool, kGo);
        for (u32 pool : {0x020035D0u, 0x020038D0u, 0x020039E0u, 0x02003A38u}) Wr(pool, kDone);
        for (u32 pool : {0x020035D4u, 0x02003700u, 0x02003ACCu}) Wr(pool, kTick);
        Wr(0x020035D8, kMainPm);
        Wr(0x020035E4, kTickTask), Wr(0x020035E8, kTickParams);
        Wr(0x020035F8, kGameTask), Wr(0x02003600, kGameParams);
        const u32 tick[] = {TickThreadMain_routine.address, 0x02300000, 0x2000, kTickPriority, 0};
        const u32 game[] = {GameThreadMain_routine.address, 0x02302000, 0x2000, kGamePriority, 0};
        for (u32 i = 0; i < 5; i++) Wr(kTickParams + 4 * i, tick[i]), Wr(kGameParams + 4 * i, game[i]);
        Wr(0x02003B90, kKeys);
        Wr(0x0200361C, kMasterEnable), Wr(0x02003838, kMasterEnable);
        Wr(0x0200374C, kDtcm);
        Wr(0x020037A0, kGameByte);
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

    // The mode: installs its routine, then one step per frame between its
    // frame waits, then removes the routine.
    u32 ModeThread() {
        Call(FrameProcSet_routine.address, {kFrameRoutine});
        procSetReturnedAfter = Rd(kControl + 48);
        for (int i = 0; i < kModeSteps; i++) {
            Call(FrameWait_routine.address, {});
            steps.push_back({Rd(kControl + 32), Rd(kControl + 40), Rd(kControl + 48)});
            Call(FrameHandshakePostWait_routine.address, {});
        }
        Call(FrameProcSet_routine.address, {0});
        removedAt = Rd(kControl + 48);
        return 0;
    }
    // The frame routine, shaped as the modes' routines are: release a waiting
    // loop, sleep until the V-blank, and report whether the mode thread is back
    // at its wait.
    u32 FrameRoutine() {
        if (Call(FrameCtlIsWaiting_routine.address, {})) Call(FrameHandshakePost_routine.address, {});
        routinePriorities.push_back(Rd(kMainThread + 112));
        return Call(FrameIdleSleep_routine.address, {});
    }
    // Per-frame interrupts, raised whenever every thread waits.
    [[noreturn]] void Idle() {
        bool vblankNext = false;
        for (;;) {
            if (frames < kFrames || vblankNext) {
                RecompWrite16(kInfo + 2, 1);
                if (vblankNext) {
                    Call(VBlankIrqHandler_routine.address, {});
                } else {
                    Call(SysThreadWakeupDirect_routine.address, {kTickTask + 28});
                    frames++;
                }
                vblankNext = !vblankNext;
                RecompWrite16(kInfo + 2, 0);
                if (RecompRead16(kInfo) != 0) {
                    RecompWrite16(kInfo, 0);
                    Call(SysThreadReschedule_routine.address, {});
                }
            }
            *recomp.timestamp = *recomp.target;
            RecompYield();
        }
    }

    void RunGame() {
        expectHang = true;
        maxSlices = 40000;
        OnGame([&] {
            Call(SysThreadListInsert_routine.address, {kMainThread});
            RecompWrite32(recomp.regs[13] - 8, 0x400);
            RecompWrite32(recomp.regs[13] - 4, 32);
            recomp.regs[13] -= 8;
            Call(SysThreadCreate_routine.address, {kIdleThread, kIdleEntry, 0, kIdleStackTop});
            recomp.regs[13] += 8;
            Wr(kIdleThread + 100, 1);
            Call(TaskSystemInit_routine.address, {});
            Call(MainLoop_routine.address, {});
        });
    }

    int frames = 0;
    u32 procSetReturnedAfter = 0, removedAt = 0;
    std::vector<Step> steps;
    std::vector<u32> routinePriorities;
};

TEST_F(FrameThreadsTest, ModeThreadStepsOncePerFrameUntilItRemovesItsRoutine) {
    RunGame();
    EXPECT_EQ(frames, kFrames);
    EXPECT_EQ(Rd(kControl + 40), static_cast<u32>(kFrames)) << "one tick pass per frame";
    EXPECT_EQ(Rd(kControl + 32), static_cast<u32>(kFrames)) << "one V-blank per frame";
    // Released by the handshake after the routine's first run; the mode thread
    // runs below the main loop, so it gets the processor while the second run
    // sleeps until the V-blank.
    EXPECT_EQ(procSetReturnedAfter, 2u);
    ASSERT_EQ(steps.size(), static_cast<size_t>(kModeSteps));
    for (size_t i = 1; i < steps.size(); i++) {
        EXPECT_EQ(steps[i].vblanks, steps[i - 1].vblanks + 1) << "step " << i;
        EXPECT_EQ(steps[i].routineCalls, steps[i - 1].routineCalls + 1) << "step " << i;
    }
    // After the removal the loop runs the routine once more at most, then idles.
    EXPECT_LE(Rd(kControl + 48), removedAt + 1);
    EXPECT_EQ(Rd(kControl + 16), 0u);
    EXPECT_EQ(Rd(kControl + 24), 0u);
    EXPECT_EQ(nds->ARM9Read8(kControl + 6), 1u) << "idle passes";
    ASSERT_FALSE(routinePriorities.empty());
    for (u32 p : routinePriorities) EXPECT_EQ(p, 15u);
}

} // namespace
