#include <benchmark/benchmark.h>

#include "core/gpu/soft_renderer.h"
#include "core/nds.h"

namespace Tessarin {
namespace {

std::unique_ptr<NDS> MakeRunningConsole() {
    NdsArgs args;
    auto nds = MakeDefaultNdsArgs(&args);
    nds->Reset();
    nds->POWCNT1 = 0x820F;
    nds->gpu.SetPowerCnt(nds->POWCNT1);
    nds->gpu.engineA.DISPCNT = 1u << 16;
    nds->gpu.engineB.DISPCNT = 1u << 16;
    nds->Start();
    return nds;
}

// ARM9 VRAM reads through a block one bank maps (the direct pointer).
void BM_VramReadSingleBank(benchmark::State& state) {
    auto nds = MakeRunningConsole();
    GPU& gpu = nds->gpu;
    gpu.MapVramAB(Bank_A, 0x81);
    u32 addr = 0x06000000, sum = 0;
    for (auto _ : state) {
        sum += gpu.ReadVramBgA<u32>(addr);
        addr = 0x06000000 + ((addr + 4) & 0x1FFFF);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_VramReadSingleBank);

// Reads where two banks overlap (the OR of both).
void BM_VramReadOverlap(benchmark::State& state) {
    auto nds = MakeRunningConsole();
    GPU& gpu = nds->gpu;
    gpu.MapVramAB(Bank_A, 0x81);
    gpu.MapVramAB(Bank_B, 0x81);
    u32 addr = 0x06000000, sum = 0;
    for (auto _ : state) {
        sum += gpu.ReadVramBgA<u32>(addr);
        addr = 0x06000000 + ((addr + 4) & 0x1FFFF);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_VramReadOverlap);

void BM_VramWrite(benchmark::State& state) {
    auto nds = MakeRunningConsole();
    GPU& gpu = nds->gpu;
    gpu.MapVramAB(Bank_A, 0x81);
    u32 addr = 0x06000000, v = 0;
    for (auto _ : state) {
        gpu.WriteVramBgA<u16>(addr, u16(v++));
        addr = 0x06000000 + ((addr + 2) & 0x1FFFF);
    }
}
BENCHMARK(BM_VramWrite);

// One visible line through the renderer front (composition, brightness,
// output conversion), with and without the widescreen margins.
void BM_DrawScanline(benchmark::State& state) {
    auto nds = MakeRunningConsole();
    GPU& gpu = nds->gpu;
    gpu.screensEnabled = true;
    gpu.MASTER_BRIGHT[0] = 0x4008;
    auto& soft = static_cast<SoftRenderer&>(*gpu.renderer);
    soft.extraColumns = s32(state.range(0));
    u32 line = 0;
    for (auto _ : state) {
        gpu.VCount = u16(line);
        soft.DrawScanline(line);
        line = line == 191 ? 0 : line + 1;
    }
}
BENCHMARK(BM_DrawScanline)->Arg(0)->Arg(43);

// One captured line per source select: 0 engine A, 1 VRAM, 2 blend.
void BM_CaptureLine(benchmark::State& state) {
    auto nds = MakeRunningConsole();
    GPU& gpu = nds->gpu;
    gpu.MapVramAB(Bank_A, 0x80);
    gpu.MapVramAB(Bank_B, 0x80);
    gpu.engineA.DISPCNT |= Bank_B << 18;
    auto& soft = static_cast<SoftRenderer&>(*gpu.renderer);
    for (u32 x = 0; x < 256; x++) soft.engineLine[0][x] = (x * 0x010203) & 0x3F3F3F;
    gpu.DISPCAPCNT = (u32(state.range(0)) << 29) | (3u << 20) | 0x0A06;
    u32 line = 0;
    for (auto _ : state) {
        soft.DoCapture(line);
        line = line == 191 ? 0 : line + 1;
    }
}
BENCHMARK(BM_CaptureLine)->Arg(0)->Arg(1)->Arg(2);

// A whole frame: line clock, both engines' line state, the renderer front and
// capture of a 256x192 picture.
void BM_FrameWithCapture(benchmark::State& state) {
    auto nds = MakeRunningConsole();
    GPU& gpu = nds->gpu;
    gpu.MapVramAB(Bank_A, 0x80);
    for (auto _ : state) {
        gpu.DISPCAPCNT = (1u << 31) | (3u << 20) | (2u << 29) | 0x0808;
        benchmark::DoNotOptimize(nds->RunFrame());
    }
}
BENCHMARK(BM_FrameWithCapture)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Tessarin
