// Primitive assembly, culling, clipping against the view volume, projection
// to the screen and the polygon and vertex RAM the rasteriser reads.
#include "core/gpu/gpu3d.h"

#include <algorithm>
#include <cstring>

namespace Tessarin {

namespace {

constexpr u32 kDisp3dRamOverflow = 1u << 13;
constexpr u32 kAttrFarClip = 1u << 12;
constexpr u32 kAttrOneDot = 1u << 13;

inline u64 Mul(s64 a, s64 b) { return u64(a) * u64(b); }
// Truncating division that cannot trap on the one overflowing quotient.
inline s64 Div(s64 a, s64 b) { return b == -1 ? s64(0 - u64(a)) : a / b; }

// x clip limit: the view volume widened by the extra columns of widescreen.
inline s32 XLimit(s32 w, s32 ratio) { return s32((s64(w) * ratio) / 256); }

// One sub-pass of the clipper against the plane coordinate(axis) <= limit
// (positive) or >= -limit. Returns the output count, or -1 when the far plane
// rejects the polygon. Full interpolates colours and texture coordinates too.
template <bool Full>
s32 ClipAgainstPlane(const Gpu3dVertex* in, u32 count, u32 kept, Gpu3dVertex* out, u32 axis, bool positive, s32 ratio,
                     bool rejectFar) {
    auto limit = [&](const Gpu3dVertex& v) {
        s32 w = v.clip_pos[3];
        return axis == 0 ? XLimit(w, ratio) : w;
    };
    auto distance = [&](const Gpu3dVertex& v) {
        s64 c = v.clip_pos[axis];
        return positive ? s64(limit(v)) - c : c + limit(v);
    };
    u32 n = 0;
    auto append = [&](const Gpu3dVertex& v) {
        // A non-convex quad can make more than the 10 vertices a convex one
        // ever does; what does not fit is dropped.
        if (n < kGpu3dMaxPolygonVertices) out[n++] = v;
    };
    auto intersect = [&](const Gpu3dVertex& v, const Gpu3dVertex& inside) {
        s64 dv = distance(v), dn = distance(inside);
        s64 den = dv - dn; // dv < 0 <= dn, so never 0
        auto lerp = [&](s64 a, s64 b) { return s64(u64(a) + u64(Div(s64(Mul(b - a, dv)), den))); };
        Gpu3dVertex r = v;
        for (u32 a = 0; a < 4; a++)
            if (a != axis) r.clip_pos[a] = s32(lerp(v.clip_pos[a], inside.clip_pos[a]));
        if constexpr (Full) {
            for (u32 c = 0; c < 3; c++) r.colour[c] = s32(lerp(v.colour[c], inside.colour[c]));
            for (u32 c = 0; c < 2; c++) r.tex_coord[c] = s16(lerp(v.tex_coord[c], inside.tex_coord[c]));
        }
        s32 w = r.clip_pos[3];
        s32 on = axis == 0 ? XLimit(w, ratio) : w;
        r.clip_pos[axis] = positive ? on : -on;
        r.clipped = true;
        append(r);
    };

    for (u32 i = 0; i < kept; i++) append(in[i]);
    for (u32 i = kept; i < count; i++) {
        const Gpu3dVertex& v = in[i];
        if (distance(v) >= 0) {
            append(v);
            continue;
        }
        if (rejectFar) return -1;
        const Gpu3dVertex& prev = in[i == 0 ? count - 1 : i - 1];
        const Gpu3dVertex& next = in[i + 1 == count ? 0 : i + 1];
        if (distance(prev) >= 0) intersect(v, prev);
        if (distance(next) >= 0) intersect(v, next);
    }
    return s32(n);
}

// Most polygons lie wholly inside the view volume; the passes would only
// copy them (their colours already carry the 0xFFF fraction).
bool InsideVolume(const Gpu3dVertex* vertices, u32 count, s32 ratio) {
    for (u32 i = 0; i < count; i++) {
        const s32* c = vertices[i].clip_pos;
        s64 w = c[3], xl = XLimit(c[3], ratio);
        if (c[2] > w || c[2] < -w || c[1] > w || c[1] < -w || c[0] > xl || c[0] < -s64(xl)) return false;
    }
    return true;
}

template <bool Full>
u32 ClipPolygon(Gpu3dVertex* vertices, u32 count, u32 kept, u32 attr, u32 widen) {
    s32 ratio = s32(256 + 2 * widen);
    if (InsideVolume(vertices, count, ratio)) return count;
    Gpu3dVertex buffer[kGpu3dMaxPolygonVertices];
    // Axis passes z, y, x, each against the positive then the negative plane.
    static constexpr u32 kAxes[3] = {2, 1, 0};
    for (u32 axis : kAxes) {
        bool farPlane = axis == 2;
        s32 n = ClipAgainstPlane<Full>(vertices, count, kept, buffer, axis, true, ratio,
                                       farPlane && !(attr & kAttrFarClip));
        if (n <= 0) return 0;
        n = ClipAgainstPlane<Full>(buffer, u32(n), kept, vertices, axis, false, ratio, false);
        if (n <= 0) return 0;
        count = u32(n);
        if constexpr (Full)
            for (u32 i = 0; i < count; i++)
                for (u32 c = 0; c < 3; c++) vertices[i].colour[c] |= 0xFFF;
    }
    return count;
}

// The sign of the polygon's normal seen from the eye: negative for the front.
s64 FacingValue(const Gpu3dVertex* v) {
    s64 ax = s64(v[0].clip_pos[0]) - v[1].clip_pos[0], ay = s64(v[0].clip_pos[1]) - v[1].clip_pos[1],
        aw = s64(v[0].clip_pos[3]) - v[1].clip_pos[3];
    s64 bx = s64(v[2].clip_pos[0]) - v[1].clip_pos[0], by = s64(v[2].clip_pos[1]) - v[1].clip_pos[1],
        bw = s64(v[2].clip_pos[3]) - v[1].clip_pos[3];
    s64 nx = s64(Mul(bw, ay) - Mul(by, aw));
    s64 ny = s64(Mul(aw, bx) - Mul(ax, bw));
    s64 nw = s64(Mul(ax, by) - Mul(bx, ay));
    auto fits = [](s64 v) { return v == s64(s32(v)); };
    while (!fits(nx) || !fits(ny) || !fits(nw)) {
        nx >>= 4;
        ny >>= 4;
        nw >>= 4;
    }
    return s64(Mul(nx, v[1].clip_pos[0]) + Mul(ny, v[1].clip_pos[1]) + Mul(nw, v[1].clip_pos[3]));
}

void Project(const GPU3D& e, Gpu3dVertex& v) {
    u32 w = u32(v.clip_pos[3]) & 0xFFFFFF;
    v.clip_pos[3] = s32(w);
    if (w == 0) {
        v.screen_pos[0] = v.screen_pos[1] = 0;
        return;
    }
    u32 xw = u32(v.clip_pos[0]) + w;
    u32 wy = w - u32(v.clip_pos[1]);
    u32 shift = w >= 0x10000 ? 1 : 0;
    u32 den = (w >> shift) * 2;
    v.screen_pos[0] = s32(((xw >> shift) * e.vp_width / den + e.vp_x1) & 0x1FF);
    v.screen_pos[1] = s32(((wy >> shift) * e.vp_height / den + e.vp_y2_screen) & 0xFF);
    if (e.widen_columns != 0)
        v.screen_pos[0] = s32(s64(e.vp_x1) + (s64(v.clip_pos[0]) + w) * s64(e.vp_width) / (2 * s64(w)));
    v.fine_pos[0] = s32((e.vp_x1 * 16 + u64(xw) * e.vp_width * 16 / (2 * u64(w))) & 0x1FFF);
    v.fine_pos[1] = s32((e.vp_y2_screen * 16 + u64(wy) * e.vp_height * 16 / (2 * u64(w))) & 0xFFF);
}

void SetFinalColour(Gpu3dVertex& v) {
    for (u32 c = 0; c < 3; c++) {
        s32 ch = v.colour[c] >> 12;
        v.final_colour[c] = ch == 0 ? 0 : ch * 16 + 15;
    }
}

bool IsTranslucent(u32 attr, u32 texParam) {
    u32 alpha = (attr >> 16) & 0x1F;
    u32 format = (texParam >> 26) & 7;
    return (alpha >= 1 && alpha <= 30) || format == 1 || format == 6;
}

void FinishPolygon(GPU3D& e, Gpu3dPolygon& poly) {
    poly.y_top = 192;
    poly.x_top = 256;
    poly.top_vertex = 0;
    poly.y_bottom = 0;
    poly.x_bottom = 0;
    poly.bottom_vertex = 0;
    bool zeroW = false;
    for (u32 k = 0; k < poly.vertex_count; k++) {
        const Gpu3dVertex& v = *poly.vertices[k];
        s32 x = v.screen_pos[0], y = v.screen_pos[1];
        if (y < poly.y_top) {
            poly.y_top = y;
            poly.x_top = x;
            poly.top_vertex = k;
        }
        // Ties on the bottom line go to the vertex further right.
        if (y > poly.y_bottom || (y == poly.y_bottom && x > poly.x_bottom)) {
            poly.y_bottom = y;
            poly.x_bottom = x;
            poly.bottom_vertex = k;
        }
        if (v.clip_pos[3] == 0) zeroW = true;
    }
    poly.degenerate = zeroW || poly.y_bottom > 192;

    u32 s = 0;
    for (u32 k = 0; k < poly.vertex_count; k++) {
        u32 w = u32(poly.vertices[k]->clip_pos[3]);
        while (s < 32 && (w >> s) != 0) s += 4;
    }

    poly.sort_key = (u32(poly.y_bottom) << 8 | u32(poly.y_top)) + (poly.translucent ? 0x10000 : 0);
    poly.w_buffered = e.swap_attrs & 2;

    for (u32 k = 0; k < poly.vertex_count; k++) {
        const Gpu3dVertex& v = *poly.vertices[k];
        u32 w = u32(v.clip_pos[3]);
        poly.vertex_w[k] = s < 16 ? s32(w << (16 - s)) : s32(w >> (s - 16));
        if (poly.w_buffered) {
            poly.vertex_depth[k] = s > 16 ? s32(w & ~((1u << (s - 16)) - 1)) : s32(w);
        } else if (w == 0) {
            poly.vertex_depth[k] = 0x7FFE00;
        } else {
            s32 q = s32(s64(v.clip_pos[2]) * 16384 / s64(w));
            s32 z = s32(u32(q) * 512 + 0x7FFE00);
            poly.vertex_depth[k] = std::clamp(z, 0, 0xFFFFFF);
        }
    }
}

} // namespace

bool Gpu3dVertexEqual(const Gpu3dVertex& a, const Gpu3dVertex& b) {
    return std::memcmp(a.clip_pos, b.clip_pos, sizeof(a.clip_pos)) == 0;
}

u32 Gpu3dClipPolygon(GPU3D& e, Gpu3dVertex* vertices, u32 count, u32 kept) {
    return ClipPolygon<true>(vertices, count, kept, e.poly_attr, e.widen_columns);
}

bool Gpu3dClipBoxFace(const GPU3D& e, s32 (*corners)[4]) {
    Gpu3dVertex face[kGpu3dMaxPolygonVertices] = {};
    for (u32 i = 0; i < 4; i++) std::memcpy(face[i].clip_pos, corners[i], sizeof(face[i].clip_pos));
    return ClipPolygon<false>(face, 4, 0, e.poly_attr, e.widen_columns) > 0;
}

void Gpu3dBeginVertices(GPU3D& e, u32 param) {
    e.prim_type = param & 3;
    e.prim_vertex_total = 0;
    e.prim_vertex_index = 0;
    e.strip_polygons = 0;
    e.last_strip_polygon = nullptr;
    e.poly_attr = e.poly_attr_pending;
}

void Gpu3dSetViewport(GPU3D& e, u32 p) {
    u32 x1 = p & 0xFF, y1 = (p >> 8) & 0xFF, x2 = (p >> 16) & 0xFF, y2 = p >> 24;
    e.vp_x1 = x1;
    e.vp_y1_screen = (191 - y1) & 0xFF;
    e.vp_x2 = x2;
    e.vp_y2_screen = (191 - y2) & 0xFF;
    e.vp_width = (x2 - x1 + 1) & 0x1FF;
    e.vp_height = (y2 - y1 + 1) & 0xFF;
}

void Gpu3dSubmitVertex(GPU3D& e) {
    // The index is at most 3 by construction; the mask keeps a restored state honest.
    Gpu3dVertex& v = e.prim_vertices[e.prim_vertex_index & 3];
    Gpu3dTransformPosition(e, e.vtx_x, e.vtx_y, e.vtx_z, v.clip_pos);
    for (u32 c = 0; c < 3; c++) v.colour[c] = s32(e.vtx_colour[c]) << 12 | 0xFFF;
    if (e.tex_param_reg >= 0xC0000000) {
        Gpu3dPositionTexCoord(e, v.tex_coord);
    } else {
        v.tex_coord[0] = e.tex_s;
        v.tex_coord[1] = e.tex_t;
    }
    v.clipped = false;
    e.prim_vertex_total++;
    e.prim_vertex_index = (e.prim_vertex_index & 3) + 1;

    Gpu3dVertex* slot = e.prim_vertices;
    switch (e.prim_type) {
    case 0:
        if (e.prim_vertex_index == 3) {
            e.prim_vertex_index = 0;
            Gpu3dSubmitPolygon(e);
            e.strip_polygons++;
        }
        break;
    case 1:
        if (e.prim_vertex_index == 4) {
            e.prim_vertex_index = 0;
            Gpu3dSubmitPolygon(e);
            e.strip_polygons++;
        }
        break;
    case 2:
        if (e.prim_vertex_index == 3) {
            e.prim_vertex_index = 2;
            if (e.strip_polygons & 1) {
                // Odd triangles are wound the other way round.
                std::swap(slot[0], slot[1]);
                Gpu3dSubmitPolygon(e);
                e.strip_polygons++;
                slot[1] = slot[2];
            } else {
                Gpu3dSubmitPolygon(e);
                e.strip_polygons++;
                slot[0] = slot[1];
                slot[1] = slot[2];
            }
        }
        break;
    default:
        if (e.prim_vertex_index == 4) {
            std::swap(slot[2], slot[3]);
            e.prim_vertex_index = 2;
            Gpu3dSubmitPolygon(e);
            e.strip_polygons++;
            slot[0] = slot[3];
            slot[1] = slot[2];
        }
        break;
    }

    Gpu3dChargeCycles(e, 3);
    e.vertex_stage = 4;
}

void Gpu3dSubmitPolygon(GPU3D& e) {
    u32 m = (e.prim_type & 1) ? 4 : 3;
    bool strip = e.prim_type >= 2;

    // What a rejected polygon costs.
    e.polygon_stage = 8;
    e.slot_counter = 1;
    e.free_slots = 0b11110;

    s64 facing = FacingValue(e.prim_vertices);
    if ((facing < 0 && !(e.poly_attr & (1u << 7))) || (facing > 0 && !(e.poly_attr & (1u << 6)))) {
        e.last_strip_polygon = nullptr;
        return;
    }

    Gpu3dVertex work[kGpu3dMaxPolygonVertices];
    u32 kept = 0;
    Gpu3dVertex* shared[2] = {};
    Gpu3dPolygon* last = e.last_strip_polygon;
    if (strip && last && last->vertex_count == m) {
        if (e.prim_type == 2) {
            shared[0] = last->vertices[(e.strip_polygons & 1) ? 2 : 0];
            shared[1] = last->vertices[(e.strip_polygons & 1) ? 1 : 2];
        } else {
            shared[0] = last->vertices[3];
            shared[1] = last->vertices[2];
        }
        if (!shared[0]->clipped && !shared[1]->clipped) {
            work[0] = *shared[0];
            work[1] = *shared[1];
            kept = 2;
        }
    }
    for (u32 i = kept; i < m; i++) work[i] = e.prim_vertices[i];

    u32 isLine = 0;
    if (!(e.prim_type & 1))
        isLine = Gpu3dVertexEqual(work[0], work[1]) || Gpu3dVertexEqual(work[0], work[2]) ||
                 Gpu3dVertexEqual(work[1], work[2]);

    u32 n = Gpu3dClipPolygon(e, work, m, kept);
    if (n == 0) {
        e.last_strip_polygon = nullptr;
        return;
    }

    if (e.polygon_ram_count > kGpu3dPolygonRamSize - 1 || e.vertex_ram_count + n > kGpu3dVertexRamSize) {
        e.last_strip_polygon = nullptr;
        e.disp3dcnt |= kDisp3dRamOverflow;
        return;
    }

    for (u32 i = kept; i < n; i++) Project(e, work[i]);

    if (!(e.poly_attr & kAttrOneDot)) {
        bool dot = true;
        for (u32 i = 0; i < n && dot; i++)
            dot = work[i].screen_pos[0] == work[0].screen_pos[0] && work[i].screen_pos[1] == work[0].screen_pos[1] &&
                  u32(work[i].clip_pos[3]) > e.dot_depth;
        if (dot) {
            e.last_strip_polygon = nullptr;
            return;
        }
    }

    if (n == 4) {
        e.polygon_stage = 35;
        e.free_slots = strip ? 0b11100 : 0b11110;
    } else {
        e.polygon_stage = 26;
        e.free_slots = strip ? 0b1000 : 0b1110;
    }
    e.slot_counter = 1;

    Gpu3dPolygon& poly = e.cur_polygon_ram[e.polygon_ram_count++];
    poly.vertex_count = 0;
    poly.attr = e.poly_attr;
    poly.tex_param = e.tex_param_reg;
    poly.tex_palette = e.tex_palette_reg;
    poly.degenerate = false;
    poly.front_facing = facing <= 0;
    poly.translucent = IsTranslucent(poly.attr, poly.tex_param);
    bool shadowMode = ((poly.attr >> 4) & 3) == 3;
    bool idZero = ((poly.attr >> 24) & 0x3F) == 0;
    poly.shadow_mask = shadowMode && idZero;
    poly.shadow = shadowMode && !idZero;
    poly.is_line = isLine;
    if (!poly.translucent) e.opaque_count++;

    if (kept == 2) {
        if (n == m) {
            poly.vertices[0] = shared[0];
            poly.vertices[1] = shared[1];
        } else {
            for (u32 k = 0; k < 2; k++) {
                Gpu3dVertex& copy = e.cur_vertex_ram[e.vertex_ram_count++];
                copy = *shared[k];
                poly.vertices[k] = &copy;
            }
        }
        poly.vertex_count = 2;
    }
    for (u32 i = kept; i < n; i++) {
        Gpu3dVertex& v = e.cur_vertex_ram[e.vertex_ram_count++];
        v = work[i];
        SetFinalColour(v);
        poly.vertices[poly.vertex_count++] = &v;
    }

    FinishPolygon(e, poly);
    e.last_strip_polygon = strip ? &poly : nullptr;
}

} // namespace Tessarin
