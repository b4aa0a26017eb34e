// The same guest loop routines (a sum of N words, an arithmetic mix, a loop of
// calls) run by the ARM9 interpreter and by their hand-written natives.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/nds.h"
#include "e2e_guest_symbols.h"
#include "runtime/kit.h"
#include "runtime/registry.h"
#include "runtime/runtime.h"

extern const unsigned char kGuest_e2e_guest[];
extern const std::size_t kGuest_e2e_guest_size;

FEN_ROUTINE(sum_words, kGuest_sum_words, kMainProgram, 0);
FEN_ROUTINE(mix_loop, kGuest_mix_loop, kMainProgram, 0);
FEN_ROUTINE(call_loop, kGuest_call_loop, kMainProgram, 0);

namespace {

using namespace Tessarin;

constexpr u32 kWords = 1000;
constexpr u32 kData = 0x02100000;
constexpr u32 kStop = 0x02000400; // return address: where the interpreter stops

// A whole console: its own buses, so the interpreter fetches code as it does in the game.
std::unique_ptr<NDS> MakeConsole() {
    auto nds = std::make_unique<NDS>(NdsArgs{});
    nds->Reset();
    std::memcpy(nds->mainRam + 0x800, kGuest_e2e_guest, kGuest_e2e_guest_size);
    for (u32 i = 0; i < kWords; i++) {
        const u32 v = i * 3 + 1;
        std::memcpy(nds->mainRam + (kData & 0x3FFFFF) + 4 * i, &v, 4);
    }
    RecompAttach(*nds, nds->arm9);
    nds->arm9Target = ~0ull;
    nds->arm9.CPSR = 0xDF;
    return nds;
}

// Runs the interpreter from `address` to kStop; false (and the benchmark
// skipped) when it never gets there.
bool Interpret(benchmark::State& state, NDS& nds, u32 address) {
    nds.arm9.JumpTo(address, false);
    for (int guard = 0; nds.arm9.R[15] - 4 != kStop; guard++) {
        if (guard > 100000) {
            state.SkipWithError("the core's ARM9 interpreter is not in this build");
            return false;
        }
        nds.arm9.ExecuteOne();
    }
    return true;
}

void BM_SumWordsInterpreted(benchmark::State& state) {
    auto nds = MakeConsole();
    u32 expected = 0;
    for (u32 i = 0; i < kWords; i++) expected += i * 3 + 1;
    for (auto _ : state) {
        nds->arm9.R[0] = kData;
        nds->arm9.R[1] = kWords;
        nds->arm9.R[14] = kStop;
        if (!Interpret(state, *nds, kGuest_sum_words)) return;
        if (nds->arm9.R[0] != expected) state.SkipWithError("wrong sum");
    }
    state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_SumWordsInterpreted);

void BM_SumWordsNative(benchmark::State& state) {
    auto nds = MakeConsole();
    for (auto _ : state) {
        nds->arm9.R[0] = kData;
        nds->arm9.R[1] = kWords;
        nds->arm9.R[14] = kStop;
        sum_words();
        benchmark::DoNotOptimize(recomp.nextPc);
    }
    state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_SumWordsNative);

void NoNative() {}

// The interpreter inside the run loop, as an interpreted callee of native code
// runs: a registry probe per step and, with `range(0)` interpreter runs waiting
// outside this one, whatever the loop does for them on every step.
void BM_SumWordsRunLoopNested(benchmark::State& state) {
    auto nds = MakeConsole();
    static std::vector<RegistryEntry> rows = [] {
        std::vector<RegistryEntry> r;
        for (u32 i = 0; i < 4096; i++) r.push_back({0x02200000 + i * 0x40, 0, kMainProgram, 0, 0, NoNative});
        return r;
    }();
    RecompUseRegistryTable(rows);
    RecompBuildRegistry();
    RecompFiber fiber;
    for (int64_t i = 0; i < state.range(0); i++)
        fiber.unwindFrames.push_back({0x023F0000 + static_cast<u32>(i) * 8, 0x023FF000, nullptr});
    RecompFiber* const saved = recomp.currentFiber;
    recomp.currentFiber = &fiber;
    u32 expected = 0;
    for (u32 i = 0; i < kWords; i++) expected += i * 3 + 1;
    for (auto _ : state) {
        nds->arm9.R[0] = kData;
        nds->arm9.R[1] = kWords;
        nds->arm9.R[14] = kStop;
        nds->arm9.JumpTo(kGuest_sum_words, false);
        RecompRunUntilReturn(kStop, nds->arm9.R[13], true);
        if (nds->arm9.R[0] != expected) state.SkipWithError("wrong sum");
    }
    recomp.currentFiber = saved;
    RecompClearRegistry();
    state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_SumWordsRunLoopNested)->Arg(0)->Arg(1)->Arg(4);

// A loop that keeps to registers: what translated arithmetic gains.
void BM_MixLoopInterpreted(benchmark::State& state) {
    auto nds = MakeConsole();
    for (auto _ : state) {
        nds->arm9.R[0] = 1;
        nds->arm9.R[1] = kWords;
        nds->arm9.R[14] = kStop;
        if (!Interpret(state, *nds, kGuest_mix_loop)) return;
    }
    state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_MixLoopInterpreted);

void BM_MixLoopNative(benchmark::State& state) {
    auto nds = MakeConsole();
    for (auto _ : state) {
        nds->arm9.R[0] = 1;
        nds->arm9.R[1] = kWords;
        nds->arm9.R[14] = kStop;
        mix_loop();
        benchmark::DoNotOptimize(recomp.nextPc);
    }
    state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_MixLoopNative);

// A loop of calls to a leaf routine: the kit's call sequence (the write-back
// and reload of the registers and flags, the next-PC check) and its entry and
// return.
constexpr u32 kStack = 0x02300000;
u32 CallLoopSum() {
    u32 sum = 0;
    for (u32 i = 1; i <= kWords; i++) sum += i;
    return sum;
}

void BM_CallLoopInterpreted(benchmark::State& state) {
    auto nds = MakeConsole();
    const u32 expected = CallLoopSum();
    for (auto _ : state) {
        nds->arm9.R[0] = 0;
        nds->arm9.R[1] = kWords;
        nds->arm9.R[13] = kStack;
        nds->arm9.R[14] = kStop;
        if (!Interpret(state, *nds, kGuest_call_loop)) return;
        if (nds->arm9.R[0] != expected) state.SkipWithError("wrong sum");
    }
    state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_CallLoopInterpreted);

void BM_CallLoopNative(benchmark::State& state) {
    auto nds = MakeConsole();
    const u32 expected = CallLoopSum();
    for (auto _ : state) {
        nds->arm9.R[0] = 0;
        nds->arm9.R[1] = kWords;
        nds->arm9.R[13] = kStack;
        nds->arm9.R[14] = kStop;
        call_loop();
        if (nds->arm9.R[0] != expected || recomp.nextPc != kStop) state.SkipWithError("wrong sum or return");
    }
    state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_CallLoopNative);

} // namespace
