// Menu kind B driven frame by frame: creation from descriptors and entry
// arrays (initial row, rows per page, templates), the start delay, key and
// touch choices, refusals, cancels, display-only and stay-on-choice menus,
// and what is freed.
#include <optional>

#include "game/main/windows/tests/window_fixture.h"

namespace menu_b_test {
namespace {

using namespace wintest;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;

constexpr u32 kTemplateAt = kScratch + 0x100, kParams = kScratch + 0x200, kDescs = kScratch + 0x400,
              kAttributes = kScratch + 0x380, kEntriesAt = kScratch + 0x800;
constexpr u32 kFlags = kFlagConfirm | kFlagCancel | kFlagSounds;
// Object fields.
constexpr u32 kEntriesF = 408, kStateF = 412, kFinished = 416, kCancelled = 417, kEndKeys = 424, kDelay = 428;

class MenuBTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        TakeSlotZero();
        Plant32(0x0202B1A8, 0x80000404);
        Plant32(0x0202B488, MenuBUpdate_routine.address);
        Plant32(0x0202B48C, Template(30, 20, 0, 0, 0, -1, kIndexRoutine, 0, kTemplateAt));
        Plant32(0x0202B930, 2);
        Fill(kParams, kParamsSize, 0);
        Plant32(kParams + kParAttributes, kAttributes);
        Fill(kAttributes, 8, 0);
    }
    // Descriptors (text id 101 + i, value 10 * i), then the terminator with value 99.
    u32 Create(u32 flags = kFlags, u32 count = 4, s32 rows = 0, std::vector<u32> values = {}, u32 tpl = 1) {
        for (u32 i = 0; i < count; i++) {
            Put16(kDescs + 8 * i, 101 + i);
            Plant32(kDescs + 8 * i + 4, i < values.size() ? values[i] : 10 * i);
        }
        Put16(kDescs + 8 * count, 0);
        Plant32(kDescs + 8 * count + 4, 99);
        if (tpl == 1) tpl = Template(2, 2, 0, 0, 0, -1, 0x12345678, 0, kScratch);
        std::optional<fentest::MemoryWatch> watch;
        if (nds->openWatches == 0) watch.emplace(*nds);
        id = Call(MenuBCreate_routine, {tpl, flags, kParams, kDescs}, {static_cast<u32>(rows)}).r0;
        object = Peek32(Slot(id) + kSlotObject);
        if (watch) ExpectKindWidths(*watch); // the creator's own stores too
        list = object + kObjList;
        return id;
    }
    void Keys(std::initializer_list<u32> frames) {
        for (u32 k : frames) {
            doubles.keys.push_back(k);
            Frame();
        }
    }
    u32 State() { return Peek32(object + kStateF); }
    u32 Selected() { return CallChanging(MenuBSelectedItem_routine, {id}, {}); }

    void Frame() { TextMenuFrame(id, object); }
    void ExpectKindWidths(fentest::MemoryWatch& watch) { ExpectTextMenuWidths(watch, id, object); }

    u32 id = 0, object = 0, list = 0;
};

// The end of an entry array: no entry, or a text whose first byte is 0, whatever follows it.
TEST_F(MenuBTest, AnEntryEndsTheArrayWhenAbsentOrItsTextEmpty) {
    struct Case {
        u32 at;
        u8 first, second;
        u32 end;
    };
    const u32 e = kScratch + 0x700;
    const Case cases[] = {{0, 0, 0, 1},    {e, 0, 0x41, 1}, {e + 1, 0, 0x80, 1},
                          {e, 0x41, 0, 0}, {e, 0x80, 0, 0}, {e + 1, 0xFF, 0x41, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.at << " " << int(c.first));
        if (c.at != 0) {
            Put8(c.at, c.first);
            Put8(c.at + 1, c.second);
        }
        EXPECT_EQ(CallChanging(MenuItemIsEnd_routine, {c.at}, {}), c.end);
    }
}

TEST_F(MenuBTest, CreationFormatsTheRowsAndPicksTheLastRowWithTheInitialValue) {
    // Values are whole words: the initial one matches only the rows with its upper half.
    Plant32(kParams + kParInitial, 0x10007);
    const std::vector<u32> values = {5, 0x10007, 7, 0x10007};
    // Text ids are unsigned halfwords, one with its low byte 0: none of them ends the rows.
    const u32 ids[] = {101, 0x8300, 0x1203, 104};
    for (u32 i = 0; i < 4; i++) {
        Put16(kDescs + 8 * i, ids[i]);
        Plant32(kDescs + 8 * i + 4, values[i]);
    }
    Put16(kDescs + 32, 0);
    Plant32(kDescs + 36, 0x20063);
    const u32 tpl = Template(2, 2, 0, 0, 0, -1, 0x12345678, 0, kScratch);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    id = Call(MenuBCreate_routine, {tpl, kFlags | kFlagInitial, kParams, kDescs}, {0}).r0;
    object = Peek32(Slot(id) + kSlotObject);
    list = object + kObjList;
    // The entries: each text formatted by id, its value, the terminator's empty text and value; the rest of
    // each text as allocated.
    const u32 entries = kHeapBase, size = 5 * kEntrySizeItem;
    std::vector<u8> image(size, 0xA5);
    for (u32 i = 0; i < 5; i++) {
        const std::string text = i < 4 ? "T" + std::to_string(ids[i]) : "";
        for (u32 k = 0; k <= text.size(); k++) image[i * kEntrySizeItem + k] = k < text.size() ? text[k] : 0;
        const u32 value = i < 4 ? values[i] : 0x20063;
        for (u32 k = 0; k < 4; k++) image[i * kEntrySizeItem + kEntryValue + k] = static_cast<u8>(value >> (8 * k));
    }
    ASSERT_EQ(object, entries + size + 0x20);
    const u32 o = object;
    // The window, its entry and the list are their own routines' (their tests check them).
    watch.ExpectChanges(std::vector{ChangedBytes{entries, image}, ChangedBytes{o, std::vector<u8>(436, 0xA5)}} +
                        watch.AsLeftWithin({{kSlots, kSlots + kSlotCount * kSlotSize},
                                            {kEntries, kEntries + kSlotCount * kEntrySize},
                                            {kGlobals, kGlobals + 96},
                                            {o + kObjList, o + kObjFlags},
                                            {o + 436, kHeapBase + 0x10000}}) +
                        std::vector{At32(o + kObjRoutine, MenuBUpdate_routine.address),
                                    At32(o + kObjFlags, kFlags | kFlagInitial | kFlagPaged),
                                    ChangedBytes{o + kObjParams, Bytes(kParams, kParamsSize)},
                                    At32(o + kObjParInitial, 3), At32(o + kEntriesF, entries), At32(o + kStateF, 0),
                                    At8(o + kFinished, 0), At8(o + kCancelled, 0), At32(o + 420, 0),
                                    At32(o + kDelay, 0), At32(o + 432, 0)});
    std::vector<fentest::ArgList> formats;
    for (u32 i = 0; i < 4; i++) formats.push_back({entries + i * kEntrySizeItem, 256, ids[i], 0x80000404, 0});
    ExpectCallsTo(TextFormatById_routine, formats);
    ExpectCallsTo(Veneer265a8_routine, {{entries},
                                        {entries + kEntrySizeItem},
                                        {entries + 2 * kEntrySizeItem},
                                        {entries + 3 * kEntrySizeItem}}); // each formatted text where it lies
    ExpectCallsTo(MemAlloc_routine, {{size, 8}, {436, 8}, {Peek32(Slot(id) + kSlotContentSize), 8}});
    EXPECT_EQ(GuestText(Peek32(object + kEntriesF)), "T101");
    EXPECT_EQ(Peek32(Peek32(object + kEntriesF) + 4 * 260 + 256), 0x20063u) << "the terminator's value";
    EXPECT_EQ(Peek32(object + kObjParInitial), 3u);
    EXPECT_EQ(Peek32(list + kListCursor), 3u);
    EXPECT_EQ(Peek32(list + kListRowsPerPage), 4u) << "rows per page 0: all rows";
    EXPECT_EQ(Peek32(Slot(id) + kSlotRoutine), MenuBUpdate_routine.address);
    EXPECT_EQ(Peek32(object + kObjFlags), kFlags | kFlagInitial | kFlagPaged);
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), (36u + 16u + 7u) / 8u) << "\"T33536\" the widest";
    for (u32 word : {412u, 420u, 428u, 432u})
        EXPECT_EQ(Peek32(object + word), 0u) << "state, input, delay, countdown";
    // No match: row 0. Rows per page above the count are lowered.
    Plant32(kParams + kParInitial, 8);
    Create(kFlags | kFlagInitial, 4, 9, {5, 7, 3, 7});
    EXPECT_EQ(Peek32(list + kListCursor), 0u);
    EXPECT_EQ(Peek32(list + kListRowsPerPage), 4u);
    Create(kFlags | kFlagNoRowLimit, 4, 9);
    EXPECT_EQ(Peek32(list + kListRowsPerPage), 9u);
    Create(kFlags | kFlagNoRowLimit, 4, -1);
    EXPECT_EQ(Peek32(list + kListRowsPerPage), 4u) << "negative rows per page: all rows";
    // Widths compare signed: a negative one never makes the widest.
    Fake(Veneer265a8_routine.address, [](u32* r) {
        return GuestText(r[0]) == "T102" ? static_cast<u32>(-8) : static_cast<u32>(6 * GuestText(r[0]).size());
    });
    Create();
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), (24u + 16u + 7u) / 8u);
    // The default template keeps its routine word and is anchored at its right and bottom.
    Create(kFlags, 4, 0, {}, 0);
    EXPECT_EQ(Peek32(object + kObjFlags), kFlags | kFlagPaged | kFlagDefaultEdges);
    EXPECT_EQ(Peek32(Slot(id) + kSlotRoutine), kIndexRoutine);
    EXPECT_EQ(Peek8(Slot(id) + kSlotX), 30u - Peek8(Slot(id) + kSlotWidth));
    EXPECT_EQ(Peek8(Slot(id) + kSlotY), 20u - Peek8(Slot(id) + kSlotHeight));
}

TEST_F(MenuBTest, ACallersHeightStaysBesideTheMeasuredWidth) {
    Create();
    const u32 width = Peek8(Slot(id) + kSlotWidth);
    Create(kFlags, 4, 0, {}, Template(2, 2, 0, 3, 0, -1, 0x12345678, 0, kScratch));
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), width);
    EXPECT_EQ(Peek8(Slot(id) + kSlotHeight), 3u);
}

TEST_F(MenuBTest, AnEmptyListHasNoRowsAndCancelsWithTheTerminatorsValue) {
    Create(kFlags, 0);
    EXPECT_EQ(Peek32(list + kListItemCount), 0u);
    EXPECT_EQ(Peek32(Peek32(object + kEntriesF) + 256), 99u);
    Frame();
    Keys({kInB});
    EXPECT_EQ(Selected(), 99u);
}

TEST_F(MenuBTest, RowsAreDrawnDimmedOnlyWhereTheirAttributeByteSaysSo) {
    Put8(kAttributes, 0), Put8(kAttributes + 1, 2), Put8(kAttributes + 2, 1), Put8(kAttributes + 3, 3);
    using Rows = std::vector<std::pair<std::string, u32>>;
    const Rows plain = {{"T101", kRowStyle}, {"T102", kRowStyle}, {"T103", kRowStyle}, {"T104", kRowStyle}};
    const Rows dimmed = {
        {"T101", kRowStyle}, {"T102", kRowStyleDimmed}, {"T103", kRowStyle}, {"T104", kRowStyleDimmed}};
    for (const bool attributes : {false, true}) {
        SCOPED_TRACE(attributes);
        Create(attributes ? kFlags | kFlagAttributes : kFlags);
        doubles.drawn.clear();
        const size_t from = fentest::callLog.calls.size();
        Frame();
        // (window, x, y, the entry's text; style): each row's own entry on its own line.
        const u32 entries = Peek32(object + kEntriesF), y0 = Peek32(list + kListRow0Y);
        std::vector<fentest::ArgList> prints;
        for (u32 i = 0; i < 4; i++)
            prints.push_back(
                {id, 13, y0 + 14 * i, entries + i * kEntrySizeItem, (attributes ? dimmed : plain)[i].second});
        ExpectCallsTo(TextDrawStringB_routine, prints, from);
        Rows rows;
        for (const Drawn& d : doubles.drawn)
            if (d.routine == TextDrawStringB_routine.address) rows.push_back({d.text, d.style});
        EXPECT_EQ(rows, attributes ? dimmed : plain);
    }
    // A page of no rows or fewer (a signed count) draws none.
    Plant32(list + kListRowsOnPage, 0xFFFFFFFF);
    doubles.drawn.clear();
    fentest::MemoryWatch watch = WatchMemory();
    Call(MenuBDraw_routine, {Slot(id)});
    // The cleared content and the rewound window are their routines' (their tests check them).
    const u32 content = Peek32(Slot(id) + kSlotContent);
    watch.ExpectChanges(watch.AsLeftWithin(
        {{kSlots, kSlots + kSlotCount * kSlotSize}, {content, content + Peek32(Slot(id) + kSlotContentSize)}}));
    for (const Drawn& d : doubles.drawn) EXPECT_NE(d.routine, TextDrawStringB_routine.address) << d.text;
}

TEST_F(MenuBTest, KeysAndTouchesChooseRowsThatMayBeChosen) {
    // The sound gate is the real one, its calls logged: each sound asked on the list core.
    Through(MenuListSound_routine.address, &MenuListSound);
    size_t soundsFrom = 0;
    Put8(kAttributes + 2, 1);
    Create(kFlags | kFlagAttributes);
    Frame();
    ASSERT_EQ(State(), 4u);
    ExpectWholeStateWord(MenuBUpdate_routine, id, object + kStateF, 4);
    EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusChoosing);
    EXPECT_EQ(Selected(), 0u) << "0 before the end";
    EXPECT_EQ(CallChanging(MenuBResult_routine, {id}, {}), 1u) << "still choosing";
    Keys({kInDown, kInDown});
    doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
    Keys({kInA});
    EXPECT_EQ(doubles.sounds, std::vector<u32>{kSoundRefused});
    ExpectCallsTo(MenuListSound_routine, {{object + kObjList, kSoundRefused}}, soundsFrom);
    EXPECT_EQ(State(), 4u);
    // A touched row is selected and chosen in the same frame; its highlight holds the close.
    doubles.touchFlags = 2;
    doubles.touchX = static_cast<s32>(Peek32(list + kListLeft) + 10);
    doubles.touchY = static_cast<s32>(Peek32(list + kListTop) + Peek32(list + kListRow0Y) + 14 * 3 + 4);
    doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
    Keys({0});
    EXPECT_EQ(State(), 5u);
    EXPECT_EQ(doubles.sounds, std::vector<u32>{kSoundConfirm});
    ExpectCallsTo(MenuListSound_routine, {{object + kObjList, kSoundConfirm}}, soundsFrom);
    EXPECT_EQ(Selected(), 30u);
    EXPECT_EQ(Peek32(object + kEndKeys), kInA);
    EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusChosen);
    int frames = 0;
    while (State() == 5 && frames < 10) Frame(), frames++;
    EXPECT_EQ(frames, 6) << "five highlight frames, then the close";
    EXPECT_EQ(State(), 7u);
    EXPECT_EQ(CallChanging(MenuBIsOpen_routine, {id}, {}), 0u);
    EXPECT_EQ(CallChanging(MenuBResult_routine, {id}, {}), 0u) << "the choice is made";
}

TEST_F(MenuBTest, CancelDisplayOnlyAndStayOnChoiceEndInTheirStates) {
    // The sound gate is the real one, its calls logged: each sound asked on the list core.
    Through(MenuListSound_routine.address, &MenuListSound);
    size_t soundsFrom = 0;
    struct Case {
        u32 flags, key;
        u32 state, status, selected, slotState;
    };
    // clang-format off
    const Case cases[] = {
        {kFlags | kFlagAttributes, kInB, 7, kStatusCancelled, 99, kSlotStateHidden}, // cancel on a locked row
        {kFlags | kFlagStayOnChoice, kInA, 8, kStatusChosen, 0, kSlotStateShown},
        {kFlags | kFlagStayOnChoice, kInB, 7, kStatusCancelled, 99, kSlotStateHidden},
        {kFlags | kFlagDisplayOnly, 0, 8, kStatusChosen, 0, kSlotStateShown},
        {kFlags | kFlagSilentChoice, kInA, 7, kStatusChosen, 0, kSlotStateHidden},
    };
    // clang-format on
    Put8(kAttributes, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Create(c.flags);
        Put8(Slot(id) + kSlotMirrored, 1); // the byte beside the id is no part of it
        Call(WindowShow_routine, {id, 1});
        doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
        Frame();
        if (c.key != 0) Keys({c.key});
        for (int i = 0; i < 3; i++) Frame();
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), c.status);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(SlotState(id), c.slotState);
        EXPECT_EQ(CallChanging(MenuBIsOpen_routine, {id}, {}), 0u);
        if (c.flags & kFlagSilentChoice) {
            EXPECT_TRUE(doubles.sounds.empty());
            ExpectCallsTo(MenuListSound_routine, {}, soundsFrom);
        }
        if (c.key == kInB) {
            EXPECT_EQ(doubles.sounds, std::vector<u32>{kSoundCancel});
            ExpectCallsTo(MenuListSound_routine, {{object + kObjList, kSoundCancel}}, soundsFrom);
        }
        Call(MenuBClose_routine, {id});
    }
}

// Choosing from outside finishes with the row under the cursor as a confirm
// would, sound and all; a row that may not be chosen only refuses.
TEST_F(MenuBTest, ChoosingFromOutsideFinishesWithTheCursorRow) {
    // The sound gate is the real one, its calls logged: each sound asked on the list core.
    Through(MenuListSound_routine.address, &MenuListSound);
    size_t soundsFrom = 0;
    struct Case {
        u32 flags;
        u8 attribute; // the cursor row's
        bool chosen;
        std::vector<u32> sounds;
    };
    const Case cases[] = {
        {kFlags | kFlagAttributes, 0, true, {kSoundConfirm}},
        {kFlags | kFlagAttributes | kFlagSilentChoice, 0, true, {}},
        {kFlags | kFlagAttributes, 1, false, {kSoundRefused}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " row " << int(c.attribute));
        Put8(kAttributes + 1, c.attribute);
        Create(c.flags);
        Frame();
        Keys({kInDown});
        ASSERT_EQ(State(), 4u);
        ASSERT_EQ(Peek32(list + kListCursor), 1u);
        // An outcome that is none of the answers.
        Put8(object + kFinished, 0x5A);
        Put8(object + kCancelled, 0x66);
        Plant32(object + 420, 0x7E7E7E7E);
        Plant32(object + kStateF, 0x5A5A0004); // the input state with stale upper bytes: the new one stored whole
        doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
        fentest::MemoryWatch watch = WatchMemory();
        Call(MenuBChooseCurrent_routine, {id});
        if (c.chosen)
            watch.ExpectChanges({At8(object + kFinished, 1), At8(object + kCancelled, 0), At32(object + 420, 1),
                                 At32(Slot(id) + kSlotStatus, kStatusChosen), At32(object + kStateF, 6)});
        else
            watch.ExpectUnchanged();
        EXPECT_EQ(doubles.sounds, c.sounds);
        std::vector<fentest::ArgList> gate;
        for (u32 sound : c.sounds) gate.push_back({object + kObjList, sound});
        ExpectCallsTo(MenuListSound_routine, gate, soundsFrom);
        if (c.chosen) {
            EXPECT_EQ(Selected(), 10u) << "the cursor row's value";
            Frame();
            EXPECT_EQ(State(), 7u) << "closes from state 6";
        }
        Call(MenuBClose_routine, {id});
    }
}

TEST_F(MenuBTest, AStartDelayHidesTheCursorUntilItRunsOut) {
    Create();
    Plant32(object + kDelay, 3);
    std::vector<u32> states, hidden;
    for (int frame = 0; frame < 4; frame++) {
        doubles.keys.push_back(kInDown);
        Frame();
        states.push_back(State());
        hidden.push_back((Peek32(list + kListFlags) & kFlagNoCursor) ? 1 : 0);
    }
    EXPECT_EQ(states, (std::vector<u32>{2, 2, 4, 4}));
    EXPECT_EQ(hidden, (std::vector<u32>{1, 1, 0, 0}));
    EXPECT_EQ(Peek32(list + kListCursor), 1u) << "input from the frame after the delay";
    // A reset restarts the delay: the outcome cleared, display-only dropped, no touched row (the list's).
    Put8(object + kFinished, 0x77);
    Put8(object + kCancelled, 0x66);
    const u32 flags = Peek32(object + kObjFlags);
    Plant32(object + kObjFlags, flags | kFlagDisplayOnly);
    fentest::MemoryWatch reset = WatchMemory();
    Call(MenuBReset_routine, {id});
    reset.ExpectChanges(reset.AsLeftWithin({{list, object + kObjFlags}}) +
                        std::vector{At32(object + kStateF, 1), At8(object + kFinished, 0),
                                    At8(object + kCancelled, 0), At32(object + kObjFlags, flags)});
    Frame();
    EXPECT_EQ(State(), 2u);
}

TEST_F(MenuBTest, AnArrayMenuOwnsItsCopyAndCloseFreesItAndTheObject) {
    for (u32 i = 0; i < 3; i++) {
        PlantString(kEntriesAt + 260 * i, i < 2 ? "Row" + std::to_string(i) : "");
        Plant32(kEntriesAt + 260 * i + 256, 40 + i);
    }
    const u32 tpl = Template(2, 2, 0, 0, 0, -1, 0, 0, kScratch);
    const u32 copy = heapNext;
    fentest::MemoryWatch watch = WatchMemory();
    id = Call(MenuBCreateEx_routine, {tpl, kFlags, kParams, kEntriesAt}, {0}).r0;
    object = Peek32(Slot(id) + kSlotObject);
    // The entries copied whole (the terminator's last word too); the object as the descriptor form builds
    // it; the window, its entry and the list are their own routines'.
    const u32 o = object;
    watch.ExpectChanges(
        std::vector{ChangedBytes{copy, Bytes(kEntriesAt, 3 * 260)}, ChangedBytes{o, std::vector<u8>(436, 0xA5)}} +
        watch.AsLeftWithin({{kSlots, kSlots + kSlotCount * kSlotSize},
                            {kEntries, kEntries + kSlotCount * kEntrySize},
                            {kGlobals, kGlobals + 96},
                            {o + kObjList, o + kObjFlags},
                            {o + 436, kHeapBase + 0x10000}}) +
        std::vector{At32(o + kObjRoutine, MenuBUpdate_routine.address), At32(o + kObjFlags, kFlags | kFlagPaged),
                    ChangedBytes{o + kObjParams, Bytes(kParams, kParamsSize)}, At32(o + kObjParInitial, 0),
                    At32(o + kEntriesF, copy), At32(o + kStateF, 0), At8(o + kFinished, 0), At8(o + kCancelled, 0),
                    At32(o + 420, 0), At32(o + kDelay, 0), At32(o + 432, 0)});
    ExpectCallsTo(MemAlloc_routine, {{3 * 260, 8}, {436, 8}, {Peek32(Slot(id) + kSlotContentSize), 8}});
    Frame();
    // A footer control's bit past a halfword is kept whole as the last keys.
    Fake(MenuListTouchFooter_routine.address, [](u32* r) {
        RecompWrite32(r[1], RecompRead32(r[1]) | kInPageNext);
        return 1u;
    });
    Keys({0});
    EXPECT_EQ(CallChanging(MenuBLastKeys_routine, {id}, {}), kInPageNext);
    Keys({kInDown, kInA});
    EXPECT_EQ(CallChanging(MenuBSelectedItem_routine, {id}, {}), 41u);
    EXPECT_EQ(CallChanging(MenuBLastKeys_routine, {id}, {}), kInA);
    callLog.calls.clear();
    const u32 content = Peek32(Slot(id) + kSlotContent);
    fentest::MemoryWatch close = WatchMemory();
    Call(MenuBClose_routine, {id});
    close.ExpectChanges(close.AsLeftWithin({{kSlots, kScratch}})); // the window module's close
    // The entries' copy, the object, then the window's buffer as it closes.
    ExpectCallsTo(MemFree_routine, {{copy}, {object}, {content}});

    // Handed an allocated array itself: no copy, the array is the menu's (the call keeps r4-r11 and SP).
    const u32 owned = Call(MemAlloc_routine, {3 * 260, 8}).r0;
    for (u32 i = 0; i < 3 * 260; i += 4) Plant32(owned + i, Peek32(kEntriesAt + i));
    callLog.calls.clear();
    id = Call(MenuBCreateOwned_routine, {tpl, kFlags, kParams, owned}, {0}).r0;
    object = Peek32(Slot(id) + kSlotObject);
    EXPECT_EQ(Peek32(object + kEntriesF), owned);
    ExpectCallsTo(MemAlloc_routine, {{436, 8}, {Peek32(Slot(id) + kSlotContentSize), 8}});
    callLog.calls.clear();
    const u32 ownedContent = Peek32(Slot(id) + kSlotContent);
    Call(MenuBClose_routine, {id});
    ExpectCallsTo(MemFree_routine, {{owned}, {object}, {ownedContent}});
}

// The list's page, rows per page and cursor row read back whole; the passive switch sets the three refusals and drops
// the sounds, and its release does the opposite, no other flag touched.
TEST_F(MenuBTest, PageRowsAndThePassiveSwitch) {
    Create();
    Plant32(list + kListPage, 0x10002), Plant32(list + kListRowsPerPage, 0x20003);
    EXPECT_EQ(CallChanging(MenuBPage_routine, {id}, {}), 0x10002u);
    EXPECT_EQ(CallChanging(MenuBRowsPerPage_routine, {id}, {}), 0x20003u);
    Plant32(list + kListCursor, 0x30004);
    EXPECT_EQ(CallChanging(MenuBCursor_routine, {id}, {}), 0x30004u) << "the cursor row, its list's word";
    const u32 passive = kFlagRefuseConfirm | kFlagNoCursorKeys | kFlagNoPageKeys;
    const u32 other = Peek32(list + kListFlags) & ~(passive | kFlagSounds);
    Plant32(list + kListFlags, other | kFlagSounds);
    CallChanging(MenuBSetPassive_routine, {id, 2}, {At32(list + kListFlags, other | passive)});
    CallChanging(MenuBSetPassive_routine, {id, 0}, {At32(list + kListFlags, other | kFlagSounds)});
}

TEST_F(MenuBTest, WithEveryWindowInUseTheMenuGivesBackWhatItTook) {
    for (u32 i = 1; i < kSlotCount; i++) ASSERT_EQ(WindowTest::Create(2, 2, 1, 1, 1), i); // slot 0 is taken
    heapNext = kHeapBase + 0x40000;
    callLog.calls.clear();
    EXPECT_EQ(Create(), kNoFreeSlot);
    // The entries and the object taken, no content buffer; both given back, the entries first.
    ExpectCallsTo(MemAlloc_routine, {{5 * 260, 8}, {436, 8}});
    ExpectCallsTo(MemFree_routine, {{kHeapBase + 0x40000}, {kHeapBase + 0x40000 + 5 * 260 + 0x20}});
}

} // namespace
} // namespace menu_b_test
