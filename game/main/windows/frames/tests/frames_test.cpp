// Showing and hiding windows: panel rectangles, the layer-1 frames in the
// layer-2 map against an independent painter, erase, move and restyle.
#include "game/main/windows/tests/painter.h"
#include "game/main/windows/tests/window_fixture.h"

namespace frames_test {
namespace {

using namespace wintest;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

class WindowFramesTest : public WindowTest {
protected:
    // Every slot's panel rectangles as halfwords and the redraw mask as a word: a rectangle halfword
    // stored as a byte keeps an old high byte, the mask stored as a halfword drops a layer past 15.
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a >= kMaskRecord + kRedrawMask && a < kMaskRecord + kRedrawMask + 4) return 4;
            if (a < kSlots || a >= kSlots + kSlotCount * kSlotSize) return 0;
            const u32 o = (a - kSlots) % kSlotSize;
            for (u32 panel : {kSlotBackPanel, kSlotFramePanel})
                if (o >= panel + kGfxX && o < panel + kGfxHeight + 2) return 2;
            return 0;
        });
    }
    Map Layer(u32 layer) {
        Map m{};
        for (u32 row = 0; row < 32; row++)
            for (u32 c = 0; c < 32; c++) m[row][c] = MapCell(layer, c, row);
        return m;
    }
    std::vector<s16> Rect(u32 block) {
        return {static_cast<s16>(Peek16(block)), static_cast<s16>(Peek16(block + 2)),
                static_cast<s16>(Peek16(block + 4)), static_cast<s16>(Peek16(block + 6))};
    }
    static constexpr u16 kFrameBank = 4; // the bank table's entry for the sub screen's colour byte 2

    // A rectangle of four halfwords.
    static std::vector<ChangedBytes> RectRows(u32 block, const std::vector<s16>& v) {
        return {At16(block, v[0]), At16(block + 2, v[1]), At16(block + 4, v[2]), At16(block + 6, v[3])};
    }
    // The four cells of the whole map buffers, as the call left them (the map's own tests check the puts).
    std::vector<ChangedBytes> MapsAsLeft(MemoryWatch& watch) {
        return watch.AsLeftWithin({{kMapCells, kMapCells + 3 * 0x800}});
    }
};

TEST_F(WindowFramesTest, ShownPanelsCoverTheContentAndAFrameTile) {
    struct Case {
        u32 layer;
        s32 style;
        u8 translucent;
        std::vector<s16> back, frame;
        u32 alpha;
    };
    const Case cases[] = {
        {0, -1, 0, {15, 22, 82, 38}, {8, 16, 96, 48}, 255},
        {0, -4, 1, {16, 24, 80, 32}, {8, 16, 96, 48}, 144},
        {2, -1, 1, {15, 22, 82, 38}, {8, 16, 96, 48}, 144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer * 10 - c.style);
        SetUp();
        Put8(kDirty + kDirtyTranslucent, c.translucent);
        const u32 id = Create(2, 3, 10, 4, c.layer, c.style);
        const u32 s = Slot(id);
        // The translucent flag's neighbours set, so that only its own byte decides the alpha.
        Put8(kDirty + kDirtyLayer1, 0x81), Put8(kDirty + 2, 0x82), Put8(kDirty + kDirtyLayer2, 0x83);
        const std::vector<ChangedBytes> shown =
            std::vector{At8(s + kSlotState, kSlotStateShown)} + RectRows(s + kSlotBackPanel, c.back) +
            RectRows(s + kSlotFramePanel, c.frame) + std::vector{At8(s + kSlotBackPanel + kGfxAlpha, c.alpha)};
        Plant32(kMaskRecord + kRedrawMask, 0x00100100);
        MemoryWatch quiet = WatchMemory();
        EXPECT_EQ(Call(WindowShow_routine, {id, 0}).r0, 1u);
        CheckStoreWidths(quiet);
        quiet.ExpectChanges(shown); // no redraw asked
        MemoryWatch redraw = WatchMemory();
        EXPECT_EQ(Call(WindowShow_routine, {id, 1}).r0, 1u);
        CheckStoreWidths(redraw);
        redraw.ExpectChanges(shown + std::vector{At32(kMaskRecord + kRedrawMask, 0x00100100 | 1u << c.layer)});
    }
    {
        // A layer number past 15 asks for its redraw in the mask's upper half.
        SetUp();
        const u32 id = Create(2, 3, 10, 4, 0, -1);
        Put8(Slot(id) + kSlotLayer, 17);
        Plant32(kMaskRecord + kRedrawMask, 0x00100100);
        EXPECT_EQ(Call(WindowShow_routine, {id, 1}).r0, 1u);
        EXPECT_EQ(Peek32(kMaskRecord + kRedrawMask), 0x00100100u | 1u << 17);
        // Layer 32 has no bit: showing and hiding store no mask.
        Put8(Slot(id) + kSlotLayer, 32);
        MemoryWatch none = WatchMemory();
        EXPECT_EQ(Call(WindowShow_routine, {id, 1}).r0, 1u);
        EXPECT_EQ(Call(WindowHide_routine, {id}).r0, 1u);
        for (const BusStore& st : none.Stores()) {
            EXPECT_FALSE(st.address < kMaskRecord + kRedrawMask + 4 &&
                         st.address + st.width > kMaskRecord + kRedrawMask)
                << std::hex << st.address; // no store of any width into the mask word
        }
    }
    // Position and size bytes are unsigned: each with its top bit set. The framed back panel's edge moves
    // across a high byte (0x400 - 1), and hiding clears every halfword whole.
    struct Big {
        s32 style;
        std::vector<s16> back;
    };
    for (const Big& c : {Big{-4, {0x400, 0x400, 0x408, 0x410}}, Big{-1, {0x3FF, 0x3FE, 0x40A, 0x416}}}) {
        SCOPED_TRACE(c.style);
        SetUp();
        const u32 id = Create(2, 3, 10, 4, 0, c.style);
        const u32 s = Slot(id);
        Put8(s + kSlotX, 0x80);
        Put8(s + kSlotY, 0x80);
        Put8(s + kSlotWidth, 0x81);
        Put8(s + kSlotHeight, 0x82);
        Call(WindowShow_routine, {id, 0});
        EXPECT_EQ(Rect(s + kSlotBackPanel), c.back);
        EXPECT_EQ(Rect(s + kSlotFramePanel), (std::vector<s16>{0x3F8, 0x3F8, 0x418, 0x420}));
        MemoryWatch hide = WatchMemory();
        EXPECT_EQ(Call(WindowSetShown_routine, {id, 0}).r0, 1u);
        CheckStoreWidths(hide);
        hide.ExpectChanges(RectRows(s + kSlotBackPanel, {0, 0, 0, 0}) + RectRows(s + kSlotFramePanel, {0, 0, 0, 0}) +
                           std::vector{At8(s + kSlotState, kSlotStateHidden), At32(s + kSlotCursor + kReqMode, 0),
                                       At8(s + kSlotCursor + kReqChanged, 0), At8(s + kSlotCursor + kReqArrowOn, 0),
                                       At8(s + kSlotCursor + kReqArrowBack, 0)});
    }
}

TEST_F(WindowFramesTest, HidingALayer0WindowClearsItsPanelsCursorAndCells) {
    const u32 id = Create(2, 3, 4, 2, 0);
    Call(WindowShow_routine, {id, 0});
    Call(WindowDrawCells_routine, {id, 0});
    ASSERT_EQ(BufferCell(1, 2, 3), 1u);
    Plant32(Slot(id) + kSlotCursor + kReqMode, 3);
    Put8(Slot(id) + kSlotCursor + kReqArrowOn, 1);
    Put8(Slot(id) + kSlotCursor + kReqChanged, 1);
    Put8(Slot(id) + kSlotCursor + kReqArrowBack, 1);
    Plant32(kMaskRecord + kRedrawMask, 0x00100100);
    const u32 s = Slot(id);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(WindowHide_routine, {id}).r0, 1u);
    CheckStoreWidths(watch);
    watch.ExpectChanges(watch.AsLeftWithin({{kMainBuffers, kMainBuffers + 2 * kMainBufferSize}}) +
                        RectRows(s + kSlotBackPanel, {0, 0, 0, 0}) + RectRows(s + kSlotFramePanel, {0, 0, 0, 0}) +
                        std::vector{At8(s + kSlotState, kSlotStateHidden), At32(s + kSlotCursor + kReqMode, 0),
                                    At8(s + kSlotCursor + kReqChanged, 0), At8(s + kSlotCursor + kReqArrowOn, 0),
                                    At8(s + kSlotCursor + kReqArrowBack, 0), At8(kBufDirty + 1, 1),
                                    At32(kMaskRecord + kRedrawMask, 0x00100101)});
    for (u32 row = 3; row < 5; row++)
        for (u32 c = 2; c < 6; c++) EXPECT_EQ(BufferCell(1, c, row), 0u);

    // A second hide changes nothing at all.
    Call(WindowDrawCells_routine, {id, 0});
    Plant32(Slot(id) + kSlotCursor + kReqMode, 3);
    Plant32(kMaskRecord + kRedrawMask, 0);
    EXPECT_EQ(CallChanging(WindowHide_routine, {id}, {}), 1u);
}

TEST_F(WindowFramesTest, Layer1FramesAreDrawnBackToFrontIntoTheLayer2Map) {
    const PaintedWindow back{3, 2, 6, 3, 0}, front{7, 4, 5, 2, 0};
    const u32 a = Create(back.x, back.y, back.w, back.h, 1, -1, 3);
    const u32 b = Create(front.x, front.y, front.w, front.h, 1, -1, 3);
    Call(WindowShow_routine, {a, 1});
    Call(WindowShow_routine, {b, 1});
    Map expected{};
    PaintFrame(expected, back, kFrameBank);
    PaintFrame(expected, front, kFrameBank);
    EXPECT_EQ(Layer(2), expected);
    EXPECT_EQ(Peek8(kDirty + kDirtyLayer2), 1u);

    // Hiding the front window erases its frame rectangle and redraws the other frame whole.
    Call(WindowHide_routine, {b});
    Map remaining{};
    PaintFrame(remaining, back, kFrameBank);
    EXPECT_EQ(Layer(2), remaining);

    // The sub screen's colour byte picks the bank as the whole byte it is.
    Put8(kScreenColour + 1, 0x8C);
    Put8(kBanks + 0x8C, 9);
    Call(WindowSubFramesRedraw_routine, {});
    Map rebanked{};
    PaintFrame(rebanked, back, 9);
    EXPECT_EQ(Layer(2), rebanked);

    // Column and width are unsigned bytes: a frame from column 0x7F to 0x101. The map is not clipped, so
    // its rows run on into the rows below, each put over what an earlier one left.
    const u32 map2 = kMapCells + 0x800 * 2;
    Put8(Slot(a) + kSlotX, 0x80);
    Put8(Slot(a) + kSlotWidth, 0x81);
    Fill(map2, 0x800, 0x11);
    Put8(kDirty + kDirtyLayer2, 0);
    std::vector<u16> linear(0x400, 0x1111);
    for (int row = back.y - 1; row <= back.y + back.h; row++)
        for (int c = 0x7F; c <= 0x101; c++) {
            const int v = row < back.y ? 0 : row < back.y + back.h ? 1 : 2;
            const int hz = c < 0x80 ? 0 : c < 0x101 ? 1 : 2;
            static constexpr u16 kCells[3][3] = {{2, 3, 4}, {5, 1, 6}, {7, 8, 9}};
            linear[row * 32 + c] = static_cast<u16>(9 << 12 | kCells[v][hz]);
        }
    MemoryWatch wide = WatchMemory();
    Call(WindowSubFramesRedraw_routine, {});
    CheckStoreWidths(wide);
    wide.ExpectChanges(wide.AsLeftWithin({{map2, map2 + 0x800}}) + std::vector{At8(kDirty + kDirtyLayer2, 1)});
    std::vector<u16> got(0x400);
    for (u32 i = 0; i < 0x400; i++) got[i] = Peek16(map2 + i * 2);
    EXPECT_EQ(got, linear);
}

TEST_F(WindowFramesTest, WithNoWindowTheFrameRedrawOnlyMarksTheMap) {
    ASSERT_EQ(Peek8(kGlobals + kGlobDepthHead), 0xFEu);
    Put8(kDirty + kDirtyLayer2, 0);
    CallChanging(WindowSubFramesRedraw_routine, {}, {At8(kDirty + kDirtyLayer2, 1)});
}

TEST_F(WindowFramesTest, APositiveFrameKindDrawsNoCellFrameButHidingErasesItsPlace) {
    // Style -5 is kind 2: its frame rectangle in the frames' map is erased; -3 is frameless (kind -1,
    // a signed byte of a signed style): that map is left as it was.
    for (const s32 style : {-5, -3}) {
        SCOPED_TRACE(style);
        const u32 id = Create(4, 4, 3, 2, 1, style);
        for (u32 row = 3; row <= 6; row++)
            for (u32 c = 3; c <= 7; c++) Put16(kMapCells + 0x800 * 2 + row * 64 + c * 2, 0x1111);
        Call(WindowShow_routine, {id, 0});
        EXPECT_EQ(MapCell(2, 3, 3), 0x1111u) << "no frame drawn";
        Call(WindowHide_routine, {id});
        for (u32 row = 3; row <= 6; row++)
            for (u32 c = 3; c <= 7; c++) EXPECT_EQ(MapCell(2, c, row), style == -3 ? 0x1111u : 0u) << c << "," << row;
    }
}

TEST_F(WindowFramesTest, ErasingReadsTheRowAsAnUnsignedByte) {
    // The map puts are not range-checked: a window at row 0x80 erases the cell 0x80 rows down.
    const u32 id = Create(4, 4, 1, 1, 1);
    Put8(Slot(id) + kSlotY, 0x80);
    const u32 cell = kMapCells + 0x800 + 0x80 * 64 + 4 * 2;
    Put16(cell, 0x1111);
    CallWithinWindows(WindowEraseCells_routine, {id});
    EXPECT_EQ(Peek16(cell), 0u);
    // Hiding a layer-1 window at column 0x80 erases its ring, columns 0x7F to 0x81, and no further.
    const u32 far = Create(4, 4, 1, 1, 1, -5);
    Put8(Slot(far) + kSlotX, 0x80);
    const u32 row = kMapCells + 0x800 * 2 + 4 * 64;
    for (u32 c = 0x7E; c <= 0x82; c++) Put16(row + c * 2, 0x1111);
    Call(WindowHide_routine, {far});
    EXPECT_EQ((std::vector<u32>{Peek16(row + 0x7E * 2), Peek16(row + 0x7F * 2), Peek16(row + 0x80 * 2),
                                Peek16(row + 0x81 * 2), Peek16(row + 0x82 * 2)}),
              (std::vector<u32>{0x1111, 0, 0, 0, 0x1111}));
    // At the corner the ring starts at row and column -1 (signed): the window's own cells go too.
    const u32 corner = Create(0, 0, 1, 1, 1, -5);
    const u32 map = kMapCells + 0x800 * 2;
    for (u32 a : {map, map + 2, map + 64, map + 66}) Put16(a, 0x1111);
    Call(WindowHide_routine, {corner});
    EXPECT_EQ((std::vector<u32>{Peek16(map), Peek16(map + 2), Peek16(map + 64), Peek16(map + 66)}),
              (std::vector<u32>{0, 0, 0, 0}));
    // A height of 0x80 is unsigned too: the ring goes down to row 0x80, and not to row 0x81.
    const u32 tall = Create(8, 0, 1, 1, 1, -5);
    Put8(Slot(tall) + kSlotHeight, 0x80);
    for (u32 y : {0x7Fu, 0x80u, 0x81u}) Put16(map + y * 64 + 8 * 2, 0x1111);
    Call(WindowHide_routine, {tall});
    EXPECT_EQ(
        (std::vector<u32>{Peek16(map + 0x7F * 64 + 16), Peek16(map + 0x80 * 64 + 16), Peek16(map + 0x81 * 64 + 16)}),
        (std::vector<u32>{0, 0, 0x1111}));
    // A width of 0x80 too: the content row and the ring run across columns 0x80 and 0x81 into the rows
    // below (the puts are not clipped).
    SetUp();
    const u32 broad = Create(1, 5, 1, 1, 1, -5);
    Put8(Slot(broad) + kSlotWidth, 0x80);
    const u32 map1 = kMapCells + 0x800;
    Fill(map1, 2 * 0x800, 0x11);
    Call(WindowHide_routine, {broad});
    std::vector<u16> content(0x400, 0x1111), ring(0x400, 0x1111), got1(0x400), got2(0x400);
    for (u32 c = 1; c <= 0x80; c++) content[5 * 32 + c] = 0;
    for (u32 row = 4; row <= 6; row++)
        for (u32 c = 0; c <= 0x81; c++) ring[row * 32 + c] = 0;
    for (u32 i = 0; i < 0x400; i++) got1[i] = Peek16(map1 + i * 2), got2[i] = Peek16(map + i * 2);
    EXPECT_EQ(got1, content);
    EXPECT_EQ(got2, ring);
    // A layer-0 window's rectangle is queued for the back buffer as its bytes are: row 0x80, width 0x81.
    SetUp();
    const u32 low = Create(0, 2, 1, 1, 0);
    Put8(Slot(low) + kSlotY, 0x80);
    Put8(Slot(low) + kSlotWidth, 0x81);
    const u32 back = kMainBuffers + kMainBufferSize;
    Plant32(back + kBufCount, 0);
    CallWithinWindows(WindowEraseCells_routine, {low});
    EXPECT_EQ((std::vector<u32>{Peek32(back), Peek32(back + 4), Peek32(back + 8), Peek32(back + 12),
                                Peek32(back + kBufCount)}),
              (std::vector<u32>{0, 0x80, 0x81, 1, 1}));
}

TEST_F(WindowFramesTest, MoveToErasesTheOldPlaceAndDrawsTheNew) {
    const u32 id = Create(2, 2, 2, 2, 1);
    Put16(Slot(id) + kSlotFirstCell, 0x20);
    Call(WindowShow_routine, {id, 0});
    Call(WindowDrawCells_routine, {id, 0});
    Fill(kDirty, 8, 0);
    Put8(Slot(id) + kSlotState, kSlotStateHidden);
    MemoryWatch watch = WatchMemory();
    Call(WindowMoveTo_routine, {id, 10, 6});
    CheckStoreWidths(watch);
    watch.ExpectChanges(MapsAsLeft(watch) + std::vector{At8(Slot(id) + kSlotX, 10), At8(Slot(id) + kSlotY, 6),
                                                        At8(Slot(id) + kSlotState, kSlotStateShown),
                                                        At8(kDirty + kDirtyLayer1, 1),
                                                        At8(kDirty + kDirtyLayer2, 1)});
    Map expected{};
    PaintContent(expected, {10, 6, 2, 2, 0x20}, true);
    EXPECT_EQ(Layer(1), expected);
    Map frame{}; // the old place's frame stays: only its cells are erased
    PaintFrame(frame, {2, 2, 2, 2, 0}, kFrameBank);
    PaintFrame(frame, {10, 6, 2, 2, 0}, kFrameBank);
    EXPECT_EQ(Layer(2), frame);
}

TEST_F(WindowFramesTest, SetStyleRewindsAndAsksForARedraw) {
    // Layer 17's bit lies in the mask's upper half, beside bits already asked for: the mask is
    // read and written whole. Layer 32 has no bit: the mask is not stored.
    for (const u32 layer : {1u, 17u, 32u}) {
        SCOPED_TRACE(layer);
        SetUp();
        const u32 id = Create(2, 2, 2, 2, 1, -9);
        const u32 s = Slot(id);
        Put8(s + kSlotLayer, layer);
        PlantDistinct(s + kSlotSource, 12); // a transfer half done
        Plant32(kMaskRecord + kRedrawMask, 0x00100100);
        MemoryWatch watch = WatchMemory();
        Call(WindowSetStyle_routine, {id, static_cast<u32>(-1)});
        // The style, the whole buffer pending again, the layer's redraw bit; the
        // first cell keeps its bank.
        CheckStoreWidths(watch);
        std::vector<ChangedBytes> rows = {At8(s + kSlotStyle, 0xFF), At32(s + kSlotSource, Peek32(s + kSlotContent)),
                                          At32(s + kSlotDest, Peek32(s + kSlotVram)),
                                          At32(s + kSlotPending, Peek32(s + kSlotContentSize))};
        if (layer < 32) rows.push_back(At32(kMaskRecord + kRedrawMask, 0x00100100 | 1u << layer));
        watch.ExpectChanges(rows);
        if (layer == 32) continue;
        const std::vector<BusStore> stores = watch.Stores();
        ASSERT_FALSE(stores.empty());
        EXPECT_EQ(stores.back().address, kMaskRecord + kRedrawMask);
        EXPECT_EQ(stores.back().width, 4u);
    }
}

TEST_F(WindowFramesTest, RedrawBitsAndDirtyBytes) {
    Plant32(kMaskRecord + kRedrawMask, 0x00100100);
    CallChanging(WindowRedrawBitSet_routine, {32}, {});
    CallChanging(WindowRedrawBitSet_routine, {0xFFFFFFFF}, {}); // unsigned: no bit
    CallChanging(WindowRedrawBitSet_routine, {31}, {At32(kMaskRecord + kRedrawMask, 0x80100100)});
    CallChanging(WindowRedrawBitSet_routine, {0}, {At32(kMaskRecord + kRedrawMask, 0x80100101)});
    struct Case {
        u32 layer, index, byte;
    };
    const Case cases[] = {{1, 0, kDirty + kDirtyLayer1},
                          {2, 0, kDirty + kDirtyLayer2},
                          {0, 0, kBufDirty + 1},
                          {0, 1, kBufDirty},
                          {5, 1, kBufDirty}};
    for (const Case& c : cases) {
        // Every flag byte distinct and set, so that a wider store shows on its neighbour.
        for (u32 i = 0; i < 8; i++) Put8(kDirty + i, 0x81 + i);
        Put16(kBufDirty, 0x8A89);
        Put16(kBufIndex, c.index);
        SCOPED_TRACE(testing::Message() << c.layer << "/" << c.index);
        MemoryWatch watch = WatchMemory();
        Call(WindowLayerMarkDirty_routine, {c.layer});
        CheckStoreWidths(watch);
        watch.ExpectChanges({At8(c.byte, 1)});
    }
    EXPECT_EQ(CallChanging(WindowLayerBgMap_routine, {0}, {}), kMapRecords);
    EXPECT_EQ(CallChanging(WindowLayerBgMap_routine, {1}, {}), kMapRecords + 0x40);
    EXPECT_EQ(CallChanging(WindowLayerBgMap_routine, {2}, {}), kMapRecords + 0x80);
    EXPECT_EQ(CallChanging(WindowLayerBgMap_routine, {7}, {}), kMapRecords);
}

TEST_F(WindowFramesTest, OpenVeneersPassTheWindowOnWithR1One) {
    // Each veneer continues at the routine of its own pool word (B's here another routine, answering
    // 0x10002 so that the whole result word comes back); the id goes on as the whole word the caller gave.
    constexpr u32 kOpenRoutineB = kOpenRoutine + 0x40;
    Plant32(0x02028128, kOpenRoutineB);
    Returns(kOpenRoutineB, 0x10002);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(WindowOpenVeneer_routine, {4, 0}, {}), 1u);
    EXPECT_EQ(CallChanging(WindowOpenVeneerB_routine, {0xFFFFFF85, 0x5A5A}, {}), 0x10002u);
    ExpectCallList({{kOpenRoutine, {4, 1}}, {kOpenRoutineB, {0xFFFFFF85, 1}}});
    // A jump, not a call: the routine returns straight to the veneer's caller.
    for (const fentest::Call& c : callLog.calls) EXPECT_EQ(c.lr, fentest::kTestReturn);
}

} // namespace
} // namespace frames_test
