// The pass loop of the two-memory-operand multiply, one per operation and
// accumulator. It is compiled here, at the library's optimisation level,
// while the decoder's thousands of handlers take a lighter one.
#include "dsp/instructions.h"

#include <algorithm>

namespace DspCore {

// The passes of a FIR's inner loop: both address registers step linearly
// (by 0 or 1, neither bit-reversed nor cleared), the data space is one bank
// and y is taken whole. The passes work on copies in host registers, which
// the host's memory calls cannot see, and put them back when they end. They
// run in stretches in which neither address reaches the register window,
// whose accesses must find everything in place (the general loop takes the
// passes from there), nor wraps. The loop count, the timed units' live count,
// the address registers and the flags are worked out once per stretch, from
// its number of passes and its last one.
template <MulOp op, unsigned acc>
void Interpreter::MulMemoryPasses(bool block, u64 passes, R45 a, StepField sa, R0123 b, StepField sb) {
    static_assert(AccIndex(Ax::NameOf(acc)) == acc, "the Ax field value is the accumulator's slot");
    MulOpField op_field{};
    op_field.value = static_cast<u16>(op);
    Ax c{};
    c.value = static_cast<u16>(acc);
    const auto general = [&](u64 n) { RunPasses(block, n, [&] { mul_r45_r0123(op_field, a, sa, b, sb, c); }); };
    const unsigned uy = a.Index(), ux = b.Index();
    const auto linear = [this](unsigned unit, StepValue step) {
        return !regs.br[unit] && (!regs.m[unit] || step == StepValue::Zero) && step != StepValue::PlusStep &&
               !(unit == 3 && regs.epi);
    };
    const u32 flat = memory.FlatByteBase();
    if (flat == MemoryInterface::kPaged || regs.hwm != 0 || !linear(uy, sa.Get()) || !linear(ux, sb.Get()))
        return general(passes);
    const auto delta = [](StepValue step) -> u16 {
        return step == StepValue::Increase ? 1 : step == StepValue::Decrease ? 0xFFFF : 0;
    };
    const u16 dy = delta(sa.Get()), dx = delta(sb.Get());
    // Passes an address stepping by d from r makes before it enters the
    // window or wraps.
    const u32 window = memory.WindowBase();
    const auto stretch = [window](u16 r, u16 d) -> u64 {
        if (static_cast<u32>(r) - window < kMmioWindowWords) return 0;
        if (d == 0) return ~u64{0};
        if (d == 1) return r < window ? window - r : 0x10000u - r;
        const u32 top = std::min<u32>(window + kMmioWindowWords - 1, 0xFFFF);
        return r > top ? r - top : r + 1u;
    };

    const bool accumulates = static_cast<u16>(op) >= static_cast<u16>(MulOp::Mac);
    const bool aligns = op == MulOp::Maa || op == MulOp::Maasu;
    const bool x_signed = op != MulOp::Mpysu && op != MulOp::Macsu && op != MulOp::Maasu && op != MulOp::Macuu;
    const bool y_signed = op != MulOp::Macus && op != MulOp::Macuu;
    const bool saturates = regs.sata == 0;
    const unsigned shift_back = kProductShiftBack[regs.ps[0] & 3];
    const auto read = callbacks_.read16.Unwrapped();
    u16& count = block ? regs.bkrep_stack[regs.bcn - 1].lc : regs.repc;
    u64& live = timing.Live();

    for (;;) {
        const u16 ry = regs.r[uy], rx = regs.r[ux];
        const u64 run = std::min({passes, stretch(ry, dy), stretch(rx, dx)});
        if (run == 0) return general(passes);
        // Byte addresses counted down from the stretch's end, which no
        // address wraps before.
        const s32 step_y = static_cast<s16>(dy) * 2, step_x = static_cast<s16>(dx) * 2;
        const u32 last_y = flat + 2u * ry + static_cast<u32>(run) * static_cast<u32>(step_y);
        const u32 last_x = flat + 2u * rx + static_cast<u32>(run) * static_cast<u32>(step_x);

        u16 x = regs.x[0], y = regs.y[0], flm = regs.flm;
        u32 p = regs.p[0];
        // The product as a 40-bit value, the accumulator (kept sign-extended
        // from bit 39), the last accumulation's exact sum and its carries
        // (bit 40), whether any overflowed.
        u64 q = ProductValue40(0), sum = SignExtend<40>(regs.acc[acc]), exact = 0, carries = 0, overflowed = 0;
        u64 k = run;
        const auto put_back = [&](u64 started, u64 boundaries) {
            count = static_cast<u16>(count - started);
            live -= boundaries;
            regs.r[uy] = static_cast<u16>(ry + started * dy);
            regs.r[ux] = static_cast<u16>(rx + started * dx);
            regs.x[0] = x;
            regs.y[0] = y;
            if (run == k) return;
            regs.p[0] = p;
            regs.pe[0] = (x_signed || y_signed) ? static_cast<u16>(p >> 31) : 0;
            if (!accumulates) return;
            regs.fc0 = static_cast<u16>((carries >> 40) & 1);
            regs.fv = SignExtend<40>(exact) != exact;
            regs.fvl |= overflowed != 0;
            regs.flm = flm;
            regs.DeferAccFlags(SignExtend<40>(exact));
            regs.acc[acc] = sum;
        };
        try {
            for (;;) {
                y = read(last_y - static_cast<u32>(k) * static_cast<u32>(step_y));
                x = read(last_x - static_cast<u32>(k) * static_cast<u32>(step_x));
                if (accumulates) {
                    const u64 added = aligns ? static_cast<u64>(static_cast<s64>(q) >> 16) : q;
                    exact = sum + added;
                    carries = exact ^ sum ^ added;
                    sum = SignExtend<40>(exact);
                    overflowed |= sum ^ exact;
                    if (saturates && !FitsIn32(sum)) [[unlikely]] {
                        flm = 1;
                        sum = SaturationLimit(sum);
                    }
                }
                const u32 xv = x_signed ? static_cast<u32>(static_cast<s32>(static_cast<s16>(x))) : x;
                const u32 yv = y_signed ? static_cast<u32>(static_cast<s32>(static_cast<s16>(y))) : y;
                p = xv * yv;
                const u64 wide = (x_signed || y_signed) ? static_cast<u64>(static_cast<s64>(static_cast<s32>(p))) : p;
                q = static_cast<u64>(static_cast<s64>(wide << 31) >> shift_back);
                if (--k == 0 || slow_.load(std::memory_order_relaxed)) [[unlikely]]
                    break;
            }
        } catch (...) {
            // The pass that threw had counted itself and stepped its addresses.
            put_back(run - k + 1, run - k);
            throw;
        }
        const u64 done = run - k;
        put_back(done, done - 1);
        passes -= done;
        if (passes == 0 || slow_.load(std::memory_order_relaxed)) return;
        --live;
    }
}

void Interpreter::mul_r45_r0123_passes(bool block, u64 passes, MulOpField op, R45 a, StepField sa, R0123 b,
                                       StepField sb, Ax c) {
    using Passes = void (Interpreter::*)(bool, u64, R45, StepField, R0123, StepField);
    static constexpr Passes kByOperation[8][2] = {
        {&Interpreter::MulMemoryPasses<MulOp::Mpy, 0>, &Interpreter::MulMemoryPasses<MulOp::Mpy, 1>},
        {&Interpreter::MulMemoryPasses<MulOp::Mpysu, 0>, &Interpreter::MulMemoryPasses<MulOp::Mpysu, 1>},
        {&Interpreter::MulMemoryPasses<MulOp::Mac, 0>, &Interpreter::MulMemoryPasses<MulOp::Mac, 1>},
        {&Interpreter::MulMemoryPasses<MulOp::Macus, 0>, &Interpreter::MulMemoryPasses<MulOp::Macus, 1>},
        {&Interpreter::MulMemoryPasses<MulOp::Maa, 0>, &Interpreter::MulMemoryPasses<MulOp::Maa, 1>},
        {&Interpreter::MulMemoryPasses<MulOp::Macuu, 0>, &Interpreter::MulMemoryPasses<MulOp::Macuu, 1>},
        {&Interpreter::MulMemoryPasses<MulOp::Macsu, 0>, &Interpreter::MulMemoryPasses<MulOp::Macsu, 1>},
        {&Interpreter::MulMemoryPasses<MulOp::Maasu, 0>, &Interpreter::MulMemoryPasses<MulOp::Maasu, 1>},
    };
    (this->*kByOperation[op.value & 7][c.value & 1])(block, passes, a, sa, b, sb);
}

} // namespace DspCore
