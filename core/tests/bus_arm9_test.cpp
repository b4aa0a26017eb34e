#include <cstring>
#include <vector>

#include "core/tests/bus_fixture.h"

namespace Tessarin {
namespace bus_arm9_test {
namespace {

using test::MakeConsole;

TEST(Arm9Bus, MainRamMirrorsEveryFourMegabytes) {
    auto n = MakeConsole();
    n->ARM9Write32(0x02000004, 0xCAFEF00D);
    for (u32 addr : {0x02000004u, 0x02400004u, 0x02800004u, 0x02C00004u})
        EXPECT_EQ(n->ARM9Read32(addr), 0xCAFEF00Du) << std::hex << addr;
    // Narrow and misaligned accesses are aligned down to their width.
    EXPECT_EQ(n->ARM9Read16(0x02400007), 0xCAFEu);
    EXPECT_EQ(n->ARM9Read8(0x02400005), 0xF0u);
    EXPECT_EQ(n->ARM9Read32(0x02000006), 0xCAFEF00Du);
}

TEST(Arm9Bus, SharedWramFollowsWramcnt) {
    struct Case {
        u8 wramcnt;
        u32 arm9Sees; // value at ARM9 0x03000000, 0 when unmapped
        u32 arm7Sees; // value at ARM7 0x03000000
    };
    const u32 first = 0x11111111, second = 0x22222222, arm7Own = 0x77777777;
    const Case cases[] = {
        {0, first, arm7Own},
        {1, second, first},
        {2, first, second},
        {3, 0, first},
    };
    for (const Case& c : cases) {
        auto n = MakeConsole();
        std::memcpy(n->sharedWram, &first, 4);
        std::memcpy(n->sharedWram + 0x4000, &second, 4);
        std::memcpy(n->arm7Wram, &arm7Own, 4);
        n->MapSharedWram(c.wramcnt);
        EXPECT_EQ(n->WRAMCNT, c.wramcnt);
        EXPECT_EQ(n->ARM9Read32(0x03000000), c.arm9Sees) << int(c.wramcnt);
        EXPECT_EQ(n->ARM7Read32(0x03000000), c.arm7Sees) << int(c.wramcnt);
    }
}

TEST(Arm9Bus, SharedWramWritesVanishWhenUnmapped) {
    auto n = MakeConsole();
    n->MapSharedWram(3);
    n->ARM9Write32(0x03000000, 0xDEADBEEF);
    EXPECT_EQ(n->ARM9Read32(0x03000000), 0u);
    EXPECT_EQ(n->ARM7Read32(0x03000000), 0u);
    n->MapSharedWram(0);
    n->ARM9Write32(0x03008000, 0x12345678); // mirrors every 32 KiB
    EXPECT_EQ(n->ARM9Read32(0x03000000), 0x12345678u);
}

TEST(Arm9Bus, PaletteAndOamArePowerGatedPerEngine) {
    struct Case {
        u16 powcnt1;
        u32 addr;
        bool accessible;
    };
    const Case cases[] = {
        {0x0000, 0x05000000, false}, {0x0002, 0x05000000, true},  {0x0002, 0x05000400, false},
        {0x0200, 0x05000400, true},  {0x0200, 0x05000000, false}, {0x0000, 0x07000000, false},
        {0x0002, 0x07000000, true},  {0x0002, 0x07000400, false}, {0x0202, 0x07000400, true},
    };
    for (const Case& c : cases) {
        auto n = MakeConsole();
        n->POWCNT1 = c.powcnt1;
        n->ARM9Write16(c.addr, 0x7FFF);
        u16 expected = c.accessible ? 0x7FFF : 0;
        EXPECT_EQ(n->ARM9Read16(c.addr), expected) << std::hex << c.addr << " " << c.powcnt1;
        // Stored at all only when accessible.
        u8* mem = (c.addr >> 24) == 5 ? n->gpu.palette : n->gpu.OAM;
        EXPECT_EQ(mem[c.addr & 0x7FF], c.accessible ? 0xFF : 0);
    }
}

TEST(Arm9Bus, ByteWritesToVideoMemoryAreDropped) {
    auto n = MakeConsole();
    n->POWCNT1 = 0x0202;
    n->ARM9Write8(0x05000010, 0xAB);
    n->ARM9Write8(0x07000010, 0xAB);
    EXPECT_EQ(n->gpu.palette[0x10], 0);
    EXPECT_EQ(n->gpu.OAM[0x10], 0);
    // Palette and OAM mirror through their 16 MiB areas.
    n->ARM9Write32(0x05000800, 0x11223344);
    EXPECT_EQ(n->ARM9Read32(0x05000000), 0x11223344u);
}

TEST(Arm9Bus, UnmappedAddressesReadZero) {
    auto n = MakeConsole();
    EXPECT_EQ(n->ARM9Read8(0x01000000), 0u);
    EXPECT_EQ(n->ARM9Read16(0x0B000000), 0u);
    EXPECT_EQ(n->ARM9Read32(0x10000000), 0u);
    n->ARM9Write32(0x10000000, 1); // dropped, no fault
}

TEST(Arm9Bus, BiosIsReadOnlyAtTheTopOfTheAddressSpace) {
    auto n = MakeConsole();
    n->arm9Bios[0x10] = 0x5A;
    n->arm9Bios[0xFFF] = 0xA5;
    EXPECT_EQ(n->ARM9Read8(0xFFFF0010), 0x5Au);
    EXPECT_EQ(n->ARM9Read8(0xFFFF0FFF), 0xA5u);
    EXPECT_EQ(n->ARM9Read8(0xFFFF1010), 0u);
    n->ARM9Write8(0xFFFF0010, 0);
    EXPECT_EQ(n->arm9Bios[0x10], 0x5A);
}

// A GBA cartridge whose ports show the address, to check the width rules.
class AddressEchoCart : public GBACart::CartCommon {
public:
    AddressEchoCart() : CartCommon(GBACart::GbaCart_Game) {}
    u16 RomRead(u32 addr) override { return u16(addr >> 1) ^ 0xA000; }
    void RomWrite(u32 addr, u16 val) override { romWrites.push_back({addr, val}); }
    u8 SramRead(u32 addr) override { return u8(addr * 7); }
    void SramWrite(u32 addr, u8 val) override { ramWrites.push_back({addr, val}); }
    std::vector<std::pair<u32, u32>> romWrites, ramWrites;
};

TEST(Arm9Bus, GbaSlotWidthRules) {
    auto n = MakeConsole();
    auto cart = std::make_unique<AddressEchoCart>();
    AddressEchoCart* c = cart.get();
    n->gbaCartSlot.cart = std::move(cart);

    const u16 half = c->RomRead(0x08000010);
    EXPECT_EQ(n->ARM9Read16(0x08000010), half);
    EXPECT_EQ(n->ARM9Read8(0x08000010), half & 0xFF);
    EXPECT_EQ(n->ARM9Read8(0x08000011), half >> 8);
    EXPECT_EQ(n->ARM9Read32(0x08000010), half | (u32(c->RomRead(0x08000012)) << 16));

    EXPECT_EQ(n->ARM9Read16(0x0A000002), u16(c->SramRead(0x0A000002) | (c->SramRead(0x0A000003) << 8)));
    EXPECT_EQ(n->ARM9Read32(0x0A000004), u32(c->SramRead(0x0A000004)) | (u32(c->SramRead(0x0A000005)) << 8) |
                                             (u32(c->SramRead(0x0A000006)) << 16) |
                                             (u32(c->SramRead(0x0A000007)) << 24));

    n->ARM9Write8(0x08000000, 0x12); // the ROM port takes no bytes
    n->ARM9Write32(0x08000000, 0xAAAABBBB);
    ASSERT_EQ(c->romWrites.size(), 2u);
    EXPECT_EQ(c->romWrites[0], (std::pair<u32, u32>{0x08000000, 0xBBBB}));
    EXPECT_EQ(c->romWrites[1], (std::pair<u32, u32>{0x08000002, 0xAAAA}));

    n->ARM9Write16(0x0A000000, 0x3412);
    ASSERT_EQ(c->ramWrites.size(), 2u);
    EXPECT_EQ(c->ramWrites[0], (std::pair<u32, u32>{0x0A000000, 0x12}));
    EXPECT_EQ(c->ramWrites[1], (std::pair<u32, u32>{0x0A000001, 0x34}));

    // Handing the slot to the ARM7 cuts the ARM9 off.
    n->SetExMemCnt(0, 0x0080, 0xFFFF);
    EXPECT_EQ(n->ARM9Read16(0x08000010), 0u);
    EXPECT_EQ(n->ARM9Read8(0x0A000000), 0u);
    EXPECT_EQ(n->ARM7Read16(0x08000010), half);
}

TEST(Arm9Bus, EmptyGbaSlotShowsTheAddressBus) {
    auto n = MakeConsole();
    // EXMEMCNT 0x6000: ROM wait field 0, open-bus value 0xFE08.
    EXPECT_EQ(n->gbaCartSlot.openBus, 0xFE08);
    EXPECT_EQ(n->ARM9Read16(0x08000020), u16(0x0010 | 0xFE08));
    EXPECT_EQ(n->ARM9Read8(0x0A000000), 0xFFu);
    n->SetExMemCnt(0, 0x000C, 0xFFFF);
    EXPECT_EQ(n->gbaCartSlot.openBus, 0xFFFF);
}

TEST(Arm9Bus, ExMemCntKeepsFixedBitsAndMirrorsUpperBitsToArm7) {
    auto n = MakeConsole();
    n->SetExMemCnt(1, 0x007F, 0xFFFF);
    n->SetExMemCnt(0, 0xFFFF, 0xFFFF);
    EXPECT_EQ(n->EXMEMCNT[0], 0xE8FF);
    EXPECT_EQ(n->EXMEMCNT[1], 0xE8FF);
    EXPECT_EQ(n->cartSlot->accessCpu, 1u);
    n->SetExMemCnt(1, 0xFF00, 0xFFFF); // the ARM7 controls only bits 0-6
    EXPECT_EQ(n->EXMEMCNT[1], 0xE880);
    n->SetExMemCnt(0, 0x0000, 0xFFFF);
    EXPECT_EQ(n->EXMEMCNT[0], 0x6000);
    EXPECT_EQ(n->cartSlot->accessCpu, 0u);
}

TEST(Arm9Bus, DefaultTimingTable) {
    struct Case {
        u32 addr;
        u32 region;
        u8 entries[8];
    };
    // clang-format off
    const Case cases[] = {
        {0x00000000, 0x0, {4, 1, 4, 1, 1, 1, 1, 1}},     {0x02000000, 0x8, {8, 1, 9, 2, 8, 1, 9, 2}},
        {0x02FFC000, 0x8, {8, 1, 9, 2, 8, 1, 9, 2}},     {0x03000000, 0x10, {4, 1, 4, 1, 1, 1, 1, 1}},
        {0x04000000, 0x20, {4, 1, 4, 1, 1, 1, 1, 1}},    {0x05000000, 0x40, {4, 1, 5, 2, 1, 1, 2, 2}},
        {0x06800000, 0x100, {4, 1, 5, 2, 1, 1, 2, 2}},   {0x07000000, 0x80, {4, 1, 4, 1, 1, 1, 1, 1}},
        {0x08000000, 0x20000, {13, 6, 19, 12, 10, 6, 16, 12}},
        {0x0A000000, 0x40000, {13, 10, 13, 10, 10, 10, 10, 10}},
        {0xFFFF0000, 0x4, {4, 1, 4, 1, 1, 1, 1, 1}},     {0x10000000, 0x0, {4, 1, 4, 1, 1, 1, 1, 1}},
    };
    // clang-format on
    auto n = MakeConsole();
    for (const Case& c : cases) {
        u32 page = c.addr >> 14;
        EXPECT_EQ(n->arm9Regions[page], c.region) << std::hex << c.addr;
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(n->arm9MemTimings[page][i], c.entries[i]) << std::hex << c.addr << " " << i;
    }
}

TEST(Arm9Bus, GbaSlotTimingsFollowTheOwnerAndWaitFields) {
    auto n = MakeConsole();
    // RAM wait 6 (field 2), ROM first access 18 (field 3), ROM sequential 4.
    n->SetExMemCnt(0, 0x001E, 0xFFFF);
    const u8* rom = n->arm9MemTimings[0x08000000 >> 14];
    EXPECT_EQ(rom[4], 18);
    EXPECT_EQ(rom[5], 4);
    EXPECT_EQ(rom[6], 22);
    EXPECT_EQ(rom[7], 8);
    EXPECT_EQ(n->arm9MemTimings[0x0A000000 >> 14][4], 6);
    EXPECT_EQ(n->arm7Regions[0x08000000 >> 15], 0u);

    n->SetExMemCnt(1, 0x0001, 0xFFFF);
    n->SetExMemCnt(0, 0x0080, 0xFFFF); // ARM7 takes the slot; its own wait fields count
    EXPECT_EQ(n->arm9Regions[0x08000000 >> 14], 0u);
    EXPECT_EQ(n->arm7Regions[0x08000000 >> 15], 0x100u);
    EXPECT_EQ(n->arm7Regions[0x0A000000 >> 15], 0x200u);
    EXPECT_EQ(n->arm7MemTimings[0x0A000000 >> 15][0], 8);
    EXPECT_EQ(n->arm7MemTimings[0x08000000 >> 15][0], 10);
    EXPECT_EQ(n->arm7MemTimings[0x08000000 >> 15][1], 6);
}

TEST(Arm9Bus, MemRegionLookup) {
    auto n = MakeConsole();
    MemRegion r;
    ASSERT_TRUE(n->ARM9GetMemRegion(0x02123456, false, &r));
    EXPECT_EQ(r.mem, n->mainRam);
    EXPECT_EQ(r.mask, 0x3FFFFFu);
    ASSERT_TRUE(n->ARM9GetMemRegion(0x03000000, true, &r));
    EXPECT_EQ(r.mem, n->sharedWram);
    EXPECT_EQ(r.mask, 0x7FFFu);
    ASSERT_TRUE(n->ARM9GetMemRegion(0xFFFF0100, false, &r));
    EXPECT_EQ(r.mem, n->arm9Bios);
    EXPECT_FALSE(n->ARM9GetMemRegion(0xFFFF0100, true, &r));
    EXPECT_EQ(r.mem, nullptr);
    EXPECT_FALSE(n->ARM9GetMemRegion(0x04000000, false, &r));
    n->MapSharedWram(3);
    EXPECT_FALSE(n->ARM9GetMemRegion(0x03000000, false, &r));
}

u32 observedWrites = 0, lastObservedSize = 0;
void CountWrite(u32, u32, u32 size) {
    observedWrites++;
    lastObservedSize = size;
}

TEST(Arm9Bus, WriteObserverSeesEveryWidthBeforeDecoding) {
    auto n = MakeConsole();
    arm9WriteObserver = CountWrite;
    n->ARM9Write8(0x01000000, 1);
    n->ARM9Write16(0x02000000, 1);
    n->ARM9Write32(0x02000000, 1);
    arm9WriteObserver = nullptr;
    EXPECT_EQ(observedWrites, 3u);
    EXPECT_EQ(lastObservedSize, 4u);
}

} // namespace
} // namespace bus_arm9_test
} // namespace Tessarin
