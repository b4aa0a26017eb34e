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
    // The screen's own bytes: the step control and screen state, the outcome, the work block's
    // word and callback, both display controls.
    static std::vector<std::pair<u32, u32>> Own() {
        return StepState({{kOutcome, kOutcome + 4},
                          {kSession, kSession + 4},
                          {kCallback, kCallback + 4},
                          {kSubDisplayControl, kSubDisplayControl + 4},
                          {0x04000000, 0x04000004}});
    }
    ChangedBytes MainPlanes(u32 planes, bool shown) {
        const u32 now = nds->ARM9Read32(0x04000000);
        return At32(0x04000000, shown ? now | planes << 8 : now & ~(planes << 8));
    }
};

TEST_F(Ov2EventScreenTest, LoadAndTheCallbackInstalledOnlyAfterTheFadeIn) {
    ExpectRun(0x0233B01C, Marker(0x0233B050), {}, Own()); // the loads and icons are doubles
    ExpectCallsTo(Ov2MessageShow_routine, {{30}});
    ExpectCallsTo(Ov2AnimIconCreate_routine, {{0}});
    ExpectCallsTo(Ov2LinkIconCreate_routine, {{1}});
    EXPECT_EQ(Cues(), (std::vector<u32>{11}));
    ExpectRun(0x0233B0D4, Marker(0x0233B104), {MainPlanes(0x15, true)}, Own()); // the fade is the fades' own
    EXPECT_EQ(Started(0), (std::vector<u32>{2, 8, 0x15}));
    ExpectRun(0x0233B108, kNoStep); // no callback while the fade runs
    SetBusy(0, false);
    ExpectRun(0x0233B108, Marker(0x0233B134), {At32(kCallback, Ov2Step_0233B20C_routine.address)});
    for (int frame = 0; frame < 3; frame++) ExpectRun(0x0233B138, kNoStep); // no event, no way out
}

TEST_F(Ov2EventScreenTest, EventRoutineByCode) {
    struct Case {
        u32 code, outcome, cue;
    };
    for (const Case& c :
         {Case{2, 1, 16}, Case{3, 2, 18}, Case{0, 0, 18}, Case{1, 0, 18}, Case{4, 0, 18}, Case{77, 0, 18},
          Case{0x102, 0, 18}, Case{0x10003, 0, 18}}) { // the whole code counts, not its low byte or half
        ForgetCalls(), ResetNamed();
        Fill(kSettings, 0x500, 0);
        Plant32(kCallback, Ov2Step_0233B20C_routine.address), Put8(kOutcome, 0xEE);
        SCOPED_TRACE(c.code);
        MemoryWatch watch = WatchMemory();
        CallAt(Ov2Step_0233B20C_routine.address, {c.code});
        // The outcome, the callback removed, the successor; the settings' reset is its own test's.
        watch.ExpectChangesWithin(
            Own(), {At8(kOutcome, c.outcome), At32(kCallback, 0), At32(kStepCurrentAddress, Marker(0x0233B290))});
        EXPECT_EQ(Cues(), (std::vector<u32>{c.cue}));
        EXPECT_EQ(SlotsReset(), c.code == 2);
        EXPECT_EQ(Resets(), 1u);
        EXPECT_EQ(SessionPosts(), 1u);
    }
}

TEST_F(Ov2EventScreenTest, CloseWaitsForTheLinkSessionAndLeavesByTheOutcome) {
    ExpectRun(0x0233B150, Marker(0x0233B174), {}, Own());
    EXPECT_EQ(Started(1), std::vector<u32>{});
    EXPECT_EQ(Started(0), (std::vector<u32>{3, 8, 0x15}));
    for (u32 x : {0u, 2u, 1u}) {
        ForgetCalls(), ResetNamed(), PlantIcons();
        Recorded<Ov2BgCanvasEnd>(Ov2BgCanvasEnd_routine.address);
        SetBusy(0, true), SetBusy(1, false);
        Put8(kOutcome, x);
        Plant32(kSession, 0);
        ExpectRun(0x0233B178, kNoStep); // the main engine's fade holds the close, the session gone
        SetBusy(0, false), SetBusy(1, true);
        Plant32(kSession, kWork);
        ExpectRun(0x0233B178, kNoStep);
        Plant32(kSession, 0);
        // Pair A (0, 1) and the main planes hidden; the icons' and panel's ends are their own tests'.
        ExpectRun(
            0x0233B178,
            Marker(x == 0   ? 0x0233B200
                   : x == 2 ? 0x0233B204
                            : 0x0233B208),
            {At32(kStepControl + kStepPairA, 0), At32(kStepControl + kStepPairA + 4, 1), MainPlanes(0x15, false)},
            Own());
        EXPECT_TRUE(LinkIconGone());
        EXPECT_TRUE(AnimIconGone());
        ExpectCallsTo(Ov2BgCanvasEnd_routine, {{0}}); // the message box's panel, on the main screen
        ExpectCallsTo(Ov2ClearVisiblePlanes_routine, {{0, 0x15}});
    }
}

} // namespace
} // namespace event_screen_test
