// Edge-blend 4x pixel-art scaler: each source pixel becomes a 4x4 block whose
// corners are reshaped where a diagonal edge passes them, decided by a
// weighted YUV colour distance.
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "frontend/filters/filters.h"

namespace Fen {

namespace {

constexpr int kSimilar = 155;

// Kernel positions in the unrotated view (x right, y down).
enum K { A_, B_, C_, D_, E_, F_, G_, H_, I_, UL, UM, UR, LU, LM, LD, RU, RM, RD, DL, DM, DR, kKernel };
// clang-format off
constexpr int kOffsets[kKernel][2] = {
    {-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0},  {1, 0},  {-1, 1}, {0, 1},  {1, 1},  {-1, -2}, {0, -2},
    {1, -2},  {-2, -1}, {-2, 0}, {-2, 1}, {2, -1}, {2, 0},  {2, 1},  {-1, 2}, {0, 2},  {1, 2},
};
// clang-format on
// Block positions (row, column) P0..P7 in rotation 0.
constexpr int kBlockPos[8][2] = {{3, 3}, {3, 2}, {2, 3}, {0, 3}, {1, 3}, {2, 2}, {3, 1}, {3, 0}};

int gRotOffset[4][kKernel][2];
constexpr int kPad = 2;
int gRotBlock[4][8]; // index into the 16-entry block
std::once_flag gTablesOnce;

void BuildTables() {
    for (int r = 0; r < 4; r++) {
        for (int k = 0; k < kKernel; k++) {
            int x = kOffsets[k][0], y = kOffsets[k][1];
            for (int t = 0; t < r; t++) {
                int nx = -y, ny = x;
                x = nx;
                y = ny;
            }
            gRotOffset[r][k][0] = x;
            gRotOffset[r][k][1] = y;
        }
        for (int p = 0; p < 8; p++) {
            // Turn around the block's centre (1.5, 1.5), in doubled coordinates.
            int x = 2 * kBlockPos[p][1] - 3, y = 2 * kBlockPos[p][0] - 3;
            for (int t = 0; t < r; t++) {
                int nx = -y, ny = x;
                x = nx;
                y = ny;
            }
            gRotBlock[r][p] = ((y + 3) / 2) * 4 + (x + 3) / 2;
        }
    }
}

u32 ToYuv(u32 px) {
    int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
    int y = (299 * r + 587 * g + 114 * b) / 1000;
    int u = (b - y) * 492 / 1000;
    int v = (r - y) * 877 / 1000;
    // V of saturated reds and cyans exceeds its byte; saturating keeps them
    // far from grey in the distance test.
    return u32(y) << 16 | u32(std::clamp(u + 128, 0, 255)) << 8 | u32(std::clamp(v + 128, 0, 255));
}

int Dist(u32 p, u32 q) {
    int dy = std::abs(int((p >> 16) & 0xFF) - int((q >> 16) & 0xFF));
    int du = std::abs(int((p >> 8) & 0xFF) - int((q >> 8) & 0xFF));
    int dv = std::abs(int(p & 0xFF) - int(q & 0xFF));
    return 48 * dy + 7 * du + 6 * dv;
}

u32 Blend(u32 old, u32 px, int weightPx) {
    u32 out = 0xFF000000;
    for (int shift = 0; shift <= 16; shift += 8) {
        int o = (old >> shift) & 0xFF, p = (px >> shift) & 0xFF;
        int v = weightPx == 128 ? (o + p) * 128 >> 8 : (o * (256 - weightPx) + p * weightPx) >> 8;
        out |= u32(v) << shift;
    }
    return out;
}

u32 Quarter(u32 old, u32 px) { return Blend(old, px, 64); }
u32 Half(u32 old, u32 px) { return Blend(old, px, 128); }
u32 ThreeQuarter(u32 old, u32 px) { return Blend(old, px, 192); }

// Input and YUV copies with a two-pixel border of clamped edge pixels, so the
// 5x5 kernel gathers without bounds checks.
thread_local std::vector<u32> tPaddedInput, tPaddedYuv;

void BlockPass(const u32* input, const u32* yuv, int w, u32* output, int rowBegin, int rowEnd,
               const int (&offsets)[4][kKernel]) {
    const int stride = w + 2 * kPad;
    for (int y = rowBegin; y < rowEnd; y++) {
        for (int x = 0; x < w; x++) {
            const size_t centre = static_cast<size_t>(y + kPad) * stride + x + kPad;
            const u32 self = input[centre];
            u32 block[16];
            std::fill(block, block + 16, self);
            for (int r = 0; r < 4; r++) {
                const int* off = offsets[r];
                const u32 e = self;
                const u32 f = input[centre + off[F_]];
                const u32 hh = input[centre + off[H_]];
                if (e == hh || e == f) continue;
                u32 yv[kKernel];
                for (int k = 0; k < kKernel; k++) yv[k] = yuv[centre + off[k]];
                auto d = [&](int p, int q) { return Dist(yv[p], yv[q]); };
                const int dFH = d(F_, H_), dEI = d(E_, I_), dFB = d(F_, B_), dHD = d(H_, D_);
                const int dEC = d(E_, C_), dEG = d(E_, G_), dHDR = d(H_, DR), dFRD = d(F_, RD);
                const int a = dEC + dEG + d(I_, RM) + d(I_, DM) + 4 * dFH;
                const int b = dFB + dHD + dHDR + dFRD + 4 * dEI;
                if (a > b) continue;
                const u32 px = d(E_, H_) < d(E_, F_) ? hh : f;
                const int* pos = gRotBlock[r];
                u32& p0 = block[pos[0]];
                u32& p1 = block[pos[1]];
                u32& p2 = block[pos[2]];
                u32& p3 = block[pos[3]];
                u32& p4 = block[pos[4]];
                u32& p5 = block[pos[5]];
                u32& p6 = block[pos[6]];
                u32& p7 = block[pos[7]];
                const bool line = a < b && ((dFB >= kSimilar && dHD >= kSimilar) ||
                                            (dEI < kSimilar && dFRD >= kSimilar && dHDR >= kSimilar) ||
                                            dEG < kSimilar || dEC < kSimilar);
                if (!line) {
                    p0 = Half(p0, px);
                    continue;
                }
                const u32 inB = input[centre + off[B_]], inC = input[centre + off[C_]];
                const u32 inD = input[centre + off[D_]], inG = input[centre + off[G_]];
                const int dHC = d(H_, C_), dFG = d(F_, G_);
                const bool shallow = dHC >= 2 * dFG && inG != e && inG != inD;
                const bool steep = dFG >= 2 * dHC && inC != inB && inC != e;
                if (steep && shallow) {
                    p6 = ThreeQuarter(p6, px);
                    p7 = Quarter(p7, px);
                    p2 = px;
                    p1 = px;
                    p0 = px;
                    p3 = p7;
                    p5 = p7;
                    p4 = p6;
                } else if (steep) {
                    p1 = ThreeQuarter(p1, px);
                    p4 = ThreeQuarter(p4, px);
                    p5 = Quarter(p5, px);
                    p3 = Quarter(p3, px);
                    p2 = px;
                    p0 = px;
                } else if (shallow) {
                    p2 = ThreeQuarter(p2, px);
                    p6 = ThreeQuarter(p6, px);
                    p5 = Quarter(p5, px);
                    p7 = Quarter(p7, px);
                    p1 = px;
                    p0 = px;
                } else {
                    p2 = Half(p2, px);
                    p1 = Half(p1, px);
                    p0 = px;
                }
            }
            for (int row = 0; row < 4; row++) {
                u32* dst = output + static_cast<size_t>(4 * y + row) * (4 * w) + 4 * x;
                std::copy(block + 4 * row, block + 4 * row + 4, dst);
            }
        }
    }
}

} // namespace

void FilterEdge4x(const u32* input, int w, int h, u32* output) {
    std::call_once(gTablesOnce, BuildTables);
    const int stride = w + 2 * kPad;
    std::vector<u32>& padded = tPaddedInput;
    std::vector<u32>& yuv = tPaddedYuv;
    padded.resize(static_cast<size_t>(stride) * (h + 2 * kPad));
    yuv.resize(padded.size());
    for (int y = -kPad; y < h + kPad; y++) {
        const u32* src = input + static_cast<size_t>(std::clamp(y, 0, h - 1)) * w;
        u32* dst = padded.data() + static_cast<size_t>(y + kPad) * stride;
        for (int x = -kPad; x < w + kPad; x++) dst[x + kPad] = src[std::clamp(x, 0, w - 1)];
    }
    for (size_t k = 0; k < padded.size(); k++) yuv[k] = ToYuv(padded[k]);

    int offsets[4][kKernel];
    for (int r = 0; r < 4; r++)
        for (int k = 0; k < kKernel; k++) offsets[r][k] = gRotOffset[r][k][1] * stride + gRotOffset[r][k][0];
    RunBands(h, [&](int begin, int end) { BlockPass(padded.data(), yuv.data(), w, output, begin, end, offsets); });
}

} // namespace Fen
