// Tessarin::SoftRenderer2D: draws one line of one 2D engine into the engine's
// output line of the renderer front. For now it produces the engine's blank
// states and the backdrop colour; backgrounds, sprites, windows and colour
// effects come with the full scanline renderer.
#pragma once

#include "core/gpu/renderer.h"
#include "core/types.h"

namespace Tessarin {

class GPU;
class GPU2D;
class SoftRenderer;

class SoftRenderer2D : public Renderer2D {
public:
    SoftRenderer2D(GPU2D& engine, SoftRenderer& front);

    bool Init() override { return true; }
    void Reset() override {}
    void DrawScanline(u32 line) override;
    void DrawSprites(u32 line) override {}

    GPU& Gpu;
    GPU2D& Engine;
    SoftRenderer& Front;
    u32 SidePassBgSkip = 0;     // side-strip pass: bit n = BG n stays out of the margin
    s32 SidePassWindow = -1;    // -1 in normal passes, else the window byte for every column
    u8 EdgeWindow[2] = {0xFF, 0xFF};
};

} // namespace Tessarin
