// Arithmetic shared by the instruction families: address stepping with modulo
// and bit reversal, the register bus, the multiplier, the ALM, ALB and MODA
// operations, shifts, exponent, two-half max/min, the codebook search and
// block-repeat frames in memory.
#include "dsp/interpreter.h"

namespace DspCore {

namespace {


u64 SignExtendBits(u64 v, unsigned bits) {
    return static_cast<u64>(static_cast<s64>(v << (64 - bits)) >> (64 - bits));
}

// Whether a 40-bit signed value fits in `bits` bits.
bool FitsSigned(u64 value, unsigned bits) { return SignExtendBits(value, bits) == SignExtend<40>(value); }

u16 BitLengthMask(u16 w) {
    u16 mask = 0;
    while (mask < w) mask = static_cast<u16>(mask << 1 | 1);
    return mask;
}

} // namespace

u16 Interpreter::ModifyAddressSlow(unsigned unit, u16 address, StepValue step, bool no_modulo) {
    const bool unit_i = unit < 4;
    u16 s = 0;
    bool split = false, whole = false;
    switch (step) {
    case StepValue::Zero: return address;
    case StepValue::Increase: s = 1; break;
    case StepValue::Decrease: s = 0xFFFF; break;
    case StepValue::Increase2Mode1:
        s = 2;
        split = regs.cmd == 0;
        break;
    case StepValue::Decrease2Mode1:
        s = 0xFFFE;
        split = regs.cmd == 0;
        break;
    case StepValue::Increase2Mode2:
        s = 2;
        whole = regs.cmd == 0;
        break;
    case StepValue::Decrease2Mode2:
        s = 0xFFFE;
        whole = regs.cmd == 0;
        break;
    case StepValue::PlusStep:
        if (regs.br[unit] && !regs.m[unit])
            s = unit_i ? regs.stepi0 : regs.stepj0;
        else
            s = SignExtend16From(7, unit_i ? regs.stepi : regs.stepj);
        if (regs.stp16 && !regs.cmd) {
            s = unit_i ? regs.stepi0 : regs.stepj0;
            if (regs.m[unit]) s = SignExtend16From(9, s);
        }
        break;
    default: Unreachable();
    }
    if (s == 0) return address;
    if (no_modulo || regs.br[unit] || !regs.m[unit]) return static_cast<u16>(address + s);

    const u16 mod = unit_i ? regs.modi : regs.modj;
    if (mod == 0 || (mod == 1 && whole)) return address;
    int iterations = 1;
    if (split) {
        iterations = 2;
        s = static_cast<u16>(static_cast<s16>(s) >> 1);
    }
    const bool positive = s < 0x8000;
    for (int it = 0; it < iterations; ++it) {
        u16 mask, next;
        if (regs.cmd || whole) {
            // Legacy rule: wrap when the low bits equal the modulo value.
            u16 w = positive ? (mod | s) : (mod | static_cast<u16>(~s));
            mask = BitLengthMask(w);
            bool exempt = whole && mod == mask;
            if (positive)
                next = ((address & mask) == mod && !exempt) ? 0 : static_cast<u16>((address + s) & mask);
            else
                next = ((address & mask) == 0 && !exempt) ? mod : static_cast<u16>((address + s) & mask);
        } else {
            // New rule: wrap when the low bits would reach modulo + 1.
            mask = BitLengthMask(mod);
            if (positive) {
                next = static_cast<u16>((address + s) & mask);
                if (next == ((mod + 1) & mask)) next = 0;
            } else {
                next = address & mask;
                if (next == 0) next = static_cast<u16>(mod + 1);
                next = static_cast<u16>((next + s) & mask);
            }
        }
        address = static_cast<u16>((address & ~mask) | next);
    }
    return address;
}

u16 Interpreter::OffsetAddressModulo(unsigned unit, u16 address, OffsetValue offset) const {
    u16 mod = unit < 4 ? regs.modi : regs.modj;
    u16 mask = 1;
    for (unsigned k = 0; k <= 8; ++k) mask |= mod >> k;
    if (offset == OffsetValue::PlusOne)
        return (address & mask) == mod ? static_cast<u16>(address & ~mask) : static_cast<u16>(address + 1);
    return (address & mask) == 0 ? static_cast<u16>(address | mod) : static_cast<u16>(address - 1);
}

u16 Interpreter::ReadRegisterSlow(RegName name, bool saturate) {
    if (IsAccumulatorName(name)) {
        u64 v = ReadAcc(name);
        unsigned part = static_cast<unsigned>(name) & 3;
        if (part == 0) return static_cast<u16>(v);
        if (part == 3) Unreachable();
        bool negative = (v >> 39) & 1;
        if (saturate && !regs.sat && !FitsIn32(v)) {
            regs.flm = 1;
            if (part == 1) return negative ? 0x0000 : 0xFFFF;
            return negative ? 0x8000 : 0x7FFF;
        }
        return static_cast<u16>(part == 1 ? v : v >> 16);
    }
    switch (name) {
    case RegName::r0:
    case RegName::r1:
    case RegName::r2:
    case RegName::r3:
    case RegName::r4:
    case RegName::r5:
    case RegName::r6:
    case RegName::r7: return regs.r[static_cast<unsigned>(name) - static_cast<unsigned>(RegName::r0)];
    case RegName::y0: return regs.y[0];
    case RegName::p: return static_cast<u16>(ProductValue40(0) >> 16);
    case RegName::sp: return regs.sp;
    case RegName::sv: return regs.sv;
    case RegName::lc: return regs.Lc();
    case RegName::ext0:
    case RegName::ext1:
    case RegName::ext2:
    case RegName::ext3: return regs.ext[static_cast<unsigned>(name) - static_cast<unsigned>(RegName::ext0)];
    default:
        if (RegisterState::IsComposite(name)) return regs.GetComposite(name);
        Unreachable();
    }
}

void Interpreter::WriteRegisterSlow(RegName name, u16 value) {
    if (IsAccumulatorName(name)) {
        switch (static_cast<unsigned>(name) & 3) {
        case 0: SaturateStoreAcc(name, SignExtend<16>(value)); return;
        case 1: SaturateStoreAcc(name, value); return;
        case 2: SaturateStoreAcc(name, SignExtend<32>(static_cast<u64>(value) << 16)); return;
        default: Unreachable();
        }
    }
    switch (name) {
    case RegName::r0:
    case RegName::r1:
    case RegName::r2:
    case RegName::r3:
    case RegName::r4:
    case RegName::r5:
    case RegName::r6:
    case RegName::r7: regs.r[static_cast<unsigned>(name) - static_cast<unsigned>(RegName::r0)] = value; return;
    case RegName::y0: regs.y[0] = value; return;
    case RegName::p:
        regs.p[0] = (regs.p[0] & 0xFFFF) | static_cast<u32>(value) << 16;
        regs.pe[0] = value >> 15;
        return;
    case RegName::sp: regs.sp = value; return;
    case RegName::sv: regs.sv = value; return;
    case RegName::lc: regs.Lc() = value; return;
    case RegName::ext0:
    case RegName::ext1:
    case RegName::ext2:
    case RegName::ext3: regs.ext[static_cast<unsigned>(name) - static_cast<unsigned>(RegName::ext0)] = value; return;
    default:
        if (RegisterState::IsComposite(name)) return regs.SetComposite(name, value);
        Unreachable();
    }
}

void Interpreter::SearchCodebook(u16 u, u16 v, u16 r, CbsCondValue cond) {
    s64 d = static_cast<s64>(ProductValue40(0)) - static_cast<s64>(ProductValue40(1));
    bool holds;
    switch (cond) {
    case CbsCondValue::Ge: holds = d >= 0; break;
    case CbsCondValue::Gt: holds = d > 0; break;
    default: Unreachable();
    }
    if (holds) {
        regs.x[0] = regs.y[1];
        regs.x[1] = regs.p0h_cbs;
        regs.mixp = r;
    }
    u32 selected;
    if (regs.hwm == 1 || regs.hwm == 3)
        selected = (u >> 8) & 0xFF;
    else if (regs.hwm == 2)
        selected = u & 0xFF;
    else
        selected = static_cast<u32>(SignExtend<16>(u));
    u32 q = static_cast<u32>(SignExtend<16>(u)) * selected;
    switch (regs.ps[0] & 3) {
    case 1: q = static_cast<u32>(static_cast<s32>(q) >> 1); break;
    case 2: q <<= 1; break;
    case 3: q <<= 2; break;
    default: break;
    }
    regs.y[0] = regs.p0h_cbs = static_cast<u16>(q >> 16);
    regs.y[1] = v;
    Multiply(0, true, true);
    Multiply(1, true, true);
}

u64 Interpreter::ExtendAlmOperand(u16 v, AlmOp op) {
    switch (op) {
    case AlmOp::Add:
    case AlmOp::Cmp:
    case AlmOp::Sub: return SignExtend<16>(v);
    case AlmOp::Addh:
    case AlmOp::Subh: return SignExtend<32>(static_cast<u64>(v) << 16);
    default: return v;
    }
}

void Interpreter::CheckAlmOnAcc(AlmOp op) {
    switch (op) {
    case AlmOp::Or:
    case AlmOp::And:
    case AlmOp::Xor:
    case AlmOp::Add:
    case AlmOp::Cmp:
    case AlmOp::Sub: return;
    default: throw UnimplementedException("weird alm");
    }
}

void Interpreter::AlmOperate(AlmOp op, u64 a, RegName acc) {
    u64 v = ReadAcc(acc);
    switch (op) {
    case AlmOp::Or: StoreAccWithFlags(acc, SignExtend<40>(v | a)); return;
    case AlmOp::And: StoreAccWithFlags(acc, SignExtend<40>(v & a)); return;
    case AlmOp::Xor: StoreAccWithFlags(acc, SignExtend<40>(v ^ a)); return;
    case AlmOp::Tst0: regs.fz = (v & a & 0xFFFF) == 0; return;
    case AlmOp::Tst1: regs.fz = (v & ~a & 0xFFFF) == 0; return;
    case AlmOp::Add:
    case AlmOp::Addh:
    case AlmOp::Addl: SaturateStoreAcc(acc, AddSub40(v, a, false)); return;
    case AlmOp::Sub:
    case AlmOp::Subh:
    case AlmOp::Subl: SaturateStoreAcc(acc, AddSub40(v, a, true)); return;
    case AlmOp::Cmp:
    case AlmOp::Cmpu: SetAccFlags(AddSub40(v, a, true)); return;
    case AlmOp::Msu:
        SaturateStoreAcc(acc, AddSub40(v, ProductValue40(0), true));
        regs.x[0] = static_cast<u16>(a);
        Multiply(0, true, true);
        return;
    case AlmOp::Sqra: SaturateStoreAcc(acc, AddSub40(v, ProductValue40(0), false)); [[fallthrough]];
    case AlmOp::Sqr:
        regs.x[0] = regs.y[0] = static_cast<u16>(a);
        Multiply(0, true, true);
        return;
    default: Unreachable();
    }
}

u16 Interpreter::AlbOperate(AlbOp op, u16 a, u16 b) {
    u32 r;
    switch (op) {
    case AlbOp::Set:
        r = a | b;
        regs.fm = (r >> 15) & 1;
        break;
    case AlbOp::Rst:
        r = b & static_cast<u16>(~a);
        regs.fm = (r >> 15) & 1;
        break;
    case AlbOp::Chng:
        r = a ^ b;
        regs.fm = (r >> 15) & 1;
        break;
    case AlbOp::Addv:
        r = static_cast<u32>(a) + b;
        regs.fc0 = r > 0xFFFF;
        regs.fm = ((SignExtend<16>(a) + SignExtend<16>(b)) >> 16) & 1;
        break;
    case AlbOp::Tst0: r = (a & b) != 0; break;
    case AlbOp::Tst1: r = (a & static_cast<u16>(~b)) != 0; break;
    case AlbOp::Cmpv:
    case AlbOp::Subv:
        r = static_cast<u32>(b) - a;
        regs.fc0 = r > 0xFFFF;
        regs.fm = static_cast<s16>(b) < static_cast<s16>(a);
        break;
    default: Unreachable();
    }
    regs.fz = (r & 0xFFFF) == 0;
    return static_cast<u16>(r);
}

void Interpreter::ModaOperate(ModaOp op, RegName acc, CondValue cond) {
    if (!regs.ConditionHolds(cond)) return;
    const u64 v = ReadAcc(acc);
    switch (op) {
    case ModaOp::Shr: ShiftAcc40(v, -1, acc); return;
    case ModaOp::Shr4: ShiftAcc40(v, -4, acc); return;
    case ModaOp::Shl: ShiftAcc40(v, 1, acc); return;
    case ModaOp::Shl4: ShiftAcc40(v, 4, acc); return;
    case ModaOp::Ror: {
        u64 old_c = regs.fc0;
        regs.fc0 = v & 1;
        StoreAccWithFlags(acc, SignExtend<40>((v & kMask40) >> 1 | old_c << 39));
        return;
    }
    case ModaOp::Rol: {
        u64 old_c = regs.fc0;
        regs.fc0 = (v >> 39) & 1;
        StoreAccWithFlags(acc, SignExtend<40>(((v << 1) & kMask40) | old_c));
        return;
    }
    case ModaOp::Clr:
        Acc(acc) = 0;
        regs.fz = 1, regs.fm = 0, regs.fe = 0, regs.fn = 1;
        return;
    case ModaOp::Not: StoreAccWithFlags(acc, ~v); return;
    case ModaOp::Neg:
        regs.fc0 = v != 0;
        regs.fv = v == 0xFFFFFF8000000000ull;
        if (regs.fv) regs.fvl = 1;
        SaturateStoreAcc(acc, SignExtend<40>(0 - v));
        return;
    case ModaOp::Rnd:
    case ModaOp::Inc: {
        u64 r = (v & kMask40) + (op == ModaOp::Rnd ? 0x8000 : 1);
        regs.fc0 = (r >> 40) & 1;
        regs.fv = !((v >> 39) & 1) && ((r >> 39) & 1);
        if (regs.fv) regs.fvl = 1;
        SaturateStoreAcc(acc, SignExtend<40>(r));
        return;
    }
    case ModaOp::Pacr: RoundProduct(0, acc); return;
    case ModaOp::Clrr:
        Acc(acc) = 0x8000;
        regs.fz = 0, regs.fm = 0, regs.fe = 0, regs.fn = 0;
        return;
    case ModaOp::Dec:
        regs.fc0 = v == 0;
        regs.fv = v == 0xFFFFFF8000000000ull;
        if (regs.fv) regs.fvl = 1;
        SaturateStoreAcc(acc, SignExtend<40>(v - 1));
        return;
    case ModaOp::Copy: SaturateStoreAcc(acc, ReadAcc(acc == RegName::a0 ? RegName::a1 : RegName::a0)); return;
    default: Unreachable();
    }
}

void Interpreter::RoundProduct(unsigned unit, RegName acc) {
    u64 q = ProductValue40(unit);
    regs.fc0 = (q & kMask40) > 0xFFFFFF7FFFull;
    regs.fv = static_cast<s64>(q) >= 0x7FFFFF8000ll;
    if (regs.fv) regs.fvl = 1;
    SaturateStoreAcc(acc, SignExtend<40>(q + 0x8000));
}

void Interpreter::ShiftAcc40(u64 value, s16 n, RegName dest) {
    const u64 c = (value >> 39) & 1;
    const bool arithmetic = regs.s == 0;
    u64 d = value & kMask40;
    if (n < 0) {
        unsigned k = static_cast<unsigned>(-static_cast<int>(n));
        if (k < 40) {
            regs.fc0 = (d >> (k - 1)) & 1;
            d >>= k;
            if (arithmetic) {
                regs.fv = 0;
                d = SignExtendBits(d, 40 - k) & kMask40;
            }
        } else if (arithmetic) {
            regs.fc0 = static_cast<u16>(c);
            regs.fv = 0;
            d = c ? kMask40 : 0;
        } else {
            regs.fc0 = 0;
            d = 0;
        }
    } else {
        unsigned k = static_cast<unsigned>(n);
        if (k < 40) {
            if (arithmetic) {
                regs.fv = !FitsSigned(value, 40 - k);
                if (regs.fv) regs.fvl = 1;
            }
            d <<= k;
            regs.fc0 = (d >> 40) & 1;
        } else {
            if (arithmetic) {
                regs.fv = d != 0;
                if (regs.fv) regs.fvl = 1;
            }
            regs.fc0 = 0;
            d = 0;
        }
    }
    u64 r = SignExtend<40>(d);
    SetAccFlags(r);
    // The sign of the input decides the limit, not the shifted value's.
    if (arithmetic && !regs.sata && (regs.fv || regs.fe)) {
        regs.flm = 1;
        r = c ? kSaturatedMin : kSaturatedMax;
    }
    Acc(dest) = r;
}

s16 Interpreter::CountExponent(u64 value) {
    u64 sign = (value >> 39) & 1;
    u64 differing = (value ^ (sign ? ~0ull : 0)) & 0x7FFFFFFFFFull;
    if (differing == 0) return 31;
    int k = 63 - __builtin_clzll(differing);
    return static_cast<s16>(30 - k);
}

void Interpreter::MinMaxWithTrace(RegName a, RegName b, bool minimum) {
    u64 va = ReadAcc(a), vb = ReadAcc(b);
    s64 ha = static_cast<s64>(SignExtend<24>(va >> 16)), hb = static_cast<s64>(SignExtend<24>(vb >> 16));
    s16 la = static_cast<s16>(va), lb = static_cast<s16>(vb);
    bool take_high = minimum ? hb <= ha : hb >= ha;
    bool take_low = minimum ? lb <= la : lb >= la;
    u64 high = static_cast<u64>(take_high ? hb : ha);
    u16 low = static_cast<u16>(take_low ? lb : la);
    Acc(a) = high << 16 | low;
    regs.fc0 = take_high;
    regs.fc1 = take_low;
    regs.vtr0 = static_cast<u16>(take_high << 15 | regs.vtr0 >> 1);
    regs.vtr1 = static_cast<u16>(take_low << 15 | regs.vtr1 >> 1);
}

// A frame in memory: word 0 = lp << 15 | end bits 16-17 << 8 | start bits
// 16-17, then end low, start low and lc. Frame 0 (the outermost) is the one
// spilled and refilled.
void Interpreter::PushBlockRepeatFrame(u16& address) {
    const BlockRepeatFrame& frame = regs.bkrep_stack[0];
    u16 word0 = static_cast<u16>(regs.lp << 15 | ((frame.end >> 16) & 3) << 8 | ((frame.start >> 16) & 3));
    DataWrite(static_cast<u16>(address - 1), frame.lc);
    DataWrite(static_cast<u16>(address - 2), static_cast<u16>(frame.start));
    DataWrite(static_cast<u16>(address - 3), static_cast<u16>(frame.end));
    DataWrite(static_cast<u16>(address - 4), word0);
    address = static_cast<u16>(address - 4);
    if (regs.lp) {
        for (unsigned k = 1; k < regs.bcn; ++k) regs.bkrep_stack[k - 1] = regs.bkrep_stack[k];
        --regs.bcn;
        regs.lp = regs.bcn != 0;
    }
}

void Interpreter::PopBlockRepeatFrame(u16& address) {
    const bool active = regs.lp;
    if (active && regs.bcn > 3) throw InvariantBroken("regs.bcn <= 3");
    u16 word0 = DataRead(address);
    u16 end_low = DataRead(static_cast<u16>(address + 1));
    u16 start_low = DataRead(static_cast<u16>(address + 2));
    u16 lc = DataRead(static_cast<u16>(address + 3));
    if (active && !(word0 >> 15)) throw InvariantBroken("valid");
    address = static_cast<u16>(address + 4);
    if (active) {
        for (unsigned k = regs.bcn; k > 0; --k) regs.bkrep_stack[k] = regs.bkrep_stack[k - 1];
        ++regs.bcn;
    } else if (word0 >> 15) {
        regs.bcn = 1;
        regs.lp = 1;
    }
    regs.bkrep_stack[0] = BlockRepeatFrame{static_cast<u32>(word0 & 3) << 16 | start_low,
                                           static_cast<u32>((word0 >> 8) & 3) << 16 | end_low, lc};
}

void Interpreter::OpenBlockRepeat(u16 lc, u32 end) {
    if (regs.bcn > 3) throw InvariantBroken("regs.bcn <= 3");
    regs.bkrep_stack[regs.bcn] = BlockRepeatFrame{regs.pc, end, lc};
    regs.lp = 1;
    ++regs.bcn;
}

} // namespace DspCore
