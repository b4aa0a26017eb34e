// New-game set-up: which lead rows are created and which game variables are
// written, the key table's terminating entry, the game id drawn once from the
// game's generator (a host model of it), the window flag by mode byte; and the
// members placed from templates.
#include <map>

#include "game/main/prompts/tests/save_fixture.h"

namespace new_game_test {
namespace {

using namespace promptstest;

constexpr u32 kSetUp = 0x02120000, kKeys = 0x02120100, kRowA = 0x02120200, kRowB = 0x02120300,
              kRandomState = 0x02120400, kMember = 0x02120500, kTemplates = 0x02121000, kDefaults = 0x02122000;
constexpr u32 kTextA = 0x1A1, kTextB = 0x1B2;

#define ADDR(name) name##_routine.address

class NewGameTest : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        Plant32(0x020489F4, kSetUp), Plant32(0x020489F8, kTextA), Plant32(0x020489FC, kSetUp + 8);
        Plant32(0x02048A00, kTextB), Plant32(0x02048A04, kSetUp + 28), Plant32(0x02048A08, kKeys);
        // Key table {value, key}: ends with key 0.
        const u32 keys[][2] = {
            {0x80010111, 30}, {0x00020222, 0x128}, {0x00030333, 0xFFF8}, {0x00040999, 0}}; // whole words
        for (u32 i = 0; i < 4; i++) Plant32(kKeys + 8 * i, keys[i][0]), Put16(kKeys + 8 * i + 4, keys[i][1]);
        Plant32(0x02002270, kRandomState);
        Put16(kRandomState, 0x4321);
        for (u32 a :
             {ADDR(RosterMemberCreate), ADDR(GameVarWriteBytes), ADDR(KindRecordEvaluate), ADDR(MemberCellAddForKind),
              ADDR(RosterModeEvaluate), ADDR(WindowScreenFlagSetBoth), ADDR(TextCopyUnescapeBounded),
              ADDR(TextCopyByIdVeneer), ADDR(BitSetBuildAll), ADDR(DefSlotsFromIds), ADDR(DefSlotsMerge),
              ADDR(RosterSpecialsReset), ADDR(GameStateResetArray1), ADDR(GameVar56Forward), ADDR(GameVar4CForward),
              ADDR(MemberCellsAdd), ADDR(GameModulesClear)})
            Spy(a);
        Fake<ADDR(GameVarSet)>([this](u32* r) {
            EXPECT_EQ(r[0], 0u);
            vars[r[1]] = r[2];
        });
        Returns<ADDR(RosterMember0Ptr)>(kRowA);
        Returns<ADDR(RosterMember1Ptr)>(kRowB);
        Returns<ADDR(StateBlockEntryAt)>(kMember);
        Returns<ADDR(KindByteEntryFind)>(0x77);
        Returns<ADDR(GameVarGet)>(0);
    }
    void SetUpRecord(s16 kindA, s16 kindB, bool nameA, bool nameB) {
        Fill(kSetUp, 64, 0);
        Put16(kSetUp + 4, static_cast<u16>(kindA)), Put16(kSetUp + 6, static_cast<u16>(kindB));
        if (nameA) PlantString(kSetUp + 8, "ARIN");
        if (nameB) PlantString(kSetUp + 28, "BELL");
        Plant32(kSetUp + 48, 0x45674545);
    }
    std::map<u32, u32> vars;
};

TEST_F(NewGameTest, LeadRowsAndGameVariables) {
    struct Case {
        const char* name;
        s16 kindA, kindB;
        u32 row0, row1; // -1: not in use
        u32 kindClass;
        std::map<u32, u32> vars;
        size_t created;
    } cases[] = {
        {"both rows new, kinds past a byte",
         0x185,
         0x128,
         0xFFFFFFFF,
         0xFFFFFFFF,
         2,
         {{0x3E, 0x185}, {0x40, 0x128}, {0x42, 5}, {0x43, 0x00020222}, {0x45, 0x45674545}},
         2},
        {"first row in use",
         12,
         30,
         0,
         0xFFFFFFFF,
         1,
         {{0x40, 30}, {0x42, 4}, {0x43, 0x80010111}, {0x45, 0x45674545}},
         1},
        {"no row created", 12, 77, 0, 1, 3, {{0x42, 4}, {0x43, 0x00040999}, {0x45, 0x45674545}}, 0},
        {"a negative key", 12, -8, 0, 1, 1, {{0x42, 4}, {0x43, 0x00030333}, {0x45, 0x45674545}}, 0},
        {"kinds 0", 0, 0, 0, 1, 2, {{0x45, 0x45674545}}, 0},
        {"negative kind", -3, 0, 0xFFFFFFFF, 1, 2, {{0x3E, 0xFFFFFFFD}, {0x42, 5}, {0x45, 0x45674545}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        callLog.calls.clear();
        vars.clear();
        SetUpRecord(c.kindA, c.kindB, true, true);
        Returns<ADDR(RosterMember0Index)>(c.row0);
        Returns<ADDR(RosterMember1Index)>(c.row1);
        Returns<ADDR(ForwardKindA)>(c.kindClass);
        Returns<ADDR(GlobalByte0Get)>(3);
        // Save mode 1 alone: the rows and variables are the doubles'; the game id is set already.
        CallChanging(NewGameApply_routine, {}, {At32(kIdent + 4, 1)});
        EXPECT_EQ(vars, c.vars);
        EXPECT_EQ(CallsTo(ADDR(RosterMemberCreate)).size(), c.created);
        EXPECT_EQ(CallsTo(ADDR(RosterModeEvaluate)).size(), c.created ? 1u : 0u);
        EXPECT_TRUE(CallsTo(ADDR(TextCopyByIdVeneer)).empty()) << "names given";
    }
}

TEST_F(NewGameTest, CreatedRowsCarryTheirPlaceNameAndVariables) {
    SetUpRecord(-0x185, -8, false, true); // kinds are signed: each callee gets the whole negative word
    Returns<ADDR(RosterMember0Index)>(0xFFFFFFFF);
    Returns<ADDR(RosterMember1Index)>(0xFFFFFFFF);
    Returns<ADDR(ForwardKindA)>(2);
    Returns<ADDR(GlobalByte0Get)>(0);
    const u32 oldMode = Peek32(kIdent + 4);
    Call(NewGameApply_routine, {});
    // Only the empty first name gets the default text, through the stack buffer, cut at 10 bytes.
    ASSERT_EQ(CallsTo(ADDR(TextCopyByIdVeneer)).size(), 1u);
    const u32 buffer = CallsTo(ADDR(TextCopyByIdVeneer))[0].r0;
    ExpectCallList({{ADDR(TextCopyByIdVeneer), {buffer, kTextA}},
                    {ADDR(TextCopyUnescapeBounded), {kSetUp + 8, buffer, 10}},
                    {ADDR(RosterMember0Index), {}},
                    {ADDR(RosterMemberCreate), {0, 0xFFFFFE7B, 214, kSetUp + 8}},
                    {ADDR(RosterMember0Ptr), {}},
                    {ADDR(GameVarSet), {0, 0x3E, 0xFFFFFE7B}},
                    {ADDR(GameVarWriteBytes), {0x3F, kRowA + 58, 10}},
                    {ADDR(KindRecordEvaluate), {kRowA, 5, 0}},
                    {ADDR(MemberCellAddForKind), {kRowA}},
                    {ADDR(RosterMember1Index), {}},
                    {ADDR(RosterMemberCreate), {1, 0xFFFFFFF8, 215, kSetUp + 28}},
                    {ADDR(RosterMember1Ptr), {}},
                    {ADDR(GameVarSet), {0, 0x40, 0xFFFFFFF8}},
                    {ADDR(GameVarWriteBytes), {0x41, kRowB + 58, 10}},
                    {ADDR(KindRecordEvaluate), {kRowB, 5, 0}},
                    {ADDR(MemberCellAddForKind), {kRowB}},
                    {ADDR(RosterModeEvaluate), {}},
                    {ADDR(ForwardKindA), {0xFFFFFE7B}},
                    {ADDR(GameVarSet), {0, 0x42, 5}},
                    {ADDR(GameVarSet), {0, 0x43, 0x00030333}},
                    {ADDR(GameVarSet), {0, 0x45, 0x45674545}},
                    {ADDR(DebugFormat256), {kFormat, oldMode, 1}},
                    {ADDR(GlobalByte0Get), {}},
                    {ADDR(WindowScreenFlagSetBoth), {2}}}); // mode byte 0
    EXPECT_EQ(Peek32(kIdent + 4), 1u) << "save mode 1";
    // The second name empty: its own default text into its own buffer.
    SetUpRecord(12, 40, true, false);
    callLog.calls.clear();
    Call(NewGameApply_routine, {});
    ASSERT_EQ(CallsTo(ADDR(TextCopyByIdVeneer)).size(), 1u);
    const u32 bufferB = CallsTo(ADDR(TextCopyByIdVeneer))[0].r0;
    ExpectCallsTo(TextCopyByIdVeneer_routine, {{bufferB, kTextB}});
    ExpectCallsTo(TextCopyUnescapeBounded_routine, {{kSetUp + 28, bufferB, 10}});
}

TEST_F(NewGameTest, GameIdIsDrawnOnceAndWindowFlagFollowsTheMode) {
    // The generator: state * 109 + 1021 in 16 bits, the first draw high.
    u32 s = 0x4321;
    s = (s * 109 + 1021) & 0xFFFF;
    const u32 hi = s;
    s = (s * 109 + 1021) & 0xFFFF;
    const u32 want = hi << 16 | s;
    Plant32(kIdent, 0xFFFFFFFF);
    struct Case {
        u32 mode, var42, flag;
    } cases[] = {{0, 5, 2}, {1, 0, 2}, {2, 5, 1}, {5, 4, 0}};
    bool first = true;
    for (const Case& c : cases) {
        callLog.calls.clear();
        SetUpRecord(0, 0, true, true);
        Returns<ADDR(RosterMember0Index)>(0);
        Returns<ADDR(RosterMember1Index)>(0);
        Returns<ADDR(GlobalByte0Get)>(c.mode);
        Returns<ADDR(GameVarGet)>(c.var42);
        Plant32(kIdent + 4, 7);
        // The id drawn once (the generator's state word moves on), then kept.
        CallChanging(NewGameApply_routine, {},
                     first ? std::vector<ChangedBytes>{At32(kIdent + 4, 1), At32(kIdent, want), At16(kRandomState, s)}
                           : std::vector<ChangedBytes>{At32(kIdent + 4, 1)});
        ASSERT_FALSE(CallsTo(ADDR(WindowScreenFlagSetBoth)).empty());
        EXPECT_EQ(CallsTo(ADDR(WindowScreenFlagSetBoth))[0].r0, c.flag) << c.mode;
        // (context 0, the window rule's variable) asked only past modes 0 and 1.
        std::vector<ArgList> asked;
        if (c.mode > 1) asked.push_back({0, 0x42});
        ExpectCallsTo(ADDR(GameVarGet), asked);
        first = false;
    }
    callLog.calls.clear();
    Plant32(kIdent + 4, 7);
    CallChanging(NewGameSetUp_routine, {}, {At32(kIdent + 4, 1)}); // the apply's save mode; the id is kept
    ASSERT_EQ(CallsTo(ADDR(GameModulesClear)).size(), 1u);
    EXPECT_EQ(CallOrder()[0], ADDR(GameModulesClear)) << "every module is cleared first";
}

TEST_F(NewGameTest, MemberFromTemplateFillsTheMember) {
    // The bytes beside the template's byte fields and behind its list halfword
    // are not 0, so a field read a size too wide shows.
    struct Case {
        s16 kind, word10;
        u16 list;
        u8 arg, listKind;
        u32 listRoutine;
        u16 member4; // the member's own halfword, signed for the bit set
    } cases[] = {{0x123, 0x0300, 0x33, 9, 0, ADDR(DefSlotsFromIds), 0x0456}, // a second word with a 0 low byte
                 {-0x7EDD, 0, 0x3300, 0x89, 0x81, ADDR(DefSlotsMerge), 0x8456},
                 {0x123, -2, 0, 9, 0, 0, 0x0456}};
    for (const Case& c : cases) {
        callLog.calls.clear();
        const u32 t = kTemplates;
        Fill(t, 20, 0);
        Put16(t + 0, static_cast<u16>(c.kind)), Put8(t + 2, c.arg), Put8(t + 3, 0xC7), Put16(t + 4, c.list);
        Put16(t + 6, 0x5A5A), Put8(t + 12, c.listKind), Put8(t + 13, 0xB3);
        Put16(t + 14, static_cast<u16>(-0x185)), Put16(t + 16, 0x2222), Put16(t + 18, static_cast<u16>(c.word10));
        Fill(kMember, 40, 0);
        Put16(kMember + 4, c.member4), Put16(kMember + 6, 0x6B6B), Put16(kMember + 10, 0x1111);
        // The two halfwords of the template (a second word of 0 keeps the member's); the rest is the doubles'.
        CallChanging(MemberFromTemplate_routine, {3, t},
                     c.word10 ? std::vector<ChangedBytes>{At16(kMember + 8, 0x2222), At16(kMember + 10, c.word10)}
                              : std::vector<ChangedBytes>{At16(kMember + 8, 0x2222)});
        ASSERT_FALSE(CallsTo(ADDR(RosterMemberCreate)).empty());
        const fentest::Call create = CallsTo(ADDR(RosterMemberCreate))[0];
        EXPECT_EQ(create.r0, 3u);
        EXPECT_EQ(create.r1, static_cast<u32>(static_cast<s32>(c.kind)));
        EXPECT_EQ(create.r2, c.arg) << "the byte, unsigned";
        EXPECT_EQ(create.r3, 0u);
        ASSERT_FALSE(CallsTo(ADDR(KindRecordEvaluate)).empty());
        const fentest::Call eval = CallsTo(ADDR(KindRecordEvaluate))[0];
        EXPECT_EQ(eval.r0, kMember);
        EXPECT_EQ(eval.r1, static_cast<u32>(-0x185));
        EXPECT_EQ(eval.r2, c.listKind);
        EXPECT_EQ(Peek16(kMember + 8), 0x2222u);
        EXPECT_EQ(Peek16(kMember + 10), c.word10 ? static_cast<u16>(c.word10) : 0x1111u);
        ASSERT_FALSE(CallsTo(ADDR(BitSetBuildAll)).empty());
        EXPECT_EQ(CallsTo(ADDR(BitSetBuildAll))[0].r0, kMember + 20);
        EXPECT_EQ(CallsTo(ADDR(BitSetBuildAll))[0].r1, static_cast<u32>(static_cast<s16>(c.member4)));
        const size_t lists = CallsTo(ADDR(DefSlotsFromIds)).size() + CallsTo(ADDR(DefSlotsMerge)).size();
        EXPECT_EQ(lists, c.listRoutine ? 1u : 0u);
        if (c.listRoutine) {
            ASSERT_FALSE(CallsTo(c.listRoutine).empty());
            EXPECT_EQ(CallsTo(c.listRoutine)[0].r0, kMember + 34);
            EXPECT_EQ(CallsTo(c.listRoutine)[0].r1, t + 4);
        }
        // The whole sequence, each call once: the member, its slot's entry, the evaluation, the bit set
        // and the list routine the template's kind byte names.
        std::vector<CallRow> want = {
            {ADDR(RosterMemberCreate), {3, static_cast<u32>(static_cast<s32>(c.kind)), c.arg, 0}},
            {ADDR(StateBlockEntryAt), {3}},
            {ADDR(KindRecordEvaluate), {kMember, static_cast<u32>(-0x185), c.listKind}},
            {ADDR(BitSetBuildAll), {kMember + 20, static_cast<u32>(static_cast<s16>(c.member4))}}};
        if (c.listRoutine) want.push_back({c.listRoutine, {kMember + 34, t + 4}});
        ExpectCallList(want);
    }
}

TEST_F(NewGameTest, ModeMembersByGameVariables) {
    for (u32 i = 0; i < 5; i++) Plant32(0x020485AC + 4 * i, kTemplates + 0x20 * i);
    Plant32(0x020485C0, 0x5C);
    const u32 var49[] = {0x02048A74, 0x02048A78, 0x02048A7C, 0x02048A80, 0x02048AC0};
    for (u32 i = 0; i < 5; i++) Plant32(var49[i], kTemplates + 0x200 + 0x20 * i);
    Fill(kTemplates, 0x400, 0);
    // Each template names a kind of its own, so the one taken shows in the create.
    for (u32 i = 0; i < 5; i++) {
        Put16(kTemplates + 0x20 * i, 0x100 + i), Put16(kTemplates + 0x200 + 0x20 * i, 0x200 + i);
        Put8(kTemplates + 0x20 * i + 2, 0x80 + i), Put8(kTemplates + 0x200 + 0x20 * i + 2, 0x90 + i); // the byte
    }
    struct Case {
        u32 v;
        size_t placed;
    } cases[] = {{0, 1}, {3, 1}, {4, 1}, {5, 0}, {0xFFFFFFFF, 0}};
    for (const Case& c : cases) {
        callLog.calls.clear();
        Returns<ADDR(GameVar4AGet)>(c.v);
        {
            MemoryWatch watch = WatchMemory();
            Call(ModeMembersPlace_routine, {});
            watch.ExpectChanges(watch.AsLeftWithin({{kMember, kMember + 40}})); // the placed member alone
        }
        ASSERT_EQ(CallsTo(ADDR(RosterMemberCreate)).size(), c.placed) << c.v;
        // (slot, kind, the template's byte, no name).
        ExpectCallsTo(RosterMemberCreate_routine,
                      c.placed ? std::vector<ArgList>{{2, 0x100 + c.v, 0x80 + c.v, 0}} : std::vector<ArgList>{});
        ExpectCallsTo(GameVar4CForward_routine, {{c.v, 1}});
        // Slot 2's entry (the placed member's own look-up first) and its id in the cell table.
        ExpectCallsTo(StateBlockEntryAt_routine,
                      c.placed ? std::vector<ArgList>{{2}, {2}, {2}} : std::vector<ArgList>{{2}, {2}});
        ExpectCallsTo(KindByteEntryFind_routine, {{kMember, 0x5C}});
        const std::vector<u32> order = CallOrder();
        ASSERT_GE(order.size(), 5u);
        EXPECT_EQ(std::vector<u32>(order.begin(), order.begin() + 5),
                  (std::vector<u32>{ADDR(GameVar4AGet), ADDR(RosterSpecialsReset), ADDR(GameStateResetArray1),
                                    ADDR(GameVar56Forward), ADDR(GameVar4CForward)}));
        ASSERT_FALSE(CallsTo(ADDR(MemberCellsAdd)).empty());
        const fentest::Call add = CallsTo(ADDR(MemberCellsAdd))[0];
        EXPECT_EQ(add.r0, kMember);
        EXPECT_EQ(add.r1, 0x77u);
        EXPECT_EQ(add.r2, 1u);
        ExpectCallsTo(MemberCellsAdd_routine, {{kMember, 0x77, 1}}); // once
        ASSERT_FALSE(CallOrder().empty());
        EXPECT_EQ(CallOrder().back(), ADDR(RosterModeEvaluate));
    }
    // (slot, kind of the template's pool word: 0x200 + its index) of each member placed.
    struct Var49 {
        const fen::Routine& routine;
        u32 v;
        std::vector<std::pair<u32, u32>> slots;
    } more[] = {
        {ModeMembersPlace49A_routine, 1, {{3, 0x200}}}, {ModeMembersPlace49A_routine, 3, {{3, 0x201}, {4, 0x202}}},
        {ModeMembersPlace49A_routine, 4, {{3, 0x203}}}, {ModeMembersPlace49A_routine, 2, {}},
        {ModeMembersPlace49A_routine, 5, {}},           {ModeMembersPlace49B_routine, 4, {{4, 0x204}}},
        {ModeMembersPlace49B_routine, 3, {}},           {ModeMembersPlace49B_routine, 5, {}}};
    for (const Var49& c : more) {
        callLog.calls.clear();
        Returns<ADDR(GameVar49Get)>(c.v);
        {
            MemoryWatch watch = WatchMemory();
            Call(c.routine, {});
            watch.ExpectChanges(watch.AsLeftWithin({{kMember, kMember + 40}})); // the placed members alone
        }
        // (slot, kind, the template's byte, no name) of each.
        std::vector<ArgList> slots;
        for (const auto& [slot, kind] : c.slots) slots.push_back({slot, kind, kind - 0x200 + 0x90, 0});
        ExpectCallsTo(RosterMemberCreate_routine, slots);
        EXPECT_EQ(CallsTo(ADDR(RosterModeEvaluate)).size(), 1u);
    }
}

TEST_F(NewGameTest, DefaultRecordsCopy60Bytes) {
    for (u32 i = 0; i < 128; i++) Put8(kDefaults + i, i * 3);
    Plant32(0x02048790, kDefaults), Plant32(0x020487C0, kDefaults + 64);
    Fill(kMember, 64, 0xEE);
    CallChanging(DefaultRecordCopyA_routine, {kMember}, {{kMember, Bytes(kDefaults, 60)}}); // nothing past 60
    CallChanging(DefaultRecordCopyB_routine, {kMember}, {{kMember, Bytes(kDefaults + 64, 60)}});
}

#undef ADDR

} // namespace
} // namespace new_game_test
