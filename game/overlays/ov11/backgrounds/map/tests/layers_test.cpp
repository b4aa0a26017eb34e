// Closing and unloading map layers: which buffers and files are freed, which
// are only forgotten, and the map id a reset layer keeps.
#include "game/overlays/ov11/backgrounds/map/tests/map_test.h"

namespace layers_test {
namespace {

using namespace maptest;

class LayersTest : public MapTest {
protected:
    // The colour-effect table and the generator record are released by the
    // real routines; the two clears jump through pool words of the main
    // program (game data), so they are doubled.
    void SetUp() override {
        MapTest::SetUp();
        for (u32 a : {PoolJumpClear24_routine.address, PoolJumpClear12_routine.address}) Spy(a);
    }
    // A layer never loaded: every file slot, channel file, table and record
    // empty, the rest poisoned.
    void EmptyLayer() {
        Poison(kLayer, 0x300);
        for (u32 c = 0; c < 4; c++) Plant32(Channel(c), 0), Plant32(Channel(c) + 4, 0);
        for (u32 i = 0; i < 4; i++) Plant32(FileSlot(i), 0), Plant32(FileSlot(i) + 4, 0);
        Plant32(kLayer + kLayerFxTable + 8, 0); // no entries
        Plant32(kLayer + kLayerGenerator, 0);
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
        // Signed halfwords: positive past a byte, negative with a low byte that is not.
        {0x0100, 0x0180, 0, {0x02210000, 0x02230000, 0x02211000, 0x02231000}},
        {-32768, -32767, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap0);
        EmptyLayer();
        fentest::callLog.calls.clear();
        Put16(kLayer + kLayerMetatileCap, static_cast<u16>(c.cap0));
        Put16(kLayer + kLayerMetatileCap + 2, static_cast<u16>(c.cap1));
        Plant32(kLayer + kLayerAttr, c.attr);
        for (u32 p = 0; p < 2; p++) {
            Plant32(kLayer + kLayerMetatiles + 4 * p, 0x02210000 + 0x1000 * p);
            Plant32(kLayer + kLayerGrids + 4 * p, 0x02230000 + 0x1000 * p);
            Plant32(kLayer + kLayerCells + 4 * p, 0x02250000 + 0x1000 * p);
        }
        MemoryWatch diff = WatchMemory();
        Call(MapLayerClose_routine, {kLayer});
        ExpectFreed(c.freed);
        // The generator record is cleared by its release also when it holds nothing.
        diff.ExpectChanges({ZerosAt(kLayer + kLayerGenerator, 12), ZerosAt(kLayer + kLayerAttr, 4),
                            ZerosAt(kLayer + kLayerMetatiles, 8), ZerosAt(kLayer + kLayerGrids, 8),
                            ZerosAt(kLayer + kLayerCells, 8)});
    }
}

// Only the loaded files are freed, the table's entries and the generator's
// data among them; the state, map id, slots and channels keep their values.
TEST_F(LayersTest, UnloadFreesTheLoadedFilesAndKeepsTheMapId) {
    EmptyLayer();
    Plant32(Channel(1), 0x02201000);
    Plant32(Channel(1) + 4, 0x100);
    Plant32(Channel(3), 0x02203000);
    Plant32(Channel(3) + 4, 0x200);
    Plant32(kLayer + kLayerFxTable + 8, 0x02205000);
    Plant32(kLayer + kLayerGenerator, 0x02206000);
    Plant32(FileSlot(0), 0x02204000); // palette file
    Plant32(FileSlot(3), 0x02207000); // map file
    Plant32(FileSlot(3) + 4, 0x40);
    MemoryWatch diff = WatchMemory();
    Call(MapLayerUnload_routine, {kLayer});
    ExpectFreed((std::vector<u32>{0x02201000, 0x02203000, 0x02205000, 0x02206000, 0x02204000, 0x02207000}));
    diff.ExpectChanges({ZerosAt(Channel(1), 8), ZerosAt(Channel(3), 8), ZerosAt(kLayer + kLayerFxTable, 24),
                        ZerosAt(kLayer + kLayerGenerator, 12), ZerosAt(FileSlot(0), 8), ZerosAt(FileSlot(3), 8)});
}

// A layer sharing another layer's map forgets the files without freeing them,
// also through a close.
TEST_F(LayersTest, SharedLayerOnlyForgetsItsFiles) {
    for (const fen::Routine* routine : {&MapLayerUnload_routine, &MapLayerClose_routine}) {
        EmptyLayer();
        fentest::callLog.calls.clear();
        Put16(kLayer + kLayerState, kStateShared);
        Put8(kLayer + kLayerFxActive, 1);
        for (u32 c = 0; c < 4; c++) Plant32(Channel(c), 0x02201000 + c), Plant32(Channel(c) + 4, 8);
        for (u32 i = 0; i < 4; i++) Plant32(FileSlot(i), 0x02204000 + i), Plant32(FileSlot(i) + 4, 8);
        // Close's own buffers are absent here: only the files are seen.
        for (u32 off : {kLayerAttr, kLayerMetatiles, kLayerMetatiles + 4, kLayerGrids, kLayerGrids + 4, kLayerCells,
                        kLayerCells + 4})
            Plant32(kLayer + off, 0);
        MemoryWatch diff = WatchMemory();
        Call(*routine, {kLayer});
        ExpectFreed({});
        ExpectCallList({{PoolJumpClear24_routine.address, {kLayer + kLayerFxTable}},
                        {PoolJumpClear12_routine.address, {kLayer + kLayerGenerator}}});
        std::vector<ChangedBytes> want = {At8(kLayer + kLayerFxActive, 0)};
        for (u32 c = 0; c < 4; c++) want.push_back(ZerosAt(Channel(c), 8));
        for (u32 i = 0; i < 4; i++) want.push_back(ZerosAt(FileSlot(i), 8));
        diff.ExpectChanges(want);
    }
}

TEST_F(LayersTest, SetMapIdRecordsTheIdAfterTheReset) {
    Ov11Double(MapLayerReset_routine.address, [&](u32*) { Put16(kLayer + kLayerMapId, 0xFFFF); });
    // Only -1 is "no id": 0xFFFF is an id like any other, stored as its halfword.
    for (u32 id : {0xFFFFFFFFu, 7u, 0u, 0x1FFFEu}) {
        SCOPED_TRACE(id);
        Poison(kLayer, 0x300);
        fentest::callLog.calls.clear();
        MemoryWatch diff = WatchMemory();
        Call(MapLayerSetMapId_routine, {kLayer, id});
        ExpectCallsTo(MapLayerReset_routine, {{kLayer}});
        diff.ExpectChanges({At16(kLayer + kLayerMapId, id)});
    }
}

// Without palette-animation data a start changes nothing and the layer never
// reports busy; with it the start arms both repeat flags and the busy byte.
TEST_F(LayersTest, PaletteAnimationStartPauseAndBusy) {
    for (u32 table : {0u, 0x02240000u}) {
        SCOPED_TRACE(table);
        Poison(kLayer, 0x300);
        Plant32(kLayer + 0x1F4, table);
        MemoryWatch diff = WatchMemory();
        Call(MapLayerStartPalAnim_routine, {kLayer, 0x101, 0x100 + 2});
        if (table)
            diff.ExpectChanges(
                {At8(kLayer + 0x1F8, 1), At8(kLayer + 0x1F9, 2), At8(kLayer + 0x1FA, 2), At8(kLayer + 0x1FB, 1)});
        else
            diff.ExpectUnchanged();
        EXPECT_EQ(CallChanging(MapLayerPalAnimBusy_routine, {kLayer}, {}), table ? 1u : 0u);
        Put8(kLayer + 0x1FB, 0x87);
        EXPECT_EQ(CallChanging(MapLayerPalAnimBusy_routine, {kLayer}, {}), table ? 0x87u : 0u);
    }
    MemoryWatch diff = WatchMemory();
    Call(MapLayerSetPalAnimPause_routine, {kLayer, 0x1FF});
    diff.ExpectChanges({At8(kLayer + 0x1EE, 0xFF)});
}

} // namespace
} // namespace layers_test
