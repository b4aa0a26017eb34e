#include <benchmark/benchmark.h>

#include <vector>

#include "frontend/filters/filters.h"

namespace Fen {
namespace {

// A composed two-screen widescreen frame with some structure to decide on.
std::vector<u32> Frame(int w, int h) {
    std::vector<u32> in(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            in[static_cast<size_t>(y) * w + x] = 0xFF000000 | ((x / 8 + y / 8) % 3) * 0x555555;
    return in;
}

void BM_Edge4x(benchmark::State& state) {
    auto in = Frame(342, 384);
    std::vector<u32> out(342 * 4 * 384 * 4);
    for (auto _ : state) FilterEdge4x(in.data(), 342, 384, out.data());
}
BENCHMARK(BM_Edge4x)->Unit(benchmark::kMillisecond)->UseRealTime();

template <int Kind>
void BM_Filter(benchmark::State& state) {
    auto in = Frame(342, 384);
    int ow, oh;
    FilterRequestSize(1920, 1080, 342, 384, &ow, &oh);
    std::vector<u32> out(static_cast<size_t>(ow) * oh);
    for (auto _ : state) {
        if (Kind == Filter_Scanlines) FilterScanlines(in.data(), 342, 384, out.data(), oh, ow);
        if (Kind == Filter_Smooth) FilterSmooth(in.data(), 342, 384, out.data(), oh, ow, false);
        if (Kind == Filter_Glow) FilterGlow(in.data(), 342, 384, out.data(), oh, ow);
        if (Kind == Filter_DsScreen) FilterSmooth(in.data(), 342, 384, out.data(), oh, ow, true);
    }
}
BENCHMARK(BM_Filter<Filter_Scanlines>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Filter<Filter_Smooth>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Filter<Filter_Glow>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Filter<Filter_DsScreen>)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace Fen
