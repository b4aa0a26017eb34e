// The overview map's state routines: the reset of its buffers and queue,
// the glyph container loaded from the pack (doubled: it reads the ROM's
// pack) and opened and freed by the real container and heap routines, the
// switch setters, the arrangement and blanking of the map layers (the real
// layer routines over the grid layers' set, every cell recorded on its way),
// and the layer switches. The view's word copy (not translated) answers by
// its contract.
#include <map>
#include <tuple>

#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace overview_state_test {
namespace {
using namespace tile_grid_fixture;

constexpr u32 kOverview = 0x021F3000, kSwitches = 0x021F3040, kSwitchRecord = 0x021F3080, kFileBuffer = 0x021F30C0,
              kControl = 0x021F3100, kColourTable = 0x021F3200, kGlyphEntry = 0x1234, kColourSet = 11;
constexpr u32 kDs = 0x02100000 + kMsGridDrawState; // ModeStateTest::kModeStateBlock
constexpr u32 kPut = GridLayerPutCell_routine.address, kCommit = GridLayerCommit_routine.address,
              kClearView = GridLayerClearView_routine.address, kCopyWords = CopyViewWords_routine.address,
              kPalettes = GridLayerLoadPalettes_routine.address, kPack = PackLoadEntry_routine.address;

class OverviewStateTest : public TileGridFixture,
                          public fentest::ClibFormat<OverviewStateTest>,
                          public ov29services::MainServices<OverviewStateTest> {
protected:
    void SetUp() override {
        TileGridFixture::SetUp();
        UseGameHeap();
        UseGlobalBytes();
        for (u32 pool :
             {0x02338F20u, 0x02338F34u, 0x02338F54u, 0x02338F64u, 0x02339CE4u, 0x02338FC4u, 0x02339000u, 0x02339110u})
            Plant32(pool, kOverview);
        for (u32 pool : {0x02338F44u, 0x02339008u, 0x02339114u}) Plant32(pool, kSwitches);
        for (u32 pool : {0x02339FCCu, 0x0233A158u, 0x0233A1B8u}) Plant32(pool, kSwitchRecord);
        Plant32(0x02338FBC, kGlyphEntry);
        Plant32(0x02338FC0, kFileBuffer);
        Plant32(0x02339004, kFileBuffer);
        Fill(kOverview, 0x20, 0x33);
        Fill(kSwitches, 8, 0x33);
        Fill(kSwitchRecord, 8, 0);
        Fill(kFileBuffer, 8, 0);
        Plant32(0x022E8CE4, kControl);
        Plant32(kControl, 0x021F3140);
        Put8(0x021F3140, 0x55);
        Plant32(0x0233918C, kColourTable); // GridColourSetApply's grid-kind table
        Plant32(kColourTable + 12 * 3, kColourSet);
        SetMs16(kMsLayoutId, 3);
        UseGridLayerSet();
        Ov29Through(kPut, &GridLayerPutCell, [this](u32* r) { cells[{r[3], r[0], r[1]}] = r[2]; });
        Ov29Through(kCommit, &GridLayerCommit);
        Ov29Through(kClearView, &GridLayerClearView);
        Ov29Through(kPalettes, &GridLayerLoadPalettes);
        Ov29Double(kCopyWords);
        // PackLoadEntry(pack, entry, FileBuffer, kind): a heap block with the
        // entry, here a container already opened, its content at +4.
        Fake(kPack, [this](u32* r) {
            const u32 data = ov29services::GuestCall(MemAlloc_routine.address, {0x40, 0});
            PlantString(data, "SIRO");
            Plant32(data + 4, 0x021F3500);
            Plant32(r[2], data);
            Plant32(r[2] + 4, 0x40);
            Plant32(kOverview + 24, data); // the record's word +24 is where the buffer's data lands
        });
        ForgetCalls();
    }
    struct Cell {
        u32 layer, column, row;
        bool operator<(const Cell& o) const {
            return std::tie(layer, column, row) < std::tie(o.layer, o.column, o.row);
        }
    };
    std::map<Cell, u32> cells;
    // A call whose whole effect is the real layer routines': nothing stored
    // outside the layers' maps and map buffers (their own tests check them).
    void OnLayersOnly(const fen::Routine& routine, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch = WatchMemory();
        Call(routine, args);
        watch.ExpectChanges(
            watch.AsLeftWithin({{kGlMaps, kGlMaps + 0x40}, {kGlMapBuffers, kGlMapBuffers + 2 * kGlMapBytes}}));
    }
};

TEST_F(OverviewStateTest, ResetClearsTheFirstHalfOfEveryBlock) {
    Fill(Ms(kMsGridDrawState), 0xE450, 0x77);
    Put16(kOverview + 2, 12);
    Put16(kOverview + 4, 13);
    Put8(kSwitches + 2, 0x33);
    {
        // The first half of every block of both buffers, the queue's 448
        // flags, its word, count and request, both switches, the mode's
        // global byte; the palettes the real loader's.
        fentest::MemoryWatch watch = WatchMemory();
        Call(OverviewReset_routine, {1});
        std::vector<fentest::ChangedBytes> rows = {
            fentest::ZerosAt(kDs + 0xE000, 448), fentest::At32(kDs + 0xE440, 0), fentest::At8(kDs + 0xE444, 1),
            fentest::At8(kDs + 0xE446, 0),       fentest::At8(kSwitches + 2, 1), fentest::At8(kSwitches + 3, 1),
            fentest::At8(0x021F3140, 0)};
        for (u32 buffer : {0u, 0x7000u})
            for (u32 block = 0; block < 448; block++)
                rows.push_back(fentest::ZerosAt(kDs + buffer + (block / 28) * 0x700 + (block % 28) * 64, 32));
        watch.ExpectChanges(rows + watch.AsLeftWithin({{kGlPalettes, kGlPalettes + 0x40}}));
    }
    for (u32 buffer : {0u, 0x7000u})
        for (u32 block = 0; block < 448; block++) {
            const u32 b = kDs + buffer + (block / 28) * 0x700 + (block % 28) * 64;
            ASSERT_EQ(Bytes(b, 32), std::vector<u8>(32, 0)) << block;
            ASSERT_EQ(Bytes(b + 32, 32), std::vector<u8>(32, 0x77)) << block;
        }
    EXPECT_EQ(Bytes(kDs + 0xE000, 448), std::vector<u8>(448, 0));
    EXPECT_EQ(Peek8(kDs + 0xE000 + 448), 0x77u);
    EXPECT_EQ(Peek32(kDs + 0xE440), 0u);
    EXPECT_EQ(Peek8(kDs + 0xE444), 1u);
    EXPECT_EQ(Peek8(kDs + 0xE445), 0x77u);
    EXPECT_EQ(Peek8(kDs + 0xE446), 0u);
    EXPECT_EQ(Peek8(kSwitches + 2), 1u);
    EXPECT_EQ(Peek8(kSwitches + 3), 1u);
    EXPECT_EQ(Peek16(kOverview + 2), 12u) << "kept";
    EXPECT_EQ(Peek8(0x021F3140), 0u) << "the mode's global byte cleared";
    EXPECT_EQ(CallsTo(kCopyWords).size(), 1u);
    const auto palettes = CallsTo(kPalettes);
    ASSERT_EQ(palettes.size(), 2u);
    EXPECT_EQ(std::make_pair(palettes[0].r0, palettes[0].r1), std::make_pair(kColourSet, 0u));
    EXPECT_EQ(std::make_pair(palettes[1].r0, palettes[1].r1), std::make_pair(kColourSet, 1u));
    EXPECT_EQ(PaletteSlots(0).size(), 16u);
    EXPECT_EQ(PaletteSlots(1).size(), 16u);
    // Stale bytes under the leader's position: each set to 100 as a halfword.
    Put16(kOverview + 2, 0xA50C);
    Put16(kOverview + 4, 0xC30D);
    Call(OverviewReset_routine, {0});
    EXPECT_EQ(Peek16(kOverview + 2), 100u);
    EXPECT_EQ(Peek16(kOverview + 4), 100u);
}

TEST_F(OverviewStateTest, GlyphsLoadedAndFreed) {
    Put8(kDs + 0xE447, 1);
    Put8(kOverview, 0x33);
    fentest::MemoryWatch load = WatchMemory();
    Call(OverviewGlyphsLoad_routine, {});
    // The container's content, its second word and the record's first byte,
    // the layer switch off; the pack's buffer words and block its own.
    ov29services::ExpectChangesWithHeap(
        load,
        std::vector<fentest::ChangedBytes>{fentest::At32(kOverview + 8, 0x021F3500), fentest::At32(kOverview + 12, 0),
                                           fentest::At8(kOverview, 0), fentest::At8(kDs + 0xE447, 0)} +
            load.AsLeftWithin({{kFileBuffer, kFileBuffer + 8},
                               {kOverview + 24, kOverview + 28},
                               {Peek32(kFileBuffer), Peek32(kFileBuffer) + 0x40}}));
    const auto packs = CallsTo(kPack);
    ASSERT_EQ(packs.size(), 1u);
    EXPECT_EQ(std::vector<u32>({packs[0].r0, packs[0].r1, packs[0].r2, packs[0].r3}),
              std::vector<u32>({4, kGlyphEntry, kFileBuffer, 0}));
    EXPECT_EQ(Peek32(kOverview + 8), 0x021F3500u) << "the opened container's content";
    EXPECT_EQ(Peek32(kOverview + 12), 0u);
    EXPECT_EQ(Peek8(kOverview), 0u);
    EXPECT_EQ(Peek8(kDs + 0xE447), 0u);
    EXPECT_EQ(LiveBlocks().size(), 1u);

    Put8(kSwitches + 2, 1);
    {
        // The buffer given back by the real file-buffer release (its two
        // words cleared), the content word cleared, the switch off.
        fentest::MemoryWatch watch = WatchMemory();
        Call(OverviewGlyphsFree_routine, {});
        ov29services::ExpectChangesWithHeap(watch, {fentest::At32(kOverview + 8, 0), fentest::ZerosAt(kFileBuffer, 8),
                                                    fentest::At8(kSwitches + 2, 0)});
    }
    EXPECT_TRUE(LiveBlocks().empty());
    Put8(kSwitches + 2, 1);
    // Switched off with nothing to free.
    CallChanging(OverviewGlyphsFree_routine, {}, {fentest::At8(kSwitches + 2, 0)});
    // A content word with a zero low half is loaded all the same: the buffer
    // (already empty) given back again and the word cleared.
    Plant32(kOverview + 8, 0x02200000);
    Put8(kSwitches + 2, 1);
    CallChanging(OverviewGlyphsFree_routine, {},
                 {fentest::At32(kOverview + 8, 0), fentest::ZerosAt(kFileBuffer, 8), fentest::At8(kSwitches + 2, 0)});
}

TEST_F(OverviewStateTest, SwitchSetters) {
    using fentest::At16, fentest::At8;
    // Each setter's field at its width, from the low half or byte of its argument.
    CallChanging(OverviewLeaderSet_routine, {0x10007, 0x20009}, {At16(kOverview + 2, 7), At16(kOverview + 4, 9)});
    Put16(kOverview + 2, 0xA507); // a stale high byte under the clear
    CallChanging(OverviewLeaderClear_routine, {}, {At16(kOverview + 2, 100)});
    CallChanging(OverviewDrawingSet_routine, {0x105}, {At8(kSwitches + 2, 5)});
    CallChanging(OverviewByte0Set_routine, {0x11A}, {At8(kOverview, 0x1A)});
    CallChanging(OverviewByte1Set_routine, {0x11B}, {At8(kOverview + 1, 0x1B)});
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(OverviewByte1Clear_routine, {0, 0x99}).r1, 0u);
    watch.ExpectChanges({At8(kOverview + 1, 0)});
    CallChanging(OverviewNop_routine, {1, 2, 3, 4}, {});
    Put8(0x021F3140, 0x5A);
    CallChanging(OverviewRecordSync_routine, {}, {At8(0x021F3140, 0)}); // the mode's global byte
    EXPECT_EQ(CallsTo(kCopyWords).size(), 1u);
}

TEST_F(OverviewStateTest, ArrangementOfTheBlocks) {
    struct Case {
        u32 which, flag, layer, column, rows;
    } cases[] = {{0, 0, 0, 1, 21}, {0, 1, 0, 1, 16}, {2, 0, 0, 1, 21}, {1, 0, 1, 2, 16}, {1, 1, 1, 2, 16}};
    for (const Case& c : cases) {
        cells.clear();
        ForgetCalls();
        SCOPED_TRACE(testing::Message() << c.which << "/" << c.flag);
        fentest::MemoryWatch watch = WatchMemory();
        Call(OverviewArrange_routine, {c.which, c.flag});
        // The layer's cells through the last row and column and its map's
        // own record, nothing else.
        std::vector<fentest::ChangedBytes> rows;
        for (u32 row = 1; row <= c.rows; row++)
            for (u32 k = 0; k < 28; k++)
                rows.push_back(fentest::At16(kGlMapBuffers + kGlMapBytes * c.layer + row * 64 + (k + c.column) * 2,
                                             row <= 16 ? 0x1140 + (row - 1) * 28 + k : 0x1000u));
        watch.ExpectChanges(rows + watch.AsLeftWithin({{kGlMaps, kGlMaps + 0x40}}));
        EXPECT_EQ(cells.size(), 28u * c.rows);
        for (u32 row = 1; row <= c.rows; row++)
            for (u32 k = 0; k < 28; k++) {
                const auto it = cells.find({c.layer, k + c.column, row});
                ASSERT_NE(it, cells.end()) << row << "," << k;
                EXPECT_EQ(it->second, row <= 16 ? 0x1140 + (row - 1) * 28 + k : 0x1000u) << row << "," << k;
                EXPECT_EQ(GridLayerCell(c.layer, k + c.column, row), it->second) << "in the layer's map";
            }
        ExpectCallsTo(kCommit, {{c.layer}});
        EXPECT_EQ(committedMaps.back(), kGlMaps + 0x20 * c.layer);
    }
}

TEST_F(OverviewStateTest, LayersByTheirSwitches) {
    struct Case {
        u32 byte1, byte2, record;
        bool a, b;
    } cases[] = {{0, 0, 0, false, false}, {1, 0, 0, true, false},  {0, 0, 1, true, false},
                 {0, 3, 0, false, true},  {0, 2, 0, false, false}, {5, 3, 0, true, true}};
    for (const Case& c : cases) {
        GlobalByte(1, c.byte1);
        GlobalByte(2, c.byte2);
        Put8(kSwitchRecord + 1, c.record);
        // The commits (layer), A's first.
        std::vector<fentest::ArgList> want;
        if (c.a) want.push_back({0});
        if (c.b) want.push_back({1});
        ForgetCalls();
        SCOPED_TRACE(testing::Message() << c.byte1 << "/" << c.byte2 << "/" << c.record);
        OnLayersOnly(OverviewArrangeA_routine, {1});
        OnLayersOnly(OverviewArrangeB_routine, {1});
        ExpectCallsTo(kCommit, want);
        ForgetCalls();
        OnLayersOnly(OverviewArrangeBoth_routine, {1});
        ExpectCallsTo(kCommit, want);
        // The flag is passed on: without it layer A gets its five blank rows.
        cells.clear();
        OnLayersOnly(OverviewArrangeA_routine, {0});
        EXPECT_EQ(cells.size(), c.a ? 21u * 28 : 0u);
        cells.clear();
        OnLayersOnly(OverviewArrangeBoth_routine, {0});
        EXPECT_EQ(cells.size(), (c.a ? 21u * 28 : 0u) + (c.b ? 16u * 28 : 0u));

        // Blanking (keep-bottom flag, layer): layer 1 first.
        std::vector<fentest::ArgList> wantBlank;
        if (c.b) wantBlank.push_back({7, 1});
        if (c.a) wantBlank.push_back({7, 0});
        ForgetCalls();
        OnLayersOnly(OverviewBlankBoth_routine, {7});
        ExpectCallsTo(kClearView, wantBlank);
        ForgetCalls();
        OnLayersOnly(GridDrawModeSelect_routine, {7, 1});
        OnLayersOnly(GridDrawModeSelect_routine, {7, 0});
        OnLayersOnly(GridDrawModeSelect_routine, {7, 2});
        OnLayersOnly(GridDrawModeSelect_routine, {7, 0xFFFFFFFF});
        SCOPED_TRACE("modes 1 and 0; the others nothing");
        ExpectCallsTo(kClearView, wantBlank);
    }
}

TEST_F(OverviewStateTest, BlankLayerAndTheLayerSwitches) {
    Fill(kGlMapBuffers + kGlMapBytes, kGlMapBytes, 0x77);
    {
        // Every cell of the 28 columns and 32 rows blank, nothing else.
        fentest::MemoryWatch watch = WatchMemory();
        Call(OverviewBlankLayer_routine, {1});
        std::vector<fentest::ChangedBytes> rows;
        for (u32 row = 0; row < 32; row++)
            for (u32 k = 0; k < 28; k++)
                rows.push_back(fentest::At16(kGlMapBuffers + kGlMapBytes + row * 64 + 2 * k, 0x1000));
        watch.ExpectChanges(rows + watch.AsLeftWithin({{kGlMaps, kGlMaps + 0x40}}));
    }
    EXPECT_EQ(cells.size(), 32u * 28u);
    EXPECT_EQ(cells.count({1, 27, 31}), 1u);
    EXPECT_EQ(cells.count({1, 28, 0}), 0u);
    for (const auto& [cell, value] : cells) EXPECT_EQ(value, 0x1000u);
    ExpectCallsTo(kCommit, {{1}});

    CallChanging(OverviewLayerASwitch_routine, {0x101}, {fentest::At8(kDs + 0xE447, 1)});
    CallChanging(OverviewLayerBSwitch_routine, {0x102}, {fentest::At8(kDs + 0xE448, 2)});
    GlobalByte(1, 1);
    struct Case {
        u32 v, a, b;
    } cases[] = {{2, 1, 2}, {1, 1, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        ForgetCalls();
        {
            // Both switches, and a blank view through the real layer routines.
            fentest::MemoryWatch watch = WatchMemory();
            Call(GridDrawFlagsSet_routine, {c.v});
            watch.ExpectChanges(
                std::vector<fentest::ChangedBytes>{fentest::At8(kDs + 0xE447, c.a), fentest::At8(kDs + 0xE448, c.b)} +
                watch.AsLeftWithin({{kGlMaps, kGlMaps + 0x40}, {kGlMapBuffers, kGlMapBuffers + 2 * kGlMapBytes}}));
        }
        // Mode 0 alone blanks layer 0's view with its bottom rows.
        SCOPED_TRACE(c.v);
        ExpectCallsTo(kClearView, c.v == 0 ? std::vector<fentest::ArgList>{{0, 0}} : std::vector<fentest::ArgList>{});
    }
}

TEST_F(OverviewStateTest, QueuedFlagsClearedAfterAWholeUpload) {
    Fill(kDs + 0xE000, 449, 1);
    Put8(kDs + 0xE446, 0);
    CallChanging(OverviewFlagsClear_routine, {}, {}); // no request
    // The request: the 448 block flags cleared (the byte after them kept),
    // then the request itself.
    Put8(kDs + 0xE446, 1);
    CallChanging(OverviewFlagsClear_routine, {},
                 {fentest::ZerosAt(kDs + 0xE000, 448), fentest::At8(kDs + 0xE446, 0)});
}

} // namespace
} // namespace overview_state_test
