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
    // The heap's free and the interrupt mask routines for real, recorded.
    OverlayThrough(2, Ov2HeapFreeCore_routine.address, &Ov2HeapFreeCore);
    Through(SysIrqDisableMask_routine.address, &SysIrqDisableMask);
    Through(SysIrqEnableMask_routine.address, &SysIrqEnableMask);
    nds->ARM9Write32(0x04000210, 0x2D);
    const fentest::ArgList mask{kVBlankMask}, found{0x2D};
    for (const fen::Routine* release :
         {&Ov2Release_routine, &Ov2MaskedCallB_at_0234F0EC_routine, &Ov2MaskedCallB_routine}) {
        SCOPED_TRACE(release->address);
        const size_t before = Used();
        const u32 block = Alloc(40);
        ASSERT_EQ(Used(), before + 1);
        const std::vector<u32> headers = HeapHeaders();
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        const auto out = Call(*release, {block, 0x11, 0x22, 0x33});
        EXPECT_EQ(Used(), before);
        // Only the heap's own words change: the V-blank source is masked around the free and given back.
        watch.ExpectChanges(HeapBookkeeping(kArena, headers));
        ExpectCallList({{SysIrqDisableMask_routine.address, mask},
                        {Ov2HeapFreeCore_routine.address, {Peek32(kHeapHandle), block}},
                        {SysIrqEnableMask_routine.address, found}});
        EXPECT_EQ(Ie(), 0x2Du);
        if (release != &Ov2Release_routine) {
            EXPECT_EQ(out.r1, 0x11u) << "r1-r3 come back from the spill";
        }
        ForgetCalls();
        MemoryWatch none = WatchMemory();
        Call(*release, {0});
        none.ExpectUnchanged(); // 0 frees nothing
        ExpectCallList({{SysIrqDisableMask_routine.address, mask}, {SysIrqEnableMask_routine.address, found}});
    }
}

TEST_F(Ov2LinkHeapTest, PoolForThreeHoldsThreeAndStopsOnAFourth) {
    MemoryWatch made = WatchMemory();
    const u32 pool = Call(Ov2AllocRecordB_routine, {3}).r0;
    ExpectAllocation(pool, 4 * 3 + 12, 4);
    // Zeroed: bottom and top 0, four slots.
    made.ExpectChanges(std::vector<ChangedBytes>{ZerosAt(pool, 24), At16(pool + kRingCapacity, 4)} +
                       HeapBookkeeping());
    // Past the allocation's zero words, the header's own stores: capacity a halfword, bottom and top a byte.
    std::vector<std::vector<u32>> header = StoresIn(made, pool, pool + kRingSlots);
    std::erase_if(header, [](const std::vector<u32>& st) { return st[1] == 4 && st[2] == 0; });
    EXPECT_EQ(header, (std::vector<std::vector<u32>>{
                          {pool + kRingCapacity, 2, 4}, {pool + kRingBottom, 1, 0}, {pool + kRingTop, 1, 0}}));
    MemoryWatch empty = WatchMemory();
    EXPECT_EQ(Call(Ov2RingPop_routine, {pool}).r0, 0u) << "a new pool is empty";
    empty.ExpectUnchanged();
    for (u32 i = 0; i < 3; i++) {
        MemoryWatch push = WatchMemory();
        Call(Ov2RingPush_routine, {pool, 0xA0 + i});
        push.ExpectChanges(
            std::vector<ChangedBytes>{At32(pool + kRingSlots + 4 * i, 0xA0 + i), At8(pool + kRingTop, i + 1)} +
            Division(static_cast<s32>(i + 1), 4));
    }
    EXPECT_FALSE(Finishes(Ov2RingPush_routine.address, {pool, 0xA3})) << "a fourth pointer stops the system";
    EXPECT_EQ(Peek8(pool + kRingTop), 3u);
    EXPECT_EQ(Peek32(pool + kRingSlots + 12), 0u) << "nothing stored";
    EXPECT_EQ(Call(Ov2RingPop_routine, {pool}).r0, 0xA2u);
}

TEST_F(Ov2LinkHeapTest, EmptyListAndMaskedLinkAndUnlink) {
    MemoryWatch made = WatchMemory();
    const u32 list = Call(Ov2AllocRecord_routine, {}).r0;
    ExpectAllocation(list, 16, 4);
    made.ExpectChanges(std::vector<ChangedBytes>{At32(list + 0, 0), At32(list + 4, list + 8), At32(list + 8, list),
                                                 At32(list + 12, 0)} +
                       HeapBookkeeping());
    const u32 a = 0x02101000, b = 0x02101010;
    // The interrupt mask routines for real, recorded; an enable mask that no constant stands for.
    Through(SysIrqDisableMask_routine.address, &SysIrqDisableMask);
    Through(SysIrqEnableMask_routine.address, &SysIrqEnableMask);
    nds->ARM9Write32(0x04000210, 0x2D);
    ForgetCalls();
    MemoryWatch links = WatchMemory();
    Call(Ov2IrqMaskedA_routine, {list + 8, a}); // head, a, tail
    Call(Ov2IrqMaskedA_routine, {a, b});        // head, b, a, tail
    // The V-blank source masked around each link and the mask it found given back.
    links.ExpectChanges({At32(list + 4, b), At32(b + kLinkPrev, list), At32(b + kLinkNext, a), At32(a + kLinkPrev, b),
                         At32(a + kLinkNext, list + 8), At32(list + 8, a)});
    const fentest::ArgList mask{kVBlankMask}, found{0x2D};
    ExpectCallList({{SysIrqDisableMask_routine.address, mask},
                    {SysIrqEnableMask_routine.address, found},
                    {SysIrqDisableMask_routine.address, mask},
                    {SysIrqEnableMask_routine.address, found}});
    ForgetCalls();
    MemoryWatch unlink = WatchMemory();
    Call(Ov2IrqMaskedB_routine, {b});
    unlink.ExpectChanges({At32(list + 4, a), At32(a + kLinkPrev, list), ZerosAt(b, 8)});
    ExpectCallList({{SysIrqDisableMask_routine.address, mask}, {SysIrqEnableMask_routine.address, found}});
    EXPECT_EQ(Ie(), 0x2Du);
    // Every link a whole word: a node of the same arena over another shows a halfword store only here.
    const auto links8 = [list, a, b](u32 at) {
        return (at - list < 16 || at - a < 8 || at - b < 8) && at % 4 == 0 ? 4u : 0u;
    };
    for (MemoryWatch* w : {&made, &links, &unlink}) w->ExpectFieldWidths(links8);
}

TEST_F(Ov2LinkHeapTest, TasksKeepPriorityOrderAndRemovalFreesAnOwnedArgument) {
    PlantQueues(4);
    Plant32(kQueueTableReleasePool, kQueueTableGlobal);
    const u32 routine = 0x02340000, Q = QueueAt(1), head = Q + kQueueHead, tail = Q + kQueueTail;
    const u32 freeRing = Peek32(Q + kQueueRing);
    const u32 owned = Alloc(24);
    // Each new entry goes behind those of its priority and lower, in front of the higher ones;
    // priorities above 0x7F, as the bytes compare unsigned (the tail's 0xFF above them all).
    const struct {
        u32 arg, priority, owns;
        int prev, next; // indices of the entries posted before, -1 the head or tail
    } posts[] = {{0x51, 0xC5, 0, -1, -1}, {0x31, 0x83, 0, -1, 0}, {owned, 0xC5, 1, 0, -1}};
    std::vector<u32> e;
    for (const auto& p : posts) {
        const u32 top = Peek8(freeRing + kRingTop);
        const u32 prev = p.prev < 0 ? head : e[p.prev], next = p.next < 0 ? tail : e[p.next];
        const auto want = PostedTask(1, prev, next, routine, p.arg, p.priority, top, p.owns);
        MemoryWatch watch = WatchMemory();
        e.push_back(Call(Ov2TaskPostCore_routine, {1, routine, p.arg, p.priority}, {p.owns}).r0);
        watch.ExpectChanges(want);
    }
    const u32 e5a = e[0], e3 = e[1], e5b = e[2];
    EXPECT_EQ(Queued(1), (std::vector<u32>{e3, e5a, e5b}));
    const size_t used = Used();
    const std::vector<u32> headers = HeapHeaders();
    MemoryWatch first = WatchMemory();
    Call(Ov2MaskedReleaseA_routine, {1, e5b});
    EXPECT_EQ(Used(), used - 1) << "the owned argument block is released";
    // Unlinked, its links and owned argument cleared, back in the queue's pool.
    first.ExpectChanges(std::vector<ChangedBytes>{At32(e5a + kTaskNext, tail), At32(tail + kTaskPrev, e5a),
                                                  ZerosAt(e5b + kTaskPrev, 8), At32(e5b + kTaskArg, 0),
                                                  At32(freeRing + kRingSlots + 4, e5b), At8(freeRing + kRingTop, 2)} +
                        Division(2, 5) + HeapBookkeeping(kArena, headers));
    MemoryWatch second = WatchMemory();
    Call(Ov2MaskedReleaseA_routine, {1, e3});
    // An argument the entry does not own stays.
    second.ExpectChanges(std::vector<ChangedBytes>{At32(head + kTaskNext, e5a), At32(e5a + kTaskPrev, head),
                                                   ZerosAt(e3 + kTaskPrev, 8), At32(freeRing + kRingSlots + 8, e3),
                                                   At8(freeRing + kRingTop, 3)} +
                         Division(3, 5));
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
    // Takes a run and checks the call's whole effect: the node off the channel's pool with
    // its offset and units, linked in front of the node it stopped at, the offset as a word.
    u32 Take(u32 c, u32 bytes, u32 direction) {
        Plant32(kOut, 0xDEADBEEF);
        const u32 ring = Peek32(Channel(c) + kRangeRing), top = Peek8(ring + kRingTop);
        MemoryWatch watch = WatchMemory();
        const u32 node = Call(Ov2BlockAllocB_routine, {c, bytes, direction, kOut}).r0;
        const u32 offset = Peek16(node + kRangeKey), prev = Peek32(node + kLinkPrev), next = Peek32(node + kLinkNext);
        EXPECT_EQ(Peek32(prev + kLinkNext), node);
        watch.ExpectChanges(std::vector<ChangedBytes>{At8(ring + kRingTop, top - 1),
                                                      At16(node + kRangeSize, (bytes + 3) >> 2),
                                                      At16(node + kRangeKey, offset), At32(node + kLinkPrev, prev),
                                                      At32(node + kLinkNext, next), At32(prev + kLinkNext, node),
                                                      At32(next + kLinkPrev, node), At32(kOut, offset)} +
                            Division(static_cast<s32>(top - 1 + 9), 9));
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
    // Offsets and sizes past a byte (channel 1 ends at unit 0x180): whole halfwords either way.
    Put16(Channel(1) + kRangeTail + kRangeKey, 0x180);
    for (const Case& c :
         {Case{4 * 0x110, 0, 0, 0x110}, Case{8, 1, 0x17E, 2}, Case{4, 0, 0x110, 1}, Case{4 * 0x60, 1, 0x11E, 0x60}}) {
        SCOPED_TRACE(c.bytes);
        const u32 node = Take(1, c.bytes, c.direction);
        EXPECT_EQ(Peek16(node + kRangeKey), c.offset);
        EXPECT_EQ(Peek16(node + kRangeSize), c.units);
    }
    // The compares are signed: -8 bytes need -2 units, which fit below any offset.
    const u32 node = Take(1, static_cast<u32>(-8), 0);
    EXPECT_EQ(Peek16(node + kRangeKey), 0u);
    EXPECT_EQ(Peek16(node + kRangeSize), 0xFFFEu);
}

TEST_F(Ov2RangeTest, AFullRangeStopsTheSystemEitherWay) {
    Take(0, 4 * 90, 0); // units 0-89 of 96
    // Room, but every node of channel 1 is out. (Taken first: a watch after a call that
    // never came back would see the stack.)
    for (u32 i = 0; i < 8; i++) Take(1, 4, 0);
    for (u32 direction : {0u, 1u}) {
        SCOPED_TRACE(direction);
        EXPECT_FALSE(Finishes(Ov2BlockAllocB_routine.address, {0, 4 * 7, direction, kOut}));
    }
    EXPECT_FALSE(Finishes(Ov2BlockAllocB_routine.address, {1, 4, 0, kOut}));
}

TEST_F(Ov2RangeTest, DropReturnsTheNodeToItsOwnChannel) {
    const u32 a = Take(0, 8, 0), b = Take(1, 8, 1);
    for (auto [node, c] : {std::pair{b, 1u}, {a, 0u}}) {
        SCOPED_TRACE(c);
        const u32 C = Channel(c), ring = Peek32(C + kRangeRing);
        MemoryWatch watch = WatchMemory();
        Call(Ov2ResourceDropB_routine, {node});
        // Unlinked and back in the pool of the channel it lies in (its last node 7 taken, slot 7).
        watch.ExpectChanges(
            std::vector<ChangedBytes>{At32(C + kRangeHead + kLinkNext, C + kRangeTail),
                                      At32(C + kRangeTail + kLinkPrev, C + kRangeHead), ZerosAt(node + kLinkPrev, 8),
                                      At32(ring + kRingSlots + 4 * 7, node), At8(ring + kRingTop, 8)} +
            Division(8, 9));
    }
}

// Channel 1's first node starts exactly where channel 0's pool ends.
TEST_F(Ov2RangeTest, DropOfTheFirstNodeOfChannel1GoesBackToChannel1) {
    u32 node = 0;
    for (u32 i = 0; i < 8; i++) node = Take(1, 8, 1);
    ASSERT_EQ(node, Channel(1));
    const u32 ring0 = Peek32(Channel(0) + kRangeRing), ring1 = Peek32(Channel(1) + kRangeRing);
    Call(Ov2ResourceDropB_routine, {node});
    EXPECT_EQ(Peek8(ring1 + kRingTop), 1u);
    EXPECT_EQ(Peek32(ring1 + kRingSlots), node);
    EXPECT_EQ(Peek8(ring0 + kRingTop), 8u) << "channel 0's pool is left alone";
}

} // namespace
} // namespace link_heap_test
