// Scanlines: sharp horizontal scaling, then each output row lit by a Gaussian
// around the nearest source rows that widens with the row's brightness.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "frontend/filters/filters.h"

namespace Fen {

namespace {

float gScanTable[33][32];  // [distance in 1/32 rows][brightness class]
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

} // namespace

void FilterScanlines(const u32* input, int w, int h, u32* output, int outH, int outW) {
    std::call_once(gScanTableOnce, BuildScanTable);
    std::vector<u32>& mid = tIntermediate;
    mid.resize(static_cast<size_t>(outW) * h);

    std::vector<SharpSample> cols(outW);
    for (int j = 0; j < outW; j++) cols[j] = SharpLinear(j, outW, w);

    RunBands(h, [&](int begin, int end) {
        for (int y = begin; y < end; y++) {
            const u32* src = input + static_cast<size_t>(y) * w;
            u32* dst = mid.data() + static_cast<size_t>(y) * outW;
            for (int j = 0; j < outW; j++) {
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
    });

    RunBands(outH, [&](int begin, int end) {
        for (int i = begin; i < end; i++) {
            double y = (i + 0.5) * h / outH - 0.5;
            int u = static_cast<int>(std::floor(y));
            int d = static_cast<int>((y - u) * 32 + 0.5);
            d = std::clamp(d, 0, 32);
            const u32* upper = u >= 0 ? mid.data() + static_cast<size_t>(u) * outW : nullptr;
            const bool hasLower = u + 1 < h;
            const u32* lower = mid.data() + static_cast<size_t>(std::min(u + 1, h - 1)) * outW;
            u32* dst = output + static_cast<size_t>(i) * outW;
            // The row's two fixed-point weights for each brightness class,
            // once per row instead of once per pixel.
            int upperWeight[32], lowerWeight[32];
            for (int l = 0; l < 32; l++) {
                upperWeight[l] = static_cast<int>(gScanTable[d][l] * 1024);
                lowerWeight[l] = static_cast<int>(gScanTable[32 - d][l] * 1024);
            }
            for (int j = 0; j < outW; j++) {
                int wu = 0, wl = 0;
                u32 pu = 0, pl = 0;
                if (upper) {
                    pu = upper[j];
                    wu = upperWeight[pu >> 24];
                }
                if (hasLower) {
                    pl = lower[j];
                    wl = lowerWeight[pl >> 24];
                }
                u32 px = 0xFF000000;
                for (int shift = 0; shift <= 16; shift += 8) {
                    int v = (int((pu >> shift) & 0xFF) * wu + int((pl >> shift) & 0xFF) * wl) >> 10;
                    px |= u32(std::min(v, 255)) << shift;
                }
                dst[j] = px;
            }
        }
    });
}

} // namespace Fen
