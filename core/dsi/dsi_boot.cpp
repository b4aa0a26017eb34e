// How a DSi starts: through the console's own BIOS images (full BIOS boot),
// by loading the boot binaries from the NAND image, or directly from a
// cartridge, with memory, SCFG, NWRAM and CP15 as the boot chain leaves them.
#include "core/dsi/dsi.h"
#include "core/io_common.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

constexpr u32 kBiosHalf = 0x8000;

struct Cp15Setting {
    u32 reg;
    u32 value;
};

// The protection regions, caches and TCMs a DSi boot leaves behind: DTCM at
// 0x0E000000, main RAM's 16 MiB cached.
constexpr Cp15Setting kDsiDirectBootCp15[] = {
    {0x100, 0x00056078}, {0x200, 0x4A},       {0x201, 0x4A},       {0x300, 0x0A},       {0x502, 0x15111011},
    {0x503, 0x05101011}, {0x600, 0x04000033}, {0x601, 0x04000033}, {0x610, 0x02000031}, {0x611, 0x02000031},
    {0x620, 0},          {0x621, 0},          {0x630, 0x08000033}, {0x631, 0x08000033}, {0x640, 0x0E00001B},
    {0x641, 0x0E00001B}, {0x650, 0},          {0x651, 0},          {0x660, 0xFFFF001D}, {0x661, 0xFFFF001D},
    {0x670, 0x02FFC01B}, {0x671, 0x02FFC01B}, {0x910, 0x0E00000A}, {0x911, 0x20},
};

u32 HeaderWord(const NDSCart::CartCommon& cart, u32 offset) { return BusLoad<u32>(cart.Header() + offset); }

} // namespace

void DSi::DecideFullBiosBoot() {
    // A BIOS read out by software lacks its protected upper half: its first
    // 32 KiB match the console's own image while the whole does not.
    auto partial = [](const u8* image, u32 firstHalf, u32 whole) {
        return Crc32(image, kBiosHalf, 0) == firstHalf && Crc32(image, kDsiBiosSize, 0) != whole;
    };
    bool incomplete = false;
    if (OwnBiosCrcs.known) {
        incomplete = partial(Arm9iBios, OwnBiosCrcs.arm9iFirstHalf, OwnBiosCrcs.arm9iWhole) ||
                     partial(Arm7iBios, OwnBiosCrcs.arm7iFirstHalf, OwnBiosCrcs.arm7iWhole);
    }
    FullBiosBoot = !incomplete;
    PlatformLog(LogDebug, "DSi: full BIOS boot = %d\n", FullBiosBoot ? 1 : 0);
}

bool DSi::NeedsDirectBoot() { return true; }

bool DSi::DSiLoadNand() {
    PlatformLog(LogError, "No NAND image loaded\n");
    return false;
}

void DSi::SetupDirectBootMemory() {
    const NDSCart::CartCommon* cart = ndsCartSlot.cart.get();
    if (!cart || !cart->Rom()) {
        PlatformLog(LogError, "Direct boot: no cartridge inserted\n");
        return;
    }
    const bool dsiMode = (cart->Header()[0x12] & 0x02) != 0;
    if (dsiMode) SetupDirectBootDsiMode(*cart);
    else SetupDirectBootDsMode(*cart);

    DirectBootLoadPrograms(*cart);
    if (dsiMode && (cart->Header()[0x1C] & 1)) {
        DirectBootLoadProgram(0, *cart, HeaderWord(*cart, 0x1C0), HeaderWord(*cart, 0x1C8), HeaderWord(*cart, 0x1CC),
                              "ARM9i");
        DirectBootLoadProgram(1, *cart, HeaderWord(*cart, 0x1D0), HeaderWord(*cart, 0x1D8), HeaderWord(*cart, 0x1DC),
                              "ARM7i");
    }

    arm7BiosProt = 0x20;
    spi.GetFirmwareMem()->SetupDirectBoot();
    ScfgCardControl = 0x0018;
    CardRegister12 = 0x1988;
    CardPowerOffDelay = 0x264C;
    I2S.WriteSoundExtControl(0x8008, 0xFFFF);
    ScfgExt[0] = dsiMode ? 0x8307F100 : 0x02000000;
    ScfgExt[1] = dsiMode ? 0x93FBFB06 : 0x92A00000;
    for (const Cp15Setting& s : kDsiDirectBootCp15) arm9.Cp15Write(s.reg, s.value);
    UpdateVramTimings();
}

void DSi::SetupDirectBootDsiMode(const NDSCart::CartCommon& cart) {
    ScfgRomControl = 0x0101;
    WriteNwramProtection(0);
    u32 nwram[12];
    for (u32 i = 0; i < 12; i++) nwram[i] = DirectBootRomWord(cart, 0x180 + 4 * i);
    ApplyNwramSettings(nwram);
    MapSharedWram(u8(nwram[11] >> 24));
    if (!(cart.Header()[0x1BF] & 1)) static_cast<DSi_TSC*>(spi.GetTSC())->SetMode(0);

    for (u32 i = 0; i < 0x160; i += 4) {
        const u32 word = DirectBootRomWord(cart, i);
        ARM9Write32(0x02FFFA80 + i, word);
        ARM9Write32(0x02FFFE00 + i, word);
    }
    for (u32 i = 0; i < 0x1000; i += 4) {
        const u32 word = DirectBootRomWord(cart, i);
        ARM9Write32(0x02FFC000 + i, word);
        ARM9Write32(0x02FFE000 + i, word);
    }

    // The wireless board type decides the values the boot leaves for it.
    const FirmwareImage& firmware = spi.firmware;
    const u8 board = firmware.data.size() > 0x1FD ? firmware.data[0x1FD] : 0;
    ARM9Write8(0x020005E0, board);
    ARM9Write16(0x020005E2, board == 1 ? 0xB57E : 0x5BCA);
    ARM9Write32(0x020005E4, board == 1 ? 0x00500400 : 0x00520000);
    ARM9Write32(0x020005E8, board == 1 ? 0x00500000 : 0x00520000);
    ARM9Write32(0x020005EC, board == 1 ? 0x0002E000 : 0x00020000);

    ARM9Write32(0x02FFFC00, cart.ChipId());
    ARM9Write16(0x02FFFC40, 1);
    ARM9Write8(0x02FFFDFA, I2CBus.Bptwl().ReadRegister70() | 0x80);
    ARM9Write8(0x02FFFDFB, 1);
}

void DSi::SetupDirectBootDsMode(const NDSCart::CartCommon& cart) {
    ScfgRomControl = 0x0303;
    // Through the mapping, so that a protected bank keeps its byte.
    for (u32 i = 0; i < 20; i++) WriteNwramBankByte(i, 0);
    for (u32 group = 0; group < 3; group++) {
        MapNwramRange(0, group, 0);
        MapNwramRange(1, group, 0);
    }
    MapSharedWram(3);
    static_cast<DSi_TSC*>(spi.GetTSC())->SetMode(0);

    SetClock9(0);
    ScfgExt[0] &= ~0xC000u;
    ScfgExt[1] &= ~0xC000u;
    mainRamMask = 0x3FFFFF;
    PlatformLog(LogDebug, "RAM: 4MB\n");

    DirectBootStoreCartInfo(cart);
}

} // namespace Tessarin
