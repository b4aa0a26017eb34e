#include <vector>

#include "core/tests/bus_fixture.h"

namespace Tessarin {
namespace dma_test {
namespace {

using test::MakeConsole;

constexpr u32 kEnable = 1u << 31, kIrq = 1u << 30, kWord = 1u << 26, kRepeat = 1u << 25;

// Runs one CPU's channels the way the frame loop does, with a long slice.
void RunDma(NDS& n, u32 cpu) {
    if (cpu == 0) {
        n.currentCpu = 0;
        n.arm9Target = n.arm9Timestamp + (1ull << 40);
    } else {
        n.currentCpu = 1;
        n.arm7Target = n.arm7Timestamp + (1ull << 40);
    }
    for (u32 i = 0; i < 4; i++) n.dmas[cpu * 4 + i].Run();
}

void FillMainRam(NDS& n, u32 addr, u32 words) {
    for (u32 i = 0; i < words; i++) n.ARM9Write32(addr + 4 * i, 0x1000 + i);
}

TEST(Dma, ImmediateWordCopy) {
    for (bool irq : {false, true}) {
        auto n = MakeConsole();
        FillMainRam(*n, 0x02000000, 17);
        n->ARM9IOWrite32(0x040000B0, 0x02000000);
        n->ARM9IOWrite32(0x040000B4, 0x02100000);
        n->ARM9IOWrite32(0x040000B8, 0x84000010 | (irq ? kIrq : 0));
        EXPECT_EQ(n->cpuStopMask, 1u); // the ARM9 is off the bus
        RunDma(*n, 0);
        for (u32 i = 0; i < 16; i++) EXPECT_EQ(n->ARM9Read32(0x02100000 + 4 * i), 0x1000 + i);
        EXPECT_EQ(n->ARM9Read32(0x02100040), 0u);
        EXPECT_EQ(n->ARM9IORead32(0x040000B8) & kEnable, 0u);
        EXPECT_EQ(n->IF[0], irq ? 1u << IRQ_DMA0 : 0u);
        EXPECT_EQ(n->cpuStopMask, 0u);
        EXPECT_FALSE(n->dmas[0].inProgress);
    }
}

TEST(Dma, AddressControl) {
    struct Case {
        u32 dstCtl, srcCtl;
        u32 srcAfter, dstAfter;
    };
    // Four halfwords from 0x02000010 to 0x02100010.
    const Case cases[] = {
        {0, 0, 0x02000018, 0x02100018},
        {1, 0, 0x02000018, 0x02100008},
        {2, 1, 0x02000008, 0x02100010},
        {3, 0, 0x02000018, 0x02100018},
    };
    for (const Case& c : cases) {
        auto n = MakeConsole();
        DMA& d = n->dmas[1];
        d.source = 0x02000010;
        d.destination = 0x02100010;
        d.DmaWriteControl(kEnable | (c.srcCtl << 23) | (c.dstCtl << 21) | 4);
        RunDma(*n, 0);
        EXPECT_EQ(d.curSource, c.srcAfter) << c.dstCtl << " " << c.srcCtl;
        EXPECT_EQ(d.curDestination, c.dstAfter) << c.dstCtl << " " << c.srcCtl;
    }
}

TEST(Dma, ZeroCountMeansTheFullCount) {
    struct Case {
        u32 cpu, channel, units;
    };
    for (const Case& c : {Case{1, 3, 0x10000}, Case{1, 0, 0x4000}, Case{1, 2, 0x4000}, Case{0, 1, 0x200000}}) {
        auto n = MakeConsole();
        DMA& d = n->dmas[c.cpu * 4 + c.channel];
        d.source = 0x02000000;
        d.destination = 0x02200000;
        d.DmaWriteControl(kEnable);
        EXPECT_EQ(d.remaining, c.units) << c.cpu << " " << c.channel;
        EXPECT_EQ(d.running, 2u);
    }
}

TEST(Dma, RepeatAtVBlankReloadsOnlyAReloadingDestination) {
    for (u32 dstCtl : {0u, 3u}) {
        auto n = MakeConsole();
        FillMainRam(*n, 0x02000000, 8);
        DMA& d = n->dmas[2];
        d.source = 0x02000000;
        d.destination = 0x02100000;
        d.DmaWriteControl(kEnable | kRepeat | kWord | (1u << 27) | (dstCtl << 21) | 2);
        EXPECT_EQ(d.running, 0u); // waits for the vertical blank
        EXPECT_TRUE(n->DmaIsModeActive(0, 1));
        n->DmaCheckStart(0, 1);
        RunDma(*n, 0);
        EXPECT_TRUE(d.control & kEnable);
        n->DmaCheckStart(0, 1);
        RunDma(*n, 0);
        // Source keeps counting; the destination restarts only with control 3.
        EXPECT_EQ(n->ARM9Read32(0x02100000), dstCtl == 3 ? 0x1002u : 0x1000u);
        EXPECT_EQ(n->ARM9Read32(0x02100008), dstCtl == 3 ? 0u : 0x1002u);
        n->DmaStopMode(0, 1);
        EXPECT_FALSE(n->DmaIsModeActive(0, 1));
    }
}

TEST(Dma, EnableWhileEnabledDoesNotRestart) {
    auto n = MakeConsole();
    DMA& d = n->dmas[0];
    d.source = 0x02000000;
    d.destination = 0x02100000;
    d.DmaWriteControl(kEnable | (1u << 27) | 8);
    d.DmaWriteControl(kEnable | 8); // now immediate mode, but bit 31 did not rise
    EXPECT_EQ(d.running, 0u);
    EXPECT_EQ(d.startMode, 1u);
    EXPECT_FALSE(n->DmaIsRunning(0));
}

TEST(Dma, GeometryFifoModeMovesBurstsOf112) {
    auto n = MakeConsole();
    DMA& d = n->dmas[3];
    // The FIFO looks more than half full, so the engine asks for no burst of
    // its own and the test hands them out; with geometry off the words are dropped.
    Gpu3dSetEnabled(n->gpu.gpu3d, false, false);
    n->gpu.gpu3d.fifo_count = 200;
    d.source = 0x02000000;
    d.destination = 0x04000400;
    d.DmaWriteControl(kEnable | kWord | (7u << 27) | (2u << 21) | 300);
    EXPECT_EQ(d.running, 0u); // started by the 3D engine
    for (u32 burst : {112u, 112u, 76u}) {
        n->DmaCheckStart(0, 7);
        u32 before = d.remaining;
        EXPECT_EQ(d.iterCount, burst);
        EXPECT_TRUE(d.geometryFifoCopy);
        RunDma(*n, 0);
        EXPECT_EQ(before - d.remaining, burst);
        EXPECT_EQ(d.running, 0u);
        EXPECT_EQ(n->cpuStopMask, 0u);
    }
    EXPECT_FALSE(d.inProgress);
    EXPECT_EQ(d.control & kEnable, 0u);
}

TEST(Dma, TransferContinuesInTheNextSliceWhenTimeRunsOut) {
    auto n = MakeConsole();
    DMA& d = n->dmas[0];
    d.source = 0x02000000;
    d.destination = 0x02100000;
    d.DmaWriteControl(kEnable | kWord | 100);
    n->currentCpu = 0;
    n->arm9Target = n->arm9Timestamp + (18 << 1) * 10; // time for ten units
    d.Run();
    EXPECT_EQ(d.remaining, 90u);
    EXPECT_EQ(d.running, 1u);
    EXPECT_EQ(n->cpuStopMask, 1u);
    RunDma(*n, 0);
    EXPECT_EQ(d.remaining, 0u);
    EXPECT_EQ(n->cpuStopMask, 0u);
}

TEST(Dma, StallStopsBeforeTheNextUnit) {
    auto n = MakeConsole();
    DMA& d = n->dmas[0];
    d.source = 0x02000000;
    d.destination = 0x02100000;
    d.DmaWriteControl(kEnable | 10);
    d.stall = true;
    RunDma(*n, 0);
    EXPECT_EQ(d.remaining, 10u);
    EXPECT_FALSE(d.stall); // cleared for the next slice
    RunDma(*n, 0);
    EXPECT_EQ(d.remaining, 0u);
}

TEST(Dma, UnimplementedStartModesStayEnabledAndNeverRun) {
    auto n = MakeConsole();
    n->dmas[0].DmaWriteControl(kEnable | (6u << 27) | 4);
    n->dmas[7].DmaWriteControl(kEnable | (3u << 28) | 4);
    EXPECT_EQ(n->dmas[0].running, 0u);
    EXPECT_EQ(n->dmas[7].startMode, 0x13u);
    EXPECT_TRUE(n->dmas[7].control & kEnable);
}

TEST(Dma, Arm7ChannelUsesTheArm7Bus) {
    auto n = MakeConsole();
    n->ARM7Write32(0x03800000, 0x11223344);
    n->ARM7IOWrite32(0x040000B0, 0x03800000);
    n->ARM7IOWrite32(0x040000B4, 0x02000000);
    n->ARM7IOWrite32(0x040000B8, 0x84000001);
    EXPECT_EQ(n->cpuStopMask, 1u << 16);
    RunDma(*n, 1);
    EXPECT_EQ(n->ARM9Read32(0x02000000), 0x11223344u);
    // Into main RAM from a 32-bit page: the first entry of write row 1.
    EXPECT_EQ(n->arm7Timestamp, 9u);
}

// Unit costs in system cycles, before the ARM9 clock shift.
TEST(Dma, UnitTimings) {
    struct Case {
        const char* name;
        u32 src, dst;
        u32 control; // without enable and count
        std::vector<u32> costs;
    };
    const Case cases[] = {
        {"main RAM to main RAM, 16-bit", 0x02000000, 0x02100000, 0, {16, 16, 16}},
        {"main RAM to main RAM, 32-bit", 0x02000000, 0x02100000, kWord, {18, 18}},
        {"main RAM to VRAM, 16-bit, read row 0", 0x02000000, 0x06000000, 0, {7, 3, 2, 2, 2}},
        {"main RAM to palette, 32-bit, read row 0", 0x02000000, 0x05000000, kWord, {9, 4, 3, 3}},
        {"main RAM to I/O, 32-bit, read row 1", 0x02000000, 0x04000400, kWord | (2u << 21), {9, 3, 2}},
        {"main RAM to GBA ROM, 16-bit, read row 2", 0x02000000, 0x08000000, 0, {10, 8, 7}},
        {"decrementing main RAM source, 16-bit", 0x02000010, 0x06000000, 1u << 23, {1 + 8, 1 + 8}},
        {"VRAM to main RAM, 16-bit, write row 0", 0x06000000, 0x02000000, 0, {8, 2, 2}},
        {"fixed main RAM destination, 32-bit", 0x06000000, 0x02000000, kWord | (2u << 21), {2 + 8, 2 + 8}},
        {"I/O to VRAM, 16-bit", 0x04000000, 0x06000000, 0, {2, 2, 2}},
        {"VRAM to VRAM, 16-bit: shared region", 0x06000000, 0x06100000, 0, {3, 3}},
    };
    for (const Case& c : cases) {
        auto n = MakeConsole();
        n->POWCNT1 = 0x0203;
        DMA& d = n->dmas[0];
        d.source = c.src;
        d.destination = c.dst;
        d.DmaWriteControl(kEnable | c.control | u32(c.costs.size()));
        n->currentCpu = 0;
        for (size_t i = 0; i < c.costs.size(); i++) {
            u64 before = n->arm9Timestamp;
            n->arm9Target = before + 1; // one unit per slice
            d.Run();
            EXPECT_EQ(n->arm9Timestamp - before, u64(c.costs[i]) << 1) << c.name << " unit " << i;
        }
    }
}

TEST(Dma, BurstRows) {
    const DmaBurstRows& rows = DmaBurstTables();
    struct Probe {
        const u8* row;
        u32 index;
        u8 value;
    };
    // clang-format off
    const Probe probes[] = {
        {rows.read[0][0], 0, 7},    {rows.read[0][0], 118, 2},   {rows.read[0][0], 119, 7},
        {rows.read[0][0], 240, 0},  {rows.read[0][2], 2 + 32, 12}, {rows.read[0][2], 239, 8},
        {rows.read[0][2], 240, 0},  {rows.read[1][0], 79, 9},    {rows.read[1][2], 2 + 25 + 1, 10},
        {rows.read[1][3], 95, 17},  {rows.read[1][3], 96, 0},    {rows.write[0][1], 47, 5},
        {rows.write[0][1], 48, 0},  {rows.write[1][3], 17, 14},  {rows.write[1][3], 18, 0},
    };
    // clang-format on
    for (const Probe& p : probes) EXPECT_EQ(p.row[p.index], p.value) << p.index;
}

} // namespace
} // namespace dma_test
} // namespace Tessarin
