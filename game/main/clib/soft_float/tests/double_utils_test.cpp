// Sign, class, exponent split and power-of-two scaling of doubles, checked
// against the host's frexp and ldexp (both exact or correctly rounded), and
// the veneers' jumps through their literal words.
#include <climits>
#include <cmath>
#include <cstring>

#include "game/main/clib/soft_float/tests/soft_float_fixture.h"

namespace softfloat_test {
namespace double_utils_test {
namespace {

constexpr u32 kDoubleCopySign = DoubleCopySign_routine.address, kDoubleAbs = DoubleAbs_routine.address,
              kDoubleSplitExponent = DoubleSplitExponent_routine.address,
              kDoubleScalePow2 = DoubleScalePow2_routine.address, kDoublePow = DoublePow_routine.address,
              kDoubleSignBit = DoubleSignBit_routine.address, kDoubleClassify = DoubleClassify_routine.address,
              kDoubleRescale = DoubleRescale_routine.address, kStrCompareNoCase = StrCompareNoCase_routine.address,
              kStrCompareNVeneer = StrCompareNVeneer_routine.address,
              kStrCompareVeneer = StrCompareVeneer_routine.address;
constexpr u32 kExponentSlot = 0x02301000, kCaseTable = 0x02302000;

class DoubleUtilsTest : public SoftFloatTest {
protected:
    void SetUp() override {
        SoftFloatTest::SetUp();
        MayChange(kExponentSlot, 4);
        for (u32 pool : {0x0208E1DCu, 0x0208ECB4u, 0x0208E74Cu}) nds->Poke32(pool, 0x7FF00000);
        const u32 words[][2] = {
            {0x0208C680, 0x7FF00000}, {0x0208C684, 0x43500000}, {0x0208C688, 0x800FFFFF}, {0x0208C68C, 0xFFFFFC02},
            {0x0208C8B0, 0x7FF00000}, {0x0208C8B4, 0x43500000}, {0x0208C8B8, 0xFFFF3CB0}, {0x0208C8BC, 0xC2F8F359},
            {0x0208C8C0, 0x01A56E1F}, {0x0208C8C4, 0x000007FF}, {0x0208C8C8, 0x8800759C}, {0x0208C8CC, 0x7E37E43C},
            {0x0208C8D0, 0x800FFFFF}, {0x0208C8D4, 0x0000C350}, {0x0208C8D8, 0x3C900000}, {0x0208DE14, 0x7FF00000},
            {0x0208DE18, 0x000FFFFF}, {0x0208DEAC, kCaseTable},
        };
        for (const auto& w : words) nds->Poke32(w[0], w[1]);
        for (u32 c = 0; c < 128; c++)
            nds->ARM9Write8(kCaseTable + c, static_cast<Tessarin::u8>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    }
    void PutString(u32 address, const char* s) {
        for (size_t i = 0; i <= std::strlen(s); i++)
            nds->ARM9Write8(address + static_cast<u32>(i), static_cast<Tessarin::u8>(s[i]));
    }
};

std::vector<u64> Operands() {
    std::vector<u64> xs = SpecialDoubles();
    std::mt19937 rng(0x5EED0142);
    for (int i = 0; i < 5000; i++) xs.push_back(RandomDouble(rng));
    return xs;
}

TEST_F(DoubleUtilsTest, SignAndClass) {
    const std::vector<u64> xs = Operands();
    std::vector<std::vector<u32>> args;
    for (u64 x : xs) args.push_back({Lo(x), Hi(x), Lo(~x), Hi(x ^ 0x8000000000000000ull)});
    const auto abs = CallEach(kDoubleAbs, args);
    const auto copySign = CallEach(kDoubleCopySign, args);
    const auto signBit = CallEach(kDoubleSignBit, args);
    const auto classify = CallEach(kDoubleClassify, args);
    for (size_t i = 0; i < xs.size(); i++) {
        const u64 x = xs[i];
        ASSERT_EQ(abs[i].d(), x & ~0x8000000000000000ull);
        ASSERT_EQ(copySign[i].d(), x ^ 0x8000000000000000ull);
        ASSERT_EQ(signBit[i].r[0], Hi(x) & 0x80000000);
        const int c = std::fpclassify(D(x));
        const u32 want = c == FP_NAN ? 1 : c == FP_INFINITE ? 2 : c == FP_ZERO ? 3 : c == FP_NORMAL ? 4 : 5;
        ASSERT_EQ(classify[i].r[0], want) << std::hex << x;
    }
    // The arguments are copied to the 16 bytes below SP.
    Call(kDoubleClassify, {0x11111111, 0x22222222, 0x33333333, 0x44444444});
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(nds->Peek32(0x02380000 - 16 + 4 * i), 0x11111111u * (i + 1));
}

// frexp's split, the exponent stored through r2; infinities, NaNs and zeros
// come back unchanged with exponent 0.
TEST_F(DoubleUtilsTest, SplitExponent) {
    for (u64 x : Operands()) {
        nds->Poke32(kExponentSlot, 0x12345678);
        const Regs out = Call(kDoubleSplitExponent, {Lo(x), Hi(x), kExponentSlot});
        int e = 0;
        const double fraction = std::isfinite(D(x)) ? std::frexp(D(x), &e) : D(x);
        ASSERT_EQ(out.d(), Bits(fraction)) << std::hex << x;
        ASSERT_EQ(static_cast<int>(nds->Peek32(kExponentSlot)), e) << std::hex << x;
        ASSERT_EQ(out.r[4], 0xA0A00004u);
        ASSERT_EQ(out.r[13], 0x02380000u);
        ASSERT_EQ(out.nextPc, kReturnWord);
    }
    nds->Poke32(kExponentSlot, 7);
    EXPECT_EQ(Call(kDoubleSplitExponent, {1, 0, kExponentSlot}).d(), Bits(0.5));
    EXPECT_EQ(static_cast<int>(nds->Peek32(kExponentSlot)), -1073);
}

// ldexp: exact scaling, correctly rounded denormals, overflow to an infinity
// and underflow to a zero of x's sign.
TEST_F(DoubleUtilsTest, ScalePow2AndRescale) {
    std::mt19937 rng(0x5EEDC8B0);
    const int ns[] = {0, 1, -1, 5, -1074, -1075, 1023, 1024, 2000, -2000, 60000, -60000, 54, -54};
    for (u64 x : Operands()) {
        for (int n : {ns[rng() % 14], static_cast<int>(rng() % 4200) - 2100}) {
            const Regs out = Call(kDoubleScalePow2, {Lo(x), Hi(x), static_cast<u32>(n)});
            const u64 want = Bits(std::ldexp(D(x), n));
            ASSERT_TRUE(IsNaN64(x) ? out.d() == x : out.d() == want) << std::hex << x << " " << std::dec << n;
            ASSERT_EQ(out.r[13], 0x02380000u);
            ASSERT_EQ(out.r[4], 0xA0A00004u);
            const Regs rescaled = Call(kDoubleRescale, {Lo(x), Hi(x), static_cast<u32>(n)});
            ASSERT_TRUE(IsNaN64(x) ? rescaled.d() == x : rescaled.d() == want)
                << std::hex << x << " " << std::dec << n;
            ASSERT_EQ(rescaled.r[4], 0xA0A00004u);
            ASSERT_EQ(rescaled.r[13], 0x02380000u);
        }
    }
    const u64 small = 0x0020000000000000ull >> 4; // about 1e-310
    EXPECT_EQ(Call(kDoubleScalePow2, {Lo(small), Hi(small), static_cast<u32>(-60000)}).d(), 0u);
    EXPECT_EQ(Call(kDoubleScalePow2, {Lo(small), Hi(small), 60000}).d(), 0x7FF0000000000000ull);
    EXPECT_EQ(Call(kDoubleScalePow2, {0, 0x80000000, 5}).d(), 0x8000000000000000ull);
    // A denormal whose low word is -0.0's high word: only its high word read as the high half tells it from zero.
    EXPECT_EQ(Call(kDoubleScalePow2, {0x80000000, 0, 5}).d(), 0x0000001000000000ull);
    // An infinity stays itself, whatever n (x + x of an infinity).
    for (u64 inf : {0x7FF0000000000000ull, 0xFFF0000000000000ull})
        for (int n : {0, 5, -5, 2000})
            EXPECT_EQ(Call(kDoubleScalePow2, {Lo(inf), Hi(inf), static_cast<u32>(n)}).d(), inf) << std::hex << inf;
    // Exponents near the word limits: the exponent sum wraps as on the console
    // and still ends in the infinity or zero of x's sign.
    for (u64 x : {Bits(1.0), Bits(-3.5), small, Bits(1e300), Bits(-1e-300)})
        for (int n : {INT_MAX, INT_MAX - 1, INT_MIN, INT_MIN + 1})
            EXPECT_EQ(Call(kDoubleScalePow2, {Lo(x), Hi(x), static_cast<u32>(n)}).d(), Bits(std::ldexp(D(x), n)))
                << std::hex << x << " " << std::dec << n;
}

// On overflow and underflow the sign comes from x as stored (after a denormal's rescale): the carrier
// handed to the sign copy is that double, both words, beside the huge or tiny constant.
TEST_F(DoubleUtilsTest, ScalePow2OverflowAndUnderflowTakeTheirSignFromX) {
    const u64 huge = 0x7E37E43C8800759Cull, tiny = 0x01A56E1FC2F8F359ull;
    const u64 odd = 0xC00C000000000001ull, small = 0x0002000000000001ull;
    struct Case {
        u64 x;
        int n;
        u64 constant, carrier, result;
    };
    const Case cases[] = {
        {odd, 2000, huge, odd, 0xFFF0000000000000ull},
        {Bits(1.0) | 1, INT_MAX, huge, Bits(1.0) | 1, 0x7FF0000000000000ull},
        {small, 60000, huge, Bits(std::ldexp(D(small), 54)), 0x7FF0000000000000ull},
        {odd, -2000, tiny, odd, 0x8000000000000000ull},
        {Bits(1.0) | 1, -2000, tiny, Bits(1.0) | 1, 0},
        {small, -40000, tiny, Bits(std::ldexp(D(small), 54)), 0},
    };
    // The real copy, its high word a result even when the sign leaves it as it was.
    Through(kDoubleCopySign, &DoubleCopySign);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.x << " " << std::dec << c.n);
        fentest::callLog.calls.clear();
        EXPECT_EQ(Call(kDoubleScalePow2, {Lo(c.x), Hi(c.x), static_cast<u32>(c.n)}).d(), c.result);
        ExpectCallsTo(kDoubleCopySign, {{Lo(c.constant), Hi(c.constant), Lo(c.carrier), Hi(c.carrier)}});
    }
    // A denormal scaled past the underflow bound: rescaled by 2^54, then the tiny constant times it, both
    // words of each; the product keeps the sign.
    const u64 negativeSmall = small | 0x8000000000000000ull;
    Through(DoubleMultiply_routine.address, &DoubleMultiply);
    fentest::callLog.calls.clear();
    EXPECT_EQ(Call(kDoubleScalePow2, {Lo(negativeSmall), Hi(negativeSmall), static_cast<u32>(-60000)}).d(),
              0x8000000000000000ull);
    const u64 rescaled = Bits(std::ldexp(D(negativeSmall), 54));
    ExpectCallsTo(DoubleMultiply_routine.address, {{Lo(negativeSmall), Hi(negativeSmall), 0, 0x43500000},
                                                   {Lo(tiny), Hi(tiny), Lo(rescaled), Hi(rescaled)}});
}

TEST_F(DoubleUtilsTest, VeneersJumpThroughTheirLiteralWords) {
    // The power veneer is pointed at the addition: its result comes back to the
    // veneer's caller with the arguments passed through.
    nds->Poke32(0x0208C8E4, 0x0208DEC8);
    const Regs pow = Call(kDoublePow, {0, 0x3FF00000, 0, 0x40000000});
    EXPECT_EQ(pow.d(), Bits(3.0));
    EXPECT_EQ(pow.nextPc, kReturnWord);
    EXPECT_EQ(pow.r[12], 0x0208DEC8u);

    PutString(0x02303000, "Gloam");
    PutString(0x02303100, "gLOAM");
    PutString(0x02303200, "gloamreach");
    PutString(0x02303300, "\xC9t");
    PutString(0x02303400, "\xE9t");
    PutString(0x02303500, "\x80");
    nds->ARM9Write8(kCaseTable + 0x80, 0x01); // past the table: folding 0x80 would read it
    nds->Poke32(0x0208DEB8, kStrCompareNoCase);
    nds->Poke32(0x0208DEC4, kStrCompareNoCase);
    struct Case {
        u32 address, a, b, want;
    } cases[] = {
        {kStrCompareNoCase, 0x02303000, 0x02303100, 0},
        {kStrCompareNoCase, 0x02303000, 0x02303200, 0xFFFFFFFF},
        {kStrCompareNoCase, 0x02303200, 0x02303100, 1},
        {kStrCompareNoCase, 0x02303300, 0x02303400, 0xFFFFFFFF}, // bytes above 0x7F unmapped
        {kStrCompareNoCase, 0x02303400, 0x02303300, 1},          // and compared unsigned on either side
        {kStrCompareNoCase, 0x02303500, 0x02303200, 1},
        {kStrCompareVeneer, 0x02303000, 0x02303100, 0},
        {kStrCompareNVeneer, 0x02303200, 0x02303000, 1},
    };
    for (const Case& c : cases) {
        const Regs out = Call(c.address, {c.a, c.b, 5, 0xA0A00003});
        EXPECT_EQ(out.r[0], c.want) << std::hex << c.address << " " << c.a << " " << c.b;
        EXPECT_EQ(out.r[3], 0xA0A00003u);
        EXPECT_EQ(out.r[13], 0x02380000u);
    }
}

} // namespace
} // namespace double_utils_test
} // namespace softfloat_test
