#include <gtest/gtest.h>

#include <cstring>

#include "core/dsi/tests/dsi_fixture.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace dsi_nwram_test {
namespace {

using dsi_test::MakeDsi;

// A DSi whose NWRAM is unmapped, as a full BIOS boot leaves it.
std::unique_ptr<DSi> Blank() {
    auto d = MakeDsi();
    for (u32 i = 0; i < 20; i++) d->WriteNwramBankByte(i, 0);
    for (u32 g = 0; g < 3; g++) {
        d->MapNwramRange(0, g, 0);
        d->MapNwramRange(1, g, 0);
    }
    return d;
}

// Window words: 256 KiB at `start` with size code 3.
constexpr u32 kWindowA = 0x00403000; // 0x03000000-0x03040000
constexpr u32 kWindowB = 0x01403100; // 0x03100000-0x03140000

TEST(DsiNwram, BankBytesKeepTheirMaskAndMapTheirMaster) {
    auto d = Blank();
    d->MapNwramRange(0, 0, kWindowA);
    d->MapNwramRange(1, 0, kWindowA);
    // Bit 1 is not kept for NWRAM-A: the byte is 0x85, the ARM7's slot 1.
    d->ARM9IOWrite8(0x04004042, 0xF7);
    EXPECT_EQ(d->ARM9IORead8(0x04004042), 0x85u);
    EXPECT_EQ(d->ARM7IORead8(0x04004042), 0x85u);
    EXPECT_EQ(d->NwramMapA[1][1], d->NwramA + 2 * 0x10000);
    EXPECT_EQ(d->NwramMapA[0][1], nullptr);

    d->ARM7Write32(0x03010010, 0xCAFE0001);
    EXPECT_EQ(d->ARM7Read32(0x03010010), 0xCAFE0001u);
    EXPECT_EQ(d->ARM9Read32(0x03010010), 0u);
    // Past the window's end the DS map answers (shared WRAM).
    EXPECT_EQ(d->ARM7Read32(0x03010010 + 0x40000), 0u);
}

TEST(DsiNwram, SharedSlotReadsTheLowerBankAndWritesBoth) {
    auto d = Blank();
    d->MapNwramRange(0, 1, kWindowB);
    d->ARM9IOWrite16(0x04004046, 0x8080); // B banks 2 and 3: ARM9, slot 0
    d->ARM9Write32(0x03100020, 0x0B0B0B0B);
    u32 bank2, bank3;
    std::memcpy(&bank2, d->NwramB + 2 * 0x8000 + 0x20, 4);
    std::memcpy(&bank3, d->NwramB + 3 * 0x8000 + 0x20, 4);
    EXPECT_EQ(bank2, 0x0B0B0B0Bu);
    EXPECT_EQ(bank3, 0x0B0B0B0Bu);
    bank3 = 0x33333333;
    std::memcpy(d->NwramB + 3 * 0x8000 + 0x20, &bank3, 4);
    EXPECT_EQ(d->ARM9Read32(0x03100020), 0x0B0B0B0Bu);
    // Bank 2 disabled: it leaves the table but keeps its byte's other bits.
    d->ARM9IOWrite8(0x04004046, 0x00);
    EXPECT_EQ(d->ARM9Read32(0x03100020), 0x33333333u);
    d->ARM9IOWrite8(0x04004046, 0x04);
    EXPECT_EQ(d->ARM9IORead8(0x04004046), 0x04u);
    EXPECT_EQ(d->ARM9Read32(0x03100020), 0x33333333u);
}

TEST(DsiNwram, DspBanksAreNeverWrittenByACpu) {
    auto d = Blank();
    d->MapNwramRange(0, 2, 0x02403200);
    d->ARM9IOWrite8(0x0400404C, 0x83); // C bank 0 to the DSP
    EXPECT_EQ(d->NwramMapC[2][0], d->NwramC);
    d->ARM9Write32(0x03200000, 0x12345678);
    EXPECT_EQ(d->NwramC[0], 0);
    EXPECT_EQ(d->ARM9Read32(0x03200000), 0u);
}

TEST(DsiNwram, WindowsBySizeCode) {
    struct Case {
        const char* what;
        u32 group;
        u32 window;
        u32 addr;
        u32 slot; // slot the address reaches, or ~0 for outside the window
    };
    const Case cases[] = {
        {"A size 0: one slot", 0, 0x00400000, 0x03030000, 0},
        {"A size 1: one slot", 0, 0x00401000, 0x03020000, 0},
        {"A size 2: two slots", 0, 0x00402000, 0x03030000, 1},
        {"A size 3: four slots", 0, 0x00403000, 0x03030000, 3},
        {"B size 1: two slots", 1, 0x01401100, 0x03118000, 1},
        {"B size 3: eight slots", 1, 0x01403100, 0x03138000, 7},
        {"below the start", 1, 0x01403100, 0x030F8000, ~0u},
        {"at the end", 0, 0x00403000, 0x03040000, ~0u},
        {"end at the start", 0, 0x00003000, 0x03000000, ~0u},
    };
    for (const Case& c : cases) {
        auto d = Blank();
        d->MapNwramRange(0, c.group, c.window);
        // Give every slot of the group a bank of its own, marked by the slot.
        const u32 banks = c.group == 0 ? 4 : 8, bankSize = c.group == 0 ? 0x10000 : 0x8000;
        u8* storage = c.group == 0 ? d->NwramA : d->NwramB;
        for (u32 b = 0; b < banks; b++) {
            d->WriteNwramBankByte((c.group == 0 ? 0 : 4) + b, u8(0x80 | (b << 2)));
            storage[b * bankSize + (c.addr & (bankSize - 1))] = u8(0x10 + b);
        }
        const u8 expected = c.slot == ~0u ? 0 : u8(0x10 + c.slot);
        // Outside every window the access goes to shared WRAM, which a
        // reset gives the ARM7.
        EXPECT_EQ(d->ARM9Read8(c.addr), expected) << c.what;
    }
}

TEST(DsiNwram, EachCpuSetsItsOwnWindow) {
    auto d = Blank();
    d->ARM9IOWrite32(0x04004058, kWindowB);
    EXPECT_EQ(d->ARM9IORead32(0x04004058), kWindowB);
    EXPECT_EQ(d->ARM7IORead32(0x04004058), 0u);
    d->ARM7IOWrite32(0x04004058, 0xFFFFFFFF);
    EXPECT_EQ(d->ARM7IORead32(0x04004058), 0x1FF83FF8u);
    EXPECT_EQ(d->ARM9IORead32(0x04004058), kWindowB);
    EXPECT_EQ(d->NwramStart[1][1], 0x03000000 + 0x1FF * 0x8000u);
    EXPECT_EQ(d->NwramEnd[1][1], 0x03000000 + 0x3FF * 0x8000u);
}

TEST(DsiNwram, ProtectedBanksRefuseTheirMapping) {
    auto d = Blank();
    d->ARM9IOWrite8(0x04004045, 0x81);
    d->ARM7IOWrite8(0x04004061, 0x02); // protects B bank 1
    EXPECT_EQ(d->ARM9IORead32(0x04004060), 0x00000200u);
    EXPECT_EQ(d->ARM7IORead32(0x04004060), 0x00000200u);
    std::string log = testing::Logged([&] { d->ARM9IOWrite8(0x04004045, 0x84); });
    EXPECT_NE(log.find("trying to map NWRAM_B 1 to 84, but it is write-protected (00000200)"), std::string::npos)
        << log;
    EXPECT_EQ(d->ARM9IORead8(0x04004045), 0x81u);
    EXPECT_EQ(d->NwramMapB[1][0], d->NwramB + 0x8000);
    // The ARM9 cannot write the protection word; the ARM7 can, masked.
    d->ARM9IOWrite32(0x04004060, 0);
    EXPECT_EQ(d->ARM7IORead32(0x04004060), 0x00000200u);
    d->ARM7IOWrite32(0x04004060, 0xFFFFFFFF);
    EXPECT_EQ(d->ARM9IORead32(0x04004060), 0x00FFFF0Fu);
    d->ARM7IOWrite16(0x04004062, 0);
    EXPECT_EQ(d->ARM9IORead32(0x04004060), 0x0000FF0Fu);
}

TEST(DsiNwram, NwramNeedsTheScfgBit) {
    auto d = Blank();
    d->MapNwramRange(0, 0, kWindowA);
    d->WriteNwramBankByte(0, 0x80);
    d->ARM9Write32(0x03000000, 0xA0A0A0A0);
    d->ScfgExt[0] &= ~(1u << 25);
    // Now shared WRAM (the ARM7's after reset) answers: nothing for the ARM9.
    EXPECT_EQ(d->ARM9Read32(0x03000000), 0u);
    d->ScfgExt[0] |= 1u << 25;
    EXPECT_EQ(d->ARM9Read32(0x03000000), 0xA0A0A0A0u);
}

} // namespace
} // namespace dsi_nwram_test
} // namespace Tessarin
