// The 2D scanline renderer over a whole frame: both engines with four
// scrolled text BGs and 128 sprites each, drawn through the renderer front
// (sprite pass, line, composition and output conversion) for all 192 lines.
// The BG tiles are nearly all opaque, so every layer draws every pixel. In
// modes 2 and 5, BG2 and BG3 are rotated and scaled (affine, then extended
// and bitmap layers).
#include <benchmark/benchmark.h>

#include "core/gpu/soft_renderer.h"
#include "core/nds.h"

namespace Tessarin {
namespace {

struct Scene {
    std::unique_ptr<NDS> nds;
    SoftRenderer* soft;
};

Scene MakeScene(u32 sprites, u32 spriteSize, bool effects, u32 mode) {
    NdsArgs args;
    auto nds = MakeDefaultNdsArgs(&args);
    nds->Reset();
    NDS& n = *nds;
    n.ARM9Write16(0x04000304, 0x820F);
    n.ARM9Write8(0x04000240, 0x81); // A: engine A BG
    n.ARM9Write8(0x04000241, 0x82); // B: engine A OBJ
    n.ARM9Write8(0x04000242, 0x84); // C: engine B BG
    n.ARM9Write8(0x04000243, 0x84); // D: engine B OBJ
    const u32 io[2] = {0x04000000, 0x04001000};
    const u32 bgVram[2] = {0x06000000, 0x06200000};
    const u32 objVram[2] = {0x06400000, 0x06600000};
    for (u32 e = 0; e < 2; e++) {
        for (u32 i = 0; i < 512; i++) n.ARM9Write16(0x05000000 + e * 0x400 + i * 2, u16(i * 0x1357));
        // Tiles: 64 KiB of patterned pixels with some transparent ones, four 32x32 maps.
        for (u32 a = 0; a < 0x10000; a += 2) n.ARM9Write16(bgVram[e] + 0x10000 + a, u16((a * 0x9E37) ^ 0x1111));
        for (u32 i = 0; i < 4 * 1024; i++)
            n.ARM9Write16(bgVram[e] + i * 2, u16((i * 7) & 0x3FF) | u16((i & 3) << 10) | u16(i << 12));
        for (u32 bg = 0; bg < 4; bg++) {
            // Map base bg x 2 KiB, tile base 64 KiB; BG1 and BG3 in 256 colours.
            n.ARM9Write16(io[e] + 0x08 + bg * 2, u16(bg | 4 << 2 | bg << 8 | ((bg & 1) ? 0x80 : 0)));
            n.ARM9Write16(io[e] + 0x10 + bg * 4, u16(bg * 37 + 5));
            n.ARM9Write16(io[e] + 0x12 + bg * 4, u16(bg * 11));
        }
        for (u32 a = 0; a < 0x8000; a += 2) n.ARM9Write16(objVram[e] + a, u16((a * 0x2F1B) | 0x0101));
        for (u32 s = 0; s < 128; s++) {
            u32 y = (s * 53) % 192, x = (s * 97) % 256;
            bool on = s < sprites;
            n.ARM9Write16(0x07000000 + e * 0x400 + s * 8, u16(on ? (y | ((s & 1) ? 0x2000 : 0)) : 0x0200));
            n.ARM9Write16(0x07000000 + e * 0x400 + s * 8 + 2, u16(x | spriteSize << 14));
            n.ARM9Write16(0x07000000 + e * 0x400 + s * 8 + 4,
                          u16(((s * 8) & 0x3FF) | (s & 3) << 10 | (s & 15) << 12));
        }
        for (u32 bg = 0; bg < 2; bg++) {
            const u32 at = io[e] + 0x20 + bg * 0x10;
            n.ARM9Write16(at, 0x00F0);     // PA
            n.ARM9Write16(at + 2, 0x0040); // PB
            n.ARM9Write16(at + 4, 0xFFC0); // PC
            n.ARM9Write16(at + 6, 0x00F0); // PD
            n.ARM9Write32(at + 8, 0x1800 + bg * 0x700);
            n.ARM9Write32(at + 12, 0x0C00);
        }
        n.ARM9Write32(io[e], 1u << 16 | 0x1F00 | 0x10 | mode);
        if (effects) {
            n.ARM9Write16(io[e] + 0x50, 0x3F41 & ~0x0100); // alpha: BG0 over everything else
            n.ARM9Write16(io[e] + 0x52, 0x0A06);
        }
    }
    n.Start();
    n.RunFrame();
    n.RunFrame();
    auto* soft = static_cast<SoftRenderer*>(n.gpu.renderer.get());
    return {std::move(nds), soft};
}

void RenderFrame(Scene& s) {
    GPU& gpu = s.nds->gpu;
    for (u32 line = 0; line < 192; line++) {
        gpu.VCount = u16(line);
        s.soft->DrawSprites(line);
        s.soft->DrawScanline(line);
    }
}

void BM_Render2DFrame(benchmark::State& state) {
    Scene s = MakeScene(u32(state.range(0)), u32(state.range(1)), state.range(2) != 0, u32(state.range(3)));
    for (auto _ : state) RenderFrame(s);
    state.SetItemsProcessed(state.iterations());
}
// Arguments: sprites per engine, sprite size (1: 16x16, 2: 32x32), alpha
// blending on, BG mode.
BENCHMARK(BM_Render2DFrame)
    ->Args({128, 1, 0, 0})
    ->Args({128, 2, 0, 0})
    ->Args({128, 1, 1, 0})
    ->Args({0, 1, 0, 0})
    ->Args({0, 1, 0, 2})
    ->Args({0, 1, 0, 5})
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Tessarin
