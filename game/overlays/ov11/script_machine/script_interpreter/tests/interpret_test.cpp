// The interpreter over scripts assembled by hand: decoding, the opcodes that
// reach no handler, a script run whole by the context's state machine, and
// the flow, branch, wait and game-variable opcodes against recording doubles
// of their services (case selection and the operand decoders run for real).
#include "game/overlays/ov11/script_machine/script_interpreter/tests/interpreter_test.h"

namespace interpret_test {
namespace {
using namespace interpreter_fixture;

using ScriptInterpretTest = ScriptInterpreterTest;

TEST_F(ScriptInterpretTest, DecodingAndTheOpcodesWithoutHandler) {
    EXPECT_EQ(Run(0, {1, 2, 3}), 2u);
    ExpectFrameChanges(3, kCode + 8);
    // A variable-length instruction: its count word gives the operands.
    struct Variable {
        u32 countWord, count;
    } variable[] = {{0x8200, 2}, {0x0000, 0}, {0x0003, 3}};
    for (const Variable& v : variable) {
        SCOPED_TRACE(v.countWord);
        Org(kCode);
        Plant32(kCtx + kRunPc, kCode);
        Words({16, v.countWord, 7, 7, 7});
        Put8(kDesc + 8 * 16, 0xFF);
        EXPECT_EQ(Step(), 2u);
        ExpectFrameChanges(v.count, kCode + 2 * (v.count + 2), {}, kCode + 4);
    }
    // The largest fixed count a descriptor's signed byte holds.
    Org(kCode);
    Plant32(kCtx + kRunPc, kCode);
    Words({0});
    Put8(kDesc, 0x7F);
    EXPECT_EQ(Step(), 2u);
    ExpectFrameChanges(0x7F, kCode + 2 * 0x80);
    Put8(kDesc, 1);

    // 370 is the dispatch table's last opcode (a wait for the third
    // dispatcher); 371 and up go to the default branch.
    for (u32 opcode :
         {0u,   16u,  17u,  21u,  25u,  27u,  28u,  29u,  44u,  65u,  85u,  99u,  100u, 102u, 105u, 110u,
          114u, 115u, 184u, 186u, 207u, 221u, 226u, 231u, 244u, 254u, 281u, 283u, 380u, 383u, 400u, 0xFFFFu}) {
        SCOPED_TRACE(opcode);
        ForgetCalls();
        EXPECT_EQ(Run(opcode, {0x7FFF}), 2u);
        ExpectFrameChanges(1, kCode + 4);
        ExpectCallList({});
    }
    EXPECT_EQ(Run(370, {}), 4u);
    ExpectFrameChanges(0, kCode + 2);
    // With a lower bound in the pool word, 370 goes to the default branch too.
    Plant32(0x022DED0C, 369);
    EXPECT_EQ(Run(370, {}), 2u);
    ExpectFrameChanges(0, kCode + 2);
    EXPECT_EQ(Run(369, {}), 4u);
}

TEST_F(ScriptInterpretTest, AScriptRunsWholeInOneCallOfTheStateMachine) {
    Spy(GameVarSet_routine.address);
    const u32 sub = kCode + 0x40;
    Insn(55, {Label(sub)});
    Insn(121, {0x0400, 7});
    Insn(112);
    Org(sub);
    Insn(121, {0x0401, 9});
    Insn(213);
    EXPECT_EQ(Call(ScriptContextRun_routine, {kCtx}).r0, 0u) << "the script ended; no saved frame";
    ExpectCalls(
        {{GameVarSet_routine.address, {kLocals, 0x401, 9}}, {GameVarSet_routine.address, {kLocals, 0x400, 7}}},
        "subroutine first");
    EXPECT_EQ(StateOf(kCtx), 0);
}

TEST_F(ScriptInterpretTest, JumpsEndsAndWaits) {
    Returns(ReturnZero_routine.address, 0);
    Put16(kCtx + kRunState + kFrWaitFrames - kFrState, 9);
    struct Case {
        u32 opcode;
        std::vector<u32> operands;
        u32 result, pc; // pc relative to kCode
    } cases[] = {
        {42, {0, 5}, 2, 10}, {42, {1, 5}, 2, 6},  {54, {0x8000, 5}, 2, 10}, {43, {0, 7}, 2, 14}, {43, {3, 7}, 2, 6},
        {135, {4}, 2, 8},    {111, {}, 6, 2},     {112, {}, 0, 2},          {130, {}, 1, 2},     {14, {}, 5, 2},
        {150, {}, 5, 2},     {151, {}, 5, 2},     {155, {3}, 5, 4},         {314, {1}, 4, 4},    {318, {}, 4, 2},
        {352, {1}, 4, 4},    {356, {1, 2}, 4, 6}, {359, {1}, 4, 4},         {368, {}, 4, 2},     {370, {}, 4, 2},
        {344, {1}, 3, 4},    {349, {1}, 3, 4},    {350, {}, 3, 2},          {355, {1}, 3, 4},    {360, {}, 3, 2},
        {362, {}, 3, 2},     {364, {}, 3, 2},     {367, {}, 3, 2},
    };
    for (const Case& c : cases) {
        Org(kCode);
        Plant32(kCtx + kRunPc, kCode);
        Put8(kDesc + 8 * c.opcode, static_cast<u32>(c.operands.size()));
        Words({c.opcode});
        for (u32 w : c.operands) Words({w});
        SCOPED_TRACE(c.opcode);
        EXPECT_EQ(Step(), c.result);
        // Only their resume routines use the wait fields.
        ExpectFrameChanges(static_cast<u32>(c.operands.size()), kCode + c.pc);
    }
    EXPECT_EQ(Run(204), 5u);
    ExpectFrameChanges(0, kCode + 2, {At16(kCtx + kCtxFrame + kFrWaitFrames, 0)});
    EXPECT_EQ(Run(343, {0x8300}), 3u);
    ExpectFrameChanges(1, kCode + 4, {At16(kCtx + kCtxFrame + kFrWaitFrames, 3)});
    // 363 waits op0 + a random count below the span op1 - op0, negative ends too.
    Fake(Rand16Below_routine.address, [](u32* r) -> u32 { return r[0] - 3; });
    struct Random {
        u32 low, high, span, frames;
    } randoms[] = {{10, 20, 10, 17}, {0x7FFB, 0x7FFE, 3, 0xFFFB}};
    for (const Random& rr : randoms) {
        ForgetCalls();
        EXPECT_EQ(Run(363, {rr.low, rr.high}), 3u);
        ExpectCallList({{Rand16Below_routine.address, {rr.span}}});
        ExpectFrameChanges(2, kCode + 6, {At16(kCtx + kCtxFrame + kFrWaitFrames, rr.frames)});
    }
}

TEST_F(ScriptInterpretTest, CallsReturnsAndTableScripts) {
    Plant32(kCtx + kCtxFrame + kFrScriptStart, kCode);
    const u32 first = kCode + 0x40, second = kCode + 0x80;
    Insn(55, {Label(first)});
    Insn(213);
    Org(first);
    Insn(55, {Label(second)});
    Org(second);
    Insn(213);
    EXPECT_EQ(Step(), 2u);
    EXPECT_EQ(Pc(), first);
    EXPECT_EQ(Field32(kFrReturnPc), kCode + 4);
    EXPECT_EQ(Field32(kFrSavedCodeBase), kCode);
    EXPECT_EQ(Field32(kFrSavedScriptStart), kCode);
    EXPECT_EQ(Field32(kFrSavedDataBase), kItems);
    EXPECT_EQ(Step(), 2u) << "a second call overwrites the first";
    EXPECT_EQ(Field32(kFrReturnPc), first + 4);
    // The return puts back the whole saved words over whatever the callee's script left.
    Plant32(kCtx + kCtxFrame + kFrCodeBase, 0x0A1B2C3D);
    Plant32(kCtx + kCtxFrame + kFrScriptStart, 0x0B2C3D4E);
    Plant32(kCtx + kCtxFrame + kFrDataBase, 0x0C3D4E5F);
    EXPECT_EQ(Step(), 2u);
    EXPECT_EQ(Pc(), first + 4);
    EXPECT_EQ(Field32(kFrReturnPc), 0u);
    EXPECT_EQ(Field32(kFrCodeBase), kCode);
    EXPECT_EQ(Field32(kFrScriptStart), kCode);
    EXPECT_EQ(Field32(kFrDataBase), kItems);
    Org(first + 4);
    Insn(213);
    EXPECT_EQ(Step(), 0u) << "a return without a call ends the script";
    EXPECT_EQ(Run(129), 2u);
    EXPECT_EQ(Field32(kFrReturnPc), 0u);

    // Table scripts: entry 3 exists, entry 4 does not.
    const u32 base = 0x02210000;
    Stub(ScriptStartRecordFromTable_routine.address, [base](u32* r) {
        if (r[1] == 3) {
            fen::St32(r[0] + kStartCodeBase, base);
            fen::St32(r[0] + kStartScript, base + 0x100);
            fen::St32(r[0] + kStartDataBase, base + 0x1000);
        }
        r[0] = r[1] == 3;
    });
    Plant32(kCtx + kRunCodeBase, kCode);
    Plant32(kCtx + kRunDataBase, kItems);
    ForgetCalls();
    EXPECT_EQ(Run(56, {3}), 2u);
    // (the interpreter's own start record, the entry).
    const u32 record = CallsTo(ScriptStartRecordFromTable_routine.address).at(0).r0;
    EXPECT_EQ(record & 3, 0u);
    ExpectCallsTo(ScriptStartRecordFromTable_routine, {{record, 3}});
    EXPECT_EQ(Pc(), base + 0x100);
    EXPECT_EQ(Field32(kFrCodeBase), base);
    EXPECT_EQ(Field32(kFrDataBase), base + 0x1000);
    EXPECT_EQ(Field32(kFrScriptStart), kCode) << "the script start stays";
    EXPECT_EQ(Field32(kFrReturnPc), kCode + 4);
    EXPECT_EQ(Field32(kFrSavedCodeBase), kCode);
    Plant32(kCtx + kRunCodeBase, kCode);
    ForgetCalls();
    EXPECT_EQ(Run(136, {4}), 6u) << "an entry the table lacks finishes the script";
    ExpectCallsTo(ScriptStartRecordFromTable_routine, {{record, 4}});
    EXPECT_EQ(Run(56, {4}), 6u);
    EXPECT_EQ(Field32(kFrReturnPc), kCode + 4) << "the call area keeps the caller";
}

TEST_F(ScriptInterpretTest, SkipsAndCaseTexts) {
    for (u32 opcode : {137u, 201u, 203u}) {
        Org(kCode);
        Plant32(kCtx + kRunPc, kCode);
        Insn(opcode);
        Insn(0, {1, 2, 3});
        EXPECT_EQ(Step(), 3u) << opcode;
        EXPECT_EQ(Pc(), kCode + 10) << opcode;
    }
    // The skipped opcode is looked up by its whole halfword: 300, past a byte, not 44.
    Org(kCode);
    Plant32(kCtx + kRunPc, kCode);
    Insn(137);
    Insn(300, {1, 2});
    Put8(kDesc + 8 * 44, 5);
    EXPECT_EQ(Step(), 3u);
    EXPECT_EQ(Pc(), kCode + 8);
    Org(kCode);
    Plant32(kCtx + kRunPc, kCode);
    Insn(137);
    Insn(5, {});
    EXPECT_EQ(Step(), 3u);
    EXPECT_EQ(Pc(), kCode + 4) << "past an instruction without operands";
    Org(kCode);
    Plant32(kCtx + kRunPc, kCode);
    Insn(137);
    Words({16, 0x0003, 1, 1, 1});
    Put8(kDesc + 8 * 16, 0xFF);
    EXPECT_EQ(Step(), 3u);
    EXPECT_EQ(Pc(), kCode + 12) << "past a variable-length instruction";

    // Case texts select by a local game variable.
    u32 value = 0;
    Fake(GameVarGet_routine.address, [&value](u32*) { return value; });
    struct Case {
        u32 value, last, result, pc;
        s32 moveActive;
    } cases[] = {
        {200, 110, 5, kCode + 4 + 6, 200},      {1, 110, 5, kCode + 4, 1},           {9, 110, 5, kCode + 4 + 18, -1},
        {9, 0, 2, kCode + 4 + 18, 9},           {0x100C8, 0, 5, kCode + 4 + 6, 200}, // the match compares in 16 bits
        {9, 359, 2, kCode + 4 + 18, 9},         // an opcode whose low byte is the case text's ends the cases
        {0xFFFFFFFE, 0, 5, kCode + 4 + 12, -2}, // a negative case value
        {0xFFFE, 110, 5, kCode + 4 + 12, -2},   // read back as a signed halfword
    };
    for (const Case& c : cases) {
        for (u32 opcode : {172u, 173u}) {
            value = c.value;
            ForgetCalls();
            Org(kCode);
            Plant32(kCtx + kRunPc, kCode);
            Insn(opcode, {0x0400});
            Words({103, 1, 0, 103, 200, 0, 103, 0x7FFE, 0, c.last, 0}); // 200: its low byte's top bit set; 0x7FFE: -2
            EXPECT_EQ(Step(), c.result) << c.value;
            EXPECT_EQ(Pc(), c.pc) << c.value;
            EXPECT_EQ(Field16(kFrMoveActive), c.moveActive) << c.value;
            ExpectCallsTo(GameVarGet_routine, {{kLocals, 0x400}}); // (the script's locals, the variable)
        }
    }
}

TEST_F(ScriptInterpretTest, BranchByValue) {
    CaseEquality();
    const u32 one = kCode + 0x40, two = kCode + 0x60;
    // Each opcode computes 2 from its service, and the case after it branches.
    struct Case {
        u32 opcode;
        std::vector<u32> operands;
        u32 service;
        std::vector<u32> args;
    } cases[] = {
        {319, {0x0400}, GameVarGet_routine.address, {kLocals, 0x400}},
        {324, {0x4005}, GameVarFlag54_routine.address, {0xFFFFC005}},
        {325, {0x4005}, ScriptRosterSwitchArgs_routine.address, {0xFFFFC005}},
        {326, {0x4005}, Rand16Below_routine.address, {0xFFFFC005}},
        {327, {0x4005}, GameVarGetAt_routine.address, {0, 0xFFFFC005, 0}},
        {328, {5}, GameVarGetAt_routine.address, {0, 5, 1}},
        {330, {0x0400, 3, 7}, GameVarOperateForward_routine.address, {40, 7, 3}},
        {331, {0x0400, 3, 0x0401}, GameVarOperateForward_routine.address, {40, 41, 3}},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        CaseEquality();
        if (c.service == GameVarOperateForward_routine.address)
            Fake(GameVarGet_routine.address, [](u32* r) { return r[1] - 0x400 + 40; });
        Returns(c.service, 2);
        Org(kCode);
        Plant32(kCtx + kRunPc, kCode);
        Put8(kDesc + 8 * c.opcode, static_cast<u32>(c.operands.size()));
        Words({c.opcode});
        for (u32 w : c.operands) Words({w});
        Words({99, 1, Label(one), 99, 2, Label(two), 0});
        EXPECT_EQ(Step(), 2u) << c.opcode;
        EXPECT_EQ(Pc(), two) << c.opcode;
        SCOPED_TRACE(c.opcode);
        if (c.service == GameVarOperateForward_routine.address) {
            ExpectCallsTo(GameVarGet_routine, c.operands[2] == 0x0401
                                                  ? std::vector<ArgList>{{kLocals, 0x400}, {kLocals, 0x401}}
                                                  : std::vector<ArgList>{{kLocals, 0x400}});
        }
        ExpectCallsTo(c.service, {c.args});
    }
    // 329 branches by the script's own group; 320 by the byte the owner's callback writes.
    Put8(kCtx + kRunStartByteArg, 2);
    Org(kCode);
    Plant32(kCtx + kRunPc, kCode);
    Insn(329);
    Words({99, 1, Label(one), 99, 2, Label(two), 0});
    EXPECT_EQ(Step(), 2u);
    EXPECT_EQ(Pc(), two);
    // The group byte is signed too: 0xFF is the case -1.
    CaseEquality();
    Put8(kCtx + kRunStartByteArg, 0xFF);
    Org(kCode);
    Plant32(kCtx + kRunPc, kCode);
    Insn(329);
    Words({99, 1, Label(one), 99, 0x7FFF, Label(two), 0});
    EXPECT_EQ(Step(), 2u);
    EXPECT_EQ(Pc(), two);
    // The byte is read signed: 0xFF is -1.
    for (u32 byte : {1u, 0xFFu}) {
        SCOPED_TRACE(byte);
        ForgetCalls();
        CaseEquality();
        const u32 facing = Callback(0x14, [byte](u32* r) { fen::St8(r[1], byte); });
        Org(kCode);
        Plant32(kCtx + kRunPc, kCode);
        Insn(320);
        Words({99, 1, Label(one), 99, 0x7FFF, Label(two), 0});
        EXPECT_EQ(Step(), 2u);
        EXPECT_EQ(Pc(), byte == 1 ? one : two);
        const auto asked = CallsTo(facing);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_TRUE(asked[0].r1 < fentest::GameTest::kStackTop && asked[0].r1 >= fentest::GameTest::kStackTop - 0x400)
            << "a byte of the interpreter's own, on the stack";
        const u32 cmp = GameVarCompareForward_routine.address;
        std::vector<CallRow> want = {{facing, {kOwner, asked[0].r1}}, {cmp, {byte == 1 ? 1u : kNeg1, 1, 2}}};
        if (byte != 1) want.push_back({cmp, {kNeg1, kNeg1, 2}});
        ExpectCallList(want);
    }
}

// The direction opcodes over the main program's box and vector routines, run
// for real: the owner at (0x1000, 0x2000) with the extent (0x100, 0x100), the
// pool word's extent (0x10, 0x10), and a branch by the direction found.
TEST_F(ScriptInterpretTest, BranchByDirection) {
    CaseEquality();
    const u32 down = kCode + 0x40, right = kCode + 0x50, up = kCode + 0x60, upLeft = kCode + 0x70,
              none = kCode + 0x80;
    const std::initializer_list<u32> cases = {99, 0, Label(down),   99, 2,      Label(right), 99, 4, Label(up),
                                              99, 5, Label(upLeft), 99, 0x7FFF, Label(none),  0};
    const u32 pair = PlantPool(0x022DFE10);
    Plant32(pair, 0x10), Plant32(pair + 4, 0x10);
    const u32 position = Callback(0x0C, [](u32* r) { fen::St32(r[1], 0x1000), fen::St32(r[1] + 4, 0x2000); });
    const u32 extent = Callback(0x08, [](u32* r) { fen::St32(r[1], 0x100), fen::St32(r[1] + 4, 0x100); });

    // 323: the tile point (1, 2) lies up and left of the owner.
    EXPECT_EQ(RunRow(323, {0, 0, 1, 2}, cases), 2u);
    EXPECT_EQ(Pc(), upLeft);
    EXPECT_EQ(Only(position).r0, kOwner);
    EXPECT_EQ(Only(position).r1 % 4, 0u) << "the position into an aligned frame pair";

    // 321 against actor 7's box, 322 against its position with the pool's
    // extent; overlapping boxes fall back on the four-way direction between
    // boxes of the pool's extent.
    struct Case {
        const char* what;
        u32 opcode, x, y; // the actor's position
        u32 target;
    } rows[] = {
        {"apart", 321, 0x3000, 0x2000, right},
        {"apart, the pool's extent", 322, 0x1000, 0x1000, up},
        {"overlapping", 321, 0x1000, 0x2050, down},
        {"overlapping, the pool's extent", 322, 0x1000, 0x2050, down},
        {"at the owner's position", 321, 0x1000, 0x2000, none},
    };
    for (const Case& c : rows) {
        ForgetCalls();
        StubReturning(EntityKind1FindSlot_routine.address, 4);
        Stub(EntityKind1Centre_routine.address, [c](u32* r) { fen::St32(r[1], c.x), fen::St32(r[1] + 4, c.y); });
        Stub(EntityKind1Size_routine.address, [](u32* r) { fen::St32(r[1], 0x100), fen::St32(r[1] + 4, 0x100); });
        EXPECT_EQ(RunRow(c.opcode, {7}, cases), 2u) << c.what;
        EXPECT_EQ(Pc(), c.target) << c.what;
        // Each pair has its own aligned frame slot: the owner's position, its
        // extent, the actor's centre and size, eight bytes apart; the actor by
        // its id, then by the slot found.
        SCOPED_TRACE(c.what);
        const u32 pairs = Only(position).r1;
        EXPECT_EQ(pairs % 4, 0u);
        ExpectCallsTo(EntityKind1FindSlot_routine, {{7}});
        ExpectCallsTo(position, {{kOwner, pairs}});
        ExpectCallsTo(extent, {{kOwner, pairs + 8}});
        ExpectCallsTo(EntityKind1Centre_routine, {{4, pairs + 16}});
        ExpectCallsTo(EntityKind1Size_routine,
                      std::vector<fentest::ArgList>(c.opcode == 321 ? 1 : 0, {4, pairs + 24}));
    }
    // No such actor: the value is -1 and the owner is not asked.
    ForgetCalls();
    StubReturning(EntityKind1FindSlot_routine.address, kNeg1);
    EXPECT_EQ(RunRow(321, {7}, cases), 2u);
    EXPECT_EQ(Pc(), none);
    EXPECT_TRUE(CallsTo(position).empty());
}

TEST_F(ScriptInterpretTest, SignalsAndScreens) {
    const u32 signals = PlantPool(0x022DCF08);
    Put16(kCtx + kCtxFrame + kFrMoveActive, 0x1111);
    Put16(kCtx + kCtxFrame + kFrWaitId, 0x2222);
    EXPECT_EQ(Run(139, {0x4005}), 4u) << "the signal wait's routine returns 1";
    ExpectFrameChanges(1, kCode + 4,
                       {At16(kCtx + kCtxFrame + kFrMoveActive, 0xC005), At16(kCtx + kCtxFrame + kFrWaitId, 0xC005),
                        At16(kCtx + kCtxFrame + kFrState, 3), At8(signals + 1, 1)});
    Stub(ScriptContextWaitSignal_routine.address, [](u32* r) { r[0] = 0; });
    EXPECT_EQ(Run(139, {5}), 2u);
    Stub(ScriptSignalSlotSet_routine.address);
    ForgetCalls();
    EXPECT_EQ(Run(342, {0x0014}), 2u);
    ExpectCallList({{ScriptSignalSlotSet_routine.address, {20}}});
    ExpectFrameChanges(1, kCode + 4);

    // 157: a screen that takes over suspends; one that answers at once branches by its answer.
    CaseEquality();
    u32 busy = 1;
    Stub(ScriptScreenLaunch_routine.address, [&busy](u32* r) {
        fen::St32(r[1], 2);
        r[0] = busy;
    });
    ForgetCalls();
    EXPECT_EQ(Run(157, {6}), 5u);
    const auto launched = CallsTo(ScriptScreenLaunch_routine.address);
    ASSERT_EQ(launched.size(), 1u);
    ExpectCallList({{ScriptScreenLaunch_routine.address, {6, launched[0].r1}}});
    busy = 0;
    Insn(99, {2, 0x30});
    Plant32(kCtx + kRunPc, kCode);
    EXPECT_EQ(Step(), 2u);
    EXPECT_EQ(Pc(), kCode + 0x60);
}

TEST_F(ScriptInterpretTest, GameVariableTestsJumpOnTheirResult) {
    const u32 jump = kCode + 0x40;
    struct Case {
        u32 opcode;
        std::vector<u32> operands; // the label follows
        u32 service;
        std::vector<u32> args;
    } cases[] = {
        {40, {0x0400, 0x4005}, GameVarCompare_routine.address, {kLocals, 0x400, 0xFFFFC005, 2}},
        {41, {0x0400, 9}, GameVarGetAt_routine.address, {kLocals, 0x400, 9}},
        {46, {0x4001, 2, 0x4003}, GameVarPairEqual_routine.address, {0xFFFFC001, 2, 0xFFFFC003}},
        {47, {1, 0x4002, 3}, GameVarPairGreaterEq_routine.address, {1, 0xFFFFC002, 3}},
        {48, {1, 2, 3}, GameVarPairLessEq_routine.address, {1, 2, 3}},
        {49, {1, 2, 3}, GameVarPairGreater_routine.address, {1, 2, 3}},
        {50, {1, 2, 3}, GameVarPairLess_routine.address, {1, 2, 3}},
        {52, {0x0400, 4, 0x4009}, GameVarCompare_routine.address, {kLocals, 0x400, 0xFFFFC009, 4}},
        {53, {0x0400, 4, 0x0401}, GameVarCompareVar_routine.address, {kLocals, 0x400, 0x401, 4}},
    };
    for (const Case& c : cases) {
        for (u32 answer : {0u, 1u}) {
            ForgetCalls();
            Returns(c.service, answer);
            Org(kCode);
            Plant32(kCtx + kRunPc, kCode);
            Put8(kDesc + 8 * c.opcode, static_cast<u32>(c.operands.size() + 1));
            Words({c.opcode});
            for (u32 w : c.operands) Words({w});
            Words({Label(jump)});
            EXPECT_EQ(Step(), 2u);
            EXPECT_EQ(Pc(), answer ? jump : Here()) << c.opcode;
            ExpectCalls({{c.service, c.args}}, std::to_string(c.opcode));
        }
    }
    // 45 compares the query with op1; 51 compares the sum of a variable's elements.
    Returns(GameVarQuery8_routine.address, 3);
    Run(45, {7, 3, Label(jump)});
    EXPECT_EQ(Pc(), jump);
    Run(45, {7, 4, Label(jump)});
    EXPECT_EQ(Pc(), kCode + 8);
    ExpectCallsTo(GameVarQuery8_routine.address, {{7}, {7}});
    ForgetCalls();
    Returns(GameVarSum_routine.address, 50);
    Returns(GameVarCompareForward_routine.address, 1);
    Run(51, {0x0400, 4, 9, Label(jump)});
    EXPECT_EQ(Pc(), jump);
    ExpectCalls({{GameVarSum_routine.address, {kLocals, 0x400}}, {GameVarCompareForward_routine.address, {50, 9, 4}}},
                "51");
}

TEST_F(ScriptInterpretTest, GameVariableChanges) {
    const u32 set = GameVarSet_routine.address, pair = GameVarUpdatePair_routine.address;
    struct Case {
        u32 opcode;
        std::vector<u32> operands;
        std::vector<Expect> calls;
    } cases[] = {
        {116, {0x0400, 1, 2}, {{GameVarSetAt_routine.address, {kLocals, 0x400, 1, 2}}}},
        {117, {0x0400, 1, 2}, {{GameVarApply_routine.address, {kLocals, 0x400, 2, 1}}}},
        {118, {0x0400, 1, 0x0401}, {{GameVarApplyVar_routine.address, {kLocals, 0x400, 0x401, 1}}}},
        {119, {0x0400}, {{GameVarClear_routine.address, {kLocals, 0x400}}}},
        {120, {0x0400}, {{GameVarReset_routine.address, {kLocals, 0x400}}}},
        {121, {0x0400, 0x4005}, {{set, {kLocals, 0x400, 0xFFFFC005}}}},
        {122, {}, {{set, {kLocals, 39, kNeg1}}, {set, {kLocals, 44, 0}}}},
        {126, {3, 4}, {{set, {kLocals, 39, 3}}, {set, {kLocals, 44, 4}}}},
        {123, {0x4005}, {{pair, {0xFFFFC005, 0, 0}}}},
        {128, {5, 0x4006, 0x4007}, {{pair, {5, 0xFFFFC006, 0xFFFFC007}}}},
        {125, {0x4005, 0x4006}, {{GameVarSwitch4_routine.address, {0xFFFFC005, 0xFFFFC006}}}},
        {127, {0x4005, 0x01FF}, {{GameVarFlag4ESet_routine.address, {0xFFFFC005, 0xFF}}}},
        {147, {9}, {{set, {0, 30, 9}}, {set, {0, 28, 9}}, {set, {0, 29, 0}}}},
    };
    for (const Case& c : cases) {
        fentest::callLog.Reset();
        for (const Expect& e : c.calls) Spy(e.address);
        Org(kCode);
        Plant32(kCtx + kRunPc, kCode);
        Put8(kDesc + 8 * c.opcode, static_cast<u32>(c.operands.size()));
        Words({c.opcode});
        for (u32 w : c.operands) Words({w});
        EXPECT_EQ(Step(), 2u) << c.opcode;
        ExpectCalls(c.calls, std::to_string(c.opcode));
    }
    // Progress bits: values below 1000 index the first byte table; from 1000 on the second, after element v - 1000 of
    // variable 77 is set.
    Plant32(0x022DFE0C, kSpare);
    Plant32(0x022DFE08, kSpare + 0x800);
    // Bit numbers past 0x7F, so a table byte read signed shows.
    Put8(kSpare + 999, 0xC1);
    Put8(kSpare + 0x800, 0xD2);
    Put8(kSpare + 0x803, 0x2A);
    fentest::callLog.Reset();
    Spy(FlagBitSet_routine.address);
    Spy(GameVar4DForward_routine.address);
    Run(124, {999});
    ExpectCalls({{FlagBitSet_routine.address, {0xC1}}}, "999");
    ForgetCalls();
    Run(124, {1000});
    ExpectCalls({{GameVar4DForward_routine.address, {0, 1}}, {FlagBitSet_routine.address, {0xD2}}}, "1000");
    ForgetCalls();
    Run(124, {1003});
    ExpectCalls({{GameVar4DForward_routine.address, {3, 1}}, {FlagBitSet_routine.address, {0x2A}}}, "1003");
}

} // namespace
} // namespace interpret_test
