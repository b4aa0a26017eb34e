// The pick sub-screen: its block over the real heap with the id list from a
// double that hands over planted entries, the marks restored from and kept in
// the game's byte array, every state of its step with the real kind-D and
// kind-B menu getters, setters, resets and closes on hidden windows, the real
// held-entry accessors for the description, the hooks, and the release.
#include <functional>
#include <string>
#include <vector>

#include "game/overlays/ov20/tests/record_dialog_fixture.h"

namespace pick_test {
namespace {
using namespace ov20test;

constexpr u32 kTitle = 0x2B01, kButtonRoutine = 0x0238CD20, kMenuTemplate = 0x02208600, kMenuFlags = 0x1234,
              kItemRoutine = 0x0238CC14, kPageRoutine = 0x0238CE3C, kCancelRoutine = 0x0238CCC0,
              kActionTemplate = 0x02208610, kActionItems = 0x02208620, kNoValue = 0xFFFF, kDescA = 0x02208640,
              kDescB = 0x02208650, kDescD = 0x02208660;
constexpr u32 kHookA = 0x02204400, kHookB = 0x02204410, kHookC = 0x02204420;

// An IdEntry as a test writes it.
struct Id {
    u32 kind;
    s32 index;
    u32 mark, lock;
};

class Ov20PickTest : public RecordDialogTest {
protected:
    void SetUp() override {
        RecordDialogTest::SetUp();
        Plant32(0x0238C4E4, kTitle);
        Plant32(0x0238C9CC, kButtonRoutine);
        Plant32(0x0238C9D0, kMenuTemplate);
        Plant32(0x0238C9D4, kMenuFlags);
        Plant32(0x0238C9D8, kItemRoutine);
        Plant32(0x0238C9DC, kPageRoutine);
        Plant32(0x0238C9E0, kCancelRoutine);
        Plant32(0x0238C9F4, kActionTemplate);
        Plant32(0x0238C9F8, kActionItems);
        Plant32(0x0238C9FC, kNoValue);
        Plant32(0x0238CA00, kDescA);
        Plant32(0x0238CA04, kDescB);
        Plant32(0x0238CA08, kDescD);
        const u32 items[][2] = {{0x10, 1}, {0x11, 2}, {0, 0xFFFFFFFF}};
        for (u32 i = 0; i < 3; i++) {
            Put16(kActionItems + 8 * i, items[i][0]);
            Plant32(kActionItems + 8 * i + 4, items[i][1]);
        }
        Fake(HoldListBuild_routine.address, [this](u32* r) {
            exclusion.push_back(r[0]);
            const u32 list = HeapList(static_cast<u32>(ids.size()), kIdEntryBytes, true);
            const u32 entries = RecompRead32(list + kListEntries);
            for (u32 i = 0; i < ids.size(); i++) {
                const u32 e = entries + kIdEntryBytes * i;
                RecompWrite32(e + kIdKind, ids[i].kind);
                RecompWrite16(e + kIdIndex, static_cast<u32>(ids[i].index));
                RecompWrite8(e + kIdMark, ids[i].mark);
                RecompWrite8(e + kIdLock, ids[i].lock);
            }
            return list;
        });
    }
    u32 Block() { return Peek32(kPickPtr); }
    u32 Open(s32 record, u32 needed, u32 restore) {
        EXPECT_EQ(Call(Ov20PickOpen_routine, {static_cast<u32>(record), needed, restore}).r0, 1u);
        return Block();
    }
    // The width of the pick block's field at an address, 0 off the fields the step stores itself.
    static std::function<u32(u32)> PickFieldWidth(u32 b) {
        return [b](u32 a) -> u32 {
            const u32 o = a - b;
            if (a < b || o >= kPickBytes) return 0;
            if (o < kPbMenu || (o >= kPbIndex && o < kPbDescRequest) || o >= kPbResult) return 4;
            if (o <= kPbHintWin || o == kPbDescRequest) return 1;
            return o == kPbParams + kMpInitial ? 4 : 0;
        };
    }
    u32 Step(u32 r2 = 0) {
        if (nds->StoreLog()) return Call(Ov20PickStep_routine, {0, 0, r2}).r0; // inside the test's own watch
        const u32 b = Block();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(Ov20PickStep_routine, {0, 0, r2}).r0;
        watch.ExpectFieldWidths(PickFieldWidth(b));
        return result;
    }
    u32 EntryAt(u32 i) { return Peek32(Peek32(Block() + kPbList) + kListEntries) + kIdEntryBytes * i; }
    std::vector<u8> Marks() {
        std::vector<u8> out;
        const u32 n = Peek32(Peek32(Block() + kPbList) + kListCount);
        for (u32 i = 0; i < n; i++) out.push_back(Peek8(EntryAt(i) + kIdMark));
        return out;
    }
    void Mark(std::vector<u8> marks) {
        for (u32 i = 0; i < marks.size(); i++) Put8(EntryAt(i) + kIdMark, marks[i]);
    }
    std::vector<Id> ids;
    std::vector<u32> exclusion;
};

TEST_F(Ov20PickTest, OpenBuildsTheListWithLineAttributesAndTheExclusion) {
    ids = {{1, 4, 0, 0}, {1, 9, 0, 1}, {2, -1, 0, 0}, {0, 3, 0, 0}};
    for (s32 record : {170, 168, 173, 5}) {
        SCOPED_TRACE(record);
        exclusion.clear();
        Plant32(kPickPtr, 0x0BADF00D);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 b = Open(record, 3, 0);
        // The block over the heap's 0xA5: every field the open sets, the rest left; its
        // attribute bytes and list are new heap blocks (checked below).
        const u32 attrs = Peek32(b + kPbAttrs), list = Peek32(b + kPbList);
        std::vector<fentest::ChangedBytes> rows{fentest::At32(kPickPtr, b),
                                                fentest::At32(b + kPbState, 0),
                                                fentest::At32(b + kPbIndex, 0),
                                                fentest::At32(b + kPbUnread20, 0),
                                                fentest::At32(b + kPbUnread24, 0),
                                                fentest::At8(b + kPbDescRequest, 0),
                                                fentest::At32(b + kPbCursor + kMcCursor, 0),
                                                fentest::At32(b + kPbCursor + kMcPage, 0),
                                                fentest::At32(b + kPbParams + kMpLast, 0),
                                                fentest::At32(b + kPbParams + kMpInitial, 0),
                                                fentest::At32(b + kPbOpenHook, 0),
                                                fentest::At32(b + kPbMoveHook, 0),
                                                fentest::At32(b + kPbExitHook, 0),
                                                {b + kPbMenu, std::vector<u8>(5, 0xFE)},
                                                fentest::At32(b + kPbLastIndex, 0xFFFFFFFF),
                                                fentest::At16(b + kPbParams + kMpTitle, kTitle),
                                                fentest::At32(b + kPbParams + kMpTitleHeight, 16),
                                                fentest::At32(b + kPbParams + kMpRowHeight, 13),
                                                fentest::At32(b + kPbParams + kMpAttributes, attrs),
                                                fentest::At32(b + kPbCursor + kMcCount, 4),
                                                fentest::At32(b + kPbCursor + kMcRowsPerPage, 10),
                                                fentest::At32(b + kPbCursor + kMcRowsOnPage, 10),
                                                fentest::At32(b + kPbAttrs, attrs),
                                                fentest::At32(b + kPbResult, 0xFFFFFFFF),
                                                fentest::At32(b + kPbList, list),
                                                fentest::At32(b + kPbNeeded, 3)};
        watch.ExpectChangesWithin({{kPickPtr, kPickPtr + 4}, {b, b + kPickBytes}}, rows);
        EXPECT_EQ(exclusion, std::vector<u32>{record >= 169 && record <= 172 ? 1u : 0u});
        EXPECT_EQ(Bytes(Peek32(b + kPbAttrs), 4), (std::vector<u8>{0, 3, 0, 0})) << "3 for a locked entry";
        Call(Ov20PickClose_routine, {});
    }
}

TEST_F(Ov20PickTest, MarksAreRestoredFromTheArrayOrClearedThere) {
    // More entries than the array holds: the bytes past its end are read as they stand.
    ids.assign(20, {1, 0, 0, 0});
    for (u32 i = 0; i < 64; i++) Put8(kMarks + i, i % 4 == 0 ? 1 : 0);
    Open(5, 2, 1);
    std::vector<u8> want;
    for (u32 i = 0; i < 20; i++) want.push_back(i % 4 == 0 ? 1 : 0);
    EXPECT_EQ(Marks(), want);
    EXPECT_EQ(Peek8(kMarks), 1u) << "the array untouched";
    Call(Ov20PickClose_routine, {});
    // Without the restore flag the array is cleared and the marks stay as built.
    Fill(kMarks, 64, 0xEE);
    ids = {{1, 0, 1, 0}, {1, 1, 0, 0}};
    Open(5, 2, 0);
    EXPECT_EQ(Bytes(kMarks, kMarksLength + 1), [] {
        std::vector<u8> v(kMarksLength, 0);
        v.push_back(0xEE);
        return v;
    }());
    EXPECT_EQ(Marks(), (std::vector<u8>{1, 0}));
    Call(Ov20PickClose_routine, {});
    // A length of 0 still clears the first byte.
    Fill(kMarks, 64, 0xEE);
    Plant32(0x0238C4E0, 0);
    Open(5, 2, 0);
    EXPECT_EQ(Bytes(kMarks, 2), (std::vector<u8>{0, 0xEE}));
}

TEST_F(Ov20PickTest, CloseKeepsTheMarksInTheArray) {
    struct Case {
        const char* name;
        u32 count;
    } cases[] = {{"shorter than the array", 5}, {"none", 0}, {"as long", kMarksLength}, {"longer", kMarksLength + 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        ids.assign(c.count, {1, 0, 0, 0});
        for (u32 i = 0; i < c.count; i++) ids[i].mark = (i * 7 + 1) % 4;
        Fill(kMarks, 64, 0xEE);
        const u32 b = Open(5, 1, 1);
        for (u32 i = 0; i < c.count; i++) Put8(EntryAt(i) + kIdMark, (i * 7 + 1) % 4); // restored over by the open
        const u32 list = Peek32(b + kPbList);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov20PickClose_routine, {});
        // The marks kept in the array, nothing written past it; the list freed (its free
        // empties the block's list word) and the pointer word cleared.
        std::vector<u8> want;
        for (u32 i = 0; i < kMarksLength; i++) want.push_back(i < c.count ? (i * 7 + 1) % 4 : 0);
        ov29services::ExpectChangesWithHeap(
            watch, {fentest::At32(kPickPtr, 0), {kMarks, want}, fentest::At32(b + kPbList, 0)}, true);
        const auto freed = CallsTo(ListBlockFreeA_at_020125CC_routine.address);
        ASSERT_EQ(freed.size(), 1u);
        EXPECT_EQ(freed[0].r0, b + kPbList);
        for (const auto& x : LiveBlocks()) {
            EXPECT_NE(x.address, b);
            EXPECT_NE(x.address, list);
        }
    }
    ForgetCalls();
    CallChanging(Ov20PickClose_routine, {}, {});
    EXPECT_EQ(Count(MemFree_routine.address), 0u);
    EXPECT_TRUE(ov29services::strayFrees.empty());
}

TEST_F(Ov20PickTest, CountAndClearMarks) {
    ids = {{1, 0, 0, 0}, {1, 1, 1, 0}, {2, -1, 0, 0}, {0, 2, 7, 1}};
    const u32 b = Open(5, 2, 0);
    Mark({0, 1, 0, 7});
    fentest::MemoryWatch count = WatchMemory();
    EXPECT_EQ(Call(Ov20PickCountMarks_routine, {b}).r0, 2u);
    count.ExpectUnchanged();
    fentest::MemoryWatch clear = WatchMemory();
    EXPECT_EQ(Call(Ov20PickClearMarks_routine, {b}).r0, 1u);
    // Each entry's mark byte cleared, nothing else of the entries.
    clear.ExpectChanges({fentest::At8(EntryAt(1) + kIdMark, 0), fentest::At8(EntryAt(3) + kIdMark, 0)});
    EXPECT_EQ(Marks(), std::vector<u8>(4, 0));
    fentest::MemoryWatch none = WatchMemory();
    EXPECT_EQ(Call(Ov20PickCountMarks_routine, {b}).r0, 0u);
    EXPECT_EQ(Call(Ov20PickClearMarks_routine, {b}).r0, 0u);
    EXPECT_EQ(Call(Ov20PickResultGet_routine, {}).r0, 0xFFFFFFFFu);
    ForgetCalls();
    EXPECT_EQ(Call(Ov20PickListForward_routine, {}).r0, Peek32(b + kPbList)) << "the target's answer";
    none.ExpectUnchanged();
    ExpectCallList({{kForwardTarget, {Peek32(b + kPbList)}}});
}

TEST_F(Ov20PickTest, TheFirstStepCreatesTheMenuAndItsWindows) {
    ids = {{1, 0, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}};
    for (bool withHooks : {false, true}) {
        SCOPED_TRACE(withHooks);
        ForgetCalls();
        const u32 b = Open(5, 2, 0);
        if (withHooks) Call(Ov20PickSetHooks_routine, {kHookA, kHookB, kHookC});
        EXPECT_EQ(Peek32(b + kPbOpenHook), withHooks ? kHookA : 0u);
        EXPECT_EQ(Peek32(b + kPbMoveHook), withHooks ? kHookB : 0u);
        EXPECT_EQ(Peek32(b + kPbExitHook), withHooks ? kHookC : 0u);
        for (u32 h : {kHookA, kHookB, kHookC}) Spy(h);
        Plant32(b + kPbIndex, 2);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 0u);
        // In the block: the three windows' ids, the menu's initial entry, the entry seen, state 1.
        watch.ExpectChangesWithin(
            {{b, b + kPickBytes}},
            {fentest::At8(b + kPbMenu, Peek8(b + kPbMenu)), fentest::At8(b + kPbCountWin, Peek8(b + kPbCountWin)),
             fentest::At8(b + kPbHintWin, Peek8(b + kPbHintWin)), fentest::At32(b + kPbParams + kMpInitial, 2),
             fentest::At32(b + kPbLastIndex, 2), fentest::At32(b + kPbState, 1)});
        watch.ExpectFieldWidths(PickFieldWidth(b));
        EXPECT_NE(Peek8(b + kPbMenu), kNoWindow);
        EXPECT_NE(Peek8(b + kPbCountWin), kNoWindow);
        EXPECT_NE(Peek8(b + kPbHintWin), kNoWindow);
        const auto create = CallsTo(MenuDCreate_routine.address);
        ASSERT_EQ(create.size(), 1u);
        EXPECT_EQ(create[0].r0, kMenuTemplate);
        EXPECT_EQ(create[0].r1, kMenuFlags);
        EXPECT_EQ(create[0].r2, b + kPbParams);
        EXPECT_EQ(create[0].r3, kItemRoutine);
        EXPECT_EQ(create[0].stack[0], kButtonRoutine);
        EXPECT_EQ(create[0].stack[1], 3u);
        EXPECT_EQ(create[0].stack[2], 8u);
        EXPECT_EQ(Peek32(b + kPbParams + kMpInitial), 2u);
        const u32 menu = ObjectOf(Peek8(b + kPbMenu));
        EXPECT_EQ(Peek8(menu + kMdStopAtEmpty), 1u);
        EXPECT_EQ(Peek32(menu + kMdPageRoutine), kPageRoutine);
        EXPECT_EQ(Peek32(menu + kMdCancelRoutine), kCancelRoutine);
        const auto panels = CallsTo(WinKindHOpenEx_routine.address);
        ASSERT_EQ(panels.size(), 2u);
        // Each side window from its own template word, drawn with the block.
        EXPECT_NE(Peek32(0x0238C9E4), Peek32(0x0238C9EC));
        EXPECT_EQ(panels[0].r0, Peek32(0x0238C9E4));
        EXPECT_EQ(panels[1].r0, Peek32(0x0238C9EC));
        EXPECT_EQ(panels[0].r1, Ov20PickCountDraw_routine.address);
        EXPECT_EQ(panels[1].r1, Ov20PickHintDraw_routine.address);
        EXPECT_EQ(panels[0].r2, b);
        EXPECT_EQ(panels[1].r2, b);
        EXPECT_EQ(Peek32(b + kPbLastIndex), 2u);
        EXPECT_EQ(Peek32(b + kPbState), 1u);
        const auto hook = CallsTo(kHookA);
        ASSERT_EQ(hook.size(), withHooks ? 1u : 0u);
        if (withHooks) {
            EXPECT_EQ(hook[0].r0, 0u);
        }
        // Windows that exist are kept.
        ForgetCalls();
        Plant32(b + kPbState, 0);
        Step();
        EXPECT_EQ(Count(MenuDCreate_routine.address), 0u);
        EXPECT_EQ(Count(WinKindHOpenEx_routine.address), 0u);
        Call(Ov20PickClose_routine, {});
        UseWindowSlots();
    }
}

TEST_F(Ov20PickTest, BrowsingFollowsTheCursorAndOpensTheDescriptionOnRequest) {
    ids.assign(14, {1, 0, 0, 0});
    const u32 b = Open(5, 2, 0);
    Call(Ov20PickSetHooks_routine, {0, kHookB, 0});
    Spy(kHookB);
    Step();
    const u32 menu = Peek8(b + kPbMenu), count = Peek8(b + kPbCountWin), hint = Peek8(b + kPbHintWin);
    ForgetCalls();
    MenuCursor(menu, 10, 1, 2);
    fentest::MemoryWatch watch = WatchMemory();
    Step();
    watch.ExpectChangesWithin({{b, b + kPickBytes}},
                              {fentest::At32(b + kPbIndex, 12), fentest::At32(b + kPbLastIndex, 12)});
    watch.ExpectFieldWidths(PickFieldWidth(b));
    EXPECT_EQ(Count(kHookB), 1u);
    Step();
    EXPECT_EQ(Count(kHookB), 1u) << "the same entry again";
    Put8(b + kPbDescRequest, 1);
    Step();
    EXPECT_EQ(Peek32(b + kPbState), 6u);
    for (u32 id : {menu, count, hint}) EXPECT_TRUE(WindowClosed(id));
    EXPECT_EQ(Bytes(b + kPbMenu, 1), std::vector<u8>{0xFE});
    EXPECT_EQ(Peek8(b + kPbCountWin), kNoWindow);
    EXPECT_EQ(Peek8(b + kPbDescRequest), 0u);
}

TEST_F(Ov20PickTest, AnAnsweredMenuConfirmsCancelsOrOpensTheActionMenu) {
    struct Case {
        const char* name;
        bool cancelled;
        u32 line;
        std::vector<u8> marks;
        u32 stateAfter, resultAfter;
        std::vector<u8> marksAfter;
        bool menuRestarted;
    } cases[] = {
        {"complete: confirmed", false, 1, {1, 0, 1, 0}, 3, 0xFFFFFFFF, {1, 0, 1, 0}, false},
        {"incomplete, unlocked: the action menu", false, 0, {1, 0, 0, 0}, 4, 0xFFFFFFFF, {1, 0, 0, 0}, false},
        {"incomplete, locked: the menu again", false, 3, {1, 0, 0, 0}, 1, 0xFFFFFFFF, {1, 0, 0, 0}, true},
        {"cancelled with marks: cleared", true, 0, {0, 1, 0, 0}, 9, 0xFFFFFFFF, {0, 0, 0, 0}, false},
        {"cancelled without marks", true, 0, {0, 0, 0, 0}, 9, 2, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ids = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 0, 0}, {0, 0, 0, 1}};
        const u32 b = Open(5, 2, 0);
        Step();
        Mark(c.marks);
        const u32 menu = Peek8(b + kPbMenu);
        AnswerMenuD(menu, c.line, c.cancelled);
        Step();
        EXPECT_EQ(Peek32(b + kPbState), c.stateAfter);
        EXPECT_EQ(Peek32(b + kPbResult), c.resultAfter);
        EXPECT_EQ(Marks(), c.marksAfter);
        if (!c.cancelled && !c.menuRestarted) {
            EXPECT_EQ(Peek32(b + kPbIndex), c.line);
        }
        EXPECT_EQ(Peek32(ObjectOf(menu) + kMdState), c.menuRestarted ? 1u : 6u);
        Call(Ov20PickClose_routine, {});
        UseWindowSlots();
    }
}

TEST_F(Ov20PickTest, TheMenusWindowIdIsASignedByte) {
    // A locked line restarts the menu by its id, read back as a signed byte.
    ids = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 0, 0}, {0, 0, 0, 1}};
    const u32 b = Open(5, 2, 0);
    Step();
    Mark({1, 0, 0, 0});
    const u32 menu = Peek8(b + kPbMenu);
    Put8(b + kPbMenu, 0xFE);
    Returns(MenuDIsOpen_routine.address, 0);
    Returns(MenuDSelectedItem_routine.address, 3);
    Spy(MenuDReset_routine.address);
    ForgetCalls();
    Step();
    // (id): each of the menu's calls takes the id sign-extended.
    ExpectCallsTo(MenuDIsOpen_routine, {{0xFFFFFFFE}});
    ExpectCallsTo(MenuDSelectedItem_routine, {{0xFFFFFFFE}});
    ExpectCallsTo(MenuDReset_routine, {{0xFFFFFFFE}});
    EXPECT_EQ(Peek32(b + kPbState), 1u);
    Put8(b + kPbMenu, menu);
    Call(Ov20PickClose_routine, {});
}

TEST_F(Ov20PickTest, TheActionMenuDescribesOrReturnsToTheList) {
    for (u32 answer : {0u, 1u}) { // entry 0 describes, entry 1 goes back
        SCOPED_TRACE(answer);
        ForgetCalls();
        ids = {{1, 0, 0, 0}, {1, 1, 0, 0}};
        const u32 b = Open(5, 2, 0);
        Step();
        const u32 menu = Peek8(b + kPbMenu);
        Plant32(b + kPbState, 4);
        Step(0x02208700);
        const auto create = CallsTo(MenuBCreate_routine.address);
        ASSERT_EQ(create.size(), 1u);
        EXPECT_EQ(create[0].r0, kActionTemplate);
        EXPECT_EQ(create[0].r1, 19u);
        EXPECT_EQ(create[0].r2, 0x02208700u) << "the caller's r2";
        EXPECT_EQ(create[0].r3, kActionItems);
        EXPECT_EQ(create[0].stack[0], 3u);
        const u32 action = Peek8(b + kPbAction);
        Step();
        EXPECT_EQ(Peek32(b + kPbState), 5u);
        AnswerMenuB(action, answer);
        Plant32(ObjectOf(menu) + kMdState, 3);
        Step();
        EXPECT_TRUE(WindowClosed(action));
        EXPECT_EQ(Peek32(b + kPbResult), answer == 0 ? 1u : 2u);
        EXPECT_EQ(Peek32(b + kPbState), answer == 0 ? 6u : 1u);
        EXPECT_EQ(WindowClosed(menu), answer == 0);
        if (answer == 1) {
            EXPECT_EQ(Peek32(ObjectOf(menu) + kMdState), 1u) << "the menu restarted";
        }
        Call(Ov20PickClose_routine, {});
        UseWindowSlots();
    }
}

TEST_F(Ov20PickTest, TheDescriptionShowsTheEntrysTextAndValue) {
    // Stored entry 2 holds id 40, value 7; the held record 1 id 41, value 0xFFFF.
    Put16(kGameState + gamestate::kStoreIds + 4, 40);
    Put16(kGameState + gamestate::kStoreValues + 4, 7);
    Put16(kGameState + 6 + gamestate::kGameRecId, 41);
    Put16(kGameState + 6 + gamestate::kGameRecValue, kNoValue);
    struct Case {
        Id entry;
        u32 number, value;
    } cases[] = {{{1, 2, 0, 0}, 40, 7 + 188}, {{0, 1, 0, 0}, 41, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        ForgetCalls();
        ids = {c.entry};
        const u32 b = Open(5, 1, 0);
        std::vector<u32> params;
        Fake(WinKindECreate_routine.address, [&](u32*) {
            const u32 p = fen::StackArg(0);
            params = {RecompRead32(p + kParamRefCodes), RecompRead32(p + kParamRefCodes + 8),
                      RecompRead32(p + kParamValues), RecompRead32(p + kParamValues + 8)};
            return NewWindow(kKindEObject);
        });
        Plant32(b + kPbState, 6);
        Plant32(b + kPbIndex, 0);
        Step();
        // (template, flags, params, title id; stack: title block, body id, body block): one
        // parameter block for both, below the step's three saved words.
        const u32 block = kStackTop - 4 * 3 - kParamBlockSize;
        ExpectCallsTo(WinKindECreate_routine, {{kDescA, kDescB, 0, kDescD, block, c.number + 0x29D1, block}});
        EXPECT_EQ(params, (std::vector<u32>{c.number, c.value, 0, 0}));
        EXPECT_EQ(Peek32(b + kPbState), 7u);
        const u32 desc = Peek8(b + kPbDesc);
        Step();
        EXPECT_EQ(Peek32(b + kPbState), 7u);
        Plant32(ObjectOf(desc) + kKeState, kKeClosed);
        Step();
        EXPECT_TRUE(WindowClosed(desc));
        EXPECT_EQ(Peek32(b + kPbState), 0u);
        Call(Ov20PickClose_routine, {});
    }
}

TEST_F(Ov20PickTest, TheEndRunsTheExitHookAndFinishes) {
    struct Case {
        u32 state;
        u32 result, stateAfter, resultWord;
    } cases[] = {{3, 0, 10, 0},           {9, 0, 11, 0xFFFFFFFF}, {10, 0, 11, 0xFFFFFFFF}, {11, 1, 11, 0xFFFFFFFF},
                 {12, 1, 12, 0xFFFFFFFF}, {2, 0, 2, 0xFFFFFFFF},  {8, 0, 8, 0xFFFFFFFF},   {13, 0, 13, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ForgetCalls();
        ids = {{1, 0, 0, 0}};
        const u32 b = Open(5, 1, 0);
        Step();
        const u32 menu = Peek8(b + kPbMenu);
        Call(Ov20PickSetHooks_routine, {0, 0, kHookC});
        Spy(kHookC);
        Plant32(b + kPbState, c.state);
        EXPECT_EQ(Step(), c.result);
        EXPECT_EQ(Peek32(b + kPbState), c.stateAfter);
        EXPECT_EQ(Peek32(b + kPbResult), c.resultWord);
        const bool exits = c.state == 9 || c.state == 10;
        const auto hook = CallsTo(kHookC);
        ASSERT_EQ(hook.size(), exits ? 1u : 0u);
        if (exits) {
            EXPECT_EQ(hook[0].r0, kHookC) << "the hook's own address";
            EXPECT_TRUE(WindowClosed(menu));
        }
        Call(Ov20PickClose_routine, {});
        UseWindowSlots();
    }
}

} // namespace
} // namespace pick_test
