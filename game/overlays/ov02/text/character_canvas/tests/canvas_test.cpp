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
    MemoryWatch watch = WatchMemory();
    Call(Ov2CanvasInit_routine, {kCanvas, kArea, 7, 5}, {0x104, 0x02130300, 0xAABBCCDD});
    // The bits per pixel as a byte (the argument's low byte).
    watch.ExpectChanges({At32(kCanvas + kCanvasArea, kArea), At32(kCanvas + kCanvasWidth, 7),
                         At32(kCanvas + kCanvasHeight, 5), At8(kCanvas + kCanvasBpp, 4),
                         At32(kCanvas + kCanvasParam, 0xAABBCCDD), At32(kCanvas + kCanvasOps, 0x02130300)});
}

TEST_F(Ov2CanvasSetUpTest, RowsAndObjSetUps) {
    // The canvas record as the set-up leaves it (distinct before, so every field's store shows).
    const auto record = [](u32 w, u32 h, u32 bpp, u32 param, u32 ops) {
        return std::vector<ChangedBytes>{At32(kCanvas + kCanvasArea, kArea),  At32(kCanvas + kCanvasWidth, w),
                                         At32(kCanvas + kCanvasHeight, h),    At8(kCanvas + kCanvasBpp, bpp),
                                         At32(kCanvas + kCanvasParam, param), At32(kCanvas + kCanvasOps, ops)};
    };
    PlantDistinct(kCanvas, kCanvasBytes);
    MemoryWatch rows = WatchMemory();
    Call(Ov2CanvasInitRows_routine, {kCanvas, kArea, 12, 3}, {8});
    rows.ExpectChanges(record(12, 3, 8, 12, kRowsOps)); // the row stride is the width
    struct Case {
        u32 w, h, param;
    };
    // The test table's entry (w class, h class) is {w class, h class}.
    for (const Case c :
         {Case{3, 20, 0x0301}, Case{8, 8, 0x0303}, Case{1, 1, 0}, Case{30, 2, 0x0103}, Case{7, 4, 0x0202}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        PlantDistinct(kCanvas, kCanvasBytes, c.w);
        MemoryWatch watch = WatchMemory();
        Call(Ov2CanvasInitObj1D_routine, {kCanvas, kArea, c.w, c.h}, {4});
        watch.ExpectChanges(record(c.w, c.h, 4, c.param, kObjOps));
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
        MemoryWatch watch = WatchMemory();
        Call(c.obj ? Ov2CanvasClearLinear_routine : Ov2CanvasClearRows_routine, {kCanvas, c.colour});
        const u32 bytes = c.w * c.h * c.bpp * 8;
        std::vector<ChangedBytes> want;
        for (u32 i = 0; i < bytes; i += 4) want.push_back(At32(kArea + i, c.word));
        watch.ExpectChanges(want); // nothing past the area
    }
}

TEST_F(Ov2CanvasSetUpTest, RowsClearLeavesTheStrideGapAndHeightZeroWritesNothing) {
    Scribble(0x800);
    Canvas(2, 0, 4, false, 3);
    MemoryWatch none = WatchMemory();
    Call(Ov2CanvasClearRows_routine, {kCanvas, 1});
    none.ExpectUnchanged();
    Canvas(2, 3, 4, false, 3); // stride 3: character 2 of each row is not the canvas's
    MemoryWatch watch = WatchMemory();
    Call(Ov2CanvasClearRows_routine, {kCanvas, 1});
    std::vector<ChangedBytes> want;
    for (u32 c = 0; c < 9; c++)
        if (c % 3 != 2) want.push_back({kArea + 32 * c, std::vector<u8>(32, 0x11)});
    watch.ExpectChanges(want);
}

TEST_F(Ov2CanvasSetUpTest, ClearAreaChangesExactlyTheRectangle) {
    struct Case {
        bool obj;
        u32 w, h, bpp, param;
        s32 x, y, width, height;
    };
    const Case cases[] = {
        {false, 4, 3, 4, 4, 0, 0, 8, 8},
        {false, 4, 3, 4, 4, 9, 9, 1, 1},
        {false, 4, 3, 4, 5, 3, 5, 13, 10},
        {false, 4, 3, 8, 4, 7, 1, 18, 22},
        {false, 4, 3, 4, 4, 0, 0, 32, 24},
        {false, 4, 3, 4, 4, 5, 5, 0, 4},
        {true, 12, 10, 4, 0x0303, 60, 50, 30, 25},
        {true, 12, 10, 8, 0x0303, 0, 60, 96, 20},
        {true, 5, 3, 4, 0x0102, 3, 3, 30, 17},
        {false, 9, 9, 4, 9, 60, 59, 5, 9}, // from column and row 7: the character index, not a near one
    };
    for (const Case& c : cases) {
        Scribble(0x4000);
        Canvas(c.w, c.h, c.bpp, c.obj, c.param);
        std::vector<u32> before;
        for (u32 y = 0; y < c.h * 8; y++)
            for (u32 x = 0; x < c.w * 8; x++) before.push_back(Pixel(x, y));
        const u32 colour = c.bpp == 4 ? 0x6 : 0xC6;
        const u32 used = c.obj ? c.w * c.h : (c.h - 1) * c.param + c.w;
        MemoryWatch watch = WatchMemory();
        Call(c.obj ? Ov2CanvasClearAreaObj1D_routine : Ov2CanvasClearAreaRows_routine,
             {kCanvas, colour, static_cast<u32>(c.x), static_cast<u32>(c.y)},
             {static_cast<u32>(c.width), static_cast<u32>(c.height)});
        // Nothing outside the canvas's characters; inside, the pixels below.
        watch.ExpectChanges({{kArea, Bytes(kArea, used * c.bpp * 8)}});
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
    MemoryWatch watch = WatchMemory();
    Call(Ov2CanvasClearAreaRows_routine, {kCanvas, 0xC6, 0, 0}, {8, 8});
    watch.ExpectChanges({{kArea, std::vector<u8>(0x400, Peek8(kArea))}});
}

TEST_F(Ov2CanvasSetUpTest, ClearAreaWithANegativeCornerReachesBeforeTheArea) {
    // Rows layout, 4 x 3 characters, stride 5. From (-3, -2), 8 x 6: pixels 5-7 of the column at
    // -8 and 0-4 of the one at 0, rows 6-7 of the character row at -8 and 0-3 of the row at 0. The
    // characters of row -1 and column -1 lie before the area: the corners are signed, unclipped.
    Scribble(0x4000);
    Canvas(4, 3, 4, false, 5);
    const u32 from = kArea - 192;
    std::vector<u8> want = Bytes(from, 192 + 32);
    const auto fill = [&](u32 ch, u32 x0, u32 x1, u32 y0, u32 y1) {
        for (u32 y = y0; y < y1; y++)
            for (u32 x = x0; x < x1; x++) {
                u8& b = want[ch - from + 4 * y + x / 2];
                b = x % 2 ? (b & 0x0F) | 0x60 : (b & 0xF0) | 0x06;
            }
    };
    fill(kArea - 192, 5, 8, 6, 8), fill(kArea - 160, 0, 5, 6, 8);
    fill(kArea - 32, 5, 8, 0, 4), fill(kArea, 0, 5, 0, 4);
    MemoryWatch watch = WatchMemory();
    Call(Ov2CanvasClearAreaRows_routine, {kCanvas, 6, static_cast<u32>(-3), static_cast<u32>(-2)}, {8, 6});
    watch.ExpectChanges({{from, want}});
}

} // namespace
} // namespace canvas_test
