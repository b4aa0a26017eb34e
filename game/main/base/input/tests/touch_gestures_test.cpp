// Touch gestures: scripted touch-panel samples (the ARM7's side is a double)
// against hand-worked flag and state traces.
#include <algorithm>
#include <vector>

#include "game/declarations/routines.h"
#include "game/tests/fixture/game_test.h"

namespace touch_gestures_test {
namespace {
using namespace fentest;
using fen::u32;

constexpr u32 kTouch = 0x02100800, kMutex = 0x02100900, kSnap = 0x02100A00, kRect = 0x02100A40;
// The touch mutex through the step's, the resets' and the snapshot's own pool words: one
// mutex in the game, planted apart here (the start-up's word names kMutex).
constexpr u32 kStepMutex = 0x02100940, kResetMutex = 0x02100960, kKeepMutex = 0x02100980, kSnapMutex = 0x021009A0;
constexpr u32 kKeepHoldFlags = 0x1141, kAnchorMask = 0x0030, kReleaseMask = 0x0004;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kTouchBytes = 104; // the point, the gesture state, five points and four history entries

struct TpSample {
    u16 x, y, touch, validity;
    u32 result;
};
TpSample gSample;
u32 gCalibrationResult = 0;
std::vector<u32> gCalls;

template <u32 Address>
void RecordDouble() {
    LogCall(Address);
    gCalls.push_back(Address);
    fen::ReturnToLr();
}
void WaitResultDouble() {
    LogCall(TpSampleWaitResult_routine.address);
    u32* r = recomp.regs;
    RecompWrite16(r[0] + 0, gSample.x), RecompWrite16(r[0] + 2, gSample.y);
    RecompWrite16(r[0] + 4, gSample.touch), RecompWrite16(r[0] + 6, gSample.validity);
    r[0] = gSample.result;
    fen::ReturnToLr();
}
void CalibrationLoadDouble() {
    LogCall(TpCalibrationLoad_routine.address);
    gCalls.push_back(TpCalibrationLoad_routine.address);
    recomp.regs[0] = gCalibrationResult;
    fen::ReturnToLr();
}

class TouchGestureTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        gCalls.clear(), gCalibrationResult = 0, gSample = {};
        for (u32 pool : {0x02006B44u, 0x02006BF0u, 0x02006C88u, 0x02006B50u, 0x020065A4u}) Plant32(pool, kTouch);
        Plant32(0x02006B48, kTouch + 56), Plant32(0x020065A8, kTouch + 56);
        Plant32(0x02006B4C, kTouch + 68), Plant32(0x02006B40, kTouch + 80);
        for (u32 pool : {0x02006560u, 0x02006B94u, 0x02006BF8u}) Plant32(pool, kTouch + 12);
        Plant32(0x0200655C, kMutex), Plant32(0x02006B3C, kStepMutex), Plant32(0x02006B90, kResetMutex);
        Plant32(0x02006BEC, kKeepMutex), Plant32(0x02006C84, kSnapMutex);
        Plant32(0x02006BF4, kKeepHoldFlags);
        Plant32(0x02006D44, kAnchorMask), Plant32(0x02006D48, kReleaseMask);
        Double(PrioMutexInit_routine.address, RecordDouble<PrioMutexInit_routine.address>);
        Double(PrioMutexLock_routine.address, RecordDouble<PrioMutexLock_routine.address>);
        Double(PrioMutexUnlock_routine.address, RecordDouble<PrioMutexUnlock_routine.address>);
        Double(TpInit_routine.address, RecordDouble<TpInit_routine.address>);
        Double(TpCalibrationSet_routine.address, RecordDouble<TpCalibrationSet_routine.address>);
        Double(TpSampleRequestAsync_routine.address, RecordDouble<TpSampleRequestAsync_routine.address>);
        Double(TpCalibrationLoad_routine.address, CalibrationLoadDouble);
        Double(TpSampleWaitResult_routine.address, WaitResultDouble);
        gSample = {0, 0, 0, 0, 0};
        Call(TouchInit_routine, {});
        gCalls.clear();
    }
    u32 State() { return Peek16(kTouch + 12); }
    // A reset under the touch mutex: the gesture state's four fields and nothing else.
    void ResetTo(const fen::Routine& routine, u32 state, u32 flags, u32 touches) {
        const u32 mutex = &routine == &TouchReset_routine ? kResetMutex : kKeepMutex;
        callLog.calls.clear();
        // Fields of distinct bytes, so each store shows at its whole width.
        PlantDistinct(kTouch + 12, 12, 0x3C);
        CallChanging(
            routine, {},
            {At16(kTouch + 12, state), At16(kTouch + 14, flags), At32(kTouch + 16, touches), At32(kTouch + 20, 0)});
        ExpectCallList({{PrioMutexLock_routine.address, {mutex}}, {PrioMutexUnlock_routine.address, {mutex}}});
    }
    u32 Flags() { return Peek16(kTouch + 14); }
    s32 Field(u32 off) { return static_cast<s32>(Peek32(kTouch + off)); }
    // One step; returns (state, flags). It changes nothing outside the touch
    // state and holds the touch mutex over its work.
    std::pair<u32, u32> Step(int x, int y, bool down, u16 validity = 0, u32 result = 0) {
        gSample = {static_cast<u16>(x), static_cast<u16>(y), static_cast<u16>(down ? 1 : 0), validity, result};
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(TouchSampleStep_routine, {});
        watch.ExpectChanges({{kTouch, Bytes(kTouch, kTouchBytes)}});
        const auto waits = CallsTo(TpSampleWaitResult_routine.address);
        EXPECT_EQ(waits.size(), 1u);
        const u32 sample = waits.empty() ? 0 : waits[0].r0; // on the step's stack
        if (result)
            ExpectCallList(
                {{TpSampleRequestAsync_routine.address, {}}, {TpSampleWaitResult_routine.address, {sample}}});
        else
            ExpectCallList({{TpSampleRequestAsync_routine.address, {}},
                            {TpSampleWaitResult_routine.address, {sample}},
                            {PrioMutexLock_routine.address, {kStepMutex}},
                            {PrioMutexUnlock_routine.address, {kStepMutex}}});
        return {State(), Flags()};
    }
    // A short first touch at (x, y) and its release.
    void Tap(int x, int y) {
        ASSERT_EQ(Step(x, y, true), std::make_pair(1u, 0x0043u));
        ASSERT_EQ(Step(x, y, false), std::make_pair(2u, 0x000Cu));
    }
};

TEST_F(TouchGestureTest, InitCalibratesAndStartsIdle) {
    EXPECT_EQ(Peek32(kMutex + 32), 8u);
    EXPECT_EQ(State(), 0u) << "the first sample ends the after-reset wait";
    EXPECT_EQ(Field(0), -1);
    for (u32 e = 0; e < 4; e++) EXPECT_EQ(Peek8(kTouch + 56 + 12 * e + 8), 0u);
    for (u32 result : {0u, 1u}) {
        gCalls.clear(), callLog.calls.clear(), gCalibrationResult = result;
        // The touch record (its reset's and step's own tests check its bytes) and the mutex's ceiling.
        Plant32(kMutex + 32, 0xA5A5A5A5);
        MemoryWatch watch = WatchMemory();
        Call(TouchInit_routine, {});
        watch.ExpectChanges(watch.AsLeftWithin({{kTouch, kTouch + kTouchBytes}}) +
                            std::vector<ChangedBytes>{At32(kMutex + 32, 8)});
        // The calibration loaded is the one set; the first sample is taken under the mutex.
        const auto loads = CallsTo(TpCalibrationLoad_routine.address),
                   waits = CallsTo(TpSampleWaitResult_routine.address);
        ASSERT_EQ(loads.size(), 1u);
        ASSERT_EQ(waits.size(), 1u);
        std::vector<CallRow> want = {{TpInit_routine.address, {}},
                                     {TpCalibrationLoad_routine.address, {loads[0].r0}}};
        if (result) want.push_back({TpCalibrationSet_routine.address, {loads[0].r0}});
        want.insert(want.end(), {{PrioMutexInit_routine.address, {kMutex}},
                                 {PrioMutexUnlock_routine.address, {kMutex}},
                                 {TpSampleRequestAsync_routine.address, {}},
                                 {TpSampleWaitResult_routine.address, {waits[0].r0}},
                                 {PrioMutexLock_routine.address, {kStepMutex}},
                                 {PrioMutexUnlock_routine.address, {kStepMutex}}});
        ExpectCallList(want);
    }
}

TEST_F(TouchGestureTest, ResetWritesItsFourFieldsOnly) {
    constexpr u32 kState = 0x02100C00;
    for (u32 i = 0; i < 16; i += 4) Plant32(kState + i, 0xAAAAAAAA);
    MemoryWatch watch = WatchMemory();
    Call(TouchGestureReset_routine, {kState});
    // State 6, flags, the touch and the release counters.
    watch.ExpectChanges({At16(kState, 6), At16(kState + 2, 0), At32(kState + 4, 0), At32(kState + 8, 0)});
    std::vector<u32> widths;
    for (const BusStore& st : watch.Stores()) widths.push_back(st.width);
    std::sort(widths.begin(), widths.end());
    EXPECT_EQ(widths, (std::vector<u32>{2, 2, 4, 4}));
}

TEST_F(TouchGestureTest, SingleTapIsConfirmedTwelveStepsAfterItsRelease) {
    Tap(100, 50);
    EXPECT_EQ(Field(32), 100) << "last touched";
    for (int i = 1; i <= 11; i++) EXPECT_EQ(Step(0, 0, false), std::make_pair(2u, 0u)) << i;
    EXPECT_EQ(Step(0, 0, false), std::make_pair(0u, 0x0010u));
    EXPECT_EQ(Step(0, 0, false), std::make_pair(0u, 0u));
}

TEST_F(TouchGestureTest, DoubleTapNeedsTheSecondTouchWithinSevenPixels) {
    // clang-format off
    struct Case {
        int dx, dy;
        u32 state, flags;
    } cases[] = {
        {7, -7, 3, 0x0083}, {-7, 0, 3, 0x0083}, {8, 0, 1, 0x0043}, {0, -8, 1, 0x0043},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        Call(TouchReset_routine, {});
        Step(0, 0, false);
        Tap(100, 50);
        // A far touch replaces the anchor whole: the old words' upper halves hold something.
        if (c.state == 1) Put16(kTouch + 42, 0x5A5A), Put16(kTouch + 46, 0xA5A5);
        EXPECT_EQ(Step(100 + c.dx, 50 + c.dy, true), std::make_pair(c.state, c.flags));
        if (c.state == 3) {
            EXPECT_EQ(Field(48), 100 + c.dx);
            EXPECT_EQ(Step(100 + c.dx, 50 + c.dy, false), std::make_pair(0u, 0x0024u));
        } else {
            EXPECT_EQ(Field(40), 100 + c.dx) << "a new anchor";
            EXPECT_EQ(Field(44), 50 + c.dy);
        }
    }
}

TEST_F(TouchGestureTest, HoldAndLongHoldFlagsByStep) {
    for (int step = 1; step <= 64; step++) {
        auto [state, flags] = Step(30, 40, true);
        u32 want = step == 1 ? 0x0043 : step <= 12 ? 0x0041 : step == 13 ? 0x2441 : 0x0141;
        if (step == 60) want |= 0x9000;
        if (step > 60) want |= 0x1000;
        EXPECT_EQ(flags, want) << step;
        EXPECT_EQ(state, step <= 12 ? 1u : 4u) << step;
    }
    EXPECT_EQ(Step(30, 40, false), std::make_pair(0u, 0x0004u));
    // A double hold: tap, second touch held.
    Step(0, 0, false);
    Tap(60, 60);
    for (int step = 1; step <= 13; step++) Step(61, 61, true);
    EXPECT_EQ(State(), 5u);
    EXPECT_EQ(Flags(), 0x4881u);
    EXPECT_EQ(Step(70, 61, true), std::make_pair(5u, 0x0281u));
}

TEST_F(TouchGestureTest, HistoryBridgesInvalidCoordinates) {
    Step(100, 50, true);
    // x flagged invalid: taken from the newest touched entry.
    Step(999, 60, true, 1);
    EXPECT_EQ(Field(0), 100);
    EXPECT_EQ(Field(4), 60);
    EXPECT_EQ(Field(24), 100);
    // Pen up right after: still a point, with the release reported.
    auto sf = Step(120, 70, false, 2);
    EXPECT_EQ(sf.second & 0x0004, 0x0004u);
    EXPECT_EQ(Field(0), 120);
    EXPECT_EQ(Field(4), 60);
    EXPECT_EQ(Peek8(kTouch + 8), 0u);
    // Nothing touched in entries 0 and 1: no point.
    Step(5, 5, false);
    EXPECT_EQ(Field(0), -1);
    EXPECT_EQ(Field(4), -1);
    // Nothing to bridge from: no point either.
    nds->ARM9Write8(kTouch + 8, 1);
    for (u32 e = 0; e < 4; e++) nds->ARM9Write8(kTouch + 56 + 12 * e + 8, 0x81);
    // The point and the four entries: (-1, -1) and not touched, a byte.
    std::vector<ChangedBytes> none;
    for (u32 at : {0u, 56u, 68u, 80u, 92u})
        none.insert(none.end(), {At32(kTouch + at, kNone), At32(kTouch + at + 4, kNone), At8(kTouch + at + 8, 0)});
    CallChanging(TouchHistoryReset_routine, {}, none);
    // Only x to bridge, and nothing to bridge it from: no point at all, y dropped too.
    Step(5, 5, true, 1);
    EXPECT_EQ(Field(0), -1);
    EXPECT_EQ(Field(4), -1);
    Call(TouchHistoryReset_routine, {});
    Step(5, 5, true, 3);
    EXPECT_EQ(Field(0), -1);
    EXPECT_EQ(Flags() & 1, 0u);
    // A touched entry whose own coordinate is invalid (-1) is passed over for an older one.
    for (u16 validity : {1, 2}) {
        Call(TouchHistoryReset_routine, {});
        Step(30, 40, true);
        Step(5, 5, true, validity);
        Step(6, 6, true, validity);
        EXPECT_EQ(Field(0), validity == 1 ? 30 : 6) << validity;
        EXPECT_EQ(Field(4), validity == 2 ? 40 : 6) << validity;
    }
}

// One step over a touch record of distinct bytes, byte for byte: the history
// shifted whole (padding included), the new entry's words and byte, the point,
// the current and last points, the gesture's fields at their widths and the
// anchor where the step sets it.
TEST_F(TouchGestureTest, AStepChangesTheRecordFieldByField) {
    struct Case {
        const char* name;
        u16 x, y, touch, validity;
        u32 oldX, oldTouched; // history entry 0 before the step (its y is 0x33)
        u32 state, flags, count, release;
        u32 entryX, entryY, entryTouched, pointX, pointY, pointTouched;
        u32 newState, newFlags, newCount, newRelease;
        bool anchor;
    };
    // clang-format off
    const Case cases[] = {
        {"a first touch", 0x80FF, 0x8132, 1, 0, 0x20, 0, 0, 0x8000, 0, 0x70007,
         0x80FF, 0x8132, 1, 0x80FF, 0x8132, 1, 1, 0x0043, 1, 0, true},
        // A held count that passes the sign bit is below the hold's twelve steps: still a touch.
        {"a touch held past the sign bit", 0x80FF, 0x8132, 1, 0, 0x20, 0, 1, 0x8000, 0x7FFFFFFF, 0x70007,
         0x80FF, 0x8132, 1, 0x80FF, 0x8132, 1, 1, 0x0043, 0x80000000, 0, false},
        // A hold's count past the sign bit is below the long hold's sixty steps: no long-hold flag.
        {"a hold past the sign bit", 0x80FF, 0x8132, 1, 0, 0x20, 0, 4, 0x8000, 0x7FFFFFFF, 0x70007,
         0x80FF, 0x8132, 1, 0x80FF, 0x8132, 1, 4, 0x0143, 0x80000000, 0, false},
        {"a double hold past the sign bit", 0x80FF, 0x8132, 1, 0, 0x20, 0, 5, 0x8000, 0x7FFFFFFF, 0x70007,
         0x80FF, 0x8132, 1, 0x80FF, 0x8132, 1, 5, 0x0283, 0x80000000, 0, false},
        {"a second touch held past the sign bit", 0x80FF, 0x8132, 1, 0, 0x20, 0, 3, 0x8000, 0x7FFFFFFF, 0x70007,
         0x80FF, 0x8132, 1, 0x80FF, 0x8132, 1, 3, 0x0083, 0x80000000, 0, false},
        // So is a release count past it: still waiting for a second tap.
        {"a release counted past the sign bit", 9, 9, 0x0101, 3, 0x20, 0, 2, 0x0001, 0x50005, 0x7FFFFFFF,
         kNone, kNone, 0, kNone, kNone, 0, 2, 0x0004, 0, 0x80000000, false},
        // Only a touch of exactly 1 is the pen down.
        {"a release, nothing valid", 9, 9, 0x0101, 3, 0x20, 0, 1, 0x0001, 0x50005, 0,
         kNone, kNone, 0, kNone, kNone, 0, 2, 0x000C, 0, 1, false},
        {"x bridged after a reset", 999, 60, 1, 1, 0x20, 0x81, 6, 0x0001, 0x7FFFFFFF, 3,
         kNone, 60, 1, 0x20, 60, 1, 6, 0x0001, 0x80000000, 0, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlantDistinct(kTouch, kTouchBytes, 0x61);
        Plant32(kTouch + 56, c.oldX), Plant32(kTouch + 60, 0x33), Put8(kTouch + 64, c.oldTouched);
        Put16(kTouch + 12, c.state), Put16(kTouch + 14, c.flags);
        Plant32(kTouch + 16, c.count), Plant32(kTouch + 20, c.release);
        const std::vector<u8> old = Bytes(kTouch, kTouchBytes);
        auto entry = [&old](u32 at) { return std::vector<u8>(old.begin() + at, old.begin() + at + 12); };
        std::vector<ChangedBytes> rows = {
            {kTouch + 92, entry(80)},      {kTouch + 80, entry(68)},      {kTouch + 68, entry(56)},
            At32(kTouch + 56, c.entryX),   At32(kTouch + 60, c.entryY),   At8(kTouch + 64, c.entryTouched),
            At32(kTouch + 0, c.pointX),    At32(kTouch + 4, c.pointY),    At8(kTouch + 8, c.pointTouched),
            At32(kTouch + 24, c.pointX),   At32(kTouch + 28, c.pointY),   At16(kTouch + 12, c.newState),
            At16(kTouch + 14, c.newFlags), At32(kTouch + 16, c.newCount), At32(kTouch + 20, c.newRelease)};
        if (c.pointTouched) rows.insert(rows.end(), {At32(kTouch + 32, c.pointX), At32(kTouch + 36, c.pointY)});
        if (c.anchor) rows.insert(rows.end(), {At32(kTouch + 40, c.pointX), At32(kTouch + 44, c.pointY)});
        gSample = {c.x, c.y, c.touch, c.validity, 0};
        MemoryWatch watch = WatchMemory();
        Call(TouchSampleStep_routine, {});
        watch.ExpectChanges(rows);
        // A state or flags halfword stored as a byte keeps the old high byte, which is 0 here.
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            const u32 off = a - kTouch;
            if (off == 12 || off == 14) return 2;
            if (off == 8 || off == 64) return 1; // older history entries move by words
            return off < kTouchBytes ? 4 : 0;
        });
    }
}

TEST_F(TouchGestureTest, AFailedRequestSkipsTheWholeStep) {
    Step(100, 50, true);
    std::vector<u8> before = Bytes(kTouch, 104);
    gCalls.clear();
    Step(10, 10, false, 0, 1);
    EXPECT_EQ(Bytes(kTouch, 104), before);
    for (u32 c : gCalls) EXPECT_NE(c, PrioMutexLock_routine.address);
}

TEST_F(TouchGestureTest, ResetsIgnoreOrKeepATouchInProgress) {
    Step(10, 10, true);
    ResetTo(TouchReset_routine, 6, 0, 0);
    // The reset cleared the flags, so the pen reads as just down once.
    EXPECT_EQ(Step(10, 10, true), std::make_pair(6u, 0x0003u));
    for (int i = 0; i < 70; i++) EXPECT_EQ(Step(10, 10, true), std::make_pair(6u, 0x0001u));
    EXPECT_EQ(Field(16), 71) << "every held step counted, none released";
    EXPECT_EQ(Field(20), 0);
    EXPECT_EQ(Step(10, 10, false), std::make_pair(0u, 0x0004u));
    EXPECT_EQ(Field(16), 0) << "the hold's count ends with it";
    EXPECT_EQ(Field(20), 1);

    Step(10, 10, true);
    ResetTo(TouchResetKeepHold_routine, 4, kKeepHoldFlags, 61);
    EXPECT_EQ(Step(10, 10, true), std::make_pair(4u, 0x1141u)) << "no second 0x8000";
    Step(10, 10, false);
    Step(10, 10, false);
    ResetTo(TouchResetKeepHold_routine, 6, 0, 0); // nothing touched: a plain reset
}

TEST_F(TouchGestureTest, SnapshotsAndRectangles) {
    Tap(100, 50);
    for (int i = 0; i < 12; i++) Step(0, 0, false);
    PlantDistinct(kSnap, 36, 7);
    Plant32(kTouch + 48, 0x00018123),
        Plant32(kTouch + 52, 0x00028456); // a second touch point of its own, whole words
    Put16(kTouch + 14, 0x9010);           // flags of both bytes: a long hold's mark
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(TouchSnapshotGet_routine, {kSnap});
    // The flags and current, last touched, anchor and second-touch points; the padding is left.
    watch.ExpectChanges({At16(kSnap, 0x9010), At32(kSnap + 4, kNone), At32(kSnap + 8, kNone), At32(kSnap + 12, 100),
                         At32(kSnap + 16, 50), At32(kSnap + 20, 100), At32(kSnap + 24, 50),
                         At32(kSnap + 28, 0x00018123), At32(kSnap + 32, 0x00028456)});
    ExpectCallList({{PrioMutexLock_routine.address, {kSnapMutex}}, {PrioMutexUnlock_routine.address, {kSnapMutex}}});

    // clang-format off
    struct Case {
        u32 flags, mask;
        s32 top, bottom, left, right;
        bool rectGiven;
        u32 hit;
    } cases[] = {
        {0x0010, 0xFFFF, 0, 0, 0, 0, false, 1},      // no rectangle: any selected class
        {0x0010, 0x0004, 0, 0, 0, 0, false, 0},      // class not selected
        {0x0010, 0xFFFF, 40, 50, 90, 100, true, 1},  // anchor on the bottom-right corner
        {0x0010, 0xFFFF, 51, 60, 90, 100, true, 0},  // y bounds come first
        {0x0004, 0xFFFF, 0, 240, 150, 160, true, 1}, // release: the last touched point
        {0x0004, 0xFFFF, 0, 240, 0, 99, true, 0},
        {0x0044, 0x0004, -5, 9, -1, 300, true, 0},  // y = 10 just below
        {0x0010, 0xFFFF, 50, 60, 100, 110, true, 1}, // anchor on the top-left corner
        {0x0004, 0xFFFF, 0, 240, 156, 300, true, 0}, // x = 155 just left of it
        {0x0004, 0xFFFF, -5, 10, -1, 155, true, 1},  // the bounds compare signed
        {0x0004, 0xFFFF, -5, -1, -1, 155, true, 0},  // y = 10 below a negative bottom
        {0x0004, 0xFFFF, 0, 0x10000, 150, 0x10000, true, 1}, // whole-word bottom and right
    };
    // clang-format on
    for (const Case& c : cases) {
        nds->Poke16(kSnap, c.flags);
        Plant32(kSnap + 12, 155), Plant32(kSnap + 16, 10); // last touched
        Plant32(kSnap + 20, 100), Plant32(kSnap + 24, 50); // anchor
        Plant32(kRect, c.top), Plant32(kRect + 4, c.bottom), Plant32(kRect + 8, c.left), Plant32(kRect + 12, c.right);
        MemoryWatch test = WatchMemory();
        EXPECT_EQ(Call(TouchInRect_routine, {kSnap, c.mask, c.rectGiven ? kRect : 0}).r0, c.hit)
            << std::hex << c.flags << " " << std::dec << c.top << ".." << c.bottom;
        test.ExpectUnchanged();
    }
    // A point of (-1, -1) is a whole signed word as well: inside -5..3.
    for (u32 flags : {0x0010u, 0x0004u}) {
        nds->Poke16(kSnap, flags);
        for (u32 at : {12u, 16u, 20u, 24u}) Plant32(kSnap + at, kNone);
        Plant32(kRect, -5), Plant32(kRect + 4, 3), Plant32(kRect + 8, -5), Plant32(kRect + 12, 3);
        EXPECT_EQ(Call(TouchInRect_routine, {kSnap, 0xFFFF, kRect}).r0, 1u) << std::hex << flags;
    }
    // The flags are a whole unsigned halfword: a high-byte class counts, bit 15 does not spread.
    struct MaskCase {
        u32 flags, anchorMask, releaseMask, hit;
    } maskCases[] = {
        {0x0400, 0x0400, 0, 1},
        {0x8000, 0, 0x8000, 1},
        {0x8000, 0x00010000, 0xFFFF0000, 0},
    };
    for (const MaskCase& c : maskCases) {
        nds->Poke16(kSnap, c.flags);
        Plant32(0x02006D44, c.anchorMask), Plant32(0x02006D48, c.releaseMask);
        EXPECT_EQ(Call(TouchInRect_routine, {kSnap, 0xFFFFFFFF, 0}).r0, c.hit) << std::hex << c.flags;
    }
    Plant32(0x02006D44, kAnchorMask), Plant32(0x02006D48, kReleaseMask);

    // The anchor and second-touch points are left.
    PlantDistinct(kSnap, 36, 0x2F);
    CallChanging(TouchSnapshotClear_routine, {kSnap},
                 {At16(kSnap, 0), At32(kSnap + 4, kNone), At32(kSnap + 8, kNone), At32(kSnap + 12, kNone),
                  At32(kSnap + 16, kNone)});
}

} // namespace
} // namespace touch_gestures_test
