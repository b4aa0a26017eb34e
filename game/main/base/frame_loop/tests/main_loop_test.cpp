// The frame loop, run for a bounded number of slices against recording
// doubles of the task layer, the kernel and the frame routine; the V-blank
// handler, the game thread's body, and the frame services' shutdown and stop.
#include <algorithm>
#include <string>
#include <vector>

#include "game/declarations/routines.h"
#include "game/tests/fixture/game_test.h"

namespace main_loop_test {
namespace {
using namespace fentest;
using fen::u32;

constexpr u32 kControl = 0x02100000, kGo = 0x02100100, kDone = 0x02100120, kTick = 0x02100140, kMainTask = 0x02100300,
              kMainThread = 0x02100340, kKeys = 0x02100400, kFrameRoutine = 0x02200000, kDtcm = 0x027E0000,
              kGameByte = 0x02100500, kFileTask = 0x02100600, kFileSync = 0x02100640;

struct Event {
    std::string what;
    u32 r0, r1;
};
std::vector<Event> gLog;
u32 gHeld = 0, gTouchFlags = 0;
u32 gRoutineResult = 0, gPmResult = 1, gCurrentTask = kMainTask, gTaskId = 0, gPollAfter = 0;

#define LOGGING_DOUBLE(Name, result)                             \
    void Name##Double() {                                        \
        gLog.push_back({#Name, recomp.regs[0], recomp.regs[1]}); \
        result;                                                  \
        fen::ReturnToLr();                                       \
    }
LOGGING_DOUBLE(SyncObjInit, (void)0)
// A mode thread that blocks in FrameWait again while each frame routine runs.
bool gModeThreadWaits = false;
LOGGING_DOUBLE(SyncObjPost, (void)0)
LOGGING_DOUBLE(SyncObjWait, (void)0)
LOGGING_DOUBLE(SyncObjPulse, (void)0)
LOGGING_DOUBLE(PrioMutexInit, (void)0)
LOGGING_DOUBLE(InputModuleInit, (void)0)
LOGGING_DOUBLE(SndClientInit, (void)0)
LOGGING_DOUBLE(TaskCreate, (void)0)
LOGGING_DOUBLE(TaskStart, (void)0)
LOGGING_DOUBLE(SysVAlarmInit, (void)0)
LOGGING_DOUBLE(SysVAlarmRecordInit, (void)0)
LOGGING_DOUBLE(SysVAlarmSet, (void)0)
LOGGING_DOUBLE(SysVAlarmCancel, (void)0)
LOGGING_DOUBLE(SysIrqHandlerSet, (void)0)
LOGGING_DOUBLE(SysIrqEnableMask, (void)0)
LOGGING_DOUBLE(SysDispVBlankIrqEnable, (void)0)
LOGGING_DOUBLE(TaskFindCurrent, recomp.regs[0] = gCurrentTask)
LOGGING_DOUBLE(TaskSetPriority, (void)0)
LOGGING_DOUBLE(TaskSetId, (void)0)
LOGGING_DOUBLE(TaskGetId, recomp.regs[0] = gTaskId)
LOGGING_DOUBLE(DebugFormat256, (void)0)
LOGGING_DOUBLE(ThreadPrioritySave, (void)0)
LOGGING_DOUBLE(ThreadPriorityRestore, (void)0)
LOGGING_DOUBLE(ThreadPrioritySet, (void)0)
LOGGING_DOUBLE(GameLockEnter, (void)0)
LOGGING_DOUBLE(GameLockLeave, (void)0)
LOGGING_DOUBLE(InputFrameUpdate, (void)0)
LOGGING_DOUBLE(InputChannelsClear, (void)0)
LOGGING_DOUBLE(FrameIdleSleep, (void)0)
LOGGING_DOUBLE(SysSleepMode, (void)0)
LOGGING_DOUBLE(SysPmSwitchRequest, recomp.regs[0] = gPmResult)
LOGGING_DOUBLE(ThreadHaltOrStop, (void)0)
LOGGING_DOUBLE(FrameRoutine, recomp.regs[0] = gRoutineResult; if (gModeThreadWaits) RecompWrite8(0x02100000, 1))
LOGGING_DOUBLE(SysThreadWakeupDirect, (void)0)
LOGGING_DOUBLE(SysThreadSleepOn, (void)0)
LOGGING_DOUBLE(FileVBlankTick, (void)0)
LOGGING_DOUBLE(GameTopLevel, (void)0)
LOGGING_DOUBLE(GameHaltForever, (void)0)
LOGGING_DOUBLE(FileStopVeneer, (void)0)
LOGGING_DOUBLE(FileStopPollVeneer, recomp.regs[0] = gPollAfter ? (--gPollAfter, 0u) : 1u)
LOGGING_DOUBLE(SndVeneer184a8, (void)0)
LOGGING_DOUBLE(DispStopReset, (void)0)
LOGGING_DOUBLE(CardRemovedTerminate, (void)0)
LOGGING_DOUBLE(InputTick, (void)0)
LOGGING_DOUBLE(InputResetAll, (void)0)
LOGGING_DOUBLE(Rand16Next, (void)0)
LOGGING_DOUBLE(InputGetHeld, RecompWrite16(recomp.regs[1], gHeld))
LOGGING_DOUBLE(TouchSnapshotGet, RecompWrite16(recomp.regs[0], gTouchFlags))
LOGGING_DOUBLE(SndVeneer1849c, (void)0)
LOGGING_DOUBLE(FrameTerminate, (void)0)
#undef LOGGING_DOUBLE

class MainLoopTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        gLog.clear(), gModeThreadWaits = false, gRoutineResult = 0, gPmResult = 1, gCurrentTask = kMainTask,
                      gTaskId = 0, gPollAfter = 0;
        for (u32 i = 0; i < 96; i += 4) Plant32(kControl + i, 0);
        // Task records, parameters, alarm and handlers; the words that matter are planted next.
        for (u32 i = 0; i < 10; i++) Plant32(0x020035D8 + 4 * i, 0x02300000 + 0x10 * i);
        Plant32(0x020035E0, kControl);
        Plant32(0x020035CC, kGo), Plant32(0x020035D0, kDone), Plant32(0x020035D4, kTick);
        Plant32(0x020035DC, 0x11111111), Plant32(0x020035FC, 0x80808080);
        Plant32(0x02003B90, kKeys);
        Plant32(0x0200374C, kDtcm);
        Plant32(0x020037A0, kGameByte);
        Plant32(0x02003EBC, kFileTask), Plant32(0x02003EC4, kFileSync), Plant32(0x02003EC8, 0x02301000);
        Plant32(kControl + 52, kMainTask), Plant32(kMainTask, kMainThread);
        Double(kFrameRoutine, FrameRoutineDouble);
#define D(Name) Double(Name##_routine.address, Name##Double)
        D(SyncObjInit), D(SyncObjPost), D(SyncObjWait), D(SyncObjPulse), D(PrioMutexInit), D(InputModuleInit);
        D(SndClientInit), D(TaskCreate), D(TaskStart), D(SysVAlarmInit), D(SysVAlarmRecordInit), D(SysVAlarmSet);
        D(SysVAlarmCancel), D(SysIrqHandlerSet), D(SysIrqEnableMask), D(SysDispVBlankIrqEnable), D(TaskFindCurrent);
        D(TaskSetPriority), D(TaskSetId), D(TaskGetId), D(DebugFormat256), D(ThreadPrioritySave);
        D(ThreadPriorityRestore), D(ThreadPrioritySet), D(GameLockEnter), D(GameLockLeave), D(InputFrameUpdate);
        D(InputChannelsClear), D(FrameIdleSleep), D(SysSleepMode), D(SysPmSwitchRequest), D(ThreadHaltOrStop);
        D(SysThreadWakeupDirect), D(SysThreadSleepOn), D(FileVBlankTick), D(GameTopLevel), D(GameHaltForever);
        D(InputTick), D(InputResetAll), D(Rand16Next), D(InputGetHeld), D(TouchSnapshotGet), D(SndVeneer1849c);
        D(FileStopVeneer), D(FileStopPollVeneer), D(SndVeneer184a8), D(DispStopReset), D(CardRemovedTerminate);
#undef D
    }
    u32 B(u32 off) { return Peek8(kControl + off); }
    void SetB(u32 off, u32 v) { nds->ARM9Write8(kControl + off, static_cast<u8>(v)); }
    // Runs the never-returning loop for a while.
    void RunLoop(int slices = 40) {
        nds->arm9.R[13] = kStackTop;
        EXPECT_FALSE(CallGuest(*nds, MainLoop_routine.address, {}, {}, slices).returned);
    }
    int Count(const char* what) {
        return static_cast<int>(
            std::count_if(gLog.begin(), gLog.end(), [&](const Event& e) { return e.what == what; }));
    }
    std::vector<Event> Only(const char* what) {
        std::vector<Event> out;
        for (const Event& e : gLog)
            if (e.what == what) out.push_back(e);
        return out;
    }
};

TEST_F(MainLoopTest, SetUpThenIdlePasses) {
    RunLoop();
    std::vector<std::string> head;
    for (size_t i = 0; i < 21 && i < gLog.size(); i++) head.push_back(gLog[i].what);
    EXPECT_EQ(head, (std::vector<std::string>{"SyncObjInit",       "SyncObjInit",
                                              "SyncObjInit",       "PrioMutexInit",
                                              "InputModuleInit",   "SndClientInit",
                                              "TaskCreate",        "TaskStart",
                                              "SysVAlarmInit",     "SysVAlarmRecordInit",
                                              "SysVAlarmSet",      "SysIrqHandlerSet",
                                              "SysIrqEnableMask",  "SysDispVBlankIrqEnable",
                                              "TaskCreate",        "TaskStart",
                                              "TaskFindCurrent",   "TaskSetPriority",
                                              "TaskSetId",         "DebugFormat256",
                                              "ThreadPrioritySave"}));
    auto inits = Only("SyncObjInit");
    EXPECT_EQ(inits.at(0).r0, kGo);
    EXPECT_EQ(inits.at(1).r0, kDone);
    EXPECT_EQ(inits.at(2).r0, kTick);
    auto sets = Only("SysVAlarmSet");
    EXPECT_EQ(sets.at(0).r1, 0u);
    EXPECT_EQ(Only("TaskSetPriority").at(0).r1, 15u);
    EXPECT_EQ(Only("TaskSetId").at(0).r1, 2u);
    EXPECT_EQ(Only("ThreadPrioritySave").at(0).r1, 11u) << "each pass runs at priority 11";
    EXPECT_EQ(Peek32(kControl + 60), 0x11111111u);
    EXPECT_EQ(Peek32(kControl + 80), 0x80808080u);
    EXPECT_EQ(Peek32(kControl + 52), kMainTask);
    // Idle: many passes, nothing called, +6 stays 1, the lid is not looked at.
    EXPECT_GT(Count("FrameIdleSleep"), 3);
    EXPECT_EQ(Count("FrameRoutine"), 0);
    EXPECT_EQ(Peek32(kControl + 48), 0u);
    EXPECT_EQ(B(6), 1u);
    nds->ARM9Write16(kKeys, 0x8000);
    gLog.clear();
    RunLoop();
    EXPECT_EQ(Count("SysPmSwitchRequest") + Count("SysSleepMode"), 0);
}

TEST_F(MainLoopTest, ARoutineReturningZeroNeverReleasesTheModeThread) {
    Plant32(kControl + 16, kFrameRoutine);
    SetB(0, 1);
    gRoutineResult = 0;
    RunLoop();
    int calls = Count("FrameRoutine");
    EXPECT_GT(calls, 3);
    EXPECT_EQ(Peek32(kControl + 48), static_cast<u32>(calls));
    EXPECT_EQ(Count("InputFrameUpdate"), calls);
    EXPECT_EQ(Count("SyncObjPost"), 0);
    EXPECT_EQ(Peek32(kControl + 24), kFrameRoutine);
    EXPECT_EQ(B(0), 1u) << "never released: still blocked in FrameProcSet";
    // Only the first pass waited on the done object.
    int doneWaits = 0;
    for (const Event& e : Only("SyncObjWait")) doneWaits += e.r0 == kDone;
    EXPECT_EQ(doneWaits, 1);
}

TEST_F(MainLoopTest, ARoutineReturningOneReleasesTheWaitingModeThreadEveryPass) {
    Plant32(kControl + 16, kFrameRoutine);
    SetB(0, 1);
    gRoutineResult = 1, gModeThreadWaits = true;
    RunLoop();
    // From the second pass on: post go, wait for done, then run the routine.
    std::vector<std::string> sync;
    for (const Event& e : gLog) {
        if (e.what == "SyncObjPost" && e.r0 == kGo) sync.push_back("go");
        if (e.what == "SyncObjWait" && e.r0 == kDone) sync.push_back("done");
        if (e.what == "FrameRoutine") sync.push_back("run");
    }
    ASSERT_GT(sync.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(sync.begin(), sync.begin() + 8),
              (std::vector<std::string>{"done", "run", "go", "done", "run", "go", "done", "run"}));
    EXPECT_EQ(B(3), 1u);
    EXPECT_EQ(B(6), 1u);
}

// The mode thread blocked in FrameProcSet is released after the first pass in
// which the new routine returned non-zero; after a release, +0 is stale until
// the mode thread comes back to its wait, so a thread that does not come back
// is not released again.
TEST_F(MainLoopTest, TheFrameProcSetCallerIsReleasedOnceItsRoutineAsks) {
    Plant32(kControl + 16, kFrameRoutine);
    SetB(0, 1);
    gRoutineResult = 1;
    RunLoop();
    std::vector<std::string> sync;
    for (const Event& e : gLog) {
        if (e.what == "SyncObjPost" && e.r0 == kGo) sync.push_back("go");
        if (e.what == "SyncObjWait" && e.r0 == kDone) sync.push_back("done");
        if (e.what == "FrameRoutine") sync.push_back("run");
    }
    ASSERT_GT(sync.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(sync.begin(), sync.begin() + 7),
              (std::vector<std::string>{"done", "run", "go", "done", "run", "run", "run"}));
    EXPECT_EQ(B(0), 0u);
}

TEST_F(MainLoopTest, LidPowersTheScreensOffAndOnOnce) {
    Plant32(kControl + 16, kFrameRoutine);
    SetB(2, 1);
    // clang-format off
    struct Case {
        u32 keys, sleepAllowed, pm, screensBefore, screensAfter;
        int requests, sleeps;
    } cases[] = {
        {0x8000, 0, 1, 0, 1, 1, 0},  // closed: off once
        {0x8000, 0, 0, 0, 0, -1, 0}, // refused: asked again every pass
        {0x0000, 0, 1, 1, 0, 1, 0},  // open: on once
        {0x0000, 0, 1, 0, 0, 0, 0},
        {0x8000, 1, 1, 0, 0, 0, -1}, // sleep mode every pass
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.keys << " " << c.sleepAllowed << " " << c.pm);
        gLog.clear();
        nds->ARM9Write16(kKeys, static_cast<u16>(c.keys));
        SetB(1, c.sleepAllowed), SetB(11, c.sleepAllowed); // the forced-closed flag is cleared before sleeping
        gPmResult = c.pm;
        Plant32(kControl + 20, c.screensBefore);
        RunLoop();
        EXPECT_EQ(Peek32(kControl + 20), c.screensAfter);
        if (c.requests >= 0)
            EXPECT_EQ(Count("SysPmSwitchRequest"), c.requests);
        else
            EXPECT_GT(Count("SysPmSwitchRequest"), 2);
        if (c.sleeps < 0) {
            EXPECT_GT(Count("SysSleepMode"), 2);
            EXPECT_EQ(Only("SysSleepMode").at(0).r0, 12u);
            EXPECT_EQ(B(11), 0u);
        } else {
            EXPECT_EQ(Count("SysSleepMode"), 0);
        }
        SetB(11, 0);
    }
}

TEST_F(MainLoopTest, CardRemovalStopsTheLoop) {
    SetB(13, 1);
    RunLoop(5);
    ASSERT_GE(Count("ThreadHaltOrStop"), 1);
    EXPECT_EQ(Only("ThreadHaltOrStop").at(0).r0, 0u);
}

// One pass of the tick thread, cut at its next sleep.
std::vector<std::string> TickPass() {
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t i = 0; i < gLog.size(); i++)
        if (gLog[i].what == "SysThreadSleepOn") {
            if (start) break;
            start = i + 1;
        } else if (start) {
            names.push_back(gLog[i].what);
        }
    return names;
}

TEST_F(MainLoopTest, TickThreadPasses) {
    Double(FrameTerminate_routine.address, FrameTerminateDouble);
    struct Case {
        const char* name;
        u32 sleepAllowed, lidKeys, keepInput, held, touch, card, backup;
        std::vector<std::string> pass;
    } cases[] = {
        {"quiet",
         1,
         0,
         0,
         0,
         0,
         0,
         0,
         {"InputTick", "Rand16Next", "InputGetHeld", "TouchSnapshotGet", "SyncObjPulse", "SndVeneer1849c"}},
        {"a button stirs the generator",
         1,
         0,
         0,
         0x0001,
         0,
         0,
         0,
         {"InputTick", "Rand16Next", "InputGetHeld", "TouchSnapshotGet", "Rand16Next", "SyncObjPulse",
          "SndVeneer1849c"}},
        {"so does the pen",
         1,
         0,
         0,
         0,
         0x0001,
         0,
         0,
         {"InputTick", "Rand16Next", "InputGetHeld", "TouchSnapshotGet", "Rand16Next", "SyncObjPulse",
          "SndVeneer1849c"}},
        {"closed lid freezes input", 0, 0x8000, 0, 0, 0, 0, 0, {"InputResetAll", "SyncObjPulse", "SndVeneer1849c"}},
        {"unless input is kept",
         0,
         0x8000,
         1,
         0,
         0,
         0,
         0,
         {"InputTick", "Rand16Next", "InputGetHeld", "TouchSnapshotGet", "SyncObjPulse", "SndVeneer1849c"}},
        {"sleep mode allowed",
         1,
         0x8000,
         0,
         0,
         0,
         0,
         0,
         {"InputTick", "Rand16Next", "InputGetHeld", "TouchSnapshotGet", "SyncObjPulse", "SndVeneer1849c"}},
        {"card removed",
         1,
         0,
         0,
         0,
         0,
         1,
         1,
         {"FrameTerminate", "InputTick", "Rand16Next", "InputGetHeld", "TouchSnapshotGet", "SyncObjPulse",
          "SndVeneer1849c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gLog.clear();
        SetB(1, c.sleepAllowed), SetB(8, c.keepInput), SetB(13, c.card), SetB(12, c.backup);
        nds->ARM9Write16(kKeys, static_cast<u16>(c.lidKeys));
        gHeld = c.held, gTouchFlags = c.touch;
        Plant32(kControl + 40, 0);
        nds->arm9.R[13] = kStackTop;
        EXPECT_FALSE(CallGuest(*nds, TickThreadMain_routine.address, {}, {}, 10).returned);
        EXPECT_EQ(TickPass(), c.pass);
        EXPECT_GT(Peek32(kControl + 40), 1u);
        if (c.card) {
            EXPECT_EQ(Only("FrameTerminate").at(0).r0, 0u) << "the card wins over the backup failure";
        }
        for (const Event& e : Only("SyncObjPulse")) EXPECT_EQ(e.r0, kTick);
    }
}

TEST_F(MainLoopTest, VBlankHandlerAndGameThread) {
    Plant32(kDtcm + 0x3FF8, 0x100);
    for (u32 sleeping : {0u, 1u}) {
        gLog.clear();
        SetB(9, sleeping);
        Call(VBlankIrqHandler_routine, {});
        EXPECT_EQ(Count("SysThreadWakeupDirect"), static_cast<int>(sleeping));
        if (sleeping) {
            EXPECT_EQ(Only("SysThreadWakeupDirect").at(0).r0, kMainThread);
        }
        EXPECT_EQ(Count("FileVBlankTick"), 1);
    }
    EXPECT_EQ(Peek32(kDtcm + 0x3FF8), 0x101u);
    EXPECT_EQ(Peek32(kControl + 32), 2u);

    gLog.clear();
    Call(GameThreadMain_routine, {});
    std::vector<std::string> names;
    for (const Event& e : gLog) names.push_back(e.what);
    EXPECT_EQ(names, (std::vector<std::string>{"InputChannelsClear", "GameTopLevel", "GameHaltForever"}));
    EXPECT_EQ(Peek8(kGameByte), 1u);
}

TEST_F(MainLoopTest, ServicesShutdownRunsOnce) {
    gTaskId = 3;
    Call(FrameServicesShutdown_routine, {});
    std::vector<std::string> names;
    for (const Event& e : gLog) names.push_back(e.what);
    EXPECT_EQ(names,
              (std::vector<std::string>{"TaskFindCurrent", "TaskSetPriority", "TaskFindCurrent", "TaskGetId",
                                        "SyncObjWait", "FileStopVeneer", "SysVAlarmCancel", "SysIrqHandlerSet"}));
    EXPECT_EQ(Only("SyncObjWait").at(0).r0, kTick);
    EXPECT_EQ(Only("SysVAlarmCancel").at(0).r0, Peek32(0x020035EC)) << "MainLoop's display-line alarm";
    EXPECT_EQ(Only("SysIrqHandlerSet").at(0).r1, 0u);
    EXPECT_EQ(B(5), 1u);
    EXPECT_EQ(B(15), 1u);
    gLog.clear();
    Call(FrameServicesShutdown_routine, {});
    EXPECT_TRUE(gLog.empty());
}

TEST_F(MainLoopTest, TerminateStopsFileSoundAndDisplay) {
    struct Case {
        u32 reason, task, fileStopped;
        std::vector<std::string> calls;
    } cases[] = {
        {0,
         kMainTask,
         0,
         {"TaskFindCurrent", "FileStopVeneer", "ThreadPrioritySet", "SndVeneer184a8", "DebugFormat256",
          "DispStopReset", "CardRemovedTerminate", "ThreadHaltOrStop"}},
        {1,
         kMainTask,
         1,
         {"TaskFindCurrent", "ThreadPrioritySet", "SndVeneer184a8", "DebugFormat256", "CardRemovedTerminate",
          "ThreadHaltOrStop"}},
        {1,
         kFileTask,
         0,
         {"TaskFindCurrent", "FileStopPollVeneer", "SysThreadSleepOn", "SyncObjPulse", "FileStopPollVeneer",
          "ThreadPrioritySet", "SndVeneer184a8", "DebugFormat256", "CardRemovedTerminate", "ThreadHaltOrStop"}},
    };
    for (const Case& c : cases) {
        gLog.clear();
        gCurrentTask = c.task, gPollAfter = 1;
        SetB(15, c.fileStopped);
        Call(FrameTerminate_routine, {c.reason});
        std::vector<std::string> names;
        for (const Event& e : gLog) names.push_back(e.what);
        EXPECT_EQ(names, c.calls) << c.reason;
        EXPECT_EQ(B(15), 1u);
        EXPECT_EQ(Only("DebugFormat256").at(0).r1, c.reason);
    }
}

TEST_F(MainLoopTest, StartUpStepsAroundTheLoop) {
    // The veneer goes on to the initialiser its pool word names, arguments and return intact.
    Plant32(0x02003224, kFrameRoutine);
    gRoutineResult = 0x5A;
    EXPECT_EQ(Call(InitRoutineVeneer_routine, {7, 8}).r0, 0x5Au);
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_EQ(gLog[0].what, "FrameRoutine");
    EXPECT_EQ(gLog[0].r0, 7u);
    EXPECT_EQ(gLog[0].r1, 8u);
    gLog.clear();
    EXPECT_EQ(Call(MainLoopPreInit_routine, {9}).r0, 9u);
    EXPECT_TRUE(gLog.empty());
}

} // namespace
} // namespace main_loop_test
