// A console whose 3D renderer is driven directly: polygons are built here the
// way the geometry engine hands them over (screen positions, depths, W values,
// final colours, extents) and rendered with the renderer's own frame pass.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "core/gpu/gpu.h"
#include "core/gpu/soft_renderer.h"
#include "core/gpu/soft_renderer_3d.h"
#include "core/gpu/soft_renderer_3d_shade.h"
#include "core/tests/console_fixture.h"

namespace Tessarin::testing {

struct Vtx {
    s32 x, y;
    s32 depth = 0x400000;
    s32 w = 0x8000; // equal W values with clear low bits keep interpolation linear
    u16 colour = 0x7FFF;
    s16 s = 0, t = 0;
};

constexpr u32 kOpaque = 31u << 16;
constexpr u32 Alpha(u32 a) { return a << 16; }
constexpr u32 PolygonId(u32 id) { return id << 24; }

class Render3dTest : public ::testing::Test {
protected:
    void SetUp() override {
        nds = MakeConsole();
        soft = static_cast<SoftRenderer*>(nds->gpu.renderer.get());
        r3d = &soft->Soft3d();
        GPU3D& e = engine();
        e.render_disp3dcnt = 0;
        e.render_clear_attr1 = 0x3F000000; // black, alpha 0, clear ID 63
        e.render_clear_attr2 = 0x7FFF;
        e.render_alpha_ref = 0;
        e.render_polygon_count = 0;
        e.widen_columns = 0;
    }

    // Starts an empty scene with the default rendering state.
    void Clear() {
        polygons.clear();
        vertices.clear();
        engine().render_polygon_count = 0;
        engine().render_disp3dcnt = 0;
    }

    GPU& gpu() { return nds->gpu; }
    GPU3D& engine() { return nds->gpu.gpu3d; }

    // Vertices in drawing order; a front-facing polygon walks its left edge
    // forwards from the top vertex.
    Gpu3dPolygon& Add(const std::vector<Vtx>& vs, u32 attr, bool frontFacing = true, u32 texParam = 0,
                      u32 palette = 0) {
        Gpu3dPolygon& p = polygons.emplace_back();
        p = Gpu3dPolygon{};
        p.vertex_count = u32(vs.size());
        p.y_top = 192;
        p.x_top = 256;
        u32 k = 0;
        for (const Vtx& v : vs) {
            Gpu3dVertex& gv = vertices.emplace_back();
            gv = Gpu3dVertex{};
            gv.screen_pos[0] = v.x;
            gv.screen_pos[1] = v.y;
            for (u32 c = 0; c < 3; c++) {
                u32 c5 = (v.colour >> (c * 5)) & 0x1F;
                gv.final_colour[c] = c5 ? s32(c5 * 16 + 15) : 0;
            }
            gv.tex_coord[0] = v.s;
            gv.tex_coord[1] = v.t;
            p.vertices[k] = &gv;
            p.vertex_depth[k] = v.depth;
            p.vertex_w[k] = v.w;
            if (v.y < p.y_top) {
                p.y_top = v.y;
                p.x_top = v.x;
                p.top_vertex = k;
            }
            if (v.y > p.y_bottom || (v.y == p.y_bottom && v.x > p.x_bottom)) {
                p.y_bottom = v.y;
                p.x_bottom = v.x;
                p.bottom_vertex = k;
            }
            k++;
        }
        p.attr = attr;
        p.tex_param = texParam;
        p.tex_palette = palette;
        p.front_facing = frontFacing;
        u32 mode = (attr >> 4) & 3, id = (attr >> 24) & 0x3F;
        p.shadow_mask = mode == 3 && id == 0;
        p.shadow = mode == 3 && id != 0;
        engine().render_polygons[engine().render_polygon_count++] = &p;
        return p;
    }

    // An axis-aligned rectangle covering x0..x1-1, y0..y1-1 (vertical edges
    // leave their right column to the neighbour).
    Gpu3dPolygon& Rect(s32 x0, s32 y0, s32 x1, s32 y1, u32 attr, u16 colour = 0x7FFF, s32 depth = 0x400000) {
        return Add({{x0, y0, depth, 0x8000, colour},
                    {x0, y1, depth, 0x8000, colour},
                    {x1, y1, depth, 0x8000, colour},
                    {x1, y0, depth, 0x8000, colour}},
                   attr);
    }

    void Render() {
        SoftRender3dClearPlanes(*r3d);
        SoftRender3dRenderAllLines(*r3d, false, engine().render_polygons, engine().render_polygon_count);
    }

    u32 Pixel(u32 x, u32 y, u32 layer = 0) const { return r3d->ColourPlane[PlaneIndex(x, y) + layer * kPlaneLayer]; }
    u32 Attr(u32 x, u32 y, u32 layer = 0) const { return r3d->AttrPlane[PlaneIndex(x, y) + layer * kPlaneLayer]; }
    u32 Depth(u32 x, u32 y, u32 layer = 0) const { return r3d->DepthPlane[PlaneIndex(x, y) + layer * kPlaneLayer]; }
    static u32 AlphaOf(u32 pixel) { return (pixel >> 24) & 0x1F; }

    std::unique_ptr<NDS> nds;
    SoftRenderer* soft = nullptr;
    SoftRenderer3D* r3d = nullptr;
    std::deque<Gpu3dVertex> vertices;
    std::deque<Gpu3dPolygon> polygons;
};

} // namespace Tessarin::testing
