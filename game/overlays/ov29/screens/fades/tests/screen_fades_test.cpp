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
    // A record of distinct bytes (and its neighbours') on screen `screen` at `level`.
    void Record(u32 screen, u32 rectMode, s32 level) {
        PlantDistinct(kRecord - 4, kRecordBytes + 8, 7);
        Put8(kRecord + kScreen, screen);
        Put8(kRecord + kRectMode, rectMode);
        Plant32(kRecord + kLevel, static_cast<u32>(level));
    }
    // ArgShiftVeneer (level, screen): the brightness shown.
    static void ExpectShifts(const Args& rows) { ExpectCallsTo(ArgShiftVeneer_routine, rows); }
};

TEST_F(Ov29ScreenFadesTest, AFreshRecordIsStoppedWithAScreenSizedRectangleOfNoColour) {
    PlantDistinct(kRecord - 4, kRecordBytes + 8, 3);
    fentest::MemoryWatch watch = WatchMemory();
    Call(ScreenFadeRecordInit_routine, {kRecord, 1});
    std::vector<u8> expected(kRecordBytes, 0);
    auto half = [&](u32 at, u32 v) { expected[at] = v & 0xFF, expected[at + 1] = v >> 8; };
    half(0x4C, 256);    // rectangle width
    half(0x4E, 192);    // and height
    half(0x58, 0x1000); // the initialiser's unit scales
    half(0x5A, 0x1000);
    half(0x72, 1);
    expected[0x84] = 2;
    expected[0x86] = 1;
    expected[kScreen] = 1;
    watch.ExpectChanges({{kRecord, expected}});
    // Over the cleared record and rectangle the fields are stored all the
    // same: the screen byte after the clear, the routine's own after the
    // rectangle's set-up, each at its width.
    const std::vector<fentest::BusStore> stores = watch.Stores();
    ASSERT_GE(stores.size(), 10u);
    EXPECT_EQ(stores[kRecordBytes / 4], (fentest::BusStore{kRecord + kScreen, 1, 1}));
    EXPECT_EQ(std::vector<fentest::BusStore>(stores.end() - 10, stores.end()),
              (std::vector<fentest::BusStore>{{kRecord + 0x4C, 2, 256},
                                              {kRecord + 0x4E, 2, 192},
                                              {kRecord + 0x72, 2, 1},
                                              {kRecord + 0x86, 1, 1},
                                              {kRecord + 0x84, 1, 2},
                                              {kRecord + kOpacity, 1, 0},
                                              {kRecord + kColour, 1, 0},
                                              {kRecord + kColour + 1, 1, 0},
                                              {kRecord + kColour + 2, 1, 0},
                                              {kRecord + kRectMode, 1, 0}}));
}

TEST_F(Ov29ScreenFadesTest, TheLevelShowsAsBrightnessOrAsTheRectanglesOpacity) {
    struct Case {
        u32 screen, rectMode;
        s32 level;
        u32 result;
        Args shifts;
        s32 opacity; // -1: left alone
    } cases[] = {
        {0, 0, -0x10000, 0xFFFF0000, {{0xFFFFFFF0, 0}}, -1},
        {1, 0, 0x8000, 0x8000, {{8, 1}}, -1},
        {0, 0, -0x1001, 0xFFFFEFFF, {{0xFFFFFFFE, 0}}, -1}, // the shift rounds toward minus infinity
        {1, 1, 0x10000, 0x10000, {{16, 1}}, -1},            // screen 1 never shows the rectangle
        {0, 1, 0x10000, 255, {}, 255},
        {0, 1, -0x10000, 255, {}, 255},
        {0, 1, 0xFFFF, 240, {}, 240},
        {0, 1, -0xFFFF, 240, {}, 240},
        {0, 1, 0x1000, 0x10, {}, 0x10},
        {0, 1, 0xFFF, 0, {}, 0},
        {0, 1, -0xFFF, 0, {}, 0},
        {0, 1, 0x8080, 0x80, {}, 0x80},
        {2, 2, 0x11000, 0x110, {}, 0x10}, // past full: the byte keeps the low 8 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen) + " " + std::to_string(c.rectMode) + " " + std::to_string(c.level));
        ForgetCalls();
        Record(c.screen, c.rectMode, c.level);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ScreenFadeRecordApply_routine, {kRecord}).r0, c.result);
        ExpectShifts(c.shifts);
        if (c.opacity < 0)
            watch.ExpectUnchanged();
        else
            watch.ExpectChanges({fentest::At8(kRecord + kOpacity, static_cast<u32>(c.opacity))});
    }
}

TEST_F(Ov29ScreenFadesTest, EachStartStateSetsItsLevelAndOffScreen1ItsColour) {
    struct Case {
        u32 state, screen;
        u32 level;
        s32 colour; // -1: left alone
    } cases[] = {
        {2, 0, 0xFFFF0000, 0}, {3, 0, 0, 0},   {4, 0, 0x10000, 255},   {5, 0, 0, 255},         {2, 1, 0xFFFF0000, -1},
        {4, 1, 0x10000, -1},   {5, 2, 0, 255}, {1, 0, 0x80011234, -1}, {6, 0, 0x80011234, -1}, {0, 1, 0x80011234, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " on " + std::to_string(c.screen));
        ForgetCalls();
        // An old level below 0 whose high half is no sign extension: a whole
        // word to replace, that a halfword store of the new one leaves mixed.
        Record(c.screen, 0, static_cast<s32>(0x80011234));
        fentest::MemoryWatch watch = WatchMemory();
        Call(ScreenFadeRecordStart_routine, {kRecord, 0x4000, c.state});
        std::vector<fentest::ChangedBytes> rows = {
            fentest::At32(kRecord + kState, c.state), fentest::At32(kRecord + kStep, 0x4000),
            fentest::At8(kRecord + kActive, 1), fentest::At32(kRecord + kLevel, c.level)};
        if (c.colour >= 0) rows.push_back({kRecord + kColour, std::vector<u8>(3, static_cast<u8>(c.colour))});
        watch.ExpectChanges(rows);
        ExpectShifts({{fen::Asr(c.level, 12), c.screen}}); // the new level is shown
    }
    // With the rectangle on screen 0 the start shows the opacity.
    ForgetCalls();
    Record(0, 1, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(ScreenFadeRecordStart_routine, {kRecord, 0x800, 4});
    watch.ExpectChanges({fentest::At32(kRecord + kState, 4),
                         fentest::At32(kRecord + kStep, 0x800),
                         fentest::At8(kRecord + kActive, 1),
                         fentest::At32(kRecord + kLevel, 0x10000),
                         {kRecord + kColour, {255, 255, 255, 255}}}); // the colour and the opacity
    ExpectShifts({});
}

TEST_F(Ov29ScreenFadesTest, StoppingRestoresNormalBrightnessOrClearsTheRectangle) {
    struct Case {
        u32 screen, rectMode;
        Args shifts;
    } cases[] = {{0, 0, {{0, 0}}}, {1, 1, {{0, 1}}}, {0, 1, {}}, {2, 3, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen) + " " + std::to_string(c.rectMode));
        ForgetCalls();
        Record(c.screen, c.rectMode, -0x8000);
        fentest::MemoryWatch watch = WatchMemory();
        Call(ScreenFadeRecordStop_routine, {kRecord});
        std::vector<fentest::ChangedBytes> rows = {fentest::ZerosAt(kRecord + kState, 4),
                                                   fentest::ZerosAt(kRecord + kLevel, 8),
                                                   fentest::ZerosAt(kRecord + kActive, 1)};
        if (c.shifts.empty()) rows.push_back(fentest::ZerosAt(kRecord + kOpacity, 1));
        watch.ExpectChanges(rows);
        ExpectShifts(c.shifts);
    }
}

TEST_F(Ov29ScreenFadesTest, BothScreensStepScreen0First) {
    fentest::MemoryWatch watch = WatchMemory();
    Call(ScreenFadeStepBoth_routine, {});
    ExpectCallsTo(ScreenFadeStep_routine, {{0}, {1}});
    watch.ExpectUnchanged();
}

} // namespace
} // namespace screen_fades_test
