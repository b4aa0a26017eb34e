// The capture record on a real console: real posters, fader, fills and
// cache flushes; the queue's post entry, its tags and the message queue
// recorded.
#include <gtest/gtest.h>

#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace snd_capture_test {
namespace {
using namespace ov02test;
using V = std::vector<u32>;

class Ov2SndCaptureTest : public Ov2Test {
protected:
    static constexpr u32 kCtl = 0x02108000, kCap = 0x02108100, kMasks = 0x02108200, kQueue = 0x02108300,
                         kSlots = 0x02108400, kBufA = 0x02109000, kBufB = 0x02109400;

    void SetUp() override {
        Ov2Test::SetUp();
        Double(HookDivS32_routine.address, [] {
            fentest::SignedDivide(recomp.regs);
            fen::ReturnToLr();
        });
        for (u32 w : {kCapCtlPoolReset, kCapCtlPoolFrame, kCapCtlPoolStop, kCapCtlPoolPause, kCapCtlPoolResume})
            Plant32(w, kCtl);
        for (u32 w : {kCapPoolFrame, kCapPoolStop, kCapPoolPause, kCapPoolResume}) Plant32(w, kCap);
        Plant32(kCapQueuePool, kQueue);
        for (u32 w : {kSndMasksResetPool, kSndMasksUnlockPool, kSndMasksAlarmPool}) Plant32(w, kMasks);
        Plant32(kSndMaskCapturePool, kMasks + kSndMaskCapture);
        Plant32(0x0207D3CC, kSlots), Fill(kSlots, 96, 0);
        Fill(kCtl, 0x80, 0), Fill(kCap, 0x60, 0);
        Plant32(kCtl + kCapCtlActive, 0x10000); // active: a whole word, set in its upper half only
        Plant32(kCap + kCapWord0, 0x77A566C3), Plant32(kCap + kCapWord28, 0x88000088);
        Plant32(kCap + kCapBufferA, kBufA), Plant32(kCap + kCapBufferB, kBufB), Plant32(kCap + kCapBufferBytes, 0x40);
        Plant32(kCap + kCapLocked, 0x0C), Plant32(kCap + kCapChannels, 0x0C), Plant32(kCap + kCapUnits, 0x3);
        Plant32(kCap + kCapAlarm, 2);
        Plant32(kCap + kCapFader + kFaderTarget, 0x7F00), Plant32(kCap + kCapFader + kFaderFrames, 2);
        Plant32(kMasks + kSndMaskCapture, 0xF), Plant32(kMasks + kSndMaskAlarm, 0xF),
            Plant32(kMasks + kSndMaskChannels, 0xFF);
        Fake(SysArm7CmdPost_routine.address, [this](u32* r) {
            events.push_back({r[0], r[1], r[2], r[3], RecompRead32(r[fen::SP])});
        });
        Fake(SysArm7CmdCurrentTag_routine.address, [this](u32*) {
            events.push_back({0x7A6});
            return 3u;
        });
        Fake(SysArm7CmdFlush_routine.address, [this](u32* r) {
            events.push_back({0xF1, r[0]});
            return 1u;
        });
        Returns(SysArm7CmdTagDone_routine.address, 1);
        // SysMessageReceive (queue, out, flags): two messages left, then empty.
        Fake(SysMessageReceive_routine.address, [this](u32* r) {
            events.push_back({0x3E, r[0], r[1], r[2]});
            return left > 0 ? (left--, 1u) : 0u;
        });
    }
    std::vector<V> events;
    u32 left = 2;
};

TEST_F(Ov2SndCaptureTest, ResetClearsTheControlWords) {
    // Every byte of each word set, so a narrower clear leaves one behind.
    Plant32(kCtl, 0x9A8B7C55), Plant32(kCtl + 4, 0x9C8D7E99), Plant32(kCtl + kCapCtlActive, 0x8D7C6B01);
    MemoryWatch watch = WatchMemory();
    Call(Ov2SndCaptureReset_routine, {});
    watch.ExpectChanges({At32(kCtl, 0), At32(kCtl + kCapCtlActive, 0)}); // the word between them kept
}

// 0 -> 127 over two frames: 63, then the stop in the frame the fade ends.
TEST_F(Ov2SndCaptureTest, FrameSendsTheVolumeAndStopsAtTheFadeEnd) {
    Plant32(kCap + kCapVolume, static_cast<u32>(-128)); // an earlier level, replaced whole
    Call(Ov2SndCaptureFrame_routine, {});
    EXPECT_EQ(events, (std::vector<V>{{20, 0x0C, 63, 0, 0}}));
    EXPECT_EQ(Peek32(kCap + kCapVolume), 63u);
    events.clear();
    Plant32(kCap + kCapFader + kFaderCounter, 0); // the same value again: nothing
    Call(Ov2SndCaptureFrame_routine, {});
    EXPECT_TRUE(events.empty());
    Plant32(kCap + kCapStopAtFadeEnd, 0x10000); // a whole word too
    Call(Ov2SndCaptureFrame_routine, {});
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0], (V{13, 0x0C, 0x3, 1u << 2, 0}));
    EXPECT_EQ(Peek32(kCap + kCapVolume), 63u);
    EXPECT_EQ(Peek32(kCap + kCapWord0), 0u);
}

TEST_F(Ov2SndCaptureTest, FrameSkipsOtherKindsAndInactiveCaptures) {
    for (u32 kind : {2u, 0x10000u}) { // the kind is a whole word
        Plant32(kCap + kCapKind, kind);
        MemoryWatch other = WatchMemory();
        Call(Ov2SndCaptureFrame_routine, {});
        other.ExpectUnchanged();
    }
    Plant32(kCap + kCapKind, 0), Plant32(kCtl + kCapCtlActive, 0);
    MemoryWatch inactive = WatchMemory();
    Call(Ov2SndCaptureFrame_routine, {});
    Call(Ov2SndCaptureStop_routine, {});
    Call(Ov2SndCapturePause_routine, {});
    Call(Ov2SndCaptureResume_routine, {});
    inactive.ExpectUnchanged();
    EXPECT_TRUE(events.empty());
}

TEST_F(Ov2SndCaptureTest, StopWaitsDrainsAndGivesEverythingBack) {
    Plant32(kCap + kCapKind, 1);
    // Alarm 0 is an alarm too: only a negative number means none.
    for (u32 alarm : {2u, 0u}) {
        SCOPED_TRACE(alarm);
        events.clear(), left = 2;
        Plant32(kCap + kCapAlarm, alarm), Plant32(kCap + kCapWord0, 0x77A566C3);
        Plant32(kMasks + kSndMaskCapture, 0xF), Plant32(kMasks + kSndMaskAlarm, 0xF),
            Plant32(kMasks + kSndMaskChannels, 0xFF);
        const u32 alarmsLeft = 0xF & ~(1u << alarm);
        MemoryWatch watch = WatchMemory();
        Call(Ov2SndCaptureStop_routine, {});
        // The alarm's sequence count up, the units, alarm and channels given back from the masks,
        // the record's first word cleared; the control's active word left as it is.
        watch.ExpectChanges({At8(kSlots + 12 * alarm + 8, 1), At32(kMasks + kSndMaskCapture, 0xC),
                             At32(kMasks + kSndMaskAlarm, alarmsLeft), At32(kMasks + kSndMaskChannels, 0xF3),
                             At32(kCap + kCapWord0, 0)});
        EXPECT_EQ(events, (std::vector<V>{{13, 0x0C, 0x3, 1u << alarm, 0},
                                          {0x7A6},
                                          {0xF1, 1},
                                          {0x3E, kQueue, 0, 0},
                                          {0x3E, kQueue, 0, 0},
                                          {0x3E, kQueue, 0, 0},
                                          {27, 0x0C, 0, 0, 0},
                                          {25, 0, 0, 0, 0}}));
        EXPECT_EQ(Peek8(kSlots + 12 * alarm + 8), 1u);
        EXPECT_EQ(
            (V{Peek32(kMasks + kSndMaskCapture), Peek32(kMasks + kSndMaskAlarm), Peek32(kMasks + kSndMaskChannels)}),
            (V{0xC, alarmsLeft, 0xF3}));
        EXPECT_EQ(Peek32(kCap + kCapWord0), 0u);
        EXPECT_EQ(Peek32(kCtl + kCapCtlActive), 0x10000u); // left as it is
    }
}

TEST_F(Ov2SndCaptureTest, StopWithoutAlarmNeitherWaitsNorDrains) {
    // Neither kind undoes the set-up: kind 1 is the whole word, not its low half.
    for (u32 kind : {2u, 0x10001u}) {
        SCOPED_TRACE(kind);
        events.clear();
        Plant32(kCap + kCapAlarm, 0xFFFFFFFF);
        Plant32(kCap + kCapKind, kind);
        Plant32(kCap + kCapUnits, 0), Plant32(kCap + kCapLocked, 0);
        Plant32(kCap + kCapWord0, 0x77A566C3);
        MemoryWatch watch = WatchMemory();
        Call(Ov2SndCaptureStop_routine, {});
        watch.ExpectChanges({At32(kCap + kCapWord0, 0)}); // the masks keep everything
        EXPECT_EQ(events, (std::vector<V>{{13, 0x0C, 0, 0, 0}}));
        EXPECT_EQ(
            (V{Peek32(kMasks + kSndMaskCapture), Peek32(kMasks + kSndMaskAlarm), Peek32(kMasks + kSndMaskChannels)}),
            (V{0xF, 0xF, 0xFF}));
    }
}

TEST_F(Ov2SndCaptureTest, PauseWaitsAndResumeStartsOnClearedBuffers) {
    MemoryWatch pause = WatchMemory();
    Call(Ov2SndCapturePause_routine, {});
    pause.ExpectChanges({At8(kSlots + 12 * 2 + 8, 1)}); // alarm 2's sequence count, as at a stop; nothing given back
    EXPECT_EQ(events, (std::vector<V>{{13, 0x0C, 0x3, 1u << 2, 0}, {0x7A6}, {0xF1, 1}}));
    // The wait is for the tag current when the stop was posted.
    ExpectCallsTo(SysArm7CmdTagDone_routine.address, {{3}});
    events.clear();
    Fill(kBufA - 4, 0x48, 0xAB), Fill(kBufB - 4, 0x48, 0xAB);
    // Each cleared buffer is written back for the ARM7 before the capture starts on it.
    Fake(SysDCacheFlushRange_routine.address, [this](u32* r) { events.push_back({0xDC, r[0], r[1]}); });
    MemoryWatch resume = WatchMemory();
    Call(Ov2SndCaptureResume_routine, {});
    // Both buffers cleared to their last byte, the record's word +28 cleared.
    resume.ExpectChanges({ZerosAt(kBufA, 0x40), ZerosAt(kBufB, 0x40), At32(kCap + kCapWord28, 0)});
    EXPECT_EQ(events, (std::vector<V>{{0xDC, kBufA, 0x40}, {0xDC, kBufB, 0x40}, {12, 0x0C, 0x3, 1u << 2, 0}}));
    // Buffers past 64 KiB are cleared and written back whole.
    const u32 bufA = 0x02140000, bufB = 0x02160000, bytes = 0x10040;
    Plant32(kCap + kCapBufferA, bufA), Plant32(kCap + kCapBufferB, bufB), Plant32(kCap + kCapBufferBytes, bytes);
    Fill(bufA, bytes + 4, 0xAB), Fill(bufB, bytes + 4, 0xAB), Plant32(kCap + kCapWord28, 0x88000088);
    events.clear();
    MemoryWatch large = WatchMemory();
    Call(Ov2SndCaptureResume_routine, {});
    large.ExpectChanges({ZerosAt(bufA, bytes), ZerosAt(bufB, bytes), At32(kCap + kCapWord28, 0)});
    EXPECT_EQ(events, (std::vector<V>{{0xDC, bufA, bytes}, {0xDC, bufB, bytes}, {12, 0x0C, 0x3, 1u << 2, 0}}));
}

} // namespace
} // namespace snd_capture_test
