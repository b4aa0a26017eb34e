// Tessarin::SoftRenderer: the software renderer front. Composes both engines'
// lines, the display modes (VRAM and main-memory display) and master
// brightness into double-buffered 256x192 frame buffers, performs display
// capture, and renders the widescreen side strips by running the 2D renderers
// again with shifted scroll registers and sprite positions.
#pragma once

#include <memory>

#include "core/gpu/renderer.h"
#include "core/gpu/soft_renderer_2d.h"
#include "core/gpu/soft_renderer_3d.h"
#include "core/types.h"

namespace Tessarin {

class NDS;
class GPU;

constexpr s32 kMaxExtraColumns = 128;

// Line pixel: 6-bit red, green, blue in bits 0-5, 8-13, 16-21, flags on top.
// Output pixel: 0xAARRGGBB with alpha 0xFF.
constexpr u32 kLineWhite = 0x003F3F3F;
constexpr u32 kOutputBlack = 0xFF000000;

// Sets all 256 pixels of a line to `value`.
void FillLine(u32* line, u32 value);

class SoftRenderer : public Renderer {
public:
    explicit SoftRenderer(NDS& nds);
    ~SoftRenderer() override;

    bool Init() override { return true; }
    void Reset() override;
    void Stop() override;
    void PreSavestate() override;
    void PostSavestate() override;
    void SetRenderSettings(const RenderSettings& settings) override;
    void DrawScanline(u32 line) override;
    void DrawSprites(u32 line) override;
    void VBlank() override {}
    // Captures go straight into VRAM, so there is nothing to hand over.
    void StartCapture(u32 bank, u32 startQuarter, u32 size) override {}
    void SyncVramCapture(u32 bank, u32 startQuarter, u32 size, bool complete) override {}
    bool GetFramebuffers(const u32** top, const u32** bottom) override;

    void DrawScanlineA(u32 line, u32* out);
    void DrawScanlineB(u32* out);
    void DoCapture(u32 line);
    void DrawWidescreenMargins(u32 line);

    SoftRenderer2D& Soft2d(u32 engine) { return static_cast<SoftRenderer2D&>(engine ? *rend2dB : *rend2dA); }
    SoftRenderer3D& Soft3d() { return static_cast<SoftRenderer3D&>(*rend3d); }
    // Strip of one screen (0 top, 1 bottom) and side (0 left, 1 right) in a pair.
    u32* SideStrip(u32 pair, u32 screen, u32 side) { return sideStrips[pair & 1][screen & 1][side & 1]; }

    GPU& gpu;
    s32 extraColumns = 0;                   // widescreen columns per side, 0 (off) to 128
    std::unique_ptr<u32[]> framebuffers[4]; // pair 0: 0 top, 1 bottom; pair 1: 2, 3
    const u32* current3DLine = nullptr;
    alignas(16) u32 engineLine[2][256] = {};
    u32 sideStrips[2][2][2][kMaxExtraColumns * 192] = {};
    alignas(16) u32 margin3DLine[256] = {};

private:
    s32 MarginColumns() const;
};

// Left and right strips of a screen (0 top, 1 bottom) in the shown pair; each
// holds 192 lines of extraColumns pixels.
void SoftRendererGetSideStrips(SoftRenderer& r, u32 screen, const u32** left, const u32** right);

} // namespace Tessarin
