// Instruction forms of program flow and machine control: block repeats and
// their frames in memory, bank exchange, nop and trap; branches, calls,
// returns, repeats, interrupt enable and the stack; address-register steps,
// bit reversal and the configuration loads.

namespace DspCore {

// ---- Block repeat, bank exchange, nop, trap ----

inline void Interpreter::nop() {}

inline void Interpreter::trap() { throw UnimplementedException("trap"); }

// The block ends on the same 64K page as the instruction after bkrep.
inline void Interpreter::bkrep_imm8(Imm8 a, Address16 end) { OpenBlockRepeat(a.value, (regs.pc & 0x30000) | end.value); }

inline void Interpreter::bkrep_register(Register a, Address18_16 low, Address18_2 high) {
    OpenBlockRepeat(ReadRegister16(a.Name(), false), static_cast<u32>(high.value) << 16 | low.value);
}

inline void Interpreter::bkrep_r6(Address18_16 low, Address18_2 high) {
    OpenBlockRepeat(regs.r[6], static_cast<u32>(high.value) << 16 | low.value);
}

inline void Interpreter::bkreprst(ArRn2 a) { PopBlockRepeatFrame(regs.r[ArUnit(a.value)]); }
inline void Interpreter::bkreprst_memsp() { PopBlockRepeatFrame(regs.sp); }
inline void Interpreter::bkrepsto(ArRn2 a) { PushBlockRepeatFrame(regs.r[ArUnit(a.value)]); }
inline void Interpreter::bkrepsto_memsp() { PushBlockRepeatFrame(regs.sp); }

inline void Interpreter::banke(BankFlags flags) {
    const u16 f = flags.value;
    if (f & 0x01) {
        std::swap(regs.stepi, regs.stepib);
        std::swap(regs.modi, regs.modib);
        if (regs.stp16) std::swap(regs.stepi0, regs.stepi0b);
    }
    if (f & 0x02) std::swap(regs.r[4], regs.r4b);
    if (f & 0x04) std::swap(regs.r[1], regs.r1b);
    if (f & 0x08) std::swap(regs.r[0], regs.r0b);
    if (f & 0x10) std::swap(regs.r[7], regs.r7b);
    if (f & 0x20) {
        std::swap(regs.stepj, regs.stepjb);
        std::swap(regs.modj, regs.modjb);
        if (regs.stp16) std::swap(regs.stepj0, regs.stepj0b);
    }
}

inline void Interpreter::bankr() { regs.SwapArArpBank(); }
inline void Interpreter::bankr_ar(Ar a) { regs.SwapArBank(a.value); }
inline void Interpreter::bankr_ar_arp(Ar a, Arp b) {
    regs.SwapArBank(a.value);
    regs.SwapArpBank(b.value);
}
inline void Interpreter::bankr_arp(Arp a) { regs.SwapArpBank(a.value); }

// ---- Branches, calls, returns ----

inline void Interpreter::br(Address18_16 low, Address18_2 high, CondField cond) {
    if (regs.ConditionHolds(cond.Get())) SetProgramCounter(static_cast<u32>(high.value) << 16 | low.value);
}

// A taken branch to itself is a wait for an interrupt: the loop may skip
// ahead to the next timed event.
inline void Interpreter::brr(RelAddr7 offset, CondField cond) {
    if (!regs.ConditionHolds(cond.Get())) return;
    regs.pc = (regs.pc + static_cast<s16>(offset.Signed())) & kPcMask;
    if (offset.value == 0x7F) EnterIdle();
}

inline void Interpreter::break_() {
    if (!regs.lp) throw InvariantBroken("regs.lp");
    --regs.bcn;
    regs.lp = regs.bcn != 0;
}

inline void Interpreter::call(Address18_16 low, Address18_2 high, CondField cond) {
    if (!regs.ConditionHolds(cond.Get())) return;
    PushProgramCounter();
    SetProgramCounter(static_cast<u32>(high.value) << 16 | low.value);
}

inline void Interpreter::calla_axl(Axl a) {
    PushProgramCounter();
    regs.pc = ReadRegister16(a.Name(), false);
}

inline void Interpreter::calla_ax(Ax a) {
    PushProgramCounter();
    regs.pc = static_cast<u32>(ReadAcc(a.Name())) & kPcMask;
}

inline void Interpreter::callr(RelAddr7 offset, CondField cond) {
    if (!regs.ConditionHolds(cond.Get())) return;
    PushProgramCounter();
    regs.pc = (regs.pc + static_cast<s16>(offset.Signed())) & kPcMask;
}

inline void Interpreter::cntx_s() { SaveContext(); }
inline void Interpreter::cntx_r() { RestoreContext(); }

inline void Interpreter::ret(CondField cond) {
    if (regs.ConditionHolds(cond.Get())) PopProgramCounter();
}

inline void Interpreter::reti(CondField cond) {
    if (!regs.ConditionHolds(cond.Get())) return;
    PopProgramCounter();
    regs.ie = 1;
}

inline void Interpreter::retic(CondField cond) {
    if (!regs.ConditionHolds(cond.Get())) return;
    PopProgramCounter();
    regs.ie = 1;
    RestoreContext();
}

// The two following instructions run inside retd's own cycle, without the
// loop's repeat, block-repeat, interrupt and timing steps.
inline void Interpreter::retd() {
    ExecuteInline();
    ExecuteInline();
    PopProgramCounter();
}

inline void Interpreter::retid() { Unreachable(); }
inline void Interpreter::retidc() { Unreachable(); }

inline void Interpreter::rets(Imm8 a) {
    PopProgramCounter();
    regs.sp = static_cast<u16>(regs.sp + a.value);
}

inline void Interpreter::mov_pc_ax(Ax a) { SetProgramCounter(static_cast<u32>(ReadAcc(a.Name()))); }
inline void Interpreter::mov_pc_bx(Bx a) { SetProgramCounter(static_cast<u32>(ReadAcc(a.Name()))); }

// The second word of a pair at the last program address comes from address 0.
inline void Interpreter::movpdw(Ax a) {
    u32 address = static_cast<u32>(ReadAcc(a.Name())) & kPcMask;
    u16 high = ProgramRead(address);
    u16 low = ProgramRead((address + 1) & kPcMask);
    SetProgramCounter(static_cast<u32>(high) << 16 | low);
}

// ---- Repeats and interrupt enable ----

inline void Interpreter::rep_imm8(Imm8 a) {
    regs.repc = a.value;
    regs.rep = true;
}

inline void Interpreter::rep_register(Register a) {
    regs.repc = ReadRegister16(a.Name(), false);
    regs.rep = true;
}

inline void Interpreter::rep_r6() {
    regs.repc = regs.r[6];
    regs.rep = true;
}

inline void Interpreter::dint() { regs.ie = 0; }
inline void Interpreter::eint() { regs.ie = 1; }

// ---- Stack ----

inline void Interpreter::push_imm16(Imm16 a) { Push(a.value); }
inline void Interpreter::push_register(Register a) { Push(ReadRegister16(a.Name(), true)); }

inline void Interpreter::push_abe(Abe a) {
    u64 v = SaturateAccRead(ReadAcc(a.Name()));
    Push(static_cast<u16>(v >> 32));
}

inline void Interpreter::push_ararpsttmod(ArArpSttMod a) { Push(ReadRegister16(a.Name(), false)); }
inline void Interpreter::push_prpage() { Push(regs.prpage); }

inline void Interpreter::push_px(Px a) {
    u64 v = ProductValue40(a.value);
    Push(static_cast<u16>(v));
    Push(static_cast<u16>(v >> 16));
}

inline void Interpreter::push_r6() { Push(regs.r[6]); }
inline void Interpreter::push_repc() { Push(regs.repc); }
inline void Interpreter::push_x0() { Push(regs.x[0]); }
inline void Interpreter::push_x1() { Push(regs.x[1]); }
inline void Interpreter::push_y1() { Push(regs.y[1]); }

namespace {
void PushAcc32(Interpreter& in, RegName name) {
    u64 v = in.SaturateAccRead(in.ReadAcc(name));
    in.Push(static_cast<u16>(v));
    in.Push(static_cast<u16>(v >> 16));
}
} // namespace

inline void Interpreter::pusha_ax(Ax a) { PushAcc32(*this, a.Name()); }
inline void Interpreter::pusha_bx(Bx a) { PushAcc32(*this, a.Name()); }

inline void Interpreter::pop_register(Register a) { WriteRegister16(a.Name(), Pop()); }

inline void Interpreter::pop_abe(Abe a) {
    u16 w = Pop();
    u64 v = (ReadAcc(a.Name()) & 0xFFFFFFFFull) | static_cast<u64>(w & 0xFF) << 32;
    StoreAccWithFlags(a.Name(), SignExtend<40>(v));
}

inline void Interpreter::pop_ararpsttmod(ArArpSttMod a) { WriteRegister16(a.Name(), Pop()); }
inline void Interpreter::pop_bx(Bx a) { WriteRegister16(a.Name(), Pop()); }
inline void Interpreter::pop_prpage() {
    regs.prpage = Pop();
    DropDecoded();
}

inline void Interpreter::pop_px(Px a) {
    u16 high = Pop();
    u16 low = Pop();
    regs.p[a.value] = static_cast<u32>(high) << 16 | low;
    regs.pe[a.value] = high >> 15;
}

inline void Interpreter::pop_r6() { regs.r[6] = Pop(); }
inline void Interpreter::pop_repc() { regs.repc = Pop(); }
inline void Interpreter::pop_x0() { regs.x[0] = Pop(); }
inline void Interpreter::pop_x1() { regs.x[1] = Pop(); }
inline void Interpreter::pop_y1() { regs.y[1] = Pop(); }

inline void Interpreter::popa(Ab a) {
    u16 high = Pop();
    u16 low = Pop();
    StoreAccWithFlags(a.Name(), SignExtend<32>(static_cast<u64>(high) << 16 | low));
}

inline void Interpreter::mov_memsp_to(Register a) { WriteRegister16(a.Name(), DataRead(regs.sp)); }
inline void Interpreter::mov_memsp_r6() { regs.r[6] = DataRead(regs.sp); }

// ---- Address-register steps and bit reversal ----

namespace {
void SetFr(RegisterState& regs, unsigned unit) { regs.fr = regs.r[unit] == 0; }
} // namespace

inline void Interpreter::modr(Rn a, StepField s) {
    StepRn(a.Index(), s.Get());
    SetFr(regs, a.Index());
}

inline void Interpreter::modr_dmod(Rn a, StepField s) {
    StepRn(a.Index(), s.Get(), true);
    SetFr(regs, a.Index());
}

inline void Interpreter::modr_i2(Rn a) {
    StepRn(a.Index(), StepValue::Increase2Mode1);
    SetFr(regs, a.Index());
}

inline void Interpreter::modr_d2(Rn a) {
    StepRn(a.Index(), StepValue::Decrease2Mode1);
    SetFr(regs, a.Index());
}

inline void Interpreter::modr_i2_dmod(Rn a) {
    regs.r[a.Index()] = static_cast<u16>(regs.r[a.Index()] + 2);
    SetFr(regs, a.Index());
}

inline void Interpreter::modr_d2_dmod(Rn a) {
    regs.r[a.Index()] = static_cast<u16>(regs.r[a.Index()] - 2);
    SetFr(regs, a.Index());
}

inline void Interpreter::ModrPair(unsigned rn_slot, unsigned si, unsigned sj, bool no_modulo_i, bool no_modulo_j) {
    StepRn(ArpUnitI(rn_slot), ArpStepI(si), no_modulo_i);
    StepRn(ArpUnitJ(rn_slot), ArpStepJ(sj), no_modulo_j);
}

inline void Interpreter::modr_eemod(ArpRn2 a, ArpStep2 si, ArpStep2 sj) { ModrPair(a.value, si.value, sj.value, false, false); }
inline void Interpreter::modr_edmod(ArpRn2 a, ArpStep2 si, ArpStep2 sj) { ModrPair(a.value, si.value, sj.value, false, true); }
inline void Interpreter::modr_demod(ArpRn2 a, ArpStep2 si, ArpStep2 sj) { ModrPair(a.value, si.value, sj.value, true, false); }
inline void Interpreter::modr_ddmod(ArpRn2 a, ArpStep2 si, ArpStep2 sj) { ModrPair(a.value, si.value, sj.value, true, true); }

inline void Interpreter::bitrev(Rn a) { regs.r[a.Index()] = BitReverse16(regs.r[a.Index()]); }

inline void Interpreter::bitrev_dbrv(Rn a) {
    bitrev(a);
    regs.br[a.Index()] = 0;
}

inline void Interpreter::bitrev_ebrv(Rn a) {
    bitrev(a);
    regs.br[a.Index()] = 1;
}

// ---- Configuration loads ----

inline void Interpreter::load_ps(Imm2 a) { regs.ps[0] = a.value; }

inline void Interpreter::load_ps01(Imm4 a) {
    regs.ps[0] = a.value & 3;
    regs.ps[1] = a.value >> 2;
}

inline void Interpreter::load_stepi(Imm7s a) { regs.stepi = a.value; }
inline void Interpreter::load_stepj(Imm7s a) { regs.stepj = a.value; }
inline void Interpreter::load_page(Imm8 a) { regs.page = a.value; }
inline void Interpreter::load_modi(Imm9 a) { regs.modi = a.value; }
inline void Interpreter::load_modj(Imm9 a) { regs.modj = a.value; }
inline void Interpreter::load_movpd(Imm2 a) { regs.movpd = a.value; }
inline void Interpreter::mov_stepi0(Imm16 a) { regs.stepi0 = a.value; }
inline void Interpreter::mov_stepj0(Imm16 a) { regs.stepj0 = a.value; }

inline void Interpreter::mov_a0h_stepi0() { regs.stepi0 = static_cast<u16>(SaturateAccRead(regs.acc[kA0]) >> 16); }
inline void Interpreter::mov_a0h_stepj0() { regs.stepj0 = static_cast<u16>(SaturateAccRead(regs.acc[kA0]) >> 16); }

inline void Interpreter::mov_stepi0_a0h() {
    StoreAccWithFlags(RegName::a0, SignExtend<32>(static_cast<u64>(regs.stepi0) << 16));
}
inline void Interpreter::mov_stepj0_a0h() {
    StoreAccWithFlags(RegName::a0, SignExtend<32>(static_cast<u64>(regs.stepj0) << 16));
}

inline void Interpreter::mov_prpage_imm4(Imm4 a) {
    regs.prpage = a.value;
    DropDecoded();
}
inline void Interpreter::mov_prpage_abl(Abl a) {
    regs.prpage = static_cast<u16>(ReadAcc(a.Name()) & 0xF);
    DropDecoded();
}
inline void Interpreter::mov_prpage_to(Abl a) { WriteRegister16(a.Name(), regs.prpage); }

} // namespace DspCore
