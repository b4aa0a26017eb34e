// The 3D scene ROM: two lit, textured quads fed through the geometry FIFO
// every frame. The expected pixels come from the scene's own numbers: the
// texel under each sample point, the light's share on each quad's normal,
// and the console's colour widening and texture modulation.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "core/tests/console/test_rom.h"

namespace Tessarin::console_test {
namespace scene3d_rom_test {
namespace {

constexpr const char* kArm9Checks[] = {"polygon count", "vertex count", "fifo drained", "position test"};
constexpr u32 kFrames = 8;

struct Quad {
    int x0, y0;
    int lightLevel; // the light's share on the normal, 9 fraction bits
};
constexpr Quad kQuads[] = {{32, 48, 511}, {160, 48, 409}};
constexpr int kTexelW = 8, kTexelH = 12;

// A white light on a white diffuse material: light colour x diffuse colour x
// level, with the level's 9 fraction bits and 5 more of the colour product
// dropped.
int LitColour(int level9) { return std::min(31, (31 * 31 * level9) >> 14); }

// 3D colours widen 5 to 6 bits as 2c + 1 (0 stays 0); modulation multiplies
// the 6-bit texel and vertex colours; the frame buffer spreads 6 bits to 8.
int Widen3d(int c5) { return c5 ? 2 * c5 + 1 : 0; }
int Modulate(int texel6, int vertex6) { return ((texel6 + 1) * (vertex6 + 1) - 1) >> 6; }
int To8(int c6) { return (c6 << 2) | (c6 >> 4); }

struct Rgb {
    int r, g, b;
};

Rgb Pixel(const u32* fb, int x, int y) {
    u32 p = fb[y * 256 + x];
    return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

void ExpectNear(const Rgb& got, const Rgb& want, int tolerance, const char* what, int x, int y) {
    EXPECT_TRUE(std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
                std::abs(got.b - want.b) <= tolerance)
        << what << " at (" << x << ", " << y << "): got " << got.r << "," << got.g << "," << got.b << " expected "
        << want.r << "," << want.g << "," << want.b;
}

class Scene3dRom : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rom_ = new TestRom("scene3d", true);
        if (rom_->Booted()) rom_->RunFrames(kFrames);
    }
    static void TearDownTestSuite() { delete rom_; }
    void SetUp() override { ASSERT_TRUE(rom_->Booted()) << "the 3D scene ROM did not build or boot"; }

    static TestRom* rom_;
};
TestRom* Scene3dRom::rom_ = nullptr;

TEST_F(Scene3dRom, GeometryChecksPass) {
    if (!FEN_CONSOLE_HAVE_GEOMETRY) GTEST_SKIP() << "the 3D geometry engine (branch gfx3d) is not in this tree yet";
    ExpectAllPassed(rom_->Results(kArm9Results), 0xF, kArm9Checks, std::size(kArm9Checks), "ARM9");
}

TEST_F(Scene3dRom, DrawsEveryFrame) {
    RomResults r = rom_->Results(kArm9Results);
    EXPECT_GE(r.values[0], kFrames - 1) << "frames the ARM9 drew";
}

TEST_F(Scene3dRom, TopScreenShowsTheLitTexturedQuads) {
    if (!FEN_CONSOLE_HAVE_GEOMETRY) GTEST_SKIP() << "the 3D geometry engine (branch gfx3d) is not in this tree yet";
    if (!FEN_CONSOLE_HAVE_RASTER) GTEST_SKIP() << "the 3D rasteriser (branch raster3d) is not in this tree yet";
    if (!FEN_CONSOLE_HAVE_2D) GTEST_SKIP() << "the 2D scanline renderer (branch gfx2d) is not in this tree yet";
    const u32 *top = nullptr, *bottom = nullptr;
    ASSERT_TRUE(rom_->Framebuffers(&top, &bottom));

    // Texel centres: white or blue by checkerboard, times the lit colour.
    for (const Quad& q : kQuads) {
        int vertex6 = Widen3d(LitColour(q.lightLevel));
        for (int j = 0; j < 8; j++) {
            for (int i = 0; i < 8; i++) {
                bool blue = (i + j) & 1;
                int x = q.x0 + i * kTexelW + kTexelW / 2, y = q.y0 + j * kTexelH + kTexelH / 2;
                int lit = To8(Modulate(63, vertex6));
                Rgb want = blue ? Rgb{0, 0, lit} : Rgb{lit, lit, lit};
                ExpectNear(Pixel(top, x, y), want, 6, blue ? "blue texel" : "white texel", x, y);
            }
        }
    }
    // Around the quads: the clear colour, green 16.
    const int kBackground[][2] = {{8, 8}, {128, 96}, {250, 185}, {64, 20}, {192, 170}, {10, 100}};
    for (const auto& p : kBackground)
        ExpectNear(Pixel(top, p[0], p[1]), Rgb{0, To8(Widen3d(16)), 0}, 4, "clear colour", p[0], p[1]);
}

} // namespace
} // namespace scene3d_rom_test
} // namespace Tessarin::console_test
