// The amount screen's menu machine, its per-frame step: the waiting states
// enter their follow-on once the text box is idle, the menu's choice is taken
// only while the box is idle, and the two entries move an accepted amount
// between the real slot and stored words (in opposite directions), redraw
// on a change and give up to state 5 when the player leaves.
#include <vector>

#include "game/overlays/ov15/tests/amount_screen_fixture.h"

namespace menu_states_test {
namespace {
using namespace ov15test;

constexpr u32 kFollowOn = 0x2A;
constexpr u32 kLeaveFormat = 0x02150000;

class AmountMenuTest : public AmountScreenTest {
protected:
    void SetUp() override {
        AmountScreenTest::SetUp();
        Plant32(0x0238A4E0, kTransferSound);
        Plant32(0x0238A4E4, kLeaveFormat);
        Plant32(kState + kStFollowOn, kFollowOn);
        PlantDistinct(kState + kStDirection + 1, 3, 7); // the direction's padding shows a wider store
    }
    u32 Step(u32 state) {
        Plant32(kState + kStMenuState, state);
        return Call(Ov15MenuUpdate_routine, {}).r0;
    }
    // One step that changes exactly `changes`.
    u32 StepChanging(u32 state, const std::vector<fentest::ChangedBytes>& changes) {
        Plant32(kState + kStMenuState, state);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(Ov15MenuUpdate_routine, {}).r0;
        watch.ExpectChanges(changes);
        return result;
    }
};

TEST_F(AmountMenuTest, WaitingStatesEnterTheirFollowOnOnceTheBoxIsIdle) {
    for (u32 state : {0u, 1u, 3u, 4u, 5u, 7u, 9u, 10u, 12u, 13u, 14u, 0xFFFFFFFFu}) {
        for (bool busy : {true, false}) {
            ForgetCalls();
            SetBoxBusy(busy);
            // The enter-state routine writes the state, not the step: nothing changes.
            EXPECT_EQ(StepChanging(state, {}), 0u) << state;
            EXPECT_EQ(EnteredStates(), busy ? std::vector<u32>{} : std::vector<u32>{kFollowOn})
                << state << (busy ? " busy" : " idle");
        }
    }
}

TEST_F(AmountMenuTest, FinishedStateReportsTheEndAndDoesNothingElse) {
    SetBoxBusy(false);
    EXPECT_EQ(StepChanging(kMenuFinished, {}), kMenuUpdateDone);
    EXPECT_TRUE(CallOrder().empty());
}

TEST_F(AmountMenuTest, MenuChoiceIsTakenOnlyWhileTheBoxIsIdle) {
    struct Case {
        u32 item;
        bool busy;
        u32 followOn; // kFollowOn: unchanged, nothing entered
    } cases[] = {
        {1, false, kMenuLeave}, {2, false, kMenuToStoredAsk},   {3, false, kMenuToSlotAsk},
        {4, false, kMenuBack},  {2, true, kFollowOn},           {0, false, kFollowOn},
        {5, false, kFollowOn},  {0xFFFFFFFF, false, kFollowOn},
    };
    Put8(kState + kStMenu, 0xF6); // ids are signed bytes
    for (const Case& c : cases) {
        ForgetCalls();
        Plant32(kState + kStFollowOn, kFollowOn);
        SetBoxBusy(c.busy);
        Fake(MenuBSelectedItem_routine.address, [c](u32* r) {
            EXPECT_EQ(r[0], 0xFFFFFFF6u) << "the menu's id";
            return c.item;
        });
        EXPECT_EQ(StepChanging(kMenuChoose, {fentest::At32(kState + kStFollowOn, c.followOn)}), 0u);
        EXPECT_EQ(CallsTo(MenuBSelectedItem_routine.address).size(), 1u) << "read whether or not the box is busy";
        EXPECT_EQ(EnteredStates(), c.followOn == kFollowOn ? std::vector<u32>{} : std::vector<u32>{kMenuChosen})
            << c.item;
    }
}

TEST_F(AmountMenuTest, EntriesMoveTheAcceptedAmountRedrawOnAChangeAndLeaveToState5) {
    constexpr u32 kAmount = 250;
    struct Case {
        const char* what;
        u32 state, answer;
        u32 slotAfter, storedAfter; // from 1000 and 400
        std::vector<u32> entered;
        u32 direction; // 0xEE: untouched
        bool redraw, leaves, diagnostic;
    } cases[] = {
        {"to stored, accepted",
         kMenuToStoredEntry,
         kEntryAccepted,
         750,
         650,
         {kMenuToStoredDone},
         0xEE,
         false,
         false,
         false},
        {"to slot, accepted",
         kMenuToSlotEntry,
         kEntryAccepted,
         1250,
         150,
         {kMenuToSlotDone},
         0xEE,
         false,
         false,
         false},
        {"to stored, changed", kMenuToStoredEntry, kEntryChanged, 1000, 400, {}, 1, true, false, false},
        {"to slot, changed", kMenuToSlotEntry, kEntryChanged, 1000, 400, {}, 0, true, false, false},
        {"to stored, left",
         kMenuToStoredEntry,
         kEntryLeft,
         1000,
         400,
         {kMenuEntryCancelled},
         0xEE,
         false,
         true,
         false},
        {"to slot, left", kMenuToSlotEntry, kEntryLeft, 1000, 400, {kMenuEntryCancelled}, 0xEE, false, true, true},
        {"to stored, running", kMenuToStoredEntry, 0, 1000, 400, {}, 0xEE, false, false, false},
        {"to slot, other answer", kMenuToSlotEntry, 4, 1000, 400, {}, 0xEE, false, false, false},
    };
    Spy(TextBoxStepC_routine.address);
    Spy(DebugFormat256_routine.address);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        SetCounters(1000, 400);
        Plant32(kState + kStEntry + kEntryValue, kAmount);
        Plant32(kState + kStAmount, 0x5A5A);
        Put8(kState + kStDirection, 0xEE);
        Put8(Object(kEntryWindowId) + windows::kLwRedraw, 0);
        Fake(NumEntryUpdate_routine.address, [c](u32* r) {
            EXPECT_EQ(r[0], kState + kStEntry) << "the embedded entry";
            return c.answer;
        });
        const bool accepted = c.answer == kEntryAccepted;
        // Both counters' whole words, the amount kept, the direction and the window's redraw byte.
        const u32 slotWord = kGameState + kGsSlotWords + 4 * Peek8(kGameState + kGsCurrentIndex);
        EXPECT_EQ(
            StepChanging(c.state,
                         {fentest::At32(slotWord, c.slotAfter), fentest::At32(kGameState + kGsStored, c.storedAfter),
                          fentest::At32(kState + kStAmount, accepted ? kAmount : 0x5A5Au),
                          fentest::At8(kState + kStDirection, c.direction),
                          fentest::At8(Object(kEntryWindowId) + windows::kLwRedraw, c.redraw ? 1 : 0)}),
            0u);
        EXPECT_EQ(EnteredStates(), c.entered);
        const auto sound = CallsTo(kSoundEntry);
        ASSERT_EQ(sound.size(), accepted ? 1u : 0u);
        if (accepted) {
            EXPECT_EQ(sound[0].r0, kTransferSound);
            EXPECT_EQ(sound[0].r1, 256u) << "SndVeneer17c80's volume";
            EXPECT_EQ(CallOrder().back(), Ov15EnterState_routine.address) << "the sound before the confirmation";
        }
        const auto step = CallsTo(TextBoxStepC_routine.address);
        ASSERT_EQ(step.size(), c.leaves ? 1u : 0u);
        if (c.leaves) {
            EXPECT_EQ(step[0].r0, kTextBoxId);
        }
        const auto diagnostic = CallsTo(DebugFormat256_routine.address);
        ASSERT_EQ(diagnostic.size(), c.diagnostic ? 1u : 0u);
        if (c.diagnostic) {
            EXPECT_EQ(diagnostic[0].r0, kLeaveFormat);
            EXPECT_EQ(CallOrder().at(1), DebugFormat256_routine.address) << "before the box's step";
        }
    }
}

TEST_F(AmountMenuTest, AChangeRedrawsTheEntryWindowNamedByItsSignedId) {
    // A marked id (bit 7 set) reaches the slot table as a negative index.
    constexpr u32 kMarked = 0x87;
    const u32 signedSlot = kSlots + windows::kSlotSize * (kMarked | 0xFFFFFF00u) + windows::kSlotObject;
    const u32 unsignedSlot = kSlots + windows::kSlotSize * kMarked + windows::kSlotObject;
    Plant32(signedSlot, Object(1));
    Plant32(unsignedSlot, Object(2));
    Put8(kState + kStEntryWindow, kMarked);
    Fake(NumEntryUpdate_routine.address, [](u32*) { return kEntryChanged; });
    Put8(Object(1) + windows::kLwRedraw, 0);
    Put8(kState + kStDirection, 0xEE);
    EXPECT_EQ(StepChanging(kMenuToSlotEntry,
                           {fentest::At8(Object(1) + windows::kLwRedraw, 1), fentest::At8(kState + kStDirection, 0)}),
              0u);
}

} // namespace
} // namespace menu_states_test
