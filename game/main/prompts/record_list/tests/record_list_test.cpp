// The record list: creation per mode, the Y and X key rules, the settle that
// keeps marks on their records, the poll and the item texts by mode.
#include "game/main/prompts/tests/prompts_fixture.h"
#include "game/main/text/tests/text_fakes.h"

namespace record_list_test {
namespace {

using namespace promptstest;

constexpr u32 kRecGlobals = kGlobals + 0x200;
constexpr u32 kRecs = 0x02140000;
constexpr u32 kWindow = 0xFFFFFFA9; // top bit set: kept as a signed byte
constexpr u32 kTemplate = 0x02141000, kFlags = 0x5A, kItemDraw = 0x02141100, kKeyHandler = 0x02141200,
              kRoutine = 0x02141300, kRoutine396 = 0x02141400, kRoutine424 = 0x02141500;

class RecordListTest : public PromptsTest {
protected:
    void SetUp() override {
        PromptsTest::SetUp();
        PlantGlobal({0x020423b4}, kRecGlobals, 12);
        Plant32(0x020423b8, kKeyHandler), Plant32(0x020423bc, 0x3C177), Plant32(0x020423c0, kRoutine);
        Plant32(0x020423c4, kTemplate), Plant32(0x020423c8, kFlags), Plant32(0x020423cc, kItemDraw);
        Plant32(0x020423d0, kRoutine396), Plant32(0x020423d4, kRoutine424);
        Fake<GameRecAt_routine.address>([](u32* r) { return kRecs + 6 * r[0]; });
        Fake<GameRecCountUsed_routine.address>([this](u32*) { return used; });
        Fake<GameStoreCountUsed_routine.address>([this](u32*) { return stored; });
        Fake<GameStateVeneerE_routine.address>([this](u32*) { return capacity; });
        Returns(MenuDCreate_routine.address, kWindow);
        Returns(MenuCursorMemoryGet_routine.address, 4);
        for (u32 a :
             {GameRecsCall_routine.address, MenuDSetSelectRoutine_routine.address,
              MenuDSetIndexRoutine_routine.address, MenuDSetTextX_routine.address, MenuDSetRightEdge_routine.address,
              G01PanelValueOpen_routine.address, G01PanelInfoOpen_routine.address, G01PanelExtraOpen_routine.address,
              G01PanelValueClose_routine.address, G01PanelInfoClose_routine.address,
              G01PanelExtraClose_routine.address, MenuDClose_routine.address, SndPlayFromIdTable_routine.address,
              MenuDConfirmEnable_routine.address, MenuDRelist_routine.address, MenuCursorMemorySet_routine.address})
            Spy(a);
        Spy(G01PanelInfoRefresh_routine.address);
        Fake<StrPrintFormatV_routine.address>([](u32* r) { return text2test::ModelPrint(r[0], r[1], r[2]); });
        Call(G01RecListMarksAlloc_routine, {});
    }
    void PutRec(u32 i, u32 flags, u32 number, s32 id) {
        Put8(kRecs + 6 * i, flags);
        Put8(kRecs + 6 * i + 1, number);
        Put16(kRecs + 6 * i + 2, 0);
        Put16(kRecs + 6 * i + 4, static_cast<u32>(id));
    }
    u32 Marks() { return Peek32(kRecGlobals + 8); }
    // Every checked call's stores at their fields' widths: the globals' words, the mark words, the list
    // record's mode and its window record's words (the cleared record shows no narrower store by its bytes).
    void CheckStoreWidths(MemoryWatch& watch) override {
        const u32 obj = Peek32(kRecGlobals + 4), marks = Marks();
        watch.ExpectFieldWidths([obj, marks](u32 a) -> u32 {
            if (a == kRecGlobals + 4 || a == kRecGlobals + 8) return 4;
            if (marks != 0 && a >= marks && a < marks + 200) return a % 4 == marks % 4 ? 4 : 0;
            if (obj == 0) return 0;
            for (u32 word : {0u, 8u, 12u, 20u, 124u, 132u})
                if (a == obj + word) return 4;
            return 0;
        });
    }
    std::vector<u32> MarkWords(u32 n) {
        std::vector<u32> out;
        for (u32 i = 0; i < n; i++) out.push_back(Peek32(Marks() + 4 * i));
        return out;
    }
    std::vector<u32> Sounds() {
        std::vector<u32> out;
        for (const auto& c : To(SndPlayFromIdTable_routine.address)) out.push_back(c.r0);
        return out;
    }
    u32 used = 0, stored = 0, capacity = 100;
    std::vector<std::vector<u8>> blocks;
    std::vector<u32> copyFlags, copyNumbers, copyMiddles, dests;
};

TEST_F(RecordListTest, CreateFillsTheListRecordAndOpensTheModesPanels) {
    used = 6;
    const struct {
        u32 mode, handlerFlag;
        std::vector<CallRow> panels; // the mode's own calls, in order
    } cases[] = {
        {3, 1, {{G01PanelValueOpen_routine.address, {0}}, {G01PanelInfoOpen_routine.address, {2}}}},
        {4,
         1,
         {{MenuDSetRightEdge_routine.address, {kWindow, 118}},
          {G01PanelValueOpen_routine.address, {0}},
          {G01PanelInfoOpen_routine.address, {0}},
          {G01PanelExtraOpen_routine.address, {0}}}},
        {0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        callLog.calls.clear();
        const u32 obj = heapTop;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(G01RecListCreate_routine, {c.mode, 0, 8, c.handlerFlag}).r0, kWindow);
        std::vector<CallRow> want = {
            {MemAlloc_routine.address, {160, 8}},
            {GameRecsCall_routine.address, {}},
            {MenuCursorMemoryGet_routine.address, {20}},
            {GameRecCountUsed_routine.address, {}},
            {MenuDCreate_routine.address,
             {kTemplate, kFlags, obj + 8, kItemDraw, c.handlerFlag ? kKeyHandler : 0u, 6, 8}},
            {MenuDSetSelectRoutine_routine.address, {kWindow, kRoutine396}},
            {MenuDSetIndexRoutine_routine.address, {kWindow, kRoutine424}},
            {MenuDSetTextX_routine.address, {kWindow, 13}},
        };
        want.insert(want.end(), c.panels.begin(), c.panels.end());
        ExpectCallList(want);
        // The window's record (its routine word at +124 stays 0); bytes 5 to 7 are the heap's.
        std::vector<u8> record(152, 0);
        record[0] = 4, record[4] = 13, record[8] = 0x77, record[9] = 0xC1,
        record[12] = 16; // +8: the pool word's low half
        for (u32 i = 0; i < 4; i++) record[116 + i] = static_cast<u8>(kRoutine >> (8 * i));
        CheckStoreWidths(watch);
        watch.ExpectChanges({At32(kRecGlobals + 4, obj),
                             {obj, std::vector<u8>(160, 0xA5)},
                             At32(obj, c.mode),
                             At8(obj + 4, kWindow),
                             {obj + 8, record}});
        callLog.calls.clear();
        CallChanging(G01RecListDestroy_routine, {}, {ZerosAt(kRecGlobals + 4, 4)});
        ExpectCallList({{G01PanelValueClose_routine.address, {}},
                        {G01PanelInfoClose_routine.address, {}},
                        {G01PanelExtraClose_routine.address, {}},
                        {MenuDClose_routine.address, {kWindow}},
                        {MemFree_routine.address, {obj}}});
        EXPECT_NE(Marks(), 0u) << "the marks outlive the list";
    }
    callLog.calls.clear();
    CallChanging(G01RecListDestroy_routine, {}, {});
    EXPECT_TRUE(callLog.calls.empty());
}

TEST_F(RecordListTest, YMarksWhatTheStorageHasRoomForOrClearsEveryMark) {
    Call(G01RecListCreate_routine, {3, 0, 8, 1});
    const s32 ids[] = {178, 5, 183, 7, 9, 0, 11};
    for (u32 i = 0; i < 7; i++) PutRec(i, 1, 0, ids[i]);
    capacity = 10;
    const struct {
        u32 stored;
        std::vector<u32> marks;
        u32 result, sound, looked; // records looked at, in order, while there is room
    } cases[] = {
        {8, {0, 1, 0, 1, 0, 0, 0}, 1, 6, 4}, // room for two: the first two storable
        {9, {0, 1, 0, 0, 0, 0, 0}, 1, 6, 2},
        {10, {0, 0, 0, 0, 0, 0, 0}, 0, 2, 0},
        {12, {0, 0, 0, 0, 0, 0, 0}, 0, 2, 0},
    };
    for (const auto& c : cases) {
        Plant32(Marks() + 4 * 49, 1), Plant32(Marks() + 4 * 3, 1);
        CallChanging(G01RecListMarkClear_routine, {}, {ZerosAt(Marks(), 200)}); // the last word too
        callLog.calls.clear();
        stored = c.stored;
        SCOPED_TRACE(c.stored);
        std::vector<ChangedBytes> marked;
        for (u32 i = 0; i < 7; i++)
            if (c.marks[i]) marked.push_back(At32(Marks() + 4 * i, 1));
        EXPECT_EQ(CallChanging(G01RecListKeyHandler_routine, {0x800}, marked), c.result);
        EXPECT_EQ(Sounds(), std::vector<u32>{c.sound});
        ExpectCallsTo(MenuDConfirmEnable_routine, {{kWindow, c.result}});
        std::vector<ArgList> looked;
        for (u32 i = 0; i < c.looked; i++) looked.push_back({i});
        ExpectCallsTo(GameRecAt_routine, looked);
    }
    // Room enough for all: every record is looked at, the last one too.
    for (u32 i = 0; i < 50; i++) PutRec(i, 1, 0, i == 49 ? 5 : 178);
    CallChanging(G01RecListMarkClear_routine, {}, {ZerosAt(Marks(), 200)});
    stored = 0;
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(G01RecListKeyHandler_routine, {0x800}, {At32(Marks() + 4 * 49, 1)}), 1u);
    std::vector<ArgList> all;
    for (u32 i = 0; i < 50; i++) all.push_back({i});
    ExpectCallsTo(GameRecAt_routine, all);
    // With any mark, Y clears them all, the last one too.
    Plant32(Marks() + 4 * 49, 1);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(G01RecListKeyHandler_routine, {0x800}, {ZerosAt(Marks(), 200)}), 1u);
    EXPECT_EQ(Sounds(), std::vector<u32>{6});
    ExpectCallsTo(MenuDConfirmEnable_routine, {{kWindow, 0}});
    // A negative id reaches the id check whole, sign-extended (the check answers alike for its halfword).
    Through(IdNotIn178_183_187_routine.address, &IdNotIn178_183_187);
    PutRec(0, 1, 0, -0x107);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(G01RecListKeyHandler_routine, {0x800}, {At32(Marks(), 1), At32(Marks() + 4 * 49, 1)}), 1u);
    std::vector<ArgList> checked = {{0xFFFFFEF9}};
    for (u32 i = 1; i < 49; i++) checked.push_back({178});
    checked.push_back({5});
    ExpectCallsTo(IdNotIn178_183_187_routine, checked);
}

TEST_F(RecordListTest, XTogglesTheRecordUnderTheCursorByTheModesRule) {
    const s32 ids[] = {178, 5, 7, -0x107}; // the id is a signed halfword
    for (u32 i = 0; i < 4; i++) PutRec(i, 1, 0, ids[i]);
    Fake<IdHasBothValues_routine.address>(
        [](u32* r) { return r[0] == 7 || r[0] == static_cast<u32>(-0x107) ? 2u : 0u; });
    capacity = 10;
    const struct {
        u32 mode, index, before, stored, others, after, sound;
        u32 keys = 0x400;
    } cases[] = {
        {3, 0, 0, 0, 0, 0, 2},  // 178 cannot be stored
        {3, 1, 1, 99, 0, 0, 6}, // unmarking is always allowed
        {3, 1, 0, 8, 1, 1, 6},  // 8 + 1 < 10
        {3, 1, 0, 9, 1, 0, 2},  // 9 + 1 reaches the capacity
        {3, 1, 2, 8, 1, 1, 6},  // a mark is its low bit: 2 is unmarked
        {4, 1, 0, 0, 0, 0, 2},  // 5 has no class
        {4, 2, 0, 99, 0, 1, 6},
        {4, 2, 1, 99, 0, 0, 6},
        {4, 2, 2, 99, 0, 1, 6},
        {4, 3, 0, 99, 0, 1, 6},
        {0, 2, 0, 0, 0, 0, 0},
        {5, 2, 0, 0, 0, 0, 0},
        // Without X nothing is toggled, nor the cursor asked.
        {3, 1, 0, 8, 1, 0, 0, 0},
        {4, 2, 0, 99, 0, 0, 0, 0x3FF},
        {4, 2, 1, 99, 0, 1, 0, 0x800},
    };
    for (auto c : cases) {
        Call(G01RecListCreate_routine, {c.mode, 0, 8, 1});
        Call(G01RecListMarkClear_routine, {});
        Plant32(Marks() + 4 * c.index, c.before);
        for (u32 i = 0; i < c.others; i++) Plant32(Marks() + 4 * (40 + i), 1);
        stored = c.stored;
        Returns(MenuDCursorIndexGet_routine.address, c.index);
        callLog.calls.clear();
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.index << " " << c.stored << " keys " << c.keys);
        const u32 result = CallChanging(G01RecListKeyHandler_routine, {c.keys},
                                        c.after == c.before ? std::vector<ChangedBytes>{}
                                                            : std::vector{At32(Marks() + 4 * c.index, c.after)});
        EXPECT_EQ(result, c.sound == 6 ? 1u : 0u);
        EXPECT_EQ(Sounds(), c.sound ? std::vector<u32>{c.sound} : std::vector<u32>{});
        ExpectCallsTo(MenuDConfirmEnable_routine, {{kWindow, (c.after & 1) || c.others ? 1u : 0u}});
        ExpectCallsTo(MenuDCursorIndexGet_routine,
                      (c.keys & 0x400) ? std::vector<ArgList>{{kWindow}} : std::vector<ArgList>{});
        // The record under the cursor, and in mode 4 its id (sign-extended) for the class check.
        const bool toggles = (c.keys & 0x400) != 0 && (c.mode == 3 || c.mode == 4);
        ExpectCallsTo(GameRecAt_routine, toggles ? std::vector<ArgList>{{c.index}} : std::vector<ArgList>{});
        ExpectCallsTo(IdHasBothValues_routine, toggles && c.mode == 4
                                                   ? std::vector<ArgList>{{static_cast<u32>(ids[c.index])}}
                                                   : std::vector<ArgList>{});
        Call(G01RecListDestroy_routine, {});
    }
    // A negative id reaches the id check as the whole sign-extended word (the check answers alike for
    // its halfword, so only its call shows it).
    Through(IdNotIn178_183_187_routine.address, &IdNotIn178_183_187);
    Call(G01RecListCreate_routine, {3, 0, 8, 1});
    Call(G01RecListMarkClear_routine, {});
    stored = 8;
    Returns(MenuDCursorIndexGet_routine.address, 3);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(G01RecListKeyHandler_routine, {0x400}, {At32(Marks() + 4 * 3, 1)}), 1u);
    ExpectCallsTo(IdNotIn178_183_187_routine, {{0xFFFFFEF9}});
    Call(G01RecListDestroy_routine, {});
    // The capacity is compared signed: one below 0 leaves no room for a mark.
    capacity = 0xFFFFFFFF;
    Call(G01RecListCreate_routine, {3, 0, 8, 1});
    Call(G01RecListMarkClear_routine, {});
    stored = 0;
    Returns(MenuDCursorIndexGet_routine.address, 1);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(G01RecListKeyHandler_routine, {0x400}, {}), 0u);
    EXPECT_EQ(Sounds(), std::vector<u32>{2});
    Call(G01RecListDestroy_routine, {});
}

// The forwarders continue in their literal words' routines with the list window (a signed byte) in r0 and
// r1 to r3 as they came; the position clear stores one halfword and nothing beside it.
TEST_F(RecordListTest, ForwardersAndThePositionClear) {
    constexpr u32 kTargetA = 0x02142000, kTargetB = 0x02142100, kPosition = 0x02142200;
    Call(G01RecListCreate_routine, {3, 0, 8, 1});
    Plant32(0x0204275c, kTargetA), Plant32(0x02042af4, kTargetB);
    Returns(kTargetA, 0x66);
    Returns(kTargetB, 0x77);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(G01RecListForwardA_routine, {1, 2, 3, 4}, {}), 0x66u);
    EXPECT_EQ(CallChanging(G01RecListForwardB_routine, {5, 6, 7, 8}, {}), 0x77u);
    ExpectCallList({{kTargetA, {kWindow, 2, 3, 4}}, {kTargetB, {kWindow, 6, 7, 8}}});
    Plant32(0x02042740, kPosition);
    Plant32(kPosition, 0xA5A5A5A5);
    CallChanging(G01RecListPositionClear_routine, {}, {ZerosAt(kPosition, 2)});
    Call(G01RecListDestroy_routine, {});
}

TEST_F(RecordListTest, MarksFollowTheirRecordsThroughASettle) {
    Call(G01RecListCreate_routine, {3, 0, 8, 1});
    for (u32 i = 0; i < 4; i++) PutRec(i, 1, 0x20 + i, static_cast<s32>(10 + i)); // numbers beside the flags
    used = 4;
    const std::vector<u32> before = {1, 0, 1, 0};
    for (u32 i = 0; i < 4; i++) Plant32(Marks() + 4 * i, before[i]);
    Plant32(Marks() + 4 * 5, 1); // beyond the old count: kept
    std::vector<u32> flagsSeen;
    // The settle drops record 0 and moves the others up one.
    Fake<GameRecsSettle_routine.address>([this, &flagsSeen](u32*) {
        for (u32 i = 0; i < 4; i++) flagsSeen.push_back(Peek8(kRecs + 6 * i));
        const std::vector<u8> moved = Bytes(kRecs + 6, 18);
        PlantBytes(kRecs, moved);
        PutRec(3, 0, 0, 0);
        used = 3;
    });
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        Call(G01RecListSettleA_routine, {});
        // The records moved up, their carried bits gone; the marks with them (the old count's words).
        const std::vector<u8> recs = {1, 0x21, 0, 0, 11, 0, 1, 0x22, 0, 0, 12, 0,
                                      1, 0x23, 0, 0, 13, 0, 0, 0,    0, 0, 0,  0};
        watch.ExpectChanges({{kRecs, recs},
                             ZerosAt(Marks(), 4),
                             At32(Marks() + 4, 1),
                             ZerosAt(Marks() + 8, 4),
                             ZerosAt(Marks() + 12, 4)});
        CheckStoreWidths(watch); // each mark put back as a whole word
    }
    EXPECT_EQ(flagsSeen, (std::vector<u32>{0x81, 0x01, 0x81, 0x01}));
    EXPECT_EQ(MarkWords(6), (std::vector<u32>{0, 1, 0, 0, 0, 1}));
    ExpectCallsTo(GameRecAt_routine, {{0}, {1}, {2}, {3}, {0}, {1}, {2}, {3}});
    ExpectCallsTo(MenuDRelist_routine, {{kWindow, 3, 8, 0}});
    EXPECT_EQ(Count(G01PanelInfoRefresh_routine.address), 1u);
    // The second entry runs the same body.
    Fake<GameRecsSettle_routine.address>([](u32*) {});
    {
        // Nothing moved: each record's flags and mark go out and come back as they were.
        MemoryWatch watch = WatchMemory();
        Call(G01RecListSettleA_at_0204262C_routine, {});
        watch.ExpectChanges({watch.Kept(kRecs, 18), watch.Kept(Marks(), 12)});
        CheckStoreWidths(watch);
    }
    EXPECT_EQ(Count(MenuDRelist_routine.address), 2u);
    EXPECT_EQ(Count(G01PanelInfoRefresh_routine.address), 2u);
    // Without a list window (-2) the settle relists nothing.
    Put8(Peek32(kRecGlobals + 4) + 4, 0xFE);
    callLog.calls.clear();
    Call(G01RecListSettleA_routine, {});
    EXPECT_EQ(Count(GameRecCountUsed_routine.address), 1u) << "the count is asked for the marks alone";
    EXPECT_EQ(Count(MenuDRelist_routine.address), 0u);
}

TEST_F(RecordListTest, PollReportsRunningCancelledOrChosen) {
    EXPECT_EQ(CallChanging(G01RecListPoll_routine, {}, {}), 0u) << "no list";
    Call(G01RecListCreate_routine, {3, 0, 8, 1});
    Put16(kRecGlobals, 0xA5A5); // both bytes of the chosen halfword are written
    Returns(MenuDIsOpen_routine.address, 1);
    Returns(MenuDSelectedIndex_routine.address, 12);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(G01RecListPoll_routine, {}, {}), 0u);
    ExpectCallList({{MenuDIsOpen_routine.address, {kWindow}},
                    {MenuDSelectedIndex_routine.address, {kWindow}},
                    {MenuCursorMemorySet_routine.address, {20, 12}}});
    Returns(MenuDIsOpen_routine.address, 0);
    Returns(MenuDSelectedItem_routine.address, kNoChoice);
    EXPECT_EQ(CallChanging(G01RecListPoll_routine, {}, {}), 2u);
    Returns(MenuDSelectedItem_routine.address, 7);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(G01RecListPoll_routine, {}, {At16(kRecGlobals, 7)}), 3u);
    ExpectCallList({{MenuDIsOpen_routine.address, {kWindow}}, {MenuDSelectedItem_routine.address, {kWindow}}});
    // The input-state query asks the list window, and only an open one.
    Returns(MenuDIsInputState_routine.address, 1);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(G01RecListMenuStateIs3_routine, {}, {}), 1u);
    ExpectCallList({{MenuDIsInputState_routine.address, {kWindow}}});
    Put8(Peek32(kRecGlobals + 4) + 4, 0xFE); // no window
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(G01RecListMenuStateIs3_routine, {}, {}), 0u);
    Call(G01RecListDestroy_routine, {});
    EXPECT_EQ(CallChanging(G01RecListMenuStateIs3_routine, {}, {}), 0u) << "no list";
    ExpectCallsTo(MenuDIsInputState_routine, {});
    // The mark lookups.
    Call(G01RecListMarkClear_routine, {});
    Plant32(Marks() + 4 * 10, 1), Plant32(Marks() + 4 * 49, 0x00030003);
    const struct {
        u32 start, next;
    } cases[] = {{0, 10}, {10, 10}, {11, 49}, {49, 49}, {50, kNoChoice}, {1000, kNoChoice}};
    for (auto c : cases) EXPECT_EQ(CallChanging(G01RecListMarkNext_routine, {c.start}, {}), c.next) << c.start;
    EXPECT_EQ(CallChanging(G01RecListMarkCount_routine, {}, {}), 2u);
    EXPECT_EQ(CallChanging(G01RecListMarkGet_routine, {49}, {}), 0x00030003u) << "the whole word";
    // A new mark array: 50 words, cleared.
    const u32 marks = heapTop;
    callLog.calls.clear();
    CallChanging(G01RecListMarksAlloc_routine, {}, {At32(kRecGlobals + 8, marks), ZerosAt(marks, 200)});
    ExpectCallsTo(MemAlloc_routine, {{200, 8}});
    // Freed again: the block handed back, its word cleared.
    callLog.calls.clear();
    CallChanging(G01RecListMarksFree_routine, {}, {At32(kRecGlobals + 8, 0)});
    ExpectCallsTo(MemFree_routine, {{marks}});
}

TEST_F(RecordListTest, ItemTextsFollowTheMode) {
    // The formatters write "A" or "B"; the list's formats are planted texts
    // that the game's formatted print expands.
    Fake<GameRecFormatNameA_routine.address>([this](u32* r) {
        PlantString(r[0], "A");
        dests.push_back(r[0]);
        blocks.push_back(r[2] ? Bytes(r[2], 9) : std::vector<u8>{});
        copyFlags.push_back(Peek8(r[1]));
        copyNumbers.push_back(Peek8(r[1] + 1));
        copyMiddles.push_back(Peek16(r[1] + 2));
    });
    Fake<GameRecFormatNameB_routine.address>([this](u32* r) {
        PlantString(r[0], "B");
        dests.push_back(r[0]);
        blocks.push_back(r[2] ? Bytes(r[2], 9) : std::vector<u8>{});
        copyFlags.push_back(Peek8(r[1]));
        copyNumbers.push_back(Peek8(r[1] + 1));
        copyMiddles.push_back(Peek16(r[1] + 2));
    });
    const u32 formats = 0x02142000;
    const char* texts[] = {"<%d %s>", "<%s>", "[%d %s]", "[%s]", "(%s)"};
    const u32 pools[] = {0x02042a6c, 0x02042a70, 0x02042a74, 0x02042a78, 0x02042a80};
    for (u32 i = 0; i < 5; i++) {
        PlantString(formats + 16 * i, texts[i]);
        Plant32(pools[i], formats + 16 * i);
    }
    Plant32(0x02042a7c, 10);
    Fake<IdHasBothValues_routine.address>(
        [](u32* r) { return r[0] == 5 || r[0] == static_cast<u32>(-0x105) ? 0u : 1u; });
    Returns(GameRecValueUsableB_routine.address, 4);
    Through(IdNotIn178_183_187_routine.address, &IdNotIn178_183_187);
    Through(IdIn119To136_routine.address, &IdIn119To136);
    enum : u32 { kNone, kNotIn, kIn119 };
    const struct {
        u32 mode;
        s32 id;
        u32 number, mark, slot;
        const char* text;
        u32 copyFlag;
        u32 idTest; // which id test is asked about the record's id, if any
    } cases[] = {
        {0, 7, 3, 1, 0, "A", 9, kNone},
        {1, 7, 3, 0, 0, "A", 1, kNone},
        {7, 7, 0, 0, 0, "A", 1, kNone},
        {3, 7, 0, 0, 0, "<A>", 1, kNotIn},
        {3, 178, 0, 0, 0, "[B]", 1, kNotIn},
        {3, 178, 2, 1, 0, "<2 A>", 1, kNone},
        {3, 7, 0x85, 0, 0, "<133 A>", 1, kNotIn}, // the number is an unsigned byte
        {4, 5, 0, 0, 0, "[B]", 9, kNone},
        {4, 8, 0, 0, 6, "<A>", 3, kNone},
        {4, 8, 4, 0, 7, "[4 B]", 3, kNone},
        {4, -0x105, 0, 0, 0, "[B]", 9, kNone}, // a negative id past a byte
        {5, 120, 0, 0, 0, "A", 1, kIn119},
        {5, 8, 0, 0, 0, "(B)", 1, kIn119},
        {5, 0x178, 0x44, 0, 0, "(B)", 1, kIn119}, // an id whose low byte alone is in the range
        // Negative ids reach the id tests sign-extended.
        {3, -0x105, 0, 0, 0, "<A>", 1, kNotIn},
        {5, -0x105, 0, 0, 0, "(B)", 1, kIn119},
    };
    for (auto c : cases) {
        Call(G01RecListCreate_routine, {c.mode, 0, 8, 1});
        PutRec(2, 9, c.number, c.id);
        Put16(kRecs + 12 + 2, 0x9A5C); // the record's middle halfword, both bytes set
        Plant32(Marks() + 8, c.mark);
        Returns(GameSlotWordGet_routine.address, c.slot);
        blocks.clear(), copyFlags.clear(), copyNumbers.clear(), copyMiddles.clear(), dests.clear();
        callLog.calls.clear();
        const u32 flag = kScratch + 0x300;
        Plant32(flag, 0x55);
        PlantDistinct(kScratch, 8, c.mode);
        // The caller's text and its mark word; the record itself is not written.
        const std::string text = c.text;
        std::vector<u8> bytes(text.begin(), text.end());
        bytes.push_back(0);
        EXPECT_EQ(
            CallChanging(G01RecListItemDraw_routine, {kScratch, 2, flag}, {{kScratch, bytes}, At32(flag, c.mark)}),
            kScratch)
            << c.mode << " " << c.id;
        ASSERT_EQ(copyFlags.size(), 1u);
        EXPECT_EQ(copyFlags[0], c.copyFlag) << c.mode << " " << c.id;
        EXPECT_EQ(copyNumbers.at(0), c.number) << "the copy's number beside its flags";
        EXPECT_EQ(copyMiddles.at(0), 0x9A5Cu) << "the copy's middle halfword whole";
        // Straight into the caller's text unless a format wraps the name.
        EXPECT_EQ(dests[0] == kScratch, std::string(c.text).size() == 1) << c.mode << " " << c.id;
        EXPECT_EQ(Peek8(kRecs + 12), 9u) << "the record itself is not written";
        // Mode 3 asks about an unmarked record's id, mode 5 about every id: the record's s16 whole.
        const std::vector<fentest::ArgList> asked{{static_cast<u32>(c.id)}};
        ExpectCallsTo(IdNotIn178_183_187_routine, c.idTest == kNotIn ? asked : std::vector<fentest::ArgList>{});
        ExpectCallsTo(IdIn119To136_routine, c.idTest == kIn119 ? asked : std::vector<fentest::ArgList>{});
        if (c.mode == 4 && c.id == 8) {
            ASSERT_EQ(blocks[0].size(), 9u);
            EXPECT_EQ(blocks[0][0], 3u);
            EXPECT_EQ(blocks[0][4], 0u);
            EXPECT_EQ(blocks[0][6] | blocks[0][7] << 8, 106);
            EXPECT_EQ(blocks[0][8], 1u);
            // The value tested is that of the record copy the name is formatted from.
            const auto tests = CallsTo(GameRecValueUsableB_routine.address);
            const auto names =
                CallsTo((c.slot == 6 ? GameRecFormatNameA_routine : GameRecFormatNameB_routine).address);
            ASSERT_FALSE(tests.empty());
            ASSERT_FALSE(names.empty());
            EXPECT_EQ(tests.back().r0, names.back().r1);
        }
        if (c.mode == 0 || (c.mode == 4 && c.id != 8)) {
            EXPECT_TRUE(blocks[0].empty()) << "no parameter block";
        }
        // The other modes' block: word 0, byte 4 (5 in mode 5), byte 8 = 1.
        if (c.mode != 0 && c.mode != 4) {
            ASSERT_EQ(blocks[0].size(), 9u);
            EXPECT_EQ(blocks[0][0] | blocks[0][1] << 8 | blocks[0][2] << 16 | blocks[0][3] << 24, 0);
            EXPECT_EQ(blocks[0][4], c.mode == 5 ? 5u : 0u);
            EXPECT_EQ(blocks[0][8], 1u);
        }
        Call(G01RecListDestroy_routine, {});
    }
}

} // namespace
} // namespace record_list_test
