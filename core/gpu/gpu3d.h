// Tessarin::GPU3D: the console's 3D geometry engine. The ARM9 feeds it
// commands through GXFIFO and the command ports; they wait in a 4-entry pipe
// and a 256-entry FIFO and run on a cycle-counted model that stays ahead of
// the ARM9 by the cycles already charged. Execution turns the command stream
// into transformed, lit and clipped polygons in one bank of polygon and vertex
// RAM; at the start of vertical blank the frame swap hands that bank and the
// latched rendering registers (Gpu3dRenderState) to the rasteriser.
//
// Files: gpu3d.cpp (queues, command table, timing, catch-up),
// gpu3d_matrix.cpp (matrices, stacks, vertex positions), gpu3d_lighting.cpp
// (colour, lighting, texture coordinates), gpu3d_polygon.cpp (primitive
// assembly, clipping, polygon RAM), gpu3d_regs.cpp (test commands, registers,
// savestate), gpu3d_swap.cpp (frame swap, enables, rendering copies).
#pragma once

#include "core/gpu/gpu3d_types.h"
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;
class GPU;

struct Gpu3dCommandEntry {
    u32 param;
    u8 command;
};

class GPU3D : public Gpu3dRenderState {
public:
    GPU3D(NDS& nds, GPU& gpu);
    ~GPU3D();
    GPU3D(const GPU3D&) = delete;
    GPU3D& operator=(const GPU3D&) = delete;

    // Catches the engine up with the ARM9's time, executing what is due.
    void Run();
    // True when Run would only move the timestamp: nothing queued or executing.
    bool Idle() const { return !geometry_enabled || swap_pending || (pipe_count == 0 && !(gxstat & (1u << 27))); }
    // Cycles the engine is still ahead of the ARM9 (used while it is stalled).
    s32 PendingCycles() const { return cycle_balance > 0 ? cycle_balance : 0; }
    // Geometry FIFO interrupt (IRQ 21) and DMA (start mode 7) requests.
    void CheckFifoIrq();
    void CheckFifoDma();
    // BOX_TEST: sets GXSTAT bit 1 when some face of the box is in the view volume.
    void BoxTest(const u32* params);

    // Registers: 0x04000060 and 0x04000320-0x040006A3.
    u8 Read8(u32 addr);
    u16 Read16(u32 addr);
    u32 Read32(u32 addr);
    void Write8(u32 addr, u8 val);
    void Write16(u32 addr, u16 val);
    void Write32(u32 addr, u32 val);

    NDS* nds;
    GPU* gpu;

    // Command queues.
    Gpu3dCommandEntry cmd_fifo[256];
    u32 fifo_count, fifo_read, fifo_write;
    Gpu3dCommandEntry cmd_pipe[4];
    u32 pipe_count, pipe_read, pipe_write;
    // Entries written while the FIFO was full; the ARM9 is stalled meanwhile.
    Gpu3dCommandEntry stall_buffer[64];
    u32 stall_count, stall_read, stall_write;

    u32 dot_depth; // DISP_1DOT_DEPTH as a 24-bit W

    // Stored GXSTAT bits 0, 1, 14, 15, 27, 30, 31; the rest is composed on read.
    u32 gxstat;
    u32 exec_params[32];
    u32 exec_param_index;

    // Cycle model (engine cycles).
    s32 cycle_balance; // positive: still busy with work already charged
    s32 vertex_stage;
    s32 normal_stage;
    s32 polygon_stage;
    s32 slot_counter; // 1..9 within the current vertex-slot period
    u32 free_slots;   // bit 0: the slot the next vertex would take
    u32 pending_pushpop;
    u32 pending_tests;

    // Matrices: 12 fraction bits, row order, row 3 is the translation.
    u32 matrix_mode;
    s32 proj_matrix[16], pos_matrix[16], dir_matrix[16], tex_matrix[16];
    s32 clip_matrix[16];
    bool clip_dirty;

    // Viewport.
    u32 vp_x1, vp_y1_screen, vp_x2, vp_y2_screen, vp_width, vp_height;
    // Extra screen columns per side in widescreen (0 or 1..64); widens the x clip range.
    u32 widen_columns;

    s32 proj_stack[1][16];
    s32 pos_stack[32][16];
    s32 dir_stack[32][16];
    s32 tex_stack[1][16];
    u32 proj_sp, pos_sp, tex_sp;

    // Packed-command decoder.
    u32 packed_left, packed_word, packed_param_index, packed_param_count;

    bool geometry_enabled;  // POWCNT1 bit 3
    bool rendering_enabled; // POWCNT1 bit 2

    // Rendering registers as the game writes them.
    u32 disp3dcnt;
    u8 alpha_ref_raw;
    u8 alpha_ref;
    u16 toon_table[32];
    u16 edge_table[8];
    u32 fog_colour;
    u32 fog_offset;
    u8 fog_table[32];
    u32 clear_attr1, clear_attr2;

    u16 layer_x_scroll;  // 9 bits
    bool vcount_touched; // the game wrote VCOUNT during this frame

    u64 timestamp; // ARM9 time already accounted for, in engine cycles

    u32 prim_type;
    s16 vtx_x, vtx_y, vtx_z;

    // Colour, lighting and texture coordinates.
    u8 vtx_colour[3];
    s16 tex_s, tex_t;
    u32 tex_raw;
    s16 normal[3];
    s16 light_dir[4][3];
    s32 light_spec_factor[4];
    u8 light_colour[4][3];
    u8 diffuse[3], ambient[3], specular[3], emission[3];
    bool use_shininess;
    u8 shininess[128];

    u32 poly_attr_pending, poly_attr;
    u32 tex_param_reg, tex_palette_reg;

    s32 pos_result[4];
    s16 vec_result[3];

    // Primitive assembly and polygon RAM.
    Gpu3dVertex prim_vertices[4];
    u32 prim_vertex_total, prim_vertex_index;
    u32 strip_polygons;
    Gpu3dPolygon* last_strip_polygon;
    u32 opaque_count;
    // Two banks each, allocated once with the engine (1.6 MB would crowd a
    // console object that lives on the stack).
    Gpu3dVertex (*vertex_ram)[kGpu3dVertexRamSize];
    Gpu3dPolygon (*polygon_ram)[kGpu3dPolygonRamSize];
    Gpu3dVertex* cur_vertex_ram;
    Gpu3dPolygon* cur_polygon_ram;
    u32 vertex_ram_count, polygon_ram_count;
    u32 ram_bank;

    u32 swap_pending;
    u32 swap_attrs; // bit 0 manual translucent order, bit 1 W-based depth
};

// Geometry commands.
// clang-format off
enum : u8 {
    kGxMtxMode = 0x10, kGxMtxPush, kGxMtxPop, kGxMtxStore, kGxMtxRestore, kGxMtxIdentity,
    kGxMtxLoad4x4, kGxMtxLoad4x3, kGxMtxMult4x4, kGxMtxMult4x3, kGxMtxMult3x3, kGxMtxScale,
    kGxMtxTrans,
    kGxColor = 0x20, kGxNormal, kGxTexcoord, kGxVtx16, kGxVtx10, kGxVtxXY, kGxVtxXZ, kGxVtxYZ,
    kGxVtxDiff, kGxPolygonAttr, kGxTeximageParam, kGxPlttBase,
    kGxDifAmb = 0x30, kGxSpeEmi, kGxLightVector, kGxLightColor, kGxShininess,
    kGxBeginVtxs = 0x40, kGxEndVtxs,
    kGxSwapBuffers = 0x50,
    kGxViewport = 0x60,
    kGxBoxTest = 0x70, kGxPosTest, kGxVecTest,
};
// clang-format on

// Parameter count of each command id (0 for ids without a command).
u32 Gpu3dParamCount(u8 command);

void Gpu3dReset(GPU3D& engine);

// Queues and execution (gpu3d.cpp).
void Gpu3dQueueEntry(GPU3D& engine, Gpu3dCommandEntry entry);
Gpu3dCommandEntry Gpu3dTakeEntry(GPU3D& engine);
void Gpu3dWritePacked(GPU3D& engine, u32 word);
void Gpu3dExecuteCommand(GPU3D& engine);
void Gpu3dChargeCycles(GPU3D& engine, s32 cycles);

// Matrices and vertex positions (gpu3d_matrix.cpp).
void Gpu3dMatrixIdentity(s32* m);
void Gpu3dMatrixLoad4x3(s32* m, const u32* p);
void Gpu3dMatrixMult4x4(s32* m, const s32* p);
void Gpu3dMatrixMult4x3(s32* m, const s32* p);
void Gpu3dMatrixMult3x3(s32* m, const s32* p);
void Gpu3dMatrixScale(s32* m, const s32* p);
void Gpu3dMatrixTranslate(s32* m, const s32* p);
void Gpu3dUpdateClipMatrix(GPU3D& engine);
void Gpu3dExecuteMatrixCommand(GPU3D& engine, u8 command, const u32* params);
void Gpu3dExecuteVertexCommand(GPU3D& engine, u8 command, const u32* params);
// The current position (vtx_x, vtx_y, vtx_z) through the clip matrix.
void Gpu3dTransformPosition(GPU3D& engine, s32 x, s32 y, s32 z, s32* clip);

// Colour, lighting and texture coordinates (gpu3d_lighting.cpp).
void Gpu3dExecuteLightingCommand(GPU3D& engine, u8 command, const u32* params);
void Gpu3dLightVertex(GPU3D& engine);
// Mode-3 texture coordinates of the current position.
void Gpu3dPositionTexCoord(const GPU3D& engine, s16* st);

// Primitive assembly, clipping and polygon RAM (gpu3d_polygon.cpp).
void Gpu3dBeginVertices(GPU3D& engine, u32 param);
void Gpu3dSetViewport(GPU3D& engine, u32 param);
void Gpu3dSubmitVertex(GPU3D& engine);
void Gpu3dSubmitPolygon(GPU3D& engine);
u32 Gpu3dClipPolygon(GPU3D& engine, Gpu3dVertex* vertices, u32 count, u32 kept);
// Position-only clip of a box face; true when some vertex survives.
bool Gpu3dClipBoxFace(const GPU3D& engine, s32 (*corners)[4]);
bool Gpu3dVertexEqual(const Gpu3dVertex& a, const Gpu3dVertex& b);

// Tests and savestate (gpu3d_regs.cpp).
void Gpu3dPosTest(GPU3D& engine, const u32* params);
void Gpu3dVecTest(GPU3D& engine, u32 param);
void Gpu3dDoSavestate(GPU3D& engine, Savestate* state);

// Frame swap and rendering state (gpu3d_swap.cpp).
// Start of VBlank: latches the rendering registers and, after SWAP_BUFFERS,
// hands the finished bank to the rasteriser and switches banks.
void Gpu3dFrameSwap(GPU3D& engine);
void Gpu3dSetEnabled(GPU3D& engine, bool geometry, bool rendering);
void Gpu3dResetRenderState(GPU3D& engine);
void Gpu3dSetLayerXScroll(GPU3D& engine, u16 value, u16 mask);

} // namespace Tessarin
