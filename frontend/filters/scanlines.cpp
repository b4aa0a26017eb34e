// Scanlines: sharp horizontal scaling, then each output row lit by a Gaussian
// around the nearest source rows that widens with the row's brightness.
#include <algorithm>
#include <cmath>
#include <mutex>

#include <emmintrin.h>

#include "frontend/filters/filters.h"

namespace Fen {

namespace {

float gScanTable[33][32]; // [distance in 1/32 rows][brightness class]
std::once_flag gScanTableOnce;

void BuildScanTable() {
    for (int d = 0; d <= 32; d++)
        for (int l = 0; l < 32; l++) {
            double sigma = 0.3 + 0.12 * l / 32.0;
            double x = d / 32.0;
            gScanTable[d][l] = static_cast<float>(std::exp(-(x * x) / (2 * sigma * sigma)) / (sigma * 2.5066283));
        }
}

thread_local std::vector<u32> tIntermediate;

// One source row widened to the output width, with each pixel's brightness
// class in its top byte. Channels and weights fit in 16 bits, so SSE2's
// multiply-add mixes four pixels at once exactly as in integers; the class's
// division by 80 is a multiply by 13108 and a shift by 20, exact for sums
// below 16384 (they stay below 2551).
void WidenScanlineRow(const u32* src, u32* dst, const SharpSample* cols, const u32* weightPairs, int n) {
    int j = 0;
    const __m128i byte = _mm_set1_epi32(0xFF), divide80 = _mm_set1_epi32(13108);
    for (; j + 4 <= n; j += 4) {
        const __m128i l =
            _mm_setr_epi32(static_cast<int>(src[cols[j].first]), static_cast<int>(src[cols[j + 1].first]),
                           static_cast<int>(src[cols[j + 2].first]), static_cast<int>(src[cols[j + 3].first]));
        const __m128i r =
            _mm_setr_epi32(static_cast<int>(src[cols[j].second]), static_cast<int>(src[cols[j + 1].second]),
                           static_cast<int>(src[cols[j + 2].second]), static_cast<int>(src[cols[j + 3].second]));
        const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weightPairs + j));
        __m128i rgb[3];
        for (int k = 0; k < 3; k++) {
            const __m128i count = _mm_cvtsi32_si128(16 - 8 * k);
            const __m128i pair = _mm_or_si128(_mm_and_si128(_mm_srl_epi32(l, count), byte),
                                              _mm_slli_epi32(_mm_and_si128(_mm_srl_epi32(r, count), byte), 16));
            rgb[k] = _mm_srli_epi32(_mm_madd_epi16(pair, weights), 8);
        }
        const __m128i red3 = _mm_add_epi32(_mm_slli_epi32(rgb[0], 1), rgb[0]);
        const __m128i green6 = _mm_add_epi32(_mm_slli_epi32(rgb[1], 2), _mm_slli_epi32(rgb[1], 1));
        const __m128i sum = _mm_add_epi32(_mm_add_epi32(red3, green6), rgb[2]);
        const __m128i cls = _mm_srli_epi32(_mm_madd_epi16(sum, divide80), 20);
        const __m128i px = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(rgb[0], 16), _mm_slli_epi32(rgb[1], 8)),
                                        _mm_or_si128(rgb[2], _mm_slli_epi32(cls, 24)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), px);
    }
    for (; j < n; j++) {
        const SharpSample& s = cols[j];
        u32 l = src[s.first], r = src[s.second];
        int c = s.weight;
        u32 px = 0;
        int rgb[3];
        for (int k = 0; k < 3; k++) {
            int shift = 16 - 8 * k;
            int v = (int((r >> shift) & 0xFF) * c + int((l >> shift) & 0xFF) * (256 - c)) >> 8;
            rgb[k] = v;
            px |= u32(v) << shift;
        }
        u32 cls = (3 * rgb[0] + 6 * rgb[1] + rgb[2]) / 80;
        dst[j] = px | cls << 24;
    }
}

// One output row from its two source rows. Channels and weights fit in 16
// bits (at most 255 and 1361), so SSE2's multiply-add forms both products
// and their sum per channel for four pixels at once, exactly as in integers.
void MixScanlineRow(u32* dst, const u32* upper, const u32* lower, const int* upperWeight, const int* lowerWeight,
                    int n) {
    int j = 0;
    const __m128i byte = _mm_set1_epi32(0xFF), cap = _mm_set1_epi32(255);
    for (; j + 4 <= n; j += 4) {
        const __m128i pu = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + j));
        const __m128i pl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + j));
        // Lane k: upper weight in the low half, lower weight in the high half.
        const __m128i weights =
            _mm_setr_epi32(upperWeight[upper[j] >> 24] | lowerWeight[lower[j] >> 24] << 16,
                           upperWeight[upper[j + 1] >> 24] | lowerWeight[lower[j + 1] >> 24] << 16,
                           upperWeight[upper[j + 2] >> 24] | lowerWeight[lower[j + 2] >> 24] << 16,
                           upperWeight[upper[j + 3] >> 24] | lowerWeight[lower[j + 3] >> 24] << 16);
        __m128i px = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        for (int shift = 0; shift <= 16; shift += 8) {
            const __m128i count = _mm_cvtsi32_si128(shift);
            const __m128i pair = _mm_or_si128(_mm_and_si128(_mm_srl_epi32(pu, count), byte),
                                              _mm_slli_epi32(_mm_and_si128(_mm_srl_epi32(pl, count), byte), 16));
            const __m128i v = _mm_srli_epi32(_mm_madd_epi16(pair, weights), 10);
            // v is below 2^16, so a 16-bit minimum caps it.
            px = _mm_or_si128(px, _mm_sll_epi32(_mm_min_epi16(v, cap), count));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), px);
    }
    for (; j < n; j++) {
        const u32 pu = upper[j], pl = lower[j];
        const int wu = upperWeight[pu >> 24], wl = lowerWeight[pl >> 24];
        u32 px = 0xFF000000;
        for (int shift = 0; shift <= 16; shift += 8) {
            int v = (int((pu >> shift) & 0xFF) * wu + int((pl >> shift) & 0xFF) * wl) >> 10;
            px |= u32(std::min(v, 255)) << shift;
        }
        dst[j] = px;
    }
}

} // namespace

void FilterScanlines(const u32* input, int w, int h, u32* output, int outH, int outW) {
    FilterScanlinesThen(input, w, h, output, outH, outW, nullptr);
}

void FilterScanlinesThen(const u32* input, int w, int h, u32* output, int outH, int outW,
                         const std::function<void(int, u32*)>& rowDone) {
    std::call_once(gScanTableOnce, BuildScanTable);
    std::vector<u32>& mid = tIntermediate;
    mid.resize(static_cast<size_t>(outW) * h);

    std::vector<SharpSample> cols(outW);
    for (int j = 0; j < outW; j++) cols[j] = SharpLinear(j, outW, w);

    // Both weights of each column as 16-bit halves: left in the low one.
    std::vector<u32> weightPairs(outW);
    for (int j = 0; j < outW; j++) weightPairs[j] = u32(256 - cols[j].weight) | u32(cols[j].weight) << 16;

    RunBands(h, [&](int begin, int end) {
        for (int y = begin; y < end; y++)
            WidenScanlineRow(input + static_cast<size_t>(y) * w, mid.data() + static_cast<size_t>(y) * outW,
                             cols.data(), weightPairs.data(), outW);
    });

    RunBands(outH, [&](int begin, int end) {
        for (int i = begin; i < end; i++) {
            double y = (i + 0.5) * h / outH - 0.5;
            int u = static_cast<int>(std::floor(y));
            int d = static_cast<int>((y - u) * 32 + 0.5);
            d = std::clamp(d, 0, 32);
            // A missing neighbour row contributes nothing: it reads the other
            // row with zero weights, so every pixel takes the same path.
            const u32* lower = mid.data() + static_cast<size_t>(std::min(u + 1, h - 1)) * outW;
            const u32* upper = u >= 0 ? mid.data() + static_cast<size_t>(u) * outW : lower;
            // The row's two fixed-point weights for each brightness class,
            // once per row instead of once per pixel.
            int upperWeight[32], lowerWeight[32];
            for (int l = 0; l < 32; l++) {
                upperWeight[l] = u >= 0 ? static_cast<int>(gScanTable[d][l] * 1024) : 0;
                lowerWeight[l] = u + 1 < h ? static_cast<int>(gScanTable[32 - d][l] * 1024) : 0;
            }
            u32* dst = output + static_cast<size_t>(i) * outW;
            MixScanlineRow(dst, upper, lower, upperWeight, lowerWeight, outW);
            if (rowDone) rowDone(i, dst);
        }
    });
}

} // namespace Fen
