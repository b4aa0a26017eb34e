// 2D engine registers: write masks and read-back, gating while the engine is
// powered off, affine reference points, and the per-line latches (layer
// enable delays, windows, mosaic, end-of-frame reference reload).
#include <gtest/gtest.h>

#include <vector>

#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace gpu_2d_test {
namespace {

class Gpu2d : public ::testing::Test {
protected:
    void SetUp() override {
        nds = testing::MakeConsole();
        PowerOn(0x020F);
    }
    void PowerOn(u16 powcnt) {
        nds->POWCNT1 = powcnt;
        nds->gpu.SetPowerCnt(powcnt);
    }
    GPU2D& A() { return nds->gpu.engineA; }
    GPU2D& B() { return nds->gpu.engineB; }
    // One line's HBlank work as the line clock does it.
    void HBlank(GPU2D& e, u16 vcount) {
        nds->gpu.VCount = vcount;
        bool last = vcount == 262;
        e.LatchLineState(last);
        e.AdvanceLineState(last);
    }
    std::unique_ptr<NDS> nds;
};

TEST_F(Gpu2d, RegisterMasksAndReadBack) {
    struct Case {
        u32 engine;
        u32 width;
        u32 offset;
        u32 value;
        u32 readWidth;
        u32 readOffset;
        u32 expected;
    };
    const Case cases[] = {
        {0, 32, 0x00, 0xFFFFFFFF, 32, 0x00, 0xFFFFFFFF},
        {1, 32, 0x00, 0xFFFFFFFF, 32, 0x00, 0xC0B1FFF7},
        {1, 16, 0x02, 0xFFFF, 16, 0x02, 0xC0B1},
        {1, 8, 0x00, 0xFF, 8, 0x00, 0xF7},
        {1, 8, 0x03, 0xFF, 32, 0x00, 0xC0000000},
        {0, 16, 0x0A, 0xFFFF, 16, 0x0A, 0xFFFF},
        {0, 8, 0x0F, 0xAB, 16, 0x0E, 0xAB00},
        {0, 16, 0x48, 0x3F1F, 16, 0x48, 0x3F1F},
        {0, 8, 0x4B, 0x2A, 16, 0x4A, 0x2A00},
        {0, 16, 0x50, 0xFFFF, 16, 0x50, 0x3FFF},
        {0, 8, 0x51, 0xFF, 8, 0x51, 0x3F},
        {0, 16, 0x52, 0xFFFF, 16, 0x52, 0x1F1F},
        {0, 16, 0x52, 0x1F10, 16, 0x52, 0x1F10},
        {1, 8, 0x53, 0xFF, 8, 0x53, 0x1F},
        {0, 16, 0x4C, 0xFFFF, 8, 0x4C, 0x00},
        {0, 32, 0x50, 0xFFFFFFFF, 32, 0x50, 0x1F1F3FFF},
        {0, 32, 0x08, 0x12345678, 32, 0x08, 0x12345678},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "engine " << c.engine << " write" << c.width << " 0x" << std::hex << c.offset);
        nds->gpu.engineA.Reset();
        nds->gpu.engineB.Reset();
        PowerOn(0x020F);
        GPU2D& e = c.engine ? B() : A();
        u32 base = c.engine ? 0x04001000 : 0x04000000;
        if (c.width == 8)
            e.Write8(base + c.offset, u8(c.value));
        else if (c.width == 16)
            e.Write16(base + c.offset, u16(c.value));
        else
            e.Write32(base + c.offset, c.value);
        u32 got = c.readWidth == 8    ? e.Read8(base + c.readOffset)
                  : c.readWidth == 16 ? e.Read16(base + c.readOffset)
                                      : e.Read32(base + c.readOffset);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(Gpu2d, BlendFactorsSaturateAtSixteen) {
    struct Case {
        u16 bldalpha;
        u8 bldy;
        u8 eva, evb, evy;
    };
    const Case cases[] = {
        {0x1F10, 0x10, 16, 16, 16},
        {0x0F0F, 0x0F, 15, 15, 15},
        {0x0300, 0x00, 0, 3, 0},
        {0x1111, 0x1F, 16, 16, 16},
    };
    for (const Case& c : cases) {
        A().Write16(0x04000052, c.bldalpha);
        A().Write8(0x04000054, c.bldy);
        EXPECT_EQ(A().EVA, c.eva) << std::hex << c.bldalpha;
        EXPECT_EQ(A().EVB, c.evb) << std::hex << c.bldalpha;
        EXPECT_EQ(A().EVY, c.evy) << std::hex << int(c.bldy);
    }
    // A reset keeps the written BLDALPHA but starts EVA at 16 and EVB at 0.
    A().Reset();
    EXPECT_EQ(A().BLDALPHA, 0x1111);
    EXPECT_EQ(A().EVA, 16);
    EXPECT_EQ(A().EVB, 0);
    EXPECT_TRUE(A().bgMosaicBoundary);
    EXPECT_TRUE(A().objMosaicBoundary);
}

TEST_F(Gpu2d, PoweredOffEngineDropsGatedWrites) {
    PowerOn(0x0005);                 // screens and 3D rendering on, engine A off
    A().Write16(0x0400000A, 0x1234); // BG1CNT
    A().Write32(0x04000000, 0x00010100);
    A().Write16(0x04000010, 0x0123); // BG0HOFS
    A().Write32(0x04000028, 0x100);
    EXPECT_EQ(A().BGCNT[1], 0);
    EXPECT_EQ(A().DISPCNT, 0x00010100u);
    EXPECT_EQ(A().BGXPos[0], 0);
    EXPECT_EQ(A().BGXRef[0], 0);
    // The 3D layer's scroll follows BG0HOFS regardless, 9 bits of it.
    EXPECT_EQ(nds->gpu.gpu3d.layer_x_scroll, 0x123);
    A().Write8(0x04000011, 0xFE);
    EXPECT_EQ(nds->gpu.gpu3d.layer_x_scroll, 0x023);
    B().Write16(0x04001010, 0x0077); // engine B's BG0HOFS has no 3D layer
    EXPECT_EQ(nds->gpu.gpu3d.layer_x_scroll, 0x023);
}

TEST_F(Gpu2d, AffineReferencePoints) {
    struct Case {
        u32 width;
        u32 offset;
        u32 value;
        s32 expectedX2, expectedY3;
    };
    // Each case starts from X2 = Y3 = 0x01234567.
    // clang-format off
    const Case cases[] = {
        {32, 0x28, 0x08000000, -134217728, 0x01234567},
        {32, 0x3C, 0x0FFFFFFF, 0x01234567, -1},
        {32, 0x28, 0xF7FFFFFF, 0x07FFFFFF, 0x01234567},
        {16, 0x28, 0xBEEF, 0x0123BEEF, 0x01234567},
        {16, 0x2A, 0x0800, s32(0xF8004567), 0x01234567},
        {16, 0x3E, 0xF7FF, 0x01234567, 0x07FF4567},
    };
    // clang-format on
    for (const Case& c : cases) {
        A().Write32(0x04000028, 0x01234567);
        A().Write32(0x0400003C, 0x01234567);
        if (c.width == 16)
            A().Write16(0x04000000 + c.offset, u16(c.value));
        else
            A().Write32(0x04000000 + c.offset, c.value);
        EXPECT_EQ(A().BGXRef[0], c.expectedX2) << std::hex << c.offset << " " << c.value;
        EXPECT_EQ(A().BGXRefInternal[0], c.expectedX2);
        EXPECT_EQ(A().BGYRef[1], c.expectedY3);
        EXPECT_EQ(A().BGYRefInternal[1], c.expectedY3);
    }
    A().Write16(0x04000020, 0x8000);
    A().Write16(0x04000036, 0x0100);
    EXPECT_EQ(A().BGPA[0], -32768);
    EXPECT_EQ(A().BGPD[1], 256);
}

TEST_F(Gpu2d, LayerEnablesWaitTwoLinesAndDropAtOnce) {
    A().Write32(0x04000000, 0);
    for (u16 line = 0; line < 10; line++) HBlank(A(), line);
    A().Write32(0x04000000, 1u << 8); // BG0 on before line 10's HBlank
    std::vector<u16> shown;
    for (u16 line = 10; line < 16; line++) {
        if (line == 14) A().Write32(0x04000000, 0);
        HBlank(A(), line);
        if (A().layerEnables & 1) shown.push_back(line);
    }
    EXPECT_EQ(shown, (std::vector<u16>{12, 13}));

    // Sprites need two consecutive HBlanks; forced blank lingers two more.
    A().Write32(0x04000000, (1u << 12) | (1u << 7));
    HBlank(A(), 20);
    EXPECT_FALSE(A().objEnable);
    EXPECT_TRUE(A().forcedBlank);
    HBlank(A(), 21);
    EXPECT_TRUE(A().objEnable);
    A().Write32(0x04000000, 1u << 12);
    HBlank(A(), 22);
    EXPECT_TRUE(A().forcedBlank);
    HBlank(A(), 23);
    EXPECT_TRUE(A().forcedBlank);
    HBlank(A(), 24);
    EXPECT_FALSE(A().forcedBlank);
}

TEST_F(Gpu2d, WindowSpansWrapIntoTheNextLine) {
    A().Write32(0x04000000, 1u << 13);
    A().Write16(0x04000040, (200 << 8) | 50); // X1 200, X2 50
    A().Write16(0x04000044, (10 << 8) | 20);  // Y1 10, Y2 20
    A().Write16(0x04000048, 0x0011);
    A().Write16(0x0400004A, 0x0022);
    u8 mask[256], objWindow[256] = {};
    auto inside = [&] {
        std::vector<u32> xs;
        for (u32 x = 0; x < 256; x++)
            if (mask[x] == 0x11)
                xs.push_back(x);
            else
                EXPECT_EQ(mask[x], 0x22) << x;
        return xs;
    };
    A().UpdateWindowLines(10);
    A().CalculateWindowMask(mask, objWindow);
    std::vector<u32> line10 = inside();
    ASSERT_EQ(line10.size(), 56u);
    EXPECT_EQ(line10.front(), 200u);
    A().UpdateWindowLines(11);
    A().CalculateWindowMask(mask, objWindow);
    std::vector<u32> line11 = inside();
    ASSERT_EQ(line11.size(), 50u + 56u);
    EXPECT_EQ(line11.front(), 0u);
    EXPECT_EQ(line11[49], 49u);
    EXPECT_EQ(line11[50], 200u);
    A().UpdateWindowLines(20);
    A().CalculateWindowMask(mask, objWindow);
    EXPECT_TRUE(inside().empty());

    // Window 0 over window 1 over the OBJ window.
    A().Write32(0x04000000, (1u << 13) | (1u << 14) | (1u << 15));
    A().Write16(0x04000040, (0 << 8) | 100);
    A().Write16(0x04000042, (50 << 8) | 150);
    A().Write16(0x04000044, (0 << 8) | 200);
    A().Write16(0x04000046, (0 << 8) | 200);
    A().Write16(0x04000048, 0x0201);
    A().Write16(0x0400004A, 0x0403);
    A().win0State = A().win1State = 0;
    A().UpdateWindowLines(0);
    objWindow[10] = objWindow[120] = objWindow[220] = 1;
    A().CalculateWindowMask(mask, objWindow);
    EXPECT_EQ(mask[10], 0x01);
    EXPECT_EQ(mask[120], 0x02);
    EXPECT_EQ(mask[220], 0x04);
    EXPECT_EQ(mask[230], 0x03);
}

TEST_F(Gpu2d, MosaicHoldsTheLineReference) {
    A().Write32(0x04000000, 1u << 10); // BG2 on
    A().Write16(0x0400000C, 0x0040);   // BG2 mosaic
    A().Write16(0x0400004C, 0x0030);   // BG mosaic Y = 3
    A().Write16(0x04000022, 0x0000);
    A().Write16(0x04000026, 0x0100); // PD: one line down per line
    A().Write32(0x0400002C, 0);
    for (u16 line = 0; line < 3; line++) HBlank(A(), line); // settle the enable delay
    A().Write32(0x0400002C, 0);
    A().bgMosaicCounter = A().bgMosaicLatchedSize = 3;
    std::vector<s32> refs;
    std::vector<u32> mosaicLines;
    for (u16 line = 3; line < 12; line++) {
        HBlank(A(), line);
        refs.push_back(A().BGYRefLine[0]);
        mosaicLines.push_back(A().bgMosaicLine);
    }
    // The first line after the boundary takes the reference; it is then held
    // for four lines (counter 0-3) while the internal point keeps moving.
    EXPECT_EQ(refs, (std::vector<s32>{0x000, 0x100, 0x100, 0x100, 0x100, 0x500, 0x500, 0x500, 0x500}));
    EXPECT_EQ(mosaicLines, (std::vector<u32>{1, 4, 4, 4, 4, 8, 8, 8, 8}));
}

TEST_F(Gpu2d, LastLineReloadsReferencesOfEnabledLayers) {
    A().Write32(0x04000000, 1u << 10); // BG2 on, BG3 off
    A().Write32(0x04000028, 0x1000);
    A().Write32(0x04000038, 0x2000);
    A().Write16(0x04000022, 0x0010);
    A().Write16(0x04000032, 0x0010);
    for (u16 line = 0; line < 5; line++) HBlank(A(), line);
    EXPECT_EQ(A().BGXRefInternal[0], 0x1000 + 3 * 0x10); // stepping starts once BG2 shows
    A().BGXRefInternal[1] = 0x7777;
    HBlank(A(), 262);
    EXPECT_EQ(A().BGXRefInternal[0], 0x1000);
    EXPECT_EQ(A().BGXRefInternal[1], 0x7777);
    EXPECT_EQ(A().objMosaicLine, 0u);
}

TEST_F(Gpu2d, AReferencePointSteppedPastItsRangeWraps) {
    // A layer off at the last line is never reloaded, so its point can be
    // stepped without end; a damaged savestate can also start it anywhere.
    A().Write32(0x04000000, 1u << 10);
    A().Write16(0x04000022, 0x7FFF);
    A().Write16(0x04000026, 0x8000);
    for (u16 line = 0; line < 3; line++) HBlank(A(), line);
    A().BGXRefInternal[0] = 0x7FFFFFF0;
    A().BGYRefInternal[0] = s32(0x80000008u);
    HBlank(A(), 3);
    EXPECT_EQ(u32(A().BGXRefInternal[0]), 0x7FFFFFF0u + 0x7FFF);
    EXPECT_EQ(u32(A().BGYRefInternal[0]), 0x80000008u - 0x8000);
}

TEST_F(Gpu2d, FlatCopyAccessorsPointAtTheEnginesAreas) {
    u8* vram;
    u32 mask;
    A().GetBgVram(&vram, &mask);
    EXPECT_EQ(vram, nds->gpu.flatBgA);
    EXPECT_EQ(mask, 0x7FFFFu);
    B().GetBgVram(&vram, &mask);
    EXPECT_EQ(vram, nds->gpu.flatBgB);
    EXPECT_EQ(mask, 0x1FFFFu);
    A().GetObjVram(&vram, &mask);
    EXPECT_EQ(mask, 0x3FFFFu);
    B().GetObjVram(&vram, &mask);
    EXPECT_EQ(vram, nds->gpu.flatObjB);
    EXPECT_EQ(B().GetBgExtPal(2, 3), nds->gpu.flatBgExtPalB + 2 * 8192 + 3 * 512);
    EXPECT_EQ(A().GetObjExtPal(), nds->gpu.flatObjExtPalA);
}

} // namespace
} // namespace gpu_2d_test
} // namespace Tessarin
