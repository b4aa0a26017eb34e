// Closing and unloading map layers: which buffers and files are freed, which
// are only forgotten, and the map id a reset layer keeps.
#include "game/overlays/ov11/backgrounds/map/tests/map_test.h"

namespace layers_test {
namespace {

using namespace maptest;

class LayersTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        for (u32 a : {PalSeqTableFree_routine.address, FileBufRelease_routine.address,
                      PoolJumpClear24_routine.address, PoolJumpClear12_routine.address})
            Spy(a);
    }
    u32 Channel(u32 c) { return kLayer + kLayerChannels + c * kChannelSize + kChannelFile; }
    u32 FileSlot(u32 i) { return kLayer + kLayerPaletteFile + 8 * i; }
};

// Per-plane buffers are freed only under a positive capacity; every pointer is
// zero afterwards, and the attribute buffer goes first.
TEST_F(LayersTest, CloseFreesOnlyTheBuffersOfPlanesWithCapacity) {
    struct Case {
        s16 cap0, cap1;
        u32 attr;
        std::vector<u32> freed;
    };
    const Case cases[] = {
        {4, 6, 0x02200000, {0x02200000, 0x02210000, 0x02230000, 0x02211000, 0x02231000}},
        {4, 0, 0, {0x02210000, 0x02230000}},
        {0, 0, 0x02200000, {0x02200000}},
        {-1, 3, 0, {0x02211000, 0x02231000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap0);
        Fill(kLayer, 0x300, 0);
        fentest::callLog.calls.clear();
        Put16(kLayer + kLayerMetatileCap, static_cast<u16>(c.cap0));
        Put16(kLayer + kLayerMetatileCap + 2, static_cast<u16>(c.cap1));
        Plant32(kLayer + kLayerAttr, c.attr);
        for (u32 p = 0; p < 2; p++) {
            Plant32(kLayer + kLayerMetatiles + 4 * p, 0x02210000 + 0x1000 * p);
            Plant32(kLayer + kLayerGrids + 4 * p, 0x02230000 + 0x1000 * p);
            Plant32(kLayer + kLayerCells + 4 * p, 0x02250000 + 0x1000 * p);
        }
        Call(MapLayerClose_routine, {kLayer});
        EXPECT_EQ(FreedBlocks(), c.freed);
        for (u32 off = kLayerAttr; off < kLayerCells + 8; off += 4) EXPECT_EQ(Peek32(kLayer + off), 0u) << off;
    }
}

TEST_F(LayersTest, UnloadFreesTheLoadedFilesAndKeepsTheMapId) {
    Put16(kLayer + kLayerState, 1);
    Put16(kLayer + kLayerMapId, 12);
    Plant32(Channel(1), 0x02201000);
    Plant32(Channel(1) + 4, 0x100);
    Plant32(Channel(3), 0x02203000);
    Plant32(FileSlot(0), 0x02204000); // palette file
    Plant32(FileSlot(3), 0x02207000); // map file
    Plant32(FileSlot(3) + 4, 0x40);
    Call(MapLayerUnload_routine, {kLayer});
    EXPECT_EQ(FreedBlocks(), (std::vector<u32>{0x02201000, 0x02203000, 0x02204000, 0x02207000}));
    EXPECT_EQ(CallOrder(),
              (std::vector<u32>{MemFree_routine.address, MemFree_routine.address, PalSeqTableFree_routine.address,
                                FileBufRelease_routine.address, MemFree_routine.address, MemFree_routine.address}));
    EXPECT_EQ(CallsTo(PalSeqTableFree_routine.address)[0].r0, kLayer + kLayerFxTable);
    EXPECT_EQ(CallsTo(FileBufRelease_routine.address)[0].r0, kLayer + kLayerGenerator);
    for (u32 c = 0; c < 4; c++) EXPECT_EQ(Peek32(Channel(c)) | Peek32(Channel(c) + 4), 0u) << c;
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Peek32(FileSlot(i)) | Peek32(FileSlot(i) + 4), 0u) << i;
    EXPECT_EQ(Peek16(kLayer + kLayerState), 1u);
    EXPECT_EQ(Peek16(kLayer + kLayerMapId), 12u);
}

// A layer sharing another layer's map forgets the files without freeing them,
// also through a close.
TEST_F(LayersTest, SharedLayerOnlyForgetsItsFiles) {
    for (const fen::Routine* routine : {&MapLayerUnload_routine, &MapLayerClose_routine}) {
        Fill(kLayer, 0x300, 0);
        fentest::callLog.calls.clear();
        Put16(kLayer + kLayerState, kStateShared);
        Put8(kLayer + kLayerFxActive, 1);
        for (u32 c = 0; c < 4; c++) Plant32(Channel(c), 0x02201000 + c), Plant32(Channel(c) + 4, 8);
        for (u32 i = 0; i < 4; i++) Plant32(FileSlot(i), 0x02204000 + i), Plant32(FileSlot(i) + 4, 8);
        Call(*routine, {kLayer});
        EXPECT_TRUE(FreedBlocks().empty());
        EXPECT_EQ(CallsTo(PoolJumpClear24_routine.address).at(0).r0, kLayer + kLayerFxTable);
        EXPECT_EQ(CallsTo(PoolJumpClear12_routine.address).at(0).r0, kLayer + kLayerGenerator);
        EXPECT_TRUE(CallsTo(PalSeqTableFree_routine.address).empty());
        for (u32 c = 0; c < 4; c++) EXPECT_EQ(Peek32(Channel(c)) | Peek32(Channel(c) + 4), 0u) << c;
        for (u32 i = 0; i < 4; i++) EXPECT_EQ(Peek32(FileSlot(i)) | Peek32(FileSlot(i) + 4), 0u) << i;
        EXPECT_EQ(Peek8(kLayer + kLayerFxActive), 0u);
        EXPECT_EQ(Peek16(kLayer + kLayerState), kStateShared);
    }
}

TEST_F(LayersTest, SetMapIdRecordsTheIdAfterTheReset) {
    Ov11Double(MapLayerReset_routine.address, [&](u32*) { Put16(kLayer + kLayerMapId, 0xFFFF); });
    for (u32 id : {0xFFFFFFFFu, 7u, 0u}) {
        SCOPED_TRACE(id);
        Put16(kLayer + kLayerMapId, 3);
        fentest::callLog.calls.clear();
        Call(MapLayerSetMapId_routine, {kLayer, id});
        ASSERT_EQ(CallsTo(MapLayerReset_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(MapLayerReset_routine.address)[0].r0, kLayer);
        EXPECT_EQ(Peek16(kLayer + kLayerMapId), id & 0xFFFF);
    }
}

// Without palette-animation data a start changes nothing and the layer never
// reports busy; with it the start arms both repeat flags and the busy byte.
TEST_F(LayersTest, PaletteAnimationStartPauseAndBusy) {
    for (u32 table : {0u, 0x02240000u}) {
        SCOPED_TRACE(table);
        Fill(kLayer, 0x300, 0);
        Plant32(kLayer + 0x1F4, table);
        Call(MapLayerStartPalAnim_routine, {kLayer, 1, 0x100 + 2});
        EXPECT_EQ(Bytes(kLayer + 0x1F8, 4), table ? (std::vector<u8>{1, 2, 2, 1}) : std::vector<u8>(4, 0));
        EXPECT_EQ(Call(MapLayerPalAnimBusy_routine, {kLayer}).r0, table ? 1u : 0u);
        Put8(kLayer + 0x1FB, 7);
        EXPECT_EQ(Call(MapLayerPalAnimBusy_routine, {kLayer}).r0, table ? 7u : 0u);
    }
    Call(MapLayerSetPalAnimPause_routine, {kLayer, 0x1FF});
    EXPECT_EQ(Peek8(kLayer + 0x1EE), 0xFFu);
}

} // namespace
} // namespace layers_test
