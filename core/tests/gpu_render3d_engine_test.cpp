// The renderer fed by the geometry engine: commands through the ARM9's I/O
// map, the frame swap at line 192 and the render at line 215.
#include <gtest/gtest.h>

#include "core/gpu/gpu.h"
#include "core/gpu/soft_renderer.h"
#include "core/gpu/soft_renderer_3d.h"
#include "core/tests/gpu3d_fixture.h"

namespace Tessarin {
namespace gpu_render3d_engine_test {
namespace {

using testing::Fx;
using testing::Pack16;

class Render3dEngine : public testing::Gpu3dTest {};

TEST_F(Render3dEngine, ATriangleFromCommandsReachesTheScreen) {
    nds->ARM9IOWrite16(0x04000060, 0);                  // DISP3DCNT: no texture, no effects
    nds->ARM9IOWrite32(0x04000350, 0x001F | 31u << 16); // CLEAR_COLOR: red, opaque
    nds->ARM9IOWrite16(0x04000354, 0x7FFF);             // CLEAR_DEPTH: far
    Exec(0x60, {0xBFFF0000});                           // VIEWPORT: whole screen
    Exec(0x10, {0});                                    // MTX_MODE projection
    Exec(0x15);                                         // MTX_IDENTITY
    Exec(0x10, {2});                                    // MTX_MODE position and vector
    Exec(0x15);
    Exec(0x29, {0x001F00C0});            // POLYGON_ATTR: opaque, both faces
    Exec(0x40, {0});                     // BEGIN_VTXS triangles
    Exec(0x20, {0x7C00});                // COLOR blue
    Exec(0x23, {Pack16(0, Fx(0.5)), 0}); // top centre
    Exec(0x23, {Pack16(Fx(-0.5), Fx(-0.5)), 0});
    Exec(0x23, {Pack16(Fx(0.5), Fx(-0.5)), 0});
    Exec(0x41);
    Exec(0x50, {0}); // SWAP_BUFFERS
    nds->Start();
    for (u32 i = 0; i < 2; i++) ASSERT_EQ(nds->RunFrame(), 263u);

    ASSERT_EQ(engine().render_polygon_count, 1u);
    auto& soft = static_cast<SoftRenderer&>(*nds->gpu.renderer);
    SoftRenderer3D& r3d = soft.Soft3d();
    auto at = [&](u32 x, u32 y) { return r3d.GetLine(y)[x]; };
    const u32 blue = Colour15To3d(0x7C00) | 31u << 24, red = Colour15To3d(0x001F) | 31u << 24;
    // Screen corners of the triangle: (128, 48), (64, 144), (192, 144).
    EXPECT_EQ(at(128, 100), blue);
    EXPECT_EQ(at(80, 140), blue);
    EXPECT_EQ(at(180, 140), blue);
    EXPECT_EQ(at(10, 10), red);
    EXPECT_EQ(at(128, 40), red);
    EXPECT_EQ(at(128, 150), red);
    EXPECT_EQ(at(70, 60), red);
}

} // namespace
} // namespace gpu_render3d_engine_test
} // namespace Tessarin
