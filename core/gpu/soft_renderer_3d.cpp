// The 3D renderer over a frame: clearing to the clear colour or the rear-plane
// bitmap, line-by-line rasterisation, the final pass (edge marking, fog,
// anti-aliasing), the widescreen side passes, line hand-out with the layer's
// scroll, and the optional render thread.
#include "core/gpu/soft_renderer_3d.h"

#include <algorithm>
#include <cstring>

#include "core/gpu/gpu.h"
#include "core/gpu/gpu3d.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

constexpr u32 kAlphaMask = 0x1F000000;

// The engine produces well-formed polygons; anything else would index past
// the vertex arrays, so it is skipped like a degenerate one.
bool Drawable(const Gpu3dPolygon* p) {
    if (!p || p->degenerate) return false;
    if (p->vertex_count < 3 || p->vertex_count > kGpu3dMaxPolygonVertices) return false;
    if (p->top_vertex >= p->vertex_count || p->bottom_vertex >= p->vertex_count) return false;
    if (p->y_bottom < p->y_top) return false;
    for (u32 k = 0; k < p->vertex_count; k++)
        if (!p->vertices[k]) return false;
    return true;
}

// Rasterises the whole screen once; the final pass of a line waits until the
// line below exists, because edge marking looks at it.
void RenderPass(SoftRenderer3D& r, bool signalLines, Gpu3dPolygon* const* polygons, u32 count) {
    count = std::min(count, kGpu3dPolygonRamSize);
    u32 n = 0;
    for (u32 k = 0; k < count; k++) {
        const Gpu3dPolygon* p = polygons[k];
        if (!Drawable(p)) continue;
        SoftRender3dPreparePolygon(r, r.SpanPolygons[n], *p);
        r.SpanExtents[n++] = {p->y_top, p->y_bottom};
    }

    if (n > 0) {
        SoftRender3dDrawPolygonsOnLine(r, 0, n);
        for (s32 y = 1; y < 192; y++) {
            SoftRender3dDrawPolygonsOnLine(r, y, n);
            SoftRender3dFinishLine(r, u32(y - 1));
            if (signalLines) PlatformSemaphorePost(r.LineSignal);
        }
        SoftRender3dFinishLine(r, 191);
        if (signalLines) PlatformSemaphorePost(r.LineSignal);
    } else {
        for (u32 y = 0; y < 192; y++) {
            SoftRender3dFinishLine(r, y);
            if (signalLines) PlatformSemaphorePost(r.LineSignal);
        }
    }
}

inline u32 Blend7(u32 fog, u32 c, u32 f) { return (fog * f + c * (128 - f)) >> 7; }

void FogPixel(SoftRenderer3D& r, u32 i, u32 fogColour, u32 fogAlpha, bool alphaOnly) {
    u32 c = r.ColourPlane[i];
    u32 f = SoftRender3dFogDensity(r.Engine, r.DepthPlane[i]);
    u32 out = c & 0x3F3F3F;
    if (!alphaOnly) {
        out = 0;
        for (u32 s = 0; s < 24; s += 8) out |= Blend7((fogColour >> s) & 0x3F, (c >> s) & 0x3F, f) << s;
    }
    r.ColourPlane[i] = out | Blend7(fogAlpha, (c >> 24) & 31, f) << 24;
}

} // namespace

SoftRenderer3D::SoftRenderer3D(GPU3D& engine, SoftRenderer& front) : Gpu(*engine.gpu), Engine(engine), Front(front) {
    std::memset(ColourPlane, 0, sizeof(ColourPlane));
    std::memset(DepthPlane, 0, sizeof(DepthPlane));
    std::memset(AttrPlane, 0, sizeof(AttrPlane));
    StartSignal = PlatformSemaphoreCreate();
    DoneSignal = PlatformSemaphoreCreate();
    LineSignal = PlatformSemaphoreCreate();
}

SoftRenderer3D::~SoftRenderer3D() {
    if (ThreadRunning) SoftRender3dStopThread(*this);
    PlatformSemaphoreFree(StartSignal);
    PlatformSemaphoreFree(DoneSignal);
    PlatformSemaphoreFree(LineSignal);
}

void SoftRenderer3D::Reset() {
    PrevWasShadowMask = false;
    std::memset(ColourPlane, 0, sizeof(ColourPlane));
    std::memset(DepthPlane, 0, sizeof(DepthPlane));
    std::memset(AttrPlane, 0, sizeof(AttrPlane));
    SetupRenderThread();
    if (Threaded) PlatformSemaphorePost(StartSignal);
}

void SoftRenderer3D::RenderFrame() {
    bool texture = Gpu.MakeFlatTexture(Gpu.vramTrackTexture.DeriveDirty(Gpu.vramMapTexture, Gpu));
    bool palette = Gpu.MakeFlatTexPal(Gpu.vramTrackTexPal.DeriveDirty(Gpu.vramMapTexPal, Gpu));
    FrameUnchanged = !texture && !palette && Engine.render_unchanged;
    if (ThreadRunning) {
        PlatformSemaphorePost(StartSignal);
        return;
    }
    if (FrameUnchanged) return;
    SoftRender3dClearPlanes(*this);
    SoftRender3dRenderAllLines(*this, false, Engine.render_polygons, Engine.render_polygon_count);
}

void SoftRenderer3D::WaitFrameDone() {
    if (ThreadRunning && !Engine.vcount_touched) PlatformSemaphoreWait(DoneSignal);
}

void SoftRenderer3D::RestartFrame() {
    SetupRenderThread();
    if (Threaded) PlatformSemaphorePost(StartSignal);
}

const u32* SoftRenderer3D::GetLine(u32 y) {
    if (Engine.vcount_touched) {
        std::memset(ScrolledLine, 0, sizeof(ScrolledLine));
        return ScrolledLine;
    }
    if (y > 191) {
        y = 191;
    } else if (ThreadRunning) {
        PlatformSemaphoreWait(LineSignal);
    }
    const u32* line = ColourPlane + PlaneIndex(0, y);
    u32 s = Engine.layer_x_scroll & 0x1FF;
    if (s == 0) return line;
    if (s < 256) {
        std::memcpy(ScrolledLine, line + s, (256 - s) * sizeof(u32));
        std::memset(ScrolledLine + (256 - s), 0, s * sizeof(u32));
    } else {
        u32 k = 512 - s;
        std::memset(ScrolledLine, 0, k * sizeof(u32));
        std::memcpy(ScrolledLine + k, line, (256 - k) * sizeof(u32));
    }
    return ScrolledLine;
}

void SoftRenderer3D::SetThreaded(bool on) {
    if (on == Threaded) return;
    Threaded = on;
    SetupRenderThread();
    if (Threaded) PlatformSemaphorePost(StartSignal);
}

void SoftRenderer3D::SetupRenderThread() {
    if (Threaded) {
        if (!ThreadRunning) {
            ThreadRunning.exchange(true);
            RenderThread = PlatformThreadCreate([this] { RenderThreadLoop(); });
        }
        PlatformSemaphoreReset(StartSignal);
        // Let a frame in progress finish so no stale counts survive the reset.
        // The thread posts DoneSignal just before it leaves the frame, so the
        // post may already have been taken (WaitFrameDone); poll the flag
        // rather than wait for a post that will not come.
        while (ThreadRendering) PlatformSemaphoreWaitTimeout(DoneSignal, 1);
        PlatformSemaphoreReset(DoneSignal);
        PlatformSemaphoreReset(StartSignal);
        PlatformSemaphoreReset(LineSignal);
    } else if (ThreadRunning) {
        SoftRender3dStopThread(*this);
    }
}

void SoftRenderer3D::RenderThreadLoop() {
    PlatformSemaphoreWait(StartSignal);
    if (!ThreadRunning) return;
    for (;;) {
        ThreadRendering.exchange(true);
        if (FrameUnchanged) {
            PlatformSemaphorePost(LineSignal, 192);
        } else {
            SoftRender3dClearPlanes(*this);
            SoftRender3dRenderAllLines(*this, true, Engine.render_polygons, Engine.render_polygon_count);
        }
        PlatformSemaphorePost(DoneSignal);
        ThreadRendering.exchange(false);
        PlatformSemaphoreWait(StartSignal);
        if (!ThreadRunning) return;
    }
}

void SoftRender3dKickThread(SoftRenderer3D& r) {
    if (r.Threaded && r.StartSignal) PlatformSemaphorePost(r.StartSignal);
}

void SoftRender3dStopThread(SoftRenderer3D& r) {
    r.ThreadRunning.exchange(false);
    PlatformSemaphorePost(r.StartSignal);
    PlatformThreadWait(r.RenderThread);
    PlatformThreadFree(r.RenderThread);
    r.RenderThread = nullptr;
}

void SoftRender3dClearPlanes(SoftRenderer3D& r) {
    const GPU3D& e = r.Engine;
    const u32 clearDepth = ((e.render_clear_attr2 & 0x7FFF) << 9) | 0x1FF;
    const u32 clearId = e.render_clear_attr1 & 0x3F000000;

    // The frame around the screen: what edge marking sees past the borders.
    for (u32 x = 0; x < kPlaneStride; x++) {
        for (u32 row : {0u, kPlaneRows - 1}) {
            u32 i = row * kPlaneStride + x;
            r.ColourPlane[i] = 0;
            r.DepthPlane[i] = clearDepth;
            r.AttrPlane[i] = clearId;
        }
    }
    for (u32 row = 1; row < kPlaneRows - 1; row++) {
        for (u32 col : {0u, kPlaneStride - 1}) {
            u32 i = row * kPlaneStride + col;
            r.ColourPlane[i] = 0;
            r.DepthPlane[i] = clearDepth;
            r.AttrPlane[i] = clearId;
        }
    }

    if (e.render_disp3dcnt & (1u << 14)) {
        // Rear-plane bitmap: colour in texture slot 2, depth and fog in slot 3.
        const u32 xo = (e.render_clear_attr2 >> 16) & 0xFF;
        const u32 yo = (e.render_clear_attr2 >> 24) & 0xFF;
        for (u32 y = 0; y < 192; y++) {
            u32 row = (yo + y) & 0xFF;
            for (u32 x = 0; x < 256; x++) {
                u32 offset = (row * 256 + ((xo + x) & 0xFF)) * 2;
                u16 c, d;
                std::memcpy(&c, r.Gpu.flatTexture + 0x40000 + offset, 2);
                std::memcpy(&d, r.Gpu.flatTexture + 0x60000 + offset, 2);
                u32 i = PlaneIndex(x, y);
                r.ColourPlane[i] = Colour15To3d(c) | ((c & 0x8000) ? kAlphaMask : 0);
                r.DepthPlane[i] = ((d & 0x7FFFu) << 9) | 0x1FF;
                r.AttrPlane[i] = clearId | (d & 0x8000);
            }
        }
        return;
    }

    const u32 c = e.render_clear_attr1;
    const u32 colour = Colour15To3d(c) | (((c >> 16) & 0x1F) << 24);
    const u32 attr = clearId | (c & 0x8000);
    for (u32 y = 0; y < 192; y++) {
        u32 i = PlaneIndex(0, y);
        std::fill_n(r.ColourPlane + i, 256, colour);
        std::fill_n(r.DepthPlane + i, 256, clearDepth);
        std::fill_n(r.AttrPlane + i, 256, attr);
    }
}

void SoftRender3dRenderAllLines(SoftRenderer3D& r, bool threaded, Gpu3dPolygon* const* polygons, u32 count) {
    const u32 w = r.Engine.widen_columns;
    if (w >= 1 && w <= 64) {
        // Two more passes with the scene moved a screen width either way give
        // what lies just left and just right of the screen.
        r.ScreenXOffset = 256;
        RenderPass(r, false, polygons, count);
        for (u32 y = 0; y < 192; y++) std::memcpy(r.SideStrips[0][y], r.ColourPlane + PlaneIndex(256 - w, y), w * 4);
        SoftRender3dClearPlanes(r);
        r.ScreenXOffset = -256;
        RenderPass(r, false, polygons, count);
        for (u32 y = 0; y < 192; y++) std::memcpy(r.SideStrips[1][y], r.ColourPlane + PlaneIndex(0, y), w * 4);
        SoftRender3dClearPlanes(r);
        r.ScreenXOffset = 0;
    }
    RenderPass(r, threaded, polygons, count);
}

u32 SoftRender3dFogDensity(const GPU3D& e, u32 depth) {
    u32 i = 0, f = 0;
    if (depth >= e.render_fog_offset) {
        u64 z = u64((depth - e.render_fog_offset) >> 2) << (e.render_fog_shift & 15);
        if (z > 0x3FFFFF) {
            i = 32;
        } else {
            i = u32(z >> 17);
            f = u32(z & 0x1FFFF);
        }
    }
    u32 v = (0x20000 - f) * e.render_fog_density[i] + f * e.render_fog_density[i + 1];
    return v >= 0xFE0000 ? 128 : v >> 17; // density 127 counts as full fog
}

void SoftRender3dFinishLine(SoftRenderer3D& r, u32 y) {
    const GPU3D& e = r.Engine;
    const u32 disp = e.render_disp3dcnt;
    const u32 line = PlaneIndex(0, y);

    if (disp & (1u << 5)) {
        // Edge marking: an edge pixel in front of a pixel of another polygon ID.
        for (u32 x = 0; x < 256; x++) {
            u32 i = line + x;
            u32 a = r.AttrPlane[i];
            if (!(a & kAttrEdges)) continue;
            u32 d = r.DepthPlane[i];
            for (u32 n : {i - 1, i + 1, i - kPlaneStride, i + kPlaneStride}) {
                if (((r.AttrPlane[n] ^ a) & 0xFF000000) && r.DepthPlane[n] > d) {
                    r.ColourPlane[i] =
                        Colour15To3d(e.render_edge_table[(a >> 27) & 7]) | (r.ColourPlane[i] & kAlphaMask);
                    r.AttrPlane[i] = (a & ~0x1F00u) | (16u << 8);
                    break;
                }
            }
        }
    }

    if (disp & (1u << 7)) {
        const u32 fogColour = Colour15To3d(e.render_fog_colour);
        const u32 fogAlpha = (e.render_fog_colour >> 16) & 0x1F;
        const bool alphaOnly = disp & (1u << 6);
        for (u32 x = 0; x < 256; x++) {
            u32 i = line + x;
            u32 a = r.AttrPlane[i];
            if (a & kAttrFog) FogPixel(r, i, fogColour, fogAlpha, alphaOnly);
            if ((a & kAttrEdges) && (r.AttrPlane[i + kPlaneLayer] & kAttrFog))
                FogPixel(r, i + kPlaneLayer, fogColour, fogAlpha, alphaOnly);
        }
    }

    if (disp & (1u << 4)) {
        // Anti-aliasing: edge pixels mix with the pixel they covered by coverage.
        for (u32 x = 0; x < 256; x++) {
            u32 i = line + x;
            u32 a = r.AttrPlane[i];
            if (!(a & kAttrEdges)) continue;
            u32 k = (a >> 8) & 31;
            if (k == 31) continue;
            u32 under = r.ColourPlane[i + kPlaneLayer];
            if (k == 0) {
                r.ColourPlane[i] = under;
                continue;
            }
            u32 top = r.ColourPlane[i];
            u32 underAlpha = (under >> 24) & 31;
            u32 out = top & 0x3F3F3F;
            if (underAlpha != 0) {
                out = 0;
                for (u32 s = 0; s < 24; s += 8)
                    out |= ((((top >> s) & 0x3F) * (k + 1) + ((under >> s) & 0x3F) * (31 - k)) >> 5) << s;
            }
            u32 alpha = (((top >> 24) & 31) * (k + 1) + underAlpha * (31 - k)) >> 5;
            r.ColourPlane[i] = out | alpha << 24;
        }
    }
}

} // namespace Tessarin
