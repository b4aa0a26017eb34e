// Vertex colour from NORMAL's lighting with known lights and material (the
// expected colours are worked out by hand below), material commands, and the
// texture coordinate generation modes.
#include <vector>

#include "core/tests/gpu3d_fixture.h"

namespace Tessarin::testing {
namespace gpu3d_lighting_test {
namespace {

constexpr u32 Rgb(u32 r, u32 g, u32 b) { return r | g << 5 | b << 10; }
constexpr u32 Vec10(s32 x, s32 y, s32 z) { return u32(x & 0x3FF) | u32(y & 0x3FF) << 10 | u32(z & 0x3FF) << 20; }

class Gpu3dLighting : public Gpu3dTest {
protected:
    // diffuse 16, ambient 4, specular 8, emission 2 on every channel.
    void Material(bool shininess) {
        Exec(0x30, {Rgb(16, 16, 16) | Rgb(4, 4, 4) << 16});
        Exec(0x31, {Rgb(8, 8, 8) | Rgb(2, 2, 2) << 16 | (shininess ? 0x8000u : 0)});
    }
    void Lights(u32 mask) {
        Exec(0x29, {mask | 0x001F00C0});
        Exec(0x40, {0});
    }
    std::vector<u32> Colour() { return {engine().vtx_colour[0], engine().vtx_colour[1], engine().vtx_colour[2]}; }
};

// Light 0 of colour (31, 16, 0); the normal points at the viewer (z 511/512).
//  - Light along -z (toward the normal): direction (0, 0, 512), specular
//    factor 0x40000 / 1024 = 256; dot = 512 * 511 >> 9 = 511; diffuse adds
//    C * 16 * 511; h = 1022, q = 1022^2 >> 10 = 1020, level = 1020 - 512 = 508;
//    specular and ambient add C * (508 * 8 + 4 * 512). With emission 2 << 14:
//    red (32768 + 253456 + 189472) >> 14 = 29, green (32768 + 130816 + 97792)
//    >> 14 = 15, blue 2.
//  - Light along +z (away): dot < 0, only ambient: red (32768 + 31 * 2048) >> 14
//    = 5, green (32768 + 16 * 2048) >> 14 = 4, blue 2. With the shininess table
//    (entry 0 = 100) the level becomes 200: red (32768 + 31 * 3648) >> 14 = 8,
//    green (32768 + 16 * 3648) >> 14 = 5.
TEST_F(Gpu3dLighting, OneLightAndKnownMaterial) {
    struct Case {
        const char* name;
        u32 lightVector;
        u32 lights;
        bool shininess;
        std::vector<u32> colour;
    };
    const Case cases[] = {
        {"facing the light", Vec10(0, 0, -512), 1, false, {29, 15, 2}},
        {"facing away", Vec10(0, 0, 511), 1, false, {5, 4, 2}},
        {"facing away, shininess table", Vec10(0, 0, 511), 1, true, {8, 5, 2}},
        {"no light enabled gives the emission", Vec10(0, 0, -512), 0, false, {2, 2, 2}},
        {"another light enabled, light 0 ignored", Vec10(0, 0, -512), 2, false, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        SetUp();
        Material(c.shininess);
        if (c.shininess) {
            std::vector<u32> table(32, 0);
            table[0] = 100;
            for (u32 w : table) Send(0x34, {w});
        }
        Exec(0x32, {c.lightVector});
        Exec(0x33, {Rgb(31, 16, 0)});
        Lights(c.lights);
        Exec(0x21, {Vec10(0, 0, 511)});
        EXPECT_EQ(Colour(), c.colour) << c.name;
    }
}

TEST_F(Gpu3dLighting, FourBrightLightsSaturate) {
    Exec(0x30, {Rgb(31, 31, 31) | Rgb(31, 31, 31) << 16});
    for (u32 i = 0; i < 4; i++) {
        Exec(0x32, {Vec10(0, 0, -512) | i << 30});
        Exec(0x33, {Rgb(31, 31, 31) | i << 30});
    }
    Lights(0xF);
    Exec(0x21, {Vec10(0, 0, 511)});
    EXPECT_EQ(Colour(), (std::vector<u32>{31, 31, 31}));
}

TEST_F(Gpu3dLighting, LightVectorGoesThroughTheDirectionMatrix) {
    // A direction matrix that doubles z makes the transformed z exactly 512,
    // whose specular factor would divide by zero.
    Exec(0x10, {2});
    for (s32 v : {Fx(1), 0, 0, 0, 0, Fx(1), 0, 0, 0, 0, Fx(2), 0, 0, 0, 0, Fx(1)}) Send(0x16, {u32(v)});
    Exec(0x32, {Vec10(0, 0, 256) | 2u << 30});
    EXPECT_EQ(engine().light_spec_factor[2], 0);
    EXPECT_EQ(engine().light_dir[2][2], -512);
    Exec(0x32, {Vec10(0, 0, -100) | 1u << 30});
    EXPECT_EQ(engine().light_dir[1][2], 200);
    EXPECT_EQ(engine().light_spec_factor[1], 0x40000 / (512 + 200));
}

TEST_F(Gpu3dLighting, ColourAndMaterialCommands) {
    Exec(0x20, {Rgb(1, 2, 3)});
    EXPECT_EQ(Colour(), (std::vector<u32>{1, 2, 3}));
    Exec(0x30, {Rgb(9, 8, 7) | Rgb(4, 5, 6) << 16});
    EXPECT_EQ(Colour(), (std::vector<u32>{1, 2, 3})) << "bit 15 clear keeps the vertex colour";
    EXPECT_EQ(engine().ambient[2], 6);
    Exec(0x30, {Rgb(9, 8, 7) | 0x8000});
    EXPECT_EQ(Colour(), (std::vector<u32>{9, 8, 7}));
    Exec(0x31, {Rgb(1, 1, 1) | Rgb(3, 2, 1) << 16 | 0x8000});
    EXPECT_TRUE(engine().use_shininess);
    EXPECT_EQ(engine().emission[0], 3);
}

TEST_F(Gpu3dLighting, TextureCoordinateModes) {
    // Texture matrix: s scaled by 16, t by 1, s offset 0x100 raw + 16 texels.
    Exec(0x10, {3});
    for (s32 v : {Fx(16), 0, 0, 0, 0, Fx(1), 0, 0, 0x100, 0, Fx(1), 0, Fx(16), 0, 0, Fx(1)}) Send(0x16, {u32(v)});
    Advance(1000);
    Exec(0x10, {1});
    struct Case {
        const char* name;
        u32 mode;
        s16 s, t;
    };
    // TEXCOORD (s 10, t 20), NORMAL x 511, then a vertex at x = 1.0.
    //  mode 1: s = (10 * 16.0 + 0x100 + 16.0) >> 12 = 176, t = 20;
    //  mode 2: s = 10 + (511 * 16.0 >> 21) = 25, t = 20;
    //  mode 3: s = 10 + (0x1000 * 0x10000 >> 24) = 26, t = 20.
    const Case cases[] = {{"none", 0, 10, 20},
                          {"from TEXCOORD", 1, 176, 20},
                          {"from NORMAL", 2, 25, 20},
                          {"from the position", 3, 26, 20}};
    for (const Case& c : cases) {
        Exec(0x2A, {c.mode << 30});
        Exec(0x22, {Pack16(10, 20)});
        Exec(0x21, {Vec10(511, 0, 0)});
        Exec(0x40, {0});
        Exec(0x23, {Pack16(Fx(1), 0), 0});
        EXPECT_EQ(engine().prim_vertices[0].tex_coord[0], c.s) << c.name;
        EXPECT_EQ(engine().prim_vertices[0].tex_coord[1], c.t) << c.name;
    }
    // In mode 3 the current pair stays as TEXCOORD set it; another position
    // gives another coordinate.
    Exec(0x23, {Pack16(Fx(2), 0), 0});
    EXPECT_EQ(engine().prim_vertices[1].tex_coord[0], 10 + 32);
    EXPECT_EQ(engine().tex_s, 10);
}

} // namespace
} // namespace gpu3d_lighting_test
} // namespace Tessarin::testing
