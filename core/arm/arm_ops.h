// The CPUs' data-access and cycle operations as inline bodies. The virtual
// operations of ARMv5 and ARMv4 forward here, and the interpreter's handlers
// call these directly (choosing the CPU by its number) so that the hot path
// avoids an indirect call per access.
#pragma once

#include <algorithm>
#include <cstring>

#include "core/arm/arm.h"
#include "core/nds.h"

#define ARM_HOT inline __attribute__((always_inline))

namespace Tessarin::ArmOps {

// One 4-byte load that the compiler may not merge with its neighbour: the
// pipeline words are stored one at a time, and a merged 8-byte load of both
// would miss store forwarding on every instruction.
inline u32 PipelineWord(const u32& w) { return *static_cast<const volatile u32*>(&w); }

inline u32 Load32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
inline u16 Load16(const u8* p) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void Store32(u8* p, u32 v) { std::memcpy(p, &v, 4); }
inline void Store16(u8* p, u16 v) { std::memcpy(p, &v, 2); }

// ---- ARM9 -----------------------------------------------------------------

// The fetch that brought the current instruction in; 0 for the second
// halfword of a Thumb word, which costs none. Not R15 bit 1: a write of PC
// that is no jump (MUL PC) can set it in ARM state, where every instruction
// still fetches a word, and the ARM9 ran for ever without its clock moving.
inline s32 Arm9CodeCost(const ARMv5& cpu) { return cpu.codeCycles; }

ARM_HOT void Arm9AddCyclesCode(ARMv5& cpu) { cpu.cycles += Arm9CodeCost(cpu); }
ARM_HOT void Arm9AddCyclesCodeInternal(ARMv5& cpu, int n) { cpu.cycles += Arm9CodeCost(cpu) + n; }
// Code and data fetches overlap on the ARM9's separate buses.
ARM_HOT void Arm9AddCyclesCodeData(ARMv5& cpu) {
    s32 c = Arm9CodeCost(cpu), d = cpu.dataCycles;
    cpu.cycles += std::max({c, d, c + d - 6});
}

inline const u8* Arm9PageTiming(const ARMv5& cpu, u32 addr) { return cpu.timings[addr >> 12]; }

template <int Bits>
inline bool Arm9Read(ARMv5& cpu, u32 addr, u32* val) {
    if (!(cpu.currentMap[addr >> 12] & Page_DataRead)) {
        cpu.DataAbort();
        return false;
    }
    cpu.dataRegion = addr;
    addr &= ~u32(Bits / 8 - 1);
    const u8* mem = nullptr;
    if (addr < cpu.itcmSize) {
        mem = &cpu.itcm[addr & (kItcmPhysicalSize - 1)];
    } else if ((addr & cpu.dtcmMask) == cpu.dtcmBase) {
        mem = &cpu.dtcm[addr & (kDtcmPhysicalSize - 1)];
    }
    if (mem) {
        cpu.dataCycles = 1;
        *val = Bits == 8 ? *mem : Bits == 16 ? Load16(mem) : Load32(mem);
        return true;
    }
    cpu.dataCycles = Arm9PageTiming(cpu, addr)[Bits == 32 ? Timing_Data32 : Timing_Data16];
    *val = Bits == 8 ? cpu.nds.ARM9Read8(addr) : Bits == 16 ? cpu.nds.ARM9Read16(addr) : cpu.nds.ARM9Read32(addr);
    return true;
}

template <int Bits>
inline bool Arm9Write(ARMv5& cpu, u32 addr, u32 val) {
    if (!(cpu.currentMap[addr >> 12] & Page_DataWrite)) {
        cpu.DataAbort();
        return false;
    }
    cpu.dataRegion = addr;
    addr &= ~u32(Bits / 8 - 1);
    u8* mem = nullptr;
    if (addr < cpu.itcmSize) {
        mem = &cpu.itcm[addr & (kItcmPhysicalSize - 1)];
    } else if ((addr & cpu.dtcmMask) == cpu.dtcmBase) {
        mem = &cpu.dtcm[addr & (kDtcmPhysicalSize - 1)];
    }
    if (mem) {
        cpu.dataCycles = 1;
        if (Bits == 8)
            *mem = u8(val);
        else if (Bits == 16)
            Store16(mem, u16(val));
        else
            Store32(mem, val);
        return true;
    }
    cpu.dataCycles = Arm9PageTiming(cpu, addr)[Bits == 32 ? Timing_Data32 : Timing_Data16];
    if (Bits == 8)
        cpu.nds.ARM9Write8(addr, u8(val));
    else if (Bits == 16)
        cpu.nds.ARM9Write16(addr, u16(val));
    else
        cpu.nds.ARM9Write32(addr, val);
    return true;
}

// Sequential accesses continue a checked transfer: no permission test.
inline void Arm9Read32Seq(ARMv5& cpu, u32 addr, u32* val) {
    addr &= ~3u;
    if (addr < cpu.itcmSize) {
        cpu.dataCycles += 1;
        *val = Load32(&cpu.itcm[addr & (kItcmPhysicalSize - 1)]);
    } else if ((addr & cpu.dtcmMask) == cpu.dtcmBase) {
        cpu.dataCycles += 1;
        *val = Load32(&cpu.dtcm[addr & (kDtcmPhysicalSize - 1)]);
    } else {
        cpu.dataCycles += Arm9PageTiming(cpu, addr)[Timing_Data32Seq];
        *val = cpu.nds.ARM9Read32(addr);
    }
}

inline void Arm9Write32Seq(ARMv5& cpu, u32 addr, u32 val) {
    addr &= ~3u;
    if (addr < cpu.itcmSize) {
        cpu.dataCycles += 1;
        Store32(&cpu.itcm[addr & (kItcmPhysicalSize - 1)], val);
    } else if ((addr & cpu.dtcmMask) == cpu.dtcmBase) {
        cpu.dataCycles += 1;
        Store32(&cpu.dtcm[addr & (kDtcmPhysicalSize - 1)], val);
    } else {
        cpu.dataCycles += Arm9PageTiming(cpu, addr)[Timing_Data32Seq];
        cpu.nds.ARM9Write32(addr, val);
    }
}

// ---- ARM7 -----------------------------------------------------------------

// Timing entry bytes: N16, S16, N32, S32.
inline const u8* Arm7Timing(const ARMv4& cpu, u32 block) { return cpu.nds.arm7MemTimings[block & 0x1FFFF]; }
inline bool Arm7Thumb(const ARMv4& cpu) { return cpu.CPSR & kCpsrThumb; }
constexpr u32 kArm7MainRamRegion = 2;

ARM_HOT void Arm7AddCyclesCode(ARMv4& cpu) { cpu.cycles += cpu.codeTiming[Arm7Thumb(cpu) ? 1 : 3]; }
ARM_HOT void Arm7AddCyclesCodeInternal(ARMv4& cpu, int n) {
    cpu.cycles += n + cpu.codeTiming[Arm7Thumb(cpu) ? 0 : 2];
}
// Main RAM is the one region the ARM7's code and data fetches contend for.
ARM_HOT void Arm7AddCyclesCodeDataInternal(ARMv4& cpu) {
    s32 c = cpu.codeTiming[Arm7Thumb(cpu) ? 0 : 2];
    s32 d = cpu.dataCycles;
    bool dataMain = (cpu.dataRegion >> 24) == kArm7MainRamRegion;
    bool codeMain = cpu.codeRegion == kArm7MainRamRegion;
    if (dataMain && codeMain)
        cpu.cycles += c + d;
    else if (dataMain)
        cpu.cycles += std::max({c + 1, d, c + d - 2});
    else if (codeMain)
        cpu.cycles += std::max({d + 1, c, c + d - 2});
    else
        cpu.cycles += c + d + 1;
}
ARM_HOT void Arm7AddCyclesCodeData(ARMv4& cpu) {
    s32 c = cpu.codeTiming[Arm7Thumb(cpu) ? 0 : 2];
    s32 d = cpu.dataCycles;
    bool dataMain = (cpu.dataRegion >> 24) == kArm7MainRamRegion;
    bool codeMain = cpu.codeRegion == kArm7MainRamRegion;
    if (dataMain == codeMain)
        cpu.cycles += c + d;
    else
        cpu.cycles += std::max({c, d, c + d - 3});
}

inline void Arm7Read8(ARMv4& cpu, u32 addr, u32* val) {
    cpu.dataRegion = addr;
    cpu.dataCycles = Arm7Timing(cpu, addr >> 15)[0];
    *val = cpu.nds.ARM7Read8(addr);
}
inline void Arm7Read16(ARMv4& cpu, u32 addr, u32* val) {
    addr &= ~1u;
    cpu.dataRegion = addr;
    cpu.dataCycles = Arm7Timing(cpu, addr >> 15)[0];
    *val = cpu.nds.ARM7Read16(addr);
}
inline void Arm7Read32(ARMv4& cpu, u32 addr, u32* val) {
    addr &= ~3u;
    cpu.dataRegion = addr;
    cpu.dataCycles = Arm7Timing(cpu, addr >> 15)[2];
    *val = cpu.nds.ARM7Read32(addr);
}
inline void Arm7Read32Seq(ARMv4& cpu, u32 addr, u32* val) {
    addr &= ~3u;
    cpu.dataCycles += Arm7Timing(cpu, addr >> 15)[3];
    *val = cpu.nds.ARM7Read32(addr);
}
inline void Arm7Write8(ARMv4& cpu, u32 addr, u8 val) {
    cpu.dataRegion = addr;
    cpu.dataCycles = Arm7Timing(cpu, addr >> 15)[0];
    cpu.nds.ARM7Write8(addr, val);
}
inline void Arm7Write16(ARMv4& cpu, u32 addr, u16 val) {
    addr &= ~1u;
    cpu.dataRegion = addr;
    cpu.dataCycles = Arm7Timing(cpu, addr >> 15)[0];
    cpu.nds.ARM7Write16(addr, val);
}
inline void Arm7Write32(ARMv4& cpu, u32 addr, u32 val) {
    addr &= ~3u;
    cpu.dataRegion = addr;
    cpu.dataCycles = Arm7Timing(cpu, addr >> 15)[2];
    cpu.nds.ARM7Write32(addr, val);
}
inline void Arm7Write32Seq(ARMv4& cpu, u32 addr, u32 val) {
    addr &= ~3u;
    cpu.dataCycles += Arm7Timing(cpu, addr >> 15)[3];
    cpu.nds.ARM7Write32(addr, val);
}

// ---- Either CPU, by number (0 = ARM9) ------------------------------------
// The plain data accesses return false when the ARM9 refused them: the data
// abort has then been entered, and the handler stops without using the value.

inline ARMv5& A9(ARM& cpu) { return static_cast<ARMv5&>(cpu); }
inline ARMv4& A7(ARM& cpu) { return static_cast<ARMv4&>(cpu); }

ARM_HOT void AddCyclesCode(ARM& cpu) {
    if (cpu.num == 0)
        Arm9AddCyclesCode(A9(cpu));
    else
        Arm7AddCyclesCode(A7(cpu));
}
ARM_HOT void AddCyclesCodeInternal(ARM& cpu, int n) {
    if (cpu.num == 0)
        Arm9AddCyclesCodeInternal(A9(cpu), n);
    else
        Arm7AddCyclesCodeInternal(A7(cpu), n);
}
ARM_HOT void AddCyclesCodeDataInternal(ARM& cpu) {
    // The ARM9 charges loads by the same overlap rule as stores.
    if (cpu.num == 0)
        Arm9AddCyclesCodeData(A9(cpu));
    else
        Arm7AddCyclesCodeDataInternal(A7(cpu));
}
ARM_HOT void AddCyclesCodeData(ARM& cpu) {
    if (cpu.num == 0)
        Arm9AddCyclesCodeData(A9(cpu));
    else
        Arm7AddCyclesCodeData(A7(cpu));
}

inline bool DataRead8(ARM& cpu, u32 addr, u32* val) {
    if (cpu.num == 0) return Arm9Read<8>(A9(cpu), addr, val);
    Arm7Read8(A7(cpu), addr, val);
    return true;
}
inline bool DataRead16(ARM& cpu, u32 addr, u32* val) {
    if (cpu.num == 0) return Arm9Read<16>(A9(cpu), addr, val);
    Arm7Read16(A7(cpu), addr, val);
    return true;
}
inline bool DataRead32(ARM& cpu, u32 addr, u32* val) {
    if (cpu.num == 0) return Arm9Read<32>(A9(cpu), addr, val);
    Arm7Read32(A7(cpu), addr, val);
    return true;
}
inline void DataRead32Seq(ARM& cpu, u32 addr, u32* val) {
    if (cpu.num == 0)
        Arm9Read32Seq(A9(cpu), addr, val);
    else
        Arm7Read32Seq(A7(cpu), addr, val);
}
inline bool DataWrite8(ARM& cpu, u32 addr, u8 val) {
    if (cpu.num == 0) return Arm9Write<8>(A9(cpu), addr, val);
    Arm7Write8(A7(cpu), addr, val);
    return true;
}
inline bool DataWrite16(ARM& cpu, u32 addr, u16 val) {
    if (cpu.num == 0) return Arm9Write<16>(A9(cpu), addr, val);
    Arm7Write16(A7(cpu), addr, val);
    return true;
}
inline bool DataWrite32(ARM& cpu, u32 addr, u32 val) {
    if (cpu.num == 0) return Arm9Write<32>(A9(cpu), addr, val);
    Arm7Write32(A7(cpu), addr, val);
    return true;
}
inline void DataWrite32Seq(ARM& cpu, u32 addr, u32 val) {
    if (cpu.num == 0)
        Arm9Write32Seq(A9(cpu), addr, val);
    else
        Arm7Write32Seq(A7(cpu), addr, val);
}

inline void JumpTo(ARM& cpu, u32 addr, bool restore) {
    if (cpu.num == 0)
        A9(cpu).ARMv5::JumpTo(addr, restore);
    else
        A7(cpu).ARMv4::JumpTo(addr, restore);
}

} // namespace Tessarin::ArmOps
