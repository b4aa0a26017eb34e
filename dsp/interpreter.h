// The DSP's instruction interpreter: the execution loop (one instruction per
// cycle, repeats, block repeats, interrupt entry, idle skipping), the shared
// arithmetic of the instruction families, and one operation per instruction
// form, reached only through the decode table.
//
// The hot path is the loop in Run together with the inline helpers below:
// one table index per fetched word, one callback call per memory access,
// cycle ticks counted and handed to the timed units in bulk.
#pragma once

#include <atomic>
#include <vector>

#include "dsp/core_timing.h"
#include "dsp/decode_cache.h"
#include "dsp/decoder.h"
#include "dsp/matcher.h"
#include "dsp/memory_interface.h"
#include "dsp/register.h"

namespace Tessarin {
struct Savestate;
}

namespace DspCore {

class Interpreter {
public:
    Interpreter(CoreTiming& timing, RegisterState& regs, MemoryInterface& memory);
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    void Run(u64 cycles);

    void SignalInterrupt(u32 input) {
        interrupt_pending[input].store(true);
        slow_.store(true, std::memory_order_release);
    }
    void SignalVectoredInterrupt(u32 address, bool context_switch) {
        vinterrupt_address.store(address);
        vinterrupt_pending.store(true);
        vinterrupt_context_switch.store(context_switch);
        slow_.store(true, std::memory_order_release);
    }
    // The program waits in a branch to itself: the loop may skip to the next
    // timed event.
    void EnterIdle() {
        idle = true;
        slow_.store(true, std::memory_order_relaxed);
    }
    void ResetLatches();
    void DoSavestate(Tessarin::Savestate* state);

    // ---- Program counter and interrupt context ----
    void SetProgramCounter(u32 new_pc) {
        if (new_pc >= kProgramWords) throw InvariantBroken("new_pc < 0x40000");
        regs.pc = new_pc;
    }
    void PushProgramCounter();
    void PopProgramCounter();
    void SaveContext();
    void RestoreContext();

    // ---- Fetch and execute ----
    // The decoded instruction at pc (with the program page): from the cache,
    // or fetched and decoded. A pc past the last program word stops the DSP.
    DSP_ALWAYS_INLINE const Decoded& Fetch(u32 pc) {
        const Decoded& d = decoded_.Entry(pc);
        if (d.generation == decoded_.Generation()) [[likely]]
            return d;
        return FetchSlow(pc);
    }
    // One instruction without the loop's repeat, block-repeat, interrupt and
    // timing steps (the two after retd).
    void ExecuteInline() {
        const Decoded& d = Fetch(regs.pc);
        const u32 next = regs.pc + d.length;
        if (next > kPcMask) throw InvariantBroken("new_pc < 0x40000");
        regs.pc = next;
        d.run(*this, d.word, d.expansion);
    }
    // Up to `passes` passes of a plain form run in place (a repeat, or with
    // `block` a block of one instruction): the loop's count (repc or the
    // block's lc) drops before each, the timed units' live count between
    // them, and a raised slow flag ends them early.
    template <typename Step>
    DSP_ALWAYS_INLINE void RunPasses(bool block, u64 passes, Step step) {
        u16& count = block ? regs.bkrep_stack[regs.bcn - 1].lc : regs.repc;
        u64& live = timing.Live();
        for (u64 k = passes;;) {
            --count;
            step();
            if (--k == 0 || slow_.load(std::memory_order_relaxed)) [[unlikely]]
                return;
            --live;
        }
    }
    // The same for a form that touches no memory and reads neither loop
    // count: it can neither raise the slow flag nor see the counts, so all
    // passes run and the counts are settled after them, which lets the
    // compiler keep the registers the passes work on in host registers. A
    // signal from another thread is seen after the passes, as if it had come
    // that much later.
    //
    // Nor can such a form change a mode: the loop has a copy of its own for
    // the usual modes (no saturation on store, the whole of y, unshifted
    // products), in which the compiler drops their tests.
    template <typename Step>
    DSP_ALWAYS_INLINE void RunRegisterPasses(bool block, u64 passes, Step step) {
        if (regs.sata != 0 && regs.hwm == 0 && (regs.ps[0] & 3) == 0 && (regs.ps[1] & 3) == 0)
            RegisterPassLoop<true>(passes, step);
        else
            RegisterPassLoop<false>(passes, step);
        u16& count = block ? regs.bkrep_stack[regs.bcn - 1].lc : regs.repc;
        count = static_cast<u16>(count - passes);
        timing.Live() -= passes - 1;
    }
    template <bool kUsualModes, typename Step>
    [[gnu::flatten]] void RegisterPassLoop(u64 passes, Step step) {
        if constexpr (kUsualModes)
            if (regs.sata == 0 || regs.hwm != 0 || (regs.ps[0] & 3) != 0 || (regs.ps[1] & 3) != 0) Unreachable();
        for (u64 k = passes; k != 0; --k) step();
    }
    // The program page or program memory changed under the decoded words.
    void DropDecoded() { decoded_.DropAll(); }

    // ---- Memory ----
    DSP_ALWAYS_INLINE u16 DataRead(u16 address) { return memory.DataRead(address, false); }
    DSP_ALWAYS_INLINE void DataWrite(u16 address, u16 value) { memory.DataWrite(address, value, false); }
    DSP_ALWAYS_INLINE u16 ProgramRead(u32 address) { return memory.ProgramRead(address); }
    void ProgramWrite(u32 address, u16 value) { memory.ProgramWrite(address, value); }
    u32 FetchAddress() const { return regs.pc | static_cast<u32>(regs.prpage) << 18; }
    void Push(u16 value) {
        --regs.sp;
        DataWrite(regs.sp, value);
    }
    u16 Pop() { return DataRead(regs.sp++); }

    // ---- Addressing ----
    DSP_ALWAYS_INLINE u16 ModifyAddress(unsigned unit, u16 address, StepValue step, bool no_modulo) {
        // Linear ±1 is what nearly every loop does; everything else takes the
        // general rule.
        if ((step == StepValue::Increase || step == StepValue::Decrease) &&
            (no_modulo || regs.br[unit] || !regs.m[unit]))
            return static_cast<u16>(address + (step == StepValue::Increase ? 1 : -1));
        return ModifyAddressSlow(unit, address, step, no_modulo);
    }
    u16 ModifyAddressSlow(unsigned unit, u16 address, StepValue step, bool no_modulo);
    // r3 and r7 can be set to clear instead of stepping by a code below 4.
    DSP_ALWAYS_INLINE u16 StepRn(unsigned unit, StepValue step, bool no_modulo = false) {
        u16 old = regs.r[unit];
        if (((unit == 3 && regs.epi) || (unit == 7 && regs.epj)) && static_cast<u16>(step) < 4)
            regs.r[unit] = 0;
        else
            regs.r[unit] = ModifyAddress(unit, old, step, no_modulo);
        return old;
    }
    DSP_ALWAYS_INLINE u16 RnAddress(unsigned unit, u16 value) const {
        return regs.br[unit] && !regs.m[unit] ? BitReverse16(value) : value;
    }
    // The usual memory operand: the register's old value addresses memory.
    DSP_ALWAYS_INLINE u16 RnAddressAndStep(unsigned unit, StepValue step) {
        return RnAddress(unit, StepRn(unit, step));
    }
    DSP_ALWAYS_INLINE u16 OffsetAddress(unsigned unit, u16 address, OffsetValue offset,
                                        bool no_modulo = false) const {
        if (offset == OffsetValue::Zero) return address;
        if (offset == OffsetValue::MinusOneDmod) return static_cast<u16>(address - 1);
        bool linear = no_modulo || regs.br[unit] || !(regs.m[unit] & 1);
        if (linear) return static_cast<u16>(offset == OffsetValue::PlusOne ? address + 1 : address - 1);
        return OffsetAddressModulo(unit, address, offset);
    }
    u16 OffsetAddressModulo(unsigned unit, u16 address, OffsetValue offset) const;

    // ar and arp slot conventions: an ar slot names one register, an arp slot
    // one of r0-r3 (unit i) and one of r4-r7 (unit j).
    unsigned ArUnit(unsigned slot) const { return regs.arrn[slot] & 7; }
    StepValue ArStepOf(unsigned slot) const { return static_cast<StepValue>(regs.arstep[slot] & 7); }
    OffsetValue ArOffsetOf(unsigned slot) const { return static_cast<OffsetValue>(regs.aroffset[slot] & 3); }
    unsigned ArpUnitI(unsigned slot) const { return regs.arprni[slot] & 3; }
    unsigned ArpUnitJ(unsigned slot) const { return 4 + (regs.arprnj[slot] & 3); }
    StepValue ArpStepI(unsigned slot) const { return static_cast<StepValue>(regs.arpstepi[slot] & 7); }
    StepValue ArpStepJ(unsigned slot) const { return static_cast<StepValue>(regs.arpstepj[slot] & 7); }
    OffsetValue ArpOffsetI(unsigned slot) const { return static_cast<OffsetValue>(regs.arpoffseti[slot] & 3); }
    OffsetValue ArpOffsetJ(unsigned slot) const { return static_cast<OffsetValue>(regs.arpoffsetj[slot] & 3); }

    struct ArAddress {
        unsigned unit;
        u16 address;
        u16 second; // with the step slot's offset
    };
    DSP_ALWAYS_INLINE ArAddress FormArAddress(unsigned rn_slot, unsigned step_slot) {
        unsigned unit = ArUnit(rn_slot);
        u16 address = RnAddressAndStep(unit, ArStepOf(step_slot));
        return {unit, address, OffsetAddress(unit, address, ArOffsetOf(step_slot))};
    }
    struct ArpAddresses {
        unsigned unit_i, unit_j;
        u16 i, j;
        u16 i2, j2;
    };
    DSP_ALWAYS_INLINE ArpAddresses FormArpAddresses(unsigned rn_slot, unsigned step_i, unsigned step_j,
                                                    bool no_modulo_i = false, bool no_modulo_j = false) {
        ArpAddresses a;
        a.unit_i = ArpUnitI(rn_slot);
        a.unit_j = ArpUnitJ(rn_slot);
        a.i = RnAddress(a.unit_i, StepRn(a.unit_i, ArpStepI(step_i), no_modulo_i));
        a.j = RnAddress(a.unit_j, StepRn(a.unit_j, ArpStepJ(step_j), no_modulo_j));
        a.i2 = OffsetAddress(a.unit_i, a.i, ArpOffsetI(step_i), no_modulo_i);
        a.j2 = OffsetAddress(a.unit_j, a.j, ArpOffsetJ(step_j), no_modulo_j);
        return a;
    }

    // ---- Register bus ----
    // Address registers, the most common operands, skip the general switch.
    DSP_ALWAYS_INLINE u16 ReadRegister16(RegName name, bool saturate) {
        unsigned rn = static_cast<unsigned>(name) - static_cast<unsigned>(RegName::r0);
        if (rn < 8) return regs.r[rn];
        return ReadRegisterSlow(name, saturate);
    }
    DSP_ALWAYS_INLINE void WriteRegister16(RegName name, u16 value) {
        unsigned rn = static_cast<unsigned>(name) - static_cast<unsigned>(RegName::r0);
        if (rn < 8) {
            regs.r[rn] = value;
            return;
        }
        WriteRegisterSlow(name, value);
    }
    u16 ReadRegisterSlow(RegName name, bool saturate);
    void WriteRegisterSlow(RegName name, u16 value);
    DSP_ALWAYS_INLINE u64& Acc(RegName name) { return regs.acc[AccIndex(name)]; }
    DSP_ALWAYS_INLINE u64 ReadAcc(RegName name) const { return regs.acc[AccIndex(name)]; }
    void WriteAcc(RegName name, u64 value) { regs.acc[AccIndex(name)] = value; }
    static RegName PairedAccumulator(RegName name) { return static_cast<RegName>(static_cast<unsigned>(name) ^ 4); }

    // ---- Accumulator flags and stores ----
    static bool FitsIn32(u64 v) { return v == SignExtend<32>(v); }
    void SetAccFlags(u64 v) { regs.SetAccFlags(v); }
    void StoreAccWithFlags(RegName name, u64 v) {
        regs.SetAccFlags(v);
        Acc(name) = v;
    }
    void SaturateStoreAcc(RegName name, u64 v) {
        regs.SetAccFlags(v);
        Acc(name) = Saturated(v);
    }
    // The same stores with fz, fm, fn and fe left to be worked out when read:
    // the multiply-accumulate forms store an accumulator on nearly every
    // cycle and almost nothing reads those flags in between.
    DSP_ALWAYS_INLINE void StoreAccDeferFlags(RegName name, u64 v) {
        regs.DeferAccFlags(v);
        Acc(name) = v;
    }
    DSP_ALWAYS_INLINE void SaturateStoreAccDeferFlags(RegName name, u64 v) {
        regs.DeferAccFlags(v);
        Acc(name) = Saturated(v);
    }
    // A result that does not fit 32 bits stored with sata 0 is limited, and
    // flm marks it.
    DSP_ALWAYS_INLINE u64 Saturated(u64 v) {
        if (regs.sata == 0 && !FitsIn32(v)) [[unlikely]] {
            regs.flm = 1;
            return SaturationLimit(v);
        }
        return v;
    }
    // Limits an accumulator to 32 bits for a 32-bit read, marking flm.
    u64 SaturateAccRead(u64 v) {
        if (regs.sat || FitsIn32(v)) return v;
        regs.flm = 1;
        return SaturationLimit(v);
    }
    // The same limit without touching flm.
    u32 ReadAccSaturated32(RegName name) const {
        u64 v = ReadAcc(name);
        if (regs.sat || FitsIn32(v)) return static_cast<u32>(v);
        return (v >> 39) & 1 ? kSaturatedMin32 : kSaturatedMax32;
    }

    // 40-bit addition or subtraction. With both sides sign-extended from bit
    // 39 the exact result r has 41 bits: the carry (or borrow) out of the
    // 40-bit unsigned operation is bit 40 of r ^ a ^ b, and the signed result
    // overflows when r leaves [-2^39, 2^39).
    DSP_ALWAYS_INLINE static u64 AddSub40Raw(u64 a, u64 b, bool subtract, u16& carry, u16& overflow) {
        return AddSub40Extended(SignExtend<40>(a), SignExtend<40>(b), subtract, carry, overflow);
    }
    // The same for sides already sign-extended from bit 39.
    DSP_ALWAYS_INLINE static u64 AddSub40Extended(u64 a, u64 b, bool subtract, u16& carry, u16& overflow) {
        const u64 exact = subtract ? a - b : a + b;
        const u64 r = SignExtend<40>(exact);
        carry = static_cast<u16>(((exact ^ a ^ b) >> 40) & 1);
        overflow = r != exact;
        return r;
    }
    DSP_ALWAYS_INLINE u64 AddSub40(u64 a, u64 b, bool subtract) {
        return AddSub40Extended(SignExtend<40>(a), SignExtend<40>(b), subtract);
    }
    DSP_ALWAYS_INLINE u64 AddSub40Extended(u64 a, u64 b, bool subtract) {
        u16 carry, overflow;
        const u64 r = AddSub40Extended(a, b, subtract, carry, overflow);
        regs.fc0 = carry;
        regs.fv = overflow;
        regs.fvl |= overflow;
        return r;
    }

    // ---- Multiplier ----
    // The 33-bit product shifted by its ps code: none, right 1, left 1, left
    // 2. Placing bit 32 at bit 63 and shifting back arithmetically does the
    // sign extension and the shift in one step.
    static constexpr u8 kProductShiftBack[4] = {31, 32, 30, 29};
    DSP_ALWAYS_INLINE u64 ProductValue40(unsigned unit) const {
        const s64 v =
            static_cast<s64>(static_cast<u64>(regs.pe[unit] & 1) << 63 | static_cast<u64>(regs.p[unit]) << 31);
        return static_cast<u64>(v >> kProductShiftBack[regs.ps[unit] & 3]);
    }
    // y with its byte selection (hwm 1: high byte; 2: low byte; 3: high byte
    // for unit 0, low byte for unit 1).
    static u32 SelectedY(u16 hwm, unsigned unit, u32 y) {
        if (hwm == 1 || (hwm == 3 && unit == 0)) return y >> 8;
        if (hwm == 2 || (hwm == 3 && unit == 1)) return y & 0xFF;
        return y;
    }
    DSP_ALWAYS_INLINE void Multiply(unsigned unit, bool x_signed, bool y_signed) {
        u32 x = regs.x[unit];
        u32 y = regs.y[unit];
        if (regs.hwm != 0) [[unlikely]]
            y = SelectedY(regs.hwm, unit, y);
        if (x_signed) x = static_cast<u32>(static_cast<s32>(static_cast<s16>(x)));
        if (y_signed) y = static_cast<u32>(static_cast<s32>(static_cast<s16>(y)));
        const u32 p = x * y;
        regs.p[unit] = p;
        regs.pe[unit] = (x_signed || y_signed) ? static_cast<u16>(p >> 31) : 0;
    }
    DSP_ALWAYS_INLINE void MulOperate(MulOp op, RegName acc) {
        if (static_cast<u16>(op) >= static_cast<u16>(MulOp::Mac)) {
            u64 q = ProductValue40(0);
            if (op == MulOp::Maa || op == MulOp::Maasu) q = static_cast<u64>(static_cast<s64>(q) >> 16);
            SaturateStoreAccDeferFlags(acc, AddSub40Extended(SignExtend<40>(ReadAcc(acc)), q, false));
        }
        switch (op) {
        case MulOp::Mpy:
        case MulOp::Mac:
        case MulOp::Maa: Multiply(0, true, true); return;
        case MulOp::Mpysu:
        case MulOp::Macsu:
        case MulOp::Maasu: Multiply(0, false, true); return;
        case MulOp::Macus: Multiply(0, true, false); return;
        case MulOp::Macuu: Multiply(0, false, false); return;
        }
    }
    // base +- p0 +- p1 in two 40-bit steps. Steps of the same sign combine
    // their carries and overflows with OR, mixed steps with XOR.
    DSP_ALWAYS_INLINE void SumProducts(SumBase base, RegName acc, bool sub_p0, bool p0_align, bool sub_p1,
                                       bool p1_align) {
        u64 f = ProductValue40(0);
        u64 g = ProductValue40(1);
        if (p0_align) f = static_cast<u64>(static_cast<s64>(f) >> 16);
        if (p1_align) g = static_cast<u64>(static_cast<s64>(g) >> 16);
        u64 t;
        switch (base) {
        case SumBase::Zero: t = 0; break;
        case SumBase::Acc: t = SignExtend<40>(ReadAcc(acc)); break;
        case SumBase::SvBase: t = SignExtend<16>(regs.sv) << 16; break;
        case SumBase::SvRnd: t = (SignExtend<16>(regs.sv) << 16) + 0x8000; break;
        default: Unreachable();
        }
        // The products and the bases are sign-extended 40-bit values already.
        u16 c1, o1, c2, o2;
        const u64 v = AddSub40Extended(t, f, sub_p0, c1, o1);
        const u64 w = AddSub40Extended(v, g, sub_p1, c2, o2);
        if (sub_p0 == sub_p1) {
            regs.fc0 = c1 | c2;
            regs.fv = o1 | o2;
        } else {
            regs.fc0 = c1 ^ c2;
            regs.fv = o1 ^ o2;
        }
        regs.fvl |= o1 | o2;
        SaturateStoreAccDeferFlags(acc, w);
    }
    void SearchCodebook(u16 u, u16 v, u16 r, CbsCondValue cond);

    // ---- Family arithmetic ----
    static u64 ExtendAlmOperand(u16 v, AlmOp op);
    void CheckAlmOnAcc(AlmOp op);
    void AlmOperate(AlmOp op, u64 a, RegName acc);
    u16 AlbOperate(AlbOp op, u16 a, u16 b);
    static bool AlbStores(AlbOp op) {
        return op == AlbOp::Set || op == AlbOp::Rst || op == AlbOp::Chng || op == AlbOp::Addv || op == AlbOp::Subv;
    }
    void ModaOperate(ModaOp op, RegName acc, CondValue cond);
    // acc = product + 0x8000 with the rounding flags (pacr).
    void RoundProduct(unsigned unit, RegName acc);
    void ShiftAcc40(u64 value, s16 n, RegName dest);
    static s16 CountExponent(u64 value);
    void MinMaxWithTrace(RegName a, RegName b, bool minimum);
    void PushBlockRepeatFrame(u16& address);
    void PopBlockRepeatFrame(u16& address);
    void OpenBlockRepeat(u16 lc, u32 end);

    // ---- Instruction operations (one per decoder row or group of rows) ----
    // Block repeat, bank exchange, nop, trap.
    void nop();
    void trap();
    void bkrep_imm8(Imm8 a, Address16 end);
    void bkrep_register(Register a, Address18_16 low, Address18_2 high);
    void bkrep_r6(Address18_16 low, Address18_2 high);
    void bkreprst(ArRn2 a);
    void bkreprst_memsp();
    void bkrepsto(ArRn2 a);
    void bkrepsto_memsp();
    void banke(BankFlags flags);
    void bankr();
    void bankr_ar(Ar a);
    void bankr_ar_arp(Ar a, Arp b);
    void bankr_arp(Arp a);

    // ALM, ALU, OR, ALB.
    void alm_memimm8(AlmOpField op, MemImm8 a, Ax b);
    void alm_rn(AlmOpField op, Rn a, StepField s, Ax b);
    void alm_register(AlmOpField op, Register a, Ax b);
    void alm_r6(AlmOpField op, Ax b);
    void alu_memimm16(Alu3Field op, MemImm16 a, Ax b);
    void alu_memr7imm16(Alu3Field op, MemR7Imm16 a, Ax b);
    void alu_imm16(Alu3Field op, Imm16 a, Ax b);
    void alu_imm8(Alu3Field op, Imm8 a, Ax b);
    void alu_memr7imm7s(Alu3Field op, MemR7Imm7s a, Ax b);
    void or_ab_ax_ax(Ab a, Ax b, Ax c);
    void or_ax_bx_ax(Ax a, Bx b, Ax c);
    void or_bx_bx_ax(Bx a, Bx b, Ax c);
    void alb_memimm8(AlbOpField op, Imm16 a, MemImm8 b);
    void alb_rn(AlbOpField op, Imm16 a, Rn b, StepField s);
    void alb_register(AlbOpField op, Imm16 a, Register b);
    void alb_r6(AlbOpField op, Imm16 a);
    void alb_sttmod(AlbOpField op, Imm16 a, SttMod b);

    // Accumulator add and subtract, product sums, dual 16-bit arithmetic.
    void add_ab_bx(Ab a, Bx b);
    void add_bx_ax(Bx a, Ax b);
    void add_p1(Ax b);
    void add_px_bx(Px a, Bx b);
    void sub_ab_bx(Ab a, Bx b);
    void sub_bx_ax(Bx a, Ax b);
    void sub_p1(Ax b);
    void sub_px_bx(Px a, Bx b);
    void app(Ab a, SumBase base, bool sub_p0, bool p0_align, bool sub_p1, bool p1_align);
    void add_add(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b);
    void add_sub(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b);
    void sub_add(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b);
    void sub_sub(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b);
    void add_sub_sv(ArRn1 a, ArStep1 s, Ab b);
    void sub_add_sv(ArRn1 a, ArStep1 s, Ab b);
    void sub_add_i_mov_j_sv(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b);
    void sub_add_j_mov_i_sv(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b);
    void add_sub_i_mov_j(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b);
    void add_sub_j_mov_i(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b);

    // Multiply, MODA, clear, normalise, swap.
    void mul_rn_imm16(MulOpField op, Rn a, StepField s, Imm16 b, Ax c);
    void mul_y0_rn(MulOpField op, Rn a, StepField s, Ax c);
    void mul_y0_register(MulOpField op, Register a, Ax c);
    void mul_r45_r0123(MulOpField op, R45 a, StepField sa, R0123 b, StepField sb, Ax c);
    void mul_r45_r0123_passes(bool block, u64 passes, MulOpField op, R45 a, StepField sa, R0123 b, StepField sb,
                              Ax c);
    void mul_y0_r6(MulOpField op, Ax c);
    void mul_y0_memimm8(Mul2Field op, MemImm8 a, Ax c);
    void mpyi(Imm8s a);
    void msu_r45_r0123(R45 a, StepField sa, R0123 b, StepField sb, Ax c);
    void msu_rn_imm16(Rn a, StepField s, Imm16 b, Ax c);
    void msusu(ArRn2 a, ArStep2 s, Ax c);
    void mac_x1to0(Ax c);
    void mac1(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ax c);
    void moda4(ModaOpField op, Ax a, CondField cond);
    void moda3(Moda3Field op, Bx a, CondField cond);
    void pacr1(Ax a);
    void clr(Ab a, Ab b);
    void clrr(Ab a, Ab b);
    void norm(Ax a, Rn b, StepField s);
    void swap(SwapTypeField type);

    // Branches, calls, returns, repeats, interrupts, stack.
    void br(Address18_16 low, Address18_2 high, CondField cond);
    void brr(RelAddr7 offset, CondField cond);
    void break_();
    void call(Address18_16 low, Address18_2 high, CondField cond);
    void calla_axl(Axl a);
    void calla_ax(Ax a);
    void callr(RelAddr7 offset, CondField cond);
    void cntx_s();
    void cntx_r();
    void ret(CondField cond);
    void retd();
    void reti(CondField cond);
    void retic(CondField cond);
    void retid();
    void retidc();
    void rets(Imm8 a);
    void mov_pc_ax(Ax a);
    void mov_pc_bx(Bx a);
    void movpdw(Ax a);
    void rep_imm8(Imm8 a);
    void rep_register(Register a);
    void rep_r6();
    void dint();
    void eint();
    void push_imm16(Imm16 a);
    void push_register(Register a);
    void push_abe(Abe a);
    void push_ararpsttmod(ArArpSttMod a);
    void push_prpage();
    void push_px(Px a);
    void push_r6();
    void push_repc();
    void push_x0();
    void push_x1();
    void push_y1();
    void pusha_ax(Ax a);
    void pusha_bx(Bx a);
    void pop_register(Register a);
    void pop_abe(Abe a);
    void pop_ararpsttmod(ArArpSttMod a);
    void pop_bx(Bx a);
    void pop_prpage();
    void pop_px(Px a);
    void pop_r6();
    void pop_repc();
    void pop_x0();
    void pop_x1();
    void pop_y1();
    void popa(Ab a);
    void mov_memsp_to(Register a);
    void mov_memsp_r6();

    // Address-unit modification and configuration loads.
    void modr(Rn a, StepField s);
    void modr_dmod(Rn a, StepField s);
    void modr_i2(Rn a);
    void modr_i2_dmod(Rn a);
    void modr_d2(Rn a);
    void modr_d2_dmod(Rn a);
    void modr_eemod(ArpRn2 a, ArpStep2 si, ArpStep2 sj);
    void modr_edmod(ArpRn2 a, ArpStep2 si, ArpStep2 sj);
    void modr_demod(ArpRn2 a, ArpStep2 si, ArpStep2 sj);
    void modr_ddmod(ArpRn2 a, ArpStep2 si, ArpStep2 sj);
    void bitrev(Rn a);
    void bitrev_dbrv(Rn a);
    void bitrev_ebrv(Rn a);
    void load_ps(Imm2 a);
    void load_ps01(Imm4 a);
    void load_stepi(Imm7s a);
    void load_stepj(Imm7s a);
    void load_page(Imm8 a);
    void load_modi(Imm9 a);
    void load_modj(Imm9 a);
    void load_movpd(Imm2 a);
    void mov_stepi0(Imm16 a);
    void mov_stepj0(Imm16 a);
    void mov_a0h_stepi0();
    void mov_a0h_stepj0();
    void mov_stepi0_a0h();
    void mov_stepj0_a0h();
    void mov_prpage_imm4(Imm4 a);
    void mov_prpage_abl(Abl a);
    void mov_prpage_to(Abl a);

    // Bit tests, shifts, exponent, three-operand and.
    void tstb_memimm8(MemImm8 a, Imm4 b);
    void tstb_rn(Rn a, StepField s, Imm4 b);
    void tstb_register(Register a, Imm4 b);
    void tstb_r6(Imm4 b);
    void tstb_sttmod(SttMod a, Imm16 b);
    void tst4b(ArRn2 a, ArStep2 s);
    void tst4b_ax(ArRn2 a, ArStep2 s, Ax b);
    void shfc(Ab a, Ab b, CondField cond);
    void shfi(Ab a, Ab b, Imm6s n);
    void movs_memimm8(MemImm8 a, Ab b);
    void movs_rn(Rn a, StepField s, Ab b);
    void movs_register(Register a, Ab b);
    void movs_r6_to(Ax b);
    void movsi(RnOld a, Ab b, Imm5s n);
    void exp_bx(Bx a);
    void exp_bx_ax(Bx a, Ax b);
    void exp_rn(Rn a, StepField s);
    void exp_rn_ax(Rn a, StepField s, Ax b);
    void exp_register(Register a);
    void exp_register_ax(Register a, Ax b);
    void exp_r6();
    void exp_r6_ax(Ax b);
    void and_(Ab a, Ab b, Ax c);

    // Moves between registers, immediates and data memory.
    void mov_ab_ab(Ab a, Ab b);
    void mov_ablh_memimm8(Ablh a, MemImm8 b);
    void mov_axl_memimm16(Axl a, MemImm16 b);
    void mov_axl_memr7imm16(Axl a, MemR7Imm16 b);
    void mov_axl_memr7imm7s(Axl a, MemR7Imm7s b);
    void mov_rnold_memimm8(RnOld a, MemImm8 b);
    void mov_ararpsttmod_memr7imm16(ArArpSttMod a, MemR7Imm16 b);
    void mov_memimm16_ax(MemImm16 a, Ax b);
    void mov_memimm8_ab(MemImm8 a, Ab b);
    void mov_memimm8_ablh(MemImm8 a, Ablh b);
    void mov_memimm8_rnold(MemImm8 a, RnOld b);
    void mov_memr7imm16_ax(MemR7Imm16 a, Ax b);
    void mov_memr7imm7s_ax(MemR7Imm7s a, Ax b);
    void mov_memr7imm16_ararpsttmod(MemR7Imm16 a, ArArpSttMod b);
    void mov_rn_bx(Rn a, StepField s, Bx b);
    void mov_rn_register(Rn a, StepField s, Register b);
    void mov_register_rn(Register a, Rn b, StepField s);
    void mov_imm16_bx(Imm16 a, Bx b);
    void mov_imm16_register(Imm16 a, Register b);
    void mov_imm16_ararp(Imm16 a, ArArp b);
    void mov_imm16_sttmod(Imm16 a, SttMod b);
    void mov_imm8s_axh(Imm8s a, Axh b);
    void mov_imm8s_rnold(Imm8s a, RnOld b);
    void mov_imm8_axl(Imm8 a, Axl b);
    void mov_register_bx(Register a, Bx b);
    void mov_register_register(Register a, Register b);
    void mov_abl_ararp(Abl a, ArArp b);
    void mov_abl_sttmod(Abl a, SttMod b);
    void mov_ararp_abl(ArArp a, Abl b);
    void mov_sttmod_abl(SttMod a, Abl b);
    void mov_ararp_ar(ArArp a, ArRn1 b, ArStep1 s);
    void mov_sttmod_ar(SttMod a, ArRn1 b, ArStep1 s);
    void mov_ar_ararp(ArRn1 a, ArStep1 s, ArArp b);
    void mov_ar_sttmod(ArRn1 a, ArStep1 s, SttMod b);
    void mov_eu(MemImm8 a, Axh b);

    // Special-register, product, paired-word and program-memory moves.
    void mov_x0(Abl a);
    void mov_x1(Abl a);
    void mov_y1(Abl a);
    void mov_x0_to(Ab a);
    void mov_x1_to(Ab a);
    void mov_y1_to(Ab a);
    void mov_sv_memimm8(MemImm8 a);
    void mov_sv_imm8s(Imm8s a);
    void mov_sv_to(MemImm8 a);
    void mov_icr_imm5(Imm5 a);
    void mov_icr_register(Register a);
    void mov_icr_to(Ab a);
    void mov_ext0(Imm8s a);
    void mov_ext1(Imm8s a);
    void mov_ext2(Imm8s a);
    void mov_ext3(Imm8s a);
    void mov_mixp(Register a);
    void mov_mixp_to_register(Register a);
    void mov_mixp_to_bx(Bx a);
    void mov_mixp_r6();
    void mov_r6_mixp();
    void mov_repc_imm16(Imm16 a);
    void mov_repc_abl(Abl a);
    void mov_repc_ar(ArRn1 a, ArStep1 s);
    void mov_repc_memr7imm16(MemR7Imm16 a);
    void mov_repc_to_ab(Ab a);
    void mov_repc_to_abl(Abl a);
    void mov_repc_to_ar(ArRn1 a, ArStep1 s);
    void mov_repc_to_memr7imm16(MemR7Imm16 a);
    void mov_r6_imm16(Imm16 a);
    void mov_r6_register(Register a);
    void mov_r6_rn(Rn a, StepField s);
    void mov_r6_to_bx(Bx a);
    void mov_r6_to_register(Register a);
    void mov_r6_to_rn(Rn a, StepField s);
    void mov_p0h_to_bx(Bx a);
    void mov_p0h_to_register(Register a);
    void mov_p0h_r6();
    void mov_p0(Ab a);
    void mov_p1_to(Ab a);
    void mov2_px_ar(Px a, ArRn2 b, ArStep2 s);
    void mov2s(Px a, ArRn2 b, ArStep2 s);
    void mov2_ar_px(ArRn2 a, ArStep2 s, Px b);
    void mova_ab_ar(Ab a, ArRn2 b, ArStep2 s);
    void mova_ar_ab(ArRn2 a, ArStep2 s, Ab b);
    void movd(R0123 a, StepField sa, R45 b, StepField sb);
    void movp_axl(Axl a, Register b);
    void movp_ax(Ax a, Register b);
    void movp_rn(Rn a, StepField sa, R0123 b, StepField sb);
    void mov_dvm(Abl a);
    void mov_dvm_to(Ab a);

    // Paired moves, exchanges, rounding moves, limit.
    void mov2_axh_m_y0_m(Axh a, ArRn2 b, ArStep2 s);
    void mov2_ax_mij(Ab a, ArpRn1 b, ArpStep1 si, ArpStep1 sj);
    void mov2_ax_mji(Ab a, ArpRn1 b, ArpStep1 si, ArpStep1 sj);
    void mov2_mij_ax(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b);
    void mov2_mji_ax(ArpRn1 a, ArpStep1 si, ArpStep1 sj, Ab b);
    void mov2_abh_m(Abh a, Abh b, ArRn1 c, ArStep1 s);
    void exchange_iaj(Axh a, ArpRn2 b, ArpStep2 si, ArpStep2 sj);
    void exchange_riaj(Axh a, ArpRn2 b, ArpStep2 si, ArpStep2 sj);
    void exchange_jai(Axh a, ArpRn2 b, ArpStep2 si, ArpStep2 sj);
    void exchange_rjai(Axh a, ArpRn2 b, ArpStep2 si, ArpStep2 sj);
    void movr_ar(ArRn2 a, ArStep2 s, Abh b);
    void movr_rn(Rn a, StepField s, Ax b);
    void movr_register(Register a, Ax b);
    void movr_bx(Bx a, Ax b);
    void movr_r6_to(Ax b);
    void lim(Ax a, Ax b);

    // Trace registers, product clears, selective max/min, divs, compares.
    void vtrclr0();
    void vtrclr1();
    void vtrclr();
    void vtrmov0(Axl a);
    void vtrmov1(Axl a);
    void vtrmov(Axl a);
    void vtrshr();
    void clrp0();
    void clrp1();
    void clrp();
    void max_ge(Ax a, StepField s);
    void max_gt(Ax a, StepField s);
    void min_le(Ax a, StepField s);
    void min_lt(Ax a, StepField s);
    void max_ge_r0(Ax a, StepField s);
    void max_gt_r0(Ax a, StepField s);
    void min_le_r0(Ax a, StepField s);
    void min_lt_r0(Ax a, StepField s);
    void divs(MemImm8 a, Ax b);
    void cmp_ax_bx(Ax a, Bx b);
    void cmp_b0_b1();
    void cmp_b1_b0();
    void cmp_bx_ax(Bx a, Ax b);
    void cmp_p1_to(Ax a);

    // Two-half max/min with trace, codebook search.
    void max2_vtr(Ax a);
    void min2_vtr(Ax a);
    void max2_vtr_ax_bx(Ax a, Bx b);
    void min2_vtr_ax_bx(Ax a, Bx b);
    void max2_vtr_movl_ax_bx(Ax a, Bx b, ArRn1 c, ArStep1 s);
    void max2_vtr_movh_ax_bx(Ax a, Bx b, ArRn1 c, ArStep1 s);
    void max2_vtr_movl_bx_ax(Bx a, Ax b, ArRn1 c, ArStep1 s);
    void max2_vtr_movh_bx_ax(Bx a, Ax b, ArRn1 c, ArStep1 s);
    void min2_vtr_movl_ax_bx(Ax a, Bx b, ArRn1 c, ArStep1 s);
    void min2_vtr_movh_ax_bx(Ax a, Bx b, ArRn1 c, ArStep1 s);
    void min2_vtr_movl_bx_ax(Bx a, Ax b, ArRn1 c, ArStep1 s);
    void min2_vtr_movh_bx_ax(Bx a, Ax b, ArRn1 c, ArStep1 s);
    void max2_vtr_movij(Ax a, Bx b, ArpRn1 c, ArpStep1 si, ArpStep1 sj);
    void max2_vtr_movji(Ax a, Bx b, ArpRn1 c, ArpStep1 si, ArpStep1 sj);
    void min2_vtr_movij(Ax a, Bx b, ArpRn1 c, ArpStep1 si, ArpStep1 sj);
    void min2_vtr_movji(Ax a, Bx b, ArpRn1 c, ArpStep1 si, ArpStep1 sj);
    void cbs_axh(Axh a, CbsCondField cond);
    void cbs_axh_bxh(Axh a, Bxh b, CbsCondField cond);
    void cbs_arp(ArpRn1 a, ArpStep1 si, ArpStep1 sj, CbsCondField cond);

    // Squares, shift-value load with product sum, addhp, and the mma family.
    void sqr_sqr_add3_ab(Ab a, Ab b);
    void sqr_sqr_add3_ar(ArRn2 a, ArStep2 s, Ab b);
    void sqr_mpysu_add3a(Ab a, Ab b);
    void mov_sv_app(ArRn1 a, ArStep1 s, Bx b, SumBase base, bool sub_p0, bool p0_align, bool sub_p1, bool p1_align);
    void mov_sv_app_alt(ArRn1 a, ArStep1Alt s, Bx b, SumBase base, bool sub_p0, bool p0_align, bool sub_p1,
                        bool p1_align);
    void addhp(ArRn2 a, ArStep2 s, Px b, Ax c);
    void mma_reg(RegName acc, bool x0s, bool y0s, bool x1s, bool y1s, SumBase base, bool sub_p0, bool p0_align,
                 bool sub_p1, bool p1_align);
    void mma_arp1(ArpRn1 a, ArpStep1 si, ArpStep1 sj, bool no_modulo_i, bool no_modulo_j, RegName acc, bool x0s,
                  bool y0s, bool x1s, bool y1s, SumBase base, bool sub_p0, bool p0_align, bool sub_p1, bool p1_align);
    void mma_arp2(ArpRn2 a, ArpStep2 si, ArpStep2 sj, bool no_modulo_i, bool no_modulo_j, RegName acc, bool x0s,
                  bool y0s, bool x1s, bool y1s, SumBase base, bool sub_p0, bool p0_align, bool sub_p1, bool p1_align);
    void mma_mx_xy(ArRn1 a, ArStep1 s, RegName acc, bool x0s, bool y0s, bool x1s, bool y1s, SumBase base, bool sub_p0,
                   bool p0_align, bool sub_p1, bool p1_align);
    void mma_xy_mx(ArRn1 a, ArStep1 s, RegName acc, bool x0s, bool y0s, bool x1s, bool y1s, SumBase base, bool sub_p0,
                   bool p0_align, bool sub_p1, bool p1_align);
    void mma_my_my(ArRn1 a, ArStep1 s, RegName acc, bool x0s, bool y0s, bool x1s, bool y1s, SumBase base, bool sub_p0,
                   bool p0_align, bool sub_p1, bool p1_align);
    void mma_mov_axh_bxh(Axh a, Bxh b, ArRn1 c, ArStep1 s, RegName acc, bool x0s, bool y0s, bool x1s, bool y1s,
                         SumBase base, bool sub_p0, bool p0_align, bool sub_p1, bool p1_align);
    void mma_mov_ar(ArRn2 a, ArStep1 s, RegName acc, bool x0s, bool y0s, bool x1s, bool y1s, SumBase base,
                    bool sub_p0, bool p0_align, bool sub_p1, bool p1_align);

    CoreTiming& timing;
    RegisterState& regs;
    MemoryInterface& memory;
    std::atomic<bool> interrupt_pending[3];
    std::atomic<bool> vinterrupt_pending{false};
    std::atomic<bool> vinterrupt_context_switch{false};
    std::atomic<u32> vinterrupt_address{0};
    bool idle = false;

private:
    // Raised whenever a cycle needs more than fetch, decode and execute: a
    // signal to latch, a request pending in ip, the idle wait, a Sync of the
    // timed units in the middle of a stretch. The loop tests it once per
    // cycle, together with its count of the stretch; repeats and block
    // repeats are two cheap tests of their own in the loop.
    std::atomic<bool> slow_{false};
    const DispatchEntry* dispatch_;
    const MemoryCallbacks& callbacks_;
    DecodeCache decoded_;
    // Where FetchSlow puts a word it may not keep (program page not 0, or
    // an address outside cached program memory).
    Decoded uncached_{};
    const Decoded& FetchSlow(u32 pc);
    u64 RunStretch();
    void StepAndRun(const Decoded& d, u32 pc);
    void LoopStep(const Decoded& d, u32 pc);
    u32 StepLoops(u32 pc);
    void RepeatPasses(const Decoded& d, u32 pc);
    void BlockPasses(const Decoded& d, u32 pc, BlockRepeatFrame& frame);
    void PrepareCycle();
    u64 FinishCycle(u64 i, u64 cycles);
    void TakeInterrupt();
    u64 IdleSkip(u64 i, u64 cycles);
    template <MulOp op, unsigned acc>
    void MulMemoryPasses(bool block, u64 passes, R45 a, StepField sa, R0123 b, StepField sb);
    void MmaMemory(unsigned rn_slot, unsigned step_i, unsigned step_j, bool no_modulo_i, bool no_modulo_j,
                   RegName acc, bool x0s, bool y0s, bool x1s, bool y1s, SumBase base, bool sub_p0, bool p0_align,
                   bool sub_p1, bool p1_align);
    void MovSvApp(unsigned rn_slot, unsigned step_slot, RegName acc, SumBase base, bool sub_p0, bool p0_align,
                  bool sub_p1, bool p1_align);
    void Min2VtrStore(RegName a, RegName b, bool minimum, unsigned rn_slot, unsigned step_slot, bool high);
    void Min2VtrStorePair(RegName a, RegName b, bool minimum, unsigned rn_slot, unsigned si, unsigned sj,
                          bool high_first);
    void DualArp(unsigned rn_slot, unsigned si, unsigned sj, RegName acc, bool high_sub, bool low_sub);
    void StoreHighLow(RegName acc, s32 high, u16 low) {
        Acc(acc) = (static_cast<u64>(static_cast<s64>(high)) << 16) | low;
    }
    void SelectMax(RegName acc, StepValue step, bool minimum, bool strict);
    void SelectMaxR0(RegName acc, StepValue step, bool minimum, bool strict);
    void ExchangeArp(RegName acc, unsigned rn_slot, unsigned si, unsigned sj, bool write_j, bool round);
    void Compare(u64 minuend, u64 subtrahend);
    void Exponent(u64 value, const Ax* into);
    void ModrPair(unsigned rn_slot, unsigned si, unsigned sj, bool no_modulo_i, bool no_modulo_j);
    void Rounded(RegName dest, u16 w);
    void TestBit(u16 v, unsigned bit);
};

} // namespace DspCore
