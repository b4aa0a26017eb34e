// The per-frame update of suspended instructions over hand-assembled
// instructions, with doubles of the dialogue, map, task and screen services
// and of case selection (which answers 0x02280000 + the case value): when
// each opcode resumes, where the script goes on, and what it asks on the way.
#include "game/overlays/ov11/script_machine/script_waits/waits_layout.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace frame_update_test {
namespace {
using namespace ov11test;

constexpr u32 kCode = 0x02200000, kInsn = 0x02200100, kCaseBase = 0x02280000;

class FrameUpdateTest : public Ov11Test {
protected:
    u32 scene = 0;

    void SetUp() override {
        Ov11Test::SetUp();
        Plant32(0x022E48DC, 0x3FFF);
        Plant32(0x022E4908, 0x3FFF);
        MakeContext();
        Plant32(kCtx + kRunCodeBase, kCode);
        Plant32(kCtx + kWInsnAddr, kInsn);
        Plant32(kCtx + kRunPc, kInsn + 0x40);
        scene = PlantPool(0x022DDD18);
        Ov11Double(ScriptSelectCase_routine.address, [](u32* r) { r[0] = kCaseBase + r[1]; });
    }
    void Suspended(std::initializer_list<u32> words, u32 passFlag = 0, u32 moveActive = 0) {
        u32 at = kInsn;
        for (u32 w : words) Put16(at, w), at += 2;
        SetFrame(kCtx, false, 0, kStateSuspended);
        Put16(kCtx + kWPassFlag, passFlag);
        Put16(kCtx + kWMoveActive, moveActive);
        Plant32(kCtx + kRunPc, kInsn + 0x40);
    }
    // One update; outside a test's own watch its stores to the frame are checked for their fields' widths.
    void Update() {
        if (nds->openWatches != 0) {
            Call(ScriptFrameUpdate_routine, {kCtx});
            return;
        }
        MemoryWatch watch = WatchMemory();
        Call(ScriptFrameUpdate_routine, {kCtx});
        ExpectFrameWidths(watch);
    }
    s32 State() { return StateOf(kCtx); }
    u32 Pc() { return Peek32(kCtx + kRunPc); }
    void Stub(u32 address, u32 result = 0) {
        if (address < 0x02200000)
            Fake(address, [result](u32*) { return result; });
        else
            Ov11Double(address, [result](u32* r) { r[0] = result; });
    }
};

TEST_F(FrameUpdateTest, SceneOpcodes) {
    for (u32 a : {CamSceneSwitchMap_routine.address, CamSceneOpen_routine.address, SubLayerSelect_routine.address,
                  SubLayerSetMode_routine.address, MainLayerAnimCmd_routine.address, Ov11Record84Set_routine.address})
        Stub(a);
    Plant32(0x022DDD34, 21);
    Plant32(0x022DDD38, 22);
    Put16(scene + 6, 0xFFF3);
    struct Case {
        u32 opcode, callee, r0;
        s32 state;
        u32 mode; // transition started, 0 for none
        u32 sceneAfter;
    } cases[] = {
        {1, CamSceneSwitchMap_routine.address, 0xFFFFFFF3, 2, 0, 0xFFF3},
        {9, CamSceneOpen_routine.address, 0xFFFFFFF3, 2, 0, 0xFFF3},
        {14, SubLayerSelect_routine.address, 5, 2, 0, 0xFFF3},
        {5, CamSceneOpen_routine.address, 21, 4, 3, 21},
        {10, CamSceneOpen_routine.address, 21, 4, 4, 21},
        {11, CamSceneOpen_routine.address, 22, 4, 5, 22},
        {12, CamSceneOpen_routine.address, 21, 4, 6, 21},
        {13, CamSceneOpen_routine.address, 21, 4, 3, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        ForgetCalls();
        Put16(scene + 6, 0xFFF3);
        Suspended({c.opcode, 5}, 0x102); // the pass count read whole
        MemoryWatch diff = WatchMemory();
        Update();
        std::vector<ChangedBytes> want = {At16(kCtx + kRunState, static_cast<u32>(c.state))};
        std::vector<CallRow> calls = {{c.callee, {c.r0}}};
        if (c.mode) {
            want.push_back(At16(scene + 6, c.sceneAfter));
            want.push_back(At16(kCtx + kWPassFlag, 0x103));
            calls.push_back({SubLayerSetMode_routine.address, {c.mode}});
        }
        diff.ExpectChanges(want);
        ExpectFrameWidths(diff);
        ExpectCallList(calls);
    }
    // 6: a scene by operand, the layer animation when asked, the view's point decoded twice.
    for (u32 anim : {0u, 1u}) {
        ForgetCalls();
        Ov11Double(Ov11Record84Set_routine.address, [](u32* r) {
            EXPECT_EQ(fen::Ld32(r[2]), 0x10000u);
            EXPECT_EQ(fen::Ld32(r[2] + 4), 0x20300u);
        });
        // scene -30; the flag as 1/256 of 256; the point's words scaled past a halfword
        Suspended({6, 0x7FE2, anim ? 0x8100u : 0u, 0x100, 0x203});
        MemoryWatch diff = WatchMemory();
        Update();
        diff.ExpectChanges({At16(kCtx + kRunState, 4), At16(scene + 6, 0xFFE2), At16(kCtx + kWPassFlag, 1)});
        ExpectFrameWidths(diff);
        const auto set = CallsTo(Ov11Record84Set_routine.address);
        ASSERT_EQ(set.size(), 1u);
        std::vector<CallRow> calls = {{CamSceneOpen_routine.address, {0xFFFFFFE2}},
                                      {SubLayerSetMode_routine.address, {7}}};
        if (anim) calls.push_back({MainLayerAnimCmd_routine.address, {4}});
        calls.push_back({Ov11Record84Set_routine.address, {0, 1, set[0].r2}});
        ExpectCallList(calls);
    }
    // Another state, or a scene opcode without work: untouched.
    for (u32 state : {0u, 2u, 3u, 4u, 6u}) {
        ForgetCalls();
        Suspended({1});
        SetFrame(kCtx, false, 0, static_cast<s32>(state));
        MemoryWatch diff = WatchMemory();
        Update();
        diff.ExpectUnchanged();
        ExpectCallList({});
    }
    // 0x101 is no scene opcode: its low byte only would read as 1.
    for (u32 opcode : {0u, 2u, 3u, 4u, 7u, 15u, 0x101u}) {
        SCOPED_TRACE(opcode);
        Suspended({opcode});
        MemoryWatch diff = WatchMemory();
        Update();
        diff.ExpectUnchanged();
        ExpectCallList({});
    }
}

TEST_F(FrameUpdateTest, DialogueTaskAndScreenWaits) {
    bool busy = true;
    Fake(ScriptMsgTextBusy_routine.address, [&busy](u32*) { return busy ? 1u : 0u; });
    Stub(ScriptMsgPostCommand3_routine.address, 1);
    Stub(ScriptMsgClose_routine.address);
    // 150: the close is asked for only once the dialogue is idle, then awaited.
    Suspended({150});
    Update();
    EXPECT_TRUE(CallsTo(ScriptMsgPostCommand3_routine.address).empty());
    busy = false;
    Update();
    EXPECT_EQ(CallsTo(ScriptMsgPostCommand3_routine.address).size(), 1u);
    EXPECT_EQ(State(), 5);
    busy = true;
    Update();
    busy = false;
    Update();
    EXPECT_EQ(State(), 2);
    EXPECT_EQ(CallsTo(ScriptMsgPostCommand3_routine.address).size(), 1u);
    // 151 closes at once; 154 only waits.
    busy = true;
    Suspended({151});
    ForgetCalls();
    Update();
    ExpectCallList({{ScriptMsgClose_routine.address, {}}}); // the first phase does not wait on the text
    busy = false;
    Update();
    EXPECT_EQ(State(), 2);
    // 155 asks for the end once idle; the others only wait.
    ForgetCalls();
    Stub(ScriptMsgPostCommand4_routine.address, 0);
    Suspended({155});
    Update();
    EXPECT_EQ(Peek16(kCtx + kWPassFlag), 0u) << "the end refused: asked again next frame";
    Stub(ScriptMsgPostCommand4_routine.address, 0x100);
    Update();
    EXPECT_EQ(Peek16(kCtx + kWPassFlag), 1u);
    EXPECT_EQ(State(), 5);
    ExpectCallList({{ScriptMsgTextBusy_routine.address, {}},
                    {ScriptMsgPostCommand4_routine.address, {}},
                    {ScriptMsgTextBusy_routine.address, {}},
                    {ScriptMsgPostCommand4_routine.address, {}}});
    for (u32 opcode : {154u, 156u, 158u, 160u, 169u, 174u}) {
        for (bool open : {true, false}) {
            SCOPED_TRACE(testing::Message() << opcode << (open ? " open" : " closed"));
            ForgetCalls();
            busy = open;
            Suspended({opcode}, 1);
            MemoryWatch diff = WatchMemory();
            Update();
            if (open) {
                diff.ExpectUnchanged();
            } else {
                diff.ExpectChanges({At16(kCtx + kRunState, 2)});
                ExpectFrameWidths(diff);
            }
            ExpectCallList({{ScriptMsgTextBusy_routine.address, {}}});
        }
    }

    // Task waits.
    for (u32 opcode : {152u, 159u}) {
        for (u32 answer : {0x80000000u, 0u}) {
            SCOPED_TRACE(testing::Message() << opcode << " " << answer);
            ForgetCalls();
            const u32 query = opcode == 152 ? TaskMessageQuery_routine.address : TaskFadeMessageQuery_routine.address;
            Stub(query, answer);
            Suspended({opcode});
            Update();
            EXPECT_EQ(State(), answer ? 5 : 2);
            ExpectCallList({{query, {}}});
        }
    }
    // 157: the screen's answer picks the case.
    Ov11Double(ScriptScreenPoll_routine.address, [](u32* r) {
        fen::St32(r[1], 0x10009);
        r[0] = r[0] == 0x3FFF ? 0 : 1;
    });
    ForgetCalls();
    Suspended({157, 0x3FFF});
    Update();
    EXPECT_EQ(State(), 5);
    Suspended({157, 12});
    MemoryWatch diff = WatchMemory();
    Update();
    diff.ExpectChanges({At16(kCtx + kRunState, 2), At32(kCtx + kRunPc, kCaseBase + 0x10009)});
    ExpectFrameWidths(diff);
    const auto polls = CallsTo(ScriptScreenPoll_routine.address);
    ASSERT_EQ(polls.size(), 2u);
    ExpectCallList({{ScriptScreenPoll_routine.address, {0x3FFF, polls[0].r1}},
                    {ScriptScreenPoll_routine.address, {12, polls[1].r1}},
                    {ScriptSelectCase_routine.address, {kCtx, 0x10009}}});
    // 144: the request posted, the case of 1 taken while the state stays 5.
    Stub(SceneLeaveRequest4_routine.address);
    ForgetCalls();
    Suspended({144, 0x7FFD});
    MemoryWatch diff2 = WatchMemory();
    Update();
    diff2.ExpectChanges({At32(kCtx + kRunPc, kCaseBase + 1)});
    ExpectFrameWidths(diff2);
    ExpectCallList(
        {{SceneLeaveRequest4_routine.address, {0xFFFFFFFD}}, {ScriptSelectCase_routine.address, {kCtx, 1}}});
    // 204: a negative condition waits; else the case of its answer.
    for (u32 answer : {0xFFFFFFFFu, 0u, 2u}) {
        ForgetCalls();
        Ov11Double(ScriptWaitCondition_routine.address, [answer](u32* r) { r[0] = answer; });
        Suspended({204, 0x113, 4, 0x7FFF});
        Update();
        std::vector<CallRow> want = {{ScriptWaitCondition_routine.address, {kCtx, 0x13, 4, 0xFFFFFFFF}}};
        if (answer != 0xFFFFFFFF) want.push_back({ScriptSelectCase_routine.address, {kCtx, answer}});
        ExpectCallList(want);
        EXPECT_EQ(State(), answer == 0xFFFFFFFF ? 5 : 2);
        if (answer != 0xFFFFFFFF) {
            EXPECT_EQ(Pc(), kCaseBase + answer);
        }
    }
}

TEST_F(FrameUpdateTest, ChoicesAndCaseTexts) {
    const u32 items = PlantPool(0x022DDD58);
    Plant32(items, 0x02140000);
    Stub(MemFree_routine.address);
    Ov11Double(ScriptSignalSlotSet_routine.address);
    Stub(ScriptMsgMenuBusy_routine.address, 0);
    // Items of 6 bytes; 170's labels at +6n+4, 171's at +6n+6.
    for (u32 opcode : {170u, 171u}) {
        for (u32 pick : {2u, 0u, 0xFFFFFFFFu}) {
            ForgetCalls();
            Plant32(items, 0x02140000);
            Stub(ScriptMsgMenuSelection_routine.address, pick);
            SCOPED_TRACE(testing::Message() << opcode << " " << pick);
            Suspended({opcode, 0, 0, 0, 0x11, 0x22, 0, 0, 0x33, 0x8044});
            MemoryWatch diff = WatchMemory();
            Update();
            const u32 label = opcode == 170 ? 0x33 : 0x8044;
            std::vector<ChangedBytes> want = {At16(kCtx + kRunState, 2), At32(items, 0)};
            if (pick == 2) want.push_back(At32(kCtx + kRunPc, kCode + 2 * label));
            diff.ExpectChanges(want);
            ExpectFrameWidths(diff);
            ExpectCallList({{ScriptMsgMenuBusy_routine.address, {}},
                            {ScriptMsgMenuSelection_routine.address, {}},
                            {MemFree_routine.address, {0x02140000}},
                            {ScriptSignalSlotSet_routine.address, {1}}});
        }
    }
    Suspended({170}, 1);
    ForgetCalls();
    {
        MemoryWatch diff = WatchMemory();
        Update();
        diff.ExpectChanges({});
    }
    EXPECT_TRUE(fentest::callLog.calls.empty()) << "a choice already taken asks nothing";
    EXPECT_EQ(State(), 5) << "a choice already taken waits";
    // A menu still open: nothing is picked or freed yet.
    Stub(ScriptMsgMenuBusy_routine.address, 1);
    Suspended({170});
    ForgetCalls();
    {
        MemoryWatch diff = WatchMemory();
        Update();
        diff.ExpectChanges({});
    }
    ExpectCallList({{ScriptMsgMenuBusy_routine.address, {}}});
    EXPECT_EQ(State(), 5);

    // Case texts: value 4 matches two cases in a row; both show, then the run is skipped. Text
    // words are unsigned item numbers.
    bool busy = false;
    Fake(ScriptMsgTextBusy_routine.address, [&busy](u32*) { return busy ? 1u : 0u; });
    Stub(ScriptMsgSetRec16_routine.address);
    Stub(ScriptMsgPrintString_routine.address);
    Ov11Double(ScriptDataItemAddress_routine.address, [](u32* r) { r[0] = 0x02150000 + r[1]; });
    Plant32(0x022DDD44, 0x02160000);
    Plant32(0x022DDD48, 0x02170000);
    Plant32(0x022DDD4C, 0x40);
    const u32 list = kInsn + 0x40;
    // The instruction after the cases is 359 (0x167): its low byte is the case opcode's.
    const u32 words[] = {103, 3, 0xA, 103, 4, 0xB, 103, 4, 0x800C, 103, 5, 0xD, 110, 0xE, 0x167};
    for (u32 i = 0; i < std::size(words); i++) Put16(list + 2 * i, words[i]);
    for (u32 opcode : {172u, 173u}) {
        ForgetCalls();
        Plant32(scene + 0x0C, opcode == 172 ? 0 : 0x80000000);
        Suspended({opcode}, 0, 4);
        Put16(kCtx + kWPassFlag + 2, 0xA5A5); // the pass flag's neighbour, not the texts'
        Update();
        busy = true;
        Update();
        EXPECT_EQ(CallsTo(ScriptMsgPrintString_routine.address).size(), 1u) << "the second waits for the first";
        EXPECT_EQ(Peek16(kCtx + kWPassFlag), 1u);
        busy = false;
        Update();
        Update();
        EXPECT_EQ(State(), 2);
        EXPECT_EQ(Pc(), list + 28) << "past the cases and the default";
        EXPECT_EQ(Peek16(kCtx + kWPassFlag + 2), 0xA5A5u) << "the pass flag is a halfword";
        const u32 style = opcode == 172 ? 0x28u : 0x40u, item = ScriptDataItemAddress_routine.address;
        const u32 busyQuery = ScriptMsgTextBusy_routine.address;
        // The two texts of value 4, each after the one before closed; the decoded case values 3 and 4 on the way.
        ExpectCallList({{item, {kCtx + kRunCodeBase, 0xB}},
                        {ScriptMsgSetRec16_routine.address, {0x02160000}},
                        {ScriptMsgPrintString_routine.address, {style, 0x02150000 + 0xB, 0x02170000}},
                        {busyQuery, {}},
                        {busyQuery, {}},
                        {item, {kCtx + kRunCodeBase, 0x800C}},
                        {ScriptMsgSetRec16_routine.address, {0x02160000}},
                        {ScriptMsgPrintString_routine.address, {style, 0x02150000 + 0x800C, 0x02170000}},
                        {busyQuery, {}}});
    }
    // The default case (-1) shows its text when it stands first; else the script goes on.
    ForgetCalls();
    Plant32(kCtx + kRunPc, list + 24);
    SetFrame(kCtx, false, 0, kStateSuspended);
    Put16(kCtx + kWPassFlag, 0);
    Put16(kCtx + kWMoveActive, 0xFFFF);
    Update();
    EXPECT_EQ(CallsTo(ScriptMsgPrintString_routine.address).at(0).r1, 0x02150000u + 0xE);
    EXPECT_EQ(Pc(), list + 28);
    Update();
    EXPECT_EQ(State(), 2);
    // The default value with a plain case first: the script goes on where it is, no text shown.
    ForgetCalls();
    Plant32(kCtx + kRunPc, list);
    SetFrame(kCtx, false, 0, kStateSuspended);
    Put16(kCtx + kWPassFlag, 0);
    Put16(kCtx + kWMoveActive, 0xFFFF);
    {
        MemoryWatch diff = WatchMemory();
        Update();
        diff.ExpectChanges({At16(kCtx + kRunState, 2)});
    }
    EXPECT_TRUE(fentest::callLog.calls.empty()) << "no case searched, no text shown";
    // The same list across a 64 KiB line: the pc is stored whole after a match (4) and past
    // a list without one (7).
    const u32 far = 0x0221FFF8;
    for (u32 i = 0; i < std::size(words); i++) Put16(far + 2 * i, words[i]);
    for (u32 value : {4u, 7u}) {
        SCOPED_TRACE(value);
        ForgetCalls();
        SetFrame(kCtx, false, 0, kStateSuspended);
        Put16(kCtx + kWPassFlag, 0);
        Put16(kCtx + kWMoveActive, value);
        Plant32(kCtx + kRunPc, far);
        Update();
        EXPECT_EQ(Pc(), value == 4 ? far + 12 : far + 28);
        EXPECT_EQ(State(), value == 4 ? 5 : 2);
        EXPECT_EQ(CallsTo(ScriptMsgPrintString_routine.address).size(), value == 4 ? 1u : 0u);
    }
}

TEST_F(FrameUpdateTest, PicksFromFilesAndResultSlots) {
    // 133: (100, A), (1024, B): a draw of 99 takes A, 100 takes B; a one-entry file always its entry.
    const u32 file = 0x02140000;
    Plant32(0x022DDD5C, 0x02141000);
    Plant32(0x022DDD60, 3);
    Fake(StrPrintFormat_routine.address, [](u32*) {});
    Fake(FileLoadToBuffer_routine.address, [file](u32* r) {
        Tessarin::u32 rec = r[0];
        fen::St32(rec, file), fen::St32(rec + 4, 10);
    });
    Fake(FileBufferFree_routine.address, [](u32*) {});
    Fake(GamePairFor_routine.address, [](u32* r) { fen::St16(r[0], r[1]); });
    u32 stored = 0;
    Fake(PointPairStore_routine.address, [&stored](u32* r) { stored = fen::Ld16(r[1]); });
    struct Case {
        u32 count, draw, value;
    } cases[] = {{2, 99, 0xA}, {2, 100, 0xB}, {2, 1023, 0xB}, {1, 1023, 0xA}};
    Put16(file + 2, 100), Put16(file + 4, 0xA), Put16(file + 6, 1024), Put16(file + 8, 0xB);
    for (const Case& c : cases) {
        ForgetCalls();
        Put16(file, c.count);
        Fake(Rand16Below_routine.address, [d = c.draw](u32*) { return d; });
        SCOPED_TRACE(testing::Message() << c.count << " " << c.draw);
        Suspended({133, 7, 0x7FFE});
        Update();
        EXPECT_EQ(stored, c.value);
        EXPECT_EQ(State(), 2);
        // The file's name formatted with b (-2), its record, the pair built and stored for a, all on the stack.
        const auto& seen = fentest::callLog.calls;
        ASSERT_EQ(seen.size(), 6u);
        const u32 name = seen[0].r0, rec = seen[1].r0, pair = seen[3].r0;
        ExpectCallList({{StrPrintFormat_routine.address, {name, 0x02141000, 0xFFFFFFFE}},
                        {FileLoadToBuffer_routine.address, {rec, name, 3}},
                        {Rand16Below_routine.address, {1024}},
                        {GamePairFor_routine.address, {pair, c.value}},
                        {PointPairStore_routine.address, {7, pair}},
                        {FileBufferFree_routine.address, {rec}}});
    }

    // Result slots: the picked id's flags choose the case.
    Spy(GameVarSet_routine.address);
    Stub(ModeEntryParamsBuild_routine.address);
    Stub(ModeEntryParamsSet_routine.address);
    Stub(IdByteTableGet_routine.address, 0x55);
    struct Slot {
        u32 opcode, id, flags, branch, sets;
    } slots[] = {
        {140, 9, 0x20, 7, 3},      {140, 9, 0x60, 7, 3},      {146, 9, 0x40, 8, 3},      {140, 99, 0x4001, 23, 3},
        {145, 174, 0x4000, 33, 2}, {140, 105, 0x4001, 18, 3}, {140, 105, 0x4000, 19, 3}, {140, 9, 1, 18, 3},
        {140, 9, 0, 0, 3},         {140, 9, 0x80, 19, 3},
    };
    for (const Slot& s : slots) {
        ForgetCalls();
        Ov11Double(TaskListPickQuery_routine.address, [id = s.id](u32* r) {
            fen::St16(r[0], id);
            r[0] = 1;
        });
        Stub(DefIdEntryCheck_routine.address, s.flags);
        SCOPED_TRACE(testing::Message() << s.opcode << " " << s.id << " " << s.flags);
        Suspended({s.opcode, 0, 0});
        Update();
        EXPECT_EQ(Pc(), kCaseBase + s.branch);
        EXPECT_EQ(State(), 2);
        const auto picks = CallsTo(TaskListPickQuery_routine.address);
        ASSERT_EQ(picks.size(), 1u);
        const u32 set = GameVarSet_routine.address;
        std::vector<CallRow> want = {{TaskListPickQuery_routine.address, {picks[0].r0}},
                                     {IdByteTableGet_routine.address, {s.id}}};
        if (s.sets == 3) want.push_back({set, {0, 38, s.id}});
        want.insert(want.end(), {{set, {0, 39, s.id}},
                                 {set, {0, 41, s.id}},
                                 {ModeEntryParamsBuild_routine.address, {s.id}},
                                 {DefIdEntryCheck_routine.address, {0x55}},
                                 {ScriptSelectCase_routine.address, {kCtx, s.branch}}});
        ExpectCallList(want);
    }
    // No result yet waits; none (-1) marks the slot, whose next call takes case 1.
    Ov11Double(TaskListPickQuery_routine.address, [](u32* r) { r[0] = 0; });
    Suspended({140});
    Update();
    EXPECT_EQ(State(), 5);
    Ov11Double(TaskListPickQuery_routine.address, [](u32* r) {
        fen::St16(r[0], 0xFFFF);
        r[0] = 1;
    });
    ForgetCalls();
    Update();
    EXPECT_EQ(static_cast<s16>(Peek16(kCtx + kWMoveActive)), -1);
    EXPECT_EQ(State(), 5);
    ForgetCalls();
    Update();
    EXPECT_EQ(Pc(), kCaseBase + 1);
    EXPECT_EQ(State(), 2);
    ExpectCallList({{ModeEntryParamsSet_routine.address, {0}},
                    {GameVarSet_routine.address, {0, 39, 0xFFFFFFFF}},
                    {ScriptSelectCase_routine.address, {kCtx, 1}}});
    // Phase 1 posts the scene request of operand 2 and takes case 0.
    Stub(SceneLeaveRequest3_routine.address);
    ForgetCalls();
    Suspended({146, 0, 0x7FFA}, 0, 1);
    Update();
    EXPECT_EQ(Pc(), kCaseBase + 0);
    EXPECT_EQ(State(), 2);
    ExpectCallList(
        {{SceneLeaveRequest3_routine.address, {0xFFFFFFFA}}, {ScriptSelectCase_routine.address, {kCtx, 0}}});
}

TEST_F(FrameUpdateTest, GlobalScriptRequest) {
    Plant32(0x022DDD08, 230);
    for (u32 a : {EntityKind1EndAllScripts_routine.address, EntityKind2EndAllScripts_routine.address,
                  EntityKind3EndAllScripts_routine.address, ScriptHostPostKind3_routine.address})
        Stub(a);
    Fake(GameVarGet_routine.address, [](u32* r) { return r[1] == 28 && r[0] == kCtx + kRunLocals ? 0x1FFFEu : 0u; });
    for (u32 word : {12u, 0x7FFFu, 0x7FFEu}) {
        SCOPED_TRACE(word);
        ForgetCalls();
        Suspended({230, word});
        MemoryWatch diff = WatchMemory();
        Update();
        diff.ExpectChanges({At16(kCtx + kRunState, 2)});
        ExpectFrameWidths(diff);
        std::vector<CallRow> want;
        if (word == 0x7FFF) want.push_back({GameVarGet_routine.address, {kCtx + kRunLocals, 28}});
        want.insert(want.end(), {{EntityKind1EndAllScripts_routine.address, {}},
                                 {EntityKind2EndAllScripts_routine.address, {}},
                                 {EntityKind3EndAllScripts_routine.address, {}},
                                 {ScriptHostPostKind3_routine.address,
                                  {word == 12 ? 12u : 0xFFFFFFFEu}}}); // the variable's 0x1FFFE read as -2
        ExpectCallList(want);
    }
    // Another unlisted opcode does nothing.
    ForgetCalls();
    Suspended({231, 12});
    Update();
    EXPECT_EQ(State(), 5);
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

} // namespace
} // namespace frame_update_test
