// The 3D renderer over a whole frame: 2,048 textured, lit, perspective
// triangles tiling the 256x192 screen (the goal is under 4 ms per frame).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/gpu/gpu.h"
#include "core/gpu/soft_renderer.h"
#include "core/gpu/soft_renderer_3d.h"
#include "core/nds.h"

namespace Tessarin {
namespace {

struct Scene {
    std::vector<Gpu3dVertex> vertices;
    std::vector<Gpu3dPolygon> polygons;
};

// A 32x32 grid of quads, each split into two triangles; every vertex has its
// own lit colour, W and texture coordinates.
void BuildScene(Scene& scene, GPU3D& engine, u32 extraDisp, bool flatW) {
    constexpr u32 kCols = 32, kRows = 32;
    scene.vertices.resize((kCols + 1) * (kRows + 1));
    auto at = [&](u32 c, u32 r) -> Gpu3dVertex& { return scene.vertices[r * (kCols + 1) + c]; };
    auto w = [&](u32 c, u32 r) { return flatW ? 0x8000 : s32(0x4000 + c * 0x1A0 + r * 0x90); };
    for (u32 r = 0; r <= kRows; r++) {
        for (u32 c = 0; c <= kCols; c++) {
            Gpu3dVertex& v = at(c, r);
            v = Gpu3dVertex{};
            v.screen_pos[0] = s32(c * 8);
            v.screen_pos[1] = s32(r * 6);
            for (u32 k = 0; k < 3; k++) v.final_colour[k] = s32(((c * 7 + r * 3 + k * 11) % 32) * 16 + 15);
            v.tex_coord[0] = s16(c * 64);
            v.tex_coord[1] = s16(r * 64);
        }
    }
    scene.polygons.resize(kCols * kRows * 2);
    u32 n = 0;
    for (u32 r = 0; r < kRows; r++) {
        for (u32 c = 0; c < kCols; c++) {
            const u32 corners[2][3][2] = {{{c, r}, {c, r + 1}, {c + 1, r}}, {{c + 1, r}, {c, r + 1}, {c + 1, r + 1}}};
            for (const auto& tri : corners) {
                Gpu3dPolygon& p = scene.polygons[n];
                p = Gpu3dPolygon{};
                p.vertex_count = 3;
                p.y_top = 192;
                for (u32 k = 0; k < 3; k++) {
                    Gpu3dVertex& v = at(tri[k][0], tri[k][1]);
                    p.vertices[k] = &v;
                    p.vertex_w[k] = w(tri[k][0], tri[k][1]);
                    p.vertex_depth[k] = 0x300000 + p.vertex_w[k] * 16;
                    if (v.screen_pos[1] < p.y_top) {
                        p.y_top = v.screen_pos[1];
                        p.top_vertex = k;
                    }
                    if (v.screen_pos[1] > p.y_bottom ||
                        (v.screen_pos[1] == p.y_bottom &&
                         v.screen_pos[0] > p.vertices[p.bottom_vertex]->screen_pos[0])) {
                        p.y_bottom = v.screen_pos[1];
                        p.bottom_vertex = k;
                    }
                }
                p.attr = (31u << 16) | (1u << 24) | 0xC0;
                p.tex_param = 0x100 | 3u << 26 | 3u << 16 | 1u << 20 | 1u << 23; // 16 colours, 16x16, repeat
                p.tex_palette = 2;
                p.front_facing = true;
                engine.render_polygons[n] = &p;
                n++;
            }
        }
    }
    engine.render_polygon_count = n;
    engine.render_disp3dcnt = 1 | extraDisp;
    engine.render_clear_attr1 = 0x3F000000;
    engine.render_clear_attr2 = 0x7FFF;
    engine.render_unchanged = false;
    engine.widen_columns = 0;
}

void RenderScene(benchmark::State& state, u32 extraDisp, bool flatW = false) {
    NdsArgs args;
    auto nds = MakeDefaultNdsArgs(&args);
    nds->Reset();
    auto& soft = static_cast<SoftRenderer&>(*nds->gpu.renderer);
    SoftRenderer3D& r3d = soft.Soft3d();
    r3d.RenderFrame(); // settle the flat texture copies
    for (u32 i = 0; i < 16 * 16 / 2; i++) nds->gpu.flatTexture[0x800 + i] = u8(i * 37);
    for (u32 i = 0; i < 16; i++) {
        u16 c = u16(i * 0x0842 + 0x0421);
        std::memcpy(nds->gpu.flatTexPal + 32 + i * 2, &c, 2);
    }
    Scene scene;
    BuildScene(scene, nds->gpu.gpu3d, extraDisp, flatW);
    for (auto _ : state) {
        r3d.RenderFrame();
        benchmark::DoNotOptimize(r3d.ColourPlane[PlaneIndex(100, 100)]);
    }
    state.counters["triangles"] = double(nds->gpu.gpu3d.render_polygon_count);
}

void BM_Render3dTexturedFrame(benchmark::State& state) { RenderScene(state, 0); }
BENCHMARK(BM_Render3dTexturedFrame)->Unit(benchmark::kMillisecond);

// The same frame with anti-aliasing, edge marking and fog in the final pass.
void BM_Render3dTexturedFrameFinalPass(benchmark::State& state) {
    RenderScene(state, (1u << 4) | (1u << 5) | (1u << 7));
}
BENCHMARK(BM_Render3dTexturedFrameFinalPass)->Unit(benchmark::kMillisecond);

// Every vertex at one W: spans and edges interpolate linearly.
void BM_Render3dTexturedFrameFlatW(benchmark::State& state) { RenderScene(state, 0, true); }
BENCHMARK(BM_Render3dTexturedFrameFlatW)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Tessarin
