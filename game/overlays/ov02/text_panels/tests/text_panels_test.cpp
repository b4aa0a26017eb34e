// Text panels over the overlay's real heap, task queues, entry ring and the
// canvas routines.
#include <gtest/gtest.h>

#include "game/overlays/ov02/text_panels/tests/panel_fixture.h"

namespace text_panels_test {
namespace {
using namespace ov02test;

TEST_F(Ov2TextPanelTest, BackgroundPanelOpensWithBufferMapAndTransferTask) {
    struct Case {
        u32 screen, font, w, h, first, map;
    };
    for (const Case c : {Case{0, 1, 32, 24, 0, 0x06006000}, Case{1, 0, 30, 12, 0x40, 0x06206000}}) {
        const u32 bgcnt = c.screen == 0 ? kBgCnt0 : kBgCnt1;
        nds->ARM9Write16(bgcnt, 0xFFFF);
        Fill(c.map, 0x800, 0xEE);
        ForgetCalls();
        const u32 panel = Call(Ov2BgCanvasOpen_routine, {c.screen, c.font}).r0;
        ASSERT_EQ(panel, BgPanel(c.screen));
        const u32 buffer = Peek32(panel + kPanelLink);
        EXPECT_EQ(Peek32(panel + kCanvasArea), buffer);
        EXPECT_EQ(buffer % 32, 0u);
        EXPECT_TRUE(buffer >= kArena && buffer + c.w * c.h * 32 <= kArena + kArenaBytes);
        EXPECT_EQ(Peek32(panel + kCanvasWidth), c.w);
        EXPECT_EQ(Peek32(panel + kCanvasHeight), c.h);
        EXPECT_EQ(Peek8(panel + kCanvasBpp), 4u);
        EXPECT_EQ(Peek32(panel + kCanvasParam), c.w);
        EXPECT_EQ(Peek32(panel + kCanvasOps), kRowsOps);
        EXPECT_EQ(Peek32(panel + kPanelText), panel);
        EXPECT_EQ(Peek32(panel + kPanelFont), kState + 8 * c.font);
        EXPECT_EQ(Peek32(panel + kPanelHSpace), 1u);
        EXPECT_EQ(Peek32(panel + kPanelVSpace), 1u);
        EXPECT_EQ(Peek16(bgcnt), 0x0C03u) << "priority kept, map block 12";
        for (u32 y = 0; y < 32; y++)
            for (u32 x = 0; x < 32; x++) {
                const u32 want = x < c.w && y < c.h ? 0xF000 | (c.first + y * c.w + x) : 0xEEEE;
                ASSERT_EQ(Peek16(c.map + 2 * (32 * y + x)), want) << x << "," << y;
            }
        EXPECT_EQ(Bytes(buffer, c.w * c.h * 32), std::vector<u8>(c.w * c.h * 32, 0)) << "cleared to colour 0";
        const u32 node = Peek32(panel + kPanelTask);
        EXPECT_EQ(Queued(1), std::vector<u32>{node});
        EXPECT_EQ(Peek32(node + kTaskRoutine), kTransferTask);
        EXPECT_EQ(Peek32(node + kTaskArg), kState + kStateTransferFlags + c.screen);
        EXPECT_EQ(Peek8(node + kTaskPriority), 200u);
        PlantQueues(8);
    }
}

TEST_F(Ov2TextPanelTest, MarkDirtySetsTheFlagOfThePanelsScreen) {
    struct Case {
        u32 panel, flag;
    };
    for (const Case c : {Case{BgPanel(0), 0}, Case{BgPanel(1), 1}, Case{kState + kStatePanelStock, 1}, Case{0, 1}}) {
        Put8(kState + kStateTransferFlags, 0), Put8(kState + kStateTransferFlags + 1, 0);
        EXPECT_EQ(Call(Ov2BgCanvasMarkDirty_routine, {c.panel}).r0, 1u);
        EXPECT_EQ(Peek8(kState + kStateTransferFlags + c.flag), 1u) << std::hex << c.panel;
        EXPECT_EQ(Peek8(kState + kStateTransferFlags + (1 - c.flag)), 0u) << std::hex << c.panel;
    }
}

TEST_F(Ov2TextPanelTest, EndHandsThePanelToTheRelease) {
    for (u32 screen : {0u, 1u}) {
        ForgetCalls();
        EXPECT_EQ(Call(Ov2BgCanvasEnd_routine, {screen}).r0, 0x77u);
        const auto* release = Only(kRelease);
        ASSERT_NE(release, nullptr);
        EXPECT_EQ(release->r0, BgPanel(screen));
        EXPECT_EQ(release->r1, kTextPanelBytes);
        EXPECT_EQ(release->r2, BgPanel(0));
    }
}

TEST_F(Ov2TextPanelTest, ObjPanelOpensInObjCharacterMemoryAndCloses) {
    struct Case {
        u32 screen, w, h, count, base;
    };
    // 28 x 2: three 64-pixel columns and a 32-pixel one, two OBJs each below 64 pixels: 7.
    for (const Case c : {Case{0, 28, 2, 7, 0x06400000}, Case{1, 4, 4, 1, 0x06600000}}) {
        const u32 area = c.base + 0x0C * 128;
        Fill(area, c.w * c.h * 32 + 32, 0xFF);
        ForgetCalls();
        Plant32(kCountWord, 0xCCCCCCCC);
        const u32 panel = Call(Ov2ObjCanvasOpen_routine, {c.screen, c.w, c.h, 5}, {kCountWord, 1}).r0;
        EXPECT_EQ(panel, kState + kStatePanelStock + kTextPanelBytes * 31) << "the ring's top record";
        const auto* alloc = Only(Ov2BlockAllocB_routine.address);
        ASSERT_NE(alloc, nullptr);
        EXPECT_EQ(alloc->r0, c.screen);
        EXPECT_EQ(alloc->r1, c.w * c.h);
        EXPECT_EQ(alloc->r2, 5u);
        EXPECT_EQ(Peek32(panel + kPanelLink), kRangeRecord + c.screen);
        EXPECT_EQ(Peek16(panel + kPanelUnit), 0x0Cu);
        EXPECT_EQ(Peek8(panel + kPanelObjWidth), c.w);
        EXPECT_EQ(Peek8(panel + kPanelObjHeight), c.h);
        EXPECT_EQ(Peek32(kCountWord), c.count);
        EXPECT_EQ(Peek32(panel + kCanvasArea), area);
        EXPECT_EQ(Peek32(panel + kCanvasOps), kObjOps);
        EXPECT_EQ(Peek32(panel + kPanelFont), kState + 8);
        EXPECT_EQ(Peek32(panel + kPanelText), panel);
        EXPECT_EQ(Bytes(area, c.w * c.h * 32), std::vector<u8>(c.w * c.h * 32, 0)) << "cleared";
        EXPECT_EQ(Peek32(area + c.w * c.h * 32), 0xFFFFFFFFu);
        Call(Ov2ObjCanvasClose_routine, {panel});
        const auto* drop = Only(Ov2ResourceDropB_routine.address);
        ASSERT_NE(drop, nullptr);
        EXPECT_EQ(drop->r0, kRangeRecord + c.screen);
        EXPECT_EQ(Peek8(kPanelRing + kRingTop), 32u) << "back on the ring";
        EXPECT_EQ(Peek32(kPanelRing + kRingSlots + 4 * 31), panel);
    }
}

// The dot font draws one pixel per character; "AB" advances 5 + 1.
TEST_F(Ov2TextPanelTest, PanelTextRunsInTheFontsDirection) {
    const u32 panel = kState + kStatePanelStock;
    Canvas(16, 16, 4, false, 16, panel);
    Plant32(panel + kPanelText, panel), Plant32(panel + kPanelFont, kState);
    Plant32(panel + kPanelHSpace, 1), Plant32(panel + kPanelVSpace, 1);
    Text({'A', 'B', 0});
    struct Case {
        u8 kind;
        s32 ax, ay, bx, by; // pen adjustment of the kind, then the direction
    };
    const Case cases[] = {{0, 0, 0, 1, 0},   {7, 0, 0, 1, 0},    {1, -8, 0, 0, 1},
                          {2, -8, 0, 0, 1},  {3, -1, -8, -1, 0}, {4, -1, -8, -1, 0},
                          {5, 0, -8, 0, -1}, {6, 0, -8, 0, -1},  {8, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        nds->ARM9Write8(kDotGlyphs + kGlyphRotation, c.kind);
        for (bool rect : {false, true}) {
            Fill(kArea, 16 * 16 * 32, 0);
            if (rect) {
                Call(Ov2CanvasTextInRect_routine, {panel, 60, 60, 40}, {50, 1, kTextRectBottom, kText});
            } else {
                Call(Ov2CanvasTextAt_routine, {panel, 60, 60, 1}, {0, kText});
            }
            // In the rectangle the text sits 50 - 10 lower, perpendicular to the direction.
            const s32 x = 60 + (rect ? -c.by * 40 : 0) + c.ax, y = 60 + (rect ? c.bx * 40 : 0) + c.ay;
            std::set<std::pair<s32, s32>> want{{x, y}, {x + 6 * c.bx, y + 6 * c.by}};
            EXPECT_EQ(Drawn(panel), want) << "kind " << int(c.kind) << (rect ? " in the rectangle" : " at the point");
        }
    }
}

} // namespace
} // namespace text_panels_test
