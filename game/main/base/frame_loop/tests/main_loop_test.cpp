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

u32 gHeld = 0, gTouchFlags = 0;
u32 gRoutineResult = 0, gPmResult = 1, gCurrentTask = kMainTask, gTaskId = 0, gPollAfter = 0;
// A mode thread that blocks in FrameWait again while each frame routine runs.
bool gModeThreadWaits = false;
// A frame routine that asks for the next pass without the tick wait.
bool gRoutineSkipsTick = false;

// Pool words of MainLoop's set-up: the records and routines it hands on.
constexpr u32 kPrioMutex = 0x02300000, kTickTask = 0x02300030, kTickParams = 0x02300040, kLineAlarm = 0x02300050,
              kAlarmHandler = 0x02300060, kVBlankHandler = 0x02300070, kGameTask = 0x02300080,
              kGameParams = 0x023000A0, kStartFormat = 0x023000B0;
// The interrupt master enable the IrqMaster routines' pool words name: a stand-in word.
constexpr u32 kIme = 0x02100700;

#define A(Name) Name##_routine.address

class MainLoopTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        gModeThreadWaits = false, gRoutineSkipsTick = false, gRoutineResult = 0, gPmResult = 1,
        gCurrentTask = kMainTask, gTaskId = 0, gPollAfter = 0;
        PlantZero(kControl, 96); // every flag clear, no routine
        // The card flag's neighbours set: the backup stop (the tick thread's alone) and the unused byte.
        Put8(kControl + 12, 0xEE), Put8(kControl + 14, 0xEE);
        // Task records, parameters, alarm and handlers; the words that matter are planted next.
        for (u32 i = 0; i < 10; i++) Plant32(0x020035D8 + 4 * i, 0x02300000 + 0x10 * i);
        Plant32(0x02003600, kGameParams), Plant32(0x02003604, kStartFormat);
        Plant32(0x020035E0, kControl);
        Plant32(0x020035CC, kGo), Plant32(0x020035D0, kDone), Plant32(0x020035D4, kTick);
        Plant32(0x020035DC, 0x11111111), Plant32(0x020035FC, 0x80808080);
        Plant32(0x02003B90, kKeys);
        Plant32(0x0200374C, kDtcm);
        Plant32(0x020037A0, kGameByte);
        Plant32(0x02003EBC, kFileTask), Plant32(0x02003EC4, kFileSync), Plant32(0x02003EC8, 0x02301000);
        Plant32(kControl + 52, kMainTask), Plant32(kMainTask, kMainThread);
        Put16(kKeys, 0);
        Plant32(0x0200361C, kIme), Plant32(0x02003838, kIme);
        PlantZero(kIme, 2);
        Fake(kFrameRoutine, [](u32*) {
            if (gModeThreadWaits) RecompWrite8(kControl, 1);
            if (gRoutineSkipsTick) RecompWrite8(kControl + 7, 1);
            return gRoutineResult;
        });
        for (u32 a : {A(SyncObjInit),
                      A(SyncObjPost),
                      A(SyncObjWait),
                      A(SyncObjPulse),
                      A(PrioMutexInit),
                      A(InputModuleInit),
                      A(SndClientInit),
                      A(TaskCreate),
                      A(TaskStart),
                      A(SysVAlarmInit),
                      A(SysVAlarmRecordInit),
                      A(SysVAlarmSet),
                      A(SysVAlarmCancel),
                      A(SysIrqHandlerSet),
                      A(SysIrqEnableMask),
                      A(SysDispVBlankIrqEnable),
                      A(TaskSetPriority),
                      A(TaskSetId),
                      A(DebugFormat256),
                      A(ThreadPrioritySave),
                      A(ThreadPriorityRestore),
                      A(ThreadPrioritySet),
                      A(GameLockEnter),
                      A(GameLockLeave),
                      A(InputFrameUpdate),
                      A(InputChannelsClear),
                      A(FrameIdleSleep),
                      A(SysSleepMode),
                      A(ThreadHaltOrStop),
                      A(SysThreadWakeupDirect),
                      A(SysThreadSleepOn),
                      A(FileVBlankTick),
                      A(GameTopLevel),
                      A(GameHaltForever),
                      A(InputTick),
                      A(InputResetAll),
                      A(Rand16Next),
                      A(SndVeneer1849c),
                      A(FileStopVeneer),
                      A(SndVeneer184a8),
                      A(DispStopReset),
                      A(CardRemovedTerminate)})
            Spy(a);
        Fake(A(TaskFindCurrent), [](u32*) { return gCurrentTask; });
        Fake(A(TaskGetId), [](u32*) { return gTaskId; });
        Fake(A(SysPmSwitchRequest), [](u32*) { return gPmResult; });
        Fake(A(FileStopPollVeneer), [](u32*) { return gPollAfter ? (--gPollAfter, 0u) : 1u; });
        Fake(A(InputGetHeld), [](u32* r) { RecompWrite16(r[1], gHeld); });
        Fake(A(TouchSnapshotGet), [](u32* r) { RecompWrite16(r[0], gTouchFlags); });
    }
    // The two-word save area at +4 of the loop's frame: nine registers pushed, then 12 bytes.
    static constexpr u32 kLoopSaveArea = kStackTop - 36 - 12 + 4;
    u32 B(u32 off) { return Peek8(kControl + off); }
    void SetB(u32 off, u32 v) { Put8(kControl + off, v); }
    // Runs the never-returning loop for a while.
    void RunLoop(int slices = 40) {
        nds->arm9.R[13] = kStackTop;
        EXPECT_FALSE(CallGuest(*nds, MainLoop_routine.address, {}, {}, slices).returned);
    }
    static int Count(u32 address) { return static_cast<int>(callLog.Count(address)); }
    // The first calls the doubles saw, against rows of their contracts' arguments.
    static void ExpectFirstCalls(const std::vector<CallRow>& rows) {
        const std::vector<fentest::Call>& seen = callLog.calls;
        ASSERT_GE(seen.size(), rows.size());
        detail::CompareCalls(std::vector<fentest::Call>(seen.begin(), seen.begin() + static_cast<long>(rows.size())),
                             rows, "first");
    }
    // The handshake's go, done and frame-routine calls, in order.
    static std::vector<std::string> Handshake() {
        std::vector<std::string> sync;
        for (const fentest::Call& e : callLog.calls) {
            if (e.address == A(SyncObjPost) && e.r0 == kGo) sync.push_back("go");
            if (e.address == A(SyncObjWait) && e.r0 == kDone) sync.push_back("done");
            if (e.address == kFrameRoutine) sync.push_back("run");
        }
        return sync;
    }
    // The calls the doubles saw from the loop's first priority save on, against rows.
    static void ExpectPassCalls(const std::vector<CallRow>& rows) {
        const std::vector<fentest::Call>& seen = callLog.calls;
        const auto first = std::find_if(seen.begin(), seen.end(),
                                        [](const fentest::Call& e) { return e.address == A(ThreadPrioritySave); });
        ASSERT_GE(seen.end() - first, static_cast<long>(rows.size()));
        detail::CompareCalls(std::vector<fentest::Call>(first, first + static_cast<long>(rows.size())), rows,
                             "of the passes");
    }
    // A pass that runs the frame routine: the tick, the release of a waiting mode thread
    // (go, then done) or the wait for the routine's first caller, then the run.
    static std::vector<CallRow> RunPass(u32 save, bool first) {
        std::vector<CallRow> rows = {{A(ThreadPrioritySave), {save, 11}}, {A(SyncObjWait), {kTick}}};
        if (first) {
            rows.insert(rows.end(), {{A(GameLockEnter), {}}, {A(GameLockLeave), {}}, {A(SyncObjWait), {kDone}}});
        } else {
            rows.insert(
                rows.end(),
                {{A(SyncObjPost), {kGo}}, {A(SyncObjWait), {kDone}}, {A(GameLockEnter), {}}, {A(GameLockLeave), {}}});
        }
        rows.insert(rows.end(), {{A(ThreadPriorityRestore), {save}},
                                 {A(GameLockEnter), {}},
                                 {A(GameLockLeave), {}},
                                 {A(InputFrameUpdate), {}},
                                 {kFrameRoutine, {}}});
        return rows;
    }
    // One idle pass of the loop, from its priority save on (the save area at sp+4).
    static std::vector<CallRow> IdlePass(u32 save) {
        return {{A(ThreadPrioritySave), {save, 11}},
                {A(SyncObjWait), {kTick}},
                {A(GameLockEnter), {}},
                {A(GameLockLeave), {}},
                {A(ThreadPriorityRestore), {save}},
                {A(GameLockEnter), {}},
                {A(GameLockLeave), {}},
                {A(FrameIdleSleep), {}},
                {A(GameLockEnter), {}},
                {A(GameLockLeave), {}}};
    }
};

TEST_F(MainLoopTest, SetUpThenIdlePasses) {
    // Words the set-up must store, and +5 and +24 that it must clear, hold other values first.
    Plant32(kControl + 52, 0);
    SetB(5, 0x77);
    SetB(4, 0xEE); // the reset flag beside +5 keeps its value
    Plant32(kControl + 24, 0x5A5A5A5A);
    SetB(7, 1); // the first pass skips the tick wait, once
    MemoryWatch watch = WatchMemory();
    RunLoop();
    const u32 save = kLoopSaveArea;
    std::vector<CallRow> rows = {{A(SyncObjInit), {kGo}},
                                 {A(SyncObjInit), {kDone}},
                                 {A(SyncObjInit), {kTick}},
                                 {A(PrioMutexInit), {kPrioMutex}},
                                 {A(InputModuleInit), {}},
                                 {A(SndClientInit), {}},
                                 {A(TaskCreate), {kTickTask, kTickParams, 0}},
                                 {A(TaskStart), {kTickTask}},
                                 {A(SysVAlarmInit), {}},
                                 {A(SysVAlarmRecordInit), {kLineAlarm}},
                                 {A(SysVAlarmSet), {kLineAlarm, 0, 100, kAlarmHandler, 0}},
                                 {A(SysIrqHandlerSet), {1, kVBlankHandler}},
                                 {A(SysIrqEnableMask), {1}},
                                 {A(SysDispVBlankIrqEnable), {1}},
                                 {A(TaskCreate), {kGameTask, kGameParams, 0}},
                                 {A(TaskStart), {kGameTask}},
                                 {A(TaskFindCurrent), {}},
                                 {A(TaskSetPriority), {kMainTask, 15}},
                                 {A(TaskSetId), {kMainTask, 2}},
                                 {A(DebugFormat256), {kStartFormat}}};
    // Idle: pass after pass, nothing run, the lid not looked at; the first without the tick wait.
    for (int pass = 0; pass < 3; pass++) {
        std::vector<CallRow> idle = IdlePass(save);
        if (pass == 0) idle.erase(idle.begin() + 1);
        for (const CallRow& row : idle) rows.push_back(row);
    }
    ExpectFirstCalls(rows);
    EXPECT_GT(Count(A(FrameIdleSleep)), 3);
    EXPECT_EQ(Count(kFrameRoutine), 0);
    // The set-up writes only +5, +36, +52, +60 and +80; an idle pass +24 and +6; IME comes on.
    watch.ExpectChanges({At32(kControl + 60, 0x11111111), At32(kControl + 36, kGameTask),
                         At32(kControl + 80, 0x80808080), At32(kControl + 52, kMainTask), At8(kControl + 5, 0),
                         At32(kControl + 24, 0), At8(kControl + 6, 1), At8(kControl + 7, 0), At16(kIme, 1)});
    Put16(kKeys, 0x8000);
    callLog.calls.clear();
    RunLoop();
    EXPECT_EQ(Count(A(SysPmSwitchRequest)) + Count(A(SysSleepMode)), 0);
}

TEST_F(MainLoopTest, ARoutineReturningZeroNeverReleasesTheModeThread) {
    Plant32(kControl + 16, kFrameRoutine);
    SetB(0, 1);
    gRoutineResult = 0;
    Plant32(kControl + 48, 0x0000FFFF); // the call count carries past a halfword
    RunLoop();
    int calls = Count(kFrameRoutine);
    EXPECT_GT(calls, 3);
    EXPECT_EQ(Peek32(kControl + 48), 0x0000FFFF + static_cast<u32>(calls));
    EXPECT_EQ(Count(A(InputFrameUpdate)), calls);
    EXPECT_EQ(Count(A(SyncObjPost)), 0);
    EXPECT_EQ(Peek32(kControl + 24), kFrameRoutine);
    EXPECT_EQ(B(0), 1u) << "never released: still blocked in FrameProcSet";
    // Only the first pass waited on the done object; the tick every pass.
    const std::vector<std::string> sync = Handshake();
    EXPECT_EQ(std::count(sync.begin(), sync.end(), "done"), 1);
    for (const fentest::Call& e : CallsTo(A(SyncObjWait))) EXPECT_TRUE(e.r0 == kTick || e.r0 == kDone);
}

TEST_F(MainLoopTest, ARoutineReturningOneReleasesTheWaitingModeThreadEveryPass) {
    Plant32(kControl + 16, kFrameRoutine);
    SetB(0, 1);
    gRoutineResult = 1, gModeThreadWaits = true;
    RunLoop();
    // From the second pass on: post go, wait for done, then run the routine.
    const std::vector<std::string> sync = Handshake();
    ASSERT_GT(sync.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(sync.begin(), sync.begin() + 8),
              (std::vector<std::string>{"done", "run", "go", "done", "run", "go", "done", "run"}));
    const u32 save = kLoopSaveArea;
    std::vector<CallRow> rows;
    for (int pass = 0; pass < 3; pass++)
        for (const CallRow& row : RunPass(save, pass == 0)) rows.push_back(row);
    ExpectPassCalls(rows);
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
    SetB(1, 1); // sleep allowed, beside the blocked flag; the lid is not followed
    gRoutineResult = 1;
    RunLoop();
    const std::vector<std::string> sync = Handshake();
    ASSERT_GT(sync.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(sync.begin(), sync.begin() + 7),
              (std::vector<std::string>{"done", "run", "go", "done", "run", "run", "run"}));
    EXPECT_EQ(B(0), 0u);
    EXPECT_EQ(B(1), 1u);
}

// The blocked flag alone says a mode thread waits: with it clear (and the sleep flag beside it set) a routine
// asking for its release releases nobody. A routine may ask for the next pass without the tick wait: the
// store of its result leaves that flag be.
TEST_F(MainLoopTest, OnlyABlockedModeThreadIsReleasedAndARoutineMaySkipTheTick) {
    Plant32(kControl + 16, kFrameRoutine);
    SetB(0, 0), SetB(1, 1);
    gRoutineResult = 0x101, gRoutineSkipsTick = true; // the result's low byte is what the loop keeps
    RunLoop();
    EXPECT_GT(Count(kFrameRoutine), 3);
    EXPECT_EQ(Count(A(SyncObjPost)), 0);
    const std::vector<fentest::Call> waits = CallsTo(A(SyncObjWait));
    EXPECT_EQ(std::count_if(waits.begin(), waits.end(), [](const fentest::Call& e) { return e.r0 == kTick; }), 1)
        << "only the first pass waits for the tick";
    EXPECT_EQ(B(6), 1u);

    // So may the idle sleep (when it waited for the mode thread): the idle pass's result store leaves the
    // flag be too.
    Plant32(kControl + 16, 0);
    SetB(7, 0);
    callLog.calls.clear();
    Fake(A(FrameIdleSleep), [](u32*) { RecompWrite8(kControl + 7, 1); });
    RunLoop();
    EXPECT_GT(Count(A(FrameIdleSleep)), 3);
    const std::vector<fentest::Call> idleWaits = CallsTo(A(SyncObjWait));
    EXPECT_EQ(std::count_if(idleWaits.begin(), idleWaits.end(), [](const fentest::Call& e) { return e.r0 == kTick; }),
              1)
        << "only the first idle pass waits for the tick";
}

TEST_F(MainLoopTest, LidPowersTheScreensOffAndOnOnce) {
    Plant32(kControl + 16, kFrameRoutine);
    SetB(2, 1);
    // clang-format off
    struct Case {
        u32 keys, sleepAllowed, pm, screensBefore, screensAfter;
        int requests, sleeps;
        u32 request; // the switch asked for
        u32 blocked; // the mode-blocked byte just before the sleep flag
    } cases[] = {
        {0x8000, 0, 1, 0, 1, 1, 0, 0, 0},  // closed: off once
        {0x8000, 0, 1, 0, 1, 1, 0, 0, 1},  // a mode thread blocked: still no sleep
        {0x8000, 0, 0, 0, 0, -1, 0, 0, 0}, // refused: asked again every pass
        {0x0000, 0, 1, 1, 0, 1, 0, 1, 0},  // open: on once
        {0x0000, 0, 1, 0x10000, 0, 1, 0, 1, 0}, // the word is tested and cleared whole
        {0x0000, 0, 1, 0, 0, 0, 0, 1, 0},
        {0x8000, 1, 1, 0, 0, 0, -1, 0, 0}, // sleep mode every pass
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.keys << " " << c.sleepAllowed << " " << c.pm << " "
                                        << c.blocked);
        callLog.calls.clear();
        Put16(kKeys, static_cast<u16>(c.keys));
        SetB(1, c.sleepAllowed), SetB(11, c.sleepAllowed); // the forced-closed flag is cleared before sleeping
        SetB(10, 0xEE);                                    // and its neighbour kept
        SetB(0, c.blocked);
        gPmResult = c.pm;
        Plant32(kControl + 20, c.screensBefore);
        MemoryWatch watch = WatchMemory();
        RunLoop();
        EXPECT_EQ(Peek32(kControl + 20), c.screensAfter);
        // A 1 over the 0 it replaces shows the word's width only in the store.
        watch.ExpectFieldWidths([](u32 a) -> u32 { return a == kControl + 20 ? 4 : 0; });
        const std::vector<fentest::Call> requests = CallsTo(A(SysPmSwitchRequest));
        if (c.requests >= 0) {
            EXPECT_EQ(static_cast<int>(requests.size()), c.requests);
        } else {
            EXPECT_GT(requests.size(), 2u);
        }
        for (const fentest::Call& e : requests) EXPECT_EQ(e.r0, c.request);
        const std::vector<fentest::Call> sleeps = CallsTo(A(SysSleepMode));
        if (c.sleeps < 0) {
            EXPECT_GT(sleeps.size(), 2u);
            for (const fentest::Call& e : sleeps)
                EXPECT_EQ((std::vector<u32>{e.r0, e.r1, e.r2}), (std::vector<u32>{12, 0, 0}));
            EXPECT_EQ(B(11), 0u);
            EXPECT_EQ(B(10), 0xEEu);
        } else {
            EXPECT_TRUE(sleeps.empty());
        }
        SetB(11, 0), SetB(0, 0);
    }
}

TEST_F(MainLoopTest, CardRemovalStopsTheLoop) {
    SetB(13, 1);
    RunLoop(5);
    const std::vector<fentest::Call> halts = CallsTo(A(ThreadHaltOrStop));
    ASSERT_GE(halts.size(), 1u);
    for (const fentest::Call& e : halts) EXPECT_EQ(e.r0, 0u);
}

TEST_F(MainLoopTest, TickThreadPasses) {
    Spy(A(FrameTerminate));
    struct Case {
        const char* name;
        u32 sleepAllowed, lidKeys, keepInput, held, touch, card, backup;
        bool frozen, stirred;
        std::vector<ArgList> terminate;
    } cases[] = {
        {"quiet", 1, 0, 0, 0, 0, 0, 0, false, false, {}},
        {"a button stirs the generator", 1, 0, 0, 0x0001, 0, 0, 0, false, true, {}},
        {"so does one of the high byte", 1, 0, 0, 0x0200, 0, 0, 0, false, true, {}},
        {"so does the pen", 1, 0, 0, 0, 0x0001, 0, 0, false, true, {}},
        {"the pen's other flags do not", 1, 0, 0, 0, 0xFFFE, 0, 0, false, false, {}},
        {"closed lid freezes input", 0, 0x8000, 0, 0, 0, 0, 0, true, false, {}},
        {"unless input is kept", 0, 0x8000, 1, 0, 0, 0, 0, false, false, {}},
        {"sleep mode allowed", 1, 0x8000, 0, 0, 0, 0, 0, false, false, {}},
        {"backup failure", 1, 0, 0, 0, 0, 0, 1, false, false, {{1}}},
        {"the card wins over the backup failure", 1, 0, 0, 0, 0, 1, 1, false, false, {{0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        callLog.calls.clear();
        SetB(1, c.sleepAllowed), SetB(8, c.keepInput), SetB(13, c.card), SetB(12, c.backup);
        SetB(9, 1); // V-blank sleep, beside the keep-input flag: not the tick thread's
        Put16(kKeys, static_cast<u16>(c.lidKeys));
        gHeld = c.held, gTouchFlags = c.touch;
        constexpr u32 kPassesBefore = 0x0001FFFF; // a count past a halfword, to carry
        Plant32(kControl + 40, kPassesBefore);
        nds->arm9.R[13] = kStackTop;
        MemoryWatch watch = WatchMemory();
        EXPECT_FALSE(CallGuest(*nds, TickThreadMain_routine.address, {}, {}, 10).returned);
        watch.ExpectChanges({At32(kControl + 40, Peek32(kControl + 40))}); // the pass count alone
        const std::vector<fentest::Call> sleeps = CallsTo(A(SysThreadSleepOn));
        ASSERT_GE(sleeps.size(), 2u);
        const u32 frame = sleeps[0].sp; // held buttons at +0, the touch snapshot at +4
        std::vector<CallRow> pass = {{A(SysThreadSleepOn), {0}}};
        for (const ArgList& t : c.terminate) pass.push_back({A(FrameTerminate), t});
        if (c.frozen) {
            pass.push_back({A(InputResetAll), {}});
        } else {
            pass.insert(pass.end(), {{A(InputTick), {}},
                                     {A(Rand16Next), {}},
                                     {A(InputGetHeld), {0, frame}},
                                     {A(TouchSnapshotGet), {frame + 4}}});
            if (c.stirred) pass.push_back({A(Rand16Next), {}});
        }
        pass.insert(pass.end(), {{A(SyncObjPulse), {kTick}}, {A(SndVeneer1849c), {}}});
        std::vector<CallRow> twoPasses = pass;
        twoPasses.insert(twoPasses.end(), pass.begin(), pass.end());
        ExpectFirstCalls(twoPasses);
        // One count a pass, each after its sleep (the run may end just before the count).
        EXPECT_GE(Peek32(kControl + 40) - kPassesBefore, sleeps.size() - 1);
        EXPECT_LE(Peek32(kControl + 40) - kPassesBefore, sleeps.size());
    }
}

TEST_F(MainLoopTest, VBlankHandlerAndGameThread) {
    Plant32(kDtcm + 0x3FF8, 0x80400100); // other interrupts' bits, in every byte
    Plant32(kControl + 32, 0x7FFFFFFF);
    for (u32 sleeping : {0u, 1u}) {
        SCOPED_TRACE(sleeping);
        callLog.calls.clear();
        SetB(9, sleeping);
        const u32 count = Peek32(kControl + 32);
        MemoryWatch watch = WatchMemory();
        Call(VBlankIrqHandler_routine, {});
        watch.ExpectChanges({At32(kDtcm + 0x3FF8, 0x80400101), At32(kControl + 32, count + 1)});
        // The check word's upper half keeps its bits at either width: its store is a word.
        watch.ExpectStores({{kDtcm + 0x3FF8, 4, 0x80400101}, {kControl + 32, 4, count + 1}});
        if (sleeping)
            ExpectCallList({{A(SysThreadWakeupDirect), {kMainThread}}, {A(FileVBlankTick), {}}});
        else
            ExpectCallList({{A(FileVBlankTick), {}}});
    }

    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(GameThreadMain_routine, {});
    ExpectCallList({{A(InputChannelsClear), {}}, {A(GameTopLevel), {}}, {A(GameHaltForever), {}}});
    watch.ExpectChanges({At8(kGameByte, 1)});
}

TEST_F(MainLoopTest, ServicesShutdownRunsOnce) {
    struct Case {
        u32 taskId, fileStopped;
    } cases[] = {{3, 0}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taskId);
        callLog.calls.clear();
        gTaskId = c.taskId;
        SetB(4, 0xEE), SetB(5, 0), SetB(15, c.fileStopped); // the reset flag's neighbour set
        Put16(kIme, 1);
        MemoryWatch watch = WatchMemory();
        Call(FrameServicesShutdown_routine, {});
        std::vector<CallRow> rows = {{A(TaskFindCurrent), {}},
                                     {A(TaskSetPriority), {kMainTask, 1}},
                                     {A(TaskFindCurrent), {}},
                                     {A(TaskGetId), {kMainTask}}};
        if (c.taskId) rows.push_back({A(SyncObjWait), {kTick}}); // the next frame tick
        if (!c.fileStopped) rows.push_back({A(FileStopVeneer), {}});
        rows.insert(rows.end(), {{A(SysVAlarmCancel), {kLineAlarm}}, {A(SysIrqHandlerSet), {1, 0}}});
        ExpectCallList(rows);
        // Interrupts go off around the handler's removal and come back on.
        std::vector<BusStore> stores = watch.Stores();
        std::erase_if(stores, [](const BusStore& b) { return b.address != kIme; });
        EXPECT_EQ(stores, (std::vector<BusStore>{{kIme, 2, 0}, {kIme, 2, 1}}));
        watch.ExpectChanges({At8(kControl + 5, 1), At8(kControl + 15, 1), watch.Kept(kIme, 2)});
    }
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(FrameServicesShutdown_routine, {});
    watch.ExpectUnchanged();
    ExpectCallList({});
}

TEST_F(MainLoopTest, TerminateStopsFileSoundAndDisplay) {
    const CallRow find = {A(TaskFindCurrent), {}}, prio = {A(ThreadPrioritySet), {1}}, snd = {A(SndVeneer184a8), {}},
                  disp = {A(DispStopReset), {}}, card = {A(CardRemovedTerminate), {}},
                  halt = {A(ThreadHaltOrStop), {0}}, file = {A(FileStopVeneer), {}},
                  poll = {A(FileStopPollVeneer), {}}, sleep = {A(SysThreadSleepOn), {0}},
                  pulse = {A(SyncObjPulse), {kFileSync}};
    auto format = [](u32 reason) { return CallRow{A(DebugFormat256), {0x02301000, reason}}; };
    struct Case {
        u32 reason, task, fileStopped;
        std::vector<CallRow> calls;
    } cases[] = {
        {0, kMainTask, 0, {find, file, prio, snd, format(0), disp, card, halt}},
        {1, kMainTask, 1, {find, prio, snd, format(1), card, halt}},
        {2, kMainTask, 1, {find, prio, snd, format(2), disp, card, halt}},
        {1, kFileTask, 0, {find, poll, sleep, pulse, poll, prio, snd, format(1), card, halt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        callLog.calls.clear();
        gCurrentTask = c.task, gPollAfter = 1;
        SetB(15, c.fileStopped);
        MemoryWatch watch = WatchMemory();
        Call(FrameTerminate_routine, {c.reason});
        ExpectCallList(c.calls);
        watch.ExpectChanges({At8(kControl + 15, 1)});
    }
}

TEST_F(MainLoopTest, StartUpStepsAroundTheLoop) {
    // The veneer goes on to the initialiser its pool word names, arguments and return intact.
    Plant32(0x02003224, kFrameRoutine);
    gRoutineResult = 0x5A;
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(InitRoutineVeneer_routine, {7, 8, 9, 10}).r0, 0x5Au);
    ExpectCallList({{kFrameRoutine, {7, 8, 9, 10}}});
    callLog.calls.clear();
    EXPECT_EQ(Call(MainLoopPreInit_routine, {9}).r0, 9u);
    ExpectCallList({});
    watch.ExpectUnchanged();
}

#undef A

} // namespace
} // namespace main_loop_test
