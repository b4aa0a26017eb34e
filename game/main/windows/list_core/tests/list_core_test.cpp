// The list core's helpers on a planted record: list events from key sequences
// through the real input routines, the sound gate, paging and cursor tables,
// marks, touch rows on row boundaries, and the limited input step.
#include "game/main/windows/tests/kinds_fixture.h"
#include "game/main/windows/tests/list_widths.h"

namespace list_core_test {
namespace {
using namespace winkindstest;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kCore = 0x02120000, kSnapshotOut = 0x02121000, kEventsOut = 0x02121100, kRect = 0x02121200;
constexpr u32 kContinuation = 0x02130000, kStubTarget = 0x02130100;
constexpr u32 kTouchMask = kTouchPressMask;

class ListCoreTest : public KindsTest {
protected:
    void SetUp() override {
        KindsTest::SetUp();
        PlantInput();
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        for (u32 pool : {0x02032808u, 0x02032828u, 0x02032860u, 0x02032890u}) Plant32(pool, kContinuation);
        Spy(kContinuation);
        Fill(kCore, kListSize, 0);
    }
    // A list core at kCore: rectangle (top 16, bottom 128, left 8, right 200) and paging fields.
    // The other fields hold distinct bytes: a store to a neighbour, or of a 0 the
    // routine must make, shows.
    void Core(u32 flags, u32 count, u32 rowsPerPage, u32 page = 0, u32 cursor = 0) {
        PlantDistinct(kCore, kListSize, 40);
        Plant32(kCore + kListTop, 16);
        Plant32(kCore + kListBottom, 128);
        Plant32(kCore + kListLeft, 8);
        Plant32(kCore + kListRight, 200);
        Plant32(kCore + kListFlags, flags);
        Plant32(kCore + kListItemCount, count);
        Plant32(kCore + kListRowsPerPage, rowsPerPage);
        Plant32(kCore + kListPage, page);
        Plant32(kCore + kListCursor, cursor);
        Plant32(kCore + kListHighlightItem, 0x1234);
    }
    s32 Field(u32 off) { return static_cast<s32>(Peek32(kCore + off)); }
    void CheckStoreWidths(MemoryWatch& watch) override { wintest::ExpectListCoreWidths(watch, kCore); }
    u32 Sample(u32 flags, u32 snapshot = 0) { return Call(ListInputSample_routine, {snapshot, flags}).r0; }
    // The same, whole: the input channel's bytes are the input routines' own, the snapshot's as copied
    // (read back by the caller); nothing else.
    u32 WatchedSample(u32 flags, u32 snapshot) {
        MemoryWatch watch = WatchMemory();
        const u32 events = Sample(flags, snapshot);
        std::vector<std::pair<u32, u32>> ranges = {{kChannel, kChannel + 68}};
        if (snapshot) ranges.push_back({snapshot, snapshot + kSnapshotSize});
        CheckStoreWidths(watch);
        watch.ExpectChanges(watch.AsLeftWithin(ranges));
        return events;
    }
};

TEST_F(ListCoreTest, InputSampleTurnsKeySequencesIntoListEvents) {
    struct Case {
        const char* what;
        std::vector<u32> frames; // keys held, one frame each; events of the last
        u32 flags, events;
    };
    // clang-format off
    const Case cases[] = {
        {"A while Down is held: the press, no direction", {kKeyDown, kKeyDown | kKeyA}, 0, kInA},
        {"L pressed with R held", {kKeyR, kKeyR | kKeyL}, 0, kInL | kInLWithR | kInLHeld | kInRHeld},
        {"R and Up, pair flag clear", {kKeyR | kKeyUp}, 0, kInUp | kInRHeld},
        {"R and Up, pair flag set", {kKeyR | kKeyUp}, kFlagArrows, kInRUp | kInRHeld},
        {"R and Down, pair flag set", {kKeyR | kKeyDown}, kFlagArrows, kInRDown | kInRHeld},
        {"Up and Down together", {kKeyUp | kKeyDown}, 0, kInUp | kInDown},
        {"Left and Right", {kKeyLeft | kKeyRight}, 0, kInLeft | kInRight},
        {"X, Y, Start, Select", {kKeyX | kKeyY | kKeyStart | kKeySelect}, 0, kInX | kInY | kInStart | kInSelect},
        {"B, held: only once", {kKeyB, kKeyB}, 0, 0},
        {"Down held: repeats after the first delay only", {kKeyDown, kKeyDown}, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Keys(0);
        Sample(c.flags);
        u32 events = 0;
        for (u32 held : c.frames) {
            Keys(held);
            events = WatchedSample(c.flags, 0);
        }
        EXPECT_EQ(events, c.events);
    }
    // A press resets the direction repeat: Down held on does not repeat 30 frames on.
    Keys(0);
    Sample(0);
    Keys(kKeyDown);
    EXPECT_EQ(Sample(0), kInDown);
    Keys(kKeyDown | kKeyA);
    EXPECT_EQ(Sample(0), kInA);
    EXPECT_EQ(Peek8(kChannel + 53), 1u) << "repeat locked";
    for (int f = 0; f < 40; f++) {
        Keys(kKeyDown);
        EXPECT_EQ(Sample(0), 0u) << f;
    }
}

TEST_F(ListCoreTest, InputSampleTakesTheTouchSnapshotOnlyWhenAsked) {
    // The snapshot routines store aligned, so only their logged r0 shows the address they were given.
    Through(TouchSnapshotGet_routine.address, &TouchSnapshotGet);
    Through(TouchSnapshotClear_routine.address, &TouchSnapshotClear);
    Touch(40, 60);
    Fill(kSnapshotOut, kSnapshotSize, 0x77);
    Keys(0);
    WatchedSample(0, kSnapshotOut);
    EXPECT_EQ(Peek16(kSnapshotOut), kTouchPressMask);
    EXPECT_EQ(Peek32(kSnapshotOut + 4), 40u);
    EXPECT_EQ(Peek32(kSnapshotOut + 8), 60u);
    ExpectCallsTo(TouchSnapshotGet_routine.address, {{kSnapshotOut}});
    Returns(GlobalFlagIsSet_routine.address, 0);
    WatchedSample(0, kSnapshotOut);
    EXPECT_EQ(Peek16(kSnapshotOut), 0u);
    EXPECT_EQ(Peek32(kSnapshotOut + 4), 0xFFFFFFFFu) << "cleared while the flag is off";
    ExpectCallsTo(TouchSnapshotClear_routine.address, {{kSnapshotOut}});
    fentest::callLog.calls.clear();
    WatchedSample(0, 0);
    EXPECT_TRUE(CallsTo(GlobalFlagIsSet_routine.address).empty()) << "no snapshot: no touch state read";
}

TEST_F(ListCoreTest, SoundGate) {
    fentest::callLog.calls.clear();
    EXPECT_EQ(CallChanging(ListFlagsPlaySound_routine, {kFlagSounds | kFlagPaged, 4}, {}), 1u);
    EXPECT_EQ(CallChanging(ListFlagsPlaySound_routine, {~kFlagSounds, 3}, {}), 0u);
    EXPECT_EQ(sounds, std::vector<u32>{4});
    ExpectCallList({{SndPlayFromIdTable_routine.address, {4}}}); // (sound id); sounds off: nothing
}

TEST_F(ListCoreTest, PageTurnsWrapOrStopAndContinueWithTheCore) {
    struct Case {
        const fen::Routine* routine;
        u32 pages, page, expected;
    };
    // clang-format off
    const Case cases[] = {
        {&ListCorePagePrev_routine, 5, 0, 4},   {&ListCorePagePrev_routine, 5, 2, 1},
        {&ListCorePagePrev_routine, 5, 4, 3},
        {&ListCorePageNext_routine, 5, 0, 1},   {&ListCorePageNext_routine, 5, 2, 3},
        {&ListCorePageNext_routine, 5, 4, 0},   {&ListCorePageNext_routine, 1, 0, 0},
        {&ListCorePageBack10_routine, 25, 0, 24}, {&ListCorePageBack10_routine, 25, 5, 0},
        {&ListCorePageBack10_routine, 25, 14, 4}, {&ListCorePageBack10_routine, 25, 24, 14},
        {&ListCorePageBack10_routine, 25, 10, 0}, {&ListCorePageBack10_routine, 8, 7, 0},
        {&ListCorePageFwd10_routine, 3, 1, 2},  {&ListCorePageFwd10_routine, 3, 2, 0},
        {&ListCorePageFwd10_routine, 3, 0, 2},  {&ListCorePageFwd10_routine, 25, 0, 10},
        {&ListCorePageFwd10_routine, 25, 20, 24}, {&ListCorePageFwd10_routine, 25, 24, 0},
        // Pages past a halfword, and a page below zero (signed words, compared as such).
        {&ListCorePagePrev_routine, 0x10005, 0x10002, 0x10001}, {&ListCorePagePrev_routine, 5, 0xFFFFFFFF, 4},
        {&ListCorePageNext_routine, 0x10005, 0x10002, 0x10003}, {&ListCorePageNext_routine, 5, 0xFFFFFFFF, 0},
        {&ListCorePageBack10_routine, 0x10005, 0x10002, 0xFFF8}, {&ListCorePageBack10_routine, 25, 0xFFFFFFFF, 24},
        {&ListCorePageFwd10_routine, 0x10005, 0x10002, 0x10004}, {&ListCorePageFwd10_routine, 25, 0xFFFFFFFF, 9},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address << std::dec << " " << c.page << "/"
                                        << c.pages);
        Core(kFlagPaged, 100, 4, c.page, 3);
        Plant32(kCore + kListPageCount, c.pages);
        Plant32(kCore + kListRowsOnPage, 4);
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(*c.routine, {kCore});
        // Only the page word: the cursor and the rows are left to the continuation.
        CheckStoreWidths(watch);
        watch.ExpectChanges({At32(kCore + kListPage, c.expected)});
        ExpectCallsTo(kContinuation, {{kCore}});
        EXPECT_EQ(CallsTo(kContinuation).at(0).lr, fentest::kTestReturn) << "a tail call";
    }
}

TEST_F(ListCoreTest, PaginateAndPitch) {
    struct Case {
        u32 flags, count, rowsPerPage, page, cursor;
        s32 pages, pageAfter, rows, cursorAfter;
    };
    // clang-format off
    const Case cases[] = {
        {kFlagPaged, 23, 5, 4, 4, 5, 4, 3, 2},
        {kFlagPaged, 23, 5, 9, 1, 5, 4, 3, 1},   // clamped to the last page
        {kFlagPaged, 23, 5, 3, 4, 5, 3, 5, 4},   // page 3 of 5: not the last
        {kFlagPaged, 23, 5, 1, 4, 5, 1, 5, 4},
        {kFlagPaged, 25, 5, 4, 4, 5, 4, 5, 4},   // the last page full
        {kFlagPaged, 26, 5, 5, 0, 6, 5, 1, 0},   // one row on the last page
        // Counts and pages past a halfword: whole words.
        {kFlagPaged, 0x10017, 5, 4, 4, 13112, 4, 5, 4},
        {kFlagPaged, 0x10017, 5, 0x10003, 4, 13112, 13111, 4, 3},
        // An empty list: no rows on page 0, the cursor on row 0 (the game's code
        // would go to page -1 and show the five items before the first).
        {kFlagPaged, 0, 5, 0, 2, 0, 0, 0, 0},
        {kFlagPaged, 0, 5, 3, 2, 0, 0, 0, 0},
        {kFlagPaged, 0, 5, 0xFFFFFFFF, 2, 0, 0, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " items, page " << c.page << " cursor " << c.cursor);
        Core(c.flags, c.count, c.rowsPerPage, c.page, c.cursor);
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(ListCorePaginate_routine, {kCore});
        CheckStoreWidths(watch);
        watch.ExpectChanges({At32(kCore + kListPageCount, c.pages), At32(kCore + kListPage, c.pageAfter),
                             At32(kCore + kListRowsOnPage, c.rows), At32(kCore + kListCursor, c.cursorAfter)});
        ExpectCallsTo(HookDivS32_routine, {{c.count + c.rowsPerPage - 1, c.rowsPerPage}});
    }
    Core(~kFlagPaged, 23, 5, 4, 4); // every other flag set
    MemoryWatch unpaged = WatchMemory();
    Call(ListCorePaginate_routine, {kCore});
    CheckStoreWidths(unpaged);
    unpaged.ExpectUnchanged(); // an unpaged list is left alone

    // Height x 256 / rows, else the rectangle less the row-0 offset; signed, toward zero.
    struct Pitch {
        u32 height, rows, top, bottom, row0;
        u32 pitch;
    } pitches[] = {
        {112, 8, 16, 128, 0, 3584},
        {0, 8, 16, 128, 12, 100 * 256 / 8},
        {0, 7, 16, 4, 12, static_cast<u32>(-24 * 256 / 7)},    // -877.7: -877
        {static_cast<u32>(-8), 8, 16, 128, 12, 100 * 256 / 8}, // a height at or below 0 is not used
        {112, 0, 16, 128, 0, 0},                               // no rows: the division routine's 0
    };
    for (const Pitch& p : pitches) {
        SCOPED_TRACE(testing::Message() << p.height << " over " << p.rows);
        Core(kFlagPaged, 20, p.rows);
        Plant32(kCore + kListTop, p.top);
        Plant32(kCore + kListBottom, p.bottom);
        Plant32(kCore + kListRow0Y, p.row0);
        MemoryWatch watch = WatchMemory();
        Call(ListCoreAutoPitch_routine, {kCore, p.height});
        CheckStoreWidths(watch);
        watch.ExpectChanges({At32(kCore + kListPitch, p.pitch)});
    }

    Core(kFlagPaged, 20, 8, 3, 2);
    MemoryWatch reset = WatchMemory();
    Call(ListCoreResetCount_routine, {kCore, 9, 3});
    reset.ExpectStores({{kCore + kListItemCount, 4, 9},
                        {kCore + kListRowsPerPage, 4, 3},
                        {kCore + kListCursor, 4, 0},
                        {kCore + kListPage, 4, 0}});
    Plant32(kCore + kListPageCount, 7);
    EXPECT_EQ(CallChanging(ListCorePageCount_routine, {kCore}, {}), 7u);
}

TEST_F(ListCoreTest, CursorMovesWrapOrClamp) {
    struct Case {
        const fen::Routine* routine;
        u32 rows, cursor, limit, expected;
    };
    // clang-format off
    const Case cases[] = {
        {&ListCoreCursorDownWrap_routine, 3, 2, 0, 0}, {&ListCoreCursorDownWrap_routine, 3, 0, 0, 1},
        {&ListCoreCursorDownWrap_routine, 0, 2, 0, 0},
        {&ListCoreCursorUpWrap_routine, 3, 0, 0, 2},   {&ListCoreCursorUpWrap_routine, 3, 2, 0, 1},
        {&ListCoreCursorUpWrap_routine, 0, 1, 0, 0},
        {&ListCoreCursorUpClamp_routine, 3, 0, 5, 0},  {&ListCoreCursorUpClamp_routine, 3, 3, 5, 2},
        {&ListCoreCursorUpClamp_routine, 3, 3, 0, 0},   {&ListCoreCursorUpClamp_routine, 3, 3, 1, 2},
        {&ListCoreCursorUpClamp_routine, 3, 3, 4, 2},
        {&ListCoreCursorDownClamp_routine, 3, 4, 5, 4}, {&ListCoreCursorDownClamp_routine, 3, 1, 5, 2},
        {&ListCoreCursorDownClamp_routine, 3, 1, 0, 0}, {&ListCoreCursorDownClamp_routine, 3, 0, 2, 1},
        // Rows on the page and limits are signed: negative ones count as none.
        {&ListCoreCursorDownWrap_routine, 0xFFFFFFFF, 2, 0, 0}, {&ListCoreCursorUpWrap_routine, 0x80000000, 1, 0, 0},
        {&ListCoreCursorUpClamp_routine, 3, 3, 0xFFFFFFFF, 0}, {&ListCoreCursorDownClamp_routine, 3, 1, 0x80000000, 0},
        // Cursor words past a halfword.
        {&ListCoreCursorUpClamp_routine, 3, 0x10000, 5, 0xFFFF}, {&ListCoreCursorDownClamp_routine, 3, 0x10000, 0x20000, 0x10001},
        {&ListCoreCursorUpClamp_routine, 3, 0x10003, 0, 0},      {&ListCoreCursorDownClamp_routine, 3, 0x10003, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address << std::dec << " cursor " << c.cursor);
        Core(kFlagPaged, 10, 4, 0, c.cursor);
        Plant32(kCore + kListRowsOnPage, c.rows);
        MemoryWatch watch = WatchMemory();
        Call(*c.routine, {kCore, c.limit});
        // A move request even when nothing moves; the cursor stored as the word it is.
        CheckStoreWidths(watch);
        watch.ExpectChanges({At32(kCore + kListCursor, c.expected), At8(kCore + kListCursorMoved, 1)});
        watch.ExpectStores({{kCore + kListCursorMoved, 1, 1}, {kCore + kListCursor, 4, c.expected}});
    }

    Core(kFlagPaged, 10, 4);
    Plant32(kCore + kListRowsOnPage, 3);
    // Past the row count: the page's last row (not the count's); index 0 of no rows is past them too.
    for (auto [index, count, expected] :
         {std::tuple{-4, 3, 0}, {-1, 3, 0}, {0, 3, 0}, {1, 3, 1}, {2, 3, 2}, {3, 3, 2}, {9, 7, 2}, {0, 0, 2}}) {
        SCOPED_TRACE(index);
        Put8(kCore + kListCursorMoved, 0x5A);
        MemoryWatch watch = WatchMemory();
        Call(ListCoreCursorFromTouch_routine, {kCore, static_cast<u32>(index), static_cast<u32>(count)});
        CheckStoreWidths(watch);
        watch.ExpectChanges(
            {At32(kCore + kListCursor, static_cast<u32>(expected)), At8(kCore + kListCursorMoved, 1)});
        watch.ExpectStores({{kCore + kListCursorMoved, 1, 1}, {kCore + kListCursor, 4, static_cast<u32>(expected)}});
    }
    // The page's rows are a whole word.
    Plant32(kCore + kListRowsOnPage, 0x10003);
    MemoryWatch rows = WatchMemory();
    Call(ListCoreCursorFromTouch_routine, {kCore, 9, 7});
    CheckStoreWidths(rows);
    rows.ExpectChanges({At32(kCore + kListCursor, 0x10002), At8(kCore + kListCursorMoved, 1)});
}

TEST_F(ListCoreTest, MarksStartWithOrWithoutAnArea) {
    auto box = [](u32 top, u32 bottom, u32 left, u32 right) {
        return std::vector<ChangedBytes>{At32(kCore + kListBoxTop, top), At32(kCore + kListBoxBottom, bottom),
                                         At32(kCore + kListBoxLeft, left), At32(kCore + kListBoxRight, right)};
    };
    auto with = [](std::vector<ChangedBytes> a, std::initializer_list<ChangedBytes> b) {
        a.insert(a.end(), b);
        return a;
    };
    constexpr u32 kNone = 0xFFFFFFFF;
    Core(0, 0, 0);
    MemoryWatch start = WatchMemory();
    Call(ListCoreMarkStart_routine, {kCore, 0x20002});
    // The highlighted item is left as it was.
    CheckStoreWidths(start);
    start.ExpectChanges(with(box(kNone, kNone, kNone, kNone), {At32(kCore + kListHighlightCountdown, 6),
                                                               At32(kCore + kListHighlightControls, 0x20002)}));

    Core(0, 0, 0);
    for (u32 i = 0; i < 4; i++) Plant32(kRect + 4 * i, std::vector<u32>{30, 43, 3, 90}[i]);
    MemoryWatch rect = WatchMemory();
    Call(ListCoreMarkRect_routine, {kCore, kRect});
    const std::initializer_list<ChangedBytes> mark = {At32(kCore + kListHighlightCountdown, 6),
                                                      At32(kCore + kListHighlightItem, kNone),
                                                      At32(kCore + kListHighlightControls, 0)};
    CheckStoreWidths(rect);
    rect.ExpectChanges(with(box(14, 27, static_cast<u32>(-5), 82), mark)); // left of the list: negative
    Core(0, 0, 0);
    MemoryWatch none = WatchMemory();
    Call(ListCoreMarkRect_routine, {kCore, 0});
    CheckStoreWidths(none);
    none.ExpectChanges(with(box(kNone, kNone, kNone, kNone), mark));
}

TEST_F(ListCoreTest, TouchRowsCoverTheirBandsUpToTwoLinesAboveTheNextRow) {
    // Rows of 14 pixels from y 16 + 4: row i spans 20 + 14 i .. 32 + 14 i.
    struct Case {
        u32 x, y;
        s32 xOffset, width;
        u32 count;
        s32 row;
    };
    // clang-format off
    const Case cases[] = {
        {50, 20, 0, 0, 3, 0},  {50, 32, 0, 0, 3, 0},  {50, 33, 0, 0, 3, -1},
        {50, 34, 0, 0, 3, 1},  {50, 60, 0, 0, 3, 2},  {50, 62, 0, 0, 3, -1},   // past the third row
        {8, 40, 0, 0, 3, 1},   {200, 40, 0, 0, 3, 1}, {201, 40, 0, 0, 3, -1},  // full width
        {20, 40, 12, 0, 3, 1}, {19, 40, 12, 0, 3, -1},                           // from left + 12
        {190, 40, -10, 0, 3, 1}, {189, 40, -10, 0, 3, -1},                       // from right - 10
        {60, 40, 0, 52, 3, 1}, {61, 40, 0, 52, 3, -1},                           // to left + 52
        {190, 40, 0, -10, 3, 1}, {191, 40, 0, -10, 3, -1},                       // to right - 10
        {9, 40, 0, 1, 3, 1},    {10, 40, 0, 1, 3, -1},                           // to left + 1
        {199, 40, -1, 0, 3, 1}, {198, 40, -1, 0, 3, -1},                         // from right - 1
        {50, 20, 0, 0, 0, -1},                                                     // no rows
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ") offset " << c.xOffset << " width "
                                        << c.width);
        Core(0, 0, 0);
        Plant32(kCore + kListRow0Y, 4);
        Touch(c.x, c.y);
        Call(TouchSnapshotGet_routine, {kSnapshotOut});
        MemoryWatch watch = WatchMemory();
        const u32 row = Call(ListCoreRowHitEx_routine, {kCore, kSnapshotOut, kTouchMask, static_cast<u32>(c.xOffset)},
                             {static_cast<u32>(c.width), 1, c.count, 14})
                            .r0;
        EXPECT_EQ(static_cast<s32>(row), c.row);
        if (c.row >= 0) {
            const s32 left = c.xOffset >= 0 ? c.xOffset : 192 + c.xOffset;
            const s32 right = c.width > 0 ? c.width : 192 + c.width;
            CheckStoreWidths(watch);
            watch.ExpectChanges(
                {At32(kCore + kListHighlightCountdown, 6), At32(kCore + kListHighlightItem, 0xFFFFFFFF),
                 At32(kCore + kListHighlightControls, 0), At32(kCore + kListBoxTop, 4 + 14 * c.row),
                 At32(kCore + kListBoxBottom, 16 + 14 * c.row), At32(kCore + kListBoxLeft, static_cast<u32>(left)),
                 At32(kCore + kListBoxRight, static_cast<u32>(right))});
        } else {
            CheckStoreWidths(watch);
            watch.ExpectUnchanged();
        }
    }
    // A mask the snapshot does not share, and the mark byte 0.
    Core(0, 0, 0);
    Plant32(kCore + kListRow0Y, 0);
    Touch(50, 20);
    Call(TouchSnapshotGet_routine, {kSnapshotOut});
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(ListCoreRowHitEx_routine, {kCore, kSnapshotOut, 0x4, 0}, {0, 1, 3, 14}).r0, 0xFFFFFFFFu);
    EXPECT_EQ(Call(ListCoreRowHitEx_routine, {kCore, kSnapshotOut, kTouchMask, 0}, {0, 0, 3, 14}).r0, 0u);
    CheckStoreWidths(watch);
    watch.ExpectUnchanged(); // no mark without the mark byte
    // The rows test the caller's mask alone: a snapshot bit it leaves out hits nothing, even one the
    // touch globals' mask takes.
    Plant32(0x02006D44, 0x1); // the rectangle test's first mask: not the caller's bit
    Core(0, 0, 0);
    Plant32(kCore + kListRow0Y, 4);
    Touch(50, 20);
    Call(TouchSnapshotGet_routine, {kSnapshotOut});
    Put16(kSnapshotOut, kTouchMask | 0x1);
    MemoryWatch masked = WatchMemory();
    EXPECT_EQ(Call(ListCoreRowHitEx_routine, {kCore, kSnapshotOut, kTouchMask, 0}, {0, 1, 3, 14}).r0, 0xFFFFFFFFu);
    CheckStoreWidths(masked);
    masked.ExpectUnchanged();
    // A flag of the snapshot's high byte (a hold began) is a touch when the caller's mask asks for it.
    Plant32(0x02006D44, 0x2000); // and the rectangle test takes it at the anchor
    Put16(kSnapshotOut, 0x2000);
    EXPECT_EQ(Call(ListCoreRowHitEx_routine, {kCore, kSnapshotOut, 0x2000, 0}, {0, 0, 3, 14}).r0, 0u);
}

TEST_F(ListCoreTest, LimitedInputStepFrameByFrame) {
    struct Case {
        const char* what;
        u32 flags, cursor, keys;
        u32 enabled = 1;
        u32 result, events, page, newCursor;
        std::vector<u32> sounds;
    };
    constexpr u32 kBoth = kFlagConfirm | kFlagCancel | kFlagSounds | kFlagPaged | kFlagTenPages;
    // clang-format off
    const Case cases[] = {
        {"Up on row 0 stays silent", kBoth, 0, kKeyUp, 1, 0, kInUp, 3, 0, {}},
        {"Down on the limit's last row stays", kBoth, 4, kKeyDown, 1, 0, kInDown, 3, 4, {}},
        {"Down moves the cursor", kBoth, 1, kKeyDown, 1, 0, kInDown, 3, 2, {kSoundCursor}},
        {"Up and Down: Up wins", kBoth, 2, kKeyUp | kKeyDown, 1, 0, kInUp | kInDown, 3, 1, {kSoundCursor}},
        {"Left turns the page", kBoth, 2, kKeyLeft, 1, 1, kInLeft, 2, 2, {kSoundPage}},
        {"Left with Up: the page sound alone", kBoth, 2, kKeyLeft | kKeyUp, 1, 1, kInLeft | kInUp, 2, 1, {kSoundPage}},
        {"R and Right: ten pages", kBoth, 0, kKeyR | kKeyRight, 1, 1, kInRight | kInRHeld, 13, 0, {kSoundPage}},
        {"no page keys", kBoth | kFlagNoPageKeys, 0, kKeyRight, 1, 0, kInRight, 3, 0, {}},
        {"no cursor keys", kBoth | kFlagNoCursorKeys, 1, kKeyDown, 1, 0, kInDown, 3, 1, {}},
        {"R and Down turn the page with alternative paging", kBoth | kFlagPagesByR, 1, kKeyR | kKeyDown, 1, 1,
         kInDown | kInRHeld, 4, 1, {kSoundPage}},
        {"R and Up turn the page back with alternative paging", kBoth | kFlagPagesByR, 1, kKeyR | kKeyUp, 1, 1,
         kInUp | kInRHeld, 2, 1, {kSoundPage}},
        {"R and Down move the cursor without it", kBoth, 1, kKeyR | kKeyDown, 1, 0, kInDown | kInRHeld, 3, 2,
         {kSoundCursor}},
        {"A without the confirm flag", kFlagCancel, 0, kKeyA, 1, 0, 0, 3, 0, {}},
        {"B without the cancel flag", kFlagConfirm, 0, kKeyB, 1, 0, 0, 3, 0, {}},
        {"A accepted", kBoth, 0, kKeyA, 1, 0, kInA, 3, 0, {}},
        {"input disabled", kBoth, 1, kKeyDown, 0, 0, 0, 3, 1, {}},
    };
    // clang-format on
    // The page turns' continuation re-paginates as the game's does.
    Fake(kContinuation, [](u32*) {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Core(c.flags, 80, 5, 3, c.cursor);
        Plant32(kCore + kListPageCount, 16);
        Plant32(kCore + kListRowsOnPage, 5);
        sounds.clear();
        Touch(50, 50);
        Keys(0);
        Sample(0);
        Keys(c.keys);
        Fill(kSnapshotOut, kSnapshotSize, 0x77);
        Plant32(kEventsOut, 0xDEADBEEF);
        MemoryWatch watch = WatchMemory();
        const u32 r = Call(ListCoreInputStepLimit_routine, {kCore, kEventsOut, kSnapshotOut, c.enabled}, {5}).r0;
        EXPECT_EQ(r, c.result);
        // The channel's and the snapshot's bytes are the input routines' (the snapshot read below); the
        // events and the core as the keys move it.
        std::vector<ChangedBytes> rows = {At32(kEventsOut, c.events)};
        if (c.page != 3) rows.push_back(At32(kCore + kListPage, c.page));
        // Up or Down taken as a cursor key runs the clamp, which marks the cursor moved even where it stays.
        const bool clamped = c.enabled && (c.keys & (kKeyUp | kKeyDown)) && !(c.flags & kFlagNoCursorKeys) &&
                             !((c.flags & kFlagPagesByR) && (c.keys & kKeyR));
        if (clamped)
            rows = rows + std::vector{At32(kCore + kListCursor, c.newCursor), At8(kCore + kListCursorMoved, 1)};
        CheckStoreWidths(watch);
        watch.ExpectChanges(
            watch.AsLeftWithin({{kChannel, kChannel + 68}, {kSnapshotOut, kSnapshotOut + kSnapshotSize}}) + rows);
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(Peek16(kSnapshotOut), c.enabled ? kTouchPressMask : 0u) << "the copied snapshot";
    }

    // The mark countdown: the frame it ends returns 1 and idles the mark.
    Core(kFlagSounds, 5, 5);
    Plant32(kCore + kListHighlightCountdown, 2);
    Plant32(kCore + kListHighlightControls, 0x10001);
    Keys(0);
    // No event word and no snapshot to write: the channel as sampled, the mark counting down.
    const std::vector<ChangedBytes> steps[] = {
        {At32(kCore + kListHighlightCountdown, 1)},
        {At32(kCore + kListHighlightCountdown, 0), At32(kCore + kListHighlightItem, 0xFFFFFFFF),
         At32(kCore + kListHighlightControls, 0)},
    };
    for (u32 frame = 0; frame < 2; frame++) {
        SCOPED_TRACE(frame);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ListCoreInputStepLimit_routine, {kCore, 0, 0, 1}, {5}).r0, frame);
        CheckStoreWidths(watch);
        watch.ExpectChanges(watch.AsLeftWithin({{kChannel, kChannel + 68}}) + steps[frame]);
    }
    EXPECT_EQ(Call(ListCoreInputStepLimit_routine, {kCore, 0, 0, 1}, {5}).r0, 0u);
}

TEST_F(ListCoreTest, BranchStubKeepsEveryRegister) {
    Plant32(0x02031910, kStubTarget);
    Spy(kStubTarget);
    CallChanging(FarBranchStub31908_routine, {11, 22, 33, 44}, {});
    ExpectCallsTo(kStubTarget, {{11, 22, 33, 44}});
    const auto calls = CallsTo(kStubTarget);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "the caller's return address";
}

} // namespace
} // namespace list_core_test
