// The channel count and channel table, the sound thread's start without a
// priority or a stack, and the stream and auxiliary module walks, with the
// ARM7 commands read back from the queue records and doubles for the
// engine's stream, channel and effect routines.
#include "game/main/sound/tests/sound_fixture.h"

namespace tick_test {
namespace {

using namespace soundtest;

constexpr u32 kHeader = kData + 0x3000, kBlock = kData + 0x4000, kChannels = kData + 0x6000,
              kTableBlock = kData + 0x8000, kAux = kData + 0x9000, kStreamModule = kData + 0x9100,
              kStreams = kData + 0xA000, kSoundThread = kData + 0x9300;
constexpr u32 kMask = 0x0000FFF0, kAuxWord = 0x7A, kAuxWordB = 0x7B;

class SndTickTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        RecordArm7Queue();
        Started(3, 100);
        const u32 words[][2] = {
            {0x0207447C, kHeader},     {0x020743D0, kHeader},       {0x02070FCC, kHeader},
            {0x02074480, kBlock},      {0x02074488, kMask},         {0x020743D4, kChannels},
            {0x020743D8, kTableBlock}, {0x02070144, kAux},          {0x02070184, kAux},
            {0x020701A8, kAux},        {0x020701F0, kAux},          {0x020701AC, kAuxWord},
            {0x020701F4, kAuxWordB},   {0x0207561C, kStreamModule}, {0x0207571C, kStreamModule},
            {0x02070E94, 0x54485244},  {0x02070E98, kSoundThread},  {0x02070E9C, 0x02071014},
        };
        for (const auto& w : words) Wr(w[0], w[1]);
        Zero(kHeader, 0x100), Zero(kBlock, 0x1000);
        Quiet({SndEnvInit_routine.address, SndModClearOutputs_routine.address, SndStreamStop_routine.address,
               SndFxThreadStart_routine.address, SndFxThreadStop_routine.address, SndFxSet_routine.address,
               SndFxCaptureStop_routine.address, SndFxClaimChannel_routine.address, SndFxCaptureStart_routine.address,
               SndStreamCloseAll_routine.address, SndStreamThreadsStop_routine.address,
               SndMgrFreeBuffers_routine.address, SysThreadCreate_routine.address,
               SysThreadWakeupDirect_routine.address});
        Fake(SndStreamPause_routine.address, [this](u32*) { imeInside.push_back(Rd16(kIme)); });
    }
    std::vector<u32> imeInside;
    // The command records and callback slots as the real posters left them (`commands` reads them back).
    static std::vector<ChangedBytes> Posted(MemoryWatch& watch) {
        return watch.AsLeftWithin({{kCmdPool, kCmdSlots + 8 * kCmdSlotSize}});
    }
};

TEST_F(SndTickTest, ChannelCountClearsTheTickStateAndPostsTheChannelCommands) {
    constexpr u32 kStale = 0x0307; // counts left from before, both bytes set: a narrower store shows
    struct Case {
        u32 requested, count, period = 3;
    } cases[] = {{20, 16},      {16, 16}, {5, 5}, {0, kStale}, {static_cast<u32>(-1), kStale},
                 {5, 5, 0x8003}}; // the tick period is a signed halfword: its word taken sign-extended
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<s32>(c.requested));
        commands.clear();
        Wr16(kState + mgr::kTickPeriod, c.period);
        Wr16(kHeader + tick::kHeaderChannels, kStale), Wr16(kHeader + tick::kHeaderCount16, kStale);
        for (u32 o : {tick::kHeader48, tick::kHeader50, tick::kHeader52, tick::kHeader54}) Wr16(kHeader + o, 0x5A55);
        Wr8(kState + mgr::kAlarmStart, 1), Wr8(kState + mgr::kAlarmStop, 1);
        // Stale words with every byte set, so that each must be stored whole.
        Wr(kBlock + tick::kBlock3324, 0x81828384), Wr(kBlock + tick::kBlock3328, 0x85868788),
            Wr8(kBlock + tick::kBlock3340, 9);
        Wr(kBlock + tick::kBlock3332, 0x0102037F), Wr(kBlock + tick::kBlockPeriod, 0x90919293);
        MemoryWatch watch = WatchMemory();
        Run(SndChannelCountSet_routine.address, {c.requested});
        std::vector<ChangedBytes> rows = {
            At16(kHeader + tick::kHeaderChannels, c.count),
            At16(kHeader + tick::kHeaderCount16, c.count == kStale ? kStale : 16u),
            At8(kBlock + tick::kBlock3340, c.count == kStale ? 9u : 0u),
            At8(kState + mgr::kAlarmStart, 0),
            At8(kState + mgr::kAlarmStop, 0),
            At32(kBlock + tick::kBlock3324, 0),
            At32(kBlock + tick::kBlock3328, 0),
            At32(kBlock + tick::kBlock3332, 0xFFFFFFFF),
            At32(kBlock + tick::kBlockPeriod, static_cast<u32>(static_cast<fen::s16>(c.period)))};
        for (u32 o : {tick::kHeader48, tick::kHeader50, tick::kHeader52, tick::kHeader54})
            rows.push_back(At16(kHeader + o, 0));
        watch.ExpectChanges(rows + Posted(watch));
        EXPECT_EQ(Rd16(kHeader + tick::kHeaderChannels), c.count);
        EXPECT_EQ(Rd16(kHeader + tick::kHeaderCount16), c.count == kStale ? kStale : 16u);
        EXPECT_EQ(Rd8(kBlock + tick::kBlock3340), c.count == kStale ? 9u : 0u);
        for (u32 o : {tick::kHeader48, tick::kHeader50, tick::kHeader52, tick::kHeader54})
            EXPECT_EQ(Rd16(kHeader + o), 0u) << o;
        EXPECT_EQ(Rd8(kState + mgr::kAlarmStart) | Rd8(kState + mgr::kAlarmStop), 0u);
        EXPECT_EQ(Rd(kBlock + tick::kBlock3324) | Rd(kBlock + tick::kBlock3328), 0u);
        EXPECT_EQ(Rd(kBlock + tick::kBlock3332), 0xFFFFFFFFu);
        EXPECT_EQ(Rd(kBlock + tick::kBlockPeriod), static_cast<u32>(static_cast<fen::s16>(c.period)));
        EXPECT_EQ(commands, (std::vector<std::vector<u32>>{{12, 0, 0, 0, 0}, {13, kMask, kMask, kMask, 0}}));
    }
}

TEST_F(SndTickTest, ChannelTableInitialisesEachUsableChannel) {
    PlantDistinct(kChannels, 4 * tick::kChannelSize, 5);
    Wr16(kHeader + tick::kHeaderChannels, 3);
    Wr(kTableBlock + tick::kTableWord1620, 0x77);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Run(SndChannelTableInit_routine.address, {});
    // The three usable channels, the last one included; the fourth and the
    // fields the table does not name stay.
    std::vector<ChangedBytes> want;
    std::vector<CallRow> calls;
    for (u32 i = 0; i < 3; i++) {
        const u32 c = kChannels + tick::kChannelSize * i;
        want.insert(want.end(), {At32(c, 0), At16(c + 4, 0), At16(c + 6, 0), At16(c + tick::kChannelIndex, i),
                                 At16(c + tick::kChannelBit, 1u << i), At8(c + 13, 0), At8(c + 14, 0),
                                 At16(c + 18, 0), At8(c + 22, 0), At8(c + tick::kChannelPan, 64), At32(c + 332, 0),
                                 At32(c + 340, 0), At32(c + 344, 0)});
        calls.insert(calls.end(),
                     {{SndEnvInit_routine.address, {c + 60}}, {SndModClearOutputs_routine.address, {c + 92}}});
    }
    want.push_back(At32(kTableBlock + tick::kTableWord1620, 0));
    watch.ExpectChanges(want);
    ExpectCallList(calls);
}

TEST_F(SndTickTest, TheSoundThreadNeedsAPriorityAndAStack) {
    Wr8(kThreadPart + mgr::kThreadPriority, 0);
    // Marks of an earlier run, each told apart.
    Wr8(kThreadPart + mgr::kThread3346, 0x11), Wr8(kThreadPart + mgr::kThread3347, 0x22);
    Wr8(kThreadPart + mgr::kThreadRunning, 0x44), Wr(kThreadPart + mgr::kThreadStack, 0x33333333);
    callLog.calls.clear();
    EXPECT_EQ(RunChanging(SndThreadStart_routine.address, {}, {}), 0u);
    ExpectCallList({});
    EXPECT_TRUE(commands.empty()) << "no tick";
    EXPECT_EQ(Rd(kHeapBuffer + heap::kNext), 0u);
    // No room for the stack: no thread that would run on it, and no tick.
    Wr8(kThreadPart + mgr::kThreadPriority, 5);
    Run(SndHeapAlloc_routine.address, {kHeapBytes - 0x200, 0, 0});
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(SndThreadStart_routine.address, {}), 0u);
    // The heap's lock puts the interrupt mask back.
    watch.ExpectChanges({At8(kThreadPart + mgr::kThread3346, 0), At8(kThreadPart + mgr::kThread3347, 0),
                         At8(kThreadPart + mgr::kThreadRunning, 0), At32(kThreadPart + mgr::kThreadStack, 0),
                         watch.Kept(kIme, 2)});
    ExpectCallList({});
    EXPECT_TRUE(commands.empty());
}

// With a priority and room for the stack: the thread on its stack's top, at that priority, then woken;
// the stop wakes and joins that thread.
TEST_F(SndTickTest, TheSoundThreadStartsOnItsStackAndIsJoinedAtTheStop) {
    Wr8(kThreadPart + mgr::kThreadPriority, 5);
    // Marks of an earlier run, each told apart.
    Wr8(kThreadPart + mgr::kThread3346, 0x11), Wr8(kThreadPart + mgr::kThread3347, 0x22);
    Wr8(kThreadPart + mgr::kThreadRunning, 0x44), Wr(kThreadPart + mgr::kThreadStack, 0x33333333);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(SndThreadStart_routine.address, {}), 0u);
    const u32 stack = Rd(kThreadPart + mgr::kThreadStack);
    ASSERT_NE(stack, 0u);
    EXPECT_LE(stack + tick::kThreadStackSize, kHeapBuffer + kHeapBytes);
    // The heap's own bytes are its tests'; the tick start posts commands only.
    watch.ExpectChanges(
        std::vector<ChangedBytes>{At8(kThreadPart + mgr::kThread3346, 0), At8(kThreadPart + mgr::kThread3347, 0),
                                  At8(kThreadPart + mgr::kThreadRunning, 1),
                                  At32(kThreadPart + mgr::kThreadStack, stack), watch.Kept(kIme, 2)} +
        watch.AsLeftWithin({{kHeapBuffer, kHeapBuffer + kHeapBytes}, {kData + 0xFF00, kData + 0x10000}}) +
        Posted(watch));
    ExpectCallsTo(SysThreadCreate_routine.address,
                  {{kSoundThread, 0x02071014, 0, stack + tick::kThreadStackSize, tick::kThreadStackSize, 5}});
    ExpectCallsTo(SysThreadWakeupDirect_routine.address, {{kSoundThread}});
    // The stop wakes the same thread to see its running flag down, joins it, then frees its stack.
    Quiet({SysThreadJoin_routine.address});
    Through(SndHeapFree_routine.address, &SndHeapFree);
    callLog.calls.clear();
    Run(SndThreadStop_routine.address, {});
    EXPECT_EQ(Rd8(kThreadPart + mgr::kThreadRunning), 0u);
    ExpectCallsTo(SysThreadWakeupDirect_routine.address, {{kSoundThread}});
    ExpectCallsTo(SysThreadJoin_routine.address, {{kSoundThread}});
    ExpectCallsTo(SndHeapFree_routine.address, {{stack}});
}

// With the alarm tick (tick source 0) the start arms ARM7 alarm 0 with its handler and the
// stop disarms it; with another source only the timers are stopped.
TEST_F(SndTickTest, TheAlarmTickArmsAndDisarmsAlarm0) {
    constexpr u32 kTiming = 0x1234, kArgument = 0x5678, kHandler = 0x02071100;
    Wr(0x02070F40, kTiming), Wr(0x02070F44, kArgument), Wr(0x02070F48, kHandler), Wr(0x02070FC4, kMask);
    Spy(SysArm7CallbackSlotSet_routine.address, [](u32* r) { r[0] = 0x42; });
    const u32 tickSource = Rd(kThreadPartPools[0]) + mgr::kTickSource;
    const std::vector<u32> flushAndWait[] = {{kFlushMark, 1}, {kWaitMark, 1}};
    for (u32 source : {0u, 1u}) {
        SCOPED_TRACE(source);
        Wr8(tickSource, source);
        commands.clear();
        fentest::callLog.calls.clear();
        MemoryWatch start = WatchMemory();
        EXPECT_EQ(Run(SndTickStart_routine.address, {}), 0u);
        start.ExpectChanges(Posted(start)); // the commands only
        std::vector<std::vector<u32>> want;
        if (source == 0) want = {{18, 0, kTiming, kTiming, 0x42}, {12, 0, 0, 1, 0}, flushAndWait[0], flushAndWait[1]};
        EXPECT_EQ(commands, want);

        commands.clear();
        // Stale halfwords with both bytes set; the stop leaves +54 as it is.
        for (u32 o : {tick::kHeader48, tick::kHeader50, tick::kHeader52, tick::kHeader54}) Wr16(kHeader + o, 0x5A55);
        Wr8(kState + mgr::kAlarmStart, 1), Wr8(kState + mgr::kAlarmStop, 1);
        MemoryWatch watch = WatchMemory();
        Run(SndTickStop_routine.address, {});
        watch.ExpectChanges(
            std::vector<ChangedBytes>{At16(kHeader + tick::kHeader48, 0), At16(kHeader + tick::kHeader50, 0),
                                      At16(kHeader + tick::kHeader52, 0), At8(kState + mgr::kAlarmStart, 0),
                                      At8(kState + mgr::kAlarmStop, 0)} +
            Posted(watch));
        want = {{13, kMask, 0, 1, 0}};
        if (source == 0) want.push_back({18, 0, 0, 0, 0x42});
        want.insert(want.end(), {flushAndWait[0], flushAndWait[1]});
        EXPECT_EQ(commands, want);
        for (u32 o : {tick::kHeader48, tick::kHeader50, tick::kHeader52}) EXPECT_EQ(Rd16(kHeader + o), 0u) << o;
        EXPECT_EQ(Rd8(kState + mgr::kAlarmStart) | Rd8(kState + mgr::kAlarmStop), 0u);
        const auto slots = CallsTo(SysArm7CallbackSlotSet_routine.address);
        ASSERT_EQ(slots.size(), source == 0 ? 2u : 0u);
        if (source == 0) {
            EXPECT_EQ(std::vector<u32>({slots[0].r0, slots[0].r1, slots[0].r2}),
                      std::vector<u32>({0, kHandler, kArgument}));
            EXPECT_EQ(std::vector<u32>({slots[1].r0, slots[1].r1, slots[1].r2}), std::vector<u32>({0, 0, 0}));
        }
    }
}

TEST_F(SndTickTest, StreamWalks) {
    // Streams: active; active and held (by another mark than 1); inactive; inactive and held.
    const u32 s[4] = {kStreams, kStreams + 0x600, kStreams + 0xC00, kStreams + 0x1200};
    const u32 active[4] = {1, 1, 0, 0}, held[4] = {0, 2, 0, 1};
    Wr(kState + mgr::kStreams, s[0]);
    for (u32 i = 0; i < 4; i++) {
        Zero(s[i], 0x600);
        Wr(s[i] + tick::kStreamHandle, 0x80C10100 + i); // all 32 bits of the handle
        Wr8(s[i] + tick::kStreamActive, active[i]);
        Wr8(s[i] + tick::kStreamHeld, held[i]);
        Wr(s[i] + tick::kStreamNext, i < 3 ? s[i + 1] : 0);
    }
    callLog.calls.clear();
    MemoryWatch pause = WatchMemory();
    EXPECT_EQ(Run(SndStreamPauseAll_routine.address, {0x42}), 0u);
    // Both active streams, the last of the list's too, held (stream, pause, fade) with interrupts masked.
    pause.ExpectChanges({At8(s[0] + tick::kStreamHeld, 1), At8(s[1] + tick::kStreamHeld, 1), pause.Kept(kIme, 2)});
    ExpectCallsTo(SndStreamPause_routine, {{s[0], 1, 0x42}, {s[1], 1, 0x42}});
    EXPECT_EQ(imeInside, (std::vector<u32>{0, 0}));
    EXPECT_EQ(Rd16(kIme), 1u);
    callLog.calls.clear();
    MemoryWatch resume = WatchMemory();
    EXPECT_EQ(Run(SndStreamResumeAll_routine.address, {0x43}), 0u);
    // Every held stream, active or not, the last of the list too.
    resume.ExpectChanges(
        {At8(s[0] + tick::kStreamHeld, 0), At8(s[1] + tick::kStreamHeld, 0), At8(s[3] + tick::kStreamHeld, 0)});
    ExpectCallsTo(SndStreamPause_routine, {{s[0], 0, 0x43}, {s[1], 0, 0x43}, {s[3], 0, 0x43}});
    callLog.calls.clear();
    MemoryWatch stop = WatchMemory();
    EXPECT_EQ(Run(SndStreamStopAll_routine.address, {30}), 0u);
    stop.ExpectUnchanged();
    ExpectCallsTo(SndStreamStop_routine, {{0x80C10100, 30}, {0x80C10101, 30}}); // (handle, fade)
}

TEST_F(SndTickTest, AuxiliaryAndStreamModules) {
    Wr16(kAux + tick::kAuxWork, 0x8305), Wr16(kAux + tick::kAuxCounter, 0x9406);
    PlantZero(kAux + tick::kAuxActive, 1); // no effect running yet
    callLog.calls.clear();
    EXPECT_EQ(RunChanging(SndAuxInit_routine.address, {},
                          {At16(kAux + tick::kAuxWork, 0), At16(kAux + tick::kAuxCounter, 0)}),
              0u);
    ExpectCallList({{SndFxThreadStart_routine.address, {kAux}}});
    // Update, pause and resume only when there is work or the module is active.
    Wr16(kAux + tick::kAuxWork, 0);
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndAuxUpdate_routine.address, {}), 0u);
        Run(SndAuxPause_routine.address, {});
        Run(SndAuxResume_routine.address, {});
        watch.ExpectUnchanged();
        ExpectCallList({});
    }
    Wr16(kAux + tick::kAuxWork, 0x0100), Wr8(kAux + tick::kAuxActive, 1); // work in the high byte alone
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndAuxUpdate_routine.address, {}), 0u);
        Run(SndAuxPause_routine.address, {});
        Run(SndAuxResume_routine.address, {});
        watch.ExpectUnchanged();
        ExpectCallList({{SndFxSet_routine.address, {0, 0, 0}},
                        {SndFxCaptureStop_routine.address, {kAuxWord}},
                        {SndFxClaimChannel_routine.address, {kAuxWordB, 0, 1}},
                        {SndFxClaimChannel_routine.address, {kAuxWordB, 1, 3}},
                        {SndFxCaptureStart_routine.address, {kAuxWordB}}});
    }
    callLog.calls.clear();
    EXPECT_EQ(RunChanging(SndAuxShutdown_routine.address, {}, {}), 0u);
    ExpectCallList({{SndFxThreadStop_routine.address, {}}});

    // The stream module: closed it refuses the shutdown quietly.
    Wr(kStreamModule, 0), Wr8(kStreamModule + tick::kModuleOpen, 1), Wr8(kStreamModule + tick::kModuleByte8, 1);
    Wr(kStreamModule + tick::kModuleReady, 0x55);
    RunChanging(SndStreamModuleInit_routine.address, {},
                {At8(kStreamModule + tick::kModuleOpen, 0), At32(kStreamModule + tick::kModuleReady, 1),
                 At8(kStreamModule + tick::kModuleByte8, 0)});
    callLog.calls.clear();
    EXPECT_EQ(RunChanging(SndStreamModuleShutdown_routine.address, {}, {}), err::kStreamsClosed);
    ExpectCallList({});
    Wr8(kStreamModule + tick::kModuleOpen, 1);
    callLog.calls.clear();
    EXPECT_EQ(RunChanging(SndStreamModuleShutdown_routine.address, {}, {At8(kStreamModule + tick::kModuleOpen, 0)}),
              0u);
    ExpectCallList({{SndStreamCloseAll_routine.address, {}},
                    {SndStreamThreadsStop_routine.address, {}},
                    {SndMgrFreeBuffers_routine.address, {}}});
}

} // namespace
} // namespace tick_test
