// The per-frame picture work of the main loop: composing both screens with
// their strips and the automatic screen choice's dark-pixel count.
#include <benchmark/benchmark.h>

#include <vector>

#include "frontend/window.h"

namespace {

void BM_ComposeBothScreens(benchmark::State& state) {
    std::vector<u32> frame(256 * 192, 0xFF336699), strip(43 * 192, 0xFF112233), out(342 * 192);
    for (auto _ : state) {
        for (int screen = 0; screen < 2; screen++)
            ComposeScreen(frame.data(), strip.data(), strip.data(), 43, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ComposeBothScreens)->Unit(benchmark::kMicrosecond);

void BM_AutomaticScreenChoice(benchmark::State& state) {
    std::vector<u32> top(256 * 192, 0xFF808080), bottom(256 * 192, 0xFF000000);
    AutomaticScreenChoice choice;
    for (auto _ : state) benchmark::DoNotOptimize(choice.Update(top.data(), bottom.data()));
}
BENCHMARK(BM_AutomaticScreenChoice)->Unit(benchmark::kMicrosecond);

} // namespace
