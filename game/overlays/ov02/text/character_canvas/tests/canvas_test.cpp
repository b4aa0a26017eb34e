// Canvas set-up and the clear operations of both layouts, checked pixel by
// pixel through the layout's own character numbering.
#include <gtest/gtest.h>

#include "game/overlays/ov02/text/character_canvas/tests/canvas_fixture.h"

namespace canvas_test {
namespace {
using namespace ov02test;

class Ov2CanvasSetUpTest : public Ov2CanvasTest {
protected:
    void Scribble(u32 bytes) {
        for (u32 i = 0; i < bytes; i += 4) Plant32(kArea + i, 0x9ABCDEF1 ^ (i * 0x01010101));
    }
};

TEST_F(Ov2CanvasSetUpTest, InitStoresEveryField) {
    Fill(kCanvas, kCanvasBytes, 0xEE);
    Call(Ov2CanvasInit_routine, {kCanvas, kArea, 7, 5}, {0x104, 0x02130300, 0xAABBCCDD});
    EXPECT_EQ(Peek32(kCanvas + kCanvasArea), kArea);
    EXPECT_EQ(Peek32(kCanvas + kCanvasWidth), 7u);
    EXPECT_EQ(Peek32(kCanvas + kCanvasHeight), 5u);
    EXPECT_EQ(Peek8(kCanvas + kCanvasBpp), 4u) << "a byte";
    EXPECT_EQ(Peek8(kCanvas + kCanvasBpp + 1), 0xEEu);
    EXPECT_EQ(Peek32(kCanvas + kCanvasParam), 0xAABBCCDDu);
    EXPECT_EQ(Peek32(kCanvas + kCanvasOps), 0x02130300u);
}

TEST_F(Ov2CanvasSetUpTest, RowsAndObjSetUps) {
    Call(Ov2CanvasInitRows_routine, {kCanvas, kArea, 12, 3}, {8});
    EXPECT_EQ(Peek32(kCanvas + kCanvasOps), kRowsOps);
    EXPECT_EQ(Peek32(kCanvas + kCanvasParam), 12u) << "the row stride is the width";
    EXPECT_EQ(Peek8(kCanvas + kCanvasBpp), 8u);
    struct Case {
        u32 w, h, param;
    };
    // The test table's entry (w class, h class) is {w class, h class}.
    for (const Case c :
         {Case{3, 20, 0x0301}, Case{8, 8, 0x0303}, Case{1, 1, 0}, Case{30, 2, 0x0103}, Case{7, 4, 0x0202}}) {
        Call(Ov2CanvasInitObj1D_routine, {kCanvas, kArea, c.w, c.h}, {4});
        EXPECT_EQ(Peek32(kCanvas + kCanvasOps), kObjOps);
        EXPECT_EQ(Peek16(kCanvas + kCanvasParam), c.param) << c.w << "x" << c.h;
        EXPECT_EQ(Peek32(kCanvas + kCanvasWidth), c.w);
    }
}

TEST_F(Ov2CanvasSetUpTest, WholeClearsFillTheArea) {
    struct Case {
        bool obj;
        u32 w, h, bpp, param, colour, word;
    };
    const Case cases[] = {
        {true, 3, 2, 4, 0, 3, 0x33333333},    {true, 2, 2, 8, 0, 3, 0x03030303},
        {false, 3, 2, 4, 3, 0xA, 0xAAAAAAAA}, {false, 2, 3, 8, 2, 0x7F, 0x7F7F7F7F},
        {true, 1, 1, 0x80, 0, 3, 0x03030303}, // the bits-per-pixel byte is unsigned
    };
    for (const Case& c : cases) {
        Scribble(0x800);
        Canvas(c.w, c.h, c.bpp, c.obj, c.param);
        Call(c.obj ? Ov2CanvasClearLinear_routine : Ov2CanvasClearRows_routine, {kCanvas, c.colour});
        const u32 bytes = c.w * c.h * c.bpp * 8;
        for (u32 i = 0; i < bytes; i += 4) ASSERT_EQ(Peek32(kArea + i), c.word) << i;
        EXPECT_EQ(Peek32(kArea + bytes), 0x9ABCDEF1 ^ (bytes * 0x01010101)) << "past the area";
    }
}

TEST_F(Ov2CanvasSetUpTest, RowsClearLeavesTheStrideGapAndHeightZeroWritesNothing) {
    Scribble(0x800);
    const std::vector<u8> before = Bytes(kArea, 0x800);
    Canvas(2, 0, 4, false, 3);
    Call(Ov2CanvasClearRows_routine, {kCanvas, 1});
    EXPECT_EQ(Bytes(kArea, 0x800), before);
    Canvas(2, 3, 4, false, 3); // stride 3: character 2 of each row is not the canvas's
    Call(Ov2CanvasClearRows_routine, {kCanvas, 1});
    for (u32 c = 0; c < 9; c++)
        EXPECT_EQ(Bytes(kArea + 32 * c, 32),
                  c % 3 == 2 ? std::vector<u8>(before.begin() + 32 * c, before.begin() + 32 * c + 32)
                             : std::vector<u8>(32, 0x11))
            << c;
}

TEST_F(Ov2CanvasSetUpTest, ClearAreaChangesExactlyTheRectangle) {
    struct Case {
        bool obj;
        u32 w, h, bpp, param;
        s32 x, y, width, height;
    };
    const Case cases[] = {
        {false, 4, 3, 4, 4, 0, 0, 8, 8},           {false, 4, 3, 4, 4, 9, 9, 1, 1},
        {false, 4, 3, 4, 5, 3, 5, 13, 10},         {false, 4, 3, 8, 4, 7, 1, 18, 22},
        {false, 4, 3, 4, 4, 0, 0, 32, 24},         {false, 4, 3, 4, 4, 5, 5, 0, 4},
        {true, 12, 10, 4, 0x0303, 60, 50, 30, 25}, {true, 12, 10, 8, 0x0303, 0, 60, 96, 20},
        {true, 5, 3, 4, 0x0102, 3, 3, 30, 17},
    };
    for (const Case& c : cases) {
        Scribble(0x4000);
        Canvas(c.w, c.h, c.bpp, c.obj, c.param);
        std::vector<u32> before;
        for (u32 y = 0; y < c.h * 8; y++)
            for (u32 x = 0; x < c.w * 8; x++) before.push_back(Pixel(x, y));
        const u32 colour = c.bpp == 4 ? 0x6 : 0xC6;
        Call(c.obj ? Ov2CanvasClearAreaObj1D_routine : Ov2CanvasClearAreaRows_routine,
             {kCanvas, colour, static_cast<u32>(c.x), static_cast<u32>(c.y)},
             {static_cast<u32>(c.width), static_cast<u32>(c.height)});
        SCOPED_TRACE(testing::Message() << (c.obj ? "obj " : "rows ") << c.x << "," << c.y << " " << c.width << "x"
                                        << c.height);
        ExpectPixels([&](u32 x, u32 y) {
            const s32 sx = static_cast<s32>(x), sy = static_cast<s32>(y);
            const bool in = sx >= c.x && sx < c.x + c.width && sy >= c.y && sy < c.y + c.height;
            return in ? colour : before[y * c.w * 8 + x];
        });
    }
    // The bits-per-pixel byte is unsigned: a whole character of 0x80 bits a pixel is 0x400 bytes.
    Scribble(0x4000);
    Canvas(1, 1, 0x80, false, 1);
    const u32 past = Peek32(kArea + 0x400);
    Call(Ov2CanvasClearAreaRows_routine, {kCanvas, 0xC6, 0, 0}, {8, 8});
    for (u32 i = 0; i < 0x400; i += 4) ASSERT_EQ(Peek32(kArea + i), Peek32(kArea)) << i;
    EXPECT_EQ(Peek32(kArea + 0x400), past);
}

} // namespace
} // namespace canvas_test
