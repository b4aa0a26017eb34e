// The DSi's ARM9 and ARM7 memory maps: the DSi BIOS images, NWRAM, main RAM's
// second window, the ARM9's byte writes to VRAM and the fast code regions.
// Everything else goes to the DS console's map.
#include "core/dsi/dsi.h"
#include "core/io_common.h"

namespace Tessarin {

namespace {

constexpr u16 kRomHideArm9iUpper = 1u << 0;
constexpr u16 kRomArm9DsBios = 1u << 1;
constexpr u16 kRomHideArm7iUpper = 1u << 8;
constexpr u16 kRomArm7DsBios = 1u << 9;
constexpr u32 kExtVramBytes = 1u << 13;
constexpr u32 kExtNwram = 1u << 25;
constexpr u32 kNwramWindowPage = 0x03;
constexpr u32 kSecondMainRamWindow = 0x0C;
// A word of main RAM the DSi's ARM9 never sees: it reads all ones.
constexpr u32 kHiddenMainRamWord = 0x02FE71B0;

template <typename T>
constexpr T kAllOnes = T(~T(0));

// The window of `cpu` that holds `addr`: its group, and the bank's storage
// and offset for a read. False when no window matches.
struct NwramHit {
    u32 group;
    u32 slot;
    u32 offset;
};

bool FindNwram(const DSi& d, u32 cpu, u32 addr, NwramHit* hit) {
    for (u32 g = 0; g < 3; g++) {
        if (addr < d.NwramStart[cpu][g] || addr >= d.NwramEnd[cpu][g]) continue;
        if (g == 0)
            *hit = {0, (addr >> 16) & d.NwramSlotMask[cpu][0], addr & 0xFFFF};
        else
            *hit = {g, (addr >> 15) & d.NwramSlotMask[cpu][g], addr & 0x7FFF};
        return true;
    }
    return false;
}

template <typename T>
bool NwramRead(const DSi& d, u32 cpu, u32 addr, T* value) {
    NwramHit hit;
    if (!(d.ScfgExt[cpu] & kExtNwram) || !FindNwram(d, cpu, addr, &hit)) return false;
    const u8* bank = hit.group == 0   ? d.NwramMapA[cpu][hit.slot]
                     : hit.group == 1 ? d.NwramMapB[cpu][hit.slot]
                                      : d.NwramMapC[cpu][hit.slot];
    *value = bank ? BusLoad<T>(bank + hit.offset) : 0;
    return true;
}

// A write reaches every bank given to this CPU at that slot, not only the
// one that answers reads.
template <typename T>
bool NwramWrite(DSi& d, u32 cpu, u32 addr, T value) {
    NwramHit hit;
    if (!(d.ScfgExt[cpu] & kExtNwram) || !FindNwram(d, cpu, addr, &hit)) return false;
    const u8 target = u8((hit.slot << 2) | 0x80 | cpu);
    const u32 banks = hit.group == 0 ? 4 : 8;
    const u32 bankSize = hit.group == 0 ? 0x10000 : 0x8000;
    u8* storage = hit.group == 0 ? d.NwramA : hit.group == 1 ? d.NwramB : d.NwramC;
    for (u32 bank = 0; bank < banks; bank++)
        if (d.NwramBankByte(hit.group, bank) == target) BusStore<T>(storage + bank * bankSize + hit.offset, value);
    return true;
}

} // namespace

template <typename T>
T DSi::Arm9Read(u32 addr) {
    addr &= ~u32(sizeof(T) - 1);
    switch (addr >> 24) {
    case 0x02:
        if (sizeof(T) == 4 && addr == kHiddenMainRamWord) return kAllOnes<T>;
        break;
    case kNwramWindowPage: {
        T v;
        if (NwramRead<T>(*this, 0, addr, &v)) return v;
        break;
    }
    case 0x04:
        if constexpr (sizeof(T) == 1)
            return DSi::ARM9IORead8(addr);
        else if constexpr (sizeof(T) == 2)
            return DSi::ARM9IORead16(addr);
        else
            return DSi::ARM9IORead32(addr);
    case 0x08:
    case 0x09:
    case 0x0A: return (EXMEMCNT[1] & 0x80) ? 0 : kAllOnes<T>;
    case kSecondMainRamWindow: return BusLoad<T>(mainRam + (addr & mainRamMask));
    case 0xFF:
        if (addr >= 0xFFFF0000 && !(ScfgRomControl & kRomArm9DsBios)) {
            if ((ScfgRomControl & kRomHideArm9iUpper) && addr >= 0xFFFF8000) return kAllOnes<T>;
            return BusLoad<T>(Arm9iBios + (addr & 0xFFFF));
        }
        break;
    }
    if constexpr (sizeof(T) == 1)
        return NDS::ARM9Read8(addr);
    else if constexpr (sizeof(T) == 2)
        return NDS::ARM9Read16(addr);
    else
        return NDS::ARM9Read32(addr);
}

template <typename T>
void DSi::Arm9Write(u32 addr, T val) {
    addr &= ~u32(sizeof(T) - 1);
    switch (addr >> 24) {
    case kNwramWindowPage:
        if (NwramWrite<T>(*this, 0, addr, val)) return;
        break;
    case 0x04:
        if constexpr (sizeof(T) == 1)
            DSi::ARM9IOWrite8(addr, val);
        else if constexpr (sizeof(T) == 2)
            DSi::ARM9IOWrite16(addr, val);
        else
            DSi::ARM9IOWrite32(addr, val);
        return;
    case 0x06:
        if constexpr (sizeof(T) == 1) {
            if (ScfgExt[0] & kExtVramBytes) Arm9VramByteWrite(addr, val);
            return;
        }
        break;
    case 0x08:
    case 0x09:
    case 0x0A: return;
    case kSecondMainRamWindow:
        BusStore<T>(mainRam + (addr & mainRamMask), val);
        NoteMainRamWrite(addr);
        return;
    }
    if constexpr (sizeof(T) == 1)
        NDS::ARM9Write8(addr, val);
    else if constexpr (sizeof(T) == 2)
        NDS::ARM9Write16(addr, val);
    else
        NDS::ARM9Write32(addr, val);
}

void DSi::Arm9VramByteWrite(u32 addr, u8 val) {
    switch ((addr >> 21) & 7) {
    case 0:
        GpuSyncCaptureBgA(gpu, addr, true);
        gpu.WriteVramBgA<u8>(addr, val);
        break;
    case 1:
        GpuSyncCaptureBgB(gpu, addr, true);
        gpu.WriteVramBgB<u8>(addr, val);
        break;
    case 2:
        GpuSyncCaptureObjA(gpu, addr, true);
        gpu.WriteVramObjA<u8>(addr, val);
        break;
    case 3:
        GpuSyncCaptureObjB(gpu, addr, true);
        gpu.WriteVramObjB<u8>(addr, val);
        break;
    default:
        GpuSyncCaptureLcdc(gpu, addr, true);
        gpu.WriteVramLcdc<u8>(addr, val);
        break;
    }
}

template <typename T>
T DSi::Arm7Read(u32 addr) {
    addr &= ~u32(sizeof(T) - 1);
    if (addr < 0x10000 && !(ScfgRomControl & kRomArm7DsBios)) {
        const u32 pc = arm7.R[15];
        if ((addr >= 0x8000 && (ScfgRomControl & kRomHideArm7iUpper)) || pc > 0xFFFF ||
            (addr < arm7BiosProt && pc >= arm7BiosProt))
            return kAllOnes<T>;
        return BusLoad<T>(Arm7iBios + addr);
    }
    switch (addr >> 24) {
    case kNwramWindowPage: {
        T v;
        if (NwramRead<T>(*this, 1, addr, &v)) return v;
        break;
    }
    case 0x04:
        if ((addr >> 23) != 8) break;
        if constexpr (sizeof(T) == 1)
            return DSi::ARM7IORead8(addr);
        else if constexpr (sizeof(T) == 2)
            return DSi::ARM7IORead16(addr);
        else
            return DSi::ARM7IORead32(addr);
    case 0x08:
    case 0x09:
    case 0x0A: return (EXMEMCNT[1] & 0x80) ? kAllOnes<T> : 0;
    case kSecondMainRamWindow: return BusLoad<T>(mainRam + (addr & mainRamMask));
    }
    if constexpr (sizeof(T) == 1)
        return NDS::ARM7Read8(addr);
    else if constexpr (sizeof(T) == 2)
        return NDS::ARM7Read16(addr);
    else
        return NDS::ARM7Read32(addr);
}

template <typename T>
void DSi::Arm7Write(u32 addr, T val) {
    addr &= ~u32(sizeof(T) - 1);
    switch (addr >> 24) {
    case kNwramWindowPage:
        if (NwramWrite<T>(*this, 1, addr, val)) return;
        break;
    case 0x04:
        if ((addr >> 23) != 8) break;
        if constexpr (sizeof(T) == 1)
            DSi::ARM7IOWrite8(addr, val);
        else if constexpr (sizeof(T) == 2)
            DSi::ARM7IOWrite16(addr, val);
        else
            DSi::ARM7IOWrite32(addr, val);
        return;
    case 0x08:
    case 0x09:
    case 0x0A: return;
    case kSecondMainRamWindow:
        BusStore<T>(mainRam + (addr & mainRamMask), val);
        NoteMainRamWrite(addr);
        return;
    }
    if constexpr (sizeof(T) == 1)
        NDS::ARM7Write8(addr, val);
    else if constexpr (sizeof(T) == 2)
        NDS::ARM7Write16(addr, val);
    else
        NDS::ARM7Write32(addr, val);
}

u8 DSi::ARM9Read8(u32 addr) { return Arm9Read<u8>(addr); }
u16 DSi::ARM9Read16(u32 addr) { return Arm9Read<u16>(addr); }
u32 DSi::ARM9Read32(u32 addr) { return Arm9Read<u32>(addr); }
void DSi::ARM9Write8(u32 addr, u8 val) { Arm9Write<u8>(addr, val); }
void DSi::ARM9Write16(u32 addr, u16 val) { Arm9Write<u16>(addr, val); }
void DSi::ARM9Write32(u32 addr, u32 val) { Arm9Write<u32>(addr, val); }
u8 DSi::ARM7Read8(u32 addr) { return Arm7Read<u8>(addr); }
u16 DSi::ARM7Read16(u32 addr) { return Arm7Read<u16>(addr); }
u32 DSi::ARM7Read32(u32 addr) { return Arm7Read<u32>(addr); }
void DSi::ARM7Write8(u32 addr, u8 val) { Arm7Write<u8>(addr, val); }
void DSi::ARM7Write16(u32 addr, u16 val) { Arm7Write<u16>(addr, val); }
void DSi::ARM7Write32(u32 addr, u32 val) { Arm7Write<u32>(addr, val); }

bool DSi::ARM9GetMemRegion(u32 addr, bool write, MemRegion* region) {
    const u32 page = addr >> 24;
    if (page == 0x02 || page == kSecondMainRamWindow) {
        *region = {mainRam, mainRamMask};
        return true;
    }
    if (!write && addr >= 0xFFFF0000) {
        if (!(ScfgRomControl & kRomArm9DsBios)) {
            *region = {Arm9iBios, 0xFFFF};
            return true;
        }
        if (addr < 0xFFFF1000) {
            *region = {arm9Bios, 0xFFF};
            return true;
        }
    }
    *region = {};
    return false;
}

bool DSi::ARM7GetMemRegion(u32 addr, bool, MemRegion* region) {
    const u32 page = addr >> 24;
    if (page == 0x02 || page == kSecondMainRamWindow) {
        *region = {mainRam, mainRamMask};
        return true;
    }
    *region = {};
    return false;
}

} // namespace Tessarin
