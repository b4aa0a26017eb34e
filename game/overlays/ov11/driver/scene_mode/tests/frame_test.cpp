// The per-frame pass over every manager: its order on handshake frames and
// others, the display-reset flag's one pass, the result; and the queued
// script fade applied by kind.
#include "game/overlays/ov11/driver/scene_mode/scene_mode_layout.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace frame_test {
namespace {
using namespace ov11test;
using namespace ov11scene;

constexpr u32 kResetFlag = 0x02104000, kRequest = 0x02104100, kFade = 0x02104200;

#define FR(name) &name##_routine
const fen::Routine* const kPass[] = {FR(FrameCtlIsWaiting),
                                     FR(InputOwnerUpdate),
                                     FR(CamMgrFrameFx),
                                     FR(EntityKind1Update),
                                     FR(EntityKind2Update),
                                     FR(EntityKind3Update),
                                     FR(ScriptSignalDeliver),
                                     FR(ScriptFlagByteClear),
                                     FR(FadeRequestApply),
                                     FR(FrameHandshakePost),
                                     FR(GfxPanelsClearAll),
                                     FR(WindowPanelsDraw),
                                     FR(Ov11Record84Update),
                                     FR(CamMgrFrameFollow),
                                     FR(SceneTaskFrameHook),
                                     FR(SceneFadesUpdate),
                                     FR(MapMgrFramePrepare),
                                     FR(SpriteMgrFrame),
                                     FR(Pool68Fn1f464),
                                     FR(ResFn1ddfc),
                                     FR(DispNop),
                                     FR(GfxPanelsPalettePrepare),
                                     FR(CountdownPairTick),
                                     FR(FrameIdleSleep),
                                     FR(Display2DSetMode),
                                     FR(Display2DApply),
                                     FR(SysGx3DReset),
                                     FR(ResFn1de10),
                                     FR(CamMgrFrameFlush),
                                     FR(SceneTaskDisplayHook),
                                     FR(MapMgrFrameUpload),
                                     FR(SpriteFrameCount),
                                     FR(Ov10Fn2bf7d4),
                                     FR(WindowManagerUpdate),
                                     FR(GfxPanelsOamOrderA),
                                     FR(GfxPanelsOamOrderB),
                                     FR(WindowDisplayUpload),
                                     FR(GfxPanelsUpdateAll)};
#define FA(name) name##_routine.address

class ManagersPassTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        Plant32(0x022E9358, kResetFlag);
        for (const fen::Routine* routine : kPass) {
            if (routine->overlay == 11)
                Ov11Double(routine->address);
            else
                Spy(routine->address);
        }
        Returns(FA(FrameIdleSleep), 0x77);
        // Results nobody uses: the wait's result is kept across them.
        Returns(FA(Ov10Fn2bf7d4), 0x66);
        Returns(FA(GfxPanelsUpdateAll), 0x65);
    }
    // One pass; the result is the wait's.
    void Pass(u32 waiting, u8 resetFlag) {
        Put8(kResetFlag, resetFlag);
        Returns(FA(FrameCtlIsWaiting), waiting);
        ForgetCalls();
        EXPECT_EQ(CallChanging(ManagersUpdateAll_routine, {}, {At8(kResetFlag, 0)}), 0x77u);
    }
    // The calls of a pass in `order`: the window update takes the wait's result, the mode reset mode 0, the
    // rest nothing.
    static std::vector<fentest::CallRow> Rows(const std::vector<u32>& order) {
        std::vector<fentest::CallRow> rows;
        for (u32 a : order)
            rows.push_back({a, a == FA(WindowManagerUpdate) ? fentest::ArgList{0x77}
                               : a == FA(Display2DSetMode)  ? fentest::ArgList{0}
                                                            : fentest::ArgList{}});
        return rows;
    }
    static const std::vector<u32>& Tail() {
        static const std::vector<u32> tail = {FA(GfxPanelsClearAll),
                                              FA(WindowPanelsDraw),
                                              FA(Ov11Record84Update),
                                              FA(CamMgrFrameFollow),
                                              FA(SceneTaskFrameHook),
                                              FA(SceneFadesUpdate),
                                              FA(MapMgrFramePrepare),
                                              FA(SpriteMgrFrame),
                                              FA(Pool68Fn1f464),
                                              FA(ResFn1ddfc),
                                              FA(DispNop),
                                              FA(GfxPanelsPalettePrepare),
                                              FA(CountdownPairTick),
                                              FA(FrameIdleSleep),
                                              FA(Display2DApply),
                                              FA(SysGx3DReset),
                                              FA(ResFn1de10),
                                              FA(CamMgrFrameFlush),
                                              FA(SceneTaskDisplayHook),
                                              FA(MapMgrFrameUpload),
                                              FA(SpriteFrameCount),
                                              FA(Ov10Fn2bf7d4),
                                              FA(WindowManagerUpdate),
                                              FA(GfxPanelsOamOrderA),
                                              FA(GfxPanelsOamOrderB),
                                              FA(WindowDisplayUpload),
                                              FA(GfxPanelsUpdateAll)};
        return tail;
    }
    static std::vector<u32> Other() {
        std::vector<u32> other = {FA(FrameCtlIsWaiting), FA(CamMgrFrameFx), FA(EntityKind1Update),
                                  FA(EntityKind2Update), FA(EntityKind3Update)};
        other.insert(other.end(), Tail().begin(), Tail().end());
        return other;
    }
};

TEST_F(ManagersPassTest, HandshakeFramesAddTheScriptStepsAndReleaseTheDriver) {
    std::vector<u32> waiting = {FA(FrameCtlIsWaiting),   FA(InputOwnerUpdate),    FA(CamMgrFrameFx),
                                FA(EntityKind1Update),   FA(EntityKind2Update),   FA(EntityKind3Update),
                                FA(ScriptSignalDeliver), FA(ScriptFlagByteClear), FA(FadeRequestApply),
                                FA(FrameHandshakePost)};
    waiting.insert(waiting.end(), Tail().begin(), Tail().end());
    Pass(1, 0);
    ExpectCallList(Rows(waiting));
    Pass(0, 0);
    ExpectCallList(Rows(Other()));
}

TEST_F(ManagersPassTest, TheDisplayResetFlagSwapsOneResourceStepForAModeResetAfterTheWait) {
    std::vector<u32> order = Other();
    order.erase(std::find(order.begin(), order.end(), FA(ResFn1ddfc)));
    order.insert(std::find(order.begin(), order.end(), FA(FrameIdleSleep)) + 1, FA(Display2DSetMode));
    Pass(0, 1);
    ExpectCallList(Rows(order));
    Pass(0, 0);
    ExpectCallList(Rows(Other())); // the flag lives for one pass
}

class FadeRequestApplyTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        Plant32(0x022EA0B4, kRequest);
        Plant32(0x022EA0B8, kFade);
        Fill(kFade, kFadeRecSize, 0);
        Spy(FA(FadeSetActiveA));
        Spy(FA(FadeSetActiveB));
    }
};

TEST_F(FadeRequestApplyTest, AQueuedKindStartsItsFadeOnceAndMarksTheRequestBusy) {
    struct Case {
        u32 kind;
        u32 activeA, activeB, mode;
    } cases[] = {{1, 1, 0, 0}, {2, 0, 1, 1},          {3, 0, 1, 2},
                 {4, 0, 0, 0}, {0xFFFFFFFF, 0, 0, 0}, {0x00010001, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ForgetCalls();
        Poison(kRequest, 12);
        Plant32(kRequest + kFadeReqArg, 0x80120028); // every byte of the argument word counts
        Plant32(kRequest + kFadeReqKind, c.kind);
        MemoryWatch diff = WatchMemory();
        Call(FadeRequestApply_routine, {});
        diff.ExpectChanges({At32(kRequest + kFadeReqKind, 0), At8(kRequest + kFadeReqBusy, 1)});
        // (channel, argument) or (channel, mode, argument).
        std::vector<fentest::CallRow> want;
        if (c.activeA) want.push_back({FA(FadeSetActiveA), {kFade, 0x80120028}});
        if (c.activeB) want.push_back({FA(FadeSetActiveB), {kFade, c.mode, 0x80120028}});
        ExpectCallList(want);
    }
    // No request: the busy byte follows the channel's running state.
    for (u32 state : {5u, 0u}) {
        Plant32(kFade + kFadeState, state);
        Put8(kRequest + kFadeReqBusy, 0x80);
        MemoryWatch diff = WatchMemory();
        Call(FadeRequestApply_routine, {});
        diff.ExpectChanges({At8(kRequest + kFadeReqBusy, state != 0 ? 1u : 0u)});
    }
}

#undef FR
#undef FA
} // namespace
} // namespace frame_test
