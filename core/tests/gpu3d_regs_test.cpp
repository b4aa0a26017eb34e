// Box and vector tests, the register map, the frame swap with its polygon
// order and latched registers, and the savestate section.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/tests/gpu3d_fixture.h"

namespace Tessarin::testing {
namespace gpu3d_regs_test {
namespace {

class Gpu3dRegs : public Gpu3dTest {
protected:
    void SetUp() override {
        Gpu3dTest::SetUp();
        Exec(0x60, {0xBFFF0000});
    }
    bool BoxVisible(s32 x, s32 y, s32 z, s32 w, s32 h, s32 d) {
        Exec(0x70, {Pack16(x, y), Pack16(z, w), Pack16(h, d)});
        return nds->ARM9IORead32(kGxStat) & 2;
    }
    // A triangle whose lowest screen line is 96 + rows (y down to -rows / 96).
    void Triangle(u32 alpha, s32 rows) {
        Exec(0x29, {0xC0u | alpha << 16});
        Exec(0x40, {0});
        s32 yBottom = -rows * 4096 * 2 / 192 - 1;
        Exec(0x23, {Pack16(0, 0), 0});
        Exec(0x23, {Pack16(Fx(0.25), yBottom), 0});
        Exec(0x23, {Pack16(0, yBottom), 0});
    }
    // The engine's savestate section; empty when saving fails.
    std::vector<u8> SaveEngine() {
        Savestate save;
        if (!SavestateCreate(&save, 0x10000)) return {};
        Gpu3dDoSavestate(engine(), &save);
        SavestateFinish(&save);
        std::vector<u8> image;
        if (!save.error) image.assign(save.buffer, save.buffer + save.position);
        SavestateDestroy(&save);
        return image;
    }
    static bool LoadInto(GPU3D& e, std::vector<u8> image) {
        Savestate load;
        if (!SavestateOpen(&load, image.data(), u32(image.size()), false)) return false;
        Gpu3dDoSavestate(e, &load);
        return !load.error;
    }
    std::vector<u32> ListAlphasAndKeys() {
        std::vector<u32> out;
        for (u32 i = 0; i < engine().render_polygon_count; i++) {
            const Gpu3dPolygon* p = engine().render_polygons[i];
            out.push_back((p->attr >> 16 & 0x1F) << 24 | p->y_bottom);
        }
        return out;
    }
};

TEST_F(Gpu3dRegs, BoxTest) {
    struct Case {
        const char* name;
        u32 attr;
        s32 x, y, z, w, h, d;
        bool visible;
    };
    const Case cases[] = {
        {"inside", 0, Fx(-0.25), Fx(-0.25), Fx(-0.25), Fx(0.5), Fx(0.5), Fx(0.5), true},
        {"right of the view", 0, Fx(2), 0, 0, Fx(0.5), Fx(0.5), Fx(0.5), false},
        {"beyond the far plane", 0, 0, 0, Fx(1.5), Fx(0.5), Fx(0.5), Fx(0.5), false},
        {"straddling the far plane, far clipping off", 0, 0, 0, Fx(0.5), Fx(0.25), Fx(0.25), Fx(1), true},
        {"straddling the far plane, far clipping on", 1u << 12, 0, 0, Fx(0.5), Fx(0.25), Fx(0.25), Fx(1), true},
        // 7.0 + 2.0 wraps to -7.0: the box spans the whole view in x.
        {"width wraps at 16 bits", 0, Fx(7), 0, 0, Fx(2), Fx(0.25), Fx(0.25), true},
    };
    for (const Case& c : cases) {
        SetUp();
        Exec(0x29, {c.attr});
        Exec(0x40, {0});
        EXPECT_EQ(BoxVisible(c.x, c.y, c.z, c.w, c.h, c.d), c.visible) << c.name;
    }
}

TEST_F(Gpu3dRegs, BoxEntirelyBeyondTheFarPlaneWithFarClippingOn) {
    Exec(0x29, {1u << 12});
    Exec(0x40, {0});
    EXPECT_FALSE(BoxVisible(0, 0, Fx(1.5), Fx(0.5), Fx(0.5), Fx(0.5)));
    EXPECT_TRUE(BoxVisible(0, 0, Fx(0.5), Fx(0.25), Fx(0.25), Fx(1)));
}

TEST_F(Gpu3dRegs, VectorTestSignExtendsFromBit12) {
    // Direction matrix with x doubled.
    Exec(0x10, {2});
    for (s32 v : {Fx(2), 0, 0, 0, 0, Fx(1), 0, 0, 0, 0, Fx(1), 0, 0, 0, 0, Fx(1)}) Send(0x16, {u32(v)});
    Exec(0x72, {300u | (511u << 10) | (0x200u << 20)});
    // x: 300 * 2.0 >> 9 = 0x12C0 has bit 12 set and reads as 0xF2C0.
    EXPECT_EQ(nds->ARM9IORead16(0x04000630), 0xF2C0);
    EXPECT_EQ(nds->ARM9IORead16(0x04000632), 0x0FF8);
    EXPECT_EQ(nds->ARM9IORead16(0x04000634), 0xF000);
    EXPECT_EQ(nds->ARM9IORead32(0x04000630), 0u);
}

TEST_F(Gpu3dRegs, GxstatBytesAndCounters) {
    Exec(0x10, {1});
    for (u32 i = 0; i < 3; i++) Exec(0x11);
    Exec(0x10, {0});
    Exec(0x11);
    EXPECT_EQ(nds->ARM9IORead8(0x04000601), 3u | 1u << 5);
    EXPECT_EQ(nds->ARM9IORead8(0x04000603), 1u << 2 | 1u << 1) << "FIFO empty and less than half full";
    EXPECT_EQ(nds->ARM9IORead16(0x04000320), 46u);
    EXPECT_EQ(nds->ARM9IORead16(0x04000604), 0u);
}

TEST_F(Gpu3dRegs, AlphaTestReference) {
    nds->ARM9IOWrite16(0x04000340, 0x35);
    EXPECT_EQ(engine().alpha_ref_raw, 0x15);
    EXPECT_EQ(engine().alpha_ref, 0) << "alpha test off";
    nds->ARM9IOWrite32(0x04000060, 1u << 2);
    EXPECT_EQ(engine().alpha_ref, 0x15);
    nds->ARM9IOWrite16(0x04000060, 0);
    EXPECT_EQ(engine().alpha_ref, 0);
    EXPECT_EQ(engine().alpha_ref_raw, 0x15);
}

TEST_F(Gpu3dRegs, RenderingTablesAndTheirGate) {
    nds->ARM9IOWrite32(0x04000360, 0xFF80817F);
    EXPECT_EQ(engine().fog_table[0], 0x7F);
    EXPECT_EQ(engine().fog_table[1], 0x01);
    EXPECT_EQ(engine().fog_table[3], 0x7F);
    nds->ARM9IOWrite16(0x04000382, 0x1234);
    EXPECT_EQ(engine().toon_table[1], 0x1234);
    nds->ARM9IOWrite32(0x04000338, 0x22221111);
    EXPECT_EQ(engine().edge_table[4], 0x1111);
    EXPECT_EQ(engine().edge_table[5], 0x2222);
    nds->ARM9IOWrite8(0x0400037F, 0x85);
    EXPECT_EQ(engine().fog_table[31], 0x05);
    nds->ARM9IOWrite16(0x04000352, 0x1F00);
    EXPECT_EQ(engine().clear_attr1, 0x1F000000u);
    nds->ARM9IOWrite32(0x0400035C, 0xFFFF);
    EXPECT_EQ(engine().fog_offset, 0x7FFFu);
    nds->ARM9IOWrite16(0x04000610, 0x7FFF);
    EXPECT_EQ(engine().dot_depth, 0xFFFFFFu);

    // Rendering off (POWCNT1 bit 2 clear): the tables keep their values.
    nds->ARM9IOWrite16(0x04000304, 0x820B);
    nds->ARM9IOWrite8(0x04000360, 0x11);
    nds->ARM9IOWrite16(0x04000380, 0x4321);
    EXPECT_EQ(engine().fog_table[0], 0x7F);
    EXPECT_EQ(engine().toon_table[0], 0u);
    // Geometry off: commands are not accepted either.
    nds->ARM9IOWrite16(0x04000304, 0x8203);
    Send(0x15);
    EXPECT_EQ(engine().pipe_count, 0u);
}

TEST_F(Gpu3dRegs, UnhandledAccessesChangeNothing) {
    u32 before = engine().clear_attr1;
    nds->ARM9IOWrite8(0x04000350, 0x12);
    nds->ARM9IOWrite16(kGxFifo, 0x1234);
    EXPECT_EQ(engine().clear_attr1, before);
    EXPECT_EQ(engine().pipe_count, 0u);
    EXPECT_EQ(nds->ARM9IORead8(0x04000620), 0u);
    EXPECT_EQ(nds->ARM9IORead16(0x04000620), 0u);
}

TEST_F(Gpu3dRegs, SwapOrdersOpaqueBeforeTranslucent) {
    // Submitted T1, O1, T2, O2, O3 with bottoms 100, 130, 110, 120, 125.
    struct P {
        u32 alpha;
        s32 rows;
    };
    const P polys[] = {{15, 4}, {31, 34}, {20, 14}, {31, 24}, {31, 29}};
    for (u32 manual : {0u, 1u}) {
        SetUp();
        for (const P& p : polys) Triangle(p.alpha, p.rows);
        ASSERT_EQ(engine().polygon_ram_count, 5u);
        EXPECT_EQ(engine().opaque_count, 3u);
        Exec(0x50, {manual});
        Gpu3dFrameSwap(engine());
        std::vector<u32> bottoms;
        for (u32 v : ListAlphasAndKeys()) bottoms.push_back(v & 0xFFFF);
        std::vector<u32> alphas;
        for (u32 v : ListAlphasAndKeys()) alphas.push_back(v >> 24);
        // Opaque first, sorted by bottom line, whatever the mode; these
        // translucent ones already come in key order.
        EXPECT_EQ(alphas, (std::vector<u32>{31, 31, 31, 15, 20})) << manual;
        EXPECT_EQ(bottoms, (std::vector<u32>{120, 125, 130, 100, 110})) << manual;
        EXPECT_EQ(engine().polygon_ram_count, 0u) << "the engine fills the other bank now";
        EXPECT_EQ(engine().ram_bank, 1u);
    }
}

TEST_F(Gpu3dRegs, ManualOrderKeepsTranslucentSubmissionOrder) {
    // Translucent polygons submitted with falling bottoms: only the automatic
    // order turns them round; equal keys keep their order either way.
    for (u32 manual : {0u, 1u}) {
        SetUp();
        Triangle(10, 30);
        Triangle(11, 10);
        Triangle(31, 20);
        Triangle(31, 20);
        Triangle(12, 10);
        Exec(0x50, {manual});
        Gpu3dFrameSwap(engine());
        std::vector<u32> alphas;
        for (u32 v : ListAlphasAndKeys()) alphas.push_back(v >> 24);
        if (manual)
            EXPECT_EQ(alphas, (std::vector<u32>{31, 31, 10, 11, 12}));
        else
            EXPECT_EQ(alphas, (std::vector<u32>{31, 31, 11, 12, 10}));
        EXPECT_EQ(engine().render_polygons[0], &engine().polygon_ram[0][2]) << "equal keys keep their order";
    }
}

TEST_F(Gpu3dRegs, AWrongOpaqueCountStillListsEveryPolygonOnce) {
    // A restored state can hold any count; the list must not keep holes.
    for (u32 wrong : {0u, 1u, 4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(wrong);
        SetUp();
        Triangle(31, 30);
        Triangle(11, 10);
        Triangle(31, 20);
        Triangle(12, 10);
        Exec(0x50, {0});
        engine().opaque_count = wrong;
        Gpu3dFrameSwap(engine());
        ASSERT_EQ(engine().render_polygon_count, 4u);
        std::vector<const Gpu3dPolygon*> listed(engine().render_polygons, engine().render_polygons + 4);
        std::sort(listed.begin(), listed.end());
        for (u32 i = 0; i < 4; i++) EXPECT_EQ(listed[i], &engine().polygon_ram[0][i]);
        EXPECT_FALSE(engine().render_polygons[0]->translucent);
        EXPECT_FALSE(engine().render_polygons[1]->translucent);
    }
}

TEST_F(Gpu3dRegs, SwapLatchesRenderingRegisters) {
    nds->ARM9IOWrite32(0x04000360, 0x04030201);
    nds->ARM9IOWrite32(0x0400037C, 0x20000000);
    nds->ARM9IOWrite32(0x0400035C, 3);
    nds->ARM9IOWrite32(0x04000060, 0x0500);
    Gpu3dFrameSwap(engine());
    EXPECT_FALSE(engine().render_unchanged);
    EXPECT_EQ(engine().render_fog_density[0], 1);
    EXPECT_EQ(engine().render_fog_density[1], 1);
    EXPECT_EQ(engine().render_fog_density[4], 4);
    EXPECT_EQ(engine().render_fog_density[32], 0x20);
    EXPECT_EQ(engine().render_fog_density[33], 0x20);
    EXPECT_EQ(engine().render_fog_offset, 3u * 512);
    EXPECT_EQ(engine().render_fog_shift, 5u);
    EXPECT_EQ(engine().render_clear_attr1, 0x3F000000u);

    // A frame without SWAP_BUFFERS and without register changes.
    Gpu3dFrameSwap(engine());
    EXPECT_TRUE(engine().render_unchanged);
    nds->ARM9IOWrite16(0x04000380, 1);
    Gpu3dFrameSwap(engine());
    EXPECT_FALSE(engine().render_unchanged);
    EXPECT_EQ(engine().render_toon_table[0], 1);
}

TEST_F(Gpu3dRegs, SwapDependsOnTheEnables) {
    Triangle(31, 10);
    Exec(0x50, {0});
    Gpu3dFrameSwap(engine());
    ASSERT_EQ(engine().render_polygon_count, 1u);

    // Geometry off: nothing at all happens, even with a swap pending.
    Triangle(31, 10);
    Exec(0x50, {0});
    Gpu3dSetEnabled(engine(), false, true);
    Gpu3dFrameSwap(engine());
    EXPECT_EQ(engine().swap_pending, 1u);
    EXPECT_EQ(engine().ram_bank, 1u);

    // Rendering off: the banks switch, the list stays empty (emptied when
    // rendering was switched off) and the copies keep their reset values.
    nds->ARM9IOWrite32(0x04000060, 0x0800);
    Gpu3dSetEnabled(engine(), true, false);
    EXPECT_EQ(engine().render_polygon_count, 0u);
    Gpu3dFrameSwap(engine());
    EXPECT_EQ(engine().swap_pending, 0u);
    EXPECT_EQ(engine().ram_bank, 0u);
    EXPECT_EQ(engine().render_polygon_count, 0u);
    EXPECT_EQ(engine().render_disp3dcnt, 0u);
    EXPECT_EQ(engine().render_clear_attr2, 0x7FFFu);
}

TEST_F(Gpu3dRegs, SwapWithWBufferingGivesWDepths) {
    Exec(0x50, {2});
    Gpu3dFrameSwap(engine());
    Triangle(31, 10);
    const Gpu3dPolygon& p = engine().cur_polygon_ram[0];
    EXPECT_TRUE(p.w_buffered);
    EXPECT_EQ(p.vertex_depth[0], 0x1000) << "W itself when the shift is at most 16";
}

TEST_F(Gpu3dRegs, SavestateRoundTrip) {
    // State worth keeping: a finished frame handed over, polygons in the new
    // bank, a strip in progress, matrices, queued commands.
    Triangle(31, 10);
    Triangle(15, 20);
    Exec(0x50, {1});
    Gpu3dFrameSwap(engine());
    Exec(0x10, {2});
    Exec(0x1C, {u32(Fx(0.5)), 0, 0});
    Exec(0x29, {0x001F00C0});
    Exec(0x40, {2});
    for (u32 xy : {Pack16(0, 0), Pack16(Fx(0.5), 0), Pack16(0, Fx(0.5)), Pack16(Fx(0.5), Fx(0.5))})
        Exec(0x23, {xy, 0});
    Send(0x11);
    Send(0x20, {0x7FFF});
    nds->ARM9IOWrite32(0x04000380, 0x12345678);

    const std::vector<u8> image = SaveEngine();
    ASSERT_FALSE(image.empty());

    auto other = MakeConsole();
    GPU3D& b = other->gpu.gpu3d;
    ASSERT_TRUE(LoadInto(b, image));

    const GPU3D& a = engine();
    EXPECT_EQ(b.pipe_count, a.pipe_count);
    EXPECT_EQ(b.cmd_pipe[(b.pipe_read + 1) & 3].command, 0x20);
    EXPECT_EQ(b.pending_pushpop, 1u);
    EXPECT_EQ(b.toon_table[0], 0x5678);
    EXPECT_EQ(std::vector<s32>(b.pos_matrix, b.pos_matrix + 16), std::vector<s32>(a.pos_matrix, a.pos_matrix + 16));
    EXPECT_EQ(b.clip_matrix[12], a.pos_matrix[12]) << "rebuilt from the loaded matrices";
    EXPECT_EQ(b.ram_bank, 1u);
    EXPECT_EQ(b.cur_polygon_ram, b.polygon_ram[1]);
    EXPECT_EQ(b.polygon_ram_count, 2u);
    ASSERT_EQ(b.render_polygon_count, 2u);
    EXPECT_EQ(b.render_polygons[0], &b.polygon_ram[0][0]);
    EXPECT_EQ(b.render_polygons[1], &b.polygon_ram[0][1]);
    EXPECT_EQ(b.render_polygons[1]->vertices[2], &b.vertex_ram[0][5]);
    EXPECT_EQ(b.last_strip_polygon, &b.polygon_ram[1][1]);
    EXPECT_EQ(b.polygon_ram[1][1].vertices[0], &b.vertex_ram[1][2]) << "shared strip vertices stay shared";
    EXPECT_EQ(b.polygon_ram[1][1].vertex_count, 3u);
    EXPECT_FALSE(b.render_unchanged);
    EXPECT_TRUE(b.geometry_enabled);
    EXPECT_EQ(b.swap_attrs, 1u);
}

// States saved before keep loading: an array field of a vertex or polygon
// record lies in the state element by element, first element first.
TEST_F(Gpu3dRegs, SavestateRecordArraysKeepTheirLayout) {
    Gpu3dVertex& v = engine().vertex_ram[1][7];
    const s32 clip[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    const s32 colour[3] = {0x55555555, 0x66666666, 0x77777777};
    std::copy(std::begin(clip), std::end(clip), v.clip_pos);
    std::copy(std::begin(colour), std::end(colour), v.colour);
    Gpu3dPolygon& p = engine().polygon_ram[0][3];
    for (u32 k = 0; k < kGpu3dMaxPolygonVertices; k++) {
        p.vertex_depth[k] = s32(0x0A0B0C00 + k);
        p.vertex_w[k] = s32(0x0D0E0F00 + k);
    }

    const std::vector<u8> image = SaveEngine();
    ASSERT_FALSE(image.empty());

    auto bytesOf = [](const s32* words, size_t count) {
        std::vector<u8> out(count * 4);
        std::memcpy(out.data(), words, out.size());
        return out;
    };
    auto holds = [&](const std::vector<u8>& run) {
        return std::search(image.begin(), image.end(), run.begin(), run.end()) != image.end();
    };
    std::vector<u8> vertexRun = bytesOf(clip, 4);
    std::vector<u8> colourRun = bytesOf(colour, 3);
    vertexRun.insert(vertexRun.end(), colourRun.begin(), colourRun.end());
    EXPECT_TRUE(holds(vertexRun)) << "clip position, then colour";
    std::vector<u8> polygonRun = bytesOf(p.vertex_depth, kGpu3dMaxPolygonVertices);
    std::vector<u8> wRun = bytesOf(p.vertex_w, kGpu3dMaxPolygonVertices);
    polygonRun.insert(polygonRun.end(), wRun.begin(), wRun.end());
    EXPECT_TRUE(holds(polygonRun)) << "vertex depths, then vertex W";

    auto other = MakeConsole();
    GPU3D& b = other->gpu.gpu3d;
    ASSERT_TRUE(LoadInto(b, image));
    EXPECT_EQ(std::vector<s32>(std::begin(b.vertex_ram[1][7].clip_pos), std::end(b.vertex_ram[1][7].clip_pos)),
              std::vector<s32>(std::begin(clip), std::end(clip)));
    EXPECT_EQ(std::vector<s32>(std::begin(b.polygon_ram[0][3].vertex_w), std::end(b.polygon_ram[0][3].vertex_w)),
              std::vector<s32>(std::begin(p.vertex_w), std::end(p.vertex_w)));
}

} // namespace
} // namespace gpu3d_regs_test
} // namespace Tessarin::testing
