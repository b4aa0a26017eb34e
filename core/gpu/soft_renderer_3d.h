// Tessarin::SoftRenderer3D: the 3D rasteriser. Turns the polygon list handed
// over at a frame swap into 192 lines of 3D pixels the way the console does:
// 18-bit fixed-point edge stepping with its fill rules, perspective-correct
// interpolation, a 24-bit Z or W depth buffer, shadow volumes through a
// per-line stencil, two pixel layers for anti-aliasing and a per-pixel
// attribute word for the final pass (edge marking, fog, anti-aliasing).
// Frames render on the console's thread, or on a render thread that releases
// finished lines one at a time.
//
// Files: soft_renderer_3d.cpp (frames, final pass, side strips, thread),
// soft_renderer_3d_raster.cpp (set-up, edges, spans, depth),
// soft_renderer_3d_shade.h/.cpp (pixel colour and textures).
#pragma once

#include <atomic>

#include "core/gpu/gpu3d_types.h"
#include "core/gpu/renderer.h"
#include "core/types.h"

namespace Tessarin {

class GPU;
class GPU3D;
class SoftRenderer;
struct PlatformThread;
struct PlatformSemaphore;

// Planes carry a one-pixel frame around the 256x192 screen; layer 1 (the pixel
// an anti-aliased edge covered) follows layer 0.
constexpr u32 kPlaneStride = 258;
constexpr u32 kPlaneRows = 194;
constexpr u32 kPlaneLayer = kPlaneStride * kPlaneRows;
constexpr u32 PlaneIndex(u32 x, u32 y) { return (y + 1) * kPlaneStride + x + 1; }

// Attribute word bits.
constexpr u32 kAttrEdgeLeft = 0x1, kAttrEdgeRight = 0x2, kAttrEdgeTop = 0x4, kAttrEdgeBottom = 0x8;
constexpr u32 kAttrEdges = 0xF;
constexpr u32 kAttrBackFacing = 0x10;
constexpr u32 kAttrFog = 0x8000;
constexpr u32 kAttrTranslucent = 0x400000;

// Interpolates a value along an edge (over lines, Shift 9) or a span (over
// pixels, Shift 8), perspective-correct unless both ends share a W.
struct PerspInterp {
    s32 X0 = 0, X1 = 0, XDiff = 0;
    s32 X = 0;
    u8 Shift = 9;
    bool Linear = true;
    bool WBuffer = false;
    s32 XRecip = 0;
    s32 W0n = 0, W0d = 0, W1d = 0;
    s32 YFactor = 0;

    // A 32-bit division when the product fits: the common case, and much cheaper.
    static s64 Divide(s64 num, s32 den) {
        if (den > 0 && u64(num) >> 32 == 0) return u32(num) / u32(den);
        return num / den;
    }
    void ComputeFactor() {
        s64 den = s64(W0d) * X + s64(W1d) * (XDiff - X);
        u64 num = u64((s64(W0n) * X) << Shift);
        if (den == 0) {
            YFactor = 0;
        } else if ((num | u64(den)) >> 32 == 0) {
            YFactor = s32(u32(num) / u32(den)); // the common case; a 32-bit divide is much cheaper
        } else {
            YFactor = s32(num / u64(den));
        }
    }
    s32 Value(s32 a, s32 b) const {
        if (a == b || XDiff == 0) return a;
        if (Linear) {
            if (a < b) return s32(a + Divide((s64(b) - a) * X, XDiff));
            return s32(b + Divide((s64(a) - b) * (XDiff - X), XDiff));
        }
        if (a < b) return s32(a + (((s64(b) - a) * YFactor) >> Shift));
        return s32(b + (((s64(a) - b) * ((1 << Shift) - YFactor)) >> Shift));
    }
};

struct EdgeStepper {
    s32 Increment = 0; // x per line, 18 fraction bits
    bool Negative = false;
    bool XMajor = false;
    PerspInterp Interp;
    s32 X0 = 0;
    s32 XMin = 0, XMax = 0;
    s32 XLen = 1;
    s32 YLen = 0;
    s32 Dx = 0;
    s32 Y = 0;
    s32 CoverageStep = 0;

    s32 CurrentX() const {
        s32 x = X0 + (Negative ? -(Dx >> 18) : (Dx >> 18));
        return x < XMin ? XMin : (x > XMax ? XMax : x);
    }
};

struct SpanPolygon {
    const Gpu3dPolygon* Polygon = nullptr;
    EdgeStepper Left, Right;
    s32 XL = 0, XR = 0;
    u32 CurVL = 0, CurVR = 0, NextVL = 0, NextVR = 0;
};

class SoftRenderer3D : public Renderer3D {
public:
    SoftRenderer3D(GPU3D& engine, SoftRenderer& front);
    ~SoftRenderer3D() override;

    bool Init() override { return true; }
    void Reset() override;
    void RenderFrame() override;
    void WaitFrameDone() override;
    void RestartFrame() override;
    const u32* GetLine(u32 line) override;

    void SetupRenderThread();
    void SetThreaded(bool on);
    void RenderThreadLoop();

    GPU& Gpu;
    GPU3D& Engine;
    SoftRenderer& Front;
    SpanPolygon SpanPolygons[kGpu3dPolygonRamSize];
    alignas(64) u32 ColourPlane[2 * kPlaneLayer];
    alignas(64) u32 DepthPlane[2 * kPlaneLayer];
    alignas(64) u32 AttrPlane[2 * kPlaneLayer];
    u8 ShadowStencil[2][256] = {};
    bool PrevWasShadowMask = false;
    bool FrameUnchanged = false;
    u32 ScrolledLine[256] = {};
    s32 ScreenXOffset = 0;
    u32 SideStrips[2][192][64] = {};
    bool Threaded = false;
    PlatformThread* RenderThread = nullptr;
    std::atomic<bool> ThreadRunning{false};
    std::atomic<bool> ThreadRendering{false};
    PlatformSemaphore* StartSignal = nullptr;
    PlatformSemaphore* DoneSignal = nullptr;
    PlatformSemaphore* LineSignal = nullptr;
    // y_top and y_bottom of each prepared polygon, packed so the per-line scan
    // over up to 2,048 polygons stays in the first-level cache.
    struct LineExtent {
        s32 top, bottom;
    };
    LineExtent SpanExtents[kGpu3dPolygonRamSize];
};

inline const u32* SoftRender3dGetLine(Renderer3D& r, u32 line) { return r.GetLine(line); }
void SoftRender3dKickThread(SoftRenderer3D& r);
void SoftRender3dStopThread(SoftRenderer3D& r);

// Frames and the final pass.
void SoftRender3dClearPlanes(SoftRenderer3D& r);
void SoftRender3dRenderAllLines(SoftRenderer3D& r, bool threaded, Gpu3dPolygon* const* polygons, u32 count);
void SoftRender3dFinishLine(SoftRenderer3D& r, u32 y);
u32 SoftRender3dFogDensity(const GPU3D& engine, u32 depth);

// Set-up, edges and spans.
void SoftRender3dPreparePolygon(SoftRenderer3D& r, SpanPolygon& span, const Gpu3dPolygon& polygon);
s32 SoftRender3dSlopeSetup(EdgeStepper& e, s32 x0, s32 x1, s32 y0, s32 y1, s32 w0, s32 w1, s32 y, bool wbuffer);
s32 SoftRender3dSlopeSetupRight(EdgeStepper& e, s32 x0, s32 x1, s32 y0, s32 y1, s32 w0, s32 w1, s32 y, bool wbuffer);
void SoftRender3dDrawPolygonsOnLine(SoftRenderer3D& r, s32 line, u32 count);
void SoftRender3dRenderPolygonLine(SoftRenderer3D& r, SpanPolygon& span, s32 line);
void SoftRender3dMarkShadowLine(SoftRenderer3D& r, SpanPolygon& span, s32 line);
void SoftRender3dBlendTranslucent(SoftRenderer3D& r, u32 index, u32 colour, s32 depth, u32 polyAttr, bool shadow);

inline bool SoftRender3dDepthEqualZ(u32 d, u32 z, u32) { return u32(d - z + 0x200) < 0x401; }
inline bool SoftRender3dDepthEqualW(u32 d, u32 z, u32) { return u32(d - z + 0xFF) < 0x1FF; }
// An opaque back-facing pixel lets a front-facing one through at equal depth.
inline bool SoftRender3dDepthLessFront(u32 d, u32 z, u32 attr) { return (attr & 0x400010) == 0x10 ? z <= d : z < d; }
inline bool SoftRender3dDepthLess(u32 d, u32 z, u32) { return z < d; }

// Pixel colour; SoftRender3dShadePixel and SoftRender3dFetchTexel are in
// soft_renderer_3d_shade.h.
struct Texel {
    u16 colour;
    u8 alpha;
};
u32 SoftRender3dBlendOver(u32 disp3dcnt, u32 colour, u32 plane, u32 alpha);

// The 3D engine's 5-to-6-bit channel widening: 0 stays 0, else 2c + 1.
constexpr u32 Widen3d(u32 c5) { return c5 ? c5 * 2 + 1 : 0; }
constexpr u32 Colour15To3d(u32 c) {
    return Widen3d(c & 0x1F) | (Widen3d((c >> 5) & 0x1F) << 8) | (Widen3d((c >> 10) & 0x1F) << 16);
}

} // namespace Tessarin
