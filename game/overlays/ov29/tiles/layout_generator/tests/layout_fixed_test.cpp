// Fixed layouts on the real grid and stream: the test of the two grid-kind
// families, the fixed-room floor's room placement (the fixed room without
// draws, the others with the wider bounds of narrow and one-row grids, from a
// host model of their draws).
#include "game/overlays/ov29/tiles/layout_generator/tests/layout_fixture.h"

namespace layout_fixed_test {
namespace {
using namespace layout_fixture;

class LayoutFixedTest : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        Walls();
        Bounds(kXb, {0, 28, 56});
        Bounds(kYb, {0, 32});
        Run(ResetLayoutCells_routine, {kCells, 2, 1});
    }
    void Place(u32 target, u32 w0, u32 h0) {
        Run(PlaceRoomsWithFixedRoom_routine, {kCells, 2, 1, kXb}, {kYb, target, w0, h0});
    }
    std::vector<s32> RectOf(u32 i) {
        return {C16(i, 0, kLcX0), C16(i, 0, kLcY0), C16(i, 0, kLcX1), C16(i, 0, kLcY1)};
    }
};

TEST_F(LayoutFixedTest, WholeFloorKindsAreOneToOneHundredSixtyFour) {
    struct Case {
        u32 kind, fixedRoom;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{164, 0}, Case{165, 1}, Case{255, 1}, Case{0xFFFFFFFF, 1}})
        EXPECT_EQ(RunPure(IsFixedRoomGridKind_routine, {c.kind}), c.fixedRoom) << c.kind;
}

// Two cells of 28 x 32: the narrow grid's widths 10 to 14 and the one row's
// heights 16 to 24 for the generated room; the fixed room 20 x 13 at its
// cell's corner.
TEST_F(LayoutFixedTest, TheFixedRoomTakesNoDrawsAndTheOtherRoomsTheWiderBounds) {
    Stream host = HostStream();
    u32 w = host.Range(10, 14), h = host.Range(16, 24);
    if ((w | 1) < 14) w |= 1;
    if ((h | 1) < 24) h |= 1;
    if (w > h * 3 / 2) w = h * 3 / 2;
    if (h > w * 3 / 2) h = w * 3 / 2;
    const s32 x0 = 30 + static_cast<s32>(host.Below(14 - w)), y0 = 2 + static_cast<s32>(host.Below(24 - h));
    SetC8(1, 0, kLcEmpty, 1); // not looked at
    // Each room's tiles: its room index, terrain 1 over the wall's other flags.
    std::vector<fentest::ChangedBytes> rows;
    for (u32 x = 0; x < 56; x++)
        for (u32 y = 0; y < 32; y++) {
            const bool fixed = x >= 2 && x < 22 && y >= 2 && y < 15;
            const bool other = static_cast<s32>(x) >= x0 && static_cast<s32>(x) < x0 + static_cast<s32>(w) &&
                               static_cast<s32>(y) >= y0 && static_cast<s32>(y) < y0 + static_cast<s32>(h);
            if (!fixed && !other) continue;
            rows.push_back(fentest::At8(Tile(x, y) + kTrRoom, fixed ? 0 : 1));
            rows.push_back(fentest::At16(Tile(x, y) + kTrFlags, (Flags(x, y) & ~3u) | 1));
        }
    const auto rect = [](u32 cell, s32 a, s32 b, s32 c, s32 d) {
        return std::vector<fentest::ChangedBytes>{
            fentest::At16(cell + kLcX0, static_cast<u32>(a)), fentest::At16(cell + kLcY0, static_cast<u32>(b)),
            fentest::At16(cell + kLcX1, static_cast<u32>(c)), fentest::At16(cell + kLcY1, static_cast<u32>(d))};
    };
    rows = rows + rect(Cell(0, 0), 2, 2, 22, 15) +
           rect(Cell(1, 0), x0, y0, x0 + static_cast<s32>(w), y0 + static_cast<s32>(h)) +
           std::vector<fentest::ChangedBytes>{fentest::At8(Cell(0, 0) + kLcTerrainFeature, 0),
                                              fentest::At8(Cell(1, 0) + kLcTerrainFeature, 1)};
    fentest::MemoryWatch watch = WatchMemory();
    Place(0, 20, 13);
    watch.ExpectChangesWithin({{Tile(0, 0), Tile(0, 32)}, {kCells, Cell(2, 0)}}, rows);
    ExpectLayoutWidths(watch);
    EXPECT_EQ(DrawsTaken(), 4u);
}

TEST_F(LayoutFixedTest, AJunctionCellGetsOneTileOfNoRoom) {
    SetC8(1, 0, kLcIsRoom, 0);
    Stream host = HostStream();
    const u32 jx = host.Range(32, 42), jy = host.Range(3, 24);
    // A room index of its own on every tile the junction may take, so that
    // its no-room index shows as stored.
    for (u32 x = 32; x <= 42; x++)
        for (u32 y = 3; y <= 24; y++) Put8(Tile(x, y) + kTrRoom, 0x33);
    Place(0, 20, 13);
    EXPECT_EQ(RectOf(1), (std::vector<s32>{static_cast<s32>(jx), static_cast<s32>(jy), static_cast<s32>(jx + 1),
                                           static_cast<s32>(jy + 1)}));
    EXPECT_EQ(Kind(jx, jy), 1u);
    EXPECT_EQ(Room(jx, jy), kTrNoRoom);
    EXPECT_EQ(Room(jx + 1, jy), 0x33u) << "one tile alone";
    EXPECT_EQ(Room(jx, jy + 1), 0x33u);
    EXPECT_EQ(Kind(jx + 1, jy), 0u);
    EXPECT_EQ(DrawsTaken(), 2u);
    EXPECT_EQ(C8(1, 0, kLcTerrainFeature), 0u);
}

} // namespace
} // namespace layout_fixed_test
