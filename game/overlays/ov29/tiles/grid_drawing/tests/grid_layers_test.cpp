// The grid layers on the main program's real display routines: map cells
// through the real BgMapPutCell into 32 x 32 map buffers, the view blanked
// with and without its bottom rows, the commit and the veneer jumping to the
// routines of their pool words, palette entries through the real palette
// veneer into the store routine of its pool word (a recording double: the
// routine is game data) with the real dirty mark; and the scrolling sprite
// layers with the real parameter-block set-up and the mode's real stream.
#include <map>

#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace grid_layers_test {
namespace {
using namespace tile_grid_fixture;

constexpr u32 kLayerSetWord = 0x021F3000, kLayerSet = 0x021F3100, kMaps = 0x021F3200, kPalettes = 0x021F3300,
              kMapBuffers = 0x021F4000;
constexpr u32 kCommit = 0x021F6000, kVeneerTarget = 0x021F6010, kEntryStore = 0x021F6020;
constexpr u32 kSharedRecord = 0x021F6100, kSharedInner = 0x021F6120, kSharedColours = 0x021F6140,
              kSetColours = 0x021F6200;
constexpr u32 kMapBytes = 0x800;

class GridLayersTest : public TileGridFixture {
protected:
    void SetUp() override {
        TileGridFixture::SetUp();
        Plant32(kLayerSetWord, kLayerSet);
        for (u32 pool : {0x02339F60u, 0x02339F80u, 0x0233A620u}) Plant32(pool, kLayerSetWord);
        Fill(kLayerSet, 0x40, 0);
        for (u32 l = 0; l < 2; l++) {
            const u32 map = kMaps + 0x20 * l, palette = kPalettes + 0x20 * l;
            Fill(map, 0x20, 0);
            Plant32(map + 24, kMapBuffers + kMapBytes * l); // size kind 0: 32 x 32
            Fill(kMapBuffers + kMapBytes * l, kMapBytes, 0);
            Fill(palette, 0x20, 0);
            Plant32(kLayerSet + 0x24 + 12 * l, map);
            Plant32(kLayerSet + 0x28 + 12 * l, palette);
        }
        Plant32(0x02339F84, kCommit);
        // The commit sees the map when it is called: all cells written by then.
        Fake(kCommit, [this](u32* r) {
            commitMap = r[0];
            blanksAtCommit = Blanks(r[0] == kMaps ? 0 : 1);
            return 0xC0u;
        });
        Plant32(0x0200C01C, kEntryStore);
        // The palette-entry store: (buffer, slot as u16, source of 4 bytes).
        Fake(kEntryStore, [this](u32* r) {
            EXPECT_LE(r[1], 0xFFFFu) << "the slot is a halfword";
            stores.push_back({r[0], r[1], r[2], Peek8(r[0] + 8)});
        });
    }
    u32 Cell(u32 l, u32 x, u32 y) { return Peek16(kMapBuffers + kMapBytes * l + y * 64 + x * 2); }
    u32 Blanks(u32 l) {
        u32 n = 0;
        for (u32 y = 0; y < 32; y++)
            for (u32 x = 0; x < 32; x++) n += Cell(l, x, y) == 0x1000;
        return n;
    }
    struct Store {
        u32 buffer, slot, source, dirtyBefore;
        bool operator==(const Store&) const = default;
    };
    std::vector<Store> stores;
    u32 commitMap = 0, blanksAtCommit = 0;
};

TEST_F(GridLayersTest, CellsGoIntoTheLayersMap) {
    // The cell's halfword of the layer's map, nothing else.
    CallChanging(GridLayerPutCell_routine, {5, 7, 0x1234, 1},
                 {fentest::At16(kMapBuffers + kMapBytes + 7 * 64 + 5 * 2, 0x1234)});
    CallChanging(GridLayerPutCell_routine, {31, 0, 0xABCD, 0}, {fentest::At16(kMapBuffers + 31 * 2, 0xABCD)});
    EXPECT_EQ(Cell(0, 5, 7), 0u);
}

TEST_F(GridLayersTest, ClearViewBlanksTheViewThenCommits) {
    struct Case {
        u32 keepBottom, lastRow;
    } cases[] = {{1, 16}, {0, 21}, {7, 16}};
    // Each cell through the real cell routine (recorded): (x, y, cell, layer),
    // row by row, then the commit of that layer.
    Ov29Through(GridLayerPutCell_routine.address, &GridLayerPutCell);
    Ov29Through(GridLayerCommit_routine.address, &GridLayerCommit);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keepBottom);
        for (u32 l = 0; l < 2; l++)
            for (u32 i = 0; i < kMapBytes; i += 2) Put16(kMapBuffers + kMapBytes * l + i, 0x0055);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(GridLayerClearView_routine, {c.keepBottom, 1});
        // Layer 1's view cells blanked through the last row and column, each
        // a halfword; layer 0 and the cells around the view untouched.
        std::vector<fentest::ChangedBytes> blanks;
        for (u32 y = 1; y <= c.lastRow; y++)
            for (u32 x = 1; x <= 28; x++)
                blanks.push_back(fentest::At16(kMapBuffers + kMapBytes + y * 64 + x * 2, 0x1000));
        watch.ExpectChanges(blanks);
        std::vector<fentest::CallRow> calls;
        for (u32 y = 1; y <= c.lastRow; y++)
            for (u32 x = 1; x <= 28; x++) calls.push_back({GridLayerPutCell_routine.address, {x, y, 0x1000, 1}});
        calls.push_back({GridLayerCommit_routine.address, {1}});
        calls.push_back({kCommit, {kMaps + 0x20}});
        ExpectCallList(calls);
        EXPECT_EQ(blanksAtCommit, 28u * c.lastRow);
    }
}

// The commit and the veneer jump: their targets return straight to the caller.
TEST_F(GridLayersTest, CommitAndVeneerJumpToTheirPoolRoutines) {
    EXPECT_EQ(CallChanging(GridLayerCommit_routine, {0, 0x22, 0x33, 0x44}, {}), 0xC0u);
    ASSERT_EQ(CallsTo(kCommit).size(), 1u);
    const auto commit = CallsTo(kCommit)[0];
    EXPECT_EQ(commit.r0, kMaps);
    EXPECT_EQ(commit.lr, fentest::kTestReturn);

    Plant32(0x0233A62C, kVeneerTarget);
    u32 seen[4] = {};
    Fake(kVeneerTarget, [&](u32* r) {
        for (u32 i = 0; i < 4; i++) seen[i] = r[i];
        return 0x77u;
    });
    EXPECT_EQ(CallChanging(LayerRoutineVeneer_routine, {1, 2, 3, 4}, {}), 0x77u);
    EXPECT_EQ(std::vector<u32>(seen, seen + 4), (std::vector<u32>{1, 2, 3, 4}));
    EXPECT_EQ(CallsTo(kVeneerTarget)[0].lr, fentest::kTestReturn);
    EXPECT_EQ(CallsTo(kVeneerTarget)[0].sp, kStackTop);
}

TEST_F(GridLayersTest, PaletteEntryStoredThenMarkedDirty) {
    // The store routine's (a double) entry, then layer 1's dirty byte alone.
    CallChanging(GridLayerSetPaletteEntry_routine, {0x02345678, 0x10105, 1}, {fentest::At8(kPalettes + 0x20 + 8, 1)});
    EXPECT_EQ(stores, (std::vector<Store>{{kPalettes + 0x20, 0x0105, 0x02345678, 0}}));
}

// Slots 256..271 from the shared set; slot 263 of layer 0 from entry k of the
// per-set table, which layer 1 never takes.
TEST_F(GridLayersTest, PalettesFromTheSharedAndTheSetColours) {
    Plant32(0x0233A5E4, kSharedRecord);
    Plant32(kSharedRecord + 8, kSharedInner);
    Plant32(kSharedInner + 4, kSharedColours);
    Plant32(0x0233A5E0, kSetColours);
    for (u32 l = 0; l < 2; l++) {
        SCOPED_TRACE(l);
        stores.clear();
        Plant32(kPalettes + 0x20 * l + 8, 0); // not marked yet
        // The entries are the store routine's (a double); the layer's mark alone changes.
        CallChanging(GridLayerLoadPalettes_routine, {9, l}, {fentest::At8(kPalettes + 0x20 * l + 8, 1)});
        std::vector<Store> expected;
        for (u32 i = 0; i < 16; i++) {
            const u32 source = i == 7 && l == 0 ? kSetColours + 4 * 9 : kSharedColours + 4 * i;
            expected.push_back({kPalettes + 0x20 * l, 256 + i, source, i == 0 ? 0u : 1u});
        }
        EXPECT_EQ(stores, expected);
        EXPECT_EQ(Peek8(kPalettes + 0x20 * l + 8), 1u);
    }
}

class ScrollLayerTest : public TileGridFixture, public ov29generator::WithGenerator<ScrollLayerTest> {
protected:
    static constexpr u32 kLayer = 0x021F8000, kVelocities = 0x021F9000, kKinds = 0x021F9100,
                         kCharacterWord = 0x021F9200, kCharacterRecord = 0x021F9300;
    void SetUp() override {
        TileGridFixture::SetUp();
        UseGenerator();
        Fill(kLayer, 628, 0xEE);
        for (u32 m = 0; m < 10; m++) {
            Plant32(kVelocities + 8 * m, 0x10100 * m + 1);
            Plant32(kVelocities + 8 * m + 4, static_cast<u32>(-static_cast<s32>(m)));
        }
        Plant32(0x02338D54, kVelocities);
        for (u32 k = 0; k < 3; k++) {
            const u32 e = kKinds + 20 * k;
            Plant32(e + 4, 0x02330000 + 0x1000 * k);
            Put16(e + 8, k == 2 ? 0xFFFF : k == 1 ? 0x104 : 3); // block -1 for kind 2, past a byte for kind 1
            Plant32(e + 12, 0xABCD0040 + k);
            Plant32(e + 16, 0x12345600 + k);
        }
        Plant32(0x02338F08, kKinds);
        Plant32(0x02338F0C, kCharacterWord);
        Plant32(kCharacterWord, kCharacterRecord);
        Plant32(kCharacterRecord + 224, 0x06410000);
    }
    u32 Sprite(u32 row, u32 column) { return kLayer + row * 192 + column * 64; }
    // What ScrollLayerSpriteInit stores in a block for kind k.
    std::vector<fentest::ChangedBytes> SpriteRows(u32 b, u32 k) {
        const u32 e = kKinds + 20 * k;
        using fentest::At16;
        return {At16(b + 20, 0x8324),
                At16(b + 22, 0),
                At16(b + 24, 0),
                At16(b + 26, 128),
                At16(b + 28, 0),
                fentest::At32(b + 32, Peek32(e + 4)),
                fentest::At32(b + 36, 0x06410000u + static_cast<u32>(static_cast<s16>(Peek16(e + 8)) * 512)),
                At16(b + 42, Peek32(e + 12) & 0xFFFF),
                fentest::At8(b + 62, Peek32(e + 16) & 0xFF)};
    }
    // What ScrollLayerSpriteInit leaves in a block for kind k.
    void ExpectSprite(u32 b, u32 k) {
        const u32 e = kKinds + 20 * k;
        EXPECT_EQ(Peek32(b + 32), Peek32(e + 4));
        EXPECT_EQ(Peek16(b + 22), 0u);
        EXPECT_EQ(Peek16(b + 24), 0u);
        EXPECT_EQ(Peek16(b + 26), 128u);
        EXPECT_EQ(Peek16(b + 28), 0u);
        // Bits 0-2 and 3-5 = 4, 6-7 = 0, 8-10 = 3, 11-14 = 0, 15 = 1.
        EXPECT_EQ(Peek16(b + 20), 0x8324u);
        EXPECT_EQ(Peek32(b + 36), 0x06410000u + static_cast<u32>(static_cast<s16>(Peek16(e + 8)) * 512));
        EXPECT_EQ(Peek16(b + 42), Peek32(e + 12) & 0xFFFF);
        EXPECT_EQ(Peek8(b + 62), Peek32(e + 16) & 0xFF);
    }
};

TEST_F(ScrollLayerTest, InitCreatesAShownLayerWithTwoDrawnPhases) {
    PlantDraws({{1024, 1000}, {1024, 17}});
    // The real block set-up, recorded: its word stores are its own.
    MainThrough(GfxParams64Init_routine.address, &GfxParams64Init);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(ScrollLayerInit_routine, {kLayer, 1});
        // The layer's phases, level, offsets, counters and flags, every
        // sprite block through the last one; the random stream's own bytes.
        using fentest::At32, fentest::At8;
        std::vector<fentest::ChangedBytes> want =
            watch.AsLeftWithin({{ov29generator::kState, ov29generator::kState + 0x40}}) +
            std::vector<fentest::ChangedBytes>{
                At32(kLayer + 604, 1000), At32(kLayer + 608, 17), At32(kLayer + 580, 0x4000), At32(kLayer + 584, 0),
                At32(kLayer + 588, 0),    At32(kLayer + 592, 0),  At32(kLayer + 612, 4),      At32(kLayer + 616, 1),
                At8(kLayer + 620, 0),     At8(kLayer + 621, 1),   At8(kLayer + 622, 0),       At32(kLayer + 624, 1)};
        for (u32 row = 0; row < 3; row++)
            for (u32 column = 0; column < 3; column++) {
                const u32 b = Sprite(row, column);
                // A fresh parameter block: zero but its two scales and three defaults.
                want = want + std::vector<fentest::ChangedBytes>{fentest::ZerosAt(b, 64)} + SpriteRows(b, 1) +
                       std::vector<fentest::ChangedBytes>{
                           fentest::At16(b + 16, 4096), fentest::At16(b + 18, 4096), {b + 44, {255, 255, 255}}};
            }
        watch.ExpectChanges(want);
        // Each field at its own width: the block's go over the fresh block's
        // zeros, where a store of another width leaves the same bytes.
        const std::map<u32, u32> blockWidths = {{0, 2},  {2, 2},  {20, 2}, {22, 2}, {24, 2}, {26, 2}, {28, 2},
                                                {32, 4}, {36, 4}, {42, 2}, {47, 1}, {60, 1}, {62, 1}};
        const std::map<u32, u32> layerWidths = {{580, 4}, {584, 4}, {588, 4}, {592, 4}, {604, 4}, {608, 4},
                                                {612, 4}, {616, 4}, {620, 1}, {621, 1}, {622, 1}, {624, 4}};
        watch.ExpectFieldWidths([&](u32 address) {
            if (address < kLayer || address >= kLayer + 628) return 0u;
            const u32 offset = address - kLayer;
            const auto& widths = offset < 576 ? blockWidths : layerWidths;
            const auto w = widths.find(offset < 576 ? offset % 64 : offset);
            return w == widths.end() ? 0u : w->second;
        });
    }
    // Every block made fresh, row by row.
    ExpectCallsTo(GfxParams64Init_routine, {{Sprite(0, 0)},
                                            {Sprite(0, 1)},
                                            {Sprite(0, 2)},
                                            {Sprite(1, 0)},
                                            {Sprite(1, 1)},
                                            {Sprite(1, 2)},
                                            {Sprite(2, 0)},
                                            {Sprite(2, 1)},
                                            {Sprite(2, 2)}});
    EXPECT_EQ(DrawsTaken(), 2u);
    EXPECT_EQ(Peek32(kLayer + 604), 1000u);
    EXPECT_EQ(Peek32(kLayer + 608), 17u);
    EXPECT_EQ(Peek32(kLayer + 580), 0x4000u);
    for (u32 field : {584u, 588u, 592u}) EXPECT_EQ(Peek32(kLayer + field), 0u) << field;
    EXPECT_EQ(Peek32(kLayer + 612), 4u);
    EXPECT_EQ(Peek32(kLayer + 616), 1u);
    EXPECT_EQ(Peek8(kLayer + 620), 0u);
    EXPECT_EQ(Peek8(kLayer + 621), 1u);
    EXPECT_EQ(Peek8(kLayer + 622), 0u);
    EXPECT_EQ(Peek32(kLayer + 624), 1u);
    // The mode and the velocities are left for the mode setter.
    EXPECT_EQ(Peek8(kLayer + 576), 0xEEu);
    EXPECT_EQ(Peek32(kLayer + 596), 0xEEEEEEEEu);
    EXPECT_EQ(Peek32(kLayer + 600), 0xEEEEEEEEu);
    for (u32 row = 0; row < 3; row++)
        for (u32 column = 0; column < 3; column++) {
            SCOPED_TRACE(row * 3 + column);
            const u32 b = Sprite(row, column);
            EXPECT_EQ(Peek16(b + 0), 0u);
            EXPECT_EQ(Peek16(b + 2), 0u);
            EXPECT_EQ(Peek8(b + 47), 0u) << "the low byte of the level";
            EXPECT_EQ(Peek8(b + 44), 255u) << "the parameter block's defaults";
            EXPECT_EQ(Peek16(b + 16), 4096u);
            EXPECT_EQ(Peek8(b + 60), 0u);
            ExpectSprite(b, 1);
        }
    // Made over a record of mode 0 (the set-up's second layer) it is not
    // shown until a mode is set.
    Put8(kLayer + 576, 0);
    EXPECT_EQ(CallChanging(ScrollLayerIsShown_routine, {kLayer}, {}), 0u);
    Call(ScrollLayerSetMode_routine, {kLayer, 2});
    EXPECT_EQ(CallChanging(ScrollLayerIsShown_routine, {kLayer}, {}), 1u);
}

TEST_F(ScrollLayerTest, ModeSetsTheVelocityOfItsEntry) {
    for (u32 m : {0u, 3u, 9u}) {
        Fill(kLayer + 576, 4, 0xEE);
        // The mode byte and its entry's two velocity words.
        CallChanging(ScrollLayerSetMode_routine, {kLayer, m},
                     {fentest::At8(kLayer + 576, m), fentest::At32(kLayer + 596, 0x10100 * m + 1),
                      fentest::At32(kLayer + 600, static_cast<u32>(-static_cast<s32>(m)))});
    }
}

TEST_F(ScrollLayerTest, ShownNeedsAModeAndShowingAgainFadesIn) {
    struct Shown {
        u32 mode, shown, expected;
    } shownCases[] = {{0, 1, 0}, {0, 0, 0}, {4, 0, 0}, {4, 1, 1}, {9, 2, 2}};
    for (const Shown& c : shownCases) {
        Put8(kLayer + 576, c.mode);
        Put8(kLayer + 621, c.shown);
        EXPECT_EQ(CallChanging(ScrollLayerIsShown_routine, {kLayer}, {}), c.expected) << c.mode << " " << c.shown;
    }
    struct Show {
        const char* what;
        u32 before, value;
        bool restarts;
    } showCases[] = {{"hidden to shown", 0, 1, true},
                     {"shown stays shown", 1, 1, false},
                     {"shown to hidden", 1, 0, false},
                     {"hidden stays hidden", 0, 0, false},
                     {"any non-zero shows", 0, 5, true}};
    for (const Show& c : showCases) {
        SCOPED_TRACE(c.what);
        Put8(kLayer + 621, c.before);
        Plant32(kLayer + 580, 0x12349000); // a level past a halfword, cleared whole
        Put8(kLayer + 622, 0);
        // The shown byte; a layer shown again restarts its ramp from 0.
        std::vector<fentest::ChangedBytes> rows = {fentest::At8(kLayer + 621, c.value)};
        if (c.restarts)
            for (const auto& row : {fentest::At32(kLayer + 580, 0), fentest::At8(kLayer + 622, 1)})
                rows.push_back(row);
        CallChanging(ScrollLayerSetShown_routine, {kLayer, c.value}, rows);
    }
}

TEST_F(ScrollLayerTest, SpriteBlockFromItsKind) {
    for (u32 start : {0x0000u, 0xFFFFu}) {
        for (u32 k : {0u, 2u}) {
            SCOPED_TRACE(k);
            const u32 b = Sprite(2, 1);
            Fill(b, 64, static_cast<u8>(start));
            CallChanging(ScrollLayerSpriteInit_routine, {b, k}, SpriteRows(b, k));
            ExpectSprite(b, k);
            EXPECT_EQ(Peek16(b + 0), start) << "the position is not touched";
            EXPECT_EQ(Peek8(b + 47), start & 0xFF);
        }
    }
}

} // namespace
} // namespace grid_layers_test
