// The geometry engine's matrices, matrix stacks and vertex positions. All
// arithmetic is the hardware's: 64-bit products, sums shifted right by 12 and
// cut to 32 bits, wrapping 32-bit additions.
#include "core/gpu/gpu3d.h"

#include <cstring>

namespace Tessarin {

namespace {

constexpr u32 kStatStackError = 1u << 15;

// Low 32 bits of a 64-bit fixed-point sum shifted down to 12 fraction bits.
// Sums are accumulated modulo 2^64 as the hardware's 64-bit adders do.
inline s32 Fix12(u64 sum) { return s32(u32(u64(s64(sum) >> 12))); }
inline u64 Mul(s32 a, s32 b) { return u64(s64(a) * b); }
inline s32 AddWrap(s32 a, s32 b) { return s32(u32(a) + u32(b)); }

void MultiplyRows(s32* m, const s32* p, u32 rows, u32 stride) {
    s32 old[16];
    std::memcpy(old, m, sizeof(old));
    for (u32 r = 0; r < rows; r++)
        for (u32 c = 0; c < 4; c++) {
            u64 sum = 0;
            for (u32 k = 0; k < stride && k < 4; k++) sum += Mul(p[stride * r + k], old[4 * k + c]);
            m[4 * r + c] = Fix12(sum);
        }
}

void StackError(GPU3D& e) { e.gxstat |= kStatStackError; }

// The matrices a command in the current mode works on: one, or position and
// direction together in mode 2.
template <typename Op>
void OnCurrent(GPU3D& e, Op op, bool directionToo = true) {
    switch (e.matrix_mode) {
    case 0:
        op(e.proj_matrix);
        e.clip_dirty = true;
        return;
    case 1:
    case 2:
        op(e.pos_matrix);
        if (e.matrix_mode == 2 && directionToo) op(e.dir_matrix);
        e.clip_dirty = true;
        return;
    default: op(e.tex_matrix); return;
    }
}

void Push(GPU3D& e) {
    switch (e.matrix_mode) {
    case 0:
        if (e.proj_sp > 0) StackError(e);
        std::memcpy(e.proj_stack[0], e.proj_matrix, 64);
        e.proj_sp = (e.proj_sp + 1) & 1;
        return;
    case 1:
    case 2: {
        if (e.pos_sp >= 31) StackError(e);
        u32 slot = e.pos_sp & 31;
        std::memcpy(e.pos_stack[slot], e.pos_matrix, 64);
        std::memcpy(e.dir_stack[slot], e.dir_matrix, 64);
        e.pos_sp = (e.pos_sp + 1) & 63;
        return;
    }
    default:
        if (e.tex_sp > 0) StackError(e);
        std::memcpy(e.tex_stack[0], e.tex_matrix, 64);
        e.tex_sp = (e.tex_sp + 1) & 1;
        return;
    }
}

void Pop(GPU3D& e, u32 param) {
    switch (e.matrix_mode) {
    case 0:
        // One level: a pop flips the pointer whatever the count.
        if (e.proj_sp == 0) StackError(e);
        e.proj_sp = (e.proj_sp + 1) & 1;
        std::memcpy(e.proj_matrix, e.proj_stack[0], 64);
        e.clip_dirty = true;
        return;
    case 1:
    case 2: {
        e.pos_sp = (e.pos_sp - param) & 63;
        if (e.pos_sp >= 31) StackError(e);
        u32 slot = e.pos_sp & 31;
        std::memcpy(e.pos_matrix, e.pos_stack[slot], 64);
        std::memcpy(e.dir_matrix, e.dir_stack[slot], 64);
        e.clip_dirty = true;
        return;
    }
    default:
        if (e.tex_sp == 0) StackError(e);
        e.tex_sp = (e.tex_sp + 1) & 1;
        std::memcpy(e.tex_matrix, e.tex_stack[0], 64);
        return;
    }
}

void Store(GPU3D& e, u32 param) {
    switch (e.matrix_mode) {
    case 0: std::memcpy(e.proj_stack[0], e.proj_matrix, 64); return;
    case 1:
    case 2: {
        u32 slot = param & 31;
        if (slot == 31) StackError(e);
        std::memcpy(e.pos_stack[slot], e.pos_matrix, 64);
        std::memcpy(e.dir_stack[slot], e.dir_matrix, 64);
        return;
    }
    default: std::memcpy(e.tex_stack[0], e.tex_matrix, 64); return;
    }
}

void Restore(GPU3D& e, u32 param) {
    switch (e.matrix_mode) {
    case 0:
        std::memcpy(e.proj_matrix, e.proj_stack[0], 64);
        e.clip_dirty = true;
        return;
    case 1:
    case 2: {
        u32 slot = param & 31;
        if (slot == 31) StackError(e);
        std::memcpy(e.pos_matrix, e.pos_stack[slot], 64);
        std::memcpy(e.dir_matrix, e.dir_stack[slot], 64);
        e.clip_dirty = true;
        return;
    }
    default: std::memcpy(e.tex_matrix, e.tex_stack[0], 64); return;
    }
}

inline s16 Sext10(u32 v) { return s16(s32(v << 22) >> 22); }

} // namespace

void Gpu3dMatrixIdentity(s32* m) {
    std::memset(m, 0, 64);
    m[0] = m[5] = m[10] = m[15] = 0x1000;
}

void Gpu3dMatrixLoad4x3(s32* m, const u32* p) {
    for (u32 r = 0; r < 4; r++) {
        for (u32 c = 0; c < 3; c++) m[4 * r + c] = s32(p[3 * r + c]);
        m[4 * r + 3] = r == 3 ? 0x1000 : 0;
    }
}

void Gpu3dMatrixMult4x4(s32* m, const s32* p) { MultiplyRows(m, p, 4, 4); }

void Gpu3dMatrixMult4x3(s32* m, const s32* p) {
    s32 old[16];
    std::memcpy(old, m, sizeof(old));
    MultiplyRows(m, p, 3, 3);
    for (u32 c = 0; c < 4; c++) {
        u64 sum = Mul(p[9], old[c]) + Mul(p[10], old[4 + c]) + Mul(p[11], old[8 + c]);
        m[12 + c] = AddWrap(old[12 + c], Fix12(sum));
    }
}

void Gpu3dMatrixMult3x3(s32* m, const s32* p) { MultiplyRows(m, p, 3, 3); }

void Gpu3dMatrixScale(s32* m, const s32* p) {
    for (u32 r = 0; r < 3; r++)
        for (u32 c = 0; c < 4; c++) m[4 * r + c] = Fix12(Mul(p[r], m[4 * r + c]));
}

void Gpu3dMatrixTranslate(s32* m, const s32* p) {
    for (u32 c = 0; c < 4; c++) {
        u64 sum = Mul(p[0], m[c]) + Mul(p[1], m[4 + c]) + Mul(p[2], m[8 + c]);
        m[12 + c] = AddWrap(m[12 + c], Fix12(sum));
    }
}

void Gpu3dUpdateClipMatrix(GPU3D& e) {
    if (!e.clip_dirty) return;
    std::memcpy(e.clip_matrix, e.proj_matrix, 64);
    Gpu3dMatrixMult4x4(e.clip_matrix, e.pos_matrix);
    e.clip_dirty = false;
}

void Gpu3dExecuteMatrixCommand(GPU3D& e, u8 command, const u32* params) {
    const s32* p = reinterpret_cast<const s32*>(params);
    switch (command) {
    case kGxMtxMode: e.matrix_mode = params[0] & 3; return;
    case kGxMtxPush: Push(e); return;
    case kGxMtxPop: Pop(e, params[0]); return;
    case kGxMtxStore: Store(e, params[0]); return;
    case kGxMtxRestore: Restore(e, params[0]); return;
    case kGxMtxIdentity: OnCurrent(e, [](s32* m) { Gpu3dMatrixIdentity(m); }); return;
    case kGxMtxLoad4x4: OnCurrent(e, [p](s32* m) { std::memcpy(m, p, 64); }); return;
    case kGxMtxLoad4x3: OnCurrent(e, [params](s32* m) { Gpu3dMatrixLoad4x3(m, params); }); return;
    case kGxMtxMult4x4: OnCurrent(e, [p](s32* m) { Gpu3dMatrixMult4x4(m, p); }); return;
    case kGxMtxMult4x3: OnCurrent(e, [p](s32* m) { Gpu3dMatrixMult4x3(m, p); }); return;
    case kGxMtxMult3x3: OnCurrent(e, [p](s32* m) { Gpu3dMatrixMult3x3(m, p); }); return;
    // Scaling a direction would change the length of normals, so the
    // hardware leaves the direction matrix alone.
    case kGxMtxScale:
        OnCurrent(
            e, [p](s32* m) { Gpu3dMatrixScale(m, p); }, false);
        return;
    case kGxMtxTrans: OnCurrent(e, [p](s32* m) { Gpu3dMatrixTranslate(m, p); }); return;
    default: return;
    }
}

void Gpu3dExecuteVertexCommand(GPU3D& e, u8 command, const u32* p) {
    switch (command) {
    case kGxVtx16:
        e.vtx_x = s16(p[0]);
        e.vtx_y = s16(p[0] >> 16);
        e.vtx_z = s16(p[1]);
        break;
    case kGxVtx10:
        e.vtx_x = s16((p[0] & 0x3FF) << 6);
        e.vtx_y = s16(((p[0] >> 10) & 0x3FF) << 6);
        e.vtx_z = s16(((p[0] >> 20) & 0x3FF) << 6);
        break;
    case kGxVtxXY:
        e.vtx_x = s16(p[0]);
        e.vtx_y = s16(p[0] >> 16);
        break;
    case kGxVtxXZ:
        e.vtx_x = s16(p[0]);
        e.vtx_z = s16(p[0] >> 16);
        break;
    case kGxVtxYZ:
        e.vtx_y = s16(p[0]);
        e.vtx_z = s16(p[0] >> 16);
        break;
    case kGxVtxDiff:
        e.vtx_x = s16(u16(e.vtx_x) + u16(Sext10(p[0])));
        e.vtx_y = s16(u16(e.vtx_y) + u16(Sext10(p[0] >> 10)));
        e.vtx_z = s16(u16(e.vtx_z) + u16(Sext10(p[0] >> 20)));
        break;
    default: return;
    }
    Gpu3dSubmitVertex(e);
}

void Gpu3dTransformPosition(GPU3D& e, s32 x, s32 y, s32 z, s32* clip) {
    Gpu3dUpdateClipMatrix(e);
    const s32* c = e.clip_matrix;
    for (u32 a = 0; a < 4; a++) {
        u64 sum = Mul(x, c[a]) + Mul(y, c[4 + a]) + Mul(z, c[8 + a]);
        clip[a] = AddWrap(Fix12(sum), c[12 + a]);
    }
}

} // namespace Tessarin
