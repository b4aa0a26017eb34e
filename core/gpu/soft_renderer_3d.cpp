// 3D rasteriser front: frame hand-over and line delivery.
#include "core/gpu/soft_renderer_3d.h"

#include <cstring>

#include "core/gpu/gpu3d.h"

namespace Tessarin {

SoftRenderer3D::SoftRenderer3D(GPU3D& engine, SoftRenderer& front) : Gpu(*engine.gpu), Engine(engine), Front(front) {}

SoftRenderer3D::~SoftRenderer3D() = default;

void SoftRenderer3D::Reset() {
    std::memset(Lines, 0, sizeof(Lines));
    SetupRenderThread();
    if (Threaded) SoftRender3dKickThread(*this);
}

void SoftRenderer3D::RestartFrame() {
    SetupRenderThread();
    if (Threaded) SoftRender3dKickThread(*this);
}

void SoftRenderer3D::SetThreaded(bool on) {
    if (on == Threaded) return;
    Threaded = on;
    SetupRenderThread();
    if (Threaded) SoftRender3dKickThread(*this);
}

void SoftRender3dKickThread(SoftRenderer3D& r) {
    // No render thread exists yet, so there is no start signal to post.
}

} // namespace Tessarin
