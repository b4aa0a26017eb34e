// Matrix commands against a plain 4x4 product, the matrix stacks with their
// error flag, the vertex position commands, and a vertex carried through
// projection and modelview matrices to clip space and the screen.
#include <array>
#include <vector>

#include "core/tests/gpu3d_fixture.h"

namespace Tessarin::testing {
namespace gpu3d_matrix_test {
namespace {

using Mat = std::array<s32, 16>;

// a x b with 12 fraction bits, rounding down, for values that fit.
Mat Mul(const Mat& a, const Mat& b) {
    Mat r{};
    for (u32 i = 0; i < 4; i++)
        for (u32 j = 0; j < 4; j++) {
            s64 sum = 0;
            for (u32 k = 0; k < 4; k++) sum += s64(a[4 * i + k]) * b[4 * k + j];
            r[4 * i + j] = s32(sum >> 12);
        }
    return r;
}

Mat Identity() { return {Fx(1), 0, 0, 0, 0, Fx(1), 0, 0, 0, 0, Fx(1), 0, 0, 0, 0, Fx(1)}; }

const Mat kM = {Fx(0.75), Fx(-0.25), 123,   Fx(0.5), Fx(1.5), -77,      Fx(0.125), 9,
                -Fx(2),   Fx(0.3),   Fx(1), -3000,   Fx(10),  Fx(-3.5), Fx(7),     Fx(1)};

class Gpu3dMatrix : public Gpu3dTest {
protected:
    void Load(u32 mode, const Mat& m) {
        Exec(0x10, {mode});
        for (s32 v : m) Send(0x16, {u32(v)});
        Advance(1000);
    }
    Mat Pos() { return ToMat(engine().pos_matrix); }
    Mat Dir() { return ToMat(engine().dir_matrix); }
    static Mat ToMat(const s32* m) {
        Mat r;
        for (u32 i = 0; i < 16; i++) r[i] = m[i];
        return r;
    }
    u32 Stat() { return nds->ARM9IORead32(kGxStat); }
    bool StackError() { return Stat() & (1u << 15); }
};

TEST_F(Gpu3dMatrix, MultipliesMatchTheFullProduct) {
    struct Case {
        const char* name;
        u8 command;
        std::vector<s32> params;
        Mat expanded; // the parameters as the 4x4 matrix they stand for
        bool movesDirection;
    };
    // clang-format off
    const Case cases[] = {
        {"MTX_MULT_4x4", 0x18, {Fx(1), 5, Fx(-2), 7, Fx(0.5), Fx(1), 0, 3, Fx(0.25), -9, Fx(1), 0, Fx(3), Fx(4), Fx(5), Fx(1)},
         {Fx(1), 5, Fx(-2), 7, Fx(0.5), Fx(1), 0, 3, Fx(0.25), -9, Fx(1), 0, Fx(3), Fx(4), Fx(5), Fx(1)}, true},
        {"MTX_MULT_4x3", 0x19, {Fx(0.5), 1, 2, 3, Fx(2), 4, 5, 6, Fx(-1), Fx(8), Fx(-9), Fx(0.75)},
         {Fx(0.5), 1, 2, 0, 3, Fx(2), 4, 0, 5, 6, Fx(-1), 0, Fx(8), Fx(-9), Fx(0.75), Fx(1)}, true},
        {"MTX_MULT_3x3", 0x1A, {Fx(0.5), 1, 2, 3, Fx(2), 4, 5, 6, Fx(-1)},
         {Fx(0.5), 1, 2, 0, 3, Fx(2), 4, 0, 5, 6, Fx(-1), 0, 0, 0, 0, Fx(1)}, true},
        {"MTX_SCALE", 0x1B, {Fx(2), Fx(-0.5), Fx(3.25)},
         {Fx(2), 0, 0, 0, 0, Fx(-0.5), 0, 0, 0, 0, Fx(3.25), 0, 0, 0, 0, Fx(1)}, false},
        {"MTX_TRANS", 0x1C, {Fx(1.5), Fx(-2), 77},
         {Fx(1), 0, 0, 0, 0, Fx(1), 0, 0, 0, 0, Fx(1), 0, Fx(1.5), Fx(-2), 77, Fx(1)}, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        Load(2, kM);
        for (s32 p : c.params) Send(c.command, {u32(p)});
        Advance(1000);
        EXPECT_EQ(Pos(), Mul(c.expanded, kM)) << c.name;
        // Mode 2 moves the direction matrix along, except for a scale.
        EXPECT_EQ(Dir(), c.movesDirection ? Mul(c.expanded, kM) : kM) << c.name;
    }
}

TEST_F(Gpu3dMatrix, LoadsAndIdentity) {
    Load(0, kM);
    EXPECT_EQ(ToMat(engine().proj_matrix), kM);
    Exec(0x10, {1});
    for (u32 i = 0; i < 12; i++) Send(0x17, {u32(i + 1)});
    Advance(1000);
    EXPECT_EQ(Pos(), (Mat{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, Fx(1)}));
    Exec(0x15);
    EXPECT_EQ(Pos(), Identity());
}

TEST_F(Gpu3dMatrix, PositionStackWrapsWithTheErrorFlag) {
    Exec(0x10, {1});
    for (u32 i = 0; i < 31; i++) {
        Exec(0x1C, {u32(Fx(1)), 0, 0});
        Exec(0x11);
    }
    EXPECT_FALSE(StackError()) << "31 pushes fit";
    EXPECT_EQ((Stat() >> 8) & 31, 31u);
    EXPECT_EQ(engine().pos_stack[30][12], 31 * Fx(1));

    Exec(0x1C, {u32(Fx(1)), 0, 0});
    Exec(0x11);
    EXPECT_TRUE(StackError()) << "the 32nd push overflows";
    EXPECT_EQ(engine().pos_stack[31][12], 32 * Fx(1)) << "and still stores into slot 31";
    Exec(0x1C, {u32(Fx(1)), 0, 0});
    Exec(0x11);
    EXPECT_EQ(engine().pos_sp, 33u);
    EXPECT_EQ(engine().pos_stack[0][12], 33 * Fx(1)) << "the 33rd stores into slot 0";

    // Acknowledging clears the flag but leaves the position pointer.
    nds->ARM9IOWrite32(kGxStat, 1u << 15);
    EXPECT_FALSE(StackError());
    EXPECT_EQ(engine().pos_sp, 33u);

    // Popping 2 lands on 31: an error, and slot 31 is loaded.
    Exec(0x12, {2});
    EXPECT_EQ(engine().pos_sp, 31u);
    EXPECT_TRUE(StackError());
    EXPECT_EQ(engine().pos_matrix[12], 32 * Fx(1));
}

TEST_F(Gpu3dMatrix, ResetKeepsStackSlot31) {
    Load(1, kM);
    Exec(0x13, {31});
    Exec(0x13, {0});
    Exec(0x11);
    Gpu3dReset(engine());
    EXPECT_EQ(ToMat(engine().pos_stack[31]), kM);
    EXPECT_EQ(ToMat(engine().pos_stack[0]), Mat{});
    EXPECT_EQ(engine().pos_sp, 0u);
    EXPECT_EQ(Pos(), Identity());
    EXPECT_EQ(engine().dot_depth, 0xFFFFFFu);
}

TEST_F(Gpu3dMatrix, StackOperationsTable) {
    struct Step {
        u8 command;
        u32 param;
    };
    struct Case {
        const char* name;
        u32 mode;
        std::vector<Step> steps;
        bool error;
        u32 proj_sp, pos_sp, tex_sp;
    };
    const Case cases[] = {
        {"pop from an empty position stack", 1, {{0x12, 1}}, true, 0, 63, 0},
        {"push and pop one level", 1, {{0x11, 0}, {0x12, 1}}, false, 0, 0, 0},
        {"pop count is 6 bits", 1, {{0x11, 0}, {0x11, 0}, {0x12, 0x42}}, false, 0, 0, 0},
        {"store into slot 31", 1, {{0x13, 31}}, true, 0, 0, 0},
        {"restore from slot 31", 2, {{0x14, 0x3F}}, true, 0, 0, 0},
        {"store into slot 30", 1, {{0x13, 30}}, false, 0, 0, 0},
        {"projection push twice", 0, {{0x11, 0}, {0x11, 0}}, true, 0, 0, 0},
        {"projection pop from empty flips to 1", 0, {{0x12, 5}}, true, 1, 0, 0},
        {"projection push then pop", 0, {{0x11, 0}, {0x12, 0}}, false, 0, 0, 0},
        {"texture pop from empty", 3, {{0x12, 0}}, true, 0, 0, 1},
        {"texture store and restore ignore the slot", 3, {{0x13, 31}, {0x14, 31}}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        Exec(0x10, {c.mode});
        for (const Step& s : c.steps) Exec(s.command, {s.param});
        EXPECT_EQ(StackError(), c.error) << c.name;
        EXPECT_EQ(engine().proj_sp, c.proj_sp) << c.name;
        EXPECT_EQ(engine().pos_sp, c.pos_sp) << c.name;
        EXPECT_EQ(engine().tex_sp, c.tex_sp) << c.name;
        EXPECT_EQ((Stat() >> 13) & 1, c.proj_sp & 1) << c.name;
    }
}

TEST_F(Gpu3dMatrix, StoreAndRestoreMoveBothMatrices) {
    Load(2, kM);
    Exec(0x13, {5});
    Exec(0x15);
    EXPECT_EQ(Pos(), Identity());
    Exec(0x14, {5});
    EXPECT_EQ(Pos(), kM);
    EXPECT_EQ(Dir(), kM);
}

TEST_F(Gpu3dMatrix, AcknowledgeResetsProjectionAndTexturePointers) {
    Exec(0x10, {0});
    Exec(0x11);
    Exec(0x10, {3});
    Exec(0x11);
    Exec(0x11);
    EXPECT_TRUE(StackError());
    nds->ARM9IOWrite16(kGxStat, 0x8000);
    EXPECT_FALSE(StackError());
    EXPECT_EQ(engine().proj_sp, 0u);
    EXPECT_EQ(engine().tex_sp, 0u);
}

TEST_F(Gpu3dMatrix, VertexPositionCommands) {
    struct Case {
        const char* name;
        u8 command;
        std::vector<u32> params;
        s16 x, y, z;
    };
    // Each starts from (0x100, 0x200, 0x300).
    const Case cases[] = {
        {"VTX_16", 0x23, {Pack16(-5, 7), 0xFFFF0009}, -5, 7, 9},
        {"VTX_10 moves fields to the top", 0x24, {0x200u | (0x1FFu << 10) | (1u << 20)}, -32768, 0x7FC0, 0x40},
        {"VTX_XY keeps z", 0x25, {Pack16(1, 2)}, 1, 2, 0x300},
        {"VTX_XZ keeps y", 0x26, {Pack16(1, 2)}, 1, 0x200, 2},
        {"VTX_YZ keeps x", 0x27, {Pack16(1, 2)}, 0x100, 1, 2},
        {"VTX_DIFF adds signed 10-bit steps", 0x28, {0x3FFu | (5u << 10) | (0x200u << 20)}, 0xFF, 0x205, 0x100},
    };
    for (const Case& c : cases) {
        SetUp();
        Exec(0x23, {Pack16(0x100, 0x200), 0x300});
        for (u32 p : c.params) Send(c.command, {p});
        Advance(1000);
        EXPECT_EQ(engine().vtx_x, c.x) << c.name;
        EXPECT_EQ(engine().vtx_y, c.y) << c.name;
        EXPECT_EQ(engine().vtx_z, c.z) << c.name;
    }
}

TEST_F(Gpu3dMatrix, VertexDiffWrapsAt16Bits) {
    Exec(0x23, {Pack16(0x7FFF, 0), 0});
    Exec(0x28, {1});
    EXPECT_EQ(engine().vtx_x, -32768);
}

// A perspective projection and a rotated, translated modelview; the expected
// clip and screen coordinates are worked out here in the same fixed point.
TEST_F(Gpu3dMatrix, VertexLandsOnItsClipAndScreenPosition) {
    const Mat proj = {Fx(1.5), 0, 0, 0, 0, Fx(2), 0, 0, 0, 0, Fx(-1.0625), Fx(-1), 0, 0, Fx(-0.25), 0};
    const Mat model = {0, 0, Fx(-1), 0, 0, Fx(1), 0, 0, Fx(1), 0, 0, 0, Fx(0.25), Fx(-0.5), Fx(-3), Fx(1)};
    Load(0, proj);
    Load(1, model);
    nds->ARM9IOWrite32(kGxFifo + 0x60 * 4, 0xBFFF0000); // VIEWPORT 0,0 - 255,191
    Advance(100);

    const s16 vx = Fx(0.5), vy = Fx(0.75), vz = Fx(-1.25);
    Mat clipM = Mul(model, proj);
    s32 clip[4];
    for (u32 a = 0; a < 4; a++)
        clip[a] = s32((s64(vx) * clipM[a] + s64(vy) * clipM[4 + a] + s64(vz) * clipM[8 + a]) >> 12) + clipM[12 + a];

    // POS_TEST gives the clip coordinates.
    Exec(0x71, {Pack16(vx, vy), u32(u16(vz))});
    for (u32 a = 0; a < 4; a++) EXPECT_EQ(s32(nds->ARM9IORead32(0x04000620 + 4 * a)), clip[a]) << a;
    // The clip matrix reads back as the product.
    for (u32 i = 0; i < 16; i++) EXPECT_EQ(s32(nds->ARM9IORead32(0x04000640 + 4 * i)), clipM[i]) << i;

    // The same point as a vertex of a triangle reaches the screen.
    Exec(0x29, {0x001F00C0});
    Exec(0x40, {0});
    Exec(0x23, {Pack16(vx, vy), u32(u16(vz))});
    Exec(0x23, {Pack16(vx + Fx(0.25), vy), u32(u16(vz))});
    Exec(0x23, {Pack16(vx, vy - Fx(0.25)), u32(u16(vz))});
    ASSERT_EQ(engine().polygon_ram_count, 1u);
    const Gpu3dVertex& v = *engine().cur_polygon_ram[0].vertices[0];
    EXPECT_EQ(v.clip_pos[0], clip[0]);
    EXPECT_EQ(v.clip_pos[3], clip[3]);
    s32 w = clip[3];
    ASSERT_GT(w, 0);
    ASSERT_LT(w, 0x10000);
    EXPECT_EQ(v.screen_pos[0], s32(u32(clip[0] + w) * 256u / u32(2 * w)));
    EXPECT_EQ(v.screen_pos[1], s32(u32(w - clip[1]) * 192u / u32(2 * w)));
}

TEST_F(Gpu3dMatrix, ClipMatrixReadFollowsAProjectionChange) {
    Load(2, kM);
    Load(0, Identity());
    EXPECT_EQ(s32(nds->ARM9IORead32(0x04000640)), kM[0]);
    Exec(0x1B, {u32(Fx(2)), u32(Fx(2)), u32(Fx(2))});
    EXPECT_EQ(s32(nds->ARM9IORead32(0x04000640)),
              Mul(kM, Mul(Mat{Fx(2), 0, 0, 0, 0, Fx(2), 0, 0, 0, 0, Fx(2), 0, 0, 0, 0, Fx(1)}, Identity()))[0]);
    // VECMTX_RESULT: the direction matrix's 3x3 part.
    EXPECT_EQ(s32(nds->ARM9IORead32(0x04000680 + 4 * 3)), kM[4]);
    EXPECT_EQ(s32(nds->ARM9IORead32(0x04000680 + 4 * 8)), kM[10]);
}

} // namespace
} // namespace gpu3d_matrix_test
} // namespace Tessarin::testing
