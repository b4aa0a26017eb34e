// Instruction forms that move data: bit tests, shifts, exponent and the
// three-operand and; moves between registers, immediates and data memory;
// special-register, product, word-pair and program-memory moves; paired
// moves, exchanges, rounding moves and limit.

namespace DspCore {

namespace {
u16 ProgramPage(const RegisterState& regs) { return regs.movpd & 3; }
} // namespace

// ---- Bit tests ----

inline void Interpreter::tstb_memimm8(MemImm8 a, Imm4 b) { regs.fz = (DataRead(PageAddress(regs, a.value)) >> b.value) & 1; }

inline void Interpreter::tstb_rn(Rn a, StepField s, Imm4 b) {
    regs.fz = (DataRead(RnAddressAndStep(a.Index(), s.Get())) >> b.value) & 1;
}

inline void Interpreter::tstb_register(Register a, Imm4 b) { regs.fz = (ReadRegister16(a.Name(), false) >> b.value) & 1; }
inline void Interpreter::tstb_r6(Imm4 b) { regs.fz = (regs.r[6] >> b.value) & 1; }

// Only the low five bits of the bit number count; 16-31 test nothing.
inline void Interpreter::tstb_sttmod(SttMod a, Imm16 b) {
    unsigned bit = b.value & 31;
    u16 v = ReadRegister16(a.Name(), false);
    regs.fz = bit < 16 ? (v >> bit) & 1 : 0;
}

inline void Interpreter::tst4b(ArRn2 a, ArStep2 s) {
    unsigned bit = regs.acc[kA0] & 0xF;
    u16 w = DataRead(FormArAddress(a.value, s.value).address);
    regs.fz = regs.fc0 = (w >> bit) & 1;
}

// The bit number comes from a0 before the shift, which may rewrite a0.
inline void Interpreter::tst4b_ax(ArRn2 a, ArStep2 s, Ax b) {
    unsigned bit = regs.acc[kA0] & 0xF;
    const u16 fm = regs.fm, fn = regs.fn, fv = regs.fv, fe = regs.fe, fvl = regs.fvl;
    ShiftAcc40(regs.acc[kA0], static_cast<s16>(regs.sv), b.Name());
    regs.fc1 = regs.fc0;
    regs.fm = fm, regs.fn = fn, regs.fv = fv, regs.fe = fe, regs.fvl = fvl;
    u16 w = DataRead(FormArAddress(a.value, s.value).address);
    regs.fz = regs.fc0 = (w >> bit) & 1;
}

// ---- Shifts ----

inline void Interpreter::shfc(Ab a, Ab b, CondField cond) {
    if (regs.ConditionHolds(cond.Get())) ShiftAcc40(ReadAcc(a.Name()), static_cast<s16>(regs.sv), b.Name());
}

inline void Interpreter::shfi(Ab a, Ab b, Imm6s n) {
    ShiftAcc40(ReadAcc(a.Name()), static_cast<s16>(n.Signed()), b.Name());
}

inline void Interpreter::movs_memimm8(MemImm8 a, Ab b) {
    ShiftAcc40(Word64(DataRead(PageAddress(regs, a.value))), static_cast<s16>(regs.sv), b.Name());
}

inline void Interpreter::movs_rn(Rn a, StepField s, Ab b) {
    ShiftAcc40(Word64(DataRead(RnAddressAndStep(a.Index(), s.Get()))), static_cast<s16>(regs.sv), b.Name());
}

inline void Interpreter::movs_register(Register a, Ab b) {
    ShiftAcc40(Word64(ReadRegister16(a.Name(), false)), static_cast<s16>(regs.sv), b.Name());
}

inline void Interpreter::movs_r6_to(Ax b) { ShiftAcc40(Word64(regs.r[6]), static_cast<s16>(regs.sv), b.Name()); }

inline void Interpreter::movsi(RnOld a, Ab b, Imm5s n) {
    ShiftAcc40(Word64(ReadRegister16(a.Name(), false)), static_cast<s16>(n.Signed()), b.Name());
}

// ---- Exponent ----

inline void Interpreter::Exponent(u64 value, const Ax* into) {
    regs.sv = static_cast<u16>(CountExponent(value));
    if (into) Acc(into->Name()) = Word64(regs.sv);
}

inline void Interpreter::exp_bx(Bx a) { Exponent(ReadAcc(a.Name()), nullptr); }
inline void Interpreter::exp_bx_ax(Bx a, Ax b) { Exponent(ReadAcc(a.Name()), &b); }
inline void Interpreter::exp_rn(Rn a, StepField s) { Exponent(HighWord(DataRead(RnAddressAndStep(a.Index(), s.Get()))), nullptr); }
inline void Interpreter::exp_rn_ax(Rn a, StepField s, Ax b) {
    Exponent(HighWord(DataRead(RnAddressAndStep(a.Index(), s.Get()))), &b);
}

namespace {
u64 ExponentSource(Interpreter& in, Register a) {
    RegName name = a.Name();
    if (name == RegName::a0 || name == RegName::a1) return in.ReadAcc(name);
    return HighWord(in.ReadRegister16(name, false));
}
} // namespace

inline void Interpreter::exp_register(Register a) { Exponent(ExponentSource(*this, a), nullptr); }
inline void Interpreter::exp_register_ax(Register a, Ax b) { Exponent(ExponentSource(*this, a), &b); }
inline void Interpreter::exp_r6() { Exponent(HighWord(regs.r[6]), nullptr); }
inline void Interpreter::exp_r6_ax(Ax b) { Exponent(HighWord(regs.r[6]), &b); }

inline void Interpreter::and_(Ab a, Ab b, Ax c) { StoreAccWithFlags(c.Name(), ReadAcc(a.Name()) & ReadAcc(b.Name())); }

// ---- Moves between registers, immediates and data memory ----

inline void Interpreter::mov_ab_ab(Ab a, Ab b) { SaturateStoreAcc(b.Name(), ReadAcc(a.Name())); }

inline void Interpreter::mov_ablh_memimm8(Ablh a, MemImm8 b) {
    DataWrite(PageAddress(regs, b.value), ReadRegister16(a.Name(), true));
}

inline void Interpreter::mov_axl_memimm16(Axl a, MemImm16 b) { DataWrite(b.value, ReadRegister16(a.Name(), true)); }

inline void Interpreter::mov_axl_memr7imm16(Axl a, MemR7Imm16 b) {
    DataWrite(static_cast<u16>(regs.r[7] + b.value), ReadRegister16(a.Name(), true));
}

inline void Interpreter::mov_axl_memr7imm7s(Axl a, MemR7Imm7s b) {
    DataWrite(static_cast<u16>(regs.r[7] + b.Signed()), ReadRegister16(a.Name(), true));
}

inline void Interpreter::mov_rnold_memimm8(RnOld a, MemImm8 b) {
    DataWrite(PageAddress(regs, b.value), ReadRegister16(a.Name(), false));
}

inline void Interpreter::mov_ararpsttmod_memr7imm16(ArArpSttMod a, MemR7Imm16 b) {
    DataWrite(static_cast<u16>(regs.r[7] + b.value), ReadRegister16(a.Name(), false));
}

inline void Interpreter::mov_memimm16_ax(MemImm16 a, Ax b) { WriteRegister16(b.Name(), DataRead(a.value)); }
inline void Interpreter::mov_memimm8_ab(MemImm8 a, Ab b) { WriteRegister16(b.Name(), DataRead(PageAddress(regs, a.value))); }
inline void Interpreter::mov_memimm8_ablh(MemImm8 a, Ablh b) {
    WriteRegister16(b.Name(), DataRead(PageAddress(regs, a.value)));
}
inline void Interpreter::mov_memimm8_rnold(MemImm8 a, RnOld b) {
    WriteRegister16(b.Name(), DataRead(PageAddress(regs, a.value)));
}
inline void Interpreter::mov_memr7imm16_ax(MemR7Imm16 a, Ax b) {
    WriteRegister16(b.Name(), DataRead(static_cast<u16>(regs.r[7] + a.value)));
}
inline void Interpreter::mov_memr7imm7s_ax(MemR7Imm7s a, Ax b) {
    WriteRegister16(b.Name(), DataRead(static_cast<u16>(regs.r[7] + a.Signed())));
}
inline void Interpreter::mov_memr7imm16_ararpsttmod(MemR7Imm16 a, ArArpSttMod b) {
    WriteRegister16(b.Name(), DataRead(static_cast<u16>(regs.r[7] + a.value)));
}
inline void Interpreter::mov_rn_bx(Rn a, StepField s, Bx b) {
    WriteRegister16(b.Name(), DataRead(RnAddressAndStep(a.Index(), s.Get())));
}
inline void Interpreter::mov_rn_register(Rn a, StepField s, Register b) {
    WriteRegister16(b.Name(), DataRead(RnAddressAndStep(a.Index(), s.Get())));
}

// The value is read before the address register steps, so storing the
// register being stepped stores its old value.
inline void Interpreter::mov_register_rn(Register a, Rn b, StepField s) {
    u16 v = ReadRegister16(a.Name(), true);
    DataWrite(RnAddressAndStep(b.Index(), s.Get()), v);
}

inline void Interpreter::mov_imm16_bx(Imm16 a, Bx b) { WriteRegister16(b.Name(), a.value); }
inline void Interpreter::mov_imm16_register(Imm16 a, Register b) { WriteRegister16(b.Name(), a.value); }
inline void Interpreter::mov_imm16_ararp(Imm16 a, ArArp b) { WriteRegister16(b.Name(), a.value); }
inline void Interpreter::mov_imm16_sttmod(Imm16 a, SttMod b) { WriteRegister16(b.Name(), a.value); }
inline void Interpreter::mov_imm8s_axh(Imm8s a, Axh b) { WriteRegister16(b.Name(), a.Signed()); }
inline void Interpreter::mov_imm8s_rnold(Imm8s a, RnOld b) { WriteRegister16(b.Name(), a.Signed()); }
inline void Interpreter::mov_imm8_axl(Imm8 a, Axl b) { WriteRegister16(b.Name(), a.value); }

inline void Interpreter::mov_register_bx(Register a, Bx b) {
    RegName name = a.Name();
    if (name == RegName::a0 || name == RegName::a1)
        SaturateStoreAcc(b.Name(), ReadAcc(name));
    else if (name == RegName::p)
        SaturateStoreAcc(b.Name(), ProductValue40(0));
    else
        WriteRegister16(b.Name(), ReadRegister16(name, true));
}

// With p as source the destination field picks a0 (even) or a1 (odd); pc as
// source gives the whole 18-bit counter to a whole accumulator.
inline void Interpreter::mov_register_register(Register a, Register b) {
    RegName source = a.Name(), dest = b.Name();
    if (source == RegName::p) {
        SaturateStoreAcc(b.value & 1 ? RegName::a1 : RegName::a0, ProductValue40(0));
    } else if (source == RegName::pc) {
        if (dest == RegName::a0 || dest == RegName::a1)
            SaturateStoreAcc(dest, regs.pc);
        else
            WriteRegister16(dest, static_cast<u16>(regs.pc));
    } else {
        WriteRegister16(dest, ReadRegister16(source, true));
    }
}

inline void Interpreter::mov_abl_ararp(Abl a, ArArp b) { WriteRegister16(b.Name(), ReadRegister16(a.Name(), true)); }
inline void Interpreter::mov_abl_sttmod(Abl a, SttMod b) { WriteRegister16(b.Name(), ReadRegister16(a.Name(), true)); }
inline void Interpreter::mov_ararp_abl(ArArp a, Abl b) { WriteRegister16(b.Name(), ReadRegister16(a.Name(), false)); }
inline void Interpreter::mov_sttmod_abl(SttMod a, Abl b) { WriteRegister16(b.Name(), ReadRegister16(a.Name(), false)); }

inline void Interpreter::mov_ararp_ar(ArArp a, ArRn1 b, ArStep1 s) {
    u16 address = FormArAddress(b.value, s.value).address;
    DataWrite(address, ReadRegister16(a.Name(), false));
}

inline void Interpreter::mov_sttmod_ar(SttMod a, ArRn1 b, ArStep1 s) {
    u16 address = FormArAddress(b.value, s.value).address;
    DataWrite(address, ReadRegister16(a.Name(), false));
}

inline void Interpreter::mov_ar_ararp(ArRn1 a, ArStep1 s, ArArp b) {
    WriteRegister16(b.Name(), DataRead(FormArAddress(a.value, s.value).address));
}

inline void Interpreter::mov_ar_sttmod(ArRn1 a, ArStep1 s, SttMod b) {
    WriteRegister16(b.Name(), DataRead(FormArAddress(a.value, s.value).address));
}

// Loads bits 16-31 and keeps the extension bits 32-39.
inline void Interpreter::mov_eu(MemImm8 a, Axh b) {
    u16 w = DataRead(PageAddress(regs, a.value));
    u64 v = (ReadAcc(b.Name()) & ~0xFFFFFFFFull) | static_cast<u64>(w) << 16;
    StoreAccWithFlags(b.Name(), v);
}

// ---- Special registers ----

inline void Interpreter::mov_x0(Abl a) { regs.x[0] = ReadRegister16(a.Name(), true); }
inline void Interpreter::mov_x1(Abl a) { regs.x[1] = ReadRegister16(a.Name(), true); }
inline void Interpreter::mov_y1(Abl a) { regs.y[1] = ReadRegister16(a.Name(), true); }
inline void Interpreter::mov_x0_to(Ab a) { WriteRegister16(a.Name(), regs.x[0]); }
inline void Interpreter::mov_x1_to(Ab a) { WriteRegister16(a.Name(), regs.x[1]); }
inline void Interpreter::mov_y1_to(Ab a) { WriteRegister16(a.Name(), regs.y[1]); }
inline void Interpreter::mov_sv_memimm8(MemImm8 a) { regs.sv = DataRead(PageAddress(regs, a.value)); }
inline void Interpreter::mov_sv_imm8s(Imm8s a) { regs.sv = a.Signed(); }
inline void Interpreter::mov_sv_to(MemImm8 a) { DataWrite(PageAddress(regs, a.value), regs.sv); }

namespace {
// icr: nimc, ic0-ic2; bit 4 set abandons every block repeat.
void WriteIcr(RegisterState& regs, u16 v) {
    regs.nimc = v & 1;
    regs.ic[0] = (v >> 1) & 1;
    regs.ic[1] = (v >> 2) & 1;
    regs.ic[2] = (v >> 3) & 1;
    if (v & 0x10) {
        regs.bcn = 0;
        regs.lp = 0;
    }
}
} // namespace

inline void Interpreter::mov_icr_imm5(Imm5 a) { WriteIcr(regs, a.value); }
inline void Interpreter::mov_icr_register(Register a) { WriteIcr(regs, ReadRegister16(a.Name(), true)); }

inline void Interpreter::mov_icr_to(Ab a) {
    u16 icr = static_cast<u16>(regs.nimc | regs.ic[0] << 1 | regs.ic[1] << 2 | regs.ic[2] << 3 | regs.lp << 4 |
                               regs.bcn << 5);
    WriteRegister16(a.Name(), icr);
}

inline void Interpreter::mov_ext0(Imm8s a) { regs.ext[0] = a.Signed(); }
inline void Interpreter::mov_ext1(Imm8s a) { regs.ext[1] = a.Signed(); }
inline void Interpreter::mov_ext2(Imm8s a) { regs.ext[2] = a.Signed(); }
inline void Interpreter::mov_ext3(Imm8s a) { regs.ext[3] = a.Signed(); }

inline void Interpreter::mov_mixp(Register a) { regs.mixp = ReadRegister16(a.Name(), true); }
inline void Interpreter::mov_mixp_to_register(Register a) { WriteRegister16(a.Name(), regs.mixp); }
inline void Interpreter::mov_mixp_to_bx(Bx a) { WriteRegister16(a.Name(), regs.mixp); }
inline void Interpreter::mov_mixp_r6() { regs.r[6] = regs.mixp; }
inline void Interpreter::mov_r6_mixp() { regs.mixp = regs.r[6]; }

inline void Interpreter::mov_repc_imm16(Imm16 a) { regs.repc = a.value; }
inline void Interpreter::mov_repc_abl(Abl a) { regs.repc = ReadRegister16(a.Name(), true); }
inline void Interpreter::mov_repc_ar(ArRn1 a, ArStep1 s) { regs.repc = DataRead(FormArAddress(a.value, s.value).address); }
inline void Interpreter::mov_repc_memr7imm16(MemR7Imm16 a) { regs.repc = DataRead(static_cast<u16>(regs.r[7] + a.value)); }
inline void Interpreter::mov_repc_to_ab(Ab a) { WriteRegister16(a.Name(), regs.repc); }
inline void Interpreter::mov_repc_to_abl(Abl a) { WriteRegister16(a.Name(), regs.repc); }
inline void Interpreter::mov_repc_to_ar(ArRn1 a, ArStep1 s) { DataWrite(FormArAddress(a.value, s.value).address, regs.repc); }
inline void Interpreter::mov_repc_to_memr7imm16(MemR7Imm16 a) { DataWrite(static_cast<u16>(regs.r[7] + a.value), regs.repc); }

inline void Interpreter::mov_r6_imm16(Imm16 a) { regs.r[6] = a.value; }
inline void Interpreter::mov_r6_register(Register a) { regs.r[6] = ReadRegister16(a.Name(), true); }
inline void Interpreter::mov_r6_rn(Rn a, StepField s) { regs.r[6] = DataRead(RnAddressAndStep(a.Index(), s.Get())); }
inline void Interpreter::mov_r6_to_bx(Bx a) { WriteRegister16(a.Name(), regs.r[6]); }
inline void Interpreter::mov_r6_to_register(Register a) { WriteRegister16(a.Name(), regs.r[6]); }

inline void Interpreter::mov_r6_to_rn(Rn a, StepField s) {
    u16 v = regs.r[6];
    DataWrite(RnAddressAndStep(a.Index(), s.Get()), v);
}

// ---- Products ----

inline void Interpreter::mov_p0h_to_bx(Bx a) { WriteRegister16(a.Name(), static_cast<u16>(ProductValue40(0) >> 16)); }
inline void Interpreter::mov_p0h_to_register(Register a) {
    WriteRegister16(a.Name(), static_cast<u16>(ProductValue40(0) >> 16));
}
inline void Interpreter::mov_p0h_r6() { regs.r[6] = static_cast<u16>(ProductValue40(0) >> 16); }

inline void Interpreter::mov_p0(Ab a) {
    u64 w = SaturateAccRead(ReadAcc(a.Name()));
    regs.p[0] = static_cast<u32>(w);
    regs.pe[0] = (w >> 31) & 1;
}

inline void Interpreter::mov_p1_to(Ab a) { SaturateStoreAcc(a.Name(), ProductValue40(1)); }

// ---- Word pairs: the low word goes to the offset address, then the high
// word to the address itself ----

namespace {
void WritePair(Interpreter& in, const Interpreter::ArAddress& ar, u32 v) {
    in.DataWrite(ar.second, static_cast<u16>(v));
    in.DataWrite(ar.address, static_cast<u16>(v >> 16));
}
u32 ReadPair(Interpreter& in, const Interpreter::ArAddress& ar) {
    u16 low = in.DataRead(ar.second);
    u16 high = in.DataRead(ar.address);
    return static_cast<u32>(high) << 16 | low;
}
} // namespace

inline void Interpreter::mov2_px_ar(Px a, ArRn2 b, ArStep2 s) {
    u32 v = regs.p[a.value];
    WritePair(*this, FormArAddress(b.value, s.value), v);
}

inline void Interpreter::mov2s(Px a, ArRn2 b, ArStep2 s) {
    u32 v = static_cast<u32>(ProductValue40(a.value));
    WritePair(*this, FormArAddress(b.value, s.value), v);
}

inline void Interpreter::mov2_ar_px(ArRn2 a, ArStep2 s, Px b) {
    u32 v = ReadPair(*this, FormArAddress(a.value, s.value));
    regs.p[b.value] = v;
    regs.pe[b.value] = v >> 31;
}

inline void Interpreter::mova_ab_ar(Ab a, ArRn2 b, ArStep2 s) {
    u32 v = static_cast<u32>(SaturateAccRead(ReadAcc(a.Name())));
    WritePair(*this, FormArAddress(b.value, s.value), v);
}

inline void Interpreter::mova_ar_ab(ArRn2 a, ArStep2 s, Ab b) {
    u32 v = ReadPair(*this, FormArAddress(a.value, s.value));
    SaturateStoreAcc(b.Name(), SignExtend<32>(v));
}

// ---- Program memory ----

inline void Interpreter::movd(R0123 a, StepField sa, R45 b, StepField sb) {
    u16 source = RnAddressAndStep(a.Index(), sa.Get());
    u16 dest = RnAddressAndStep(b.Index(), sb.Get());
    u16 w = DataRead(source);
    ProgramWrite(static_cast<u32>(ProgramPage(regs)) << 16 | dest, w);
}

inline void Interpreter::movp_axl(Axl a, Register b) {
    u16 address = ReadRegister16(a.Name(), false);
    WriteRegister16(b.Name(), ProgramRead(static_cast<u32>(ProgramPage(regs)) << 16 | address));
}

inline void Interpreter::movp_ax(Ax a, Register b) {
    WriteRegister16(b.Name(), ProgramRead(static_cast<u32>(ReadAcc(a.Name())) & kPcMask));
}

inline void Interpreter::movp_rn(Rn a, StepField sa, R0123 b, StepField sb) {
    u16 source = RnAddressAndStep(a.Index(), sa.Get());
    u16 dest = RnAddressAndStep(b.Index(), sb.Get());
    DataWrite(dest, ProgramRead(static_cast<u32>(ProgramPage(regs)) << 16 | source));
}

inline void Interpreter::mov_dvm(Abl) { Unreachable(); }
inline void Interpreter::mov_dvm_to(Ab) { Unreachable(); }

// ---- Paired moves and exchanges (32-bit reads limited without flm) ----

inline void Interpreter::mov2_axh_m_y0_m(Axh a, ArRn2 b, ArStep2 s) {
    u32 v = ReadAccSaturated32(a.Name());
    ArAddress ar = FormArAddress(b.value, s.value);
    DataWrite(ar.second, regs.y[0]);
    DataWrite(ar.address, static_cast<u16>(v >> 16));
}

inline void Interpreter::mov2_ax_mij(Ab a, ArpRn1 b, ArpStep1 si, ArpStep1 sj) {
    ArpAddresses ad = FormArpAddresses(b.value, si.value, sj.value);
    u32 v = ReadAccSaturated32(a.Name());
    DataWrite(ad.i, static_cast<u16>(v >> 16));
    DataWrite(ad.j, static_cast<u16>(v));
}

inline void Interpreter::mov2_ax_mji(Ab a, ArpRn1 b, ArpStep1 si, ArpStep1 sj) {
    ArpAddresses ad = FormArpAddresses(b.value, si.value, sj.value);
    u32 v = ReadAccSaturated32(a.Name());
    DataWrite(ad.j, static_cast<u16>(v >> 16));
    DataWrite(ad.i, static_cast<u16>(v));
}

inline void Interpreter::mov2_mij_ax(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b) {
    ArpAddresses ad = FormArpAddresses(a.value, si.value, sj.value);
    u16 high = DataRead(ad.i);
    u16 low = DataRead(ad.j);
    Acc(b.Name()) = SignExtend<32>(static_cast<u64>(high) << 16 | low);
}

inline void Interpreter::mov2_mji_ax(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b) {
    ArpAddresses ad = FormArpAddresses(a.value, si.value, sj.value);
    u16 low = DataRead(ad.i);
    u16 high = DataRead(ad.j);
    Acc(b.Name()) = SignExtend<32>(static_cast<u64>(high) << 16 | low);
}

inline void Interpreter::mov2_abh_m(Abh a, Abh b, ArRn1 c, ArStep1 s) {
    u32 va = ReadAccSaturated32(a.Name());
    u32 vb = ReadAccSaturated32(b.Name());
    ArAddress ar = FormArAddress(c.value, s.value);
    DataWrite(ar.second, static_cast<u16>(vb >> 16));
    DataWrite(ar.address, static_cast<u16>(va >> 16));
}

inline void Interpreter::ExchangeArp(RegName acc, unsigned rn_slot, unsigned si, unsigned sj, bool write_j, bool round) {
    ArpAddresses ad = FormArpAddresses(rn_slot, si, sj);
    DataWrite(write_j ? ad.j : ad.i, static_cast<u16>(ReadAccSaturated32(acc) >> 16));
    u16 w = DataRead(write_j ? ad.i : ad.j);
    Acc(acc) = HighWord(w) | (round ? 0x8000 : 0);
}

inline void Interpreter::exchange_iaj(Axh a, ArpRn2 b, ArpStep2 si, ArpStep2 sj) {
    ExchangeArp(a.Name(), b.value, si.value, sj.value, true, false);
}
inline void Interpreter::exchange_riaj(Axh a, ArpRn2 b, ArpStep2 si, ArpStep2 sj) {
    ExchangeArp(a.Name(), b.value, si.value, sj.value, true, true);
}
inline void Interpreter::exchange_jai(Axh a, ArpRn2 b, ArpStep2 si, ArpStep2 sj) {
    ExchangeArp(a.Name(), b.value, si.value, sj.value, false, false);
}
inline void Interpreter::exchange_rjai(Axh a, ArpRn2 b, ArpStep2 si, ArpStep2 sj) {
    ExchangeArp(a.Name(), b.value, si.value, sj.value, false, true);
}

// ---- Rounding moves and limit ----

// A 16-bit source rounds into a non-negative 16-bit value.
inline void Interpreter::Rounded(RegName dest, u16 w) {
    regs.fc0 = w >> 15;
    regs.fv = 0;
    SaturateStoreAcc(dest, static_cast<u16>(w + 0x8000));
}

inline void Interpreter::movr_ar(ArRn2 a, ArStep2 s, Abh b) {
    u16 w = DataRead(FormArAddress(a.value, s.value).address);
    regs.fc0 = 0;
    regs.fv = 0;
    SaturateStoreAcc(b.Name(), HighWord(w) + 0x8000);
}

inline void Interpreter::movr_rn(Rn a, StepField s, Ax b) { Rounded(b.Name(), DataRead(RnAddressAndStep(a.Index(), s.Get()))); }

inline void Interpreter::movr_register(Register a, Ax b) {
    RegName name = a.Name();
    if (name == RegName::a0 || name == RegName::a1)
        SaturateStoreAcc(b.Name(), AddSub40(ReadAcc(name), 0x8000, false));
    else if (name == RegName::p)
        SaturateStoreAcc(b.Name(), AddSub40(ProductValue40(0), 0x8000, false));
    else
        Rounded(b.Name(), ReadRegister16(name, false));
}

inline void Interpreter::movr_bx(Bx a, Ax b) { SaturateStoreAcc(b.Name(), AddSub40(ReadAcc(a.Name()), 0x8000, false)); }
inline void Interpreter::movr_r6_to(Ax b) { Rounded(b.Name(), regs.r[6]); }

// Limits to 32 bits whatever sat and sata say.
inline void Interpreter::lim(Ax a, Ax b) {
    u64 v = ReadAcc(a.Name());
    if (!FitsIn32(v)) {
        regs.flm = 1;
        v = SaturationLimit(v);
    }
    StoreAccWithFlags(b.Name(), v);
}

} // namespace DspCore
