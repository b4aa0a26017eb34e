// Real-time-clock client: the command senders on FIFO tag 5 and the date and
// time arithmetic. The requests, the reply callback that unpacks the ARM7's
// BCD words and the day count stay with the interpreter: the pool words of the
// client's state, the ARM7's shared words and the month table are not known.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::s32;
using fen::u32;

constexpr u32 kClockTag = 5;

// Commands.
constexpr u32 kReadDateTime = 0x10, kReadDate = 0x11, kReadTime = 0x12, kWriteStatus = 0x27;

// The pool constants of the arithmetic: the seconds of a day and the
// multiply-high reciprocals of 100, 10 and 7.
constexpr u32 kSecondsPerDay = 86400;
constexpr u32 kDiv100 = 0x51EB851F, kDiv10 = 0x66666667, kDiv7 = 0x92492493;

// Signed division by a constant as multiply-high: q = (hi >> shift) minus the sign.
inline u32 DivByMagic(u32 n, u32 magic, u32 shift, bool addN) {
    u32 hi = fen::SMulHi(n, magic);
    if (addN) hi += n;
    return fen::Asr(hi, shift) - fen::Asr(n, 31);
}
} // namespace

// Packed BCD to binary; 0 when a nibble is not a decimal digit.
FEN_FUNC(SysRtcBcdToBinary) {
    FEN_CYCLES(4);
    r[1] = 0; // value
    r[2] = 1; // power of ten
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

// Sends "read date and time".
FEN_FUNC(SysRtcSendReadDateTime) {
    FEN_CYCLES(4);
    r[0] = kReadDateTime;
    FEN_TAIL(SysRtcSendCommand);
}

// Sends "read date".
FEN_FUNC(SysRtcSendReadDate) {
    FEN_CYCLES(4);
    r[0] = kReadDate;
    FEN_TAIL(SysRtcSendCommand);
}

// Sends "read time".
FEN_FUNC(SysRtcSendReadTime) {
    FEN_CYCLES(4);
    r[0] = kReadTime;
    FEN_TAIL(SysRtcSendCommand);
}

// Sends "write the status halfword".
FEN_FUNC(SysRtcSendWriteStatus) {
    FEN_CYCLES(4);
    r[0] = kWriteStatus;
    FEN_TAIL(SysRtcSendCommand);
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

// Seconds since midnight.
FEN_FUNC(SysRtcTimeToSeconds) {
    FEN_CYCLES(8);
    r[1] = RecompMlaAdd(fen::Ld32(r, r[0] + 0) * 60, fen::Ld32(r, r[0] + 4));
    r[0] = RecompMlaAdd(r[1] * 60, fen::Ld32(r, r[0] + 8));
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
    fen::St32(r, r[fen::SP], r[0]);
    r[0] = r[4];
    FEN_CALL(SysRtcTimeToSeconds);
    FEN_CYCLES(8);
    r[2] = fen::Ld32(r, r[fen::SP]);
    r[fen::SP] += 8;
    if (r[0] == 0xFFFFFFFF) {
        r[1] = 0xFFFFFFFF;
        FEN_POP_RETURN(1u << 4);
    }
    fen::SMull(r[3], r[12], r[2], kSecondsPerDay);
    const u32 low = r[3] + r[0];
    r[1] = r[12] + fen::Asr(r[0], 31) + (low < r[3] ? 1 : 0);
    r[0] = low;
    FEN_POP_RETURN(1u << 4);
}

// Weekday (0 Sunday) of a date, by Gauss's rule with March as the first month.
FEN_FUNC(SysRtcWeekday) {
    FEN_CYCLES(30);
    r[1] = fen::Ld32(r, r[0] + 4); // month
    r[2] = fen::Ld32(r, r[0] + 0) + 2000;
    if (r[1] == 1 || r[1] == 2)
        r[2] -= 1, r[1] += 10;
    else
        r[1] -= 2;
    r[3] = DivByMagic(r[2], kDiv100, 5, false); // century
    r[2] -= r[3] * 100;                         // year of the century
    r[12] = fen::Ld32(r, r[0] + 8);             // day
    r[12] += DivByMagic(r[1] * 26 - 2, kDiv10, 2, false);
    r[12] += r[2] + fen::Asr(r[2], 2) + fen::Asr(r[3], 2) + r[3] * 5;
    r[0] = r[12] - DivByMagic(r[12], kDiv7, 2, true) * 7;
    FEN_RETURN_LR();
}
