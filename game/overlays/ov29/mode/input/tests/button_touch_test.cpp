// The touch record's per-frame update over sequences of pointer-input flags,
// with the main program's real snapshot routines and their real mutex behind
// it, and the small accessors of the button and touch records.
#include <vector>

#include "game/tests/fixture/grid_mode_state.h"
#include "game/tests/fixture/running_thread.h"

namespace button_touch_test {
namespace {
using namespace ov29test;

constexpr u32 kTouch = 0x02252000, kInput = 0x02252100, kInputState = 0x02252200, kGlobal = 0x02252300;
constexpr u32 kHistory = 0x02252400, kHistoryEntries = 0x02252500;
constexpr u32 kGestures = 36, kGestureFlag = 38, kHeldFrames = 40, kLatch = 44;
// The running thread's records and the snapshot's PrioMutex.
constexpr u32 kThreads = 0x02252800, kSnapshotMutex = 0x02252B00;

class ButtonTouchTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        for (u32 pool : {0x022E0C60u, 0x022E0C7Cu, 0x022E0C98u, 0x022E0CB4u}) Plant32(pool, kTouch);
        PlantZero(kTouch, kLatch + 4); // nothing held, no gesture, no latch: the mode's start
        Plant32(0x022E0B5C, kInputState);
        Plant32(0x02006C88, kInput); // the pointer-input record the snapshot copies
        Plant32(0x0204AE9C, kGlobal);
        Put8(kGlobal, 2);
        // The snapshot's mutex free, with the input module's ceiling of 32.
        thread = ov29real::PlantRunningThread(*nds, kThreads);
        ov29real::PlantPrioMutex(*nds, 0x02006C84, kSnapshotMutex, 32);
    }
    void Input(u32 flags) {
        Put16(kInput + 14, flags);
        for (u32 i = 0; i < 8; i++) Plant32(kInput + 24 + 4 * i, 0x100 + i);
    }
    struct Seen {
        u32 gestures, held, flag, latch;
        bool operator==(const Seen&) const = default;
    };
    Seen Frame(u32 flags) {
        Input(flags);
        // Nothing changes but the snapshot, the mutex and its thread (the
        // snapshot routines' own) and the four fields, each at its width:
        // their values are the caller's to check.
        fentest::MemoryWatch watch = WatchMemory();
        Call(ModeTouchUpdate_routine, {});
        watch.ExpectChanges(watch.AsLeftWithin({{kTouch, kTouch + kGestures + 2},
                                                {kTouch + kGestureFlag, kTouch + kGestureFlag + 1},
                                                {kTouch + kHeldFrames, kTouch + kHeldFrames + 4},
                                                {kTouch + kLatch, kTouch + kLatch + 1},
                                                {kThreads, kSnapshotMutex + 0x40}}));
        // A gesture bit or a count over a field that already holds its upper
        // bytes at 0 shows only by the width of the store.
        watch.ExpectFieldWidths([](u32 at) -> u32 {
            switch (at - kTouch) {
            case kGestures: return 2;
            case kHeldFrames: return 4;
            case kGestureFlag:
            case kLatch: return 1;
            default: return 0;
            }
        });
        // Left held, the input thread's next lock would wait for good.
        EXPECT_EQ(Peek32(kSnapshotMutex + ov29real::kMutexOwner), 0u) << "the snapshot's mutex is given back";
        EXPECT_EQ(Peek32(kSnapshotMutex + ov29real::kMutexCount), 0u);
        EXPECT_EQ(Peek32(thread.Thread() + ov29real::kThreadHeldFirst), 0u);
        return {Peek16(kTouch + kGestures), Peek32(kTouch + kHeldFrames), Peek8(kTouch + kGestureFlag),
                Peek8(kTouch + kLatch)};
    }
    ov29real::RunningThread thread{};
};

TEST_F(ButtonTouchTest, LongHoldGestureFromTheFifthFrame) {
    const std::vector<Seen> want = {{0, 1, 0, 0},    {0, 2, 0, 0},    {0, 3, 0, 0}, {0, 4, 0, 0},
                                    {0x40, 4, 1, 0}, {0x40, 4, 1, 0}, {0, 0, 0, 0}};
    std::vector<Seen> got;
    for (u32 flags : {0x40u, 0x40u, 0x40u, 0x40u, 0x40u, 0x40u, 0u}) got.push_back(Frame(flags));
    EXPECT_EQ(got, want);
    EXPECT_EQ(Peek32(kTouch + 4), 0x100u) << "the snapshot's points";
    EXPECT_EQ(Peek32(kTouch + 32), 0x107u);
}

TEST_F(ButtonTouchTest, GesturesFlagsAndLatch) {
    struct Step {
        u32 flags;
        Seen want;
    };
    // clang-format off
    const Step steps[] = {
        {0x0080,          {0x80, 0, 1, 0}},
        {0x1000,          {0, 0, 0, 0}},       // neither bit: flag and hold cleared
        {0x1040,          {0, 1, 0, 0}},
        {0x10C0,          {0x80, 0, 0, 0}},    // bit 7 wins and resets the hold
        {0x0040, {0, 1, 0, 0}}, {0x0040, {0, 2, 0, 0}}, {0x0040, {0, 3, 0, 0}}, {0x0040, {0, 4, 0, 0}},
        {0x1040,          {0x40, 4, 0, 0}},    // bit 12: the flag keeps its value
        {0x0080,          {0x80, 0, 1, 0}},
        {0x1080,          {0x80, 0, 1, 0}},
        {0x1040,          {0, 1, 1, 0}},
    };
    // clang-format on
    for (const Step& s : steps) EXPECT_EQ(Frame(s.flags), s.want) << std::hex << s.flags;

    // Over stale fields (the byte after the gesture flag its own) every
    // store shows whole: a tap and no touch clear the hold word, a long hold
    // counts the whole word (0x10003 is past four frames).
    const struct {
        u32 flags, held;
        Seen want;
    } stale[] = {
        {0x80, 0x5A5A0003, {0x80, 0, 1, 0}}, {0, 0x5A5A0003, {0, 0, 0, 0}}, {0x40, 0x10003, {0x40, 0x10003, 1, 0}}};
    for (const auto& c : stale) {
        PlantDistinct(kTouch + kGestures, 8, 0x21);
        Plant32(kTouch + kHeldFrames, c.held);
        EXPECT_EQ(Frame(c.flags), c.want) << std::hex << c.flags;
    }
    Put8(kTouch + kGestureFlag, 0);

    // The latch stays while bit 6 is held and clears once it is not.
    Put8(kTouch + kLatch + 1, 0x5A);
    CallChanging(TouchLatchSet_routine, {0x1C5}, {fentest::At8(kTouch + kLatch, 0xC5)}); // the latch's byte alone
    EXPECT_EQ(CallChanging(TouchLatchGet_routine, {}, {}), 0xC5u) << "an unsigned byte";
    CallChanging(TouchLatchSet_routine, {0x301}, {fentest::At8(kTouch + kLatch, 1)});
    EXPECT_EQ(CallChanging(TouchLatchGet_routine, {}, {}), 1u);
    EXPECT_EQ(Frame(0x40).latch, 1u);
    EXPECT_EQ(Frame(0x80).latch, 0u);
}

TEST_F(ButtonTouchTest, NoTouchInputOnlyClearsTheSnapshot) {
    Frame(0x40);
    Call(TouchLatchSet_routine, {5});
    Put16(kTouch + kGestures, 0x40);
    Put8(kTouch + kGestureFlag, 9);
    Put8(kGlobal, 1);
    const Seen seen = Frame(0x80);
    EXPECT_EQ(seen, (Seen{0x40, 1, 9, 5}));
    EXPECT_EQ(Peek16(kTouch), 0u);
    for (u32 w = 4; w <= 16; w += 4) EXPECT_EQ(Peek32(kTouch + w), 0xFFFFFFFFu) << w;
    EXPECT_EQ(Peek32(kTouch + 20), 0x104u) << "the third point is not part of the clear";
}

TEST_F(ButtonTouchTest, ResetPointsAndHoldCounters) {
    Plant32(0x020065A4, kHistory);
    Plant32(0x020065A8, kHistoryEntries);
    Frame(0x40);
    fentest::MemoryWatch watch = WatchMemory();
    Call(ModeTouchReset_routine, {});
    watch.ExpectChanges(watch.AsLeftWithin({{kTouch, kTouch + kGestures}, {kHistory, kHistoryEntries + 0x100}}));
    EXPECT_EQ(Peek16(kTouch), 0u);
    EXPECT_EQ(Peek32(kTouch + 8), 0xFFFFFFFFu);
    EXPECT_EQ(Peek32(kHistory), 0xFFFFFFFFu) << "the input module's tracking is reset too";

    // Whole words: the high halfword set.
    for (u32 i = 0; i < 6; i++) Plant32(kTouch + 4 + 4 * i, 0xC0DE0000 + 0x10 * (i + 1));
    constexpr u32 kOut = 0x02252600;
    const fen::Routine* getters[] = {&TouchPointGetA_routine, &TouchPointGetB_routine, &TouchPointGetC_routine};
    for (u32 k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        CallChanging(*getters[k], {kOut},
                     {fentest::At32(kOut, 0xC0DE0000 + 0x20u * k + 0x10),
                      fentest::At32(kOut + 4, 0xC0DE0000 + 0x20u * k + 0x20)});
    }

    Plant32(0x022E0B58, 0xABCD8163);
    Fill(kInputState, 16, 0xEE);
    CallChanging(HoldCountersSet_routine, {},
                 {fentest::At16(kInputState + 10, 0x8163), fentest::At16(kInputState + 12, 0x8163)});
}

} // namespace
} // namespace button_touch_test
