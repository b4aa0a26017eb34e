// Tile shapes and direction masks on the real grid against a host model of
// the neighbour rules over random grids, the inner mask at the edges, the
// variants from the game's real 16-bit generator (its own model here), the
// grid kind's answer forcing variant 0, the fixed shape map from index 170,
// and positions outside the grid.
#include <random>

#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace tile_shapes_test {
namespace {
using namespace tile_grid_fixture;

constexpr u32 kRandState = 0x021F3000, kDispatchTarget = 0x021F3100, kFixedMapOffset = 0x11EC8;
constexpr s32 kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, kDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};

class TileShapesTest : public TileGridFixture {
protected:
    void SetUp() override {
        TileGridFixture::SetUp();
        Plant32(0x02002270, kRandState);
        Put16(kRandState, 0x1234);
        Plant32(0x022E089C, kDispatchTarget);
        Ov29Fake(kDispatchTarget, [this](u32* r) {
            EXPECT_EQ(r[0], Ms8(kMsGridKind)) << "the grid kind";
            return dispatchAnswer;
        });
        Plant32(0x023369F4, kFixedMapOffset);
        for (u32 e = 0; e < 2304; e++) Put8(Ms(kMsShapeTable) + e, ShapeByte(e));
        SetMs16(kMsLayoutId, 4);
        SetMs8(kMsGridKind, 9);
    }

    // The connection table's entry e: the three sections' bytes differ for
    // the same mask and variant.
    static u32 ShapeByte(u32 e) { return (e * 7 + 3 + (e / 768) * 0x55) & 0xFF; }
    // Random classes on every tile, the default tile's class `outside`.
    void RandomGrid(u32 seed, u32 outside) {
        std::mt19937 gen(seed);
        for (u32 y = 0; y < 32; y++)
            for (u32 x = 0; x < 56; x++) SetFlags(x, y, (gen() & 0xFFF0) | (gen() & 3));
        Put16(kDefaultTile + kTrFlags, outside);
    }
    u32 Class(s32 x, s32 y) {
        if (x < 0 || y < 0 || x > 55 || y > 31) return Peek16(kDefaultTile) & 3;
        return Flags(static_cast<u32>(x), static_cast<u32>(y)) & 3;
    }
    u32 ModelMask(s32 x, s32 y, bool (*passes)(u32)) {
        u32 m = 0;
        for (u32 d = 0; d < 8; d++) {
            if (!passes(Class(x + kDx[d], y + kDy[d]))) continue;
            if ((d & 1) && (Class(x + kDx[d - 1], y + kDy[d - 1]) == 0 ||
                            Class(x + kDx[(d + 1) & 7], y + kDy[(d + 1) & 7]) == 0))
                continue;
            m |= 1u << d;
        }
        return m;
    }
    // The tile's four masks by the models, as rows of a call's whole effect.
    std::vector<fentest::ChangedBytes> MasksOf(s32 x, s32 y) {
        const u32 t = Tile(static_cast<u32>(x), static_cast<u32>(y)) + kTrExitMasks;
        return {fentest::At8(t + kMaskOpen, ModelMask(x, y, [](u32 c) { return c == 1; })),
                fentest::At8(t + kMaskOpenOr2, ModelMask(x, y, [](u32 c) { return c == 1 || c == 2; })),
                fentest::At8(t + kMaskAny, ModelMask(x, y, [](u32 c) { return c != 0; })),
                fentest::At8(t + kMaskInner, ModelInner(x, y))};
    }
    static u32 ModelInner(s32 x, s32 y) {
        u32 m = 0xFF;
        if (x <= 1) m = 0x1F;
        if (y <= 1) m &= 0xC7;
        if (x >= 54) m &= 0xF1;
        if (y >= 30) m &= 0x7C;
        return m;
    }
    // The table entry of the shape: section and mask from the neighbours.
    u32 ModelEntry(s32 x, s32 y, u32 variant) {
        const u32 c = Class(x, y);
        const u32 index = Ms16(kMsLayoutId);
        const bool floorLike = c == 0 || (c == 3 && (index == 26 || index == 27));
        u32 m = floorLike ? 0 : 0xFF, s = c == 1 ? 2 : floorLike ? 0 : 1;
        for (u32 d = 0; d < 8; d++) {
            const u32 n = Class(x + kDx[d], y + kDy[d]);
            if (c == 1 && n == 0) m &= ~(1u << d);
            if (floorLike && n == c) m |= 1u << d;
            if (!floorLike && c != 1 && n != c) m &= ~(1u << d);
        }
        return (s * 256 + m) * 3 + variant;
    }
    // The game's 16-bit generator: the next variant of a shape.
    u32 NextVariant() {
        hostRand = (hostRand * 109 + 1021) & 0xFFFF;
        const u32 v = (hostRand * 4) >> 16;
        return v == 3 ? 0 : v;
    }

    u32 dispatchAnswer = 0, hostRand = 0x1234;
};

TEST_F(TileShapesTest, MasksFollowTheNeighbourRules) {
    for (u32 outside : {0u, 1u, 2u}) {
        RandomGrid(100 + outside, outside);
        // Every tile's four masks to the last tile, nothing else.
        std::vector<fentest::ChangedBytes> rows;
        for (s32 y = 0; y < 32; y++)
            for (s32 x = 0; x < 56; x++)
                for (const auto& row : MasksOf(x, y)) rows.push_back(row);
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpdateAllTileMasks_routine, {});
        watch.ExpectChanges(rows);
        for (s32 y = 0; y < 32; y++)
            for (s32 x = 0; x < 56; x++) {
                const u32 t = Tile(static_cast<u32>(x), static_cast<u32>(y));
                ASSERT_EQ(Peek8(t + kTrExitMasks + kMaskOpen), ModelMask(x, y, [](u32 c) { return c == 1; }))
                    << x << "," << y << " outside " << outside;
                ASSERT_EQ(Peek8(t + kTrExitMasks + kMaskOpenOr2),
                          ModelMask(x, y, [](u32 c) { return c == 1 || c == 2; }))
                    << x << "," << y;
                ASSERT_EQ(Peek8(t + kTrExitMasks + kMaskAny), ModelMask(x, y, [](u32 c) { return c != 0; }))
                    << x << "," << y;
                ASSERT_EQ(Peek8(t + kTrExitMasks + kMaskInner), ModelInner(x, y)) << x << "," << y;
            }
    }
}

TEST_F(TileShapesTest, DiagonalsNeedBothSides) {
    // Open tile at (10, 10) with E and SE open, S closed: no SE bit.
    AllTiles(0);
    Draw({"1", "", ""}, 10, 10);
    Draw({"11", "01"}, 10, 10);
    CallChanging(UpdateTileMasks_routine, {10, 10}, MasksOf(10, 10));
    for (u32 field : {kTrExitMasks + kMaskOpen, kTrExitMasks + kMaskOpenOr2, kTrExitMasks + kMaskAny})
        EXPECT_EQ(Peek8(Tile(10, 10) + field), 0x04u) << "E only";
    SetFlags(10, 11, 2);
    CallChanging(UpdateTileMasks_routine, {10, 10}, MasksOf(10, 10));
    EXPECT_EQ(Peek8(Tile(10, 10) + kTrExitMasks + kMaskOpen), 0x06u) << "S is class 2: SE open, S not";
    EXPECT_EQ(Peek8(Tile(10, 10) + kTrExitMasks + kMaskOpenOr2), 0x07u);
    EXPECT_EQ(Peek8(Tile(10, 10) + kTrExitMasks + kMaskAny), 0x07u);
}

TEST_F(TileShapesTest, InnerMaskAtTheEdges) {
    struct Case {
        u32 x, y, mask;
    } cases[] = {{1, 15, 0x1F},  {1, 1, 0x07},   {0, 0, 0x07},   {55, 0, 0xC1}, {0, 31, 0x1C},
                 {10, 30, 0x7C}, {54, 15, 0xF1}, {55, 31, 0x70}, {2, 2, 0xFF},  {53, 29, 0xFF}};
    for (const Case& c : cases) {
        CallChanging(UpdateTileMasks_routine, {c.x, c.y}, MasksOf(static_cast<s32>(c.x), static_cast<s32>(c.y)));
        EXPECT_EQ(Peek8(Tile(c.x, c.y) + kTrExitMasks + kMaskInner), c.mask) << c.x << "," << c.y;
    }
}

TEST_F(TileShapesTest, MasksOutsideTheGridChangeNoTile) {
    RandomGrid(7, 1);
    const std::vector<u8> before = Bytes(Tile(0, 0), 32 * 1120);
    // The edge tests are signed: a negative row or column is at the top or
    // left edge only.
    for (auto [x, y] :
         {std::pair<u32, u32>{~0u, 5}, {5, ~0u}, {56, 0}, {3, 32}, {0x80000000u, 0}, {40, 0x80000000u}}) {
        // The lookup's scratch copy alone.
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpdateTileMasks_routine, {x, y});
        watch.ExpectChanges(watch.AsLeftWithin({{kTileScratch, kTileScratch + kTileBytes}}));
        EXPECT_EQ(Peek8(kTileScratch + kTrExitMasks + kMaskInner),
                  ModelInner(static_cast<s32>(x), static_cast<s32>(y)))
            << static_cast<s32>(x) << "," << static_cast<s32>(y);
    }
    EXPECT_EQ(Bytes(Tile(0, 0), 32 * 1120), before);
}

TEST_F(TileShapesTest, ShapesFollowTheNeighboursWithRandomVariants) {
    for (u32 index : {4u, 26u, 27u, 169u}) {
        SetMs16(kMsLayoutId, index);
        RandomGrid(200 + index, index % 4);
        Call(UpdateAllTileShapes_routine, {});
        for (s32 y = 0; y < 32; y++)
            for (s32 x = 0; x < 56; x++)
                ASSERT_EQ(Peek16(Tile(static_cast<u32>(x), static_cast<u32>(y)) + kTrShape),
                          ShapeByte(ModelEntry(x, y, NextVariant())))
                    << x << "," << y << " index " << index;
    }
}

TEST_F(TileShapesTest, HandWorkedShapes) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        u32 index, entry;
    } cases[] = {
        {"open among walls of any class", {"231", "312", "123"}, 4, (2 * 256 + 0xFF) * 3},
        {"open among closed tiles", {"000", "010", "000"}, 4, (2 * 256 + 0x00) * 3},
        {"closed among closed tiles", {"000", "000", "000"}, 4, (0 * 256 + 0xFF) * 3},
        {"class 2 never joins class 3", {"333", "323", "332"}, 4, (1 * 256 + 0x02) * 3},
        {"class 3 of index 26 as floor", {"330", "030", "000"}, 26, (0 * 256 + 0x30) * 3},
        {"class 3 elsewhere", {"330", "030", "000"}, 5, (1 * 256 + 0x30) * 3},
    };
    for (const Case& c : cases) {
        SetMs16(kMsLayoutId, c.index);
        Draw(c.rows, 20, 10);
        Put16(kRandState, 0x1234);
        hostRand = 0x1234;
        const u32 variant = NextVariant();
        // The shape halfword and the generator's one draw, nothing else.
        CallChanging(UpdateTileShape_routine, {21, 11},
                     {fentest::At16(Tile(21, 11) + kTrShape, ShapeByte(c.entry + variant)),
                      fentest::At16(kRandState, hostRand)});
    }
}

TEST_F(TileShapesTest, CornerNeighboursReadTheDefaultTile) {
    AllTiles(0);
    for (u32 outside : {0u, 2u}) {
        Put16(kDefaultTile + kTrFlags, outside);
        Put16(kRandState, 0x1234);
        hostRand = 0x1234;
        const u32 variant = NextVariant();
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpdateTileShape_routine, {0, 0});
        // The corner's shape and one draw, nothing else.
        watch.ExpectChanges(
            watch.AsLeftWithin({{kRandState, kRandState + 2}, {Tile(0, 0) + kTrShape, Tile(0, 0) + kTrShape + 2}}));
        // S, SE and E are grid tiles of class 0; W, NW, N, NE and SW outside.
        const u32 mask = outside == 0 ? 0xFF : 0x07;
        EXPECT_EQ(Peek16(Tile(0, 0) + kTrShape), ShapeByte((0 * 256 + mask) * 3 + variant)) << outside;
    }
}

TEST_F(TileShapesTest, GridKindAnswerForcesVariantZeroButStillDraws) {
    RandomGrid(11, 0);
    dispatchAnswer = 1;
    Ov29Through(UpdateTileShape_routine.address, &UpdateTileShape);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(UpdateAllTileShapes_routine, {});
    // Each tile of the grid once, row by row, (x, y).
    std::vector<fentest::ArgList> tiles;
    for (u32 y = 0; y < 32; y++)
        for (u32 x = 0; x < 56; x++) tiles.push_back({x, y});
    ExpectCallsTo(UpdateTileShape_routine, tiles);
    for (u32 i = 0; i < 56 * 32; i++) NextVariant();
    // Every tile's shape through the last one, one draw per tile.
    std::vector<fentest::ChangedBytes> shapes = {fentest::At16(kRandState, hostRand)};
    for (s32 y = 0; y < 32; y++)
        for (s32 x = 0; x < 56; x++)
            shapes.push_back(fentest::At16(Tile(static_cast<u32>(x), static_cast<u32>(y)) + kTrShape,
                                           ShapeByte(ModelEntry(x, y, 0))));
    watch.ExpectChanges(shapes);
}

TEST_F(TileShapesTest, FixedShapeMapFromIndex170) {
    SetMs16(kMsLayoutId, 170);
    for (u32 y = 0; y < 32; y++)
        for (u32 x = 0; x < 32; x++) Put16(Ms(kFixedMapOffset) + y * 64 + x * 2, 0x100 + y * 32 + x);
    Fill(Tile(0, 0), 32 * 1120, 0x5A);
    fentest::MemoryWatch watch = WatchMemory();
    Call(UpdateAllTileShapes_routine, {});
    // Every tile's shape through the last one, and nothing else.
    std::vector<fentest::ChangedBytes> shapes;
    for (u32 y = 0; y < 32; y++)
        for (u32 x = 0; x < 56; x++)
            shapes.push_back(fentest::At16(Tile(x, y) + kTrShape, x < 32 ? 0x100 + y * 32 + x : 0u));
    watch.ExpectChanges(shapes);
    EXPECT_EQ(Peek16(kRandState), 0x1234u) << "no draw";
    EXPECT_TRUE(CallsTo(kDispatchTarget).empty());
}

TEST_F(TileShapesTest, ShapeOutsideTheGridDoesNothing) {
    for (auto [x, y] : {std::pair<u32, u32>{~0u, 0}, {0, ~0u}, {56, 3}, {3, 32}}) {
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpdateTileShape_routine, {x, y});
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(Peek16(kRandState), 0x1234u);
    EXPECT_EQ(Bytes(kTileScratch, 20), std::vector<u8>(20, 0));
}

} // namespace
} // namespace tile_shapes_test
