// The sound unit's cost: one emulated second of mixing (32,728 sample
// periods) with all 16 channels playing, resampled to 48,000 Hz into the ring.
#include <benchmark/benchmark.h>

#include "core/tests/spu_test_console.h"

namespace Tessarin {
namespace {

using namespace testing;

constexpr u32 kData = 0x02000000;

std::unique_ptr<SoundTestConsole> MakeSixteenChannels(u32 interpolation) {
    auto nds = MakeSoundConsole();
    nds->spu.Write16(0x04000504, 0x200);
    nds->spu.SetInterpolation(interpolation);
    for (u32 i = 0; i < 0x10000; i++) nds->memory[(kData & SoundTestConsole::kMemMask) + i] = u8(i * 97 + (i >> 7));
    // ADPCM headers with a valid step index.
    for (u32 n : {2u, 5u}) nds->Poke16(kData + 0x2000 * n + 2, 20);

    const u32 formats[8] = {kPcm8, kPcm16, kAdpcm, kPcm16, kPcm8, kAdpcm, kPcm16, kPcm8};
    // Sample rates from 11 kHz to 48 kHz, as a game's music and effects use.
    const u16 reloads[8] = {0xFE00, 0xFD00, 0xFC00, 0xFA00, 0xFE80, 0xFB00, 0xFE00, 0xF800};
    for (u32 n = 0; n < 8; n++)
        StartChannel(*nds, n, formats[n] | kLoop | kVol(100) | kPan(16 * n), kData + 0x2000 * n, 4, 0x7FC,
                     reloads[n]);
    // Square waves from about 200 Hz to 2 kHz, and two noise channels.
    for (u32 n = 8; n < 14; n++)
        StartChannel(*nds, n, kPsg | kDuty(n - 8) | kVol(60) | kPan(64), 0, 0, 0, u16(0x10000 - 10000 / (n - 7)));
    StartChannel(*nds, 14, kPsg | kVol(30) | kPan(20), 0, 0, 0, 0xFC00);
    StartChannel(*nds, 15, kPsg | kVol(30) | kPan(100), 0, 0, 0, 0xF000);
    return nds;
}

void BM_MixOneSecond16Channels(benchmark::State& state) {
    auto nds = MakeSixteenChannels(u32(state.range(0)));
    static s16 frames[2 * 2048];
    for (auto _ : state) {
        for (int i = 0; i < 32728; i++) {
            nds->spu.MixSample(512);
            if ((i & 1023) == 0) nds->spu.ReadOutput(frames, 2048);
        }
        nds->spu.ReadOutput(frames, 2048);
    }
    for (u32 n = 0; n < 16; n++)
        if (!(nds->spu.channels[n].cnt & kStart)) state.SkipWithError("a channel stopped");
    state.SetLabel("one emulated second");
}
BENCHMARK(BM_MixOneSecond16Channels)
    ->ArgName("interpolation")
    ->DenseRange(Interp_None, Interp_Gaussian)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Tessarin
