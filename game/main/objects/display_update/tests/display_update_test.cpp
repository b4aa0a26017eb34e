// The display update. A record on a real display panel: its pieces read back
// as OAM entries after the panel's frame upload and its cells as OBJ VRAM
// words; the sprite path's decisions (requests, uploads, refusals, flags)
// through recording doubles of the panel routines; the polygon path's texture
// and palette requests and the 40-byte records in the draw slot pool.
#include "game/main/objects/tests/record_fixture.h"

namespace display_update_test {
namespace {

using namespace objtest;

constexpr u32 kBlockWord = 0x021E1000, kBlock = 0x021E2000, kPalSet = 0x021E4000, kXferList = 0x021E5000,
              kTargets = 0x021E1100, kModes = 0x021E1140, kUnits = 0x021E1180, kPanelUnits = 0x021E11C0,
              kShifts = 0x021E1200, kFormats = 0x021E1240, kRenderWord = 0x021E1300, kRender = 0x021E7000,
              kSlotPool = 0x021E8000, kColours = 0x021E1400;
constexpr u32 kNoCell = 0xFFFF;
constexpr u32 kCellDraw = GfxCellDraw_routine.address, kCellPrepare = GfxCellPrepare_routine.address,
              kQueueTiles = GfxPanelQueueTiles_routine.address, kLoadPalette = GfxBlockLoadPalette_routine.address,
              kSlotCopy = ItcmSlotCopyKind3_routine.address;
constexpr u32 kPanelSize = 112, kPanelCount = 64, kPanelMapMode = 12;

std::vector<u8> Pixels(u32 n, u32 seed) {
    std::vector<u8> v(n);
    for (u32 i = 0; i < n; i++) v[i] = static_cast<u8>(i * 13 + seed);
    return v;
}

// A sequence over two images of two sprite pieces each, cells uploaded per piece.
ResourceSpec SpriteSpec(u16 imageFlags = 0) {
    ResourceSpec s;
    s.groups = {{{{{2, 0, 0, 8, 4, 0, 0}, {2, 0, 1, 8, 4, 0, 0}, {0}}}, 0}};
    s.sprites = {{{0, 0x0000, 0x0200, 0x4100, 0x0003}, {1, 0x0000, 0x0208, 0x0908, 0x1005}},
                 {{2, 0x0100, 0x0200, 0x0900, 0x0007}}};
    s.imageFlags = imageFlags;
    s.cells = {Pixels(32, 1), Pixels(32, 2), Pixels(64, 3)};
    s.colours = {{0xF8, 0, 0, 0}, {0, 0xF8, 0, 0}};
    return s;
}

// A polygon piece: base word, position, four values, texture coordinates,
// parameter, colour, level byte, a value, a depth, the last-piece byte.
std::array<u8, 40> PolygonPiece(u32 seed, bool last, u8 level = 0xF8) {
    std::array<u8, 40> p{};
    const auto put16 = [&](u32 at, u32 v) { p[at] = static_cast<u8>(v), p[at + 1] = static_cast<u8>(v >> 8); };
    put16(0, 0x1000 + seed), put16(2, 0x0002);      // a base word past a halfword
    put16(4, 0x10A + seed), put16(6, 0x114 + seed); // positions past a byte
    for (u32 k = 0; k < 4; k++) put16(8 + 2 * k, 0x100 * (k + 1) + seed);
    for (u32 k = 0; k < 4; k++) put16(16 + 2 * k, 0x110 * (k + 1) + seed);
    put16(24, 0xA000 + seed);
    p[26] = 0xFF, p[27] = 0x80, p[28] = 0x08, p[29] = level;
    put16(30, 0x3000 + seed), put16(32, 0x1205 + seed);
    p[34] = last ? 1 : 0, p[35] = 0xA5; // the byte past the last-piece byte is not read with it
    return p;
}

class DisplayUpdateTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        const std::pair<u32, u32> pools[] = {{0x0201CF48, kRenderWord}, {0x0201CF4C, kTargets}, {0x0201CF50, kModes},
                                             {0x0201CF54, kBlockWord},  {0x0201CF58, kNoCell},  {0x0201C178, kUnits}};
        for (auto [pool, value] : pools) Plant32(pool, value);
        Plant32(kBlockWord, kBlock);
        Plant32(kRenderWord, kRender);
        for (u32 t = 0; t < 8; t++) Plant32(kTargets + 4 * t, t & 3);
        Put16(kModes, 0), Put16(kModes + 2, 1);
        for (u32 n = 0; n < 4; n++) Plant32(kUnits + 4 * n, 32u << n);
        for (u32 n = 0; n < 4; n++) Put16(kBlock + n * kPanelSize + kPanelMapMode, n);
        Spy(SysDCacheFlushRange_routine.address);
        Spy(GfxPalSetWriteStd_routine.address);
        Spy(GfxPalSetWriteExt_routine.address);
    }
    // Records with a sprite resource on target 0 (panel 0).
    void SpriteRecord(u16 imageFlags = 0, u32 palette = 2) {
        NewRecord(kRec, Load(SpriteSpec(imageFlags), &res));
        Setup(kRec, 0, 0, 0x10, palette, 0, 1, 0);
        Put8(kRec + kObjTarget + 1, 0x5A); // the record's last byte, past the target byte
        Put16(kRec + kObjX, 40);
        Put16(kRec + kObjY, 30);
    }
    // Each update's stores to the record at the widths of its fields (a flag or a cell index over a
    // value that leaves the same bytes shows its width no other way).
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            switch (a - kRec) {
            case kObjState:
            case kObjDisplay:
            case kObjElapsed:
            case kObjPendingCell:
            case kObjImage:
            case kObjShown: return 2;
            case kObjPaletteLoaded: return 1;
            default: return 0;
            }
        });
    }
    void Update() { CallSeeingWidths(ObjRecUpdate_routine, {kRec}); }
    u32 Display() { return Peek16(kRec + kObjDisplay); }
    void SetDisplay(u32 set, u32 clear = 0) { Put16(kRec + kObjDisplay, (Display() | set) & ~clear); }
    // The panel routines replaced by recording doubles; cell draws answer from a script.
    void PanelDoubles(std::vector<u32> draws = {}) {
        requests.clear();
        Fake(kCellDraw, [this, draws = std::move(draws)](u32* r) mutable {
            std::array<u16, 8> q{};
            for (u32 k = 0; k < 8; k++) q[k] = static_cast<u16>(RecompRead16(r[2] + 2 * k));
            requests.push_back(q);
            u32 result = 0;
            if (!draws.empty()) result = draws.front(), draws.erase(draws.begin());
            return result;
        });
        prepared.clear();
        Fake(kCellPrepare, [this](u32*) { prepared.push_back({fen::StackArg(3), fen::StackArg(4)}); });
        Spy(kQueueTiles);
        Spy(kLoadPalette);
    }
    BuiltResource res{};
    std::vector<std::array<u16, 8>> requests;
    std::vector<std::array<u32, 2>> prepared; // the cell flag and the skip-palette flag
};

// Panel 0 of a real panel block, with the display's own routines behind it.
class PanelUpdateTest : public DisplayUpdateTest {
protected:
    void SetUp() override {
        DisplayUpdateTest::SetUp();
        RealPanels(kBlock, kPalSet, kXferList, kShifts, kFormats, kPanelUnits);
    }
    // One frame: the panel cleared, the record ticked, the OAM and VRAM uploads.
    void Frame() {
        Call(GfxPanelClear_routine, {kBlock});
        Call(ObjRecTick_routine, {kRec});
        Call(GfxPanelOamOrder_routine, {kBlock});
        Call(GfxPanelOamUpload_routine, {kBlock});
        Call(GfxPanelRunXfers_routine, {kBlock});
    }
    std::vector<u16> Oam(u32 slot) { return Halves(kOamMain + 8 * slot, 3); }
};

TEST_F(PanelUpdateTest, PiecesBecomeOamEntriesAndCellsReachObjVram) {
    SpriteRecord();
    ClearObjVram();
    Frame();
    // Name = (attribute 2's name << 1 in map mode 2) + base 0x10; palette = the cell's + 2;
    // x = 40 + 8 + the cell's x - 256; y = 30 + 4 + the cell's y - 512.
    EXPECT_EQ(Oam(0), (std::vector<u16>{0x0022, 0x4030, 0x2016}));
    EXPECT_EQ(Oam(1), (std::vector<u16>{0x002A, 0x0038, 0x301A}));
    EXPECT_EQ(Oam(2), (std::vector<u16>{0x0200, 0, 0})) << "unused slots are hidden";
    EXPECT_EQ(Oam(111), (std::vector<u16>{0x0200, 0, 0}));
    // Each piece's cell at its name, in 128-byte units of map mode 2.
    EXPECT_EQ(Bytes(kObjVram + 0x16 * 128, 32), Pixels(32, 1));
    EXPECT_EQ(Bytes(kObjVram + 0x1A * 128, 32), Pixels(32, 2));
    EXPECT_EQ(Bytes(kObjVram + 0x16 * 128 + 32, 32), std::vector<u8>(32, 0));
    // The palette goes with the first piece only: the second finds it loaded.
    const auto colours = CallsTo(GfxPalSetWriteStd_routine.address);
    ASSERT_EQ(colours.size(), 1u);
    // (the panel's set, palette 2's first colour, the count, the colours)
    EXPECT_EQ((std::array<u32, 4>{colours[0].r0, colours[0].r1, colours[0].r2, colours[0].r3}),
              (std::array<u32, 4>{kPalSet, 0x20, 2, Block(Peek16(kRec + kObjResource)) + res.colours}));
    EXPECT_EQ(Peek8(kRec + kObjPaletteLoaded), 2u);
    EXPECT_EQ(Peek16(kRec + kObjPendingCell), kNoCell);

    // The same image again: the entries again, no upload; the step then
    // brings the next image, shown from the next frame on.
    ClearObjVram();
    Frame();
    EXPECT_EQ(Oam(0), (std::vector<u16>{0x0022, 0x4030, 0x2016}));
    EXPECT_EQ(Bytes(kObjVram + 0x16 * 128, 32), std::vector<u8>(32, 0));
    EXPECT_EQ(Image(kRec), 1);
    EXPECT_EQ(S16(kRec + kObjShown), 0);
    // The next image: one piece, its level byte and its cell.
    Frame();
    EXPECT_EQ(Oam(0), (std::vector<u16>{0x0022, 0x0030, 0x201E}));
    EXPECT_EQ(Oam(1), (std::vector<u16>{0x0200, 0, 0}));
    EXPECT_EQ(Bytes(kObjVram + 0x1E * 128, 64), Pixels(64, 3));
}

TEST_F(PanelUpdateTest, AFullPanelRefusesPiecesAndTheRedrawWaits) {
    SpriteRecord();
    SetDisplay(0, kDisplayAlwaysPlaced);
    Call(ObjRecSubUpdate_routine, {kRec});
    Plant32(kBlock + kPanelCount, 128);
    Call(ObjRecUpdate_routine, {kRec});
    EXPECT_TRUE(Display() & kDisplayRedraw);
    EXPECT_EQ(Peek32(kBlock + kPanelCount), 128u);
    // Room again: the pending redraw uploads the cells as for a new image.
    Call(GfxPanelClear_routine, {kBlock});
    ClearObjVram();
    Call(ObjRecUpdate_routine, {kRec});
    Call(GfxPanelRunXfers_routine, {kBlock});
    EXPECT_FALSE(Display() & kDisplayRedraw);
    EXPECT_EQ(Peek32(kBlock + kPanelCount), 2u);
    EXPECT_EQ(Bytes(kObjVram + 0x16 * 128, 32), Pixels(32, 1));
}

TEST_F(DisplayUpdateTest, SpriteRequestsCarryPositionBaseAndAdjustedPalette) {
    PanelDoubles();
    struct Case {
        u32 palette, format, flags;
        u16 palette8, mode, extended, flag;
    };
    const Case cases[] = {
        {15, 0, 0, 15, 0, 0, 0},      {20, 0, 0, 4, 1, 1, 0}, {16, 0, kDisplayRequestFlag, 0, 1, 1, 1},
        {20, 1, 0, 20, 1, 0, 0},      // mode 1 already: no adjustment
        {20, 2, 0, 20, 0x0100, 0, 0}, // a mode whose low byte is 0 is not mode 0
        {0x90, 0, 0, 0x80, 1, 1, 0},  // a palette byte past the sign bit, unsigned
        {20, 0x102, 0, 20, 1, 0, 0},  // a format past a byte indexes the mode table whole
    };
    Put16(kModes + 4, 0x0100);
    Put16(kModes + 2 * 0x102, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "palette " << c.palette << " format " << c.format);
        SpriteRecord(0, c.palette);
        Put16(kRec + kObjFormat, c.format);
        // A position and the frame's offsets past a byte and below zero, a base and a word past a byte.
        Call(ObjRecSubUpdate_routine, {kRec});
        Put16(kRec + kObjOffsetX, 0x0108), Put16(kRec + kObjOffsetY, 0xFF04);
        Put16(kRec + kObjX, 0x0128), Put16(kRec + kObjY, 0xFF1E);
        Put16(kRec + kObjBase, 0x0310);
        Put16(kRec + kObjRequest56, 0x1277);
        Put8(kRec + kObjRequest66, 0x99);
        SetDisplay(c.flags);
        requests.clear();
        Update();
        ASSERT_EQ(requests.size(), 2u);
        const std::array<u16, 8> expected = {0x0230,     0xFE22, 0x0310, 0x1277,
                                             c.palette8, 0x99,   c.mode, static_cast<u16>(c.extended | c.flag << 8)};
        EXPECT_EQ(requests[0], expected);
    }
}

TEST_F(DisplayUpdateTest, UploadsFollowTheImageAndTheFlags) {
    PanelDoubles();
    SpriteRecord();
    // A base past the sign bit; the halfwords around the pending cell are not read with it.
    Put16(kRec + kObjBase, 0x8310);
    Put16(kRec + kObjPendingCell - 2, 0x3C3D);
    Put16(kRec + kObjRequest56, 0x1277);
    Update();
    // Per piece: the cell of each piece, the palette with the first only.
    // (panel, piece, base, cell, header, bank, 0, cell flag, skip-palette flag): the palette changed for the
    // first piece, the second finds it loaded.
    const u32 block = Block(Peek16(kRec + kObjResource)), pieces = block + res.imageLists[0];
    ExpectCallsTo(kCellPrepare,
                  {{kBlock, pieces, 0x8310, block + res.cells[0], block + res.imageData, 2, 0, 0, 0},
                   {kBlock, pieces + 10, 0x8310, block + res.cells[1], block + res.imageData, 2, 0, 0, 1}});
    EXPECT_EQ(prepared, (std::vector<std::array<u32, 2>>{{0, 0}, {0, 1}}));
    // (panel, piece, request, no attribute override); the request is built in the routine's own frame.
    const auto draws = CallsTo(kCellDraw);
    ASSERT_EQ(draws.size(), 2u);
    const u32 request = draws[0].r2;
    EXPECT_GE(request, draws[0].sp) << "the request in the routine's own frame";
    ExpectCallsTo(kCellDraw, {{kBlock, pieces, request, 0}, {kBlock, pieces + 10, request, 0}});
    // Unchanged and no redraw pending: submitted again, nothing uploaded; bit 5 hands
    // the record's attribute override set to every piece.
    Put16(kRec + kObjShown + 2, 0x5A5A); // the two bytes past the image last shown, not read
    SetDisplay(kDisplayOverride);
    callLog.calls.clear();
    Update();
    ExpectCallsTo(kCellDraw, {{kBlock, pieces, request, kRec + kObjOverride},
                              {kBlock, pieces + 10, request, kRec + kObjOverride}});
    EXPECT_TRUE(CallsTo(kCellPrepare).empty());
    // An image last shown whose low byte is the image's own still counts as a change.
    Put16(kRec + kObjShown, 0x0100);
    callLog.calls.clear();
    Update();
    EXPECT_EQ(CallsTo(kCellPrepare).size(), 2u);
    SetDisplay(0, kDisplayOverride);

    // Bit 6 keeps the palette off; bit 7 is passed on; bit 1 keeps the pieces off
    // the panel while the uploads still run (bit 9 counts them as placed).
    SpriteRecord(0, 5);
    SetDisplay(kDisplayNoPalette | kDisplayNoCells | kDisplayNoSubmit);
    callLog.calls.clear();
    prepared.clear();
    Update();
    EXPECT_TRUE(CallsTo(kCellDraw).empty());
    EXPECT_EQ(prepared, (std::vector<std::array<u32, 2>>{{1, 1}, {1, 1}}));
    EXPECT_EQ(S16(kRec + kObjShown), 0);
}

TEST_F(DisplayUpdateTest, WholeImageUploadsEveryCellOnce) {
    PanelDoubles();
    SpriteRecord(kImageUploadAll, 0x92); // a palette byte past the sign bit
    Put16(kRec + kObjBase, 0x8310);      // and a base past it
    const u32 block = Block(Peek16(kRec + kObjResource));
    Put16(block + res.imageHeader + 12, 0x5A5B); // the halfword before the cell count, not read with it
    Update();
    // (panel, cell, name, header, bank): names in panel 0's units (selector 0: 32 bytes),
    // the base, + 1, + 1 (sizes 32, 32, 64).
    ExpectCallsTo(kQueueTiles, {{kBlock, block + res.cells[0], 0x8310, block + res.imageData, 0x92},
                                {kBlock, block + res.cells[1], 0x8311, block + res.imageData, 0x92},
                                {kBlock, block + res.cells[2], 0x8312, block + res.imageData, 0x92}});
    ExpectCallsTo(kLoadPalette, {{kBlock, block + res.imageData, 0x92}}); // (panel, header, bank)
    EXPECT_EQ(Peek8(kRec + kObjPaletteLoaded), 0x92u);
    EXPECT_TRUE(CallsTo(kCellPrepare).empty()) << "no per-piece uploads";
    EXPECT_TRUE(Display() & kDisplayUploaded);
    callLog.calls.clear();
    Put16(kRec + kObjShown, 5); // a changed image: uploaded already
    Update();
    EXPECT_TRUE(CallsTo(kQueueTiles).empty());
    // Bits 7 and 6 keep the cells and the palette off; the upload counts as done.
    SpriteRecord(kImageUploadAll);
    SetDisplay(kDisplayNoCells | kDisplayNoPalette, kDisplayUploaded);
    callLog.calls.clear();
    Update();
    EXPECT_TRUE(CallsTo(kQueueTiles).empty());
    EXPECT_TRUE(CallsTo(kLoadPalette).empty());
    EXPECT_TRUE(Display() & kDisplayUploaded);
    EXPECT_EQ(Peek8(kRec + kObjPaletteLoaded), 2u);
}

TEST_F(DisplayUpdateTest, RefusedPiecesRetryUnlessTheyCountAsPlaced) {
    struct Case {
        const char* what;
        u32 alwaysPlaced;
        std::vector<u32> draws;
        bool redraw;
    };
    const Case cases[] = {
        {"both placed", 0, {0, 0}, false},
        {"one refused", 0, {0, static_cast<u32>(-1)}, true},
        {"refused, bit 9", kDisplayAlwaysPlaced, {static_cast<u32>(-1), static_cast<u32>(-2)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelDoubles(c.draws);
        SpriteRecord();
        // A redraw left pending from before: the new image takes it over, so the bit is off while
        // the pieces upload and set again only by a piece refused now.
        SetDisplay(c.alwaysPlaced | kDisplayRedraw, kDisplayAlwaysPlaced ^ c.alwaysPlaced);
        const u32 entry = Display();
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Update();
        std::vector<BusStore> displayStores;
        for (const BusStore& st : watch.Stores())
            if (st.address == kRec + kObjDisplay) displayStores.push_back(st);
        ASSERT_FALSE(displayStores.empty());
        EXPECT_EQ(displayStores.front(), (BusStore{kRec + kObjDisplay, 2, entry & ~kDisplayRedraw}));
        EXPECT_EQ((Display() & kDisplayRedraw) != 0, c.redraw);
        // A refused piece's cell is not uploaded: (panel, piece, base, cell, header, bank, 0, cell flag,
        // skip-palette flag), the palette with the first piece only.
        const u32 block = Block(Peek16(kRec + kObjResource)), pieces = block + res.imageLists[0];
        const ArgList
            first = {kBlock, pieces, Peek16(kRec + kObjBase), block + res.cells[0], block + res.imageData, 2, 0,
                     0,      0},
            second = {
                kBlock, pieces + 10, Peek16(kRec + kObjBase), block + res.cells[1], block + res.imageData, 2, 0, 0,
                1};
        ExpectCallsTo(kCellPrepare, c.alwaysPlaced || !c.redraw ? std::vector<ArgList>{first, second}
                                                                : std::vector<ArgList>{first});
        // The next call retries as for a new image when a redraw is pending.
        callLog.calls.clear();
        Update();
        ArgList firstAgain = first;
        firstAgain.back() = 1; // the palette loaded by the first pass
        ExpectCallsTo(kCellPrepare, c.redraw ? std::vector<ArgList>{firstAgain, second} : std::vector<ArgList>{});
        EXPECT_FALSE(Display() & kDisplayRedraw);
    }
}

TEST_F(DisplayUpdateTest, NothingIsShownForARecordWithoutAFrame) {
    PanelDoubles();
    ResourceSpec s = SpriteSpec();
    s.groups = {{{{{0}}}, 0}}; // a sequence that is its end marker
    NewRecord(kRec, Load(s));
    Setup(kRec, 0, 0);
    Update();
    EXPECT_TRUE(CallsTo(kCellDraw).empty());
    EXPECT_EQ(Image(kRec), -1);
    // Not live: nothing at all.
    Call(ObjRecStop_routine, {kRec});
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Update();
    watch.ExpectUnchanged();
    ExpectCallList({});
}

// The image a frame applied first brings is read as a signed halfword: one past a signed byte is shown.
TEST_F(DisplayUpdateTest, AnImageTheFrameBringsPastASignedByteIsShown) {
    PanelDoubles();
    SpriteRecord();
    Call(ObjRecSubUpdate_routine, {kRec});
    const u32 images = 0x021EA000, pieces = Peek32(Peek32(kRec + kObjImages));
    Plant32(images + 4 * 0x80, pieces);
    Plant32(kRec + kObjImages, images);
    Put16(kRec + kObjImage, 0xFFFF);
    Fake(ObjRecSubUpdate_routine.address, [this](u32*) { Put16(kRec + kObjImage, 0x80); });
    callLog.calls.clear();
    Update();
    ExpectCallsTo(ObjRecSubUpdate_routine, {{kRec}});
    const auto draws = CallsTo(kCellDraw);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_GE(draws[0].r2, draws[0].sp) << "the request in the routine's own frame";
    ExpectCallsTo(kCellDraw, {{kBlock, pieces, draws[0].r2, 0}, {kBlock, pieces + 10, draws[0].r2, 0}});
    EXPECT_EQ(Peek16(kRec + kObjShown), 0x80u);
}

TEST_F(DisplayUpdateTest, UnitsRoundSizesUp) {
    struct Case {
        u32 size, selector;
        s32 units;
    } cases[] = {{100, 0, 4}, {96, 0, 3},  {1, 0, 1},   {0, 0, 0},
                 {33, 0, 2},  {256, 3, 1}, {257, 3, 2}, {0x8000, 0, -1023}};
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<s32>(CallChanging(ObjRecUnitsForSize_routine, {c.size, 0xDEAD, c.selector}, {})),
                  c.units)
            << c.size << " " << c.selector;
}

// The polygon path on a render block and a real draw slot pool.
class PolygonUpdateTest : public DisplayUpdateTest {
protected:
    void SetUp() override {
        DisplayUpdateTest::SetUp();
        for (u32 pool : {0x0201E07Cu, 0x0201DE48u}) Plant32(pool, kRenderWord);
        Plant32(0x01FF8CA8, kSlotPool);
        Put16(kSlotPool + kSlotPoolUsed, 0);
        Put16(kSlotPool + kSlotPoolCapacity, 128);
        Plant32(kSlotPool + kSlotPoolArray, 0x02280000);
        Call(XferQueueInit_routine, {kRender + kRenderQueue, 0, 0, 128});
        Call(PaletteStageInit_routine, {kRender + kRenderStage, kRender + kRenderQueue, 0, 0x6000}, {0x2000});
        Plant32(kRender + kRenderPaletteBase, 0x12340);
    }
    void PolygonRecord(u32 pieces, s16 format, u16 w, u16 h, std::vector<std::vector<u8>> cycles = {}, u32 target = 1,
                       s16 dx = 3, s16 dy = 5) {
        ResourceSpec s;
        s.kind = kKindPolygon;
        s.groups = {{{{{4, 0, 0, dx, dy, 0, 0}, {0}}, {{4, 0, 0, 0, 0, 0, 0}, {0}}}, 0}};
        std::vector<std::array<u8, 40>> image;
        for (u32 i = 0; i < pieces; i++) image.push_back(PolygonPiece(i, i + 1 == pieces));
        s.polygons = {image};
        s.format = format;
        s.cells = {Pixels(16, 7)};
        s.cellWidth = w, s.cellHeight = h;
        s.colours = {{0x08, 0x10, 0x18, 0}, {0xF8, 0xF8, 0xF8, 0}};
        for (u32 i = 2; i < colourCount; i++) s.colours.push_back({static_cast<u8>(i << 3), 0, 0, 0});
        const u32 sequence = cycles.empty() ? 0 : 1;
        s.cycles = std::move(cycles);
        NewRecord(kRec, Load(s, &res));
        Setup(kRec, sequence, 0, 0x700, 3, 0, 1, target);
        Put8(kRec + kObjTarget + 1, 0x5A); // the record's last byte, past the target byte
        Put8(kRec + kObjBank, 2);
        Put16(kRec + kObjX, 100);
        Put16(kRec + kObjY, 50);
    }
    u32 Slot(u32 i) { return 0x02280000 + i * kSlotSize; }
    u32 colourCount = 2; // the palette's colours: the two above, then reds
    u32 Queued() { return Peek16(kRender + kRenderQueue + kQueueCount); }
};

TEST_F(PolygonUpdateTest, TheTextureAndPaletteAreRequestedOnce) {
    struct Case {
        s16 format;
        u16 w, h;
        u32 size;
    } cases[] = {{2, 32, 32, 256},
                 {0, 32, 32, 512},
                 {3, 32, 32, 1024},
                 {4, 16, 8, 128},
                 {7, 8, 8, 64},
                 {0, 3, 3, 4},
                 {3, 0x200, 0x180, 0x30000} /* sides past a byte, a size past a halfword */,
                 {0x0102, 32, 32, 1024} /* a format whose low byte is 2 is none of the listed */};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        Put16(kRender + kRenderQueue + kQueueCount, 0);
        PolygonRecord(1, c.format, c.w, c.h);
        Update();
        ASSERT_EQ(Queued(), 1u);
        const u32 e = Peek32(kRender + kRenderQueue + kQueueArray);
        const u32 block = Block(Peek16(kRec + kObjResource));
        EXPECT_EQ(Peek32(e + kRequestSource), block + res.cellData[0]);
        EXPECT_EQ(Peek32(e + kRequestDestination), 0x700u);
        EXPECT_EQ(Peek32(e + kRequestBytes), c.size);
        EXPECT_EQ(Peek32(e + kRequestMode), 0u);
        EXPECT_TRUE(Display() & kDisplayUploaded);
        // The colours staged at row = bank 2, column = palette 3.
        const u32 colours = Peek32(kRender + kRenderStage + kStageBuffer) + 2 * 512 + 3 * 2;
        EXPECT_EQ(Halves(colours, 3), (std::vector<u16>{0x0C41, 0x7FFF, 0}));
        Update();
        EXPECT_EQ(Queued(), 1u) << "once";
        // An unchanged image with no redraw pending uploads nothing, even with the uploaded bit gone.
        SetDisplay(0, kDisplayUploaded);
        Update();
        EXPECT_EQ(Queued(), 1u) << "unchanged";
        EXPECT_FALSE(Display() & kDisplayUploaded);
    }
}

// A palette of more colours than a byte counts is staged whole, from the record's bank and palette on.
TEST_F(PolygonUpdateTest, APalettePastAByteOfColoursIsStagedWhole) {
    colourCount = 0x102;
    PolygonRecord(1, 0, 8, 8);
    const u32 colours = Peek32(kRender + kRenderStage + kStageBuffer) + 2 * 512 + 3 * 2;
    PlantDistinct(colours + 0x102 * 2, 2, 3); // the halfword past the run
    const u16 after = static_cast<u16>(Peek16(colours + 0x102 * 2));
    Update();
    // Red i >> 3 for each colour past the first two (8-bit red i << 3).
    EXPECT_EQ(Halves(colours, 4), (std::vector<u16>{0x0C41, 0x7FFF, 2, 3}));
    EXPECT_EQ(Halves(colours + 0xFF * 2, 4), (std::vector<u16>{0x1F, 0, 1, after}));
    // Every colour between them as well: the run is staged in order, none skipped or repeated.
    std::vector<u16> run = {0x0C41, 0x7FFF};
    for (u32 i = 2; i < 0x102; i++) run.push_back(static_cast<u16>(i & 31));
    EXPECT_EQ(Halves(colours, 0x102), run);
}

TEST_F(PolygonUpdateTest, EveryPieceBecomesASlotRecord) {
    PolygonRecord(2, 0, 8, 8, {}, 1, 0x203, -0x1FB); // the frame's offsets past a byte, one below zero
    // A position past a byte and below zero, a display base past the sign bit.
    Put16(kRec + kObjX, 0x0164), Put16(kRec + kObjY, 0xFF32);
    Put16(kRec + kObjBase, 0x8700);
    // An image index past a byte whose low byte is past the sign bit, through a table of that many,
    // once the frame has set the offsets.
    Call(ObjRecSubUpdate_routine, {kRec});
    const u32 images = 0x021EA000;
    Plant32(images + 4 * 0x180, Peek32(Peek32(kRec + kObjImages)));
    Plant32(kRec + kObjImages, images);
    Put16(kRec + kObjImage, 0x180);
    Put8(kRec + kObjPalette, 0x93); // a palette byte past the sign bit
    Put16(kRec + kObjShown, 0x80);  // last shown: the new image's low byte, still a change
    // An image at or above 0 needs no frame applied first.
    Through(ObjRecSubUpdate_routine.address, &ObjRecSubUpdate);
    callLog.calls.clear();
    Update();
    EXPECT_TRUE(CallsTo(ObjRecSubUpdate_routine.address).empty());
    EXPECT_TRUE(Display() & kDisplayUploaded) << "a changed image uploads its texture";
    // Its colours staged at row = bank 2, column = palette 0x93.
    EXPECT_EQ(Halves(Peek32(kRender + kRenderStage + kStageBuffer) + 2 * 512 + 0x93 * 2, 2),
              (std::vector<u16>{0x0C41, 0x7FFF}));
    EXPECT_EQ(Peek16(kRec + kObjShown), 0x180u);
    EXPECT_EQ(Peek16(kSlotPool + kSlotPoolUsed), 2u);
    for (u32 i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const u32 slot = Slot(i);
        EXPECT_EQ(Peek16(slot + 0), 3u);
        EXPECT_EQ(Peek16(slot + 2), 0x1205 + i + 57);
        EXPECT_EQ(Peek32(slot + 4), 0x8700u) << "the base as a u16";
        // The piece's base word plus the low half of the palette's address.
        EXPECT_EQ(Peek32(slot + 8), 0x21000 + i + ((0x12340 + (2 * 256 + 0x93) * 2) & 0xFFFF));
        EXPECT_EQ(Halves(slot + 12, 4), (std::vector<u16>{static_cast<u16>(0x110 + i), static_cast<u16>(0x220 + i),
                                                          static_cast<u16>(0x330 + i), static_cast<u16>(0x440 + i)}));
        EXPECT_EQ(Peek16(slot + 20), 0xA000 + i);
        EXPECT_EQ(S16(slot + 22), static_cast<s32>(0x10A + i + 0x164 + 0x203));
        EXPECT_EQ(S16(slot + 24), static_cast<s32>(0x114 + i - 0xCE - 0x1FB));
        EXPECT_EQ(Halves(slot + 26, 4), (std::vector<u16>{static_cast<u16>(0x100 + i), static_cast<u16>(0x200 + i),
                                                          static_cast<u16>(0x300 + i), static_cast<u16>(0x400 + i)}));
        EXPECT_EQ(Peek16(slot + 34), 0x061Fu);
        EXPECT_EQ(Peek16(slot + 36), 0x3000 + i);
        EXPECT_EQ(Peek8(slot + 38), i);
        EXPECT_EQ(Peek8(slot + 39), 31u) << "level byte 0xF8 >> 3";
    }
    // Bit 1: the texture goes, the pieces do not.
    Put16(kSlotPool + kSlotPoolUsed, 0);
    PolygonRecord(2, 0, 8, 8);
    SetDisplay(kDisplayNoSubmit);
    callLog.calls.clear();
    Update();
    ExpectCallsTo(ObjRecSubUpdate_routine, {{kRec}}); // a fresh record's frame applied first
    EXPECT_EQ(Peek16(kSlotPool + kSlotPoolUsed), 0u);
    EXPECT_TRUE(Display() & kDisplayUploaded);
}

TEST_F(PolygonUpdateTest, PieceCountersWrapAt63AndLevelsFollowTheCycleTable) {
    PolygonRecord(64, 0, 8, 8);
    Update();
    ASSERT_EQ(Peek16(kSlotPool + kSlotPoolUsed), 64u);
    for (u32 i = 0; i < 64; i++) EXPECT_EQ(Peek8(Slot(i) + 38), i % 63) << i;
    Put16(kSlotPool + kSlotPoolUsed, 0);
    Update();
    EXPECT_EQ(Peek8(Slot(0) + 38), 0u) << "the counter starts again on each call";

    // With a cycle table, the level is the row's byte at (elapsed mod length) >> 3.
    PolygonRecord(1, 0, 8, 8, {{0x08}, {0x10, 0x28, 0x30}});
    Put16(kRec + kObjElapsed + 2, 0x5A5B); // the halfword past the elapsed count, not read
    // Counts past a byte and past the sign bit are taken whole and unsigned.
    for (u32 elapsed : {0u, 1u, 2u, 3u, 7u, 0x104u, 0x8104u}) {
        Put16(kSlotPool + kSlotPoolUsed, 0);
        Put16(kRec + kObjElapsed, elapsed);
        Update();
        const u8 row[3] = {0x10, 0x28, 0x30};
        EXPECT_EQ(Peek8(Slot(0) + 39), row[elapsed % 3] >> 3) << elapsed;
    }
    // Targets above 3 take the sprite path even for polygon resources; 3 is the last polygon one.
    for (u32 target : {3u, 4u}) {
        SCOPED_TRACE(target);
        PanelDoubles();
        callLog.calls.clear();
        PolygonRecord(1, 0, 8, 8, {}, target);
        Put16(kSlotPool + kSlotPoolUsed, 0);
        Update();
        EXPECT_EQ(Peek16(kSlotPool + kSlotPoolUsed), target == 3 ? 1u : 0u);
        EXPECT_EQ(CallsTo(kCellDraw).empty(), target == 3);
    }
}

TEST_F(PolygonUpdateTest, AFullSlotPoolTakesNoMorePieces) {
    PolygonRecord(3, 0, 8, 8);
    Put16(kSlotPool + kSlotPoolUsed, 127);
    Fill(Slot(128), kSlotSize, 0x5A);
    Update();
    EXPECT_EQ(Peek16(kSlotPool + kSlotPoolUsed), 128u);
    EXPECT_EQ(Bytes(Slot(128), kSlotSize), std::vector<u8>(kSlotSize, 0x5A));
    EXPECT_EQ(Peek16(Slot(127)), 3u);
}

} // namespace
} // namespace display_update_test
