#include <array>

#include "core/tests/bus_fixture.h"

namespace Tessarin {
namespace bus_arm7_test {
namespace {

using test::MakeConsole;

TEST(Arm7Bus, BiosReadProtection) {
    struct Case {
        u32 pc;
        u16 biosProt;
        u32 addr;
        bool readable;
    };
    const Case cases[] = {
        {0x02380000, 0x0000, 0x0010, false}, // code outside the BIOS sees all ones
        {0x00000100, 0x0000, 0x0010, true},
        {0x00000100, 0x1204, 0x0020, true},  // BIOS code below the boundary reads everything
        {0x00002000, 0x1204, 0x0020, false}, // BIOS code above it cannot read below it
        {0x00002000, 0x1204, 0x2000, true},
        {0x00003FFF, 0x1204, 0x1204, true},
    };
    for (const Case& c : cases) {
        auto n = MakeConsole();
        for (u32 i = 0; i < kArm7BiosSize; i++) n->arm7Bios[i] = u8(i * 13 + 1);
        n->arm7.R[15] = c.pc;
        n->arm7BiosProt = c.biosProt;
        u32 a = c.addr;
        EXPECT_EQ(n->ARM7Read8(a), c.readable ? n->arm7Bios[a] : 0xFFu) << std::hex << c.pc << " " << a;
        u32 word =
            n->arm7Bios[a] | (n->arm7Bios[a + 1] << 8) | (n->arm7Bios[a + 2] << 16) | (u32(n->arm7Bios[a + 3]) << 24);
        EXPECT_EQ(n->ARM7Read32(a), c.readable ? word : 0xFFFFFFFFu);
        EXPECT_EQ(n->ARM7Read16(a), c.readable ? u16(word) : 0xFFFFu);
        MemRegion r;
        EXPECT_EQ(n->ARM7GetMemRegion(a, false, &r), c.readable);
    }
}

TEST(Arm7Bus, BiosIgnoresWrites) {
    auto n = MakeConsole();
    n->arm7.R[15] = 0x100;
    n->ARM7Write32(0x100, 0xFFFFFFFF);
    EXPECT_EQ(n->ARM7Read32(0x100), 0u);
}

TEST(Arm7Bus, BiosProtIsWriteOnce) {
    auto n = MakeConsole();
    n->ARM7IOWrite16(0x04000308, 0x1205);
    EXPECT_EQ(n->arm7BiosProt, 0x1204);
    n->ARM7IOWrite32(0x04000308, 0x0100);
    EXPECT_EQ(n->arm7BiosProt, 0x1204);
    EXPECT_EQ(n->ARM7IORead16(0x04000308), 0x1204);
}

TEST(Arm7Bus, Arm7WramShowsThroughWhenNoWindowIsMapped) {
    auto n = MakeConsole();
    n->ARM7Write32(0x03800000, 0xA5A5A5A5);
    EXPECT_EQ(n->ARM7Read32(0x03810000), 0xA5A5A5A5u); // 64 KiB mirror
    EXPECT_EQ(n->ARM7Read32(0x03000000), 0xA5A5A5A5u); // WRAMCNT 0: no window
    MemRegion r;
    ASSERT_TRUE(n->ARM7GetMemRegion(0x03000000, false, &r));
    EXPECT_EQ(r.mem, n->arm7Wram);
    EXPECT_EQ(r.mask, 0xFFFFu);

    n->MapSharedWram(3);
    EXPECT_FALSE(n->ARM7GetMemRegion(0x03000000, false, &r));
    EXPECT_EQ(r.mem, nullptr);
    ASSERT_TRUE(n->ARM7GetMemRegion(0x03800000, false, &r));
    n->ARM7Write32(0x03000000, 0x5A5A5A5A);
    EXPECT_EQ(n->ARM7Read32(0x03800000), 0xA5A5A5A5u);
    EXPECT_EQ(n->ARM7Read32(0x03000000), 0x5A5A5A5Au);
    ASSERT_TRUE(n->ARM7GetMemRegion(0x02000000, true, &r));
    EXPECT_EQ(r.mem, n->mainRam);
}

// The ARM7 fetches code from main RAM and its own WRAM without the bus; code
// in the shared WRAM window must still see a remap made while it runs, and
// code that runs off the end of main RAM must leave it.
void RunArm7(NDS& n) {
    n.arm7Target = n.arm7Timestamp + 200;
    n.arm7.Execute();
}

TEST(Arm7Bus, CodeFetchesFollowASharedWramRemap) {
    auto n = MakeConsole();
    // add r0, r0, #1; b .-4 in the shared WRAM, add r1, r1, #1; b .-4 in the ARM7's own.
    n->MapSharedWram(3);
    n->ARM7Write32(0x03000000, 0xE2800001);
    n->ARM7Write32(0x03000004, 0xEAFFFFFD);
    n->ARM7Write32(0x03800000, 0xE2811001);
    n->ARM7Write32(0x03800004, 0xEAFFFFFD);
    n->MapSharedWram(0); // the ARM7's own WRAM shows through at 0x03000000
    n->arm7.JumpTo(0x03000000);
    RunArm7(*n);
    EXPECT_GT(n->arm7.R[1], 0u);
    EXPECT_EQ(n->arm7.R[0], 0u);
    n->MapSharedWram(3);
    u32 before = n->arm7.R[1];
    RunArm7(*n);
    EXPECT_GT(n->arm7.R[0], 0u);
    EXPECT_LE(n->arm7.R[1], before + 2); // only what the pipeline already held
}

TEST(Arm7Bus, CodeRunningOffTheEndOfMainRamLeavesIt) {
    auto n = MakeConsole();
    n->MapSharedWram(3);
    n->ARM7Write32(0x02FFFFF8, 0xE1A00000); // nop; nop; then on into the shared WRAM
    n->ARM7Write32(0x02FFFFFC, 0xE1A00000);
    n->ARM7Write32(0x03000000, 0xE2811001); // add r1, r1, #1; b .-4
    n->ARM7Write32(0x03000004, 0xEAFFFFFD);
    n->ARM7Write32(0x02000000, 0xE2800001); // what main RAM's first word holds: add r0, r0, #1
    n->ARM7Write32(0x02000004, 0xEAFFFFFD);
    n->arm7.JumpTo(0x02FFFFF8);
    RunArm7(*n);
    EXPECT_GT(n->arm7.R[1], 0u);
    EXPECT_EQ(n->arm7.R[0], 0u);
}

TEST(Arm7Bus, VramBanksCAndDAreOredOnReadAndBothWritten) {
    auto n = MakeConsole();
    u8* bankC = n->gpu.bankBase[2];
    u8* bankD = n->gpu.bankBase[3];
    bankC[0x10] = 0x0F;
    bankD[0x10] = 0xF0;
    EXPECT_EQ(n->ARM7Read8(0x06000010), 0u); // nothing mapped
    n->gpu.vramMapArm7[0] = 4 | 8;
    EXPECT_EQ(n->ARM7Read8(0x06000010), 0xFFu);
    EXPECT_EQ(n->ARM7Read8(0x06040010), 0xFFu); // the 256 KiB window repeats

    n->ARM7Write8(0x06000001, 0x42); // byte writes reach ARM7 VRAM
    EXPECT_EQ(bankC[1], 0x42);
    EXPECT_EQ(bankD[1], 0x42);
    EXPECT_EQ(bankC[0], 0);

    n->gpu.vramMapArm7[0] = 0;
    n->gpu.vramMapArm7[1] = 8; // bank D in the upper half only
    n->ARM7Write16(0x06020020, 0xBEEF);
    EXPECT_EQ(n->ARM7Read16(0x06020020), 0xBEEF);
    EXPECT_EQ(n->ARM7Read16(0x06000020), 0u);
}

TEST(Arm7Bus, WirelessPortNeedsPower) {
    auto n = MakeConsole();
    EXPECT_EQ(n->ARM7Read16(0x04800000), 0u);
    n->ARM7Write16(0x04800000, 0x1234); // dropped without power
    EXPECT_EQ(n->ARM7Read32(0x04810000), 0u);
}

TEST(Arm7Bus, WirelessWaitStatesFollowWifiWaitCntWhenPowered) {
    auto n = MakeConsole();
    auto entries = [&](u32 addr) {
        const u8* t = n->arm7MemTimings[addr >> 15];
        return std::array<int, 4>{t[0], t[1], t[2], t[3]};
    };
    n->ARM7IOWrite16(0x04000206, 0x30); // ignored without power
    EXPECT_EQ(n->WIFIWAITCNT, 0);
    EXPECT_EQ(n->ARM7IORead16(0x04000206), 0);

    n->ARM7IOWrite16(0x04000304, 2);
    n->ARM7IOWrite16(0x04000206, 0x30);
    EXPECT_EQ(n->ARM7IORead16(0x04000206), 0x30);
    EXPECT_EQ(entries(0x04800000), (std::array<int, 4>{10, 6, 16, 12}));
    EXPECT_EQ(entries(0x04808000), (std::array<int, 4>{6, 4, 10, 8}));
    EXPECT_EQ(n->arm7Regions[0x04800000 >> 15], 0x10u);
    EXPECT_EQ(n->arm7Regions[0x04808000 >> 15], 0x20u);

    n->ARM7IOWrite16(0x04000304, 0); // power off: one cycle per access again
    EXPECT_EQ(entries(0x04800000), (std::array<int, 4>{1, 1, 1, 1}));
    n->ARM7IOWrite16(0x04000304, 2); // power back: the stored value applies again
    EXPECT_EQ(entries(0x04808000), (std::array<int, 4>{6, 4, 10, 8}));
}

TEST(Arm7Bus, DefaultTimingTable) {
    struct Case {
        u32 addr;
        u32 region;
        std::array<int, 4> entries;
    };
    // clang-format off
    const Case cases[] = {
        {0x00000000, 0x1, {1, 1, 1, 1}},  {0x00008000, 0x1, {1, 1, 1, 1}}, {0x00010000, 0x0, {1, 1, 1, 1}},
        {0x02000000, 0x2, {8, 1, 9, 2}},  {0x03800000, 0x4, {1, 1, 1, 1}}, {0x04000000, 0x8, {1, 1, 1, 1}},
        {0x04800000, 0x10, {1, 1, 1, 1}}, {0x06000000, 0x40, {1, 1, 2, 2}}, {0x08000000, 0x0, {1, 1, 1, 1}},
    };
    // clang-format on
    auto n = MakeConsole();
    for (const Case& c : cases) {
        const u8* t = n->arm7MemTimings[c.addr >> 15];
        EXPECT_EQ(n->arm7Regions[c.addr >> 15], c.region) << std::hex << c.addr;
        EXPECT_EQ((std::array<int, 4>{t[0], t[1], t[2], t[3]}), c.entries) << std::hex << c.addr;
    }
}

TEST(Arm7Bus, UnmappedAreasReadZeroAndDropWrites) {
    auto n = MakeConsole();
    n->arm7.R[15] = 0x02000000;
    for (u32 addr : {0x00004000u, 0x01000000u, 0x05000000u, 0x07000000u, 0x0B000000u}) {
        n->ARM7Write32(addr, 0xFFFFFFFF);
        EXPECT_EQ(n->ARM7Read8(addr), 0u) << std::hex << addr;
        EXPECT_EQ(n->ARM7Read16(addr), 0u) << std::hex << addr;
        EXPECT_EQ(n->ARM7Read32(addr), 0u) << std::hex << addr;
    }
}

} // namespace
} // namespace bus_arm7_test
} // namespace Tessarin
