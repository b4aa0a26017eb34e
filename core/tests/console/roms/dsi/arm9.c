// DSi-mode ROM, ARM9 side: the SCFG state a DSi boot leaves, 16 MiB of main
// RAM, NWRAM through the windows of the header, and the new DMA.
#include "dsi_regs.h"

enum {
    kCheckScfgExt,
    kCheckRomControl,
    kCheckClock,
    kCheckNoMirror,
    kCheckHiddenWord,
    kCheckHeaderCopy,
    kCheckMbkBanks,
    kCheckNwramA,
    kCheckNwramAEmptySlot,
    kCheckNwramBBothBanks,
    kCheckProtectedBank,
    kCheckNdmaFill,
    kCheckNdmaCopy,
    kCheckNdmaDone,
};

static void NdmaImmediate(u32 n, u32 src, u32 dst, u32 words, u32 mode) {
    REG_NDMA_FILL(n) = src;
    REG_NDMA_SRC(n) = src;
    REG_NDMA_DST(n) = dst;
    REG_NDMA_TOTAL(n) = words;
    REG_NDMA_BLOCK(n) = words;
    REG_NDMA_CNT(n) = NDMA_ENABLE | NDMA_IMMEDIATE | mode;
    while (REG_NDMA_CNT(n) & NDMA_ENABLE) {
    }
}

int main(void) {
    volatile Results* r = RESULTS_ARM9;
    ResultsBegin(r);

    Check(r, kCheckScfgExt, REG_SCFG_EXT, 0x8307F100);
    Check(r, kCheckRomControl, REG8(0x04004000), 0x01);
    Check(r, kCheckClock, REG_SCFG_CLK, 0x0187);

    REG32(0x02000100) = 0x11111111;
    REG32(0x02400100) = 0x22222222;
    Check(r, kCheckNoMirror, REG32(0x02000100), 0x11111111);
    Check(r, kCheckHiddenWord, REG32(0x02FE71B0), 0xFFFFFFFF);
    // The boot's copy of the header carries the game code.
    Check(r, kCheckHeaderCopy, REG32(0x02FFFE0C), 0x54434E46);

    Check(r, kCheckMbkBanks, REG_MBK(0), 0x00008180);
    REG32(NWRAM_A) = 0xA9A9A9A9;
    Check(r, kCheckNwramA, REG32(NWRAM_A), 0xA9A9A9A9);
    Check(r, kCheckNwramAEmptySlot, REG32(NWRAM_A + 0x10000), 0);

    // B banks 0 and 1 share the slot: the write reaches both, which shows
    // once bank 0 is taken away.
    REG32(NWRAM_B + 8) = 0xB0B0B0B0;
    REG_MBK_BYTE(4) = 0x00;
    Check(r, kCheckNwramBBothBanks, REG32(NWRAM_B + 8), 0xB0B0B0B0);

    REG_MBK_BYTE(13) = 0x00;
    Check(r, kCheckProtectedBank, REG_MBK_BYTE(13), 0x84);

    // In fill mode the source register is not read: the fill word goes out.
    NdmaImmediate(0, 0x5A5A5A5A, 0x02100000, 16, NDMA_SRC_FILL);
    u32 filled = 0;
    for (u32 i = 0; i < 16; i++) filled += REG32(0x02100000 + 4 * i) == 0x5A5A5A5A;
    Check(r, kCheckNdmaFill, filled, 16);

    for (u32 i = 0; i < 8; i++) REG32(0x02100100 + 4 * i) = 0x01010101 * (i + 1);
    NdmaImmediate(1, 0x02100100, NWRAM_C + 0x8000, 8, 0);
    u32 copied = 0;
    for (u32 i = 0; i < 8; i++) copied += REG32(NWRAM_C + 0x8000 + 4 * i) == 0x01010101 * (i + 1);
    Check(r, kCheckNdmaCopy, copied, 8);
    Check(r, kCheckNdmaDone, REG_NDMA_CNT(1) >> 31, 0);

    ResultsEnd(r);
    for (;;) Halt();
}
