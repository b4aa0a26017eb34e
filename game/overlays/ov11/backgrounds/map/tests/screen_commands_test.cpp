// The screen-fade command's sub-command table, the layering reset and the
// script veneer.
#include "game/overlays/ov11/backgrounds/map/tests/map_test.h"

namespace screen_commands_test {
namespace {

using namespace maptest;

class ScreenCommandsTest : public MapTest {};

TEST_F(ScreenCommandsTest, FadeSubCommandsReachTheirRoutineWithKindAndParameter) {
    const u32 a = ScreenEffectStart1_routine.address, b = ScreenEffectStart2_routine.address,
              c = ScreenEffectStart3_routine.address, level = ScreenEffectSetLevel_routine.address,
              decor = DecorSetParam_routine.address;
    for (u32 address : {a, b, c, level, decor}) Ov11Double(address, [](u32* r) { r[0] = 0x77; });
    struct Case {
        u32 sub, routine, kind, third;
    };
    constexpr u32 kParam = 0x18005; // the level commands keep its low halfword, sign-extended
    // clang-format off
    const Case cases[] = {
        {0, a, 3, 0}, {1, a, 1, kParam}, {2, a, 2, kParam}, {3, a, 3, kParam}, {4, a, 4, kParam},
        {5, b, 3, kParam}, {6, b, 4, kParam}, {7, a, 6, kParam}, {8, a, 7, kParam}, {9, b, 6, kParam},
        {10, b, 7, kParam}, {11, a, 5, kParam}, {12, b, 5, kParam}, {13, a, 8, kParam}, {14, b, 8, kParam},
        {15, level, 5, 0xFFFF8005}, {16, level, 8, 0xFFFF8005}, {18, c, 9, kParam}, {19, level, 10, 0},
    };
    // clang-format on
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sub);
        fentest::callLog.calls.clear();
        EXPECT_EQ(CallChanging(ScriptCmdScreenFade_routine, {1, k.sub, kParam}, {}), 0x77u);
        ExpectCallList({{k.routine, {1, k.kind, k.third}}}); // (screen, kind, argument)
    }
    fentest::callLog.calls.clear();
    EXPECT_EQ(CallChanging(ScriptCmdScreenFade_routine, {0, 17, 0x1234}, {}), 0x77u);
    ExpectCallList({{decor, {1, 0x1234}}}); // the decoration's screen is always 1
    for (u32 sub : {20u, 25u, 0xFFFFFFFFu}) {
        fentest::callLog.calls.clear();
        EXPECT_EQ(CallChanging(ScriptCmdScreenFade_routine, {1, sub, 0}, {}), 1u) << sub;
        EXPECT_TRUE(CallOrder().empty());
    }
}

// The real display-settings setters on tables of the test's own, reached
// through their pool words: the screen's priorities, three blend targets and
// two layers shown, nothing else.
TEST_F(ScreenCommandsTest, LayersResetSetsTheScreensDefaults) {
    constexpr u32 kPriorities = 0x02190000, kBlend = 0x02190200, kGrid = 0x02190300;
    for (u32 n = 0; n < 4; n++) Plant32(0x02009184 + 4 * n, kPriorities + 0x40 * n);
    Plant32(0x02009468, kBlend);
    Plant32(0x020091C8, kGrid);
    for (u32 screen : {0u, 1u}) {
        SCOPED_TRACE(screen);
        Poison(kPriorities, 0x400);
        MemoryWatch diff = WatchMemory();
        Call(DisplayLayersReset_routine, {screen});
        const u32 main[4] = {1, 0, 2, 3}, sub[4] = {0, 1, 2, 3};
        std::vector<ChangedBytes> want;
        for (u32 n = 0; n < 4; n++)
            want.push_back(At32(kPriorities + 0x40 * n + 16 * screen, screen ? sub[n] : main[n]));
        for (u32 column = 2; column <= 4; column++) want.push_back(At8(kBlend + 10 * screen + column, 2));
        for (u32 entry = 2; entry <= 3; entry++) want.push_back(At8(kGrid + 5 * screen + entry, 0));
        diff.ExpectChanges(want);
    }
}

TEST_F(ScreenCommandsTest, VeneerPassesTheRegistersOn) {
    constexpr u32 kTarget = 0x02310000;
    Plant32(0x022EF708, kTarget);
    Spy(kTarget, [](u32* r) { r[0] = 9; });
    EXPECT_EQ(CallChanging(MapScriptVeneer_routine, {4, 5, 6, 7}, {}), 9u);
    const auto calls = CallsTo(kTarget);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].r0, 4u);
    EXPECT_EQ(calls[0].r1, 5u);
    EXPECT_EQ(calls[0].r2, 6u);
    EXPECT_EQ(calls[0].r3, 7u);
    EXPECT_EQ(calls[0].lr, fentest::kTestReturn);
}

} // namespace
} // namespace screen_commands_test
