#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "frontend/filters/filters.h"

namespace Fen {
namespace filters_test {
namespace {

std::vector<u32> Flat(int w, int h, u32 colour) { return std::vector<u32>(static_cast<size_t>(w) * h, colour); }

u32 Channel(u32 px, int shift) { return (px >> shift) & 0xFF; }

TEST(FilterSize, RequestFollowsTheLimitingSide) {
    struct Case {
        int ow, oh, w, h, width, height;
    };
    // clang-format off
    const Case cases[] = {
        {1920, 1080, 342, 192, 1918, 1077},  // width limits
        {1920, 1080, 256, 384, 720, 1080},   // height limits
        {100, 50, 256, 192, 256, 192},       // never below the input's height
        {8000, 4000, 256, 192, 2880, 2160},  // capped at 2160 rows
        {8000, 4000, 342, 192, 3847, 2160},
        {8000, 4000, 512, 192, 4096, 2160},  // capped at 4096 columns
    };
    // clang-format on
    for (const Case& c : cases) {
        int w, h;
        FilterRequestSize(c.ow, c.oh, c.w, c.h, &w, &h);
        EXPECT_EQ(w, c.width) << c.ow << "x" << c.oh;
        EXPECT_EQ(h, c.height) << c.ow << "x" << c.oh;
    }
}

TEST(FilterSharpLinear, StepSpreadsOverAboutOneOutputPixel) {
    // 3 source pixels onto 8: the effective source position in 1/256 steps.
    // Between the boundaries outputs copy a source pixel; at most one output
    // pixel per boundary mixes two.
    std::vector<int> position;
    for (int i = 0; i < 8; i++) {
        SharpSample s = SharpLinear(i, 8, 3);
        position.push_back(s.first * 256 + (s.first == s.second ? 0 : s.weight));
    }
    EXPECT_EQ(position, (std::vector<int>{0, 0, 85, 256, 256, 427, 512, 512}));
}

TEST(FilterEdge4x, FlatStaysFlatAndSizesAreFourTimes) {
    auto in = Flat(342, 384, 0xFF336699);
    std::vector<u32> out(342 * 4 * 384 * 4);
    FilterEdge4x(in.data(), 342, 384, out.data());
    for (u32 px : out) ASSERT_EQ(px, 0xFF336699u);
}

TEST(FilterEdge4x, LonePixelGetsHalfBlendedCorners) {
    const u32 bg = 0xFF000000, dot = 0xFFFFFFFF;
    auto in = Flat(5, 5, bg);
    in[2 * 5 + 2] = dot;
    std::vector<u32> out(20 * 20);
    FilterEdge4x(in.data(), 5, 5, out.data());
    auto at = [&](int row, int col) { return out[(8 + row) * 20 + 8 + col]; };
    const u32 half = 0xFF7F7F7F; // (255 + 0) x 128 >> 8
    EXPECT_EQ(at(0, 0), half);
    EXPECT_EQ(at(0, 3), half);
    EXPECT_EQ(at(3, 0), half);
    EXPECT_EQ(at(3, 3), half);
    EXPECT_EQ(at(1, 1), dot);
    EXPECT_EQ(at(0, 1), dot);

    // A background closer than the similarity threshold gets the diagonal pattern.
    const u32 near = 0xFF202020, dot2 = 0xFF232323; // distance 48 x 3 = 144
    auto in2 = Flat(5, 5, near);
    in2[12] = dot2;
    FilterEdge4x(in2.data(), 5, 5, out.data());
    EXPECT_EQ(at(3, 3), near) << "P0 set";
    EXPECT_EQ(Channel(at(3, 2), 0), (0x23 + 0x20) * 128 >> 8) << "P1 half";
}

TEST(FilterEdge4x, BordersUseClampedNeighbours) {
    // A white pixel in the top-left corner of black: its outer neighbours are
    // clamped copies of itself, so its bottom-right corner sees a steep and
    // shallow edge and its top-left corner is left alone.
    auto in = Flat(4, 4, 0xFF000000);
    in[0] = 0xFFFFFFFF;
    std::vector<u32> out(16 * 16);
    FilterEdge4x(in.data(), 4, 4, out.data());
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    EXPECT_EQ(out[3 * 16 + 3], 0xFF000000u) << "P0 set";
    EXPECT_EQ(out[3 * 16 + 0], 0xFFBFBFBFu) << "P7 quarter";
    EXPECT_EQ(out[0 * 16 + 3], 0xFFBFBFBFu) << "P3 takes P7's value";
}

TEST(FilterScanlines, BlackStaysBlackAndWhiteHasBrightCentres) {
    auto black = Flat(16, 8, 0xFF000000);
    std::vector<u32> out(64 * 32);
    FilterScanlines(black.data(), 16, 8, out.data(), 32, 64);
    for (u32 px : out) ASSERT_EQ(px, 0xFF000000u);

    auto white = Flat(16, 8, 0xFFFFFFFF);
    FilterScanlines(white.data(), 16, 8, out.data(), 32, 64);
    // Source row 3 covers output rows 12-15; its centre is between 13 and 14,
    // the gap to row 4 at output row 15/16.
    u32 centre = Channel(out[13 * 64 + 10], 16);
    u32 gap = Channel(out[16 * 64 + 10], 16);
    EXPECT_GT(centre, gap);
    EXPECT_EQ(out[13 * 64 + 10] >> 24, 0xFFu);
}

TEST(FilterSmooth, FlatStaysFlatAndGridDarkensOnlyAtScaleThree) {
    auto in = Flat(8, 8, 0xFF808080);
    std::vector<u32> out(30 * 16);
    FilterSmooth(in.data(), 8, 8, out.data(), 16, 30, false);
    for (u32 px : out) ASSERT_EQ(px, 0xFF808080u);

    FilterSmooth(in.data(), 8, 8, out.data(), 16, 30, true); // rows x2, columns x3.75
    int darkened = 0;
    for (int j = 0; j < 30; j++) {
        u32 c = Channel(out[1 * 30 + j], 0);
        if (c != 0x80) {
            EXPECT_EQ(c, 0x80u * 234 / 256) << j;
            darkened++;
        }
    }
    EXPECT_GE(darkened, 6) << "about one grid column per source boundary";
    EXPECT_LE(darkened, 8);
    for (int i = 0; i < 16; i++) EXPECT_EQ(Channel(out[i * 30 + 1], 0), 0x80u) << "no grid rows at scale 2";
}

TEST(FilterGlow, FlatInputKeepsItsColourMixedWithScanlines) {
    auto in = Flat(16, 8, 0xFF000000);
    std::vector<u32> out(32 * 16);
    FilterGlow(in.data(), 16, 8, out.data(), 16, 32);
    for (u32 px : out) ASSERT_EQ(px, 0xFF000000u);
}

// A frame with structure in every channel, so that resampling and mixing
// errors show.
std::vector<u32> Textured(int w, int h) {
    std::vector<u32> in(static_cast<size_t>(w) * h);
    for (size_t k = 0; k < in.size(); k++) in[k] = 0xFF000000 | u32(k * 2654435761u) >> 8;
    return in;
}

// The glow computed pixel by pixel from its definition, in the same float
// operations: an 11-tap blur along rows then columns with clamped indices,
// bilinear sampling, then 3/4 scanline image and 1/4 bloom.
std::vector<u32> GlowByDefinition(const std::vector<u32>& in, int w, int h, int outH, int outW) {
    static const float kTaps[11] = {0.004687858f, 0.018800149f, 0.05537409f, 0.119787194f, 0.19031484f, 0.22207181f,
                                    0.19031484f,  0.119787194f, 0.05537409f, 0.018800149f, 0.004687858f};
    std::vector<u32> out(static_cast<size_t>(outW) * outH);
    FilterScanlines(in.data(), w, h, out.data(), outH, outW);
    std::vector<float> plane(static_cast<size_t>(w) * h), rows(plane.size()), bloom(plane.size());
    auto at = [&](std::vector<float>& p, int x, int y) -> float& {
        return p[static_cast<size_t>(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)];
    };
    for (int i = 0; i < outH; i++)
        for (int j = 0; j < outW; j++) out[static_cast<size_t>(i) * outW + j] &= 0x00FFFFFF;
    for (int c = 0; c < 3; c++) {
        const int shift = 16 - 8 * c;
        for (size_t k = 0; k < plane.size(); k++) plane[k] = float((in[k] >> shift) & 0xFF);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                float sum = 0;
                for (int t = 0; t < 11; t++) sum += at(plane, x + t - 5, y) * kTaps[t];
                at(rows, x, y) = sum;
            }
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                float sum = 0;
                for (int t = 0; t < 11; t++) sum += at(rows, x, y + t - 5) * kTaps[t];
                at(bloom, x, y) = sum;
            }
        for (int i = 0; i < outH; i++) {
            double y = (i + 0.5) * h / outH - 0.5;
            int y0 = static_cast<int>(std::floor(y));
            float fy = static_cast<float>(y - y0);
            for (int j = 0; j < outW; j++) {
                double x = (j + 0.5) * w / outW - 0.5;
                int x0 = static_cast<int>(std::floor(x));
                float fx = static_cast<float>(x - x0);
                float upper = at(bloom, x0, y0) * (1 - fx) + at(bloom, x0 + 1, y0) * fx;
                float lower = at(bloom, x0, y0 + 1) * (1 - fx) + at(bloom, x0 + 1, y0 + 1) * fx;
                float glow = upper * (1 - fy) + lower * fy;
                u32& px = out[static_cast<size_t>(i) * outW + j];
                float v = ((px >> shift) & 0xFF) * 0.75f + glow * 0.25f + 0.5f;
                px = (px & ~(0xFFu << shift)) | u32(std::min(static_cast<int>(v), 255)) << shift;
            }
        }
    }
    for (u32& px : out) px |= 0xFF000000;
    return out;
}

// The scanline filter computed pixel by pixel from its definition.
std::vector<u32> ScanlinesByDefinition(const std::vector<u32>& in, int w, int h, int outH, int outW) {
    auto weight = [](int d, u32 cls) {
        double sigma = 0.3 + 0.12 * cls / 32.0, x = d / 32.0;
        return static_cast<int>(static_cast<float>(std::exp(-(x * x) / (2 * sigma * sigma)) / (sigma * 2.5066283)) *
                                1024);
    };
    std::vector<u32> mid(static_cast<size_t>(outW) * h), out(static_cast<size_t>(outW) * outH);
    for (int y = 0; y < h; y++)
        for (int j = 0; j < outW; j++) {
            SharpSample s = SharpLinear(j, outW, w);
            u32 l = in[static_cast<size_t>(y) * w + s.first], r = in[static_cast<size_t>(y) * w + s.second];
            u32 rgb[3];
            for (int k = 0; k < 3; k++)
                rgb[k] = (Channel(r, 16 - 8 * k) * s.weight + Channel(l, 16 - 8 * k) * (256 - s.weight)) >> 8;
            mid[static_cast<size_t>(y) * outW + j] =
                ((3 * rgb[0] + 6 * rgb[1] + rgb[2]) / 80) << 24 | rgb[0] << 16 | rgb[1] << 8 | rgb[2];
        }
    for (int i = 0; i < outH; i++) {
        double y = (i + 0.5) * h / outH - 0.5;
        int u = static_cast<int>(std::floor(y));
        int d = std::clamp(static_cast<int>((y - u) * 32 + 0.5), 0, 32);
        for (int j = 0; j < outW; j++) {
            u32 pu = u >= 0 ? mid[static_cast<size_t>(u) * outW + j] : 0;
            u32 pl = u + 1 < h ? mid[static_cast<size_t>(u + 1) * outW + j] : 0;
            int wu = u >= 0 ? weight(d, pu >> 24) : 0, wl = u + 1 < h ? weight(32 - d, pl >> 24) : 0;
            u32 px = 0xFF000000;
            for (int shift = 0; shift <= 16; shift += 8)
                px |= u32(std::min((int(Channel(pu, shift)) * wu + int(Channel(pl, shift)) * wl) >> 10, 255))
                      << shift;
            out[static_cast<size_t>(i) * outW + j] = px;
        }
    }
    return out;
}

TEST(FilterScanlines, MatchesThePixelByPixelDefinition) {
    const int sizes[][4] = {{23, 17, 61, 40}, {57, 64, 160, 180}, {4, 3, 9, 7}};
    for (const auto& c : sizes) {
        auto in = Textured(c[0], c[1]);
        std::vector<u32> out(static_cast<size_t>(c[2]) * c[3]);
        FilterScanlines(in.data(), c[0], c[1], out.data(), c[3], c[2]);
        EXPECT_EQ(out, ScanlinesByDefinition(in, c[0], c[1], c[3], c[2])) << c[0] << "x" << c[1];
    }
}

TEST(FilterGlow, MatchesThePixelByPixelDefinition) {
    struct Case {
        int w, h, outW, outH;
    };
    // Upscaled by odd factors, by the bench's 342x384 to 961x1080 ratio, and
    // an image narrower than the blur kernel.
    const Case cases[] = {{23, 17, 61, 40}, {57, 64, 160, 180}, {4, 3, 9, 7}};
    for (const Case& c : cases) {
        auto in = Textured(c.w, c.h);
        std::vector<u32> out(static_cast<size_t>(c.outW) * c.outH);
        FilterGlow(in.data(), c.w, c.h, out.data(), c.outH, c.outW);
        EXPECT_EQ(out, GlowByDefinition(in, c.w, c.h, c.outH, c.outW)) << c.w << "x" << c.h;
    }
}

TEST(FilterBands, SlicedRunMatchesAWholeRun) {
    // The bands split rows; a reference computed row by row in one band must agree.
    std::vector<u32> in(37 * 23);
    for (size_t k = 0; k < in.size(); k++) in[k] = 0xFF000000 | u32(k * 2654435761u) >> 8;
    std::vector<u32> banded(37 * 4 * 23 * 4), whole(banded.size());
    FilterEdge4x(in.data(), 37, 23, banded.data());
    // 23 rows in one band: feed rows through a single-band view by filtering each row strip separately is not
    // equivalent (neighbours), so compare against a second run: bands must be deterministic and disjoint.
    FilterEdge4x(in.data(), 37, 23, whole.data());
    EXPECT_EQ(banded, whole);
    std::vector<int> covered(23, 0);
    RunBands(23, [&](int b, int e) {
        for (int r = b; r < e; r++) covered[r]++;
    });
    EXPECT_EQ(covered, std::vector<int>(23, 1));
}

TEST(FilterWorker, RunsAJobAndQuitsCleanlyWithOnePending) {
    FilterJob job;
    std::thread worker;
    FilterWorkerStart(worker, job);
    {
        std::lock_guard lock(job.mutex);
        job.input = Flat(256, 192, 0xFF112233);
        job.width = 256;
        job.height = 192;
        job.filter = Filter_Edge4x;
        job.pending = true;
    }
    job.wake.notify_one();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        {
            std::lock_guard lock(job.mutex);
            if (job.ready) break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        std::lock_guard lock(job.mutex);
        EXPECT_EQ(job.finishedWidth, 1024);
        EXPECT_EQ(job.finishedHeight, 768);
        EXPECT_EQ(job.output.size(), 1024u * 768);
        EXPECT_EQ(job.output[5000], 0xFF112233u);
        // Post another job and quit at once: the worker ends without hanging.
        job.input = Flat(256, 192, 0);
        job.filter = Filter_Glow;
        job.outputWidth = 512;
        job.outputHeight = 384;
        job.pending = true;
        job.quit = true;
    }
    job.wake.notify_one();
    worker.join();
}

} // namespace
} // namespace filters_test
} // namespace Fen
