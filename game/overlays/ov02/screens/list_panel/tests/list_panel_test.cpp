// The list screen with a two-way panel on the screens' fixture: the list area
// through the real session info accessor, the real fill and copy routines,
// the real message panel, session post and background panel opening; the
// text drawing (the fonts) and the forwarder's target are doubles per their
// contracts.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/steps/screen_shapes/tests/screen_fixture.h"

namespace list_panel_test {
namespace {
using namespace ov02test;

class Ov2ListPanelTest : public ScreenTest {
protected:
    static constexpr u32 kSessionGlobal = 0x0210A000, kSession = 0x02140000, kList = kSession + 123520;
    static constexpr u32 kRecord = 0x0210A010, kForwardF = 0x020FF300, kWorkSession = 0x0210A020;
    static constexpr u32 kLayer = BgPanel(0); // the main screen's background panel

    void SetUp() override {
        ScreenTest::SetUp();
        Plant32(0x0233913C, kSessionGlobal), Plant32(kSessionGlobal, kSession);
        Plant32(0x02339100, kWorkSession), Plant32(kWorkSession, kSession);
        for (u32 pool : {0x0233C030u, 0x0233C1A0u, 0x0233C204u, 0x0233C260u, 0x0233C320u}) Plant32(pool, kRecord);
        Plant32(0x0233C034, 0x0233F100);
        Plant32(0x02339124, kForwardF);
        Spy(kForwardF);
        UseBgCanvasOpen();
        // Ov2CanvasTextInRect: the entry table as it stands at the call.
        Ov2Fake(Ov2CanvasTextInRect_routine.address, [this](u32* r) {
            if (r[0] != kLayer) return NoteDraw(r);
            const u32 table = fen::StackArg(3);
            drawn.clear();
            for (u32 i = 0; i < 12; i++) drawn.push_back(Peek16(table + 2 * i));
        });
        PlantSuccessors({0x0233C038, 0x0233C0EC, 0x0233C110, 0x0233C134, 0x0233C1A4, 0x0233C208, 0x0233C264,
                         0x0233C324, 0x0233C328, 0x0233C32C});
    }
    void PlantList(u32 n) {
        Put8(kList + 1, n);
        for (u32 i = 0; i < 14; i++) Put16(kList + 2 + 2 * i, 0x100 + i);
    }
    std::vector<u32> drawn;
    static constexpr u32 kCallback = kSession + 123544;
    // The screen's own bytes: the step state, its record, the session's callback, the notice flag,
    // both display controls.
    static std::vector<std::pair<u32, u32>> Own() {
        return StepState({{kRecord, kRecord + 4},
                          {kCallback, kCallback + 4},
                          {kNoticeFlag, kNoticeFlag + 4},
                          {kSubDisplayControl, kSubDisplayControl + 4},
                          {0x04000000, 0x04000004}});
    }
};

TEST_F(Ov2ListPanelTest, LoadCopiesAtMostElevenEntriesAndOpensThePanel) {
    struct Case {
        u32 count, copied;
    };
    Recorded<Ov2MessagePanelOpen>(Ov2MessagePanelOpen_routine.address); // (message, kind, mode, digit place, digit)
    for (const Case& c : {Case{0, 0}, Case{3, 3}, Case{11, 11}, Case{12, 11}, Case{255, 11}}) {
        ForgetCalls(), ResetNamed();
        Plant32(kRecord, 0x9C8B9281); // the halfword cleared, the two bytes above it left
        PlantList(c.count);
        Fill(kStackTop - 0x100, 0x100, 0xEE);
        SCOPED_TRACE(c.count);
        // The record cleared, the event callback set (the panels' opens, windows and all, are their own
        // tests').
        ExpectRun(0x0233BF6C, Marker(0x0233C038), {At16(kRecord, 0), At32(kCallback, 0x0233F100)},
                  StepState({{kRecord, kRecord + 4}, {kCallback, kCallback + 4}}));
        EXPECT_EQ(Peek16(kRecord + 2), 0x9C8Bu) << "the bytes above the cleared two";
        std::vector<u32> expect(11, 0);
        for (u32 i = 0; i < c.copied; i++) expect[i] = 0x100 + i;
        drawn.resize(11);
        EXPECT_EQ(drawn, expect);
        std::vector<fentest::Call> draw;
        for (const auto& d : CallsTo(Ov2CanvasTextInRect_routine.address))
            if (d.r0 == kLayer) draw.push_back(d);
        ASSERT_EQ(draw.size(), 1u);
        EXPECT_EQ((std::vector<u32>{draw[0].r0, draw[0].r1, draw[0].r2, draw[0].r3, draw[0].stack[0],
                                    draw[0].stack[1], draw[0].stack[2]}),
                  (std::vector<u32>{kLayer, 8, 0x35, 240, 28, 2, 1152}));
        EXPECT_EQ(Peek8(kState + kStateTransferFlags), 1u) << "the main panel marked for its transfer";
        Put8(kState + kStateTransferFlags, 0);
        EXPECT_EQ(PanelOpened(), (std::vector<u32>{29, 4, 0}));
        ExpectCallsTo(Ov2MessagePanelOpen_routine, {{29, 4, 0, ~0u, 0}});
        EXPECT_EQ(MessageText(29), u"m^abcd") << "no digit written";
    }
}

TEST_F(Ov2ListPanelTest, PanelWaitAndAnswer) {
    PlantOpenPanel(-2);
    ExpectRun(0x0233C114, kNoStep);
    Answer(5);
    ExpectRun(0x0233C114, Marker(0x0233C134)); // any answer but -2 passes the wait
    for (s32 other : {5, 2, -1, -2}) {
        SCOPED_TRACE(other);
        Answer(other);
        ExpectRun(0x0233C138, kNoStep); // only 0 and 1 are answers
    }
    EXPECT_FALSE(PanelClosing());
    struct Case {
        u32 answer, cue;
    };
    for (const Case& c : {Case{0, 7}, Case{1, 14}}) {
        SCOPED_TRACE(c.answer);
        ForgetCalls(), PlantOpenPanel(static_cast<s32>(c.answer));
        Put8(kRecord + 1, 0xEE);
        Plant32(kCallback, 0x0233F100);
        // The answer kept, the callback removed (the panel's switch is its own test's).
        ExpectRun(0x0233C138, Marker(0x0233C1A4), {At8(kRecord + 1, c.answer), At32(kCallback, 0)}, Own());
        EXPECT_EQ(Cues(), (std::vector<u32>{c.cue}));
        EXPECT_TRUE(PanelClosing());
    }
}

TEST_F(Ov2ListPanelTest, FadeOutFollowUpAndCloseByTheRecord) {
    struct Case {
        u32 x0, x1;
        bool waits, subFades, forwardF, noticeHidden;
        std::vector<std::vector<u32>> hidden;
        u32 successor;
    };
    const Case cases[] = {
        {0, 1, false, false, true, false, {{0, 0x15}}, 0x0233C32C},
        {0, 0, true, true, false, true, {{0, 0x15}, {1, 0x01}, {1, 0x01}}, 0x0233C328},
        {1, 0, true, true, false, true, {{0, 0x15}, {1, 0x01}}, 0x0233C324},
        {1, 1, true, false, false, false, {{0, 0x15}}, 0x0233C324},
        {0, 2, false, false, false, false, {{0, 0x15}}, 0x0233C32C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << c.x1);
        ForgetCalls(), ResetNamed(), PlantPanels();
        SetBusy(1, false), SetBusy(0, false);
        Put8(kRecord, c.x0), Put8(kRecord + 1, c.x1);
        PlantOpenPanel();
        ExpectRun(0x0233C1B0, kNoStep);
        PanelGone();
        ExpectRun(0x0233C1B0, Marker(0x0233C208), {}, Own()); // no closing work; the fades are the fades' own
        EXPECT_EQ(Started(1), (c.subFades ? std::vector<u32>{3, 8, 0x01} : std::vector<u32>{}));
        EXPECT_EQ(Started(0), (std::vector<u32>{3, 8, 0x15}));

        // Each engine's fade holds the wait: the sub engine's, then the main's.
        for (u32 busy : {1u, 0u}) {
            SetBusy(busy, true), SetBusy(1 - busy, false);
            ExpectRun(0x0233C20C, kNoStep);
        }
        SetBusy(1, false), SetBusy(0, false);
        ExpectRun(0x0233C20C, Marker(0x0233C264), {}, Own());
        EXPECT_EQ(Count(kForwardF), c.forwardF ? 1u : 0u);
        if (c.forwardF) {
            EXPECT_EQ((std::vector<u32>{CallsTo(kForwardF)[0].r0, CallsTo(kForwardF)[0].r1}),
                      (std::vector<u32>{1, 0}));
        }
        EXPECT_EQ(SessionPosts(), c.forwardF ? 0u : 1u);

        // The link session still there holds the close unless X is (0, nonzero).
        if (c.waits) {
            ExpectRun(0x0233C268, kNoStep);
            Plant32(kWorkSession, 0);
        }
        const u32 sub = Peek32(kSubDisplayControl), main = nds->ARM9Read32(0x04000000);
        // Pair A (0, 1), the main planes hidden, the notice and the sub plane by the record; the
        // panels' ends are their own tests'.
        std::vector<ChangedBytes> rows{At32(kStepControl + kStepPairA, 0), At32(kStepControl + kStepPairA + 4, 1),
                                       At32(0x04000000, main & ~0x1500u)};
        if (c.noticeHidden)
            rows.push_back(At8(kNoticeFlag, 0)), rows.push_back(At32(kSubDisplayControl, sub & ~0x100u));
        ExpectRun(0x0233C268, Marker(c.successor), rows, Own());
        Plant32(kWorkSession, kSession);
        EXPECT_EQ(NoticeHidden(), c.noticeHidden);
        const auto hidden = Args2(Ov2ClearVisiblePlanes_routine.address);
        EXPECT_EQ(std::vector<std::vector<u32>>(hidden.begin(), hidden.begin() + c.hidden.size()), c.hidden);
    }
}

TEST_F(Ov2ListPanelTest, FadeInOfTheMainEngineAndItsWaitAreTheCommonShapes) {
    PlantSuccessors({0x0233C0EC, 0x0233C110});
    ExpectFadeStartStep(0x0233C0BC, 0x0233C0EC, 2, kNoFade, 0x15, true);
    ExpectEngineWaitStep(0x0233C0F0, 0x0233C110, 0);
}

} // namespace
} // namespace list_panel_test
