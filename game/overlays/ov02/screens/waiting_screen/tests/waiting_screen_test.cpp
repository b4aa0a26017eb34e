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
};

TEST_F(Ov2WaitingScreenTest, LoadCreatesTheWorkBlockAndClearsItsFlag) {
    Put8(kLoadFlag, 1);
    Run(0x0233C364);
    ExpectCallsTo(Ov2LinkSessionCreate_routine, {{0x5A}});
    EXPECT_EQ(Peek8(kLoadFlag), 0u);
    ExpectCallsTo(Ov2MessageShow_routine, {{28}});
    EXPECT_EQ(Cues(), (std::vector<u32>{11}));
}

TEST_F(Ov2WaitingScreenTest, FlagRoutineSetsItsByteOnly) {
    constexpr u32 kFlag = 0x0210A01C;
    Plant32(0x0233C340, kFlag);
    Plant32(kFlag, 0xA5A5A5A5);
    Run(0x0233C330);
    EXPECT_EQ(Peek32(kFlag), 0xA5A5A501u) << "one byte set to 1, its neighbours kept";
}

TEST_F(Ov2WaitingScreenTest, CancelByKeyOrWatchedBitAndTheModeCheckKeepsTheBarLocked) {
    Put8(kBar + kBarLocked, 1);
    Run(0x0233C490);
    EXPECT_TRUE(Locked());
    EXPECT_EQ(Named(), Marker(0x0233C4B0));
    struct Case {
        s32 before;
        u32 pressed, watched;
        bool cancels;
    };
    for (const Case& c :
         {Case{-1, 2, 0, true}, Case{-1, 0, 0x8000, true}, Case{-1, 0, 0, false}, Case{1, 2, 0x8000, false}}) {
        ForgetCalls(), ResetNamed();
        Choose(c.before), NoInput(), Press(c.pressed), Put16(kWatched, c.watched);
        Run(0x0233C4B4);
        EXPECT_EQ(Named(), c.cancels ? Marker(0x0233C52C) : kNoStep) << c.before << c.pressed << c.watched;
        EXPECT_EQ(Cues(), (c.cancels ? std::vector<u32>{7} : std::vector<u32>{}));
        EXPECT_EQ(Resets(), c.cancels ? 1u : 0u);
    }
}

TEST_F(Ov2WaitingScreenTest, DelayEndsTheSessionUnlessFlagged) {
    for (u32 flag : {0u, 1u}) {
        ForgetCalls();
        Put8(kForwardFlag, flag);
        Run(0x0233C530);
        EXPECT_EQ(SessionPosts(), flag == 0 ? 1u : 0u);
        EXPECT_TRUE(Locked());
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
        Run(0x0233C568);
        if (c.result == 0) {
            EXPECT_EQ(Named(), kNoStep) << "waits for the link session";
            EXPECT_FALSE(Closing());
            Plant32(kSessionGlobal, 0);
            Run(0x0233C568);
        }
        EXPECT_TRUE(Closing());
        EXPECT_EQ(Started(1), (c.result == 0 ? std::vector<u32>{3, 8, 0x01} : std::vector<u32>{}));
        EXPECT_EQ(Started(0), (std::vector<u32>{3, 8, 0x15}));

        ResetNamed();
        Put8(kResult, c.result);
        SetBusy(0, false), SetClosing(false), SetPairA(9, 9);
        Plant32(kSessionGlobal, kSession);
        Run(0x0233C5E8);
        if (c.result == 0) {
            EXPECT_EQ(Named(), kNoStep) << "waits for the sub display";
            SetBusy(1, false);
            Run(0x0233C5E8);
            EXPECT_EQ(Named(), kNoStep) << "and for the link session";
            Plant32(kSessionGlobal, 0);
            Run(0x0233C5E8);
        }
        EXPECT_TRUE(AnimIconGone());
        EXPECT_EQ(NoticeHidden(), c.result == 0);
        EXPECT_EQ(Args2(Ov2ClearVisiblePlanes_routine.address),
                  (c.result == 0 ? std::vector<std::vector<u32>>{{1, 0x01}, {0, 0x15}}
                                 : std::vector<std::vector<u32>>{{0, 0x15}}));
        EXPECT_EQ(PairA(), (std::vector<u32>{0, 1}));
        EXPECT_EQ(Named(), Marker(c.successor));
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
        CallAt(Ov2Step_0233C6E0_routine.address, {c.a});
        EXPECT_EQ(Peek8(kResult), c.result) << c.a;
        EXPECT_EQ(Peek8(kResult + 1), 0xC3u) << "the result is a byte";
        EXPECT_EQ(Cues(), (std::vector<u32>{c.cue}));
        EXPECT_EQ(Resets(), 1u);
        EXPECT_EQ(Peek32(kSession + 123544), 0u);
        EXPECT_EQ(Named(), Marker(0x0233C738));
    }
}

} // namespace
} // namespace waiting_screen_test
