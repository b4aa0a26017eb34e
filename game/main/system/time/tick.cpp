// The 64-bit tick on timer 0 (counter low bits, overflow count above) and the
// alarm list on timer 1, always programmed for the earliest alarm.
#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/system/interrupts/irq_check.h"
#include "runtime/kit.h"

namespace {
using fen::u32;
using fen::u64;
using irqcheck::kIrqCheckWord;

// SysTickState
constexpr u32 kTickInitialised = 0, kTickResetTimer = 4, kTickOverflows = 8;
// SysAlarmState
constexpr u32 kAlarmsInitialised = 0, kAlarmFirst = 4, kAlarmLast = 8;
// SysAlarm
constexpr u32 kAlarmHandler = 0, kAlarmArgument = 4, kAlarmTag = 8, kAlarmFire = 12, kAlarmPrev = 20, kAlarmNext = 24,
              kAlarmPeriod = 28, kAlarmStart = 36;
// Enable, interrupt on overflow, system clock / 64.
constexpr u32 kTimerStart = 0xC1;
constexpr u32 kTimer0Irq = 0x8, kTimer1Irq = 0x10;
// IF lies 0x114 bytes past timer 0's counter.
constexpr u32 kIfFromTimer0 = 0x114;

u64 Ld64(u32* r, u32 at) { return static_cast<u64>(fen::Ld32(r, at + 4)) << 32 | fen::Ld32(r, at); }
void St64(u32* r, u32 at, u64 v) {
    fen::St32(r, at, static_cast<u32>(v));
    fen::St32(r, at + 4, static_cast<u32>(v >> 32));
}
u64 Pair(u32 lo, u32 hi) { return static_cast<u64>(hi) << 32 | lo; }

// Restarts a timer from `reload`: stop, reload, start.
void RestartTimer(u32* r, u32 control, u32 reload) {
    fen::St16(r, control, 0);
    fen::St16(r, control - 2, reload);
    fen::St16(r, control, kTimerStart);
}
} // namespace

// Marks hardware timer n as driven by a kernel service.
FEN_FUNC(SysTimerControlSet) {
    FEN_CYCLES(7);
    r[2] = fen::Ld32(r, 0x0207AD50);
    r[1] = fen::Ld16(r, r[2]) | fen::Lsl(1, r[0]);
    fen::St16(r, r[2], r[1]);
    FEN_RETURN_LR();
}

// Starts the tick on timer 0 once.
FEN_FUNC(SysTickInit) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, 0x0207ADC0);
    if (fen::Ld16(r, r[4] + kTickInitialised) != 0) FEN_POP_RETURN(1u << 4);
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kTickInitialised, 1);
    r[0] = 0;
    FEN_CALL(SysTimerControlSet);
    FEN_CYCLES(12);
    fen::St32(r, r[4] + kTickOverflows, 0);
    fen::St32(r, r[4] + kTickOverflows + 4, 0);
    RestartTimer(r, fen::Ld32(r, 0x0207ADC4), 0);
    r[0] = kTimer0Irq;
    r[1] = fen::Ld32(r, 0x0207ADC8);
    FEN_CALL(SysIrqHandlerSet);
    FEN_CYCLES(2);
    r[0] = kTimer0Irq;
    FEN_CALL(SysIrqEnableMask);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kTickResetTimer, 0);
    FEN_POP_RETURN(1u << 4);
}

// The tick service's initialised flag.
FEN_FUNC(SysRegRead16A) {
    FEN_CYCLES(5);
    r[0] = fen::Ld16(r, fen::Ld32(r, 0x0207ADD8));
    FEN_RETURN_LR();
}

// Timer 0 overflowed: count it and re-register for the next one.
FEN_FUNC(SysTickOverflowIrq) {
    FEN_CYCLES(12);
    r[3] = fen::Ld32(r, 0x0207AE34);
    St64(r, r[3] + kTickOverflows, Ld64(r, r[3] + kTickOverflows) + 1);
    if (fen::Ld32(r, r[3] + kTickResetTimer) != 0) {
        // After a SysTickSet the reload holds the set value's low bits.
        FEN_CYCLES(8);
        RestartTimer(r, fen::Ld32(r, 0x0207AE38), 0);
        fen::St32(r, r[3] + kTickResetTimer, 0);
    }
    FEN_CYCLES(6);
    r[0] = 0;
    r[1] = fen::Ld32(r, 0x0207AE40);
    r[2] = 0;
    r[12] = fen::Ld32(r, 0x0207AE3C);
    FEN_JUMP(r[12]);
}

// The 64-bit tick, corrected for an overflow whose interrupt has not run yet.
FEN_FUNC(SysTickGet) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[13] -= 4;
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(16);
    r[3] = fen::Ld32(r, 0x0207AED8);
    fen::St16(r, r[13], fen::Ld16(r, r[3]));
    r[2] = fen::Ld32(r, 0x0207AEE0);
    r[12] = fen::Ld32(r, 0x0207AEDC);
    r[5] = fen::Ld32(r, r[2] + kTickOverflows) & (r[12] - 0x10000);
    r[6] = fen::Ld32(r, r[2] + kTickOverflows + 4) & r[12];
    if ((fen::Ld32(r, r[3] + kIfFromTimer0) & kTimer0Irq) && !(fen::Ld16(r, r[13]) & 0x8000)) {
        FEN_CYCLES(3);
        const u64 n = Pair(r[5], r[6]) + 1;
        r[5] = static_cast<u32>(n), r[6] = static_cast<u32>(n >> 32);
    }
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(8);
    r[4] = fen::Ld16(r, r[13]);
    r[0] = r[5] << 16 | r[4];
    r[1] = r[6] << 16 | r[5] >> 16;
    r[13] += 4;
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}

// A fast-changing hardware halfword, read as entropy.
FEN_FUNC(SysRegRead16B) {
    FEN_CYCLES(5);
    r[0] = fen::Ld16(r, fen::Ld32(r, 0x0207AEF0));
    FEN_RETURN_LR();
}

// Moves the tick to a given value.
FEN_FUNC(SysTickSet) {
    FEN_CYCLES(5);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(18);
    r[6] = r[0];
    fen::St32(r, fen::Ld32(r, 0x0207AF58), kTimer0Irq);
    r[2] = fen::Ld32(r, 0x0207AF5C);
    fen::St32(r, r[2] + kTickResetTimer, 1);
    fen::St32(r, r[2] + kTickOverflows, r[4] >> 16 | r[5] << 16);
    fen::St32(r, r[2] + kTickOverflows + 4, r[5] >> 16);
    RestartTimer(r, fen::Ld32(r, 0x0207AF60), r[4] & 0xFFFF);
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(4);
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}

// Programs timer 1 to overflow when the alarm is due.
FEN_FUNC(SysAlarmArmTimer) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[4] = r[0];
    FEN_CALL(SysTickGet);
    FEN_CYCLES(14);
    fen::St16(r, fen::Ld32(r, 0x0207AFE0), 0);
    const u64 delta = Ld64(r, r[4] + kAlarmFire) - Pair(r[0], r[1]);
    r[5] = static_cast<u32>(delta);
    r[6] = static_cast<u32>(delta >> 32);
    r[0] = 1;
    r[1] = fen::Ld32(r, 0x0207AFE4);
    r[2] = 0;
    FEN_CALL(SysIrqTimerHandlerSet);
    FEN_CYCLES(12);
    const fen::s64 remaining = static_cast<fen::s64>(Pair(r[5], r[6]));
    if (remaining < 0)
        r[1] = fen::Ld32(r, 0x0207AFE8); // already due
    else if (remaining < 0x10000)
        r[1] = ~r[5] & 0xFFFF;
    else
        r[1] = 0; // a full period; the interrupt re-arms for the rest
    r[0] = fen::Ld32(r, 0x0207AFEC);
    fen::St16(r, r[0], r[1]);
    fen::St16(r, r[0] + 2, kTimerStart);
    r[0] = kTimer1Irq;
    FEN_CALL(SysIrqEnableMask);
    FEN_CYCLES(4);
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}

// Sets up the empty alarm list once.
FEN_FUNC(SysAlarmSystemInit) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, 0x0207B02C);
    if (fen::Ld16(r, r[4] + kAlarmsInitialised) != 0) FEN_POP_RETURN(1u << 4);
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kAlarmsInitialised, 1);
    r[0] = 1;
    FEN_CALL(SysTimerControlSet);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kAlarmFirst, 0);
    fen::St32(r, r[4] + kAlarmLast, 0);
    r[0] = kTimer1Irq;
    FEN_CALL(SysIrqDisableMask);
    FEN_CYCLES(2);
    FEN_POP_RETURN(1u << 4);
}

// The alarm service's initialised flag.
FEN_FUNC(SysRegRead16C) {
    FEN_CYCLES(5);
    r[0] = fen::Ld16(r, fen::Ld32(r, 0x0207B03C));
    FEN_RETURN_LR();
}

// Makes an alarm record free.
FEN_FUNC(SysAlarmRecordInit) {
    FEN_CYCLES(5);
    r[1] = 0;
    fen::St32(r, r[0] + kAlarmHandler, r[1]);
    fen::St32(r, r[0] + kAlarmTag, r[1]);
    FEN_RETURN_LR();
}

// Links an alarm into the list by fire tick, behind alarms of the same tick.
FEN_FUNC(SysAlarmInsert) {
    FEN_CYCLES(8);
    fen::Push(r, 0x01F0 | 1u << 14); // r4-r8
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if ((fen::Ld32(r, r[4] + kAlarmPeriod) | fen::Ld32(r, r[4] + kAlarmPeriod + 4)) != 0) {
        FEN_CYCLES(4);
        FEN_CALL(SysTickGet);
        FEN_CYCLES(10);
        const u64 start = Ld64(r, r[4] + kAlarmStart);
        r[5] = static_cast<u32>(start);
        r[6] = static_cast<u32>(start >> 32);
        if (start < Pair(r[0], r[1])) {
            const u64 elapsed = Pair(r[0], r[1]) - start;
            r[7] = fen::Ld32(r, r[4] + kAlarmPeriod);
            r[8] = fen::Ld32(r, r[4] + kAlarmPeriod + 4);
            r[0] = static_cast<u32>(elapsed);
            r[1] = static_cast<u32>(elapsed >> 32);
            r[2] = r[7];
            r[3] = r[8];
            FEN_CALL(HookDivU64);
            FEN_CYCLES(14);
            const u64 fire = start + Pair(r[7], r[8]) * (Pair(r[0], r[1]) + 1); // low 64 bits
            r[5] = static_cast<u32>(fire);
            r[6] = static_cast<u32>(fire >> 32);
        }
    }
    FEN_CYCLES(8);
    St64(r, r[4] + kAlarmFire, Pair(r[5], r[6]));
    r[7] = fen::Ld32(r, 0x0207B178);
    r[8] = fen::Ld32(r, r[7] + kAlarmFirst);
    while (r[8] != 0) {
        FEN_CYCLES(10);
        if (static_cast<fen::s64>(Pair(r[5], r[6]) - Ld64(r, r[8] + kAlarmFire)) < 0) {
            FEN_CYCLES(10);
            r[0] = fen::Ld32(r, r[8] + kAlarmPrev);
            fen::St32(r, r[4] + kAlarmPrev, r[0]);
            fen::St32(r, r[8] + kAlarmPrev, r[4]);
            fen::St32(r, r[4] + kAlarmNext, r[8]);
            if (r[0] != 0) {
                fen::St32(r, r[0] + kAlarmNext, r[4]);
                FEN_POP_RETURN(0x01F0);
            }
            fen::St32(r, r[7] + kAlarmFirst, r[4]);
            r[0] = r[4];
            FEN_CALL_NTH(SysAlarmArmTimer, 1);
            FEN_POP_RETURN(0x01F0);
        }
        r[8] = fen::Ld32(r, r[8] + kAlarmNext);
    }
    FEN_CYCLES(10);
    fen::St32(r, r[4] + kAlarmNext, 0);
    r[0] = fen::Ld32(r, r[7] + kAlarmLast);
    fen::St32(r, r[4] + kAlarmPrev, r[0]);
    fen::St32(r, r[7] + kAlarmLast, r[4]);
    if (r[0] != 0) {
        fen::St32(r, r[0] + kAlarmNext, r[4]);
        FEN_POP_RETURN(0x01F0);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[7] + kAlarmFirst, r[4]);
    fen::St32(r, r[7] + kAlarmLast, r[4]);
    r[0] = r[4];
    FEN_CALL_NTH(SysAlarmArmTimer, 2);
    FEN_POP_RETURN(0x01F0);
}

// Arms a one-shot alarm `delay` ticks from now; arming a null or armed record halts.
FEN_FUNC(SysAlarmSet) {
    FEN_CYCLES(8);
    fen::Push(r, 0x03F0 | 1u << 14); // r4-r9
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (r[4] == 0 || fen::Ld32(r, r[4] + kAlarmHandler) != 0) {
        FEN_CYCLES(2);
        FEN_CALL(SysHaltForever);
    }
    FEN_CYCLES(2);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(10);
    r[8] = r[0];
    fen::St32(r, r[4] + kAlarmPeriod, 0);
    fen::St32(r, r[4] + kAlarmPeriod + 4, 0);
    fen::St32(r, r[4] + kAlarmHandler, r[7]);
    fen::St32(r, r[4] + kAlarmArgument, fen::InArg(r, f, 0));
    FEN_CALL(SysTickGet);
    FEN_CYCLES(6);
    const u64 fire = Pair(r[0], r[1]) + Pair(r[5], r[6]);
    r[0] = r[4];
    r[1] = static_cast<u32>(fire);
    r[2] = static_cast<u32>(fire >> 32);
    FEN_CALL(SysAlarmInsert);
    FEN_CYCLES(2);
    r[0] = r[8];
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(4);
    FEN_POP_RETURN(0x03F0);
}

// Takes an armed alarm off the list; a free one is left alone.
FEN_FUNC(SysAlarmCancel) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(6);
    r[5] = r[0];
    if (fen::Ld32(r, r[4] + kAlarmHandler) != 0) {
        FEN_CYCLES(14);
        r[6] = fen::Ld32(r, 0x0207B26C);
        r[1] = fen::Ld32(r, r[4] + kAlarmNext);
        r[2] = fen::Ld32(r, r[4] + kAlarmPrev);
        if (r[1] != 0)
            fen::St32(r, r[1] + kAlarmPrev, r[2]);
        else
            fen::St32(r, r[6] + kAlarmLast, r[2]);
        if (r[2] != 0) {
            fen::St32(r, r[2] + kAlarmNext, r[1]);
        } else {
            fen::St32(r, r[6] + kAlarmFirst, r[1]);
            if (r[1] != 0) {
                FEN_CYCLES(2);
                r[0] = r[1];
                FEN_CALL(SysAlarmArmTimer);
            }
        }
        FEN_CYCLES(6);
        fen::St32(r, r[4] + kAlarmHandler, 0);
        fen::St32(r, r[4] + kAlarmPeriod, 0);
        fen::St32(r, r[4] + kAlarmPeriod + 4, 0);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(2);
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}

// Timer 1's interrupt callback.
FEN_FUNC(SysAlarmTimerEntry) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 0 | 1u << 14);
    FEN_CALL(SysAlarmTimerIrq);
    FEN_CYCLES(4);
    FEN_POP_RETURN(1u << 0);
}

// Fires the first alarm when it is due, then re-arms the timer for the next.
FEN_FUNC(SysAlarmTimerIrq) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 14);
    fen::St16(r, fen::Ld32(r, 0x0207B364), 0);
    r[0] = kTimer1Irq;
    FEN_CALL(SysIrqDisableMask);
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, 0x0207B368);
    fen::St32(r, r[0] + kIrqCheckWord, fen::Ld32(r, r[0] + kIrqCheckWord) | kTimer1Irq);
    FEN_CALL(SysTickGet);
    FEN_CYCLES(6);
    r[7] = fen::Ld32(r, 0x0207B36C);
    r[4] = fen::Ld32(r, r[7] + kAlarmFirst);
    if (r[4] == 0) FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6 | 1u << 7);
    if (Pair(r[0], r[1]) < Ld64(r, r[4] + kAlarmFire)) {
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL_NTH(SysAlarmArmTimer, 1);
        FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6 | 1u << 7);
    }
    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, r[4] + kAlarmNext);
    fen::St32(r, r[7] + kAlarmFirst, r[0]);
    if (r[0] != 0)
        fen::St32(r, r[0] + kAlarmPrev, 0);
    else
        fen::St32(r, r[7] + kAlarmLast, 0);
    r[5] = fen::Ld32(r, r[4] + kAlarmHandler);
    if ((fen::Ld32(r, r[4] + kAlarmPeriod) | fen::Ld32(r, r[4] + kAlarmPeriod + 4)) == 0)
        fen::St32(r, r[4] + kAlarmHandler, 0); // free before the handler runs, so it may re-arm
    if (r[5] != 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kAlarmArgument);
        FEN_CALL_ADDRESS(r[5]);
    }
    FEN_CYCLES(6);
    if ((fen::Ld32(r, r[4] + kAlarmPeriod) | fen::Ld32(r, r[4] + kAlarmPeriod + 4)) != 0) {
        FEN_CYCLES(6);
        fen::St32(r, r[4] + kAlarmHandler, r[5]);
        r[0] = r[4];
        r[1] = 0;
        r[2] = 0;
        FEN_CALL(SysAlarmInsert);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[7] + kAlarmFirst);
    if (r[0] != 0) {
        FEN_CALL_NTH(SysAlarmArmTimer, 2);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6 | 1u << 7);
}
