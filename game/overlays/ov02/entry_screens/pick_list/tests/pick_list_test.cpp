// The pick-list screen on the real task queues, sprite pools, mark set,
// screen-state record, input checks and hardware divider; the scroll bar,
// text drawing and the other shared step services without a translation are
// the fixture's doubles.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "game/overlays/ov02/tests/entry_screens_fixture.h"

namespace pick_list_test {
namespace {
using namespace ov02test;

class Ov2PickListTest : public Ov2ScreenStepTest {
protected:
    static constexpr u32 kState = 0x02112000, kWork = 0x02112100, kTable = 0x02113000, kBgReg = 0x02112400;
    static constexpr u32 kCursorTables = 0x02112500, kRects = 0x02112600, kArea = 0x02112680;
    static constexpr u32 kCells = 0x02112700, kButtonLine = 0x02112710, kPaletteFile = 0x02118000;

    void SetUp() override {
        Ov2ScreenStepTest::SetUp();
        Plant32(kPickStatePool, kState), Plant32(kPickCursorPool, kState);
        Fill(kState, 8, 0), Plant32(kState + kPickWork, kWork);
        // The bytes the screen leaves alone beside the cursor and the key latch: a cursor or latch
        // read or stored too wide shows.
        Put8(kState + 1, 0xC3);
        Fill(kWork, kPickWorkBytes, 0);
        Put8(kWork + kPickKeyLatch + 1, 0x9A), Put8(kWork + kPickKeyLatch + 2, 0x9B);
        Plant32(kWork + kPickTable, kTable);
        Plant32(kWork + kPickCanvas, kDisplay + kStateBgPanels);
        Plant32(0x0233DFC0, 0xFE00FF00);
        Plant32(0x0233E16C, 0x01FF0000), Plant32(0x0233E170, kBgReg);
        // Cursor k: left x 0x1F0 + k (past the left edge: x's ninth bit), y 50 + 28 k, right x 0x120 + k (a ninth bit
        // too).
        for (u32 t = 0; t < 3; t++) Plant32(0x0233E1B4 + 4 * t, kCursorTables + 0x40 * t);
        for (u32 k = 0; k < 5; k++) {
            Put16(kCursorTables + 8 * k, 0x1F0 + k);
            Put16(kCursorTables + 0x40 + 8 * k, 50 + 28 * k);
            Put16(kCursorTables + 0x80 + 8 * k, 0x120 + k);
        }
        // The list area, rows 0-3 (28 pixels each from y 50) and the button.
        Plant32(0x0233D64C, kArea), PlantRect(kArea, 0, 40, 255, 191);
        Plant32(0x0233D650, kRects);
        for (u32 i = 0; i < 4; i++) PlantRect(kRects + 8 * i, 0, 50 + 28 * i, 230, 77 + 28 * i);
        PlantRect(kRects + 32, 100, 170, 160, 190);
        // Kind icon cells 30-32, level cells 40-43; the tile mask keeps the tile number.
        Plant32(0x0233D328, kCells), Plant32(0x0233D330, kCells + 3), Plant32(0x0233D32C, 0x3FF);
        PlantBytes(kCells, {30, 31, 32, 40, 41, 42, 43});
        Plant32(0x0233D8BC, Ov2PickListScrollUpTask_routine.address);
        Plant32(0x0233E308, Ov2PickListScrollUpTask_routine.address);
        Plant32(0x0233E37C, Ov2PickListScrollUpTask_routine.address);
        Plant32(0x0233D8C0, Ov2PickListScrollDownTask_routine.address);
        Plant32(0x0233E400, Ov2PickListScrollDownTask_routine.address);
        Plant32(0x0233E42C, kButtonLine), Put8(kButtonLine, 5);
    }
    void PlantRect(u32 a, u32 l, u32 t, u32 rr, u32 b) {
        Put16(a, l), Put16(a + 2, t), Put16(a + 4, rr), Put16(a + 6, b);
    }
    // `count` entries: entry i is named "STATION<i>", kind `kinds[i]` (0 when not given), level i % 4.
    void PlantEntries(u32 count, const std::vector<u32>& kinds = {}) {
        Fill(kTable, 20 * kPickEntryBytes, 0);
        for (u32 i = 0; i < count; i++) {
            const u32 e = kTable + i * kPickEntryBytes;
            PlantString(e, "STATION" + std::to_string(i));
            Put16(e + kPickEntryLevel, i % 4);
            Put8(e + kPickEntryKind, i < kinds.size() ? kinds[i] : 0);
            Put8(e + kPickEntryKind + 1, 0xB0 + i); // the byte after the kind, unused here
        }
        Put8(kWork + kPickCount, count);
        Put16(kWork + kPickScrollMax, (count - 4) * 28);
        Put8(kWork + kPickTravel, count <= 4 ? 0 : count <= 8 ? 31 : 55);
    }
    // Entries and their icons as the load leaves them.
    void PlantList(u32 count, u32 scroll = 0, u32 cursor = 0, const std::vector<u32>& kinds = {}) {
        PlantEntries(count, kinds);
        Put8(kWork + kPickPressed, 0xFF), Plant32(kWork + kPickScrollTask, 0), Put8(kWork + kPickDragging, 0);
        Put8(kWork + kPickPicked, 0), Put8(kWork + kPickIndex, 0);
        Put16(kState + kPickScroll, scroll), Put8(kState + kPickCursor, cursor);
        Call(Ov2PickListIconsCreate_routine, {});
        ForgetCalls();
    }
    u32 Scroll() { return Peek16(kState + kPickScroll); }
    // A scroll task is posted to task list 0 with argument 0 at priority 120.
    void ExpectScrollTask(u32 node) {
        if (node == 0) return;
        const std::vector<u32> queued = Queued(0);
        EXPECT_NE(std::find(queued.begin(), queued.end(), node), queued.end()) << "in task list 0";
        EXPECT_EQ((std::vector<u32>{Peek32(node + kTaskArg), Peek8(node + kTaskPriority)}),
                  (std::vector<u32>{0, 120}));
    }
    u32 Cursor() { return Peek8(kState + kPickCursor); }
    u32 W8(u32 off) { return Peek8(kWork + off); }
    u32 KindIcon(u32 slot) { return Peek32(kWork + kPickKindIcons + 4 * slot); }
    u32 LevelIcon(u32 slot) { return Peek32(kWork + kPickLevelIcons + 4 * slot); }
    // Starts a row scroll the way the keys do and returns its node.
    u32 StartTask(u32 routine) {
        const u32 node = Call(Ov2TaskPost_routine, {0, routine, 0, 120}).r0;
        Plant32(kWork + kPickScrollTask, node);
        return node;
    }
    u32 ReleasedNodes() { return Peek8(Peek32(QueueAt(0) + kQueueReleaseRing) + kRingTop); }
    // The screen's own records: its state, its work record, the screen-state record, the step
    // control and the scroll bar's record and word.
    std::vector<std::pair<u32, u32>> Own() {
        const u32 bar = Peek32(kScrollVar);
        return {{kState, kState + 8},         {kWork, kWork + kPickWorkBytes},
                {kBar, kBar + kBarBytes},     {kStepControl, kStepControl + 32},
                {kScrollVar, kScrollVar + 4}, {bar, bar + kScrollBarBytes}};
    }
};

TEST_F(Ov2PickListTest, LayoutSetsTheScrollMaximumTravelAndThumbByTheCount) {
    struct Case {
        u32 count, scroll, max, travel, mode, thumb;
    };
    const Case cases[] = {{3, 0, 0xFFE4, 0, 0, 0}, {4, 0, 0, 0, 0, 0},       {5, 28, 28, 31, 1, 31},
                          {8, 0, 112, 31, 1, 0},   {9, 140, 140, 55, 2, 55}, {20, 100, 448, 55, 2, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ForgetCalls();
        Put8(kWork + kPickCount, c.count), Put16(kState + kPickScroll, c.scroll);
        Put16(kWork + kPickScrollMax, 0xA5A5), Put8(kWork + kPickTravel, 0xA5); // as no layout leaves them
        MemoryWatch watch = WatchMemory();
        Call(Ov2PickListLayout_routine, {});
        const u32 bar = Peek32(kScrollVar);
        // The work record's maximum and travel, the new bar (the bar's create is its own test's).
        watch.ExpectChangesWithin(Own(), {At16(kWork + kPickScrollMax, c.max),
                                          At8(kWork + kPickTravel, c.travel),
                                          At32(kScrollVar, bar),
                                          {bar, Bytes(bar, kScrollBarBytes)}});
        EXPECT_EQ((std::vector<u32>{Peek8(bar + kScrollMode), Peek8(bar + kScrollLength), Peek16(bar + kScrollX),
                                    Peek16(bar + kScrollY), Peek8(bar + kScrollOffset)}),
                  (std::vector<u32>{c.mode, 85, 236, 63, c.thumb}));
        EXPECT_EQ(EntryY(Peek32(Peek32(bar + kScrollThumb) + kGroupEntries)), 63 + c.thumb)
            << "the thumb on the track";
    }
}

TEST_F(Ov2PickListTest, IconsExistForTheShownSlotsOnlyWithEveryKindAndLevelTile) {
    PlantEntries(3);
    Fill(kWork + kPickKindIcons, 40, 0xA7), Fill(kWork + kPickKindTiles, 14, 0xA7); // as no create leaves them
    MemoryWatch watch = WatchMemory();
    Call(Ov2PickListIconsCreate_routine, {});
    // Three slots' icons and every kind's and level's tile; the sprites are their own tests'.
    std::vector<ChangedBytes> rows;
    for (u32 slot = 0; slot < 3; slot++)
        rows.push_back(At32(kWork + kPickKindIcons + 4 * slot, kSingles + 16 * slot)),
            rows.push_back(At32(kWork + kPickLevelIcons + 4 * slot, kSingles + 16 * slot + 8));
    for (u32 k = 0; k < 3; k++) rows.push_back(At16(kWork + kPickKindTiles + 2 * k, 0x100 + 30 + k));
    for (u32 l = 0; l < 4; l++) rows.push_back(At16(kWork + kPickLevelTiles + 2 * l, 0x100 + 40 + l));
    watch.ExpectChangesWithin(Own(), rows);
    // Each tile stored once, in order: no fourth kind's tile under the first level's.
    std::vector<fentest::BusStore> tiles;
    for (const fentest::BusStore& st : watch.Stores())
        if (st.address >= kWork + kPickKindTiles && st.address < kWork + kPickLevelTiles + 8) tiles.push_back(st);
    std::vector<fentest::BusStore> expected;
    for (u32 k = 0; k < 3; k++) expected.push_back({kWork + kPickKindTiles + 2 * k, 2, 0x100 + 30 + k});
    for (u32 l = 0; l < 4; l++) expected.push_back({kWork + kPickLevelTiles + 2 * l, 2, 0x100 + 40 + l});
    EXPECT_EQ(tiles, expected);
    // Each icon's attribute 2: the sprite's set-up and the sampled cells write it with attribute 3
    // as one word (cells 46 and 24 first, slot 0's icons then each kind and level cell); the
    // priority then goes in attribute 2 alone, a halfword: the word after it is the sprite's own.
    for (u32 slot = 0; slot < 3; slot++) {
        for (bool level : {false, true}) {
            std::vector<std::vector<u32>> attrExpected = {{4, 0x100u + (level ? 24 : 46)}};
            if (slot == 0)
                for (u32 cell = level ? 40 : 30; cell < (level ? 44u : 33u); cell++)
                    attrExpected.push_back({4, 0x100 + cell});
            attrExpected.push_back({2, 0xC00u | attrExpected.back()[1]});
            const u32 attr2 = kSingles + 16 * slot + (level ? 8 : 0) + kSprAttr2;
            std::vector<std::vector<u32>> attrStores;
            for (const fentest::BusStore& st : watch.Stores())
                if (st.address == attr2) attrStores.push_back({st.width, st.value});
            EXPECT_EQ(attrStores, attrExpected) << "slot " << slot << (level ? ", level icon" : ", kind icon");
        }
    }
    for (u32 slot = 0; slot < 5; slot++) {
        SCOPED_TRACE(slot);
        if (slot >= 3) continue;
        EXPECT_EQ(KindIcon(slot), kSingles + 16 * slot);
        EXPECT_EQ(LevelIcon(slot), kSingles + 16 * slot + 8);
        EXPECT_EQ(Peek16(LevelIcon(slot) + kSprAttr2) & 0xC00u, 0xC00u) << "priority 3";
    }
    // Cells 46 and 24 first, then the sampled cells (tile = 0x100 + cell).
    EXPECT_EQ(Peek16(KindIcon(1) + kSprAttr2), 0xC00u | (0x100 + 46));
    for (u32 k = 0; k < 3; k++) EXPECT_EQ(Peek16(kWork + kPickKindTiles + 2 * k), 0x100u + 30 + k);
    for (u32 l = 0; l < 4; l++) EXPECT_EQ(Peek16(kWork + kPickLevelTiles + 2 * l), 0x100u + 40 + l);
}

TEST_F(Ov2PickListTest, WithoutEntriesNoIconIsMadeAndNoCellIsLoadedIntoNothing) {
    PlantEntries(0);
    Fill(kWork + kPickKindIcons, 40, 0xA7), Fill(kWork + kPickKindTiles, 14, 0xA7);
    CallChanging(Ov2PickListIconsCreate_routine, {}, {});
    EXPECT_EQ(SinglesHanded(), 0u);
}

TEST_F(Ov2PickListTest, NamesAreDrawnOnOneCentredLineOrTwoLinesOf16) {
    struct Case {
        std::string name;
        bool noZero;
        std::vector<std::pair<u32, std::u16string>> lines; // y, text
    };
    const std::string n16 = "ABCDEFGHIJKLMNOP", n17 = n16 + "Q", n32 = n16 + "abcdefghijklmnop";
    const std::u16string w16 = u"ABCDEFGHIJKLMNOP";
    const Case cases[] = {{"AP", false, {{56 + 6, u"AP"}}},
                          {n16, false, {{56 + 6, w16}}},
                          {n17, false, {{56, w16}, {68, u"Q"}}},
                          {n32, true, {{56, w16}, {68, u"abcdefghijklmnop"}}},
                          {"\xC4\x80\xFFZ", false, {{56 + 6, u"\u00C4\u0080\u00FFZ"}}}}; // bytes widened unsigned
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlantEntries(3);
        Fill(kTable + 42, 32, 0);
        for (size_t i = 0; i < c.name.size(); i++) Put8(kTable + 42 + i, c.name[i]);
        if (c.noZero) Put16(kTable + 42 + kPickEntryId, 0x4141);
        drawn.clear();
        CallChanging(Ov2PickListRowText_routine, {1, 2}, {}); // its text on the stack, drawn on the canvas
        ASSERT_EQ(drawn.size(), c.lines.size());
        for (size_t i = 0; i < drawn.size(); i++) {
            EXPECT_EQ(drawn[i].canvas, kDisplay + kStateBgPanels);
            EXPECT_EQ(drawn[i].x, 10u);
            EXPECT_EQ(drawn[i].y, c.lines[i].first);
            EXPECT_EQ(drawn[i].text, c.lines[i].second);
            EXPECT_EQ((std::vector<u32>{drawn[i].colour, drawn[i].cell, drawn[i].font}),
                      (std::vector<u32>{2, 10, 1}));
        }
    }
    drawn.clear();
    CallChanging(Ov2PickListRowText_routine, {3, 3}, {});
    EXPECT_TRUE(drawn.empty()) << "entry 3 of 3 draws nothing";
}

TEST_F(Ov2PickListTest, RedrawShowsTheRowsFromTheScrolledFirstEntryAndPlacesTheIcons) {
    PlantList(3);
    MemoryWatch watch = WatchMemory();
    Call(Ov2PickListRedraw_routine, {});
    watch.ExpectChangesWithin(Own(), {At8(kWork + kPickBgRequest, 1)}); // the icons are their own tests'
    Put8(kWork + kPickBgRequest, 0);
    ASSERT_EQ(drawn.size(), 3u) << "three entries: slots 0 to 2 only";
    for (u32 s = 0; s < 3; s++) EXPECT_EQ(drawn[s].y, 28 * s + 6);
    EXPECT_EQ(Peek8(kDisplay + kStateTransferFlags), 1u) << "the canvas's refresh asked";
    // Entry 2 has level 2 and kind 0.
    EXPECT_EQ(Peek16(LevelIcon(2) + kSprAttr2), 0xC00u | (0x100 + 42));
    EXPECT_EQ(Peek16(KindIcon(2) + kSprAttr2), 0xC00u | (0x100 + 30));
    EXPECT_EQ(Count(kCanvasClear), 1u) << "the canvas cleared first";

    PlantList(9, 30);
    drawn.clear();
    Put8(kTable + 2 * 42 + kPickEntryKind, 2);
    Call(Ov2PickListRedraw_routine, {});
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_EQ(drawn[0].text, u"STATION1");
    EXPECT_EQ(Peek16(KindIcon(1) + kSprAttr2), 0xC00u | (0x100 + 32)) << "slot 1 shows entry 2, kind 2";
    // Icons from y 52: the kind icon 2 above, the level icon 1 below, 28 apart; x 179 and 210.
    for (u32 s = 0; s < 5; s++) {
        EXPECT_EQ(EntryY(KindIcon(s)), (50 + 28 * s) & 0xFF);
        EXPECT_EQ(EntryY(LevelIcon(s)), (53 + 28 * s) & 0xFF);
        EXPECT_EQ(EntryX(KindIcon(s)), 179u);
        EXPECT_EQ(EntryX(LevelIcon(s)), 210u);
    }
    EXPECT_EQ(W8(kPickBgRequest), 1u);
}

TEST_F(Ov2PickListTest, RowIconsTakeAnIndexBelowTheCountComparedSigned) {
    PlantList(3);
    CallChanging(Ov2PickListRowIcons_routine, {3, 0}, {}); // index 3 of 3: nothing
    // Index 2 is the last; -1 is below 3: the entry before the table's first, kind 1, level 3.
    // Each icon's attribute keeps its bits above the tile (flip and palette bits planted, bits 8 and 9
    // other than the tile's, so a byte store shows); the halfword after it is not the routine's.
    Put8(kTable - kPickEntryBytes + kPickEntryKind, 1), Put16(kTable - kPickEntryBytes + kPickEntryLevel, 3);
    Put8(kTable + 2 * kPickEntryBytes + kPickEntryKind, 2);
    struct Case {
        u32 index, slot, kindCell, levelCell;
    };
    for (const Case& c : {Case{2, 1, 32, 42}, Case{~0u, 0, 31, 43}}) {
        SCOPED_TRACE(static_cast<s32>(c.index));
        Put16(KindIcon(c.slot) + kSprAttr2, 0xA6FF), Put16(LevelIcon(c.slot) + kSprAttr2, 0x5BFF);
        Put16(KindIcon(c.slot) + kSprAttr2 + 2, 0x3C3D), Put16(LevelIcon(c.slot) + kSprAttr2 + 2, 0x4E4F);
        CallChanging(Ov2PickListRowIcons_routine, {c.index, c.slot},
                     {At16(KindIcon(c.slot) + kSprAttr2, 0xA400 | (0x100 + c.kindCell)),
                      At16(LevelIcon(c.slot) + kSprAttr2, 0x5800 | (0x100 + c.levelCell))});
    }
}

TEST_F(Ov2PickListTest, IconPlacementChangesOnlyTheIconsPositionsAndTheRequest) {
    PlantList(9, 30);
    Put8(kWork + kPickBgRequest, 0), Put8(kWork + kPickDragging, 1); // a drag beside the request stays
    // Every icon's first word with bits of its own outside the position.
    std::vector<ChangedBytes> expected;
    for (u32 s = 0; s < 5; s++) {
        const u32 y = 50 + 28 * s; // 2 into row 1: the first row's y 54 less 2, and the kind icon 2 above
        Plant32(KindIcon(s), 0xA5A5A5A5 + s), Plant32(LevelIcon(s), 0x5A5A5A5A + s);
        expected.push_back(At32(KindIcon(s), ((0xA5A5A5A5 + s) & 0xFE00FF00) | (y & 0xFF) | 179 << 16));
        expected.push_back(At32(LevelIcon(s), ((0x5A5A5A5A + s) & 0xFE00FF00) | ((y + 3) & 0xFF) | 210 << 16));
    }
    expected.push_back(At8(kWork + kPickBgRequest, 1));
    auto watch = WatchMemory();
    Call(Ov2PickListIconsPlace_routine, {});
    watch.ExpectChanges(expected + Division(30, 28)); // the scroll over rows of 28: row 1, 2 into it
}

TEST_F(Ov2PickListTest, BackgroundOffsetIsWrittenOncePerRequest) {
    PlantList(9, 30);
    Plant32(kBgReg, 0x1234), Plant32(kBgReg + 8, 0x5678);
    Put8(kWork + kPickDragging, 1); // the thumb dragged beside the request byte: the task runs at every blank
    CallChanging(Ov2PickListBgOffsetTask_routine, {0, 0}, {}); // no request yet
    Call(Ov2PickListIconsPlace_routine, {});
    // 30 is 2 into row 1: the text's top 50 less 2 up, in the offset's nine bits.
    const u32 v = (2u - 50u) << 16 & 0x01FF0000;
    CallChanging(Ov2PickListBgOffsetTask_routine, {0, 0},
                 std::vector<ChangedBytes>{At32(kBgReg, v), At32(kBgReg + 8, v), At8(kWork + kPickBgRequest, 0)} +
                     Division(30, 28));
    CallChanging(Ov2PickListBgOffsetTask_routine, {0, 0}, {}); // once per request
}

TEST_F(Ov2PickListTest, CursorMarksStandOnTheRowOrTheButton) {
    struct Case {
        u32 cursor, kind;
    };
    for (const Case c : {Case{1, 2}, Case{3, 2}, Case{4, 3}}) {
        SCOPED_TRACE(c.cursor);
        Put8(kState + kPickCursor, c.cursor);
        MemoryWatch watch = WatchMemory();
        Call(Ov2PickListCursorPlace_routine, {});
        watch.ExpectChangesWithin(Own(), {}); // the marks are the mark set's
        ForgetCalls();
        EXPECT_EQ(Peek16(MarkEntry(0) + kSprAttr2) & 0x3FF, 0x100u + 10 + 2 * c.kind);
        EXPECT_EQ(Peek16(MarkEntry(1) + kSprAttr2) & 0x3FF, 0x100u + 11 + 2 * c.kind);
        EXPECT_EQ(EntryX(MarkEntry(0)), 0x1F0 + c.cursor);
        EXPECT_EQ(EntryX(MarkEntry(1)), 0x120 + c.cursor);
        EXPECT_EQ(EntryY(MarkEntry(0)), (50 + 28 * c.cursor) & 0xFF);
        EXPECT_EQ(EntryY(MarkEntry(1)), (50 + 28 * c.cursor) & 0xFF);
    }
}

TEST_F(Ov2PickListTest, RowScrollsMoveFourPixelsARunToTheNearestBoundary) {
    struct Case {
        u32 start;
        bool down;
        std::vector<u32> offsets;
        u32 redrawRun; // the run (1-based) that draws the rows again
    };
    const Case cases[] = {{56, false, {52, 48, 44, 40, 36, 32, 28}, 1},
                          {28, true, {32, 36, 40, 44, 48, 52, 56}, 7},
                          {42, true, {46, 50, 54, 56}, 4},
                          {41, false, {37, 33, 29, 28}, 0},
                          // A first step 6 short of a boundary walks on, as 5 would.
                          {54, false, {50, 46, 42, 38, 34, 30, 28}, 0},
                          {2, false, {0}, 0},
                          // Past 255: the offset's upper byte changes with the step.
                          {254, true, {258, 262, 266, 270, 274, 278, 280}, 7},
                          {258, false, {254, 252}, 0},
                          // The snap up to row 64 at 1792 (a list of 68 entries or more) carries into
                          // the offset's upper byte.
                          {1793, false, {1792}, 0}};
    Through(Ov2PickListIconsPlace_routine.address, &Ov2PickListIconsPlace); // recorded, run as it is
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        PlantQueues(8); // each case's task on queues of its own
        PlantList(20, c.start, 0);
        BarLocked(0);
        const u32 node =
            StartTask(c.down ? Ov2PickListScrollDownTask_routine.address : Ov2PickListScrollUpTask_routine.address);
        const u32 releasedBefore = ReleasedNodes();
        std::vector<u32> offsets;
        u32 redrawRun = 0;
        for (u32 run = 1; run <= 12 && Peek32(kWork + kPickScrollTask) != 0; run++) {
            const u32 clears = Count(kCanvasClear);
            Put8(kWork + kPickBgRequest, 0);
            const size_t from = fentest::callLog.calls.size();
            MemoryWatch watch = WatchMemory();
            Call(c.down ? Ov2PickListScrollDownTask_routine : Ov2PickListScrollUpTask_routine, {node, 0});
            offsets.push_back(Scroll());
            // The icons placed once a run: a run that draws the rows again (the drawing places them)
            // ends there.
            EXPECT_EQ(CallsTo(Ov2PickListIconsPlace_routine.address, from).size(), 1u) << "run " << run;
            {
                // Every run: the offset, the bar locked, the icons placed; the last one on a boundary
                // also moves the thumb, unlocks the bar and ends the task.
                const u32 bar = Peek32(kScrollVar);
                const bool done = Peek32(kWork + kPickScrollTask) == 0;
                std::vector<ChangedBytes> rows{At16(kState + kPickScroll, offsets.back()),
                                               At8(kWork + kPickBgRequest, 1), At8(bar + kScrollLock, done ? 0 : 1)};
                if (done)
                    rows.push_back(At32(kWork + kPickScrollTask, 0)),
                        rows.push_back(At8(bar + kScrollOffset, 55 * offsets.back() / 448));
                watch.ExpectChangesWithin(Own(), rows);
            }
            if (Count(kCanvasClear) != clears) redrawRun = run;
            if (Peek32(kWork + kPickScrollTask) != 0) {
                EXPECT_EQ(BarLocked(), 1u) << "locked while it scrolls";
            }
        }
        EXPECT_EQ(offsets, c.offsets);
        EXPECT_EQ(redrawRun, c.redrawRun);
        EXPECT_EQ(BarLocked(), 0u);
        EXPECT_EQ(Thumb(), 55 * c.offsets.back() / 448);
        EXPECT_EQ(ReleasedNodes(), releasedBefore + 1) << "the task ended itself";
        EXPECT_NE(Mark(0), 0u) << "the cursor shown again";
    }
}

TEST_F(Ov2PickListTest, ScrollBarEventsDragScrollAndArrowRows) {
    struct Case {
        u32 event, scroll, thumbIn, wait, latch;
        // what follows
        u32 scrollAfter, dragging, task, redraws, arrowLatch;
        std::vector<u32> cues;
    };
    const u32 up = Ov2PickListScrollUpTask_routine.address, down = Ov2PickListScrollDownTask_routine.address;
    const Case cases[] = {
        {0, 56, 0, 0, 0, 56, 0, 0, 0, 0, {}},
        {8, 56, 0, 0, 0, 56, 0, 0, 0, 0, {}},
        {1, 56, 0, 0, 0, 56, 1, 0, 0, 0, {}},
        {2, 56, 11, 0, 0, 89, 0, 0, 1, 0, {}},      // 11 x 448 / 55 = 89.6
        {2, 56, 11, 3, 0, 56, 0, 0, 0, 0, {}},      // waits for the countdown
        {3, 56, 11, 0, 0, 89, 0, up, 1, 0, {19}},   // 5 past a boundary: back up
        {3, 56, 10, 0, 0, 81, 0, down, 1, 0, {19}}, // 25 past: on down
        {3, 56, 22, 0, 0, 179, 0, up, 1, 0, {19}},
        {3, 56, 55, 0, 0, 448, 0, 0, 1, 0, {19}},
        {4, 56, 0, 0, 0, 56, 0, up, 0, 0, {19}},
        {4, 0, 0, 0, 0, 0, 0, 0, 0, 1, {9}},
        {4, 0, 0, 0, 1, 0, 0, 0, 0, 1, {}},
        {5, 0, 0, 0, 1, 0, 0, 0, 0, 0, {}},
        {6, 56, 0, 0, 0, 56, 0, down, 0, 0, {19}},
        {6, 448, 0, 0, 0, 448, 0, 0, 0, 1, {9}},
        {7, 448, 0, 0, 1, 448, 0, 0, 0, 0, {}},
        {3, 56, 11, 0, 1, 89, 0, up, 1, 1, {19}},    // the release keeps the arrows' latch
        {6, 192, 0, 0, 0, 192, 0, down, 0, 0, {19}}, // the maximum 448's low byte is 192: not the end
        {3, 56, 19, 0, 0, 154, 0, down, 1, 0, {19}}, // half a row past: on down
        {3, 56, 12, 0, 0, 97, 0, up, 1, 0, {19}},    // 13 past: back up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "event " << c.event << " thumb " << c.thumbIn << " wait " << c.wait);
        PlantQueues(8); // each case's task on queues of its own
        PlantList(20, c.scroll);
        Put8(kWork + kPickDragWait, c.wait), Put8(kWork + kPickArrowLatch, c.latch), Put8(kWork + kPickDragging, 0);
        Put8(kWork + kPickKeyLatch, 1); // the keys' latch beside the arrows' is not the scroll bar's
        SetChoice(-1);
        BarEvent(c.event), Thumb(c.thumbIn);
        Put8(kWork + kPickBgRequest, 0), Put8(kBar + kBarLocked, c.event == 3 ? 1 : 0);
        MemoryWatch watch = WatchMemory();
        Call(Ov2PickListScrollEvents_routine, {});
        {
            // The screen's own records as each event leaves them; the marks, icons and queues are
            // their own tests'.
            const u32 node = Peek32(kWork + kPickScrollTask);
            const bool redrawn = (c.event == 2 && c.wait == 0) || c.event == 3;
            std::vector<ChangedBytes> rows;
            if (c.wait != 0) rows.push_back(At8(kWork + kPickDragWait, c.wait - 1));
            if (c.event == 1 || c.event == 3)
                rows.push_back(At8(kWork + kPickDragging, c.dragging)),
                    rows.push_back(At8(kBar + kBarLocked, c.event == 1 ? 1 : 0));
            if (c.event == 2 && c.wait == 0) rows.push_back(At8(kWork + kPickDragWait, 4));
            if (redrawn)
                rows.push_back(At16(kState + kPickScroll, c.scrollAfter)),
                    rows.push_back(At8(kWork + kPickBgRequest, 1));
            if (c.task != 0) rows.push_back(At32(kWork + kPickScrollTask, node));
            if (c.arrowLatch != c.latch || c.event == 5 || c.event == 7)
                rows.push_back(At8(kWork + kPickArrowLatch, c.arrowLatch));
            watch.ExpectChangesWithin(Own(), rows);
            // The drag and arrow bytes, the request and the offset stored at their own widths.
            watch.ExpectFieldWidths([](u32 a) -> u32 {
                if (a == kState + kPickScroll) return 2;
                for (u32 f : {kPickDragWait, kPickBgRequest, kPickDragging, kPickArrowLatch})
                    if (a == kWork + f) return 1;
                return 0;
            });
        }
        EXPECT_EQ(Scroll(), c.scrollAfter);
        EXPECT_EQ(W8(kPickDragging), c.dragging);
        const u32 node = Peek32(kWork + kPickScrollTask);
        EXPECT_EQ(node == 0 ? 0 : Peek32(node + kTaskRoutine), c.task);
        ExpectScrollTask(node);
        EXPECT_EQ(Count(kCanvasClear), c.redraws);
        EXPECT_EQ(W8(kPickArrowLatch), c.arrowLatch);
        EXPECT_EQ(Cues(), c.cues);
        if (c.event == 2 && c.wait == 0) {
            EXPECT_EQ(W8(kPickDragWait), 4u);
        }
        if (c.event == 2 && c.wait == 3) {
            EXPECT_EQ(W8(kPickDragWait), 2u);
        }
        if (c.event == 1) {
            EXPECT_EQ(Peek8(kBar + kBarLocked), 1u);
        }
        if (node != 0) Plant32(kWork + kPickScrollTask, 0);
    }
    // Nothing at all while a row scroll runs; a task handle is a node address, its low half may be 0.
    for (u32 handle : {1u, 0x02120000u}) {
        SCOPED_TRACE(handle);
        PlantList(20, 56);
        Plant32(kWork + kPickScrollTask, handle), Put8(kWork + kPickDragWait, 3);
        BarEvent(4);
        CallChanging(Ov2PickListScrollEvents_routine, {}, {});
        EXPECT_TRUE(Cues().empty());
    }
}

TEST_F(Ov2PickListTest, ARowIsPickedByATouchThatBeganAndEndedOnItTheButtonAtTouchDown) {
    struct Case {
        u32 count, beganY, endedY;
        s32 choice;
        u32 cursor;
        std::vector<u32> cues;
    };
    // Rows from y 50, 28 pixels each; the button at y 170-190 (x 100-160).
    const Case cases[] = {
        {5, 110, 110, 1, 2, {}}, {5, 110, 85, -1, 0, {}}, {2, 110, 110, -1, 0, {9}}, {5, 0, 110, -1, 0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.beganY << " " << c.endedY);
        PlantList(c.count);
        SetChoice(-1);
        if (c.beganY != 0) {
            Touch(50, c.beganY, kTouchBegan);
            // A row waits for the release: the row pressed is all that changes.
            CallChanging(Ov2PickListInput_routine, {}, {At8(kWork + kPickPressed, (c.beganY - 50) / 28)});
        }
        Touch(50, c.endedY, kTouchEnded);
        MemoryWatch watch = WatchMemory();
        Call(Ov2PickListInput_routine, {});
        std::vector<ChangedBytes> rows;
        if (c.choice != -1) rows.push_back(At8(kBar + kBarChoice, c.choice));
        if (c.cursor != 0) rows.push_back(At8(kState + kPickCursor, c.cursor));
        watch.ExpectChangesWithin(Own(), rows); // the marks are the mark set's
        EXPECT_EQ(Cues(), c.cues);
        NoInput();
    }
    PlantList(5);
    Touch(120, 180, kTouchBegan);
    {
        // The button is picked at touch down; no row was pressed.
        MemoryWatch watch = WatchMemory();
        Call(Ov2PickListInput_routine, {});
        watch.ExpectChangesWithin(
            Own(), {At8(kBar + kBarChoice, 1), At8(kState + kPickCursor, 4), At8(kWork + kPickPressed, 0xFF)});
    }
    EXPECT_EQ(EntryX(MarkEntry(0)), 0x1F4u) << "the cursor on the button";
    // Nothing while a row scroll runs or the thumb is dragged.
    SetChoice(-1);
    Put8(kWork + kPickDragging, 1);
    CallChanging(Ov2PickListInput_routine, {}, {});
    Put8(kWork + kPickDragging, 0);
    for (u32 handle : {1u, 0x02120000u}) { // a node address whose low half is 0 runs too
        Plant32(kWork + kPickScrollTask, handle);
        CallChanging(Ov2PickListInput_routine, {}, {});
    }
}

TEST_F(Ov2PickListTest, KeysPickCancelScrollAndMoveTheCursor) {
    struct Case {
        u32 count, scroll, cursor, pressed, repeat, released, latch;
        s32 choice;
        u32 cursorAfter, scrollAfter, task, latchAfter;
        std::vector<u32> cues;
    };
    const u32 up = Ov2PickListScrollUpTask_routine.address, down = Ov2PickListScrollDownTask_routine.address;
    const Case cases[] = {
        {5, 0, 1, 0x001, 0, 0, 0, 1, 1, 0, 0, 0, {}},            // A picks
        {5, 0, 1, 0x002, 0, 0, 0, 0, 1, 0, 0, 0, {}},            // B cancels
        {5, 0, 1, 0x003, 0, 0, 0, 1, 1, 0, 0, 0, {}},            // A before B
        {9, 0, 0, 0x001, 0x200, 0, 0, 1, 0, 0, 0, 0, {}},        // A ends the frame: L held is not looked at
        {9, 0, 0, 0x002, 0x200, 0, 0, 0, 0, 0, 0, 0, {}},        // so does B
        {9, 56, 0, 0, 0x300, 0, 0, -1, 0, 56, down, 0, {19}},    // one move a frame: L before R
        {9, 56, 0, 0, 0x100, 0x200, 1, -1, 0, 56, 0, 0, {}},     // a release ends the frame as well
        {9, 0, 0, 0, 0x200, 0, 0, -1, 0, 0, down, 0, {19}},      // L scrolls toward the end
        {9, 140, 0, 0, 0x200, 0, 0, -1, 0, 140, 0, 1, {9}},      // ... not past it
        {9, 140, 0, 0, 0x200, 0, 1, -1, 0, 140, 0, 1, {}},       // one end cue per hold
        {9, 0, 0, 0, 0, 0x200, 1, -1, 0, 0, 0, 0, {}},           // the release clears the latch
        {9, 56, 0, 0, 0x100, 0, 0, -1, 0, 56, up, 0, {19}},      // R toward the start
        {9, 0, 0, 0, 0x100, 0, 0, -1, 0, 0, 0, 1, {9}},          // ... not before it
        {9, 56, 0, 0, 0x040, 0, 0, -1, 0, 56, up, 0, {19}},      // Up on the top row scrolls
        {9, 0, 0, 0, 0x040, 0, 0, -1, 4, 0, 0, 0, {8}},          // ... or goes to the button
        {9, 0, 2, 0, 0x040, 0, 0, -1, 1, 0, 0, 0, {8}},          // Up
        {9, 0, 3, 0, 0x040, 0, 0, -1, 2, 0, 0, 0, {8}},          //
        {9, 0, 4, 0, 0x040, 0, 0, -1, 4, 0, 0, 1, {9}},          // nothing above the button
        {9, 0, 0, 0, 0x080, 0, 0, -1, 1, 0, 0, 0, {8}},          // Down
        {1, 0, 0, 0, 0x080, 0, 0, -1, 0, 0, 0, 1, {9}},          // one entry: no move
        {3, 0, 1, 0, 0x080, 0, 0, -1, 2, 0, 0, 0, {8}},          //
        {2, 0, 1, 0, 0x080, 0, 0, -1, 1, 0, 0, 1, {9}},          // no third entry
        {9, 0, 3, 0, 0x080, 0, 0, -1, 3, 0, down, 0, {19}},      // Down on the bottom row scrolls
        {9, 140, 3, 0, 0x080, 0, 0, -1, 3, 140, 0, 1, {9}},      // ... not past the end
        {9, 84, 4, 0, 0x080, 0, 0, -1, 0, 0, 0, 0, {8}},         // the button returns to the top
        {20, 280, 4, 0, 0x080, 0, 0, -1, 0, 0, 0, 0, {8}},       // ... from past 255 too
        {20, 192, 0, 0, 0x200, 0, 0, -1, 0, 192, down, 0, {19}}, // 192 is the maximum 448's low byte
        {20, 192, 3, 0, 0x080, 0, 0, -1, 3, 192, down, 0, {19}}, //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " scroll " << c.scroll << " cursor " << c.cursor
                                        << " keys " << c.pressed << "/" << c.repeat << "/" << c.released);
        PlantList(c.count, c.scroll, c.cursor);
        Put8(kWork + kPickKeyLatch, c.latch);
        Put8(kWork + kPickArrowLatch, 1); // the scroll bar's latch beside the keys' is not theirs
        SetChoice(-1);
        BarLocked(0), Thumb(99);
        Put8(kWork + kPickBgRequest, 0);
        Keys(c.pressed, c.repeat, c.released);
        MemoryWatch watch = WatchMemory();
        Call(Ov2PickListInput_routine, {});
        {
            // The screen's own records: what moved, the choice, the latch, the task, a lock; the
            // marks, icons and queues are their own tests'.
            const u32 bar = Peek32(kScrollVar), node = Peek32(kWork + kPickScrollTask);
            std::vector<ChangedBytes> rows;
            if (c.choice != -1) rows.push_back(At8(kBar + kBarChoice, c.choice));
            if (c.cursorAfter != c.cursor) rows.push_back(At8(kState + kPickCursor, c.cursorAfter));
            if (c.latchAfter != c.latch) rows.push_back(At8(kWork + kPickKeyLatch, c.latchAfter));
            if (c.task != 0) rows.push_back(At32(kWork + kPickScrollTask, node));
            if (c.pressed & 1) rows.push_back(At8(bar + kScrollLock, 1));
            if (c.cursor == 4 && c.repeat == 0x080) // back to the top: drawn again there, the thumb too
                rows.push_back(At16(kState + kPickScroll, 0)), rows.push_back(At8(kWork + kPickBgRequest, 1)),
                    rows.push_back(At8(bar + kScrollOffset, 0));
            watch.ExpectChangesWithin(Own(), rows);
        }
        EXPECT_EQ(Choice(), c.choice);
        EXPECT_EQ(Cursor(), c.cursorAfter);
        EXPECT_EQ(Scroll(), c.scrollAfter);
        const u32 node = Peek32(kWork + kPickScrollTask);
        EXPECT_EQ(node == 0 ? 0 : Peek32(node + kTaskRoutine), c.task);
        ExpectScrollTask(node);
        EXPECT_EQ(W8(kPickKeyLatch), c.latchAfter);
        EXPECT_EQ(Cues(), c.cues);
        if (c.pressed & 1) {
            EXPECT_EQ(BarLocked(), 1u) << "A locks the scroll bar";
        }
        if (c.cursor == 4 && c.repeat == 0x080) {
            EXPECT_EQ(Thumb(), 0u);
        }
        if (c.cues == std::vector<u32>{8}) {
            EXPECT_EQ(EntryX(MarkEntry(0)), 0x1F0 + c.cursorAfter);
        }
        NoInput();
    }
}

TEST_F(Ov2PickListTest, DecisionCancelsPicksOrOpensTheDialogForALockedEntry) {
    const u32 decided = PlantNext(0x0233D9CC), dialog = PlantNext(0x0233D9C8);
    struct Case {
        s32 choice;
        u32 scroll, cursor;
        u32 next, picked, index;
        std::vector<u32> cues;
        bool dialog;
    };
    const Case cases[] = {{-1, 0, 0, 0, 0, 0, {}, false},       {0, 0, 1, decided, 0, 0, {7}, false},
                          {1, 0, 4, decided, 1, 0, {6}, false}, {1, 56, 2, decided, 1, 4, {6}, false},
                          {1, 56, 1, dialog, 0, 0, {9}, true},  {-2, 0, 0, 0, 0, 0, {}, false},
                          {1, 56, 3, decided, 1, 5, {6}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.choice << " " << c.scroll << " " << c.cursor);
        // Entry 3 cannot be picked; entry 5's kind has its top bit set, and is not the locked kind.
        PlantList(9, c.scroll, c.cursor, {0, 0, 0, 2, 0, 0x82});
        Plant32(kStepControl + kStepCurrent, 0);
        SetChoice(c.choice);
        panels.clear();
        BarLocked(0);
        Put8(kBar + kBarLocked, 0);
        Put8(kWork + kPickPicked, 0x5A), Put8(kWork + kPickIndex, 0x5A); // as no pick leaves them
        Put8(kWork + kPickDragWait, 3);                                  // beside the picked flag, kept
        Plant32(kWork + kPickPaletteFile, kPaletteFile);
        MemoryWatch watch = WatchMemory();
        Call(Ov2PickListDecide_routine, {});
        // A pick of a row keeps its entry's index, one of the button none; a dialog locks both bars.
        std::vector<ChangedBytes> rows;
        if (c.next != 0) rows.push_back(At32(kStepControl + kStepCurrent, c.next));
        if (c.picked != 0) rows.push_back(At8(kWork + kPickPicked, 1));
        if (c.picked != 0 && c.cursor != 4) rows.push_back(At8(kWork + kPickIndex, c.index));
        if (c.dialog)
            rows.push_back(At8(kBar + kBarLocked, 1)), rows.push_back(At8(Peek32(kScrollVar) + kScrollLock, 1));
        watch.ExpectChangesWithin(Own(), rows);
        EXPECT_EQ(Cues(), c.cues);
        EXPECT_EQ(panels, (c.dialog ? std::vector<Panel>{{14, 1, 1, 0xFFFFFFFF, 0}} : std::vector<Panel>{}));
        EXPECT_EQ(PaletteJob(),
                  (c.cursor == 4 && c.choice == 1 ? std::vector<u32>{kPaletteFile + 5 * 32, 0x05000000 + 5 * 32}
                                                  : std::vector<u32>{}))
            << "the button's line from the palette file";
        PlantQueues(8);
    }
    PlantList(9, 0, 1);
    SetChoice(1);
    Plant32(kStepControl + kStepCurrent, 0);
    for (u32 handle : {1u, 0x02120000u}) { // nothing while a row scroll runs, whatever its node's address
        Plant32(kWork + kPickScrollTask, handle);
        CallChanging(Ov2PickListDecide_routine, {}, {});
    }
    Plant32(kWork + kPickScrollTask, 0), Put8(kWork + kPickDragging, 1);
    CallChanging(Ov2PickListDecide_routine, {}, {}); // nor while the thumb is dragged
}

TEST_F(Ov2PickListTest, MainStepDecidesOnTheKeyOfItsOwnFrame) {
    const u32 decided = PlantNext(0x0233D9CC);
    PlantNext(0x0233D9C8);
    PlantList(9, 0, 1);
    Plant32(kStepControl + kStepCurrent, 0);
    SetChoice(-1);
    BarLocked(0), Thumb(99);
    Put8(kBar + kBarLocked, 0);
    Put8(kWork + kPickPicked, 0x5A), Put8(kWork + kPickIndex, 0x5A);
    Put8(kWork + kPickBgRequest, 0);
    CallChanging(Ov2StepPickListMain_routine, {}, {}); // no key: nothing decided
    EXPECT_TRUE(Cues().empty());
    // A on row 1: chosen by the input, picked by the decision in the same run.
    Keys(0x001, 0, 0);
    MemoryWatch watch = WatchMemory();
    Call(Ov2StepPickListMain_routine, {});
    watch.ExpectChangesWithin(Own(), {At8(kBar + kBarChoice, 1), At8(Peek32(kScrollVar) + kScrollLock, 1),
                                      At8(kWork + kPickPicked, 1), At8(kWork + kPickIndex, 1),
                                      At32(kStepControl + kStepCurrent, decided)});
    EXPECT_EQ(Cues(), (std::vector<u32>{6}));
}

} // namespace
} // namespace pick_list_test
