// Double-precision routines against the host's IEEE arithmetic and the
// toolchain's soft-float runtime, and the library's own choices: one default
// NaN for the arithmetic, NaN propagation in the division, saturating
// conversion, square-root errors and the comparisons' flag results.
#include <cmath>

#include "game/main/clib/soft_float/tests/soft_float_fixture.h"

namespace softfloat_test {
namespace float64_test {
namespace {

constexpr u32 kDoubleAdd = DoubleAdd_routine.address, kDoubleSubtract = DoubleSubtract_routine.address,
              kDoubleMultiply = DoubleMultiply_routine.address, kDoubleDivide = DoubleDivide_routine.address,
              kDoubleDivideReversed = DoubleDivideReversed_routine.address, kDoubleSqrt = DoubleSqrt_routine.address,
              kDoubleToFloat = DoubleToFloat_routine.address, kDoubleFromInt = DoubleFromInt_routine.address,
              kDoubleFromUint = DoubleFromUint_routine.address, kDoubleToUint64 = DoubleToUint64_routine.address,
              kDoubleCompareEq = DoubleCompareEq_routine.address, kDoubleCompareNe = DoubleCompareNe_routine.address,
              kDoubleCompareLt = DoubleCompareLt_routine.address, kDoubleCompareLe = DoubleCompareLe_routine.address,
              kDoubleCompareGt = DoubleCompareGt_routine.address;
constexpr u64 kDefaultNaN = 0x7FFFFFFFFFFFFFFFull;

class DoubleTest : public SoftFloatTest {
protected:
    void SetUp() override {
        SoftFloatTest::SetUp();
        for (u32 pool : {0x0208E1DCu, 0x0208ECB4u, 0x0208E74Cu, 0x0208E8E0u}) nds->Poke32(pool, 0x7FF00000);
        nds->Poke32(0x0208E8E4, 0x7FF80000);
        nds->Poke32(0x0208E8E8, kErrorWord);
        nds->Poke32(0x0208E36C, 0x43E);
    }
};

// The division keeps NaN operands (quietened) where the other routines give
// the one default NaN; the toolchain's runtime and the host pick other NaNs.
u64 DivideNaN(u64 a, u64 b) {
    const u64 quiet = 0x7FF8000000000000ull;
    const bool aQuiet = a & 0x0008000000000000ull, bQuiet = b & 0x0008000000000000ull;
    if (IsNaN64(a)) return !aQuiet ? a | quiet : (IsNaN64(b) && bQuiet) ? b : a;
    if (IsNaN64(b)) return bQuiet ? b : a | quiet;
    return a | quiet; // 0/0, inf/inf: built on the dividend
}

struct BinaryOp {
    const char* name;
    u32 address;
    const char* oracleOp;
    double (*host)(double, double);
};

const BinaryOp kBinaryOps[] = {
    {"add", kDoubleAdd, "dadd", [](double a, double b) { return a + b; }},
    {"subtract", kDoubleSubtract, "dsub", [](double a, double b) { return a - b; }},
    {"multiply", kDoubleMultiply, "dmul", [](double a, double b) { return a * b; }},
    {"divide", kDoubleDivide, "ddiv", [](double a, double b) { return a / b; }},
};

TEST_F(DoubleTest, BinaryOperationsMatchIeeeAndTheToolchainRuntime) {
    for (const BinaryOp& op : kBinaryOps) {
        SCOPED_TRACE(op.name);
        const auto pairs = DoublePairs(0x5EED0000 + op.address, 20000);
        const auto got = CallEach(op.address, pairs);
        std::string requests;
        for (const auto& p : pairs)
            requests += std::string(op.oracleOp) + " " + Hex(p[0]) + " " + Hex(p[1]) + " " + Hex(p[2]) + " " +
                        Hex(p[3]) + "\n";
        const auto oracle = RunOracle(requests);
        int failures = 0;
        for (size_t i = 0; i < pairs.size() && failures < 10; i++) {
            const u64 a = PairA(pairs[i]), b = PairB(pairs[i]);
            u64 want = Bits(op.host(D(a), D(b)));
            if (IsNaN64(want)) want = op.address == kDoubleDivide ? DivideNaN(a, b) : kDefaultNaN;
            const u64 res = got[i].d();
            const u64 fromOracle = oracle.empty() ? want : u64{oracle[i][1]} << 32 | oracle[i][0];
            const bool agrees = IsNaN64(fromOracle) ? IsNaN64(res) : res == fromOracle;
            if (res != want || !agrees || got[i].nextPc != kReturnWord || got[i].r[13] != 0x02380000 ||
                got[i].r[4] != 0xA0A00004 || got[i].r[6] != 0xA0A00006) {
                failures++;
                ADD_FAILURE() << std::hex << a << " " << op.name << " " << b << " gave " << res << ", IEEE " << want
                              << ", oracle " << fromOracle;
            }
        }
        if (oracle.empty()) GTEST_SKIP() << "qemu-arm or the soft-float oracle is missing";
    }
}

TEST_F(DoubleTest, BinaryOperationEdgeCases) {
    const u64 one = 0x3FF0000000000000ull, two = 0x4000000000000000ull, minDen = 1, half = 0x3FE0000000000000ull;
    // clang-format off
    struct Case {
        u32 address;
        u64 a, b, want;
    } cases[] = {
        {kDoubleAdd, one, 0x3CA0000000000000ull, one},                                // tie to even
        {kDoubleAdd, 0x3FF0000000000001ull, 0x3CA0000000000000ull, 0x3FF0000000000002ull},
        {kDoubleAdd, one, 0xBFF0000000000000ull, 0},
        {kDoubleAdd, 0xBFF0000000000000ull, one, 0},
        {kDoubleAdd, 0x8000000000000000ull, 0x8000000000000000ull, 0x8000000000000000ull},
        {kDoubleAdd, minDen, minDen, 2},
        {kDoubleAdd, 0x7FEFFFFFFFFFFFFFull, 0x7FEFFFFFFFFFFFFFull, 0x7FF0000000000000ull},
        {kDoubleAdd, 0x7FF0000000000000ull, 0xFFF0000000000000ull, kDefaultNaN},
        {kDoubleAdd, 0x7FF8000000000000ull, one, kDefaultNaN},
        {kDoubleMultiply, minDen, half, 0},
        {kDoubleMultiply, minDen, 0x3FE8000000000000ull, minDen},
        {kDoubleMultiply, 3, half, 2},
        {kDoubleMultiply, 0x8000000000000001ull, half, 0x8000000000000000ull},
        {kDoubleMultiply, 0, 0x7FF0000000000000ull, kDefaultNaN},
        {kDoubleMultiply, Bits(1e16), Bits(1e300), 0x7FF0000000000000ull},
        {kDoubleDivide, one, 0, 0x7FF0000000000000ull},
        {kDoubleDivide, 0xBFF0000000000000ull, 0, 0xFFF0000000000000ull},
        {kDoubleDivide, 0, 0, 0x7FF8000000000000ull},
        {kDoubleDivide, 0x8000000000000000ull, 0, 0xFFF8000000000000ull},
        {kDoubleDivide, 0xFFF0000000000000ull, 0x7FF0000000000000ull, 0xFFF8000000000000ull},
        {kDoubleDivide, one, 0x7FEFFFFFFFFFFFFFull, 0x0004000000000000ull},
        {kDoubleDivide, minDen, two, 0},
        {kDoubleDivide, 3, two, 2},
        {kDoubleDivide, 0x7FF0000000000001ull, one, 0x7FF8000000000001ull},
        {kDoubleDivide, 0x7FF0000000000001ull, 0xFFF8000000000000ull, 0x7FF8000000000001ull},
        {kDoubleDivide, one, 0xFFF8000000000000ull, 0xFFF8000000000000ull},
        {kDoubleDivide, one, 0x7FF0000000000001ull, 0x7FF8000000000000ull},
        {kDoubleDivideReversed, Bits(3.0), Bits(12.0), Bits(4.0)},
        {kDoubleSubtract, 0, Bits(2.5), Bits(-2.5)},
        {kDoubleSubtract, 0, Bits(-2.5), Bits(2.5)},
        {kDoubleSubtract, one, one, 0},
        {kDoubleSubtract, 0x8000000000000000ull, 0, 0x8000000000000000ull},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Regs out = Call(c.address, {Lo(c.a), Hi(c.a), Lo(c.b), Hi(c.b)});
        EXPECT_EQ(out.d(), c.want) << std::hex << c.address << ": " << c.a << ", " << c.b;
        EXPECT_EQ(out.nextPc, kReturnWord);
        EXPECT_EQ(out.r[13], 0x02380000u);
        for (u32 i = 4; i < 12; i++) EXPECT_EQ(out.r[i], 0xA0A00000 + i);
        EXPECT_EQ(out.r[14], kReturnWord);
    }
}

TEST_F(DoubleTest, SquareRoot) {
    std::vector<std::vector<u32>> args;
    for (u64 a : SpecialDoubles()) args.push_back({Lo(a), Hi(a)});
    std::mt19937 rng(0x5EED5058);
    for (int i = 0; i < 20000; i++) {
        const u64 a = RandomDouble(rng) & ~0x8000000000000000ull;
        args.push_back({Lo(a), Hi(a)});
    }
    const auto got = CallEach(kDoubleSqrt, args);
    for (size_t i = 0; i < args.size(); i++) {
        const u64 a = PairA(args[i]);
        const u64 want = (a <= 0x7FF0000000000000ull || a == 0x8000000000000000ull) ? Bits(std::sqrt(D(a)))
                                                                                    : a | 0x7FF8000000000000ull;
        ASSERT_EQ(got[i].d(), want) << std::hex << a;
        ASSERT_EQ(got[i].r[13], 0x02380000u);
    }
    // The error word is a whole int: poisoned in every byte, it is left alone or replaced whole.
    constexpr u32 kPoison = 0xC3B2A190;
    nds->Poke32(kErrorWord, kPoison);
    EXPECT_EQ(Call(kDoubleSqrt, {0, 0x00000000}).d(), 0u);
    EXPECT_EQ(Call(kDoubleSqrt, {1, 0}).d(), 0x1E60000000000000ull); // 2^-537
    EXPECT_EQ(nds->Peek32(kErrorWord), kPoison);
    EXPECT_EQ(Call(kDoubleSqrt, {0, 0xBFF00000}).d(), 0xFFF8000000000000ull);
    EXPECT_EQ(nds->Peek32(kErrorWord), 33u);
}

TEST_F(DoubleTest, Conversions) {
    std::vector<std::vector<u32>> ints = {{0}, {1}, {0xFFFFFFFF}, {0x7FFFFFFF}, {0x80000000}};
    std::mt19937 rng(0x5EEDD0D0);
    for (int i = 0; i < 5000; i++) ints.push_back({static_cast<u32>(rng() >> (rng() % 32))});
    const auto fromInt = CallEach(kDoubleFromInt, ints);
    const auto fromUint = CallEach(kDoubleFromUint, ints);
    for (size_t i = 0; i < ints.size(); i++) {
        ASSERT_EQ(fromInt[i].d(), Bits(static_cast<double>(static_cast<Tessarin::s32>(ints[i][0])))) << ints[i][0];
        ASSERT_EQ(fromUint[i].d(), Bits(static_cast<double>(ints[i][0]))) << ints[i][0];
    }

    std::vector<std::vector<u32>> doubles;
    for (u64 a : SpecialDoubles()) doubles.push_back({Lo(a), Hi(a)});
    for (int i = 0; i < 20000; i++) {
        const u64 a = i % 2 ? RandomDouble(rng) : Bits(std::ldexp(static_cast<double>(rng()), rng() % 80 - 40));
        doubles.push_back({Lo(a), Hi(a)});
    }
    // Near the single-precision range's edges.
    for (int i = 0; i < 5000; i++) {
        const u64 a = (u64{rng()} << 32 | rng()) & 0x800FFFFFFFFFFFFFull;
        const u64 e = rng() % 2 ? 0x380 - 30 + rng() % 32 : 0x47E - 2 + rng() % 4;
        doubles.push_back({Lo(a | e << 52), Hi(a | e << 52)});
    }
    {
        // Widening from integers against the toolchain too.
        std::string requests;
        for (const auto& v : ints) requests += "i2d " + Hex(v[0]) + "\nui2d " + Hex(v[0]) + "\n";
        const auto oracle = RunOracle(requests);
        for (size_t i = 0; i < ints.size() && !oracle.empty(); i++) {
            ASSERT_EQ(fromInt[i].d(), u64{oracle[2 * i][1]} << 32 | oracle[2 * i][0]);
            ASSERT_EQ(fromUint[i].d(), u64{oracle[2 * i + 1][1]} << 32 | oracle[2 * i + 1][0]);
        }
    }
    const auto toFloat = CallEach(kDoubleToFloat, doubles);
    const auto toUint64 = CallEach(kDoubleToUint64, doubles);
    std::string requests;
    for (const auto& d : doubles) requests += "d2f " + Hex(d[0]) + " " + Hex(d[1]) + "\n";
    const auto oracle = RunOracle(requests);
    requests.clear();
    for (const auto& d : doubles) requests += "d2ulz " + Hex(d[0]) + " " + Hex(d[1]) + "\n";
    const auto oracleUlz = RunOracle(requests);
    for (size_t i = 0; i < doubles.size(); i++) {
        const u64 a = PairA(doubles[i]);
        const double x = D(a);
        const u32 wantFloat = std::isnan(x) ? 0x7FFFFFFF : Bits(static_cast<float>(x));
        ASSERT_EQ(toFloat[i].r[0], wantFloat) << std::hex << a;
        if (!oracle.empty() && !std::isnan(x)) {
            ASSERT_EQ(toFloat[i].r[0], oracle[i][0]) << std::hex << a;
        }
        u64 wantInt;
        if (std::isnan(x))
            wantInt = ~0ull;
        else if (x < 0 || x < 1)
            wantInt = 0;
        else if (x >= 18446744073709551616.0)
            wantInt = ~0ull;
        else
            wantInt = static_cast<u64>(x);
        ASSERT_EQ(toUint64[i].d(), wantInt) << std::hex << a;
        if (!oracleUlz.empty() && !std::isnan(x) && x < 18446744073709551616.0 && x >= 0) {
            ASSERT_EQ(toUint64[i].d(), u64{oracleUlz[i][1]} << 32 | oracleUlz[i][0]) << std::hex << a;
        }
    }
    EXPECT_EQ(Call(kDoubleToFloat, {0xF0000000, 0x47EFFFFF}).r[0], 0x7F800000u); // halfway to 2^128
    EXPECT_EQ(Call(kDoubleToFloat, {0, 0x36A00000 - 0x00100000}).r[0], 0u);      // 2^-150: tie to even
    EXPECT_EQ(Call(kDoubleToUint64, {0xFFFFFFFF, 0x43EFFFFF}).d(), 0xFFFFFFFFFFFFF800ull);
}

// r0 and the flag each caller branches on, for ordered, both-zero and unordered
// operands.
TEST_F(DoubleTest, Comparisons) {
    const auto pairs = DoublePairs(0x5EEDC0DF, 20000);
    struct Routine {
        u32 address;
        bool (*r0)(double, double);
        bool (*cond)(const Regs&);
    } routines[] = {
        {kDoubleCompareEq, [](double a, double b) { return a == b; }, [](const Regs& o) { return o.z != 0; }},
        {kDoubleCompareNe, [](double a, double b) { return !(a == b); }, [](const Regs& o) { return o.z == 0; }},
        {kDoubleCompareLt, [](double a, double b) { return a < b; }, [](const Regs& o) { return o.c == 0; }},
        {kDoubleCompareLe, [](double a, double b) { return a <= b; }, [](const Regs& o) { return !o.c || o.z; }},
        {kDoubleCompareGt, [](double a, double b) { return a > b; }, [](const Regs& o) { return o.c && !o.z; }},
    };
    // The toolchain's comparisons answer the same question (Ne as not Eq).
    const char* oracleOps[] = {"dcmpeq", "dcmpeq", "dcmplt", "dcmple", "dcmpgt"};
    for (const Routine& routine : routines) {
        const auto got = CallEach(routine.address, pairs);
        const size_t which = static_cast<size_t>(&routine - routines);
        std::string requests;
        for (const auto& p : pairs)
            requests += std::string(oracleOps[which]) + " " + Hex(p[0]) + " " + Hex(p[1]) + " " + Hex(p[2]) + " " +
                        Hex(p[3]) + "\n";
        const auto oracle = RunOracle(requests);
        for (size_t i = 0; i < pairs.size(); i++) {
            if (!oracle.empty()) {
                const u32 fromOracle = routine.address == kDoubleCompareNe ? !oracle[i][0] : oracle[i][0];
                ASSERT_EQ(got[i].r[0], fromOracle) << std::hex << routine.address << " " << PairA(pairs[i]);
            }
            const double a = D(PairA(pairs[i])), b = D(PairB(pairs[i]));
            const bool want = routine.r0(a, b);
            ASSERT_EQ(got[i].r[0], want ? 1u : 0u)
                << std::hex << routine.address << " " << PairA(pairs[i]) << " " << PairB(pairs[i]);
            ASSERT_EQ(routine.cond(got[i]), want) << std::hex << routine.address << " " << PairA(pairs[i]);
            ASSERT_EQ(got[i].r[1], pairs[i][1]);
            ASSERT_EQ(got[i].r[2], pairs[i][2]);
            ASSERT_EQ(got[i].r[3], pairs[i][3]);
        }
    }
    // The zero and unordered columns, flags included.
    const std::vector<u32> zeros = {0, 0, 0, 0x80000000}, nan = {0x80000000, 0x7FF00000, 0, 0x3FF00000};
    struct Case {
        u32 address;
        std::vector<u32> args;
        u32 r0, z, c;
    } cases[] = {
        {kDoubleCompareEq, zeros, 1, 1, 1}, {kDoubleCompareNe, zeros, 0, 1, 1}, {kDoubleCompareLt, zeros, 0, 1, 1},
        {kDoubleCompareLe, zeros, 1, 1, 0}, {kDoubleCompareGt, zeros, 0, 1, 0}, {kDoubleCompareEq, nan, 0, 0, 1},
        {kDoubleCompareNe, nan, 1, 0, 1},   {kDoubleCompareLt, nan, 0, 0, 1},   {kDoubleCompareLe, nan, 0, 0, 1},
        {kDoubleCompareGt, nan, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Regs o = Call(c.address, c.args);
        EXPECT_EQ((std::array<u32, 3>{o.r[0], o.z, o.c}), (std::array<u32, 3>{c.r0, c.z, c.c}))
            << std::hex << c.address;
    }
    // A NaN told by its low word leaves that word's sign in N.
    EXPECT_EQ(Call(kDoubleCompareEq, nan).n, 1u);
    EXPECT_EQ(Call(kDoubleCompareEq, {0, 0x7FF80000, 0, 0}).n, 0u);
}

} // namespace
} // namespace float64_test
} // namespace softfloat_test
