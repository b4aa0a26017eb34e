// The conversation screen's state entry: each text state's trace, menu
// close, follow-up, flag, name and print (and the waiting state 35 of the
// five that wait); the opening state; the reports to overlay 11 with their
// follow-ups from the real held records and stored list and the marks
// cleared; the kind-B menus and their per-line bytes; the list states; the
// item window; and the states that only store their number.
#include <string>
#include <vector>

#include "game/overlays/ov27/tests/conversation_fixture.h"

namespace states_test {
namespace {
using namespace ov27test;

constexpr u32 kKeep = 0x5A5A5A5A; // words +0 and +4 before a call

class Ov27StatesTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        box = Call(TextBoxCreate_routine, {0}).r0;
        Put8(kBlock + kBkTextBox, box);
        ForgetCalls();
    }
    // A live kind-B menu in the block.
    u32 Menu() {
        const u32 id = Call(MenuBCreate_routine, {0, 0, 0, 0}).r0;
        Put8(kBlock + kBkMenu, id);
        ForgetCalls();
        return id;
    }
    u32 box = 0;
};

TEST_F(Ov27StatesTest, TextStatesPrintAndRecordWhatFollows) {
    // state, trace word, closes the menu, word +4 after (kKeep: unchanged),
    // word +0 after (the state or 35), flag, the print's flags and text id, named.
    struct Row {
        u32 state, trace;
        bool closes;
        u32 next, stateAfter, flag, flags, text;
        bool named;
    } rows[] = {
        {2, 0x0238B938, true, 1, 2, 0, 24, 1240, false},
        {3, 0x0238B93C, true, 4, 3, 1, kBase, kBase + 165, false},
        {5, 0x0238B944, true, 1, 5, 0, 24, 805, false},
        {6, 0x0238B948, true, 1, 6, 0, 24, WordOf(0x0238B94C), false},
        {7, 0x0238B950, true, 1, 7, 0, 24, WordOf(0x0238B954), false},
        {8, 0x0238B958, true, 1, 8, 0, kBase, kBase + 171, false},
        {9, 0x0238B95C, true, 14, 9, 0, 24, WordOf(0x0238B964), true},
        {10, 0x0238B968, true, 14, 10, 0, 24, 809, false},
        {11, 0x0238B970, true, 13, 11, 0, kBase, kBase + 172, false},
        {12, 0x0238B974, false, 14, 12, 0, kBase, kBase + 181, false},
        {18, 0x0238B9B0, false, 39, 35, 0, 8, WordOf(0x0238B9B4), true},
        {19, 0x0238B9B8, false, 38, 35, 0, 8, 1224, true},
        {23, 0x0238B9E0, true, 24, 23, 0, 1048, WordOf(0x0238B9E4), false},
        {29, 0x0238BA00, false, 37, 35, 0, 8, 1235, true},
        {30, 0x0238BA08, false, 36, 35, 0, 8, WordOf(0x0238BA0C), true},
        {40, 0x0238BA1C, false, 41, 35, 0, 8, WordOf(0x0238BA20), false},
        {42, 0x0238BA28, false, 3, 42, 1, kBase, kBase + 196, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        FreshBlock();
        Put8(kBlock + kBkTextBox, box);
        Item(6, 44);
        const u32 menu = Menu();
        Plant32(kBlock + kBkNext, kKeep);
        Plant32(kBlock + kBkParamString0, kKeep);
        u32 atPrint = 0;
        Fake(TextBoxPrintId_routine.address, [&](u32*) { atPrint = Peek32(kBlock + kBkParamWord); });
        Enter(row.state);
        EXPECT_EQ(Traces(), std::vector<u32>{WordOf(row.trace)});
        EXPECT_EQ(Live(menu), !row.closes);
        EXPECT_EQ(Peek8(kBlock + kBkMenu), row.closes ? kNoWindow : menu);
        EXPECT_EQ(Peek32(kBlock + kBkNext), row.next);
        EXPECT_EQ(Peek32(kBlock + kBkState), row.stateAfter);
        EXPECT_EQ(Peek8(kBlock + kBkFlag), row.flag);
        const auto print = Calls(TextBoxPrintId_routine.address);
        ASSERT_EQ(print.size(), 1u);
        EXPECT_EQ(print[0].r0, box);
        EXPECT_EQ(print[0].r1, row.flags);
        EXPECT_EQ(print[0].r2, row.text);
        EXPECT_EQ(print[0].r3, kBlock + kBkParams);
        EXPECT_EQ(atPrint, 115u) << "the screen's value as word +0";
        if (row.named) {
            EXPECT_EQ(String(kBlock + kBkName), "A44x6");
            EXPECT_EQ(Calls(GameRecFormatNameA_routine.address).at(0).r2, WordOf(0x0238B960));
            EXPECT_EQ(Peek32(kBlock + kBkParamString0), kBlock + kBkName);
        } else {
            EXPECT_EQ(Peek32(kBlock + kBkParamString0), kKeep);
        }
    }
}

TEST_F(Ov27StatesTest, TheFirstTextStatesAlsoClearMarksOrTheListPosition) {
    // State 1: both mark arrays cleared before its menu closes; state 22: the
    // storage list's remembered position.
    UseRecordMarks();
    const u32 menu = Menu();
    Plant32(kBlock + kBkNext, kKeep);
    Enter(1);
    EXPECT_EQ(Bytes(RecMarks(), 200), std::vector<u8>(200, 0));
    EXPECT_EQ(Bytes(kStorageMarks, 1000), std::vector<u8>(1000, 0));
    EXPECT_FALSE(Live(menu));
    EXPECT_EQ(Peek32(kBlock + kBkNext), kKeep);
    EXPECT_EQ(Peek32(kBlock + kBkState), 1u);
    EXPECT_EQ(Peek8(kBlock + kBkFlag), 0u);
    ExpectCallsTo(TextBoxPrintId_routine.address, {{box, 8, WordOf(0x0238B924), kBlock + kBkParams}});
    Put16(kStorageGlobals + prompts::kG01Position, 0x1234);
    const u32 again = Menu();
    Enter(22);
    EXPECT_EQ(Peek16(kStorageGlobals + prompts::kG01Position), 0u);
    EXPECT_FALSE(Live(again));
    EXPECT_EQ(Peek32(kBlock + kBkNext), 24u);
    ExpectCallsTo(TextBoxPrintId_routine.address, {{box, 1048, WordOf(0x0238B9DC), kBlock + kBkParams}});
}

TEST_F(Ov27StatesTest, OpeningCreatesTheTextBoxAndTheDescriptor) {
    Put8(kBlock + kBkTextBox, 0xA5);
    Plant32(kBlock + kBkNext, kKeep);
    Through(Rec16InitId_routine.address, &Rec16InitId);
    Through(Rec16SetEntry_routine.address, &Rec16SetEntry);
    Enter(0);
    // The descriptor: (record, id) with the screen's value, then (record, place 0).
    ExpectCallsTo(Rec16InitId_routine.address, {{kBlock + kBkDescriptor, 115}});
    ExpectCallsTo(Rec16SetEntry_routine.address, {{kBlock + kBkDescriptor, 0}});
    const auto boxes = MadeBy(TextBoxCreate_routine.address);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].r0, 0u);
    EXPECT_EQ(Peek8(kBlock + kBkTextBox), boxes[1].id);
    EXPECT_EQ(Peek8(kBlock + kBkFlag), 1u);
    EXPECT_EQ(Peek32(kBlock + kBkParamWord), 115u);
    EXPECT_EQ(Peek16(kBlock + kBkDescriptor), 115u);
    EXPECT_EQ(Peek8(kBlock + kBkDescriptor + 2), 0u);
    EXPECT_EQ(Peek32(kBlock + kBkDescriptor + 4), 10u) << "place 0";
    EXPECT_EQ(Peek32(kBlock + kBkDescriptor + 8), 20u);
    const auto print = Calls(TextBoxPrintId_routine.address);
    ASSERT_EQ(print.size(), 1u);
    EXPECT_EQ((std::vector<u32>{print[0].r0, print[0].r1, print[0].r2, print[0].r3}),
              (std::vector<u32>{boxes[1].id, 8, WordOf(0x0238B924), kBlock + kBkParams}));
    EXPECT_TRUE(Traces().empty()) << "no trace";
    EXPECT_EQ(Peek32(kBlock + kBkState), 0u);
    EXPECT_EQ(Peek32(kBlock + kBkNext), kKeep);
}

TEST_F(Ov27StatesTest, ReportsTellOverlay11AndFollowTheRecords) {
    // held records, stored entries, capacity of the stored list; word +4 after.
    struct Case {
        u32 state, held, stored, capacity, next;
        bool named;
        u32 text;
    } cases[] = {
        {20, 0, 0, 1000, 3, true, kBase + 179},    {20, 2, 1000, 1000, 1, true, kBase + 179}, // the list full
        {20, 2, 999, 1000, 12, true, kBase + 179}, {21, 0, 0, 1000, 3, false, kBase + 180},
        {21, 2, 5, 1000, 1, false, kBase + 180},   {21, 2, 1000, 1000, 1, false, kBase + 180},
        {31, 0, 0, 1000, 1, true, kBase + 188},    {31, 0, 4, 1000, 23, true, kBase + 188},
        {32, 3, 0, 1000, 1, false, kBase + 189},   {32, 3, 4, 1000, 23, false, kBase + 189},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.state << " " << c.held << " " << c.stored);
        FreshBlock();
        Put8(kBlock + kBkTextBox, box);
        Held(c.held);
        Stored(c.stored);
        storeCapacity = c.capacity;
        UseRecordMarks();
        Fill(kStorageMarks, 1000, 1);
        const u32 menu = Menu();
        Enter(c.state);
        EXPECT_EQ(Count(Ov11WorkFlagSet_routine.address), 1u);
        EXPECT_EQ(Peek32(kBlock + kBkNext), c.next);
        EXPECT_EQ(Peek32(kBlock + kBkState), c.state);
        EXPECT_EQ(Bytes(RecMarks(), 200), std::vector<u8>(200, 0));
        EXPECT_EQ(Bytes(kStorageMarks, 1000), std::vector<u8>(1000, 0));
        EXPECT_EQ(Peek8(kBlock + kBkFlag), 1u);
        EXPECT_TRUE(Live(menu)) << "no close";
        ExpectCallsTo(TextBoxPrintId_routine.address, {{box, kBase, c.text, kBlock + kBkParams}});
        EXPECT_EQ(Count(GameRecFormatNameA_routine.address), c.named ? 1u : 0u);
    }
}

TEST_F(Ov27StatesTest, MenusCarryTheirPerLineBytes) {
    constexpr u32 kTpl = WordOf(0x0238B988), kYesNoTpl = WordOf(0x0238B9C0);
    struct Case {
        u32 state, trace, id, stored;
        u32 tpl, flags;
        int lines; // 0: no record, 1: the block's bytes, 2: the word's array
        u32 linesWord, items, count;
        std::vector<u32> bytes; // the block's four bytes after
    } cases[] = {
        {15, 0x0238B980, 178, 0, kTpl, 0x213, 1, 0, WordOf(0x0238B984), 3, {3, 0, 0, 0xA5}},
        {15, 0x0238B980, 20, 0, kTpl, 0x213, 1, 0, WordOf(0x0238B984), 3, {0, 0, 0, 0xA5}},
        {15, 0x0238B980, 0, 0, kTpl, 0x213, 1, 0, WordOf(0x0238B984), 3, {3, 0, 0, 0xA5}},
        {16, 0x0238B98C, 20, 0, kTpl, 0x213, 2, WordOf(0x0238B990), WordOf(0x0238B984), 3, {0xA5, 0xA5, 0xA5, 0xA5}},
        {26, 0x0238B9F0, 20, 0, kTpl, 0x13, 0, 0, WordOf(0x0238B9F4), 3, {0xA5, 0xA5, 0xA5, 0xA5}},
        {27, 0x0238B9F0, 20, 0, kTpl, 0x213, 2, WordOf(0x0238B9F8), WordOf(0x0238B9F4), 3, {0xA5, 0xA5, 0xA5, 0xA5}},
        {34, 0x0238B928, 20, 0, 0, WordOf(0x0238B930), 1, 0, WordOf(0x0238B92C), 4, {0, 3, 0, 0}}, // store empty
        {34, 0x0238B928, 20, 2, 0, WordOf(0x0238B930), 1, 0, WordOf(0x0238B92C), 4, {0, 0, 0, 0}},
        {36, 0x0238BA10, 20, 0, kYesNoTpl, WordOf(0x0238B9C4), 0, 0, WordOf(0x0238B9C8), 2, {0xA5, 0xA5, 0xA5, 0xA5}},
        {37, 0x0238BA04, 20, 0, kYesNoTpl, WordOf(0x0238B9C4), 0, 0, WordOf(0x0238B9C8), 2, {0xA5, 0xA5, 0xA5, 0xA5}},
        {38, 0x0238B9CC, 20, 0, kYesNoTpl, WordOf(0x0238B9C4), 0, 0, WordOf(0x0238B9C8), 2, {0xA5, 0xA5, 0xA5, 0xA5}},
        {39, 0x0238B9BC, 20, 0, kYesNoTpl, WordOf(0x0238B9C4), 0, 0, WordOf(0x0238B9C8), 2, {0xA5, 0xA5, 0xA5, 0xA5}},
        {41, 0x0238BA24, 20, 0, kYesNoTpl, WordOf(0x0238B9C4), 0, 0, WordOf(0x0238B9C8), 2, {0xA5, 0xA5, 0xA5, 0xA5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.state << " id " << c.id << " stored " << c.stored);
        FreshBlock();
        Put8(kBlock + kBkTextBox, box);
        Item(1, c.id);
        Stored(c.stored);
        const u32 old = Menu();
        Plant32(kBlock + kBkNext, kKeep);
        std::vector<u32> atCreate; // the record's word +96
        Fake(MenuBCreate_routine.address, [&](u32* r) {
            atCreate = {r[2] != 0 ? Peek32(r[2] + 96) : 0};
            return 0x44u;
        });
        Enter(c.state);
        const auto made = Calls(MenuBCreate_routine.address);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].r0, c.tpl);
        EXPECT_EQ(made[0].r1, c.flags);
        EXPECT_EQ(made[0].r3, c.items);
        EXPECT_EQ(made[0].stack[0], c.count);
        if (c.lines == 0) {
            EXPECT_EQ(made[0].r2, 0u);
        } else {
            EXPECT_NE(made[0].r2, 0u);
            EXPECT_EQ(atCreate.at(0), c.lines == 1 ? kBlock + kBkLineBytes : c.linesWord);
        }
        EXPECT_EQ(Bytes(kBlock + kBkLineBytes, 4), std::vector<u8>(c.bytes.begin(), c.bytes.end()));
        EXPECT_EQ(Peek8(kBlock + kBkMenu), 0x44u);
        EXPECT_TRUE(Live(old)) << "the menu states open without closing";
        EXPECT_EQ(Traces(), std::vector<u32>{WordOf(c.trace)});
        EXPECT_EQ(Peek32(kBlock + kBkState), c.state);
        EXPECT_EQ(Peek32(kBlock + kBkNext), kKeep);
        UseWindowModel();
    }
}

TEST_F(Ov27StatesTest, ListStatesStepTheTextBoxAndOpenTheirList) {
    Held(2);
    // 13 and 14: the record list in mode 3, 13 with its choice cleared.
    for (u32 state : {13u, 14u}) {
        SCOPED_TRACE(state);
        UseRecordMarks();
        Put16(kRecListGlobals + prompts::kRecListChosen, 0x1207); // the whole halfword cleared, not its low byte
        Enter(state);
        EXPECT_EQ(CallOrder().at(1), TextBoxStepC_routine.address) << "after the trace";
        EXPECT_EQ(IdsTo(TextBoxStepA_routine.address), std::vector<u32>{box});
        const u32 list = Peek32(kRecListGlobals + prompts::kRecListObject);
        ASSERT_NE(list, 0u);
        EXPECT_EQ(Peek32(list + prompts::kRecListMode), 3u);
        EXPECT_EQ(Peek8(kBlock + kBkRecordList), MadeBy(MenuDCreate_routine.address).back().id);
        EXPECT_EQ(Peek16(kRecListGlobals + prompts::kRecListChosen), state == 13 ? 0u : 0x1207u);
        Call(G01RecListDestroy_routine, {});
        ForgetCalls();
    }
    // 24: the boxes stepped, then 45; 25 and 45: the storage list in mode 4.
    Plant32(kBlock + kBkNext, kKeep);
    Enter(24);
    EXPECT_EQ(Peek32(kBlock + kBkNext), 45u);
    EXPECT_EQ(IdsTo(TextBoxStepC_routine.address), std::vector<u32>{box});
    for (u32 state : {25u, 45u}) {
        SCOPED_TRACE(state);
        ForgetCalls();
        Put8(kBlock + kBkStorage, 0);
        Enter(state);
        const auto made = Calls(G01WorkCreate_routine.address);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].r0, 4u);
        EXPECT_EQ(made[0].r2, 8u);
        EXPECT_EQ(Peek8(kBlock + kBkStorage), kStorageWindow);
        EXPECT_EQ(Count(TextBoxStepC_routine.address), state == 25 ? 1u : 0u);
        EXPECT_EQ(Traces().size(), state == 25 ? 1u : 0u);
    }
}

TEST_F(Ov27StatesTest, ItemWindowShowsTheItemsDescription) {
    struct Case {
        u32 state, count, id, textId;
    } cases[] = {
        {17, 4, 20, 20 + 10705},
        {28, 4, 20, 20 + 10705},
        {28, 9, 0xD62F, 0}, // 65536 - 10705: the text id wraps to 0
        {17, 0xFFFF, 0xFFFF, 10704},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.state << " " << c.id);
        FreshBlock();
        Put8(kBlock + kBkTextBox, box);
        Item(c.count, c.id);
        Plant32(kBlock + kBkNext, kKeep);
        std::vector<u32> format, q;
        Fake(TextTagFormat_routine.address, [&](u32* r) {
            format = {r[0], r[1], r[2], r[3], fen::StackArg(0)};
            fentest::PutGuestString(r[0], std::string(70, 'd').substr(0, r[1] - 1));
        });
        Fake(WinKindECreate_routine.address, [&](u32* r) {
            q.clear();
            for (u32 i = 0; i < 80; i += 4) q.push_back(Peek32(fen::StackArg(0) + i));
            q.insert(q.end(), {r[0], r[1], r[2], r[3], fen::StackArg(1), fen::StackArg(2)});
            return 0x66u;
        });
        Enter(c.state);
        const s32 id = static_cast<s16>(c.id);
        EXPECT_EQ(Peek32(kBlock + kBkParamWord), c.count);
        EXPECT_EQ(Peek32(kBlock + kBkParamRef0), static_cast<u32>(id));
        EXPECT_EQ(Peek32(kBlock + kBkParamValue0), c.count);
        EXPECT_EQ(Peek32(kBlock + kBkParamRef2), c.state == 17 ? c.count + 188 : 0xA5A5A5A5u);
        EXPECT_EQ(Peek32(kBlock + kBkParamValue2), c.state == 17 ? 0u : 0xA5A5A5A5u);
        EXPECT_EQ(format, (std::vector<u32>{kBlock + kBkFormatted, 64, WordOf(0x0238B99C), WordOf(0x0238B9A0),
                                            kBlock + kBkParams}));
        EXPECT_EQ(String(kBlock + kBkFormatted).size(), 63u) << "within its 64 bytes";
        EXPECT_EQ(Peek8(kBlock + kBkName), 0xA5u) << "the name after it untouched";
        std::vector<u32> expected(20, 0);
        expected[56 / 4] = kBlock + kBkFormatted;
        expected[76 / 4] = 0x60000;
        expected.insert(expected.end(), {WordOf(0x0238B9A4), WordOf(0x0238B9A8), 0, WordOf(0x0238B9AC), c.textId,
                                         kBlock + kBkParams});
        EXPECT_EQ(q, expected);
        EXPECT_EQ(Peek8(kBlock + kBkItemWindow), 0x66u);
        const auto traces = Calls(DebugFormat256_routine.address);
        ASSERT_EQ(traces.size(), c.state == 17 ? 2u : 1u);
        EXPECT_EQ(traces[0].r0, WordOf(c.state == 17 ? 0x0238B994 : 0x0238B9FC));
        if (c.state == 17) {
            EXPECT_EQ(traces[1].r0, WordOf(0x0238B998));
            EXPECT_EQ(traces[1].r1, static_cast<u32>(id)) << "the id signed";
            EXPECT_EQ(traces[1].r2, c.count);
        }
        EXPECT_EQ(Peek32(kBlock + kBkState), c.state);
        EXPECT_EQ(Peek32(kBlock + kBkNext), kKeep);
        ForgetCalls();
    }
}

TEST_F(Ov27StatesTest, QuietStatesOnlyStoreTheirNumber) {
    // Past the last state the whole word counts: 0x10005's low half names a text state, -1 reads as far past.
    for (u32 state : {4u, 33u, 35u, 43u, 44u, 46u, 200u, 0x10005u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(state);
        FreshBlock();
        fentest::MemoryWatch watch = WatchMemory();
        Enter(state);
        watch.ExpectChanges({fentest::At32(kBlock + kBkState, state)}); // the whole state word alone
        EXPECT_EQ(Traces(), state == 4 ? std::vector<u32>{WordOf(0x0238B96C)} : std::vector<u32>{});
        EXPECT_EQ(fentest::callLog.calls.size(), state == 4 ? 1u : 0u);
        ForgetCalls();
    }
}

} // namespace
} // namespace states_test
