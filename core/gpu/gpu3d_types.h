// What the 3D geometry engine hands to the rasteriser: the vertex and polygon
// records of vertex and polygon RAM, and the rendering copies of the 3D
// registers that the frame swap latches once per frame. The engine writes
// them; the renderer only reads them, and only the bank and copies handed
// over at the last frame swap.
#pragma once

#include "core/types.h"

namespace Tessarin {

// One bank of vertex and polygon RAM; the engine has two of each.
constexpr u32 kGpu3dVertexRamSize = 6144;
constexpr u32 kGpu3dPolygonRamSize = 2048;
// The clipper can turn a quad into at most ten vertices.
constexpr u32 kGpu3dMaxPolygonVertices = 10;

// Vertex RAM entry, also the clipper's working vertex.
struct Gpu3dVertex {
    s32 clip_pos[4];     // x, y, z, w, 12 fraction bits; w is cut to 24 bits at projection
    s32 colour[3];       // r, g, b: (5-bit channel << 12) | 0xFFF, interpolated by the clipper
    s16 tex_coord[2];    // s, t, 4 fraction bits
    bool clipped;        // made by the clipper
    s32 screen_pos[2];   // x (0..511, unmasked while the x range is widened), y (0..255)
    s32 final_colour[3]; // 0 for a zero channel, else channel * 16 + 15 (31..511)
    s32 fine_pos[2];     // screen position with 4 more fraction bits: x 13 bits, y 12 bits
};

// Polygon RAM entry.
struct Gpu3dPolygon {
    // Drawing order; entries past vertex_count mean nothing. They point into
    // the vertex RAM bank of the same index as this polygon's bank.
    Gpu3dVertex* vertices[kGpu3dMaxPolygonVertices];
    u32 vertex_count;                           // 3..10
    s32 vertex_depth[kGpu3dMaxPolygonVertices]; // 0..0xFFFFFF, Z- or W-based per w_buffered
    s32 vertex_w[kGpu3dMaxPolygonVertices];     // W normalised to about 16 significant bits
    bool w_buffered;
    // POLYGON_ATTR latched at BEGIN_VTXS: 0-3 lights, 4-5 mode, 6 back faces,
    // 7 front faces, 11 depth update for translucent, 12 far-plane clipping,
    // 13 1-dot polygons, 14 depth equal, 15 fog, 16-20 alpha, 24-29 polygon ID.
    u32 attr;
    u32 tex_param;   // TEXIMAGE_PARAM
    u32 tex_palette; // PLTT_BASE, 13 bits
    bool degenerate; // a vertex has W = 0 or y_bottom > 192: not drawn
    bool front_facing;
    bool translucent; // alpha 1..30, or an A3I5 or A5I3 texture
    bool shadow_mask; // mode 3, polygon ID 0
    bool shadow;      // mode 3, nonzero polygon ID
    u32 is_line;      // a triangle with two equal clip positions
    u32 top_vertex;
    u32 bottom_vertex;
    s32 y_top, y_bottom;
    s32 x_top, x_bottom;
    u32 sort_key; // y_bottom << 8 | y_top, plus 0x10000 when translucent
};

// The rendering copies of the 3D registers and the polygon list of the frame
// being drawn. `Tessarin::GPU3D` carries these as its own fields, so the
// renderer reads them as engine.render_disp3dcnt and so on.
struct Gpu3dRenderState {
    u32 render_disp3dcnt = 0;
    u8 render_alpha_ref = 0;
    u16 render_toon_table[32] = {};
    u16 render_edge_table[8] = {};
    u32 render_fog_colour = 0;
    u32 render_fog_offset = 0; // FOG_OFFSET * 512
    u32 render_fog_shift = 0;  // DISP3DCNT bits 8-11
    // FOG_TABLE with its first entry repeated in front and its last behind.
    u8 render_fog_density[34] = {};
    u32 render_clear_attr1 = 0; // CLEAR_COLOR
    u32 render_clear_attr2 = 0; // CLEAR_DEPTH in bits 0-15, CLRIMAGE_OFFSET in bits 16-31
    // Set at a frame swap without new geometry when no rendering register changed.
    bool render_unchanged = false;
    // In drawing order: opaque first, then translucent.
    Gpu3dPolygon* render_polygons[kGpu3dPolygonRamSize] = {};
    u32 render_polygon_count = 0;
};

} // namespace Tessarin
