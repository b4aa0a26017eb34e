// Real-time-clock client: read requests to the ARM7 over FIFO tag 5, the reply
// callback that unpacks the ARM7's BCD words, and date and time arithmetic.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::s32;
using fen::u32;

constexpr u32 kClockTag = 5;

// RtcState offsets.
constexpr u32 kGuard = 0, kBusy = 12, kCallback = 16, kOut = 20, kOut2 = 24, kArgument = 28, kKind = 32, kStep = 36,
              kIrqCallback = 40, kSyncResult = 44;
constexpr u32 kKindDate = 0, kKindTime = 1, kKindDateTime = 2;

// Result codes.
constexpr u32 kInFlight = 1, kNotSent = 3, kNotHandled = 4, kStatus2 = 5, kFailed = 6;
constexpr u32 kClockInterrupt = 0x30;

// Commands.
constexpr u32 kReadDateTime = 0x10, kReadDate = 0x11, kReadTime = 0x12, kWriteStatus = 0x27;

// Literal-pool words: the last words of each routine.
constexpr u32 kInitState = 0x020826D0, kInitReply = 0x020826D4;
constexpr u32 kDateAsyncState = 0x02082744, kTimeAsyncState = 0x020827F0, kDateTimeAsyncState = 0x020828A4;
constexpr u32 kDateState = 0x02082778, kDateSyncDone = 0x0208277C;
constexpr u32 kTimeState = 0x02082824, kTimeSyncDone = 0x02082828;
constexpr u32 kDateTimeState = 0x020828D8, kDateTimeSyncDone = 0x020828DC;
constexpr u32 kReplyState = 0x02082E20, kReplyDateWord = 0x02082E24, kReplyTimeWord = 0x02082E28,
              kReplyStatus = 0x02082E2C;
constexpr u32 kSyncDoneState = 0x02082EAC, kWaitState = 0x02082EC4;
constexpr u32 kSendDateTimeTarget = 0x02082ED4, kSendDateTarget = 0x02082EE4, kSendTimeTarget = 0x02082EF4,
              kSendStatusTarget = 0x02082F04;
constexpr u32 kDaysTable = 0x02082FBC, kDaysPerYear = 0x02082FC0;
constexpr u32 kSecondsPerDay = 0x0208303C;
constexpr u32 kWeekdayDiv100 = 0x020830D0, kWeekdayDiv10 = 0x020830D4, kWeekdayDiv7 = 0x020830D8;

// Signed division by a constant as multiply-high: q = (hi >> shift) minus the sign.
inline u32 DivByMagic(u32 n, u32 magic, u32 shift, bool addN) {
    u32 hi = fen::SMulHi(n, magic);
    if (addN) hi += n;
    return fen::Asr(hi, shift) - fen::Asr(n, 31);
}
} // namespace

// One-time set-up of the clock client and its FIFO channel.
FEN_FUNC(SysRtcInit) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(kInitState);
    if (fen::Ld16(r[4] + kGuard) != 0) {
        FEN_CYCLES(4);
        FEN_POP_RETURN(1u << 4);
    }
    FEN_CYCLES(8);
    fen::St16(r[4] + kGuard, 1);
    r[0] = 0;
    fen::St32(r[4] + kBusy, r[0]);
    fen::St32(r[4] + kCallback, r[0]);
    fen::St32(r[4] + kIrqCallback, r[0]);
    fen::St32(r[4] + kOut, r[0]);
    fen::St32(r[4] + kOut2, r[0]);
    FEN_CALL(SysFifoInitForward);
    do {
        FEN_CYCLES(3);
        r[0] = kClockTag, r[1] = 1;
        FEN_CALL(SysFifoIsRemoteTagReady);
    } while (r[0] == 0);
    FEN_CYCLES(3);
    r[0] = kClockTag;
    r[1] = fen::Ld32(kInitReply);
    FEN_CALL(SysFifoSetCallback);
    FEN_POP_RETURN(1u << 4);
}

// Starts reading the date: (date out, callback, argument) -> 0, 1 busy, 3 not sent.
FEN_FUNC(SysRtcGetDateAsync) {
    constexpr u32 kSaved = 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 14;
    FEN_CYCLES(6);
    fen::Push(r, kSaved);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SysIrqDisable);
    r[7] = fen::Ld32(kDateAsyncState);
    if (fen::Ld32(r[7] + kBusy) != 0) {
        FEN_CALL_NTH(SysIrqRestore, 1);
        r[0] = kInFlight;
        FEN_POP_RETURN(kSaved & ~(1u << 14));
    }
    fen::St32(r[7] + kBusy, 1);
    FEN_CALL_NTH(SysIrqRestore, 2);
    FEN_CYCLES(8);
    fen::St32(r[7] + kKind, kKindDate);
    fen::St32(r[7] + kStep, 0);
    fen::St32(r[7] + kOut, r[4]);
    fen::St32(r[7] + kCallback, r[5]);
    fen::St32(r[7] + kArgument, r[6]);
    FEN_CALL(SysRtcSendReadDate);
    r[0] = r[0] != 0 ? 0 : kNotSent;
    FEN_POP_RETURN(kSaved & ~(1u << 14));
}

// Reads the date and waits for it; returns the request's result.
FEN_FUNC(SysRtcGetDate) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[1] = fen::Ld32(kDateSyncDone);
    r[2] = 0;
    FEN_CALL(SysRtcGetDateAsync);
    r[4] = fen::Ld32(kDateState);
    fen::St32(r[4] + kSyncResult, r[0]);
    if (r[0] == 0) FEN_CALL(SysRtcWaitIdle);
    r[0] = fen::Ld32(r[4] + kSyncResult);
    FEN_POP_RETURN(1u << 4);
}

// Starts reading the time: (time out, callback, argument).
FEN_FUNC(SysRtcGetTimeAsync) {
    constexpr u32 kSaved = 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 14;
    FEN_CYCLES(6);
    fen::Push(r, kSaved);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SysIrqDisable);
    r[7] = fen::Ld32(kTimeAsyncState);
    if (fen::Ld32(r[7] + kBusy) != 0) {
        FEN_CALL_NTH(SysIrqRestore, 1);
        r[0] = kInFlight;
        FEN_POP_RETURN(kSaved & ~(1u << 14));
    }
    fen::St32(r[7] + kBusy, 1);
    FEN_CALL_NTH(SysIrqRestore, 2);
    FEN_CYCLES(8);
    fen::St32(r[7] + kKind, kKindTime);
    fen::St32(r[7] + kStep, 0);
    fen::St32(r[7] + kOut, r[4]);
    fen::St32(r[7] + kCallback, r[5]);
    fen::St32(r[7] + kArgument, r[6]);
    FEN_CALL(SysRtcSendReadTime);
    r[0] = r[0] != 0 ? 0 : kNotSent;
    FEN_POP_RETURN(kSaved & ~(1u << 14));
}

// Reads the time and waits for it.
FEN_FUNC(SysRtcGetTime) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[1] = fen::Ld32(kTimeSyncDone);
    r[2] = 0;
    FEN_CALL(SysRtcGetTimeAsync);
    r[4] = fen::Ld32(kTimeState);
    fen::St32(r[4] + kSyncResult, r[0]);
    if (r[0] == 0) FEN_CALL(SysRtcWaitIdle);
    r[0] = fen::Ld32(r[4] + kSyncResult);
    FEN_POP_RETURN(1u << 4);
}

// Starts reading date and time: (date out, time out, callback, argument).
FEN_FUNC(SysRtcGetDateTimeAsync) {
    constexpr u32 kSaved = 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 8 | 1u << 14;
    FEN_CYCLES(7);
    fen::Push(r, kSaved);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    FEN_CALL(SysIrqDisable);
    r[8] = fen::Ld32(kDateTimeAsyncState);
    if (fen::Ld32(r[8] + kBusy) != 0) {
        FEN_CALL_NTH(SysIrqRestore, 1);
        r[0] = kInFlight;
        FEN_POP_RETURN(kSaved & ~(1u << 14));
    }
    fen::St32(r[8] + kBusy, 1);
    FEN_CALL_NTH(SysIrqRestore, 2);
    FEN_CYCLES(9);
    fen::St32(r[8] + kKind, kKindDateTime);
    fen::St32(r[8] + kStep, 0);
    fen::St32(r[8] + kOut, r[4]);
    fen::St32(r[8] + kOut2, r[5]);
    fen::St32(r[8] + kCallback, r[6]);
    fen::St32(r[8] + kArgument, r[7]);
    FEN_CALL(SysRtcSendReadDateTime);
    r[0] = r[0] != 0 ? 0 : kNotSent;
    FEN_POP_RETURN(kSaved & ~(1u << 14));
}

// Reads date and time and waits for them.
FEN_FUNC(SysRtcGetDateTime) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[2] = fen::Ld32(kDateTimeSyncDone);
    r[3] = 0;
    FEN_CALL(SysRtcGetDateTimeAsync);
    r[4] = fen::Ld32(kDateTimeState);
    fen::St32(r[4] + kSyncResult, r[0]);
    if (r[0] == 0) FEN_CALL(SysRtcWaitIdle);
    r[0] = fen::Ld32(r[4] + kSyncResult);
    FEN_POP_RETURN(1u << 4);
}

// FIFO tag-5 callback: finishes the request in flight from the ARM7's answer.
FEN_FUNC(SysRtcReplyCallback) {
    constexpr u32 kSaved = 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 14;
    FEN_CYCLES(6);
    fen::Push(r, kSaved);
    r[4] = fen::Ld32(kReplyState);
    if (r[2] != 0) {
        FEN_CYCLES(6);
        fen::St32(r[4] + kStep, 0);
        fen::St32(r[4] + kBusy, 0);
        r[3] = fen::Ld32(r[4] + kCallback);
        if (r[3] != 0) {
            fen::St32(r[4] + kCallback, 0);
            r[0] = kFailed, r[1] = fen::Ld32(r[4] + kArgument);
            FEN_CALL_ADDRESS_NTH(r[3], 1);
        }
        FEN_POP_RETURN(kSaved & ~(1u << 14));
    }
    FEN_CYCLES(4);
    if (((r[1] >> 8) & 0x7F) == kClockInterrupt) {
        r[3] = fen::Ld32(r[4] + kIrqCallback);
        if (r[3] != 0) FEN_CALL_ADDRESS_NTH(r[3], 2);
        FEN_POP_RETURN(kSaved & ~(1u << 14));
    }
    r[5] = 0; // result
    r[0] = r[1] & 0xFF;
    if (r[0] != 0) {
        FEN_CYCLES(6);
        fen::St32(r[4] + kStep, 0);
        r[5] = r[0] == 1 ? kNotHandled : r[0] == 2 ? kStatus2 : r[0] == 3 ? kInFlight : kFailed;
    } else {
        r[6] = fen::Ld32(r[4] + kKind);
        if (r[6] == kKindDate || r[6] == kKindDateTime) {
            FEN_CYCLES(12);
            r[7] = fen::Ld32(r[4] + kOut);
            r[0] = fen::Ld32(fen::Ld32(kReplyDateWord)) & 0xFF;
            FEN_CALL_NTH(SysRtcBcdToBinary, 1);
            fen::St32(r[7] + 0, r[0]);
            r[0] = (fen::Ld32(fen::Ld32(kReplyDateWord)) >> 8) & 0x1F;
            FEN_CALL_NTH(SysRtcBcdToBinary, 2);
            fen::St32(r[7] + 4, r[0]);
            r[0] = (fen::Ld32(fen::Ld32(kReplyDateWord)) >> 16) & 0x3F;
            FEN_CALL_NTH(SysRtcBcdToBinary, 3);
            fen::St32(r[7] + 8, r[0]);
            r[0] = r[7];
            FEN_CALL(SysRtcWeekday);
            fen::St32(r[7] + 12, r[0]);
        }
        if (r[6] == kKindTime || r[6] == kKindDateTime) {
            FEN_CYCLES(12);
            r[7] = fen::Ld32(r[4] + (r[6] == kKindDateTime ? kOut2 : kOut));
            r[0] = fen::Ld32(fen::Ld32(kReplyTimeWord)) & 0x3F;
            FEN_CALL_NTH(SysRtcBcdToBinary, 4);
            fen::St32(r[7] + 0, r[0]);
            r[0] = (fen::Ld32(fen::Ld32(kReplyTimeWord)) >> 8) & 0x7F;
            FEN_CALL_NTH(SysRtcBcdToBinary, 5);
            fen::St32(r[7] + 4, r[0]);
            r[0] = (fen::Ld32(fen::Ld32(kReplyTimeWord)) >> 16) & 0x7F;
            FEN_CALL_NTH(SysRtcBcdToBinary, 6);
            fen::St32(r[7] + 8, r[0]);
        }
        switch (r[6]) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 11: case 12: case 13: case 14: case 15:
            break;
        case 6:
            FEN_CYCLES(6);
            fen::St32(fen::Ld32(r[4] + kOut), (fen::Ld16(fen::Ld32(kReplyStatus)) & 0xF) == 4 ? 1 : 0);
            break;
        case 7:
            FEN_CYCLES(6);
            fen::St32(fen::Ld32(r[4] + kOut), (fen::Ld16(fen::Ld32(kReplyStatus)) >> 6) & 1);
            break;
        case 8: {
            FEN_CYCLES(16);
            r[7] = fen::Ld32(r[4] + kOut);
            r[6] = fen::Ld32(fen::Ld32(kReplyTimeWord));
            fen::St32(r[7] + 0, r[6] & 7);
            r[0] = (r[6] >> 8) & 0x3F;
            FEN_CALL_NTH(SysRtcBcdToBinary, 7);
            fen::St32(r[7] + 4, r[0]);
            r[0] = (r[6] >> 16) & 0x7F;
            FEN_CALL_NTH(SysRtcBcdToBinary, 8);
            fen::St32(r[7] + 8, r[0]);
            fen::St32(r[7] + 12, ((r[6] >> 7) & 1) + 2 * ((r[6] >> 15) & 1) + 4 * ((r[6] >> 23) & 1));
            break;
        }
        case 9:
        case 10:
            FEN_CYCLES(10);
            if (fen::Ld32(r[4] + kStep) != 0) {
                fen::St32(r[4] + kStep, 0);
                break;
            }
            r[7] = fen::Ld32(kReplyStatus);
            r[0] = fen::Ld16(r[7]);
            r[1] = fen::Ld32(fen::Ld32(r[4] + kOut)); // on (1) or off
            if (r[6] == 9) r[2] = r[1] == 1 ? (r[0] & ~0xFu) | 4 : r[0] & ~0xFu;
            else r[2] = r[1] == 1 ? r[0] | 0x40 : r[0] & ~0x40u;
            if (r[2] != r[0]) {
                fen::St32(r[4] + kStep, 1);
                fen::St16(r[7], r[2]);
                FEN_CALL(SysRtcSendWriteStatus);
                if (r[0] == 0) {
                    fen::St32(r[4] + kStep, 0);
                    r[5] = kNotSent;
                }
            }
            break;
        default:
            FEN_CYCLES(4);
            fen::St32(r[4] + kStep, 0);
            r[5] = kNotHandled;
            break;
        }
    }
    FEN_CYCLES(5);
    if (fen::Ld32(r[4] + kStep) != 0) FEN_POP_RETURN(kSaved & ~(1u << 14));
    fen::St32(r[4] + kBusy, 0);
    r[3] = fen::Ld32(r[4] + kCallback);
    if (r[3] != 0) {
        fen::St32(r[4] + kCallback, 0);
        r[0] = r[5], r[1] = fen::Ld32(r[4] + kArgument);
        FEN_CALL_ADDRESS_NTH(r[3], 3);
    }
    FEN_POP_RETURN(kSaved & ~(1u << 14));
}

// Packed BCD to binary; 0 when a nibble is not a decimal digit.
FEN_FUNC(SysRtcBcdToBinary) {
    FEN_CYCLES(4);
    r[1] = 0;  // value
    r[2] = 1;  // power of ten
    for (r[3] = 0; r[3] < 32; r[3] += 4) {
        FEN_CYCLES(6);
        r[12] = fen::Lsr(r[0], r[3]) & 0xF;
        if (r[12] > 9) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
        r[1] += r[12] * r[2];
        r[2] *= 10;
    }
    r[0] = r[1];
    FEN_RETURN_LR();
}

// Callback of the synchronous reads: keeps the result.
FEN_FUNC(SysRtcSyncDone) {
    FEN_CYCLES(4);
    fen::St32(fen::Ld32(kSyncDoneState) + kSyncResult, r[0]);
    FEN_RETURN_LR();
}

// Spins until no request is in flight.
FEN_FUNC(SysRtcWaitIdle) {
    FEN_CYCLES(2);
    r[1] = fen::Ld32(kWaitState);
    do {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r[1] + kBusy);
    } while (r[0] == 1);
    FEN_RETURN_LR();
}

// Sends "read date and time".
FEN_FUNC(SysRtcSendReadDateTime) {
    FEN_CYCLES(4);
    r[0] = kReadDateTime;
    FEN_JUMP(fen::Ld32(kSendDateTimeTarget));
}

// Sends "read date".
FEN_FUNC(SysRtcSendReadDate) {
    FEN_CYCLES(4);
    r[0] = kReadDate;
    FEN_JUMP(fen::Ld32(kSendDateTarget));
}

// Sends "read time".
FEN_FUNC(SysRtcSendReadTime) {
    FEN_CYCLES(4);
    r[0] = kReadTime;
    FEN_JUMP(fen::Ld32(kSendTimeTarget));
}

// Sends "write the status halfword".
FEN_FUNC(SysRtcSendWriteStatus) {
    FEN_CYCLES(4);
    r[0] = kWriteStatus;
    FEN_JUMP(fen::Ld32(kSendStatusTarget));
}

// Sends one command on tag 5: 1 when the FIFO took it.
FEN_FUNC(SysRtcSendCommand) {
    FEN_CYCLES(5);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[1] = fen::Lsl(r[0] & 0x7F, 8);
    r[0] = kClockTag;
    r[2] = 0;
    FEN_CALL(SysFifoSend);
    FEN_CYCLES(4);
    r[0] = static_cast<s32>(r[0]) >= 0 ? 1 : 0;
    FEN_POP_RETURN(1u << 3);
}

// Days since 2000-01-01, or -1 for a date out of range.
FEN_FUNC(SysRtcDateToDays) {
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r[0] + 0);  // year
    r[2] = fen::Ld32(r[0] + 4);  // month
    r[3] = fen::Ld32(r[0] + 8);  // day
    r[12] = fen::Ld32(r[0] + 12); // weekday
    if (r[1] > 99 || r[2] - 1 > 11 || r[3] - 1 > 30 || static_cast<s32>(r[12]) >= 7 || r[2] - 1 > 11) {
        r[0] = 0xFFFFFFFF;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(12);
    r[0] = r[3] - 1 + fen::Ld32(fen::Ld32(kDaysTable) + fen::Lsl(r[2], 2));
    if (r[2] >= 3 && (r[1] & 3) == 0) r[0] += 1;
    r[0] = RecompMlaAdd(r[1] * fen::Ld32(kDaysPerYear), r[0]);
    r[0] += fen::Lsr(r[1] + 3, 2);
    FEN_RETURN_LR();
}

// Seconds since midnight.
FEN_FUNC(SysRtcTimeToSeconds) {
    FEN_CYCLES(8);
    r[1] = RecompMlaAdd(fen::Ld32(r[0] + 0) * 60, fen::Ld32(r[0] + 4));
    r[0] = RecompMlaAdd(r[1] * 60, fen::Ld32(r[0] + 8));
    FEN_RETURN_LR();
}

// Signed 64-bit seconds since 2000-01-01 00:00:00, or -1.
FEN_FUNC(SysRtcToSeconds) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[1];
    FEN_CALL(SysRtcDateToDays);
    if (r[0] == 0xFFFFFFFF) {
        r[1] = 0xFFFFFFFF;
        FEN_POP_RETURN(1u << 4);
    }
    r[fen::SP] -= 8;
    fen::St32(r[fen::SP], r[0]);
    r[0] = r[4];
    FEN_CALL(SysRtcTimeToSeconds);
    FEN_CYCLES(8);
    r[2] = fen::Ld32(r[fen::SP]);
    r[fen::SP] += 8;
    if (r[0] == 0xFFFFFFFF) {
        r[1] = 0xFFFFFFFF;
        FEN_POP_RETURN(1u << 4);
    }
    fen::SMull(r[3], r[12], r[2], fen::Ld32(kSecondsPerDay));
    const u32 low = r[3] + r[0];
    r[1] = r[12] + fen::Asr(r[0], 31) + (low < r[3] ? 1 : 0);
    r[0] = low;
    FEN_POP_RETURN(1u << 4);
}

// Weekday (0 Sunday) of a date, by Gauss's rule with March as the first month.
FEN_FUNC(SysRtcWeekday) {
    FEN_CYCLES(30);
    r[1] = fen::Ld32(r[0] + 4); // month
    r[2] = fen::Ld32(r[0] + 0) + 2000;
    if (r[1] == 1 || r[1] == 2) r[2] -= 1, r[1] += 10;
    else r[1] -= 2;
    r[3] = DivByMagic(r[2], fen::Ld32(kWeekdayDiv100), 5, false); // century
    r[2] -= r[3] * 100;                                            // year of the century
    r[12] = fen::Ld32(r[0] + 8);                                   // day
    r[12] += DivByMagic(r[1] * 26 - 2, fen::Ld32(kWeekdayDiv10), 2, false);
    r[12] += r[2] + fen::Asr(r[2], 2) + fen::Asr(r[3], 2) + r[3] * 5;
    r[0] = r[12] - DivByMagic(r[12], fen::Ld32(kWeekdayDiv7), 2, true) * 7;
    FEN_RETURN_LR();
}
