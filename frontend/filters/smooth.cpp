// Smooth: sharp bilinear scaling; the DS-screen variant darkens a one-pixel
// grid between source pixels once the scale is 3 or more.
#include <cmath>

#include "frontend/filters/filters.h"

namespace Fen {

using u64 = std::uint64_t;

namespace {

// True when the output coordinate lies within half an output pixel of a
// source pixel boundary.
bool NearBoundary(int i, int outSize, int srcSize) {
    double pos = (i + 0.5) * srcSize / outSize;
    double f = pos - std::floor(pos);
    return std::min(f, 1 - f) < 0.5 * srcSize / outSize;
}

} // namespace

// Horizontally mixed source rows: red and blue in one 64-bit word (lanes at
// bits 32 and 0), green in another, each channel scaled by 256.
struct MixedPixel {
    u64 rb;
    u64 g;
};

thread_local std::vector<MixedPixel> tMixed;

void FilterSmooth(const u32* input, int w, int h, u32* output, int outH, int outW, bool pixelGrid) {
    std::vector<SharpSample> cols(outW);
    std::vector<unsigned char> colGrid(outW);
    const bool gridCols = pixelGrid && static_cast<double>(outW) / w >= 3;
    const bool gridRows = pixelGrid && static_cast<double>(outH) / h >= 3;
    for (int j = 0; j < outW; j++) {
        cols[j] = SharpLinear(j, outW, w);
        colGrid[j] = gridCols && NearBoundary(j, outW, w);
    }

    // The four-pixel weights (256 - c)(256 - u) ... factor into a horizontal
    // mix per source row and a vertical mix per output row; the sums are the
    // same, so the result is exact.
    std::vector<MixedPixel>& mixed = tMixed;
    mixed.resize(static_cast<size_t>(h) * outW);
    RunBands(h, [&](int begin, int end) {
        for (int y = begin; y < end; y++) {
            const u32* src = input + static_cast<size_t>(y) * w;
            MixedPixel* dst = mixed.data() + static_cast<size_t>(y) * outW;
            for (int j = 0; j < outW; j++) {
                const SharpSample& col = cols[j];
                const u32 l = src[col.first], r = src[col.second];
                const u64 wl = 256 - col.weight, wr = col.weight;
                auto spread = [](u32 p) { return u64(p & 0xFF0000) << 16 | (p & 0xFF); };
                dst[j].rb = spread(l) * wl + spread(r) * wr;
                dst[j].g = u64(l & 0xFF00) * wl + u64(r & 0xFF00) * wr;
            }
        }
    });

    RunBands(outH, [&](int begin, int end) {
        for (int i = begin; i < end; i++) {
            const SharpSample row = SharpLinear(i, outH, h);
            const u64 wt = 256 - row.weight, wb = row.weight;
            const MixedPixel* top = mixed.data() + static_cast<size_t>(row.first) * outW;
            const MixedPixel* bottom = mixed.data() + static_cast<size_t>(row.second) * outW;
            const int rowFactor = gridRows && NearBoundary(i, outH, h) ? 226 : 256;
            u32* dst = output + static_cast<size_t>(i) * outW;
            for (int j = 0; j < outW; j++) {
                const u64 rb = top[j].rb * wt + bottom[j].rb * wb;
                const u64 g = top[j].g * wt + bottom[j].g * wb;
                u32 r = u32(rb >> 48) & 0xFF, gg = u32(g >> 24) & 0xFF, b = u32(rb >> 16) & 0xFF;
                const int factor = rowFactor + (colGrid[j] ? -22 : 0);
                if (factor <= 255) {
                    r = r * factor / 256;
                    gg = gg * factor / 256;
                    b = b * factor / 256;
                }
                dst[j] = 0xFF000000 | r << 16 | gg << 8 | b;
            }
        }
    });
}

} // namespace Fen
