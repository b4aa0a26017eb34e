// The small routines of overlay 10 against hand-worked tables.
#include <vector>

#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/tests/fixture/game_test.h"

namespace small_test {
namespace {
using fen::s32;
using fen::u32;

class Ov10SmallTest : public fentest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        PlantOverlaySignature(10);
    }
};

TEST_F(Ov10SmallTest, GridCellReadsInsideOnly) {
    constexpr u32 kCells = 0x02140000;
    for (u32 i = 0; i < 12; i++) Put16(kCells + 2 * i, 0x100 + i);
    struct Case {
        u32 x, y, want;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 0}, {1, 0, 1}, {3, 2, 11 & 3}, {2, 1, 6 & 3},
        {4, 0, 0xEE}, {0, 3, 0xEE}, {0xFFFFFFFF, 0, 0xEE}, {0, 0xFFFFFFFF, 0xEE}, {0x80000000, 1, 0xEE},
    };
    // clang-format on
    fentest::MemoryWatch watch = WatchMemory();
    for (const Case& c : cases)
        EXPECT_EQ(Call(Ov10GridCell2Bit_routine, {c.x, c.y, 4, 3}, {kCells, 0xEE}).r0, c.want) << c.x << "," << c.y;
    watch.ExpectUnchanged();
}

TEST_F(Ov10SmallTest, ClampFourPoints) {
    constexpr u32 kPoints = 0x02140000;
    const s32 in[8] = {-16, 208, 272, -16, -17, 209, 300, -300};
    const s32 out[8] = {-16, 208, 272, -16, -16, 208, 272, -16};
    for (u32 i = 0; i < 8; i++) Put16(kPoints + 2 * i, static_cast<u32>(in[i]));
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov10ClampFourPoints_routine, {kPoints});
    // Every point is stored back, clamped or not.
    std::vector<fentest::ChangedBytes> stored;
    for (u32 i = 0; i < 8; i++) stored.push_back(fentest::At16(kPoints + 2 * i, static_cast<u32>(out[i])));
    watch.ExpectChanges(stored);
    // Points far out on both axes, so that each clamped halfword differs from the old one in its high byte too.
    const s32 far[8] = {-300, -17, 1000, 300, -17, 0x7FFF, -0x8000, 500};
    const s32 clamped[8] = {-16, -16, 272, 208, -16, 208, -16, 208};
    for (u32 i = 0; i < 8; i++) Put16(kPoints + 2 * i, static_cast<u32>(far[i]));
    fentest::MemoryWatch farWatch = WatchMemory();
    Call(Ov10ClampFourPoints_routine, {kPoints});
    std::vector<fentest::ChangedBytes> farStored;
    for (u32 i = 0; i < 8; i++) farStored.push_back(fentest::At16(kPoints + 2 * i, static_cast<u32>(clamped[i])));
    farWatch.ExpectChanges(farStored);
}

TEST_F(Ov10SmallTest, IdValueClamp) {
    struct Case {
        u32 cap, base, max, value;
        u32 want;
    };
    // clang-format off
    const Case cases[] = {
        {10, 2, 20, 5,          7},
        {10, 2, 20, 50,         12},   // capped first
        {10, 2, 9,  50,         9},
        {10, 0, 20, 0xFFFFFFF0, 1},
        {10, 0, 0,  0xFFFFFFF0, 1},    // maximum 0: a sum below 1 still gives 1
        {10, 1, 0,  0,          0},    // and a sum of 1 or more gives 0
    };
    // clang-format on
    constexpr u32 kOut = 0x02140000;
    for (const Case& c : cases) {
        SetUp();
        Returns(DefId180Map_routine.address, c.cap);
        Returns(DefIdLevelBase_routine.address, c.base);
        Returns(DefIdByteB_routine.address, c.max);
        SCOPED_TRACE(testing::Message() << c.value << "/" << c.max);
        Fill(kOut, 4, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov10IdValueClamp_routine, {kOut, kOut + 1, 33, c.value});
        watch.ExpectChanges({fentest::At8(kOut, c.want), fentest::At8(kOut + 1, c.max)});
        ExpectCallList({{DefId180Map_routine.address, {33}},
                        {DefIdLevelBase_routine.address, {33}},
                        {DefIdByteB_routine.address, {33}}});
    }
}

TEST_F(Ov10SmallTest, StepSequenceHoldsEachValue) {
    // The steps run over a 64 KiB boundary, so that the step pointer is seen stored whole.
    constexpr u32 kSeqVar = 0x02140000, kTable = 0x02140100, kSeq = 0x0214FFF2, kOutA = 0x02140300;
    Plant32(0x022C2834, kSeqVar);
    Plant32(0x022C2884, kSeqVar);
    Plant32(0x022C2888, 0xFF);
    Plant32(kTable + 4, kSeq);
    Put16(kSeq, 0x9234); // an unsigned halfword, widened to its word
    Put16(kSeq + 2, 63);
    const u32 steps[][2] = {{0x1A, 2}, {0x2B, 0}, {0x13C, 1}, {0x4D, 0x100}};
    for (u32 i = 0; i < 4; i++) {
        Put16(kSeq + 6 + 4 * i, steps[i][0]);
        Put16(kSeq + 8 + 4 * i, steps[i][1]);
    }
    // The second header value is held to 62 at most, as an unsigned halfword.
    for (u32 second : {63u, 62u, 61u, 0x8005u}) {
        SCOPED_TRACE(second);
        Put16(kSeq + 2, second);
        PlantDistinct(kOutA, 8, second);
        PlantDistinct(kSeqVar, 8, 1);
        CallChanging(Ov10StepSeqBegin_routine, {kOutA, kOutA + 4, kTable, 1},
                     {fentest::At32(kOutA, 0x9234), fentest::At32(kOutA + 4, second > 62 ? 62 : second),
                      fentest::At32(kSeqVar + 4, kSeq + 6), fentest::At16(kSeqVar + 2, 0)});
    }
    // Each step's value is held for its count of further calls; the value is masked by 0xFF.
    const struct {
        u32 result;
        std::vector<fentest::ChangedBytes> changes;
    } calls[] = {
        {0x1A, {fentest::At16(kSeqVar, 0x1A), fentest::At32(kSeqVar + 4, kSeq + 10), fentest::At16(kSeqVar + 2, 2)}},
        {0x1A, {fentest::At16(kSeqVar + 2, 1)}},
        {0x1A, {fentest::At16(kSeqVar + 2, 0)}},
        {0x2B, {fentest::At16(kSeqVar, 0x2B), fentest::At32(kSeqVar + 4, kSeq + 14), fentest::At16(kSeqVar + 2, 0)}},
        {0x3C, {fentest::At16(kSeqVar, 0x13C), fentest::At32(kSeqVar + 4, kSeq + 18), fentest::At16(kSeqVar + 2, 1)}},
        {0x3C, {fentest::At16(kSeqVar + 2, 0)}},
        // A hold past a byte still counts down from its whole halfword.
        {0x4D,
         {fentest::At16(kSeqVar, 0x4D), fentest::At32(kSeqVar + 4, kSeq + 22), fentest::At16(kSeqVar + 2, 0x100)}},
        {0x4D, {fentest::At16(kSeqVar + 2, 0xFF)}},
    };
    for (const auto& c : calls) EXPECT_EQ(CallChanging(Ov10StepSeqNext_routine, {}, c.changes), c.result);
    // The value is an unsigned halfword: a mask past it shows no sign bits.
    Plant32(0x022C2888, 0x000FFFFF);
    Put16(kSeqVar, 0x9234);
    Put16(kSeqVar + 2, 3);
    EXPECT_EQ(CallChanging(Ov10StepSeqNext_routine, {}, {fentest::At16(kSeqVar + 2, 2)}), 0x9234u);
}

TEST_F(Ov10SmallTest, TablesPointsAndPalette) {
    constexpr u32 kVar = 0x02140000, kHeader = 0x02140010, kEntries = 0x02141000;
    Plant32(0x022C2508, kVar);
    Plant32(kVar, kHeader);
    Plant32(kHeader, kEntries);
    Put16(kHeader + 8, 100);
    EXPECT_EQ(CallChanging(Ov10Entry8ById_routine, {100}, {}), kEntries);
    EXPECT_EQ(CallChanging(Ov10Entry8ById_routine, {103}, {}), kEntries + 24);
    EXPECT_EQ(CallChanging(Ov10Entry8ById_routine, {99}, {}), kEntries + 8 * 0xFFFF);
    // A first id past a byte.
    Put16(kHeader + 8, 0x164);
    EXPECT_EQ(CallChanging(Ov10Entry8ById_routine, {0x166}, {}), kEntries + 16);

    constexpr u32 kQVar = 0x02140020, kQ = 0x02142000, kP1 = 0x02140040, kP2 = 0x02140048;
    Plant32(0x022C3288, kQVar);
    Plant32(kQVar, kQ);
    PlantDistinct(kQ, 0x40);
    Plant32(kQ + 52, 0x1FFFF); // the count carries into its upper half
    // Whole words, each its own: a narrower copy or a neighbour's word shows.
    Plant32(kP1, 0x8011000B);
    Plant32(kP1 + 4, 0x9012000C);
    Plant32(kP2, 0xA0210015);
    Plant32(kP2 + 4, 0xB0220016);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov10PointRecordSet_routine, {kP1, kP2, 0xC, 0xD}, {0x80000003});
    const u32 want[] = {0x300,      0,          0xA0210015, 0xB0220016, 0x8011000B, 0x9012000C,
                        0x8011000B, 0x9012000C, 0xD,        0xC,        0xC,        0x20000};
    std::vector<fentest::ChangedBytes> changed;
    for (u32 i = 0; i < 12; i++) changed.push_back(fentest::At32(kQ + 8 + 4 * i, want[i]));
    watch.ExpectChanges(changed);

    constexpr u32 kCard = 0x02143000;
    Plant32(kCard + 0x08, 0x00012010); // a byte count past a halfword
    Plant32(kCard + 0x18, 0x02150000);
    Plant32(kCard + 0x28, 0x02151000);
    Plant32(kCard + 0x34, 0x02152000);
    Spy(MemCopy32_routine.address);
    Spy(PaletteWorkMarkPending_routine.address);
    fentest::callLog.calls.clear();
    CallChanging(Ov10PaletteCopy_routine, {kCard}, {});
    ExpectCallList({{MemCopy32_routine.address, {0x02151000, 0x02150000, 0x00012010}}, // (dst, src, bytes)
                    {PaletteWorkMarkPending_routine.address, {0x02152000}}});
}

} // namespace
} // namespace small_test
