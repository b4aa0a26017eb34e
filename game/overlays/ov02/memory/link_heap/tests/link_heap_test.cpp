// The masked memory and list base on the overlay's real heap, rings, task
// queues and interrupt-mask routines: release, pointer pools, lists, task
// insertion and removal, and the area allocator over the two range channels.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace link_heap_test {
namespace {
using namespace ov02test;

class Ov2LinkHeapTest : public Ov2Test {
protected:
    void SetUp() override {
        Ov2Test::SetUp();
        CreateHeap();
        Plant32(kHeapHandleReleasePool, kHeapHandle);
    }
    u32 Alloc(u32 size) { return Call(Ov2Alloc_routine, {size, 4}).r0; }
    size_t Used() { return Blocks(Peek32(kHeapHandle) + kHeapUsedList).size(); }
};

TEST_F(Ov2LinkHeapTest, ReleaseEntriesGiveTheBlockBackAndAcceptZero) {
    for (const fen::Routine* release :
         {&Ov2Release_routine, &Ov2MaskedCallB_at_0234F0EC_routine, &Ov2MaskedCallB_routine}) {
        SCOPED_TRACE(release->address);
        const size_t before = Used();
        const u32 block = Alloc(40);
        ASSERT_EQ(Used(), before + 1);
        const auto out = Call(*release, {block, 0x11, 0x22, 0x33});
        EXPECT_EQ(Used(), before);
        EXPECT_EQ(Ie(), 0x3Fu) << "the V-blank source is enabled again";
        if (release != &Ov2Release_routine) {
            EXPECT_EQ(out.r1, 0x11u) << "r1-r3 come back from the spill";
        }
        Call(*release, {0});
        EXPECT_EQ(Used(), before) << "0 frees nothing";
        EXPECT_EQ(Ie(), 0x3Fu);
    }
}

TEST_F(Ov2LinkHeapTest, PoolForThreeHoldsThreeAndStopsOnAFourth) {
    const u32 pool = Call(Ov2AllocRecordB_routine, {3}).r0;
    EXPECT_EQ(Peek16(pool + kRingCapacity), 4u);
    EXPECT_EQ(Peek8(pool + kRingBottom), 0u);
    EXPECT_EQ(Peek8(pool + kRingTop), 0u);
    EXPECT_EQ(Call(Ov2RingPop_routine, {pool}).r0, 0u) << "a new pool is empty";
    for (u32 p : {0xA0u, 0xA1u, 0xA2u}) Call(Ov2RingPush_routine, {pool, p});
    EXPECT_FALSE(Finishes(Ov2RingPush_routine.address, {pool, 0xA3})) << "a fourth pointer stops the system";
    EXPECT_EQ(Call(Ov2RingPop_routine, {pool}).r0, 0xA2u);
}

TEST_F(Ov2LinkHeapTest, EmptyListAndMaskedLinkAndUnlink) {
    const u32 list = Call(Ov2AllocRecord_routine, {}).r0;
    EXPECT_EQ(Peek32(list + 0), 0u);
    EXPECT_EQ(Peek32(list + 4), list + 8);
    EXPECT_EQ(Peek32(list + 8), list);
    EXPECT_EQ(Peek32(list + 12), 0u);
    const u32 a = 0x02101000, b = 0x02101010;
    Fill(a, 32, 0xEE);
    Call(Ov2IrqMaskedA_routine, {list + 8, a}); // head, a, tail
    Call(Ov2IrqMaskedA_routine, {a, b});        // head, b, a, tail
    EXPECT_EQ(Peek32(list + 4), b);
    EXPECT_EQ(Peek32(b + kLinkPrev), list);
    EXPECT_EQ(Peek32(b + kLinkNext), a);
    EXPECT_EQ(Peek32(a + kLinkPrev), b);
    EXPECT_EQ(Peek32(a + kLinkNext), list + 8);
    EXPECT_EQ(Peek32(list + 8), a);
    Call(Ov2IrqMaskedB_routine, {b});
    EXPECT_EQ(Peek32(list + 4), a);
    EXPECT_EQ(Peek32(a + kLinkPrev), list);
    EXPECT_EQ(Peek32(b + kLinkPrev), 0u);
    EXPECT_EQ(Peek32(b + kLinkNext), 0u);
    EXPECT_EQ(Ie(), 0x3Fu);
}

TEST_F(Ov2LinkHeapTest, TasksKeepPriorityOrderAndRemovalFreesAnOwnedArgument) {
    PlantQueues(4);
    Plant32(kQueueTableReleasePool, kQueueTableGlobal);
    const u32 routine = 0x02340000;
    const u32 e5a = Call(Ov2TaskPostCore_routine, {1, routine, 0x51, 5}, {0}).r0;
    const u32 e3 = Call(Ov2TaskPostCore_routine, {1, routine, 0x31, 3}, {0}).r0;
    const u32 owned = Alloc(24);
    const u32 e5b = Call(Ov2TaskPostCore_routine, {1, routine, owned, 5}, {1}).r0;
    EXPECT_EQ(Queued(1), (std::vector<u32>{e3, e5a, e5b}));
    EXPECT_EQ(Ie(), 0x3Fu);
    const size_t used = Used();
    Call(Ov2MaskedReleaseA_routine, {1, e5b});
    EXPECT_EQ(Used(), used - 1) << "the owned argument block is released";
    EXPECT_EQ(Peek32(e5b + kTaskArg), 0u);
    Call(Ov2MaskedReleaseA_routine, {1, e3});
    EXPECT_EQ(Peek32(e3 + kTaskArg), 0x31u) << "an argument the entry does not own stays";
    EXPECT_EQ(Used(), used - 1);
    EXPECT_EQ(Queued(1), (std::vector<u32>{e5a}));
    const u32 freeRing = Peek32(QueueAt(1) + kQueueRing);
    EXPECT_EQ(Call(Ov2RingPop_routine, {freeRing}).r0, e3) << "the entries are back in the queue's pool";
    EXPECT_EQ(Call(Ov2RingPop_routine, {freeRing}).r0, e5b);
    EXPECT_EQ(Queued(0), std::vector<u32>{}) << "the other queue is untouched";
}

// Two range channels: head (offset 0, size 0), tail at offset 96, and a pool
// of the channel's first 8 node records.
class Ov2RangeTest : public Ov2LinkHeapTest {
protected:
    static constexpr u32 kGlobal = 0x02100090, kChannels = 0x02105000, kNodes = 0x02105400, kOut = 0x02100094;
    void SetUp() override {
        Ov2LinkHeapTest::SetUp();
        Plant32(kRangePoolsAllocPool, kGlobal), Plant32(kRangePoolsReleasePool, kGlobal);
        Plant32(kGlobal, kChannels);
        Fill(kChannels, 2 * kRangePoolBytes, 0);
        for (u32 c = 0; c < 2; c++) {
            const u32 C = kChannels + c * kRangePoolBytes, ring = kNodes + 0x200 * c;
            std::vector<u32> nodes;
            for (u32 i = 0; i < 8; i++) nodes.push_back(C + kRangeRecordBytes * i);
            PlantRing(ring, 9, nodes);
            Plant32(C + kRangeRing, ring);
            Plant32(C + kRangeHead + kLinkNext, C + kRangeTail);
            Plant32(C + kRangeTail + kLinkPrev, C + kRangeHead);
            Put16(C + kRangeTail + kRangeKey, 96);
        }
    }
    static u32 Channel(u32 c) { return kChannels + c * kRangePoolBytes; }
    // Offset and size of every node between head and tail.
    std::vector<std::pair<u32, u32>> Ranges(u32 c) {
        std::vector<std::pair<u32, u32>> out;
        for (u32 n = Peek32(Channel(c) + kRangeHead + kLinkNext); n != Channel(c) + kRangeTail && out.size() < 20;
             n = Peek32(n + kLinkNext))
            out.push_back({Peek16(n + kRangeKey), Peek16(n + kRangeSize)});
        return out;
    }
    u32 Take(u32 c, u32 bytes, u32 direction) {
        Plant32(kOut, 0xDEADBEEF);
        const u32 node = Call(Ov2BlockAllocB_routine, {c, bytes, direction, kOut}).r0;
        EXPECT_EQ(Peek32(kOut), Peek16(node + kRangeKey)) << "the offset is stored as a word";
        return node;
    }
};

TEST_F(Ov2RangeTest, GapsAreFoundFromTheBottomAndFromTheTop) {
    // A fixed node at offset 10, size 4 units.
    const u32 fixed = Take(0, 16, 0);
    Put16(fixed + kRangeKey, 10);
    struct Case {
        u32 bytes, direction, offset, units;
    };
    const Case cases[] = {
        {40, 0, 0, 10},   // 0 + 10 <= 10: the gap below the fixed node fits exactly
        {40, 0, 14, 10},  // the next one lands behind the fixed node
        {8, 1, 94, 2},    // from the top: 96 - 2
        {1, 0, 24, 1},    // a single byte takes one unit
        {0, 0, 0, 0},     // no bytes: no unit, still linked at the first gap of 0 or more
        {276, 1, 25, 69}, // from the top: 94 - 69 = 25, the end of the node below: an exact fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const u32 node = Take(0, c.bytes, c.direction);
        EXPECT_EQ(Peek16(node + kRangeKey), c.offset);
        EXPECT_EQ(Peek16(node + kRangeSize), c.units);
    }
    EXPECT_EQ(Ranges(0),
              (std::vector<std::pair<u32, u32>>{{0, 0}, {0, 10}, {10, 4}, {14, 10}, {24, 1}, {25, 69}, {94, 2}}));
    EXPECT_EQ(Ranges(1), (std::vector<std::pair<u32, u32>>{})) << "channel 1 untouched";
    EXPECT_EQ(Ie(), 0x3Fu);
    // The compares are signed: -8 bytes need -2 units, which fit below any offset.
    const u32 node = Take(1, static_cast<u32>(-8), 0);
    EXPECT_EQ(Peek16(node + kRangeKey), 0u);
    EXPECT_EQ(Peek16(node + kRangeSize), 0xFFFEu);
}

TEST_F(Ov2RangeTest, AFullRangeStopsTheSystemEitherWay) {
    Take(0, 4 * 90, 0); // units 0-89 of 96
    for (u32 direction : {0u, 1u}) {
        SCOPED_TRACE(direction);
        EXPECT_FALSE(Finishes(Ov2BlockAllocB_routine.address, {0, 4 * 7, direction, kOut}));
    }
    // Room, but every node of channel 1 is out.
    for (u32 i = 0; i < 8; i++) Take(1, 4, 0);
    EXPECT_FALSE(Finishes(Ov2BlockAllocB_routine.address, {1, 4, 0, kOut}));
}

TEST_F(Ov2RangeTest, DropReturnsTheNodeToItsOwnChannel) {
    const u32 a = Take(0, 8, 0), b = Take(1, 8, 1);
    Call(Ov2ResourceDropB_routine, {b});
    EXPECT_EQ(Ranges(1), (std::vector<std::pair<u32, u32>>{}));
    EXPECT_EQ(Peek32(b + kLinkNext), 0u);
    EXPECT_EQ(Call(Ov2RingPop_routine, {Peek32(Channel(1) + kRangeRing)}).r0, b) << "back in channel 1's pool";
    Call(Ov2ResourceDropB_routine, {a});
    EXPECT_EQ(Call(Ov2RingPop_routine, {Peek32(Channel(0) + kRangeRing)}).r0, a);
    EXPECT_EQ(Ie(), 0x3Fu);
}

} // namespace
} // namespace link_heap_test
