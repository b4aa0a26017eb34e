// The animation step against hand-worked frame tables: durations at steps of
// 1 and 2, looping back to the loop frame with a random pause (the game's
// 16-bit generator as the oracle), finishing, pausing, and the tick's order.
#include "game/main/objects/tests/record_fixture.h"

namespace animation_test {
namespace {

using namespace objtest;

// Frames of 3, 2 and 1 units showing images 0, 1, 2; the loop frame is 1.
ResourceSpec Spec() {
    ResourceSpec s;
    s.groups = {{{{{3, 0x01, 0, 0, 0, 0, 0}, {2, 0x02, 1, 0, 0, 0, 0}, {1, 0x40, 2, 0, 0, 0, 0}, {0}},
                  {{0, 0, 0, 0, 0, 0, 0}}},
                 1}};
    s.sprites = {{{-1, 0, 0, 0x0800, 0}}, {{-1, 0, 0, 0x0800, 0}}, {{-1, 0, 0, 0x0800, 0}}};
    s.image = false;
    return s;
}

class AnimationTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        NewRecord(kRec, Load(Spec()));
        // The display's sprite path finds the record's panel (target 0: panel 1) and its format's mode,
        // though nothing is submitted.
        Plant32(0x0201CF54, kPanelHolder), Plant32(kPanelHolder, kPanels);
        Plant32(0x0201CF4C, kTargets), Plant32(kTargets, 1);
        Plant32(0x0201CF50, kModes);
        for (u32 f = 0; f < 16; f++) Put16(kModes + 2 * f, 1);
    }
    static constexpr u32 kPanelHolder = 0x021C0000, kTargets = 0x021C0010, kModes = 0x021C0040, kPanels = 0x021C1000;
    void Start(u32 loop, u32 mask = 0, u32 sequence = 0) { Setup(kRec, sequence, 0, 0, 0, mask, loop); }
    // Images after each of n steps; a step changes nothing but the record and
    // the random generator's state.
    std::vector<s32> Steps(u32 n) {
        std::vector<s32> out;
        for (u32 i = 0; i < n; i++) {
            MemoryWatch watch = WatchMemory();
            Call(ObjRecSubUpdate_routine, {kRec});
            watch.ExpectChanges({{kRec, Bytes(kRec, kObjRecSize)}, At16(kRandState, Peek16(kRandState))});
            out.push_back(Image(kRec));
        }
        return out;
    }
};

TEST_F(AnimationTest, FramesLastTheirDurationAtTheRecordsStep) {
    struct Case {
        u32 step, loop;
        std::vector<s32> images;
        u32 finishedAfter; // steps until bit 13, 0 for never
    };
    const Case cases[] = {
        {1, 1, {0, 0, 0, 1, 1, 2, 1, 1, 2, 1}, 0},
        {2, 1, {0, 0, 1, 2, 1, 2, 1, 2}, 0},
        {1, 0, {0, 0, 0, 1, 1, 2, 2, 2, 2}, 7},
        {3, 0, {0, 1, 2, 2, 2}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " loop " << c.loop);
        Start(c.loop);
        Put16(kRec + kObjStep, c.step);
        std::vector<s32> images;
        u32 finished = 0;
        for (u32 i = 0; i < c.images.size(); i++) {
            Call(ObjRecSubUpdate_routine, {kRec});
            images.push_back(Image(kRec));
            if (!finished && (State(kRec) & kStateFinished)) finished = i + 1;
        }
        EXPECT_EQ(images, c.images);
        EXPECT_EQ(finished, c.finishedAfter);
    }
    // A step of 2 on a frame of 3: 3, then 1, then 0 (not -1), and the next frame.
    Start(1);
    Put16(kRec + kObjStep, 2);
    std::vector<u32> times;
    for (int i = 0; i < 3; i++) {
        Call(ObjRecSubUpdate_routine, {kRec});
        times.push_back(Peek16(kRec + kObjFrameTime));
    }
    EXPECT_EQ(times, (std::vector<u32>{3, 1, 2})) << "the third step applied image 1's frame";
}

TEST_F(AnimationTest, CountersPastAByteCountDownWhole) {
    // A frame shown, then the step, delay, frame time and elapsed count past a byte: each is read and
    // stored as the whole halfword (the halfword past the elapsed count is not its own).
    struct Case {
        const char* what;
        u32 delay, frameTime, step;
        u32 counter, left; // the counter that counts down and what is left of it
        u32 image = 0;     // the frame shown: any image number from 0 up runs the counters
    };
    const Case cases[] = {
        {"a delay counts down first", 0x0130, 0x0150, 0x0120, kObjDelay, 0x0010},
        {"a delay whose low byte is 0", 0x0100, 0x0150, 0x0120, kObjDelay, 0},
        {"then the frame time", 0, 0x0150, 0x0120, kObjFrameTime, 0x0030},
        {"a frame time whose low byte is 0", 0, 0x0100, 0x0020, kObjFrameTime, 0x00E0},
        {"a frame time left with its low byte past the sign bit", 0, 0x01A0, 0x0020, kObjFrameTime, 0x0180},
        // The counters and the step are signed halfwords.
        {"a delay past the sign bit is below 0: it ends", 0x9000, 0x0150, 0x0001, kObjDelay, 0},
        {"a step below 0 lengthens the delay", 0x0005, 0x0150, 0xFFFE, kObjDelay, 0x0007},
        {"a step below 0 lengthens the frame time", 0, 0x0150, 0xFFF0, kObjFrameTime, 0x0160},
        {"even a frame time of 1", 0, 0x0001, 0xFFFF, kObjFrameTime, 0x0002},
        {"an image number whose low byte is past the sign bit still counts", 0, 0x0150, 0x0020, kObjFrameTime, 0x0130,
         0x0180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(1);
        Call(ObjRecSubUpdate_routine, {kRec});
        ASSERT_EQ(Image(kRec), 0);
        Put16(kRec + kObjDelay, c.delay), Put16(kRec + kObjFrameTime, c.frameTime);
        Put16(kRec + kObjElapsed, 0x01F0), Put16(kRec + kObjStep, c.step);
        Put16(kRec + kObjElapsed + 2, 0x5A5B), Put16(kRec + kObjImage, c.image);
        MemoryWatch watch = WatchMemory();
        Call(ObjRecSubUpdate_routine, {kRec});
        watch.ExpectChanges({At16(kRec + kObjElapsed, (0x01F0 + c.step) & 0xFFFF), At16(kRec + c.counter, c.left)});
    }
    // A frame time the step takes past the sign bit is below 0: the next frame is applied at once.
    Start(1);
    Call(ObjRecSubUpdate_routine, {kRec});
    Put16(kRec + kObjDelay, 0), Put16(kRec + kObjFrameTime, 0x7FF0), Put16(kRec + kObjStep, 0xFFE0);
    Call(ObjRecSubUpdate_routine, {kRec});
    EXPECT_EQ(Image(kRec), 1);
    EXPECT_EQ(Peek16(kRec + kObjFrameTime), 2u) << "image 1's frame";
}

TEST_F(AnimationTest, FinishedSequencesHoldTheirLastFrame) {
    Start(0);
    Steps(6);
    Put16(kRec + kObjDisplay, 0x8A61); // the state's neighbour, which finishing leaves
    Steps(1);
    EXPECT_EQ(State(kRec), kStateLive | kStateFinished | kStateFrameChanged);
    EXPECT_EQ(Peek16(kRec + kObjDisplay), 0x8A61u);
    EXPECT_EQ(Call(ObjRecIsRunning_routine, {kRec}).r0, 0u);
    const std::vector<u8> before = Bytes(kRec, kObjRecSize);
    Steps(3);
    EXPECT_EQ(Bytes(kRec, kObjRecSize), before) << "further steps change nothing";
    // The flags of the frame shown, and of every frame since set-up.
    EXPECT_EQ(Peek32(kRec + kObjFlags), 0x40u);
    EXPECT_EQ(Peek32(kRec + kObjFlagsSeen), 0x43u);
    // A sequence that is only its end marker has nothing to show.
    Start(0, 0, 1);
    Steps(1);
    EXPECT_EQ(Image(kRec), -1);
    EXPECT_TRUE(State(kRec) & kStateFinished);
}

TEST_F(AnimationTest, TheLoopFramePausesForARandomDelay) {
    constexpr u32 kSeed = 0x1242; // its next value gives a delay of 23
    Put16(kRandState, kSeed);
    Start(1, 0x1F);
    Put16(kRec + kObjFormat, 1); // the format beside the loop frame index is none of it
    EXPECT_EQ(Peek16(kRec + kObjDelay), 0x1Fu) << "set-up starts with the mask as the delay";
    Steps(1);
    EXPECT_EQ(Image(kRec), 0);
    EXPECT_EQ(Peek16(kRec + kObjDelay), 0x1Fu) << "the first frame does not wait";
    Put16(kRec + kObjDelay, 0);
    Steps(6); // the seventh step reaches the end marker and loops
    const u32 next = (kSeed * 109 + 1021) & 0xFFFF;
    const u32 delay = next & 0x1F;
    ASSERT_EQ(delay, 23u);
    EXPECT_EQ(Peek16(kRandState), next);
    EXPECT_EQ(Peek16(kRec + kObjDelay), delay);
    EXPECT_EQ(Image(kRec), 1) << "the loop frame is applied at once";
    // The delay runs first, the elapsed time grows, the frame's time waits.
    const u32 elapsed = Peek16(kRec + kObjElapsed);
    for (u32 i = 0; i < delay; i++) {
        Call(ObjRecSubUpdate_routine, {kRec});
        EXPECT_EQ(Peek16(kRec + kObjFrameTime), 2u);
    }
    EXPECT_EQ(Peek16(kRec + kObjDelay), 0u);
    EXPECT_EQ(Peek16(kRec + kObjElapsed), elapsed + delay);
    EXPECT_EQ(Steps(2), (std::vector<s32>{1, 2}));
}

TEST_F(AnimationTest, PausingFreezesTimeButNotTheFirstFrame) {
    Start(1);
    Put16(kRec + kObjFrameTime, 100);
    Put16(kRec + kObjDelay, 50);
    Call(ObjRecSetPaused_routine, {kRec, 1});
    Steps(1);
    EXPECT_EQ(Image(kRec), 0) << "the first frame comes whatever the counters hold";
    const std::vector<u8> before = Bytes(kRec, kObjRecSize);
    Steps(4);
    EXPECT_EQ(Bytes(kRec, kObjRecSize), before);
    Call(ObjRecSetPaused_routine, {kRec, 0});
    Steps(1);
    EXPECT_EQ(Peek16(kRec + kObjElapsed), 1u);
    EXPECT_EQ(Peek16(kRec + kObjDelay), 49u);
}

TEST_F(AnimationTest, TheTickShowsBeforeItSteps) {
    Start(1);
    Put16(kRec + kObjDisplay, Peek16(kRec + kObjDisplay) | kDisplayNoSubmit);
    // Tick by tick: the image shown (+60) and the image after the step (+58).
    std::vector<std::pair<s32, s32>> seen;
    for (int i = 0; i < 6; i++) {
        MemoryWatch watch = WatchMemory();
        Call(ObjRecTick_routine, {kRec});
        watch.ExpectChanges({{kRec, Bytes(kRec, kObjRecSize)}}); // nothing submitted: the record only
        seen.push_back({S16(kRec + kObjShown), Image(kRec)});
    }
    const std::vector<std::pair<s32, s32>> expected = {{0, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 1}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(State(kRec) & kStateFrameChanged, kStateFrameChanged) << "set by the last step's frame";
    // Bit 4 keeps the step out of the tick; the display still runs.
    Put16(kRec + kObjDisplay, Peek16(kRec + kObjDisplay) | kDisplayNoStep);
    // Held: the step's fields (frame time, delay, elapsed, the frame pointer) stay as they were.
    const std::vector<u8> stepFields = Bytes(kRec + kObjFrameTime, kObjOverride - kObjFrameTime);
    const u32 next = Peek32(kRec + kObjNextFrame);
    for (int i = 0; i < 4; i++) {
        Call(ObjRecTick_routine, {kRec});
        EXPECT_EQ(Bytes(kRec + kObjFrameTime, kObjOverride - kObjFrameTime), stepFields) << i;
        EXPECT_EQ(Peek32(kRec + kObjNextFrame), next) << i;
    }
    EXPECT_EQ(Image(kRec), 1);
    EXPECT_EQ(S16(kRec + kObjShown), 1);
    EXPECT_EQ(State(kRec) & kStateFrameChanged, 0u) << "cleared by the display";
}

TEST_F(AnimationTest, AFrameEntryIsCopiedFieldByField) {
    // Over a record of distinct bytes, a frame whose duration and flags bytes and halfwords have their
    // top bits set: every field lands at its own offset, read unsigned, and nothing else changes.
    // The frame ends past a 64 KiB boundary, so the next-frame word changes its upper half.
    constexpr u32 kOwn = 0x021D0000, kFrame = 0x021DFFF8;
    PlantDistinct(kOwn, kObjRecSize, 0x31);
    PlantBytes(kFrame, {0x90, 0x85, 0x23, 0x81, 0xF0, 0xFF, 0x02, 0x01, 0x04, 0x83, 0x06, 0x05});
    Plant32(kOwn + kObjNextFrame, kFrame);
    Put16(kOwn + kObjState, 0x9123), Plant32(kOwn + kObjFlagsSeen, 0x40302010); // the bits the frame adds clear
    const u32 state = Peek16(kOwn + kObjState), seen = Peek32(kOwn + kObjFlagsSeen);
    MemoryWatch watch = WatchMemory();
    Call(ObjRecApplyFrame_routine, {kOwn, kFrame});
    watch.ExpectChanges({At16(kOwn + kObjState, state | kStateFrameChanged), At16(kOwn + kObjFrameTime, 0x90),
                         At16(kOwn + kObjImage, 0x8123), At16(kOwn + kObjOffsetX, 0xFFF0),
                         At16(kOwn + kObjOffsetY, 0x0102), At16(kOwn + kObjValue36, 0x8304),
                         At16(kOwn + kObjValue38, 0x0506), At32(kOwn + kObjFlags, 0x85),
                         At32(kOwn + kObjFlagsSeen, seen | 0x85), At32(kOwn + kObjNextFrame, kFrame + kFrameSize)});
    // The flags seen keep their upper bytes at any width: the store shows it is a word.
    watch.ExpectFieldWidths([](u32 a) -> u32 {
        return a == kOwn + kObjFlags || a == kOwn + kObjFlagsSeen || a == kOwn + kObjNextFrame ? 4 : 0;
    });
}

} // namespace
} // namespace animation_test
