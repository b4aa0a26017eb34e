// Division, squaring modulo, Montgomery arithmetic and the modular
// exponentiation against a schoolbook model of big numbers (the SSL layer's
// tests' model over 16-bit digits), with hand-worked edge cases.
#include <algorithm>
#include <vector>

#include "game/overlays/ov00/ssl_layers/ssl/tests/bignum_model.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace ulib_bignum_mod_test {
namespace {
using namespace ulib_test;
using Digits = std::vector<u32>;
constexpr size_t kModelDigits = 2 * 2 * 66; // 16-bit digits: room for any product here

bnmodel::Num ToModel(const Digits& d) {
    bnmodel::Num n(kModelDigits, 0);
    for (size_t i = 0; i < d.size(); i++) n[2 * i] = d[i] & 0xFFFF, n[2 * i + 1] = d[i] >> 16;
    return n;
}
Digits FromModel(const bnmodel::Num& n) {
    Digits d(n.size() / 2);
    for (size_t i = 0; i < d.size(); i++) d[i] = n[2 * i] | n[2 * i + 1] << 16;
    while (!d.empty() && d.back() == 0) d.pop_back();
    return d;
}
Digits Trimmed(Digits d) {
    while (!d.empty() && d.back() == 0) d.pop_back();
    return d;
}

class ULibBigNumModTest : public ULibTest {
protected:
    static constexpr u32 kX = 0x02160000, kY = 0x02160200, kM = 0x02160400, kQ = 0x02160600, kR = 0x02160800,
                         kWord = 0x02160A00, kTimers = 0x02162000;
    u32 seed = 11;
    void SetUp() override {
        ULibTest::SetUp();
        Fill(kTimers, 16 * 9, 0);
        for (u32 pool : {kUbnTimeBeginActivePool, kUbnTimeEndActivePool}) Plant32(pool, kTimers);
        Plant32(kUbnTimeBeginCountPool, kTimers + 4);
        for (u32 pool : {kUbnTimeBeginStartPool, kUbnTimeEndStartPool}) Plant32(pool, kTimers + 8);
        Plant32(kUbnTimeEndTotalPool, kTimers + 12);
        Fake(ULibMicroseconds_routine.address, [this](u32* r) {
            r[1] = 0;
            return clock += clockStep;
        });
    }
    u32 clock = 0x8000FFF0, clockStep = 0; // past the sign bit, about to carry out of the low half
    u32 Rnd() { return seed = seed * 1664525 + 1013904223; }
    Digits Random(u32 n) {
        Digits d(n);
        for (u32& v : d) v = Rnd();
        return d;
    }
    void Put(u32 record, const Digits& d) {
        Fill(record, kULibBigNumBytes, 0);
        Plant32(record, static_cast<u32>(d.size()));
        for (size_t i = 0; i < d.size(); i++) Plant32(record + 4 + 4 * static_cast<u32>(i), d[i]);
    }
    // Of the five records, only the outputs changed (their values the model
    // checks): the inputs as they were. A division's outputs change no word
    // past their count (a zero is count 0 and digit 0); the Montgomery
    // product and the exponentiation write whole records.
    void ExpectOnlyOutputs(fentest::MemoryWatch& watch, const std::vector<u32>& outputs, bool whole = false) {
        std::vector<fentest::ChangedBytes> rows;
        for (u32 out : outputs)
            rows.push_back({out, Bytes(out, whole ? kULibBigNumBytes : 4 + 4 * std::clamp(Peek32(out), 1u, 64u))});
        watch.ExpectChangesWithin({{kX, kX + kULibBigNumBytes},
                                   {kY, kY + kULibBigNumBytes},
                                   {kM, kM + kULibBigNumBytes},
                                   {kQ, kQ + kULibBigNumBytes},
                                   {kR, kR + kULibBigNumBytes}},
                                  rows);
    }
    Digits Get(u32 record, bool trim = true) {
        Digits d;
        for (u32 i = 0; i < Peek32(record) && i < 64; i++) d.push_back(Peek32(record + 4 + 4 * i));
        return trim ? Trimmed(d) : d;
    }
};

TEST_F(ULibBigNumModTest, DivisionGivesQuotientAndRemainder) {
    Put(kX, {3, 0, 7});
    Put(kM, {7});
    EXPECT_EQ(CallLong(ULibBigNumDivMod_routine, {kX, kM, kQ, kR}).r0, 1u);
    EXPECT_EQ(Get(kR, false), (Digits{3, 0})) << "the final window's count";
    EXPECT_EQ(Get(kQ), (Digits{0, 0, 1}));

    // A clock that moves on at every reading: the digit division's timer
    // spans the whole call, the steps' lie within it; all end inactive.
    Put(kX, {1, 2, 3, 0x40000000});
    Put(kM, {5, 9});
    Fill(kTimers, 16 * 9, 0);
    clockStep = 7;
    fentest::callLog.calls.clear();
    EXPECT_EQ(CallLong(ULibBigNumDivMod_routine, {kX, kM, kQ, kR}).r0, 1u);
    const u32 readings = static_cast<u32>(CallsTo(ULibMicroseconds_routine.address).size());
    for (u32 id = 0; id < 9; id++) EXPECT_EQ(Peek32(kTimers + 16 * id), 0u) << "timer " << id << " left active";
    EXPECT_EQ(Peek32(kTimers + 16 * 5 + 4), 1u);
    EXPECT_EQ(Peek32(kTimers + 16 * 5 + 12), 7 * (readings - 1));
    EXPECT_GE(Peek32(kTimers + 16 * 6 + 4), 1u);
    EXPECT_GT(Peek32(kTimers + 16 * 6 + 12), 0u);
    EXPECT_LT(Peek32(kTimers + 16 * 6 + 12), 7 * (readings - 1));
    EXPECT_EQ(Bytes(kTimers + 16 * 7, 32), std::vector<u8>(32, 0)) << "squaring and exponentiation untimed";
    clockStep = 0;

    for (auto [xn, mn] :
         std::vector<std::pair<u32, u32>>{{1, 1}, {4, 1}, {8, 3}, {32, 16}, {64, 32}, {40, 40}, {64, 63}}) {
        SCOPED_TRACE(testing::Message() << xn << "/" << mn);
        const Digits x = Random(xn);
        Digits m = Random(mn);
        m[mn - 1] |= mn == 1 ? 1 : 0;
        Put(kX, x);
        Put(kM, m);
        Fill(kQ, kULibBigNumBytes, 0xEE), Fill(kR, kULibBigNumBytes, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        ASSERT_EQ(CallLong(ULibBigNumDivMod_routine, {kX, kM, kQ, kR}).r0, 1u);
        ExpectOnlyOutputs(watch, {kQ, kR});
        bnmodel::Num q, rem;
        bnmodel::DivMod(ToModel(x), ToModel(m), q, rem);
        EXPECT_EQ(Get(kQ), FromModel(q));
        EXPECT_EQ(Get(kR), FromModel(rem));
    }
    // Numerator below the modulus, zero numerator, zero modulus, remainder over the numerator.
    Put(kX, {5});
    Put(kM, {9, 1});
    EXPECT_EQ(Call(ULibBigNumDivMod_routine, {kX, kM, kQ, kR}).r0, 1u);
    EXPECT_EQ(Get(kR), (Digits{5}));
    EXPECT_EQ(Peek32(kQ), 0u);
    Put(kX, {0, 0});
    EXPECT_EQ(Call(ULibBigNumDivMod_routine, {kX, kM, kQ, kR}).r0, 1u);
    EXPECT_EQ(Peek32(kR), 0u);
    Put(kX, {5});
    Put(kM, {0});
    EXPECT_EQ(Call(ULibBigNumDivMod_routine, {kX, kM, kQ, kR}).r0, 0u) << "division by zero";
    // A numerator equal to the modulus: its one quotient digit leaves nothing
    // (count 0, digit 0) in a remainder planted otherwise; the quotient's count
    // is the window's end, a zero top digit with it.
    Put(kX, {5, 9});
    Put(kM, {5, 9});
    Put(kR, {0xEE, 0xEE}), Put(kQ, {0xEE, 0xEE});
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallLong(ULibBigNumDivMod_routine, {kX, kM, kQ, kR}).r0, 1u);
        watch.ExpectChangesWithin({{kX, kX + kULibBigNumBytes},
                                   {kM, kM + kULibBigNumBytes},
                                   {kQ, kQ + kULibBigNumBytes},
                                   {kR, kR + kULibBigNumBytes}},
                                  {fentest::At32(kR, 0), fentest::At32(kR + 4, 0), fentest::At32(kQ, 2),
                                   fentest::At32(kQ + 4, 1), fentest::At32(kQ + 8, 0)});
    }
    // More digits than a record holds, with a quotient wanted: refused, nothing
    // written; a count past 0xFFFF is refused as a whole word.
    for (u32 count : {65u, 0x00010002u}) {
        SCOPED_TRACE(count);
        Put(kX, {1, 2, 3});
        Plant32(kX, count);
        Put(kM, {7});
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallLong(ULibBigNumDivMod_routine, {kX, kM, kQ, kR}).r0, 0u);
        ExpectOnlyOutputs(watch, {});
    }
    Put(kX, {101, 3});
    Put(kM, {7});
    EXPECT_EQ(CallLong(ULibBigNumDivMod_routine, {kX, kM, 0, kX}).r0, 1u);
    EXPECT_EQ(Get(kX), (Digits{static_cast<u32>(((fen::u64{3} << 32) + 101) % 7)}));
}

TEST_F(ULibBigNumModTest, SquareModuloAndMontgomeryPieces) {
    for (auto [an, mn] : std::vector<std::pair<u32, u32>>{{1, 1}, {5, 3}, {32, 32}, {64, 32}}) {
        SCOPED_TRACE(testing::Message() << an << "/" << mn);
        const Digits a = Random(an);
        Digits m = Random(mn);
        m[0] |= 1;
        Put(kX, a);
        Put(kM, m);
        Fill(kR, kULibBigNumBytes, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        ASSERT_EQ(CallLong(ULibBigNumSqrMod_routine, {kX, kM, kR}).r0, 1u);
        ExpectOnlyOutputs(watch, {kR});
        EXPECT_EQ(Get(kR), FromModel(bnmodel::Mod(bnmodel::Mul(ToModel(a), ToModel(a)), ToModel(m))));
    }

    for (u32 m0 : {1u, 3u, 0xFFFFFFFFu, 0x12345679u}) {
        Put(kM, {m0});
        // m' = -m0^-1 mod 2^32: its word alone.
        u32 inverse = 1;
        for (int i = 0; i < 5; i++) inverse *= 2 - m0 * inverse;
        EXPECT_EQ(CallChanging(ULibBigNumMontInverse_routine, {kM, kWord}, {fentest::At32(kWord, 0u - inverse)}), 1u)
            << m0;
    }

    // Montgomery product: result * R = x * y (mod m), result below m.
    Digits m = Random(32);
    m[0] |= 1;
    m[31] |= 0x80000000;
    const bnmodel::Num mm = ToModel(m);
    Put(kM, m);
    Call(ULibBigNumMontInverse_routine, {kM, kWord});
    const u32 mp = Peek32(kWord);
    const Digits x = FromModel(bnmodel::Mod(ToModel(Random(32)), mm)),
                 y = FromModel(bnmodel::Mod(ToModel(Random(32)), mm));
    Put(kX, x);
    Put(kY, y);
    Fill(kR, kULibBigNumBytes, 0xEE);
    {
        fentest::MemoryWatch watch = WatchMemory();
        ASSERT_EQ(CallLong(ULibBigNumMontMul_routine, {kX, kY, kM, mp}, {kR}).r0, 1u);
        ExpectOnlyOutputs(watch, {kR}, true);
    }
    Digits radix(33, 0);
    radix[32] = 1;
    const Digits result = Get(kR);
    EXPECT_EQ(FromModel(bnmodel::Mod(bnmodel::Mul(ToModel(result), ToModel(radix)), mm)),
              FromModel(bnmodel::Mod(bnmodel::Mul(ToModel(x), ToModel(y)), mm)));
    EXPECT_EQ(bnmodel::Compare(ToModel(result), mm), -1);
    // Over an operand.
    ASSERT_EQ(CallLong(ULibBigNumMontMul_routine, {kX, kY, kM, mp}, {kX}).r0, 1u);
    EXPECT_EQ(Get(kX), result);
}

TEST_F(ULibBigNumModTest, ModularExponentiationOfA1024BitKey) {
    Digits m = Random(32);
    m[0] |= 1;
    m[31] |= 0x80000000;
    const bnmodel::Num mm = ToModel(m);
    for (const Digits& e : {Digits{65537}, Digits{3}, Random(2), Digits{1}}) {
        SCOPED_TRACE(e[0]);
        const Digits base = FromModel(bnmodel::Mod(ToModel(Random(32)), mm));
        Put(kX, base);
        Put(kY, e);
        Put(kM, m);
        ASSERT_EQ(CallLong(ULibBigNumModExp_routine, {kX, kY, kM, kX}).r0, 1u) << "base and result one record";
        EXPECT_EQ(Get(kX), FromModel(bnmodel::PowMod(ToModel(base), ToModel(e), mm)));
    }
    // A base above the modulus is reduced first.
    const Digits big = Random(40);
    Put(kX, big);
    Put(kY, {17});
    Put(kM, m);
    ASSERT_EQ(CallLong(ULibBigNumModExp_routine, {kX, kY, kM, kR}).r0, 1u);
    EXPECT_EQ(Get(kR), FromModel(bnmodel::PowMod(bnmodel::Mod(ToModel(big), mm), ToModel({17}), mm)));
}

TEST_F(ULibBigNumModTest, ExponentiationEdgeCases) {
    struct Case {
        Digits base, e, m;
        u32 result;
        Digits value;
    } cases[] = {
        {{5}, {3}, {}, 0, {}},
        {{5}, {3}, {1}, 1, {}},
        {{5}, {}, {7}, 1, {1}},
        {{5}, {3}, {8}, 0, {}},
        {{14}, {3}, {7}, 1, {}},
        {{3}, {4}, {7}, 1, {4}},
        {{2}, {10}, {1, 1}, 1, {1024}},
        {{0xFFFFFFFF}, {2}, {0, 0, 1}, 0, {}},
        // A one-digit modulus past a halfword whose low half is 1 is no modulus of 1.
        {{3}, {4}, {0x00010001}, 1, {81}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.base[0] << "^" << (c.e.empty() ? 0 : c.e[0]));
        Put(kX, c.base);
        Put(kY, c.e);
        Put(kM, c.m);
        Put(kR, {0xEE, 0xEE});
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallLong(ULibBigNumModExp_routine, {kX, kY, kM, kR}).r0, c.result);
        if (c.result == 1) {
            EXPECT_EQ(Get(kR), c.value);
            ExpectOnlyOutputs(watch, {kR}, true);
        }
    }
    // The radix takes a digit above the modulus's: 63 digits go on to the
    // arithmetic (whose values past 32 digits are not the exponentiation's
    // to get right), 64 are refused with the result untouched.
    Put(kX, {5});
    Put(kY, {3});
    Put(kM, Digits(63, 0x10000001));
    EXPECT_EQ(CallLong(ULibBigNumModExp_routine, {kX, kY, kM, kR}).r0, 1u);
    Put(kM, Digits(64, 0x10000001));
    Put(kR, {0xEE, 0xEE});
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(CallLong(ULibBigNumModExp_routine, {kX, kY, kM, kR}).r0, 0u);
    ExpectOnlyOutputs(watch, {});
}

} // namespace
} // namespace ulib_bignum_mod_test
