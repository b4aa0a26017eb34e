// The waiting screen with cancel on the screens' fixture: the work block's
// creation, the link session's end and the settings of the callback word
// through the real session accessors where they only store; the creation and
// the forwarder's target are doubles per their contracts.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/steps/screen_shapes/tests/screen_fixture.h"

namespace waiting_screen_test {
namespace {
using namespace ov02test;

class Ov2WaitingScreenTest : public ScreenTest {
protected:
    static constexpr u32 kSessionGlobal = 0x0210A000, kSession = 0x02140000, kWatched = 0x0210A010,
                         kLoadFlag = 0x0210A015, kForwardFlag = 0x0210A016, kFadeFlag = 0x0210A017,
                         kResult = 0x0210A018;

    void SetUp() override {
        ScreenTest::SetUp();
        Plant32(0x02339100, kSessionGlobal), Plant32(kSessionGlobal, kSession);
        Plant32(0x0233C360, kWatched), Put16(kWatched, 0);
        Plant32(0x0233C3A8, kLoadFlag), Plant32(0x0233C560, kForwardFlag);
        Plant32(0x0233C5E0, kFadeFlag), Plant32(0x0233C6D0, kResult), Plant32(0x0233C734, kResult);
        Plant32(0x0233C3A4, 0x5A);
        Ov2Double(Ov2LinkSessionCreate_routine.address);
        PlantSuccessors({0x0233C3AC, 0x0233C460, 0x0233C48C, 0x0233C4B0, 0x0233C52C, 0x0233C564, 0x0233C5E4,
                         0x0233C6D4, 0x0233C6D8, 0x0233C6DC, 0x0233C738});
    }
    static constexpr u32 kCallback = kSession + 123544;
    // The screen's own bytes: the step state, its flags and result, the session's callback, the
    // notice flag and both display controls.
    static std::vector<std::pair<u32, u32>> Own() {
        return StepState({{kWatched, kResult + 4},
                          {kCallback, kCallback + 4},
                          {kNoticeFlag, kNoticeFlag + 4},
                          {kSubDisplayControl, kSubDisplayControl + 4},
                          {0x04000000, 0x04000004}});
    }
};

TEST_F(Ov2WaitingScreenTest, LoadCreatesTheWorkBlockAndClearsItsFlag) {
    Put8(kLoadFlag, 1);
    ExpectRun(0x0233C364, Marker(0x0233C3AC), {At8(kLoadFlag, 0)}, Own()); // the loads are doubles
    ExpectCallsTo(Ov2LinkSessionCreate_routine, {{0x5A}});
    ExpectCallsTo(Ov2MessageShow_routine, {{28}});
    EXPECT_EQ(Cues(), (std::vector<u32>{11}));
}

TEST_F(Ov2WaitingScreenTest, FlagRoutineSetsItsByteOnly) {
    constexpr u32 kFlag = 0x0210A01C;
    Plant32(0x0233C340, kFlag);
    Plant32(kFlag, 0xA5A5A5A5);
    ExpectRun(0x0233C330, kNoStep, {At8(kFlag, 1)}); // one byte set to 1, its neighbours kept
}

TEST_F(Ov2WaitingScreenTest, CancelByKeyOrWatchedBitAndTheModeCheckKeepsTheBarLocked) {
    Put8(kBar + kBarLocked, 1);
    ExpectRun(0x0233C490, Marker(0x0233C4B0)); // the bar kept locked
    struct Case {
        s32 before;
        u32 pressed, watched;
        bool cancels;
    };
    for (const Case& c :
         {Case{-1, 2, 0, true}, Case{-1, 0, 0x8000, true}, Case{-1, 0, 0, false}, Case{1, 2, 0x8000, false}}) {
        ForgetCalls(), ResetNamed();
        Choose(c.before), NoInput(), Press(c.pressed), Put16(kWatched, c.watched);
        SCOPED_TRACE(testing::Message() << c.before << " " << c.pressed << " " << c.watched);
        ExpectRun(0x0233C4B4, c.cancels ? Marker(0x0233C52C) : kNoStep,
                  c.cancels ? std::vector<ChangedBytes>{At8(kBar + kBarChoice, 0)} : std::vector<ChangedBytes>{});
        EXPECT_EQ(Cues(), (c.cancels ? std::vector<u32>{7} : std::vector<u32>{}));
        EXPECT_EQ(Resets(), c.cancels ? 1u : 0u);
    }
}

TEST_F(Ov2WaitingScreenTest, DelayEndsTheSessionUnlessFlagged) {
    for (u32 flag : {0u, 1u}) {
        ForgetCalls();
        Put8(kForwardFlag, flag);
        SCOPED_TRACE(flag);
        ExpectRun(0x0233C530, Marker(0x0233C564), {At8(kBar + kBarLocked, 1)}, Own()); // the delay is the fades'
        EXPECT_EQ(SessionPosts(), flag == 0 ? 1u : 0u);
        ExpectCallsTo(Ov2FrameDelayStart_routine, {{8}});
    }
}

TEST_F(Ov2WaitingScreenTest, FadeOutAndCloseByTheirBytes) {
    struct Case {
        u32 result;
        u32 successor;
    };
    for (const Case& c : {Case{0, 0x0233C6D4}, Case{2, 0x0233C6D8}, Case{1, 0x0233C6DC}}) {
        SCOPED_TRACE(c.result);
        ForgetCalls(), ResetNamed(), PlantPanels(), PlantIcons();
        SetBusy(1, false), SetBusy(0, false), SetClosing(false);
        Put8(kFadeFlag, c.result == 0 ? 0 : 1);
        Plant32(kSessionGlobal, kSession);
        SetBusy(1, true);
        ExpectRun(0x0233C568, kNoStep); // waits for the sub engine whatever its byte
        SetBusy(1, false);
        if (c.result == 0) {
            ExpectRun(0x0233C568, kNoStep); // waits for the link session
            Plant32(kSessionGlobal, 0);
        }
        ExpectRun(0x0233C568, Marker(0x0233C5E4),
                  {At8(kBar + kBarClosing, 1), At32(kBarNode + kTaskRoutine, 0x0233ABCD)}, Own());
        EXPECT_EQ(Started(1), (c.result == 0 ? std::vector<u32>{3, 8, 0x01} : std::vector<u32>{}));
        EXPECT_EQ(Started(0), (std::vector<u32>{3, 8, 0x15}));

        ResetNamed();
        Put8(kResult, c.result);
        SetBusy(0, false), SetClosing(false), SetPairA(kPairPlanted, kPairPlanted);
        Plant32(kSessionGlobal, kSession);
        if (c.result == 0) {
            ExpectRun(0x0233C5E8, kNoStep); // waits for the sub display
            SetBusy(1, false);
            ExpectRun(0x0233C5E8, kNoStep); // and for the link session
            Plant32(kSessionGlobal, 0);
        }
        const u32 sub = Peek32(kSubDisplayControl), main = nds->ARM9Read32(0x04000000);
        // Pair A (0, 1), the main planes hidden, the notice and the sub plane on a result of 0; the
        // icon's and panels' ends are their own tests'.
        std::vector<ChangedBytes> rows{At32(kStepControl + kStepPairA, 0), At32(kStepControl + kStepPairA + 4, 1),
                                       At32(0x04000000, main & ~0x1500u)};
        if (c.result == 0)
            rows.push_back(At8(kNoticeFlag, 0)), rows.push_back(At32(kSubDisplayControl, sub & ~0x100u));
        ExpectRun(0x0233C5E8, Marker(c.successor), rows, Own());
        EXPECT_TRUE(AnimIconGone());
        EXPECT_EQ(NoticeHidden(), c.result == 0);
        EXPECT_EQ(Args2(Ov2ClearVisiblePlanes_routine.address),
                  (c.result == 0 ? std::vector<std::vector<u32>>{{1, 0x01}, {0, 0x15}}
                                 : std::vector<std::vector<u32>>{{0, 0x15}}));
    }
}

TEST_F(Ov2WaitingScreenTest, ResultRoutineRecordsSuccessOrFailure) {
    struct Case {
        u32 a, result, cue;
    };
    for (const Case& c : {Case{0, 1, 16}, Case{1, 2, 18}, Case{0x0233C6E0, 2, 18}}) {
        ForgetCalls(), ResetNamed();
        Plant32(kSession + 123544, 0x0233C6E0);
        Put8(kResult + 1, 0xC3);
        SCOPED_TRACE(c.a);
        MemoryWatch watch = WatchMemory();
        CallAt(Ov2Step_0233C6E0_routine.address, {c.a});
        // The result a byte, the callback removed, the successor.
        watch.ExpectChangesWithin(
            Own(), {At8(kResult, c.result), At32(kCallback, 0), At32(kStepCurrentAddress, Marker(0x0233C738))});
        EXPECT_EQ(Cues(), (std::vector<u32>{c.cue}));
        EXPECT_EQ(Resets(), 1u);
    }
}

TEST_F(Ov2WaitingScreenTest, FadeInOfTheMainEngineThenItsWaitOpensTheBarThatPairAAsksFor) {
    ExpectFadeStartStep(0x0233C430, 0x0233C460, 2, kNoFade, 0x15, true);
    // The wait is on engine 0 alone; the screen state of kind 1 only with pair A at 1.
    struct Case {
        bool busy1, busy0;
        u32 pairA;
    };
    for (const Case& c : {Case{false, true, 1}, Case{true, false, 1}, Case{false, false, 0}, Case{false, false, 2}}) {
        SCOPED_TRACE(testing::Message() << c.busy1 << c.busy0 << " pair A " << c.pairA);
        ForgetCalls();
        SetBusy(1, c.busy1), SetBusy(0, c.busy0), SetPairA(c.pairA, c.pairA);
        ExpectRun(0x0233C464, c.busy0 ? kNoStep : Marker(0x0233C48C));
        ExpectCallsTo(Ov2ButtonBarCreate_routine, !c.busy0 && c.pairA == 1 ? std::vector<std::vector<u32>>{{1}}
                                                                           : std::vector<std::vector<u32>>{});
    }
}

} // namespace
} // namespace waiting_screen_test
