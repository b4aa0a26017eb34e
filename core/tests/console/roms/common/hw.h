// Registers, interrupt set-up and the result block shared by the test ROMs'
// ARM9 and ARM7 programs.
#pragma once

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef unsigned long long u64;
typedef signed int s32;
typedef signed long long s64;

#define REG16(a) (*(volatile u16*)(a))
#define REG32(a) (*(volatile u32*)(a))

#define REG_DISPCNT REG32(0x04000000)
#define REG_DISPSTAT REG16(0x04000004)
#define REG_VCOUNT REG16(0x04000006)
#define REG_IME REG32(0x04000208)
#define REG_IE REG32(0x04000210)
#define REG_IF REG32(0x04000214)
#define REG_IPCSYNC REG16(0x04000180)
#define REG_IPCFIFOCNT REG16(0x04000184)
#define REG_IPCFIFOSEND REG32(0x04000188)
#define REG_IPCFIFORECV REG32(0x04100000)
#define REG_POWCNT REG16(0x04000304)

#define REG_TMCNT_L(i) REG16(0x04000100 + 4 * (i))
#define REG_TMCNT_H(i) REG16(0x04000102 + 4 * (i))
#define REG_DMASAD(i) REG32(0x040000B0 + 12 * (i))
#define REG_DMADAD(i) REG32(0x040000B4 + 12 * (i))
#define REG_DMACNT(i) REG32(0x040000B8 + 12 * (i))

#define IRQ_VBLANK (1u << 0)
#define IRQ_VCOUNT (1u << 2)
#define IRQ_TIMER(i) (1u << (3 + (i)))
#define IRQ_DMA(i) (1u << (8 + (i)))
#define IRQ_IPC_SYNC (1u << 16)
#define IRQ_IPC_RECV (1u << 18)

#define DISPSTAT_VBLANK_IRQ (1u << 3)
#define DISPSTAT_VCOUNT_IRQ (1u << 5)

#define IPCSYNC_IRQ_ENABLE (1u << 14)
#define IPCSYNC_SEND_IRQ (1u << 13)
#define IPCFIFO_SEND_CLEAR (1u << 3)
#define IPCFIFO_RECV_EMPTY (1u << 8)
#define IPCFIFO_RECV_IRQ (1u << 10)
#define IPCFIFO_ERROR (1u << 14)
#define IPCFIFO_ENABLE (1u << 15)

#define TIMER_IRQ (1u << 6)
#define TIMER_ENABLE (1u << 7)
#define TIMER_CASCADE (1u << 2)

#define DMA_SRC_FIXED (2u << 23)
#define DMA_32BIT (1u << 26)
#define DMA_IRQ (1u << 30)
#define DMA_ENABLE (1u << 31)

// The result block each program fills in main RAM for the host to read.
// `run` has bit n set once check n has run, `failed` once it failed, with
// what it got and expected kept in `detail[n]`; `values` carries measured
// numbers the host checks itself.
typedef struct {
    u32 state;
    u32 run;
    u32 failed;
    u32 reserved;
    u32 detail[32][2];
    u32 values[64];
} Results;

#define RESULTS_ARM9 ((volatile Results*)0x02300000)
#define RESULTS_ARM7 ((volatile Results*)0x02300400)
#define RESULT_RUNNING 0x52554E21u
#define RESULT_DONE 0x444F4E45u

static inline void ResultsBegin(volatile Results* r) {
    r->run = 0;
    r->failed = 0;
    r->state = RESULT_RUNNING;
}

static inline void Check(volatile Results* r, u32 id, u32 got, u32 expected) {
    r->run |= 1u << id;
    if (got != expected) {
        if (!(r->failed & (1u << id))) {
            r->detail[id][0] = got;
            r->detail[id][1] = expected;
        }
        r->failed |= 1u << id;
    }
}

static inline void CheckRange(volatile Results* r, u32 id, u32 got, u32 low, u32 high) {
    Check(r, id, got, got >= low && got <= high ? got : low);
}

static inline void ResultsEnd(volatile Results* r) { r->state = RESULT_DONE; }

static inline void EnableCpuIrq(void) {
    u32 cpsr;
    __asm__ volatile("mrs %0, cpsr\n bic %0, %0, #0x80\n msr cpsr_c, %0" : "=r"(cpsr)::"memory");
}

static inline void DisableCpuIrq(void) {
    u32 cpsr;
    __asm__ volatile("mrs %0, cpsr\n orr %0, %0, #0x80\n msr cpsr_c, %0" : "=r"(cpsr)::"memory");
}

// Where each BIOS's IRQ handler finds the program's handler, and the flag
// word the BIOS's interrupt waits consume (the handler sets its bits).
#ifdef ARM9
#define IRQ_HANDLER_SLOT REG32(0x03003FFC)
#define IRQ_WAIT_FLAGS REG32(0x03003FF8)
static inline void Halt(void) { __asm__ volatile("mcr p15, 0, %0, c7, c0, 4" ::"r"(0) : "memory"); }
#else
#define IRQ_HANDLER_SLOT REG32(0x0380FFFC)
#define IRQ_WAIT_FLAGS REG32(0x0380FFF8)
static inline void Halt(void) { *(volatile u8*)0x04000301 = 0x80; }
#endif

// The BIOS's VBlankIntrWait: sleeps until the next vertical blank.
static inline void VBlankIntrWait(void) {
    __asm__ volatile("swi 0x50000" ::: "r0", "r1", "r2", "r3", "cc", "memory");
}
