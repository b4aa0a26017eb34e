// The task queues run on planted queues with real posting, rings and masked
// list routines; the fades write the real blend registers of the test console.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace tasks_test {
namespace {
using namespace ov02test;

class Ov2TaskQueueTest : public Ov2Test {
protected:
    static constexpr u32 kTaskA = 0x0234A000, kTaskB = 0x0234A100, kTaskC = 0x0234A200, kTaskD = 0x0234A300;

    void SetUp() override {
        Ov2Test::SetUp();
        PlantQueues(6);
        UseListDoubles();
        Plant32(0x0234FB5C, Ov2RingPush_routine.address); // the removal puts the node on the release ring
        for (u32 task : {kTaskA, kTaskB, kTaskC, kTaskD})
            Ov2Fake(task, [this, task](u32* r) { ran.push_back({task, r[0], r[1]}); });
    }
    u32 Post(u32 q, u32 routine, u32 arg, u32 priority) {
        return Call(Ov2TaskPost_routine, {q, routine, arg, priority}).r0;
    }
    void Run(u32 q) { Call(Ov2TaskQueueRun_routine, {q}); }
    // The free ring's entry count.
    u32 FreeNodes(u32 q) { return Peek8(Peek32(QueueAt(q) + kQueueRing) + kRingTop); }
    std::vector<HeapBlock> Used() { return Blocks(kArena + kHeapUsedList); }

    struct Ran {
        u32 routine, node, arg;
        bool operator==(const Ran&) const = default;
    };
    std::vector<Ran> ran;
};

TEST_F(Ov2TaskQueueTest, TasksRunInPriorityOrderWithTheirNodeAndArgument) {
    // Whole-word arguments, so that a narrow store or load of one shows.
    const u32 c = Post(0, kTaskC, 0x83C2B1A0, 200), a = Post(0, kTaskA, 0xF1E2D3C4, 110),
              b = Post(0, kTaskB, 0x12345678, 120);
    MemoryWatch watch = WatchMemory();
    Run(0);
    EXPECT_EQ(ran, (std::vector<Ran>{{kTaskA, a, 0xF1E2D3C4}, {kTaskB, b, 0x12345678}, {kTaskC, c, 0x83C2B1A0}}));
    watch.ExpectUnchanged(); // nothing to drain: the release ring stays empty
    Run(1);
    EXPECT_EQ(ran.size(), 3u) << "queue 1 holds nothing";
    Run(0);
    EXPECT_EQ(ran.size(), 6u) << "tasks stay posted until removed";
}

TEST_F(Ov2TaskQueueTest, RemovalDuringTheWalkTakesEffectAtTheEndOfTheRun) {
    u32 c = 0;
    Ov2Fake(kTaskA, [&](u32* r) {
        ran.push_back({kTaskA, r[0], r[1]});
        GuestCall(Ov2TaskRemove_routine.address, {0, r[0]}); // itself
        GuestCall(Ov2TaskRemove_routine.address, {0, c});    // a node further down
    });
    const u32 a = Post(0, kTaskA, 1, 100), b = Post(0, kTaskB, 2, 110);
    c = Post(0, kTaskC, 3, 120);
    EXPECT_EQ(FreeNodes(0), 3u);
    const u32 Q = QueueAt(0), freeRing = Peek32(Q + kQueueRing), release = Peek32(Q + kQueueReleaseRing);
    MemoryWatch watch = WatchMemory();
    Run(0);
    EXPECT_EQ(ran, (std::vector<Ran>{{kTaskA, a, 1}, {kTaskB, b, 2}, {kTaskC, c, 3}}));
    EXPECT_EQ(Queued(0), (std::vector<u32>{b}));
    // The drain pops c then a off the release ring (its top back at 0), unlinks each, clears its
    // links and pushes it onto the free ring (c into its own old slot 3, a into slot 4).
    watch.ExpectChanges(
        std::vector<ChangedBytes>{At32(release + kRingSlots, a), At32(release + kRingSlots + 4, c),
                                  At8(release + kRingTop, 0), At32(freeRing + kRingSlots + 12, c),
                                  At32(freeRing + kRingSlots + 16, a), At8(freeRing + kRingTop, 5),
                                  At32(Q + kQueueHead + kTaskNext, b), At32(b + kTaskPrev, Q + kQueueHead),
                                  At32(b + kTaskNext, Q + kQueueTail), At32(Q + kQueueTail + kTaskPrev, b),
                                  ZerosAt(a + kTaskPrev, 8), ZerosAt(c + kTaskPrev, 8)} +
        Division(5, 7));
}

TEST_F(Ov2TaskQueueTest, DrainTakesAsManyRemovalsAsTheQueueHasNodes) {
    std::vector<u32> nodes;
    for (u32 i = 0; i < 6; i++) nodes.push_back(Post(1, kTaskA, i, 100));
    for (u32 n : nodes) Call(Ov2TaskRemove_routine, {1, n});
    Run(1);
    EXPECT_TRUE(Queued(1).empty()) << "the sixth removal drained as well";
    EXPECT_EQ(FreeNodes(1), 6u);
    EXPECT_EQ(Peek8(Peek32(QueueAt(1) + kQueueReleaseRing) + kRingTop), 0u);
}

TEST_F(Ov2TaskQueueTest, NodePostedDuringTheWalkRunsInTheSamePassWhenItLandsBehind) {
    Ov2Fake(kTaskA, [&](u32* r) {
        ran.push_back({kTaskA, r[0], r[1]});
        if (ran.size() == 1) {
            GuestCall(Ov2TaskPost_routine.address, {0, kTaskB, 7, 150});
            GuestCall(Ov2TaskPost_routine.address, {0, kTaskC, 8, 50});
        }
    });
    const u32 a = Post(0, kTaskA, 1, 100);
    Run(0);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0], (Ran{kTaskA, a, 1}));
    EXPECT_EQ(ran[1].routine, kTaskB) << "the node in front of the running one waits for the next run";
}

TEST_F(Ov2TaskQueueTest, RemovalOutsideARunWaitsForTheNextOne) {
    const u32 a = Post(1, kTaskA, 1, 100), b = Post(1, kTaskB, 2, 100);
    // Only the request on the queue's release ring: the node stays linked.
    CallChanging(Ov2TaskRemove_routine, {1, a},
                 RemovalAsked(1, a, Peek8(Peek32(QueueAt(1) + kQueueReleaseRing) + kRingTop)));
    EXPECT_EQ(Queued(1), (std::vector<u32>{a, b}));
    Run(1);
    EXPECT_EQ(ran, (std::vector<Ran>{{kTaskA, a, 1}, {kTaskB, b, 2}}));
    EXPECT_EQ(Queued(1), (std::vector<u32>{b}));
}

TEST_F(Ov2TaskQueueTest, DeactivatedQueueRunsNothingAndKeepsItsPendingRemovals) {
    const u32 a = Post(0, kTaskA, 1, 100);
    Call(Ov2TaskRemove_routine, {0, a});
    Put8(QueueAt(0) + kQueueActive + 1, 0x5A); // the byte after the flag is none of it
    MemoryWatch off = WatchMemory();
    Call(Ov2TaskQueueSetActive_routine, {0, 0});
    off.ExpectChanges({At8(QueueAt(0) + kQueueActive, 0)});
    MemoryWatch watch = WatchMemory();
    Run(0);
    EXPECT_TRUE(ran.empty());
    watch.ExpectUnchanged(); // not even the drain
    EXPECT_EQ(Queued(0), (std::vector<u32>{a}));
    // The flag is the argument's low byte.
    MemoryWatch on = WatchMemory();
    Call(Ov2TaskQueueSetActive_routine, {0, 0x301});
    on.ExpectChanges({At8(QueueAt(0) + kQueueActive, 1)});
    Run(0);
    EXPECT_TRUE(Queued(0).empty());
}

TEST_F(Ov2TaskQueueTest, FreeingReleasesListRecordsAndFreeRingsThenTheTable) {
    CreateHeap();
    const u32 table = Call(Ov2AllocZero_routine, {128, 4}).r0;
    Plant32(kQueueTableGlobal, table);
    for (u32 q = 0; q < 2; q++) {
        Plant32(table + 64 * q + kQueueRing, Call(Ov2AllocZero_routine, {40 + 8 * q, 4}).r0);
        Plant32(table + 64 * q + kQueueListRecord, Call(Ov2AllocZero_routine, {16, 4}).r0);
    }
    ASSERT_EQ(Used().size(), 5u);
    const std::vector<u32> headers = HeapHeaders();
    MemoryWatch watch = WatchMemory();
    Call(Ov2TaskQueuesFree_routine, {});
    EXPECT_TRUE(Used().empty()) << "both rings, both list records and the table";
    watch.ExpectChanges(std::vector<ChangedBytes>{At32(kQueueTableGlobal, 0)} + HeapBookkeeping(kArena, headers));
}

class Ov2RingFillTest : public Ov2Test {};

TEST_F(Ov2RingFillTest, RingHoldsEveryRecordOfTheStock) {
    CreateHeap();
    UseListDoubles();
    constexpr u32 kBase = 0x02250000;
    struct Case {
        u32 count;
    };
    // A negative count is signed: it fills no slot (its ring has capacity 0 and 8 bytes).
    for (const Case& c : {Case{32}, Case{1}, Case{0}, Case{0xFFFFFFFF}}) {
        SCOPED_TRACE(static_cast<s32>(c.count));
        MemoryWatch watch = WatchMemory();
        const u32 ring = Call(Ov2RingCreateFilled_routine, {c.count, kBase, 48}).r0;
        ExpectAllocation(ring, 4 * c.count + 12, 4);
        const u32 filled = static_cast<s32>(c.count) < 0 ? 0 : c.count;
        std::vector<ChangedBytes> want = FilledRing(ring, filled, kBase, 48);
        if (filled != c.count) want = {ZerosAt(ring, 8), At8(ring + kRingTop, c.count)};
        watch.ExpectChanges(want + HeapBookkeeping());
    }
    const u32 empty = Call(Ov2RingCreateFilled_routine, {0, kBase, 48}).r0;
    EXPECT_EQ(Call(Ov2RingPop_routine, {empty}).r0, 0u);
}

class Ov2FadeTest : public Ov2Test {
protected:
    static constexpr u32 kBlock = 0x02101000, kBlockGlobal = 0x02100090, kKinds = 0x02101100;
    static constexpr u32 kRegA = 0x04000050, kRegB = 0x02106050, kFadeTask = 0x0234D9B8;

    void SetUp() override {
        Ov2Test::SetUp();
        PlantQueues(4);
        UseListDoubles();
        Plant32(kFadeBlockPool, kBlockGlobal), Plant32(kFadeSetUpBlockPool, kBlockGlobal);
        Plant32(kBlockGlobal, kBlock);
        Fill(kBlock, 24, 0);
        Plant32(kFadeKindTablePool, kKinds);
        PlantBytes(kKinds, {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x00, 0xF0, 0x08});
        Plant32(kBlendRegisterPoolA, kRegA), Plant32(kBlendRegisterPoolB, kRegB);
        Plant32(kFadeTaskPool, kFadeTask);
    }
};

TEST_F(Ov2FadeTest, FadeStartsAtItsKindsBrightnessAndPostsItsTask) {
    struct Case {
        u32 kind, selector, record, reg, control, level;
    };
    const Case cases[] = {{2, 1, kBlock, kRegA, 0x1F | 0xC0, 0x10},
                          {0, 0, kBlock + 12, kRegB, 0x1F | 0x80, 0x10},
                          {3, 7, kBlock + 12, kRegB, 0x1F | 0x80, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        PlantDistinct(c.record, kFadeRecordBytes, c.kind), Put8(c.record + kFadeRunning, 0);
        const u32 Q = QueueAt(1), freeRing = Peek32(Q + kQueueRing), top = Peek8(freeRing + kRingTop);
        const u32 prev = Peek32(Q + kQueueTail + kTaskPrev);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2EngineRecordWrite_routine, {c.kind, c.selector, 0x1F, 20}).r0, 1u);
        const u32 node = Peek32(freeRing + kRingSlots + 4 * (top - 1));
        EXPECT_EQ(Queued(1).back(), node);
        // The kind's start brightness now; the fade task posted on queue 1 behind the last one.
        watch.ExpectChanges(
            std::vector<ChangedBytes>{
                At16(c.reg, c.control), At16(c.reg + 4, c.level), At32(c.record + kFadeNode, node),
                At16(c.record + kFadeDone, 0), At16(c.record + kFadeFrames, 20), At8(c.record + kFadeKind, c.kind),
                At8(c.record + kFadeRunning, 1), At8(freeRing + kRingTop, top - 1), At32(node + kTaskPrev, prev),
                At32(node + kTaskNext, Q + kQueueTail), At32(node + kTaskRoutine, kFadeTask),
                At32(node + kTaskArg, c.record), At8(node + kTaskPriority, 200), At8(node + kTaskFlag, 0),
                At32(prev + kTaskNext, node), At32(Q + kQueueTail + kTaskPrev, node)} +
            Division(static_cast<s32>(top - 1 + 5), 5));
        EXPECT_EQ(CallChanging(Ov2EngineStateByte_routine, {c.selector}, {}), 1u);
    }
}

TEST_F(Ov2FadeTest, SecondFadeOnABusyScreenIsRefused) {
    EXPECT_EQ(Call(Ov2EngineRecordWrite_routine, {2, 1, 0x3F, 20}).r0, 1u);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2EngineRecordWrite_routine, {0, 1, 0x01, 5}).r0, 0u);
    watch.ExpectUnchanged();
    EXPECT_EQ(CallChanging(Ov2EngineStateByte_routine, {0}, {}), 0u) << "the other screen is idle";
    Put8(kBlock + kFadeRunning, 0); // the fade task ended it
    EXPECT_EQ(Call(Ov2EngineRecordWrite_routine, {0, 1, 0x01, 5}).r0, 1u);
}

TEST_F(Ov2FadeTest, SetUpBrightensBothScreensFully) {
    CreateHeap();
    Plant32(kBlockGlobal, 0);
    MemoryWatch watch = WatchMemory();
    Call(Ov2FadeSetUp_routine, {});
    const u32 block = Peek32(kBlockGlobal);
    ExpectAllocation(block, 24, 4);
    watch.ExpectChanges(std::vector<ChangedBytes>{ZerosAt(block, 24), At32(kBlockGlobal, block),
                                                  At16(kRegA, 0x3F | 0x80), At16(kRegA + 4, 16),
                                                  At16(kRegB, 0x3F | 0x80), At16(kRegB + 4, 16)} +
                        HeapBookkeeping());
}

class Ov2SmallRoutinesTest : public Ov2Test {};

TEST_F(Ov2SmallRoutinesTest, SpriteEntryGoesBackHiddenToItsScreensRing) {
    constexpr u32 kEntries = 0x02104000, kEntriesGlobal = 0x021000A0, kRingA = 0x02105000, kRingB = 0x02105100;
    Plant32(0x0234F304, kEntriesGlobal), Plant32(kEntriesGlobal, kEntries);
    Plant32(0x0234F300, 0xFFFFFCFF);
    Plant32(0x0234F308, Ov2RingPush_routine.address);
    Plant32(kEntries + 2048, kRingA), Plant32(kEntries + 2052, kRingB);
    PlantRing(kRingA, 4, {}), PlantRing(kRingB, 4, {});
    Through(Ov2RingPush_routine.address, &Ov2RingPush);
    struct Case {
        u32 entry, ring, slot;
        s32 divided; // the push's (top + 1) over the capacity
    };
    // The last entry of screen 0 and the first of screen 1 on each side of the border.
    const Case cases[] = {
        {kEntries + 1016, kRingA, 0, 1}, {kEntries + 1024, kRingB, 0, 1}, {kEntries + 8, kRingA, 1, 2}};
    for (const Case& c : cases) {
        Plant32(c.entry, 0x01FF0112);
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        Call(Ov2SpriteEntryRelease_routine, {c.entry});
        // A tail jump: the push (ring, entry) gets the routine's own return.
        ExpectCallsTo(Ov2RingPush_routine, {{c.ring, c.entry}});
        EXPECT_EQ(CallsTo(Ov2RingPush_routine.address).at(0).lr, fentest::kTestReturn);
        // Hidden, the rest kept; onto its screen's ring.
        watch.ExpectChanges(std::vector<ChangedBytes>{At32(c.entry, 0x01FF0212),
                                                      At32(c.ring + kRingSlots + 4 * c.slot, c.entry),
                                                      At8(c.ring + kRingTop, c.slot + 1)} +
                            Division(c.divided, 4));
    }
}

TEST_F(Ov2SmallRoutinesTest, LinkSessionAccessors) {
    constexpr u32 kGlobal = 0x021000B0, kSession = 0x02110000;
    Plant32(kLinkSessionPool, kGlobal), Plant32(kLinkSessionInfoPool, kGlobal);
    Plant32(kGlobal, 0);
    EXPECT_EQ(CallChanging(Ov2LinkSessionAbsent_routine, {}, {}), 1u);
    Plant32(kGlobal, kSession);
    EXPECT_EQ(CallChanging(Ov2LinkSessionAbsent_routine, {}, {}), 0u);
    MemoryWatch callback = WatchMemory();
    Call(Ov2LinkSessionSetCallback_routine, {0x0233A001});
    callback.ExpectChanges({At32(kSession + 0x1E298, 0x0233A001)});
    EXPECT_EQ(CallChanging(Ov2LinkSessionInfo_routine, {}, {}), kSession + 0x1E280);
    MemoryWatch word = WatchMemory();
    Call(Ov2StoreWord8_routine, {kSession, 0x77});
    word.ExpectChanges({At32(kSession + 8, 0x77)});
}

TEST_F(Ov2SmallRoutinesTest, ForwardersPassEveryRegisterOn) {
    for (auto [routine, pool] : {std::pair{&Ov2ForwardA_routine, 0x0234FB68u}, {&Ov2ForwardF_routine, 0x02339124u}}) {
        constexpr u32 kTarget = 0x0234A400;
        Plant32(pool, kTarget);
        Ov2Fake(kTarget, [](u32* r) { return r[0] + r[1] + r[2] + r[3]; });
        ForgetCalls();
        EXPECT_EQ(CallChanging(*routine, {1, 20, 300, 4000}, {}), 4321u);
        ExpectCallsTo(kTarget, {{1, 20, 300, 4000}});
        EXPECT_EQ(CallsTo(kTarget)[0].lr, fentest::kTestReturn) << "a tail call: the caller's return";
    }
}

} // namespace
} // namespace tasks_test

namespace tasks_test {
namespace {

class Ov2FileSlotTest : public Ov2Test {};

TEST_F(Ov2FileSlotTest, SlotsFileIsReleasedAndTheSlotCleared) {
    constexpr u32 kSlots = 0x02101000, kArchiveGlobal = 0x02101040, kArchiveBlock = 0x02101100, kRing = 0x02101200;
    CreateHeap();
    Plant32(0x0234D614, kSlots);
    Plant32(0x0234CFA8, kArchiveGlobal), Plant32(kArchiveGlobal, kArchiveBlock), Plant32(kArchiveBlock + 132, kRing);
    PlantRing(kRing, 33, std::vector<u32>(31, 0));
    const u32 file = Call(Ov2AllocZero_routine, {40, 4}).r0;
    Plant32(kSlots, 0x0BADF11E), Plant32(kSlots + 4, file);
    const std::vector<u32> headers = HeapHeaders();
    MemoryWatch watch = WatchMemory();
    Call(Ov2FileSlotRelease_routine, {1});
    EXPECT_TRUE(Blocks(kArena + kHeapUsedList).empty());
    // The other slot stays; the file's count entry goes back onto the ring
    // (the ring only counts: the entry is the file's word, cleared by then).
    watch.ExpectChanges(std::vector<ChangedBytes>{At32(kSlots + 4, 0), At8(kRing + kRingTop, 32),
                                                  At32(kRing + kRingSlots + 4 * 31, 0)} +
                        Division(32, 33) + HeapBookkeeping(kArena, headers));
}

} // namespace
} // namespace tasks_test
