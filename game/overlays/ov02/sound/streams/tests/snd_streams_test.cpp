// The stream players and channel sets on a real console: the real posters,
// volume conversion, sleep-chain veneers, list and fader; the queue's post
// entry, its tags, the mutexes and the request purge recorded.
#include <gtest/gtest.h>

#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace snd_streams_test {
namespace {
using namespace ov02test;
using V = std::vector<u32>;

class Ov2SndStreamsTest : public Ov2Test {
protected:
    static constexpr u32 kStrms = 0x02108000, kTable = 0x02106000, kChanTable = 0x02106200, kVolBytes = 0x02106400,
                         kChanList = 0x02106800, kMasks = 0x02106820, kMutex = 0x02106840, kWorkerCell = 0x02106880,
                         kWorker = 0x02109000, kRequests = 0x021068A0, kSlots = 0x021068C0, kHandle = 0x02106900;
    static constexpr u32 kAddA = 0x02107800, kAddB = 0x02107840, kRemoveA = 0x02107880, kRemoveB = 0x021078C0,
                         kCloseRoutine = 0x02107900, kShutdownRoutine = 0x02107940;

    void SetUp() override {
        Ov2Test::SetUp();
        Double(HookDivS32_routine.address, [] {
            fentest::SignedDivide(recomp.regs);
            fen::ReturnToLr();
        });
        Plant32(kStrmArrayPool, kStrms), Plant32(kStrmVolumeTablePool, kTable), Plant32(kChanTablePool, kChanTable);
        Plant32(kChanSetListPool, kChanList), Plant32(kStrmMutexPool, kMutex);
        Plant32(kStrmWorkerPoolClose, kWorkerCell), Plant32(kStrmWorkerPoolShutdown, kWorkerCell);
        Plant32(kWorkerCell, kWorker), Plant32(kStrmRequestsPool, kRequests);
        for (u32 w : {kSndMasksResetPool, kSndMasksUnlockPool, kSndMasksAlarmPool}) Plant32(w, kMasks);
        Fill(kStrms, kStrmCount * kStrmBytes, 0);
        for (u32 v = 0; v < 128; v++) Put16(kTable + 2 * v, static_cast<u32>(2 * static_cast<s32>(v) - 260));
        for (u32 ch = 0; ch < 16; ch++)
            Plant32(kChanTable + 8 * ch + 4, static_cast<u32>(-10 * static_cast<s32>(ch)));
        // The level-to-volume conversion's minimum and byte table: byte i = i AND 0x7F.
        Plant32(0x0207D5A8, static_cast<u32>(-723)), Plant32(0x0207D5AC, kVolBytes);
        for (u32 i = 0; i < 724; i++) Put8(kVolBytes + i, i & 0x7F);
        Plant32(0x0207D3CC, kSlots), Fill(kSlots, 96, 0);
        Call(Ov2ListInit_routine, {kChanList, 0});
        // The sleep chains' veneer targets: (chain head, record).
        for (auto [word, target] : {std::pair{0x0208261Cu, kAddA},
                                    {0x02082634u, kAddB},
                                    {0x0208264Cu, kRemoveA},
                                    {0x02082664u, kRemoveB}}) {
            Plant32(word, target);
            Fake(target, [this, target](u32* r) { events.push_back({target, r[1]}); });
        }
        Fake(SysArm7CmdPost_routine.address, [this](u32* r) {
            posts.push_back({r[0], r[1], r[2], r[3], RecompRead32(r[fen::SP])});
        });
        Fake(SysArm7CmdCurrentTag_routine.address, [this](u32*) {
            events.push_back({0x7A6, 0});
            return 5u;
        });
        Returns(SysArm7CmdFlush_routine.address, 1);
        Fake(SysArm7CmdTagDone_routine.address, [this](u32* r) {
            tagsAsked.push_back(r[0]);
            return 1u;
        });
        Fake(SysMutexLock_routine.address, [this](u32* r) { events.push_back({0x10C, r[0]}); });
        Fake(SysMutexUnlock_routine.address, [this](u32* r) { events.push_back({0x11Cu, r[0]}); });
        Fake(Ov2SndStrmPurgeRequests_routine.address, [this](u32* r) { events.push_back({0x9C, r[0], r[1]}); });
        Fake(kCloseRoutine, [this](u32* r) {
            events.push_back({0xC1, r[0]});
            r[1] = r[2] = r[3] = 0xBAD; // a routine's scratch registers come back as it leaves them
        });
        Fake(kShutdownRoutine, [this](u32* r) { events.push_back({0x5D, r[0]}); });
    }
    static u32 S(u32 i) { return kStrms + i * kStrmBytes; }
    // The players' flag, count and mask words are stored whole: a flag cleared or set in the low half
    // leaves the same bytes from a halfword store, which shows only here.
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a < kStrms || a >= S(kStrmCount)) return 0;
            const u32 at = (a - kStrms) % kStrmBytes;
            for (u32 word : {kStrmFlags, kStrmKeep, kStrmReady, kStrmChanRefs, kChanFlags, kChanLevel, kChanAlarm,
                             kChanMask, kChanCount})
                if (at == word) return 4;
            return 0;
        });
    }
    // An active stream on channels 2 and 5 with alarm 3, in the channel-set list; its keep-playing
    // word non-zero in its upper half only.
    void PlantStream(u32 s, u32 flags) {
        Plant32(s + kStrmFlags, flags);
        Plant32(s + kStrmKeep, 0x10000);
        Plant32(s + kChanFlags, kChanInUse);
        Plant32(s + kChanAlarm, 3), Plant32(s + kChanMask, 0x24), Plant32(s + kChanCount, 2);
        Put8(s + kChanNumbers, 2), Put8(s + kChanNumbers + 1, 5);
        Plant32(s + kStrmVolumeA, 127), Plant32(s + kStrmVolumeB, 127);
        Plant32(s + kStrmFader + kFaderTarget, 0x7F00);
        Plant32(s + kStrmChanRefs, 1);
        Plant32(s + kStrmHandle, kHandle), Plant32(kHandle, s);
        Plant32(s + kStrmCloseRoutine, kCloseRoutine), Plant32(s + kStrmShutdown, kShutdownRoutine);
        Call(Ov2ListAppend_routine, {kChanList, s});
    }
    // The command-20 record the layer sends for a channel at a level (host model
    // of the conversion: clamp, byte table at 723 + level, shift by the level's band).
    static V Volume(u32 ch, s32 level) {
        level += -10 * static_cast<s32>(ch);
        if (level < -723) level = -723;
        if (level > 0) level = 0;
        const u32 shift = level < -240 ? 3 : level < -120 ? 2 : level < -60 ? 1 : 0;
        return {20, 1u << ch, static_cast<u32>(723 + level) & 0x7F, shift, 0};
    }
    void Frame() { Call(Ov2SndStrmFrame_routine, {}); }
    std::vector<V> posts, events;
    std::vector<u32> tagsAsked;
};

TEST_F(Ov2SndStreamsTest, RequestedStartWaitsForReadyThenRunsTheVolume) {
    const u32 s = S(1);
    // Flags of its upper half (no state bits) are kept whole through the start.
    PlantStream(s, 0x5A000000 | kStrmActive | kStrmStartRequested);
    // The last of the four players is walked too: a playing one there steps its fader.
    PlantStream(S(3), kStrmActive | kStrmPlaying);
    // Its counter below the frames as a signed count, at its level already.
    Plant32(S(3) + kStrmFader + kFaderOrigin, 0x7F00);
    Plant32(S(3) + kStrmFader + kFaderFrames, 4), Plant32(S(3) + kStrmFader + kFaderCounter, 0xFFFFFFFF);
    Plant32(S(3) + kStrmLevel, static_cast<u32>(-18));
    CallChanging(Ov2SndStrmFrame_routine, {}, {At32(S(3) + kStrmFader + kFaderCounter, 0)});
    EXPECT_TRUE(posts.empty());
    Plant32(s + kStrmReady, 0x10000); // not 0, though its low half is
    // Started: the flags, the timer's running flag, the new level in the stream and its channel set.
    CallChanging(Ov2SndStrmFrame_routine, {},
                 {At32(s + kStrmFlags, 0x5A000000 | kStrmActive | kStrmPlaying),
                  At32(s + kChanFlags, kChanInUse | kChanRunning), At32(s + kStrmLevel, static_cast<u32>(-18)),
                  At32(s + kChanLevel, static_cast<u32>(-18)), At32(S(3) + kStrmFader + kFaderCounter, 1)});
    EXPECT_EQ(events, (std::vector<V>{{kAddA, s + kChanSleepA}, {kAddB, s + kChanSleepB}}));
    // 3 x T[127] = -18, per channel with its table offset.
    EXPECT_EQ(posts, (std::vector<V>{{12, 0x24, 0, 1u << 3, 0}, Volume(2, -18), Volume(5, -18)}));
    EXPECT_EQ(static_cast<s32>(Peek32(s + kStrmLevel)), -18);
    EXPECT_EQ(static_cast<s32>(Peek32(s + kChanLevel)), -18);
    posts.clear();
    Frame(); // unchanged: nothing
    EXPECT_TRUE(posts.empty());
    Plant32(s + kStrmVolumeA, 0); // T[0] = -260: -272 in all
    Frame();
    EXPECT_EQ(posts, (std::vector<V>{Volume(2, -272), Volume(5, -272)}));
}

TEST_F(Ov2SndStreamsTest, TimerStartRegistersTheSleepRecordsOnce) {
    const u32 s = S(0);
    PlantStream(s, kStrmActive);
    Plant32(s + kChanAlarm, 40); // shifted out: no alarm
    Plant32(s + kChanFlags, 0xF0F0F0F0 & ~kChanRunning);
    CallChanging(Ov2SndStrmTimerStart_routine, {s}, {At32(s + kChanFlags, 0xF0F0F0F0 | kChanRunning)});
    CallChanging(Ov2SndStrmTimerStart_routine, {s}, {});
    EXPECT_EQ(posts, (std::vector<V>{{12, 0x24, 0, 0, 0}, {12, 0x24, 0, 0, 0}}));
    EXPECT_EQ(events, (std::vector<V>{{kAddA, s + kChanSleepA}, {kAddB, s + kChanSleepB}}));
}

// Keep-playing dropped: the whole close path, in its order.
TEST_F(Ov2SndStreamsTest, CloseStopsFreesAndShutsDownUnderBothMutexes) {
    const u32 s = S(2), other = S(3);
    PlantStream(other, kStrmActive);
    // Both flag words with bits of their upper halves, which every clear keeps.
    PlantStream(s, 0x5A000000 | kStrmActive | kStrmPlaying);
    Plant32(s + kChanFlags, 0xA5000000 | kChanInUse | kChanRunning);
    Plant32(kMasks + kSndMaskAlarm, 0xFF0000FF), Plant32(kMasks + kSndMaskChannels, 0xA50000FF);
    Plant32(other + kStrmKeep, 1);
    Plant32(s + kStrmKeep, 0);
    MemoryWatch watch = WatchMemory();
    Frame();
    // The closed stream's set out of the list, its alarm and channels given back, the stream detached and
    // cleared; the other stream untouched but for its link.
    watch.ExpectChanges({At32(kChanList + kListLast, other), At32(kChanList + kListCount, 1),
                         At32(other + kLinkNext, 0), At32(s + kLinkPrev, 0), At32(s + kLinkNext, 0),
                         At8(kSlots + 12 * 3 + 8, 1), At32(kMasks + kSndMaskAlarm, 0xFF0000F7),
                         At32(kMasks + kSndMaskChannels, 0xA50000DB), At32(s + kChanFlags, 0xA5000000),
                         At32(s + kChanMask, 0), At32(s + kChanCount, 0), At32(s + kStrmChanRefs, 0),
                         At32(s + kStrmFlags, 0x5A000000), At32(s + kStrmHandle, 0), At32(kHandle, 0)});
    CheckStoreWidths(watch);
    EXPECT_EQ(events, (std::vector<V>{{0x10C, kMutex},
                                      {0x10C, kWorker + kWorkerMutex},
                                      {kRemoveA, s + kChanSleepA},
                                      {kRemoveB, s + kChanSleepB},
                                      {0x7A6, 0},
                                      {0xC1, s},
                                      {0x5D, s},
                                      {0x9C, kRequests, s},
                                      {0x9C, kWorker + kWorkerRequests, s},
                                      {0x11Cu, kMutex},
                                      {0x11Cu, kWorker + kWorkerMutex}}));
    EXPECT_EQ(posts, (std::vector<V>{{13, 0x24, 0, 1u << 3, 0}, {27, 0x24, 0, 0, 0}}));
    EXPECT_EQ(tagsAsked, std::vector<u32>{5}) << "the wait is for the tag current before the flush";
    EXPECT_EQ(Peek8(kSlots + 12 * 3 + 8), 1u); // the alarm's counter
    EXPECT_EQ(Peek32(kMasks + kSndMaskAlarm), 0xFF0000F7u);
    EXPECT_EQ(Peek32(kMasks + kSndMaskChannels), 0xA50000DBu);
    EXPECT_EQ(Peek32(s + kChanFlags), 0xA5000000u);
    EXPECT_EQ((V{Peek32(s + kChanMask), Peek32(s + kChanCount), Peek32(s + kStrmChanRefs)}), (V{0, 0, 0}));
    EXPECT_EQ(Peek32(s + kStrmFlags), 0x5A000000u);
    EXPECT_EQ(Peek32(kHandle), 0u);
    EXPECT_EQ(Peek32(s + kStrmHandle), 0u);
    EXPECT_EQ(Call(Ov2ListNext_routine, {kChanList, 0}).r0, other); // only the other set is left
    EXPECT_EQ(Call(Ov2ListNext_routine, {kChanList, other}).r0, 0u);
}

TEST_F(Ov2SndStreamsTest, CloseOfAnInactiveStreamOnlyTakesTheMutexes) {
    Plant32(kWorkerCell, 0); // no worker
    CallChanging(Ov2SndStrmClose_routine, {S(0)}, {});
    EXPECT_EQ(events, (std::vector<V>{{0x10C, kMutex}, {0x11Cu, kMutex}}));
    EXPECT_TRUE(posts.empty());
}

TEST_F(Ov2SndStreamsTest, DetachClearsTheHandleBothWaysAndTheRunningFlags) {
    for (bool handle : {true, false}) {
        SCOPED_TRACE(handle);
        const u32 s = S(0);
        PlantStream(s, 0x5A0001F0 | kStrmActive | kStrmPlaying | kStrmStartRequested | kStrmStopAtFadeEnd);
        if (!handle) PlantZero(s + kStrmHandle, 4); // no handle names the stream
        std::vector<ChangedBytes> want = {At32(s + kStrmFlags, 0x5A0001F0 | kStrmStopAtFadeEnd)};
        if (handle) want.push_back(At32(kHandle, 0)), want.push_back(At32(s + kStrmHandle, 0));
        MemoryWatch watch = WatchMemory();
        Call(Ov2SndStrmDetach_routine, {s});
        watch.ExpectChanges(want);
        CheckStoreWidths(watch);
    }
}

TEST_F(Ov2SndStreamsTest, FadeEndClosesOnlyWithItsFlag) {
    const u32 s = S(0);
    PlantStream(s, kStrmActive | kStrmPlaying);
    Frame(); // fader done at once, but no stop flag
    EXPECT_EQ(Peek32(s + kStrmFlags), kStrmActive | kStrmPlaying);
    Plant32(s + kStrmFlags, kStrmActive | kStrmPlaying | kStrmStopAtFadeEnd);
    Frame();
    EXPECT_EQ(Peek32(s + kStrmFlags), kStrmStopAtFadeEnd);
    EXPECT_EQ(Peek32(kHandle), 0u);
}

TEST_F(Ov2SndStreamsTest, ChannelReferencesCountDownToTheFree) {
    const u32 s = S(0);
    PlantStream(s, kStrmActive);
    Plant32(kMasks + kSndMaskChannels, 0xA5A5A5A5);
    Plant32(s + kStrmChanRefs, 0);
    CallChanging(Ov2SndStrmChannelsDrop_routine, {s}, {});
    Plant32(s + kStrmChanRefs, 0x10000); // the count is a word
    CallChanging(Ov2SndStrmChannelsDrop_routine, {s}, {At32(s + kStrmChanRefs, 0xFFFF)});
    Plant32(s + kStrmChanRefs, 2);
    CallChanging(Ov2SndStrmChannelsDrop_routine, {s}, {At32(s + kStrmChanRefs, 1)});
    EXPECT_TRUE(posts.empty());
    // The last reference: the set's channels unlocked and its mask and count cleared.
    CallChanging(Ov2SndStrmChannelsDrop_routine, {s},
                 {At32(s + kStrmChanRefs, 0), At32(kMasks + kSndMaskChannels, 0xA5A5A581), At32(s + kChanMask, 0),
                  At32(s + kChanCount, 0)});
    EXPECT_EQ(posts, (std::vector<V>{{27, 0x24, 0, 0, 0}}));
}

TEST_F(Ov2SndStreamsTest, StopOfASetNotRunningOnlyFreesIt) {
    const u32 s = S(0);
    PlantStream(s, kStrmActive);
    Plant32(s + kChanFlags, 0xF0F0F0F0 | kChanInUse); // other flags kept
    Plant32(kMasks + kSndMaskAlarm, 0xFF);
    // Freed only: the alarm given back, the set out of the list (its only member), in use cleared.
    CallChanging(Ov2SndStrmStopIfActive_routine, {s},
                 {At32(kMasks + kSndMaskAlarm, 0xF7), At32(kChanList + kListFirst, 0), At32(kChanList + kListLast, 0),
                  At32(kChanList + kListCount, 0), At32(s + kLinkPrev, 0), At32(s + kLinkNext, 0),
                  At32(s + kChanFlags, 0xF0F0F0F0)});
    EXPECT_TRUE(posts.empty());
    Plant32(s + kChanFlags, 0xF0F0F0F0);
    CallChanging(Ov2SndStrmStopIfActive_routine, {s}, {}); // not in use any more: nothing
    EXPECT_TRUE(events.empty());
}

} // namespace
} // namespace snd_streams_test
