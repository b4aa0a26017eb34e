// The per-frame update on a real console: priorities and the panel list of
// layer-0 windows, content bytes in VRAM, palette and map marks, the light
// update, and the display hand-over into VRAM and palette memory.
#include "game/main/windows/tests/window_fixture.h"

namespace manager_test {
namespace {

using namespace wintest;

class WindowManagerTest : public WindowTest {};

TEST_F(WindowManagerTest, Layer0WindowsGetPrioritiesBackToFrontAndPanelsWhenFramed) {
    const u32 back = Create(1, 1, 4, 2, 0, -1, 5);
    const u32 middle = Create(2, 6, 3, 3, 0, -3, 4); // frameless
    const u32 front = Create(8, 2, 2, 2, 0, -2, 3);
    const u32 sub = Create(8, 2, 2, 2, 1, -1, 6); // other layers take no priority
    for (u32 id : {back, middle, front, sub}) Call(WindowShow_routine, {id, 0});
    const u32 hidden = Create(3, 3, 1, 1, 0, -1, 1); // created, never shown: zero rectangles
    Call(WindowManagerUpdate_routine, {1});
    struct Expect {
        u32 id, frame, background;
    };
    for (const Expect e :
         {Expect{back, 25, 26}, Expect{middle, 23, 24}, Expect{front, 21, 22}, Expect{hidden, 19, 20}}) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(Peek16(Slot(e.id) + kSlotFramePanel + kGfxPriority), e.frame);
        EXPECT_EQ(Peek16(Slot(e.id) + kSlotBackPanel + kGfxPriority), e.background);
        // The frame colour of the main screen (byte 1) picks column 19 of colour row 5.
        EXPECT_EQ(Peek32(Slot(e.id) + kSlotFramePanel + kGfxPalette), kColourTable + (5 * 256 + 19) * 2);
        EXPECT_EQ(Peek8(Slot(e.id) + kSlotNew), 0u);
    }
    EXPECT_EQ(Peek16(Slot(sub) + kSlotFramePanel + kGfxPriority), 10u);
    // Two panels: the back window's (frame row 0) and the front one's (row 1).
    ASSERT_EQ(Peek16(kGlobals + kGlobPanelCount), 2u);
    EXPECT_EQ(Bytes(kPanelList, 64), Bytes(Slot(back) + kSlotBackPanel, 64));
    EXPECT_EQ(Bytes(kPanelList + 64, 64), Bytes(Slot(back) + kSlotFramePanel, 64));
    EXPECT_EQ(Bytes(kPanelList + 128 + 64, 64), Bytes(Slot(front) + kSlotFramePanel, 64));
    for (u32 i = 0; i < 4; i++) {
        EXPECT_EQ(Peek16(Slot(back) + kSlotFramePanel + kGfxSelect2 + 2 * i), i + 1);
        EXPECT_EQ(Peek16(Slot(front) + kSlotFramePanel + kGfxSelect2 + 2 * i), i + 5);
        EXPECT_EQ(Peek16(Slot(middle) + kSlotFramePanel + kGfxSelect2 + 2 * i), i == 2 || i == 3 ? 24u : 0u);
    }
    // The cursor list repeats the depth list; the panels go to the renderer in pairs.
    EXPECT_EQ(static_cast<s8>(Peek8(kGlobals + kGlobCursorHead)), static_cast<s8>(Peek8(kGlobals + kGlobDepthHead)));
    callLog.calls.clear();
    constexpr u32 kFadeTable = 0x021C0000; // a fade table with no box to draw
    Plant32(kFadePointer, kFadeTable), Put16(kFadeTable + 1156, 0);
    CallChanging(WindowPanelsDraw_routine, {}, {});
    ExpectCallsTo(ObjRecVeneer1f2a0_routine,
                  {{kPanelList}, {kPanelList + 64}, {kPanelList + 128}, {kPanelList + 192}});
    CallChanging(WindowPanelsReset_routine, {}, {At16(kGlobals + kGlobPanelCount, 0)});
    // The colour row is a signed halfword: a row above the table's base.
    Put16(kGlobals + kGlobColourRow, 0xFFFE);
    Call(WindowManagerUpdate_routine, {1});
    EXPECT_EQ(Peek32(Slot(back) + kSlotFramePanel + kGfxPalette), kColourTable + (19 - 2 * 256) * 2);
}

TEST_F(WindowManagerTest, AFrameOnTheConsoleMovesContentMapsAndPalettesIntoVideoMemory) {
    const u32 main = Create(2, 3, 2, 1, 0);
    const u32 sub = Create(4, 5, 1, 2, 1);
    for (u32 id : {main, sub}) Call(WindowShow_routine, {id, 1});
    // Content: one byte a pixel, tile by tile.
    const u32 mainContent = Peek32(Slot(main) + kSlotContent), subContent = Peek32(Slot(sub) + kSlotContent);
    for (u32 i = 0; i < 128; i++) Put8(mainContent + i, i + 1);
    for (u32 i = 0; i < 128; i++) Put8(subContent + i, 200 - i);
    Put8(kGlobals + kGlobPaletteReqA, 1);
    Put8(kGlobals + kGlobPaletteReqC, 1);
    for (u32 i = 0; i < 0x60; i += 2) Put16(kPaletteData + i, 0x7C00 + i);
    Frame();
    Frame();
    const u32 mainTile = Peek16(Slot(main) + kSlotFirstTile), subTile = Peek16(Slot(sub) + kSlotFirstTile);
    EXPECT_EQ(Bytes(kMainVram + mainTile * 64, 128), Bytes(mainContent, 128));
    EXPECT_EQ(Bytes(kSubVram + subTile * 64, 128), Bytes(subContent, 128));
    EXPECT_EQ(Peek32(Slot(main) + kSlotPending), 0u);
    EXPECT_EQ(Peek32(Slot(main) + kSlotSource), mainContent + 128);
    // Map cells: layer 0 through the cell buffers, layer 1 straight, both in VRAM.
    EXPECT_EQ(VramCell(0, 2, 3), mainTile);
    EXPECT_EQ(VramCell(0, 3, 3), mainTile + 1);
    EXPECT_EQ(VramCell(1, 4, 5), subTile);
    EXPECT_EQ(VramCell(1, 4, 6), subTile + 1);
    EXPECT_EQ(VramCell(2, 3, 4), 0x4002u) << "the layer-1 frame in the layer-2 map";
    // Palette requests +4 and +1 marked the first and third buffers, which the upload sent.
    EXPECT_EQ(Peek16(0x05000000), 0x7C00u);
    EXPECT_EQ(Peek16(0x05000400), 0x7C40u);
    EXPECT_EQ(Peek16(0x05000200), 0u);
    ASSERT_EQ(CallsTo(ResourceMaskAcquire_routine.address).size(), 2u);
    EXPECT_EQ(CallsTo(ResourceMaskAcquire_routine.address)[0].r0, 8u);
    // A changed byte goes over after a rewind only.
    Put8(mainContent, 0xEE);
    Frame();
    EXPECT_EQ(Peek8(kMainVram + mainTile * 64), 1u);
    Call(WindowRewind_routine, {main});
    Frame();
    EXPECT_EQ(Peek8(kMainVram + mainTile * 64), 0xEEu);
}

TEST_F(WindowManagerTest, ALightUpdateOnlyDrawsCursorsAndFlushes) {
    const u32 id = Create(2, 3, 2, 1, 1);
    Call(WindowManagerUpdate_routine, {1}); // links the cursor list
    Put16(kBufIndex, 0);
    Plant32(Slot(id) + kSlotCursor + kReqMode, 3);
    Put8(Slot(id) + kSlotCursor + kReqChanged, 1);
    Put8(kDirty + kDirtyLayer1, 1);
    Put8(kGlobals + kGlobPaletteReqB, 1);
    Plant32(Slot(id) + kSlotPending, 128);
    Put8(kBufDirty, 1);
    callLog.calls.clear();
    Call(WindowManagerUpdate_routine, {0});
    EXPECT_EQ(Peek8(kDirty + kDirtyFull), 0u);
    EXPECT_EQ(Peek32(Slot(id) + kSlotPending), 128u) << "no content copied";
    EXPECT_EQ(FrontIndex(), 0u) << "no swap";
    EXPECT_EQ(Peek8(kDirty + kDirtyLayer1), 1u);
    EXPECT_EQ(Peek8(kGlobals + kGlobPaletteReqB), 1u);
    EXPECT_EQ(Peek8(kBufDirty), 0u) << "the front buffer flushed";
    EXPECT_EQ(Peek32(kEntries + id * kEntrySize + kEntryState + kCurMode), 0u) << "requests are not taken";
    // The full update takes it, marks palettes and maps and swaps.
    Call(WindowManagerUpdate_routine, {1});
    EXPECT_EQ(Peek32(kEntries + id * kEntrySize + kEntryState + kCurMode), 3u);
    EXPECT_EQ(Peek8(kDirty + kDirtyLayer1), 0u);
    EXPECT_EQ(Peek8(kMapRecords + 0x40 + kBgMapDirty), 1u);
    EXPECT_EQ(Peek8(kPaletteBufs + 0x20 + kPaletteBufDirty), 1u);
    EXPECT_EQ(FrontIndex(), 1u);
    EXPECT_EQ(Peek32(Slot(id) + kSlotPending), 0u);
}

} // namespace
} // namespace manager_test
