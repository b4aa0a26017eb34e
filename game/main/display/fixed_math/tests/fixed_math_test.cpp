// Fixed-point maths on the console's own divider and square-root units,
// against host integer arithmetic and host trigonometry.
#include <cmath>

#include "game/main/display/tests/display_test.h"

namespace fixed_math_test {
namespace {

using namespace displaytest;

constexpr u32 kA = 0x02110000, kB = 0x02110010, kOut = 0x02110020, kTable = 0x02110100, kMatrix = 0x02110200;

class FixedMathTest : public DisplayTest {
protected:
    void SetVec(u32 at, s32 x, s32 y, s32 z) {
        Plant32(at, static_cast<u32>(x));
        Plant32(at + 4, static_cast<u32>(y));
        Plant32(at + 8, static_cast<u32>(z));
    }
    std::vector<s32> Vec(u32 at, u32 n = 3) {
        std::vector<s32> v;
        for (u32 i = 0; i < n; i++) v.push_back(static_cast<s32>(Peek32(at + 4 * i)));
        return v;
    }
    // The vector v stored at `at`, as rows of the memory effect.
    static std::vector<ChangedBytes> Rows(u32 at, const std::vector<s32>& v) {
        std::vector<ChangedBytes> out;
        for (size_t i = 0; i < v.size(); i++)
            out.push_back(At32(at + 4 * static_cast<u32>(i), static_cast<u32>(v[i])));
        return out;
    }
    // Runs a routine under a watch: nothing in RAM; its stores to the units, in order.
    std::vector<BusStore> UnitStores(const fen::Routine& routine, std::initializer_list<u32> args, u32* r0) {
        MemoryWatch watch = WatchMemory();
        *r0 = Call(routine, args).r0;
        watch.ExpectChangesWithin(kFlatMemory, {});
        return HardwareStores(watch);
    }
    // The result of a routine that answers in r0 and leaves RAM as it was (the units' registers aside).
    s32 R0(const fen::Routine& routine, std::initializer_list<u32> args) {
        MemoryWatch watch = WatchMemory();
        const s32 out = static_cast<s32>(Call(routine, args).r0);
        watch.ExpectChangesWithin(kFlatMemory, {});
        return out;
    }
};

// A small deterministic generator for operand sweeps.
struct Lcg {
    u32 state = 12345;
    s32 Next(s32 range) {
        state = state * 1103515245u + 12345u;
        return static_cast<s32>((state >> 8) % static_cast<u32>(2 * range + 1)) - range;
    }
};

u64 HostSqrt(u64 v) {
    u64 root = static_cast<u64>(std::sqrt(static_cast<long double>(v)));
    while (root * root > v) root--;
    while ((root + 1) * (root + 1) <= v) root++;
    return root;
}

TEST_F(FixedMathTest, ThirtyTwoBitDivisionIsTheDividersIncludingZeroDivisors) {
    struct Case {
        s32 n, d;
        u32 quotient, remainder;
    };
    // clang-format off
    const Case cases[] = {
        {100, 7, 14, 2},
        {-100, 7, static_cast<u32>(-14), static_cast<u32>(-2)},
        {100, -7, static_cast<u32>(-14), 2},
        {7, 0, 0xFFFFFFFF, 7},   // a zero divisor: -1 for a positive dividend
        {-7, 0, 1, static_cast<u32>(-7)},
        {0, 0, 0xFFFFFFFF, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " / " << c.d);
        // Mode 0; the dividend's low word; the divisor as a 64-bit value with a high word of 0.
        const std::vector<BusStore> want = {{0x04000280, 2, 0},
                                            {0x04000290, 4, static_cast<u32>(c.n)},
                                            {0x04000298, 4, static_cast<u32>(c.d)},
                                            {0x0400029C, 4, 0}};
        u32 out = 0;
        EXPECT_EQ(UnitStores(SysHwDivQuot32_routine, {static_cast<u32>(c.n), static_cast<u32>(c.d)}, &out), want);
        EXPECT_EQ(out, c.quotient);
        EXPECT_EQ(UnitStores(SysHwDivRem32_routine, {static_cast<u32>(c.n), static_cast<u32>(c.d)}, &out), want);
        EXPECT_EQ(out, c.remainder);
    }
    EXPECT_EQ(Call(SysHwDivQuot32_routine, {0x80000000, 0xFFFFFFFF}).r0, 0x80000000u);
    EXPECT_GT(slices, 0) << "the busy poll must give the unit time";
}

TEST_F(FixedMathTest, FixedPointDivisionRoundsHalfUpAfterTruncation) {
    // Mode 1 (64 by 32): the dividend a << 32, the divisor's low word (its high word 0).
    for (auto [a, b, q] : {std::tuple{4096, 12288, 1365}, {-4096, 12288, -1365}, {12288, 8192, 6144}}) {
        u32 out = 0;
        EXPECT_EQ(UnitStores(SysFxDiv_routine, {static_cast<u32>(a), static_cast<u32>(b)}, &out),
                  (std::vector<BusStore>{{0x04000280, 2, 1},
                                         {0x04000290, 4, 0},
                                         {0x04000294, 4, static_cast<u32>(a)},
                                         {0x04000298, 4, static_cast<u32>(b)},
                                         {0x0400029C, 4, 0}}))
            << a << " / " << b;
        EXPECT_EQ(static_cast<s32>(out), q);
    }
    Lcg rng;
    for (int i = 0; i < 40; i++) {
        const s32 a = rng.Next(1 << 24), b = rng.Next(1 << 20);
        if (b == 0) continue;
        const s64 q = (static_cast<s64>(a) * (s64{1} << 32)) / b;
        EXPECT_EQ(R0(SysFxDiv_routine, {static_cast<u32>(a), static_cast<u32>(b)}),
                  static_cast<s32>((q + (1 << 19)) >> 20))
            << a << " / " << b;
    }
    // Start and result called apart: the start only loads the unit (the divisor's high word 0 even for a
    // negative b), the result rounds the 64-bit quotient with an arithmetic shift and keeps its low word.
    for (auto [a, b] : {std::pair{4096, -8192}, {-12289, 4096}, {0x7FFFFFFF, 1}, {-3, 0x7FFFFFFF}}) {
        SCOPED_TRACE(testing::Message() << a << " / " << b);
        u32 unused = 0;
        EXPECT_EQ(UnitStores(SysFxDivStart_routine, {static_cast<u32>(a), static_cast<u32>(b), 0x0BAD0001}, &unused),
                  (std::vector<BusStore>{{0x04000280, 2, 1},
                                         {0x04000290, 4, 0},
                                         {0x04000294, 4, static_cast<u32>(a)},
                                         {0x04000298, 4, static_cast<u32>(b)},
                                         {0x0400029C, 4, 0}}));
        const s64 q = (static_cast<s64>(a) * (s64{1} << 32)) / b;
        EXPECT_EQ(static_cast<u32>(R0(SysFxDivResult_routine, {0x0BAD0002})),
                  static_cast<u32>(static_cast<u64>((q + (1 << 19)) >> 20)));
    }
    // The reciprocal start and the 64-bit result: 2^44 / x.
    for (s32 x : {4096, 3, -12288, 1}) {
        // Mode 1 (64 by 32): 1.0 << 32 over x as a 64-bit divisor (its high word 0, even for a negative x).
        u32 unused = 0;
        EXPECT_EQ(UnitStores(SysFxReciprocalStart_routine, {static_cast<u32>(x)}, &unused),
                  (std::vector<BusStore>{{0x04000280, 2, 1},
                                         {0x04000290, 4, 0},
                                         {0x04000294, 4, 0x1000},
                                         {0x04000298, 4, static_cast<u32>(x)},
                                         {0x0400029C, 4, 0}}))
            << x;
        MemoryWatch watch = WatchMemory();
        const auto out = Call(SysHwDivResult64_routine, {});
        watch.ExpectChanges({});
        const s64 want = (s64{1} << 44) / x;
        EXPECT_EQ(out.r0, static_cast<u32>(want)) << x;
        EXPECT_EQ(out.r1, static_cast<u32>(static_cast<u64>(want) >> 32)) << x;
    }
}

TEST_F(FixedMathTest, VectorProductsMatchHostArithmetic) {
    SetVec(kA, 4096, 8192, 12288);
    SetVec(kB, 4096, 4096, 4096);
    EXPECT_EQ(R0(SysVecDot_routine, {kA, kB}), 24576);
    Lcg rng;
    for (int i = 0; i < 20; i++) {
        const s32 a[3] = {rng.Next(1 << 22), rng.Next(1 << 22), rng.Next(1 << 22)};
        const s32 b[3] = {rng.Next(1 << 22), rng.Next(1 << 22), rng.Next(1 << 22)};
        SetVec(kA, a[0], a[1], a[2]);
        SetVec(kB, b[0], b[1], b[2]);
        auto round12 = [](s64 v) { return static_cast<s32>((v + 2048) >> 12); };
        const s64 dot = s64{a[1]} * b[1] + s64{a[0]} * b[0] + s64{a[2]} * b[2];
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(SysVecDot_routine, {kA, kB}).r0), round12(dot));
        Call(SysVecCross_routine, {kA, kB, kA}); // into one of its inputs
        watch.ExpectChanges(
            Rows(kA, {round12(s64{a[1]} * b[2] - s64{a[2]} * b[1]), round12(s64{a[2]} * b[0] - s64{a[0]} * b[2]),
                      round12(s64{a[0]} * b[1] - s64{a[1]} * b[0])}));
    }
}

TEST_F(FixedMathTest, NormaliseAndDistanceUseTheSquareRootUnit) {
    struct Case {
        s32 x, y, z;
        std::vector<s32> unit;
    };
    for (const Case& c : {Case{12288, 16384, 0, {2458, 3277, 0}}, Case{4096, 4096, 4096, {2365, 2365, 2365}},
                          Case{0, 0, 0, {0, 0, 0}}}) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
        SetVec(kA, c.x, c.y, c.z);
        PlantDistinct(kOut, 16, static_cast<u32>(c.x));
        MemoryWatch watch = WatchMemory();
        Call(SysVecNormalize_routine, {kA, kOut});
        watch.ExpectChangesWithin(kFlatMemory, Rows(kOut, c.unit));
        // 2^56 / s on the divider (64 by 64) and the root of 4s on the square-root unit (64-bit).
        const u64 s = static_cast<u64>(s64{c.x} * c.x + s64{c.y} * c.y + s64{c.z} * c.z);
        EXPECT_EQ(HardwareStores(watch), (std::vector<BusStore>{{0x04000280, 2, 2},
                                                                {0x04000290, 4, 0},
                                                                {0x04000294, 4, 0x01000000},
                                                                {0x04000298, 4, static_cast<u32>(s)},
                                                                {0x0400029C, 4, static_cast<u32>(s >> 32)},
                                                                {0x040002B0, 2, 1},
                                                                {0x040002B8, 4, static_cast<u32>(s << 2)},
                                                                {0x040002BC, 4, static_cast<u32>(s >> 30)}}));
    }
    // Against the formula with host integers, in place.
    Lcg rng;
    for (int i = 0; i < 20; i++) {
        const s32 v[3] = {rng.Next(1 << 20), rng.Next(1 << 20), rng.Next(1 << 20)};
        SetVec(kA, v[0], v[1], v[2]);
        const u64 s = static_cast<u64>(s64{v[0]} * v[0] + s64{v[1]} * v[1] + s64{v[2]} * v[2]);
        if (s == 0) continue;
        const u64 t = ((u64{1} << 56) / s) * HostSqrt(s * 4);
        std::vector<s32> want;
        for (s32 c : v)
            want.push_back(static_cast<s32>(static_cast<u32>((t * static_cast<u64>(s64{c})) >> 32) + 4096) >> 13);
        Call(SysVecNormalize_routine, {kA, kA});
        EXPECT_EQ(Vec(kA), want);
        // And the length comes out as one.
        const double length =
            std::sqrt(double(want[0]) * want[0] + double(want[1]) * want[1] + double(want[2]) * want[2]);
        EXPECT_NEAR(length, 4096.0, 4.0);
    }

    SetVec(kA, 0, 0, 0);
    SetVec(kB, 12288, 16384, 0);
    {
        // Square-root mode 1 with the 64-bit input 4s, s = 12288^2 + 16384^2.
        const u64 s4 = (u64{12288} * 12288 + u64{16384} * 16384) * 4;
        u32 out = 0;
        EXPECT_EQ(UnitStores(SysVecDistance_routine, {kA, kB}, &out),
                  (std::vector<BusStore>{{0x040002B0, 2, 1},
                                         {0x040002B8, 4, static_cast<u32>(s4)},
                                         {0x040002BC, 4, static_cast<u32>(s4 >> 32)}}));
        EXPECT_EQ(out, 20480u);
    }
    SetVec(kB, 0, 0, 0);
    for (int i = 0; i < 20; i++) {
        const s32 a[3] = {rng.Next(1 << 24), rng.Next(1 << 24), rng.Next(1 << 24)};
        SetVec(kA, a[0], a[1], a[2]);
        const double want = std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2]);
        EXPECT_NEAR(R0(SysVecDistance_routine, {kA, kB}), want, 1.0);
    }
    // Points 0x60000000 apart: the root 0xC0000000 has bit 31 set, and its halving is arithmetic.
    SetVec(kA, 0x30000000, 0, 0);
    SetVec(kB, -0x30000000, 0, 0);
    EXPECT_EQ(static_cast<u32>(R0(SysVecDistance_routine, {kA, kB})), 0xE0000000u);
}

TEST_F(FixedMathTest, LookAtBuildsTheViewMatrix) {
    SetVec(kA, 0, 0, 20480); // eye at z = 5
    SetVec(kB, 0, 4096, 0);  // up
    SetVec(kOut, 0, 0, 0);   // target
    PlantDistinct(kMatrix, 52, 9);
    {
        // The twelve words of the matrix, the last too, and nothing past it.
        MemoryWatch watch = WatchMemory();
        Call(SysMtxLookAt_routine, {kA, kB, kOut, kMatrix});
        watch.ExpectChangesWithin(kFlatMemory, Rows(kMatrix, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096, 0, 0, -20480}));
        // The two normalisations' own unit stores (their test checks them), and nothing else on the bus.
        const std::vector<BusStore> units = HardwareStores(watch);
        EXPECT_EQ(units.size(), 16u);
        for (const BusStore& st : units) EXPECT_EQ(st.address - 0x04000280u < 0x40, true) << HexWord(st.address);
    }

    // Looking down the x axis from x = 2: the view z axis is +x. The products' operands in their order (the
    // dot is symmetric in its effect, not in its arguments): z, x and y are the frame's three vectors.
    Through(SysVecNormalize_routine.address, &SysVecNormalize);
    Through(SysVecCross_routine.address, &SysVecCross);
    Through(SysVecDot_routine.address, &SysVecDot);
    SetVec(kA, 8192, 0, 0);
    Call(SysMtxLookAt_routine, {kA, kB, kOut, kMatrix});
    const auto normalised = CallsTo(SysVecNormalize_routine.address);
    ASSERT_FALSE(normalised.empty());
    const u32 z = normalised[0].r0, x = z + 12, y = z + 24;
    EXPECT_EQ(normalised[0].sp, z) << "the frame's first vector at its SP";
    ExpectCallList({{SysVecNormalize_routine.address, {z, z}},
                    {SysVecCross_routine.address, {kB, z, x}},
                    {SysVecNormalize_routine.address, {x, x}},
                    {SysVecCross_routine.address, {z, x, y}},
                    {SysVecDot_routine.address, {kA, x}},
                    {SysVecDot_routine.address, {kA, y}},
                    {SysVecDot_routine.address, {kA, z}}});
    EXPECT_EQ(Vec(kMatrix, 12), (std::vector<s32>{0, 0, 4096, 0, 4096, 0, -4096, 0, 0, 0, 0, -8192}));
    // Axes with negative components, each column seen whole: from x = -2 the view z axis is -x; with the
    // up vector turned down, the view y and x axes are negative.
    SetVec(kA, -8192, 0, 0);
    Call(SysMtxLookAt_routine, {kA, kB, kOut, kMatrix});
    EXPECT_EQ(Vec(kMatrix, 12), (std::vector<s32>{0, 0, -4096, 0, 4096, 0, 4096, 0, 0, 0, 0, -8192}));
    SetVec(kA, 0, 0, 20480);
    SetVec(kB, 0, -4096, 0);
    Call(SysMtxLookAt_routine, {kA, kB, kOut, kMatrix});
    EXPECT_EQ(Vec(kMatrix, 12), (std::vector<s32>{-4096, 0, 0, 0, -4096, 0, 0, 0, 4096, 0, 0, -20480}));
}

TEST_F(FixedMathTest, OrthographicMatrixScalesByWOnlyThroughTheSixtyFourBitDivision) {
    static int divisions = 0;
    Double(0x0208FC8C, [] { // the C library's signed 64-bit division
        u32* r = recomp.regs;
        divisions++;
        const s64 n = static_cast<s64>(u64{r[0]} | u64{r[1]} << 32),
                  d = static_cast<s64>(u64{r[2]} | u64{r[3]} << 32);
        const u64 q = static_cast<u64>(n / d);
        r[0] = static_cast<u32>(q), r[1] = static_cast<u32>(q >> 32);
        fen::ReturnToLr();
    });
    struct Case {
        s32 t, b, l, rt, n, f, w;
    };
    for (const Case& c : {Case{96 << 12, -96 << 12, -128 << 12, 128 << 12, 4096, 1024 << 12, 4096},
                          Case{3 << 12, -5 << 12, -7 << 12, 2 << 12, -1 << 12, 9 << 12, 8192},
                          Case{1 << 12, 0, 0, 3 << 12, 0, 6 << 12, 2048},
                          Case{3 << 12, -5 << 12, -7 << 12, 2 << 12, -1 << 12, 9 << 12, -2048}, // a scale below 0
                          Case{5 << 12, 1 << 12, 2 << 12, 7 << 12, -9 << 12, 1 << 12, 4096}}) { // near + far below 0
        SCOPED_TRACE(c.w);
        divisions = 0;
        for (u32 i = 0; i < 16; i++) Plant32(kMatrix + 4 * i, 0xDEADBEEF);
        MemoryWatch watch = WatchMemory();
        Call(SysMtxOrthoScaled_routine,
             {static_cast<u32>(c.t), static_cast<u32>(c.b), static_cast<u32>(c.l), static_cast<u32>(c.rt)},
             {static_cast<u32>(c.n), static_cast<u32>(c.f), static_cast<u32>(c.w), kMatrix});
        EXPECT_EQ(divisions, c.w == 4096 ? 0 : 3);
        // One reciprocal started per term, each while the last result is read; none after the third.
        std::vector<u32> divisors;
        for (const BusStore& st : watch.Stores())
            if (st.address == 0x04000298) divisors.push_back(st.value);
        EXPECT_EQ(divisors, (std::vector<u32>{static_cast<u32>(c.rt - c.l), static_cast<u32>(c.t - c.b),
                                              static_cast<u32>(c.n - c.f)}));
        auto inverse = [&](s32 d) {
            s64 i = (s64{1} << 44) / d;
            if (c.w != 4096) i = (i * c.w) / 4096;
            return i;
        };
        const s64 irl = inverse(c.rt - c.l), itb = inverse(c.t - c.b), inf = inverse(c.n - c.f);
        auto scale = [](s64 i) { return static_cast<s32>(i >> 19) + static_cast<s32>((i >> 18) & 1); };
        auto offset = [](s64 sum, s64 i) {
            return static_cast<s32>(static_cast<u64>(sum * i + (s64{1} << 31)) >> 32);
        };
        std::vector<s32> want(16, 0);
        want[0] = scale(irl), want[5] = scale(itb), want[10] = scale(inf);
        want[12] = offset(-(s64{c.l} + c.rt), irl);
        want[13] = offset(-(s64{c.t} + c.b), itb);
        want[14] = offset(s64{c.n} + c.f, inf);
        want[15] = c.w;
        EXPECT_EQ(Vec(kMatrix, 16), want);
        // In real terms: 2/(r-l) scaled by w/4096, in 20.12.
        EXPECT_NEAR(want[0], 2.0 * 4096 / ((c.rt - c.l) / 4096.0) * c.w / 4096, 2.0);
    }
}

class AtanTest : public FixedMathTest {
protected:
    void SetUp() override {
        FixedMathTest::SetUp();
        // The game's table: the angle of ratio k/128 on the u16 circle.
        for (u32 k = 0; k <= 128; k++)
            nds->Poke16(kTable + 2 * k, static_cast<u16>(std::lround(std::atan(k / 128.0) * 32768.0 / M_PI)));
        Pool(0x0207606C, kTable);
    }
    u32 Angle(s32 y, s32 x) {
        return static_cast<u32>(R0(SysFxAtan2Angle_routine, {static_cast<u32>(y), static_cast<u32>(x)}));
    }
};

TEST_F(AtanTest, AxesAndDiagonalsAreExact) {
    struct Case {
        s32 y, x;
        u32 angle;
    };
    const Case cases[] = {{4096, 4096, 0x2000}, {0, -4096, 0x8000}, {-4096, 0, 0xC000}, {0, 0, 0},
                          {4096, 0, 0x4000},    {0, 4096, 0},       {7, -7, 0x6000},    {-7, 7, 0xE000},
                          {-7, -7, 0xA000}};
    for (const Case& c : cases) EXPECT_EQ(Angle(c.y, c.x), c.angle) << c.y << " " << c.x;
}

// With a table of distinct marks the angle shows the index each octant reads:
// the ratio a / b in 20.12 by SysFxDiv, shifted right by 5. The marks use the
// whole halfword, so the sum or difference leaves 16 bits and must be cut back.
TEST_F(AtanTest, EachOctantReadsTheTableAtTheRatioIndex) {
    auto mark = [](u32 k) { return 0x8100 + 7 * k; };
    for (u32 k = 0; k <= 128; k++) nds->Poke16(kTable + 2 * k, static_cast<u16>(mark(k)));
    // clang-format off
    struct Case {
        s32 y, x;
        u32 base, index;
        bool add;
    } cases[] = {
        {1000, 4000, 0x0000, 32, true},     {3000, 1000, 0x4000, 42, false},  // 1/4 exactly; 1/3 is 1365 >> 5
        {4000, -1000, 0x4000, 32, true},    {1000, -3000, 0x8000, 42, false},
        {-4096, 4095, 0xC000, 127, true},   {-1, 3, 0x0000, 42, false},
        {-1000, -4000, 0x8000, 32, true},   {-3000, -1000, 0xC000, 42, false},
        {31, 4096, 0x0000, 0, true},        {32, 4096, 0x0000, 1, true},      // the step of the index
    };
    // clang-format on
    for (const Case& c : cases) {
        const u32 want = (c.add ? c.base + mark(c.index) : c.base - mark(c.index)) & 0xFFFF;
        EXPECT_EQ(Angle(c.y, c.x), want) << c.y << " " << c.x;
    }
}

TEST_F(AtanTest, EveryOctantFollowsTheHostArctangent) {
    Lcg rng;
    for (int i = 0; i < 64; i++) {
        const s32 y = rng.Next(1 << 20), x = rng.Next(1 << 20);
        if (x == 0 || y == 0) continue;
        double want = std::atan2(double(y), double(x)) * 32768.0 / M_PI;
        if (want < 0) want += 65536.0;
        double diff = std::fabs(double(Angle(y, x)) - want);
        if (diff > 32768) diff = 65536 - diff;
        // The table index truncates the ratio to 1/128: at most one step of the table.
        EXPECT_LE(diff, 82.0) << y << " " << x;
    }
}

} // namespace
} // namespace fixed_math_test
