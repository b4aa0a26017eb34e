#include <gtest/gtest.h>

#include <cstring>

#include "core/dsi/tests/dsi_fixture.h"
#include "core/io_common.h"

namespace Tessarin {
namespace dsi_memory_test {
namespace {

using dsi_test::MakeDsi;

// Words planted where the cases read them.
constexpr u32 kArm9iLow = 0x11223344, kArm9iHigh = 0x55667788, kDsArm9 = 0x99AABBCC;
constexpr u32 kArm7iLow = 0x13572468, kArm7iHigh = 0x24681357, kDsArm7 = 0xDEADC0DE;
constexpr u32 kMainRam = 0x0BADF00D, kHidden = 0x12345678;

void Plant(DSi& d) {
    BusStore<u32>(d.Arm9iBios + 0x100, kArm9iLow);
    BusStore<u32>(d.Arm9iBios + 0x8000, kArm9iHigh);
    BusStore<u32>(d.arm9Bios + 0x100, kDsArm9);
    BusStore<u32>(d.Arm7iBios + 0x100, kArm7iLow);
    BusStore<u32>(d.Arm7iBios + 0x8000, kArm7iHigh);
    BusStore<u32>(d.arm7Bios + 0x100, kDsArm7);
    BusStore<u32>(d.mainRam + 0x10, kMainRam);
    BusStore<u32>(d.mainRam + 0xFE71B0, kHidden);
}

u32 Read(DSi& d, u32 cpu, u32 addr, int width) {
    if (cpu == 0) return width == 8 ? d.ARM9Read8(addr) : width == 16 ? d.ARM9Read16(addr) : d.ARM9Read32(addr);
    return width == 8 ? d.ARM7Read8(addr) : width == 16 ? d.ARM7Read16(addr) : d.ARM7Read32(addr);
}

TEST(DsiMemoryMap, ReadsByRegionAndScfgState) {
    struct Case {
        const char* what;
        u32 cpu;
        u16 romControl;
        u16 exmem; // the ARM7's external memory control word
        u32 arm7Pc;
        u16 biosProt;
        u32 addr;
        int width;
        u32 expected;
    };
    const u32 inBios = 0x100, outside = 0x03800000;
    const Case cases[] = {
        {"ARM9i BIOS", 0, 0x0000, 0, inBios, 0, 0xFFFF0100, 32, kArm9iLow},
        {"ARM9i BIOS byte", 0, 0x0000, 0, inBios, 0, 0xFFFF0101, 8, 0x33},
        {"ARM9i upper half", 0, 0x0000, 0, inBios, 0, 0xFFFF8000, 32, kArm9iHigh},
        {"ARM9i upper half hidden", 0, 0x0001, 0, inBios, 0, 0xFFFF8000, 32, 0xFFFFFFFF},
        {"ARM9i upper half hidden, 16 bits", 0, 0x0001, 0, inBios, 0, 0xFFFF8002, 16, 0xFFFF},
        {"ARM9i lower half stays", 0, 0x0001, 0, inBios, 0, 0xFFFF0100, 32, kArm9iLow},
        {"DS ARM9 BIOS instead", 0, 0x0002, 0, inBios, 0, 0xFFFF0100, 32, kDsArm9},
        {"hidden main RAM word", 0, 0, 0, inBios, 0, 0x02FE71B0, 32, 0xFFFFFFFF},
        {"hidden word's halves", 0, 0, 0, inBios, 0, 0x02FE71B2, 16, 0x1234},
        {"hidden word's bytes", 0, 0, 0, inBios, 0, 0x02FE71B0, 8, 0x78},
        {"ARM9 main RAM second window", 0, 0, 0, inBios, 0, 0x0C000010, 32, kMainRam},
        {"ARM9 slot-2 area, ARM7 owns it", 0, 0, 0x0080, inBios, 0, 0x08000000, 32, 0},
        {"ARM9 slot-2 area, ARM9 owns it", 0, 0, 0x0000, inBios, 0, 0x09000000, 16, 0xFFFF},
        {"ARM7i BIOS from BIOS code", 1, 0x0000, 0, inBios, 0, 0x00000100, 32, kArm7iLow},
        {"ARM7i upper half", 1, 0x0000, 0, inBios, 0, 0x00008000, 32, kArm7iHigh},
        {"ARM7i upper half hidden", 1, 0x0100, 0, inBios, 0, 0x00008000, 32, 0xFFFFFFFF},
        {"ARM7i from outside code", 1, 0x0000, 0, outside, 0, 0x00000100, 32, 0xFFFFFFFF},
        {"below the bound from above it", 1, 0x0000, 0, 0x2000, 0x1000, 0x00000100, 32, 0xFFFFFFFF},
        {"below the bound from below it", 1, 0x0000, 0, 0x0800, 0x1000, 0x00000100, 32, kArm7iLow},
        {"DS ARM7 BIOS instead", 1, 0x0200, 0, inBios, 0, 0x00000100, 32, kDsArm7},
        {"ARM7 main RAM second window", 1, 0, 0, outside, 0, 0x0C000010, 32, kMainRam},
        {"ARM7 slot-2 area, ARM7 owns it", 1, 0, 0x0080, outside, 0, 0x08000000, 32, 0xFFFFFFFF},
        {"ARM7 slot-2 area, ARM9 owns it", 1, 0, 0x0000, outside, 0, 0x0A000000, 8, 0},
    };
    auto d = MakeDsi();
    Plant(*d);
    for (const Case& c : cases) {
        d->ScfgRomControl = c.romControl;
        d->EXMEMCNT[1] = c.exmem;
        d->arm7.R[15] = c.arm7Pc;
        d->arm7BiosProt = c.biosProt;
        EXPECT_EQ(Read(*d, c.cpu, c.addr, c.width), c.expected) << c.what;
    }
}

TEST(DsiMemoryMap, SecondMainRamWindowAndIgnoredSlotWrites) {
    auto d = MakeDsi();
    d->ARM9Write32(0x0C000020, 0xFEEDFACE);
    d->ARM7Write16(0x0C000024, 0xBEEF);
    EXPECT_EQ(d->ARM9Read32(0x02000020), 0xFEEDFACEu);
    EXPECT_EQ(d->ARM9Read16(0x02000024), 0xBEEFu);
    // 16 MiB: no mirror at 4 MiB.
    EXPECT_EQ(d->ARM9Read32(0x02400020), 0u);
}

TEST(DsiMemoryMap, FastCodeRegions) {
    struct Case {
        const char* what;
        u32 cpu;
        u16 romControl;
        u32 addr;
        bool write;
        int region; // 0 none, 1 main RAM, 2 ARM9i BIOS, 3 DS ARM9 BIOS
    };
    const Case cases[] = {
        {"ARM9 main RAM", 0, 0, 0x02123456, false, 1},
        {"ARM9 second window", 0, 0, 0x0C000000, true, 1},
        {"ARM9i BIOS", 0, 0, 0xFFFF8000, false, 2},
        {"no BIOS for writes", 0, 0, 0xFFFF0000, true, 0},
        {"DS BIOS", 0, 2, 0xFFFF0FFC, false, 3},
        {"past the DS BIOS", 0, 2, 0xFFFF1000, false, 0},
        {"ARM9 NWRAM area", 0, 0, 0x03000000, false, 0},
        {"ARM7 main RAM", 1, 0, 0x02FFFFFC, false, 1},
        {"ARM7 second window", 1, 0, 0x0C000000, false, 1},
        {"ARM7 WRAM goes through the bus", 1, 0, 0x03800000, false, 0},
        {"ARM7 BIOS goes through the bus", 1, 0, 0x00000000, false, 0},
    };
    auto d = MakeDsi();
    for (const Case& c : cases) {
        d->ScfgRomControl = c.romControl;
        MemRegion r;
        bool found = c.cpu == 0 ? d->ARM9GetMemRegion(c.addr, c.write, &r) : d->ARM7GetMemRegion(c.addr, c.write, &r);
        const u8* expected[] = {nullptr, d->mainRam, d->Arm9iBios, d->arm9Bios};
        const u32 masks[] = {0, d->mainRamMask, 0xFFFF, 0xFFF};
        EXPECT_EQ(found, c.region != 0) << c.what;
        EXPECT_EQ(r.mem, expected[c.region]) << c.what;
        if (c.region) {
            EXPECT_EQ(r.mask, masks[c.region]) << c.what;
        }
    }
}

TEST(DsiMemoryMap, Arm9ByteWritesReachVramOnlyWithTheirScfgBit) {
    auto d = MakeDsi();
    d->gpu.MapVramAB(0, 0x81); // bank A: engine-A backgrounds at 0x06000000
    d->gpu.MapVramAB(1, 0x80); // bank B: plain access at 0x06820000
    u8* bankA = d->gpu.bankBase[0];
    u8* bankB = d->gpu.bankBase[1];

    d->ScfgExt[0] &= ~(1u << 13);
    d->ARM9Write8(0x06000005, 0x7E);
    d->ARM9Write8(0x06820005, 0x7E);
    EXPECT_EQ(bankA[5], 0);
    EXPECT_EQ(bankB[5], 0);

    d->ScfgExt[0] |= 1u << 13;
    d->ARM9Write8(0x06000005, 0x7E);
    d->ARM9Write8(0x06820006, 0x6F);
    // The plain area repeats every 1 MiB.
    d->ARM9Write8(0x06920007, 0x5D);
    EXPECT_EQ(bankA[5], 0x7E);
    EXPECT_EQ(bankA[4], 0);
    EXPECT_EQ(bankB[6], 0x6F);
    EXPECT_EQ(bankB[7], 0x5D);
    EXPECT_NE(d->gpu.vramDirty[0][0] & 1, 0u);
}

} // namespace
} // namespace dsi_memory_test
} // namespace Tessarin
