// The big-number primitives against hand-worked digits and, for random
// operands, the schoolbook model of arithmetic modulo 65536^n.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "game/overlays/ov00/ssl_layers/ssl/tests/bignum_fixture.h"

namespace {
using namespace bntest;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

TEST_F(SslBigNumberTest, LengthSignAndCompare) {
    struct Case {
        Num a, b;
        s32 length, sign, compare;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 0, 0, 0},
        {{5, 0, 0}, {4, 0, 0}, 1, 1, 1},
        {{0, 7, 0}, {1, 7, 0}, 2, 1, -1},
        {{1, 2, 0x7FFF}, {1, 2, 0x7FFF}, 3, 1, 0},
        {{0, 0, 0x8000}, {0xFFFF, 0xFFFF, 0x7FFF}, 3, -1, 1}, // negative, yet above as unsigned
        {{0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 1}, 3, -1, 1},
    };
    for (const Case& c : cases) {
        Put(kA, c.a), Put(kB, c.b);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallS(BnLength_routine, {kA, 3}), c.length);
        EXPECT_EQ(CallS(BnSign_routine, {kA, 3}), c.sign);
        EXPECT_EQ(CallS(BnCompare_routine, {kA, kB, 3}), c.compare);
        EXPECT_EQ(CallS(BnCompare_routine, {kB, kA, 3}), -c.compare);
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(CallS(BnCompare_routine, {kA, kB, 0}), 0);
}

// Sums and differences wrap modulo 65536^n; a result written over an operand
// keeps its high digits zero, a separate one has them cleared.
TEST_F(SslBigNumberTest, AddAndSubWrapAndClearTheHighDigits) {
    struct Case {
        Num a, b, sum, difference;
    };
    const Case cases[] = {
        {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0xFFFE, 0xFFFF, 0xFFFF, 0xFFFF}},
        {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
        {{0xFFFF, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0xFFFE, 0, 0, 0}},
        {{0, 0x1234, 0, 0}, {0, 0, 0, 0}, {0, 0x1234, 0, 0}, {0, 0x1234, 0, 0}},
    };
    for (const Case& c : cases) {
        // The result's digits to the fourth and nothing behind them.
        Put(kA, c.a), Put(kB, c.b), Put(kR, {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA});
        MemoryWatch add = WatchMemory();
        Call(BnAdd_routine, {kR, kA, kB, 4});
        add.ExpectChanges({DigitsAt(kR, c.sum)});
        Put(kR, {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA});
        MemoryWatch sub = WatchMemory();
        Call(BnSub_routine, {kR, kA, kB, 4});
        sub.ExpectChanges({DigitsAt(kR, c.difference)});
        MemoryWatch in_place = WatchMemory();
        Call(BnAdd_routine, {kA, kA, kB, 4});
        in_place.ExpectChanges({DigitsAt(kA, c.sum)});
    }
    // 1 - 2 is -1: negative, and its negation is 1.
    Put(kA, {1, 0, 0}), Put(kB, {2, 0, 0});
    Call(BnSub_routine, {kR, kA, kB, 3});
    EXPECT_EQ(CallS(BnSign_routine, {kR, 3}), -1);
    Put(kR + 6, {0xAAAA});
    MemoryWatch negate = WatchMemory();
    Call(BnNegate_routine, {kR, 3});
    negate.ExpectChanges({DigitsAt(kR, {1, 0, 0})}); // its three digits and no further
}

// A small value carries up through 0xFFFF digits (or borrows down through
// zeros) and the digits above are copied unchanged into a separate result.
TEST_F(SslBigNumberTest, AddAndSubDigitStopWhereTheCarryEnds) {
    Put(kA, {0xFFFF, 0xFFFF, 0x1234, 0x5678});
    Put(kR, {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA});
    MemoryWatch add = WatchMemory();
    Call(BnAddDigit_routine, {kR, kA, 1, 4});
    add.ExpectChanges({DigitsAt(kR, {0, 0, 0x1235, 0x5678})}); // to the fourth digit and no further
    Put(kA, {0, 0, 0x1234, 0x5678});
    MemoryWatch sub = WatchMemory();
    Call(BnSubDigit_routine, {kR, kA, 1, 4});
    sub.ExpectChanges({DigitsAt(kR, {0xFFFF, 0xFFFF, 0x1233, 0x5678})});
    Put(kA, {0xFFFF, 0xFFFF});
    Call(BnAddDigit_routine, {kA, kA, 1, 2}); // the carry runs off the top
    EXPECT_EQ(Get(kA, 2), (Num{0, 0}));
    Put(kA, {3, 9}), Put(kR, {0xAAAA, 0xAAAA});
    Call(BnAddDigit_routine, {kR, kA, 0, 2});
    EXPECT_EQ(Get(kR, 2), (Num{3, 9}));
}

TEST_F(SslBigNumberTest, AddAtCarriesNoFurtherThanTheTopDigit) {
    Put(kA, {0, 0xFFFF, 0xFFFF, 7});
    MemoryWatch watch = WatchMemory();
    Call(BnAddAt_routine, {kA, 0x00020001, 1, 3});
    watch.ExpectChanges({DigitsAt(kA, {0, 0, 2, 7})}); // the carry out of digit 2 is dropped
    Put(kA, {1, 2, 3});
    Call(BnAddAt_routine, {kA, 0xFFFF0000, 0, 3});
    EXPECT_EQ(Get(kA, 3), (Num{1, 1, 4}));
}

TEST_F(SslBigNumberTest, ProductsMatchTheModelAndTruncate) {
    // Hand-worked: 0x10000 * 0x10000 is 65536^2, nothing of it in 2 digits.
    Put(kA, {0, 1}), Put(kB, {0, 1}), Put(kR, {0xAAAA, 0xAAAA, 0xAAAA});
    {
        MemoryWatch watch = WatchMemory();
        Call(BnMul_routine, {kR, kA, kB, 2});
        watch.ExpectChanges({DigitsAt(kR, {0, 0})});
    }
    Put(kR, {0xAAAA, 0xAAAA});
    {
        MemoryWatch watch = WatchMemory();
        Call(BnSquare_routine, {kR, kA, 2});
        watch.ExpectChanges({DigitsAt(kR, {0, 0})});
    }

    std::mt19937 rng(1234);
    for (int round = 0; round < 40; round++) {
        const size_t n = 1 + rng() % 12;
        const size_t used = 1 + rng() % n; // significant digits of the operands
        Num a(n, 0), b(n, 0);
        for (size_t i = 0; i < used; i++) a[i] = rng() & 0xFFFF, b[i] = rng() & 0xFFFF;
        if (round % 4 == 0)
            for (size_t i = 0; i < used; i++) a[i] = 0xFFFF; // cross products above the doubling threshold
        SCOPED_TRACE(testing::Message() << "round " << round << ", n " << n);
        const u32 nn = static_cast<u32>(n);
        // The first and last rounds under a watch (each copies the memory):
        // the n result digits and nothing past them (the digit behind planted).
        const bool watched = round == 0 || round == 39;
        auto run = [&](const fen::Routine& routine, std::initializer_list<u32> args, const Num& expected) {
            if (!watched) {
                Call(routine, args);
            } else {
                MemoryWatch watch = WatchMemory();
                Call(routine, args);
                watch.ExpectChanges({DigitsAt(kR, expected)});
            }
            EXPECT_EQ(Get(kR, n), expected);
        };
        Put(kA, a), Put(kB, b), Put(kR, Num(n + 1, 0xAAAA));
        run(BnMul_routine, {kR, kA, kB, nn}, Mul(a, b));
        // Stale digits in every place, or in the low one only: the square's length is a's,
        // never the result area's.
        Num stale(n, round % 2 == 0 ? 0xAAAA : 0);
        stale[0] = 0xAAAA;
        Put(kR, stale);
        run(BnSquare_routine, {kR, kA, nn}, Mul(a, a));
        const u32 d = rng() & 0xFFFF;
        Num dn(n, 0);
        dn[0] = d;
        Put(kR, Num(n, 0xAAAA));
        run(BnMulDigit_routine, {kR, kA, d, nn}, Mul(a, dn));
        Call(BnMulDigit_routine, {kA, kA, d, nn}); // in place
        EXPECT_EQ(Get(kA, n), Mul(a, dn));
        Put(kA, a), Put(kR, Num(n, 0xAAAA));
        Call(BnSub_routine, {kR, kA, kB, nn});
        EXPECT_EQ(Get(kR, n), Sub(a, b));
    }
}

TEST_F(SslBigNumberTest, ByteStringsAreBigEndian) {
    struct Case {
        std::vector<u8> bytes;
        Num number; // of 3 digits
    };
    const Case cases[] = {
        {{}, {0, 0, 0}},
        {{0x01, 0x02, 0x03}, {0x0203, 0x0001, 0}},
        {{0xC3, 0x82, 0x81}, {0x8281, 0x00C3, 0}}, // bytes past 0x7F are plain
        {{0xAB, 0xCD, 0xEF, 0x01}, {0xEF01, 0xABCD, 0}},
        {{9, 8, 7, 6, 5, 4}, {0x0504, 0x0706, 0x0908}},
        {{0xFF, 9, 8, 7, 6, 5, 4}, {0x0504, 0x0706, 0x0908}}, // longer than 2n: the low 2n bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        PlantBytes(kBytes, c.bytes);
        Put(kA, {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA});
        // Its n digits, the fourth left.
        MemoryWatch watch = WatchMemory();
        Call(BnFromBytes_routine, {kA, kBytes, static_cast<u32>(c.bytes.size()), 3});
        watch.ExpectChanges({DigitsAt(kA, c.number)});
    }
    Put(kA, {0x0203, 0x0001, 0});
    for (u32 length : {0u, 3u, 4u}) {
        SCOPED_TRACE(length);
        Fill(kBytes, 6, 0xEE);
        MemoryWatch watch = WatchMemory();
        Call(BnToBytes_routine, {kBytes, kA, length});
        const std::vector<u8> expected = length == 0   ? std::vector<u8>{}
                                         : length == 3 ? std::vector<u8>{1, 2, 3}
                                                       : std::vector<u8>{0, 1, 2, 3};
        watch.ExpectChanges({ChangedBytes{kBytes, expected}});
    }
}

} // namespace
