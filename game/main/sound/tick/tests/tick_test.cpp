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
};

TEST_F(SndTickTest, ChannelCountClearsTheTickStateAndPostsTheChannelCommands) {
    constexpr u32 kStale = 0x0307; // counts left from before, both bytes set: a narrower store shows
    struct Case {
        u32 requested, count;
    } cases[] = {{20, 16}, {16, 16}, {5, 5}, {0, kStale}, {static_cast<u32>(-1), kStale}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<s32>(c.requested));
        commands.clear();
        Wr16(kHeader + tick::kHeaderChannels, kStale), Wr16(kHeader + tick::kHeaderCount16, kStale);
        for (u32 o : {tick::kHeader48, tick::kHeader50, tick::kHeader52, tick::kHeader54}) Wr16(kHeader + o, 0x55);
        Wr8(kState + mgr::kAlarmStart, 1), Wr8(kState + mgr::kAlarmStop, 1);
        Wr(kBlock + tick::kBlock3324, 9), Wr(kBlock + tick::kBlock3328, 9), Wr8(kBlock + tick::kBlock3340, 9);
        Run(SndChannelCountSet_routine.address, {c.requested});
        EXPECT_EQ(Rd16(kHeader + tick::kHeaderChannels), c.count);
        EXPECT_EQ(Rd16(kHeader + tick::kHeaderCount16), c.count == kStale ? kStale : 16u);
        EXPECT_EQ(Rd8(kBlock + tick::kBlock3340), c.count == kStale ? 9u : 0u);
        for (u32 o : {tick::kHeader48, tick::kHeader50, tick::kHeader52, tick::kHeader54})
            EXPECT_EQ(Rd16(kHeader + o), 0u) << o;
        EXPECT_EQ(Rd8(kState + mgr::kAlarmStart) | Rd8(kState + mgr::kAlarmStop), 0u);
        EXPECT_EQ(Rd(kBlock + tick::kBlock3324) | Rd(kBlock + tick::kBlock3328), 0u);
        EXPECT_EQ(Rd(kBlock + tick::kBlock3332), 0xFFFFFFFFu);
        EXPECT_EQ(Rd(kBlock + tick::kBlockPeriod), 3u);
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
    EXPECT_EQ(Run(SndThreadStart_routine.address, {}), 0u);
    EXPECT_TRUE(CallsTo(SysThreadCreate_routine.address).empty());
    EXPECT_TRUE(commands.empty()) << "no tick";
    EXPECT_EQ(Rd(kHeapBuffer + heap::kNext), 0u);
    // No room for the stack: no thread that would run on it, and no tick.
    Wr8(kThreadPart + mgr::kThreadPriority, 5);
    Run(SndHeapAlloc_routine.address, {kHeapBytes - 0x200, 0, 0});
    EXPECT_EQ(Run(SndThreadStart_routine.address, {}), 0u);
    EXPECT_TRUE(CallsTo(SysThreadCreate_routine.address).empty());
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(Rd8(kThreadPart + mgr::kThreadRunning), 0u);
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
        EXPECT_EQ(Run(SndTickStart_routine.address, {}), 0u);
        std::vector<std::vector<u32>> want;
        if (source == 0) want = {{18, 0, kTiming, kTiming, 0x42}, {12, 0, 0, 1, 0}, flushAndWait[0], flushAndWait[1]};
        EXPECT_EQ(commands, want);

        commands.clear();
        for (u32 o : {tick::kHeader48, tick::kHeader50, tick::kHeader52}) Wr16(kHeader + o, 0x55);
        Wr8(kState + mgr::kAlarmStart, 1), Wr8(kState + mgr::kAlarmStop, 1);
        Run(SndTickStop_routine.address, {});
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
    // Streams: active; active and held; inactive; inactive and held.
    const u32 s[4] = {kStreams, kStreams + 0x600, kStreams + 0xC00, kStreams + 0x1200};
    const u32 active[4] = {1, 1, 0, 0}, held[4] = {0, 1, 0, 1};
    Wr(kState + mgr::kStreams, s[0]);
    for (u32 i = 0; i < 4; i++) {
        Zero(s[i], 0x600);
        Wr(s[i] + tick::kStreamHandle, 0x100 + i);
        Wr8(s[i] + tick::kStreamActive, active[i]);
        Wr8(s[i] + tick::kStreamHeld, held[i]);
        Wr(s[i] + tick::kStreamNext, i < 3 ? s[i + 1] : 0);
    }
    EXPECT_EQ(Run(SndStreamPauseAll_routine.address, {0x42}), 0u);
    auto calls = CallsTo(SndStreamPause_routine.address);
    ASSERT_EQ(calls.size(), 2u);
    for (u32 i = 0; i < 2; i++) {
        EXPECT_EQ(calls[i].r0, s[i]);
        EXPECT_EQ(calls[i].r1, 1u);
        EXPECT_EQ(calls[i].r2, 0x42u);
    }
    EXPECT_EQ(imeInside, (std::vector<u32>{0, 0}));
    EXPECT_EQ(Rd8(s[0] + tick::kStreamHeld), 1u);
    EXPECT_EQ(Rd16(kIme), 1u);
    callLog.calls.clear();
    EXPECT_EQ(Run(SndStreamResumeAll_routine.address, {0x43}), 0u);
    calls = CallsTo(SndStreamPause_routine.address);
    ASSERT_EQ(calls.size(), 3u) << "every held stream, active or not";
    EXPECT_EQ(calls[2].r0, s[3]);
    EXPECT_EQ(calls[2].r1, 0u);
    EXPECT_EQ(calls[2].r2, 0x43u);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Rd8(s[i] + tick::kStreamHeld), 0u);
    EXPECT_EQ(Run(SndStreamStopAll_routine.address, {30}), 0u);
    calls = CallsTo(SndStreamStop_routine.address);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].r0, 0x100u);
    EXPECT_EQ(calls[1].r0, 0x101u);
    EXPECT_EQ(calls[1].r1, 30u);
}

TEST_F(SndTickTest, AuxiliaryAndStreamModules) {
    Wr16(kAux + tick::kAuxWork, 5), Wr16(kAux + tick::kAuxCounter, 6);
    PlantZero(kAux + tick::kAuxActive, 1); // no effect running yet
    EXPECT_EQ(Run(SndAuxInit_routine.address, {}), 0u);
    EXPECT_EQ(Rd16(kAux + tick::kAuxWork) | Rd16(kAux + tick::kAuxCounter), 0u);
    ASSERT_FALSE(CallsTo(SndFxThreadStart_routine.address).empty());
    EXPECT_EQ(CallsTo(SndFxThreadStart_routine.address).back().r0, kAux);
    // Update, pause and resume only when there is work or the module is active.
    EXPECT_EQ(Run(SndAuxUpdate_routine.address, {}), 0u);
    Run(SndAuxPause_routine.address, {});
    Run(SndAuxResume_routine.address, {});
    EXPECT_TRUE(CallsTo(SndFxSet_routine.address).empty());
    EXPECT_TRUE(CallsTo(SndFxCaptureStop_routine.address).empty());
    EXPECT_TRUE(CallsTo(SndFxCaptureStart_routine.address).empty());
    Wr16(kAux + tick::kAuxWork, 1), Wr8(kAux + tick::kAuxActive, 1);
    Run(SndAuxUpdate_routine.address, {});
    Run(SndAuxPause_routine.address, {});
    Run(SndAuxResume_routine.address, {});
    const auto set = CallsTo(SndFxSet_routine.address);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].r0 | set[0].r1 | set[0].r2, 0u);
    ASSERT_FALSE(CallsTo(SndFxCaptureStop_routine.address).empty());
    EXPECT_EQ(CallsTo(SndFxCaptureStop_routine.address).back().r0, kAuxWord);
    const auto claims = CallsTo(SndFxClaimChannel_routine.address);
    ASSERT_EQ(claims.size(), 2u);
    EXPECT_EQ((std::vector<u32>{claims[0].r0, claims[0].r1, claims[0].r2, claims[1].r0, claims[1].r1, claims[1].r2}),
              (std::vector<u32>{kAuxWordB, 0, 1, kAuxWordB, 1, 3}));
    ASSERT_FALSE(CallsTo(SndFxCaptureStart_routine.address).empty());
    EXPECT_EQ(CallsTo(SndFxCaptureStart_routine.address).back().r0, kAuxWordB);
    EXPECT_EQ(Run(SndAuxShutdown_routine.address, {}), 0u);
    EXPECT_EQ(CallsTo(SndFxThreadStop_routine.address).size(), 1u);

    // The stream module: closed it refuses the shutdown quietly.
    Wr(kStreamModule, 0), Wr8(kStreamModule + tick::kModuleOpen, 1), Wr8(kStreamModule + tick::kModuleByte8, 1);
    Run(SndStreamModuleInit_routine.address, {});
    EXPECT_EQ(Rd(kStreamModule + tick::kModuleReady), 1u);
    EXPECT_EQ(Rd8(kStreamModule + tick::kModuleOpen) | Rd8(kStreamModule + tick::kModuleByte8), 0u);
    EXPECT_EQ(Run(SndStreamModuleShutdown_routine.address, {}), err::kStreamsClosed);
    EXPECT_TRUE(CallsTo(SndStreamCloseAll_routine.address).empty());
    Wr8(kStreamModule + tick::kModuleOpen, 1);
    callLog.calls.clear();
    EXPECT_EQ(Run(SndStreamModuleShutdown_routine.address, {}), 0u);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{SndStreamCloseAll_routine.address, SndStreamThreadsStop_routine.address,
                                             SndMgrFreeBuffers_routine.address}));
    EXPECT_EQ(Rd8(kStreamModule + tick::kModuleOpen), 0u);
}

} // namespace
} // namespace tick_test
