// The settings-slot menu on a planted menu state and work record, with the
// real button bar accessors, input checks, cues, fade records, settings block
// services, message panel accessors, job, palette line job, and the marks and
// icons as real sprite groups of frame bank 0, the message panel's open and
// the slot commit, the file and named loads and map rows over the file
// system's doubles. Overlay 0's settings writer is a double per its contract.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "game/overlays/ov02/tests/settings_screens_fixture.h"

namespace slot_menu_test {
namespace {
using namespace ov02test;

class Ov2SlotMenuTest : public SettingsScreenTest {
protected:
    static constexpr u32 kState = 0x02133000, kBarVar = 0x02133010, kBar = 0x02133020, kTables = 0x02133100,
                         kAreas = kTables, kHighlight = kTables + 0x40, kDigits = kTables + 0x80,
                         kRefresh = kTables + 0x90, kPositions = kTables + 0xA0, kIconIds = kTables + 0xC0,
                         kCloseStore = 0x0234A120, kEntry8 = 0x02134000;

    void SetUp() override {
        SettingsScreenTest::SetUp();
        UseFades();
        PlantSpritePools();
        UseFrameBankAndMarks();
        UseMessagePanel();
        // The palette line job and its V-blank routine.
        Plant32(kPaletteJobPool, kPaletteJob), Plant32(kPaletteJobTaskPool, kPaletteTask);
        Fill(kState, 8, 0);
        Put8(kState + kSlotItem + 1, 0xC5); // beside the item, not the menu's: an item access too wide shows
        for (u32 pool : {0x02343E08u, 0x02343F14u, 0x02344024u, 0x023441F0u, 0x02344318u, 0x023445F8u, 0x023447FCu,
                         0x02344884u, 0x02344AECu, 0x02344360u, 0x023443E4u, 0x02344570u, 0x023449ECu})
            Plant32(pool, kState);
        Plant32(0x0234458C, kState + kSlotWork);
        work = GuestCall(Ov2AllocZero_routine.address, {kSmWorkBytes, 4});
        Plant32(kState + kSlotWork, work);
        // The button bar, choice unset.
        Plant32(0x023346A0, kBarVar), Plant32(kBarVar, kBar), Fill(kBar, kBarBytes, 0);
        Put8(kBar + kBarChoice, 0xFF);
        Plant32(0x023346D4, kCloseStore);
        Ov2Double(kCloseStore);
        // Seven touch areas of 20 x 20 pixels, 30 apart; the highlight columns (value 50 j + s).
        for (u32 i = 0; i < 7; i++) {
            Put16(kAreas + 8 * i, 30 * i), Put16(kAreas + 8 * i + 2, 0);
            Put16(kAreas + 8 * i + 4, 30 * i + 20), Put16(kAreas + 8 * i + 6, 20);
        }
        Plant32(0x023441EC, kAreas);
        for (u32 j = 0; j < 4; j++) {
            for (u32 s = 0; s < 7; s++) Put16(kHighlight + 2 * j + 8 * s, 50 * j + s);
            Plant32(0x023445FC + 4 * j, kHighlight + 2 * j);
        }
        PlantBytes(kDigits, {3, 5, 0xFE});
        Plant32(0x02344320, kDigits);
        PlantBytes(kRefresh, {4, 5, 6, 7, 10, 11, 12, 13});
        Plant32(0x02344AE8, kRefresh);
        // Row k at (0x128 + k, 0x15A + k): x past a byte, its ninth bit in the object; y past a byte
        // too, whose ninth bit the object's row drops (90 + k there) and only the placement sees.
        // Rows 2 and 5 carry the halfword's top bit too, which the placement gets as a value.
        for (u32 k = 0; k < 6; k++) {
            const u32 top = k == 2 || k == 5 ? 0x8000 : 0;
            Put16(kPositions + 4 * k, top + 0x128 + k), Put16(kPositions + 4 * k + 2, top + 0x15A + k);
        }
        for (u32 pool : {0x0234401Cu, 0x023449F0u, 0x02344888u}) Plant32(pool, kPositions);
        for (u32 pool : {0x023449F4u, 0x0234488Cu}) Plant32(pool, kPositions + 2);
        PlantBytes(kIconIds, {20, 21, 22, 23});
        Plant32(0x02344020, kIconIds);
        PlantSuccessors({0x02344328, 0x0234431C, 0x02344324, 0x02344364, 0x023443E8, 0x0234457C, 0x02344580,
                         0x02344584, 0x02344588, 0x023449F8, 0x02344A1C, 0x02343E0C, 0x02344078, 0x023440B4,
                         0x023440E8});
        // Other shares' services.
        SetStatuses({0, 255, 2});
        UseSlotCommits();
        // The files: the menu's four named loads (1 to 4) and the close's (5).
        UseNamedLoads();
        for (u32 k = 0; k < 4; k++) PlantNamedLoad(0x02343EF4 + 8 * k, 0x02343EF8 + 8 * k, k + 1);
        PlantNamedLoad(0x02344574, 0x02344578, 5);
        // No notice shown.
        Plant32(kNoticeFlagHidePool, kNoticeFlag), Put8(kNoticeFlag, 0);
    }
    static constexpr u32 kPaletteJob = 0x02134100, kPaletteTask = 0x0234A400, kNoticeFlag = 0x02134120;
    // The palette job's {source, destination} while its routine is posted.
    std::vector<u32> PaletteJob() {
        for (u32 n : Queued(1))
            if (Peek32(n + kTaskRoutine) == kPaletteTask)
                return {Peek32(kPaletteJob + kPaletteJobSource), Peek32(kPaletteJob + kPaletteJobDestination)};
        return {};
    }
    // The mark groups' objects: {x, y, tile} per mark slot in use.
    std::vector<std::vector<u32>> Marks() {
        std::vector<std::vector<u32>> out;
        for (u32 i = 0; i < 4; i++)
            if (Mark(i) != 0) out.push_back({EntryX(MarkEntry(i)), EntryY(MarkEntry(i)), EntryTile(MarkEntry(i))});
        return out;
    }
    // Entry 0 of a group: {x, y, tile}.
    std::vector<u32> Object(u32 group) {
        const u32 e = Peek32(group + kGroupEntries);
        return {EntryX(e), EntryY(e), EntryTile(e)};
    }
    bool Hidden(u32 group) { return (Peek32(Peek32(group + kGroupEntries)) & kSprHidden) != 0; }
    void SetItem(u32 s) { Put8(kState + kSlotItem, s); }
    u32 Item() { return Peek8(kState + kSlotItem); }
    s32 Choice() { return static_cast<fen::s8>(Peek8(kBar + kBarChoice)); }
    static std::vector<u32> Args(const fentest::Call& c, int n) {
        std::vector<u32> v = {c.r0, c.r1, c.r2, c.r3, c.stack[0]};
        v.resize(n);
        return v;
    }

    void SetStatuses(std::array<u32, 3> statuses) {
        for (u32 i = 0; i < 3; i++) Put8(kSettings + kSlotBytes * i + kWorkStatus, statuses[i]);
    }
    void SetJobBusy(u32 busy) { Put8(kJobRec + kJobBusy, busy); }

    // The real services' own records as a call left them: the task queues, the sprite pools and
    // entry tables, the mark set, the divider. Their own tests check them.
    std::vector<ChangedBytes> ServicesAsLeft(MemoryWatch& watch) {
        return watch.AsLeftWithin(
            {{kQueueTable, kEntryTables + 2 * 1024}, {kMarkSet, kMarkSet + 16}, {0x04000280, 0x040002C0}});
    }
    // The palette line job's record as its post left it.
    std::vector<ChangedBytes> PaletteJobAsLeft(MemoryWatch& watch) {
        return watch.AsLeftWithin({{kPaletteJob, kPaletteJob + 16}});
    }
    // The message panel the call opened: its record on the heap, the heap's bookkeeping (`headers`
    // before the call), the windows and button panel it placed.
    std::vector<ChangedBytes> PanelAsLeft(MemoryWatch& watch, const std::vector<u32>& headers) {
        const u32 panel = Peek32(kPanelVar);
        return HeapBookkeeping(kArena, headers) +
               watch.AsLeftWithin({{panel, panel + kMsgPanelBytes},
                                   {kPanelTexts, kPanelModeFlags + 32},
                                   {kButtonEntries, kButtonEntries + 0x40},
                                   {0x04000000, 0x04000080}}) +
               std::vector{At32(kPanelVar, panel)};
    }
    // The fade records, the blend registers and the display controls as the fades left them.
    std::vector<ChangedBytes> FadesAsLeft(MemoryWatch& watch) {
        return watch.AsLeftWithin({{kFadeBlock, kFadeBlock + 2 * kFadeRecordBytes},
                                   {kBlendSub, kBlendMain + 0x10},
                                   {kSubDisplay, kSubDisplay + 4},
                                   {0x04000000, 0x04000004}});
    }
    std::vector<ChangedBytes> JobAsLeft(MemoryWatch& watch) { return watch.AsLeftWithin({{kJobRec, kJobRec + 28}}); }
    // The button bar's record but its choice, lock and closing bytes, which the tests list.
    std::vector<ChangedBytes> BarAsLeft(MemoryWatch& watch) { return watch.AsLeftWithin({{kBar, kBar + kBarBytes}}); }
    // What a close releases in the services: the file system's records, the notice, the planes.
    std::vector<ChangedBytes> ClosedAsLeft(MemoryWatch& watch) {
        return FadesAsLeft(watch) + watch.AsLeftWithin({{kFileArchiveVar, kFileArchiveVar + 0x400},
                                                        {kLoadNames, kLoadNames + 0x100},
                                                        {kNameBuffer, kNameBuffer + 0x80},
                                                        {kNoticeFlag, kNoticeFlag + 4}});
    }
    // The heap's free blocks as the call left them (what a block freed or taken and given back
    // inside the call leaves there is no one's).
    std::vector<ChangedBytes> FreeSpaceAsLeft(MemoryWatch& watch) {
        std::vector<std::pair<u32, u32>> free;
        for (const HeapBlock& b : Blocks(kArena + kHeapFreeList))
            free.push_back({b.header, b.header + kMemHeaderBytes + b.size});
        return watch.AsLeftWithin(free);
    }
    // What the load's services leave: the file system's and named loads' records, the loaded file,
    // the notice, the map rows and their transfer, the planes and fades.
    std::vector<ChangedBytes> LoadedAsLeft(MemoryWatch& watch, u32 file) {
        return ClosedAsLeft(watch) + watch.AsLeftWithin({{file - kMemHeaderBytes, file + 0x100},
                                                         {kRowNames, kRowBuffer + 192},
                                                         {kNoticeName, kNoticeStore + 0x40},
                                                         {kDisplayBlock, kDisplayBlock + 0x800}});
    }
    void ExpectEffect(MemoryWatch& watch, const std::vector<ChangedBytes>& rows) {
        watch.ExpectChanges(ServicesAsLeft(watch) + rows);
    }

    u32 work = 0;
};

TEST_F(Ov2SlotMenuTest, CursorMovesRememberTheColumn) {
    // Per item and direction (left, up, right, down) from column 1: the item and the column after.
    struct Row {
        u32 items[4];
        u32 column;
    };
    const Row table[7] = {{{2, 3, 1, 4}, 0}, {{0, 3, 2, 5}, 1}, {{1, 3, 0, 6}, 2}, {{3, 5, 3, 1}, 1},
                          {{6, 0, 5, 3}, 0}, {{4, 1, 6, 3}, 1}, {{5, 2, 4, 3}, 2}};
    for (u32 s = 0; s < 7; s++) {
        for (u32 d = 0; d < 4; d++) {
            SCOPED_TRACE(testing::Message() << "item " << s << " direction " << d);
            SetItem(s), Put8(work + kSmColumn, 1);
            Put8(work + kSmOutcome, 1); // the outcome beside the column is not the move's
            cues.clear();
            Call(Ov2MarkSetClear_routine, {});
            MemoryWatch watch = WatchMemory();
            Call(Ov2SlotMenuCursorMove_routine, {d});
            ExpectEffect(watch, {At8(kState + kSlotItem, table[s].items[d]), At8(work + kSmColumn, table[s].column)});
            const bool moved = !(s == 3 && (d == 0 || d == 2));
            EXPECT_EQ(cues, moved ? std::vector<u32>{8} : std::vector<u32>{});
            EXPECT_EQ(Mark(0) != 0, moved) << "the new item highlighted";
        }
    }
    // From item 1 up to the single item, up again: the erase item of column 1.
    SetItem(1);
    Call(Ov2SlotMenuCursorMove_routine, {1});
    Call(Ov2SlotMenuCursorMove_routine, {1});
    EXPECT_EQ(Item(), 5u);
}

TEST_F(Ov2SlotMenuTest, HighlightsCornersForSlotsAndAPairForEraseItems) {
    // Item 2's columns 0x102, 0x134 (x past a byte: its ninth bit in the marks), 102, 152: x from the
    // first two, y from the last two; corner frames 6 to 9. The columns are unsigned halfwords: the
    // right one's top bit reaches the marks as a value, not a sign.
    const u32 groups = FreeGroups();
    Put16(kHighlight + 8 * 2, 0x102), Put16(kHighlight + 2 + 8 * 2, 0x8134);
    Through(Ov2MarkCornersShow_routine.address, &Ov2MarkCornersShow);
    Through(Ov2MarkPairShow_routine.address, &Ov2MarkPairShow);
    SetItem(2);
    ForgetCalls();
    MemoryWatch corners = WatchMemory();
    Call(Ov2SlotMenuHighlight_routine, {});
    ExpectEffect(corners, {}); // the marks' own records only
    ExpectCallsTo(Ov2MarkCornersShow_routine.address, {{0x102, 0x8134, 102, 152}});
    EXPECT_EQ(Marks(), (std::vector<std::vector<u32>>{
                           {0x102, 102, 0x106}, {0x134, 102, 0x107}, {0x102, 152, 0x108}, {0x134, 152, 0x109}}));
    EXPECT_EQ(EntryPriority(MarkEntry(0)), 1u);
    // Erase item 5: a pair of kind 0 (frames 10, 11) at x 5 and 55 on row 105; the corners are gone.
    Put16(kHighlight + 2 + 8 * 5, 0x8037);
    SetItem(5);
    ForgetCalls();
    MemoryWatch pair = WatchMemory();
    Call(Ov2SlotMenuHighlight_routine, {});
    ExpectEffect(pair, {});
    ExpectCallsTo(Ov2MarkPairShow_routine.address, {{0, 5, 0x8037, 105}});
    EXPECT_EQ(Marks(), (std::vector<std::vector<u32>>{{5, 105, 0x10A}, {55, 105, 0x10B}}));
    EXPECT_EQ(FreeGroups(), groups - 2);
    // Either side of the change: the single item (3) is cornered like a slot, the first erase item
    // (4) gets the pair.
    SetItem(3);
    Call(Ov2SlotMenuHighlight_routine, {});
    EXPECT_EQ(Marks(),
              (std::vector<std::vector<u32>>{{3, 103, 0x106}, {53, 103, 0x107}, {3, 153, 0x108}, {53, 153, 0x109}}));
    SetItem(4);
    Call(Ov2SlotMenuHighlight_routine, {});
    EXPECT_EQ(Marks(), (std::vector<std::vector<u32>>{{4, 104, 0x10A}, {54, 104, 0x10B}}));
}

TEST_F(Ov2SlotMenuTest, InputTouchFirstThenConfirmCancelAndDirections) {
    // A touched item: chosen (1) and selected. Areas 2 and 6 (the last).
    for (const auto& [x, item] : {std::pair{65u, 2u}, std::pair{185u, 6u}}) {
        SCOPED_TRACE(item);
        Put8(kBar + kBarChoice, 0xFF), SetItem(1);
        Touch(x, 10);
        MemoryWatch watch = WatchMemory();
        Call(Ov2SlotMenuInput_routine, {});
        ExpectEffect(watch, {At8(kState + kSlotItem, item), At8(kBar + kBarChoice, 1)});
    }

    // A touch ends the input: neither a pressed A nor a repeating direction is taken.
    Put8(kBar + kBarChoice, 0xFF), SetItem(1), Put8(work + kSmColumn, 0x33);
    Keys(0x001, 0x080);
    Touch(65, 10);
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2SlotMenuInput_routine, {});
        ExpectEffect(watch, {At8(kState + kSlotItem, 2), At8(kBar + kBarChoice, 1)});
    }
    Keys(0);

    Put8(kBar + kBarChoice, 0xFF);
    Put16(kAreas + 8 * 3, 0); // area 3 now covers area 2's point too: the lower index wins
    Touch(65, 10);
    Call(Ov2SlotMenuInput_routine, {});
    EXPECT_EQ(Item(), 2u);

    NoTouch();
    Put8(kBar + kBarChoice, 0xFF);
    Keys(0x001 | 0x002);
    CallChanging(Ov2SlotMenuInput_routine, {}, {At8(kBar + kBarChoice, 1)}); // A wins over B
    Put8(kBar + kBarChoice, 0xFF);
    Keys(0x002);
    CallChanging(Ov2SlotMenuInput_routine, {}, {At8(kBar + kBarChoice, 0)});
    // A confirm or a cancel ends the input: a direction repeating with it leaves the item and column.
    SetItem(0), Put8(work + kSmColumn, 0x33);
    for (const auto& [key, choice] : {std::pair{0x001u, 1u}, std::pair{0x002u, 0u}}) {
        SCOPED_TRACE(key);
        Put8(kBar + kBarChoice, 0xFF);
        Keys(key, 0x080);
        CallChanging(Ov2SlotMenuInput_routine, {}, {At8(kBar + kBarChoice, choice)});
    }
    Keys(0, 0x080 | 0x020);
    SetItem(0), Put8(work + kSmColumn, 0x33);
    MemoryWatch watch = WatchMemory();
    Call(Ov2SlotMenuInput_routine, {});
    ExpectEffect(watch, {At8(kState + kSlotItem, 4), At8(work + kSmColumn, 0)}); // down before left
    Keys(0, 0x010);
    SetItem(0);
    MemoryWatch right = WatchMemory();
    Call(Ov2SlotMenuInput_routine, {});
    ExpectEffect(right, {At8(kState + kSlotItem, 1), At8(work + kSmColumn, 0)}); // the last direction
    Keys(0);
    CallChanging(Ov2SlotMenuInput_routine, {}, {});
    // A touch outside the seven areas chooses nothing, whatever rectangle follows the table.
    Put16(kAreas + 8 * 3, 90);
    for (u32 i = 0; i < 4; i++) Put16(kAreas + 8 * 7 + 2 * i, i < 2 ? 0 : 0xBF);
    Put8(kBar + kBarChoice, 0xFF), SetItem(1);
    Touch(25, 10);
    MemoryWatch outside = WatchMemory();
    Call(Ov2SlotMenuInput_routine, {});
    ExpectEffect(outside, {});
    EXPECT_EQ(Item(), 1u);
    EXPECT_EQ(Peek8(kBar + kBarChoice), 0xFFu);
}

struct ChoiceCase {
    const char* name;
    s32 mode;
    u32 startFlags, item;
    u32 outcome;
    s32 choiceAfter;
    std::vector<u32> cues;
    u32 next; // 0: none
    bool editLoaded, panelOpened;
    u32 variant = 0; // the mode the application was entered with
    std::array<u32, 3> statuses = {0, 255, 2};
};

TEST_F(Ov2SlotMenuTest, Choices) {
    const ChoiceCase cases[] = {
        {"cancel", 0, 0, 1, 2, 0, {7}, 0x02344328, false, false},
        {"cancel of a job start", 0, 1, 1, 0, 0, {}, 0x0234431C, false, false},
        {"cancel with another start kind", 0, 2, 1, 0, 0, {}, 0x02344328, false, false},
        {"slot confirmed", 1, 0, 2, 1, 1, {6}, 0x02344328, true, false},
        {"single item confirmed", 1, 0, 3, 1, 1, {6}, 0x02344328, false, false},
        // Variant 2's digit position is -2 (a signed table byte): no digit in the text.
        {"erase a used slot in variant 2", 1, 0, 6, 1, 1, {6}, 0x02344324, false, true, 2},
        {"erase a used slot asks first", 1, 0, 6, 1, 1, {6}, 0x02344324, false, true},
        {"erase an empty slot is refused", 1, 0, 5, 1, -1, {9}, 0, false, false},
        // The first erase item is slot 0's, not a slot to confirm.
        {"erase an empty first slot is refused", 1, 0, 4, 1, -1, {9}, 0, false, false, 0, {255, 0, 2}},
        {"no choice yet", -1, 0, 2, 0, -1, {}, 0, false, false},
    };
    // A confirmed slot's refresh sets the icons' palettes; an erase item's reset places its extra.
    for (u32 i = 0; i < 3; i++) Plant32(work + kSmIcons + 4 * i, NewGroup(20));
    for (u32 i = 0; i < 3; i++) Plant32(work + kSmExtras + 4 * i, NewGroup(17));
    const u32 slot2Extra = Peek32(work + kSmExtras + 8);
    Through(Ov2GroupSetPos_routine.address, &Ov2GroupSetPos);
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Put8(kBar + kBarChoice, static_cast<u32>(c.mode)), Put8(kBar + kBarLocked, 0);
        Plant32(kStepControl + kStepFlags, c.startFlags);
        Put8(kStepControl + kStepMode, c.variant);
        SetStatuses(c.statuses);
        Plant32(kStepControl + kStepCurrent, 0);
        Put8(work + kSmOutcome, 0x5A);
        SetItem(c.item);
        Put8(kProfile + kWorkSlot, 9);
        cues.clear(), panels.clear();
        ForgetCalls();
        const std::vector<u32> headers = HeapHeaders();
        // A negative digit position stores no digit: none where a position of 254 would put it.
        const u32 past = kPanelTexts + 70 * 32 + 2 * 254, pastBefore = Peek16(past);
        // The panel's frame is the group its pool hands out next, off the top of its stock.
        const u32 ring = Peek32(PoolAt(0) + kPoolRing),
                  frame = Peek32(ring + kRingSlots + 4 * (Peek8(ring + kRingTop) - 1));
        MemoryWatch watch = WatchMemory();
        Call(Ov2SlotMenuChoice_routine, {});
        EXPECT_EQ(Peek16(past), pastBefore);
        std::vector<ChangedBytes> rows;
        if (c.outcome != 0) rows.push_back(At8(work + kSmOutcome, c.outcome));
        if (c.choiceAfter != c.mode) rows.push_back(At8(kBar + kBarChoice, static_cast<u32>(c.choiceAfter)));
        if (c.next != 0) rows.push_back(At32(kStepControl + kStepCurrent, Successor(c.next)));
        if (c.startFlags == 1 || c.panelOpened) rows.push_back(At8(kBar + kBarLocked, 1));
        if (c.editLoaded) rows = watch.AsLeftWithin({{kProfile, kProfile + kSlotBytes}}) + rows;
        if (c.outcome == 1 && c.item <= 3) rows = rows + PaletteJobAsLeft(watch);
        if (c.panelOpened) rows = PanelAsLeft(watch, headers) + rows;
        ExpectEffect(watch, rows);
        EXPECT_EQ(Peek8(work + kSmOutcome), c.outcome == 0 ? 0x5Au : c.outcome);
        EXPECT_EQ(Choice(), c.choiceAfter);
        EXPECT_EQ(cues, c.cues);
        EXPECT_EQ(NextStep(), c.next == 0 ? 0 : Successor(c.next));
        EXPECT_EQ(Peek8(kProfile + kWorkSlot), c.editLoaded ? c.item : 9u) << "the slot copied into the edit copy";
        ASSERT_EQ(panels.size(), c.panelOpened ? 1u : 0u);
        if (c.panelOpened) {
            // Message 70 as a kind 0 panel in mode 1; slot 2, variant 0: the digit 3 at position 3.
            EXPECT_EQ(panels[0], (c.variant == 2 ? Panel{70, 0, 1, 0xFFFFFFFF, 0} : Panel{70, 0, 1, 3, 3}));
            EXPECT_EQ(Peek8(kBar + kBarLocked), 1u);
            EXPECT_EQ(Object(slot2Extra), (std::vector<u32>{0x12D, 95, 0x100 + 50}))
                << "slot 2's erase entry restarted from row 50, placed at position row 5";
            // The panel's frame and its two buttons first, then the reset's placement of the extra.
            ExpectCallsTo(Ov2GroupSetPos_routine.address, {{frame, ~0u, 0x100, 0},
                                                           {kButtonGroups, ~0u, 0x10, 0xC0},
                                                           {kButtonGroups + 16, ~0u, 0x18, 0xC8},
                                                           {slot2Extra, ~0u, 0x812D, 0x815F}});
            EXPECT_EQ(Peek32(Peek32(kPanelVar) + kMsgPanelFrame), frame);
        }
    }
}

TEST_F(Ov2SlotMenuTest, RefreshCopiesThePaletteLineAndTheIconsStatusPalette) {
    Plant32(work + kSmFile, 0x02135000);
    SetStatuses({0, 255, 2});
    for (u32 i = 0; i < 3; i++) Plant32(work + kSmIcons + 4 * i, NewGroup(20));
    Through(Ov2GroupSetModePalette_routine.address, &Ov2GroupSetModePalette);
    // Per item: the palette line (32 bytes) of the file into the same line of the background palette.
    struct Case {
        u32 item;
        std::vector<u32> job;
    } cases[] = {{1, {0x02135000 + 32 * 5, 0x05000000 + 32 * 5}},
                 {2, {0x02135000 + 32 * 6, 0x05000000 + 32 * 6}},
                 {3, {0x02135000 + 32 * 7, 0x05000000 + 32 * 7}},
                 {4, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        PlantQueues(24);
        SetItem(c.item);
        MemoryWatch watch = WatchMemory();
        Call(Ov2SlotMenuRefresh_routine, {});
        ExpectEffect(watch, PaletteJobAsLeft(watch)); // the job posted and the icon's palette only
        EXPECT_EQ(PaletteJob(), c.job);
    }
    // The icons' palettes by status: slot 1 empty (class 3: 13), slot 2 status 2 (12); slot 0 untouched.
    const auto palette = [&](u32 i) -> u32 {
        return Peek16(Peek32(Peek32(work + kSmIcons + 4 * i) + kGroupEntries) + kSprAttr2) >> 12;
    };
    EXPECT_EQ((std::vector<u32>{palette(0), palette(1), palette(2)}), (std::vector<u32>{0, 13, 12}));
    // (group, -1 for the whole group, mode 0, palette): items 1 and 2 only.
    ExpectCallsTo(Ov2GroupSetModePalette_routine.address,
                  {{Peek32(work + kSmIcons + 4), ~0u, 0, 13}, {Peek32(work + kSmIcons + 8), ~0u, 0, 12}});
}

struct Close {
    const char* name;
    u32 outcome, item, editStatus;
    std::vector<u32> pairA, pairB;
    u32 next;
    bool byte1Cleared;
};

TEST_F(Ov2SlotMenuTest, CloseChoosesTheNextScreen) {
    constexpr u32 kByte1Record = 0x02136000;
    Plant32(0x023427A4, kByte1Record);
    // Pair B's set has no result: its registers come back spoilt (r0 in its low byte too), so the
    // shared byte's set after it shows its own argument.
    MarkPassThrough(Ov2SetPairB_routine.address);
    Spy(Ov2SetPairB_routine.address, [](u32* r) { RunRealSpoilt(r, &Ov2SetPairB, 0xD0DE00A5); });
    const Close cases[] = {
        {"cancel", 2, 1, 0, {0, 0}, {9, 9}, 0x0234457C, false},
        {"slot with an empty edit copy", 1, 0, 255, {2, 0}, {9, 9}, 0x02344580, false},
        {"slot with a used edit copy", 1, 0, 1, {2, 0}, {0, 0}, 0x02344584, true},
        {"single item", 1, 3, 1, {2, 1}, {9, 9}, 0x02344588, false},
        {"an erase item has no way out", 1, 5, 1, {9, 9}, {9, 9}, 0, false},
    };
    for (const Close& c : cases) {
        SCOPED_TRACE(c.name);
        work = GuestCall(Ov2AllocZero_routine.address, {kSmWorkBytes, 4});
        Plant32(kState + kSlotWork, work);
        // The first extra sits right behind the last icon slot: released once, as an extra.
        const u32 icon = NewGroup(20), extra = NewGroup(17), first = NewGroup(5), groups = FreeGroups();
        Plant32(work + kSmIcons, icon), Plant32(work + kSmExtras + 8, extra), Plant32(work + kSmExtras, first);
        Put8(work + kSmOutcome, c.outcome), SetItem(c.item);
        Put8(kProfile + kWorkStatus, c.editStatus);
        Put8(kByte1Record + 1, 7);
        // 9 in a case: left as planted, a word with every byte set, so a narrower store of a pair shows.
        constexpr u32 kLeft = 0xC3B2A191;
        for (u32 w : {kStepPairA, kStepPairA + 4, kStepPairB, kStepPairB + 4}) Plant32(kStepControl + w, kLeft);
        const auto as = [](std::vector<u32> pair) {
            for (u32& v : pair) v = v == 9 ? kLeft : v;
            return pair;
        };
        Plant32(kStepControl + kStepCurrent, 0);
        ForgetCalls();
        const std::vector<u32> headers = HeapHeaders();
        MemoryWatch watch = WatchMemory();
        Call(Ov2Step_023443EC_routine, {});
        // The work record freed: the heap's rows, its free space as the calls left it.
        std::vector<ChangedBytes> rows = HeapBookkeeping(kArena, headers) + ClosedAsLeft(watch) +
                                         FreeSpaceAsLeft(watch) + std::vector{At32(kState + kSlotWork, 0)};
        const std::pair<u32, std::vector<u32>> pairs[] = {{kStepPairA, c.pairA}, {kStepPairB, c.pairB}};
        for (const auto& [at, pair] : pairs)
            if (pair[0] != 9)
                rows.push_back(At32(kStepControl + at, pair[0])),
                    rows.push_back(At32(kStepControl + at + 4, pair[1]));
        if (c.next != 0) rows.push_back(At32(kStepControl + kStepCurrent, Successor(c.next)));
        if (c.byte1Cleared) rows.push_back(At8(kByte1Record + 1, 0));
        ExpectEffect(watch, rows);
        EXPECT_EQ(PairA(), as(c.pairA));
        EXPECT_EQ(PairB(), as(c.pairB));
        EXPECT_EQ(NextStep(), c.next == 0 ? 0 : Successor(c.next));
        EXPECT_EQ(Peek8(kByte1Record + 1), c.byte1Cleared ? 0u : 7u);
        EXPECT_EQ(FreeGroups(), groups + 3) << "the entries that exist back in the stock";
        EXPECT_TRUE(Hidden(icon) && Hidden(extra) && Hidden(first));
        EXPECT_EQ(Peek32(kState + kSlotWork), 0u) << "freed in every case";
        EXPECT_EQ(namedLoads, std::vector<u32>{5}) << "the close's named load";
        namedLoads.clear();
    }
}

TEST_F(Ov2SlotMenuTest, CloseWaitsForFadesJobAndClosingWork) {
    SetBusy(0, 1);
    CallChanging(Ov2Step_023443EC_routine, {}, {});
    SetBusy(0, 0), SetJobBusy(1);
    CallChanging(Ov2Step_023443EC_routine, {}, {});
    SetJobBusy(0), Put8(kBar + kBarClosing, 1);
    CallChanging(Ov2Step_023443EC_routine, {}, {});
    EXPECT_EQ(FileCount(), 16u) << "nothing released yet";
    Put8(kBar + kBarClosing, 0);
    Put8(work + kSmOutcome, 2);
    Call(Ov2Step_023443EC_routine, {});
    EXPECT_EQ(FileCount(), 17u) << "the menu's file released";
}

TEST_F(Ov2SlotMenuTest, DelayAndFadeOutStartTheJobAndTheClosingWorkByOutcome) {
    struct Case {
        u32 outcome, item, editStatus;
        bool job, closing;
    } cases[] = {{2, 0, 1, true, false},
                 {1, 3, 255, false, true},
                 {1, 0, 1, false, true},
                 {1, 0, 255, false, false},
                 {0, 0, 1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome * 10 + c.item);
        Put8(work + kSmOutcome, c.outcome), SetItem(c.item), Put8(kProfile + kWorkStatus, c.editStatus);
        Put8(kBar + kBarClosing, 0), Put8(kBar + kBarLocked, 0);
        ForgetCalls();
        MemoryWatch delay = WatchMemory();
        Call(Ov2Step_0234432C_routine, {});
        // The job started on a cancel only, the bar locked, the delay's record; then the next step.
        ExpectEffect(delay, std::vector{At8(kBar + kBarLocked, 1)} + FadesAsLeft(delay) +
                                (c.job ? JobAsLeft(delay) : std::vector<ChangedBytes>{}) +
                                std::vector{At32(kStepControl + kStepCurrent, Successor(0x02344364))});
        EXPECT_EQ(Peek8(kJobRec + kJobBusy), c.job ? 1u : 0u);
        SetJobBusy(0);
        EXPECT_EQ(Peek16(FadeRecordOf(1) + kFadeFrames), 8u) << "the delay runs on the sub engine's record";
        CallChanging(Ov2Step_02344368_routine, {}, {}); // the fade-out waits out the delay
        SetBusy(1, 0);
        MemoryWatch fade = WatchMemory();
        Call(Ov2Step_02344368_routine, {});
        ExpectEffect(fade, FadesAsLeft(fade) + BarAsLeft(fade) +
                               std::vector{At8(kBar + kBarClosing, c.closing ? 1 : 0),
                                           At32(kStepControl + kStepCurrent, Successor(0x023443E8))});
        EXPECT_EQ(Peek8(kBar + kBarClosing), c.closing ? 1u : 0u);
        EXPECT_EQ(Fade(1), (std::vector<u32>{3, 8, 1}));
        EXPECT_EQ(Fade(0), (std::vector<u32>{3, 8, 0x14}));
        EXPECT_EQ(NextStep(), Successor(0x023443E8));
    }
}

TEST_F(Ov2SlotMenuTest, EraseAnswers) {
    // Slot 2's icon (frame 22) and erase entry in its asking state (frame 86), both off their places.
    const u32 icon = NewGroup(22), extra = NewGroup(86);
    Plant32(work + kSmIcons + 8, icon), Plant32(work + kSmExtras + 8, extra);
    SetItem(6); // slot 2
    OpenPanel(-2);
    CallChanging(Ov2Step_02344890_routine, {}, {}); // no answer yet: stays
    EXPECT_EQ(Object(extra), (std::vector<u32>{0, 0, 0x100 + 86}));

    SetAnswer(0); // keep
    Through(Ov2GroupSetPos_routine.address, &Ov2GroupSetPos);
    ForgetCalls();
    std::vector<u32> headers = HeapHeaders();
    MemoryWatch keep = WatchMemory();
    Call(Ov2Step_02344890_routine, {});
    // The panel's slot call (its record and heap blocks of its own as it leaves them), the next step.
    ExpectEffect(keep, HeapBookkeeping(kArena, headers) + FreeSpaceAsLeft(keep) +
                           keep.AsLeftWithin({{kPanel, kPanel + kMsgPanelBytes}}) +
                           std::vector{At32(kStepControl + kStepCurrent, Successor(0x023449F8))});
    EXPECT_EQ(Object(extra), (std::vector<u32>{0x12D, 95, 0x100 + 17})) << "the erase entry restored at row 5";
    ExpectCallsTo(Ov2GroupSetPos_routine.address, {{extra, ~0u, 0x812D, 0x815F}});
    EXPECT_EQ(cues, std::vector<u32>{7});
    EXPECT_EQ(Peek8(kSettings + 2 * kSlotBytes + kWorkStatus), 2u) << "kept";
    EXPECT_EQ(Peek32(work + kSmExtras + 8), extra);
    EXPECT_EQ(PanelRoutine(), kPanelCloseRoutine);

    ForgetCalls(), cues.clear();
    Put8(kSettings + 239, 0b100), Put8(kSettings + kSlotBytes + 239, 0b100); // slot 2 in use
    OpenPanel(1);                                                            // erase
    headers = HeapHeaders();
    MemoryWatch erase = WatchMemory();
    Call(Ov2Step_02344890_routine, {});
    // The slot erased in the settings block (its commit's own tests see the rest), the erase entry's
    // word cleared.
    ExpectEffect(erase, HeapBookkeeping(kArena, headers) + FreeSpaceAsLeft(erase) +
                            erase.AsLeftWithin({{kPanel, kPanel + kMsgPanelBytes}}) +
                            erase.AsLeftWithin({{kSettings, kSettings + 0x800}}) +
                            std::vector{At8(kSettings + 2 * kSlotBytes + kWorkStatus, 255), At8(kSettings + 239, 0),
                                        At32(work + kSmExtras + 8, 0),
                                        At32(kStepControl + kStepCurrent, Successor(0x023449F8))});
    EXPECT_EQ(Peek8(kSettings + 2 * kSlotBytes + kWorkStatus), 255u) << "slot 2 erased";
    EXPECT_EQ(written, (std::vector<std::vector<u32>>{{0, 1, 2}})) << "slot 2 and the in-use mask's two copies";
    EXPECT_EQ(Peek8(kSettings + 239), 0u) << "slot 2 no longer in use";
    EXPECT_EQ(Object(icon), (std::vector<u32>{0x12A, 92, 0x100 + 86})) << "the icon restarted as empty at row 2";
    ExpectCallsTo(Ov2GroupSetPos_routine.address, {{icon, ~0u, 0x812A, 0x815C}});
    EXPECT_TRUE(Hidden(extra)) << "the erase entry released";
    EXPECT_EQ(Peek32(work + kSmExtras + 8), 0u);
    EXPECT_EQ(cues, std::vector<u32>{14});
    EXPECT_EQ(PanelRoutine(), kPanelCloseRoutine);
    EXPECT_EQ(NextStep(), Successor(0x023449F8));

    Put8(kBar + kBarLocked, 1);
    CallChanging(Ov2Step_023449FC_routine, {}, {}); // the panel still open
    ClosePanel();
    CallChanging(Ov2Step_023449FC_routine, {},
                 {At8(kBar + kBarLocked, 0), At32(kStepControl + kStepCurrent, Successor(0x02344A1C))});
}

TEST_F(Ov2SlotMenuTest, TheEntryOnThePoolWordsRunsThemAsConditionalInstructions) {
    // Z clear: nothing changes; Z set: r4 ^= 0xF0000 with N and Z from it and C clear; a result of 0
    // then also sets r0 (overwritten by the highlight that follows), N and C. V is kept.
    struct Case {
        u32 flags, r4, r4Out, nzcvOut;
    } cases[] = {
        {0x30000000, 0x000F0000, 0x000F0000, 0x30000000},
        {0x40000000, 0x000F0001, 0x00000001, 0x00000000},
        {0x70000000, 0x000F0000, 0x00000000, 0xB0000000},
        {0x60000000, 0x800F0000, 0x80000000, 0x80000000},
    };
    // The highlight the entry runs into ends in the marks, whose own compares would leave their flags
    // over the entry's: the corner marks are a double here (the highlight tests run them).
    Ov2Double(Ov2MarkCornersShow_routine.address);
    SetItem(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r4);
        ForgetCalls();
        u32 r4 = 0, nzcv = 0;
        ASSERT_TRUE(RunOnGame([&] {
            u32* r = recomp.regs;
            r[0] = 0x11, r[4] = c.r4, r[13] = kStackTop, r[14] = fentest::kTestReturn;
            recomp.N = c.flags >> 31 & 1, recomp.Z = c.flags >> 30 & 1, recomp.C = c.flags >> 29 & 1,
            recomp.V = c.flags >> 28 & 1;
            RecompCallAddress(Ov2Entry_02344580_routine.address);
            r4 = r[4];
            nzcv = u32(recomp.N) << 31 | u32(recomp.Z) << 30 | u32(recomp.C) << 29 | u32(recomp.V) << 28;
        }));
        EXPECT_EQ(r4, c.r4Out);
        EXPECT_EQ(nzcv, c.nzcvOut);
        EXPECT_EQ(Args(CallsTo(Ov2MarkCornersShow_routine.address).at(0), 4), (std::vector<u32>{1, 51, 101, 151}))
            << "the highlight of item 1 follows";
    }
}

TEST_F(Ov2SlotMenuTest, IconsByStatusAndTheModeCheckWaitsForTheJob) {
    SetStatuses({0, 255, 2});
    const u32 groups = FreeGroups();
    PlantDistinct(work + kSmIcons, 24, 0x51);
    const u32 emptyExtra = Peek32(work + kSmExtras + 4);
    Through(Ov2GroupSetPos_routine.address, &Ov2GroupSetPos);
    Through(Ov2GroupNew_routine.address, &Ov2GroupNew);
    MemoryWatch watch = WatchMemory();
    Call(Ov2SlotMenuBuildIcons_routine, {});
    // (bank 0, frame, placement 1): a used slot's erase entry (17), then its icon by status; the empty one's.
    ExpectCallsTo(Ov2GroupNew_routine.address, {{0, 17, 1}, {0, 20, 1}, {0, 23, 1}, {0, 17, 1}, {0, 22, 1}});
    // Each group placed whole (index -1) at its row's two halfwords.
    const auto icon = [&](u32 i) { return Peek32(work + kSmIcons + 4 * i); };
    const auto extra = [&](u32 i) { return Peek32(work + kSmExtras + 4 * i); };
    ExpectCallsTo(Ov2GroupSetPos_routine.address, {{extra(0), ~0u, 0x12B, 0x15D},
                                                   {icon(0), ~0u, 0x128, 0x15A},
                                                   {icon(1), ~0u, 0x129, 0x15B},
                                                   {extra(2), ~0u, 0x812D, 0x815F},
                                                   {icon(2), ~0u, 0x812A, 0x815C}});
    // The groups' words; the empty slot's extra word not written.
    std::vector<ChangedBytes> rows;
    for (u32 i = 0; i < 3; i++) {
        rows.push_back(At32(work + kSmIcons + 4 * i, Peek32(work + kSmIcons + 4 * i)));
        if (i != 1) rows.push_back(At32(work + kSmExtras + 4 * i, Peek32(work + kSmExtras + 4 * i)));
    }
    ExpectEffect(watch, rows);
    EXPECT_EQ(FreeGroups(), groups - 5) << "an erase entry and an icon per used slot, an icon per empty one";
    EXPECT_EQ(Peek32(work + kSmExtras + 4), emptyExtra);
    // Icons by status (0: frame 20, 2: 22, empty: 23) at rows 0 to 2, erase entries (17) at rows 3 to 5,
    // all at priority 3.
    const std::vector<std::vector<u32>> want[2] = {{{0x128, 90, 0x114}, {0x129, 91, 0x117}, {0x12A, 92, 0x116}},
                                                   {{0x12B, 93, 0x111}, {}, {0x12D, 95, 0x111}}};
    for (u32 i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Object(Peek32(work + kSmIcons + 4 * i)), want[0][i]);
        EXPECT_EQ(EntryPriority(Peek32(Peek32(work + kSmIcons + 4 * i) + kGroupEntries)), 3u);
        if (i != 1) {
            EXPECT_EQ(Object(Peek32(work + kSmExtras + 4 * i)), want[1][i]);
        }
    }

    // Stays while the bar is being created (-2), then while the job runs.
    Put8(kBar + kBarChoice, 0xFE);
    CallChanging(Ov2Step_023440B8_routine, {}, {});
    Put8(kBar + kBarChoice, 0xFF);
    Plant32(kJobRec + kJobTask, 0x02135800);
    CallChanging(Ov2Step_023440B8_routine, {}, {});
    Put8(kBar + kBarLocked, 1);
    Plant32(kJobRec + kJobTask, 0);
    CallChanging(Ov2Step_023440B8_routine, {},
                 {At8(kBar + kBarLocked, 0), At32(kStepControl + kStepCurrent, Successor(0x023440E8))});
}

TEST_F(Ov2SlotMenuTest, LoadFadeInAndTheFrameStep) {
    // The menu's file, found under its 22-byte name as the name buffer gives it: 96 bytes, 0x30 + i.
    std::vector<u8> file(96);
    for (u32 i = 0; i < file.size(); i++) file[i] = static_cast<u8>(0x30 + i);
    UseMapRows();
    UseNotices(kNoticeFlag);
    PlantNamedLoad(kNoticeLoadNamePool, kNoticeLoaderPool, 0);
    Ov2Fake(Ov2BgCanvasOpen_routine.address,
            [](u32* r) { return kDisplayBlock + kStateBgPanels + kTextPanelBytes * r[0]; });
    // 21 characters and the terminator: the 22 bytes copied (a shorter copy leaves the stack's own
    // bytes in place of the terminator).
    const std::string name = "slm/slotmenu_file.bin";
    PlantString(0x02136100, name), PlantString(0x02136100 + 22, "tail");
    files[WithLetter(name)] = file;
    Plant32(0x02343EF0, 0x02136100);
    constexpr u32 kA = 0x02136200, kB = 0x02136300;
    Plant32(0x02343F18, kA), Plant32(0x02343F1C, kB);
    for (u32 reg : {kA, kA + 2, kB, kB + 2}) Put16(reg, 0x0100);
    SetItem(5);
    Plant32(kState + kSlotWork, 0x5A5AC3C3); // an earlier visit's word, its upper half another's
    Ov2Double(Ov2SideIconsCreate_routine.address);
    Plant32(kStepControl + kStepPairA, 1); // the side icon row is built
    const std::vector<u32> headers = HeapHeaders();
    MemoryWatch load = WatchMemory();
    Call(Ov2Step_02343DB0_routine, {});
    ExpectCallsTo(Ov2SideIconsCreate_routine, {{0}});
    const u32 w = Peek32(kState + kSlotWork);
    {
        // The work record zeroed, then its file and entries; the services' records as they left them.
        std::vector<ChangedBytes> rows = HeapBookkeeping(kArena, headers) + FreeSpaceAsLeft(load) +
                                         LoadedAsLeft(load, Peek32(w + kSmFile)) +
                                         std::vector{ZerosAt(w, kSmWorkBytes)};
        for (u32 k = 0; k < 7; k++) rows.push_back(At32(w + 4 * k, Peek32(w + 4 * k)));
        ExpectEffect(load, rows + std::vector{At32(kState + kSlotWork, w), At16(kA, 0x0103), At16(kA + 2, 0x0103),
                                              At16(kB, 0x0103), At16(kB + 2, 0x0103),
                                              At32(kStepControl + kStepCurrent, Successor(0x02343E0C))});
    }
    ExpectAllocation(w, kSmWorkBytes, 4);
    {
        // Each priority register read, changed and written back as a halfword.
        std::vector<std::vector<u32>> regStores;
        for (const auto& st : load.Stores())
            if ((st.address >= kA && st.address < kA + 4) || (st.address >= kB && st.address < kB + 4))
                regStores.push_back({st.address, st.width, st.value});
        std::sort(regStores.begin(), regStores.end());
        EXPECT_EQ(regStores, (std::vector<std::vector<u32>>{
                                 {kA, 2, 0x0103}, {kA + 2, 2, 0x0103}, {kB, 2, 0x0103}, {kB + 2, 2, 0x0103}}));
    }
    EXPECT_EQ(Peek8(w + kSmOutcome), 0u) << "no outcome yet";
    EXPECT_EQ(Bytes(Peek32(w + kSmFile), 96), file) << "the file under the name's 22 bytes";
    EXPECT_EQ(FileCount(), 15u);
    EXPECT_EQ(namedLoads, (std::vector<u32>{1, 2, 3, 4, 0})) << "four, then the notice's graphics";
    EXPECT_EQ((std::vector<u32>{Peek16(kA), Peek16(kA + 2), Peek16(kB), Peek16(kB + 2)}),
              (std::vector<u32>{0x0103, 0x0103, 0x0103, 0x0103}));
    EXPECT_EQ(MapRows(), 1u) << "map rows 1";
    EXPECT_TRUE(RowTransferPosted());
    EXPECT_EQ(Planes(1), 0x10u) << "the sub engine's OBJ shown at load";
    EXPECT_EQ(notices, (std::vector<Shown>{{0x2F, 0xFFFFFFFF, 0}})) << "the title";
    EXPECT_EQ(Item(), 5u) << "the selection is kept";
    EXPECT_EQ(Marks(), (std::vector<std::vector<u32>>{{5, 105, 0x10A}, {55, 105, 0x10B}}))
        << "highlight of erase item 5";
    EXPECT_EQ(NextStep(), Successor(0x02343E0C));

    // Both engines' planes hidden, with other control bits set that the showing keeps.
    Plant32(kSubDisplay, 0x00010002), nds->ARM9Write32(0x04000000, 0x00020001);
    MemoryWatch fadeIn = WatchMemory();
    Call(Ov2Step_02344028_routine, {});
    ExpectEffect(fadeIn,
                 FadesAsLeft(fadeIn) + std::vector{At32(kSubDisplay, 0x00010102), At32(0x04000000, 0x00021401),
                                                   At32(kStepControl + kStepCurrent, Successor(0x02344078))});
    EXPECT_EQ(Fade(1), (std::vector<u32>{2, 8, 1}));
    EXPECT_EQ(Fade(0), (std::vector<u32>{2, 8, 0x14}));
    EXPECT_EQ(NextStep(), Successor(0x02344078));
    SetBusy(1, 1);
    CallChanging(Ov2Step_0234407C_routine, {}, {});
    SetBusy(1, 0);
    MemoryWatch fadeWait = WatchMemory();
    Call(Ov2Step_0234407C_routine, {});
    // The bar opened for the mode (its own tests see its record), then the next step.
    ExpectEffect(fadeWait, BarAsLeft(fadeWait) + HeapBookkeeping() + FreeSpaceAsLeft(fadeWait) +
                               std::vector{At32(kStepControl + kStepCurrent, Successor(0x023440B4))});

    // The frame step: a touch on area 0 confirms slot 0 in the same frame.
    Plant32(kStepControl + kStepCurrent, 0);
    Put8(kBar + kBarChoice, 0xFF);
    Touch(5, 5);
    MemoryWatch frame = WatchMemory();
    Call(Ov2Step_023440EC_routine, {});
    ExpectEffect(frame, frame.AsLeftWithin({{kProfile, kProfile + kSlotBytes}}) + PaletteJobAsLeft(frame) +
                            std::vector{At8(kState + kSlotItem, 0), At8(kBar + kBarChoice, 1), At8(w + kSmOutcome, 1),
                                        At32(kStepControl + kStepCurrent, Successor(0x02344328))});
}

} // namespace
} // namespace slot_menu_test
