#include <gtest/gtest.h>

#include <vector>

#include "runtime/hooks/hooks.h"
#include "runtime/settings_block.h"
#include "test_console.h"

namespace {

using namespace fentest;
using fen::s32;
using fen::u32;

constexpr u32 kCallerLr = 0x02001234;
constexpr u32 kModeState = 0x02200000, kViewX = kModeState + 0x1A224;

struct WrappedCall {
    u32 r0, r1, lr, viewX;
};
std::vector<WrappedCall> wrapped;

void Record() {
    u32* r = recomp.regs;
    wrapped.push_back({r[0], r[1], r[14], RecompRead16(kViewX)});
    r[0] = r[1] = r[2] = r[3] = 0xDEAD; // the drawing routines leave scratch behind
    recomp.nextPc = 0x0BAD0000;         // ignored by the wrapping hooks
}

} // namespace

// The grid mode's drawing routines and the camera bounds, as the hooks wrap them.
void DrawGridView() { Record(); }
void DrawGridViewColumn() {
    Record();
    fen::ReturnToLr();
}
void DrawGridViewRow() { Record(); }
u32 cameraResult = 1, cameraLo = 0, cameraHi = 0;
void CamBoundsCompute() {
    u32* r = recomp.regs;
    RecompWrite32(r[0], cameraLo);
    RecompWrite32(r[1], cameraHi);
    r[0] = cameraResult;
    fen::ReturnToLr();
}

namespace {

class WidescreenHookTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        AttachWithoutBinding(*nds);
        nds->arm9Target = ~0ull;
        wrapped.clear();
        r = recomp.regs;
        r[14] = kCallerLr;
        r[13] = 0x023FF000;
    }
    u32* r = nullptr;
};

TEST_F(WidescreenHookTest, ViewIsDrawnLeftRightThenCentred) {
    nds->Poke32(0x02353538, kModeState);
    nds->Poke16(kViewX, 100);
    HookWidescreenDraw();
    ASSERT_EQ(wrapped.size(), 3u);
    EXPECT_EQ(wrapped[0].viewX, 52u);
    EXPECT_EQ(wrapped[1].viewX, 148u);
    EXPECT_EQ(wrapped[2].viewX, 100u);
    for (const WrappedCall& c : wrapped) EXPECT_EQ(c.lr, kCallerLr);
    EXPECT_EQ(nds->ARM9Read16(kViewX), 100u);
    EXPECT_EQ(recomp.nextPc, kCallerLr);
}

TEST_F(WidescreenHookTest, ElementsArePushedOutward) {
    const struct { s32 x, passed; } cases[] = {{127, 79}, {128, 176}, {0, -48}, {-20, -68}, {255, 303}};
    for (const auto& c : cases) {
        wrapped.clear();
        r[0] = static_cast<u32>(c.x);
        r[14] = kCallerLr;
        HookWidescreenPushOut();
        ASSERT_EQ(wrapped.size(), 1u);
        EXPECT_EQ(static_cast<s32>(wrapped[0].r0), c.passed) << c.x;
        EXPECT_EQ(recomp.nextPc, kCallerLr) << "the wrapped routine returns for the hook";
    }
}

TEST_F(WidescreenHookTest, PairIsDrawnOnBothSides) {
    r[0] = 60;
    r[1] = 0x1234;
    HookWidescreenDrawTwice();
    ASSERT_EQ(wrapped.size(), 2u);
    EXPECT_EQ(wrapped[0].r0, 12u);
    EXPECT_EQ(wrapped[0].r1, 0x1234u);
    EXPECT_EQ(wrapped[1].r0, 108u);
    EXPECT_EQ(wrapped[1].r1, 0x1234u) << "restored after the first call";
    EXPECT_EQ(wrapped[1].lr, kCallerLr);
    EXPECT_EQ(recomp.nextPc, kCallerLr);
}

TEST_F(WidescreenHookTest, OffscreenTestCoversTheWiderField) {
    const struct {
        s32 x;
        u32 offscreen;
    } cases[] = {{-112, 0}, {303, 0}, {-113, 1}, {304, 1}, {0, 0}, {static_cast<s32>(0x80000000), 1}};
    for (const auto& c : cases) {
        r[0] = static_cast<u32>(c.x);
        HookIsOffscreenWide();
        EXPECT_EQ(r[0], c.offscreen) << c.x;
        EXPECT_EQ(recomp.nextPc, kCallerLr);
    }
}

TEST_F(WidescreenHookTest, CameraRangeNarrowsByTheSideColumns) {
    const u32 lo = 0x02210000, hi = 0x02210004;
    // clang-format off
    const struct {
        u32 columns, result;
        s32 lo, hi, wantLo, wantHi;
    } cases[] = {
        {43, 1, 0, 40 * 256, 20 * 256, 20 * 256},          // too narrow: centred
        {43, 1, 0, 200 * 256, 43 * 256, 157 * 256},
        {43, 1, 100, 97, 99, 99},                          // centre truncates toward zero
        {0, 1, 0, 40 * 256, 0, 40 * 256},                  // widescreen off
        {43, 0, 0, 40 * 256, 0, 40 * 256},                 // the game set no bounds
    };
    // clang-format on
    for (const auto& c : cases) {
        WidescreenColumns = c.columns;
        cameraResult = c.result, cameraLo = static_cast<u32>(c.lo), cameraHi = static_cast<u32>(c.hi);
        r[0] = lo, r[1] = hi, r[14] = kCallerLr;
        HookCameraClamp();
        EXPECT_EQ(static_cast<s32>(nds->Peek32(lo)), c.wantLo) << c.lo << ".." << c.hi << " m " << c.columns;
        EXPECT_EQ(static_cast<s32>(nds->Peek32(hi)), c.wantHi) << c.lo << ".." << c.hi << " m " << c.columns;
        EXPECT_EQ(r[0], c.result);
        EXPECT_EQ(recomp.nextPc, kCallerLr);
    }
    WidescreenColumns = 0;
}

// A map record with two layers; tile index (x, y) of layer l is 1 + x + 10 y +
// 100 l, and cell k, i of tile t reads t * 16 + 3 k + i + 1.
class TileRedrawTest : public WidescreenHookTest {
protected:
    static constexpr u32 kRecord = 0x02220000, kDefs = 0x02230000, kIndex = 0x02280000, kDest = 0x022C0000;
    void Map(u32 width, u32 height, u32 x0, u32 y0) {
        nds->Poke32(kRecord + 0x08, width);
        nds->Poke32(kRecord + 0x0C, height);
        nds->Poke32(kRecord + 0x44, x0);
        nds->Poke32(kRecord + 0x48, y0);
        for (u32 l = 0; l < 2; l++) {
            nds->Poke32(kRecord + 0x1C + 4 * l, kDefs + 0x20000 * l);
            nds->Poke32(kRecord + 0x24 + 4 * l, kIndex + 0x10000 * l);
            nds->Poke32(kRecord + 0x2C + 4 * l, kDest + 0x2000 * l);
            for (u32 y = 0; y < 40; y++)
                for (u32 x = 0; x < 64; x++) nds->Poke16(kIndex + 0x10000 * l + y * 128 + 2 * x, Tile(l, x, y));
            for (u32 t = 0; t < 600; t++)
                for (u32 k = 0; k < 9; k++) nds->Poke16(kDefs + 0x20000 * l + t * 18 + 2 * k, Cell(t, k / 3, k % 3));
            for (u32 a = 0; a < 0x1000; a += 2) nds->Poke16(kDest + 0x2000 * l + a, 0xFFFF);
        }
    }
    static u16 Tile(u32 l, u32 x, u32 y) { return static_cast<u16>(1 + x + 10 * y + 100 * l); }
    static u16 Cell(u32 t, u32 k, u32 i) { return static_cast<u16>(t * 16 + 3 * k + i + 1); }
    u32 Dest(u32 l, u32 row, u32 k, u32 offset) {
        return nds->ARM9Read16(kDest + 0x2000 * l + row * 192 + 64 * k + offset);
    }
    void Redraw(void (*hook)()) {
        r[0] = kRecord;
        r[14] = kCallerLr;
        nds->arm9Timestamp = 0;
        hook();
        EXPECT_EQ(recomp.nextPc, kCallerLr);
    }
};

TEST_F(TileRedrawTest, UnwrappedRedrawBlanksOutsideTheMapAndDrawsTheScreenRegardless) {
    Map(5, 30, 0, 2);
    Redraw(HookWideTileRedraw);
    EXPECT_EQ(nds->arm9Timestamp, 2000u);
    // Column -2 covers cells 60-62 of the second screen block; column -1, 63, 0, 1.
    for (u32 k = 0; k < 3; k++) {
        for (u32 offset : {0x838u, 0x83Au, 0x83Cu, 0x83Eu, 0x000u, 0x002u}) EXPECT_EQ(Dest(0, 0, k, offset), 0u);
        // Column 0 (cells 2-4) and column 7, past the map's width of 5 (cells 23-25).
        for (u32 i = 0; i < 3; i++) {
            EXPECT_EQ(Dest(0, 0, k, 4 + 2 * i), Cell(Tile(0, 0, 2), k, i));
            EXPECT_EQ(Dest(0, 8, k, 46 + 2 * i), Cell(Tile(0, 7, 10), k, i));
        }
    }
    // Column 13 lies past the map's edge: blank, in the second block (cells 41-43).
    EXPECT_EQ(Dest(0, 0, 0, 0x812), 0u);
    EXPECT_EQ(Dest(1, 0, 0, 4), 0xFFFFu) << "one layer only";
}

TEST_F(TileRedrawTest, WrappingRedrawTakesTheSideColumnsFromTheMapsOtherEdge) {
    Map(20, 10, 0, 8);
    Redraw(HookWideTileRedraw2Wrap);
    EXPECT_EQ(nds->arm9Timestamp, 4000u);
    for (u32 l = 0; l < 2; l++)
        for (u32 k = 0; k < 3; k++) {
            // Column -2 from map column 18, column -1 from 19 (its first cell is 63).
            for (u32 i = 0; i < 3; i++) EXPECT_EQ(Dest(l, 0, k, 0x838 + 2 * i), Cell(Tile(l, 18, 8), k, i));
            EXPECT_EQ(Dest(l, 0, k, 0x83E), Cell(Tile(l, 19, 8), k, 0));
            // Row 3 wraps to map row 1; column 13 reads map column 13.
            EXPECT_EQ(Dest(l, 3, k, 0x812), Cell(Tile(l, 13, 1), k, 0));
        }
}

TEST_F(TileRedrawTest, NegativeFirstColumnWrapsToThePositiveRemainder) {
    Map(20, 10, static_cast<u32>(-3), static_cast<u32>(-1));
    Redraw(HookWideTileRedrawWrap);
    // Column 0 is map column 17 of row 9.
    EXPECT_EQ(Dest(0, 0, 0, 4), Cell(Tile(0, 17, 9), 0, 0));
    // Without wrap, column 0 reads what lies before the index row, as the game would.
    Map(20, 10, static_cast<u32>(-3), 1);
    Redraw(HookWideTileRedraw2);
    EXPECT_EQ(Dest(1, 0, 0, 4), Cell(Tile(1, 61, 0), 0, 0));
}

} // namespace
