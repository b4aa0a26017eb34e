// Polygon set-up, edge stepping, span filling, interpolation and depth: the
// console's rasteriser rules, one polygon line at a time.
#include <algorithm>

#include "core/gpu/gpu.h"
#include "core/gpu/gpu3d.h"
#include "core/gpu/soft_renderer_3d.h"
#include "core/gpu/soft_renderer_3d_shade.h"

namespace Tessarin {

namespace {

inline s32 VertexX(const Gpu3dPolygon& p, u32 v) { return p.vertices[v]->screen_pos[0]; }
inline s32 VertexY(const Gpu3dPolygon& p, u32 v) { return p.vertices[v]->screen_pos[1]; }

// Vertices are walked forwards along one edge and backwards along the other;
// which is which follows the polygon's facing.
inline u32 NextLeft(const Gpu3dPolygon& p, u32 v) {
    if (p.front_facing) return v + 1 == p.vertex_count ? 0 : v + 1;
    return v == 0 ? p.vertex_count - 1 : v - 1;
}
inline u32 NextRight(const Gpu3dPolygon& p, u32 v) {
    if (p.front_facing) return v == 0 ? p.vertex_count - 1 : v - 1;
    return v + 1 == p.vertex_count ? 0 : v + 1;
}

s32 SlopeSetup(EdgeStepper& e, s32 x0, s32 x1, s32 y0, s32 y1, s32 w0, s32 w1, s32 y, bool wbuffer, bool right) {
    e.X0 = x0;
    e.Y = y;
    s32 dx = x1 - x0;
    if (dx > 0) {
        e.XMin = x0;
        e.XMax = x1 - 1;
        e.Negative = false;
    } else if (dx < 0) {
        e.XMin = x1;
        e.XMax = x0 - 1;
        e.Negative = true;
    } else {
        e.XMin = e.XMax = x0;
        e.Negative = false;
    }
    e.XLen = e.XMax - e.XMin + 1;
    e.YLen = y1 - y0;
    if (e.YLen == 0) {
        e.Increment = 0;
    } else if (e.YLen == e.XLen && e.XLen != 1) {
        e.Increment = 0x40000; // an exact diagonal steps one whole pixel per line
    } else {
        s64 inc = s64(0x40000 / e.YLen) * dx;
        e.Increment = s32(inc < 0 ? -inc : inc);
    }
    e.XMajor = e.Increment > 0x40000;

    s32 lines = y - y0;
    if (e.XMajor) {
        if (right)
            e.Dx = lines * e.Increment + (e.Negative ? 0x60000 : e.Increment - 0x20000);
        else
            e.Dx = lines * e.Increment + 0x20000 + (e.Negative ? e.Increment : 0);
    } else if (e.Increment == 0) {
        e.Dx = 0;
    } else {
        e.Dx = lines * e.Increment + (e.Negative ? 0x40000 : 0);
    }

    s32 adjust = ((right ? !e.Negative : e.Negative) && e.Increment >= 0x40000) ? 1 : 0;
    PerspInterp& in = e.Interp;
    in.X0 = y0 - adjust;
    in.X1 = y1 - adjust;
    in.XDiff = in.X1 - in.X0;
    in.X = y - in.X0;
    in.Shift = 9;
    in.WBuffer = wbuffer;
    in.XRecip = in.XDiff ? 0x400000 / in.XDiff : 0;
    in.Linear = w0 == w1 && ((w0 | w1) & 0x7E) == 0;
    in.W0n = w0 >> 1;
    in.W0d = (w0 + (w0 & ~w1 & 1)) >> 1;
    in.W1d = w1 >> 1;
    in.YFactor = 0;
    if (y0 != y1 && (wbuffer || !in.Linear)) in.ComputeFactor();
    e.CoverageStep = e.XMajor ? (e.YLen << 10) / e.XLen : 0;
    return e.CurrentX();
}

void ZeroLengthEdge(EdgeStepper& e, s32 x, s32 y, bool wbuffer) {
    e = EdgeStepper{};
    e.X0 = e.XMin = e.XMax = x;
    e.Y = y;
    e.Interp.WBuffer = wbuffer;
}

void StepEdge(EdgeStepper& e) {
    e.Dx += e.Increment;
    e.Y++;
    PerspInterp& in = e.Interp;
    in.X = e.Y - in.X0;
    if (in.XDiff != 0 && (!in.Linear || in.WBuffer)) in.ComputeFactor();
}

// The perspective formula whatever the Linear flag says (W-buffered depth).
inline s32 Perspective(const PerspInterp& in, s32 a, s32 b) {
    if (a == b || in.XDiff == 0) return a;
    if (a < b) return s32(a + (((s64(b) - a) * in.YFactor) >> in.Shift));
    return s32(b + (((s64(a) - b) * ((1 << in.Shift) - in.YFactor)) >> in.Shift));
}

// Z along an edge: the difference is cut to 10 bits first so the product with
// the reciprocal stays in range, then scaled back up.
s32 EdgeDepth(const PerspInterp& in, s32 a, s32 b) {
    if (in.WBuffer) return Perspective(in, a, b);
    s64 t = a < b ? s64(b) - a : s64(a) - b;
    u32 n = 0;
    while (t > 1023) {
        t >>= 1;
        n++;
    }
    s64 pos = a < b ? in.X : in.XDiff - in.X;
    return s32(std::min(a, b) + ((t * pos * in.XRecip / 0x400000) << n));
}

enum class DepthTest { EqualZ, EqualW, LessFront, Less };

inline bool RunDepthTest(DepthTest test, u32 d, u32 z, u32 attr) {
    switch (test) {
    case DepthTest::EqualZ: return SoftRender3dDepthEqualZ(d, z, attr);
    case DepthTest::EqualW: return SoftRender3dDepthEqualW(d, z, attr);
    case DepthTest::LessFront: return SoftRender3dDepthLessFront(d, z, attr);
    default: return SoftRender3dDepthLess(d, z, attr);
    }
}

// Coverage of one edge run: a fixed value, or for x-major edges an
// accumulator that grows by the edge's slope with every pixel.
struct RunCoverage {
    bool accumulate = false;
    bool leftRun = true;
    s32 value = 31;
    s32 acc = 0;
    s32 step = 0;

    void StartAccumulator(s64 start, s32 coverageStep) {
        accumulate = true;
        acc = s32(start & 0x3FF);
        if (acc == 0x3FF) acc = 0;
        step = coverageStep & 0x3FF;
    }
    s32 Next() {
        if (!accumulate) return value;
        s32 c = leftRun ? std::min(31, acc >> 5) : std::max(0, 31 - (acc >> 5));
        acc += step;
        return c;
    }
};

// Coverage of a y-major edge from the fraction of its x position.
s32 SlopeFraction(const EdgeStepper& e) {
    s32 m = (e.Dx >> 9) + (e.Increment >> 10);
    return (m >> 9) == (e.Dx >> 18) ? (m >> 4) & 31 : 31;
}

s32 EdgePosition(const EdgeStepper& e) { return e.Negative ? e.XLen - (e.Dx >> 18) : e.Dx >> 18; }

s64 XMajorStartLow(const EdgeStepper& e, s32 p) { return ((s64(p) << 10) | 0x1FF) * e.YLen / e.XLen; }
s64 XMajorStartHigh(const EdgeStepper& e, s32 p) { return ((s64(p) << 10) + 0x5FF) * e.YLen / e.XLen; }

template <bool Mask>
void RasterisePolygonLine(SoftRenderer3D& r, SpanPolygon& sp, s32 y) {
    const Gpu3dPolygon& p = *sp.Polygon;
    const GPU3D& engine = r.Engine;
    const u32 attr = p.attr;
    const bool wbuffer = p.w_buffered;
    const s32 xoff = r.ScreenXOffset;

    if constexpr (Mask) {
        if (!r.PrevWasShadowMask) std::fill_n(r.ShadowStencil[y & 1], 256, u8(0));
        r.PrevWasShadowMask = true;
        u32 alpha = (attr >> 16) & 31;
        // A mask that the alpha test would drop marks nothing at all.
        if (engine.render_alpha_ref >= (alpha ? alpha : 31)) return;
    } else {
        r.PrevWasShadowMask = false;
    }

    DepthTest test = (attr & (1u << 14)) ? (wbuffer ? DepthTest::EqualW : DepthTest::EqualZ)
                                         : (p.front_facing ? DepthTest::LessFront : DepthTest::Less);

    if (p.y_top != p.y_bottom) {
        if (y >= VertexY(p, sp.NextVL) && sp.CurVL != p.bottom_vertex) {
            while (y >= VertexY(p, sp.NextVL) && sp.CurVL != p.bottom_vertex) {
                sp.CurVL = sp.NextVL;
                sp.NextVL = NextLeft(p, sp.NextVL);
            }
            sp.XL = SoftRender3dSlopeSetup(sp.Left, VertexX(p, sp.CurVL) + xoff, VertexX(p, sp.NextVL) + xoff,
                                           VertexY(p, sp.CurVL), VertexY(p, sp.NextVL), p.vertex_w[sp.CurVL],
                                           p.vertex_w[sp.NextVL], y, wbuffer);
        }
        if (y >= VertexY(p, sp.NextVR) && sp.CurVR != p.bottom_vertex) {
            while (y >= VertexY(p, sp.NextVR) && sp.CurVR != p.bottom_vertex) {
                sp.CurVR = sp.NextVR;
                sp.NextVR = NextRight(p, sp.NextVR);
            }
            sp.XR = SoftRender3dSlopeSetupRight(sp.Right, VertexX(p, sp.CurVR) + xoff, VertexX(p, sp.NextVR) + xoff,
                                                VertexY(p, sp.CurVR), VertexY(p, sp.NextVR), p.vertex_w[sp.CurVR],
                                                p.vertex_w[sp.NextVR], y, wbuffer);
        }
    }

    const EdgeStepper& L = sp.Left;
    const EdgeStepper& R = sp.Right;
    const Gpu3dVertex& vl0 = *p.vertices[sp.CurVL];
    const Gpu3dVertex& vl1 = *p.vertices[sp.NextVL];
    const Gpu3dVertex& vr0 = *p.vertices[sp.CurVR];
    const Gpu3dVertex& vr1 = *p.vertices[sp.NextVR];

    s32 wl = L.Interp.Value(p.vertex_w[sp.CurVL], p.vertex_w[sp.NextVL]);
    s32 wr = R.Interp.Value(p.vertex_w[sp.CurVR], p.vertex_w[sp.NextVR]);
    s32 zl = EdgeDepth(L.Interp, p.vertex_depth[sp.CurVL], p.vertex_depth[sp.NextVL]);
    s32 zr = EdgeDepth(R.Interp, p.vertex_depth[sp.CurVR], p.vertex_depth[sp.NextVR]);
    s32 cl[3], cr[3], tl[2], tr[2];
    if constexpr (!Mask) {
        for (u32 c = 0; c < 3; c++) {
            cl[c] = L.Interp.Value(vl0.final_colour[c], vl1.final_colour[c]);
            cr[c] = R.Interp.Value(vr0.final_colour[c], vr1.final_colour[c]);
        }
        for (u32 c = 0; c < 2; c++) {
            tl[c] = L.Interp.Value(vl0.tex_coord[c], vl1.tex_coord[c]);
            tr[c] = R.Interp.Value(vr0.tex_coord[c], vr1.tex_coord[c]);
        }
    }

    s32 xend = sp.XR;
    if (R.Increment == 0 && sp.XR != 0 && !(L.Increment == 0 && sp.XL == sp.XR)) xend = sp.XR - 1;
    s32 xstart = sp.XL;
    bool swapped = sp.XL > xend;
    if (swapped) {
        xstart = xend;
        xend = sp.XL;
        std::swap(wl, wr);
        std::swap(zl, zr);
        if constexpr (!Mask) {
            for (u32 c = 0; c < 3; c++) std::swap(cl[c], cr[c]);
            for (u32 c = 0; c < 2; c++) std::swap(tl[c], tr[c]);
        }
    }

    s32 lrun = 1, rrun = 1;
    if (!swapped) {
        if (L.XMajor)
            lrun = L.Negative ? (L.Dx >> 18) - ((L.Dx - L.Increment) >> 18)
                              : ((L.Dx + L.Increment) >> 18) - (L.Dx >> 18);
        if (R.XMajor)
            rrun = R.Negative ? ((R.Dx + R.Increment) >> 18) - (R.Dx >> 18)
                              : (R.Dx >> 18) - ((R.Dx - R.Increment) >> 18);
    }

    u32 yedge = 0;
    if (y == p.y_top)
        yedge = kAttrEdgeTop;
    else if (y + 1 == p.y_bottom)
        yedge = kAttrEdgeBottom;
    const bool topOrBottom = yedge != 0;
    const u32 polyBits = (attr & 0x3F008000) + (p.front_facing ? 0 : kAttrBackFacing);
    const u32 baseAttr = polyBits + yedge;

    const u32 disp = engine.render_disp3dcnt;
    const u32 alpha = (attr >> 16) & 31;
    const bool wireframe = alpha == 0;
    const bool antialias = disp & (1u << 4);
    bool fillMiddle = !(wireframe && !topOrBottom);
    bool fillLeft, fillRight;
    if ((disp & 0x30) || wireframe || (alpha < 31 && (disp & (1u << 3)))) {
        fillLeft = fillRight = true;
    } else {
        // Opaque polygons own only the edge pixels the hardware's fill rule gives
        // them, so neighbouring polygons do not draw a shared edge twice.
        bool last = y + 1 == p.y_bottom;
        bool nextXDiffer = VertexX(p, sp.NextVL) != VertexX(p, sp.NextVR);
        if (!swapped) {
            fillLeft = !L.XMajor || L.Negative || (last && nextXDiffer) ||
                       (L.Increment == R.Increment && xstart + lrun == xend + 1);
            fillRight = (R.XMajor && !R.Negative) || R.Increment == 0 || (last && R.XMajor && nextXDiffer);
        } else {
            fillLeft = !R.XMajor || R.Negative || (last && nextXDiffer);
            fillRight = !L.Negative ? (L.XMajor || R.Increment == 0)
                                    : ((!L.XMajor && R.Increment == 0) || (last && L.XMajor && nextXDiffer));
        }
    }

    RunCoverage lcov, rcov;
    lcov.leftRun = true;
    rcov.leftRun = false;
    if (antialias) {
        const EdgeStepper& le = swapped ? R : L; // edge drawing the left run
        const EdgeStepper& re = swapped ? L : R;
        if (le.Increment == 0) {
            lcov.value = swapped ? 0 : 31;
        } else if (!le.XMajor) {
            s32 f = SlopeFraction(le);
            lcov.value = le.Negative ? f : 31 - f;
        } else if (!swapped) {
            lcov.StartAccumulator(XMajorStartLow(le, EdgePosition(le)), le.CoverageStep);
        } else {
            s32 q = le.Negative ? le.XLen - ((le.Dx + le.Increment) >> 18) : (le.Dx - le.Increment) >> 18;
            lcov.StartAccumulator(XMajorStartHigh(le, q), le.CoverageStep);
        }
        if (re.Increment == 0) {
            rcov.value = swapped ? 0 : 31;
        } else if (!re.XMajor) {
            s32 f = SlopeFraction(re);
            rcov.value = re.Negative ? 31 - f : f;
        } else if (!swapped) {
            rcov.StartAccumulator(XMajorStartHigh(re, EdgePosition(re) - rrun), re.CoverageStep);
        } else {
            rcov.StartAccumulator(XMajorStartLow(re, EdgePosition(re)), re.CoverageStep);
        }
    }

    // Span interpolation over the pixels of the line.
    const s32 len = xend + 1 - xstart;
    PerspInterp span;
    span.X0 = xstart;
    span.X1 = xend + 1;
    span.XDiff = len;
    span.Shift = 8;
    span.WBuffer = wbuffer;
    span.Linear = wl == wr && ((wl | wr) & 0x7F) == 0;
    span.W0n = span.W0d = wl;
    span.W1d = wr;
    const bool needFactor = wbuffer || !span.Linear;
    const s64 zRecip = len > 0 ? 0x400000 / len : 0;
    const s64 zDiff = (zl < zr ? s64(zr) - zl : s64(zl) - zr) >> 9;
    const s32 zMin = std::min(zl, zr);

    const u32 line = PlaneIndex(0, y);
    u8* stencil = r.ShadowStencil[y & 1];
    const bool depthUpdate = attr & (1u << 11);

    auto plot = [&](s32 x, u32 runFlag, bool hasCoverage, s32 coverage, bool pushDown)
        __attribute__((always_inline)) {
        span.X = x - xstart;
        if (needFactor) span.ComputeFactor();
        u32 z;
        if (zl == zr || len <= 0)
            z = u32(zl);
        else if (wbuffer)
            z = u32(Perspective(span, zl, zr));
        else
            z = u32(zMin + ((zRecip * zDiff * (zl < zr ? span.X : len - span.X)) >> 13));

        u32 i = line + u32(x);
        u32 dstAttr = r.AttrPlane[i];
        if constexpr (Mask) {
            if (!RunDepthTest(test, r.DepthPlane[i], z, dstAttr)) stencil[x] = 1;
            if ((dstAttr & kAttrEdges) &&
                !RunDepthTest(test, r.DepthPlane[i + kPlaneLayer], z, r.AttrPlane[i + kPlaneLayer]))
                stencil[x] |= 2;
            return;
        } else {
            if (p.shadow) {
                u8 s = stencil[x];
                if (s == 0) return;
                if (!(s & 1)) {
                    i += kPlaneLayer;
                    dstAttr = r.AttrPlane[i];
                }
                if (!(s & 2)) dstAttr &= ~kAttrEdges;
            }
            if (!RunDepthTest(test, r.DepthPlane[i], z, dstAttr)) {
                if (i >= kPlaneLayer || !(dstAttr & kAttrEdges)) return;
                i += kPlaneLayer;
                if (!RunDepthTest(test, r.DepthPlane[i], z, r.AttrPlane[i])) return;
            }
            u32 colour = SoftRender3dShadePixel(
                engine, r.Gpu, p, u32(span.Value(cl[0], cr[0])) >> 3, u32(span.Value(cl[1], cr[1])) >> 3,
                u32(span.Value(cl[2], cr[2])) >> 3, span.Value(tl[0], tr[0]), span.Value(tl[1], tr[1]));
            u32 a = (colour >> 24) & 31;
            if (a <= engine.render_alpha_ref) return;
            if (a == 31) {
                u32 newAttr = baseAttr + runFlag;
                if (antialias && hasCoverage) newAttr |= u32(coverage) << 8;
                if (antialias && pushDown && i < kPlaneLayer) {
                    r.ColourPlane[i + kPlaneLayer] = r.ColourPlane[i];
                    r.DepthPlane[i + kPlaneLayer] = r.DepthPlane[i];
                    r.AttrPlane[i + kPlaneLayer] = r.AttrPlane[i];
                }
                r.DepthPlane[i] = z;
                r.ColourPlane[i] = colour;
                r.AttrPlane[i] = newAttr;
            } else {
                s32 depth = depthUpdate ? s32(z) : -1;
                SoftRender3dBlendTranslucent(r, i, colour, depth, polyBits, p.shadow);
                if (i < kPlaneLayer && (dstAttr & kAttrEdges))
                    SoftRender3dBlendTranslucent(r, i + kPlaneLayer, colour, depth, polyBits, p.shadow);
            }
        }
    };

    // Left run, middle, right run; each part starts where the previous ended
    // and only columns 0-255 are touched.
    s32 x = xstart;
    s32 limit = std::min({xstart + lrun, xend + 1, s32(256)});
    if (fillLeft) {
        for (s32 px = std::max(x, 0); px < limit; px++) plot(px, kAttrEdgeLeft, true, lcov.Next(), true);
    }
    x = std::max(x, limit);
    limit = std::min({xend - rrun + 1, xend + 1, s32(256)});
    if (fillMiddle) {
        for (s32 px = std::max(x, 0); px < limit; px++) plot(px, 0, topOrBottom, 31, topOrBottom);
    }
    x = std::max(x, limit);
    limit = std::min(xend + 1, s32(256));
    if (fillRight) {
        for (s32 px = std::max(x, 0); px < limit; px++) plot(px, kAttrEdgeRight, true, rcov.Next(), true);
    }

    StepEdge(sp.Left);
    StepEdge(sp.Right);
    sp.XL = sp.Left.CurrentX();
    sp.XR = sp.Right.CurrentX();
}

} // namespace

s32 SoftRender3dSlopeSetup(EdgeStepper& e, s32 x0, s32 x1, s32 y0, s32 y1, s32 w0, s32 w1, s32 y, bool wbuffer) {
    return SlopeSetup(e, x0, x1, y0, y1, w0, w1, y, wbuffer, false);
}

s32 SoftRender3dSlopeSetupRight(EdgeStepper& e, s32 x0, s32 x1, s32 y0, s32 y1, s32 w0, s32 w1, s32 y, bool wbuffer) {
    return SlopeSetup(e, x0, x1, y0, y1, w0, w1, y, wbuffer, true);
}

void SoftRender3dPreparePolygon(SoftRenderer3D& r, SpanPolygon& sp, const Gpu3dPolygon& p) {
    sp.Polygon = &p;
    const s32 xoff = r.ScreenXOffset;
    sp.CurVL = sp.CurVR = p.top_vertex;
    sp.NextVL = NextLeft(p, p.top_vertex);
    sp.NextVR = NextRight(p, p.top_vertex);

    if (p.y_top == p.y_bottom) {
        // A one-line polygon spans from the leftmost to the rightmost of its
        // first two and last vertices.
        u32 last = p.vertex_count - 1;
        s32 x0 = VertexX(p, 0), x1 = VertexX(p, 1), xl = VertexX(p, last);
        u32 left = x1 < x0 ? 1 : 0;
        if (xl < x0 && xl < x1) left = last;
        u32 right = x1 > x0 ? 1 : 0;
        if (xl > x0 && xl > x1) right = last;
        sp.CurVL = sp.NextVL = left;
        sp.CurVR = sp.NextVR = right;
        sp.XL = VertexX(p, left) + xoff;
        sp.XR = VertexX(p, right) + xoff;
        ZeroLengthEdge(sp.Left, sp.XL, p.y_top, p.w_buffered);
        ZeroLengthEdge(sp.Right, sp.XR, p.y_top, p.w_buffered);
        return;
    }

    while (VertexY(p, sp.NextVL) <= p.y_top && sp.CurVL != p.bottom_vertex) {
        sp.CurVL = sp.NextVL;
        sp.NextVL = NextLeft(p, sp.NextVL);
    }
    sp.XL = SoftRender3dSlopeSetup(sp.Left, VertexX(p, sp.CurVL) + xoff, VertexX(p, sp.NextVL) + xoff,
                                   VertexY(p, sp.CurVL), VertexY(p, sp.NextVL), p.vertex_w[sp.CurVL],
                                   p.vertex_w[sp.NextVL], p.y_top, p.w_buffered);
    while (VertexY(p, sp.NextVR) <= p.y_top && sp.CurVR != p.bottom_vertex) {
        sp.CurVR = sp.NextVR;
        sp.NextVR = NextRight(p, sp.NextVR);
    }
    sp.XR = SoftRender3dSlopeSetupRight(sp.Right, VertexX(p, sp.CurVR) + xoff, VertexX(p, sp.NextVR) + xoff,
                                        VertexY(p, sp.CurVR), VertexY(p, sp.NextVR), p.vertex_w[sp.CurVR],
                                        p.vertex_w[sp.NextVR], p.y_top, p.w_buffered);
}

void SoftRender3dDrawPolygonsOnLine(SoftRenderer3D& r, s32 line, u32 count) {
    for (u32 k = 0; k < count; k++) {
        // Lines top to bottom - 1, or the single line of a flat polygon.
        const SoftRenderer3D::LineExtent ext = r.SpanExtents[k];
        u32 offset = u32(line - ext.top), height = u32(ext.bottom - ext.top);
        if (offset > height || (offset == height && height != 0)) continue;
        SpanPolygon& sp = r.SpanPolygons[k];
        if (sp.Polygon->shadow_mask)
            SoftRender3dMarkShadowLine(r, sp, line);
        else
            SoftRender3dRenderPolygonLine(r, sp, line);
    }
}

void SoftRender3dRenderPolygonLine(SoftRenderer3D& r, SpanPolygon& sp, s32 line) {
    RasterisePolygonLine<false>(r, sp, line);
}

void SoftRender3dMarkShadowLine(SoftRenderer3D& r, SpanPolygon& sp, s32 line) {
    RasterisePolygonLine<true>(r, sp, line);
}

void SoftRender3dBlendTranslucent(SoftRenderer3D& r, u32 i, u32 colour, s32 depth, u32 polyAttr, bool shadow) {
    u32 dst = r.AttrPlane[i];
    u32 attr = (dst & 0xFF001F0F) + ((polyAttr >> 8) & 0xBF0000) + (polyAttr & 0xE0F0) + kAttrTranslucent;
    u32 id = (polyAttr >> 24) & 0x3F;
    if (shadow) {
        // A shadow falls only on pixels of another polygon ID.
        if (dst & kAttrTranslucent) {
            if (((dst >> 16) & 0x3F) == id) return;
        } else if (((dst >> 24) & 0x3F) == id) {
            return;
        }
    } else if (((attr ^ dst) & 0x7F0000) == 0) {
        // A translucent polygon ID blends over a pixel only once per frame.
        return;
    }
    if (!(dst & kAttrFog)) attr &= ~kAttrFog;
    r.ColourPlane[i] =
        SoftRender3dBlendOver(r.Engine.render_disp3dcnt, colour, r.ColourPlane[i], (colour >> 24) & 31);
    if (depth != -1) r.DepthPlane[i] = u32(depth);
    r.AttrPlane[i] = attr;
}

} // namespace Tessarin
