// Instruction forms of the multiply-accumulate side: trace registers, product
// clears, selective max/min, the division step and compares; two-half max/min
// with trace and the codebook search; squares, sv loads with product sums,
// addhp and the mma family.
//
// The mma family and the squares are pipeline stages of the two multipliers:
// the products of the previous multiply enter an accumulator, new operands
// arrive, and the next two products are formed.

namespace DspCore {

// ---- Trace registers and product clears ----

inline void Interpreter::vtrclr0() { regs.vtr0 = 0; }
inline void Interpreter::vtrclr1() { regs.vtr1 = 0; }
inline void Interpreter::vtrclr() { regs.vtr0 = regs.vtr1 = 0; }
inline void Interpreter::vtrmov0(Axl a) { SaturateStoreAcc(a.Name(), regs.vtr0); }
inline void Interpreter::vtrmov1(Axl a) { SaturateStoreAcc(a.Name(), regs.vtr1); }
inline void Interpreter::vtrmov(Axl a) { SaturateStoreAcc(a.Name(), (regs.vtr1 & 0xFF00) | (regs.vtr0 >> 8)); }

inline void Interpreter::vtrshr() {
    regs.vtr0 = static_cast<u16>(regs.fc0 << 15 | regs.vtr0 >> 1);
    regs.vtr1 = static_cast<u16>(regs.fc1 << 15 | regs.vtr1 >> 1);
}

inline void Interpreter::clrp0() { regs.p[0] = regs.pe[0] = 0; }
inline void Interpreter::clrp1() { regs.p[1] = regs.pe[1] = 0; }
inline void Interpreter::clrp() {
    clrp0();
    clrp1();
}

// ---- Selective maximum and minimum ----

namespace {
bool Selects(s64 candidate, s64 current, bool minimum, bool strict) {
    if (minimum) return strict ? candidate < current : candidate <= current;
    return strict ? candidate > current : candidate >= current;
}
} // namespace

inline void Interpreter::SelectMax(RegName acc, StepValue step, bool minimum, bool strict) {
    s64 v = static_cast<s64>(ReadAcc(acc));
    u64 c = ReadAcc(PairedAccumulator(acc));
    u16 old = regs.r[0];
    regs.r[0] = ModifyAddress(0, old, step, false);
    regs.SettleFlags();
    if (Selects(static_cast<s64>(c), v, minimum, strict)) {
        regs.fm = 1;
        regs.mixp = old;
        Acc(acc) = c;
    } else {
        regs.fm = 0;
    }
}

inline void Interpreter::SelectMaxR0(RegName acc, StepValue step, bool minimum, bool strict) {
    s64 v = static_cast<s64>(ReadAcc(acc));
    u16 old = regs.r[0];
    regs.r[0] = ModifyAddress(0, old, step, false);
    u64 w = SignExtend<16>(DataRead(RnAddress(0, old)));
    regs.SettleFlags();
    if (Selects(static_cast<s64>(w), v, minimum, strict)) {
        regs.fm = 1;
        regs.mixp = old;
        Acc(acc) = w;
    } else {
        regs.fm = 0;
    }
}

inline void Interpreter::max_ge(Ax a, StepField s) { SelectMax(a.Name(), s.Get(), false, false); }
inline void Interpreter::max_gt(Ax a, StepField s) { SelectMax(a.Name(), s.Get(), false, true); }
inline void Interpreter::min_le(Ax a, StepField s) { SelectMax(a.Name(), s.Get(), true, false); }
inline void Interpreter::min_lt(Ax a, StepField s) { SelectMax(a.Name(), s.Get(), true, true); }
inline void Interpreter::max_ge_r0(Ax a, StepField s) { SelectMaxR0(a.Name(), s.Get(), false, false); }
inline void Interpreter::max_gt_r0(Ax a, StepField s) { SelectMaxR0(a.Name(), s.Get(), false, true); }
inline void Interpreter::min_le_r0(Ax a, StepField s) { SelectMaxR0(a.Name(), s.Get(), true, false); }
inline void Interpreter::min_lt_r0(Ax a, StepField s) { SelectMaxR0(a.Name(), s.Get(), true, true); }

// One conditional-subtract step; the quotient bit enters at bit 0.
inline void Interpreter::divs(MemImm8 a, Ax b) {
    u64 w = DataRead(PageAddress(regs, a.value));
    u64 v = ReadAcc(b.Name());
    s64 d = static_cast<s64>(v) - static_cast<s64>(w << 15);
    u64 result = d >= 0 ? (static_cast<u64>(d) << 1) + 1 : v << 1;
    StoreAccWithFlags(b.Name(), SignExtend<40>(result));
}

inline void Interpreter::Compare(u64 minuend, u64 subtrahend) { SetAccFlags(AddSub40(minuend, subtrahend, true)); }

inline void Interpreter::cmp_ax_bx(Ax a, Bx b) { Compare(ReadAcc(b.Name()), ReadAcc(a.Name())); }
inline void Interpreter::cmp_b0_b1() { Compare(regs.acc[kB1], regs.acc[kB0]); }
inline void Interpreter::cmp_b1_b0() { Compare(regs.acc[kB0], regs.acc[kB1]); }
inline void Interpreter::cmp_bx_ax(Bx a, Ax b) { Compare(ReadAcc(b.Name()), ReadAcc(a.Name())); }
inline void Interpreter::cmp_p1_to(Ax a) { Compare(ReadAcc(a.Name()), ProductValue40(1)); }

// ---- Two-half max/min with trace ----

inline void Interpreter::max2_vtr(Ax a) { MinMaxWithTrace(a.Name(), PairedAccumulator(a.Name()), false); }
inline void Interpreter::min2_vtr(Ax a) { MinMaxWithTrace(a.Name(), PairedAccumulator(a.Name()), true); }
inline void Interpreter::max2_vtr_ax_bx(Ax a, Bx b) { MinMaxWithTrace(a.Name(), b.Name(), false); }
inline void Interpreter::min2_vtr_ax_bx(Ax a, Bx b) { MinMaxWithTrace(a.Name(), b.Name(), true); }

// The stored word comes from the accumulator paired with the one compared
// into, read after the compare.
inline void Interpreter::Min2VtrStore(RegName a, RegName b, bool minimum, unsigned rn_slot, unsigned step_slot, bool high) {
    MinMaxWithTrace(a, b, minimum);
    u32 v = ReadAccSaturated32(PairedAccumulator(a));
    u16 address = FormArAddress(rn_slot, step_slot).address;
    DataWrite(address, static_cast<u16>(high ? v >> 16 : v));
}

inline void Interpreter::Min2VtrStorePair(RegName a, RegName b, bool minimum, unsigned rn_slot, unsigned si, unsigned sj,
                                   bool high_first) {
    MinMaxWithTrace(a, b, minimum);
    u32 v = ReadAccSaturated32(PairedAccumulator(a));
    ArpAddresses ad = FormArpAddresses(rn_slot, si, sj);
    DataWrite(ad.i, static_cast<u16>(high_first ? v >> 16 : v));
    DataWrite(ad.j, static_cast<u16>(high_first ? v : v >> 16));
}

inline void Interpreter::max2_vtr_movl_ax_bx(Ax a, Bx b, ArRn1 c, ArStep1 s) { Min2VtrStore(a.Name(), b.Name(), false, c.value, s.value, false); }
inline void Interpreter::max2_vtr_movh_ax_bx(Ax a, Bx b, ArRn1 c, ArStep1 s) { Min2VtrStore(a.Name(), b.Name(), false, c.value, s.value, true); }
inline void Interpreter::max2_vtr_movl_bx_ax(Bx a, Ax b, ArRn1 c, ArStep1 s) { Min2VtrStore(a.Name(), b.Name(), false, c.value, s.value, false); }
inline void Interpreter::max2_vtr_movh_bx_ax(Bx a, Ax b, ArRn1 c, ArStep1 s) { Min2VtrStore(a.Name(), b.Name(), false, c.value, s.value, true); }
inline void Interpreter::min2_vtr_movl_ax_bx(Ax a, Bx b, ArRn1 c, ArStep1 s) { Min2VtrStore(a.Name(), b.Name(), true, c.value, s.value, false); }
inline void Interpreter::min2_vtr_movh_ax_bx(Ax a, Bx b, ArRn1 c, ArStep1 s) { Min2VtrStore(a.Name(), b.Name(), true, c.value, s.value, true); }
inline void Interpreter::min2_vtr_movl_bx_ax(Bx a, Ax b, ArRn1 c, ArStep1 s) { Min2VtrStore(a.Name(), b.Name(), true, c.value, s.value, false); }
inline void Interpreter::min2_vtr_movh_bx_ax(Bx a, Ax b, ArRn1 c, ArStep1 s) { Min2VtrStore(a.Name(), b.Name(), true, c.value, s.value, true); }

inline void Interpreter::max2_vtr_movij(Ax a, Bx b, ArpRn1 c, ArpStep1 si, ArpStep1 sj) {
    Min2VtrStorePair(a.Name(), b.Name(), false, c.value, si.value, sj.value, true);
}
inline void Interpreter::max2_vtr_movji(Ax a, Bx b, ArpRn1 c, ArpStep1 si, ArpStep1 sj) {
    Min2VtrStorePair(a.Name(), b.Name(), false, c.value, si.value, sj.value, false);
}
inline void Interpreter::min2_vtr_movij(Ax a, Bx b, ArpRn1 c, ArpStep1 si, ArpStep1 sj) {
    Min2VtrStorePair(a.Name(), b.Name(), true, c.value, si.value, sj.value, true);
}
inline void Interpreter::min2_vtr_movji(Ax a, Bx b, ArpRn1 c, ArpStep1 si, ArpStep1 sj) {
    Min2VtrStorePair(a.Name(), b.Name(), true, c.value, si.value, sj.value, false);
}

// ---- Codebook search ----

inline void Interpreter::cbs_axh(Axh a, CbsCondField cond) {
    u16 u = static_cast<u16>(ReadAcc(a.Name()) >> 16);
    u16 v = static_cast<u16>(ReadAcc(PairedAccumulator(a.Name())) >> 16);
    SearchCodebook(u, v, regs.r[0], cond.Get());
}

inline void Interpreter::cbs_axh_bxh(Axh a, Bxh b, CbsCondField cond) {
    u16 u = static_cast<u16>(ReadAcc(a.Name()) >> 16);
    u16 v = static_cast<u16>(ReadAcc(b.Name()) >> 16);
    SearchCodebook(u, v, regs.r[0], cond.Get());
}

// r is the i register's value before its step, not the effective address.
inline void Interpreter::cbs_arp(ArpRn1 a, ArpStep1 si, ArpStep1 sj, CbsCondField cond) {
    u16 r = regs.r[ArpUnitI(a.value)];
    ArpAddresses ad = FormArpAddresses(a.value, si.value, sj.value);
    u16 u = DataRead(ad.i);
    u16 v = DataRead(ad.j);
    SearchCodebook(u, v, r, cond.Get());
}

// ---- Squares, sv loads with product sums, addhp ----

inline void Interpreter::sqr_sqr_add3_ab(Ab a, Ab b) {
    u64 v = ReadAcc(a.Name());
    SumProducts(SumBase::Acc, b.Name(), false, false, false, false);
    regs.x[0] = regs.y[0] = static_cast<u16>(v >> 16);
    regs.x[1] = regs.y[1] = static_cast<u16>(v);
    Multiply(0, true, true);
    Multiply(1, true, true);
}

inline void Interpreter::sqr_sqr_add3_ar(ArRn2 a, ArStep2 s, Ab b) {
    SumProducts(SumBase::Acc, b.Name(), false, false, false, false);
    ArAddress ar = FormArAddress(a.value, s.value);
    regs.x[0] = regs.y[0] = DataRead(ar.address);
    regs.x[1] = regs.y[1] = DataRead(ar.second);
    Multiply(0, true, true);
    Multiply(1, true, true);
}

inline void Interpreter::sqr_mpysu_add3a(Ab a, Ab b) {
    u64 v = ReadAcc(a.Name());
    SumProducts(SumBase::Acc, b.Name(), false, false, false, true);
    u16 high = static_cast<u16>(v >> 16);
    regs.x[0] = regs.y[0] = regs.y[1] = high;
    regs.x[1] = static_cast<u16>(v);
    Multiply(0, true, true);
    Multiply(1, false, true);
}

inline void Interpreter::MovSvApp(unsigned rn_slot, unsigned step_slot, RegName acc, SumBase base, bool sub_p0,
                           bool p0_align, bool sub_p1, bool p1_align) {
    regs.sv = DataRead(FormArAddress(rn_slot, step_slot).address);
    SumProducts(base, acc, sub_p0, p0_align, sub_p1, p1_align);
}

inline void Interpreter::mov_sv_app(ArRn1 a, ArStep1 s, Bx b, SumBase base, bool sub_p0, bool p0_align, bool sub_p1,
                             bool p1_align) {
    MovSvApp(a.value, s.value, b.Name(), base, sub_p0, p0_align, sub_p1, p1_align);
}

// The alternative step field names ar slot 2 or 3.
inline void Interpreter::mov_sv_app_alt(ArRn1 a, ArStep1Alt s, Bx b, SumBase base, bool sub_p0, bool p0_align,
                                 bool sub_p1, bool p1_align) {
    MovSvApp(a.value, s.value + 2u, b.Name(), base, sub_p0, p0_align, sub_p1, p1_align);
}

inline void Interpreter::addhp(ArRn2 a, ArStep2 s, Px b, Ax c) {
    u16 w = DataRead(FormArAddress(a.value, s.value).address);
    u64 product = ProductValue40(b.value) & kMask40;
    u64 word = HighWord(w) & kMask40;
    u64 sum = word + product + 0x8000;
    regs.fc0 = (sum >> 40) & 1;
    u64 sign = (word >> 39) & 1;
    regs.fv = sign == ((product >> 39) & 1) && ((sum >> 39) & 1) != sign;
    if (regs.fv) regs.fvl = 1;
    SaturateStoreAcc(c.Name(), SignExtend<40>(sum));
}

// ---- mma ----

namespace {
struct MulSigns {
    bool x0, y0, x1, y1;
};
void MultiplyBoth(Interpreter& in, MulSigns s) {
    in.Multiply(0, s.x0, s.y0);
    in.Multiply(1, s.x1, s.y1);
}
} // namespace

inline void Interpreter::mma_reg(RegName acc, bool x0s, bool y0s, bool x1s, bool y1s, SumBase base, bool sub_p0,
                          bool p0_align, bool sub_p1, bool p1_align) {
    SumProducts(base, acc, sub_p0, p0_align, sub_p1, p1_align);
    std::swap(regs.x[0], regs.x[1]);
    MultiplyBoth(*this, {x0s, y0s, x1s, y1s});
}

inline void Interpreter::MmaMemory(unsigned rn_slot, unsigned step_i, unsigned step_j, bool no_modulo_i, bool no_modulo_j,
                            RegName acc, bool x0s, bool y0s, bool x1s, bool y1s, SumBase base, bool sub_p0,
                            bool p0_align, bool sub_p1, bool p1_align) {
    SumProducts(base, acc, sub_p0, p0_align, sub_p1, p1_align);
    ArpAddresses ad = FormArpAddresses(rn_slot, step_i, step_j, no_modulo_i, no_modulo_j);
    regs.x[0] = DataRead(ad.i);
    regs.y[0] = DataRead(ad.j);
    regs.x[1] = DataRead(ad.i2);
    regs.y[1] = DataRead(ad.j2);
    MultiplyBoth(*this, {x0s, y0s, x1s, y1s});
}

inline void Interpreter::mma_arp1(ArpRn1 a, ArpStep1 si, ArpStep1 sj, bool no_modulo_i, bool no_modulo_j, RegName acc,
                           bool x0s, bool y0s, bool x1s, bool y1s, SumBase base, bool sub_p0, bool p0_align,
                           bool sub_p1, bool p1_align) {
    MmaMemory(a.value, si.value, sj.value, no_modulo_i, no_modulo_j, acc, x0s, y0s, x1s, y1s, base, sub_p0, p0_align,
              sub_p1, p1_align);
}

inline void Interpreter::mma_arp2(ArpRn2 a, ArpStep2 si, ArpStep2 sj, bool no_modulo_i, bool no_modulo_j, RegName acc,
                           bool x0s, bool y0s, bool x1s, bool y1s, SumBase base, bool sub_p0, bool p0_align,
                           bool sub_p1, bool p1_align) {
    MmaMemory(a.value, si.value, sj.value, no_modulo_i, no_modulo_j, acc, x0s, y0s, x1s, y1s, base, sub_p0, p0_align,
              sub_p1, p1_align);
}

inline void Interpreter::mma_mx_xy(ArRn1 a, ArStep1 s, RegName acc, bool x0s, bool y0s, bool x1s, bool y1s, SumBase base,
                            bool sub_p0, bool p0_align, bool sub_p1, bool p1_align) {
    SumProducts(base, acc, sub_p0, p0_align, sub_p1, p1_align);
    std::swap(regs.x[0], regs.x[1]);
    regs.y[0] = DataRead(FormArAddress(a.value, s.value).address);
    MultiplyBoth(*this, {x0s, y0s, x1s, y1s});
}

inline void Interpreter::mma_xy_mx(ArRn1 a, ArStep1 s, RegName acc, bool x0s, bool y0s, bool x1s, bool y1s, SumBase base,
                            bool sub_p0, bool p0_align, bool sub_p1, bool p1_align) {
    SumProducts(base, acc, sub_p0, p0_align, sub_p1, p1_align);
    std::swap(regs.x[0], regs.x[1]);
    regs.y[1] = DataRead(FormArAddress(a.value, s.value).address);
    MultiplyBoth(*this, {x0s, y0s, x1s, y1s});
}

inline void Interpreter::mma_my_my(ArRn1 a, ArStep1 s, RegName acc, bool x0s, bool y0s, bool x1s, bool y1s, SumBase base,
                            bool sub_p0, bool p0_align, bool sub_p1, bool p1_align) {
    SumProducts(base, acc, sub_p0, p0_align, sub_p1, p1_align);
    ArAddress ar = FormArAddress(a.value, s.value);
    regs.x[0] = DataRead(ar.address);
    regs.x[1] = DataRead(ar.second);
    MultiplyBoth(*this, {x0s, y0s, x1s, y1s});
}

// The stores see the accumulators before the accumulation.
inline void Interpreter::mma_mov_axh_bxh(Axh a, Bxh b, ArRn1 c, ArStep1 s, RegName acc, bool x0s, bool y0s, bool x1s,
                                  bool y1s, SumBase base, bool sub_p0, bool p0_align, bool sub_p1, bool p1_align) {
    ArAddress ar = FormArAddress(c.value, s.value);
    DataWrite(ar.second, static_cast<u16>(ReadAccSaturated32(b.Name()) >> 16));
    DataWrite(ar.address, static_cast<u16>(ReadAccSaturated32(a.Name()) >> 16));
    SumProducts(base, acc, sub_p0, p0_align, sub_p1, p1_align);
    std::swap(regs.x[0], regs.x[1]);
    MultiplyBoth(*this, {x0s, y0s, x1s, y1s});
}

inline void Interpreter::mma_mov_ar(ArRn2 a, ArStep1 s, RegName acc, bool x0s, bool y0s, bool x1s, bool y1s, SumBase base,
                             bool sub_p0, bool p0_align, bool sub_p1, bool p1_align) {
    ArAddress ar = FormArAddress(a.value, s.value);
    DataWrite(ar.second, static_cast<u16>(ReadAccSaturated32(PairedAccumulator(acc)) >> 16));
    DataWrite(ar.address, static_cast<u16>(ReadAccSaturated32(acc) >> 16));
    SumProducts(base, acc, sub_p0, p0_align, sub_p1, p1_align);
    std::swap(regs.x[0], regs.x[1]);
    MultiplyBoth(*this, {x0s, y0s, x1s, y1s});
}

} // namespace DspCore
