// Sound ROM, ARM7 side: waits for the ARM9's tone request on the IPC FIFO,
// then plays it as a square wave on a PSG channel, centred, full volume.
#include "../common/hw.h"
#include "tone.h"

#define REG_SOUNDCNT REG16(0x04000500)
#define REG_SOUNDXCNT(ch) REG32(0x04000400 + 16 * (ch))
#define REG_SOUNDXTMR(ch) REG16(0x04000408 + 16 * (ch))

enum { kCheckMasterEnable, kCheckChannelRunning, kCheckStillRunning };

static volatile u32 vblanks, request;

static void IrqHandler(void) {
    u32 f = REG_IF & REG_IE;
    REG_IF = f;
    if (f & IRQ_VBLANK) vblanks++;
    if (f & IRQ_IPC_RECV) request = REG_IPCFIFORECV;
}

int main(void) {
    volatile Results* r = RESULTS_ARM7;
    ResultsBegin(r);
    IRQ_HANDLER_SLOT = (u32)IrqHandler;
    REG_IE = IRQ_VBLANK | IRQ_IPC_RECV;
    REG_IF = ~0u;
    REG_DISPSTAT = DISPSTAT_VBLANK_IRQ;
    REG_IME = 1;
    EnableCpuIrq();
    // A request already waiting raises the receive interrupt as soon as it is enabled.
    REG_IPCFIFOCNT = IPCFIFO_ENABLE | IPCFIFO_RECV_IRQ | IPCFIFO_SEND_CLEAR;

    while (!request) Halt();
    u32 channel = request >> 24;
    REG_SOUNDCNT = 0x8000 | 127;
    REG_SOUNDXTMR(channel) = (u16)request;
    REG_SOUNDXCNT(channel) = (1u << 31) | (3u << 29) | (3u << 24) | (64u << 16) | 127;
    REG_IPCFIFOSEND = request;
    Check(r, kCheckMasterEnable, REG_SOUNDCNT, 0x8000 | 127);
    Check(r, kCheckChannelRunning, REG_SOUNDXCNT(channel) >> 31, 1);

    // A PSG channel has no end: it is still running frames later.
    u32 target = vblanks + 30;
    while ((s32)(vblanks - target) < 0) Halt();
    Check(r, kCheckStillRunning, REG_SOUNDXCNT(channel) >> 31, 1);
    ResultsEnd(r);
    for (;;) Halt();
}
