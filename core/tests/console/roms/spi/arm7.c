// SPI ROM, ARM7 side: the real-time clock over its serial port (status, date
// and time, a write that crosses a month end) and the touch controller over
// SPI, converted to screen pixels with the calibration the firmware left.
#include "../common/hw.h"

#define REG_RTC REG16(0x04000138)
#define REG_KEYXY REG16(0x04000136)
#define REG_SPICNT REG16(0x040001C0)
#define REG_SPIDATA REG16(0x040001C2)

#define RTC_DATA 0x01
#define RTC_CLOCK 0x02
#define RTC_SELECT 0x04
#define RTC_WRITE 0x10

#define SPI_ENABLE 0x8000
#define SPI_HOLD 0x0800
#define SPI_BUSY 0x0080
#define SPI_DEVICE_TOUCH (2 << 8)
#define SPI_BAUD_2MHZ 1

#define TOUCH_X 0xD0
#define TOUCH_Y 0x90
#define KEYXY_PEN_UP 0x40

enum {
    kCheckPowerOnStatus,
    kCheckStatusAfterRead,
    kCheckStartDate,
    kCheckStartTime,
    kCheckWrittenDate,
    kCheckWrittenTime,
    kCheckDateAfterMonthEnd,
    kCheckTimeAfterMonthEnd,
};

// Values the host reads: per touch sample (three, at vertical blanks 10,
// 30 and 50) raw X, raw Y, pixel X, pixel Y and KEYXY, from values[0]; then
// KEYXY at vertical blank 80, with X held.
enum { kValuesPerSample = 5, kSampleBlanks0 = 10, kSampleBlanks1 = 30, kSampleBlanks2 = 50 };
enum { kValueKeysAt80 = 15 };

static volatile u32 vblanks;

static void IrqHandler(void) {
    u32 f = REG_IF & REG_IE;
    REG_IF = f;
    if (f & IRQ_VBLANK) vblanks++;
}

static void WaitUntilVBlank(u32 n) {
    while ((s32)(vblanks - n) < 0) Halt();
}

// The chip takes the command byte most significant bit first and data bytes
// least significant bit first, one bit per falling clock edge.
static void RtcSendBit(u32 bit) {
    REG_RTC = RTC_SELECT | RTC_WRITE | bit;
    REG_RTC = RTC_SELECT | RTC_WRITE | RTC_CLOCK | bit;
}

static void RtcBegin(u8 command) {
    REG_RTC = RTC_CLOCK;
    REG_RTC = RTC_SELECT | RTC_CLOCK;
    for (int b = 7; b >= 0; b--) RtcSendBit((command >> b) & 1);
}

static void RtcEnd(void) { REG_RTC = RTC_CLOCK; }

static void RtcRead(u8 command, u8* out, u32 count) {
    RtcBegin(command);
    for (u32 i = 0; i < count; i++) {
        u8 byte = 0;
        for (u32 b = 0; b < 8; b++) {
            REG_RTC = RTC_SELECT;
            REG_RTC = RTC_SELECT | RTC_CLOCK;
            byte |= (REG_RTC & RTC_DATA) << b;
        }
        out[i] = byte;
    }
    RtcEnd();
}

static void RtcWrite(u8 command, const u8* in, u32 count) {
    RtcBegin(command);
    for (u32 i = 0; i < count; i++)
        for (u32 b = 0; b < 8; b++) RtcSendBit((in[i] >> b) & 1);
    RtcEnd();
}

static u32 Word(const u8* b) { return b[0] | b[1] << 8 | b[2] << 16 | (u32)b[3] << 24; }

static void SpiWait(void) {
    while (REG_SPICNT & SPI_BUSY) {
    }
}

// A 12-bit conversion: the control byte, then the result in the top 7 and
// low 5 bits of the next two bytes.
static u32 TouchRead(u8 control) {
    REG_SPICNT = SPI_ENABLE | SPI_BAUD_2MHZ | SPI_DEVICE_TOUCH | SPI_HOLD;
    REG_SPIDATA = control;
    SpiWait();
    REG_SPIDATA = 0;
    SpiWait();
    u32 high = REG_SPIDATA & 0x7F;
    REG_SPICNT = SPI_ENABLE | SPI_BAUD_2MHZ | SPI_DEVICE_TOUCH;
    REG_SPIDATA = 0;
    SpiWait();
    return high << 5 | (REG_SPIDATA & 0xFF) >> 3;
}

typedef struct {
    s32 adcX1, adcY1, scrX1, scrY1, adcX2, adcY2, scrX2, scrY2;
} Calibration;

static Calibration ReadCalibration(void) {
    const volatile u8* c = (const volatile u8*)(0x027FFC80 + 0x58);
    Calibration k;
    k.adcX1 = c[0] | c[1] << 8;
    k.adcY1 = c[2] | c[3] << 8;
    k.scrX1 = c[4];
    k.scrY1 = c[5];
    k.adcX2 = c[6] | c[7] << 8;
    k.adcY2 = c[8] | c[9] << 8;
    k.scrX2 = c[10];
    k.scrY2 = c[11];
    return k;
}

static void TouchSample(volatile Results* r, u32 index, const Calibration* k) {
    volatile u32* v = &r->values[index * kValuesPerSample];
    s32 x = (s32)TouchRead(TOUCH_X), y = (s32)TouchRead(TOUCH_Y);
    v[0] = (u32)x;
    v[1] = (u32)y;
    v[2] = (u32)((x - k->adcX1) * (k->scrX2 - k->scrX1) / (k->adcX2 - k->adcX1) + k->scrX1);
    v[3] = (u32)((y - k->adcY1) * (k->scrY2 - k->scrY1) / (k->adcY2 - k->adcY1) + k->scrY1);
    v[4] = REG_KEYXY;
}

int main(void) {
    volatile Results* r = RESULTS_ARM7;
    ResultsBegin(r);
    IRQ_HANDLER_SLOT = (u32)IrqHandler;
    REG_IE = IRQ_VBLANK;
    REG_IF = ~0u;
    REG_DISPSTAT = DISPSTAT_VBLANK_IRQ;
    REG_IME = 1;
    EnableCpuIrq();

    // Power-on: 24-hour mode and the power-on flag, which reading clears.
    u8 status, dt[8] = {0};
    RtcRead(0x61, &status, 1);
    Check(r, kCheckPowerOnStatus, status, 0x82);
    RtcRead(0x61, &status, 1);
    Check(r, kCheckStatusAfterRead, status, 0x02);
    RtcRead(0x65, dt, 7);
    Check(r, kCheckStartDate, Word(dt), 0x00010100); // 2000-01-01, weekday 0
    Check(r, kCheckStartTime, Word(dt + 4), 0);

    // 2026-02-28, weekday 6, 23:59:58.
    WaitUntilVBlank(5);
    static const u8 kMonthEnd[7] = {0x26, 0x02, 0x28, 0x06, 0x23, 0x59, 0x58};
    RtcWrite(0x64, kMonthEnd, 7);
    RtcRead(0x65, dt, 7);
    Check(r, kCheckWrittenDate, Word(dt), 0x06280226);
    // In 24-hour mode the chip still flags afternoon hours with bit 6.
    Check(r, kCheckWrittenTime, Word(dt + 4), 0x00585963);

    const Calibration k = ReadCalibration();
    WaitUntilVBlank(kSampleBlanks0);
    TouchSample(r, 0, &k);
    WaitUntilVBlank(kSampleBlanks1);
    TouchSample(r, 1, &k);
    WaitUntilVBlank(kSampleBlanks2);
    TouchSample(r, 2, &k);
    WaitUntilVBlank(80);
    r->values[kValueKeysAt80] = REG_KEYXY;

    // Three seconds on: the day, month and weekday roll over and midnight
    // drops the afternoon flag.
    WaitUntilVBlank(5 + 180);
    RtcRead(0x65, dt, 7);
    Check(r, kCheckDateAfterMonthEnd, Word(dt), 0x00010326);
    Check(r, kCheckTimeAfterMonthEnd, Word(dt + 4), 0x00010000);
    ResultsEnd(r);
    for (;;) Halt();
}
