// Window cells against an independent painter, the redraw pass with window
// routines, and the layer-0 cell buffers: queue, flush a frame later, the
// flush's row wrap and the full queue; the map reaches the console's VRAM.
#include "game/main/windows/tests/painter.h"
#include "game/main/windows/tests/window_fixture.h"

namespace cells_test {
namespace {

using namespace wintest;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kRoutineA = 0x02191000, kRoutineB = 0x02191010, kRoutineC = 0x02191020;
constexpr u16 kPattern = 0x7777;

class WindowCellsTest : public WindowTest {
protected:
    // The two main buffers' queued rectangle words and count whole, their map cells as halfwords: a
    // count or rectangle word stored as a halfword keeps the old word's upper half.
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a == kBufIndex || a == kBufIndex + 1) return 2; // the back buffer's index
            if (a < kMainBuffers || a >= kMainBuffers + 2 * kMainBufferSize) return 0;
            const u32 o = (a - kMainBuffers) % kMainBufferSize;
            return o < kBufMap || (o >= kBufCount && o < kBufCount + 4) ? 4 : o < kBufCount ? 2 : 0;
        });
    }
    Map Layer(u32 layer) {
        Map m{};
        for (u32 row = 0; row < 32; row++)
            for (u32 c = 0; c < 32; c++) m[row][c] = MapCell(layer, c, row);
        return m;
    }
    Map Buffer(u32 buffer) {
        Map m{};
        for (u32 row = 0; row < 32; row++)
            for (u32 c = 0; c < 32; c++) m[row][c] = BufferCell(buffer, c, row);
        return m;
    }
    void FillLayer(u32 layer, u16 cell) {
        for (u32 i = 0; i < 0x800; i += 2) Put16(kMapCells + 0x800 * layer + i, cell);
    }
    void FillBuffer(u32 buffer, u16 cell) {
        for (u32 i = 0; i < 0x800; i += 2) Put16(kMainBuffers + buffer * kMainBufferSize + kBufMap + i, cell);
    }
    u32 Window(const PaintedWindow& w, u32 layer, s32 style = -1) {
        const u32 id = Create(static_cast<u32>(w.x), static_cast<u32>(w.y), static_cast<u32>(w.w),
                              static_cast<u32>(w.h), layer, style);
        Put16(Slot(id) + kSlotFirstCell, w.first);
        Put8(Slot(id) + kSlotMirrored, w.mirrored);
        return id;
    }
    // A map's cells as memory rows.
    static void Cells(std::vector<ChangedBytes>& out, u32 base, const Map& m) {
        for (u32 row = 0; row < 32; row++)
            for (u32 c = 0; c < 32; c++) out.push_back(At16(base + row * 64 + c * 2, m[row][c]));
    }
    std::vector<u32> Record(u32 buffer, u32 i) {
        const u32 at = kMainBuffers + buffer * kMainBufferSize + i * kQueuedRectSize;
        return {Peek32(at), Peek32(at + 4), Peek32(at + 8), Peek32(at + 12)};
    }
};

struct DrawCase {
    const char* what;
    PaintedWindow w;
    bool border;
    s32 style;
};
// clang-format off
const DrawCase kDrawCases[] = {
    {"top left corner: no row or column -1",   {0, 0, 4, 3, 0x0010},       true,  -1},
    {"bottom ring only above row 24",          {6, 20, 3, 4, 0x0020},      true,  -1},
    {"right ring column 32 clipped",           {28, 5, 4, 2, 0x0030},      true,  -1},
    {"ring on column 31 and screen row 23",    {27, 19, 4, 4, 0x0050},     true,  -1},
    {"frameless styles clear no ring",         {10, 10, 3, 3, 0x0040},     true,  -3},
    {"no border",                              {10, 10, 3, 3, 0x0040},     false, -1},
    {"mirrored rows run right to left",        {5, 5, 3, 2, 0x0040, true}, true,  -1},
    {"rows past 31 wrap to row 0",             {12, 30, 2, 4, 0x03FE},     false, -1},
    {"a first cell with a palette bank",       {8, 8, 3, 2, 0x9123},       true,  -1},
    {"mirrored across a high byte",            {8, 8, 3, 2, 0xA1FE, true}, false, -1},
};
// clang-format on

TEST_F(WindowCellsTest, LayerCellsMatchThePainter) {
    for (const DrawCase& c : kDrawCases) {
        for (u32 layer : {1u, 2u}) {
            SCOPED_TRACE(std::string(c.what) + " on layer " + std::to_string(layer));
            SetUp();
            FillLayer(layer, kPattern);
            const u32 id = Window(c.w, layer, c.style);
            Put8(kDirty + (layer == 1 ? kDirtyLayer1 : kDirtyLayer2), 0);
            MemoryWatch watch = WatchMemory();
            Call(WindowDrawCells_routine, {id, c.border});
            Map expected;
            for (auto& row : expected) row.fill(kPattern);
            PaintContent(expected, c.w, c.border && c.style != -3);
            EXPECT_EQ(Layer(layer), expected);
            // Only the layer's cells and its dirty byte.
            std::vector<ChangedBytes> changes;
            Cells(changes, kMapCells + 0x800 * layer, expected);
            changes.push_back(At8(kDirty + (layer == 1 ? kDirtyLayer1 : kDirtyLayer2), 1));
            CheckStoreWidths(watch);
            watch.ExpectChanges(changes);
            if (c.w.mirrored && c.w.first == 0x40) {
                // First cell 0x40 and width 3 give 0x442, 0x441, 0x440.
                EXPECT_EQ(MapCell(layer, 5, 5), 0x0442u);
                EXPECT_EQ(MapCell(layer, 6, 5), 0x0441u);
                EXPECT_EQ(MapCell(layer, 7, 5), 0x0440u);
            }
        }
    }
    // A width of 0x80 is an unsigned byte: the content row runs on past column 31 into the rows below
    // (content puts are not clipped), then the clipped ring's left cell and top and bottom rows go over it.
    for (const bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored);
        SetUp();
        FillLayer(1, kPattern);
        const u32 id = Window({1, 3, 1, 1, 0x20, mirrored}, 1);
        Put8(Slot(id) + kSlotWidth, 0x80);
        Put8(kDirty + kDirtyLayer1, 0);
        std::vector<u16> expected(0x400, kPattern);
        for (u32 c = 1; c <= 0x80; c++)
            expected[3 * 32 + c] = static_cast<u16>(mirrored ? 0x420 + 0x80 - c : 0x20 + c - 1);
        for (u32 c = 0; c < 32; c++) expected[2 * 32 + c] = expected[4 * 32 + c] = 0;
        expected[3 * 32] = 0;
        MemoryWatch watch = WatchMemory();
        Call(WindowDrawCells_routine, {id, 1});
        CheckStoreWidths(watch);
        watch.ExpectChanges(watch.AsLeftWithin({{kMapCells + 0x800, kMapCells + 0x1000}}) +
                            std::vector{At8(kDirty + kDirtyLayer1, 1)});
        std::vector<u16> got(0x400);
        for (u32 i = 0; i < 0x400; i++) got[i] = Peek16(kMapCells + 0x800 + i * 2);
        EXPECT_EQ(got, expected);
    }
}

TEST_F(WindowCellsTest, Layer0CellsGoIntoTheBackBufferWithAClippedQueuedRectangle) {
    struct Case {
        PaintedWindow w;
        std::vector<u32> rect;
    };
    const Case cases[] = {
        {{0, 0, 4, 3, 0x10}, {0, 0, 5, 4}},
        {{29, 22, 3, 2, 0x20}, {28, 21, 4, 4}},
        {{5, 29, 2, 5, 0x30, true}, {4, 28, 4, 4}},
        {{27, 19, 4, 4, 0x50}, {26, 18, 6, 6}},     // the ring's last column and screen row, unclipped
        {{8, 8, 3, 2, 0x91FE, true}, {7, 7, 5, 4}}, // a palette bank, mirrored across a high byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w.x);
        SetUp();
        FillBuffer(1, kPattern);
        const u32 id = Window(c.w, 0);
        const u32 back = kMainBuffers + kMainBufferSize;
        PlantDistinct(back, kBufMap, 60);
        Plant32(back + kBufCount, 0);
        MemoryWatch watch = WatchMemory();
        Call(WindowDrawCells_routine, {id, 1});
        Map expected;
        for (auto& row : expected) row.fill(kPattern);
        PaintContent(expected, c.w, true);
        EXPECT_EQ(Buffer(1), expected);
        // The back buffer's cells, one queued rectangle and its count, the back dirty byte;
        // the front buffer is untouched.
        std::vector<ChangedBytes> changes;
        Cells(changes, back + kBufMap, expected);
        for (u32 i = 0; i < 4; i++) changes.push_back(At32(back + 4 * i, c.rect[i]));
        changes.push_back(At32(back + kBufCount, 1));
        changes.push_back(At8(kBufDirty + 1, 1));
        // The ring's sides do not wrap: rows from 32 land past the map, as in the game.
        for (s32 r = c.w.y; r < c.w.y + c.w.h; r++)
            if (r >= 32) {
                if (c.w.x - 1 >= 0) changes.push_back(At16(back + kBufMap + r * 64 + (c.w.x - 1) * 2, 0));
                if (c.w.x + c.w.w < 32) changes.push_back(At16(back + kBufMap + r * 64 + (c.w.x + c.w.w) * 2, 0));
            }
        CheckStoreWidths(watch);
        watch.ExpectChanges(changes);
    }
    // Without a border each draw queues its own rectangle as it is.
    SetUp();
    Call(WindowDrawCells_routine, {Window({0, 0, 4, 3, 0x10}, 0), 0});
    Call(WindowDrawCells_routine, {Window({10, 10, 6, 2, 0x20}, 0), 0});
    ASSERT_EQ(BufferCount(1), 2u);
    EXPECT_EQ(Record(1, 0), (std::vector<u32>{0, 0, 4, 3}));
    EXPECT_EQ(Record(1, 1), (std::vector<u32>{10, 10, 6, 2}));
    // The slot's x and y are bytes taken as they are (a move stores them unchecked): 0x90 is column 144.
    const u32 far = Window({10, 10, 2, 1, 0x20}, 0);
    Put8(Slot(far) + kSlotX, 0x90), Put8(Slot(far) + kSlotY, 0x85);
    Call(WindowDrawCells_routine, {far, 0});
    EXPECT_EQ(Record(1, 2), (std::vector<u32>{0x90, 0x85, 2, 1}));
    // So is the width: 0x81 columns, queued whole and drawn unclipped along the row and on into the next.
    const u32 wide = Window({0, 2, 1, 1, 0x20}, 0);
    Put8(Slot(wide) + kSlotWidth, 0x81);
    Call(WindowDrawCells_routine, {wide, 0});
    EXPECT_EQ(Record(1, 3), (std::vector<u32>{0, 2, 0x81, 1}));
    EXPECT_EQ((std::vector<u32>{BufferCell(1, 0, 2), BufferCell(1, 31, 2), BufferCell(1, 0, 6)}),
              (std::vector<u32>{0x20, 0x3F, 0xA0}));
    // And the height: 0x81 rows down column 3, wrapping at 32, so the last pass over each row stays.
    const u32 tall = Window({3, 0, 1, 1, 0x20}, 0);
    Put8(Slot(tall) + kSlotHeight, 0x81);
    Call(WindowDrawCells_routine, {tall, 0});
    EXPECT_EQ(Record(1, 4), (std::vector<u32>{3, 0, 1, 0x81}));
    EXPECT_EQ((std::vector<u32>{BufferCell(1, 3, 0), BufferCell(1, 3, 1), BufferCell(1, 3, 31)}),
              (std::vector<u32>{0xA0, 0x81, 0x9F}));
}

TEST_F(WindowCellsTest, LayerRedrawDrawsBackToFrontAndTheFrontWindowClearsItsRing) {
    const PaintedWindow back{2, 2, 8, 6, 0x10}, front{6, 4, 4, 2, 0x80};
    const u32 a = Window(back, 1), b = Window(front, 1);
    Window({20, 20, 2, 2, 0x200}, 1); // created, not shown: not drawn
    Call(WindowShow_routine, {a, 0});
    Call(WindowShow_routine, {b, 0});
    Call(WindowRedrawBitSet_routine, {0});
    Call(WindowRedrawBitSet_routine, {1});
    Call(WindowRedrawBitSet_routine, {2});
    Fill(kDirty, 8, 0);
    Put16(kBufDirty, 0);
    MemoryWatch watch = WatchMemory();
    Call(WindowRunHandler_routine, {});
    Map expected{};
    PaintContent(expected, back, false);
    PaintContent(expected, front, true);
    EXPECT_EQ(Layer(1), expected);
    // Layer 0 has no window but is marked; bit 2 is dropped without a redraw.
    std::vector<ChangedBytes> changes;
    Cells(changes, kMapCells + 0x800, expected);
    CheckStoreWidths(watch);
    watch.ExpectChanges(changes + std::vector{At8(kDirty + kDirtyLayer1, 1), At8(kBufDirty + 1, 1),
                                              At32(kMaskRecord + kRedrawMask, 0)});
}

TEST_F(WindowCellsTest, WindowRoutinesRunInDepthOrderAndAClosedWindowEndsTheWalk) {
    const u32 a = Create(1, 1, 1, 1, 1, -1, 5, kRoutineA);
    const u32 b = Create(1, 1, 1, 1, 1, -1, 4, kRoutineB);
    const u32 c = Create(1, 1, 1, 1, 1, -1, 3, kRoutineC);
    Create(1, 1, 1, 1, 1, -1, 2, 0); // no routine
    Spy(kRoutineA);
    Fake(kRoutineB, [](u32* r) { GuestCall(WindowClose_routine.address, RecompRead8(r[0] + kSlotId)); });
    Spy(kRoutineC);
    callLog.calls.clear();
    Call(WindowRunHandler_routine, {});
    ASSERT_EQ(CallOrder(), std::vector<u32>({kRoutineA, kRoutineB, MemFree_routine.address}));
    ExpectCallsTo(kRoutineA, {{Slot(a)}});
    ExpectCallsTo(kRoutineB, {{Slot(b)}});
    EXPECT_TRUE(CallsTo(kRoutineC).empty()) << "the walk ends at the closed window";
    EXPECT_EQ(SlotState(b), kSlotStateFree);
    callLog.calls.clear();
    Plant32(kMaskRecord + kRedrawMask, 0x00100104); // no layer to redraw: bit 2 is dropped
    MemoryWatch watch = WatchMemory();
    Call(WindowRunHandler_routine, {});
    CheckStoreWidths(watch);
    watch.ExpectChanges({At32(kMaskRecord + kRedrawMask, 0)});
    ExpectCallList({{kRoutineA, {Slot(a)}}, {kRoutineC, {Slot(c)}}});
}

TEST_F(WindowCellsTest, AnEmptyDepthListRunsNothingAndRedrawsNoWindow) {
    ASSERT_EQ(Peek8(kGlobals + kGlobDepthHead), 0xFEu); // the list's end mark: no window at all
    Plant32(kMaskRecord + kRedrawMask, 0x00100002);
    Fill(kDirty, 8, 0);
    Put16(kBufDirty, 0);
    MemoryWatch watch = WatchMemory();
    Call(WindowRunHandler_routine, {});
    // Layer 1 only marked dirty, its cells untouched.
    CheckStoreWidths(watch);
    watch.ExpectChanges({At8(kDirty + kDirtyLayer1, 1), At32(kMaskRecord + kRedrawMask, 0)});
}

TEST_F(WindowCellsTest, TwoOperationsAreFlushedIntoTheMapOneFrameLater) {
    const u32 id = Window({3, 4, 2, 2, 0x21}, 0);
    Call(WindowShow_routine, {id, 0});
    Call(WindowDrawCells_routine, {id, 0});
    const u32 back = kMainBuffers + kMainBufferSize;
    Put16(back + kBufMap + 10 * 64 + 20, 0x5555);
    Put16(back + kBufMap + 10 * 64 + 22, 0x5555);
    Put16(back + kBufMap + 10 * 64 + 24, 0x5555);
    Put16(back + kBufMap + 11 * 64 + 20, 0x5555);
    // The second record (over a stale one: each word written whole), the count, the two cells; nothing
    // around them.
    Fill(back + kQueuedRectSize, kQueuedRectSize, 0xEE);
    CallChanging(WindowMainEraseRect_routine, {10, 10, 2, 1},
                 {At32(back + kQueuedRectSize, 10), At32(back + kQueuedRectSize + 4, 10),
                  At32(back + kQueuedRectSize + 8, 2), At32(back + kQueuedRectSize + 12, 1),
                  At32(back + kBufCount, 2), At16(back + kBufMap + 10 * 64 + 20, 0),
                  At16(back + kBufMap + 10 * 64 + 22, 0)});
    Call(WindowManagerUpdate_routine, {1});
    EXPECT_EQ(MapCell(0, 3, 4), 0u) << "the front buffer had nothing";
    EXPECT_EQ(FrontIndex(), 1u);
    Put16(kMapCells + 10 * 64 + 20, 0x5555);
    Call(WindowManagerUpdate_routine, {1});
    EXPECT_EQ(FrontIndex(), 0u);
    EXPECT_EQ(MapCell(0, 3, 4), 0x21u);
    EXPECT_EQ(MapCell(0, 4, 4), 0x22u);
    EXPECT_EQ(MapCell(0, 4, 5), 0x24u);
    EXPECT_EQ(MapCell(0, 10, 10), 0u);
    EXPECT_EQ(BufferCount(1), 0u);
    EXPECT_EQ(Peek8(kBufDirty + 1), 0u);
    // The upload puts the map into the console's VRAM.
    Call(WindowDisplayUpload_routine, {});
    EXPECT_EQ(VramCell(0, 3, 4), 0x21u);
    EXPECT_EQ(VramCell(0, 4, 5), 0x24u);
}

TEST_F(WindowCellsTest, TheFlushWrapsRowsAt32) {
    const u32 front = kMainBuffers; // buffer 0 is the front one
    Plant32(front + 0, 7);
    Plant32(front + 4, 30);
    Plant32(front + 8, 1);
    Plant32(front + 12, 4);
    Plant32(front + kBufCount, 1);
    for (u32 row : {30u, 31u, 0u, 1u}) Put16(front + kBufMap + row * 64 + 14, 0x100 + row);
    Put8(kBufDirty, 1);
    Call(WindowManagerUpdate_routine, {0});
    for (u32 row : {30u, 31u, 0u, 1u}) EXPECT_EQ(MapCell(0, 7, row), 0x100 + row) << row;
    EXPECT_EQ(Peek8(kMapRecords + kBgMapDirty), 1u);
    EXPECT_EQ(FrontIndex(), 0u) << "a light update does not swap";
}

TEST_F(WindowCellsTest, AFullQueueKeepsItsRecordsAndTheCellMap) {
    for (u32 i = 0; i < 16; i++) Call(WindowMainEraseRect_routine, {i, 1, 1, 1});
    ASSERT_EQ(BufferCount(1), 16u);
    FillBuffer(1, kPattern);
    const auto records = Bytes(kMainBuffers + kMainBufferSize, kBufMap);
    EXPECT_EQ(CallChanging(WindowMainRectQueueAdd_routine, {1}, {}), 0u);
    const u32 back = kMainBuffers + kMainBufferSize;
    CallChanging(WindowMainEraseRect_routine, {20, 3, 2, 1},
                 {At16(back + kBufMap + 3 * 64 + 40, 0), At16(back + kBufMap + 3 * 64 + 42, 0)});
    const u32 id = Window({4, 8, 2, 1, 0x50}, 0);
    Call(WindowDrawCells_routine, {id, 1});
    EXPECT_EQ(BufferCount(1), 16u);
    EXPECT_EQ(Bytes(kMainBuffers + kMainBufferSize, kBufMap), records);
    Map expected;
    for (auto& row : expected) row.fill(kPattern);
    expected[3][20] = expected[3][21] = 0;
    PaintContent(expected, {4, 8, 2, 1, 0x50}, true);
    EXPECT_EQ(Buffer(1), expected) << "the cells are written, the map is not overrun";
}

TEST_F(WindowCellsTest, LayerServices) {
    for (u32 i = 0; i < 0x800; i += 2) Put16(kMapCells + i, kPattern);
    Plant32(kScratch + 0x40, 30);
    Plant32(kScratch + 0x44, 31);
    MemoryWatch clear = WatchMemory();
    Call(WindowLayerClearRect_routine, {0, kScratch + 0x40, 2, 2});
    // Rows wrap; layer 0 marks the back buffer.
    CheckStoreWidths(clear);
    clear.ExpectChanges({At16(kMapCells + 31 * 64 + 60, 0), At16(kMapCells + 31 * 64 + 62, 0),
                         At16(kMapCells + 60, 0), At16(kMapCells + 62, 0), At8(kBufDirty + 1, 1)});
    Plant32(kScratch + 0x48, 12);
    Plant32(kScratch + 0x4C, static_cast<u32>(-34));
    MemoryWatch scroll = WatchMemory();
    Call(WindowLayerSetScroll_routine, {2, kScratch + 0x48});
    CheckStoreWidths(scroll);
    scroll.ExpectChanges({At32(kMapRecords + 0x80 + 4, 12), At32(kMapRecords + 0x80 + 8, static_cast<u32>(-34))});
    Put16(kBufIndex, 1);
    CallChanging(WindowMainFlip_routine, {}, {At16(kBufIndex, 0)});
    CallChanging(WindowMainFlip_routine, {}, {At16(kBufIndex, 1)});
    // The next record of a buffer's queue: the first, the last free one, then none.
    struct Queue {
        u32 buffer, count, result, stored;
    };
    for (const Queue q : {Queue{0, 0, kMainBuffers, 1}, Queue{1, 15, kMainBuffers + kMainBufferSize + 15 * 16, 16},
                          Queue{1, 16, 0, 16}, Queue{0, 17, 0, 17}}) {
        SCOPED_TRACE(q.count);
        const u32 count = kMainBuffers + q.buffer * kMainBufferSize + kBufCount;
        Plant32(count, q.count);
        EXPECT_EQ(CallChanging(WindowMainRectQueueAdd_routine, {q.buffer},
                               q.stored == q.count ? std::vector<ChangedBytes>{}
                                                   : std::vector<ChangedBytes>{At32(count, q.stored)}),
                  q.result);
    }
    // The buffer number is a halfword: the high half of r0 does not move the record.
    const u32 backCount = kMainBuffers + kMainBufferSize + kBufCount;
    Plant32(backCount, 3);
    EXPECT_EQ(CallChanging(WindowMainRectQueueAdd_routine, {0xFFFF0001}, {At32(backCount, 4)}),
              kMainBuffers + kMainBufferSize + 3 * kQueuedRectSize);
    // The index goes on sign-extended.
    CallChanging(WindowMainIndexVeneer_routine, {}, {});
    Put16(kBufIndex, 0xFFFF);
    CallChanging(WindowMainIndexVeneer_routine, {}, {});
    ExpectCallsTo(kIndexRoutine, {{1}, {0xFFFFFFFF}});
}

// The layer-0 form called as its contract gives it: (x, y, w, h; first cell, mirrored, border), into the
// back buffer the index names (buffer 0 here, the front being 1), its record the next of that queue.
TEST_F(WindowCellsTest, MainDrawCellsWritesTheBackBufferTheIndexNames) {
    struct Case {
        PaintedWindow w;
        bool border;
        std::vector<u32> rect;
    };
    const Case cases[] = {
        {{3, 4, 5, 2, 0x8123}, true, {2, 3, 7, 4}},           // a cell past 0x7FFF
        {{29, 30, 3, 2, 0x9FFE, true}, true, {28, 29, 4, 3}}, // mirrored across a high byte, clipped
        {{6, 6, 2, 2, 0x0040}, false, {6, 6, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w.x);
        Put16(kBufIndex, 1);
        const u32 back = kMainBuffers;
        FillBuffer(0, kPattern);
        FillBuffer(1, kPattern);
        PlantDistinct(back, 2 * kQueuedRectSize, 61);
        Plant32(back + kBufCount, 1); // one record queued already
        MemoryWatch watch = WatchMemory();
        Call(WindowMainDrawCells_routine,
             {static_cast<u32>(c.w.x), static_cast<u32>(c.w.y), static_cast<u32>(c.w.w), static_cast<u32>(c.w.h)},
             {c.w.first, c.w.mirrored ? 1u : 0u, c.border ? 1u : 0u});
        Map expected;
        for (auto& row : expected) row.fill(kPattern);
        PaintContent(expected, c.w, c.border);
        std::vector<ChangedBytes> changes;
        Cells(changes, back + kBufMap, expected);
        for (u32 i = 0; i < 4; i++) changes.push_back(At32(back + kQueuedRectSize + 4 * i, c.rect[i]));
        changes.push_back(At32(back + kBufCount, 2));
        CheckStoreWidths(watch);
        watch.ExpectChanges(changes);
    }
}

TEST_F(WindowCellsTest, LayerRedrawWalksTheDepthListAndDrawsOnlyTheLayersShownWindows) {
    // Depth list 3, 7, 1, 5, 9: shown on layer 1, shown on layer 2, created on layer 1, shown on
    // layer 1, hidden on layer 1. Ids and slots are planted by hand, the callees are recorded.
    struct Entry {
        u32 id, state, layer;
        s32 next;
    };
    const Entry list[] = {{3, kSlotStateShown, 1, 7},
                          {7, kSlotStateShown, 2, 1},
                          {1, kSlotStateCreated, 1, 5},
                          {5, kSlotStateShown, 1, 9},
                          {9, kSlotStateHidden, 1, -2}};
    for (const Entry& e : list) {
        Put8(Slot(e.id) + kSlotState, e.state);
        Put8(Slot(e.id) + kSlotLayer, e.layer);
        Put8(Slot(e.id) + kSlotNext, static_cast<u32>(e.next));
    }
    Put8(kGlobals + kGlobDepthHead, 3);
    Spy(WindowDrawCells_routine.address);
    Spy(WindowLayerMarkDirty_routine.address);
    MemoryWatch watch = WatchMemory();
    Call(WindowLayerRedraw_routine, {1});
    CheckStoreWidths(watch);
    watch.ExpectUnchanged();
    // (id, border): the one furthest back clears no ring; then (layer).
    ExpectCallList({{WindowDrawCells_routine.address, {3, 0}},
                    {WindowDrawCells_routine.address, {5, 1}},
                    {WindowLayerMarkDirty_routine.address, {1}}});

    // No shown window of the layer: only the mark.
    callLog.calls.clear();
    Call(WindowLayerRedraw_routine, {0});
    ExpectCallList({{WindowLayerMarkDirty_routine.address, {0}}});
}

TEST_F(WindowCellsTest, FlushCopiesTheFrontBuffersRecordsIntoTheGivenMapAndEmptiesOnlyItsQueue) {
    // Buffer 1 is the front one; buffer 0's queue is the writers' and stays.
    Put16(kBufIndex, 1);
    const u32 front = kMainBuffers + kMainBufferSize, back = kMainBuffers;
    const u32 records[2][4] = {{2, 30, 2, 3}, {30, 5, 2, 1}}; // (x, y, w, h): the first wraps to row 0
    for (u32 i = 0; i < 2; i++)
        for (u32 k = 0; k < 4; k++) Plant32(front + i * kQueuedRectSize + 4 * k, records[i][k]);
    Plant32(front + kBufCount, 2);
    for (u32 k = 0; k < 4; k++) Plant32(back + 4 * k, k == 2 || k == 3 ? 4 : 0);
    Plant32(back + kBufCount, 1);
    // Cells past 0x7FFF, each its own, in both buffers.
    for (u32 row = 0; row < 32; row++)
        for (u32 c = 0; c < 32; c++) {
            Put16(front + kBufMap + row * 64 + c * 2, 0x8000 | row << 5 | c);
            Put16(back + kBufMap + row * 64 + c * 2, 0x4000 | row << 5 | c);
        }
    FillLayer(0, kPattern);
    MemoryWatch watch = WatchMemory();
    Call(WindowMainFlushRects_routine, {kMapRecords});
    std::vector<ChangedBytes> rows = {At32(front + kBufCount, 0)};
    for (const auto& rec : records)
        for (u32 y = rec[1]; y < rec[1] + rec[3]; y++)
            for (u32 c = rec[0]; c < rec[0] + rec[2]; c++)
                rows.push_back(At16(kMapCells + (y & 31) * 64 + c * 2, 0x8000 | (y & 31) << 5 | c));
    CheckStoreWidths(watch);
    watch.ExpectChanges(rows + watch.AsLeftWithin({{kMapRecords, kMapRecords + 0x40}}));
    EXPECT_EQ(MapCell(0, 2, 0), 0x8002u);
}

} // namespace
} // namespace cells_test
