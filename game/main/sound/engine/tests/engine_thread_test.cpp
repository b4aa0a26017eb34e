// The engine thread with its sleep and the hardware counter doubled: a stand-
// in waker that clears the waiting flag and drops the run flag after some
// ticks, scripted counter values for the load meter (wrap, peak hold, switch
// off). A note that a sequence plays reaches the ARM7 within its own tick.
// Then the thread wakers and the stream threads' stop.
#include <algorithm>
#include <bit>

#include "game/main/sound/sequencer/tests/sequence_fixture.h"

namespace engine_thread_test {
namespace {
using namespace soundtest;

constexpr u32 kEngineThread = 0x02292000, kStreamThread = 0x02292100, kFirstThread = 0x02292200,
              kSecondThread = 0x02292300, kBankAt = kEngineData + 0x1000;

float F(u32 bits) { return std::bit_cast<float>(bits); }
u32 Bits(float f) { return std::bit_cast<u32>(f); }

class EngineThreadTest : public SequenceTest {
protected:
    void SetUp() override {
        SequenceTest::SetUp();
        Plant32(0x02071158, Bits(1.0f)); // the load scale
        // The soft-float division's reciprocal estimates (ROM bytes): the value
        // at the middle of each run of divisors, rounded, at most 255.
        for (u32 i = 256; i < 512; i++) Put8(0x0208F1E8 + i, std::min<u32>(255, ((1u << 18) / (2 * i + 1) + 1) / 2));
        Put8(kWork + kWorkRunFlag, 1);
        Fake(SysThreadSleepOn_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 0u);
            EXPECT_EQ(Peek8(kWork + kWorkWaiting), 1u) << "the flag is up before the sleep";
            Put8(kWork + kWorkWaiting, 0);
            peaks.push_back(F(Peek32(kWork + kWorkLoadPeak)));
            holds.push_back(static_cast<s16>(Peek16(kHoldBlock + kLoadPeakHold)));
            if (++sleeps == wakeUps) Put8(kWork + kWorkRunFlag, 0);
        });
        Fake(SysRegRead16B_routine.address, [this](u32*) {
            const u32 v = counter.empty() ? 0 : counter.front();
            if (!counter.empty()) counter.pop_front();
            return v;
        });
    }
    // Runs the thread until it has been woken `n` times; the last wake-up
    // finds the run flag down.
    void Run(u32 n) {
        sleeps = 0, wakeUps = n;
        Call(SndEngThreadMain_routine, {});
    }
    u32 CountOf(u32 address) { return callLog.Count(address); }

    u32 sleeps = 0, wakeUps = 0;
    std::deque<u32> counter;
    std::vector<float> peaks;
    std::vector<s16> holds;
};

TEST_F(EngineThreadTest, EachWakeUpIsOneTickAndTheNotesOfATickGoOutInIt) {
    Instrument one{127, {Region{}}, {}};
    MakeBank(kBankAt, 9, {{1, 1, 0, 0x100, 0, 0x40}}, {one}, {{0, 0, 0, 5, 0, 3, 0, 0}});
    Call(SndTrackSetBank_routine, {Track(player, 0), 9});
    MakeSequence({{100, 0x60, 5, kRest8, 250}});
    // The same record heads both lists: it steps twice a tick.
    Plant32(kBlock + kBlkSeqListA, kSeq), Plant32(kBlock + kBlkSeqListB, kSeq);
    Plant32(kBlock + kBlkTicks, 0x0001FFFE); // a word counter, about to carry past its low halfword
    Run(4);
    EXPECT_EQ(sleeps, 4u);
    EXPECT_EQ(Peek32(kBlock + kBlkTicks), 0x00020001u);
    EXPECT_EQ(Peek32(kSeq + kSqSteps), 6u);
    ExpectCallsTo(SysArm7CmdWait_routine, {{0}, {0}, {0}});
    ExpectCallsTo(SysArm7CmdFlush_routine, {{0}, {0}, {0}});
    EXPECT_EQ(CountOf(SysRegRead16B_routine.address), 0u) << "the meter is off";
    // The first tick: wait, the note's commands, flush.
    const std::vector<u32> order = CallOrder();
    std::vector<u32> queue;
    for (u32 a : order)
        if (a == SysArm7CmdWait_routine.address || a == SysArm7CmdPost_routine.address ||
            a == SysArm7CmdFlush_routine.address)
            queue.push_back(a);
    ASSERT_GE(queue.size(), 3u);
    EXPECT_EQ(queue.front(), SysArm7CmdWait_routine.address);
    EXPECT_EQ(queue[1], SysArm7CmdPost_routine.address) << "the voice starts within the tick";
    const auto firstFlush = std::find(queue.begin(), queue.end(), SysArm7CmdFlush_routine.address);
    EXPECT_EQ(std::count(queue.begin(), firstFlush, SysArm7CmdWait_routine.address), 1);
    for (u32 w : {kWorkLoad, kWorkLoadPeak, kWorkTickStart, kWorkTickEnd}) EXPECT_EQ(Peek32(kWork + w), 0u);
}

TEST_F(EngineThreadTest, TheLiveInputIsPumpedOnlyWhileTheVariableIsSet) {
    // Low halfword 0: only the variable's upper half says it is set.
    const u32 live = 0x022B0000;
    Fill(live, 160, 0);
    Plant32(live + kLiPlayer, player);
    PlantBytes(live + kLiRing, {0x90, 60, 100});
    Put8(live + kLiUnread, 3);
    Run(2);
    EXPECT_TRUE(HeldKeys(Track(player, 0)).empty()) << "no live input";
    EXPECT_EQ(Peek8(live + kLiUnread), 3u);
    Plant32(kLiveCell, live);
    Put8(kWork + kWorkRunFlag, 1);
    Run(2);
    EXPECT_EQ(HeldKeys(Track(player, 0)), (std::vector<u32>{60}));
}

TEST_F(EngineThreadTest, AThreadWokenWithTheRunFlagDownEndsWithoutATick) {
    Plant32(kBlock + kBlkTicks, 40);
    Put8(kWork + kWorkWaiting, 0x5A);
    // The waiting flag raised for the sleep (the waker lowers it and the run flag): nothing else.
    MemoryWatch watch = WatchMemory();
    Run(1);
    watch.ExpectChanges({At8(kWork + kWorkWaiting, 0), At8(kWork + kWorkRunFlag, 0)});
    watch.ExpectStores({{kWork + kWorkWaiting, 1, 1}});
    EXPECT_EQ(CountOf(SysArm7CmdWait_routine.address), 0u);
    EXPECT_EQ(CountOf(SysArm7CmdFlush_routine.address), 0u);
}

TEST_F(EngineThreadTest, TheLoadIsWorkOverPeriodAcrossTheCounterWrap) {
    Put8(kWork + kWorkMeterOn, 1), Put8(kWork + kWorkMeterOn + 1, 0x5A); // the flag is a byte
    Plant32(0x02071158, Bits(100.0f));
    Plant32(kWork + kWorkTickStart, 0xFFF0), Plant32(kWork + kWorkTickEnd, 0x0010);
    counter = {0x0020};
    Run(1); // the meter runs at the wake-up, before the run flag is read
    EXPECT_EQ(Peek32(kWork + kWorkLoad), Bits(32.0f / 48.0f * 100.0f));
    EXPECT_EQ(Peek32(kWork + kWorkTickStart), 0x20u);
    EXPECT_EQ(Peek32(kWork + kWorkTickEnd), 0x10u);
    EXPECT_EQ(Peek32(kWork + kWorkLoadPeak), Bits(32.0f / 48.0f * 100.0f));
}

TEST_F(EngineThreadTest, AStillCounterGivesANanLoadThatIsNoNewPeak) {
    Put8(kWork + kWorkMeterOn, 1);
    // A hold run out (-1) clears the peak and counts on below it, a whole halfword.
    const struct { u32 hold, peak, holdAfter; } cases[] = {{5, Bits(0.25f), 4}, {0xFFFF, 0, 0xFFFE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hold);
        Plant32(kWork + kWorkTickStart, 0x40), Plant32(kWork + kWorkTickEnd, 0x40);
        Plant32(kWork + kWorkLoadPeak, Bits(0.25f));
        Put16(kHoldBlock + kLoadPeakHold, c.hold);
        counter = {0x40};
        Run(1);
        EXPECT_EQ(Peek32(kWork + kWorkLoad), 0x7FFFFFFFu) << "0 / 0";
        EXPECT_EQ(Peek32(kWork + kWorkLoadPeak), c.peak) << "unordered: the peak is not lower";
        EXPECT_EQ(Peek16(kHoldBlock + kLoadPeakHold), c.holdAfter);
    }
}

TEST_F(EngineThreadTest, APeakIsHeldForAHundredTicksThenTakesTheLoadAgain) {
    Put8(kWork + kWorkMeterOn, 1), Put8(kWork + kWorkMeterOn + 1, 0x5A); // the flag is a byte
    PlantZero(kHoldBlock + kLoadPeakHold, 2);                            // no peak held yet
    // Ticks 100 counts apart; the work of tick t shows in the load of tick t + 1:
    // 90 in tick 1, 50 after.
    for (u32 t = 1; t <= 110; t++) counter.push_back(100 * t), counter.push_back(100 * t + (t == 1 ? 90 : 50));
    Run(105); // 104 ticks; peaks[k] and holds[k] are read after tick k
    EXPECT_EQ(peaks[1], 0.0f);
    EXPECT_EQ(holds[1], -1) << "tick 1: no new peak, the counter runs below 0";
    EXPECT_FLOAT_EQ(peaks[2], 0.9f);
    EXPECT_EQ(holds[2], 99);
    for (u32 k = 3; k <= 102; k++) EXPECT_FLOAT_EQ(peaks[k], 0.9f) << k;
    EXPECT_EQ(holds[102], -1);
    EXPECT_FLOAT_EQ(peaks[103], 0.5f) << "cleared at the 101st tick after the peak, then the load";
    EXPECT_EQ(holds[103], 99);
    EXPECT_FLOAT_EQ(F(Peek32(kWork + kWorkLoad)), 0.5f);
}

TEST_F(EngineThreadTest, WithTheMeterOffItsFieldsKeep) {
    for (u32 w : {kWorkLoad, kWorkLoadPeak, kWorkTickStart, kWorkTickEnd}) Plant32(kWork + w, 0x1234 + w);
    Put16(kHoldBlock + kLoadPeakHold, 7);
    Run(3);
    for (u32 w : {kWorkLoad, kWorkLoadPeak, kWorkTickStart, kWorkTickEnd}) EXPECT_EQ(Peek32(kWork + w), 0x1234 + w);
    EXPECT_EQ(Peek16(kHoldBlock + kLoadPeakHold), 7u);
    EXPECT_EQ(CountOf(SysRegRead16B_routine.address), 0u);
}

class WakersTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Plant32(0x02071010, kEngineThread), Plant32(0x0206FDDC, kStreamThread);
        Plant32(0x0206FE54, kFirstThread), Plant32(0x0206FE58, kSecondThread);
        Spy(SysThreadWakeupDirect_routine.address);
        Fake(SysThreadJoin_routine.address,
             [this](u32*) { joinSaw.push_back(Bytes(kStreamFlags + kStfSecondRun, 2)); });
    }
    std::vector<u32> Woken() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(SysThreadWakeupDirect_routine.address)) out.push_back(c.r0);
        return out;
    }
    std::vector<std::vector<u8>> joinSaw;
};

TEST_F(WakersTest, TheEngineWakerWakesOnlyAWaitingRunningThread) {
    struct Case {
        u8 run, waiting;
        bool wakes;
        u8 waitingAfter;
    } cases[] = {{1, 1, true, 0}, {0, 1, false, 1}, {1, 0, false, 0}, {1, 2, false, 2}};
    for (const Case& c : cases) {
        callLog.calls.clear();
        SCOPED_TRACE(testing::Message() << +c.run << +c.waiting);
        Put8(kWork + kWorkRunFlag, c.run), Put8(kWork + kWorkWaiting, c.waiting);
        MemoryWatch watch = WatchMemory();
        Call(SndEngThreadWake_routine, {});
        ExpectCallList(c.wakes ? std::vector<CallRow>{{SysThreadWakeupDirect_routine.address, {kEngineThread}}}
                               : std::vector<CallRow>{});
        if (c.wakes)
            watch.ExpectChanges({At8(kWork + kWorkWaiting, c.waitingAfter)});
        else
            watch.ExpectUnchanged();
    }
}

TEST_F(WakersTest, TheStreamWakerAndTheThreadsStop) {
    Fill(kStreamFlags, 256, 0);
    Put8(kStreamFlags + kStfFirstRun, 1), Put8(kStreamFlags + kStfSecondRun, 1);
    CallChanging(SndStreamAlarmWake_routine, {}, {});
    EXPECT_EQ(Woken(), (std::vector<u32>{kStreamThread}));

    Put8(kBlock + kBlkAlarmStart, 0x0F), Put8(kBlock + kBlkAlarmStop, 0x10);
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        Call(SndStreamThreadsStop_routine, {});
        // The alarm bits 1 and 2 moved from the start to the stop byte; each
        // thread's run flag down and its stop request up.
        watch.ExpectChanges({At8(kBlock + kBlkAlarmStart, 0x09),
                             At8(kBlock + kBlkAlarmStop, 0x16),
                             {kStreamFlags + kStfFirstRun, {0, 1}},
                             {kStreamFlags + kStfSecondRun, {0, 1}}});
        ExpectCallList({{SysThreadWakeupDirect_routine.address, {kFirstThread}},
                        {SysThreadJoin_routine.address, {kFirstThread}},
                        {SysThreadWakeupDirect_routine.address, {kSecondThread}},
                        {SysThreadJoin_routine.address, {kSecondThread}}});
    }
    EXPECT_EQ(joinSaw[0], (std::vector<u8>{1, 0})) << "the second thread runs on while the first is joined";

    callLog.calls.clear();
    CallChanging(SndStreamAlarmWake_routine, {}, {});
    EXPECT_TRUE(Woken().empty()) << "nothing to wake after the stop";
    Put8(kStreamFlags + kStfSecondRun, 1);
    CallChanging(SndStreamAlarmWake_routine, {}, {});
    EXPECT_TRUE(Woken().empty()) << "a stop request of the first thread is enough";
}

} // namespace
} // namespace engine_thread_test
