// The third resume dispatcher over instructions assembled by hand, with
// doubles of the map, task and actor services: the step machines, the
// completion rules, opcode 139's case selection and the host's readiness.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace dispatch_c_test {
namespace {
using namespace ov11test;

constexpr u32 kCode = 0x02200000, kInsn = 0x02200100;

class DispatchCTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        Plant32(0x022E48DC, 0x3FFF);
        Plant32(0x022E4240, 354);
        MakeContext();
        Plant32(kCtx + kRunCodeBase, kCode);
        Plant32(kCtx + kRunDataBase, kCode + 0x400);
        Plant32(kCtx + kCtxFrame + kFrInsnAddr, kInsn);
        Plant32(kCtx + kRunPc, kInsn + 0x20);
        // Data items n at dataBase + 0x10 * n.
        for (u32 n = 0; n < 8; n++) Put16(kCode + 0x400 + 2 * n, 0x10 * n);
    }
    void Insn(std::initializer_list<u32> words) {
        u32 at = kInsn;
        for (u32 w : words) Put16(at, w), at += 2;
    }
    void Waiting(u32 step) {
        SetFrame(kCtx, false, 0, 4);
        Put16(kCtx + kRunPassFlag, step);
    }
    // One call; outside a test's own watch its stores to the frame are checked for their fields' widths.
    u32 Dispatch() {
        if (nds->openWatches != 0) return Call(ScriptDispatchC_routine, {kCtx}).r0;
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(ScriptDispatchC_routine, {kCtx}).r0;
        ExpectFrameWidths(watch);
        return result;
    }
    u32 PassFlag() { return Peek16(kCtx + kRunPassFlag); }
};

TEST_F(DispatchCTest, MapStepMachines) {
    for (u32 a : {CamRelayRecA_routine.address, CamRelayRecB_routine.address, CamRelayRecC_routine.address,
                  CamRelayRecD_routine.address, Ov11CallWithObjB_routine.address})
        Ov11Double(a);
    struct Case {
        u32 opcode, veneer, r0, r1;
    } cases[] = {
        {5, CamRelayRecA_routine.address, 0x107, kCode + 0x410},
        {13, CamRelayRecC_routine.address, 0x107, kCode + 0x410},
        {8, CamRelayRecB_routine.address, 0x07, 0xFFFFFFFF}, // low byte of 0x107, op1 -1
        {6, CamRelayRecA_routine.address, 9, kCode + 0x430},
    };
    const u32 state = kCtx + kRunState, pass = kCtx + kRunPassFlag;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        ForgetCalls();
        Insn({c.opcode, 0x107, c.opcode == 8 ? 0x7FFFu : 1u, 0, 0, 9, 3});
        Waiting(0);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Dispatch(), 1u);
        diff.ExpectChanges({At16(pass, 1)});
        ExpectFrameWidths(diff);
        MemoryWatch diff2 = WatchMemory();
        EXPECT_EQ(Dispatch(), 1u);
        diff2.ExpectChanges({At16(state, 5)});
        ExpectFrameWidths(diff2); // the per-frame update takes over
        ExpectCallList({});
        Waiting(2); // handed back by the per-frame update
        MemoryWatch diff3 = WatchMemory();
        EXPECT_EQ(Dispatch(), 1u);
        diff3.ExpectChanges({At16(pass, 3)});
        ExpectFrameWidths(diff3);
        ExpectCallList({{c.veneer, {c.r0, c.r1}}});
        for (u32 step : {3u, 0x7FFFu}) {
            Waiting(step);
            MemoryWatch diff4 = WatchMemory();
            EXPECT_EQ(Dispatch(), 1u);
            diff4.ExpectChanges({At16(state, 2)});
            ExpectFrameWidths(diff4);
        }
    }
    // 10 to 12 wait for the map after their call; 10 and 11 also reset the fade.
    for (u32 opcode : {10u, 11u, 12u}) {
        SCOPED_TRACE(opcode);
        ForgetCalls();
        Insn({opcode, 0x7FFC, 2});
        Waiting(0);
        EXPECT_EQ(Dispatch(), 1u);
        EXPECT_EQ(PassFlag(), 1u);
        EXPECT_EQ(Dispatch(), 1u);
        EXPECT_EQ(StateOf(kCtx), 5);
        Waiting(2);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Dispatch(), 0u);
        diff.ExpectChanges({At16(pass, 3)});
        ExpectFrameWidths(diff);
        std::vector<CallRow> want = {{CamRelayRecD_routine.address, {0xFFFFFFFC, kCode + 0x420}}};
        if (opcode != 12) want.push_back({Ov11CallWithObjB_routine.address, {0}});
        ExpectCallList(want);
        ForgetCalls();
        Ov11Double(CamRelayRecE_routine.address, [](u32* r) { r[0] = 0x80000000; });
        MemoryWatch diff5 = WatchMemory();
        EXPECT_EQ(Dispatch(), 0u);
        diff5.ExpectUnchanged();
        Ov11Double(CamRelayRecE_routine.address, [](u32* r) { r[0] = 0; });
        MemoryWatch diff6 = WatchMemory();
        EXPECT_EQ(Dispatch(), 1u);
        diff6.ExpectChanges({At16(state, 2)});
        ExpectFrameWidths(diff6);
        ExpectCallList({{CamRelayRecE_routine.address, {}}, {CamRelayRecE_routine.address, {}}});
    }
}

TEST_F(DispatchCTest, CompletionRulesByOpcode) {
    // Operand words 0x7FFF and 0x7FFE decode to -1 and -2; the services take them as signed halfwords.
    constexpr u32 kM1 = 0xFFFFFFFF, kM2 = 0xFFFFFFFE;
    struct Case {
        u32 opcode, service;
        std::vector<u32> args;
        bool whenZero;
    } cases[] = {
        {23, TaskObjPoll_routine.address, {}, true},
        {24, TaskObjPoll_routine.address, {}, true},
        {26, TaskObjPoll_routine.address, {}, true},
        {352, EntityKind1ScriptBusy_routine.address, {kM1}, true},
        {353, EntityKind2ScriptBusy_routine.address, {kM1}, true},
        {354, EntityKind3ScriptBusy_routine.address, {kM1}, true},
        {356, EntityKind1ScriptWaitsFor_routine.address, {kM2, kM1}, false}, // actor id op1, signal op0
        {357, EntityKind2ScriptWaitsFor_routine.address, {kM2, kM1}, false},
        {358, EntityKind3ScriptWaitsFor_routine.address, {kM2, kM1}, false},
        {368, ScreenFxBusy_routine.address, {}, true},
        {369, TaskObjPoll_routine.address, {}, true},
        {370, SceneFxIsBusy_routine.address, {}, true},
    };
    for (const Case& c : cases) {
        for (u32 answer : {0u, 0x80000000u}) {
            SCOPED_TRACE(testing::Message() << c.opcode << " answering " << std::hex << answer);
            ForgetCalls();
            Ov11Double(c.service, [answer](u32* r) { r[0] = answer; });
            Insn({c.opcode, 0x7FFF, 0x7FFE});
            Waiting(0);
            const bool resumes = (answer == 0) == c.whenZero;
            MemoryWatch diff = WatchMemory();
            EXPECT_EQ(Dispatch(), resumes ? 1u : 0u);
            if (resumes) {
                diff.ExpectChanges({At16(kCtx + kRunState, 2)});
                ExpectFrameWidths(diff);
            } else {
                diff.ExpectUnchanged();
            }
            ExpectCallList({{c.service, c.args}});
        }
    }
    // Opcodes not in the table wait for ever.
    ForgetCalls();
    for (u32 opcode : {0u,   4u,   7u,   9u,   14u,  22u,  25u,  27u,  138u, 140u,
                       313u, 315u, 317u, 319u, 351u, 355u, 360u, 367u, 371u, 0xFFFFu}) {
        SCOPED_TRACE(opcode);
        Insn({opcode});
        Waiting(0);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Dispatch(), 0u);
        diff.ExpectUnchanged();
    }
    ExpectCallList({});
    // The opcodes above the pool word's base take the upper cases: with 353 there, 354 is one of them (none).
    Plant32(0x022E4240, 353);
    Ov11Double(EntityKind3ScriptBusy_routine.address, [](u32* r) { r[0] = 0; });
    Insn({354, 0x7FFF});
    Waiting(0);
    EXPECT_EQ(Dispatch(), 0u);
    ExpectCallList({});
}

TEST_F(DispatchCTest, RequestsPostOnceTheServiceIsFree) {
    Insn({314, 0x7FFF, 2, 3});
    Ov11Double(ScreenFxBusy_routine.address, [busy = 1u](u32* r) mutable { r[0] = busy, busy = 0; });
    Ov11Double(ScreenFxRequest_routine.address);
    Waiting(0);
    MemoryWatch diff = WatchMemory();
    EXPECT_EQ(Dispatch(), 0u);
    diff.ExpectUnchanged();
    MemoryWatch diff2 = WatchMemory();
    EXPECT_EQ(Dispatch(), 0u);
    diff2.ExpectChanges({At16(kCtx + kRunPassFlag, 1)});
    ExpectFrameWidths(diff2);
    ExpectCallList({{ScreenFxBusy_routine.address, {}},
                    {ScreenFxBusy_routine.address, {}},
                    {ScreenFxRequest_routine.address, {0xFFFFFFFF, 2, 3}}});
    ForgetCalls();
    Ov11Double(ScreenFxBusyLoading_routine.address, [](u32* r) { r[0] = 0; });
    EXPECT_EQ(Dispatch(), 1u);
    EXPECT_EQ(StateOf(kCtx), 2);
    ExpectCallList({{ScreenFxBusyLoading_routine.address, {}}});

    // 318 asks the task poll, then the request slot, before it posts.
    struct Gate {
        u32 poll, pending;
        bool posts;
    } gates[] = {{1, 0, false}, {0, 1, false}, {0, 0, true}};
    for (const Gate& g : gates) {
        SCOPED_TRACE(testing::Message() << g.poll << " " << g.pending);
        ForgetCalls();
        Insn({318, 0x7FFB, 6, 7});
        Waiting(0);
        Ov11Double(TaskObjPoll_routine.address, [g](u32* r) { r[0] = g.poll; });
        Ov11Double(SceneFxIsBusy_routine.address, [g](u32* r) { r[0] = g.pending; });
        Ov11Double(SceneFxRequest_routine.address);
        MemoryWatch diff3 = WatchMemory();
        EXPECT_EQ(Dispatch(), 0u);
        std::vector<CallRow> want = {{TaskObjPoll_routine.address, {}}};
        if (!g.poll) want.push_back({SceneFxIsBusy_routine.address, {}});
        if (g.posts) {
            want.push_back({SceneFxRequest_routine.address, {0xFFFFFFFB, 6, 7}});
            diff3.ExpectChanges({At16(kCtx + kRunPassFlag, 1)});
            ExpectFrameWidths(diff3);
        } else {
            diff3.ExpectUnchanged();
        }
        ExpectCallList(want);
    }
    ForgetCalls();
    Ov11Double(SceneFxIsPending_routine.address, [](u32* r) { r[0] = 1; });
    EXPECT_EQ(Dispatch(), 0u);
    EXPECT_EQ(StateOf(kCtx), 4);
    ExpectCallList({{SceneFxIsPending_routine.address, {}}});
}

TEST_F(DispatchCTest, SignalCasesAndTheHostsReadiness) {
    // Opcode 139: the selector table's word moveActive picks the case once no signal is awaited.
    const u32 table = kData + 0x10;
    Plant32(0x022E4244, table);
    Plant32(table + 8, 2);
    Plant32(table - 4, 1); // moveActive is a signed index
    Insn({139});
    Put16(kInsn + 0x20, 99), Put16(kInsn + 0x22, 1), Put16(kInsn + 0x24, 10);
    Put16(kInsn + 0x26, 99), Put16(kInsn + 0x28, 2), Put16(kInsn + 0x2A, 20);
    Put16(kInsn + 0x2C, 0);
    Fake(GameVarCompareForward_routine.address, [](u32* r) -> u32 { return r[0] == r[1]; });
    Waiting(0);
    Put16(kCtx + kCtxFrame + kFrMoveActive, 2);
    Put16(kCtx + kCtxFrame + kFrWaitId, 4);
    EXPECT_EQ(Dispatch(), 0u);
    Put16(kCtx + kCtxFrame + kFrWaitId, 0xFFFF);
    for (auto [index, target] : {std::pair{2u, kCode + 40}, {0xFFFFu, kCode + 20}}) {
        SCOPED_TRACE(index);
        Waiting(0);
        Plant32(kCtx + kRunPc, kInsn + 0x20);
        Put16(kCtx + kCtxFrame + kFrMoveActive, index);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Dispatch(), 1u);
        diff.ExpectChanges({At32(kCtx + kRunPc, target), At16(kCtx + kRunState, 2)});
        ExpectFrameWidths(diff);
    }

    // Opcode 359 over a real host context.
    const u32 host = 0x02104000, ptr = PlantPool(0x022F7624);
    Plant32(ptr, host);
    MakeContext(host);
    Insn({359, 6});
    struct Case {
        s32 mode, state, waitId;
        u32 result;
    } cases[] = {{-1, 0, -1, 1}, {0, 5, 6, 1}, {1, 5, 6, 1}, {1, 5, 7, 0}, {4, 1, -1, 0}, {3, 4, 6, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.waitId);
        SetFrame(host, false, c.mode, c.state);
        Put16(host + kCtxFrame + kFrWaitId, static_cast<u32>(c.waitId));
        EXPECT_EQ(CallChanging(ScriptHostReadyFor_routine, {6}, {}), c.result);
        EXPECT_EQ(CallChanging(ScriptHostReadyFor_routine, {0x10006}, {}), c.result) << "the id as a signed halfword";
        Waiting(0);
        EXPECT_EQ(Dispatch(), c.result);
    }
}

} // namespace
} // namespace dispatch_c_test
