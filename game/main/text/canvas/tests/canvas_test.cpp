// The text canvas: creation per file set, palettes, release, clearing, rules,
// strings with their map cells, messages and the canvas kinds, with recording
// doubles for the display, file and heap services.
#include "game/main/text/tests/canvas_fixture.h"

namespace text_test {
namespace {

constexpr u32 kMap = 0x02150000, kPaletteObject = 0x02150100, kAltObject = 0x02150200, kNewCanvas = 0x02151000;
constexpr u32 kPaths = 0x02152000, kKindTable = 0x02153000, kKindWord = 0x02153F00;
constexpr s32 kRow = 5;

class CanvasRoutinesTest : public TextCanvasTest {
protected:
    void SetUp() override {
        TextCanvasTest::SetUp();
        Plant32(kCanvas + cv::kMap, kMap);
        Plant32(kCanvas + cv::kAltPalette, kAltObject);
        nds->ARM9Write16(kCanvas + cv::kPaletteRow, kRow);
        for (const fen::Routine* rt :
             {&BgMapFill_routine, &BgMapSetScroll_routine, &PaletteBufWrite_routine, &PaletteWorkSetColour_routine,
              &PaletteBufRead_routine, &PaletteWorkGet_routine, &PaletteStageSetColour_routine,
              &PaletteWorkSetDarken_routine, &FileBufferFree_routine, &MemFree_routine})
            Stub(*rt);
        // Cells as BgMapPutCell stores them for a map of kind 0.
        Stub(BgMapPutCell_routine, [](u32* r) {
            RecompWrite16(kMap + 0x100 + RecompRead32(r[1] + 4) * 64 + RecompRead32(r[1]) * 2, r[2]);
        });
    }
    u16 CellAt(u32 col, u32 row) { return Peek16(kMap + 0x100 + row * 64 + col * 2); }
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
        u32 set;
        std::vector<u32> rowSources;
    };
    const Case cases[] = {
        {0, {palette0 + 0x140, 0x0215C000}},
        {1, {palette1 + 0x140, 0x0215C000}},
        {2, {palette2a + 0x140, palette2b + 0x140}},
        {7, {palette0 + 0x140, 0x0215C000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        Log().clear();
        Fill(kNewCanvas, 64, 0xCC);
        const u32 font = 0x02154000 + 0x1000 * c.set;
        Plant32(font + 0x140 + 4, 33); // the font container's record count
        const u32 out = Call(TextCanvasCreate_routine, {kBitmap, kMap, 0, kAltObject},
                             {static_cast<u32>(-3) & 0xFFFF, kRow, c.set})
                            .r0;
        EXPECT_EQ(out, kNewCanvas);
        EXPECT_EQ(Peek32(kCanvasPointer), kNewCanvas);
        EXPECT_EQ(CallsTo(MemAlloc_routine.address).at(0).r0, 64u);
        EXPECT_EQ(CallsTo(MemAlloc_routine.address).at(0).r1, 0u);
        const struct {
            u32 off, value;
        } words[] = {{cv::kBitmap, kBitmap},
                     {cv::kMap, kMap},
                     {cv::kPalette, 0},
                     {cv::kAltPalette, kAltObject},
                     {cv::kFontFile, font + 0x100},
                     {cv::kFontRoot, font + 0x140},
                     {cv::kGlyphCount, 33}};
        for (auto w : words) EXPECT_EQ(Peek32(kNewCanvas + w.off), w.value) << w.off;
        EXPECT_EQ(Peek16(kNewCanvas + cv::kTileOffset), 0xFFFDu);
        EXPECT_EQ(Peek16(kNewCanvas + cv::kPaletteRow), static_cast<u16>(kRow));
        EXPECT_EQ(Peek8(kNewCanvas + cv::kUsed), 0u);
        EXPECT_EQ(Peek32(kNewCanvas + 24), 0u) << "other bytes stay zero";
        // Rows P and P + 1 of the alternate palette object.
        const auto colours = CallsTo(PaletteWorkSetColour_routine.address);
        ASSERT_EQ(colours.size(), 32u);
        for (u32 i = 0; i < 32; i++) {
            EXPECT_EQ(colours[i].r0, kAltObject);
            EXPECT_EQ(colours[i].r1, kRow * 16 + i);
            EXPECT_EQ(colours[i].r2, c.rowSources[i / 16] + 4 * (i % 16));
        }
        // Palette files are freed, the font file kept.
        const auto freed = CallsTo(FileBufferFree_routine.address);
        ASSERT_EQ(freed.size(), c.set == 2 ? 2u : 1u);
        if (c.set != 2) {
            EXPECT_EQ(freed[0].r0, kNewCanvas + cv::kPaletteFile);
        }
    }
}

TEST_F(CanvasRoutinesTest, LoadPaletteUsesTheDirectBufferWhenThereIsOne) {
    Plant32(kCanvas + cv::kPalette, kPaletteObject);
    Call(TextCanvasLoadPalette_routine, {kCanvas, 0x1000, 0x02155000});
    const auto writes = CallsTo(PaletteBufWrite_routine.address);
    ASSERT_EQ(writes.size(), 16u);
    EXPECT_EQ(writes[0].r0, kPaletteObject);
    EXPECT_EQ(writes[0].r1, 0u) << "index 0x10000 kept to 16 bits";
    EXPECT_EQ(writes[15].r1, 15u);
    EXPECT_EQ(writes[15].r2, 0x02155000u + 60);
    EXPECT_EQ(Peek8(kPaletteObject + 8), 1u);
    EXPECT_TRUE(CallsTo(PaletteWorkSetColour_routine.address).empty());
}

TEST_F(CanvasRoutinesTest, ReleaseClearsTheMapOnlyAfterUse) {
    for (u8 used : {0, 1}) {
        Log().clear();
        Plant32(kCanvasPointer, kCanvas);
        nds->ARM9Write8(kCanvas + cv::kUsed, used);
        Call(TextCanvasRelease_routine, {});
        EXPECT_EQ(CallsTo(BgMapFill_routine.address).size(), used ? 1u : 0u);
        EXPECT_EQ(CallsTo(FileBufferFree_routine.address).at(0).r0, kCanvas + cv::kFontFile);
        EXPECT_EQ(CallsTo(MemFree_routine.address).at(0).r0, kCanvas);
        EXPECT_EQ(Peek32(kCanvasPointer), 0u);
    }
    Log().clear();
    Call(TextCanvasRelease_routine, {});
    EXPECT_TRUE(Log().empty()) << "no canvas, nothing";
}

TEST_F(CanvasRoutinesTest, ClearZeroesTheCanvasTilesMapAndScroll) {
    Fill(kBitmap, (kTiles + 770) * 32, 0x5A);
    Plant32(0x020155F8, 0x02155100);
    Plant32(0x02155100, 7);
    Plant32(0x02155104, 9);
    std::vector<u32> scroll;
    Stub(BgMapSetScroll_routine, [&scroll](u32* r) { scroll = {r[0], RecompRead32(r[1]), RecompRead32(r[1] + 4)}; });
    Call(TextCanvasClear_routine, {});
    EXPECT_EQ(Bytes(kBitmap + kTiles * 32 - 4, 4), std::vector<u8>(4, 0x5A));
    EXPECT_EQ(Bytes(kBitmap + kTiles * 32, 0x6000), std::vector<u8>(0x6000, 0));
    EXPECT_EQ(Bytes(kBitmap + kTiles * 32 + 0x6000, 4), std::vector<u8>(4, 0x5A));
    EXPECT_EQ(CallsTo(BgMapFill_routine.address).at(0).r0, kMap);
    EXPECT_EQ(Peek8(kMap + 1), 1u);
    EXPECT_EQ(scroll, (std::vector<u32>{kMap, 7, 9}));
    // Without a map only the bitmap is cleared.
    Plant32(kCanvas + cv::kMap, 0);
    Log().clear();
    Call(TextCanvasClear_routine, {});
    EXPECT_TRUE(CallsTo(BgMapFill_routine.address).empty());
}

TEST_F(CanvasRoutinesTest, RuleFillsOnePixelRowAcrossTheScreen) {
    Call(TextCanvasDrawRule_routine, {13, 0});
    EXPECT_TRUE(Log().empty());
    for (u32 x = 0; x < 256; x++) ASSERT_EQ(Pixel(x, 13), 0u);
    Fill(kBitmap + (kTiles + 32) * 32, 32 * 32, 0x11);
    Call(TextCanvasDrawRule_routine, {13, 0x13});
    for (u32 x = 0; x < 256; x++) {
        ASSERT_EQ(Pixel(x, 13), 3u) << x;
        ASSERT_EQ(Pixel(x, 12), 1u) << "other rows kept";
    }
    for (u32 col = 0; col < 32; col++) EXPECT_EQ(CellAt(col, 1), (kTiles + 32 + col) | (kRow + 1) << 12) << col;
}

TEST_F(CanvasRoutinesTest, DrawStringCollapsesEscapesAndMapsTheRowsItCovers) {
    PlantString(kLayoutText, "~27A~2\nB");
    u16 before[10][2];
    for (u32 row = 0; row < 10; row++) before[row][0] = CellAt(0, row), before[row][1] = CellAt(31, row);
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
    // Rows 1 to 7 hold the two lines (pixel rows 10 to 57).
    for (u32 row = 0; row < 10; row++)
        for (u32 col : {0u, 31u})
            EXPECT_EQ(CellAt(col, row),
                      row >= 1 && row <= 7 ? (kTiles + row * 32 + col) | kRow << 12 : before[row][col != 0])
                << col << ", " << row;
    // Rows below the screen's 24 are not mapped.
    PlantString(kLayoutText, "A");
    Log().clear();
    Call(TextCanvasDrawString_routine, {0, 180, kLayoutText, 0});
    for (const Seen& s : CallsTo(BgMapPutCell_routine.address)) EXPECT_LT(Peek32(s.r1 + 4), 24u);
    EXPECT_EQ(CallsTo(BgMapPutCell_routine.address).size(), 32u * 2);
}

TEST_F(CanvasRoutinesTest, MessagesAreCentredOnTheScreen) {
    Stub(DefIdTextId_routine, [](u32* r) { r[0] = (0x42BB + r[1]) & 0xFFFF; });
    u32 lines = 1;
    Stub(TextCountLinesById_routine, [&lines](u32* r) { r[0] = lines; });
    for (const fen::Routine* rt : {&TextCanvasClear_routine, &TextCanvasMarkUsed_routine, &TextCanvasDrawId_routine,
                                   &TextCanvasMarkDirty_routine, &TextCanvasDrawString_routine})
        Stub(*rt);
    for (auto [n, y] : {std::pair<u32, u32>{1, 84}, {3, 60}}) {
        lines = n;
        Log().clear();
        Call(TextCanvasShowMessageId_routine, {4});
        ASSERT_EQ(CallOrder(),
                  (std::vector<u32>{TextCanvasClear_routine.address, DefIdTextId_routine.address,
                                    TextCanvasMarkUsed_routine.address, TextCountLinesById_routine.address,
                                    TextCanvasDrawId_routine.address, TextCanvasMarkDirty_routine.address}));
        EXPECT_EQ(CallsTo(DefIdTextId_routine.address)[0].r0, 3u);
        EXPECT_EQ(CallsTo(TextCountLinesById_routine.address)[0].r0, 0x42BFu);
        EXPECT_EQ(CallsTo(TextCanvasDrawId_routine.address)[0].r0, y);
        EXPECT_EQ(CallsTo(TextCanvasDrawId_routine.address)[0].r1, 0x42BFu);
    }
    // A string is shown from a copy, centred at its y. The C library's word-at-a-time
    // string copy reads its zero-byte test constants from its pool.
    Plant32(0x02089754, 0xFEFEFEFF);
    Plant32(0x02089758, 0x80808080);
    std::string seen;
    Stub(TextCanvasDrawString_routine, [&seen](u32* r) { seen = GuestString(r[2]); });
    PlantString(kLayoutText, "Hello~27");
    Log().clear();
    Call(TextCanvasShowString_routine, {50, kLayoutText});
    const auto draw = CallsTo(TextCanvasDrawString_routine.address);
    ASSERT_EQ(draw.size(), 1u);
    EXPECT_EQ(draw[0].r0, 0u);
    EXPECT_EQ(draw[0].r1, 50u);
    EXPECT_EQ(draw[0].r3, 2u);
    EXPECT_NE(draw[0].r2, kLayoutText);
    EXPECT_EQ(seen, "Hello~27");
}

TEST_F(CanvasRoutinesTest, DrawIdCentresTheTextOfTheId) {
    Plant32(0x020258B0, 0x02122000);
    Plant32(0x020258B4, 0x02124000);
    Put16(0x02122000 + 4, 0); // the scratch ring at its first buffer
    Stub(TextLoadById_routine, [](u32* r) { WriteGuestString(r[0], "AB"); });
    EXPECT_EQ(Call(TextCanvasDrawId_routine, {16, 99}).r0, 1u);
    Screen want = Blank();
    Put(want, *Glyph('A'), 117, 16);
    Put(want, *Glyph('B'), 129, 16);
    ExpectScreen(want);
}

TEST_F(CanvasRoutinesTest, DirtyMarksLevelAndExport) {
    Call(TextCanvasMarkDirty_routine, {});
    EXPECT_EQ(Peek8(kMap + 1), 1u);
    EXPECT_EQ(Peek8(kAltObject + 8), 1u);
    Call(TextCanvasMarkUsed_routine, {});
    EXPECT_EQ(Peek8(kCanvas + cv::kUsed), 1u);
    Call(TextCanvasSetPaletteLevel_routine, {0x12345});
    EXPECT_EQ(CallsTo(PaletteWorkSetDarken_routine.address).at(0).r1, 0x2345u);
    EXPECT_EQ(CallsTo(PaletteWorkSetDarken_routine.address).at(0).r0, kAltObject);

    Plant32(0x02015FD8, 0x02155200);
    Plant32(0x02155200, 0x02155300);
    Call(TextCanvasExportPalette_routine, {});
    const auto reads = CallsTo(PaletteWorkGet_routine.address);
    const auto stores = CallsTo(PaletteStageSetColour_routine.address);
    ASSERT_EQ(reads.size(), 256u);
    ASSERT_EQ(stores.size(), 256u);
    EXPECT_EQ(reads[255].r2, 255u);
    EXPECT_EQ(stores[255].r0, 0x02155300u + 204);
    EXPECT_EQ(stores[255].r1, reads[255].r1);
    EXPECT_EQ(stores[255].r2, 16u);
    EXPECT_EQ(stores[255].r3, 255u);

    // With a direct palette buffer: no level, reads from the buffer.
    Plant32(kCanvas + cv::kPalette, kPaletteObject);
    Log().clear();
    Call(TextCanvasSetPaletteLevel_routine, {1});
    Call(TextCanvasExportPalette_routine, {});
    Call(TextCanvasMarkDirty_routine, {});
    EXPECT_TRUE(CallsTo(PaletteWorkSetDarken_routine.address).empty());
    EXPECT_EQ(CallsTo(PaletteBufRead_routine.address).size(), 256u);
    EXPECT_EQ(Peek8(kPaletteObject + 8), 1u);
    // Without a map, only the palette is marked.
    Plant32(kCanvas + cv::kMap, 0);
    Call(TextCanvasMarkDirty_routine, {});
    Call(TextCanvasClearMap_routine, {});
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

    Call(TextCanvasOpenKind_routine, {1, 2, 3, 4}, {0xFFF0, 7, 2});
    EXPECT_EQ(Peek32(kKindWord), 2u);
    const auto create = CallsTo(TextCanvasCreate_routine.address);
    ASSERT_EQ(create.size(), 1u);
    EXPECT_EQ((std::vector<u32>{create[0].r0, create[0].r1, create[0].r2, create[0].r3}),
              (std::vector<u32>{1, 2, 3, 4}));
    EXPECT_EQ((std::vector<u32>{created[0], created[1], created[2]}), (std::vector<u32>{0xFFF0, 7, 1}));
    ASSERT_EQ(CallsTo(kOpen).size(), 1u);
    EXPECT_EQ(CallsTo(kOpen)[0].r0, kOpen);
    EXPECT_EQ(Call(TextCanvasKindUpdate_routine, {10, 20, 30}).r0, 60u);
    EXPECT_EQ(Call(TextCanvasKindQuery_routine, {}).r0, 5u);
    Log().clear();
    Call(TextCanvasCloseKind_routine, {});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kClose, TextCanvasRelease_routine.address}));

    // A kind without routines.
    Plant32(kKindWord, 1);
    Log().clear();
    EXPECT_EQ(Call(TextCanvasKindUpdate_routine, {10, 20, 30}).r0, 10u);
    EXPECT_EQ(Call(TextCanvasKindQuery_routine, {}).r0, 2u);
    Call(TextCanvasCloseKind_routine, {});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{TextCanvasRelease_routine.address}));
    Call(TextCanvasOpenKind_routine, {1, 2, 3, 4}, {0, 0, 1});
    EXPECT_EQ(created[2], 0u);
    EXPECT_TRUE(CallsTo(kOpen).empty());
}

} // namespace
} // namespace text_test
