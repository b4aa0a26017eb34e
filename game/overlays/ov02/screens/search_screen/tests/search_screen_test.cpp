// The timed search screen on the screens' fixture: the real driver workers
// over block A (its found-station table planted) and the fixture's driver,
// the real edit copy load over the settings block.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/overlays/ov02/steps/screen_shapes/tests/screen_fixture.h"

namespace search_screen_test {
namespace {
using namespace ov02test;

constexpr u32 kLoad = 0x023438CC, kLoadRoutine = 0x02343934, kFadeIn = 0x023439DC, kFadeWait = 0x02343A30,
              kModeCheck = 0x02343A6C, kFrame = 0x02343A94, kTimer = 0x02343AAC, kDelay = 0x02343C28,
              kFadeOut = 0x02343C48, kClose = 0x02343C98, kSlot = 0x02343D64, kClearWait = 0x02343D90;

class Ov2SearchScreenTest : public ScreenTest {
protected:
    static constexpr u32 kRecord = 0x0210A000, kRegA = 0x0210A400, kRegB = 0x0210A500;

    void SetUp() override {
        ScreenTest::SetUp();
        for (u32 pool : {0x0234392Cu, 0x02343BC8u, 0x02343D58u}) Plant32(pool, kRecord);
        Plant32(kRecord, 0);
        PlantSuccessors({0x02343930, 0x02343A2C, 0x02343A68, 0x02343A90, 0x02343BCC, 0x02343BD0, 0x02343C24,
                         0x02343C44, 0x02343C94, 0x02343D5C, 0x02343D60, 0x02343D8C, 0x02343DAC});
        UseDriver();
        UseSettings();
        AllocBlockA(); // as the load leaves it
    }
    u32 Stations() { return Peek32(kWlGlobalA) + kWlStations; }
    // Found stations of these kinds in the first entries (an identifier of
    // their own each); the other entries unused (identifier 0).
    void PlantStations(const std::vector<u8>& kinds) {
        Fill(Stations(), kWlStationCount * kStationBytes, 0);
        for (u32 i = 0; i < kinds.size(); i++) {
            Put8(Stations() + kStationBytes * i + kWlStationId, 0xA0 + i);
            Put8(Stations() + kStationBytes * i + kStationKind, kinds[i]);
        }
    }
    void SetFrames(u32 n) { Put16(kRecord + kSearchFrames, n); }
    u32 Outcome() { return Peek8(kRecord + kSearchOutcome); }
    // The screen's own bytes: the step state, its record, the notice flag and both display controls.
    static std::vector<std::pair<u32, u32>> Own() {
        return StepState({{kRecord, kRecord + 4},
                          {kNoticeFlag, kNoticeFlag + 4},
                          {kSubDisplayControl, kSubDisplayControl + 4},
                          {0x04000000, 0x04000004}});
    }
    ChangedBytes PlanesShown(u32 engine, u32 planes) {
        const u32 reg = engine == 1 ? kSubDisplayControl : 0x04000000;
        return At32(reg, nds->ARM9Read32(reg) | planes << 8);
    }
};

TEST_F(Ov2SearchScreenTest, LoadClearsTheRecordLoadsTheScreenAndStartsTheSession) {
    // A counter and an outcome of an earlier visit, and the byte between them set, so that a
    // clear wider than the outcome's byte shows.
    Plant32(kRecord, 0x0123A503);
    Call(Ov2FreeAndClear_routine, {kWlGlobalA});
    ForgetCalls();
    for (u32 pool = 0x023439BC; pool <= 0x023439D0; pool += 4) Plant32(pool, 0x0A000000 | pool);
    Plant32(0x023439D4, kRegA), Plant32(0x023439D8, kRegB);
    for (u32 reg : {kRegA, kRegA + 2, kRegA - 0x1000, kRegB, kRegB + 2}) Put16(reg, 0x1C00);
    Put16(kRegA + 4, 0x1C00);
    BuildSideIcons();
    {
        // The record cleared, the named registers raised and their neighbour kept; the loads, the
        // block and the driver are their own tests'.
        std::vector<ChangedBytes> rows{At8(kRecord + kSearchOutcome, 0), At16(kRecord + kSearchFrames, 0)};
        for (u32 reg : {kRegA, kRegA + 2, kRegA - 0x1000, kRegB, kRegB + 2}) rows.push_back(At16(reg, 0x1C03));
        ExpectRun(kLoad, Marker(0x02343930), rows,
                  StepState({{kRecord, kRecord + 4},
                             {kRegA - 0x1002, kRegA - 0xFFC},
                             {kRegA - 2, kRegA + 6},
                             {kRegB - 2, kRegB + 6}}));
    }
    ExpectCallsTo(Ov2SideIconsCreate_routine, {{2}});
    EXPECT_EQ(Args2(Ov2NameLoad_routine.address),
              (std::vector<std::vector<u32>>{{0x0A000000 | 0x023439BC, 0x0A000000 | 0x023439C0},
                                             {0x0A000000 | 0x023439C4, 0x0A000000 | 0x023439C8},
                                             {0x0A000000 | 0x023439CC, 0x0A000000 | 0x023439D0}}));
    const auto notice = CallsTo(Ov2NoticeShow_routine.address);
    ASSERT_EQ(notice.size(), 1u);
    EXPECT_EQ((std::vector<u32>{notice[0].r0, notice[0].r1, notice[0].r2}), (std::vector<u32>{0x33, ~0u, 0}));
    ExpectCallsTo(Ov2MessageShow_routine, {{51}});
    ExpectCallsTo(Ov2AnimIconCreate_routine, {{0}});
    const std::vector<u32> order = CallOrder();
    auto at = [&](u32 a) { return std::find(order.begin(), order.end(), a) - order.begin(); };
    EXPECT_LT(at(Ov2NameLoad_routine.address), at(Ov2NoticeShow_routine.address));
    EXPECT_LT(at(Ov2NoticeShow_routine.address), at(Ov2CopyNamedA_routine.address));
    const u32 block = Peek32(kWlGlobalA);
    ASSERT_NE(block, 0u) << "block A allocated";
    EXPECT_TRUE(DriverStarted(block, kWlValueA)) << "and the driver started over it";
    EXPECT_LT(at(Ov2AnimIconCreate_routine.address), at(DrvForwardD_routine.address));
    EXPECT_EQ(Count(Ov2WlDrvCmd38A_routine.address), 1u) << "the search command";
    EXPECT_EQ(Cues(), (std::vector<u32>{10}));
}

TEST_F(Ov2SearchScreenTest, FadeInStartsBothEnginesAndShowsTheirPlanes) {
    ExpectRun(kFadeIn, Marker(0x02343A2C), {PlanesShown(1, 0x01), PlanesShown(0, 0x15)}, Own()); // the fades' own
    EXPECT_EQ(Started(1), (std::vector<u32>{2, 8, 0x01}));
    EXPECT_EQ(Started(0), (std::vector<u32>{2, 8, 0x15}));
    EXPECT_EQ(Args2(Ov2SetVisiblePlanes_routine.address), (std::vector<std::vector<u32>>{{1, 0x01}, {0, 0x15}}));
    EXPECT_EQ(Peek32(kSubDisplayControl) >> 8 & 0x1F, 0x01u) << "the sub engine shows BG0";
    EXPECT_EQ(Peek32(0x04000000) >> 8 & 0x1F, 0x15u) << "the main engine BG0, BG2 and OBJ";

    // A fade still running is left alone; the step moves on all the same.
    ForgetCalls(), ResetNamed();
    Put16(Fade(1) + kFadeFrames, 30);
    Run(kFadeIn);
    EXPECT_EQ(Peek16(Fade(1) + kFadeFrames), 30u);
    EXPECT_EQ(Named(), Marker(0x02343A2C));
}

TEST_F(Ov2SearchScreenTest, FadeWaitStaysWhileEitherEngineFadesThenOpensTheBarOnAHandOver) {
    struct Case {
        bool busy1, busy0;
        u32 pairSecond;
        bool moves, barOpened;
    };
    for (const Case& c :
         {Case{true, false, 1, false, false}, Case{false, true, 1, false, false}, Case{true, true, 1, false, false},
          Case{false, false, 0, true, false}, Case{false, false, 1, true, true}}) {
        ForgetCalls(), ResetNamed();
        SetBusy(1, c.busy1), SetBusy(0, c.busy0);
        SetPairA(0, c.pairSecond);
        SCOPED_TRACE(testing::Message() << c.busy1 << c.busy0 << c.pairSecond);
        ExpectRun(kFadeWait, c.moves ? Marker(0x02343A68) : kNoStep);
        const auto bars = CallsTo(Ov2ButtonBarCreate_routine.address);
        ASSERT_EQ(bars.size(), c.barOpened ? 1u : 0u);
        if (c.barOpened) {
            EXPECT_EQ(bars[0].r0, 1u) << "the bar's kind";
        }
    }
}

TEST_F(Ov2SearchScreenTest, ModeCheckWaitsForTheBarThenUnlocksIt) {
    Put8(kBar + kBarLocked, 1);
    Choose(-2);
    ExpectRun(kModeCheck, kNoStep);
    Choose(-1);
    ExpectRun(kModeCheck, Marker(0x02343A90), {At8(kBar + kBarLocked, 0)});
}

TEST_F(Ov2SearchScreenTest, DecisionComesOnTheThreeHundredthFrame) {
    PlantStations({});
    ExpectRun(kFrame, kNoStep, {At16(kRecord + kSearchFrames, 1)}); // a frame counted, nothing else
    for (int frame = 2; frame < 300; frame++) Run(kFrame);
    EXPECT_EQ(Named(), kNoStep);
    EXPECT_EQ(Resets(), 0u) << "no decision yet";
    EXPECT_EQ(Peek16(kRecord + kSearchFrames), 299u);
    Run(kFrame);
    EXPECT_EQ(Named(), Marker(0x02343BCC));
    EXPECT_EQ(Outcome(), kSearchNothing);
    EXPECT_EQ(Resets(), 1u);
}

TEST_F(Ov2SearchScreenTest, TimerJudgesTheFoundStations) {
    struct Case {
        std::vector<u8> kinds;
        u32 outcome, message, cue, successor;
        u8 beyond = 0; // the kind of the uncounted entry after the found ones
    };
    const Case cases[] = {
        {{}, kSearchNothing, 15, 18, 0x02343BCC},          {{2, 2, 2}, kSearchAllTwo, 14, 18, 0x02343BCC},
        {{2, 2, 2}, kSearchAllTwo, 14, 18, 0x02343BCC, 2}, {{2, 5, 2}, kSearchFoundOther, 0, 15, 0x02343BD0},
        {{7}, kSearchFoundOther, 0, 15, 0x02343BD0},
    };
    Recorded<Ov2MessagePanelOpen>(Ov2MessagePanelOpen_routine.address); // (message, kind, mode, digit place, digit)
    for (const Case& c : cases) {
        ForgetCalls(), ResetNamed();
        PlantStations(c.kinds);
        Put8(Stations() + kStationBytes * c.kinds.size() + kStationKind, c.beyond);
        Put8(kBar + kBarLocked, 0);
        SetFrames(299);
        Put8(kRecord + kSearchOutcome + 1, 0xA5); // the byte after the outcome, which no store names
        SCOPED_TRACE(c.kinds.size());
        // The 300th frame counted, the outcome; a message's panel locks the bar (the panel is its own test's).
        std::vector<ChangedBytes> rows{At16(kRecord + kSearchFrames, 300), At8(kRecord + kSearchOutcome, c.outcome)};
        if (c.message != 0) rows.push_back(At8(kBar + kBarLocked, 1));
        ExpectRun(kTimer, Marker(c.successor), rows, StepState({{kRecord, kRecord + 4}}));
        EXPECT_EQ(Cues(), (std::vector<u32>{c.cue}));
        EXPECT_EQ(Resets(), 1u);
        EXPECT_EQ(PanelOpened(), (c.message != 0 ? std::vector<u32>{c.message, 1, 1} : std::vector<u32>{}));
        ExpectCallsTo(Ov2MessagePanelOpen_routine,
                      c.message != 0 ? std::vector<ArgList>{{c.message, 1, 1, ~0u, 0}} : std::vector<ArgList>{});
        if (c.message != 0) {
            EXPECT_TRUE(Locked());
        } else {
            EXPECT_FALSE(Locked());
        }
    }
}

TEST_F(Ov2SearchScreenTest, CancelLeavesAtOnceAndTheTimerOfTheSameFrameHasTheLastWord) {
    // A cancel: B pressed, nothing chosen yet.
    PlantStations({2});
    Press(2);
    Run(kFrame);
    EXPECT_EQ(Choice(), 0);
    EXPECT_EQ(Named(), Marker(0x02343C24));
    EXPECT_EQ(Cues(), (std::vector<u32>{7}));
    EXPECT_EQ(Resets(), 2u) << "the input and the cancel routine each";

    // B again while the choice is held: the forwarder runs, the choice stays.
    ForgetCalls();
    Choose(1);
    Run(kFrame);
    EXPECT_EQ(Choice(), 1);
    EXPECT_EQ(Resets(), 1u);

    // The cancel in the frame of the 300th count: the timer's successor counts.
    Recorded<Ov2MessagePanelOpen>(Ov2MessagePanelOpen_routine.address); // (message, kind, mode, digit place, digit)
    ForgetCalls(), ResetNamed();
    Choose(-1);
    SetFrames(299);
    Run(kFrame);
    EXPECT_EQ(Named(), Marker(0x02343BCC));
    EXPECT_EQ(Outcome(), kSearchAllTwo);
    EXPECT_EQ(PanelOpened(), (std::vector<u32>{14, 1, 1}));
    ExpectCallsTo(Ov2MessagePanelOpen_routine, {{14, 1, 1, ~0u, 0}});
}

TEST_F(Ov2SearchScreenTest, DelayAndFadeOutCloseTheBar) {
    ExpectRun(kDelay, Marker(0x02343C44), {At8(kBar + kBarLocked, 1)}, Own()); // the delay is the fades'
    ExpectCallsTo(Ov2FrameDelayStart_routine, {{8}});

    SetBusy(1, true);
    ExpectRun(kFadeOut, kNoStep);
    SetBusy(1, false);
    ExpectRun(kFadeOut, Marker(0x02343C94), {At8(kBar + kBarClosing, 1), At32(kBarNode + kTaskRoutine, 0x0233ABCD)},
              Own());
    EXPECT_EQ(Started(1), (std::vector<u32>{3, 8, 0x01}));
    EXPECT_EQ(Started(0), (std::vector<u32>{3, 8, 0x15}));
}

TEST_F(Ov2SearchScreenTest, CloseWaitsThenStopsTheSessionUntilTheDriverConfirms) {
    Spy(DrvCmdSend2_routine.address, fentest::Scripted({0, 0, kDrvAccepted}));
    Put8(kRecord + kSearchOutcome, kSearchNothing);
    Plant32(kSubDisplayControl, 0x1F00);
    for (int wait = 0; wait < 3; wait++) {
        SetBusy(1, wait == 0), SetBusy(0, wait == 1), SetClosing(wait == 2);
        SCOPED_TRACE(wait);
        ExpectRun(kClose, kNoStep);
        EXPECT_EQ(StopsSent(), std::vector<u32>{});
        EXPECT_EQ(Count(Ov2ClearVisiblePlanes_routine.address), 0u);
    }
    SetClosing(false);
    Run(kClose);
    EXPECT_EQ(StopsSent(), std::vector<u32>(3, kWlStopValueA)) << "asked again within one run";
    EXPECT_EQ(Peek32(kWlGlobalA), 0u) << "block A freed once the driver stopped";
    EXPECT_TRUE(AnimIconGone());
    EXPECT_TRUE(BgPanelEnded(0));
    EXPECT_TRUE(NoticeHidden());
    EXPECT_EQ(Args2(Ov2ClearVisiblePlanes_routine.address), (std::vector<std::vector<u32>>{{1, 0x01}, {0, 0x15}}));
    EXPECT_EQ(Peek32(kSubDisplayControl) >> 8 & 0x1F, 0x1Eu) << "only BG0 hidden";
}

TEST_F(Ov2SearchScreenTest, CloseHandsOverByTheOutcome) {
    struct Case {
        u32 outcome;
        std::vector<u32> pairA, pairB;
        u32 successor;
        bool reload;
        u32 slot; // the edit copy's slot byte, unsigned
    };
    const Case cases[] = {
        {kSearchFoundOther, {0, 1}, {0, 0}, 0x02343D60, false, 2},
        {kSearchNothing, {2, 1}, {7, 7}, 0x02343D5C, true, 2},
        {kSearchAllTwo, {2, 1}, {7, 7}, 0x02343D5C, true, 0x80},
        {kSearchNone, {2, 1}, {7, 7}, 0x02343D5C, true, 2}, // left by a cancel
    };
    for (const Case& c : cases) {
        ForgetCalls(), ResetNamed();
        AllocBlockA();
        SetPairA(kPairPlanted, kPairPlanted), SetPairB(7, 7);
        Fill(kSettings, 0x500, 0);
        Put8(kEdit + kWorkSlot, c.slot), Put16(Slot(c.slot), 0x2222);
        Put8(kRecord + kSearchOutcome, c.outcome);
        SCOPED_TRACE(c.outcome);
        // The pairs by the outcome (the session's stop, the block and the edit copy are their own tests').
        ExpectRun(kClose, Marker(c.successor),
                  {At32(kStepControl + kStepPairA, c.pairA[0]), At32(kStepControl + kStepPairA + 4, c.pairA[1]),
                   At32(kStepControl + kStepPairB, c.pairB[0]), At32(kStepControl + kStepPairB + 4, c.pairB[1])},
                  StepState({{kRecord, kRecord + 4}}));
        EXPECT_EQ(StopsSent(), std::vector<u32>{kWlStopValueA});
        EXPECT_EQ(Peek32(kWlGlobalA) == 0, c.reload) << "block A freed";
        EXPECT_EQ(Peek16(kEdit), c.reload ? 0x2222u : 0u) << "the edit copy reloaded from its slot";
        EXPECT_EQ(Peek8(kEdit + kWorkSlot), c.slot);
    }
}

TEST_F(Ov2SearchScreenTest, SlotAndClearWaitFollowThePanel) {
    PlantOpenPanel(1);
    ExpectRun(kSlot, kNoStep);
    EXPECT_FALSE(PanelClosing());
    Answer(0);
    ExpectRun(kSlot, Marker(0x02343D8C), {}, Own()); // the panel's switch is its own test's
    EXPECT_EQ(Cues(), (std::vector<u32>{6}));
    EXPECT_TRUE(PanelClosing());

    ExpectRun(kClearWait, kNoStep);
    PanelGone();
    ExpectRun(kClearWait, Marker(0x02343DAC));
}

TEST_F(Ov2SearchScreenTest, LoadRoutineNamesItsResourcesAndRaisesItsPlanes) {
    ExpectLoadRoutine(0x02343934, {0x023439BC, 0x023439C4, 0x023439CC}, 0x023439D4, 0x023439D8, true);
}

} // namespace
} // namespace search_screen_test
