#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/nds.h"
#include "runtime/registry.h"
#include "runtime/runtime.h"

namespace {

using namespace Tessarin;

void Nothing() {}

// A table shaped like the game's: 4,185 main-program rows and 7,496 overlay rows,
// some addresses shared by several overlays.
std::vector<RegistryEntry> GameShapedTable() {
    std::vector<RegistryEntry> rows;
    for (u32 i = 0; i < 4185; i++) rows.push_back({0x02000000 + i * 0x40, 0, kMainProgram, 0, 0, Nothing});
    for (u32 i = 0; i < 7496; i++) {
        const u8 overlay = static_cast<u8>(i % 3 == 0 ? 29 : 11);
        rows.push_back({0x022DC240 + (i / 2) * 0x20, 0, overlay, 0, 0, Nothing});
    }
    return rows;
}

void BM_RegistryLookupMainProgram(benchmark::State& state) {
    static std::vector<RegistryEntry> rows = GameShapedTable();
    RecompUseRegistryTable(rows);
    RecompBuildRegistry();
    std::vector<u32> probes;
    std::mt19937 rng(1);
    for (int i = 0; i < 4096; i++) probes.push_back(0x02000000 + (rng() % 4185) * 0x40);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(RecompLookupNative(probes[i++ & 4095]));
    RecompClearRegistry();
}
BENCHMARK(BM_RegistryLookupMainProgram);

// Overlay rows are checked against the loaded code: the routine's first word
// and, until a load or a write to them, the overlay's signature words.
void BM_RegistryLookupOverlay(benchmark::State& state) {
    constexpr u32 kFirstWord = 0xE92D4010;
    static std::vector<RegistryEntry> rows = [] {
        std::vector<RegistryEntry> r = GameShapedTable();
        for (RegistryEntry& e : r)
            if (e.overlay != kMainProgram) e.firstCode = kFirstWord;
        return r;
    }();
    auto nds = std::make_unique<NDS>(NdsArgs{});
    nds->Reset();
    for (const RegistryEntry& e : rows) std::memcpy(nds->mainRam + (e.address & 0x3FFFFF), &kFirstWord, 4);
    for (int i = 0; i < kOverlaySignatures[11].count; i++) {
        const u32 address = static_cast<u32>(kOverlaySignatures[11].pairs[2 * i]);
        const u32 word = static_cast<u32>(kOverlaySignatures[11].pairs[2 * i + 1]);
        std::memcpy(nds->mainRam + (address & 0x3FFFFF), &word, 4);
    }
    RecompAttach(*nds, nds->arm9);
    RecompUseRegistryTable(rows);
    RecompBuildRegistry();
    std::vector<u32> probes;
    std::mt19937 rng(2);
    for (int i = 0; i < 4096; i++) probes.push_back(0x022DC240 + (rng() % 3748) * 0x20);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(RecompLookupNative(probes[i++ & 4095]));
    RecompShutdown();
}
BENCHMARK(BM_RegistryLookupOverlay);

void BM_RegistryLookupMiss(benchmark::State& state) {
    static std::vector<RegistryEntry> rows = GameShapedTable();
    RecompUseRegistryTable(rows);
    RecompBuildRegistry();
    u32 a = 0x02000004;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RecompLookupNative(a));
        a = (a + 0x44) & 0x020FFFFC;
    }
    RecompClearRegistry();
}
BENCHMARK(BM_RegistryLookupMiss);

} // namespace
