// The hardware masks, the catch-up wait and the fader, on a real console:
// posters run for real and the queue's post entry records what reaches it.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"
#include "game/declarations/hooks.h"

namespace snd_commands_test {
namespace {
using namespace ov02test;

class Ov2SndCommandsTest : public Ov2Test {
protected:
    static constexpr u32 kMasks = 0x02104000, kFader = 0x02104100;

    void SetUp() override {
        Ov2Test::SetUp();
        // The runtime's divider hook, through the kit's own signed division.
        Double(HookDivS32_routine.address, [] {
            fentest::SignedDivide(recomp.regs);
            fen::ReturnToLr();
        });
        for (u32 pool : {kSndMasksResetPool, kSndMasksUnlockPool, kSndMasksAlarmPool}) Plant32(pool, kMasks);
        Plant32(kSndMaskCapturePool, kMasks + kSndMaskCapture);
        // SysArm7CmdPost (id, four words: r1, r2, r3, the stack word) queues a record.
        Fake(SysArm7CmdPost_routine.address, [this](u32* r) {
            posts.push_back({r[0], r[1], r[2], r[3], RecompRead32(r[fen::SP])});
        });
    }
    void PlantMasks(u32 capture, u32 alarm, u32 channels) {
        Plant32(kMasks + kSndMaskCapture, capture);
        Plant32(kMasks + kSndMaskAlarm, alarm);
        Plant32(kMasks + kSndMaskChannels, channels);
    }
    std::vector<u32> Masks() {
        return {Peek32(kMasks + kSndMaskCapture), Peek32(kMasks + kSndMaskAlarm), Peek32(kMasks + kSndMaskChannels)};
    }
    void PlantFader(s32 origin, s32 target, s32 counter, s32 frames) {
        Plant32(kFader + kFaderOrigin, static_cast<u32>(origin));
        Plant32(kFader + kFaderTarget, static_cast<u32>(target));
        Plant32(kFader + kFaderCounter, static_cast<u32>(counter));
        Plant32(kFader + kFaderFrames, static_cast<u32>(frames));
    }
    s32 Get() { return static_cast<s32>(Call(Ov2SndFaderGet_routine, {kFader}).r0); }
    std::vector<std::vector<u32>> posts;
};

TEST_F(Ov2SndCommandsTest, ResetClearsEveryMaskWord) {
    Plant32(kMasks + 12, 0x5A5A5A5A);
    PlantMasks(0x8000000F, 0xFF0000FF, 0xFFFF0001); // each word's every byte set to show a narrow clear
    MemoryWatch watch = WatchMemory();
    Call(Ov2SndHwMaskReset_routine, {});
    // The three words, none past them.
    watch.ExpectChanges(
        {At32(kMasks + kSndMaskCapture, 0), At32(kMasks + kSndMaskAlarm, 0), At32(kMasks + kSndMaskChannels, 0)});
}

TEST_F(Ov2SndCommandsTest, UnlockPostsCommand27AndClearsOnlyThoseChannels) {
    PlantMasks(0x3, 0x5, 0xF0F0F0F0);
    MemoryWatch watch = WatchMemory();
    Call(Ov2SndChannelsUnlock_routine, {0x80F000F1});
    watch.ExpectChanges({At32(kMasks + kSndMaskChannels, 0x7000F000)});
    ExpectCallsTo(SysArm7CmdPost_routine.address, {{27, 0x80F000F1, 0, 0, 0}}); // (id, four words)
}

TEST_F(Ov2SndCommandsTest, UnlockOfNoChannelsPostsNothing) {
    PlantMasks(0x3, 0x5, 0xF0F0);
    MemoryWatch watch = WatchMemory();
    Call(Ov2SndChannelsUnlock_routine, {0});
    watch.ExpectUnchanged();
    EXPECT_TRUE(posts.empty());
}

TEST_F(Ov2SndCommandsTest, CaptureReleaseClearsItsBitsOnly) {
    PlantMasks(0xF000000F, 0xF00F, 0xF0F0);
    MemoryWatch watch = WatchMemory();
    Call(Ov2SndCaptureRelease_routine, {0x80000005});
    watch.ExpectChanges({At32(kMasks + kSndMaskCapture, 0x7000000A)});
    EXPECT_TRUE(posts.empty());
}

// The alarm number shifts as a register shift does: the low byte counts, and
// 32 or more clears nothing.
TEST_F(Ov2SndCommandsTest, AlarmReleaseFollowsTheRegisterShiftRule) {
    struct Case {
        u32 n, left;
    } cases[] = {
        {3, 0xFFFFFFF7},  {0, 0xFFFFFFFE},   {31, 0x7FFFFFFF},    {32, 0xFFFFFFFF},
        {40, 0xFFFFFFFF}, {255, 0xFFFFFFFF}, {0x103, 0xFFFFFFF7}, {0xFFFFFF00, 0xFFFFFFFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        PlantMasks(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        MemoryWatch watch = WatchMemory();
        Call(Ov2SndAlarmRelease_routine, {c.n});
        watch.ExpectChanges({At32(kMasks + kSndMaskAlarm, c.left)});
    }
}

// The tag is read before the flush, the flush waits until the batch is sent,
// and the real wait asks after that tag (done at once here).
TEST_F(Ov2SndCommandsTest, SyncWaitsForTheTagReadBeforeTheFlush) {
    Returns(SysArm7CmdCurrentTag_routine.address, 0x1234);
    Returns(SysArm7CmdFlush_routine.address, 1);
    Returns(SysArm7CmdTagDone_routine.address, 1);
    MemoryWatch watch = WatchMemory();
    Call(Ov2SndSync_routine, {});
    watch.ExpectUnchanged();
    // The flush (flags: may wait) and the wait for the tag read first.
    ExpectCallList({{SysArm7CmdCurrentTag_routine.address, {}},
                    {SysArm7CmdFlush_routine.address, {1}},
                    {SysArm7CmdTagDone_routine.address, {0x1234}}});
}

TEST_F(Ov2SndCommandsTest, InitZeroesAllFourWords) {
    PlantFader(1, 2, 3, 4);
    MemoryWatch watch = WatchMemory();
    Call(Ov2SndFaderInit_routine, {kFader});
    watch.ExpectChanges({ZerosAt(kFader, kFaderBytes)});
}

// Hand-worked values: origin + (target - origin) x counter / frames, the
// product wrapping in 32 bits and the quotient truncated toward zero.
TEST_F(Ov2SndCommandsTest, GetInterpolatesWithTruncationAndWrap) {
    struct Case {
        s32 origin, target, counter, frames, value;
    } cases[] = {
        {0, 0x7F00, 0, 1, 0},
        {0, 0x7F00, 1, 1, 0x7F00},
        {0x7F00, 0, 1, 3, 21675},               // 32512 - 10837
        {0, 100, 1, 3, 33},                     // 33.3 truncated
        {100, 0, 1, 3, 67},                     // 100 + (-100/3 = -33)
        {0, 7, 2, 4, 3},                        // 14 / 4
        {0, -7, 1, 2, -3},                      // toward zero, not -4
        {5, 9, 10, 4, 9},                       // counter past frames: the target
        {5, 9, 0, 0, 9},                        // frames 0
        {5, 9, 0, -3, 9},                       // negative frames
        {0, 0x10000, 0x10000, 0x20000, 0},      // 0x10000 x 0x10000 wraps to 0
        {0, 0x40000000, 3, 4, -0x40000000 / 4}, // 0xC0000000 as s32, divided
        {5, 0x12345, 10, 4, 0x12345},           // a target past a halfword, whole
        {0x10000, 0x1001E, 1, 3, 0x1000A},      // an origin past a halfword, whole
    };
    for (const Case& c : cases) {
        PlantFader(c.origin, c.target, c.counter, c.frames);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Get(), c.value) << c.origin << " " << c.target << " " << c.counter << " " << c.frames;
        watch.ExpectUnchanged();
    }
}

TEST_F(Ov2SndCommandsTest, StepCountsUpToTheFramesAndDoneFollows) {
    struct Case {
        s32 counter, frames, after;
        u32 doneBefore, doneAfter;
    } cases[] = {
        {0, 3, 1, 0, 0}, {2, 3, 3, 0, 1}, {3, 3, 3, 1, 1}, {0, 0, 0, 1, 1}, {0, -2, 0, 1, 1}, {-1, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        PlantFader(0, 0, c.counter, c.frames);
        SCOPED_TRACE(testing::Message() << c.counter << " " << c.frames);
        EXPECT_EQ(CallChanging(Ov2SndFaderDone_routine, {kFader}, {}), c.doneBefore);
        MemoryWatch watch = WatchMemory();
        Call(Ov2SndFaderStep_routine, {kFader});
        watch.ExpectChanges({At32(kFader + kFaderCounter, static_cast<u32>(c.after))});
        EXPECT_EQ(CallChanging(Ov2SndFaderDone_routine, {kFader}, {}), c.doneAfter) << c.counter << " " << c.frames;
    }
}

TEST_F(Ov2SndCommandsTest, SetStartsFromWhereTheFaderStands) {
    // A zeroed fader: origin 0.
    PlantFader(0, 0, 0, 0);
    Call(Ov2SndFaderSet_routine, {kFader, 0x7F00, 1});
    EXPECT_EQ(Get(), 0);
    Call(Ov2SndFaderStep_routine, {kFader});
    EXPECT_EQ(Get(), 0x7F00);
    // Mid-move: 0 -> 0x7F00 over 4 frames, one step in stands at 0x1FC0.
    PlantFader(0, 0x7F00, 1, 4);
    MemoryWatch watch = WatchMemory();
    Call(Ov2SndFaderSet_routine, {kFader, 0, 2});
    watch.ExpectChanges({At32(kFader + kFaderOrigin, 0x1FC0), At32(kFader + kFaderTarget, 0),
                         At32(kFader + kFaderCounter, 0), At32(kFader + kFaderFrames, 2)});
    Call(Ov2SndFaderStep_routine, {kFader});
    EXPECT_EQ(Get(), 0x0FE0);
    Call(Ov2SndFaderStep_routine, {kFader});
    EXPECT_EQ(Get(), 0);
    // Words past a halfword, old and new: a move that has run out stands at its
    // target, and all four words are replaced whole.
    PlantFader(0x5A5A5A5A, 0x12340000, 0x00030000, 0x00020000);
    MemoryWatch wide = WatchMemory();
    Call(Ov2SndFaderSet_routine, {kFader, 0x00056789, 0x00040003});
    wide.ExpectChanges({At32(kFader + kFaderOrigin, 0x12340000), At32(kFader + kFaderTarget, 0x00056789),
                        At32(kFader + kFaderCounter, 0), At32(kFader + kFaderFrames, 0x00040003)});
}

TEST_F(Ov2SndCommandsTest, VeneerJumpsThroughItsWordWithRegistersUnchanged) {
    constexpr u32 kTarget = 0x02380000;
    Plant32(0x0232BE10, kTarget);
    Spy(kTarget);
    Call(Ov2SndVeneer2be08_routine, {1, 2, 3, 4});
    ExpectCallsTo(kTarget, {{1, 2, 3, 4}});
}

} // namespace
} // namespace snd_commands_test
