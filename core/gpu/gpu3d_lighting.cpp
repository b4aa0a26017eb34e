// Vertex colour, the fixed-point lighting that NORMAL runs, and the texture
// coordinate generation modes (TEXIMAGE_PARAM bits 30-31).
#include "core/gpu/gpu3d.h"

#include <algorithm>

namespace Tessarin {

namespace {

inline s32 SignExtend(u32 v, u32 bits) { return s32(v << (32 - bits)) >> (32 - bits); }
inline s32 Sext10(u32 v) { return SignExtend(v & 0x3FF, 10); }

void SetColour(u8* rgb, u32 v) {
    rgb[0] = u8(v & 0x1F);
    rgb[1] = u8((v >> 5) & 0x1F);
    rgb[2] = u8((v >> 10) & 0x1F);
}

// A 10-bit vector through the direction matrix: bits 12-22 of the wrapping
// 32-bit sum as a signed 11-bit value.
s32 DirectionAxis(const s32* d, s32 x, s32 y, s32 z, u32 a) {
    u32 sum = u32(x) * u32(d[a]) + u32(y) * u32(d[4 + a]) + u32(z) * u32(d[8 + a]);
    return SignExtend((sum >> 12) & 0x7FF, 11);
}

u32 TexMode(const GPU3D& e) { return e.tex_param_reg >> 30; }

void LightVector(GPU3D& e, u32 p) {
    u32 i = p >> 30;
    s32 x = Sext10(p), y = Sext10(p >> 10), z = Sext10(p >> 20);
    s32 v[3];
    for (u32 a = 0; a < 3; a++) v[a] = DirectionAxis(e.dir_matrix, x, y, z, a);
    for (u32 a = 0; a < 3; a++) e.light_dir[i][a] = s16(SignExtend(u32(-v[a]) & 0x7FF, 11));
    // 512 - v_z is zero for exactly one direction, which has no highlight.
    e.light_spec_factor[i] = v[2] == 512 ? 0 : 0x40000 / (512 - v[2]);
}

void NormalTexCoord(GPU3D& e) {
    const s32* t = e.tex_matrix;
    s64 nx = e.normal[0], ny = e.normal[1], nz = e.normal[2];
    s16 s = s16(e.tex_raw), tt = s16(e.tex_raw >> 16);
    e.tex_s = s16(u16(s) + u16((nx * t[0] + ny * t[4] + nz * t[8]) >> 21));
    e.tex_t = s16(u16(tt) + u16((nx * t[1] + ny * t[5] + nz * t[9]) >> 21));
}

void TexCoord(GPU3D& e, u32 p) {
    e.tex_raw = p;
    s32 s = s16(p), t = s16(p >> 16);
    if (TexMode(e) == 1) {
        const s32* m = e.tex_matrix;
        u32 su = u32(s) * u32(m[0]) + u32(t) * u32(m[4]) + u32(m[8]) + u32(m[12]);
        u32 tu = u32(s) * u32(m[1]) + u32(t) * u32(m[5]) + u32(m[9]) + u32(m[13]);
        e.tex_s = s16(su >> 12);
        e.tex_t = s16(tu >> 12);
    } else {
        e.tex_s = s16(s);
        e.tex_t = s16(t);
    }
}

} // namespace

void Gpu3dLightVertex(GPU3D& e) {
    s32 n[3];
    for (u32 a = 0; a < 3; a++) n[a] = DirectionAxis(e.dir_matrix, e.normal[0], e.normal[1], e.normal[2], a);

    u32 acc[3];
    for (u32 c = 0; c < 3; c++) acc[c] = u32(e.emission[c]) << 14;

    for (u32 i = 0; i < 4; i++) {
        if (!(e.poly_attr & (1u << i))) continue;
        const s16* l = e.light_dir[i];
        const u8* colour = e.light_colour[i];
        s32 dot = ((l[0] * n[0]) >> 9) + ((l[1] * n[1]) >> 9) + ((l[2] * n[2]) >> 9);

        s32 level = 0;
        if (dot > 0) {
            s32 d = SignExtend(u32(dot) & 0x7FF, 11);
            for (u32 c = 0; c < 3; c++) acc[c] += u32(colour[c] * e.diffuse[c] * d) & 0xFFFFF;
            s32 h = SignExtend(u32(dot + n[2]) & 0x7FF, 11);
            s32 q = ((h * h) >> 10) & 0x3FF;
            s32 lvl = s32((s64(q) * e.light_spec_factor[i]) >> 8);
            if (lvl >= 512) level = std::clamp(SignExtend(u32(lvl - 512) & 0x3FFF, 14), 0, 511);
        }
        if (e.use_shininess) level = e.shininess[level >> 2] * 2;
        for (u32 c = 0; c < 3; c++)
            acc[c] += u32(colour[c]) * (u32(level) * e.specular[c] + (u32(e.ambient[c]) << 9));
    }

    for (u32 c = 0; c < 3; c++) e.vtx_colour[c] = u8(std::min(acc[c] >> 14, 31u));
}

void Gpu3dExecuteLightingCommand(GPU3D& e, u8 command, const u32* params) {
    u32 p = params[0];
    switch (command) {
    case kGxColor: SetColour(e.vtx_colour, p); return;
    case kGxNormal:
        e.normal[0] = s16(Sext10(p));
        e.normal[1] = s16(Sext10(p >> 10));
        e.normal[2] = s16(Sext10(p >> 20));
        if (TexMode(e) == 2) NormalTexCoord(e);
        Gpu3dLightVertex(e);
        return;
    case kGxTexcoord: TexCoord(e, p); return;
    case kGxDifAmb:
        SetColour(e.diffuse, p);
        SetColour(e.ambient, p >> 16);
        if (p & 0x8000) SetColour(e.vtx_colour, p);
        return;
    case kGxSpeEmi:
        SetColour(e.specular, p);
        SetColour(e.emission, p >> 16);
        e.use_shininess = p & 0x8000;
        return;
    case kGxLightVector: LightVector(e, p); return;
    case kGxLightColor: SetColour(e.light_colour[p >> 30], p); return;
    case kGxShininess:
        for (u32 w = 0; w < 32; w++)
            for (u32 b = 0; b < 4; b++) e.shininess[4 * w + b] = u8(params[w] >> (8 * b));
        return;
    default: return;
    }
}

void Gpu3dPositionTexCoord(const GPU3D& e, s16* st) {
    const s32* t = e.tex_matrix;
    s64 x = e.vtx_x, y = e.vtx_y, z = e.vtx_z;
    st[0] = s16(u16(e.tex_raw) + u16((x * t[0] + y * t[4] + z * t[8]) >> 24));
    st[1] = s16(u16(e.tex_raw >> 16) + u16((x * t[1] + y * t[5] + z * t[9]) >> 24));
}

} // namespace Tessarin
