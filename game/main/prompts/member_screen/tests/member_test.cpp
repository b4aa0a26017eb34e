// The member menu from the roster and from grid entities, its point markers,
// poll, close and id checks, and the member choice screen's frames.
#include "game/main/prompts/tests/prompts_fixture.h"

namespace member_test {
namespace {

using namespace promptstest;

constexpr u32 kModeVar = kGlobals + 0x400, kMode = 0x02150000, kRoster = 0x02170000, kMembers = 0x02190000;
constexpr u32 kEntities = 0x02160000, kTemplate = 0x02155000, kRecord = 0x021A0000, kTexts = 0x021B0000;
constexpr u32 kMenuWindow = 0xFFFFFFC6, kTitleWindow = 0xFFFFFFC7, kDetailWindow = 0xFFFFFFC8;
constexpr u32 kMarkerPools[] = {0x020451a8, 0x020451b0, 0x020451b4, 0x020451b8,
                                0x020451bc, 0x020451c0, 0x020451c4, 0x020451c8};

class MemberTest : public PromptsTest {
protected:
    void SetUp() override {
        PromptsTest::SetUp();
        PlantGlobal({0x020451a0, 0x020453f4, 0x02044adc, 0x02044bf4}, kModeVar);
        Plant32(kModeVar, kMode);
        Fill(kMode + 0x12B28, 16, 0);
        Plant32(0x020451ac, kRoster);
        Plant32(kRoster + 0x984C, kMembers);
        Fill(kMembers, 4 * 104, 0);
        Plant32(0x0204519c, 0x728), Plant32(0x020451a4, 999), Plant32(0x020451d0, 0x30123);
        Plant32(0x020451d4, kTemplate);
        for (u32 i = 0; i < 8; i++) {
            PlantString(kTexts + 16 * i, "M" + std::to_string(kMarkerPools[i] & 0xFF));
            Plant32(kMarkerPools[i], kTexts + 16 * i);
        }
        PlantString(kTexts + 0x100, "F");
        Plant32(0x020451cc, kTexts + 0x100);
        Returns(MenuAOpenStrings_routine.address, kMenuWindow);
        Returns(MenuCursorMemoryGet_routine.address, 2);
        Fake<StateRecord104At_routine.address>([](u32* r) { return kMembers + 104 * r[0]; });
        Fake<RosterTeamNameFlagFormat_routine.address>(
            [this](u32* r) { PlantString(r[0], "R" + std::to_string(r[1])); });
        Fake<MemberNameColoured_routine.address>([this](u32* r) {
            PlantString(r[0], std::string("E") + static_cast<char>(r[2]) + std::to_string((r[1] - kEntities) >> 8));
        });
        Fake<RosterIndexNoEntry_routine.address>([](u32* r) { return r[0] == 600 ? 1u : 0u; });
        Fake<TextTagFormat_routine.address>([this](u32* r) {
            const u32 block = fen::StackArg(0);
            EXPECT_EQ(String(r[2]), "F");
            EXPECT_EQ(r[1], 256u);
            lines.push_back(String(Peek32(block + 56)) + "/" + String(Peek32(block + 60)));
            PlantString(r[0], "L" + std::to_string(lines.size()));
        });
        for (u32 a : {ChooserRowPrepare_routine.address, SelectedRecordUsable_routine.address}) Spy(a);
        Fake<StrCopy_routine.address>([this](u32* r) {
            PlantString(r[0], String(r[1]));
            return r[0];
        });
    }
    // A grid entity in a slot: in play, its data block, points and choice flag.
    u32 Entity(u32 slot, bool inPlay, u32 choosable, s32 base = 10, s32 bonus = 0, s32 cur = 10, u32 member = 0) {
        const u32 e = kEntities + 0x400 * slot, d = e + 0x100 * (slot + 1);
        Plant32(kMode + 0x12B28 + 4 * slot, e);
        Plant32(e, inPlay ? 1 : 0);
        Plant32(e + 0xB4, d);
        Put16(d + 0x0C, member), Put16(d + 0x10, static_cast<u32>(cur));
        Put16(d + 0x12, static_cast<u32>(base)), Put16(d + 0x16, static_cast<u32>(bonus));
        Put8(d + 0x161, choosable), Put8(d + 0xBC, 0);
        return e;
    }
    void Build(u32 reevaluate, u32 title, u32 option, u32 source) {
        lines.clear();
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(MemberMenuBuild_routine, {kRecord, reevaluate, title, option}, {source});
        // The build's own stores land in its record, and, re-evaluated, in the entities' choice flags.
        for (const BusStore& st : watch.Stores()) {
            const bool inRecord = st.address >= kRecord && st.address + st.width <= kRecord + 0x728;
            const bool choiceFlag = reevaluate && st.width == 1 && st.address - kEntities < 0x2000 &&
                                    ((st.address - 0x161) & 0xFF) == 0; // byte +0x161 of a data block
            EXPECT_TRUE(inRecord || choiceFlag) << "a store at " << std::hex << st.address;
        }
        ExpectFieldWidths(watch, MenuFields());
        // The parameter record handed to the menu, on the stack: cleared word by word, then its
        // words (the title's halfword at +8 apart).
        const auto opens = To(MenuAOpenStrings_routine.address);
        ASSERT_EQ(opens.size(), 1u);
        FieldMap params;
        AddFields(params, opens[0].r2, opens[0].r2 + prompts::kParamsBytes, 4);
        params.erase(opens[0].r2 + prompts::kParamsHalf8);
        ExpectFieldWidths(watch.StackStores(), params);
    }
    // The member menu record's fields the routines store, with their widths.
    static FieldMap MenuFields() {
        FieldMap f;
        using namespace prompts;
        f[kRecord + kMenuAPoll] = 4, f[kRecord + kMenuAWindow] = 1;
        AddFields(f, kRecord + kMenuAItems, kRecord + kMenuAItems + 8 * 5, 4);  // four lines and the end
        f[kRecord + kMenuAParams + 56] = 4, f[kRecord + kMenuAParams + 60] = 4; // the name and marker texts
        AddFields(f, kRecord + kMenuAName, kRecord + kMenuAList, 4);
        f[kRecord + kMenuAList + kIdListSource] = 4, f[kRecord + kMenuAList + kIdListCount] = 4;
        AddFields(f, kRecord + kMenuAList + kIdListIds, kRecord + kMenuAList + kIdListFlags, 4);
        AddFields(f, kRecord + kMenuAFlags, kRecord + kMenuAFlags + 4, 1);
        for (u32 o : {kMenuAWord6DC, kMenuAWord6E0, kMenuACursor, kMenuACountA, kMenuACountB, kMenuAWord6F4,
                      kMenuAWord6F8, kMenuAOutcome})
            f[kRecord + o] = 4;
        return f;
    }
    std::vector<s32> Ids() {
        std::vector<s32> out;
        for (u32 i = 0; i < 4; i++) out.push_back(PeekS32(kRecord + 0x60C + 8 + 4 * i));
        return out;
    }
    std::vector<std::string> lines;
};

TEST_F(MemberTest, MarkerShowsThePointsBandOfTheCappedMaximum) {
    Put16(kMembers + 8, 5);
    Put16(kMembers + 104 + 8, 600);         // member 1 is of a special kind
    Put16(kMembers + 104 * 0x185 + 8, 600); // and so is member 0x185, an index past a byte
    const struct {
        s32 base, bonus, cur;
        u32 member;
        u32 pool;
    } cases[] = {
        // max 7: q = 1, thresholds 1, 2, 3
        {5, 2, 1, 0, 0x020451b0},
        {5, 2, 2, 0, 0x020451b4},
        {5, 2, 3, 0, 0x020451b8},
        {5, 2, 4, 0, 0x020451bc},
        // max 1200 capped at 999: q = 249
        {1000, 200, 249, 0, 0x020451b0},
        {1000, 200, 250, 0, 0x020451b4},
        {1000, 200, 747, 0, 0x020451b8},
        {1000, 200, 748, 0, 0x020451bc},
        // a negative base or bonus (signed): max 8, q = 2
        {-10, 18, 3, 0, 0x020451b4},
        {18, -10, 3, 0, 0x020451b4},
        // a negative maximum: max -7, q = -1 (the quarter toward zero)
        {-10, 3, -1, 0, 0x020451b0},
        {-10, 3, 0, 0, 0x020451bc},
        {5, 2, -3, 1, 0x020451c0},
        {5, 2, 2, 1, 0x020451c4},
        {5, 2, 3, 1, 0x020451c8},
        {5, 2, 9, 1, 0x020451a8},
        {5, 2, 3, 0x185, 0x020451c8},
    };
    for (auto c : cases) {
        Entity(0, true, 1, c.base, c.bonus, c.cur, c.member);
        Build(0, 0, 0, 2);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "ED1/M" + std::to_string(c.pool & 0xFF)) << c.base + c.bonus << " " << c.cur;
    }
    // The kind is a signed halfword (a negative one is special): handed on sign-extended.
    Put16(kMembers + 2 * 104 + 8, 0xFFFD);
    Entity(0, true, 1, 5, 2, 9, 2);
    Build(0, 0, 0, 2);
    ExpectCallsTo(RosterIndexNoEntry_routine, {{0xFFFFFFFD}});
}

TEST_F(MemberTest, RosterMenuListsMembersWithBothBitsSet) {
    const u8 flags[] = {3, 1, 7, 2};
    for (u32 i = 0; i < 4; i++) Put8(kMembers + 104 * i, flags[i]);
    Build(0, 1, 1, 0);
    EXPECT_EQ(Ids(), (std::vector<s32>{0, 2, -1, -1}));
    EXPECT_EQ(Bytes(kRecord + 0x624, 4), (std::vector<u8>{0, 0, 0, 0}));
    EXPECT_EQ(Peek32(kRecord + 0x60C + 28), 2u);
    EXPECT_EQ(Peek32(kRecord + 0x6EC), 2u);
    EXPECT_EQ(Peek32(kRecord + 0x6F0), 2u);
    EXPECT_EQ(lines, (std::vector<std::string>{"R0/M168", "R2/M168"}));
    EXPECT_EQ(Peek32(kRecord + 0x0C), kRecord + 0x3C);
    EXPECT_EQ(Peek32(kRecord + 0x10), 1u);
    EXPECT_EQ(Peek32(kRecord + 0x14), kRecord + 0x13C);
    EXPECT_EQ(Peek32(kRecord + 0x18), 2u);
    EXPECT_EQ(Peek32(kRecord + 0x1C), 0u);
    EXPECT_EQ(Peek32(kRecord + 0x20), kNoChoice);
    EXPECT_EQ(String(kRecord + 0x3C), "L1");
    const auto open = To(MenuAOpenStrings_routine.address).at(0);
    EXPECT_EQ(open.r0, kTemplate);
    EXPECT_EQ(open.r1, 0x1233u | 0x800 | 0x400000);
    EXPECT_EQ(open.r3, kRecord + 0x0C);
    EXPECT_EQ(Peek32(open.r2 + 0), 1u) << "the cursor plus 1";
    EXPECT_EQ(Peek16(open.r2 + 8), 0x0123u);
    EXPECT_EQ(Peek32(open.r2 + 12), 16u);
    EXPECT_EQ(Peek32(open.r2 + 96), kRecord + 0x624);
    EXPECT_EQ(Peek32(open.r2 + 116) | Peek32(open.r2 + 124), 0u);
    EXPECT_EQ(PeekS8(kRecord + 8), static_cast<s32>(kMenuWindow));
    EXPECT_EQ(Count(MenuCursorMemoryGet_routine.address), 0u);
    EXPECT_EQ(Count(ChooserRowPrepare_routine.address), 0u);
    Build(0, 0, 0, 0);
    EXPECT_EQ(To(MenuAOpenStrings_routine.address).at(0).r1, 0x1233u);
    EXPECT_EQ(Peek16(To(MenuAOpenStrings_routine.address).at(0).r2 + 8), 0u);
    // The last member listed too.
    for (u32 i = 0; i < 4; i++) Put8(kMembers + 104 * i, i % 2 ? 3 : 1);
    Build(0, 0, 0, 0);
    EXPECT_EQ(Ids(), (std::vector<s32>{1, 3, -1, -1}));
    EXPECT_EQ(lines, (std::vector<std::string>{"R1/M168", "R3/M168"}));
    // No member at all: only the terminator.
    for (u32 i = 0; i < 4; i++) Put8(kMembers + 104 * i, 1);
    Build(0, 0, 0, 0);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(Peek32(kRecord + 0x0C), 0u);
    EXPECT_EQ(Peek32(kRecord + 0x10), kNoChoice);
    EXPECT_EQ(Peek32(kRecord + 0x60C + 28), 0u);
}

TEST_F(MemberTest, GridMenuFlagsMembersThatCannotBeChosen) {
    const u32 e0 = Entity(0, true, 0), e3 = Entity(3, true, 1);
    Plant32(kMode + 0x12B28 + 4, 0);                       // slot 1 empty
    Entity(2, false, 1);                                   // slot 2 not in play
    Returns(MenuCursorMemoryGet_routine.address, 0x10002); // the remembered cursor is a whole word
    Build(0, 0, 0, 1);
    EXPECT_EQ(Ids(), (std::vector<s32>{0, 3, -1, -1}));
    EXPECT_EQ(Bytes(kRecord + 0x624, 4), (std::vector<u8>{3, 0, 0, 0}));
    EXPECT_EQ(lines, (std::vector<std::string>{"EW1/M188", "ED16/M188"}));
    EXPECT_EQ(Peek32(kRecord + 0x6E8), 0x10002u) << "the grid's remembered cursor";
    EXPECT_EQ(To(MenuCursorMemoryGet_routine.address).at(0).r0, 11u);
    EXPECT_EQ(Peek32(To(MenuAOpenStrings_routine.address).at(0).r2), 0x10003u);
    const auto reg = To(ChooserRowPrepare_routine.address);
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ(reg[0].r0, kMenuWindow);
    EXPECT_EQ(reg[0].r1, 1u);
    // Source 2 lists the same but registers nothing; re-evaluation asks the
    // grid mode again and stores its answer.
    Fake<SelectedRecordUsable_routine.address>([e0](u32* r) { return r[0] == e0 ? 0x105u : 0u; });
    Build(1, 0, 0, 0x10002); // a whole word: any non-zero source is the grid, only 1 registers
    EXPECT_EQ(Peek32(kRecord + 0x60C), 0x10002u) << "the source kept whole";
    EXPECT_EQ(Count(ChooserRowPrepare_routine.address), 0u);
    EXPECT_EQ(Count(SelectedRecordUsable_routine.address), 2u);
    EXPECT_EQ(Peek8(Peek32(e0 + 0xB4) + 0x161), 5u);
    EXPECT_EQ(Peek8(Peek32(e3 + 0xB4) + 0x161), 0u);
    EXPECT_EQ(Bytes(kRecord + 0x624, 2), (std::vector<u8>{0, 3}));
}

TEST_F(MemberTest, PollReportsTheOutcomeFromTheCallAfterTheMenuClosed) {
    for (u32 i = 0; i < 4; i++) Put8(kMembers + 104 * i, 3);
    Build(0, 0, 0, 0);
    // Lines 1 and 3 flagged: each line's flag is a byte of its own, its neighbour's set or clear.
    Put8(kRecord + 0x624 + 1, 3), Put8(kRecord + 0x624 + 3, 3);
    const struct {
        u32 selected, cursor, outcome;
    } cases[] = {{1, 0, 2}, {2, 1, 1}, {3, 2, 2}, {4, 3, 1}, {0, 9, 1}, {0xFFFFFFFF, 9, 1}};
    for (auto c : cases) {
        Plant32(kRecord, 0);
        callLog.calls.clear();
        Script<MenuAIsOpen_routine.address>({0, 1, 1, 0});
        Returns(MenuACursor_routine.address, 9);
        Returns(MenuASelectedItem_routine.address, c.selected);
        SCOPED_TRACE(c.selected);
        Plant32(kRecord + 0x6E8, 0x5555), Plant32(kRecord + 0x724, 0x5555);
        auto poll = [&](u32 result, std::vector<ChangedBytes> effect) {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(G01MenuAPoll_routine, {kRecord}).r0, result);
            watch.ExpectChanges(effect);
            ExpectFieldWidths(watch, MenuFields());
        };
        poll(0, {}); // waits for the menu to open
        poll(0, {At32(kRecord, 1), At32(kRecord + 0x6E8, 9)});
        // The closing call reports nothing; a chosen line moves the cursor to it.
        std::vector<ChangedBytes> closing = {At32(kRecord, 2), At32(kRecord + 0x724, c.outcome)};
        if (c.cursor != 9) closing.push_back(At32(kRecord + 0x6E8, c.cursor));
        poll(0, closing);
        for (int i = 0; i < 2; i++) poll(c.outcome, {});
        // Every query names the menu's window (its signed byte); a closed menu is not asked again.
        const u32 w = static_cast<u32>(static_cast<s8>(Peek8(kRecord + 8)));
        ExpectCallList({{MenuAIsOpen_routine.address, {w}},
                        {MenuAIsOpen_routine.address, {w}},
                        {MenuAIsOpen_routine.address, {w}},
                        {MenuACursor_routine.address, {w}},
                        {MenuAIsOpen_routine.address, {w}},
                        {MenuASelectedItem_routine.address, {w}}});
    }
    // Any other poll state answers 0 and asks nothing, whatever the outcome word holds.
    for (u32 state : {3u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(state);
        Plant32(kRecord, state), Plant32(kRecord + 0x724, 2);
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(G01MenuAPoll_routine, {kRecord}, {}), 0u);
        ExpectCallList({});
    }
    // Closed, the outcome word is answered whole.
    Plant32(kRecord, 2), Plant32(kRecord + 0x724, 0x00010002);
    EXPECT_EQ(CallChanging(G01MenuAPoll_routine, {kRecord}, {}), 0x00010002u);
    // Close: nothing to close, the answer still pending, closed now.
    Spy(MenuAClose_routine.address);
    Put8(kRecord + 8, 0xFE);
    callLog.calls.clear();
    EXPECT_EQ(Call(G01MenuAClose_routine, {kRecord}).r0, 1u);
    EXPECT_EQ(Call(G01MenuAClose_routine, {0}).r0, 1u);
    EXPECT_TRUE(callLog.calls.empty());
    const struct {
        u32 cancel, word, result;
    } closes[] = {{1, 0, 0},
                  {1, static_cast<u32>(-5), 2},
                  {1, static_cast<u32>(-4), 2},
                  {1, static_cast<u32>(-6), 0},
                  {1, static_cast<u32>(-3), 0},
                  {0, 0, 2},
                  {2, static_cast<u32>(-4), 2}};
    for (auto c : closes) {
        SCOPED_TRACE(testing::Message() << "cancel " << c.cancel << " word " << static_cast<s32>(c.word));
        Put8(kRecord + 8, kMenuWindow);
        Returns(MenuACancel_routine.address, c.cancel);
        Returns(WindowSlotWordGet_routine.address, c.word);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(G01MenuAClose_routine, {kRecord}).r0, c.result);
        if (c.result == 2)
            watch.ExpectChanges({At8(kRecord + 8, 0xFE)}); // the window byte alone
        else
            watch.ExpectUnchanged();
        ExpectFieldWidths(watch, MenuFields());
        // A cancel answering 0 closes at once; any other answer waits for the window's outcome.
        std::vector<fentest::CallRow> calls = {{MenuACancel_routine.address, {kMenuWindow}}};
        if (c.cancel != 0) calls.push_back({WindowSlotWordGet_routine.address, {kMenuWindow}});
        if (c.result == 2) calls.push_back({MenuAClose_routine.address, {kMenuWindow}});
        ExpectCallList(calls);
    }
    EXPECT_EQ(CallChanging(S16FromWord_routine, {0x00018000}, {}), 0xFFFF8000u);
}

TEST_F(MemberTest, ListIdsStayValidOnlyWhileTheirMemberDoes) {
    const u32 list = kRecord + 0x60C;
    Plant32(list + 8, 1), Plant32(list + 12, 2), Plant32(list + 16, kNoChoice);
    const struct {
        u32 source;
        u32 index;
        std::function<void()> setup;
        u32 id;
    } cases[] = {
        {0, 0, [&] { Put8(kMembers + 104, 3); }, 1},
        {0, 0, [&] { Put8(kMembers + 104, 1); }, kNoChoice},
        {0, 0, [&] { Put8(kMembers + 104, 2); }, kNoChoice},
        {0, 2, [] {}, kNoChoice},
        {1, 2, [] {}, kNoChoice},
        {0x10000, 1, [&] { Entity(2, true, 1); }, 2}, // any non-zero word is the grid
        {1, 1, [&] { Entity(2, false, 1); }, kNoChoice},
        {1, 1, [&] { Plant32(kMode + 0x12B28 + 8, 0); }, kNoChoice},
    };
    for (const auto& c : cases) {
        Plant32(list, c.source);
        c.setup();
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(G01ListIdIfValid_routine, {list, c.index}, {}), c.id) << c.source << " " << c.index;
        // The member record is looked up only for a listed id of the member list.
        if (c.source == 0 && c.index != 2)
            ExpectCallsTo(StateRecord104At_routine, {{1}});
        else
            ExpectCallsTo(StateRecord104At_routine, {});
    }
    EXPECT_EQ(CallChanging(G01WordPtrNonZero_routine, {0}, {}), 0u);
    // The word is tested whole: one whose low halfword, or low byte, is 0 is still non-zero.
    for (u32 word : {0x02310000u, 0x00000100u, 0u}) {
        Plant32(kScratch, word);
        EXPECT_EQ(CallChanging(G01WordPtrNonZero_routine, {kScratch}, {}), word != 0 ? 1u : 0u) << std::hex << word;
    }
    EXPECT_EQ(CallChanging(G01MenuAListSource_routine, {kRecord}, {}), 1u);
    Plant32(list, 0x10000);
    EXPECT_EQ(CallChanging(G01MenuAListSource_routine, {kRecord}, {}), 0x10000u);
    // The item take goes on to the routine its literal word names with the list and the whole cursor word.
    constexpr u32 kTake = 0x02156400;
    Plant32(0x020452b4, kTake);
    Spy(kTake);
    Plant32(kRecord + 0x6E8, 0x10003);
    callLog.calls.clear();
    CallChanging(G01MenuAItemTake_routine, {kRecord}, {});
    ExpectCallList({{kTake, {list, 0x10003}}});
}

class MemberScreenTest : public MemberTest {
protected:
    void SetUp() override {
        MemberTest::SetUp();
        Plant32(0x020447e8, 0x950);
        Plant32(0x020447ec, 0x02156000), Plant32(0x020447f0, 0x02156100), Plant32(0x020447f4, 0x10200);
        Plant32(0x020447f8, 0x02156200), Plant32(0x020447fc, 0x02156300);
        Plant32(0x02044ae0, 0x701), Plant32(0x02044ae4, 0x702), Plant32(0x02044ae8, 0x703);
        // The game's id lookup behind the item-take forwarder.
        Plant32(0x020452b4, 0x02156400);
        Fake<0x02156400>([this](u32* r) { return Peek32(r[0] + 8 + 4 * r[1]); });
        Returns(WinKindHOpenEx_routine.address, kTitleWindow);
        Returns(WinKindIOpenEx_routine.address, kDetailWindow);
        Fake<GameRecAt_routine.address>([](u32* r) { return kScratch + 6 * r[0]; });
        for (u32 a :
             {GameRecFormatName_routine.address, TextCopyByIdVeneer_routine.address, WinKindISet450_routine.address,
              RosterTeamHeldGiveAt_routine.address, WinKindIClose_routine.address, WinKindHClose_routine.address,
              MenuAClose_routine.address, FormatNameByKind_routine.address, EntityHasStatus250_routine.address,
              FocusViewOnEntity_routine.address, DrawLineHighlight_routine.address})
            Spy(a);
        for (u32 i = 0; i < 4; i++) Put8(kMembers + 104 * i, 3);
        Put8(kMembers + 0x3E, 1); // member 0 holds a record, the others none
        Put16(kRec, 0x1111), Put16(kRec + 2, 0x2222), Put16(kRec + 4, 0x3333);
    }
    // The record the screen shows: an index past a byte.
    static constexpr u32 kRecIndex = 0x183, kRec = kScratch + 6 * kRecIndex;
    u32 Create(u32 mode, u32 source = 0) {
        callLog.calls.clear();
        return Call(MemberScreenCreate_routine, {kRecIndex, mode, 0, 1}, {0x100, source}).r0;
    }
    u32 Update(u32 screen) { return Call(MemberScreenUpdate_routine, {screen}).r0; }
    // One update whose whole effect is `rows` and the menu record's bytes (the menu's own, which its
    // tests check).
    u32 Update(u32 screen, const std::vector<ChangedBytes>& rows) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(MemberScreenUpdate_routine, {screen}).r0;
        watch.ExpectChanges(watch.AsLeftWithin({{screen + 4, screen + 0x72C}}) + rows);
        return result;
    }
};

TEST_F(MemberScreenTest, ChosenMemberReceivesTheRecordAndTheScreenCloses) {
    const u32 s = heapTop;
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Create(2), s);
        // The block cleared, the menu (its builder's own bytes), both windows, member 0's line, the title text,
        // the first member followed, the record's index and copy and the mode.
        watch.ExpectChanges(std::vector<ChangedBytes>{ZerosAt(s, 0x950)} + watch.AsLeftWithin({{s + 4, s + 0x72C}}) +
                            std::vector<ChangedBytes>{At8(s + 0x72C, kTitleWindow),
                                                      At8(s + 0x72D, kDetailWindow),
                                                      {s + 0x72E, {'R', '0', 0}},
                                                      At16(s + 0x92E, 0x202),
                                                      ZerosAt(s + 0x930, 4),
                                                      At32(s + 0x934, kRecIndex),
                                                      {s + 0x938, Bytes(kRec, 6)},
                                                      At32(s, 2)});
        // The two line buffers are emptied by a byte each over the cleared block (and again when the
        // first member is followed).
        std::vector<BusStore> lines;
        for (const BusStore& st : watch.Stores())
            if (st.address == s + 0x72E || st.address == s + 0x82E) lines.push_back(st);
        EXPECT_EQ(lines, (std::vector<BusStore>{
                             {s + 0x72E, 1, 0}, {s + 0x82E, 1, 0}, {s + 0x72E, 1, 0}, {s + 0x82E, 1, 0}}));
    }
    EXPECT_EQ(Block(0x950), s);
    ASSERT_FALSE(allocs.empty());
    EXPECT_EQ(allocs[0].size, 0x950u);
    EXPECT_EQ(allocs[0].kind, 8u) << "a work object of the heap's kind 8";
    EXPECT_EQ(Peek16(s + 0x92E), 0x202u);
    ExpectCallsTo(WinKindHOpenEx_routine, {{0x02156000, 0x02156100, s}});
    const auto detail = To(WinKindIOpenEx_routine.address).at(0);
    // (template, flags, the record on the stack, draw routine; the object, 0, 0)
    ExpectCallsTo(WinKindIOpenEx_routine, {{0x02156200, 0x800, detail.r2, 0x02156300, s, 0, 0}});
    EXPECT_EQ(Peek16(detail.r2 + 8), 0x200u);
    EXPECT_EQ(Peek32(detail.r2 + 12), 16u);
    EXPECT_EQ(Peek32(detail.r2 + 72), s + 0x72E);
    EXPECT_EQ(detail.stack[0], s);
    EXPECT_EQ(Bytes(s + 0x938, 6), Bytes(kRec, 6));
    EXPECT_EQ(Peek32(s + 0x934), kRecIndex);
    EXPECT_EQ(To(MenuAOpenStrings_routine.address).at(0).r1, 0x1233u | 0x800) << "the option is the word's low byte";
    // The member under the first cursor is shown: member 0 with its record.
    EXPECT_EQ(String(s + 0x72E), "R0");
    const auto held = To(GameRecFormatName_routine.address).at(0);
    EXPECT_EQ(held.r0, s + 0x82E);
    EXPECT_EQ(held.r1, kMembers + 0x3E);
    EXPECT_EQ(held.r2, 0x703u);
    EXPECT_EQ(held.r3, 1u);
    EXPECT_EQ(held.stack[0], 1u);
    EXPECT_EQ(To(WinKindISet450_routine.address).at(0).r0, kDetailWindow);

    Script<MenuAIsOpen_routine.address>({1, 1, 0});
    Returns(MenuACursor_routine.address, 2);
    Returns(MenuASelectedItem_routine.address, 3);
    callLog.calls.clear();
    // Running, followed to member 2 and its name shown.
    EXPECT_EQ(Update(s, {At32(s + 0x940, 1), At32(s + 0x930, 2), {s + 0x72E, {'R', '2', 0}}}), 0u);
    ExpectCallsTo(TextCopyByIdVeneer_routine, {{s + 0x82E, 0x702}}); // member 2 holds nothing
    EXPECT_EQ(Update(s, {}), 0u);
    EXPECT_EQ(Count(TextCopyByIdVeneer_routine.address), 1u) << "same member: nothing redrawn";
    EXPECT_EQ(Update(s, {At32(s + 0x940, 2)}), 0u) << "chosen: closing";
    const auto give = To(RosterTeamHeldGiveAt_routine.address);
    ASSERT_EQ(give.size(), 1u);
    EXPECT_EQ(give[0].r0, kRecIndex);
    EXPECT_EQ(give[0].r1, 3u) << "id 2 is position number 3";
    Returns(MenuACancel_routine.address, 0);
    EXPECT_EQ(Update(s), 0u);
    EXPECT_EQ(To(WinKindIClose_routine.address).at(0).r0, kDetailWindow);
    EXPECT_EQ(To(WinKindHClose_routine.address).at(0).r0, kTitleWindow);
    ExpectCallsTo(WinKindIClose_routine, {{kDetailWindow}});
    ExpectCallsTo(WinKindHClose_routine, {{kTitleWindow}});
    ExpectCallsTo(RosterTeamHeldGiveAt_routine, {{kRecIndex, 3}});
    EXPECT_EQ(Update(s), 1u);
    EXPECT_EQ(Update(s), 1u);
    const u32 word = kScratch + 0x200;
    Plant32(word, s);
    callLog.calls.clear();
    frees.clear();
    {
        MemoryWatch watch = WatchMemory();
        Call(MemberScreenDestroy_routine, {word});
        watch.ExpectChanges({At32(word, 0)});
    }
    EXPECT_EQ(frees, (std::vector<u32>{s}));
    EXPECT_EQ(Count(WinKindIClose_routine.address) + Count(WinKindHClose_routine.address), 0u);
    MemoryWatch watch = WatchMemory();
    Call(MemberScreenDestroy_routine, {word});
    watch.ExpectUnchanged();
    EXPECT_EQ(frees, (std::vector<u32>{s})) << "a second destroy frees nothing";
}

// Ids 0 to 3 are positions 1 to 4; any other id (the -1 of no item, or a fifth) gives position 0.
TEST_F(MemberScreenTest, ChosenIdBecomesItsPositionOnlyFromZeroToThree) {
    const struct { u32 id, position; } cases[] = {{0, 1}, {3, 4}, {4, 0}, {5, 0}, {0xFFFFFFFF, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const u32 s = Create(2);
        Fake<0x02156400>([&c](u32*) { return c.id; });
        Script<MenuAIsOpen_routine.address>({1, 1, 0});
        Returns(MenuACursor_routine.address, 0);
        Returns(MenuASelectedItem_routine.address, 1);
        Returns(MenuACancel_routine.address, 0);
        EXPECT_EQ(Update(s), 0u);
        EXPECT_EQ(Update(s), 0u);
        callLog.calls.clear();
        EXPECT_EQ(Update(s), 0u);
        EXPECT_EQ(Peek32(s + 0x940), 2u) << "chosen: closing";
        ExpectCallsTo(RosterTeamHeldGiveAt_routine, {{kRecIndex, c.position}});
    }
}

// The title window's draw routine: the object's title text (an unsigned halfword) at (2, 2) of the window.
TEST_F(MemberScreenTest, TitleDrawPrintsTheTitleTextAtTwoTwo) {
    constexpr u32 kObject = 0x02157000, kText = 0x02157800;
    PlantDistinct(kObject + 0x92C, 8, 7);
    Put16(kObject + 0x92E, 0x8203);
    Returns(TextByIdToScratch_routine.address, kText);
    Spy(TextDrawString_routine.address);
    callLog.calls.clear();
    CallChanging(MemberScreenTitleDraw_routine, {kTitleWindow, kObject}, {});
    ExpectCallList({{TextByIdToScratch_routine.address, {0x8203}},
                    {TextDrawString_routine.address, {kTitleWindow, 2, 2, kText}}});
}

TEST_F(MemberScreenTest, CancelGivesNothingAndOtherModesHaveNoDetailWindow) {
    // Only mode 2 takes the title text T + 2; the modes beside 2 and 3 have no detail window.
    for (u32 mode : {1u, 4u}) {
        const u32 other = Create(mode);
        EXPECT_EQ(Peek16(other + 0x92E), 0x203u) << mode;
        EXPECT_EQ(Count(WinKindIOpenEx_routine.address), 0u) << mode;
    }
    const u32 s = Create(5);
    EXPECT_EQ(Peek16(s + 0x92E), 0x203u);
    EXPECT_EQ(Count(WinKindIOpenEx_routine.address), 0u);
    EXPECT_EQ(PeekS8(s + 0x72D), -2);
    EXPECT_EQ(Count(WinKindISet450_routine.address), 0u);
    Script<MenuAIsOpen_routine.address>({1, 0});
    Returns(MenuACursor_routine.address, 1);
    Returns(MenuASelectedItem_routine.address, 0);
    Returns(MenuACancel_routine.address, 0);
    for (int i = 0; i < 4; i++) Update(s);
    EXPECT_EQ(Count(RosterTeamHeldGiveAt_routine.address), 0u);
    EXPECT_EQ(Count(WinKindHClose_routine.address), 1u);
    EXPECT_EQ(Count(WinKindIClose_routine.address), 0u);
    EXPECT_EQ(Update(s), 1u);
}

TEST_F(MemberScreenTest, GridMemberInTheSpecialStateShowsTheSpecialText) {
    const u32 e0 = Entity(0, true, 1), e1 = Entity(1, true, 1);
    Put8(Peek32(e0 + 0xB4) + 0xBC, 7);
    Returns(MenuCursorMemoryGet_routine.address, 0);
    const u32 s = Create(3, 2);
    EXPECT_EQ(Peek16(s + 0x92E), 0x203u);
    // The name and the special text, each into its own line of the object.
    ExpectCallsTo(FormatNameByKind_routine, {{s + 0x72E, e0, 0}});
    ExpectCallsTo(TextCopyByIdVeneer_routine, {{s + 0x82E, 0x701}});
    EXPECT_EQ(Count(EntityHasStatus250_routine.address), 0u);
    EXPECT_EQ(To(FocusViewOnEntity_routine.address).at(0).r0, e0);
    const auto focus = To(DrawLineHighlight_routine.address).at(0);
    EXPECT_EQ(focus.r0, e0 + 4);
    EXPECT_EQ(focus.r3, 1u);
    // The leader turned toward the member (entity, 0, 1), the focus on its position (entity + 4, 0, 1, 1).
    ExpectCallsTo(FocusViewOnEntity_routine, {{e0, 0, 1}});
    ExpectCallsTo(DrawLineHighlight_routine, {{e0 + 4, 0, 1, 1}});
    // The status the grid mode reports counts as special too.
    Returns(EntityHasStatus250_routine.address, 1);
    Plant32(s + 4 + 0x6E8, 1);
    Plant32(e1, 0x02310000); // in play by a word whose low half is 0
    callLog.calls.clear();
    CallChanging(MemberScreenFollow_routine, {s}, {At32(s + 0x930, 1)});
    EXPECT_EQ(To(EntityHasStatus250_routine.address).at(0).r0, Peek32(e1 + 0xB4));
    ExpectCallsTo(FormatNameByKind_routine, {{s + 0x72E, e1, 0}});
    ExpectCallsTo(TextCopyByIdVeneer_routine, {{s + 0x82E, 0x701}});
    EXPECT_EQ(Count(GameRecFormatName_routine.address), 0u);
    ExpectCallsTo(EntityHasStatus250_routine, {{Peek32(e1 + 0xB4)}});
    ExpectCallsTo(WinKindISet450_routine, {{kDetailWindow}});
    ExpectCallsTo(FocusViewOnEntity_routine, {{e1, 0, 1}});
    ExpectCallsTo(DrawLineHighlight_routine, {{e1 + 4, 0, 1, 1}});
    // With the detail window gone the view still turns, but no detail is shown.
    Put8(s + 0x72D, 0xFE);
    Plant32(s + 0x930, 0);
    callLog.calls.clear();
    CallChanging(MemberScreenFollow_routine, {s}, {At32(s + 0x930, 1)}); // the member followed
    EXPECT_EQ(Count(FocusViewOnEntity_routine.address), 1u);
    EXPECT_EQ(Count(WinKindISet450_routine.address), 0u);
    ExpectCallsTo(FocusViewOnEntity_routine, {{e1, 0, 1}});
    ExpectCallsTo(DrawLineHighlight_routine, {{e1 + 4, 0, 1, 1}});
}

} // namespace
} // namespace member_test
