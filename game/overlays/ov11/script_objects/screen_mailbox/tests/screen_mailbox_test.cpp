// The mailbox protocol between a screen and a waiting script, and the
// captions with their text ids and formatted values.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace screen_mailbox_test {
namespace {
using namespace ov11test;

class ScreenMailboxTest : public Ov11Test {};

TEST_F(ScreenMailboxTest, AScreenPostsItsAnswerOnlyWhenOneIsAwaited) {
    const u32 ready = PlantPool(0x022E60A4), result = PlantPool(0x022E6E64);
    for (u32 pool : {0x022E60B8u, 0x022E6E60u, 0x022E6E84u, 0x022E6EC4u}) Plant32(pool, ready);
    Plant32(0x022E6E88, result);
    Put8(ready, 0);
    CallChanging(ScriptObjModule3Init_routine, {}, {At8(ready, 1)});
    EXPECT_EQ(CallChanging(ScriptObjHelperB_routine, {}, {}), 0u) << "nothing awaited";
    Put8(ready, 0); // the launcher opens a screen
    EXPECT_EQ(CallChanging(ScriptObjHelperB_routine, {}, {}), 1u);
    Put8(ready, 0x80); // any non-zero byte is a delivered answer
    EXPECT_EQ(CallChanging(ScriptObjHelperB_routine, {}, {}), 0u);
    Put8(ready, 0);
    Plant32(result, 0x13131313);
    CallChanging(ScriptObjHelperA_routine, {0xFFFFFFFB}, {At8(ready, 1), At32(result, 0xFFFFFFFB)});
    Put8(ready, 0);
    CallChanging(ScriptObjDeliverZero_routine, {}, {At8(ready, 1), At32(result, 0)});
    Put8(ready, 0);
    CallChanging(ScriptObjModule3Free_routine, {}, {At8(ready, 1)});
}

TEST_F(ScreenMailboxTest, Captions) {
    const u32 buffer = kData;
    Plant32(0x022E7100, 601);
    Plant32(0x022E7104, 602);
    Plant32(0x022E7108, 603);
    Plant32(0x022E710C, 605);
    Spy(TextCopyByIdVeneer_routine.address);
    Spy(ParamBlockInit_routine.address, [](u32* r) {
        for (u32 i = 0; i < 80; i += 4) fen::St32(r[0] + i, 0);
    });
    Fake(GameRecCountId_routine.address, [](u32* r) { return r[0] * 100; });
    u32 seenNumber = 0;
    Spy(TextFormatById_routine.address, [&seenNumber](u32*) { seenNumber = fen::Ld32(fen::StackArg(0) + 36); });
    struct Case {
        s32 n;
        u32 copied, formatted, number;
    } cases[] = {{0, 600, 0, 0},     {1, 601, 0, 0},     {2, 0, 602, 16900}, {3, 0, 603, 17000},
                 {4, 0, 604, 17100}, {5, 0, 605, 17200}, {6, 0, 0, 0},       {-1, 0, 0, 0}};
    for (const Case& c : cases) {
        ForgetCalls();
        Put8(buffer, 'x');
        SCOPED_TRACE(c.n);
        // A caption without text leaves the buffer empty; the text routines write the others.
        const bool none = c.copied == 0 && c.formatted == 0;
        CallChanging(ScriptCaptionText_routine, {buffer, static_cast<u32>(c.n)},
                     none ? std::vector<ChangedBytes>{At8(buffer, 0)} : std::vector<ChangedBytes>{});
        // (buffer, text id); or the block on the stack set up, the count of record id, and (buffer, size, text
        // id, flags, the block).
        std::vector<fentest::CallRow> calls;
        if (c.copied) calls.push_back({TextCopyByIdVeneer_routine.address, {buffer, c.copied}});
        if (c.formatted) {
            const u32 block = kStackTop - 16 - 80; // (r4-r6, lr; the 80-byte block over 8 bytes of outgoing words)
            calls.push_back({ParamBlockInit_routine.address, {block}});
            calls.push_back({GameRecCountId_routine.address, {c.number / 100}});
            calls.push_back({TextFormatById_routine.address, {buffer, 64, c.formatted, 1024, block}});
            EXPECT_EQ(seenNumber, c.number);
        }
        ExpectCallList(calls);
    }
}

} // namespace
} // namespace screen_mailbox_test

namespace screen_mailbox_test {
namespace {
using namespace ov11test;

class SceneExitTest : public Ov11Test {};

TEST_F(SceneExitTest, VariablesAndTheNextProcessByMode) {
    Plant32(0x022E6FB4, 0x77);
    struct Case {
        u32 mode, value;
        bool kinds;
        u32 process; // 0: none
        u32 passed;
    } cases[] = {{2, 0, false, 6, 0x77}, {5, 9, false, 5, 9}, {4, 3, true, 6, 3}, {1, 0, false, 0, 0x77}};
    for (const Case& c : cases) {
        ForgetCalls();
        Returns(GlobalByte0Get_routine.address, c.mode);
        Returns(GameVarGet_routine.address, 0x1234);
        Spy(GameVarSet_routine.address);
        Spy(GameVarClear_routine.address);
        Spy(ForwardTeamIndexB_routine.address);
        Spy(RosterTeamRecordsRefill_routine.address);
        u32 seen[2] = {};
        Spy(ProcParamSetDefault_routine.address, [&seen](u32* r) {
            seen[0] = fen::Ld32(r[2] + 132);
            seen[1] = fen::Ld32(r[2] + 136);
        });
        CallChanging(ScriptSceneExitPrepare_routine, {c.value},
                     {}); // the variables are the callees'; the block is on the stack
        // The variables (context, id[, value]) in order; mode 4 refills teams 0 and 1 (team); then the next
        // process (kind, parameter, the block on the stack).
        SCOPED_TRACE(c.mode);
        std::vector<fentest::CallRow> calls = {
            {GlobalByte0Get_routine.address, {}},          {GameVarSet_routine.address, {0, 44, 5}},
            {GameVarSet_routine.address, {0, 43, 0}},      {GameVarGet_routine.address, {0, 28}},
            {GameVarSet_routine.address, {0, 30, 0x1234}}, {GameVarSet_routine.address, {0, 29, 0}},
            {GameVarClear_routine.address, {0, 92}}};
        if (c.kinds)
            calls.insert(calls.end(), {{ForwardTeamIndexB_routine.address, {}},
                                       {RosterTeamRecordsRefill_routine.address, {0}},
                                       {RosterTeamRecordsRefill_routine.address, {1}}});
        if (c.process) {
            const u32 block = kStackTop - 12 - 0x90; // (r4, r5, lr; the block at the frame's foot)
            calls.push_back({ProcParamSetDefault_routine.address, {c.process, 256, block}});
            EXPECT_EQ(seen[0], c.passed);
            EXPECT_EQ(seen[1], 0u);
        }
        ExpectCallList(calls);
    }
}

} // namespace
} // namespace screen_mailbox_test
