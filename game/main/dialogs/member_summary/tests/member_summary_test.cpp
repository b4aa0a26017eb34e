// The member summary dialog: opening by layout kind, the page and list-page
// steps frame by frame (scrolling, held keys without sound, the scroll marks,
// the detail window and its heap test) and the window's callbacks.
#include <map>
#include <set>

#include "game/main/dialogs/tests/dialog_fixture.h"

namespace member_summary_test {
namespace {

using namespace dialogtest;
using namespace dialogs;
using fentest::MemoryWatch;

constexpr u32 kCell = 0x02100000, kLayouts = 0x02100100, kTitles = 0x02100200, kBlock = 0x02100300,
              kDetailA = 0x02100400, kDetailB = 0x02100500;
// Window ids are signed bytes; these have the top bit set, as the creators hand them back.
constexpr u32 kWindowId = 0xFFFFFF8C, kDetailId = 0xFFFFFF8D;

struct Window {
    u32 page = 0, open = 1, slotByte = 0, keyWord = 0, cursor = 0, choice = 0, heap = 0x10000, pressed = 0,
        detailOpen = 1;
};
Window win;
std::map<u32, u32> coreFlags; // flag -> 1 set, 0 cleared (last call)

class MemberSummaryTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        win = {};
        coreFlags.clear();
        for (u32 pool :
             {0x0203F148u, 0x0203F340u, 0x0203F394u, 0x0203F8D4u, 0x0203F924u, 0x0203F970u, 0x0203F988u, 0x0203F9C8u})
            Plant32(pool, kCell);
        Plant32(kCell, 0);
        Plant32(0x0203F344, kLayouts);
        Plant32(0x0203F34C, kTitles), Plant32(0x0203F14C, kTitles);
        Plant32(0x0203F8DC, kDetailA), Plant32(0x0203F8E0, kDetailB);
        for (u32 pool : {0x0203F348u, 0x0203F350u, 0x0203F354u, 0x0203F358u, 0x0203F35Cu, 0x0203F360u, 0x0203F364u,
                         0x0203F8D8u, 0x0203F8E4u, 0x0203F8E8u})
            Plant32(pool, 0x01000000 | pool);
        // Layout 0: pages 3, 1 and 5; layout 1: none.
        Fill(kLayouts, 96, 0);
        Plant32(kLayouts, 3), Plant32(kLayouts + 4, 1), Plant32(kLayouts + 8, 5);
        for (u32 p = 0; p < 8; p++) Put16(kTitles + 2 * p, 0x8700 + p); // title ids, top bit set
        // The detail windows' text ids: halfwords with the top bit set.
        for (u32 e = 0; e < 64; e++) Put16(kDetailA + 4 * e, 0x8800 + e), Put16(kDetailB + 4 * e, 0x8900 + e);
        Fill(kBlock, 120, 0);
        Answer(WinKindIFn305b4_routine, kWindowId);
        for (const fen::Routine* rt :
             {&WinKindISet440_routine, &TextCopyByIdVeneer_routine, &WinKindISet444_routine,
              &WindowOpenVeneer_routine, &WinKindISet436_routine, &WinKindISetCursor_routine, &WinKindISet450_routine,
              &WindowCursorRequestVeneer_routine, &WindowHide_routine, &WinKindIPlaySound_routine,
              &WinKindIFinish_routine, &WinKindISetMark_routine, &WinKindEClose_routine, &WinKindIClose_routine})
            Stub(*rt);
        Stub(WinKindIPageFirstIndex_routine, [](u32*) { return win.page; });
        Stub(WinKindIIsOpen_routine, [](u32*) { return win.open; });
        Stub(WindowSlotByteGet_routine, [](u32*) { return win.slotByte; });
        Stub(WinKindIGet432_routine, [](u32*) { return win.keyWord; });
        Stub(WinKindIGetCursor_routine, [](u32*) { return win.cursor; });
        Stub(WinKindICursorResult_routine, [](u32*) { return win.choice; });
        Stub(HeapLargestFreeBlock_routine, [](u32*) { return win.heap; });
        Stub(InputPressedOrRepeat_routine, [](u32* r) { fen::St16(r[1], win.pressed); });
        Stub(WinKindISetCoreFlags_routine, [](u32* r) { coreFlags[r[1]] = 1; });
        Stub(WinKindIClearCoreFlags_routine, [](u32* r) { coreFlags[r[1]] = 0; });
        Answer(WinKindECreate_routine, kDetailId);
        Stub(WinKindEIsOpen_routine, [](u32*) { return win.detailOpen; });
    }
    // Every call on the summary window names it by its id as the signed byte it was stored as (the
    // creator's, or the 0x9A the detail test plants): each step's calls, and every other one before
    // the log is cleared.
    static void ExpectWindowIds(size_t from) {
        static const std::set<u32> onWindow = {WinKindISet440_routine.address,
                                               WinKindISet444_routine.address,
                                               WinKindISet450_routine.address,
                                               WinKindISet436_routine.address,
                                               WinKindISetCursor_routine.address,
                                               WinKindIFinish_routine.address,
                                               WinKindIGet432_routine.address,
                                               WinKindIPageFirstIndex_routine.address,
                                               WinKindIPlaySound_routine.address,
                                               WinKindICursorResult_routine.address,
                                               WinKindIGetCursor_routine.address,
                                               WinKindIIsOpen_routine.address,
                                               WinKindIClearCoreFlags_routine.address,
                                               WinKindISetCoreFlags_routine.address,
                                               WinKindISetMark_routine.address,
                                               WinKindIClose_routine.address,
                                               WindowOpenVeneer_routine.address,
                                               WindowHide_routine.address,
                                               WindowCursorRequestVeneer_routine.address,
                                               WindowSlotByteGet_routine.address};
        const auto& calls = fentest::callLog.calls;
        for (size_t i = from; i < calls.size(); i++)
            if (onWindow.count(calls[i].address)) {
                // A layout without a window closes its "none" id as the close does for any object.
                const bool none = calls[i].address == WinKindIClose_routine.address && calls[i].r0 == 0xFFFFFFFE;
                EXPECT_TRUE(calls[i].r0 == kWindowId || calls[i].r0 == 0xFFFFFF9A || none)
                    << std::hex << calls[i].address << " " << calls[i].r0;
            }
    }
    void ExpectLoggedCalls() override { ExpectWindowIds(0); }
    u32 W() { return Peek32(kCell); }
    // The summary's stores against the widths of its fields: the state a word, the page, the shown page, the
    // line and the first entry halfwords, the window bytes. Each step is checked, under the test's own watch
    // where it has one.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        const u32 w = W();
        if (w == 0) return;
        watch.ExpectFieldWidths([w](u32 a) -> u32 {
            if (a == w + summary::kWindow || a == w + summary::kDetail) return 1;
            if (a == w + summary::kState || a == w + summary::kLayoutKind) return 4;
            for (u32 f :
                 {summary::kPage, summary::kPageCount, summary::kPageShown, summary::kLine, summary::kFirstEntry})
                if (a == w + f) return 2;
            return 0;
        });
    }
    u32 Step() {
        const size_t from = fentest::callLog.calls.size();
        const u32 result = RunCheckingWidths(DlgB252Update_routine);
        ExpectWindowIds(from);
        return result;
    }
    // Open on layout 0 and go to the list page (page 1) with n entries.
    u32 OnListPage(u32 entries) {
        for (u32 i = 0; i < 30; i++) Put8(kBlock + 88 + i, i < entries ? 40 + i : 0);
        Run(DlgB252Open_routine, {kBlock, 0});
        win.page = 1;
        Step(); // the page change
        Step(); // the redraw
        ClearCalls();
        return W();
    }
};

TEST_F(MemberSummaryTest, OpeningByLayout) {
    EXPECT_EQ(Run(DlgB252Update_routine), 1u) << "no dialog";
    PlantDistinct(kBlock, 120, 30);
    // Layout 1: all six pages, the next row's first word after them; layout 2: one page.
    const std::vector<u32> full = {2, 4, 6, 7, 0x10203, 0x8000};
    for (u32 i = 0; i < 6; i++) Plant32(kLayouts + 24 + 4 * i, full[i]);
    Plant32(kLayouts + 48, 9), Plant32(kLayouts + 96, 0);
    Put16(kTitles + 4, 0x8123); // layout 1's first page: a title id with the top bit set
    // Per layout: its pages, the pool word of its window flags, the finishing call.
    struct Case {
        u32 kind;
        std::vector<u32> pages;
        u32 flags;
        bool finish;
    } cases[] = {
        {0, {3, 1, 5}, 0x0203F358, true}, {1, full, 0x0203F350, true}, {2, {9}, 0x0203F364, false},
        {3, {}, 0x0203F364, false},       {4, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ClearCalls();
        MemoryWatch watch = WatchMemory();
        const u32 window = Run(DlgB252Open_routine, {kBlock, c.kind});
        const u32 w = W();
        EXPECT_EQ(window, c.kind <= 3 ? kWindowId : 0xFFFFFFFE);
        ExpectAllocations(std::vector<std::pair<u32, u32>>{{252, 8}});
        // The allocator's fill, then: the window id, kind and state, the index pair and line,
        // the layout's pages (the others cleared), the redraw byte, the block copy.
        std::vector<u8> object(252, 0xA5);
        const auto put = [&object](u32 at, u32 v, u32 width) {
            for (u32 i = 0; i < width; i++) object[at + i] = static_cast<u8>(v >> (8 * i));
        };
        put(0, window, 1), put(4, c.kind, 4), put(8, 1, 4), put(12, 0, 2);
        put(14, static_cast<u32>(c.pages.size()), 2), put(16, 0xFFFF, 2), put(18, 0, 2);
        for (u32 i = 0; i < 6; i++) put(20 + 4 * i, i < c.pages.size() ? c.pages[i] : 0, 4);
        put(44, 1, 1);
        const std::vector<u8> block = Bytes(kBlock, 120);
        std::copy(block.begin(), block.end(), object.begin() + 100);
        watch.ExpectChanges({fentest::At32(kCell, w), {w, object}});
        // The title of the first page (page 0 for an empty layout) into the object.
        const u32 first = c.pages.empty() ? 0 : c.pages[0];
        ExpectCallsTo(TextCopyByIdVeneer_routine, {{w + 220, Peek16(kTitles + 2 * first)}});
        if (c.kind > 3) {
            EXPECT_EQ(Count(WinKindIFn305b4_routine), 0u);
            continue;
        }
        const fentest::Call create = Calls(WinKindIFn305b4_routine).at(0);
        ExpectCallsTo(WinKindIFn305b4_routine, {{0x01000000 | 0x0203F354, 0x01000000 | c.flags, create.r2,
                                                 0x01000000 | 0x0203F35C, static_cast<u32>(c.pages.size()), 1}});
        // The list record on the stack: index, line height, title id, first row, title.
        EXPECT_EQ((std::vector<u32>{Peek32(create.r2), Peek32(create.r2 + 4), Peek16(create.r2 + 8),
                                    Peek32(create.r2 + 12), Peek32(create.r2 + 72)}),
                  (std::vector<u32>{0, 12, 0xF348, 16, w + 220}));
        // Its fields are the record's last stores after its clearing, each at its width.
        std::vector<BusStore> fields;
        for (const BusStore& st : watch.StackStores())
            if (st.address >= create.r2 && st.address < create.r2 + 152)
                fields.push_back({st.address, st.width, st.value});
        ASSERT_GE(fields.size(), 5u);
        fields.erase(fields.begin(), fields.end() - 5);
        EXPECT_EQ(fields, (std::vector<BusStore>{{create.r2 + 0, 4, 0},
                                                 {create.r2 + 4, 4, 12},
                                                 {create.r2 + 8, 2, 0xF348},
                                                 {create.r2 + 12, 4, 16},
                                                 {create.r2 + 72, 4, w + 220}}));
        if (c.finish)
            ExpectCallsTo(WinKindISet440_routine, {{kWindowId, 0x01000000u | 0x0203F360}});
        else
            EXPECT_EQ(Count(WinKindISet440_routine), 0u);
    }
    // Closing: the window closed, the object freed, the cell cleared; then nothing to close.
    const u32 open = W();
    ClearCalls();
    CallChanging(DlgB252Close_routine, {}, {fentest::At32(kCell, 0)});
    ExpectCallList({{WinKindIClose_routine.address, {0xFFFFFFFE}}, {MemFree_routine.address, {open}}});
    ClearCalls();
    CallChanging(DlgB252Close_routine, {}, {});
    ExpectCallList({});
}

TEST_F(MemberSummaryTest, PagesAndTheEnd) {
    Run(DlgB252Open_routine, {kBlock, 0});
    const u32 w = W();
    // First frame: page 0 differs from the shown -1: a redraw next frame. The line beside the shown page
    // is planted: the shown page is a halfword.
    Put16(w + 18, 3);
    {
        fentest::MemoryWatch first = WatchMemory();
        EXPECT_EQ(Step(), 0u);
        first.ExpectChanges({fentest::At16(w + 12, 0), fentest::At16(w + 16, 0), fentest::At8(w + 44, 1)});
        CheckStoreWidths(first);
    }
    Put16(w + 18, 0);
    EXPECT_EQ(Step(), 0u);
    ExpectCallsTo(WinKindISetCursor_routine, {{kWindowId, 0}, {kWindowId, 0}}); // with each redraw request
    // At the opening's request and at the page's, each on the summary window.
    ExpectCallsTo(WinKindISet450_routine, {{kWindowId}, {kWindowId}});
    ExpectCallsTo(WindowCursorRequestVeneer_routine, {{kWindowId}});
    EXPECT_EQ(coreFlags, (std::map<u32, u32>{{0x20000000, 1}, {0x40000000, 1}}));
    ExpectCallsTo(WinKindISetCoreFlags_routine, {{kWindowId, 0x20000000}, {kWindowId, 0x40000000}});
    win.open = 0;
    EXPECT_EQ(Step(), 1u);
    // State 0 wakes the window and runs again; 2 and an unknown state do nothing at all. The detail
    // state 4 waits while its window is open, then closes it and goes back to 0.
    Put8(w + 1, kDetailId & 0xFF);
    struct State {
        const char* what;
        u32 state, detailOpen;
        std::vector<fentest::CallRow> calls;
        std::vector<fentest::ChangedBytes> changes;
    };
    const State states[] = {
        {"woken",
         0,
         1,
         {{WinKindISet444_routine.address, {kWindowId}}, {WindowOpenVeneer_routine.address, {kWindowId}}},
         {fentest::At32(w + 8, 1)}},
        {"state 2", 2, 1, {}, {}},
        {"unknown state", 9, 1, {}, {}},
        // The state is the whole word: these low halves alone would be states 0 and 4.
        {"a state word past a halfword", 0x10000, 1, {}, {}},
        {"another state word past a halfword", 0x10004, 0, {}, {}},
        {"detail still open", 4, 1, {{WinKindEIsOpen_routine.address, {kDetailId}}}, {}},
        {"detail closed",
         4,
         0,
         {{WinKindEIsOpen_routine.address, {kDetailId}}, {WinKindEClose_routine.address, {kDetailId}}},
         {fentest::At32(w + 8, 0)}},
    };
    for (const State& c : states) {
        SCOPED_TRACE(c.what);
        Plant32(w + 8, c.state);
        win.detailOpen = c.detailOpen;
        ClearCalls();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 0u);
        watch.ExpectChanges(c.changes);
        CheckStoreWidths(watch);
        ExpectCallList(c.calls);
    }
}

TEST_F(MemberSummaryTest, ListPageScrolling) {
    const u32 w = OnListPage(12);
    struct Case {
        const char* what;
        u32 pressed, keyWord, cursor;
        s32 line, first;
        s32 lineAfter, firstAfter;
        std::vector<u32> sounds;
    };
    const Case cases[] = {
        {"up at the top", kKeyUp, 0, 0, 0, 0, 0, 0, {}},
        {"up scrolls the list", kKeyUp, 0, 0, 0, 2, 0, 1, {3}},
        {"held up scrolls silently", 0, 0x40000, 0, 0, 2, 0, 1, {}},
        {"up moves the cursor", kKeyUp, 0, 0, 4, 0, 3, 0, {3}},
        {"up with the window's cursor moving", kKeyUp, 0, 2, 4, 0, 3, 0, {}},
        {"down scrolls at the last line", kKeyDown, 0, 0, 8, 0, 8, 1, {3}},
        {"down at the end of the entries", kKeyDown, 0, 0, 8, 3, 8, 3, {}},
        {"down moves the cursor", kKeyDown, 0, 0, 3, 0, 4, 0, {}},
        {"down with the window's cursor at 8", kKeyDown, 0, 8, 3, 0, 4, 0, {3}},
        {"held down: no sound", 0, 0x80000, 8, 3, 0, 4, 0, {}},
    };
    for (const Case& c : cases) {
        win.pressed = c.pressed, win.keyWord = c.keyWord, win.cursor = c.cursor;
        Put16(w + 18, static_cast<u32>(c.line)), Put16(w + 186, static_cast<u32>(c.first));
        Put8(w + 44, 0);
        Put16(w + 12, 0x0107); // the page is taken from the window every frame, stored whole
        ClearCalls();
        SCOPED_TRACE(c.what);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 0u);
        // The page, the line and the first entry; a scroll asks for a redraw (+44).
        std::vector<fentest::ChangedBytes> changes = {fentest::At16(w + 12, 1),
                                                      fentest::At16(w + 18, static_cast<u32>(c.lineAfter)),
                                                      fentest::At16(w + 186, static_cast<u32>(c.firstAfter))};
        if (c.firstAfter != c.first) changes.push_back(fentest::At8(w + 44, 1));
        watch.ExpectChanges(changes);
        CheckStoreWidths(watch);
        {
            SCOPED_TRACE(c.what);
            ExpectSounds(c.sounds);
        }
        // The keys of channel 0 into a word of the step's own frame.
        const fentest::Call keys = Calls(InputPressedOrRepeat_routine).at(0);
        EXPECT_TRUE(keys.r1 >= keys.sp && keys.r1 + 2 <= keys.sp + 0x40);
        ExpectCallsTo(InputPressedOrRepeat_routine, {{0, keys.r1}});
        // One mark, on the line after the move; no cursor request in its place.
        ExpectCallsTo(WinKindISetMark_routine, {{kWindowId, 1, 3, static_cast<u32>(12 * c.lineAfter + 17)}});
        ExpectCallsTo(WindowCursorRequestVeneer_routine, {});
        // The window's own cursor is asked of the summary window only for a move inside the page.
        ExpectCallsTo(WinKindIGetCursor_routine, c.line != 0 && c.line != 8
                                                     ? std::vector<fentest::ArgList>{{kWindowId}}
                                                     : std::vector<fentest::ArgList>{});
        // The running frame clears the window's +436 word, then the list page sets its callback there.
        ExpectCallsTo(WinKindISet436_routine, {{kWindowId, 0}, {kWindowId, 0x01000000 | 0x0203F8D8}});
        // Marks: up hidden at the top, down hidden when entry first + 9 is empty.
        EXPECT_EQ(coreFlags[0x20000000], c.firstAfter == 0 ? 1u : 0u) << c.what;
        EXPECT_EQ(coreFlags[0x40000000], c.firstAfter + 9 >= 12 ? 1u : 0u) << c.what;
        // Each mark set or cleared once this frame, on the summary window: down first, then up.
        std::vector<fentest::ArgList> set, cleared;
        (c.firstAfter + 9 >= 12 ? set : cleared).push_back({kWindowId, 0x40000000});
        (c.firstAfter == 0 ? set : cleared).push_back({kWindowId, 0x20000000});
        ExpectCallsTo(WinKindISetCoreFlags_routine, set);
        ExpectCallsTo(WinKindIClearCoreFlags_routine, cleared);
    }
    // While the window is shown (slot byte 3) the keys do nothing.
    win = {};
    win.page = 1, win.slotByte = 3, win.pressed = kKeyDown;
    Put16(w + 18, 3);
    ClearCalls();
    Step();
    EXPECT_EQ(PeekS16(w + 18), 3);
    // The cursor requested of the shown window, no mark set.
    ExpectCallsTo(WindowCursorRequestVeneer_routine, {{kWindowId}});
    ExpectCallsTo(WinKindISetMark_routine, {});
}

TEST_F(MemberSummaryTest, DetailWindow) {
    const u32 w = OnListPage(12);
    Put16(w + 186, 2), Put16(w + 18, 3);
    const u32 list = Peek8(w);
    Put8(w, 0x9A); // the list window's id byte, read signed
    // Start with too little heap: a sound, no detail.
    win.pressed = kKeyStart, win.heap = 0x9FFF;
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Peek32(w + 8), 1u);
    ExpectCallsTo(WinKindIPlaySound_routine, {{0xFFFFFF9A, 0}});
    ExpectCallsTo(WindowHide_routine, {});
    // The list keeps its cursor mark on line 3.
    ExpectCallsTo(WinKindISetMark_routine, {{0xFFFFFF9A, 1, 3, 12 * 3 + 17}});
    ExpectCallsTo(WindowCursorRequestVeneer_routine, {});
    ClearCalls();
    win.heap = 0xA000;
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Peek32(w + 8), 3u);
    ExpectCallsTo(WinKindIFinish_routine, {{0xFFFFFF9A}});
    ExpectCallsTo(WindowHide_routine, {{0xFFFFFF9A}});
    // The list hidden for the detail: no mark, the cursor requested of the window instead.
    ExpectCallsTo(WinKindISetMark_routine, {});
    ExpectCallsTo(WindowCursorRequestVeneer_routine, {{0xFFFFFF9A}});
    Put8(w, list);
    // The entry under the cursor (first 2 + line 3) has an id with the top bit set: an unsigned byte
    // that indexes both detail tables.
    Put8(w + 188 + 5, 0xC5);
    Put16(kDetailA + 4 * 0xC5, 0x8A01), Put16(kDetailB + 4 * 0xC5, 0x8B02);
    Put8(w + 1, 0x33); // the detail id of an earlier detail window
    ClearCalls();
    {
        MemoryWatch create = WatchMemory();
        EXPECT_EQ(Step(), 0u);
        create.ExpectChanges({fentest::At8(w + 1, kDetailId & 0xFF), fentest::At32(w + 8, 4)});
        CheckStoreWidths(create);
    }
    // (template, value, 0, second table's id; stack: 0, first table's id, 0): nothing else this frame.
    ExpectCallList({{WinKindECreate_routine.address,
                     {0x01000000 | 0x0203F8E4, 0x01000000 | 0x0203F8E8, 0, 0x8B02, 0, 0x8A01, 0}}});
    Put8(w + 188 + 5, 45);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Peek32(w + 8), 4u);
    win.detailOpen = 0;
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Calls(WinKindEClose_routine).at(0).r0, kDetailId);
    EXPECT_EQ(Peek32(w + 8), 0u);
    // The window ended: a choice opens the detail, no choice or no entries end the dialog.
    // A choice opens the detail only with room for it (an unsigned size: the top bit is room).
    struct Room {
        u32 heap;
        bool opens;
        u32 choice = 2;
    };
    // The first item, 0, is a choice as any other.
    for (const Room& room :
         {Room{0x9FFF, false}, Room{3, false}, Room{0xA000, true}, Room{0x80000000, true}, Room{0xA000, true, 0}}) {
        SCOPED_TRACE(testing::Message() << room.heap << " " << room.choice);
        Plant32(w + 8, 1);
        Put8(w, 0x9A);
        win = {};
        win.page = 1, win.open = 0, win.choice = room.choice, win.heap = room.heap;
        ClearCalls();
        EXPECT_EQ(Step(), room.opens ? 0u : 1u);
        EXPECT_EQ(Peek32(w + 8), room.opens ? 3u : 1u);
        ExpectCallsTo(WindowHide_routine,
                      room.opens ? std::vector<std::vector<u32>>{{0xFFFFFF9A}} : std::vector<std::vector<u32>>{});
        if (room.opens) {
            ExpectCallsTo(WinKindISetMark_routine, {});
            ExpectCallsTo(WindowCursorRequestVeneer_routine, {{0xFFFFFF9A}});
        }
    }
    Put8(w, list);
    Plant32(w + 8, 1);
    win.choice = 0xFFFFFFFF;
    EXPECT_EQ(Step(), 1u);
    Plant32(w + 8, 1);
    win.choice = 0;
    Fill(w + 188, 30, 0);
    const u32 past = Peek8(w + 188 + 30);
    Put8(w + 188 + 30, 0x5A); // the byte past the last entry is none of them
    EXPECT_EQ(CallChanging(DlgB252HasEntries_routine, {}, {}), 0u);
    Put8(w + 188 + 30, past);
    Put8(w + 188 + 29, 0x80); // the last entry alone
    EXPECT_EQ(CallChanging(DlgB252HasEntries_routine, {}, {}), 1u);
    Put8(w + 188 + 29, 0);
    EXPECT_EQ(Step(), 1u);
}

TEST_F(MemberSummaryTest, Callbacks) {
    const u32 w = OnListPage(5);
    // The list size: the visible count and the line height.
    Answer(SummaryListCountVisible_routine, 5);
    MemoryWatch size = WatchMemory();
    EXPECT_EQ(Run(DlgB252ListSize_routine, {0x02100600, 0x02100604}), 12u);
    size.ExpectChanges({fentest::At32(0x02100600, 5), fentest::At32(0x02100604, 12)});
    ExpectCallsTo(SummaryListCountVisible_routine, {{w + 100}});
    // The page content: title of the selected page, then the page drawn.
    Answer(MemberInfoPageDraw_routine, 77);
    Put16(w + 12, 2);
    ClearCalls();
    // The title copied into the object (by the text double), the page drawn; nothing stored itself.
    EXPECT_EQ(CallChanging(DlgB252PageContent_routine, {}, {}), 77u);
    ExpectCallsTo(TextCopyByIdVeneer_routine, {{w + 220, 0x8705}});
    ExpectCallsTo(MemberInfoPageDraw_routine, {{5, w + 100, w + 48}});
    // The cursor follows the window's chosen line only when asked.
    win.choice = 4;
    MemoryWatch unasked = WatchMemory();
    Call(DlgB252CursorPlace_routine, {kWindowId, 0});
    unasked.ExpectUnchanged();
    EXPECT_EQ(Count(WinKindISetMark_routine), 0u);
    MemoryWatch placed = WatchMemory();
    Call(DlgB252CursorPlace_routine, {kWindowId, 1});
    placed.ExpectChanges({fentest::At16(w + 18, 4)});
    ExpectCallsTo(WinKindISetMark_routine, {{kWindowId, 1, 3, 12 * 4 + 17}});
    // No line chosen (-1): the line a signed halfword, the mark above the first line.
    win.choice = 0xFFFFFFFF;
    ClearCalls();
    MemoryWatch none = WatchMemory();
    Call(DlgB252CursorPlace_routine, {kWindowId, 1});
    none.ExpectChanges({fentest::At16(w + 18, 0xFFFF)});
    ExpectCallsTo(WinKindISetMark_routine, {{kWindowId, 1, 3, 17 - 12}});
    ExpectCallsTo(WinKindICursorResult_routine, {{kWindowId}});
    // The forwarder hands the window id on.
    Plant32(0x0203F98C, 0x02300000);
    Fake(0x02300000, [](u32* r) { return r[0] + 1000; });
    EXPECT_EQ(CallChanging(DlgB252ForwardId_routine, {}, {}), kWindowId + 1000);
}

} // namespace
} // namespace member_summary_test
