// Speed of the execution loop on multiply-accumulate loops, in DSP
// instructions (= cycles) per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "dsp/dsp_core.h"

namespace {

using DspCore::u16;
using DspCore::u32;

// Program and data memory as the host's callbacks see them: one word per two
// bytes of the 512 KB byte space.
struct Machine {
    std::vector<u16> memory = std::vector<u16>(0x40000);
    DspCore::DspCore dsp;

    static u16 Read(void* context, u32 a) { return static_cast<Machine*>(context)->memory[(a >> 1) & 0x3FFFF]; }
    static void Write(void* context, u32 a, u16 v) { static_cast<Machine*>(context)->memory[(a >> 1) & 0x3FFFF] = v; }

    explicit Machine(std::initializer_list<u16> program) {
        dsp.SetMemoryCallbacks16({&Read, this}, {&Write, this});
        dsp.Reset();
        u32 pc = 0;
        for (u16 word : program) memory[pc++] = word;
        for (u32 i = 0; i < 0x10000; ++i) memory[0x20000 + i] = static_cast<u16>(i * 37 + 11);
    }
};

void Run(benchmark::State& state, Machine& machine) {
    constexpr DspCore::u32 kSlice = 1 << 20;
    for (auto _ : state) machine.dsp.Run(kSlice);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSlice);
}

// A FIR inner loop: a block repeat of one mac that multiplies (r4)+ by (r0)+
// into a0, restarted by a relative branch.
void BM_MacLoopFromMemory(benchmark::State& state) {
    Machine machine{
        0x2300,         // mov 0, r0
        0x3340,         // mov 0x40, r4
        0x5CFF, 0x0004, // bkrep 255, block end 4
        0xD228,         // mac y0 = (r4)+, x0 = (r0)+, a0 += p0
        0x57A0,         // brr -6 back to the start
    };
    Run(state, machine);
}
BENCHMARK(BM_MacLoopFromMemory);

// The same loop with the register-only dual multiply-accumulate (mma).
void BM_MacLoopRegisters(benchmark::State& state) {
    Machine machine{
        0x5CFF, 0x0002, // bkrep 255, block end 2
        0x5E24,         // mma b0: b0 = p0 + p1, swap x0/x1, p0 = x0*y0, p1 = x1*y1
        0x57C0,         // brr -4
    };
    Run(state, machine);
}
BENCHMARK(BM_MacLoopRegisters);

// A repeated single-product mac on a register operand: the loop's own cost
// with the lightest multiply-accumulate.
void BM_RepeatedRegisterMac(benchmark::State& state) {
    Machine machine{
        0x0CFF, // rep 255
        0x8240, // mac: x0 = r0, a0 += p0, p0 = x0 * y0
        0x57D0, // brr -3 back to the rep
    };
    Run(state, machine);
}
BENCHMARK(BM_RepeatedRegisterMac);

// The loop's own cost: a repeated nop.
void BM_RepeatedNop(benchmark::State& state) {
    Machine machine{0x0CFF, 0x0000, 0x57D0}; // rep 255, nop, brr -3
    Run(state, machine);
}
BENCHMARK(BM_RepeatedNop);

} // namespace
