// Binding, the execute hook, and the run loop that moves the ARM9 between
// native functions and the interpreter.
#include <cstdio>
#include <cstdlib>

#include "core/nds.h"
#include "runtime/kit.h"
#include "runtime/registry.h"
#include "runtime/runtime.h"

using namespace Tessarin;

namespace {

constexpr u32 kLowestCodeAddress = 0x01000000;

bool IsUserOrSystem(u32 cpsr) {
    u32 mode = cpsr & 0x1F;
    return mode == kModeUser || mode == kModeSys;
}

[[noreturn]] void RestartAt(u32 target) {
    RecompMergeFlags(recomp.arm9->CPSR);
    recomp.arm9->JumpTo(target, false);
    if ((target & ~1u) == kBiosResetEntry) RecompParkForArm7Reboot();
    RecompSoftReset();
}

bool IsRestart(u32 address) { return address == kBiosResetEntry || (address == kProgramEntry && recomp.resetSeen); }

// Looks for an outer interpreter run waiting for (pc, sp); on a hit the host
// stack is cut back to it.
void TryUnwind(u32 pc, u32 sp) {
    std::vector<UnwindFrame>& frames = recomp.currentFiber->unwindFrames;
    for (size_t i = frames.size() - 1; i-- > 0;) {
        if (frames[i].pc != pc || frames[i].sp != sp) continue;
        RecompUnwindBookkeeping& u = recomp.unwind;
        const u64 steps = recomp.counters.interpretedSteps;
        if (pc == u.lastPc && sp == u.lastSp && steps == u.stepsAtLast) {
            if (u.repeat++ >= 64) {
                u.disabled = true;
                std::fprintf(stderr, "[recomp] unwind loop at %08X sp %08X: unwinding disabled\n", pc, sp);
                return;
            }
        } else {
            u.repeat = 0;
        }
        u.lastPc = pc;
        u.lastSp = sp;
        u.stepsAtLast = steps;
        std::longjmp(*frames[i].context, 1);
    }
}

// The pcs the outer runs of a fiber wait for, one bit per (pc >> 2) mod 64:
// a step whose bit is clear cannot be one of their places, so the run loop
// scans the frames only on the steps that may be.
u64 OuterPcFilter(const std::vector<UnwindFrame>& frames) {
    u64 bits = 0;
    for (size_t i = 0; i + 1 < frames.size(); i++) bits |= 1ull << (frames[i].pc >> 2 & 63);
    return bits;
}

} // namespace

RecompContainers& RecompMaps() {
    static RecompContainers containers;
    return containers;
}

void RecompInitStatics() {
    recomp.trace = std::getenv("RECOMP_TRACE") != nullptr;
    recomp.noUnwind = std::getenv("NOUNWIND") != nullptr;
    RecompContainers& maps = RecompMaps();
    maps.interpCounts.clear();
    maps.interpCounts.max_load_factor(1.0f);
    maps.parked.clear();
}

void RecompAttach(NDS& console, ARMv5& cpu) {
    recomp.console = &console;
    recomp.arm9 = &cpu;
    recomp.regs = cpu.R;
    recomp.timestamp = &console.arm9Timestamp;
    recomp.target = &console.arm9Target;
    recomp.irq = &cpu.irqLine;
    cpu.SetSlowWrites(recomp.watchStart, recomp.watchEnd);
    cpu.EnableFastPages();
    recomp.fastPages = &cpu.fastPages;
    RecompWatchOverlaySignatures(console);
}

void RecompBind(NDS* console) {
    recomp.console = console;
    arm9ExecuteHook = RecompExecuteArm9;
}

void RecompExecuteArm9(ARMv5* cpu) {
    if (!recomp.bound) {
        recomp.bound = true;
        RecompAttach(recomp.console ? *recomp.console : cpu->nds, *cpu);
        RecompBuildRegistry();
        RecompMarkEmulationThread();
        recomp.mainFiber = HostFiberConvertThread();
        recomp.currentFiber = RecompNewFiber();
    }
    // A CPU the console stopped (DMA, geometry FIFO) was paused for the rest of
    // its slice; a new slice runs it again.
    if (cpu->halted == 2) cpu->halted = 0;
    HostFiberSwitch(recomp.currentFiber->fiber);
}

int RecompRunLoop(u32 targetPc, u32 targetSp, bool untilReturn) {
    ARMv5& cpu = *recomp.arm9;
    // The outer runs stay as they are while this one lasts: deeper runs end
    // before it goes on, and an unwind to an outer run ends it.
    const u64 outerPcs = untilReturn ? OuterPcFilter(recomp.currentFiber->unwindFrames) : 0;
    for (;;) {
        if (cpu.halted) {
            RecompHaltWait(false);
            continue;
        }
        const u32 pc = RecompCurrentPc(cpu.R, cpu.CPSR);
        if (untilReturn) {
            if (pc == targetPc && cpu.R[13] == targetSp) return 0;
            // An outer run's exact place is reached by popping past the inner
            // frames or, after a user-mode stack switch (a co-task scheduler),
            // from another stack, whichever of the two stacks lies higher.
            if ((outerPcs >> (pc >> 2 & 63) & 1) && IsUserOrSystem(cpu.CPSR) && !recomp.noUnwind &&
                !recomp.unwind.disabled)
                TryUnwind(pc, cpu.R[13]);
        }
        if (pc == kBiosResetEntry) {
            RecompParkForArm7Reboot();
            RecompSoftReset();
        }
        if (pc == kProgramEntry) {
            if (recomp.resetSeen) RecompSoftReset();
            recomp.resetSeen = true;
        }
        if (const RegistryEntry* entry = RecompLookupNative(pc)) {
            recomp.counters.nativeCalls++;
            RecompMeasureStack();
            RecompRecordNative(pc);
            RecompLogNativeEnter(pc);
            RecompSplitFlags(cpu.CPSR);
            entry->native();
            if (recomp.nextPc < kLowestCodeAddress) {
                std::fprintf(stderr, "[recomp] native %08X returned to %08X (sp=%08X cpsr=%08X)\n", pc, recomp.nextPc,
                             cpu.R[13], cpu.CPSR);
                RecompPrintNativeRing();
                std::abort();
            }
            RecompMergeFlags(cpu.CPSR);
            cpu.JumpTo(recomp.nextPc, false);
            continue;
        }
        recomp.counters.interpretedSteps++;
        if (pc < kLowestCodeAddress) {
            std::fprintf(stderr, "[recomp] PC went to %08X (lr=%08X sp=%08X cpsr=%08X)\n", pc, cpu.R[14], cpu.R[13],
                         cpu.CPSR);
            RecompPrintNativeRing();
            std::abort();
        }
        if (recomp.trace && (pc & 0xFFC00000) == 0x02000000) RecompMaps().interpCounts[pc]++;
        const u32 oldCpsr = cpu.CPSR;
        cpu.ExecuteOne();
        if ((oldCpsr ^ cpu.CPSR) & 0x1F) {
            if (RecompTrackException(oldCpsr, cpu.currentInstr, targetPc, targetSp, untilReturn)) return 1;
        }
        if (*recomp.timestamp >= *recomp.target) HostFiberSwitch(recomp.mainFiber);
    }
}

int RecompRunUntilReturn(u32 targetPc, u32 targetSp, bool record) {
    if (!record) return RecompRunLoop(targetPc, targetSp, false);
    RecompFiber* const fiber = recomp.currentFiber;
    const size_t depth = fiber->unwindFrames.size();
    std::jmp_buf context;
    fiber->unwindFrames.push_back({targetPc, targetSp, &context});
    if (setjmp(context)) {
        fiber->unwindFrames.resize(depth);
        recomp.counters.guestUnwinds++;
        return 0;
    }
    const int result = RecompRunLoop(targetPc, targetSp, true);
    fiber->unwindFrames.resize(depth);
    return result;
}

void RecompInterpCall(u32 target) {
    ARMv5& cpu = *recomp.arm9;
    recomp.counters.fallbacks++;
    RecompLogInterpCall(target);
    const u32 sp = cpu.R[13];
    const u32 lr = cpu.R[14];
    RecompMergeFlags(cpu.CPSR);
    cpu.JumpTo(target, false);
    const int result = RecompRunUntilReturn(lr & ~1u, sp, true);
    RecompSplitFlags(cpu.CPSR);
    recomp.nextPc = result == 0 ? lr : (RecompCurrentPc(cpu.R, cpu.CPSR) | ((cpu.CPSR >> 5) & 1));
}

void RecompInterpCallThunk(u32 target) { RecompInterpCall(target); }

void RecompDivert(u32 expectedReturn, u32 entrySp) {
    ARMv5& cpu = *recomp.arm9;
    recomp.counters.diverts++;
    if (recomp.trace) {
        std::fprintf(stderr, "[recomp] divert to %08X (frame returns to %08X)\n", recomp.nextPc, expectedReturn);
        RecompPrintNativeRing();
    }
    RecompMergeFlags(cpu.CPSR);
    cpu.JumpTo(recomp.nextPc, false);
    const int result = RecompRunUntilReturn(expectedReturn & ~1u, entrySp, true);
    RecompSplitFlags(cpu.CPSR);
    recomp.nextPc = result == 0 ? expectedReturn : (RecompCurrentPc(cpu.R, cpu.CPSR) | ((cpu.CPSR >> 5) & 1));
}

void RecompCallAddress(u32 target) {
    const u32 address = target & ~1u;
    if (IsRestart(address)) RestartAt(target);
    if (const RegistryEntry* entry = RecompLookupNative(address)) {
        recomp.counters.nativeCalls++;
        RecompMeasureStack();
        RecompRecordNative(address);
        entry->native();
        return;
    }
    RecompInterpCall(target);
}

void RecompCallAddressThunk(u32 target) { RecompCallAddress(target); }

void RecompJumpAddress(u32 target) {
    const u32 address = target & ~1u;
    if (IsRestart(address)) RestartAt(target);
    if (const RegistryEntry* entry = RecompLookupNative(address)) return entry->native();
    RecompInterpCall(target);
}

void RecompShutdown() {
    if (arm9ExecuteHook == RecompExecuteArm9) arm9ExecuteHook = nullptr;
    RecompContainers& maps = RecompMaps();
    for (RecompFiber* fiber : maps.all) {
        HostFiberDelete(fiber->fiber);
        delete fiber;
    }
    maps.all.clear();
    maps.parked.clear();
    maps.retired.clear();
    maps.interpCounts.clear();
    RecompClearRegistry();
    fen::callSiteEpoch++;
    const bool trace = recomp.trace, noUnwind = recomp.noUnwind;
    recomp = RecompState{};
    recomp.watchStart = 1;
    recomp.trace = trace;
    recomp.noUnwind = noUnwind;
}
