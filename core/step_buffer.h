// StepBuffer: a band-limited step synthesiser that resamples one side of the
// sound unit's output to the host rate. Input changes are added as scaled
// copies of a band-limited step; reading integrates them back into samples.
#pragma once

#include "core/types.h"

namespace Tessarin {

constexpr int kStepTimeBits = 52;
constexpr int kStepPhaseBits = 5;
constexpr int kStepPhaseCount = 1 << kStepPhaseBits;
constexpr int kStepHalfWidth = 8;
constexpr int kStepDeltaBits = 15;
constexpr int kStepBassShift = 9;
// Kernel taps plus two spare entries past the last readable sample.
constexpr int kStepBufferExtra = 18;

// 33 rows of 8 taps: row p is the left half of the step at phase p; the right
// half is row 32 - p read backwards. Every phase's 16 taps sum to 32768.
using StepKernelRows = s16[kStepPhaseCount + 1][kStepHalfWidth];
const StepKernelRows& StepKernel();

// The same kernel arranged for AddDelta's multiply-add: for each phase p, the
// 16 taps as (weight at p, weight at p + 1) pairs, left half then right half.
struct alignas(16) StepKernelPairs {
    s16 taps[kStepPhaseCount][2 * kStepHalfWidth][2];
};
const StepKernelPairs& StepKernelPaired();

struct StepBuffer {
    u64 factor;
    u64 offset;
    s32 available;
    s32 size;
    s32 integrator;
    // The accumulation buffer, size + kStepBufferExtra entries, follows the
    // header in the same allocation.
    s32* Buffer() { return reinterpret_cast<s32*>(this + 1); }

    // Null when the allocation fails.
    static StepBuffer* Create(s32 size);
    static void Destroy(StepBuffer* buf);

    void Clear();
    void SetRates(double clockRate, double sampleRate);
    s32 ClocksNeeded(s32 samples) const;
    void AddDelta(u32 time, s32 delta);
    void AddDeltaFast(u32 time, s32 delta);
    void EndFrame(u32 time);
    s32 SamplesAvailable() const { return available; }
    s32 ReadSamples(s16* out, s32 count, bool stereo);
};

} // namespace Tessarin
