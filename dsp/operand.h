// Register names of the DSP's 16-bit bus and the operand types that the
// decoder extracts from instruction words. Every operand type carries its
// field width, so a pattern whose field is the wrong size fails to compile.
#pragma once

#include "dsp/common.h"

namespace DspCore {

enum class RegName : u8 {
    a0,
    a0l,
    a0h,
    a0e,
    a1,
    a1l,
    a1h,
    a1e,
    b0,
    b0l,
    b0h,
    b0e,
    b1,
    b1l,
    b1h,
    b1e,
    r0,
    r1,
    r2,
    r3,
    r4,
    r5,
    r6,
    r7,
    y0,
    p,
    pc,
    sp,
    sv,
    lc,
    ar0,
    ar1,
    arp0,
    arp1,
    arp2,
    arp3,
    ext0,
    ext1,
    ext2,
    ext3,
    stt0,
    stt1,
    stt2,
    st0,
    st1,
    st2,
    cfgi,
    cfgj,
    mod0,
    mod1,
    mod2,
    mod3,
    undefine,
};

// Accumulator slot of a name below 16: a0, a1, b0, b1 in that order.
constexpr unsigned AccIndex(RegName name) { return static_cast<unsigned>(name) >> 2; }
constexpr bool IsAccumulatorName(RegName name) { return static_cast<unsigned>(name) < 16; }

enum class StepValue : u16 {
    Zero,
    Increase,
    Decrease,
    PlusStep,
    Increase2Mode1,
    Decrease2Mode1,
    Increase2Mode2,
    Decrease2Mode2
};

enum class AlmOp : u16 {
    Or,
    And,
    Xor,
    Add,
    Tst0,
    Tst1,
    Cmp,
    Sub,
    Msu,
    Addh,
    Addl,
    Subh,
    Subl,
    Sqr,
    Sqra,
    Cmpu,
    Reserved = 16,
};

enum class AlbOp : u16 { Set, Rst, Chng, Addv, Tst0, Tst1, Cmpv, Subv };

enum class ModaOp : u16 { Shr, Shr4, Shl, Shl4, Ror, Rol, Clr, Reserved, Not, Neg, Rnd, Pacr, Clrr, Inc, Dec, Copy };

enum class MulOp : u16 { Mpy, Mpysu, Mac, Macus, Maa, Macuu, Macsu, Maasu };

enum class CondValue : u16 { True, Eq, Neq, Gt, Ge, Lt, Le, Nn, C, V, E, L, Nr, Niu0, Iu0, Iu1 };

enum class SumBase : u16 { Zero, Acc, SvBase, SvRnd };

enum class CbsCondValue : u16 { Ge, Gt };

enum class OffsetValue : u16 { Zero, PlusOne, MinusOne, MinusOneDmod };

// A field of `W` bits holding its raw value.
template <unsigned W>
struct Field {
    static constexpr unsigned kWidth = W;
    u16 value;
};

// A field whose value names a register through a fixed table.
template <unsigned W, const RegName (&Table)[1u << W]>
struct NamedField : Field<W> {
    RegName Name() const { return Table[this->value]; }
    static constexpr RegName NameOf(u16 v) { return Table[v]; }
};

namespace names {
using R = RegName;
inline constexpr R kAx[2] = {R::a0, R::a1};
inline constexpr R kBx[2] = {R::b0, R::b1};
inline constexpr R kAb[4] = {R::b0, R::b1, R::a0, R::a1};
inline constexpr R kAbl[4] = {R::b0l, R::b1l, R::a0l, R::a1l};
inline constexpr R kAbh[4] = {R::b0h, R::b1h, R::a0h, R::a1h};
inline constexpr R kAbe[4] = {R::b0e, R::b1e, R::a0e, R::a1e};
inline constexpr R kAblh[8] = {R::b0l, R::b0h, R::b1l, R::b1h, R::a0l, R::a0h, R::a1l, R::a1h};
inline constexpr R kAxl[2] = {R::a0l, R::a1l};
inline constexpr R kAxh[2] = {R::a0h, R::a1h};
inline constexpr R kBxh[2] = {R::b0h, R::b1h};
inline constexpr R kRegister[32] = {
    R::r0,   R::r1,   R::r2, R::r3,   R::r4,   R::r5,  R::r7,  R::y0,  R::st0, R::st1,  R::st2,
    R::p,    R::pc,   R::sp, R::cfgi, R::cfgj, R::b0h, R::b1h, R::b0l, R::b1l, R::ext0, R::ext1,
    R::ext2, R::ext3, R::a0, R::a1,   R::a0l,  R::a1l, R::a0h, R::a1h, R::lc,  R::sv,
};
inline constexpr R kRnOld[8] = {R::r0, R::r1, R::r2, R::r3, R::r4, R::r5, R::r7, R::y0};
inline constexpr R kSttMod[8] = {R::stt0, R::stt1, R::stt2, R::undefine, R::mod0, R::mod1, R::mod2, R::mod3};
inline constexpr R kArArp[8] = {R::ar0, R::ar1, R::arp0, R::arp1, R::arp2, R::arp3, R::undefine, R::undefine};
inline constexpr R kArArpSttMod[16] = {
    R::ar0,  R::ar1,  R::arp0, R::arp1,     R::arp2, R::arp3, R::undefine, R::undefine,
    R::stt0, R::stt1, R::stt2, R::undefine, R::mod0, R::mod1, R::mod2,     R::mod3,
};
} // namespace names

struct Ax : NamedField<1, names::kAx> {};
struct Bx : NamedField<1, names::kBx> {};
struct Ab : NamedField<2, names::kAb> {};
struct Abl : NamedField<2, names::kAbl> {};
struct Abh : NamedField<2, names::kAbh> {};
struct Abe : NamedField<2, names::kAbe> {};
struct Ablh : NamedField<3, names::kAblh> {};
struct Axl : NamedField<1, names::kAxl> {};
struct Axh : NamedField<1, names::kAxh> {};
struct Bxh : NamedField<1, names::kBxh> {};
struct Register : NamedField<5, names::kRegister> {};
struct RnOld : NamedField<3, names::kRnOld> {};
struct SttMod : NamedField<3, names::kSttMod> {};
struct ArArp : NamedField<3, names::kArArp> {};
struct ArArpSttMod : NamedField<4, names::kArArpSttMod> {};

// Product unit 0 or 1.
struct Px : Field<1> {};
// Address register numbers.
struct Rn : Field<3> {
    unsigned Index() const { return value; }
};
struct R0123 : Field<2> {
    unsigned Index() const { return value; }
};
struct R45 : Field<1> {
    unsigned Index() const { return 4u + value; }
};
// ar0/ar1 and arp0..arp3 as whole registers (bank exchange).
struct Ar : Field<1> {};
struct Arp : Field<2> {};
// Slots of the ar and arp address configuration.
struct ArRn1 : Field<1> {};
struct ArRn2 : Field<2> {};
struct ArStep1 : Field<1> {};
struct ArStep1Alt : Field<1> {};
struct ArStep2 : Field<2> {};
struct ArpRn1 : Field<1> {};
struct ArpRn2 : Field<2> {};
struct ArpStep1 : Field<1> {};
struct ArpStep2 : Field<2> {};

template <typename E, unsigned W>
struct EnumField : Field<W> {
    E Get() const { return static_cast<E>(this->value); }
};
struct StepField : EnumField<StepValue, 2> {};
struct AlmOpField : EnumField<AlmOp, 4> {};
struct AlbOpField : EnumField<AlbOp, 3> {};
struct ModaOpField : EnumField<ModaOp, 4> {};
struct MulOpField : EnumField<MulOp, 3> {};
struct CondField : EnumField<CondValue, 4> {};
struct CbsCondField : EnumField<CbsCondValue, 1> {};
struct SwapTypeField : Field<4> {};

// The 3-bit ALU field: 4 and 5 are refused by the decoder.
struct Alu3Field : Field<3> {
    AlmOp Get() const {
        constexpr AlmOp kMap[8] = {AlmOp::Or,       AlmOp::And,      AlmOp::Xor, AlmOp::Add,
                                   AlmOp::Reserved, AlmOp::Reserved, AlmOp::Cmp, AlmOp::Sub};
        return kMap[value];
    }
};
struct Moda3Field : Field<3> {
    ModaOp Get() const {
        constexpr ModaOp kMap[8] = {ModaOp::Shr, ModaOp::Shr4, ModaOp::Shl, ModaOp::Shl4,
                                    ModaOp::Ror, ModaOp::Rol,  ModaOp::Clr, ModaOp::Clrr};
        return kMap[value];
    }
};
struct Mul2Field : Field<2> {
    MulOp Get() const {
        constexpr MulOp kMap[4] = {MulOp::Mpy, MulOp::Mac, MulOp::Maa, MulOp::Macsu};
        return kMap[value];
    }
};

struct BankFlags : Field<6> {};
struct Imm2 : Field<2> {};
struct Imm4 : Field<4> {};
struct Imm5 : Field<5> {};
struct Imm8 : Field<8> {};
struct Imm9 : Field<9> {};
struct Imm5s : Field<5> {
    u16 Signed() const { return SignExtend16From(5, value); }
};
struct Imm6s : Field<6> {
    u16 Signed() const { return SignExtend16From(6, value); }
};
struct Imm7s : Field<7> {
    u16 Signed() const { return SignExtend16From(7, value); }
};
struct Imm8s : Field<8> {
    u16 Signed() const { return SignExtend16From(8, value); }
};
struct MemImm8 : Field<8> {};
struct MemR7Imm7s : Field<7> {
    u16 Signed() const { return SignExtend16From(7, value); }
};
struct RelAddr7 : Field<7> {
    u16 Signed() const { return SignExtend16From(7, value); }
};
struct Address18_2 : Field<2> {};

// Operands carried by the expansion word.
struct Imm16 : Field<16> {};
struct MemImm16 : Field<16> {};
struct MemR7Imm16 : Field<16> {};
struct Address16 : Field<16> {};
struct Address18_16 : Field<16> {};

} // namespace DspCore
