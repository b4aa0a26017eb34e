// The record list sub-screen: its block and menu items over the real heap,
// the list built by a double that hands over a planted list, every state of
// its step with the real kind-B menu getters, reset and close on hidden
// windows and the real info panel beside it, the requirement test, the
// outcome and entry handed back, and the release.
#include <functional>
#include <string>
#include <vector>

#include "game/overlays/ov20/tests/record_dialog_fixture.h"

namespace record_list_test {
namespace {
using namespace ov20test;

constexpr u32 kTitles[3] = {0x2A01, 0x2A02, 0x2A03}; // modes 1, 2, other
constexpr u32 kMenuTemplate = 0x02208300, kMenuFlags = 0x8421, kActionTemplate = 0x02208310,
              kActionItems = 0x02208320, kDescA = 0x02208340, kDescB = 0x02208350, kDescD = 0x02208360;
constexpr u32 kReqs = 0x02206000;

class Ov20RecordListTest : public RecordDialogTest {
protected:
    void SetUp() override {
        RecordDialogTest::SetUp();
        Plant32(0x0238BD84, kTitles[0]);
        Plant32(0x0238BD88, kTitles[1]);
        Plant32(0x0238BD8C, kTitles[2]);
        Plant32(0x0238C1D4, kMenuTemplate);
        Plant32(0x0238C1D8, kMenuFlags);
        Plant32(0x0238C1DC, kActionTemplate);
        Plant32(0x0238C1E0, kActionItems);
        Plant32(0x0238C1E4, kDescA);
        Plant32(0x0238C1E8, kDescB);
        Plant32(0x0238C1EC, kDescD);
        // The action menu's items {text id, value}: describe 1, back 2, take 0.
        const u32 items[][2] = {{0x10, 1}, {0x11, 2}, {0x12, 0}, {0, 0xFFFFFFFF}};
        for (u32 i = 0; i < 4; i++) {
            Put16(kActionItems + 8 * i, items[i][0]);
            Plant32(kActionItems + 8 * i + 4, items[i][1]);
        }
        // The list builder hands over `count` entries over ReqRecords of ids 11, 12, ...
        Fake(ReqListBuildOrPicked_routine.address, [this](u32* r) {
            built = {r[0], r[1], r[2]};
            const u32 list = HeapList(count, kEntryBytes, true);
            const u32 entries = RecompRead32(list + kListEntries);
            for (u32 i = 0; i < count; i++) {
                Req(kReqs + 36 * i, static_cast<s32>(11 + i), 0, {{5, 2}});
                Entry(entries + kEntryBytes * i, kReqs + 36 * i, {{i, 0}}, 1);
            }
            return list;
        });
        // The display text of a GameRec: "N<id>".
        Fake(GameRecFormatNameA_routine.address, [](u32* r) {
            EXPECT_EQ(r[2], 0u) << "no option record";
            fentest::PutGuestString(r[0], "N" + std::to_string(RecompRead16(r[1] + 4)));
            return 1u;
        });
    }
    u32 Block() { return Peek32(kListPtr); }
    u32 Open(u32 mode, u32 n) {
        count = n;
        EXPECT_EQ(Call(Ov20ListOpen_routine, {mode, 3, 77}).r0, 1u);
        return Block();
    }
    // The width of the list block's field at an address, 0 off the fields the step stores itself.
    static std::function<u32(u32)> ListFieldWidth(u32 b) {
        return [b](u32 a) -> u32 {
            const u32 o = a - b;
            if (a < b || o >= kListBytes) return 0;
            if (o < kLbMenu || (o >= kLbIndex && o < kLbMenuOpen) || o >= kLbResult) return 4;
            if (o <= kLbDesc || o == kLbMenuOpen) return 1;
            return o == kLbParams + kMpInitial ? 4 : 0;
        };
    }
    u32 Step(u32 r2 = 0) {
        if (nds->StoreLog()) return Call(Ov20ListStep_routine, {0, 0, r2}).r0; // inside the test's own watch
        const u32 b = Block();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(Ov20ListStep_routine, {0, 0, r2}).r0;
        watch.ExpectFieldWidths(ListFieldWidth(b));
        return result;
    }
    u32 EntryAt(u32 b, u32 i) { return Peek32(Peek32(b + kLbList) + kListEntries) + kEntryBytes * i; }
    u32 Info() { return Peek32(kInfoPtr); }
    u32 count = 0;
    std::vector<u32> built;
};

TEST_F(Ov20RecordListTest, OpenBuildsTheMenuItemsAndTheInfoPanel) {
    for (u32 mode : {1u, 2u, 0u}) {
        SCOPED_TRACE(mode);
        Plant32(kListPtr, 0x0BADF00D);
        fentest::MemoryWatch watch = WatchMemory();
        const size_t from = fentest::callLog.calls.size();
        const u32 b = Open(mode, 3);
        // The block over the heap's 0xA5: every field the open sets, the rest left; the
        // items, the list and the panel are their own blocks (checked below).
        watch.ExpectChangesWithin({{kListPtr, kListPtr + 4}, {b, b + 832}},
                                  {fentest::At32(kListPtr, b),
                                   fentest::At16(b + kLbParams + kMpTitle, kTitles[mode == 1   ? 0
                                                                                   : mode == 2 ? 1
                                                                                               : 2]),
                                   fentest::At32(b + kLbParams + kMpRowHeight, 13),
                                   fentest::At32(b + kLbParams + kMpTitleHeight, 16),
                                   fentest::At32(b + kLbParams + kMpLast, 0),
                                   fentest::At32(b + kLbParams + kMpInitial, 0),
                                   fentest::ChangedBytes{b + kLbMenu, {0xFE, 0xFE, 0xFE}},
                                   fentest::At32(b + kLbState, 0),
                                   fentest::At32(b + kLbIndex, 0),
                                   fentest::At32(b + kLbShown, 0xFFFFFFFF),
                                   fentest::At32(b + kLbUnread16, 0),
                                   fentest::At32(b + kLbUnread20, 0),
                                   fentest::At8(b + kLbMenuOpen, 0),
                                   fentest::At32(b + kLbResult, 0xFFFFFFFF),
                                   fentest::At32(b + kLbEntry, EntryAt(b, 0)),
                                   fentest::At32(b + kLbList, Peek32(b + kLbList)),
                                   fentest::At32(b + kLbItems, Peek32(b + kLbItems)),
                                   fentest::At32(b + kLbCursor + kMcCount, 3),
                                   fentest::At32(b + kLbCursor + kMcRowsPerPage, 10),
                                   fentest::At32(b + kLbCursor + kMcRowsOnPage, 10),
                                   fentest::At32(b + kLbCursor + kMcCursor, 0),
                                   fentest::At32(b + kLbCursor + kMcPage, 0)});
        EXPECT_EQ(built, (std::vector<u32>{mode, 3, 77}));
        const u32 items = Peek32(b + kLbItems);
        // Each record built in the frame's one slot (eight words pushed, an
        // eight-byte frame) through the veneer's (record, id, 0, value), then
        // named from there into its item.
        const u32 record = kStackTop - 32 - 8;
        ExpectCallsTo(kRecInitTarget, {{record, 11, 0, 0}, {record, 12, 0, 0}, {record, 13, 0, 0}}, from);
        ExpectCallsTo(GameRecFormatNameA_routine,
                      {{items, record, 0}, {items + kItemBytes, record, 0}, {items + 2 * kItemBytes, record, 0}},
                      from);
        for (u32 i = 0; i < 3; i++) {
            EXPECT_EQ(String(items + kItemBytes * i), "N" + std::to_string(11 + i));
            EXPECT_EQ(Peek32(items + kItemBytes * i + kItemValue), i);
        }
        EXPECT_EQ(Peek8(items + kItemBytes * 3), 0u) << "the terminator";
        EXPECT_EQ(Peek32(items + kItemBytes * 3 + kItemValue), 0xFFFFFFFFu);
        bool found = false, sized = false;
        for (const auto& x : LiveBlocks()) {
            if (x.address == items) found = x.size == 4 * kItemBytes && x.tag == kWorkHeapKind;
            if (x.address == b) sized = x.size == 832 && x.tag == 8;
        }
        EXPECT_TRUE(found) << "(count + 1) items";
        EXPECT_TRUE(sized) << "the block: 832 bytes of kind 8";
        EXPECT_EQ(Bytes(Info() + kIbEntry, kEntryBytes), Bytes(EntryAt(b, 0), kEntryBytes)) << "the panel on entry 0";
        Call(Ov20ListClose_routine, {});
    }
    // An empty list: only the terminator.
    const u32 b = Open(0, 0);
    EXPECT_EQ(Peek8(Peek32(b + kLbItems)), 0u);
    EXPECT_EQ(Peek32(Peek32(b + kLbItems) + kItemValue), 0xFFFFFFFFu);
    EXPECT_EQ(Count(GameRecFormatNameA_routine.address), 9u);
}

TEST_F(Ov20RecordListTest, TheMenuFollowsTheCursorAndHandsEachNewEntryToThePanel) {
    const u32 b = Open(0, 12);
    Step(); // the menu
    const auto create = CallsTo(MenuBCreateEx_routine.address);
    ASSERT_EQ(create.size(), 1u);
    EXPECT_EQ(create[0].r0, kMenuTemplate);
    EXPECT_EQ(create[0].r1, kMenuFlags);
    EXPECT_EQ(create[0].r2, b + kLbParams);
    EXPECT_EQ(create[0].r3, Peek32(b + kLbItems));
    EXPECT_EQ(create[0].stack[0], 8u);
    const u32 menu = Peek8(b + kLbMenu);
    EXPECT_EQ(Peek32(b + kLbState), 1u);
    EXPECT_EQ(Peek32(Info() + kIbRequest), 1u) << "the panel asked for its windows";
    EXPECT_EQ(Peek32(b + kLbShown), 0u);
    // Rows per page x page + row: entry 6, then the same again, then entry 11.
    struct Move {
        u32 rows, page, row, index;
        bool handed;
    } moves[] = {{4, 1, 2, 6, true}, {4, 1, 2, 6, false}, {10, 1, 1, 11, true}, {10, 0, 0, 0, true}};
    for (const Move& m : moves) {
        SCOPED_TRACE(m.index);
        Fill(Info() + kIbEntry, kEntryBytes, 0);
        MenuCursor(menu, m.rows, m.page, m.row);
        if (m.handed) Put8(Info() + kIbShownFlag, 0);
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        // The index, the entry shown and its address; a new one handed to
        // the panel with the flag 1. The state stays 1.
        std::vector<fentest::ChangedBytes> changes = {fentest::At32(b + kLbIndex, m.index),
                                                      fentest::At32(b + kLbShown, m.index),
                                                      fentest::At32(b + kLbEntry, EntryAt(b, m.index))};
        if (m.handed) {
            changes.push_back({Info() + kIbEntry, Bytes(EntryAt(b, m.index), kEntryBytes)});
            changes.push_back(fentest::At8(Info() + kIbShownFlag, 1));
        }
        // The panel's own blocks and windows, which it makes on its first
        // step and takes again for a new entry (its tests see them).
        using namespace ov29services;
        for (const fentest::ChangedBytes& c : watch.AsLeftWithin({{kHeapRecord, kHeapEntries + 24 * kHeapCapacity},
                                                                  {kHeapRegion, kHeapRegion + kHeapBytes},
                                                                  {kWindowSlots, kWindowColours + 0x100},
                                                                  {Info(), Info() + kIbEntry}}))
            changes.push_back(c);
        watch.ExpectChanges(changes);
        watch.ExpectFieldWidths(ListFieldWidth(b));
        // The panel's range above takes whatever it left; the flag itself must be 1.
        if (m.handed) {
            EXPECT_EQ(Peek8(Info() + kIbShownFlag), 1u);
        }
    }
    // The describe button left in the menu's last keys: straight to the description.
    Plant32(ObjectOf(menu) + kMbLastKeys, 0x101);
    Step();
    EXPECT_EQ(Peek32(b + kLbState), 5u);
    EXPECT_TRUE(WindowClosed(menu));
    EXPECT_EQ(Peek8(b + kLbMenu), kNoWindow);
    const auto sound = CallsTo(kSoundTableTarget);
    ASSERT_EQ(sound.size(), 1u);
    EXPECT_EQ(sound[0].r0, 0x100u) << "sound-table entry 0";
    EXPECT_EQ(sound[0].r1, 256u);
}

TEST_F(Ov20RecordListTest, AnAnswerOpensTheActionMenuAndItsAnswerDecides) {
    struct Case {
        u32 actionIndex; // entry of the action menu chosen
        bool cancelled;
        u32 stateAfter;
        bool listMenuOpen;
    } cases[] = {{0, false, 5, false}, {1, false, 1, true}, {0, true, 1, true}, {2, false, 9, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.actionIndex << " " << c.cancelled);
        ForgetCalls();
        const u32 b = Open(0, 4);
        Step();
        const u32 menu = Peek8(b + kLbMenu);
        AnswerMenuB(menu, 2);
        Step();
        EXPECT_EQ(Peek32(b + kLbIndex), 2u);
        EXPECT_EQ(Peek32(b + kLbState), 3u);
        Step(0x02208400); // the caller's r2: the action menu's parameter record
        const auto create = CallsTo(MenuBCreate_routine.address);
        ASSERT_EQ(create.size(), 1u);
        EXPECT_EQ(create[0].r0, kActionTemplate);
        EXPECT_EQ(create[0].r1, 19u);
        EXPECT_EQ(create[0].r2, 0x02208400u);
        EXPECT_EQ(create[0].r3, kActionItems);
        EXPECT_EQ(create[0].stack[0], 3u);
        const u32 action = Peek8(b + kLbAction);
        EXPECT_EQ(Peek32(b + kLbState), 4u);
        Step();
        EXPECT_EQ(Peek32(b + kLbState), 4u) << "open: nothing";
        AnswerMenuB(action, c.actionIndex, c.cancelled);
        Step();
        EXPECT_EQ(Peek32(b + kLbState), c.stateAfter);
        EXPECT_TRUE(WindowClosed(action) || c.stateAfter == 9);
        EXPECT_EQ(!WindowClosed(menu), c.listMenuOpen);
        if (c.stateAfter == 1) {
            EXPECT_EQ(Peek32(ObjectOf(menu) + kMbState), 1u) << "the list menu runs again";
            EXPECT_EQ(Peek8(ObjectOf(menu) + kMbFinished), 0u);
        }
        Call(Ov20ListClose_routine, {});
        UseWindowSlots();
    }
}

TEST_F(Ov20RecordListTest, ACancelledListEndsCancelledWithTheIndexKept) {
    const u32 b = Open(0, 4);
    Step();
    const u32 menu = Peek8(b + kLbMenu);
    Plant32(b + kLbIndex, 1);
    Plant32(b + kLbResult, 0x5A);
    AnswerMenuB(menu, 2, true);
    fentest::MemoryWatch watch = WatchMemory();
    Step();
    // Within the block: the outcome and the end state, nothing else.
    watch.ExpectChangesWithin({{b, b + kLbResult + 4}},
                              {fentest::At32(b + kLbResult, 2), fentest::At32(b + kLbState, 8)});
    watch.ExpectFieldWidths(ListFieldWidth(b));
}

TEST_F(Ov20RecordListTest, TheDescriptionShowsTheRecordsTextThenTheMenuReturns) {
    const u32 b = Open(0, 4);
    Plant32(b + kLbState, 5);
    Plant32(b + kLbIndex, 3);
    Plant32(b + kLbEntry, EntryAt(b, 3));
    std::vector<u32> params;
    Fake(WinKindECreate_routine.address, [&](u32* r) {
        const u32 p = fen::StackArg(0);
        params = {RecompRead32(p + kParamRefCodes), RecompRead32(p + kParamRefCodes + 8),
                  RecompRead32(p + kParamValues), RecompRead32(p + kParamValues + 8)};
        return NewWindow(kKindEObject);
    });
    Step();
    const auto create = CallsTo(WinKindECreate_routine.address);
    ASSERT_EQ(create.size(), 1u);
    EXPECT_EQ(create[0].r0, kDescA);
    EXPECT_EQ(create[0].r1, kDescB);
    EXPECT_EQ(create[0].r2, 0u);
    EXPECT_EQ(create[0].r3, kDescD);
    EXPECT_EQ(create[0].stack[1], 14u + 0x29D1) << "the record's description";
    EXPECT_EQ(create[0].stack[0], create[0].stack[2]);
    EXPECT_EQ(params, (std::vector<u32>{14, 0, 0, 0}));
    const u32 desc = Peek8(b + kLbDesc);
    EXPECT_EQ(Peek32(b + kLbState), 6u);
    Step();
    EXPECT_EQ(Peek32(b + kLbState), 6u);
    Plant32(ObjectOf(desc) + kKeState, kKeClosed);
    Step();
    EXPECT_TRUE(WindowClosed(desc));
    EXPECT_EQ(Peek8(b + kLbDesc), kNoWindow);
    EXPECT_EQ(Peek32(b + kLbState), 0u);
    ForgetCalls();
    Step();
    EXPECT_EQ(Peek32(b + kLbParams + kMpInitial), 3u) << "the menu again on the described entry";
    ExpectCallsTo(MenuBCreateEx_routine.address,
                  {{kMenuTemplate, kMenuFlags, b + kLbParams, Peek32(b + kLbItems), 8}});
    EXPECT_EQ(Bytes(Info() + kIbEntry, kEntryBytes), Bytes(EntryAt(b, 3), kEntryBytes));
    // A negative id whose low byte is another negative: the reference signed, the text id its low half.
    Put16(Peek32(EntryAt(b, 3) + kEntryReq) + kReqId, 0xFE85);
    Plant32(b + kLbState, 5);
    ForgetCalls();
    Step();
    const auto again = CallsTo(WinKindECreate_routine.address);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].stack[1], (0xFFFFFE85u + 0x29D1) & 0xFFFF);
    EXPECT_EQ(params, (std::vector<u32>{0xFFFFFE85, 0, 0, 0}));
}

TEST_F(Ov20RecordListTest, TheEndTestsTheRequirementsAndWaitsForThePanel) {
    struct Case {
        const char* name;
        u32 state, result;
        s32 held; // of the entry's one pair {5, 2}
        u32 resultAfter;
    } cases[] = {
        {"cancelled", 8, 2, 0, 2},
        {"taken, short", 9, 0, 1, 3},
        {"taken, covered", 9, 0, 2, 0},
        {"another action", 9, 7, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 b = Open(0, 2);
        Step();
        Plant32(Info() + kIbState, 1);
        Step(); // the panel's windows
        Plant32(b + kLbState, c.state);
        Plant32(b + kLbResult, c.result);
        Entry(EntryAt(b, 1), kReqs + 36, {{c.held, 0}}, 1);
        Plant32(b + kLbEntry, EntryAt(b, 1));
        const u32 menu = Peek8(b + kLbMenu);
        EXPECT_EQ(Step(), 0u);
        EXPECT_EQ(Peek32(b + kLbResult), c.resultAfter);
        EXPECT_EQ(Peek32(b + kLbState), 10u);
        EXPECT_TRUE(WindowClosed(menu));
        EXPECT_EQ(Peek32(Info() + kIbRequest), 5u);
        // The panel took its first idle step in that frame; two more, then the list has finished.
        std::vector<u32> results;
        for (int frame = 0; frame < 4; frame++) results.push_back(Step());
        EXPECT_EQ(results, (std::vector<u32>{0, 0, 1, 1}));
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov20ListResultGet_routine, {}).r0, c.resultAfter);
        Call(Ov20ListEntryCopy_routine, {0x02208500});
        watch.ExpectChanges({{0x02208500, Bytes(EntryAt(b, 1), kEntryBytes)}});
        Call(Ov20ListClose_routine, {});
        UseWindowSlots();
    }
}

TEST_F(Ov20RecordListTest, StatesWithoutWorkOnlyStepThePanel) {
    const u32 b = Open(0, 2);
    for (u32 state : {2u, 7u, 12u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(state);
        Plant32(Info() + kIbState, 2);
        Plant32(b + kLbState, state);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 0u);
        watch.ExpectChanges({fentest::At32(Info() + kIbState, 3)}); // the panel stepped
    }
}

TEST_F(Ov20RecordListTest, CloseFreesTheListItemsPanelAndBlock) {
    const u32 live = static_cast<u32>(LiveBlocks().size());
    Open(0, 3);
    Step();
    Plant32(Info() + kIbState, 1);
    Step();
    const u32 menu = Peek8(Block() + kLbMenu);
    Call(Ov20ListCloseMenu_routine, {Block()});
    EXPECT_TRUE(WindowClosed(menu));
    Call(Ov20ListCloseMenu_routine, {Block()});
    const u32 b = Block(), info = Info();
    // No action menu open: the sub-menu's close leaves the block alone.
    Put8(b + kLbAction, kNoWindow);
    CallChanging(Ov20ListCloseSub_routine, {b}, {});
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov20ListClose_routine, {});
    EXPECT_EQ(LiveBlocks().size(), live) << "every block and window freed";
    // Both pointer words; the panel's close and the list's free leave their own bytes.
    ov29services::ExpectChangesWithHeap(
        watch,
        watch.AsLeftWithin({{info, info + kInfoBytes}, {b + kLbList, b + kLbList + 4}}) +
            std::vector{fentest::At32(kListPtr, 0), fentest::At32(kInfoPtr, 0)},
        true);
    ForgetCalls();
    CallChanging(Ov20ListClose_routine, {}, {});
    EXPECT_EQ(Count(MemFree_routine.address), 0u);
    EXPECT_TRUE(ov29services::strayFrees.empty());
}

} // namespace
} // namespace record_list_test
