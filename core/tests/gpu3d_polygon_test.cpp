// Primitive assembly and polygon set-up: clipping at the near and far planes,
// face culling, strips sharing vertices, RAM limits, 1-dot polygons, depth
// values and the widened x range of widescreen. Matrices are the identity, so
// clip coordinates are the vertex coordinates with w = 1.0.
#include <vector>

#include "core/tests/gpu3d_fixture.h"

namespace Tessarin::testing {
namespace gpu3d_polygon_test {
namespace {

constexpr u32 kBothFaces = 0x001F00C0;

struct V {
    s32 x, y, z;
};

class Gpu3dPolygonSetup : public Gpu3dTest {
protected:
    void SetUp() override {
        Gpu3dTest::SetUp();
        Exec(0x60, {0xBFFF0000}); // VIEWPORT 0,0 - 255,191
    }
    void Begin(u32 type, u32 attr = kBothFaces) {
        Exec(0x29, {attr});
        Exec(0x40, {type});
    }
    void Vertex(V v) { Exec(0x23, {Pack16(v.x, v.y), u32(u16(v.z))}); }
    // Queues vertices without waiting; for long streams that are drained in steps.
    void QueueVertex(s32 x, s32 y) { Send(0x25, {Pack16(x, y)}); }
    u32 Polygons() { return engine().polygon_ram_count; }
    const Gpu3dPolygon& Poly(u32 i) { return engine().cur_polygon_ram[i]; }
};

TEST_F(Gpu3dPolygonSetup, TriangleCrossingTheNearPlaneIsClipped) {
    // A is 0.5 behind the near plane (z < -w); B and C are inside.
    Begin(0);
    Exec(0x20, {31});
    Vertex({0, 0, Fx(-1.5)});
    Exec(0x20, {31 << 5});
    Vertex({Fx(0.5), 0, 0});
    Exec(0x20, {31 << 10});
    Vertex({0, Fx(0.5), 0});
    ASSERT_EQ(Polygons(), 1u);
    const Gpu3dPolygon& p = Poly(0);
    ASSERT_EQ(p.vertex_count, 4u);

    // A is replaced by its intersections with C (its predecessor) and with B,
    // each a third of the way: d(A) = -0.5, d(neighbour) = 1.0, so components
    // move by (N - A) * -2048 / -6144, truncated.
    struct Expect {
        s32 clip[4];
        s32 rgb[3];
        bool clipped;
        s32 sx, sy;
    };
    const Expect expect[4] = {
        {{0, 682, -4096, 4096}, {21, 0, 11}, true, 128, 80},
        {{682, 0, -4096, 4096}, {21, 11, 0}, true, 149, 96},
        {{2048, 0, 0, 4096}, {0, 31, 0}, false, 192, 96},
        {{0, 2048, 0, 4096}, {0, 0, 31}, false, 128, 48},
    };
    for (u32 i = 0; i < 4; i++) {
        const Gpu3dVertex& v = *p.vertices[i];
        for (u32 a = 0; a < 4; a++) EXPECT_EQ(v.clip_pos[a], expect[i].clip[a]) << i << " axis " << a;
        for (u32 c = 0; c < 3; c++) {
            EXPECT_EQ(v.colour[c] >> 12, expect[i].rgb[c]) << i << " channel " << c;
            EXPECT_EQ(v.colour[c] & 0xFFF, 0xFFF);
            EXPECT_EQ(v.final_colour[c], expect[i].rgb[c] ? expect[i].rgb[c] * 16 + 15 : 0);
        }
        EXPECT_EQ(v.clipped, expect[i].clipped) << i;
        EXPECT_EQ(v.screen_pos[0], expect[i].sx) << i;
        EXPECT_EQ(v.screen_pos[1], expect[i].sy) << i;
    }
    EXPECT_EQ(p.y_top, 48);
    EXPECT_EQ(p.top_vertex, 3u);
    EXPECT_EQ(p.y_bottom, 96);
    EXPECT_EQ(p.bottom_vertex, 2u) << "the tie on the bottom line goes to the right";
    EXPECT_EQ(p.sort_key, (96u << 8) | 48u);
    // z 0 at w 1.0: the middle of the depth range; w 0x1000 needs a shift of 16.
    EXPECT_EQ(p.vertex_depth[2], 0x7FFE00);
    EXPECT_EQ(p.vertex_w[2], 0x1000);
    EXPECT_FALSE(p.degenerate);
}

TEST_F(Gpu3dPolygonSetup, FarPlaneRejectsUnlessFarClippingIsOn) {
    for (bool farClip : {false, true}) {
        SetUp();
        Begin(0, kBothFaces | (farClip ? 1u << 12 : 0));
        Vertex({0, 0, Fx(1.5)});
        Vertex({Fx(0.5), 0, 0});
        Vertex({0, Fx(0.5), 0});
        EXPECT_EQ(Polygons(), farClip ? 1u : 0u);
        if (farClip) {
            EXPECT_EQ(Poly(0).vertex_count, 4u);
            EXPECT_EQ(Poly(0).vertices[0]->clip_pos[2], Fx(1)) << "placed on the far plane";
        }
    }
}

TEST_F(Gpu3dPolygonSetup, PolygonsOutsideTheVolumeAreDroppedWithoutAFlag) {
    Begin(0);
    Vertex({Fx(2), 0, 0});
    Vertex({Fx(3), 0, 0});
    Vertex({Fx(2), Fx(1), 0});
    EXPECT_EQ(Polygons(), 0u);
    EXPECT_EQ(engine().disp3dcnt & (1u << 13), 0u);
}

TEST_F(Gpu3dPolygonSetup, FacesAreCulledByTheirAttributes) {
    struct Case {
        const char* name;
        u32 attr;
        std::vector<V> vertices;
        bool kept;
        bool front;
    };
    const std::vector<V> front = {{0, 0, 0}, {Fx(0.5), 0, 0}, {0, Fx(0.5), 0}};
    const std::vector<V> back = {{0, 0, 0}, {0, Fx(0.5), 0}, {Fx(0.5), 0, 0}};
    const std::vector<V> edgeOn = {{0, 0, 0}, {Fx(0.25), 0, 0}, {Fx(0.5), 0, 0}};
    const Case cases[] = {
        {"front face, front allowed", 0x001F0080, front, true, true},
        {"front face, back only", 0x001F0040, front, false, false},
        {"back face, back allowed", 0x001F0040, back, true, false},
        {"back face, front only", 0x001F0080, back, false, false},
        {"edge-on passes either way", 0x001F0000, edgeOn, true, true},
    };
    for (const Case& c : cases) {
        SetUp();
        Begin(0, c.attr);
        for (const V& v : c.vertices) Vertex(v);
        ASSERT_EQ(Polygons(), c.kept ? 1u : 0u) << c.name;
        if (c.kept) {
            EXPECT_EQ(Poly(0).front_facing, c.front) << c.name;
        }
    }
}

// A self-intersecting quad poking out through several planes would clip into
// 12 vertices; a polygon holds at most 10, and the rest are dropped.
TEST_F(Gpu3dPolygonSetup, ClippingNeverMakesMoreThanTenVertices) {
    Begin(1, kBothFaces | 1u << 12);
    for (const V& v : {V{Fx(0.5), Fx(-1.5), Fx(-0.5)}, V{Fx(1.5), Fx(1.5), Fx(-1.5)}, V{0, Fx(0.5), Fx(1.5)},
                       V{Fx(-1.5), Fx(1.5), Fx(-1.5)}})
        Vertex(v);
    ASSERT_EQ(Polygons(), 1u);
    EXPECT_EQ(Poly(0).vertex_count, 10u);
    EXPECT_EQ(engine().vertex_ram_count, 10u);
}

TEST_F(Gpu3dPolygonSetup, TriangleStripSharesVertices) {
    Begin(2);
    const V a{0, 0, 0}, b{Fx(0.5), 0, 0}, c{0, Fx(0.5), 0}, d{Fx(0.5), Fx(0.5), 0};
    for (const V& v : {a, b, c, d}) Vertex(v);
    ASSERT_EQ(Polygons(), 2u);
    EXPECT_EQ(engine().vertex_ram_count, 4u) << "only D is new for the second triangle";
    const Gpu3dPolygon& p0 = Poly(0);
    const Gpu3dPolygon& p1 = Poly(1);
    // (A, B, C), then (C, B, D).
    EXPECT_EQ(p1.vertices[0], p0.vertices[2]);
    EXPECT_EQ(p1.vertices[1], p0.vertices[1]);
    EXPECT_EQ(p1.vertices[2]->clip_pos[0], d.x);
    EXPECT_EQ(p1.vertices[2]->clip_pos[1], d.y);
}

TEST_F(Gpu3dPolygonSetup, QuadStripSharesVertices) {
    Begin(3);
    const V v[6] = {{0, 0, 0},       {Fx(0.25), 0, 0},      {0, Fx(0.25), 0}, {Fx(0.25), Fx(0.25), 0},
                    {0, Fx(0.5), 0}, {Fx(0.25), Fx(0.5), 0}};
    for (const V& x : v) Vertex(x);
    ASSERT_EQ(Polygons(), 2u);
    EXPECT_EQ(engine().vertex_ram_count, 6u);
    const Gpu3dPolygon& p0 = Poly(0);
    const Gpu3dPolygon& p1 = Poly(1);
    // (A, B, D, C), then (C, D, F, E).
    const s32 order0[4] = {0, 1, 3, 2}, order1[4] = {2, 3, 5, 4};
    for (u32 i = 0; i < 4; i++) {
        EXPECT_EQ(p0.vertices[i]->clip_pos[1], v[order0[i]].y) << i;
        EXPECT_EQ(p0.vertices[i]->clip_pos[0], v[order0[i]].x) << i;
        EXPECT_EQ(p1.vertices[i]->clip_pos[0], v[order1[i]].x) << i;
        EXPECT_EQ(p1.vertices[i]->clip_pos[1], v[order1[i]].y) << i;
    }
    EXPECT_EQ(p1.vertices[0], p0.vertices[3]);
    EXPECT_EQ(p1.vertices[1], p0.vertices[2]);
}

TEST_F(Gpu3dPolygonSetup, ClippedStripPolygonGetsFreshCopiesOfTheSharedVertices) {
    Begin(2);
    for (const V& v : {V{0, 0, 0}, V{Fx(0.5), 0, 0}, V{0, Fx(0.5), 0}, V{Fx(1.5), Fx(0.5), 0}}) Vertex(v);
    ASSERT_EQ(Polygons(), 2u);
    const Gpu3dPolygon& p1 = Poly(1);
    ASSERT_EQ(p1.vertex_count, 4u) << "cut at x = w";
    EXPECT_NE(p1.vertices[0], Poly(0).vertices[2]);
    EXPECT_EQ(p1.vertices[0]->clip_pos[1], Fx(0.5));
    EXPECT_EQ(engine().vertex_ram_count, 3u + 4u);
}

TEST_F(Gpu3dPolygonSetup, TriangleWithTwoEqualVerticesIsALine) {
    Begin(0);
    for (const V& v : {V{0, 0, 0}, V{0, 0, 0}, V{Fx(0.5), Fx(0.5), 0}}) Vertex(v);
    ASSERT_EQ(Polygons(), 1u);
    EXPECT_EQ(Poly(0).is_line, 1u);
    Begin(1);
    for (const V& v : {V{0, 0, 0}, V{0, 0, 0}, V{Fx(0.5), Fx(0.5), 0}, V{0, Fx(0.5), 0}}) Vertex(v);
    ASSERT_EQ(Polygons(), 2u);
    EXPECT_EQ(Poly(1).is_line, 0u) << "quads are never lines";
}

TEST_F(Gpu3dPolygonSetup, PolygonRamFullDropsAndFlags) {
    Begin(0);
    // 2048 triangles fill both polygon RAM and (3 x 2048) vertex RAM exactly.
    for (u32 i = 0; i < 2049; i++) {
        QueueVertex(0, 0);
        QueueVertex(Fx(0.25), 0);
        QueueVertex(0, Fx(0.25));
        Advance(1000);
    }
    EXPECT_EQ(Polygons(), 2048u);
    EXPECT_EQ(engine().vertex_ram_count, 6144u);
    EXPECT_EQ(nds->ARM9IORead32(0x04000604), 2048u | 6144u << 16);
    EXPECT_TRUE(nds->ARM9IORead32(0x04000060) & (1u << 13));

    // Written with bit 13 clear the flag stays; with it set it clears.
    nds->ARM9IOWrite32(0x04000060, 0);
    EXPECT_TRUE(nds->ARM9IORead32(0x04000060) & (1u << 13));
    nds->ARM9IOWrite32(0x04000060, 1u << 13);
    EXPECT_FALSE(nds->ARM9IORead32(0x04000060) & (1u << 13));
}

TEST_F(Gpu3dPolygonSetup, VertexRamLimitDropsAQuad) {
    Begin(1);
    for (u32 i = 0; i < 1537; i++) {
        QueueVertex(0, 0);
        QueueVertex(Fx(0.25), 0);
        QueueVertex(Fx(0.25), Fx(0.25));
        QueueVertex(0, Fx(0.25));
        Advance(1000);
    }
    EXPECT_EQ(Polygons(), 1536u);
    EXPECT_EQ(engine().vertex_ram_count, 6144u);
    EXPECT_TRUE(engine().disp3dcnt & (1u << 13));
}

TEST_F(Gpu3dPolygonSetup, OneDotPolygonsBeyondTheDepthAreDropped) {
    nds->ARM9IOWrite32(0x04000610, 0); // any W above 0x1FF is beyond
    struct Case {
        u32 attr;
        bool kept;
    };
    for (const Case& c : {Case{kBothFaces, false}, Case{kBothFaces | 1u << 13, true}}) {
        engine().polygon_ram_count = 0;
        engine().vertex_ram_count = 0;
        Begin(0, c.attr);
        for (const V& v : {V{0, 0, 0}, V{2, 0, 0}, V{1, -1, 0}}) Vertex(v); // all on pixel (128, 96)
        EXPECT_EQ(Polygons(), c.kept ? 1u : 0u) << std::hex << c.attr;
    }
}

TEST_F(Gpu3dPolygonSetup, WidescreenWidensTheXRange) {
    engine().widen_columns = 43;
    Begin(0);
    for (const V& v : {V{Fx(1.2), 0, 0}, V{Fx(1.3), 0, 0}, V{Fx(1.2), Fx(0.25), 0}}) Vertex(v);
    ASSERT_EQ(Polygons(), 1u);
    const Gpu3dPolygon& p = Poly(0);
    ASSERT_EQ(p.vertex_count, 3u) << "1.3 w is inside the limit of 1.336 w";
    // (1.2 + 1) * 256 / 2, not masked to 9 bits.
    EXPECT_EQ(p.vertices[0]->screen_pos[0], s32((s64(Fx(1.2)) + 4096) * 256 / 8192));
    EXPECT_GT(p.vertices[0]->screen_pos[0], 255);

    engine().widen_columns = 0;
    Begin(0);
    for (const V& v : {V{Fx(1.2), 0, 0}, V{Fx(1.3), 0, 0}, V{Fx(1.2), Fx(0.25), 0}}) Vertex(v);
    EXPECT_EQ(Polygons(), 1u) << "outside the normal range: dropped";
}

TEST_F(Gpu3dPolygonSetup, TranslucencyAndShadowClasses) {
    struct Case {
        u32 attr;
        u32 texParam;
        bool translucent, shadowMask, shadow;
    };
    // clang-format off
    const Case cases[] = {
        {0x001F00C0, 0, false, false, false},
        {0x000F00C0, 0, true, false, false},
        {0x001F00C0, 1u << 26, true, false, false},
        {0x001F00C0, 6u << 26, true, false, false},
        {0x001F00C0, 3u << 26, false, false, false},
        {0x001F00F0, 0, false, true, false},
        {0x051F00F0, 0, false, false, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        Exec(0x2A, {c.texParam});
        Begin(0, c.attr);
        for (const V& v : {V{0, 0, 0}, V{Fx(0.5), 0, 0}, V{0, Fx(0.5), 0}}) Vertex(v);
        ASSERT_EQ(Polygons(), 1u);
        EXPECT_EQ(Poly(0).translucent, c.translucent) << std::hex << c.attr << " " << c.texParam;
        EXPECT_EQ(Poly(0).shadow_mask, c.shadowMask) << std::hex << c.attr;
        EXPECT_EQ(Poly(0).shadow, c.shadow) << std::hex << c.attr;
        EXPECT_EQ(engine().opaque_count, c.translucent ? 0u : 1u);
        EXPECT_EQ(Poly(0).sort_key >> 16, c.translucent ? 1u : 0u);
    }
}

} // namespace
} // namespace gpu3d_polygon_test
} // namespace Tessarin::testing
