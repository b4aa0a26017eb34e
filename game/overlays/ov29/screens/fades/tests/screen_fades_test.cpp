// The screen fade records: a fresh record byte by byte over the real rectangle
// initialiser, the level shown as brightness or rectangle opacity, each start
// state's level and colour on either screen, the stop, and the per-frame step
// of both screens.
#include "game/overlays/ov29/tests/messages_fixture.h"

namespace screen_fades_test {
namespace {
using fen::s32;
using fen::u32;
using fen::u8;
using Args = std::vector<std::vector<u32>>;

constexpr u32 kRecord = 0x02180000, kRecordBytes = 156;
constexpr u32 kColour = 0x74, kOpacity = 0x77, kScreen = 0x88, kState = 0x8C, kLevel = 0x90, kStep = 0x94,
              kActive = 0x98, kRectMode = 0x99;

class Ov29ScreenFadesTest : public ov29msgtest::Ov29BaseTest {
protected:
    void SetUp() override {
        Ov29BaseTest::SetUp();
        Spy(ArgShiftVeneer_routine.address);
        Spy(ScreenFadeStep_routine.address);
    }
    // A started-looking record of screen `screen` at `level`.
    void Record(u32 screen, u32 rectMode, s32 level) {
        Fill(kRecord, kRecordBytes, 0);
        Put8(kRecord + kScreen, screen);
        Put8(kRecord + kRectMode, rectMode);
        Plant32(kRecord + kLevel, static_cast<u32>(level));
    }
    static Args Shifts() {
        Args out;
        for (const fentest::Call& c : CallsTo(ArgShiftVeneer_routine.address)) out.push_back({c.r0, c.r1});
        return out;
    }
};

TEST_F(Ov29ScreenFadesTest, AFreshRecordIsStoppedWithAScreenSizedRectangleOfNoColour) {
    Fill(kRecord, kRecordBytes + 4, 0xA5);
    Call(ScreenFadeRecordInit_routine, {kRecord, 1});
    std::vector<u8> expected(kRecordBytes + 4, 0);
    auto half = [&](u32 at, u32 v) { expected[at] = v & 0xFF, expected[at + 1] = v >> 8; };
    half(0x4C, 256);    // rectangle width
    half(0x4E, 192);    // and height
    half(0x58, 0x1000); // the initialiser's unit scales
    half(0x5A, 0x1000);
    half(0x72, 1);
    expected[0x84] = 2;
    expected[0x86] = 1;
    expected[kScreen] = 1;
    for (u32 i = kRecordBytes; i < kRecordBytes + 4; i++) expected[i] = 0xA5;
    EXPECT_EQ(Bytes(kRecord, kRecordBytes + 4), expected);
}

TEST_F(Ov29ScreenFadesTest, TheLevelShowsAsBrightnessOrAsTheRectanglesOpacity) {
    struct Case {
        u32 screen, rectMode;
        s32 level;
        u32 result;
        Args shifts;
        u32 opacity;
    } cases[] = {
        {0, 0, -0x10000, 0xFFFF0000, {{0xFFFFFFF0, 0}}, 0xEE},
        {1, 0, 0x8000, 0x8000, {{8, 1}}, 0xEE},
        {1, 1, 0x10000, 0x10000, {{16, 1}}, 0xEE}, // screen 1 never shows the rectangle
        {0, 1, 0x10000, 255, {}, 255},
        {0, 1, -0x10000, 255, {}, 255},
        {0, 1, 0xFFFF, 240, {}, 240},
        {0, 1, -0xFFFF, 240, {}, 240},
        {0, 1, 0x1000, 0x10, {}, 0x10},
        {0, 1, 0xFFF, 0, {}, 0},
        {0, 1, -0xFFF, 0, {}, 0},
        {0, 1, 0x8080, 0x80, {}, 0x80},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Record(c.screen, c.rectMode, c.level);
        Put8(kRecord + kOpacity, 0xEE);
        EXPECT_EQ(Call(ScreenFadeRecordApply_routine, {kRecord}).r0, c.result) << c.screen << " " << c.level;
        EXPECT_EQ(Shifts(), c.shifts) << c.screen << " " << c.level;
        EXPECT_EQ(Peek8(kRecord + kOpacity), c.opacity) << c.level;
    }
}

TEST_F(Ov29ScreenFadesTest, EachStartStateSetsItsLevelAndOnScreen0ItsColour) {
    struct Case {
        u32 state, screen;
        u32 level;
        u32 colour; // 0xEE: left alone
    } cases[] = {
        {2, 0, 0xFFFF0000, 0},    {3, 0, 0, 0},          {4, 0, 0x10000, 255}, {5, 0, 0, 255},
        {2, 1, 0xFFFF0000, 0xEE}, {4, 1, 0x10000, 0xEE}, {7, 0, 0x1234, 0xEE}, {0, 1, 0x1234, 0xEE},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Record(c.screen, 0, 0x1234);
        Fill(kRecord + kColour, 3, 0xEE);
        Call(ScreenFadeRecordStart_routine, {kRecord, 0x4000, c.state});
        const std::string what = std::to_string(c.state) + " on " + std::to_string(c.screen);
        EXPECT_EQ(Peek32(kRecord + kState), c.state) << what;
        EXPECT_EQ(Peek32(kRecord + kStep), 0x4000u) << what;
        EXPECT_EQ(Peek8(kRecord + kActive), 1u) << what;
        EXPECT_EQ(Peek32(kRecord + kLevel), c.level) << what;
        EXPECT_EQ(Bytes(kRecord + kColour, 3), std::vector<u8>(3, static_cast<u8>(c.colour))) << what;
        EXPECT_EQ(Shifts(), (Args{{fen::Asr(c.level, 12), c.screen}})) << "the new level is shown: " << what;
    }
    // With the rectangle on screen 0 the start shows the opacity.
    Record(0, 1, 0);
    Call(ScreenFadeRecordStart_routine, {kRecord, 0x800, 4});
    EXPECT_EQ(Peek8(kRecord + kOpacity), 255u);
    EXPECT_EQ(Bytes(kRecord + kColour, 3), std::vector<u8>(3, 255));
}

TEST_F(Ov29ScreenFadesTest, StoppingRestoresNormalBrightnessOrClearsTheRectangle) {
    struct Case {
        u32 screen, rectMode;
        Args shifts;
    } cases[] = {{0, 0, {{0, 0}}}, {1, 1, {{0, 1}}}, {0, 1, {}}};
    for (const Case& c : cases) {
        ForgetCalls();
        Record(c.screen, c.rectMode, -0x8000);
        Plant32(kRecord + kState, 3);
        Plant32(kRecord + kStep, 0x1000);
        Put8(kRecord + kActive, 1);
        Put8(kRecord + kOpacity, 0x80);
        Call(ScreenFadeRecordStop_routine, {kRecord});
        EXPECT_EQ(Peek32(kRecord + kLevel), 0u);
        EXPECT_EQ(Peek32(kRecord + kState), 0u);
        EXPECT_EQ(Peek32(kRecord + kStep), 0u);
        EXPECT_EQ(Peek8(kRecord + kActive), 0u);
        EXPECT_EQ(Shifts(), c.shifts) << c.screen << c.rectMode;
        EXPECT_EQ(Peek8(kRecord + kOpacity), c.shifts.empty() ? 0u : 0x80u);
    }
}

TEST_F(Ov29ScreenFadesTest, BothScreensStepScreen0First) {
    Call(ScreenFadeStepBoth_routine, {});
    Args steps;
    for (const fentest::Call& c : CallsTo(ScreenFadeStep_routine.address)) steps.push_back({c.r0});
    EXPECT_EQ(steps, (Args{{0}, {1}}));
}

} // namespace
} // namespace screen_fades_test
