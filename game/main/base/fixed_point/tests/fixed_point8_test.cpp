// Sine and cosine over a quarter-wave table computed here, and the 24.8
// routines against 64-bit host arithmetic over edge values and seeded random
// operands.
#include <cmath>
#include <map>
#include <random>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace fixed_point8_test {
namespace {

using namespace fentest;
using fen::s16;
using fen::s32;
using fen::u64;

constexpr u32 kTable = 0x02120000, kTableB = 0x02121000;

// The game's results for 24.8 arithmetic, from 64-bit host arithmetic.
u32 MulU(u32 a, u32 b) {
    if (a == 0 || b == 0) return 0;
    const u64 p = static_cast<u64>(a) * b;
    return static_cast<u32>(p >> 8) + static_cast<u32>((p >> 7) & 1);
}
u32 Magnitude(u32 v) { return static_cast<s32>(v) < 0 ? 0u - v : v; }
bool SignsDiffer(u32 a, u32 b) { return (a ^ b) >> 31; }
u32 Mul(u32 a, u32 b) {
    if (a == 0 || b == 0) return 0;
    const u32 m = MulU(Magnitude(a), Magnitude(b));
    return SignsDiffer(a, b) ? 0u - m : m;
}
u32 DivU(u32 a, u32 b) {
    if (b == 0) return 0x7FFFFFFF;
    if (a == 0) return 0;
    return static_cast<u32>((static_cast<u64>(a) << 8) / b);
}
u32 Div(u32 a, u32 b) {
    if (b == 0) return 0x7FFFFFFF;
    if (a == 0) return 0;
    const u32 q = DivU(Magnitude(a), Magnitude(b));
    return SignsDiffer(a, b) ? 0u - q : q;
}

class FixedPoint8Test : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Plant32(0x02001978, kTable);
        Plant32(0x0200197C, 0x3FF);
        Plant32(0x02001A2C, kTable);
        Plant32(0x02001A28, 0x3FF);
        // A quarter of a sine wave with amplitude 4096, sampled at the table's 1024 steps.
        for (u32 k = 0; k < 1024; k++)
            nds->ARM9Write16(kTable + 2 * k, static_cast<u16>(std::lround(4096 * std::sin(2 * M_PI * k / 4096))));
    }
    // Every routine here computes in registers: a store off its stack is a fault.
    GuestCallResult Call(const fen::Routine& routine, std::initializer_list<u32> args) {
        // The first calls of each routine under a whole-memory watch, the thousands
        // after them (the snapshot is slow) through the store log alone.
        if (watched[routine.address]++ < kWatchedCalls) {
            MemoryWatch watch = WatchMemory();
            const GuestCallResult out = GameTest::Call(routine, args);
            ExpectNoStore(watch.Stores(), routine);
            watch.ExpectUnchanged();
            return out;
        }
        std::vector<BusStore> stores;
        nds->LogStores(&stores);
        const GuestCallResult out = GameTest::Call(routine, args);
        nds->LogStores(nullptr);
        std::vector<BusStore> off;
        for (const BusStore& b : stores)
            if (b.address < kStackTop - 0x8000 || b.address >= kStackTop) off.push_back(b);
        ExpectNoStore(off, routine);
        return out;
    }
    static constexpr u32 kWatchedCalls = 8;
    std::map<u32, u32> watched;
    static void ExpectNoStore(const std::vector<BusStore>& stores, const fen::Routine& routine) {
        for (const BusStore& b : stores)
            ADD_FAILURE() << "store of " << b.width << " bytes at " << HexWord(b.address) << " by "
                          << HexWord(routine.address);
    }
    s32 T(u32 k) { return static_cast<s16>(Peek16(kTable + 2 * k)); }
    s32 Sin(u32 a) { return static_cast<s32>(Call(Sin4096_routine, {a}).r0); }
    s32 Cos(u32 a) { return static_cast<s32>(Call(Cos4096_routine, {a}).r0); }
};

TEST_F(FixedPoint8Test, SineAndCosineFromTheQuarterWave) {
    for (u32 a = 0; a < 4096; a++) {
        const u32 i = a & 0x3FF, m = 1023 - i;
        const s32 sine[4] = {T(i), T(m), -T(i), -T(m)};
        const s32 cosine[4] = {T(m), -T(i), -T(m), T(i)};
        const s32 s = Sin(a), c = Cos(a);
        ASSERT_EQ(s, sine[a >> 10]) << a;
        ASSERT_EQ(c, cosine[a >> 10]) << a;
        ASSERT_EQ(c, Sin(a + 1024)) << a;
        // Within a table step of the true wave (the mirrored index is one step short).
        ASSERT_NEAR(s, 4096 * std::sin(2 * M_PI * a / 4096), 7.0) << a;
        ASSERT_NEAR(c, 4096 * std::cos(2 * M_PI * a / 4096), 7.0) << a;
    }
    EXPECT_EQ(Sin(0x400), T(1023)) << "an exact quarter reads the last sample, not one beyond";
    EXPECT_EQ(Sin(0x800), -T(0));
    EXPECT_EQ(Sin(0x1400), Sin(0x400));
    EXPECT_EQ(Sin(0xFFFFFFFF), -T(0));
    EXPECT_EQ(Cos(0), T(1023));
    EXPECT_EQ(Cos(0xC00), T(0));
}

TEST_F(FixedPoint8Test, EachRoutineReadsItsOwnPoolWords) {
    // A ramp makes every index visible; cosine gets a table and mask of its own.
    // Its entries are negative, and so are the two sine entries read below: every quadrant sign-extends.
    for (u32 k = 0; k < 1024; k++) nds->ARM9Write16(kTableB + 2 * k, static_cast<u16>(0x8000 | (k + 1)));
    nds->ARM9Write16(kTable + 2 * 5, 0x8005), nds->ARM9Write16(kTable + 2 * (1023 - 5), 0x83FA);
    Plant32(0x02001A2C, kTableB);
    Plant32(0x02001A28, 0x0FF);
    const s32 mirrored = -0x8000 + static_cast<s32>((~5u & 0xFF) + 1), direct = -0x8000 + 6;
    EXPECT_EQ(Cos(0x005), mirrored);
    EXPECT_EQ(Cos(0x405), -direct);
    EXPECT_EQ(Cos(0x805), -mirrored);
    EXPECT_EQ(Cos(0xC05), direct);
    EXPECT_EQ(Sin(0x005), T(5));
    EXPECT_EQ(Sin(0x405), T(1023 - 5)) << "sine keeps its own pool words";
    EXPECT_EQ(Sin(0x805), -T(5));
    EXPECT_EQ(Sin(0xC05), -T(1023 - 5));
    EXPECT_LT(T(5), 0);
}

TEST_F(FixedPoint8Test, U64LessComparesHighWordsFirst) {
    struct Case {
        u32 ah, al, bh, bl, less;
    };
    const Case cases[] = {{1, 0, 0, 0xFFFFFFFF, 0},
                          {0, 5, 0, 5, 0},
                          {0, 5, 0, 6, 1},
                          {0, 0xFFFFFFFF, 1, 0, 1},
                          {0x80000000, 0, 0x7FFFFFFF, 0xFFFFFFFF, 0},
                          {0xFFFFFFFF, 1, 0xFFFFFFFF, 0x80000000, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(Call(U64Less_routine, {c.ah, c.al, c.bh, c.bl}).r0, c.less)
            << std::hex << c.ah << ":" << c.al << " < " << c.bh << ":" << c.bl;
}

TEST_F(FixedPoint8Test, MultiplyAndDivideEdges) {
    struct Case {
        fen::Routine routine;
        s32 a, b, result;
    };
    // clang-format off
    const Case cases[] = {
        {Fixed8Mul_routine, 0x180, 0x180, 0x240},   {Fixed8Mul_routine, 1, 0x80, 1},
        {Fixed8Mul_routine, -1, 0x80, -1},          {Fixed8Mul_routine, 1, 0x7F, 0},
        {Fixed8Mul_routine, 0, -5, 0},              {Fixed8Mul_routine, -5, 0, 0},
        {Fixed8Mul_routine, static_cast<s32>(0x80000000), 0x100, static_cast<s32>(0x80000000)},
        {Fixed8MulU_routine, static_cast<s32>(0xFFFFFFFF), static_cast<s32>(0xFFFFFFFF), static_cast<s32>(0xFE000000)},
        {Fixed8Div_routine, 0x100, 0, 0x7FFFFFFF},  {Fixed8Div_routine, -0x100, 0, 0x7FFFFFFF},
        {Fixed8Div_routine, 0, 0, 0x7FFFFFFF},      {Fixed8Div_routine, 0, -3, 0},
        {Fixed8Div_routine, 0x300, 0x200, 0x180},   {Fixed8Div_routine, 1, 3, 0x55},
        {Fixed8Div_routine, 1, 0x300, 0},           {Fixed8Div_routine, -0x300, 0x200, -0x180},
        {Fixed8Div_routine, -1, 3, -0x55},          {Fixed8Div_routine, 0x01000000, 1, 0},
        {Fixed8DivU_routine, static_cast<s32>(0xFFFFFFFF), 1, static_cast<s32>(0xFFFFFF00)},
        {Fixed8DivU_routine, 0, 0, 0x7FFFFFFF},     {Fixed8DivU_routine, 0, 3, 0},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<s32>(Call(c.routine, {static_cast<u32>(c.a), static_cast<u32>(c.b)}).r0), c.result)
            << std::hex << c.routine.address << " " << c.a << ", " << c.b;
}

// The signed routines hand their core the magnitudes; a zero on either side
// answers without reaching it, and the divide core answers a zero without its loop.
TEST_F(FixedPoint8Test, SignedRoutinesHandTheCoreMagnitudesOnly) {
    struct Case {
        fen::Routine routine, core;
        u32 a, b, result;
        std::vector<ArgList> calls;
    };
    const Case cases[] = {
        {Fixed8Div_routine, Fixed8DivU_routine, 0, 0xFFFFFFFD, 0, {}},
        {Fixed8Div_routine, Fixed8DivU_routine, 0x100, 0, 0x7FFFFFFF, {}},
        {Fixed8Div_routine, Fixed8DivU_routine, 0xFFFFFD00, 0x200, 0xFFFFFE80, {{0x300, 0x200}}},
        {Fixed8Div_routine, Fixed8DivU_routine, 0x301, 0xFFFFFE00, 0xFFFFFE80, {{0x301, 0x200}}},
        {Fixed8Div_routine, Fixed8DivU_routine, 0xFFFFFFFF, 0xFFFFFFFD, 0x55, {{1, 3}}},
        {Fixed8Mul_routine, Fixed8MulU_routine, 0, 0xFFFFFFFB, 0, {}},
        {Fixed8Mul_routine, Fixed8MulU_routine, 0xFFFFFFFB, 0, 0, {}},
        {Fixed8Mul_routine, Fixed8MulU_routine, 0xFFFFFE80, 0x180, 0xFFFFFDC0, {{0x180, 0x180}}},
        {Fixed8Mul_routine, Fixed8MulU_routine, 0x180, 0xFFFFFF80, 0xFFFFFF40, {{0x180, 0x80}}},
        {Fixed8Mul_routine, Fixed8MulU_routine, 0xFFFFFFFF, 0xFFFFFF80, 1, {{1, 0x80}}},
        {Fixed8Mul_routine, Fixed8MulU_routine, 0x80000000, 0x100, 0x80000000, {{0x80000000, 0x100}}},
        {Fixed8DivU_routine, U64Less_routine, 0, 3, 0, {}},
        {Fixed8DivU_routine, U64Less_routine, 5, 0, 0x7FFFFFFF, {}},
    };
    Through(Fixed8DivU_routine.address, &Fixed8DivU);
    Through(Fixed8MulU_routine.address, &Fixed8MulU);
    Through(U64Less_routine.address, &U64Less);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine.address << " " << c.a << ", " << c.b);
        callLog.calls.clear();
        EXPECT_EQ(GameTest::Call(c.routine, {c.a, c.b}).r0, c.result);
        ExpectCallsTo(c.core, c.calls);
    }
    // Each of the 64 steps compares the remainder so far, high word first, with (0, b): a divisor past the
    // sign bit, and ones where the shifted remainder reaches its high word.
    for (const auto& [a, b] : {std::pair<u32, u32>{0x180, 0x80000001}, {0xFFFFFF80, 0xFFFFFFF1}, {0xFFFFFFFF, 3}}) {
        SCOPED_TRACE(testing::Message() << std::hex << a << " / " << b);
        u64 dividend = u64{a} << 8, remainder = 0;
        u32 quotient = 0;
        std::vector<ArgList> steps;
        for (int i = 0; i < 64; i++) {
            remainder = remainder << 1 | dividend >> 63;
            dividend <<= 1;
            steps.push_back({static_cast<u32>(remainder >> 32), static_cast<u32>(remainder), 0, b});
            const bool fits = remainder >= b;
            if (fits) remainder -= b;
            quotient = quotient << 1 | (fits ? 1 : 0);
        }
        callLog.calls.clear();
        EXPECT_EQ(GameTest::Call(Fixed8DivU_routine, {a, b}).r0, quotient);
        ExpectCallsTo(U64Less_routine, steps);
    }
}

TEST_F(FixedPoint8Test, MultiplyAndDivideMatchHostArithmetic) {
    std::mt19937 rng(0x24F08);
    auto operand = [&] {
        const u32 v = rng();
        switch (rng() % 4) {
        case 0: return v;                                           // any word
        case 1: return static_cast<u32>(static_cast<s32>(v) >> 16); // small, either sign
        case 2: return static_cast<u32>(static_cast<s32>(v) >> 8);
        default: return v & 0x1FF; // around 1.0
        }
    };
    for (int i = 0; i < 400; i++) {
        const u32 a = operand(), b = operand();
        SCOPED_TRACE(testing::Message() << std::hex << a << ", " << b);
        ASSERT_EQ(Call(Fixed8Mul_routine, {a, b}).r0, Mul(a, b));
        ASSERT_EQ(Call(Fixed8MulU_routine, {a, b}).r0, MulU(a, b));
        ASSERT_EQ(Call(Fixed8Div_routine, {a, b}).r0, Div(a, b));
        ASSERT_EQ(Call(Fixed8DivU_routine, {a, b}).r0, DivU(a, b));
    }
}

} // namespace
} // namespace fixed_point8_test
