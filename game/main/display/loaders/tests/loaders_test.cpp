// Graphics loaders: the CPU/DMA choice, their destinations, a copy read back
// from palette RAM and OAM, and the base-address getters over the BG modes.
#include "game/main/display/tests/display_test.h"

namespace loaders_test {
namespace {

using namespace displaytest;

constexpr u32 kGxBlock = 0x02100000, kSrc = 0x02110000;
// Each loader reads the graphics block through its own pool word; the three
// point at blocks of their own so a loader reading another's word shows.
constexpr u32 kBgPalPool = 0x02077D48, kSubBg0ScrPool = 0x0207800C, kGxBlockPool = 0x020761AC;
constexpr u32 kBgPalBlock = 0x02100100, kSubBg0ScrBlock = 0x02100200;
constexpr u32 kCpu16 = SysCpuCopy16_routine.address, kCpu32 = SysCpuCopy32_routine.address,
              kDma16 = SysDmaCopy16_routine.address, kDma32 = SysDmaCopy32_routine.address;

class LoadersTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        Pool(kGxBlockPool, kGxBlock);
        Pool(kBgPalPool, kBgPalBlock);
        Pool(kSubBg0ScrPool, kSubBg0ScrBlock);
        Pool(0x02077418, 0x04000008);
        Pool(0x02077438, 0x04001008);
        Pool(0x0207746C, 0x0400000A);
        Pool(0x0207748C, 0x0400100A);
        Pool(0x020775C8, 0x04000008);
        Pool(0x020775E8, 0x04001008);
        Pool(0x0207761C, 0x0400000A);
        Pool(0x0207763C, 0x0400100A);
    }
    void SetChannel(u32 channel) {
        for (u32 block : {kGxBlock, kBgPalBlock, kSubBg0ScrBlock}) Plant32(block + 4, channel);
    }
    // The loader's own block holds the channel, the other two the opposite choice.
    void SetChannelOf(const fen::Routine& loader, u32 channel) {
        const u32 own = &loader == &SysLoadBgPal_routine       ? kBgPalBlock
                        : &loader == &SysLoadSubBg0Scr_routine ? kSubBg0ScrBlock
                                                               : kGxBlock;
        for (u32 block : {kGxBlock, kBgPalBlock, kSubBg0ScrBlock})
            Plant32(block + 4, block == own ? channel : channel == 0xFFFFFFFF ? 3 : 0xFFFFFFFF);
    }
    void RecordCopies() { Record<kCpu16>(), Record<kCpu32>(), Record<kDma16>(), Record<kDma32>(); }
};

TEST_F(LoadersTest, SmallBlocksGoByCpuLargerOnesOnTheGraphicsChannel) {
    RecordCopies();
    SetIo32(0x04000000, 0);
    SetIo16(0x0400000A, 0x0104); // BG1: screen block 1, character block 1
    SetIo16(0x04001008, 0x0200); // sub BG0: screen block 2
    struct Case {
        const fen::Routine* loader;
        u32 channel, size, callee, destination;
    };
    const Case cases[] = {
        {&SysLoadBgPal_routine, 3, 0x40, kDma16, 0x05000100},
        {&SysLoadBgPal_routine, 3, 0x1C, kCpu16, 0x05000100},
        {&SysLoadBgPal_routine, 3, 0x1D, kDma16, 0x05000100},
        {&SysLoadBgPal_routine, 0xFFFFFFFF, 0x400, kCpu16, 0x05000100},
        {&SysLoadBgPal_routine, 3, 0x80000010, kDma16, 0x05000100}, // sizes are unsigned
        {&SysLoadSubBgPal_routine, 0xFFFFFFFF, 0x40, kCpu16, 0x05000500},
        {&SysLoadSubBgPal_routine, 1, 0x40, kDma16, 0x05000500},
        {&SysLoadObjPal_routine, 1, 0x1C, kCpu16, 0x05000300},
        {&SysLoadSubObjPal_routine, 1, 0x40, kDma16, 0x05000700},
        {&SysLoadOam_routine, 3, 0x30, kCpu32, 0x07000100},
        {&SysLoadOam_routine, 3, 0x31, kDma32, 0x07000100},
        {&SysLoadOam_routine, 3, 0x80000020, kDma32, 0x07000100},
        {&SysLoadSubOam_routine, 3, 0x400, kDma32, 0x07000500},
        {&SysLoadObjChar_routine, 0xFFFFFFFF, 0x4000, kCpu32, 0x06400100},
        {&SysLoadSubObjChar_routine, 2, 0x4000, kDma32, 0x06600100},
        {&SysLoadSubBg0Scr_routine, 2, 0x800, kDma16, 0x06201100},
        {&SysLoadSubBg0Scr_routine, 0xFFFFFFFF, 0x800, kCpu16, 0x06201100},
        {&SysLoadBg1Scr_routine, 2, 0x800, kDma16, 0x06000900},
        {&SysLoadSubBg1Scr_routine, 2, 0x10, kCpu16, 0x06200100},
        {&SysLoadBg2Scr_routine, 2, 0x800, kDma16, 0x06000100},
        {&SysLoadBg3Scr_routine, 2, 0x800, kDma16, 0x06000100},
        {&SysLoadBg0Char_routine, 2, 0x2000, kDma32, 0x06000100},
        {&SysLoadSubBg0Char_routine, 2, 0x30, kCpu32, 0x06200100},
        {&SysLoadBg1Char_routine, 2, 0x2000, kDma32, 0x06004100},
        {&SysLoadSubBg1Char_routine, 2, 0x2000, kDma32, 0x06200100},
        {&SysLoadBg2Char_routine, 2, 0x2000, kDma32, 0x06000100},
        {&SysLoadBg3Char_routine, 2, 0x2000, kDma32, 0x06000100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.loader->address << " size " << c.size);
        SetChannelOf(*c.loader, c.channel);
        callLog.clear();
        MemoryWatch watch = WatchMemory();
        Call(*c.loader, {kSrc, 0x100, c.size});
        watch.ExpectUnchanged();
        // CPU copies: (source, destination, size); DMA: (channel, source, destination, size).
        if (c.callee == kCpu16 || c.callee == kCpu32)
            ExpectCallList({{c.callee, {kSrc, c.destination, c.size}}});
        else
            ExpectCallList({{c.callee, {c.channel, kSrc, c.destination, c.size}}});
    }
}

TEST_F(LoadersTest, CpuCopiesLandInPaletteRamAndOam) {
    SetChannel(0xFFFFFFFF);
    for (u32 i = 0; i < 0x40; i += 2) nds->Poke16(kSrc + i, static_cast<u16>(0x1000 + i));
    Call(SysLoadBgPal_routine, {kSrc, 0x20, 0x40});
    Call(SysLoadSubOam_routine, {kSrc, 0x8, 0x40});
    for (u32 i = 0; i < 0x40; i += 2) {
        EXPECT_EQ(Io16(0x05000020 + i), 0x1000 + i) << i;
        EXPECT_EQ(Io16(0x07000408 + i), 0x1000 + i) << i;
    }
    EXPECT_EQ(Io16(0x0500001E), 0);
    EXPECT_EQ(Io16(0x05000060), 0);
}

TEST_F(LoadersTest, DmaCopiesLandInPaletteRamAndOam) {
    SetChannel(3);
    Pool(0x01FF9B10, 0x02100F00); // the DMA routines' settle-read word
    for (u32 i = 0; i < 0x100; i += 2) nds->Poke16(kSrc + i, static_cast<u16>(0x2000 + i));
    Call(SysLoadSubObjPal_routine, {kSrc, 0x40, 0x40});
    Call(SysLoadOam_routine, {kSrc, 0x10, 0x100});
    for (u32 i = 0; i < 0x40; i += 2) EXPECT_EQ(Io16(0x05000640 + i), 0x2000 + i) << i;
    for (u32 i = 0; i < 0x100; i += 2) EXPECT_EQ(Io16(0x07000010 + i), 0x2000 + i) << i;
    EXPECT_EQ(Io16(0x07000110), 0);
    EXPECT_EQ(Io32(0x040000B8 + 3 * 12) & 0x80000000, 0u);
}

TEST_F(LoadersTest, BaseAddressGettersFollowTheControlRegistersAndBgMode) {
    // DISPCNT screen base block 2 (bits 27-29), character base block 3 (24-26).
    const u32 dispBases = 2u << 27 | 3u << 24;
    struct Case {
        const fen::Routine* getter;
        u32 mode;
        u16 bgcnt;
        u32 reg;
        u32 address;
    };
    // clang-format off
    const Case cases[] = {
        {&SysBg0ScrBase_routine, 0, 0x0300, 0x04000008, 0x06021800},
        {&SysSubBg0ScrBase_routine, 0, 0x0300, 0x04001008, 0x06201800},
        {&SysBg1ScrBase_routine, 0, 0x1F00, 0x0400000A, 0x0602F800},
        {&SysSubBg1ScrBase_routine, 0, 0x1F00, 0x0400100A, 0x0620F800},
        {&SysBg0CharBase_routine, 0, 0x0008, 0x04000008, 0x06038000},
        {&SysSubBg0CharBase_routine, 0, 0x0008, 0x04001008, 0x06208000},
        {&SysBg1CharBase_routine, 0, 0x003C, 0x0400000A, 0x0606C000},
        {&SysSubBg1CharBase_routine, 0, 0x003C, 0x0400100A, 0x0623C000},
        {&SysBg2ScrBase_routine, 4, 0x0480, 0x0400000C, 0x06022000},  // affine: screen rule
        {&SysBg2ScrBase_routine, 5, 0x0480, 0x0400000C, 0x06010000},  // bitmap: 16 KiB units
        {&SysBg2ScrBase_routine, 5, 0x0400, 0x0400000C, 0x06022000},
        {&SysBg2ScrBase_routine, 6, 0x0480, 0x0400000C, 0x06000000},
        {&SysBg2ScrBase_routine, 7, 0x0480, 0x0400000C, 0},
        {&SysBg3ScrBase_routine, 2, 0x0480, 0x0400000E, 0x06022000},
        {&SysBg3ScrBase_routine, 3, 0x0480, 0x0400000E, 0x06010000},
        {&SysBg3ScrBase_routine, 5, 0x0400, 0x0400000E, 0x06022000},
        {&SysBg3ScrBase_routine, 6, 0x0480, 0x0400000E, 0},
        {&SysBg2CharBase_routine, 5, 0x0484, 0x0400000C, 0},
        {&SysBg2CharBase_routine, 6, 0x0404, 0x0400000C, 0x06034000},
        {&SysBg2CharBase_routine, 4, 0x0484, 0x0400000C, 0x06034000},
        {&SysBg3CharBase_routine, 6, 0x0404, 0x0400000E, 0},
        {&SysBg3CharBase_routine, 3, 0x0484, 0x0400000E, 0},
        {&SysBg3CharBase_routine, 3, 0x0404, 0x0400000E, 0x06034000},
        {&SysBg3CharBase_routine, 1, 0x0484, 0x0400000E, 0x06034000},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.getter->address << " mode " << c.mode << " " << c.bgcnt);
        // Every bit no rule reads set as well: DISPCNT's enables and palette modes, BGxCNT's priority,
        // mosaic, wrap and size.
        SetIo32(0x04000000, 0xC0FFFFF8 | dispBases | c.mode);
        SetIo16(c.reg, static_cast<u16>(0xE043 | c.bgcnt));
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*c.getter, {}).r0, c.address);
        watch.ExpectUnchanged();
    }
}

} // namespace
} // namespace loaders_test
