// Rank points and the rank table over a planted table of 13 rows; query 22
// comes from the real eight-way query over a planted flag array.
#include "game/main/variables/tests/vars_fixture.h"

namespace rank_test {
namespace {
using namespace varstest;

constexpr u32 kBlock = 0x021D2000, kTable = 0x021D3000;
// Thresholds from row 7 up and the limit need their high halfwords.
constexpr s32 kThresholds[13] = {10,      20,      40,      80,       160,      320,     640,
                                 0x12800, 0x25600, 0x51200, 0x102400, 0x204800, 0x409600};
constexpr s32 kLimit = 0x01000001;
constexpr u32 kCapacity = 0xA0B0C000; // + the row

class RankTest : public VarsTest {
protected:
    void SetUp() override {
        VarsTest::SetUp();
        Plant32(0x02050C6C, kBlock);
        Plant32(0x02050CCC, kBlock);
        Plant32(0x02050C70, static_cast<u32>(kLimit));
        Plant32(0x02051800, kTable);
        for (u32 n = 0; n < 13; n++) {
            Plant32(kTable + 16 * n + 4, static_cast<u32>(kThresholds[n]));
            Plant32(kTable + 16 * n + 8, kCapacity + n);
        }
        Define(0x4E, 2, 0x100, 32);
        Mode(2);
    }
    void Open(bool open) { Put8(kArea + 0x100 + 22, open); }
    void Points(s32 p) { Plant32(kBlock + 12, static_cast<u32>(p)); }
    s32 Points() { return static_cast<s32>(Peek32(kBlock + 12)); }
};

TEST_F(RankTest, ScanCountsTheThresholdsReached) {
    struct Case {
        s32 points;
        bool open;
        u32 rank;
    } cases[] = {{9, true, 0},         {-5, true, 0},          {10, true, 1},
                 {19, false, 1},       {20000, true, 7},       {0x12800, false, 8},
                 {0x25600, false, 8},  {0x25600, true, 9},     {0x204800 - 1, true, 11},
                 {0x204800, true, 12}, {0x7FFFFFFF, true, 12}, {0x7FFFFFFF, false, 8}};
    for (const Case& c : cases) {
        Points(c.points);
        Open(c.open);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(RankTableScan_routine, {}).r0, c.rank) << c.points << " " << c.open;
        watch.ExpectUnchanged();
        EXPECT_EQ(CallChanging(GameVarArrCapacity_routine, {}, {}), kCapacity + c.rank);
    }
    EXPECT_EQ(CallChanging(RankRowAddr_routine, {5}, {}), kTable + 80);
}

TEST_F(RankTest, PointsAreCappedByTheOpenRanks) {
    struct Case {
        s32 before, delta;
        bool open;
        s32 after;
    } cases[] = {{0, 100, false, 100},
                 {0x12000, 0x900, false, 0x12800},
                 {0x12000, 0x900, true, 0x12900},
                 {0x3000, 0x10, false, 0x3010},
                 {kLimit - 1000, 5000, true, kLimit},
                 {50, -80, false, -30},
                 {50, -80, true, -30},
                 {-30, -0x7FFFFFF0, true, kLimit} /* wraps to the top, then capped */,
                 {0x20000, 1, false, 0x12800}};
    for (const Case& c : cases) {
        Points(c.before);
        Open(c.open);
        MemoryWatch watch = WatchMemory();
        Call(RankPointsAdd_routine, {static_cast<u32>(c.delta)});
        watch.ExpectChanges({At32(kBlock + 12, static_cast<u32>(c.after))});
        if (HasFailure()) FAIL() << c.before << " + " << c.delta;
    }
    // Closed ranks: any amount leaves the rank at 8 at most.
    Open(false);
    Points(0);
    Call(RankPointsAdd_routine, {0x10000000});
    EXPECT_EQ(Call(RankTableScan_routine, {}).r0, 8u);
}

} // namespace
} // namespace rank_test
