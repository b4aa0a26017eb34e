// Whole-console speed: frames of a test ROM with both CPUs interpreted and the
// software renderer drawing, as a multiple of the console's 59.8261 frames
// per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/cart/nds_cart.h"
#include "core/gpu/soft_renderer.h"
#include "core/nds.h"
#include "test_paths.h"

namespace Tessarin {
namespace {

constexpr double kConsoleFps = 59.8261;

std::unique_ptr<NDS> BootRom(const std::string& name) {
    std::ifstream in(std::string(FEN_CONSOLE_ROM_DIR) + "/" + name + ".nds", std::ios::binary);
    std::vector<u8> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (image.empty()) return nullptr;
    NdsArgs args;
    auto nds = MakeDefaultNdsArgs(&args);
    nds->gpu.SetRenderer(std::make_unique<SoftRenderer>(*nds));
    auto cart = NDSCart::ParseRomCopy(image.data(), u32(image.size()));
    if (!cart) return nullptr;
    nds->SetNdsCart(std::move(cart));
    nds->Reset();
    nds->SetupDirectBoot(name + ".nds");
    nds->Start();
    return nds;
}

void BM_ConsoleFrame(benchmark::State& state, const char* rom) {
    auto nds = BootRom(rom);
    if (!nds) {
        state.SkipWithError("test ROM missing or refused");
        return;
    }
    // Past the set-up frames, into the ROM's steady state.
    for (int i = 0; i < 30; i++) nds->RunFrame();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) nds->RunFrame();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double fps = seconds > 0 ? double(state.iterations()) / seconds : 0;
    state.counters["fps"] = fps;
    state.counters["x_realtime"] = fps / kConsoleFps;
}

// A console reset, as every boot and every fuzz input of the booting
// targets pays it: the memories cleared and the ARM9's million-page maps and
// timings laid out again.
void BM_ConsoleReset(benchmark::State& state) {
    NdsArgs args;
    auto nds = MakeDefaultNdsArgs(&args);
    nds->gpu.SetRenderer(std::make_unique<SoftRenderer>(*nds));
    for (auto _ : state) nds->Reset();
}

BENCHMARK(BM_ConsoleReset)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConsoleFrame, scene3d, "scene3d")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_ConsoleFrame, system, "system")->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
} // namespace Tessarin
