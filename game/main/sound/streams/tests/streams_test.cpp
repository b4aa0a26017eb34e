// Stream players on the engine fixture: lookups and their error values, the
// stop and pause fades (tick counts from the tick length), the immediate stop
// and its event, the close handshake with a stand-in for the stream worker,
// closing all, the manager's buffers handed back, the start of the channels
// and their refill alarm, the stream volume against a host model and the
// fade tick.
#include "game/main/sound/tests/engine_fixture.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"

namespace streams_test {
namespace {
using namespace soundtest;

constexpr u32 kStreamA = kEngineData + 0x2000, kStreamB = kEngineData + 0x2800, kBuffer = kEngineData + 0x4000;
constexpr u32 kEventRoutine = 0x02291000, kReleaseRoutine = 0x02291100;
constexpr u32 kTimerDividend = 0x01000000, kAlarmArgument = 0xA1A1, kAlarmRoutine = 0x02123450;
constexpr u32 kNotStarted = static_cast<u32>(-90), kNoStream = static_cast<u32>(-64),
              kUnknown = static_cast<u32>(-177);
// Whole-word handles; the unknown one shares A's low halfword.
constexpr u32 kHandleA = 0x00A10011, kHandleB = 0x00B20022, kOtherHandle = 0x00C10011;

class StreamsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Fill(kMgr, 0x200, 0);
        Put8(kMgr + kMgStarted, 1), Put8(kMgr + kMgStarted + 1, 0x5A); // a wider read of the flag takes it in
        Plant32(0x02070080, kTimerDividend), Plant32(0x02070084, kAlarmArgument);
        Plant32(0x02070088, kAlarmRoutine);
        MakeStream(kStreamA, kHandleA, 0);
        MakeStream(kStreamB, kHandleB, 2);
        Plant32(kMgr + kMgStreams, kStreamA), Plant32(kStreamA + kSmNext, kStreamB);
        Fake(kEventRoutine, [this](u32* r) { streamEvents.push_back({r[0], r[1], r[2], r[3]}); });
        // The stream worker: on each sleep it takes out the records asked to go.
        Fake(SysThreadSleep_routine.address, [this](u32* r) {
            sleeps.push_back(r[0]);
            for (u32 link = kMgr + kMgStreams; Peek32(link) != 0;) {
                const u32 stream = Peek32(link);
                if (Peek8(stream + kSmRemove) == 1)
                    Plant32(link, Peek32(stream + kSmNext)); // the same link now names the next one
                else
                    link = stream + kSmNext;
            }
        });
    }
    // A playing, ready stream with its channels started on two of the
    // engine's channels (first + 0, first + 1) at level 100.
    void MakeStream(u32 at, u32 handle, u32 firstChannel) {
        Fill(at, kSmNext + 4, 0);
        Plant32(at + kSmHandle, handle);
        Put8(at + kSmActive, 1), Put8(at + kSmReady, 1), Put8(at + kSmPlaying, 1), Put8(at + kSmStarted, 1);
        Put8(at + kSmBuffers, 2), Put8(at + kSmChannelCount, 2);
        Put8(at + kSmVolumeA, 120), Put8(at + kSmVolumeB, 90);
        // Bytes beside the byte fields read: a wider read takes them in.
        for (u32 o : {kSmPlaying, kSmChannelCount, kSmVolumeB, kSmVolumeA}) Put8(at + o + 1, 0x5A);
        Plant32(at + kSmLevel, 100u << 16);
        Plant32(at + kSmRate, 0x4000), Plant32(at + kSmPeriodSamples, 0x200);
        Plant32(at + kSmBuffer, kBuffer), Plant32(at + kSmBufferBytes, 0x100);
        Plant32(at + kSmChannelBufferBytes, 0x80);
        Plant32(at + kSmChannelBuffers, kBuffer), Plant32(at + kSmChannelBuffers + 4, kBuffer + 0x80);
        Plant32(at + kSmChannels, Channel(firstChannel)), Plant32(at + kSmChannels + 4, Channel(firstChannel + 1));
        Plant32(at + kSmEvent, kEventRoutine), Plant32(at + kSmEventArg, 0xE0 + handle);
    }
    // The stream volume: level x A x B / 16129, squared, / 127, each toward zero.
    static u32 Volume(s32 level, u32 a, u32 b) {
        const s32 w = level * static_cast<s32>(a * b) / static_cast<s32>(kStreamDivisor1);
        return static_cast<u32>(w * w / static_cast<s32>(kStreamDivisor2));
    }
    void ExpectReleased(u32 stream) {
        EXPECT_EQ(Peek8(stream + kSmStarted), 0u);
        for (u32 i = 0; i < 2; i++) EXPECT_EQ(Peek16(Peek32(stream + kSmChannels + 4 * i) + kChRequests), kReqStop);
        EXPECT_EQ(Peek8(kBlock + kBlkAlarmStop) & kStreamAlarmBit, kStreamAlarmBit);
    }
    std::vector<fentest::Call> Reports() { return CallsTo(SndMgrEntryA_routine.address); }

    struct Event {
        u32 handle, code, value, arg;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> streamEvents;
    std::vector<u32> sleeps;
    std::vector<std::pair<u32, u32>> released;
};

TEST_F(StreamsTest, LookupsAnswerHandleStateOrTheirErrors) {
    Put8(kStreamB + kSmActive, 0), Put8(kStreamB + kSmActive + 1, 0x5A);
    Put8(kStreamA + kSmPlaying, 0xFF);
    struct Case {
        const fen::Routine& routine;
        u32 handle, result;
    } cases[] = {
        {SndStreamIsActive_routine, kHandleA, kHandleA},     {SndStreamIsActive_routine, kHandleB, 0},
        {SndStreamIsActive_routine, kOtherHandle, kUnknown}, {SndStreamIsActive_routine, 0, kUnknown},
        {SndStreamState_routine, kHandleA, 0xFFFFFFFF},      {SndStreamState_routine, kHandleB, 1},
        {SndStreamState_routine, kOtherHandle, kNoStream},
    };
    MemoryWatch watch = WatchMemory();
    for (const Case& c : cases) EXPECT_EQ(Call(c.routine, {c.handle}).r0, c.result) << c.handle;
    EXPECT_EQ(Call(SndStreamFind_routine, {kHandleB}).r0, kStreamB);
    watch.ExpectChanges({watch.Kept(kGuard, 2)}); // the guard given back
    ExpectCallList({});
    // Handle 0 leaves at once: the guard is never taken, the list never walked.
    MemoryWatch none = WatchMemory();
    EXPECT_EQ(Call(SndStreamFind_routine, {0}).r0, 0u) << "handle 0 never matches";
    none.ExpectUnchanged();
}

TEST_F(StreamsTest, NothingHappensBeforeTheModuleIsStarted) {
    Put8(kMgr + kMgStarted, 0);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SndStreamIsActive_routine, {kHandleA}).r0, kNotStarted);
    EXPECT_EQ(Call(SndStreamState_routine, {kHandleA}).r0, kNotStarted);
    EXPECT_EQ(Call(SndStreamStop_routine, {kHandleA, 0}).r0, kNotStarted);
    EXPECT_EQ(Call(SndStreamClose_routine, {kHandleA}).r0, kNotStarted);
    watch.ExpectChanges({watch.Kept(kGuard, 2)});
    ExpectCallList({});
}

TEST_F(StreamsTest, StopAtOnceReleasesTheChannelsAndReports) {
    Put16(kStreamA + kSmFadeTicks, 0x0107), Put16(kStreamA + kSmFadeTicks + 2, 0x5A5A);
    Put8(kStreamA + kSmByte13, 1), Put8(kStreamA + kSmByte42, 1), Put8(kStreamA + kSmStopAtFadeEnd, 1);
    // The bytes after the cleared flags keep their own values.
    Put8(kStreamA + kSmByte13 - 1, 0x5A), Put8(kStreamA + kSmByte13 + 1, 0x5A), Put8(kStreamA + kSmByte43, 0x5A),
        Put8(kStreamA + kSmClearBuffer, 0x5A);
    Put8(kStreamA + kSmHeld, 0x5A);
    Put16(Channel(0) + kChRequests, 0x0101), Put16(Channel(1) + kChRequests, 0x0101);
    Put8(kBlock + kBlkAlarmStop, 0x81);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SndStreamStop_routine, {kHandleA, 0}).r0, 0u);
        // The channels are told to stop (a store, not an OR) and the alarm's bit set.
        watch.ExpectChanges({watch.Kept(kGuard, 2), At8(kStreamA + kSmPlaying, 0),
                             At8(kStreamA + kSmStopAtFadeEnd, 0), At8(kStreamA + kSmByte13, 0),
                             At8(kStreamA + kSmByte42, 0), At32(kStreamA + kSmLevel, 0),
                             At16(kStreamA + kSmFadeTicks, 0), At8(kStreamA + kSmStarted, 0),
                             At16(Channel(0) + kChRequests, kReqStop), At16(Channel(1) + kChRequests, kReqStop),
                             At8(kBlock + kBlkAlarmStop, 0x81 | kStreamAlarmBit)});
        // (handle, stopped, 0, the stream's argument)
        ExpectCallList({{kEventRoutine, {kHandleA, kStreamStoppedEvent, 0, kHandleA + 0xE0}}});
    }

    // A second release finds nothing started (the byte after the flag set) and changes nothing.
    callLog.calls.clear();
    Put16(Channel(0) + kChRequests, 0x0101), Put16(Channel(1) + kChRequests, 0x0101);
    Put8(kBlock + kBlkAlarmStop, 0x81);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SndStreamReleaseChannels_routine, {kStreamA}).r0, 0u);
        EXPECT_EQ(Call(SndStreamStop_routine, {0x44, 0}).r0, kNoStream);
        watch.ExpectChanges({watch.Kept(kGuard, 2)});
        ExpectCallList({{SndMgrEntryA_routine.address, {kNoStream, 0x44, 0}}});
    }
}

TEST_F(StreamsTest, StopAndPauseFadesCountTicksFromTheTickLength) {
    struct Case {
        const char* what;
        bool pause;
        u32 ms, tickLength;
        s32 level; // whole units
        u32 ticks;
        u32 dividend, divisor; // ms x 1000 over the tick length, sign-extended
        u32 levelDividend;     // -(level << 16), over the ticks
    } cases[] = {
        {"stop over 100 ms of 5 ms ticks", false, 100, 5000, 100, 20, 100000, 5000, 0xFF9C0000},
        {"stop: a low halfword of 0 is one tick", false, 65536, 1000, 100, 1, 65536000, 1000, 0xFF9C0000},
        {"stop at level 0: no fade", false, 100, 5000, 0, 0, 100000, 5000, 0},
        {"stop: a tick length past 0x7FFF is a huge sign-extended divisor", false, 100, 0x8000, 100, 1, 100000,
         0xFFFF8000, 0xFF9C0000},
        {"pause over 30 ms of 1 ms ticks", true, 30, 1000, 90, 30, 30000, 1000, 0xFFA60000},
        {"pause: a low halfword of 0 ends at once", true, 65536, 1000, 90, 0, 65536000, 1000, 0},
        {"pause at level 0: no fade", true, 30, 1000, 0, 0, 30000, 1000, 0},
        {"pause: a tick length past 0x7FFF divides signed, -3 ticks", true, 100, 0x8000, 90, 0xFFFD, 100000,
         0xFFFF8000, 0xFFA60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeStream(kStreamA, kHandleA, 0);
        Plant32(kStreamA + kSmNext, kStreamB);
        Put16(kTickBlock + kTickLength, c.tickLength);
        // A distinct fade, so that a field left alone or stored wide shows.
        PlantDistinct(kStreamA + kSmFadeStep, 12, c.ms);
        Plant32(kStreamA + kSmLevel, static_cast<u32>(c.level) << 16), Plant32(kStreamA + kSmFadeTarget, 0x55AA0055);
        Put8(kStreamA + kSmByte42, 1), Put8(kStreamA + kSmClearBuffer, 0x5A);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        const u32 result = c.pause ? Call(SndStreamPause_routine, {kStreamA, 1, c.ms}).r0
                                   : Call(SndStreamStop_routine, {kHandleA, c.ms}).r0;
        EXPECT_EQ(result, 0u);
        // Playing and started stay: the fade tick stops it.
        std::vector<ChangedBytes> rows = {At8(kStreamA + kSmStopAtFadeEnd, 1), At32(kStreamA + kSmFadeTarget, 0),
                                          At16(kStreamA + kSmFadeTicks, c.ticks)};
        if (c.ticks != 0)
            rows.push_back(
                At32(kStreamA + kSmFadeStep, static_cast<u32>(-(c.level << 16) / static_cast<s32>(c.ticks))));
        if (c.pause && c.ticks == 0 && c.level != 0) rows.push_back(At32(kStreamA + kSmLevel, 0)); // no ticks: silent
        if (!c.pause) rows.push_back(At8(kStreamA + kSmByte42, 0));
        rows.push_back(watch.Kept(kGuard, 2));
        watch.ExpectChanges(rows);
        ExpectCallsTo(kEventRoutine, {});
        // The fade's ms over the tick length (sign-extended from its halfword), then the level over the
        // ticks; stop takes the first unsigned.
        std::vector<ArgList> signedDivs, unsignedDivs;
        (c.pause ? signedDivs : unsignedDivs).push_back({c.dividend, c.divisor});
        if (c.ticks != 0 && c.level != 0) signedDivs.push_back({c.levelDividend, c.ticks});
        ExpectCallsTo(HookDivS32_routine.address, signedDivs);
        ExpectCallsTo(HookDivU32_routine.address, unsignedDivs);
    }
}

TEST_F(StreamsTest, PauseAtOnceReleasesResumeRestartsAndAPausedStreamIsLeftAlone) {
    // The bytes after the ready flag hold their own values; a wider read of it sees them.
    Put8(kStreamA + kSmReady + 1, 0x5A), Put8(kStreamB + kSmReady + 1, 0x5A);
    EXPECT_EQ(Call(SndStreamPause_routine, {kStreamA, 1, 0}).r0, 0u);
    ExpectReleased(kStreamA);
    EXPECT_EQ(Peek8(kStreamA + kSmPlaying), 1u) << "pause keeps the play state";
    EXPECT_EQ(streamEvents, (std::vector<Event>{{kHandleA, kStreamStoppedEvent, 0, kHandleA + 0xE0}}));

    // Not ready: no channels to release, no event.
    Put8(kStreamB + kSmReady, 0);
    Call(SndStreamPause_routine, {kStreamB, 1, 0});
    EXPECT_EQ(Peek8(kStreamB + kSmStarted), 1u);
    EXPECT_EQ(streamEvents.size(), 1u);

    // Paused by the manager: nothing at all.
    Put8(kStreamA + kSmHeld, 1), Put8(kStreamA + kSmPlaying, 0);
    Call(SndStreamPause_routine, {kStreamA, 0, 0});
    EXPECT_EQ(Peek8(kStreamA + kSmPlaying), 0u);
    EXPECT_EQ(Peek8(kStreamA + kSmStarted), 0u);

    // Resume: playing again, the buffer cleared, the channels started.
    Put8(kStreamA + kSmHeld, 0), Put8(kStreamA + kSmClearBuffer - 1, 0x5A); // the byte before the clear mark
    Fill(kBuffer, 0x100, 0xEE);
    Spy(SysDCacheFlushRange_routine.address);
    callLog.calls.clear();
    Call(SndStreamPause_routine, {kStreamA, 0, 0});
    ExpectCallsTo(SysDCacheFlushRange_routine.address, {{kBuffer, 0x100}}); // the whole buffer flushed once
    EXPECT_EQ(Peek8(kStreamA + kSmPlaying), 1u);
    EXPECT_EQ(Peek8(kStreamA + kSmStarted), 1u);
    EXPECT_EQ(Peek8(kStreamA + kSmClearBuffer), 0u);
    EXPECT_EQ(Peek8(kStreamA + kSmClearBuffer - 1), 0x5Au) << "the mark cleared alone";
    EXPECT_EQ(Bytes(kBuffer, 0x100), std::vector<u8>(0x100, 0));
}

TEST_F(StreamsTest, StartChannelsSetsUpEveryChannelAndTheAlarm) {
    struct Case {
        const char* what;
        u32 buffers, outputMode;
        u32 data1, pan0, pan1;
    } cases[] = {
        {"two buffers, stereo", 2, 0, kBuffer + 0x80, 0, 127},
        {"two buffers, mono output", 2, 1, kBuffer + 0x80, 64, 64},
        {"one buffer for both", 1, 0, kBuffer, 64, 64},
    };
    // Rate, period and buffer size past a halfword.
    const u32 timer = kTimerDividend / 0x14000, period = (0x10200 * timer) >> 6;
    Through(SndEnvSetFixed_routine.address, &SndEnvSetFixed);
    Through(SndModClearOutputs_routine.address, &SndModClearOutputs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        posts.clear();
        MakeStream(kStreamA, kHandleA, 0);
        Put8(kStreamA + kSmStarted, 0), Put8(kStreamA + kSmBuffers, c.buffers), Put8(kStreamA + kSmByte484, 1);
        Plant32(kStreamA + kSmRate, 0x14000), Plant32(kStreamA + kSmPeriodSamples, 0x10200);
        Plant32(kStreamA + kSmChannelBufferBytes, 0x10080);
        // The bytes beside the marks set hold their own values.
        Put8(kStreamA + kSmHeld, 0x5A), Put8(kStreamA + kSmByte484 + 1, 0x5A);
        for (u32 i = 0; i < 3; i++) Plant32(kStreamA + kSmBufferWords + 4 * i, 0xFFFFFFFF);
        Put8(kBlock + kBlkOutputMode, c.outputMode);
        Put8(kBlock + kBlkAlarmStop, 0xFF), Put8(kBlock + kBlkAlarmStart, 0);
        Fill(Channel(0), 2 * kChannelBytes, 0x33);
        // The alarm's callback slot (callback, argument, sequence byte) as an earlier alarm left it.
        const u32 alarmSlot = kSlots + 12 * kStreamAlarm;
        Plant32(alarmSlot, 0x5A5A5A5A), Plant32(alarmSlot + 4, 0x5A5A5A5A), Put8(alarmSlot + 8, 0x41);
        {
            // Outside both channels' records (their fields checked below): the alarm bytes, the stream's marks,
            // every buffer's word (two halfwords each), the alarm's callback slot; the guard given back.
            callLog.calls.clear();
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(SndStreamStartChannels_routine, {kStreamA}).r0, 0u);
            ExpectCallsTo(HookDivU32_routine.address, {{kTimerDividend, 0x14000}}); // the timer of the rate
            // Each channel's own envelope and modulation block (a word store would align a wrong one).
            ExpectCallsTo(SndEnvSetFixed_routine,
                          {{Channel(0) + kChEnvelope, kLevelCeiling}, {Channel(1) + kChEnvelope, kLevelCeiling}});
            ExpectCallsTo(SndModClearOutputs_routine, {{Channel(0) + kChMod}, {Channel(1) + kChMod}});
            watch.ExpectChanges(
                std::vector<ChangedBytes>{At8(kBlock + kBlkAlarmStop, 0xFFu & ~kStreamAlarmBit),
                                          At8(kBlock + kBlkAlarmStart, kStreamAlarmBit),
                                          At8(kStreamA + kSmStarted, 1), At8(kStreamA + kSmByte484, 0),
                                          ZerosAt(kStreamA + kSmBufferWords, 4 * c.buffers), watch.Kept(kGuard, 2)} +
                watch.AsLeftWithin({{Channel(0), Channel(2)}, {kSlots, kSlots + 8 * 12}}));
            // Each buffer's two halfwords cleared one at a time: a word store at the second aligns onto the
            // first and leaves the same zeros.
            const u32 words = kStreamA + kSmBufferWords;
            watch.ExpectFieldWidths([words](u32 a) -> u32 { return a >= words && a < words + 12 ? 2 : 0; });
        }
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].id, 18u);
        EXPECT_EQ(posts[0].a0, kStreamAlarm);
        EXPECT_EQ(posts[0].a1, period);
        EXPECT_EQ(posts[0].a2, period);
        // The alarm calls the pool's routine with the pool's argument; the command names the slot's new
        // sequence.
        EXPECT_EQ(Peek32(alarmSlot), kAlarmRoutine);
        EXPECT_EQ(Peek32(alarmSlot + 4), kAlarmArgument);
        EXPECT_EQ(Peek8(alarmSlot + 8), 0x42u);
        EXPECT_EQ(posts[0].a3, 0x42u);
        const u32 data[] = {kBuffer, c.data1}, pan[] = {c.pan0, c.pan1};
        for (u32 i = 0; i < 2; i++) {
            const u32 ch = Channel(i);
            EXPECT_EQ(Peek16(ch + kChNoteState), kManagedChannel);
            EXPECT_EQ(Peek8(ch + kChManaged), 1u);
            EXPECT_EQ(Peek8(ch + kChWaveKind), 1u);
            EXPECT_EQ(Peek32(ch + kChData), data[i]);
            EXPECT_EQ(Peek32(ch + kChLoopStart), 0u);
            EXPECT_EQ(Peek32(ch + kChLoopLength), 0x10080u / 4);
            EXPECT_EQ(Peek8(ch + kChLoopFlag), 1u);
            EXPECT_EQ(Peek32(ch + kChTimer), timer);
            EXPECT_EQ(Peek32(ch + kChVolumeWord), Volume(100, 120, 90));
            EXPECT_EQ(Peek32(ch + kChPanWord), pan[i]);
            EXPECT_EQ(Peek32(ch + kChEnvelope + kEnvLevel), kLevelCeiling);
            EXPECT_EQ(Peek16(ch + kChMod + kModPitch), 0u);
            EXPECT_EQ(Peek16(ch + kChRequests), kReqStart);
        }
        EXPECT_EQ(Peek8(Channel(2) + kChRequests), 0u) << "only the stream's channels";
        EXPECT_EQ(Peek8(kBlock + kBlkAlarmStop), 0xFFu & ~kStreamAlarmBit);
        EXPECT_EQ(Peek8(kBlock + kBlkAlarmStart), kStreamAlarmBit);
        EXPECT_EQ(Peek8(kStreamA + kSmStarted), 1u);
        EXPECT_EQ(Peek8(kStreamA + kSmByte484), 0u);
        EXPECT_EQ(Peek32(kStreamA + kSmBufferWords + 4 * (c.buffers - 1)), 0u);
        EXPECT_EQ(Peek16(kGuard), kGuardIdle);
    }
    posts.clear();
    EXPECT_EQ(Call(SndStreamStartChannels_routine, {kStreamA}).r0, 0u);
    EXPECT_TRUE(posts.empty()) << "already started";
}

TEST_F(StreamsTest, StreamVolumeFollowsLevelAndBothFactors) {
    struct Case {
        s32 level;
        u32 a, b;
    } cases[] = {{100, 120, 90},
                 {127, 127, 127},
                 {0, 127, 127},
                 {127, 0, 127},
                 {64, 127, 0},
                 {-20, 127, 127},
                 // Both factors are unsigned bytes: past 0x7F they still scale up.
                 {100, 200, 90},
                 {-20, 127, 0xFF}};
    for (const Case& c : cases) {
        Plant32(kStreamA + kSmLevel, static_cast<u32>(c.level) << 16);
        Put8(kStreamA + kSmVolumeA, c.a), Put8(kStreamA + kSmVolumeB, c.b);
        SCOPED_TRACE(testing::Message() << c.level << " " << c.a << " " << c.b);
        // Requests in both bytes: the added bit keeps the high byte.
        Put16(Channel(0) + kChRequests, kReqStart), Put16(Channel(1) + kChRequests, 0x0F00);
        Plant32(Channel(0) + kChVolumeWord, 0x5A5A5A5A), Plant32(Channel(1) + kChVolumeWord, 0x5A5A5A5A);
        MemoryWatch watch = WatchMemory();
        Call(SndStreamApplyVolume_routine, {kStreamA});
        // Both channels, the request bit added to what they had.
        watch.ExpectChanges({watch.Kept(kGuard, 2), At32(Channel(0) + kChVolumeWord, Volume(c.level, c.a, c.b)),
                             At32(Channel(1) + kChVolumeWord, Volume(c.level, c.a, c.b)),
                             At16(Channel(0) + kChRequests, kReqStart | kReqVolume),
                             At16(Channel(1) + kChRequests, 0x0F00 | kReqVolume)});
        // The request bit goes in with a halfword store, the volume with a word.
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            for (u32 ch : {Channel(0), Channel(1)}) {
                if (a == ch + kChRequests) return 2;
                if (a == ch + kChVolumeWord) return 4;
            }
            return 0;
        });
    }
    EXPECT_EQ(Volume(127, 127, 127), 127u) << "full volume stays full";
}

TEST_F(StreamsTest, FadeTickLandsOnTheTargetAndStopsOnlyWhenAsked) {
    for (bool stopAtEnd : {true, false}) {
        SCOPED_TRACE(stopAtEnd);
        streamEvents.clear();
        MakeStream(kStreamA, kHandleA, 0);
        MakeStream(kStreamB, kHandleB, 2);
        Plant32(kStreamA + kSmNext, kStreamB);
        // A: 100 to 10 in 3 ticks with an uneven step; B is not ready.
        Plant32(kStreamA + kSmFadeStep, static_cast<u32>((-90 << 16) / 3 - 5));
        Plant32(kStreamA + kSmFadeTarget, 10u << 16), Put16(kStreamA + kSmFadeTicks, 3);
        Put8(kStreamA + kSmStopAtFadeEnd, stopAtEnd);
        // The bytes after the playing and stop flags are no part of them: the stop clears each flag alone.
        Put8(kStreamA + kSmPlaying + 1, 0x5A), Put8(kStreamA + kSmStopAtFadeEnd + 1, 0x5B);
        Put8(kStreamB + kSmReady, 0), Put16(kStreamB + kSmFadeTicks, 3);
        Plant32(kStreamB + kSmFadeStep, 0xFFFF0000);
        s32 level = 100 << 16;
        for (u32 tick = 1; tick <= 4; tick++) {
            if (tick < 3) {
                // A step: the level and the ticks left; both channels' volume asked for again; B untouched.
                const s32 next = level + (-90 << 16) / 3 - 5;
                MemoryWatch watch = WatchMemory();
                Call(SndStreamFadeTick_routine, {});
                watch.ExpectChanges(std::vector<ChangedBytes>{At32(kStreamA + kSmLevel, static_cast<u32>(next)),
                                                              At16(kStreamA + kSmFadeTicks, 3 - tick),
                                                              watch.Kept(kGuard, 2)} +
                                    watch.AsLeftWithin({{Channel(0) + kChVolumeWord, Channel(0) + kChVolumeWord + 4},
                                                        {Channel(0) + kChRequests, Channel(0) + kChRequests + 2},
                                                        {Channel(1) + kChVolumeWord, Channel(1) + kChVolumeWord + 4},
                                                        {Channel(1) + kChRequests, Channel(1) + kChRequests + 2}}));
            } else {
                Call(SndStreamFadeTick_routine, {});
            }
            if (tick < 3) level += (-90 << 16) / 3 - 5;
            if (tick == 3) level = 10 << 16;
            EXPECT_EQ(static_cast<s32>(Peek32(kStreamA + kSmLevel)), level) << tick;
            EXPECT_EQ(Peek32(Channel(0) + kChVolumeWord), Volume(level >> 16, 120, 90)) << tick;
        }
        EXPECT_EQ(Peek32(kStreamB + kSmLevel), 100u << 16) << "a stream that is not ready waits";
        EXPECT_EQ(Peek8(kStreamA + kSmPlaying + 1), 0x5Au);
        EXPECT_EQ(Peek8(kStreamA + kSmStopAtFadeEnd + 1), 0x5Bu);
        if (stopAtEnd) {
            EXPECT_EQ(Peek8(kStreamA + kSmPlaying), 0u);
            EXPECT_EQ(Peek8(kStreamA + kSmStopAtFadeEnd), 0u);
            ExpectReleased(kStreamA);
            EXPECT_EQ(streamEvents, (std::vector<Event>{{kHandleA, kStreamStoppedEvent, 0, kHandleA + 0xE0}}));
        } else {
            EXPECT_EQ(Peek8(kStreamA + kSmPlaying), 1u);
            EXPECT_EQ(Peek8(kStreamA + kSmStarted), 1u);
            EXPECT_TRUE(streamEvents.empty());
        }
    }

    // The ticks left are a whole halfword, the one beside them not part of it: 0x0101 steps to 0x0100,
    // which is not the fade's end, and 0x0100 is a running fade.
    for (u32 ticks : {0x0101u, 0x0100u}) {
        SCOPED_TRACE(ticks);
        streamEvents.clear();
        MakeStream(kStreamA, kHandleA, 0);
        Plant32(kStreamA + kSmNext, 0);
        Plant32(kStreamA + kSmFadeStep, 0xFFFF0000), Plant32(kStreamA + kSmFadeTarget, 10u << 16);
        Put16(kStreamA + kSmFadeTicks, ticks), Put16(kStreamA + kSmFadeTicks + 2, 0x5A5A);
        Put8(kStreamA + kSmStopAtFadeEnd, 1);
        MemoryWatch watch = WatchMemory();
        Call(SndStreamFadeTick_routine, {});
        watch.ExpectChanges(std::vector<ChangedBytes>{At32(kStreamA + kSmLevel, 99u << 16),
                                                      At16(kStreamA + kSmFadeTicks, ticks - 1),
                                                      watch.Kept(kGuard, 2)} +
                            watch.AsLeftWithin({{Channel(0) + kChVolumeWord, Channel(0) + kChVolumeWord + 4},
                                                {Channel(0) + kChRequests, Channel(0) + kChRequests + 2},
                                                {Channel(1) + kChVolumeWord, Channel(1) + kChVolumeWord + 4},
                                                {Channel(1) + kChRequests, Channel(1) + kChRequests + 2}}));
        EXPECT_EQ(Peek32(Channel(0) + kChVolumeWord), Volume(99, 120, 90));
        EXPECT_TRUE(streamEvents.empty());
    }
}

TEST_F(StreamsTest, CloseStopsReleasesAndWaitsForTheWorker) {
    // Bytes after the flags the close sets hold their own values.
    Put8(kStreamB + kSmKind2Closed, 0x5A), Put8(kStreamB + kSmRemove16 + 1, 0x5A);
    Put8(kStreamB + kSmClearBuffer, 0x5A), Put8(kStreamB + kSmHeld, 0x5A);
    EXPECT_EQ(Call(SndStreamClose_routine, {kHandleB}).r0, 0u);
    EXPECT_EQ(Peek32(kStreamA + kSmNext), 0u) << "the worker took B out";
    EXPECT_EQ(Peek8(kStreamB + kSmPlaying), 0u);
    ExpectReleased(kStreamB);
    EXPECT_EQ(Peek8(kStreamB + kSmRemove), 1u);
    EXPECT_EQ(Peek8(kStreamB + kSmRemove16), 1u);
    EXPECT_EQ(Peek8(kStreamB + kSmKind2Closed), 0x5Au) << "not kind 2";
    EXPECT_EQ(Peek8(kStreamB + kSmRemove16 + 1), 0x5Au);
    EXPECT_EQ(Peek8(kStreamB + kSmClearBuffer), 0x5Au);
    EXPECT_EQ(Peek8(kStreamB + kSmHeld), 0u);
    EXPECT_EQ(Peek8(kStreamB + kSmClosing), 1u) << "the close is marked as asked";
    EXPECT_EQ(streamEvents, (std::vector<Event>{{kHandleB, kStreamStoppedEvent, 0, kHandleB + 0xE0}}));
    EXPECT_EQ(sleeps, (std::vector<u32>{4})) << "one wait for the worker";

    // A kind-2 stream that is not playing: no stop, straight to the removal.
    Put8(kStreamA + kSmKind, 2), Put8(kStreamA + kSmKind + 1, 0x5A), Put8(kStreamA + kSmPlaying, 0);
    Plant32(kStreamA + kSmLevel, 100u << 16 | 0x5A5A); // not stopped: the level stays whole
    Put8(kStreamA + kSmByte42, 0x5A), Put8(kStreamA + kSmHeld, 0x5A);
    streamEvents.clear();
    EXPECT_EQ(Call(SndStreamClose_routine, {kHandleA}).r0, 0u);
    EXPECT_EQ(Peek8(kStreamA + kSmKind2Closed), 1u);
    EXPECT_EQ(Peek32(kStreamA + kSmLevel), 100u << 16 | 0x5A5A);
    EXPECT_EQ(Peek8(kStreamA + kSmByte42), 0x5Au);
    ExpectReleased(kStreamA); // its channels ran
    EXPECT_EQ(Peek8(kStreamA + kSmHeld), 0u);
    EXPECT_TRUE(streamEvents.empty());
    EXPECT_EQ(Peek32(kMgr + kMgStreams), 0u);

    // Closed already: reported as (no stream, the handle, 0), nothing else done.
    callLog.calls.clear(), sleeps.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SndStreamClose_routine, {kHandleA}).r0, kNoStream);
        watch.ExpectChanges({watch.Kept(kGuard, 2)});
        ExpectCallList({{SndMgrEntryA_routine.address, {kNoStream, kHandleA, 0}}});
        EXPECT_TRUE(sleeps.empty());
    }

    // A stop event whose handler plays the stream again: the close asks again after each wait until it
    // has stopped, and only then hands it to the worker.
    MakeStream(kStreamA, kHandleA, 0);
    Plant32(kMgr + kMgStreams, kStreamA);
    streamEvents.clear();
    Fake(kEventRoutine, [this](u32* r) {
        streamEvents.push_back({r[0], r[1], r[2], r[3]});
        Put8(kStreamA + kSmPlaying, 1);
    });
    std::vector<std::vector<u32>> waits; // (time, whether the stream was marked to go by then)
    Fake(SysThreadSleep_routine.address, [this, &waits](u32* r) {
        waits.push_back({r[0], Peek8(kStreamA + kSmRemove)});
        if (Peek8(kStreamA + kSmPlaying) != 0) {
            Put8(kStreamA + kSmPlaying, 0);
            return;
        }
        if (Peek8(kStreamA + kSmRemove) == 1) Plant32(kMgr + kMgStreams, 0);
    });
    EXPECT_EQ(Call(SndStreamClose_routine, {kHandleA}).r0, 0u);
    EXPECT_EQ(waits, (std::vector<std::vector<u32>>{{4, 0}, {4, 1}})) << "one for the stop, then one for the worker";
    EXPECT_EQ(streamEvents, (std::vector<Event>{{kHandleA, kStreamStoppedEvent, 0, kHandleA + 0xE0}}));
    EXPECT_EQ(Peek32(kMgr + kMgStreams), 0u);

    // Listed but no longer active (the active query answers 0): the close still waits until the worker
    // has taken it out (the query's -177).
    MakeStream(kStreamA, kHandleA, 0);
    Put8(kStreamA + kSmActive, 0), Put8(kStreamA + kSmPlaying, 0);
    Plant32(kMgr + kMgStreams, kStreamA);
    waits.clear();
    EXPECT_EQ(Call(SndStreamClose_routine, {kHandleA}).r0, 0u);
    EXPECT_EQ(waits, (std::vector<std::vector<u32>>{{4, 1}})) << "one wait for the worker";
    EXPECT_EQ(Peek32(kMgr + kMgStreams), 0u);
}

TEST_F(StreamsTest, ASecondCloseReturnsAtOnce) {
    Put8(kStreamA + kSmClosing, 1);
    EXPECT_EQ(Call(SndStreamClose_routine, {kHandleA}).r0, 0u);
    EXPECT_EQ(Peek8(kStreamA + kSmPlaying), 1u);
    EXPECT_EQ(Peek8(kStreamA + kSmRemove), 0u);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(Peek16(kGuard), kGuardIdle);
}

TEST_F(StreamsTest, CloseAllClosesEveryPositiveHandle) {
    const u32 kStreamC = kEngineData + 0x3000;
    MakeStream(kStreamC, 0x80000001, 4);
    Plant32(kStreamB + kSmNext, kStreamC);
    const u32 kStreamD = kEngineData + 0x3400; // a handle of 0 is none
    MakeStream(kStreamD, 0, 4);
    Plant32(kStreamC + kSmNext, kStreamD);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(SndStreamCloseAll_routine, {});
    // The closes' own bytes are the streams', the list's and the engine block's stopped channels and
    // alarm (their test's); the negative handle's stream is left alone.
    watch.ExpectChanges(watch.AsLeftWithin({{kBlock, kChannels + kChannelCount * kChannelBytes},
                                            {kStreamA, kStreamA + 0x100},
                                            {kStreamB, kStreamB + 0x100},
                                            {kMgr + kMgStreams, kMgr + kMgStreams + 4}}) +
                        std::vector<ChangedBytes>{watch.Kept(kGuard, 2)});
    EXPECT_EQ(Peek32(kMgr + kMgStreams), kStreamC) << "a negative handle is not closed";
    EXPECT_EQ(Peek8(kStreamA + kSmRemove), 1u);
    EXPECT_EQ(Peek8(kStreamB + kSmRemove), 1u);
    EXPECT_EQ(Peek8(kStreamC + kSmRemove), 0u);
    EXPECT_EQ(Peek8(kStreamD + kSmRemove), 0u);
    ExpectCallsTo(SndMgrEntryA_routine, {}); // no error reported for a handle that finds no stream
}

TEST_F(StreamsTest, FreeBuffersHandsEverythingBack) {
    Fake(kReleaseRoutine, [this](u32* r) { released.push_back({r[0], r[1]}); });
    Plant32(kMgr + kMgRelease, kReleaseRoutine), Plant32(kMgr + kMgReleaseArg, 0x00A17777);
    Plant32(kMgr + kMgBlock236, 0x02310000), Plant32(kMgr + kMgBlock440, 0x02311000);
    Plant32(kMgr + kMgBuffer24, 0x02320010), Plant32(kMgr + kMgBuffer28, 0x02330010);
    Plant32(kMgr + kMgBuffer36, 0x02340010);
    EXPECT_EQ(CallChanging(SndMgrBufferRelease_routine, {0x02350010}, {}), 0x02350010u);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released.back(), (std::pair<u32, u32>{0x00A17777, 0x02350000}))
        << "(the manager's argument, the block)";
    {
        MemoryWatch watch = WatchMemory();
        Call(SndMgrFreeBuffers_routine, {});
        std::vector<ChangedBytes> rows;
        for (u32 w : {kMgStreams, kMgBlock236, kMgBlock440, kMgBuffer24, kMgBuffer28, kMgBuffer36})
            rows.push_back(At32(kMgr + w, 0));
        rows.push_back(watch.Kept(kGuard, 2));
        watch.ExpectChanges(rows);
    }
    EXPECT_EQ(frees, (std::vector<u32>{kStreamA, kStreamB, 0x02310000, 0x02311000}));
    using Pairs = std::vector<std::pair<u32, u32>>;
    EXPECT_EQ(
        released,
        (Pairs{
            {0x00A17777, 0x02350000}, {0x00A17777, 0x02340000}, {0x00A17777, 0x02320000}, {0x00A17777, 0x02330000}}));
    // Everything was cleared: a second shut-down hands nothing back twice.
    frees.clear(), released.clear();
    MemoryWatch watch = WatchMemory();
    Call(SndMgrFreeBuffers_routine, {});
    std::vector<ChangedBytes> rows = {watch.Kept(kGuard, 2)}; // the words are cleared again all the same
    for (u32 w : {kMgStreams, kMgBlock236, kMgBlock440, kMgBuffer24, kMgBuffer28, kMgBuffer36})
        rows.push_back(At32(kMgr + w, 0));
    watch.ExpectChanges(rows);
    EXPECT_TRUE(frees.empty());
    EXPECT_TRUE(released.empty());
}

} // namespace
} // namespace streams_test
