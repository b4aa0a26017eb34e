// Guest thread contexts on fibers: exception entries and returns of the ARM9
// decide which host fiber runs, so that each context's native call chain stays
// intact on its own stack while another context runs. SWIs and IRQs taken from
// native code run the guest's BIOS and handlers in the run loop until they come
// back to the trampoline at the top of ITCM.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/nds.h"
#include "runtime/kit.h"
#include "runtime/runtime.h"

using namespace Tessarin;

namespace {

constexpr std::size_t kFiberCommit = 0x40000;
constexpr std::size_t kFiberReserve = 0x1000000;

bool IsUserOrSystem(u32 cpsr) {
    u32 mode = cpsr & 0x1F;
    return mode == kModeUser || mode == kModeSys;
}

} // namespace

bool RecompIsExceptionReturn(u32 instruction) {
    return (instruction & 0x0C10F000) == 0x0010F000 || (instruction & 0x0E508000) == 0x08508000;
}

RecompFiber* RecompNewFiber() {
    auto* record = new RecompFiber;
    recomp.counters.fibers++;
    if (recomp.postResetLines > 0)
        std::fprintf(stderr, "[post-reset] new fiber #%llu\n",
                     static_cast<unsigned long long>(recomp.counters.fibers));
    record->fiber = HostFiberCreate(kFiberCommit, kFiberReserve, RecompFiberMain, record);
    if (!record->fiber) {
        std::fprintf(stderr, "[recomp] CreateFiberEx failed (%lu) after %llu fibers\n",
                     static_cast<unsigned long>(errno), static_cast<unsigned long long>(recomp.counters.fibers));
        std::abort();
    }
    RecompMaps().all.push_back(record);
    return record;
}

void RecompFiberMain(void*) {
    RecompContainers& maps = RecompMaps();
    if (!maps.retired.empty()) {
        std::fprintf(stderr, "[recomp] fresh fiber running after reset (%zu old fibers retired)\n",
                     maps.retired.size());
        recomp.postResetLines = 6000;
    }
    maps.retired.clear();
    for (;;) RecompRunLoop(0xFFFFFFFF, 0, false);
}

int RecompTrackException(u32 oldCpsr, u32 instruction, u32 targetPc, u32 targetSp, bool untilReturn) {
    ARMv5& cpu = *recomp.arm9;
    const u32 oldMode = oldCpsr & 0x1F;
    const u32 newMode = cpu.CPSR & 0x1F;
    const u32 newPc = RecompCurrentPc(cpu.R, cpu.CPSR);
    RecompFiber* const fiber = recomp.currentFiber;

    if (IsUserOrSystem(oldCpsr) && (newMode & 0x1E) == 0x12 &&
        (newPc == cpu.exceptionBase + 0x18 || newPc == cpu.exceptionBase + 0x08)) {
        // The bank word holds the interrupted mode's R13.
        if (newMode == kModeIrq)
            fiber->returnFrames.push_back({cpu.R[14] - 4, cpu.R_IRQ[0]});
        else
            fiber->returnFrames.push_back({cpu.R[14], cpu.R_SVC[0]});
        return 0;
    }
    if (!((oldMode == kModeIrq || oldMode == kModeSvc) && IsUserOrSystem(cpu.CPSR) &&
          RecompIsExceptionReturn(instruction)))
        return 0;

    const ReturnFrame place{newPc, cpu.R[13]};
    if (!fiber->returnFrames.empty() && fiber->returnFrames.back() == place) {
        fiber->returnFrames.pop_back();
        return 0;
    }

    // An exception return to another place: a guest thread switch.
    RecompContainers& maps = RecompMaps();
    RecompFiber* next;
    bool parked = false;
    if (auto it = maps.parked.find({place.pc, place.sp}); it != maps.parked.end()) {
        next = it->second;
        maps.parked.erase(it);
        parked = true;
    } else {
        next = RecompNewFiber();
    }
    recomp.counters.threadSwitches++;
    RecompLogThreadSwitch(place.pc, place.sp, parked);
    if (fiber->returnFrames.empty()) {
        std::fputs("[recomp] fiber with no resume point abandoned\n", stderr);
    } else {
        const ReturnFrame& key = fiber->returnFrames.back();
        maps.parked[{key.pc, key.sp}] = fiber;
    }
    recomp.parkedCount = maps.parked.size();
    recomp.currentFiber = next;
    HostFiberSwitch(next->fiber);

    // Resumed: the guest came back to the place this fiber was parked under.
    if (!fiber->returnFrames.empty()) fiber->returnFrames.pop_back();
    if (untilReturn && (RecompCurrentPc(cpu.R, cpu.CPSR) != targetPc || cpu.R[13] != targetSp)) return 1;
    return 0;
}

void RecompEnterIrq() {
    ARMv5& cpu = *recomp.arm9;
    NDS& nds = *recomp.console;
    recomp.counters.irqsFromNative++;
    if (recomp.postResetLines > 0) {
        recomp.postResetLines--;
        std::fprintf(stderr, "[post-reset] irq IF=%08X IE=%08X\n", nds.IF[0], nds.IE[0]);
    }
    if (recomp.trace)
        std::fprintf(stderr, "[recomp] irq IF=%08X IE=%08X sp=%08X cpsr=%08X\n", nds.IF[0], nds.IE[0], cpu.R[13],
                     cpu.CPSR);
    RecompMergeFlags(cpu.CPSR);
    cpu.CPSR &= ~0x20u;
    cpu.R[15] = kTrampolineAddress + 4; // as if the ARM9 were executing at the trampoline
    const u32 sp = cpu.R[13];
    recomp.currentFiber->returnFrames.push_back({kTrampolineAddress, sp});
    cpu.TriggerIrq();
    RecompRunUntilReturn(kTrampolineAddress, sp, true);
    RecompSplitFlags(cpu.CPSR);
}

void RecompSwi(u32 number) {
    ARMv5& cpu = *recomp.arm9;
    recomp.swiRing[recomp.swiCount & 15] = {number, cpu.R[14], cpu.R[13]};
    recomp.swiCount++;
    if (recomp.postResetLines > 0) {
        recomp.postResetLines--;
        std::fprintf(stderr, "[post-reset] swi %X r0=%08X r1=%08X r2=%08X\n", number, cpu.R[0], cpu.R[1], cpu.R[2]);
    }
    if (recomp.trace)
        std::fprintf(stderr, "[recomp] swi %X r0=%08X r1=%08X r2=%08X sp=%08X cpsr=%08X\n", number, cpu.R[0],
                     cpu.R[1], cpu.R[2], cpu.R[13], cpu.CPSR);
    RecompMergeFlags(cpu.CPSR);
    const u32 sp = cpu.R[13];
    recomp.currentFiber->returnFrames.push_back({kTrampolineAddress, sp});
    const u32 old = cpu.CPSR & ~0x20u;
    cpu.CPSR = (cpu.CPSR & 0xFFFFFF40) | 0x93;
    cpu.UpdateMode(old, cpu.CPSR, false);
    cpu.R_SVC[2] = old;
    const u32 word = 0xEF000000 | (number & 0xFF) << 16;
    RecompWriteWatch(kSwiWordAddress, word);
    cpu.DataWrite32(kSwiWordAddress, word);
    cpu.R[14] = kTrampolineAddress;
    cpu.JumpTo(cpu.exceptionBase + 0x08, false);
    RecompRunUntilReturn(kTrampolineAddress, sp, true);
    RecompSplitFlags(cpu.CPSR);
}

void RecompHaltWait(bool enterFromNative) {
    ARMv5& cpu = *recomp.arm9;
    NDS& nds = *recomp.console;
    if (cpu.halted == 2) {
        // Stopped by the console: the slice ends here, so that the DMA or the
        // geometry FIFO runs before the guest's next access, as on the console.
        HostFiberSwitch(recomp.mainFiber);
        cpu.halted = 0;
        return;
    }
    if (!nds.IrqPending(0)) {
        *recomp.timestamp = *recomp.target;
        HostFiberSwitch(recomp.mainFiber);
        return;
    }
    cpu.halted = 0;
    if (enterFromNative) {
        if ((nds.IME[0] & 1) && !(cpu.CPSR & 0x80)) RecompEnterIrq();
        return;
    }
    if (nds.IME[0] & 1) {
        const u32 old = cpu.CPSR;
        cpu.TriggerIrq();
        if (((old ^ cpu.CPSR) & 0x1F) && IsUserOrSystem(old))
            recomp.currentFiber->returnFrames.push_back({cpu.R[14] - 4, cpu.R_IRQ[0]});
    }
}

void RecompPushReturnFrame(u32 contextAddress) {
    const u32 sp = RecompRead32((contextAddress & ~3u) + 0x38);
    std::vector<ReturnFrame>& frames = recomp.currentFiber->returnFrames;
    while (!frames.empty() && frames.back().pc == kContextResumePc) frames.pop_back();
    frames.push_back({kContextResumePc, sp});
}

int RecompEnterIrqFromHook() {
    ARMv5* cpu = recomp.arm9;
    if (!cpu || !recomp.haltReturnAddress || !cpu->halted) return 0;
    RecompMergeFlags(cpu->CPSR);
    cpu->JumpTo(recomp.haltReturnAddress + 4, false);
    cpu->halted = 1;
    return 1;
}

namespace fen {

u32* UserSpLr() {
    ARMv5& cpu = *recomp.arm9;
    switch (cpu.CPSR & 0x1F) {
    case kModeFiq: return &cpu.R_FIQ[5];
    case kModeIrq: return cpu.R_IRQ;
    case kModeSvc: return cpu.R_SVC;
    case kModeAbt: return cpu.R_ABT;
    case kModeUnd: return cpu.R_UND;
    default: return &cpu.R[13];
    }
}

} // namespace fen
