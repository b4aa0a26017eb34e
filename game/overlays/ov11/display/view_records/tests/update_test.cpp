// The views' per-frame update on the real vector and soft-float routines:
// glides against their closed form, glide lengths, chase and snap, the target
// sources and their fallbacks, view 1 sharing view 0, shakes from scripted
// random draws, and the origin's truncation and clamp.
#include <bit>

#include "game/overlays/ov11/display/view_records/tests/view_test.h"

namespace update_test {
namespace {
using namespace viewtest;
using fen::s64;

constexpr u32 kNoneId = 0xFFFFFFFF, kDivideS32 = 0x0208FEA4;

class ViewUpdateTest : public ViewRecordTest {
protected:
    void SetUp() override {
        ViewRecordTest::SetUp();
        Clamp(1);
        Spy(kDivideS32, fentest::SignedDivide); // the glide's division, as the runtime's hook answers it
        // The single-precision quotient (the library's routine reads estimates from the ROM).
        Fake(FloatDivide_routine.address,
             [](u32* r) { return std::bit_cast<u32>(std::bit_cast<float>(r[0]) / std::bit_cast<float>(r[1])); });
    }
    void Clamp(u32 found) {
        Ov11Double(Ov11ViewClamp_routine.address, [found](u32* r) { r[0] = found; });
    }
    // A frame changes the two view records only (each test checks their fields).
    void Update() {
        MemoryWatch watch = WatchMemory();
        Call(Ov11Record84Update_routine, {});
        watch.ExpectChanges(watch.AsLeftWithin({{kViews, kViews + 2 * kViewSize}}));
        CheckStoreWidths(watch);
    }
    std::vector<s32> Centre(u32 v) { return {Field(v, kVCentreX), Field(v, kVCentreY)}; }
    static s32 Div(s64 n, s64 d) { return static_cast<s32>(n / d); } // truncating, as the division hook
};

TEST_F(ViewUpdateTest, AGlideFollowsItsClosedFormAndEndsOnTheTarget) {
    // Near points, then far ones across 0x20000 and 0 (whole words at every step).
    const struct { s32 sx, sy, tx, ty; } glides[] = {{-1000, 500, 2001, -777}, {0x1F800, -0x10400, 0x20C01, 0x0FF7F}};
    const s32 n = 7;
    // Each view glides on its own count; the other one stands still.
    for (const auto& g : glides)
        for (u32 v : {0u, 1u}) {
            const s32 sx = g.sx, sy = g.sy, tx = g.tx, ty = g.ty;
            SCOPED_TRACE(testing::Message() << "view " << v << " from " << sx);
            Fill(kViews, 2 * kViewSize, 0);
            Set(v, kVCentreX, sx);
            Set(v, kVCentreY, sy);
            Plant32(kPoint, static_cast<u32>(tx));
            Plant32(kPoint + 4, static_cast<u32>(ty));
            Call(Ov11Record84GlideToFrames_routine, {v, 0, kPoint, static_cast<u32>(n)});
            for (s32 k = 1; k <= n; k++) {
                Update();
                EXPECT_EQ(Centre(v), (std::vector<s32>{Div(s64{sx} * (n - k) + s64{tx} * k, n),
                                                       Div(s64{sy} * (n - k) + s64{ty} * k, n)}))
                    << "frame " << k;
                EXPECT_EQ(Field(v, kVMotion), k < n ? 4 : 0);
            }
            EXPECT_EQ(Centre(v), (std::vector<s32>{tx, ty}));
            EXPECT_EQ(Field(v, kVStartX), sx);
        }
}

TEST_F(ViewUpdateTest, AGlideBySpeedLastsTheLengthOverTheSpeed) {
    struct Case {
        s32 speed, frames;
        s32 fromY = 0, fromX = 0; // the glide covers (3000, 4000) from (fromX, fromY)
    };
    // Positions and a speed past a halfword: 0x10100 is no speed of 0x100.
    for (const Case& c : {Case{1000, 5}, Case{1300, 3}, Case{7000, 1}, Case{5000, 1}, Case{1000, 5, -4000},
                          Case{1000, 5, 0x12000}, Case{1000, 5, 0, 0x23000}, Case{0x10100, 1}}) {
        SCOPED_TRACE(testing::Message() << c.speed << " from " << c.fromX << ", " << c.fromY);
        Fill(kViews, 2 * kViewSize, 0);
        Set(0, kVCentreX, c.fromX);
        Set(0, kVCentreY, c.fromY);
        Plant32(kPoint, static_cast<u32>(c.fromX + 3000));
        Plant32(kPoint + 4, static_cast<u32>(c.fromY + 4000));
        Call(Ov11Record84GlideTo_routine, {0, 0, kPoint, static_cast<u32>(c.speed)});
        Set(0, kVFramesDone, 9); // the glide's start counts from 0 whatever was left
        Update();
        EXPECT_EQ(Field(0, kVFramesLeft) + Field(0, kVFramesDone), c.frames);
        for (s32 k = 1; k < c.frames; k++) Update();
        EXPECT_EQ(Centre(0), (std::vector<s32>{c.fromX + 3000, c.fromY + 4000}));
        EXPECT_EQ(Field(0, kVMotion), 0);
    }
}

TEST_F(ViewUpdateTest, ChaseStepsAtTheCappedSpeedAndSnapJumps) {
    // Past a halfword in x: the centre and the target are whole words.
    Set(0, kVCentreX, 0x10000);
    Plant32(kPoint, 0x10300);
    Plant32(kPoint + 4, static_cast<u32>(-0x80));
    Call(Ov11Record84ChaseTo_routine, {0, 0, kPoint, 0x100});
    std::vector<std::vector<s32>> path;
    for (int frame = 0; frame < 4; frame++) {
        Update();
        path.push_back(Centre(0));
    }
    EXPECT_EQ(path, (std::vector<std::vector<s32>>{
                        {0x10100, -0x80}, {0x10200, -0x80}, {0x10300, -0x80}, {0x10300, -0x80}}));
    EXPECT_EQ(Field(0, kVMotion), 0) << "ends the frame after arrival";
    // A chase across 0x20000: only whole-word reads and stores of the centre step it there.
    Set(0, kVCentreX, 0x1FF80);
    Plant32(kPoint, 0x20180);
    Call(Ov11Record84ChaseTo_routine, {0, 0, kPoint, 0x100});
    path.clear();
    for (int frame = 0; frame < 3; frame++) {
        Update();
        path.push_back(Centre(0));
    }
    EXPECT_EQ(path, (std::vector<std::vector<s32>>{{0x20080, -0x80}, {0x20180, -0x80}, {0x20180, -0x80}}));
    // A speed past a halfword: 0x10000 a frame.
    Set(0, kVCentreX, 0);
    Plant32(kPoint, 0x18000);
    Call(Ov11Record84ChaseTo_routine, {0, 0, kPoint, 0x10000});
    path.clear();
    for (int frame = 0; frame < 2; frame++) {
        Update();
        path.push_back(Centre(0));
    }
    EXPECT_EQ(path, (std::vector<std::vector<s32>>{{0x10000, -0x80}, {0x18000, -0x80}}));
    Plant32(kPoint, 0x10300);
    // Speed 0 never moves and ends at once.
    Set(0, kVCentreX, 5);
    Call(Ov11Record84ChaseTo_routine, {0, 0, kPoint, 0});
    Update();
    EXPECT_EQ(Centre(0), (std::vector<s32>{5, -0x80}));
    EXPECT_EQ(Field(0, kVMotion), 0);
    // Snap, and motion modes above 4 act as snap.
    for (s32 motion : {0, 9, 0x10002}) { // the mode is a word: 0x10002 is no mode 2
        Set(0, kVMotion, motion);
        Set(0, kVCentreX, 0);
        Update();
        EXPECT_EQ(Centre(0), (std::vector<s32>{0x10300, -0x80}));
    }
}

TEST_F(ViewUpdateTest, TargetsComeFromActorsOrTheFocusAndFallBackWhenGone) {
    struct Case {
        u32 mode;
        u32 routine;
        u32 result;
        u32 modeAfter;
    };
    const Case cases[] = {
        {2, EntityKind1Centre_routine.address, 0x31, 2}, {3, EntityKind2Centre_routine.address, kNoneId, 1},
        {4, EntityKind3Centre_routine.address, 0x33, 4}, {6, TaskGroup3ViewPosGet_routine.address, 1, 6},
        {6, TaskGroup3ViewPosGet_routine.address, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.result);
        ForgetCalls();
        Fill(kViews, 2 * kViewSize, 0);
        const bool focus = c.mode == 6;
        Ov11Double(c.routine, [&c, focus](u32* r) {
            const u32 pair = focus ? r[0] : r[1];
            const bool gone = c.result == kNoneId || c.result == 0;
            RecompWrite32(pair, gone ? 0 : 0x1100);
            RecompWrite32(pair + 4, gone ? 0 : 0x2200);
            r[0] = c.result;
        });
        Set(1, kVTargetX, 0x77);
        Set(1, kVTargetMode, static_cast<s32>(c.mode));
        Set(1, kVSlot, 0x1FFFE);
        Update();
        // (the target pair), or (the slot as a signed halfword, the target pair).
        ExpectCallsTo(c.routine, focus ? std::vector<ArgList>{{View(1) + kVTargetX}}
                                       : std::vector<ArgList>{{0xFFFFFFFE, View(1) + kVTargetX}});
        EXPECT_EQ(Field(1, kVTargetMode), static_cast<s32>(c.modeAfter));
        const bool gone = c.result == kNoneId || c.result == 0;
        EXPECT_EQ(Centre(1), gone ? (std::vector<s32>{0, 0}) : (std::vector<s32>{0x1100, 0x2200}));
    }
}

TEST_F(ViewUpdateTest, ViewOneSharesViewZerosOriginOnceItIsValid) {
    Set(1, kVTargetMode, 5);
    Set(1, kVTargetX, 0x8080);
    Set(1, kVTargetY, 0x6B80);
    Set(0, kVTargetMode, 5);
    Clamp(0);
    Update(); // view 0 is not valid yet: view 1 runs its own motion and clamp
    EXPECT_EQ(Field(0, kVTargetMode), 1);
    EXPECT_EQ(Centre(1), (std::vector<s32>{0x8080, 0x6B80}));
    {
        // (view, its centre point on the stack), view by view.
        const u32 pair = kStackTop - 24 - 0x10 + 8; // (r4-r8, lr; the pair 8 into a 0x10 frame)
        ExpectCallsTo(Ov11ViewClamp_routine, {{0, pair}, {1, pair}});
    }
    Clamp(1);
    // Far out: an origin past a halfword, which only whole-word copies hand on.
    Set(0, kVTargetX, 0x1010080);
    Set(0, kVTargetY, 0x1010B80);
    Set(1, kVTargetX, 0);
    Set(0, kVShakeX, 0x55); // no shake: the offsets are cleared
    Set(0, kVShakeY, 0x66);
    PlantDistinct(View(1) + kVOriginX, kViewSize - kVOriginX, 5);
    ForgetCalls();
    {
        // View 0 snaps to its target and becomes valid first; view 1 copies its origin in the same frame,
        // and nothing else of its own.
        MemoryWatch watch = WatchMemory();
        Call(Ov11Record84Update_routine, {});
        const u32 v0 = View(0), v1 = View(1);
        watch.ExpectChanges({At32(v0 + kVCentreX, 0x1010080), At32(v0 + kVCentreY, 0x1010B80),
                             ZerosAt(v0 + kVShakeX, 8), At32(v0 + kVOriginX, 0x10080), At32(v0 + kVOriginY, 0x100A0),
                             At8(v0 + kVOriginValid, 1), At32(v1 + kVOriginX, 0x10080), At32(v1 + kVOriginY, 0x100A0),
                             At8(v1 + kVOriginValid, 1)});
        CheckStoreWidths(watch);
    }
    EXPECT_EQ((std::vector<s32>{Field(0, kVOriginX), Field(0, kVOriginY)}), (std::vector<s32>{0x10080, 0x100A0}));
    EXPECT_EQ((std::vector<s32>{Field(1, kVOriginX), Field(1, kVOriginY)}), (std::vector<s32>{0x10080, 0x100A0}));
    EXPECT_EQ(Peek8(View(1) + kVOriginValid), 1u);
    ExpectCallsTo(Ov11ViewClamp_routine, {{0, CallsTo(Ov11ViewClamp_routine.address).at(0).r1}}); // view 1 copies
    EXPECT_EQ(Centre(1), (std::vector<s32>{0x8080, 0x6B80})) << "and does not move";
}

TEST_F(ViewUpdateTest, ShakesRedrawTheirOffsetsOnTheirCountdowns) {
    Spy(Rand16Range_routine.address,
        fentest::Scripted({static_cast<u32>(-2), 1, 0, static_cast<u32>(-1), static_cast<u32>(-1), 1}));
    Set(0, kVShake, 1);
    Set(0, kVShakeCount, 1);
    std::vector<std::vector<s32>> offsets;
    for (int frame = 0; frame < 5; frame++) {
        Update();
        offsets.push_back({Field(0, kVShakeX), Field(0, kVShakeY)});
    }
    EXPECT_EQ(offsets, (std::vector<std::vector<s32>>{
                           {-0x800, 0x400}, {-0x800, 0x400}, {-0x800, 0x400}, {-0x800, 0x400}, {0, -0x400}}));
    // Two redraws of x then y, each a draw over (-2, 2).
    ExpectCallsTo(Rand16Range_routine, std::vector<fentest::ArgList>(4, {0xFFFFFFFE, 2}));
    // Mode 2: amplitude x draw x 256 / 2, every period frames.
    Set(0, kVShake, 2);
    Set(0, kVShakeAmp, 3);
    Set(0, kVShakePeriod, 6);
    Set(0, kVShakeCount, 1);
    Update();
    EXPECT_EQ((std::vector<s32>{Field(0, kVShakeX), Field(0, kVShakeY), Field(0, kVShakeCount)}),
              (std::vector<s32>{-384, 384, 6}));
    // The offsets go into the origin, and any other mode clears them.
    EXPECT_EQ(Field(0, kVOriginX), Div(-384 - 0x80 - 0x8000, 256));
    // (The mode is a word: 0x10002 is another mode, whatever a draw would give.)
    Returns(Rand16Range_routine.address, 1);
    for (s32 mode : {0x10002, 3}) {
        Set(0, kVShake, mode);
        Set(0, kVShakeX, -384);
        Set(0, kVShakeY, 384);
        Set(0, kVShakeCount, 1);
        Update();
        EXPECT_EQ((std::vector<s32>{Field(0, kVShakeX), Field(0, kVShakeY)}), (std::vector<s32>{0, 0})) << mode;
    }
}

TEST_F(ViewUpdateTest, TheOriginTruncatesTowardZeroAndStaysWithoutLimits) {
    Set(0, kVTargetX, 0x100);
    Set(0, kVTargetY, 0x10000);
    Update();
    EXPECT_EQ(Field(0, kVOriginX), -127) << "(0x80 - 0x8000) / 256 rounds toward zero";
    EXPECT_EQ(Field(0, kVOriginY), 148);
    EXPECT_EQ(Peek8(View(0) + kVOriginValid), 1u);
    const auto clamp = CallsTo(Ov11ViewClamp_routine.address);
    EXPECT_EQ(clamp.at(0).r0, 0u);
    EXPECT_EQ(clamp.at(1).r0, 1u);
    Clamp(0);
    Set(0, kVTargetX, 0x900000);
    Update();
    EXPECT_EQ(Field(0, kVOriginX), -127) << "no limits: the previous origin stays";

    // The clamp gets the display centre (the target less 0x80 and 0xB80) by address, and the origin is taken
    // from the pair as the clamp leaves it.
    std::vector<std::vector<u32>> seen;
    Ov11Double(Ov11ViewClamp_routine.address, [&seen](u32* r) {
        seen.push_back({r[0], fen::Ld32(r[1]), fen::Ld32(r[1] + 4)});
        if (r[0] == 0) fen::St32(r[1], 0x12345), fen::St32(r[1] + 4, 0x23456);
        r[0] = 1;
    });
    Set(0, kVTargetX, 0x7100);
    Set(0, kVTargetY, 0x9200);
    Update();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::vector<u32>{0, 0x7080, 0x8680}));
    EXPECT_EQ(seen[1].at(0), 1u);
    EXPECT_EQ(Field(0, kVOriginX), (0x12345 - 0x8000) / 256);
    EXPECT_EQ(Field(0, kVOriginY), (0x23456 - 0x6000) / 256);
}

} // namespace
} // namespace update_test
