#include <gtest/gtest.h>

#include <vector>

#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace scheduler_test {
namespace {

using testing::MakeConsole;
using testing::StderrCapture;

// Records every firing as (event id, parameter, system time).
struct Recorder {
    NDS* nds = nullptr;
    std::vector<std::vector<u64>> fired;
    std::function<void(u32)> onFire;
};

template <int Id>
void Record(void* owner, u32 param) {
    auto* r = static_cast<Recorder*>(owner);
    r->fired.push_back({static_cast<u64>(Id), param, r->nds->sysTimestamp});
    if (r->onFire) r->onFire(Id);
}

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        nds = MakeConsole();
        nds->CancelEvent(Event_RTC); // the clock arms its tick at reset
        rec.nds = nds.get();
        nds->currentCpu = 1;
        for (int id : {12, 13, 14, 15}) {
            switch (id) {
            case 12: nds->RegisterEventFuncs(id, &rec, {Record<12>}); break;
            case 13: nds->RegisterEventFuncs(id, &rec, {Record<13>}); break;
            case 14: nds->RegisterEventFuncs(id, &rec, {Record<14>}); break;
            case 15: nds->RegisterEventFuncs(id, &rec, {Record<15>, Record<115>}); break;
            }
        }
        // Reset arms the sound unit's mix; these tests drive event 1 themselves.
        nds->CancelEvent(Event_SPU);
    }
    std::unique_ptr<NDS> nds;
    Recorder rec;
};

TEST_F(SchedulerTest, NextTargetBoundsTheSlice) {
    struct Case {
        int delay; // -1: nothing armed
        u64 expected;
    };
    const Case cases[] = {{-1, 64}, {10, 10}, {71, 71}, {72, 64}, {500, 64}};
    for (const Case& c : cases) {
        nds->armedEvents = 0;
        if (c.delay >= 0) nds->ScheduleEvent(12, false, c.delay, 0, 0);
        EXPECT_EQ(nds->NextTarget(), c.expected) << c.delay;
    }
}

TEST_F(SchedulerTest, SchedulingAnArmedEventIsRefusedAndLogged) {
    setenv("REF_VERBOSE", "1", 1);
    StderrCapture capture;
    nds->ScheduleEvent(10, false, 100, 0, 0);
    nds->ScheduleEvent(10, false, 5, 0, 0);
    EXPECT_EQ(nds->events[10].due, 100u);
    std::string text = capture.Text();
    EXPECT_NE(text.find("!! EVENT 10 ALREADY SCHEDULED\n"), std::string::npos);
    EXPECT_EQ(text.find("ALREADY"), text.rfind("ALREADY"));
    unsetenv("REF_VERBOSE");
}

TEST_F(SchedulerTest, DelayIsMeasuredAgainstTheRunningCpu) {
    nds->arm9Timestamp = 1000; // 500 system cycles
    nds->arm7Timestamp = 300;
    nds->arm9Target = ~0ull;
    nds->arm7Target = ~0ull;
    nds->currentCpu = 0;
    nds->ScheduleEvent(12, false, 10, 0, 0);
    EXPECT_EQ(nds->events[12].due, 510u);
    EXPECT_EQ(nds->arm9Target, 1020u) << "an event armed during a slice ends it early";
    nds->currentCpu = 1;
    nds->ScheduleEvent(13, false, -20, 0, 0);
    EXPECT_EQ(nds->events[13].due, 280u) << "negative delays are sign-extended";
    EXPECT_EQ(nds->arm7Target, 280u);
}

TEST_F(SchedulerTest, PeriodicScheduleCatchesUpFromThePreviousDueTime) {
    nds->events[12].due = 100;
    nds->sysTimestamp = nds->arm7Timestamp = 1000;
    nds->ScheduleEvent(12, true, 50, 0, 0);
    EXPECT_EQ(nds->events[12].due, 150u);
}

TEST_F(SchedulerTest, PassWalksTheMaskAsItWasAtTheStart) {
    nds->ScheduleEvent(12, false, 10, 0, 1);
    nds->ScheduleEvent(14, false, 10, 0, 3);
    rec.onFire = [&](u32 id) {
        if (id == 12) {
            nds->CancelEvent(14);                   // still fires: armed and due at the start
            nds->ScheduleEvent(13, false, 0, 0, 2); // due, but armed during the pass
        }
    };
    nds->RunSystem(10);
    ASSERT_EQ(rec.fired.size(), 2u);
    EXPECT_EQ(rec.fired[0][0], 12u);
    EXPECT_EQ(rec.fired[1][0], 14u);
    EXPECT_TRUE(nds->armedEvents & (1u << 13));
    rec.onFire = nullptr;
    nds->RunSystem(10);
    ASSERT_EQ(rec.fired.size(), 3u);
    EXPECT_EQ(rec.fired[2][0], 13u);
}

TEST_F(SchedulerTest, FiringDisarmsBeforeTheCallbackSoItCanRearm) {
    nds->ScheduleEvent(15, false, 5, 1, 9);
    int rearmed = 0;
    rec.onFire = [&](u32) {
        if (rearmed++ == 0) nds->ScheduleEvent(15, true, 5, 0, 0);
    };
    nds->RunSystem(5);
    ASSERT_EQ(rec.fired.size(), 1u);
    EXPECT_EQ(rec.fired[0][0], 115u) << "callback index selects the second callback";
    EXPECT_EQ(rec.fired[0][1], 9u);
    EXPECT_EQ(nds->events[15].due, 10u);
    nds->RunSystem(9);
    EXPECT_EQ(rec.fired.size(), 1u) << "not yet due";
    nds->RunSystem(10);
    EXPECT_EQ(rec.fired.size(), 2u);
}

TEST_F(SchedulerTest, SleepFiresOnlyTheClockAndDefersTheRest) {
    nds->RegisterEventFuncs(Event_RTC, &rec, {Record<3>});
    nds->RegisterEventFuncs(Event_SPU, &rec, {Record<1>});
    nds->ScheduleEvent(Event_RTC, false, 100, 0, 0);
    nds->ScheduleEvent(Event_SPU, false, 60, 0, 0);
    nds->ScheduleEvent(12, false, 10, 0, 0);
    EXPECT_EQ(nds->NextTargetSleep(), 60u) << "only the sound and clock events bound sleep steps";
    nds->RunSystemSleep(100);
    ASSERT_EQ(rec.fired.size(), 1u);
    EXPECT_EQ(rec.fired[0][0], 3u);
    EXPECT_EQ(nds->events[Event_SPU].due, 160u);
    EXPECT_EQ(nds->events[12].due, 110u);
    EXPECT_TRUE(nds->armedEvents & (1u << Event_SPU));
}

TEST_F(SchedulerTest, ResetDisarmsEventsButKeepsCallbacks) {
    nds->ScheduleEvent(12, false, 10, 0, 4);
    nds->Reset();
    nds->Reset();
    EXPECT_EQ(nds->armedEvents & ~((1u << Event_RTC) | (1u << Event_SPU)), 0u)
        << "only the clock and the sound unit re-arm their events";
    EXPECT_EQ(nds->events[12].due, 0u);
    EXPECT_EQ(nds->events[12].param, 0u);
    EXPECT_EQ(nds->events[12].owner, &rec);
    EXPECT_NE(nds->events[12].funcs[0], nullptr);
    EXPECT_EQ(nds->events[Event_Div].funcs[0], &DivDoneEvent);
    EXPECT_EQ(nds->events[Event_Sqrt].funcs[0], &SqrtDoneEvent);
}

TEST_F(SchedulerTest, UnregisterClearsCallbacksAndOwner) {
    nds->UnregisterEventFuncs(15);
    EXPECT_EQ(nds->events[15].owner, nullptr);
    for (auto f : nds->events[15].funcs) EXPECT_EQ(f, nullptr);
}

TEST_F(SchedulerTest, StoppedConsoleCountsAFrameAndReturns263) {
    u32 frames = nds->frameCount;
    EXPECT_EQ(nds->RunFrame(), 263u);
    EXPECT_EQ(nds->frameCount, frames + 1);
    EXPECT_EQ(nds->lagFrameCount, 1u);
}

TEST_F(SchedulerTest, ClockQueries) {
    nds->currentCpu = 1;
    nds->arm7Timestamp = 500;
    nds->frameStart = 200;
    EXPECT_EQ(nds->GetSysClockCycles(0), 500u);
    EXPECT_EQ(nds->GetSysClockCycles(2), 300u);
    EXPECT_EQ(nds->GetSysClockCycles(1), 0u);
    nds->arm7Timestamp = 800;
    EXPECT_EQ(nds->GetSysClockCycles(1), 500u);
}

} // namespace
} // namespace scheduler_test
} // namespace Tessarin

namespace Tessarin {
namespace scheduler_test {
namespace {

TEST(FrameLoop, RunsBothClocksInStepToTheEndOfTheFrame) {
    auto nds = testing::MakeConsole();
    nds->Start();
    // The CPUs finish the instruction that crosses a slice's end, so the
    // clocks may pass the frame's end by a few cycles.
    constexpr u64 kSlack = 16;
    EXPECT_EQ(nds->RunFrame(), 263u);
    EXPECT_NEAR(double(nds->sysTimestamp), double(kFrameCycles), kSlack);
    EXPECT_NEAR(double(nds->arm7Timestamp), double(kFrameCycles), kSlack);
    EXPECT_NEAR(double(nds->arm9Timestamp), double(u64(kFrameCycles) << 1), 2 * kSlack);
    EXPECT_EQ(nds->frameCount, 1u);
    EXPECT_EQ(nds->frameStart, 0u);
    u64 firstEnd = nds->sysTimestamp;
    nds->RunFrame();
    EXPECT_EQ(nds->frameStart, firstEnd);
    EXPECT_NEAR(double(nds->sysTimestamp), 2.0 * kFrameCycles, kSlack);
}

TEST(FrameLoop, SleepAdvancesAFrameAndForcesTheLastLine) {
    auto nds = testing::MakeConsole();
    nds->Start();
    nds->cpuStopMask |= 1u << 30;
    EXPECT_EQ(nds->RunFrame(), 263u);
    EXPECT_EQ(nds->sysTimestamp, u64(kFrameCycles));
    EXPECT_EQ(nds->arm9Timestamp, u64(kFrameCycles) << 1);
    EXPECT_EQ(nds->timerTimestamp[1], u64(kFrameCycles));
}

// The frame loop steps over the empty slices of a fully halted console in one
// go. The reference runs the same console with the ARM9 driven through a
// pass-through hook, which keeps it on 64-cycle slices: each CPU, once woken,
// counts instructions in r0, so a wake-up one slice early or late shows.
struct IdleCase {
    const char* name;
    u32 cpu;     // whose timer and interrupt enable are set
    u32 control; // TMCNT word written to its timer 1 (0: no timer)
    u32 ie;
    bool ime;
};

struct IdleOutcome {
    u64 sys, arm9, arm7;
    u32 r0[2], pc[2], ifs[2];
    u16 counter;
};

IdleOutcome RunHalted(const IdleCase& c, bool reference) {
    auto nds = testing::MakeConsole();
    nds->Start();
    // Each CPU: add r0, r0, #1; b .-4 in main RAM, interrupts masked.
    const u32 code[2] = {0x02000000, 0x02000100};
    for (u32 cpu = 0; cpu < 2; cpu++) {
        nds->ARM9Write32(code[cpu], 0xE2800001);
        nds->ARM9Write32(code[cpu] + 4, 0xEAFFFFFD);
        ARM& arm = cpu == 0 ? static_cast<ARM&>(nds->arm9) : nds->arm7;
        arm.CPSR |= 0x80;
        arm.JumpTo(code[cpu]);
        arm.R[0] = 0;
        arm.halted = 1;
    }
    nds->currentCpu = 1;
    nds->ARM9IOWrite16(0x04000004, 0x18); // vertical and horizontal blank interrupts on
    nds->ARM7IOWrite16(0x04000004, 0x18);
    nds->IE[0] = nds->IE[1] = 0;
    nds->IE[c.cpu] = c.ie;
    nds->IME[c.cpu] = c.ime ? 1 : 0;
    if (c.control) {
        if (c.cpu == 0)
            nds->ARM9IOWrite32(0x04000104, c.control);
        else
            nds->ARM7IOWrite32(0x04000104, c.control);
    }
    if (reference) arm9ExecuteHook = [](ARMv5* cpu) { cpu->ExecuteRun(); };
    for (int frame = 0; frame < 2; frame++) nds->RunFrame();
    arm9ExecuteHook = nullptr;
    IdleOutcome o{nds->sysTimestamp, nds->arm9Timestamp, nds->arm7Timestamp, {}, {}, {}, 0};
    for (u32 cpu = 0; cpu < 2; cpu++) {
        ARM& arm = cpu == 0 ? static_cast<ARM&>(nds->arm9) : nds->arm7;
        o.r0[cpu] = arm.R[0];
        o.pc[cpu] = arm.R[15];
        o.ifs[cpu] = nds->IF[cpu];
    }
    nds->currentCpu = 1;
    o.counter = c.cpu == 0 ? nds->ARM9IORead16(0x04000104) : nds->ARM7IORead16(0x04000104);
    return o;
}

TEST(FrameLoop, HaltedConsoleWakesOnTheSameCycleAsWithSlices) {
    const IdleCase cases[] = {
        {"vertical blank wakes the ARM9", 0, 0, 1u << IRQ_VBlank, true},
        {"horizontal blank wakes the ARM7", 1, 0, 1u << IRQ_HBlank, false},
        {"ARM7 timer, odd reload", 1, 0x00C0F123, 1u << (IRQ_Timer0 + 1), false},
        {"ARM9 timer, prescaler 64", 0, 0x00C1FF81, 1u << (IRQ_Timer0 + 1), true},
        {"ARM9 timer without IME stays halted", 0, 0x00C0F001, 1u << (IRQ_Timer0 + 1), false},
        {"timer without its IE bit", 1, 0x00C0E001, 0, false},
        {"nothing enabled", 1, 0, 0, false},
    };
    for (const IdleCase& c : cases) {
        IdleOutcome fast = RunHalted(c, false), ref = RunHalted(c, true);
        EXPECT_EQ(fast.sys, ref.sys) << c.name;
        EXPECT_EQ(fast.arm9, ref.arm9) << c.name;
        EXPECT_EQ(fast.arm7, ref.arm7) << c.name;
        for (u32 cpu = 0; cpu < 2; cpu++) {
            EXPECT_EQ(fast.r0[cpu], ref.r0[cpu]) << c.name << " cpu " << cpu;
            EXPECT_EQ(fast.pc[cpu], ref.pc[cpu]) << c.name << " cpu " << cpu;
            EXPECT_EQ(fast.ifs[cpu], ref.ifs[cpu]) << c.name << " cpu " << cpu;
        }
        EXPECT_EQ(fast.counter, ref.counter) << c.name;
    }
}

} // namespace
} // namespace scheduler_test
} // namespace Tessarin
