// A running console whose scenes are set up the way game code sets them up:
// registers, VRAM banks, palette and OAM written through the ARM9 bus, then
// whole frames run through the line clock. Expected pixels are computed here
// from the hardware's colour rules, independently of the renderer.
#pragma once

#include <gtest/gtest.h>

#include "core/gpu/soft_renderer.h"
#include "core/tests/console_fixture.h"

namespace Tessarin::testing {

// 6-bit channels to the output format: each widened as (c << 2) | (c >> 4).
inline u32 Widen6(u32 c6) { return (c6 << 2) | (c6 >> 4); }
inline u32 Out6(u32 r6, u32 g6, u32 b6) { return 0xFF000000 | Widen6(r6) << 16 | Widen6(g6) << 8 | Widen6(b6); }

// 6-bit channels of a palette colour: bit 15 is the lowest green bit.
struct Rgb6 {
    u32 r, g, b;
};
inline Rgb6 PaletteRgb6(u16 c) { return {(c & 31) * 2u, ((c >> 5) & 31) * 2u + (c >> 15), ((c >> 10) & 31) * 2u}; }
inline Rgb6 DirectRgb6(u16 c) { return {(c & 31) * 2u, ((c >> 5) & 31) * 2u, ((c >> 10) & 31) * 2u}; }
inline u32 OutRgb(Rgb6 c) { return Out6(c.r, c.g, c.b); }
inline u32 OutPalette(u16 c) { return OutRgb(PaletteRgb6(c)); }

// Engine register blocks and memory windows of the ARM9.
constexpr u32 kIoEngine[2] = {0x04000000, 0x04001000};
constexpr u32 kBgVram[2] = {0x06000000, 0x06200000};
constexpr u32 kObjVram[2] = {0x06400000, 0x06600000};
constexpr u32 kBgPalette[2] = {0x05000000, 0x05000400};
constexpr u32 kObjPalette[2] = {0x05000200, 0x05000600};
constexpr u32 kOam[2] = {0x07000000, 0x07000400};

class Render2D : public ::testing::Test {
protected:
    void SetUp() override {
        nds = MakeConsole();
        soft = static_cast<SoftRenderer*>(nds->gpu.renderer.get());
        W16(0x04000304, 0x820F); // screens, both engines and 3D on; engine A on top
        // A: BG in bank A, OBJ in bank B; B: BG in bank C, OBJ in bank D.
        W8(0x04000240, 0x81);
        W8(0x04000241, 0x82);
        W8(0x04000242, 0x84);
        W8(0x04000243, 0x84);
        for (u32 e = 0; e < 2; e++) Reg32(e, 0x00, 1u << 16);
        nds->Start();
    }

    void W8(u32 addr, u8 v) { nds->ARM9Write8(addr, v); }
    void W16(u32 addr, u16 v) { nds->ARM9Write16(addr, v); }
    void W32(u32 addr, u32 v) { nds->ARM9Write32(addr, v); }
    void Reg16(u32 e, u32 off, u16 v) { W16(kIoEngine[e] + off, v); }
    void Reg32(u32 e, u32 off, u32 v) { W32(kIoEngine[e] + off, v); }
    void BgColour(u32 e, u32 index, u16 c) { W16(kBgPalette[e] + index * 2, c); }
    void ObjColour(u32 e, u32 index, u16 c) { W16(kObjPalette[e] + index * 2, c); }
    void BgVram16(u32 e, u32 off, u16 v) { W16(kBgVram[e] + off, v); }
    void ObjVram16(u32 e, u32 off, u16 v) { W16(kObjVram[e] + off, v); }
    // Bytes into VRAM, written as halfwords like the CPU must.
    void BgVramBytes(u32 e, u32 off, const u8* bytes, u32 n) {
        for (u32 i = 0; i < n; i += 2) BgVram16(e, off + i, u16(bytes[i] | (i + 1 < n ? bytes[i + 1] << 8 : 0)));
    }
    void ObjVramBytes(u32 e, u32 off, const u8* bytes, u32 n) {
        for (u32 i = 0; i < n; i += 2) ObjVram16(e, off + i, u16(bytes[i] | (i + 1 < n ? bytes[i + 1] << 8 : 0)));
    }
    void Oam(u32 e, u32 num, u16 a0, u16 a1, u16 a2) {
        W16(kOam[e] + num * 8, a0);
        W16(kOam[e] + num * 8 + 2, a1);
        W16(kOam[e] + num * 8 + 4, a2);
    }
    void AffineGroup(u32 e, u32 group, s16 pa, s16 pb, s16 pc, s16 pd) {
        const s16 p[4] = {pa, pb, pc, pd};
        for (u32 i = 0; i < 4; i++) W16(kOam[e] + group * 32 + i * 8 + 6, u16(p[i]));
    }
    // Every sprite of an engine hidden (disabled), so a scene shows only what it places.
    void HideSprites(u32 e) {
        for (u32 i = 0; i < 128; i++) W16(kOam[e] + i * 8, 0x0200);
    }

    // Two frames: the first lets the display control settle through the
    // engines' line latches, the second is the one shown.
    void RenderFrames(u32 frames = 2) {
        for (u32 i = 0; i < frames; i++) ASSERT_EQ(nds->RunFrame(), 263u);
    }
    // A pixel of the shown frame of an engine (engine A is on the top screen).
    u32 Pixel(u32 e, u32 x, u32 y) {
        const u32 *top, *bottom;
        GpuGetFramebuffers(nds->gpu, &top, &bottom);
        return (e == 0 ? top : bottom)[y * 256 + x];
    }

    std::unique_ptr<NDS> nds;
    SoftRenderer* soft = nullptr;
};

} // namespace Tessarin::testing
