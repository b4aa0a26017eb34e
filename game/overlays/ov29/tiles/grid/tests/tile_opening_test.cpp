// Opening a tile on the real grid: the open test, the 3 x 3 block's shapes,
// masks and redraws by the real routines, the third list's classes on the
// new terrain by the real class refresh, the view redrawn, the position's
// tile routine; at once or deferred with the pending mark.
#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace tile_opening_test {
namespace {
using namespace tile_grid_fixture;

constexpr u32 kPoint = 0x021F3000, kRandState = 0x021F3010, kDispatch = 0x021F3020, kTileRoutine = 0x021F3030,
              kKindWord = 0x021F3040, kKinds = 0x021F3100, kRemap = 0x021F3200;
constexpr u32 kShape = UpdateTileShape_routine.address, kMasks = UpdateTileMasks_routine.address,
              kDraw = DrawGridTiles_routine.address, kView = DrawGridView_routine.address,
              kClassRefresh = RefreshEntityTileClass_routine.address;

class TileOpeningTest : public TileGridFixture {
protected:
    // The tile halfwords the openings store, by width (0: no field named).
    u32 TileFieldWidth(u32 a) {
        const u32 tiles = Tile(0, 0);
        if (a < tiles || a >= tiles + kGridRows * kTileRowBytes) return 0;
        const u32 at = (a - tiles) % kTileBytes;
        return at == kTrFlags || at == kTrDisplay ? 2 : 0;
    }
    void SetUp() override {
        TileGridFixture::SetUp();
        UseViewRoutines();
        UseViewLayers();
        Plant32(0x023398CC, 0x021F5200); // the overview not loaded: nothing painted
        Fill(0x021F5200, 0x20, 0);
        Plant32(0x023398C4, 0x021F5220); // the default glyphs, read before that test
        Plant32(0x021F5220, 0x5678A1B2);
        Ov29Through(kShape, &UpdateTileShape);
        Ov29Through(kMasks, &UpdateTileMasks);
        Ov29Through(kDraw, &DrawGridTiles);
        Ov29Through(kClassRefresh, &RefreshEntityTileClass);
        Ov29Through(EntityExists_at_02337CA8_routine.address, &EntityExists);
        // The shapes' generator and grid-kind answer, the connection table
        // (entry e holds e & 0xFF).
        Plant32(0x02002270, kRandState);
        Put16(kRandState, 0x4321);
        Plant32(0x022E089C, kDispatch);
        Ov29Returns(kDispatch, 0);
        for (u32 e = 0; e < 2304; e++) Put8(Ms(kMsShapeTable) + e, e & 0xFF);
        SetMs16(kMsLayoutId, 4);
        // The class refresh: the tile under the entity, its kind's byte +46
        // (3 for kind 1) and the remap table (+10).
        Plant32(0x022E163C, GetTilePtr_routine.address);
        Plant32(0x02052854, kKindWord);
        Plant32(kKindWord, kKinds);
        Fill(kKinds, 68 * 2, 0);
        Put8(kKinds + 68 + 46, 3);
        Plant32(0x02337EBC, 0x021F3300); // GridKindTableByte: 1 for index 4
        Fill(0x021F3300, 0x100, 0);
        Put8(0x021F3300 + 4 * 12, 1);
        Plant32(0x02304C30, kRemap);
        for (u32 i = 0; i < 16; i++) Put8(kRemap + i, i + 10);
        // TileRoutine54's target: (position, 54, 1).
        Plant32(0x022E66D4, kTileRoutine);
        Ov29Double(kTileRoutine);
        AllTiles(0);
        Draw({"1.1", "...", "1.1"}, 9, 4);
        ForgetCalls();
    }
    // The game's 16-bit generator's first n shape variants from a state.
    static std::vector<u32> Variants(u32 state, u32 n) {
        std::vector<u32> out;
        for (u32 i = 0; i < n; i++) {
            state = (state * 109 + 1021) & 0xFFFF;
            const u32 v = (state * 4) >> 16;
            out.push_back(v == 3 ? 0 : v);
        }
        return out;
    }
    u32 At(u32 x, u32 y) {
        Put16(kPoint, x);
        Put16(kPoint + 2, y);
        return kPoint;
    }
    std::vector<std::pair<u32, u32>> Positions(u32 address) {
        std::vector<std::pair<u32, u32>> out;
        for (const auto& c : CallsTo(address)) out.push_back({c.r0, c.r1});
        return out;
    }
    static std::vector<std::pair<u32, u32>> Block(s32 x, s32 y) {
        std::vector<std::pair<u32, u32>> out;
        for (s32 dy = -1; dy <= 1; dy++)
            for (s32 dx = -1; dx <= 1; dx++) out.push_back({static_cast<u32>(x + dx), static_cast<u32>(y + dy)});
        return out;
    }
    // A third-list actor of slot 4 + k standing on (x, y).
    u32 Third(u32 k, u32 x, u32 y) {
        const u32 e = PutActor(4 + k);
        Put16(e + kEntTileX, x);
        Put16(e + kEntTileY, y);
        Plant32(Ms(kMsThirdListPtrs) + 4 * k, e);
        return e;
    }
};

TEST_F(TileOpeningTest, OnlyClassZeroTilesWithoutTheProtectingBitsOpen) {
    struct Case {
        u32 flags, after;
        bool opened;
    } cases[] = {{0x0000, 0x0001, true},  {0x0004, 0x0005, true},  {0xBC44, 0xBC45, true},
                 {0x0001, 0x0001, false}, {0x0002, 0x0002, false}, {0x0003, 0x0003, false},
                 {0x0010, 0x0010, false}, {0x0100, 0x0100, false}, {0x0110, 0x0110, false}};
    for (const Case& c : cases)
        for (const fen::Routine* open : {&OpenTileAndRedraw_routine, &OpenTileDeferred_routine}) {
            ForgetCalls();
            SetFlags(10, 5, c.flags);
            // The display halfword beside the flags keeps its high byte.
            Put16(Tile(10, 5) + kTrDisplay, 0x8A00);
            const u32 point = At(10, 5);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(*open, {point}).r0, c.opened ? 1u : 0u) << std::hex << c.flags;
            EXPECT_EQ(Flags(10, 5), c.after) << std::hex << c.flags;
            const bool pending = c.opened && open == &OpenTileDeferred_routine;
            EXPECT_EQ(Peek16(Tile(10, 5) + kTrDisplay), pending ? 0x8A10u : 0x8A00u) << std::hex << c.flags;
            if (!c.opened) {
                watch.ExpectStores({}); // refused before any store
                EXPECT_TRUE(CallsTo(kMasks).empty()) << std::hex << c.flags;
                EXPECT_TRUE(CallsTo(kTileRoutine).empty());
            } else {
                // The flags' two stores and the pending mark whole: the
                // flags' high byte and the display's would hide a narrower one.
                watch.ExpectFieldWidths([this](u32 a) { return TileFieldWidth(a); });
            }
        }
}

TEST_F(TileOpeningTest, OpenedAndRedrawnAtOnce) {
    const u32 e = Third(19, 11, 5), gone = Third(3, 12, 5); // the list's last slot live
    Plant32(gone + kEntKind, 0);
    EXPECT_EQ(Call(OpenTileAndRedraw_routine, {At(10, 5)}).r0, 1u);
    EXPECT_EQ(Positions(kShape), Block(10, 5));
    EXPECT_EQ(Positions(kMasks), Block(10, 5));
    EXPECT_EQ(Positions(kDraw), Block(10, 5));
    // Shape, masks and drawing tile by tile.
    const std::vector<u32> order = CallOrder();
    std::vector<u32> perTile;
    for (u32 a : order)
        if (a == kShape || a == kMasks || a == kDraw) perTile.push_back(a);
    for (u32 i = 0; i < 9; i++)
        EXPECT_EQ(std::vector<u32>(perTile.begin() + 3 * i, perTile.begin() + 3 * i + 3),
                  (std::vector<u32>{kShape, kMasks, kDraw}))
            << i;
    // The opened tile now joins its class-1 diagonal neighbours: masks by the
    // new class (no orthogonal neighbour is open, so no diagonal either).
    EXPECT_EQ(Peek8(Tile(10, 5) + kTrExitMasks + kMaskAny), 0u);
    EXPECT_EQ(Peek8(Tile(9, 4) + kTrExitMasks + kMaskAny), 0u);
    EXPECT_EQ(Peek8(Tile(11, 5) + kTrExitMasks + kMaskOpen), 0x51u) << "S and N, and W now";
    EXPECT_EQ(Peek16(Tile(10, 5) + kTrDisplay), 0u) << "no pending mark";
    // The third list: only the live entity refreshed.
    ExpectCallsTo(kClassRefresh, {{e}});
    ExpectCallsTo(kView, {{}});
    ExpectCallsTo(kTileRoutine, {{kPoint, 54, 1}});
    EXPECT_EQ(CallOrder().back(), kTileRoutine);
}

TEST_F(TileOpeningTest, DeferredThenFinished) {
    const u32 e = Third(1, 10, 5);
    // Display bits above the low byte, which the pending mark's set and clear
    // keep, and an old shape of its own beside them.
    Put16(Tile(10, 5) + kTrDisplay, 0x8A00);
    Put16(Tile(10, 5) + kTrShape, 0x1234);
    EXPECT_EQ(Call(OpenTileDeferred_routine, {At(10, 5)}).r0, 1u);
    EXPECT_EQ(Positions(kMasks), Block(10, 5));
    EXPECT_TRUE(CallsTo(kShape).empty());
    EXPECT_TRUE(CallsTo(kDraw).empty());
    EXPECT_TRUE(CallsTo(kView).empty());
    EXPECT_EQ(Peek16(Tile(10, 5) + kTrDisplay), 0x8A10u);
    EXPECT_EQ(Peek8(Tile(11, 5) + kTrExitMasks + kMaskOpen), 0x51u) << "the masks follow the new class at once";
    EXPECT_EQ(Peek16(Tile(10, 5) + kTrShape), 0x1234u) << "the old shape";

    ForgetCalls();
    {
        // The pending bit cleared and the entity's class refreshed; the rest
        // the real shape updates' (the nine shapes, the variant draws) and
        // the view's (its map cells and dirty mark).
        fentest::MemoryWatch watch = WatchMemory();
        Call(FinishDeferredTile_routine, {At(10, 5)});
        std::vector<std::pair<u32, u32>> theirs = {{kRandState, kRandState + 2},
                                                   {kMapObjects, kMapObjects + 2 * kMapObjectBytes},
                                                   {kMapBuffers, kMapBuffers + 2 * kMapBufferBytes}};
        for (u32 y = 4; y <= 6; y++)
            for (u32 x = 9; x <= 11; x++) theirs.push_back({Tile(x, y) + kTrShape, Tile(x, y) + kTrShape + 2});
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{fentest::At16(Tile(10, 5) + kTrDisplay, 0x8A00),
                                                               fentest::At8(ActorData(5) + kDataTileClass, 13)} +
                            watch.AsLeftWithin(theirs));
        watch.ExpectFieldWidths([this](u32 a) { return TileFieldWidth(a); }); // the mark's clear whole
    }
    EXPECT_EQ(Peek16(Tile(10, 5) + kTrDisplay), 0x8A00u);
    EXPECT_EQ(Positions(kShape), Block(10, 5));
    EXPECT_EQ(Positions(kDraw), Block(10, 5));
    EXPECT_TRUE(CallsTo(kMasks).empty());
    // The fifth shape of the block: section 2, the open diagonals 0xAA.
    EXPECT_EQ(Peek16(Tile(10, 5) + kTrShape), ((2 * 256 + 0xAA) * 3 + Variants(0x4321, 9)[4]) & 0xFF);
    ExpectCallsTo(kClassRefresh, {{e}});
    EXPECT_EQ(Peek8(ActorData(5) + kDataTileClass), 13u) << "on the opened tile: kind byte 3 remapped";
    ExpectCallsTo(kView, {{}});
    ExpectCallsTo(kTileRoutine, {{kPoint, 54, 1}}); // TileRoutine54(the position)

    ForgetCalls();
    CallChanging(FinishDeferredTile_routine, {At(10, 5)}, {});
    EXPECT_TRUE(CallOrder().empty()) << "a second time: nothing";
}

TEST_F(TileOpeningTest, DeferredAndAtOnceEndAlike) {
    const auto run = [this](bool deferred) {
        AllTiles(0);
        Draw({"1.1", "...", "1.1"}, 9, 4);
        Put16(kRandState, 0x4321);
        if (deferred) {
            Call(OpenTileDeferred_routine, {At(10, 5)});
            Put16(kRandState, 0x4321);
            Call(FinishDeferredTile_routine, {At(10, 5)});
        } else {
            Call(OpenTileAndRedraw_routine, {At(10, 5)});
        }
        return Bytes(Tile(0, 0), 32 * 1120);
    };
    EXPECT_EQ(run(true), run(false));
}

TEST_F(TileOpeningTest, AtTheEdgeTheOutsideMasksLandInTheScratch) {
    Put16(kDefaultTile + kTrFlags, 0);
    const std::vector<u8> defaultBefore = Bytes(kDefaultTile, 20);
    EXPECT_EQ(Call(OpenTileAndRedraw_routine, {At(0, 5)}).r0, 1u);
    EXPECT_EQ(Positions(kMasks), Block(0, 5)) << "x = -1 included";
    EXPECT_EQ(Bytes(kDefaultTile, 20), defaultBefore);
    EXPECT_EQ(Flags(0, 5), 1u);
    // Left of the grid on an in-grid row: column 0 is recomputed too.
    ForgetCalls();
    Put16(kDefaultTile + kTrFlags, 0);
    EXPECT_EQ(Call(OpenTileAndRedraw_routine, {At(0xFFFF, 5)}).r0, 1u);
    EXPECT_EQ(Positions(kMasks), Block(-1, 5));
    // A position outside the grid opens only the scratch copy.
    ForgetCalls();
    const std::vector<u8> grid = Bytes(Tile(0, 0), 32 * 1120);
    EXPECT_EQ(Call(OpenTileDeferred_routine, {At(0xFFFF, 40)}).r0, 1u);
    EXPECT_EQ(Bytes(kDefaultTile, 20), defaultBefore);
    EXPECT_EQ(Bytes(Tile(0, 0), 32 * 1120), grid);
    // So does one past the grid by a byte's range, not the tile (10, 5) its
    // low bytes name.
    SetFlags(10, 5, 0);
    const std::vector<u8> before = Bytes(Tile(0, 0), 32 * 1120);
    for (const auto& [x, y] : {std::pair<u32, u32>{0x10A, 5}, {10, 0x105}}) {
        ForgetCalls();
        EXPECT_EQ(Call(OpenTileDeferred_routine, {At(x, y)}).r0, 1u) << x << "," << y;
        EXPECT_EQ(Bytes(kDefaultTile, 20), defaultBefore);
        EXPECT_EQ(Bytes(Tile(0, 0), 32 * 1120), before) << x << "," << y;
    }
}

} // namespace
} // namespace tile_opening_test
