// Cell drawing against hand-computed OAM entries, and the block loaders by
// the calls they make to recording doubles of the transfer-list, palette-set
// and OAM buffer routines.
#include <array>
#include <utility>

#include "game/declarations/main.h"
#include "game/main/display/panels/panel_layout.h"
#include "game/tests/fixture/recorder.h"

namespace cells_test {
namespace {

using namespace recordertest;
using namespace display;
using namespace fentest;
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u8;

constexpr u32 kPanel = 0x02120000, kCell = 0x02121000, kParams = 0x02121100, kMask = 0x02121200;
constexpr u32 kEntry = 0x02121300, kHeader = 0x02121400, kBlocks = 0x02121500, kColours = 0x02122000;
constexpr u32 kList = 0x02123000, kPalSet = 0x02124000, kGlobal = 0x02100000, kBlock = 0x02110000;
constexpr u32 kNameShifts = 0x02125000, kUnits = 0x02125100, kFormats = 0x02125200;
constexpr u32 kDecodeMask = 0xFCFF, kTopPriority = 318;
constexpr u32 kVram = 0x06400000;
// Bytes per character name by mapping mode, and the name shift by mode index.
constexpr std::array<u16, 4> kUnitBytes = {32, 64, 128, 256};
constexpr std::array<u16, 4> kShifts = {0, 0, 1, 2};

struct Added {
    u32 buffer, level;
    u16 e0, e1, e2;
};
std::vector<Added> gAdded;
u32 gAddedEntry = 0; // where the last entry handed to the OAM buffer lay

void RecordOamAdd() {
    const u32* r = recomp.regs;
    gAddedEntry = r[1];
    gAdded.push_back({r[0], r[2], static_cast<u16>(RecompRead16(r[1])), static_cast<u16>(RecompRead16(r[1] + 2)),
                      static_cast<u16>(RecompRead16(r[1] + 4))});
}

// The runtime's horizontal visibility hook, which the program links at 0x0201B9B0.
void OffscreenWide() {
    const s32 x = static_cast<s32>(recomp.regs[0]);
    recomp.regs[0] = x < -112 || x > 303;
    fen::ReturnToLr();
}

class CellsTest : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        gAdded.clear();
        const std::pair<u32, u32> pools[] = {
            {0x0201B6D0, kDecodeMask},  {0x0201B670, 0x3FF},  {0x0201B674, kNameShifts},  {0x0201B5F4, kFormats},
            {0x0201B9AC, kTopPriority}, {0x0201BA98, 0x7FF},  {0x0201B384, kUnits},       {0x0201B438, kUnits},
            {0x0201BB1C, kUnits},       {0x0201C024, 0xFFFF}, {kBlockGlobalPool, kGlobal}};
        for (auto [pool, value] : pools) Plant32(pool, value);
        Plant32(kGlobal, kBlock);
        for (u32 i = 0; i < 4; i++) {
            nds->ARM9Write16(kNameShifts + 2 * i, kShifts[i]);
            nds->ARM9Write16(kUnits + 2 * i, kUnitBytes[i]);
        }
        // Formats 0 and 2 are 4-bit tiles (table entry 0), 1 is 8-bit.
        for (u32 i = 0; i < 4; i++) nds->ARM9Write16(kFormats + 2 * i, i == 1 ? 1 : 0);
        Panel(kPanel, 2, 0, 112);
        Double(0x0201B9B0, OffscreenWide);
        Record<OamBufferAdd_routine.address>();
        gActions[OamBufferAdd_routine.address] = RecordOamAdd;
        Record<GfxXferListAddBlocks_routine.address>();
        Record<GfxXferListAdd_routine.address>();
        Record<GfxXferCopyBlocksNow_routine.address>();
        gResults[GfxXferCopyBlocksNow_routine.address] = 0x240;
        Record<GfxPalSetWriteStd_routine.address>();
        Record<GfxPalSetWriteExt_routine.address>();
    }
    void Panel(u32 panel, u16 mode, u32 count, u32 capacity) {
        nds->ARM9Write16(panel + kPanelMapMode, mode);
        Plant32(panel + kPanelCount, count);
        Plant32(panel + kPanelOam + kOamCapacity, capacity);
        Plant32(panel + kPanelObjVram, kVram);
        Plant32(panel + kPanelXferList, kList);
        Plant32(panel + kPanelPalSet, kPalSet);
    }
    void Halfwords(u32 address, std::initializer_list<u32> values) {
        for (u32 v : values) nds->ARM9Write16(address, static_cast<u16>(v)), address += 2;
    }
    void Header(u16 format, s16 count, u16 first, u8 bank, u8 slotRun) {
        Plant32(kHeader, kColours);
        Halfwords(kHeader + 4, {format, static_cast<u16>(count), first});
        nds->ARM9Write8(kHeader + 10, bank);
        nds->ARM9Write8(kHeader + 11, slotRun);
    }
};

TEST_F(CellsTest, DecodeSplitsAttributesYAndFlags) {
    Halfwords(kCell, {0x1234, 0xF905, 0xE3C7, 0xFFFF, 0xA5A5});
    PlantDistinct(kEntry, 16, 1);
    MemoryWatch watch = WatchMemory();
    Call(GfxCellDecode_routine, {kEntry, kCell});
    watch.ExpectChanges({At16(kEntry, 0x1234), At16(kEntry + 2, 0xF905), At16(kEntry + 4, 0xE0C7),
                         At16(kEntry + 6, 0xF1FF), At16(kEntry + 8, 0xA5A5), At16(kEntry + 10, 0x3C77)});
}

TEST_F(CellsTest, CharNameScalesByModeAndKeepsSixteenBits) {
    struct Case {
        u16 c8;
        s32 base;
        u32 mode, dbl;
        s32 expected;
    };
    // clang-format off
    const Case cases[] = {
        {0x5012, 0, 0, 0, 0x12},          {0x5012, 0, 2, 0, 0x24},      {0x5012, 0, 3, 0, 0x48},
        {0x5012, 0, 2, 1, 0x48},          {0x5012, 0, 2, 7, 0x48},      {0xFC12, 0x100, 1, 0, 0x112},
        {0x0001, 0x7FFF, 0, 0, -0x8000},  {0x0000, -5, 0, 0, -5},       {0x03FF, 0, 3, 1, 0x1FF8},
        {0x03FF, 0x10005, 0, 0, 0x404},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.c8 << " base " << c.base << " mode " << c.mode);
        Halfwords(kCell, {0, 0, 0, 0, c.c8});
        EXPECT_EQ(static_cast<s32>(
                      CallChanging(GfxCellCharName_routine, {kCell, static_cast<u32>(c.base), c.mode, c.dbl}, {})),
                  c.expected);
    }
}

TEST_F(CellsTest, DrawPlacesTheCellAsAnOamEntry) {
    struct Case {
        const char* what;
        u16 c2, c4, c6, c8;
        s16 x, y, base;
        u16 priority;
        u8 palette, offset, colourMode, doubled, replace;
        bool masked;
        s32 result;
        u16 e0, e1, e2;
        u32 level;
    };
    const Case cases[] = {
        {"plain", 0x0300, 0x020A, 0x0114, 0x5012, 0, 0, 0, 7, 0, 0, 0, 0, 0, false, 0, 0x000A, 0x0014, 0x5024, 10},
        {"X field 256 at x 0", 0, 0x0200, 0x0100, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, false, 0, 0x0000, 0x0000, 0, 1},
        {"params.x 400", 0, 0x0200, 0x0100, 0, 400, 0, 0, 1, 0, 0, 0, 0, 0, false, -2, 0, 0, 0, 0},
        {"x -112", 0, 0x0200, 0x0090, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, false, 0, 0x0000, 0x0190, 0, 1},
        {"x -113", 0, 0x0200, 0x008F, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, false, -2, 0, 0, 0, 0},
        {"x 303", 0, 0x0200, 0x012F, 0, 256, 0, 0, 1, 0, 0, 0, 0, 0, false, 0, 0x0000, 0x012F, 0, 1},
        {"x 304", 0, 0x0200, 0x012F, 0, 257, 0, 0, 1, 0, 0, 0, 0, 0, false, -2, 0, 0, 0, 0},
        {"y -64", 0, 0x01C0, 0x0100, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, false, 0, 0x00C0, 0x0000, 0, 1},
        {"y -65", 0, 0x01BF, 0x0100, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, false, -2, 0, 0, 0, 0},
        {"y 191", 0, 0x02BF, 0x0100, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, false, 0, 0x00BF, 0x0000, 0, 1},
        {"y 192 by params.y", 0, 0x0200, 0x0100, 0, 0, 192, 0, 1, 0, 0, 0, 0, 0, false, -2, 0, 0, 0, 0},
        {"y 100 by params.y", 0, 0x0200, 0x0100, 0, 0, 100, 0, 1, 0, 0, 0, 0, 0, false, 0, 0x0064, 0x0000, 0, 1},
        {"priority clamps to the top",
         0x1E00,
         0x0200,
         0x0100,
         0,
         0,
         0,
         0,
         300,
         0,
         0,
         0,
         0,
         0,
         false,
         0,
         0,
         0,
         0,
         kTopPriority},
        {"priority 320 is the top",
         0,
         0x0200,
         0x0100,
         0,
         0,
         0,
         0,
         320,
         0,
         0,
         0,
         0,
         0,
         false,
         0,
         0,
         0,
         0,
         kTopPriority},
        {"priority 319 stays", 0, 0x0200, 0x0100, 0, 0, 0, 0, 319, 0, 0, 0, 0, 0, false, 0, 0, 0, 0, 319},
        {"priority base past 0x7FFF is unsigned",
         0,
         0x0200,
         0x0100,
         0,
         0,
         0,
         0,
         0x8000,
         0,
         0,
         0,
         0,
         0,
         false,
         0,
         0,
         0,
         0,
         kTopPriority},
        {"priority below 0", 0xF600, 0x0200, 0x0100, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, false, 0, 0, 0, 0, 0},
        {"palette 14 plus 3", 0, 0x0200, 0x0100, 0xE012, 0, 0, 0, 1, 3, 0, 0, 0, 0, false, 0, 0, 0, 0x1024, 1},
        {"fixed palette flag", 0, 0x0200, 0x0500, 0xE012, 0, 0, 0, 1, 3, 0, 0, 0, 0, false, 0, 0, 0, 0xE024, 1},
        {"fixed palette and offset", 0, 0x0200, 0x0500, 0xE012, 0, 0, 0, 1, 3, 4, 0, 0, 0, false, 0, 0, 0, 0x2024, 1},
        {"replaced palette", 0, 0x0200, 0x0100, 0xE012, 0, 0, 0, 1, 0x13, 2, 0, 0, 1, false, 0, 0, 0, 0x5024, 1},
        {"256 colours", 0, 0x020A, 0x0100, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, false, 0, 0x200A, 0, 0, 1},
        {"cell's colour bit dropped", 0, 0x220A, 0x0100, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, false, 0, 0x000A, 0, 0, 1},
        {"attribute mask", 0x0300, 0x020A, 0x0114, 0x5012, 0, 0, 0, 7, 0, 0, 0, 0, 0, true, 0,
         0x040A,           0x2014, 0x0824, 10},
        {"doubled names and base",
         0,
         0x0200,
         0x0100,
         0x5012,
         0,
         0,
         0x100,
         1,
         0,
         0,
         0,
         1,
         0,
         false,
         0,
         0,
         0,
         0x5148,
         1},
        {"name wraps at 10 bits",
         0,
         0x0200,
         0x0100,
         0x5012,
         0,
         0,
         0x3F0,
         1,
         0,
         0,
         0,
         0,
         0,
         false,
         0,
         0,
         0,
         0x5014,
         1},
    };
    Halfwords(kMask, {0xFFFF, 0xCFFF, 0x0FFF, 0x0400, 0x2000, 0x0800});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gAdded.clear();
        Plant32(kPanel + kPanelCount, 3);
        Halfwords(kCell, {0, c.c2, c.c4, c.c6, c.c8});
        Halfwords(kParams, {static_cast<u16>(c.x), static_cast<u16>(c.y), static_cast<u16>(c.base), c.priority,
                            c.palette, c.offset, c.colourMode});
        nds->ARM9Write8(kParams + 14, c.doubled);
        nds->ARM9Write8(kParams + 15, c.replace);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(GfxCellDraw_routine, {kPanel, kCell, kParams, c.masked ? kMask : 0}).r0),
                  c.result);
        if (c.result != 0) {
            watch.ExpectUnchanged();
            ExpectCallList({});
            continue;
        }
        // The entry is built on the stack; only the count changes off it.
        watch.ExpectChanges({At32(kPanel + kPanelCount, 4)});
        ASSERT_EQ(gAdded.size(), 1u);
        // (buffer, entry, level): the entry 20 bytes up the frame under nine saved words and 28 bytes.
        ExpectCallsTo(OamBufferAdd_routine, {{kPanel + kPanelOam, kStackTop - 36 - 28 + 20, c.level}});
        EXPECT_EQ(gAdded[0].e0, c.e0);
        EXPECT_EQ(gAdded[0].e1, c.e1);
        EXPECT_EQ(gAdded[0].e2, c.e2);
    }
}

TEST_F(CellsTest, DrawRefusesAFullPanelAndDropsBeyondCapacity) {
    Halfwords(kCell, {0, 0, 0x0000, 0x0000, 0}); // far off screen: the count test comes first
    Halfwords(kParams, {0, 0, 0, 1, 0, 0, 0, 0});
    struct Case {
        u32 count, capacity;
        s32 result;
        bool added;
    };
    const Case cases[] = {{128, 200, -1, false}, {200, 300, -1, false}, {127, 200, -2, false}};
    for (const Case& c : cases) {
        Panel(kPanel, 2, c.count, c.capacity);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(GfxCellDraw_routine, {kPanel, kCell, kParams, 0}).r0), c.result);
        watch.ExpectUnchanged();
        ExpectCallList({});
    }
    Halfwords(kCell, {0, 0, 0x0200, 0x0100, 0});
    // A full buffer drops silently; the capacity is signed, so none of 0x80000000 holds even the first.
    for (auto [count, capacity] : {std::pair{112u, 112u}, std::pair{0u, 0x80000000u}}) {
        SCOPED_TRACE(capacity);
        Panel(kPanel, 2, count, capacity);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(GfxCellDraw_routine, {kPanel, kCell, kParams, 0}).r0, 0u);
        watch.ExpectUnchanged();
        ExpectCallList({});
    }
    Panel(kPanel, 2, 127, 200);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(GfxCellDraw_routine, {kPanel, kCell, kParams, 0}).r0, 0u);
    EXPECT_EQ(gAdded.size(), 1u);
    watch.ExpectChanges({At32(kPanel + kPanelCount, 128)});
    // The count and the capacity are whole signed words: a count past 16 bits is full, a negative one below
    // any capacity (and counted on as a word); a capacity past 16 bits holds more than its low half.
    const struct Word {
        u32 count, capacity;
        s32 result;
        bool added;
    } words[] = {
        {0x10000, 0x20000, -1, false}, {0xFFFF0005, 3, 0, true}, {0xFFFFFFFF, 3, 0, true}, {5, 0x10000, 0, true}};
    for (const Word& c : words) {
        SCOPED_TRACE(c.count);
        gAdded.clear();
        callLog.calls.clear();
        Panel(kPanel, 2, c.count, c.capacity);
        MemoryWatch counted = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(GfxCellDraw_routine, {kPanel, kCell, kParams, 0}).r0), c.result);
        if (c.added)
            counted.ExpectChanges({At32(kPanel + kPanelCount, c.count + 1)});
        else
            counted.ExpectUnchanged();
        EXPECT_EQ(gAdded.size(), c.added ? 1u : 0u);
        // (the panel's OAM buffer, the entry built on the stack, the cell's priority 1)
        if (c.added) ExpectCallsTo(OamBufferAdd_routine, {{kPanel + kPanelOam, gAddedEntry, 1}});
    }
}

TEST_F(CellsTest, OffscreenYBand) {
    for (auto [y, off] : {std::pair{-65, 1u},
                          {-64, 0u},
                          {0, 0u},
                          {191, 0u},
                          {192, 1u},
                          {0x7FFFFFFF, 1u},
                          {static_cast<s32>(0x80000000), 1u}})
        EXPECT_EQ(CallChanging(GfxIsOffscreenY_routine, {static_cast<u32>(y)}, {}), off) << y;
}

TEST_F(CellsTest, OamEntryAddChecksCountThenPriority) {
    Halfwords(kEntry, {0x12AB, 0x3456, 0x789A, 0x0A37});
    struct Case {
        u32 count, capacity, level;
        s32 result;
        bool added;
    };
    const Case cases[] = {{128, 200, 320, -1, false}, {0, 112, 320, -2, false},      {0, 112, 0xFFFFFFFF, -2, false},
                          {0, 112, 0, 0, true},       {5, 112, 319, 0, true},        {112, 112, 3, 0, false},
                          {127, 200, 3, 0, true},     {0xFFFFFFFF, 112, 3, 0, true}, // the counts compare signed
                          {5, 0x10000, 3, 0, true}}; // a capacity past 16 bits holds more than its low half
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " level " << c.level);
        gAdded.clear();
        Panel(kPanel, 2, c.count, c.capacity);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(GfxOamEntryAdd_routine, {kPanel, kEntry, c.level}).r0), c.result);
        if (c.added)
            watch.ExpectChanges({At32(kPanel + kPanelCount, c.count + 1)});
        else
            watch.ExpectUnchanged();
        ASSERT_EQ(gAdded.size(), c.added ? 1u : 0u);
        if (c.added) {
            // (buffer, entry, level): the entry at the foot of the frame under two saved words and 8 bytes.
            ExpectCallsTo(OamBufferAdd_routine, {{kPanel + kPanelOam, kStackTop - 8 - 8, c.level}});
            // The whole pixels of the Y in sixteenths replace attribute 0's low byte.
            EXPECT_EQ(gAdded[0].e0, 0x12A3u);
            EXPECT_EQ(gAdded[0].e1, 0x3456u);
            EXPECT_EQ(gAdded[0].e2, 0x789Au);
            EXPECT_EQ(gAdded[0].level, c.level);
        }
    }
}

TEST_F(CellsTest, QueueTilesPicksTheTransferMode) {
    struct Case {
        u32 blocks;
        u16 format;
        u8 headerBank;
        u32 stackBank;
        u32 result;
        s32 mode;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 3, 0, 0, -1},         {kBlocks, 1, 20, 0, 1, 0},   {kBlocks, 0, 15, 0, 1, 0},
        {kBlocks, 0, 16, 0, 1, 2},   {kBlocks, 0, 255, 16, 1, 2}, {kBlocks, 0, 255, 0x10F, 1, 0},
        {kBlocks, 2, 3, 0, 1, -1},   {kBlocks, 0x100, 3, 0, 1, -1}, // the format is a halfword
    };
    // clang-format on
    nds->ARM9Write16(kPanel + kPanelMapMode, 6); // mode 6 uses unit entry 2
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " bank " << +c.headerBank << "/" << c.stackBank);
        gCalls.clear();
        // The slot-run byte beside the bank is set: the bank is a byte of its own.
        Header(c.format, 16, 0, c.headerBank, 0x81);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(GfxPanelQueueTiles_routine, {kPanel, c.blocks, 5, kHeader}, {c.stackBank}).r0, c.result);
        watch.ExpectUnchanged();
        if (c.mode < 0) {
            ExpectCallList({});
            continue;
        }
        // (list, block list, first destination, mode, parameter)
        ExpectCallList({{GfxXferListAddBlocks_routine.address,
                         {kList, c.blocks, kVram + 128u * 5, static_cast<u32>(c.mode), 0}}});
    }
}

TEST_F(CellsTest, CopyTilesCopiesPlainlyAtOnce) {
    struct Case {
        u32 blocks;
        u16 format;
        u32 result;
    };
    for (const Case& c :
         {Case{0, 0, 0}, {kBlocks, 2, 0}, {kBlocks, 0x101, 0}, {kBlocks, 0, 0x240}, {kBlocks, 1, 0x240}}) {
        SCOPED_TRACE(c.format);
        gCalls.clear();
        Header(c.format, 16, 0, 16, 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(GfxPanelCopyTiles_routine, {kPanel, c.blocks, 7, kHeader}, {16}).r0, c.result);
        watch.ExpectUnchanged();
        if (c.result)
            ExpectCallList(
                {{GfxXferCopyBlocksNow_routine.address, {kBlocks, kVram + 128u * 7}}}); // (blocks, destination)
        else
            ExpectCallList({});
    }
    // By panel number, through the panel block.
    gCalls.clear();
    Panel(kBlock + 3 * kPanelSize, 1, 0, 16);
    Header(0, 16, 0, 3, 0);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(GfxPanelCopyTilesNo_routine, {kBlocks, 9, kHeader, 3}, {3}).r0, 0x240u);
    watch.ExpectUnchanged();
    ExpectCallList({{GfxXferCopyBlocksNow_routine.address, {kBlocks, kVram + 64u * 9}}});
}

TEST_F(CellsTest, LoadPaletteWritesStandardBanksAndExtendedSlots) {
    struct Write {
        u32 address, r1, r2, r3, source;
    };
    const u32 std = GfxPalSetWriteStd_routine.address, ext = GfxPalSetWriteExt_routine.address;
    // A run of extended slots from slot `slot`, 16 colours each, 64 bytes apart in the data.
    auto Run = [ext](u32 slot, u32 first, u32 slots) {
        std::vector<Write> writes;
        for (u32 k = 0; k < slots; k++) writes.push_back({ext, slot + k, first, 16, kColours + 64 * k});
        return writes;
    };
    struct Case {
        const char* what;
        u16 format;
        s16 count;
        u16 first;
        u8 bank;
        u8 run;
        u32 arg;
        std::vector<Write> writes;
    };
    const Case cases[] = {
        {"standard bank", 0, 0x123, 9, 3, 0, 0, {{std, 0x30, 0x23, kColours, 0}}},
        {"caller's standard bank", 0, 16, 0, 255, 0, 15, {{std, 0xF0, 16, kColours, 0}}},
        {"caller's bank below 0: standard", 0, 16, 0, 255, 0, 0xFFFFFFFF, {{std, 0xF0, 16, kColours, 0}}},
        {"extended slot", 0, 16, 9, 17, 0, 0, {{ext, 1, 0, 16, kColours}}},
        {"caller's extended slot", 0, 16, 9, 255, 0, 31, {{ext, 15, 0, 16, kColours}}},
        {"run of slots", 1, 40, 5, 2, 1, 0, {{ext, 2, 5, 16, kColours}, {ext, 3, 5, 16, kColours + 64}}},
        {"run from slot 6", 1, 40, 5, 6, 1, 0, {{ext, 6, 5, 16, kColours}, {ext, 7, 5, 16, kColours + 64}}},
        {"run of one short slot", 1, 15, 5, 2, 1, 0, {}},
        {"negative run", 1, -40, 5, 2, 1, 0, {}},
        {"one slot, any count", 1, 40, 5, 6, 0, 0, {{ext, 6, 5, 40, kColours}}},
        {"one slot from a first past a signed halfword", 1, 40, 0x9234, 6, 0, 0, {{ext, 6, 0x9234, 40, kColours}}},
        {"run from a first past a signed halfword",
         1,
         32,
         0x8765,
         2,
         1,
         0,
         {{ext, 2, 0x8765, 16, kColours}, {ext, 3, 0x8765, 16, kColours + 64}}},
        {"run of ten: the count past a signed byte", 1, 0xA0, 5, 2, 0x81, 0, Run(2, 5, 10)},
        {"negative count as u16", 1, -2, 0, 6, 0, 0, {{ext, 6, 0, 0xFFFE, kColours}}},
        {"unknown format", 2, 16, 0, 3, 0, 0, {}},
        {"format with its high byte set", 0x100, 16, 0, 3, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gCalls.clear();
        Header(c.format, c.count, c.first, c.bank, c.run);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(GfxBlockLoadPalette_routine, {kPanel, kHeader, c.arg}).r0, 1u);
        watch.ExpectUnchanged();
        // Standard: (set, first index, count, source); extended: (set, slot,
        // first, count, source on the stack).
        std::vector<CallRow> rows;
        for (const Write& w : c.writes)
            rows.push_back(w.address == ext ? CallRow{w.address, {kPalSet, w.r1, w.r2, w.r3, w.source}}
                                            : CallRow{w.address, {kPalSet, w.r1, w.r2, w.r3}});
        ExpectCallList(rows);
    }
}

TEST_F(CellsTest, PrepareLoadsTilesAndColoursUnlessSkipped) {
    // The name's bits 8 and 9 set and the attribute bits above it: only the whole halfword, masked, gives it.
    Halfwords(kCell, {0x8421, 0x9753, 0xA5C3, 0xB6E1, 0xFD12});
    const u32 std = GfxPalSetWriteStd_routine.address, ext = GfxPalSetWriteExt_routine.address;
    auto tiles = [](u32 name, u32 mode) {
        return CallRow{GfxXferListAddBlocks_routine.address, {kList, kBlocks, kVram + 128u * name, mode, 0}};
    };
    struct Case {
        const char* what;
        u16 format;
        u32 bank, skipTiles, skipColours;
        u32 name;
        std::vector<CallRow> calls;
    };
    const Case cases[] = {
        {"4-bit tiles, standard bank", 0, 3, 0, 0, 0x1224, {tiles(0x1224, 0), {std, {kPalSet, 0x30, 16, kColours}}}},
        {"4-bit tiles widened for the extended palette: names doubled",
         0,
         16,
         0,
         0,
         0x1448,
         {tiles(0x1448, 2), {ext, {kPalSet, 0, 0, 16, kColours}}}},
        {"8-bit tiles are never doubled",
         1,
         16,
         0,
         0,
         0x1224,
         {tiles(0x1224, 0), {ext, {kPalSet, 16, 0, 16, kColours}}}},
        {"only the bank's low 16 bits count", 0, 0x10003, 1, 0, 0x1224, {{std, {kPalSet, 0x30, 16, kColours}}}},
        {"both skipped", 0, 3, 1, 1, 0x1224, {}},
        {"skip flags are bytes", 0, 3, 0, 0x100, 0x1224, {tiles(0x1224, 0), {std, {kPalSet, 0x30, 16, kColours}}}},
        // The format and its table entry are whole halfwords: format 0x103's entry 0x100 is not 0, though format 3's
        // is and its own low byte is; format 0x8001 indexes up the table, not down.
        {"a format past a byte, its entry non-zero above its low byte", 0x103, 16, 1, 1, 0x1224, {}},
        {"a format past a halfword's sign, its entry 0", 0x8001, 16, 1, 1, 0x1448, {}},
    };
    nds->ARM9Write16(kFormats + 2 * 0x103, 0x0100);
    nds->ARM9Write16(kFormats + 2 * 0x8001, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gCalls.clear();
        Header(c.format, 16, 0, 255, 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(GfxCellPrepare_routine, {kPanel, kCell, 0xABCD1000, kBlocks},
                       {kHeader, c.bank, 0xDEAD, c.skipTiles, c.skipColours})
                      .r0,
                  c.name);
        watch.ExpectUnchanged();
        ExpectCallList(c.calls);
    }
}

TEST_F(CellsTest, QueueXferAddsOneTransferAtTheName) {
    MemoryWatch watch = WatchMemory();
    Call(GfxPanelQueueXfer_routine, {kPanel, 0x02130000, 3, 0x400}, {0x1201, 0x3407});
    watch.ExpectUnchanged();
    // (list, destination, source, size, kind, parameter): kind and parameter low bytes
    ExpectCallList({{GfxXferListAdd_routine.address, {kList, kVram + 128u * 3, 0x02130000, 0x400, 1, 7}}});
}

TEST_F(CellsTest, AttributeMaskInitAndSet) {
    // A mask of halfwords needs no word alignment: off one, a word store of the last halfword reaches past it.
    for (const u32 mask : {kMask + 2, kMask}) {
        SCOPED_TRACE(mask);
        PlantDistinct(mask, 16, 4);
        MemoryWatch watch = WatchMemory();
        Call(GfxAttrMaskInit_routine, {mask});
        watch.ExpectChanges(
            {At16(mask, 0xFFFF), At16(mask + 2, 0xFFFF), At16(mask + 4, 0xFFFF), ZerosAt(mask + 6, 6)});
    }
    MemoryWatch watch = WatchMemory();
    Call(GfxAttrMaskSet_routine, {kMask, 0x1A501, 0x2B602, 0x3C703}, {0x4D804, 0x5E905, 0x6FA06});
    watch.ExpectChanges({At16(kMask, 0xA501), At16(kMask + 2, 0xB602), At16(kMask + 4, 0xC703),
                         At16(kMask + 6, 0xD804), At16(kMask + 8, 0xE905), At16(kMask + 10, 0xFA06)});
}

} // namespace
} // namespace cells_test
