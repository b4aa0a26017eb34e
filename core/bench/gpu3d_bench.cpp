#include <benchmark/benchmark.h>

#include "core/gpu/gpu3d.h"
#include "core/nds.h"

namespace Tessarin {
namespace {

std::unique_ptr<NDS> MakeGeometryConsole() {
    NdsArgs args;
    auto nds = MakeDefaultNdsArgs(&args);
    nds->Reset();
    nds->POWCNT1 = 0x820F;
    nds->gpu.SetPowerCnt(nds->POWCNT1);
    GPU3D& e = nds->gpu.gpu3d;
    // A full-screen viewport and a position matrix that keeps the strip in view.
    nds->ARM9IOWrite32(0x04000580, 0xBFFF0000);
    nds->ARM9IOWrite32(0x04000440, 1);
    nds->ARM9IOWrite32(0x04000454, 0);
    nds->arm9Timestamp += 1000;
    e.Run();
    return nds;
}

void CatchUp(NDS& nds) {
    nds.arm9Timestamp += 4000;
    nds.gpu.gpu3d.Run();
}

// One lit, textured quad strip of 32 quads per iteration: the command path a
// model takes, from the GXFIFO write to polygon RAM. The frame swap keeps
// polygon RAM from filling up.
void BM_Gpu3dLitQuadStrip(benchmark::State& state) {
    auto nds = MakeGeometryConsole();
    GPU3D& e = nds->gpu.gpu3d;
    nds->ARM9IOWrite32(0x040004CC, 0x0000001F); // LIGHT_COLOR
    nds->ARM9IOWrite32(0x040004C8, 0x20000000); // LIGHT_VECTOR toward -z
    nds->ARM9IOWrite32(0x040004C0, 0x10841F1F); // DIF_AMB
    CatchUp(*nds);
    for (auto _ : state) {
        nds->ARM9IOWrite32(0x040004A4, 0x001F00C1); // POLYGON_ATTR, light 0
        nds->ARM9IOWrite32(0x04000500, 3);          // BEGIN_VTXS quad strip
        for (u32 i = 0; i <= 32; i++) {
            s32 x = s32(i * 200) - 3200;
            nds->ARM9IOWrite32(0x04000484, 0x1FF00000);                  // NORMAL
            nds->ARM9IOWrite32(0x04000488, (i * 16) << 16);              // TEXCOORD
            nds->ARM9IOWrite32(0x04000494, u32(u16(x)) | 0x0800u << 16); // VTX_XY
            nds->ARM9IOWrite32(0x04000494, u32(u16(x)) | 0xF800u << 16);
            if ((i & 7) == 7) CatchUp(*nds);
        }
        CatchUp(*nds);
        if (e.polygon_ram_count > 1500) {
            nds->ARM9IOWrite32(0x04000540, 0); // SWAP_BUFFERS
            CatchUp(*nds);
            Gpu3dFrameSwap(e);
        }
    }
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_Gpu3dLitQuadStrip);

// Matrix work: a push, a 4x3 multiply, a translation and a pop.
void BM_Gpu3dMatrixStack(benchmark::State& state) {
    auto nds = MakeGeometryConsole();
    for (auto _ : state) {
        nds->ARM9IOWrite32(0x04000444, 0); // MTX_PUSH
        for (u32 i = 0; i < 12; i++) nds->ARM9IOWrite32(0x04000464, (i % 4 == 0) ? 0x1000 : 0x10);
        for (u32 i = 0; i < 3; i++) nds->ARM9IOWrite32(0x04000470, 0x100);
        nds->ARM9IOWrite32(0x04000448, 1); // MTX_POP
        CatchUp(*nds);
    }
    benchmark::DoNotOptimize(nds->gpu.gpu3d.pos_matrix[0]);
}
BENCHMARK(BM_Gpu3dMatrixStack);

} // namespace
} // namespace Tessarin
