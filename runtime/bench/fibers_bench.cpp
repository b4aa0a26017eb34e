#include <benchmark/benchmark.h>

#include "runtime/fibers.h"

namespace {

HostFiber* gMain;

void Bounce(void*) {
    for (;;) HostFiberSwitch(gMain);
}

// Main fiber -> game fiber -> main fiber: what the frame loop pays per slice.
void BM_FiberSwitchRoundTrip(benchmark::State& state) {
    gMain = HostFiberConvertThread();
    HostFiber* game = HostFiberCreate(0x40000, 0x1000000, Bounce, nullptr);
    for (auto _ : state) HostFiberSwitch(game);
    HostFiberDelete(game);
}
BENCHMARK(BM_FiberSwitchRoundTrip);

} // namespace
