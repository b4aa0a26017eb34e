// The scripts' fade commands: started at once on task 2 or queued for the
// frame pass otherwise, the queries over real channel records, and the
// forwarders and veneers handing their arguments on and the callee's result back.
#include "game/overlays/ov11/driver/scene_mode/scene_mode_layout.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace script_fades_test {
namespace {
using namespace ov11test;
using namespace ov11scene;

constexpr u32 kRequest = 0x02104000, kChannel = 0x02104100, kChannel2 = 0x02104200, kTarget = 0x02300A00;

class ScriptFadeTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        for (u32 pool : {0x022E9BC8u, 0x022E9C18u, 0x022E9C68u, 0x022E9F70u}) Plant32(pool, kRequest);
        for (u32 pool : {0x022E9BCCu, 0x022E9C1Cu, 0x022E9C6Cu, 0x022E9F74u, 0x022E9F9Cu, 0x022EA000u, 0x022EA010u,
                         0x022EA020u, 0x022E9D40u})
            Plant32(pool, kChannel);
        Plant32(0x022E9FA0, kChannel2);
        Fill(kChannel, kFadeRecSize, 0);
        Fill(kChannel2, kFadeRecSize, 0);
        Spy(FadeSetActiveA_routine.address);
        Spy(FadeSetActiveB_routine.address);
    }
    void OnFadeTask(bool on) { Returns(TaskIsCurrent_routine.address, on ? 1 : 0); }
};

TEST_F(ScriptFadeTest, StartsActOnTaskTwoAndAreQueuedElsewhere) {
    // Each start names its own request and channel: the other starts' words point elsewhere.
    constexpr u32 kOwnRequest = 0x02104800, kOwnChannel = 0x02104900;
    struct Case {
        const fen::Routine* routine;
        u32 requestPool, channelPool;
        u32 kind; // queued kind; the start is SetActiveA for 1, SetActiveB(mode kind - 1) otherwise
    } cases[] = {{&ScriptCmdFadeA_routine, 0x022E9BC8, 0x022E9BCC, 1},
                 {&ScriptCmdFadeB_routine, 0x022E9C18, 0x022E9C1C, 2},
                 {&ScriptCmdFadeB2_routine, 0x022E9C68, 0x022E9C6C, 3}};
    // The frames word past a halfword and the sign bit.
    constexpr u32 kFrames = 0x80012345;
    for (const Case& c : cases) {
        Plant32(c.requestPool, kOwnRequest);
        Plant32(c.channelPool, kOwnChannel);
        for (bool onTask : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.kind << (onTask ? " on task 2" : " queued"));
            ForgetCalls();
            Poison(kRequest, 12);
            Poison(kOwnRequest, 12);
            OnFadeTask(onTask);
            MemoryWatch diff = WatchMemory();
            Call(*c.routine, {kFrames});
            if (onTask)
                diff.ExpectChanges({At8(kOwnRequest + kFadeReqBusy, 1)});
            else
                diff.ExpectChanges({At8(kOwnRequest + kFadeReqBusy, 1), At32(kOwnRequest + kFadeReqKind, c.kind),
                                    At32(kOwnRequest + kFadeReqArg, kFrames)});
            // (id); (fade, frames) or (fade, mode, frames)
            std::vector<fentest::CallRow> calls = {{TaskIsCurrent_routine.address, {2}}};
            if (onTask && c.kind == 1) calls.push_back({FadeSetActiveA_routine.address, {kOwnChannel, kFrames}});
            if (onTask && c.kind != 1)
                calls.push_back({FadeSetActiveB_routine.address, {kOwnChannel, c.kind - 1, kFrames}});
            ExpectCallList(calls);
        }
        Plant32(c.requestPool, kRequest);
        Plant32(c.channelPool, kChannel);
    }
    // A later queued start replaces one not yet applied.
    OnFadeTask(false);
    Call(ScriptCmdFadeB2_routine, {7});
    CallChanging(
        ScriptCmdFadeA_routine, {8},
        {At8(kRequest + kFadeReqBusy, 1), At32(kRequest + kFadeReqKind, 1), At32(kRequest + kFadeReqArg, 8)});
}

TEST_F(ScriptFadeTest, QueriesOfTheRequestAndTheChannels) {
    // Off task 2 right after a queued start: busy though no channel moved.
    OnFadeTask(false);
    Fill(kRequest, 12, 0);
    Call(ScriptCmdFadeA_routine, {3});
    // Every query asks whether task 2 is current (the task id).
    const auto query = [this]() {
        ForgetCalls();
        const u32 busy = CallChanging(ScriptCmdFadeQuery_routine, {}, {});
        ExpectCallsTo(TaskIsCurrent_routine.address, {{2}});
        return busy;
    };
    EXPECT_EQ(query(), 1u);
    OnFadeTask(true);
    EXPECT_EQ(query(), 0u) << "the channel itself is idle";
    Plant32(kChannel + kFadeState, 0x00010000);
    EXPECT_EQ(query(), 1u) << "a state set only in its high half";
    OnFadeTask(false);
    Put8(kRequest + kFadeReqBusy, 0x81);
    EXPECT_EQ(query(), 0x81u) << "the busy byte as it is";

    // Either channel's state counts by its whole word.
    const u32 states[][3] = {{0, 0, 0}, {4, 0, 1}, {0x00010000, 0, 1}, {0, 2, 1}, {1, 1, 1}, {0, 0x80000000, 1}};
    for (const auto& s : states) {
        Plant32(kChannel + kFadeState, s[0]);
        Plant32(kChannel2 + kFadeState, s[1]);
        EXPECT_EQ(CallChanging(ScriptCmdFadesBusy_routine, {}, {}), s[2]) << s[0] << " " << s[1];
    }

    for (u32 level : {0xFF00u, 0x0100u, 0u, 0x8000u}) {
        Put16(kChannel + kFadeLevel, level);
        const u32 expected = static_cast<u32>(static_cast<s16>(level));
        for (const fen::Routine* r :
             {&ScriptFadeLevelA_routine, &ScriptFadeLevelB_routine, &ScriptFadeLevelC_routine})
            EXPECT_EQ(CallChanging(*r, {}, {}), expected) << level;
    }
}

TEST_F(ScriptFadeTest, TheFlipFadesInFromZeroOrBelowAndOutAbove) {
    for (const s32 level : {0, -1, -256, 1, 256}) {
        ForgetCalls();
        Put16(kChannel + kFadeLevel, static_cast<u32>(level));
        SCOPED_TRACE(level);
        CallChanging(ScriptCmdFadeFlip_routine, {12}, {});
        ExpectCallList(
            {{FadeSetActiveB_routine.address, {kChannel, level <= 0 ? 1u : 2u, 12}}}); // (fade, mode, frames)
    }
}

TEST_F(ScriptFadeTest, ForwardersPutTheirChannelFirstAndReturnTheCalleesResult) {
    struct Case {
        const fen::Routine* routine;
        u32 pool, callee;
    } cases[] = {
        {&ScriptCmdFadeRangeA_routine, 0x022E9B80, FadeRange_routine.address},
        {&ScriptCmdFadeRangeB_routine, 0x022E9C94, FadeRange_routine.address},
        {&ScriptCmdFadeRangeC_routine, 0x022E9D0C, FadeRange_routine.address},
        {&ScriptCmdFadeColour1_routine, 0x022E9D68, FadeEffectRevert_routine.address},
        {&ScriptCmdFadeColour2_routine, 0x022E9D90, FadeEffectApply_routine.address},
        {&ScriptCmdFadeColour3_routine, 0x022E9DB8, FadeEffectRevert_routine.address},
        {&ScriptCmdFadeColour4_routine, 0x022E9DE0, FadeEffectApply_routine.address},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Plant32(c.pool, kChannel2);
        Returns(c.callee, 0x5A);
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address);
        EXPECT_EQ(CallChanging(*c.routine, {11, 22, 33}, {}), 0x5Au);
        ExpectCallList({{c.callee, {kChannel2, 11, 22, 33}}});
    }
}

TEST_F(ScriptFadeTest, VeneersHandTheirArgumentBehindTheObjectToTheirTarget) {
    struct Case {
        const fen::Routine* routine;
        u32 targetPool, objectPool;
        int constant; // -1: the argument goes to r1
    } cases[] = {
        {&Ov11CallWithObj_routine, 0x022E9CA8, 0x022E9CAC, -1},
        {&Ov11CallWithObj1_routine, 0x022E9CC4, 0x022E9CC8, 1},
        {&Ov11CallWithObj2_routine, 0x022E9CE0, 0x022E9CE4, 2},
        {&Ov11CallWithObjB_routine, 0x022E9B1C, 0x022E9B20, -1},
        {&Ov11CallWithObjB1_routine, 0x022E9B38, 0x022E9B3C, 1},
        {&Ov11CallWithObjB2_routine, 0x022E9B54, 0x022E9B58, 2},
        {&Ov11CallWithObjC_routine, 0x022E9A88, 0x022E9A8C, -1},
        {&Ov11CallWithObjD_routine, 0x022E9AA0, 0x022E9AA4, -1},
        {&Ov11CallWithObjE_routine, 0x022E9AB8, 0x022E9ABC, -1},
        {&Ov11CallWithObjF_routine, 0x022E9AD0, 0x022E9AD4, -1},
    };
    Fake(kTarget, [](u32* r) { return r[0] + r[1] + r[2]; });
    for (const Case& c : cases) {
        ForgetCalls();
        Plant32(c.targetPool, kTarget);
        Plant32(c.objectPool, kChannel2);
        const u32 result = CallChanging(*c.routine, {0x40, 0x1000, 0x2000}, {});
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address);
        // (object, caller's r0, r2 untouched), or (object, constant, caller's r0).
        const fentest::ArgList args = c.constant < 0
                                          ? fentest::ArgList{kChannel2, 0x40, 0x2000}
                                          : fentest::ArgList{kChannel2, static_cast<u32>(c.constant), 0x40};
        ExpectCallsTo(kTarget, {args});
        EXPECT_EQ(result, args[0] + args[1] + args[2]);
        EXPECT_EQ(CallsTo(kTarget).at(0).lr, fentest::kTestReturn) << "the target returns straight to the caller";
    }
}

} // namespace
} // namespace script_fades_test
