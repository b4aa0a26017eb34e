// The three worker progress screens on the screens' fixture: the worker is
// the base's real start, poll, import and wait entries over a planted worker
// state and result record, the real result copy (its calls recorded) and the
// real build of the edit copy after the import; the protocol library's worker
// start and stop (they create and join the worker's kernel thread) and the
// game thread's sleep (a kernel wait) are doubles per their contracts.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/steps/screen_shapes/tests/screen_fixture.h"

namespace progress_screens_test {
namespace {
using namespace ov02test;

struct Screen {
    char name;
    u32 watchedBit, load, fadeIn, fadeWait, frame, input, fadeOut, close, result;
    u32 flagPools[4], watchedPool;
    u32 loadNext, fadeInNext, fadeWaitNext, cancelNext, fadeOutNext, closeFailedNext, closeDoneNext, successNext,
        failureNext;
    u32 message, icon, success;
};
const Screen kScreens[] = {
    {'A',
     0x023429C8,
     0x023429E8,
     0x02342AA4,
     0x02342AD8,
     0x02342B2C,
     0x02342B4C,
     0x02342BD4,
     0x02342C48,
     0x02342D10,
     {0x02342A1C, 0x02342C40, 0x02342D04, 0x02342D88},
     0x023429E4,
     0x02342A20,
     0x02342AD4,
     0x02342B00,
     0x02342BB0,
     0x02342C44,
     0x02342D08,
     0x02342D0C,
     0x02342D8C,
     0x02342D90,
     37,
     1,
     2},
    {'B',
     0x02342DE0,
     0x02342E00,
     0x02342EBC,
     0x02342EF0,
     0x02342F44,
     0x02342F64,
     0x02342FEC,
     0x02343050,
     0x0234310C,
     {0x02342E34, 0x02343048, 0x02343100, 0x023431D8},
     0x02342DFC,
     0x02342E38,
     0x02342EEC,
     0x02342F18,
     0x02342FC8,
     0x0234304C,
     0x02343104,
     0x02343108,
     0x023431DC,
     0x023431E0,
     42,
     2,
     3},
    {'C',
     0x02343438,
     0x02343458,
     0x0234355C,
     0x023435B0,
     0x02343618,
     0x02343638,
     0x023436C0,
     0x02343734,
     0x023437FC,
     {0x023434AC, 0x0234372C, 0x023437F0, 0x02343874},
     0x02343454,
     0x023434B0,
     0x023435AC,
     0x023435EC,
     0x0234369C,
     0x02343730,
     0x023437F4,
     0x023437F8,
     0x02343878,
     0x0234387C,
     36,
     0,
     1},
};

class Ov2ProgressScreensTest : public ScreenTest {
protected:
    static constexpr u32 kFlag = 0x0210A000, kWatched = 0x0210A010, kWorkerGlobal = 0x0210A020,
                         kWorkerState = 0x0210A040, kWorkerBlockVar = 0x0210A050, kWorkerResult = 0x0210A100;

    void SetUp() override {
        ScreenTest::SetUp();
        for (const Screen& s : kScreens) {
            for (u32 pool : s.flagPools) Plant32(pool, kFlag);
            Plant32(s.watchedPool, kWatched);
            PlantSuccessors({s.loadNext, s.fadeInNext, s.fadeWaitNext, s.cancelNext, s.fadeOutNext, s.closeFailedNext,
                             s.closeDoneNext, s.successNext, s.failureNext});
        }
        Put8(kFlag, 0), Put16(kWatched, 0);
        // The worker: its state word behind the poll's word and the global it names, its block's variable.
        Plant32(0x02339528, kWorkerGlobal), Plant32(kWorkerGlobal, kWorkerState);
        Plant32(kWorkerState, 0);
        for (u32 pool : {0x0233943Cu, 0x0233946Cu}) Plant32(pool, kWorkerBlockVar);
        Plant32(kWorkerBlockVar, 0);
        Plant32(0x02347C08, kSettingsGlobal);
        // The worker's result record behind the result copy's word.
        Plant32(0x023343BC, kWorkerResult), Fill(kWorkerResult, kSetupResultBytes, 0);
        Recorded<TlibWorkerResultCopy>(TlibWorkerResultCopy_routine.address);
        Ov2Returns(TlibWorkerStart_routine.address, 1);
        Ov2Returns(TlibWorkerStop_routine.address, 1);
        Spy(SysThreadSleep_routine.address);
        UseSettings();
    }
    // Worker states and the stage the poll makes of them.
    void SetStage(u32 stage) {
        constexpr u32 kStateOf[] = {0, 2, 4, 6, 7, 6};
        Plant32(kWorkerState, kStateOf[stage]);
        Plant32(kWorkerResult + kSetupKeyCode, stage == 5 ? 9 : 2);
        Plant32(kWorkerResult + kSetupStatus, 1);
    }
    u32 F() { return Peek8(kFlag); }
    // The screens' own bytes: the step state, the flag and the watched word.
    static std::vector<std::pair<u32, u32>> Own() {
        return StepState({{kFlag, kFlag + 4}, {kWatched, kWatched + 4}});
    }
    static std::vector<ChangedBytes> ClosingStarted() {
        return {At8(kBar + kBarClosing, 1), At32(kBarNode + kTaskRoutine, 0x0233ABCD)};
    }
};

TEST_F(Ov2ProgressScreensTest, ResultRoutineByScreenAndStage) {
    struct Expect {
        u32 flag;
        u32 successor; // 0: stays
        std::vector<u32> cues;
        u32 message;
        bool imported;
    };
    Recorded<Ov2MessagePanelOpen>(Ov2MessagePanelOpen_routine.address);
    for (const Screen& s : kScreens) {
        for (u32 stage = 0; stage <= 5; stage++) {
            Expect e{0xEE, 0, {}, 0, false};
            if (stage == s.success) {
                e = {1, s.successNext, {}, 0, s.name == 'B'};
            } else if (stage == 4) {
                e = {0, s.failureNext, {9}, 13, false};
            } else if (stage == 5 && s.name == 'B') {
                e = {0, s.failureNext, {18}, 14, false};
            }
            ForgetCalls(), ResetNamed();
            Put8(kFlag, 0xEE), Put8(kBar + kBarLocked, 0);
            SetStage(stage);
            SCOPED_TRACE(testing::Message() << s.name << " stage " << stage);
            // The flag by the stage, a failure's panel locking the bar (the panel, the result copy and
            // the import are their own tests').
            std::vector<ChangedBytes> rows;
            if (e.flag != 0xEE) rows.push_back(At8(kFlag, e.flag));
            if (e.message != 0) rows.push_back(At8(kBar + kBarLocked, 1));
            ExpectRun(s.result, e.successor == 0 ? kNoStep : Marker(e.successor), rows, Own());
            EXPECT_EQ(Cues(), e.cues);
            EXPECT_EQ(PanelOpened(), (e.message != 0 ? std::vector<u32>{e.message, 1, 1} : std::vector<u32>{}));
            // (message, kind, mode, digit position, digit value): no digit.
            std::vector<ArgList> opens;
            if (e.message != 0) opens.push_back({e.message, 1, 1, ~0u, 0});
            ExpectCallsTo(Ov2MessagePanelOpen_routine, opens);
            EXPECT_EQ(Resets(), e.message != 0 || e.imported ? 1u : 0u);
            EXPECT_EQ(!written.empty(), e.imported) << "the import commits the edit copy's slot";
            // The import copies the result a second time.
            EXPECT_EQ(Count(TlibWorkerResultCopy_routine.address),
                      (stage == 3 || stage == 5 ? 1u : 0u) + (e.imported ? 1u : 0u));
        }
    }
}

TEST_F(Ov2ProgressScreensTest, FrameStepSleepsFirstAndACancelAfterSuccessHasTheLastWord) {
    for (const Screen& s : kScreens) {
        ForgetCalls(), ResetNamed();
        Put8(kFlag, 0), Choose(-1);
        SetStage(s.success);
        NoInput(), Press(2);
        SCOPED_TRACE(s.name);
        ExpectRun(s.frame, Marker(s.cancelNext), {At8(kFlag, 1), At8(kBar + kBarChoice, 0)}, Own());
        const auto sleeps = CallsTo(SysThreadSleep_routine.address);
        ASSERT_EQ(sleeps.size(), 1u);
        EXPECT_EQ(sleeps[0].r0, 10u);
        EXPECT_EQ(CallOrder().front(), SysThreadSleep_routine.address);
        EXPECT_EQ(Cues(), (std::vector<u32>{7}));

        // Nothing to report and no input: the step stays and stores nothing.
        Choose(-1), NoInput();
        SetStage(0);
        ExpectRun(s.frame, kNoStep);
    }
}

TEST_F(Ov2ProgressScreensTest, InputCancelsByKeyOrWatchedBit) {
    struct Case {
        u32 pressed, watched;
        s32 choice;
    };
    for (const Screen& s : kScreens)
        for (const Case& c : {Case{2, 0, 0}, Case{0, 0x8000, 0}, Case{2, 0x8000, 0}, Case{0, 0x4000, -1}}) {
            Choose(-1), NoInput(), Press(c.pressed), Put16(kWatched, c.watched);
            SCOPED_TRACE(testing::Message() << s.name << " " << c.pressed << " " << c.watched);
            ExpectRun(s.input, kNoStep,
                      c.choice == 0 ? std::vector<ChangedBytes>{At8(kBar + kBarChoice, 0)}
                                    : std::vector<ChangedBytes>{});
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(CallAt(s.watchedBit, {}).r0, c.watched >> 15);
            watch.ExpectUnchanged(); // bit 15 read, nothing stored
        }
}

TEST_F(Ov2ProgressScreensTest, LoadFadeInAndFadeWaitByScreen) {
    for (const Screen& s : kScreens) {
        ForgetCalls(), ResetNamed();
        SetBusy(1, false), SetBusy(0, false);
        Put8(kFlag, 1);
        BuildSideIcons();
        SCOPED_TRACE(s.name);
        ExpectRun(s.load, Marker(s.loadNext), {At8(kFlag, 0)}, Own()); // the loads are doubles
        ExpectCallsTo(Ov2SideIconsCreate_routine, s.name == 'C' ? std::vector<ArgList>{{2}} : std::vector<ArgList>{});
        EXPECT_EQ(F(), 0u);
        EXPECT_EQ(Count(Ov2NameLoad_routine.address), s.name == 'C' ? 3u : 1u);
        ExpectCallsTo(Ov2CopyNamedA_routine, {{}});
        ExpectCallsTo(Ov2MessageShow_routine, {{s.message}});
        ExpectCallsTo(Ov2AnimIconCreate_routine, {{s.icon}});
        ExpectCallsTo(Ov2NoticeShow_routine,
                      s.name == 'C' ? std::vector<ArgList>{{0x37, 0xFFFFFFFF, 0}} : std::vector<ArgList>{});
        EXPECT_EQ(Cues(), (s.name == 'C' ? std::vector<u32>{11} : std::vector<u32>{}));

        ExpectRun(s.fadeIn, Marker(s.fadeInNext), {}, Own()); // the fades and planes are their own tests'
        EXPECT_EQ(Started(1), (s.name == 'C' ? std::vector<u32>{2, 8, 0x01} : std::vector<u32>{}));
        EXPECT_EQ(Started(0), (std::vector<u32>{2, 8, 0x15}));

        // The fade-wait: A and B ask the main engine only; C both, then starts the worker.
        SetBusy(0, false);
        SetPairA(0, 1);
        ExpectRun(s.fadeWait, s.name == 'C' ? kNoStep : Marker(s.fadeWaitNext));
        SetBusy(1, false), SetBusy(0, true);
        ExpectRun(s.fadeWait, kNoStep); // the main engine's fade holds all three
        SetBusy(0, false);
        ExpectRun(s.fadeWait, Marker(s.fadeWaitNext), {}, Own()); // the worker's block is its own test's
        EXPECT_EQ(Count(TlibWorkerStart_routine.address), s.name == 'C' ? 1u : 0u);
        EXPECT_EQ(Count(Ov2ButtonBarCreate_routine.address), s.name == 'C' ? 1u : 2u) << "once per run that moves on";
    }
}

TEST_F(Ov2ProgressScreensTest, WorkerStartOfScreenC) {
    const Screen& c = kScreens[2];
    Run(c.fadeWait);
    const auto start = CallsTo(TlibWorkerStart_routine.address);
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].r0, 15u);
    EXPECT_NE(Peek32(kWorkerBlockVar), 0u) << "the worker's block";
    ExpectCallsTo(SysThreadSleep_routine, {{10}});
}

TEST_F(Ov2ProgressScreensTest, FadeOutAndCloseByScreenAndFlag) {
    struct Case {
        char screen;
        u32 flag;
        bool closes, subFades;
        u32 mainTargets;
        std::vector<std::vector<u32>> hidden;
        bool waitsWorker;
    };
    const Case cases[] = {
        {'A', 0, true, true, 0x15, {{1, 0x01}, {0, 0x15}}, true},
        {'A', 1, false, false, 0x15, {{0, 0x15}}, false},
        {'B', 0, true, true, 0x15, {{1, 0x01}}, true},
        {'B', 1, true, false, 0x15, {}, true},
        {'C', 0, true, true, 0x14, {{1, 0x01}, {0, 0x15}}, true},
        {'C', 1, false, false, 0x14, {{0, 0x15}}, false},
    };
    for (const Case& c : cases) {
        const Screen& s = kScreens[c.screen - 'A'];
        SCOPED_TRACE(testing::Message() << c.screen << " F " << c.flag);
        ForgetCalls(), ResetNamed(), PlantPanels(), PlantIcons();
        SetBusy(1, false), SetBusy(0, false), SetClosing(false);
        Put8(kFlag, c.flag);
        ExpectRun(s.fadeOut, Marker(s.fadeOutNext), c.closes ? ClosingStarted() : std::vector<ChangedBytes>{}, Own());
        EXPECT_EQ(Started(1), (c.subFades ? std::vector<u32>{3, 8, 0x01} : std::vector<u32>{}));
        EXPECT_EQ(Started(0), (std::vector<u32>{3, 8, c.mainTargets}));

        // Without the awaited stage the close waits for the sub engine's fade too.
        SetBusy(0, false), SetClosing(false);
        SetPairA(kPairPlanted, kPairPlanted);
        if (c.flag == 0) {
            ExpectRun(s.close, kNoStep);
            SetBusy(1, false);
        }
        // Pair A by the flag; the icon, panels, planes and worker are their own tests'.
        ExpectRun(s.close, Marker(c.flag == 0 ? s.closeFailedNext : s.closeDoneNext),
                  {At32(kStepControl + kStepPairA, c.flag == 0 ? 2 : 0),
                   At32(kStepControl + kStepPairA + 4, c.flag == 0 ? 1 : 0)},
                  Own());
        EXPECT_TRUE(AnimIconGone());
        EXPECT_TRUE(BgPanelEnded(0));
        EXPECT_EQ(NoticeHidden(), c.flag == 0);
        EXPECT_EQ(Args2(Ov2ClearVisiblePlanes_routine.address), c.hidden);
        EXPECT_EQ(Count(TlibWorkerStop_routine.address), c.waitsWorker ? 1u : 0u);
    }
}

TEST_F(Ov2ProgressScreensTest, LoadRoutinesNameTheirResourcesAndRaiseTheirPlanes) {
    ExpectLoadRoutine(0x02342A24, {0x02342A94}, 0x02342A9C, 0x02342AA0, true);
    ExpectLoadRoutine(0x02342E3C, {0x02342EAC}, 0x02342EB4, 0x02342EB8, true);
    ExpectLoadRoutine(0x023434B4, {0x0234353C, 0x02343544, 0x0234354C}, 0x02343554, 0x02343558, true);
}

TEST_F(Ov2ProgressScreensTest, ModeCheckDelaySlotAndClearWaitAreTheCommonShapes) {
    struct Steps {
        char name;
        u32 mode, modeNext, delay, delayNext, slot, slotNext, clear, clearNext;
    };
    for (const Steps& s :
         {Steps{'A', 0x02342B04, 0x02342B28, 0x02342BB4, 0x02342BD0, 0x02342D94, 0x02342DBC, 0x02342DC0, 0x02342DDC},
          Steps{'B', 0x02342F1C, 0x02342F40, 0x02342FCC, 0x02342FE8, 0x023431E4, 0x0234320C, 0x02343210, 0x0234322C},
          Steps{'C', 0x023435F0, 0x02343614, 0x023436A0, 0x023436BC, 0x02343880, 0x023438A8, 0x023438AC,
                0x023438C8}}) {
        SCOPED_TRACE(s.name);
        PlantSuccessors({s.modeNext, s.delayNext, s.slotNext, s.clearNext});
        ExpectModeCheckStep(s.mode, s.modeNext);
        ExpectDelayStep(s.delay, s.delayNext);
        ExpectSlotStep(s.slot, s.slotNext);
        ExpectClearWaitStep(s.clear, s.clearNext);
    }
}

} // namespace
} // namespace progress_screens_test
