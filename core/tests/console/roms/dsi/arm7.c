// DSi-mode ROM, ARM7 side: its SCFG registers, the power controller over the
// I2C bus, its own NWRAM banks, the second interrupt registers and new DMA.
#include "dsi_regs.h"

enum {
    kCheckScfgExt,
    kCheckRomControl,
    kCheckRomControlSticky,
    kCheckSoundExt,
    kCheckI2cAck,
    kCheckBptwlId,
    kCheckNwramA,
    kCheckNwramB,
    kCheckIe2Mask,
    kCheckNdmaCopy,
    kCheckConsoleId,
    kCheckBiosHidden,
};

// One byte over the I2C bus; returns the control register afterwards.
static u8 I2cWrite(u8 byte, u8 flags) {
    REG_I2C_DATA = byte;
    REG_I2C_CNT = I2C_BUSY | flags;
    while (REG_I2C_CNT & I2C_BUSY) {
    }
    return REG_I2C_CNT;
}

static u8 I2cRead(u8 flags) {
    REG_I2C_CNT = I2C_BUSY | I2C_READ | flags;
    while (REG_I2C_CNT & I2C_BUSY) {
    }
    return REG_I2C_DATA;
}

// A load the compiler cannot see through: the BIOS lies at the addresses it
// takes for null.
static u32 LoadWord(u32 addr) {
    u32 v;
    __asm__ volatile("ldr %0, [%1]" : "=r"(v) : "r"(addr) : "memory");
    return v;
}

static u32 source[4] = {0x70000001, 0x70000002, 0x70000003, 0x70000004};
static u32 dest[4];

int main(void) {
    volatile Results* r = RESULTS_ARM7;
    ResultsBegin(r);

    Check(r, kCheckScfgExt, REG_SCFG_EXT, 0x93FBFB06);
    Check(r, kCheckRomControl, REG_SCFG_ROM, 0x0101);
    REG_SCFG_ROM = 0;
    Check(r, kCheckRomControlSticky, REG_SCFG_ROM, 0x0101);
    Check(r, kCheckSoundExt, REG_SNDEXCNT, 0x8008);

    // Register 0 of the power controller: its address, the register index,
    // then a read with a new start.
    u8 ack = I2cWrite(0x4A, I2C_START) & I2C_ACK;
    ack &= I2cWrite(0x00, 0);
    ack &= I2cWrite(0x4B, I2C_START);
    Check(r, kCheckI2cAck, ack, I2C_ACK);
    Check(r, kCheckBptwlId, I2cRead(I2C_LAST), 0x33);

    REG32(NWRAM_A + 4) = 0xA7A7A7A7;
    Check(r, kCheckNwramA, REG32(NWRAM_A + 4), 0xA7A7A7A7);
    REG32(NWRAM_B + 0x8000) = 0xB7B7B7B7;
    Check(r, kCheckNwramB, REG32(NWRAM_B + 0x8000), 0xB7B7B7B7);

    REG_IE2 = 0xFFFFFFFF;
    Check(r, kCheckIe2Mask, REG_IE2, 0x7FF7);
    REG_IE2 = 0;

    REG_NDMA_SRC(0) = (u32)source;
    REG_NDMA_DST(0) = (u32)dest;
    REG_NDMA_TOTAL(0) = 4;
    REG_NDMA_BLOCK(0) = 4;
    REG_NDMA_CNT(0) = NDMA_ENABLE | NDMA_IMMEDIATE;
    while (REG_NDMA_CNT(0) & NDMA_ENABLE) {
    }
    u32 copied = 0;
    for (u32 i = 0; i < 4; i++) copied += dest[i] == source[i];
    Check(r, kCheckNdmaCopy, copied, 4);

    Check(r, kCheckConsoleId, REG_CONSOLE_ID, 0);
    // The ARM7i BIOS answers only code running inside it.
    Check(r, kCheckBiosHidden, LoadWord(0x00000100), 0xFFFFFFFF);

    ResultsEnd(r);
    for (;;) Halt();
}
