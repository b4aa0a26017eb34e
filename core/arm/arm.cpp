// The parts both processors share: reset, bank switching, exception entries and
// the register savestate section.
#include "core/arm/arm.h"

#include "core/arm/arm_ops.h"
#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin {

Arm9ExecuteHook arm9ExecuteHook = nullptr;

void ARM::Reset() {
    cycles = 0;
    halted = 0;
    irqLine = 0;
    for (u32& r : R) r = 0;
    CPSR = 0xD3;
    for (u32& r : R_FIQ) r = 0;
    for (u32* bank : {R_SVC, R_ABT, R_IRQ, R_UND}) bank[0] = bank[1] = 0;
    R_FIQ[7] = R_SVC[2] = R_ABT[2] = R_IRQ[2] = R_UND[2] = 0x10;
    exceptionBase = num == 0 ? 0xFFFF0000 : 0;
    codeMem = nullptr;
    codeMemMask = 0;
    JumpTo(exceptionBase);
}

static void SwapBank(u32* regs, u32* bank, int count) {
    for (int i = 0; i < count; i++) {
        u32 t = regs[i];
        regs[i] = bank[i];
        bank[i] = t;
    }
}

// Leaving and entering a mode are the same swap: the banks hold the other side.
static void SwapModeRegisters(ARM& cpu, u32 mode) {
    switch (mode) {
    case Mode_FIQ: SwapBank(&cpu.R[8], cpu.R_FIQ, 7); break;
    case Mode_IRQ: SwapBank(&cpu.R[13], cpu.R_IRQ, 2); break;
    case Mode_SVC: SwapBank(&cpu.R[13], cpu.R_SVC, 2); break;
    case Mode_ABT: SwapBank(&cpu.R[13], cpu.R_ABT, 2); break;
    case Mode_UND: SwapBank(&cpu.R[13], cpu.R_UND, 2); break;
    default: break;
    }
}

void ARM::UpdateMode(u32 oldCpsr, u32 newCpsr, bool phony) {
    if ((oldCpsr & 0x1F) == (newCpsr & 0x1F)) return;
    SwapModeRegisters(*this, oldCpsr & 0x1F);
    SwapModeRegisters(*this, newCpsr & 0x1F);
    if (!phony && num == 0) static_cast<ARMv5*>(this)->SelectPermissionMap(newCpsr);
}

u32* ARM::CurrentSpsr() {
    u32 mode = CPSR & 0x1F;
    if (mode == Mode_FIQ) return &R_FIQ[7];
    if (mode == Mode_IRQ) return &R_IRQ[2];
    if (mode == Mode_SVC) return &R_SVC[2];
    if (mode >= 0x14 && mode <= Mode_ABT) return &R_ABT[2];
    if (mode >= 0x18 && mode <= Mode_UND) return &R_UND[2];
    return nullptr;
}

void ARM::RestoreCpsr() {
    u32 old = CPSR;
    if (u32* spsr = CurrentSpsr()) {
        CPSR = *spsr;
    } else {
        PlatformLog(LogWarn, "!! attempt to restore CPSR under bad mode %02X, %08X\n", CPSR & 0x1F, R[15]);
    }
    CPSR |= 0x10;
    UpdateMode(old, CPSR, false);
}

void ARM::EnterIrq() {
    u32 old = CPSR;
    CPSR = (old & ~0xFFu) | 0xD2;
    UpdateMode(old, CPSR, false);
    R_IRQ[2] = old;
    R[14] = R[15] + ((old & kCpsrThumb) ? 2 : 0);
    JumpTo(exceptionBase + 0x18);
    if (num == 1 && (nds.IE[1] & nds.IF[1] & 1)) nds.cheats.RunCheats();
}

void ARM::TriggerIrq() {
    if (CPSR & kCpsrIrqDisable) return;
    EnterIrq();
}

void ARM::PrefetchAbort() {
    PlatformLog(LogWarn, "ARM9: prefetch abort (%08X)\n", R[15]);
    u32 old = CPSR;
    CPSR = (old & ~0xBFu) | 0x97;
    UpdateMode(old, CPSR, false);
    bool vectorExecutable =
        num != 0 || (static_cast<ARMv5*>(this)->currentMap[exceptionBase >> 12] & Page_CodeExecute);
    if (!vectorExecutable) {
        PlatformLog(LogError, "!!!!! EXCEPTION REGION NOT EXECUTABLE. THIS IS VERY BAD!!\n");
        nds.Stop(Stop_BadExceptionRegion);
        return;
    }
    R_ABT[2] = old;
    R[14] = R[15] + ((old & kCpsrThumb) ? 2 : 0);
    JumpTo(exceptionBase + 0x0C);
}

void ARM::DataAbort() {
    PlatformLog(LogWarn, "ARM9: data abort (%08X)\n", R[15]);
    u32 old = CPSR;
    CPSR = (old & ~0xBFu) | 0x97;
    UpdateMode(old, CPSR, false);
    R_ABT[2] = old;
    R[14] = R[15] + ((old & kCpsrThumb) ? 4 : 0);
    JumpTo(exceptionBase + 0x10);
}

void ARM::DoSavestate(Savestate* state) {
    SavestateSection(state, num == 0 ? "ARM9" : "ARM7");
    state->Var(cycles);
    u32 halt = halted;
    state->Var(halt);
    halted = u8(halt);
    SavestateBytes(state, R, sizeof(R));
    state->Var(CPSR);
    SavestateBytes(state, R_FIQ, sizeof(R_FIQ));
    SavestateBytes(state, R_SVC, sizeof(R_SVC));
    SavestateBytes(state, R_ABT, sizeof(R_ABT));
    SavestateBytes(state, R_IRQ, sizeof(R_IRQ));
    SavestateBytes(state, R_UND, sizeof(R_UND));
    state->Var(currentInstr);
    SavestateBytes(state, nextInstr, sizeof(nextInstr));
    state->Var(exceptionBase);
    if (state->saving) return;
    // A state written mid-run holds the cycles of the current slice only, far
    // below this; a larger or negative count is a damaged file and would
    // overflow on the next instruction.
    SavestateCheck(state, cycles >= 0 && cycles <= kMaxSavedCycles, "CPU cycle count");
    // The run loops know running, waiting for an interrupt and woken (and the
    // DSi's ARM7 a power cycle): with any other value a CPU would run one
    // instruction a slice without its clock ever moving.
    SavestateCheck(state, halt <= 2 || (num == 1 && halt == 4 && nds.consoleType == 1), "CPU halt state");
    // A state always holds a valid mode: bit 4 is set in every status word.
    CPSR |= 0x10;
    R_FIQ[7] |= 0x10;
    R_SVC[2] |= 0x10;
    R_ABT[2] |= 0x10;
    R_IRQ[2] |= 0x10;
    R_UND[2] |= 0x10;
}

} // namespace Tessarin
