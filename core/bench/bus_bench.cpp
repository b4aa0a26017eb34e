// Bus access costs: main RAM through the ARM9 and ARM7 buses, and I/O
// registers through the bus and the I/O map.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/nds.h"

namespace Tessarin {
namespace {

std::unique_ptr<NDS> MakeBenchConsole() {
    NdsArgs args;
    args.arm9Bios.assign(kArm9BiosSize, 0);
    args.arm7Bios.assign(kArm7BiosSize, 0);
    auto n = std::make_unique<NDS>(std::move(args));
    n->Reset();
    n->InitTimings();
    n->MapSharedWram(0);
    return n;
}

// Reads through the base pointer so that the call stays virtual, as it is
// for the CPUs and the runtime.
void BM_Arm9MainRamRead32(benchmark::State& state) {
    auto owner = MakeBenchConsole();
    NDS* n = owner.get();
    benchmark::DoNotOptimize(n);
    u32 addr = 0x02000000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(n->ARM9Read32(addr));
        addr = (addr + 4) & 0x023FFFFC;
    }
}
BENCHMARK(BM_Arm9MainRamRead32);

void BM_Arm9MainRamWrite32(benchmark::State& state) {
    auto owner = MakeBenchConsole();
    NDS* n = owner.get();
    benchmark::DoNotOptimize(n);
    u32 addr = 0x02000000;
    for (auto _ : state) {
        n->ARM9Write32(addr, addr);
        addr = (addr + 4) & 0x023FFFFC;
    }
}
BENCHMARK(BM_Arm9MainRamWrite32);

void BM_Arm9SharedWramRead16(benchmark::State& state) {
    auto owner = MakeBenchConsole();
    NDS* n = owner.get();
    benchmark::DoNotOptimize(n);
    u32 addr = 0x03000000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(n->ARM9Read16(addr));
        addr = (addr + 2) & 0x03007FFE;
    }
}
BENCHMARK(BM_Arm9SharedWramRead16);

void BM_Arm7MainRamRead32(benchmark::State& state) {
    auto owner = MakeBenchConsole();
    NDS* n = owner.get();
    benchmark::DoNotOptimize(n);
    u32 addr = 0x02000000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(n->ARM7Read32(addr));
        addr = (addr + 4) & 0x023FFFFC;
    }
}
BENCHMARK(BM_Arm7MainRamRead32);

void BM_Arm9IoReadIe(benchmark::State& state) {
    auto owner = MakeBenchConsole();
    NDS* n = owner.get();
    benchmark::DoNotOptimize(n);
    for (auto _ : state) benchmark::DoNotOptimize(n->ARM9Read32(0x04000210));
}
BENCHMARK(BM_Arm9IoReadIe);

void BM_Arm9IoReadKeyInput16(benchmark::State& state) {
    auto owner = MakeBenchConsole();
    NDS* n = owner.get();
    benchmark::DoNotOptimize(n);
    for (auto _ : state) benchmark::DoNotOptimize(n->ARM9Read16(0x04000130));
}
BENCHMARK(BM_Arm9IoReadKeyInput16);

void BM_Arm9IoWriteIme(benchmark::State& state) {
    auto owner = MakeBenchConsole();
    NDS* n = owner.get();
    benchmark::DoNotOptimize(n);
    u32 v = 0;
    for (auto _ : state) n->ARM9Write32(0x04000208, v++ & 1);
}
BENCHMARK(BM_Arm9IoWriteIme);

void BM_Arm9IoReadTimer(benchmark::State& state) {
    auto owner = MakeBenchConsole();
    NDS* n = owner.get();
    benchmark::DoNotOptimize(n);
    n->ARM9IOWrite32(0x04000100, 0x00800000);
    for (auto _ : state) {
        n->arm9Timestamp += 2;
        benchmark::DoNotOptimize(n->ARM9Read16(0x04000100));
    }
}
BENCHMARK(BM_Arm9IoReadTimer);

void BM_Arm7IoReadIpcFifoCnt(benchmark::State& state) {
    auto owner = MakeBenchConsole();
    NDS* n = owner.get();
    benchmark::DoNotOptimize(n);
    for (auto _ : state) benchmark::DoNotOptimize(n->ARM7Read16(0x04000184));
}
BENCHMARK(BM_Arm7IoReadIpcFifoCnt);

} // namespace
} // namespace Tessarin
