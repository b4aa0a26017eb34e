// Speed of the execution loop on multiply-accumulate loops, in DSP
// instructions (= cycles) per second.
//
// `fen_dsp_bench --run NAME CYCLES` runs one workload once for that many
// cycles outside the benchmark library, for counting host instructions under
// callgrind (dsp/bench/callgrind.sh).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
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

    explicit Machine(const std::vector<u16>& program) {
        dsp.SetMemoryCallbacks16({&Read, this}, {&Write, this});
        dsp.Reset();
        u32 pc = 0;
        for (u16 word : program) memory[pc++] = word;
        for (u32 i = 0; i < 0x10000; ++i) memory[0x20000 + i] = static_cast<u16>(i * 37 + 11);
    }
};

struct Workload {
    const char* name;
    std::vector<u16> program;
};

const Workload kWorkloads[] = {
    // A FIR inner loop: a block repeat of one mac that multiplies (r4)+ by
    // (r0)+ into a0, restarted by a relative branch.
    {"MacLoopFromMemory",
     {
         0x2300,         // mov 0, r0
         0x3340,         // mov 0x40, r4
         0x5CFF, 0x0004, // bkrep 255, block end 4
         0xD228,         // mac y0 = (r4)+, x0 = (r0)+, a0 += p0
         0x57A0,         // brr -6 back to the start
     }},
    // The same loop with the register-only dual multiply-accumulate (mma).
    {"MacLoopRegisters",
     {
         0x5CFF, 0x0002, // bkrep 255, block end 2
         0x5E24,         // mma b0: b0 = p0 + p1, swap x0/x1, p0 = x0*y0, p1 = x1*y1
         0x57C0,         // brr -4
     }},
    // A repeated single-product mac on a register operand: the loop's own
    // cost with the lightest multiply-accumulate.
    {"RepeatedRegisterMac",
     {
         0x0CFF, // rep 255
         0x8240, // mac: x0 = r0, a0 += p0, p0 = x0 * y0
         0x57D0, // brr -3 back to the rep
     }},
    // The loop's own cost: a repeated nop.
    {"RepeatedNop", {0x0CFF, 0x0000, 0x57D0}}, // rep 255, nop, brr -3
};

void Run(benchmark::State& state, const Workload& workload) {
    constexpr u32 kSlice = 1 << 20;
    Machine machine(workload.program);
    for (auto _ : state) machine.dsp.Run(kSlice);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSlice);
}

int RunOnce(const char* name, u32 cycles) {
    for (const Workload& workload : kWorkloads) {
        if (std::strcmp(workload.name, name) != 0) continue;
        Machine machine(workload.program);
        machine.dsp.Run(cycles);
        return 0;
    }
    std::fprintf(stderr, "no workload named %s\n", name);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--run") == 0)
        return RunOnce(argv[2], static_cast<u32>(std::strtoul(argv[3], nullptr, 0)));
    for (const Workload& workload : kWorkloads)
        benchmark::RegisterBenchmark((std::string("BM_") + workload.name).c_str(),
                                     [&workload](benchmark::State& state) { Run(state, workload); });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
