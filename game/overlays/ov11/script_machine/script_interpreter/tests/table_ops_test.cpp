// The dispatch table's dialogue, scene, fade and object-group opcodes over
// scripts assembled by hand: speakers and texts with their style flags,
// choice lists built from the item instructions, member remarks, the scene
// teardown, fade levels and colour records, and the host-request endings by
// the kind of context.
#include "game/overlays/ov11/script_machine/script_interpreter/tests/interpreter_test.h"

namespace table_ops_test {
namespace {
using namespace interpreter_fixture;

constexpr u32 kParams = kSpare;          // the text parameter block
constexpr u32 kSpeaker = kSpare + 0x100; // descriptor D
constexpr u32 kSpeaker2 = kSpare + 0x140;
constexpr u32 kList = kSpare + 0x400; // the choice list MemAlloc gives
constexpr u32 kItem1 = kItems + 0x200;

class ScriptTableOpsTest : public ScriptInterpreterTest {
protected:
    void SetUp() override {
        ScriptInterpreterTest::SetUp();
        Plant32(0x022DFE18, kParams);
        Plant32(0x022DFE1C, kSpeaker);
        Plant32(0x022DFE24, kSpeaker2);
        for (u32 i = 0; i < 0x50; i += 4) Plant32(kParams + i, 0x100 + i);
        PlantString(kItem1, "lakeside9");
    }
};

TEST_F(ScriptTableOpsTest, SpeakersAndTexts) {
    Fake(ScriptRosterSwitchArgs_routine.address, [](u32*) { return 0x33u; });
    struct Case {
        u32 opcode;
        std::vector<u32> operands;
        u32 mode; // P+0x4C after, 0 when untouched
        std::vector<Expect> calls;
    } cases[] = {
        {161, {}, 0x70000, {{Rec16Init_routine.address, {kSpeaker}}}},
        {162, {}, 0x60000, {{Rec16Init_routine.address, {kSpeaker}}}},
        {163, {5}, 0x10005, {{Rec16Init_routine.address, {kSpeaker}}}},
        {164,
         {5, 0x00FF, 7},
         0x10005,
         {{ScriptRosterSwitchArgs_routine.address, {5}},
          {Rec16InitId_routine.address, {kSpeaker, 0x33}},
          {Rec16SetByte2_routine.address, {kSpeaker, kNeg1}},
          {Rec16SetEntry_routine.address, {kSpeaker, 7}}}},
        {165,
         {5, 2, 7},
         0x70000,
         {{ScriptRosterSwitchArgs_routine.address, {5}},
          {Rec16InitId_routine.address, {kSpeaker, 0x33}},
          {Rec16SetByte2_routine.address, {kSpeaker, 2}},
          {Rec16SetEntry_routine.address, {kSpeaker, 7}}}},
        {166,
         {5, 2, 7},
         0x60000,
         {{ScriptRosterSwitchArgs_routine.address, {5}},
          {Rec16InitId_routine.address, {kSpeaker, 0x33}},
          {Rec16SetByte2_routine.address, {kSpeaker, 2}},
          {Rec16SetEntry_routine.address, {kSpeaker, 7}}}},
        {167, {0x0123}, 0, {{Rec16SetEntry_routine.address, {kSpeaker, 0x23}}}},
        {168, {0x4001, 0x4007}, 0, {{ScriptMsgSetTextPair_routine.address, {0xFFFFC001, 0xFFFFC007}}}},
    };
    for (const Case& c : cases) {
        fentest::callLog.Reset();
        for (const Expect& e : c.calls) Spy(e.address);
        Fake(ScriptRosterSwitchArgs_routine.address, [](u32*) { return 0x33u; });
        Plant32(kParams + 0x4C, 0);
        EXPECT_EQ(RunRow(c.opcode, c.operands), 2u) << c.opcode;
        ExpectCalls(c.calls, std::to_string(c.opcode));
        EXPECT_EQ(Peek32(kParams + 0x4C), c.mode) << c.opcode;
    }
    EXPECT_EQ(Peek32(kScene + 0x0C), 0xFFFFC001u);
    EXPECT_EQ(Peek32(kScene + 0x10), 0xFFFFC007u);
    u32 pair = 0;
    Spy(Rec16SetFromTable_routine.address, [this, &pair](u32* r) { pair = Peek32(r[1] + 4) << 16 | Peek32(r[1]); });
    ForgetCalls();
    EXPECT_EQ(RunRow(153, {1, 2}), 2u);
    EXPECT_EQ(pair, 0x20001u);
    // (the speaker's descriptor, the pair on the interpreter's stack).
    const u32 at = CallsTo(Rec16SetFromTable_routine.address).at(0).r1;
    ExpectCallsTo(Rec16SetFromTable_routine, {{kSpeaker, at}});

    // Texts: the style bit 0x20 while the style word is not negative.
    Spy(ScriptMsgSetRec16_routine.address);
    Spy(ScriptMsgPrintString_routine.address);
    struct TextCase {
        u32 opcode, speaker, flags;
    } texts[] = {{154, kSpeaker2, 0x4},
                 {156, kSpeaker2, 0x8},
                 {158, kSpeaker, 0x8},
                 {160, kSpeaker2, 0x408},
                 {174, kSpeaker, 0x3008}};
    for (const TextCase& c : texts) {
        for (u32 style : {0xFFFFC001u, 5u}) {
            Plant32(kScene + 0x0C, style);
            ForgetCalls();
            EXPECT_EQ(RunRow(c.opcode, {1}), 5u);
            ExpectCalls(
                {{ScriptMsgSetRec16_routine.address, {c.speaker}},
                 {ScriptMsgPrintString_routine.address, {c.flags | (style == 5 ? 0x20u : 0), kItem1, kParams}}},
                std::to_string(c.opcode));
        }
    }
    Plant32(kScene + 0x10, 9);
    Spy(TaskMessageRequest_routine.address);
    Spy(TaskFadeMessageRequest_routine.address);
    EXPECT_EQ(RunRow(152, {1}), 5u);
    ExpectCallsTo(TaskMessageRequest_routine, {{kItem1, kParams, 5, 9}});
    EXPECT_EQ(RunRow(159, {6, 1}), 5u);
    ExpectCallsTo(TaskFadeMessageRequest_routine, {{kItem1, kParams, 6, 5}});
}

TEST_F(ScriptTableOpsTest, ChoiceLists) {
    Plant32(0x022DFE40, 0x1000);
    const u32 holder = PlantPool(0x022DFE44);
    Plant32(0x022DFE48, 0x77);
    Returns(MemAlloc_routine.address, kList);
    Spy(MemFree_routine.address);
    Spy(TextTagFormat_routine.address);
    Spy(ScriptMsgMenuOpen_routine.address);
    // The captions: ScriptCaptionText writes caption 0 through the text copy.
    Spy(TextCopyByIdVeneer_routine.address, [this](u32* r) { PlantString(r[0], "shore"); });
    // Variable 0x400 enables items 0 and 2 of three.
    Fake(GameVarGetAt_routine.address, [](u32* r) { return r[2] != 1 ? 1u : 0u; });
    Insn(171, {1, 4, 0x0400});
    Words({100, 1, 0x40, 101, 3, 0x41, 100, 2, 0x42, 0});
    EXPECT_EQ(Step(), 5u);
    // The list's taken and seen counts and each item's number are words (small counts over small ones show
    // their width no other way).
    ExpectStepWidths([](u32 a) {
        if (a == kList || a == kList + 4) return 4u;
        return a >= kList + 8 && a < kList + 8 + 260 * 16 && (a - kList - 8) % 260 == 256 ? 4u : 0u;
    });
    EXPECT_EQ(Pc(), kCode + 8 + 18);
    EXPECT_EQ(Peek32(holder), kList);
    EXPECT_EQ(Args(Only(MemAlloc_routine.address), 2), std::vector<u32>({0x1000, 8}));
    EXPECT_EQ(Peek32(kList), 2u) << "taken";
    EXPECT_EQ(Peek32(kList + 4), 3u) << "seen";
    EXPECT_EQ(Peek32(kList + 8 + 256), 1u);
    EXPECT_EQ(Peek32(kList + 8 + 260 + 256), 3u);
    EXPECT_EQ(Peek8(kList + 8 + 520), 0);
    EXPECT_EQ(Peek32(kList + 8 + 520 + 256), 0u);
    // (size, kind); each item asked (0, variable, index); the enabled ones formatted (item, size, text, format,
    // stack word 0), the disabled caption not written; then (flags, items, op1, width).
    ExpectCallList({{MemAlloc_routine.address, {0x1000, 8}},
                    {GameVarGetAt_routine.address, {0, 0x400, 0}},
                    {TextTagFormat_routine.address, {kList + 8, 256, kItem1, 0x77, 0}},
                    {GameVarGetAt_routine.address, {0, 0x400, 1}},
                    {GameVarGetAt_routine.address, {0, 0x400, 2}},
                    {TextTagFormat_routine.address, {kList + 8 + 260, 256, kItems + 0x300, 0x77, 0}},
                    {ScriptMsgMenuOpen_routine.address, {19, kList + 8, 4, 20}}});

    // 170 takes every item; a caption item is written first; nine items scroll.
    for (u32 count : {8u, 9u}) {
        ForgetCalls();
        Org(kCode);
        Plant32(kCtx + kRunPc, kCode);
        Insn(170, {0, 3});
        Words({101, 0, 0x40});
        for (u32 i = 1; i < count; i++) Words({100, 1, 0x40});
        Words({0});
        EXPECT_EQ(Step(), 5u);
        ExpectCallsTo(ScriptMsgMenuOpen_routine, {{count == 9 ? 0x8011u : 17u, kList + 8, 3, 20}});
        const auto caption = Only(TextCopyByIdVeneer_routine.address);
        EXPECT_EQ(caption.r1, 600u) << "caption 0's text";
        EXPECT_EQ(String(CallsTo(TextTagFormat_routine.address).at(0).r2), "shore");
        EXPECT_TRUE(CallsTo(GameVarGetAt_routine.address).empty());
    }
    // No item taken: the list goes at once.
    ForgetCalls();
    Returns(GameVarGetAt_routine.address, 0);
    EXPECT_EQ(RunRow(171, {1, 4, 0x0400}, {100, 1, 0x40, 101, 1, 0x40, 0}), 2u);
    ExpectCallsTo(MemFree_routine, {{kList}});
    EXPECT_EQ(Peek32(holder), 0u);
    EXPECT_EQ(Pc(), kCode + 8 + 12);
    EXPECT_TRUE(CallsTo(ScriptMsgMenuOpen_routine.address).empty());
}

TEST_F(ScriptTableOpsTest, MemberRemarks) {
    // The block's words and the remark word past a halfword: the copy moves them whole.
    for (u32 i = 0; i < 0x50; i += 4) Plant32(kParams + i, 0xA5000100 + i);
    Plant32(0x022DFE2C, 0xFEDCABCD);
    Plant32(0x022DFE30, 0x515);
    u32 member = kNeg1, scanA = 0, scanB = 0, roster = 0;
    Fake(OverlayCallRosterCheck_routine.address, [&member](u32*) { return member; });
    Fake(RosterIdScanA_routine.address, [&scanA](u32*) { return scanA; });
    Fake(RosterIdScanB_routine.address, [&scanB](u32*) { return scanB; });
    Fake(ScriptRosterSwitchArgs_routine.address, [&roster](u32*) { return roster; });
    Fake(TextIdPickVariant_routine.address, [](u32* r) { return r[0] * 16 + r[1]; });
    // The remark variable is (context 0, id 67): any other asks gets another remark.
    Fake(GameVarGet_routine.address, [](u32* r) { return r[0] == 0 && r[1] == 67 ? 1u : 0x55u; });
    Spy(ScriptMsgSetRec16_routine.address);
    Spy(ScriptMsgPrintId_routine.address);
    Stub(ScriptHostPostScript_routine.address);
    CaseEquality();
    struct Case {
        u32 op0, member, scanA, scanB, roster, result, text; // text 0: none shown
        bool copy, posted;
    } cases[] = {
        {0, 5, 1, 0, 0, 5, 0x515, false, false},
        {1, 5, 0, 1, 0, 5, 1200 * 16 + 5, true, false},
        {0, 5, 0, 1, 0, 1, 0, false, true},
        {0, 5, 0, 0, 9, 5, 9 * 16 + 4, true, false},
        {1, kNeg1, 1, 1, 9, 5, 9 * 16 + 5, true, false},
        {0, kNeg1, 0, 0, 0, 2, 0, false, false},
        {2, 5, 1, 1, 9, 1, 0, false, true},
        {3, 5, 1, 1, 9, 5, 0, false, false},
    };
    Plant32(kScene + 0x0C, 0);
    for (const Case& c : cases) {
        ForgetCalls();
        member = c.member, scanA = c.scanA, scanB = c.scanB, roster = c.roster;
        EXPECT_EQ(RunRow(169, {c.op0}, {99, 0x7FFF, 0x40, 0}), c.result) << c.op0 << " " << c.member;
        const auto shown = CallsTo(ScriptMsgPrintId_routine.address);
        ASSERT_EQ(shown.size(), c.text ? 1u : 0u) << c.op0 << " " << c.member;
        if (c.text) {
            EXPECT_EQ(shown[0].r0, 0x3028u);
            EXPECT_EQ(shown[0].r1, c.text) << c.op0 << " " << c.member;
            if (c.copy) {
                EXPECT_NE(shown[0].r2, kParams);
                for (u32 i = 0; i < 0x50; i += 4)
                    EXPECT_EQ(Peek32(shown[0].r2 + i), i == 4 ? 0xFEDCABCDu : 0xA5000100 + i) << i;
            } else {
                EXPECT_EQ(shown[0].r2, kParams);
            }
        }
        const auto posts = CallsTo(ScriptHostPostScript_routine.address);
        ASSERT_EQ(posts.size(), c.posted ? 1u : 0u);
        if (c.posted) {
            EXPECT_EQ(Args(posts[0], 2), std::vector<u32>({11, 0}));
        }
        if (c.result == 2) {
            EXPECT_EQ(Pc(), kCode + 0x80) << "branch by -1";
        }
        // The row's calls whole: code 47's member asked, the speaker set; the member's two scans; the text by
        // its variant (4 for op0 0, 5 for 1) on the copied block, or script 11 posted; code 47's value asked
        // when no scan answered. The copied block is the frame's own, its words checked above.
        const u32 post = ScriptHostPostScript_routine.address, print = ScriptMsgPrintId_routine.address,
                  pick = TextIdPickVariant_routine.address, v = c.op0 == 0 ? 4 : 5;
        const u32 copy = shown.empty() ? 0 : shown[0].r2;
        std::vector<CallRow> calls;
        if (c.op0 == 2) calls = {{post, {11, 0}}};
        if (c.op0 <= 1) {
            calls = {{OverlayCallRosterCheck_routine.address, {47}}, {ScriptMsgSetRec16_routine.address, {kSpeaker}}};
            bool answered = false;
            if (c.member != kNeg1) {
                calls.push_back({RosterIdScanA_routine.address, {c.member}});
                if (c.scanA != 0) {
                    calls.push_back({print, {0x3028, 0x515, kParams}});
                    answered = true;
                } else {
                    calls.push_back({RosterIdScanB_routine.address, {c.member}});
                    if (c.scanB != 0 && c.op0 == 1)
                        calls.insert(calls.end(), {{GameVarGet_routine.address, {0, 67}},
                                                   {pick, {1200, v, 0}},
                                                   {print, {0x3028, 1200 * 16 + v, copy}}});
                    if (c.scanB != 0 && c.op0 == 0) calls.push_back({post, {11, 0}});
                    answered = c.scanB != 0;
                }
            }
            if (!answered) {
                calls.push_back({ScriptRosterSwitchArgs_routine.address, {47}});
                if (c.roster != 0)
                    calls.insert(calls.end(), {{pick, {c.roster, v, 0}}, {print, {0x3028, c.text, copy}}});
            }
        }
        SCOPED_TRACE(testing::Message() << "op0 " << c.op0 << ", member " << c.member);
        // The branch's case search is the case selector's own (its tests check its comparisons).
        std::erase_if(fentest::callLog.calls,
                      [](const fentest::Call& k) { return k.address == GameVarCompareForward_routine.address; });
        ExpectCallList(calls);
    }
}

TEST_F(ScriptTableOpsTest, SceneChangesMapsAndTasks) {
    const u32 table = kSpare + 0x400, points = PlantPool(0x022DED30);
    Plant32(0x022DED24, table);
    constexpr u32 kEntered = 0x103;       // a scene number past a byte
    Put16(table + 12 * kEntered, 0xFE10); // its row value below 0, past a byte
    Plant32(points + 0x34, 0x111), Plant32(points + 0x38, 0x222);
    const std::vector<Expect> teardown = {{SpritePrioOverride1Set_routine.address, {kEntered}},
                                          {Ov11Record84Op_routine.address, {0}},
                                          {AreaManagerReset_routine.address, {}},
                                          {EntityKind1Reset_routine.address, {}},
                                          {EntityKind2Reset_routine.address, {}},
                                          {EntityKind3Reset_routine.address, {}},
                                          {Ov11TaskGroup4Cleanup_routine.address, {}}};
    for (const Expect& e : teardown) Stub(e.address);
    Spy(GameVarSet_routine.address);
    EXPECT_EQ(RunRow(9, {kEntered}), 5u);
    std::vector<Expect> enter = {{GameVarSet_routine.address, {0, 31, kEntered}},
                                 {GameVarSet_routine.address, {0, 32, 0xFFFFFE10}}};
    enter.insert(enter.end(), teardown.begin(), teardown.end());
    ExpectCalls(enter, "9: the new scene number before the teardown");
    EXPECT_EQ(Peek16(kScene + 0x08), kEntered);
    EXPECT_EQ(Peek16(kScene + 0x06), kEntered) << "the current scene too";
    for (u32 opcode : {5u, 6u, 8u, 10u, 11u, 12u, 13u}) {
        ForgetCalls();
        EXPECT_EQ(RunRow(opcode, {7, 7}), 4u);
        ExpectCalls(teardown, std::to_string(opcode));
    }
    u32 stateA = 0, stateB = 0;
    Stub(TaskGroup4StateA_routine.address, [&stateA](u32* r) { r[0] = stateA; });
    Stub(TaskGroup4StateB_routine.address, [&stateB](u32* r) { r[0] = stateB; });
    const u32 jumpD = ScriptLiteralJumpD_routine.address;
    Stub(jumpD);
    for (auto [a, b, calls] : {std::tuple{1u, 1u, 1u}, std::tuple{0u, 1u, 1u}, std::tuple{0u, 0u, 0u}}) {
        stateA = a, stateB = b;
        ForgetCalls();
        Stub(MainLayerAnimCmd_routine.address);
        EXPECT_EQ(RunRow(2, {0x0105}), 2u);
        // (the command's low byte); the backdrop tasks asked, B only when A is gone; (1, the whole operand).
        SCOPED_TRACE(testing::Message() << a << b);
        std::vector<fentest::CallRow> want = {{MainLayerAnimCmd_routine.address, {5}},
                                              {TaskGroup4StateA_routine.address, {}}};
        if (!a) want.push_back({TaskGroup4StateB_routine.address, {}});
        if (calls) want.push_back({jumpD, {1, 0x105}});
        ExpectCallList(want);
    }
    struct Case {
        u32 opcode;
        std::vector<u32> operands;
        u32 result;
        std::vector<Expect> calls;
    } cases[] = {
        // Scene numbers past a byte (the current one unlike the one the entry above left).
        {1, {0x224}, 5, {{CamFollowStop_routine.address, {}}}},
        {23, {0x126}, 4, {{jumpD, {0, 0x126}}, {SpritePrioOverride2Set_routine.address, {0x224}}}},
        {7, {0x4001, 3}, 2, {{ScriptCmdScreenFade_routine.address, {0, 0xC001, 3}}}},
        {22, {5, 3}, 2, {{ScriptCmdScreenFade_routine.address, {1, 5, 3}}}},
        {15, {0x0105}, 2, {{SubLayerAnimCmd_routine.address, {5}}}},
        {18, {0x4005}, 2, {{jumpD, {2, 0xFFFFC005}}}},
        {26, {0x4005}, 4, {{jumpD, {1, 0xFFFFC005}}}},
        {24, {0x4005}, 4, {{ScriptTaskStartByNumber_routine.address, {0xFFFFC005}}}},
        {142, {0x4005, 0x4006}, 2, {{SceneChangeRequest_routine.address, {0xFFFFC005, 0, 0xFFFFC006}}}},
        {143, {0x4005, 6, 0x4007}, 2, {{SceneChangeRequest_routine.address, {0xFFFFC005, 0xFFFFC007, 6}}}},
        {14, {}, 5, {}},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        for (const Expect& e : c.calls) Stub(e.address);
        EXPECT_EQ(RunRow(c.opcode, c.operands), c.result) << c.opcode;
        ExpectCalls(c.calls, std::to_string(c.opcode));
    }
    // Halfwords each (opcode 1 at +6, 23 at +2 and +4), the scene number of opcode 9 beside them kept.
    EXPECT_EQ(Bytes(kScene, 0x0C), (std::vector<u8>{0, 0, 0x26, 1, 0x26, 1, 0x24, 2, 3, 1, 0, 0}));
    // Points: the record's pair under the operands.
    for (auto [opcode, service] :
         {std::pair{3u, CamRelayScrollB_routine.address}, std::pair{4u, CamRelayScrollA_routine.address},
          std::pair{19u, MapBackdropViewCallB_routine.address},
          std::pair{20u, MapBackdropViewCallA_routine.address}}) {
        ForgetCalls();
        Stub(service);
        EXPECT_EQ(RunRow(opcode, {5, 0x4001}), 2u);
        SCOPED_TRACE(opcode);
        // The work area's first pair.
        const u32 p = kWork + ov11::interp::kWP;
        ExpectCallList({{service, {p}}}); // (the pair)
        EXPECT_EQ(Peek32(p), 5u);
        EXPECT_EQ(Peek32(p + 4), 0xFFFFC001u);
    }
}

TEST_F(ScriptTableOpsTest, FadesAndColours) {
    const u32 colourTemplate = PlantPool(0x022E1218);
    Plant32(colourTemplate, 0xAABBCCDD);
    struct Case {
        u32 opcode;
        std::vector<u32> operands; // without the wait flag
        Expect call;
    } cases[] = {
        {215, {30, 256, 0}, {ScriptCmdFadeRangeA_routine.address, {30, 0, 0xFFFFFF00}}},
        {224, {30, 256, 0}, {ScriptCmdFadeRangeA_routine.address, {30, 0, 256}}},
        {216, {30, 0x4001, 0}, {ScriptCmdFadeRangeB_routine.address, {30, 0xFFFFBF01, 0xFFFFFF00}}},
        {225, {30, 16, 0}, {ScriptCmdFadeRangeB_routine.address, {30, 240, 256}}},
        {230, {30, 512, 256}, {ScriptCmdFadeRangeC_routine.address, {30, 256, 0}}},
        {239, {30, 512, 256}, {ScriptCmdFadeRangeC_routine.address, {30, 0xFFFFFF00, 0}}},
        {217, {0x4005}, {Ov11CallWithObjB_routine.address, {0xFFFFC005}}},
        {219, {0x4005}, {Ov11CallWithObjB1_routine.address, {0xFFFFC005}}},
        {228, {0x4005}, {Ov11CallWithObjB2_routine.address, {0xFFFFC005}}},
        {218, {0x4005}, {ScriptCmdFadeA_routine.address, {0xFFFFC005}}},
        {220, {0x4005}, {ScriptCmdFadeB_routine.address, {0xFFFFC005}}},
        {229, {0x4005}, {ScriptCmdFadeB2_routine.address, {0xFFFFC005}}},
        {232, {0x4005}, {Ov11CallWithObj_routine.address, {0xFFFFC005}}},
        {234, {0x4005}, {Ov11CallWithObj1_routine.address, {0xFFFFC005}}},
        {243, {0x4005}, {Ov11CallWithObj2_routine.address, {0xFFFFC005}}},
        {222, {2, 3, 0x11, 0x22, 0x133}, {ScriptCmdFadeColour1_routine.address, {3, 2}}},
        {223, {2, 3, 0x11, 0x22, 0x133}, {ScriptCmdFadeColour2_routine.address, {3, 2}}},
        {237, {2, 3, 0x11, 0x22, 0x133}, {ScriptCmdFadeColour3_routine.address, {3, 2}}},
        {238, {2, 3, 0x11, 0x22, 0x133}, {ScriptCmdFadeColour4_routine.address, {3, 2}}},
    };
    for (const Case& c : cases) {
        Stub(c.call.address);
        for (u32 wait : {0u, 1u}) {
            ForgetCalls();
            std::vector<u32> operands = {wait};
            operands.insert(operands.end(), c.operands.begin(), c.operands.end());
            EXPECT_EQ(RunRow(c.opcode, operands), wait ? 3u : 2u) << c.opcode;
            ExpectCalls({c.call}, std::to_string(c.opcode));
            if (c.opcode == 222 || c.opcode == 223 || c.opcode == 237 || c.opcode == 238) {
                EXPECT_EQ(Peek32(fentest::callLog.calls.at(0).r2), 0xAA332211u) << "the template's fourth byte";
            }
        }
    }
}

TEST_F(ScriptTableOpsTest, ObjectGroups) {
    Put8(kCtx + kRunStartByteArg, 9);
    struct Case {
        u32 opcode;
        std::vector<u32> calls;
    } cases[] = {
        {298, {ScriptGroupSpawnClass3_routine.address, ScriptGroupStartClass3_routine.address}},
        {299, {ScriptGroupSpawnClass3B_routine.address, ScriptGroupStartClass3_routine.address}},
        {311, {ScriptGroupRemoveClass2_routine.address}},
        {312, {ScriptGroupRemoveClass3_routine.address}},
        {313, {ScriptGroupRemoveClass1_routine.address}},
        {315, {ScriptGroupSpawnClass2_routine.address, ScriptGroupStartClass2_routine.address}},
        {316, {ScriptGroupSpawnClass1_routine.address, ScriptGroupStartClass1_routine.address}},
        {317, {ScriptGroupStopClass3_routine.address}},
    };
    for (const Case& c : cases) {
        for (auto [operand, group] :
             {std::pair{0x00FFu, 9u}, std::pair{0x007Fu, 127u}, std::pair{0x0180u, kNeg1 - 127}}) {
            fentest::callLog.Reset();
            std::vector<Expect> want;
            for (u32 a : c.calls) Stub(a), want.push_back({a, {group}});
            EXPECT_EQ(RunRow(c.opcode, {operand}), 2u);
            ExpectCalls(want, std::to_string(c.opcode) + " " + std::to_string(operand));
        }
    }
}

TEST_F(ScriptTableOpsTest, HostRequestsAndTheirEndings) {
    Plant32(0x022DED3C, 306), Plant32(0x022DED40, 307), Plant32(0x022DED44, 301), Plant32(0x022DED38, 309);
    Put16(kScene + 0x08, 21);
    Put8(kCtx + kRunStartByteArg, 9);
    std::string name;
    const auto namer = [this, &name](u32* r) { name = String(r[1], 16); };
    for (u32 a :
         {ScriptAreaCheck_routine.address, ScriptHostPostKind3_routine.address, ScriptHostPostKind4_routine.address,
          ScriptHostPostKind5_routine.address, ScriptHostPostKind6_routine.address,
          ScriptHostPostKind9_routine.address, ScriptHostPostScript_routine.address})
        Stub(a);
    Stub(ScriptClass2AreaCheck_routine.address, namer);
    Stub(ScriptClass3AreaCheck_routine.address, namer);
    Stub(ScriptClass2Check_routine.address, namer);
    Stub(ScriptHostPostKind7_routine.address, [this, &name](u32* r) { name = String(r[0], 16); });

    // Ending E1 (304 to 307) and E2 (300, 301) by the kind of context, the start argument and the area.
    struct Case {
        u32 opcode, kind;
        s32 half;
        u32 current, area, result, waitFrames;
    } cases[] = {
        {305, 0, 0, 4, 5, 6, 0},       {305, 1, 0, 4, 5, 2, 0}, {306, 1, 1, 4, 5, 6, 0}, {305, 0, 2, 5, 5, 3, 1},
        {306, 1, 2, 5, 5, 6, 0},       {305, 1, 0, 5, 5, 3, 1}, {304, 0, 0, 4, 5, 6, 0}, {307, 1, 0, 5, 5, 3, 1},
        {300, 0, 0, 4, 5, 6, 0},       {301, 0, 0, 5, 5, 2, 0}, {300, 1, 1, 4, 5, 6, 0}, {300, 1, 0, 5, 5, 3, 1},
        {301, 1, 1, 21, 0x7FFF, 6, 0},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Put16(kCtx + kCtxKindId, c.kind);
        Put16(kCtx + kCtxFrame + kFrStartHalfArg, static_cast<u32>(c.half));
        SetFrame(kCtx, false, 4, 2); // busy
        Put16(kScene + 0x0A, c.current);
        Put16(kCtx + kCtxFrame + kFrWaitFrames, 0);
        const bool named = c.opcode != 305 && c.opcode != 306;
        EXPECT_EQ(RunRow(c.opcode, named ? std::vector<u32>{c.area, 1, 0xFF} : std::vector<u32>{c.area, 0xFF}),
                  c.result)
            << c.opcode << " kind " << c.kind << " half " << c.half << " area " << c.current;
        EXPECT_EQ(Field16(kFrWaitFrames), static_cast<s32>(c.waitFrames)) << c.opcode;
        const u32 area = c.area == 0x7FFF ? 21 : c.area;
        EXPECT_EQ(Peek16(kScene + 0x0A), area);
        const u32 keep = c.opcode == 306 || c.opcode == 307 || c.opcode == 301;
        const u32 post = c.opcode == 305 || c.opcode == 306   ? ScriptHostPostKind4_routine.address
                         : c.opcode == 304 || c.opcode == 307 ? ScriptHostPostKind5_routine.address
                                                              : ScriptHostPostKind6_routine.address;
        // The check, then the post: (area[, name], start byte, keep).
        if (named) {
            EXPECT_EQ(name, "lakeside") << "eight characters of the item";
            const u32 check = c.opcode == 304 || c.opcode == 307 ? ScriptClass2AreaCheck_routine.address
                                                                 : ScriptClass3AreaCheck_routine.address;
            const u32 item = fentest::callLog.calls.at(0).r1;
            ExpectCallList({{check, {area, item}}, {post, {area, item, 9, keep}}});
        } else {
            ExpectCallList({{ScriptAreaCheck_routine.address, {area}}, {post, {area, 9, keep}}});
        }
    }
    // A busy actor script waits; an idle one whose start argument is non-zero does too.
    Put16(kCtx + kCtxKindId, 1);
    Put16(kCtx + kCtxFrame + kFrStartHalfArg, 1);
    SetFrame(kCtx, false, 0, 2);
    Put16(kScene + 0x0A, 5);
    EXPECT_EQ(RunRow(300, {5, 1, 3}), 3u);

    // 302, 303, 308 to 310.
    for (u32 kind : {0u, 1u}) {
        Put16(kCtx + kCtxKindId, kind);
        ForgetCalls();
        EXPECT_EQ(RunRow(302, {0x4001}), kind ? 3u : 2u);
        ExpectCallList({{ScriptHostPostScript_routine.address, {0xFFFFC001, 0}}});
        for (u32 opcode : {308u, 309u}) {
            ForgetCalls();
            Put16(kCtx + kCtxFrame + kFrWaitFrames, 0);
            EXPECT_EQ(RunRow(opcode, {1}), kind ? 3u : 2u);
            EXPECT_EQ(name, "lakeside");
            // (name, keep)
            const u32 item = Only(ScriptHostPostKind7_routine.address).r0;
            ExpectCallList({{ScriptHostPostKind7_routine.address, {item, opcode == 309 ? 1u : 0u}}});
            EXPECT_EQ(Field16(kFrWaitFrames), kind ? 1 : 0);
        }
    }
    ForgetCalls();
    EXPECT_EQ(RunRow(310, {0x7FFF, 1}), 3u);
    // Both get the area and the one name the opcode built from the item.
    const fentest::Call check = Only(ScriptClass2Check_routine.address);
    EXPECT_EQ(name, "lakeside");
    ExpectCallList(
        {{ScriptClass2Check_routine.address, {21, check.r1}}, {ScriptHostPostKind9_routine.address, {21, check.r1}}});
    EXPECT_EQ(Field16(kFrWaitFrames), 1);
    Returns(GameVarGet_routine.address, 12);
    ForgetCalls();
    EXPECT_EQ(RunRow(303, {0x7FFF}), 6u);
    // (locals, the area variable); the area it gave, checked and posted.
    ExpectCallList({{GameVarGet_routine.address, {kLocals, 28}},
                    {ScriptAreaCheck_routine.address, {12}},
                    {ScriptHostPostKind3_routine.address, {12}}});
    EXPECT_EQ(Peek16(kScene + 0x0A), 12);
}

} // namespace
} // namespace table_ops_test
