// Direct boot: leaves the console as the boot firmware would when it hands
// control to the game, without running any firmware.
#include "core/io_common.h"
#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

constexpr u32 kHeaderCopyBytes = 0x170;

u32 HeaderWord(const NDSCart::CartCommon& cart, u32 offset) { return BusLoad<u32>(cart.Header() + offset); }
u16 HeaderHalf(const NDSCart::CartCommon& cart, u32 offset) { return BusLoad<u16>(cart.Header() + offset); }

// Boot information goes straight into main RAM, seen by the write observer
// as a bus write would be.
template <typename T>
void PokeMainRam(NDS& n, u32 addr, T val) {
    if (arm9WriteObserver) arm9WriteObserver(addr, val, sizeof(T));
    BusStore<T>(n.mainRam + (addr & n.mainRamMask), val);
    n.NoteMainRamWrite(addr);
}

// Bytes of a program that lie inside the ROM image. A header that names a
// program beyond the image gets only the part the image holds.
u32 LoadableSize(const NDSCart::CartCommon& cart, u32 offset, u32 size, const char* which) {
    u64 available = offset < cart.RomLength() ? cart.RomLength() - offset : 0;
    if (size <= available) return size;
    PlatformLog(LogWarn,
                "Direct boot: the %s program (ROM offset %08X, %u bytes) lies beyond the end of the "
                "%u-byte ROM image; only %u bytes are loaded\n",
                which, offset, size, cart.RomLength(), u32(available));
    return u32(available);
}

} // namespace

u32 NDS::DirectBootRomWord(const NDSCart::CartCommon& cart, u32 offset) {
    const u8* rom = cart.Rom();
    const u32 length = cart.RomLength();
    u32 v = 0;
    for (u32 i = 0; i < 4; i++) {
        u64 at = u64(offset) + i;
        if (at < length) v |= u32(rom[at]) << (8 * i);
    }
    return v;
}

void NDS::DirectBootLoadProgram(u32 cpu, const NDSCart::CartCommon& cart, u32 romOffset, u32 ramAddr, u32 size,
                                const char* which) {
    // Whole words up to the first offset not below the size; a partial last
    // word at the end of the image is padded with zeros.
    const u32 load = LoadableSize(cart, romOffset, size, which);
    for (u64 off = 0; off < load; off += 4) {
        const u32 word = DirectBootRomWord(cart, romOffset + u32(off));
        if (cpu == 0)
            ARM9Write32(ramAddr + u32(off), word);
        else
            ARM7Write32(ramAddr + u32(off), word);
    }
}

void NDS::DirectBootStoreCartInfo(const NDSCart::CartCommon& cart) {
    for (u32 i = 0; i < kHeaderCopyBytes; i += 4) ARM9Write32(0x027FFE00 + i, DirectBootRomWord(cart, i));

    const u32 chipId = cart.ChipId();
    const u16 headerCrc = HeaderHalf(cart, 0x15E);
    const u16 secureCrc = HeaderHalf(cart, 0x06C);
    PokeMainRam<u32>(*this, 0x027FF800, chipId);
    PokeMainRam<u32>(*this, 0x027FF804, chipId);
    PokeMainRam<u16>(*this, 0x027FF808, headerCrc);
    PokeMainRam<u16>(*this, 0x027FF80A, secureCrc);
    PokeMainRam<u16>(*this, 0x027FF850, 0x5835);
    PokeMainRam<u32>(*this, 0x027FFC00, chipId);
    PokeMainRam<u32>(*this, 0x027FFC04, chipId);
    PokeMainRam<u16>(*this, 0x027FFC08, headerCrc);
    PokeMainRam<u16>(*this, 0x027FFC0A, secureCrc);
    PokeMainRam<u16>(*this, 0x027FFC10, 0x5835);
    PokeMainRam<u16>(*this, 0x027FFC30, 0xFFFF);
    PokeMainRam<u16>(*this, 0x027FFC40, 1);
}

void NDS::DirectBootLoadPrograms(const NDSCart::CartCommon& cart) {
    DirectBootLoadProgram(0, cart, HeaderWord(cart, 0x20), HeaderWord(cart, 0x28), HeaderWord(cart, 0x2C), "ARM9");
    DirectBootLoadProgram(1, cart, HeaderWord(cart, 0x30), HeaderWord(cart, 0x38), HeaderWord(cart, 0x3C), "ARM7");
}

void NDS::SetupDirectBootMemory() {
    const NDSCart::CartCommon* cart = cartSlot->cart.get();
    if (!cart || !cart->Rom()) {
        PlatformLog(LogError, "Direct boot: no cartridge inserted\n");
        return;
    }

    if (WRAMCNT != 3) MapSharedWram(3);
    DirectBootStoreCartInfo(*cart);
    DirectBootLoadPrograms(*cart);

    arm7BiosProt = 0x1204;

    spi.GetFirmwareMem()->SetupDirectBoot();

    struct Cp15Setting {
        u32 id;
        u32 value;
    };
    // clang-format off
    static constexpr Cp15Setting kCp15[] = {
        {0x100, 0x00052078}, {0x200, 0x42},       {0x201, 0x42},       {0x300, 0x2},
        {0x502, 0x15111011}, {0x503, 0x05100011}, {0x600, 0x04000033}, {0x601, 0x04000033},
        {0x610, 0x0200002B}, {0x611, 0x0200002B}, {0x620, 0},          {0x621, 0},
        {0x630, 0x08000035}, {0x631, 0x08000035}, {0x640, 0x0300001B}, {0x641, 0x0300001B},
        {0x650, 0},          {0x651, 0},          {0x660, 0xFFFF001D}, {0x661, 0xFFFF001D},
        {0x670, 0x027FF017}, {0x671, 0x027FF017}, {0x910, 0x0300000A}, {0x911, 0x20},
    };
    // clang-format on
    for (const Cp15Setting& s : kCp15) arm9.Cp15Write(s.id, s.value);
}

void NDS::SetupDirectBoot(const std::string& romName) {
    const NDSCart::CartCommon* cart = cartSlot->cart.get();
    if (!cart || !cart->Rom()) {
        PlatformLog(LogError, "Direct boot: no cartridge inserted\n");
        return;
    }

    SetupDirectBootMemory();
    cartSlot->SetupDirectBoot(romName);

    const u32 arm9Entry = HeaderWord(*cart, 0x24);
    const u32 arm7Entry = HeaderWord(*cart, 0x34);

    arm9.R[12] = arm9.R[14] = arm9Entry;
    arm9.R[13] = 0x03002F7C;
    arm9.R_IRQ[0] = 0x03003F80;
    arm9.R_SVC[0] = 0x03003FC0;
    arm7.R[12] = arm7.R[14] = arm7Entry;
    arm7.R[13] = 0x0380FD80;
    arm7.R_IRQ[0] = 0x0380FF80;
    arm7.R_SVC[0] = 0x0380FFC0;

    arm9.JumpTo(arm9Entry);
    arm7.JumpTo(arm7Entry);

    // The ARM7 owns the DS card and the GBA slot; main memory priority to the ARM7 side.
    u16 old9 = EXMEMCNT[0];
    EXMEMCNT[0] = u16((old9 & 0x6000) | 0x8880);
    EXMEMCNT[1] = u16((EXMEMCNT[1] & 0x7F) | (EXMEMCNT[0] & 0xFF80));
    if ((old9 ^ EXMEMCNT[0]) & 0xFF) SetGbaSlotTimings();
    if ((old9 ^ EXMEMCNT[0]) & 0x800) cartSlot->SetAccessCpu(1);
    if (EXMEMCNT[1] & 0x7F) {
        EXMEMCNT[1] &= u16(~0x7F);
        SetGbaSlotTimings();
    }

    POSTFLG9 = 1;
    POSTFLG7 = 1;

    POWCNT1 = 0x820F;
    gpu.SetPowerCnt(POWCNT1);

    POWCNT2 = 1;
    spu.SetPowerCnt(POWCNT2);
    wifi.SetPowerCnt(POWCNT2);

    RCNT = 0x8000;

    cartSlot->WriteSpiCnt(0, 0x8000, 0xFFFF);
    cartSlot->WriteSpiCnt(1, 0x8000, 0xFFFF);

    spu.SetBias(0x200);

    if (WIFIWAITCNT != 0x30) SetWifiWaitCnt(0x30);
}

} // namespace Tessarin
