// DSi registers the DSi-mode test ROM uses.
#pragma once

#include "../common/hw.h"

#define REG8(a) (*(volatile u8*)(a))

#define REG_SCFG_ROM REG16(0x04004000)
#define REG_SCFG_CLK REG16(0x04004004)
#define REG_SCFG_EXT REG32(0x04004008)
#define REG_MBK(i) REG32(0x04004040 + 4 * (i))
#define REG_MBK_BYTE(i) REG8(0x04004040 + (i))
#define REG_NDMA_SRC(n) REG32(0x04004104 + 0x1C * (n))
#define REG_NDMA_DST(n) REG32(0x04004108 + 0x1C * (n))
#define REG_NDMA_TOTAL(n) REG32(0x0400410C + 0x1C * (n))
#define REG_NDMA_BLOCK(n) REG32(0x04004110 + 0x1C * (n))
#define REG_NDMA_FILL(n) REG32(0x04004118 + 0x1C * (n))
#define REG_NDMA_CNT(n) REG32(0x0400411C + 0x1C * (n))
#define REG_IE2 REG32(0x04000218)
#define REG_I2C_DATA REG8(0x04004500)
#define REG_I2C_CNT REG8(0x04004501)
#define REG_SNDEXCNT REG16(0x04004700)
#define REG_CONSOLE_ID REG32(0x04004D00)

#define NDMA_ENABLE (1u << 31)
#define NDMA_IMMEDIATE (0x10u << 24)
#define NDMA_SRC_FILL (3u << 13)

#define I2C_LAST 0x01
#define I2C_START 0x02
#define I2C_ACK 0x10
#define I2C_READ 0x20
#define I2C_BUSY 0x80

// The window addresses the ROM's NWRAM settings give.
#define NWRAM_A 0x03000000
#define NWRAM_B 0x03100000
#define NWRAM_C 0x03200000
