// The button bar's task steps on a planted bar with real groups, pools, task
// queues and heap; the bar's creation and placement, which run in the
// interpreter, are doubles per their contracts (the placement moves the bar
// group for real, so that the steps read back what it set).
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace button_bar_test {
namespace {
using namespace ov02test;

class Ov2ButtonBarTest : public Ov2Test {
protected:
    static constexpr u32 kBarGlobal = 0x02125000, kBankTable = 0x02121000, kBank = 0x02122000;

    void SetUp() override {
        Ov2Test::SetUp();
        PlantSpritePools();
        UseListDoubles();
        PlantQueues(6);
        CreateHeap();
        Plant32(0x0234FB5C, Ov2RingPush_routine.address);
        Plant32(0x023346A0, kBarGlobal);
        Plant32(kBarGlobal, 0);
        Plant32(0x023346D4, Ov2StoreWord8_routine.address);
        Plant32(0x023346D8, Ov2ButtonBarSlideOut_routine.address);
        // The group utilities' and the release's words.
        for (u32 pool : {0x0234D5BCu, 0x0234D52Cu}) Plant32(pool, 0x01FF0000);
        Plant32(0x0234D528, 0xFE00FF00);
        Plant32(0x0234D6A8, kBankTable), Plant32(0x0234D300, 0xFFFFFCFF), Plant32(0x0234D304, kPoolTableGlobal);
        // Bank 0: every frame one sprite.
        Plant32(kBankTable, kBank);
        for (u32 f = 0; f < 8; f++) Plant32(kBank + 8 * f, 1), Plant32(kBank + 8 * f + 4, 0x100);
        // Ov2ButtonBarPlace (y): the bar group's first sprite to (0, y).
        Ov2Fake(Ov2ButtonBarPlace_routine.address, [this](u32* r) {
            placed.push_back(r[0]);
            GuestCall(Ov2GroupSetPos_routine.address, {Peek32(Bar() + kBarGroup), static_cast<u32>(-1), 0, r[0]});
        });
    }
    // A bar as creation leaves it: `buttons` groups, the bar group at (0, y), its task posted.
    u32 PlantBar(u32 buttons, u32 y) {
        const u32 bar = GuestCall(Ov2AllocZero_routine.address, {kBarBytes, 4});
        Plant32(kBarGlobal, bar);
        Put8(bar + kBarChoice, 0xFE);
        for (u32 i = 0; i < buttons; i++)
            Plant32(bar + kBarButtons + 4 * i, GuestCall(Ov2GroupNew_routine.address, {0, 2 + i, 1}));
        Plant32(bar + kBarGroup, GuestCall(Ov2GroupNew_routine.address, {0, 1, 1}));
        GuestCall(Ov2GroupSetPos_routine.address, {Peek32(bar + kBarGroup), static_cast<u32>(-1), 0, y});
        Plant32(bar + kBarTask,
                GuestCall(Ov2TaskPost_routine.address, {0, Ov2ButtonBarSlideIn_routine.address, 0, 120}));
        return bar;
    }
    u32 Bar() { return Peek32(kBarGlobal); }
    // The bar group's one sprite, whose row the placement moves.
    u32 BarSprite() { return Peek32(Peek32(Bar() + kBarGroup) + kGroupEntries); }
    u32 Node() { return Peek32(Bar() + kBarTask); }
    u32 Routine() { return Peek32(Node() + kTaskRoutine); }
    s32 Choice() { return static_cast<s8>(Peek8(Bar() + kBarChoice)); }
    u32 FreeGroups() {
        const u32 ring = Peek32(PoolAt(0) + kPoolRing), cap = Peek16(ring + kRingCapacity);
        return (Peek8(ring + kRingTop) + cap - Peek8(ring + kRingBottom)) % cap;
    }
    // The task's routine word, the bar's frame count, choice, lock and closing bytes, each stored at its width: a
    // routine of the same overlay over another, or a small count over a small one, shows its width only here.
    void ExpectBarWidths(MemoryWatch& watch) {
        const auto widthOf = [node = Node(), bar = Bar()](u32 a) -> u32 {
            if (a == node + kTaskRoutine) return 4;
            if (a == bar + kBarFrames) return 2;
            return a == bar + kBarChoice || a == bar + kBarLocked || a == bar + kBarClosing ? 1 : 0;
        };
        watch.ExpectFieldWidths(widthOf);
        // Each at its own width even where a narrower store would leave the same bytes (one task
        // routine for another of the overlay, a small count over a small one).
        for (const fentest::BusStore& st : watch.Stores()) {
            if (widthOf(st.address) != 0) {
                EXPECT_EQ(st.width, widthOf(st.address)) << std::hex << st.address;
            }
        }
    }
    std::vector<u32> placed;
};

TEST_F(Ov2ButtonBarTest, SlideInReachesTheOpenRowOnTheSixthFrameThenSettles) {
    PlantBar(2, 192);
    for (u32 frame = 1; frame <= 6; frame++) {
        SCOPED_TRACE(frame);
        MemoryWatch watch = WatchMemory();
        Call(Ov2ButtonBarSlideIn_routine, {Node(), 0});
        // Only the bar's row moves (the choice stays 'sliding in' until the settle); at 168 the
        // settle takes over.
        std::vector<ChangedBytes> want{At8(BarSprite(), 192 - 4 * frame)};
        if (frame == 6) want.push_back(At32(Node() + kTaskRoutine, Ov2ButtonBarSettle_routine.address));
        watch.ExpectChanges(want);
        ExpectBarWidths(watch);
    }
    EXPECT_EQ(placed, (std::vector<u32>{188, 184, 180, 176, 172, 168, 168}));
}

TEST_F(Ov2ButtonBarTest, SettleClearsTheChoiceAndWatchesTouchesAfterFourFrames) {
    PlantBar(1, 168);
    Plant32(Node() + kTaskRoutine, Ov2ButtonBarSettle_routine.address);
    for (u32 frame = 1; frame <= 4; frame++) {
        SCOPED_TRACE(frame);
        MemoryWatch watch = WatchMemory();
        Call(Ov2ButtonBarSettle_routine, {Node(), 0});
        // Nothing chosen from the first frame; after the fourth the count starts again and the
        // touch step takes over.
        std::vector<ChangedBytes> want{At8(Bar() + kBarChoice, 0xFF), At16(Bar() + kBarFrames, frame % 4)};
        if (frame == 4) want.push_back(At32(Node() + kTaskRoutine, Ov2ButtonBarTouch_routine.address));
        watch.ExpectChanges(want);
        ExpectBarWidths(watch);
    }
    // The count is a halfword: 0x102 frames are past the wait, though their low byte is not.
    Plant32(Node() + kTaskRoutine, Ov2ButtonBarSettle_routine.address), Put16(Bar() + kBarFrames, 0x0102);
    MemoryWatch watch = WatchMemory();
    Call(Ov2ButtonBarSettle_routine, {Node(), 0});
    watch.ExpectChanges({At8(Bar() + kBarChoice, 0xFF), At16(Bar() + kBarFrames, 0),
                         At32(Node() + kTaskRoutine, Ov2ButtonBarTouch_routine.address)});
    ExpectBarWidths(watch);
}

TEST_F(Ov2ButtonBarTest, CloseSlidesTheBarOutAndFinishFreesEverything) {
    const u32 before = FreeGroups();
    PlantBar(2, 168);
    const u32 press = GuestCall(Ov2TaskPost_routine.address, {0, Ov2ButtonBarPressEnd_routine.address, 0, 110});
    Plant32(Bar() + kBarPressTask, press);
    Plant32(Node() + kTaskRoutine, Ov2ButtonBarTouch_routine.address);
    EXPECT_EQ(Call(Ov2ButtonBarNotClosing_routine, {}).r0, 1u);

    MemoryWatch close = WatchMemory();
    Call(Ov2ButtonBarClose_routine, {});
    close.ExpectChanges(
        {At8(Bar() + kBarClosing, 1), At32(Node() + kTaskRoutine, Ov2ButtonBarSlideOut_routine.address)});
    ExpectBarWidths(close);
    EXPECT_EQ(Call(Ov2ButtonBarNotClosing_routine, {}).r0, 0u);
    for (u32 frame = 1; frame <= 6; frame++) {
        SCOPED_TRACE(frame);
        MemoryWatch watch = WatchMemory();
        Call(Ov2ButtonBarSlideOut_routine, {Node(), 0});
        // Below the screen at 192 the finish takes over.
        std::vector<ChangedBytes> want{At8(BarSprite(), 168 + 4 * frame)};
        if (frame == 6) want.push_back(At32(Node() + kTaskRoutine, Ov2ButtonBarFinish_routine.address));
        watch.ExpectChanges(want);
        ExpectBarWidths(watch);
    }
    EXPECT_EQ(placed, (std::vector<u32>{172, 176, 180, 184, 188, 192}));

    const u32 node = Node();
    {
        // Both tasks' removals asked, the bar freed and its word cleared; the groups' releases are
        // the pool's own.
        const u32 release = Peek32(QueueAt(0) + kQueueReleaseRing), top = Peek8(release + kRingTop);
        const std::vector<u32> headers = HeapHeaders();
        MemoryWatch watch = WatchMemory();
        Call(Ov2ButtonBarFinish_routine, {node, 0});
        watch.ExpectChanges(std::vector<ChangedBytes>{At32(kBarGlobal, 0), At32(release + kRingSlots + 4 * top, node),
                                                      At32(release + kRingSlots + 4 * top + 4, press),
                                                      At8(release + kRingTop, top + 2)} +
                            HeapBookkeeping(kArena, headers) +
                            watch.AsLeftWithin({{kPoolTable, kPoolTable + 2 * kPoolBytes},
                                                {kPoolRings, kPoolRings + 0x200},
                                                {kEntryTables, kEntryTables + 2048},
                                                {0x04000280, 0x040002C0}}));
        ExpectBarWidths(watch);
    }
    EXPECT_EQ(FreeGroups(), before) << "both buttons and the bar back in the pool";
    const u32 release = Peek32(QueueAt(0) + kQueueReleaseRing);
    EXPECT_EQ(Peek8(release + kRingTop), 2u);
    EXPECT_EQ(Peek32(release + kRingSlots), node);
    EXPECT_EQ(Peek32(release + kRingSlots + 4), press);
    EXPECT_EQ(Call(Ov2ButtonBarNotClosing_routine, {}).r0, 1u) << "no bar";
}

TEST_F(Ov2ButtonBarTest, FinishOfABarWithoutButtonsOrPressTask) {
    const u32 before = FreeGroups();
    PlantBar(0, 192);
    Call(Ov2ButtonBarFinish_routine, {Node(), 0});
    EXPECT_EQ(Peek32(kBarGlobal), 0u);
    EXPECT_EQ(FreeGroups(), before);
    EXPECT_EQ(Peek8(Peek32(QueueAt(0) + kQueueReleaseRing) + kRingTop), 1u) << "only the bar's own task";
}

TEST_F(Ov2ButtonBarTest, ChoiceAndLockAccessors) {
    PlantBar(2, 168);
    const u32 bar = Bar();
    EXPECT_EQ(Call(Ov2ButtonBarChoice_routine, {}).r0, static_cast<u32>(-2)) << "signed";
    struct Case {
        const char* what;
        const fen::Routine& routine;
        u32 arg, choiceBefore;
        std::vector<ChangedBytes> changes;
    };
    const Case cases[] = {
        {"no choice while sliding in", Ov2ButtonBarChooseIfNone_routine, 1, 0xFE, {}},
        {"chosen when none", Ov2ButtonBarChooseIfNone_routine, 1, 0xFF, {At8(bar + kBarChoice, 1)}},
        {"a pending choice stays", Ov2ButtonBarChooseIfNone_routine, 0, 1, {}},
        {"set over any", Ov2ButtonBarSetChoice_routine, 0, 1, {At8(bar + kBarChoice, 0)}},
        {"lock", Ov2ButtonBarLock_routine, 0, 1, {At8(bar + kBarLocked, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put8(bar + kBarChoice, c.choiceBefore);
        MemoryWatch watch = WatchMemory();
        Call(c.routine, {c.arg});
        watch.ExpectChanges(c.changes);
        ExpectBarWidths(watch);
    }
    EXPECT_EQ(Call(Ov2ButtonBarChoice_routine, {}).r0, 1u);
    MemoryWatch unlock = WatchMemory();
    Call(Ov2ButtonBarUnlock_routine, {});
    unlock.ExpectChanges({At8(bar + kBarLocked, 0)});
    ExpectBarWidths(unlock);
}

// The step after Ov2ButtonBarOpenIfMode polls the choice whether or not a bar
// was made: with none, nothing is chosen and the setters and the close return.
TEST_F(Ov2ButtonBarTest, AccessorsWithoutABar) {
    MemoryWatch watch = WatchMemory(); // nothing stored through the null bar
    EXPECT_EQ(Call(Ov2ButtonBarChoice_routine, {}).r0, static_cast<u32>(-1));
    Call(Ov2ButtonBarChooseIfNone_routine, {1});
    Call(Ov2ButtonBarSetChoice_routine, {1});
    Call(Ov2ButtonBarLock_routine, {});
    Call(Ov2ButtonBarUnlock_routine, {});
    Call(Ov2ButtonBarClose_routine, {});
    EXPECT_EQ(Call(Ov2ButtonBarNotClosing_routine, {}).r0, 1u);
    EXPECT_EQ(Call(Ov2ButtonBarChoice_routine, {}).r0, static_cast<u32>(-1));
    watch.ExpectUnchanged();
}

TEST_F(Ov2ButtonBarTest, OpenIfModeCreatesOnlyWhenThePairsSecondWordIsOne) {
    Ov2Double(Ov2ButtonBarCreate_routine.address);
    Plant32(kStepControl + kStepPairA, 1);
    // The whole word is compared: 1 in its low byte or halfword alone is not 1.
    for (u32 w : {0u, 2u, 0x101u, 0xFFFF0001u, 1u}) {
        Plant32(kStepControl + kStepPairA + 4, w);
        MemoryWatch watch = WatchMemory();
        Call(Ov2ButtonBarOpenIfMode_routine, {3});
        watch.ExpectUnchanged(); // the pair is read into the stack
    }
    ExpectCallsTo(Ov2ButtonBarCreate_routine.address, {{3}});
}

} // namespace
} // namespace button_bar_test
