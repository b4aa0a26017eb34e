// List core B on planted records: initialisation and sizing tables worked by
// hand, the extra trailing page, page turns, the key step through the real
// input routines, touch rows, the footer's zones with real touch tests, the
// confirm test and the action hooks.
#include "game/main/windows/tests/kinds_fixture.h"
#include "game/main/windows/tests/list_widths.h"

namespace list_core_b_test {
namespace {
using namespace winkindstest;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kCore = 0x02120000, kLayout = 0x02121000, kRectIn = 0x02121200, kAttr = 0x02121300;
constexpr u32 kReport = 0x02121400, kSnapshotOut = 0x02121500;
constexpr u32 kContinuation = 0x02130000, kStubTarget = 0x02130100, kHook1 = 0x02130200, kHook2 = 0x02130300;
constexpr u32 kGlyph18 = 9, kGlyph19 = 11;

class ListCoreBTest : public KindsTest {
protected:
    void SetUp() override {
        KindsTest::SetUp();
        PlantInput();
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        for (u32 pool : {0x020332A8u, 0x020332C8u, 0x020332ECu, 0x02033308u}) Plant32(pool, kContinuation);
        Spy(kContinuation);
        Plant32(0x02031910, kStubTarget);
        Spy(kStubTarget);
        Fake(TextSmallGlyphWidth_routine.address, [](u32* r) { return r[0] == 18 ? kGlyph18 : kGlyph19; });
        Fill(kLayout, kParamsSize, 0);
        // Rectangle: top 16, bottom 128, left 8, right 200.
        for (u32 i = 0; i < 4; i++) Plant32(kRectIn + 4 * i, std::vector<u32>{16, 128, 8, 200}[i]);
    }
    void Init(u32 flags, u32 count, u32 rows, u32 extra = 0) {
        Fill(kCore, kListSize, 0x5A);
        Call(ListCoreBInit_routine, {kCore, flags, kLayout, kRectIn}, {count, rows, extra});
    }
    // A core planted directly over distinct bytes: paging fields, the rectangle and
    // an idle mark.
    void Core(u32 flags, u32 count, u32 rowsPerPage, u32 page, u32 cursor, u32 extra = 0) {
        PlantDistinct(kCore, kListSize, 50);
        Plant32(kCore + kListHighlightCountdown, 0);
        for (u32 i = 0; i < 4; i++) Plant32(kCore + 4 * i, Peek32(kRectIn + 4 * i));
        Plant32(kCore + kListFlags, flags);
        Plant32(kCore + kListItemCount, count);
        Plant32(kCore + kListRowsPerPage, rowsPerPage);
        Plant32(kCore + kListPage, page);
        Plant32(kCore + kListCursor, cursor);
        Put8(kCore + kListExtraPage, extra);
        Call(ListCoreBPaginate_routine, {kCore});
    }
    s32 Field(u32 off) { return static_cast<s32>(Peek32(kCore + off)); }
    void CheckStoreWidths(MemoryWatch& watch) override { wintest::ExpectListCoreWidths(watch, kCore); }
};

TEST_F(ListCoreBTest, InitialisationPagesSizesAndCentresTheRows) {
    struct Case {
        const char* what;
        u32 flags, count, rows, extra, rowHeight, titleHeight;
        s32 pages, rowsPerPage, rowsOnPage, row0, pitch;
    };
    constexpr u32 kP = kFlagPaged;
    // Height 112; with the title line (16) and the footer (16) 80 pixels are left.
    // clang-format off
    const Case cases[] = {
        {"25 items, 10 a page", kP, 25, 10, 0, 0, 0, 3, 10, 10, 0, 14 * 256},
        {"with the extra page", kP, 25, 10, 1, 0, 0, 4, 10, 10, 0, 14 * 256},
        {"centred in what title and footer leave", kP | kFlagTitle | kFlagFooter, 8, 4, 0, 0, 16, 2, 4, 4, 28, 14 * 256},
        {"not centred", kP | kFlagTitle | kFlagFooter | kFlagNoCentring, 8, 4, 0, 0, 16, 2, 4, 4, 16, 14 * 256},
        {"too many rows: not centred", kP | kFlagTitle | kFlagFooter, 30, 10, 0, 0, 16, 3, 10, 10, 0, 14 * 256},
        {"ten pages, beside a flag past a halfword", kP | kFlagNoCentring, 100, 10, 0, 0, 0, 10, 10, 10, 0, 14 * 256},
        {"row height from the layout", kP | kFlagRowHeight, 4, 4, 0, 20, 0, 1, 4, 4, 16, 20 * 256},
        // 96 - 9 x 13 = -21 halves toward zero: 16 - 10, not the shift's 16 - 11
        {"an odd overflow halves toward zero", kP | kFlagRowHeight | kFlagTitle, 9, 9, 0, 13, 16, 1, 9, 9, 6, 13 * 256},
        {"row height 0: spread over the height", kP | kFlagRowHeight | kFlagFooter, 4, 4, 0, 0, 0, 1, 4, 4, 0, 96 * 64},
        {"a negative row height is below 1 too", kP | kFlagRowHeight | kFlagFooter, 4, 4, 0, 0xFFFFFFFF, 0, 1, 4, 4, 0, 96 * 64},
        {"row height 1 is a height, not spread", kP | kFlagRowHeight, 4, 4, 0, 1, 0, 1, 4, 4, 54, 1 * 256},
        {"rows per page 0 counts as 1", kP, 3, 0, 0, 0, 0, 3, 1, 1, 49, 14 * 256},
        {"and so does one below 0", kP, 3, 0xFFFFFFFF, 0, 0, 0, 3, 1, 1, 49, 14 * 256},
        {"unpaged: every item on the page", 0, 6, 3, 0, 0, 0, 0x5A5A5A5A, 6, 6, 14, 14 * 256},
    };
    // clang-format on
    // The layout's unread bytes distinct, so that the copy shows whole.
    PlantDistinct(kLayout, kParamsSize, 51);
    Plant32(kLayout + kParInitial, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plant32(kLayout + kParRowHeight, c.rowHeight);
        Plant32(kLayout + kParTitleHeight, c.titleHeight);
        fentest::callLog.calls.clear();
        Fill(kCore, kListSize, 0x5A);
        MemoryWatch watch = WatchMemory();
        Call(ListCoreBInit_routine, {kCore, c.flags, kLayout, kRectIn}, {c.count, c.rows, c.extra});
        // Every field but the footer touch mode (and the two bytes after +213).
        constexpr u32 kNone = 0xFFFFFFFF;
        std::vector<ChangedBytes> changes = {{kCore, Bytes(kRectIn, kRectSize)},
                                             // an unpaged list reads the page count it left as it was
                                             At32(kCore + kListFlags, c.flags | (c.pages >= 10 ? kFlagTenPages : 0)),
                                             {kCore + kListParams, Bytes(kLayout, kParamsSize)},
                                             At32(kCore + kListAttributes, 0),
                                             At32(kCore + kListCursorX, 0),
                                             At32(kCore + kListRow0Y, static_cast<u32>(c.row0)),
                                             At32(kCore + kListPitch, static_cast<u32>(c.pitch)),
                                             At32(kCore + kListCursor, 0),
                                             At32(kCore + kListRowsOnPage, static_cast<u32>(c.rowsOnPage)),
                                             At32(kCore + kListRowsPerPage, static_cast<u32>(c.rowsPerPage)),
                                             At32(kCore + kListPage, 0),
                                             At32(kCore + kListPageCount, static_cast<u32>(c.pages)),
                                             At32(kCore + kListItemCount, c.count),
                                             At8(kCore + kListCursorMoved, 0),
                                             At8(kCore + kListExtraPage, c.extra),
                                             At32(kCore + kListHighlightCountdown, 0),
                                             At32(kCore + kListHighlightItem, kNone),
                                             At32(kCore + kListHighlightControls, 0),
                                             At32(kCore + kListBoxTop, kNone),
                                             At32(kCore + kListBoxBottom, kNone),
                                             At32(kCore + kListBoxLeft, kNone),
                                             At32(kCore + kListBoxRight, kNone)};
        CheckStoreWidths(watch);
        watch.ExpectChanges(changes);
        ExpectCallsTo(kStubTarget, {{}});
    }
    EXPECT_EQ(Bytes(kCore + kListParams, kParamsSize), Bytes(kLayout, kParamsSize));
    EXPECT_EQ(Bytes(kCore, kRectSize), Bytes(kRectIn, kRectSize));

    // Ten pages and more enable the ten-page jumps; the attribute table and the initial index.
    Plant32(kLayout + kParInitial, 47);
    Plant32(kLayout + kParAttributes, kAttr);
    Init(kFlagPaged | kFlagInitial | kFlagAttributes, 100, 10);
    EXPECT_EQ(Field(kListFlags), static_cast<s32>(kFlagPaged | kFlagInitial | kFlagAttributes | kFlagTenPages));
    EXPECT_EQ(Peek32(kCore + kListAttributes), kAttr);
    EXPECT_EQ(Field(kListPage), 4);
    EXPECT_EQ(Field(kListCursor), 7);
    EXPECT_EQ(Peek8(kCore + kListCursorMoved), 1u) << "the selection asks for a redraw";
    Plant32(kLayout + kParInitial, 0xFFFFFFFB); // signed and whole: the first item, not one far past the last
    Init(kFlagPaged | kFlagInitial, 100, 10);
    EXPECT_EQ(Field(kListPage), 0);
    EXPECT_EQ(Field(kListCursor), 0);
    Init(kFlagPaged, 90, 10);
    EXPECT_EQ(Field(kListFlags), static_cast<s32>(kFlagPaged)) << "nine pages";
    EXPECT_EQ(Field(kListAttributes), 0);
}

TEST_F(ListCoreBTest, AutoPitchSpreadsTheHeightOrTheRectangleOverTheRows) {
    // Height x 256 / rows per page; at or below 0 the rectangle less the row-0 offset, signed.
    struct Pitch {
        u32 height, rows, top, bottom, row0;
        u32 pitch;
    } pitches[] = {
        {112, 8, 16, 128, 0, 112 * 256 / 8},
        {1, 3, 16, 128, 12, 256 / 3},
        {0, 8, 16, 128, 12, 100 * 256 / 8},
        {static_cast<u32>(-8), 7, 16, 4, 12, static_cast<u32>(-24 * 256 / 7)}, // -877.7: -877
    };
    for (const Pitch& p : pitches) {
        SCOPED_TRACE(testing::Message() << static_cast<s32>(p.height) << " over " << p.rows);
        PlantDistinct(kCore, kListSize, 52);
        Plant32(kCore + kListRowsPerPage, p.rows);
        Plant32(kCore + kListTop, p.top);
        Plant32(kCore + kListBottom, p.bottom);
        Plant32(kCore + kListRow0Y, p.row0);
        MemoryWatch watch = WatchMemory();
        Call(ListCoreBAutoPitch_routine, {kCore, p.height});
        CheckStoreWidths(watch);
        watch.ExpectChanges({At32(kCore + kListPitch, p.pitch)});
    }
}

TEST_F(ListCoreBTest, PaginationSettlesThePageTheRowsAndTheCursor) {
    struct Case {
        const char* what;
        u32 flags, count, dividend, page, cursor, extra; // dividend: the pages' division, rounded up
        u32 pages, pageAfter, rows, cursorAfter;
    };
    // clang-format off
    const Case cases[] = {
        {"a page past the last", kFlagPaged, 25, 34, 5, 9, 0, 3, 2, 5, 4},
        {"the last page itself", kFlagPaged, 25, 34, 2, 3, 0, 3, 2, 5, 3},
        {"a middle page keeps its cursor", kFlagPaged, 25, 34, 1, 7, 0, 3, 1, 10, 7},
        {"a cursor past the page's rows", kFlagPaged, 30, 39, 0, 12, 0, 3, 0, 10, 9},
        {"the extra page: one row, cursor 0", kFlagPaged, 25, 34, 9, 6, 1, 4, 3, 1, 0},
        {"a count past a halfword", kFlagPaged, 0x10005, 0x1000E, 6553, 3, 0, 6555, 6553, 10, 3},
        {"a page word past a halfword", kFlagPaged, 25, 34, 0x10000, 2, 0, 3, 2, 5, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantDistinct(kCore, kListSize, 52);
        Plant32(kCore + kListFlags, c.flags);
        Plant32(kCore + kListItemCount, c.count);
        Plant32(kCore + kListRowsPerPage, 10);
        Plant32(kCore + kListPage, c.page);
        Plant32(kCore + kListCursor, c.cursor);
        Put8(kCore + kListExtraPage, c.extra);
        const size_t from = fentest::callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        Call(ListCoreBPaginate_routine, {kCore});
        CheckStoreWidths(watch);
        ExpectCallsTo(HookDivS32_routine, {{c.dividend, 10}}, from);
        watch.ExpectChanges({At32(kCore + kListPageCount, c.pages), At32(kCore + kListPage, c.pageAfter),
                             At32(kCore + kListRowsOnPage, c.rows), At32(kCore + kListCursor, c.cursorAfter)});
    }
    // Unpaged: nothing.
    PlantDistinct(kCore, kListSize, 53);
    Plant32(kCore + kListFlags, 0);
    CallChanging(ListCoreBPaginate_routine, {kCore}, {});
}

TEST_F(ListCoreBTest, SelectionAndTheExtraPage) {
    struct Case {
        u32 count, extra;
        s32 index, page, cursor, rows;
    };
    // clang-format off
    const Case cases[] = {
        {25, 0, 13, 1, 3, 10}, {25, 0, 24, 2, 4, 5},  {25, 0, 30, 2, 4, 5},  {25, 0, -5, 0, 0, 10},
        {25, 1, 24, 2, 4, 5},  {25, 1, 25, 3, 0, 1},  {25, 1, 99, 3, 0, 1},
        // Either side of 0, the lowest index kept.
        {25, 0, 1, 0, 1, 10},  {25, 0, 0, 0, 0, 10},  {25, 0, -1, 0, 0, 10},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " items, extra " << c.extra << ", index " << c.index);
        Core(kFlagPaged, c.count, 10, 0, 0, c.extra);
        const u32 pages = Peek32(kCore + kListPageCount);
        // The page and cursor planted with every byte set, so that a narrower store leaves one behind.
        Plant32(kCore + kListPage, 0x5A5A5A5A), Plant32(kCore + kListCursor, 0x6B6B6B6B);
        MemoryWatch watch = WatchMemory();
        Call(ListCoreBSelect_routine, {kCore, static_cast<u32>(c.index)});
        CheckStoreWidths(watch);
        watch.ExpectChanges({At32(kCore + kListPage, static_cast<u32>(c.page)),
                             At32(kCore + kListCursor, static_cast<u32>(c.cursor)),
                             At32(kCore + kListRowsOnPage, static_cast<u32>(c.rows)),
                             At32(kCore + kListPageCount, pages), At8(kCore + kListCursorMoved, 1)});
        EXPECT_EQ(CallChanging(ListCoreBOnExtraPage_routine, {kCore}, {}), c.extra && c.page == 3 ? 1u : 0u);
    }
    // A shorter list keeps the selected index where it still exists.
    Core(kFlagPaged, 25, 10, 1, 3);
    Put8(kCore + kListCursorMoved, 0);
    CallChanging(ListCoreBSetCount_routine, {kCore, 40},
                 {At32(kCore + kListItemCount, 40), At32(kCore + kListPageCount, 4), At32(kCore + kListPage, 1),
                  At32(kCore + kListRowsOnPage, 10), At32(kCore + kListCursor, 3), At8(kCore + kListCursorMoved, 1)});
    Put8(kCore + kListCursorMoved, 0);
    CallChanging(ListCoreBSetCount_routine, {kCore, 12}, // item 11, the last of 12
                 {At32(kCore + kListItemCount, 12), At32(kCore + kListPageCount, 2), At32(kCore + kListPage, 1),
                  At32(kCore + kListRowsOnPage, 2), At32(kCore + kListCursor, 1), At8(kCore + kListCursorMoved, 1)});
    EXPECT_EQ(CallChanging(ListCoreBSelectedIndex_routine, {kCore}, {}), 11u);
    EXPECT_EQ(CallChanging(ListCoreBPageFirstIndex_routine, {kCore}, {}), 10u);
    // Unpaged: the cursor stays within the rows.
    Core(0, 6, 6, 0, 0);
    Plant32(kCore + kListRowsOnPage, 6);
    for (auto [index, cursor] :
         {std::pair<u32, u32>{9, 5}, {6, 5}, {5, 5}, {2, 2}, {1, 1}, {0, 0}, {static_cast<u32>(-3), 0}}) {
        SCOPED_TRACE(static_cast<s32>(index));
        Put8(kCore + kListCursorMoved, 0x5A);
        MemoryWatch watch = WatchMemory();
        Call(ListCoreBSelect_routine, {kCore, index});
        CheckStoreWidths(watch);
        watch.ExpectChanges({At32(kCore + kListCursor, cursor), At8(kCore + kListCursorMoved, 1)});
    }
}

// The index queries multiply whole words (the unpaged init stores a caller's 32-bit count as the rows per page).
TEST_F(ListCoreBTest, IndexQueriesReadTheirWholeFields) {
    PlantDistinct(kCore, kListSize, 78);
    const u32 first = Peek32(kCore + kListRowsPerPage) * Peek32(kCore + kListPage);
    EXPECT_EQ(CallChanging(ListCoreBPageFirstIndex_routine, {kCore}, {}), first);
    EXPECT_EQ(CallChanging(ListCoreBSelectedIndex_routine, {kCore}, {}), first + Peek32(kCore + kListCursor));
}

TEST_F(ListCoreBTest, PageTurnsCursorWrapAndQueries) {
    struct Case {
        const fen::Routine* routine;
        u32 pages, page, expected;
    };
    // clang-format off
    const Case cases[] = {
        {&ListCoreBPagePrev_routine, 4, 0, 3},    {&ListCoreBPagePrev_routine, 4, 2, 1},
        {&ListCoreBPageNext_routine, 4, 3, 0},    {&ListCoreBPageNext_routine, 4, 1, 2},
        {&ListCoreBPageBack10_routine, 30, 10, 0}, {&ListCoreBPageBack10_routine, 30, 0, 0},
        {&ListCoreBPageBack10_routine, 30, 25, 15},
        {&ListCoreBPageFwd10_routine, 30, 25, 29}, {&ListCoreBPageFwd10_routine, 30, 29, 29},
        {&ListCoreBPageFwd10_routine, 30, 3, 13},
        // Page words past a halfword.
        {&ListCoreBPageNext_routine, 0x10004, 3, 4},         {&ListCoreBPageNext_routine, 0x20000, 0x1FFFF, 0},
        {&ListCoreBPagePrev_routine, 0x10004, 0, 0x10003},   {&ListCoreBPagePrev_routine, 4, 0x10002, 0x10001},
        {&ListCoreBPageFwd10_routine, 0x10000, 0xFFF0, 0xFFFA}, {&ListCoreBPageBack10_routine, 0x20000, 0x10005, 0xFFFB},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address << std::dec << " page " << c.page);
        PlantDistinct(kCore, kListSize, 52);
        Plant32(kCore + kListPageCount, c.pages);
        Plant32(kCore + kListPage, c.page);
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(*c.routine, {kCore});
        CheckStoreWidths(watch);
        watch.ExpectChanges({At32(kCore + kListPage, c.expected)});
        ExpectCallsTo(kContinuation, {{kCore}});
    }

    // The last page has 3 rows; each move asks for a redraw.
    struct Move {
        const fen::Routine* routine;
        u32 rows, cursor, after;
    } moves[] = {{&ListCoreBCursorUp_routine, 3, 0, 2},   {&ListCoreBCursorUp_routine, 3, 2, 1},
                 {&ListCoreBCursorDown_routine, 3, 2, 0}, {&ListCoreBCursorDown_routine, 3, 1, 2},
                 {&ListCoreBCursorUp_routine, 0, 3, 0},   {&ListCoreBCursorDown_routine, 0, 3, 0}}; // an empty page
    for (const Move& m : moves) {
        SCOPED_TRACE(testing::Message() << std::hex << m.routine->address << std::dec << " " << m.cursor);
        Core(kFlagPaged, 23, 5, 4, 0);
        Plant32(kCore + kListRowsOnPage, m.rows);
        Plant32(kCore + kListCursor, m.cursor);
        MemoryWatch watch = WatchMemory();
        Call(*m.routine, {kCore});
        CheckStoreWidths(watch);
        watch.ExpectChanges({At32(kCore + kListCursor, m.after), At8(kCore + kListCursorMoved, 1)});
    }

    // An empty list: page 0 with no rows (the game's code would go to page -1
    // and show the items before the first); with the extra page, that page.
    struct Empty {
        u32 extra;
        s32 pages, rows;
    };
    for (const Empty& e : {Empty{0, 0, 0}, Empty{1, 1, 1}}) {
        SCOPED_TRACE(e.extra);
        Core(kFlagPaged, 0, 5, 3, 2, e.extra);
        EXPECT_EQ(Field(kListPageCount), e.pages);
        EXPECT_EQ(Field(kListPage), 0);
        EXPECT_EQ(Field(kListRowsOnPage), e.rows);
        EXPECT_EQ(Field(kListCursor), 0);
    }

    Core(kFlagPaged, 23, 5, 0, 0);
    EXPECT_EQ(CallChanging(ListCoreHasPages_routine, {kCore}, {}), 1u);
    EXPECT_EQ(CallChanging(ListCoreHasPages_at_0203336C_routine, {kCore}, {}), 1u);
    Core(kFlagPaged, 5, 5, 0, 0);
    EXPECT_EQ(CallChanging(ListCoreHasPages_at_0203336C_routine, {kCore}, {}), 0u);
    Plant32(kCore + kListPageCount, 4);
    Plant32(kCore + kListFlags, 0);
    EXPECT_EQ(CallChanging(ListCoreHasPages_routine, {kCore}, {}), 0u);

    Plant32(kCore + kListHighlightCountdown, 2);
    Plant32(kCore + kListHighlightControls, 0x1000);
    EXPECT_EQ(CallChanging(ListCoreBMarkStep_routine, {kCore}, {At32(kCore + kListHighlightCountdown, 1)}), 1u);
    EXPECT_EQ(CallChanging(ListCoreBMarkStep_routine, {kCore},
                           {At32(kCore + kListHighlightCountdown, 0), At32(kCore + kListHighlightItem, 0xFFFFFFFF),
                            At32(kCore + kListHighlightControls, 0)}),
              0u);
    EXPECT_EQ(CallChanging(ListCoreBMarkStep_routine, {kCore}, {}), 0u);
    const std::vector<ChangedBytes> cleared = {
        At32(kCore + kListBoxTop, 0xFFFFFFFF), At32(kCore + kListBoxBottom, 0xFFFFFFFF),
        At32(kCore + kListBoxLeft, 0xFFFFFFFF), At32(kCore + kListBoxRight, 0xFFFFFFFF)};
    MemoryWatch start = WatchMemory();
    Call(ListCoreBMarkStart_routine, {kCore, 0x30});
    std::vector<ChangedBytes> started = cleared;
    started.push_back(At32(kCore + kListHighlightCountdown, 6));
    started.push_back(At32(kCore + kListHighlightControls, 0x30));
    CheckStoreWidths(start);
    start.ExpectChanges(started);
    for (u32 i = 0; i < 4; i++) Plant32(kCore + kListBoxTop + 4 * i, 3 + i);
    MemoryWatch clear = WatchMemory();
    Call(ListCoreBClearMark_routine, {kCore});
    CheckStoreWidths(clear);
    clear.ExpectChanges(cleared);

    Plant32(kCore + kListFlags, kFlagSounds);
    EXPECT_EQ(CallChanging(ListCoreBSound_routine, {kCore, 5}, {}), 1u);
    Plant32(kCore + kListFlags, 0);
    EXPECT_EQ(CallChanging(ListCoreBSound_routine, {kCore, 4}, {}), 0u);
    EXPECT_EQ(sounds, std::vector<u32>{5});
}

TEST_F(ListCoreBTest, SizingTables) {
    // Footer widths, each worked from the zones.
    struct Footer {
        u32 flags, width;
    };
    constexpr u32 kF = kFlagFooter;
    // clang-format off
    const Footer footers[] = {
        {0, 0}, {kFlagPaged | kFlagCancel, 0}, {kF, 4}, {kF | kFlagFooterY, 22}, {kF | kFlagFooterY | kFlagFooterX, 42},
        {kF | kFlagFooterX, 24}, {kF | kFlagPaged, 66}, {kF | kFlagPaged | kFlagArrows, 97}, {kF | kFlagArrows, 35},
        {kF | kFlagPagesByR, 35}, {kF | kFlagPagesByR | kFlagPaged | kFlagArrows, 35},
        {kF | kFlagFooterA, 22}, {kF | kFlagFooterA | kFlagCancel, 40},
    };
    // clang-format on
    for (const Footer& c : footers)
        EXPECT_EQ(CallChanging(ListCoreBFooterWidth_routine, {c.flags}, {}), c.width) << std::hex << c.flags;

    // Title widths: the formatted title measured, 64 more for the page indicator.
    u32 measured = 100;
    Fake(TextFormatById_routine.address, [](u32* r) { RecompWrite8(r[0], 'T'), RecompWrite8(r[0] + 1, 0); });
    Fake(Veneer265a8_routine.address, [&measured](u32* r) {
        EXPECT_EQ(RecompRead8(r[0]), 'T');
        return measured;
    });
    Plant32(0x020334A4, 0x80654321);
    Put16(kLayout + kParTitleId, 0);
    Put16(kLayout + kParTitleId + 2, 0x7E7E); // the halfword beside the id is none of it
    EXPECT_EQ(CallChanging(ListCoreBTitleWidth_routine, {kFlagTitle | kFlagPaged, kLayout}, {}), 64u);
    EXPECT_EQ(CallChanging(ListCoreBTitleWidth_routine, {kFlagTitle, kLayout}, {}), 0u);
    EXPECT_TRUE(CallsTo(TextFormatById_routine.address).empty()) << "no title text";
    Put16(kLayout + kParTitleId, 0x8345);
    EXPECT_EQ(CallChanging(ListCoreBTitleWidth_routine, {kFlagTitle, kLayout}, {}), 100u);
    EXPECT_EQ(CallChanging(ListCoreBTitleWidth_routine, {kFlagTitle | kFlagPaged, kLayout}, {}), 164u);
    EXPECT_EQ(CallChanging(ListCoreBTitleWidth_routine, {kFlagPaged, kLayout}, {}), 0u);
    ASSERT_FALSE(CallsTo(TextFormatById_routine.address).empty());
    const auto format = CallsTo(TextFormatById_routine.address).back();
    EXPECT_EQ(format.r1, 256u);
    EXPECT_EQ(format.r2, 0x8345u) << "the title id is unsigned";
    EXPECT_EQ(format.r3, 0x80654321u);
    EXPECT_EQ(format.stack[0], kLayout + kParTitleParams);
    measured = static_cast<u32>(-70);
    EXPECT_EQ(CallChanging(ListCoreBTitleWidth_routine, {kFlagTitle | kFlagPaged, kLayout}, {}), 0u)
        << "never negative";

    // Width in tiles: the widest of content, title and footer, rounded up.
    measured = 100;
    EXPECT_EQ(CallChanging(ListCoreBWidthTiles_routine, {kFlagTitle, kLayout, 40}, {}), 13u);
    EXPECT_EQ(CallChanging(ListCoreBWidthTiles_routine, {kFlagTitle, kLayout, 121}, {}), 16u);
    EXPECT_EQ(CallChanging(ListCoreBWidthTiles_routine, {kF | kFlagPaged | kFlagArrows, kLayout, 90}, {}), 13u);
    // A negative content width is the narrowest, against the title and against the footer.
    EXPECT_EQ(CallChanging(ListCoreBWidthTiles_routine, {kFlagTitle, kLayout, static_cast<u32>(-20)}, {}), 13u);
    EXPECT_EQ(CallChanging(ListCoreBWidthTiles_routine, {0, kLayout, static_cast<u32>(-20)}, {}), 0u);

    // Height in tiles, the rows per page cut to the items through their address.
    struct Height {
        u32 flags, count, rows, rowHeight, title;
        u32 tiles, rowsAfter;
    };
    constexpr u32 kCount = 0x02121600, kRows = 0x02121604;
    // clang-format off
    const Height heights[] = {
        {0, 10, 4, 0, 0, 7, 4},                          // 56 pixels
        {0, 3, 8, 0, 0, 6, 3},                           // 42 pixels
        {kFlagNoRowLimit, 3, 8, 0, 0, 14, 8},              // 112 pixels
        {kFlagRowHeight | kFlagTitle | kFlagFooter, 9, 5, 12, 20, 12, 5},  // 60 + 20 + 16 = 96
        {kFlagRowHeight | kFlagFooter, 9, 5, 13, 0, 11, 5},  // 65 + 16 = 81
        {0, 0x00010002, 5, 0, 0, 9, 5},                  // the whole count word: far more items than rows
        {0, 0xFFFFFFFF, 5, 0, 0, 0, 0xFFFFFFFF},         // a signed cut: -1 rows, -14 pixels round to 0 tiles
        {kFlagRowHeight | kFlagTitle, 9, 5, 0x0001000C, 0x00010014, (5 * 0x1000C + 0x10014 + 7) / 8, 5}, // whole words
    };
    // clang-format on
    for (const Height& c : heights) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags);
        Plant32(kLayout + kParRowHeight, c.rowHeight);
        Plant32(kLayout + kParTitleHeight, c.title);
        Plant32(kCount, c.count);
        Plant32(kRows, c.rows);
        // The rows word written back, unless the flag lifts the limit.
        EXPECT_EQ(CallChanging(ListCoreBHeightTiles_routine, {c.flags, kLayout, kCount, kRows},
                               c.flags & kFlagNoRowLimit ? std::vector<ChangedBytes>{}
                                                         : std::vector{At32(kRows, c.rowsAfter)}),
                  c.tiles);
    }
}

TEST_F(ListCoreBTest, KeyStepOnTheExtraPageAndWithBothKeys) {
    struct Case {
        const char* what;
        u32 flags, page, keys;
        u32 enabled, result;
        s32 newPage, cursor;
        u32 report;
        std::vector<u32> sounds;
    };
    constexpr u32 kF = kFlagPaged | kFlagSounds | kFlagConfirm | kFlagCancel;
    // 25 items, 10 a page and the extra page: pages 0-3, the cursor on row 1.
    // clang-format off
    const Case cases[] = {
        {"cursor keys on a normal page", kF, 1, kKeyDown, 1, 0, 1, 2, kInDown, {kSoundCursor}},
        {"cursor keys do nothing on the extra page", kF, 3, kKeyDown, 1, 0, 3, 0, kInDown, {}},
        {"page keys still work there", kF, 3, kKeyRight, 1, 1, 0, 0, kInRight, {kSoundPage}},
        {"both cursor keys: up", kF, 1, kKeyUp | kKeyDown, 1, 0, 1, 0, kInUp | kInDown, {kSoundCursor}},
        {"both page keys: back", kF, 1, kKeyLeft | kKeyRight, 1, 1, 0, 1, kInLeft | kInRight, {kSoundPage}},
        {"confirm refused without the flag", kFlagPaged, 1, kKeyA, 1, 0, 1, 1, 0, {}},
        {"input disabled", kF, 1, kKeyDown, 0, 0, 1, 1, 0, {}},
        // Paging by R: R held turns Up and Down into page keys.
        {"R and down: next page", kF | kFlagPagesByR, 1, kKeyR | kKeyDown, 1, 1, 2, 1, kInRHeld | kInDown, {kSoundPage}},
        {"R and up: previous page", kF | kFlagPagesByR, 1, kKeyR | kKeyUp, 1, 1, 0, 1, kInRHeld | kInUp, {kSoundPage}},
        {"down alone moves the cursor", kF | kFlagPagesByR, 1, kKeyDown, 1, 0, 1, 2, kInDown, {kSoundCursor}},
        {"no page keys: R and down move the cursor", kF | kFlagPagesByR | kFlagNoPageKeys, 1, kKeyR | kKeyDown, 1, 0,
         1, 2, kInRHeld | kInDown, {kSoundCursor}},
        // The list's flags go to the sampler: with the pair flag R and Down are the pair's own event.
        {"pair flag: R and down are no cursor key", kF | kFlagArrows, 1, kKeyR | kKeyDown, 1, 0, 1, 1,
         kInRHeld | kInRDown, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Core(c.flags, 25, 10, c.page, 1, 1);
        sounds.clear();
        Touch(30, 30);
        Keys(0);
        Call(ListInputSample_routine, {0, 0});
        Keys(c.keys);
        Fill(kSnapshotOut, kSnapshotSize, 0x77);
        Plant32(kReport, 0xDEADBEEF);
        const s32 page = Field(kListPage), cursor = Field(kListCursor);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ListCoreBInputStep_routine, {kCore, kReport, kSnapshotOut, c.enabled}).r0, c.result);
        // The input channel's and the snapshot's bytes are the input routines' (checked below); the
        // core's as the keys move it.
        std::vector<ChangedBytes> rows = {At32(kReport, c.report)};
        if (c.newPage != page) rows.push_back(At32(kCore + kListPage, c.newPage));
        if (c.cursor != cursor)
            rows = rows + std::vector{At32(kCore + kListCursor, c.cursor), At8(kCore + kListCursorMoved, 1)};
        CheckStoreWidths(watch);
        watch.ExpectChanges(
            watch.AsLeftWithin({{kChannel, kChannel + 68}, {kSnapshotOut, kSnapshotOut + kSnapshotSize}}) + rows);
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(Peek16(kSnapshotOut), c.enabled ? kTouchPressMask : 0u);
        if (!c.enabled) {
            EXPECT_EQ(Peek32(kSnapshotOut + 4), 0xFFFFFFFFu);
        }
    }
    // With input disabled only the mark counts down; its end returns 1.
    Core(kF, 25, 10, 0, 0);
    Plant32(kCore + kListHighlightCountdown, 1);
    EXPECT_EQ(Call(ListCoreBInputStep_routine, {kCore, 0, 0, 0}).r0, 1u);
    EXPECT_EQ(Field(kListHighlightItem), -1);
}

TEST_F(ListCoreBTest, TouchedRowsAreItemIndexes) {
    Core(kFlagPaged, 25, 10, 2, 0);
    Plant32(kCore + kListRow0Y, 4);
    Plant32(kCore + kListPitch, 12 * 256 + 128); // 12.5 pixels a row
    // Rows from y 20: row 1 spans 32 .. 43, row 2 45 .. 55, row 4 70 .. 80; 5 rows on page 2, so y 85,
    // where a sixth row would lie, is none.
    struct Case {
        u32 x, y;
        s32 index;
    };
    const Case cases[] = {{50, 32, 21}, {50, 43, 21}, {50, 44, -1}, {50, 45, 22},
                          {50, 80, 24}, {50, 81, -1}, {50, 85, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        Plant32(kCore + kListHighlightCountdown, 0);
        Touch(c.x, c.y);
        Call(TouchSnapshotGet_routine, {kSnapshotOut});
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(
            static_cast<s32>(Call(ListCoreBRowHit_routine, {kCore, kSnapshotOut, kTouchPressMask, 0}, {0, 1}).r0),
            c.index);
        if (c.index < 0) {
            CheckStoreWidths(watch);
            watch.ExpectUnchanged();
            continue;
        }
        // The box of the row, relative to the list's corner; 0 offsets span the width.
        const u32 row = static_cast<u32>(c.index) - 20;
        CheckStoreWidths(watch);
        watch.ExpectChanges({At32(kCore + kListHighlightCountdown, 6), At32(kCore + kListHighlightItem, 0xFFFFFFFF),
                             At32(kCore + kListHighlightControls, 0), At32(kCore + kListBoxTop, row * 3200 / 256 + 4),
                             At32(kCore + kListBoxBottom, (row + 1) * 3200 / 256 + 2), At32(kCore + kListBoxLeft, 0),
                             At32(kCore + kListBoxRight, 192)});
    }
    Touch(50, 45);
    Call(TouchSnapshotGet_routine, {kSnapshotOut});
    EXPECT_EQ(
        Call(ListCoreBRowHit_routine, {kCore, kSnapshotOut, kTouchPressMask, 20}, {static_cast<u32>(-20), 1}).r0,
        22u);
    EXPECT_EQ(Field(kListBoxTop), 29);
    EXPECT_EQ(Field(kListBoxBottom), 39);
    EXPECT_EQ(Field(kListBoxLeft), 20);
    EXPECT_EQ(Field(kListBoxRight), 172);
    Touch(25, 45);
    Call(TouchSnapshotGet_routine, {kSnapshotOut});
    EXPECT_EQ(
        Call(ListCoreBRowHit_routine, {kCore, kSnapshotOut, kTouchPressMask, 20}, {static_cast<u32>(-20), 1}).r0,
        0xFFFFFFFFu);
    // A flag of the snapshot's high byte (a hold began) is a touch when the caller's mask asks for it.
    Touch(50, 45);
    Call(TouchSnapshotGet_routine, {kSnapshotOut});
    Put16(kSnapshotOut, 0x2000);
    Plant32(0x02006D44, 0x2000); // the rectangle test takes it at the anchor
    EXPECT_EQ(Call(ListCoreBRowHit_routine, {kCore, kSnapshotOut, 0x2000, 0}, {0, 1}).r0, 22u);
}

TEST_F(ListCoreBTest, FooterZonesReportTurnPagesAndStartTheMark) {
    // The footer band spans y 113 .. 126; zones start at x 12.
    constexpr u32 kPagedTen = kFlagFooter | kFlagPaged | kFlagTenPages | kFlagSounds;
    constexpr u32 kNoTouch = 0xFFFF;
    struct Case {
        const char* what;
        u32 flags, x, y;
        u32 report, page;
        std::vector<u32> sounds;
    };
    // 40 pages, on page 20.
    // clang-format off
    const Case cases[] = {
        {"icon 1, last pixel", kPagedTen | kFlagFooterY, 20, 120, kInY | kInFooterY, 20, {}},
        {"icon 1, past it", kPagedTen | kFlagFooterY, 21, 120, 0, 20, {}},
        {"icon 2", kPagedTen | kFlagFooterX, 40, 113, kInX | kInFooterX, 20, {}},
        {"icon 2 absent", kPagedTen | kFlagFooterY, 40, 113, 0, 20, {}},
        {"ten back", kPagedTen, 50, 126, kInPageBack10, 10, {kSoundPage}},
        {"ten forward", kPagedTen, 75, 126, kInPageOn10, 30, {kSoundPage}},
        {"ten forward without ten-page jumps", kFlagFooter | kFlagPaged, 75, 126, 0, 20, {}},
        {"previous page", kPagedTen, 81, 119, kInPagePrev, 19, {kSoundPage}},
        {"next page", kPagedTen, 106, 119, kInPageNext, 21, {kSoundPage}},
        {"above the band", kPagedTen, 106, 112, 0, 20, {}},
        {"pair, left", kPagedTen | kFlagArrows, 112, 120, kInFirstArrow, 20, {kSoundConfirm}},
        {"pair, right", kPagedTen | kFlagArrows, 137, 120, kInSecondArrow, 20, {kSoundConfirm}},
        {"pair, left disabled", kPagedTen | kFlagArrows | kFlagNoSecondArrow, 112, 120, 0, 20, {}},
        {"no pair without its flags, left", kPagedTen, 112, 120, 0, 20, {}},
        {"no pair without its flags, right", kPagedTen, 137, 120, 0, 20, {}},
        {"pair paging the list", kFlagFooter | kFlagPaged | kFlagPagesByR | kFlagSounds, 50, 120,
         kInFirstArrow | kInRUp, 19, {kSoundPage}},
        {"pair paging, right", kFlagFooter | kFlagPaged | kFlagPagesByR | kFlagSounds, 64, 120,
         kInSecondArrow | kInRDown, 21, {kSoundPage}},
        {"cancel", kPagedTen | kFlagCancel, 197, 120, kInFooterB | kInB, 20, {}},
        {"confirm beside cancel", kPagedTen | kFlagCancel | kFlagFooterA, 168, 120, kInFooterA | kInA,
         20, {}},
        {"confirm alone", kPagedTen | kFlagFooterA, 197, 120, kInFooterA | kInA, 20, {}},
        {"no footer", kFlagPaged | kFlagCancel, 197, 120, 0, 20, {}},
        {"no press", kPagedTen | kFlagCancel, kNoTouch, 0, 0, 20, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Core(c.flags, 400, 10, 20, 0);
        sounds.clear();
        fentest::callLog.calls.clear();
        if (c.x == kNoTouch)
            Release();
        else
            Touch(c.x, c.y);
        Call(TouchSnapshotGet_routine, {kSnapshotOut});
        Plant32(kReport, 0);
        MemoryWatch watch = WatchMemory();
        const u32 hit = Call(ListCoreBFooterTouch_routine, {kCore, kReport, kSnapshotOut}).r0;
        // A zone hit: its bits reported, the page turned (the re-paging is the continuation's), the
        // mark started on the zone with no box.
        std::vector<ChangedBytes> rows;
        if (c.report)
            rows = {At32(kReport, c.report),
                    At32(kCore + kListHighlightCountdown, 6),
                    At32(kCore + kListHighlightControls, c.report),
                    At32(kCore + kListBoxTop, 0xFFFFFFFF),
                    At32(kCore + kListBoxBottom, 0xFFFFFFFF),
                    At32(kCore + kListBoxLeft, 0xFFFFFFFF),
                    At32(kCore + kListBoxRight, 0xFFFFFFFF)};
        if (c.page != 20) rows.push_back(At32(kCore + kListPage, c.page));
        CheckStoreWidths(watch);
        watch.ExpectChanges(rows);
        EXPECT_EQ(hit, c.report ? 1u : 0u);
        EXPECT_EQ(sounds, c.sounds);
        // A press on a footer asks the widths of the icons it has: glyph 18, glyph 19.
        std::vector<fentest::ArgList> glyphs;
        if ((c.flags & kFlagFooter) && c.x != kNoTouch) {
            if (c.flags & kFlagFooterY) glyphs.push_back({18});
            if (c.flags & kFlagFooterX) glyphs.push_back({19});
        }
        ExpectCallsTo(TextSmallGlyphWidth_routine, glyphs);
    }
    // Keys already in the word start the mark without a footer.
    Core(kFlagPaged, 400, 10, 20, 0);
    Plant32(kReport, kInUp);
    EXPECT_EQ(Call(ListCoreBFooterTouch_routine, {kCore, kReport, kSnapshotOut}).r0, 1u);
    EXPECT_EQ(Field(kListHighlightControls), static_cast<s32>(kInUp));
}

TEST_F(ListCoreBTest, ConfirmTestAndHooks) {
    for (u32 i = 0; i < 128; i++) Put8(kAttr + i, i == 127 || i % 3 == 1 ? 1 : 0);
    struct Case {
        u32 flags, page, cursor, extra, result;
    };
    constexpr u32 kT = kFlagConfirm | kFlagAttributes | kFlagPaged;
    // 25 items, 10 a page; attribute bit 0 on items 1, 4, 7 ... and on byte 127.
    // clang-format off
    const Case cases[] = {
        {kFlagConfirm, 0, 1, 0, 1}, {kFlagPaged, 0, 0, 0, 0}, {kFlagConfirm | kFlagRefuseConfirm, 0, 0, 0, 0},
        {kT, 0, 0, 0, 1}, {kT, 0, 1, 0, 0}, {kT, 1, 2, 0, 1}, {kT, 1, 3, 0, 0},
        {kT, 3, 0, 1, 0}, {kT, 2, 0, 1, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        Core(c.flags, 25, 10, c.page, c.cursor, c.extra);
        Plant32(kCore + kListAttributes, kAttr);
        EXPECT_EQ(CallChanging(ListCoreBCanConfirm_routine, {kCore}, {}), c.result)
            << std::hex << c.flags << std::dec << " page " << c.page << " cursor " << c.cursor;
    }
    // Byte 127 alone decides the extra page: clear there, set at the cursor's index (31) and at 1.
    Put8(kAttr + 127, 0);
    Core(kT, 25, 10, 3, 1, 1);
    Plant32(kCore + kListAttributes, kAttr);
    EXPECT_EQ(CallChanging(ListCoreBCanConfirm_routine, {kCore}, {}), 1u);

    Spy(kHook1);
    Spy(kHook2);
    struct Hooks {
        u32 flags, report, routine1, routine2, ran;
        size_t calls1, calls2;
    };
    // clang-format off
    const Hooks hooks[] = {
        {kFlagX | kFlagY, kInX, kHook1, kHook2, 1, 1, 0},
        {kFlagX | kFlagY, kInY, kHook1, kHook2, 1, 0, 1},
        {kFlagX | kFlagY, kInX | kInY, kHook1, kHook2, 1, 1, 1},
        {kFlagY, kInX | kInY, kHook1, kHook2, 1, 0, 1},
        {kFlagX | kFlagY, kInX, 0, kHook2, 0, 0, 0},
        {kFlagX | kFlagY, kInA, kHook1, kHook2, 0, 0, 0},
        {kFlagX, kInX | kInY, kHook1, kHook2, 1, 1, 0},
        {kFlagX | kFlagY, kInY, kHook1, 0, 0, 0, 0},
        {0, kInX | kInY, kHook1, kHook2, 0, 0, 0},
    };
    // clang-format on
    for (const Hooks& h : hooks) {
        Fill(kCore, kListSize, 0);
        Plant32(kCore + kListFlags, h.flags);
        Plant32(kCore + kListParams + kParXHook, h.routine1);
        Plant32(kCore + kListParams + kParXHookArg, 0x81230111);
        Plant32(kCore + kListParams + kParYHook, h.routine2);
        Plant32(kCore + kListParams + kParYHookArg, 0x04560222);
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ListCoreBRunHooks_routine, {kCore, h.report, 17, 0x99}).r0, h.ran);
        CheckStoreWidths(watch);
        watch.ExpectUnchanged();
        std::vector<fentest::CallRow> ran;
        if (h.calls1) ran.push_back({kHook1, {0x81230111, 17, 0x99}});
        if (h.calls2) ran.push_back({kHook2, {0x04560222, 17, 0x99}});
        ExpectCallList(ran);
    }
}

} // namespace
} // namespace list_core_b_test
