// The second tree of the default branch: sound requests, the point table
// over local variables, scene requests by id and the third task group, each
// against recording doubles; and the trees' compare words read at run time.
#include "game/overlays/ov11/script_machine/script_interpreter/tests/interpreter_test.h"

namespace second_tree_test {
namespace {
using namespace interpreter_fixture;

constexpr u32 kStopId = 0x1FF;

class ScriptSecondTreeTest : public ScriptInterpreterTest {
protected:
    void SetUp() override {
        ScriptInterpreterTest::SetUp();
        Plant32(0x022E229C, kStopId);
    }
};

TEST_F(ScriptSecondTreeTest, SoundsSceneBytesAndTheThirdTaskGroup) {
    struct Case {
        u32 opcode;
        std::vector<u32> operands;
        std::vector<Expect> calls;
    } cases[] = {
        // Operands with bit 14 set are negative: a low halfword and a signed one differ.
        {30, {0x4001}, {{SndVeneer17b7c_routine.address, {30}}}},
        {30, {5}, {{SndVeneer17b7c_routine.address, {5}}}},
        {35, {0x4001}, {{SndVeneer17bf8_routine.address, {30}}}},
        {31, {kStopId}, {{SndVeneer17b70_routine.address, {}}}},
        {31, {0x4005}, {{SndVeneer17b58_routine.address, {0xC005}}}},
        {36, {kStopId}, {{SndVeneer17bec_routine.address, {}}}},
        {36, {0x4005}, {{SndVeneer17bd4_routine.address, {0xC005}}}},
        {32, {kStopId, 1, 2}, {{SndVeneer17b70_routine.address, {}}}},
        {32, {0x4005, 1, 0x4002}, {{SndVeneer17b64_routine.address, {0xC005, 1, 0xC002}}}},
        {37, {kStopId, 1, 2}, {{SndVeneer17bec_routine.address, {}}}},
        {37, {5, 0x4001, 0x4002}, {{SndVeneer17be0_routine.address, {5, 0xC001, 0xC002}}}},
        {33, {}, {{SndVeneer17b70_routine.address, {}}}},
        {38, {}, {{SndVeneer17bec_routine.address, {}}}},
        {34, {0x4005, 0x4001}, {{SndVeneer17b88_routine.address, {0xC005, 0xC001}}}},
        {39, {0x4005, 0x4006}, {{SndVeneer17c04_routine.address, {0xC005, 0xC006}}}},
        {148, {0x4005}, {{SndVeneer17c50_routine.address, {0xC005}}}},
        {149, {}, {{SndVeneer17c5c_routine.address, {}}}},
        {245, {0x4005, 0x4006, 0x4001}, {{SndVeneer17ca8_routine.address, {0xC005, 0xC006, 0xFFFFC001}}}},
        {246, {0x4005, 0x4006, 0x4001}, {{SndVeneer17c9c_routine.address, {0xC005, 0xC006, 0xC001}}}},
        {247, {0x4005, 0x4001}, {{SndVeneer17cc0_routine.address, {0xC005, 30}}}},
        {248, {0x4005}, {{SndVeneer17c80_routine.address, {0xC005}}}},
        {249, {0x4005, 0x4006, 0x4001}, {{SndVeneer17c90_routine.address, {0xC005, 0, 0xC006, 0xFFFFC001}}}},
        {250, {0x4005, 0x4007}, {{SndVeneer17c90_routine.address, {0xC005, 0, 256, 0xFFFFC007}}}},
        {251, {0x4005, 0x4006}, {{SndVeneer17c74_routine.address, {0xC005, 0xC006}}}},
        {252, {0x4005}, {{SndVeneer17cb4_routine.address, {0xC005}}}},
        {295, {0x4001}, {{SndStopAllFade_routine.address, {30}}}},
        {296, {}, {{SndStopAllNow_routine.address, {}}}},
        {97, {}, {{SceneLeaveByStartSet_routine.address, {0}}, {SceneLeaveInputEnable_routine.address, {0}}}},
        {98,
         {0x4001},
         {{HalfSet0A_routine.address, {0xFFFFC001}},
          {SceneLeaveByStartSet_routine.address, {1}},
          {SceneLeaveInputEnable_routine.address, {1}}}},
        {371,
         {0x4005},
         {{GameVar55Or56Set_routine.address, {0xFFFFC005, 1}},
          {TaskGroup3SetMarkerLevel2_routine.address, {0xFFFFC005}}}},
        {379,
         {0x4005},
         {{GameVar55Or56Set_routine.address, {0xFFFFC005, 1}},
          {TaskGroup3SetMarkerLevel1_routine.address, {0xFFFFC005}}}},
        {372,
         {0x0181},
         {{GameVar57Set_routine.address, {0xFFFFFF81}}, {TaskGroup3SetPageAnimated_routine.address, {0xFFFFFF81}}}},
        {378, {0x0102}, {{GameVar57Set_routine.address, {2}}, {TaskGroup3SetPage_routine.address, {2}}}},
        {373, {}, {{TaskGroup3SetHalfwordA_routine.address, {kNeg1}}}},
        {376, {0x4005}, {{TaskGroup3SetHalfwordA_routine.address, {0xFFFFC005}}}},
        {374, {0x4005}, {{TaskGroup3MoveViewTo_routine.address, {0xFFFFC005}}}},
        {375, {}, {{TaskGroup3ShowText_routine.address, {kNeg1}}}},
        {381, {0x4001}, {{TaskGroup3ShowText_routine.address, {0xFFFFC001}}}},
        {377, {0x4005}, {{TaskGroup3SetHalfwordB_routine.address, {0xFFFFC005}}}},
        {382, {0x4005}, {{TaskGroup3SetCurrent_routine.address, {0xFFFFC005}}}},
    };
    for (const Case& c : cases) {
        fentest::callLog.Reset();
        for (const Expect& e : c.calls) Stub(e.address);
        EXPECT_EQ(RunRow(c.opcode, c.operands), 2u) << c.opcode;
        ExpectCalls(c.calls, std::to_string(c.opcode));
    }
    EXPECT_EQ(RunRow(133, {}), 5u);
}

TEST_F(ScriptSecondTreeTest, TheTreesCompareAgainstTheirWords) {
    // With the second tree's first word at 296, opcode 296 takes 295's sound handler and 295 does nothing.
    Stub(SndStopAllFade_routine.address);
    Plant32(0x022E227C, 296);
    EXPECT_EQ(RunRow(295, {5}), 2u);
    EXPECT_TRUE(fentest::callLog.calls.empty());
    EXPECT_EQ(RunRow(296, {5}), 2u);
    EXPECT_EQ(Only(SndStopAllFade_routine.address).r0, 5u);
    // With the first tree's word at 351 moved to 350, 351 no longer reaches the owner.
    const u32 half = Callback(0x30);
    Plant32(0x022E1228, 350);
    EXPECT_EQ(RunRow(351, {}), 2u);
    EXPECT_TRUE(CallsTo(half).empty());
    Plant32(0x022E1228, 351);
    EXPECT_EQ(RunRow(351, {}), 3u);
    EXPECT_EQ(CallsTo(half).size(), 1u);
}

TEST_F(ScriptSecondTreeTest, PointTableAndLocalVariables) {
    Stub(PointPairLoad_routine.address, [](u32* r) { fen::St16(r[1], 0xFFFE), fen::St16(r[1] + 2, 0x8001); });
    Spy(GameVarSetAt_routine.address);
    EXPECT_EQ(RunRow(131, {3, 0x0400}), 2u);
    ExpectCalls({{PointPairLoad_routine.address, {3}},
                 {GameVarSetAt_routine.address, {kLocals, 0x400, 0, 0xFFFFFFFE}},
                 {GameVarSetAt_routine.address, {kLocals, 0x400, 1, 0x8001}}},
                "131: x signed, y unsigned");
    u32 stored = 0;
    Stub(PointPairStore_routine.address, [this, &stored](u32* r) { stored = Peek32(r[1]); });
    ForgetCalls();
    EXPECT_EQ(RunRow(132, {3, 0x4001, 2}), 2u);
    EXPECT_EQ(Only(PointPairStore_routine.address).r0, 3u);
    EXPECT_EQ(stored, 0x0002C001u);
    Fake(GameVarGetAt_routine.address, [](u32* r) { return r[2] + 0x10; });
    ForgetCalls();
    EXPECT_EQ(RunRow(134, {0x4001, 0x0400}), 2u);
    ExpectCalls({{GameVarGetAt_routine.address, {kLocals, 0x400, 0}},
                 {GameVarGetAt_routine.address, {kLocals, 0x400, 1}},
                 {PointPairStore_routine.address, {0xFFFFC001}}},
                "134");
    EXPECT_EQ(stored, 0x00110010u);
}

TEST_F(ScriptSecondTreeTest, SceneRequestsById) {
    const u32 pick = TaskListPickRequest_routine.address, post = ScriptHostPostScript_routine.address;
    Plant32(0x022E228C, 900), Plant32(0x022E2290, 901), Plant32(0x022E2294, 902), Plant32(0x022E2298, 903);
    u32 globalByte = 0, recordClass = 0, query = 0, flags = 0;
    Fake(GlobalByte0Get_routine.address, [&globalByte](u32*) { return globalByte; });
    Fake(RecordByte13Class_routine.address, [&recordClass](u32*) { return recordClass; });
    Fake(GameVarQuery8_routine.address, [&query](u32*) { return query; });
    Fake(DefIdEntryCheck_routine.address, [&flags](u32*) { return flags; });
    Returns(IdByteTableGet_routine.address, 4);
    Spy(GameVarSet_routine.address);
    Spy(ModeEntryParamsBuild_routine.address);
    Stub(pick);
    Stub(post);
    Stub(SceneLeaveRequest4_routine.address);
    CaseEquality();

    // No id: a process request by mode.
    struct PickCase {
        u32 opcode, globalByte, mode;
    } picks[] = {{145, 0, 2}, {146, 0, 3}, {140, 5, 4}, {140, 3, 1}, {140, 2, 0}};
    for (const PickCase& c : picks) {
        ForgetCalls();
        globalByte = c.globalByte;
        Put16(kCtx + kCtxFrame + kFrMoveActive, 7);
        EXPECT_EQ(RunRow(c.opcode, {0x7FFF, 0}), 5u);
        SCOPED_TRACE(c.opcode);
        std::vector<CallRow> want;
        if (c.opcode == 140) want.push_back({GlobalByte0Get_routine.address, {}});
        want.push_back({pick, {c.mode, kNeg1}}); // (mode, no id)
        ExpectCallList(want);
        EXPECT_EQ(Field16(kFrMoveActive), 0);
    }
    // Id 251: a host script chosen by the record class.
    struct PostCase {
        u32 opcode, recordClass, query, script;
    } posts[] = {{145, 2, 0, 900}, {146, 0, 0, 900}, {140, 2, 1, 901}, {140, 3, 1, 664},
                 {140, 1, 1, 902}, {140, 1, 0, 903}, {140, 0, 0, 660}};
    for (const PostCase& c : posts) {
        ForgetCalls();
        recordClass = c.recordClass, query = c.query;
        EXPECT_EQ(RunRow(c.opcode, {251, 0}), 2u);
        SCOPED_TRACE(testing::Message() << c.opcode << " " << c.recordClass);
        // The class asked first; 140 with a class other than 2 or 3 asks GameVarQuery8(0) as well.
        std::vector<CallRow> want = {{RecordByte13Class_routine.address, {}}};
        if (c.opcode == 140 && c.recordClass != 2 && c.recordClass != 3)
            want.push_back({GameVarQuery8_routine.address, {0}});
        want.push_back({post, {c.script, 0}}); // (script, 0)
        ExpectCallList(want);
    }
    // Id 250 waits without touching any variable.
    ForgetCalls();
    EXPECT_EQ(RunRow(146, {250, 0}), 5u);
    EXPECT_EQ(Field16(kFrMoveActive), 1);
    EXPECT_TRUE(fentest::callLog.calls.empty());
    // Any other id is posted; 140 branches by the id's flags, 145 and 146 wait.
    struct FlagCase {
        u32 flags, value;
    } branches[] = {{0x21, 7}, {0x60, 7}, {0x41, 8}, {0x03, 18}, {0x80, 19}, {0, 0}};
    for (const FlagCase& c : branches) {
        ForgetCalls();
        flags = c.flags;
        EXPECT_EQ(RunRow(140, {9, 0}, {99, c.value, 0x40, 0}), 2u);
        EXPECT_EQ(Pc(), kCode + 0x80) << c.flags;
        ExpectCallsTo(DefIdEntryCheck_routine, {{4}}); // (the id's byte)
    }
    ForgetCalls();
    EXPECT_EQ(RunRow(145, {9, 0}), 5u);
    const u32 set = GameVarSet_routine.address;
    ExpectCalls({{IdByteTableGet_routine.address, {9}},
                 {set, {0, 39, 9}},
                 {set, {0, 41, 9}},
                 {ModeEntryParamsBuild_routine.address, {9}},
                 {set, {0, 38, 9}}},
                "145");
    EXPECT_EQ(Field16(kFrMoveActive), 1);

    // 141 and 144 branch to case 0 or 1 after their requests.
    u32 half = kNeg1;
    Fake(GlobalHalf2Get_routine.address, [&half](u32*) { return half; });
    struct LeaveCase {
        u32 opcode, a, half, value;
        std::vector<Expect> calls;
    } leaves[] = {
        {141, 0x7FFF, 0xFFFF, 0, {{GlobalHalf2Get_routine.address, {}}}},
        {141, 0x7FFF, 2, 1, {{GlobalHalf2Get_routine.address, {}}, {SceneLeaveRequest4_routine.address, {6}}}},
        {141, 9, 2, 1, {{ModeEntryParamsBuild_routine.address, {9}}}},
        {144, 6, 2, 1, {{GameVarCompareForward_routine.address, {1, 1}}, {SceneLeaveRequest4_routine.address, {6}}}},
    };
    for (const LeaveCase& c : leaves) {
        half = c.half;
        ForgetCalls();
        EXPECT_EQ(RunRow(c.opcode, c.opcode == 141 ? std::vector<u32>{c.a, 6} : std::vector<u32>{c.a},
                         {99, c.value, 0x40, 0}),
                  2u);
        EXPECT_EQ(Pc(), kCode + 0x80) << c.opcode << " " << c.a;
        // Only 144's case scan is listed: it comes before the request.
        std::erase_if(fentest::callLog.calls, [&c](const fentest::Call& call) {
            return c.opcode != 144 && call.address == GameVarCompareForward_routine.address;
        });
        ExpectCalls(c.calls, std::to_string(c.opcode));
    }
}

} // namespace
} // namespace second_tree_test
