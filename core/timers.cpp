// The eight timers: caught up per CPU in one step after each slice and before
// any access that reads or reconfigures them, never ticked per cycle.
#include "core/nds.h"

namespace Tessarin {

namespace {

constexpr u16 kTimerCascade = 0x04;
constexpr u16 kTimerIrq = 0x40;
constexpr u16 kTimerRunning = 0x80;

} // namespace

void NDS::RunTimersSlow(u32 cpu, u64 now) {
    s32 elapsed = s32(now - timerTimestamp[cpu]);
    u32 mask = timerCheckMask[cpu];
    if (elapsed > 0)
        for (u32 i = 0; i < 4; i++)
            if (mask & (1u << i)) RunTimer(cpu * 4 + i, elapsed);
    timerTimestamp[cpu] += s64(elapsed);
}

void NDS::RunTimer(u32 t, s32 cycles) {
    Timer& timer = timers[t];
    // Widened so that a long catch-up cannot wrap the 32-bit counter.
    u64 counter = u64(timer.counter) + (u64(u32(cycles)) << timer.cycleShift);
    while (counter >= kTimerOverflow) {
        timer.counter = u32(counter - kTimerOverflow);
        TimerOverflow(t);
        counter = timer.counter;
    }
    timer.counter = u32(counter);
}

void NDS::TimerOverflow(u32 t) {
    Timer& timer = timers[t];
    timer.counter += u32(timer.reload) << 10;
    u32 cpu = t >> 2;
    if (timer.control & kTimerIrq) SetIrq(cpu, IRQ_Timer0 + (t & 3));

    for (u32 u = t + 1; u < cpu * 4 + 4; u++) {
        Timer& next = timers[u];
        if ((next.control & (kTimerRunning | kTimerCascade)) != (kTimerRunning | kTimerCascade)) break;
        next.counter += 1u << 10;
        if (next.counter < kTimerOverflow) break;
        next.counter = u32(next.reload) << 10;
        if (next.control & kTimerIrq) SetIrq(cpu, IRQ_Timer0 + (u & 3));
    }
}

void NDS::TimerStart(u32 t, u16 val) {
    static constexpr u32 kPrescalerShift[4] = {0, 6, 8, 10};
    Timer& timer = timers[t];
    u32 cpu = t >> 2;
    bool wasRunning = timer.control & kTimerRunning;

    // Time before the write counts under the old settings.
    RunTimers(cpu);

    timer.control = val;
    timer.cycleShift = 10 - kPrescalerShift[val & 3];
    if ((val & kTimerRunning) && !wasRunning) timer.counter = u32(timer.reload) << 10;

    u8 bit = u8(1u << (t & 3));
    if ((val & (kTimerRunning | kTimerCascade)) == kTimerRunning)
        timerCheckMask[cpu] |= bit;
    else
        timerCheckMask[cpu] &= u8(~bit);
}

u16 NDS::TimerGetCounter(u32 t) {
    RunTimers(t >> 2);
    return u16(timers[t].counter >> 10);
}

} // namespace Tessarin
