// The entry points translated code calls for yields, memory, status registers,
// coprocessor 15 and the saturating instructions.
#include <cstdio>
#include <cstdlib>

#include "core/arm/alu.h"
#include "core/nds.h"
#include "runtime/runtime.h"

using namespace Tessarin;

RecompState recomp = [] {
    RecompState s{};
    s.watchStart = 1;
    return s;
}();

// The kit's cold calls: kept out of line through link-time optimisation.
#define FEN_KIT_ENTRY [[gnu::used, gnu::externally_visible, gnu::noinline]]

FEN_KIT_ENTRY void RecompYield() {
    if (*recomp.timestamp >= *recomp.target) HostFiberSwitch(recomp.mainFiber);
    // A raised line with IRQs masked returns at once; the handler runs only once
    // the guest unmasks them.
    if (*recomp.irq && !(recomp.arm9->CPSR & 0x80)) RecompEnterIrq();
}

FEN_KIT_ENTRY u32 RecompRead8(u32 address) {
    u32 value = 0;
    recomp.arm9->ARMv5::DataRead8(address, &value);
    return value & 0xFF;
}

FEN_KIT_ENTRY u32 RecompRead16(u32 address) {
    u32 value = 0;
    recomp.arm9->ARMv5::DataRead16(address & ~1u, &value);
    return value & 0xFFFF;
}

FEN_KIT_ENTRY u32 RecompRead32(u32 address) {
    u32 value = 0;
    recomp.arm9->ARMv5::DataRead32(address & ~3u, &value);
    return value;
}

FEN_KIT_ENTRY void RecompWrite8(u32 address, u32 value) {
    RecompWriteWatch(address, value);
    recomp.arm9->ARMv5::DataWrite8(address, static_cast<u8>(value));
    if (recomp.arm9->halted == 2) [[unlikely]]
        RecompHaltWait(true);
}

FEN_KIT_ENTRY void RecompWrite16(u32 address, u32 value) {
    RecompWriteWatch(address, value);
    recomp.arm9->ARMv5::DataWrite16(address & ~1u, static_cast<u16>(value));
    if (recomp.arm9->halted == 2) [[unlikely]]
        RecompHaltWait(true);
}

FEN_KIT_ENTRY void RecompWrite32(u32 address, u32 value) {
    RecompWriteWatch(address, value);
    recomp.arm9->ARMv5::DataWrite32(address & ~3u, value);
    // A store that started a DMA or filled the geometry FIFO takes the ARM9
    // off the bus at once.
    if (recomp.arm9->halted == 2) [[unlikely]]
        RecompHaltWait(true);
}

namespace {

// The SPSR of the current mode, or null in user and system mode.
u32* CurrentSpsr(ARM& cpu) {
    switch (cpu.CPSR & 0x1F) {
    case kModeFiq: return &cpu.R_FIQ[7];
    case kModeIrq: return &cpu.R_IRQ[2];
    case kModeSvc: return &cpu.R_SVC[2];
    case kModeAbt: return &cpu.R_ABT[2];
    case kModeUnd: return &cpu.R_UND[2];
    default: return nullptr;
    }
}

} // namespace

u32 RecompReadPsr(u32 spsr) {
    ARMv5& cpu = *recomp.arm9;
    RecompMergeFlags(cpu.CPSR);
    if (!spsr) return cpu.CPSR;
    const u32* saved = CurrentSpsr(cpu);
    return saved ? *saved : cpu.CPSR;
}

void RecompWritePsr(u32 spsr, u32 fields, u32 value) {
    ARMv5& cpu = *recomp.arm9;
    u32 mask = 0;
    if (fields & 1) mask |= 0x000000FF;
    if (fields & 2) mask |= 0x0000FF00;
    if (fields & 4) mask |= 0x00FF0000;
    if (fields & 8) mask |= 0xFF000000;
    if (spsr) {
        if (u32* saved = CurrentSpsr(cpu)) *saved = (*saved & ~mask) | (value & mask);
        return;
    }
    RecompMergeFlags(cpu.CPSR);
    if ((cpu.CPSR & 0x1F) == kModeUser) mask &= 0xFF000000;
    const u32 old = cpu.CPSR;
    cpu.CPSR = (old & ~mask) | (value & mask);
    if ((old ^ cpu.CPSR) & 0x1F) cpu.UpdateMode(old, cpu.CPSR, false);
    RecompSplitFlags(cpu.CPSR);
}

u32 RecompCoprocRead(u32 cp, u32 op1, u32 crn, u32 crm, u32 op2) {
    if (cp != 15) return 0;
    return recomp.arm9->Cp15Read((crn & 15) << 8 | (crm & 15) << 4 | (op2 & 7));
}

void RecompCoprocWrite(u32 cp, u32 op1, u32 crn, u32 crm, u32 op2, u32 value) {
    if (cp != 15) return;
    ARMv5& cpu = *recomp.arm9;
    cpu.Cp15Write((crn & 15) << 8 | (crm & 15) << 4 | (op2 & 7), value);
    if (!cpu.halted) return;
    // Wait for interrupt: the ARM9 gives up its slices until one is pending.
    recomp.haltReturnAddress = recomp.coprocAddress;
    while (cpu.halted) {
        if (cpu.halted == 2) {
            cpu.halted = 0;
        } else if (recomp.console->IrqPending(0)) {
            cpu.halted = 0;
            if ((recomp.console->IME[0] & 1) && !(cpu.CPSR & 0x80)) RecompEnterIrq();
        } else {
            *recomp.timestamp = *recomp.target;
            HostFiberSwitch(recomp.mainFiber);
        }
    }
    recomp.haltReturnAddress = 0;
}

// The Q flag is not kept: translated code never reads it.
u32 RecompQAdd(u32 a, u32 b) { return ArmAlu::QAdd(a, b).value; }
u32 RecompQSub(u32 a, u32 b) { return ArmAlu::QSub(a, b).value; }
u32 RecompQDAdd(u32 a, u32 b) { return ArmAlu::QDAdd(a, b).value; }
u32 RecompQDSub(u32 a, u32 b) { return ArmAlu::QDSub(a, b).value; }

void RecompRestoreSpsrUnsupported() {
    std::fputs("[recomp] restore_spsr from native code\n", stderr);
    RecompPrintNativeRing();
}

void RecompSetEnhancementFlags(const u32* flags) { recomp.enhancements = flags; }
