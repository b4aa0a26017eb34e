// The corner icons' removal on real task queues, single-entry rings and heap.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace corner_icons_test {
namespace {
using namespace ov02test;

class Ov2CornerIconTest : public Ov2Test {
protected:
    static constexpr u32 kAnimGlobal = 0x02126000, kLinkGlobal = 0x02126004;
    static constexpr u32 kEntryBlockGlobal = 0x02126010, kEntryBlock = 0x02127000, kSingleRing = 0x02128000;

    void SetUp() override {
        Ov2Test::SetUp();
        PlantQueues(6);
        UseListDoubles();
        CreateHeap();
        Plant32(0x0234FB5C, Ov2RingPush_routine.address);
        Plant32(0x0234FB68, Ov2TaskRemove_routine.address);
        Plant32(0x0234F300, 0xFFFFFCFF), Plant32(0x0234F304, kEntryBlockGlobal);
        Plant32(0x0234F308, Ov2RingPush_routine.address);
        Plant32(kEntryBlockGlobal, kEntryBlock);
        PlantRing(kSingleRing, 9, {});
        Plant32(kEntryBlock + 2048, kSingleRing);
        for (u32 pool : {0x023344E0u, 0x023344E4u}) Plant32(pool, kAnimGlobal);
        for (u32 pool : {0x02335428u, 0x0233542Cu}) Plant32(pool, kLinkGlobal);
        Plant32(kAnimGlobal, 0), Plant32(kLinkGlobal, 0);
    }
    // An icon record with its task on `queue` and its entry at index 5 of screen 0.
    u32 PlantIcon(u32 global, u32 queue, u32 taskOffset, u32 entryOffset) {
        const u32 icon = GuestCall(Ov2AllocZero_routine.address, {12, 4});
        Plant32(global, icon);
        Plant32(icon + taskOffset, GuestCall(Ov2TaskPost_routine.address, {queue, 0x0234A000, 0, 120}));
        Plant32(icon + entryOffset, kEntry);
        Plant32(kEntry, 0x00E6008B);
        return icon;
    }
    static constexpr u32 kEntry = kEntryBlock + 8 * 5;
};

TEST_F(Ov2CornerIconTest, DestroyRemovesTaskEntryAndRecord) {
    struct Case {
        const char* what;
        const fen::Routine* destroy;
        u32 global, queue, task, entry;
    };
    for (const Case& c : {Case{"animated", &Ov2AnimIconDestroy_routine, kAnimGlobal, 1, 0, 4},
                          Case{"link", &Ov2LinkIconDestroy_routine, kLinkGlobal, 0, 4, 0}}) {
        SCOPED_TRACE(c.what);
        const u32 icon = PlantIcon(c.global, c.queue, c.task, c.entry), node = Peek32(icon + c.task);
        const u32 top = Peek8(kSingleRing + kRingTop),
                  released = Peek8(Peek32(QueueAt(c.queue) + kQueueReleaseRing) + kRingTop);
        const std::vector<u32> headers = HeapHeaders();
        MemoryWatch watch = WatchMemory();
        Call(*c.destroy, {});
        // The task's removal asked on its own queue; the entry hidden and back on screen 0's
        // ring; the record freed and its global cleared.
        watch.ExpectChanges(RemovalAsked(c.queue, node, released) +
                            std::vector<ChangedBytes>{At32(kEntry, 0x00E6028B),
                                                      At32(kSingleRing + kRingSlots + 4 * top, kEntry),
                                                      At8(kSingleRing + kRingTop, top + 1), At32(c.global, 0)} +
                            Division(static_cast<s32>(top + 1), 9) + HeapBookkeeping(kArena, headers));
    }
}

TEST_F(Ov2CornerIconTest, DestroyWithoutAnIconDoesNothing) {
    MemoryWatch watch = WatchMemory();
    Call(Ov2AnimIconDestroy_routine, {});
    Call(Ov2LinkIconDestroy_routine, {});
    watch.ExpectUnchanged();
}

} // namespace
} // namespace corner_icons_test
