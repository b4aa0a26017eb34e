// Overlay 9's track list and overlay 1's music display panel together, both
// overlays loaded: the list's real player steps, the panel follows through
// overlay 1's display entry (no translation; modelled here by what the panel
// relies on: the mode at +12, the player record copied to +16, +68 set).
#include <vector>

#include "game/overlays/ov01/music_panel/tests/panel_fixture.h"
#include "game/tests/fixture/music_player.h"

namespace music_pair_test {
namespace {
using namespace wintest;
using namespace musicpaneltest;
using ov09test::Track;
namespace o1 = ov01;
namespace o9 = ov09;

constexpr u32 kDefaultTemplate = kScratch + 0x100;

class Ov1MusicPairTest : public WithMusicPanel<ov09test::WithPlayer<WindowTest>> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        SetUpPlayer();
        UseRealListCore();
        SetUpPanel();
        PlantTracks({{101, 0x51}, {102, 0x52}, {103, 0x53}});
        Template(20, 20, 0, 0, 0, -1, Ov9TrackMenuUpdate_routine.address, 0, kDefaultTemplate);
        Plant32(o9::kTmTemplatePool, kDefaultTemplate);
        Plant32(o9::kTmWord0Pool, Ov9TrackMenuUpdate_routine.address);
        Fake(o9::kOv1DisplayEntry, [this](u32* r) {
            EXPECT_LE(r[0], o9::kDisplayPairList);
            displays.push_back({r[0], r[1]});
            const u32 p = Panel();
            if (p == 0) return;
            RecompWrite32(p + o1::kPeLiveMode, r[0]);
            if (r[1] != 0)
                for (u32 i = 0; i < o9::kTpSize; i += 4)
                    RecompWrite32(p + o1::kPeLiveCopy + i, RecompRead32(r[1] + i));
            RecompWrite8(p + o1::kPeLiveChanged, 1);
        });
    }
    void ListFrame(u32 windowKeys, u32 pad = 0) {
        Press(pad);
        doubles.keys.push_back(windowKeys);
        Frame();
    }
    std::vector<u8> Flags() {
        std::vector<u8> out;
        for (u32 i = 0; i < 4; i++) out.push_back(Flag(i));
        return out;
    }
    s16 At(u32 figure, u32 off) { return static_cast<s16>(Peek16(panel + figure + off)); }
};

TEST_F(Ov1MusicPairTest, ThePanelFollowsTheTrackListsPlayer) {
    CreateShown();
    const u32 list =
        Call(Ov9TrackMenuCreate_routine, {0, kFlagConfirm | kFlagCancel | kFlagSounds, 0, ov09test::kPlayer}, {0}).r0;
    ListFrame(0);
    ASSERT_EQ(Peek32(Peek32(Slot(list) + kSlotObject) + o9::kTmState), 4u);
    Update();
    EXPECT_EQ(Flags(), (std::vector<u8>{1, 1, 1, 1})) << "the mode changed from none to the track list";
    fentest::callLog.calls.clear();
    Call(Ov1PanelEShow_routine, {});
    EXPECT_EQ(Setups().size(), 4u);
    EXPECT_EQ(At(o1::kPeFigure1, o1::kFigX), 160) << "the track list's place for the buttons";
    EXPECT_EQ(At(o1::kPeFigure2, o1::kFigX), 180);

    // START on the pad locks the player: only the lock figure follows.
    ListFrame(0, o9::kKeyStart);
    EXPECT_EQ(P8(o9::kTpLocked), 1u);
    Update();
    EXPECT_EQ(Flags(), (std::vector<u8>{1, 0, 0, 0}));
    fentest::callLog.calls.clear();
    Call(Ov1PanelEShow_routine, {});
    ASSERT_EQ(Setups().size(), 1u);
    EXPECT_EQ(Setups()[0].r0, panel + o1::kPeFigure1);
    EXPECT_EQ(Setups()[0].r1, 4u) << "locked, no highlight";
    // A frame without a change leaves the panel idle.
    Put8(panel + o1::kPeLiveChanged, 0);
    Update();
    EXPECT_EQ(Busy(), 0u);

    // Unlocked and playing: the playing figures follow, the frame step animates
    // the buttons of the track list's mode.
    ListFrame(0, o9::kKeyStart);
    Call(Ov9PlayerStart_routine, {ov09test::kPlayer});
    ListFrame(0);
    EXPECT_EQ(P8(o9::kTpPlaying), 1u);
    Update();
    EXPECT_EQ(Flags()[2], 1u);
    EXPECT_EQ(Flags()[3], 1u);
    fentest::callLog.calls.clear();
    Call(Ov1PanelEFrame_routine, {});
    std::vector<u32> ticked;
    for (const fentest::Call& t : CallsTo(ObjRecTick_routine.address)) ticked.push_back(t.r0 - panel);
    EXPECT_EQ(ticked, (std::vector<u32>{o1::kPeFigure1, o1::kPeFigure2}));

    // B closes the list; its last report clears the display mode.
    ListFrame(kInB);
    for (int frame = 0; frame < 10; frame++) Frame();
    EXPECT_EQ(Peek32(panel + o1::kPeLiveMode), 0u);
    Update();
    EXPECT_EQ(Peek32(panel + o1::kPeShownMode), 0u);
    fentest::callLog.calls.clear();
    Call(Ov1PanelEFrame_routine, {});
    EXPECT_TRUE(CallsTo(ObjRecTick_routine.address).empty());
}

} // namespace
} // namespace music_pair_test
