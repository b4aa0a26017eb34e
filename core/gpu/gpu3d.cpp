// The 3D geometry engine's display-side state.
#include "core/gpu/gpu3d.h"

namespace Tessarin {

void Gpu3dReset(GPU3D& e) {
    e.geometry_enabled = false;
    e.rendering_enabled = false;
    e.vcount_touched = false;
    e.layer_x_scroll = 0;
}

void Gpu3dFrameSwap(GPU3D&) {}

void Gpu3dSetLayerXScroll(GPU3D& e, u16 value, u16 mask) {
    if (!e.rendering_enabled) return;
    e.layer_x_scroll = u16((value & 0x1FF & mask) | (e.layer_x_scroll & ~mask));
}

void Gpu3dDoSavestate(GPU3D& e, Savestate* s) {
    SavestateSection(s, "GP3D");
    s->Var(e.layer_x_scroll);
    SavestateBool32(s, e.vcount_touched);
    SavestateBool32(s, e.geometry_enabled);
    SavestateBool32(s, e.rendering_enabled);
    if (!s->saving) e.layer_x_scroll &= 0x1FF;
}

} // namespace Tessarin
