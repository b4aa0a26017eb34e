#include "core/tests/bus_fixture.h"

namespace Tessarin {
namespace io_map_test {
namespace {

using test::MakeConsole;

TEST(IoMap, KeyinputReadsClearTheLagFlagOnlyFromTheArm9) {
    auto n = MakeConsole();
    n->lagFlag = true;
    EXPECT_EQ(n->ARM7IORead32(0x04000130), 0x000003FFu);
    EXPECT_TRUE(n->lagFlag);
    EXPECT_EQ(n->ARM9IORead32(0x04000130), 0x000003FFu);
    EXPECT_FALSE(n->lagFlag);
    n->lagFlag = true;
    EXPECT_EQ(n->ARM9IORead8(0x04000131), 0x03u);
    EXPECT_FALSE(n->lagFlag);

    n->ARM9IOWrite32(0x04000130, 0xC0030000); // the 32-bit write sets KEYCNT
    EXPECT_EQ(n->KEYCNT[0], 0xC003);
    EXPECT_EQ(n->ARM9IORead32(0x04000130), 0xC00303FFu);
    n->ARM7IOWrite8(0x04000133, 0x40);
    EXPECT_EQ(n->ARM7IORead16(0x04000132), 0x4000);
}

TEST(IoMap, ExtKeyInAndRcnt) {
    auto n = MakeConsole();
    n->SetKeyMask(0xBFF); // X held
    n->SetLidClosed(true);
    EXPECT_EQ(n->ARM7IORead16(0x04000136), 0x00FE);
    n->ARM7IOWrite16(0x04000134, 0x8000);
    EXPECT_EQ(n->ARM7IORead32(0x04000134), 0x00FE8000u);
    EXPECT_EQ(n->RCNT, 0x8000);
}

TEST(IoMap, EmulatorIdentification) {
    auto n = MakeConsole();
    const char id[] = "Tessarin 1.1";
    for (u32 i = 0; i < 16; i++) EXPECT_EQ(n->ARM9IORead8(0x04FFFA00 + i), i < 12 ? u8(id[i]) : 0u) << i;
}

TEST(IoMap, SystemClockWindowReadsTheRunningCpusTime) {
    auto n = MakeConsole();
    n->currentCpu = 0;
    n->arm9Timestamp = 0x0000000300000010ull << 1;
    EXPECT_EQ(n->ARM9IORead32(0x04FFFA20), 0x10u);
    EXPECT_EQ(n->ARM9IORead32(0x04FFFA24), 0x3u);
    n->currentCpu = 1;
    n->arm7Timestamp = 77;
    EXPECT_EQ(n->ARM9IORead32(0x04FFFA20), 77u);
}

TEST(IoMap, ExMemCntWrite) {
    auto n = MakeConsole();
    n->ARM9IOWrite16(0x04000204, 0xFFFF);
    EXPECT_EQ(n->ARM9IORead16(0x04000204), 0xE8FF);
    n->ARM7IOWrite16(0x04000204, 0x0003);
    EXPECT_EQ(n->ARM7IORead16(0x04000204), 0xE883);
}

TEST(IoMap, PostFlags) {
    auto n = MakeConsole();
    n->ARM9IOWrite8(0x04000300, 1);
    n->ARM9IOWrite16(0x04000300, 0);
    EXPECT_EQ(n->ARM9IORead8(0x04000300), 1u);
    n->ARM9IOWrite8(0x04000300, 2);
    EXPECT_EQ(n->ARM9IORead32(0x04000300), 3u);

    n->arm7.R[15] = 0x02380000; // outside the BIOS: ignored
    n->ARM7IOWrite8(0x04000300, 1);
    EXPECT_EQ(n->ARM7IORead8(0x04000300), 0u);
    n->arm7.R[15] = 0x1000;
    n->ARM7IOWrite8(0x04000300, 1);
    EXPECT_EQ(n->ARM7IORead8(0x04000300), 1u);
    n->ARM7IOWrite16(0x04000300, 0); // bit 0 already set: ignored
    EXPECT_EQ(n->ARM7IORead16(0x04000300), 1u);
}

TEST(IoMap, MathRegistersAtEveryWidth) {
    auto n = MakeConsole();
    n->SQRTCNT = 0x0001;
    n->sqrtRes = 0xA1B2C3D4;
    EXPECT_EQ(n->ARM9IORead32(0x040002B0), 1u);
    EXPECT_EQ(n->ARM9IORead16(0x040002B6), 0xA1B2);
    EXPECT_EQ(n->ARM9IORead8(0x040002B5), 0xC3u);
    n->divQuotient = 0x1122334455667788ull;
    EXPECT_EQ(n->ARM9IORead32(0x040002A4), 0x11223344u);
    EXPECT_EQ(n->ARM9IORead8(0x040002A0), 0x88u);

    // Only 32-bit operand writes start the divider.
    n->ARM9IOWrite16(0x04000290, 5);
    EXPECT_EQ(n->DIVCNT & 0x8000, 0);
    EXPECT_EQ(n->divNumerator & 0xFFFF, 0u);
    n->ARM9IOWrite32(0x04000290, 5);
    EXPECT_EQ(n->DIVCNT & 0x8000, 0x8000);
    EXPECT_EQ(n->ARM9IORead32(0x04000290), 5u);
}

TEST(IoMap, InterruptRegisters) {
    auto n = MakeConsole();
    n->ARM9IOWrite8(0x04000208, 0xFF);
    EXPECT_EQ(n->IME[0], 1u);
    n->ARM9IOWrite16(0x04000212, 0x0004);
    n->ARM9IOWrite16(0x04000210, 0x0001);
    EXPECT_EQ(n->ARM9IORead32(0x04000210), 0x00040001u);

    // Writing 1s acknowledges, writing 0s leaves requests alone.
    n->IF[0] = 0x00050003;
    n->ARM9IOWrite16(0x04000214, 0x0001);
    EXPECT_EQ(n->IF[0], 0x00050002u);
    n->ARM9IOWrite16(0x04000216, 0x0004);
    EXPECT_EQ(n->IF[0], 0x00010002u);
    EXPECT_EQ(n->ARM9IORead16(0x04000216), 0x0001);
    n->ARM9IOWrite32(0x04000214, 0xFFFFFFFF);
    EXPECT_EQ(n->IF[0], 0u);

    // The ARM7 map decodes IF at 32 bits only.
    n->IF[1] = 0x3;
    n->ARM7IOWrite16(0x04000214, 0x1);
    EXPECT_EQ(n->IF[1], 0x3u);
    EXPECT_EQ(n->ARM7IORead16(0x04000214), 0u);
    n->ARM7IOWrite32(0x04000214, 0x1);
    EXPECT_EQ(n->ARM7IORead32(0x04000214), 0x2u);
}

TEST(IoMap, WramcntThroughTheVramControlBlock) {
    auto n = MakeConsole();
    n->ARM9IOWrite8(0x04000247, 3);
    EXPECT_EQ(n->WRAMCNT, 3);
    EXPECT_EQ(n->ARM7IORead8(0x04000241), 3u);
    n->ARM9IOWrite16(0x04000246, 0x0100);
    EXPECT_EQ(n->WRAMCNT, 1);
    n->ARM9IOWrite32(0x04000244, 0x02000000);
    EXPECT_EQ(n->WRAMCNT, 2);
    EXPECT_EQ(n->ARM9IORead8(0x04000247), 2u);
    EXPECT_EQ(n->ARM9IORead32(0x04000244) >> 24, 2u);
}

TEST(IoMap, CardRegistersReachEachCpusBlock) {
    auto n = MakeConsole();
    NDSCart::CartSlot& slot = *n->cartSlot;
    n->ARM9IOWrite32(0x040001A0, 0x00AB8040);
    EXPECT_EQ(slot.ReadSpiCnt(0), 0x8040);
    n->ARM7IOWrite16(0x040001A6, 0x2000);
    EXPECT_EQ(slot.ReadRomCnt(1), 0x20000000u);
    EXPECT_EQ(slot.ReadRomCnt(0), 0u);
    n->ARM9IOWrite8(0x040001A8, 0xB7);
    n->ARM9IOWrite32(0x040001AC, 0x04030201);
    EXPECT_EQ(slot.regs[0].command[0], 0xB7);
    EXPECT_EQ(slot.regs[0].command[4], 0x01);
    EXPECT_EQ(slot.regs[0].command[7], 0x04);
    EXPECT_EQ(n->ARM9IORead8(0x040001A1), 0x80u);
    EXPECT_EQ(n->ARM7IORead32(0x040001A4), 0x20000000u);
}

TEST(IoMap, DmaRegisters) {
    auto n = MakeConsole();
    n->ARM9IOWrite32(0x040000BC, 0x02000000); // DMA1 source
    n->ARM9IOWrite32(0x040000C0, 0x02100000); // DMA1 destination
    n->ARM9IOWrite16(0x040000C4, 0x0010);     // DMA1 count, not yet enabled
    EXPECT_EQ(n->dmas[1].source, 0x02000000u);
    EXPECT_EQ(n->dmas[1].destination, 0x02100000u);
    EXPECT_EQ(n->ARM9IORead32(0x040000C4), 0x10u);
    n->ARM7IOWrite32(0x040000D4, 0x03800000); // ARM7 DMA3 source
    EXPECT_EQ(n->dmas[7].source, 0x03800000u);
    n->ARM9IOWrite16(0x040000E2, 0xBEEF);
    n->ARM9IOWrite16(0x040000E0, 0xCAFE);
    EXPECT_EQ(n->ARM9IORead32(0x040000E0), 0xBEEFCAFEu);
}

TEST(IoMap, HaltCnt) {
    auto n = MakeConsole();
    n->ARM7IOWrite8(0x04000301, 0x80);
    EXPECT_EQ(n->arm7.halted, 1);
    n->arm7.halted = 0;
    n->ARM7IOWrite8(0x04000301, 0xC0);
    EXPECT_TRUE(n->cpuStopMask & (1u << 30));
    EXPECT_EQ(n->arm7.halted, 2);
    n->running = true;
    n->ARM7IOWrite8(0x04000301, 0x40); // GBA mode: the console stops
    EXPECT_FALSE(n->running);
}

TEST(IoMap, PowerControl) {
    auto n = MakeConsole();
    n->ARM9IOWrite16(0x04000304, 0xFFFF);
    EXPECT_EQ(n->ARM9IORead32(0x04000304), 0x820Fu);
    n->ARM7IOWrite32(0x04000304, 0xFFFF);
    EXPECT_EQ(n->ARM7IORead8(0x04000304), 3u);
}

TEST(IoMap, UnknownRegistersReadZero) {
    auto n = MakeConsole();
    EXPECT_EQ(n->ARM9IORead32(0x04000400), 0u);
    EXPECT_EQ(n->ARM9IORead16(0x04004004), 0u);
    EXPECT_EQ(n->ARM7IORead8(0x04000600), 0u);
    EXPECT_EQ(n->ARM7IORead32(0x04004010), 0u);
    n->ARM9IOWrite32(0x04000600, 1);
    n->ARM7IOWrite16(0x04000700, 1);
}

} // namespace
} // namespace io_map_test
} // namespace Tessarin
