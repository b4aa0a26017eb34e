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
    u32 Node() { return Peek32(Bar() + kBarTask); }
    u32 Routine() { return Peek32(Node() + kTaskRoutine); }
    s32 Choice() { return static_cast<s8>(Peek8(Bar() + kBarChoice)); }
    u32 FreeGroups() {
        const u32 ring = Peek32(PoolAt(0) + kPoolRing), cap = Peek16(ring + kRingCapacity);
        return (Peek8(ring + kRingTop) + cap - Peek8(ring + kRingBottom)) % cap;
    }
    std::vector<u32> placed;
};

TEST_F(Ov2ButtonBarTest, SlideInReachesTheOpenRowOnTheSixthFrameThenSettles) {
    PlantBar(2, 192);
    for (int frame = 1; frame <= 6; frame++) {
        EXPECT_EQ(Routine(), Ov2ButtonBarSlideIn_routine.address) << "frame " << frame;
        Call(Ov2ButtonBarSlideIn_routine, {Node(), 0});
    }
    EXPECT_EQ(placed, (std::vector<u32>{188, 184, 180, 176, 172, 168, 168}));
    EXPECT_EQ(Routine(), Ov2ButtonBarSettle_routine.address);
    EXPECT_EQ(Choice(), -2) << "the choice stays 'sliding in' until the settle";
}

TEST_F(Ov2ButtonBarTest, SettleClearsTheChoiceAndWatchesTouchesAfterFourFrames) {
    PlantBar(1, 168);
    Plant32(Node() + kTaskRoutine, Ov2ButtonBarSettle_routine.address);
    for (u32 frame = 1; frame <= 4; frame++) {
        EXPECT_EQ(Routine(), Ov2ButtonBarSettle_routine.address) << "frame " << frame;
        Call(Ov2ButtonBarSettle_routine, {Node(), 0});
        EXPECT_EQ(Choice(), -1);
    }
    EXPECT_EQ(Routine(), Ov2ButtonBarTouch_routine.address);
    EXPECT_EQ(Peek16(Bar() + kBarFrames), 0u);
}

TEST_F(Ov2ButtonBarTest, CloseSlidesTheBarOutAndFinishFreesEverything) {
    const u32 before = FreeGroups();
    PlantBar(2, 168);
    const u32 press = GuestCall(Ov2TaskPost_routine.address, {0, Ov2ButtonBarPressEnd_routine.address, 0, 110});
    Plant32(Bar() + kBarPressTask, press);
    Plant32(Node() + kTaskRoutine, Ov2ButtonBarTouch_routine.address);
    EXPECT_EQ(Call(Ov2ButtonBarNotClosing_routine, {}).r0, 1u);

    Call(Ov2ButtonBarClose_routine, {});
    EXPECT_EQ(Peek8(Bar() + kBarClosing), 1u);
    EXPECT_EQ(Routine(), Ov2ButtonBarSlideOut_routine.address);
    EXPECT_EQ(Call(Ov2ButtonBarNotClosing_routine, {}).r0, 0u);
    for (int frame = 1; frame <= 6; frame++) Call(Ov2ButtonBarSlideOut_routine, {Node(), 0});
    EXPECT_EQ(placed, (std::vector<u32>{172, 176, 180, 184, 188, 192}));
    EXPECT_EQ(Routine(), Ov2ButtonBarFinish_routine.address);

    const u32 node = Node();
    Call(Ov2ButtonBarFinish_routine, {node, 0});
    EXPECT_EQ(Peek32(kBarGlobal), 0u);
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
    EXPECT_EQ(Call(Ov2ButtonBarChoice_routine, {}).r0, static_cast<u32>(-2));
    Call(Ov2ButtonBarChooseIfNone_routine, {1});
    EXPECT_EQ(Choice(), -2) << "no choice while sliding in";
    Put8(Bar() + kBarChoice, 0xFF);
    Call(Ov2ButtonBarChooseIfNone_routine, {1});
    EXPECT_EQ(Call(Ov2ButtonBarChoice_routine, {}).r0, 1u);
    Call(Ov2ButtonBarChooseIfNone_routine, {0});
    EXPECT_EQ(Choice(), 1) << "a pending choice stays";
    Call(Ov2ButtonBarSetChoice_routine, {0});
    EXPECT_EQ(Choice(), 0);
    Call(Ov2ButtonBarLock_routine, {});
    EXPECT_EQ(Peek8(Bar() + kBarLocked), 1u);
    Call(Ov2ButtonBarUnlock_routine, {});
    EXPECT_EQ(Peek8(Bar() + kBarLocked), 0u);
}

// The step after Ov2ButtonBarOpenIfMode polls the choice whether or not a bar
// was made: with none, nothing is chosen and the setters and the close return.
TEST_F(Ov2ButtonBarTest, AccessorsWithoutABar) {
    EXPECT_EQ(Call(Ov2ButtonBarChoice_routine, {}).r0, static_cast<u32>(-1));
    Call(Ov2ButtonBarChooseIfNone_routine, {1});
    Call(Ov2ButtonBarSetChoice_routine, {1});
    Call(Ov2ButtonBarLock_routine, {});
    Call(Ov2ButtonBarUnlock_routine, {});
    Call(Ov2ButtonBarClose_routine, {});
    EXPECT_EQ(Call(Ov2ButtonBarNotClosing_routine, {}).r0, 1u);
    EXPECT_EQ(Call(Ov2ButtonBarChoice_routine, {}).r0, static_cast<u32>(-1));
}

TEST_F(Ov2ButtonBarTest, OpenIfModeCreatesOnlyWhenThePairsSecondWordIsOne) {
    std::vector<u32> created;
    Ov2Fake(Ov2ButtonBarCreate_routine.address, [&](u32* r) { created.push_back(r[0]); });
    Plant32(kStepControl + kStepPairA, 1);
    for (u32 w : {0u, 2u, 1u}) {
        Plant32(kStepControl + kStepPairA + 4, w);
        Call(Ov2ButtonBarOpenIfMode_routine, {3});
    }
    EXPECT_EQ(created, (std::vector<u32>{3}));
}

} // namespace
} // namespace button_bar_test
