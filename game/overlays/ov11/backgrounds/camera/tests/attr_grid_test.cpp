// The attribute grid against hand-worked grids: the blocked border, the base
// plane coded against the row above, and the two flag planes that only set
// their bits.
#include "game/overlays/ov11/backgrounds/map/tests/map_test.h"

namespace attr_grid_test {
namespace {

using namespace maptest;

constexpr u32 kGrid = 0x02200000, kStream = 0x02140000, kHeader = 0x02150000;

class AttrGridTest : public MapTest {
protected:
    // `written` is the number of grid rows the call fills; nothing else may change.
    void Build(u32 width, u32 height, s16 basePlane, s16 flagPlanes, u32 rows, const std::vector<u8>& stream,
               u32 written) {
        Fill(kGrid, 0x1000, 0x11);
        PlantDistinct(kHeader, 12, 7); // the fields it does not read differ from those it does
        Put8(kHeader, width);
        Put8(kHeader + 1, height);
        Put16(kHeader + 6, static_cast<u16>(basePlane));
        Put16(kHeader + 8, static_cast<u16>(flagPlanes));
        PlantBytes(kStream, stream);
        MemoryWatch watch = WatchMemory();
        Call(AttrGridBuild_routine, {kGrid, kStream, kHeader, rows});
        for (const ChangedBytes& c : watch.Changes())
            EXPECT_TRUE(c.address >= kGrid && c.address + c.bytes.size() <= kGrid + 256 * written)
                << std::hex << "a change at 0x" << c.address << " of " << std::dec << c.bytes.size()
                << " bytes outside the grid's first " << written << " rows";
    }
    // Grid row `row` as it should be: blocked but for `cells` from byte 5.
    std::vector<u8> Row(const std::vector<u8>& cells = {}) {
        std::vector<u8> row(256, 0xFF);
        std::copy(cells.begin(), cells.end(), row.begin() + 5);
        return row;
    }
    std::vector<u8> GridRow(u32 row) { return Bytes(kGrid + 256 * row, 256); }
};

TEST_F(AttrGridTest, BasePlaneAndFlagPlanesFillTheMapCells) {
    Build(4, 3, 1, 1, 8,
          {
              0xC1, 0x01, 0x02, 0x81, 0x05, // row 0: two literals, two fives
              0x03,                         // row 1: the row above
              0xC0, 0x03, 0x80, 0x80, 0x01, // row 2: XOR above, then copies
              0x80, 0x02, 0x03, 0x83,       // bit 7: set, unchanged; where set above; where clear above
              0x03, 0x81, 0x01, 0x03,       // bit 6
          },
          8);
    for (u32 row = 0; row < 4; row++) EXPECT_EQ(GridRow(row), Row()) << row;
    EXPECT_EQ(GridRow(4), Row({0x81, 0x02, 0x05, 0x05}));
    EXPECT_EQ(GridRow(5), Row({0xC1, 0x42, 0x05, 0x05}));
    EXPECT_EQ(GridRow(6), Row({0x42, 0xC2, 0x85, 0x85}));
    EXPECT_EQ(GridRow(7), Row());
    EXPECT_EQ(Peek8(kGrid + 8 * 256), 0x11u) << "past the grid's rows";
}

// Without a base plane the cells are 0 and the flag planes read from the
// first byte; with no map rows only the border is written; N = 4 + H writes
// no bottom rows.
TEST_F(AttrGridTest, MissingPlanesAndBorderOnlyGrids) {
    Build(2, 1, 0, 1, 5, {0x81, 0x01}, 5);
    EXPECT_EQ(GridRow(4), Row({0x80, 0x80}));
    EXPECT_EQ(Peek8(kGrid + 5 * 256), 0x11u);

    Build(2, 1, -1, 0, 5, {0x81, 0x01}, 5);
    EXPECT_EQ(GridRow(4), Row({0, 0}));
    Build(2, 1, 1, -1, 5, {0xC1, 0x81, 0x01, 0x81}, 5);
    EXPECT_EQ(GridRow(4), Row({0x81, 0x01})) << "a negative flag-plane count reads no flag plane";

    // The row count is the low halfword, signed: 0x10006 is 6 rows, 0xFFFF none past the map.
    Build(2, 1, 0, 0, 0x10006, {}, 6);
    EXPECT_EQ(GridRow(5), Row());
    EXPECT_EQ(Peek8(kGrid + 6 * 256), 0x11u);
    Build(2, 1, 0, 0, 0xFFFF, {}, 5);
    EXPECT_EQ(GridRow(4), Row({0, 0}));
    EXPECT_EQ(Peek8(kGrid + 5 * 256), 0x11u);

    Build(3, 0, 1, 1, 6, {0xC2, 1, 2, 3}, 6);
    for (u32 row = 0; row < 6; row++) EXPECT_EQ(GridRow(row), Row()) << row;
    EXPECT_EQ(Peek8(kGrid + 6 * 256), 0x11u);

    // The width byte is unsigned: 128 cells, the right border after them.
    Build(0x80, 1, 0, 0, 5, {}, 5);
    EXPECT_EQ(GridRow(4), Row(std::vector<u8>(0x80, 0)));

    // The height byte is unsigned: 128 map rows.
    Fill(kGrid + 0x1000, 0x7500, 0x11);
    Build(1, 0x80, 0, 0, 132, {}, 132);
    EXPECT_EQ(GridRow(131), Row({0}));
    EXPECT_EQ(Peek8(kGrid + 132 * 256), 0x11u);
}

} // namespace
} // namespace attr_grid_test
