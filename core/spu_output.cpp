// The sound unit's output side: the band-limited resampler (StepBuffer) that
// converts the console's sample rate to the host's, and the ring of stereo
// frames the front end drains.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/nds.h"
#include "core/spu.h"

namespace Tessarin {
namespace {

constexpr u64 kTimeUnit = u64(1) << kStepTimeBits;
constexpr u64 kTimeMask = kTimeUnit - 1;

// The channel timers tick at half the 33,513,982 Hz system clock.
constexpr double kTimerClock = 16756991.0;
// One block of up to 0x10000 + 511 ticks must fit the resampler's 512
// samples, which caps the output rate a little above this.
constexpr double kMaxOutputRate = 128000.0;
constexpr s32 kResamplerSize = 512;

// s32 accumulation that wraps like the hardware adder instead of overflowing.
inline s32 WrapAdd(s32 a, s64 b) { return s32(u32(a) + u32(u64(b))); }

} // namespace

// ---------------------------------------------------------------------------
// StepBuffer

StepBuffer* StepBuffer::Create(s32 size) {
    if (size <= 0) return nullptr;
    size_t bytes = sizeof(StepBuffer) + sizeof(s32) * size_t(size + kStepBufferExtra);
    void* mem = ::operator new(bytes, std::nothrow);
    if (!mem) return nullptr;
    StepBuffer* buf = static_cast<StepBuffer*>(mem);
    buf->factor = u64(1) << 32;
    buf->offset = u64(1) << 31;
    buf->available = 0;
    buf->size = size;
    buf->integrator = 0;
    std::memset(buf->Buffer(), 0, sizeof(s32) * size_t(size + kStepBufferExtra));
    return buf;
}

void StepBuffer::Destroy(StepBuffer* buf) {
    if (buf) ::operator delete(buf);
}

void StepBuffer::Clear() {
    offset = factor / 2;
    available = 0;
    integrator = 0;
    std::memset(Buffer(), 0, sizeof(s32) * size_t(size + kStepBufferExtra));
}

void StepBuffer::SetRates(double clockRate, double sampleRate) {
    double f = std::ldexp(sampleRate / clockRate, kStepTimeBits);
    factor = u64(f);
    if (double(factor) < f) factor++;
}

s32 StepBuffer::ClocksNeeded(s32 samples) const {
    u64 needed = u64(samples) * kTimeUnit;
    if (needed < offset) return 0;
    return s32((needed - offset + factor - 1) / factor);
}

void StepBuffer::AddDelta(u32 time, s32 delta) {
    u64 fixed = u64(time) * factor + offset;
    u64 base = u64(available) + (fixed >> kStepTimeBits);
    // Only reachable with rates outside the supported range; never write past
    // the buffer.
    if (base + 2 * kStepHalfWidth > u64(size + kStepBufferExtra)) return;
    s32* out = Buffer() + base;
    int phase = int((fixed >> (kStepTimeBits - kStepPhaseBits)) & (kStepPhaseCount - 1));
    s64 interp = s64((fixed >> (kStepTimeBits - kStepPhaseBits - kStepDeltaBits)) & 0x7FFF);
    // delta1 and delta2 share delta's sign and add up to it, so each tap's
    // pair of products stays within 21022 x 65535: 32-bit products suffice.
    s32 delta2 = s32((s64(delta) * interp) >> kStepDeltaBits);
    s32 delta1 = delta - delta2;

#if defined(__SSE2__)
    // With |delta| within 16 bits so are delta1 and delta2, and each tap is one
    // 16-bit multiply-add of (weight at p, weight at p + 1) by (delta1, delta2).
    if (delta >= -32768 && delta <= 32767) {
        const s16* pairs = &StepKernelPaired().taps[phase][0][0];
        __m128i d = _mm_set1_epi32(s32(u32(u16(delta1)) | (u32(u16(delta2)) << 16)));
        for (int q = 0; q < 4; q++) {
            __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(pairs + 8 * q));
            __m128i* o = reinterpret_cast<__m128i*>(out + 4 * q);
            _mm_storeu_si128(o, _mm_add_epi32(_mm_loadu_si128(o), _mm_madd_epi16(w, d)));
        }
        return;
    }
#endif

    const StepKernelRows& k = StepKernel();
    const s16* in = k[phase];
    const s16* in2 = k[phase + 1];
    for (int i = 0; i < kStepHalfWidth; i++) out[i] = s32(u32(out[i]) + u32(in[i] * delta1 + in2[i] * delta2));

    const s16* rev = k[kStepPhaseCount - phase];
    const s16* rev2 = k[kStepPhaseCount - 1 - phase];
    for (int i = 0; i < kStepHalfWidth; i++)
        out[kStepHalfWidth + i] = s32(u32(out[kStepHalfWidth + i]) + u32(rev[7 - i] * delta1 + rev2[7 - i] * delta2));
}

void StepBuffer::AddDeltaFast(u32 time, s32 delta) {
    u64 fixed = u64(time) * factor + offset;
    u64 base = u64(available) + (fixed >> kStepTimeBits);
    if (base + 2 * kStepHalfWidth > u64(size + kStepBufferExtra)) return;
    s32* out = Buffer() + base;
    s64 interp = s64((fixed >> (kStepTimeBits - kStepDeltaBits)) & 0x7FFF);
    s64 d2 = s64(delta) * interp;
    out[7] = WrapAdd(out[7], s64(delta) * 32768 - d2);
    out[8] = WrapAdd(out[8], d2);
}

void StepBuffer::EndFrame(u32 time) {
    u64 off = u64(time) * factor + offset;
    // Samples past the buffer's end are dropped, as their steps were: a
    // frame longer than the buffer holds (a damaged state's timing) must not
    // make the reads run past it.
    available = s32(std::min(u64(available) + (off >> kStepTimeBits), u64(size)));
    offset = off & kTimeMask;
}

s32 StepBuffer::ReadSamples(s16* out, s32 count, bool stereo) {
    s32 n = std::min(count, available);
    if (n <= 0) return 0;
    int step = stereo ? 2 : 1;
    s32 sum = integrator;
    s32* in = Buffer();
    for (s32 i = 0; i < n; i++) {
        s32 s = sum >> kStepDeltaBits;
        if (s != s16(s)) s = (sum >> 31) ^ 0x7FFF;
        *out = s16(s);
        out += step;
        sum = WrapAdd(sum, s64(in[i]) - s64(s) * (1 << (kStepDeltaBits - kStepBassShift)));
    }
    integrator = sum;
    available -= n;
    std::memmove(in, in + n, sizeof(s32) * size_t(available + kStepBufferExtra));
    std::memset(in + available + kStepBufferExtra, 0, sizeof(s32) * size_t(n));
    return n;
}

// ---------------------------------------------------------------------------
// Sound-unit output

void SPU::ResetOutput() {
    PlatformMutexLock(ringMutex);
    if (blipLeft) {
        blipLeft->SetRates(kTimerClock * clockScale, outputRate);
        blipRight->SetRates(kTimerClock * clockScale, outputRate);
    }

    double frameFrames = std::ceil(outputRate * double(1.0f / 60.0f));
    int n = 512;
    while (n < frameFrames) n *= 2;
    int capacity = 2 * n;
    if (capacity != ringCapacity) {
        delete[] ring;
        ring = new (std::nothrow) s16[size_t(2) * capacity];
        if (ring) {
            ringCapacity = capacity;
        } else {
            PlatformLog(LogError, "SPU: out of memory for the output ring, sound is off\n");
            ringCapacity = 0;
        }
    }
    if (ring) std::memset(ring, 0, sizeof(s16) * 2 * size_t(ringCapacity));
    ringWrite = ringRead = 0;
    PlatformMutexUnlock(ringMutex);
}

double SPU::CheckedOutputRate(double rate, double fallback) {
    if (!(rate > 0.0) || !std::isfinite(rate)) {
        PlatformLog(LogWarn, "SPU: invalid output rate %f, using %f Hz\n", rate, fallback);
        return fallback;
    }
    if (rate > kMaxOutputRate) {
        PlatformLog(LogWarn, "SPU: output rate %f Hz too high, using %f Hz\n", rate, kMaxOutputRate);
        return kMaxOutputRate;
    }
    return rate;
}

void SPU::SetOutputRate(double rate) {
    outputRate = CheckedOutputRate(rate, outputRate);
    ResetOutput();
}

void SPU::SetClockScale(double scale) {
    // A slower input clock raises the output samples per block; keep a block
    // inside the resampler.
    double lowest = outputRate / kMaxOutputRate;
    if (!(scale >= lowest) || !std::isfinite(scale)) {
        PlatformLog(LogWarn, "SPU: clock scale %f out of range, ignored\n", scale);
        return;
    }
    if (blipLeft) {
        blipLeft->SetRates(kTimerClock * scale, outputRate);
        blipRight->SetRates(kTimerClock * scale, outputRate);
    }
    clockScale = scale;
}

int SPU::OutputAvailable() {
    PlatformMutexLock(ringMutex);
    u32 units = ringWrite - ringRead;
    if (ringWrite < ringRead) units += 2 * u32(ringCapacity);
    PlatformMutexUnlock(ringMutex);
    return int(units / 2);
}

int SPU::ReadOutput(s16* frames, int count) {
    PlatformMutexLock(ringMutex);
    int copied = 0;
    u32 wrap = 2 * u32(ringCapacity);
    u32 read = ringRead;
    while (copied < count && read != ringWrite) {
        frames[2 * copied] = ring[read];
        frames[2 * copied + 1] = ring[read + 1];
        read += 2;
        if (read == wrap) read = 0;
        copied++;
    }
    ringRead = read;
    PlatformMutexUnlock(ringMutex);
    return copied;
}

void SPU::FlushOutput() {
    if (!blipLeft) {
        resamplerTime = 0;
        return;
    }
    blipLeft->EndFrame(resamplerTime);
    blipRight->EndFrame(resamplerTime);
    resamplerTime = 0;

    s16 frames[2 * (kResamplerSize + kStepBufferExtra)];
    s32 n = std::min(blipLeft->SamplesAvailable(), kResamplerSize + kStepBufferExtra);
    blipLeft->ReadSamples(frames, n, true);
    blipRight->ReadSamples(frames + 1, n, true);

    PlatformMutexLock(ringMutex);
    if (ringCapacity > 0) {
        u32 wrap = 2 * u32(ringCapacity);
        for (s32 i = 0; i < n; i++) {
            ring[ringWrite] = frames[2 * i];
            ring[ringWrite + 1] = frames[2 * i + 1];
            ringWrite += 2;
            if (ringWrite == wrap) ringWrite = 0;
            // A stalled consumer loses the oldest frame, never the newest.
            if (ringWrite == ringRead) {
                ringRead += 2;
                if (ringRead == wrap) ringRead = 0;
            }
        }
    }
    PlatformMutexUnlock(ringMutex);
}

void SPU::FeedResampler(u32 ticks, s16 left, s16 right) {
    resamplerTime += ticks;
    if (blipLeft) {
        if (left != lastLeft) blipLeft->AddDelta(resamplerTime, left - lastLeft);
        if (right != lastRight) blipRight->AddDelta(resamplerTime, right - lastRight);
    }
    lastLeft = left;
    lastRight = right;
    if (resamplerTime >= 0x10000) FlushOutput();
}

void SPU::TrimOutput() {
    PlatformMutexLock(ringMutex);
    if (ringCapacity > 0) {
        u32 wrap = 2 * u32(ringCapacity);
        ringRead = (ringWrite + wrap - u32(ringCapacity)) % wrap;
    }
    PlatformMutexUnlock(ringMutex);
}

void SPU::DrainOutput() {
    PlatformMutexLock(ringMutex);
    ringWrite = ringRead = 0;
    PlatformMutexUnlock(ringMutex);
}

void SPU::SyncOutput(bool wait) {
    int half = ringCapacity / 2;
    if (wait) {
        while (OutputAvailable() > half) std::this_thread::yield();
        return;
    }
    PlatformMutexLock(ringMutex);
    u32 wrap = 2 * u32(ringCapacity);
    u32 units = ringWrite - ringRead;
    if (ringWrite < ringRead) units += wrap;
    if (wrap > 0 && int(units / 2) > half) ringRead = (ringWrite + wrap - 2 * u32(half)) % wrap;
    PlatformMutexUnlock(ringMutex);
}

} // namespace Tessarin
