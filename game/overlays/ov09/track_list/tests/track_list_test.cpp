// The track list window on the real window module and list core, with the
// real track player behind it: the creator's names, sizing and cursor, the
// frames from opening through input (A, B, X, touched rows, the lock) to the
// close, the row colours, and the id routines. Texts come from the window
// fixture's text doubles; the row formatter is modelled here.
#include <functional>
#include <string>
#include <vector>

#include "game/main/windows/tests/window_fixture.h"
#include "game/tests/fixture/music_player.h"

namespace track_list_test {
namespace {
using namespace wintest;
using namespace ov09test;
namespace o9 = ov09;

// The frame handler the default template names.
const u32 kHandler = Ov9TrackMenuUpdate_routine.address;

constexpr u32 kDefaultTemplate = kScratch + 0x100, kCallerTemplate = kScratch + 0x120, kBlock = kScratch + 0x200,
              kMarks = kScratch + 0x400;
constexpr u32 kTitleFlags = 0x1111, kRowFlags = 0x2222;
constexpr u32 kBase = kFlagConfirm | kFlagCancel | kFlagSounds;

// Title and sound ids are unsigned halfwords: a title, a sound and the terminator's sound past the sign bit.
const std::vector<Track> kTracks = {{101, 0x51}, {102, 0}, {103, 0x53}, {104, 0x8054}, {0x8001, 0x55}};
constexpr u16 kEndSound = 0x8077;

class Ov9TrackListTest : public WithPlayer<WindowTest> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        SetUpPlayer();
        UseRealListCore();
        PlantTracks(kTracks, kEndSound);
        Template(20, 20, 0, 0, 0, -1, kHandler, 0, kDefaultTemplate);
        Plant32(o9::kTmTemplatePool, kDefaultTemplate);
        Plant32(o9::kTmWord0Pool, Ov9TrackMenuUpdate_routine.address);
        Plant32(o9::kTmFormatPool, kTitleFlags);
        Plant32(o9::kTmRowFormatPool, kRowFlags);
        Plant32(o9::kTmTouchRowPool, o9::kTouchPressed);
        Fill(kBlock, kParamsSize, 0);
        // Titles as "T<id>"; a row as "<number>:<title>" from the parameter
        // block's number word +36 and text word +56.
        Fake(TextFormatById_routine.address, [](u32* r) {
            const u32 block = fen::StackArg(0);
            EXPECT_EQ(r[1], 256u);
            if (r[2] == o9::kTmRowText) {
                EXPECT_EQ(r[3], kRowFlags);
                PutGuestText(r[0],
                             std::to_string(RecompRead32(block + 36)) + ":" + GuestText(RecompRead32(block + 56)));
            } else {
                EXPECT_EQ(r[3], kTitleFlags);
                EXPECT_EQ(block, 0u);
                PutGuestText(r[0], "T" + std::to_string(r[2]));
            }
        });
    }
    u32 Open(u32 tpl, u32 flags, u32 block, s32 rows) {
        id = Call(Ov9TrackMenuCreate_routine, {tpl, flags, block, kPlayer}, {static_cast<u32>(rows)}).r0;
        object = Peek32(Slot(id) + kSlotObject);
        menu = object + o9::kKoMenu;
        return id;
    }
    u32 State() { return Peek32(object + o9::kTmState); }
    // The width of the menu's state and keys words, its flags and the slot's result word.
    std::function<u32(u32)> MenuWidths() {
        return [o = object, result = Slot(id) + o9::kSlotResult](u32 a) -> u32 {
            if (a == result) return 4;
            if (a == o + o9::kTmNames || a == o + o9::kTmState || a == o + o9::kTmKeys) return 4;
            return a == o + o9::kTmDecided || a == o + o9::kTmCancelled ? 1 : 0;
        };
    }
    // Every store of the menu's own to those fields at their widths.
    void ExpectMenuWidths(MemoryWatch& watch) { ov09test::ExpectMenuWidths(watch, MenuWidths()); }
    // One frame; unless the test watches it, the menu's state and keys words, its flags and the
    // slot's result stored at their widths (a state stored as a halfword keeps the old word's top).
    void Frame() {
        if (object == 0 || nds->openWatches != 0) return WithPlayer<WindowTest>::Frame();
        MemoryWatch watch = WatchMemory();
        WithPlayer<WindowTest>::Frame();
        ExpectMenuWidths(watch);
        ExpectWindowSystemWidths(watch);
    }
    u32 Status() { return Peek32(Slot(id) + kSlotStatus); }
    s32 MenuField(u32 off) { return static_cast<s32>(Peek32(menu + off)); }
    // One frame with a window input word and the pad keys.
    void KeyFrame(u32 windowKeys, u32 pad = 0) {
        Press(pad);
        doubles.keys.push_back(windowKeys);
        Frame();
    }
    std::vector<Drawn> Rows() {
        std::vector<Drawn> out;
        for (const Drawn& d : doubles.drawn)
            if (d.routine == TextDrawStringB_routine.address) out.push_back(d);
        return out;
    }
    u32 Selected() { return Call(MenuSelectedIndexGet_routine, {menu}).r0; }
    u32 Result() { return Call(Ov9TrackMenuResult_routine, {id}).r0; }

    u32 id = 0, object = 0, menu = 0;
};

TEST_F(Ov9TrackListTest, CreationFormatsTheTitlesAndSizesTheWindow) {
    struct Case {
        const char* what;
        bool caller, block;
        s32 rows;
        s32 current;
        u32 cursor, perPage;
        u32 tplWidth;      // the caller's template's, in tiles (0: sized from the titles)
        u32 width, height; // tiles
    };
    // clang-format off
    const Case cases[] = {
        {"default template, all rows", false, false, 0, 3, 3, 5, 0, 7, 9},
        {"caller's template and block, three rows", true, true, 3, 4, 4, 3, 10, 10, 6},
        {"caller's template with no width beside its height", true, true, 0, 4, 4, 5, 0, 7, 6},
        {"no current track", false, true, -2, -1, 0, 5, 0, 7, 9},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Through(MenuListWidthTiles_routine.address, &MenuListWidthTiles);
        SetP32(o9::kTpCurrent, c.current);
        SetP32(o9::kTpButton1, 3);
        Template(4, 5, c.tplWidth, 6, 0, -1, 0xBEEF, 0, kCallerTemplate);
        for (u32 i = 4; i < kParamsSize; i += 4) Plant32(kBlock + i, 0);
        const u32 flags = kBase;
        fentest::MemoryWatch watch = WatchMemory();
        Open(c.caller ? kCallerTemplate : 0, flags, c.block ? kBlock : 0, c.rows);
        // The player's timers reset, the templates and the parameter block read only.
        std::vector<fentest::ChangedBytes> timers;
        for (u32 off : {o9::kTpButton1, o9::kTpButton2, o9::kTpNotice, o9::kTpKeyGuard, o9::kTpWord48})
            timers.push_back(fentest::ZerosAt(kPlayer + off, 4));
        watch.ExpectChangesWithin({{kPlayer, kPlayer + o9::kTpSize},
                                   {kDefaultTemplate, kDefaultTemplate + kTplSize},
                                   {kCallerTemplate, kCallerTemplate + kTplSize},
                                   {kBlock, kBlock + kParamsSize}},
                                  timers);
        ExpectMenuWidths(watch);
        const u32 kept = flags | o9::kMfTrackList | (c.caller ? 0 : o9::kMfDefaultAnchors);

        const u32 names = Peek32(object + o9::kTmNames);
        const u32 s = Slot(id);
        // Width from the widest title ("T32769": 36 pixels, 16 more: 7 tiles;
        // no title or footer flag) unless given; the height from the list
        // core's row count; default anchors at (20, 20).
        const u32 w = c.width;
        const bool sized = !c.caller || c.tplWidth == 0;
        ExpectCallsTo(MenuListWidthTiles_routine,
                      sized ? std::vector<fentest::ArgList>{{kept, c.block ? kBlock : 0, 36 + 16}}
                            : std::vector<fentest::ArgList>{});
        // (size, kind): five titles and a terminator of 260 bytes each, the 428-byte object, then the
        // window's content, 64 bytes a tile.
        ExpectCallsTo(MemAlloc_routine, {{6 * 260, 8}, {428, 8}, {w * c.height * 64, 8}});
        for (u32 i = 0; i < 5; i++) {
            EXPECT_EQ(GuestText(names + i * o9::kItemSize), "T" + std::to_string(kTracks[i].title));
            EXPECT_EQ(Peek32(names + i * o9::kItemSize + o9::kItemValue), kTracks[i].sound);
        }
        EXPECT_EQ(Peek8(names + 5 * o9::kItemSize), 0u);
        EXPECT_EQ(Peek32(names + 5 * o9::kItemSize + o9::kItemValue), kEndSound) << "the terminator's sound";
        // Each title formatted by id into its item, (item, 256, title id, flags, no block); each item
        // measured when the width comes from the titles.
        std::vector<fentest::ArgList> titles, measured;
        for (u32 i = 0; i < 5; i++) {
            titles.push_back({names + i * o9::kItemSize, 256, kTracks[i].title, kTitleFlags, 0});
            if (sized) measured.push_back({names + i * o9::kItemSize});
        }
        ExpectCallsTo(TextFormatById_routine, titles);
        ExpectCallsTo(Veneer265a8_routine, measured);

        EXPECT_EQ(Peek32(object + o9::kKoWord0), Ov9TrackMenuUpdate_routine.address);
        EXPECT_EQ(Peek32(object + o9::kKoPlayer), kPlayer);
        EXPECT_EQ(Peek32(object + o9::kKoFlags), kept);
        EXPECT_EQ(Peek32(object + o9::kKoCursor), c.cursor);
        EXPECT_EQ(State(), 0u);
        EXPECT_EQ(Peek8(object + o9::kTmDecided), 0u);
        EXPECT_EQ(Peek8(object + o9::kTmCancelled), 0u);
        EXPECT_EQ(P32(o9::kTpButton1), 0) << "the player's timers are reset";

        EXPECT_EQ(Peek32(s + kTplRoutine), Ov9TrackMenuUpdate_routine.address);
        EXPECT_EQ(Peek32(s + kSlotObject), object);
        EXPECT_EQ(Peek8(s + kTplWidth), w);
        EXPECT_EQ(Peek8(s + kTplHeight), c.height);
        if (c.caller) {
            EXPECT_EQ(Peek8(s + kTplX), 4u);
            EXPECT_EQ(Peek8(s + kTplY), 5u);
            EXPECT_EQ(Peek8(s + kTplHeight), 6u);
        } else {
            EXPECT_EQ(Peek8(s + kTplX), 20u - w);
            EXPECT_EQ(Peek8(s + kTplY), 20u - Peek8(s + kTplHeight));
        }
        EXPECT_EQ(MenuField(kListItemCount), 5);
        EXPECT_EQ(MenuField(kListRowsPerPage), static_cast<s32>(c.perPage));
        EXPECT_EQ(MenuField(kListTop), 8 * Peek8(s + kTplY));
        EXPECT_EQ(Selected(), c.cursor) << "the list starts on the current track";
        EXPECT_EQ(Peek32(kCallerTemplate), 0xBEEFu) << "the caller's template is not written";
    }
}

TEST_F(Ov9TrackListTest, FramesTakeTheAnswerAndClose) {
    struct Case {
        const char* what;
        u32 flags, keys;
        bool locked;
        u8 mark; // row 2's attribute byte: bit 0 = cannot be chosen
        std::vector<u32> sounds;
        u32 state, status;           // after the input frame
        u32 finalState, finalStatus; // once nothing changes
        u32 result;
    };
    constexpr u32 kRun = kStatusChoosing, kChosen = kStatusChosen, kCancelled = kStatusCancelled;
    // clang-format off
    const Case cases[] = {
        {"A decides", kBase, kInA, false, 0, {kSoundConfirm}, 5, kChosen, 7, kChosen, 2},
        {"A without its sound", kBase | o9::kMfNoConfirmSound, kInA, false, 0, {}, 5, kChosen, 7, kChosen, 2},
        {"A on a row that cannot be chosen", kBase, kInA, false, 1, {kSoundRefused}, 4, kRun, 4, kRun, 0},
        {"A while locked", kBase, kInA, true, 0, {kSoundRefused}, 4, kRun, 4, kRun, 0},
        {"B cancels", kBase, kInB, false, 0, {kSoundCancel}, 5, kCancelled, 7, kCancelled, 0xFFFFFFFF},
        {"B while locked", kBase, kInB, true, 0, {kSoundRefused}, 4, kRun, 4, kRun, 0},
        {"A, kept on screen", kBase | o9::kMfKeep, kInA, false, 0, {kSoundConfirm}, 5, kChosen, 8, kChosen, 2},
        {"B, kept on screen flag", kBase | o9::kMfKeep, kInB, false, 0, {kSoundCancel}, 5, kCancelled, 7, kCancelled, 0xFFFFFFFF},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Fill(kMarks, 8, 0);
        Put8(kMarks + 2, c.mark);
        Plant32(kBlock + kParAttributes, kMarks);
        Open(0, c.flags | kFlagAttributes, kBlock, 0);
        Frame();
        ASSERT_EQ(State(), 4u) << "opened and drawn in one frame";
        EXPECT_EQ(Status(), kRun);
        EXPECT_EQ(Rows().size(), 5u);
        Call(MenuListSetIndex_routine, {menu, 2});
        SetP8(o9::kTpLocked, c.locked ? 1 : 0);
        ForgetCalls();
        KeyFrame(c.keys);
        EXPECT_EQ(UiSounds(), c.sounds);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(P32(o9::kTpChosen), 2) << "the player follows the cursor";
        EXPECT_EQ(P32(o9::kTpNotice), c.locked ? 120 : 0);
        EXPECT_EQ(Peek32(object + o9::kTmKeys), c.state == 5 ? c.keys : 0u);
        ASSERT_FALSE(displays.empty());
        EXPECT_EQ(displays.back(), (Display{o9::kDisplayTrackList, kPlayer}));
        for (int frame = 0; frame < 10; frame++) Frame();
        EXPECT_EQ(State(), c.finalState);
        EXPECT_EQ(Status(), c.finalStatus);
        EXPECT_EQ(Result(), c.result);
        EXPECT_EQ(Call(Ov9TrackMenuIsOpen_routine, {id}).r0, c.finalState >= 7 ? 0u : 1u);
        if (c.finalState == 7) {
            EXPECT_EQ(displays.back(), (Display{o9::kDisplayNone, 0}));
        }
    }
}

TEST_F(Ov9TrackListTest, XDecidesOnARowThatCanBeChosen) {
    for (bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "a row marked as not choosable" : "a plain row");
        SetUp();
        Put8(kMarks + 3, marked ? 1 : 0);
        Plant32(kBlock + kParAttributes, kMarks);
        Open(0, kBase | kFlagAttributes, kBlock, 0);
        Frame();
        Call(MenuListSetIndex_routine, {menu, 3});
        ForgetCalls();
        KeyFrame(0, o9::kKeyX);
        EXPECT_EQ(UiSounds(), std::vector<u32>{marked ? kSoundRefused : kSoundConfirm});
        EXPECT_EQ(State(), marked ? 4u : 5u);
        EXPECT_EQ(Status(), marked ? kStatusChoosing : kStatusChosen);
        EXPECT_TRUE(Started().empty()) << "the window decides what X means";
        if (!marked) {
            EXPECT_EQ(Result(), 3u);
        }
    }
}

TEST_F(Ov9TrackListTest, ThePlayersKeysRunAndRedrawTheRows) {
    Open(0, kBase, 0, 0);
    Frame();
    SetP32(o9::kTpCurrent, 0);
    SetP8(o9::kTpPlaying, 1);
    SetP32(o9::kTpPlayed, 10);
    activeSound = 0x51;
    doubles.drawn.clear();
    ForgetCalls();
    KeyFrame(0, o9::kKeyR);
    EXPECT_EQ(P32(o9::kTpCurrent), 2) << "row 1 has no sound";
    EXPECT_EQ(Started(), std::vector<u32>{0x53});
    ASSERT_EQ(Rows().size(), 5u) << "the change redraws the list";
    EXPECT_EQ(Rows()[2].style, o9::kColourCurrent);
    EXPECT_EQ(State(), 4u);
    // Y stops and forgets the track once the key guard is over; the list stays open.
    for (int frame = 0; frame < 4; frame++) KeyFrame(0, o9::kKeyY);
    EXPECT_EQ(P8(o9::kTpPlaying), 1u);
    KeyFrame(0, o9::kKeyY);
    EXPECT_EQ(P8(o9::kTpPlaying), 0u);
    EXPECT_EQ(P32(o9::kTpCurrent), -1);
    EXPECT_EQ(State(), 4u);
}

TEST_F(Ov9TrackListTest, ATouchedRowActsAsA) {
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        SetUp();
        Open(0, kBase, 0, 0);
        Frame();
        SetP8(o9::kTpLocked, locked ? 1 : 0);
        // Row 1 lies 14 to 27 pixels below the row origin.
        doubles.touchFlags = o9::kTouchPressed;
        doubles.touchX = MenuField(kListLeft) + 20;
        doubles.touchY = MenuField(kListTop) + MenuField(kListRow0Y) + 20;
        ForgetCalls();
        KeyFrame(0);
        EXPECT_EQ(Selected(), 1u);
        EXPECT_EQ(State(), locked ? 4u : 5u);
        EXPECT_EQ(UiSounds(), std::vector<u32>{locked ? kSoundRefused : kSoundConfirm});
        EXPECT_EQ(P32(o9::kTpNotice), locked ? 120 : 0);
    }
}

TEST_F(Ov9TrackListTest, RowsAreDrawnInTheirColours) {
    // Rows 1 and 3 marked; row 3 is also the current track.
    for (u32 i = 0; i < 5; i++) Put8(kMarks + i, i == 1 || i == 3 ? 2 : 0);
    Plant32(kBlock + kParAttributes, kMarks);
    SetP32(o9::kTpCurrent, 3);
    Open(0, kBase | kFlagAttributes, kBlock, 0);
    doubles.drawn.clear();
    Through(WindowRewind_routine.address, &WindowRewind);
    ForgetCalls();
    Frame();
    // The clear and the finished rows both rewind the list's own window.
    ExpectCallsTo(WindowRewind_routine, {{id}, {id}});
    const std::vector<Drawn> rows = Rows();
    ASSERT_EQ(rows.size(), 5u);
    const u32 colours[5] = {o9::kColourRow, o9::kColourMarked, o9::kColourRow, o9::kColourCurrent, o9::kColourRow};
    for (u32 i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].window, id);
        EXPECT_EQ(rows[i].x, 13);
        EXPECT_EQ(rows[i].y, static_cast<s32>(Call(MenuListRowY_routine, {menu, i}).r0));
        EXPECT_EQ(rows[i].text, std::to_string(i + 1) + ":T" + std::to_string(kTracks[i].title));
        EXPECT_EQ(rows[i].style, colours[i]);
    }
    // Whole: each row formatted into one text buffer with one parameter block, both on the frame,
    // (text, 256, row text id, flags, block); then drawn (window, x, y, text, colour).
    const auto formats = CallsTo(TextFormatById_routine.address);
    ASSERT_EQ(formats.size(), 5u);
    const u32 text = formats[0].r0, params = formats[0].stack[0];
    EXPECT_EQ(text, params + text::kParamBlockSize) << "the text right after the block";
    std::vector<fentest::ArgList> formatCalls, drawCalls;
    for (u32 i = 0; i < 5; i++) {
        formatCalls.push_back({text, 256, o9::kTmRowText, kRowFlags, params});
        drawCalls.push_back({id, 13, Call(MenuListRowY_routine, {menu, i}).r0, text, colours[i]});
    }
    ExpectCallsTo(TextFormatById_routine, formatCalls);
    ExpectCallsTo(TextDrawStringB_routine, drawCalls);
    // Without the marks flag no row is marked.
    SetUp();
    Plant32(kBlock + kParAttributes, kMarks);
    Open(0, kBase, kBlock, 0);
    Frame();
    for (const Drawn& d : Rows()) EXPECT_EQ(d.style, o9::kColourRow);
}

TEST_F(Ov9TrackListTest, TheIdRoutines) {
    Open(0, kBase | o9::kMfNoInteraction, 0, 0);
    Frame();
    EXPECT_EQ(State(), 8u) << "no interaction: decided once drawn";
    EXPECT_EQ(Status(), kStatusChosen);
    EXPECT_EQ(CallChanging(Ov9TrackMenuIsOpen_routine, {id}, {}), 0u);
    // Reopened it runs again, interactive now (the list's touch state as the list core resets it).
    Put8(object + o9::kTmDecided, 0x81);
    Put8(object + o9::kTmCancelled, 0x83);
    const u32 flags = Peek32(object + o9::kKoFlags) & ~o9::kMfNoInteraction;
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov9TrackMenuReopen_routine, {id});
        watch.ExpectChanges(
            watch.AsLeftWithin({{menu, object + o9::kKoFlags}}) +
            std::vector{fentest::At32(object + o9::kTmState, 1), fentest::At8(object + o9::kTmDecided, 0),
                        fentest::At8(object + o9::kTmCancelled, 0), fentest::At32(object + o9::kKoFlags, flags)});
        ExpectMenuWidths(watch);
    }
    EXPECT_EQ(CallChanging(Ov9TrackMenuResult_routine, {id}, {}), 0u);
    Frame();
    EXPECT_EQ(State(), 2u);
    Frame();
    EXPECT_EQ(State(), 4u);
    // Closing decides without the highlight; the window's slot and the list as the window module leaves them.
    Put8(object + o9::kTmCancelled, 0x83);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov9TrackMenuClose_routine, {id});
        watch.ExpectChanges(watch.AsLeftWithin({{Slot(id), Slot(id) + kSlotSize}, {menu, object + o9::kKoFlags}}) +
                            std::vector{fentest::At8(object + o9::kTmDecided, 1),
                                        fentest::At8(object + o9::kTmCancelled, 0),
                                        fentest::At32(object + o9::kTmState, 5)});
        ExpectMenuWidths(watch);
    }
    EXPECT_EQ(Status(), kStatusChosen);
    EXPECT_EQ(CallChanging(Ov9TrackMenuResult_routine, {id}, {}), Selected());
    for (int frame = 0; frame < 4; frame++) Frame();
    EXPECT_EQ(State(), 7u);
    // Freeing clears overlay 1's display and gives both blocks back.
    const u32 names = Peek32(object + o9::kTmNames);
    ForgetCalls();
    CallWithinWindows(Ov9TrackMenuFree_routine, {id});
    EXPECT_EQ(displays, (std::vector<Display>{{o9::kDisplayNone, 0}}));
    std::vector<u32> freed;
    for (const fentest::Call& c : CallsTo(MemFree_routine.address)) freed.push_back(c.r0);
    ASSERT_GE(freed.size(), 2u) << "and the window's content buffer after them";
    EXPECT_EQ(freed[0], names);
    EXPECT_EQ(freed[1], object);
    EXPECT_EQ(SlotState(id), 0u) << "the window is closed";
}

} // namespace
} // namespace track_list_test
