// Glow: the scanline image with a soft bloom of the source mixed in.
#include <algorithm>
#include <cmath>

#include <emmintrin.h>

#include "frontend/filters/filters.h"

namespace Fen {

namespace {

constexpr float kBlur[11] = {0.004687858f, 0.018800149f, 0.05537409f, 0.119787194f, 0.19031484f, 0.22207181f,
                             0.19031484f,  0.119787194f, 0.05537409f, 0.018800149f, 0.004687858f};

// Three float planes with a five-pixel border of clamped edge values, so
// the blur's inner loops run without bounds checks.
thread_local std::vector<float> tPlanes[3], tBlurred[3];
// The bloom widened to the output width, one row per source row.
thread_local std::vector<float> tWide[3];

// One output row of the blur: dst[x] = sum over t of taps[t][x] * kBlur[t],
// summed in tap order from zero. Four columns at a time in SSE2; the order of
// the additions per pixel is the same as in the scalar tail.
void BlurRow(const float* const taps[11], float* dst, int w) {
    int x = 0;
    for (; x + 4 <= w; x += 4) {
        __m128 sum = _mm_setzero_ps();
        for (int t = 0; t < 11; t++)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(taps[t] + x), _mm_set1_ps(kBlur[t])));
        _mm_storeu_ps(dst + x, sum);
    }
    for (; x < w; x++) {
        float sum = 0;
        for (int t = 0; t < 11; t++) sum += taps[t][x] * kBlur[t];
        dst[x] = sum;
    }
}

void BlurRows(const float* src, float* dst, int w, int rowBegin, int rowEnd, int stride) {
    for (int y = rowBegin; y < rowEnd; y++) {
        const float* s = src + static_cast<size_t>(y + 5) * stride;
        const float* taps[11];
        for (int t = 0; t < 11; t++) taps[t] = s + t;
        BlurRow(taps, dst + static_cast<size_t>(y + 5) * stride + 5, w);
    }
}

void BlurColumns(const float* src, float* dst, int w, int rowBegin, int rowEnd, int stride) {
    for (int y = rowBegin; y < rowEnd; y++) {
        const float* taps[11];
        for (int t = 0; t < 11; t++) taps[t] = src + static_cast<size_t>(y + t) * stride + 5;
        BlurRow(taps, dst + static_cast<size_t>(y + 5) * stride + 5, w);
    }
}

// Copies the edge values of the interior into the border.
void ClampBorder(float* plane, int w, int h, int stride, bool rows) {
    if (rows) {
        for (int y = 0; y < h; y++) {
            float* r = plane + static_cast<size_t>(y + 5) * stride;
            for (int x = 0; x < 5; x++) {
                r[x] = r[5];
                r[w + 5 + x] = r[w + 4];
            }
        }
    } else {
        for (int y = 0; y < 5; y++) {
            std::copy_n(plane + 5 * static_cast<size_t>(stride), stride, plane + static_cast<size_t>(y) * stride);
            std::copy_n(plane + static_cast<size_t>(h + 4) * stride, stride,
                        plane + static_cast<size_t>(h + 5 + y) * stride);
        }
    }
}

// Mixes one output row: 3/4 of the scanline pixel already in dst and 1/4 of
// the bloom interpolated between two widened rows. Four pixels at a time in
// SSE2, with the same single-precision operations in the same order as the
// scalar tail, so every pixel comes out the same either way.
void MixGlowRow(u32* dst, const float* const upper[3], const float* const lower[3], float fy, int n) {
    const float fUpper = 1 - fy;
    int j = 0;
    const __m128 vUpper = _mm_set1_ps(fUpper), vLower = _mm_set1_ps(fy);
    const __m128 vScan = _mm_set1_ps(0.75f), vGlow = _mm_set1_ps(0.25f), vHalf = _mm_set1_ps(0.5f);
    const __m128 vMax = _mm_set1_ps(255.0f);
    const __m128i vByte = _mm_set1_epi32(0xFF);
    for (; j + 4 <= n; j += 4) {
        const __m128i scan = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + j));
        __m128i px = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        for (int c = 0; c < 3; c++) {
            const __m128i count = _mm_cvtsi32_si128(16 - 8 * c);
            __m128 glow = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(upper[c] + j), vUpper),
                                     _mm_mul_ps(_mm_loadu_ps(lower[c] + j), vLower));
            __m128 s = _mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(scan, count), vByte));
            __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(s, vScan), _mm_mul_ps(glow, vGlow)), vHalf);
            // Capping before truncation equals capping after it for v >= 0.
            px = _mm_or_si128(px, _mm_sll_epi32(_mm_cvttps_epi32(_mm_min_ps(v, vMax)), count));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), px);
    }
    for (; j < n; j++) {
        const u32 scan = dst[j];
        u32 px = 0xFF000000;
        for (int c = 0; c < 3; c++) {
            const int shift = 16 - 8 * c;
            float glow = upper[c][j] * fUpper + lower[c][j] * fy;
            float v = float((scan >> shift) & 0xFF) * 0.75f + glow * 0.25f + 0.5f;
            px |= u32(std::min(static_cast<int>(v), 255)) << shift;
        }
        dst[j] = px;
    }
}

} // namespace

void FilterGlow(const u32* input, int w, int h, u32* output, int outH, int outW) {
    const int stride = w + 10;
    const size_t planeSize = static_cast<size_t>(stride) * (h + 10);
    float* planes[3];
    float* blurred[3];
    for (int c = 0; c < 3; c++) {
        // Every value the passes read is written first (the corners of the
        // border are copied but never read), so the planes need no clearing.
        tPlanes[c].resize(planeSize);
        tBlurred[c].resize(planeSize);
        planes[c] = tPlanes[c].data();
        blurred[c] = tBlurred[c].data();
        const int shift = 16 - 8 * c;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                planes[c][static_cast<size_t>(y + 5) * stride + x + 5] =
                    float((input[static_cast<size_t>(y) * w + x] >> shift) & 0xFF);
        ClampBorder(planes[c], w, h, stride, true);
    }
    // The blur is the costliest pass at this size, so it is split into row
    // bands like the others; the result is the same.
    RunBands(h, [&](int begin, int end) {
        for (int c = 0; c < 3; c++) BlurRows(planes[c], blurred[c], w, begin, end, stride);
    });
    for (int c = 0; c < 3; c++) ClampBorder(blurred[c], w, h, stride, false);
    // The band threads read the worker thread's planes.
    const float* bloom[3] = {tPlanes[0].data(), tPlanes[1].data(), tPlanes[2].data()};

    struct Tap {
        int a, b;
        float f;
    };
    std::vector<Tap> colTaps(outW);
    for (int j = 0; j < outW; j++) {
        double x = (j + 0.5) * w / outW - 0.5;
        int x0 = static_cast<int>(std::floor(x));
        colTaps[j] = {std::clamp(x0, 0, w - 1), std::clamp(x0 + 1, 0, w - 1), static_cast<float>(x - x0)};
    }

    // Each source row of the bloom feeds about three output rows: widen every
    // row to the output width once, as soon as its band has blurred it, so
    // the per-pixel work below is a plain vertical mix of contiguous rows.
    const size_t wideSize = static_cast<size_t>(outW) * h;
    for (int c = 0; c < 3; c++) tWide[c].resize(wideSize);
    float* wide[3] = {tWide[0].data(), tWide[1].data(), tWide[2].data()};
    RunBands(h, [&](int begin, int end) {
        for (int c = 0; c < 3; c++) {
            BlurColumns(blurred[c], planes[c], w, begin, end, stride);
            for (int y = begin; y < end; y++) {
                const float* src = bloom[c] + static_cast<size_t>(y + 5) * stride + 5;
                float* dst = wide[c] + static_cast<size_t>(y) * outW;
                for (int j = 0; j < outW; j++) {
                    const Tap& t = colTaps[j];
                    dst[j] = src[t.a] * (1 - t.f) + src[t.b] * t.f;
                }
            }
        }
    });

    // The scanline image, each row mixed with the bloom as soon as it is done.
    FilterScanlinesThen(input, w, h, output, outH, outW, [&](int i, u32* dst) {
        double y = (i + 0.5) * h / outH - 0.5;
        int y0 = static_cast<int>(std::floor(y));
        const float fy = static_cast<float>(y - y0);
        int ya = std::clamp(y0, 0, h - 1), yb = std::clamp(y0 + 1, 0, h - 1);
        const float* upper[3];
        const float* lower[3];
        for (int c = 0; c < 3; c++) {
            upper[c] = wide[c] + static_cast<size_t>(ya) * outW;
            lower[c] = wide[c] + static_cast<size_t>(yb) * outW;
        }
        MixGlowRow(dst, upper, lower, fy, outW);
    });
}

} // namespace Fen
