// Pack-4 loaders: entry index per section and id run, what reaches the
// loading routines, and the map-pair fill.
#include <vector>

#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/tests/fixture/game_test.h"

namespace pack_loaders_test {
namespace {
using fen::s32;
using fen::u32;

constexpr u32 kData = 0x02150000, kContent = 0x02150040, kRecord = 0x02140000, kTarget = 0x02141000;

class PackLoadersTest : public fentest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        PlantOverlaySignature(10);
        Fake(PackLoadEntry_routine.address, [this](u32* r) {
            Plant32(r[2], kData);
            Plant32(r[2] + 4, 0x80012100); // whole words: a narrower copy shows
        });
        Fake(RelocContainerOpen_routine.address, [this](u32* r) {
            Plant32(r[0], kContent);
            return 1u;
        });
        for (u32 a : {ObjRecVeneer1ff4c_routine.address, Res56UnpackVeneer_routine.address,
                      FileBufferFree_routine.address, BgMapPutCell_routine.address, BgMapMarkDirty_routine.address})
            Spy(a);
        Plant32(0x022C271C, 0x87654321);
    }
};

TEST_F(PackLoadersTest, EntryIndexBySectionAndRun) {
    struct Case {
        const fen::Routine& routine;
        bool record;
        u32 low, high;
        u32 loader, arg169, arg170;
    };
    const Case cases[] = {
        {Ov10PackRes0Open_routine, true, 0, 680, 0, 0, 0},
        {Ov10PackRes1Load_routine, false, 170, 767, Res56UnpackVeneer_routine.address, 0x930, 0x800},
        {Ov10PackRes2Load_routine, false, 340, 709, Res56UnpackVeneer_routine.address, 0x87654321, 0x87654321},
        {Ov10PackRes3Load_routine, false, 510, 738, ObjRecVeneer1ff4c_routine.address, 0, 0},
        {Ov10PackRes4Open_routine, true, 680, 796, 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (u32 id : {0u, 169u, 170u, 198u}) {
            SetUp();
            PlantDistinct(kRecord, 12, id);
            fentest::MemoryWatch watch = WatchMemory();
            Call(c.routine, {c.record ? kRecord : kTarget, id, 9});
            SCOPED_TRACE(id);
            auto load = CallsTo(PackLoadEntry_routine.address);
            ASSERT_EQ(load.size(), 1u);
            const u32 buffer = load[0].r2, index = id + (id < 170 ? c.low : c.high);
            const u32 content = CallsTo(RelocContainerOpen_routine.address).at(0).r0;
            if (c.record) {
                // The record keeps the buffer: the loader's two words, the content at +8.
                ExpectCallList({{PackLoadEntry_routine.address, {4, index, kRecord, 9}},
                                {RelocContainerOpen_routine.address, {content, kData}}});
                watch.ExpectChanges({fentest::At32(kRecord, kData), fentest::At32(kRecord + 4, 0x80012100),
                                     fentest::At32(kRecord + 8, kContent)});
                continue;
            }
            // The buffer's words in the frame, given back once the content is loaded.
            ExpectCallList({{PackLoadEntry_routine.address, {4, index, buffer, 9}},
                            {RelocContainerOpen_routine.address, {content, kData}},
                            {c.loader, {kTarget, id < 170 ? c.arg169 : c.arg170, kContent}},
                            {FileBufferFree_routine.address, {buffer}}});
            watch.ExpectUnchanged();
        }
    }
    // The run boundary, as the id routines see it.
    for (u32 id : {169u, 170u, 0xFFFFFFFFu, 0x80000000u}) {
        const bool high = static_cast<s32>(id) >= 170;
        EXPECT_EQ(CallChanging(Ov10IdAtLeast170_routine, {id}, {}), high ? 1u : 0u) << id;
    }
    EXPECT_EQ(CallChanging(Ov10PackRes1Index_routine, {169}, {}), 339u);
    EXPECT_EQ(CallChanging(Ov10PackRes1Index_routine, {170}, {}), 937u);
    EXPECT_EQ(CallChanging(Ov10PackRes1Index_routine, {0xFFFFFFFF}, {}), 169u);
}

TEST_F(PackLoadersTest, MapPairFillResetsBothMaps) {
    constexpr u32 kCard = 0x02142000, kCells = 0x02143000, kMapA = 0x02144000, kMapB = 0x02145000;
    Plant32(kCard + 0x14, kCells);
    Plant32(kCard + 0x2C, kMapA);
    Plant32(kCard + 0x30, kMapB);
    Put16(kCells + 0x480, 0x8123); // a cell with its top bit set: read unsigned
    std::vector<u32> a(1024, 9), b(1024, 9);
    Fake(BgMapPutCell_routine.address, [&](u32* r) {
        // (a panel map, the caller's {column, row} word pair, the cell)
        ASSERT_TRUE(r[0] == kMapA || r[0] == kMapB) << std::hex << r[0];
        ASSERT_EQ(r[1] % 4, 0u);
        const u32 x = Peek32(r[1]), y = Peek32(r[1] + 4);
        ASSERT_LT(x, 32u);
        ASSERT_LT(y, 32u);
        (r[0] == kMapA ? a : b)[y * 32 + x] = r[2];
    });
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov10MapPairFill_routine, {kCard});
    watch.ExpectUnchanged(); // every cell through the map routines
    EXPECT_EQ(a, std::vector<u32>(1024, 0));
    EXPECT_EQ(b, std::vector<u32>(1024, 0x8123));
    // Cell by cell, row-major, map A then B; every call hands the same word
    // pair, rewritten for the next cell, at the foot of the frame (five saved
    // registers and the pair itself).
    const u32 pair = fentest::CallChecks().outerSp - 20 - 8;
    std::vector<std::vector<u32>> cells;
    for (u32 i = 0; i < 1024; i++) cells.push_back({kMapA, pair, 0}), cells.push_back({kMapB, pair, 0x8123});
    ExpectCallsTo(BgMapPutCell_routine, cells);
    ExpectCallsTo(BgMapMarkDirty_routine, {{kMapA}, {kMapB}});
}

} // namespace
} // namespace pack_loaders_test
