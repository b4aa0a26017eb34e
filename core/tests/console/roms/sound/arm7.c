// Sound ROM, ARM7 side: a square-wave tone on PSG channel 8 at 440 Hz,
// centred, full volume.
#include "../common/hw.h"

#define REG_SOUNDCNT REG16(0x04000500)
#define REG_SOUNDXCNT(ch) REG32(0x04000400 + 16 * (ch))
#define REG_SOUNDXTMR(ch) REG16(0x04000408 + 16 * (ch))

// The channel timer runs at half the system clock and a PSG period is eight
// steps: 16756991 / 4760 / 8 = 440.04 Hz.
#define kToneTimer (0x10000 - 4760)
#define kPsgChannel 8

enum { kCheckMasterEnable, kCheckChannelRunning, kCheckStillRunning };

static volatile u32 vblanks;

static void IrqHandler(void) {
    u32 f = REG_IF & REG_IE;
    REG_IF = f;
    if (f & IRQ_VBLANK) vblanks++;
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

    REG_SOUNDCNT = 0x8000 | 127;
    REG_SOUNDXTMR(kPsgChannel) = kToneTimer;
    REG_SOUNDXCNT(kPsgChannel) = (1u << 31) | (3u << 29) | (3u << 24) | (64u << 16) | 127;
    Check(r, kCheckMasterEnable, REG_SOUNDCNT, 0x8000 | 127);
    Check(r, kCheckChannelRunning, REG_SOUNDXCNT(kPsgChannel) >> 31, 1);

    // A PSG channel has no end: it is still running frames later.
    u32 target = vblanks + 30;
    while ((s32)(vblanks - target) < 0) Halt();
    Check(r, kCheckStillRunning, REG_SOUNDXCNT(kPsgChannel) >> 31, 1);
    ResultsEnd(r);
    for (;;) Halt();
}
