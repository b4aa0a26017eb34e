// ARM9 memory map and bus: everything below the ARM9's TCMs and protection
// unit, the shared-WRAM split, EXMEMCNT and the per-page access times.
#include <algorithm>

#include "core/io_common.h"
#include "core/nds.h"
#include "core/platform.h"
#include "core/repeat_first.h"

namespace Tessarin {

Arm9ReadObserver arm9ReadObserver = nullptr;
Arm9WriteObserver arm9WriteObserver = nullptr;

namespace {

constexpr u32 kMainRamRegion9 = 0x8;

// Palette and OAM answer only while their 2D engine is powered: address bit
// 10 selects engine B (POWCNT1 bit 9) over engine A (bit 1).
inline bool VideoMemPowered(const NDS& n, u32 addr) { return (n.POWCNT1 & ((addr & 0x400) ? 0x200 : 0x2)) != 0; }

// VRAM: bit 23 selects the plain-bank view, else bits 21-22 the engine area.
template <typename T>
T Arm9VramRead(GPU& gpu, u32 addr) {
    if (addr & 0x800000) {
        GpuSyncCaptureLcdc(gpu, addr, false);
        return gpu.ReadVramLcdc<T>(addr);
    }
    switch ((addr >> 21) & 3) {
    case 0: GpuSyncCaptureBgA(gpu, addr, false); return gpu.ReadVramBgA<T>(addr);
    case 1: GpuSyncCaptureBgB(gpu, addr, false); return gpu.ReadVramBgB<T>(addr);
    case 2: GpuSyncCaptureObjA(gpu, addr, false); return gpu.ReadVramObjA<T>(addr);
    default: GpuSyncCaptureObjB(gpu, addr, false); return gpu.ReadVramObjB<T>(addr);
    }
}

template <typename T>
void Arm9VramWrite(GPU& gpu, u32 addr, T val) {
    if (addr & 0x800000) {
        GpuSyncCaptureLcdc(gpu, addr, true);
        gpu.WriteVramLcdc<T>(addr, val);
        return;
    }
    switch ((addr >> 21) & 3) {
    case 0:
        GpuSyncCaptureBgA(gpu, addr, true);
        gpu.WriteVramBgA<T>(addr, val);
        break;
    case 1:
        GpuSyncCaptureBgB(gpu, addr, true);
        gpu.WriteVramBgB<T>(addr, val);
        break;
    case 2:
        GpuSyncCaptureObjA(gpu, addr, true);
        gpu.WriteVramObjA<T>(addr, val);
        break;
    default:
        GpuSyncCaptureObjB(gpu, addr, true);
        gpu.WriteVramObjB<T>(addr, val);
        break;
    }
}

template <typename T>
T Arm9IoRead(NDS& n, u32 addr) {
    if constexpr (sizeof(T) == 1)
        return n.ARM9IORead8(addr);
    else if constexpr (sizeof(T) == 2)
        return n.ARM9IORead16(addr);
    else
        return n.ARM9IORead32(addr);
}

template <typename T>
void Arm9IoWrite(NDS& n, u32 addr, T val) {
    if constexpr (sizeof(T) == 1)
        n.ARM9IOWrite8(addr, val);
    else if constexpr (sizeof(T) == 2)
        n.ARM9IOWrite16(addr, val);
    else
        n.ARM9IOWrite32(addr, val);
}

// Everything but main RAM, which the accessors below serve inline.
template <typename T>
[[gnu::noinline]] T Arm9ReadSlow(NDS& n, u32 addr) {
    if ((addr & 0xFFFFF000) == 0xFFFF0000) return BusLoad<T>(n.arm9Bios + (addr & 0xFFF));

    switch (addr >> 24) {
    case 0x03: return n.swram9.mem ? BusLoad<T>(n.swram9.mem + (addr & n.swram9.mask)) : 0;
    case 0x04: return Arm9IoRead<T>(n, addr);
    case 0x05: return VideoMemPowered(n, addr) ? BusLoad<T>(n.gpu.palette + (addr & 0x7FF)) : 0;
    case 0x06: return Arm9VramRead<T>(n.gpu, addr);
    case 0x07: return VideoMemPowered(n, addr) ? BusLoad<T>(n.gpu.OAM + (addr & 0x7FF)) : 0;
    case 0x08:
    case 0x09: return (n.EXMEMCNT[0] & 0x80) ? 0 : GbaRomRead<T>(n.gbaCartSlot, addr);
    case 0x0A: return (n.EXMEMCNT[0] & 0x80) ? 0 : GbaRamRead<T>(n.gbaCartSlot, addr);
    }
    if constexpr (sizeof(T) == 1) PlatformLog(LogDebug, "unknown arm9 read8 %08X\n", addr);
    return 0;
}

template <typename T>
[[gnu::noinline]] void Arm9WriteSlow(NDS& n, u32 addr, T val) {
    switch (addr >> 24) {
    case 0x03:
        if (n.swram9.mem) BusStore<T>(n.swram9.mem + (addr & n.swram9.mask), val);
        return;
    case 0x04: Arm9IoWrite<T>(n, addr, val); return;
    case 0x05:
        // The video memories are 16 bits wide and ignore byte writes.
        if (sizeof(T) != 1 && VideoMemPowered(n, addr)) BusStore<T>(n.gpu.palette + (addr & 0x7FF), val);
        return;
    case 0x06:
        if constexpr (sizeof(T) != 1) Arm9VramWrite<T>(n.gpu, addr, val);
        return;
    case 0x07:
        if (sizeof(T) != 1 && VideoMemPowered(n, addr)) BusStore<T>(n.gpu.OAM + (addr & 0x7FF), val);
        return;
    case 0x08:
    case 0x09:
        if (!(n.EXMEMCNT[0] & 0x80)) GbaRomWrite<T>(n.gbaCartSlot, addr, val);
        return;
    case 0x0A:
        if (!(n.EXMEMCNT[0] & 0x80)) GbaRamWrite<T>(n.gbaCartSlot, addr, val);
        return;
    }
    if constexpr (sizeof(T) == 1) PlatformLog(LogDebug, "unknown arm9 write8 %08X %02X\n", addr, val);
}

template <typename T>
inline T Arm9Read(NDS& n, u32 addr) {
    addr &= ~u32(sizeof(T) - 1);
    if ((addr >> 24) == 0x02) [[likely]]
        return BusLoad<T>(n.mainRam + (addr & n.mainRamMask));
    return Arm9ReadSlow<T>(n, addr);
}

template <typename T>
inline void Arm9WriteUnobserved(NDS& n, u32 addr, T val) {
    addr &= ~u32(sizeof(T) - 1);
    if ((addr >> 24) == 0x02) [[likely]] {
        BusStore<T>(n.mainRam + (addr & n.mainRamMask), val);
        n.NoteMainRamWrite(addr);
        return;
    }
    Arm9WriteSlow<T>(n, addr, val);
}

// The observers are called out of line so that the main-RAM path needs no
// stack frame.
template <typename T>
[[gnu::noinline]] void Arm9WriteObserved(NDS& n, u32 addr, T val) {
    arm9WriteObserver(addr, val, sizeof(T));
    Arm9WriteUnobserved<T>(n, addr, val);
}

[[gnu::noinline]] u32 Arm9Read32Observed(NDS& n, u32 addr) {
    arm9ReadObserver(addr, 4);
    return Arm9Read<u32>(n, addr);
}

template <typename T>
inline void Arm9Write(NDS& n, u32 addr, T val) {
    if (arm9WriteObserver) [[unlikely]]
        return Arm9WriteObserved<T>(n, addr, val);
    Arm9WriteUnobserved<T>(n, addr, val);
}

} // namespace

u8 NDS::ARM9Read8(u32 addr) { return Arm9Read<u8>(*this, addr); }
u16 NDS::ARM9Read16(u32 addr) { return Arm9Read<u16>(*this, addr); }
u32 NDS::ARM9Read32(u32 addr) {
    if (arm9ReadObserver) [[unlikely]]
        return Arm9Read32Observed(*this, addr);
    return Arm9Read<u32>(*this, addr);
}
void NDS::ARM9Write8(u32 addr, u8 val) { Arm9Write<u8>(*this, addr, val); }
void NDS::ARM9Write16(u32 addr, u16 val) { Arm9Write<u16>(*this, addr, val); }
void NDS::ARM9Write32(u32 addr, u32 val) { Arm9Write<u32>(*this, addr, val); }

bool NDS::ARM9GetMemRegion(u32 addr, bool write, MemRegion* region) {
    switch (addr >> 24) {
    case 0x02:
        region->mem = mainRam;
        region->mask = mainRamMask;
        return true;
    case 0x03:
        if (swram9.mem) {
            *region = swram9;
            return true;
        }
        break;
    }
    if (!write && (addr & 0xFFFFF000) == 0xFFFF0000) {
        region->mem = arm9Bios;
        region->mask = 0xFFF;
        return true;
    }
    region->mem = nullptr;
    return false;
}

void NDS::WatchMainRam(const u32* addresses, u32 count) {
    std::memset(mainRamWatch, 0, sizeof(mainRamWatch));
    for (u32 i = 0; i < count; i++) mainRamWatch[(addresses[i] & mainRamMask) >> 12] = 1;
    // Watched pages take the CPU's data operations, which reach this bus.
    arm9.UpdateFastPages(0x02000, 0x03000);
}

void NDS::MainRamWriteSeen(u32 addr) {
    if (mainRamWriteHook) mainRamWriteHook(*this, addr);
}

void NDS::MapSharedWram(u8 val) {
    // Remapped on every call, not only on a change: a freshly built console
    // has WRAMCNT 0 with no window set up yet.
    WRAMCNT = val & 3;
    switch (WRAMCNT) {
    case 0:
        swram9 = {sharedWram, 0x7FFF};
        swram7 = {nullptr, 0};
        break;
    case 1:
        swram9 = {sharedWram + 0x4000, 0x3FFF};
        swram7 = {sharedWram, 0x3FFF};
        break;
    case 2:
        swram9 = {sharedWram, 0x3FFF};
        swram7 = {sharedWram + 0x4000, 0x3FFF};
        break;
    default:
        swram9 = {nullptr, 0};
        swram7 = {sharedWram, 0x7FFF};
        break;
    }
    arm9.UpdateFastPages(0x03000, 0x04000);
}

void NDS::SetExMemCnt(u32 cpu, u16 val, u16 mask) {
    if (cpu == 0) {
        u16 old = EXMEMCNT[0];
        u16 accepted = consoleType == 1 ? 0x8CFF : 0x88FF;
        // Bits 13 and 14 read as the 1s reset gave them.
        u16 now = u16((val & mask & accepted) | (old & 0x6000));
        EXMEMCNT[0] = now;
        EXMEMCNT[1] = u16((EXMEMCNT[1] & 0x7F) | (now & 0xFF80));
        if ((old ^ now) & 0xFF) SetGbaSlotTimings();
        if ((old ^ now) & 0x800) cartSlot->SetAccessCpu((now >> 11) & 1);
        if (consoleType == 1 && cartSlot2 && ((old ^ now) & 0x400)) cartSlot2->SetAccessCpu((now >> 10) & 1);
    } else if ((mask & 0xFF) == 0xFF) {
        u16 old = EXMEMCNT[1];
        EXMEMCNT[1] = u16((val & 0x7F) | (old & ~0x7F));
        if ((old ^ EXMEMCNT[1]) & 0xFF) SetGbaSlotTimings();
    }
}

void NDS::SetGbaSlotTimings() {
    u32 owner = (EXMEMCNT[0] >> 7) & 1;
    u16 cnt = EXMEMCNT[owner];
    int ramWait = kSlotWaits[cnt & 3];
    int romN = kSlotWaits[(cnt >> 2) & 3];
    int romS = (cnt & 0x10) ? 4 : 6;

    if (owner == 0) {
        SetArm9RegionTimings(0x08000, 0x0A000, 0x20000, 16, romN, romS);
        SetArm9RegionTimings(0x0A000, 0x0B000, 0x40000, 8, ramWait, ramWait);
        SetArm7RegionTimings(0x08000, 0x0A000, 0, 32, 1, 1);
        SetArm7RegionTimings(0x0A000, 0x0B000, 0, 32, 1, 1);
    } else {
        SetArm9RegionTimings(0x08000, 0x0A000, 0, 32, 1, 1);
        SetArm9RegionTimings(0x0A000, 0x0B000, 0, 32, 1, 1);
        SetArm7RegionTimings(0x08000, 0x0A000, 0x100, 16, romN, romS);
        SetArm7RegionTimings(0x0A000, 0x0B000, 0x200, 8, ramWait, ramWait);
    }

    static constexpr u16 kOpenBus[4] = {0xFE08, 0x0000, 0x0000, 0xFFFF};
    gbaCartSlot.openBus = kOpenBus[(cnt >> 2) & 3];
}

void NDS::SetArm9RegionTimings(u32 addrStart, u32 addrEnd, u32 region, int busWidth, int nonSeq, int seq) {
    if (addrStart < addrEnd) {
        arm9TimingsChangedFirst = std::min(arm9TimingsChangedFirst, addrStart);
        arm9TimingsChangedEnd = std::max(arm9TimingsChangedEnd, addrEnd);
    }
    LayArm9RegionTimings(addrStart, addrEnd, region, busWidth, nonSeq, seq);
    arm9.UpdateRegionTimings(addrStart, addrEnd);
}

void NDS::LayArm9RegionTimings(u32 addrStart, u32 addrEnd, u32 region, int busWidth, int nonSeq, int seq) {
    int n16 = nonSeq, s16 = seq, n32 = nonSeq, s32 = seq;
    if (busWidth == 16) {
        n32 = nonSeq + seq;
        s32 = seq * 2;
    }
    // The ARM9 pays three extra cycles on a non-sequential access outside main RAM.
    int penalty = region == kMainRamRegion9 ? 0 : 3;

    u32 first = addrStart >> 2, end = std::min<u32>(addrEnd >> 2, 0x40000);
    if (first >= end) return;
    u8* t = arm9MemTimings[first];
    t[0] = u8(n16 + penalty);
    t[1] = u8(s16);
    t[2] = u8(n32 + penalty);
    t[3] = u8(s32);
    t[4] = u8(n16);
    t[5] = u8(s16);
    t[6] = u8(n32);
    t[7] = u8(s32);
    arm9Regions[first] = region;
    RepeatFirst(arm9MemTimings + first, sizeof(arm9MemTimings[0]), end - first);
    RepeatFirst(&arm9Regions[first], sizeof(arm9Regions[0]), end - first);
}

void NDS::InitTimings() {
    InitTimingTables();
    // One pass over the ARM9's million pages, not one per range.
    arm9.UpdateRegionTimings(0, kPageCount);
}

void NDS::InitTimingTables(u32 arm9First, u32 arm9End) {
    // Widened to whole 16 KiB entries; each later range overlays the earlier
    // ones, so clipped to the window they lay it as the whole pass would.
    arm9First &= ~3u;
    arm9End = (arm9End + 3) & ~3u;
    const auto lay = [&](u32 start, u32 end, u32 region, int busWidth, int nonSeq, int seq) {
        LayArm9RegionTimings(std::max(start, arm9First), std::min(end, arm9End), region, busWidth, nonSeq, seq);
    };
    lay(0x00000, 0x100000, 0, 32, 1, 1);
    lay(0xFFFF0, 0x100000, 0x4, 32, 1, 1);
    lay(0x02000, 0x03000, kMainRamRegion9, 16, 8, 1);
    lay(0x03000, 0x04000, 0x10, 32, 1, 1);
    lay(0x04000, 0x05000, 0x20, 32, 1, 1);
    lay(0x05000, 0x06000, 0x40, 16, 1, 1);
    lay(0x06000, 0x07000, 0x100, 16, 1, 1);
    lay(0x07000, 0x08000, 0x80, 32, 1, 1);

    SetArm7RegionTimings(0x00000, 0x100000, 0, 32, 1, 1);
    SetArm7RegionTimings(0x00000, 0x00010, 0x1, 32, 1, 1);
    SetArm7RegionTimings(0x02000, 0x03000, 0x2, 16, 8, 1);
    SetArm7RegionTimings(0x03000, 0x04000, 0x4, 32, 1, 1);
    SetArm7RegionTimings(0x04000, 0x04800, 0x8, 32, 1, 1);
    SetArm7RegionTimings(0x06000, 0x07000, 0x40, 16, 1, 1);
}

} // namespace Tessarin
