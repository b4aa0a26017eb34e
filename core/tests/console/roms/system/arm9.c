// System ROM, ARM9 side: IPC sync and FIFO round trips with the ARM7 under
// interrupts, timer rate and cascade, DMA copies and fills, the divider and
// the square-root unit against independent software results.
#include "../common/hw.h"

#define REG_DIVCNT REG16(0x04000280)
#define REG_DIV_NUMER_LO REG32(0x04000290)
#define REG_DIV_NUMER_HI REG32(0x04000294)
#define REG_DIV_DENOM_LO REG32(0x04000298)
#define REG_DIV_DENOM_HI REG32(0x0400029C)
#define REG_DIV_QUOT_LO REG32(0x040002A0)
#define REG_DIV_QUOT_HI REG32(0x040002A4)
#define REG_DIV_REM_LO REG32(0x040002A8)
#define REG_DIV_REM_HI REG32(0x040002AC)
#define REG_SQRTCNT REG16(0x040002B0)
#define REG_SQRT_RESULT REG32(0x040002B4)
#define REG_SQRT_PARAM_LO REG32(0x040002B8)
#define REG_SQRT_PARAM_HI REG32(0x040002BC)

enum {
    kCheckSyncInput,
    kCheckSyncIrq,
    kCheckFifoReplies,
    kCheckFifoReplyValue,
    kCheckFifoEmptyError,
    kCheckFifoErrorCleared,
    kCheckFifoFull,
    kCheckFifoOverflowError,
    kCheckFifoFullReplies,
    kCheckFifoFullOrder,
    kCheckTimerCascade,
    kCheckDmaCopy,
    kCheckDmaIrq,
    kCheckDmaFill,
    kCheckDmaWaitsForVBlank,
    kCheckDmaVBlankCopy,
    kCheckDivBusy,
    kCheckDivQuotLo,
    kCheckDivQuotHi,
    kCheckDivRemLo,
    kCheckDivRemHi,
    kCheckDivZeroFlag,
    kCheckSqrtBusy,
    kCheckSqrt,
};

// Values the host reads: timer-0 overflows over ten frames, and how many
// divider and square-root cases ran.
enum { kValueTimerOverflows, kValueDivCases, kValueSqrtCases };

#define kFifoWords 8

static volatile u32 vblanks, timer0Irqs, dma3Irqs, syncIrqs, replyCount;
static volatile u32 replies[16];
static u32 copySource[256], copyDest[256], fillDest[64], vblankDest[4];

static void IrqHandler(void) {
    // Acknowledged first: a FIFO word that lands while we drain raises it again.
    u32 f = REG_IF & REG_IE;
    REG_IF = f;
    IRQ_WAIT_FLAGS |= f;
    if (f & IRQ_VBLANK) vblanks++;
    if (f & IRQ_TIMER(0)) timer0Irqs++;
    if (f & IRQ_DMA(3)) dma3Irqs++;
    if (f & IRQ_IPC_SYNC) syncIrqs++;
    if (f & IRQ_IPC_RECV) {
        while (!(REG_IPCFIFOCNT & IPCFIFO_RECV_EMPTY)) replies[replyCount++ & 15] = REG_IPCFIFORECV;
    }
}

// Spins until the flag word is set or about half a second has passed.
#define WAIT_UNTIL(cond)                           \
    do {                                           \
        u32 start_ = vblanks;                      \
        while (!(cond) && vblanks - start_ < 30) { \
        }                                          \
    } while (0)

// Through the BIOS, as a game waits for its frames.
static void WaitVBlanks(u32 n) {
    while (n--) VBlankIntrWait();
}

static void TestIpc(volatile Results* r) {
    REG_IPCSYNC = IPCSYNC_IRQ_ENABLE;
    WAIT_UNTIL((REG_IPCSYNC & 0xF) == 0xA);
    Check(r, kCheckSyncInput, REG_IPCSYNC & 0xF, 0xA);
    // The ARM7 answers our doorbell with one of its own.
    REG_IPCSYNC = IPCSYNC_IRQ_ENABLE | IPCSYNC_SEND_IRQ | (5 << 8);
    WAIT_UNTIL(syncIrqs >= 1);
    Check(r, kCheckSyncIrq, syncIrqs, 1);

    REG_IPCFIFOCNT = IPCFIFO_ENABLE | IPCFIFO_RECV_IRQ | IPCFIFO_SEND_CLEAR;
    for (u32 i = 0; i < kFifoWords; i++) REG_IPCFIFOSEND = 0x1000u * i + 0x0F0F0F0Fu;
    WAIT_UNTIL(replyCount >= kFifoWords);
    Check(r, kCheckFifoReplies, replyCount, kFifoWords);
    for (u32 i = 0; i < kFifoWords; i++)
        Check(r, kCheckFifoReplyValue, replies[i], (0x1000u * i + 0x0F0F0F0Fu) * 3 + 1);

    // An empty receive FIFO flags an error on read; writing the bit clears it.
    REG_IME = 0;
    (void)REG_IPCFIFORECV;
    Check(r, kCheckFifoEmptyError, REG_IPCFIFOCNT & IPCFIFO_ERROR, IPCFIFO_ERROR);
    REG_IPCFIFOCNT = IPCFIFO_ENABLE | IPCFIFO_RECV_IRQ | IPCFIFO_ERROR;
    Check(r, kCheckFifoErrorCleared, REG_IPCFIFOCNT & IPCFIFO_ERROR, 0);
    REG_IME = 1;

    // While our sync output is 7 the ARM7 leaves its receive FIFO alone: the
    // FIFO fills at 16 words and drops the 17th with an error.
    REG_IPCSYNC = IPCSYNC_IRQ_ENABLE | (7 << 8);
    u32 before = replyCount;
    for (u32 i = 0; i < 16; i++) REG_IPCFIFOSEND = 0xF000u + i;
    Check(r, kCheckFifoFull, REG_IPCFIFOCNT & 3, 2);
    REG_IPCFIFOSEND = 0xDEADu;
    Check(r, kCheckFifoOverflowError, REG_IPCFIFOCNT & IPCFIFO_ERROR, IPCFIFO_ERROR);
    REG_IPCFIFOCNT = IPCFIFO_ENABLE | IPCFIFO_RECV_IRQ | IPCFIFO_ERROR;
    // The doorbell lets it drain; the sixteen come back in order.
    REG_IPCSYNC = IPCSYNC_IRQ_ENABLE | IPCSYNC_SEND_IRQ | (8 << 8);
    WAIT_UNTIL(replyCount - before >= 16);
    Check(r, kCheckFifoFullReplies, replyCount - before, 16);
    for (u32 i = 0; i < 16; i++) Check(r, kCheckFifoFullOrder, replies[(before + i) & 15], (0xF000u + i) * 3 + 1);
}

static void TestTimers(volatile Results* r) {
    // Timer 0 overflows every 512 x 64 system cycles; timer 1 counts its overflows.
    REG_TMCNT_L(1) = 0;
    REG_TMCNT_H(1) = TIMER_ENABLE | TIMER_CASCADE;
    REG_TMCNT_L(0) = 0x10000 - 512;
    WaitVBlanks(1);
    REG_TMCNT_H(0) = TIMER_ENABLE | TIMER_IRQ | 1;
    WaitVBlanks(1);
    u32 start = timer0Irqs;
    WaitVBlanks(10);
    r->values[kValueTimerOverflows] = timer0Irqs - start;

    REG_IME = 0;
    u32 cascaded = REG_TMCNT_L(1);
    u32 overflows = timer0Irqs + ((REG_IF & IRQ_TIMER(0)) ? 1 : 0);
    REG_IME = 1;
    Check(r, kCheckTimerCascade, cascaded, overflows & 0xFFFF);
    REG_TMCNT_H(0) = 0;
    REG_TMCNT_H(1) = 0;
}

static void TestDma(volatile Results* r) {
    for (u32 i = 0; i < 256; i++) copySource[i] = i * 0x01010101u ^ 0xA5A50000u;
    REG_DMASAD(3) = (u32)copySource;
    REG_DMADAD(3) = (u32)copyDest;
    REG_DMACNT(3) = DMA_ENABLE | DMA_IRQ | DMA_32BIT | 256;
    while (REG_DMACNT(3) & DMA_ENABLE) {
    }
    u32 bad = 0;
    for (u32 i = 0; i < 256; i++) bad += copyDest[i] != copySource[i];
    Check(r, kCheckDmaCopy, bad, 0);
    WAIT_UNTIL(dma3Irqs >= 1);
    Check(r, kCheckDmaIrq, dma3Irqs, 1);

    static u32 pattern = 0xCAFEF00Du;
    REG_DMASAD(3) = (u32)&pattern;
    REG_DMADAD(3) = (u32)fillDest;
    REG_DMACNT(3) = DMA_ENABLE | DMA_SRC_FIXED | DMA_32BIT | 64;
    while (REG_DMACNT(3) & DMA_ENABLE) {
    }
    bad = 0;
    for (u32 i = 0; i < 64; i++) bad += fillDest[i] != pattern;
    Check(r, kCheckDmaFill, bad, 0);

    // Channel 0 in vertical-blank start mode copies nothing until the next one.
    WaitVBlanks(1);
    REG_DMASAD(0) = (u32)copySource;
    REG_DMADAD(0) = (u32)vblankDest;
    REG_DMACNT(0) = DMA_ENABLE | (1u << 27) | DMA_32BIT | 4;
    Check(r, kCheckDmaWaitsForVBlank, vblankDest[0] | vblankDest[3], 0);
    WaitVBlanks(1);
    bad = 0;
    for (u32 i = 0; i < 4; i++) bad += vblankDest[i] != copySource[i];
    Check(r, kCheckDmaVBlankCopy, bad, 0);
}

typedef struct {
    u16 mode;
    u64 numer, denom;
    u64 quot, rem; // used when `special` is set, else computed here
    u32 special;
} DivCase;

static const DivCase kDivCases[] = {
    {0, 1000000, 7, 0, 0, 0},
    {0, (u32)-1000000, 7, 0, 0, 0},
    {0, 7, (u32)-2, 0, 0, 0},
    {0, 0x7FFFFFFF, 0x10, 0, 0, 0},
    {1, 0x123456789ABCDEFull, 0x1234, 0, 0, 0},
    {1, (u64)-0x123456789ABCDEFll, 0x7FFFFFFF, 0, 0, 0},
    {2, 0x7FFFFFFFFFFFFFFFull, 0x100000001ull, 0, 0, 0},
    {2, (u64)-5000000000ll, (u64)-3ll, 0, 0, 0},
    // Division by zero and the one overflowing quotient.
    {0, (u32)-7, 0, 0xFFFFFFFF00000001ull, 0xFFFFFFFFFFFFFFF9ull, 1},
    {0, 9, 0, 0x00000000FFFFFFFFull, 9, 1},
    // The one 32-bit quotient that overflows leaves the remainder as it was:
    // 0 from the case before, and 0 from any result that completes between
    // the operand writes (the denominator is written first).
    {0, 10, 5, 0, 0, 0},
    {0, 0x80000000u, 0xFFFFFFFFu, 0x0000000080000000ull, 0, 1},
    {1, 5, 0x100000000ull, (u64)-1ll, 5, 1},
    {2, 0x8000000000000000ull, (u64)-1ll, 0x8000000000000000ull, 0, 1},
};

static void TestDiv(volatile Results* r) {
    u32 n = sizeof kDivCases / sizeof kDivCases[0];
    for (u32 i = 0; i < n; i++) {
        const DivCase* c = &kDivCases[i];
        u64 quot = c->quot, rem = c->rem;
        if (!c->special) {
            if (c->mode == 0) {
                s32 a = (s32)c->numer, b = (s32)c->denom;
                quot = (u64)(s64)(a / b);
                rem = (u64)(s64)(a % b);
            } else {
                s64 a = (s64)c->numer, b = c->mode == 2 ? (s64)c->denom : (s64)(s32)c->denom;
                quot = (u64)(a / b);
                rem = (u64)(a % b);
            }
        }
        // Writes more than 18 cycles apart each complete a division of their
        // own; only the last one, with every operand in place, counts here.
        REG_DIVCNT = c->mode;
        REG_DIV_DENOM_LO = (u32)c->denom;
        REG_DIV_DENOM_HI = (u32)(c->denom >> 32);
        REG_DIV_NUMER_LO = (u32)c->numer;
        REG_DIV_NUMER_HI = (u32)(c->numer >> 32);
        Check(r, kCheckDivBusy, REG_DIVCNT >> 15, 1);
        while (REG_DIVCNT & 0x8000) {
        }
        Check(r, kCheckDivQuotLo, REG_DIV_QUOT_LO, (u32)quot);
        Check(r, kCheckDivQuotHi, REG_DIV_QUOT_HI, (u32)(quot >> 32));
        Check(r, kCheckDivRemLo, REG_DIV_REM_LO, (u32)rem);
        Check(r, kCheckDivRemHi, REG_DIV_REM_HI, (u32)(rem >> 32));
        Check(r, kCheckDivZeroFlag, (REG_DIVCNT >> 14) & 1, c->denom == 0);
    }
    r->values[kValueDivCases] = n;
}

// Largest r with r * r <= v, by bisection over the result bits.
static u32 SoftSqrt(u64 v) {
    u32 root = 0;
    for (int bit = 31; bit >= 0; bit--) {
        u64 trial = root | (1u << bit);
        if (trial * trial <= v) root = (u32)trial;
    }
    return root;
}

static void TestSqrt(volatile Results* r) {
    static const u64 kValues[] = {
        0,          1, 15, 16, 17, 1000000, 0xFFFFFFFF, 0x100000000ull, 0xFFFFFFFFFFFFFFFFull, 0x0123456789ABCDEFull,
        99980001ull};
    u32 cases = 0;
    for (u32 mode = 0; mode < 2; mode++) {
        for (u32 i = 0; i < sizeof kValues / sizeof kValues[0]; i++) {
            u64 v = mode ? kValues[i] : (u32)kValues[i];
            REG_SQRTCNT = mode;
            REG_SQRT_PARAM_LO = (u32)kValues[i];
            REG_SQRT_PARAM_HI = (u32)(kValues[i] >> 32);
            Check(r, kCheckSqrtBusy, REG_SQRTCNT >> 15, 1);
            while (REG_SQRTCNT & 0x8000) {
            }
            Check(r, kCheckSqrt, REG_SQRT_RESULT, SoftSqrt(v));
            cases++;
        }
    }
    r->values[kValueSqrtCases] = cases;
}

int main(void) {
    volatile Results* r = RESULTS_ARM9;
    ResultsBegin(r);
    IRQ_HANDLER_SLOT = (u32)IrqHandler;
    REG_IE = IRQ_VBLANK | IRQ_TIMER(0) | IRQ_DMA(3) | IRQ_IPC_SYNC | IRQ_IPC_RECV;
    REG_IF = ~0u;
    REG_DISPSTAT = DISPSTAT_VBLANK_IRQ;
    REG_IME = 1;
    EnableCpuIrq();

    TestIpc(r);
    TestTimers(r);
    TestDma(r);
    TestDiv(r);
    TestSqrt(r);
    ResultsEnd(r);
    for (;;) Halt();
}
