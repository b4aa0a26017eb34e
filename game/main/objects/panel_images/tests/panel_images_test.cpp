// Whole resource images into display panels: the cells of a resource loaded
// through the table land in OBJ VRAM of a real panel one after another at
// names counted in the panel's units; the loaders' offsets, flags and panel
// choice through recording doubles of the panel routines; the unit rounding,
// the group test and the 128-byte units against hand-worked tables.
#include "game/main/objects/tests/record_fixture.h"

namespace panel_images_test {
namespace {

using namespace objtest;

constexpr u32 kBlockWord = 0x021E1000, kBlock = 0x021E2000, kPalSet = 0x021E4000, kXferList = 0x021E5000,
              kUnits = 0x021E1180, kPanelUnits = 0x021E11C0, kShifts = 0x021E1200, kFormats = 0x021E1240;
constexpr u32 kPanelSize = 112, kPanelUnitSelector = 12;
constexpr u32 kQueueTiles = GfxPanelQueueTiles_routine.address, kLoadPalette = GfxBlockLoadPalette_routine.address,
              kCopyTilesNo = GfxPanelCopyTilesNo_routine.address;

std::vector<u8> Pixels(u32 n, u32 seed) {
    std::vector<u8> v(n);
    for (u32 i = 0; i < n; i++) v[i] = static_cast<u8>(i * 7 + seed);
    return v;
}

// An image of three cells of 100, 32 and 200 bytes, with two colours.
ResourceSpec ImageSpec() {
    ResourceSpec s;
    s.groups = {{{{{1, 0, 0, 0, 0, 0, 0}, {0}}}, 0}};
    s.sprites = {{{0, 0, 0, 0x0800, 0}}};
    s.cells = {Pixels(100, 1), Pixels(32, 2), Pixels(200, 3)};
    s.colours = {{0xF8, 0, 0, 0}, {0, 0xF8, 0, 0}};
    return s;
}

class PanelImagesTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // Both loaders' panel block and the display's own global hold the same block.
        for (u32 pool : {0x0201D98Cu, 0x0201DBB4u, 0x0201BCBCu}) Plant32(pool, kBlockWord);
        Plant32(kBlockWord, kBlock);
        Plant32(0x0201D9C4, kUnits);
        for (u32 n = 0; n < 4; n++) Plant32(kUnits + 4 * n, 32u << n);
        Spy(GfxPalSetWriteStd_routine.address);
        Spy(GfxPalSetWriteExt_routine.address);
        Spy(SysDCacheFlushRange_routine.address);
        index = Load(ImageSpec(), &res);
        content = Block(index) + res.content;
        // The halfword before the image's cell count is none of it.
        Put16(Peek32(content + kDataImage) + kImageCellCount - 2, 0x8000);
    }
    // Panels 0 and 1 with unit selectors 2 (128 bytes) and 0 (32 bytes), and
    // the panel routines replaced by recording doubles.
    void PanelDoubles() {
        Put16(kBlock + kPanelUnitSelector, 2);
        Put16(kBlock + kPanelSize + kPanelUnitSelector, 0);
        Spy(kQueueTiles);
        Spy(kLoadPalette);
    }
    u32 Cell(u32 i) { return Block(index) + res.cells[i]; }
    u32 ImageData() { return Block(index) + res.imageData; }

    BuiltResource res{};
    u32 index = 0, content = 0;
};

TEST_F(PanelImagesTest, CellsLandOneAfterAnotherInObjVram) {
    RealPanels(kBlock, kPalSet, kXferList, kShifts, kFormats, kPanelUnits);
    ClearObjVram();
    // Start at name 4 with palette 3; panel 0 counts names in 128-byte units.
    Call(Res56Fn1d9c8_routine, {index, 4, 3}, {0xEE, 0});
    Call(GfxPanelRunXfers_routine, {kBlock});
    EXPECT_EQ(Bytes(kObjVram + 4 * 128, 100), Pixels(100, 1));
    EXPECT_EQ(Bytes(kObjVram + 5 * 128, 32), Pixels(32, 2)) << "100 bytes take one unit";
    EXPECT_EQ(Bytes(kObjVram + 6 * 128, 200), Pixels(200, 3));
    EXPECT_EQ(Bytes(kObjVram + 6 * 128 + 200, 56), std::vector<u8>(56, 0));
    EXPECT_EQ(Bytes(kObjVram + 3 * 128, 128), std::vector<u8>(128, 0));
    const auto colours = CallsTo(GfxPalSetWriteStd_routine.address);
    ASSERT_EQ(colours.size(), 1u);
    // (panel 0's set, palette 3's first colour, the count, the image's colours)
    EXPECT_EQ((std::array<u32, 4>{colours[0].r0, colours[0].r1, colours[0].r2, colours[0].r3}),
              (std::array<u32, 4>{kPalSet, 0x30, 2, Block(index) + res.colours}));

    // The numbered-panel loader copies at once and advances by what it loaded.
    ClearObjVram();
    Call(Res56ImageToPanelB_routine, {index, 8, 0, 0});
    EXPECT_EQ(Bytes(kObjVram + 8 * 128, 100), Pixels(100, 1));
    EXPECT_EQ(Bytes(kObjVram + 9 * 128, 32), Pixels(32, 2));
    EXPECT_EQ(Bytes(kObjVram + 10 * 128, 200), Pixels(200, 3));
}

TEST_F(PanelImagesTest, OffsetsFlagsAndPanelChoice) {
    PanelDoubles();
    struct Case {
        const char* name;
        u32 start, loadCells, loadColours, panel;
        std::vector<u32> offsets;
        bool colours;
    };
    const Case cases[] = {
        {"panel 0, 128-byte units", 4, 1, 1, 0, {4, 5, 6}, true},
        {"panel 1, 32-byte units", 4, 1, 1, 1, {4, 8, 9}, true},
        {"the offset wraps at 16 bits", 0xFFFE, 1, 0, 1, {0xFFFE, 2, 3}, false},
        {"colours only", 4, 0, 1, 1, {}, true},
        {"neither", 4, 0, 0, 0, {}, false},
        {"panel 2", 4, 1, 1, 2, {}, false},
        {"panel 0x100 is panel 0: a stack byte", 4, 1, 0, 0x100, {4, 5, 6}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(ResImageToPanel_routine, {content, c.start, 7, c.loadCells}, {c.loadColours, c.panel});
        watch.ExpectUnchanged(); // all through the panel routines
        const u32 panel = kBlock + (c.panel & 0xFF) * kPanelSize;
        const auto loads = CallsTo(kQueueTiles);
        ASSERT_EQ(loads.size(), c.offsets.size());
        for (u32 i = 0; i < loads.size(); i++) {
            EXPECT_EQ((std::array<u32, 5>{loads[i].r0, loads[i].r1, loads[i].r2, loads[i].r3, loads[i].stack[0]}),
                      (std::array<u32, 5>{panel, Cell(i), c.offsets[i], ImageData(), 7}))
                << i;
        }
        const auto palettes = CallsTo(kLoadPalette);
        ASSERT_EQ(palettes.size(), c.colours ? 1u : 0u);
        if (c.colours) {
            EXPECT_EQ((std::array<u32, 3>{palettes[0].r0, palettes[0].r1, palettes[0].r2}),
                      (std::array<u32, 3>{panel, ImageData(), 7}));
        }
        if (!loads.empty() && !palettes.empty()) {
            ASSERT_FALSE(CallOrder().empty());
            EXPECT_EQ(CallOrder().back(), kLoadPalette) << "colours last";
        }
    }

    // The index variant loads cells and colours into the panel it is given.
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(Res56Fn1d9c8_routine, {0x10000 | index, 2, 5}, {0, 1});
    watch.ExpectUnchanged();
    const u32 panel1 = kBlock + kPanelSize;
    ExpectCallsTo(kQueueTiles, {{panel1, Cell(0), 2, ImageData(), 5},
                                {panel1, Cell(1), 6, ImageData(), 5},
                                {panel1, Cell(2), 7, ImageData(), 5}});
    ExpectCallsTo(kLoadPalette, {{panel1, ImageData(), 5}});
}

TEST_F(PanelImagesTest, TheNumberedLoaderAdvancesByWhatWasLoaded) {
    PanelDoubles();
    Script<kCopyTilesNo>({64, 33, 0});
    CallChanging(ResImageToPanelB_routine, {content, 10, 0x99, 1}, {}); // through the doubles alone
    const auto loads = CallsTo(kCopyTilesNo);
    ASSERT_EQ(loads.size(), 3u);
    // Panel 1 counts 32-byte units: 64 bytes are 2, 33 bytes are 2.
    const u32 offsets[3] = {10, 12, 14};
    for (u32 i = 0; i < 3; i++)
        EXPECT_EQ((std::array<u32, 5>{loads[i].r0, loads[i].r1, loads[i].r2, loads[i].r3, loads[i].stack[0]}),
                  (std::array<u32, 5>{Cell(i), offsets[i], ImageData(), 0x99, 1}))
            << i;
    EXPECT_TRUE(CallsTo(kLoadPalette).empty());

    callLog.calls.clear();
    CallChanging(ResImageToPanelB_routine, {content, 10, 0x99, 2}, {});
    EXPECT_TRUE(CallsTo(kCopyTilesNo).empty()) << "panel 2 loads nothing";

    Script<kCopyTilesNo>({200, 200, 200});
    CallChanging(Res56ImageToPanelB_routine, {index, 0, 5, 0}, {});
    // Panel 0 counts 128-byte units.
    ExpectCallsTo(
        kCopyTilesNo,
        {{Cell(0), 0, ImageData(), 5, 0}, {Cell(1), 2, ImageData(), 5, 0}, {Cell(2), 4, ImageData(), 5, 0}});
}

TEST_F(PanelImagesTest, UnitsGroupsAnd128ByteUnits) {
    struct Units {
        u32 size, selector;
        s32 units;
    };
    MemoryWatch watch = WatchMemory(); // none of these stores anything
    const Units units[] = {{1, 0, 1},         {32, 0, 1},  {33, 0, 2},      {0, 0, 0},
                           {100, 0, 4},       {257, 3, 2}, {0x10010, 0, 1}, // the sum is cut to 16 bits first
                           {0x8000, 0, -1023}};
    for (const Units& c : units)
        EXPECT_EQ(static_cast<s32>(Call(ResUnitsForSize_routine, {c.size, 0xDEAD, c.selector}).r0), c.units)
            << c.size << " " << c.selector;
    watch.ExpectUnchanged();

    // Groups of the animation header: counts 1 and 0.
    ResourceSpec s = ImageSpec();
    s.groups = {{{{{1, 0, 0, 0, 0, 0, 0}, {0}}}, 0}, {{}, 0}};
    BuiltResource two{};
    const u32 header = Block(Load(s, &two)) + two.content;
    MemoryWatch reads = WatchMemory();
    struct Group {
        u32 group, valid;
    };
    const Group groups[] = {{0, 1}, {1, 0}, {2, 0}, {0xFFFFFFFF, 0}, {0x80000000, 0}};
    for (const Group& g : groups) EXPECT_EQ(Call(ResGroupValid_routine, {header, g.group}).r0, g.valid) << g.group;
    reads.ExpectUnchanged();
    // The group count is signed: 0xFFFF counts no group at all.
    const u32 anim = Peek32(header);
    const u32 count = Peek16(anim + 12);
    Put16(anim + 12, 0xFFFF);
    EXPECT_EQ(Call(ResGroupValid_routine, {header, 0}).r0, 0u);
    Put16(anim + 12, 0x100); // and whole: 0x100 groups hold group 0
    EXPECT_EQ(Call(ResGroupValid_routine, {header, 0}).r0, 1u);
    Put16(anim + 12, count);
    // A group's sequence count is a halfword: 0x100 sequences are some.
    const u32 group0 = Peek32(anim + 8);
    Put16(group0 + 4, 0x100);
    EXPECT_EQ(Call(ResGroupValid_routine, {header, 0}).r0, 1u);
    Put16(group0 + 8 + 6, 0x5A5A); // the halfword past group 1's empty count is none of it
    EXPECT_EQ(Call(ResGroupValid_routine, {header, 1}).r0, 0u);

    MemoryWatch conversions = WatchMemory();
    struct Bytes128 {
        u32 in, out;
    };
    const Bytes128 bytes[] = {{0x100, 2}, {0x7F, 0}, {0x800000, 0}, {0x7FFF80, 0xFFFFFFFF}, {0x3FFF80, 0x7FFF}};
    for (const Bytes128& b : bytes) EXPECT_EQ(Call(ResBytesTo128Units_routine, {b.in}).r0, b.out) << b.in;
    conversions.ExpectUnchanged();
}

} // namespace
} // namespace panel_images_test
