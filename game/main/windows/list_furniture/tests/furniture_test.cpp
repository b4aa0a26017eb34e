// The list furniture: footer controls where the flags put them, highlighted
// or refused, the title with its page indicator, touches on the footer
// turned into input bits, the touched-row box, and the cursor memory.
#include "game/main/windows/tests/window_fixture.h"

namespace furniture_test {
namespace {

using namespace wintest;
using fentest::At32;
using fentest::MemoryWatch;

constexpr u32 kList = kScratch + 0x1000, kStrings = kScratch + 0x2000, kWord = kScratch + 0x1400,
              kSnap = kScratch + 0x1500, kMemory = kScratch + 0x1600;
// The footer's string pairs (highlighted, normal) from the first pool word.
constexpr u32 kPairs = 0x02033ED4;
const char* const kNames[] = {"Y", "X", "B10", "F10", "Prev", "Next", "mask", "Arr1", "Arr2", "B", "A!", "A"};
constexpr u32 kId = 3;

class FurnitureTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        TakeSlotZero();
        for (u32 i = 0; i < 12; i++) {
            if (i == 6) {
                Plant32(0x02033F04, kFlagArrows | kFlagPagesByR);
                continue;
            }
            const u32 at = i < 6 ? kPairs + 8 * i : 0x02033F08 + 8 * (i - 7);
            PlantString(kStrings + 0x20 * i, std::string(kNames[i]) + "*");
            PlantString(kStrings + 0x20 * i + 0x10, kNames[i]);
            Plant32(at, kStrings + 0x20 * i);
            Plant32(at + 4, kStrings + 0x20 * i + 0x10);
        }
        PlantString(kStrings + 0x300, "P");
        Plant32(0x020335A4, kStrings + 0x300);
        Plant32(0x02033BBC, 0x30);
        Plant32(0x02029ED4, kMemory);
        Plant32(0x02029EE4, kMemory);
    }
    // A list 120 pixels wide and 96 high at (8, 16).
    void PlantList(u32 flags, u32 pages = 1, u32 page = 0) {
        Fill(kList, kListSize, 0);
        Plant32(kList + kListTop, 16);
        Plant32(kList + kListBottom, 112);
        Plant32(kList + kListLeft, 8);
        Plant32(kList + kListRight, 128);
        Plant32(kList + kListFlags, flags);
        Plant32(kList + kListPageCount, pages);
        Plant32(kList + kListPage, page);
        Plant32(kList + kListRowsPerPage, 4);
        Plant32(kList + kListItemCount, 4 * pages);
        for (u32 i = 0; i < 4; i++) Plant32(kList + kListBoxTop + 4 * i, 0xFFFFFFFF);
    }
    // The controls drawn on the footer line: "name@x".
    std::vector<std::string> Footer(u32 flags, u32 pages = 1, u32 page = 0, u32 highlighted = 0,
                                    const fen::Routine& footer = MenuListDrawFooter_routine) {
        PlantList(flags, pages, page);
        Plant32(kList + kListHighlightControls, highlighted);
        doubles.drawn.clear();
        MemoryWatch watch = WatchMemory();
        Call(footer, {kList, kId});
        watch.ExpectUnchanged(); // drawing only
        std::vector<std::string> out;
        for (const Drawn& d : doubles.drawn) {
            EXPECT_EQ(d.window, kId);
            EXPECT_EQ(d.y, 96 - 16 + 3);
            out.push_back(d.text + "@" + std::to_string(d.x));
        }
        return out;
    }
    u32 TouchAt(u32 flags, s32 x, u32 snapFlags = 2, u32 mode = 0, u32 pages = 1, u32 page = 0, u32 word = 0) {
        PlantList(flags, pages, page);
        Plant32(kList + kListRowsOnPage, 4); // every page full: a page turn moves the page alone
        Put8(kList + kListFooterTouchMode, mode);
        Fill(kSnap, kSnapshotSize, 0);
        Put16(kSnap + kSnapFlags, snapFlags);
        Plant32(kSnap + 20, static_cast<u32>(x));
        Plant32(kSnap + 24, 112 - 8);
        Plant32(kWord, word);
        for (u32 i = 0; i < 4; i++) Plant32(kList + kListBoxTop + 4 * i, 5 + i);
        Plant32(kList + kListHighlightItem, 0x1234);
        MemoryWatch watch = WatchMemory();
        const u32 hit = Call(MenuListTouchFooter_routine, {kList, kWord, kSnap}).r0;
        // The event word, and for a hit the six-frame mark of the controls touched: no
        // box, the highlighted item left as it was; a page control's page, which the
        // caller checks.
        const u32 bits = Peek32(kWord);
        if (hit)
            watch.ExpectChanges({At32(kWord, bits), At32(kList + kListPage, Peek32(kList + kListPage)),
                                 At32(kList + kListHighlightCountdown, 6), At32(kList + kListHighlightControls, bits),
                                 At32(kList + kListBoxTop, 0xFFFFFFFF), At32(kList + kListBoxBottom, 0xFFFFFFFF),
                                 At32(kList + kListBoxLeft, 0xFFFFFFFF), At32(kList + kListBoxRight, 0xFFFFFFFF)});
        else
            watch.ExpectUnchanged();
        return hit;
    }
};

TEST_F(FurnitureTest, FooterControlsSitWhereTheFlagsPutThem) {
    struct Case {
        u32 flags, pages, page, highlighted;
        std::vector<std::string> controls;
    };
    const u32 footer = kFlagFooter;
    // clang-format off
    const Case cases[] = {
        {footer, 1, 0, 0, {}},
        {footer | kFlagFooterY | kFlagFooterX | kFlagCancel | kFlagFooterA, 1, 0, 0,
         {"Y@4", "X@22", "B@106", "A@88"}},
        {footer | kFlagFooterA, 1, 0, 0, {"A@106"}},
        {footer | kFlagFooterA | kFlagFooterADisabled, 1, 0, kInFooterA, {"A!*@106"}},
        // Middle page of three: both page controls; one page: none, the arrows still move 62.
        {footer | kFlagPaged, 3, 1, 0, {"Prev@35", "Next@49"}},
        {footer | kFlagPaged, 3, 0, kInPagePrev, {"Prev*@35", "Next@49"}},
        {footer | kFlagPaged | kFlagArrows, 1, 0, 0, {"Arr1@66", "Arr2@80"}},
        {footer | kFlagPaged | kFlagTenPages, 12, 11, 0, {"B10@4", "F10@18", "Prev@35", "Next@49"}},
        {footer | kFlagArrows | kFlagNoSecondArrow, 1, 0, kInSecondArrow, {"Arr1@4", "Arr2*@18"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        callLog.calls.clear();
        EXPECT_EQ(Footer(c.flags, c.pages, c.page, c.highlighted), c.controls);
        // The rule is always drawn: (window, x, y, length, colour), across the list less 4.
        ExpectCallsTo(TextDrawRule_routine, {{kId, 2, 96 - 16, 120 - 4, 23}});
    }
    callLog.calls.clear();
    Footer(kFlagFooterA); // no footer flag: nothing at all
    EXPECT_TRUE(CallsTo(TextDrawRule_routine.address).empty());
}

// The twin footer: its own strings, X always at 22 and the page controls from 42 whatever comes before
// them; its refused A is one string, not a pair.
TEST_F(FurnitureTest, TwinFooterControlsSitAtTheirFixedPlaces) {
    constexpr u32 kTwinPairs = 0x02034668, kTwinStrings = kStrings + 0x400;
    const char* const names[] = {"tY", "tX", "tB10", "tF10", "tPrev", "tNext", "", "tArr1", "tArr2", "tB"};
    for (u32 i = 0; i < 10; i++) {
        if (i == 6) {
            Plant32(kTwinPairs + 8 * i, kFlagArrows | kFlagPagesByR);
            continue;
        }
        const u32 at = i < 6 ? kTwinPairs + 8 * i : kTwinPairs + 8 * i - 4;
        PlantString(kTwinStrings + 0x20 * i, std::string(names[i]) + "*");
        PlantString(kTwinStrings + 0x20 * i + 0x10, names[i]);
        Plant32(at, kTwinStrings + 0x20 * i), Plant32(at + 4, kTwinStrings + 0x20 * i + 0x10);
    }
    PlantString(kTwinStrings + 0x200, "tA!"), PlantString(kTwinStrings + 0x220, "tA*");
    PlantString(kTwinStrings + 0x230, "tA");
    Plant32(0x020346B4, kTwinStrings + 0x200);
    Plant32(0x020346B8, kTwinStrings + 0x220), Plant32(0x020346BC, kTwinStrings + 0x230);
    struct Case {
        u32 flags, pages, page, highlighted;
        std::vector<std::string> controls;
    };
    const u32 footer = kFlagFooter;
    // clang-format off
    const Case cases[] = {
        {footer | kFlagFooterY | kFlagFooterX | kFlagCancel | kFlagFooterA, 1, 0, 0,
         {"tY@4", "tX@22", "tB@106", "tA@88"}},
        {footer | kFlagFooterX, 1, 0, kInFooterX, {"tX*@22"}},
        {footer | kFlagPaged, 3, 1, 0, {"tPrev@73", "tNext@87"}},
        {footer | kFlagFooterY | kFlagPaged, 3, 1, kInPageNext, {"tY@4", "tPrev@73", "tNext*@87"}},
        {footer | kFlagPaged | kFlagArrows, 1, 0, 0, {"tArr1@104", "tArr2@118"}},
        {footer | kFlagFooterA | kFlagFooterADisabled, 1, 0, kInFooterA, {"tA!@106"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        callLog.calls.clear();
        EXPECT_EQ(Footer(c.flags, c.pages, c.page, c.highlighted, MenuListTwinDrawFooter_routine), c.controls);
        ExpectCallsTo(TextDrawRule_routine, {{kId, 2, 96 - 16, 116, 23}});
    }
    // The twin furniture draws the twin title and the twin footer, nothing stored.
    PlantList(kFlagTitle | kFlagFooter | kFlagFooterX, 1, 0);
    Put16(kList + kListParams + kParTitleId, 0x802A);
    doubles.drawn.clear();
    callLog.calls.clear();
    CallChanging(MenuListTwinDrawFurniture_routine, {kList, kId}, {});
    std::vector<std::string> drawn;
    for (const Drawn& d : doubles.drawn) drawn.push_back(d.text + "@" + std::to_string(d.x));
    EXPECT_EQ(drawn, (std::vector<std::string>{"T32810@8", "tX@22"}));
    ExpectCallsTo(TextDrawRule_routine, {{kId, 2, 13, 116, 23}, {kId, 2, 96 - 16, 116, 23}});
}

TEST_F(FurnitureTest, TheTitleShowsItsTextAndThePageOfPages) {
    PlantList(kFlagTitle | kFlagPaged, 3, 0);
    Put16(kList + kListParams + kParTitleId, 0x802A); // an unsigned id with its top bit set
    Plant32(0x020335A0, 0x80000404);                  // the title's format flags
    doubles.drawn.clear();
    callLog.calls.clear();
    CallChanging(MenuListDrawTitle_routine, {kList, kId}, {});
    // The page queries are asked of the list itself.
    ExpectCallsTo(ListCoreHasPages_routine, {{kList}});
    ExpectCallsTo(ListCorePageCount_routine, {{kList}});
    // The page of pages: the format text and flags words of its pool into the frame buffer, the block
    // after it holding page and count.
    ExpectCallsTo(TextTagFormat_routine,
                  {{kStackTop - 0x160, 256, Peek32(0x020335A4), 0x80000404, kStackTop - 0x160 + 256}});
    ASSERT_EQ(doubles.drawn.size(), 2u);
    EXPECT_EQ(doubles.drawn[0].text, "T32810");
    // Into the routine's 256-byte frame buffer, with its pool's flags word and the title's parameter block.
    ExpectCallsTo(TextFormatById_routine,
                  {{kStackTop - 0x160, 256, 0x802A, 0x80000404, kList + kListParams + kParTitleParams}});
    EXPECT_EQ(doubles.drawn[0].x, 8);
    EXPECT_EQ(doubles.drawn[1].text, "P1/3");
    EXPECT_EQ(doubles.drawn[1].x, 120 - 24);
    ExpectCallsTo(TextDrawRule_routine, {{kId, 2, 13, 116, 23}});
    // Both lines printed from the frame buffer on the window's top line; the page of pages measured there.
    ExpectCallsTo(TextDrawString_routine, {{kId, 8, 0, kStackTop - 0x160}, {kId, 120 - 24, 0, kStackTop - 0x160}});
    ExpectCallsTo(Veneer265a8_routine, {{kStackTop - 0x160}});
    // No title id, one page: only the rule. The halfword after the id is not part of it.
    PlantList(kFlagTitle | kFlagPaged, 1, 0);
    Put16(kList + kListParams + kParTitleId, 0), Put16(kList + kListParams + kParTitleId + 2, 0x5A5A);
    doubles.drawn.clear();
    CallChanging(MenuListDrawTitle_routine, {kList, kId}, {});
    EXPECT_TRUE(doubles.drawn.empty());
}

// The twin title: on its extra page the game's own text id and no page indicator; elsewhere the title
// through the twin's flags and format, counting the extra page out while the list has one.
TEST_F(FurnitureTest, TheTwinTitleShowsItsOwnTextOnTheExtraPage) {
    PlantString(kStrings + 0x340, "Q");
    Plant32(0x020336F0, 0x1F3), Plant32(0x020336F4, 0x80000505), Plant32(0x020336F8, kStrings + 0x340);
    struct Case {
        u32 page, extra;
        std::vector<std::string> drawn; // "text@x"
    } cases[] = {
        {2, 1, {"T499@8"}},
        {0, 1, {"T32810@8", "Q1/2@96"}},
        {2, 0, {"T32810@8", "Q3/3@96"}},
        {0, 0x80, {"T32810@8", "Q1/2@96"}}, // any non-zero byte marks the extra page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " extra " << c.extra);
        PlantList(kFlagTitle | kFlagPaged, 3, c.page);
        Put8(kList + kListExtraPage, c.extra);
        Put16(kList + kListParams + kParTitleId, 0x802A);
        doubles.drawn.clear();
        callLog.calls.clear();
        CallChanging(MenuListTwinDrawTitle_routine, {kList, kId}, {});
        std::vector<std::string> drawn;
        for (const Drawn& d : doubles.drawn) {
            EXPECT_EQ(d.window, kId);
            EXPECT_EQ(d.y, 0);
            drawn.push_back(d.text + "@" + std::to_string(d.x));
        }
        EXPECT_EQ(drawn, c.drawn);
        ExpectCallsTo(TextDrawRule_routine, {{kId, 2, 13, 116, 23}});
        // Off the extra page the pages are asked of the list itself.
        ExpectCallsTo(ListCoreHasPages_at_0203336C_routine,
                      c.drawn.size() > 1 ? std::vector<fentest::ArgList>{{kList}} : std::vector<fentest::ArgList>{});
        if (c.drawn.size() > 1) {
            ExpectCallsTo(TextFormatById_routine,
                          {{kStackTop - 0x160, 256, 0x802A, 0x80000505, kList + kListParams + kParTitleParams}});
        }
    }
}

TEST_F(FurnitureTest, FooterTouchesBecomeInputBits) {
    const u32 all = kFlagFooter | kFlagFooterY | kFlagFooterX | kFlagCancel | kFlagFooterA | kFlagSounds;
    struct Case {
        u32 flags;
        s32 x;
        u32 snapFlags, mode, bits, result;
        std::vector<u32> sounds;
    };
    // clang-format off
    const Case cases[] = {
        {all, 12, 2, 0, 0x1001000, 1, {}},                 // Y: 12..21 (glyph 10)
        {all, 22, 2, 0, 0, 0, {}},                         // between Y and X
        {all, 21, 2, 0, 0x1001000, 1, {}},                 // Y's right end
        {all, 30, 2, 0, 0x2002000, 1, {}},                 // X from 30
        {all, 41, 2, 0, 0x2002000, 1, {}},                 // to 41 (glyph 12)
        {all, 42, 2, 0, 0, 0, {}},
        {all, 114, 2, 0, 0x20002, 1, {}},                  // B: 114..125
        {all, 96, 2, 0, 0x10001, 1, {}},                   // A: 96..107
        {all | kFlagRefuseConfirm, 96, 2, 0, 0x10000, 1, {kSoundRefused}},
        {all, 114, 4, 0, 0, 0, {}},                        // mode 0 touches need bit 2
        {all, 114, 0, 0, 0, 0, {}},                        // no touch at all
        {all & ~kFlagFooter, 114, 2, 0, 0, 0, {}},         // a touch without the footer
        {all, 114, 0x20, 1, 0x20002, 1, {}},               // mode 1: the game's mask
        {all & ~kFlagCancel, 114, 2, 0, 0x10001, 1, {}},   // A moves to the right end
        {kFlagFooter | kFlagArrows | kFlagSounds, 12, 2, 0, 0x40000, 1, {kSoundConfirm}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " at " << c.x);
        doubles.sounds.clear();
        EXPECT_EQ(TouchAt(c.flags, c.x, c.snapFlags, c.mode), c.result);
        EXPECT_EQ(Peek32(kWord), c.bits);
        EXPECT_EQ(doubles.sounds, c.sounds);
        EXPECT_EQ(Peek32(kList + kListHighlightControls), c.bits);
    }
    // A hit ORs its bits into the frame's word: bits already there, in either half, stay.
    constexpr u32 kEarlier = 0x80000040;
    for (const Case& c : cases) {
        if (c.bits == 0) continue;
        SCOPED_TRACE(testing::Message() << "over earlier bits: " << c.flags << " at " << c.x);
        EXPECT_EQ(TouchAt(c.flags, c.x, c.snapFlags, c.mode, 1, 0, kEarlier), 1u);
        EXPECT_EQ(Peek32(kWord), kEarlier | c.bits);
        EXPECT_EQ(Peek32(kList + kListHighlightControls), kEarlier | c.bits);
    }
    // Page controls and the page-turning arrows: each calls its page routine on the
    // list, once, and plays the page sound; the plain arrows only confirm. Page 5 of
    // 20, so every routine leaves its own page.
    const u32 paged = kFlagFooter | kFlagPaged | kFlagSounds, byR = paged | kFlagPagesByR;
    const u32 none = 0, back10 = ListCorePageBack10_routine.address, on10 = ListCorePageFwd10_routine.address,
              prev = ListCorePagePrev_routine.address, next = ListCorePageNext_routine.address;
    struct PageCase {
        u32 flags;
        s32 x;
        u32 pages, bits, called, page;
        std::vector<u32> sounds;
    };
    // clang-format off
    const PageCase pageCases[] = {
        {paged | kFlagTenPages, 12, 20, kInPageBack10, back10, 0, {kSoundPage}},  // ten back: 12..23
        {paged | kFlagTenPages, 23, 20, kInPageBack10, back10, 0, {kSoundPage}},
        {paged | kFlagTenPages, 24, 20, 0, none, 5, {}},
        {paged | kFlagTenPages, 37, 20, kInPageOn10, on10, 15, {kSoundPage}},    // ten on: 26..37
        {paged | kFlagTenPages, 43, 20, kInPagePrev, prev, 4, {kSoundPage}},     // previous: 43..54
        {paged | kFlagTenPages, 68, 20, kInPageNext, next, 6, {kSoundPage}},     // next: 57..68
        {paged, 12, 20, 0, none, 5, {}},                                         // ten back needs its flag
        {paged, 43, 1, 0, none, 5, {}},                                          // one page: no page controls
        {byR, 23, 20, kInFirstArrow | kInRUp, next, 6, {kSoundPage}},            // first arrow: 12..23
        {byR, 26, 20, kInSecondArrow | kInRDown, prev, 4, {kSoundPage}},         // second: 26..37
        {byR, 12, 1, 0, none, 5, {}},                                            // one page: no arrows
        {byR | kFlagNoFirstArrow, 12, 20, 0, none, 5, {}},
        {byR | kFlagNoSecondArrow, 37, 20, 0, none, 5, {}},
        {kFlagFooter | kFlagArrows | kFlagSounds, 37, 20, kInSecondArrow, none, 5, {kSoundConfirm}},
        {paged | kFlagArrows, 74, 20, kInFirstArrow, none, 5, {kSoundConfirm}},  // after the page controls
        {paged | kFlagArrows, 12, 20, 0, none, 5, {}},
    };
    // clang-format on
    for (const PageCase& c : pageCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " at " << std::dec << c.x);
        doubles.sounds.clear();
        callLog.calls.clear();
        const u32 start = c.pages == 1 ? 0 : 5, page = c.called == none ? start : c.page;
        const u32 earlier = c.bits != 0 ? kEarlier : 0; // a hit keeps the word's earlier bits
        EXPECT_EQ(TouchAt(c.flags, c.x, 2, 0, c.pages, start, earlier), c.bits != 0 ? 1u : 0u);
        EXPECT_EQ(Peek32(kWord), earlier | c.bits);
        EXPECT_EQ(Peek32(kList + kListPage), page);
        EXPECT_EQ(doubles.sounds, c.sounds);
        for (const u32 routine : {back10, on10, prev, next})
            ExpectCallsTo(routine, routine == c.called ? std::vector<ArgList>{{kList}} : std::vector<ArgList>{});
        // The page count asked of the list itself, once in every paged row: for the page controls or
        // for the page-turning arrows.
        ExpectCallsTo(ListCoreHasPages_routine,
                      c.flags & kFlagPaged ? std::vector<ArgList>{{kList}} : std::vector<ArgList>{});
    }
    // Next page asks the list itself; keys alone also start the highlight.
    PlantList(kFlagFooter | kFlagPaged | kFlagSounds, 3);
    Fill(kSnap, kSnapshotSize, 0);
    Put16(kSnap + kSnapFlags, 2);
    Plant32(kSnap + 20, 8 + 4 + 45);
    Plant32(kSnap + 24, 100);
    Plant32(kWord, 0);
    callLog.calls.clear();
    EXPECT_EQ(Call(MenuListTouchFooter_routine, {kList, kWord, kSnap}).r0, 1u);
    EXPECT_EQ(Peek32(kWord), 0x200000u);
    EXPECT_EQ(Peek32(kList + kListPage), 1u);
    // Both asked of the list itself.
    ExpectCallsTo(ListCoreHasPages_routine, {{kList}});
    ExpectCallsTo(ListCorePageNext_routine, {{kList}});
    EXPECT_TRUE(CallsTo(ListCorePagePrev_routine.address).empty());
    ExpectCallsTo(ListCoreMarkStart_routine, {{kList}});
    Put16(kSnap + kSnapFlags, 0);
    Plant32(kWord, kInUp);
    callLog.calls.clear();
    EXPECT_EQ(Call(MenuListTouchFooter_routine, {kList, kWord, kSnap}).r0, 1u);
    EXPECT_EQ(Peek32(kList + kListHighlightControls), kInUp);
    ExpectCallsTo(ListCoreMarkStart_routine, {{kList}});
}

TEST_F(FurnitureTest, TheTouchedRowBoxIsFilledWhileTheHighlightRuns) {
    struct Case {
        s32 countdown, top, bottom, left, right;
        bool box;
    };
    for (const Case c : {Case{6, 14, 26, 0, 80, true}, Case{0, 14, 26, 0, 80, false}, Case{3, -1, 26, 0, 80, false},
                         Case{3, 14, 26, 0, -1, false}}) {
        PlantList(0);
        Plant32(kList + kListHighlightCountdown, static_cast<u32>(c.countdown));
        Plant32(kList + kListBoxTop, static_cast<u32>(c.top));
        Plant32(kList + kListBoxBottom, static_cast<u32>(c.bottom));
        Plant32(kList + kListBoxLeft, static_cast<u32>(c.left));
        Plant32(kList + kListBoxRight, static_cast<u32>(c.right));
        callLog.calls.clear();
        CallChanging(MenuListDrawFurniture_routine, {kList, kId}, {});
        const auto fills = CallsTo(TextFillRectTransparent_routine.address);
        ASSERT_EQ(fills.size(), c.box ? 1u : 0u);
        if (!c.box) continue;
        EXPECT_EQ(std::vector<u32>(
                      {fills[0].r0, fills[0].r1, fills[0].r2, fills[0].r3, fills[0].stack[0], fills[0].stack[1]}),
                  std::vector<u32>({kId, 0, 14, 80, 12, 37}));
    }
    // The cursor memory keeps a byte, unsigned.
    MemoryWatch memory = WatchMemory();
    Call(MenuCursorMemorySet_routine, {18, 0x12B4});
    EXPECT_EQ(Call(MenuCursorMemoryGet_routine, {18}).r0, 0xB4u);
    memory.ExpectStores({{kMemory + 18, 1, 0xB4}});
    // The empty stub touches nothing and calls nothing.
    callLog.calls.clear();
    CallChanging(WindowEmptyStub_routine, {}, {});
    EXPECT_TRUE(callLog.calls.empty());
}

} // namespace
} // namespace furniture_test
