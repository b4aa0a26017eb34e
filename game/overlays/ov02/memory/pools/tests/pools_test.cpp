// Entry rings, sprite runs from the two pools and task posting, with the real
// hardware-divider, interrupt-mask and masked list routines.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace pools_test {
namespace {
using namespace ov02test;

class Ov2RingTest : public Ov2Test {
protected:
    static constexpr u32 kRing = 0x02101000;
    u32 Pop() { return Call(Ov2RingPop_routine, {kRing}).r0; }
    void Push(u32 v) { Call(Ov2RingPush_routine, {kRing, v}); }
};

TEST_F(Ov2RingTest, PopTakesTheTopAndAnEmptyRingAnswersZero) {
    PlantRing(kRing, 4, {0xA0, 0xA1, 0xA2});
    EXPECT_EQ(Pop(), 0xA2u);
    EXPECT_EQ(Pop(), 0xA1u);
    EXPECT_EQ(Pop(), 0xA0u);
    EXPECT_EQ(Peek8(kRing + kRingTop), 0u);
    EXPECT_EQ(Pop(), 0u);
    EXPECT_EQ(Peek8(kRing + kRingTop), 0u) << "an empty ring is left as it was";
    EXPECT_EQ(Ie(), 0x3Fu);
}

TEST_F(Ov2RingTest, IndicesWrapAroundTheCapacity) {
    PlantRing(kRing, 4, {});
    Put8(kRing + kRingBottom, 3), Put8(kRing + kRingTop, 3);
    Push(0xB0); // slot 3, top wraps to 0
    Push(0xB1); // slot 0
    EXPECT_EQ(Peek8(kRing + kRingTop), 1u);
    EXPECT_EQ(Peek32(kRing + kRingSlots + 12), 0xB0u);
    EXPECT_EQ(Peek32(kRing + kRingSlots), 0xB1u);
    EXPECT_EQ(Pop(), 0xB1u);
    EXPECT_EQ(Pop(), 0xB0u);
    EXPECT_EQ(Peek8(kRing + kRingTop), 3u);
    EXPECT_EQ(Peek8(kRing + kRingBottom), 3u) << "the bottom never moves";
}

TEST_F(Ov2RingTest, PushWritesItsSlotAndTheTopPopTheTopOnly) {
    PlantRing(kRing, 5, {0xA0, 0xA1});
    for (u32 i = 2; i < 5; i++) Plant32(kRing + kRingSlots + 4 * i, 0x5A5A0000 + i);
    {
        auto watch = WatchMemory();
        Push(0xA2);
        // The new top wraps: (2 + 1) mod 5.
        watch.ExpectChanges(std::vector<ChangedBytes>{At32(kRing + kRingSlots + 8, 0xA2), At8(kRing + kRingTop, 3)} +
                            Division(3, 5));
    }
    auto watch = WatchMemory();
    EXPECT_EQ(Pop(), 0xA2u);
    // The slot keeps its word; the top steps back as (3 + 5 - 1) mod 5.
    watch.ExpectChanges(std::vector<ChangedBytes>{At8(kRing + kRingTop, 2)} + Division(7, 5));
}

TEST_F(Ov2RingTest, IndicesPastTheSignBitAndAFullByteOfSlots) {
    // 256 slots: the capacity is a whole halfword, the indices whole unsigned bytes.
    PlantRing(kRing, 256, {});
    Put8(kRing + kRingBottom, 0x90), Put8(kRing + kRingTop, 0x90);
    {
        auto watch = WatchMemory();
        EXPECT_EQ(Pop(), 0u) << "top on the bottom at 0x90: empty";
        watch.ExpectUnchanged();
    }
    Put8(kRing + kRingTop, 0xF0);
    {
        auto watch = WatchMemory();
        Push(0xA5);
        watch.ExpectChanges(
            std::vector<ChangedBytes>{At32(kRing + kRingSlots + 4 * 0xF0, 0xA5), At8(kRing + kRingTop, 0xF1)} +
            Division(0xF1, 256));
    }
    {
        auto watch = WatchMemory();
        EXPECT_EQ(Pop(), 0xA5u);
        watch.ExpectChanges(std::vector<ChangedBytes>{At8(kRing + kRingTop, 0xF0)} + Division(0xF1 + 255, 256));
    }
    Put8(kRing + kRingTop, 0x8F);
    EXPECT_FALSE(Finishes(Ov2RingPush_routine.address, {kRing, 0xDEAD})) << "one below the bottom at 0x90: full";
    EXPECT_EQ(Peek32(kRing + kRingSlots + 4 * 0x8F), 0xA0000000u + 0x8F) << "nothing stored";
}

TEST_F(Ov2RingTest, RingOfThirtyThreeHoldsThirtyTwo) {
    PlantRing(kRing, 33, {});
    for (u32 i = 0; i < 32; i++) Push(0xC000 + i);
    EXPECT_EQ(Peek8(kRing + kRingTop), 32u);
    EXPECT_FALSE(Finishes(Ov2RingPush_routine.address, {kRing, 0xDEAD})) << "a full ring stops the system";
    EXPECT_EQ(Peek8(kRing + kRingTop), 32u);
    EXPECT_EQ(Peek32(kRing + kRingSlots + 4 * 32), 0xA0000000u + 32) << "nothing stored";
}

class Ov2SpritePoolTest : public Ov2Test {
protected:
    void SetUp() override {
        Ov2Test::SetUp();
        PlantSpritePools();
        UseListDoubles();
    }
    u32 Take(u32 pool, u32 n, u32 placement) { return Call(Ov2BlockAlloc_routine, {pool, n, placement}).r0; }
    // The first entry index of a group's run.
    u32 FirstIndex(u32 pool, u32 group) { return (Peek32(group + kGroupEntries) - EntryAt(pool, 0)) / 8; }
    // What the pool's release routine does: unlink the group, its record back.
    void Release(u32 pool, u32 group) {
        Unlink(group);
        Call(Ov2RingPush_routine, {Peek32(PoolAt(pool) + kPoolRing), group});
    }
    // The first entry index of each run linked between the sentinels.
    std::vector<u32> Runs(u32 pool) {
        std::vector<u32> out;
        const u32 P = PoolAt(pool);
        for (u32 g = Peek32(P + kPoolHead + kGroupNext); g != P + kPoolTail && out.size() < 40;
             g = Peek32(g + kGroupNext))
            out.push_back(FirstIndex(pool, g));
        return out;
    }
};

TEST_F(Ov2SpritePoolTest, EmptyPoolGivesTheTopOrTheBottomRun) {
    // The whole effect: the stock's top record taken off the ring, its run and
    // count, linked between the sentinels; the ring's divisions as left.
    struct Case {
        u32 pool, placement, first;
    };
    for (const Case& c : {Case{0, 0, 120}, Case{1, 1, 64}}) {
        SCOPED_TRACE(c.pool);
        const u32 P = PoolAt(c.pool), g = P + 31 * 16, ring = Peek32(P + kPoolRing);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Take(c.pool, 8, c.placement), g) << "the stock's top record";
        watch.ExpectChanges(watch.AsLeftWithin({{0x04000280, 0x040002C0}}) +
                            std::vector<ChangedBytes>{At32(g + kGroupPrev, P + kPoolHead),
                                                      At32(g + kGroupNext, P + kPoolTail),
                                                      At32(g + kGroupEntries, EntryAt(c.pool, c.first)),
                                                      At8(g + kGroupCount, 8), At32(P + kPoolHead + kGroupNext, g),
                                                      At32(P + kPoolTail + kGroupPrev, g), At8(ring + kRingTop, 31)});
    }
    EXPECT_EQ(Runs(0), (std::vector<u32>{120}));
    EXPECT_EQ(Runs(1), (std::vector<u32>{64}));
    EXPECT_EQ(Ie(), 0x3Fu);
}

TEST_F(Ov2SpritePoolTest, OnlyTheVBlankInterruptIsMaskedWhileAGroupIsLinked) {
    std::vector<u32> ie;
    MarkPassThrough(Ov2IrqMaskedA_routine.address);
    Ov2Fake(Ov2IrqMaskedA_routine.address, [&](u32*) {
        ie.push_back(Ie());
        Ov2IrqMaskedA();
    });
    Take(0, 8, 0), Take(0, 8, 1);
    EXPECT_EQ(ie, (std::vector<u32>{0x3E, 0x3E}));
    EXPECT_EQ(Ie(), 0x3Fu);
}

TEST_F(Ov2SpritePoolTest, RunsFillGapsNearestTheSearchStart) {
    const u32 a = Take(0, 4, 0), b = Take(0, 4, 0);
    EXPECT_EQ(FirstIndex(0, a), 124u);
    EXPECT_EQ(FirstIndex(0, b), 120u);
    Release(0, a);
    EXPECT_EQ(FirstIndex(0, Take(0, 4, 0)), 124u);
    const u32 c = Take(0, 8, 1), d = Take(0, 8, 1);
    EXPECT_EQ(FirstIndex(0, c), 64u);
    EXPECT_EQ(FirstIndex(0, d), 72u);
    Release(0, c);
    EXPECT_EQ(FirstIndex(0, Take(0, 9, 1)), 80u) << "the 8-entry gap at 64 is too small";
    EXPECT_EQ(FirstIndex(0, Take(0, 8, 1)), 64u);
    EXPECT_EQ(FirstIndex(0, Take(0, 20, 0)), 100u) << "highest gap that fits, below the run at 120";
    EXPECT_EQ(Runs(0), (std::vector<u32>{64, 72, 80, 100, 120, 124}));
}

TEST_F(Ov2SpritePoolTest, WholePoolFitsAndOneMoreEntryStopsTheSystem) {
    EXPECT_EQ(FirstIndex(0, Take(0, 64, 0)), 64u);
    EXPECT_FALSE(Finishes(Ov2BlockAlloc_routine.address, {1, 65, 0}));
}

TEST_F(Ov2SpritePoolTest, FullPoolStopsTheSystemFromTheBottomToo) {
    Take(0, 60, 1);
    EXPECT_FALSE(Finishes(Ov2BlockAlloc_routine.address, {0, 5, 1}));
}

TEST_F(Ov2SpritePoolTest, PoolWithEveryGroupOutStopsTheSystem) {
    for (u32 i = 0; i < 32; i++) Take(0, 1, 1);
    EXPECT_FALSE(Finishes(Ov2BlockAlloc_routine.address, {0, 1, 1})) << "no group record is written at 0";
    EXPECT_EQ(Runs(0).size(), 32u);
}

class Ov2TaskPostTest : public Ov2Test {
protected:
    void SetUp() override {
        Ov2Test::SetUp();
        PlantQueues(4);
        UseListDoubles();
    }
    u32 Post(u32 q, u32 routine, u32 arg, u32 priority) {
        return Call(Ov2TaskPost_routine, {q, routine, arg, priority}).r0;
    }
};

TEST_F(Ov2TaskPostTest, NodesAreOrderedByPriorityAndEqualOnesByPosting) {
    // Equal pairs at 0xFE and 0x81: a later one lands in front of its twin if any bit of its
    // priority byte is lost.
    const u32 a = Post(1, 0x0234A000, 0xF1E2D311, 0xFE);
    const u32 b = Post(1, 0x0234A100, 22, 0x81);
    const u32 c = Post(1, 0x0234A200, 33, 0xFE);
    const u32 d = Post(1, 0x0234A300, 44, 0x81);
    EXPECT_EQ(Queued(1), (std::vector<u32>{b, d, a, c}));
    EXPECT_TRUE(Queued(0).empty());
    EXPECT_EQ(Peek32(a + kTaskRoutine), 0x0234A000u);
    EXPECT_EQ(Peek32(a + kTaskArg), 0xF1E2D311u);
    EXPECT_EQ(Peek8(a + kTaskPriority), 0xFEu);
    EXPECT_EQ(Peek8(a + kTaskFlag), 0u);
    EXPECT_EQ(a, kQueueData + kQueueDataBytes + 3 * 20) << "the free ring's top node";
    EXPECT_EQ(Ie(), 0x3Fu);
}

TEST_F(Ov2TaskPostTest, APostWritesTheNodeItsNeighboursLinksAndTheFreeRingOnly) {
    const u32 a = Post(1, 0x0234A000, 11, 120);
    const u32 Q = QueueAt(1), ring = Peek32(Q + kQueueRing);
    const u32 top = Peek8(ring + kRingTop), n = Peek32(ring + kRingSlots + 4 * (top - 1)); // the free ring's top
    // Priority 100 goes in front of a: between the head sentinel and a.
    // The interrupt mask routines for real, recorded: the V-blank bit masked around the insertion.
    Through(SysIrqDisableMask_routine.address, &SysIrqDisableMask);
    Through(SysIrqEnableMask_routine.address, &SysIrqEnableMask);
    ForgetCalls();
    auto watch = WatchMemory();
    EXPECT_EQ(Post(1, 0x0234A100, 0x9A3B5C22, 100), n); // an argument with every byte set
    watch.ExpectChanges(std::vector<ChangedBytes>{At8(ring + kRingTop, top - 1), At32(n + kTaskPrev, Q + kQueueHead),
                                                  At32(n + kTaskNext, a), At32(n + kTaskRoutine, 0x0234A100),
                                                  At32(n + kTaskArg, 0x9A3B5C22), At8(n + kTaskPriority, 100),
                                                  At8(n + kTaskFlag, 0), At32(Q + kQueueHead + kTaskNext, n),
                                                  At32(a + kTaskPrev, n)} +
                        Division(static_cast<s32>(top - 1 + 5), 5)); // the free ring's top steps back
    EXPECT_EQ(Ie(), 0x3Fu) << "the V-blank masked and given back";
    // The free ring's pop, then the insertion, then the link inside it; each gives back the mask it found.
    ExpectCallList({{SysIrqDisableMask_routine.address, {1}},
                    {SysIrqEnableMask_routine.address, {0x3F}},
                    {SysIrqDisableMask_routine.address, {1}},
                    {SysIrqDisableMask_routine.address, {1}},
                    {SysIrqEnableMask_routine.address, {0x3E}},
                    {SysIrqEnableMask_routine.address, {0x3F}}});
}

TEST_F(Ov2TaskPostTest, CoreKeepsTheFlagByteAndThePriorityLowByte) {
    const u32 n = Call(Ov2TaskPostCore_routine, {0, 0x0234A000, 0x02250000, 0x17F}, {0x201}).r0;
    EXPECT_EQ(Peek8(n + kTaskFlag), 1u);
    EXPECT_EQ(Peek8(n + kTaskPriority), 0x7Fu);
    EXPECT_EQ(Queued(0), (std::vector<u32>{n}));
    // A later post of priority 0x90 goes behind it: the order is the priority byte's alone, not
    // the flag beside it.
    const u32 m = Post(0, 0x0234A100, 5, 0x90);
    EXPECT_EQ(Queued(0), (std::vector<u32>{n, m}));
}

TEST_F(Ov2TaskPostTest, QueueWithoutAFreeNodeStopsTheSystem) {
    for (u32 i = 0; i < 4; i++) Post(0, 0x0234A000, i, 100);
    EXPECT_FALSE(Finishes(Ov2TaskPost_routine.address, {0, 0x0234A000, 9, 100}));
    EXPECT_EQ(Queued(0).size(), 4u);
}

} // namespace
} // namespace pools_test
