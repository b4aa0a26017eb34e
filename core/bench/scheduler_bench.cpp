#include <benchmark/benchmark.h>

#include "core/nds.h"

namespace Tessarin {
namespace {

// A whole frame with a halted guest (both CPUs wait for an interrupt that
// never comes): what the frame loop, the display timing and the devices cost.
void BM_RunFrameIdle(benchmark::State& state) {
    NdsArgs args;
    auto nds = MakeDefaultNdsArgs(&args);
    nds->Reset();
    nds->Start();
    nds->arm9.halted = 1;
    nds->arm7.halted = 1;
    for (auto _ : state) benchmark::DoNotOptimize(nds->RunFrame());
}
BENCHMARK(BM_RunFrameIdle)->Unit(benchmark::kMicrosecond);

// One slice step of the scheduler: the earliest-event scan and an empty pass.
void BM_SchedulerSlice(benchmark::State& state) {
    NdsArgs args;
    auto nds = MakeDefaultNdsArgs(&args);
    nds->Reset();
    static int sink;
    nds->RegisterEventFuncs(12, &sink, {[](void*, u32) {}});
    nds->currentCpu = 1;
    nds->ScheduleEvent(12, false, 1 << 30, 0, 0);
    nds->ScheduleEvent(Event_Div, false, 1 << 30, 0, 0);
    u64 t = 0;
    for (auto _ : state) {
        t = nds->NextTarget();
        nds->RunSystem(t);
    }
    benchmark::DoNotOptimize(t);
}
BENCHMARK(BM_SchedulerSlice);

} // namespace
} // namespace Tessarin
