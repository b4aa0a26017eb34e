// The info panel beside the record list: its block over the real heap, its
// step's states and requests, the entry handed to it and the redraws of
// the shown windows (real panel routines on hidden windows), the idle test,
// the three draw routines (the text formatter a model that shows its
// parameters) and the close.
#include <string>
#include <vector>

#include "game/overlays/ov20/tests/record_dialog_fixture.h"

namespace info_panel_test {
namespace {
using namespace ov20test;

constexpr u32 kTemplates[3] = {0x02208200, 0x02208210, 0x02208220};
constexpr u32 kDrawRoutines[3] = {0x0238B8CC, 0x0238BA40, 0x0238BAB4};
constexpr u32 kReq = 0x02206000, kEntryAt = 0x02206100;
constexpr u32 kHeading = 0x2000, kReqText = 0x2100, kSpecial = 444, kTitleText = 0x2200, kFixedA = 0x2300,
              kFixedB = 0x2301;
constexpr u32 kPanelShown = 3, kPanelDrawing = 2;

class Ov20InfoPanelTest : public RecordDialogTest {
protected:
    void SetUp() override {
        RecordDialogTest::SetUp();
        const u32 words[3][2] = {{0x0238B7E8, 0x0238B7EC}, {0x0238B7F0, 0x0238B7F4}, {0x0238B7F8, 0x0238B7FC}};
        for (u32 i = 0; i < 3; i++) {
            Plant32(words[i][0], kTemplates[i]);
            Plant32(words[i][1], kDrawRoutines[i]);
        }
        Plant32(0x0238BA34, kHeading);
        Plant32(0x0238BA38, kReqText);
        Plant32(0x0238BA3C, kSpecial);
        Plant32(0x0238BAB0, kTitleText);
        Plant32(0x0238BB58, kFixedA);
        Plant32(0x0238BB5C, kFixedB);
        ov29services::texts[kHeading] = "heading";
        Req(kReq, 171, 0, {{5, 2}, {6, 1}});
        Entry(kEntryAt, kReq, {{1, 1}, {0, 0}}, 2);
    }
    u32 Block() { return Peek32(kInfoPtr); }
    u32 Open() {
        EXPECT_EQ(Call(Ov20InfoOpen_routine, {kEntryAt}).r0, 1u);
        return Block();
    }
    u32 Step() { return Call(Ov20InfoStep_routine, {}).r0; }
    // A window whose content the draw routines clear.
    u32 DrawWindow() {
        const u32 id = NewWindow(windows::kPanObjectSize);
        const u32 slot = ov29services::kWindowSlots + windows::kSlotSize * id;
        Plant32(slot + windows::kSlotContentSize, 2 * 64);
        Fill(Peek32(slot + windows::kSlotContent), 2 * 64, 0x33);
        return id;
    }
};

TEST_F(Ov20InfoPanelTest, OpenTakesTheBlockWithACopyOfTheEntry) {
    Plant32(kInfoPtr, 0x0BADF00D);
    fentest::MemoryWatch watch = WatchMemory();
    const u32 b = Open();
    // Over the heap's 0xA5: the fields the open sets and the entry's copy.
    ov29services::ExpectChangesWithHeap(watch, {fentest::At32(kInfoPtr, b),
                                                {b + kIbWindows, {0xFE, 0xFE, 0xFE}},
                                                fentest::At32(b + kIbState, 0),
                                                fentest::At32(b + kIbRequest, 0),
                                                fentest::At32(b + kIbUnread8, 0xFFFFFFFF),
                                                fentest::At32(b + kIbUnread12, 0),
                                                fentest::At32(b + kIbUnread16, 0),
                                                fentest::At8(b + kIbShownFlag, 0),
                                                {b + kIbEntry, Bytes(kEntryAt, kEntryBytes)}});
    bool found = false;
    for (const auto& x : LiveBlocks())
        if (x.address == b) found = x.size == kInfoBytes && x.tag == kWorkHeapKind;
    EXPECT_TRUE(found);
    EXPECT_EQ(Bytes(b + kIbWindows, 3), (std::vector<u8>{0xFE, 0xFE, 0xFE}));
    EXPECT_EQ(Peek32(b + kIbState), 0u);
    EXPECT_EQ(Peek32(b + kIbRequest), 0u);
    EXPECT_EQ(Peek32(b + kIbUnread8), 0xFFFFFFFFu);
    EXPECT_EQ(Peek8(b + kIbShownFlag), 0u);
    EXPECT_EQ(Bytes(b + kIbEntry, kEntryBytes), Bytes(kEntryAt, kEntryBytes));
}

TEST_F(Ov20InfoPanelTest, StepMovesThroughItsStates) {
    struct Case {
        u32 state, request;
        u32 result, stateAfter, requestAfter;
    } cases[] = {
        {0, 0, 1, 1, 0}, {5, 0, 1, 1, 0},
        {1, 0, 1, 1, 0}, {1, 4, 1, 1, 4},
        {1, 8, 1, 1, 8}, {1, 5, 1, 2, 5},
        {1, 7, 1, 2, 7}, {2, 0, 1, 3, 0},
        {3, 0, 1, 4, 0}, {4, 5, 4, 4, 5},
        {6, 0, 1, 5, 0}, {7, 0, 1, 5, 0},
        {8, 0, 1, 8, 0}, {0x80000000, 1, 1, 0x80000000, 1},
    };
    const u32 b = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.request);
        Plant32(b + kIbState, c.state);
        Plant32(b + kIbRequest, c.request);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), c.result);
        std::vector<fentest::ChangedBytes> changes;
        if (c.stateAfter != c.state) changes.push_back(fentest::At32(b + kIbState, c.stateAfter));
        if (c.requestAfter != c.request) changes.push_back(fentest::At32(b + kIbRequest, c.requestAfter));
        watch.ExpectChanges(changes);
        EXPECT_EQ(Count(WinKindHOpenEx_routine.address), 0u);
    }
    // Without a block: 0, and nothing touched.
    Plant32(kInfoPtr, 0);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Step(), 0u);
    watch.ExpectUnchanged();
}

TEST_F(Ov20InfoPanelTest, AnOpenRequestOpensTheMissingWindowsInOrder) {
    for (u32 request : {1u, 2u, 3u}) {
        SCOPED_TRACE(request);
        ForgetCalls();
        const u32 b = Open();
        Plant32(b + kIbState, 1);
        Plant32(b + kIbRequest, request);
        const u32 kept = NewWindow(windows::kPanObjectSize);
        Put8(b + kIbWindows + 1, kept);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 1u);
        // In the block, the two new windows' ids and the request taken.
        watch.ExpectChangesWithin({{b, b + kInfoBytes}}, {fentest::At8(b + kIbWindows, Peek8(b + kIbWindows)),
                                                          fentest::At8(b + kIbWindows + 2, Peek8(b + kIbWindows + 2)),
                                                          fentest::At32(b + kIbRequest, 0)});
        const auto opened = CallsTo(WinKindHOpenEx_routine.address);
        ASSERT_EQ(opened.size(), 2u);
        for (u32 k = 0; k < 2; k++) {
            const u32 i = k == 0 ? 0 : 2;
            EXPECT_EQ(opened[k].r0, kTemplates[i]);
            EXPECT_EQ(opened[k].r1, kDrawRoutines[i]);
            EXPECT_EQ(opened[k].r2, b);
            EXPECT_NE(Peek8(b + kIbWindows + i), kNoWindow);
        }
        EXPECT_EQ(Peek8(b + kIbWindows + 1), kept);
        EXPECT_EQ(Peek32(b + kIbRequest), 0u);
        EXPECT_EQ(Peek32(b + kIbState), 1u);
        Call(Ov20InfoClose_routine, {});
    }
}

TEST_F(Ov20InfoPanelTest, SetEntryRequestsWindowsThenRedrawsTheEntryWindows) {
    const u32 b = Open();
    Entry(0x02206200, kReq, {{7, 7}}, 1);
    // The first entry with a flag only asks for the windows.
    fentest::MemoryWatch first = WatchMemory();
    Call(Ov20InfoSetEntry_routine, {0x02206200, 1});
    first.ExpectChanges({fentest::At32(b + kIbRequest, 1),
                         fentest::At8(b + kIbShownFlag, 1),
                         {b + kIbEntry, Bytes(0x02206200, kEntryBytes)}});
    EXPECT_EQ(Count(WinKindHSetB_routine.address), 0u);
    // Once shown, the two entry windows draw again; the fixed one does not.
    Plant32(b + kIbState, 1);
    Step();
    u32 objects[3];
    for (u32 i = 0; i < 3; i++) {
        objects[i] = ObjectOf(Peek8(b + kIbWindows + i));
        Plant32(objects[i] + windows::kPanState, kPanelShown);
    }
    Plant32(b + kIbRequest, 0);
    Call(Ov20InfoSetEntry_routine, {kEntryAt, 2});
    EXPECT_EQ(Peek32(objects[0] + windows::kPanState), kPanelDrawing);
    EXPECT_EQ(Peek32(objects[1] + windows::kPanState), kPanelDrawing);
    EXPECT_EQ(Peek32(objects[2] + windows::kPanState), kPanelShown);
    EXPECT_EQ(Peek32(b + kIbRequest), 0u);
    EXPECT_EQ(Peek8(b + kIbShownFlag), 2u);
    EXPECT_EQ(Bytes(b + kIbEntry, kEntryBytes), Bytes(kEntryAt, kEntryBytes));
    // Entry 0 with flag 0: the idle request, the copy kept.
    Call(Ov20InfoSetEntry_routine, {0, 0});
    EXPECT_EQ(Peek32(b + kIbRequest), 5u);
    EXPECT_EQ(Peek8(b + kIbShownFlag), 0u);
    EXPECT_EQ(Bytes(b + kIbEntry, kEntryBytes), Bytes(kEntryAt, kEntryBytes));
    // The idle request takes three frames; then the panel is idle.
    std::vector<u32> idle;
    for (int frame = 0; frame < 4; frame++) {
        idle.push_back(CallChanging(Ov20InfoIsIdle_routine, {}, {}));
        Step();
    }
    EXPECT_EQ(idle, (std::vector<u32>{0, 0, 0, 1}));
}

TEST_F(Ov20InfoPanelTest, RequirementsDrawOneLinePerPairCoveredOrShort) {
    UseFormatModel();
    const u32 b = Open();
    const u32 id = DrawWindow();
    const u32 T = kReqText;
    struct Case {
        const char* name;
        std::vector<std::pair<s32, s32>> pairs, held;
        std::vector<std::string> lines;
    } cases[] = {
        {"no pair", {}, {}, {}},
        {"covered exactly and short",
         {{5, 2}, {6, 3}},
         {{1, 1}, {2, 0}},
         {"F" + std::to_string(T - 2) + ":5/2/2", "F" + std::to_string(T - 1) + ":6/3/2"}},
        {"the special id keeps the number of the line before",
         {{7, 1}, {static_cast<s32>(kSpecial), 4}, {static_cast<s32>(kSpecial), 1}},
         {{0, 1}, {3, 0}, {0, 1}},
         {"F" + std::to_string(T - 2) + ":7/1/1", "F" + std::to_string(T + 1) + ":7/4/3",
          "F" + std::to_string(T) + ":7/1/1"}},
        {"special first: number 0",
         {{static_cast<s32>(kSpecial), 9}},
         {{-1, 0}},
         {"F" + std::to_string(T + 1) + ":0/9/4294967295"}},
        {"an id and a need below 0, signed: the need is covered",
         {{-3, -2}},
         {{0, 0}},
         {"F" + std::to_string(T - 2) + ":4294967293/4294967294/0"}},
        {"a need and held counts past a byte",
         {{5, 0x1A4}},
         {{0x90, 0x123}},
         {"F" + std::to_string(T - 2) + ":5/420/435"}},
        {"a stored count below 0 takes from the held records",
         {{6, 3}},
         {{2, -1}},
         {"F" + std::to_string(T - 1) + ":6/3/1"}},
    };
    Through(WindowRewind_routine.address, &WindowRewind);
    Through(ParamBlockInit_routine.address, &ParamBlockInit);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        drawn.clear();
        Req(kReq, 171, 0, c.pairs);
        Entry(b + kIbEntry, kReq, c.held, static_cast<u32>(c.pairs.size()));
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov20InfoDrawReqs_routine, {id});
        watch.ExpectChangesWithin({{b, b + kInfoBytes}, {kReq, kReq + 0x40}}, {}); // read only
        std::vector<std::string> want{"heading"};
        want.insert(want.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(drawn, want);
        // The heading from the scratch text (its string checked above), each
        // line from the frame's buffer, 12 pixels apart below the rule.
        const auto draws = CallsTo(TextDrawString_routine.address);
        ASSERT_FALSE(draws.empty());
        std::vector<fentest::ArgList> rows{{id, 8, 0, draws[0].r3}};
        std::vector<u32> ids;
        for (u32 i = 0; i < c.lines.size(); i++) {
            rows.push_back({id, 8, 24 + 12 * i, FrameBuffer(9)});
            ids.push_back(static_cast<u32>(std::stoul(c.lines[i].substr(1))));
        }
        ExpectCallsTo(TextDrawString_routine, rows);
        ExpectCallsTo(TextDrawRule_routine, {{id, 8, 16, 208, 23}});
        ExpectFormatsFromFrame(9, ids);
        ExpectCallsTo(ParamBlockInit_routine, {{FrameBlock(9)}});
        ExpectCallsTo(WindowRewind_routine, {{id}, {id}}); // the clear's, then the drawn lines'
        const u32 slot = ov29services::kWindowSlots + windows::kSlotSize * id;
        EXPECT_EQ(Bytes(Peek32(slot + windows::kSlotContent), 4), std::vector<u8>(4, 0)) << "the content cleared";
    }
}

TEST_F(Ov20InfoPanelTest, TitleAndFixedTextsDrawTheirLines) {
    UseFormatModel();
    const u32 b = Open();
    const u32 id = DrawWindow();
    Through(WindowRewind_routine.address, &WindowRewind);
    Through(ParamBlockInit_routine.address, &ParamBlockInit);
    ForgetCalls();
    fentest::MemoryWatch title = WatchMemory();
    Call(Ov20InfoDrawTitle_routine, {id});
    ExpectCallsTo(WindowRewind_routine, {{id}, {id}});                         // the clear's, then the drawn line's
    title.ExpectChangesWithin({{b, b + kInfoBytes}, {kReq, kReq + 0x40}}, {}); // read only
    EXPECT_EQ(drawn, std::vector<std::string>{"F" + std::to_string(kTitleText) + ":171/0/0"});
    ExpectCallsTo(TextDrawString_routine, {{id, 8, 2, FrameBuffer(3)}});
    ExpectFormatsFromFrame(3, {kTitleText});
    ExpectCallsTo(ParamBlockInit_routine, {{FrameBlock(3)}});
    drawn.clear();
    ForgetCalls();
    fentest::MemoryWatch fixed = WatchMemory();
    Call(Ov20InfoDrawFixed_routine, {id});
    ExpectCallsTo(WindowRewind_routine, {{id}, {id}});
    fixed.ExpectChangesWithin({{b, b + kInfoBytes}}, {});
    EXPECT_EQ(drawn, (std::vector<std::string>{"F" + std::to_string(kFixedA) + ":0/0/0",
                                               "F" + std::to_string(kFixedB) + ":0/0/0"}));
    ExpectCallsTo(TextDrawString_routine, {{id, 8, 0, FrameBuffer(3)}, {id, 8, 24, FrameBuffer(3)}});
    ExpectCallsTo(TextDrawRule_routine, {{id, 8, 16, 208, 23}});
    ExpectFormatsFromFrame(3, {kFixedA, kFixedB});
    ExpectCallsTo(ParamBlockInit_routine, {{FrameBlock(3)}});
}

TEST_F(Ov20InfoPanelTest, CloseTakesTheWindowsDownAndFreesTheBlock) {
    const u32 b = Open();
    Plant32(b + kIbState, 1);
    Plant32(b + kIbRequest, 1);
    Step();
    Put8(b + kIbWindows + 1, kNoWindow);
    const u32 first = Peek8(b + kIbWindows), third = Peek8(b + kIbWindows + 2);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov20InfoClose_routine, {});
    EXPECT_TRUE(WindowClosed(first));
    EXPECT_TRUE(WindowClosed(third));
    // The ids of the windows taken down, before the block goes.
    ov29services::ExpectChangesWithHeap(
        watch,
        {fentest::At32(kInfoPtr, 0), fentest::At8(b + kIbWindows, 0xFE), fentest::At8(b + kIbWindows + 2, 0xFE)},
        true);
    for (const auto& x : LiveBlocks()) EXPECT_NE(x.address, b);
    ForgetCalls();
    CallChanging(Ov20InfoClose_routine, {}, {});
    EXPECT_EQ(Count(MemFree_routine.address), 0u);
    EXPECT_TRUE(ov29services::strayFrees.empty());
}

} // namespace
} // namespace info_panel_test
