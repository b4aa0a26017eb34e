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
    UseFrameBankAndMarks(); // every frame its own tile
    // The heap hands out blocks aligned to 4 whatever is asked: the request itself shows the alignment.
    OverlayThrough(2, Ov2AllocZero_routine.address, &Ov2AllocZero);
    OverlayThrough(2, Ov2GroupNew_routine.address, &Ov2GroupNew);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ForgetCalls();
        const u32 freeRing = Peek32(QueueAt(0) + kQueueRing), top = Peek8(freeRing + kRingTop);
        MemoryWatch watch = WatchMemory();
        // x and top y past a byte: the halfwords kept whole, the thumb's y on the screen's 256 lines.
        Call(Ov2ScrollBarCreate_routine, {c.mode, 85, 0x1EC, 0x13F}, {c.offset});
        const u32 bar = Bar(), node = Peek32(bar + kScrollTask);
        ExpectAllocation(bar, kScrollBarBytes, 4);
        ExpectCallsTo(Ov2AllocZero_routine, {{kScrollBarBytes, 4}}); // (size, alignment)
        ExpectCallsTo(Ov2GroupNew_routine, {{0, 11 + c.mode, 1}});   // (bank 0, the mode's thumb frame, placement 1)
        // The record zeroed but for its fields; the thumb group taken from pool 0 (the pool's own
        // bytes as its tests see them); the routine posted on queue 0 at priority 128 with data 0.
        const std::vector<ChangedBytes> record{ZerosAt(bar, kScrollBarBytes),
                                               At32(bar + kScrollThumb, Peek32(bar + kScrollThumb)),
                                               At32(bar + kScrollTask, node),
                                               At16(bar + kScrollX, 0x1EC),
                                               At16(bar + kScrollY, 0x13F),
                                               At8(bar + kScrollLength, 85),
                                               At8(bar + kScrollOffset, c.offset),
                                               At8(bar + kScrollMode, c.mode),
                                               At32(kGlobal, bar)};
        watch.ExpectChanges(record + PostedTask(0, QueueAt(0) + 12, QueueAt(0) + 32, kRoutine, 0, 128, top) +
                            HeapBookkeeping() +
                            watch.AsLeftWithin({{kPoolTable, kPoolTable + 2 * kPoolBytes},
                                                {kPoolRings, kPoolRings + 0x200},
                                                {kEntryTables, kEntryTables + 2048}}));
        EXPECT_EQ(ThumbWord() >> 16 & 0x1FF, 0x1ECu);
        EXPECT_EQ(ThumbWord() & 0xFF, c.y);
        EXPECT_EQ(Peek16(Peek32(Peek32(bar + kScrollThumb) + kGroupEntries) + 4) >> 10 & 3, 1u);
        EXPECT_EQ(EntryTile(Peek32(Peek32(bar + kScrollThumb) + kGroupEntries)), 0x100u + 11 + c.mode)
            << "the mode's thumb frame";
        EXPECT_EQ(Call(Ov2ScrollBarEvent_routine, {}).r0, 0u);
        EXPECT_EQ(Call(Ov2ScrollBarThumbOffset_routine, {}).r0, c.offset);
        Call(Ov2ScrollBarRelease_routine, {});
        Call(Ov2TaskQueueRun_routine, {0});
    }
}

TEST_F(Ov2ScrollBarTest, LockEventAndMoverWorkOnTheBarRecord) {
    Call(Ov2ScrollBarCreate_routine, {0, 85, 236, 63}, {0});
    const u32 lock = Bar() + kScrollLock, unlocked = Peek8(lock);
    Put8(lock + 1, 0xA5); // the record's last byte holds something, so a store past the lock byte shows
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
    const u32 bar = Bar(), thumb = Peek32(bar + kScrollThumb), node = Peek32(bar + kScrollTask);
    const u32 entry = Peek32(thumb + kGroupEntries);
    const std::vector<u32> headers = HeapHeaders();
    MemoryWatch watch = WatchMemory();
    Call(Ov2ScrollBarRelease_routine, {});
    // The routine's removal asked on queue 0, the thumb hidden and back in pool 0 (the pool's own
    // bytes as its tests see them), the record freed and its word cleared.
    watch.ExpectChanges(
        std::vector<ChangedBytes>{At32(kGlobal, 0), At32(entry, Peek32(entry))} + RemovalAsked(0, node, 0) +
        HeapBookkeeping(kArena, headers) +
        watch.AsLeftWithin(
            {{kPoolTable, kPoolTable + 2 * kPoolBytes}, {kPoolRings, kPoolRings + 0x200}, {0x04000280, 0x040002C0}}));
    EXPECT_EQ(Peek32(entry) & 0x300, 0x200u) << "the thumb hidden";
    EXPECT_EQ(FreeGroups(), groups);
    EXPECT_TRUE(Blocks(Peek32(kHeapHandle) + kHeapUsedList).empty());
    Call(Ov2TaskQueueRun_routine, {0});
    EXPECT_TRUE(Queued(0).empty());
}

} // namespace
} // namespace scroll_bar_test
