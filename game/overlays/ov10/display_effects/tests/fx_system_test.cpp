// Starting and stopping the effect system, its palettes, its small blocks and
// releasing effects, with the heap, resource table and display as doubles.
#include <vector>

#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/overlays/ov10/display_effects/tests/fx_fields.h"

namespace fx_system_test {
namespace {
using fen::s32;
using fen::u32;
using namespace fxtest;

constexpr u32 kSystemSize = 0x27A4;
constexpr u32 kResTableVar = 0x02119050, kResTable = 0x02119200, kResourcesVar = 0x02119054, kResources = 0x02119400,
              kTargetVar = 0x02119058, kTarget = 0x02119800;
constexpr u32 kPalHandle = 5, kSceneHandle = 0x106, kGridHandle = 7; // the scene's handle past a byte
constexpr u32 kFiles[] = {0x02119A00, 0x02119B00};                   // F of the palette file and the scene resource

class FxSystemTest : public FxFieldsTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        Plant32(0x022BDA7C, kSystemSize);
        for (u32 pool : {0x022BDA80u, 0x022BDC64u, 0x022BDF30u}) Plant32(pool, kResTableVar);
        Plant32(kResTableVar, kResTable);
        Plant32(0x022BD824, kResourcesVar);
        Plant32(kResourcesVar, kResources);
        Plant32(0x022BD828, kTargetVar);
        Plant32(kTargetVar, kTarget);
        // Resource record h: data +48 -> D; D+4 -> E; E+4 -> F; F holds the palette data address.
        const u32 handles[] = {kPalHandle, kSceneHandle};
        for (u32 i = 0; i < 2; i++) {
            const u32 d = 0x02119C00 + 0x40 * i;
            Plant32(kResources + 56 * handles[i] + 48, d);
            Plant32(d + 4, d + 0x20);
            Plant32(d + 0x24, kFiles[i]);
            Plant32(kFiles[i], 0x02200000 + 0x10000 * i);
        }
        Fake(MemAlloc_routine.address, [](u32* r) {
            return r[0] == 132 ? kQueue : r[0] == 64 ? kRefTable : r[0] == kSystemSize ? kSystem : 0u;
        });
        Fake(Res56LoadEx_routine.address, [](u32* r) {
            return r[2] == 292 ? kPalHandle : r[2] == 1 ? kSceneHandle : r[2] == 0 ? kGridHandle : 0u;
        });
        for (const fen::Routine* routine :
             {&MemFree_routine, &LayerAnimCreate_routine, &LayerAnimRelease_routine, &ObjRecVeneer1d72c_routine,
              &Res56Fn1d9c8_routine, &Res56ImageToPanelB_routine, &GfxBlockLoadPalette_routine,
              &Rec12SetFields_routine, &LayerAnimPlayerClose_routine, &LayerAnimScreenClear_routine})
            Spy(routine->address);
    }
    void Unstarted() {
        Plant32(kSystemVar, 0);
        Plant32(kRefVar, 0);
        Plant32(kQueueVar, 0);
        Fill(kSystem, kSystemSize, 0xCC);
        Fill(kQueue, 132, 0xCC);
        Fill(kRefTable, 64, 0xCC);
    }
    void Init(u32 mode, u32 a, u32 b, u32 palette) {
        Call(Ov10FxSystemInit_routine, {mode, 0, 0, 0}, {a, b, palette});
    }
    std::vector<u32> R0s(const fen::Routine& routine) {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(routine.address)) out.push_back(c.r0);
        return out;
    }
};

TEST_F(FxSystemTest, StartLoadsEachModesPalettesAndSharedGraphics) {
    struct Case {
        u32 mode;
        std::vector<u32> files;
        u32 shared, palette;
        size_t paletteBlocks;
    };
    const Case cases[] = {
        {1, {292, 1}, kSceneHandle, 0x8345, 14},
        {0, {292, 0}, kGridHandle, 0, 13},
        {2, {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        Unstarted();
        fentest::MemoryWatch watch = WatchMemory();
        Init(c.mode, 0x11112222, 0x3333, 0x00008345); // a negative halfword: the palette field takes its low half
        // The block cleared over its 0xCC: every record free, the mode, the two offsets,
        // the shared resource and palette; the queue and table are their allocators' (below).
        std::vector<fentest::ChangedBytes> rows{fentest::At32(kSystemVar, kSystem), fentest::At32(kQueueVar, kQueue),
                                                fentest::At32(kRefVar, kRefTable),
                                                fentest::ZerosAt(kSystem, kSystemSize)};
        for (u32 i = 0; i < 32; i++) rows.push_back(fentest::At32(RecAt(i) + 12, 0xFFFFFFFF));
        rows =
            rows + std::vector{fentest::At32(kSystem + 0x2784, c.mode), fentest::At32(kSystem + 0x278C, 0x11112222),
                               fentest::At32(kSystem + 0x2794, 0x3333), fentest::At16(kSystem + 0x2788, c.shared),
                               fentest::At16(kSystem + 0x2790, c.palette)};
        watch.ExpectChanges(rows + watch.AsLeftWithin({{kQueue, kQueue + 132}, {kRefTable, kRefTable + 64}}));
        // The word after the last record is the first offset: past the clear's bytes it is stored
        // once, so the record loop stops short of it.
        size_t offsetStores = 0;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address == kSystem + 0x278C && st.width == 4) offsetStores++;
        EXPECT_EQ(offsetStores, 1u);
        EXPECT_EQ(Peek32(kQueue), c.mode);
        for (u32 e = 0; e < 8; e++) {
            EXPECT_EQ(Peek32(kRefTable + 8 * e), 0xFFFFFFFFu);
            EXPECT_EQ(Peek32(kRefTable + 8 * e + 4), 0u);
        }
        EXPECT_EQ(CallsTo(LayerAnimCreate_routine.address).size(), 1u);
        ExpectCallsTo(MemAlloc_routine, {{kSystemSize, 11}, {132, 11}, {64, 11}}); // (bytes, heap kind)
        // (table, pack 3, file, 0, stack word 0): the palette file, then the mode's shared graphics.
        std::vector<fentest::ArgList> loads;
        for (u32 file : c.files) loads.push_back({kResTable, 3, file, 0, 0});
        ExpectCallsTo(Res56LoadEx_routine, loads);
        EXPECT_EQ(CallsTo(GfxBlockLoadPalette_routine.address).size(), c.paletteBlocks);
        if (c.mode > 1) continue;
        // The palette file goes back once copied.
        ExpectCallsTo(ObjRecVeneer1d72c_routine, {{kResTable, kPalHandle}});
    }
    // The scene resource's graphics set-up and palette block; the grid palette file's data load.
    SetUp();
    Unstarted();
    {
        fentest::MemoryWatch watch = WatchMemory();
        Init(1, 0x11112222, 0x3333, 0x0004);
        // Scene mode in order: the blocks and the file-animation system, the palette file's thirteen blocks
        // through one frame descriptor and the file let go, then the shared graphics set up from A's low
        // half and their palette block by its number.
        const auto fields = CallsTo(Rec12SetFields_routine.address);
        ASSERT_EQ(fields.size(), 13u);
        const u32 desc = fields[0].r0;
        std::vector<fentest::CallRow> calls = {{MemAlloc_routine.address, {kSystemSize, 11}},
                                               {LayerAnimCreate_routine.address, {}},
                                               {MemAlloc_routine.address, {132, 11}},
                                               {MemAlloc_routine.address, {64, 11}},
                                               {Res56LoadEx_routine.address, {kResTable, 3, 292, 0, 0}}};
        for (u32 i = 0; i < 13; i++) {
            calls.push_back({Rec12SetFields_routine.address, {desc, 0x02200000 + 64 * i, 1, 16, 16, 255}});
            calls.push_back({GfxBlockLoadPalette_routine.address, {kTarget, desc, i}});
        }
        calls.insert(calls.end(), {{ObjRecVeneer1d72c_routine.address, {kResTable, kPalHandle}},
                                   {Res56LoadEx_routine.address, {kResTable, 3, 1, 0, 0}},
                                   {Res56Fn1d9c8_routine.address, {kSceneHandle, 0x2222, 0, 1, 0, 0}},
                                   {GfxBlockLoadPalette_routine.address, {kTarget, kFiles[1], 4}}});
        ExpectCallList(calls);
    }
    auto setup = CallsTo(Res56Fn1d9c8_routine.address);
    ASSERT_EQ(setup.size(), 1u);
    EXPECT_EQ(setup[0].r0, kSceneHandle);
    EXPECT_EQ(setup[0].r1, 0x2222u);
    EXPECT_EQ(setup[0].r2, 0u);
    EXPECT_EQ(setup[0].r3, 1u);
    EXPECT_EQ(setup[0].stack[0], 0u);
    EXPECT_EQ(setup[0].stack[1], 0u);
    ASSERT_FALSE(CallsTo(GfxBlockLoadPalette_routine.address).empty());
    auto last = CallsTo(GfxBlockLoadPalette_routine.address).back();
    EXPECT_EQ(last.r0, kTarget);
    EXPECT_EQ(last.r1, kFiles[1]);
    EXPECT_EQ(last.r2, 4u);
    SetUp();
    Unstarted();
    Init(0, 0x11112222, 0x3333, 0);
    ExpectCallsTo(Res56ImageToPanelB_routine, {{kPalHandle, 0x2222, 0, 0}});
}

TEST_F(FxSystemTest, PaletteFileBlocksGoThroughDescriptors) {
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov10FxLoadPalettes_routine, {kPalHandle, 0, 9});
        watch.ExpectUnchanged(); // each descriptor is filled in the frame
        auto fields = CallsTo(Rec12SetFields_routine.address);
        auto blocks = CallsTo(GfxBlockLoadPalette_routine.address);
        ASSERT_EQ(fields.size(), 13u);
        ASSERT_EQ(blocks.size(), 13u);
        for (u32 i = 0; i < 13; i++) {
            EXPECT_EQ(fields[i].r1, 0x02200000u + 64 * i);
            EXPECT_EQ(fields[i].r2, 1u);
            EXPECT_EQ(fields[i].r3, 16u);
            EXPECT_EQ(fields[i].stack[0], 16u);
            EXPECT_EQ(fields[i].stack[1], 255u);
            EXPECT_EQ(blocks[i].r0, kTarget);
            EXPECT_EQ(blocks[i].r1, fields[i].r0) << "the descriptor just filled";
            EXPECT_EQ(blocks[i].r2, i);
        }
        // One 12-byte descriptor of the frame, filled and handed on block by block.
        const u32 desc = fields[0].r0, sp = fentest::CallChecks().outerSp;
        EXPECT_LE(desc + 12, sp);
        EXPECT_GE(desc, fields[0].sp + 8) << "clear of the two stack words passed with it";
        std::vector<fentest::CallRow> calls;
        for (u32 i = 0; i < 13; i++) {
            calls.push_back({Rec12SetFields_routine.address, {desc, 0x02200000 + 64 * i, 1, 16, 16, 255}});
            calls.push_back({GfxBlockLoadPalette_routine.address, {kTarget, desc, i}});
        }
        ExpectCallList(calls);
    }
    SetUp();
    Call(Ov10FxLoadPalettes_routine, {kPalHandle, 2, 9});
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(FxSystemTest, ReleaseKeepsTheSharedGraphicsOfKindsOneAndTwo) {
    FreeAll();
    Fill(kRefTable, 64, 0);
    for (u32 kind : {1u, 2u, 3u, 0u}) {
        Record(kind, 0x40 + kind, 7, 0, 0);
        Plant32(RecAt(kind) + 8, kind);
        Plant32(RecAt(kind) + 64, kind);
        Put16(RecAt(kind) + 100, 0x50 + kind);
    }
    // Destroy and release run for real, recorded: each call is seen with its arguments.
    Through(Ov10FxDestroy_routine.address, &Ov10FxDestroy);
    Through(Ov10FxRelease_routine.address, &Ov10FxRelease);
    fentest::callLog.calls.clear();
    CallChanging(Ov10FxRelease_routine, {0x99}, {});           // no such effect
    ExpectCallList({{Ov10FxRelease_routine.address, {0x99}}}); // the test's own call; not even a destroy
    for (u32 kind : {1u, 2u, 3u}) {
        SCOPED_TRACE(kind);
        Put8(RecAt(kind) + 96, 1);
        // The record freed: its handle, no-wait flag and graphics handle.
        CallChanging(Ov10FxRelease_routine, {0x40 + kind},
                     {fentest::At32(RecAt(kind) + 12, 0xFFFFFFFF), fentest::At8(RecAt(kind) + 96, 0),
                      fentest::At16(RecAt(kind) + 100, 0)});
    }
    ExpectCallsTo(ObjRecVeneer1d72c_routine, {{kResTable, 0x53}});           // kind 3's own graphics only
    ExpectCallsTo(Ov10FxDestroy_routine, {{0x41, 0}, {0x42, 0}, {0x43, 1}}); // (handle, give its own graphics back)
    // Release-all takes the remaining live records, the last one too, each by its handle's
    // signed halfword.
    Put8(RecAt(0) + 96, 1);
    for (u32 i : {30u, 31u}) {
        Record(i, i == 30 ? 0x18030 : 0x31, 7, 1, 0); // 0x18030: released as 0xFFFF8030, no record's handle
        Plant32(RecAt(i) + 8, 0);
        Plant32(RecAt(i) + 64, 0);
        Put16(RecAt(i) + 100, 0x70 + i);
        Plant32(RecAt(i), 1); // row 1
    }
    fentest::callLog.calls.clear();
    CallChanging(Ov10FxReleaseAll_routine, {},
                 {fentest::At32(RecAt(0) + 12, 0xFFFFFFFF), fentest::At8(RecAt(0) + 96, 0),
                  fentest::At16(RecAt(0) + 100, 0), fentest::At32(RecAt(31) + 12, 0xFFFFFFFF),
                  fentest::At8(RecAt(31) + 96, 0), fentest::At16(RecAt(31) + 100, 0),
                  fentest::At32(kRefTable + 32 + 16, 0xFFFFFFFF),
                  fentest::At32(kRefTable + 32 + 20, 0)}); // row 1's file entry emptied
    ExpectCallsTo(ObjRecVeneer1d72c_routine, {{kResTable, 0x50}, {kResTable, 0x70 + 31}});
    // (handle) of each live record to the last, none for the word past the table.
    ExpectCallsTo(Ov10FxRelease_routine, {{0x40}, {0xFFFF8030u}, {0x31}});
}

TEST_F(FxSystemTest, StartingAgainStopsTheRunningSystemFirst) {
    Unstarted();
    Init(2, 0, 0, 0);
    Record(4, 0x10, 7, 0, 0);
    Plant32(RecAt(4) + 8, 3);
    Plant32(RecAt(4) + 64, 3);
    Put16(RecAt(4) + 100, 0x77);
    Put16(kSystem + 0x2788, 0x8009);
    fentest::callLog.calls.clear();
    Init(2, 0, 0, 0);
    // The live effect's own graphics, then the shared resource as a signed halfword.
    ExpectCallsTo(ObjRecVeneer1d72c_routine, {{kResTable, 0x77}, {kResTable, 0xFFFF8009u}});
    EXPECT_EQ(R0s(MemFree_routine), (std::vector<u32>{kRefTable, kQueue, kSystem}));
    EXPECT_EQ(CallsTo(LayerAnimRelease_routine.address).size(), 1u);
    EXPECT_EQ(Peek32(RecAt(4) + 12), 0xFFFFFFFFu);

    // Stopping clears the pointers; the small blocks' free routines then do nothing.
    fentest::callLog.calls.clear();
    Put16(kSystem + 0x2788, 0x8107);
    CallChanging(Ov10FxSystemFree_routine, {},
                 {fentest::At32(kSystemVar, 0), fentest::At32(kQueueVar, 0), fentest::At32(kRefVar, 0)});
    ExpectCallList({{ObjRecVeneer1d72c_routine.address, {kResTable, 0xFFFF8107}}, // the shared resource, signed
                    {MemFree_routine.address, {kRefTable}},
                    {MemFree_routine.address, {kQueue}},
                    {MemFree_routine.address, {kSystem}},
                    {LayerAnimRelease_routine.address, {}}});
    fentest::callLog.calls.clear();
    CallChanging(Ov10FxQueueFree_routine, {}, {});
    CallChanging(Ov10FxRefTableFree_routine, {}, {});
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(FxSystemTest, QueueAndReferenceTableResets) {
    Fill(kQueue, 132, 0xAB);
    fentest::MemoryWatch alloc = WatchMemory();
    Call(Ov10FxQueueAlloc_routine, {1});
    EXPECT_TRUE(CallsTo(MemAlloc_routine.address).empty());
    alloc.ExpectChanges({fentest::At32(kQueue, 1)}); // an existing queue keeps its entries

    Plant32(kQueue, 0xABAB0001); // the whole mode word goes
    fentest::MemoryWatch reset = WatchMemory();
    Call(Ov10FxQueueReset_routine, {});
    // Each entry's word 0, halfword +6 and word +12; the fields between keep their bytes.
    std::vector<fentest::ChangedBytes> changes = {fentest::At32(kQueue, 0)};
    for (u32 e = 0; e < 4; e++) {
        const u32 q = kQueue + 4 + 32 * e;
        changes.push_back(fentest::At32(q, 0));
        changes.push_back(fentest::At16(q + 6, 0));
        changes.push_back(fentest::At32(q + 12, 0));
    }
    reset.ExpectChanges(changes);

    std::vector<fentest::ChangedBytes> empty;
    for (u32 e = 0; e < 8; e++) {
        empty.push_back(fentest::At32(kRefTable + 8 * e, 0xFFFFFFFF));
        empty.push_back(fentest::At32(kRefTable + 8 * e + 4, 0));
    }
    Fill(kRefTable, 64, 0xAB);
    fentest::MemoryWatch refs = WatchMemory();
    Call(Ov10FxRefTableReset_routine, {});
    refs.ExpectChanges(empty); // every entry's key -1 and count 0, the last one too
    Fill(kRefTable, 64, 0xAB);
    fentest::MemoryWatch refAlloc = WatchMemory();
    Call(Ov10FxRefTableAlloc_routine, {});
    EXPECT_TRUE(CallsTo(MemAlloc_routine.address).empty());
    refAlloc.ExpectChanges(empty);
}

} // namespace
} // namespace fx_system_test
