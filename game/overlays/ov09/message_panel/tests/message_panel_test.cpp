// The message panel on the real window module, with the real track player:
// the message formatted and centred, the window sized to it, the frames from
// opening and the one drawing through the refused keys and touches, the
// player's keys and the closed lid, to START and the close.
#include <string>
#include <vector>

#include "game/main/windows/tests/window_fixture.h"
#include "game/tests/fixture/music_player.h"

namespace message_panel_test {
namespace {
using namespace wintest;
using namespace ov09test;
namespace o9 = ov09;

// The frame handler the default template names.
const u32 kHandler = Ov9PanelUpdate_routine.address;

constexpr u32 kDefaultTemplate = kScratch + 0x100, kCallerTemplate = kScratch + 0x120, kBlock = kScratch + 0x200;
constexpr u32 kFormatFlags = 0x3333, kText = 9000; // "T9000": 30 pixels
constexpr u32 kFlags = kFlagSounds;

class Ov9MessagePanelTest : public WithPlayer<WindowTest> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        SetUpPlayer();
        UseRealListCore();
        PlantTracks({{101, 0x51}, {102, 0x52}});
        Template(20, 20, 0, 0, 0, -1, kHandler, 0, kDefaultTemplate);
        Plant32(o9::kPnTemplatePool, kDefaultTemplate);
        Plant32(o9::kPnWord0Pool, Ov9PanelUpdate_routine.address);
        Plant32(o9::kPnFormatPool, kFormatFlags);
        Fake(TextFormatById_routine.address, [](u32* r) {
            EXPECT_EQ(r[1], 256u);
            EXPECT_EQ(r[3], kFormatFlags);
            EXPECT_EQ(fen::StackArg(0), 0u) << "no parameters";
            PutGuestText(r[0], "T" + std::to_string(r[2]));
        });
    }
    u32 Open(u32 tpl, u32 flags, u32 block = 0, u32 text = kText) {
        id = Call(Ov9PanelCreate_routine, {tpl, flags, block, kPlayer}, {0xABCD0000 | text}).r0;
        object = Peek32(Slot(id) + kSlotObject);
        return id;
    }
    u32 State() { return Peek32(object + o9::kPnState); }
    u32 Status() { return Peek32(Slot(id) + kSlotStatus); }
    void KeyFrame(u32 windowKeys, u32 pad = 0) {
        Press(pad);
        doubles.keys.push_back(windowKeys);
        Frame();
    }

    u32 id = 0, object = 0;
};

TEST_F(Ov9MessagePanelTest, CreationSizesTheWindowAndCentresTheText) {
    struct Case {
        const char* what;
        bool caller;
        u8 width, height;
        u32 flags;
        u32 w, h, x, y;
        s32 textX, textY;
    };
    // clang-format off
    const Case cases[] = {
        {"sized to the text", true, 0, 0, kFlags, 4, 2, 6, 7, 1, 2},          // (30 + 7) / 8 tiles, 32 - 30
        {"a wide window", true, 10, 3, kFlags, 10, 3, 6, 7, 25, 6},
        {"narrower than the text", true, 2, 4, kFlags, 2, 4, 6, 7, 0, 10},    // (16 - 30) / 2 < 0
        {"lower than a line", true, 0, 1, kFlags, 4, 1, 6, 7, 1, -2},         // (8 - 12) / 2, signed
        {"anchored at its right and bottom", true, 0, 0, kFlags | o9::kMfDefaultAnchors, 4, 2, 2, 5, 1, 2},
        {"the default template", false, 0, 0, kFlags, 4, 2, 20, 20, 1, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Template(20, 20, 0, 0, 0, -1, 0xDEAD, 0, kDefaultTemplate); // no frames run here
        Template(6, 7, c.width, c.height, 0, -1, 0xBEEF, 0, kCallerTemplate);
        // The parameter block is copied whole when given; without one the copy stays as the heap left it.
        PlantDistinct(kBlock, kParamsSize, 0x51);
        const std::vector<u8> params = Bytes(kBlock, kParamsSize);
        fentest::MemoryWatch watch = WatchMemory();
        Open(c.caller ? kCallerTemplate : 0, c.flags, c.caller ? kBlock : 0);
        // The object's whole record; the menu's own bytes are MenuListInit's (its tests check them).
        const std::pair<u32, u32> record{object, object + o9::kPnSize};
        std::vector<fentest::ChangedBytes> rows = {
            {object, std::vector<u8>(o9::kPnSize, 0xA5)}, // the allocator's fill where nothing is stored
            fentest::At32(object + o9::kKoWord0, Ov9PanelUpdate_routine.address),
            fentest::At32(object + o9::kKoPlayer, kPlayer),
            fentest::At32(object + o9::kKoFlags, c.flags),
            fentest::At32(object + o9::kPnState, 0),
            fentest::At16(object + o9::kPnTextId, kText),
            fentest::At32(object + o9::kPnWidth, 30),
            {object + o9::kPnText, {'T', '9', '0', '0', '0', 0}},
            fentest::At32(object + o9::kPnTextY, static_cast<u32>(c.textY)),
            fentest::At32(object + o9::kPnTextX, static_cast<u32>(c.textX)),
        };
        if (c.caller) rows.push_back({object + o9::kKoParams, params});
        watch.ExpectChangesWithin({record},
                                  rows + watch.AsLeftWithin({{object + o9::kKoMenu, object + o9::kKoFlags}}));
        // (size, kind): the 688-byte object, then the window's content, 64 bytes a tile.
        ExpectCallsTo(MemAlloc_routine, {{688, 8}, {c.w * c.h * 64, 8}});
        const u32 s = Slot(id);
        EXPECT_EQ(Peek32(s + kTplRoutine), c.caller ? Ov9PanelUpdate_routine.address : 0xDEADu);
        EXPECT_EQ(Peek8(s + kTplWidth), c.w);
        EXPECT_EQ(Peek8(s + kTplHeight), c.h);
        EXPECT_EQ(Peek8(s + kTplX), c.x);
        EXPECT_EQ(Peek8(s + kTplY), c.y);
        EXPECT_EQ(Peek32(object + o9::kKoMenu + kListItemCount), 1u);
        EXPECT_EQ(Peek32(object + o9::kKoMenu + kListRowsPerPage), 1u);
    }
    // A text id past its halfword's sign bit is an unsigned id: kept and formatted as given.
    SetUp();
    Open(0, kFlags, 0, 0x9001);
    EXPECT_EQ(Peek16(object + o9::kPnTextId), 0x9001u);
    ExpectCallsTo(TextFormatById_routine, {{object + o9::kPnText, 256, 0x9001, kFormatFlags, 0}});
    ExpectCallsTo(Veneer265a8_routine, {{object + o9::kPnText}}); // the formatted text measured
}

TEST_F(Ov9MessagePanelTest, TheFramesFromOpeningToStart) {
    Open(0, kFlags);
    Through(WindowRewind_routine.address, &WindowRewind);
    ForgetCalls();
    Frame();
    EXPECT_EQ(State(), 2u) << "opened and drawn in one frame";
    // The clear and the drawn text both rewind the panel's own window.
    ExpectCallsTo(WindowRewind_routine, {{id}, {id}});
    EXPECT_EQ(Status(), kStatusChoosing);
    std::vector<Drawn> texts;
    for (const Drawn& d : doubles.drawn)
        if (d.window == id) texts.push_back(d);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].routine, TextDrawString_routine.address);
    EXPECT_EQ(texts[0].text, "T9000");
    EXPECT_EQ(texts[0].x, 1);
    EXPECT_EQ(texts[0].y, 2);
    ExpectCallsTo(TextDrawString_routine, {{id, 1, 2, object + o9::kPnText}}); // (window, x, y, the object's text)
    EXPECT_EQ(displays, (std::vector<Display>{{o9::kDisplayPanel, kPlayer}}));

    // A, B and the directions only raise the notice, refused.
    for (u32 keys : {kInA, kInB, kInUp, kInDown, kInLeft, kInRight}) {
        SCOPED_TRACE(keys);
        ForgetCalls();
        SetP32(o9::kTpNotice, 0);
        KeyFrame(keys | kInStart);
        // The frame's one sample, under the panel's own flags, into the
        // handler's touch snapshot: below the window runner's four saved
        // words, the handler's six and its frame, 12 bytes in.
        ExpectCallsTo(ListInputSample_routine, {{kStackTop - 16 - 24 - (12 + o9::kSnapshotSize) + 12, kFlags}});
        EXPECT_EQ(UiSounds(), std::vector<u32>{kSoundRefused});
        EXPECT_EQ(P32(o9::kTpNotice), 120);
        EXPECT_EQ(State(), 2u);
        EXPECT_EQ(displays, (std::vector<Display>{{o9::kDisplayPanel, kPlayer}}));
    }
    // A touch anywhere, even on the panel, is refused too.
    ForgetCalls();
    SetP32(o9::kTpNotice, 0);
    doubles.touchFlags = o9::kTouchPressed;
    doubles.touchX = 8 * 20 + 4;
    doubles.touchY = 8 * 20 + 4;
    KeyFrame(0, o9::kKeyR);
    EXPECT_EQ(UiSounds(), std::vector<u32>{kSoundRefused});
    EXPECT_EQ(P32(o9::kTpNotice), 120);
    EXPECT_EQ(P32(o9::kTpCurrent), -1) << "no player step";
    // Otherwise the player's keys work.
    SetP32(o9::kTpCurrent, 0);
    KeyFrame(0, o9::kKeyR);
    EXPECT_EQ(P32(o9::kTpCurrent), 1);
    // START closes; the panel ends cancelled, never decided.
    ForgetCalls();
    KeyFrame(kInStart);
    EXPECT_EQ(UiSounds(), std::vector<u32>{kSoundConfirm});
    EXPECT_EQ(State(), 3u);
    for (int frame = 0; frame < 4; frame++) Frame();
    EXPECT_EQ(State(), 4u);
    EXPECT_EQ(Status(), kStatusCancelled);
    EXPECT_EQ(CallChanging(Ov9PanelIsOpen_routine, {id}, {}), 0u);
}

TEST_F(Ov9MessagePanelTest, WithTheLidClosedOnlyThePlayersShouldersAct) {
    Open(0, kFlags);
    Frame();
    SetP32(o9::kTpCurrent, 0);
    // A refused touch leaves its snapshot in the frame's stack area.
    doubles.touchFlags = o9::kTouchPressed;
    KeyFrame(0);
    ASSERT_EQ(P32(o9::kTpNotice), 120);
    SetP32(o9::kTpNotice, 0);
    Lid(true);
    ForgetCalls();
    // Were input read, these keys would be refused or close the panel.
    KeyFrame(kInStart | kInA, o9::kKeyR | o9::kKeyStart);
    EXPECT_EQ(doubles.keys.size(), 1u) << "no input is read while the lid is closed";
    EXPECT_EQ(State(), 2u);
    EXPECT_EQ(P32(o9::kTpNotice), 0) << "the old touch does not count";
    EXPECT_EQ(P32(o9::kTpCurrent), 1) << "R reaches the player";
    EXPECT_EQ(P8(o9::kTpLocked), 0u) << "START does not";
    EXPECT_EQ(UiSounds(), std::vector<u32>{kSoundConfirm});
    EXPECT_EQ(displays, (std::vector<Display>{{o9::kDisplayPanel, kPlayer}}));
}

TEST_F(Ov9MessagePanelTest, FreeGivesTheObjectBackWithoutTellingOverlayOne) {
    Open(0, kFlags);
    Frame();
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov9PanelFree_routine, {id});
    // The player's record is left alone; the slot and the blocks are the window routines'.
    watch.ExpectChangesWithin({{kPlayer, kPlayer + o9::kTpSize}}, {});
    EXPECT_TRUE(displays.empty());
    const auto freed = CallsTo(MemFree_routine.address);
    ASSERT_EQ(freed.size(), 2u) << "the object, then the window's content buffer";
    EXPECT_EQ(freed[0].r0, object);
    EXPECT_EQ(SlotState(id), 0u);
}

} // namespace
} // namespace message_panel_test
