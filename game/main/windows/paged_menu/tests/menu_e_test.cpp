// The routine-fed menu: its window sized from the item texts, the page drawn
// row by row from the item routine with the attribute styles, and frame by
// frame with keys and touch through the real input routines: cursor, pages,
// A, B, refusal, parking, the Y, X and Select actions, the per-frame routine,
// and the accessors.
#include <algorithm>
#include <set>

#include "game/main/windows/tests/kinds_fixture.h"

namespace menu_e_test {
namespace {
using namespace winkindstest;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;

constexpr u32 kDefaultTemplate = 0x02120000, kTemplate = 0x02120100, kLayout = 0x02120200, kAttrs = 0x02120300;
constexpr u32 kItems = 0x02130000, kSelectRoutine = 0x02130100, kFrameRoutine = 0x02130200, kYRoutine = 0x02130300,
              kXRoutine = 0x02130400;
constexpr u32 kFlags = kFlagConfirm | kFlagCancel | kFlagSounds | kFlagPaged;
constexpr u32 kDrawA = 0x12340A0A, kDrawB = 0x80560B0B; // the two printer words, passed on whole
constexpr u32 kStateInteractive = 3, kStateClosing = 4, kStateDone = 6, kStateParked = 7;
// Row 0 of the template's window (y 16 on the screen) starts 5 pixels down,
// rows of 14.
constexpr u32 kTop = 16, kRow0 = 5, kRowHeight = 14;

class MenuETest : public KindsTest {
protected:
    void SetUp() override {
        KindsTest::SetUp();
        rows.clear();
        empty.clear();
        UseListCoreStandIns();
        PlantInput();
        Plant32(0x02031114, Template(kDefaultTemplate, 22, 20, 0, 0));
        Plant32(kDefaultTemplate, MenuEHandler_routine.address);
        Plant32(0x02031118, MenuEHandler_routine.address);
        Plant32(0x02031758, kTouchPressMask);
        Template(kTemplate, 2, 2, 20, 10); // pixels: top 16, left 16
        Fill(kLayout, kParamsSize, 0);
        // Item i reads "item i"; the indices in `empty` have no text.
        Fake(kItems, [this](u32* r) {
            if (empty.count(r[1])) return 0u;
            PlantString(r[0], "item " + std::to_string(r[1]));
            return r[0];
        });
        Fake(Veneer265a8_routine.address, [this](u32* r) { return 6 * static_cast<u32>(String(r[0]).size()); });
        Spy(CursorIdRecResetCount_routine.address);
        for (u32 routine : {kSelectRoutine, kFrameRoutine, kYRoutine, kXRoutine}) Spy(routine);
        Fake(TextDrawStringSpaced_routine.address, [this](u32* r) {
            rows.push_back({r[0], r[1], r[2], String(r[3]), 0, fen::StackArg(0), fen::StackArg(1)});
        });
        Fake(TextDrawStringSpacedB_routine.address, [this](u32* r) {
            rows.push_back({r[0], r[1], r[2], String(r[3]), fen::StackArg(0), fen::StackArg(1), fen::StackArg(2)});
        });
        Keys(0);
        // Slots 0 and 1 taken (no routine): the menu's id is no 0 an argument could come from elsewhere.
        slotUsed[0] = slotUsed[1] = true;
    }
    // 12 items, 5 a page.
    u32 Open(u32 flags = kFlags, u32 tpl = kTemplate) {
        id = Call(MenuECreate_routine, {tpl, flags, kLayout, kItems}, {12, 5}).r0;
        obj = Object(id);
        return id;
    }
    u32 State() { return Peek32(obj + kMeState); }
    s32 CoreField(u32 off) { return static_cast<s32>(Peek32(obj + kObjList + off)); }
    // The kind's own fields and the slot's status word at their widths: a state stored as a halfword
    // keeps the old word's upper half, a flag byte as a halfword clears its neighbour.
    u32 FieldWidth(u32 a) {
        if (obj == 0) return 0;
        if (a >= Slot(id) + kSlotStatus && a < Slot(id) + kSlotStatus + 4) return 4;
        if (a < obj + kMeFrame || a >= obj + kMeObjectSize) return 0;
        const u32 o = a - obj;
        return o == kMeFinished || o == kMeCancelled || o == kMeRedrawAgain || o == kMeActionPending ? 1
               : o < kMeRedrawAgain                                                                  ? 4
                                                                                                     : 0;
    }
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        watch.ExpectFieldWidths([this](u32 a) { return FieldWidth(a); });
    }
    // A frame, its stores checked so unless the test watches it itself.
    void Frame() {
        if (obj == 0 || nds->openWatches != 0) return KindsTest::Frame();
        fentest::MemoryWatch watch = WatchMemory();
        KindsTest::Frame();
        watch.ExpectFieldWidths([this](u32 a) { return FieldWidth(a); });
    }
    void KeyFrame(u32 keys) {
        Keys(keys);
        Frame();
    }
    // One frame whole: the redraw-again byte is cleared at the end (planted so that shows, where the
    // state does not read it); the list core's bytes and the input channel's as their own routines
    // left them (their tests check them); the kind's and the slot's as `rows`.
    void FrameChanging(u32 keys, const std::vector<ChangedBytes>& rows) {
        Keys(keys);
        if (State() <= kStateInteractive) Put8(obj + kMeRedrawAgain, 0x5A);
        fentest::MemoryWatch watch = WatchMemory();
        Frame();
        watch.ExpectChanges(watch.AsLeftWithin({{obj + kObjList, obj + kObjFlags}, {kChannel, kChannel + 68}}) +
                            std::vector{At8(obj + kMeRedrawAgain, 0)} + rows);
        watch.ExpectFieldWidths([this](u32 a) { return FieldWidth(a); });
    }
    // The rows of a frame that ended the menu.
    std::vector<ChangedBytes> Ended(u32 events, u8 cancelled, u32 result, u32 state) {
        return {At8(obj + kMeFinished, 1), At8(obj + kMeCancelled, cancelled), At32(obj + kMeEvents, events),
                At32(Slot(id) + kSlotStatus, result), At32(obj + kMeState, state)};
    }
    // The calls of one interactive frame since the log held `from`, each whole:
    // the input step fills an event word and a touch snapshot of the handler's
    // own (two places apart in its frame), which the row pick and the footer
    // get again; the hooks get the frame's events and the selected item, the
    // cursor follows the list. `picked` is the row a touch picked, -1 for none,
    // -2 where no pick is asked (key events, or no touch rows).
    void ExpectInteractiveCalls(size_t from, u32 events, u32 selected, s32 picked) {
        const u32 core = obj + kObjList;
        ExpectCallsTo(WindowSlotByteGet_routine, {{id}}, from);
        const fentest::Call input = OnlyCallSince(from, MenuListInput_routine);
        const u32 word = input.r1, snapshot = input.r2;
        EXPECT_TRUE(word >= input.sp && word + 4 <= input.sp + 0x100) << "the event word is the handler's";
        EXPECT_TRUE(snapshot >= input.sp && snapshot + kSnapshotSize <= input.sp + 0x100)
            << "the snapshot is the handler's";
        EXPECT_TRUE(word + 4 <= snapshot || snapshot + kSnapshotSize <= word) << "the two overlap";
        ExpectCallsTo(MenuListInput_routine, {{core, word, snapshot, 1}}, from);
        ExpectCallsTo(MenuListTouchRow_routine,
                      picked == -2 ? std::vector<fentest::ArgList>{}
                                   : std::vector<fentest::ArgList>{{core, snapshot, kTouchPressMask, 0, 0, 1}},
                      from);
        ExpectCallsTo(MenuListSetIndex_routine,
                      picked >= 0 ? std::vector<fentest::ArgList>{{core, static_cast<u32>(picked)}}
                                  : std::vector<fentest::ArgList>{},
                      from);
        ExpectCallsTo(MenuListTouchFooter_routine,
                      picked == -1 ? std::vector<fentest::ArgList>{{core, word, snapshot}}
                                   : std::vector<fentest::ArgList>{},
                      from);
        ExpectCallsTo(MenuSelectedIndexGet_routine, {{core}}, from);
        ExpectCallsTo(MenuListXyCallbacks_routine, {{core, events, selected, 0}}, from);
        ExpectCallsTo(WindowCursorFromList_routine, {{id, core}}, from);
    }
    u32 Redraws() { return CallsTo(MenuListDrawFurniture_routine.address).size(); }
    u32 Resets() { return CallsTo(CursorIdRecResetCount_routine.address).size(); }

    struct Row {
        u32 id, x, y;
        std::string text;
        u32 style, a, b;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows;
    std::set<u32> empty;
    u32 id = 0, obj = 0;
};

TEST_F(MenuETest, CreationSizesTheWindowFromTheItemTexts) {
    // The list core's sizing is its own: here it gives 17 x 6 tiles and moves
    // the count and rows it is handed to 9 and 4.
    Fake(MenuListWidthTiles_routine.address, [](u32*) { return 17u; });
    Fake(MenuListHeightTiles_routine.address, [](u32* r) {
        RecompWrite32(r[2], 9);
        RecompWrite32(r[3], 4);
        return 6u;
    });
    Spy(MenuListInit_routine.address);
    Plant32(kLayout + kParTitleId, 0x1234);
    struct Case {
        const char* what;
        bool caller;
        u8 width, height;
        u32 flags, layout;
        std::set<u32> empty;
        int sizedFrom; // -1: no sizing
        u8 x, y, w, h;
    };
    const u32 longest = 6 * 7 + 16; // "item 10"
    // clang-format off
    const Case cases[] = {
        {"default template", false, 0, 0, 0, kLayout, {1}, longest, 22 - 17, 20 - 6, 17, 6},
        {"width open, right edge", true, 0, 3, kFlagRightEdge, 0, {}, longest, 256 - 15, 2, 17, 3},
        {"bottom edge, sized", true, 20, 10, kFlagBottomEdge, kLayout, {}, -1, 2, 256 - 8, 20, 10},
        {"no item texts", true, 0, 10, 0, kLayout, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 16, 2, 2, 17, 10},
        {"the longest item has no text", true, 0, 10, 0, kLayout, {10, 11}, 6 * 6 + 16, 2, 2, 17, 10},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        created.clear();
        empty = c.empty;
        Template(kTemplate, 2, 2, c.width, c.height);
        Plant32(kTemplate, 0x11111111);
        fentest::MemoryWatch watch = WatchMemory();
        id = Call(MenuECreate_routine, {c.caller ? kTemplate : 0, c.flags, c.layout, kItems}, {12, 5}).r0;
        obj = Object(id);
        const u32 flags = c.flags | kFlagPaged | (c.caller ? 0 : kFlagDefaultEdges);
        // The slot is the window module's; the object holds the kind's fields and, when given, the layout
        // copy under the select and per-frame routine words; the rest stays as allocated.
        std::vector<ChangedBytes> fields = {At32(obj + kObjRoutine, MenuEHandler_routine.address),
                                            At32(obj + kObjFlags, flags)};
        if (c.layout) fields.push_back(ChangedBytes{obj + kObjParams, Bytes(kLayout, kParamsSize)});
        watch.ExpectChanges(watch.AsLeftWithin({{kSlots, kSlots + winkindstest::kSlotCount * kSlotSize}}) + fields +
                            std::vector{At32(obj + kObjSelectRoutine, 0), At32(obj + kMeFrame, 0),
                                        At32(obj + kMeItem, kItems), At32(obj + kMeState, 0),
                                        At8(obj + kMeFinished, 0), At8(obj + kMeCancelled, 0),
                                        At32(obj + kMeEvents, 0), At32(obj + kMeDrawA, 0), At32(obj + kMeDrawB, 0),
                                        At8(obj + kMeRedrawAgain, 0)});

        // Every item asked once into one text buffer (not the template copy), then the width from the longest.
        std::vector<fentest::ArgList> items, widths;
        if (c.sizedFrom >= 0) {
            ASSERT_FALSE(CallsTo(kItems).empty());
            for (u32 i = 0; i < 12; i++) items.push_back({CallsTo(kItems)[0].r0, i});
            widths.push_back({flags, c.layout, static_cast<u32>(c.sizedFrom)});
        }
        ExpectCallsTo(kItems, items);
        ExpectCallsTo(MenuListWidthTiles_routine, widths);
        // The height is handed the caller's count and rows words, side by side.
        ASSERT_EQ(CallsTo(MenuListHeightTiles_routine.address).size(), 1u);
        const u32 count = CallsTo(MenuListHeightTiles_routine.address)[0].r2;
        ExpectCallsTo(MenuListHeightTiles_routine, {{flags, c.layout, count, count + 4}});
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0].mode, kCreateMode);
        // The template copy sits in the creator's frame: two stack words, eight saved registers, then
        // the frame's two outgoing words before it.
        const u32 copy = kStackTop - 8 - 8 * 4 - (8 + kTplSize + kRectSize + kTextBufferSize) + 8;
        ExpectCallsTo(WindowCreate_routine, {{copy, kCreateMode, 0}});
        EXPECT_EQ(created[0].tpl[kTplX], c.x);
        EXPECT_EQ(created[0].tpl[kTplY], c.y);
        EXPECT_EQ(created[0].tpl[kTplWidth], c.w);
        EXPECT_EQ(created[0].tpl[kTplHeight], c.h);
        EXPECT_EQ(Peek32(Slot(id) + kTplRoutine), MenuEHandler_routine.address);
        EXPECT_EQ(Peek32(Slot(id) + kTplObject), obj);
        EXPECT_EQ(Peek32(kTemplate), 0x11111111u) << "the caller's template is not written";

        ASSERT_FALSE(allocations.empty());
        EXPECT_EQ(allocations.back().size, kMeObjectSize);
        EXPECT_EQ(allocations.back().kind, kKindMemory);
        EXPECT_EQ(Peek32(obj + kObjRoutine), MenuEHandler_routine.address);
        EXPECT_EQ(Peek32(obj + kObjFlags), flags);
        EXPECT_EQ(Peek32(obj + kMeItem), kItems);
        // The select and per-frame routines overlay the copy's last words.
        const u32 copied = kObjSelectRoutine - kObjParams;
        EXPECT_EQ(Bytes(obj + kObjParams, copied),
                  c.layout ? Bytes(kLayout, copied) : std::vector<u8>(copied, kHeapFill))
            << "copied only when given";
        for (u32 off : {kObjSelectRoutine, kMeFrame, kMeState, kMeEvents, kMeDrawA, kMeDrawB})
            EXPECT_EQ(Peek32(obj + off), 0u);
        for (u32 off : {kMeFinished, kMeCancelled, kMeRedrawAgain}) EXPECT_EQ(Peek8(obj + off), 0u);

        // The list core on the window's own rectangle, with the count and rows as the sizing left them.
        ASSERT_EQ(CallsTo(WindowGetPixelRect_routine.address).size(), 1u);
        const u32 rect = CallsTo(WindowGetPixelRect_routine.address)[0].r1;
        ExpectCallsTo(WindowGetPixelRect_routine, {{id, rect}});
        ExpectCallsTo(MenuListInit_routine, {{obj + kObjList, flags, obj + kObjParams, rect, 9, 4}});
    }
}

TEST_F(MenuETest, APageIsDrawnFromTheItemRoutineWithTheAttributeStyles) {
    // Items 5..9 on page 1: 6 and 9 in the alternate style, 8 without a text.
    PlantBytes(kAttrs, {0, 0, 0, 0, 0, 1, 2, 1, 2, 3, 0, 2});
    Plant32(kLayout + kParAttributes, kAttrs);
    Open(kFlags | kFlagAttributes);
    Plant32(obj + kMeDrawA, kDrawA);
    Plant32(obj + kMeDrawB, kDrawB);
    Call(MenuESetIndex_routine, {id, 7});
    ASSERT_EQ(CoreField(kListPage), 1);
    empty = {8};
    // The furniture hands back its last callee's result, not the window.
    Spy(MenuListDrawFurniture_routine.address, fentest::ReturnsValue(id + 3));
    fentest::callLog.calls.clear();
    CallChanging(MenuERedraw_routine, {Slot(id)}, {}); // the texts on its stack, the rest the window module's
    const std::vector<Row> want = {
        {id, 13, kRow0, "item 5", 0, kDrawA, kDrawB},
        {id, 13, kRow0 + kRowHeight, "item 6", kMeAltStyle, kDrawA, kDrawB},
        {id, 13, kRow0 + 2 * kRowHeight, "item 7", 0, kDrawA, kDrawB},
        {id, 13, kRow0 + 4 * kRowHeight, "item 9", kMeAltStyle, kDrawA, kDrawB},
    };
    EXPECT_EQ(rows, want);
    const std::vector<u32> order = CallOrder();
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(std::count(order.begin(), order.end(), WindowClearContent_routine.address), 1);
    EXPECT_EQ(*std::find_if(order.begin(), order.end(),
                            [](u32 a) {
                                return a == WindowClearContent_routine.address ||
                                       a == TextDrawStringSpaced_routine.address;
                            }),
              WindowClearContent_routine.address)
        << "cleared before the rows";
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), WindowRewind_routine.address);
    ExpectCallsTo(MenuListDrawFurniture_routine, {{obj + kObjList, id}}); // (list core, window)
    ExpectCallsTo(WindowRewind_routine, {{id}});
    ExpectCallsTo(WindowClearContent_routine, {{id}});
    const u32 core = obj + kObjList;
    ExpectCallsTo(MenuListPageFirstIndex_routine, {{core}});
    ExpectCallsTo(MenuListRowsGet_routine, {{core}});
    // Rows by their place on the page (the empty one asks none), items by index, into one buffer of the frame.
    ExpectCallsTo(MenuListRowY_routine, {{core, 0}, {core, 1}, {core, 2}, {core, 4}});
    const auto asked = CallsTo(kItems);
    ASSERT_EQ(asked.size(), 5u);
    const u32 buffer = asked[0].r0;
    EXPECT_TRUE(buffer >= asked[0].sp && buffer < asked[0].sp + 0x100) << "the text buffer is the redraw's own";
    ExpectCallsTo(kItems, {{buffer, 5}, {buffer, 6}, {buffer, 7}, {buffer, 8}, {buffer, 9}});
    // Each row printed from the text the item routine handed back, with the two printer words.
    ExpectCallsTo(TextDrawStringSpaced_routine, {{id, 13, kRow0, buffer, kDrawA, kDrawB},
                                                 {id, 13, kRow0 + 2 * kRowHeight, buffer, kDrawA, kDrawB}});
    ExpectCallsTo(TextDrawStringSpacedB_routine,
                  {{id, 13, kRow0 + kRowHeight, buffer, kMeAltStyle, kDrawA, kDrawB},
                   {id, 13, kRow0 + 4 * kRowHeight, buffer, kMeAltStyle, kDrawA, kDrawB}});

    // The last page has two rows; without the table flag every row is plain.
    Plant32(obj + kObjFlags, kFlags);
    Call(MenuESetIndex_routine, {id, 11});
    rows.clear();
    PlantBytes(0, {2, 2, 2, 2}); // low memory with the alternate bit: no table means no table read
    Call(MenuERedraw_routine, {Slot(id)});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "item 10");
    EXPECT_EQ(rows[1].text, "item 11");
    EXPECT_EQ(rows[0].style, 0u);
    EXPECT_EQ(rows[1].style, 0u);
}

TEST_F(MenuETest, KeysMoveTheCursorTurnThePageAndAConfirms) {
    Wait(WindowHide_routine, 1);
    Open();
    Call(MenuESetFrameRoutine_routine, {id, kFrameRoutine});
    // Opened and drawn in one frame: interactive, the outcome and events cleared, the slot choosing.
    Put8(obj + kMeFinished, 0x77);
    Put8(obj + kMeCancelled, 0x66);
    Plant32(obj + kMeEvents, 0x5A5A5A5A);
    Plant32(Slot(id) + kSlotStatus, 0x12345678);
    FrameChanging(0, {At32(obj + kMeState, kStateInteractive), At8(obj + kMeFinished, 0), At8(obj + kMeCancelled, 0),
                      At32(obj + kMeEvents, 0), At32(Slot(id) + kSlotStatus, kStatusChoosing)});
    EXPECT_EQ(Redraws(), 1u);
    ExpectCallsTo(WindowOpenVeneer_routine, {{id}});
    EXPECT_EQ(CallChanging(MenuEIsInteractive_routine, {id}, {}), 1u);
    FrameChanging(kKeyDown, {});
    EXPECT_EQ(CoreField(kListCursor), 1);
    EXPECT_EQ(Redraws(), 1u) << "a cursor move needs no redraw";
    size_t from = fentest::callLog.calls.size();
    FrameChanging(kKeyRight, {});
    EXPECT_EQ(CoreField(kListPage), 1);
    EXPECT_EQ(Redraws(), 2u) << "a new page is drawn";
    // The list's hooks saw the frame's events and the item on the new page.
    ExpectInteractiveCalls(from, kInRight, 6, -2);
    EXPECT_EQ(CallChanging(MenuESelectedIndex_routine, {id}, {}), 6u);
    EXPECT_EQ(CallChanging(MenuEResult_routine, {id}, {}), 0xFFFFFFFFu) << "not finished";
    Put8(obj + kMeCancelled, 0x66);
    Plant32(Slot(id) + kSlotStatus, 0x12345678); // no byte as the chosen status has it: a narrow store shows
    FrameChanging(kKeyA, Ended(kInA, 0, kStatusChosen, kStateClosing));
    EXPECT_EQ(CallChanging(MenuEIsOpen_routine, {id}, {}), 1u);
    FrameChanging(0, {At32(obj + kMeState, 5)}); // no mark: refreshing, the window not hidden yet
    FrameChanging(0, {At32(Slot(id) + kSlotStatus, kStatusChosen), At32(obj + kMeState, kStateDone)});
    EXPECT_EQ(CallChanging(MenuEIsOpen_routine, {id}, {}), 0u);
    EXPECT_EQ(CallChanging(MenuEResult_routine, {id}, {}), 6u);
    EXPECT_EQ(sounds, (std::vector<u32>{kSoundCursor, kSoundPage, kSoundConfirm}));
    KeyFrame(0);
    EXPECT_EQ(CallsTo(kFrameRoutine).size(), 7u) << "the per-frame routine runs every frame, done or not";
    ASSERT_FALSE(CallsTo(WindowCursorFromList_routine.address).empty());
    EXPECT_EQ(CallsTo(WindowCursorFromList_routine.address).back().Arg(0), id);
    EXPECT_EQ(CallsTo(WindowCursorFromList_routine.address).back().Arg(1), obj + kObjList);

    fentest::callLog.calls.clear();
    CallChanging(MenuEClose_routine, {id}, {}); // the heap's and the window module's
    ExpectCallList({{SlotObjectById_routine.address, {id}},
                    {MemFree_routine.address, {obj}},
                    {WindowClose_routine.address, {id}}});
    EXPECT_EQ(freed, std::vector<u32>{obj});
}

// The redraw follows the input step's result alone, whatever else it leaves in r1.
TEST_F(MenuETest, TheInputStepsResultAloneAsksARedraw) {
    Wait(WindowHide_routine, 1);
    Open();
    KeyFrame(0);
    ASSERT_EQ(State(), kStateInteractive);
    for (const u32 changed : {0u, 1u}) {
        Fake(MenuListInput_routine.address, [changed](u32* r) {
            RecompWrite32(r[1], 0);
            return changed;
        });
        const u32 before = Redraws();
        KeyFrame(0);
        EXPECT_EQ(Redraws(), before + changed) << changed;
        EXPECT_EQ(State(), kStateInteractive);
    }
}
TEST_F(MenuETest, EndingsByKeyAndFlags) {
    struct Case {
        const char* what;
        u32 flags, keys, state, result;
        u8 cancelled;
        u32 menuResult;
        std::vector<u32> sounds;
        u32 redraws; // after the first drawing
    };
    // clang-format off
    const Case cases[] = {
        {"A", kFlags, kKeyA, kStateDone, kStatusChosen, 0, 0, {kSoundConfirm}, 0},
        {"B without the core's sounds", kFlags & ~kFlagSounds, kKeyB, kStateDone, kStatusCancelled, 1, 0xFFFFFFFF, {}, 0},
        {"B", kFlags, kKeyB, kStateDone, kStatusCancelled, 1, 0xFFFFFFFF, {kSoundCancel}, 0},
        {"A refused", kFlags | kFlagRefuseConfirm, kKeyA, kStateInteractive, kStatusChoosing, 0, 0xFFFFFFFF,
         {kSoundRefused}, 0},
        {"A without the confirm sound", kFlags | kKfNoConfirmSound, kKeyA, kStateDone, kStatusChosen, 0, 0, {}, 0},
        {"A parks", kFlags | kKfKeepOpen, kKeyA, kStateParked, kStatusChosen, 0, 0, {kSoundConfirm}, 1},
        {"B does not park", kFlags | kKfKeepOpen, kKeyB, kStateDone, kStatusCancelled, 1, 0xFFFFFFFF,
         {kSoundCancel}, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.flags);
        KeyFrame(0);
        sounds.clear();
        const u32 redraws = Redraws();
        // The key's frame ends the menu into the closing state (a refused A leaves it as it was); the
        // next parks it or, the window hidden at once, finishes it with the result stored again.
        const bool ends = c.state != kStateInteractive;
        if (ends && c.keys == kKeyA) Put8(obj + kMeCancelled, 0x66);
        // Each store of the result writes the whole status word over a planted one.
        if (ends) Plant32(Slot(id) + kSlotStatus, 0x12345678);
        const size_t from = fentest::callLog.calls.size();
        FrameChanging(c.keys, ends ? Ended(c.keys == kKeyA ? kInA : kInB, c.cancelled, c.result, kStateClosing)
                                   : std::vector<ChangedBytes>{});
        if (ends && c.state != kStateParked) Plant32(Slot(id) + kSlotStatus, 0x12345678);
        FrameChanging(0, c.state == kStateParked ? std::vector{At32(obj + kMeState, kStateParked)}
                         : ends
                             ? std::vector{At32(Slot(id) + kSlotStatus, c.result), At32(obj + kMeState, kStateDone)}
                             : std::vector<ChangedBytes>{});
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Result(id), c.result);
        EXPECT_EQ(Peek8(obj + kMeCancelled), c.cancelled);
        EXPECT_EQ(Call(MenuEResult_routine, {id}).r0, c.menuResult);
        // The list core's sound gate is the fixture's: B's sound is asked for
        // even where the core's sounds are off.
        EXPECT_EQ(sounds, c.sounds);
        std::vector<fentest::ArgList> asked; // (list, sound) over the key's frame and the next
        if (c.keys == kKeyB)
            asked = {{obj + kObjList, kSoundCancel}};
        else if (c.flags & kFlagRefuseConfirm)
            asked = {{obj + kObjList, kSoundRefused}};
        else if ((c.flags & kKfNoConfirmSound) == 0)
            asked = {{obj + kObjList, kSoundConfirm}};
        ExpectCallsTo(MenuListSound_routine, asked, from);
        EXPECT_EQ(Redraws(), redraws + c.redraws) << "a parked menu is drawn again";
        Call(MenuEClose_routine, {id});
        fentest::callLog.calls.clear();
    }
}

TEST_F(MenuETest, ParkedAtOnceThenResetAndDrawnAgain) {
    Open(kFlags | kKfParkAtOnce);
    Plant32(Slot(id) + kSlotStatus, 0x12345678); // no byte as the chosen status has it: a narrow store shows
    KeyFrame(0);
    EXPECT_EQ(State(), kStateParked);
    EXPECT_EQ(Result(id), kStatusChosen);
    EXPECT_EQ(Peek8(obj + kMeFinished), 1u);
    EXPECT_EQ(Call(MenuEResult_routine, {id}).r0, 0u);
    KeyFrame(kKeyDown);
    EXPECT_EQ(CoreField(kListCursor), 0) << "a parked menu takes no input";

    Plant32(obj + kMeEvents, 0x5A5A0055);               // events past a halfword: cleared whole
    Plant32(obj + kMeState, kStateParked | 0x5A5A0000); // the reset state stored whole over stale upper bytes
    Plant32(obj + kObjList + kListBoxTop, 5);
    Put8(obj + kMeCancelled, 1);
    const u32 flags = Peek32(obj + kObjFlags);
    fentest::callLog.calls.clear();
    // The outcome and events cleared, parking dropped, no touched row, the cursor records' count reset.
    const u32 list = obj + kObjList;
    CallChanging(MenuEReset_routine, {id},
                 {At32(obj + kMeState, 1), At8(obj + kMeFinished, 0), At8(obj + kMeCancelled, 0),
                  At32(obj + kMeEvents, 0), At32(obj + kObjFlags, flags & ~kKfParkAtOnce),
                  At32(list + kListBoxTop, 0xFFFFFFFF), At32(list + kListBoxBottom, 0xFFFFFFFF),
                  At32(list + kListBoxLeft, 0xFFFFFFFF), At32(list + kListBoxRight, 0xFFFFFFFF)});
    EXPECT_EQ(Resets(), 1u);
    ExpectCallsTo(MenuListTouchReset_routine, {{list}});

    // A reset from the per-frame routine comes after the tail's test: the
    // reset state draws nothing (its redraw byte is clear), the drawing state does.
    Fake(kFrameRoutine, [this](u32*) {
        if (State() == kStateParked) {
            recomp.regs[0] = id;
            CallFromDouble(MenuEReset_routine.address, {});
        }
    });
    Call(MenuESetFrameRoutine_routine, {id, kFrameRoutine});
    Plant32(obj + kMeState, kStateParked);
    const u32 redraws = Redraws();
    const u32 redrawBits = CallsTo(WindowRedrawBitSet_routine.address).size();
    KeyFrame(0);
    EXPECT_EQ(State(), 1u);
    const size_t resetFrame = fentest::callLog.calls.size();
    KeyFrame(0);
    EXPECT_EQ(State(), 2u);
    EXPECT_EQ(Redraws(), redraws);
    ExpectCallsTo(WindowRewind_routine, {{id}}, resetFrame);
    ASSERT_EQ(CallsTo(WindowRedrawBitSet_routine.address).size(), redrawBits + 1);
    EXPECT_EQ(CallsTo(WindowRedrawBitSet_routine.address).back().r0, 0u) << "the slot's screen";
    KeyFrame(0);
    EXPECT_EQ(State(), kStateInteractive);
    EXPECT_EQ(Result(id), kStatusChoosing);
    EXPECT_EQ(Redraws(), redraws + 1);
    Call(MenuESetFrameRoutine_routine, {id, 0});

    // A reset from the Select routine: a shown window draws at the end of that
    // frame and asks the reset state to draw again; a hidden one waits for the
    // drawing state.
    Call(MenuESetSelectRoutine_routine, {id, kSelectRoutine});
    Fake(kSelectRoutine, [this](u32*) {
        recomp.regs[0] = id;
        CallFromDouble(MenuEReset_routine.address, {});
    });
    struct Case {
        u32 shown, tail, again;
    };
    const Case cases[] = {{kShownByte, 1, 1}, {0, 0, 0}, {2, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        shownByte[id] = c.shown;
        const u32 before = Redraws();
        KeyFrame(kKeySelect);
        EXPECT_EQ(State(), 1u);
        EXPECT_EQ(Redraws(), before + c.tail);
        EXPECT_EQ(Peek8(obj + kMeRedrawAgain), c.tail);
        KeyFrame(0);
        EXPECT_EQ(State(), 2u);
        EXPECT_EQ(Redraws(), before + c.tail + c.again);
        KeyFrame(0);
        EXPECT_EQ(State(), kStateInteractive);
        EXPECT_EQ(Redraws(), before + c.tail + c.again + 1);
    }
}

TEST_F(MenuETest, YXAndSelectActions) {
    Plant32(kLayout + kParYAction, kYRoutine);
    Plant32(kLayout + kParXAction, kXRoutine);
    struct Case {
        const char* what;
        u32 flags, keys;
        bool selectRoutine;
        u32 state;
        std::vector<u32> sounds;
        u32 routine; // called after the action, 0: none
    };
    // clang-format off
    const Case cases[] = {
        {"Y", kFlags | kFlagFooterY, kKeyY, false, 8, {kSoundConfirm}, kYRoutine},
        {"X", kFlags | kFlagFooterX, kKeyX, false, 9, {kSoundConfirm}, kXRoutine},
        {"Y and X, Y first", kFlags | kFlagFooterY | kFlagFooterX, kKeyY | kKeyX, false, 8, {kSoundConfirm}, kYRoutine},
        {"Y not taken", kFlags | kFlagFooterX, kKeyY, false, kStateInteractive, {}, 0},
        {"Select", kFlags, kKeySelect, true, kStateInteractive, {kSoundSelect}, kSelectRoutine},
        {"Select without a routine", kFlags, kKeySelect, false, kStateInteractive, {}, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.flags);
        if (c.selectRoutine) Call(MenuESetSelectRoutine_routine, {id, kSelectRoutine});
        KeyFrame(0);
        Call(MenuESetIndex_routine, {id, 2});
        sounds.clear();
        fentest::callLog.calls.clear();
        const bool action = c.state == 8 || c.state == 9;
        // An action ends the menu chosen with its state and the pending mark; the rest store nothing.
        const u32 events = (c.keys & kKeyY ? kInY : 0) | (c.keys & kKeyX ? kInX : 0);
        Put8(obj + kMeCancelled, 0x66);
        if (action) Plant32(Slot(id) + kSlotStatus, 0x12345678); // shares no byte with the chosen status
        FrameChanging(c.keys,
                      action ? Ended(events, 0, kStatusChosen, c.state) + std::vector{At8(obj + kMeActionPending, 1)}
                             : std::vector<ChangedBytes>{});
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(sounds, c.sounds);
        std::vector<fentest::ArgList> asked; // (list, sound)
        for (u32 sound : c.sounds) asked.push_back({obj + kObjList, sound});
        ExpectCallsTo(MenuListSound_routine, asked);
        EXPECT_EQ(Call(MenuEIsOpen_routine, {id}).r0, 1u);
        EXPECT_EQ(Result(id), action ? kStatusChosen : kStatusChoosing);
        EXPECT_EQ(Call(MenuEResult_routine, {id}).r0, action ? 2u : 0xFFFFFFFF);
        if (c.routine == kSelectRoutine) {
            EXPECT_EQ(CallsTo(kSelectRoutine).size(), 1u);
        }
        // Neither an action nor a Select served: the core is asked whether the keys end the list.
        std::vector<fentest::ArgList> keyEnds;
        if (!action && !c.selectRoutine)
            keyEnds.push_back({obj + kObjList, c.keys == kKeySelect ? kInSelect : events});
        ExpectCallsTo(MenuListXyKeyEnds_routine, keyEnds);
        if (!action) {
            Call(MenuEClose_routine, {id});
            continue;
        }
        EXPECT_EQ(Peek8(obj + kMeActionPending), 1u);
        EXPECT_EQ(Peek32(obj + kMeEvents) & (kInY | kInX), (c.keys & kKeyY ? kInY : 0) | (c.keys & kKeyX ? kInX : 0));

        // The action's routine runs every frame from the next on; only the
        // first of those frames draws the page again.
        const u32 redraws = Redraws();
        const size_t actionFrames = fentest::callLog.calls.size();
        for (u32 frame = 1; frame <= 3; frame++) {
            FrameChanging(0, frame == 1 ? std::vector{At8(obj + kMeActionPending, 0)} : std::vector<ChangedBytes>{});
            EXPECT_EQ(State(), c.state);
            const auto calls = CallsTo(c.routine);
            ASSERT_EQ(calls.size(), frame);
            EXPECT_EQ(calls.back().r0 | calls.back().r1 | calls.back().r2, 0u);
        }
        EXPECT_EQ(Redraws(), redraws + 1);
        // Every action frame steps the core's highlight first.
        ExpectCallsTo(MenuListHighlightStep_routine, {{obj + kObjList}, {obj + kObjList}, {obj + kObjList}},
                      actionFrames);
        EXPECT_EQ(Peek8(obj + kMeActionPending), 0u);
        // A highlight still running holds the routine back and draws the page each frame.
        Plant32(obj + kObjList + kListHighlightCountdown, 2);
        FrameChanging(0, {});
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(CallsTo(c.routine).size(), 3u);
        EXPECT_EQ(Redraws(), redraws + 2);
        Call(MenuEClose_routine, {id});
    }
}

TEST_F(MenuETest, TouchPicksARowOnlyWithoutKeysAndFooterOtherwise) {
    Wait(WindowHide_routine, 1);
    Open(kFlags | kKfTouchRows);
    KeyFrame(0);
    const u32 resets = Resets();
    KeyFrame(0);
    EXPECT_EQ(Resets(), resets) << "no event on a touch menu keeps the counter";
    Touch(100, kTop + kRow0 + 2 * kRowHeight + 3);
    const size_t footerBefore = CallsTo(MenuListTouchFooter_routine.address).size();
    KeyFrame(kKeyDown);
    EXPECT_EQ(CallsTo(MenuListTouchFooter_routine.address).size(), footerBefore);
    EXPECT_EQ(State(), kStateInteractive) << "a key event: no pick";
    EXPECT_EQ(CoreField(kListCursor), 1);
    EXPECT_EQ(Resets(), resets + 1);
    Release();
    KeyFrame(0);

    // Off the rows: the footer's zones are asked, as on every frame without
    // an event and without a row picked.
    size_t from = fentest::callLog.calls.size();
    Touch(100, 150);
    KeyFrame(0);
    EXPECT_EQ(State(), kStateInteractive);
    ExpectInteractiveCalls(from, 0, 1, -1);
    Release();
    KeyFrame(0);

    Touch(100, kTop + kRow0 + 2 * kRowHeight + 3);
    from = fentest::callLog.calls.size();
    KeyFrame(0);
    Release();
    ExpectInteractiveCalls(from, kInA, 2, 2);
    EXPECT_EQ(CoreField(kListCursor), 2);
    EXPECT_EQ(State(), kStateClosing);
    EXPECT_EQ(Peek32(obj + kMeEvents), kInA);
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.back(), kSoundConfirm);
    int frames = 0;
    while (State() == kStateClosing && frames < 20) {
        KeyFrame(0);
        frames++;
    }
    EXPECT_EQ(frames, 6) << "the six-frame mark runs out first";
    EXPECT_EQ(State(), 5u);
    KeyFrame(0);
    EXPECT_EQ(State(), kStateDone);
    EXPECT_EQ(Call(MenuEResult_routine, {id}).r0, 2u);

    // Without touch rows (the confirm flag's bit) every frame but a
    // shoulder-only one resets the counter.
    Open(kFlags & ~kKfTouchRows);
    KeyFrame(0);
    ASSERT_EQ(State(), kStateInteractive);
    struct Step {
        u32 keys;
        bool resets;
    };
    const Step steps[] = {{0, true}, {kKeyL, true}, {kKeyL, false}, {kKeyL | kKeyR, false}, {kKeyUp, true}};
    for (const Step& s : steps) {
        const u32 before = Resets();
        KeyFrame(s.keys);
        EXPECT_EQ(Resets(), before + (s.resets ? 1 : 0)) << s.keys;
    }

    // A footer control's bits past a halfword stay in the event word the menu ends with.
    Fake(MenuListTouchFooter_routine.address, [](u32* r) {
        RecompWrite32(r[1], RecompRead32(r[1]) | kInFooterB | kInB);
        return 1u;
    });
    Open(kFlags | kKfTouchRows);
    KeyFrame(0);
    ASSERT_EQ(State(), kStateInteractive);
    Touch(100, 150);
    KeyFrame(0);
    Release();
    EXPECT_EQ(State(), kStateClosing);
    EXPECT_EQ(Peek8(obj + kMeCancelled), 1u);
    EXPECT_EQ(Peek32(obj + kMeEvents), kInFooterB | kInB);
    // So do those of a footer X control, on the way to the X routine.
    Fake(MenuListTouchFooter_routine.address, [](u32* r) {
        RecompWrite32(r[1], RecompRead32(r[1]) | kInFooterX | kInX);
        return 1u;
    });
    Open(kFlags | kKfTouchRows | kFlagFooterX);
    KeyFrame(0);
    ASSERT_EQ(State(), kStateInteractive);
    Touch(100, 150);
    KeyFrame(0);
    EXPECT_EQ(Peek32(obj + kMeEvents), kInFooterX | kInX);
    EXPECT_EQ(Peek8(obj + kMeCancelled), 0u);
}

TEST_F(MenuETest, Accessors) {
    Open();
    struct Case {
        u32 state, afterRefresh, open, interactive;
    };
    const Case cases[] = {{0, 0, 1, 0},
                          {1, 1, 1, 0},
                          {2, 2, 1, 0},
                          {3, 2, 1, 1},
                          {4, 4, 1, 0},
                          {5, 5, 1, 0},
                          {6, 6, 0, 0},
                          {7, 7, 0, 0},
                          {8, 8, 1, 0},
                          {10, 10, 1, 0},
                          // The whole state word counts, not its low byte or halfword.
                          {0x103, 0x103, 1, 0},
                          {0x10003, 0x10003, 1, 0},
                          {0x106, 0x106, 1, 0},
                          {0x10007, 0x10007, 1, 0},
                          {0xFFFFFFFF, 0xFFFFFFFF, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Plant32(obj + kMeState, c.state);
        EXPECT_EQ(Call(MenuEIsOpen_routine, {id}).r0, c.open);
        EXPECT_EQ(CallChanging(MenuEIsInteractive_routine, {id}, {}), c.interactive);
        const u32 resets = Resets();
        CallChanging(MenuERefresh_routine, {id},
                     c.afterRefresh == c.state ? std::vector<ChangedBytes>{}
                                               : std::vector{At32(obj + kMeState, c.afterRefresh)});
        EXPECT_EQ(Resets(), resets + 1);
    }

    // A state past the last runs only the per-frame routine.
    CallChanging(MenuESetFrameRoutine_routine, {id, kFrameRoutine}, {At32(obj + kMeFrame, kFrameRoutine)});
    fentest::callLog.calls.clear();
    Frame();
    EXPECT_EQ(CallOrder(), (std::vector<u32>{WindowSlotByteGet_routine.address, kFrameRoutine}));

    const u32 list = obj + kObjList;
    fentest::MemoryWatch count = WatchMemory();
    Call(MenuESetCount_routine, {id, 30});
    count.ExpectChanges(count.AsLeftWithin({{list, obj + kObjFlags}})); // the list's own re-paging
    EXPECT_EQ(CoreField(kListItemCount), 30);
    EXPECT_EQ(CoreField(kListPageCount), 6);
    fentest::MemoryWatch index = WatchMemory();
    Call(MenuESetIndex_routine, {id, 17});
    index.ExpectChanges(index.AsLeftWithin({{list, obj + kObjFlags}}));
    EXPECT_EQ(CoreField(kListPage), 3);
    EXPECT_EQ(CoreField(kListCursor), 2);
    EXPECT_EQ(Call(MenuESelectedIndex_routine, {id}).r0, 17u);
    CallChanging(MenuESetSelectRoutine_routine, {id, kSelectRoutine},
                 {At32(obj + kObjSelectRoutine, kSelectRoutine)});

    sounds.clear();
    Plant32(obj + kMeEvents, 0x77);
    Put8(obj + kMeCancelled, 1);
    Put8(obj + kMeFinished, 0);
    Plant32(obj + kMeState, kStateInteractive);
    fentest::callLog.calls.clear();
    // The event word is left.
    CallChanging(MenuEFinish_routine, {id},
                 {At8(obj + kMeFinished, 1), At8(obj + kMeCancelled, 0), At32(obj + kMeState, kStateClosing),
                  At32(Slot(id) + kSlotStatus, kStatusChosen)});
    ExpectCallsTo(WindowSlotWordSet_routine, {{id, kStatusChosen}});
    EXPECT_EQ(Call(MenuEResult_routine, {id}).r0, 17u);
    EXPECT_TRUE(sounds.empty());
}

} // namespace
} // namespace menu_e_test
