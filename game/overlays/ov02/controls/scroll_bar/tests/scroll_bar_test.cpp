// The scroll bar on real groups, heap and task queues; the link control's
// point store runs in the interpreter and stands as a double per its contract,
// and the bar's per-frame routine and thumb mover (named only by pool words)
// are recording doubles.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/step_fixture.h"

namespace scroll_bar_test {
namespace {
using namespace ov02test;

class Ov2ScrollBarTest : public Ov2StepTest {
protected:
    static constexpr u32 kGlobal = 0x0211C000, kThumbs = 0x0211C010, kRoutine = 0x0234B600, kMover = 0x0234B700;

    void SetUp() override {
        Ov2StepTest::SetUp();
        for (u32 pool : {kScrollCreatePool, kScrollReleasePool, kScrollOffsetPool, kScrollEventPool,
                         kScrollUnlockPool, kScrollLockPool})
            Plant32(pool, kGlobal);
        Plant32(kScrollFreePool, kGlobal), Plant32(kGlobal, 0);
        Plant32(kScrollThumbTablePool, kThumbs), PlantBytes(kThumbs, {11, 12, 13});
        Plant32(kScrollRoutinePool, kRoutine), Plant32(kScrollMoverPool, kMover);
        Ov2Double(kRoutine);
    }
    u32 Bar() { return Peek32(kGlobal); }
    u32 ThumbWord() { return Peek32(Peek32(Peek32(Bar() + kScrollThumb) + kGroupEntries)); }
    u32 FreeGroups() {
        const u32 ring = Peek32(PoolAt(0) + kPoolRing), cap = Peek16(ring + kRingCapacity);
        return (Peek8(ring + kRingTop) + cap - Peek8(ring + kRingBottom)) % cap;
    }
};

TEST_F(Ov2ScrollBarTest, CreatePlacesTheThumbOffsetDownTheTrack) {
    struct Case {
        u32 mode, offset, y;
    } cases[] = {{1, 0, 63}, {2, 55, 118}};
    for (const Case& c : cases) {
        Call(Ov2ScrollBarCreate_routine, {c.mode, 85, 236, 63}, {c.offset});
        const u32 bar = Bar();
        EXPECT_EQ(Peek8(bar + kScrollMode), c.mode);
        EXPECT_EQ(Peek8(bar + kScrollLength), 85u);
        EXPECT_EQ(Peek8(bar + kScrollOffset), c.offset);
        EXPECT_EQ(Peek16(bar + kScrollX), 236u);
        EXPECT_EQ(Peek16(bar + kScrollY), 63u);
        EXPECT_EQ(ThumbWord() >> 16 & 0x1FF, 236u);
        EXPECT_EQ(ThumbWord() & 0xFF, c.y);
        EXPECT_EQ(Peek16(Peek32(Peek32(bar + kScrollThumb) + kGroupEntries) + 4) >> 10 & 3, 1u);
        EXPECT_EQ(Call(Ov2ScrollBarEvent_routine, {}).r0, 0u);
        EXPECT_EQ(Call(Ov2ScrollBarThumbOffset_routine, {}).r0, c.offset);
        const u32 node = Peek32(bar + kScrollTask);
        EXPECT_EQ(Peek32(node + kTaskRoutine), kRoutine);
        EXPECT_EQ(Peek8(node + kTaskPriority), 128u);
        EXPECT_EQ(Peek32(node + kTaskArg), 0u);
        Call(Ov2ScrollBarRelease_routine, {});
        Call(Ov2TaskQueueRun_routine, {0});
    }
}

TEST_F(Ov2ScrollBarTest, LockEventAndMoverWorkOnTheBarRecord) {
    Call(Ov2ScrollBarCreate_routine, {0, 85, 236, 63}, {0});
    const u32 lock = Bar() + kScrollLock, unlocked = Peek8(lock);
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2ScrollBarLock_routine, {});
        watch.ExpectChanges({At8(lock, 1)});
    }
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2ScrollBarUnlock_routine, {});
        watch.ExpectChanges({At8(lock, unlocked)});
    }
    Put8(Bar() + kScrollEvent, 6), Put8(Bar() + kScrollOffset, 200);
    ForgetCalls();
    Ov2Fake(kMover, [](u32*) { return 9u; });
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2ScrollBarEvent_routine, {}).r0, 6u);
    EXPECT_EQ(Call(Ov2ScrollBarThumbOffset_routine, {}).r0, 200u);
    EXPECT_EQ(Call(Ov2ScrollBarMoveThumb_routine, {42, 1}).r0, 9u);
    watch.ExpectUnchanged();
    ExpectCallList({{kMover, {42, 1}}});
}

TEST_F(Ov2ScrollBarTest, ReleaseEndsTheRoutineAndGivesBackTheThumbAndTheRecord) {
    const u32 groups = FreeGroups();
    Call(Ov2ScrollBarCreate_routine, {0, 85, 236, 63}, {0});
    EXPECT_EQ(FreeGroups(), groups - 1);
    Call(Ov2ScrollBarRelease_routine, {});
    EXPECT_EQ(Bar(), 0u);
    EXPECT_EQ(FreeGroups(), groups);
    Call(Ov2TaskQueueRun_routine, {0});
    EXPECT_TRUE(Queued(0).empty());
    EXPECT_TRUE(Blocks(Peek32(kHeapHandle) + kHeapUsedList).empty());
}

} // namespace
} // namespace scroll_bar_test
