// System ROM, ARM7 side: answers the ARM9's doorbell and FIFO words under
// interrupts, and checks its own timer rate and DMA.
#include "../common/hw.h"

enum {
    kCheckSyncInput,
    kCheckSyncIrq,
    kCheckFifoWords,
    kCheckDmaCopy,
};

// Values the host reads: timer-0 ticks (1024-cycle prescaler) over four frames.
enum { kValueTimerTicks };

static volatile u32 vblanks, syncIrqs, syncInput, fifoWords;
static u32 copySource[32], copyDest[32];

static void IrqHandler(void) {
    // Acknowledged first: a FIFO word that lands while we drain raises it again.
    u32 f = REG_IF & REG_IE;
    REG_IF = f;
    IRQ_WAIT_FLAGS |= f;
    if (f & IRQ_VBLANK) vblanks++;
    if (f & IRQ_IPC_SYNC) {
        if (syncIrqs++ == 0) syncInput = REG_IPCSYNC & 0xF;
        REG_IPCSYNC = IPCSYNC_IRQ_ENABLE | IPCSYNC_SEND_IRQ | (0xA << 8);
    }
    // The ARM9 shows 7 while it fills our receive FIFO; its doorbell ends that.
    if (f & (IRQ_IPC_RECV | IRQ_IPC_SYNC)) {
        while ((REG_IPCSYNC & 0xF) != 7 && !(REG_IPCFIFOCNT & IPCFIFO_RECV_EMPTY)) {
            REG_IPCFIFOSEND = REG_IPCFIFORECV * 3 + 1;
            fifoWords++;
        }
    }
}

// Through the BIOS, as a game waits for its frames.
static void WaitVBlanks(u32 n) {
    while (n--) VBlankIntrWait();
}

int main(void) {
    volatile Results* r = RESULTS_ARM7;
    ResultsBegin(r);
    IRQ_HANDLER_SLOT = (u32)IrqHandler;
    REG_IPCFIFOCNT = IPCFIFO_ENABLE | IPCFIFO_RECV_IRQ | IPCFIFO_SEND_CLEAR;
    REG_IE = IRQ_VBLANK | IRQ_IPC_SYNC | IRQ_IPC_RECV;
    REG_IF = ~0u;
    REG_DISPSTAT = DISPSTAT_VBLANK_IRQ;
    REG_IME = 1;
    EnableCpuIrq();
    REG_IPCSYNC = IPCSYNC_IRQ_ENABLE | (0xA << 8);

    WaitVBlanks(1);
    REG_TMCNT_L(0) = 0;
    REG_TMCNT_H(0) = TIMER_ENABLE | 3;
    WaitVBlanks(1);
    u32 start = REG_TMCNT_L(0);
    WaitVBlanks(4);
    r->values[kValueTimerTicks] = (u16)(REG_TMCNT_L(0) - start);

    for (u32 i = 0; i < 32; i++) copySource[i] = 0x7E000000u + i * 0x10203u;
    REG_DMASAD(3) = (u32)copySource;
    REG_DMADAD(3) = (u32)copyDest;
    REG_DMACNT(3) = DMA_ENABLE | DMA_32BIT | 32;
    while (REG_DMACNT(3) & DMA_ENABLE) {
    }
    u32 bad = 0;
    for (u32 i = 0; i < 32; i++) bad += copyDest[i] != copySource[i];
    Check(r, kCheckDmaCopy, bad, 0);

    // By now the ARM9 has rung twice and sent eight words, then sixteen.
    WaitVBlanks(20);
    Check(r, kCheckSyncInput, syncInput, 5);
    Check(r, kCheckSyncIrq, syncIrqs, 2);
    Check(r, kCheckFifoWords, fifoWords, 24);
    ResultsEnd(r);
    for (;;) Halt();
}
