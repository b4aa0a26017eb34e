// The id-list menu and its options: collection by mode and the layouts, the
// two saved ids across closings, suspend and resume, the item texts, and the
// option flows frame by frame through the step table, with the windows and
// the sub-dialogs as doubles.
#include <map>

#include "game/main/dialogs/id_list/tests/id_list_fixture.h"

namespace id_list_menu_test {
namespace {

using namespace idlisttest;

// Window ids are signed bytes; these have the top bit set, as the creators hand them back.
constexpr u32 kListId = 0xFFFFFF87, kSideId = 0xFFFFFF84, kOptionsId = 0xFFFFFF8B, kValueId = 0xFFFFFF8C,
              kBoxId = 0xFFFFFF8D, kNumberId = 0xFFFFFF8E;
constexpr u32 kFormats = 0x02104000, kKeyboardText = 0x02104100, kSortNames = 0x02104200;

// The list window's and the sub-dialogs' answers.
struct Answers {
    u32 listOpen = 1, listIndex = 0, listResult = 0xFFFFFFFF, slotByte = 3;
    u32 bOpen = 1, bItem = 0, cOpen = 1, cItem = 0, boxBusy = 0, number = 0, keyboard = 1, keyboardClosed = 1;
};
Answers answers;

class IdListMenuTest : public IdListTest {
protected:
    void SetUp() override {
        IdListTest::SetUp();
        answers = {};
        Plant32(0x0203A4DC, 10);
        Plant32(0x0203AF08, 10);
        for (u32 i = 0; i < 10; i++) members[i].kind = static_cast<s32>(100 + i);
        slotIds = {6, -1, -1, -1};
        lookups[3] = 1; // RosterModeAdjustA
        lookups[1] = 3; // RosterFlag272
        Write();
        Answer(RosterMemberUsable_routine, 1);
        Answer(RosterSpecialActive_routine, 0);
        Answer(KindIdInPoolPair_routine, 0);
        Answer(KindIdIs534To536_routine, 0);
        Answer(GameVarMode50_routine, 0);
        Answer(RosterForwardR0Ten_routine, 0);
        // The literal words the opener reads, each a distinct value.
        for (u32 pool = 0x0203A4E8; pool <= 0x0203A518; pool += 4)
            if (pool != 0x0203A4FC) Plant32(pool, pool + 0x100000);
        Plant32(0x0203A4FC, IdListItemText_routine.address);
        Plant32(0x02039C60, 0x02240000);
        Plant32(0x0203A754, 0x02240010);
        Plant32(0x0203A758, 0x02240020);
        Answer(MenuECreate_routine, kListId);
        Answer(WinKindHOpen_routine, kSideId);
        for (const fen::Routine* rt :
             {&MenuESetFrameRoutine_routine, &MenuESetSelectRoutine_routine, &MenuEClose_routine,
              &WinKindHClose_routine, &MenuEFinish_routine, &WindowHide_routine, &WindowOpenVeneer_routine,
              &MenuEReset_routine, &MenuESetCount_routine, &MenuESetIndex_routine, &MenuERefresh_routine})
            Stub(*rt);
        Stub(MenuEIsOpen_routine, [](u32*) { return answers.listOpen; });
        Stub(MenuEIsInteractive_routine, [](u32*) { return 1u; });
        Stub(MenuESelectedIndex_routine, [](u32*) { return answers.listIndex; });
        Stub(MenuEResult_routine, [](u32*) { return answers.listResult; });
        Stub(WindowSlotByteGet_routine, [](u32*) { return answers.slotByte; });
    }
    // Every call on the list window names it by its id as the signed byte it was stored as.
    void ExpectLoggedCalls() override {
        for (const fen::Routine* rt : {&MenuESetFrameRoutine_routine, &MenuESetSelectRoutine_routine,
                                       &MenuESetCount_routine, &MenuESetIndex_routine})
            for (const fentest::Call& c : Calls(*rt)) EXPECT_EQ(c.r0, kListId) << std::hex << rt->address;
        // The rest take the window alone: every call compared whole.
        for (const fen::Routine* rt :
             {&MenuEClose_routine, &MenuEFinish_routine, &MenuEReset_routine, &MenuERefresh_routine,
              &MenuEIsOpen_routine, &MenuEIsInteractive_routine, &MenuESelectedIndex_routine, &MenuEResult_routine})
            ExpectEachOn(*rt, kListId);
    }
    u32 Open(u32 mode, u32 b = 0) { return Run(IdListMenuOpen_routine, {mode, 0, b}); }
    u32 W() { return Peek32(kOwner + kWork); }
    std::vector<u32> Shown() { return Ids(W(), Peek16(W() + kShown)); }
};

// The place of the cursor id in the shown list, -1 when it is not shown.
u32 IndexOf(const std::vector<u32>& shown, u32 id) {
    const auto at = std::find(shown.begin(), shown.end(), id);
    return at == shown.end() ? 0xFFFFFFFF : static_cast<u32>(at - shown.begin());
}

bool member1Evaluates = false; // whether record 1's evaluation passes in mode 5

TEST_F(IdListMenuTest, OpeningCollectsByModeAndPicksTheLayout) {
    // Mode 5's evaluation passes for records 0 and 7.
    Answer(RosterForwardR0Ten_routine, 1);
    Answer(RosterMember0Ptr_routine, kRoster);
    Answer(RosterMember1Ptr_routine, kRoster + 68);
    Answer(RosterMember0Index_routine, 0);
    Answer(RosterMember1Index_routine, 1);
    Stub(KindSuccessorScan_routine, [](u32* r) {
        const bool passes = r[0] == kRoster || r[0] == kRoster + 68 * 7 || (member1Evaluates && r[0] == kRoster + 68);
        fen::St16(r[1] + 8, passes ? 1 : 0);
    });
    struct Case {
        u32 mode;
        std::vector<u32> shown;
        u32 flagsPool, rows, title;
        bool side;
        std::vector<u32> flags; // the filter flags set
        bool member1 = false;   // record 1 evaluates too
        u32 unused = 0;         // a record not in use (0: none)
    };
    // Pins: slot member 6, then 3 (RosterFlag272) and 1 (RosterModeAdjustA) to the front.
    const std::vector<Case> cases = {
        {0, {1, 3, 6, 5, 7, 8, 9}, 0x0203A50C, 8, 0x0203A4F0 + 0x100000, true, {}},
        {3, {5, 7, 8, 9}, 0x0203A50C, 8, 0x0203A4F0 + 0x100000, true, {9, 10, 11}}, // not members, no lookups
        {5, {0, 7}, 0x0203A50C, 8, 0x0203A4F0 + 0x100000, true, {}},
        {5, {1, 0, 7}, 0x0203A50C, 8, 0x0203A4F0 + 0x100000, true, {}, true}, // 1 pinned to the front
        {6, {1, 3, 6}, 0x0203A500, 6, 0x0203A4EC + 0x100000, false, {8}},
        {6, {1, 3}, 0x0203A500, 6, 0x0203A4EC + 0x100000, false, {8}, false, 6}, // the slot member not in use
        {9, {1, 3, 6}, 0x0203A4F8, 6, 0x0203A4E8 + 0x100000, false, {8}},
        {10, {1, 3, 6}, 0x0203A500, 6, 0x2B8, false, {8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ClearCalls();
        member1Evaluates = c.member1;
        for (u32 i = 0; i < members.size(); i++) members[i].valid = i != c.unused || c.unused == 0;
        Write();
        // Ids and filter of an earlier mode: the new one resets them.
        Plant32(kOwner, 0x5A5A5A5A), Plant32(kOwner + 4, 0xFF), Plant32(kOwner + 8, 0x5A5A5A5A);
        Plant32(kOwner + 12, 0x5A5A5A5A), Plant32(kOwner + 16, 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Open(c.mode, 0x55), kListId);
        const u32 w = W();
        // The block as the allocator left it, then every field the opener sets.
        std::vector<ChangedBytes> rows = {{w, std::vector<u8>(2208, 0xA5)},
                                          At32(kOwner + 16, w),
                                          At32(kOwner, 0),
                                          At32(kOwner + 4, c.mode),
                                          At32(kOwner + 8, 0),
                                          At32(kOwner + 12, 1),
                                          At32(w, 0x55),
                                          ZerosAt(w + 8, 9),
                                          At32(w + 4, static_cast<u32>(c.shown.size())),
                                          At16(w + kShown, static_cast<u32>(c.shown.size())),
                                          At8(w + 1128, kListId),
                                          At8(w + 1129, c.side ? kSideId : 0xFE),
                                          At8(w + 1130, c.side ? 1 : 0),
                                          At16(w + 1648, 0),
                                          At32(w + 1132, IndexOf(c.shown, 0)),
                                          At32(w + 1136, 13),
                                          At16(w + 1140, c.title),
                                          At32(w + 1144, 16)};
        for (u32 id : {1285u, 1286u, 1287u, 1292u, 1468u}) rows.push_back(At8(w + id, 0xFE));
        for (u32 f : c.flags) rows.push_back(At8(w + f, 1));
        for (u32 i = 0; i < 555; i++)
            rows.push_back(At16(w + kIds + 2 * i, i < c.shown.size() ? c.shown[i] : 0xFFFF));
        if (c.side)
            rows = rows + std::vector<ChangedBytes>{At32(w + 1248, 0x0203A504 + 0x100000),
                                                    At32(w + 1256, 0x0203A508 + 0x100000), At32(w + 1288, 0)};
        if (c.mode == 9) rows.push_back(At32(w + 1228, w + 1650));
        watch.ExpectChanges(rows);
        ExpectCallsTo(MenuESetSelectRoutine_routine,
                      c.side ? std::vector<ArgList>{{kListId, 0x0203A510 + 0x100000}} : std::vector<ArgList>{});
        ExpectCallsTo(WinKindHOpen_routine, c.side
                                                ? std::vector<ArgList>{{0x0203A514 + 0x100000, 0x0203A518 + 0x100000}}
                                                : std::vector<ArgList>{});
        if (c.mode == 5) {
            // Both member records, then every record in use from 5 to the count, each into one result
            // record of the opener's own frame.
            const auto scans = Calls(KindSuccessorScan_routine);
            ASSERT_FALSE(scans.empty());
            const u32 result = scans[0].r1;
            EXPECT_TRUE(result >= scans[0].sp && result + 64 <= scans[0].sp + 0x100);
            std::vector<ArgList> want = {{kRoster, result}, {kRoster + 68, result}};
            for (u32 i = 5; i < 10; i++) want.push_back({kRoster + 68 * i, result});
            ExpectCallsTo(KindSuccessorScan_routine, want);
        }
        if (c.mode == 6 || c.mode == 9 || c.mode == 10) {
            // The members' layouts: every record in use from 5 to the count asked whether it is in a slot.
            std::vector<ArgList> asked;
            for (u32 i = 5; i < 10; i++)
                if (i != c.unused) asked.push_back({i});
            ExpectCallsTo(RosterSlotContains_routine, asked);
        }
        EXPECT_EQ(Shown(), c.shown);
        // (template, the layout's flags, the layout block, the item routine; stack: shown count, rows).
        ExpectCallsTo(MenuECreate_routine,
                      {{0x0203A4F4u + 0x100000, c.flagsPool + 0x100000, w + 1132, IdListItemText_routine.address,
                        static_cast<u32>(c.shown.size()), c.rows}});
        EXPECT_EQ(Peek16(w + 1140), c.title & 0xFFFF) << c.mode;
        EXPECT_EQ(Peek32(w + 1136), 13u);
        EXPECT_EQ(Peek32(w + 1144), 16u);
        EXPECT_EQ(PeekS8(w + 1128), static_cast<s32>(kListId));
        EXPECT_EQ(PeekS8(w + 1129), c.side ? static_cast<s32>(kSideId) : -2) << c.mode;
        EXPECT_EQ(Peek8(w + 1130), c.side ? 1u : 0u);
        EXPECT_EQ(Count(MenuESetSelectRoutine_routine), c.side ? 1u : 0u);
        if (c.side) {
            EXPECT_EQ(Peek32(w + 1248), 0x0203A504u + 0x100000);
            EXPECT_EQ(Peek32(w + 1256), 0x0203A508u + 0x100000);
            EXPECT_EQ(Peek32(w + 1288), 0u);
            EXPECT_EQ(Calls(WinKindHOpen_routine).at(0).r1, 0x0203A518u + 0x100000);
            // The side window from its own template word, with its draw routine; the list takes its select routine.
            ExpectCallsTo(WinKindHOpen_routine, {{0x0203A514u + 0x100000, 0x0203A518u + 0x100000}});
            ExpectCallsTo(MenuESetSelectRoutine_routine, {{kListId, 0x0203A510u + 0x100000}});
        }
        if (c.mode == 9) {
            EXPECT_EQ(Peek32(w + 1228), w + 1650);
        }
        for (u32 id : {1285u, 1286u, 1287u, 1292u, 1468u}) EXPECT_EQ(PeekS8(w + id), -2);
        ExpectAllocations({{2208, 8}}); // the work block, of the work kind
        Call(IdListMenuClose_routine, {});
    }
    // A work block still kept is used as it is and its fields reset.
    const u32 kept = kHeapEnd - 0x1000;
    Fill(kept, 2208, 0xA5);
    Plant32(kOwner + kWork, kept);
    ClearCalls();
    EXPECT_EQ(Open(0, 0x55), kListId);
    EXPECT_TRUE(Allocations().empty());
    EXPECT_EQ(Bytes(kept + 8, 9), std::vector<u8>(9, 0)) << "mode 0 sets no filter flag";
    EXPECT_EQ(Peek16(kept + 1648), 0u) << "the mode-9 value";
    for (u32 id : {1285u, 1286u, 1287u, 1292u, 1468u}) EXPECT_EQ(PeekS8(kept + id), -2);
    // The list window is made on the kept block's layout fields, as on a new one.
    ExpectCallsTo(MenuECreate_routine, {{0x0203A4F4u + 0x100000, 0x0203A50Cu + 0x100000, kept + 1132,
                                         IdListItemText_routine.address, 7, 8}});
    Call(IdListMenuClose_routine, {});
}

TEST_F(IdListMenuTest, ModeFlagsAreSetByTheOpener) {
    // clang-format off
    const std::vector<std::vector<u32>> flags = {
        {}, {14}, {8}, {9, 10, 11}, {9, 10, 11, 12}, {}, {8}, {9, 10, 11, 12, 13}, {9, 10, 11, 12, 13, 16},
        {8}, {8}, {8}, {8}, {},
    };
    // clang-format on
    for (u32 mode = 0; mode < flags.size(); mode++) {
        Open(mode);
        std::vector<u32> set;
        for (u32 f = 8; f <= 16; f++)
            if (Peek8(W() + f) != 0) set.push_back(f);
        EXPECT_EQ(set, flags[mode]) << mode;
        Call(IdListMenuClose_routine, {});
    }
    // F15 of modes 7 and 8 comes from the save mode.
    Answer(GameVarMode50_routine, 2);
    Answer(SaveModeCheck_routine, 1);
    Open(8);
    EXPECT_EQ(Peek8(W() + 15), 1u);
}

TEST_F(IdListMenuTest, CollectionStopsAtTheArraysEnd) {
    // A record count past 557 would run the id array into the window bytes after it.
    Plant32(0x0203A4DC, 700);
    for (u32 i = 10; i < 700; i++) Put8(kRoster + 68 * i, 1), Put16(kRoster + 68 * i + 4, 100 + i);
    Plant32(kOwner + 4, 0), Plant32(kOwner + 12, 0); // the same mode, unsorted: no quadratic sort here
    // The saved cursor id is a record past a byte; the pins move only ids below 10.
    Put16(kOwner, 0x5A5A), Put16(kOwner + 2, 500);
    EXPECT_EQ(Open(0), kListId);
    EXPECT_EQ(Peek16(kOwner), 500u) << "the chosen id starts as the cursor id";
    const std::vector<u32> shown = Shown();
    EXPECT_EQ(Peek32(W() + 1132), IndexOf(shown, 500)) << "the cursor id's shown position";
    EXPECT_NE(IndexOf(shown, 500), 0xFFFFFFFFu);
    EXPECT_EQ(Peek32(W() + kCount), 555u);
    EXPECT_EQ(Peek16(W() + kShown), 555u);
    EXPECT_EQ(PeekS8(W() + 1128), static_cast<s32>(kListId));
    EXPECT_EQ(Calls(MenuECreate_routine).at(0).stack[0], 555u);
}

TEST_F(IdListMenuTest, TheTwoIdsOutliveTheMenu) {
    Answer(RosterMemberUsable_routine, 0);
    EXPECT_EQ(static_cast<s32>(CallChanging(IdListMenuOpen_routine, {0, 0, 0}, {})), -2);
    EXPECT_TRUE(Allocations().empty());
    Answer(RosterMemberUsable_routine, 1);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(IdListMenuOpenEx_routine, {0, 0}), kListId);
    const u32 w = W();
    // The opener's own fields are its test's; here the third argument and the owner's reset.
    watch.ExpectChanges(watch.AsLeftWithin({{w, w + 2208}}) +
                        std::vector<ChangedBytes>{At32(w, 2), At32(kOwner + 16, w), At32(kOwner, 0),
                                                  At32(kOwner + 4, 0), At32(kOwner + 8, 0), At32(kOwner + 12, 1)});
    ExpectCallsTo(MenuESetFrameRoutine_routine, {{kListId, 0x02240000}});
    EXPECT_EQ(PeekS32(w + 1132), -1) << "a new mode starts on id 0, not shown";
    EXPECT_EQ(Peek32(kOwner + 12), 1u);
    // The queries store nothing.
    auto query = [&](const fen::Routine& routine, std::initializer_list<u32> args = {}) {
        return CallChanging(routine, args, {});
    };
    EXPECT_EQ(query(IdListMenuIsOpen_routine), 1u);
    EXPECT_EQ(query(IdListMenuIsActive_routine), 1u);
    ClearCalls();
    EXPECT_EQ(query(IdListMenuIsInteractive_routine), 1u);
    ExpectCallsTo(MenuEIsInteractive_routine, {{kListId}});
    // Shown: 1 3 6 5 7 8 9; the cursor on 6 while running.
    answers.listIndex = 2;
    EXPECT_EQ(query(IdListMenuCursor_routine), 6u);
    EXPECT_EQ(query(IdListMenuSelectedId_routine), 6u);
    EXPECT_EQ(query(IdListMenuFindId_routine, {5}), 3u);
    EXPECT_EQ(query(IdListMenuFindId_routine, {9}), 6u) << "the last shown";
    EXPECT_EQ(static_cast<s32>(query(IdListMenuFindId_routine, {2})), -1);
    // Ids are s16 on both sides: an id past the sign bit of its halfword is found by its 16 bits.
    Put16(w + 18 + 2 * 4, 0x8005);
    EXPECT_EQ(query(IdListMenuFindId_routine, {0x8005}), 4u);
    Put16(w + 18 + 2 * 4, 7);
    // With the list window gone (-2) the work answers as closed: the saved ids, as s16.
    Put8(w + 1128, 0xFE), Put16(kOwner, 0xFFFF), Put16(kOwner + 2, 500);
    ClearCalls();
    EXPECT_EQ(query(IdListMenuCursor_routine), 0xFFFFFFFFu);
    EXPECT_EQ(query(IdListMenuSelectedId_routine), 500u);
    EXPECT_EQ(query(IdListMenuIsInteractive_routine), 0u);
    ExpectCallList({});
    Put8(w + 1128, kListId & 0xFF);
    // Saving: the chosen and the cursor id (halfwords); the list window's open state.
    Put16(kOwner, 0x5A5A), Put16(kOwner + 2, 0x5A5A);
    EXPECT_EQ(CallChanging(IdListMenuSaveIds_routine, {}, {At16(kOwner, 6), At16(kOwner + 2, 6)}), 1u);
    // Finished without a choice.
    answers.listOpen = 0;
    EXPECT_EQ(static_cast<s32>(query(IdListMenuCursor_routine)), -1);
    answers.listResult = 4;
    EXPECT_EQ(query(IdListMenuCursor_routine), 7u);
    ClearCalls();
    query(IdListMenuFinish_routine);
    ExpectCallsTo(MenuEFinish_routine, {{kListId}});
    // Closing saves both ids, closes both windows and frees the work.
    Put16(kOwner, 0x5A5A), Put16(kOwner + 2, 0x5A5A);
    ClearCalls();
    CallChanging(IdListMenuClose_routine, {},
                 {At16(kOwner, 7), At16(kOwner + 2, 6), At8(w + 1129, 0xFE), At32(kOwner + kWork, 0)});
    ExpectCallsTo(MenuEClose_routine, {{kListId}});
    ExpectCallsTo(WinKindHClose_routine, {{kSideId}});
    ExpectFreed(std::vector<u32>{w});
    // Closed: the saved ids answer; nothing to save, finish or close.
    EXPECT_EQ(query(IdListMenuCursor_routine), 7u);
    EXPECT_EQ(query(IdListMenuSelectedId_routine), 6u);
    EXPECT_EQ(query(IdListMenuSaveIds_routine), 0u);
    EXPECT_EQ(query(IdListMenuIsOpen_routine), 0u);
    EXPECT_EQ(query(IdListMenuIsActive_routine), 0u);
    ClearCalls();
    EXPECT_EQ(query(IdListMenuIsInteractive_routine), 0u);
    query(IdListMenuFinish_routine);
    query(IdListMenuClose_routine);
    ExpectCallList({});
    // The same mode starts on the saved id, with the chosen id reset to it.
    Open(0);
    EXPECT_EQ(Peek32(W() + 1132), 2u);
    EXPECT_EQ(Peek16(kOwner), 6u);
    Call(IdListMenuClose_routine, {});
    // Another mode: cursor id 0, order 1, no filter.
    Plant32(kOwner + 8, 3), Plant32(kOwner + 12, 4);
    Open(3);
    EXPECT_EQ(Peek16(kOwner + 2), 0u);
    EXPECT_EQ(Peek32(kOwner + 8), 0u);
    EXPECT_EQ(Peek32(kOwner + 12), 1u);
    EXPECT_EQ(Peek32(kOwner + 4), 3u);
}

TEST_F(IdListMenuTest, SuspendAndResume) {
    Open(0);
    const u32 w = W();
    answers.listIndex = 1;
    // Both ids saved (the cursor on 3), the side window closed.
    Put16(kOwner, 0x5A5A), Put16(kOwner + 2, 0x5A5A);
    MemoryWatch suspend = WatchMemory();
    Call(IdListMenuSuspendIfOpen_routine, {});
    suspend.ExpectChanges({At16(kOwner, 3), At16(kOwner + 2, 3), At8(w + 1129, 0xFE)});
    ExpectCallsTo(WindowHide_routine, {{kListId}});
    ExpectCallsTo(WinKindHClose_routine, {{kSideId}});
    ClearCalls();
    CallChanging(IdListMenuResumeIfOpen_routine, {}, {At8(w + 1129, kSideId & 0xFF)});
    // The list shown again and restarted, the side window opened anew from its template and draw routine.
    ExpectCallsTo(WindowSlotByteGet_routine, {{kListId}});
    ExpectCallsTo(WindowOpenVeneer_routine, {{kListId}});
    ExpectCallsTo(MenuEReset_routine, {{kListId}});
    ExpectCallsTo(WinKindHOpen_routine, {{0x02240010u, 0x02240020u}});
    ExpectCallsTo(WinKindHSetB_routine, {});
    EXPECT_EQ(PeekS8(w + 1129), static_cast<s32>(kSideId));
    // Side window present and the list not shown: only a redraw request.
    answers.slotByte = 1;
    ClearCalls();
    CallChanging(IdListMenuResume_routine, {}, {});
    ExpectCallsTo(WindowOpenVeneer_routine, {});
    ExpectCallsTo(MenuEReset_routine, {{kListId}});
    ExpectCallsTo(WinKindHOpen_routine, {});
    ExpectCallsTo(WinKindHSetB_routine, {{kSideId}});
    // A side window the layout does not own is left alone, even when there is none.
    const u32 owns = Peek8(w + 1130), sideSlot = Peek8(w + 1129);
    Put8(w + 1130, 0), Put8(w + 1129, 0xFE);
    ClearCalls();
    CallChanging(IdListMenuResume_routine, {}, {});
    ExpectCallList({{WindowSlotByteGet_routine.address, {kListId}}, {MenuEReset_routine.address, {kListId}}});
    Put8(w + 1130, owns), Put8(w + 1129, sideSlot);
    // Suspended directly with the list no longer choosing: the cursor id comes from the menu's result, the
    // selected id from its index, each to its own field; without a side window nothing is closed.
    answers.listOpen = 0, answers.listResult = 2, answers.listIndex = 1;
    const std::vector<u32> shown = Shown();
    ASSERT_NE(shown[2], shown[1]);
    for (const u32 side : {kSideId, 0xFFFFFFFEu}) {
        SCOPED_TRACE(side);
        Put8(w + 1129, side);
        Put16(kOwner, 0x5A5A), Put16(kOwner + 2, 0xA5A5);
        ClearCalls();
        MemoryWatch direct = WatchMemory();
        Call(IdListMenuSuspend_routine, {});
        std::vector<ChangedBytes> rows = {At16(kOwner, shown[2]), At16(kOwner + 2, shown[1])};
        std::vector<fentest::CallRow> calls = {{MenuEIsOpen_routine.address, {kListId}},
                                               {MenuEResult_routine.address, {kListId}},
                                               {MenuESelectedIndex_routine.address, {kListId}},
                                               {WindowHide_routine.address, {kListId}}};
        if (side == kSideId) {
            rows.push_back(At8(w + 1129, 0xFE));
            calls.push_back({WinKindHClose_routine.address, {kSideId}});
        }
        direct.ExpectChanges(rows);
        ExpectCallList(calls);
    }
    answers.listOpen = 1;
    Call(IdListMenuClose_routine, {});
    ClearCalls();
    CallChanging(IdListMenuSuspendIfOpen_routine, {}, {});
    CallChanging(IdListMenuResumeIfOpen_routine, {}, {});
    ExpectCallList({});
}

TEST_F(IdListMenuTest, ItemTextsCarryColourKindAndName) {
    PlantString(kFormats, "%s%c%s");
    PlantString(kFormats + 16, "%s-%s");
    Plant32(0x0203A968, kFormats);
    Plant32(0x0203A96C, kFormats + 16);
    PlantString(kFormats + 32, "%d");
    PlantString(kFormats + 48, "%*s");
    Plant32(0x02023784, kFormats + 32);
    Plant32(0x02023788, kFormats + 48);
    for (u32 i = 0; i < 10; i++)
        members[i].half4 = 120 + static_cast<s32>(i), members[i].name = "Nm" + std::to_string(i);
    members[6].kind = -300; // the kind halfword is signed (0xFED4: its high byte not the low byte's sign)
    Write();
    static u32 selected, canJoin, listsHave;
    Stub(RosterMemberIsSelected_routine, [](u32*) { return selected; });
    Stub(RosterMemberCanJoin_routine, [](u32*) { return canJoin; });
    Stub(KindListsHaveId_routine, [](u32*) { return listsHave; });
    Stub(Rec16Half8CurU_routine, [](u32* r) { return r[0] + 0x10000; });
    struct Case {
        u32 mode, item, sel, join, have;
        const char* text;
        u32 mark;
        const char* asked; // C: the slot's contents, S: the selection, J: whether the member can join
    };
    // Shown in modes 0 and 9: 1 3 6 5 7 8 9, resp. 1 3 6; record 6 holds an active slot.
    const Case cases[] = {
        {0, 2, 1, 0, 0, "126YNm6", 0, "CS"},  {0, 2, 0, 0, 0, "126FNm6", 0, "CS"},
        {0, 3, 0, 0, 0, "125WNm5", 0, "CJ"},  {0, 3, 0, 1, 0, "125DNm5", 0, "CJ"},
        {3, 0, 0, 0, 0, "125DNm5", 0, "C"}, // mode 3 lists 5 7 8 9
        {9, 2, 1, 0, 1, "126YNm6", 0, "CS"},  {9, 1, 1, 0, 1, "123DNm3", 0, "C"},
        {9, 2, 1, 0, 0, "126-Nm6", 3, ""},    {12, 0, 0, 0, 0, "121DNm1", 0, "C"},
        {13, 0, 0, 0, 0, "121WNm1", 0, "CJ"}, // the check runs past mode 12 only
    };
    for (const Case& c : cases) {
        selected = c.sel, canJoin = c.join, listsHave = c.have;
        Open(c.mode);
        const u32 buffer = 0x02104400;
        Put8(W() + 1650 + c.item, 9);
        Fill(buffer, 16, 0x5A);
        ClearCalls();
        // The text with its terminator, and the item's mark; nothing else.
        const std::string text = c.text;
        EXPECT_EQ(
            CallChanging(IdListItemText_routine, {buffer, c.item},
                         {{buffer, std::vector<u8>(text.begin(), text.end() + 1)}, At8(W() + 1650 + c.item, c.mark)}),
            buffer)
            << c.mode << " " << c.item;
        // The roster is asked about the item's own member (the last digit of its name), once by each it asks.
        const u32 member = static_cast<u32>(text.back() - '0');
        const std::string asked = c.asked;
        const std::pair<const fen::Routine*, char> askers[] = {{&RosterSlotContains_routine, 'C'},
                                                               {&RosterMemberIsSelected_routine, 'S'},
                                                               {&RosterMemberCanJoin_routine, 'J'}};
        for (const auto& [q, letter] : askers)
            ExpectCallsTo(*q, asked.find(letter) != std::string::npos ? std::vector<fentest::ArgList>{{member}}
                                                                      : std::vector<fentest::ArgList>{});
        Call(IdListMenuClose_routine, {});
    }
    // A name filling its whole field, the next record's first byte right after it: the copy takes the ten bytes.
    selected = 0;
    Open(0);
    PlantBytes(kRoster + 68 * 6 + 58, {'L', 'o', 'n', 'g', 'N', 'a', 'm', 'e', 'A', 'B', 'Q'});
    Run(IdListItemText_routine, {0x02104400, 2});
    EXPECT_EQ(String(0x02104400), "126FLongNameAB");
    Call(IdListMenuClose_routine, {});
    Write();
    // Mode 9: a used entry holding V marks the item whatever the kind lists say (the value and the entry's
    // id unsigned halfwords with the top bit set).
    listsHave = 1;
    Open(9);
    Put16(W() + 1648, 0x8033);
    Put8(kRoster + 68 * 6 + 46, 1), Put16(kRoster + 68 * 6 + 48, 0x8033);
    Run(IdListItemText_routine, {0x02104400, 2});
    EXPECT_EQ(String(0x02104400), "126-Nm6");
    EXPECT_EQ(Peek8(W() + 1652), 3u);
    ASSERT_FALSE(Calls(Rec16Half8CurU_routine).empty());
    EXPECT_EQ(Calls(Rec16Half8CurU_routine).back().r0, 0x8033u);
    ASSERT_FALSE(Calls(KindListsHaveId_routine).empty());
    EXPECT_EQ(Calls(KindListsHaveId_routine).back().r0, 0x8033u);
    EXPECT_EQ(Calls(KindListsHaveId_routine).back().r1, 0xFFFFFED4u) << "the kind sign-extended";
    Put8(kRoster + 68 * 6 + 46, 0);
    Run(IdListItemText_routine, {0x02104400, 2});
    EXPECT_EQ(Peek8(W() + 1652), 0u) << "the entry is not in use";
}

class IdListOptionsTest : public IdListMenuTest {
protected:
    void SetUp() override {
        IdListMenuTest::SetUp();
        Plant32(0x0203BA78, kStepTable);
        const fen::Routine* steps[22] = {
            &IdListStep00_routine, &IdListStep01_routine, &IdListStep02_routine, &IdListStep03_routine,
            &IdListStep04_routine, &IdListStep05_routine, &IdListStep06_routine, &IdListStep07_routine,
            &IdListStep08_routine, &IdListStep09_routine, &IdListStep10_routine, &IdListStep11_routine,
            &IdListStep12_routine, &IdListStep13_routine, &IdListStep14_routine, &IdListStep15_routine,
            &IdListStep16_routine, &IdListStep17_routine, &IdListStep18_routine, &IdListStep19_routine,
            &IdListStep20_routine, &IdListStep21_routine};
        for (u32 i = 0; i < 22; i++) Plant32(kStepTable + 4 * i, steps[i]->address);
        for (u32 pool : {0x0203BA1Cu, 0x0203BA20u, 0x0203BE10u, 0x0203BE14u, 0x0203BED0u, 0x0203BED4u, 0x0203BED8u,
                         0x0203C078u, 0x0203C080u, 0x0203C084u, 0x0203C1ECu, 0x0203C1F0u, 0x0203C1F4u})
            Plant32(pool, pool + 0x100000);
        Plant32(0x0203C7E0, kSortNames);
        Answer(MenuBCreate_routine, kOptionsId);
        Stub(MenuBIsOpen_routine, [](u32*) { return answers.bOpen; });
        Stub(MenuBSelectedItem_routine, [](u32*) { return answers.bItem; });
        Answer(MenuCCreate_routine, kValueId);
        Stub(MenuCIsOpen_routine, [](u32*) { return answers.cOpen; });
        Stub(MenuCSelectedItem_routine, [](u32*) { return answers.cItem; });
        Answer(TextBoxCreate_routine, kBoxId);
        Stub(TextBoxBusy_routine, [](u32*) { return answers.boxBusy; });
        Answer(WinKindIFn305b4_routine, kNumberId);
        Stub(NumEntryInput_routine, [](u32*) { return answers.number; });
        Stub(DlgA488Update_routine, [](u32*) { return answers.keyboard; });
        Stub(DlgA488Close_routine, [](u32*) { return answers.keyboardClosed; });
        Answer(DlgA488Result_routine, kKeyboardText);
        for (const fen::Routine* rt :
             {&MenuBClose_routine, &MenuCClose_routine, &TextBoxPrintId_routine, &TextBoxStepA_routine,
              &TextBoxClose_routine, &NumEntryLayout_routine, &WinKindISet450_routine, &WinKindISetState5_routine,
              &WinKindIClose_routine, &DlgA488Open_routine, &CursorIdRecSetId_routine})
            Stub(*rt);
        members[5].type0 = 17;
        members[7].half4 = 300;
        members[8].name = "Kx";
        Write();
        Open(0); // shown: 1 3 6 5 7 8 9
    }
    u32 Step() { return Peek32(W() + 1288); }
    // The shown list and the two saved ids as a rebuild left them: the builder's and the saver's own
    // bytes, which their own tests check.
    std::vector<ChangedBytes> Rebuilt(MemoryWatch& watch, std::vector<ChangedBytes> rows) {
        for (const ChangedBytes& c : watch.AsLeftWithin(
                 {{kOwner, kOwner + 4}, {W() + kIds, W() + kIds + 2 * 555}, {W() + kShown, W() + kShown + 2}}))
            rows.push_back(c);
        return rows;
    }
    // Runs the dispatcher for n frames; the step index after each.
    std::vector<u32> Frames(u32 n) {
        std::vector<u32> out;
        for (u32 i = 0; i < n; i++) {
            Call(IdListStepDispatch_routine, {});
            out.push_back(Step());
        }
        return out;
    }
    // The options menu: opened, then item `item` reported.
    void Choose(u32 item) {
        answers.bOpen = 1;
        const u32 w = W();
        CallChanging(IdListStepDispatch_routine, {}, {At8(w + 1287, kOptionsId)});
        CallChanging(IdListStepDispatch_routine, {}, {});
        // (the pool words' template and items, flags 19, 0, six items)
        ASSERT_FALSE(Calls(MenuBCreate_routine).empty());
        const fentest::Call create = Calls(MenuBCreate_routine).back();
        EXPECT_EQ((std::vector<u32>{create.r0, create.r1, create.r2, create.r3, create.stack[0]}),
                  (std::vector<u32>{0x0203BE10u + 0x100000, 19, 0, 0x0203BE14u + 0x100000, 6}));
        answers.bOpen = 0;
        answers.bItem = item;
        // The item's step, or the list resumed (the resume's own bytes are its test's).
        const std::map<u32, u32> steps = {{0, 7}, {2, 1}, {3, 10}, {4, 15}, {6, 20}};
        const size_t from = fentest::callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        Call(IdListStepDispatch_routine, {});
        // The options menu asked, read and closed by its kept id.
        for (const fen::Routine* rt : {&MenuBIsOpen_routine, &MenuBSelectedItem_routine, &MenuBClose_routine})
            ExpectCallsTo(*rt, {{kOptionsId}}, from);
        std::vector<ChangedBytes> rows;
        if (steps.count(item) != 0)
            rows.push_back(At32(w + 1288, steps.at(item)));
        else
            rows = watch.AsLeftWithin({{w, w + 2208}, {kOwner, kOwner + 20}});
        rows.push_back(At8(w + 1287, 0xFE));
        watch.ExpectChanges(rows);
        ASSERT_FALSE(Calls(MenuBClose_routine).empty());
        EXPECT_EQ(Calls(MenuBClose_routine).back().r0, kOptionsId);
    }
};

TEST_F(IdListOptionsTest, SortOrderCycleMenuAndLabel) {
    const u32 w = W();
    // Another order, one whose low half alone would be 2 among them, stays as it is.
    const u32 cycle[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 1}, {7, 7}, {0x10002, 0x10002}};
    for (const auto& c : cycle) {
        SCOPED_TRACE(c[0]);
        Plant32(kOwner + 12, c[0]);
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        Call(IdListSortCycle_routine, {});
        watch.ExpectChanges(Rebuilt(watch, {At32(kOwner + 12, c[1])}));
        // The side window refreshed by the rebuild and again by the cycle: (window).
        ExpectCallsTo(WinKindHSetB_routine, {{kSideId}, {kSideId}}, from);
    }
    {
        // No side window: neither refreshes one.
        Put8(w + 1129, 0xFE);
        Plant32(kOwner + 12, 2);
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        Call(IdListSortCycle_routine, {});
        watch.ExpectChanges(Rebuilt(watch, {At32(kOwner + 12, 3)}));
        ExpectCallsTo(WinKindHSetB_routine, {}, from);
        ExpectCallsTo(MenuERefresh_routine, {{kListId}}, from);
        Put8(w + 1129, kSideId);
    }
    EXPECT_EQ(Calls(MenuERefresh_routine).size(), 8u);
    ASSERT_FALSE(Calls(WinKindHSetB_routine).empty());
    EXPECT_EQ(Calls(WinKindHSetB_routine).back().r0, kSideId);
    ASSERT_FALSE(Calls(MenuESetCount_routine).empty());
    EXPECT_EQ(Calls(MenuESetCount_routine).back().r0, kListId);
    EXPECT_EQ(Calls(MenuESetCount_routine).back().r1, 7u);
    // The sort menu: created, waited on, item 3 picks order 3.
    Plant32(kOwner + 12, 1);
    answers.bOpen = 1;
    CallChanging(IdListSortMenuStep_routine, {}, {At8(w + 1286, kOptionsId & 0xFF)});
    // (template, flags 19, no parameter block, the item list, 5 items).
    ExpectCallsTo(MenuBCreate_routine, {{0x0203BA1Cu + 0x100000, 19, 0, 0x0203BA20u + 0x100000, 5}});
    EXPECT_EQ(PeekS8(w + 1286), static_cast<s32>(kOptionsId));
    CallChanging(IdListSortMenuStep_routine, {}, {});
    EXPECT_EQ(Count(MenuBClose_routine), 0u);
    answers.bOpen = 0;
    // The chosen order (item 2 keeps it), the menu closed, the list rebuilt.
    for (const auto& [item, order] : std::vector<std::pair<u32, u32>>{{3, 3}, {2, 3}, {0, 1}, {4, 4}, {1, 2}}) {
        SCOPED_TRACE(item);
        answers.bItem = item;
        Put8(w + 1286, kOptionsId);
        if (item != 2) Plant32(kOwner + 12, 0xFFFF0000); // a picked order replaces the whole word
        ClearCalls();
        MemoryWatch watch = WatchMemory();
        Call(IdListSortMenuStep_routine, {});
        watch.ExpectChanges(Rebuilt(watch, {At32(kOwner + 12, order), At8(w + 1286, 0xFE)}));
        // The menu asked, read and closed by its id as the signed byte it was kept as.
        for (const fen::Routine* rt : {&MenuBIsOpen_routine, &MenuBSelectedItem_routine, &MenuBClose_routine})
            ExpectCallsTo(*rt, {{kOptionsId}});
        EXPECT_EQ(Count(MenuEReset_routine), 1u) << "the list reset";
    }
    // The label: the name of the current order.
    Put16(kSortNames + 8, 0x8777); // a text id with its top bit set
    Answer(TextByIdToScratch_routine, 0x02104800);
    Stub(WindowClearContent_routine);
    Stub(WindowRewind_routine);
    static u32 slot56;
    Stub(TextDrawIdB_routine, [](u32*) { slot56 = fen::Ld32(fen::StackArg(0) + 56); });
    Plant32(kOwner + 12, 4);
    ClearCalls();
    CallChanging(IdListSortLabelDraw_routine, {kSideId}, {}); // its parameter block is on its stack
    // Cleared, the name fetched by its whole halfword id, drawn (its block's slot 56 the scratch text), rewound:
    // these calls alone, in order.
    ExpectCallList({{WindowClearContent_routine.address, {kSideId}},
                    {TextByIdToScratch_routine.address, {0x8777}},
                    {TextDrawIdB_routine.address, {kSideId, 10, 2, 0x30C}},
                    {WindowRewind_routine.address, {kSideId}}});
    EXPECT_EQ(slot56, 0x02104800u);
    // Clear and the cursor preview.
    Plant32(kOwner + 8, 2);
    CallChanging(IdListFilterClear_routine, {}, {At32(kOwner + 8, 0)});
    answers.listIndex = 3;
    Put16(W() + kIds + 6, 500); // a record past a byte under the cursor
    ClearCalls();
    CallChanging(IdListCursorPreview_routine, {}, {});
    ExpectCallsTo(CursorIdRecSetId_routine, {{500}});
}

TEST_F(IdListOptionsTest, RearrangeKeepsTheCursorOnItsId) {
    answers.listIndex = 3; // id 5
    Plant32(kOwner + 12, 0);
    ClearCalls();
    // Both ids saved first (halfwords), then the list rebuilt and the window told.
    Put16(kOwner, 0x5A5A), Put16(kOwner + 2, 0x5A5A);
    MemoryWatch watch = WatchMemory();
    Call(IdListRearrange_routine, {});
    const std::vector<ChangedBytes> saved = {At16(kOwner, 5), At16(kOwner + 2, 5)};
    watch.ExpectChanges(Rebuilt(watch, saved));
    ExpectCallsTo(MenuESetCount_routine, {{kListId, 7}});
    ExpectCallsTo(MenuESetIndex_routine, {{kListId, 3}});
    // Filter by type 17: only record 5 is shown; then by a name initial that record 5 lacks.
    Plant32(kOwner + 8, 1), Put8(kValueCell, 17);
    ClearCalls();
    Call(IdListRearrange_routine, {});
    EXPECT_EQ(Shown(), std::vector<u32>{5});
    ExpectCallsTo(MenuESetCount_routine, {{kListId, 1}});
    ExpectCallsTo(MenuESetIndex_routine, {{kListId, 0}});
    answers.listIndex = 0;
    Plant32(kOwner + 8, 2), Put16(kValueCell, 300);
    ClearCalls();
    Call(IdListRearrange_routine, {});
    EXPECT_EQ(Shown(), std::vector<u32>{7});
    ExpectCallsTo(MenuESetCount_routine, {{kListId, 1}});
    ExpectCallsTo(MenuESetIndex_routine, {{kListId, 0xFFFFFFFF}}); // id 5 is gone
    // A long list, unfiltered: its whole halfword count and a cursor far down it.
    Plant32(kOwner + 8, 0);
    Plant32(W() + kCount, 200);
    for (u32 i = 0; i < 200; i++) Put16(W() + kIds + 2 * i, 300 + i);
    answers.listIndex = 150;
    ClearCalls();
    Call(IdListRearrange_routine, {});
    EXPECT_EQ(Peek16(W() + kShown), 200u);
    ExpectCallsTo(MenuESetCount_routine, {{kListId, 200}});
    ExpectCallsTo(MenuESetIndex_routine, {{kListId, 150}});
}

TEST_F(IdListOptionsTest, ValueMenuFlow) {
    const u32 w = W();
    // A step past the table's last runs nothing.
    for (u32 step : {22u, 0xFFFFFFFFu}) {
        ClearCalls();
        Plant32(w + 1288, step);
        CallChanging(IdListStepDispatch_routine, {}, {});
        EXPECT_TRUE(CallOrder().empty()) << step;
    }
    Plant32(w + 1288, 0);
    // Items 1 and 5 only resume the list.
    for (u32 item : {1u, 5u}) {
        ClearCalls();
        Choose(item);
        EXPECT_EQ(Step(), 0u);
        EXPECT_EQ(Count(MenuEReset_routine), 1u);
    }
    Choose(2);
    EXPECT_EQ(Step(), 1u);
    // An options menu id still kept (a signed byte) is closed once it reports closed.
    Put8(w + 1287, 0x85);
    ClearCalls();
    EXPECT_EQ(Frames(1), std::vector<u32>{1});
    ASSERT_EQ(Count(MenuBClose_routine), 1u);
    EXPECT_EQ(Calls(MenuBIsOpen_routine).at(0).r0, 0xFFFFFF85u);
    EXPECT_EQ(Calls(MenuBClose_routine)[0].r0, 0xFFFFFF85u);
    EXPECT_EQ(PeekS8(w + 1287), -2);
    EXPECT_EQ(Frames(1), std::vector<u32>{2});
    EXPECT_EQ(Peek16(w + 1304), 0x308u);
    EXPECT_EQ(Peek32(w + 1308), 16u);
    ExpectCallsTo(MenuCCreate_routine,
                  {{0x0203BED0 + 0x100000, 0x0203BED4 + 0x100000, w + 1296, 0x0203BED8 + 0x100000, 17, 8}});
    // Every question to the value menu names it by its kept id.
    const auto askedTheValueMenu = [] {
        for (const fen::Routine* rt : {&MenuCIsOpen_routine, &MenuCSelectedItem_routine, &MenuCClose_routine})
            for (const fentest::Call& call : Calls(*rt))
                EXPECT_EQ(call.r0, kValueId) << fentest::RoutineNameAt(rt->address);
    };
    EXPECT_EQ(Frames(2), (std::vector<u32>{2, 2}));
    EXPECT_NE(Count(MenuCIsOpen_routine), 0u);
    askedTheValueMenu();
    answers.cOpen = 0;
    answers.cItem = 16; // value 17: record 5's type
    EXPECT_EQ(Frames(2), (std::vector<u32>{3, 0}));
    EXPECT_EQ(Peek32(kOwner + 8), 1u);
    EXPECT_EQ(Peek8(kValueCell), 17u);
    EXPECT_EQ(Shown(), std::vector<u32>{5});
    EXPECT_EQ(Count(MenuCSelectedItem_routine), 1u);
    EXPECT_EQ(Count(MenuCClose_routine), 1u);
    askedTheValueMenu();
    EXPECT_EQ(PeekS8(w + 1292), -2);
    // A reported 0xFF: value 0, no change.
    Choose(2);
    Frames(1);
    answers.cItem = 0xFF;
    ClearCalls();
    EXPECT_EQ(Frames(2), (std::vector<u32>{3, 0}));
    EXPECT_EQ(Count(MenuCSelectedItem_routine), 1u);
    askedTheValueMenu();
    EXPECT_EQ(Peek32(kOwner + 8), 1u);
    // Step 3 with the value menu already gone only resumes the list (the resume's own bytes are its test's).
    Put8(w + 1292, 0xFE);
    Plant32(w + 1288, 3);
    ClearCalls();
    MemoryWatch gone = WatchMemory();
    Call(IdListStepDispatch_routine, {});
    gone.ExpectChanges(gone.AsLeftWithin({{w, w + 1288}, {w + 1293, w + 2208}, {kOwner, kOwner + 20}}) +
                       std::vector<ChangedBytes>{At32(w + 1288, 0)});
    EXPECT_EQ(Count(MenuCIsOpen_routine) + Count(MenuCSelectedItem_routine) + Count(MenuCClose_routine), 0u);
    EXPECT_EQ(Count(MenuEReset_routine), 1u);
    // A value nobody has: filter cleared, the no-match text, back to the list.
    Choose(2);
    Frames(1);
    answers.cItem = 3;
    ClearCalls();
    EXPECT_EQ(Frames(2), (std::vector<u32>{3, 4}));
    EXPECT_EQ(Peek32(kOwner + 8), 0u);
    EXPECT_EQ(Shown().size(), 7u);
    EXPECT_EQ(Count(WindowHide_routine), 1u);
    answers.boxBusy = 1;
    EXPECT_EQ(Frames(3), (std::vector<u32>{5, 5, 5}));
    ExpectCallsTo(TextBoxCreate_routine, {{0x0203C078u + 0x100000}});
    ExpectCallsTo(TextBoxPrintId_routine, {{kBoxId, 0x0203C080 + 0x100000, 0x0203C084 + 0x100000, 0}});
    answers.boxBusy = 0;
    EXPECT_EQ(Frames(2), (std::vector<u32>{6, 0}));
    ExpectCallsTo(TextBoxStepA_routine, {{kBoxId}});
    ExpectCallsTo(TextBoxClose_routine, {{kBoxId}});
    // Every waiting frame asks the box by its id: two busy, then the one that goes on.
    ExpectCallsTo(TextBoxBusy_routine, {{kBoxId}, {kBoxId}, {kBoxId}});
    EXPECT_EQ(PeekS8(w + 1285), -2);
    // An index outside the table does nothing.
    Plant32(w + 1288, 22);
    ClearCalls();
    Frames(1);
    EXPECT_TRUE(CallOrder().empty());
}

TEST_F(IdListOptionsTest, NumberFlow) {
    const u32 w = W();
    Choose(0);
    EXPECT_EQ(Frames(1), std::vector<u32>{8});
    EXPECT_EQ((std::vector<u32>{Peek32(w + 1452), Peek32(w + 1456), Peek32(w + 1460), Peek32(w + 1464),
                                Peek32(w + 1480), Peek32(w + 1484), Peek16(w + 1504), Peek32(w + 1508)}),
              (std::vector<u32>{1, 1, 492, 3, 80, 22, 0x304, 16}));
    // (the pool words' window and options, the layout, the pool word's draw routine, two zero stack words)
    ExpectCallsTo(WinKindIFn305b4_routine,
                  {{0x0203C1ECu + 0x100000, 0x0203C1F0u + 0x100000, w + 1496, 0x0203C1F4u + 0x100000, 0, 0}});
    EXPECT_EQ(PeekS8(w + 1468), static_cast<s32>(kNumberId));
    EXPECT_EQ(Calls(NumEntryLayout_routine).at(0).r0, w + 1448);
    answers.number = 1;
    ClearCalls();
    EXPECT_EQ(Frames(1), std::vector<u32>{8});
    // The entry steps its record; a moved value redraws the number window.
    ExpectCallsTo(NumEntryInput_routine, {{w + 1448}});
    ExpectCallsTo(WinKindISet450_routine, {{kNumberId}});
    // Cancel: sound 1, closed one frame later.
    answers.number = 2;
    ClearCalls();
    EXPECT_EQ(Frames(1), std::vector<u32>{9});
    ExpectSounds(std::vector<u32>{1});
    ExpectCallsTo(WinKindISetState5_routine, {{kNumberId}});
    EXPECT_EQ(Count(WinKindIClose_routine), 0u);
    EXPECT_EQ(Frames(1), std::vector<u32>{0});
    EXPECT_EQ(Calls(WinKindIClose_routine).at(0).r0, kNumberId);
    EXPECT_EQ(PeekS8(w + 1468), -2);
    // Confirm: sound 0, closed at once, filtered by the kind value.
    Choose(0);
    Frames(1);
    ClearCalls();
    answers.number = 3;
    Plant32(w + 1448, 300);
    EXPECT_EQ(Frames(1), std::vector<u32>{0});
    ExpectSounds(std::vector<u32>{0});
    ExpectCallsTo(WinKindISetState5_routine, {{kNumberId}});
    ExpectCallsTo(WinKindIClose_routine, {{kNumberId}});
    EXPECT_EQ(Peek32(kOwner + 8), 2u);
    EXPECT_EQ(Peek16(kValueCell), 300u);
    EXPECT_EQ(Shown(), std::vector<u32>{7});
    // No match: the no-match text.
    Choose(0);
    Frames(1);
    Plant32(w + 1448, 301);
    EXPECT_EQ(Frames(1), std::vector<u32>{4});
    EXPECT_EQ(Peek32(kOwner + 8), 0u);
}

TEST_F(IdListOptionsTest, KeyboardFlowsWaitTenFramesEachSide) {
    const u32 w = W();
    PlantString(kKeyboardText, "Kq");
    Choose(3);
    EXPECT_EQ(Step(), 10u);
    EXPECT_EQ(Frames(1), std::vector<u32>{11});
    EXPECT_EQ(Count(WindowHide_routine), 1u);
    EXPECT_EQ(Frames(10), (std::vector<u32>{11, 11, 11, 11, 11, 11, 11, 11, 11, 12}));
    const fentest::Call open = Calls(DlgA488Open_routine).at(0);
    EXPECT_EQ((std::vector<u32>{open.r0, open.r1, open.r2, open.r3}), (std::vector<u32>{9, 0, 0, 0}));
    answers.keyboard = 1;
    EXPECT_EQ(Frames(1), std::vector<u32>{12});
    // An initial no kind has clears the filter and closes towards the no-match text; a cancel clears it and
    // closes; neither stores the initial.
    struct KeyCase {
        u32 result;
        const char* text;
        u32 next;
    };
    for (KeyCase k : {KeyCase{3, "Zq", 21}, KeyCase{2, "Kq", 13}}) {
        SCOPED_TRACE(k.next);
        Plant32(kOwner + 8, 3);
        Plant32(w + 1288, 12);
        PlantString(kKeyboardText, k.text);
        answers.keyboard = k.result;
        MemoryWatch watch = WatchMemory();
        Call(IdListStepDispatch_routine, {});
        watch.ExpectChanges(Rebuilt(watch, {At32(kOwner + 8, 0), At32(w + 1288, k.next)}));
    }
    // An initial past 0x7F is a character of its own, kept whole in the value cell.
    const std::string name9 = members[9].name;
    members[9].name = "\xC9z";
    Write();
    Plant32(w + 1288, 12);
    PlantString(kKeyboardText, "\xC9q");
    answers.keyboard = 3;
    EXPECT_EQ(Frames(1), std::vector<u32>{13});
    EXPECT_EQ(Peek16(kValueCell), 0xC9u);
    members[9].name = name9;
    Write();
    Plant32(w + 1288, 12);
    PlantString(kKeyboardText, "Kq");
    answers.keyboard = 3;
    EXPECT_EQ(Frames(1), std::vector<u32>{13});
    EXPECT_EQ(Peek32(kOwner + 8), 4u);
    EXPECT_EQ(Peek16(kValueCell), u32{'K'});
    EXPECT_EQ(Shown(), std::vector<u32>{8}); // kind names are the records' names here
    answers.keyboardClosed = 0;
    EXPECT_EQ(Frames(1), std::vector<u32>{13});
    answers.keyboardClosed = 1;
    EXPECT_EQ(Frames(1), std::vector<u32>{14});
    ClearCalls();
    EXPECT_EQ(Frames(10), (std::vector<u32>{14, 14, 14, 14, 14, 14, 14, 14, 14, 0}));
    EXPECT_EQ(Count(MenuEReset_routine), 1u);
    // The record-name flow: a name whose first byte nobody has closes the keyboard, then the text.
    Choose(4);
    Frames(11);
    ASSERT_FALSE(Calls(DlgA488Open_routine).empty());
    const fentest::Call keyboard = Calls(DlgA488Open_routine).back();
    EXPECT_EQ((std::vector<u32>{keyboard.r0, keyboard.r1, keyboard.r2, keyboard.r3}), (std::vector<u32>{4, 0, 0, 0}));
    PlantString(kKeyboardText, "Zed");
    answers.keyboard = 3;
    EXPECT_EQ(Frames(1), std::vector<u32>{21});
    EXPECT_EQ(Peek32(kOwner + 8), 0u);
    EXPECT_EQ(Frames(1), std::vector<u32>{4});
    // A name that matches, then cancel clears the filter.
    Plant32(w + 1288, 17);
    PlantString(kKeyboardText, "Kx");
    Put8(kValueCell + 1, 0x6E); // a name's initial is a byte: the one behind it stays
    EXPECT_EQ(Frames(1), std::vector<u32>{18});
    EXPECT_EQ(Peek32(kOwner + 8), 3u);
    EXPECT_EQ(Peek8(kValueCell), u32{'K'});
    EXPECT_EQ(Peek8(kValueCell + 1), 0x6Eu);
    EXPECT_EQ(Shown(), std::vector<u32>{8});
    Plant32(w + 1288, 17);
    answers.keyboard = 2;
    EXPECT_EQ(Frames(1), std::vector<u32>{18});
    EXPECT_EQ(Peek32(kOwner + 8), 0u);
    const auto frames = Frames(11);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), 0u);
    // Item 6 clears the filter.
    Plant32(kOwner + 8, 3);
    Choose(6);
    EXPECT_EQ(Step(), 20u);
    EXPECT_EQ(Frames(1), std::vector<u32>{0});
    EXPECT_EQ(Peek32(kOwner + 8), 0u);
}

} // namespace
} // namespace id_list_menu_test
