// The counted display screens on the screens' fixture: the link session's
// presence word is planted for the real Ov2LinkSessionAbsent; the pick list's
// real 120-frame wait counts a byte of its own, the second closing work (the
// job) is a record of the fixture posted on queue 0 by the real job start.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/overlays/ov02/steps/screen_shapes/tests/screen_fixture.h"

namespace timed_screens_test {
namespace {
using namespace ov02test;

struct Timed {
    const char* name;
    u32 load, fadeIn, fadeWait, frame, fadeOut, close;
    u32 clearPool, counterPool, limit;
    u32 loadNext, fadeInNext, fadeWaitNext, counterNext, fadeOutNext, closeNext;
    u32 message, copied, cue;
    std::vector<u32> pairA, pairB;
};
const Timed kTimed[] = {
    {"timed 120", 0x0233BA1C, 0x0233BAB8, 0x0233BAEC, 0x0233BB1C, 0x0233BB30, 0x0233BB6C,
     0x0233BA44,  0x0233BBFC, 120,        0x0233BA48, 0x0233BAE8, 0x0233BB18, 0x0233BC00,
     0x0233BB68,  0x0233BBCC, 33,         0,          0,          {0, 1},     {7, 7}},
    {"two-second", 0x02343230, 0x023432EC, 0x02343320, 0x02343344, 0x02343358, 0x02343394,
     0x02343264,   0x02343430, 120,        0x02343268, 0x0234331C, 0x02343340, 0x02343434,
     0x02343390,   0x02343400, 38,         1,          16,         {0, 0},     {0, 1}},
    {"120 loc 2", 0x02345BBC, 0x02345C7C, 0x02345CB0, 0x02345CD4, 0x02345CE8, 0x02345D24,
     0x02345BF4,  0x02345DC0, 120,        0x02345BF8, 0x02345CAC, 0x02345CD0, 0x02345DC4,
     0x02345D20,  0x02345D90, 0x29,       0,          16,         {0, 0},     {0, 2}},
};

class Ov2TimedScreensTest : public ScreenTest {
protected:
    static constexpr u32 kCounter = 0x0210A000, kCleared = 0x0210A004, kSession = 0x0210A010, kRegs = 0x0210B000;
    static constexpr u32 kWaitCounter = 0x0210A020, kJobBlock = 0x0210A040, kJob = 0x0210A080,
                         kJobRoutine = 0x020FF300;

    void SetUp() override {
        ScreenTest::SetUp();
        for (const Timed& t : kTimed) {
            Plant32(t.clearPool, kCleared), Plant32(t.counterPool, kCounter);
            PlantSuccessors({t.loadNext, t.fadeInNext, t.fadeWaitNext, t.counterNext, t.fadeOutNext, t.closeNext});
        }
        for (u32 pool = 0x0233BAB0; pool <= 0x0233BAB4; pool += 4) Plant32(pool, kRegs);
        for (u32 pool :
             {0x023432E4u, 0x023432E8u, 0x02345C74u, 0x02345C78u, 0x0233CD98u, 0x0233CD9Cu, 0x02345788u, 0x0234578Cu})
            Plant32(pool, kRegs);
        Plant32(0x02339100, kSession), Plant32(kSession, 0);
        // The 180-frame display and the second timed display.
        Plant32(0x0234571C, kCleared), Plant32(0x0234595C, kCounter);
        Plant32(0x0233CD2C, kCleared);
        PlantSuccessors({0x02345720, 0x023457C0, 0x023457E4, 0x02345850, 0x023458F0, 0x023458F4, 0x02345960,
                         0x02345964, 0x0233CD30, 0x0233CDD0, 0x0233CDF4, 0x0233CE44, 0x0233CEB4});
        // The 120-frame wait's counter and successor words.
        Plant32(0x0233CEE4, kWaitCounter), Plant32(0x0233CEE8, Marker(0x0233CEE8));
        // The job: its block's record word, its routine (never run here).
        for (u32 pool : {kJobStartPool, kJobIdlePool, kJobRunningPool}) Plant32(pool, kJobBlock);
        Plant32(kJobBlock + kJobRecord, kJob);
        Fill(kJob, 32, 0);
        Plant32(kJobRoutinePool, kJobRoutine);
    }
    void SetLoc(u32 loc) { SetPairB(7, loc); }
    // The screens' own bytes: the step state, the counters, cleared byte and session word, the
    // notice flag and both display controls.
    static std::vector<std::pair<u32, u32>> Own() {
        return StepState({{kCounter, kCounter + 0x40},
                          {kNoticeFlag, kNoticeFlag + 4},
                          {kSubDisplayControl, kSubDisplayControl + 4},
                          {0x04000000, 0x04000004}});
    }
    // The pairs as a close hands them over.
    static std::vector<ChangedBytes> Pairs(const std::vector<u32>& a, const std::vector<u32>& b) {
        return {At32(kStepControl + kStepPairA, a[0]), At32(kStepControl + kStepPairA + 4, a[1]),
                At32(kStepControl + kStepPairB, b[0]), At32(kStepControl + kStepPairB + 4, b[1])};
    }
    bool JobBusy() { return Peek8(kJob + kJobBusy) != 0; }
    // The job's routine posted on queue 0, as the job's task word names it.
    bool JobPosted() {
        const u32 task = Peek32(kJob + kJobTask);
        const std::vector<u32> q = Queued(0);
        return task != 0 && Peek32(task + kTaskRoutine) == kJobRoutine && Peek8(task + kTaskPriority) == 120 &&
               std::find(q.begin(), q.end(), task) != q.end();
    }
};

TEST_F(Ov2TimedScreensTest, LoadClearsItsByteAndShowsTheResource) {
    for (const Timed& t : kTimed) {
        SCOPED_TRACE(t.name);
        ForgetCalls(), ResetNamed();
        Put8(kCleared, 0x55);
        // The loads are doubles; the load routine's controls (the sub engine's P - 0x1000 is the counter
        // here) are its own test's.
        ExpectRun(t.load, Marker(t.loadNext), {At8(kCleared, 0)}, StepState({{kCleared, kCleared + 4}}));
        ExpectCallsTo(Ov2MessageShow_routine, {{t.message}});
        EXPECT_EQ(Count(Ov2NameLoad_routine.address), 1u);
        EXPECT_EQ(Count(Ov2CopyNamedA_routine.address), t.copied);
        EXPECT_EQ(Cues(), (t.cue != 0 ? std::vector<u32>{t.cue} : std::vector<u32>{}));
    }
}

TEST_F(Ov2TimedScreensTest, CounterEndsOnTheLimitAndWrapsFrom255) {
    struct Case {
        u32 start, runs;
    };
    for (const Timed& t : kTimed)
        for (const Case& c : {Case{0, 120}, Case{119, 1}, Case{200, 1}, Case{255, 121}}) {
            SCOPED_TRACE(testing::Message() << t.name << " from " << c.start);
            ResetNamed();
            Put8(kCounter, c.start);
            for (u32 run = 1; run < c.runs; run++) {
                if (run == 1)
                    ExpectRun(t.frame, kNoStep, {At8(kCounter, c.start + 1)}); // 255 wraps to 0
                else
                    Run(t.frame);
            }
            EXPECT_EQ(Named(), kNoStep);
            ExpectRun(t.frame, Marker(t.counterNext), {At8(kCounter, c.start + c.runs)});
        }
}

TEST_F(Ov2TimedScreensTest, MainFadeInBothFadeOutAndTheClose) {
    for (const Timed& t : kTimed) {
        SCOPED_TRACE(t.name);
        ForgetCalls(), ResetNamed(), PlantPanels();
        SetBusy(1, false), SetBusy(0, false);
        ExpectRun(t.fadeIn, Marker(t.fadeInNext), {At32(0x04000000, nds->ARM9Read32(0x04000000) | 0x1500)},
                  Own()); // the fade is the fades' own
        EXPECT_EQ(Started(1), std::vector<u32>{});
        EXPECT_EQ(Started(0), (std::vector<u32>{2, 8, 0x15}));

        SetBusy(0, false);
        ExpectRun(t.fadeOut, Marker(t.fadeOutNext), {}, Own());
        EXPECT_EQ(Started(1), (std::vector<u32>{3, 8, 0x01}));
        EXPECT_EQ(Started(0), (std::vector<u32>{3, 8, 0x15}));
        EXPECT_EQ(Args2(Ov2SetVisiblePlanes_routine.address), (std::vector<std::vector<u32>>{{0, 0x15}}));

        // The close waits for both fades but not for the bar's closing work.
        SetPairA(kPairPlanted, kPairPlanted), SetPairB(7, 7), SetClosing(true);
        ExpectRun(t.close, kNoStep);
        SetBusy(1, false);
        ExpectRun(t.close, kNoStep);
        SetBusy(0, false);
        // The pairs, the notice and both engines' planes hidden; the panels' ends are their own tests'.
        ExpectRun(t.close, Marker(t.closeNext),
                  Pairs(t.pairA, t.pairB) +
                      std::vector<ChangedBytes>{At8(kNoticeFlag, 0),
                                                At32(kSubDisplayControl, Peek32(kSubDisplayControl) & ~0x100u),
                                                At32(0x04000000, nds->ARM9Read32(0x04000000) & ~0x1500u)},
                  Own());
        EXPECT_TRUE(BgPanelEnded(0));
        EXPECT_TRUE(NoticeHidden());
        EXPECT_EQ(Args2(Ov2ClearVisiblePlanes_routine.address),
                  (std::vector<std::vector<u32>>{{1, 0x01}, {0, 0x15}}));
        SetClosing(false);
    }
}

TEST_F(Ov2TimedScreensTest, FirstTimedDisplayWaitsForTheLinkSessionToGo) {
    const Timed& t = kTimed[0];
    Plant32(kSession, 0x02120000);
    ExpectRun(t.fadeWait, kNoStep);
    Plant32(kSession, 0), SetBusy(0, true);
    ExpectRun(t.fadeWait, kNoStep);
    // The main engine's fade alone is waited for: the sub engine's may still run.
    Recorded<Ov2EngineStateByte>(Ov2EngineStateByte_routine.address);
    SetBusy(0, false), SetBusy(1, true), ForgetCalls();
    ExpectRun(t.fadeWait, Marker(t.fadeWaitNext));
    ExpectCallsTo(Ov2EngineStateByte_routine, {{0}});
}

TEST_F(Ov2TimedScreensTest, SecondTimedDisplayCountsThroughTheWaitAndHandsOverBothPairs) {
    Put8(kCleared, 0x55);
    ExpectRun(0x0233CCF8, Marker(0x0233CD30), {At8(kCleared, 0)}, StepState({{kCleared, kCleared + 4}}));
    ExpectCallsTo(Ov2MessageShow_routine, {{35}});
    EXPECT_EQ(Cues(), (std::vector<u32>{16}));
    Put8(kWaitCounter, 118);
    ExpectRun(0x0233CDF8, kNoStep, {At8(kWaitCounter, 119)});
    ExpectRun(0x0233CDF8, Marker(0x0233CEE8), {At8(kWaitCounter, 120)}); // the wait's own successor at 120
    SetBusy(1, false), SetBusy(0, false), SetClosing(true);
    SetPairA(kPairPlanted, kPairPlanted), SetPairB(7, 7);
    ExpectRun(0x0233CE48, Marker(0x0233CEB4), Pairs({0, 0}, {0, 1}), StepState({{kCounter, kCounter + 0x40}}));
}

TEST_F(Ov2TimedScreensTest, The180FrameDisplayLeavesBySubKindAndLoc) {
    struct Case {
        u32 subKind, loc, successor;
    };
    for (const Case& c :
         {Case{1, 3, 0x02345960}, Case{1, 0, 0x02345964}, Case{0, 3, 0x02345964}, Case{0, 0, 0x02345964}}) {
        ResetNamed();
        Plant32(kStepControl + kStepFlags, c.subKind);
        SetLoc(c.loc);
        Put8(kCounter, 0);
        for (int run = 1; run < 180; run++) Run(0x023457E8);
        EXPECT_EQ(Named(), kNoStep);
        SCOPED_TRACE(testing::Message() << c.subKind << " " << c.loc);
        ExpectRun(0x023457E8, Marker(c.successor), {At8(kCounter, 180)});
    }
}

TEST_F(Ov2TimedScreensTest, The180FrameDisplaysCloseFollowsTheLocAndTheSecondClosingWork) {
    for (u32 loc : {0u, 2u}) {
        SCOPED_TRACE(loc);
        ForgetCalls(), ResetNamed();
        SetBusy(1, false), SetBusy(0, false);
        Fill(kJob, 32, 0);
        SetLoc(loc);
        ExpectRun(0x023457FC, Marker(0x02345850), {},
                  StepState({{kCounter, kCounter + 0x40}})); // job and fades theirs
        EXPECT_EQ(JobBusy(), loc != 0);
        EXPECT_EQ(JobPosted(), loc != 0);
        EXPECT_EQ(Started(1), (std::vector<u32>{3, 8, 0x01}));
        EXPECT_EQ(Started(0), (std::vector<u32>{3, 8, 0x15}));

        ResetNamed();
        // Each engine's fade holds the close on its own, the closing work idle.
        Put8(kJob + kJobBusy, 0);
        for (u32 busy : {1u, 0u}) {
            SetBusy(busy, true), SetBusy(1 - busy, false);
            ExpectRun(0x02345854, kNoStep);
        }
        SetBusy(1, false), SetBusy(0, false);
        Put8(kJob + kJobBusy, 1);
        ExpectRun(0x02345854, kNoStep); // the second closing work runs
        Put8(kJob + kJobBusy, 0);
        SetPairA(kPairPlanted, kPairPlanted);
        ExpectRun(0x02345854, Marker(loc == 0 ? 0x023458F0 : 0x023458F4),
                  Pairs({2, 1}, loc == 0 ? std::vector<u32>{0, 0} : std::vector<u32>{7, loc}),
                  StepState({{kCounter, kCounter + 0x40}}));
        EXPECT_EQ(Args2(Ov2ClearVisiblePlanes_routine.address),
                  (std::vector<std::vector<u32>>{{1, 0x01}, {0, 0x15}}));
    }
}

TEST_F(Ov2TimedScreensTest, LoadRoutinesNameTheirResourceAndRaiseTheirPlanes) {
    ExpectLoadRoutine(0x0233BA4C, {0x0233BAA8}, 0x0233BAB0, 0x0233BAB4, false);
    ExpectLoadRoutine(0x0233CD34, {0x0233CD90}, 0x0233CD98, 0x0233CD9C, false);
    ExpectLoadRoutine(0x02345724, {0x02345780}, 0x02345788, 0x0234578C, false);
}

TEST_F(Ov2TimedScreensTest, FadesAndEngineWaitsAreTheCommonShapes) {
    PlantSuccessors({0x0233CDD0, 0x0233CDF4, 0x0233CE44, 0x02343340, 0x023457C0, 0x023457E4, 0x02345CD0});
    ExpectFadeStartStep(0x0233CDA0, 0x0233CDD0, 2, kNoFade, 0x15, true);
    ExpectEngineWaitStep(0x0233CDD4, 0x0233CDF4, 0);
    ExpectFadeStartStep(0x0233CE0C, 0x0233CE44, 3, 0x01, 0x15, false);
    ExpectEngineWaitStep(0x02343320, 0x02343340, 0);
    ExpectFadeStartStep(0x02345790, 0x023457C0, 2, kNoFade, 0x15, true);
    ExpectEngineWaitStep(0x023457C4, 0x023457E4, 0);
    ExpectEngineWaitStep(0x02345CB0, 0x02345CD0, 0);
}

TEST_F(Ov2TimedScreensTest, The180FrameDisplaysLoadClearsItsByteAndShowsItsMessage) {
    Put8(kCleared, 0x55);
    Put8(kCleared + 1, 0x66);
    ExpectRun(0x023456F4, Marker(0x02345720), {At8(kCleared, 0)}, StepState({{kCleared, kCleared + 4}}));
    EXPECT_EQ(CallOrder(), (std::vector<u32>{Ov2NameLoad_routine.address, Ov2MessageShow_routine.address}))
        << "the load routine before the message";
    ExpectCallsTo(Ov2MessageShow_routine, {{0x2D}});
}

} // namespace
} // namespace timed_screens_test
