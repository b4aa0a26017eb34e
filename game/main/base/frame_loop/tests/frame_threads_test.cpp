// The frame handshake end to end: MainLoop on the start-up thread, the tick
// thread and a mode thread are guest threads of the translated kernel, over
// many frames of two interrupts: the display-line alarm, whose handler wakes
// the tick thread, and the V-blank, served by VBlankIrqHandler.
#include <vector>

#include "game/main/base/tests/guest_threads_test.h"

namespace frame_threads_test {
namespace {

using namespace basetest;

// Frame services
constexpr u32 kControl = 0x0210A000, kGo = 0x0210A100, kDone = 0x0210A140, kTick = 0x0210A180, kMainPm = 0x0210A200,
              kTickTask = 0x0210A300, kGameTask = 0x0210A400, kTickParams = 0x0210A500, kGameParams = 0x0210A520,
              kKeys = 0x0210A600, kMasterEnable = 0x0210A604, kDtcm = 0x0210B000, kGameByte = 0x0210A608;
constexpr u32 kFrameRoutine = 0x02200030;
constexpr u32 kTickPriority = 8, kGamePriority = 16;
constexpr u32 kVBlankBit = 1u << 0, kAlarmBit = 1u << 2; // V-blank; V-count match for the line alarm

constexpr int kFrames = 40, kModeSteps = 20;

struct Step {
    u32 vblanks, ticks, routineCalls;
};

class FrameThreadsTest : public GuestThreadsTest {
protected:
    void SetUp() override {
        GuestThreadsTest::SetUp();
        PlantFrameServices();
        for (u32 a :
             {SysVAlarmInit_routine.address, SysVAlarmRecordInit_routine.address, SysVAlarmSet_routine.address,
              SysIrqHandlerSet_routine.address, SysIrqEnableMask_routine.address,
              SysDispVBlankIrqEnable_routine.address, InputModuleInit_routine.address, SndClientInit_routine.address,
              DebugFormat256_routine.address, InputFrameUpdate_routine.address, InputChannelsClear_routine.address,
              InputTick_routine.address, Rand16Next_routine.address, TouchSnapshotGet_routine.address,
              SndVeneer1849c_routine.address, FileVBlankTick_routine.address})
            Fake(a, [](u32*) {});
        Fake(InputGetHeld_routine.address, [this](u32* r) {
            Wr(r[1], Rd(r[1]) & 0xFFFF0000);
            r[0] = 1;
        });
        Fake(GameHaltForever_routine.address, [this](u32*) {
            for (;;) Call(SysThreadSleepOn_routine.address, {0});
        });
        Fake(kFrameRoutine, [this](u32* r) { r[0] = Nested([&] { return FrameRoutine(); }); });
        Fake(GameTopLevel_routine.address, [this](u32*) { Nested([&] { return ModeThread(); }); });
    }

    void PlantFrameServices() {
        // The frame services' records as the program's zeroed data leaves them.
        PlantZero(kControl, kGameByte + 4 - kControl);
        Wr(0x020035E0, kControl), Wr(0x020037B0, kControl);
        Wr(0x020035CC, kGo), Wr(0x020035D0, kDone), Wr(0x020035D4, kTick);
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
    // One frame: the display-line alarm (its handler wakes the tick thread),
    // then the V-blank.
    void RunGame() {
        bool vblankNext = false;
        nextInterrupt = [this, vblankNext]() mutable -> u32 {
            if (frames >= kFrames && !vblankNext) return 0;
            const u32 bits = vblankNext ? kVBlankBit : kAlarmBit;
            frames += !vblankNext;
            vblankNext = !vblankNext;
            return bits;
        };
        onInterrupt = [this](u32 bits) {
            if (bits & kAlarmBit) Call(SysThreadWakeupDirect_routine.address, {kTickTask + 28});
            if (bits & kVBlankBit) Call(VBlankIrqHandler_routine.address, {});
        };
        Start([&] { Call(MainLoop_routine.address, {}); }, 40000);
    }

    int frames = 0;
    u32 procSetReturnedAfter = 0, removedAt = 0;
    std::vector<Step> steps;
    std::vector<u32> routinePriorities;
};

TEST_F(FrameThreadsTest, ModeThreadStepsOncePerFrameUntilItRemovesItsRoutine) {
    RunGame();
    EXPECT_EQ(frames, kFrames);
    EXPECT_EQ(recomp.counters.irqsFromNative, 2u * kFrames) << "each interrupt entered through the vector";
    EXPECT_EQ(Rd(kControl + 40), static_cast<u32>(kFrames)) << "one tick pass per frame";
    EXPECT_EQ(Rd(kControl + 32), static_cast<u32>(kFrames)) << "one V-blank per frame";
    // Released by the handshake after the routine's first run; the mode thread
    // runs below the main loop, so it gets the processor while the second run
    // sleeps until the V-blank.
    EXPECT_EQ(procSetReturnedAfter, 2u);
    ASSERT_EQ(steps.size(), static_cast<size_t>(kModeSteps));
    for (size_t i = 0; i < steps.size(); i++) {
        // Between the frame's tick and its V-blank: while the routine sleeps.
        EXPECT_EQ(steps[i].ticks, steps[i].vblanks + 1) << "step " << i;
        if (i == 0) continue;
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
} // namespace frame_threads_test
