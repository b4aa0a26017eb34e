// The roster screen's step routines: the step finish, the four menus' waits
// (the real open test) and their outcomes by item, the sound steps and
// their waits, putting a member into a real current-team slot, leaving the
// screen, and the summary dialog, the entry menu and dialog D run to their
// end (dialog D's window through the real kind-E test).
#include <vector>

#include "game/overlays/ov17/tests/roster_screen_fixture.h"

namespace steps_test {
namespace {
using namespace ov17test;

constexpr u32 kMember = 0x185; // a member id past a byte: it is a halfword

class RosterStepsTest : public RosterScreenTest {
protected:
    void SetUp() override {
        RosterScreenTest::SetUp();
        Spy(Ov11WorkFlagSet_routine.address);
        Reset();
    }
    void Reset() { ResetStepState(kMember); }
    // Expectations of a step's outcome.
    struct Outcome {
        u32 sub, next;
    };
    static Outcome Finish(u32 next) { return {kSubFinished, next}; }
    static Outcome Then(u32 next) { return {kSubBefore, next}; }
    static Outcome Stay() { return {kSubBefore, kNextBefore}; }
    void ExpectOutcome(const Outcome& o) {
        EXPECT_EQ(Sub(), o.sub);
        EXPECT_EQ(Next(), o.next);
    }
    // Runs a step whose whole effect is its outcome's two words and `more`.
    void Step(const fen::Routine& routine, std::initializer_list<u32> args, const Outcome& o,
              std::vector<fentest::ChangedBytes> more = {}) {
        fentest::MemoryWatch watch = WatchMemory();
        Call(routine, args);
        more.push_back(fentest::At32(kState + kStSub, o.sub));
        more.push_back(fentest::At32(kState + kStNextStep, o.next));
        watch.ExpectChanges(more);
        // The state's words and the message's number: a small value over a small one shows its width
        // only here.
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            return a == kState + kStSub || a == kState + kStNextStep || a == kState + kStMain ||
                           a == kState + kStParamNumber
                       ? 4
                       : 0;
        });
    }
};

TEST_F(RosterStepsTest, StepFinishSetsTheSubStateAndTheNextStep) {
    for (u32 next : {0u, 12u, 38u, 0xFFFFFFFFu}) {
        Reset();
        Step(Ov17StepFinish_routine, {next}, Finish(next)); // nothing else
    }
}

struct MenuStep {
    const char* name;
    const fen::Routine& routine;
    u32 menuId;
};
const MenuStep kMenuSteps[] = {{"slot 2", Ov17StepSlot2Menu_routine, kSlot2MenuId},
                               {"slot 3", Ov17StepSlot3Confirm_routine, kSlot3MenuId},
                               {"slot 4", Ov17StepSlot4Menu_routine, kSlot4MenuId},
                               {"slot 8", Ov17StepSlot8Menu_routine, kSlot8MenuId}};

TEST_F(RosterStepsTest, MenuStepsWaitWhileTheirMenuIsOpen) {
    Spy(MenuBSelectedItem_routine.address);
    for (const MenuStep& m : kMenuSteps) {
        SCOPED_TRACE(m.name);
        Reset();
        SetMenuState(m.menuId, kMenuRunningState);
        Step(m.routine, {}, Stay());
        EXPECT_TRUE(CallOrder().empty()) << "no item read";
    }
}

TEST_F(RosterStepsTest, MenuStepsChooseTheNextStepByTheChosenItem) {
    struct Case {
        const MenuStep& menu;
        u32 item, mode;
        Outcome outcome;
        u32 keepMask = 0xABCD;
        bool listResumed = false;
    };
    const MenuStep &slot2 = kMenuSteps[0], &slot3 = kMenuSteps[1], &slot4 = kMenuSteps[2], &slot8 = kMenuSteps[3];
    const Case cases[] = {
        {slot2, 2, 0, Finish(12)},
        {slot2, 3, 4, Finish(9)},
        {slot2, 3, 5, Finish(9)},
        {slot2, 3, 3, Finish(6)},
        {slot2, 3, 6, Finish(6)},
        {slot2, 1, 4, Finish(4)},
        {slot2, 0, 4, Finish(4)},
        {slot3, 0, 0, Finish(27)},
        {slot3, 1, 0, Finish(0)},
        {slot3, 2, 0, Stay()},
        {slot3, 0xFFFFFFFF, 0, Stay()},
        {slot4, 5, 0, Finish(16)},
        {slot4, 6, 0, Finish(19)},
        {slot4, 7, 0, Finish(21)},
        {slot4, 8, 0, Finish(24)},
        {slot4, 9, 0, Finish(30)},
        {slot4, 10, 0, Finish(32)},
        {slot4, 11, 0, Then(34), 0},
        {slot4, 12, 0, Finish(12), 0xABCD, true},
        {slot4, 4, 0, Finish(12), 0xABCD, true},
        {slot8, 3, 0, Finish(38)},
        {slot8, 1, 0, Finish(32)},
    };
    Spy(IdListMenuResumeIfOpen_routine.address);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.menu.name << " item " << c.item << " mode " << c.mode);
        Reset();
        Put8(kModeRecord, c.mode);
        SetMenuState(c.menu.menuId, kMenuChosenState);
        Fake(MenuBSelectedItem_routine.address, [c](u32* r) {
            EXPECT_EQ(r[0], c.menu.menuId) << "the menu's own id";
            return c.item;
        });
        const bool named = &c.menu == &slot3 && c.item == 0;
        Step(c.menu.routine, {}, c.outcome,
             {fentest::At16(kState + kStKeepMask, c.keepMask),
              fentest::At32(kState + kStParamMember, named ? (kMember | kMemberTag) : 0u)});
        EXPECT_EQ(CallsTo(IdListMenuResumeIfOpen_routine.address).size(), c.listResumed ? 1u : 0u);
    }
}

TEST_F(RosterStepsTest, Slot8MenuReopensTheEntryMenusWindowOnlyWhenThereIsOne) {
    Returns(MenuBSelectedItem_routine.address, 1);
    SetMenuState(kSlot8MenuId, kMenuChosenState);
    for (u32 idByte : {u32{kEntryMenuId}, kNoWindow}) {
        Reset();
        Put8(kState + kStEntryMenu, idByte);
        Plant32(Object(kEntryMenuId) + windows::kLwState, 6); // done: WinKindISet444 sets it waiting
        Call(Ov17StepSlot8Menu_routine, {});
        ExpectOutcome(Finish(32));
        EXPECT_EQ(Peek32(Object(kEntryMenuId) + windows::kLwState), idByte == kNoWindow ? 6u : 0u);
    }
}

TEST_F(RosterStepsTest, SoundStepsStartTheirSoundAndTheWaitsHoldUntilItEnds) {
    struct Start {
        const fen::Routine& routine;
        u32 sound, next;
    } starts[] = {{Ov17StepSound5_routine, 5, 18}, {Ov17StepSound7_routine, 7, 23}};
    for (const Start& s : starts) {
        Reset();
        Step(s.routine, {}, Then(s.next));
        const auto sound = CallsTo(kSoundStart);
        ASSERT_EQ(sound.size(), 1u);
        EXPECT_EQ(sound[0].r0, s.sound);
    }
    struct Wait {
        const fen::Routine& routine;
        u32 sound;
        bool tellsOverlay11;
    } waits[] = {{Ov17StepSound7Wait_routine, 7, true}, {Ov17StepSound3Wait_routine, 3, false}};
    for (const Wait& w : waits) {
        for (bool playing : {true, false}) {
            SCOPED_TRACE(testing::Message() << w.sound << (playing ? " playing" : " ended"));
            Reset();
            Fake(SndIsActiveIdC_routine.address, [&](u32* r) {
                EXPECT_EQ(r[0], w.sound);
                EXPECT_EQ(Next(), kNextBefore) << "asked before the step is chosen";
                return playing ? 1u : 0u;
            });
            Step(w.routine, {}, playing ? Stay() : Then(0));
            const auto told = CallsTo(Ov11WorkFlagSet_routine.address);
            EXPECT_EQ(told.size(), !playing && w.tellsOverlay11 ? 1u : 0u);
        }
    }
}

TEST_F(RosterStepsTest, SlotAddPutsTheMemberIntoTheCurrentTeam) {
    struct Case {
        u32 member, slotsBefore[4], slotsAfter[4];
    } cases[] = {
        {5, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {5, 0xFFFF, 0xFFFF, 0xFFFF}},
        {5, {1, 0xFFFF, 5, 0xFFFF}, {1, 0xFFFF, 5, 0xFFFF}},
        {9, {1, 2, 3, 0xFFFF}, {1, 2, 3, 9}},
        {0xFFFF, {1, 0xFFFF, 3, 4}, {1, 0xFFFF, 3, 4}},
    };
    for (const Case& c : cases) {
        Reset();
        SetMember(c.member);
        for (u32 i = 0; i < 4; i++) Put16(kCurrentSlots + 2 * i, c.slotsBefore[i]);
        std::vector<fentest::ChangedBytes> more = {
            fentest::At16(kState + kStKeepMask, kKeepTextBox | kKeepPicture),
            fentest::At32(kState + kStParamMember, fen::Sext16(c.member) | kMemberTag), // the tagged member
            fentest::At32(kState + kStParamNumber, 0x1403)};
        for (u32 i = 0; i < 4; i++)
            if (c.slotsBefore[i] != c.slotsAfter[i])
                more.push_back(fentest::At16(kCurrentSlots + 2 * i, c.slotsAfter[i]));
        Step(Ov17StepSlotAdd_routine, {}, Then(20), more);
        ExpectCallList({{kTeamIndexTargetC, {kTeam}}}); // ForwardTeamIndexC hands the current team on
    }
}

TEST_F(RosterStepsTest, HostSignalAndQuit) {
    Step(Ov17StepHostSignal_routine, {}, Then(0));
    ExpectCallList({{Ov11WorkFlagSet_routine.address, {}}});

    Reset();
    u32 maskSeen = 0xFFFF;
    Ov17Double(Ov17Head_routine.address, [&](u32*) { maskSeen = KeepMask(); });
    Step(Ov17StepQuit_routine, {}, Stay(),
         {fentest::At16(kState + kStKeepMask, 0), fentest::At32(kState + kStMain, kMainLeaving)});
    ExpectCallList({{Ov17Head_routine.address, {}}});
    EXPECT_EQ(maskSeen, 0u) << "no window kept when the closing starts";
}

TEST_F(RosterStepsTest, SummaryDialogRunsToItsEnd) {
    Script<DlgB252Update_routine.address>({0, 2, 1});
    Spy(DlgB252Close_routine.address);
    for (int frame = 0; frame < 3; frame++) {
        Reset();
        const bool done = frame == 2;
        Step(Ov17StepSummary_routine, {}, done ? Finish(12) : Stay(),
             {fentest::At8(kState + kStSummary, done ? kNoWindow : kSummaryId)});
        EXPECT_EQ(CallsTo(DlgB252Close_routine.address).size(), done ? 1u : 0u);
    }
}

TEST_F(RosterStepsTest, EntryMenuReloadsTheRecordOnAnyResultAndFinishesOnOneTwoAndSeven) {
    struct Case {
        u32 result;
        bool reloads;
        Outcome outcome;
    } cases[] = {{0, false, Stay()},    {1, true, Finish(12)}, {2, true, Finish(36)},
                 {7, true, Finish(38)}, {3, true, Stay()},     {0xFFFFFFFF, true, Stay()}};
    Spy(Rec68SlotsLoad_routine.address);
    for (const Case& c : cases) {
        Reset();
        Returns(MenuC3F8Update_routine.address, c.result);
        Step(Ov17StepEntries_routine, {}, c.outcome);
        const auto load = CallsTo(Rec68SlotsLoad_routine.address);
        ASSERT_EQ(load.size(), c.reloads ? 1u : 0u) << c.result;
        if (c.reloads) {
            EXPECT_EQ(load[0].r0, kMember);
        }
        ExpectOutcome(c.outcome);
    }
}

TEST_F(RosterStepsTest, DialogDRunsToItsEndAndItsWindowIsWaitedFor) {
    Script<DlgD840Update_routine.address>({0, 2, 1});
    Spy(DlgD840Close_routine.address);
    for (int frame = 0; frame < 3; frame++) {
        Reset();
        const bool done = frame == 2;
        Step(Ov17StepDialogD_routine, {}, done ? Finish(12) : Stay());
        EXPECT_EQ(CallOrder(), done ? (std::vector<u32>{DlgD840Update_routine.address, DlgD840Close_routine.address,
                                                        kTeamIndexTarget})
                                    : std::vector<u32>{DlgD840Update_routine.address});
        if (done) {
            EXPECT_EQ(CallsTo(kTeamIndexTarget).at(0).r0, kTeam) << "ForwardTeamIndex";
        }
    }
    for (u32 windowState : {5u, 8u}) {
        Reset();
        Plant32(Object(kDialogDId) + 5220, windowState); // 8: the kind-E window has closed
        Step(Ov17StepDialogDDone_routine, {}, windowState == 8 ? Finish(32) : Stay());
    }
}

} // namespace
} // namespace steps_test
