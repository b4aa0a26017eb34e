// How a DSi starts: through the console's own BIOS images (full BIOS boot),
// by loading the boot binaries from the NAND image, or directly from a
// cartridge, with memory, SCFG, NWRAM and CP15 as the boot chain leaves them.
#include "core/dsi/dsi.h"
#include "core/io_common.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

constexpr u32 kBiosHalf = 0x8000;
// Where the NAND image holds the boot binaries' descriptors and the NWRAM
// settings for them.
constexpr u64 kNandBootInfo = 0x220;
constexpr u64 kNandNwramSettings = 0x380;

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

bool DSi::NeedsDirectBoot() {
    const DSi_NAND::NANDImage* nand = SdMmc.NandImage();
    return !nand || !nand->IsOpen();
}

bool DSi::DSiLoadNand() {
    DSi_NAND::NANDImage* nand = SdMmc.NandImage();
    if (!nand || !nand->IsOpen()) {
        PlatformLog(LogError, "No NAND image loaded\n");
        return false;
    }
    PlatformLog(LogInfo, "Loading DSi NAND\n");
    DSi_NAND::NANDMount mount(*nand);
    if (!mount.IsUsable()) {
        PlatformLog(LogError, "Failed to load DSi NAND\n");
        return false;
    }

    // The boot binaries' descriptors and the NWRAM settings, read before
    // anything changes: an image too short to hold them is refused.
    u32 boot[8] = {}, nwram[12] = {};
    if (!FullBiosBoot &&
        (nand->ReadRaw(kNandBootInfo, sizeof(boot), reinterpret_cast<u8*>(boot)) != sizeof(boot) ||
         nand->ReadRaw(kNandNwramSettings, sizeof(nwram), reinterpret_cast<u8*>(nwram)) != sizeof(nwram))) {
        PlatformLog(LogError, "DSi NAND image too short for its boot information (%llu bytes)\n",
                    static_cast<unsigned long long>(nand->Length()));
        return false;
    }

    ScfgExt[0] |= 1u << 25;
    ScfgExt[1] |= 1u << 25;
    ClearNwram();
    if (FullBiosBoot) {
        // The console's own boot code programs NWRAM through the registers.
        for (u32 bank = 0; bank < 4; bank++) {
            DSiMapNwram(bank, 0);
            MapNwramB(bank, 0);
            MapNwramC(bank, 0);
        }
        for (u32 bank = 4; bank < 8; bank++) {
            MapNwramB(bank, 0);
            MapNwramC(bank, 0);
        }
        for (u32 group = 0; group < 3; group++) {
            MapNwramRange(0, group, 0);
            MapNwramRange(1, group, 0);
        }
        WriteNwramProtection(0);
    } else {
        PlatformLog(LogDebug, "ARM9: offset=%08X size=%08X RAM=%08X size_aligned=%08X\n", boot[0], boot[1], boot[2],
                    boot[3]);
        PlatformLog(LogDebug, "ARM7: offset=%08X size=%08X RAM=%08X size_aligned=%08X\n", boot[4], boot[5], boot[6],
                    boot[7]);
        WriteNwramProtection(0);
        ApplyNwramSettings(nwram);
        LoadNandBootBinary(*nand, 0, boot);
        LoadNandBootBinary(*nand, 1, boot + 4);
    }

    const u8* cid = nand->Cid();
    PlatformLog(LogDebug, "eMMC CID: %08llX%08llX\n", static_cast<unsigned long long>(BusLoad<u64>(cid)),
                static_cast<unsigned long long>(BusLoad<u64>(cid + 8)));
    PlatformLog(LogDebug, "Console ID: %llx\n", static_cast<unsigned long long>(nand->ConsoleId()));

    if (FullBiosBoot) {
        arm9.JumpTo(0xFFFF0000);
        arm7.JumpTo(0);
        return true;
    }
    // What the BIOS leaves in the ARM7's WRAM for the boot binaries.
    for (u32 i = 0; i < 4; i++) ARM7Write32(0x03FFE6E4 + 4 * i, BusLoad<u32>(cid + 4 * i));
    ARM7Write16(0x03FFE710, 1);
    ARM7Write16(0x03FFE712, 1);
    ARM7Write16(0x03FFE720, 0x0100);
    ARM7Write16(0x03FFE722, 0x40E0);
    ARM7Write16(0x03FFE726, 1);
    arm9.JumpTo(boot[2]);
    arm7.JumpTo(boot[6]);
    return true;
}

void DSi::LoadNandBootBinary(DSi_NAND::NANDImage& nand, u32 cpu, const u32* info) {
    const u32 offset = info[0], ramAddr = info[2], alignedSize = info[3];
    // Whole 16-byte blocks, the last one possibly past the aligned size, and
    // none past the image.
    const u64 available = offset < nand.Length() ? nand.Length() - offset : 0;
    u64 size = alignedSize;
    if (size > available) {
        PlatformLog(LogError,
                    "DSi NAND: the ARM%d boot binary (offset %08X, %u bytes) lies beyond the end of the "
                    "image; only %llu bytes are loaded\n",
                    cpu ? 7 : 9, offset, alignedSize, static_cast<unsigned long long>(available));
        size = available;
    }
    for (u64 at = 0; at < size; at += 16) {
        u8 block[16] = {};
        nand.ReadRaw(offset + at, 16, block);
        for (u32 i = 0; i < 16; i += 4) {
            const u32 addr = ramAddr + u32(at) + i;
            if (cpu == 0)
                ARM9Write32(addr, BusLoad<u32>(block + i));
            else
                ARM7Write32(addr, BusLoad<u32>(block + i));
        }
    }
}

// The system files a DSi title finds in memory: the user settings and two
// pieces of the hardware information.
void DSi::CopyNandSystemFiles() {
    DSi_NAND::NANDImage* nand = SdMmc.NandImage();
    if (!nand || !nand->IsOpen()) return;
    DSi_NAND::NANDMount mount(*nand);
    if (!mount.IsUsable()) return;
    u8 settings[DSi_NAND::kUserSettingsLength] = {};
    DSi_NAND::NandReadSettings(mount, settings);
    for (u32 i = 0x88; i < DSi_NAND::kUserSettingsLength; i++) ARM9Write8(0x02000400 + i - 0x88, settings[i]);
    u8 hwInfoS[DSi_NAND::kHwInfoSLength] = {}, hwInfoN[DSi_NAND::kHwInfoNLength] = {};
    DSi_NAND::NandReadHwInfoS(mount, hwInfoS);
    DSi_NAND::NandReadHwInfoN(mount, hwInfoN);
    for (u32 i = 0x88; i < 0x9C; i++) ARM9Write8(0x02000600 + i - 0x88, hwInfoN[i]);
    for (u32 i = 0x88; i < 0xA0; i++) ARM9Write8(0x02FFFD68 + i - 0x88, hwInfoS[i]);
}

void DSi::SetupDirectBootMemory() {
    const NDSCart::CartCommon* cart = ndsCartSlot.cart.get();
    if (!cart || !cart->Rom()) {
        PlatformLog(LogError, "Direct boot: no cartridge inserted\n");
        return;
    }
    const bool dsiMode = (cart->Header()[0x12] & 0x02) != 0;
    if (dsiMode)
        SetupDirectBootDsiMode(*cart);
    else
        SetupDirectBootDsMode(*cart);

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
    CopyNandSystemFiles();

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
