// Calls into parts of the console core and the runtime that are still being
// built. Each has a fallback that keeps the program running (and says so in the
// log) until the real operation is wired in here.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "core/gpu/soft_renderer.h"
#include "core/nds.h"

using Tessarin::s32;
using Tessarin::u32;
using Tessarin::u8;

// Builds the software renderer for the console, hands it to the GPU and returns
// it (owned by the GPU).
Tessarin::SoftRenderer* InstallSoftRenderer(Tessarin::NDS& nds);
void SetRendererWidescreenColumns(Tessarin::SoftRenderer* renderer, u32 columns);

// The shown frame buffers (256x192 ARGB each); false when none are delivered.
bool GetFrameBuffers(Tessarin::NDS& nds, const u32** top, const u32** bottom);
// The side strips of screen 0 (top) or 1 (bottom); null without a renderer.
void GetSideStrips(Tessarin::SoftRenderer* renderer, u32 screen, const u32** left, const u32** right);

void BindRuntime(Tessarin::NDS& nds);
void ApplyEnhancementPatchesOnce();

// What the crash, abort and watchdog reports read from the runtime, lock-free.
// Plain function pointers so a signal handler can call them and tests can stand
// in for the runtime.
struct RuntimeView {
    const u32* (*guestRegisters)(); // R0-R15, null until the runtime is bound
    const u32* (*nativeRing)();     // 256 words
    s32 (*nativeRingIndex)();
    s32 (*postResetLines)();
    void (*printStatus)(std::FILE* stream);
    void (*printArm7State)(std::FILE* stream);
    const char* (*fatalReason)(); // the runtime's fatal error line, null while there is none
};
const RuntimeView& LiveRuntimeView();
