// Instruction forms of the accumulator arithmetic: ALM, ALU, OR and ALB;
// accumulator and product add/subtract, product sums and the dual 16-bit
// forms; multiply, MODA, clear, normalise and swap.

namespace DspCore {

namespace {

bool IsAccHalf(RegName name) {
    unsigned part = static_cast<unsigned>(name) & 3;
    return IsAccumulatorName(name) && (part == 1 || part == 2);
}

} // namespace

// ---- ALM ----

inline void Interpreter::alm_memimm8(AlmOpField op, MemImm8 a, Ax b) {
    u16 v = DataRead(PageAddress(regs, a.value));
    AlmOperate(op.Get(), ExtendAlmOperand(v, op.Get()), b.Name());
}

inline void Interpreter::alm_rn(AlmOpField op, Rn a, StepField s, Ax b) {
    u16 v = DataRead(RnAddressAndStep(a.Index(), s.Get()));
    AlmOperate(op.Get(), ExtendAlmOperand(v, op.Get()), b.Name());
}

// With a whole accumulator or the product as source the full 40-bit value
// takes part, and only the logic, add, compare and subtract ops exist.
inline void Interpreter::alm_register(AlmOpField op, Register a, Ax b) {
    RegName name = a.Name();
    if (name == RegName::a0 || name == RegName::a1 || name == RegName::p) {
        CheckAlmOnAcc(op.Get());
        AlmOperate(op.Get(), name == RegName::p ? ProductValue40(0) : ReadAcc(name), b.Name());
        return;
    }
    u16 v = ReadRegister16(name, false);
    AlmOperate(op.Get(), ExtendAlmOperand(v, op.Get()), b.Name());
}

inline void Interpreter::alm_r6(AlmOpField op, Ax b) {
    AlmOperate(op.Get(), ExtendAlmOperand(regs.r[6], op.Get()), b.Name());
}

inline void Interpreter::alu_memimm16(Alu3Field op, MemImm16 a, Ax b) {
    AlmOperate(op.Get(), ExtendAlmOperand(DataRead(a.value), op.Get()), b.Name());
}

inline void Interpreter::alu_memr7imm16(Alu3Field op, MemR7Imm16 a, Ax b) {
    u16 v = DataRead(static_cast<u16>(regs.r[7] + a.value));
    AlmOperate(op.Get(), ExtendAlmOperand(v, op.Get()), b.Name());
}

inline void Interpreter::alu_imm16(Alu3Field op, Imm16 a, Ax b) {
    AlmOperate(op.Get(), ExtendAlmOperand(a.value, op.Get()), b.Name());
}

// An 8-bit and keeps the accumulator's bits 8-15; the flags describe the
// value without them.
inline void Interpreter::alu_imm8(Alu3Field op, Imm8 a, Ax b) {
    if (op.Get() != AlmOp::And) {
        AlmOperate(op.Get(), ExtendAlmOperand(a.value, op.Get()), b.Name());
        return;
    }
    u64 kept = ReadAcc(b.Name()) & 0xFF00;
    AlmOperate(AlmOp::And, a.value, b.Name());
    Acc(b.Name()) |= kept;
}

inline void Interpreter::alu_memr7imm7s(Alu3Field op, MemR7Imm7s a, Ax b) {
    u16 v = DataRead(static_cast<u16>(regs.r[7] + a.Signed()));
    AlmOperate(op.Get(), ExtendAlmOperand(v, op.Get()), b.Name());
}

inline void Interpreter::or_ab_ax_ax(Ab a, Ax b, Ax c) { StoreAccWithFlags(c.Name(), ReadAcc(a.Name()) | ReadAcc(b.Name())); }
inline void Interpreter::or_ax_bx_ax(Ax a, Bx b, Ax c) { StoreAccWithFlags(c.Name(), ReadAcc(a.Name()) | ReadAcc(b.Name())); }
inline void Interpreter::or_bx_bx_ax(Bx a, Bx b, Ax c) { StoreAccWithFlags(c.Name(), ReadAcc(a.Name()) | ReadAcc(b.Name())); }

// ---- ALB ----

inline void Interpreter::alb_memimm8(AlbOpField op, Imm16 a, MemImm8 b) {
    u16 address = PageAddress(regs, b.value);
    u16 r = AlbOperate(op.Get(), a.value, DataRead(address));
    if (AlbStores(op.Get())) DataWrite(address, r);
}

inline void Interpreter::alb_rn(AlbOpField op, Imm16 a, Rn b, StepField s) {
    u16 address = RnAddressAndStep(b.Index(), s.Get());
    u16 r = AlbOperate(op.Get(), a.value, DataRead(address));
    if (AlbStores(op.Get())) DataWrite(address, r);
}

// Accumulator halves take the result straight into their 16 bits: no flags,
// no saturation, bits 32-39 untouched.
inline void Interpreter::alb_register(AlbOpField op, Imm16 a, Register b) {
    RegName name = b.Name();
    if (name == RegName::a0 || name == RegName::a1) throw UnimplementedException("weird alb");
    u16 r = AlbOperate(op.Get(), a.value, ReadRegister16(name, false));
    if (!AlbStores(op.Get())) return;
    if (IsAccHalf(name)) {
        unsigned shift = (static_cast<unsigned>(name) & 3) == 1 ? 0 : 16;
        u64& acc = Acc(name);
        acc = (acc & ~(0xFFFFull << shift)) | static_cast<u64>(r) << shift;
        return;
    }
    WriteRegister16(name, r);
}

inline void Interpreter::alb_r6(AlbOpField op, Imm16 a) {
    u16 r = AlbOperate(op.Get(), a.value, regs.r[6]);
    if (AlbStores(op.Get())) regs.r[6] = r;
}

inline void Interpreter::alb_sttmod(AlbOpField op, Imm16 a, SttMod b) {
    u16 r = AlbOperate(op.Get(), a.value, ReadRegister16(b.Name(), false));
    if (AlbStores(op.Get())) WriteRegister16(b.Name(), r);
}

// ---- Accumulator add and subtract, product sums ----

namespace {
void AddSubInto(Interpreter& in, RegName dest, u64 source, bool subtract) {
    in.SaturateStoreAccDeferFlags(dest, in.AddSub40(in.ReadAcc(dest), source, subtract));
}
// The same with a product, which is sign-extended already.
void AddSubProductInto(Interpreter& in, RegName dest, u64 product, bool subtract) {
    in.SaturateStoreAccDeferFlags(dest, in.AddSub40Extended(SignExtend<40>(in.ReadAcc(dest)), product, subtract));
}
} // namespace

inline void Interpreter::add_ab_bx(Ab a, Bx b) { AddSubInto(*this, b.Name(), ReadAcc(a.Name()), false); }
inline void Interpreter::add_bx_ax(Bx a, Ax b) { AddSubInto(*this, b.Name(), ReadAcc(a.Name()), false); }
inline void Interpreter::add_p1(Ax b) { AddSubProductInto(*this, b.Name(), ProductValue40(1), false); }
inline void Interpreter::add_px_bx(Px a, Bx b) { AddSubProductInto(*this, b.Name(), ProductValue40(a.value), false); }
inline void Interpreter::sub_ab_bx(Ab a, Bx b) { AddSubInto(*this, b.Name(), ReadAcc(a.Name()), true); }
inline void Interpreter::sub_bx_ax(Bx a, Ax b) { AddSubInto(*this, b.Name(), ReadAcc(a.Name()), true); }
inline void Interpreter::sub_p1(Ax b) { AddSubProductInto(*this, b.Name(), ProductValue40(1), true); }
inline void Interpreter::sub_px_bx(Px a, Bx b) { AddSubProductInto(*this, b.Name(), ProductValue40(a.value), true); }

inline void Interpreter::app(Ab a, SumBase base, bool sub_p0, bool p0_align, bool sub_p1, bool p1_align) {
    SumProducts(base, a.Name(), sub_p0, p0_align, sub_p1, p1_align);
}

// ---- Dual 16-bit forms ----
// The high result is the exact 17-bit sum or difference, the low one keeps
// 16 bits; the accumulator takes high * 65536 + low with no flags.

namespace {
s32 AddOrSub(s32 a, s32 b, bool subtract) { return subtract ? a - b : a + b; }
} // namespace

inline void Interpreter::DualArp(unsigned rn_slot, unsigned si, unsigned sj, RegName acc, bool high_sub, bool low_sub) {
    ArpAddresses a = FormArpAddresses(rn_slot, si, sj);
    s32 mj = Signed16(DataRead(a.j));
    s32 mi = Signed16(DataRead(a.i));
    s32 mj2 = Signed16(DataRead(a.j2));
    s32 mi2 = Signed16(DataRead(a.i2));
    StoreHighLow(acc, AddOrSub(mj, mi, high_sub), static_cast<u16>(AddOrSub(mj2, mi2, low_sub)));
}

inline void Interpreter::add_add(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b) { DualArp(a.value, si.value, sj.value, b.Name(), false, false); }
inline void Interpreter::add_sub(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b) { DualArp(a.value, si.value, sj.value, b.Name(), false, true); }
inline void Interpreter::sub_add(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b) { DualArp(a.value, si.value, sj.value, b.Name(), true, false); }
inline void Interpreter::sub_sub(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b) { DualArp(a.value, si.value, sj.value, b.Name(), true, true); }

inline void Interpreter::add_sub_sv(ArRn1 a, ArStep1 s, Ab b) {
    ArAddress ar = FormArAddress(a.value, s.value);
    s32 m1 = Signed16(DataRead(ar.address));
    s32 m2 = Signed16(DataRead(ar.second));
    s32 sv = Signed16(regs.sv);
    StoreHighLow(b.Name(), m1 + sv, static_cast<u16>(m2 - sv));
}

inline void Interpreter::sub_add_sv(ArRn1 a, ArStep1 s, Ab b) {
    ArAddress ar = FormArAddress(a.value, s.value);
    s32 m1 = Signed16(DataRead(ar.address));
    s32 m2 = Signed16(DataRead(ar.second));
    s32 sv = Signed16(regs.sv);
    StoreHighLow(b.Name(), m1 - sv, static_cast<u16>(m2 + sv));
}

inline void Interpreter::sub_add_i_mov_j_sv(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b) {
    ArpAddresses ad = FormArpAddresses(a.value, si.value, sj.value);
    s32 m1 = Signed16(DataRead(ad.i));
    s32 m2 = Signed16(DataRead(ad.i2));
    u16 next_sv = DataRead(ad.j);
    s32 sv = Signed16(regs.sv);
    StoreHighLow(b.Name(), m1 - sv, static_cast<u16>(m2 + sv));
    regs.sv = next_sv;
}

inline void Interpreter::sub_add_j_mov_i_sv(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b) {
    ArpAddresses ad = FormArpAddresses(a.value, si.value, sj.value);
    s32 m1 = Signed16(DataRead(ad.j));
    s32 m2 = Signed16(DataRead(ad.j2));
    u16 next_sv = DataRead(ad.i);
    s32 sv = Signed16(regs.sv);
    StoreHighLow(b.Name(), m1 - sv, static_cast<u16>(m2 + sv));
    regs.sv = next_sv;
}

inline void Interpreter::add_sub_i_mov_j(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b) {
    ArpAddresses ad = FormArpAddresses(a.value, si.value, sj.value);
    s32 m1 = Signed16(DataRead(ad.i));
    s32 m2 = Signed16(DataRead(ad.i2));
    DataWrite(ad.j, static_cast<u16>(ReadAccSaturated32(b.Name())));
    s32 sv = Signed16(regs.sv);
    StoreHighLow(b.Name(), m1 + sv, static_cast<u16>(m2 - sv));
}

inline void Interpreter::add_sub_j_mov_i(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b) {
    ArpAddresses ad = FormArpAddresses(a.value, si.value, sj.value);
    s32 m1 = Signed16(DataRead(ad.j));
    s32 m2 = Signed16(DataRead(ad.j2));
    DataWrite(ad.i, static_cast<u16>(ReadAccSaturated32(b.Name())));
    s32 sv = Signed16(regs.sv);
    StoreHighLow(b.Name(), m1 + sv, static_cast<u16>(m2 - sv));
}

// ---- Multiply ----

inline void Interpreter::mul_rn_imm16(MulOpField op, Rn a, StepField s, Imm16 b, Ax c) {
    regs.y[0] = DataRead(RnAddressAndStep(a.Index(), s.Get()));
    regs.x[0] = b.value;
    MulOperate(op.Get(), c.Name());
}

inline void Interpreter::mul_y0_rn(MulOpField op, Rn a, StepField s, Ax c) {
    regs.x[0] = DataRead(RnAddressAndStep(a.Index(), s.Get()));
    MulOperate(op.Get(), c.Name());
}

inline void Interpreter::mul_y0_register(MulOpField op, Register a, Ax c) {
    regs.x[0] = ReadRegister16(a.Name(), false);
    MulOperate(op.Get(), c.Name());
}

inline void Interpreter::mul_r45_r0123(MulOpField op, R45 a, StepField sa, R0123 b, StepField sb, Ax c) {
    u16 address_y = RnAddressAndStep(a.Index(), sa.Get());
    u16 address_x = RnAddressAndStep(b.Index(), sb.Get());
    regs.y[0] = DataRead(address_y);
    regs.x[0] = DataRead(address_x);
    MulOperate(op.Get(), c.Name());
}

inline void Interpreter::mul_y0_r6(MulOpField op, Ax c) {
    regs.x[0] = regs.r[6];
    MulOperate(op.Get(), c.Name());
}

inline void Interpreter::mul_y0_memimm8(Mul2Field op, MemImm8 a, Ax c) {
    regs.x[0] = DataRead(PageAddress(regs, a.value));
    MulOperate(op.Get(), c.Name());
}

inline void Interpreter::mpyi(Imm8s a) {
    regs.x[0] = a.Signed();
    Multiply(0, true, true);
}

inline void Interpreter::msu_r45_r0123(R45 a, StepField sa, R0123 b, StepField sb, Ax c) {
    u16 address_y = RnAddressAndStep(a.Index(), sa.Get());
    u16 address_x = RnAddressAndStep(b.Index(), sb.Get());
    AddSubProductInto(*this, c.Name(), ProductValue40(0), true);
    regs.y[0] = DataRead(address_y);
    regs.x[0] = DataRead(address_x);
    Multiply(0, true, true);
}

inline void Interpreter::msu_rn_imm16(Rn a, StepField s, Imm16 b, Ax c) {
    u16 address = RnAddressAndStep(a.Index(), s.Get());
    AddSubProductInto(*this, c.Name(), ProductValue40(0), true);
    regs.y[0] = DataRead(address);
    regs.x[0] = b.value;
    Multiply(0, true, true);
}

inline void Interpreter::msusu(ArRn2 a, ArStep2 s, Ax c) {
    u16 address = FormArAddress(a.value, s.value).address;
    AddSubProductInto(*this, c.Name(), ProductValue40(0), true);
    regs.x[0] = DataRead(address);
    Multiply(0, false, true);
}

inline void Interpreter::mac_x1to0(Ax c) {
    AddSubProductInto(*this, c.Name(), ProductValue40(0), false);
    regs.x[0] = regs.x[1];
    Multiply(0, true, true);
}

inline void Interpreter::mac1(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ax c) {
    ArpAddresses ad = FormArpAddresses(a.value, si.value, sj.value);
    AddSubProductInto(*this, c.Name(), ProductValue40(1), false);
    regs.x[1] = DataRead(ad.i);
    regs.y[1] = DataRead(ad.j);
    Multiply(1, true, true);
}

// ---- MODA, rounding, clears, normalise, swap ----

inline void Interpreter::moda4(ModaOpField op, Ax a, CondField cond) { ModaOperate(op.Get(), a.Name(), cond.Get()); }
inline void Interpreter::moda3(Moda3Field op, Bx a, CondField cond) { ModaOperate(op.Get(), a.Name(), cond.Get()); }

inline void Interpreter::pacr1(Ax a) { RoundProduct(1, a.Name()); }

namespace {
// The two accumulators a clear writes, chosen from the operand pair.
void ClearedPair(Ab a, Ab b, RegName& first, RegName& second) {
    RegName x = a.Name(), y = b.Name();
    if (x == RegName::b0 || x == RegName::b1) {
        first = RegName::b0, second = RegName::b1;
    } else if (x == RegName::a0) {
        first = RegName::a0, second = y == RegName::a0 ? RegName::a1 : y;
    } else {
        first = RegName::a1, second = y == RegName::b1 ? RegName::b1 : RegName::b0;
    }
}
} // namespace

inline void Interpreter::clr(Ab a, Ab b) {
    RegName first, second;
    ClearedPair(a, b, first, second);
    Acc(first) = Acc(second) = 0;
    regs.SettleFlags();
    regs.fz = 1, regs.fm = 0, regs.fn = 1, regs.fe = 0;
}

inline void Interpreter::clrr(Ab a, Ab b) {
    RegName first, second;
    ClearedPair(a, b, first, second);
    Acc(first) = Acc(second) = 0x8000;
    regs.SettleFlags();
    regs.fz = 0, regs.fm = 0, regs.fn = 0, regs.fe = 0;
}

inline void Interpreter::norm(Ax a, Rn b, StepField s) {
    regs.SettleFlags();
    if (regs.fn) return;
    u64 v = ReadAcc(a.Name());
    regs.fv = ((v >> 39) ^ (v >> 38)) & 1;
    if (regs.fv) regs.fvl = 1;
    regs.fc0 = (v >> 39) & 1;
    StoreAccWithFlags(a.Name(), SignExtend<40>(v << 1));
    StepRn(b.Index(), s.Get());
    regs.fr = regs.r[b.Index()] == 0;
}

inline void Interpreter::swap(SwapTypeField type) {
    using R = RegName;
    struct Move {
        R dest, source;
    };
    static constexpr Move kMoves[14][4] = {
        {{R::b0, R::a0}, {R::a0, R::b0}},
        {{R::b1, R::a0}, {R::a0, R::b1}},
        {{R::b0, R::a1}, {R::a1, R::b0}},
        {{R::b1, R::a1}, {R::a1, R::b1}},
        {{R::a1, R::b1}, {R::b1, R::a1}, {R::b0, R::a0}, {R::a0, R::b0}},
        {{R::a1, R::b0}, {R::b0, R::a1}, {R::b1, R::a0}, {R::a0, R::b1}},
        {{R::b0, R::a0}, {R::a1, R::b0}},
        {{R::b1, R::a0}, {R::a1, R::b1}},
        {{R::b0, R::a1}, {R::a0, R::b0}},
        {{R::b1, R::a1}, {R::a0, R::b1}},
        {{R::b1, R::a0}, {R::a0, R::b0}},
        {{R::b1, R::a1}, {R::a1, R::b0}},
        {{R::b0, R::a0}, {R::a0, R::b1}},
        {{R::b0, R::a1}, {R::a1, R::b1}},
    };
    if (type.value >= 14) Unreachable();
    const u64 old[4] = {regs.acc[0], regs.acc[1], regs.acc[2], regs.acc[3]};
    unsigned count = type.value == 4 || type.value == 5 ? 4 : 2;
    for (unsigned k = 0; k < count; ++k) {
        const Move& move = kMoves[type.value][k];
        SaturateStoreAcc(move.dest, old[AccIndex(move.source)]);
    }
}

} // namespace DspCore
