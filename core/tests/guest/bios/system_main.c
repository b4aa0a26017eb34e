/* System-mode BIOS test: runs on a bare ARM board (qemu-system-arm,
 * integratorcp) with the ARM7 image at address 0 and prints one line of
 * eight hex words per probe through semihosting; the host test knows the
 * order of the probes and checks the words. RAM covers the addresses the
 * image touches (0x0380xxxx stacks, 0x03FFFFxx IRQ words, 0x04000xxx
 * registers), so register writes land in plain memory there. */
#include <stdint.h>

typedef uint32_t u32;
typedef uint16_t u16;

u32 semihost(u32 op, u32 arg);
void probe_reset(u32 out[10]);
void probe_call(u32 io[8], u32 entry);
void probe_irq(u32 io[8], volatile u32* trigger, u32 value);
extern char reset_returned[];

#define REG32(a) (*(volatile u32*)(a))
#define REG16(a) (*(volatile u16*)(a))
#define REG8(a) (*(volatile uint8_t*)(a))

enum {
    kIrqFlags = 0x03FFFFF8,
    kIrqHandler = 0x03FFFFFC,
    kIme = 0x04000208,
    kHaltCnt = 0x04000301,
    kSoundBias = 0x04000504,
    kPic = 0x14000000,    /* status, raw, enable set, enable clear, soft set, soft clear */
    kTimer0 = 0x13000000, /* load, value, control, interrupt clear */
    kPicSoftLine = 1u << 0,
    kPicTimer0Line = 1u << 5,
};

static u32 slot[4] __attribute__((aligned(8)));
static volatile u32 irqCount;

static void PrintLine(const u32* w, int n) {
    char line[8 * 9 + 2];
    int p = 0;
    for (int i = 0; i < n; ++i) {
        for (int s = 28; s >= 0; s -= 4) line[p++] = "0123456789ABCDEF"[(w[i] >> s) & 15];
        line[p++] = i + 1 < n ? ' ' : '\n';
    }
    line[p] = 0;
    semihost(4, (u32)(uintptr_t)line);
}

static void Swi(int thumb, u32 number, u32 r0, u32 r1, u32 r2, u32 r3) {
    u32 io[8] = {r0, r1, r2, r3, 0, 0, 0, 0};
    u32 entry = (u32)(uintptr_t)slot;
    if (thumb) {
        slot[0] = 0xDF00u | (number & 0xFF) | 0x47700000u; /* swi n; bx lr */
        entry |= 1;
    } else {
        slot[0] = 0xEF000000u | (number << 16); /* swi n */
        slot[1] = 0xE12FFF1Eu;                  /* bx lr */
    }
    probe_call(io, entry);
    PrintLine(io, 8);
}

/* The game's IRQ handler stand-in, in Thumb so the BIOS must interwork. */
__attribute__((target("thumb"))) static void TestIrqHandler(void) {
    u32 status = REG32(kPic);
    if (status & kPicSoftLine) REG32(kPic + 0x14) = 1;
    if (status & kPicTimer0Line) REG32(kTimer0 + 0x0C) = 1;
    REG32(kIrqFlags) |= 1;
    irqCount = irqCount + 1;
}

int system_main(void) {
    /* 1: reset routine */
    for (u32 a = 0x03FFFE00; a < 0x04000000; a += 4) REG32(a) = 0xFFFFFFFF;
    u32 reset[10];
    probe_reset(reset);
    u32 dirty = 0;
    for (u32 a = 0x03FFFE00; a < 0x04000000; a += 4) dirty |= REG32(a);
    PrintLine(reset, 8);
    u32 tail[8] = {reset[8], reset[9], dirty, (u32)(uintptr_t)reset_returned, 0, 0, 0, 0};
    PrintLine(tail, 8);

    /* 3-10: the dispatcher from ARM and Thumb, numbers out of range */
    Swi(0, 9, 100, (u32)-7, 0, 0);
    Swi(1, 9, (u32)-100, 7, 0, 0);
    Swi(0, 13, 1000000, 0, 0, 0);
    Swi(0, 31, 1, 2, 3, 4);
    Swi(0, 0xFF, 5, 6, 7, 8);
    Swi(1, 0x20, 9, 10, 11, 12);
    Swi(1, 29, 0, 0, 0, 0);
    Swi(0, 3, 5, 0, 0, 0);

    /* 11-12: number 30 writes HALTCNT, number 8 the sound bias */
    REG8(kHaltCnt) = 0;
    Swi(0, 30, 0x1234, 0, 0, 0);
    REG16(kSoundBias) = 0x155;
    Swi(0, 8, 0, 0, 0, 0);
    u32 hw[8] = {REG8(kHaltCnt), REG16(kSoundBias), 0, 0, 0, 0, 0, 0};
    REG16(kSoundBias) = 0;
    Swi(0, 8, 1, 0, 0, 0);
    hw[2] = REG16(kSoundBias);
    PrintLine(hw, 8); /* 14 */

    /* 15: a flag already set ends the wait at once, IME comes back */
    REG32(kIrqFlags) = 5;
    REG32(kIme) = 1;
    Swi(0, 4, 0, 1, 0, 0);
    u32 wait1[8] = {REG32(kIrqFlags), REG32(kIme), 0, 0, 0, 0, 0, 0};
    PrintLine(wait1, 8); /* 16 */

    /* 17: an interrupt enters through the vector and the BIOS handler */
    REG32(kIrqHandler) = (u32)(uintptr_t)TestIrqHandler;
    REG32(kIrqFlags) = 0;
    irqCount = 0;
    REG32(kPic + 0x08) = kPicSoftLine;
    u32 io[8];
    probe_irq(io, (volatile u32*)(kPic + 0x10), 1);
    PrintLine(io, 8);
    u32 irq1[8] = {irqCount, REG32(kIrqFlags), 0, 0, 0, 0, 0, 0};
    PrintLine(irq1, 8); /* 18 */

    /* 19: with r0 = 1 an old flag is dropped and the wait lasts until the
     * timer's interrupt */
    REG32(kIrqFlags) = 1;
    irqCount = 0;
    REG32(kTimer0 + 0x00) = 0x4000;
    REG32(kTimer0 + 0x08) = 0xA3; /* enable, interrupt, 32-bit, one-shot */
    REG32(kPic + 0x08) = kPicTimer0Line;
    Swi(0, 4, 1, 1, 0, 0);
    u32 wait2[8] = {irqCount, REG32(kIrqFlags), 0, 0, 0, 0, 0, 0};
    PrintLine(wait2, 8); /* 20 */

    /* 21: SWI 0 resets and returns to the caller's LR in system mode */
    Swi(0, 0, 1, 2, 3, 4);
    return 0;
}
