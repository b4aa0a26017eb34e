// Alarms at a display line: a list ordered by (frame, line), the V-count match
// programmed for the first one, periodic re-arming every frame.
#include "game/declarations/main.h"
#include "game/main/system/interrupts/irq_check.h"
#include "runtime/kit.h"

namespace {
using fen::s32;
using fen::u32;
using irqcheck::kIrqCheckWord;

// SysVAlarmState
constexpr u32 kInitialised = 0, kLastLine = 4, kFrame = 8, kFirst = 12, kLast = 16;
// SysVAlarm
constexpr u32 kHandler = 0, kArgument = 4, kTag = 8, kAlarmFrame = 12, kLine = 16, kDelay = 18, kPrev = 20,
              kNext = 24, kPeriodic = 28, kSpare = 32, kCancelled = 36;
constexpr u32 kVCountIrq = 0x4;
constexpr u32 kDispStatMatchIrq = 0x20;
constexpr u32 kLinesPerFrame = 263;
} // namespace

// Sets up the empty V-count alarm list once.
FEN_FUNC(SysVAlarmInit) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, 0x0207B3B4);
    if (fen::Ld16(r, r[4] + kInitialised) != 0) FEN_POP_RETURN(1u << 4);
    FEN_CYCLES(6);
    fen::St16(r, r[4] + kInitialised, 1);
    fen::St32(r, r[4] + kFirst, 0);
    fen::St32(r, r[4] + kLast, 0);
    r[0] = kVCountIrq;
    FEN_CALL(SysIrqDisableMask);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kFrame, 0);
    fen::St32(r, r[4] + kLastLine, 0);
    FEN_POP_RETURN(1u << 4);
}

// Links an alarm in by (frame, line), behind alarms of the same frame and line.
FEN_FUNC(SysVAlarmInsert) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[4] = r[0];
    r[5] = fen::Ld32(r, fen::Ld32(r, 0x0207B430) + kFirst);
    r[2] = fen::Ld32(r, r[4] + kAlarmFrame);
    r[3] = fen::LdS16(r, r[4] + kLine);
    while (r[5] != 0) {
        FEN_CYCLES(8);
        r[1] = fen::Ld32(r, r[5] + kAlarmFrame);
        const bool earlier =
            r[1] < r[2] || (r[1] == r[2] && static_cast<s32>(fen::LdS16(r, r[5] + kLine)) <= static_cast<s32>(r[3]));
        if (!earlier) {
            FEN_CYCLES(10);
            r[0] = fen::Ld32(r, r[5] + kPrev);
            fen::St32(r, r[4] + kPrev, r[0]);
            fen::St32(r, r[4] + kNext, r[5]);
            fen::St32(r, r[5] + kPrev, r[4]);
            if (r[0] != 0) {
                fen::St32(r, r[0] + kNext, r[4]);
                FEN_POP_RETURN(1u << 4 | 1u << 5);
            }
            fen::St32(r, fen::Ld32(r, 0x0207B430) + kFirst, r[4]);
            r[0] = r[4];
            FEN_CALL(SysVAlarmArmLine);
            FEN_POP_RETURN(1u << 4 | 1u << 5);
        }
        r[5] = fen::Ld32(r, r[5] + kNext);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    FEN_CALL(SysVAlarmAppend);
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Puts an alarm at the end of the list.
FEN_FUNC(SysVAlarmAppend) {
    FEN_CYCLES(10);
    r[2] = fen::Ld32(r, 0x0207B468);
    r[1] = fen::Ld32(r, r[2] + kLast);
    fen::St32(r, r[0] + kPrev, r[1]);
    fen::St32(r, r[0] + kNext, 0);
    fen::St32(r, r[2] + kLast, r[0]);
    if (r[1] != 0) {
        fen::St32(r, r[1] + kNext, r[0]);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(2);
    fen::St32(r, r[2] + kFirst, r[0]);
    FEN_TAIL(SysVAlarmArmLine);
}

// Takes an alarm out of the list; the match line stays as it is.
FEN_FUNC(SysVAlarmUnlink) {
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(12);
    r[3] = fen::Ld32(r, 0x0207B4A0);
    r[1] = fen::Ld32(r, r[0] + kNext);
    r[2] = fen::Ld32(r, r[0] + kPrev);
    if (r[1] != 0)
        fen::St32(r, r[1] + kPrev, r[2]);
    else
        fen::St32(r, r[3] + kLast, r[2]);
    if (r[2] != 0)
        fen::St32(r, r[2] + kNext, r[1]);
    else
        fen::St32(r, r[3] + kFirst, r[1]);
    FEN_RETURN_LR();
}

// Makes a V-count alarm record free.
FEN_FUNC(SysVAlarmRecordInit) {
    FEN_CYCLES(6);
    r[1] = 0;
    fen::St32(r, r[0] + kHandler, r[1]);
    fen::St32(r, r[0] + kTag, r[1]);
    fen::St32(r, r[0] + kSpare, r[1]);
    FEN_RETURN_LR();
}

// Arms a periodic alarm at a display line; arming a null or armed record halts.
FEN_FUNC(SysVAlarmSet) {
    FEN_CYCLES(8);
    fen::Push(r, 0x07F0 | 1u << 14); // r4-r10
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[8] = r[0];
    if (r[4] == 0 || fen::Ld32(r, r[4] + kHandler) != 0) {
        FEN_CYCLES(2);
        FEN_CALL(SysHaltForever);
    }
    FEN_CYCLES(4);
    r[9] = fen::Ld16(r, fen::Ld32(r, 0x0207B540));
    r[0] = r[9];
    FEN_CALL(SysVFrameAt);
    FEN_CYCLES(16);
    fen::St32(r, r[4] + kPeriodic, 1);
    fen::St16(r, r[4] + kLine, r[5]);
    if (static_cast<s32>(r[5]) <= static_cast<s32>(r[9])) r[0] += 1; // the line has passed this frame
    fen::St32(r, r[4] + kAlarmFrame, r[0]);
    fen::St16(r, r[4] + kDelay, r[6]);
    fen::St32(r, r[4] + kHandler, r[7]);
    fen::St32(r, r[4] + kArgument, fen::InArg(r, f, 0));
    fen::St32(r, r[4] + kCancelled, 0);
    r[0] = r[4];
    FEN_CALL(SysVAlarmInsert);
    FEN_CYCLES(2);
    r[0] = r[8];
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(2);
    FEN_POP_RETURN(0x07F0);
}

// Programs the V-count match for the alarm's line and enables its interrupt.
FEN_FUNC(SysVAlarmArmLine) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[0];
    r[0] = kVCountIrq;
    r[1] = fen::Ld32(r, 0x0207B57C);
    FEN_CALL(SysIrqHandlerSet);
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[4] + kLine);
    FEN_CALL(SysDispSetVCountMatch);
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, 0x0207B580);
    fen::St16(r, r[1], fen::Ld16(r, r[1]) | kDispStatMatchIrq);
    r[0] = kVCountIrq;
    FEN_CALL(SysIrqEnableMask);
    FEN_POP_RETURN(1u << 4);
}

// Stops an alarm; a free record only gets its cancelled flag.
FEN_FUNC(SysVAlarmCancel) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(6);
    r[5] = r[0];
    fen::St32(r, r[4] + kCancelled, 1);
    if (fen::Ld32(r, r[4] + kHandler) != 0) {
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(SysVAlarmUnlink);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kHandler, 0);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// The V-count match interrupt: fires every due alarm and arms the next one.
FEN_FUNC(SysVAlarmIrq) {
    FEN_CYCLES(8);
    fen::Push(r, 0x07F0 | 1u << 14); // r4-r10
    r[0] = kVCountIrq;
    FEN_CALL_NTH(SysIrqDisableMask, 1);
    FEN_CYCLES(14);
    r[10] = fen::Ld32(r, 0x0207B734);
    fen::St16(r, r[10], fen::Ld16(r, r[10]) & ~kDispStatMatchIrq);
    r[0] = fen::Ld32(r, 0x0207B738);
    fen::St32(r, r[0] + kIrqCheckWord, fen::Ld32(r, r[0] + kIrqCheckWord) | kVCountIrq);
    r[1] = fen::Ld16(r, r[10]);
    r[0] = ((r[1] >> 8) | (r[1] & 0x80) << 1) - 1; // the matched line, bit 7 being line bit 8
    FEN_CALL_NTH(SysVFrameAt, 1);
    FEN_CYCLES(6);
    r[6] = fen::Ld32(r, 0x0207B73C);
    r[9] = fen::Ld32(r, 0x0207B740);
    r[4] = fen::Ld32(r, r[6] + kFirst);
    while (r[4] != 0) {
        FEN_CYCLES(6);
        r[7] = fen::Ld16(r, r[9]);
        r[0] = r[7];
        FEN_CALL_NTH(SysVFrameAt, 2);
        FEN_CYCLES(4);
        r[8] = r[0];
        r[1] = r[0];
        r[2] = r[7];
        r[0] = r[4];
        FEN_CALL(SysVAlarmCheck);
        FEN_CYCLES(4);
        if (r[0] == 0) {
            r[0] = r[4];
            FEN_CALL(SysVAlarmArmLine);
            FEN_CYCLES(10);
            // The match point may have passed while the line was programmed.
            if (fen::Ld16(r, r[9]) != (fen::LdS16(r, r[4] + kLine) & 0xFFFF) ||
                fen::Ld32(r, r[4] + kAlarmFrame) != r[8])
                FEN_POP_RETURN(0x07F0);
            r[0] = kVCountIrq;
            FEN_CALL_NTH(SysIrqDisableMask, 2);
            FEN_CYCLES(6);
            fen::St16(r, r[10], fen::Ld16(r, r[10]) & ~kDispStatMatchIrq);
            r[0] = kVCountIrq;
            FEN_CALL(SysIrqAcknowledge);
            r[0] = 1;
        }
        if (r[0] == 1) {
            FEN_CYCLES(8);
            r[5] = fen::Ld32(r, r[4] + kHandler);
            r[0] = r[4];
            FEN_CALL_NTH(SysVAlarmUnlink, 1);
            FEN_CYCLES(4);
            fen::St32(r, r[4] + kHandler, 0);
            if (r[5] != 0) {
                r[0] = fen::Ld32(r, r[4] + kArgument);
                FEN_CALL_ADDRESS(r[5]);
            }
            FEN_CYCLES(8);
            if (fen::Ld32(r, r[4] + kPeriodic) != 0 && fen::Ld32(r, r[4] + kCancelled) == 0) {
                fen::St32(r, r[4] + kHandler, r[5]);
                fen::St32(r, r[4] + kAlarmFrame, fen::Ld32(r, r[6] + kFrame) + 1);
                r[0] = r[4];
                FEN_CALL_NTH(SysVAlarmInsert, 1);
            }
        } else {
            // Missed by more than its delay: skip this frame.
            FEN_CYCLES(6);
            r[0] = r[4];
            FEN_CALL_NTH(SysVAlarmUnlink, 2);
            FEN_CYCLES(6);
            fen::St32(r, r[4] + kAlarmFrame, fen::Ld32(r, r[6] + kFrame) + 1);
            r[0] = r[4];
            FEN_CALL_NTH(SysVAlarmInsert, 2);
        }
        FEN_CYCLES(4);
        r[4] = fen::Ld32(r, r[6] + kFirst);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(0x07F0);
}

// Whether an alarm is due at (frame, line): 0 not yet, 1 due, 2 missed.
FEN_FUNC(SysVAlarmCheck) {
    FEN_CYCLES(6);
    r[3] = r[1] - fen::Ld32(r, r[0] + kAlarmFrame);
    if (r[3] & 0x80000000) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(6);
    r[2] = r[2] - fen::LdS16(r, r[0] + kLine);
    if (r[3] == 0 && static_cast<s32>(r[2]) < 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(6);
    if (static_cast<s32>(r[2]) < 0) r[2] += kLinesPerFrame;
    r[0] = static_cast<s32>(r[2]) <= static_cast<s32>(fen::LdS16(r, r[0] + kDelay)) ? 1 : 2;
    FEN_RETURN_LR();
}

// Counts a new frame whenever the line given is lower than the last one.
FEN_FUNC(SysVFrameAt) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(12);
    r[2] = fen::Ld32(r, 0x0207B7CC);
    if (static_cast<s32>(r[4]) < static_cast<s32>(fen::Ld32(r, r[2] + kLastLine)))
        fen::St32(r, r[2] + kFrame, fen::Ld32(r, r[2] + kFrame) + 1);
    fen::St32(r, r[2] + kLastLine, r[4]);
    r[4] = fen::Ld32(r, r[2] + kFrame);
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(3);
    r[0] = r[4];
    FEN_POP_RETURN(1u << 4);
}
