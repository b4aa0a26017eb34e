#include <gtest/gtest.h>

#include <functional>

#include "core/dsi/tests/dsi_fixture.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace dsi_io_test {
namespace {

using dsi_test::MakeCart;
using dsi_test::MakeDsi;
using dsi_test::MakeRomImage;

u32 IoRead(DSi& d, u32 cpu, u32 addr, int width) {
    if (cpu == 0) return width == 8 ? d.ARM9IORead8(addr) : width == 16 ? d.ARM9IORead16(addr) : d.ARM9IORead32(addr);
    return width == 8 ? d.ARM7IORead8(addr) : width == 16 ? d.ARM7IORead16(addr) : d.ARM7IORead32(addr);
}

TEST(DsiRegisters, ScfgExtBitsHideTheirBlocks) {
    struct Case {
        const char* what;
        u32 cpu;
        u32 extBit;
        u32 addr;
        int width;
        u32 visible; // what the read gives while the block is visible
    };
    const Case cases[] = {
        {"ARM9 SCFG", 0, 31, 0x04004008, 32, 0x8307F100},
        {"ARM9 NWRAM control", 0, 31, 0x04004040, 32, 0x00000000},
        {"ARM9 new DMA", 0, 16, 0x04004104, 32, 0x02000000},
        {"ARM9 camera", 0, 17, 0x04004200, 16, 0x0080},
        {"ARM9 second card interface", 0, 24, 0x040021A4, 32, 0x00800000},
        {"ARM7 SCFG", 1, 31, 0x04004000, 16, 0x0101},
        {"ARM7 new DMA", 1, 16, 0x04004104, 32, 0x02000000},
        {"ARM7 I2C", 1, 22, 0x04004501, 8, 0x05},
        {"ARM7 microphone", 1, 20, 0x04004600, 16, 0x0100},
        {"ARM7 sound extension", 1, 21, 0x04004700, 16, 0x0003},
        {"ARM7 ports 4C00", 1, 23, 0x04004C00, 16, 0x80FF},
        {"ARM7 second card interface", 1, 24, 0x040021A4, 32, 0x00800000},
    };
    for (const Case& c : cases) {
        auto d = MakeDsi();
        d->ScfgRomControl = 0x0101;
        d->Ndma[c.cpu * 4].SourceReg = 0x02000000;
        d->SecondCartSlot.regs[c.cpu].ROMCNT = 0x00800000;
        d->I2CBus.WriteControl(0x05);
        d->I2S.SoundExtControl = 0x0003;
        EXPECT_EQ(IoRead(*d, c.cpu, c.addr, c.width), c.visible) << c.what;
        d->ScfgExt[c.cpu] &= ~(1u << c.extBit);
        EXPECT_EQ(IoRead(*d, c.cpu, c.addr, c.width), 0u) << c.what;
        // Writes are dropped too: the value stays once the block shows again.
        if (c.width != 32) continue;
        if (c.cpu == 0)
            d->ARM9IOWrite32(c.addr, 0);
        else
            d->ARM7IOWrite32(c.addr, 0);
        d->ScfgExt[c.cpu] |= 1u << c.extBit;
        EXPECT_EQ(IoRead(*d, c.cpu, c.addr, c.width), c.visible) << c.what;
    }
}

TEST(DsiRegisters, ConsoleIdRegistersHideBehindRomControlBit10) {
    auto d = MakeDsi();
    d->ARM7IOWrite16(0x04004000, 0x0400);
    EXPECT_EQ(d->ScfgRomControl & 0x0400, 0x0400);
    EXPECT_FALSE(d->Arm7RegisterAccessible(0x04004D00));
    EXPECT_TRUE(d->Arm7RegisterAccessible(0x04004200));
    EXPECT_TRUE(d->Arm7RegisterAccessible(0x04004F00));
}

TEST(DsiRegisters, AnArm9ThatClearsItsScfgBitLocksItselfOut) {
    auto d = MakeDsi();
    d->ARM9IOWrite32(0x04004008, 0x0307F100);
    EXPECT_EQ(d->ARM9IORead32(0x04004008), 0u);
    d->ARM9IOWrite32(0x04004008, 0x8307F100);
    EXPECT_EQ(d->ScfgExt[0] >> 31, 0u);
    EXPECT_EQ(d->ARM7IORead32(0x04004008) >> 31, 1u);
}

TEST(DsiRegisters, ScfgExtWritesFromEachCpu) {
    struct Case {
        const char* what;
        u32 cpu;
        u32 value;
        u32 arm9;
        u32 arm7;
        u32 ramMask;
    };
    const Case cases[] = {
        // Only the ARM7 changes bits 24-25 of the ARM9's word; the ARM9's
        // write changes bits 7, 12 and 13 of the ARM7's, and a new RAM size
        // code takes effect at once.
        {"ARM9 writes 0", 0, 0x00000000, 0x03000000, 0x93FF0B06, 0x3FFFFF},
        {"ARM9 writes all ones", 0, 0xFFFFFFFF, 0x8307F19F, 0x93FFFB86, 0xFFFFFF},
        {"ARM7 writes 0", 1, 0x00000000, 0x8007F100, 0x0000F000, 0xFFFFFF},
        {"ARM7 writes all ones", 1, 0xFFFFFFFF, 0x8307F100, 0x93FFFF07, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        auto d = MakeDsi();
        if (c.cpu == 0)
            d->ARM9IOWrite32(0x04004008, c.value);
        else
            d->ARM7IOWrite32(0x04004008, c.value);
        EXPECT_EQ(d->ScfgExt[0], c.arm9) << c.what;
        EXPECT_EQ(d->ScfgExt[1], c.arm7) << c.what;
        EXPECT_EQ(d->mainRamMask, c.ramMask) << c.what;
    }
}

TEST(DsiRegisters, RamSizeChangeOfTheBootCodeWaitsForTheArm7) {
    auto d = MakeDsi();
    d->arm9.R[15] = 0x023FEED0;
    d->IPCSYNC9 = 0x0505;
    d->ARM9IOWrite32(0x04004008, 0x8307F100 & ~0xC000u);
    EXPECT_EQ(d->mainRamMask, 0xFFFFFFu);
    EXPECT_EQ(d->ScfgExt[0] & (1u << 30), 1u << 30);

    // A sync write with bits 8-11 set does not apply it; one without does.
    d->ARM7IOWrite16(0x04000180, 0x0100);
    EXPECT_EQ(d->mainRamMask, 0xFFFFFFu);
    d->ARM7IOWrite16(0x04000180, 0x0000);
    EXPECT_EQ(d->mainRamMask, 0x3FFFFFu);
    EXPECT_EQ(d->ScfgExt[0] & (1u << 30), 0u);
    EXPECT_EQ(d->ScfgExt[1] & 0xC000, 0u);
}

TEST(DsiRegisters, Clock9RescalesTheArm9Clock) {
    auto d = MakeDsi();
    d->arm9Timestamp = 0x4000;
    d->arm9Target = 0x8000;
    d->ARM9IOWrite16(0x04004004, 0xFFFE);
    EXPECT_EQ(d->ScfgClock9, 0x0186);
    EXPECT_EQ(d->arm9ClockShift, 1u);
    EXPECT_EQ(d->arm9Timestamp, 0x2000u);
    EXPECT_EQ(d->arm9Target, 0x4000u);
    d->ARM9IOWrite32(0x04004004, 0x00010001);
    EXPECT_EQ(d->arm9ClockShift, 2u);
    EXPECT_EQ(d->arm9Timestamp, 0x4000u);
    EXPECT_EQ(d->ARM9IORead32(0x04004004), 0x00010001u);
    EXPECT_EQ(d->ARM9IORead8(0x04004006), 0x01u);
}

TEST(DsiRegisters, Arm7RomControlBitsCanOnlyBeSet) {
    auto d = MakeDsi();
    d->ScfgRomControl = 0x0101;
    d->ARM7IOWrite16(0x04004000, 0);
    EXPECT_EQ(d->ARM7IORead16(0x04004000), 0x0101u);
    d->ARM7IOWrite8(0x04004001, 0xFF);
    d->ARM7IOWrite8(0x04004000, 0xFF);
    EXPECT_EQ(d->ARM7IORead16(0x04004000), 0x0703u);
    EXPECT_EQ(d->ARM7IORead8(0x04004001), 0x07u);
    // The ARM9 sees the low byte only and cannot write it.
    d->ARM9IOWrite16(0x04004000, 0);
    EXPECT_EQ(d->ARM9IORead16(0x04004000), 0x03u);
}

TEST(DsiRegisters, SecondInterruptRegisters) {
    auto d = MakeDsi();
    d->ARM7IOWrite32(0x04000218, 0xFFFFFFFF);
    EXPECT_EQ(d->ARM7IORead32(0x04000218), 0x7FF7u);
    d->IME[1] = 1;
    d->SetIrq2(6);
    d->SetIrq2(14);
    EXPECT_EQ(d->arm7.irqLine, 1);
    EXPECT_EQ(d->ARM7IORead16(0x0400021C), 0x4040u);
    d->ARM7IOWrite16(0x0400021C, 0x0040);
    EXPECT_EQ(d->IF2, 0x4000u);
    d->ARM7IOWrite16(0x04000218, 0x0040);
    EXPECT_EQ(d->arm7.irqLine, 0);
}

TEST(DsiRegisters, SmallArm7Registers) {
    auto d = MakeDsi();
    EXPECT_EQ(d->ARM7IORead16(0x04004C00), 0x80FFu);
    EXPECT_EQ(d->ARM7IORead16(0x04004C02), 0u);
    d->ARM7IOWrite16(0x04004C04, 0x1234);
    EXPECT_EQ(d->Port4C00[4], 0x34);
    EXPECT_EQ(d->ARM7IORead8(0x04004C05), 0u);
    d->ARM7IOWrite16(0x04004C02, 0xBEEF);
    EXPECT_EQ(d->ARM7IORead8(0x04004C03), 0xBEu);

    d->ARM7IOWrite32(0x04004100, 0xFFFFFFFF);
    d->ARM9IOWrite32(0x04004100, 0x12345678);
    EXPECT_EQ(d->ARM7IORead32(0x04004100), 0x800F0000u);
    EXPECT_EQ(d->ARM9IORead32(0x04004100), 0x00040000u);

    d->ARM7IOWrite32(0x04004010, 0x12340000);
    EXPECT_EQ(d->CardRegister12, 0x1234);
    d->ARM7IOWrite32(0x04004014, 0x0001FFFF);
    EXPECT_EQ(d->CardPowerOffDelay, 0xFFFF);
    EXPECT_EQ(d->ARM7IORead32(0x04004D00), 0u);
    EXPECT_EQ(d->ARM7IORead8(0x04004D08), 0u);
}

// Card control: what a write does to the register, the two slots' power,
// their power-off events and the card interrupt.
TEST(DsiRegisters, CardControlWrites) {
    struct Case {
        const char* what;
        bool cart;
        u16 first; // written before the write under test (0: none)
        u16 value;
        u16 control;
        u8 power1, power2;
        bool event1, event2, cardIrq;
    };
    const Case cases[] = {
        {"power an empty first slot", false, 0, 0x0004, 0x001D, 3, 0, true, false, true},
        {"power the second slot", false, 0, 0x0040, 0x00D1, 0, 3, false, true, false},
        {"power the first slot with a cart", true, 0, 0x0008, 0x0018, 2, 0, false, false, false},
        {"request power-off", true, 0x0008, 0x000C, 0x001C, 3, 0, true, false, true},
        {"bits 0 and 4 are read-only", true, 0, 0x0011, 0x0010, 0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        auto d = MakeDsi();
        if (c.cart) {
            d->SetNdsCart(MakeCart(MakeRomImage(false)));
            d->ScfgCardControl = 0x10;
        }
        if (c.first) d->ARM7IOWrite16(0x04004010, c.first);
        d->CancelEvent(Event_DSi_CartPowerOff1);
        d->IF[1] = 0;
        d->ARM7IOWrite16(0x04004010, c.value);
        EXPECT_EQ(d->ScfgCardControl, c.control) << c.what;
        EXPECT_EQ(d->ndsCartSlot.powerState, c.power1) << c.what;
        EXPECT_EQ(d->SecondCartSlot.powerState, c.power2) << c.what;
        EXPECT_EQ((d->armedEvents >> Event_DSi_CartPowerOff1) & 1, u32(c.event1)) << c.what;
        EXPECT_EQ((d->armedEvents >> Event_DSi_CartPowerOff2) & 1, u32(c.event2)) << c.what;
        EXPECT_EQ((d->IF[1] >> 20) & 1, u32(c.cardIrq)) << c.what;
    }
}

TEST(DsiRegisters, CardControlSwapsTheInterfacesAlone) {
    auto d = MakeDsi();
    d->ARM7IOWrite16(0x04004010, 0x8000);
    EXPECT_EQ(d->cartSlot, &d->SecondCartSlot);
    EXPECT_EQ(d->cartSlot2, &d->ndsCartSlot);
    EXPECT_EQ(d->SecondCartSlot.mapping, 0);
    EXPECT_EQ(d->ndsCartSlot.mapping, 1);
    EXPECT_EQ(d->armedEvents & (3u << Event_DSi_CartPowerOff1), 0u);
    d->ARM7IOWrite16(0x04004010, 0x0000);
    EXPECT_EQ(d->cartSlot, &d->ndsCartSlot);
}

TEST(DsiRegisters, PowerOffEventEndsTheRequest) {
    auto d = MakeDsi();
    d->ARM7IOWrite16(0x04004010, 0x0040);
    DSi::CartPowerOffDone(d.get(), 1);
    EXPECT_EQ(d->SecondCartSlot.powerState, 0);
    EXPECT_EQ(d->ScfgCardControl & 0xC0, 0);
}

TEST(DsiRegisters, EjectKeepsAnArmedPowerOffTime) {
    auto d = MakeDsi();
    d->SetNdsCart(MakeCart(MakeRomImage(false)));
    d->ARM7IOWrite16(0x04004010, 0x0008);
    d->ARM7IOWrite16(0x04004010, 0x000C);
    const u64 due = d->events[Event_DSi_CartPowerOff1].due;
    d->currentCpu = 1;
    d->arm7Timestamp += 5000;
    std::string log = testing::Logged([&] { EXPECT_NE(d->EjectNdsCart(), nullptr); });
    EXPECT_EQ(d->events[Event_DSi_CartPowerOff1].due, due);
    EXPECT_NE(log.find("!! EVENT 23 ALREADY SCHEDULED"), std::string::npos) << log;
}

TEST(DsiRegisters, StorageAndCipherUnitsBehindTheArm7Map) {
    auto d = MakeDsi();
    // Block length: 16 bits to the SD/MMC controller, the same at the SDIO one.
    d->ARM7IOWrite16(0x04004826, 0x01FF);
    d->ARM7IOWrite16(0x04004A26, 0x0123);
    EXPECT_EQ(d->SdMmc.blockLength, 0x01FF);
    EXPECT_EQ(d->Sdio.blockLength, 0x0123);
    // 32 bits are two halves, the low one first.
    d->ARM7IOWrite32(0x04004804, 0xAABBCCDD);
    EXPECT_EQ(d->SdMmc.argument, 0xAABBCCDDu);
    EXPECT_EQ(d->ARM7IORead32(0x04004804), 0xAABBCCDDu);
    // The 32-bit FIFO word, in 32-bit mode.
    d->ARM7IOWrite16(0x040048D8, 0x0002);
    d->ARM7IOWrite16(0x04004900, 0x0002);
    d->ARM7IOWrite32(0x0400490C, 0x12345678);
    EXPECT_EQ(d->SdMmc.fifo32.Level(), 1u);
    EXPECT_EQ(d->ARM7IORead32(0x0400490C), 0x12345678u);
    // Bytes do not reach the controllers.
    d->ARM7IOWrite8(0x04004826, 0x10);
    EXPECT_EQ(d->SdMmc.blockLength, 0x01FF);
    d->ScfgExt[1] &= ~(1u << 18);
    EXPECT_EQ(d->ARM7IORead16(0x04004826), 0u);
    EXPECT_EQ(d->ARM7IORead16(0x04004A26), 0x0123u);

    // AES: a byte in its lane, a half at its offset, key slots of 48 bytes.
    d->ARM7IOWrite8(0x04004425, 0x5A);
    d->ARM7IOWrite16(0x0400443E, 0xBEEF);
    d->ARM7IOWrite8(0x04004440 + 96 + 32 + 3, 0x77);
    d->ARM7IOWrite32(0x04004440 + 48 + 16 + 4, 0x11223344);
    EXPECT_EQ(d->Aes.iv[5], 0x5A);
    EXPECT_EQ(d->Aes.mac[14], 0xEF);
    EXPECT_EQ(d->Aes.mac[15], 0xBE);
    EXPECT_EQ(d->Aes.keyY[2][3], 0x77);
    EXPECT_EQ(d->Aes.keyX[1][4], 0x44);
    EXPECT_EQ(d->Aes.keyX[1][7], 0x11);
    d->ARM7IOWrite16(0x04004406, 0x0010);
    EXPECT_EQ(d->Aes.blockCounts, 0x00100000u);
    d->ScfgExt[1] &= ~(1u << 17);
    d->ARM7IOWrite8(0x04004425, 0x00);
    EXPECT_EQ(d->Aes.iv[5], 0x5A);
}

} // namespace
} // namespace dsi_io_test
} // namespace Tessarin
