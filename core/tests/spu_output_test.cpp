// The band-limited resampler, its kernel and the output ring.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/step_buffer.h"
#include "core/tests/spu_test_console.h"

namespace Tessarin {
namespace spu_output_test {
namespace {

using namespace testing;

constexpr double kTimerClock = 16756991.0;

TEST(StepKernel, KnownRowsAndUnitSums) {
    const StepKernelRows& k = StepKernel();
    struct Row {
        int phase;
        s16 taps[8];
    };
    // clang-format off
    const Row known[] = {
        {0, {43, -115, 350, -488, 1136, -914, 5861, 21022}},  {1, {44, -118, 348, -473, 1076, -799, 5274, 21001}},
        {2, {45, -121, 344, -454, 1011, -677, 4706, 20936}},  {16, {32, -61, 115, 34, -60, 1006, -683, 16001}},
        {31, {1, 40, -110, 350, -499, 1190, -1021, 6464}},    {32, {0, 43, -115, 350, -488, 1136, -914, 5861}},
    };
    // clang-format on
    for (const Row& r : known)
        for (int t = 0; t < 8; t++) EXPECT_EQ(k[r.phase][t], r.taps[t]) << "row " << r.phase << " tap " << t;

    for (int p = 0; p <= 32; p++) {
        int sum = 0;
        for (int t = 0; t < 8; t++) sum += k[p][t] + k[32 - p][t];
        EXPECT_EQ(sum, 32768) << "phase " << p;
    }
    // Neighbouring phases are close: no seam between generated and known rows.
    for (int p = 0; p < 32; p++)
        for (int t = 0; t < 8; t++) EXPECT_LT(std::abs(k[p + 1][t] - k[p][t]), 700) << p << " " << t;
}

std::vector<s16> StepResponse(double stepTime, s32 delta, int samples) {
    StepBuffer* buf = StepBuffer::Create(512);
    buf->SetRates(kTimerClock, 48000);
    buf->AddDelta(u32(stepTime), delta);
    buf->EndFrame(0x10000);
    std::vector<s16> out(samples);
    EXPECT_EQ(buf->ReadSamples(out.data(), samples, false), samples);
    StepBuffer::Destroy(buf);
    return out;
}

TEST(StepBuffer, StepIsBandLimitedAndSettles) {
    const std::vector<s16> y = StepResponse(1000, 10000, 150);
    // 1000 ticks is output sample 2.86; the kernel spans 16 samples from there.
    for (int n = 0; n < 3; n++) EXPECT_EQ(y[n], 0) << "nothing before the kernel starts";
    int maxv = 0, minv = 0;
    for (s16 v : y) maxv = std::max<int>(maxv, v), minv = std::min<int>(minv, v);
    EXPECT_LT(maxv, 11500) << "overshoot stays small";
    EXPECT_GT(minv, -500) << "undershoot stays small";
    // Sharp transition: from under 20% to over 80% within two samples.
    int below = 0;
    while (y[below + 1] < 2000) below++;
    EXPECT_GT(y[below + 3], 8000);
    // After the kernel, only the slow high-pass decay remains.
    for (int n = 20; n < 150; n++) {
        EXPECT_LE(y[n], y[n - 1]) << n;
        double expected = 10000 * std::pow(1 - 1.0 / 512, n - 10);
        EXPECT_NEAR(y[n], expected, 150) << n;
    }
}

TEST(StepBuffer, SubSampleTimingMovesTheStep) {
    const double ticksPerSample = kTimerClock / 48000;
    double previous = -1;
    for (int q = 0; q < 8; q++) {
        std::vector<s16> y = StepResponse(3000 + q * ticksPerSample / 4, 16000, 40);
        int n = 0;
        while (y[n + 1] < 8000) n++;
        double crossing = n + double(8000 - y[n]) / (y[n + 1] - y[n]);
        if (previous >= 0) {
            EXPECT_NEAR(crossing - previous, 0.25, 0.08) << "quarter step " << q;
        }
        previous = crossing;
    }
}

TEST(StepBuffer, ClearAndReadLimits) {
    StepBuffer* buf = StepBuffer::Create(512);
    ASSERT_NE(buf, nullptr);
    buf->SetRates(kTimerClock, 48000);
    s16 out[600];
    EXPECT_EQ(buf->ReadSamples(out, 10, false), 0) << "nothing available";
    buf->AddDelta(100, 5000);
    buf->EndFrame(0x10000);
    EXPECT_EQ(buf->SamplesAvailable(), 187);
    EXPECT_EQ(buf->ReadSamples(out, 100, false), 100);
    EXPECT_EQ(buf->SamplesAvailable(), 87);
    buf->Clear();
    EXPECT_EQ(buf->SamplesAvailable(), 0);
    buf->EndFrame(0x10000);
    ASSERT_EQ(buf->ReadSamples(out, 600, false), 187);
    for (int i = 0; i < 187; i++) ASSERT_EQ(out[i], 0) << "clear drops pending steps and the integrator";
    // A frame longer than the buffer holds gives no more than the buffer,
    // whatever its length.
    for (u32 time : {0x40000u, 0xFFFFFFFFu}) {
        buf->Clear();
        buf->EndFrame(time);
        EXPECT_EQ(buf->SamplesAvailable(), 512) << std::hex << time;
        EXPECT_EQ(buf->ReadSamples(out, 600, false), 512);
        EXPECT_EQ(buf->SamplesAvailable(), 0);
    }
    StepBuffer::Destroy(buf);
    StepBuffer::Destroy(nullptr);
    EXPECT_EQ(StepBuffer::Create(0), nullptr);
}

// ---------------------------------------------------------------------------
// The sound unit's output

std::vector<s16> DrainAll(SPU& spu) {
    std::vector<s16> out;
    s16 chunk[2 * 256];
    int n;
    while ((n = spu.ReadOutput(chunk, 256)) > 0) out.insert(out.end(), chunk, chunk + 2 * n);
    return out;
}

// A square wave on channel 8, so the output keeps changing.
std::unique_ptr<SoundTestConsole> MakeTone() {
    auto nds = MakeSoundConsole();
    nds->spu.Write16(0x04000504, 0x200);
    StartChannel(*nds, 8, kPsg | kDuty(3) | kVol(100) | kPan(40), 0, 0, 0, 0xFF00);
    return nds;
}

TEST(SpuOutput, OneSecondGivesTheOutputRate) {
    auto nds = MakeTone();
    size_t frames = 0;
    // 32,728.5 mix steps per second: two seconds are 65,457 steps.
    for (int i = 0; i < 65457; i++) {
        nds->spu.MixSample(512);
        if (i % 1000 == 0) frames += DrainAll(nds->spu).size() / 2;
    }
    nds->spu.FlushOutput();
    frames += DrainAll(nds->spu).size() / 2;
    EXPECT_NEAR(double(frames), 96000.0, 1.0);
}

TEST(SpuOutput, EachBlockYields187Or188Frames) {
    auto nds = MakeTone();
    EXPECT_EQ(nds->spu.ringCapacity, 2048);
    int total = 0;
    for (int block = 0; block < 40; block++) {
        for (int i = 0; i < 128; i++) nds->spu.MixSample(512);
        int n = int(DrainAll(nds->spu).size() / 2);
        EXPECT_TRUE(n == 187 || n == 188) << "block " << block << ": " << n;
        total += n;
    }
    EXPECT_NEAR(total, 40 * 65536 * 48000.0 / kTimerClock, 1.0);
}

TEST(SpuOutput, FramesFollowEmulatedTimeThroughTheScheduler) {
    auto nds = MakeTone();
    nds->Start();
    size_t frames = 0;
    for (int f = 0; f < 60; f++) {
        nds->RunFrame();
        frames += DrainAll(nds->spu).size() / 2;
    }
    // Event 1 fires every 1024 cycles from reset; the first step advances
    // nothing, every later one 512 timer ticks.
    u64 steps = nds->sysTimestamp / 1024;
    double ticks = double(steps - 1) * 512;
    EXPECT_NEAR(double(frames), ticks * 48000 / kTimerClock, 1.0);
}

TEST(SpuOutput, ConstantInputSettles) {
    struct Case {
        const char* name;
        u16 bias;
    };
    // Bias 0x200 with nothing playing is silence; bias 0 holds the output at
    // -32768, which the high-pass brings back to 0.
    for (const Case& c : {Case{"silence", 0x200}, Case{"held at -32768", 0}}) {
        auto nds = MakeSoundConsole();
        nds->spu.Write16(0x04000504, c.bias);
        std::vector<s16> out;
        for (int i = 0; i < 32728; i++) {
            nds->spu.MixSample(512);
            if (i % 1000 == 0) {
                std::vector<s16> part = DrainAll(nds->spu);
                out.insert(out.end(), part.begin(), part.end());
            }
        }
        ASSERT_GT(out.size(), 2u * 40000);
        for (size_t i = out.size() - 2 * 24000; i < out.size(); i++) ASSERT_EQ(out[i], 0) << c.name << " " << i;
        if (c.bias == 0) {
            EXPECT_LT(out[2 * 20], -25000) << "the step itself comes through";
        }
    }
}

TEST(SpuOutput, StalledConsumerKeepsTheNewestFrames) {
    auto stalled = MakeTone();
    auto drained = MakeTone();
    std::vector<s16> all;
    for (int i = 0; i < 128 * 30; i++) {
        stalled->spu.MixSample(512);
        drained->spu.MixSample(512);
        std::vector<s16> part = DrainAll(drained->spu);
        all.insert(all.end(), part.begin(), part.end());
        ASSERT_LE(stalled->spu.OutputAvailable(), 2047);
    }
    ASSERT_EQ(stalled->spu.OutputAvailable(), 2047);
    std::vector<s16> kept = DrainAll(stalled->spu);
    ASSERT_EQ(kept.size(), 2u * 2047);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.end() - 2 * 2047));
}

TEST(SpuOutput, ReadOutputCopiesWhatIsThere) {
    auto nds = MakeTone();
    s16 frames[2 * 400];
    EXPECT_EQ(nds->spu.ReadOutput(frames, 10), 0) << "empty ring";
    for (int i = 0; i < 128; i++) nds->spu.MixSample(512);
    int waiting = nds->spu.OutputAvailable();
    ASSERT_GT(waiting, 180);
    EXPECT_EQ(nds->spu.ReadOutput(frames, 0), 0);
    EXPECT_EQ(nds->spu.OutputAvailable(), waiting);
    EXPECT_EQ(nds->spu.ReadOutput(frames, 100), 100);
    EXPECT_EQ(nds->spu.ReadOutput(frames, 400), waiting - 100);
    EXPECT_EQ(nds->spu.OutputAvailable(), 0);

    for (int i = 0; i < 128; i++) nds->spu.MixSample(512);
    nds->Stop(Stop_External);
    EXPECT_EQ(nds->spu.OutputAvailable(), 0) << "stop empties the ring";
}

TEST(SpuOutput, ConstructionRateIsChecked) {
    for (double rate : {0.0, double(NAN), -48000.0}) {
        NdsArgs args;
        args.outputSampleRate = rate;
        NDS nds(std::move(args));
        EXPECT_EQ(nds.spu.outputRate, 48000.0) << rate;
        nds.Reset();
        EXPECT_EQ(nds.spu.ringCapacity, 2048);
    }
}

TEST(SpuOutput, RingControls) {
    auto nds = MakeTone();
    SPU& spu = nds->spu;
    for (int i = 0; i < 128 * 9; i++) spu.MixSample(512);
    ASSERT_GT(spu.OutputAvailable(), 1600);
    spu.SyncOutput(false);
    EXPECT_EQ(spu.OutputAvailable(), 1024) << "sync without waiting keeps half the ring";
    spu.SyncOutput(true);
    EXPECT_EQ(spu.OutputAvailable(), 1024) << "already at half: no wait";
    for (int i = 0; i < 128 * 9; i++) spu.MixSample(512);
    spu.TrimOutput();
    EXPECT_EQ(spu.OutputAvailable(), 1024) << "trim keeps the newest half";
    spu.DrainOutput();
    EXPECT_EQ(spu.OutputAvailable(), 0);

    // Half the input clock doubles the frames per block.
    spu.SetClockScale(0.5);
    for (int i = 0; i < 128; i++) spu.MixSample(512);
    EXPECT_NEAR(spu.OutputAvailable(), 2 * 65536 * 48000.0 / kTimerClock, 1.0);
    spu.SetClockScale(0.0);
    EXPECT_EQ(spu.clockScale, 0.5) << "a scale that would overrun the resampler is refused";
}

TEST(SpuOutput, RingCapacityFollowsTheRate) {
    struct Case {
        double rate;
        int capacity;
        double effectiveRate;
    };
    const Case cases[] =
        {
            {48000, 2048, 48000}, {22050, 1024, 22050}, {32768, 2048, 32768},
            {30720, 2048, 30720}, // 512 frames per 1/60 s, just over in single precision
            {96000, 4096, 96000}, {0, 2048, 48000},     {NAN, 2048, 48000},
            {-5, 2048, 48000},    {1e6, 8192, 128000},
        };
    for (const Case& c : cases) {
        auto nds = MakeTone();
        nds->spu.SetOutputRate(c.rate);
        EXPECT_EQ(nds->spu.ringCapacity, c.capacity) << c.rate;
        EXPECT_EQ(nds->spu.outputRate, c.effectiveRate) << c.rate;
        for (int i = 0; i < 128 * 4; i++) nds->spu.MixSample(512);
        int n = int(DrainAll(nds->spu).size() / 2);
        EXPECT_NEAR(n, 4 * 65536 * c.effectiveRate / kTimerClock, 1.5) << c.rate;
    }
}

} // namespace
} // namespace spu_output_test
} // namespace Tessarin

namespace Tessarin {
namespace spu_output_test {
namespace {

// AddDelta as the formula reads, tap by tap, for comparison with the
// multiply-add form the resampler uses for small deltas.
void ReferenceAddDelta(std::vector<s64>& acc, u64 factor, u64 offset, u32 time, s32 delta) {
    const StepKernelRows& k = StepKernel();
    u64 fixed = u64(time) * factor + offset;
    size_t base = size_t(fixed >> 52);
    int phase = int((fixed >> 47) & 31);
    s64 interp = s64((fixed >> 32) & 0x7FFF);
    s64 delta2 = (delta * interp) >> 15;
    s64 delta1 = delta - delta2;
    for (int i = 0; i < 8; i++) acc[base + i] += k[phase][i] * delta1 + k[phase + 1][i] * delta2;
    for (int i = 0; i < 8; i++) acc[base + 8 + i] += k[32 - phase][7 - i] * delta1 + k[31 - phase][7 - i] * delta2;
}

TEST(StepBuffer, AddDeltaMatchesTheFormula) {
    StepBuffer* buf = StepBuffer::Create(512);
    buf->SetRates(kTimerClock, 48000);
    std::vector<s64> acc(512 + kStepBufferExtra, 0);
    u32 seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245 + 12345; };
    const s32 deltas[] = {1, -1, 32767, -32768, 32768, -32769, 65535, -65535, 12345, -4321};
    for (int i = 0; i < 400; i++) {
        u32 time = next() % 0x10000;
        s32 delta = i < 10 ? deltas[i] : s32(next() % 131071) - 65535;
        buf->AddDelta(time, delta);
        ReferenceAddDelta(acc, buf->factor, buf->offset, time, delta);
    }
    for (size_t i = 0; i < acc.size(); i++) ASSERT_EQ(buf->Buffer()[i], s32(u32(u64(acc[i])))) << i;
    StepBuffer::Destroy(buf);
}

} // namespace
} // namespace spu_output_test
} // namespace Tessarin
