// The arithmetic shared by the instruction families: address stepping,
// offsets, the register bus, stores with saturation, 40-bit add/subtract,
// the multiplier, shifts, exponent, two-half max/min, MODA and block-repeat
// frames in memory. Expected values worked out by hand.
#include <gtest/gtest.h>

#include <functional>

#include "dsp/tests/cpu_fixture.h"

namespace DspCore {
namespace arithmetic_test {
namespace {

constexpr u64 Neg(u64 magnitude) { return 0 - magnitude; }

struct AddressCase {
    const char* name;
    unsigned unit;
    u16 address;
    StepValue step;
    bool no_modulo;
    u16 modi, m, br, cmd, stp16, stepi, stepi0;
    u16 expected;
};

TEST(Addressing, ModifyAddress) {
    using S = StepValue;
    const AddressCase cases[] = {
        {"modulo +1 wraps (new rule)", 1, 0x002F, S::Increase, false, 0xF, 1, 0, 0, 0, 0, 0, 0x0020},
        {"modulo -1 wraps (new rule)", 1, 0x0020, S::Decrease, false, 0xF, 1, 0, 0, 0, 0, 0, 0x002F},
        {"modulo +1 wraps (legacy rule)", 1, 0x002F, S::Increase, false, 0xF, 1, 0, 1, 0, 0, 0, 0x0020},
        {"modulo -1 wraps (legacy rule)", 1, 0x0020, S::Decrease, false, 0xF, 1, 0, 1, 0, 0, 0, 0x002F},
        {"modulo inside the window", 1, 0x0025, S::Increase, false, 0xF, 1, 0, 0, 0, 0, 0, 0x0026},
        {"modulo value 0 freezes", 1, 0x002F, S::Increase, false, 0x0, 1, 0, 0, 0, 0, 0, 0x002F},
        {"no_modulo steps linearly up", 1, 0x002F, S::Increase, true, 0xF, 1, 0, 0, 0, 0, 0, 0x0030},
        {"no_modulo steps linearly down", 1, 0x0020, S::Decrease, true, 0xF, 1, 0, 0, 0, 0, 0, 0x001F},
        {"bit reverse steps linearly", 1, 0x002F, S::Increase, false, 0xF, 1, 1, 0, 0, 0, 0, 0x0030},
        {"step register is 7-bit signed", 0, 0x0010, S::PlusStep, false, 0, 0, 0, 1, 0, 0x7F, 0, 0x000F},
        {"16-bit step register", 0, 0x0010, S::PlusStep, false, 0, 0, 0, 0, 1, 0, 0x0100, 0x0110},
        {"16-bit step is 9-bit signed with modulo", 0, 0x0210, S::PlusStep, true, 0, 1, 0, 0, 1, 0, 0x0100, 0x0110},
        {"bit reverse takes the 16-bit step", 0, 0x0010, S::PlusStep, false, 0, 0, 1, 1, 0, 0x01, 0x0020, 0x0030},
        {"split +2 is two modulo steps", 1, 0x002F, S::Increase2Mode1, false, 0xF, 1, 0, 0, 0, 0, 0, 0x0021},
        {"split -2 is two modulo steps", 1, 0x0020, S::Decrease2Mode1, false, 0xF, 1, 0, 0, 0, 0, 0, 0x002E},
        {"+2 with the legacy rule is one step", 1, 0x002E, S::Increase2Mode1, false, 0xF, 1, 0, 1, 0, 0, 0, 0x0020},
        {"whole +2 wraps at the modulo value", 1, 0x002E, S::Increase2Mode2, false, 0xE, 1, 0, 0, 0, 0, 0, 0x0020},
        {"whole +2 with modulo = mask runs over", 1, 0x002F, S::Increase2Mode2, false, 0xF, 1, 0, 0, 0, 0, 0, 0x0021},
        {"whole mode with modulo 1 freezes", 1, 0x0020, S::Increase2Mode2, false, 0x1, 1, 0, 0, 0, 0, 0, 0x0020},
        {"no step", 1, 0x1234, S::Zero, false, 0xF, 1, 0, 0, 0, 0, 0, 0x1234},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.name);
        CpuFixture f;
        f.regs.modi = c.modi;
        f.regs.m[c.unit] = c.m;
        f.regs.br[c.unit] = c.br;
        f.regs.cmd = c.cmd;
        f.regs.stp16 = c.stp16;
        f.regs.stepi = c.stepi;
        f.regs.stepi0 = c.stepi0;
        EXPECT_EQ(f.cpu.ModifyAddress(c.unit, c.address, c.step, c.no_modulo), c.expected);
    }
}

TEST(Addressing, StepClearsR3AndR7OnlyForShortSteps) {
    CpuFixture f;
    f.regs.epi = 1;
    f.regs.r[3] = 0x0040;
    EXPECT_EQ(f.cpu.StepRn(3, StepValue::Increase), 0x0040);
    EXPECT_EQ(f.regs.r[3], 0);
    f.regs.r[3] = 0x0040;
    EXPECT_EQ(f.cpu.StepRn(3, StepValue::Increase2Mode1), 0x0040);
    EXPECT_EQ(f.regs.r[3], 0x0042);
    f.regs.r[2] = 0x0040;
    f.cpu.StepRn(2, StepValue::Increase);
    EXPECT_EQ(f.regs.r[2], 0x0041) << "epi clears r3 only";
}

TEST(Addressing, BitReversedAddressOnlyWithoutModulo) {
    CpuFixture f;
    f.regs.br[2] = 1;
    EXPECT_EQ(f.cpu.RnAddress(2, 0x0001), 0x8000);
    f.regs.m[2] = 1;
    EXPECT_EQ(f.cpu.RnAddress(2, 0x0001), 0x0001);
}

TEST(Addressing, OffsetAddress) {
    struct Case {
        u16 address;
        OffsetValue offset;
        u16 m;
        u16 expected;
    };
    const Case cases[] = {
        {0x002F, OffsetValue::PlusOne, 1, 0x0020},      {0x0020, OffsetValue::MinusOne, 1, 0x002F},
        {0x0020, OffsetValue::MinusOneDmod, 1, 0x001F}, {0x0025, OffsetValue::PlusOne, 1, 0x0026},
        {0x002F, OffsetValue::PlusOne, 0, 0x0030},      {0x0020, OffsetValue::MinusOne, 0, 0x001F},
        {0x1234, OffsetValue::Zero, 1, 0x1234},
    };
    for (const Case& c : cases) {
        CpuFixture f;
        f.regs.modi = 0xF;
        f.regs.m[1] = c.m;
        EXPECT_EQ(f.cpu.OffsetAddress(1, c.address, c.offset), c.expected) << std::hex << c.address;
    }
}

TEST(RegisterBus, SaturatingReadsOfAccumulatorParts) {
    struct Case {
        u64 a0;
        u16 sat;
        RegName name;
        bool saturate;
        u16 expected;
        u16 flm;
    };
    const Case cases[] = {
        {0x0080000000, 0, RegName::a0h, true, 0x7FFF, 1},      {0x0080000000, 1, RegName::a0h, true, 0x8000, 0},
        {0x0080000000, 0, RegName::a0l, true, 0xFFFF, 1},      {Neg(0x0080000001), 0, RegName::a0h, true, 0x8000, 1},
        {Neg(0x0080000001), 0, RegName::a0l, true, 0x0000, 1}, {0x0080000000, 0, RegName::a0h, false, 0x8000, 0},
        {0x0012345678, 0, RegName::a0h, true, 0x1234, 0},      {0x0180001234, 0, RegName::a0, true, 0x1234, 0},
    };
    for (const Case& c : cases) {
        CpuFixture f;
        f.A0() = c.a0;
        f.regs.sat = c.sat;
        EXPECT_EQ(f.cpu.ReadRegister16(c.name, c.saturate), c.expected) << std::hex << c.a0;
        EXPECT_EQ(f.regs.flm, c.flm) << std::hex << c.a0;
    }
}

TEST(RegisterBus, AccumulatorWritesExtendAndSetFlags) {
    struct Case {
        RegName name;
        u16 value;
        u64 expected;
        AccFlags flags;
    };
    const Case cases[] = {
        {RegName::a0l, 0x8001, 0x0000008001, {0, 0, 0, 0}},
        {RegName::a0h, 0x8001, 0xFFFFFFFF80010000, {0, 1, 1, 0}},
        {RegName::a0, 0x8001, 0xFFFFFFFFFFFF8001, {0, 1, 0, 0}},
        {RegName::a0h, 0x0000, 0, {1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        CpuFixture f;
        f.A0() = 0x1234567890;
        f.cpu.WriteRegister16(c.name, c.value);
        EXPECT_EQ(f.A0(), c.expected);
        EXPECT_EQ(FlagsOf(f.regs), c.flags);
    }
}

TEST(RegisterBus, ProductHalfKeepsLowBits) {
    CpuFixture f;
    f.regs.p[0] = 0x12345678;
    f.cpu.WriteRegister16(RegName::p, 0x8000);
    EXPECT_EQ(f.regs.p[0], 0x80005678u);
    EXPECT_EQ(f.regs.pe[0], 1);
    f.regs.ps[0] = 1;
    EXPECT_EQ(f.cpu.ReadRegister16(RegName::p, false), 0xC000) << "the shifted product, pe0 entering bit 31";
}

TEST(RegisterBus, NamesWithoutABusValueStopTheDsp) {
    CpuFixture f;
    EXPECT_THROW(f.cpu.ReadRegister16(RegName::pc, false), InvariantBroken);
    EXPECT_THROW(f.cpu.WriteRegister16(RegName::undefine, 0), InvariantBroken);
    EXPECT_THROW(f.cpu.ReadRegister16(RegName::a0e, false), InvariantBroken);
}

TEST(AccumulatorStore, SaturatesOnlyWithSataClear) {
    for (u16 sata : {0, 1}) {
        CpuFixture f;
        f.regs.sata = sata;
        f.cpu.SaturateStoreAcc(RegName::a1, 0x0080000000);
        EXPECT_EQ(f.A1(), sata ? 0x0080000000u : 0x7FFFFFFFu);
        EXPECT_EQ(f.regs.fe, 1) << "flags describe the value before saturation";
        EXPECT_EQ(f.regs.flm, sata ? 0 : 1);
    }
}

TEST(AccumulatorStore, AddSub40CarryAndOverflow) {
    struct Case {
        u64 a, b;
        bool subtract;
        u64 result;
        u16 fc0, fv;
    };
    const Case cases[] = {
        {0x7FFFFFFFFF, 1, false, Neg(0x8000000000), 0, 1},
        {0, 1, true, Neg(1), 1, 0},
        {Neg(0x8000000000), 1, true, 0x7FFFFFFFFF, 0, 1},
        {Neg(1), 1, false, 0, 1, 0},
        {0x1000, 0x0234, false, 0x1234, 0, 0},
        // Sides given with bits above 39 clear are cut to 40 bits all the
        // same: both negative here.
        {0x8000000000, 0xFFFFFFFFFF, false, 0x7FFFFFFFFF, 1, 1},
    };
    for (const Case& c : cases) {
        CpuFixture f;
        EXPECT_EQ(f.cpu.AddSub40(c.a, c.b, c.subtract), c.result) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(f.regs.fc0, c.fc0);
        EXPECT_EQ(f.regs.fv, c.fv);
        EXPECT_EQ(f.regs.fvl, c.fv);
    }
}

// The multiply-accumulate forms leave fz, fm, fn and fe to be worked out
// when read. Each case runs one mac whose result decides the four flags
// (the flags before it say the opposite), then one instruction that reads
// or writes some of them.
TEST(AccumulatorFlags, AMacsFlagsReachEveryReader) {
    struct Reader {
        const char* name;
        u16 word, expansion;
        u64 a0; // before the mac a0 += p0 (p0 = 5)
        std::function<void(CpuFixture&)> before;
        std::function<void(CpuFixture&)> after;
    };
    const Reader readers[] = {
        {"brr eq", 0x5021, 0, Neg(5), nullptr, [](CpuFixture& f) { EXPECT_EQ(f.regs.pc, 4u); }},
        {"moda4 clr a1 if eq", 0x7761, 0, Neg(5), [](CpuFixture& f) { f.A1() = 5; },
         [](CpuFixture& f) { EXPECT_EQ(f.A1(), 0u); }},
        {"push stt0", 0xD3D8, 0, Neg(5), [](CpuFixture& f) { f.regs.sp = 0x400; },
         [](CpuFixture& f) { EXPECT_EQ(f.Mem(0x3FF), 0x00A8) << "fz, fn and the carry"; }},
        {"cntx_s saves them", 0xD380, 0, Neg(5), nullptr,
         [](CpuFixture& f) {
             EXPECT_EQ(f.regs.flag_shadow[2], 0) << "fe";
             EXPECT_EQ(f.regs.flag_shadow[6], 1) << "fn";
             EXPECT_EQ(f.regs.flag_shadow[7], 0) << "fm";
             EXPECT_EQ(f.regs.flag_shadow[8], 1) << "fz";
         }},
        {"tstb writes fz alone", 0x9018, 0, Neg(5), nullptr,
         [](CpuFixture& f) {
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 0, 1, 0}));
         }},
        {"norm stops on fn", 0x95C0, 0, Neg(5), [](CpuFixture& f) { f.A1() = 0x40000000; },
         [](CpuFixture& f) { EXPECT_EQ(f.A1(), 0x40000000u); }},
        {"alm tst0 writes fz alone", 0xD38C, 0, Neg(10), [](CpuFixture& f) { f.regs.r[6] = 4; },
         [](CpuFixture& f) {
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{1, 1, 0, 0}));
         }},
        {"max_ge writes fm alone", 0x8460, 0, Neg(5), nullptr,
         [](CpuFixture& f) {
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{1, 1, 1, 0}));
         }},
        {"a write of st0 replaces them", 0x5E08, 0x0000, Neg(5), nullptr,
         [](CpuFixture& f) {
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 0, 0, 0}));
         }},
        {"cntx_r restores the saved ones", 0xD390, 0, Neg(5), [](CpuFixture& f) { f.regs.flag_shadow[7] = 1; },
         [](CpuFixture& f) {
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 1, 0, 0}));
         }},
    };
    for (const Reader& c : readers) {
        SCOPED_TRACE(c.name);
        CpuFixture f;
        f.regs.p[0] = 5;
        f.A0() = c.a0;
        f.regs.fz = 0, f.regs.fm = 1, f.regs.fn = 0, f.regs.fe = 1;
        if (c.before) c.before(f);
        f.Exec({0x8240, c.word, c.expansion}, 2); // mac: x0 = r0, a0 += p0
        c.after(f);
    }
}

TEST(Multiplier, SignednessAndByteSelection) {
    struct Case {
        u16 x, y, hwm;
        unsigned unit;
        bool xs, ys;
        u32 p;
        u16 pe;
    };
    const Case cases[] = {
        {0x0003, 0xFFFE, 0, 0, true, true, 0xFFFFFFFA, 1},  {0x8000, 0xFFFE, 0, 0, true, true, 0x00010000, 0},
        {0x8000, 0xFFFE, 0, 0, false, true, 0xFFFF0000, 1}, {0x8000, 0xFFFE, 0, 0, false, false, 0x7FFF0000, 0},
        {0x0002, 0x83F5, 1, 0, true, true, 0x0106, 0},      {0x0002, 0x83F5, 2, 0, true, true, 0x01EA, 0},
        {0x0002, 0x83F5, 3, 0, true, true, 0x0106, 0},      {0x0002, 0x83F5, 3, 1, true, true, 0x01EA, 0},
    };
    for (const Case& c : cases) {
        CpuFixture f;
        f.regs.x[c.unit] = c.x;
        f.regs.y[c.unit] = c.y;
        f.regs.hwm = c.hwm;
        f.cpu.Multiply(c.unit, c.xs, c.ys);
        EXPECT_EQ(f.regs.p[c.unit], c.p) << std::hex << c.x << " " << c.y << " hwm " << c.hwm;
        EXPECT_EQ(f.regs.pe[c.unit], c.pe);
    }
}

TEST(Multiplier, ProductShifts) {
    const u64 expected[4] = {Neg(0x80000000), Neg(0x40000000), Neg(0x100000000), Neg(0x200000000)};
    for (u16 ps = 0; ps < 4; ++ps) {
        CpuFixture f;
        f.regs.p[1] = 0x80000000;
        f.regs.pe[1] = 1;
        f.regs.ps[1] = ps;
        EXPECT_EQ(f.cpu.ProductValue40(1), expected[ps]) << "ps " << ps;
    }
}

TEST(Shifts, ShiftAcc40) {
    struct Case {
        const char* name;
        u64 value;
        s16 n;
        u16 s, sata;
        u64 result;
        u16 fc0, fv, flm;
    };
    const Case cases[] = {
        {"arithmetic right", 0xFFFFFF8000000001, -1, 0, 1, 0xFFFFFFC000000000, 1, 0, 0},
        {"arithmetic right saturates", 0xFFFFFF8000000001, -1, 0, 0, 0xFFFFFFFF80000000, 1, 0, 1},
        {"logical right", 0xFFFFFF8000000001, -1, 1, 0, 0x4000000000, 1, 0, 0},
        {"left overflow saturates by the input sign", 0x4000000000, 1, 0, 0, 0x7FFFFFFF, 0, 1, 1},
        {"left overflow kept with sata", 0x4000000000, 1, 0, 1, 0xFFFFFF8000000000, 0, 1, 0},
        {"left carry out of bit 39", 0xFFFFFF8000000000, 1, 1, 0, 0, 1, 0, 0},
        {"right by 40 or more, arithmetic", 0xFFFFFF8000000000, -40, 0, 1, ~0ull, 1, 0, 0},
        {"right by 40 or more, logical", 0xFFFFFF8000000000, -41, 1, 1, 0, 0, 0, 0},
        {"left by 40 or more", 0x1, 40, 0, 1, 0, 0, 1, 0},
        {"no shift", 0x1234, 0, 0, 0, 0x1234, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuFixture f;
        f.regs.s = c.s;
        f.regs.sata = c.sata;
        f.cpu.ShiftAcc40(c.value, c.n, RegName::b1);
        EXPECT_EQ(f.B1(), c.result);
        EXPECT_EQ(f.regs.fc0, c.fc0);
        EXPECT_EQ(f.regs.fv, c.fv);
        EXPECT_EQ(f.regs.flm, c.flm);
    }
}

TEST(Shifts, LogicalModeLeavesOverflowFlagsAlone) {
    CpuFixture f;
    f.regs.s = 1;
    f.regs.fv = 1;
    f.regs.fvl = 0;
    f.cpu.ShiftAcc40(0x4000000000, 1, RegName::a0);
    EXPECT_EQ(f.regs.fv, 1);
    EXPECT_EQ(f.regs.fvl, 0);
    EXPECT_EQ(f.A0(), 0xFFFFFF8000000000);
}

TEST(Shifts, CountExponent) {
    const std::pair<u64, s16> cases[] = {
        {0, 31}, {~0ull, 31}, {0x4000000000, -8}, {1, 30}, {0xFFFFFFFF80000000, 0}, {0x40000000, 0}, {0x8000, 15},
    };
    for (auto [value, exponent] : cases) EXPECT_EQ(Interpreter::CountExponent(value), exponent) << std::hex << value;
}

TEST(TwoHalves, MinMaxWithTrace) {
    CpuFixture f;
    f.A0() = 0x0000010005;
    f.A1() = 0x0000020003;
    f.regs.vtr0 = 0x0002;
    f.regs.vtr1 = 0x0002;
    f.cpu.MinMaxWithTrace(RegName::a0, RegName::a1, false);
    EXPECT_EQ(f.A0(), 0x0000020005u);
    EXPECT_EQ(f.regs.fc0, 1);
    EXPECT_EQ(f.regs.fc1, 0);
    EXPECT_EQ(f.regs.vtr0, 0x8001);
    EXPECT_EQ(f.regs.vtr1, 0x0001);

    f.A0() = 0xFFFFFF0005;
    f.A1() = 0x0000020003;
    f.cpu.MinMaxWithTrace(RegName::a0, RegName::a1, true);
    EXPECT_EQ(f.A0(), 0xFFFFFFFFFFFF0003) << "high half stays a negative 24-bit value";
}

struct ModaCase {
    const char* name;
    ModaOp op;
    CondValue cond;
    u64 before;
    u16 fc0;
    u64 after;
    u16 new_fc0, fv;
    AccFlags flags;
};

TEST(Moda, Operations) {
    using M = ModaOp;
    const ModaCase cases[] = {
        {"false condition changes nothing", M::Not, CondValue::Eq, 0x1234, 1, 0x1234, 1, 0, {0, 0, 0, 0}},
        {"shr", M::Shr, CondValue::True, 0x3, 0, 0x1, 1, 0, {0, 0, 0, 0}},
        {"shl4", M::Shl4, CondValue::True, 0x1, 0, 0x10, 0, 0, {0, 0, 0, 0}},
        {"ror takes the old carry into bit 39",
         M::Ror,
         CondValue::True,
         0x3,
         1,
         0xFFFFFF8000000001,
         1,
         0,
         {0, 1, 0, 1}},
        {"rol", M::Rol, CondValue::True, 0xFFFFFF8000000000, 0, 0, 1, 0, {1, 0, 1, 0}},
        {"clr", M::Clr, CondValue::True, 0x1234, 0, 0, 0, 0, {1, 0, 1, 0}},
        {"clrr", M::Clrr, CondValue::True, 0x1234, 0, 0x8000, 0, 0, {0, 0, 0, 0}},
        {"not", M::Not, CondValue::True, 0, 0, ~0ull, 0, 0, {0, 1, 0, 0}},
        {"neg", M::Neg, CondValue::True, 1, 0, ~0ull, 1, 0, {0, 1, 0, 0}},
        {"neg of the most negative",
         M::Neg,
         CondValue::True,
         0xFFFFFF8000000000,
         0,
         0xFFFFFF8000000000,
         1,
         1,
         {0, 1, 0, 1}},
        {"rnd overflows into bit 39",
         M::Rnd,
         CondValue::True,
         0x7FFFFF8000,
         0,
         0xFFFFFF8000000000,
         0,
         1,
         {0, 1, 0, 1}},
        {"inc carries out", M::Inc, CondValue::True, ~0ull, 0, 0, 1, 0, {1, 0, 1, 0}},
        {"dec borrows", M::Dec, CondValue::True, 0, 0, ~0ull, 1, 0, {0, 1, 0, 0}},
    };
    for (const ModaCase& c : cases) {
        SCOPED_TRACE(c.name);
        CpuFixture f;
        f.A0() = c.before;
        f.regs.fc0 = c.fc0;
        f.cpu.ModaOperate(c.op, RegName::a0, c.cond);
        EXPECT_EQ(f.A0(), c.after);
        EXPECT_EQ(f.regs.fc0, c.new_fc0);
        EXPECT_EQ(f.regs.fv, c.fv);
        EXPECT_EQ(FlagsOf(f.regs), c.flags);
    }
}

TEST(Moda, PacrRoundsTheProductAndCopyTakesTheOtherA) {
    CpuFixture f;
    f.regs.p[0] = 0x00018000;
    f.cpu.ModaOperate(ModaOp::Pacr, RegName::b0, CondValue::True);
    EXPECT_EQ(f.B0(), 0x20000u);
    f.A0() = 0x55;
    f.A1() = 0x66;
    f.cpu.ModaOperate(ModaOp::Copy, RegName::a1, CondValue::True);
    EXPECT_EQ(f.A1(), 0x55u);
    f.cpu.ModaOperate(ModaOp::Copy, RegName::a0, CondValue::True);
    EXPECT_EQ(f.A0(), 0x55u) << "a0 receives a1";
}

TEST(BlockRepeatFrames, SpillAndRefillRestoreTheStack) {
    for (u16 bcn = 1; bcn <= 4; ++bcn) {
        SCOPED_TRACE(bcn);
        CpuFixture f;
        for (u16 k = 0; k < bcn; ++k)
            f.regs.bkrep_stack[k] =
                BlockRepeatFrame{0x10000u * (k % 4) + k, 0x20000u + 0x10 * k, static_cast<u16>(k + 3)};
        f.regs.bcn = bcn;
        f.regs.lp = 1;
        RegisterState before = f.regs;
        u16 address = 0x0400;
        f.cpu.PushBlockRepeatFrame(address);
        EXPECT_EQ(address, 0x03FC);
        EXPECT_EQ(f.Mem(0x03FF), 3) << "lc of the outermost frame";
        EXPECT_EQ(f.Mem(0x03FC), 0x8200) << "lp, end bits 16-17, start bits 16-17";
        EXPECT_EQ(f.regs.bcn, bcn - 1);
        EXPECT_EQ(f.regs.lp, bcn > 1);
        f.cpu.PopBlockRepeatFrame(address);
        EXPECT_EQ(address, 0x0400);
        EXPECT_EQ(f.regs.bcn, bcn);
        EXPECT_EQ(f.regs.lp, 1);
        for (u16 k = 0; k < bcn; ++k) {
            EXPECT_EQ(f.regs.bkrep_stack[k].start, before.bkrep_stack[k].start);
            EXPECT_EQ(f.regs.bkrep_stack[k].end, before.bkrep_stack[k].end);
            EXPECT_EQ(f.regs.bkrep_stack[k].lc, before.bkrep_stack[k].lc);
        }
    }
}

TEST(BlockRepeatFrames, RefillingAFifthFrameOrAnInvalidOneStops) {
    CpuFixture f;
    f.regs.bcn = 4;
    f.regs.lp = 1;
    u16 address = 0x0400;
    EXPECT_THROW(f.cpu.PopBlockRepeatFrame(address), InvariantBroken);
    EXPECT_EQ(f.regs.bcn, 4);
    f.regs.bcn = 1;
    f.Mem(0x0400) = 0x0000; // bit 15 clear while a repeat is active
    EXPECT_THROW(f.cpu.PopBlockRepeatFrame(address), InvariantBroken);
    EXPECT_EQ(f.regs.bcn, 1);
    EXPECT_EQ(address, 0x0400);
}

} // namespace
} // namespace arithmetic_test
} // namespace DspCore
