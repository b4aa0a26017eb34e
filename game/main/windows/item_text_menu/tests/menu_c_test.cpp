// Menu kind C driven frame by frame: rows asked from the text routine at
// each redraw (empty rows keep their place and attribute byte), Y and X
// hand-overs, reported footer arrows, cancels from outside by state, and
// choosing the current row without the highlight wait.
#include <optional>

#include "game/main/windows/tests/window_fixture.h"

namespace menu_c_test {
namespace {

using namespace wintest;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;

constexpr u32 kParams = kScratch + 0x200, kAttributes = kScratch + 0x380;
constexpr u32 kTextRoutine = 0x02190300, kYRoutineC = 0x02190310, kXRoutineC = 0x02190320,
              kSelectRoutineC = 0x02190330;
constexpr u32 kFlags = kFlagConfirm | kFlagCancel | kFlagSounds;
constexpr u32 kStateF = 412, kFinished = 416, kEndKeys = 420;

std::vector<u32> asked;
u32 emptyItem = 99;

class MenuCTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        TakeSlotZero();
        asked.clear();
        emptyItem = 99;
        Plant32(0x0202BBE8, Template(30, 20, 0, 0, 0, -1, 0, 0, kScratch + 0x100));
        Plant32(0x0202BBEC, MenuCUpdate_routine.address);
        Plant32(0x0202C1E0, 2);
        Fill(kParams, kParamsSize, 0);
        Plant32(kParams + kParAttributes, kAttributes);
        Fill(kAttributes, 8, 0);
        Fake(kTextRoutine, [](u32* r) {
            asked.push_back(r[1]);
            if (r[1] == emptyItem) return 0u;
            PutGuestText(r[0], "Row" + std::to_string(r[1]));
            return r[0];
        });
        Spy(kYRoutineC);
        Spy(kXRoutineC);
        Spy(kSelectRoutineC);
    }
    u32 Create(u32 flags = kFlags, u32 count = 4, u32 rows = 4) {
        const u32 tpl = Template(2, 2, 0, 0, 0, -1, 0, 0, kScratch);
        std::optional<fentest::MemoryWatch> watch;
        if (nds->openWatches == 0) watch.emplace(*nds);
        id = Call(MenuCCreate_routine, {tpl, flags, kParams, kTextRoutine}, {count, rows}).r0;
        object = Peek32(Slot(id) + kSlotObject);
        if (watch) ExpectKindWidths(*watch); // the creator's own stores too
        return id;
    }
    void Keys(std::initializer_list<u32> frames) {
        for (u32 k : frames) {
            doubles.keys.push_back(k);
            Frame();
        }
    }
    u32 State() { return Peek32(object + kStateF); }
    // A query of the menu: its answer, and nothing stored.
    u32 Ask(const fen::Routine& routine) { return CallChanging(routine, {id}, {}); }
    // The menu ended from outside: finished, cancelled or not, the end keys, the
    // slot's status and the state.
    std::vector<ChangedBytes> Ended(bool cancelled, u32 keys, u32 state) {
        return {At8(object + kFinished, 1), At8(object + kFinished + 1, cancelled ? 1 : 0),
                At32(object + kEndKeys, keys), At32(object + kStateF, state),
                At32(Slot(id) + kSlotStatus, cancelled ? kStatusCancelled : kStatusChosen)};
    }

    void Frame() { TextMenuFrame(id, object); }
    void ExpectKindWidths(fentest::MemoryWatch& watch) { ExpectTextMenuWidths(watch, id, object); }

    u32 id = 0, object = 0;
};

TEST_F(MenuCTest, RowsComeFromTheTextRoutineAndEmptyRowsKeepTheirPlace) {
    emptyItem = 1;
    Put8(kAttributes + 2, 2); // the third row is dimmed
    const u32 tpl = Template(2, 2, 0, 0, 0, -1, 0, 0, kScratch);
    callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    id = Call(MenuCCreate_routine, {tpl, kFlags | kFlagAttributes, kParams, kTextRoutine}, {4, 4}).r0;
    object = Peek32(Slot(id) + kSlotObject);
    // The window, its entry and the list are their own routines' (their tests check them); the object's
    // fields over the allocator's fill.
    const u32 o = object;
    watch.ExpectChanges(std::vector{ChangedBytes{o, std::vector<u8>(432, 0xA5)}} +
                        watch.AsLeftWithin({{kSlots, kSlots + kSlotCount * kSlotSize},
                                            {kEntries, kEntries + kSlotCount * kEntrySize},
                                            {kGlobals, kGlobals + 96},
                                            {o + kObjList, o + kObjFlags},
                                            {o + 432, kHeapBase + 0x10000}}) +
                        std::vector{At32(o + kObjRoutine, MenuCUpdate_routine.address),
                                    At32(o + kObjFlags, kFlags | kFlagAttributes | kFlagPaged),
                                    ChangedBytes{o + kObjParams, Bytes(kParams, kParamsSize)},
                                    At32(o + kObjSelectRoutine, 0), At32(o + 408, kTextRoutine), At32(o + 412, 0),
                                    At8(o + 416, 0), At8(o + 417, 0), At32(o + 420, 0), At32(o + 424, 0),
                                    At32(o + 428, 0)});
    ExpectCallsTo(MemAlloc_routine, {{432, 8}, {Peek32(Slot(id) + kSlotContentSize), 8}});
    EXPECT_EQ(asked, (std::vector<u32>{0, 1, 2, 3})) << "measured once each";
    // Each index into the creator's 1024-byte buffer (below the two stack words and nine saved ones), each
    // text measured there; the empty row is not measured.
    const u32 buffer = kStackTop - 8 - 9 * 4 - (56 + 1024) + 56;
    ExpectCallsTo(kTextRoutine, {{buffer, 0}, {buffer, 1}, {buffer, 2}, {buffer, 3}});
    ExpectCallsTo(Veneer265a8_routine, {{buffer}, {buffer}, {buffer}});
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), (24u + 16u + 7u) / 8u);
    asked.clear();
    Plant32(object + 424, 0x7B015A01); // the two spacing words every row is drawn with
    CallChanging(MenuCSetDrawArg_routine, {id, 0x7B025A02}, {At32(object + 428, 0x7B025A02)});
    Frame();
    EXPECT_EQ(asked, (std::vector<u32>{0, 1, 2, 3}));
    const auto normal = CallsTo(TextDrawStringSpaced_routine.address);
    const auto dimmed = CallsTo(TextDrawStringSpacedB_routine.address);
    ASSERT_EQ(normal.size(), 2u);
    ASSERT_EQ(dimmed.size(), 1u);
    const u32 row0 = Peek32(object + kObjList + kListRow0Y);
    // (window, x, y, text; [style 66,] spacing words); row 1 stays empty in its place.
    using Row = std::vector<u32>;
    EXPECT_EQ(Row({normal[0].r0, normal[0].r1, normal[0].r2, normal[0].stack[0], normal[0].stack[1]}),
              Row({id, 13, row0, 0x7B015A01, 0x7B025A02}));
    EXPECT_EQ(
        Row({dimmed[0].r0, dimmed[0].r1, dimmed[0].r2, dimmed[0].stack[0], dimmed[0].stack[1], dimmed[0].stack[2]}),
        Row({id, 13, row0 + 28, 66, 0x7B015A01, 0x7B025A02}));
    EXPECT_EQ(Row({normal[1].r0, normal[1].r1, normal[1].r2, normal[1].stack[0], normal[1].stack[1]}),
              Row({id, 13, row0 + 42, 0x7B015A01, 0x7B025A02}));
    // No items: sized without asking the routine.
    asked.clear();
    Create(kFlags, 0, 0);
    EXPECT_TRUE(asked.empty());
    Create(kFlags, static_cast<u32>(-3), 0); // the count is signed: none either
    EXPECT_TRUE(asked.empty());
    // The flags go on to the width routine: a title wider than the rows sizes the window.
    doubles.titleWidth = 90;
    Create(kFlags | kFlagTitle, 2, 2);
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), 12u) << "the title's 90 pixels";
    doubles.titleWidth = 0;
    // No parameter block: the object's parameters keep the allocator's fill, but for the select routine.
    const u32 tplB = Template(2, 2, 0, 0, 0, -1, 0, 0, kScratch);
    id = Call(MenuCCreate_routine, {tplB, kFlags, 0, kTextRoutine}, {2, 2}).r0;
    object = Peek32(Slot(id) + kSlotObject);
    std::vector<u8> fill(kParamsSize, 0xA5);
    std::fill_n(fill.begin() + kParSelectRoutine, 4, 0);
    EXPECT_EQ(Bytes(object + kObjParams, kParamsSize), fill);
    EXPECT_EQ(Peek32(object + 408), kTextRoutine);
    // Widths compare signed: a negative one never makes the widest.
    Fake(Veneer265a8_routine.address, [](u32* r) {
        return GuestText(r[0]) == "Row0" ? static_cast<u32>(-8) : static_cast<u32>(6 * GuestText(r[0]).size());
    });
    Create();
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), (24u + 16u + 7u) / 8u);
}

// The row drawing on its own, on the second page: the text routine asked for each index from the page's
// first into one buffer; the attribute bytes start at that index and an empty row takes its byte too;
// (window, x, y, text; [style,] the two draw words whole).
TEST_F(MenuCTest, DrawOnALaterPageTakesTheAttributesFromItsFirstItem) {
    constexpr u32 kWordA = 0x7B015A0A, kWordB = 0xFFFE000B;
    emptyItem = 4;
    Fill(kAttributes, 8, 0xFD);                               // bit 1 clear: not dimmed
    Put8(kAttributes + 4, 0x02), Put8(kAttributes + 5, 0x02); // the empty row's, then item 5's
    WindowTest::Create(1, 1, 1, 1, 1);                        // slot 0 taken: the menu's id is no stray 0
    Create(kFlags | kFlagAttributes | kFlagPaged, 8, 3);
    ASSERT_NE(id, 0u);
    Plant32(object + 424, kWordA), Plant32(object + 428, kWordB);
    const u32 list = object + kObjList;
    Call(MenuCSetIndex_routine, {id, 3});
    ASSERT_EQ(Call(MenuListPageFirstIndex_routine, {list}).r0, 3u);
    std::vector<u32> ys;
    for (u32 row = 0; row < 3; row++) ys.push_back(Call(MenuListRowY_routine, {list, row}).r0);
    asked.clear();
    callLog.calls.clear();
    Call(MenuCDraw_routine, {Slot(id)});
    EXPECT_EQ(asked, (std::vector<u32>{3, 4, 5}));
    const auto texts = CallsTo(kTextRoutine);
    ASSERT_EQ(texts.size(), 3u);
    const u32 buffer = texts[0].r0;
    ExpectCallsTo(kTextRoutine, {{buffer, 3}, {buffer, 4}, {buffer, 5}});
    ExpectCallsTo(TextDrawStringSpaced_routine, {{id, 13, ys[0], buffer, kWordA, kWordB}});
    ExpectCallsTo(TextDrawStringSpacedB_routine, {{id, 13, ys[2], buffer, kRowStyleDimmed, kWordA, kWordB}});
}

TEST_F(MenuCTest, ACallersHeightStaysBesideTheMeasuredWidth) {
    Create();
    const u32 width = Peek8(Slot(id) + kSlotWidth);
    id = Call(MenuCCreate_routine, {Template(2, 2, 0, 3, 0, -1, 0, 0, kScratch), kFlags, kParams, kTextRoutine},
              {4, 4})
             .r0;
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), width);
    EXPECT_EQ(Peek8(Slot(id) + kSlotHeight), 3u);
}

TEST_F(MenuCTest, ChoicesCancelsAndHandOvers) {
    // The sound gate is the real one, its calls logged: each sound asked on the list core.
    Through(MenuListSound_routine.address, &MenuListSound);
    size_t soundsFrom = 0;
    Create();
    Put8(Slot(id) + kSlotMirrored, 1); // the byte beside the id is no part of it
    Frame();
    EXPECT_EQ(Ask(MenuCSelectedItem_routine), 0xFFFFFFFFu);
    Keys({kInDown});
    // An A the list refuses: the refused sound only, the menu still choosing.
    const u32 listFlags = Peek32(object + kObjList + kListFlags);
    Plant32(object + kObjList + kListFlags, listFlags | kFlagRefuseConfirm);
    doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
    Keys({kInA});
    EXPECT_EQ(doubles.sounds, std::vector<u32>{kSoundRefused});
    ExpectCallsTo(MenuListSound_routine, {{object + kObjList, kSoundRefused}}, soundsFrom);
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(Ask(MenuCIsOpen_routine), 1u);
    // Nor can the current row be chosen from outside: 0 after the refused sound, nothing stored.
    doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
    EXPECT_EQ(CallChanging(MenuCChooseCurrent_routine, {id}, {}), 0u);
    EXPECT_EQ(doubles.sounds, std::vector<u32>{kSoundRefused});
    ExpectCallsTo(MenuListSound_routine, {{object + kObjList, kSoundRefused}}, soundsFrom);
    Plant32(object + kObjList + kListFlags, listFlags);
    // Select with a routine in the object's field (the kind has no setter): its sound, then the routine
    // (no arguments), the menu still choosing.
    Plant32(object + kObjSelectRoutine, kSelectRoutineC);
    doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
    Keys({kInSelect});
    EXPECT_EQ(doubles.sounds, std::vector<u32>{kSoundSelect});
    ExpectCallsTo(MenuListSound_routine, {{object + kObjList, kSoundSelect}}, soundsFrom);
    EXPECT_EQ(CallsTo(kSelectRoutineC).size(), 1u);
    EXPECT_EQ(State(), 3u);
    Plant32(object + kObjSelectRoutine, 0);
    doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
    Keys({kInB});
    EXPECT_EQ(doubles.sounds, std::vector<u32>{kSoundCancel});
    ExpectCallsTo(MenuListSound_routine, {{object + kObjList, kSoundCancel}}, soundsFrom);
    EXPECT_EQ(Ask(MenuCSelectedItem_routine), 0xFFFFFFFFu) << "-1 after a cancel";
    EXPECT_EQ(Ask(MenuCSelectedIndex_routine), 1u);
    EXPECT_EQ(Ask(MenuCEndKeys_routine), kInB);
    Frame();
    EXPECT_EQ(Ask(MenuCIsOpen_routine), 0u);
    CallWithinWindows(MenuCClose_routine, {id});

    // Y with flag 0x2000 plays the arrow sound even when choices are silent, and
    // hands over to the Y routine every frame while the menu stays open.
    Plant32(kParams + kParYAction, kYRoutineC);
    Plant32(kParams + kParXAction, kXRoutineC);
    Create(kFlags | kFlagFooterY | kFlagSilentChoice);
    Frame();
    doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
    Keys({kInY});
    EXPECT_EQ(doubles.sounds, std::vector<u32>{kSoundConfirm});
    ExpectCallsTo(MenuListSound_routine, {{object + kObjList, kSoundConfirm}}, soundsFrom);
    EXPECT_EQ(State(), 9u);
    // A highlight still running holds the hand-over for its frames.
    Plant32(object + kObjList + kListHighlightCountdown, 2);
    Frame();
    EXPECT_EQ(Peek32(object + kObjList + kListHighlightCountdown), 1u);
    EXPECT_TRUE(CallsTo(kYRoutineC).empty());
    Frame();
    Frame();
    ExpectCallsTo(kYRoutineC, {{0, 0, 0}, {0, 0, 0}});
    EXPECT_TRUE(CallsTo(kXRoutineC).empty());
    EXPECT_EQ(Ask(MenuCIsOpen_routine), 1u);
    EXPECT_EQ(Ask(MenuCCancel_routine), 0u) << "refused in state 9";
    doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
    // The end keys and the state word are written whole over stale upper bytes.
    Plant32(object + kEndKeys, 0x5A5A5A5A);
    Plant32(object + kStateF, 0x5A5A0009);
    EXPECT_EQ(CallChanging(MenuCChooseCurrent_routine, {id}, Ended(false, 1, 5)), 1u);
    EXPECT_TRUE(doubles.sounds.empty()) << "the choice is silent";
    ExpectCallsTo(MenuListSound_routine, {}, soundsFrom);
    EXPECT_EQ(Ask(MenuCEndKeys_routine), 1u);
    Frame();
    EXPECT_EQ(State(), 7u) << "closed on the next frame without a highlight wait";
    CallWithinWindows(MenuCClose_routine, {id});

    // X with both footer flags hands over to X, not to Y.
    Create(kFlags | kFlagFooterY | kFlagFooterX);
    Frame();
    doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
    Keys({kInX});
    EXPECT_EQ(doubles.sounds, std::vector<u32>{kSoundConfirm});
    ExpectCallsTo(MenuListSound_routine, {{object + kObjList, kSoundConfirm}}, soundsFrom);
    EXPECT_EQ(State(), 10u);
    fentest::callLog.calls.clear();
    Frame();
    Frame();
    ExpectCallsTo(kXRoutineC, {{0, 0, 0}, {0, 0, 0}});
    EXPECT_TRUE(CallsTo(kYRoutineC).empty());
    EXPECT_EQ(State(), 10u);
    CallWithinWindows(MenuCClose_routine, {id});

    // Each footer flag answers its own key only; an idle frame hands over nothing.
    for (const auto& [flag, key] :
         {std::pair{kFlagFooterX, kInY}, std::pair{kFlagFooterY, kInX}, std::pair{kFlagFooterX, 0u}}) {
        SCOPED_TRACE(key);
        Create(kFlags | flag);
        Frame();
        doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
        fentest::callLog.calls.clear();
        Keys({key});
        Frame();
        EXPECT_EQ(State(), 3u);
        EXPECT_TRUE(doubles.sounds.empty());
        ExpectCallsTo(MenuListSound_routine, {}, soundsFrom);
        EXPECT_TRUE(CallsTo(kXRoutineC).empty() && CallsTo(kYRoutineC).empty());
        CallWithinWindows(MenuCClose_routine, {id});
    }

    Plant32(kParams + kParYAction, 0), Plant32(kParams + kParXAction, 0);

    // The list's own Y-end flag without the kind's: Y ends the menu as a silent choice.
    Create();
    Frame();
    Plant32(object + kObjList + kListFlags, Peek32(object + kObjList + kListFlags) | kFlagFooterY);
    doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
    Keys({kInY});
    EXPECT_EQ(State(), 4u);
    EXPECT_EQ(Peek8(object + kFinished), 1u);
    EXPECT_EQ(Peek8(object + kFinished + 1), 0u) << "not a cancel";
    EXPECT_EQ(Peek32(object + kEndKeys), kInY);
    EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusChosen);
    EXPECT_TRUE(doubles.sounds.empty());
    ExpectCallsTo(MenuListSound_routine, {}, soundsFrom);
    CallWithinWindows(MenuCClose_routine, {id});

    // Cancel from outside: accepted in states 3, 4, 8 and 10.
    Create(kFlags | kFlagStayOnChoice);
    Frame();
    Keys({kInA});
    Frame();
    ASSERT_EQ(State(), 8u);
    EXPECT_EQ(CallChanging(MenuCCancel_routine, {id}, Ended(true, 0, 6)), 1u);

    // Each state by itself, the whole state word compared: a refusal stores nothing.
    struct Row {
        u32 state;
        bool accepted;
    };
    for (const Row& row : {Row{3, true}, Row{4, true}, Row{5, false}, Row{6, false}, Row{7, false}, Row{9, false},
                           Row{10, true}, Row{0x104, false}, Row{0x80000003, false}}) {
        SCOPED_TRACE(row.state);
        Put8(object + kFinished, 0), Put8(object + kFinished + 1, 0);
        Plant32(object + kEndKeys, 0x7E7E7E7E);
        Plant32(object + kStateF, row.state);
        Plant32(Slot(id) + kSlotStatus, kStatusChoosing);
        EXPECT_EQ(
            CallChanging(MenuCCancel_routine, {id}, row.accepted ? Ended(true, 0, 6) : std::vector<ChangedBytes>{}),
            row.accepted ? 1u : 0u);
    }
}

// A reset restarts a finished menu: the outcome cleared, display-only dropped, the
// list's touch state reset; the restart marks the layer, rewinds the content and
// the next frame draws the rows and waits for input. States above 10 (as unsigned
// numbers) do nothing.
TEST_F(MenuCTest, AResetRestartsTheMenuThroughItsFirstDraw) {
    Create(kFlags | kFlagDisplayOnly);
    Plant32(Slot(id) + kSlotStatus, 0x12345678); // each first draw writes the whole status word
    Frame();
    ASSERT_EQ(State(), 8u);
    EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusChosen) << "display only: chosen at once";
    const u32 list = object + kObjList;
    Put8(object + kFinished, 0x5A), Put8(object + kFinished + 1, 0x66);
    Plant32(object + kEndKeys, 0x7E7E7E7E);
    const u32 flags = Peek32(object + kObjFlags);
    fentest::MemoryWatch reset = WatchMemory();
    Call(MenuCReset_routine, {id});
    reset.ExpectChanges(reset.AsLeftWithin({{list, object + kObjFlags}}) +
                        std::vector{At32(object + kStateF, 1), At8(object + kFinished, 0),
                                    At8(object + kFinished + 1, 0), At32(object + kEndKeys, 0),
                                    At32(object + kObjFlags, flags & ~kFlagDisplayOnly)});
    doubles.drawn.clear();
    const u32 redrawMask = kMaskRecord + 8, layer = Peek8(Slot(id) + kSlotLayer);
    Plant32(redrawMask, 0x100);
    fentest::MemoryWatch restart = WatchMemory();
    Call(MenuCUpdate_routine, {Slot(id)});
    // The menu's layer marked for redraw; the content rewound is the window module's own.
    restart.ExpectChanges(
        restart.AsLeftWithin({{kSlots, kSlots + kSlotCount * kSlotSize}, {kGlobals, kGlobals + 96}}) +
        std::vector{At32(object + kStateF, 2), At32(redrawMask, 0x100 | 1u << layer)});
    EXPECT_TRUE(doubles.drawn.empty()) << "the rows wait for the first draw";
    asked.clear();
    Plant32(Slot(id) + kSlotStatus, 0x12345678);
    Frame();
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusChoosing);
    EXPECT_EQ(asked, (std::vector<u32>{0, 1, 2, 3})) << "drawn again";
    for (const u32 state : {11u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(state);
        Plant32(object + kStateF, state);
        doubles.drawn.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(MenuCUpdate_routine, {Slot(id)});
        watch.ExpectUnchanged();
        EXPECT_TRUE(doubles.drawn.empty());
    }
}

// Setting the index moves the menu's own list there (the list's routine's bytes, nothing outside it).
TEST_F(MenuCTest, SetIndexMovesTheListToTheIndex) {
    Create(kFlags, 12, 4);
    Frame();
    for (u32 index : {9u, 6u, 0u}) {
        SCOPED_TRACE(index);
        const u32 list = object + kObjList;
        fentest::MemoryWatch watch = WatchMemory();
        Call(MenuCSetIndex_routine, {id, index});
        watch.ExpectChanges(watch.AsLeftWithin({{list, object + kObjFlags}}));
        EXPECT_EQ(Ask(MenuCSelectedIndex_routine), index);
        EXPECT_EQ(Peek32(list + kListPage), index / 4);
        EXPECT_EQ(Peek32(list + kListCursor), index % 4);
    }
}

TEST_F(MenuCTest, AFooterArrowIsReportedWithoutEndingTheMenu) {
    Create(kFlags | kFlagFooter | kFlagArrows);
    Frame();
    const u32 list = object + kObjList;
    doubles.touchFlags = 2;
    doubles.touchX = static_cast<s32>(Peek32(list + kListLeft) + 4 + 62 + 2); // after the page controls' room
    doubles.touchY = static_cast<s32>(Peek32(list + kListBottom) - 8);
    Keys({0});
    EXPECT_EQ(Peek8(object + kFinished), 1u);
    EXPECT_EQ(Peek32(object + kEndKeys), kInFirstArrow);
    EXPECT_EQ(Ask(MenuCEndKeys_routine), kInFirstArrow) << "the whole word, past a halfword";
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(Ask(MenuCIsOpen_routine), 1u);
    EXPECT_EQ(Ask(MenuCResult_routine), 0u) << "the arrow is an outcome to read";
    ASSERT_EQ(State(), 3u);
    // Only in the input state, the whole state word; states 7 and 8 alone are closed.
    for (u32 state : {4u, 0x103u, 0x10003u}) {
        Plant32(object + kStateF, state);
        CallChanging(MenuCRedraw_routine, {id}, {});
    }
    for (auto [state, open] : {std::pair{7u, 0u}, {8u, 0u}, {9u, 1u}, {0x107u, 1u}, {0x10008u, 1u}}) {
        Plant32(object + kStateF, state);
        EXPECT_EQ(Ask(MenuCIsOpen_routine), open) << state;
    }
    Plant32(object + kStateF, 3);
    CallChanging(MenuCRedraw_routine, {id}, {At32(object + 412, 2)});
    Frame();
    EXPECT_EQ(Peek8(object + kFinished), 0u);
    EXPECT_EQ(Ask(MenuCResult_routine), 1u) << "choosing again";
    EXPECT_EQ(State(), 3u);
}

} // namespace
} // namespace menu_c_test
