// Metatile grids: hand-coded streams and a round trip through an encoder
// written here, the plane order, zero fill, and the swap of a layer's map file.
#include "game/overlays/ov11/backgrounds/map/tests/map_test.h"

#include <random>

namespace grids_test {
namespace {

using namespace maptest;

constexpr u32 kMaskPool = 0x022EE5E0;
constexpr u32 kSource = 0x02140000, kDesc = 0x02150000, kHeader = 0x02150040, kGridArray = 0x02150080;
constexpr u32 kGrid0 = 0x02160000, kGrid1 = 0x02168000;

class GridsTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        Plant32(kMaskPool, 0xFFF);
        Plant32(kGridArray, kGrid0);
        Plant32(kGridArray + 4, kGrid1);
        for (u32 g : {kGrid0, kGrid1}) Fill(g, 0x1000, 0xEE);
    }
    void Shape(u32 planes, u32 columns, u32 rows, u32 allocated) {
        Put16(kDesc + 4, planes);
        Put16(kDesc + 0x14, allocated);
        Put8(kHeader + 2, columns);
        Put8(kHeader + 3, rows);
    }
    // Decodes `stream`; the grid rows in `effect` are the only bytes it may change.
    u32 Decode(const std::vector<u8>& stream, const std::vector<ChangedBytes>& effect) {
        PlantBytes(kSource, stream);
        MemoryWatch watch = WatchMemory();
        const u32 end = Call(MapGridDecode_routine, {kGridArray, kSource, kDesc, kHeader}).r0;
        watch.ExpectChanges(effect);
        return end;
    }
    // Row y of a grid, 64 cells, as the decoder leaves it.
    static ChangedBytes GridRow(u32 grid, u32 y, const std::vector<u32>& cells) {
        ChangedBytes row{grid + 128 * y, {}};
        for (u32 cell : cells) row.bytes.insert(row.bytes.end(), {u8(cell), u8(cell >> 8)});
        return row;
    }
    static std::vector<u32> Cells(std::vector<u32> head) {
        head.resize(64, 0);
        return head;
    }
};

// Two cells per 3-byte group: a | b << 12, little-endian.
void Group(std::vector<u8>& s, u32 a, u32 b) {
    const u32 v = a | b << 12;
    s.insert(s.end(), {u8(v), u8(v >> 8), u8(v >> 16)});
}

TEST_F(GridsTest, RunsAgainstTheRowAboveWithOddColumnsAndZeroRows) {
    Shape(1, 11, 3, 5);
    std::vector<u8> s;
    s.push_back(0xC0), Group(s, 0x123, 0x456); // row 0: one group
    s.push_back(0x84), Group(s, 0x001, 0x002); //        one group five times: 12 cells
    s.push_back(0x05);                         // row 1: six pairs copied from above
    s.push_back(0x80), Group(s, 0x003, 0x000); // row 2: a pair XOR the cells above
    s.push_back(0x04);                         //        five pairs copied
    const std::vector<u32> row0 = Cells({0x123, 0x456, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2});
    // Nothing past the five allocated rows, nor in the second grid.
    EXPECT_EQ(Decode(s, {GridRow(kGrid0, 0, row0), GridRow(kGrid0, 1, row0),
                         GridRow(kGrid0, 2, Cells({0x120, 0x456, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2})),
                         GridRow(kGrid0, 3, Cells({})), GridRow(kGrid0, 4, Cells({}))}),
              kSource + static_cast<u32>(s.size()));
}

TEST_F(GridsTest, FirstGridBelongsToTheLastPlaneAndShortRunsFillWholeRows) {
    Shape(2, 64, 1, 1);
    std::vector<u8> s;
    s.push_back(0x9F), Group(s, 7, 8); // plane 1: one group 32 times, a whole row
    s.push_back(0x1F);                 // plane 0: 32 zero pairs
    std::vector<u32> sevens(64);
    for (u32 i = 0; i < 64; i++) sevens[i] = i % 2 ? 8 : 7;
    EXPECT_EQ(Decode(s, {GridRow(kGrid1, 0, sevens), GridRow(kGrid0, 0, Cells({}))}), kSource + 5);

    Shape(0, 64, 1, 1);
    EXPECT_EQ(Decode({0x00}, {}), kSource);
}

// Past the signed byte: 129 coded rows (each a copy of the pair above) and 257
// allocated ones, zero-filled to the last.
TEST_F(GridsTest, RowCountsPastASignedByte) {
    constexpr u32 kCoded = 0x81, kAllocated = 0x101;
    Fill(kGrid0, 128 * kAllocated + 0x80, 0xEE);
    Shape(1, 2, kCoded, kAllocated);
    std::vector<u8> s;
    s.push_back(0xC0), Group(s, 1, 2);
    s.resize(3 + kCoded, 0x00);
    std::vector<ChangedBytes> effect;
    for (u32 y = 0; y < kAllocated; y++)
        effect.push_back(GridRow(kGrid0, y, Cells(y < kCoded ? std::vector<u32>{1, 2} : std::vector<u32>{})));
    EXPECT_EQ(Decode(s, effect), kSource + static_cast<u32>(s.size()));
}

// A row coded as groups against the row above decodes back to the grid, and
// the mask word limits every cell.
TEST_F(GridsTest, EncodedRandomGridsRoundTrip) {
    std::mt19937 rng(25);
    for (u32 mask : {0xFFFu, 0x3FFu}) {
        SCOPED_TRACE(mask);
        Plant32(kMaskPool, mask);
        const u32 columns = 20, rows = 6;
        Shape(1, columns, rows, rows);
        std::vector<std::vector<u32>> grid(rows, std::vector<u32>(64, 0));
        std::vector<u8> s;
        for (u32 y = 0; y < rows; y++) {
            s.push_back(static_cast<u8>(0xC0 + columns / 2 - 1));
            for (u32 x = 0; x < columns; x += 2) {
                const u32 a = rng() & 0xFFF, b = rng() & 0xFFF;
                grid[y][x] = (a & mask) ^ (y ? grid[y - 1][x] : 0);
                grid[y][x + 1] = (b & mask) ^ (y ? grid[y - 1][x + 1] : 0);
                Group(s, a, b);
            }
        }
        std::vector<ChangedBytes> effect;
        for (u32 y = 0; y < rows; y++) effect.push_back(GridRow(kGrid0, y, grid[y]));
        EXPECT_EQ(Decode(s, effect), kSource + static_cast<u32>(s.size()));
    }
}

// The swap on a layer of one metatile plane, of no plane (view mode 0, whose
// redraw routine runs) and without an attribute buffer (no after-load call);
// the attribute row count goes to the after-load routine sign-extended.
TEST_F(GridsTest, ReplaceMapSwapsTheGridsAndRedrawsTheLayer) {
    constexpr u32 kFormat = 0x02170000, kFile = 0x02171000, kOldFile = 0x02172000, kAttr = 0x02173000;
    constexpr u32 kAfterLoad = 0x02310000, kRedraw = 0x02310100, kRedrawNone = 0x02310200;
    struct Case {
        s16 planes, attrRows;
        u32 attr;
        u32 views, redraw;
    };
    const Case cases[] = {
        {1, 0x106, kAttr, 1, kRedraw}, // rows past a byte
        {0, -6, kAttr, 0, kRedrawNone},
        {-1, 6, 0, 0, kRedrawNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planes);
        fentest::callLog.Reset();
        Poison(kLayer, 0x300);
        Spy(MemFree_routine.address);
        PlantString(kFormat, "/MAP/%s.bin");
        Plant32(0x022EDE5C, kFormat);
        Plant32(0x022EDE60, 15);
        Plant32(0x022EE8C0, kRedraw);     // one metatile plane without wrap
        Plant32(0x022EE8AC, kRedrawNone); // no view
        Plant32(0x022EE8B4, 0x02174000);  // the default position's record
        Spy(kAfterLoad);
        Spy(kRedraw);
        Spy(kRedrawNone);
        Ov11Double(MapDescLoad_routine.address, [&](u32* r) { PlantString(r[0] + 20, "TOWN0003"); });
        // The C library's formatter needs the main program's tables; the format
        // and the name it is given are what matters here.
        Fake(StrPrintFormat_routine.address, [&](u32* r) {
            std::string text = String(r[1]);
            text.replace(text.find("%s"), 2, String(r[2]));
            PlantString(r[0], text);
        });
        std::string path;
        Fake(FileLoadToBuffer_routine.address, [&](u32* r) {
            path = String(r[1]);
            Plant32(r[0], kFile);
            Plant32(r[0] + 4, 64);
        });
        PlantBytes(kFile, {40, 30, 9, 9, 2, 1, 0xFF, 0x01, 0x82, 0x07, 0xB4, 0x12, 0xC0, 1, 0, 0, 0x55});

        Put16(kLayer + kLayerKind, 1);
        Put16(kLayer + kLayerPlaneCount, static_cast<u16>(c.planes));
        Put16(kLayer + kLayerMapId, 0x0302);               // its high byte goes too
        Put16(kLayer + 0x2C0, static_cast<u16>(c.planes)); // the description copy's plane count
        Put16(kLayer + 0x2D0, 1);                          // grid rows allocated
        Put16(kLayer + 0x2CE, static_cast<u16>(c.attrRows));
        Put8(kLayer + 0x1C0, 1);
        Plant32(kLayer + 0x2D4, kAfterLoad);
        Plant32(kLayer + kLayerAttr, c.attr);
        Plant32(kLayer + kLayerGrids, kGrid0);
        Plant32(kLayer + kLayerGrids + 4, kGrid1);
        Plant32(kLayer + kLayerMapFile, kOldFile);
        Plant32(kLayer + kLayerMapFile + 4, 32);

        MemoryWatch watch = WatchMemory();
        Call(MapLayerReplaceMap_routine, {kLayer, 0x10003});
        EXPECT_EQ(path, "/MAP/TOWN0003.bin");
        // The description record and the path are the routine's own stack buffers.
        const u32 record = CallsTo(MapDescLoad_routine.address).at(0).r0;
        const u32 pathBuffer = CallsTo(StrPrintFormat_routine.address).at(0).r0;
        EXPECT_TRUE(record + 110 <= pathBuffer || pathBuffer + 128 <= record) << "the buffers overlap";
        const u32 after = kFile + (c.planes > 0 ? 16 : 12);
        std::vector<fentest::CallRow> calls = {
            {MemFree_routine.address, {kOldFile}},
            {MapDescLoad_routine.address, {record, 0x10003}},
            {StrPrintFormat_routine.address, {pathBuffer, kFormat, record + 20}},
            {FileLoadToBuffer_routine.address, {kLayer + kLayerMapFile, pathBuffer, 15}},
        };
        if (c.attr)
            calls.push_back(
                {kAfterLoad, {kAttr, after, kLayer + kLayerWidth, static_cast<u32>(static_cast<s32>(c.attrRows))}});
        calls.push_back({c.redraw, {kLayer + kLayerView0}});
        calls.push_back({MemFree_routine.address, {kFile}});
        ExpectCallList(calls);

        std::vector<ChangedBytes> effect = {
            At16(kLayer + kLayerMapId, 3),
            {kLayer + kLayerWidth, {40, 30, 2, 1}},
            At16(kLayer + 0x1E4, 0xFF),
            At16(kLayer + 0x1E6, 0x82),
            At16(kLayer + 0x1E8, 0xB4),
            At32(kLayer + 0x1F0, after),
            At8(kLayer + 0x2BA, 1),
            At8(kLayer + 0x1C0, 0),
            ZerosAt(kLayer + kLayerMapFile, 8),
        };
        if (c.planes > 0) effect.push_back(GridRow(kGrid0, 0, Cells({1, 0})));
        // The views from the count on are the view mode's own stores, checked
        // with it; the count is the mode this routine picks.
        for (const ChangedBytes& change : watch.Changes())
            for (u32 i = 0; i < change.bytes.size(); i++)
                if (const u32 at = change.address + i; at >= kLayer + kLayerViewPos && at < kLayer + kLayerKind)
                    effect.push_back(At8(at, change.bytes[i]));
        effect.push_back(At32(kLayer + kLayerViewCount, c.views));
        watch.ExpectChanges(effect);
    }
}

} // namespace
} // namespace grids_test
