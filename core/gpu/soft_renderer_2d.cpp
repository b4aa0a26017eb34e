// 2D engine line drawing.
#include "core/gpu/soft_renderer_2d.h"

#include "core/gpu/gpu.h"
#include "core/gpu/soft_renderer.h"

namespace Tessarin {

SoftRenderer2D::SoftRenderer2D(GPU2D& engine, SoftRenderer& front)
    : Gpu(*engine.gpu), Engine(engine), Front(front) {}

void SoftRenderer2D::DrawScanline(u32 line) {
    u32* out = Front.engineLine[Engine.number];
    if (!Engine.enabled) {
        u32 fill = Engine.number == 0 ? 0xFF000000 : 0xFF3F3F3F;
        for (u32 x = 0; x < 256; x++) out[x] = fill;
        return;
    }
    if (Engine.forcedBlank) {
        for (u32 x = 0; x < 256; x++) out[x] = 0xFF3F3F3F;
        return;
    }
    if (Engine.number == 0) {
        Gpu.MakeFlatBgA(Gpu.vramTrackBgA.DeriveDirty(Gpu.vramMapBgA, Gpu));
        Gpu.MakeFlatBgExtPalA(Gpu.vramTrackBgExtPalA.DeriveDirty(Gpu.vramMapBgExtPalA, Gpu));
        Gpu.MakeFlatObjExtPalA(Gpu.vramTrackObjExtPalA.DeriveDirty(&Gpu.vramMapObjExtPalA, Gpu));
    } else {
        Gpu.MakeFlatBgB(Gpu.vramTrackBgB.DeriveDirty(Gpu.vramMapBgB, Gpu));
        Gpu.MakeFlatBgExtPalB(Gpu.vramTrackBgExtPalB.DeriveDirty(Gpu.vramMapBgExtPalB, Gpu));
        Gpu.MakeFlatObjExtPalB(Gpu.vramTrackObjExtPalB.DeriveDirty(&Gpu.vramMapObjExtPalB, Gpu));
    }
    // Backdrop: BG palette colour 0, bit 15 as the lowest green bit.
    const u8* pal = Gpu.palette + Engine.number * 1024;
    u32 c = pal[0] | (pal[1] << 8);
    u32 px = ((c & 0x1F) << 1) | ((((c >> 4) & 0x3E) | (c >> 15)) << 8) | (((c >> 10) & 0x1F) << 17) | 0x20000000;
    for (u32 x = 0; x < 256; x++) out[x] = px;
}

} // namespace Tessarin
