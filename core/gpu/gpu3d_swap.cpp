// The frame swap: at the start of vertical blank the rendering registers are
// latched for the rasteriser and, after SWAP_BUFFERS, the finished bank of
// polygon RAM becomes the ordered list it draws while the engine fills the
// other bank.
#include "core/gpu/gpu3d.h"

#include <algorithm>
#include <cstring>

namespace Tessarin {

namespace {

// Stable merge sort by ascending sort key, with scratch space on the stack so
// the swap allocates nothing.
void SortByKey(Gpu3dPolygon** list, u32 count) {
    Gpu3dPolygon* scratch[kGpu3dPolygonRamSize];
    Gpu3dPolygon** from = list;
    Gpu3dPolygon** to = scratch;
    for (u32 width = 1; width < count; width *= 2) {
        for (u32 lo = 0; lo < count; lo += 2 * width) {
            u32 mid = std::min(lo + width, count), hi = std::min(lo + 2 * width, count);
            u32 i = lo, j = mid, k = lo;
            while (i < mid && j < hi) to[k++] = from[j]->sort_key < from[i]->sort_key ? from[j++] : from[i++];
            while (i < mid) to[k++] = from[i++];
            while (j < hi) to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    if (from != list) std::memcpy(list, from, count * sizeof(*list));
}

void BuildRenderList(GPU3D& e) {
    u32 count = std::min(e.polygon_ram_count, kGpu3dPolygonRamSize);
    // Counted from the polygons, not taken from the running count: a restored
    // state holding a wrong count left slots of the list unset.
    u32 opaque = 0;
    for (u32 i = 0; i < count; i++) opaque += e.cur_polygon_ram[i].translucent ? 0 : 1;
    u32 nextOpaque = 0, nextTranslucent = opaque;
    for (u32 i = 0; i < count; i++) {
        Gpu3dPolygon* p = &e.cur_polygon_ram[i];
        e.render_polygons[p->translucent ? nextTranslucent++ : nextOpaque++] = p;
    }
    // Manual ordering leaves the translucent polygons in submission order.
    SortByKey(e.render_polygons, (e.swap_attrs & 1) ? opaque : count);
    e.render_polygon_count = count;
    e.render_unchanged = false;
}

bool RegistersUnchanged(const GPU3D& e) {
    return e.disp3dcnt == e.render_disp3dcnt && e.alpha_ref == e.render_alpha_ref &&
           e.clear_attr1 == e.render_clear_attr1 && e.clear_attr2 == e.render_clear_attr2 &&
           e.fog_colour == e.render_fog_colour && e.fog_offset * 512 == e.render_fog_offset &&
           std::memcmp(e.edge_table, e.render_edge_table, sizeof(e.edge_table)) == 0 &&
           std::memcmp(e.fog_table, e.render_fog_density + 1, sizeof(e.fog_table)) == 0 &&
           std::memcmp(e.toon_table, e.render_toon_table, sizeof(e.toon_table)) == 0;
}

void LatchRenderRegisters(GPU3D& e) {
    e.render_disp3dcnt = e.disp3dcnt;
    e.render_alpha_ref = e.alpha_ref;
    std::memcpy(e.render_toon_table, e.toon_table, sizeof(e.toon_table));
    std::memcpy(e.render_edge_table, e.edge_table, sizeof(e.edge_table));
    e.render_fog_colour = e.fog_colour;
    e.render_fog_offset = e.fog_offset * 512;
    e.render_fog_shift = (e.disp3dcnt >> 8) & 0xF;
    e.render_fog_density[0] = e.fog_table[0];
    std::memcpy(e.render_fog_density + 1, e.fog_table, sizeof(e.fog_table));
    e.render_fog_density[33] = e.fog_table[31];
    e.render_clear_attr1 = e.clear_attr1;
    e.render_clear_attr2 = e.clear_attr2;
}

} // namespace

void Gpu3dFrameSwap(GPU3D& e) {
    if (!e.geometry_enabled) return;

    if (e.rendering_enabled) {
        if (e.swap_pending)
            BuildRenderList(e);
        else
            e.render_unchanged = RegistersUnchanged(e);
        LatchRenderRegisters(e);
    }

    if (e.swap_pending) {
        e.ram_bank = 1 - (e.ram_bank & 1);
        e.cur_vertex_ram = e.vertex_ram[e.ram_bank];
        e.cur_polygon_ram = e.polygon_ram[e.ram_bank];
        e.vertex_ram_count = 0;
        e.polygon_ram_count = 0;
        e.opaque_count = 0;
        e.swap_pending = 0;
    }
}

void Gpu3dSetEnabled(GPU3D& e, bool geometry, bool rendering) {
    e.geometry_enabled = geometry;
    e.rendering_enabled = rendering;
    if (!rendering) Gpu3dResetRenderState(e);
}

void Gpu3dResetRenderState(GPU3D& e) {
    e.render_polygon_count = 0;
    e.render_disp3dcnt = 0;
    e.render_alpha_ref = 0;
    std::memset(e.render_toon_table, 0, sizeof(e.render_toon_table));
    std::memset(e.render_edge_table, 0, sizeof(e.render_edge_table));
    e.render_fog_colour = 0;
    e.render_fog_offset = 0;
    e.render_fog_shift = 0;
    std::memset(e.render_fog_density, 0, sizeof(e.render_fog_density));
    e.render_clear_attr1 = 0x3F000000;
    e.render_clear_attr2 = 0x7FFF;
}

void Gpu3dSetLayerXScroll(GPU3D& e, u16 value, u16 mask) {
    if (!e.rendering_enabled) return;
    e.layer_x_scroll = u16((value & 0x1FF & mask) | (e.layer_x_scroll & ~mask));
}

} // namespace Tessarin
