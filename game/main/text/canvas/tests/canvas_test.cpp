// The text canvas: creation per file set, palettes, release, clearing, rules,
// strings with their map cells, messages and the canvas kinds, with recording
// doubles for the display, file and heap services.
#include "game/main/text/tests/canvas_fixture.h"

namespace text_test {
namespace {

constexpr u32 kMap = 0x02150000, kPaletteObject = 0x02150100, kAltObject = 0x02150200, kNewCanvas = 0x02151000;
constexpr u32 kPaths = 0x02152000, kKindTable = 0x02153000, kKindWord = 0x02153F00;
constexpr s32 kRow = 5;
constexpr u32 kCells = kMap + 0x100, kMapBytes = 0x800;

class CanvasRoutinesTest : public TextCanvasTest {
protected:
    void SetUp() override {
        TextCanvasTest::SetUp();
        Plant32(kCanvas + cv::kMap, kMap);
        Plant32(kCanvas + cv::kAltPalette, kAltObject);
        nds->ARM9Write16(kCanvas + cv::kPaletteRow, kRow);
        for (const fen::Routine* rt :
             {&PaletteBufWrite_routine, &PaletteWorkSetColour_routine, &PaletteBufRead_routine,
              &PaletteWorkGet_routine, &PaletteStageSetColour_routine, &PaletteWorkSetDarken_routine,
              &FileBufferFree_routine, &MemFree_routine})
            Stub(*rt);
        // A 32 x 32 map over distinct cells, its dirty byte not yet 1.
        PlantDistinct(kMap, 28, 1);
        Put8(kMap, 0);
        Plant32(kMap + 20, kMapBytes);
        Plant32(kMap + 24, kCells);
        PlantDistinct(kCells, kMapBytes, 2);
        Through(BgMapFill_routine, &BgMapFill);
        Through(BgMapSetScroll_routine, &BgMapSetScroll);
        Through(BgMapPutCell_routine, &BgMapPutCell);
    }
    u16 CellAt(u32 col, u32 row) { return Peek16(kCells + row * 64 + col * 2); }
    // The cell positions a routine hands BgMapPutCell are its own stack words.
    static u32 CellPosition() {
        const auto cells = CallsTo(BgMapPutCell_routine.address);
        return cells.empty() ? 0 : cells[0].r1;
    }
};

TEST_F(CanvasRoutinesTest, CreateLoadsFontAndPalettesPerFileSet) {
    Stub(MemAlloc_routine, [](u32* r) { r[0] = kNewCanvas; });
    // A loaded file's data is 0x100 past its path; an opened container's root is 0x40 past the data.
    Stub(FileLoadToBuffer_routine, [](u32* r) {
        RecompWrite32(r[0], r[1] + 0x100);
        RecompWrite32(r[0] + 4, 64);
    });
    Stub(RelocContainerOpen_routine, [](u32* r) { RecompWrite32(r[0], r[1] + 0x40); });
    for (u32 i = 0; i < 8; i++) Plant32(kPaths + 4 * i, 0x02154000 + 0x1000 * i); // font paths
    Plant32(0x02015504, kPaths);
    const u32 palette2a = 0x02158000, palette2b = 0x02159000, palette1 = 0x0215A000, palette0 = 0x0215B000;
    Plant32(0x02015508, palette2a);
    Plant32(0x0201550C, palette2b);
    Plant32(0x02015510, palette1);
    Plant32(0x02015514, palette0);
    Plant32(0x02015518, 0x0215C000); // the fixed second row
    struct Case {
        u32 set, file; // file: the one palette file of a single-file set
        std::vector<u32> rowSources;
        u32 direct = 0, row = kRow; // the direct palette object; palette row P
    };
    const Case cases[] = {
        {0, palette0, {palette0 + 0x140, 0x0215C000}},
        {1, palette1, {palette1 + 0x140, 0x0215C000}},
        {2, 0, {palette2a + 0x140, palette2b + 0x140}},
        {7, palette0, {palette0 + 0x140, 0x0215C000}},
        // With a direct buffer the colours go there; a row past a byte keeps its upper bits.
        {1, palette1, {palette1 + 0x140, 0x0215C000}, kPaletteObject, 0x123},
        {0, palette0, {palette0 + 0x140, 0x0215C000}, 0, 0xFFFE}, // P = -2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        Log().clear();
        Fill(kNewCanvas, 64, 0xCC);
        const u32 font = 0x02154000 + 0x1000 * c.set;
        Plant32(font + 0x140 + 4, 0x12345); // the font container's record count, a whole word
        MemoryWatch watch = WatchMemory();
        const u32 out = Call(TextCanvasCreate_routine, {kBitmap, kMap, c.direct, kAltObject},
                             {static_cast<u32>(-3) & 0xFFFF, c.row, c.set})
                            .r0;
        EXPECT_EQ(out, kNewCanvas);
        const u32 cv = kNewCanvas;
        const u32 object = c.direct != 0 ? c.direct : kAltObject;
        // Every other byte of the canvas is 0; the palette file of a single-file set stays
        // in its buffer for the free.
        std::vector<ChangedBytes> changes = {At32(kCanvasPointer, cv),
                                             ZerosAt(cv, 64),
                                             At32(cv + cv::kBitmap, kBitmap),
                                             At32(cv + cv::kMap, kMap),
                                             At32(cv + cv::kPalette, c.direct),
                                             At32(cv + cv::kAltPalette, kAltObject),
                                             At32(cv + cv::kFontFile, font + 0x100),
                                             At32(cv + cv::kFontFile + 4, 64),
                                             At32(cv + cv::kFontRoot, font + 0x140),
                                             At32(cv + cv::kPaletteRoot, c.rowSources[c.set == 2 ? 1 : 0]),
                                             At32(cv + cv::kGlyphCount, 0x12345),
                                             At16(cv + cv::kPaletteRow, c.row),
                                             At16(cv + cv::kTileOffset, 0xFFFD),
                                             At8(object + 8, 1)}; // the palette object's dirty byte
        if (c.set != 2) {
            changes.push_back(At32(cv + cv::kPaletteFile, c.file + 0x100));
            changes.push_back(At32(cv + cv::kPaletteFile + 4, 64));
        }
        watch.ExpectChanges(changes);
        // The zeroing stores first; each field's own store is the last at its address, as
        // wide as the field (a wider row store is written over by the tile offset after it).
        const std::map<u32, u32> widths = {{cv + cv::kBitmap, 4},     {cv + cv::kMap, 4},
                                           {cv + cv::kPalette, 4},    {cv + cv::kAltPalette, 4},
                                           {cv + cv::kGlyphCount, 4}, {cv + cv::kPaletteRow, 2},
                                           {cv + cv::kTileOffset, 2}, {cv + cv::kUsed, 1}};
        std::map<u32, u32> last;
        for (const BusStore& st : watch.Stores())
            if (widths.count(st.address)) last[st.address] = st.width;
        EXPECT_EQ(last, widths);
        ExpectCallsTo(MemAlloc_routine, {{64, 0}});
        const auto loads = CallsTo(FileLoadToBuffer_routine.address);
        ASSERT_EQ(loads.size(), c.set == 2 ? 3u : 2u);
        const u32 local = loads[1].r0; // set 2's FileBuffer is the routine's own
        if (c.set == 2) {
            ExpectCallsTo(FileLoadToBuffer_routine,
                          {{cv + cv::kFontFile, font, 0}, {local, palette2a, 0}, {local, palette2b, 0}});
            ExpectCallsTo(RelocContainerOpen_routine, {{cv + cv::kFontRoot, font + 0x100},
                                                       {cv + cv::kPaletteRoot, palette2a + 0x100},
                                                       {cv + cv::kPaletteRoot, palette2b + 0x100}});
            ExpectCallsTo(FileBufferFree_routine, {{local}, {local}});
        } else {
            const u32 file = c.file;
            ExpectCallsTo(FileLoadToBuffer_routine,
                          {{cv + cv::kFontFile, font, 0}, {cv + cv::kPaletteFile, file, 0}});
            ExpectCallsTo(RelocContainerOpen_routine,
                          {{cv + cv::kFontRoot, font + 0x100}, {cv + cv::kPaletteRoot, file + 0x100}});
            ExpectCallsTo(FileBufferFree_routine, {{cv + cv::kPaletteFile}});
        }
        // Rows P and P + 1 of the palette object in use.
        std::vector<ArgList> colours;
        for (u32 i = 0; i < 32; i++)
            colours.push_back({object, (c.row * 16 + i) & 0xFFFF, c.rowSources[i / 16] + 4 * (i % 16)});
        ExpectCallsTo(PaletteWorkSetColour_routine, c.direct != 0 ? std::vector<ArgList>{} : colours);
        ExpectCallsTo(PaletteBufWrite_routine, c.direct != 0 ? colours : std::vector<ArgList>{});
    }
}

TEST_F(CanvasRoutinesTest, LoadPaletteUsesTheDirectBufferWhenThereIsOne) {
    Plant32(kCanvas + cv::kPalette, kPaletteObject);
    MemoryWatch watch = WatchMemory();
    Call(TextCanvasLoadPalette_routine, {kCanvas, 0x1000, 0x02155000});
    watch.ExpectChanges({At8(kPaletteObject + 8, 1)});
    std::vector<ArgList> writes;
    for (u32 i = 0; i < 16; i++)
        writes.push_back({kPaletteObject, i, 0x02155000u + 4 * i}); // index 0x10000 + i kept to 16 bits
    ExpectCallsTo(PaletteBufWrite_routine, writes);
    ExpectCallsTo(PaletteWorkSetColour_routine, {});
}

TEST_F(CanvasRoutinesTest, ReleaseClearsTheMapOnlyAfterUse) {
    for (u8 used : {0, 1}) {
        SCOPED_TRACE(used);
        Log().clear();
        Plant32(kCanvasPointer, kCanvas);
        nds->ARM9Write8(kCanvas + cv::kUsed, used);
        nds->ARM9Write8(kCanvas + cv::kUsed + 1, 0xA5); // the used flag is a byte
        MemoryWatch watch = WatchMemory();
        Call(TextCanvasRelease_routine, {});
        if (used)
            watch.ExpectChanges({At32(kCanvasPointer, 0), ZerosAt(kCells, kMapBytes), At8(kMap + 1, 1)});
        else
            watch.ExpectChanges({At32(kCanvasPointer, 0)});
        std::vector<CallRow> calls;
        if (used) calls.push_back({BgMapFill_routine.address, {kMap}});
        calls.push_back({FileBufferFree_routine.address, {kCanvas + cv::kFontFile}});
        calls.push_back({MemFree_routine.address, {kCanvas}});
        ExpectCallList(calls);
    }
    Log().clear();
    MemoryWatch none = WatchMemory();
    Call(TextCanvasRelease_routine, {});
    none.ExpectUnchanged();
    EXPECT_TRUE(Log().empty()) << "no canvas, nothing";
}

TEST_F(CanvasRoutinesTest, ClearZeroesTheCanvasTilesMapAndScroll) {
    Plant32(0x020155F8, 0x02155100);
    Plant32(0x02155100, 0x00070007); // a whole word
    Plant32(0x02155104, static_cast<u32>(-9));
    // The canvas's 768 tiles from tile T, and nothing either side.
    for (s16 tiles : {s16{kTiles}, s16{-3}, s16{0x104}}) { // 0x104: an offset past a byte
        SCOPED_TRACE(tiles);
        nds->ARM9Write16(kCanvas + cv::kTileOffset, static_cast<u16>(tiles));
        PlantDistinct(kBitmap - 0x100, 0x6200 + 0x104 * 32, 3);
        PlantDistinct(kCells, kMapBytes, 4);
        Log().clear();
        MemoryWatch watch = WatchMemory();
        Call(TextCanvasClear_routine, {});
        watch.ExpectChanges({ZerosAt(kBitmap + tiles * 32, 0x6000), ZerosAt(kCells, kMapBytes), At8(kMap + 1, 1),
                             At32(kMap + 4, 0x00070007), At32(kMap + 8, static_cast<u32>(-9))});
        const auto scroll = CallsTo(BgMapSetScroll_routine.address);
        ASSERT_EQ(scroll.size(), 1u);
        EXPECT_NE(scroll[0].r1, 0x02155100u) << "a copy of the scroll words";
        ExpectCallList({{BgMapFill_routine.address, {kMap}}, {BgMapSetScroll_routine.address, {kMap, scroll[0].r1}}});
    }
    // Without a map only the bitmap is cleared.
    nds->ARM9Write16(kCanvas + cv::kTileOffset, static_cast<u16>(kTiles));
    Plant32(kCanvas + cv::kMap, 0);
    PlantDistinct(kBitmap + kTiles * 32, 0x6000, 5);
    Log().clear();
    MemoryWatch watch = WatchMemory();
    Call(TextCanvasClear_routine, {});
    watch.ExpectChanges({ZerosAt(kBitmap + kTiles * 32, 0x6000)});
    EXPECT_TRUE(Log().empty());
}

TEST_F(CanvasRoutinesTest, RuleFillsOnePixelRowAcrossTheScreen) {
    MemoryWatch none = WatchMemory();
    Call(TextCanvasDrawRule_routine, {13, 0});
    none.ExpectUnchanged();
    EXPECT_TRUE(Log().empty());
    // The pixel row's word is replaced, not ORed; the colour is kept to 4 bits; the
    // tile offset is a signed halfword.
    for (s16 tiles : {s16{kTiles}, s16{-3}, s16{0x104}}) {
        SCOPED_TRACE(tiles);
        nds->ARM9Write16(kCanvas + cv::kTileOffset, static_cast<u16>(tiles));
        PlantDistinct(kCells, kMapBytes, 2);
        Fill(kBitmap + (tiles + 32) * 32, 32 * 32, 0x11);
        Log().clear();
        MemoryWatch watch = WatchMemory();
        Call(TextCanvasDrawRule_routine, {13, 0x13});
        std::vector<ChangedBytes> changes;
        std::vector<ArgList> cells;
        for (s32 col = 0; col < 32; col++) {
            changes.push_back(At32(kBitmap + static_cast<u32>(tiles + 32 + col) * 32 + 5 * 4, 0x33333333));
            const u32 cell = static_cast<u32>(tiles + 32 + col) | (kRow + 1) << 12;
            changes.push_back(At16(kCells + 64 + 2 * static_cast<u32>(col), cell));
            cells.push_back({kMap, CellPosition(), cell});
        }
        watch.ExpectChanges(changes);
        ExpectCallsTo(BgMapPutCell_routine, cells);
    }
}

TEST_F(CanvasRoutinesTest, DrawStringCollapsesEscapesAndMapsTheRowsItCovers) {
    PlantString(kLayoutText, "~27A~2\nB");
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TextCanvasDrawString_routine, {0, 10, kLayoutText, 0}).r0, 2u);
    EXPECT_EQ(Reg(13), kStackTop) << "the stack comes back as it was";
    EXPECT_EQ(GuestString(kLayoutText), "~A~2\nB") << "changed in place";
    Screen want = Blank();
    Put(want, *Glyph('~'), 0, 10);
    Put(want, *Glyph('A'), 9, 10);
    Put(want, *Glyph('~'), 21, 10);
    Put(want, *Glyph('2'), 30, 10);
    Put(want, *Glyph('B'), 0, 34);
    ExpectScreen(want);
    // Off the bitmap (its pixels checked above): the string, shortened by two, and the
    // cells of rows 1 to 7, which hold the two lines (pixel rows 10 to 57).
    std::vector<ChangedBytes> changes = watch.AsLeftWithin({{kBitmap, kBitmap + (kTiles + 768) * 32}}) +
                                        std::vector<ChangedBytes>{{kLayoutText, {'~', 'A', '~', '2', '\n', 'B', 0}}};
    std::vector<ArgList> cells;
    for (u32 row = 1; row <= 7; row++)
        for (u32 col = 0; col < 32; col++) {
            const u32 cell = (kTiles + row * 32 + col) | kRow << 12;
            changes.push_back(At16(kCells + row * 64 + col * 2, cell));
            cells.push_back({kMap, CellPosition(), cell});
        }
    watch.ExpectChanges(changes);
    ExpectCallsTo(BgMapPutCell_routine, cells);
    // Rows below the screen's 24 are not mapped: a line from row 22 covers 22 to 25.
    PlantString(kLayoutText, "A");
    Log().clear();
    Call(TextCanvasDrawString_routine, {0, 180, kLayoutText, 0});
    cells.clear();
    for (u32 row : {22u, 23u})
        for (u32 col = 0; col < 32; col++)
            cells.push_back({kMap, CellPosition(), (kTiles + row * 32 + col) | kRow << 12});
    ExpectCallsTo(BgMapPutCell_routine, cells);
    // The cells follow a tile offset past a byte.
    nds->ARM9Write16(kCanvas + cv::kTileOffset, 0x104);
    Fill(kBitmap, (0x104 + 768 + 8) * 32, 0);
    Log().clear();
    Call(TextCanvasDrawString_routine, {0, 180, kLayoutText, 0});
    cells.clear();
    for (u32 row : {22u, 23u})
        for (u32 col = 0; col < 32; col++)
            cells.push_back({kMap, CellPosition(), (0x104 + row * 32 + col) | kRow << 12});
    ExpectCallsTo(BgMapPutCell_routine, cells);
}

TEST_F(CanvasRoutinesTest, MessagesAreCentredOnTheScreen) {
    Stub(DefIdTextId_routine, [](u32* r) { r[0] = (0x42BB + r[1]) & 0xFFFF; });
    u32 lines = 1;
    Stub(TextCountLinesById_routine, [&lines](u32* r) { r[0] = lines; });
    for (const fen::Routine* rt : {&TextCanvasClear_routine, &TextCanvasMarkUsed_routine, &TextCanvasDrawId_routine,
                                   &TextCanvasMarkDirty_routine, &TextCanvasDrawString_routine})
        Stub(*rt);
    // y = (192 - 24 lines) / 2, arithmetic: nine lines go above the screen.
    for (auto [n, y] : {std::pair<u32, u32>{1, 84}, {3, 60}, {8, 0}, {9, static_cast<u32>(-12)}}) {
        SCOPED_TRACE(n);
        lines = n;
        Log().clear();
        MemoryWatch watch = WatchMemory();
        Call(TextCanvasShowMessageId_routine, {4});
        watch.ExpectUnchanged();
        ExpectCallList({{TextCanvasClear_routine.address, {}},
                        {DefIdTextId_routine.address, {3, 4, 0}},
                        {TextCanvasMarkUsed_routine.address, {}},
                        {TextCountLinesById_routine.address, {0x42BF}},
                        {TextCanvasDrawId_routine.address, {y, 0x42BF}},
                        {TextCanvasMarkDirty_routine.address, {}}});
    }
    // A string is shown from a copy, centred at its y. The C library's word-at-a-time
    // string copy reads its zero-byte test constants from its pool.
    Plant32(0x02089754, 0xFEFEFEFF);
    Plant32(0x02089758, 0x80808080);
    std::string seen;
    Stub(TextCanvasDrawString_routine, [&seen](u32* r) { seen = GuestString(r[2]); });
    PlantString(kLayoutText, "Hello~27");
    Log().clear();
    MemoryWatch watch = WatchMemory();
    Call(TextCanvasShowString_routine, {50, kLayoutText});
    watch.ExpectUnchanged(); // the copy is on the routine's stack
    const auto draw = CallsTo(TextCanvasDrawString_routine.address);
    ASSERT_EQ(draw.size(), 1u);
    EXPECT_NE(draw[0].r2, kLayoutText);
    ExpectCallList({{TextCanvasClear_routine.address, {}},
                    {TextCanvasMarkUsed_routine.address, {}},
                    {TextCanvasDrawString_routine.address, {0, 50, draw[0].r2, 2}},
                    {TextCanvasMarkDirty_routine.address, {}}});
    EXPECT_EQ(seen, "Hello~27");
}

TEST_F(CanvasRoutinesTest, DrawIdCentresTheTextOfTheId) {
    Plant32(0x020258B0, 0x02122000);
    Plant32(0x020258B4, 0x02124000);
    Put16(0x02122000 + 4, 0); // the scratch ring at its first buffer
    Stub(TextLoadById_routine, [](u32* r) { WriteGuestString(r[0], "AB"); });
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TextCanvasDrawId_routine, {16, 99}).r0, 1u);
    // The text goes to the ring's first buffer and the ring steps on; off the canvas's
    // tiles and cells (the picture checks those) nothing else changes.
    ExpectCallsTo(TextLoadById_routine, {{0x02124000, 99}});
    watch.ExpectChanges(watch.AsLeftWithin({{kBitmap, kBitmap + (kTiles + 768) * 32}, {kCells, kCells + kMapBytes}}) +
                        std::vector<ChangedBytes>{{0x02124000, {'A', 'B', 0}}, At16(0x02122000 + 4, 1)});
    Screen want = Blank();
    Put(want, *Glyph('A'), 117, 16);
    Put(want, *Glyph('B'), 129, 16);
    ExpectScreen(want);
}

TEST_F(CanvasRoutinesTest, DirtyMarksLevelAndExport) {
    MemoryWatch dirty = WatchMemory();
    Call(TextCanvasMarkDirty_routine, {});
    dirty.ExpectStores({{kMap + 1, 1, 1}, {kAltObject + 8, 1, 1}});
    MemoryWatch used = WatchMemory();
    Call(TextCanvasMarkUsed_routine, {});
    used.ExpectStores({{kCanvas + cv::kUsed, 1, 1}});
    MemoryWatch level = WatchMemory();
    Call(TextCanvasSetPaletteLevel_routine, {0x12345});
    level.ExpectUnchanged();
    ExpectCallsTo(PaletteWorkSetDarken_routine, {{kAltObject, 0x2345}});

    Plant32(0x02015FD8, 0x02155200);
    Plant32(0x02155200, 0x02155300);
    Log().clear();
    MemoryWatch exported = WatchMemory();
    Call(TextCanvasExportPalette_routine, {});
    exported.ExpectUnchanged(); // the colour passes through the routine's stack
    const auto reads = CallsTo(PaletteWorkGet_routine.address);
    ASSERT_FALSE(reads.empty());
    const u32 colour = reads[0].r1;
    std::vector<ArgList> gets, stores;
    for (u32 i = 0; i < 256; i++) {
        gets.push_back({kAltObject, colour, i});
        stores.push_back({0x02155300u + 204, colour, 16, i});
    }
    ExpectCallsTo(PaletteWorkGet_routine, gets);
    ExpectCallsTo(PaletteStageSetColour_routine, stores);
    ExpectCallsTo(PaletteBufRead_routine, {});

    // With a direct palette buffer: no level, reads from the buffer.
    Plant32(kCanvas + cv::kPalette, kPaletteObject);
    Log().clear();
    Call(TextCanvasSetPaletteLevel_routine, {1});
    Call(TextCanvasExportPalette_routine, {});
    for (ArgList& g : gets) g[0] = kPaletteObject;
    ExpectCallsTo(PaletteBufRead_routine, gets);
    ExpectCallsTo(PaletteWorkSetDarken_routine, {});
    ExpectCallsTo(PaletteWorkGet_routine, {});
    MemoryWatch direct = WatchMemory();
    Call(TextCanvasMarkDirty_routine, {});
    direct.ExpectStores({{kMap + 1, 1, 1}, {kPaletteObject + 8, 1, 1}});
    // Without a map, only the palette is marked.
    Plant32(kCanvas + cv::kMap, 0);
    Log().clear();
    MemoryWatch noMap = WatchMemory();
    Call(TextCanvasMarkDirty_routine, {});
    Call(TextCanvasClearMap_routine, {});
    noMap.ExpectStores({{kPaletteObject + 8, 1, 1}});
    EXPECT_TRUE(Log().empty());
}

TEST_F(CanvasRoutinesTest, KindsRouteThroughTheirTableEntries) {
    constexpr u32 kOpen = 0x02156000, kUpdate = 0x02156100, kQuery = 0x02156200, kClose = 0x02156300;
    Plant32(0x0201636C, kKindWord);
    // Field literals: the address of the field in entry 0 of the 20-byte entries.
    Plant32(0x02016370, kKindTable + 0);
    Plant32(0x02016374, kKindTable + 4);
    Plant32(0x020163A8, kKindTable + 8);
    Plant32(0x020163E0, kKindTable + 12);
    Plant32(0x02016418, kKindTable + 16);
    Fill(kKindTable, 60, 0);
    // Kind 2: file set 1 and every routine; kind 1: nothing.
    const u32 kind2[] = {1, kOpen, kUpdate, kQuery, kClose};
    for (u32 i = 0; i < 5; i++) Plant32(kKindTable + 40 + 4 * i, kind2[i]);
    u32 created[3] = {};
    Stub(TextCanvasCreate_routine, [&created](u32* r) {
        for (u32 i = 0; i < 3; i++) created[i] = fen::StackArg(i);
    });
    Stub(kOpen);
    Stub(kUpdate, [](u32* r) { r[0] = r[0] + r[1] + r[2]; });
    Stub(kQuery, [](u32* r) { r[0] = 5; });
    Stub(kClose);
    Stub(TextCanvasRelease_routine);

    MemoryWatch open = WatchMemory();
    Call(TextCanvasOpenKind_routine, {1, 2, 3, 4}, {0xFFF0, 7, 2});
    open.ExpectStores({{kKindWord, 4, 2}});
    // T and P go on as the caller's stack words, the kind's file set after them.
    ExpectCallList({{TextCanvasCreate_routine.address, {1, 2, 3, 4, 0xFFF0, 7, 1}}, {kOpen, {}}});
    EXPECT_EQ((std::vector<u32>{created[0], created[1], created[2]}), (std::vector<u32>{0xFFF0, 7, 1}));
    // The kind's routines get the caller's registers and give back their result; the
    // doubles store nothing, so neither do the dispatchers.
    Log().clear();
    EXPECT_EQ(CallChanging(TextCanvasKindUpdate_routine, {10, 20, 30}, {}), 60u);
    EXPECT_EQ(CallChanging(TextCanvasKindQuery_routine, {}, {}), 5u);
    ExpectCallList({{kUpdate, {10, 20, 30}}, {kQuery, {}}});
    Log().clear();
    CallChanging(TextCanvasCloseKind_routine, {}, {});
    ExpectCallList({{kClose, {}}, {TextCanvasRelease_routine.address, {}}});

    // A kind without routines.
    Plant32(kKindWord, 1);
    Log().clear();
    EXPECT_EQ(CallChanging(TextCanvasKindUpdate_routine, {10, 20, 30}, {}), 10u);
    EXPECT_EQ(CallChanging(TextCanvasKindQuery_routine, {}, {}), 2u);
    CallChanging(TextCanvasCloseKind_routine, {}, {});
    ExpectCallList({{TextCanvasRelease_routine.address, {}}});
    Call(TextCanvasOpenKind_routine, {1, 2, 3, 4}, {0, 0, 1});
    EXPECT_EQ(created[2], 0u);
    EXPECT_TRUE(CallsTo(kOpen).empty());

    // The kind is a whole word: kind 0x10002's entry lies far past kind 2's, and has only a
    // query routine.
    constexpr u32 kFarQuery = 0x02156400, kFarEntry = kKindTable + 20 * 0x10002;
    Fill(kFarEntry, 20, 0);
    Plant32(kFarEntry + 12, kFarQuery);
    Stub(kFarQuery, [](u32* r) { r[0] = 9; });
    Plant32(kKindWord, 0x10002);
    Log().clear();
    EXPECT_EQ(CallChanging(TextCanvasKindUpdate_routine, {10, 20, 30}, {}), 10u);
    EXPECT_EQ(CallChanging(TextCanvasKindQuery_routine, {}, {}), 9u);
    CallChanging(TextCanvasCloseKind_routine, {}, {});
    ExpectCallList({{kFarQuery, {}}, {TextCanvasRelease_routine.address, {}}});
}

} // namespace
} // namespace text_test
