// Tessarin::SoftRenderer3D: the 3D rasteriser. Until the rasteriser lands it
// hands out a blank (fully transparent) picture and empty side strips, and
// never starts its render thread.
#pragma once

#include "core/gpu/renderer.h"
#include "core/types.h"

namespace Tessarin {

class GPU;
class GPU3D;
class SoftRenderer;

class SoftRenderer3D : public Renderer3D {
public:
    SoftRenderer3D(GPU3D& engine, SoftRenderer& front);
    ~SoftRenderer3D() override;

    bool Init() override { return true; }
    void Reset() override;
    void RenderFrame() override {}
    void WaitFrameDone() override {}
    void RestartFrame() override;
    const u32* GetLine(u32 line) override { return Lines[line < 192 ? line : 191]; }

    void SetupRenderThread() {}
    void SetThreaded(bool on);

    GPU& Gpu;
    GPU3D& Engine;
    SoftRenderer& Front;
    u32 Lines[192][256] = {};
    u32 SideStrips[2][192][64] = {};
    bool Threaded = false;
};

inline const u32* SoftRender3dGetLine(Renderer3D& r, u32 line) { return r.GetLine(line); }
void SoftRender3dKickThread(SoftRenderer3D& r);

} // namespace Tessarin
