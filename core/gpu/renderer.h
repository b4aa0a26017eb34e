// The renderer interfaces: Tessarin::Renderer is what the GPU drives to
// produce pictures (line drawing, the 3D frame, capture hand-over, frame
// buffers); it owns one 2D renderer per engine and one 3D renderer.
#pragma once

#include <memory>

#include "core/types.h"

namespace Tessarin {

struct RenderSettings {
    bool threaded3D = false;
};

class Renderer2D {
public:
    virtual ~Renderer2D() = default;
    virtual bool Init() = 0;
    virtual void Reset() = 0;
    virtual void DrawScanline(u32 line) = 0;
    virtual void DrawSprites(u32 line) = 0;
};

class Renderer3D {
public:
    virtual ~Renderer3D() = default;
    virtual bool Init() = 0;
    virtual void Reset() = 0;
    virtual void RenderFrame() = 0;
    virtual void WaitFrameDone() = 0;
    virtual void RestartFrame() = 0;
    // 256 finished pixels of a line, 6-bit channels and alpha in bits 24-28.
    virtual const u32* GetLine(u32 line) = 0;
};

class Renderer {
public:
    // The owned renderers go 3D first, then engine B's, then engine A's.
    virtual ~Renderer() = default;

    virtual bool Init() = 0;
    virtual void Reset() = 0;
    virtual void Stop() = 0;
    virtual void PreSavestate() {}
    virtual void PostSavestate() {}
    virtual void SetRenderSettings(const RenderSettings& settings) = 0;
    virtual void DrawScanline(u32 line) = 0;
    virtual void DrawSprites(u32 line) = 0;
    virtual void RenderFrame() { rend3d->RenderFrame(); }
    virtual void WaitFrameDone() { rend3d->WaitFrameDone(); }
    virtual void RestartFrame() { rend3d->RestartFrame(); }
    virtual void VBlank() = 0;
    virtual void StartCapture(u32 bank, u32 startQuarter, u32 size) = 0;
    virtual void SyncVramCapture(u32 bank, u32 startQuarter, u32 size, bool complete) = 0;
    virtual bool GetFramebuffers(const u32** top, const u32** bottom) = 0;
    virtual void SwapBuffers() { backBuffer ^= 1; }

    s32 backBuffer = 0;
    std::unique_ptr<Renderer2D> rend2dA;
    std::unique_ptr<Renderer2D> rend2dB;
    std::unique_ptr<Renderer3D> rend3d;
};

} // namespace Tessarin
