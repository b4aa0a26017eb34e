// The second half of the two-way choice screen on the step fixture, with the
// real message panel (UseMessagePanel), screen state, fades, planes and
// background panel end; the background panel's release routine (named only by
// a pool word) is a recording double, through which a test changes the close
// step's flag between its reads.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/step_fixture.h"

namespace choice_screen_test {
namespace {
using namespace ov02test;

class Ov2TwoWayChoiceTest : public Ov2StepTest {
protected:
    static constexpr u32 kFadeFlag = 0x02123000, kCloseFlag = 0x02123001, kYesFlag = 0x02123002,
                         kNoticeFlag = 0x02123003;
    static constexpr u32 kStateGlobal = 0x02123010, kState = 0x02124000, kEndTarget = 0x0234BA00,
                         kBarNode = 0x02123100, kSlideOut = 0x0234BB00;

    void SetUp() override {
        Ov2StepTest::SetUp();
        UseMessagePanel();
        Plant32(0x0233A0F8, kFadeFlag), Plant32(0x0233A1AC, kCloseFlag), Plant32(0x0233A200, kYesFlag);
        Fill(kFadeFlag, 4, 0);
        Plant32(kStateBgEndPool, kStateGlobal), Plant32(kStateGlobal, kState);
        Plant32(kBgReleasePool, kEndTarget);
        Ov2Double(kEndTarget);
        Plant32(0x02334D44, kNoticeFlag);
        // The screen state's closing work: its node's routine becomes the slide-out.
        Plant32(kBar + kBarTask, kBarNode);
        Plant32(0x023346D4, Ov2StoreWord8_routine.address), Plant32(0x023346D8, kSlideOut);
        PlantSuccessors({0x0233A074, 0x0233A078, 0x0233A0FC, 0x0233A1B0, 0x0233A1B4, 0x0233A204});
    }
    u32 Panel() { return Peek32(kPanelGlobal); }
    // Entries whose end the background panel's release was asked for.
    std::vector<u32> Ended() {
        std::vector<u32> out;
        for (const auto& c : CallsTo(kEndTarget)) out.push_back(c.r0 == kState + kStateBgPanels ? 0 : 1);
        return out;
    }
    // The screen's own bytes: the step control, the screen state, its flags and its node.
    static std::vector<std::pair<u32, u32>> Own() {
        return {{kStepControl, kStepControl + 32},
                {kBar, kBar + kBarBytes},
                {kFadeFlag, kFadeFlag + 4},
                {kBarNode, kBarNode + 20}};
    }
};

TEST_F(Ov2TwoWayChoiceTest, FrameStepAnswersWithAFirstAndYesOpensTheConfirmationPanel) {
    struct Case {
        const char* what;
        u32 choiceBefore, pressed;
        s32 choice;
        u32 next;
        std::vector<u32> cues;
        bool panel;
    } cases[] = {
        {"A and B together", 0xFF, 0x003, 1, Successor(0x0233A078), {6}, true},
        {"B", 0xFF, 0x002, 0, Successor(0x0233A074), {7}, false},
        {"an answer left from before", 0x00, 0x001, 0, Successor(0x0233A074), {7}, false},
        {"no key", 0xFF, 0, -1, kStayed, {}, false},
        {"a choice byte of another value", 0x05, 0x003, 5, kStayed, {}, false},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Plant32(kPanelGlobal, 0);
        SetChoice(c.choiceBefore);
        Put8(kBar + kBarLocked, 0);
        Keys(c.pressed, 0);
        SCOPED_TRACE(c.what);
        // The first answer stands; yes locks the screen state (the panel's open is its own test's).
        std::vector<ChangedBytes> rows;
        if (c.choice != static_cast<s8>(c.choiceBefore)) rows.push_back(At8(kBar + kBarChoice, c.choice));
        if (c.panel) rows.push_back(At8(kBar + kBarLocked, 1));
        ExpectStep(Ov2Step_02339FC4_routine.address, c.next, rows, Own());
        EXPECT_EQ(Cues(), c.cues) << c.what;
        EXPECT_EQ(Panel() != 0, c.panel) << c.what;
        if (c.panel) {
            EXPECT_EQ(Peek16(kTexts + 32 * 24), 'm') << "message 24, no digit";
            EXPECT_EQ(Peek8(Panel() + kMsgPanelKind), 0u);
            EXPECT_EQ(Peek8(Panel() + kMsgPanelMode), 1u);
            EXPECT_EQ(static_cast<s32>(Call(Ov2StepWordGet_routine, {}).r0), -2);
        }
    }
}

TEST_F(Ov2TwoWayChoiceTest, FadeOutWaitsForTheDelayStartsTheClosingWorkAndSparesTheSubEngineOnItsFlag) {
    SetBusy(1, true);
    ExpectStep(Ov2Step_0233A09C_routine.address, kStayed);
    struct Case {
        u32 flag;
        bool subFades;
    } cases[] = {{0, true}, {1, false}};
    for (const Case& c : cases) {
        SetBusy(1, false), SetBusy(0, false);
        Put8(kBar + kBarClosing, 0);
        Put8(kFadeFlag, c.flag);
        SCOPED_TRACE(c.flag);
        // The screen state's closing work started (the fades are the fades').
        ExpectStep(Ov2Step_0233A09C_routine.address, Successor(0x0233A0FC),
                   {At8(kBar + kBarClosing, 1), At32(kBarNode + kTaskRoutine, kSlideOut)}, Own());
        EXPECT_EQ(Busy(1), c.subFades);
        EXPECT_TRUE(Busy(0));
        EXPECT_EQ(Peek8(FadeRecordOf(0) + kFadeKind), 3u);
        EXPECT_EQ(Peek16(FadeRecordOf(0) + kFadeFrames), 8u);
    }
    EXPECT_EQ(Peek16(kBlendMain), 0x15u | 0x80u) << "kind 3 starts at brightness 0 on BG0, BG2 and OBJ";
}

TEST_F(Ov2TwoWayChoiceTest, CloseActsOnEachOfItsThreeReadsOfTheFlag) {
    struct Case {
        const char* what;
        u32 flag, flagAtEnd;
        bool waitsForSub, noticeHidden, subHidden;
        u32 next;
    } cases[] = {
        {"flag clear", 0, 0, true, true, true, Successor(0x0233A1B0)},
        {"flag set", 1, 1, false, false, false, Successor(0x0233A1B4)},
        {"flag set after the first read", 0, 1, true, false, false, Successor(0x0233A1B4)},
        {"flag cleared after the first read", 1, 0, false, true, true, Successor(0x0233A1B0)},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Put8(kCloseFlag, c.flag);
        Ov2Fake(kEndTarget, [&](u32*) { Put8(kCloseFlag, c.flagAtEnd); });
        Put8(kNoticeFlag, 1);
        Put8(kBar + kBarClosing, 0);
        Plant32(kSubDisplayControl, 0x1F00), Plant32(kMainDisplayControl, 0x1F00);
        Plant32(kStepControl + kStepPairA, 0xC3B2A191), Plant32(kStepControl + kStepPairA + 4, 0xC4B3A292);
        SetBusy(1, true), SetBusy(0, false);
        SCOPED_TRACE(c.what);
        if (c.waitsForSub) ExpectStep(Ov2Step_0233A100_routine.address, kStayed);
        SetBusy(1, !c.waitsForSub); // a step that spares the sub engine does not wait for it
        // Pair A (0, 1), the notice and the sub engine's plane hidden by the flag's later reads, the
        // main engine's planes hidden; the flag as the release left it. The panels' ends are theirs.
        std::vector<ChangedBytes> rows{At32(kStepControl + kStepPairA, 0), At32(kStepControl + kStepPairA + 4, 1),
                                       At32(kMainDisplayControl, 0x0A00), At8(kCloseFlag, c.flagAtEnd)};
        if (c.noticeHidden) rows.push_back(At8(kNoticeFlag, 0));
        if (c.subHidden) rows.push_back(At32(kSubDisplayControl, 0x1E00));
        std::vector<std::pair<u32, u32>> within = Own();
        within.push_back({kSubDisplayControl, kSubDisplayControl + 4}),
            within.push_back({kMainDisplayControl, kMainDisplayControl + 4});
        ExpectStep(Ov2Step_0233A100_routine.address, c.next, rows, within);
        EXPECT_EQ(Ended().front(), 0u) << "the main screen's background panel ends first";
    }
}

TEST_F(Ov2TwoWayChoiceTest, CloseWaitsForTheMainEngineFirst) {
    Put8(kCloseFlag, 1);
    SetBusy(0, true);
    ExpectStep(Ov2Step_0233A100_routine.address, kStayed);
    EXPECT_TRUE(Ended().empty());
}

TEST_F(Ov2TwoWayChoiceTest, PanelAnswerStepActsOnceOnTheAnswerThenClosesThePanel) {
    struct Case {
        u32 answer, next;
        std::vector<u32> cues;
        u32 yes;
    } cases[] = {{0xFE, kStayed, {}, 0}, {0, Successor(0x0233A204), {7}, 0}, {1, Successor(0x0233A204), {14}, 1}};
    for (const Case& c : cases) {
        ForgetCalls();
        Put8(kYesFlag, 0), Put8(kNoticeFlag, 1); // the notice flag beside it set
        Call(Ov2MessagePanelOpen_routine, {24, 0, 1, ~0u}, {0});
        const u32 answering = Peek32(Panel() + kMsgPanelTask);
        Put8(Panel() + kMsgPanelAnswer, c.answer);
        SCOPED_TRACE(c.answer);
        // Yes sets its flag; the panel's switch is its own test's.
        if (c.next == kStayed)
            ExpectStep(Ov2Step_0233A1B8_routine.address, kStayed);
        else
            ExpectStep(Ov2Step_0233A1B8_routine.address, c.next,
                       c.yes ? std::vector<ChangedBytes>{At8(kYesFlag, 1)} : std::vector<ChangedBytes>{}, Own());
        EXPECT_EQ(Peek8(kNoticeFlag), 1u) << "the byte beside the yes flag kept";
        EXPECT_EQ(Cues(), c.cues);
        EXPECT_EQ(Peek32(Peek32(Panel() + kMsgPanelTask) + kTaskRoutine),
                  c.next == kStayed ? kAnswerRoutine : kCloseRoutine);
        EXPECT_EQ(Peek32(Panel() + kMsgPanelTask) == answering, c.next == kStayed);
    }
}

TEST_F(Ov2TwoWayChoiceTest, OpeningFadesModeCheckAndDelayOfTheScreen) {
    PlantSuccessors({0x02339F5C, 0x02339F98, 0x02339FC0, 0x0233A098});
    Ov2Double(Ov2ButtonBarCreate_routine.address);
    const std::vector<std::pair<u32, u32>> fades = {{kStepControl, kStepControl + 32},
                                                    {kSubDisplayControl, kSubDisplayControl + 4},
                                                    {kMainDisplayControl, kMainDisplayControl + 4}};
    // Fade-in: both engines' kind-2 fades of 8 frames, each engine's targets shown (the fades'
    // records are the fades' own).
    Plant32(kSubDisplayControl, 0x00010200), Plant32(kMainDisplayControl, 0x00020200);
    ExpectStep(Ov2Step_02339F0C_routine.address, Successor(0x02339F5C),
               {At32(kSubDisplayControl, 0x00010300), At32(kMainDisplayControl, 0x00021700)}, fades);
    for (u32 engine : {1u, 0u}) {
        SCOPED_TRACE(engine);
        EXPECT_TRUE(Busy(engine));
        EXPECT_EQ(Peek8(FadeRecordOf(engine) + kFadeKind), 2u);
        EXPECT_EQ(Peek16(FadeRecordOf(engine) + kFadeFrames), 8u);
    }
    EXPECT_EQ(Peek16(kBlendSub) & 0x3F, 0x01u);
    EXPECT_EQ(Peek16(kBlendMain) & 0x3F, 0x15u);

    // Fade-wait: engine 1, then engine 0; then the screen state of kind 3 when pair A asks for it.
    struct Wait {
        bool busy1, busy0;
        u32 pairA;
    };
    for (const Wait& w : {Wait{true, false, 1}, Wait{false, true, 1}, Wait{false, false, 1}, Wait{false, false, 0}}) {
        SCOPED_TRACE(testing::Message() << w.busy1 << w.busy0 << w.pairA);
        ForgetCalls();
        SetBusy(1, w.busy1), SetBusy(0, w.busy0);
        Plant32(kStepControl + kStepPairA, w.pairA), Plant32(kStepControl + kStepPairA + 4, w.pairA);
        const bool goes = !w.busy1 && !w.busy0;
        ExpectStep(Ov2Step_02339F60_routine.address, goes ? Successor(0x02339F98) : kStayed);
        ExpectCallsTo(Ov2ButtonBarCreate_routine,
                      goes && w.pairA == 1 ? std::vector<std::vector<u32>>{{3}} : std::vector<std::vector<u32>>{});
    }

    // Mode check: stays while the screen state is just created; then unlocks it.
    Put8(kBar + kBarLocked, 1);
    SetChoice(kChoiceCreated);
    ExpectStep(Ov2Step_02339F9C_routine.address, kStayed);
    for (u32 choice : {0xFDu, kChoiceUnset, 0u}) {
        SCOPED_TRACE(choice);
        SetChoice(choice), Put8(kBar + kBarLocked, 1);
        ExpectStep(Ov2Step_02339F9C_routine.address, Successor(0x02339FC0), {At8(kBar + kBarLocked, 0)});
    }

    // Delay: the screen state locked, 8 frames held on engine 1's record.
    SetBusy(1, false), SetBusy(0, false), Put8(kBar + kBarLocked, 0);
    ExpectStep(Ov2Step_0233A07C_routine.address, Successor(0x0233A098), {At8(kBar + kBarLocked, 1)},
               {{kStepControl, kStepControl + 32}, {kBar, kBar + kBarBytes}});
    EXPECT_TRUE(Busy(1));
    EXPECT_FALSE(Busy(0));
    EXPECT_EQ(Peek16(FadeRecordOf(1) + kFadeFrames), 8u);
    EXPECT_EQ(Peek32(FadeNode(1) + kTaskRoutine), kDelayTask);
}

} // namespace
} // namespace choice_screen_test
