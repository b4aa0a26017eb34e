// The frame waits choose the redraw or the plain frame step by the flag
// byte, read before every frame; the number over an entity waits for the
// slot (at most 20 frames) and fills it. The two frame steps are the real
// ones (recorded, so that the tags show) over the mode's co-task yield,
// doubled as one frame, and the real overview flag clear.
#include <vector>

#include "game/tests/fixture/grid_mode_state.h"

namespace frame_waits_test {
namespace {
using namespace ov29test;

constexpr u32 kFlags = 0x02200000, kSlot = 0x02200100, kEntity = 0x02200200;
constexpr u32 kDsFlagClear = 0xE446; // the byte map's queue waits to be freed
constexpr u32 kRedraw = ModeFrameStepRedraw_routine.address, kPlain = ModeFrameStepPlain_routine.address;

class FrameWaitsTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState();
        SetMs8(kMsDisplay1A23E, 0);
        Fill(kFlags, 8, 0);
        Fill(kSlot, 64, 0xEE);
        Plant32(0x022EA004, kFlags);
        Plant32(0x022EA800, kSlot);
        Plant32(0x022EA808, 20); // numbers below 20 take style 6
        // The steps' own flag records: no wait count kept.
        for (u32 pool : {0x022EA368u, 0x022EA36Cu, 0x022EA31Cu, 0x022EA320u}) Plant32(pool, kFlags);
        Ov29Through(kRedraw, &ModeFrameStepRedraw);
        Ov29Through(kPlain, &ModeFrameStepPlain);
        Ov29Fake(CoTaskYield_routine.address, [this](u32*) {
            if (onFrame) onFrame();
        });
        Ov29Through(OverviewFlagsClear_routine.address, &OverviewFlagsClear);
    }
    std::function<void()> onFrame;

    // The steps taken, in order, each with the tag it was handed (its one argument).
    static void ExpectSteps(const std::vector<std::pair<u32, u32>>& steps) {
        std::vector<fentest::CallRow> rows;
        for (auto [step, tag] : steps) rows.push_back({step, {tag}});
        fentest::ExpectCallsAmong({kRedraw, kPlain}, rows);
    }
};

TEST_F(FrameWaitsTest, OneFrameTakesTheStepTheFlagChooses) {
    // The byte map's queue already freed: the redraw step clears its frame
    // byte alone; each step counts its wait up and back down again.
    SetMs8(kMsGridDrawState + kDsFlagClear, 0);
    SetMs8(kMsRedrawFrame, 1);
    Put8(kFlags + 6, 1);
    Plant32(kFlags + 16, 0x51525354);
    fentest::MemoryWatch plain = WatchMemory();
    Call(ModeWaitFrame_routine, {41});
    plain.ExpectChanges({plain.Kept(kFlags + 16, 4)});
    Put8(kFlags + 3, 0x80); // any byte but 0
    fentest::MemoryWatch redraw = WatchMemory();
    Call(ModeWaitFrame_routine, {102});
    redraw.ExpectChanges({redraw.Kept(kFlags + 16, 4), fentest::At8(kModeStateBlock + kMsRedrawFrame, 0)});
    ExpectSteps(std::vector<std::pair<u32, u32>>{{kPlain, 41}, {kRedraw, 102}});
    ExpectCallsTo(OverviewFlagsClear_routine.address, {{}}); // no arguments, by the redraw step alone
}

TEST_F(FrameWaitsTest, SeveralFramesReadTheFlagBeforeEach) {
    SetMs8(kMsGridDrawState + kDsFlagClear, 0);
    SetMs8(kMsRedrawFrame, 1);
    CallChanging(ModeWaitFrames_routine, {0, 7}, {});
    ExpectSteps({});

    onFrame = [this] { Put8(kFlags + 3, 1); }; // the grid comes on screen during the first frame
    CallChanging(ModeWaitFrames_routine, {3, 79},
                 {fentest::At8(kModeStateBlock + kMsRedrawFrame, 0), fentest::At8(kFlags + 3, 1)});
    ExpectSteps(std::vector<std::pair<u32, u32>>{{kPlain, 79}, {kRedraw, 79}, {kRedraw, 79}});
}

TEST_F(FrameWaitsTest, FlagAndHoldBytes) {
    PlantBytes(kFlags, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    CallChanging(ModeRedrawFlagSet_routine, {0x101}, {fentest::At8(kFlags + 3, 1)}); // the low byte alone
    CallChanging(ModeRedrawHoldSet_routine, {0x1FF}, {fentest::At8(kFlags + 4, 0xFF)});
    EXPECT_EQ(CallChanging(ModeRedrawFlagGet_routine, {}, {}), 1u);
    CallChanging(ModeRedrawFlagSet_routine, {0x100}, {fentest::At8(kFlags + 3, 0)});
    EXPECT_EQ(CallChanging(ModeRedrawFlagGet_routine, {}, {}), 0u);
    Put8(kFlags + 3, 0x80);
    EXPECT_EQ(Call(ModeRedrawFlagGet_routine, {}).r0, 0x80u) << "the byte as it stands, unsigned";
}

TEST_F(FrameWaitsTest, NumberFillsTheSlotWithItsStyle) {
    Fill(kEntity, kGridEntityBytes, 0);
    Put16(kEntity + kEntSerial, 0x8001);
    const struct {
        s32 value, style, want;
    } cases[] = {
        {5, 11, 11}, {-40, 0, 0}, // a given style stands whatever the value
        {19, -1, 6}, {20, -1, 10}, {300, -2, 10}, {-1, -1, 6},
    };
    for (const auto& c : cases) {
        Fill(kSlot, 64, 0xEE);
        Put16(kSlot + 28, 0);
        SCOPED_TRACE(::testing::Message() << c.value << " " << c.style);
        // Frames, style, value, byte, entity, its serial signed, the two words
        // cleared: nothing else.
        CallChanging(ShowEntityNumber_routine, {static_cast<u32>(c.value), kEntity, 0x1A7, static_cast<u32>(c.style)},
                     {fentest::At16(kSlot + 28, 60), fentest::At16(kSlot + 30, static_cast<u32>(c.want)),
                      fentest::At32(kSlot + 32, static_cast<u32>(c.value)), fentest::At8(kSlot + 36, 0xA7),
                      fentest::At32(kSlot + 40, kEntity), fentest::At32(kSlot + 44, 0xFFFF8001),
                      fentest::At32(kSlot + 48, 0), fentest::At32(kSlot + 52, 0)});
    }
    ExpectSteps({});

    // A threshold below zero leaves negative values above it style 3.
    Plant32(0x022EA808, static_cast<u32>(-5));
    Call(ShowEntityNumber_routine, {static_cast<u32>(-3), kEntity, 0, static_cast<u32>(-1)});
    EXPECT_EQ(Peek16(kSlot + 30), 3u);
}

TEST_F(FrameWaitsTest, NothingShownForZeroOrWhileOnlyTheFollowedEntityIsShown) {
    Put16(kSlot + 28, 5);
    CallChanging(ShowEntityNumber_routine, {0, kEntity, 1, 11}, {});
    SetMs8(kMsDisplay1A23E, 1);
    CallChanging(ShowEntityNumber_routine, {9, kEntity, 1, 11}, {});
    ExpectSteps({});
}

TEST_F(FrameWaitsTest, NumberWaitsForTheSlotAtMostTwentyFrames) {
    Fill(kEntity, kGridEntityBytes, 0);
    // The number on screen leaves after three frames.
    Put16(kSlot + 28, 3);
    Put8(kFlags + 3, 1);
    onFrame = [this] { Put16(kSlot + 28, Peek16(kSlot + 28) - 1); };
    Call(ShowEntityNumber_routine, {12, kEntity, 0, 11});
    ExpectSteps(std::vector<std::pair<u32, u32>>(3, {kRedraw, 41}));
    EXPECT_EQ(Peek32(kSlot + 32), 12u);

    // One that never leaves: twenty plain frames, then the slot is taken over.
    ForgetCalls();
    Put8(kFlags + 3, 0);
    Put16(kSlot + 28, 0x100); // the low byte 0: still showing
    onFrame = nullptr;
    Call(ShowEntityNumber_routine, {13, kEntity, 0, 11});
    ExpectSteps(std::vector<std::pair<u32, u32>>(20, {kPlain, 41}));
    EXPECT_EQ(Peek32(kSlot + 32), 13u);
    EXPECT_EQ(Peek16(kSlot + 28), 60u) << "its frames set whole over the old count's high byte";
}

} // namespace
} // namespace frame_waits_test
