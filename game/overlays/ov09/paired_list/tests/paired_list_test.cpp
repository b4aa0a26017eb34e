// The paired-list window on the real window module and list core, with the
// real track player: the two names buffers and the initial row by value,
// the labels and values that follow the player's playing flag, row 3 under
// the lock, the close routine's states, cancelling and keeping.
#include <functional>
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "game/main/windows/tests/window_fixture.h"
#include "game/tests/fixture/music_player.h"

namespace paired_list_test {
namespace {
using namespace wintest;
using namespace ov09test;
namespace o9 = ov09;

// The frame handler the default template names.
const u32 kHandler = Ov9PairMenuUpdate_routine.address;

constexpr u32 kDefaultTemplate = kScratch + 0x100, kCallerTemplate = kScratch + 0x120, kBlock = kScratch + 0x200,
              kMarks = kScratch + 0x400, kListA = kScratch + 0x500, kListB = kScratch + 0x600;
constexpr u32 kBase = kFlagConfirm | kFlagCancel | kFlagSounds;
// Values past a halfword, and list A's first text with a zero low byte: each is read whole.
constexpr u32 kValueA = 0x701A0, kValueB = 0x701B0, kEndA = 0x700EA, kEndB = 0x700EB;
constexpr u32 kTextA = 0x100, kTextB = 3001;

class Ov9PairedListTest : public WithPlayer<WindowTest> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        SetUpPlayer();
        UseRealListCore();
        PlantTracks({{101, 0x51}, {102, 0x52}});
        Template(20, 20, 0, 0, 0, -1, kHandler, 0, kDefaultTemplate);
        Plant32(o9::kPmTemplatePool, kDefaultTemplate);
        Plant32(o9::kPmWord0Pool, Ov9PairMenuUpdate_routine.address);
        Plant32(o9::kPmTouchRowPool, o9::kTouchPressed);
        Fill(kBlock, kParamsSize, 0);
        // List A: texts 256..259, values kValueA + row; list B: texts 3001..3004 (wider), kValueB + row.
        PlantList(kListA, kTextA, kValueA, kEndA);
        PlantList(kListB, kTextB, kValueB, kEndB);
    }
    void PlantList(u32 at, u32 text, u32 value, u32 end) {
        for (u32 i = 0; i < 4; i++) {
            Put16(at + 8 * i, text + i);
            Put16(at + 8 * i + 2, 0xCCCC);
            Plant32(at + 8 * i + 4, value + i);
        }
        Put16(at + 32, 0);
        Plant32(at + 36, end);
    }
    u32 Open(u32 tpl, u32 flags, u32 block) {
        id = Call(Ov9PairMenuCreate_routine, {tpl, flags, block, kPlayer}, {kListA, kListB}).r0;
        object = Peek32(Slot(id) + kSlotObject);
        menu = object + o9::kKoMenu;
        return id;
    }
    u32 State() { return Peek32(object + o9::kPmState); }
    // The width of the menu's state and keys words, its flags and the slot's result word.
    std::function<u32(u32)> MenuWidths() {
        return [o = object, result = Slot(id) + o9::kSlotResult](u32 a) -> u32 {
            if (a == result) return 4;
            if (a == o + o9::kPmNamesA || a == o + o9::kPmNamesB || a == o + o9::kPmState || a == o + o9::kPmKeys)
                return 4;
            return a == o + o9::kPmDecided || a == o + o9::kPmCancelled ? 1 : 0;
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
    void KeyFrame(u32 windowKeys, u32 pad = 0) {
        Press(pad);
        doubles.keys.push_back(windowKeys);
        Frame();
    }
    std::vector<std::string> RowTexts() {
        std::vector<std::string> out;
        for (const Drawn& d : doubles.drawn)
            if (d.routine == TextDrawStringB_routine.address) out.push_back(d.text);
        return out;
    }
    u32 Result() { return Call(Ov9PairMenuResult_routine, {id}).r0; }
    u32 Selected() { return Call(MenuSelectedIndexGet_routine, {menu}).r0; }

    u32 id = 0, object = 0, menu = 0;
};

TEST_F(Ov9PairedListTest, CreationFillsBothBuffersAndFindsTheRowByValue) {
    struct Case {
        const char* what;
        u32 flags, word0;
        u32 cursor;
    };
    // clang-format off
    const Case cases[] = {
        {"by value, second list", kBase | o9::kMfByValue, kValueB + 2, 2},
        {"by value, the last match wins", kBase | o9::kMfByValue, kValueA + 3, 3},
        {"by value, no match", kBase | o9::kMfByValue, 0x999, 0},
        {"not by value", kBase, kValueB + 2, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Plant32(kListB + 8 * 3 + 4, kValueA + 3); // row 3's second value equals row 3's first
        Plant32(kListB + 8 * 1 + 4, kValueA + 3); // and so does row 1's
        Plant32(kBlock, c.word0);
        fentest::MemoryWatch watch = WatchMemory();
        Open(0, c.flags, kBlock);
        const u32 a = Peek32(object + o9::kPmNamesA), b = Peek32(object + o9::kPmNamesB);
        // The object's whole record: the block copied with the cursor over its first word, the names
        // buffers, the state and flags cleared; the menu's own bytes are MenuListInit's (its tests check them).
        std::vector<u8> params = Bytes(kBlock, kParamsSize);
        params[0] = static_cast<u8>(c.cursor), params[1] = params[2] = params[3] = 0;
        watch.ExpectChangesWithin({{object, object + o9::kPmSize}},
                                  std::vector<fentest::ChangedBytes>{
                                      {object, std::vector<u8>(o9::kPmSize, 0xA5)}, // the allocator's fill
                                      fentest::At32(object + o9::kKoWord0, Ov9PairMenuUpdate_routine.address),
                                      fentest::At32(object + o9::kKoPlayer, kPlayer),
                                      fentest::At32(object + o9::kKoFlags, c.flags | o9::kMfDefaultAnchors),
                                      {object + o9::kKoParams, params},
                                      fentest::At32(object + o9::kPmNamesA, a),
                                      fentest::At32(object + o9::kPmNamesB, b),
                                      fentest::At32(object + o9::kPmState, 0),
                                      fentest::At8(object + o9::kPmDecided, 0),
                                      fentest::At8(object + o9::kPmCancelled, 0),
                                      fentest::At32(object + o9::kPmKeys, 0),
                                      fentest::At8(object + o9::kPmKeepOnCancel, 0)} +
                                      watch.AsLeftWithin({{object + o9::kKoMenu, object + o9::kKoFlags}}));
        ExpectMenuWidths(watch);
        for (u32 i = 0; i < 4; i++) {
            EXPECT_EQ(GuestText(a + i * o9::kItemSize), "T" + std::to_string(kTextA + i));
            EXPECT_EQ(GuestText(b + i * o9::kItemSize), "T" + std::to_string(kTextB + i));
            EXPECT_EQ(Peek32(a + i * o9::kItemSize + o9::kItemValue), kValueA + i);
            EXPECT_EQ(Peek32(b + i * o9::kItemSize + o9::kItemValue),
                      Peek32(kListB + 8 * i + 4)); // rows 1 and 3 replanted
        }
        // Each list's texts copied by id into its buffer's items, then every item of both measured.
        std::vector<fentest::ArgList> copies, widths;
        for (u32 list : {a, b})
            for (u32 i = 0; i < 4; i++) {
                copies.push_back({list + i * o9::kItemSize, (list == a ? kTextA : kTextB) + i}); // (item, text id)
                widths.push_back({list + i * o9::kItemSize});
            }
        ExpectCallsTo(TextCopyByIdVeneer_routine, copies);
        ExpectCallsTo(Veneer265a8_routine, widths);
        EXPECT_EQ(Peek8(a + 4 * o9::kItemSize), 0u);
        EXPECT_EQ(Peek32(a + 4 * o9::kItemSize + o9::kItemValue), kEndA);
        EXPECT_EQ(Peek32(b + 4 * o9::kItemSize + o9::kItemValue), kEndB);
        // Sized from the wider second list ("T3001": 30 pixels, 16 more: 6 tiles; no title or footer flag).
        const u32 w = 6;
        // (size, kind): both name lists of four titles and a terminator, the 436-byte object, then the
        // window's content, 64 bytes a tile.
        ExpectCallsTo(MemAlloc_routine, {{5 * o9::kItemSize, 8},
                                         {5 * o9::kItemSize, 8},
                                         {o9::kPmSize, 8},
                                         {w * Peek8(Slot(id) + kTplHeight) * 64, 8}});
        EXPECT_EQ(Peek8(Slot(id) + kTplWidth), w);
        EXPECT_EQ(Peek8(Slot(id) + kTplX), 20u - w);
        EXPECT_EQ(static_cast<s32>(Peek32(menu + kListItemCount)), 4);
    }
    // A caller's template keeps its size and place; only its word 0 is replaced.
    SetUp();
    Template(3, 4, 9, 5, 0, -1, 0xBEEF, 0, kCallerTemplate);
    Open(kCallerTemplate, kBase, 0);
    EXPECT_EQ(Peek32(Slot(id) + kTplRoutine), Ov9PairMenuUpdate_routine.address);
    EXPECT_EQ(Peek8(Slot(id) + kTplX), 3u);
    EXPECT_EQ(Peek8(Slot(id) + kTplWidth), 9u);
    EXPECT_EQ(Peek8(Slot(id) + kTplHeight), 5u);
    EXPECT_EQ(Peek32(object + o9::kKoFlags), kBase);
}

TEST_F(Ov9PairedListTest, LabelsAndValuesFollowThePlayingFlag) {
    for (int playing : {0, 1}) {
        SCOPED_TRACE(playing ? "playing" : "stopped");
        SetUp();
        Open(0, kBase, 0);
        Frame();
        ASSERT_EQ(State(), 3u);
        Call(MenuListSetIndex_routine, {menu, 1});
        // X starts the current track, which switches the labels at once.
        SetP32(o9::kTpCurrent, playing ? 0 : -1);
        doubles.drawn.clear();
        KeyFrame(0, playing ? o9::kKeyX : 0);
        if (playing) {
            EXPECT_EQ(Started(), std::vector<u32>{0x51});
        }
        doubles.drawn.clear();
        Through(WindowRewind_routine.address, &WindowRewind);
        ForgetCalls();
        SetP8(o9::kTpLocked, 1); // the playing flag's neighbour set: the flag is read as its byte alone
        fentest::MemoryWatch drawn = WatchMemory();
        Call(Ov9PairMenuDraw_routine, {Slot(id)});
        // The clear and the finished rows both rewind the menu's own window.
        ExpectCallsTo(WindowRewind_routine, {{id}, {id}});
        // The rows are drawn from the window's object, which stays as it was apart from the
        // menu's own list core (its routines' bytes).
        drawn.ExpectChangesWithin({{object, object + o9::kPmSize}, {kPlayer, kPlayer + o9::kTpSize}},
                                  drawn.AsLeftWithin({{object + o9::kKoMenu, object + o9::kKoFlags}}));
        ExpectMenuWidths(drawn);
        const std::vector<std::string> want = playing ? std::vector<std::string>{"T3001", "T3002", "T3003", "T3004"}
                                                      : std::vector<std::string>{"T256", "T257", "T258", "T259"};
        EXPECT_EQ(RowTexts(), want);
        // Each row in the menu's own window at x 13 on its own line.
        std::vector<std::tuple<u32, s32, s32>> places, wantPlaces;
        for (const Drawn& d : doubles.drawn)
            if (d.routine == TextDrawStringB_routine.address) places.push_back({d.window, d.x, d.y});
        for (u32 i = 0; i < 4; i++)
            wantPlaces.push_back({id, 13, static_cast<s32>(Call(MenuListRowY_routine, {menu, i}).r0)});
        EXPECT_EQ(places, wantPlaces);
        // (window, x, y, the item of the buffer on show, colour) row by row.
        const u32 shownNames = Peek32(object + (playing ? o9::kPmNamesB : o9::kPmNamesA));
        std::vector<fentest::ArgList> rowCalls;
        for (u32 i = 0; i < 4; i++)
            rowCalls.push_back(
                {id, 13, Call(MenuListRowY_routine, {menu, i}).r0, shownNames + i * o9::kItemSize, o9::kColourRow});
        ExpectCallsTo(TextDrawStringB_routine, rowCalls);
        // The key lock off for the A press, which it would hold back; set again beside the flag
        // the result reads.
        SetP8(o9::kTpLocked, 0);
        KeyFrame(kInA);
        ASSERT_EQ(State(), 4u);
        SetP8(o9::kTpLocked, 1);
        EXPECT_EQ(Result(), playing ? kValueB + 1 : kValueA + 1);
        // Stopping the player after the decision switches the value too.
        SetP8(o9::kTpPlaying, playing ? 0 : 1);
        EXPECT_EQ(Result(), playing ? kValueA + 1 : kValueB + 1);
    }
}

TEST_F(Ov9PairedListTest, RowThreeCanBeChosenWhileLocked) {
    for (u32 row : {2u, 3u}) {
        SCOPED_TRACE(row);
        SetUp();
        Open(0, kBase, 0);
        Frame();
        Call(MenuListSetIndex_routine, {menu, row});
        SetP8(o9::kTpLocked, 1);
        ForgetCalls();
        KeyFrame(kInA);
        EXPECT_EQ(UiSounds(), std::vector<u32>{row == 3 ? kSoundConfirm : kSoundRefused});
        EXPECT_EQ(State(), row == 3 ? 4u : 3u);
        EXPECT_EQ(P32(o9::kTpNotice), row == 3 ? 0 : 120);
        // B is refused while locked, whatever the row.
        if (row == 2) {
            KeyFrame(kInB);
            EXPECT_EQ(State(), 3u);
            EXPECT_EQ(UiSounds().back(), kSoundRefused);
        }
    }
}

TEST_F(Ov9PairedListTest, AListThatRefusesToConfirmOnlySoundsTheRefusal) {
    Open(0, kBase, 0);
    Frame();
    Call(MenuListSetIndex_routine, {menu, 2});
    SetP8(o9::kTpLocked, 0);
    Plant32(menu + kListFlags, Peek32(menu + kListFlags) | kFlagRefuseConfirm);
    ForgetCalls();
    KeyFrame(kInA);
    EXPECT_EQ(UiSounds(), std::vector<u32>{kSoundRefused});
    EXPECT_EQ(State(), 3u) << "still choosing";
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(P32(o9::kTpNotice), 0) << "no locked notice";
}

TEST_F(Ov9PairedListTest, ATouchedRowActsAsAOnlyWithTheTouchFlagAndNoKey) {
    struct Case {
        const char* what;
        u32 flags, keys;
        bool decided;
        u32 selected;
    } cases[] = {
        {"touch rows on", kBase, 0, true, 1},
        {"touch rows off", kBase & ~o9::kMfTouchRows, 0, false, 0},
        {"a key in the same frame", kBase, kInDown, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Open(0, c.flags, 0);
        Frame();
        // Row 1 lies 14 to 27 pixels below the row origin.
        doubles.touchFlags = o9::kTouchPressed;
        doubles.touchX = static_cast<s32>(Peek32(menu + kListLeft)) + 20;
        doubles.touchY = static_cast<s32>(Peek32(menu + kListTop) + Peek32(menu + kListRow0Y)) + 20;
        ForgetCalls();
        KeyFrame(c.keys);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(State(), c.decided ? 4u : 3u);
        const std::vector<u32> sounds = UiSounds();
        EXPECT_EQ(std::count(sounds.begin(), sounds.end(), kSoundConfirm), c.decided ? 1 : 0);
        EXPECT_EQ(Result(), c.decided ? kValueA + 1 : 0u);
    }
}

TEST_F(Ov9PairedListTest, CloseActsOnlyInItsThreeStates) {
    for (u32 state = 0; state <= 8; state++) {
        SCOPED_TRACE(state);
        SetUp();
        Open(0, kBase, 0);
        Plant32(object + o9::kPmState, state);
        Plant32(Slot(id) + kSlotStatus, 0x12345678);
        Put8(object + o9::kPmDecided, 0);
        Put8(object + o9::kPmCancelled, 0x81);
        Plant32(object + o9::kPmKeys, 0xA5A4A3A2);
        const bool acts = state == 3 || state == 4 || state == 8;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov9PairMenuClose_routine, {id}).r0, acts ? 1u : 0u);
        if (!acts) {
            watch.ExpectUnchanged();
            continue;
        }
        // The window's slot and the list as the window module leaves them; the status is the decision.
        watch.ExpectChanges(
            watch.AsLeftWithin({{Slot(id), Slot(id) + kSlotSize}, {menu, object + o9::kKoFlags}}) +
            std::vector{fentest::At8(object + o9::kPmDecided, 1), fentest::At8(object + o9::kPmCancelled, 0),
                        fentest::At32(object + o9::kPmKeys, 0), fentest::At32(object + o9::kPmState, 5)});
        ExpectMenuWidths(watch);
        EXPECT_EQ(Status(), kStatusChosen);
    }
}

TEST_F(Ov9PairedListTest, CancelReturnsTheEndRowsValueAndCanKeepTheWindow) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept after a cancel" : "closed");
        SetUp();
        Open(0, kBase, 0);
        Put8(object + o9::kPmKeepOnCancel, keep ? 1 : 0);
        Frame();
        Call(MenuListSetIndex_routine, {menu, 2});
        ForgetCalls();
        KeyFrame(kInB);
        EXPECT_EQ(UiSounds(), std::vector<u32>{kSoundCancel});
        EXPECT_EQ(Status(), kStatusCancelled);
        EXPECT_EQ(Peek32(object + o9::kPmKeys), kInB);
        EXPECT_EQ(Result(), kEndA) << "the row after the last, not the cursor's";
        for (int frame = 0; frame < 10; frame++) Frame();
        EXPECT_EQ(State(), keep ? 8u : 7u);
        EXPECT_EQ(Status(), kStatusCancelled);
        EXPECT_EQ(CallChanging(Ov9PairMenuIsOpen_routine, {id}, {}), 0u);
        if (!keep) {
            EXPECT_EQ(displays.back(), (Display{o9::kDisplayNone, 0}));
        }
    }
    // A decision with the keep flag ends drawn and kept.
    SetUp();
    Open(0, kBase | o9::kMfKeep, 0);
    Frame();
    KeyFrame(kInA);
    for (int frame = 0; frame < 10; frame++) Frame();
    EXPECT_EQ(State(), 8u);
    EXPECT_EQ(Status(), kStatusChosen);
}

TEST_F(Ov9PairedListTest, MarkedRowsAndTheIdRoutines) {
    PlantZero(kMarks, 4); // the other rows unmarked
    Put8(kMarks + 1, 2);
    Plant32(kBlock + kParAttributes, kMarks);
    Open(0, kBase | kFlagAttributes | o9::kMfNoInteraction, kBlock);
    doubles.drawn.clear();
    Frame();
    std::vector<u32> styles;
    for (const Drawn& d : doubles.drawn) styles.push_back(d.style);
    EXPECT_EQ(styles, (std::vector<u32>{o9::kColourRow, o9::kColourMarked, o9::kColourRow, o9::kColourRow}));
    EXPECT_EQ(State(), 8u);
    EXPECT_EQ(Status(), kStatusChosen);
    EXPECT_EQ(displays.back(), (Display{o9::kDisplayPairList, kPlayer}));
    const u32 flags = Peek32(object + o9::kKoFlags);
    Plant32(object + o9::kPmKeys, 0x55555555);
    {
        fentest::MemoryWatch reopened = WatchMemory();
        Call(Ov9PairMenuReopen_routine, {id});
        // In the object: the state back to 1, no decision, no keys, interaction allowed again (the list
        // core's bytes its own routines').
        reopened.ExpectChangesWithin(
            {{object, object + o9::kPmSize}},
            reopened.AsLeftWithin({{object + o9::kKoMenu, object + o9::kKoFlags}}) +
                std::vector{fentest::At32(object + o9::kPmState, 1), fentest::At8(object + o9::kPmDecided, 0),
                            fentest::At8(object + o9::kPmCancelled, 0), fentest::At32(object + o9::kPmKeys, 0),
                            fentest::At32(object + o9::kKoFlags, flags & ~o9::kMfNoInteraction)});
        ExpectMenuWidths(reopened);
    }
    EXPECT_EQ(Result(), 0u);
    Frame();
    EXPECT_EQ(State(), 2u);
    Frame();
    EXPECT_EQ(State(), 3u);
    const u32 a = Peek32(object + o9::kPmNamesA), b = Peek32(object + o9::kPmNamesB);
    ForgetCalls();
    Call(Ov9PairMenuFree_routine, {id});
    EXPECT_EQ(displays, (std::vector<Display>{{o9::kDisplayNone, 0}}));
    std::vector<u32> freed;
    for (const fentest::Call& c : CallsTo(MemFree_routine.address)) freed.push_back(c.r0);
    ASSERT_GE(freed.size(), 3u) << "and the window's content buffer after them";
    EXPECT_EQ(std::vector<u32>(freed.begin(), freed.begin() + 3), (std::vector<u32>{a, b, object}));
    EXPECT_EQ(SlotState(id), 0u);
}

} // namespace
} // namespace paired_list_test
