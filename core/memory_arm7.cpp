// ARM7 memory map and bus: BIOS read protection, ARM7 WRAM, the wireless
// port with its wait states, the ARM7's VRAM window and its timing table.
#include <algorithm>

#include "core/io_common.h"
#include "core/nds.h"
#include "core/platform.h"
#include "core/repeat_first.h"

namespace Tessarin {

namespace {

// The BIOS reads as all ones from code outside it, and its part below
// BIOSPROT reads as all ones from BIOS code at or above that boundary.
inline bool Arm7BiosReadable(const NDS& n, u32 addr) {
    u32 pc = n.arm7.R[15];
    if (pc > 0x3FFF) return false;
    return !(addr < n.arm7BiosProt && pc >= n.arm7BiosProt);
}

template <typename T>
T Arm7IoRead(NDS& n, u32 addr) {
    if constexpr (sizeof(T) == 1)
        return n.ARM7IORead8(addr);
    else if constexpr (sizeof(T) == 2)
        return n.ARM7IORead16(addr);
    else
        return n.ARM7IORead32(addr);
}

template <typename T>
void Arm7IoWrite(NDS& n, u32 addr, T val) {
    if constexpr (sizeof(T) == 1)
        n.ARM7IOWrite8(addr, val);
    else if constexpr (sizeof(T) == 2)
        n.ARM7IOWrite16(addr, val);
    else
        n.ARM7IOWrite32(addr, val);
}

// The wireless port is 16 bits wide.
template <typename T>
T WifiRead(Wifi& wifi, u32 addr) {
    if constexpr (sizeof(T) == 1) {
        u16 half = wifi.Read(addr & ~1u);
        return T((addr & 1) ? half >> 8 : half & 0xFF);
    } else if constexpr (sizeof(T) == 2) {
        return wifi.Read(addr);
    } else {
        return wifi.Read(addr) | (u32(wifi.Read(addr + 2)) << 16);
    }
}

// Banks C and D as mapped into the two 128 KiB halves of the ARM7's window.
template <typename T>
T Arm7VramRead(GPU& gpu, u32 addr) {
    u32 map = gpu.vramMapArm7[(addr >> 17) & 1];
    u32 offset = addr & 0x1FFFF;
    T v = 0;
    if (map & 4) v |= BusLoad<T>(gpu.bankBase[2] + offset);
    if (map & 8) v |= BusLoad<T>(gpu.bankBase[3] + offset);
    return v;
}

template <typename T>
void Arm7VramWrite(GPU& gpu, u32 addr, T val) {
    u32 map = gpu.vramMapArm7[(addr >> 17) & 1];
    u32 offset = addr & 0x1FFFF;
    if (map & 4) BusStore<T>(gpu.bankBase[2] + offset, val);
    if (map & 8) BusStore<T>(gpu.bankBase[3] + offset, val);
}

template <typename T>
void LogUnknownRead7(NDS& n, u32 addr) {
    if constexpr (sizeof(T) == 1)
        PlatformLog(LogDebug, "unknown arm7 read8 %08X %08X %08X/%08X\n", addr, n.arm7.R[15], n.arm7.R[0],
                    n.arm7.R[1]);
    else if constexpr (sizeof(T) == 2)
        PlatformLog(LogDebug, "unknown arm7 read16 %08X %08X\n", addr, n.arm7.R[15]);
}

template <typename T>
void LogUnknownWrite7(NDS& n, u32 addr, T val) {
    if constexpr (sizeof(T) == 1)
        PlatformLog(LogDebug, "unknown arm7 write8 %08X %02X @ %08X\n", addr, val, n.arm7.R[15]);
    else if constexpr (sizeof(T) == 2)
        PlatformLog(LogDebug, "unknown arm7 write16 %08X %04X @ %08X\n", addr, val, n.arm7.R[15]);
    else
        PlatformLog(LogDebug, "unknown arm7 write32 %08X %08X @ %08X\n", addr, val, n.arm7.R[15]);
}

// Everything but main RAM, which the accessors below serve inline.
template <typename T>
[[gnu::noinline]] T Arm7ReadSlow(NDS& n, u32 addr) {
    constexpr T kAllOnes = T(~T(0));

    if (addr < 0x4000) return Arm7BiosReadable(n, addr) ? BusLoad<T>(n.arm7Bios + addr) : kAllOnes;

    switch (addr >> 23) {
    case 0x06:
        if (n.swram7.mem) return BusLoad<T>(n.swram7.mem + (addr & n.swram7.mask));
        return BusLoad<T>(n.arm7Wram + (addr & (kArm7WramSize - 1)));
    case 0x07: return BusLoad<T>(n.arm7Wram + (addr & (kArm7WramSize - 1)));
    case 0x08: return Arm7IoRead<T>(n, addr);
    case 0x09:
        if (addr < 0x04810000) return (n.POWCNT2 & 2) ? WifiRead<T>(n.wifi, addr) : 0;
        break;
    case 0x0C:
    case 0x0D: return Arm7VramRead<T>(n.gpu, addr);
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13: return (n.EXMEMCNT[0] & 0x80) ? GbaRomRead<T>(n.gbaCartSlot, addr) : 0;
    case 0x14:
    case 0x15: return (n.EXMEMCNT[0] & 0x80) ? GbaRamRead<T>(n.gbaCartSlot, addr) : 0;
    }
    LogUnknownRead7<T>(n, addr);
    return 0;
}

template <typename T>
[[gnu::noinline]] void Arm7WriteSlow(NDS& n, u32 addr, T val) {
    switch (addr >> 23) {
    case 0x06:
        if (n.swram7.mem)
            BusStore<T>(n.swram7.mem + (addr & n.swram7.mask), val);
        else
            BusStore<T>(n.arm7Wram + (addr & (kArm7WramSize - 1)), val);
        return;
    case 0x07: BusStore<T>(n.arm7Wram + (addr & (kArm7WramSize - 1)), val); return;
    case 0x08: Arm7IoWrite<T>(n, addr, val); return;
    case 0x09:
        if (addr >= 0x04810000) break;
        if constexpr (sizeof(T) == 1) {
            break;
        } else {
            if (!(n.POWCNT2 & 2)) return;
            n.wifi.Write(addr, u16(val));
            if constexpr (sizeof(T) == 4) n.wifi.Write(addr + 2, u16(val >> 16));
            return;
        }
    case 0x0C:
    case 0x0D: Arm7VramWrite<T>(n.gpu, addr, val); return;
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13:
        if (n.EXMEMCNT[0] & 0x80) GbaRomWrite<T>(n.gbaCartSlot, addr, val);
        return;
    case 0x14:
    case 0x15:
        if (n.EXMEMCNT[0] & 0x80) GbaRamWrite<T>(n.gbaCartSlot, addr, val);
        return;
    }
    // The BIOS and the unused space below 0x01000000 ignore writes silently.
    if (addr < 0x01000000) return;
    LogUnknownWrite7<T>(n, addr, val);
}

template <typename T>
inline T Arm7Read(NDS& n, u32 addr) {
    addr &= ~u32(sizeof(T) - 1);
    if ((addr >> 24) == 0x02) [[likely]]
        return BusLoad<T>(n.mainRam + (addr & n.mainRamMask));
    return Arm7ReadSlow<T>(n, addr);
}

template <typename T>
inline void Arm7Write(NDS& n, u32 addr, T val) {
    addr &= ~u32(sizeof(T) - 1);
    if ((addr >> 24) == 0x02) [[likely]] {
        BusStore<T>(n.mainRam + (addr & n.mainRamMask), val);
        n.NoteMainRamWrite(addr);
        return;
    }
    Arm7WriteSlow<T>(n, addr, val);
}

} // namespace

u8 NDS::ARM7Read8(u32 addr) { return Arm7Read<u8>(*this, addr); }
u16 NDS::ARM7Read16(u32 addr) { return Arm7Read<u16>(*this, addr); }
u32 NDS::ARM7Read32(u32 addr) { return Arm7Read<u32>(*this, addr); }
void NDS::ARM7Write8(u32 addr, u8 val) { Arm7Write<u8>(*this, addr, val); }
void NDS::ARM7Write16(u32 addr, u16 val) { Arm7Write<u16>(*this, addr, val); }
void NDS::ARM7Write32(u32 addr, u32 val) { Arm7Write<u32>(*this, addr, val); }

bool NDS::ARM7GetMemRegion(u32 addr, bool write, MemRegion* region) {
    switch (addr >> 23) {
    case 0x04:
    case 0x05:
        region->mem = mainRam;
        region->mask = mainRamMask;
        return true;
    case 0x06:
        if (swram7.mem) break;
        [[fallthrough]];
    case 0x07:
        region->mem = arm7Wram;
        region->mask = kArm7WramSize - 1;
        return true;
    }
    if (!write && addr < 0x4000 && Arm7BiosReadable(*this, addr)) {
        region->mem = arm7Bios;
        region->mask = 0x3FFF;
        return true;
    }
    region->mem = nullptr;
    return false;
}

void NDS::SetArm7RegionTimings(u32 addrStart, u32 addrEnd, u32 region, int busWidth, int nonSeq, int seq) {
    int n32 = nonSeq, s32 = seq;
    if (busWidth == 16) {
        n32 = nonSeq + seq;
        s32 = seq * 2;
    }
    u32 first = addrStart >> 3, end = std::min<u32>(addrEnd >> 3, 0x20000);
    if (first >= end) return;
    u8* t = arm7MemTimings[first];
    t[0] = u8(nonSeq);
    t[1] = u8(seq);
    t[2] = u8(n32);
    t[3] = u8(s32);
    arm7Regions[first] = region;
    RepeatFirst(arm7MemTimings + first, sizeof(arm7MemTimings[0]), end - first);
    RepeatFirst(&arm7Regions[first], sizeof(arm7Regions[0]), end - first);
}

void NDS::SetWifiWaitCnt(u16 val) {
    if (val == WIFIWAITCNT) return;
    WIFIWAITCNT = val;
    UpdateWifiTimings();
}

void NDS::UpdateWifiTimings() {
    if (POWCNT2 & 2) {
        u16 v = WIFIWAITCNT;
        SetArm7RegionTimings(0x04800, 0x04808, 0x10, 16, kSlotWaits[v & 3], (v & 0x4) ? 4 : 6);
        SetArm7RegionTimings(0x04808, 0x04810, 0x20, 16, kSlotWaits[(v >> 3) & 3], (v & 0x20) ? 4 : 10);
    } else {
        SetArm7RegionTimings(0x04800, 0x04808, 0x10, 32, 1, 1);
        SetArm7RegionTimings(0x04808, 0x04810, 0x20, 32, 1, 1);
    }
}

} // namespace Tessarin
