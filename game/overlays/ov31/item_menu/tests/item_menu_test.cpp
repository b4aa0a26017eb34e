// The item menu: its small routines, and runs of the whole menu over the
// list model: the empty bag, the item underfoot as the only row, backing
// out, START, pick mode, the action menu with the chosen action written into
// the record, an inactive action, backing out of the action menu, settling
// the bag (with its sound, and emptying it), the description that follows
// the cursor, and the cursor marks.
#include <algorithm>
#include <string>
#include <vector>

#include "game/overlays/ov31/tests/item_menu_fixture.h"

namespace item_menu_test {
namespace {
using namespace item_menu_fixture;
using fentest::ArgList;
using fentest::At8;
using fentest::MemoryWatch;

constexpr u32 kListSlotWord = 0x02267000;
// The options record's out word before a run that does not read it.
constexpr u32 kStale = 0xC1C2C3C4;

class ItemMenuRoutinesTest : public ItemMenuTest {};

TEST_F(ItemMenuRoutinesTest, PresenceTest) {
    Plant32(kListSlotWord, 0);
    Plant32(kListSlotWord + 4, 3);
    Plant32(kListSlotWord + 8, 0x00010000); // non-zero in its upper half alone
    EXPECT_EQ(CallChanging(EntityIsPresent_at_02383658_routine, {0}, {}), 0u);
    EXPECT_EQ(CallChanging(EntityIsPresent_at_02383658_routine, {kListSlotWord}, {}), 0u);
    EXPECT_EQ(CallChanging(EntityIsPresent_at_02383658_routine, {kListSlotWord + 4}, {}), 1u);
    EXPECT_EQ(CallChanging(EntityIsPresent_at_02383658_routine, {kListSlotWord + 8}, {}), 1u);
}

TEST_F(ItemMenuRoutinesTest, OrdinalMapCountsThePresentMembers) {
    Free(Actor(1));
    Member(3);
    PlantDistinct(kRecords, 8, 31);
    MemoryWatch watch = WatchMemory();
    Call(PartyOrdinalMapInit_routine, {kRecords});
    // The leading 0 and one byte a slot, the last slot's included; nothing past it.
    watch.ExpectChanges(
        {At8(kRecords, 0), At8(kRecords + 1, 1), At8(kRecords + 2, 0), At8(kRecords + 3, 2), At8(kRecords + 4, 3)});
    // Byte by byte: a wider first store would be written over by the slots' own.
    watch.ExpectStores(
        {{kRecords, 1, 0}, {kRecords + 1, 1, 1}, {kRecords + 2, 1, 0}, {kRecords + 3, 1, 2}, {kRecords + 4, 1, 3}});
}

TEST_F(ItemMenuRoutinesTest, UnderfootItemNeedsTheOptionAndAnItemObject) {
    const u32 state = Call(MemAlloc_routine, {kImBytes, 8}).r0;
    Plant32(kItemMenuWord, state);
    Ov29Through(TileHasKind3Object_routine.address, &TileHasKind3Object);
    struct Case {
        const char* name;
        u32 allowed, objectKind;
        u32 result;
    } cases[] = {{"allowed, an item", 1, kKindObject3, 1},
                 {"not allowed", 0, kKindObject3, 0},
                 {"an object of kind 2", 1, kKindObject2, 0},
                 {"no object", 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put8(state + kImUnderfootAllowed, c.allowed);
        Object(kUnderfootObject, c.objectKind, kUnderfootItem);
        Tile(10, 20, c.objectKind ? kUnderfootObject : 0);
        fentest::callLog.calls.clear();
        EXPECT_EQ(CallChanging(ItemUnderfootAvailable_routine, {leader}, {}), c.result);
        // With the option off the tile is never asked.
        ExpectCallsTo(TileHasKind3Object_routine,
                      c.allowed ? std::vector<ArgList>{{leader + kEntTileX}} : std::vector<ArgList>{});
    }
}

TEST_F(ItemMenuRoutinesTest, ListWindowReleaseWaitsForTheClosing) {
    PlantDistinct(kRecords, 4, 32);
    Put8(kRecords, 0xFE);
    fentest::callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        Call(ListWindowRelease_routine, {kRecords});
        watch.ExpectUnchanged();
    }
    ExpectCallList({}); // no list

    // While the list is still closing, a frame until the slot word says -5 or -4.
    struct Case {
        const char* name;
        u32 suspending;
        std::vector<u32> words;
        u32 id = 0x09; // the list's s8 id, handed on sign-extended
    } cases[] = {{"not suspending: released at once", 0, {}},
                 {"closed at -4", 1, {0, 7, 0xFFFFFFFC}},
                 {"-3 and -6 still closing, closed at -5", 1, {0xFFFFFFFD, 0xFFFFFFFA, 0xFFFFFFFB}},
                 {"an id past the sign", 1, {0, 0xFFFFFFFB}, 0x85},
                 {"-1, an id like any other", 0, {}, 0xFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlantDistinct(kRecords, 4, 33);
        Put8(kRecords, c.id);
        size_t next = 0;
        Spy(Ov10ListSuspend_routine.address, [&c](u32* r) { r[0] = c.suspending; });
        Spy(WindowSlotWordGet_routine.address,
            [&](u32* r) { r[0] = c.words.empty() ? 0xFFFFFFFB : c.words.at(std::min(next++, c.words.size() - 1)); });
        const std::vector<u8> rest = Bytes(kRecords + 1, 3);
        fentest::callLog.calls.clear();
        Call(ListWindowRelease_routine, {kRecords});
        ExpectCallsTo(Ov10ListSuspend_routine, {{Sx(c.id)}});
        ExpectCallsTo(WindowSlotWordGet_routine, std::vector<ArgList>(c.words.size(), ArgList{Sx(c.id)}));
        ExpectCallsTo(Ov10ReleaseEntry_routine, {{Sx(c.id)}});
        EXPECT_EQ(FrameTags(), std::vector<u32>(c.words.size(), 98));
        ExpectCallsTo(ModeWaitFrame_routine, std::vector<ArgList>(c.words.size(), ArgList{98})); // (tag)
        EXPECT_EQ(Peek8(kRecords), kNoneByte);
        EXPECT_EQ(Bytes(kRecords + 1, 3), rest) << "the id's byte alone";
    }
}

TEST_F(ItemMenuRoutinesTest, TeardownClosesEveryWindowAndFreesTheState) {
    // Each text window is closed only when open, each by its own byte.
    struct Case {
        const char* name;
        u32 header, desc;
        std::vector<ArgList> redraws;
    } cases[] = {{"the description alone", 0xFE, 7, {{7}}},
                 {"the header alone", 8, 0xFE, {{8}}},
                 {"both, the header first", 8, 7, {{8}, {7}}},
                 {"ids past the sign, handed on signed", 0x88, 0xFF, {{0xFFFFFF88}, {0xFFFFFFFF}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 state = Call(MemAlloc_routine, {kImBytes, 8}).r0;
        Plant32(kItemMenuWord, state);
        Put8(state + kImActionMenu, 0x05), Put8(state + kImList, 0x06);
        Put8(state + kImHeaderWindow, c.header), Put8(state + kImDescWindow, c.desc);
        windows.clear();
        for (u32 id : {5u, 6u, 7u, 8u}) windows[id] = Window{id};
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(ItemMenuTeardown_routine, {});
        // The list's id back to none (the menu's the close's own), the word
        // cleared, the state block given back (the windows' closes are recorded).
        ov29services::ExpectChangesWithHeap(watch, {fentest::At8(state + kImList, 0xFE),
                                                    fentest::At8(state + kImActionMenu, 0xFE),
                                                    fentest::At32(kItemMenuWord, 0)});
        ExpectCallsTo(MenuCloseById_routine, {{state + kImActionMenu}});
        EXPECT_TRUE(windows.at(5).closed);
        ExpectCallsTo(WinKindHCloseRedraw_routine, c.redraws);
        ExpectCallsTo(Ov10ListSuspend_routine, {{6}});
        ExpectCallsTo(Ov10ReleaseEntry_routine, {{6}});
        EXPECT_TRUE(LiveBlocks().empty());
        EXPECT_EQ(Peek32(kItemMenuWord), 0u);
    }
}

class ItemMenuRunTest : public ItemMenuTest {
protected:
    void SetUp() override {
        ItemMenuTest::SetUp();
        SetMs8(kMsRunParam09, 0); // the plain run: no second tile action, no full-bag test
    }
    // The action menu's plan: confirm item `item` of the list (or cancel).
    void ActionMenu(s32 item) { menuPlans.push_back({0, item, 0xFFFFFFFF, 0}); }
    u32 ActionId() { return Peek16(Data(leader) + kDataAction); }
    // A run whose whole effect is exactly `rows` (the state word, the options
    // record, the bag, the members' action records, held items and flags, the
    // menu flag, the remembered cursor), with only the real callees' and the
    // doubles' own records as they left them: the heap (the state block is
    // freed by the end), the text ring and scratch, the leader cache, the
    // active-action list, the item reference, the input channels, the other
    // remembered cursors, and the member chooser's state word.
    u32 RunExpecting(u32 options, const std::vector<fentest::ChangedBytes>& rows) {
        using namespace ov29services;
        const std::vector<std::pair<u32, u32>> calleesOwn{
            {kHeapRecord, kHeapRegion + kHeapBytes},   {kTextScratch, kTextScratch + 8 * kTextSlotBytes},
            {kActionList, kActionList + 4 + 80},       {kItemRef, kItemRef + 0x10},
            {kInputChannels, kInputChannels + 2 * 68}, {kWindowGlobalBytes + 4, kWindowGlobalBytes + 0x40},
            {kChooserWord, kChooserWord + 4}};
        MemoryWatch watch = WatchMemory();
        const u32 result = Run(leader, options);
        watch.ExpectChanges(watch.AsLeftWithin(calleesOwn) + rows);
        ExpectStateWidths(watch.Stores());
        return result;
    }
    // The state word back to 0, and the exit's menu flag.
    fentest::ChangedBytes Word() { return fentest::At32(kItemMenuWord, 0); }
    fentest::ChangedBytes Flag() { return At8(kModeStateBlock + kMsItemMenuFlag, 0); }
    fentest::ChangedBytes Out(u32 record) { return fentest::At32(kOptions + 4, record); }
    fentest::ChangedBytes Cursor(u32 row) { return At8(kWindowGlobalBytes + 3, row); }
    fentest::ChangedBytes Action(u32 id) { return fentest::At16(Data(leader) + kDataAction, id); }
    // Each member's "may receive" flag as the action menu leaves it.
    std::vector<fentest::ChangedBytes> Receivers(u32 l, u32 m1, u32 m2) {
        return {At8(Data(leader) + kDataChoiceFlag, l), At8(Data(member1) + kDataChoiceFlag, m1),
                At8(Data(member2) + kDataChoiceFlag, m2)};
    }
    // `x`, `y`: the leader's tile; off the grid the item lies on the default tile.
    void RunUnderfootOnly(bool bag, u32 allowed, u32 only, u32 x = 10, u32 y = 20);
    // The calls after the action menu's choice to the run's end, against `rows`.
    static void ExpectCallsAfterTheChoice(const std::vector<fentest::CallRow>& rows) {
        const auto& log = fentest::callLog.calls;
        size_t from = log.size();
        for (size_t i = 0; i < log.size(); i++)
            if (log[i].address == MenuASelectedItem_routine.address) from = i + 1;
        ASSERT_LT(from, log.size());
        fentest::detail::CompareCalls(std::vector<fentest::Call>(log.begin() + from, log.end()), rows,
                                      "after the action's choice");
    }
    // The exit's calls: the marks cleared, the teardown's closes and release, the last frame.
    std::vector<fentest::CallRow> ExitCalls(u32 list, u32 desc) {
        return {{ClearHighlightLayer_routine.address, {}},
                {MenuCloseById_routine.address, {openState + kImActionMenu}},
                {WinKindHCloseRedraw_routine.address, {desc}},
                {Ov10ListSuspend_routine.address, {list}},
                {Ov10ReleaseEntry_routine.address, {list}},
                {ModeWaitFrame_routine.address, {20}},
                {CoTaskYield_routine.address, {}}};
    }
    // The calls from the action menu's choice to the member chooser, both included,
    // against `rows`: the action's id set, the menu closed, the list windows closed and
    // released, the waits, the chooser.
    static void ExpectCallsUpToTheChooser(const std::vector<fentest::CallRow>& rows) {
        const auto& log = fentest::callLog.calls;
        size_t from = log.size(), to = log.size();
        for (size_t i = 0; i < log.size() && to == log.size(); i++)
            if (log[i].address == ChoosePartyMember_routine.address) to = i + 1;
        for (size_t i = 0; i < to; i++)
            if (log[i].address == MenuASelectedItem_routine.address) from = i + 1;
        ASSERT_LT(from, to);
        fentest::detail::CompareCalls(std::vector<fentest::Call>(log.begin() + from, log.begin() + to), rows,
                                      "from the action's choice to the chooser");
    }
    const Window* ActionMenuWindow() {
        for (u32 id : made)
            if (windows.at(id).creator == MenuAOpenTextIds_routine.address) return &windows.at(id);
        return nullptr;
    }
};

TEST_F(ItemMenuRunTest, EmptyBagAndNothingUnderfootShowTheMessage) {
    SetMs8(kMsItemMenuFlag, 0xEE);
    u32 state = 0; // the block while the message shows
    Spy(OpenMessageBoxB_routine.address, [&state, this](u32*) { state = State(); });
    EXPECT_EQ(RunExpecting(Options(0, 1, 0, kStale), {Word()}), 1u);
    EXPECT_EQ(IdsTo(ItemMenuPrepare_routine.address), std::vector<u32>{leader});
    const auto box = CallsTo(OpenMessageBoxB_routine.address);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].r0, 0u);
    EXPECT_EQ(box[0].r1, kEmptyText);
    EXPECT_EQ(box[0].r2, 1u);
    EXPECT_TRUE(made.empty());
    ExpectScreenModes({11});
    EXPECT_TRUE(LiveBlocks().empty());
    EXPECT_EQ(Peek32(kItemMenuWord), 0u);
    EXPECT_EQ(Ms8(kMsItemMenuFlag), 0xEEu) << "the exit steps are not taken";
    EXPECT_TRUE(CallsTo(ClearHighlightLayer_routine.address).empty());
    // The message (0, text id, 1), the teardown's menu close alone (no window open), mode 11.
    ASSERT_NE(state, 0u);
    ExpectCallList({{ItemMenuPrepare_routine.address, {leader}},
                    {OpenMessageBoxB_routine.address, {0, kEmptyText, 1}},
                    {MenuCloseById_routine.address, {state + kImActionMenu}},
                    {SetScreenMode_routine.address, {11, 0}}});
}

TEST_F(ItemMenuRunTest, EmptyBagFallsBackToTheItemUnderfoot) {
    // Underfoot-only mode shows the item alone over a bag that holds items too,
    // whether or not the options allow the underfoot row.
    struct Case {
        const char* name;
        bool bag;
        u32 allowed, only;
        u32 x = 10, y = 20;
    } cases[] = {{"empty bag", false, 1, 0},
                 {"underfoot only", true, 1, 1},
                 {"underfoot only, not allowed", true, 0, 1},
                 // Past a byte, off the grid: its low byte alone would name the on-grid tile (10, 20).
                 {"x off the grid", false, 1, 0, 0x10A},
                 {"y off the grid", false, 1, 0, 10, 0x114},
                 {"below zero in x and y", false, 1, 0, 0xFFFF, 0xFFFE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        RunUnderfootOnly(c.bag, c.allowed, c.only, c.x, c.y);
    }
}

void ItemMenuRunTest::RunUnderfootOnly(bool bag, u32 allowed, u32 only, u32 x, u32 y) {
    if (bag) Bag({{kIrInUse, 0, 0x20}});
    Underfoot(kIrInUse, 0x44);
    if (x != 10 || y != 20) {
        // The item on the default tile; another in use on (10, 20).
        constexpr u32 kOtherObject = 0x02266700, kOtherItem = 0x02266800;
        Object(kOtherObject, kKindObject3, kOtherItem);
        PutItem(kOtherItem, kIrInUse, 0, 0x45);
        Tile(10, 20, kOtherObject);
        Plant32(kDefaultTile + kTrObject, kUnderfootObject);
        Put16(leader + kEntTileX, x);
        Put16(leader + kEntTileY, y);
    }
    ActionMenu(-1);
    SetMs8(kMsItemMenuFlag, 0xEE);
    Ov29Through(GetTilePtr_routine.address, &GetTilePtr); // its calls recorded, the real one run
    EXPECT_EQ(RunExpecting(Options(0, allowed, only, kStale), {Word(), Flag(), Out(kUnderfootItem)}), 1u)
        << "backing out of the action menu ends an underfoot-only menu";
    const auto open = CallsTo(Ov10WindowOpen_routine.address);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].r0, kSingleTemplate);
    EXPECT_EQ(open[0].r1, kSingleFlags);
    EXPECT_EQ(Peek16(open[0].r2 + 8), kSingleTitle);
    EXPECT_EQ(Peek32(open[0].r2 + 12), 16u);
    EXPECT_EQ(open[0].r3, FormatItemRow_routine.address);
    // (the row routine's argument: the state's ordinal map, one row, 1, 0)
    EXPECT_EQ(open[0].stack[0], openState + kImOrdinalMap);
    EXPECT_EQ(open[0].stack[1], 1u);
    EXPECT_EQ(open[0].stack[2], 1u);
    EXPECT_EQ(open[0].stack[3], 0u);
    EXPECT_TRUE(CallsTo(Ov10WindowOpenParams_routine.address).empty());
    EXPECT_EQ(listEvents.front(), Ov10ListLeave_routine.address) << "the list ended at once";
    ExpectCallsTo(ItemRefSet_routine, {{0, leader + kEntTileX, 0, 1, 1}}); // the underfoot row, underfoot only
    EXPECT_EQ(Peek32(kOptions + 4), kUnderfootItem);
    // The item on the tile: take it (0x09) and its category's action (0x0B).
    EXPECT_EQ(ActionIds(), (std::vector<u32>{0x09, 0x0B, 0x0C}));
    const Window* menu = ActionMenuWindow();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->r0, kUnderfootTemplate);
    EXPECT_EQ(menu->r1, kActionFlags);
    ASSERT_EQ(menu->items.size(), 4u);
    EXPECT_EQ(menu->items[0].text, 0x09u + 0x987);
    EXPECT_EQ(menu->items[2].value, 3u);
    EXPECT_EQ(menu->items[3].text, kFillClosingText);
    EXPECT_EQ(menu->items[3].value, 0xFFFFFFFFu);
    ExpectScreenModes({11});
    EXPECT_EQ(Ms8(kMsItemMenuFlag), 0u);
    EXPECT_EQ(CallsTo(ClearHighlightLayer_routine.address).size(), 1u);
    EXPECT_TRUE(LiveBlocks().empty());
    // Every call with its arguments: the one-row list, left at once; the underfoot row taken;
    // the tile item's actions (its category's tests alone: no primary action); the menu backed
    // out of; the exit (no description window to close).
    const u32 list = Sx(MadeBy(Ov10WindowOpen_routine.address).at(0)), id = Sx(menu->id);
    const u32 frame = ModeWaitFrame_routine.address, yield = CoTaskYield_routine.address;
    // The tile under the leader at (s16 x, s16 y), its halfwords signed: for the underfoot test when the
    // options allow the row, for the row outside underfoot-only mode, the item taken, the action list.
    const fentest::CallRow tile{
        GetTilePtr_routine.address,
        {static_cast<u32>(static_cast<fen::s16>(x)), static_cast<u32>(static_cast<fen::s16>(y))}};
    std::vector<fentest::CallRow> calls{{ItemMenuPrepare_routine.address, {leader}}};
    if (allowed) calls.push_back(tile);
    if (!only) calls.push_back(tile);
    for (const fentest::CallRow& row :
         std::vector<fentest::CallRow>{{Ov10WindowOpen_routine.address,
                                        {kSingleTemplate, kSingleFlags, open[0].r2, FormatItemRow_routine.address,
                                         openState + kImOrdinalMap, 1, 1, 0}},
                                       {frame, {20}},
                                       {yield, {}},
                                       {Ov10ListLeave_routine.address, {list}},
                                       {ItemRefSet_routine.address, {0, leader + kEntTileX, 0, 1, 1}},
                                       tile,
                                       {frame, {20}},
                                       {yield, {}},
                                       tile,
                                       {ActionListReset_routine.address, {}},
                                       {kCategoryRoutine, {0x44}},
                                       {kCategoryRoutine, {0x44}},
                                       {KindFlag20Of_routine.address, {Data(leader)}},
                                       {EntityStatusD8Is6_routine.address, {leader}},
                                       {IsGoalSecondObject_routine.address, {kUnderfootItem}},
                                       {GameRecBit1Allowed_routine.address, {kUnderfootItem}},
                                       {ActionListFinish_routine.address, {}},
                                       {ActionListCount_routine.address, {}},
                                       {MenuCloseById_routine.address, {openState + kImActionMenu}},
                                       {ActionListCount_routine.address, {}}})
        calls.push_back(row);
    for (u32 i = 0; i < 3; i++) {
        calls.push_back({ActionEntryTextId_routine.address, {i, 0}});
        calls.push_back({ActionEntryActive_routine.address, {i}});
    }
    for (const fentest::CallRow& row :
         std::vector<fentest::CallRow>{{MenuAOpenTextIds_routine.address,
                                        {kUnderfootTemplate, kActionFlags, menu->r2, openState + kImActionItems}},
                                       {MenuAIsOpen_routine.address, {id}},
                                       {MenuASelectedItem_routine.address, {id}},
                                       {MenuCloseById_routine.address, {openState + kImActionMenu}},
                                       {SetScreenMode_routine.address, {11, 0}},
                                       {ClearHighlightLayer_routine.address, {}},
                                       {MenuCloseById_routine.address, {openState + kImActionMenu}},
                                       {Ov10ListSuspend_routine.address, {list}},
                                       {Ov10ReleaseEntry_routine.address, {list}},
                                       {frame, {20}},
                                       {yield, {}}})
        calls.push_back(row);
    ExpectCallList(calls);
}

TEST_F(ItemMenuRunTest, BackingOutOfTheList) {
    Bag({{kIrInUse, 0, 0x10}});
    Put8(kWindowGlobalBytes + 3, 4);
    script = {{0, false, 0, true, -1}};
    EXPECT_EQ(RunExpecting(Options(0, 1, 0, kStale), {Word(), Flag()}), 1u);
    const auto open = CallsTo(Ov10WindowOpenParams_routine.address);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].r0, 1u) << "one used record";
    EXPECT_EQ(open[0].r1, 0u) << "not pick mode";
    EXPECT_EQ(open[0].r2, 4u) << "the remembered cursor";
    EXPECT_EQ(open[0].r3, openState + kImRowFlags) << "the state's row flags";
    EXPECT_EQ(open[0].stack[0], FormatItemRow_routine.address);
    EXPECT_EQ(open[0].stack[1], openState + kImOrdinalMap) << "the row routine's argument";
    EXPECT_EQ(open[0].stack[2], 0u) << "nothing underfoot";
    const auto desc = MadeBy(WinKindHOpen_routine.address);
    ASSERT_EQ(desc.size(), 1u);
    EXPECT_EQ(windows.at(desc[0]).r0, kDescTemplate);
    EXPECT_EQ(windows.at(desc[0]).r1, 0u);
    EXPECT_TRUE(CallsTo(ItemRefSet_routine.address).empty());
    ExpectScreenModes({11});
    EXPECT_TRUE(windows.at(desc[0]).closed);
    // Every call with its arguments: the list, one frame described and backed out of
    // (nothing taken, no item reference), mode 11, the exit.
    const u32 list = Sx(MadeBy(Ov10WindowOpenParams_routine.address).at(0)), d = Sx(desc[0]);
    const u32 frame = ModeWaitFrame_routine.address, yield = CoTaskYield_routine.address;
    std::vector<fentest::CallRow> calls{
        {ItemMenuPrepare_routine.address, {leader}},
        {Ov10WindowOpenParams_routine.address,
         {1, 0, 4, openState + kImRowFlags, FormatItemRow_routine.address, openState + kImOrdinalMap, 0}},
        {WinKindHOpen_routine.address, {kDescTemplate, 0}},
        {frame, {20}},
        {yield, {}},
        {ListCursorOnExtraRow_routine.address, {list}},
        {Ov10SlotTakeFlag_routine.address, {list}},
        {Ov10ListCursor_routine.address, {list}},
        {WindowClearContent_routine.address, {d}},
        {TextDrawString_routine.address, {d, 2, 2}},
        {WindowRewind_routine.address, {d}},
        {FocusViewOnEntity_routine.address, {leader, 0, 1}},
        {DrawLineHighlight_routine.address, {leader + kEntTileX, 0, 1, 1}},
        {Ov10SlotStateIdle_routine.address, {list}},
        {Ov10ListResult_routine.address, {list}},
        {frame, {20}},
        {yield, {}},
        {SetScreenMode_routine.address, {11, 0}}};
    const auto exit = ExitCalls(list, d);
    calls.insert(calls.end(), exit.begin(), exit.end());
    ExpectCallList(calls);
}

// Without an options record the taken row goes nowhere: nothing stored past the menu's own state.
TEST_F(ItemMenuRunTest, WithoutOptionsTheTakenRowIsHandedToNoRecord) {
    Bag({{kIrInUse, 0, 0x10}, {kIrInUse, 0, 0x11}, {kIrInUse, 0, 0x12}});
    Put8(kWindowGlobalBytes + 3, 2);
    script = {{1}};
    keysAfter[1] = kKeyStart;
    EXPECT_EQ(RunExpecting(0, {Word(), Flag(), Cursor(1)}), 0u);
    ExpectCallsTo(ItemRefSet_routine, {{1, leader + kEntTileX, 0, 0, 0}});
    EXPECT_EQ(IdsTo(ActionRecordDefault_routine.address), std::vector<u32>{Data(leader) + kDataAction});
}

TEST_F(ItemMenuRunTest, StartTakesTheRowWithItsDefaultAction) {
    Bag({{kIrInUse, 0, 0x10}, {kIrInUse, 0, 0x11}, {kIrInUse, 0, 0x12}});
    Put8(kWindowGlobalBytes + 3, 2); // the remembered cursor, not the row taken
    script = {{1}};
    keysAfter[1] = kKeyStart;
    Through(MenuCursorMemorySet_routine.address, &MenuCursorMemorySet); // its calls recorded, the real one run
    EXPECT_EQ(RunExpecting(Options(0, 1, 0, kStale), {Word(), Flag(), Out(BagRecord(1)), Cursor(1)}), 0u);
    EXPECT_EQ(IdsTo(SndVeneer17c80_routine.address), std::vector<u32>{kQuickSound});
    // (row, the tile's position, the record's holder byte, not the underfoot row; not underfoot only)
    ExpectCallsTo(ItemRefSet_routine, {{1, leader + kEntTileX, 0, 0, 0}});
    EXPECT_EQ(Peek32(kOptions + 4), BagRecord(1));
    EXPECT_EQ(IdsTo(ActionRecordDefault_routine.address), std::vector<u32>{Data(leader) + kDataAction});
    EXPECT_EQ(Peek8(kWindowGlobalBytes + 3), 1u);
    ExpectScreenModes({11});
    EXPECT_EQ(ActionMenuWindow(), nullptr);
    // Every call of the run with its arguments: the list opened over the three
    // records at the remembered cursor, one frame described, START taking the row.
    const u32 list = Sx(MadeBy(Ov10WindowOpenParams_routine.address).at(0));
    const u32 desc = Sx(MadeBy(WinKindHOpen_routine.address).at(0));
    const u32 frame = ModeWaitFrame_routine.address, yield = CoTaskYield_routine.address;
    ExpectCallList({{ItemMenuPrepare_routine.address, {leader}},
                    // (count, pick mode, cursor, row flags; row routine, its argument, the underfoot row)
                    {Ov10WindowOpenParams_routine.address,
                     {3, 0, 2, openState + kImRowFlags, FormatItemRow_routine.address, openState + kImOrdinalMap, 0}},
                    {WinKindHOpen_routine.address, {kDescTemplate, 0}},
                    {frame, {20}},
                    {yield, {}},
                    {ListCursorOnExtraRow_routine.address, {list}},
                    {Ov10SlotTakeFlag_routine.address, {list}},
                    {Ov10ListCursor_routine.address, {list}},
                    {WindowClearContent_routine.address, {desc}},
                    {TextDrawString_routine.address, {desc, 2, 2}},
                    {WindowRewind_routine.address, {desc}},
                    {FocusViewOnEntity_routine.address, {leader, 0, 1}},
                    {DrawLineHighlight_routine.address, {leader + kEntTileX, 0, 1, 1}},
                    {Ov10SlotStateIdle_routine.address, {list}},
                    {Ov10ListCursor_routine.address, {list}},
                    // (slot 3 of the remembered cursors, the row): the cursor's row, then the row taken
                    {MenuCursorMemorySet_routine.address, {3, 1}},
                    {SndVeneer17c80_routine.address, {kQuickSound}},
                    {Ov10ListLeave_routine.address, {list}},
                    {Ov10ListResult_routine.address, {list}},
                    {MenuCursorMemorySet_routine.address, {3, 1}},
                    // (row, the tile's position, holder byte, not the underfoot row; not underfoot only)
                    {ItemRefSet_routine.address, {1, leader + kEntTileX, 0, 0, 0}},
                    {frame, {20}},
                    {yield, {}},
                    {ActionRecordDefault_routine.address, {Data(leader) + kDataAction}},
                    {SetScreenMode_routine.address, {11, 0}},
                    {ClearHighlightLayer_routine.address, {}},
                    {MenuCloseById_routine.address, {openState + kImActionMenu}},
                    {WinKindHCloseRedraw_routine.address, {desc}},
                    {Ov10ListSuspend_routine.address, {list}},
                    {Ov10ReleaseEntry_routine.address, {list}},
                    {frame, {20}},
                    {yield, {}}});
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "T" + std::to_string(0x11 + kItemNameBase)) << "the row under the cursor";
}

// The list may start on a record that is not in use: once the list is done, a
// bag whose first record is free counts as empty, whichever way the row was taken.
struct FreeFirstCase {
    const char* name;
    ListFrame frame;
    u32 keys;
};
class ItemMenuFreeFirstRecordTest : public ItemMenuRunTest, public ::testing::WithParamInterface<FreeFirstCase> {};

TEST_P(ItemMenuFreeFirstRecordTest, EndsTheMenuBackedOut) {
    Bag({{0, 0, 0x10}, {kIrInUse, 0, 0x11}});
    script = {GetParam().frame};
    if (GetParam().keys) keysAfter[1] = GetParam().keys;
    EXPECT_EQ(RunExpecting(Options(0, 1, 0, kStale), {Word(), Flag(), Out(BagRecord(0)), Cursor(0)}), 1u);
    EXPECT_TRUE(CallsTo(ActionRecordDefault_routine.address).empty());
    EXPECT_EQ(ActionMenuWindow(), nullptr);
    ExpectScreenModes({11});
    // The row was taken all the same: (row 0, the tile's position, its holder byte 0, a bag row, not underfoot only).
    ExpectCallsTo(ItemRefSet_routine, {{0, leader + kEntTileX, 0, 0, 0}});
    ExpectCallsTo(SndVeneer17c80_routine,
                  GetParam().keys ? std::vector<fentest::ArgList>{{kQuickSound}} : std::vector<fentest::ArgList>{});
}
INSTANTIATE_TEST_SUITE_P(Rows, ItemMenuFreeFirstRecordTest,
                         ::testing::Values(FreeFirstCase{"chosen", {0, false, 0, true, 0}, 0},
                                           FreeFirstCase{"start", {0}, kKeyStart}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ItemMenuRunTest, TheHolderByteGoesToTheItemReferenceUnsigned) {
    Bag({{kIrInUse, 0, 0x10}, {kIrInUse, 0x82, 0x11}});
    script = {{1}};
    keysAfter[1] = kKeyStart;
    RunExpecting(Options(0, 1, 0, kStale), {Word(), Flag(), Out(BagRecord(1)), Cursor(1)});
    ExpectCallsTo(ItemRefSet_routine, {{1, leader + kEntTileX, 0x82, 0, 0}});
}

TEST_F(ItemMenuRunTest, PickModePicksWithoutActionsOrSettling) {
    Bag({{kIrInUse, 0, 0x10}, {kIrInUse, 0, 0x11}});
    Underfoot(kIrInUse, 0x44);
    script = {{1, false, 0, false}, {1, false, 0, true, 1}};
    keysAfter[1] = kKeySelect;
    EXPECT_EQ(RunExpecting(Options(1, 1, 0, BagRecord(0)), {Word(), Flag(), Out(BagRecord(1)), Cursor(1)}), 0u);
    const auto open = CallsTo(Ov10WindowOpenParams_routine.address);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].r1, 1u);
    EXPECT_EQ(open[0].stack[2], 0u) << "no underfoot row in pick mode";
    const auto header = MadeBy(WinKindHOpen_routine.address);
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(windows.at(header[0]).r0, kHeaderTemplate);
    EXPECT_EQ(windows.at(header[0]).r1, kHeaderDraw);
    EXPECT_TRUE(CallsTo(GameRecsSettle_routine.address).empty());
    EXPECT_EQ(IdsTo(ActionRecordPicked_routine.address), std::vector<u32>{Data(leader) + kDataAction + kAcrRef1});
    EXPECT_EQ(Peek32(kOptions + 4), BagRecord(1));
    EXPECT_EQ(ActionMenuWindow(), nullptr);
    ExpectScreenModes({11});
    // Every call with its arguments: the list in pick mode without the underfoot row and its
    // header window; a frame where SELECT settles nothing; the row picked; the exit, closing
    // the header window.
    const u32 list = Sx(MadeBy(Ov10WindowOpenParams_routine.address).at(0)), head = Sx(header[0]);
    const u32 frame = ModeWaitFrame_routine.address, yield = CoTaskYield_routine.address;
    ExpectCallList({{ItemMenuPrepare_routine.address, {leader}},
                    {Ov10WindowOpenParams_routine.address,
                     {2, 1, 0, openState + kImRowFlags, FormatItemRow_routine.address, openState + kImOrdinalMap, 0}},
                    {WinKindHOpen_routine.address, {kHeaderTemplate, kHeaderDraw}},
                    {frame, {20}},
                    {yield, {}},
                    {ListCursorOnExtraRow_routine.address, {list}},
                    {Ov10SlotTakeFlag_routine.address, {list}},
                    {Ov10SlotStateIdle_routine.address, {list}},
                    {Ov10ListCursor_routine.address, {list}},
                    {frame, {20}},
                    {yield, {}},
                    {ListCursorOnExtraRow_routine.address, {list}},
                    {Ov10SlotTakeFlag_routine.address, {list}},
                    {Ov10SlotStateIdle_routine.address, {list}},
                    {Ov10ListResult_routine.address, {list}},
                    {ItemRefSet_routine.address, {1, leader + kEntTileX, 0, 0, 0}},
                    {frame, {20}},
                    {yield, {}},
                    {ActionRecordPicked_routine.address, {Data(leader) + kDataAction + kAcrRef1}},
                    {SetScreenMode_routine.address, {11, 0}},
                    {ClearHighlightLayer_routine.address, {}},
                    {MenuCloseById_routine.address, {openState + kImActionMenu}},
                    {WinKindHCloseRedraw_routine.address, {head}},
                    {Ov10ListSuspend_routine.address, {list}},
                    {Ov10ReleaseEntry_routine.address, {list}},
                    {frame, {20}},
                    {yield, {}}});
}

TEST_F(ItemMenuRunTest, ChoosingARowOffersTheItemsActions) {
    // The category's action, and a primary action id past a byte and past the sign of a
    // halfword: read whole, it is no held-item action (0x37) and goes to the record whole.
    struct Case {
        u32 primary;
        s32 item;
        u32 chosen;
    } cases[] = {{0x50, 4, 0x27}, {0x8137, 0, 0x8137}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.primary);
        TearDown();
        SetUp();
        Bag({{kIrInUse, 0, 0x20}});
        category[0x20] = 0;
        Primary(0, c.primary);
        Ov29Through(ItemClassValue_routine.address, &ItemClassValue); // its call recorded, the real one run
        script = {{0, false, 0, true, 0}};
        menuPlans.push_back({1, c.item, 0xFFFFFFFF, 0}); // open for one frame, then the chosen item
        Put16(Data(leader) + kDataAction, 0);
        EXPECT_EQ(
            RunExpecting(Options(0, 1, 0, kStale),
                         Receivers(1, 1, 1) + std::vector<fentest::ChangedBytes>{Word(), Flag(), Out(BagRecord(0)),
                                                                                 Cursor(0), Action(c.chosen)}),
            0u);
        ExpectCallsTo(ItemRefSet_routine, {{0, leader + kEntTileX, 0, 0, 0}}); // the record's holder: none
        EXPECT_EQ(Peek32(kOptions + 4), BagRecord(0));
        // The primary action, mark, give, put down, and the category's action.
        EXPECT_EQ(ActionIds(), (std::vector<u32>{c.primary, 0x3C, 0x36, 0x08, 0x27, 0x0C}));
        EXPECT_EQ(ActionIds(true), ActionIds());
        for (u32 m : {leader, member1, member2}) EXPECT_EQ(Peek8(Data(m) + kDataChoiceFlag), 1u) << "may receive";
        const Window* menu = ActionMenuWindow();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->r0, kActionTemplate);
        ASSERT_EQ(menu->items.size(), 7u);
        for (u32 i = 0; i < 6; i++) {
            EXPECT_EQ(menu->items[i].value, i + 1);
            EXPECT_EQ(menu->items[i].flag, 0u);
        }
        EXPECT_EQ(ActionId(), c.chosen);
        ExpectScreenModes({11});
        EXPECT_EQ(FrameTags(), (std::vector<u32>{20, 20, 20, 20}));
        // Every call of the run with its arguments: the list, one frame described
        // and the row chosen; the actions built for the bag record; the menu over
        // them, open one frame; the chosen entry's id into the record; the exit.
        const u32 list = Sx(MadeBy(Ov10WindowOpenParams_routine.address).at(0));
        const u32 desc = Sx(MadeBy(WinKindHOpen_routine.address).at(0));
        const u32 id = Sx(menu->id), item = BagRecord(0), index = static_cast<u32>(c.item);
        const u32 frame = ModeWaitFrame_routine.address, yield = CoTaskYield_routine.address;
        // The menu's parameter record names the state's flag bytes.
        EXPECT_EQ(Peek32(menu->r2 + kParAttributes), openState + kImActionFlags);
        std::vector<fentest::CallRow> calls{
            {ItemMenuPrepare_routine.address, {leader}},
            {Ov10WindowOpenParams_routine.address,
             {1, 0, 0, openState + kImRowFlags, FormatItemRow_routine.address, openState + kImOrdinalMap, 0}},
            {WinKindHOpen_routine.address, {kDescTemplate, 0}},
            {frame, {20}},
            {yield, {}},
            {ListCursorOnExtraRow_routine.address, {list}},
            {Ov10SlotTakeFlag_routine.address, {list}},
            {Ov10ListCursor_routine.address, {list}},
            {WindowClearContent_routine.address, {desc}},
            {TextDrawString_routine.address, {desc, 2, 2}},
            {WindowRewind_routine.address, {desc}},
            {FocusViewOnEntity_routine.address, {leader, 0, 1}},
            {DrawLineHighlight_routine.address, {leader + kEntTileX, 0, 1, 1}},
            {Ov10SlotStateIdle_routine.address, {list}},
            {Ov10ListResult_routine.address, {list}},
            {ItemRefSet_routine.address, {0, leader + kEntTileX, 0, 0, 0}},
            {frame, {20}},
            {yield, {}},
            // The action list: the category of the item's id (and ItemPrimaryAction's own
            // look-up), the primary action's tests of the item and the entity, the
            // receivers, the location rule, the category's tests.
            {ActionListReset_routine.address, {}},
            {kCategoryRoutine, {0x20}},
            {ItemClassValue_routine.address, {item}},
            {kCategoryRoutine, {0x20}},
            {RecordUsableByParty_routine.address, {item}},
            {EntityStatusD8Is6_routine.address, {leader}},
            {IsGoalSecondObject_routine.address, {item}},
            {GameRecBit1Allowed_routine.address, {item}},
            {EntityStatusBlockTestB_routine.address, {leader, 0}},
            {EntityStatusBlockTestB_routine.address, {member1, 0}},
            {EntityStatusBlockTestB_routine.address, {member2, 0}},
            {GameVar27Plain_routine.address, {}},
            {KindFlag20Of_routine.address, {Data(leader)}},
            {EntityStatusD8Is6_routine.address, {leader}},
            {IsGoalSecondObject_routine.address, {item}},
            {GameRecBit1Allowed_routine.address, {item}},
            {ActionListFinish_routine.address, {}},
            {ActionListCount_routine.address, {}},
            {MenuCloseById_routine.address, {openState + kImActionMenu}},
            {ActionListCount_routine.address, {}}};
        for (u32 i = 0; i < 6; i++) {
            calls.push_back({ActionEntryTextId_routine.address, {i, 0}});
            calls.push_back({ActionEntryActive_routine.address, {i}});
        }
        for (const fentest::CallRow& row : std::vector<fentest::CallRow>{
                 {MenuAOpenTextIds_routine.address,
                  {kActionTemplate, kActionFlags, menu->r2, openState + kImActionItems}},
                 {MenuAIsOpen_routine.address, {id}},
                 {frame, {20}},
                 {yield, {}},
                 {MenuAIsOpen_routine.address, {id}},
                 {MenuASelectedItem_routine.address, {id}},
                 {ActionEntryActive_routine.address, {index}},
                 {ActionRecordSetId_routine.address, {Data(leader) + kDataAction, c.chosen}},
                 {MenuCloseById_routine.address, {openState + kImActionMenu}},
                 {SetScreenMode_routine.address, {11, 0}},
                 {ClearHighlightLayer_routine.address, {}},
                 {MenuCloseById_routine.address, {openState + kImActionMenu}},
                 {WinKindHCloseRedraw_routine.address, {desc}},
                 {Ov10ListSuspend_routine.address, {list}},
                 {Ov10ReleaseEntry_routine.address, {list}},
                 {frame, {20}},
                 {yield, {}}})
            calls.push_back(row);
        ExpectCallList(calls);
    }
}

TEST_F(ItemMenuRunTest, AnInactiveActionIsGreyedAndWritesNothing) {
    Bag({{kIrInUse, 0, 0x20}});
    category[0x20] = 0;
    cannotReceive = {leader, member1, member2};
    script = {{0, false, 0, true, 0}};
    ActionMenu(1); // give: nobody may receive it
    Put16(Data(leader) + kDataAction, 0x77);
    EXPECT_EQ(RunExpecting(Options(0, 1, 0, kStale),
                           Receivers(0, 0, 0) +
                               std::vector<fentest::ChangedBytes>{Word(), Flag(), Out(BagRecord(0)), Cursor(0)}),
              0u);
    EXPECT_EQ(ActionIds(), (std::vector<u32>{0x3C, 0x36, 0x08, 0x27, 0x0C}));
    EXPECT_EQ(ActionIds(true), (std::vector<u32>{0x3C, 0x08, 0x27, 0x0C}));
    const Window* menu = ActionMenuWindow();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->items[1].flag, kItemGreyed);
    EXPECT_TRUE(CallsTo(ActionRecordSetId_routine.address).empty());
    EXPECT_EQ(ActionId(), 0x77u) << "the id the record held";
    // The entry asked and found inactive, no id written; the record's own id is no action of
    // the menu's: mode 11, and the exit.
    const u32 list = Sx(MadeBy(Ov10WindowOpenParams_routine.address).at(0)),
              desc = Sx(MadeBy(WinKindHOpen_routine.address).at(0));
    std::vector<fentest::CallRow> calls{{ActionEntryActive_routine.address, {1}},
                                        {MenuCloseById_routine.address, {openState + kImActionMenu}},
                                        {SetScreenMode_routine.address, {11, 0}}};
    const auto exit = ExitCalls(list, desc);
    calls.insert(calls.end(), exit.begin(), exit.end());
    ExpectCallsAfterTheChoice(calls);
}

TEST_F(ItemMenuRunTest, BackingOutOfTheActionMenuShowsTheListAgain) {
    Bag({{kIrInUse, 0, 0x20}});
    script = {{0, false, 0, true, 0}, {0, false, 0, true, -1}};
    ActionMenu(-1);
    EXPECT_EQ(RunExpecting(Options(0, 1, 0, kStale),
                           Receivers(1, 1, 1) +
                               std::vector<fentest::ChangedBytes>{Word(), Flag(), Out(BagRecord(0)), Cursor(0)}),
              1u);
    EXPECT_EQ(CallsTo(Ov10WindowOpenParams_routine.address).size(), 1u) << "the list kept";
    // and taken up again
    ExpectCallsTo(Ov10ListReactivate_routine, {{Sx(MadeBy(Ov10WindowOpenParams_routine.address).at(0))}});
    ExpectScreenModes({11});
    // Backed out: the menu closed, the finished list taken up again; one frame on the row
    // already described, the list backed out of; mode 11 and the exit.
    const u32 list = Sx(MadeBy(Ov10WindowOpenParams_routine.address).at(0)),
              desc = Sx(MadeBy(WinKindHOpen_routine.address).at(0));
    const u32 frame = ModeWaitFrame_routine.address, yield = CoTaskYield_routine.address;
    std::vector<fentest::CallRow> calls{{MenuCloseById_routine.address, {openState + kImActionMenu}},
                                        {Ov10SlotStateIdle_routine.address, {list}},
                                        {Ov10ListReactivate_routine.address, {list}},
                                        {frame, {20}},
                                        {yield, {}},
                                        {ListCursorOnExtraRow_routine.address, {list}},
                                        {Ov10SlotTakeFlag_routine.address, {list}},
                                        {Ov10ListCursor_routine.address, {list}},
                                        {Ov10SlotStateIdle_routine.address, {list}},
                                        {Ov10ListResult_routine.address, {list}},
                                        {frame, {20}},
                                        {yield, {}},
                                        {SetScreenMode_routine.address, {11, 0}}};
    const auto exit = ExitCalls(list, desc);
    calls.insert(calls.end(), exit.begin(), exit.end());
    ExpectCallsAfterTheChoice(calls);
}

TEST_F(ItemMenuRunTest, ActionsOnAMembersHeldItemNameTheMember) {
    // Each of the three held-item actions names the holder's party slot.
    struct Case {
        const char* name;
        u32 option;
        bool other;
        s32 item;
        std::vector<u32> ids;
        u32 action;
    } cases[] = {{"0x38", 0, false, 0, {0x38, 0x0C}, 0x38},
                 {"0x37, the option byte set", 1, false, 0, {0x37, 0x38, 0x0C}, 0x37},
                 {"0x3E, another match in the bag", 1, true, 1, {0x37, 0x3E, 0x38, 0x0C}, 0x3E}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        SetMs8(kMsRunParam09, c.option);
        Bag({{kIrInUse, 2, 0x20}}); // held by the member in party slot 1
        PutItem(Data(member1) + kDataHeldItem, kIrInUse, 0, 0x20);
        if (c.other) otherMatch.insert(Data(member1) + kDataHeldItem);
        script = {{0, false, 0, true, 0}};
        ActionMenu(c.item);
        Put8(Data(leader) + kDataAction + kAcrRef0, 9);
        EXPECT_EQ(
            RunExpecting(Options(0, 1, 0, kStale), {Word(), Flag(), Out(BagRecord(0)), Cursor(0), Action(c.action),
                                                    At8(Data(leader) + kDataAction + kAcrRef0, 1)}),
            0u);
        ExpectCallsTo(ItemRefSet_routine, {{0, leader + kEntTileX, 2, 0, 0}}); // the record's holder byte
        EXPECT_EQ(ActionIds(), c.ids);
        EXPECT_EQ(ActionId(), c.action);
        EXPECT_EQ(Peek8(Data(leader) + kDataAction + kAcrRef0), 1u) << "the code's party slot";
        ExpectScreenModes({11});
        // The entry active, its id written; the item reference's code asked again; mode 11, the exit.
        const u32 list = Sx(MadeBy(Ov10WindowOpenParams_routine.address).at(0)),
                  desc = Sx(MadeBy(WinKindHOpen_routine.address).at(0));
        std::vector<fentest::CallRow> calls{
            {ActionEntryActive_routine.address, {static_cast<u32>(c.item)}},
            {ActionRecordSetId_routine.address, {Data(leader) + kDataAction, c.action}},
            {MenuCloseById_routine.address, {openState + kImActionMenu}},
            {SetScreenMode_routine.address, {11, 0}}};
        const auto exit = ExitCalls(list, desc);
        calls.insert(calls.end(), exit.begin(), exit.end());
        ExpectCallsAfterTheChoice(calls);
    }
}

// Actions that need a member: the real member chooser picks one.
TEST_F(ItemMenuRunTest, GiveChoosesTheReceivingMember) {
    UseChooser();
    OverlayThrough(31, ChoosePartyMember_routine.address, &ChoosePartyMember);
    Bag({{kIrInUse, 0, 0x20}});
    category[0x20] = 0;
    Primary(0, 0x50);
    script = {{0, false, 0, true, 0}};
    ActionMenu(2);                       // 0x36
    menuPlans.push_back({0, 1, 0, 1});   // the chooser: the second row
    Put8(Data(leader) + kDataViewed, 0); // a give does not mark the leader viewed
    EXPECT_EQ(RunExpecting(Options(0, 1, 0, kStale),
                           Receivers(1, 1, 1) +
                               std::vector<fentest::ChangedBytes>{Word(), Flag(), Out(BagRecord(0)), Cursor(0),
                                                                  Action(0x36),
                                                                  At8(Data(leader) + kDataAction + kAcrRef1, 1)}),
              0u);
    EXPECT_EQ(ActionId(), 0x36u);
    EXPECT_EQ(Peek8(Data(leader) + kDataAction + kAcrRef1), 1u) << "the chosen party slot";
    ExpectScreenModes({11, 0}); // the chooser's, then the grid's
    const u32 desc = MadeBy(WinKindHOpen_routine.address).at(0);
    EXPECT_TRUE(windows.at(desc).closed) << "the description closed before the chooser";
    EXPECT_EQ(IdsTo(Ov10ReleaseEntry_routine.address).size(), 1u);
    const std::vector<u32> tags = FrameTags();
    const auto chooser = std::find(tags.begin(), tags.end(), 27u);
    ASSERT_NE(chooser, tags.end());
    EXPECT_EQ(*(chooser - 1), 98u) << "one wait before the chooser";
    EXPECT_NE(*(chooser - 2), 98u);
    EXPECT_EQ(Peek8(Data(leader) + kDataViewed), 0u);
    // The give's chooser: no marks, turned to the leader.
    const auto choose = CallsTo(ChoosePartyMember_routine.address);
    ASSERT_EQ(choose.size(), 1u);
    EXPECT_GE(choose[0].r0, choose[0].sp) << "the slot word in the menu's own frame";
    EXPECT_LT(choose[0].r0, GameTest::kStackTop);
    EXPECT_EQ((std::vector<u32>{choose[0].r1, choose[0].r2, choose[0].r3}), (std::vector<u32>{2, 0, 1}));
    const u32 list = Sx(MadeBy(Ov10WindowOpenParams_routine.address).at(0)), id = Sx(desc);
    ExpectCallsUpToTheChooser({{ActionEntryActive_routine.address, {2}}, // the third entry: 0x50, 0x3C, 0x36
                               {ActionRecordSetId_routine.address, {Data(leader) + kDataAction, 0x36}},
                               {MenuCloseById_routine.address, {openState + kImActionMenu}},
                               {WinKindHCloseRedraw_routine.address, {id}},
                               {Ov10ListSuspend_routine.address, {list}},
                               {Ov10ReleaseEntry_routine.address, {list}},
                               {ModeWaitFrame_routine.address, {98}},
                               {CoTaskYield_routine.address, {}},
                               {ChoosePartyMember_routine.address, {choose[0].r0, 2, 0, 1}}});
}

TEST_F(ItemMenuRunTest, TargetedActionChoosesWithTheTargetTest) {
    // Each of the three actions that target a member: the chooser in mode 3, marking.
    for (u32 action : {0x12u, 0x0Du, 0x0Eu}) {
        SCOPED_TRACE(action);
        TearDown();
        SetUp();
        UseChooser();
        OverlayThrough(31, ChoosePartyMember_routine.address, &ChoosePartyMember);
        Bag({{kIrInUse, 0, 0x20}});
        category[0x20] = 0;
        Primary(0, action);
        byteD8Is6 = {member1};
        script = {{0, false, 0, true, 0}};
        ActionMenu(0);                     // the primary action
        menuPlans.push_back({0, 2, 0, 2}); // the chooser's third row
        EXPECT_EQ(RunExpecting(Options(0, 1, 0, kStale),
                               Receivers(1, 0, 1) +
                                   std::vector<fentest::ChangedBytes>{Word(), Flag(), Out(BagRecord(0)), Cursor(0),
                                                                      Action(action),
                                                                      At8(Data(leader) + kDataAction + kAcrRef1, 2),
                                                                      At8(Data(leader) + kDataViewed, 1)}),
                  0u);
        EXPECT_EQ(ActionId(), action);
        EXPECT_EQ(Peek8(Data(member1) + kDataChoiceFlag), 0u) << "marked by the target test";
        EXPECT_EQ(Peek8(Data(leader) + kDataAction + kAcrRef1), 2u);
        {
            // The chosen member shown last: (entity, no counter wait, the status panel with its visibility check).
            size_t last = 0;
            for (size_t i = 0; i < fentest::callLog.calls.size(); i++)
                if (fentest::callLog.calls[i].address == FocusViewOnEntity_routine.address) last = i;
            ExpectCallsTo(FocusViewOnEntity_routine, {{member2, 0, 1}}, last);
        }
        EXPECT_EQ(Peek8(Data(leader) + kDataViewed), 1u);
        ExpectScreenModes({11, 0});
        const std::vector<u32> tags = FrameTags();
        const auto chooser = std::find(tags.begin(), tags.end(), 27u);
        ASSERT_NE(chooser, tags.end());
        EXPECT_EQ(*(chooser - 1), 98u);
        EXPECT_EQ(*(chooser - 2), 98u) << "two waits before the chooser";
        EXPECT_EQ(CallsTo(ClearHighlightLayer_routine.address).size(), 1u)
            << "mode 3 keeps the marks; the exit clears";
        const auto choose = CallsTo(ChoosePartyMember_routine.address);
        ASSERT_EQ(choose.size(), 1u);
        EXPECT_GE(choose[0].r0, choose[0].sp) << "the slot word in the menu's own frame";
        EXPECT_LT(choose[0].r0, GameTest::kStackTop);
        EXPECT_EQ((std::vector<u32>{choose[0].r1, choose[0].r2, choose[0].r3}), (std::vector<u32>{3, 1, 1}));
        const u32 list = Sx(MadeBy(Ov10WindowOpenParams_routine.address).at(0)),
                  desc = Sx(MadeBy(WinKindHOpen_routine.address).at(0));
        ExpectCallsUpToTheChooser({{ActionEntryActive_routine.address, {0}},
                                   {ActionRecordSetId_routine.address, {Data(leader) + kDataAction, action}},
                                   {MenuCloseById_routine.address, {openState + kImActionMenu}},
                                   {WinKindHCloseRedraw_routine.address, {desc}},
                                   {Ov10ListSuspend_routine.address, {list}},
                                   {Ov10ReleaseEntry_routine.address, {list}},
                                   {ModeWaitFrame_routine.address, {98}},
                                   {CoTaskYield_routine.address, {}},
                                   {ModeWaitFrame_routine.address, {98}},
                                   {CoTaskYield_routine.address, {}},
                                   {ChoosePartyMember_routine.address, {choose[0].r0, 3, 1, 1}}});
    }
}

TEST_F(ItemMenuRunTest, BackingOutOfTheChooserClearsTheActionAndShowsTheList) {
    UseChooser();
    Bag({{kIrInUse, 0, 0x20}});
    category[0x20] = 0;
    script = {{0, false, 0, true, 0}, {0, false, 0, true, -1}};
    ActionMenu(1);                               // 0x36
    menuPlans.push_back({0, -1, 0xFFFFFFFF, 0}); // the chooser cancelled
    EXPECT_EQ(
        RunExpecting(Options(0, 1, 0, kStale), Receivers(1, 1, 1) +
                                                   std::vector<fentest::ChangedBytes>{
                                                       Word(), Flag(), Out(BagRecord(0)), Cursor(0), Action(0),
                                                       At8(Data(leader) + kDataAction + kAcrRef0, 0),
                                                       At8(Data(leader) + kDataAction + kAcrRef1, 0),
                                                       fentest::At32(Data(leader) + kDataAction + 0x10, 0xFFFFFFFF)}),
        1u);
    EXPECT_EQ(ActionId(), 0u) << "ClearEntityActionRecord(1)";
    EXPECT_EQ(Peek16(Data(leader) + kDataAction + 0x10), 0xFFFFu);
    EXPECT_EQ(CallsTo(Ov10WindowOpenParams_routine.address).size(), 2u) << "the list opened again";
    ExpectScreenModes({11, 11, 11});
}

TEST_F(ItemMenuRunTest, SettlingTheBag) {
    struct Case {
        const char* name;
        u32 keys, taken;
        bool sound;
    } cases[] = {{"SELECT", kKeySelect, 0, true}, {"Y", kKeyY, 0, true}, {"the list's flag", 0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls(), made.clear(), windows.clear(), keysAfter.clear();
        frames = 0;
        Fill(kGameState, 300, 0);
        Bag({{kIrInUse, 0, 0x30}, {0, 0, 0}, {kIrInUse, 0, 0xB7}, {kIrInUse | kRecCursorMark, 0, 0x31}});
        PutItem(Data(leader) + kDataHeldItem, kIrInUse, 0, 0xB7); // the first party slot too
        PutItem(Data(member1) + kDataHeldItem, kIrInUse, 0, 0xB7);
        PutItem(Data(member2) + kDataHeldItem, kIrInUse, 0, 0x32);
        const u32 member3 = Member(3); // the last party slot, holding one too
        PutItem(Data(member3) + kDataHeldItem, kIrInUse, 0, 0xB7);
        // The first entity past the party, on its side and holding one: no member, left as it is.
        const u32 past = Member(4);
        Put8(Data(past) + kDataSide, 0);
        PutItem(Data(past) + kDataHeldItem, kIrInUse, 0, 0xB7);
        script = {{0, false, c.taken}, {0, false, 0, true, -1}};
        pass = -1;
        keysAfter[1] = c.keys;
        EXPECT_EQ(
            RunExpecting(Options(0, 1, 0, kStale), {Word(), Flag(), Cursor(0), At8(BagRecord(1), kIrInUse),
                                                    fentest::At16(BagRecord(1) + kGameRecId, 0x31),
                                                    At8(BagRecord(2), 0), fentest::At16(BagRecord(2) + kGameRecId, 0),
                                                    At8(BagRecord(3), 0), fentest::At16(BagRecord(3) + kGameRecId, 0),
                                                    fentest::ZerosAt(Data(leader) + kDataHeldItem, 6),
                                                    fentest::ZerosAt(Data(member1) + kDataHeldItem, 6),
                                                    fentest::ZerosAt(Data(member3) + kDataHeldItem, 6)}),
            1u);
        EXPECT_EQ(IdsTo(SndPlayFromIdTable_routine.address), c.sound ? std::vector<u32>{5} : std::vector<u32>{});
        EXPECT_EQ(Peek16(BagRecord(0) + kGameRecId), 0x30u);
        EXPECT_EQ(Peek16(BagRecord(1) + kGameRecId), 0x31u) << "packed";
        EXPECT_EQ(Peek8(BagRecord(1)) & kRecCursorMark, 0u) << "the marks cleared first";
        EXPECT_EQ(Peek8(Data(member1) + kDataHeldItem), 0u) << "the held 0xB7 cleared";
        EXPECT_EQ(Peek16(Data(member1) + kDataHeldItem + kGameRecId), 0u);
        EXPECT_EQ(Peek16(Data(member2) + kDataHeldItem + kGameRecId), 0x32u);
        // The list refilled with the two records left, then resumed.
        const u32 list = Sx(MadeBy(Ov10WindowOpenParams_routine.address).at(0));
        ExpectCallsTo(Ov10ListRefill_routine, {{list, 2}});
        ExpectCallsTo(ListWindowResume_routine, {{list}});
        EXPECT_TRUE(CallsTo(OpenMessageBoxB_routine.address).empty());
        // Every call with its arguments: the list over three records at the marked one,
        // a frame described and settled (the sound only for the keys), the list refilled,
        // a frame described again and backed out, the exit.
        const u32 desc = Sx(MadeBy(WinKindHOpen_routine.address).at(0));
        const u32 frame = ModeWaitFrame_routine.address, yield = CoTaskYield_routine.address;
        const std::vector<fentest::CallRow> described{
            {frame, {20}},
            {yield, {}},
            {ListCursorOnExtraRow_routine.address, {list}},
            {Ov10SlotTakeFlag_routine.address, {list}},
            {Ov10ListCursor_routine.address, {list}},
            {WindowClearContent_routine.address, {desc}},
            {TextDrawString_routine.address, {desc, 2, 2}},
            {WindowRewind_routine.address, {desc}},
            {FocusViewOnEntity_routine.address, {leader, 0, 1}},
            {DrawLineHighlight_routine.address, {leader + kEntTileX, 0, 1, 1}},
            {Ov10SlotStateIdle_routine.address, {list}}};
        std::vector<fentest::CallRow> calls{
            {ItemMenuPrepare_routine.address, {leader}},
            {Ov10WindowOpenParams_routine.address,
             {3, 0, 3, openState + kImRowFlags, FormatItemRow_routine.address, openState + kImOrdinalMap, 0}},
            {WinKindHOpen_routine.address, {kDescTemplate, 0}}};
        calls.insert(calls.end(), described.begin(), described.end());
        calls.push_back({Ov10ListCursor_routine.address, {list}});
        if (c.sound) calls.push_back({SndPlayFromIdTable_routine.address, {5}});
        calls.push_back({GameRecsSettle_routine.address, {}});
        calls.push_back({Ov10ListRefill_routine.address, {list, 2}});
        calls.push_back({ListWindowResume_routine.address, {list}});
        calls.insert(calls.end(), described.begin(), described.end());
        for (const fentest::CallRow& row :
             std::vector<fentest::CallRow>{{Ov10ListResult_routine.address, {list}},
                                           {frame, {20}},
                                           {yield, {}},
                                           {SetScreenMode_routine.address, {11, 0}},
                                           {ClearHighlightLayer_routine.address, {}},
                                           {MenuCloseById_routine.address, {openState + kImActionMenu}},
                                           {WinKindHCloseRedraw_routine.address, {desc}},
                                           {Ov10ListSuspend_routine.address, {list}},
                                           {Ov10ReleaseEntry_routine.address, {list}},
                                           {frame, {20}},
                                           {yield, {}}})
            calls.push_back(row);
        ExpectCallList(calls);
    }
}

TEST_F(ItemMenuRunTest, SettlingIsRefusedOnTheUnderfootRow) {
    Bag({{kIrInUse, 0, 0x30}});
    Underfoot(kIrInUse, 0x44);
    script = {{0, true, 1}, {0, false, 0, true, -1}};
    keysAfter[1] = kKeySelect;
    EXPECT_EQ(RunExpecting(Options(0, 1, 0, kStale), {Word(), Flag(), Cursor(0)}), 1u);
    EXPECT_TRUE(CallsTo(GameRecsSettle_routine.address).empty());
    EXPECT_TRUE(CallsTo(SndPlayFromIdTable_routine.address).empty());
}

TEST_F(ItemMenuRunTest, SettlingThatEmptiesTheBagEndsWithTheMessage) {
    Bag({{kIrInUse, 0, 0xB7}});
    script = {{0}};
    keysAfter[1] = kKeyY;
    u32 describedRow = 0; // the description's row as the state block is freed
    ov29services::onRelease = [&](u32 block) {
        if (block == openState) describedRow = RecompRead32(block + kImDescRow);
    };
    EXPECT_EQ(RunExpecting(Options(0, 1, 0, kStale), {Word(), Flag(), Cursor(0), At8(BagRecord(0), 0),
                                                      fentest::At16(BagRecord(0) + kGameRecId, 0)}),
              1u);
    const auto order = CallOrder();
    const auto teardownRelease = std::find(order.begin(), order.end(), Ov10ReleaseEntry_routine.address);
    const auto box = std::find(order.begin(), order.end(), OpenMessageBoxB_routine.address);
    ASSERT_NE(box, order.end());
    EXPECT_LT(teardownRelease, box) << "after the teardown";
    ExpectCallsTo(OpenMessageBoxB_routine, {{0, kEmptyText, 1}}); // (0, text id, 1)
    EXPECT_TRUE(CallsTo(Ov10ListRefill_routine.address).empty());
    ExpectScreenModes({11});
    EXPECT_EQ(describedRow, 0xFFFFFFFFu) << "the settling forgets the row described";
    ov29services::onRelease = nullptr;
}

// A menu closed with nothing confirmed gives selection 0: no backing out, the entry before the
// first asked, and the menu ends chosen.
TEST_F(ItemMenuRunTest, AnActionMenuClosedWithNothingConfirmedEndsChosen) {
    Bag({{kIrInUse, 0, 0x20}});
    category[0x20] = 0;
    script = {{0, false, 0, true, 0}, {0, false, 0, true, -1}}; // the list again only if it backed out
    menuPlans.push_back({0, -1, 0, 0});
    EXPECT_EQ(Run(leader, Options(0, 1, 0, kStale)), 0u);
    const auto asked = CallsTo(ActionEntryActive_routine.address);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().r0, 0xFFFFFFFFu) << "(entry index) the selection less one";
    EXPECT_TRUE(CallsTo(Ov10ListReactivate_routine.address).empty()) << "the list not taken up again";
    ExpectScreenModes({11});
}

TEST_F(ItemMenuRunTest, DescriptionFollowsTheRowUnderTheCursor) {
    Bag({{kIrInUse, 0, 0x140}, {kIrInUse, 2, 0x41}, {0, 0, 0}}); // ids past a byte
    Underfoot(kIrInUse, 0x242);
    ov29services::texts[kHeldText] = "held by {s0}";
    script = {{0}, {0}, {1}, {2}, {0, true}, {0, true}, {0, true, 0, true, -1}};
    EXPECT_EQ(RunExpecting(Options(0, 1, 0, kStale), {Word(), Flag(), Cursor(0)}), 1u);
    const u32 desc = Sx(MadeBy(WinKindHOpen_routine.address).at(0)); // passed on as the s8 it is stored as
    std::vector<std::string> texts;
    for (const Drawn& d : drawn) {
        EXPECT_EQ(d.window, desc);
        EXPECT_EQ(d.x, 2u);
        EXPECT_EQ(d.y, 2u);
        texts.push_back(d.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"T" + std::to_string(0x140 + kItemNameBase), "held by N1", "nothing",
                                               "T" + std::to_string(0x242 + kItemNameBase)}))
        << "the same row twice is drawn once; the underfoot row once";
    const auto held = CallsTo(TextFormatById_routine.address);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].r1, 1024u);
    EXPECT_EQ(held[0].r2, kHeldText);
    // The held row's text: the holder's name into the buffer the parameter block names as its
    // first string, then (buffer, 1024, text id, 0, block), the buffer drawn.
    const u32 params = held[0].stack[0], name = Peek32(params + 0x38);
    // The text buffer, the parameter block and the name buffer all lie in the menu's own frame.
    for (u32 p : {held[0].r0, params, name}) {
        EXPECT_GE(p, held[0].sp) << std::hex << p;
        EXPECT_LT(p, GameTest::kStackTop) << std::hex << p;
    }
    ExpectCallsTo(FormatNameByKind_routine, {{name, member1, 0}});
    ExpectCallsTo(TextFormatById_routine, {{held[0].r0, 1024, kHeldText, 0, params}});
    EXPECT_NE(held[0].r0, name);
    EXPECT_EQ(CallsTo(TextDrawString_routine.address).at(1).r3, held[0].r0);
    ExpectCallsTo(DrawLineHighlight_routine, {{leader + kEntTileX, 0, 1, 1},
                                              {member1 + kEntTileX, 0, 1, 1},
                                              {leader + kEntTileX, 0, 1, 1},
                                              {leader + kEntTileX, 0, 1, 1}});
    ExpectCallsTo(FocusViewOnEntity_routine, {{leader, 0, 1}, {member1, 0, 1}, {leader, 0, 1}, {leader, 0, 1}});
    EXPECT_EQ(IdsTo(FocusViewOnEntity_routine.address), (std::vector<u32>{leader, member1, leader, leader}))
        << "the holder for a held record";
    for (const auto& c : CallsTo(FocusViewOnEntity_routine.address)) EXPECT_EQ(c.r1 * 2 + c.r2, 1u);
    const auto marks = CallsTo(DrawLineHighlight_routine.address);
    ASSERT_EQ(marks.size(), 4u);
    EXPECT_EQ(marks[1].r0, member1 + kEntTileX);
    EXPECT_EQ(marks[1].r1 * 100 + marks[1].r2 * 10 + marks[1].r3, 11u) << "(0, 1, 1)";
    // The description window cleared and sent again for each of the four texts.
    ExpectCallsTo(WindowClearContent_routine, std::vector<ArgList>(4, {desc}));
    ExpectCallsTo(WindowRewind_routine, std::vector<ArgList>(4, {desc}));
}

TEST_F(ItemMenuRunTest, AnUnusedRecordUnderfootIsDescribedAsNothing) {
    Bag({{kIrInUse, 0, 0x40}});
    Underfoot(0, 0x42); // an item object whose record is not in use
    script = {{0}, {0, true}, {0, true, 0, true, -1}};
    EXPECT_EQ(RunExpecting(Options(0, 1, 0, kStale), {Word(), Flag(), Cursor(0)}), 1u);
    std::vector<std::string> texts;
    for (const Drawn& d : drawn) texts.push_back(d.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"T" + std::to_string(0x40 + kItemNameBase), "nothing"}));
}

TEST_F(ItemMenuRunTest, MarkedRecordsMoveTheRememberedCursorAndLoseTheMark) {
    Bag({{kIrInUse, 0, 0x10},
         {kIrInUse | kRecCursorMark, 0, 0x11},
         {kIrInUse, 0, 0x12},
         {kIrInUse | kRecCursorMark, 2, 0x13}, // held: its owner byte kept by the flag byte's store
         {kRecCursorMark, 0, 0}});
    PutItem(Data(member2) + kDataHeldItem, kIrInUse | kRecCursorMark, 3, 0x14);
    const u32 member3 = Member(3); // the last party slot's held record loses its mark too
    PutItem(Data(member3) + kDataHeldItem, kIrInUse | kRecCursorMark, 4, 0x15);
    script = {{0, false, 0, true, -1}};
    RunExpecting(Options(0, 1, 0, kStale),
                 {Word(), Flag(), Cursor(3), At8(BagRecord(1), kIrInUse), At8(BagRecord(3), kIrInUse),
                  At8(Data(member2) + kDataHeldItem, kIrInUse), At8(Data(member3) + kDataHeldItem, kIrInUse)});
    EXPECT_EQ(CallsTo(Ov10WindowOpenParams_routine.address).at(0).r2, 3u) << "the last marked record";
    for (u32 i : {1u, 3u}) EXPECT_EQ(Peek8(BagRecord(i)), kIrInUse) << i;
    EXPECT_EQ(Peek8(BagRecord(4)), kRecCursorMark) << "an unused record keeps it";
    EXPECT_EQ(Peek8(Data(member2) + kDataHeldItem), kIrInUse);

    // The bag's last record is looked at; the record just past the bag is none of its own.
    TearDown();
    SetUp();
    Bag({{kIrInUse, 0, 0x10}});
    PutItem(BagRecord(49), kIrInUse | kRecCursorMark, 0, 0x11);
    PutItem(BagRecord(50), kIrInUse | kRecCursorMark, 0, 0x12);
    script = {{0, false, 0, true, -1}};
    RunExpecting(Options(0, 1, 0, kStale), {Word(), Flag(), Cursor(49), At8(BagRecord(49), kIrInUse)});
    EXPECT_EQ(CallsTo(Ov10WindowOpenParams_routine.address).at(0).r2, 49u) << "the last record, marked";
    EXPECT_EQ(Peek8(BagRecord(50)), kIrInUse | kRecCursorMark);
}

} // namespace
} // namespace item_menu_test
