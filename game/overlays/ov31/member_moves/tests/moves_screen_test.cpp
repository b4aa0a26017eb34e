// The member moves screen and its loop: the set-up and exit around the
// summary screen, each of its result codes (leave, a move's use, the
// member's own action, join or split, switching members), the action list by
// member and slot, the action menu with move up and move down put in before
// the last action (greyed where the slot cannot move), its X shortcut, its
// sounds and a cancel; and the loop that carries out move-slot actions and
// opens the screen again until another action or leaving ends it.
#include <deque>
#include <string>
#include <vector>

#include "game/overlays/ov31/member_moves/tests/moves_fixture.h"

namespace moves_screen_test {
namespace {
using namespace moves_fixture;
using fentest::ArgList;
using fentest::MemoryWatch;

constexpr u32 kNamed = 0x0226F000; // the ids the pool words name, two bytes apart
constexpr u32 kBoxTemplateA = 0x0226F100, kBoxTemplateB = 0x0226F110, kBoxTextA = 0x701, kBoxTextB = 0x702,
              kBoxPrint = 0x88, kMenuTemplate = 0x0226F120, kMenuFlags = 0x6600;
constexpr u32 kClosingText = 0x703, kXText = 0x1E + 0x987, kRangeTop = 0x16 + 0x987, kOtherText = 0x709,
              kSound = 0x8300; // a sound id past a halfword's sign: read unsigned
constexpr u32 P = kSlotPresent, J = kSlotJoined, M = kSlotMark;

class MovesScreenTest : public MovesTest {
protected:
    void SetUp() override {
        MovesTest::SetUp();
        Plant32(0x02385F74, kBoxTemplateB), Plant32(0x02385F78, kBoxTextB), Plant32(0x02385F7C, kBoxPrint);
        Plant32(0x02385F80, kBoxTemplateA), Plant32(0x02385F84, kBoxTextA);
        Plant32(0x02385F90, kMenuTemplate), Plant32(0x02385F94, kMenuFlags);
        const std::pair<u32, u32> named[] = {{0x02385F8C, kClosingText},
                                             {0x02385F98, kXText},
                                             {0x02385F9C, kRangeTop},
                                             {0x02385FA0, kOtherText},
                                             {0x02385FA4, kSound}};
        u32 at = kNamed;
        for (auto [pool, value] : named) Plant32(pool, at), Put16(at, value), at += 2;
        // Answers that may equal the stale r0 (an id or an entity of 1).
        Spy(DefIdOutsideSetA_routine.address, [this](u32* r) {
            fentest::SetsResults(1u << 0);
            r[0] = unlinkable.count(r[0]) ? 0 : 1;
        });
        Spy(EntrySlotUsable_routine.address, [this](u32* r) {
            fentest::SetsResults(1u << 0);
            r[0] = unusable.count(r[1]) ? 0 : 1;
        });
        Spy(SlotChainMoveUp_routine.address, [](u32* r) { r[0] -= 1; });
        Spy(SlotChainMoveDown_routine.address, [](u32* r) { r[0] += 1; });
        for (u32 quiet :
             {Rec68SelectedSet_routine.address, SndPlayFromIdTable_routine.address, SndVeneer17c74_routine.address})
            Spy(quiet);
        Slots(leader, {{P, 10}, {P, 11}, {P, 12}, {P, 13}});
        Slots(member1, {{P, 20}, {P, 21}, {P | J, 22}, {P, 23}});
        Plant32(kEntityWord, member1);
        PlantDistinct(kMovesGlobals, 16, 61); // the selection and the work word are the screen's to set
    }
    // The screen's frame below its two stack arguments and nine saved registers.
    static constexpr u32 kScreenSp = kStackTop - 2 * 4 - 9 * 4 - (0xB4 + 152);
    // The waits up to the action menu's close: the screen's opening, the summary's and its
    // first poll's, the menu's opening, one for each frame it stays open, its close; then `after`.
    static std::vector<ArgList> WaitsThroughMenu(u32 openFrames, const std::vector<ArgList>& after) {
        std::vector<ArgList> waits = {{98}, {30}, {30}, {98}, {27}};
        waits.insert(waits.end(), openFrames, ArgList{27});
        waits.push_back({27});
        waits.insert(waits.end(), after.begin(), after.end());
        return waits;
    }
    // The screen for the entity word, as RunMemberMovesLoop and overlay 29 call it.
    // Its effect on what it leaves is exactly `rows`: the screen's globals, the
    // entity word, and each member's action record and move slots (each range
    // out to whole words, so that a store too wide shows).
    u32 Screen(u32 link, u32 use, u32 mode, const std::vector<fentest::ChangedBytes>& rows) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(RunMemberMovesScreen_routine, {kEntityWord, link, use, 0xAA}, {0xBB, mode}).r0;
        ExpectFieldWidths(watch, {leader, member1});
        ExpectEntityWordWhole(watch);
        watch.ExpectChangesWithin(Outputs(), rows);
        return result;
    }
    // The entity word is a pointer, stored whole: entities lie close enough that a halfword store of
    // another's address can leave the same upper half.
    static void ExpectEntityWordWhole(MemoryWatch& watch) {
        for (const fentest::BusStore& s : watch.Stores())
            if (s.address < kEntityWord + 4 && s.address + s.width > kEntityWord) {
                EXPECT_TRUE(s.address == kEntityWord && s.width == 4)
                    << "the entity word stored at 0x" << std::hex << s.address << " as " << s.width << " bytes";
            }
    }
    std::vector<std::pair<u32, u32>> Outputs() {
        std::vector<std::pair<u32, u32>> outputs{{kMovesGlobals, kMovesGlobals + 16}, {kEntityWord, kEntityWord + 4}};
        for (u32 m : {leader, member1})
            outputs.push_back({Data(m) + kDataAction, Data(m) + kDataAction + 20}),
                outputs.push_back({Data(m) + kDataObjects, Data(m) + kDataObjects + 5 * kObjectEntryBytes});
        return outputs;
    }
    u32 Ar() { return Data(leader) + kDataAction; }
    // The selected slot, and the work word back to 0 once the block is freed.
    static fentest::ChangedBytes Sel(u32 slot) { return fentest::At32(kMovesGlobals + kMvSelected, slot); }
    static fentest::ChangedBytes Work() { return fentest::At32(kMovesGlobals + kMvWork, 0); }
    fentest::ChangedBytes Ref0(u32 partySlot) { return fentest::At8(Ar() + kAcrRef0, partySlot); }
    // The action record's 16 bytes `before` with the member's party slot and
    // the selected move slot written, and with an action chosen its id.
    static std::vector<u8> Refs(std::vector<u8> before, u32 partySlot, u32 moveSlot) {
        before[kAcrRef0] = static_cast<u8>(partySlot), before[kAcrRef1] = static_cast<u8>(moveSlot);
        return before;
    }
    static std::vector<u8> Chosen(std::vector<u8> before, u32 action, u32 partySlot, u32 moveSlot) {
        before[0] = static_cast<u8>(action), before[1] = static_cast<u8>(action >> 8);
        return Refs(before, partySlot, moveSlot);
    }
    const Window* ActionMenu() {
        const auto menus = MadeBy(MenuAOpenTextIds_routine.address);
        return menus.empty() ? nullptr : &windows.at(menus.back());
    }
    std::vector<u32> Texts(const Window& w) {
        std::vector<u32> out;
        for (const Item& i : w.items) out.push_back(i.text);
        return out;
    }
    static constexpr u32 kEntityWord = 0x0226F200;
    std::set<u32> unlinkable, unusable;
};

TEST_F(MovesScreenTest, LeavingFromTheSummary) {
    struct Case {
        u32 mode, boxTemplate, boxText;
    } cases[] = {{0, kBoxTemplateA, kBoxTextA}, {1, kBoxTemplateB, kBoxTextB}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ForgetCalls(), made.clear(), windows.clear();
        codes = {0, 0, 1};
        summaryCursor = 2;
        EXPECT_EQ(Screen(0, 1, c.mode, {Sel(2), Work(), Ref0(1)}), 1u);
        const u32 box = Sx(MadeBy(TextBoxCreate_routine.address).at(0)); // the id as the opener returned it
        EXPECT_EQ(Given(box).r0, c.boxTemplate);
        ExpectCallsTo(TextBoxCreate_routine, {{c.boxTemplate}}); // (template)
        ExpectCallsTo(TextBoxSetLogFlag_routine, {{box, 0}});    // (window, value)
        const auto print = CallsTo(TextBoxPrintString_routine.address);
        ASSERT_EQ(print.size(), 1u);
        // (window, format flags, string, no parameter block)
        ExpectCallsTo(TextBoxPrintString_routine, {{box, kBoxPrint, print[0].r2, 0}});
        EXPECT_EQ(String(print[0].r2), "T" + std::to_string(c.boxText));
        ExpectCallsTo(EntitySlotsStore_routine, {{member1}});
        const auto open = CallsTo(kSummaryOpen);
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].r0, c.mode);
        EXPECT_EQ(open[0].r1, 2u) << "two members can act";
        EXPECT_EQ(open[0].r2, 1u) << "the member's place";
        ExpectCallsTo(ChooserRowPrepare_routine, {{}});
        ExpectCallsTo(MenuC3F8Update_routine, {{}, {}, {}}); // one a summary frame, till its code 1
        EXPECT_EQ(FrameTags(), (std::vector<u32>{98, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 27}))
            << "the set-up's two, one a summary frame, the exit's eight and one";
        // Each wait with its own tag: the set-up's, one after each summary code, the exit's.
        ExpectCallsTo(ModeWaitFrame_routine, {{98}, {30}, {30}, {30}, {30}, {27}});
        ExpectCallsTo(ModeWaitFrames_routine, {{8, 30}}); // (frames, tag)
        ExpectCallsTo(WinKindIFinishClose_routine, {{kSummaryWindow}});
        ExpectCallsTo(TextBoxStepB_routine, {{box}});
        ExpectCallsTo(TextBoxClose_routine, {{box}}); // (window id)
        EXPECT_TRUE(Given(box).closed);
        ExpectCallsTo(ClearHighlightLayer_routine, {{}});
        ExpectCallsTo(MenuC3F8Close_routine, {{}});
        EXPECT_TRUE(LiveBlocks().empty()) << "the work block freed";
        EXPECT_EQ(Peek32(kMovesGlobals + kMvWork), 0u);
        EXPECT_EQ(Peek8(Ar() + kAcrRef0), 1u) << "the member shown last";
    }
}

TEST_F(MovesScreenTest, AMovesUse) {
    codes = {7};
    summaryCursor = 0xFFFE; // the s16 -2
    EXPECT_EQ(Screen(0, 1, 0, {Sel(0xFFFE), Work(), Ref0(1)}), 0u);
    // (the action record, the member's list slot, the selected slot as s16)
    ExpectCallsTo(ActionRecordSetMove_routine, {{Ar(), 1, 0xFFFFFFFE}});
    ExpectScreenModes({11});
    ExpectCallsTo(ModeWaitFrames_routine, {{8, 27}, {8, 30}}); // (count, tag): the move's, then the exit's
}

TEST_F(MovesScreenTest, TheMembersOwnAction) {
    struct Case {
        const char* name;
        bool leaderShown;
        u32 flags, action;
    } cases[] = {{"a member: switch", false, P, 0x1F},
                 {"the leader: mark", true, P, 0x1E},
                 {"the leader on a marked slot", true, P | M, 0x33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 e = c.leaderShown ? leader : member1;
        Plant32(kEntityWord, e);
        Slots(e, {{P, 30}, {c.flags, 31}});
        PlantDistinct(Ar(), 16, 51);
        const std::vector<u8> before = Bytes(Ar(), 16);
        codes = {6};
        summaryCursor = 1; // the screen's cursor: the selected slot
        Screen(0, 1, 0, {{Ar(), Chosen(before, c.action, c.leaderShown ? 0 : 1, 1)}, Sel(1), Work()});
        // The member's party slot and the selected slot, nothing else of the record.
        EXPECT_EQ(Bytes(Ar(), 16), Chosen(before, c.action, c.leaderShown ? 0 : 1, 1));
    }
}

TEST_F(MovesScreenTest, JoinOrSplitByCode8) {
    struct Case {
        const char* name;
        std::vector<u32> flags;
        std::vector<u32> ids;
        u32 selected, action;
        std::vector<ArgList> linkable;   // the move ids asked about, slot by slot
        u32 fifthFlags = 0, fifthId = 0; // the action slot past the four
    } cases[] = {
        // Move ids past a halfword's sign: asked about unsigned.
        {"join", {P, P, P | J, P}, {0x8101, 0x8202, 0x8303, 0x8404}, 0, 0x20, {{0x8101}, {0x8202}}},
        {"a move twice after the join: split",
         {P, P | J, P, P},
         {0x8101, 0x8202, 0x8101, 0x8404},
         0,
         0x21,
         {{0x8101}, {0x8202}, {0x8101}}},
        {"neither", {P, P, P, P}, {0x8101, 0x8101, 0x8303, 0x8404}, 0, 0, {{0x8101}, {0x8101}}},
        {"slot 3 never joins", {P, P, P, P}, {0x8101, 0x8202, 0x8303, 0x8404}, 3, 0, {{0x8404}}},
        // The next chain runs to the last slot: the fifth, joined and repeating a move, is none of it.
        {"join with the next chain ending at slot 3",
         {P, P, P | J, P | J},
         {0x8101, 0x8202, 0x8303, 0x8404},
         0,
         0x20,
         {{0x8101}, {0x8202}},
         P | J,
         0x8101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slots(member1,
              {{c.flags[0], c.ids[0]}, {c.flags[1], c.ids[1]}, {c.flags[2], c.ids[2]}, {c.flags[3], c.ids[3]}});
        Put8(MoveSlotAt(member1, 4) + kEeFlags, c.fifthFlags), Put16(MoveSlotAt(member1, 4) + kEeEffectId, c.fifthId);
        PlantDistinct(Ar(), 16, 52);
        const std::vector<u8> before = Bytes(Ar(), 16);
        codes = {8};
        summaryCursor = c.selected;
        fentest::callLog.calls.clear();
        Screen(1, 1, 0,
               {{Ar(), c.action ? Chosen(before, c.action, 1, c.selected) : Refs(before, 1, c.selected)},
                Sel(c.selected),
                Work()});
        // The member and the selected slot are written either way; the action only when offered.
        EXPECT_EQ(Bytes(Ar(), 16), c.action ? Chosen(before, c.action, 1, c.selected) : Refs(before, 1, c.selected));
        ExpectCallsTo(DefIdOutsideSetA_routine, c.linkable);
        // (action id): the join's entry first, the split's only when the join's is inactive.
        ExpectCallsTo(ActionEntryIndexOf_routine,
                      c.action == 0x20 ? std::vector<ArgList>{{0x20}} : std::vector<ArgList>{{0x20}, {0x21}});
        // (entry index): the join's entry is the list's second, the split's its third.
        ExpectCallsTo(ActionEntryActive_routine,
                      c.action == 0x20 ? std::vector<ArgList>{{1}} : std::vector<ArgList>{{1}, {2}});
    }
}

TEST_F(MovesScreenTest, ActionListByMemberAndSlot) {
    struct Case {
        const char* name;
        bool leaderShown;
        u32 link, use, selected;
        std::vector<std::pair<u32, u32>> slots;
        std::set<u32> unlinkable, unusable;
        std::vector<u32> ids, active;
    } cases[] = {
        {"a member", false, 0, 1, 0, {{P, 1}, {P, 2}}, {}, {}, {0x1F, 0x1D}, {0x1F, 0x1D}},
        {"a member, link",
         false,
         1,
         1,
         0,
         {{P, 1}, {P | J, 2}, {P, 3}},
         {},
         {},
         {0x1F, 0x20, 0x21, 0x1D},
         {0x1F, 0x20, 0x21, 0x1D}},
        {"the leader", true, 0, 1, 1, {{P, 1}, {P, 2}}, {}, {}, {0x14, 0x1E, 0x1D}, {0x14, 0x1E, 0x1D}},
        {"the leader, not usable", true, 0, 1, 1, {{P, 1}, {P, 2}}, {}, {1}, {0x14, 0x1E, 0x1D}, {0x1E, 0x1D}},
        {"the leader on an absent slot, no use", true, 0, 0, 2, {{P, 1}, {P, 2}}, {}, {}, {0x1D}, {0x1D}},
        {"the leader, slot 4", true, 0, 1, 4, {{P, 1}}, {}, {}, {0x14, 0x1D}, {0x1D}},
        {"link, the next move unlinkable",
         false,
         1,
         0,
         0,
         {{P, 1}, {P, 2}},
         {2},
         {},
         {0x1F, 0x20, 0x21, 0x1D},
         {0x1F, 0x1D}},
        // The selected move itself unlinkable: no join though the next one links.
        {"link, the selected move unlinkable",
         false,
         1,
         0,
         0,
         {{P, 1}, {P, 2}},
         {1},
         {},
         {0x1F, 0x20, 0x21, 0x1D},
         {0x1F, 0x1D}},
        {"link, the last slot",
         false,
         1,
         0,
         3,
         {{P, 1}, {P, 2}, {P, 3}, {P, 4}},
         {},
         {},
         {0x1F, 0x20, 0x21, 0x1D},
         {0x1F, 0x1D}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 e = c.leaderShown ? leader : member1;
        Plant32(kEntityWord, e);
        Fill(Data(e) + kDataObjects, 40, 0);
        u32 i = 0;
        for (auto [flags, id] : c.slots) {
            Put8(MoveSlotAt(e, i) + kEeFlags, flags);
            Put16(MoveSlotAt(e, i) + kEeEffectId, id);
            i++;
        }
        unlinkable = c.unlinkable, unusable = c.unusable;
        codes = {2, 1};
        summaryCursor = c.selected;
        menuPlans = {{0, -1, 0xFFFFFFFF, 0}}; // cancelled: the summary again, then leaving
        ForgetCalls();
        EXPECT_EQ(Screen(c.link, c.use, 0, {Sel(c.selected), Work(), Ref0(c.leaderShown ? 0 : 1)}), 1u);
        EXPECT_EQ(ActionIds(), c.ids);
        EXPECT_EQ(ActionIds(true), c.active);
        // (entity, the selected slot, 1), for a use and one of the four slots only.
        ExpectCallsTo(EntrySlotUsable_routine,
                      c.use && c.selected < 4 ? std::vector<ArgList>{{e, c.selected, 1}} : std::vector<ArgList>{});
        // The list emptied and finished once around the adds; counted by the screen and by the menu's fill.
        ExpectCallsTo(ActionListReset_routine, {{}});
        ExpectCallsTo(ActionListFinish_routine, {{}});
        ExpectCallsTo(ActionListCount_routine, {{}, {}});
    }
}

TEST_F(MovesScreenTest, TheActionMenuPutsMoveUpAndDownBeforeTheLastAction) {
    struct Case {
        const char* name;
        u32 selected;
        std::vector<u32> slotFlags;
        u32 up, down;
    } cases[] = {
        {"slot 0", 0, {P, P, P, P}, 3, 0},
        {"a middle slot", 1, {P, P, P, 0}, 0, 0},
        {"no later chain start", 1, {P, P, P | J, 0}, 0, 3},
        {"an absent slot skipped", 1, {P, P, 0, P}, 0, 0},
        // The fifth action slot is no move slot: the search for a later chain start ends at the fourth.
        {"the fifth slot past the four", 2, {P, P, P, 0, P}, 0, 3},
    };
    // The items at +0x34, their flags at +0xA4, the menu's 152-byte parameter record at +0xB4.
    constexpr u32 sp = kScreenSp, items = sp + 0x34, flags = sp + 0xA4, params = sp + 0xB4;
    Ov29Through(ActionMenuItemsFill_routine.address, &ActionMenuItemsFill);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls(), made.clear(), windows.clear();
        Plant32(kEntityWord, leader);
        Slots(leader, {{c.slotFlags[0], 10}, {c.slotFlags[1], 11}, {c.slotFlags[2], 12}, {c.slotFlags[3], 13}});
        if (c.slotFlags.size() > 4) Put8(MoveSlotAt(leader, 4) + kEeFlags, c.slotFlags[4]);
        codes = {2, 1};
        summaryCursor = c.selected;
        menuPlans = {{0, -1, 0xFFFFFFFF, 0}};
        Screen(0, 1, 0, {Sel(c.selected), Work(), Ref0(0)});
        const Window* menu = ActionMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->r0, kMenuTemplate);
        EXPECT_EQ(menu->r1, kMenuFlags);
        EXPECT_EQ(menu->r2, params);
        EXPECT_EQ(menu->r3, items);
        // (template, flags, parameters, items): the one menu of the screen.
        ExpectCallsTo(MenuAOpenTextIds_routine, {{kMenuTemplate, kMenuFlags, params, items}});
        ExpectCallsTo(ActionMenuItemsFill_routine, {{items, flags, 0}});
        // Cancelled at once: the cancel's wait, the summary's poll again (it leaves), the exit's.
        ExpectCallsTo(ModeWaitFrame_routine, WaitsThroughMenu(0, {{27}, {30}, {27}}));
        // The leader's list 0x14, 0x1E, 0x1D: its last item after the two.
        EXPECT_EQ(Texts(*menu),
                  (std::vector<u32>{0x14 + 0x987, 0x1E + 0x987, 0xA3F, 0xA40, 0x1D + 0x987, kClosingText}));
        std::vector<u32> values, flags;
        for (const Item& i : menu->items) values.push_back(i.value), flags.push_back(i.flag);
        EXPECT_EQ(values, (std::vector<u32>{0, 1, 20, 21, 2, 0xFFFFFFFF}));
        EXPECT_EQ(flags, (std::vector<u32>{0, 0, c.up, c.down, 0, 0}));
        EXPECT_EQ(Peek32(menu->r3 + 6 * 8 + 4), 0xFFFFFFFEu) << "the end item's value -2";
        EXPECT_EQ(Peek16(menu->r3 + 6 * 8), 0u) << "the end item's text id 0, a whole halfword";
        EXPECT_EQ(Peek16(menu->r3 + 6 * 8), 0u) << "the end item's text 0";
        ExpectCallsTo(WinKindISet444_routine, {{kSummaryWindow}}); // after the cancel
    }
}

TEST_F(MovesScreenTest, ChoosingFromTheActionMenu) {
    struct Case {
        const char* name;
        s32 item;
        bool byX;
        u32 action, bigSound, tableSound, entry;
    } cases[] = {
        {"the first action", 0, false, 0x14, 1, 0, 0}, // 0x14's text lies in the range below T
        {"the last action", 4, false, 0x1D, 0, 1, 2},  // its item sits past move up and down
        {"X takes the item with the X text", 1, true, 0x1E, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls(), made.clear(), windows.clear(), keysAfter.clear();
        frames = 0;
        Plant32(kEntityWord, leader);
        Slots(leader, {{P, 10}, {P, 11}});
        Put16(Ar(), 0);
        codes = {2};
        summaryCursor = 1;
        if (c.byX) {
            menuPlans = {{100, -1, 0, 0}};
            keysAfter[6] = kKeyX; // the first frame the menu polls the keys
        } else {
            menuPlans = {{0, c.item, 0, 0}};
        }
        EXPECT_EQ(Screen(0, 1, 0,
                         {Sel(1), Work(), fentest::At16(Ar(), c.action), Ref0(0), fentest::At8(Ar() + kAcrRef1, 1)}),
                  0u);
        EXPECT_EQ(Peek16(Ar()), c.action);
        EXPECT_EQ(Peek8(Ar() + kAcrRef0), 0u) << "PartySlotOf the member";
        // The named sound at full volume, or table entry 0.
        ExpectCallsTo(SndVeneer17c74_routine, std::vector<ArgList>(c.bigSound, {kSound, 0x100}));
        ExpectCallsTo(SndPlayFromIdTable_routine, std::vector<ArgList>(c.tableSound, {0}));
        EXPECT_TRUE(windows.at(MadeBy(MenuAOpenTextIds_routine.address).at(0)).closed);
        // The menu is asked by its id (past 0x7F), read back signed from the frame's byte; the close
        // takes that byte's address.
        const u32 menu = Sx(MadeBy(MenuAOpenTextIds_routine.address).at(0)); // sign-extended
        ExpectCallsTo(MenuAIsOpen_routine, {{menu}});
        ExpectCallsTo(MenuASelectedItem_routine, c.byX ? std::vector<ArgList>{} : std::vector<ArgList>{{menu}});
        ExpectCallsTo(MenuCloseById_routine, {{kScreenSp + 0x2C}});
        // (entry index): the menu's fill asks each of the three, then the chosen item's list entry.
        ExpectCallsTo(ActionEntryActive_routine, {{0}, {1}, {2}, {c.entry}});
        if (c.byX) {
            // X on the menu's first frame: the chosen action's wait, then the exit's; the summary
            // is not polled again.
            ExpectCallsTo(ModeWaitFrame_routine, WaitsThroughMenu(1, {{27}, {27}}));
        }
    }
}

TEST_F(MovesScreenTest, MoveUpAndMoveDown) {
    for (u32 down : {0u, 1u}) {
        SCOPED_TRACE(down ? "down" : "up");
        ForgetCalls(), made.clear(), windows.clear();
        Plant32(kEntityWord, leader);
        Slots(leader, {{P, 10}, {P, 11}, {P, 12}});
        codes = {2, 1};
        summaryCursor = 1;
        menuPlans = {{0, down ? 3 : 2, 0, 0}};
        EXPECT_EQ(Screen(0, 1, 0, {Sel(1), Work(), Ref0(0)}), 1u) << "the summary again, then leaving";
        const auto move = CallsTo(down ? SlotChainMoveDown_routine.address : SlotChainMoveUp_routine.address);
        ASSERT_EQ(move.size(), 1u);
        EXPECT_EQ(move[0].r0, 1u);
        ExpectCallsTo(down ? SlotChainMoveDown_routine : SlotChainMoveUp_routine, {{1}}); // (the selected slot)
        ExpectCallsTo(down ? SlotChainMoveUp_routine : SlotChainMoveDown_routine, {});
        ExpectCallsTo(EntitySlotsStore_routine, {{leader}, {leader}}); // (the entity), whole
        ExpectCallsTo(Rec68SelectedSet_routine, {{down ? 2u : 0u}});   // (index)
        ExpectCallsTo(EntitySlotsLoad_routine, {{leader}});            // the whole entity word
        ExpectCallsTo(WinKindISet444_routine, {{kSummaryWindow}});
        ExpectCallsTo(Rec68ModuleFlagSet_routine, {{}}); // the summary's rows rebuilt for the moved slot
        // The move's redraw wait, then the summary's poll again (it leaves) and the exit's.
        ExpectCallsTo(ModeWaitFrame_routine, WaitsThroughMenu(0, {{27}, {30}, {27}}));
    }
}

TEST_F(MovesScreenTest, CancellingOnTheCancelItemSounds) {
    // Only a cancel with the cursor on the -1 item sounds: not one on an action, nor on the first.
    struct Case {
        s32 cursor;
        u32 sounds;
    } cases[] = {{5, 1}, {1, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        ForgetCalls(), made.clear(), windows.clear();
        Plant32(kEntityWord, leader);
        codes = {2, 1};
        summaryCursor = 1;
        menuPlans = {{0, -1, 0xFFFFFFFF, c.cursor}};
        EXPECT_EQ(Screen(0, 1, 0, {Sel(1), Work(), Ref0(0)}), 1u);
        ExpectCallsTo(SndPlayFromIdTable_routine, std::vector<ArgList>(c.sounds, {0}));             // (table entry)
        ExpectCallsTo(MenuACursor_routine, {{Sx(MadeBy(MenuAOpenTextIds_routine.address).at(0))}}); // (menu id)
        ExpectCallsTo(Rec68ModuleFlagSet_routine, {{}});
    }
}

TEST_F(MovesScreenTest, StoreCodesTakeTheSelectionFromTheMemberAndStartTheSummaryAgain) {
    for (u32 code : {3u, 4u, 9u}) {
        SCOPED_TRACE(code);
        ForgetCalls(), made.clear(), windows.clear();
        codes = {code, 1};
        summaryCursor = 2;
        Spy(EntitySlotsLoad_routine.address, [](u32* r) { r[0] = 3; });
        EXPECT_EQ(Screen(0, 1, 0, {Sel(3), Work(), Ref0(1)}), 1u);
        ExpectCallsTo(EntitySlotsLoad_routine, {{member1}});
        ExpectCallsTo(Rec68CountGet_routine, {{}});         // only the set-up's
        ExpectCallsTo(ChooserRowPrepare_routine, {{}, {}}); // the summary loop began again
        EXPECT_EQ(Peek32(kEntityWord), member1);
    }
}

TEST_F(MovesScreenTest, AnUnknownCodeGoesToTheActionListWithTheSelectionKept) {
    for (u32 code : {2u, 10u, 0x80000000u}) {
        SCOPED_TRACE(code);
        ForgetCalls(), made.clear(), windows.clear(), keysAfter.clear();
        frames = 0;
        Plant32(kEntityWord, leader);
        Slots(leader, {{P, 10}, {P, 11}});
        Put16(Ar(), 0);
        codes = {code};
        // The set-up's cursor is slot 1; code 2 asks again and gets slot 0.
        std::deque<u32> cursors = {1, 0};
        Spy(Rec68CountGet_routine.address, [&cursors](u32* r) { r[0] = fentest::PopFront(cursors, 0xEE); });
        menuPlans = {{0, 0, 0, 0}};
        const u32 slot = code == 2 ? 0 : 1;
        EXPECT_EQ(
            Screen(0, 1, 0,
                   {Sel(slot), Work(), fentest::At16(Ar(), 0x14), Ref0(0), fentest::At8(Ar() + kAcrRef1, slot)}),
            0u);
        ExpectCallsTo(Rec68CountGet_routine, std::vector<ArgList>(code == 2 ? 2 : 1, ArgList{}));
    }
}

TEST_F(MovesScreenTest, SwitchingMembersRewritesTheEntityWord) {
    Member(3);
    codes = {5, 1};
    page = 2; // the third of the members who can act: slot 3
    summaryCursor = 0;
    // The leader's action names the new member already as the view moves to it, not only on leaving.
    u32 refAtFocus = 0xEE;
    Spy(FocusViewOnEntity_routine.address, [&refAtFocus, this](u32*) { refAtFocus = RecompRead8(Ar() + kAcrRef0); });
    // ClearEntityActionRecord(0) takes the leader's action back to none.
    EXPECT_EQ(
        Screen(0, 1, 0, {Sel(0), Work(), Ref0(3), fentest::At32(kEntityWord, Actor(3)), fentest::At16(Ar(), 0)}), 1u);
    EXPECT_EQ(Peek32(kEntityWord), Actor(3));
    ExpectCallsTo(WinKindIPageFirstIndex_routine, {{kSummaryWindow}}); // (id)
    // The new member in view, (entity, no counter wait, tile check), and its tile marked, (origin, direction 0,
    // origin only, mark 1).
    ExpectCallsTo(FocusViewOnEntity_routine, {{Actor(3), 0, 1}});
    ExpectCallsTo(DrawLineHighlight_routine, {{Actor(3) + kEntTileX, 0, 1, 1}});
    ExpectCallsTo(EntitySlotsStore_routine, {{member1}, {Actor(3)}, {Actor(3)}}); // (grid entity)
    ExpectCallsTo(Rec68ModuleFlagSet_routine, {{}, {}});
    EXPECT_EQ(Peek32(kMovesGlobals), 0u) << "the selection back to slot 0";
    EXPECT_EQ(Peek8(Ar() + kAcrRef0), 3u);
    EXPECT_EQ(refAtFocus, 3u);
    ExpectCallsTo(ChooserRowPrepare_routine, {{}, {}}); // the summary loop began again
}

TEST_F(MovesScreenTest, EntriesAPassTheFirstStackWordAndTheirMode) {
    for (u32 b : {0u, 1u}) {
        SCOPED_TRACE(b);
        ForgetCalls(), made.clear(), windows.clear();
        codes = {1};
        summaryCursor = 2;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(
            Call(b ? RunMemberMovesScreenB_routine : RunMemberMovesScreenA_routine, {kEntityWord, 0, 1, 0}, {0}).r0,
            1u);
        ExpectFieldWidths(watch, {leader, member1});
        watch.ExpectChangesWithin(Outputs(), {Sel(2), Work(), Ref0(1)});
        EXPECT_EQ(CallsTo(kSummaryOpen).at(0).r0, b);
        EXPECT_EQ(windows.at(MadeBy(TextBoxCreate_routine.address).at(0)).r0, b ? kBoxTemplateB : kBoxTemplateA);
    }
    // The screen itself stood in for: r0..r3 and the caller's first stack word handed on as they came (its
    // second and third words none of the screen's), the mode after them, the screen's result handed back.
    Spy(RunMemberMovesScreen_routine.address, [](u32* r) { r[0] = 0x99; });
    for (u32 b : {0u, 1u}) {
        SCOPED_TRACE(b);
        ForgetCalls();
        EXPECT_EQ(Call(b ? RunMemberMovesScreenB_routine : RunMemberMovesScreenA_routine, {0x11, 0x22, 0x33, 0x44},
                       {0x55, 0x66, 0x77})
                      .r0,
                  0x99u);
        ExpectCallsTo(RunMemberMovesScreen_routine, {{0x11, 0x22, 0x33, 0x44, 0x55, b}});
    }
}

class MovesLoopTest : public MovesScreenTest {
protected:
    // The loop's effect: the member's slots as the slot actions and the real
    // normalisation leave them (their flags checked apart), and exactly the
    // action record's id, references and cleared +0x10, the selection and the
    // freed work word.
    void ExpectLoopEffect(MemoryWatch& watch, u32 ar, u32 action, u32 moveSlot, u32 selected) {
        const u32 slots = Data(member1) + kDataObjects;
        ExpectFieldWidths(watch, {leader, member1});
        ExpectEntityWordWhole(watch);
        watch.ExpectChangesWithin(Outputs(), watch.AsLeftWithin({{slots, slots + 5 * kObjectEntryBytes}}) +
                                                 std::vector<fentest::ChangedBytes>{
                                                     fentest::At16(ar, action), fentest::At8(ar + kAcrRef0, 1),
                                                     fentest::At8(ar + kAcrRef1, moveSlot),
                                                     fentest::At32(ar + 0x10, 0xFFFFFFFF), Sel(selected), Work()});
    }
};

TEST_F(MovesLoopTest, SlotActionsAreCarriedOutUntilAnotherActionEndsTheLoop) {
    // Pass 1: the member's own action, the switch, which the loop carries
    // out; pass 2: a move's use, whose action the loop leaves to overlay 29.
    Slots(member1, {{P, 20}, {P, 21}});
    codes = {6, 7};
    summaryCursor = 1;
    const u32 ar = Record(1, 0);
    Put16(ar, 0x19);
    Spy(DefInstNameToSlot_routine.address);
    Spy(ActionRecordSetMove_routine.address, [](u32* r) { RecompWrite16(r[0], 0x22); });
    // The view's focus leaves r0 as it likes: the highlight's origin is taken afresh.
    Spy(FocusViewOnEntity_routine.address, [](u32* r) { r[0] = 0xC0DE0000; });
    {
        MemoryWatch watch = WatchMemory();
        Call(RunMemberMovesLoop_routine, {ar});
        ExpectLoopEffect(watch, ar, 0x22, 0, 1);
    }
    EXPECT_EQ(Peek8(MoveSlotAt(member1, 1) + kEeFlags), P | kSlotSwitch) << "switched by the loop";
    EXPECT_EQ(Peek16(ar), 0x22u) << "the use stays in the record";
    ExpectScreenModes({11, 11}); // before the switch, and the use's
    // (entity, no counter wait, the panel's tile check): before each screen, and the first member at the end.
    ExpectCallsTo(FocusViewOnEntity_routine, {{member1, 0, 1}, {member1, 0, 1}, {member1, 0, 1}});
    // (origin, direction 0, origin only, mark 1), each time after the focus.
    ExpectCallsTo(DrawLineHighlight_routine,
                  {{member1 + kEntTileX, 0, 1, 1}, {member1 + kEntTileX, 0, 1, 1}, {member1 + kEntTileX, 0, 1, 1}});
    EXPECT_EQ(CallsTo(kSummaryOpen).size(), 2u);
}

TEST_F(MovesLoopTest, EachSlotActionRunsItsRoutine) {
    // Pass 1: a move's use that names the slot action, which the loop carries
    // out on the member's slots; pass 2: an action that ends the loop.
    // The split's message texts, past a halfword's sign.
    Plant32(0x023863F0, kNamed + 0x20), Put16(kNamed + 0x20, 0x8903);
    Plant32(0x023863F4, kNamed + 0x22), Put16(kNamed + 0x22, 0x8904);
    Spy(DefInstNameFormat_routine.address);
    struct Case {
        const char* name;
        u32 action, slot;
        std::vector<u32> before, after;
        u32 lists;
        std::vector<u32> texts;
    } cases[] = {
        {"show", 0x1D, 2, {P, P, P, P}, {P, P, P, P}, 1, {}},
        {"mark, no message", 0x1E, 2, {P | M, P, P, P}, {P, P, P | M, P}, 0, {}},
        {"unmark, no message", 0x33, 2, {P, P, P | M, P}, {P, P, P, P}, 0, {}},
        {"join", 0x20, 0, {P, P, P, P}, {P, P | J, P, P}, 0, {}},
        {"split, with its message", 0x21, 1, {P, P | J, P | J, P | J}, {P, P | J, P, P}, 0, {0x8903}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls(), made.clear(), windows.clear();
        Slots(member1, {{c.before[0], 40}, {c.before[1], 41}, {c.before[2], 42}, {c.before[3], 43}});
        Fill(kMessageBlock, 0x50, 0);
        codes = {7, 7};
        summaryCursor = c.slot; // the selected slot
        // The record names the action, the party slot and the move slot.
        std::deque<u32> actions = {c.action, 0x22};
        Spy(ActionRecordSetMove_routine.address, [&actions](u32* r) {
            RecompWrite16(r[0], actions.front());
            RecompWrite8(r[0] + kAcrRef0, r[1]);
            RecompWrite8(r[0] + kAcrRef1, r[2]);
            actions.pop_front();
        });
        const u32 ar = Record(1, 0);
        {
            MemoryWatch watch = WatchMemory();
            Call(RunMemberMovesLoop_routine, {ar});
            ExpectLoopEffect(watch, ar, 0x22, c.slot, c.slot);
        }
        EXPECT_EQ(Peek16(ar), 0x22u);
        EXPECT_EQ(CallsTo(kSummaryOpen).size(), 2u) << "the slot action opens the screen again";
        EXPECT_EQ(SlotFlagsOf(member1), c.after);
        EXPECT_NE(Peek16(MoveSlotAt(member1, c.slot) + kEeState) & kSlotTouched, 0u);
        EXPECT_EQ(CallsTo(Rec68ListBuild_routine.address).size(), c.lists);
        // (entity, text id): the member the record names.
        std::vector<ArgList> messages;
        for (u32 text : c.texts) messages.push_back({member1, text});
        ExpectCallsTo(LogMessageIfSeen_routine, messages);
        ExpectScreenModes(std::vector<u32>(c.action == 0x1D ? 2 : 3, 11)); // each use's, and the action's
    }
}

TEST_F(MovesLoopTest, LeavingTheScreenReturnsItsOne) {
    codes = {1};
    const u32 ar = Record(1, 0);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(RunMemberMovesLoop_routine, {ar}).r0, 1u);
        ExpectLoopEffect(watch, ar, 0, 0, 0);
    }
    ExpectCallsTo(FocusViewOnEntity_routine, {{member1, 0, 1}}); // no return to the first member
    const auto screen = CallsTo(kSummaryOpen);
    ASSERT_EQ(screen.size(), 1u);
    EXPECT_EQ(screen[0].r1, 2u);
    EXPECT_EQ(screen[0].r2, 1u);
    EXPECT_EQ(Peek16(ar), 0u) << "the record cleared before the screen";
    // Each party slot's entity asked, the last slot's too: the loop's place, then the screen's list.
    std::vector<ArgList> asked;
    for (int pass = 0; pass < 2; pass++)
        for (u32 s = 0; s < 4; s++) asked.push_back({Actor(s)});
    ExpectCallsTo(EntityCheckBC7_routine, asked);
}

} // namespace
} // namespace moves_screen_test
