// Helpers shared by the buses and I/O maps: unaligned-safe loads and stores
// into host memory (the host is little-endian like the console), and the
// registers both CPUs have at the same addresses.
#pragma once

#include <cstring>

#include "core/nds.h"
#include "core/types.h"

namespace Tessarin {

template <typename T>
inline T BusLoad(const u8* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T>
inline void BusStore(u8* p, T v) {
    std::memcpy(p, &v, sizeof(T));
}

// Wait states of the GBA-slot and wireless ports, by a 2-bit field.
constexpr int kSlotWaits[4] = {10, 8, 6, 18};

// The GBA slot's ROM port is 16 bits wide and its RAM port 8 bits wide.
template <typename T>
T GbaRomRead(GBACart::CartSlot& slot, u32 addr) {
    if constexpr (sizeof(T) == 1) {
        u16 half = slot.RomRead(addr & ~1u);
        return T((addr & 1) ? half >> 8 : half & 0xFF);
    } else if constexpr (sizeof(T) == 2) {
        return slot.RomRead(addr);
    } else {
        return slot.RomRead(addr) | (u32(slot.RomRead(addr | 2)) << 16);
    }
}

template <typename T>
T GbaRamRead(GBACart::CartSlot& slot, u32 addr) {
    T v = 0;
    for (u32 i = 0; i < sizeof(T); i++) v |= T(T(slot.SramRead(addr + i)) << (8 * i));
    return v;
}

template <typename T>
void GbaRomWrite(GBACart::CartSlot& slot, u32 addr, T val) {
    if constexpr (sizeof(T) == 2) {
        slot.RomWrite(addr, val);
    } else if constexpr (sizeof(T) == 4) {
        slot.RomWrite(addr, u16(val));
        slot.RomWrite(addr | 2, u16(val >> 16));
    }
}

template <typename T>
void GbaRamWrite(GBACart::CartSlot& slot, u32 addr, T val) {
    for (u32 i = 0; i < sizeof(T); i++) slot.SramWrite(addr + i, u8(val >> (8 * i)));
}

// Registers both CPUs have at the same addresses; `cpu` picks whose.
namespace IoShared {

// DMA0-DMA3: 12 bytes per channel from 0x040000B0 (source, destination, control).
inline DMA& DmaAt(NDS& n, u32 cpu, u32 addr) { return n.dmas[cpu * 4 + (addr - 0x040000B0) / 12]; }
inline u32 DmaRegOffset(u32 addr) { return (addr - 0x040000B0) % 12; }

inline bool DmaRead16(NDS& n, u32 cpu, u32 addr, u16* out) {
    DMA& d = DmaAt(n, cpu, addr);
    switch (DmaRegOffset(addr)) {
    case 8: *out = u16(d.control); return true;
    case 10: *out = u16(d.control >> 16); return true;
    }
    return false;
}

inline u32 DmaRead32(NDS& n, u32 cpu, u32 addr) {
    DMA& d = DmaAt(n, cpu, addr);
    switch (DmaRegOffset(addr)) {
    case 0: return d.source;
    case 4: return d.destination;
    default: return d.control;
    }
}

inline bool DmaWrite16(NDS& n, u32 cpu, u32 addr, u16 val) {
    DMA& d = DmaAt(n, cpu, addr);
    switch (DmaRegOffset(addr)) {
    case 8: d.DmaWriteControl((d.control & 0xFFFF0000) | val); return true;
    case 10: d.DmaWriteControl((d.control & 0xFFFF) | (u32(val) << 16)); return true;
    }
    return false;
}

inline void DmaWrite32(NDS& n, u32 cpu, u32 addr, u32 val) {
    DMA& d = DmaAt(n, cpu, addr);
    switch (DmaRegOffset(addr)) {
    case 0: d.source = val; break;
    case 4: d.destination = val; break;
    default: d.DmaWriteControl(val); break;
    }
}

// TM0-TM3: counter/reload at +0, control at +2.
inline u16 TimerRead16(NDS& n, u32 cpu, u32 addr) {
    u32 t = cpu * 4 + ((addr >> 2) & 3);
    return (addr & 2) ? n.timers[t].control : n.TimerGetCounter(t);
}

inline u32 TimerRead32(NDS& n, u32 cpu, u32 addr) {
    u32 t = cpu * 4 + ((addr >> 2) & 3);
    return n.TimerGetCounter(t) | (u32(n.timers[t].control) << 16);
}

inline void TimerWrite16(NDS& n, u32 cpu, u32 addr, u16 val) {
    u32 t = cpu * 4 + ((addr >> 2) & 3);
    if (addr & 2)
        n.TimerStart(t, val);
    else
        n.timers[t].reload = val;
}

inline void TimerWrite32(NDS& n, u32 cpu, u32 addr, u32 val) {
    u32 t = cpu * 4 + ((addr >> 2) & 3);
    n.timers[t].reload = u16(val);
    n.TimerStart(t, u16(val >> 16));
}

inline void WriteIme(NDS& n, u32 cpu, u32 val) {
    n.IME[cpu] = val & 1;
    n.UpdateIrq(cpu);
}

inline void WriteIe(NDS& n, u32 cpu, u32 val, u32 mask) {
    n.IE[cpu] = (n.IE[cpu] & ~mask) | (val & mask);
    n.UpdateIrq(cpu);
}

// Writing 1s to IF acknowledges those requests.
inline void AcknowledgeIf(NDS& n, u32 cpu, u32 val) {
    n.IF[cpu] &= ~val;
    n.UpdateIrq(cpu);
    if (cpu == 0) n.gpu.gpu3d.CheckFifoIrq();
}

inline u16 IpcSync(const NDS& n, u32 cpu) { return cpu ? n.IPCSYNC7 : n.IPCSYNC9; }

// Extracts the `size`-byte part at `addr` from the 32-bit register word at
// (addr & ~3).
inline u32 PartOfWord(u32 word, u32 addr, u32 size) {
    u32 shift = (addr & 3) * 8;
    return size == 4 ? word : (word >> shift) & ((1u << (size * 8)) - 1);
}

// Card registers of one CPU's block, 0x040001A0-0x040001AF (a DSi's second
// interface: 0x040021A0-0x040021AF): AUXSPICNT and AUXSPIDATA in the first
// word, ROMCNT in the second, the command bytes after.
inline bool CardRead(NDSCart::CartSlot& slot, u32 cpu, u32 addr, u32 size, u32* out) {
    u32 word;
    switch (addr & 0xFC) {
    case 0xA0:
        if (size == 1 && (addr & 3) == 3) return false;
        word = slot.ReadSpiCnt(cpu) | (u32(slot.ReadSpiData(cpu)) << 16);
        break;
    case 0xA4: word = slot.ReadRomCnt(cpu); break;
    default: return false;
    }
    *out = PartOfWord(word, addr, size);
    return true;
}

inline void CardWrite(NDSCart::CartSlot& slot, u32 cpu, u32 addr, u32 size, u32 val) {
    u32 shift = (addr & 3) * 8;
    u32 mask = (size == 4 ? 0xFFFFFFFFu : ((1u << (size * 8)) - 1)) << shift;
    u32 v = val << shift;
    switch (addr & 0xFC) {
    case 0xA0:
        if (mask & 0xFFFF) slot.WriteSpiCnt(cpu, u16(v), u16(mask));
        if (mask & 0xFF0000) slot.WriteSpiData(cpu, u8(v >> 16));
        break;
    case 0xA4: slot.WriteRomCnt(cpu, v, mask); break;
    default:
        for (u32 i = 0; i < 4; i++)
            if (mask & (0xFFu << (8 * i))) slot.WriteRomCommand(cpu, (addr & 4) + i, u8(v >> (8 * i)));
        break;
    }
}

// The same for the slot at the first card interface.
inline bool CardRead(NDS& n, u32 cpu, u32 addr, u32 size, u32* out) {
    return CardRead(*n.cartSlot, cpu, addr, size, out);
}
inline void CardWrite(NDS& n, u32 cpu, u32 addr, u32 size, u32 val) { CardWrite(*n.cartSlot, cpu, addr, size, val); }

} // namespace IoShared

} // namespace Tessarin
