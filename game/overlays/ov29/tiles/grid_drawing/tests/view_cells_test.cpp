// The grid view's map cells on the real view layers: the cell block a tile
// shows by its flags, display bits and object, and the whole view, one
// column and one row against a host model of the cell geometry (every tile
// 3 x 3 cells, the layer 64 x 32 and wrapping); the highlight layer from the
// line of six tiles and the leader's tests, and its clearing.
#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov29/tests/tile_grid_fixture.h"
#include "game/overlays/ov29/tests/step_services.h"

namespace view_cells_test {
namespace {
using namespace tile_grid_fixture;

constexpr u32 kDiagText = 0x021F3000, kBlockC = 0x19960, kSteps = 0x021F3100, kOrigin = 0x021F3200;
constexpr u32 kBlockIndex = 7, kDefaultShape = 399;
constexpr u32 kDebug = DebugFormat256_routine.address, kStepTest = NeighbourTileTestA_routine.address,
              kSight = EntityCanSeeTile_routine.address;
constexpr s32 kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, kDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};

s32 FloorDiv3(s32 c) { return (c - (((c % 3) + 3) % 3)) / 3; }
s32 Mod3(s32 c) { return ((c % 3) + 3) % 3; }

class ViewCellsTest : public TileGridFixture,
                      public fentest::ClibFormat<ViewCellsTest>,
                      public ov29services::MainServices<ViewCellsTest>,
                      public ov29steps::WithStepTests<ViewCellsTest> {
protected:
    void SetUp() override {
        TileGridFixture::SetUp();
        UseFormatter();
        UseViewRoutines();
        UseViewLayers();
        UseGlobalBytes();
        PlantString(kDiagText, "tile");
        Plant32(0x02336F48, kDiagText);
        MainThrough(kDebug, &DebugFormat256);
        // Shape blocks: shape s shows 0x8000 | s << 4 | cell; the other blocks
        // their own marks.
        for (u32 s = 0; s < 400; s++)
            for (u32 n = 0; n < 9; n++) Put16(Block(kCellShapeBlocks + s * 18) + 2 * n, 0x8000 | s << 4 | n);
        for (u32 k = 0; k < 30; k++)
            for (u32 n = 0; n < 9; n++) Put16(Block(kCellEntityBlocks + k * 18) + 2 * n, 0x4000 | k << 4 | n);
        for (u32 n = 0; n < 9; n++) {
            Put16(Block(kCellFlag5Block) + 2 * n, 0x5000 | n);
            Put16(Block(kCellFlag12Block) + 2 * n, 0x6000 | n);
            Put16(Block(kCellDisplay2Block) + 2 * n, 0x7000 | n);
            Put16(Ms(kMsHighlightA) + 2 * n, 0x0A00 | n);
            Put16(Ms(kMsHighlightB) + 2 * n, 0x0B00 | n);
            Put16(Ms(kBlockC) + 2 * n, 0x0C00 | n);
        }
        SetMs16(kMsCellBase + 0x14, kBlockIndex);
        AllTiles(0); // no flag, display bit or object: each tile shows its shape
        for (u32 y = 0; y < 32; y++)
            for (u32 x = 0; x < 56; x++) Put16(Tile(x, y) + kTrShape, (x * 7 + y * 3) % 399);
        Put16(kDefaultTile + kTrShape, kDefaultShape);
        // The highlight's step table, block C and the leader.
        Plant32(0x02337788, kSteps);
        for (u32 d = 0; d < 8; d++) {
            Put16(kSteps + 4 * d, static_cast<u32>(kDx[d]));
            Put16(kSteps + 4 * d + 2, static_cast<u32>(kDy[d]));
        }
        Plant32(0x02337798, kBlockC);
        leader = PutActor(0);
        CacheLeader(leader);
    }
    static constexpr u32 Block(u32 offset) { return kModeStateBlock + kMsCellBase + offset; }
    // The view layer's cell from the model: the tile's shape block.
    u32 ModelCell(s32 c, s32 row) {
        const s32 tx = FloorDiv3(c), ty = FloorDiv3(row);
        const u32 shape = tx < 0 || ty < 0 || tx > 55 || ty > 31
                              ? kDefaultShape
                              : Peek16(Tile(static_cast<u32>(tx), static_cast<u32>(ty)) + kTrShape);
        return 0x8000 | shape << 4 | static_cast<u32>(Mod3(row) * 3 + Mod3(c));
    }
    void View(u32 x, u32 y) {
        SetMs16(kMsViewX, x);
        SetMs16(kMsViewY, y);
    }
    // The lookup stores nothing.
    u32 CellValue(u32 x, u32 y, u32 n, u32 shown, u32 plain, u32 k112) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 out = CallLong(TileCellValuePtr_routine, {Ms(kMsCellBase), x, y, n}, {shown, plain, k112}).r0;
        watch.ExpectChanges({});
        return out;
    }
    fentest::GuestCallResult CallLong(const fen::Routine& routine, std::initializer_list<u32> args,
                                      std::initializer_list<u32> stack) {
        nds->arm9.R[13] = kStackTop;
        const auto out = fentest::CallGuest(*nds, routine.address, args, stack, 2000000);
        EXPECT_TRUE(out.returned);
        return out;
    }
    using TileGridFixture::CallLong;

    u32 leader = 0;
};

TEST_F(ViewCellsTest, CellBlockOfATile) {
    const u32 object = Kind2(0), data = 0x021F3400;
    Plant32(object + kEntData, data);
    Put8(data, 4);
    struct Case {
        const char* what;
        u32 flags, display, objectKind, objectShown, shown, plain, k112, offset;
        bool diagnostic;
    } cases[] = {
        {"the shape", 0, 0, 0, 0, 0, 0, 0, kCellShapeBlocks + 5 * 18, false},
        {"flag 12", 0x1000, 4, 2, 1, 1, 1, 0, kCellFlag12Block, false},
        {"flag 13 while plain", 0x2000, 0, 0, 0, 0, 1, 0, kCellFlag12Block, false},
        {"flag 5", 0x20, 4, 2, 1, 0, 0, 0, kCellFlag5Block, false},
        {"flags 5 and 12", 0x1020, 0, 0, 0, 0, 0, 0, kCellFlag12Block, false},
        {"display bit 2", 0, 4, 2, 1, 0, 0, 0, kCellDisplay2Block, false},
        {"display bit 2 while plain", 0, 4, 2, 1, 0, 1, 0, kCellShapeBlocks + 5 * 18, false},
        {"a shown kind-2 object", 0, 0, 2, 1, 0, 0, 0, kCellEntityBlocks + 4 * 18, false},
        {"a hidden kind-2 object", 0, 0, 2, 0, 0, 0, 0, kCellShapeBlocks + 5 * 18, false},
        {"a hidden kind-2 object, all shown", 0, 0, 2, 0, 1, 0, 0, kCellEntityBlocks + 4 * 18, false},
        {"a kind-2 object while plain", 0, 0, 2, 1, 0, 1, 0, kCellShapeBlocks + 5 * 18, false},
        {"a shown kind-5 object", 0, 0, 5, 1, 0, 0, 0, kCellEntityBlocks + kBlockIndex * 18, false},
        {"a shown kind-3 object", 0, 0, 3, 1, 0, 0, 0, kCellShapeBlocks + 5 * 18, false},
        {"a marked tile", 0x200, 0, 0, 0, 0, 0, 0, kCellEntityBlocks + kBlockIndex * 18, true},
        {"a marked tile of kind 112", 0x200, 0, 0, 0, 0, 0, 1, kCellShapeBlocks + 5 * 18, true},
        {"a marked tile with an object", 0x200, 0, 3, 1, 0, 0, 0, kCellShapeBlocks + 5 * 18, true},
        {"a marked tile while plain", 0x200, 0, 0, 0, 0, 1, 0, kCellShapeBlocks + 5 * 18, true},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        SetFlags(8, 6, c.flags | 1);
        Put16(Tile(8, 6) + kTrDisplay, c.display);
        Put16(Tile(8, 6) + kTrShape, 5);
        Put8(Tile(8, 6) + kTrFeatureCode, 0x3C), Put8(Tile(8, 6) + kTrRoom, 0x5A); // beside the shape
        Plant32(object + kEntKind, c.objectKind);
        Put8(object + kEntActive, c.objectShown);
        Plant32(Tile(8, 6) + kTrObject, c.objectKind ? object : 0);
        for (u32 n : {0u, 8u})
            EXPECT_EQ(CellValue(8, 6, n, c.shown | 0x100, c.plain | 0xF00, c.k112 | 0x1000), Block(c.offset) + 2 * n)
                << c.what << " cell " << n << ": the stack words' low bytes";
        ASSERT_EQ(CallsTo(kDebug).size(), c.diagnostic ? 2u : 0u) << c.what;
        if (c.diagnostic) {
            EXPECT_EQ(CallsTo(kDebug)[0].r0, kDiagText);
        }
    }
    EXPECT_EQ(CellValue(~0u, 3, 4, 0, 0, 0), Block(kCellShapeBlocks + kDefaultShape * 18) + 8) << "the default tile";
}

TEST_F(ViewCellsTest, WholeViewAgainstTheModel) {
    struct Case {
        u32 x, y;
    } cases[] = {{100, 50}, {0, 0}, {4, 20}, {0xFFEC, 0xFFF0}, {400, 700}, {1100, 600}};
    for (const Case& c : cases) {
        Fill(kMapBuffers, 0x2000, 0xEE);
        Put8(kMapObjects + kMapObjectBytes + 1, 0);
        View(c.x, c.y);
        ForgetCalls();
        {
            // Only the map cells (seen below against the model) and the
            // map's dirty mark.
            fentest::MemoryWatch watch = WatchMemory();
            Call(DrawGridView_routine, {});
            watch.ExpectChanges(watch.AsLeftWithin(
                {{kMapBuffers, kMapBuffers + 0x2000}, {kMapObjects, kMapObjects + 2 * kMapObjectBytes}}));
        }
        const s32 col0 = static_cast<s16>(c.x) >> 3, row0 = (static_cast<s16>(c.y) >> 3) - 1;
        std::vector<std::vector<bool>> written(64, std::vector<bool>(32, false));
        for (s32 col = col0; col < col0 + 33; col++)
            for (s32 row = row0; row < row0 + 27; row++) {
                const u32 mc = static_cast<u32>(col) & 63, mr = static_cast<u32>(row) & 31;
                written[mc][mr] = true;
                ASSERT_EQ(MapCell(1, mc, mr), ModelCell(col, row))
                    << c.x << "," << c.y << " cell " << col << "," << row;
            }
        for (u32 mc = 0; mc < 64; mc++)
            for (u32 mr = 0; mr < 32; mr++)
                if (!written[mc][mr]) {
                    ASSERT_EQ(MapCell(1, mc, mr), 0xEEEEu) << "beyond the view: " << mc << "," << mr;
                }
        EXPECT_EQ(Bytes(kMapBuffers, 16), std::vector<u8>(16, 0xEE)) << "the highlight layer untouched";
        EXPECT_TRUE(MapDirty(1));
    }
}

TEST_F(ViewCellsTest, OneColumnAndOneRow) {
    // The view's offsets are signed halfwords: left of and above the grid
    // (the column above it, then the row left of it, each across the grid),
    // and past a byte.
    struct Case {
        u32 x, y, viewX = 100, viewY = 50;
    } cases[] = {{0, 0},
                 {17, 40},
                 {255, 191},
                 {~0u - 7, 8},
                 {40, 0, 0xFFEC, 0xFFF0},
                 {4, 60, 0xFFEC, 0xFFF0},
                 {17, 40, 0x130, 0x118}};
    for (const Case& c : cases) {
        View(c.viewX, c.viewY);
        const s32 viewX = static_cast<s16>(c.viewX), viewY = static_cast<s16>(c.viewY);
        Fill(kMapBuffers, 0x2000, 0xEE);
        Put8(kMapObjects + kMapObjectBytes + 1, 0);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(DrawGridViewColumn_routine, {c.x, c.y});
            watch.ExpectChanges(watch.AsLeftWithin(
                {{kMapBuffers, kMapBuffers + 0x2000}, {kMapObjects, kMapObjects + 2 * kMapObjectBytes}}));
        }
        EXPECT_TRUE(MapDirty(1));
        const s32 col = (viewX + static_cast<s32>(c.x)) >> 3, row0 = ((viewY + static_cast<s32>(c.y)) >> 3) - 1;
        u32 changed = 0;
        for (u32 mc = 0; mc < 64; mc++)
            for (u32 mr = 0; mr < 32; mr++) changed += MapCell(1, mc, mr) != 0xEEEE;
        EXPECT_EQ(changed, 27u) << "one column of 27";
        for (s32 row = row0; row < row0 + 27; row++)
            EXPECT_EQ(MapCell(1, static_cast<u32>(col) & 63, static_cast<u32>(row) & 31), ModelCell(col, row))
                << c.x << " row " << row;

        Fill(kMapBuffers, 0x2000, 0xEE);
        Put8(kMapObjects + kMapObjectBytes + 1, 0);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(DrawGridViewRow_routine, {c.x, c.y});
            watch.ExpectChanges(watch.AsLeftWithin(
                {{kMapBuffers, kMapBuffers + 0x2000}, {kMapObjects, kMapObjects + 2 * kMapObjectBytes}}));
        }
        EXPECT_TRUE(MapDirty(1));
        const s32 row = (viewY + static_cast<s32>(c.y)) >> 3;
        changed = 0;
        for (u32 mc = 0; mc < 64; mc++)
            for (u32 mr = 0; mr < 32; mr++) changed += MapCell(1, mc, mr) != 0xEEEE;
        EXPECT_EQ(changed, 33u) << "one row of 33";
        for (s32 cc = col; cc < col + 33; cc++)
            EXPECT_EQ(MapCell(1, static_cast<u32>(cc) & 63, static_cast<u32>(row) & 31), ModelCell(cc, row))
                << c.x << " column " << cc;
    }
}

TEST_F(ViewCellsTest, HighlightFromTheLineAndTheLeadersTests) {
    // The real tile-entry test: the leader may not step onto column 20,
    // whose tiles are closed, every other tile open. EntityCanSeeTile is the
    // real one: from (21, 9), a tile in no room, the leader sees 3 tiles
    // each way.
    UseStepTests();
    for (u32 y = 0; y < 32; y++)
        for (u32 x = 0; x < 56; x++) Put16(Tile(x, y) + kTrFlags, x == 20 ? 1 | kTerrainClosed : 1);
    // Both tests take (the leader, the tile's position pair), the pair 0x48 up the highlight's frame.
    const auto asked = [this](u32* r) {
        EXPECT_EQ(r[0], leader);
        EXPECT_EQ(r[1], r[fen::SP] + 0x48);
    };
    Ov29Through(kStepTest, &NeighbourTileTestA, asked);
    Put16(leader + kEntTileX, 21);
    Put16(leader + kEntTileY, 9);
    Put8(Tile(21, 9) + kTrRoom, kTrNoRoom);
    SetMs8(kMsDisplay1A23D, 3);
    Ov29Through(kSight, &EntityCanSeeTile, asked);
    const auto seen = [](s32 tx, s32 ty) { return tx >= 18 && tx <= 24 && ty >= 6 && ty <= 12; };
    struct Case {
        const char* what;
        u32 originOnly, blockC, viewY;
        s32 originX = 18, originY = 8;
        u32 viewX = 3 * 24 * 5;
    } cases[] = {
        {"the line", 0, 0, 3 * 24 * 2}, // tiles (15, 6) at the top left, cell (45, 18)
        {"the line with block C", 0, 1, 3 * 24 * 2},
        {"the origin only", 1, 0, 3 * 24 * 2},
        // A view 8 pixels above the grid: its first row is cell -1, tile -1's
        // last sub-row, and the seen tiles of rows 6 and 7 show block C.
        {"a view above the grid", 0, 1, 0xFFF8},
        // 274 = 0x112: a line whose low bytes are the columns seen, off the grid.
        {"a line past a byte", 0, 1, 3 * 24 * 2, 274},
        {"the origin past a byte", 1, 0, 3 * 24 * 2, 274},
        // 264 = 0x108: a row whose low byte is the line's row 8.
        {"a line's row past a byte", 0, 1, 3 * 24 * 2, 18, 264},
        {"the origin's row past a byte", 1, 0, 3 * 24 * 2, 18, 264},
        // The view 16 pixels left of and 8 above the grid, the origin on tile (-1, -1).
        {"the origin left of and above the grid", 1, 0, 0xFFF8, -1, -1, 0xFFF0},
    };
    for (const Case& c : cases) {
        View(c.viewX, c.viewY);
        Put16(kOrigin, static_cast<u32>(c.originX));
        Put16(kOrigin + 2, static_cast<u32>(c.originY));
        const s32 row0 = static_cast<s16>(c.viewY) >> 3, col0 = static_cast<s16>(c.viewX) >> 3;
        Fill(kMapBuffers, 0x1000, 0xEE);
        GlobalByte(3, c.blockC);
        Put8(kMapObjects + 1, 0);
        fentest::MemoryWatch watch = WatchMemory();
        Call(DrawLineHighlight_routine, {kOrigin, 2, c.originOnly, 0x5A}); // east: (18..23, 8)
        // The markers' byte, the layer's dirty mark and every cell of the
        // view through the last column and row, each a halfword.
        std::vector<fentest::ChangedBytes> want = {fentest::At8(Ms(kMsMarkersShown), 0x5A),
                                                   fentest::At8(kMapObjects + 1, 1)};
        EXPECT_EQ(Ms8(kMsMarkersShown), 0x5Au) << c.what;
        for (s32 col = col0; col < col0 + 33; col++)
            for (s32 row = row0; row < row0 + 25; row++) {
                const s32 tx = FloorDiv3(col), ty = FloorDiv3(row);
                u32 block;
                if (c.originOnly)
                    block = tx == c.originX && ty == c.originY ? 0x0B00 : 0x0A00;
                else if (tx == 20 || !seen(tx, ty))
                    block = 0x0A00;
                else if (ty == c.originY && tx >= c.originX && tx <= c.originX + 5)
                    block = 0x0B00;
                else
                    block = c.blockC ? 0x0C00 : 0x0A00;
                ASSERT_EQ(MapCell(0, static_cast<u32>(col) & 63, static_cast<u32>(row) & 31),
                          block | static_cast<u32>(Mod3(row) * 3 + Mod3(col)))
                    << c.what << " cell " << col << "," << row;
                const u32 mc = static_cast<u32>(col) & 63, mr = static_cast<u32>(row) & 31;
                want.push_back(
                    fentest::At16(kMapBuffers + (mc < 32 ? mr * 64 + mc * 2 : 0x800 + mr * 64 + (mc - 32) * 2),
                                  block | static_cast<u32>(Mod3(row) * 3 + Mod3(col))));
            }
        watch.ExpectChanges(want);
        EXPECT_EQ(MapCell(0, static_cast<u32>(col0) & 63, static_cast<u32>(row0 - 1) & 31), 0xEEEEu)
            << c.what << ": from the view's own top row";
        EXPECT_EQ(MapCell(0, static_cast<u32>(col0) & 63, static_cast<u32>(row0 + 25) & 31), 0xEEEEu)
            << c.what << ": 25 rows";
        EXPECT_TRUE(MapDirty(0));
    }
}

TEST_F(ViewCellsTest, HighlightLayerCleared) {
    Fill(kMapBuffers, 0x1000, 0xEE);
    SetMs8(kMsMarkersShown, 1);
    Put8(kMapObjects + 1, 0);
    // The layer's first 32 columns cleared, its dirty mark and the markers'
    // byte: nothing else.
    CallChanging(ClearHighlightLayer_routine, {},
                 {fentest::ZerosAt(kMapBuffers, 0x800), fentest::At8(Ms(kMsMarkersShown), 0),
                  fentest::At8(kMapObjects + 1, 1)});
    for (u32 mc = 0; mc < 64; mc++)
        for (u32 mr = 0; mr < 32; mr++) ASSERT_EQ(MapCell(0, mc, mr), mc < 32 ? 0u : 0xEEEEu) << mc << "," << mr;
    EXPECT_EQ(Ms8(kMsMarkersShown), 0u);
    EXPECT_TRUE(MapDirty(0));
}

} // namespace
} // namespace view_cells_test
