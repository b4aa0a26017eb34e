// The 2D scene ROM: backgrounds, sprites and blending on both engines. The
// expected frames are computed pixel by pixel from the scene's description:
// which layer covers the pixel, its colour, and the alpha blend of 5-bit
// channels.
#include <iterator>

#include "core/tests/console/test_rom.h"

namespace Tessarin::console_test {
namespace scene2d_rom_test {
namespace {

constexpr const char* kArm9Checks[] = {
    "BG VRAM engine A", "BG VRAM engine B", "LCDC window unmapped", "palette", "OAM",
    "VCOUNT at vblank", "VCOUNT match"};
constexpr u32 kFrames = 6;

struct Rgb5 {
    int r, g, b;
};

Rgb5 Blend(Rgb5 first, Rgb5 second, int eva, int evb) {
    auto mix = [&](int a, int b) { return std::min(31, (a * eva + b * evb) >> 4); };
    return {mix(first.r, second.r), mix(first.g, second.g), mix(first.b, second.b)};
}

// 2D colours widen to 6 bits as c << 1; the frame buffer spreads 6 bits to 8.
u32 Output(Rgb5 c) {
    auto to8 = [](int c5) { return u32(((c5 << 1) << 2) | ((c5 << 1) >> 4)); };
    return 0xFF000000 | to8(c.r) << 16 | to8(c.g) << 8 | to8(c.b);
}

bool Inside(int x, int y, int left, int top, int size) {
    return x >= left && x < left + size && y >= top && y < top + size;
}

// Engine A: checkerboard, blended blue band on rows 64-127, white sprite.
u32 ExpectedTop(int x, int y) {
    const Rgb5 red{28, 0, 0}, green{0, 28, 0}, blue{0, 0, 28}, white{28, 28, 28};
    if (Inside(x, y, 200, 80, 16)) return Output(white);
    Rgb5 base = ((x / 32 + y / 32) & 1) ? green : red;
    if (y >= 64 && y < 128) return Output(Blend(blue, base, 8, 8));
    return Output(base);
}

// Engine B: stripes under a semi-transparent sprite blended 4/16 over 12/16.
u32 ExpectedBottom(int x, int y) {
    const Rgb5 navy{0, 0, 20}, olive{20, 20, 0}, orange{28, 8, 0};
    Rgb5 stripe = ((y / 8) & 1) ? olive : navy;
    if (Inside(x, y, 100, 50, 32)) return Output(Blend(orange, stripe, 4, 12));
    return Output(stripe);
}

class Scene2dRom : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rom_ = new TestRom("scene2d", true);
        if (rom_->Booted()) rom_->RunFrames(kFrames);
    }
    static void TearDownTestSuite() { delete rom_; }
    void SetUp() override { ASSERT_TRUE(rom_->Booted()) << "the 2D scene ROM did not build or boot"; }

    static TestRom* rom_;
};
TestRom* Scene2dRom::rom_ = nullptr;

TEST_F(Scene2dRom, Arm9ChecksPass) {
    ExpectAllPassed(rom_->Results(kArm9Results), 0x7F, kArm9Checks, std::size(kArm9Checks), "ARM9");
}

TEST_F(Scene2dRom, FramesMatchTheSceneOnBothScreens) {
    if (!FEN_CONSOLE_HAVE_2D) GTEST_SKIP() << "the 2D scanline renderer (branch gfx2d) is not in this tree yet";
    const u32 *top = nullptr, *bottom = nullptr;
    ASSERT_TRUE(rom_->Framebuffers(&top, &bottom));
    struct Screen {
        const char* name;
        const u32* fb;
        u32 (*expected)(int, int);
    } screens[] = {{"top", top, ExpectedTop}, {"bottom", bottom, ExpectedBottom}};
    for (const Screen& s : screens) {
        int wrong = 0;
        for (int y = 0; y < 192; y++) {
            for (int x = 0; x < 256; x++) {
                u32 want = s.expected(x, y), got = s.fb[y * 256 + x];
                if (got != want && wrong++ < 8)
                    ADD_FAILURE() << s.name << " (" << x << ", " << y << "): got 0x" << std::hex << got
                                  << ", expected 0x" << want;
            }
        }
        EXPECT_EQ(wrong, 0) << s.name << " screen pixels that differ";
    }
}

} // namespace
} // namespace scene2d_rom_test
} // namespace Tessarin::console_test
