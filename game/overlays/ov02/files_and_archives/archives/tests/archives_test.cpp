// The archive descriptor pool over the real heap, rings and file loading,
// with the ROM file system as the fixture's host table.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace archives_test {
namespace {
using namespace ov02test;

class Ov2ArchivePoolTest : public Ov2Test {
protected:
    static constexpr u32 kPoolGlobal = 0x021000D0, kArchiveGlobal = 0x021000D4, kArchiveBlock = 0x02101100;
    static constexpr u32 kCountRing = 0x02101200, kName = 0x02101300, kSuffix = 0x02101380;
    static constexpr u32 kFirstBlock = 0x00A1B240;

    void SetUp() override {
        Ov2Test::SetUp();
        CreateHeap();
        for (u32 pool : {0x02338EC0u, 0x02338F2Cu, 0x02338F58u}) Plant32(pool, kPoolGlobal);
        // File loading's count ring and compressed suffix.
        Plant32(0x0234CF70, kArchiveGlobal), Plant32(0x0234CFA8, kArchiveGlobal);
        Plant32(kArchiveGlobal, kArchiveBlock), Plant32(kArchiveBlock + 132, kCountRing);
        PlantRing(kCountRing, 33, std::vector<u32>(32, 0));
        Plant32(0x0234CF74, kSuffix), PlantString(kSuffix, "_lz");
        UseFileSystem();
        UseListDoubles();
        // An archive whose first block's size word has three bytes set (the base is only an address).
        std::vector<u8> file(0x100, 0);
        file[36] = kFirstBlock & 0xFF, file[37] = kFirstBlock >> 8 & 0xFF, file[38] = kFirstBlock >> 16;
        files["msg/arc.bin"] = file;
        PlantString(kName, "msg/arc.bin");
        Call(Ov2ArchivePoolCreate_routine, {});
        pool = Peek32(kPoolGlobal);
    }
    u32 Load() { return Call(Ov2ArchiveLoad_routine, {kName}).r0; }
    u32 pool = 0;
};

TEST_F(Ov2ArchivePoolTest, PoolRingHandsOutItsEightDescriptors) {
    // A second pool, as the first: the zeroed block in the global, its ring filled with the eight.
    // The heap aligns every block to 4 whatever is asked: the request shows the alignment.
    OverlayThrough(2, Ov2AllocZero_routine.address, &Ov2AllocZero), ForgetCalls();
    MemoryWatch watch = WatchMemory();
    Call(Ov2ArchivePoolCreate_routine, {});
    const u32 again = Peek32(kPoolGlobal), ring = Peek32(again + kArchivePoolRing);
    ExpectAllocation(again, kArchivePoolBytes, 4);
    // The pool's own request first, (size, alignment); its ring's follows.
    const std::vector<fentest::Call> allocs = CallsTo(Ov2AllocZero_routine.address);
    ASSERT_FALSE(allocs.empty());
    EXPECT_EQ((std::vector<u32>{allocs[0].r0, allocs[0].r1}), (std::vector<u32>{kArchivePoolBytes, 4}));
    watch.ExpectChanges(HeapBookkeeping() +
                        std::vector<ChangedBytes>{At32(kPoolGlobal, again), ZerosAt(again, 96),
                                                  At32(again + kArchivePoolRing, ring)} +
                        FilledRing(ring, 8, again, 12));
    pool = again;
    EXPECT_EQ(Peek16(ring + kRingCapacity), 9u);
    EXPECT_EQ(Peek8(ring + kRingTop), 8u);
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(Peek32(ring + 4 + 4 * i), pool + 12 * i);
    EXPECT_EQ(Peek32(pool - 16 + kMemSize), 100u);
}

TEST_F(Ov2ArchivePoolTest, LoadedArchiveIsReachedThroughItsTableAndBase) {
    const u32 ring = Peek32(pool + kArchivePoolRing), next = Peek32(ring + kRingSlots + 4 * 7);
    MemoryWatch watch = WatchMemory();
    const u32 d = Load();
    const u32 f = Peek32(d + kArchiveFile);
    EXPECT_EQ(d, next) << "the pool ring's top descriptor";
    ExpectAllocation(f, 0x100, 4);
    // The descriptor popped and filled, the file in its block, one count taken off file loading's ring (the
    // later division of the two pops left in the divider).
    watch.ExpectChanges(HeapBookkeeping() +
                        std::vector<ChangedBytes>{{f, files["msg/arc.bin"]},
                                                  At8(ring + kRingTop, 7),
                                                  At8(kCountRing + kRingTop, 31),
                                                  At32(d + kArchiveFile, f),
                                                  At32(d + kArchiveTable, f + 48),
                                                  At32(d + kArchiveBase, f + 40 + kFirstBlock)} +
                        Division(31 + 33, 33));
    EXPECT_EQ(Peek32(d + kArchiveTable), f + 48);
    EXPECT_EQ(Peek32(d + kArchiveBase), f + 40 + kFirstBlock);
    EXPECT_EQ(Bytes(f, 0x100), files["msg/arc.bin"]);
}

TEST_F(Ov2ArchivePoolTest, EightLoadsGetDistinctDescriptorsAndAReleaseGivesOneBack) {
    std::set<u32> seen;
    u32 last = 0;
    for (u32 i = 0; i < 8; i++) {
        last = Load();
        EXPECT_GE(last, pool);
        EXPECT_LT(last, pool + 96);
        EXPECT_EQ((last - pool) % 12, 0u);
        seen.insert(last);
    }
    EXPECT_EQ(seen.size(), 8u);
    const u32 file = Peek32(last + kArchiveFile), ring = Peek32(pool + kArchivePoolRing);
    const std::vector<u32> headers = HeapHeaders();
    MemoryWatch watch = WatchMemory();
    Call(Ov2ArchiveRelease_routine, {last});
    // The file's block freed and its count given back; the descriptor pushed onto the empty pool ring.
    watch.ExpectChanges(HeapBookkeeping(kArena, headers) +
                        std::vector<ChangedBytes>{At32(kCountRing + kRingSlots + 4 * (32 - 8), 0),
                                                  At8(kCountRing + kRingTop, 32 - 7), At32(ring + kRingSlots, last),
                                                  At8(ring + kRingTop, 1)} +
                        Division(1, 9));
    bool freed = true;
    for (const HeapBlock& b : Blocks(kArena + kHeapUsedList)) freed &= b.header != file - 16;
    EXPECT_TRUE(freed);
    EXPECT_EQ(Load(), last);
}

TEST_F(Ov2ArchivePoolTest, ForwardPassesItsLiteralArgument) {
    constexpr u32 kTarget = 0x0234A000;
    Plant32(0x02338ED0, kTarget), Plant32(0x02338ED4, 0x8E7D0ABC);
    Ov2Fake(kTarget, [](u32*) { return 0x5Au; });
    ForgetCalls();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2ArchivePoolForward_routine, {}).r0, 0x5Au) << "the target's result";
    watch.ExpectUnchanged();
    ExpectCallList({{kTarget, {0x8E7D0ABC}}});
}

} // namespace
} // namespace archives_test
