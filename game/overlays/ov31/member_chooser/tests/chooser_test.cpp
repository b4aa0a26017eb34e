// The party member chooser: its rows (present members, greyed unless marked,
// by overlay 29's real target test when the chooser marks them itself), the
// points colour by quarter of the capped maximum from either colour set, the
// menu's cursor memory and header, the status panel and the detail window or
// the member summary screen following the highlighted member, and the
// outcome: the chosen member, a greyed row or backing out, with the tile
// marks kept only after a choice in mode 3.
#include <map>
#include <string>
#include <vector>

#include "game/overlays/ov31/tests/item_menu_fixture.h"

namespace chooser_test {
namespace {
using namespace item_menu_fixture;

class ChooserTest : public ItemMenuTest {
protected:
    void SetUp() override {
        ItemMenuTest::SetUp();
        UseChooser();
    }
    // The chooser with a plan for its menu; r0.
    u32 Choose(u32 mode, u32 marking, u32 turn, MenuPlan plan, u32 slotWord = kSlotWord) {
        menuPlans = {plan};
        Plant32(kSlotWord, 0x5555);
        // The state block is the one the chooser stores in its global word.
        if (nds->StoreLog()) return Call(ChoosePartyMember_routine, {slotWord, mode, marking, turn}).r0;
        fentest::MemoryWatch watch = WatchMemory();
        const u32 out = Call(ChoosePartyMember_routine, {slotWord, mode, marking, turn}).r0;
        u32 block = 0;
        for (const fentest::BusStore& s : watch.Stores())
            if (s.address == kChooserWord && s.width == 4 && s.value != 0 && block == 0) block = s.value;
        Fields fields{{kCsTitle, 2},        {kCsSecondMenu, 1},    {kCsMenu, 1},        {kCsHWindow, 1},
                      {kCsDetailWindow, 1}, {kCsSummaryWindow, 1}, {kCsWord754, 4},     {kCsWord758, 4},
                      {kCsCursor, 4},       {kCsRows, 4},          {kCsRowsB, 4},       {kCsWord76C, 4},
                      {kCsWord770, 4},      {kCsHintHolder, 4},    {kCsPickerHolder, 4}};
        for (u32 i = 0; i < 6; i++)
            fields.push_back({kCsItems + 8 * i, 4}), fields.push_back({kCsItems + 8 * i + 4, 4});
        if (block) ExpectFieldWidths(watch, block, fields);
        return out;
    }
    // The whole effect on the ITCM, DTCM and main RAM outside the heap's region (the state block lives and dies
    // there): `rows`; the state word set and put back to 0; the menu's cursor memory left on row 0 (every plan
    // here keeps the cursor there); the heap's own record and GetPartyLeader's cache word, both checked by their
    // own tests.
    static void ExpectOutsideTheHeap(fentest::MemoryWatch& watch, const std::vector<fentest::ChangedBytes>& rows) {
        using namespace ov29services;
        constexpr u32 kLeaderCell = 0x0239BF00;
        watch.ExpectChangesWithin(
            {{0x01FF8000, 0x02000000}, // the ITCM
             {0x02000000, kHeapRegion},
             {kHeapRegion + kHeapBytes, 0x02400000},
             {fentest::TestConsole::kDtcmBase, fentest::TestConsole::kDtcmBase + fentest::TestConsole::kDtcmSize}},
            rows + std::vector{fentest::At32(kChooserWord, 0), fentest::At8(kWindowGlobalBytes + 11, 0)} +
                watch.AsLeftWithin(
                    {{kHeapRecord, kHeapEntries + 24 * kHeapCapacity}, {kLeaderCell, kLeaderCell + 4}}));
    }
    const Window& Menu() { return windows.at(MadeBy(MenuAOpenStrings_routine.address).at(0)); }
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        for (const Item& i : Menu().items) out.push_back(i.string);
        return out;
    }
    // Member record `id` of the roster with the kind the colour test reads.
    void Kind(u32 member, u32 id, u32 kind) {
        Put16(Data(member) + kDataMember, id);
        Put16(kMemberRecords + 104 * id + 8, kind);
        Put16(kMemberRecords + 104 * id + 10, 0x7E7E); // the halfword behind it, no part of the kind
    }
};

TEST_F(ChooserTest, PointsColourByQuarterOfTheCappedMaximum) {
    struct Case {
        s32 points, base, bonus;
        u32 kind;
        std::string colour;
    } cases[] = {
        {5, 20, 0, 0, "A0"},       {6, 20, 0, 0, "A1"},  {10, 15, 5, 0, "A1"},   {11, 20, 0, 0, "A2"},
        {15, 20, 0, 0, "A2"},      {16, 20, 0, 0, "A3"}, {25, 150, 50, 0, "A0"}, // capped to 100
        {26, 150, 50, 0, "A1"},    {0, 3, 0, 0, "A0"},   {1, 3, 0, 0, "A3"},     // a quarter of 3 is 0
        {-4, 20, 0, 0, "A0"},      {16, 20, 0, 9, "B3"}, {5, 20, 0, 9, "B0"},    {6, 20, 0, 9, "B1"},
        {11, 20, 0, 9, "B2"},      // every band of set B
        {-1, -2, -6, 0, "A3"},     // a maximum below zero stays under the cap: a quarter of -8 is -2
        {-2, -3, -6, 0, "A0"},     // a quarter of -9 is -2, toward zero
        {1, -2, -6, 0, "A3"},      // points above a negative maximum: past every band, compared signed
        {0x180, 150, 50, 0, "A3"}, // points past a byte, its low byte's top bit set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.points) + " of " + std::to_string(c.base) + "+" + std::to_string(c.bonus));
        made.clear(), windows.clear(), formatted.clear();
        Free(Actor(1)), Free(Actor(2));
        Member(0, true, c.points, c.base, c.bonus);
        Put8(Data(leader) + kDataChoiceFlag, 1);
        Kind(leader, 2, c.kind);
        Choose(2, 0, 0, {0, -1, 0xFFFFFFFF});
        EXPECT_EQ(Rows(), (std::vector<std::string>{"DN0|" + c.colour}));
        ASSERT_EQ(formatted.size(), 1u);
        EXPECT_EQ(formatted[0].size, 256u);
        EXPECT_EQ(formatted[0].source, "{s0}|{s1}");
        EXPECT_EQ(formatted[0].flags, 0u);
    }
}

TEST_F(ChooserTest, RowsMenuAndItsWindows) {
    Free(Actor(1));
    Member(3);
    Put8(Data(member2) + kDataChoiceFlag, 0); // not to be chosen
    Put8(Data(Actor(3)) + kDataChoiceFlag, 1);
    Put8(Data(Member(4)) + kDataChoiceFlag, 1); // the first entity past the party: never a row
    // The word before the party's slots names a live member too: an empty row (-1) is never read as a slot.
    Plant32(Ms(kMsEntityPtrTable) - 4, Actor(5));
    Put8(Data(Member(5)) + kDataChoiceFlag, 1);
    Put8(kWindowGlobalBytes + 11, 2);
    SetMs8(kMsRunParam09, 1);
    u32 state = 0; // the state block while the rows are made
    Spy(ChooserRowPrepare_routine.address, [&state](u32*) { state = RecompRead32(kChooserWord); });
    Choose(2, 0, 0, {0, -1, 0xFFFFFFFF});
    EXPECT_EQ(Rows(), (std::vector<std::string>{"DN0|A1", "WN2|A1", "DN3|A1"}));
    // Each present row's name into the one name buffer with its letter (W for
    // the greyed one), its text into its own 256 bytes of the state; the windows
    // over the state's items and name.
    ASSERT_NE(state, 0u);
    const auto texts = CallsTo(TextTagFormat_routine.address);
    ASSERT_EQ(texts.size(), 3u);
    const u32 name = Peek32(texts[0].stack[0] + 0x38);
    const u32 rowMembers[] = {leader, member2, Actor(3)}, letters[] = {0x44, 0x57, 0x44};
    std::vector<std::vector<u32>> names, lines;
    for (u32 k = 0; k < 3; k++) {
        names.push_back({name, Data(rowMembers[k]), letters[k]});
        lines.push_back({state + kCsTexts + 256 * k, 256, kFormat, 0});
    }
    ExpectCallsTo(MemberNameColoured_routine, names);
    ExpectCallsTo(TextTagFormat_routine, lines);
    ExpectCallsTo(ChooserRowPrepare_routine, {{0}});
    ExpectCallsTo(MenuAOpenStrings_routine,
                  {{kMenuTemplate, 0x833, CallsTo(MenuAOpenStrings_routine.address).at(0).r2, state + kCsItems}});
    ExpectCallsTo(WinKindHOpen_routine, {{kHTemplate, kHDraw}});
    ExpectCallsTo(FormatNameByKind_routine, {{state + kCsName, leader, 0}});
    const Window& menu = Menu();
    EXPECT_EQ(menu.r0, kMenuTemplate);
    EXPECT_EQ(menu.r1, 0x833u) << "the header's flag with 0x33";
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(menu.items[i].value, i + 1);
        EXPECT_EQ(menu.items[i].flag, i == 1 ? kItemGreyed : 0u);
    }
    EXPECT_EQ(Peek32(menu.r3 + 3 * 8), 0u);
    EXPECT_EQ(Peek32(menu.r3 + 3 * 8 + 4), 0xFFFFFFFFu) << "the end item";
    const auto build = CallsTo(MenuAOpenStrings_routine.address).at(0);
    EXPECT_EQ(Peek32(build.r2 + kParInitial), 3u) << "window byte 11 plus one";
    EXPECT_EQ(Peek16(build.r2 + kParTitleId), kHeaderText);
    EXPECT_EQ(Peek32(build.r2 + kParTitleHeight), 16u);
    const auto h = MadeBy(WinKindHOpen_routine.address);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(windows.at(h[0]).r0, kHTemplate);
    EXPECT_EQ(windows.at(h[0]).r1, kHDraw);
    const auto detail = CallsTo(WinKindIFn305b4_routine.address);
    ASSERT_EQ(detail.size(), 1u);
    EXPECT_EQ(detail[0].r0, kDetailTemplate);
    EXPECT_EQ(detail[0].r1, 0x800u);
    EXPECT_EQ(detail[0].r3, kDetailDraw);
    EXPECT_EQ(Peek16(detail[0].r2 + kParTitleId), kDetailTitle);
    EXPECT_EQ(Peek32(detail[0].r2 + kParTitleHeight), 16u);
    EXPECT_EQ(detail[0].stack[0], 0u);
    EXPECT_EQ(detail[0].stack[1], 0u);
    EXPECT_EQ(CallsTo(ChooserRowPrepare_routine.address).size(), 1u);
    ExpectScreenModes({11});
    EXPECT_TRUE(LiveBlocks().empty()) << "the state block released";
    EXPECT_EQ(Peek32(kChooserWord), 0u);
}

TEST_F(ChooserTest, MarkingUsesTheTargetTest) {
    // The item reference names the leader's held item: code 0x90 makes every
    // member a target; a bag item of an action is refused where +0xD8 is 6.
    PutItem(BagRecord(0), kIrInUse, 0, 0x30);
    Put8(kItemRef + kRefCode, 1);
    category[0x30] = 0;
    Primary(0, 0x50);
    byteD8Is6 = {member1};
    // Each flag planted opposite to the answer, so that every store shows; its
    // neighbours must keep their bytes (a byte store, to this field).
    Put8(Data(leader) + kDataChoiceFlag, 0), Put8(Data(member1) + kDataChoiceFlag, 1);
    Put8(Data(member2) + kDataChoiceFlag, 0);
    std::vector<std::vector<u8>> around;
    for (u32 m : {leader, member1, member2})
        around.push_back({Peek8(Data(m) + kDataChoiceFlag - 1), Peek8(Data(m) + kDataChoiceFlag + 1),
                          Peek8(Data(m) + kDataChoiceFlag + 2), Peek8(Data(m) + kDataChoiceFlag + 3)});
    u32 state = 0; // the state block while the rows are made
    Spy(ChooserRowPrepare_routine.address, [&state](u32*) { state = RecompRead32(kChooserWord); });
    fentest::MemoryWatch watch = WatchMemory();
    Choose(2, 1, 0, {0, -1, 0xFFFFFFFF});
    // The target test's answer is each row's letter: W for the refused member.
    ASSERT_NE(state, 0u);
    const auto texts = CallsTo(TextTagFormat_routine.address);
    ASSERT_EQ(texts.size(), 3u);
    const u32 name = Peek32(texts[0].stack[0] + 0x38);
    ExpectCallsTo(MemberNameColoured_routine,
                  {{name, Data(leader), 0x44}, {name, Data(member1), 0x57}, {name, Data(member2), 0x44}});
    ExpectCallsTo(TextTagFormat_routine, {{state + kCsTexts, 256, kFormat, 0},
                                          {state + kCsTexts + 256, 256, kFormat, 0},
                                          {state + kCsTexts + 512, 256, kFormat, 0}});
    ExpectOutsideTheHeap(
        watch, {fentest::At8(Data(leader) + kDataChoiceFlag, 1), fentest::At8(Data(member1) + kDataChoiceFlag, 0),
                fentest::At8(Data(member2) + kDataChoiceFlag, 1), fentest::At32(kSlotWord, 0xFFFFFFFF)});
    EXPECT_EQ(Peek8(Data(leader) + kDataChoiceFlag), 1u);
    EXPECT_EQ(Peek8(Data(member1) + kDataChoiceFlag), 0u);
    EXPECT_EQ(Peek8(Data(member2) + kDataChoiceFlag), 1u);
    size_t i = 0;
    for (u32 m : {leader, member1, member2}) {
        const std::vector<u8> now = {Peek8(Data(m) + kDataChoiceFlag - 1), Peek8(Data(m) + kDataChoiceFlag + 1),
                                     Peek8(Data(m) + kDataChoiceFlag + 2), Peek8(Data(m) + kDataChoiceFlag + 3)};
        EXPECT_EQ(now, around[i++]) << "member " << i - 1 << "'s neighbouring bytes";
    }
    EXPECT_EQ(Rows(), (std::vector<std::string>{"DN0|A1", "WN1|A1", "DN2|A1"}));
}

TEST_F(ChooserTest, OutcomeAndTheTileMarks) {
    Put8(Data(member1) + kDataChoiceFlag, 0);
    // Each member's roster kind for the colour test, a kind of its own (none selects set B).
    Kind(leader, 1, 4), Kind(member1, 2, 5), Kind(member2, 3, 6);
    u32 state = 0; // the state block while the rows are made
    Spy(ChooserRowPrepare_routine.address, [&state](u32*) { state = RecompRead32(kChooserWord); });
    struct Case {
        const char* name;
        u32 mode, turn;
        s32 item; // -1: cancelled
        u32 result, slot;
        bool marksCleared, turned;
    } cases[] = {
        {"mode 2, the third row", 2, 1, 2, 0, 2, true, true},
        {"mode 2, a greyed row", 2, 0, 1, 0, 0xFFFFFFFF, true, false},
        {"mode 2, cancelled", 2, 1, -1, 0, 0xFFFFFFFF, true, true},
        {"mode 3, chosen", 3, 1, 0, 0, 0, false, false},
        {"mode 3, cancelled", 3, 1, -1, 0, 0xFFFFFFFF, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        made.clear(), windows.clear(), ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Choose(c.mode, 0, c.turn, {1, c.item, 0xFFFFFFFF, 0});
        ExpectOutsideTheHeap(watch, {fentest::At32(kSlotWord, c.slot)});
        const u32 entity = c.slot == 0xFFFFFFFF ? 0 : Actor(c.slot);
        EXPECT_EQ(result, entity);
        EXPECT_EQ(Peek32(kSlotWord), c.slot);
        EXPECT_EQ(CallsTo(ClearHighlightLayer_routine.address).size(), c.marksCleared ? 1u : 0u);
        const auto panel = IdsTo(FocusViewOnEntity_routine.address);
        ASSERT_EQ(panel.size(), c.turned ? 3u : 2u) << "the row's member each frame, then the leader";
        if (c.turned) {
            EXPECT_EQ(panel.back(), leader);
        }
        ExpectScreenModes({11});
        const auto waits = CallsTo(ModeWaitFrames_routine.address);
        ASSERT_EQ(waits.size(), 1u);
        EXPECT_EQ(waits[0].r0, 4u);
        EXPECT_EQ(waits[0].r1, 0x3Eu);
        EXPECT_TRUE(LiveBlocks().empty());
        // Every call with its arguments: the rows' names, colour tests and texts, the menu, its
        // windows, two frames on row 0 (the leader, described once), the closes, the outcome's
        // marks and turn, the screen mode, the state's release.
        ASSERT_NE(state, 0u);
        const u32 menuId = Sx(MadeBy(MenuAOpenStrings_routine.address).at(0)),
                  h = Sx(MadeBy(WinKindHOpen_routine.address).at(0)),
                  detail = Sx(MadeBy(WinKindIFn305b4_routine.address).at(0));
        const auto menu = CallsTo(MenuAOpenStrings_routine.address).at(0);
        const auto window = CallsTo(WinKindIFn305b4_routine.address).at(0);
        const auto texts = CallsTo(TextTagFormat_routine.address);
        ASSERT_EQ(texts.size(), 3u);
        const u32 name = Peek32(texts[0].stack[0] + 0x38); // the text block's first string: the name buffer
        EXPECT_EQ(Peek32(menu.r2 + kParInitial), 1u) << "the menu's record: row 0 plus one";
        EXPECT_EQ(Peek32(window.r2 + 0x48), state + kCsName) << "the detail record names the state's name";
        // The cursor word, a word each time: cleared with the state, the remembered row at the set-up and
        // again for the menu, the menu's cursor each frame, the chosen row when one was chosen.
        std::vector<std::pair<u32, u32>> cursorStores, want(5, {4u, 0u});
        for (const fentest::BusStore& s : watch.Stores())
            if (s.address == state + kCsCursor) cursorStores.push_back({s.width, s.value});
        if (c.slot != 0xFFFFFFFF) want.push_back({4u, static_cast<u32>(c.item)});
        EXPECT_EQ(cursorStores, want);
        // The state's last word for each of the row counts (three rows, a word each) and the detail title
        // (a halfword: the title literal plus 2 in mode 2, plus 3 in mode 3).
        std::map<u32, std::pair<u32, u32>> last;
        for (const fentest::BusStore& s : watch.Stores())
            if (s.address - state < kCsRowsB + 4) last[s.address - state] = {s.width, s.value};
        EXPECT_EQ(last[kCsRows], (std::pair<u32, u32>{4, 3}));
        EXPECT_EQ(last[kCsRowsB], (std::pair<u32, u32>{4, 3}));
        EXPECT_EQ(last[kCsTitle], (std::pair<u32, u32>{2, kDetailTitle + (c.mode == 2 ? 2 : 3)}));
        // The name buffer cleared once, word by word, before the first name is put in it.
        std::vector<u32> cleared;
        for (const fentest::BusStore& s : watch.StackStores())
            if (s.address + 8 >= name && s.address < name + 0x88 && s.width == 4 && s.value == 0)
                cleared.push_back(s.address - name);
        std::vector<u32> words;
        for (u32 at = 0; at < 0x80; at += 4) words.push_back(at);
        EXPECT_EQ(cleared, words);
        const u32 frame = ModeWaitFrame_routine.address, yield = CoTaskYield_routine.address;
        std::vector<fentest::CallRow> calls{{ChooserRowPrepare_routine.address, {0}},
                                            {MenuCloseById_routine.address, {state + kCsMenu}}};
        const u32 members[] = {leader, member1, member2}, kinds[] = {4, 5, 6}, letters[] = {0x44, 0x57, 0x44};
        for (u32 k = 0; k < 3; k++) {
            calls.push_back({MemberNameColoured_routine.address, {name, Data(members[k]), letters[k]}});
            calls.push_back({kKindTest, {kinds[k]}});
            calls.push_back({TextTagFormat_routine.address, {state + kCsTexts + 256 * k, 256, kFormat, 0}});
        }
        for (const fentest::CallRow& row : std::vector<fentest::CallRow>{
                 {MenuAOpenStrings_routine.address, {kMenuTemplate, 0x833, menu.r2, state + kCsItems}},
                 {WinKindHOpen_routine.address, {kHTemplate, kHDraw}},
                 {WinKindIFn305b4_routine.address, {kDetailTemplate, 0x800, window.r2, kDetailDraw, 0, 0}},
                 {MenuACursor_routine.address, {menuId}},
                 {FormatNameByKind_routine.address, {state + kCsName, leader, 0}},
                 {WinKindISet450_routine.address, {detail}},
                 {FocusViewOnEntity_routine.address, {leader, 0, 1}},
                 {DrawLineHighlight_routine.address, {leader + kEntTileX, 0, 1, 1}},
                 {frame, {27}},
                 {yield, {}},
                 {MenuAIsOpen_routine.address, {menuId}},
                 {MenuACursor_routine.address, {menuId}},
                 {FocusViewOnEntity_routine.address, {leader, 0, 1}},
                 {DrawLineHighlight_routine.address, {leader + kEntTileX, 0, 1, 1}},
                 {frame, {27}},
                 {yield, {}},
                 {MenuAIsOpen_routine.address, {menuId}},
                 {MenuASelectedItem_routine.address, {menuId}},
                 {WinKindIClose_routine.address, {detail}},
                 {WinKindHClose_routine.address, {h}},
                 {frame, {27}},
                 {yield, {}}})
            calls.push_back(row);
        if (c.marksCleared) calls.push_back({ClearHighlightLayer_routine.address, {}});
        if (c.turned) calls.push_back({FocusViewOnEntity_routine.address, {leader, 0, 1}});
        calls.push_back({SetScreenMode_routine.address, {11, 0}});
        calls.push_back({ModeWaitFrames_routine.address, {4, 0x3E}});
        for (int i = 0; i < 4; i++) calls.push_back({yield, {}});
        calls.push_back({MenuCloseById_routine.address, {state + kCsSecondMenu}});
        calls.push_back({MenuCloseById_routine.address, {state + kCsMenu}});
        ExpectCallList(calls);
    }
    // No slot word: nothing stored.
    Plant32(kSlotWord, 0x5555);
    fentest::MemoryWatch watch = WatchMemory();
    Choose(2, 0, 0, {0, 2, 0}, 0);
    ExpectOutsideTheHeap(watch, {});
}

// Three members: the fourth row names no slot, and the frames with the cursor on it follow no member.
TEST_F(ChooserTest, ACursorPastTheMembersFollowsNoMember) {
    made.clear(), windows.clear(), ForgetCalls();
    EXPECT_EQ(Choose(2, 0, 1, {1, -1, 0xFFFFFFFF, 3}), 0u);
    EXPECT_EQ(IdsTo(FocusViewOnEntity_routine.address), std::vector<u32>{leader}) << "the leader once it is over";
    ExpectCallsTo(DrawLineHighlight_routine, {});
    ExpectCallsTo(FormatNameByKind_routine, {});
    ExpectCallsTo(WinKindISet450_routine, {});
}

TEST_F(ChooserTest, DetailWindowFollowsTheHighlightedMember) {
    Put8(Data(member1) + 0xBC, 7);                             // a blocking state
    Put8(Data(member1) + 0xBD, 0x5A);                          // beside a status byte of its own
    PutItem(Data(member2) + kDataHeldItem, kIrInUse, 0, 0x33); // a held item
    ov29services::texts[kBlockedText] = "blocked";
    ov29services::texts[0xA37] = "no item";
    // The cursor: row 0 for two frames, then 1, 2, and 0 again.
    const s32 cursors[] = {0, 0, 1, 2, 0};
    onFrame = [&](int frame) {
        Window& m = windows.at(MadeBy(MenuAOpenStrings_routine.address).at(0));
        m.plan.cursor = cursors[std::min(frame, 4)];
    };
    std::vector<std::string> details;
    u32 state = 0;
    Spy(WinKindISet450_routine.address, [&](u32*) {
        state = RecompRead32(kChooserWord);
        details.push_back(fentest::GuestString(state + 0x592) + ":" + fentest::GuestString(state + 0x612));
    });
    Choose(2, 0, 0, {5, 0, 0xFFFFFFFF, 0});
    // Each change of member: (the state's name buffer, the member, 0); the held item's name
    // into the detail text: (detail, the held record, the format, 1, stack 1).
    ExpectCallsTo(FormatNameByKind_routine, {{state + kCsName, leader, 0},
                                             {state + kCsName, member1, 0},
                                             {state + kCsName, member2, 0},
                                             {state + kCsName, leader, 0}});
    ExpectCallsTo(GameRecFormatName_routine,
                  {{state + kCsDetail, Data(member2) + kDataHeldItem, kItemNameFormat, 1, 1}});
    EXPECT_EQ(details, (std::vector<std::string>{"N0:no item", "N1:blocked", "N2:I51", "N0:no item"}));
    EXPECT_EQ(IdsTo(FocusViewOnEntity_routine.address),
              (std::vector<u32>{leader, leader, member1, member2, leader, leader}))
        << "every frame, and the leader's row at the choice";
    // Each frame's view on the highlighted member and its tile's line mark.
    const u32 seen[] = {leader, leader, member1, member2, leader, leader};
    std::vector<std::vector<u32>> views, marks;
    for (u32 m : seen) views.push_back({m, 0, 1}), marks.push_back({m + kEntTileX, 0, 1, 1});
    ExpectCallsTo(FocusViewOnEntity_routine, views);
    ExpectCallsTo(DrawLineHighlight_routine, marks);
    const auto names = CallsTo(FormatNameByKind_routine.address);
    EXPECT_EQ(names.size(), 4u) << "only when the member changes";
    for (u32 id : IdsTo(WinKindISet450_routine.address))
        EXPECT_EQ(id, Sx(MadeBy(WinKindIFn305b4_routine.address).at(0)));
    const auto items = CallsTo(GameRecFormatName_routine.address);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].r1, Data(member2) + kDataHeldItem);
    EXPECT_EQ(items[0].r2, kItemNameFormat);
    EXPECT_EQ(items[0].r3, 1u);
    EXPECT_EQ(items[0].stack[0], 1u);
    EXPECT_EQ(CallsTo(EntitySlotsStore_routine.address).size(), 0u) << "no summary screen in mode 2";

    // A detail window that could not be made is not filled in.
    ForgetCalls();
    Returns(WinKindIFn305b4_routine.address, kNone);
    Choose(2, 0, 0, {5, 0, 0xFFFFFFFF, 0});
    EXPECT_TRUE(CallsTo(FormatNameByKind_routine.address).empty());
    EXPECT_TRUE(CallsTo(WinKindISet450_routine.address).empty());
}

TEST_F(ChooserTest, ModeOneShowsTheMemberSummaryScreen) {
    const s32 cursors[] = {0, 1, 1};
    onFrame = [&](int frame) {
        windows.at(MadeBy(MenuAOpenStrings_routine.address).at(0)).plan.cursor = cursors[std::min(frame, 2)];
    };
    Choose(1, 0, 0, {3, 1, 0, 0});
    // (the grid entity) for each member the cursor reaches; the summary opened once, in mode 7.
    ExpectCallsTo(EntitySlotsStore_routine, {{leader}, {member1}});
    // Opened with its first frame, a redraw and a frame for the second member, closed window first.
    fentest::ExpectCallsAmong({kSummaryOpen, Rec68ModuleFlagSet_routine.address, MenuC3F8Update_routine.address,
                               WinKindIClose_routine.address, MenuC3F8Close_routine.address},
                              {{kSummaryOpen, {7, 0, 0, 0}},
                               {MenuC3F8Update_routine.address, {}},
                               {Rec68ModuleFlagSet_routine.address, {}},
                               {MenuC3F8Update_routine.address, {}},
                               {WinKindIClose_routine.address, {kSummaryWindow}},
                               {MenuC3F8Close_routine.address, {}}});
    EXPECT_TRUE(CallsTo(WinKindIFn305b4_routine.address).empty()) << "no detail window";
}

} // namespace
} // namespace chooser_test
