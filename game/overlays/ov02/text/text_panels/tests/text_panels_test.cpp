// Text panels over the overlay's real heap, task queues, entry ring and the
// canvas routines.
#include <gtest/gtest.h>

#include "game/overlays/ov02/text/text_panels/tests/panel_fixture.h"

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
        MemoryWatch watch = WatchMemory();
        const u32 panel = Call(Ov2BgCanvasOpen_routine, {c.screen, c.font}).r0;
        ASSERT_EQ(panel, BgPanel(c.screen));
        const u32 buffer = Peek32(panel + kPanelLink);
        {
            // Within main memory and the I/O registers: the panel's record (its fields below), its buffer
            // cleared on the heap, the control register, the transfer task posted. The map in video
            // memory, which the watch does not hold as the bus sees it, is read back below.
            watch.ExpectChangesWithin({{0x02000000, 0x03000000}, {0x04000000, 0x04001000}},
                                      HeapBookkeeping() +
                                          watch.AsLeftWithin({{panel, panel + kTextPanelBytes},
                                                              {kQueueTable, kQueueData + 2 * kQueueDataBytes},
                                                              {0x04000280, 0x040002C0}}) +
                                          std::vector{ZerosAt(buffer, c.w * c.h * 32), At16(bgcnt, 0x0C03)});
            CheckStoreWidths(watch);
            // The control register written whole twice: the mosaic bit off, then the map block.
            EXPECT_EQ(StoresIn(watch, bgcnt, bgcnt + 2),
                      (std::vector<std::vector<u32>>{{bgcnt, 2, 0xFFBF}, {bgcnt, 2, 0x0C03}}));
        }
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
        SCOPED_TRACE(c.panel);
        Put8(kState + kStateTransferFlags, 0), Put8(kState + kStateTransferFlags + 1, 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2BgCanvasMarkDirty_routine, {c.panel}).r0, 1u);
        watch.ExpectChanges({At8(kState + kStateTransferFlags + c.flag, 1)}); // a byte, the other screen's kept
        CheckStoreWidths(watch);
    }
}

TEST_F(Ov2TextPanelTest, EndReleasesTheScreensPanel) {
    // The release ends the panel's transfer task, clears BG0's characters (0x6000 bytes for the
    // first panel, 0x3000 for the other) and frees the panel's buffer.
    // The release at its pool word, run as it is: the end's jump hands it (panel, its size, the first panel).
    OverlayThrough(2, kRelease, &Ov2EntryRelease);
    for (u32 screen : {0u, 1u}) {
        SCOPED_TRACE(screen);
        PlantQueues(8);
        const u32 panel = Call(Ov2BgCanvasOpen_routine, {screen, 0}).r0;
        const u32 node = Peek32(panel + kPanelTask), chars = 0x06000000 + (Peek16(kBgCnt0) >> 2 & 0xF) * 0x4000;
        const size_t used = Blocks(kArena + kHeapUsedList).size();
        const u32 bytes = screen == 0 ? 0x6000 : 0x3000;
        Fill(chars, bytes + 2, 0xAB);
        const std::vector<u32> headers = HeapHeaders();
        MemoryWatch watch = WatchMemory();
        ForgetCalls();
        Call(Ov2BgCanvasEnd_routine, {screen});
        ExpectCallsTo(kRelease, {{panel, kTextPanelBytes, BgPanel(0)}});
        EXPECT_EQ(CallsTo(kRelease).at(0).lr, fentest::kTestReturn) << "a jump: the end's own return";
        EXPECT_EQ(Blocks(kArena + kHeapUsedList).size(), used - 1) << "the buffer freed";
        // The buffer's word cleared, the transfer task ended, the characters cleared to their last byte.
        watch.ExpectChanges(std::vector<ChangedBytes>{At32(panel + kPanelLink, 0), ZerosAt(chars, bytes)} +
                            RemovalAsked(1, node, 0) + HeapBookkeeping(kArena, headers));
        CheckStoreWidths(watch);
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
        Put16(Channel(c.screen) + kRangeTail + kRangeKey, 0x0C + (c.w * c.h + 3) / 4);
        ForgetCalls();
        Plant32(kCountWord, 0xCCCCCCCC);
        const u32 stockTop = Peek8(kPanelRing + kRingTop), stock = Peek32(Channel(c.screen) + kRangeRing);
        MemoryWatch open = WatchMemory();
        const u32 panel = Call(Ov2ObjCanvasOpen_routine, {c.screen, c.w, c.h, 5}, {kCountWord, 1}).r0;
        EXPECT_EQ(panel, kState + kStatePanelStock + kTextPanelBytes * 31) << "the ring's top record";
        // Within main memory and the I/O registers: the record taken off the ring (its fields below),
        // the range taken in the channel, the OBJ count (the characters in video memory are read back
        // below).
        open.ExpectChangesWithin(
            {{0x02000000, 0x03000000}, {0x04000000, 0x04001000}},
            open.AsLeftWithin({{panel, panel + kTextPanelBytes},
                               {Channel(c.screen), Channel(c.screen) + kRangePoolBytes},
                               {stock, stock + 0x40},
                               {0x04000280, 0x040002C0}}) +
                std::vector{At8(kPanelRing + kRingTop, stockTop - 1), At32(kCountWord, c.count)});
        CheckStoreWidths(open);
        // An OBJ panel's unit is a halfword (the same place holds a background panel's task word).
        EXPECT_EQ(StoresIn(open, panel + kPanelUnit, panel + kPanelUnit + 2),
                  (std::vector<std::vector<u32>>{{panel + kPanelUnit, 2, 0x0C}}));
        // The screen's range channel: (w x h + 3) / 4 units from its top (here ending at unit 0x0C + that).
        const u32 units = (c.w * c.h + 3) / 4, node = Peek32(panel + kPanelLink);
        EXPECT_EQ(Ranges(c.screen), (std::vector<std::pair<u32, u32>>{{0x0C, units}}));
        EXPECT_EQ(Ranges(1 - c.screen), (std::vector<std::pair<u32, u32>>{}));
        EXPECT_LT(node - Channel(c.screen), 8 * kRangeRecordBytes) << "a node of the screen's channel";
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
        {
            // The panel pushed back on the text state's ring; the range's release is the channel's own.
            const u32 top = Peek8(kPanelRing + kRingTop), channelRing = Peek32(Channel(c.screen) + kRangeRing);
            MemoryWatch watch = WatchMemory();
            Call(Ov2ObjCanvasClose_routine, {panel});
            watch.ExpectChanges(std::vector<ChangedBytes>{At32(kPanelRing + kRingSlots + 4 * top, panel),
                                                          At8(kPanelRing + kRingTop, top + 1)} +
                                watch.AsLeftWithin({{Channel(c.screen), Channel(c.screen) + kRangePoolBytes},
                                                    {channelRing, channelRing + 0x40},
                                                    {0x04000280, 0x040002C0}}));
            CheckStoreWidths(watch);
        }
        EXPECT_EQ(Ranges(c.screen), (std::vector<std::pair<u32, u32>>{})) << "the range given back";
        const u32 channelRing = Peek32(Channel(c.screen) + kRangeRing);
        EXPECT_EQ(Peek32(channelRing + kRingSlots + 4 * (Peek8(channelRing + kRingTop) - 1)), node)
            << "its node back in the channel's stock";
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
            MemoryWatch watch = WatchMemory();
            if (rect) {
                Call(Ov2CanvasTextInRect_routine, {panel, 60, 60, 40}, {50, 1, kTextRectBottom, kText});
            } else {
                Call(Ov2CanvasTextAt_routine, {panel, 60, 60, 1}, {0, kText});
            }
            // Nothing but the canvas's pixels (checked below) changes: the pen and layout stay on the stack.
            watch.ExpectChanges(watch.AsLeftWithin({{kArea, kArea + 16 * 16 * 32}}));
            CheckStoreWidths(watch);
            // In the rectangle the text sits 50 - 10 lower, perpendicular to the direction.
            const s32 x = 60 + (rect ? -c.by * 40 : 0) + c.ax, y = 60 + (rect ? c.bx * 40 : 0) + c.ay;
            std::set<std::pair<s32, s32>> want{{x, y}, {x + 6 * c.bx, y + 6 * c.by}};
            EXPECT_EQ(Drawn(panel), want) << "kind " << int(c.kind) << (rect ? " in the rectangle" : " at the point");
        }
    }
}

} // namespace
} // namespace text_panels_test
