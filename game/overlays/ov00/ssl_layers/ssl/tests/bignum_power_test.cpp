// Division, the modular inverse and both exponentiations against the
// schoolbook model, with the hand-worked cases at the edges.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"
#include "game/overlays/ov00/ssl_layers/ssl/tests/bignum_fixture.h"

namespace {
using namespace bntest;

Num Random(std::mt19937& rng, size_t n, size_t used) {
    Num v(n, 0);
    for (size_t i = 0; i < used; i++) v[i] = rng() & 0xFFFF;
    if (used > 0 && v[used - 1] == 0) v[used - 1] = 1;
    return v;
}

class SslBigPowerTest : public SslBigNumberTest {
protected:
    static constexpr u32 kQ = 0x02101000, kRem = 0x02101400, kWork = 0x02102000, kAllocFn = 0x02380000,
                         kReleaseFn = 0x02380010, kHookWords = 0x02103F00;

    void SetUp() override {
        SslBigNumberTest::SetUp();
        for (u32 pool : {kBnModExpAllocHookPool, kBnModExpMontAllocHookPool}) Plant32(pool, kHookWords);
        for (u32 pool : {kBnModExpReleaseHookPool, kBnModExpMontReleaseHookPool}) Plant32(pool, kHookWords + 4);
        Plant32(kHookWords, kAllocFn);
        Plant32(kHookWords + 4, kReleaseFn);
        Fake(kAllocFn, [this](u32* r) -> u32 {
            allocated = r[0];
            Fill(kWork, r[0], 0xA5); // a reused block: the caller clears what it needs
            return allocFails ? 0 : kWork;
        });
        Fake(kReleaseFn, [this](u32* r) -> u32 {
            released = r[0];
            return 0x77;
        });
    }
    // Quotient and remainder through BnDivMod, both wanted.
    void Divide(const Num& a, const Num& d, Num& q, Num& rem) {
        const u32 n = static_cast<u32>(a.size());
        Put(kA, a), Put(kB, d), Put(kQ, Num(n, 0xEEEE)), Put(kRem, Num(n, 0xEEEE));
        fentest::MemoryWatch watch = WatchMemory();
        CallLong(BnDivMod_routine, {kQ, kA, kB, kRem}, {n, kWork});
        q = Get(kQ, n), rem = Get(kRem, n);
        // The n digits of each result and the work area's 3n, no further; the operands as they were.
        watch.ExpectChanges({{kQ, Bytes(kQ, 2 * n)}, {kRem, Bytes(kRem, 2 * n)}, {kWork, Bytes(kWork, 6 * n)}});
    }
    bool allocFails = false;
    u32 allocated = 0, released = 0;
};

TEST_F(SslBigPowerTest, DivisionEdges) {
    struct Case {
        Num a, d, q, rem;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {7, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{9, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},                     // by zero: no indication
        {{5, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {5, 0, 0, 0}},                     // divisor longer
        {{3, 4, 0, 0}, {3, 4, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}},                     // equal
        {{0xFFFF, 0xFFFF, 0xFFFF, 0}, {0xFFFF, 0, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}}, // 65536^3 - 1
        {{0xFFFF, 0xFFFE, 0xFFFF, 0}, {0xFFFF, 0xFFFF, 0, 0}, {0xFFFF, 0, 0, 0}, {0xFFFE, 0xFFFF, 0, 0}},
        {{0, 0, 0, 0x8000, 0}, {1, 0, 0x8000, 0, 0}, {0xFFFF, 0, 0, 0, 0}, {0x0001, 0xFFFF, 0x7FFF, 0, 0}},
        // 256 divisors less one: the three-digit head leaves out the low 0xFFFF,
        // so the estimate is 0x100 and must come down to 0xFF.
        {{0xFEFF, 0xFFFF, 0xFFFF, 0x01FF, 0, 0},
         {0xFFFF, 0xFFFF, 0xFFFF, 1, 0, 0},
         {0xFF, 0, 0, 0, 0, 0},
         {0xFFFE, 0xFFFF, 0xFFFF, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "divisor digit 0 " << c.d[0]);
        Num q, rem, mq, mrem;
        DivMod(c.a, c.d, mq, mrem);
        ASSERT_EQ(mq, c.q) << "the hand-worked case itself";
        ASSERT_EQ(mrem, c.rem);
        Divide(c.a, c.d, q, rem);
        EXPECT_EQ(q, c.q);
        EXPECT_EQ(rem, c.rem);
    }
}

// Divisors of one, two and more digits, with top digits near 0xFFFF where the
// estimate from three digits overshoots (and can reach 0x10000).
TEST_F(SslBigPowerTest, DivisionMatchesTheModel) {
    std::mt19937 rng(77);
    for (int round = 0; round < 60; round++) {
        const size_t n = 4 + rng() % 10, l2 = 1 + rng() % (n - 1), l1 = 1 + rng() % n;
        Num a = Random(rng, n, l1), d = Random(rng, n, l2);
        if (round % 3 == 0)
            for (size_t i = 0; i + 1 < l2; i++) d[i] = 0xFFFF; // lower digits the head leaves out
        if (round % 5 == 0) a[l1 - 1] = d[l2 - 1] = 0xFFFF;
        SCOPED_TRACE(testing::Message() << "round " << round << ", n " << n << ", l1 " << l1 << ", l2 " << l2);
        Num q, rem, mq, mrem;
        DivMod(a, d, mq, mrem);
        Divide(a, d, q, rem);
        EXPECT_EQ(q, mq);
        EXPECT_EQ(rem, mrem);
    }
}

TEST_F(SslBigPowerTest, DivisionResultsMayOverlapTheOperandsAndNullsAreSkipped) {
    const Num a = {0x1234, 0x5678, 0x9ABC, 0x0DEF, 0, 0}, d = {0x4321, 0x0765, 0, 0, 0, 0};
    Num mq, mrem;
    DivMod(a, d, mq, mrem);
    Put(kA, a), Put(kB, d), Put(kRem, Num(6, 0xEEEE));
    CallLong(BnDivMod_routine, {kA, kA, kB, kRem}, {6, kWork}); // quotient over the dividend
    EXPECT_EQ(Get(kA, 6), mq);
    EXPECT_EQ(Get(kRem, 6), mrem);
    Put(kA, a), Put(kQ, Num(6, 0xEEEE));
    CallLong(BnDivMod_routine, {kQ, kA, kB, kA}, {6, kWork}); // remainder over the dividend
    EXPECT_EQ(Get(kA, 6), mrem);
    EXPECT_EQ(Get(kQ, 6), mq);
    Put(kA, a), Put(kQ, Num(6, 0xEEEE));
    CallLong(BnDivMod_routine, {0, kA, kB, 0}, {6, kWork});
    EXPECT_EQ(Get(kA, 6), a);
    EXPECT_EQ(Get(kQ, 6), Num(6, 0xEEEE));
}

TEST_F(SslBigPowerTest, InverseOfTheRadixAndOfOne) {
    std::mt19937 rng(5);
    for (int round = 0; round < 8; round++) {
        const size_t len = 1 + rng() % 5, n = 2 * len + 1;
        Num m = Random(rng, n, len);
        m[0] |= 1;
        if (len == 1 && m[0] == 1) m[0] = 3;
        Num radix(n, 0), one(n, 0);
        radix[len] = 1, one[0] = 1;
        SCOPED_TRACE(testing::Message() << "round " << round << ", len " << len);
        for (const Num& value : {radix, one}) {
            Fill(kWork, 18 * static_cast<u32>(n), 0); // W3 and W4 zero on entry
            Put(kA, value), Put(kB, m), Put(kR, Num(n + 1, 0xEEEE));
            fentest::MemoryWatch watch = WatchMemory();
            CallLong(BnModInverse_routine, {kR, kA, kB, static_cast<u32>(n)}, {kWork});
            const Num inverse = Get(kR, n);
            // The inverse's n digits and the work area; the operands as they were.
            watch.ExpectChanges(watch.AsLeftWithin({{kWork, kWork + 18 * static_cast<u32>(n)}}) +
                                std::vector<fentest::ChangedBytes>{DigitsAt(kR, inverse)});
            EXPECT_LT(Compare(inverse, m), 0);
            EXPECT_EQ(Mod(Mul(Mod(value, m), inverse), m), one);
        }
    }
}

// The public-key path: e = 0 gives 1, e = 1 a copy of x, a zero modulus the
// truncated power, and e = 65537 over a 1024-bit modulus the RSA operation.
TEST_F(SslBigPowerTest, PlainPowerByTheModel) {
    std::mt19937 rng(9);
    const u32 n = 130;
    Num m = Random(rng, n, 64);
    m[0] |= 1, m[63] |= 0x8000;
    Num x = Random(rng, n, 63);
    struct Case {
        Num e, expected;
        bool reduce;
    };
    Num e0(n, 0), e1(n, 0), e65537(n, 0), one(n, 0);
    e1[0] = 1, e65537[0] = 1, e65537[1] = 1, one[0] = 1;
    Num small(n, 0);
    small[0] = 0x0103, small[1] = 0x0002; // x^3 truncated below
    Num e3(n, 0);
    e3[0] = 3;
    const Case cases[] = {
        {e0, one, true},
        {e1, x, true},
        {e65537, PowMod(x, e65537, m), true},
        {e3, Mul(Mul(small, small), small), false},
    };
    for (const Case& c : cases) {
        const Num base = c.reduce ? x : small;
        Put(kA, base), Put(kB, c.e), Put(kQ, m), Put(kR, Num(n + 1, 0xEEEE));
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = CallLong(BnModExp_routine, {kR, kA, kB, n}, {c.reduce ? kQ : 0}).r0;
        // The power's n digits and the allocated work block; nothing else.
        watch.ExpectChanges(watch.AsLeftWithin({{kWork, kWork + 8 * n}}) +
                            std::vector<fentest::ChangedBytes>{DigitsAt(kR, c.expected)});
        // (bytes) -> block, then (block).
        ExpectCallList({{kAllocFn, {8 * n}}, {kReleaseFn, {kWork}}});
        EXPECT_EQ(result, 0x77u) << "the release hook's result";
    }
}

// The Montgomery path equals the plain one for odd moduli, with the exponent
// read over all 16 len bits (leading zero digits included).
TEST_F(SslBigPowerTest, MontgomeryPowerEqualsThePlainOne) {
    std::mt19937 rng(21);
    for (int round = 0; round < 6; round++) {
        const size_t len = 2 + rng() % 7, n = 2 * len + 1;
        Num m = Random(rng, n, len);
        m[0] |= 1;
        Num x = Mod(Random(rng, n, len), m);
        Num e = Random(rng, n, 1 + rng() % len);
        SCOPED_TRACE(testing::Message() << "round " << round << ", len " << len);
        Put(kA, x), Put(kB, e), Put(kQ, m), Put(kR, Num(n + 1, 0xEEEE));
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = CallLong(BnModExpMont_routine, {kR, kA, kB, static_cast<u32>(n)}, {kQ}).r0;
        const u32 bytes = 22 * static_cast<u32>(n);
        watch.ExpectChanges(watch.AsLeftWithin({{kWork, kWork + bytes}}) +
                            std::vector<fentest::ChangedBytes>{DigitsAt(kR, PowMod(x, e, m))});
        ExpectCallList({{kAllocFn, {bytes}}, {kReleaseFn, {kWork}}});
        EXPECT_EQ(result, 0x77u);
    }
}

TEST_F(SslBigPowerTest, MontgomeryReductionOfTheRadixFormOfOneIsOne) {
    // m = 0x00F1'8000'0001 over len 3 digits, R = 2^48; m' = -m^-1 mod R by
    // Newton's iteration on 64-bit words.
    const u32 len = 3, n = 7;
    const fen::u64 mValue = 0x00F180000001ull;
    fen::u64 inverse = mValue;
    for (int i = 0; i < 6; i++) inverse *= 2 - mValue * inverse;
    const fen::u64 prime = (0 - inverse) & 0xFFFFFFFFFFFFull;
    const Num m = {0x0001, 0x8000, 0x00F1, 0, 0, 0, 0};
    const Num mPrime = {static_cast<u32>(prime & 0xFFFF),
                        static_cast<u32>(prime >> 16 & 0xFFFF),
                        static_cast<u32>(prime >> 32 & 0xFFFF),
                        0,
                        0,
                        0,
                        0};
    Num radix(n, 0);
    radix[len] = 1;
    constexpr u32 kCopy = 0x02104000, kPrime = 0x02104100, kLow = 0x02104200, kHigh = 0x02104300;
    Put(kA, Mod(radix, m)), Put(kQ, m), Put(kPrime, mPrime), Put(kA + 2 * n, {0xEEEE});
    {
        // The value in place and the three scratch numbers; the modulus and m' as they were.
        fentest::MemoryWatch watch = WatchMemory();
        CallLong(BnMontMul_routine, {kA, kCopy, 0, n}, {len, kQ, kPrime, kLow, kHigh});
        watch.ExpectChanges(
            watch.AsLeftWithin({{kCopy, kCopy + 0x100}, {kLow, kLow + 0x100}, {kHigh, kHigh + 0x100}}) +
            std::vector<fentest::ChangedBytes>{DigitsAt(kA, {1, 0, 0, 0, 0, 0, 0})});
    }
    // m * R^-1 mod m is 0: a reduced value equal to m becomes 0.
    Put(kA, m);
    CallLong(BnMontMul_routine, {kA, kCopy, 0, n}, {len, kQ, kPrime, kLow, kHigh});
    EXPECT_EQ(Get(kA, n), Num(n, 0));
    // A value whose reduction (a + (a m' mod R) m) / R passes m: m is taken off it in place,
    // (result, a, b, digits) = (value, value, modulus, n).
    using u128 = unsigned __int128;
    const u128 r48 = u128{1} << 48;
    u128 a = 0, t = 0;
    for (u128 k = 1; k < 1000; k++) {
        a = u128{mValue} * r48 - k;
        t = (a + ((a % r48) * prime % r48) * mValue) / r48;
        if (t > mValue) break;
    }
    ASSERT_GT(t, u128{mValue});
    Num digits(n, 0), want(n, 0);
    for (u32 i = 0; i < n; i++) {
        digits[i] = static_cast<u32>(a >> (16 * i) & 0xFFFF);
        want[i] = static_cast<u32>((t - mValue) >> (16 * i) & 0xFFFF);
    }
    Through(BnSub_routine.address, &BnSub);
    const size_t from = fentest::callLog.calls.size();
    Put(kA, digits);
    CallLong(BnMontMul_routine, {kA, kCopy, 0, n}, {len, kQ, kPrime, kLow, kHigh});
    EXPECT_EQ(Get(kA, n), want);
    ExpectCallsTo(BnSub_routine, {{kA, kA, kQ, n}}, from);
}

TEST_F(SslBigPowerTest, FailedAllocationLeavesTheResult) {
    allocFails = true;
    Put(kA, {2, 0, 0}), Put(kB, {5, 0, 0}), Put(kQ, {7, 0, 0}), Put(kR, {0xEEEE, 0xEEEE, 0xEEEE});
    for (const fen::Routine* routine : {&BnModExp_routine, &BnModExpMont_routine}) {
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallLong(*routine, {kR, kA, kB, 3}, {kQ}).r0, 0u);
        // Only the allocator double's own fill; nothing released.
        watch.ExpectChanges(watch.AsLeftWithin({{kWork, kWork + allocated}}));
        ExpectCallList({{kAllocFn, {routine == &BnModExp_routine ? 8u * 3 : 22u * 3}}});
        EXPECT_EQ(released, 0u);
    }
}

} // namespace
