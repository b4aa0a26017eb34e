// Real-time clock: serial protocol, registers, alarms and date arithmetic.
#include "core/rtc.h"

#include <cstring>

#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

enum IrqCause { kCauseMinute, kCauseTick, kCauseStatus2 };

constexpr u8 kStatus1Reset = 1u << 0;
constexpr u8 kStatus1Hour24 = 1u << 1;
constexpr u8 kStatus2Alarm1Regs = 1u << 2; // interrupt 1 register holds alarm 1
constexpr u8 kStatus2Irq2Enable = 1u << 6;
constexpr u8 kFlagMinuteCarry = 1u << 0;
constexpr u8 kFlagIrq1 = 1u << 4;
constexpr u8 kFlagIrq2 = 1u << 5;
constexpr u8 kHourPm = 1u << 6;

constexpr u8 kCommandRead = 1u << 7;
constexpr u8 kCodeDs = 0x6;
constexpr u8 kCodeDsi = 0xE;

// 33,513,982 system cycles per second over 32,768 ticks, carried in 15 bits.
constexpr u32 kSysClockHz = 33513982;
constexpr u32 kResetTickFraction = 25086;
constexpr u32 kFirstTickDelay = 1022;

bool isDsi(const RTC& rtc) { return rtc.nds.consoleType == 1; }
bool hour24(const RTC& rtc) { return rtc.state.status1 & kStatus1Hour24; }

bool bcdBad(u8 v) { return (v & 0x0F) > 9; }
int fromBcd(u8 v) { return (v >> 4) * 10 + (v & 0x0F); }
u8 toBcd(int v) { return u8(((v / 10) << 4) | (v % 10)); }

u8 bcdIncrement(u8 x) {
    u32 r = x + 1u;
    if ((r & 0x0F) > 9) r = x + 7u;
    if (r >= 0xA0) r -= 0xA0;
    return u8(r);
}

// Month length in BCD; 0 for an invalid month. Works on the BCD year: adding
// twice the tens digit's parity turns BCD divisibility by 4 into decimal.
u8 monthLength(u8 month, u8 year) {
    switch (month) {
    case 0x01:
    case 0x03:
    case 0x05:
    case 0x07:
    case 0x08:
    case 0x10:
    case 0x12: return 0x31;
    case 0x04:
    case 0x06:
    case 0x09:
    case 0x11: return 0x30;
    case 0x02: return ((year + 2 * ((year >> 4) & 1)) % 4 == 0) ? 0x29 : 0x28;
    default: return 0;
    }
}

void advanceMonth(RtcState& s) {
    s.dateTime[kRtcMonth] = bcdIncrement(s.dateTime[kRtcMonth]);
    if (s.dateTime[kRtcMonth] == 0x13) {
        s.dateTime[kRtcMonth] = 0x01;
        s.dateTime[kRtcYear] = bcdIncrement(s.dateTime[kRtcYear]);
    }
}

u8 reverseBits(u8 b) {
    u8 r = 0;
    for (int i = 0; i < 8; i++) r |= u8(((b >> i) & 1) << (7 - i));
    return r;
}

void validateField(RTC& rtc, u32 field, u8 value) {
    RtcState& s = rtc.state;
    u8* dt = s.dateTime;
    switch (field) {
    case kRtcYear: dt[kRtcYear] = (bcdBad(value) || value > 0x99) ? 0 : value; break;
    case kRtcMonth: dt[kRtcMonth] = (bcdBad(value) || value < 0x01 || value > 0x12) ? 1 : value; break;
    case kRtcDay:
        dt[kRtcDay] = (bcdBad(value) || value < 0x01 || value > 0x31) ? 1 : value;
        if (dt[kRtcDay] > monthLength(dt[kRtcMonth], dt[kRtcYear])) {
            dt[kRtcDay] = 1;
            advanceMonth(s);
        }
        break;
    case kRtcWeekday: dt[kRtcWeekday] = (value & 7) == 7 ? 0 : (value & 7); break;
    case kRtcHour: {
        u8 h = value & 0x3F;
        if (hour24(rtc)) {
            if (h > 0x23 || bcdBad(h)) h = 0;
            dt[kRtcHour] = h | (h >= 0x12 ? kHourPm : 0);
        } else {
            if (h > 0x11 || bcdBad(h)) h = 0;
            dt[kRtcHour] = h | (value & kHourPm);
        }
        break;
    }
    case kRtcMinute:
    case kRtcSecond: {
        u8 v = value & 0x7F;
        dt[field] = (v >= 0x5A || bcdBad(v)) ? 0 : v;
        break;
    }
    }
}

int hourAs24(const RTC& rtc) {
    u8 hour = rtc.state.dateTime[kRtcHour];
    int h = fromBcd(hour & 0x3F);
    if (!hour24(rtc) && (hour & kHourPm)) h += 12;
    return h;
}

void reportDateTime(RTC& rtc) {
    const u8* dt = rtc.state.dateTime;
    PlatformWriteDateTime(fromBcd(dt[kRtcYear]) + 2000, fromBcd(dt[kRtcMonth]), fromBcd(dt[kRtcDay]), hourAs24(rtc),
                          fromBcd(dt[kRtcMinute]), fromBcd(dt[kRtcSecond]));
}

// Switching between 12- and 24-hour mode rewrites the stored hour.
void convertHourMode(RTC& rtc) {
    u8 hour = rtc.state.dateTime[kRtcHour];
    u8 h = hour & 0x3F;
    u8 result;
    u8 range;
    if (hour24(rtc)) {
        if (hour & kHourPm) h = toBcd(fromBcd(h) + 12);
        result = h | (hour & kHourPm);
        range = 0x23;
    } else {
        u8 pm = 0;
        if (h >= 0x12 && h <= 0x23) {
            h = toBcd(fromBcd(h) - 12);
            pm = kHourPm;
        }
        result = h | pm;
        range = 0x11;
    }
    if (h > range || bcdBad(h)) result = 0;
    rtc.state.dateTime[kRtcHour] = result;
}

void setIrqActive(RTC& rtc, u8 flag) {
    RtcState& s = rtc.state;
    if (s.irqFlags & flag) return;
    bool wasIdle = !(s.irqFlags & (kFlagIrq1 | kFlagIrq2));
    s.irqFlags |= flag;
    s.status1 |= flag;
    if (wasIdle && (rtc.nds.RCNT & 0xC100) == 0x8100) rtc.nds.SetIrq(1, IRQ_RTC);
}

void setIrqInactive(RTC& rtc, u8 flag) { rtc.state.irqFlags &= u8(~flag); }

bool alarmMatches(const RTC& rtc, const u8* alarm, const u8* date) {
    const u8* dt = rtc.state.dateTime;
    if ((alarm[0] & 0x80) && (alarm[0] & 0x7F) != dt[kRtcWeekday]) return false;
    if ((alarm[1] & 0x80) && (alarm[1] & 0x7F) != dt[kRtcHour]) return false;
    if ((alarm[2] & 0x80) && (alarm[2] & 0x7F) != dt[kRtcMinute]) return false;
    if (isDsi(rtc)) {
        if ((date[1] & 0x40) && date[0] != dt[kRtcYear]) return false;
        if ((date[1] & 0x80) && (date[1] & 0x1F) != dt[kRtcMonth]) return false;
        if ((date[2] & 0x80) && (date[2] & 0x3F) != dt[kRtcDay]) return false;
    }
    return true;
}

// Frequency mode: selection bits 0-4 pick counter bits 14 down to 10; the
// output is active while any picked bit is low.
bool frequencyOutput(const RTC& rtc) {
    u32 select = rtc.state.alarm1[2] & 0x1F;
    for (u32 i = 0; i < 5; i++)
        if ((select & (1u << i)) && !(rtc.tickCounter & (1u << (14 - i)))) return true;
    return false;
}

void checkIrq(RTC& rtc, IrqCause cause) {
    RtcState& s = rtc.state;
    u32 phase = rtc.tickCounter & 0x7FFF;
    switch (s.status2 & 0x0F) {
    case 0:
        if (cause == kCauseStatus2) setIrqInactive(rtc, kFlagIrq1);
        break;
    case 1:
    case 5:
        if (cause == kCauseStatus2 || (cause == kCauseTick && (rtc.tickCounter & 0x3FF) == 0)) {
            if (frequencyOutput(rtc))
                setIrqActive(rtc, kFlagIrq1);
            else
                setIrqInactive(rtc, kFlagIrq1);
        }
        break;
    case 2:
    case 6:
    case 3:
    case 7: {
        u8 mode = s.status2 & 0x0F;
        if (cause == kCauseMinute) setIrqActive(rtc, kFlagIrq1);
        if (cause == kCauseStatus2 && (s.irqFlags & kFlagMinuteCarry)) setIrqActive(rtc, kFlagIrq1);
        if (cause == kCauseTick) {
            // Steady modes: half duty (off from second 30) or off at the minute's start.
            if (mode == 3 && s.dateTime[kRtcSecond] == 0x30 && phase == 0) setIrqInactive(rtc, kFlagIrq1);
            if (mode == 7 && s.dateTime[kRtcSecond] == 0x00 && phase == 0x100) setIrqInactive(rtc, kFlagIrq1);
        }
        break;
    }
    case 4:
        if (cause == kCauseMinute) {
            if (alarmMatches(rtc, s.alarm1, s.alarmDate1))
                setIrqActive(rtc, kFlagIrq1);
            else
                setIrqInactive(rtc, kFlagIrq1);
        }
        break;
    default: // 32 kHz output: one pulse per tick
        if (cause == kCauseTick) {
            setIrqActive(rtc, kFlagIrq1);
            setIrqInactive(rtc, kFlagIrq1);
        }
        break;
    }

    if (s.status2 & kStatus2Irq2Enable) {
        if (cause == kCauseMinute) {
            if (alarmMatches(rtc, s.alarm2, s.alarmDate2))
                setIrqActive(rtc, kFlagIrq2);
            else
                setIrqInactive(rtc, kFlagIrq2);
        }
    } else if (cause == kCauseStatus2) {
        setIrqInactive(rtc, kFlagIrq2);
    }
}

void writeStatus1(RTC& rtc, u8 byte) {
    RtcState& s = rtc.state;
    if (byte & kStatus1Reset) {
        std::memset(&s, 0, sizeof(s));
        s.dateTime[kRtcMonth] = 1;
        s.dateTime[kRtcDay] = 1;
    }
    u8 old = s.status1;
    s.status1 = (byte & 0x0E) | (old & 0xF0);
    if ((old ^ s.status1) & kStatus1Hour24) convertHourMode(rtc);
}

void commandByte(RTC& rtc, u8 byte) {
    // The ARM7 may send the command most significant bit first; normalise it.
    bool reversed = (byte & 0xF0) == 0x60;
    if (isDsi(rtc) && (byte & 0xF0) == 0x70 && byte != 0x76 && byte != 0x77) reversed = true;
    rtc.command = reversed ? reverseBits(byte) : byte;
    if (rtc.command & kCommandRead) RtcReadCommand(rtc);
}

} // namespace

RTC::RTC(NDS& nds) : nds(nds) {
    nds.RegisterEventFuncs(Event_RTC, this, {&RtcClockTick});
    state.dateTime[kRtcMonth] = 1;
    state.dateTime[kRtcDay] = 1;
    state.status1 = 0x82; // 24-hour mode, power-on flag
}

RTC::~RTC() { nds.UnregisterEventFuncs(Event_RTC); }

void RtcReset(RTC& rtc) {
    rtc.inputByte = 0;
    rtc.inputBitCount = 0;
    rtc.inputIndex = 0;
    std::memset(rtc.output, 0, sizeof(rtc.output));
    rtc.outputBitCount = 0;
    rtc.outputIndex = 0;
    rtc.command = 0;
    rtc.tickFraction = kResetTickFraction;
    rtc.tickCounter = 0;
    rtc.nds.ScheduleEvent(Event_RTC, false, kFirstTickDelay, 0, 0);
}

u16 RtcReadIO(const RTC& rtc) { return rtc.io; }

void RtcWriteIO(RTC& rtc, u16 value, bool byteWrite) {
    u16 v = byteWrite ? u16((rtc.io & 0xFF00) | (value & 0xFF)) : value;
    u16 dataBit = rtc.io & 1;

    if (v & 0x4) {
        if (!(rtc.io & 0x4)) {
            rtc.inputByte = 0;
            rtc.inputBitCount = 0;
            rtc.inputIndex = 0;
            std::memset(rtc.output, 0, sizeof(rtc.output));
            rtc.outputBitCount = 0;
            rtc.outputIndex = 0;
        }
        if (!(v & 0x2)) {
            if (v & 0x10) {
                // Bits arrive least significant first.
                if (v & 1) rtc.inputByte |= u8(1u << rtc.inputBitCount);
                if (++rtc.inputBitCount == 8) {
                    rtc.inputBitCount = 0;
                    if (rtc.inputIndex == 0)
                        commandByte(rtc, rtc.inputByte);
                    else
                        RtcWriteCommand(rtc, rtc.inputIndex, rtc.inputByte);
                    rtc.inputByte = 0;
                    rtc.inputIndex++;
                }
            } else {
                dataBit = (rtc.output[rtc.outputIndex] >> rtc.outputBitCount) & 1;
                if (++rtc.outputBitCount == 8) {
                    rtc.outputBitCount = 0;
                    if (rtc.outputIndex <= 6) rtc.outputIndex++;
                }
            }
        }
    }

    rtc.io = v;
    if (!(v & 0x10)) rtc.io = u16((v & ~0x11) | dataBit);
}

void RtcReadCommand(RTC& rtc) {
    RtcState& s = rtc.state;
    u8* out = rtc.output;
    u32 reg = (rtc.command >> 4) & 7;

    if ((rtc.command & 0x0F) == kCodeDs) {
        switch (reg) {
        case 0:
            out[0] = s.status1;
            s.status1 &= 0x0F;
            break;
        case 1:
            if (s.status2 & kStatus2Alarm1Regs)
                std::memcpy(out, s.alarm1, 3);
            else
                out[0] = s.alarm1[2];
            break;
        case 2: std::memcpy(out, s.dateTime, 7); break;
        case 3: out[0] = s.clockAdjust; break;
        case 4: out[0] = s.status2; break;
        case 5: std::memcpy(out, s.alarm2, 3); break;
        case 6: std::memcpy(out, s.dateTime + kRtcHour, 3); break;
        case 7: out[0] = s.freeRegister; break;
        }
        return;
    }

    if (isDsi(rtc) && (rtc.command & 0x0F) == kCodeDsi) {
        switch (reg) {
        case 0:
            out[0] = u8(s.minuteCount >> 16);
            out[1] = u8(s.minuteCount >> 8);
            out[2] = u8(s.minuteCount);
            return;
        case 1: std::memcpy(out, s.alarmDate1, 3); return;
        case 2: out[0] = s.dsiRegisters[0]; return;
        case 4: out[0] = s.dsiRegisters[1]; return;
        case 5: std::memcpy(out, s.alarmDate2, 3); return;
        default: break;
        }
    }
    PlatformLog(LogDebug, "RTC: unknown read command %02X\n", rtc.command);
}

void RtcWriteCommand(RTC& rtc, u32 n, u8 byte) {
    RtcState& s = rtc.state;
    u32 reg = (rtc.command >> 4) & 7;

    if ((rtc.command & 0x8F) == kCodeDs) {
        switch (reg) {
        case 0:
            if (n == 1) writeStatus1(rtc, byte);
            break;
        case 1:
            if (s.status2 & kStatus2Alarm1Regs) {
                if (n <= 3) s.alarm1[n - 1] = byte;
            } else if (n == 1) {
                s.alarm1[2] = byte; // frequency selection
            }
            break;
        case 2:
            if (n <= 7) {
                validateField(rtc, n - 1, byte);
                if (n == 7) reportDateTime(rtc);
            }
            break;
        case 3:
            if (n == 1) s.clockAdjust = byte;
            break;
        case 4:
            if (n == 1) {
                s.status2 = byte;
                checkIrq(rtc, kCauseStatus2);
            }
            break;
        case 5:
            if (n <= 3) s.alarm2[n - 1] = byte;
            break;
        case 6:
            if (n <= 3) {
                validateField(rtc, kRtcHour + n - 1, byte);
                if (n == 3) reportDateTime(rtc);
            }
            break;
        case 7:
            if (n == 1) s.freeRegister = byte;
            break;
        }
        return;
    }

    if (isDsi(rtc) && (rtc.command & 0x8F) == kCodeDsi) {
        switch (reg) {
        case 0: PlatformLog(LogDebug, "RTC: trying to write read-only minute counter\n"); return;
        case 1:
            if (n <= 3) s.alarmDate1[n - 1] = byte;
            return;
        case 5:
            if (n <= 3) s.alarmDate2[n - 1] = byte;
            return;
        case 2:
            if (n == 1) s.dsiRegisters[0] = byte;
            return;
        case 4:
            if (n == 1) s.dsiRegisters[1] = byte;
            return;
        default: break;
        }
    }
    PlatformLog(LogDebug, "RTC: unknown write command %02X\n", rtc.command);
}

void RtcAdvanceDay(RTC& rtc) {
    u8* dt = rtc.state.dateTime;
    dt[kRtcWeekday] = dt[kRtcWeekday] + 1 >= 7 ? 0 : dt[kRtcWeekday] + 1;
    dt[kRtcDay] = bcdIncrement(dt[kRtcDay]);
    if (dt[kRtcDay] > monthLength(dt[kRtcMonth], dt[kRtcYear])) {
        dt[kRtcDay] = 1;
        advanceMonth(rtc.state);
    }
}

void RtcAdvanceHour(RTC& rtc) {
    u8& hour = rtc.state.dateTime[kRtcHour];
    u8 h = bcdIncrement(hour & 0x3F);
    if (hour24(rtc)) {
        if (h == 0x24) {
            hour = 0;
            RtcAdvanceDay(rtc);
        } else {
            hour = h | (h >= 0x12 ? kHourPm : 0);
        }
        return;
    }
    u8 pm = hour & kHourPm;
    if (h == 0x12) {
        hour = pm ^ kHourPm;
        if (pm) RtcAdvanceDay(rtc);
    } else {
        hour = h | pm;
    }
}

void RtcAdvanceMinute(RTC& rtc) {
    RtcState& s = rtc.state;
    s.minuteCount++;
    s.dateTime[kRtcMinute] = bcdIncrement(s.dateTime[kRtcMinute]);
    if (s.dateTime[kRtcMinute] == 0x60) {
        s.dateTime[kRtcMinute] = 0;
        RtcAdvanceHour(rtc);
    }
    s.irqFlags |= kFlagMinuteCarry;
    checkIrq(rtc, kCauseMinute);
}

void RtcAdvanceSecond(RTC& rtc) {
    u8& second = rtc.state.dateTime[kRtcSecond];
    second = bcdIncrement(second);
    if (second == 0x60) {
        second = 0;
        RtcAdvanceMinute(rtc);
    }
}

void RtcClockTick(void* owner, u32) {
    RTC& rtc = *static_cast<RTC*>(owner);
    rtc.tickCounter++;
    u32 phase = rtc.tickCounter & 0x7FFF;
    if (phase == 4)
        rtc.state.irqFlags &= u8(~kFlagMinuteCarry);
    else if (phase == 0)
        RtcAdvanceSecond(rtc);
    checkIrq(rtc, kCauseTick);

    rtc.tickFraction += kSysClockHz;
    u32 delay = rtc.tickFraction >> 15;
    rtc.tickFraction &= 0x7FFF;
    rtc.nds.ScheduleEvent(Event_RTC, true, s32(delay), 0, 0);
}

void RtcDoSavestate(RTC& rtc, Savestate* state) {
    SavestateSection(state, "RTC.");
    state->Var(rtc.io);
    state->Var(rtc.inputByte);
    state->Var(rtc.inputBitCount);
    state->Var(rtc.inputIndex);
    SavestateBytes(state, rtc.output, sizeof(rtc.output));
    state->Var(rtc.outputBitCount);
    state->Var(rtc.outputIndex);
    state->Var(rtc.command);
    SavestateBytes(state, &rtc.state, sizeof(rtc.state));
    state->Var(rtc.tickFraction);
    state->Var(rtc.tickCounter);

    if (!state->saving) {
        // A damaged state file must not index past the output bytes or shift
        // by 8 or more.
        rtc.inputBitCount &= 7;
        rtc.outputBitCount &= 7;
        if (rtc.outputIndex > 7) rtc.outputIndex = 7;
        rtc.tickFraction &= 0x7FFF;
    }
}

void RtcSetDateTime(RTC& rtc, int year, int month, int day, int hour, int minute, int second) {
    auto bcdField = [](int v, int limit) { return toBcd((v < 0 || v > limit) ? 0 : v); };
    validateField(rtc, kRtcYear, bcdField(year % 100, 99));
    validateField(rtc, kRtcMonth, bcdField(month, 99));
    validateField(rtc, kRtcDay, bcdField(day, 99));
    // Day of the week from the Gregorian date, 0 = Sunday.
    static const int kMonthOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    const u8* dt = rtc.state.dateTime;
    int y = 2000 + fromBcd(dt[kRtcYear]);
    int m = fromBcd(dt[kRtcMonth]);
    if (m < 3) y--;
    int weekday = (y + y / 4 - y / 100 + y / 400 + kMonthOffsets[m - 1] + fromBcd(dt[kRtcDay])) % 7;
    validateField(rtc, kRtcWeekday, u8(weekday));
    u8 h;
    if (hour24(rtc))
        h = bcdField(hour, 99);
    else
        h = u8(bcdField(hour % 12, 99) | (hour >= 12 ? kHourPm : 0));
    validateField(rtc, kRtcHour, h);
    validateField(rtc, kRtcMinute, bcdField(minute, 99));
    validateField(rtc, kRtcSecond, bcdField(second, 99));
}

void RtcGetDateTime(const RTC& rtc, int* year, int* month, int* day, int* hour, int* minute, int* second) {
    const u8* dt = rtc.state.dateTime;
    *year = 2000 + fromBcd(dt[kRtcYear]);
    *month = fromBcd(dt[kRtcMonth]);
    *day = fromBcd(dt[kRtcDay]);
    *hour = hourAs24(rtc);
    *minute = fromBcd(dt[kRtcMinute]);
    *second = fromBcd(dt[kRtcSecond]);
}

void RtcGetState(const RTC& rtc, RtcState& out) { out = rtc.state; }

void RtcSetState(RTC& rtc, const RtcState& in) {
    rtc.state = in;
    u8 fields[7];
    std::memcpy(fields, in.dateTime, sizeof(fields));
    for (u32 field = kRtcYear; field <= kRtcSecond; field++) validateField(rtc, field, fields[field]);
}

void RtcStartClock(RTC& rtc, bool now) {
    rtc.nds.ScheduleEvent(Event_RTC, false, now ? 0 : s32(kFirstTickDelay), 0, 0);
}

} // namespace Tessarin
