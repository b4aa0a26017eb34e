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
    void Update() { Call(ScriptFrameUpdate_routine, {kCtx}); }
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
        ForgetCalls();
        Put16(scene + 6, 0xFFF3);
        Suspended({c.opcode, 5}, 2);
        Update();
        EXPECT_EQ(State(), c.state) << c.opcode;
        EXPECT_EQ(CallsTo(c.callee).at(0).r0, c.r0) << c.opcode;
        EXPECT_EQ(Peek16(scene + 6), c.sceneAfter) << c.opcode;
        if (c.mode) {
            EXPECT_EQ(CallsTo(SubLayerSetMode_routine.address).at(0).r0, c.mode) << c.opcode;
            EXPECT_EQ(Peek16(kCtx + kWPassFlag), 3u) << c.opcode;
        }
    }
    // 6: a scene by operand, the layer animation when asked, the view's point decoded twice.
    for (u32 anim : {0u, 1u}) {
        ForgetCalls();
        Ov11Double(Ov11Record84Set_routine.address, [](u32* r) {
            EXPECT_EQ(fen::Ld32(r[2]), 0x300u);
            EXPECT_EQ(fen::Ld32(r[2] + 4), 0x700u);
        });
        Suspended({6, 30, anim, 3, 7});
        Update();
        EXPECT_EQ(State(), 4);
        EXPECT_EQ(Peek16(scene + 6), 30u);
        EXPECT_EQ(CallsTo(SubLayerSetMode_routine.address).at(0).r0, 7u);
        EXPECT_EQ(CallsTo(MainLayerAnimCmd_routine.address).size(), anim);
        const auto set = CallsTo(Ov11Record84Set_routine.address).at(0);
        EXPECT_EQ(set.r0, 0u);
        EXPECT_EQ(set.r1, 1u);
    }
    // Another state, or a scene opcode without work: untouched.
    for (u32 state : {0u, 2u, 3u, 4u, 6u}) {
        ForgetCalls();
        Suspended({1});
        SetFrame(kCtx, false, 0, static_cast<s32>(state));
        Update();
        EXPECT_EQ(State(), static_cast<s32>(state));
        EXPECT_TRUE(fentest::callLog.calls.empty());
    }
    Suspended({7});
    Update();
    EXPECT_EQ(State(), 5);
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
    Update();
    EXPECT_EQ(CallsTo(ScriptMsgClose_routine.address).size(), 1u);
    busy = false;
    Update();
    EXPECT_EQ(State(), 2);
    Suspended({154});
    Update();
    EXPECT_EQ(State(), 2);

    // Task waits.
    for (u32 answer : {1u, 0u}) {
        Stub(TaskFadeMessageQuery_routine.address, answer);
        Suspended({159});
        Update();
        EXPECT_EQ(State(), answer ? 5 : 2);
    }
    // 157: the screen's answer picks the case.
    Ov11Double(ScriptScreenPoll_routine.address, [](u32* r) {
        fen::St32(r[1], 9);
        r[0] = r[0] == 0x3FFF ? 0 : 1;
    });
    Suspended({157, 0x3FFF});
    Update();
    EXPECT_EQ(State(), 5);
    Suspended({157, 12});
    Update();
    EXPECT_EQ(State(), 2);
    EXPECT_EQ(Pc(), kCaseBase + 9);
    // 144: the request posted, the case of 1 taken while the state stays 5.
    Stub(SceneLeaveRequest4_routine.address);
    Suspended({144, 3});
    Update();
    EXPECT_EQ(CallsTo(SceneLeaveRequest4_routine.address).at(0).r0, 3u);
    EXPECT_EQ(Pc(), kCaseBase + 1);
    EXPECT_EQ(State(), 5);
    // 204: a negative condition waits; else the case of its answer.
    for (u32 answer : {0xFFFFFFFFu, 0u, 2u}) {
        ForgetCalls();
        Ov11Double(ScriptWaitCondition_routine.address, [answer](u32* r) { r[0] = answer; });
        Suspended({204, 0x113, 4, 0x7FFF});
        Update();
        const auto ask = CallsTo(ScriptWaitCondition_routine.address).at(0);
        EXPECT_EQ(std::vector<u32>({ask.r0, ask.r1, ask.r2, ask.r3, ask.stack[0]}),
                  std::vector<u32>({kCtx, 0x13, 4, 0xFFFFFFFF, 0xFFFFFFFF}));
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
            Suspended({opcode, 0, 0, 0, 0x11, 0x22, 0, 0, 0x33, 0x44});
            Update();
            const u32 label = opcode == 170 ? 0x33 : 0x44;
            EXPECT_EQ(Pc(), pick == 2 ? kCode + 2 * label : kInsn + 0x40) << opcode << " " << pick;
            EXPECT_EQ(State(), 2);
            EXPECT_EQ(CallsTo(MemFree_routine.address).at(0).r0, 0x02140000u);
            EXPECT_EQ(Peek32(items), 0u);
            EXPECT_EQ(CallsTo(ScriptSignalSlotSet_routine.address).at(0).r0, 1u);
        }
    }
    Suspended({170}, 1);
    Update();
    EXPECT_EQ(State(), 5) << "a choice already taken waits";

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
    const u32 words[] = {103, 3, 0xA, 103, 4, 0xB, 103, 4, 0x800C, 103, 5, 0xD, 110, 0xE, 60};
    for (u32 i = 0; i < std::size(words); i++) Put16(list + 2 * i, words[i]);
    for (u32 opcode : {172u, 173u}) {
        ForgetCalls();
        Plant32(scene + 0x0C, opcode == 172 ? 0 : 0x80000000);
        Suspended({opcode}, 0, 4);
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
        const auto shown = CallsTo(ScriptMsgPrintString_routine.address);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].r1, 0x02150000u + 0xB);
        EXPECT_EQ(shown[1].r1, 0x02150000u + 0x800C);
        EXPECT_EQ(shown[0].r0, opcode == 172 ? 0x28u : 0x40u);
        EXPECT_EQ(shown[0].r2, 0x02170000u);
        EXPECT_EQ(CallsTo(ScriptMsgSetRec16_routine.address).at(0).r0, 0x02160000u);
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
        Suspended({133, 7, 2});
        Update();
        EXPECT_EQ(stored, c.value) << c.count << " " << c.draw;
        EXPECT_EQ(CallsTo(PointPairStore_routine.address).at(0).r0, 7u);
        EXPECT_EQ(CallsTo(StrPrintFormat_routine.address).at(0).r2, 2u);
        EXPECT_EQ(CallsTo(FileLoadToBuffer_routine.address).at(0).r2, 3u);
        EXPECT_EQ(CallsTo(Rand16Below_routine.address).at(0).r0, 1024u);
        EXPECT_EQ(CallsTo(FileBufferFree_routine.address).size(), 1u);
        EXPECT_EQ(State(), 2);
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
        Suspended({s.opcode, 0, 0});
        Update();
        EXPECT_EQ(Pc(), kCaseBase + s.branch) << s.id << " " << s.flags;
        EXPECT_EQ(State(), 2);
        EXPECT_EQ(CallsTo(GameVarSet_routine.address).size(), s.sets) << s.opcode;
        EXPECT_EQ(CallsTo(DefIdEntryCheck_routine.address).at(0).r0, 0x55u);
        EXPECT_EQ(CallsTo(ModeEntryParamsBuild_routine.address).at(0).r0, s.id);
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
    Update();
    EXPECT_EQ(Pc(), kCaseBase + 1);
    EXPECT_EQ(CallsTo(ModeEntryParamsSet_routine.address).at(0).r0, 0u);
    EXPECT_EQ(CallsTo(GameVarSet_routine.address).at(0).r2, 0xFFFFFFFFu);
    // Phase 1 posts the scene request of operand 2 and takes case 0.
    Stub(SceneLeaveRequest3_routine.address);
    Suspended({146, 0, 6}, 0, 1);
    Update();
    EXPECT_EQ(CallsTo(SceneLeaveRequest3_routine.address).at(0).r0, 6u);
    EXPECT_EQ(Pc(), kCaseBase + 0);
}

TEST_F(FrameUpdateTest, GlobalScriptRequest) {
    Plant32(0x022DDD08, 230);
    for (u32 a : {EntityKind1EndAllScripts_routine.address, EntityKind2EndAllScripts_routine.address,
                  EntityKind3EndAllScripts_routine.address, ScriptHostPostKind3_routine.address})
        Stub(a);
    Fake(GameVarGet_routine.address, [](u32* r) { return r[1] == 28 && r[0] == kCtx + kRunLocals ? 0x1FFFEu : 0u; });
    for (u32 word : {12u, 0x7FFFu}) {
        ForgetCalls();
        Suspended({230, word});
        Update();
        EXPECT_EQ(State(), 2);
        EXPECT_EQ(CallsTo(ScriptHostPostKind3_routine.address).at(0).r0, word == 12 ? 12u : 0xFFFFFFFEu);
        EXPECT_EQ(CallsTo(EntityKind3EndAllScripts_routine.address).size(), 1u);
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
