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
    u32 Dispatch() { return Call(ScriptDispatchC_routine, {kCtx}).r0; }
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
        {8, CamRelayRecB_routine.address, 0x07, 0xFFFFFFFF}, // low byte of 0x107
        {6, CamRelayRecA_routine.address, 9, kCode + 0x430},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Insn({c.opcode, 0x107, c.opcode == 8 ? 0x7FFFu : 1u, 0, 0, 9, 3});
        Waiting(0);
        EXPECT_EQ(Dispatch(), 1u);
        EXPECT_EQ(PassFlag(), 1u);
        EXPECT_EQ(Dispatch(), 1u);
        EXPECT_EQ(StateOf(kCtx), 5) << "the per-frame update takes over";
        Waiting(2); // handed back by the per-frame update
        EXPECT_EQ(Dispatch(), 1u);
        const auto call = CallsTo(c.veneer).at(0);
        EXPECT_EQ(call.r0, c.r0) << c.opcode;
        EXPECT_EQ(call.r1, c.r1) << c.opcode;
        EXPECT_EQ(PassFlag(), 3u);
        EXPECT_EQ(StateOf(kCtx), 4);
        EXPECT_EQ(Dispatch(), 1u);
        EXPECT_EQ(StateOf(kCtx), 2);
    }
    // 10 to 12 wait for the map after their call; 10 and 11 also reset the fade.
    for (u32 opcode : {10u, 12u}) {
        ForgetCalls();
        Insn({opcode, 4, 2});
        Waiting(2);
        EXPECT_EQ(Dispatch(), 0u);
        EXPECT_EQ(CallsTo(CamRelayRecD_routine.address).at(0).r1, kCode + 0x420);
        EXPECT_EQ(CallsTo(Ov11CallWithObjB_routine.address).size(), opcode == 10 ? 1u : 0u);
        Ov11Double(CamRelayRecE_routine.address, [](u32* r) { r[0] = 1; });
        EXPECT_EQ(Dispatch(), 0u);
        EXPECT_EQ(StateOf(kCtx), 4);
        Ov11Double(CamRelayRecE_routine.address, [](u32* r) { r[0] = 0; });
        EXPECT_EQ(Dispatch(), 1u);
        EXPECT_EQ(StateOf(kCtx), 2);
    }
}

TEST_F(DispatchCTest, CompletionRulesByOpcode) {
    struct Case {
        u32 opcode, service;
        bool whenZero;
    } cases[] = {
        {23, TaskObjPoll_routine.address, true},
        {26, TaskObjPoll_routine.address, true},
        {352, EntityKind1ScriptBusy_routine.address, true},
        {354, EntityKind3ScriptBusy_routine.address, true},
        {357, EntityKind2ScriptWaitsFor_routine.address, false},
        {368, ScreenFxBusy_routine.address, true},
        {369, TaskObjPoll_routine.address, true},
        {370, SceneFxIsBusy_routine.address, true},
    };
    for (const Case& c : cases) {
        for (u32 answer : {0u, 1u}) {
            ForgetCalls();
            Ov11Double(c.service, [answer](u32* r) { r[0] = answer; });
            Insn({c.opcode, 0x7FFF, 0x7FFE});
            Waiting(0);
            const bool resumes = (answer == 0) == c.whenZero;
            EXPECT_EQ(Dispatch(), resumes ? 1u : 0u) << c.opcode << " " << answer;
            EXPECT_EQ(StateOf(kCtx), resumes ? 2 : 4) << c.opcode << " " << answer;
            const auto call = CallsTo(c.service).at(0);
            if (c.opcode >= 352 && c.opcode <= 354) {
                EXPECT_EQ(call.r0, 0xFFFFFFFFu);
            }
            if (c.opcode == 357) {
                EXPECT_EQ(call.r0, 0xFFFFFFFEu) << "actor id op1";
                EXPECT_EQ(call.r1, 0xFFFFFFFFu) << "signal op0";
            }
        }
    }
    // Opcodes not in the table wait for ever.
    for (u32 opcode : {0u, 7u, 355u, 371u, 0xFFFFu}) {
        Insn({opcode});
        Waiting(0);
        EXPECT_EQ(Dispatch(), 0u) << opcode;
        EXPECT_EQ(StateOf(kCtx), 4);
    }
}

TEST_F(DispatchCTest, RequestsPostOnceTheServiceIsFree) {
    Insn({314, 0x7FFF, 2, 3});
    Ov11Double(ScreenFxBusy_routine.address, [busy = 1u](u32* r) mutable { r[0] = busy, busy = 0; });
    Ov11Double(ScreenFxRequest_routine.address);
    Waiting(0);
    EXPECT_EQ(Dispatch(), 0u);
    EXPECT_TRUE(CallsTo(ScreenFxRequest_routine.address).empty());
    EXPECT_EQ(Dispatch(), 0u);
    const auto post = CallsTo(ScreenFxRequest_routine.address);
    ASSERT_EQ(post.size(), 1u);
    EXPECT_EQ(std::vector<u32>({post[0].r0, post[0].r1, post[0].r2}), std::vector<u32>({0xFFFFFFFF, 2, 3}));
    EXPECT_EQ(PassFlag(), 1u);
    Ov11Double(ScreenFxBusyLoading_routine.address, [](u32* r) { r[0] = 0; });
    EXPECT_EQ(Dispatch(), 1u);
    EXPECT_EQ(StateOf(kCtx), 2);

    Insn({318, 5, 6, 7});
    Waiting(0);
    Ov11Double(TaskObjPoll_routine.address, [](u32* r) { r[0] = 0; });
    Ov11Double(SceneFxIsBusy_routine.address, [](u32* r) { r[0] = 1; });
    Ov11Double(SceneFxRequest_routine.address);
    EXPECT_EQ(Dispatch(), 0u);
    EXPECT_TRUE(CallsTo(SceneFxRequest_routine.address).empty());
    Ov11Double(SceneFxIsBusy_routine.address, [](u32* r) { r[0] = 0; });
    EXPECT_EQ(Dispatch(), 0u);
    EXPECT_EQ(CallsTo(SceneFxRequest_routine.address).at(0).r2, 7u);
    Ov11Double(SceneFxIsPending_routine.address, [](u32* r) { r[0] = 1; });
    EXPECT_EQ(Dispatch(), 0u);
    EXPECT_EQ(StateOf(kCtx), 4);
}

TEST_F(DispatchCTest, SignalCasesAndTheHostsReadiness) {
    // Opcode 139: the selector table's word moveActive picks the case once no signal is awaited.
    const u32 table = kData;
    Plant32(0x022E4244, table);
    Plant32(table + 8, 2);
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
    EXPECT_EQ(Dispatch(), 1u);
    EXPECT_EQ(Peek32(kCtx + kRunPc), kCode + 40);
    EXPECT_EQ(StateOf(kCtx), 2);

    // Opcode 359 over a real host context.
    const u32 host = 0x02104000, ptr = PlantPool(0x022F7624);
    Plant32(ptr, host);
    MakeContext(host);
    Insn({359, 6});
    struct Case {
        s32 mode, state, waitId;
        u32 result;
    } cases[] = {{-1, 0, -1, 1}, {0, 5, 6, 1}, {1, 5, 6, 1}, {1, 5, 7, 0}, {4, 1, -1, 0}};
    for (const Case& c : cases) {
        SetFrame(host, false, c.mode, c.state);
        Put16(host + kCtxFrame + kFrWaitId, static_cast<u32>(c.waitId));
        EXPECT_EQ(Call(ScriptHostReadyFor_routine, {6}).r0, c.result) << c.mode << " " << c.waitId;
        Waiting(0);
        EXPECT_EQ(Dispatch(), c.result) << c.mode << " " << c.waitId;
    }
}

} // namespace
} // namespace dispatch_c_test
