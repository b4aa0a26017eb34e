// The per-frame update on a real console: priorities and the panel list of
// layer-0 windows, content bytes in VRAM, palette and map marks, the light
// update, and the display hand-over into VRAM and palette memory.
#include "game/main/windows/tests/window_fixture.h"

namespace manager_test {
namespace {

using namespace wintest;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

class WindowManagerTest : public WindowTest {};

TEST_F(WindowManagerTest, Layer0WindowsGetPrioritiesBackToFrontAndPanelsWhenFramed) {
    const u32 back = Create(1, 1, 4, 2, 0, -1, 5);
    const u32 middle = Create(2, 6, 3, 3, 0, -3, 4); // frameless
    const u32 front = Create(8, 2, 2, 2, 0, -2, 3);
    const u32 sub = Create(8, 2, 2, 2, 1, -1, 6); // other layers take no priority
    for (u32 id : {back, middle, front, sub}) Call(WindowShow_routine, {id, 0});
    const u32 hidden = Create(3, 3, 1, 1, 0, -1, 1); // created, never shown: zero rectangles
    // Frame-panel values are whole halfwords.
    for (u32 row = 0; row < 3; row++)
        for (u32 i = 0; i < 4; i++) Put16(kFramePanels + row * kFramePanelRow + 2 * i, 0x8100 | (4 * row + i + 1));
    Put16(Slot(front) + kSlotBackPanel + kGfxWidth, 256); // 32 tiles wide: a background all the same
    // Priorities are set whole over what an earlier frame left, a high byte included.
    for (u32 id : {back, middle, front, hidden})
        for (u32 panel : {kSlotFramePanel, kSlotBackPanel}) Put16(Slot(id) + panel + kGfxPriority, 0x5A5A);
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
        EXPECT_EQ(Peek16(Slot(back) + kSlotFramePanel + kGfxSelect2 + 2 * i), 0x8100 | (i + 1));
        EXPECT_EQ(Peek16(Slot(front) + kSlotFramePanel + kGfxSelect2 + 2 * i), 0x8100 | (i + 5));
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
    // The count is a signed halfword: a negative one (a low byte of 1) draws no panel.
    callLog.calls.clear();
    Put16(kGlobals + kGlobPanelCount, 0xFF01);
    CallChanging(WindowPanelsDraw_routine, {}, {});
    ExpectCallsTo(ObjRecVeneer1f2a0_routine, {});
    Put16(kGlobals + kGlobPanelCount, 0x0702); // a high byte the reset clears too
    CallChanging(WindowPanelsReset_routine, {}, {At16(kGlobals + kGlobPanelCount, 0)});
    // The colour row is a signed halfword: a row above the table's base. The
    // frame colour byte and its column are whole bytes.
    constexpr u32 kColour = 0x8C, kColumn = 0xC5;
    Put8(kScreenColour, kColour);
    Put8(kColumns + kColour, kColumn);
    for (const s32 row : {-2, -384}) {
        SCOPED_TRACE(row);
        Put16(kGlobals + kGlobColourRow, static_cast<u16>(row));
        Call(WindowManagerUpdate_routine, {1});
        EXPECT_EQ(Peek32(Slot(back) + kSlotFramePanel + kGfxPalette),
                  kColourTable + static_cast<u32>(row * 256 + static_cast<s32>(kColumn)) * 2);
    }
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
    // Each upload holds the video resource (mask 8) and lets it go.
    ExpectCallsTo(ResourceMaskAcquire_routine, {{8}, {8}});
    ExpectCallsTo(ResourceMaskRelease_routine, {{8}, {8}});
    // A changed byte goes over after a rewind only.
    Put8(mainContent, 0xEE);
    Frame();
    EXPECT_EQ(Peek8(kMainVram + mainTile * 64), 1u);
    Call(WindowRewind_routine, {main});
    Frame();
    EXPECT_EQ(Peek8(kMainVram + mainTile * 64), 0xEEu);
    // The hand-over alone: under the display lock, the marked map and palette sent and unmarked.
    Put8(kMapRecords + 0x40 + kBgMapDirty, 1);
    Put8(kPaletteBufs + 0x40 + kPaletteBufDirty, 1);
    Put16(kMapCells + 0x800 + 7 * 64 + 8, 0x0123);
    Put16(kPaletteData + 0x40 + 2, 0x1357);
    callLog.calls.clear();
    MemoryWatch upload = WatchMemory();
    Call(WindowDisplayUpload_routine, {});
    // The maps' scroll registers are the map upload's own (its tests check them).
    upload.ExpectChangesWithin(
        {{0x01FF8000, 0x05000000}, {0x08000000, 0x0B000000}},
        upload.AsLeftWithin({{0x04000000, 0x04001000}}) +
            std::vector{At8(kMapRecords + 0x40 + kBgMapDirty, 0), At8(kPaletteBufs + 0x40 + kPaletteBufDirty, 0)});
    ExpectCallsTo(ResourceMaskAcquire_routine, {{8}});
    ExpectCallsTo(ResourceMaskRelease_routine, {{8}});
    EXPECT_EQ(CallOrder().front(), ResourceMaskAcquire_routine.address);
    EXPECT_EQ(CallOrder().back(), ResourceMaskRelease_routine.address);
    EXPECT_EQ(VramCell(1, 4, 7), 0x0123u);
    EXPECT_EQ(Peek16(0x05000402), 0x1357u);
}

TEST_F(WindowManagerTest, NoWindowsWalkNoListInEitherUpdate) {
    // Both lists end at once: no window to draw a cursor or a panel for.
    ASSERT_EQ(Peek8(kGlobals + kGlobDepthHead), 0xFEu);
    ASSERT_EQ(Peek8(kGlobals + kGlobCursorHead), 0xFEu);
    Put8(kBufDirty, 1);
    MemoryWatch light = WatchMemory();
    Call(WindowManagerUpdate_routine, {0});
    light.ExpectChanges({At8(kDirty + kDirtyFull, 0), At8(kBufDirty, 0), At8(kMapRecords + kBgMapDirty, 1),
                         At32(kMainBuffers + kBufCount, 0)});
    Put16(kGlobals + kGlobPanelCount, 0x0707);
    // Palette request A taken: its byte cleared alone, the empty cursor list's head after it kept.
    Put8(kGlobals + kGlobPaletteReqA, 1);
    MemoryWatch full = WatchMemory();
    Call(WindowManagerUpdate_routine, {1});
    full.ExpectChangesWithin({{0x01FF8000, 0x06000000}, {0x07000000, 0x08000000}},
                             {At8(kDirty + kDirtyFull, 1), At8(kGlobals + kGlobCursorHead, 0xFE),
                              At16(kGlobals + kGlobPanelCount, 0), At8(kGlobals + kGlobPaletteReqA, 0),
                              At8(kPaletteBufs + kPaletteBufDirty, 1), At16(kBufIndex, 1)}); // the buffers swapped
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
    Put8(kDirty + kDirtyFull + 1, 0x85); // beside the full mark: kept
    callLog.calls.clear();
    MemoryWatch light = WatchMemory();
    Call(WindowManagerUpdate_routine, {0});
    // The full mark cleared; the front buffer flushed (its empty queue emptied), its map marked.
    light.ExpectChanges({At8(kDirty + kDirtyFull, 0), At8(kBufDirty, 0), At8(kMapRecords + kBgMapDirty, 1),
                         At32(kMainBuffers + kBufCount, 0)});
    EXPECT_EQ(Peek8(kDirty + kDirtyFull), 0u);
    EXPECT_EQ(Peek32(Slot(id) + kSlotPending), 128u) << "no content copied";
    EXPECT_EQ(FrontIndex(), 0u) << "no swap";
    EXPECT_EQ(Peek8(kDirty + kDirtyLayer1), 1u);
    EXPECT_EQ(Peek8(kGlobals + kGlobPaletteReqB), 1u);
    EXPECT_EQ(Peek8(kBufDirty), 0u) << "the front buffer flushed";
    EXPECT_EQ(Peek32(kEntries + id * kEntrySize + kEntryState + kCurMode), 0u) << "requests are not taken";
    // The full update takes it, marks palettes and maps and swaps.
    const u32 s = Slot(id), e = kEntries + id * kEntrySize, state = e + kEntryState, req = s + kSlotCursor;
    for (u32 i = 0; i < 4; i++) Plant32(req + kReqX + 4 * i, 0x31 + 0x10 * i);
    Put8(req + kReqArrowOn, 1);
    Plant32(req + kReqArrowX, 0x71);
    Plant32(req + kReqArrowY, 0x81);
    Call(WindowRewind_routine, {id});
    const u32 content = Peek32(s + kSlotContent), dest = Peek32(s + kSlotDest);
    PlantDistinct(content, 128, 5);
    Put8(e + kEntryActive, 0);
    Put8(e + kEntryActive + 1, 0x5C); // beside the active byte: kept
    Put8(e + kEntryNext, 0x33);
    Put8(e + kEntryNext + 1, 0x5D); // beside the next link: kept
    // Requests B and C together, each clearing its own byte; the dirty bytes' neighbours kept.
    Put8(kGlobals + kGlobPaletteReqC, 0x80);
    Put8(kPaletteBufs + 0x20 + kPaletteBufDirty + 1, 0x5A);
    Put8(kPaletteBufs + 0x40 + kPaletteBufDirty + 1, 0x5B);
    // Both maps marked, the bytes beside their marks kept.
    Put8(kDirty + kDirtyLayer2, 1);
    Put8(kDirty + kDirtyTranslucent, 0x81);
    Put8(kDirty + 2, 0x82);
    callLog.calls.clear();
    MemoryWatch full = WatchMemory();
    Call(WindowManagerUpdate_routine, {1});
    // VRAM is the console's own, outside the watch's flat memory: read back below.
    full.ExpectChangesWithin(
        {{0x01FF8000, 0x06000000}, {0x07000000, 0x08000000}},
        {At8(kDirty + kDirtyFull, 1), At8(kGlobals + kGlobCursorHead, id), At16(kGlobals + kGlobPanelCount, 0),
         At8(s + kSlotNew, 0), At8(e + kEntryActive, 1),
         // The request taken, then one frame of the arrow cursor drawn on the sub object.
         At32(state + kCurMode, 3), At8(req + kReqChanged, 0), At32(state + kCurCounter, 1),
         At32(state + kCurX, 0x31), At32(state + kCurY, 0x41), At32(state + kCurX2, 0x51), At32(state + kCurY2, 0x61),
         At8(state + kCurArrowOn, 1), At8(state + kCurArrowBack, 0), At32(state + kCurArrowX, 0x71),
         At32(state + kCurArrowY, 0x81), At16(kCursorObjSub + kObjRecX, 0x31), At16(kCursorObjSub + kObjRecY, 0x41),
         At8(e + kEntryNext, 0xFE),
         // Palette request B, the content whole, the swap, the layer-1 map marked.
         At8(kGlobals + kGlobPaletteReqB, 0), At8(kPaletteBufs + 0x20 + kPaletteBufDirty, 1),
         At8(kGlobals + kGlobPaletteReqC, 0), At8(kPaletteBufs + 0x40 + kPaletteBufDirty, 1),
         At32(s + kSlotSource, content + 128), At32(s + kSlotDest, dest + 128), At32(s + kSlotPending, 0),
         At16(kBufIndex, 1), At8(kDirty + kDirtyLayer1, 0), At8(kMapRecords + 0x40 + kBgMapDirty, 1),
         At8(kDirty + kDirtyLayer2, 0), At8(kMapRecords + 0x80 + kBgMapDirty, 1)});
    ExpectCallsTo(ObjRecSetup_routine, {{kCursorObjSub, 0, 0, 124, 14, 4, 1, 1}});
    ExpectCallsTo(ObjRecTick_routine, {{kCursorObjSub}, {kPointerObj}}); // the pointer ticks every frame
    EXPECT_EQ(Bytes(dest, 128), Bytes(content, 128));
    EXPECT_EQ(Peek32(kEntries + id * kEntrySize + kEntryState + kCurMode), 3u);
    EXPECT_EQ(Peek8(kDirty + kDirtyLayer1), 0u);
    EXPECT_EQ(Peek8(kMapRecords + 0x40 + kBgMapDirty), 1u);
    EXPECT_EQ(Peek8(kPaletteBufs + 0x20 + kPaletteBufDirty), 1u);
    EXPECT_EQ(FrontIndex(), 1u);
    EXPECT_EQ(Peek32(Slot(id) + kSlotPending), 0u);
    // A slot gone idle while still in the depth list: its entry drops out and its cursor goes idle.
    Put8(s + kSlotState, 0);
    Put8(e + kEntryNext, 0x33);
    Put16(state + kCurSequence, 0x1234);
    callLog.calls.clear();
    MemoryWatch idle = WatchMemory();
    Call(WindowManagerUpdate_routine, {1});
    idle.ExpectChangesWithin({{0x01FF8000, 0x06000000}, {0x07000000, 0x08000000}},
                             {At8(kDirty + kDirtyFull, 1), At8(kGlobals + kGlobCursorHead, id),
                              At16(kGlobals + kGlobPanelCount, 0), At8(e + kEntryActive, 0),
                              At32(state + kCurMode, 0), At16(state + kCurSequence, 0xFFFF),
                              At32(state + kCurCounter, 0), At8(e + kEntryNext, 0xFE), At16(kBufIndex, 0)});
}

} // namespace
} // namespace manager_test
