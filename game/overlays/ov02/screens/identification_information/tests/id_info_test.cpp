// The identification information screen on the screens' fixture: the real
// hardware address copy over a planted system area, the real formatter
// forwarder (the formatter at its word records its format and values and
// writes a text of its own), text widening, background panel opening and
// marking; the 64-bit division hooks answer as the runtime does, and the
// station identification builder of overlay 0 and the text drawing (the
// fonts) are doubles per their contracts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov02/steps/screen_shapes/tests/screen_fixture.h"

namespace id_info_test {
namespace {
using namespace ov02test;

class Ov2IdInfoTest : public ScreenTest {
protected:
    static constexpr u32 kLayer = BgPanel(0), kFormatter = 0x020FF500;
    static constexpr u32 kHwSource = 0x0210A000, kFormatHw = 0x0210A200, kFormatNumber = 0x0210A210,
                         kFixedText = 0x0210A220, kGroupDivisor = 1000;

    void SetUp() override {
        ScreenTest::SetUp();
        Plant32(0x0207BA04, kHwSource), Plant32(0x0207BA00, SysByteCopy_routine.address);
        PlantBytes(kHwSource, {0x00, 0x09, 0xBF, 0x12, 0x34, 0xAB});
        Plant32(0x0233A6FC, kFormatHw), Plant32(0x0233A704, kFormatNumber), Plant32(0x0233A708, kFixedText);
        Plant32(0x0233A700, kGroupDivisor);
        UseBgCanvasOpen();
        Recorded<Ov2BgCanvasOpen>(Ov2BgCanvasOpen_routine.address);
        // Ov2CanvasTextInRect (canvas, x, y, width; height, colour, flags, text): the 16-bit text drawn.
        Ov2Fake(Ov2CanvasTextInRect_routine.address, [this](u32*) {
            std::u16string text;
            for (u32 a = fen::StackArg(3); Peek16(a) != 0 && text.size() < 64; a += 2)
                text.push_back(static_cast<char16_t>(Peek16(a)));
            drawn.push_back(text);
        });
        // The formatter at the forwarder's word (buffer, size, format, argument list): the format and
        // its first six values; it writes "F" and the format's low byte in hexadecimal.
        Plant32(0x0207914C, kFormatter);
        Fake(kFormatter, [this](u32* r) {
            std::vector<u32> values;
            for (u32 i = 0; i < 6; i++) values.push_back(RecompRead32(r[3] + 4 * i));
            formats.push_back({r[1], r[2], values});
            const char hex[] = "0123456789ABCDEF";
            const char text[] = {'F', hex[(r[2] >> 4) & 15], hex[r[2] & 15], 0};
            for (u32 i = 0; i < 4 && i < r[1]; i++) RecompWrite8(r[0] + i, static_cast<u8>(text[i]));
        });
        Spy(HookDivU64_routine.address, fentest::UnsignedDivide64);
        Spy(HookModU64_routine.address, fentest::UnsignedModulo64);
        // SvcqStationIdBuild (20-byte record): the number in its first eight bytes.
        Fake(SvcqStationIdBuild_routine.address, [this](u32* r) {
            // The record is the caller's, above the builder's own frame; the builder fills all 20 bytes.
            EXPECT_GE(r[0], r[fen::SP]) << "a record the builder's pushes would overwrite";
            RecompWrite32(r[0], static_cast<u32>(stationId));
            RecompWrite32(r[0] + 4, static_cast<u32>(stationId >> 32));
            for (u32 i = 8; i < 20; i += 4) RecompWrite32(r[0] + i, 0x5EC0DE00 + i);
        });
        PlantSuccessors(
            {0x0233A484, 0x0233A75C, 0x0233A798, 0x0233A7C0, 0x0233A820, 0x0233A840, 0x0233A890, 0x0233A900});
    }
    struct Formatted {
        u32 size, format;
        std::vector<u32> values;
    };
    std::vector<Formatted> formats;
    std::vector<std::u16string> drawn;
    fen::u64 stationId = 0;
};

TEST_F(Ov2IdInfoTest, HardwareAddressLineAndTheNumberInGroups) {
    struct Case {
        fen::u64 id;
        bool fixed;
        std::vector<u32> groups; // g1, g2, g3, last
    };
    const Case cases[] = {
        {0, true, {}},
        {7, false, {0, 0, 0, 7000}},
        {1234567890123ull, false, {456, 789, 12, 3000}},
        {0x100000000ull, false, {429, 496, 729, 6000}},
        {98765432109876543ull, false, {210, 987, 654, 3000}}, // the top part is lost
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ForgetCalls(), formats.clear(), drawn.clear();
        stationId = c.id;
        {
            // Its texts on the stack: the source, the formats and the step state as they were (the
            // canvas's open and marking are their own tests').
            MemoryWatch watch = WatchMemory();
            Run(0x0233A508);
            watch.ExpectChangesWithin(StepState({{kHwSource, kFixedText + 0x20}}), {});
        }
        ExpectCallsTo(Ov2BgCanvasOpen_routine, {{0, 0}}); // (screen, font): the main screen's panel, font 0
        ASSERT_EQ(formats.size(), 2u);
        EXPECT_EQ(formats[0].size, 20u);
        EXPECT_EQ(formats[0].format, kFormatHw);
        EXPECT_EQ(formats[0].values, (std::vector<u32>{0x00, 0x09, 0xBF, 0x12, 0x34, 0xAB}));
        EXPECT_EQ(formats[1].size, 20u);
        if (c.fixed) {
            EXPECT_EQ(formats[1].format, kFixedText);
        } else {
            EXPECT_EQ(formats[1].format, kFormatNumber);
            EXPECT_EQ(std::vector<u32>(formats[1].values.begin(), formats[1].values.begin() + 4), c.groups);
        }
        const auto draws = CallsTo(Ov2CanvasTextInRect_routine.address);
        ASSERT_EQ(draws.size(), 2u);
        for (size_t i = 0; i < 2; i++) {
            EXPECT_EQ((std::vector<u32>{draws[i].r0, draws[i].r1, draws[i].r2, draws[i].r3, draws[i].stack[0],
                                        draws[i].stack[1], draws[i].stack[2]}),
                      (std::vector<u32>{kLayer, 8, i == 0 ? 64u : 120u, 240, 28, 2, 1152}));
        }
        EXPECT_EQ(drawn, (std::vector<std::u16string>{u"F00", c.fixed ? u"F20" : u"F10"})) << "each line widened";
        EXPECT_EQ(Peek8(kState + kStateTransferFlags), 1u) << "the main panel marked for its transfer";
        Put8(kState + kStateTransferFlags, 0);
    }
}

TEST_F(Ov2IdInfoTest, OnlyBLeavesAndTheCloseHandsOver) {
    for (u32 keys : {1u, 0x10u}) {
        SCOPED_TRACE(keys);
        Choose(-1), NoInput(), Press(keys);
        ExpectRun(0x0233A7C4, kNoStep);
    }
    Press(2);
    ExpectRun(0x0233A7C4, Marker(0x0233A820), {At8(kBar + kBarChoice, 0)});
    EXPECT_EQ(Cues(), (std::vector<u32>{7}));

    SetBusy(1, false), SetBusy(0, false);
    ExpectRun(0x0233A844, Marker(0x0233A890), {At8(kBar + kBarClosing, 1), At32(kBarNode + kTaskRoutine, 0x0233ABCD)},
              StepState());
    EXPECT_EQ(Started(1), (std::vector<u32>{3, 8, 0x01}));
    SetBusy(1, false), SetBusy(0, false);
    ExpectRun(0x0233A894, kNoStep); // the bar still closes
    SetClosing(false), PlantPanels();
    const u32 sub = Peek32(kSubDisplayControl), main = nds->ARM9Read32(0x04000000);
    // Both planes hidden, the notice taken down, pair A (0, 1); the text layers' ends are their own
    // tests'.
    ExpectRun(0x0233A894, Marker(0x0233A900),
              {At32(kStepControl + kStepPairA, 0), At32(kStepControl + kStepPairA + 4, 1),
               At32(kSubDisplayControl, sub & ~0x100u), At32(0x04000000, main & ~0x1500u), At8(kNoticeFlag, 0)},
              StepState({{kSubDisplayControl, kSubDisplayControl + 4},
                         {0x04000000, 0x04000004},
                         {kNoticeFlag, kNoticeFlag + 4}}));
    EXPECT_TRUE(BgPanelEnded(0));
    EXPECT_TRUE(NoticeHidden());
    EXPECT_EQ(Args2(Ov2ClearVisiblePlanes_routine.address), (std::vector<std::vector<u32>>{{1, 0x01}, {0, 0x15}}));
}

TEST_F(Ov2IdInfoTest, LoadStepLoadsTheScreenShowsItsNoticeAndDrawsBothLines) {
    ExpectLoadRoutine(0x0233A488, {0x0233A4F8}, 0x0233A500, 0x0233A504, true);

    ForgetCalls(), formats.clear(), drawn.clear();
    stationId = 7;
    ExpectRun(0x0233A454, Marker(0x0233A484), {}, StepState({{kHwSource, kFixedText + 0x20}}));
    const std::vector<u32> order = CallOrder();
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(
        std::vector<u32>(order.begin(), order.begin() + 3),
        (std::vector<u32>{Ov2NameLoad_routine.address, Ov2CopyNamed_routine.address, Ov2NoticeShow_routine.address}))
        << "the loads and the notice before the text";
    ExpectCallsTo(Ov2NameLoad_routine, {{0x0A33A4F8, 0x0A33A4FC}});
    ExpectCallsTo(Ov2CopyNamed_routine, {{17}});
    ExpectCallsTo(Ov2NoticeShow_routine, {{0x3A, ~0u, 0}});
    EXPECT_EQ(drawn, (std::vector<std::u16string>{u"F00", u"F10"})) << "both lines drawn in the load";
}

TEST_F(Ov2IdInfoTest, FadeInWaitsModeCheckAndDelayAreTheCommonShapes) {
    ExpectFadeStartStep(0x0233A70C, 0x0233A75C, 2, 0x01, 0x15, true);
    ExpectFadeWaitStep(0x0233A760, 0x0233A798, 2);
    ExpectModeCheckStep(0x0233A79C, 0x0233A7C0);
    ExpectDelayStep(0x0233A824, 0x0233A840);
}

} // namespace
} // namespace id_info_test
