// Guest restarts. Native code cannot follow the guest back to its entry point,
// because every game fiber still holds an old call chain; the guest is restarted
// on a fresh fiber and the old ones are retired.
#include <cstdio>
#include <cstdlib>

#include "core/nds.h"
#include "runtime/registry.h"
#include "runtime/runtime.h"

using namespace Tessarin;

namespace {

constexpr u32 kRebootWaitSlices = 2000001;

bool ValidEntry(u32 entry) { return entry >= 0x02000000 && entry <= 0x023FFFFF; }

u32 EntrySlot() {
    u32 value = 0;
    recomp.arm9->DataRead32(kHeaderEntrySlot, &value);
    return value;
}

void RetireAllFibers() {
    RecompContainers& maps = RecompMaps();
    for (auto& [key, fiber] : maps.parked) maps.retired.push_back(fiber);
    maps.parked.clear();
    recomp.parkedCount = 0;
    if (recomp.currentFiber) maps.retired.push_back(recomp.currentFiber);
}

} // namespace

void RecompParkForArm7Reboot() {
    ARMv5& cpu = *recomp.arm9;
    const u32 old = EntrySlot();
    std::fprintf(stderr, "[recomp] ARM9 parked in BIOS reset; waiting for ARM7 (entry slot %08X)\n", old);
    std::fprintf(stderr, "  how we got here: mode %02X lr=%08X sp=%08X spsr_svc=%08X lr_svc=%08X\n", cpu.CPSR & 0x1F,
                 cpu.R[14], cpu.R[13], cpu.R_SVC[2], cpu.R_SVC[1]);
    std::fputs("  recent native SWIs (n lr sp):", stderr);
    for (u32 i = 0; i < 16; i++) {
        const RecompSwiRecord& r = recomp.swiRing[(recomp.swiCount + i) & 15];
        std::fprintf(stderr, " [%X %08X %08X]", r.number, r.lr, r.sp);
    }
    std::fputs("\n  ring:", stderr);
    for (int k = 48; k > 0; k--)
        std::fprintf(stderr, " %08X", recomp.nativeRing[static_cast<u32>(recomp.nativeRingIndex - k) & 255]);
    u32 swiWord = 0;
    cpu.DataRead32(kSwiWordAddress, &swiWord);
    std::fprintf(stderr, "\n  ITCM swi word at trampoline: %08X\n", swiWord);

    for (int slices = 0;;) {
        const u32 entry = EntrySlot();
        if (ValidEntry(entry) && (entry != old || slices >= static_cast<int>(kRebootWaitSlices))) {
            std::fprintf(stderr, "[recomp] ARM7 finished reboot after %d slices, entry %08X\n", slices, entry);
            return;
        }
        *recomp.timestamp = *recomp.target;
        HostFiberSwitch(recomp.mainFiber);
        slices++;
    }
}

void RecompSoftReset() {
    ARMv5& cpu = *recomp.arm9;
    recomp.counters.resets++;
    recomp.resetSeen = false;
    const u32 slot = EntrySlot();
    const u32 entry = ValidEntry(slot) ? slot : kProgramEntry;
    std::fprintf(stderr, "[recomp] soft reset -> restarting game code at %08X (cpsr %08X, %zu parked fibers)\n",
                 entry, cpu.CPSR, RecompMaps().parked.size());
    const u32 old = cpu.CPSR;
    cpu.CPSR = (old & 0xFFFFFF00) | 0xD3;
    if ((old & 0x1F) != kModeSvc) cpu.UpdateMode(old, cpu.CPSR, false);
    for (int i = 0; i <= 12; i++) cpu.R[i] = 0;
    cpu.R[14] = 0;
    cpu.halted = 0;
    cpu.JumpTo(entry, false);
    RetireAllFibers();
    recomp.currentFiber = RecompNewFiber();
    HostFiberSwitch(recomp.currentFiber->fiber);
    std::fputs("[recomp] retired fiber resumed after reset\n", stderr);
    std::abort();
}

void RecompQuickload() {
    if (!recomp.arm9) return;
    RetireAllFibers();
    RecompContainers& maps = RecompMaps();
    for (RecompFiber* fiber : maps.retired) {
        HostFiberDelete(fiber->fiber);
        std::erase(maps.all, fiber);
        delete fiber;
    }
    maps.retired.clear();
    recomp.haltReturnAddress = 0;
    // The state was copied into guest memory past the watched bus.
    RecompForgetLoadedOverlays();
    recomp.currentFiber = RecompNewFiber();
    RecompSplitFlags(recomp.arm9->CPSR);
    std::fprintf(stderr, "[recomp] quickload: resuming at %08X (cpsr %08X)\n", recomp.arm9->R[15], recomp.arm9->CPSR);
}
