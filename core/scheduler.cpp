// Event scheduler and frame loop. No queue: a 32-bit armed mask and a linear
// scan over the 25 event records, once per slice.
#include "core/nds.h"

#include <bit>

#include "core/platform.h"

namespace Tessarin {

void NDS::RegisterEventFuncs(int id, void* owner, std::initializer_list<EventFunc> funcs) {
    SchedEvent& e = events[id];
    e.owner = owner;
    int i = 0;
    for (EventFunc f : funcs) {
        if (i == 3) break;
        e.funcs[i++] = f;
    }
}

void NDS::UnregisterEventFuncs(int id) {
    SchedEvent& e = events[id];
    e.funcs[0] = e.funcs[1] = e.funcs[2] = nullptr;
    e.owner = nullptr;
}

void NDS::ScheduleEvent(int id, bool periodic, s32 delay, u32 funcIndex, u32 param) {
    if (armedEvents & (1u << id)) {
        PlatformLog(LogDebug, "!! EVENT %d ALREADY SCHEDULED\n", id);
        return;
    }
    SchedEvent& e = events[id];
    if (periodic) {
        e.due += static_cast<s64>(delay);
    } else {
        u64 now = currentCpu == 0 ? arm9Timestamp >> arm9ClockShift : arm7Timestamp;
        e.due = now + static_cast<s64>(delay);
    }
    e.funcIndex = funcIndex;
    e.param = param;
    armedEvents |= 1u << id;
    if (e.due < earliestDue) earliestDue = e.due;
    Reschedule(e.due);
}

void NDS::CancelEvent(int id) { armedEvents &= ~(1u << id); }

void NDS::Reschedule(u64 time) {
    if (currentCpu == 0) {
        if (time < (arm9Target >> arm9ClockShift)) arm9Target = time << arm9ClockShift;
    } else {
        if (time < arm7Target) arm7Target = time;
    }
}

u64 NDS::NextTarget() {
    u64 earliest = ~0ull;
    for (u32 mask = armedEvents; mask; mask &= mask - 1) {
        int id = std::countr_zero(mask);
        if (events[id].due < earliest) earliest = events[id].due;
    }
    earliestDue = earliest;
    // Slices stay at most 64 cycles unless an event falls just beyond that.
    if (earliest < sysTimestamp + 72) return earliest;
    return sysTimestamp + 64;
}

// With both CPUs waiting for an interrupt that only an event or a timer can
// raise, the slices before the next event do nothing but move clocks. Run them
// as one, up to the event itself (where the last slice would have ended); a
// timer due to overflow first stops the run on the 64-cycle grid, before the
// slice in which it overflows. Events, overflows and wake-ups thus land on the
// cycle they did with 64-cycle slices.
u64 NDS::IdleSliceEnd(u64 sliceEnd) {
    const u64 start = sysTimestamp;
    // An event due exactly 64 cycles ahead also gives start + 64: only a
    // slice that no event bounds may grow.
    if (earliestDue < start + 72 || cpuStopMask != 0 || arm9ExecuteHook) return sliceEnd;
    if (arm9.halted != 1 || arm7.halted != 1 || IrqPending(0) || IrqPending(1)) return sliceEnd;
    if ((arm9Timestamp >> arm9ClockShift) != start || arm7Timestamp != start || !gpu.gpu3d.Idle()) return sliceEnd;

    // Bounded so that the timers' 32-bit catch-up never sees a longer step.
    u64 end = earliestDue - start < kFrameCycles ? earliestDue : start + kFrameCycles;
    for (u32 cpu = 0; cpu < 2; cpu++) {
        for (u32 mask = timerCheckMask[cpu]; mask; mask &= mask - 1) {
            const Timer& timer = timers[cpu * 4 + std::countr_zero(mask)];
            u64 step = 1ull << timer.cycleShift;
            u64 overflowAt = timerTimestamp[cpu] + (kTimerOverflow - timer.counter + step - 1) / step;
            if (overflowAt <= end)
                end = overflowAt <= start + 64 ? start + 64 : start + 64 * ((overflowAt - start - 1) / 64);
        }
    }
    return end;
}

u64 NDS::NextTargetSleep() {
    u64 earliest = ~0ull;
    for (int id : {Event_SPU, Event_RTC}) {
        if ((armedEvents & (1u << id)) && events[id].due < earliest) earliest = events[id].due;
    }
    return earliest;
}

void NDS::RunSystem(u64 time) {
    sysTimestamp = time;
    if (time < earliestDue) return;
    // Walk the mask as it was when the pass began: an event armed by a
    // callback fires in a later pass even when already due.
    for (u32 mask = armedEvents; mask; mask &= mask - 1) {
        int id = std::countr_zero(mask);
        SchedEvent& e = events[id];
        if (e.due > sysTimestamp) continue;
        armedEvents &= ~(1u << id);
        e.funcs[e.funcIndex](e.owner, e.param);
    }
}

void NDS::RunSystemSleep(u64 time) {
    u64 offset = time - sysTimestamp;
    sysTimestamp = time;
    for (u32 mask = armedEvents; mask; mask &= mask - 1) {
        int id = std::countr_zero(mask);
        SchedEvent& e = events[id];
        if (e.due > sysTimestamp) continue;
        if (id == Event_RTC) {
            armedEvents &= ~(1u << id);
            e.funcs[e.funcIndex](e.owner, e.param);
        } else {
            // Nothing but the clock runs while the console sleeps.
            e.due += offset;
        }
    }
}

u64 NDS::GetSysClockCycles(int kind) {
    u64 now = currentCpu == 0 ? arm9Timestamp >> arm9ClockShift : arm7Timestamp;
    if (kind == 0) return now;
    if (kind == 2) return now - frameStart;
    u64 previous = lastClockMark;
    lastClockMark = now;
    return previous;
}

u32 NDS::RunFrame() {
    *CurrentNds() = this;
    return RunFrameLoop();
}

u32 NDS::RunFrameLoop() {
    frameStart = sysTimestamp;
    gpu.totalScanlines = 0;
    lagFlag = true;

    while (running) {
        if (cpuStopMask & (1u << 30)) {
            u64 frameTarget = sysTimestamp + kFrameCycles;
            while (running && sysTimestamp < frameTarget) {
                u64 target = NextTargetSleep();
                if (target > frameTarget) target = frameTarget;
                arm9Timestamp = target << arm9ClockShift;
                arm7Timestamp = target;
                timerTimestamp[0] = timerTimestamp[1] = target;
                gpu.gpu3d.timestamp = target;
                RunSystemSleep(target);
                if (!(cpuStopMask & (1u << 30))) break;
            }
            if (sysTimestamp >= frameTarget) gpu.ForceLastLine();
        } else {
            if (!(cpuStopMask & (1u << 29))) gpu.StartFrame();
            cpuStopMask &= ~(1u << 29);

            while (running && !(cpuStopMask & (1u << 30)) && gpu.totalScanlines == 0) {
                u64 target = IdleSliceEnd(NextTarget());
                arm9Target = target << arm9ClockShift;
                currentCpu = 0;

                if (cpuStopMask & (1u << 31)) {
                    u64 owed = static_cast<u64>(static_cast<s64>(
                        static_cast<s32>(static_cast<u32>(gpu.gpu3d.PendingCycles()) << arm9ClockShift)));
                    u64 until = arm9Timestamp + owed;
                    arm9Timestamp = until < arm9Target ? until : arm9Target;
                } else if (cpuStopMask & 0x0FFF) {
                    dmas[0].Run();
                    if (!(cpuStopMask & (1u << 31))) dmas[1].Run();
                    if (!(cpuStopMask & (1u << 31))) dmas[2].Run();
                    if (!(cpuStopMask & (1u << 31))) dmas[3].Run();
                    if (consoleType == 1) DsiRunNdmas(*this, 0);
                } else {
                    arm9.Execute();
                }

                RunTimers(0);
                gpu.gpu3d.Run();

                target = arm9Timestamp >> arm9ClockShift;
                currentCpu = 1;

                while (arm7Timestamp < target) {
                    arm7Target = target;
                    if (cpuStopMask & 0x0FFF0000) {
                        dmas[4].Run();
                        dmas[5].Run();
                        dmas[6].Run();
                        dmas[7].Run();
                        if (consoleType == 1) DsiRunNdmas(*this, 1);
                    } else {
                        arm7.Execute();
                        if (consoleType == 1) [[unlikely]]
                            DsiArm7SliceEnd(*this);
                    }
                    RunTimers(1);
                }

                RunSystem(target);
            }
        }
        if (gpu.totalScanlines != 0) break;
    }

    spu.EndFrame();
    frameCount++;
    if (lagFlag) lagFrameCount++;
    return running ? gpu.totalScanlines : 263;
}

} // namespace Tessarin
