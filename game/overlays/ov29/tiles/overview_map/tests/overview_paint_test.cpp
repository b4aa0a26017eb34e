// The overview map's painting on the real grid: glyph 1 and the terrain
// glyphs with their neighbour masks, the layer variants, the occupants by
// the real drawn and status tests, the objects by kind and view switch, the
// marked tiles by the real grid mode check, the upload queue and its
// overflow, and the repaint of the whole grid. Every glyph pair replaces the
// block word by (glyph << 16 | quadrant << 8 | word), so the glyph merged
// into a block shows in it; the merge and the draw state's accessor run for
// real, the merges recorded.
#include <tuple>

#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace overview_paint_test {
namespace {
using namespace tile_grid_fixture;

constexpr u32 kDefaults = 0x021F3000, kOverview = 0x021F3010, kSwitches = 0x021F3040, kKind2Glyphs = 0x021F3080,
              kRedrawRecord = 0x021F3180, kContainer = 0x021F31C0, kGlyphTable = 0x021A0000, kGlyphData = 0x021A1000;
constexpr u32 kGlyphs = 192, kDefaultA = 0x70, kDefaultB = 0x71;
constexpr u32 kDs = 0x02100000 + kMsGridDrawState; // ModeStateTest::kModeStateBlock
constexpr u32 kBlend = TileBlendMasked_routine.address;

class OverviewPaintTest : public TileGridFixture {
protected:
    void SetUp() override {
        TileGridFixture::SetUp();
        UseGlobalBytes();
        Plant32(0x023398C4, kDefaults);
        Put16(kDefaults, kDefaultA);
        Put16(kDefaults + 2, kDefaultB);
        Plant32(0x023398C8, kModeStatePointerWord);
        Plant32(0x023398CC, kOverview);
        Plant32(0x023398D0, kSwitches);
        Plant32(0x023398D4, kKind2Glyphs);
        Plant32(0x02339D78, kRedrawRecord);
        Fill(kOverview, 0x20, 0);
        Fill(kSwitches, 8, 0);
        Fill(kRedrawRecord, 8, 0);
        for (u32 i = 0; i < 16; i++) Put8(kKind2Glyphs + i, 0x90 + i);
        Plant32(kOverview + 8, kContainer);
        Plant32(kContainer, kGlyphTable);
        for (u32 g = 0; g < kGlyphs; g++)
            for (u32 q = 0; q < 4; q++) {
                const u32 glyph = kGlyphData + (g * 4 + q) * 128;
                Plant32(kGlyphTable + (g * 4 + q) * 4, glyph);
                for (u32 i = 0; i < 16; i++) {
                    Plant32(glyph + 8 * i, 0);
                    Plant32(glyph + 8 * i + 4, g << 16 | q << 8 | i);
                }
            }
        Put8(kSwitches + 2, 1);                     // drawing on
        Put8(kSwitches + 3, 1);                     // occupants shown
        GlobalByte(1, 2);                           // layer A drawn plain, so GlobalBytes12Test answers
        Plant32(0x022E0430, kModeStatePointerWord); // ModeGridModeCheck's
        Fill(Ms(kMsGridDrawState), 0xE450, 0);
        // The view's switches off on grid kind 0.
        for (u32 field : {kMsDisplay1A23E, kMsDisplay1A23F, kMsPartyCond65, kMsRestoreByte1A245, kMsDisplay1A246,
                          kMsDisplay1A249, kMsFollowedRangeRule, kMsOverview1A24E, kMsOverview1A24F, kMsAllKind3Shown,
                          kMsHiddenDrawn, kMsGridKind})
            SetMs8(field, 0);
        AllTiles(0);
        Ov29Through(kBlend, &TileBlendMasked);
        ForgetCalls();
    }
    void Paint(u32 x, u32 y) { Call(DrawGridTiles_routine, {x, y}); }
    static u32 BlockA(u32 x, u32 y) { return kDs + ((y - 2) / 2) * 0x700 + (x / 2) * 64; }
    // The glyph last merged into the tile's block, and its quadrant.
    u32 GlyphA(u32 x, u32 y) { return Peek32(BlockA(x, y)) >> 16; }
    u32 GlyphB(u32 x, u32 y) { return Peek32(BlockA(x, y) + 0x7000) >> 16; }
    u32 Quadrant(u32 x, u32 y) { return (Peek32(BlockA(x, y)) >> 8) & 0xFF; }
    void Reveal(u32 x, u32 y, u32 bits = 1) { Put16(Tile(x, y) + kTrDisplay, bits); }
    u32 Stand(u32 slot, u32 x, u32 y, u32 side) {
        const u32 e = PutActor(slot);
        Put8(ActorData(slot) + kDataSide, side);
        Plant32(Tile(x, y) + kTrOccupant, e);
        return e;
    }
    u32 Queued() { return Peek32(kDs + 0xE440); }
};

TEST_F(OverviewPaintTest, NothingOutsideThePaintedRowsOrWhileOff) {
    struct Case {
        const char* what;
        u32 x, y, glyphs, drawing;
    } cases[] = {{"row 0", 3, 0, kContainer, 1},      {"row 1", 3, 1, kContainer, 1}, {"x -1", ~0u, 5, kContainer, 1},
                 {"x 56", 56, 5, kContainer, 1},      {"y 32", 3, 32, kContainer, 1}, {"no glyphs", 3, 5, 0, 1},
                 {"drawing off", 3, 5, kContainer, 0}};
    for (const Case& c : cases) {
        ForgetCalls();
        Plant32(kOverview + 8, c.glyphs);
        Put8(kSwitches + 2, c.drawing);
        fentest::MemoryWatch watch = WatchMemory();
        Paint(c.x, c.y);
        watch.ExpectUnchanged(); // no block, no queue entry, nothing else
        EXPECT_TRUE(CallsTo(kBlend).empty()) << c.what;
        EXPECT_EQ(Queued(), 0u) << c.what;
    }
}

TEST_F(OverviewPaintTest, TerrainGlyphsWithTheirNeighbourMasks) {
    // An open tile at (10, 10) with open neighbours S, E and W and a class-2 N.
    Draw({".1.", "111", ".1."}, 9, 9);
    SetFlags(10, 9, 2);
    struct Case {
        const char* what;
        u32 x, y, display, glyph;
    } cases[] = {{"N not open: bit 2", 10, 10, 1, 0x20 + 0x4},
                 {"display bit 1", 10, 10, 3, 0x10 + 0x4},
                 {"unrevealed", 10, 10, 0, 1},
                 {"revealed class 2", 10, 9, 1, 1},
                 {"revealed class 0", 3, 3, 1, 1}};
    for (const Case& c : cases) {
        Reveal(c.x, c.y, c.display);
        Paint(c.x, c.y);
        EXPECT_EQ(GlyphA(c.x, c.y), c.glyph) << c.what;
        EXPECT_EQ(Quadrant(c.x, c.y), (c.x & 1) + (c.y & 1) * 2) << c.what;
        EXPECT_EQ(GlyphB(c.x, c.y), kDefaultB) << c.what << ": layer B off";
    }
    // The grid's edges keep their mask bits.
    AllTiles(1);
    for (auto [x, y, glyph] : {std::tuple<u32, u32, u32>{0, 10, 0x20 + 8},
                               {55, 10, 0x22},
                               {20, 31, 0x21},
                               {20, 2, 0x20},
                               // One in from each edge every neighbour is on the grid.
                               {1, 10, 0x20},
                               {54, 10, 0x20},
                               {20, 30, 0x20}}) {
        Reveal(x, y);
        Paint(x, y);
        EXPECT_EQ(GlyphA(x, y), glyph) << x << "," << y;
    }
    // Off the diagonal: the north neighbour is the tile above, not (y, y - 1).
    SetFlags(12, 9, 2);
    Reveal(12, 10);
    Paint(12, 10);
    EXPECT_EQ(GlyphA(12, 10), 0x20u + 0x4);
}

TEST_F(OverviewPaintTest, LayerVariants) {
    Draw({"1"}, 10, 10);
    Reveal(10, 10);
    const u32 g = 0x2F; // alone: every side closed
    struct Case {
        u32 byte1, byte2, variant;
        u32 a, b;
    } cases[] = {{2, 0, 0, g, kDefaultB},    {1, 0, 0, g + 64, kDefaultB}, {0, 3, 0, 1, g + 128},
                 {0, 3, 1, g + 64, g + 128}, {0, 0, 1, g + 64, kDefaultB}, {0, 0, 0, 1, 1},
                 {2, 3, 0, g, g + 128}};
    for (const Case& c : cases) {
        GlobalByte(1, c.byte1);
        GlobalByte(2, c.byte2);
        Put8(kOverview + 1, c.variant);
        Put16(kOverview + 2, 0xA507); // a high byte of its own: the forgetting writes 100 whole
        Paint(10, 10);
        EXPECT_EQ(GlyphA(10, 10), c.a) << c.byte1 << "/" << c.byte2 << "/" << c.variant;
        EXPECT_EQ(GlyphB(10, 10), c.b) << c.byte1 << "/" << c.byte2 << "/" << c.variant;
        EXPECT_EQ(Peek16(kOverview + 2), c.a == 1 && c.b == 1 ? 100u : 0xA507u)
            << "the leader forgotten when both are 1";
    }
}

TEST_F(OverviewPaintTest, OccupantGlyphs) {
    SetMs8(kMsAllActorsShown, 1);
    AllTiles(1);
    struct Case {
        const char* what;
        u32 side, leader, status48, bc, byte8, others, glyph;
    } cases[] = {{"a side-0 member", 0, 0, 0, 0, 0, 1, 10},       {"the leader: its terrain", 0, 1, 0, 0, 0, 1, 0x20},
                 {"out of play", 1, 0, 250, 0, 0, 1, 10},         {"byte +0xBC 7", 1, 0, 0, 7, 0, 1, 10},
                 {"another side", 1, 0, 0, 0, 0, 1, 2},           {"another side, +0xBC 2", 1, 0, 0, 2, 0, 1, 2},
                 {"another side, +0xBC 3", 1, 0, 0, 3, 0, 1, 12}, {"another side, byte +8", 1, 0, 0, 0, 1, 1, 10},
                 {"another side ignored", 1, 0, 0, 3, 0, 0, 0x20}};
    for (const Case& c : cases) {
        AllTiles(1);
        Reveal(10, 10);
        Stand(4, 10, 10, c.side);
        Put8(ActorData(4) + kDataLeader, c.leader);
        Put8(ActorData(4) + kDataStatus, c.status48);
        Put8(ActorData(4) + kDataByteBC, c.bc);
        Put8(ActorData(4) + kDataByte08, c.byte8);
        SetMs8(kMsOverview1A24F, c.others ? 0 : 1);
        Put16(kOverview + 2, 100);
        Paint(10, 10);
        EXPECT_EQ(GlyphA(10, 10), c.glyph) << c.what;
        EXPECT_EQ(Peek16(kOverview + 2), c.leader ? 10u : 100u) << c.what;
    }
    // The leader as glyph 8 when the mode asks for it; the occupants switched off.
    SetMs8(kMsDisplay1A249, 1);
    Paint(10, 10);
    EXPECT_EQ(GlyphA(10, 10), 0x20u) << "the last case's other-side occupant stays ignored";
    SetMs8(kMsOverview1A24F, 0);
    Put8(ActorData(4) + kDataSide, 0);
    Put8(ActorData(4) + kDataLeader, 1);
    Paint(10, 10);
    EXPECT_EQ(GlyphA(10, 10), 8u);
    Put8(kSwitches + 3, 0);
    Paint(10, 10);
    EXPECT_EQ(GlyphA(10, 10), 0x20u) << "occupants not shown";
    // An inactive actor is not drawn.
    Put8(kSwitches + 3, 1);
    Put8(Actor(4) + kEntActive, 0);
    Paint(10, 10);
    EXPECT_EQ(GlyphA(10, 10), 0x20u);
    // The leader's tile goes to the record, x at +2 and y at +4.
    Reveal(12, 9);
    Stand(5, 12, 9, 0);
    Put8(ActorData(5) + kDataLeader, 1);
    // Stale high bytes under both halfwords, which the tile's x and y replace whole.
    Put16(kOverview + 2, 0xA564), Put16(kOverview + 4, 0xC364);
    Put16(kOverview + 6, 0x5A5A); // the halfword after y kept
    fentest::MemoryWatch watch = WatchMemory();
    Paint(12, 9);
    watch.ExpectChangesWithin({{kOverview, kOverview + 0x20}},
                              {fentest::At16(kOverview + 2, 12), fentest::At16(kOverview + 4, 9)});
}

TEST_F(OverviewPaintTest, ObjectGlyphs) {
    const u32 data = 0x021F3400;
    struct Case {
        const char* what;
        u32 kind, shown, revealed, displayBit1, terrain;
        u32 k3off, all3, all, quiet;
        u32 glyph;
    } cases[] = {
        {"kind 3, revealed, marked tile", 3, 0, 1, 1, 1, 0, 0, 0, 0, 3},
        {"kind 3, revealed, unmarked", 3, 0, 1, 0, 1, 0, 0, 0, 0, 0x2F},
        {"kind 3, all kind-3 shown", 3, 0, 1, 0, 1, 0, 1, 0, 0, 3},
        {"kind 3 on terrain 0", 3, 0, 1, 1, 0, 0, 0, 0, 0, 1},
        {"kind 3 while switched off", 3, 0, 1, 1, 1, 1, 0, 0, 0, 0x2F},
        {"kind 3, unrevealed", 3, 0, 0, 1, 1, 0, 0, 0, 0, 3},
        {"kind 3, unrevealed, off", 3, 0, 0, 1, 1, 1, 0, 0, 0, 1},
        {"kind 2 shown", 2, 1, 1, 0, 1, 0, 0, 0, 0, 0x95},
        {"kind 2 hidden", 2, 0, 1, 0, 1, 0, 0, 0, 0, 0x2F},
        {"kind 2 hidden, all shown", 2, 0, 1, 0, 1, 0, 0, 1, 0, 0x95},
        {"kind 2 hidden on terrain 2", 2, 0, 1, 0, 2, 0, 0, 0, 0, 1},
        {"kind 2 unrevealed", 2, 1, 0, 0, 1, 0, 0, 0, 0, 1},
        {"kind 5 shown", 5, 1, 1, 0, 1, 0, 0, 0, 0, 13},
        {"kind 5 hidden", 5, 0, 1, 0, 1, 0, 0, 0, 0, 0x2F},
        {"kind 5 hidden, quiet switch", 5, 0, 1, 0, 1, 0, 0, 0, 1, 13},
        {"kind 5 unrevealed, quiet switch", 5, 0, 0, 0, 1, 0, 0, 0, 1, 13},
        {"kind 5 unrevealed", 5, 1, 0, 0, 1, 0, 0, 0, 0, 1},
        {"kind 6 on terrain 1", 6, 1, 1, 0, 1, 0, 0, 0, 0, 0x2F},
        {"kind 6 on terrain 3", 6, 1, 1, 0, 3, 0, 0, 0, 0, 1},
        // Switch and shown bytes of 0x80 and up count as set.
        {"kind 3, all kind-3 shown by 0x80", 3, 0, 1, 0, 1, 0, 0x80, 0, 0, 3},
        {"kind 3 switched off by 0x81", 3, 0, 1, 1, 1, 0x81, 0, 0, 0, 0x2F},
        {"kind 2 shown by 0x80", 2, 0x80, 1, 0, 1, 0, 0, 0, 0, 0x95},
        {"kind 2 hidden, all shown by 0x80", 2, 0, 1, 0, 1, 0, 0, 0x80, 0, 0x95},
        {"kind 5 hidden, quiet switch 0x80", 5, 0, 1, 0, 1, 0, 0, 0, 0x80, 13},
    };
    for (const Case& c : cases) {
        AllTiles(0);
        SetFlags(10, 10, c.terrain);
        Reveal(10, 10, c.revealed | c.displayBit1 << 1);
        const u32 o = Kind2(0);
        Plant32(o + kEntKind, c.kind);
        Plant32(o + kEntData, data);
        Put8(data, 5);
        Put8(o + kEntActive, c.shown);
        Plant32(Tile(10, 10) + kTrObject, o);
        SetMs8(kMsOverview1A24E, c.k3off);
        SetMs8(kMsAllKind3Shown, c.all3);
        SetMs8(kMsHiddenDrawn, c.all);
        SetMs8(kMsDisplay1A246, c.quiet);
        Paint(10, 10);
        const u32 want = c.glyph == 0x2F && c.displayBit1 ? 0x1F : c.glyph;
        EXPECT_EQ(GlyphA(10, 10), want) << c.what;
    }
}

TEST_F(OverviewPaintTest, MarkedTilesAndTheCoverSwitch) {
    SetFlags(10, 10, 1 | 0x200);
    Reveal(10, 10);
    Paint(10, 10);
    EXPECT_EQ(GlyphA(10, 10), 6u) << "the grid mode check answers 0";
    SetMs8(kMsGridKind, 50);
    Paint(10, 10);
    EXPECT_EQ(GlyphA(10, 10), 5u);
    SetMs8(kMsGridKind, 0);
    Reveal(10, 10, 0);
    Paint(10, 10);
    EXPECT_EQ(GlyphA(10, 10), 1u) << "unrevealed, no quiet switch";
    SetMs8(kMsDisplay1A246, 1);
    Paint(10, 10);
    EXPECT_EQ(GlyphA(10, 10), 6u) << "the quiet switch shows it";
    SetMs8(kMsRestoreByte1A245, 1);
    Paint(10, 10);
    EXPECT_EQ(GlyphA(10, 10), 11u) << "covered";
    SetFlags(10, 10, 1);
    Reveal(10, 10);
    Paint(10, 10);
    EXPECT_EQ(GlyphA(10, 10), 0x2Fu) << "the cover replaces only object and occupant glyphs";
}

TEST_F(OverviewPaintTest, ViewSwitchesForRevealing) {
    SetFlags(10, 10, 1);
    const u32 o = Kind2(0), data = 0x021F3400;
    Plant32(o + kEntKind, kKindObject2);
    Plant32(o + kEntData, data);
    Put8(data, 2);
    Put8(o + kEntActive, 1);
    Plant32(Tile(10, 10) + kTrObject, o);
    // The whole grid known: revealed everywhere.
    SetMs8(kMsDisplay1A23F, 1);
    Paint(10, 10);
    EXPECT_EQ(GlyphA(10, 10), 0x92u);
    // The party's condition 65: revealed, but not by the party's own view.
    SetMs8(kMsDisplay1A23F, 0);
    SetMs8(kMsPartyCond65, 1);
    Paint(10, 10);
    EXPECT_EQ(GlyphA(10, 10), 0x2Fu) << "the kind-2 object needs the own view";
    // Byte +0x1A23E: the tile's own reveal bit and no entities.
    SetMs8(kMsDisplay1A23E, 1);
    Paint(10, 10);
    EXPECT_EQ(GlyphA(10, 10), 1u);
    Reveal(10, 10);
    Paint(10, 10);
    EXPECT_EQ(GlyphA(10, 10), 0x2Fu);
}

TEST_F(OverviewPaintTest, UploadQueue) {
    // The byte before the whole-upload byte as the opener leaves it (the
    // display active): only the whole-upload byte itself stops the queue.
    Put8(kDs + 0xE444, 1);
    // The queue's entries over bytes of their own: each word is stored whole.
    PlantDistinct(kDs + 0xE1C0, 40 * 16, 0x4D);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Paint(10, 10);
        // The queue's count a whole word (its value fits a byte), the
        // block's flag a byte.
        watch.ExpectFieldWidths([](u32 a) {
            return a == kDs + 0xE440 ? 4u : a == kDs + 0xE000 + 4 * 28 + 5 ? 1u : 0u;
        });
    }
    Paint(11, 11); // the same block
    ASSERT_EQ(Queued(), 1u);
    const u32 entry = kDs + 0xE1C0, block = 4 * 28 + 5;
    EXPECT_EQ(Peek32(entry), block * 64);
    EXPECT_EQ(Peek32(entry + 4), BlockA(10, 10));
    EXPECT_EQ(Peek32(entry + 8), BlockA(10, 10) + 0x7000);
    EXPECT_EQ(Peek32(entry + 12), kDs + 0xE000 + block);
    EXPECT_EQ(Peek8(kDs + 0xE000 + block), 1u);
    for (u32 b = 1; b < 40; b++) Paint(2 * (b % 28), 2 + 2 * (b / 28)); // blocks 1 to 39
    EXPECT_EQ(Queued(), 40u);
    EXPECT_EQ(Peek8(kDs + 0xE445), 0u);
    Paint(54, 30); // the 41st block
    EXPECT_EQ(Queued(), 40u);
    EXPECT_EQ(Peek8(kDs + 0xE445), 1u);
    EXPECT_EQ(Peek8(kDs + 0xE000 + 14 * 28 + 27), 1u) << "flagged though not queued";
    ForgetCalls();
    Paint(40, 20);
    EXPECT_EQ(CallsTo(kBlend).size(), 2u) << "painted";
    EXPECT_EQ(Peek8(kDs + 0xE000 + 9 * 28 + 20), 0u) << "not queued while the whole upload waits";
    // Quadrant 3 of the same block: each layer's block blended from its glyph's quadrant.
    ForgetCalls();
    Paint(41, 21);
    const u32 glyphA = GlyphA(41, 21), glyphB = GlyphB(41, 21);
    ExpectCallsTo(TileBlendMasked_routine, {{BlockA(40, 20), kGlyphData + (glyphA * 4 + 3) * 128},
                                            {BlockA(40, 20) + 0x7000, kGlyphData + (glyphB * 4 + 3) * 128}});
}

TEST_F(OverviewPaintTest, RedrawOfTheWholeGrid) {
    Put8(kDs + 0xE445, 0);
    Put8(kDs + 0xE447, 0);
    Ov29Through(DrawGridTiles_routine.address, &DrawGridTiles);
    {
        // The whole upload asked, layer A marked; the two buffers as the
        // blends left them, nothing queued.
        fentest::MemoryWatch watch = WatchMemory();
        CallLong(RedrawGridArea_routine, {});
        watch.ExpectChanges(
            watch.AsLeftWithin({{kDs, kDs + 0xE000}}) +
            std::vector<fentest::ChangedBytes>{fentest::At8(kDs + 0xE445, 1), fentest::At8(kDs + 0xE447, 1)});
    }
    EXPECT_EQ(CallsTo(kBlend).size(), 2u * 56 * 30) << "rows 2 to 31, both layers";
    // Every tile of the grid once, row by row, and none beyond it.
    std::vector<fentest::ArgList> tiles;
    for (u32 y = 0; y < kGridRows; y++)
        for (u32 x = 0; x < kGridColumns; x++) tiles.push_back({x, y});
    ExpectCallsTo(DrawGridTiles_routine, tiles);
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(Peek8(kDs + 0xE445), 1u);
    EXPECT_EQ(Peek8(kDs + 0xE447), 1u) << "GlobalByte1Get answers 2";
    struct Case {
        u32 byte1, record;
        u32 layerA;
    } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}};
    for (const Case& c : cases) {
        Put8(kDs + 0xE447, 0);
        GlobalByte(1, c.byte1);
        GlobalByte(2, 3);
        Put8(kRedrawRecord + 1, c.record);
        fentest::MemoryWatch watch = WatchMemory();
        CallLong(RedrawGridArea_routine, {});
        watch.ExpectChanges(
            watch.AsLeftWithin({{kDs, kDs + 0xE000}}) +
            std::vector<fentest::ChangedBytes>{fentest::At8(kDs + 0xE445, 1), fentest::At8(kDs + 0xE447, c.layerA)});
        EXPECT_EQ(Peek8(kDs + 0xE447), c.layerA) << c.byte1 << "/" << c.record;
    }
    // No ModeState: nothing.
    Plant32(kModeStatePointerWord, 0);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    CallLong(RedrawGridArea_routine, {});
    watch.ExpectUnchanged();
    EXPECT_TRUE(CallsTo(kBlend).empty());
}

} // namespace
} // namespace overview_paint_test
