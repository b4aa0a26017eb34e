// The geometry engine's command queues, command table and cycle model: how
// entries reach the pipe, FIFO and stall buffer, when the next one runs and
// what each costs.
#include "core/gpu/gpu3d.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "core/nds.h"

namespace Tessarin {

namespace {

constexpr u32 kStatTestBusy = 1u << 0;
constexpr u32 kStatBoxVisible = 1u << 1;
constexpr u32 kStatStackBusy = 1u << 14;
constexpr u32 kStatEngineBusy = 1u << 27;
constexpr u32 kIrqGeometryFifo = 21;
constexpr u32 kDmaGeometryFifo = 7;
// What SWAP_BUFFERS leaves the engine busy with once the frame has swapped.
constexpr s32 kSwapCycles = 325;

constexpr std::array<u8, 256> MakeParamCounts() {
    std::array<u8, 256> t{};
    // clang-format off
    const u8 counts[][2] = {
        {0x10, 1}, {0x12, 1}, {0x13, 1}, {0x14, 1}, {0x16, 16}, {0x17, 12}, {0x18, 16}, {0x19, 12},
        {0x1A, 9}, {0x1B, 3}, {0x1C, 3}, {0x20, 1}, {0x21, 1}, {0x22, 1}, {0x23, 2}, {0x24, 1},
        {0x25, 1}, {0x26, 1}, {0x27, 1}, {0x28, 1}, {0x29, 1}, {0x2A, 1}, {0x2B, 1}, {0x30, 1},
        {0x31, 1}, {0x32, 1}, {0x33, 1}, {0x34, 32}, {0x40, 1}, {0x50, 1}, {0x60, 1}, {0x70, 3},
        {0x71, 2}, {0x72, 1},
    };
    // clang-format on
    for (const auto& c : counts) t[c[0]] = c[1];
    return t;
}
constexpr std::array<u8, 256> kParamCounts = MakeParamCounts();

// Wait classes applied when a command's first entry is taken.
enum class Wait : u8 { NormalStage, NearVertexStage, VertexStage, VertexSlot, PolygonStage };

void WaitNormalStage(GPU3D& e) {
    Gpu3dChargeCycles(e, e.normal_stage + 1);
    e.normal_stage = 0;
}

void WaitNearVertexStage(GPU3D& e) {
    // The command may start 2 cycles before the vertex stage is free.
    if (e.vertex_stage >= 3)
        Gpu3dChargeCycles(e, e.vertex_stage - 1);
    else
        Gpu3dChargeCycles(e, e.normal_stage + 1);
    e.normal_stage = 0;
}

void WaitVertexStage(GPU3D& e) {
    if (e.vertex_stage > 0)
        Gpu3dChargeCycles(e, e.vertex_stage + 1);
    else
        Gpu3dChargeCycles(e, e.normal_stage + 1);
    e.normal_stage = 0;
}

void IdleStages(GPU3D& e) {
    e.vertex_stage = 0;
    e.normal_stage = 0;
    e.polygon_stage = 0;
    e.slot_counter = 0;
    e.free_slots = 1;
}

// A vertex needs a free slot of the polygon set-up; slots free up every 9 cycles.
void WaitVertexSlot(GPU3D& e) {
    if (e.free_slots & 1) {
        Gpu3dChargeCycles(e, 1);
    } else {
        s32 step = std::max(1, 10 - e.slot_counter);
        for (;;) {
            e.cycle_balance += step;
            if (e.vertex_stage > 0) e.vertex_stage = std::max(0, e.vertex_stage - step);
            if (e.polygon_stage <= step) {
                e.polygon_stage = 0;
                e.slot_counter = 0;
                e.free_slots = 1;
                break;
            }
            e.polygon_stage -= step;
            e.slot_counter = 1;
            e.free_slots >>= 1;
            if (e.free_slots & 1) {
                e.free_slots &= ~1u;
                break;
            }
            step = 9;
        }
    }
    e.normal_stage = 0;
}

void WaitPolygonStage(GPU3D& e, s32 delay, s32 lead) {
    if (e.polygon_stage > 0) {
        e.cycle_balance += e.polygon_stage + delay;
        IdleStages(e);
        return;
    }
    s32 w = e.vertex_stage - lead;
    if (w <= 0) w = e.normal_stage;
    e.cycle_balance += w + 1;
    if (e.vertex_stage > 0) e.vertex_stage = std::max(0, e.vertex_stage - (w + 1));
}

void EntryWait(GPU3D& e, u8 command) {
    switch (command) {
    case kGxColor:
    case kGxDifAmb:
    case kGxSpeEmi:
    case kGxVecTest: WaitNearVertexStage(e); return;
    case kGxPolygonAttr:
    case kGxTeximageParam:
    case kGxPlttBase:
    case kGxLightColor:
    case kGxShininess:
    case kGxEndVtxs:
    case kGxViewport:
    case kGxPosTest: WaitVertexStage(e); return;
    case kGxVtx16:
    case kGxVtx10:
    case kGxVtxXY:
    case kGxVtxXZ:
    case kGxVtxYZ:
    case kGxVtxDiff: WaitVertexSlot(e); return;
    case kGxLightVector: WaitPolygonStage(e, 9, 2); return;
    case kGxBeginVtxs: WaitPolygonStage(e, 1, 0); return;
    case kGxBoxTest: WaitPolygonStage(e, 11, 0); return;
    default: WaitNormalStage(e); return;
    }
}

// Cycles charged after a command's effect; texture-mode matrix work is cheaper
// and mode 2 pays for updating the direction matrix too.
s32 CompletionCycles(const GPU3D& e, u8 command) {
    bool tex = e.matrix_mode == 3;
    bool both = e.matrix_mode == 2;
    switch (command) {
    case kGxMtxPush:
    case kGxMtxStore: return 16;
    case kGxMtxPop:
    case kGxMtxRestore: return tex ? 17 : 35;
    case kGxMtxIdentity: return tex ? 0 : 18;
    case kGxMtxLoad4x4: return tex ? 10 : 18;
    case kGxMtxLoad4x3: return tex ? 7 : 18;
    case kGxMtxMult4x4: return tex ? 17 : both ? 49 : 19;
    case kGxMtxMult4x3: return tex ? 21 : both ? 53 : 23;
    case kGxMtxMult3x3: return tex ? 24 : both ? 56 : 26;
    case kGxMtxScale: return tex ? 30 : 32;
    case kGxMtxTrans: return tex ? 30 : both ? 62 : 32;
    case kGxDifAmb:
    case kGxSpeEmi: return 3;
    case kGxLightVector: return 5;
    case kGxLightColor: return 1;
    case kGxBoxTest: return 254;
    case kGxPosTest: return 5;
    case kGxVecTest: return 4;
    default: return 0;
    }
}

void LowerPending(u32& count, u32 by) { count = count > by ? count - by : 0; }

void PerformCommand(GPU3D& e, u8 command, const u32* p) {
    switch (command) {
    case kGxMtxMode:
    case kGxMtxPush:
    case kGxMtxPop:
    case kGxMtxStore:
    case kGxMtxRestore:
    case kGxMtxIdentity:
    case kGxMtxLoad4x4:
    case kGxMtxLoad4x3:
    case kGxMtxMult4x4:
    case kGxMtxMult4x3:
    case kGxMtxMult3x3:
    case kGxMtxScale:
    case kGxMtxTrans:
        if (command == kGxMtxPush || command == kGxMtxPop) LowerPending(e.pending_pushpop, 1);
        Gpu3dExecuteMatrixCommand(e, command, p);
        return;
    case kGxColor:
    case kGxNormal:
    case kGxTexcoord:
    case kGxDifAmb:
    case kGxSpeEmi:
    case kGxLightVector:
    case kGxLightColor:
    case kGxShininess: Gpu3dExecuteLightingCommand(e, command, p); return;
    case kGxVtx16:
    case kGxVtx10:
    case kGxVtxXY:
    case kGxVtxXZ:
    case kGxVtxYZ:
    case kGxVtxDiff: Gpu3dExecuteVertexCommand(e, command, p); return;
    case kGxPolygonAttr: e.poly_attr_pending = p[0]; return;
    case kGxTeximageParam: e.tex_param_reg = p[0]; return;
    case kGxPlttBase: e.tex_palette_reg = p[0] & 0x1FFF; return;
    case kGxBeginVtxs: Gpu3dBeginVertices(e, p[0]); return;
    case kGxSwapBuffers:
        e.swap_pending = 1;
        e.swap_attrs = p[0] & 3;
        return;
    case kGxViewport: Gpu3dSetViewport(e, p[0]); return;
    case kGxBoxTest:
        LowerPending(e.pending_tests, 3);
        e.BoxTest(p);
        return;
    case kGxPosTest:
        LowerPending(e.pending_tests, 2);
        Gpu3dPosTest(e, p);
        return;
    case kGxVecTest:
        LowerPending(e.pending_tests, 1);
        Gpu3dVecTest(e, p[0]);
        return;
    default: return;
    }
}

void CompleteCommand(GPU3D& e, u8 command) {
    if (command == kGxSwapBuffers) {
        // Replaces the balance: the engine idles until the frame swap and then
        // works these cycles off.
        e.cycle_balance = kSwapCycles;
        IdleStages(e);
        return;
    }
    if (command == kGxNormal) {
        Gpu3dChargeCycles(e, std::max(1, std::popcount(e.poly_attr & 0xF)));
        e.normal_stage = 7;
        return;
    }
    Gpu3dChargeCycles(e, CompletionCycles(e, command));
}

void AdvancePolygonStage(GPU3D& e, s32 n) {
    if (e.polygon_stage <= 0) return;
    if (e.polygon_stage > n) {
        e.polygon_stage -= n;
        e.slot_counter += n;
        while (e.slot_counter > 9) {
            e.slot_counter -= 9;
            e.free_slots >>= 1;
        }
    } else {
        e.polygon_stage = 0;
        e.slot_counter = 0;
        e.free_slots = 1;
    }
}

void SpendSurplus(GPU3D& e, s32 surplus) {
    if (e.vertex_stage > 0) e.vertex_stage = std::max(0, e.vertex_stage - surplus);
    AdvancePolygonStage(e, surplus);
    e.normal_stage -= std::min(surplus, e.normal_stage);
}

} // namespace

u32 Gpu3dParamCount(u8 command) { return kParamCounts[command]; }

GPU3D::GPU3D(NDS& console, GPU& unit) {
    // Everything starts zeroed, vertex and polygon RAM included.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    nds = &console;
    gpu = &unit;
    vertex_ram = new Gpu3dVertex[2][kGpu3dVertexRamSize]();
    polygon_ram = new Gpu3dPolygon[2][kGpu3dPolygonRamSize]();
    dot_depth = 0xFFFFFF;
}

GPU3D::~GPU3D() {
    delete[] vertex_ram;
    delete[] polygon_ram;
}

void Gpu3dChargeCycles(GPU3D& e, s32 n) {
    e.cycle_balance += n;
    if (e.vertex_stage > 0) e.vertex_stage = std::max(0, e.vertex_stage - n);
    AdvancePolygonStage(e, n);
}

void Gpu3dQueueEntry(GPU3D& e, Gpu3dCommandEntry entry) {
    if (e.fifo_count == 0 && e.pipe_count < 4) {
        e.cmd_pipe[e.pipe_write] = entry;
        e.pipe_write = (e.pipe_write + 1) & 3;
        e.pipe_count++;
    } else if (e.fifo_count < 256) {
        e.cmd_fifo[e.fifo_write] = entry;
        e.fifo_write = (e.fifo_write + 1) & 255;
        e.fifo_count++;
    } else {
        if (e.stall_count < 64) {
            e.stall_buffer[e.stall_write] = entry;
            e.stall_write = (e.stall_write + 1) & 63;
            e.stall_count++;
        }
        e.nds->GxFifoStall();
        return;
    }

    e.gxstat |= kStatEngineBusy;
    if (entry.command >= kGxBoxTest && entry.command <= kGxVecTest) {
        e.gxstat |= kStatTestBusy;
        e.pending_tests++;
    } else if (entry.command == kGxMtxPush || entry.command == kGxMtxPop) {
        e.gxstat |= kStatStackBusy;
        e.pending_pushpop++;
    }
}

Gpu3dCommandEntry Gpu3dTakeEntry(GPU3D& e) {
    if (e.pipe_count == 0) return e.cmd_pipe[(e.pipe_read + 3) & 3];

    Gpu3dCommandEntry entry = e.cmd_pipe[e.pipe_read];
    e.pipe_read = (e.pipe_read + 1) & 3;
    if (e.pipe_count-- == 4) return entry;

    for (int i = 0; i < 2 && e.fifo_count > 0; i++) {
        e.cmd_pipe[e.pipe_write] = e.cmd_fifo[e.fifo_read];
        e.pipe_write = (e.pipe_write + 1) & 3;
        e.pipe_count++;
        e.fifo_read = (e.fifo_read + 1) & 255;
        e.fifo_count--;
    }

    if (e.stall_count > 0) {
        while (e.stall_count > 0 && e.fifo_count < 256) {
            Gpu3dCommandEntry stalled = e.stall_buffer[e.stall_read];
            e.stall_read = (e.stall_read + 1) & 63;
            e.stall_count--;
            Gpu3dQueueEntry(e, stalled);
        }
        if (e.stall_count == 0) {
            e.nds->GxFifoUnstall();
            if (e.fifo_count < 128) e.nds->DmaCheckStart(0, kDmaGeometryFifo);
        }
    } else if (e.fifo_count < 128) {
        e.nds->DmaCheckStart(0, kDmaGeometryFifo);
    }

    e.CheckFifoIrq();
    return entry;
}

void Gpu3dWritePacked(GPU3D& e, u32 v) {
    if (e.packed_left == 0) {
        e.packed_left = 4;
        e.packed_word = v;
        e.packed_param_index = 0;
        e.packed_param_count = kParamCounts[v & 0xFF];
        if (e.packed_param_count != 0) return;
    } else {
        e.packed_param_index++;
    }

    for (;;) {
        u8 id = u8(e.packed_word & 0xFF);
        // A zero byte is padding, except that a packed word of 0 is one command 0.
        if (id != 0 || (e.packed_word == 0 && e.packed_left == 4)) Gpu3dQueueEntry(e, {v, id});
        if (e.packed_param_index < e.packed_param_count) return;
        e.packed_word >>= 8;
        if (--e.packed_left == 0) return;
        e.packed_param_index = 0;
        e.packed_param_count = kParamCounts[e.packed_word & 0xFF];
        if (e.packed_param_count != 0) return;
    }
}

void Gpu3dExecuteCommand(GPU3D& e) {
    Gpu3dCommandEntry entry = Gpu3dTakeEntry(e);
    u8 command = entry.command;
    u32 n = kParamCounts[command];

    if (n <= 1) {
        EntryWait(e, command);
        PerformCommand(e, command, &entry.param);
        CompleteCommand(e, command);
        return;
    }

    // The index never exceeds the largest parameter count, 32.
    e.exec_params[e.exec_param_index++ & 31] = entry.param;
    if (e.exec_param_index == 1) {
        EntryWait(e, command);
        return;
    }
    Gpu3dChargeCycles(e, 1);
    if (e.exec_param_index < n) return;
    e.exec_param_index = 0;
    PerformCommand(e, command, e.exec_params);
    CompleteCommand(e, command);
}

void GPU3D::Run() {
    u64 now = nds->arm9Timestamp >> nds->arm9ClockShift;
    if (!geometry_enabled || swap_pending || (pipe_count == 0 && !(gxstat & kStatEngineBusy))) {
        timestamp = now;
        return;
    }

    cycle_balance += s32(u32(timestamp) - u32(now));
    timestamp = now;

    while (cycle_balance <= 0) {
        if (pipe_count > 0) {
            if (pending_pushpop == 0) gxstat &= ~kStatStackBusy;
            if (pending_tests == 0) gxstat &= ~kStatTestBusy;
            Gpu3dExecuteCommand(*this);
            continue;
        }
        if (!(gxstat & kStatEngineBusy)) {
            cycle_balance = 0;
        } else {
            SpendSurplus(*this, -cycle_balance);
            cycle_balance = 0;
            if (vertex_stage == 0 && polygon_stage == 0 && normal_stage == 0) gxstat &= ~kStatEngineBusy;
        }
        if (pending_pushpop == 0) gxstat &= ~kStatStackBusy;
        if (pending_tests == 0) gxstat &= ~kStatTestBusy;
        return;
    }
}

void GPU3D::CheckFifoIrq() {
    bool raise = false;
    switch (gxstat >> 30) {
    case 1: raise = fifo_count < 128; break;
    case 2: raise = fifo_count == 0; break;
    default: break;
    }
    if (raise)
        nds->SetIrq(0, kIrqGeometryFifo);
    else
        nds->ClearIrq(0, kIrqGeometryFifo);
}

void GPU3D::CheckFifoDma() {
    if (fifo_count < 128) nds->DmaCheckStart(0, kDmaGeometryFifo);
}

void Gpu3dReset(GPU3D& e) {
    e.fifo_count = e.fifo_read = e.fifo_write = 0;
    e.pipe_count = e.pipe_read = e.pipe_write = 0;
    e.stall_count = e.stall_read = e.stall_write = 0;
    std::memset(e.cmd_fifo, 0, sizeof(e.cmd_fifo));
    std::memset(e.cmd_pipe, 0, sizeof(e.cmd_pipe));
    std::memset(e.stall_buffer, 0, sizeof(e.stall_buffer));
    e.gxstat = 0;
    std::memset(e.exec_params, 0, sizeof(e.exec_params));
    e.exec_param_index = 0;
    e.packed_left = e.packed_word = e.packed_param_index = e.packed_param_count = 0;
    e.pending_pushpop = e.pending_tests = 0;
    e.cycle_balance = 0;
    IdleStages(e);
    e.timestamp = 0;
    e.geometry_enabled = false;
    e.rendering_enabled = false;

    // Matrices.
    Gpu3dMatrixIdentity(e.proj_matrix);
    Gpu3dMatrixIdentity(e.pos_matrix);
    Gpu3dMatrixIdentity(e.dir_matrix);
    Gpu3dMatrixIdentity(e.tex_matrix);
    Gpu3dMatrixIdentity(e.clip_matrix);
    e.clip_dirty = false;
    e.matrix_mode = 0;
    e.proj_sp = e.pos_sp = e.tex_sp = 0;
    e.vtx_x = e.vtx_y = e.vtx_z = 0;
    std::memset(e.proj_stack, 0, sizeof(e.proj_stack));
    std::memset(e.tex_stack, 0, sizeof(e.tex_stack));
    // Slot 31 of the position and direction stacks survives a reset.
    std::memset(e.pos_stack, 0, sizeof(e.pos_stack[0]) * 31);
    std::memset(e.dir_stack, 0, sizeof(e.dir_stack[0]) * 31);

    // Colour and lighting; the specular factors are kept.
    std::memset(e.vtx_colour, 0, sizeof(e.vtx_colour));
    e.tex_s = e.tex_t = 0;
    e.tex_raw = 0;
    std::memset(e.normal, 0, sizeof(e.normal));
    std::memset(e.light_dir, 0, sizeof(e.light_dir));
    std::memset(e.light_colour, 0, sizeof(e.light_colour));
    std::memset(e.diffuse, 0, sizeof(e.diffuse));
    std::memset(e.ambient, 0, sizeof(e.ambient));
    std::memset(e.specular, 0, sizeof(e.specular));
    std::memset(e.emission, 0, sizeof(e.emission));
    e.use_shininess = false;
    std::memset(e.shininess, 0, sizeof(e.shininess));

    // Primitives and polygon RAM; the RAM contents stay.
    e.prim_type = 0;
    e.poly_attr_pending = e.poly_attr = 0;
    e.tex_param_reg = e.tex_palette_reg = 0;
    e.vp_x1 = e.vp_y1_screen = e.vp_x2 = e.vp_y2_screen = e.vp_width = e.vp_height = 0;
    std::memset(e.prim_vertices, 0, sizeof(e.prim_vertices));
    e.prim_vertex_total = e.prim_vertex_index = e.strip_polygons = 0;
    e.last_strip_polygon = nullptr;
    e.opaque_count = 0;
    e.ram_bank = 0;
    e.cur_vertex_ram = e.vertex_ram[0];
    e.cur_polygon_ram = e.polygon_ram[0];
    e.vertex_ram_count = e.polygon_ram_count = 0;
    e.dot_depth = 0xFFFFFF;

    // Registers.
    e.disp3dcnt = 0;
    e.alpha_ref_raw = e.alpha_ref = 0;
    std::memset(e.toon_table, 0, sizeof(e.toon_table));
    std::memset(e.edge_table, 0, sizeof(e.edge_table));
    e.fog_colour = e.fog_offset = 0;
    std::memset(e.fog_table, 0, sizeof(e.fog_table));
    e.clear_attr1 = 0x3F000000;
    e.clear_attr2 = 0x7FFF;
    std::memset(e.pos_result, 0, sizeof(e.pos_result));
    std::memset(e.vec_result, 0, sizeof(e.vec_result));

    // Hand-over state.
    e.swap_pending = 0;
    e.swap_attrs = 0;
    e.vcount_touched = false;
    e.layer_x_scroll = 0;
    Gpu3dResetRenderState(e);
}

} // namespace Tessarin
