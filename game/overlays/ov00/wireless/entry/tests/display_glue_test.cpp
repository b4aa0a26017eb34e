// The network suite's display glue: deferred and immediate fade requests, the
// busy fade step that restarts still fades until both have run out, the
// frame routine's order and its display-reset byte, the busy test and the
// random panel.
// The display layer, frame loop and window routines are recording doubles
// (their own fixtures are not set up here), checked by their contracts.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "game/overlays/ov00/wireless/driver/tests/irq_paired.h"
#include "game/tests/fixture/wireless_driver.h"

namespace ov0_display_glue_test {
namespace {
using namespace ov00test;
using fentest::At32;
using fentest::At8;

constexpr u32 kFadeState = 0x02173000, kFadeA = 0x02173100, kFadeB = 0x02173200, kResetByte = 0x02173300;
constexpr u32 kPanelIndex = 0x02173310, kPanelTable = 0x02173320;

class Ov0DisplayGlueTest : public IrqPairedDriverTest {
protected:
    void SetUp() override {
        IrqPairedDriverTest::SetUp();
        for (u32 pool : {0x022BE574u, 0x022BE5C0u, 0x022BE610u, 0x022BE6A4u, 0x022BE76Cu, 0x022BE85Cu})
            Wr(pool, kFadeState);
        for (u32 pool : {0x022BE514u, 0x022BE534u, 0x022BE860u}) Wr(pool, kFadeA);
        for (u32 pool :
             {0x022BE518u, 0x022BE538u, 0x022BE578u, 0x022BE5C4u, 0x022BE614u, 0x022BE6A8u, 0x022BE770u, 0x022BE864u})
            Wr(pool, kFadeB);
        Wr(0x022BE4A4, kResetByte);
        Wr(0x022BE95C, kPanelIndex), Wr(0x022BE960, kPanelTable);
        Fill(kFadeState, 16, 0);
        // Signed halfword levels whose low bytes have the other sign: a byte read shows.
        Wr16(kFadeA + 20, 0xFF70), Wr16(kFadeB + 20, 0x0090);
        Fake(TaskIsCurrent_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 2u);
            r[0] = taskCurrent;
        });
        Fake(ReturnZero_routine.address, [](u32* r) { r[0] = 0; });
        Fake(DispSettingSetWord_routine.address, [this](u32* r) { words.push_back({r[0], r[1]}); });
        for (u32 a : {FadeSetActiveA_routine.address, FadeSetActiveB_routine.address, FadeStart_routine.address})
            Fake(a, [this, a](u32* r) { fades.push_back({a, r[0], r[1], r[2]}); });
        Fake(FadeDirection_routine.address, [this](u32* r) { r[0] = directions.at(r[0]); });
        Fake(FadeVeneer_routine.address, [this](u32* r) {
            fades.push_back({FadeVeneer_routine.address, r[0], 0, 0});
            r[0] = running.at(r[0]);
        });
    }
    struct Word {
        u32 index, value;
        bool operator==(const Word&) const = default;
    };
    struct FadeCall {
        u32 routine, fade, a, b;
        bool operator==(const FadeCall&) const = default;
    };
    std::vector<Word> words;
    std::vector<FadeCall> fades;
    std::map<u32, u32> directions{{kFadeA, 1}, {kFadeB, 1}}, running{{kFadeA, 0}, {kFadeB, 0}};
    u32 taskCurrent = 1;
};

TEST_F(Ov0DisplayGlueTest, RequestsWaitForTheirTaskAndTheNextWaitingFrame) {
    taskCurrent = 0;
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(HostFadeRequestB_routine.address, {0x12340077});
        watch.ExpectChanges({At32(kFadeState + 8, 2), At32(kFadeState + 4, 0x12340077), At8(kFadeState + 1, 1)});
    }
    EXPECT_TRUE(fades.empty());
    ExpectCallList({{TaskIsCurrent_routine.address, {2}}}); // (task id)
    fentest::callLog.calls.clear();
    EXPECT_EQ(Rd(kFadeState + 8), 2u);
    EXPECT_EQ(Rd(kFadeState + 4), 0x12340077u);
    EXPECT_EQ(nds->ARM9Read8(kFadeState + 1), 1u);
    nds->ARM9Write8(kFadeState + 1, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(HostFadeDeferred_routine.address, {});
        watch.ExpectChanges({At32(kFadeState + 8, 0), At8(kFadeState + 1, 1)});
    }
    EXPECT_EQ(fades, (std::vector<FadeCall>{{FadeSetActiveB_routine.address, kFadeB, 1, 0x12340077}}));
    ExpectCallList({{FadeSetActiveB_routine.address, {kFadeB, 1, 0x12340077}}}); // (fade, mode, argument)
    EXPECT_EQ(Rd(kFadeState + 8), 0u);
    // No request: +1 follows the fade's word +4.
    fades.clear();
    nds->ARM9Write8(kFadeState + 1, 1);
    Wr(kFadeB + 4, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(HostFadeDeferred_routine.address, {});
        watch.ExpectChanges({At8(kFadeState + 1, 0)});
    }
    EXPECT_TRUE(fades.empty());
    Wr(kFadeState + 8, 3), Wr(kFadeState + 4, 5);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(HostFadeDeferred_routine.address, {});
        watch.ExpectChanges({At32(kFadeState + 8, 0), At8(kFadeState + 1, 1)});
    }
    EXPECT_EQ(fades, (std::vector<FadeCall>{{FadeSetActiveB_routine.address, kFadeB, 2, 5}}));
    ExpectCallList({{FadeSetActiveB_routine.address, {kFadeB, 1, 0x12340077}},
                    {FadeSetActiveB_routine.address, {kFadeB, 2, 5}}});
    // Kind 1 goes to the other setter; an unknown kind (one past 16 bits
    // too) is only dropped, its whole word cleared.
    for (u32 kind : {1u, 4u, 0x10004u}) {
        fades.clear(), fentest::callLog.calls.clear();
        nds->ARM9Write8(kFadeState + 1, 0);
        Wr(kFadeState + 8, kind), Wr(kFadeState + 4, 9);
        fentest::MemoryWatch watch = WatchMemory();
        Run(HostFadeDeferred_routine.address, {});
        watch.ExpectChanges({At32(kFadeState + 8, 0), At8(kFadeState + 1, 1)});
        ASSERT_EQ(fades.size(), kind == 1 ? 1u : 0u) << kind;
        if (kind == 1) {
            ExpectCallList({{FadeSetActiveA_routine.address, {kFadeB, 9}}}); // (fade, argument)
        } else {
            ExpectCallList({});
        }
        if (kind == 1) {
            EXPECT_EQ(fades[0].routine, FadeSetActiveA_routine.address);
            EXPECT_EQ(fades[0].fade, kFadeB);
            EXPECT_EQ(fades[0].a, 9u);
        }
    }
    // With task 2 current the request goes at once, the deferred words left as they stand.
    taskCurrent = 1;
    Wr(kFadeState + 8, 0x0A0B0C0D), Wr(kFadeState + 4, 0x01020304);
    {
        fades.clear(), fentest::callLog.calls.clear();
        nds->ARM9Write8(kFadeState + 1, 0);
        fentest::MemoryWatch watch = WatchMemory();
        Run(HostFadeRequestA_routine.address, {0x66});
        watch.ExpectChanges({At8(kFadeState + 1, 1)});
        ASSERT_EQ(fades.size(), 1u);
        EXPECT_EQ(fades[0].routine, FadeSetActiveA_routine.address);
        EXPECT_EQ(fades[0].fade, kFadeB);
        EXPECT_EQ(fades[0].a, 0x66u);
        ExpectCallList({{TaskIsCurrent_routine.address, {2}}, {FadeSetActiveA_routine.address, {kFadeB, 0x66}}});
    }
    fades.clear(), fentest::callLog.calls.clear();
    nds->ARM9Write8(kFadeState + 1, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Run(HostFadeRequestB_routine.address, {0x12340077});
    watch.ExpectChanges({At8(kFadeState + 1, 1)});
    EXPECT_EQ(fades, (std::vector<FadeCall>{{FadeSetActiveB_routine.address, kFadeB, 1, 0x12340077}}));
    ExpectCallList({{TaskIsCurrent_routine.address, {2}}, {FadeSetActiveB_routine.address, {kFadeB, 1, 0x12340077}}});
}

TEST_F(Ov0DisplayGlueTest, BusyStepRestartsStillFadesUntilBothRanOut) {
    nds->ARM9Write8(kFadeState, 1);
    Wr(kFadeState + 12, 0x1212);
    directions = {{kFadeA, 0}, {kFadeB, 0}};
    // The busy byte is cleared only on the step where neither fade runs.
    using fentest::CallRow;
    auto step = [&](std::vector<fentest::ChangedBytes> changes, std::vector<CallRow> calls) {
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Run(HostFadeStep_routine.address, {});
        watch.ExpectChanges(changes);
        ExpectCallList(calls);
    };
    const u32 direction = FadeDirection_routine.address, veneer = FadeVeneer_routine.address,
              restart = FadeSetActiveB_routine.address, gate = ReturnZero_routine.address,
              word = DispSettingSetWord_routine.address;
    // Each fade: its direction, then a step while it moves or a restart (fade, mode 1, the state's argument).
    const auto busy = [&](bool aMoves, bool bMoves) {
        return std::vector<CallRow>{
            {direction, {kFadeA}}, aMoves ? CallRow{veneer, {kFadeA}} : CallRow{restart, {kFadeA, 1, 0x1212}},
            {gate, {1}},           {word, {0, 0xFFFFFF70}},
            {direction, {kFadeB}}, bMoves ? CallRow{veneer, {kFadeB}} : CallRow{restart, {kFadeB, 1, 0x1212}},
            {gate, {1}},           {word, {1, 0x90}}};
    };
    step({}, busy(false, false));
    EXPECT_EQ(fades, (std::vector<FadeCall>{{FadeSetActiveB_routine.address, kFadeA, 1, 0x1212},
                                            {FadeSetActiveB_routine.address, kFadeB, 1, 0x1212}}));
    EXPECT_EQ(words, (std::vector<Word>{{0, 0xFFFFFF70}, {1, 0x90}}));
    EXPECT_EQ(nds->ARM9Read8(kFadeState), 1u);
    directions = {{kFadeA, 1}, {kFadeB, 2}};
    running = {{kFadeA, 0}, {kFadeB, 1}};
    step({}, busy(true, true)); // fade B still runs
    running = {{kFadeA, 1}, {kFadeB, 0}};
    step({}, busy(true, true)); // fade A still runs
    directions = {{kFadeA, 0}, {kFadeB, 1}};
    running = {{kFadeA, 0}, {kFadeB, 0}};
    step({}, busy(false, true)); // fade A restarted
    directions = {{kFadeA, 2}, {kFadeB, 1}};
    step({At8(kFadeState, 0)}, busy(true, true));
    // Not busy: each fade steps once and gives its level.
    fades.clear(), words.clear();
    step({}, {{veneer, {kFadeA}},
              {gate, {1}},
              {word, {0, 0xFFFFFF70}},
              {veneer, {kFadeB}},
              {gate, {1}},
              {word, {1, 0x90}}});
    EXPECT_EQ(fades, (std::vector<FadeCall>{{FadeVeneer_routine.address, kFadeA, 0, 0},
                                            {FadeVeneer_routine.address, kFadeB, 0, 0}}));
    EXPECT_EQ(words, (std::vector<Word>{{0, 0xFFFFFF70}, {1, 0x90}}));
}

TEST_F(Ov0DisplayGlueTest, InitAndResetStartTheFades) {
    Fake(FadeStartWithLayer_routine.address, [this](u32* r) {
        fades.push_back({FadeStartWithLayer_routine.address, r[0], r[1], 0});
    });
    Fill(kFadeState, 16, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    Run(HostFadeInit_routine.address, {});
    // The state's reset; the argument word is left.
    watch.ExpectChanges(
        {At8(kFadeState, 0), At8(kFadeState + 1, 1), At32(kFadeState + 8, 0), At32(kFadeState + 12, 0)});
    const u32 start = FadeStart_routine.address, layer = FadeStartWithLayer_routine.address;
    ASSERT_EQ(fades.size(), 4u);
    EXPECT_EQ(fades[0], (FadeCall{layer, kFadeA, 1, 0}));
    EXPECT_EQ(fades[1], (FadeCall{layer, kFadeB, 1, 0}));
    // The reset's FadeStart(fade B, 1), then the init's own: (fade, mode) each.
    for (u32 i : {2u, 3u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fades[i].routine, start);
        EXPECT_EQ(fades[i].fade, kFadeB);
        EXPECT_EQ(fades[i].a, 1u);
    }
    EXPECT_EQ(words, (std::vector<Word>{{0, 0x90}, {0, 0x90}}));
    ExpectCallList({{layer, {kFadeA, 1}}, // (fade, mode)
                    {layer, {kFadeB, 1}},
                    {start, {kFadeB, 1}},
                    {ReturnZero_routine.address, {1}},
                    {DispSettingSetWord_routine.address, {0, 0x90}}, // (word, value)
                    {start, {kFadeB, 1}},
                    {ReturnZero_routine.address, {1}},
                    {DispSettingSetWord_routine.address, {0, 0x90}}});
    EXPECT_EQ(Bytes(kFadeState, 2), (std::vector<u8>{0, 1}));
    EXPECT_EQ(Rd(kFadeState + 8), 0u);
    EXPECT_EQ(Rd(kFadeState + 12), 0u);
}

// The two forwarders jump on to their literal's routine: A with its word, 1 and
// the caller's value; B with its word and the caller's r1 to r3.
TEST_F(Ov0DisplayGlueTest, TheForwardersHandOnTheirWordAndTheCallersArguments) {
    constexpr u32 kTargetA = 0x02172000, kTargetB = 0x02172100;
    Wr(0x022BE644, kTargetA), Wr(0x022BE648, 0x0217A5A0);
    Wr(0x022BE6B8, kTargetB), Wr(0x022BE6BC, 0x0217B5B0);
    Fake(kTargetA, [](u32*) { return 0x80000016u; });
    Fake(kTargetB, [](u32*) { return 0xFFFFFF00u; });
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(HostForwardA_routine.address, {16, 0x22, 0x33, 0x44}), 0x80000016u);
    EXPECT_EQ(Run(HostForwardB_routine.address, {0x55, 0x80000066, 0x77, 0x88}), 0xFFFFFF00u);
    watch.ExpectUnchanged();
    ExpectCallList({{kTargetA, {0x0217A5A0, 1, 16}}, {kTargetB, {0x0217B5B0, 0x80000066, 0x77, 0x88}}});
    // Tail jumps: each target returns straight to the caller.
    for (const fentest::Call& c : fentest::callLog.calls) EXPECT_EQ(c.lr, fentest::kTestReturn);
}

// A level goes into display-settings word 0 or 1 while the gate answers 0, else 0 does.
TEST_F(Ov0DisplayGlueTest, ApplyLevelSetsItsWord) {
    words.clear();
    fentest::MemoryWatch watch = WatchMemory();
    Run(HostApplyLevel0_routine.address, {0x8010});
    Run(HostApplyLevel1_routine.address, {0x1F});
    Fake(ReturnZero_routine.address, [](u32* r) { r[0] = 1; });
    Run(HostApplyLevel1_routine.address, {0x1F});
    watch.ExpectUnchanged(); // the word goes through the setter alone
    EXPECT_EQ(words, (std::vector<Word>{{0, 0x8010}, {1, 0x1F}, {1, 0}}));
    ExpectCallsTo(DispSettingSetWord_routine, {{0, 0x8010}, {1, 0x1F}, {1, 0}}); // (word, value)
    ExpectCallsTo(ReturnZero_routine, {{1}, {1}, {1}});
}

TEST_F(Ov0DisplayGlueTest, StopStopsBothFades) {
    Spy(FadeStop_routine.address);
    fentest::MemoryWatch watch = WatchMemory();
    Run(HostFadeStop_routine.address, {});
    watch.ExpectUnchanged();
    ExpectCallsTo(FadeStop_routine, {{kFadeA}, {kFadeB}}); // (fade)
}

TEST_F(Ov0DisplayGlueTest, FrameRoutineRunsItsStepsAndClearsTheResetByte) {
    const u32 scene[] = {0x0232BE98, 0x0233103C, 0x0232ED5C, 0x0232C244, 0x0232C4D8, 0x0232ED84};
    for (u32 a : scene) Spy(a);
    for (u32 a : {GfxPanelsClearAll_routine.address,
                  WindowPanelsDraw_routine.address,
                  FrameHandshakePost_routine.address,
                  ObjRecGroupTick_routine.address,
                  Pool68Fn1f464_routine.address,
                  ResFn1ddfc_routine.address,
                  DispNop_routine.address,
                  GfxPanelsPalettePrepare_routine.address,
                  CountdownPairTick_routine.address,
                  Display2DSetMode_routine.address,
                  DispSettingSetMaskBit_routine.address,
                  WindowManagerUpdate_routine.address,
                  GfxPanelsOamOrderA_routine.address,
                  GfxPanelsOamOrderB_routine.address,
                  SysGx3DReset_routine.address,
                  ResFn1de10_routine.address,
                  WindowDisplayUpload_routine.address,
                  DisplaySetCommit_routine.address,
                  GfxPanelsUpdateAll_routine.address,
                  Display2DApply_routine.address})
        Spy(a);
    // The glue's own fade routines run; their fade calls are left out of the order.
    std::vector<u32> stepsSeen;
    Fake(FadeSetActiveB_routine.address, [&](u32*) { stepsSeen.push_back(1); });
    Fake(FadeVeneer_routine.address, [&](u32* r) {
        stepsSeen.push_back(2);
        r[0] = 0;
    });
    Fake(FrameCtlIsWaiting_routine.address, [](u32* r) { r[0] = 1; });
    Fake(FrameIdleSleep_routine.address, [](u32* r) { r[0] = 0x5A; });
    nds->ARM9Write8(kResetByte, 3);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(Ovl0HostSequence_routine.address, {}), 0x5Au);
        // No deferred request: the requested byte tells whether fade B runs (its word 4 is non-zero).
        watch.ExpectChanges({At8(kResetByte, 0), At8(kFadeState + 1, 1)});
    }
    // The whole frame, fade step included: the not-busy step gives each fade's level to its word.
    const auto frame = [&](bool waiting, bool reset, u32 sleep) {
        using fentest::CallRow;
        std::vector<CallRow> rows{{GfxPanelsClearAll_routine.address, {}},
                                  {WindowPanelsDraw_routine.address, {}},
                                  {FrameCtlIsWaiting_routine.address, {}}};
        if (waiting) rows.push_back({FrameHandshakePost_routine.address, {}});
        for (u32 i : {0, 1, 2}) rows.push_back({scene[i], {}});
        for (const CallRow& row : std::vector<CallRow>{{FadeVeneer_routine.address, {kFadeA}},
                                                       {ReturnZero_routine.address, {1}},
                                                       {DispSettingSetWord_routine.address, {0, 0xFFFFFF70}},
                                                       {FadeVeneer_routine.address, {kFadeB}},
                                                       {ReturnZero_routine.address, {1}},
                                                       {DispSettingSetWord_routine.address, {1, 0x90}},
                                                       {scene[3], {}},
                                                       {scene[4], {}},
                                                       {ObjRecGroupTick_routine.address, {}},
                                                       {Pool68Fn1f464_routine.address, {}}})
            rows.push_back(row);
        if (!reset) rows.push_back({ResFn1ddfc_routine.address, {}});
        for (u32 a : {DispNop_routine.address, GfxPanelsPalettePrepare_routine.address,
                      CountdownPairTick_routine.address, FrameIdleSleep_routine.address})
            rows.push_back({a, {}});
        if (reset) {
            rows.push_back({Display2DSetMode_routine.address, {0}});         // (mode)
            rows.push_back({DispSettingSetMaskBit_routine.address, {0, 2}}); // (screen, layer)
            rows.push_back({DispSettingSetMaskBit_routine.address, {1, 2}});
        }
        rows.push_back({scene[5], {}});
        rows.push_back({WindowManagerUpdate_routine.address, {sleep}});
        for (u32 a :
             {GfxPanelsOamOrderA_routine.address, GfxPanelsOamOrderB_routine.address, SysGx3DReset_routine.address,
              ResFn1de10_routine.address, WindowDisplayUpload_routine.address, DisplaySetCommit_routine.address,
              GfxPanelsUpdateAll_routine.address, Display2DApply_routine.address})
            rows.push_back({a, {}});
        return rows;
    };
    ExpectCallList(frame(true, true, 0x5A));
    EXPECT_EQ(stepsSeen, (std::vector<u32>{2, 2})) << "the fade step ran, not busy";

    // No reset asked for and no frame waiting: no deferred fade or handshake, ResFn1ddfc runs,
    // the display is not reset; the sleep's whole word goes to the window manager and back.
    fentest::callLog.calls.clear();
    Fake(FrameCtlIsWaiting_routine.address, [](u32* r) { r[0] = 0; });
    Fake(FrameIdleSleep_routine.address, [](u32* r) { r[0] = 0x00012345; });
    nds->ARM9Write8(kResetByte, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(Ovl0HostSequence_routine.address, {}), 0x00012345u);
        watch.ExpectChanges({watch.Kept(kResetByte, 1), watch.Kept(kFadeState + 1, 1)});
    }
    ExpectCallList(frame(false, false, 0x00012345));
}

// Over the display layer's real FadeIsActive: busy wins over the fade, and
// only its own fade (B) counts.
TEST_F(Ov0DisplayGlueTest, BusyWhileTheBusyStepRunsOrItsFadeRuns) {
    struct Case {
        u8 busy;
        u32 fadeAState, fadeBState, busyResult;
    };
    for (const Case& c :
         {Case{1, 0, 0, 1}, Case{1, 0, 7, 1}, Case{0, 0, 0x80000000, 1}, Case{0, 0, 0, 0}, Case{0, 9, 0, 0}}) {
        nds->ARM9Write8(kFadeState, c.busy);
        Wr(kFadeA + 4, c.fadeAState), Wr(kFadeB + 4, c.fadeBState);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(HostFadeBusy_routine.address, {}), c.busyResult)
            << "busy " << int(c.busy) << ", fade A " << c.fadeAState << ", fade B " << c.fadeBState;
        watch.ExpectUnchanged();
    }
}

TEST_F(Ov0DisplayGlueTest, RandomPanel) {
    for (u32 i = 0; i < 7; i++) Wr(kPanelTable + 4 * i, 0x02400000 + 0x100 * i);
    Spy(DisplayLayerLoadImage_routine.address);
    for (u32 pick : {0u, 5u, 6u}) {
        SCOPED_TRACE(pick);
        fentest::callLog.calls.clear();
        Fake(Rand16Below_routine.address, [pick](u32* r) {
            EXPECT_EQ(r[0], 7u);
            r[0] = pick;
        });
        PlantDistinct(kPanelIndex, 4, pick + 1);
        fentest::MemoryWatch watch = WatchMemory();
        Run(HostDrawRandomPanel_routine.address, {});
        watch.ExpectChanges({At32(kPanelIndex, pick)});
        // (file name, character offset, first row, palette bank, [sp] layer, [sp+4] engine)
        ExpectCallList({{Rand16Below_routine.address, {7}},
                        {DisplayLayerLoadImage_routine.address, {0x02400000 + 0x100 * pick, 0, 0, 0, 1, 0}}});
    }
}

} // namespace
} // namespace ov0_display_glue_test
