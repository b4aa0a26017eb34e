// Glyphs drawn into canvases of both layouts through their operation tables,
// every canvas pixel against a model of the clipped glyph.
#include <gtest/gtest.h>

#include "game/overlays/ov02/text/character_canvas/tests/canvas_fixture.h"

namespace glyph_draw_test {
namespace {
using namespace ov02test;

class Ov2GlyphDrawTest : public Ov2CanvasTest {
protected:
    static constexpr u32 kInfo = 0x02132000, kGlyphs = 0x02132100, kWidths = 0x02132200, kRef = 0x02132210,
                         kImage = 0x02132300;
    // A glyph of cw x ch cells at bpp bits per pixel, glyph width gw.
    void Glyph(u32 bpp, u32 gw, u32 cw, u32 ch) {
        Plant32(kFontRec + kFontInfo, kInfo);
        Plant32(kInfo + kInfoGlyphs, kGlyphs);
        PlantBytes(kGlyphs, {static_cast<u8>(cw), static_cast<u8>(ch), 0, 0, 0, 0, static_cast<u8>(bpp), 0});
        PlantBytes(kWidths, {0, static_cast<u8>(gw), 9});
        Plant32(kRef + kRefWidths, kWidths), Plant32(kRef + kRefImage, kImage);
        const u32 bytes = (cw * ch * bpp + 7) / 8;
        for (u32 i = 0; i < bytes; i++) nds->ARM9Write8(kImage + i, static_cast<u8>(0xC3 ^ (i * 29)));
    }
    u32 GlyphPixel(s32 gx, s32 gy, u32 bpp, u32 cw) {
        const u32 bit = static_cast<u32>(gy) * cw * bpp + static_cast<u32>(gx) * bpp;
        return Peek8(kImage + bit / 8) >> (8 - bit % 8 - bpp) & ((1u << bpp) - 1);
    }
};

TEST_F(Ov2GlyphDrawTest, GlyphsLandClippedInEveryLayout) {
    struct Layout {
        bool obj;
        u32 w, h, bpp, param;
    };
    const Layout layouts[] = {
        {false, 4, 3, 4, 4}, {false, 4, 3, 8, 6}, {true, 5, 3, 4, 0x0102}, {true, 4, 3, 8, 0x0102}};
    struct Place {
        s32 x, y;
        u32 gw, bpp;
        u32 cw = 10, ch = 12;
    };
    const Place places[] = {
        {0, 0, 8, 1},
        {-3, 0, 6, 1},
        {13, 6, 7, 2},
        {26, 14, 10, 1},
        {5, -5, 9, 2},
        {-9, -11, 10, 4},
        {40, 0, 8, 1},
        {0, 30, 8, 1},
        {0, 40, 8, 1}, // starts rows below the canvas: none to draw
        {-8, 0, 8, 1},
        {-9, 0, 8, 1},
        {0, -12, 8, 1},
        {3, 3, 0, 1},
        // Widths of 128 and more: an unsigned byte, so the glyph still reaches the canvas.
        {-100, 0, 130, 1},
        {0, 2, 200, 1},
        {-100, 1, 130, 2},
        // Cells of 128 pixels and more: both cell bytes unsigned, the row length taken whole.
        {0, -120, 20, 1, 130, 140},
        {-100, 0, 140, 2, 200, 24},
    };
    for (const Layout& l : layouts)
        for (const Place& p : places) {
            Canvas(l.w, l.h, l.bpp, l.obj, l.param);
            Fill(kArea, 0x1000, 0x11);
            const u32 colour = p.bpp == 4 ? 1 : 3; // a 4-bit glyph pixel plus more would spill into its neighbour
            Glyph(p.bpp, p.gw, p.cw, p.ch);
            const u32 ops = Peek32(kCanvas + kCanvasOps);
            const u32 used = l.obj ? l.w * l.h : (l.h - 1) * l.param + l.w;
            MemoryWatch watch = WatchMemory();
            Call({Peek32(ops + kOpsDrawGlyph), 2}, {kCanvas, kFontRec, static_cast<u32>(p.x), static_cast<u32>(p.y)},
                 {colour, kRef});
            // Nothing but the canvas's characters (their pixels follow), nothing past the canvas.
            watch.ExpectChanges({{kArea, Bytes(kArea, used * l.bpp * 8)}});
            SCOPED_TRACE(testing::Message() << (l.obj ? "obj " : "rows ") << l.bpp << " bpp, glyph at " << p.x << ","
                                            << p.y << " width " << p.gw << " cell " << p.cw << "x" << p.ch);
            const u32 blank = l.bpp == 4 ? 1 : 0x11;
            ExpectPixels([&](u32 x, u32 y) {
                const s32 gx = static_cast<s32>(x) - p.x, gy = static_cast<s32>(y) - p.y;
                if (gx < 0 || gx >= static_cast<s32>(p.gw) || gy < 0 || gy >= static_cast<s32>(p.ch)) return blank;
                const u32 v = GlyphPixel(gx, gy, p.bpp, p.cw);
                return v == 0 ? blank : v + colour - 1;
            });
        }
}

// A glyph that ends left of or above the canvas is no blit at all, however far
// it lies: its column and row counts would take the whole canvas.
TEST_F(Ov2GlyphDrawTest, GlyphsWhollyLeftOfOrAboveTheCanvasBlitNothing) {
    struct Place {
        s32 x, y;
    };
    Spy(Ov2GlyphBlitChar_routine.address);
    for (const bool obj : {false, true})
        for (const Place p : {Place{-40, 0}, Place{-9, 3}, Place{0, -44}, Place{5, -13}}) {
            SCOPED_TRACE(testing::Message() << (obj ? "obj " : "rows ") << p.x << "," << p.y);
            Canvas(4, 3, 4, obj, obj ? 0x0102 : 4);
            Glyph(1, 8, 10, 12);
            const size_t from = fentest::callLog.calls.size();
            MemoryWatch watch = WatchMemory();
            Call({Peek32(Peek32(kCanvas + kCanvasOps) + kOpsDrawGlyph), 2},
                 {kCanvas, kFontRec, static_cast<u32>(p.x), static_cast<u32>(p.y)}, {1, kRef});
            watch.ExpectUnchanged();
            ExpectCallsTo(Ov2GlyphBlitChar_routine.address, {}, from);
        }
}

} // namespace
} // namespace glyph_draw_test
