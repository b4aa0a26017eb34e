// The list core on its own: window sizing, initialisation (paging, row
// pitch, centring), selection, one frame of keys, touched rows with their
// exact bounds, the highlight, the X and Y routines and the confirm tests.
#include "game/main/windows/tests/window_fixture.h"
#include "game/main/windows/tests/list_widths.h"

namespace menu_list_test {
namespace {

using namespace wintest;
using fentest::At32;
using fentest::At8;
using fentest::MemoryWatch;

constexpr u32 kList = kScratch + 0x1000, kParams = kScratch + 0x1200, kRect = kScratch + 0x1300,
              kAttributes = kScratch + 0x1400, kOutBits = kScratch + 0x1500, kOutSnap = kScratch + 0x1510;
constexpr u32 kXRoutine = 0x02190200, kYRoutine = 0x02190210;

class MenuListTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        TakeSlotZero();
        Fill(kParams, kParamsSize, 0);
        Fill(kList, kListSize, 0xA5);
        Returns(kXRoutine, 0);
        Returns(kYRoutine, 0);
    }
    // A list on the rectangle top 16, bottom 16 + height, left 24, right 24 + 80.
    void Init(u32 flags, u32 count, u32 rows, u32 height = 120) {
        Plant32(kRect, 16);
        Plant32(kRect + 4, 16 + height);
        Plant32(kRect + 8, 24);
        Plant32(kRect + 12, 24 + 80);
        Call(MenuListInit_routine, {kList, flags, kParams, kRect}, {count, rows});
    }
    s32 Field(u32 f) { return static_cast<s32>(Peek32(kList + f)); }
    void CheckStoreWidths(MemoryWatch& watch) override { wintest::ExpectListCoreWidths(watch, kList); }
    // One frame of input; unless the test watches it, its stores into the list are checked for width.
    u32 Input(u32 keys, u32 on = 1) {
        doubles.keys.push_back(keys);
        if (nds->openWatches != 0) return Call(MenuListInput_routine, {kList, kOutBits, kOutSnap, on}).r0;
        MemoryWatch watch = WatchMemory();
        const u32 out = Call(MenuListInput_routine, {kList, kOutBits, kOutSnap, on}).r0;
        CheckStoreWidths(watch);
        return out;
    }
};

TEST_F(MenuListTest, WindowSizeCoversContentTitleAndFooter) {
    struct Case {
        u32 flags, minimum, titleWidth, count, rows, rowHeight, titleHeight;
        u32 width, height, rowsAfter;
    };
    // clang-format off
    const Case cases[] = {
        {0, 100, 0, 5, 5, 0, 0, 13, 9, 5},                       // 5 * 14 = 70 -> 9 tiles
        {kFlagTitle, 20, 90, 3, 8, 0, 12, 12, 7, 3},             // rows lowered to the count; 42 + 12
        {kFlagTitle, 20, 90, 3, 0x10008, 0, 12, 12, 7, 3},       // lowered as the word it is
        {kFlagTitle, 20, 90, 0x10003, 8, 0, 12, 12, 16, 8},      // a count word above the rows: kept
        {kFlagNoRowLimit, 0, 0, 3, 0x10001, 0, 0, 0, 114690, 0x10001}, // (0x10001 * 14 + 7) / 8
        {kFlagNoRowLimit | kFlagFooter, 0, 0, 3, 8, 0, 0, 1, 16, 8}, // footer 4 + 0: 112 + 16
        {kFlagRowHeight, 9, 0, 4, 4, 11, 0, 2, 6, 4},            // 44 -> 6
        {kFlagFooter | kFlagCancel | kFlagFooterA, 10, 0, 1, 1, 0, 0, 5, 4, 1}, // footer 40
        {kFlagTitle, static_cast<u32>(-20), 90, 5, 5, 0, 12, 12, 11, 5}, // a negative content width is the narrowest
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        doubles.titleWidth = c.titleWidth;
        Plant32(kParams + kParRowHeight, c.rowHeight);
        Plant32(kParams + kParTitleHeight, c.titleHeight);
        fentest::callLog.calls.clear();
        EXPECT_EQ(CallChanging(MenuListWidthTiles_routine, {c.flags, kParams, c.minimum}, {}), c.width);
        ExpectCallList({{ListCoreBTitleWidth_routine.address, {c.flags, kParams}},
                        {ListCoreBFooterWidth_routine.address, {c.flags}}});
        Plant32(kScratch, c.count);
        Plant32(kScratch + 4, c.rows);
        // Only the rows word, when lowered.
        EXPECT_EQ(CallChanging(MenuListHeightTiles_routine, {c.flags, kParams, kScratch, kScratch + 4},
                               c.rowsAfter == c.rows ? std::vector<fentest::ChangedBytes>{}
                                                     : std::vector{At32(kScratch + 4, c.rowsAfter)}),
                  c.height);
    }
}

TEST_F(MenuListTest, InitPagesTheItemsAndSetIndexSelectsWithinThem) {
    PlantDistinct(kParams, kParamsSize, 40);
    Plant32(kParams + kParRowHeight, 0x77); // read only with its flag
    MemoryWatch init = WatchMemory();
    Init(kFlagPaged, 25, 10);
    // Every field of the record; rows that do not fit start at 0, the bytes beside the two flag bytes
    // stay as they were.
    CheckStoreWidths(init);
    init.ExpectChanges({At32(kRect, 16),
                        At32(kRect + 4, 136),
                        At32(kRect + 8, 24),
                        At32(kRect + 12, 104),
                        At32(kList + kListTop, 16),
                        At32(kList + kListBottom, 136),
                        At32(kList + kListLeft, 24),
                        At32(kList + kListRight, 104),
                        At32(kList + kListFlags, kFlagPaged),
                        fentest::ChangedBytes{kList + kListParams, Bytes(kParams, kParamsSize)},
                        At32(kList + kListAttributes, 0),
                        At32(kList + kListCursorX, 0),
                        At32(kList + kListRow0Y, 0),
                        At32(kList + kListPitch, 14 * 256),
                        At32(kList + kListCursor, 0),
                        At32(kList + kListRowsOnPage, 10),
                        At32(kList + kListRowsPerPage, 10),
                        At32(kList + kListPage, 0),
                        At32(kList + kListPageCount, 3),
                        At32(kList + kListItemCount, 25),
                        At8(kList + kListCursorMoved, 0),
                        At32(kList + kListHighlightCountdown, 0),
                        At32(kList + kListHighlightItem, 0xFFFFFFFF),
                        At32(kList + kListHighlightControls, 0),
                        At32(kList + kListBoxTop, 0xFFFFFFFF),
                        At32(kList + kListBoxBottom, 0xFFFFFFFF),
                        At32(kList + kListBoxLeft, 0xFFFFFFFF),
                        At32(kList + kListBoxRight, 0xFFFFFFFF),
                        At8(kList + kListFooterTouchMode, 0)});
    EXPECT_EQ(Field(kListPageCount), 3);
    EXPECT_EQ(Field(kListRowsPerPage), 10);
    EXPECT_EQ(Field(kListItemCount), 25);
    EXPECT_EQ(Field(kListPage), 0);
    EXPECT_EQ(Field(kListCursor), 0);
    EXPECT_EQ(Field(kListHighlightCountdown), 0);
    EXPECT_EQ(Field(kListHighlightItem), -1);
    EXPECT_EQ(Field(kListBoxTop), -1);
    EXPECT_EQ(Peek8(kList + kListCursorMoved), 0u);
    EXPECT_EQ(Peek8(kList + kListFooterTouchMode), 0u);
    EXPECT_EQ(CallsTo(FarBranchStub31908_routine.address).size(), 1u);
    // The stub takes the registers as they are, so only its place after the paging counts.
    ExpectCallList({{ListCorePaginate_routine.address, {kList}}, {FarBranchStub31908_routine.address, {}}});
    struct Pick {
        s32 index, page, cursor, rows;
    };
    for (const Pick p : {Pick{24, 2, 4, 5}, Pick{30, 2, 4, 5}, Pick{-3, 0, 0, 10}, Pick{13, 1, 3, 10}}) {
        SCOPED_TRACE(p.index);
        Put8(kList + kListCursorMoved, 0);
        // Every byte of the fields it sets planted otherwise, so that a narrower store leaves one behind.
        Plant32(kList + kListPage, 0x5A5A5A5A), Plant32(kList + kListCursor, 0x6B6B6B6B);
        Plant32(kList + kListRowsOnPage, 0x7C7C7C7C);
        MemoryWatch watch = WatchMemory();
        Call(MenuListSetIndex_routine, {kList, static_cast<u32>(p.index)});
        CheckStoreWidths(watch);
        watch.ExpectChanges({At32(kList + kListPage, p.page), At32(kList + kListCursor, p.cursor),
                             At32(kList + kListRowsOnPage, p.rows), At8(kList + kListCursorMoved, 1)});
        EXPECT_EQ(CallChanging(MenuSelectedIndexGet_routine, {kList}, {}), static_cast<u32>(p.page * 10 + p.cursor));
    }
    // Ten pages and more set the ten-page flag; a smaller count clears it and
    // returns to page 0 with the cursor row.
    for (const u32 count : {100u, 90u}) {
        SCOPED_TRACE(count);
        Put8(kList + kListCursorMoved, 0);
        MemoryWatch watch = WatchMemory();
        Call(MenuListSetCount_routine, {kList, count});
        CheckStoreWidths(watch);
        watch.ExpectChanges({At32(kList + kListItemCount, count), At32(kList + kListPageCount, count / 10),
                             At32(kList + kListFlags, count >= 100 ? kFlagPaged | kFlagTenPages : kFlagPaged),
                             At8(kList + kListCursorMoved, 1), At32(kList + kListPage, 0),
                             At32(kList + kListCursor, 3), At32(kList + kListRowsOnPage, 10)});
    }
    // Not paged and empty: the cursor ends at -1 whatever is asked.
    Init(0, 0, 0);
    Call(MenuListSetIndex_routine, {kList, 2});
    EXPECT_EQ(Field(kListCursor), -1);
    // Flag 0x20 starts at params +0.
    Plant32(kParams + kParInitial, 12);
    Init(kFlagPaged | kFlagInitial, 25, 10);
    EXPECT_EQ(Field(kListPage), 1);
    EXPECT_EQ(Field(kListCursor), 2);
    // A rectangle reaching above and left of the screen: its words copied whole, the rows centred in the
    // height across 0 (176 pixels, 10 rows of 14: 18 above).
    for (const auto& [at, v] : {std::pair{0u, 0xFFFFFFF0u}, {4u, 160u}, {8u, 0xFFFFFFE8u}, {12u, 80u}})
        Plant32(kRect + at, v);
    Call(MenuListInit_routine, {kList, kFlagPaged, kParams, kRect}, {25, 10});
    EXPECT_EQ(Peek32(kList + kListTop), 0xFFFFFFF0u);
    EXPECT_EQ(Peek32(kList + kListLeft), 0xFFFFFFE8u);
    EXPECT_EQ(Field(kListRow0Y), 18);
    // The index word is signed and whole: below 0 is the first item, not one far past the last.
    Plant32(kParams + kParInitial, 0xFFFFFFFD);
    Init(kFlagPaged | kFlagInitial, 25, 10);
    EXPECT_EQ(Field(kListPage), 0);
    EXPECT_EQ(Field(kListCursor), 0);
    // A row height of 0 leaves the pitch to the list core: (list, the height below the title and above the
    // footer), the real routine's calls logged. A height of 1 is the list's own.
    Through(ListCoreAutoPitch_routine.address, &ListCoreAutoPitch);
    Plant32(kParams + kParTitleHeight, 20);
    for (const u32 rowHeight : {0u, 1u}) {
        SCOPED_TRACE(rowHeight);
        Plant32(kParams + kParRowHeight, rowHeight);
        fentest::callLog.calls.clear();
        Init(kFlagPaged | kFlagRowHeight | kFlagTitle | kFlagFooter, 25, 10);
        ExpectCallsTo(ListCoreAutoPitch_routine,
                      rowHeight == 0 ? std::vector<fentest::ArgList>{{kList, 120 - 20 - kFooterHeight}}
                                     : std::vector<fentest::ArgList>{});
    }
}

// The queries read whole words: every byte of each field differs, so a narrower read or a neighbour shows.
TEST_F(MenuListTest, QueriesReadTheirWholeFields) {
    PlantDistinct(kList, kListSize, 77);
    const u32 rows = Peek32(kList + kListRowsPerPage), page = Peek32(kList + kListPage);
    const std::pair<const fen::Routine*, u32> cases[] = {
        {&MenuCursorGet_routine, Peek32(kList + kListCursor)},
        {&MenuListPageGet_routine, page},
        {&MenuListPageFirstIndex_routine, rows * page},
        {&MenuSelectedIndexGet_routine, rows * page + Peek32(kList + kListCursor)},
        {&MenuListCountGet_routine, Peek32(kList + kListItemCount)},
        {&MenuListRowsGet_routine, Peek32(kList + kListRowsOnPage)},
        {&MenuListPerPageGet_routine, rows},
        {&MenuListHighlightItemGet_routine, Peek32(kList + kListHighlightItem)},
    };
    for (const auto& [routine, want] : cases)
        EXPECT_EQ(CallChanging(*routine, {kList}, {}), want) << std::hex << routine->address;

    // The flag word gains and loses the bits given alone; the touch box is forgotten.
    const u32 flags = Peek32(kList + kListFlags), set = flags | 0x00F00001;
    CallChanging(MenuListFlagsSet_routine, {kList, 0x00F00001}, {At32(kList + kListFlags, set)});
    CallChanging(MenuListFlagsClear_routine, {kList, 0x0000F0F1}, {At32(kList + kListFlags, set & ~0x0000F0F1u)});
    CallChanging(MenuListTouchReset_routine, {kList},
                 {At32(kList + kListBoxTop, 0xFFFFFFFF), At32(kList + kListBoxBottom, 0xFFFFFFFF),
                  At32(kList + kListBoxLeft, 0xFFFFFFFF), At32(kList + kListBoxRight, 0xFFFFFFFF)});
    // Paging back needs the paged flag and two pages or more, the page count read whole.
    const struct {
        bool paged;
        u32 pages, can;
    } pagings[] = {{true, 2, 1}, {true, 1, 0}, {true, 0x100, 1}, {false, 5, 0}};
    for (const auto& c : pagings) {
        SCOPED_TRACE(c.pages);
        Plant32(kList + kListFlags, c.paged ? (flags | kFlagPaged) : (flags & ~kFlagPaged));
        Plant32(kList + kListPageCount, c.pages);
        for (const fen::Routine* routine : {&MenuListCanPageBack_routine, &MenuListCanPageBack_at_02033390_routine})
            EXPECT_EQ(CallChanging(*routine, {kList}, {}), c.can);
    }
}

TEST_F(MenuListTest, RowsAreCentredOrSpreadOverTheAvailableHeight) {
    struct Case {
        u32 flags, rows, rowHeight, titleHeight, height;
        s32 row0, pitch;
    };
    // clang-format off
    const Case cases[] = {
        {0, 5, 0, 0, 120, (120 - 70) / 2, 14 * 256},
        {kFlagNoCentring, 5, 0, 0, 120, 0, 14 * 256},
        {kFlagTitle | kFlagFooter, 4, 0, 12, 120, 12 + (120 - 12 - 16 - 56) / 2, 14 * 256},
        {kFlagTitle, 8, 0, 12, 110, 12 + (110 - 12 - 112) / 2, 14 * 256},  // negative offset
        {kFlagTitle, 8, 0, 12, 111, 12 + (111 - 12 - 112) / 2, 14 * 256},  // odd: halved toward zero
        {kFlagTitle, 8, 0, 12, 40, 0, 14 * 256},                           // below 0: 0
        {kFlagRowHeight, 3, 0, 0, 100, 0, 100 * 256 / 3},                  // spread in 1/256 pixel
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Plant32(kParams + kParRowHeight, c.rowHeight);
        Plant32(kParams + kParTitleHeight, c.titleHeight);
        Init(c.flags, c.rows, c.rows, c.height);
        EXPECT_EQ(Field(kListRow0Y), c.row0);
        EXPECT_EQ(Field(kListPitch), c.pitch);
    }
    // A row's y truncates the pitch product toward zero.
    Plant32(kParams + kParRowHeight, 0);
    Init(kFlagRowHeight, 3, 3, 100);
    EXPECT_EQ(CallChanging(MenuListRowY_routine, {kList, 2}, {}), 66u);
}

TEST_F(MenuListTest, OneFrameOfKeysMovesTheCursorFlipsPagesAndFiltersAB) {
    Init(kFlagPaged | kFlagSounds | kFlagConfirm, 25, 10);
    struct Step {
        u32 keys, flagsOn, flagsOff;
        s32 page, cursor;
        u32 bits, result;
        std::vector<u32> sounds;
        u32 mover; // the cursor or page routine the keys call, 0 for none
    };
    const u32 up = ListCoreCursorUpWrap_routine.address, down = ListCoreCursorDownWrap_routine.address,
              prev = ListCorePagePrev_routine.address, next = ListCorePageNext_routine.address;
    // clang-format off
    const std::vector<Step> steps = {
        {kInUp, 0, 0, 0, 9, kInUp, 0, {kSoundCursor}, up},            // wraps within the page
        {kInDown, 0, 0, 0, 0, kInDown, 0, {kSoundCursor}, down},
        {kInLeft, 0, 0, 2, 0, kInLeft, 1, {kSoundPage}, prev},          // page 0 back to the last
        {kInRight, 0, 0, 0, 0, kInRight, 1, {kSoundPage}, next},
        {kInA | kInB, 0, 0, 0, 0, kInA, 0, {}, 0},                   // no B without flag 0x2
        {kInUp | kInRHeld, kFlagPagesByR, 0, 2, 0, kInUp | kInRHeld, 1, {kSoundPage}, prev},
        {kInDown | kInRHeld, 0, 0, 0, 0, kInDown | kInRHeld, 1, {kSoundPage}, next},  // the last page on to the first
        {kInUp | kInRHeld, 0, 0, 2, 0, kInUp | kInRHeld, 1, {kSoundPage}, prev},
        {kInRight, 0, 0, 2, 0, kInRight, 0, {}, 0},                  // left/right no longer page
        {kInDown | kInRHeld, kFlagNoPageKeys, 0, 2, 1, kInDown | kInRHeld, 0, {kSoundCursor}, down},
        {kInDown, kFlagNoCursorKeys, kFlagNoPageKeys, 2, 1, kInDown, 0, {}, 0},
    };
    // clang-format on
    // The sampler's snapshot is the routine's own frame: below the seven saved words and 40 bytes of locals.
    const u32 snapshot = kStackTop - 7 * 4 - 40;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.keys);
        const u32 flags = (Peek32(kList + kListFlags) | s.flagsOn) & ~s.flagsOff;
        Plant32(kList + kListFlags, flags);
        doubles.sounds.clear();
        fentest::callLog.calls.clear();
        Put8(kList + kListCursorMoved, 0);
        Plant32(kOutBits, 0x5A5A5A5A);
        Fill(kOutSnap, kSnapshotSize, 0xEE);
        doubles.keys.push_back(s.keys);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(MenuListInput_routine, {kList, kOutBits, kOutSnap, 1}).r0, s.result);
        // The page, the cursor and its mark, the input word and the snapshot copy; nothing else.
        const bool moved = s.sounds == std::vector<u32>{kSoundCursor};
        CheckStoreWidths(watch);
        watch.ExpectChanges(watch.AsLeftWithin({{kOutSnap, kOutSnap + kSnapshotSize}}) +
                            std::vector{At32(kList + kListPage, s.page), At32(kList + kListCursor, s.cursor),
                                        At32(kList + kListRowsOnPage, s.page == 2 ? 5 : 10),
                                        At8(kList + kListCursorMoved, moved), At32(kOutBits, s.bits)});
        EXPECT_EQ(Peek32(kOutSnap + 4), 0xFFFFFFFFu) << "the sampler's snapshot, copied";
        EXPECT_EQ(doubles.sounds, s.sounds);
        // The sampler with the snapshot and the flags, the key's routine on the list, the sound's table entry.
        std::vector<fentest::CallRow> calls = {{ListInputSample_routine.address, {snapshot, flags}}};
        if (s.mover != 0) calls.push_back({s.mover, {kList}});
        for (const u32 sound : s.sounds) calls.push_back({SndPlayFromIdTable_routine.address, {sound}});
        ExpectCallList(calls);
    }
}

TEST_F(MenuListTest, RHeldTurnsTheSidewaysKeysIntoTenPageJumps) {
    // The page routines and their re-pagination run for real.
    for (const fen::Routine* model :
         {&ListCorePagePrev_routine, &ListCorePageNext_routine, &ListCorePageBack10_routine,
          &ListCorePageFwd10_routine, &ListCorePaginate_routine})
        RemoveRow(model->address);
    for (u32 pool : {0x02032808u, 0x02032828u, 0x02032860u, 0x02032890u})
        Plant32(pool, ListCorePaginate_routine.address);
    struct Step {
        u32 keys;
        s32 page;
    };
    // clang-format off
    const std::vector<Step> tenPages = {
        {kInRHeld | kInRight, 10},
        {kInRHeld | kInRight, 20},
        {kInRHeld | kInRight, 24},           // at most the last page
        {kInRHeld | kInLeft, 14},
        {kInLHeld | kInLeft, 13},            // L is no modifier
        {kInLHeld | kInRight, 14},
        {kInRight, 15},
        {kInRHeld | kInLeft | kInRight, 5},  // left goes first
    };
    const std::vector<Step> fewPages = {
        {kInRHeld | kInRight, 1},            // under ten pages R changes nothing
        {kInRHeld | kInLeft, 0},
    };
    // clang-format on
    for (const auto& [count, steps] : {std::pair{250u, tenPages}, std::pair{50u, fewPages}}) {
        // A flag past a halfword stays beside the ten-page one.
        const u32 flags = kFlagPaged | kFlagSounds | kFlagNoCentring;
        Init(flags, count, 10);
        EXPECT_EQ(Peek32(kList + kListFlags), flags | (count >= 100 ? kFlagTenPages : 0));
        for (const Step& s : steps) {
            SCOPED_TRACE(s.keys);
            doubles.sounds.clear();
            EXPECT_EQ(Input(s.keys), 1u);
            EXPECT_EQ(Field(kListPage), s.page);
            EXPECT_EQ(doubles.sounds, std::vector<u32>{kSoundPage});
        }
    }
}

TEST_F(MenuListTest, WithInputOffOnlyTheHighlightRunsOut) {
    Init(kFlagSounds | kFlagConfirm, 5, 5);
    // Words the start stores whole: an idle countdown below 0, an old item, a control bit past a halfword.
    Plant32(kList + kListHighlightCountdown, 0xFFFFFFFE);
    Plant32(kList + kListHighlightItem, 0x5A5A5A5A);
    Plant32(kList + kListHighlightControls, 0x00010040);
    CallChanging(MenuListHighlightItem_routine, {kList, 3},
                 {At32(kList + kListHighlightCountdown, 6), At32(kList + kListHighlightItem, 3),
                  At32(kList + kListHighlightControls, 0)});
    EXPECT_EQ(CallChanging(MenuListHighlightItemGet_routine, {kList}, {}), 3u);
    Plant32(kList + kListHighlightControls, 0x00010040); // a control's mark the run-out clears with the item's
    doubles.touchFlags = 0xFFFF;
    for (int frame = 1; frame <= 6; frame++) {
        SCOPED_TRACE(frame);
        Plant32(kOutBits, 0xEEEE);
        Fill(kOutSnap, kSnapshotSize, 0xEE);
        EXPECT_EQ(Input(kInDown, 0), frame == 6 ? 1u : 0u); // the countdown stored whole each frame
        EXPECT_EQ(Peek32(kOutBits), 0u);
        EXPECT_EQ(Peek16(kOutSnap + kSnapFlags), 0u);
        EXPECT_EQ(Field(kListCursor), 0);
    }
    EXPECT_EQ(Field(kListHighlightItem), -1);
    EXPECT_EQ(Field(kListHighlightControls), 0);
    EXPECT_EQ(doubles.keys.size(), 6u) << "no key was read";
    // The step routine: 1 while it still runs.
    Call(MenuListHighlightItem_routine, {kList, 1});
    Plant32(kList + kListHighlightControls, 0x00010040);
    for (int frame = 1; frame <= 6; frame++) {
        SCOPED_TRACE(frame);
        // The last step returns to idle.
        std::vector<fentest::ChangedBytes> rows = {At32(kList + kListHighlightCountdown, 6 - frame)};
        if (frame == 6)
            rows = rows +
                   std::vector{At32(kList + kListHighlightItem, 0xFFFFFFFF), At32(kList + kListHighlightControls, 0)};
        EXPECT_EQ(CallChanging(MenuListHighlightStep_routine, {kList}, rows), frame < 6 ? 1u : 0u);
    }
    EXPECT_EQ(CallChanging(MenuListHighlightStep_routine, {kList}, {}), 0u);
    Plant32(kList + kListHighlightCountdown, 0xFFFFFFFE); // below 0: idle, left alone
    EXPECT_EQ(CallChanging(MenuListHighlightStep_routine, {kList}, {}), 0u);
}

TEST_F(MenuListTest, ATouchHitsARowBetweenItsTopAndTwoPixelsAboveTheNext) {
    Init(kFlagPaged | kFlagNoCentring, 25, 10);
    Call(MenuListSetIndex_routine, {kList, 12}); // page 1
    Plant32(kScratch, 0);
    struct Touch {
        s32 x, y;
        u32 x0, x1;
        s32 row;
    };
    // Rows start at 16 + 14 r; row 1 covers y 30..42.
    // clang-format off
    const Touch touches[] = {
        {30, 30, 0, 0, 11}, {30, 42, 0, 0, 11}, {30, 43, 0, 0, -1}, {30, 44, 0, 0, 12},
        {24, 16, 0, 0, 10}, {104, 16, 0, 0, 10}, {105, 16, 0, 0, -1},
        {63, 16, 40, 0, -1}, {64, 16, 40, 0, 10},                        // 64..104
        {64, 16, 40, static_cast<u32>(-42), -1},                         // 64..62: nothing
        {34, 16, static_cast<u32>(-70), 20, 10},                         // 34..44
    };
    // clang-format on
    for (const Touch& t : touches) {
        SCOPED_TRACE(testing::Message() << t.x << "," << t.y);
        Plant32(kScratch + 20, static_cast<u32>(t.x));
        Plant32(kScratch + 24, static_cast<u32>(t.y));
        Put16(kScratch, 2);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(MenuListTouchRow_routine, {kList, kScratch, 2, t.x0}, {t.x1, 0}).r0), t.row);
        CheckStoreWidths(watch);
        watch.ExpectUnchanged(); // without the highlight switch
    }
    // A flag of the snapshot's high byte (a hold began) is a touch when the mask asks for it.
    Put16(kScratch, 0x2000);
    Plant32(kScratch + 20, 30);
    Plant32(kScratch + 24, 30);
    EXPECT_EQ(static_cast<s32>(Call(MenuListTouchRow_routine, {kList, kScratch, 0x2000, 0}, {0, 0}).r0), 11);
    Put16(kScratch, 2);
    // A flag outside the mask is no touch, no row asked; the highlight switch records the box. Only the
    // flag halfword counts: its top bit and a padding byte set meet no mask bit past it.
    Through(TouchInRect_routine.address, &TouchInRect);
    struct Miss {
        u16 flags;
        u8 padding;
        u32 mask;
    };
    for (const Miss m : {Miss{2, 0, 4}, Miss{0x8002, 1, 0x10000}}) {
        SCOPED_TRACE(m.mask);
        Put16(kScratch, m.flags);
        Put8(kScratch + 2, m.padding);
        fentest::callLog.calls.clear();
        MemoryWatch none = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(MenuListTouchRow_routine, {kList, kScratch, m.mask, 0}, {0, 1}).r0), -1);
        CheckStoreWidths(none);
        none.ExpectUnchanged();
        ExpectCallsTo(TouchInRect_routine, {});
    }
    Put16(kScratch, 2);
    Put8(kScratch + 2, 0);
    Plant32(kScratch + 20, 50);
    Plant32(kScratch + 24, 35);
    // Over an earlier mark: the controls and every box word are written, not left.
    Plant32(kList + kListHighlightControls, 0x00420040);
    for (u32 i = 0; i < 4; i++) Plant32(kList + kListBoxTop + 4 * i, 0x100 + i);
    // A touch that boxes a row: the countdown restarted, no item, the controls cleared and the box's words
    // written from the list's corner.
    auto boxes = [&](u32 item, u32 top, u32 bottom, u32 right) {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(MenuListTouchRow_routine, {kList, kScratch, 2, 0}, {0, 1}).r0, item);
        CheckStoreWidths(watch);
        watch.ExpectChanges({At32(kList + kListHighlightCountdown, 6), At32(kList + kListHighlightItem, 0xFFFFFFFF),
                             At32(kList + kListHighlightControls, 0), At32(kList + kListBoxTop, top),
                             At32(kList + kListBoxBottom, bottom), At32(kList + kListBoxLeft, 0),
                             At32(kList + kListBoxRight, right)});
    };
    boxes(11, 14, 26, 80);
    // The rectangle is s32 pixels: a list above and left of the screen, its right edge past a byte, still
    // finds row 4 (y -26 + 56 .. -26 + 68) under the touch and boxes it from its corner.
    Plant32(kList + kListTop, static_cast<u32>(-26));
    Plant32(kList + kListLeft, static_cast<u32>(-0x90));
    Plant32(kList + kListRight, 0x170);
    Plant32(kScratch + 20, 30);
    Plant32(kScratch + 24, 33);
    Plant32(kList + kListHighlightCountdown, 0x00010002);
    Plant32(kList + kListHighlightItem, 0x00010007);
    Plant32(kList + kListHighlightControls, 0x00420040);
    boxes(14, 56, 68, 0x200);
}

TEST_F(MenuListTest, XAndYRoutinesAndTheConfirmTests) {
    Plant32(kParams + kParXHook, kXRoutine);
    Plant32(kParams + kParXHookArg, 0x80550055);
    Plant32(kParams + kParYHook, kYRoutine);
    Plant32(kParams + kParYHookArg, 0x00660066);
    Plant32(kParams + kParAttributes, kAttributes);
    Put8(kAttributes, 0);
    Put8(kAttributes + 1, 1);
    Init(kFlagX | kFlagY | kFlagConfirm | kFlagAttributes, 3, 3);
    EXPECT_EQ(CallChanging(MenuListXyCallbacks_routine, {kList, kInX | kInY, 7, 8}, {}), 1u);
    // Each routine gets its own argument word and both values.
    ExpectCallsTo(kXRoutine, {{0x80550055, 7, 8}});
    ExpectCallsTo(kYRoutine, {{0x00660066, 7, 8}});
    EXPECT_EQ(CallChanging(MenuListXyCallbacks_routine, {kList, kInA, 7, 8}, {}), 0u);
    // Each routine needs its key, its flag and its routine word; without one of them it is left out.
    struct Hook {
        u32 bits, flagsOff, x, y, result;
        bool xCalled, yCalled;
    } hooks[] = {
        {kInX | kInY, 0, 0, kYRoutine, 1, false, true},
        {kInX | kInY, 0, kXRoutine, 0, 1, true, false},
        {kInX | kInY, 0, 0, 0, 0, false, false},
        {kInX | kInY, kFlagX, kXRoutine, kYRoutine, 1, false, true},
        {kInX | kInY, kFlagY, kXRoutine, kYRoutine, 1, true, false},
        {kInX, 0, kXRoutine, kYRoutine, 1, true, false},
        {kInY, 0, kXRoutine, kYRoutine, 1, false, true},
    };
    const u32 listFlags = Peek32(kList + kListFlags);
    for (const Hook& h : hooks) {
        SCOPED_TRACE(testing::Message() << std::hex << h.bits << " " << h.flagsOff << " " << h.x << " " << h.y);
        Plant32(kList + kListFlags, listFlags & ~h.flagsOff);
        Plant32(kList + kListParams + kParXHook, h.x);
        Plant32(kList + kListParams + kParYHook, h.y);
        fentest::callLog.calls.clear();
        EXPECT_EQ(CallChanging(MenuListXyCallbacks_routine, {kList, h.bits, 7, 8}, {}), h.result);
        const std::vector<fentest::ArgList> none;
        ExpectCallsTo(kXRoutine, h.xCalled ? std::vector<fentest::ArgList>{{0x80550055, 7, 8}} : none);
        ExpectCallsTo(kYRoutine, h.yCalled ? std::vector<fentest::ArgList>{{0x00660066, 7, 8}} : none);
    }
    Plant32(kList + kListFlags, listFlags);
    Plant32(kList + kListParams + kParXHook, kXRoutine);
    Plant32(kList + kListParams + kParYHook, kYRoutine);

    struct Confirm {
        u32 flagsOff, flagsOn, index;
        u8 attr0, attr1; // only bit 0 refuses
        u32 canConfirm, selectable;
        bool confirmAsks, selectableAsks; // each test asks the selected index
    };
    // clang-format off
    const Confirm confirms[] = {
        {0, 0, 0, 0xFE, 0x81, 1, 1, true, true},
        {0, 0, 1, 0xFE, 0x81, 0, 0, true, true},                   // attribute bit 0
        {0, kFlagRefuseConfirm, 0, 0xFE, 0x81, 0, 1, false, true}, // refused, yet selectable
        {kFlagConfirm, 0, 0, 0xFE, 0x81, 0, 0, false, false},
        {kFlagAttributes, 0, 1, 0x81, 0x81, 1, 1, false, false},   // no attributes: every bit 0 is ignored
    };
    // clang-format on
    Through(MenuSelectedIndexGet_routine.address, &MenuSelectedIndexGet);
    const std::vector<fentest::ArgList> once = {{kList}}, none;
    for (const Confirm& c : confirms) {
        SCOPED_TRACE(c.attr0);
        const u32 flags = ((kFlagX | kFlagY | kFlagConfirm | kFlagAttributes) & ~c.flagsOff) | c.flagsOn;
        Put8(kAttributes, c.attr0);
        Put8(kAttributes + 1, c.attr1);
        Plant32(kList + kListFlags, flags);
        Plant32(kList + kListCursor, c.index);
        size_t from = callLog.calls.size();
        EXPECT_EQ(CallChanging(MenuListCanConfirm_routine, {kList}, {}), c.canConfirm);
        ExpectCallsTo(MenuSelectedIndexGet_routine, c.confirmAsks ? once : none, from);
        from = callLog.calls.size();
        EXPECT_EQ(CallChanging(MenuListItemSelectable_routine, {kList}, {}), c.selectable);
        ExpectCallsTo(MenuSelectedIndexGet_routine, c.selectableAsks ? once : none, from);
    }
    // Y and X end a menu only when their flag is set and their end routine word is 0.
    Plant32(kList + kListFlags, kFlagFooterY | kFlagFooterX);
    EXPECT_EQ(CallChanging(MenuListXyKeyEnds_routine, {kList, kInY}, {}), 1u);
    EXPECT_EQ(CallChanging(MenuListXyKeyEnds_routine, {kList, kInX}, {}), 1u);
    Plant32(kList + kListParams + kParYAction, 0x1234);
    EXPECT_EQ(CallChanging(MenuListXyKeyEnds_routine, {kList, kInY}, {}), 0u);
    Plant32(kList + kListFlags, kFlagFooterY);
    EXPECT_EQ(CallChanging(MenuListXyKeyEnds_routine, {kList, kInX}, {}), 0u);
    // Sounds only with their flag.
    Plant32(kList + kListFlags, 0);
    EXPECT_EQ(CallChanging(MenuListSound_routine, {kList, 3}, {}), 0u);
    Plant32(kList + kListFlags, kFlagSounds);
    EXPECT_EQ(CallChanging(MenuListSound_routine, {kList, 3}, {}), 1u);
    EXPECT_EQ(doubles.sounds, std::vector<u32>{3});
}

} // namespace
} // namespace menu_list_test
