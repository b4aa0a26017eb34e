// The single-key notice screens on the screens' fixture with the real reset of
// the settings block; the power request (it goes to the ARM7, which the
// fixture console lacks) and its busy wait (four million passes a frame) are
// doubles per their contracts.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/steps/screen_shapes/tests/screen_fixture.h"

namespace notice_screens_test {
namespace {
using namespace ov02test;

struct Notice {
    const char* name;
    u32 load, loadRoutine, fadeIn, fadeWait, frame, delay, fadeOut, last;
    u32 regA, regB, loadNext, fadeInNext, fadeWaitNext, decisionNext, fadeOutNext, closeNext;
    u32 message, names, barKind;
    bool power;
};
const Notice kNotices[] = {
    {"power 1",  0x0233A228, 0x0233A24C, 0x0233A2CC, 0x0233A300, 0x0233A354, 0x0233A3B4,
     0x0233A3D4, 0x0233A420, 0x0233A2C4, 0x0233A2C8, 0x0233A248, 0x0233A2FC, 0x0233A328,
     0x0233A3B0, 0x0233A41C, 0,          25,         1,          5,          true},
    {"power 2",  0x0233B294, 0x0233B2B4, 0x0233B31C, 0x0233B350, 0x0233B3A4, 0x0233B404,
     0x0233B424, 0x0233B470, 0x0233B314, 0x0233B318, 0x0233B2B0, 0x0233B34C, 0x0233B378,
     0x0233B400, 0x0233B46C, 0,          31,         0,          5,          true},
    {"one key",  0x0233B4A4, 0x0233B4C4, 0x0233B52C, 0x0233B560, 0x0233B5C4, 0x0233B624,
     0x0233B644, 0x0233B680, 0x0233B524, 0x0233B528, 0x0233B4C0, 0x0233B55C, 0x0233B598,
     0x0233B620, 0x0233B67C, 0x0233B6CC, 26,         0,          4,          false},
};

class Ov2NoticeScreensTest : public ScreenTest {
protected:
    static constexpr u32 kRegs = 0x0210A000;

    void SetUp() override {
        ScreenTest::SetUp();
        for (const Notice& n : kNotices) {
            Plant32(n.regA, kRegs + 0x1100), Plant32(n.regB, kRegs + 0x1200);
            PlantSuccessors({n.loadNext, n.fadeInNext, n.fadeWaitNext, n.decisionNext, n.fadeOutNext, 0x0233A3D0,
                             0x0233B420, 0x0233B640});
            if (n.closeNext != 0) PlantSuccessors({n.closeNext});
        }
        UseSettings();
        Spy(SysSpinWait_routine.address);
        Returns(SysPmRequestSync_routine.address, 0xFFFF0003); // any reply: the step still names no successor
    }
    // The step state with the notice flag and both display controls.
    static std::vector<std::pair<u32, u32>> Own() {
        return StepState(
            {{kNoticeFlag, kNoticeFlag + 4}, {kSubDisplayControl, kSubDisplayControl + 4}, {0x04000000, 0x04000004}});
    }
    ChangedBytes MainPlanes(u32 planes, bool shown) {
        const u32 now = nds->ARM9Read32(0x04000000);
        return At32(0x04000000, shown ? now | planes << 8 : now & ~(planes << 8));
    }
};

TEST_F(Ov2NoticeScreensTest, LoadShowsTheTextAndRaisesTheControls) {
    for (const Notice& n : kNotices) {
        SCOPED_TRACE(n.name);
        ForgetCalls(), ResetNamed();
        Fill(kSettings, 0x500, 0);
        // Each control its own value with both bytes set, so a control read at its neighbour shows.
        const u32 regs[] = {0x1100u, 0x1102u, 0x0100u, 0x1200u, 0x1202u, 0x1204u};
        for (u32 i = 0; i < 6; i++) Put16(kRegs + regs[i], 0x8880 + 0x1104 * i);
        // Five controls at priority 3, their neighbours kept (the settings' reset is its own test's).
        std::vector<ChangedBytes> rows;
        for (u32 i = 0; i < 5; i++) rows.push_back(At16(kRegs + regs[i], (0x8880 + 0x1104 * i) | 3));
        ExpectRun(
            n.load, Marker(n.loadNext), rows,
            StepState(
                {{kRegs + 0xF0, kRegs + 0x110}, {kRegs + 0x10F0, kRegs + 0x1110}, {kRegs + 0x11F0, kRegs + 0x1210}}));
        ExpectCallsTo(Ov2MessageShow_routine, {{n.message}});
        EXPECT_EQ(Count(Ov2NameLoad_routine.address), n.names);
        EXPECT_EQ(SlotsReset(), n.message == 25);
    }
}

TEST_F(Ov2NoticeScreensTest, FadeInOfTheMainDisplayAndItsWait) {
    for (const Notice& n : kNotices) {
        SCOPED_TRACE(n.name);
        ForgetCalls(), ResetNamed();
        SetBusy(1, false), SetBusy(0, false);
        ExpectRun(n.fadeIn, Marker(n.fadeInNext), {MainPlanes(0x15, true)}, Own()); // the fade is the fades' own
        EXPECT_EQ(Started(1), std::vector<u32>{});
        EXPECT_EQ(Started(0), (std::vector<u32>{2, 8, 0x15}));
        EXPECT_EQ(Args2(Ov2SetVisiblePlanes_routine.address), (std::vector<std::vector<u32>>{{0, 0x15}}));

        // A sub-engine fade delays only the one-key notice's wait.
        ResetNamed();
        SetBusy(1, true), SetBusy(0, false), SetPairA(0, 1);
        ExpectRun(n.fadeWait, n.power ? Marker(n.fadeWaitNext) : kNoStep);
        SetBusy(1, false);
        ExpectRun(n.fadeWait, Marker(n.fadeWaitNext));
        // The bar comes with every wait that goes on: both runs of a power notice's.
        ExpectCallsTo(Ov2ButtonBarCreate_routine,
                      n.power ? std::vector<ArgList>{{n.barKind}, {n.barKind}} : std::vector<ArgList>{{n.barKind}});
    }
}

TEST_F(Ov2NoticeScreensTest, OnlyKeyAEndsTheNotice) {
    struct Case {
        s32 choiceBefore;
        u32 pressed;
        bool ends;
    };
    for (const Notice& n : kNotices)
        for (const Case& c :
             {Case{-1, 1, true}, Case{-1, 2, false}, Case{-1, 0xF0, false}, Case{0, 0, true}, Case{1, 1, false}}) {
            ForgetCalls(), ResetNamed();
            Choose(c.choiceBefore), NoInput(), Press(c.pressed);
            SCOPED_TRACE(testing::Message() << n.name << " choice " << c.choiceBefore << " keys " << c.pressed);
            std::vector<ChangedBytes> rows;
            if (c.choiceBefore == -1 && c.ends) rows.push_back(At8(kBar + kBarChoice, 0));
            ExpectRun(n.frame, c.ends ? Marker(n.decisionNext) : kNoStep, rows);
            EXPECT_EQ(Cues(), (c.ends ? std::vector<u32>{6} : std::vector<u32>{}));
            EXPECT_EQ(Choice(), c.choiceBefore == 1 ? 1 : c.ends ? 0 : -1);
        }
}

TEST_F(Ov2NoticeScreensTest, PowerNoticesFadeSlowlyThenSendTheRequestEveryFrame) {
    for (const Notice& n : kNotices) {
        if (!n.power) continue;
        SCOPED_TRACE(n.name);
        ForgetCalls(), ResetNamed();
        SetBusy(1, true), SetBusy(0, false);
        ExpectRun(n.fadeOut, kNoStep);
        SetBusy(1, false);
        ExpectRun(n.fadeOut, Marker(n.fadeOutNext), {}, Own()); // the fades are the fades' own
        EXPECT_EQ(Started(1), (std::vector<u32>{3, 0x40, 0x3F}));
        EXPECT_EQ(Started(0), (std::vector<u32>{3, 0x40, 0x3F}));

        // Every run stores nothing: the request and the wait are the base's.
        ExpectRun(n.last, kNoStep);
        EXPECT_EQ(Count(SysPmRequestSync_routine.address), 0u) << "the fades still run";
        SetBusy(1, false);
        ExpectRun(n.last, kNoStep);
        EXPECT_EQ(Count(SysPmRequestSync_routine.address), 0u);
        SetBusy(0, false);
        ExpectRun(n.last, kNoStep);
        ExpectRun(n.last, kNoStep);
        EXPECT_EQ(Count(SysPmRequestSync_routine.address), 2u);
        // Each frame its own wait (count), then the request (none).
        ExpectCallsTo(SysSpinWait_routine, {{0x1000000}, {0x1000000}});
        ExpectCallsTo(SysPmRequestSync_routine, {{}, {}});
        EXPECT_EQ(CallOrder().back(), SysPmRequestSync_routine.address);
    }
}

TEST_F(Ov2NoticeScreensTest, OneKeyNoticeFadesAndHidesTheMainDisplayOnly) {
    const Notice& n = kNotices[2];
    SetBusy(1, true);
    ExpectRun(n.fadeOut, kNoStep);
    SetBusy(1, false);
    ExpectRun(n.fadeOut, Marker(n.fadeOutNext),
              {At8(kBar + kBarClosing, 1), At32(kBarNode + kTaskRoutine, 0x0233ABCD)}, Own());
    EXPECT_EQ(Started(1), std::vector<u32>{});
    EXPECT_EQ(Started(0), (std::vector<u32>{3, 8, 0x15}));

    ExpectRun(n.last, kNoStep); // the main fade runs
    SetBusy(0, false);
    ExpectRun(n.last, kNoStep); // the bar still closes
    SetClosing(false), SetBusy(1, true);
    // The sub engine is not waited for: pair A (0, 1), the main planes hidden; the panel's end is its own test's.
    ExpectRun(n.last, Marker(n.closeNext),
              {At32(kStepControl + kStepPairA, 0), At32(kStepControl + kStepPairA + 4, 1), MainPlanes(0x15, false)},
              Own());
    EXPECT_TRUE(BgPanelEnded(0));
    EXPECT_FALSE(NoticeHidden());
    EXPECT_EQ(Args2(Ov2ClearVisiblePlanes_routine.address), (std::vector<std::vector<u32>>{{0, 0x15}}));
}

TEST_F(Ov2NoticeScreensTest, ModeChecksAndDelaysAreTheCommonShapes) {
    PlantSuccessors({0x0233A350, 0x0233A3D0, 0x0233B3A0, 0x0233B420, 0x0233B5C0, 0x0233B640});
    ExpectModeCheckStep(0x0233A32C, 0x0233A350);
    ExpectDelayStep(0x0233A3B4, 0x0233A3D0);
    ExpectModeCheckStep(0x0233B37C, 0x0233B3A0);
    ExpectDelayStep(0x0233B404, 0x0233B420);
    ExpectModeCheckStep(0x0233B59C, 0x0233B5C0);
    ExpectDelayStep(0x0233B624, 0x0233B640);
}

} // namespace
} // namespace notice_screens_test
