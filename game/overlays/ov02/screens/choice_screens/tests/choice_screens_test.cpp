// The yes-or-no and two-way choice screens on the screens' fixture.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/steps/screen_shapes/tests/screen_fixture.h"

namespace choice_screens_test {
namespace {
using namespace ov02test;

// The two screens' frame steps and what a choice leaves: the byte written and its cue.
struct Chooser {
    const char* name;
    u32 frame, next, record;
    bool keepsNo; // the record holds a no as 0 (else only a yes is written)
};
constexpr u32 kAnswer = 0x0210A000, kChoiceRecord = 0x0210A010, kSubFlag = 0x0210A020, kSequenceByte = 0x0210A024,
              kFlagA = 0x0210A028, kFlagB = 0x0210A02C, kSession = 0x0210A030, kConfirmed = 0x0210A034;
const Chooser kChoosers[] = {{"yes-no", 0x0233B840, 0x0233B8DC, kAnswer, false},
                             {"two-way", 0x0233BD98, 0x0233BE3C, kChoiceRecord + 1, true},
                             {"question", 0x02345F78, 0x02346014, kConfirmed, false}};

class Ov2ChoiceScreensTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        Plant32(0x0233B710, kAnswer), Plant32(0x0233B8D8, kAnswer);
        for (u32 pool : {0x0233BE38u, 0x0233BEBCu, 0x0233BF60u}) Plant32(pool, kChoiceRecord);
        Plant32(0x0233BD20, kSubFlag), Plant32(0x0233BC38, kSequenceByte);
        Plant32(0x0233B95C, kFlagA), Plant32(0x0233BA10, kFlagB);
        Plant32(0x02339100, kSession), Plant32(kSession, 0);
        for (u32 pool : {0x02345E10u, 0x02346010u, 0x02346094u, 0x02346148u}) Plant32(pool, kConfirmed);
        PlantSuccessors({0x02345E14, 0x02345F10, 0x02345F4C, 0x02345F74, 0x02346014, 0x02346034, 0x02346098,
                         0x0234614C, 0x02346150, 0x0233B714, 0x0233B7E8, 0x0233B814, 0x0233B83C, 0x0233B8DC,
                         0x0233B8FC, 0x0233B960, 0x0233BA14, 0x0233BA18, 0x0233BC3C, 0x0233BD24, 0x0233BD60,
                         0x0233BD94, 0x0233BE3C, 0x0233BE5C, 0x0233BEC0, 0x0233BF64, 0x0233BF68});
        Ov2Fake(Ov2NoticeShow_routine.address, [](u32*) { return 0x1234u; });
    }
    // The screens' own bytes: the step control, the screen state, their records and flags, the
    // notice flag and both engines' display controls.
    static std::vector<std::pair<u32, u32>> Own() {
        return StepState({{kAnswer, kConfirmed + 4},
                          {kNoticeFlag, kNoticeFlag + 4},
                          {kSubDisplayControl, kSubDisplayControl + 4},
                          {0x04000000, 0x04000004}});
    }
    // An engine's display control with `planes` shown (or hidden) from its value now.
    ChangedBytes PlanesShown(u32 engine, u32 planes, bool shown) {
        const u32 reg = engine == 1 ? kSubDisplayControl : 0x04000000, now = nds->ARM9Read32(reg);
        return At32(reg, shown ? now | planes << 8 : now & ~(planes << 8));
    }
    // What the fade-out with the screen state's closing work leaves: the closing mark, the node's
    // slide-out.
    static std::vector<ChangedBytes> ClosingStarted() {
        return {At8(kBar + kBarClosing, 1), At32(kBarNode + kTaskRoutine, 0x0233ABCD)};
    }
};

TEST_F(Ov2ChoiceScreensTest, AnswersByKeysWithAWinningOverB) {
    struct Case {
        s32 before;
        u32 pressed;
        s32 choice;
    };
    const Case cases[] = {{-1, 1, 1}, {-1, 2, 0}, {-1, 3, 1}, {-1, 0, -1}, {0, 1, 0}, {1, 2, 1}, {5, 3, 5}};
    for (const Chooser& s : kChoosers)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << s.name << " before " << c.before << " keys " << c.pressed);
            ForgetCalls(), ResetNamed();
            Put8(s.record, 0xEE);
            Choose(c.before), NoInput(), Press(c.pressed);
            const bool answered = c.choice == 0 || c.choice == 1;
            // The yes-or-no and question screens write only a yes; the two-way screen keeps either choice.
            const u32 expectByte = !answered ? 0xEE : c.choice == 1 ? 1 : (s.keepsNo ? 0 : 0xEE);
            std::vector<ChangedBytes> rows;
            if (c.choice != c.before) rows.push_back(At8(kBar + kBarChoice, c.choice));
            if (expectByte != 0xEE) rows.push_back(At8(s.record, expectByte));
            ExpectRun(s.frame, answered ? Marker(s.next) : kNoStep, rows);
            EXPECT_EQ(Cues(), (!answered       ? std::vector<u32>{}
                               : c.choice == 1 ? std::vector<u32>{6}
                                               : std::vector<u32>{7}));
        }
}

TEST_F(Ov2ChoiceScreensTest, YesNoLoadsAndFadesInBothButWaitsForTheMainEngine) {
    Put8(kAnswer, 1);
    ExpectRun(0x0233B6D0, Marker(0x0233B714), {At8(kAnswer, 0)}, Own()); // the loads are doubles
    ExpectCallsTo(Ov2CopyNamed_routine, {{19}});
    const auto notice = CallsTo(Ov2NoticeShow_routine.address);
    ASSERT_EQ(notice.size(), 1u);
    EXPECT_EQ((std::vector<u32>{notice[0].r0, notice[0].r1, notice[0].r2}), (std::vector<u32>{0x3C, ~0u, 0}));
    ExpectCallsTo(Ov2MessageShow_routine, {{27}});
    ExpectRun(0x0233B798, Marker(0x0233B7E8), {PlanesShown(1, 0x01, true), PlanesShown(0, 0x15, true)}, Own());
    EXPECT_EQ(Started(1), (std::vector<u32>{2, 8, 0x01}));
    EXPECT_EQ(Started(0), (std::vector<u32>{2, 8, 0x15}));
    SetBusy(0, false), SetPairA(0, 1);
    ExpectRun(0x0233B7EC, Marker(0x0233B814)); // the sub engine still fades
    ExpectCallsTo(Ov2ButtonBarCreate_routine, {{3}});
}

TEST_F(Ov2ChoiceScreensTest, YesNoClosingFollowsItsFlagBytes) {
    for (u32 flag : {0u, 1u}) {
        SCOPED_TRACE(flag);
        ForgetCalls(), ResetNamed(), PlantPanels();
        SetBusy(1, false), SetBusy(0, false), SetClosing(false);
        Put8(kFlagA, flag), Put8(kFlagB, flag);
        ExpectRun(0x0233B900, Marker(0x0233B960), ClosingStarted(), Own()); // the fades are the fades' own
        EXPECT_EQ(Started(1), (flag == 0 ? std::vector<u32>{3, 8, 0x01} : std::vector<u32>{}));
        EXPECT_EQ(Started(0), (std::vector<u32>{3, 8, 0x15}));

        ResetNamed();
        SetBusy(0, false), SetClosing(false), SetPairA(kPairPlanted, kPairPlanted);
        if (flag == 0) {
            ExpectRun(0x0233B964, kNoStep); // waits for the sub display
            SetBusy(1, false);
        }
        std::vector<ChangedBytes> rows{At32(kStepControl + kStepPairA, 0), At32(kStepControl + kStepPairA + 4, 1),
                                       PlanesShown(0, 0x15, false)};
        if (flag == 0) rows.push_back(At8(kNoticeFlag, 0)), rows.push_back(PlanesShown(1, 0x01, false));
        ExpectRun(0x0233B964, Marker(flag == 0 ? 0x0233BA14 : 0x0233BA18), rows,
                  Own()); // the panels' ends are theirs
        EXPECT_EQ(NoticeHidden(), flag == 0);
        EXPECT_EQ(Args2(Ov2ClearVisiblePlanes_routine.address),
                  (flag == 0 ? std::vector<std::vector<u32>>{{1, 0x01}, {0, 0x15}}
                             : std::vector<std::vector<u32>>{{0, 0x15}}));
    }
}

TEST_F(Ov2ChoiceScreensTest, TwoWayLoadAndFadeInByTheSubDisplayFlag) {
    ExpectRun(0x0233BC04, Marker(0x0233BC3C), {At8(kSequenceByte, 0x34)}, Own()); // the sequence's low byte
    ExpectCallsTo(Ov2MessageShow_routine, {{32}});
    ExpectCallsTo(Ov2NoticeShow_routine, {{0x3C, 0xFFFFFFFF, 0}}); // (message, no digit, digit value)
    for (u32 sub : {0u, 1u}) {
        ForgetCalls();
        SetBusy(1, false), SetBusy(0, false);
        Put8(kSubFlag, sub);
        std::vector<ChangedBytes> rows{PlanesShown(0, 0x15, true)};
        if (sub != 0) rows.push_back(PlanesShown(1, 0x01, true));
        ExpectRun(0x0233BCC0, Marker(0x0233BD24), rows, Own());
        EXPECT_EQ(Started(1), (sub != 0 ? std::vector<u32>{2, 8, 0x01} : std::vector<u32>{}));
        EXPECT_EQ(Started(0), (std::vector<u32>{2, 8, 0x15}));
        EXPECT_EQ(Args2(Ov2SetVisiblePlanes_routine.address),
                  (sub != 0 ? std::vector<std::vector<u32>>{{0, 0x15}, {1, 0x01}}
                            : std::vector<std::vector<u32>>{{0, 0x15}}));
    }
}

TEST_F(Ov2ChoiceScreensTest, TwoWayModeCheckAlsoWaitsForTheLinkSession) {
    Put8(kBar + kBarLocked, 1);
    // A bar just created stays, even with no link session.
    Plant32(kSession, 0), Choose(-2);
    ExpectRun(0x0233BD64, kNoStep);
    Plant32(kSession, 0x02120000), Choose(-1);
    ExpectRun(0x0233BD64, kNoStep);
    Plant32(kSession, 0);
    ExpectRun(0x0233BD64, Marker(0x0233BD94), {At8(kBar + kBarLocked, 0)});
}

TEST_F(Ov2ChoiceScreensTest, TwoWayFadeOutAndCloseByTheKeptChoice) {
    for (u32 c : {0u, 1u}) {
        SCOPED_TRACE(c);
        ForgetCalls(), ResetNamed(), PlantPanels();
        SetBusy(1, false), SetBusy(0, false), SetClosing(false);
        Put8(kChoiceRecord + 1, c);
        ExpectRun(0x0233BE60, Marker(0x0233BEC0), ClosingStarted(), Own());
        EXPECT_EQ(Started(1), (c == 0 ? std::vector<u32>{3, 8, 0x01} : std::vector<u32>{}));
        EXPECT_EQ(Started(0), (std::vector<u32>{3, 8, 0x15}));

        ResetNamed();
        SetBusy(0, false), SetBusy(1, false), SetClosing(false), SetPairA(kPairPlanted, kPairPlanted);
        std::vector<ChangedBytes> rows{At32(kStepControl + kStepPairA, 0), At32(kStepControl + kStepPairA + 4, 1),
                                       PlanesShown(0, 0x15, false)};
        if (c == 0) rows.push_back(At8(kNoticeFlag, 0)), rows.push_back(PlanesShown(1, 0x01, false));
        ExpectRun(0x0233BEC4, Marker(c == 0 ? 0x0233BF64 : 0x0233BF68), rows, Own());
        EXPECT_EQ(NoticeHidden(), c == 0);
        EXPECT_EQ(Args2(Ov2ClearVisiblePlanes_routine.address),
                  (c == 0 ? std::vector<std::vector<u32>>{{1, 0x01}, {0, 0x15}}
                          : std::vector<std::vector<u32>>{{0, 0x15}}));
    }
}

TEST_F(Ov2ChoiceScreensTest, QuestionLoadsClearsItsFlagAndClosesByTheConfirm) {
    Put8(kConfirmed, 1);
    BuildSideIcons();
    ExpectRun(0x02345DC8, Marker(0x02345E14), {At8(kConfirmed, 0)}, Own());
    ExpectCallsTo(Ov2SideIconsCreate_routine, {{1}});
    ExpectCallsTo(Ov2CopyNamed_routine, {{8}});
    ExpectCallsTo(Ov2NoticeShow_routine, {{0x38, 0xFFFFFFFF, 0}}); // (message, no digit, digit value)
    ExpectCallsTo(Ov2MessageShow_routine, {{0x27}});
    EXPECT_EQ(Count(Ov2NameLoad_routine.address), 3u);
    SetBusy(1, false), SetBusy(0, false), SetPairA(0, 1);
    ExpectRun(0x02345F14, Marker(0x02345F4C));
    ExpectCallsTo(Ov2ButtonBarCreate_routine, {{6}});

    for (u32 confirmed : {0u, 1u}) {
        SCOPED_TRACE(confirmed);
        ForgetCalls(), ResetNamed(), PlantPanels();
        SetBusy(1, false), SetBusy(0, false), SetClosing(false);
        Put8(kConfirmed, confirmed);
        ExpectRun(0x02346038, Marker(0x02346098), ClosingStarted(), Own());
        EXPECT_EQ(Started(1), (confirmed == 0 ? std::vector<u32>{3, 8, 0x01} : std::vector<u32>{}));
        ResetNamed();
        SetBusy(0, false), SetClosing(false), SetPairA(kPairPlanted, kPairPlanted);
        if (confirmed == 0) {
            ExpectRun(0x0234609C, kNoStep); // waits for the sub display
            SetBusy(1, false);
        }
        std::vector<ChangedBytes> rows{At32(kStepControl + kStepPairA, 2), At32(kStepControl + kStepPairA + 4, 1),
                                       PlanesShown(0, 0x15, false)};
        if (confirmed == 0) rows.push_back(At8(kNoticeFlag, 0)), rows.push_back(PlanesShown(1, 0x01, false));
        ExpectRun(0x0234609C, Marker(confirmed == 0 ? 0x0234614C : 0x02346150), rows, Own());
        EXPECT_EQ(NoticeHidden(), confirmed == 0);
        EXPECT_EQ(Args2(Ov2ClearVisiblePlanes_routine.address),
                  (confirmed == 0 ? std::vector<std::vector<u32>>{{1, 0x01}, {0, 0x15}}
                                  : std::vector<std::vector<u32>>{{0, 0x15}}));
    }
}

TEST_F(Ov2ChoiceScreensTest, LoadRoutineNamesItsResourcesAndRaisesItsPlanes) {
    ExpectLoadRoutine(0x02345E18, {0x02345EA0, 0x02345EA8, 0x02345EB0}, 0x02345EB8, 0x02345EBC, true);
}

TEST_F(Ov2ChoiceScreensTest, ModeChecksDelaysAndFadesAreTheCommonShapes) {
    ExpectModeCheckStep(0x0233B818, 0x0233B83C);
    ExpectDelayStep(0x0233B8E0, 0x0233B8FC);
    ExpectFadeWaitStep(0x0233BD28, 0x0233BD60, 3);
    ExpectDelayStep(0x0233BE40, 0x0233BE5C);
    ExpectFadeStartStep(0x02345EC0, 0x02345F10, 2, 0x01, 0x15, true);
    ExpectModeCheckStep(0x02345F50, 0x02345F74);
    ExpectDelayStep(0x02346018, 0x02346034);
}

} // namespace
} // namespace choice_screens_test
