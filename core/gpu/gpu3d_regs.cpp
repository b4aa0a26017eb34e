// The geometry engine's test commands (box, position and vector tests), its
// I/O registers and its savestate section.
#include "core/gpu/gpu3d.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include "core/platform.h"

namespace Tessarin {

namespace {

constexpr u32 kStatBoxVisible = 1u << 1;
constexpr u32 kStatStackError = 1u << 15;
constexpr u32 kStatStored = 0xC8000000u | kStatStackError | (1u << 14) | kStatBoxVisible | 1u;

u32 ComposeGxstat(const GPU3D& e) {
    u32 v = e.gxstat & kStatStored;
    v |= (e.pos_sp & 31) << 8;
    v |= (e.proj_sp & 1) << 13;
    v |= e.fifo_count << 16;
    if (e.fifo_count < 128) v |= 1u << 25;
    if (e.fifo_count == 0) v |= 1u << 26;
    return v;
}

void AcknowledgeStackError(GPU3D& e) {
    e.gxstat &= ~kStatStackError;
    e.proj_sp = 0;
    e.tex_sp = 0;
}

void SetFifoIrqMode(GPU3D& e, u32 mode) {
    e.gxstat = (e.gxstat & ~0xC0000000u) | (mode << 30);
    e.CheckFifoIrq();
}

void WriteDisp3dCnt(GPU3D& e, u32 v) {
    u32 d = (v & 0x4FFF) | (e.disp3dcnt & 0x3000);
    // Bits 12 and 13 are error flags that the game clears by writing 1.
    if (v & (1u << 12)) d &= ~(1u << 12);
    if (v & (1u << 13)) d &= ~(1u << 13);
    e.disp3dcnt = d;
    e.alpha_ref = (d & (1u << 2)) ? e.alpha_ref_raw : 0;
}

void WriteAlphaRef(GPU3D& e, u32 v) {
    e.alpha_ref_raw = u8(v & 0x1F);
    e.alpha_ref = (e.disp3dcnt & (1u << 2)) ? e.alpha_ref_raw : 0;
}

void SetHalf(u32& reg, u32 addr, u16 v) {
    if (addr & 2)
        reg = (reg & 0x0000FFFF) | (u32(v) << 16);
    else
        reg = (reg & 0xFFFF0000) | v;
}

bool InRange(u32 addr, u32 lo, u32 hi) { return addr >= lo && addr <= hi; }

// Rendering-register writes of one to four bytes at addr; false when the
// address has no register of that width.
bool WriteRenderBytes(GPU3D& e, u32 addr, u32 v, u32 bytes) {
    if (InRange(addr, 0x04000330, 0x0400033F)) {
        u8* table = reinterpret_cast<u8*>(e.edge_table);
        for (u32 i = 0; i < bytes; i++) table[(addr - 0x04000330 + i) & 15] = u8(v >> (8 * i));
        return true;
    }
    if (InRange(addr, 0x04000340, 0x04000343)) {
        WriteAlphaRef(e, v);
        return true;
    }
    if (InRange(addr, 0x04000360, 0x0400037F)) {
        for (u32 i = 0; i < bytes; i++) e.fog_table[(addr - 0x04000360 + i) & 31] = u8((v >> (8 * i)) & 0x7F);
        return true;
    }
    if (InRange(addr, 0x04000380, 0x040003BF)) {
        u8* table = reinterpret_cast<u8*>(e.toon_table);
        for (u32 i = 0; i < bytes; i++) table[(addr - 0x04000380 + i) & 63] = u8(v >> (8 * i));
        return true;
    }
    return false;
}

bool WriteBlocked(const GPU3D& e, u32 addr) {
    if (InRange(addr, 0x04000320, 0x040003FF)) return !e.rendering_enabled;
    if (InRange(addr, 0x04000400, 0x040006FF)) return !e.geometry_enabled;
    return false;
}

} // namespace

// ---- Test commands ---------------------------------------------------------

void GPU3D::BoxTest(const u32* p) {
    gxstat &= ~kStatBoxVisible;
    s16 x = s16(p[0]), y = s16(p[0] >> 16), z = s16(p[1]);
    s16 x1 = s16(u16(x) + u16(p[1] >> 16));
    s16 y1 = s16(u16(y) + u16(p[2]));
    s16 z1 = s16(u16(z) + u16(p[2] >> 16));

    const s16 corner[8][3] = {{x, y, z},   {x1, y, z}, {x1, y1, z}, {x, y1, z},
                              {x, y1, z1}, {x, y, z1}, {x1, y, z1}, {x1, y1, z1}};
    s32 clip[8][4];
    for (u32 i = 0; i < 8; i++) Gpu3dTransformPosition(*this, corner[i][0], corner[i][1], corner[i][2], clip[i]);

    static constexpr u8 kFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 3, 4, 5},
                                        {1, 2, 7, 6}, {0, 1, 6, 5}, {2, 3, 4, 7}};
    for (const auto& face : kFaces) {
        s32 verts[4][4];
        for (u32 i = 0; i < 4; i++) std::memcpy(verts[i], clip[face[i]], sizeof(verts[i]));
        if (Gpu3dClipBoxFace(*this, verts)) {
            gxstat |= kStatBoxVisible;
            return;
        }
    }
}

void Gpu3dPosTest(GPU3D& e, const u32* p) {
    e.vtx_x = s16(p[0]);
    e.vtx_y = s16(p[0] >> 16);
    e.vtx_z = s16(p[1]);
    Gpu3dTransformPosition(e, e.vtx_x, e.vtx_y, e.vtx_z, e.pos_result);
}

void Gpu3dVecTest(GPU3D& e, u32 p) {
    s32 v[3];
    for (u32 a = 0; a < 3; a++) v[a] = s32(u32(p >> (10 * a)) << 22) >> 22;
    const s32* d = e.dir_matrix;
    for (u32 a = 0; a < 3; a++) {
        u32 sum = u32(v[0]) * u32(d[a]) + u32(v[1]) * u32(d[4 + a]) + u32(v[2]) * u32(d[8 + a]);
        u16 r = u16(sum >> 9);
        // The result is a 4.12 value whose sign sits in bit 12.
        if (r & 0x1000) r |= 0xE000;
        e.vec_result[a] = s16(r);
    }
}

// ---- Registers -------------------------------------------------------------

u8 GPU3D::Read8(u32 addr) {
    if (InRange(addr, 0x04000600, 0x04000603)) {
        Run();
        return u8(ComposeGxstat(*this) >> (8 * (addr & 3)));
    }
    PlatformLog(LogDebug, "unknown GPU3D read8 %08X\n", addr);
    return 0;
}

u16 GPU3D::Read16(u32 addr) {
    switch (addr) {
    case 0x04000060: return u16(disp3dcnt);
    case 0x04000320: return 46;
    case 0x04000600:
    case 0x04000602: Run(); return u16(ComposeGxstat(*this) >> (8 * (addr & 2)));
    case 0x04000604: return u16(polygon_ram_count);
    case 0x04000606: return u16(vertex_ram_count);
    case 0x04000630:
    case 0x04000632:
    case 0x04000634: return u16(vec_result[(addr - 0x04000630) / 2]);
    default: break;
    }
    PlatformLog(LogDebug, "unknown GPU3D read16 %08X\n", addr);
    return 0;
}

u32 GPU3D::Read32(u32 addr) {
    switch (addr) {
    case 0x04000060: return disp3dcnt;
    case 0x04000320: return 46;
    case 0x04000600: Run(); return ComposeGxstat(*this);
    case 0x04000604: return polygon_ram_count | vertex_ram_count << 16;
    default: break;
    }
    if (InRange(addr, 0x04000620, 0x0400062F)) return u32(pos_result[(addr >> 2) & 3]);
    if (InRange(addr, 0x04000640, 0x0400067F)) {
        Gpu3dUpdateClipMatrix(*this);
        return u32(clip_matrix[(addr & 0x3C) / 4]);
    }
    if (InRange(addr, 0x04000680, 0x040006A3)) {
        u32 i = (addr - 0x04000680) / 4;
        return u32(dir_matrix[(i / 3) * 4 + i % 3]);
    }
    return 0;
}

void GPU3D::Write8(u32 addr, u8 val) {
    if (WriteBlocked(*this, addr)) return;
    if (WriteRenderBytes(*this, addr, val, 1)) return;
    if (addr == 0x04000601) {
        if (val & 0x80) AcknowledgeStackError(*this);
        return;
    }
    if (addr == 0x04000603) {
        SetFifoIrqMode(*this, (val >> 6) & 3);
        return;
    }
    PlatformLog(LogDebug, "unknown GPU3D write8 %08X %02X\n", addr, val);
}

void GPU3D::Write16(u32 addr, u16 val) {
    if (WriteBlocked(*this, addr)) return;
    if (WriteRenderBytes(*this, addr, val, 2)) return;
    switch (addr) {
    case 0x04000060: WriteDisp3dCnt(*this, val); return;
    case 0x04000350:
    case 0x04000352: SetHalf(clear_attr1, addr, val); return;
    case 0x04000354:
    case 0x04000356: SetHalf(clear_attr2, addr, val); return;
    case 0x04000358:
    case 0x0400035A: SetHalf(fog_colour, addr, val); return;
    case 0x0400035C: fog_offset = val & 0x7FFF; return;
    case 0x04000600:
        if (val & 0x8000) AcknowledgeStackError(*this);
        return;
    case 0x04000602: SetFifoIrqMode(*this, (val >> 14) & 3); return;
    case 0x04000610: dot_depth = ((val & 0x7FFFu) << 9) | 0x1FF; return;
    default: break;
    }
    PlatformLog(LogDebug, "unknown GPU3D write16 %08X %04X\n", addr, val);
}

void GPU3D::Write32(u32 addr, u32 val) {
    if (WriteBlocked(*this, addr)) return;
    if (InRange(addr, 0x04000400, 0x0400043F)) {
        Gpu3dWritePacked(*this, val);
        return;
    }
    if (InRange(addr, 0x04000440, 0x040005CB)) {
        Gpu3dQueueEntry(*this, {val, u8(addr >> 2)});
        return;
    }
    if (WriteRenderBytes(*this, addr, val, 4)) return;
    switch (addr) {
    case 0x04000060: WriteDisp3dCnt(*this, val); return;
    case 0x04000350: clear_attr1 = val; return;
    case 0x04000354: clear_attr2 = val; return;
    case 0x04000358: fog_colour = val; return;
    case 0x0400035C: fog_offset = val & 0x7FFF; return;
    case 0x04000600:
        if (val & 0x8000) AcknowledgeStackError(*this);
        SetFifoIrqMode(*this, val >> 30);
        return;
    case 0x04000610: dot_depth = ((val & 0x7FFF) << 9) | 0x1FF; return;
    default: break;
    }
    PlatformLog(LogDebug, "unknown GPU3D write32 %08X %08X\n", addr, val);
}

// ---- Savestate -------------------------------------------------------------

namespace {

constexpr u32 kNone = 0xFFFFFFFF;

void Entries(Savestate* s, Gpu3dCommandEntry* entries, u32 count) {
    for (u32 i = 0; i < count; i++) {
        u8 pad[3] = {};
        s->Var(entries[i].param);
        s->Var(entries[i].command);
        SavestateBytes(s, pad, 3);
    }
}

// One record's fields through a block of the state: the same bytes as field
// by field, in one walk step instead of one per field. The vertex and polygon
// RAMs are 16,384 records, and a step per field was most of a state's walk.
// `fields` takes a FieldSaver or a FieldLoader; the direction is the type's.
// An array field goes element by element, unrolled: a copy of more than a
// word is a checked library call in the fuzz build, and the records' colour
// and position arrays made those most of the walk.
struct FieldSaver {
    static constexpr bool saving = true;
    u8* out;
    template <typename T>
    [[gnu::always_inline]] void operator()(const T& field) {
        if constexpr (std::is_array_v<T>) {
            Elements(field, std::make_index_sequence<std::extent_v<T>>{});
        } else {
            std::memcpy(out, &field, sizeof field);
            out += sizeof field;
        }
    }
    template <typename T, size_t... I>
    [[gnu::always_inline]] void Elements(const T& field, std::index_sequence<I...>) {
        ((*this)(field[I]), ...);
    }
    void Bool32(bool field) { (*this)(u32(field)); }
};

struct FieldLoader {
    static constexpr bool saving = false;
    const u8* in;
    template <typename T>
    [[gnu::always_inline]] void operator()(T& field) {
        if constexpr (std::is_array_v<T>) {
            Elements(field, std::make_index_sequence<std::extent_v<T>>{});
        } else {
            std::memcpy(&field, in, sizeof field);
            in += sizeof field;
        }
    }
    template <typename T, size_t... I>
    [[gnu::always_inline]] void Elements(T& field, std::index_sequence<I...>) {
        ((*this)(field[I]), ...);
    }
    void Bool32(bool& field) {
        u32 v;
        (*this)(v);
        field = v != 0;
    }
};

// Records of `count` items, a chunk of them per walk step: the per-step
// checks, once per record, were still most of the walk.
template <u32 Size, typename Item, typename Fields>
void Records(Savestate* s, Item* items, u32 count, Fields fields) {
    constexpr u32 kChunk = 64;
    u8 bytes[Size * kChunk];
    for (u32 first = 0; first < count; first += kChunk) {
        const u32 n = std::min(kChunk, count - first);
        if (s->saving) {
            FieldSaver saver{bytes};
            for (u32 i = 0; i < n; i++) fields(saver, items[first + i]);
            SavestateBytes(s, bytes, Size * n);
            continue;
        }
        SavestateBytes(s, bytes, Size * n);
        if (s->error) return;
        FieldLoader loader{bytes};
        for (u32 i = 0; i < n; i++) fields(loader, items[first + i]);
    }
}

constexpr u32 kVertexRecordSize = sizeof(Gpu3dVertex::clip_pos) + sizeof(Gpu3dVertex::colour) +
                                  sizeof(Gpu3dVertex::tex_coord) + 4 + sizeof(Gpu3dVertex::screen_pos) +
                                  sizeof(Gpu3dVertex::final_colour) + sizeof(Gpu3dVertex::fine_pos);
// Vertex indexes, then the fields; flags take a word each.
constexpr u32 kPolygonRecordSize =
    4 * kGpu3dMaxPolygonVertices + sizeof(Gpu3dPolygon::vertex_count) + sizeof(Gpu3dPolygon::vertex_depth) +
    sizeof(Gpu3dPolygon::vertex_w) + 4 + sizeof(Gpu3dPolygon::attr) + sizeof(Gpu3dPolygon::tex_param) +
    sizeof(Gpu3dPolygon::tex_palette) + 4 * 4 + sizeof(Gpu3dPolygon::is_line) + sizeof(Gpu3dPolygon::top_vertex) +
    sizeof(Gpu3dPolygon::bottom_vertex) + sizeof(Gpu3dPolygon::y_top) + sizeof(Gpu3dPolygon::y_bottom) +
    sizeof(Gpu3dPolygon::x_top) + sizeof(Gpu3dPolygon::x_bottom) + sizeof(Gpu3dPolygon::sort_key);

void VertexRecords(Savestate* s, Gpu3dVertex* vertices, u32 count) {
    Records<kVertexRecordSize>(s, vertices, count, [](auto& b, Gpu3dVertex& v) {
        b(v.clip_pos);
        b(v.colour);
        b(v.tex_coord);
        b.Bool32(v.clipped);
        b(v.screen_pos);
        b(v.final_colour);
        b(v.fine_pos);
    });
}

Gpu3dVertex* VertexAt(GPU3D& e, u32 index) {
    return index < 2 * kGpu3dVertexRamSize ? &e.vertex_ram[0][0] + index : nullptr;
}
u32 VertexIndex(GPU3D& e, const Gpu3dVertex* v) { return v ? u32(v - &e.vertex_ram[0][0]) : kNone; }
Gpu3dPolygon* PolygonAt(GPU3D& e, u32 index) {
    return index < 2 * kGpu3dPolygonRamSize ? &e.polygon_ram[0][0] + index : nullptr;
}
u32 PolygonIndex(GPU3D& e, const Gpu3dPolygon* p) { return p ? u32(p - &e.polygon_ram[0][0]) : kNone; }

void KeepPolygonInBounds(Gpu3dPolygon& p) {
    // A restored polygon never reaches past its vertex array or to a
    // vertex that is not there.
    if (p.vertex_count > kGpu3dMaxPolygonVertices) p.vertex_count = kGpu3dMaxPolygonVertices;
    bool zeroW = false;
    for (u32 k = 0; k < p.vertex_count; k++) {
        if (!p.vertices[k]) {
            p.vertex_count = 0;
            break;
        }
        if (p.vertices[k]->clip_pos[3] == 0) zeroW = true;
    }
    if (p.top_vertex >= kGpu3dMaxPolygonVertices) p.top_vertex = 0;
    if (p.bottom_vertex >= kGpu3dMaxPolygonVertices) p.bottom_vertex = 0;
    p.degenerate = zeroW || p.y_bottom > 192 || p.vertex_count < 3;
}

void PolygonRecords(Savestate* s, GPU3D& e, Gpu3dPolygon* polygons, u32 count) {
    Records<kPolygonRecordSize>(s, polygons, count, [&e](auto& b, Gpu3dPolygon& p) {
        for (u32 k = 0; k < kGpu3dMaxPolygonVertices; k++) {
            u32 index = VertexIndex(e, p.vertices[k]);
            b(index);
            if (!b.saving) p.vertices[k] = VertexAt(e, index);
        }
        b(p.vertex_count);
        b(p.vertex_depth);
        b(p.vertex_w);
        b.Bool32(p.w_buffered);
        b(p.attr);
        b(p.tex_param);
        b(p.tex_palette);
        b.Bool32(p.front_facing);
        b.Bool32(p.translucent);
        b.Bool32(p.shadow_mask);
        b.Bool32(p.shadow);
        b(p.is_line);
        b(p.top_vertex);
        b(p.bottom_vertex);
        b(p.y_top);
        b(p.y_bottom);
        b(p.x_top);
        b(p.x_bottom);
        b(p.sort_key);
        if (!b.saving) KeepPolygonInBounds(p);
    });
}

} // namespace

void Gpu3dDoSavestate(GPU3D& e, Savestate* s) {
    SavestateSection(s, "GP3D");

    s->Var(e.fifo_count);
    s->Var(e.fifo_read);
    s->Var(e.fifo_write);
    Entries(s, e.cmd_fifo, 256);
    s->Var(e.pipe_count);
    s->Var(e.pipe_read);
    s->Var(e.pipe_write);
    Entries(s, e.cmd_pipe, 4);

    s->Var(e.packed_left);
    s->Var(e.packed_word);
    s->Var(e.packed_param_index);
    s->Var(e.packed_param_count);
    s->Var(e.pending_pushpop);
    s->Var(e.pending_tests);

    s->Var(e.disp3dcnt);
    s->Var(e.alpha_ref_raw);
    s->Var(e.alpha_ref);
    SavestateBytes(s, e.toon_table, sizeof(e.toon_table));
    SavestateBytes(s, e.edge_table, sizeof(e.edge_table));
    s->Var(e.fog_colour);
    s->Var(e.fog_offset);
    SavestateBytes(s, e.fog_table, sizeof(e.fog_table));
    s->Var(e.clear_attr1);
    s->Var(e.clear_attr2);

    s->Var(e.render_disp3dcnt);
    s->Var(e.render_alpha_ref);
    SavestateBytes(s, e.render_toon_table, sizeof(e.render_toon_table));
    SavestateBytes(s, e.render_edge_table, sizeof(e.render_edge_table));
    s->Var(e.render_fog_colour);
    s->Var(e.render_fog_offset);
    s->Var(e.render_fog_shift);
    SavestateBytes(s, e.render_fog_density, sizeof(e.render_fog_density));
    s->Var(e.render_clear_attr1);
    s->Var(e.render_clear_attr2);
    s->Var(e.layer_x_scroll);

    s->Var(e.dot_depth);
    s->Var(e.gxstat);
    SavestateBytes(s, e.exec_params, sizeof(e.exec_params));
    s->Var(e.exec_param_index);
    s->Var(e.cycle_balance);
    s->Var(e.timestamp);
    s->Var(e.matrix_mode);

    SavestateBytes(s, e.proj_matrix, 64);
    SavestateBytes(s, e.pos_matrix, 64);
    SavestateBytes(s, e.dir_matrix, 64);
    SavestateBytes(s, e.tex_matrix, 64);
    SavestateBytes(s, e.proj_stack, sizeof(e.proj_stack));
    SavestateBytes(s, e.pos_stack, sizeof(e.pos_stack));
    SavestateBytes(s, e.dir_stack, sizeof(e.dir_stack));
    SavestateBytes(s, e.tex_stack, sizeof(e.tex_stack));
    s->Var(e.proj_sp);
    s->Var(e.pos_sp);
    s->Var(e.tex_sp);

    s->Var(e.vp_x1);
    s->Var(e.vp_y1_screen);
    s->Var(e.vp_x2);
    s->Var(e.vp_y2_screen);
    s->Var(e.vp_width);
    s->Var(e.vp_height);

    SavestateBytes(s, e.pos_result, sizeof(e.pos_result));
    SavestateBytes(s, e.vec_result, sizeof(e.vec_result));

    s->Var(e.prim_vertex_total);
    s->Var(e.prim_vertex_index);
    s->Var(e.strip_polygons);
    VertexRecords(s, e.prim_vertices, std::size(e.prim_vertices));
    u32 lastStrip = PolygonIndex(e, e.last_strip_polygon);
    s->Var(lastStrip);

    s->Var(e.ram_bank);
    s->Var(e.vertex_ram_count);
    s->Var(e.polygon_ram_count);
    s->Var(e.opaque_count);
    s->Var(e.swap_pending);
    s->Var(e.swap_attrs);

    for (u32 bank = 0; bank < 2; bank++) VertexRecords(s, e.vertex_ram[bank], kGpu3dVertexRamSize);
    for (u32 bank = 0; bank < 2; bank++) PolygonRecords(s, e, e.polygon_ram[bank], kGpu3dPolygonRamSize);

    s->Var(e.stall_count);
    s->Var(e.stall_read);
    s->Var(e.stall_write);
    Entries(s, e.stall_buffer, 64);

    s->Var(e.vertex_stage);
    s->Var(e.normal_stage);
    s->Var(e.polygon_stage);
    s->Var(e.slot_counter);
    s->Var(e.free_slots);

    s->Var(e.render_polygon_count);
    for (auto& p : e.render_polygons) {
        u32 index = PolygonIndex(e, p);
        s->Var(index);
        if (!s->saving) p = PolygonAt(e, index);
    }

    SavestateBytes(s, &e.vtx_x, 2);
    SavestateBytes(s, &e.vtx_y, 2);
    SavestateBytes(s, &e.vtx_z, 2);
    SavestateBytes(s, e.vtx_colour, 3);
    s->Var(e.tex_s);
    s->Var(e.tex_t);
    s->Var(e.tex_raw);
    SavestateBytes(s, e.normal, sizeof(e.normal));
    SavestateBytes(s, e.light_dir, sizeof(e.light_dir));
    SavestateBytes(s, e.light_colour, sizeof(e.light_colour));
    SavestateBytes(s, e.diffuse, 3);
    SavestateBytes(s, e.ambient, 3);
    SavestateBytes(s, e.specular, 3);
    SavestateBytes(s, e.emission, 3);
    SavestateBool32(s, e.use_shininess);
    SavestateBytes(s, e.shininess, sizeof(e.shininess));

    SavestateBool32(s, e.vcount_touched);
    SavestateBool32(s, e.geometry_enabled);
    SavestateBool32(s, e.rendering_enabled);
    s->Var(e.prim_type);
    s->Var(e.poly_attr_pending);
    s->Var(e.poly_attr);
    s->Var(e.tex_param_reg);
    s->Var(e.tex_palette_reg);

    if (!s->saving) {
        // Ring positions and counts index fixed arrays; a damaged state is
        // limited rather than trusted.
        e.fifo_count = std::min(e.fifo_count, 256u);
        e.fifo_read &= 255;
        e.fifo_write &= 255;
        e.pipe_count = std::min(e.pipe_count, 4u);
        e.pipe_read &= 3;
        e.pipe_write &= 3;
        e.stall_count = std::min(e.stall_count, 64u);
        e.stall_read &= 63;
        e.stall_write &= 63;
        e.exec_param_index &= 31;
        e.packed_left = std::min(e.packed_left, 4u);
        e.matrix_mode &= 3;
        e.proj_sp &= 1;
        e.pos_sp &= 63;
        e.tex_sp &= 1;
        e.prim_type &= 3;
        e.prim_vertex_index &= 3;
        e.slot_counter = std::min(std::max(e.slot_counter, 0), 9);
        e.ram_bank &= 1;
        e.vertex_ram_count = std::min(e.vertex_ram_count, kGpu3dVertexRamSize);
        e.polygon_ram_count = std::min(e.polygon_ram_count, kGpu3dPolygonRamSize);
        e.render_polygon_count = std::min(e.render_polygon_count, kGpu3dPolygonRamSize);
        for (u32 i = 0; i < e.render_polygon_count; i++)
            if (!e.render_polygons[i]) e.render_polygon_count = i;
        e.layer_x_scroll &= 0x1FF;
        e.last_strip_polygon = PolygonAt(e, lastStrip);
        e.cur_vertex_ram = e.vertex_ram[e.ram_bank];
        e.cur_polygon_ram = e.polygon_ram[e.ram_bank];
        e.clip_dirty = true;
        Gpu3dUpdateClipMatrix(e);
    }
    e.render_unchanged = false;
}

} // namespace Tessarin
