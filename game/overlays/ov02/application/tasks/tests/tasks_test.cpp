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
    const u32 c = Post(0, kTaskC, 3, 200), a = Post(0, kTaskA, 1, 110), b = Post(0, kTaskB, 2, 120);
    Run(0);
    EXPECT_EQ(ran, (std::vector<Ran>{{kTaskA, a, 1}, {kTaskB, b, 2}, {kTaskC, c, 3}}));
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
    Run(0);
    EXPECT_EQ(ran, (std::vector<Ran>{{kTaskA, a, 1}, {kTaskB, b, 2}, {kTaskC, c, 3}}));
    EXPECT_EQ(Queued(0), (std::vector<u32>{b}));
    EXPECT_EQ(FreeNodes(0), 5u) << "both nodes back in the free ring";
    EXPECT_EQ(Peek8(Peek32(QueueAt(0) + kQueueReleaseRing) + kRingTop), 0u);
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
    Call(Ov2TaskRemove_routine, {1, a});
    EXPECT_EQ(Queued(1), (std::vector<u32>{a, b}));
    Run(1);
    EXPECT_EQ(ran, (std::vector<Ran>{{kTaskA, a, 1}, {kTaskB, b, 2}}));
    EXPECT_EQ(Queued(1), (std::vector<u32>{b}));
}

TEST_F(Ov2TaskQueueTest, DeactivatedQueueRunsNothingAndKeepsItsPendingRemovals) {
    const u32 a = Post(0, kTaskA, 1, 100);
    Call(Ov2TaskRemove_routine, {0, a});
    Call(Ov2TaskQueueSetActive_routine, {0, 0});
    EXPECT_EQ(Peek8(QueueAt(0) + kQueueActive), 0u);
    Run(0);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(Peek8(Peek32(QueueAt(0) + kQueueReleaseRing) + kRingTop), 1u) << "not even the drain";
    EXPECT_EQ(Queued(0), (std::vector<u32>{a}));
    Call(Ov2TaskQueueSetActive_routine, {0, 1});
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
    Call(Ov2TaskQueuesFree_routine, {});
    EXPECT_EQ(Peek32(kQueueTableGlobal), 0u);
    EXPECT_TRUE(Used().empty()) << "both rings, both list records and the table";
}

class Ov2RingFillTest : public Ov2Test {};

TEST_F(Ov2RingFillTest, RingHoldsEveryRecordOfTheStock) {
    CreateHeap();
    UseListDoubles();
    constexpr u32 kBase = 0x02250000;
    const u32 ring = Call(Ov2RingCreateFilled_routine, {32, kBase, 48}).r0;
    EXPECT_EQ(Peek16(ring + kRingCapacity), 33u);
    EXPECT_EQ(Peek8(ring + kRingTop), 32u);
    for (u32 i = 0; i < 32; i++) EXPECT_EQ(Peek32(ring + 4 + 4 * i), kBase + 48 * i);
    const u32 empty = Call(Ov2RingCreateFilled_routine, {0, kBase, 48}).r0;
    EXPECT_EQ(Peek16(empty + kRingCapacity), 1u);
    EXPECT_EQ(Call(Ov2RingPop_routine, {empty}).r0, 0u);
    // The count is signed: a negative one fills no slot.
    const u32 none = Call(Ov2RingCreateFilled_routine, {0xFFFFFFFF, kBase, 48}).r0;
    EXPECT_EQ(Peek8(none + kRingTop), 0xFFu);
    EXPECT_EQ(Peek32(none + 4), 0u);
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
        Fill(c.record, 12, 0);
        EXPECT_EQ(Call(Ov2EngineRecordWrite_routine, {c.kind, c.selector, 0x1F, 20}).r0, 1u);
        EXPECT_EQ(Peek16(c.reg), c.control);
        EXPECT_EQ(Peek16(c.reg + 4), c.level);
        const u32 node = Peek32(c.record + kFadeNode);
        EXPECT_EQ(Peek32(node + kTaskRoutine), kFadeTask);
        EXPECT_EQ(Peek32(node + kTaskArg), c.record);
        EXPECT_EQ(Peek8(node + kTaskPriority), 200u);
        EXPECT_EQ(Queued(1).back(), node);
        EXPECT_EQ(Peek16(c.record + kFadeDone), 0u);
        EXPECT_EQ(Peek16(c.record + kFadeFrames), 20u);
        EXPECT_EQ(Peek8(c.record + kFadeKind), c.kind);
        EXPECT_EQ(Call(Ov2EngineStateByte_routine, {c.selector}).r0, 1u);
    }
}

TEST_F(Ov2FadeTest, SecondFadeOnABusyScreenIsRefused) {
    EXPECT_EQ(Call(Ov2EngineRecordWrite_routine, {2, 1, 0x3F, 20}).r0, 1u);
    const auto before = Bytes(kBlock, 24);
    const u16 control = Peek16(kRegA);
    EXPECT_EQ(Call(Ov2EngineRecordWrite_routine, {0, 1, 0x01, 5}).r0, 0u);
    EXPECT_EQ(Bytes(kBlock, 24), before);
    EXPECT_EQ(Peek16(kRegA), control);
    EXPECT_EQ(Queued(1).size(), 1u);
    EXPECT_EQ(Call(Ov2EngineStateByte_routine, {0}).r0, 0u) << "the other screen is idle";
    Put8(kBlock + kFadeRunning, 0); // the fade task ended it
    EXPECT_EQ(Call(Ov2EngineRecordWrite_routine, {0, 1, 0x01, 5}).r0, 1u);
}

TEST_F(Ov2FadeTest, SetUpBrightensBothScreensFully) {
    CreateHeap();
    Plant32(kBlockGlobal, 0);
    Call(Ov2FadeSetUp_routine, {});
    const u32 block = Peek32(kBlockGlobal);
    EXPECT_EQ(block, kArena + kHeapHeaderBytes + 16);
    EXPECT_EQ(Peek32(block - 16 + kMemSize), 24u);
    for (u32 reg : {kRegA, kRegB}) {
        EXPECT_EQ(Peek16(reg), 0x3Fu | 0x80);
        EXPECT_EQ(Peek16(reg + 4), 16u);
    }
}

class Ov2SmallRoutinesTest : public Ov2Test {};

TEST_F(Ov2SmallRoutinesTest, SpriteEntryGoesBackHiddenToItsScreensRing) {
    constexpr u32 kEntries = 0x02104000, kEntriesGlobal = 0x021000A0, kRingA = 0x02105000, kRingB = 0x02105100;
    Plant32(0x0234F304, kEntriesGlobal), Plant32(kEntriesGlobal, kEntries);
    Plant32(0x0234F300, 0xFFFFFCFF);
    Plant32(0x0234F308, Ov2RingPush_routine.address);
    Plant32(kEntries + 2048, kRingA), Plant32(kEntries + 2052, kRingB);
    PlantRing(kRingA, 4, {}), PlantRing(kRingB, 4, {});
    for (u32 e : {kEntries + 1016, kEntries + 1024, kEntries + 8}) {
        Plant32(e, 0x01FF0112);
        Call(Ov2SpriteEntryRelease_routine, {e});
        EXPECT_EQ(Peek32(e), 0x01FF0212u) << "hidden, the rest kept";
    }
    EXPECT_EQ(Peek8(kRingA + kRingTop), 2u);
    EXPECT_EQ(Peek32(kRingA + 4), kEntries + 1016);
    EXPECT_EQ(Peek32(kRingA + 8), kEntries + 8);
    EXPECT_EQ(Peek8(kRingB + kRingTop), 1u);
    EXPECT_EQ(Peek32(kRingB + 4), kEntries + 1024);
}

TEST_F(Ov2SmallRoutinesTest, LinkSessionAccessors) {
    constexpr u32 kGlobal = 0x021000B0, kSession = 0x02110000;
    Plant32(kLinkSessionPool, kGlobal), Plant32(kLinkSessionInfoPool, kGlobal);
    Plant32(kGlobal, 0);
    EXPECT_EQ(Call(Ov2LinkSessionAbsent_routine, {}).r0, 1u);
    Plant32(kGlobal, kSession);
    EXPECT_EQ(Call(Ov2LinkSessionAbsent_routine, {}).r0, 0u);
    Call(Ov2LinkSessionSetCallback_routine, {0x0233A001});
    EXPECT_EQ(Peek32(kSession + 0x1E298), 0x0233A001u);
    EXPECT_EQ(Call(Ov2LinkSessionInfo_routine, {}).r0, kSession + 0x1E280);
    Call(Ov2StoreWord8_routine, {kSession, 0x77});
    EXPECT_EQ(Peek32(kSession + 8), 0x77u);
}

TEST_F(Ov2SmallRoutinesTest, ForwardersPassEveryRegisterOn) {
    for (auto [routine, pool] : {std::pair{&Ov2ForwardA_routine, 0x0234FB68u}, {&Ov2ForwardF_routine, 0x02339124u}}) {
        constexpr u32 kTarget = 0x0234A400;
        Plant32(pool, kTarget);
        Ov2Fake(kTarget, [](u32* r) { return r[0] + r[1] + r[2] + r[3]; });
        ForgetCalls();
        EXPECT_EQ(Call(*routine, {1, 20, 300, 4000}).r0, 4321u);
        ASSERT_EQ(CallsTo(kTarget).size(), 1u);
        EXPECT_EQ(CallsTo(kTarget)[0].lr, fen::kFallbackReturn) << "a tail call: the caller's return";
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
    Call(Ov2FileSlotRelease_routine, {1});
    EXPECT_EQ(Peek32(kSlots + 4), 0u);
    EXPECT_EQ(Peek32(kSlots), 0x0BADF11Eu) << "the other slot stays";
    EXPECT_TRUE(Blocks(kArena + kHeapUsedList).empty());
    EXPECT_EQ(Peek8(kRing + kRingTop), 32u) << "the file's count entry is back";
}

} // namespace
} // namespace tasks_test
