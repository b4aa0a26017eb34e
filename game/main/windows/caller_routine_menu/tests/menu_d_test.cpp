// Menu kind D driven frame by frame: rows from an item routine with marked
// rows, touch selection, key and touch confirms, a cancel routine that
// refuses, Y without a routine, stop-at-empty pages, the furniture routine,
// rebuilding the list, and the accessors.
#include <map>

#include <optional>
#include "game/main/windows/tests/window_fixture.h"

namespace menu_d_test {
namespace {

using namespace wintest;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;

constexpr u32 kTemplateAt = kScratch + 0x100, kParams = kScratch + 0x200;
constexpr u32 kItemRoutine = 0x02190100, kInputRoutine = 0x02190110, kCancelRoutine = 0x02190120,
              kFurnitureRoutine = 0x02190130, kIndexRoutineD = 0x02190140;
constexpr u32 kExtraFlags = 0x00040000;
constexpr u32 kFlags = kFlagConfirm | kFlagCancel | kFlagSounds;
// The two advance words every row is drawn with, whole words (a negative one too).
constexpr u32 kAdvanceA = 0x7B015A0A, kAdvanceB = 0xFFFE000B;
// Object fields.
constexpr u32 kObjSizeD = 460, kStateF = 428, kFinished = 432, kCancelled = 433, kRightEdge = 448,
              kRedrawRequest = 452, kYEnded = 453, kRedrawSoon = 454, kEndedByKey = 455;

struct Items {
    std::vector<bool> empty; // items whose routine gives no text
    u32 marked = 99;         // the item whose mark word is set
    u32 markValue = 1;       // what it is set to
    u32 inputResult = 0, cancelResult = 0;
    std::vector<u32> inputs, indexes;
};
Items items;

class MenuDTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        TakeSlotZero();
        items = Items{};
        Plant32(0x0202C5D4, kExtraFlags);
        Plant32(0x0202C5D8, MenuDUpdate_routine.address);
        Plant32(0x0202C5DC, Template(28, 20, 0, 0, 0, -1, 0, 0, kTemplateAt));
        Plant32(0x0202CE9C, 2);
        Fill(kParams, kParamsSize, 0);
        Fake(kItemRoutine, [](u32* r) {
            if (r[1] < items.empty.size() && items.empty[r[1]]) return 0u;
            PutGuestText(r[0], "Item" + std::to_string(r[1]));
            RecompWrite32(r[2], r[1] == items.marked ? items.markValue : 0);
            return r[0];
        });
        Fake(kInputRoutine, [](u32* r) {
            items.inputs.push_back(r[0]);
            return items.inputResult;
        });
        Fake(kCancelRoutine, [](u32*) { return items.cancelResult; });
        Spy(kFurnitureRoutine);
        Fake(kIndexRoutineD, [](u32* r) { items.indexes.push_back(r[0]); });
    }

    u32 Create(u32 flags = kFlags, u32 count = 5, u32 rows = 5, u32 input = 0, u32 tpl = 1) {
        if (tpl == 1) tpl = Template(2, 2, 0, 0, 0, -1, 0, 0, kScratch);
        std::optional<fentest::MemoryWatch> watch;
        if (nds->openWatches == 0) watch.emplace(*nds);
        id = Call(MenuDCreate_routine, {tpl, flags, kParams, kItemRoutine}, {input, count, rows}).r0;
        object = Peek32(Slot(id) + kSlotObject);
        list = object + kObjList;
        if (watch) ExpectKindFieldWidths(watch->Stores()); // the creator's own stores too
        return id;
    }
    void Keys(std::initializer_list<u32> frames) {
        for (u32 k : frames) {
            doubles.keys.push_back(k);
            Frame();
        }
    }
    void TouchRow(u32 row) {
        doubles.touchFlags = 2;
        doubles.touchX = static_cast<s32>(Peek32(list + kListLeft) + 20);
        doubles.touchY = static_cast<s32>(Peek32(list + kListTop) + Peek32(list + kListRow0Y) + 14 * row + 5);
        Keys({0});
    }
    u32 State() { return Peek32(object + kStateF); }
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        for (const Drawn& d : doubles.drawn)
            if (d.routine == TextDrawStringSpaced_routine.address ||
                d.routine == TextDrawStringSpacedB_routine.address)
                out.push_back(d.text);
        return out;
    }

    // Each kind field and the slot's status word stored at its width (the allocator's byte fill aside):
    // a wider store's extra bytes a later field's store writes over.
    void ExpectKindFieldWidths(const std::vector<fentest::BusStore>& stores) {
        const std::map<u32, u32> widths = {{396, 4}, {400, 4}, {404, 4}, {408, 4}, {412, 4}, {416, 4},
                                           {420, 4}, {424, 4}, {428, 4}, {432, 1}, {433, 1}, {434, 1},
                                           {436, 4}, {440, 4}, {444, 4}, {448, 4}, {452, 1}, {453, 1},
                                           {454, 1}, {455, 1}, {456, 1}, {457, 1}};
        for (const auto& st : stores) {
            if (st.address == Slot(id) + kSlotStatus) {
                EXPECT_EQ(st.width, 4u) << "the status word";
            }
            if (st.address < object + 396 || st.address >= object + kObjSizeD || (st.width == 1 && st.value == 0xA5))
                continue;
            ASSERT_TRUE(widths.count(st.address - object)) << "a store at +" << st.address - object;
            EXPECT_EQ(st.width, widths.at(st.address - object)) << "the store at +" << st.address - object;
        }
    }

    // The list's own words and bytes, stored at their widths by the menu and the list core alike (the
    // parameter copy between is the list's creation's).
    void ExpectListFieldWidths(fentest::MemoryWatch& watch) {
        watch.ExpectFieldWidths([&](u32 a) -> u32 {
            if (a < list || a >= list + kListSize || (a >= list + kListParams && a < list + kListAttributes))
                return 0;
            const u32 o = a - list;
            return o == kListCursorMoved || o == kListExtraPage || o == kListFooterTouchMode ? 1 : 4;
        });
    }
    // Every frame the window manager runs is checked so, unless the test watches it itself.
    void Frame() {
        if (object == 0 || nds->openWatches != 0) return WindowTest::Frame();
        fentest::MemoryWatch watch = WatchMemory();
        WindowTest::Frame();
        ExpectWindowSystemWidths(watch);
        ExpectKindFieldWidths(watch.Stores());
        ExpectListFieldWidths(watch);
    }

    u32 id = 0, object = 0, list = 0;
};

TEST_F(MenuDTest, CreationSizesFromTheItemsAndSetsTheKindFields) {
    PlantDistinct(kParams, kParamsSize, 30);
    const u32 tpl = Template(2, 2, 0, 0, 0, -1, 0, 0, kScratch);
    Through(MenuListWidthTiles_routine.address, &MenuListWidthTiles);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    Create(kFlags, 4, 4, kInputRoutine, tpl);
    // The window, its cursor entry and the list are their own routines' (their tests check them); the
    // object holds every kind field, the bytes no field names as allocated.
    const u32 o = object;
    std::vector<ChangedBytes> fields = {
        At32(o + kObjRoutine, MenuDUpdate_routine.address), At32(o + kObjFlags, kFlags | kFlagPaged | kExtraFlags),
        ChangedBytes{o + kObjParams, Bytes(kParams, kParamsSize)}, At32(o + kObjSelectRoutine, 0)};
    fields = fields + std::vector{At32(o + 408, kItemRoutine),
                                  At32(o + 412, kInputRoutine),
                                  At32(o + 416, 0),
                                  At32(o + 420, 0),
                                  At32(o + 424, 0),
                                  At32(o + kStateF, 0),
                                  At8(o + kFinished, 0),
                                  At8(o + kCancelled, 0),
                                  At8(o + 434, 0),
                                  At8(o + 435, 0xA5),
                                  At32(o + 436, 0),
                                  At32(o + 440, 0),
                                  At32(o + 444, 13),
                                  At32(o + kRightEdge, 6 * 8 - 1),
                                  At8(o + 452, 0),
                                  At8(o + kYEnded, 0),
                                  At8(o + kRedrawSoon, 0),
                                  At8(o + kEndedByKey, 0xA5),
                                  At8(o + 456, 0),
                                  At8(o + 457, 0),
                                  At16(o + 458, 0xA5A5)};
    watch.ExpectChanges(watch.AsLeftWithin({{kSlots, kSlots + kSlotCount * kSlotSize},
                                            {kEntries, kEntries + kSlotCount * kEntrySize},
                                            {kGlobals, kGlobals + 96},
                                            {o + kObjList, o + kObjFlags},
                                            {o + kObjSizeD, kHeapBase + 0x10000}}) +
                        fields);
    ExpectKindFieldWidths(watch.Stores());
    ExpectCallsTo(MemAlloc_routine, {{kObjSizeD, 8}, {Peek32(Slot(id) + kSlotContentSize), 8}});
    // "Item0".."Item3": 30 pixels, plus 16, sized with the menu's flags and the caller's parameters.
    ExpectCallsTo(MenuListWidthTiles_routine, {{kFlags | kFlagPaged | kExtraFlags, kParams, 30 + 16}});
    // Each index in turn into the creator's 1024-byte buffer with its mark word beside, each text measured
    // there: the frame sits below the three stack words (kept 8-aligned) and the nine saved words.
    const u32 frame = kStackTop - 16 - 9 * 4 - (60 + 1024 + 4), buffer = frame + 60, mark = frame + 24;
    ExpectCallsTo(kItemRoutine, {{buffer, 0, mark}, {buffer, 1, mark}, {buffer, 2, mark}, {buffer, 3, mark}});
    ExpectCallsTo(Veneer265a8_routine, {{buffer}, {buffer}, {buffer}, {buffer}});
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), (30u + 16u + 7u) / 8u);
    EXPECT_EQ(Peek32(object + kObjFlags), kFlags | kFlagPaged | kExtraFlags);
    EXPECT_EQ(Peek32(object + 412), kInputRoutine);
    EXPECT_EQ(Peek32(object + 444), 13u);
    EXPECT_EQ(Peek32(object + kRightEdge), 6u * 8u - 1u);
    EXPECT_EQ(Peek32(object + 396), 0u) << "the Select routine is set later";
    EXPECT_EQ(Peek32(Slot(id) + kSlotRoutine), MenuDUpdate_routine.address);
    // The item count is a signed word: below 0 no item is asked.
    fentest::callLog.calls.clear();
    Create(kFlags, static_cast<u32>(-3), 0);
    EXPECT_TRUE(CallsTo(kItemRoutine).empty());
    // No input routine: no extra bits; the default template is anchored at its right and bottom.
    Create(kFlags, 4, 4, 0, 0);
    EXPECT_EQ(Peek32(object + kObjFlags), kFlags | kFlagPaged | kFlagDefaultEdges);
    EXPECT_EQ(Peek8(Slot(id) + kSlotX), 28u - 6u);
    EXPECT_EQ(Peek8(Slot(id) + kSlotY), 20u - Peek8(Slot(id) + kSlotHeight));
    // Widths compare signed: a negative one never makes the widest.
    Fake(Veneer265a8_routine.address, [](u32* r) {
        return GuestText(r[0]) == "Item1" ? static_cast<u32>(-8) : static_cast<u32>(6 * GuestText(r[0]).size());
    });
    Create(kFlags, 4, 4);
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), (30u + 16u + 7u) / 8u);

    // The marked-row box's right end is held inside the window.
    struct Edge {
        u32 set, stored;
    };
    for (const Edge e : {Edge{47, 47}, Edge{48, 47}, Edge{500, 47}, Edge{10, 10}, Edge{0xFFFFFFF0, 0xFFFFFFF0}}) {
        Plant32(object + kRightEdge, 0x5A5A5A5A);
        CallChanging(MenuDSetRightEdge_routine, {id, e.set}, {At32(object + kRightEdge, e.stored)});
    }
    // A width byte with its top bit set is 129 tiles, not a negative width.
    Put8(Slot(id) + kSlotWidth, 0x81);
    for (const Edge e : {Edge{2000, 129 * 8 - 1}, Edge{1000, 1000}}) {
        Plant32(object + kRightEdge, 0x5A5A5A5A);
        CallChanging(MenuDSetRightEdge_routine, {id, e.set}, {At32(object + kRightEdge, e.stored)});
    }
    // A caller's height stays beside a measured width; a given width above 0x7F is unsigned.
    Create(kFlags, 4, 4, 0, Template(2, 2, 0, 3, 0, -1, 0, 0, kScratch));
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), (30u + 16u + 7u) / 8u);
    EXPECT_EQ(Peek8(Slot(id) + kSlotHeight), 3u);
    Create(kFlags, 4, 4, 0, Template(2, 2, 0x81, 3, 0, -1, 0, 0, kScratch));
    EXPECT_EQ(Peek32(object + kRightEdge), 0x81u * 8u - 1u);
}

TEST_F(MenuDTest, TheSettersStoreTheirFieldAndNothingElse) {
    Create();
    Frame();
    struct Case {
        const char* what;
        const fen::Routine& routine;
        std::vector<u32> args; // after the id
        std::vector<ChangedBytes> rows;
        u32 result; // where there is one
    };
    const u32 o = object;
    const Case cases[] = {
        {"cancel routine", MenuDSetCancelRoutine_routine, {0x02134560}, {At32(o + 416, 0x02134560)}, 0},
        {"furniture routine", MenuDSetFurnitureRoutine_routine, {0x02134564}, {At32(o + 420, 0x02134564)}, 0},
        {"index routine", MenuDSetIndexRoutine_routine, {0x02134568}, {At32(o + 424, 0x02134568)}, 0},
        {"select routine", MenuDSetSelectRoutine_routine, {0x0213456C}, {At32(o + kObjSelectRoutine, 0x0213456C)}, 0},
        {"text x", MenuDSetTextX_routine, {0xFFFFFFF9}, {At32(o + 444, 0xFFFFFFF9)}, 0},
        {"stop at empty", MenuDSetStopAtEmpty_routine, {0x101}, {At8(o + 456, 1)}, 0},
        {"touch selects first", MenuDSetTouchSelectFirst_routine, {0x100}, {At8(o + 434, 0)}, 0},
        {"draw words",
         MenuDSetDrawArgs_routine,
         {0x1234A1A1, 0x8678B2B2},
         {At32(o + 436, 0x1234A1A1), At32(o + 440, 0x8678B2B2)},
         0},
        {"redraw while waiting for input", MenuDRedraw_routine, {}, {At32(o + kStateF, 2)}, 1},
        {"finish as a confirm would",
         MenuDFinish_routine,
         {},
         {At8(o + kFinished, 1), At8(o + kCancelled, 0), At32(o + kStateF, 4),
          At32(Slot(id) + kSlotStatus, kStatusChosen)},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantDistinct(o + 396, kObjSizeD - 396, 21);
        // The finish stores the whole state word: its high bytes planted too.
        Plant32(o + kStateF, &c.routine == &MenuDFinish_routine ? 0x5A6B7C03 : 3);
        Plant32(Slot(id) + kSlotStatus, 0x5A6B7C8D);
        std::vector<u32> args{id};
        args.insert(args.end(), c.args.begin(), c.args.end());
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = CallWith(c.routine.address, args).r0;
        watch.ExpectChanges(c.rows);
        ExpectKindFieldWidths(watch.Stores()); // a state word of 3 stored as 2 in a halfword keeps its bytes
        if (&c.routine == &MenuDRedraw_routine) {
            EXPECT_EQ(result, c.result);
        }
    }
    // Only in the input state, the whole state word.
    for (const u32 state : {2u, 4u, 0x103u, 0x10003u}) {
        Plant32(o + kStateF, state);
        EXPECT_EQ(CallChanging(MenuDRedraw_routine, {id}, {}), 0u);
    }
    struct StateCase {
        u32 state, open, input;
    } states[] = {{3, 1, 1}, {6, 0, 0}, {7, 0, 0}, {8, 1, 0}, {0x103, 1, 0}, {0x10006, 1, 0}, {0x107, 1, 0}};
    for (const StateCase& c : states) {
        SCOPED_TRACE(c.state);
        Plant32(o + kStateF, c.state);
        EXPECT_EQ(CallChanging(MenuDIsOpen_routine, {id}, {}), c.open);
        EXPECT_EQ(CallChanging(MenuDIsInputState_routine, {id}, {}), c.input);
    }
    // The reset: restart state, outcome and display-only cleared, no touched row.
    PlantDistinct(o + 396, kObjSizeD - 396, 22);
    const u32 flags = Peek32(o + kObjFlags) & ~kFlagDisplayOnly;
    Plant32(o + kObjFlags, flags | kFlagDisplayOnly);
    CallChanging(MenuDReset_routine, {id},
                 {At32(o + kStateF, 1), At8(o + kFinished, 0), At8(o + kCancelled, 0), At32(o + kObjFlags, flags),
                  At32(list + kListBoxTop, 0xFFFFFFFF), At32(list + kListBoxBottom, 0xFFFFFFFF),
                  At32(list + kListBoxLeft, 0xFFFFFFFF), At32(list + kListBoxRight, 0xFFFFFFFF)});
}

// The footer's A control: enable 0 sets the bit in the object's flags and the list's, any other enable
// (a low byte of 0 too) clears both; a bit already as asked changes nothing and calls nothing.
TEST_F(MenuDTest, TheAControlSwitchSetsOrClearsTheBitInObjectAndList) {
    Create();
    Frame();
    // The real list flag routines, seen as calls; their stores are checked with the object's.
    Through(MenuListFlagsSet_routine.address, &MenuListFlagsSet);
    Through(MenuListFlagsClear_routine.address, &MenuListFlagsClear);
    constexpr u32 kBit = kFlagFooterADisabled;
    struct Case {
        u32 enable;
        bool wasSet, changes;
    };
    const Case cases[] = {
        {0, false, true}, {0, true, false}, {1, true, true}, {0x100, true, true}, {1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enable << " " << c.wasSet);
        // Flags with every byte set beside the bit, so that a narrow store or a wrong mask shows.
        const u32 objFlags = (0x8A4C2E15 & ~kBit) | (c.wasSet ? kBit : 0);
        const u32 listFlags = (0x61A3C5E7 & ~kBit) | (c.wasSet ? kBit : 0);
        Plant32(object + kObjFlags, objFlags);
        Plant32(list + kListFlags, listFlags);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(MenuDAControlEnable_routine, {id, c.enable});
        if (!c.changes) {
            watch.ExpectUnchanged();
            ExpectCallsTo(MenuListFlagsSet_routine, {});
            ExpectCallsTo(MenuListFlagsClear_routine, {});
            continue;
        }
        watch.ExpectChanges({At32(object + kObjFlags, objFlags ^ kBit), At32(list + kListFlags, listFlags ^ kBit)});
        // (list, bits)
        ExpectCallsTo(c.enable == 0 ? MenuListFlagsSet_routine : MenuListFlagsClear_routine, {{list, kBit}});
    }
}

TEST_F(MenuDTest, RowsComeFromTheItemRoutineWithTheMarkedRowBox) {
    items.marked = 1;
    Through(MenuListDrawFurniture_routine.address, &MenuListDrawFurniture);
    // Slot 0 taken and two plain windows: the menu's id is 3, no 0 or 1 a register holds by chance.
    WindowTest::Create(1, 1, 1, 1, 0), WindowTest::Create(1, 3, 1, 1, 0);
    Create(kFlags | kFlagFooter);
    ASSERT_EQ(id, 3u);
    Call(MenuDSetDrawArgs_routine, {id, kAdvanceA, kAdvanceB});
    Frame();
    ExpectCallsTo(MenuListDrawFurniture_routine, {{list, id}}); // (the list, the menu's own window)
    // The list's own furniture on the menu's window: the footer rule (window, x, y, length; colour).
    const u32 top = Peek32(list + kListTop), left = Peek32(list + kListLeft);
    ExpectCallsTo(TextDrawRule_routine,
                  {{id, 2, Peek32(list + kListBottom) - top - 16, Peek32(list + kListRight) - left - 4, 23}});
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Item0", "Item1", "Item2", "Item3", "Item4"}));
    const auto drawn = CallsTo(TextDrawStringSpaced_routine.address);
    ASSERT_EQ(drawn.size(), 5u);
    // (window, x, y, string; character advance, line advance): each row on its own list row's y (the texts
    // are checked as drawn above), the advances as set.
    std::vector<fentest::ArgList> spaced;
    for (u32 i = 0; i < 5; i++)
        spaced.push_back({id, 13, Call(MenuListRowY_routine, {list, i}).r0, drawn[i].r3, kAdvanceA, kAdvanceB});
    ExpectCallsTo(TextDrawStringSpaced_routine, spaced);
    // (window, x, y, w; h, colour): the marked row's box, ending at the right edge.
    ExpectCallsTo(TextFillRectTransparent_routine, {{id, 9, drawn[1].r2, Peek32(object + kRightEdge) - 13u, 12, 36}});
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusChoosing);

    // The box follows a text x over its whole word, left of the window or far right of it.
    for (const u32 textX : {0x12345u, 0xFFFFFFF9u}) {
        SCOPED_TRACE(textX);
        Call(MenuDSetTextX_routine, {id, textX});
        callLog.calls.clear();
        ASSERT_EQ(Call(MenuDRedraw_routine, {id}).r0, 1u);
        Frame();
        const auto rows = CallsTo(TextDrawStringSpaced_routine.address);
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(rows[0].r1, textX);
        ExpectCallsTo(TextFillRectTransparent_routine,
                      {{id, textX - 4, rows[1].r2, Peek32(object + kRightEdge) - textX, 12, 36}});
    }
    Call(MenuDSetTextX_routine, {id, 13});

    // The whole mark word decides, as a signed value above 0.
    for (auto [mark, boxes] :
         {std::pair{0x100u, 1u}, {0x10000u, 1u}, {0x7FFFFFFFu, 1u}, {0x80000000u, 0u}, {0xFFFFFFFFu, 0u}}) {
        SCOPED_TRACE(mark);
        items.markValue = mark;
        callLog.calls.clear();
        ASSERT_EQ(Call(MenuDRedraw_routine, {id}).r0, 1u);
        Frame();
        EXPECT_EQ(CallsTo(TextFillRectTransparent_routine.address).size(), boxes);
    }
    items.markValue = 1;

    // A furniture routine draws in place of the list's title, footer and box.
    callLog.calls.clear();
    Call(MenuDSetFurnitureRoutine_routine, {id, kFurnitureRoutine});
    EXPECT_EQ(Call(MenuDRedraw_routine, {id}).r0, 1u);
    Frame();
    ExpectCallsTo(kFurnitureRoutine, {{id, list, 0, 5}});
    EXPECT_TRUE(CallsTo(TextDrawRule_routine.address).empty()) << "the list's own furniture is not drawn";
    EXPECT_EQ(CallsTo(TextFillRectTransparent_routine.address).size(), 1u) << "only the marked row";
    Keys({kInA});
    EXPECT_EQ(Call(MenuDRedraw_routine, {id}).r0, 0u) << "not waiting for input";
}

// With attribute bytes every row takes the next byte, empty rows too, and bit 1
// dims it; a marked row's box is the row height less 2 where the params give one.
TEST_F(MenuDTest, AttributeBytesDimRowsAndTheRowHeightSizesTheMarkBox) {
    constexpr u32 kAttrs = kScratch + 0x380;
    items.empty = {false, false, true, false, false};
    items.marked = 1;
    Put8(kAttrs, 0), Put8(kAttrs + 1, 2), Put8(kAttrs + 2, 0), Put8(kAttrs + 3, 3), Put8(kAttrs + 4, 1);
    struct Case {
        u32 flags;
        s32 rowHeight;
        u32 boxHeight;
    };
    for (const Case& c :
         {Case{kFlags | kFlagAttributes | kFlagRowHeight, 16, 14},
          Case{kFlags | kFlagAttributes | kFlagRowHeight, -3, 12}, Case{kFlags | kFlagAttributes, 16, 12}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << std::dec << c.rowHeight);
        Fill(kParams, kParamsSize, 0);
        Plant32(kParams + kParAttributes, kAttrs);
        Plant32(kParams + kParRowHeight, static_cast<u32>(c.rowHeight));
        Create(c.flags);
        Call(MenuDSetDrawArgs_routine, {id, kAdvanceA, kAdvanceB});
        callLog.calls.clear();
        doubles.drawn.clear();
        Frame();
        using Rows = std::vector<std::pair<std::string, bool>>;
        Rows rows;
        for (const Drawn& d : doubles.drawn)
            if (d.text.rfind("Item", 0) == 0)
                rows.push_back({d.text, d.routine == TextDrawStringSpacedB_routine.address});
        EXPECT_EQ(rows, (Rows{{"Item0", false}, {"Item1", true}, {"Item3", true}, {"Item4", false}}));
        // (window, x, y, string; style, character advance, line advance) for the dimmed rows.
        const auto dimmed = CallsTo(TextDrawStringSpacedB_routine.address);
        ASSERT_EQ(dimmed.size(), 2u);
        // The string is what the item routine returned for that row: the buffer it was handed.
        std::map<u32, u32> itemText;
        for (const fentest::Call& item : CallsTo(kItemRoutine)) itemText[item.r1] = item.r0;
        ASSERT_EQ(itemText.count(1) + itemText.count(3), 2u);
        std::vector<fentest::ArgList> dimmedRows;
        for (u32 i = 0; i < 2; i++)
            dimmedRows.push_back({id, 13, Call(MenuListRowY_routine, {list, 2 * i + 1}).r0, itemText[2 * i + 1],
                                  kRowStyleDimmed, kAdvanceA, kAdvanceB});
        ExpectCallsTo(TextDrawStringSpacedB_routine, dimmedRows);
        ExpectCallsTo(TextFillRectTransparent_routine,
                      {{id, 9, dimmed[0].r2, Peek32(object + kRightEdge) - 13u, c.boxHeight, 36}});
        CallWithinWindows(MenuDClose_routine, {id});
        Frame();
    }
}

// The rows are drawn again when the input routine asks for it, and when a choice
// leaves the window on screen; a cancel closes it without.
TEST_F(MenuDTest, RowsAreRedrawnWhereTheListAsksForIt) {
    Through(WindowCursorFromList_routine.address, &WindowCursorFromList);
    for (const u32 result : {0u, 1u}) {
        SCOPED_TRACE(result);
        items.inputs.clear();
        Create(kFlags, 5, 5, kInputRoutine);
        Frame();
        items.inputResult = result;
        doubles.drawn.clear();
        const size_t from = fentest::callLog.calls.size();
        Keys({0});
        EXPECT_EQ(items.inputs, std::vector<u32>{0}) << "an idle frame's bits";
        // A running frame hands the cursor its window and its list.
        ExpectCallsTo(WindowCursorFromList_routine, {{id, object + kObjList}}, from);
        EXPECT_EQ(Rows().size(), result ? 5u : 0u);
        if (result == 0) {
            // The window's own request byte redraws where the list asks for nothing, and is spent.
            doubles.drawn.clear();
            Put8(object + kRedrawRequest, 1);
            Keys({0});
            EXPECT_EQ(Rows().size(), 5u);
            EXPECT_EQ(Peek8(object + kRedrawRequest), 0u);
        }
        CallWithinWindows(MenuDClose_routine, {id});
        Frame();
    }
    items.inputResult = 0;
    struct Case {
        u32 key, state, status, rows;
    };
    for (const Case& c : {Case{kInA, 7, kStatusChosen, 5}, Case{kInB, 6, kStatusCancelled, 0}}) {
        SCOPED_TRACE(c.key);
        Create(kFlags | kFlagStayOnChoice);
        Frame();
        Keys({c.key});
        ASSERT_EQ(State(), 4u);
        doubles.drawn.clear();
        for (int i = 0; i < 10 && State() == 4; i++) Frame();
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), c.status);
        EXPECT_EQ(Rows().size(), c.rows);
        CallWithinWindows(MenuDClose_routine, {id});
        Frame();
    }
    // So does the list's input step, by its result alone, whatever else it leaves in r1.
    Create(kFlags, 5, 5, kInputRoutine);
    Frame();
    for (const u32 changed : {0u, 1u}) {
        SCOPED_TRACE(changed);
        Fake(MenuListInput_routine.address, [changed](u32* r) {
            RecompWrite32(r[1], 0);
            return changed;
        });
        doubles.drawn.clear();
        Frame();
        EXPECT_EQ(Rows().size(), changed ? 5u : 0u);
    }
    CallWithinWindows(MenuDClose_routine, {id});
    Frame();
}

// The row drawing on its own, on the second page: the item routine is asked for each index from the
// page's first, with one buffer and one mark word of the draw's own (not cleared between rows); a row
// without text ends a stop-at-empty page there, the cursor above it staying where it is.
TEST_F(MenuDTest, DrawItemsOnALaterPageAsksEachIndexAndStopsAtAnEmptyRow) {
    items.marked = 4;
    Create(kFlags | kFlagPaged, 8, 3);
    Frame();
    Call(MenuListSetIndex_routine, {list, 3});
    ASSERT_EQ(Call(MenuListPageFirstIndex_routine, {list}).r0, 3u);
    Call(MenuDSetFurnitureRoutine_routine, {id, kFurnitureRoutine});
    callLog.calls.clear();
    Call(MenuDDrawItems_routine, {Slot(id)});
    const auto asked = CallsTo(kItemRoutine);
    ASSERT_EQ(asked.size(), 3u);
    const u32 buffer = asked[0].r0, mark = asked[0].r2;
    // (buffer, item index, mark word)
    ExpectCallsTo(kItemRoutine, {{buffer, 3, mark}, {buffer, 4, mark}, {buffer, 5, mark}});
    EXPECT_NE(buffer, mark);
    EXPECT_EQ(CallsTo(TextFillRectTransparent_routine.address).size(), 1u) << "item 4 alone is marked";
    // (window, list, first item of the page, rows drawn)
    ExpectCallsTo(kFurnitureRoutine, {{id, list, 3, 3}});

    // Item 5 has no text: with stop-at-empty the page ends after two rows; the cursor (row 0) stays.
    items.empty = {false, false, false, false, false, true};
    Call(MenuDSetStopAtEmpty_routine, {id, 1});
    Plant32(list + kListCursor, 0);
    callLog.calls.clear();
    Call(MenuDDrawItems_routine, {Slot(id)});
    EXPECT_EQ(Peek32(list + kListRowsOnPage), 2u);
    EXPECT_EQ(Peek32(list + kListCursor), 0u);
    ExpectCallsTo(kFurnitureRoutine, {{id, list, 3, 2}});
    EXPECT_EQ(CallsTo(kItemRoutine).size(), 3u) << "the empty row ends the walk";
    // A cursor on the row that ended the page is pulled in to the one before (the page's three rows given
    // back, as the last draw cut them to two).
    Plant32(list + kListRowsOnPage, 3);
    Plant32(list + kListCursor, 2);
    Call(MenuDDrawItems_routine, {Slot(id)});
    EXPECT_EQ(Peek32(list + kListRowsOnPage), 2u);
    EXPECT_EQ(Peek32(list + kListCursor), 1u);
}

TEST_F(MenuDTest, StopAtEmptyShortensThePageAndPullsTheCursorIn) {
    items.empty = {false, false, true, false, false};
    Create();
    Frame();
    Keys({kInDown, kInDown, kInDown});
    EXPECT_EQ(Peek32(list + kListCursor), 3u);
    Call(MenuDSetStopAtEmpty_routine, {id, 1});
    doubles.drawn.clear();
    Call(MenuDRedraw_routine, {id});
    Frame();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Item0", "Item1"}));
    EXPECT_EQ(Peek32(list + kListRowsOnPage), 2u);
    EXPECT_EQ(Peek32(list + kListCursor), 1u);
    // Without the switch an empty row stays empty and the rest are drawn; the spare byte beside it is
    // no part of it.
    Call(MenuDSetStopAtEmpty_routine, {id, 0});
    Put8(object + 457, 0x5A);
    doubles.drawn.clear();
    Call(MenuDRelist_routine, {id, 5, 5, 0});
    Frame();
    Frame();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Item0", "Item1", "Item3", "Item4"}));
}

TEST_F(MenuDTest, TouchSelectsFirstThenConfirmsOrReportsToTheInputRoutine) {
    for (u32 input : {0u, kInputRoutine}) {
        SCOPED_TRACE(input);
        items.inputs.clear();
        Create(kFlags, 5, 5, input);
        Call(MenuDSetTouchSelectFirst_routine, {id, 1});
        Frame();
        doubles.sounds.clear();
        TouchRow(2);
        EXPECT_EQ(CallChanging(MenuDSelectedIndex_routine, {id}, {}), 2u);
        EXPECT_EQ(doubles.sounds, std::vector<u32>{kSoundCursor});
        EXPECT_EQ(State(), 3u);
        TouchRow(2);
        if (input == 0) {
            EXPECT_EQ(State(), 4u) << "the second touch confirms";
            EXPECT_EQ(Peek32(list + kListHighlightCountdown), 6u);
            EXPECT_EQ(Peek32(list + kListBoxTop), Peek32(list + kListRow0Y) + 28);
            EXPECT_EQ(Peek32(list + kListBoxBottom), Peek32(list + kListRow0Y) + 40);
        } else {
            EXPECT_EQ(State(), 3u);
            ASSERT_FALSE(items.inputs.empty());
            EXPECT_EQ(items.inputs.back(), kInL | kInLHeld);
        }
        CallWithinWindows(MenuDClose_routine, {id});
        Frame();
    }
    // On the second page the box is the touched row's (3), not the item's (8).
    Create(kFlags, 10, 5);
    Frame();
    Keys({kInRight});
    ASSERT_EQ(Peek32(list + kListPage), 1u);
    TouchRow(3);
    EXPECT_EQ(State(), 4u);
    EXPECT_EQ(CallChanging(MenuDSelectedIndex_routine, {id}, {}), 8u);
    EXPECT_EQ(Peek32(list + kListBoxTop), Peek32(list + kListRow0Y) + 42);
    EXPECT_EQ(Peek32(list + kListBoxBottom), Peek32(list + kListRow0Y) + 54);
    CallWithinWindows(MenuDClose_routine, {id});
    Frame();
    // A touch on a row counts only on a confirming menu and only in a frame without keys.
    const struct {
        const char* what;
        u32 flags, key, index;
    } touches[] = {
        {"no confirm flag", kFlags & ~kFlagConfirm, 0, 0},
        {"a key in the same frame", kFlags, kInDown, 1},
    };
    for (const auto& c : touches) {
        SCOPED_TRACE(c.what);
        Create(c.flags);
        Frame();
        doubles.touchFlags = 2;
        doubles.touchX = static_cast<s32>(Peek32(list + kListLeft) + 20);
        doubles.touchY = static_cast<s32>(Peek32(list + kListTop) + Peek32(list + kListRow0Y) + 14 * 3 + 5);
        doubles.sounds.clear();
        Keys({c.key});
        EXPECT_EQ(CallChanging(MenuDSelectedIndex_routine, {id}, {}), c.index);
        EXPECT_EQ(State(), 3u);
        EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusChoosing);
        CallWithinWindows(MenuDClose_routine, {id});
        Frame();
    }
    // A footer control's bit past a halfword reaches the input routine whole.
    Fake(MenuListTouchFooter_routine.address, [](u32* r) {
        RecompWrite32(r[1], RecompRead32(r[1]) | kInPageNext);
        return 1u;
    });
    Create(kFlags, 5, 5, kInputRoutine);
    Frame();
    callLog.calls.clear();
    Keys({0});
    EXPECT_EQ(State(), 3u);
    ExpectCallsTo(kInputRoutine, {{kInPageNext}}); // (the frame's input bits)
    // The footer test is handed the list, then the frame's input bits and its touch snapshot.
    // The update runs in the handler walk's frame (r4-r6 and LR) and keeps its locals below its own
    // seven registers and 56 bytes.
    constexpr u32 kRunFrame = 16, kUpdateFrame = 28 + 56;
    const u32 update = fentest::CallChecks().outerSp - kRunFrame - kUpdateFrame;
    ExpectCallsTo(MenuListTouchFooter_routine, {{list, update + 8, update + 12}});
}

TEST_F(MenuDTest, KeyConfirmsPassWhereTouchConfirmsAreRefused) {
    Create();
    // The list core's flag routines are the real ones, their calls logged: (list, each bit alone).
    Through(MenuListFlagsSet_routine.address, &MenuListFlagsSet);
    Through(MenuListFlagsClear_routine.address, &MenuListFlagsClear);
    const u32 objectFlags = Peek32(object + kObjFlags), listFlags = Peek32(list + kListFlags);
    Put8(object + 452, 0);
    size_t from = fentest::callLog.calls.size();
    CallChanging(MenuDConfirmEnable_routine, {id, 0},
                 {At32(object + kObjFlags, objectFlags | kFlagFooterADisabled),
                  At32(list + kListFlags, listFlags | kFlagRefuseConfirm | kFlagFooterADisabled),
                  At8(object + 452, 1)});
    ExpectCallsTo(MenuListFlagsSet_routine, {{list, kFlagRefuseConfirm}, {list, kFlagFooterADisabled}}, from);
    Put8(object + 452, 0);
    from = fentest::callLog.calls.size();
    CallChanging(MenuDConfirmEnable_routine, {id, 0}, {}); // already refused
    ExpectCallsTo(MenuListFlagsSet_routine, {}, from);
    Frame();
    doubles.sounds.clear();
    TouchRow(1);
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(doubles.sounds, std::vector<u32>{kSoundRefused});
    EXPECT_EQ(CallChanging(MenuDSelectedItem_routine, {id}, {}), 0xFFFFFFFFu);
    Keys({kInA});
    EXPECT_EQ(State(), 4u);
    EXPECT_EQ(CallChanging(MenuDSelectedItem_routine, {id}, {}), 1u);
    EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusChosen);
    for (int i = 0; i < 8; i++) Frame();
    EXPECT_EQ(CallChanging(MenuDIsOpen_routine, {id}, {}), 0u);
    // Enabling again clears both list flags and no other.
    const u32 listNow = Peek32(list + kListFlags), objectNow = Peek32(object + kObjFlags);
    from = fentest::callLog.calls.size();
    CallChanging(MenuDConfirmEnable_routine, {id, 1},
                 {At32(object + kObjFlags, objectNow & ~kFlagFooterADisabled),
                  At32(list + kListFlags, listNow & ~(kFlagRefuseConfirm | kFlagFooterADisabled)),
                  At8(object + 452, 1)});
    ExpectCallsTo(MenuListFlagsClear_routine, {{list, kFlagRefuseConfirm}, {list, kFlagFooterADisabled}}, from);
    Put8(object + 452, 0);
    from = fentest::callLog.calls.size();
    CallChanging(MenuDConfirmEnable_routine, {id, 1}, {}); // already allowed
    ExpectCallsTo(MenuListFlagsClear_routine, {}, from);
    EXPECT_EQ(Peek32(list + kListFlags) & (kFlagRefuseConfirm | kFlagFooterADisabled | kFlags), kFlags);
}

TEST_F(MenuDTest, ACancelRoutineCanRefuseTheCancel) {
    Create();
    Put8(Slot(id) + kSlotMirrored, 1); // the byte beside the id is no part of it
    Call(MenuDSetCancelRoutine_routine, {id, kCancelRoutine});
    Frame();
    items.cancelResult = 1;
    doubles.sounds.clear();
    callLog.calls.clear();
    Keys({kInB});
    ExpectCallsTo(kCancelRoutine, {{id}}); // (slot id)
    EXPECT_EQ(doubles.sounds, std::vector<u32>{kSoundCancel});
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(Peek8(object + kFinished), 0u);
    EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusChoosing);
    items.cancelResult = 0;
    callLog.calls.clear();
    Keys({kInB});
    ExpectCallsTo(kCancelRoutine, {{id}});
    EXPECT_EQ(Peek8(object + kCancelled), 1u);
    EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusCancelled);
    EXPECT_EQ(CallChanging(MenuDSelectedItem_routine, {id}, {}), 0xFFFFFFFFu);
    Frame();
    EXPECT_EQ(State(), 6u);
    EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusCancelled);
}

TEST_F(MenuDTest, YWithoutARoutineEndsSilentlyAndRestartsTheList) {
    Create(kFlags | kFlagFooterY);
    Call(MenuDSetIndexRoutine_routine, {id, kIndexRoutineD});
    Frame();
    Keys({kInDown});
    doubles.sounds.clear();
    items.indexes.clear();
    Keys({kInY});
    EXPECT_TRUE(doubles.sounds.empty());
    EXPECT_EQ(State(), 8u);
    EXPECT_TRUE(items.indexes.empty()) << "a frame ending in state 8 does not call the index routine";
    EXPECT_EQ(Peek8(object + kFinished), 1u);
    EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusChosen);
    Frame();
    EXPECT_EQ(State(), 1u);
    EXPECT_EQ(Peek8(object + kYEnded), 1u);
    Frame();
    EXPECT_EQ(State(), 2u);
    Frame();
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(Peek8(object + kFinished), 0u);
    EXPECT_EQ(CallChanging(MenuDIsInputState_routine, {id}, {}), 1u);
    // The index routine hears the selected item every frame but in states 8 and 9.
    EXPECT_EQ(items.indexes, (std::vector<u32>{1, 1, 1}));
    EXPECT_EQ(CallChanging(MenuDCursorIndexGet_routine, {id}, {}), 1u);
}

// Each key that ends the list: its sound (or none), the end bytes, the slot's
// status and the state it ends in; a key whose footer or routine is missing
// leaves the list choosing.
TEST_F(MenuDTest, EachEndingKeyPlaysItsSoundAndEndsInItsState) {
    constexpr u32 kNone = 0xFFFFFFFF, kMarked = 0x5A;
    const struct Case {
        const char* what;
        u32 key, flags;
        bool yAction, selectRoutine;
        u32 sound, state, cancelled, endedByKey;
    } cases[] = {
        {"A", kInA, kFlags, false, false, kSoundConfirm, 4, 0, kMarked},
        {"A, silent choice", kInA, kFlags | kFlagSilentChoice, false, false, kNone, 4, 0, kMarked},
        {"B", kInB, kFlags, false, false, kSoundCancel, 4, 1, kMarked},
        {"Y with its action", kInY, kFlags | kFlagFooterY, true, false, kSoundSelect, 8, 0, 1},
        {"Y without its footer", kInY, kFlags, true, false, kNone, 3, kMarked, kMarked},
        {"X with its footer", kInX, kFlags | kFlagFooterX, false, false, kSoundConfirm, 9, 0, 1},
        {"X without its footer", kInX, kFlags, false, false, kNone, 3, kMarked, kMarked},
        {"Select with its routine", kInSelect, kFlags, false, true, kSoundSelect, 10, 0, 1},
        {"Select without a routine", kInSelect, kFlags, false, false, kNone, 3, kMarked, kMarked},
    };
    // The real sound gate, its calls logged.
    Through(MenuListSound_routine.address, &MenuListSound);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(kParams, kParamsSize, 0);
        if (c.yAction) Plant32(kParams + kParYAction, 0x02130600);
        Create(c.flags);
        Call(MenuDSetIndexRoutine_routine, {id, kIndexRoutineD});
        if (c.selectRoutine) Plant32(object + kObjSelectRoutine, 0x02130700);
        Plant32(Slot(id) + kSlotStatus, 0x5A6B7C8D); // the first draw stores the whole word
        fentest::MemoryWatch drawn = WatchMemory();
        Frame();
        ExpectKindFieldWidths(drawn.Stores());
        EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusChoosing);
        Keys({kInDown});
        Put8(object + kFinished, kMarked), Put8(object + kCancelled, kMarked), Put8(object + kEndedByKey, kMarked);
        if (c.state != 3) Plant32(Slot(id) + kSlotStatus, 0x5A6B7C8D); // an end stores the whole word
        doubles.sounds.clear();
        items.indexes.clear();
        fentest::MemoryWatch ending = WatchMemory();
        const size_t from = fentest::callLog.calls.size();
        Keys({c.key});
        // (list, sound): the gate asked on the list core; a silent choice or a key with nothing to end asks
        // for no sound.
        ExpectCallsTo(MenuListSound_routine,
                      c.sound == kNone ? std::vector<fentest::ArgList>{}
                                       : std::vector<fentest::ArgList>{{list, c.sound}},
                      from);
        // The index routine hears the selected item but on a frame ending in state 8 or 9.
        EXPECT_EQ(items.indexes, c.state == 8 || c.state == 9 ? std::vector<u32>{} : std::vector<u32>{1});
        ExpectKindFieldWidths(ending.Stores());
        EXPECT_EQ(doubles.sounds, c.sound == kNone ? std::vector<u32>{} : std::vector<u32>{c.sound});
        EXPECT_EQ(State(), c.state);
        const bool ended = c.state != 3;
        EXPECT_EQ(Peek8(object + kFinished), ended ? 1u : kMarked);
        EXPECT_EQ(Peek8(object + kCancelled), c.cancelled);
        EXPECT_EQ(Peek8(object + kEndedByKey), c.endedByKey);
        EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), !ended             ? kStatusChoosing
                                                  : c.cancelled == 1 ? kStatusCancelled
                                                                     : kStatusChosen);
        if (c.state >= 8) {
            // A running highlight holds the hand-over back: the next frame only counts it down, on the list
            // (the manager's frame itself rewrites the slot and object as they are, so no watch here).
            Plant32(list + kListHighlightCountdown, 0x01000002);
            Plant32(list + kListHighlightItem, 0x02000003);
            Frame();
            EXPECT_EQ(Peek32(list + kListHighlightCountdown), 0x01000001u);
            EXPECT_EQ(Peek32(list + kListHighlightItem), 0x02000003u);
            EXPECT_EQ(State(), c.state);
            // Once the highlight is over the routine is handed the frame: (0, 0, 0), Select its own address.
            const u32 routine = c.selectRoutine ? 0x02130700u : 0x02130600u;
            if (c.yAction || c.selectRoutine) Spy(routine);
            Plant32(list + kListHighlightCountdown, 0);
            fentest::callLog.calls.clear();
            Frame();
            if (c.yAction || c.selectRoutine) ExpectCallsTo(routine, {{c.selectRoutine ? routine : 0u, 0, 0}});
        }
        CallWithinWindows(MenuDClose_routine, {id});
        Frame();
    }
}

TEST_F(MenuDTest, TheXAndYHooksHearTheirArgumentAndTheSelectedItem) {
    constexpr u32 kHook = 0x02130500;
    const struct {
        u32 flag, hook, arg, key;
    } cases[] = {{kFlagX, kParXHook, kParXHookArg, kInX}, {kFlagY, kParYHook, kParYHookArg, kInY}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        Fill(kParams, kParamsSize, 0);
        Plant32(kParams + c.hook, kHook), Plant32(kParams + c.arg, 0x00770077);
        Spy(kHook);
        Create(kFlags | c.flag);
        Frame();
        Keys({kInDown});
        const size_t drawn = doubles.drawn.size();
        Put8(object + kYEnded, 1); // beside the redraw request byte, and no part of it
        Keys({0});
        EXPECT_EQ(doubles.drawn.size(), drawn) << "an idle frame draws nothing";
        fentest::callLog.calls.clear();
        Keys({c.key});
        ExpectCallsTo(kHook, {{0x00770077, 1, 0}});
        CallWithinWindows(MenuDClose_routine, {id});
        Frame();
    }
}

TEST_F(MenuDTest, AWindowHiddenWhenItsListRestartsDrawsItsRowsAtOnce) {
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        Create(kFlags | kFlagFooterY);
        Frame();
        Keys({kInY});
        ASSERT_EQ(State(), 8u);
        const u32 shown = SlotState(id);
        if (hidden) Put8(Slot(id) + kSlotState, kSlotStateHidden);
        doubles.drawn.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(MenuDUpdate_routine, {Slot(id)});
        // The list restarts; a hidden window draws its rows into its cleared content now.
        std::vector<ChangedBytes> rows = {At32(object + kStateF, 1), At8(object + kYEnded, 1),
                                          At8(object + kRedrawSoon, hidden), At8(object + kEndedByKey, 0)};
        const u32 s = Slot(id), content = Peek32(s + kSlotContent), size = Peek32(s + kSlotContentSize);
        if (hidden)
            rows = rows + std::vector{fentest::ZerosAt(content, size), At32(s + kSlotSource, content),
                                      At32(s + kSlotDest, Peek32(s + kSlotVram)), At32(s + kSlotPending, size)};
        watch.ExpectChanges(rows);
        ExpectKindFieldWidths(watch.Stores()); // the draw-soon byte alone, not the ended-by-key byte beside it
        Put8(Slot(id) + kSlotState, shown);
        EXPECT_EQ(State(), 1u);
        EXPECT_EQ(Peek8(object + kRedrawSoon), hidden ? 1u : 0u);
        EXPECT_EQ(Rows().size(), hidden ? 5u : 0u);
        // The restart draws them again first where that was asked for.
        doubles.drawn.clear();
        Call(MenuDUpdate_routine, {Slot(id)});
        EXPECT_EQ(State(), 2u);
        EXPECT_EQ(Rows().size(), hidden ? 5u : 0u);
        CallWithinWindows(MenuDClose_routine, {id});
    }
}

TEST_F(MenuDTest, RelistKeepsOrReturnsToTheStoredIndex) {
    Create(kFlags | kFlagInitial, 8, 8);
    Frame();
    ASSERT_EQ(State(), 3u);
    // A state word past the last state whose low half alone is the input state: the frame takes no step,
    // only its draw-soon byte is cleared.
    Plant32(object + kStateF, 0x10003);
    Put8(object + kRedrawSoon, 1);
    callLog.calls.clear();
    CallChanging(MenuDUpdate_routine, {Slot(id)}, {At8(object + kRedrawSoon, 0)});
    ExpectCallList({});
    Plant32(object + kStateF, 3);
    Keys({kInDown, kInDown, kInDown});
    Put8(object + kFinished, 1);
    Put8(object + kCancelled, 1);
    Plant32(object + kObjParInitial, 0x5A5A5A5A);
    Plant32(object + kObjFlags, Peek32(object + kObjFlags) | kFlagNoSecondArrow); // a flag past a halfword
    // The state word and the byte after the cancelled byte hold what the restart's stores must not
    // leave standing or touch: a state store a halfword wide, a byte store wider than a byte, shows.
    Plant32(object + kStateF, 0x5A5A0003);
    const u32 touchFirst = Peek8(object + 434);
    Put8(object + 434, 0x6B);
    fentest::MemoryWatch watch = WatchMemory();
    Call(MenuDRelist_routine, {id, 6, 6, 0});
    // The list is rebuilt by its own init (its tests check it); the restart and the kept index.
    watch.ExpectChanges(watch.AsLeftWithin({{list, list + kObjFlags - kObjList}}) +
                        std::vector{At32(object + kStateF, 1), At8(object + kFinished, 0),
                                    At8(object + kCancelled, 0), At32(object + kObjParInitial, 3)});
    // A halfword for the cancelled byte would land on the finished byte beside it, just cleared.
    ExpectKindFieldWidths(watch.Stores());
    Put8(object + 434, touchFirst);
    EXPECT_EQ(State(), 1u);
    EXPECT_EQ(Peek32(object + kObjParInitial), 3u);
    EXPECT_EQ(CallChanging(MenuDSelectedIndex_routine, {id}, {}), 3u);
    EXPECT_EQ(Peek32(list + kListItemCount), 6u);
    EXPECT_EQ(Peek32(list + kListFlags) & kFlagNoSecondArrow, kFlagNoSecondArrow) << "the object's flags, whole";
    Frame();
    Frame();
    Plant32(object + kObjParInitial, 1);
    Call(MenuDRelist_routine, {id, 6, 6, 1});
    EXPECT_EQ(CallChanging(MenuDSelectedIndex_routine, {id}, {}), 1u);
    // A count setter and the reset.
    fentest::MemoryWatch count = WatchMemory();
    Call(MenuDSetCount_routine, {id, 2});
    count.ExpectChanges(count.AsLeftWithin({{list, list + kObjFlags - kObjList}}));
    EXPECT_EQ(Peek32(list + kListItemCount), 2u);
    Call(MenuDReset_routine, {id});
    EXPECT_EQ(State(), 1u);
    EXPECT_EQ(CallChanging(MenuDIsOpen_routine, {id}, {}), 1u);
    callLog.calls.clear();
    const u32 content = Peek32(Slot(id) + kSlotContent);
    CallWithinWindows(MenuDClose_routine, {id});
    ExpectCallsTo(MemFree_routine, {{object}, {content}}); // the object, then the window's buffer as it closes
    EXPECT_EQ(SlotState(id), kSlotStateFree);
}

} // namespace
} // namespace menu_d_test
