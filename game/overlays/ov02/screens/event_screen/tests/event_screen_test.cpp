// The event wait screen on the screens' fixture: the real callback word of
// the work block and the real test of its absence, the real icon removal and
// session post and the real reset of the settings block; the link icon's
// creation (not translated) is a double per its contract.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/steps/screen_shapes/tests/screen_fixture.h"

namespace event_screen_test {
namespace {
using namespace ov02test;

class Ov2EventScreenTest : public ScreenTest {
protected:
    static constexpr u32 kWork = 0x02140000, kOutcome = 0x0210A010, kSession = 0x0210A020;
    static constexpr u32 kCallback = kWork + 123544;

    void SetUp() override {
        ScreenTest::SetUp();
        // The work block, present, behind the word of the callback's writer and the absence test.
        Plant32(0x02339100, kSession), Plant32(kSession, kWork), Plant32(kCallback, 0);
        Plant32(0x0233B130, Ov2Step_0233B20C_routine.address);
        Plant32(0x0233B28C, kOutcome), Plant32(0x0233B1FC, kOutcome);
        PlantSuccessors(
            {0x0233B050, 0x0233B104, 0x0233B134, 0x0233B174, 0x0233B200, 0x0233B204, 0x0233B208, 0x0233B290});
        Ov2Double(Ov2LinkIconCreate_routine.address);
        UseSettings();
    }
};

TEST_F(Ov2EventScreenTest, LoadAndTheCallbackInstalledOnlyAfterTheFadeIn) {
    Run(0x0233B01C);
    ExpectCallsTo(Ov2MessageShow_routine, {{30}});
    ExpectCallsTo(Ov2AnimIconCreate_routine, {{0}});
    ExpectCallsTo(Ov2LinkIconCreate_routine, {{1}});
    EXPECT_EQ(Cues(), (std::vector<u32>{11}));
    Run(0x0233B0D4);
    EXPECT_EQ(Started(0), (std::vector<u32>{2, 8, 0x15}));
    Run(0x0233B108);
    EXPECT_EQ(Peek32(kCallback), 0u) << "no callback while the fade runs";
    SetBusy(0, false);
    Run(0x0233B108);
    EXPECT_EQ(Peek32(kCallback), Ov2Step_0233B20C_routine.address);
    EXPECT_EQ(Named(), Marker(0x0233B134));
    ResetNamed();
    for (int frame = 0; frame < 3; frame++) Run(0x0233B138);
    EXPECT_EQ(Named(), kNoStep) << "no event, no way out";
}

TEST_F(Ov2EventScreenTest, EventRoutineByCode) {
    struct Case {
        u32 code, outcome, cue;
    };
    for (const Case& c :
         {Case{2, 1, 16}, Case{3, 2, 18}, Case{0, 0, 18}, Case{1, 0, 18}, Case{4, 0, 18}, Case{77, 0, 18}}) {
        ForgetCalls(), ResetNamed();
        Fill(kSettings, 0x500, 0);
        Plant32(kCallback, Ov2Step_0233B20C_routine.address), Put8(kOutcome, 0xEE);
        CallAt(Ov2Step_0233B20C_routine.address, {c.code});
        EXPECT_EQ(Peek8(kOutcome), c.outcome) << c.code;
        EXPECT_EQ(Cues(), (std::vector<u32>{c.cue}));
        EXPECT_EQ(SlotsReset(), c.code == 2);
        EXPECT_EQ(Resets(), 1u);
        EXPECT_EQ(SessionPosts(), 1u);
        EXPECT_EQ(Peek32(kCallback), 0u);
        EXPECT_EQ(Named(), Marker(0x0233B290));
    }
}

TEST_F(Ov2EventScreenTest, CloseWaitsForTheLinkSessionAndLeavesByTheOutcome) {
    Run(0x0233B150);
    EXPECT_EQ(Started(1), std::vector<u32>{});
    EXPECT_EQ(Started(0), (std::vector<u32>{3, 8, 0x15}));
    for (u32 x : {0u, 2u, 1u}) {
        ForgetCalls(), ResetNamed(), PlantIcons();
        SetBusy(0, false), SetBusy(1, true);
        Put8(kOutcome, x);
        Plant32(kSession, kWork);
        Run(0x0233B178);
        EXPECT_EQ(Named(), kNoStep);
        Plant32(kSession, 0);
        Run(0x0233B178);
        EXPECT_TRUE(LinkIconGone());
        EXPECT_TRUE(AnimIconGone());
        EXPECT_EQ(Args2(Ov2ClearVisiblePlanes_routine.address), (std::vector<std::vector<u32>>{{0, 0x15}}));
        EXPECT_EQ(PairA(), (std::vector<u32>{0, 1}));
        EXPECT_EQ(Named(), Marker(x == 0 ? 0x0233B200 : x == 2 ? 0x0233B204 : 0x0233B208));
    }
}

} // namespace
} // namespace event_screen_test
