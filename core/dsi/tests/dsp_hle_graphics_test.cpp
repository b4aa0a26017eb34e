// The high-level graphics program's scalers and colour conversion against
// host models of the same rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/dsi/tests/dsp_hle_fixture.h"

namespace Tessarin {
namespace dsp_hle_graphics_test {
namespace {

using dsi_test::HleConsole;
using namespace DSP_HLE;

constexpr u32 kSource = 0x02200000, kDest = 0x02300000, kStride = 48;
constexpr u16 kSentinel = 0xBEEF;

struct Scale {
    u16 method;
    u32 w, h;
    u16 ratioX, ratioY;
    u32 x = 3, y = 2; // the rectangle's corner in the source image
};

struct GraphicsConsole : HleConsole {
    GraphicsConsole() : HleConsole(kDspProgramGraphics, 0x10) {
        Handshake();
        // A source image of kStride x 40 pixels, and a marked output area.
        for (u32 i = 0; i < kStride * 40; i++) d->ARM9Write16(kSource + 2 * i, u16((i * 0x9E3779B1u) >> 13));
        for (u32 i = 0; i < 0x2000; i++) d->ARM9Write16(kDest + 2 * i, kSentinel);
    }
    u16 Pixel(const Scale& s, u32 col, u32 row) {
        return d->ARM9Read16(kSource + ((s.y + row) * kStride + s.x + col) * 2);
    }
    u16 Out(u32 i) { return d->ARM9Read16(kDest + 2 * i); }

    // Sends the job and runs it; returns reply 1 and what it printed.
    u16 Run(u16 command, const std::vector<u16>& block, u64* delay = nullptr, std::string* printed = nullptr) {
        PipeSend(kPipeProgramIn, block);
        Command(0, command);
        if (!JobArmed()) return Reply(1);
        EXPECT_EQ(Reply(2), 7) << "the block was taken";
        if (delay) *delay = JobDelay();
        ::testing::internal::CaptureStdout();
        RunJob();
        const std::string text = ::testing::internal::GetCapturedStdout();
        if (printed) *printed = text;
        return Reply(1);
    }
    u16 RunScale(const Scale& s, u64* delay = nullptr, std::string* printed = nullptr) {
        const u32 source = kSource, dest = kDest;
        return Run(1,
                   {u16(source), u16(source >> 16), u16(dest), u16(dest >> 16), s.method, u16(kStride), 0, s.ratioX,
                    s.ratioY, u16(s.x), u16(s.y), u16(s.w), u16(s.h), 0},
                   delay, printed);
    }
};

u32 Ch(u16 p, u32 c) { return (p >> (5 * c)) & 31; }
u16 Rgb(u32 r, u32 g, u32 b) { return u16(0x8000 | b << 10 | g << 5 | r); }

// Output pixel (col, row) of a ratio scaler: positions in 1/1024 pixel
// start at `start` and step so that the last output lands `margin` / 1024
// pixels short of the far edge.
using Model = std::function<u16(const std::function<u16(u32, u32)>& src, u32 x, u32 y)>;

void CheckRatioScaler(const Scale& s, u32 start, u32 margin, const Model& model) {
    GraphicsConsole c;
    const u32 ow = s.w * s.ratioX / 1000, oh = s.h * s.ratioY / 1000;
    EXPECT_EQ(c.RunScale(s), 1);
    const u32 stepX = (s.w * 1024 - margin) / (ow - 1), stepY = (s.h * 1024 - margin) / (oh - 1);
    auto src = [&](u32 col, u32 row) { return c.Pixel(s, col, row); };
    for (u32 row = 0; row < oh; row++) {
        for (u32 col = 0; col < ow; col++) {
            const u16 expected = model(src, start + col * stepX, start + row * stepY);
            ASSERT_EQ(c.Out(row * ow + col), expected) << "method " << s.method << " at " << col << "," << row;
        }
    }
    EXPECT_EQ(c.Out(ow * oh), kSentinel) << "nothing past the output";
    // The output line buffer in DSP memory holds the last row.
    for (u32 col = 0; col < ow; col++) EXPECT_EQ(c.Data(0xC000 + col), c.Out((oh - 1) * ow + col));
}

TEST(GraphicsProgram, NearestNeighbour) {
    const Model nearest = [](auto& src, u32 x, u32 y) { return src(x >> 10, y >> 10); };
    for (const Scale& s : {Scale{0, 4, 4, 2000, 2000}, Scale{7, 17, 9, 1500, 3000}, Scale{1, 30, 30, 1000, 1000},
                           Scale{0, 40, 20, 500, 700}})
        CheckRatioScaler(s, 0x3FF, 2048, nearest);

    // Width 4 doubled: step (4096 - 2048) / 7 = 292 picks pixels 0,1,1,1,2,2,2,2.
    GraphicsConsole c;
    const Scale s{0, 4, 2, 2000, 1000, 0, 0};
    c.RunScale(s);
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(c.Out(i), c.Pixel(s, std::vector<u32>{0, 1, 1, 1, 2, 2, 2, 2}[i], 0));
}

TEST(GraphicsProgram, Bilinear) {
    const Model bilinear = [](auto& src, u32 x, u32 y) {
        const u32 i = x >> 10, k = y >> 10, fx = x & 0x3FF, fy = y & 0x3FF;
        u32 v[3];
        for (u32 ch = 0; ch < 3; ch++) {
            const u32 top = Ch(src(i, k), ch) * (1024 - fx) + Ch(src(i + 1, k), ch) * fx;
            const u32 bottom = Ch(src(i, k + 1), ch) * (1024 - fx) + Ch(src(i + 1, k + 1), ch) * fx;
            v[ch] = (top * (1024 - fy) + bottom * fy) >> 20;
        }
        return Rgb(v[0], v[1], v[2]);
    };
    for (const Scale& s : {Scale{2, 5, 5, 3000, 2000}, Scale{2, 33, 20, 1300, 700}, Scale{2, 2, 2, 4000, 4000}})
        CheckRatioScaler(s, 0x200, 2048, bilinear);
}

TEST(GraphicsProgram, BilinearReproducesFlatAreas) {
    GraphicsConsole c;
    for (u32 i = 0; i < kStride * 40; i++) c.d->ARM9Write16(kSource + 2 * i, 0x1234);
    c.RunScale({2, 10, 10, 2500, 1700});
    for (u32 i = 0; i < 25 * 17; i++) ASSERT_EQ(c.Out(i), 0x9234) << i;
}

// The weights follow the cubic convolution kernel with parameter -1:
// 1 - 2d^2 + d^3 up to distance 1, 4 - 8d + 5d^2 - d^3 up to 2, scaled by
// 65536; the fixed-point form may round by a unit or two.
TEST(GraphicsProgram, CubicWeightFollowsTheKernel) {
    for (u32 t = 0; t <= 2600; t++) {
        const double d = t / 1024.0;
        const double w = d <= 1 ? 1 - 2 * d * d + d * d * d : d <= 2 ? 4 - 8 * d + 5 * d * d - d * d * d : 0;
        ASSERT_NEAR(CubicWeight(t), 65536 * w, 2.0) << t;
    }
    EXPECT_EQ(CubicWeight(0), 0x10000);
    EXPECT_EQ(CubicWeight(1024), 0);
    EXPECT_EQ(CubicWeight(2048), 0);
    EXPECT_EQ(CubicWeight(1536), -8192);
}

// Sum of the 16 weighted taps of one channel before rounding and clamping.
s64 BicubicSum(const std::function<u16(u32, u32)>& src, u32 x, u32 y, u32 ch) {
    auto weights = [](u32 f, s32* w) {
        w[0] = f ? CubicWeight(1024 + f) >> 1 : 0;
        w[1] = CubicWeight(f) >> 1;
        w[2] = CubicWeight(1024 - f) >> 1;
        w[3] = CubicWeight(2048 - f) >> 1;
    };
    s32 wx[4], wy[4];
    weights(x & 0x3FF, wx);
    weights(y & 0x3FF, wy);
    s64 sum = 0;
    for (u32 r = 0; r < 4; r++)
        for (u32 j = 0; j < 4; j++) sum += s64((wy[r] * wx[j]) >> 6) * Ch(src((x >> 10) + j, (y >> 10) + r), ch);
    return (sum + 0x800000) >> 24;
}

TEST(GraphicsProgram, Bicubic) {
    const Model bicubic = [](auto& src, u32 x, u32 y) {
        u32 v[3];
        for (u32 ch = 0; ch < 3; ch++) v[ch] = u32(std::clamp<s64>(BicubicSum(src, x, y, ch), 0, 31));
        return Rgb(v[0], v[1], v[2]);
    };
    for (const Scale& s : {Scale{3, 8, 8, 2000, 2000}, Scale{3, 21, 13, 1700, 1100}, Scale{3, 4, 4, 1500, 3000}})
        CheckRatioScaler(s, 0x200, 4096, bicubic);
}

TEST(GraphicsProgram, BicubicClampsOvershoot) {
    // A sharp edge rings: next to it the sums go below 0 and above 31.
    GraphicsConsole c;
    for (u32 row = 0; row < 40; row++)
        for (u32 col = 0; col < kStride; col++)
            c.d->ARM9Write16(kSource + (row * kStride + col) * 2, col < 8 ? 0x7FFF : 0x0000);
    const Scale s{3, 16, 4, 3000, 1000, 0, 0};
    c.RunScale(s);
    auto src = [&](u32 col, u32 row) { return c.Pixel(s, col, row); };
    const u32 step = (16 * 1024 - 4096) / 47;
    u32 below = 0, above = 0;
    for (u32 i = 0; i < 48; i++) {
        const s64 raw = BicubicSum(src, 0x200 + i * step, 0x200, 0);
        const u16 red = c.Out(i) & 31;
        if (raw < 0) {
            EXPECT_EQ(red, 0) << i;
            below++;
        }
        if (raw > 31) {
            EXPECT_EQ(red, 31) << i;
            above++;
        }
    }
    EXPECT_GT(below, 0u);
    EXPECT_GT(above, 0u);
}

TEST(GraphicsProgram, OneThird) {
    GraphicsConsole c;
    const Scale s{10, 9, 6, 0, 0};
    u64 delay = 0;
    EXPECT_EQ(c.RunScale(s, &delay), 1);
    EXPECT_EQ(delay, 30u * 9 * 6 + 200);
    for (u32 j = 0; j < 2; j++) {
        for (u32 i = 0; i < 3; i++) {
            u32 sum[3] = {};
            for (u32 r = 0; r < 3; r++)
                for (u32 col = 0; col < 3; col++)
                    if (r != 1 || col != 1)
                        for (u32 ch = 0; ch < 3; ch++) sum[ch] += Ch(c.Pixel(s, 3 * i + col, 3 * j + r), ch);
            EXPECT_EQ(c.Out(j * 3 + i), Rgb(sum[0] >> 3, sum[1] >> 3, sum[2] >> 3)) << i << "," << j;
        }
    }
    EXPECT_EQ(c.Out(6), kSentinel);

    // The centre does not count.
    GraphicsConsole ring;
    for (u32 r = 0; r < 3; r++)
        for (u32 col = 0; col < 6; col++)
            ring.d->ARM9Write16(kSource + (r * kStride + col) * 2,
                                (r == 1 && col % 3 == 1) == (col < 3) ? 0 : 0x7FFF);
    ring.RunScale({10, 6, 3, 0, 0, 0, 0});
    EXPECT_EQ(ring.Out(0), 0xFFFF) << "eight outer pixels white, centre black";
    EXPECT_EQ(ring.Out(1), 0x8000) << "only the centre white";
}

TEST(GraphicsProgram, YuvToRgb) {
    GraphicsConsole c;
    auto channel = [](s32 v) { return u32(std::clamp(v, 0, 255)) >> 3; };
    std::vector<u32> words = {0x80FF80FF, 0x00000000, 0xFFFFFFFF, 0x12345678, 0x80108010, 0xF0102030};
    for (u32 i = 0; i < 64; i++) words.push_back(i * 0x9E3779B1u);
    for (u32 i = 0; i < words.size(); i++) c.d->ARM9Write32(kSource + 4 * i, words[i]);
    const u32 bytes = u32(words.size() * 4) - 2; // a partial last word still converts
    u64 delay = 0;
    EXPECT_EQ(c.Run(2, {u16(bytes), u16(bytes >> 16), u16(kSource), u16(kSource >> 16), u16(kDest), u16(kDest >> 16)},
                    &delay),
              1);
    EXPECT_EQ(delay, ((u64(bytes) * 4) & ~7ull) * 3 + 200);
    for (u32 i = 0; i < words.size(); i++) {
        const u32 w = words[i];
        const s32 u = s32((w >> 8) & 0xFF) - 128, v = s32(w >> 24) - 128;
        auto pixel = [&](s32 y) {
            return Rgb(channel(y + ((v * 359) >> 8)), channel(y + ((u * -352 + v * -731) >> 10)),
                       channel(y + ((u * 1815) >> 10)));
        };
        EXPECT_EQ(c.d->ARM9Read32(kDest + 4 * i), (u32(pixel(s32((w >> 16) & 0xFF))) << 16) | pixel(s32(w & 0xFF)))
            << std::hex << w;
    }
    EXPECT_EQ(c.d->ARM9Read32(kDest), 0xFFFFFFFFu) << "white luma and neutral chroma give white";
}

TEST(GraphicsProgram, DelaysOfTheRatioScalers) {
    struct Case {
        Scale s;
        u64 delay;
    };
    const Case cases[] = {
        {{0, 10, 10, 2000, 1500}, 26 * 20 * 15 + 4 * 100 + 200},
        {{2, 10, 10, 2000, 1500}, 58 * 20 * 15 + 4 * 100 + 200},
        {{3, 10, 10, 2000, 1500}, 605 * 20 * 15 + 4 * 100 + 200},
    };
    for (const Case& k : cases) {
        GraphicsConsole c;
        u64 delay = 0;
        c.RunScale(k.s, &delay);
        EXPECT_EQ(delay, k.delay) << k.s.method;
    }
}

TEST(GraphicsProgram, ParametersOutsideTheLimits) {
    struct Case {
        Scale s;
        const char* message;
    };
    const Case cases[] = {
        {{0, 1, 4, 2000, 2000}, "DSP_HLE: incorrect parameters for nearest scaling"}, // steps from a 1-pixel row
        {{0, 4, 4, 200, 2000}, "DSP_HLE: incorrect parameters for nearest scaling"},  // below 1000 in total
        {{0, 4, 4, 400, 2000}, "DSP_HLE: incorrect parameters for nearest scaling"},  // one output column
        {{0, 10000, 1, 2000, 1000}, "DSP_HLE: incorrect parameters for nearest scaling"},
        {{2, 8193, 2, 1000, 1000}, "DSP_HLE: incorrect parameters for bilinear scaling"},
        {{2, 8, 1, 1000, 2000}, "DSP_HLE: incorrect parameters for bilinear scaling"},
        {{3, 3, 8, 2000, 2000}, "DSP_HLE: incorrect parameters for bicubic scaling"},
        {{3, 8, 3, 2000, 2000}, "DSP_HLE: incorrect parameters for bicubic scaling"},
        {{3, 4097, 4, 1000, 1000}, "DSP_HLE: incorrect parameters for bicubic scaling"},
        {{10, 16386, 3, 0, 0}, "DSP_HLE: incorrect parameters for one-third scaling"},
    };
    for (const Case& k : cases) {
        GraphicsConsole c;
        std::string printed;
        EXPECT_EQ(c.RunScale(k.s, nullptr, &printed), 1) << k.message;
        EXPECT_EQ(printed, k.message);
        EXPECT_EQ(c.Out(0), kSentinel) << k.message;
    }
}

TEST(GraphicsProgram, RefusedBlocks) {
    GraphicsConsole c;
    EXPECT_EQ(c.RunScale({10, 10, 6, 0, 0}), 0) << "one-third of a width that is no multiple of 3";
    EXPECT_EQ(c.Program<GraphicsUcode>().JobState, 0);
    EXPECT_EQ(c.Reply(2), 7);
    EXPECT_EQ(c.Run(5, {}), 0) << "unknown command";
    EXPECT_EQ(c.Out(0), kSentinel);
}

TEST(GraphicsProgram, BlockArrivingInPartsAndQueuedCommands) {
    GraphicsConsole c;
    const std::vector<u16> block = {u16(kSource),
                                    u16(kSource >> 16),
                                    u16(kDest),
                                    u16(kDest >> 16),
                                    0,
                                    u16(kStride),
                                    0,
                                    1000,
                                    1000,
                                    0,
                                    0,
                                    4,
                                    4,
                                    0};
    c.Command(0, 1);
    c.PipeSend(kPipeProgramIn, std::vector<u16>(block.begin(), block.begin() + 10));
    c.Command(2, 7);
    EXPECT_FALSE(c.JobArmed()) << "ten words of fourteen";
    EXPECT_EQ(c.Program<GraphicsUcode>().JobState, 1);
    c.PipeSend(kPipeProgramIn, std::vector<u16>(block.begin() + 10, block.end()));
    c.Command(2, 7);
    ASSERT_TRUE(c.JobArmed());
    c.Reply(2);

    // A second job waits in command register 0 until the first is done.
    c.PipeSend(kPipeProgramIn, block);
    c.Command(0, 1);
    EXPECT_FALSE(c.d->Dsp.Backend->SendDataIsEmpty(0));
    c.RunJob();
    EXPECT_EQ(c.Reply(1), 1);
    EXPECT_TRUE(c.d->Dsp.Backend->SendDataIsEmpty(0));
    EXPECT_TRUE(c.JobArmed()) << "the queued job started as the first ended";
}

} // namespace
} // namespace dsp_hle_graphics_test
} // namespace Tessarin
