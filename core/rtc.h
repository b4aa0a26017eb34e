// The console's serial real-time clock: BCD date and time, two status
// registers, two alarm/interrupt registers, clock adjust and a free register
// (a DSi adds a minute counter and alarm dates). The ARM7 bit-bangs it through
// the RTC register 0x04000138. It ticks 32,768 times per emulated second on
// scheduler event 3 and can raise ARM7 interrupt 7. It starts at 2000-01-01
// 00:00:00 and follows emulated time only.
#pragma once

#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

// The chip's register file as the savestate holds it.
struct RtcState {
    u8 status1;
    u8 status2;
    u8 dateTime[7]; // BCD: year, month, day, weekday, hour (bit 6 PM), minute, second
    u8 alarm1[3];   // weekday, hour, minute; each compared when its bit 7 is set
    u8 alarm2[3];
    u8 clockAdjust;
    u8 freeRegister;
    u8 irqFlags; // bit 0 minute carry, bit 4 interrupt 1 active, bit 5 interrupt 2 active
    u8 spare[2];
    u32 minuteCount; // DSi
    u8 dsiRegisters[2];
    u8 alarmDate1[3]; // DSi: year; month (bit 6 compare year, bit 7 compare month); day (bit 7 compare)
    u8 alarmDate2[3];
};
static_assert(sizeof(RtcState) == 32);

enum : u32 { kRtcYear = 0, kRtcMonth, kRtcDay, kRtcWeekday, kRtcHour, kRtcMinute, kRtcSecond };

// Ticks of the chip's 32,768 Hz clock.
constexpr u32 kRtcTicksPerSecond = 32768;

class RTC {
public:
    explicit RTC(NDS& nds);
    ~RTC();
    RTC(const RTC&) = delete;
    RTC& operator=(const RTC&) = delete;
    void Reset();
    void DoSavestate(Savestate* state);

    NDS& nds;
    u16 io = 0; // bit 0 data, bit 1 clock, bit 2 select, bit 4 direction (1 = ARM7 writes)
    u8 inputByte = 0;
    u32 inputBitCount = 0;
    u32 inputIndex = 0; // 0 while the command byte arrives, then 1, 2, ...
    u8 output[8] = {};
    u32 outputBitCount = 0;
    u32 outputIndex = 0;
    u8 command = 0; // bits 0-3 code, bits 4-6 register, bit 7 read
    RtcState state = {};
    u32 tickFraction = 0; // 15 bits
    u32 tickCounter = 0;
};

void RtcReset(RTC& rtc);
u16 RtcReadIO(const RTC& rtc);
void RtcWriteIO(RTC& rtc, u16 value, bool byteWrite);
void RtcDoSavestate(RTC& rtc, Savestate* state);
// Scheduler event 3.
void RtcClockTick(void* owner, u32 param);

void RtcReadCommand(RTC& rtc);
void RtcWriteCommand(RTC& rtc, u32 n, u8 byte);

// Not used by this program: the clock only ever runs from its start-up date.
void RtcSetDateTime(RTC& rtc, int year, int month, int day, int hour, int minute, int second);
void RtcGetDateTime(const RTC& rtc, int* year, int* month, int* day, int* hour, int* minute, int* second);
void RtcGetState(const RTC& rtc, RtcState& out);
void RtcSetState(RTC& rtc, const RtcState& in);
// Re-arms the tick event, at once or after the delay the stored fraction gives.
void RtcStartClock(RTC& rtc, bool now);
void RtcAdvanceSecond(RTC& rtc);
void RtcAdvanceMinute(RTC& rtc);
void RtcAdvanceHour(RTC& rtc);
void RtcAdvanceDay(RTC& rtc);

inline void RTC::Reset() { RtcReset(*this); }
inline void RTC::DoSavestate(Savestate* s) { RtcDoSavestate(*this, s); }

} // namespace Tessarin
