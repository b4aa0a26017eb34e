// The 48.16 routines against 64- and 128-bit host arithmetic over edge values
// and seeded random operands, with the game's quirks pinned by hand: the
// reversed order of two negatives, rounding without carry, 16-bit conversion
// outside its range, the divisor-zero value and the table clamp.
#include <map>
#include <random>
#include <utility>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace fixed_point48_test {
namespace {

using namespace fentest;
using fen::s16;
using fen::s32;
using fen::s64;
using fen::u64;
using Words = std::pair<u32, u32>; // high, low

constexpr u32 kA = 0x02120000, kB = 0x02120010, kOut = 0x02120020, kTable = 0x02121000;
constexpr Words kLargest{0x7FFFFFFF, 0xFFFFFFFF};

u64 V(Words w) { return static_cast<u64>(w.first) << 32 | w.second; }
Words W(u64 v) { return {static_cast<u32>(v >> 32), static_cast<u32>(v)}; }
bool Negative(u64 v) { return v >> 63; }
u64 Magnitude(u64 v) { return Negative(v) ? 0 - v : v; }

// The game's results, from host arithmetic.
Words MulU(u64 a, u64 b) {
    if (a == 0 || b == 0) return {0, 0};
    const u64 p = a * b; // modulo 2^64
    const u32 high = static_cast<u32>(p >> 48);
    const u32 low = static_cast<u32>(p >> 16) + static_cast<u32>((p >> 15) & 1); // no carry into the high word
    return {high, low};
}
Words Mul(u64 a, u64 b) {
    if (a == 0 || b == 0) return {0, 0};
    const u64 c = V(MulU(Magnitude(a), Magnitude(b)));
    return W(Negative(a) != Negative(b) ? 0 - c : c);
}
Words DivU(u64 a, u64 b) { // for divisors below 2^63, where the remainder never outgrows 64 bits
    if (b == 0) return kLargest;
    if (a == 0) return {0, 0};
    return W(((a << 16) | 0x8000) / b);
}
Words Div(u64 a, u64 b) {
    if (b == 0) return kLargest;
    if (a == 0) return {0, 0};
    const u64 q = V(DivU(Magnitude(a), Magnitude(b)));
    return W(Negative(a) != Negative(b) ? 0 - q : q);
}

class FixedPoint48Test : public GameTest {
protected:
    // The routines that produce a 48.16 value store only its two words, at r0;
    // the tests and comparisons store nothing off their stack.
    GuestCallResult Call(const fen::Routine& routine, std::initializer_list<u32> args) {
        const bool producer = &routine != &Fixed48IsNegative_routine && &routine != &Fixed48IsZero_routine &&
                              &routine != &Fixed48Less_routine && &routine != &Fixed48ToInt_routine;
        const u32 out = producer ? *args.begin() : 0;
        auto expectOnlyTheValue = [&](const std::vector<BusStore>& stores) {
            for (const BusStore& b : stores) {
                const bool value = producer && b.width == 4 && (b.address == out || b.address == out + 4);
                if (!value)
                    ADD_FAILURE() << "store of " << b.width << " bytes at " << HexWord(b.address) << " by "
                                  << HexWord(routine.address);
            }
        };
        // The first calls of each routine under a whole-memory watch (the value's words,
        // which the tests check, and nothing else changed), the rest through the store log.
        if (watched[routine.address]++ < kWatchedCalls) {
            MemoryWatch watch = WatchMemory();
            const GuestCallResult result = GameTest::Call(routine, args);
            expectOnlyTheValue(watch.Stores());
            watch.ExpectChanges(producer ? watch.AsLeftWithin({{out, out + 8}}) : std::vector<ChangedBytes>{});
            return result;
        }
        std::vector<BusStore> stores, off;
        nds->LogStores(&stores);
        const GuestCallResult result = GameTest::Call(routine, args);
        nds->LogStores(nullptr);
        for (const BusStore& b : stores)
            if (b.address < kStackTop - 0x8000 || b.address >= kStackTop) off.push_back(b);
        expectOnlyTheValue(off);
        return result;
    }
    static constexpr u32 kWatchedCalls = 8;
    std::map<u32, u32> watched;
    void Put(u32 at, Words w) {
        Plant32(at, w.first);
        Plant32(at + 4, w.second);
    }
    Words Get(u32 at) { return {Peek32(at), Peek32(at + 4)}; }
    Words Run(const fen::Routine& routine, u64 a, u64 b) {
        Put(kA, W(a));
        Put(kB, W(b));
        Put(kOut, {0xDEADBEEF, 0xDEADBEEF});
        Call(routine, {kOut, kA, kB});
        EXPECT_EQ(Get(kA), W(a)) << "operand a changed";
        EXPECT_EQ(Get(kB), W(b)) << "operand b changed";
        return Get(kOut);
    }
};

constexpr u64 Fx(s64 units) { return static_cast<u64>(units * 65536); }

TEST_F(FixedPoint48Test, Conversions) {
    struct Int16Case {
        u32 v;
        Words out;
    };
    for (const Int16Case& c : {Int16Case{5, {0, 0x50000}},
                               {0xFFFFFFFF, {0xFFFFFFFF, 0xFFFF0000}},
                               {32768, {0xFFFF0000, 0x80000000}},
                               {65536, {1, 0}},
                               {0xFFFF0000, {0xFFFF, 0}},
                               {0x7FFF, {0, 0x7FFF0000}}}) {
        Put(kOut, {0xDEADBEEF, 0xDEADBEEF});
        Call(Fixed48FromInt16_routine, {kOut, c.v});
        EXPECT_EQ(Get(kOut), c.out) << std::hex << c.v;
    }
    struct ToIntCase {
        Words in;
        u32 result;
    };
    for (const ToIntCase& c : {ToIntCase{{0, 0x18000}, 2},
                               {{0xFFFFFFFF, 0xFFFF8000}, 0},
                               {{0, 0x17FFF}, 1},
                               {{0xFFFFFFFF, 0xFFFE8000}, 0xFFFFFFFF},
                               {{0x12345678, 0x9ABC0000}, 0x56789ABC},
                               {{0x7FFF, 0xFFFF8000}, 0x80000000}}) {
        Put(kA, c.in);
        EXPECT_EQ(Call(Fixed48ToInt_routine, {kA}).r0, c.result) << std::hex << c.in.first << ":" << c.in.second;
    }
    struct Fixed8Case {
        u32 v;
        Words out;
    };
    for (const Fixed8Case& c : {Fixed8Case{0x180, {0, 0x18000}},
                                {static_cast<u32>(-0x100), {0xFFFFFFFF, 0xFFFF0000}},
                                {0x80000000, {0xFFFFFF80, 0}},
                                {0x7FFFFFFF, {0x7F, 0xFFFFFF00}}}) {
        Call(Fixed48FromFixed8_routine, {kOut, c.v});
        EXPECT_EQ(Get(kOut), c.out) << std::hex << c.v;
    }
}

TEST_F(FixedPoint48Test, TableEntriesWithTheIndexClamped) {
    Plant32(0x02002224, kTable);
    Plant32(0x02002220, 1500);
    for (u32 k = 0; k < 2100; k++) nds->ARM9Write16(kTable + 2 * k, static_cast<u16>(static_cast<s16>(k * 7 - 8000)));
    auto entry = [](s32 k) { return static_cast<u32>(static_cast<s32>(static_cast<s16>(k * 7 - 8000)) << 4); };
    struct Case {
        s32 n;
        s32 index;
    };
    for (const Case& c : {Case{0, 1},
                          {-5, 1},
                          {1, 1},
                          {2, 2},
                          {2047, 2047},
                          {2048, 1500},
                          {0x7FFFFFFF, 1500},
                          {static_cast<s32>(0x80000000), 1}}) {
        Put(kOut, {0xDEADBEEF, 0xDEADBEEF});
        Call(Fixed48FromTable_routine, {kOut, static_cast<u32>(c.n)});
        EXPECT_EQ(Get(kOut), Words(0, entry(c.index))) << c.n << " (the high word is 0 even for a negative entry)";
    }
}

TEST_F(FixedPoint48Test, NegateTestsAndAddition) {
    const u64 values[] = {0,
                          1,
                          Fx(1),
                          Fx(-1),
                          0xFFFFFFFF,
                          0x100000000,
                          0x8000000000000000,
                          0x7FFFFFFFFFFFFFFF,
                          0xFFFFFFFFFFFFFFFF,
                          0x123456789ABCDEF0};
    // A non-zero high word answers 0 at once: a low word read after it, through the 0 it leaves in r0, finds 0.
    Plant32(4, 0);
    for (u64 v : values) {
        SCOPED_TRACE(testing::Message() << std::hex << v);
        Put(kA, W(v));
        Call(Fixed48Negate_routine, {kA});
        EXPECT_EQ(Get(kA), W(0 - v));
        Put(kA, W(v));
        EXPECT_EQ(Call(Fixed48IsZero_routine, {kA}).r0, v == 0 ? 1u : 0u);
        EXPECT_EQ(Call(Fixed48IsNegative_routine, {kA}).r0, Negative(v) ? 1u : 0u);
        for (u64 w : values) EXPECT_EQ(Run(Fixed48Add_routine, v, w), W(v + w)) << std::hex << w;
    }
    // The output may be an operand.
    Put(kA, W(0xFFFFFFFF));
    Call(Fixed48Add_routine, {kA, kA, kA});
    EXPECT_EQ(Get(kA), W(0x1FFFFFFFE));
}

TEST_F(FixedPoint48Test, LessReversesTheOrderOfTwoNegatives) {
    struct Case {
        s64 a, b;
        u32 less;
    };
    const Case cases[] = {{1, 2, 1},   {2, 1, 0},   {-1, 1, 1}, {1, -1, 0}, {-1, -2, 1},
                          {-2, -1, 0}, {-1, -1, 1}, {1, 1, 0},  {0, 0, 0},  {0, -1, 0}};
    for (const Case& c : cases) {
        Put(kA, W(Fx(c.a)));
        Put(kB, W(Fx(c.b)));
        EXPECT_EQ(Call(Fixed48Less_routine, {kA, kB}).r0, c.less) << c.a << " < " << c.b;
    }
    // The words themselves: the sign from the high word, then the high words and within one
    // high word the low words, unsigned; the order of two negatives reversed down to the last bit.
    struct WordsCase {
        Words a, b;
        u32 less;
    };
    const WordsCase words[] = {
        {{0, 0x7FFFFFFF}, {0, 0x80000000}, 1},
        {{0, 0x80000000}, {0, 0x7FFFFFFF}, 0},
        {{1, 0}, {0, 0xFFFFFFFF}, 0},
        {{0x7FFFFFFF, 0}, {0x00010000, 0xFFFFFFFF}, 0},
        {{0x00010000, 0xFFFFFFFF}, {0x7FFFFFFF, 0}, 1},
        {{0x80000000, 0}, {0x7FFFFFFF, 0xFFFFFFFF}, 1},
        {{0x7FFFFFFF, 0xFFFFFFFF}, {0x80000000, 0}, 0},
        {{0xFFFFFFFF, 1}, {0xFFFFFFFF, 1}, 1},
        {{0xFFFFFFFF, 1}, {0xFFFFFFFF, 2}, 0},
        {{0xFFFFFFFF, 2}, {0xFFFFFFFF, 1}, 1},
        {{0xFFFFFFFE, 0xFFFFFFFF}, {0xFFFFFFFF, 0}, 0},
        {{0x80000000, 0x80000000}, {0x80000000, 0x7FFFFFFF}, 1},
    };
    for (const WordsCase& c : words) {
        Put(kA, c.a);
        Put(kB, c.b);
        EXPECT_EQ(Call(Fixed48Less_routine, {kA, kB}).r0, c.less)
            << std::hex << c.a.first << ":" << c.a.second << " < " << c.b.first << ":" << c.b.second;
    }
}

TEST_F(FixedPoint48Test, MultiplyAndDivideEdges) {
    EXPECT_EQ(Run(Fixed48Mul_routine, Fx(3) / 2, Fx(3) / 2), Words(0, 0x24000));
    EXPECT_EQ(Run(Fixed48Mul_routine, 0 - Fx(3) / 2, Fx(3) / 2), W(0 - 0x24000));
    EXPECT_EQ(Run(Fixed48Mul_routine, 0, Fx(-5)), Words(0, 0));
    EXPECT_EQ(Run(Fixed48Mul_routine, Fx(-5), 0), Words(0, 0));
    // A low word rounding up from 0xFFFFFFFF wraps to 0 and does not carry.
    EXPECT_EQ(Run(Fixed48MulU_routine, 0x8000, 0x1FFFFFFFF), Words(0, 0));
    // A zero operand on either side, whose other half is not zero.
    EXPECT_EQ(Run(Fixed48MulU_routine, 0, 0x100000000), Words(0, 0));
    EXPECT_EQ(Run(Fixed48MulU_routine, 0x100000000, 0), Words(0, 0));
    // A zero low word alone is no zero operand.
    EXPECT_EQ(Run(Fixed48MulU_routine, 0x100000000, Fx(1)), W(0x100000000));
    EXPECT_EQ(Run(Fixed48MulU_routine, Fx(1), 0x100000000), W(0x100000000));
    EXPECT_EQ(Run(Fixed48Div_routine, Fx(1), 0), kLargest);
    EXPECT_EQ(Run(Fixed48Div_routine, Fx(-1), 0), kLargest);
    EXPECT_EQ(Run(Fixed48Div_routine, 0, 0), kLargest) << "the divisor is tested first";
    EXPECT_EQ(Run(Fixed48Div_routine, 0, Fx(3)), Words(0, 0));
    EXPECT_EQ(Run(Fixed48Div_routine, Fx(1), Fx(3)), Words(0, 0x5555));
    EXPECT_EQ(Run(Fixed48Div_routine, Fx(3), Fx(2)), Words(0, 0x18000));
    EXPECT_EQ(Run(Fixed48Div_routine, Fx(-3), Fx(2)), W(0 - 0x18000));
    EXPECT_EQ(Run(Fixed48DivU_routine, 5, 0), kLargest);
    EXPECT_EQ(Run(Fixed48DivU_routine, 0, 0), kLargest);
    EXPECT_EQ(Run(Fixed48DivU_routine, 0, 0x100000000), Words(0, 0));
    EXPECT_EQ(Run(Fixed48DivU_routine, 0x100000000, Fx(1)), W(0x100000000));
    EXPECT_EQ(Run(Fixed48DivU_routine, Fx(1), 0x100000000), Words(0, 1)); // 1/65536 and half a unit: 1
    // Half a unit added to the dividend: 1/65536 divided by 1.5 gives one unit.
    EXPECT_EQ(Run(Fixed48DivU_routine, 1, 0x18000), Words(0, 1));
    EXPECT_EQ(Run(Fixed48DivU_routine, 1, 0x18001), Words(0, 0));
}

// The signed routines hand their core the magnitudes; a zero on either side
// answers without reaching it.
TEST_F(FixedPoint48Test, SignedRoutinesHandTheCoreMagnitudesOnly) {
    std::vector<std::pair<u64, u64>> seen;
    auto operands = [&](u32* r) { seen.push_back({V(Get(r[1])), V(Get(r[2]))}); };
    Through(Fixed48MulU_routine.address, &Fixed48MulU, operands);
    Through(Fixed48DivU_routine.address, &Fixed48DivU, operands);
    struct Case {
        const fen::Routine* routine;
        u32 core;
        u64 a, b;
        Words result;
        std::vector<std::pair<u64, u64>> magnitudes;
    };
    const Case cases[] = {
        {&Fixed48Mul_routine, Fixed48MulU_routine.address, 0, Fx(-5), {0, 0}, {}},
        {&Fixed48Mul_routine, Fixed48MulU_routine.address, Fx(-5), 0, {0, 0}, {}},
        {&Fixed48Mul_routine,
         Fixed48MulU_routine.address,
         0 - Fx(3) / 2,
         Fx(3) / 2,
         W(0 - 0x24000),
         {{Fx(3) / 2, Fx(3) / 2}}},
        {&Fixed48Mul_routine, Fixed48MulU_routine.address, 0 - Fx(3) / 2, Fx(-2), W(Fx(3)), {{Fx(3) / 2, Fx(2)}}},
        {&Fixed48Div_routine, Fixed48DivU_routine.address, 0, Fx(-3), {0, 0}, {}},
        {&Fixed48Div_routine, Fixed48DivU_routine.address, Fx(-1), 0, kLargest, {}},
        {&Fixed48Div_routine, Fixed48DivU_routine.address, Fx(-3), Fx(-2), W(Fx(3) / 2), {{Fx(3), Fx(2)}}},
        {&Fixed48Div_routine, Fixed48DivU_routine.address, Fx(3), Fx(-2), W(0 - Fx(3) / 2), {{Fx(3), Fx(2)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address << " " << c.a << ", " << c.b);
        seen.clear();
        callLog.calls.clear();
        EXPECT_EQ(Run(*c.routine, c.a, c.b), c.result);
        EXPECT_EQ(seen, c.magnitudes);
        EXPECT_EQ(CallsTo(c.core).size(), c.magnitudes.size());
        // Only the core of its own kind.
        EXPECT_TRUE(
            CallsTo(c.core == Fixed48MulU_routine.address ? Fixed48DivU_routine.address : Fixed48MulU_routine.address)
                .empty());
    }
}

TEST_F(FixedPoint48Test, OutputMayAliasAnOperand) {
    Put(kA, W(Fx(3)));
    Put(kB, W(Fx(-2)));
    Call(Fixed48Mul_routine, {kA, kA, kB});
    EXPECT_EQ(Get(kA), W(Fx(-6)));
    Call(Fixed48Div_routine, {kB, kA, kB});
    EXPECT_EQ(Get(kB), W(Fx(3)));
}

TEST_F(FixedPoint48Test, MultiplyAndDivideMatchHostArithmetic) {
    std::mt19937_64 rng(0x4816);
    auto operand = [&] {
        const u64 v = rng();
        switch (rng() % 5) {
        case 0: return v;                                            // any value
        case 1: return static_cast<u64>(static_cast<s64>(v) >> 24);  // up to 2^24 units, either sign
        case 2: return static_cast<u64>(static_cast<s64>(v) >> 40);  // a few units
        case 3: return static_cast<u64>(static_cast<s64>(v) >> 50);  // fractions
        default: return static_cast<u64>(static_cast<s32>(v)) << 16; // whole 32-bit units
        }
    };
    for (int i = 0; i < 300; i++) {
        const u64 a = operand(), b = operand();
        SCOPED_TRACE(testing::Message() << std::hex << a << " and " << b);
        ASSERT_EQ(Run(Fixed48Mul_routine, a, b), Mul(a, b));
        ASSERT_EQ(Run(Fixed48MulU_routine, a, b), MulU(a, b));
        ASSERT_EQ(Run(Fixed48Div_routine, a, b), Div(a, b));
        const u64 divisor = b & 0x7FFFFFFFFFFFFFFF;
        ASSERT_EQ(Run(Fixed48DivU_routine, a, divisor), DivU(a, divisor));
    }
}

} // namespace
} // namespace fixed_point48_test
