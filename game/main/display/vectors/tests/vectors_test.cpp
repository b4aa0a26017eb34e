// Directions against a compass model written from the direction codes, turn
// operations with a scripted random draw, and the vector routines against
// host arithmetic (the length through the game's real soft float).
#include <cmath>
#include <cstring>
#include <utility>

#include "game/declarations/main.h"
#include "game/tests/fixture/recorder.h"

namespace vectors_test {
namespace {

using namespace recordertest;
using fen::s32;
using fen::s64;

constexpr u32 kVec = 0x02120000, kVecB = 0x02120010, kOut = 0x02120020, kSizeA = 0x02120030, kSizeB = 0x02120040;
constexpr u32 kSteps = 0x02121000;
constexpr s32 kNone = -1;

// The direction code of a sign pair (x, y), y growing downward: 0 is +y, then
// 45-degree steps from +y toward +x.
s32 Code(int sx, int sy) {
    const int codes[3][3] = {{5, 6, 7}, {4, -1, 0}, {3, 2, 1}}; // [sx + 1][sy + 1]
    return codes[sx + 1][sy + 1];
}
int Sign(s64 v) { return (v > 0) - (v < 0); }
// Eight ways: an axis counts only when it is not more than twice the other.
s32 Compass8(s64 x, s64 y) {
    const s64 ax = std::llabs(x), ay = std::llabs(y);
    return Code(ay > 2 * ax ? 0 : Sign(x), ax > 2 * ay ? 0 : Sign(y));
}
// Four ways: the longer axis wins, ties go to the horizontal.
s32 Compass4(s64 x, s64 y) {
    const s64 ax = std::llabs(x), ay = std::llabs(y);
    return ay > ax ? Code(0, Sign(y)) : Code(Sign(x), 0);
}

void DivideS32() { // the runtime's division hook, as the program links it
    u32* r = recomp.regs;
    u32 rem;
    r[0] = fen::DivS32(r[0], r[1], &rem);
    r[1] = rem;
    fen::ReturnToLr();
}

class VectorsTest : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        Plant32(0x020054BC, kSteps);
        Double(0x0208FEA4, DivideS32);
    }
    void Vec(u32 at, s32 x, s32 y) {
        Plant32(at, static_cast<u32>(x));
        Plant32(at + 4, static_cast<u32>(y));
    }
    std::pair<s32, s32> VecAt(u32 at) { return {static_cast<s32>(Peek32(at)), static_cast<s32>(Peek32(at + 4))}; }
    // The result of a routine that answers in r0 and leaves memory as it was.
    s32 R0(const fen::Routine& routine, std::initializer_list<u32> args) {
        return static_cast<s32>(CallChanging(routine, args, {}));
    }
};

TEST_F(VectorsTest, DirectionOfAVector) {
    struct Case {
        s32 x, y, eight, four;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, kNone, kNone}, {1, 2, 1, 0},  {1, 3, 0, 0},   {-5, -2, 6, 6}, {-5, -3, 5, 6}, {3, 3, 1, 2},
        {-3, 3, 7, 6},        {2, -3, 3, 4}, {2, -4, 3, 4},  {2, -5, 4, 4},  {0, -9, 4, 4},  {0, 9, 0, 0},
        // |x| of the most negative word stays negative and twice it wraps to 0: vertical.
        {static_cast<s32>(0x80000000), 1, 0, 0},
        // 2 x 0x40000000 wraps negative: the game calls this almost horizontal vector vertical.
        {0x40000000, 1, 0, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        Vec(kVec, c.x, c.y);
        EXPECT_EQ(R0(DirFromDelta8_routine, {kVec}), c.eight);
        EXPECT_EQ(R0(DirFromDelta8_at_020055C8_routine, {kVec}), c.eight);
        EXPECT_EQ(R0(DirFromDelta4_routine, {kVec}), c.four);
    }
    // |x| of the most negative word stays negative, so even y = 0 is the larger: down, not up.
    Vec(kVec, static_cast<s32>(0x80000000), 0);
    EXPECT_EQ(R0(DirFromDelta4_routine, {kVec}), 0);
    for (s32 x = -25; x <= 25; x++)
        for (s32 y = -25; y <= 25; y++) {
            Vec(kVec, x, y);
            ASSERT_EQ(R0(DirFromDelta8_routine, {kVec}), Compass8(x, y)) << x << ", " << y;
            ASSERT_EQ(R0(DirFromDelta4_routine, {kVec}), Compass4(x, y)) << x << ", " << y;
        }
}

TEST_F(VectorsTest, DirectionFromBoxToBox) {
    struct Case {
        s32 ax, ay, aw, ah, bx, by, bw, bh, four, eight;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 10, 10, 5, 5, 10, 10, kNone, kNone},   // overlapping on both axes
        {0, 0, 10, 10, 9, 0, 10, 10, kNone, kNone},   // touching: the gap is 0
        {0, 0, 10, 10, -7, -8, 10, 10, kNone, kNone}, // from the left and above: overlaps of 2 and 1
        {0, 0, 10, 10, 20, 3, 10, 10, 2, 2},          // side by side on x
        {0, 0, 10, 10, -20, -3, 10, 10, 6, 6},
        {0, 0, 10, 10, 20, 25, 10, 10, 0, 1},         // gap (11, 16)
        {0, 0, 10, 10, 20, 40, 10, 10, 0, 0},         // gap (11, 31)
        {0, 0, 10, 10, -3, -30, 10, 10, 4, 4},
        {0, 0, 3, 3, 4, 0, 4, 4, 2, 2},               // half = 7 / 2 - 1 = 2, gap 2
        {0, 0, 3, 3, -3, 0, 4, 4, 6, 6},              // gap -1
        // Negative sizes: -3 / 2 truncates to -1, so half = -2 and the gap is (2, 1).
        {0, 0, -3, 0, 0, 0, 0, 0, 2, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "B at (" << c.bx << ", " << c.by << ")");
        Vec(kVec, c.ax, c.ay);
        Vec(kSizeA, c.aw, c.ah);
        Vec(kVecB, c.bx, c.by);
        Vec(kSizeB, c.bw, c.bh);
        EXPECT_EQ(R0(BoxDirection4_routine, {kVec, kSizeA, kVecB, kSizeB}), c.four);
        EXPECT_EQ(R0(BoxDirection8_routine, {kVec, kSizeA, kVecB, kSizeB}), c.eight);
    }
}

TEST_F(VectorsTest, FixedTurns) {
    struct Case {
        s32 dir;
        u32 op;
        s32 result;
    };
    // clang-format off
    const Case cases[] = {
        {kNone, 2, kNone}, {7, 2, 0}, {0, 1, 7}, {3, 3, 1}, {1, 4, 3}, {6, 5, 2}, {kNone, 5, kNone},
        {3, 15, 3},        {5, 25, 5}, {5, 0, 5}, {5, 10, 5}, {5, 11, 5}, {5, 12, 0}, {5, 19, 7},
        {2, 0xFFFFFFFF, 2},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(R0(DirApply_routine, {static_cast<u32>(c.dir), c.op}), c.result) << c.dir << " op " << c.op;
}

TEST_F(VectorsTest, RandomTurnsFollowTheDraw) {
    Record<Rand16Below_routine.address>();
    struct Case {
        s32 dir;
        u32 op, range;
        std::vector<s32> results;
    };
    // clang-format off
    const Case cases[] = {
        {3, 6, 2, {2, 4}},         {7, 6, 2, {6, 0}},       {0, 6, 3, {6, 0, 2}}, {6, 6, 3, {4, 6, 0}},
        {kNone, 6, 2, {6, 0}},     {0, 7, 3, {7, 0, 1}},    {4, 7, 3, {3, 4, 5}},
        {2, 8, 8, {0, 0, 2, 2, 4, 4, 6, 6}}, {2, 9, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    // clang-format on
    for (const Case& c : cases)
        for (u32 draw = 0; draw < c.results.size(); draw++) {
            SCOPED_TRACE(testing::Message() << "dir " << c.dir << " op " << c.op << " draw " << draw);
            gCalls.clear();
            gResults[Rand16Below_routine.address] = draw;
            EXPECT_EQ(R0(DirApply_routine, {static_cast<u32>(c.dir), c.op}), c.results[draw]);
            ExpectCallList({{Rand16Below_routine.address, {c.range}}}); // one draw below the range, nothing else
        }
}

TEST_F(VectorsTest, StepTowardTakesTheShorterWay) {
    for (s32 dir = 0; dir < 8; dir++)
        for (s32 target = 0; target < 8; target++) {
            const s32 d = (target - dir + 8) % 8;
            const s32 expected = d == 0 ? dir : d < 4 ? (dir + 1) % 8 : (dir + 7) % 8;
            EXPECT_EQ(R0(DirStepToward_routine, {static_cast<u32>(dir), static_cast<u32>(target)}), expected)
                << dir << " -> " << target;
        }
    EXPECT_EQ(R0(DirStepToward_routine, {0, 4}), 7);
    EXPECT_EQ(R0(DirStepToward_routine, {0, 3}), 1);
    EXPECT_EQ(R0(DirStepToward_routine, {6, static_cast<u32>(kNone)}), 6);
}

TEST_F(VectorsTest, TurnsTowardATarget) {
    struct Case {
        s32 dir, target;
        u32 op;
        s32 result;
    };
    // clang-format off
    const Case cases[] = {
        {2, 2, 15, 2},  {2, 2, 10, 2}, {2, 5, 1, 1}, {2, 5, 2, 3}, {2, 5, 3, 0}, {2, 5, 4, 4}, {kNone, 5, 2, kNone},
        {2, 5, 10, 3},  {2, 5, 11, 4}, {2, 3, 11, 3}, {2, 6, 10, 1}, {2, 6, 11, 0}, {2, 5, 12, 0}, {2, 5, 19, 7},
        {2, 5, 5, 2},   {2, 5, 6, 2},  {2, 5, 9, 2}, {2, 5, 0, 2},  {2, 5, 20, 2}, {2, kNone, 10, 2},
        // Three short of the target, four short of its neighbour: each step goes forward.
        {1, 4, 10, 2},  {1, 4, 11, 3},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(R0(DirApplyToward_routine, {static_cast<u32>(c.dir), static_cast<u32>(c.target), c.op}), c.result)
            << c.dir << " toward " << c.target << " op " << c.op;
}

TEST_F(VectorsTest, StepVectorsFromTheTable) {
    for (u32 i = 0; i < 9; i++) Vec(kSteps + 8 * i, static_cast<s32>(i) - 4, 10 * static_cast<s32>(i) + 1);
    struct Case {
        s32 dir, scale, x, y;
    };
    const Case cases[] = {
        {kNone, 3, -12, 3}, {0, 1, -3, 11}, {7, -2, -8, -162}, {3, 0, 0, 0}, {7, 0x40000000, 0, 0x40000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        PlantDistinct(kOut, 16, c.dir + 2);
        fentest::MemoryWatch watch = WatchMemory();
        Call(DirToVector_routine, {static_cast<u32>(c.dir), kOut, static_cast<u32>(c.scale)});
        watch.ExpectChanges(
            {fentest::At32(kOut, static_cast<u32>(c.x)), fentest::At32(kOut + 4, static_cast<u32>(c.y))});
    }
    // The table's words are read whole: a negative one, one past 16 bits.
    Vec(kSteps + 8 * 6, 0x12345, -0x20000);
    PlantDistinct(kOut, 16, 1);
    fentest::MemoryWatch watch = WatchMemory();
    Call(DirToVector_routine, {5, kOut, 3});
    watch.ExpectChanges({fentest::At32(kOut, 0x369CF), fentest::At32(kOut + 4, static_cast<u32>(-0x60000))});
}

TEST_F(VectorsTest, ClampToALimit) {
    struct Case {
        s32 x, y, limit, cx, cy;
    };
    const Case cases[] = {{15, -12, 10, 10, -10},
                          {3, 4, 10, 3, 4},
                          {-10, 10, 10, -10, 10},
                          {0, 0, -5, -5, -5},
                          {static_cast<s32>(0x80000000), 0x7FFFFFFF, 0, 0, 0},
                          {0, static_cast<s32>(0x80000001), 16, 0, -16}}; // the new y's high half differs too
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " limit " << c.limit);
        Vec(kVec, c.x, c.y);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Vec2Clamp_routine, {kVec, static_cast<u32>(c.limit)});
        watch.ExpectChanges(
            {fentest::At32(kVec, static_cast<u32>(c.cx)), fentest::At32(kVec + 4, static_cast<u32>(c.cy))});
    }
}

TEST_F(VectorsTest, WeightedMixDividesTowardZero) {
    struct Case {
        s32 ax, ay, bx, by, wa, wb, x, y;
    };
    const Case cases[] = {{10, 20, 30, -40, 1, 3, 25, -25},
                          {-7, 7, 0, 0, 1, 1, -3, 3},
                          {10, 20, 30, 40, 2, -2, 0, 0},
                          {5, 6, 7, 8, 0, 0, 0, 0},
                          {100, -100, 0, 0, -1, 0, 100, -100},
                          {10, 20, -30, 0x30000, 1, 1, -10, 0x1800A}}; // b's words whole: negative, past 16 bits
    // Recorded, so that a dividend off by one that rounds to the same quotient still shows.
    Fake(0x0208FEA4, [](u32* r) {
        u32 rem;
        r[0] = fen::DivS32(r[0], r[1], &rem);
        r[1] = rem;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "weights " << c.wa << ", " << c.wb);
        Vec(kVec, c.ax, c.ay);
        Vec(kVecB, c.bx, c.by);
        PlantDistinct(kOut, 16, c.wa + 5);
        const size_t mark = fentest::callLog.calls.size();
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(Vec2WeightedMix_routine, {kOut, kVec, kVecB, static_cast<u32>(c.wa)}, {static_cast<u32>(c.wb)});
            watch.ExpectChanges(
                {fentest::At32(kOut, static_cast<u32>(c.x)), fentest::At32(kOut + 4, static_cast<u32>(c.y))});
        }
        // (dividend, divisor), signed: the weighted sums over the summed weights.
        const u32 weights = static_cast<u32>(c.wa + c.wb);
        ExpectCallsTo(0x0208FEA4,
                      {{static_cast<u32>(c.ax * c.wa + c.bx * c.wb), weights},
                       {static_cast<u32>(c.ay * c.wa + c.by * c.wb), weights}},
                      mark);
        // The output may be one of the inputs.
        Call(Vec2WeightedMix_routine, {kVec, kVec, kVecB, static_cast<u32>(c.wa)}, {static_cast<u32>(c.wb)});
        EXPECT_EQ(VecAt(kVec), std::pair(c.x, c.y));
    }
}

TEST_F(VectorsTest, LengthInSinglePrecision) {
    const std::pair<s32, s32> cases[] = {
        {3, 4}, {0, 0}, {-7, 24}, {1 << 30, 1 << 30}, {static_cast<s32>(0x80000000), 0}, {123456789, -987654321},
        {1, 1}};
    for (auto [x, y] : cases) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        // Rounded step by step, as the game's float routines do.
        volatile float xx = fx * fx, yy = fy * fy;
        volatile float sum = xx + yy;
        const float length = std::sqrt(static_cast<float>(sum));
        u32 bits;
        std::memcpy(&bits, &length, 4);
        Vec(kVec, x, y);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Vec2LengthF_routine, {kVec}).r0, bits);
        EXPECT_EQ(Call(Vec2LengthF_at_020050B0_routine, {kVec}).r0, bits);
        watch.ExpectUnchanged();
    }
}

} // namespace
} // namespace vectors_test
