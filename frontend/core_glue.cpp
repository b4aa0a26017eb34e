// The front end's calls into the console's renderer and the runtime.
#include "frontend/core_glue.h"

#include "runtime/runtime.h"
#include "runtime/settings_block.h"

Tessarin::SoftRenderer* InstallSoftRenderer(Tessarin::NDS& nds) {
    nds.gpu.SetRenderer(std::make_unique<Tessarin::SoftRenderer>(nds));
    // The GPU falls back to a software renderer of its own when one fails to
    // start, so what it holds is a software renderer either way.
    return static_cast<Tessarin::SoftRenderer*>(nds.gpu.renderer.get());
}

void SetRendererWidescreenColumns(Tessarin::SoftRenderer* renderer, u32 columns) {
    if (renderer) renderer->extraColumns = static_cast<s32>(columns);
}

bool GetFrameBuffers(Tessarin::NDS& nds, const u32** top, const u32** bottom) {
    return Tessarin::GpuGetFramebuffers(nds.gpu, top, bottom);
}

void GetSideStrips(Tessarin::SoftRenderer* renderer, u32 screen, const u32** left, const u32** right) {
    if (!renderer) {
        *left = *right = nullptr;
        return;
    }
    Tessarin::SoftRendererGetSideStrips(*renderer, screen, left, right);
}

void BindRuntime(Tessarin::NDS& nds) {
    RecompInitStatics();
    RecompSetEnhancementFlags(&SettingsBlock.any_starter);
    RecompMarkEmulationThread();
    RecompBind(&nds);
}

namespace {

const u32* GuestRegisters() { return recomp.regs; }
const u32* NativeRing() { return recomp.nativeRing; }
s32 NativeRingIndex() { return recomp.nativeRingIndex; }
s32 PostResetLines() { return recomp.postResetLines; }

constexpr RuntimeView kRuntime{GuestRegisters,    NativeRing,           NativeRingIndex,  PostResetLines,
                               RecompPrintStatus, RecompPrintArm7State, RecompFatalReason};

} // namespace

const RuntimeView& LiveRuntimeView() { return kRuntime; }
