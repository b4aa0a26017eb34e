// Tessarin::GPU3D: the 3D geometry engine. Only the pieces the display unit,
// the renderer front and the frame loop touch live here so far: the power
// enables, the 3D layer's scroll, the VCOUNT-write flag, the widescreen column
// count and the catch-up hooks of the frame loop. Commands, matrices and
// polygon RAM arrive with the geometry engine proper.
#pragma once

#include "core/gpu/gpu3d_types.h"
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;
class GPU;

class GPU3D : public Gpu3dRenderState {
public:
    GPU3D(NDS& nds, GPU& gpu) : nds(&nds), gpu(&gpu) {}

    // Cycles still owed by the current command while the ARM9 is stalled.
    s32 PendingCycles() { return 0; }
    // Catches the engine up to the ARM9's time.
    void Run() {}
    // The geometry FIFO's interrupt and DMA requests.
    void CheckFifoIrq() {}
    void CheckFifoDma() {}
    // The engine's I/O registers (0x04000060 and 0x04000320-0x040006A3);
    // they read as 0 until the geometry engine lands.
    u8 Read8(u32) { return 0; }
    u16 Read16(u32) { return 0; }
    u32 Read32(u32) { return 0; }
    void Write8(u32, u8) {}
    void Write16(u32, u16) {}
    void Write32(u32, u32) {}

    NDS* nds;
    GPU* gpu;
    u32 widen_columns = 0;
    bool geometry_enabled = false;
    bool rendering_enabled = false;
    u16 layer_x_scroll = 0;
    bool vcount_touched = false;
    u64 timestamp = 0;
};

void Gpu3dReset(GPU3D& engine);
// Start of VBlank: latches the rendering registers and swaps polygon RAM.
void Gpu3dFrameSwap(GPU3D& engine);
void Gpu3dSetLayerXScroll(GPU3D& engine, u16 value, u16 mask);
void Gpu3dDoSavestate(GPU3D& engine, Savestate* state);

} // namespace Tessarin
