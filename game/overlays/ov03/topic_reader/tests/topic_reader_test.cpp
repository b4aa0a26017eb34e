// Scene D frame by frame: the topic menu opens on the topic last shown, its
// cursor goes into overlay 1's slot 10 every frame, a chosen topic opens its
// page window, and closing that window brings the menu back on the last page
// shown; cancelling the menu ends the scene. The menu and the page window are
// hidden windows with their objects on the real heap (their openers, which
// need the window templates, fonts and text printer, are doubled and make
// them); the real accessors read the objects and the real close routines
// take the windows down. The page callback runs on the real list accessors
// and texts by id; only the text printer is doubled.
#include "game/main/windows/layout.h"
#include "game/overlays/ov03/tests/exchange_fixture.h"

namespace topic_reader_test {
namespace {
using namespace ov03test;

constexpr u32 kMenuId = 4, kPageId = 5;
constexpr u32 kPromptTarget = 0x02354000; // ForwardPromptA's routine
// MenuCObject: its list core at +4, its state at +412 (7 closed, 8 done), the outcome bytes.
constexpr u32 kMenuObjectBytes = 432, kMenuState = 412, kMenuFinished = 416, kMenuCancelled = 417;
constexpr u32 kMenuDone = 8, kMenuRunning = 3;
// WinKindIObject: its list core at +4, its state at +444 (6 done).
constexpr u32 kPageDone = 6, kPageRunning = 3;
// The opener arguments planted in the update's literal words.
constexpr u32 Arg(u32 pool) { return pool ^ 0x0F000000; }

// What an opener saw: the record's initial entry, text id and layout word,
// the four register arguments and the two stack words.
struct Opened {
    u32 initial, textId, layout, a, b, d, count, last;
    bool operator==(const Opened&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Opened& w) {
    return o << "{" << w.initial << ", " << std::hex << w.textId << std::dec << ", " << w.layout << ", " << w.a
             << ", " << w.b << ", " << w.d << ", " << w.count << ", " << w.last << "}";
}

class Ov3SceneDTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        using namespace windows;
        UseWindowSlots();
        UseTextsById();
        Plant32(0x02344938, 0x00012345); // the menu's text id: its low halfword
        for (u32 pool = 0x0234493C; pool <= 0x02344950; pool += 4) Plant32(pool, Arg(pool));
        Plant32(0x02046D28, kPromptTarget);
        Spy(kPromptTarget);
        Spy(WindowEraseCells_routine.address);
        Spy(TextDrawString_routine.address);
        auto opened = [this](u32* r) {
            return Opened{fen::Ld32(r[2]),  fen::Ld16(r[2] + 8), fen::Ld32(r[2] + 12), r[0], r[1], r[3],
                          fen::StackArg(0), fen::StackArg(1)};
        };
        Fake(MenuCCreate_routine.address, [this, opened](u32* r) {
            menus.push_back(opened(r));
            menu = HiddenWindow(kMenuId, kMenuObjectBytes, true);
            RecompWrite32(menu + 4 + kListRowsPerPage, 5);
            RecompWrite32(menu + kMenuState, kMenuRunning);
            return kMenuId;
        });
        Fake(WinKindIFn305b4_routine.address, [this, opened](u32* r) {
            pages.push_back(opened(r));
            page = HiddenWindow(kPageId, kLwObjectSize, true);
            RecompWrite32(page + kLwCore + kListRowsPerPage, 1);
            RecompWrite32(page + kLwState, kPageRunning);
            return kPageId;
        });
    }
    u32 Step() { return Call(Ov3SceneDUpdate_routine, {}).r0; }
    u32 Work() { return BlockAt(kSceneDPtr); }
    u32 State() { return Peek32(Work()); }
    // The menu's cursor: page and row on it, five rows a page.
    void MenuCursor(u32 pageNo, u32 row) {
        Plant32(menu + 4 + windows::kListPage, pageNo);
        Plant32(menu + 4 + windows::kListCursor, row);
    }
    void MenuEnds(bool cancelled) {
        Plant32(menu + kMenuState, kMenuDone);
        Put8(menu + kMenuFinished, 1);
        Put8(menu + kMenuCancelled, cancelled ? 1 : 0);
    }
    std::vector<Opened> menus, pages;
    u32 menu = 0, page = 0;
};

TEST_F(Ov3SceneDTest, CreateRemembersTheCursorAndFreeLeavesTheWindows) {
    savedIndex[kSdCursorSlot] = 0xFFFFFF84; // a cursor kept as a signed byte, -124
    fentest::MemoryWatch create = WatchMemory();
    Call(Ov3SceneDCreate_routine, {});
    const u32 w = Work();
    EXPECT_TRUE(HeapHolds(w, 12));
    ExpectCallsTo(Ov1SavedIndexGet_routine, {{kSdCursorSlot}});
    // Zeroed over the heap's filler, no window open, the cursor as a whole word.
    ov29services::ExpectChangesWithHeap(
        create, {fentest::At32(kSceneDPtr, w), {w, {0, 0, 0, 0, 0xFE, 0xFE, 0, 0, 0x84, 0xFF, 0xFF, 0xFF}}});
    Step();
    ASSERT_EQ(menus.size(), 1u);
    fentest::MemoryWatch free = WatchMemory();
    Call(Ov3SceneDFree_routine, {});
    ov29services::ExpectChangesWithHeap(free, {fentest::At32(kSceneDPtr, 0)});
    EXPECT_FALSE(HeapHolds(w, 12));
    EXPECT_FALSE(WindowClosed(kMenuId)) << "the freer closes no window";
    fentest::MemoryWatch again = WatchMemory();
    Call(Ov3SceneDFree_routine, {});
    again.ExpectUnchanged();
    EXPECT_TRUE(ov29services::strayFrees.empty());
}

TEST_F(Ov3SceneDTest, AChosenTopicOpensItsPagesAndTheMenuComesBackOnTheLastPageShown) {
    savedIndex[kSdCursorSlot] = 4;
    Call(Ov3SceneDCreate_routine, {});
    ForgetCalls();
    fentest::MemoryWatch open = WatchMemory();
    EXPECT_EQ(Step(), 0u);
    const u32 w = Work();
    open.ExpectStores({{w + kSdMenu, 1, kMenuId}, {w + kSdState, 4, 1}});
    const Opened expectMenu4{4, 0x2345, 16, Arg(0x0234493C), Arg(0x02344940), Arg(0x02344944), 10, 8};
    ASSERT_EQ(menus, (std::vector<Opened>{expectMenu4}));
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kPromptTarget, MenuCCreate_routine.address}))
        << "the prompt module is told before the menu opens";
    EXPECT_EQ(Peek8(Work() + kSdMenu), kMenuId);
    EXPECT_EQ(State(), 1u);
    // While the menu runs: the cursor (page 1, row 2 of five) kept each frame.
    MenuCursor(1, 2);
    fentest::MemoryWatch running = WatchMemory();
    EXPECT_EQ(Step(), 0u);
    running.ExpectUnchanged();
    EXPECT_EQ(savedIndex[kSdCursorSlot], 7u);
    EXPECT_EQ(State(), 1u);
    // Topic 7 chosen: the menu taken down, its page window opened.
    MenuEnds(false);
    fentest::MemoryWatch chosen = WatchMemory();
    EXPECT_EQ(Step(), 0u);
    // The menu's window byte, the topic and the state; the menu's window and object taken down.
    ov29services::ExpectChangesWithHeap(
        chosen, {fentest::At8(w + kSdMenu, kNoWindow), fentest::At32(w + kSdTopic, 7), fentest::At32(w, 2)}, true);
    EXPECT_TRUE(WindowClosed(kMenuId));
    EXPECT_EQ(CallsTo(WindowEraseCells_routine.address).at(0).r0, kMenuId);
    EXPECT_EQ(Peek8(Work() + kSdMenu), kNoWindow);
    EXPECT_EQ(Peek32(Work() + kSdTopic), 7u);
    EXPECT_EQ(State(), 2u);
    fentest::MemoryWatch pageOpen = WatchMemory();
    EXPECT_EQ(Step(), 0u);
    pageOpen.ExpectStores({{w + kSdList, 1, kPageId}, {w + kSdState, 4, 3}});
    EXPECT_EQ(pages,
              (std::vector<Opened>{{7, 0x3C57, 16, Arg(0x02344948), Arg(0x0234494C), Arg(0x02344950), 10, 1}}));
    EXPECT_EQ(Peek8(Work() + kSdList), kPageId);
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(Step(), 0u) << "the page window still open";
    EXPECT_EQ(State(), 3u);
    // Closed on page 3 (one page a screen): back to the menu on topic 3.
    Plant32(page + windows::kLwCore + windows::kListPage, 3);
    Plant32(page + windows::kLwState, kPageDone);
    fentest::MemoryWatch pageClosed = WatchMemory();
    EXPECT_EQ(Step(), 0u);
    ov29services::ExpectChangesWithHeap(
        pageClosed, {fentest::At32(w + kSdTopic, 3), fentest::At8(w + kSdList, kNoWindow), fentest::At32(w, 0)},
        true);
    EXPECT_TRUE(WindowClosed(kPageId));
    EXPECT_EQ(Peek8(Work() + kSdList), kNoWindow);
    EXPECT_EQ(Peek32(Work() + kSdTopic), 3u);
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Step(), 0u);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[1].initial, 3u) << "the menu reopens on the last page shown";
}

TEST_F(Ov3SceneDTest, CancellingTheMenuEndsTheScene) {
    Call(Ov3SceneDCreate_routine, {});
    Step();
    MenuCursor(0, 3);
    MenuEnds(true);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Step(), 1u);
    EXPECT_TRUE(WindowClosed(kMenuId));
    // The menu's byte alone: the topic and the state stay.
    ov29services::ExpectChangesWithHeap(watch, {fentest::At8(Work() + kSdMenu, kNoWindow)}, true);
    EXPECT_TRUE(pages.empty());
}

TEST_F(Ov3SceneDTest, TheCursorIsKeptAsASignedByte) {
    Call(Ov3SceneDCreate_routine, {});
    Step();
    MenuCursor(40, 0); // entry 200
    ForgetCalls();
    Step();
    ExpectCallsTo(Ov1SavedIndexSet_routine, {{kSdCursorSlot, 0xFFFFFFC8u}});
}

TEST_F(Ov3SceneDTest, AStateAbove3DoesNothing) {
    Call(Ov3SceneDCreate_routine, {});
    for (u32 state : {4u, 0x100u, 0xFFFFFFFFu}) {
        Plant32(Work(), state);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 0u);
        watch.ExpectUnchanged();
        EXPECT_TRUE(CallOrder().empty());
    }
}

TEST_F(Ov3SceneDTest, PageDrawSetsTheTitleAndDrawsTheBodyOfThePage) {
    struct Case {
        u32 index, title, body;
    } cases[] = {{3, 0x3C53, 0x3C5D}, {0, 0x3C50, 0x3C5A}, {0xC3B0, 0x0000, 0x000A}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        UseWindowSlots();
        ForgetCalls();
        const u32 object = HiddenWindow(kPageId, windows::kLwObjectSize);
        Plant32(object + windows::kLwCore + windows::kListRowsPerPage, 1);
        Plant32(object + windows::kLwCore + windows::kListPage, c.index);
        ov29services::texts[c.body] = "body " + std::to_string(c.body);
        PlantDistinct(object + 30, 6, 4);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov3SceneDPageDraw_routine, {kPageId});
        // The window's title id as a halfword; the text ring's own bytes apart.
        std::vector<fentest::ChangedBytes> changes = {fentest::At16(object + 32, c.title)};
        for (const fentest::ChangedBytes& ch : watch.AsLeftWithin(ov29services::TextScratchRanges()))
            changes.push_back(ch);
        watch.ExpectChanges(changes);
        const auto draws = CallsTo(TextDrawString_routine.address);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ((std::vector<u32>{draws[0].r0, draws[0].r1, draws[0].r2}), (std::vector<u32>{kPageId, 4, 16}));
        EXPECT_EQ(String(draws[0].r3), "body " + std::to_string(c.body));
    }
}

} // namespace
} // namespace topic_reader_test
