// Single-precision routines against the host's IEEE arithmetic and the
// toolchain's soft-float runtime, and the library's own choices where they
// depart from IEEE 754 (one default NaN, saturating conversion, square-root
// errors, the flag results of the comparison).
#include <cmath>

#include "game/main/clib/soft_float/tests/soft_float_fixture.h"

namespace softfloat_test {
namespace float32_test {
namespace {

constexpr u32 kFloatAdd = FloatAdd_routine.address, kFloatSubtract = FloatSubtract_routine.address,
              kFloatMultiply = FloatMultiply_routine.address, kFloatDivide = FloatDivide_routine.address,
              kFloatSqrt = FloatSqrt_routine.address, kFloatFromInt = FloatFromInt_routine.address,
              kFloatFromUint = FloatFromUint_routine.address, kFloatToInt = FloatToInt_routine.address,
              kFloatToDouble = FloatToDouble_routine.address, kFloatCompareFlags = FloatCompareFlags_routine.address;
constexpr u32 kDefaultNaN = 0x7FFFFFFF;

struct BinaryOp {
    const char* name;
    u32 address;
    const char* oracleOp;
    float (*host)(float, float);
};

const BinaryOp kBinaryOps[] = {
    {"add", kFloatAdd, "fadd", [](float a, float b) { return a + b; }},
    {"subtract", kFloatSubtract, "fsub", [](float a, float b) { return a - b; }},
    {"multiply", kFloatMultiply, "fmul", [](float a, float b) { return a * b; }},
    {"divide", kFloatDivide, "fdiv", [](float a, float b) { return a / b; }},
};

// Every NaN result is the one default NaN, whatever the operands' payloads.
TEST_F(SoftFloatTest, BinaryOperationsMatchIeeeAndTheToolchainRuntime) {
    for (const BinaryOp& op : kBinaryOps) {
        SCOPED_TRACE(op.name);
        const auto pairs = FloatPairs(0x5EED0000 + op.address, 20000);
        const auto got = CallEach(op.address, pairs);
        std::string requests;
        for (const auto& p : pairs) requests += std::string(op.oracleOp) + " " + Hex(p[0]) + " " + Hex(p[1]) + "\n";
        const auto oracle = RunOracle(requests);
        int failures = 0;
        for (size_t i = 0; i < pairs.size() && failures < 10; i++) {
            const u32 a = pairs[i][0], b = pairs[i][1];
            const u32 want = Bits(op.host(F(a), F(b)));
            const u32 res = got[i].r[0];
            const bool ok = IsNaN32(want) ? res == kDefaultNaN : res == want;
            const bool agreesWithOracle =
                oracle.empty() || (IsNaN32(oracle[i][0]) ? res == kDefaultNaN : res == oracle[i][0]);
            if (!ok || !agreesWithOracle || got[i].nextPc != kReturnWord) {
                failures++;
                ADD_FAILURE() << Hex(a) << " " << op.name << " " << Hex(b) << " gave " << Hex(res) << ", IEEE "
                              << Hex(want) << (oracle.empty() ? "" : ", oracle " + Hex(oracle[i][0]));
            }
        }
        if (oracle.empty()) GTEST_SKIP() << "qemu-arm or the soft-float oracle is missing";
    }
}

TEST_F(SoftFloatTest, BinaryOperationEdgeCases) {
    // clang-format off
    struct Case {
        u32 address, a, b, want;
    } cases[] = {
        {kFloatAdd, 0x3F800000, 0xBF800000, 0x00000000},  // 1 + -1 = +0
        {kFloatAdd, 0x80000000, 0x80000000, 0x80000000},  // -0 + -0 = -0
        {kFloatAdd, 0x00000000, 0x80000000, 0x00000000},
        {kFloatAdd, 0x3F800000, 0x33800000, 0x3F800000},  // 1 + 2^-24: tie to even
        {kFloatAdd, 0x3F800001, 0x33800000, 0x3F800002},  // (1 + 2^-23) + 2^-24
        {kFloatAdd, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F800000},
        {kFloatAdd, 0x00000001, 0x00000001, 0x00000002},
        {kFloatAdd, 0x00800000, 0x80000001, 0x007FFFFF},
        {kFloatAdd, 0x7F800000, 0xFF800000, kDefaultNaN},
        {kFloatAdd, 0xFFC00000, 0x3F800000, kDefaultNaN},  // the NaN's sign and payload are dropped
        {kFloatAdd, 0x7F800001, 0x7F800000, kDefaultNaN},
        {kFloatSubtract, 0x00000000, 0x40200000, 0xC0200000},
        {kFloatSubtract, 0x00000000, 0x00000000, 0x00000000},
        {kFloatSubtract, 0x80000000, 0x00000000, 0x80000000},
        {kFloatSubtract, 0x40490FDB, 0x40490FDB, 0x00000000},
        {kFloatSubtract, 0x3F800000, 0xBF800000, 0x40000000},
        {kFloatSubtract, 0x7F800000, 0x7F800000, kDefaultNaN},
        {kFloatMultiply, 0x80000000, 0x40A00000, 0x80000000},
        {kFloatMultiply, 0x00000000, 0x7F800000, kDefaultNaN},
        {kFloatMultiply, 0x00000001, 0x3F000000, 0x00000000},
        {kFloatMultiply, 0x00000003, 0x3F000000, 0x00000002},
        {kFloatMultiply, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F800000},
        {kFloatMultiply, 0xFF800000, 0x00000001, 0xFF800000},
        {kFloatDivide, 0x3F800000, 0x00000000, 0x7F800000},
        {kFloatDivide, 0xBF800000, 0x00000000, 0xFF800000},
        {kFloatDivide, 0x00000000, 0x00000000, kDefaultNaN},
        {kFloatDivide, 0x7F800000, 0xFF800000, kDefaultNaN},
        {kFloatDivide, 0x3F800000, 0x7F7FFFFF, 0x00200000},
        {kFloatDivide, 0x00000003, 0x40000000, 0x00000002},
        {kFloatDivide, 0x00000001, 0x40000000, 0x00000000},
        {kFloatDivide, 0x80000000, 0x40000000, 0x80000000},
        {kFloatDivide, 0x40000000, 0xFF800000, 0x80000000},
        {kFloatDivide, 0x7F7FFFFF, 0x00000001, 0x7F800000},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Regs out = Call(c.address, {c.a, c.b});
        EXPECT_EQ(out.r[0], c.want) << std::hex << c.address << ": " << c.a << ", " << c.b;
        EXPECT_EQ(out.nextPc, kReturnWord);
        EXPECT_EQ(out.r[13], 0x02380000u); // the divide's saved lr is popped again
        for (u32 i = 4; i < 12; i++) EXPECT_EQ(out.r[i], 0xA0A00000 + i);
    }
}

// The square root is correctly rounded for every positive operand; negative
// operands and NaNs come back with the ROM's NaN bits ORed in and error 33.
TEST_F(SoftFloatTest, SquareRoot) {
    std::vector<std::vector<u32>> args;
    for (u32 a : SpecialFloats()) args.push_back({a});
    std::mt19937 rng(0x5EED5057);
    for (int i = 0; i < 20000; i++) args.push_back({RandomFloat(rng) & 0x7FFFFFFF});
    const auto got = CallEach(kFloatSqrt, args);
    for (size_t i = 0; i < args.size(); i++) {
        const u32 a = args[i][0];
        if (a <= 0x7F800000 || a == 0x80000000) {
            ASSERT_EQ(got[i].r[0], Bits(std::sqrt(F(a)))) << std::hex << a;
        } else {
            ASSERT_EQ(got[i].r[0], a | kSqrtNaNBits) << std::hex << a;
        }
        ASSERT_EQ(got[i].r[13], 0x02380000u);
    }

    // The error word is a whole int: poisoned in every byte, it is left alone or replaced whole.
    constexpr u32 kPoison = 0xC3B2A190;
    struct Case {
        u32 a, want, error;
    } cases[] = {
        {0x40800000, 0x40000000, kPoison},
        {0x80000000, 0x80000000, kPoison},
        {0xBF800000, 0xBF800000 | kSqrtNaNBits, 33},
        {0x7F800001, 0x7F800001 | kSqrtNaNBits, 33},
    };
    for (const Case& c : cases) {
        nds->Poke32(kErrorWord, kPoison);
        EXPECT_EQ(Call(kFloatSqrt, {c.a}).r[0], c.want) << std::hex << c.a;
        EXPECT_EQ(nds->Peek32(kErrorWord), c.error) << std::hex << c.a;
    }
}

TEST_F(SoftFloatTest, IntegerConversions) {
    std::vector<std::vector<u32>> ints = {{0},          {1},          {0xFFFFFFFF}, {0x7FFFFFFF}, {0x80000000},
                                          {0x01000001}, {0x01000003}, {0xFEFFFFFF}, {0x00FFFFFF}};
    std::mt19937 rng(0x5EED1117);
    for (int i = 0; i < 5000; i++) ints.push_back({static_cast<u32>(rng() >> (rng() % 32))});
    for (int i = 0; i < 5000; i++) ints.push_back({static_cast<u32>(rng())});
    const auto fromInt = CallEach(kFloatFromInt, ints);
    const auto fromUint = CallEach(kFloatFromUint, ints);
    std::string requests;
    for (const auto& v : ints) requests += "i2f " + Hex(v[0]) + "\nui2f " + Hex(v[0]) + "\n";
    const auto oracle = RunOracle(requests);
    for (size_t i = 0; i < ints.size(); i++) {
        const u32 v = ints[i][0];
        ASSERT_EQ(fromInt[i].r[0], Bits(static_cast<float>(static_cast<Tessarin::s32>(v)))) << std::hex << v;
        ASSERT_EQ(fromUint[i].r[0], Bits(static_cast<float>(v))) << std::hex << v;
        if (!oracle.empty()) {
            ASSERT_EQ(fromInt[i].r[0], oracle[2 * i][0]);
            ASSERT_EQ(fromUint[i].r[0], oracle[2 * i + 1][0]);
        }
    }

    // To integer: truncation, and saturation by the sign bit for everything out
    // of range, NaNs included (C leaves those undefined; the library saturates).
    std::vector<std::vector<u32>> floats;
    for (u32 a : SpecialFloats()) floats.push_back({a});
    for (int i = 0; i < 20000; i++) floats.push_back({RandomFloat(rng)});
    const auto toInt = CallEach(kFloatToInt, floats);
    requests.clear();
    for (const auto& v : floats) requests += "f2iz " + Hex(v[0]) + "\n";
    const auto oracleToInt = RunOracle(requests);
    for (size_t i = 0; i < floats.size(); i++) {
        const u32 a = floats[i][0];
        const float x = F(a);
        u32 want;
        if (std::isnan(x) || std::fabs(x) >= 2147483648.0f)
            want = (a >> 31) ? 0x80000000 : 0x7FFFFFFF;
        else
            want = static_cast<u32>(static_cast<Tessarin::s32>(x));
        ASSERT_EQ(toInt[i].r[0], want) << std::hex << a;
        if (!oracleToInt.empty() && !std::isnan(x)) {
            ASSERT_EQ(toInt[i].r[0], oracleToInt[i][0]) << std::hex << a;
        }
    }
    struct Case {
        u32 address, a, want;
    } cases[] = {
        {kFloatFromInt, 0x7FFFFFFF, 0x4F000000}, {kFloatFromInt, 0x01000001, 0x4B800000},
        {kFloatFromInt, 0x80000000, 0xCF000000}, {kFloatFromUint, 0xFFFFFFFF, 0x4F800000},
        {kFloatToInt, 0x4F000000, 0x7FFFFFFF},   {kFloatToInt, 0xCF000000, 0x80000000},
        {kFloatToInt, 0xBFC00000, 0xFFFFFFFF},   {kFloatToInt, 0x3F7D70A4, 0},
        {kFloatToInt, 0x7FC00000, 0x7FFFFFFF},   {kFloatToInt, 0xFFC00000, 0x80000000},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.address, {c.a}).r[0], c.want) << std::hex << c.address << " " << c.a;
}

// Widening is exact; every NaN becomes the double routines' default NaN.
TEST_F(SoftFloatTest, WideningToDouble) {
    std::vector<std::vector<u32>> floats;
    for (u32 a : SpecialFloats()) floats.push_back({a});
    std::mt19937 rng(0x5EEDF2D0);
    for (int i = 0; i < 20000; i++) floats.push_back({RandomFloat(rng)});
    const auto got = CallEach(kFloatToDouble, floats);
    std::string requests;
    for (const auto& v : floats) requests += "f2d " + Hex(v[0]) + "\n";
    const auto oracle = RunOracle(requests);
    for (size_t i = 0; i < floats.size(); i++) {
        const u32 a = floats[i][0];
        const u64 want = IsNaN32(a) ? 0x7FFFFFFFFFFFFFFFull : Bits(static_cast<double>(F(a)));
        ASSERT_EQ(got[i].d(), want) << std::hex << a;
        if (!oracle.empty() && !IsNaN32(a)) {
            ASSERT_EQ(got[i].d(), u64{oracle[i][1]} << 32 | oracle[i][0]) << std::hex << a;
        }
    }
    EXPECT_EQ(Call(kFloatToDouble, {0x00000001}).d(), 0x36A0000000000000ull); // 2^-149, exponent 874
}

// a < b in r0, C clear exactly when below, Z set exactly when equal; unordered
// operands give N set, Z clear, C set, V clear.
TEST_F(SoftFloatTest, CompareFlags) {
    const auto pairs = FloatPairs(0x5EEDC0DE, 20000);
    const auto got = CallEach(kFloatCompareFlags, pairs, 0x0F);
    std::string requests;
    for (const auto& p : pairs) requests += "fcmplt " + Hex(p[0]) + " " + Hex(p[1]) + "\n";
    const auto oracle = RunOracle(requests);
    for (size_t i = 0; i < pairs.size(); i++) {
        const float a = F(pairs[i][0]), b = F(pairs[i][1]);
        const Regs& o = got[i];
        if (!oracle.empty()) {
            ASSERT_EQ(o.r[0], oracle[i][0]);
        }
        if (std::isnan(a) || std::isnan(b)) {
            ASSERT_EQ(o.r[0], 0u);
            ASSERT_EQ((std::array<u32, 4>{o.n, o.z, o.c, o.v}), (std::array<u32, 4>{1, 0, 1, 0}));
            continue;
        }
        ASSERT_EQ(o.r[0], a < b ? 1u : 0u) << std::hex << pairs[i][0] << " " << pairs[i][1];
        ASSERT_EQ(o.c, a >= b ? 1u : 0u);
        ASSERT_EQ(o.z, a == b ? 1u : 0u);
        ASSERT_EQ(o.n != o.v, a < b);                                   // the signed conditions agree
        ASSERT_EQ(o.r[12] >> 28, o.n << 3 | o.z << 2 | o.c << 1 | o.v); // the status value written
        for (u32 i2 = 4; i2 < 12; i2++) ASSERT_EQ(o.r[i2], 0xA0A00000 + i2);
    }
    const Regs zeros = Call(kFloatCompareFlags, {0x00000000, 0x80000000});
    EXPECT_EQ(zeros.r[0], 0u);
    EXPECT_TRUE(zeros.z && zeros.c);
    const Regs below = Call(kFloatCompareFlags, {0x3F800000, 0x40000000});
    EXPECT_EQ(below.r[0], 1u);
    EXPECT_FALSE(below.c);
}

} // namespace
} // namespace float32_test
} // namespace softfloat_test
