// Motions stepped frame by frame against doubles of the task manager's mover
// (a record whose 20.12 coordinates become 1/256 units), the turn towards
// the partner actor by its cases, and the task starters by number.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace script_motion_test {
namespace {
using namespace ov11test;

constexpr u32 kDir = 0x02110000, kPos = 0x02110010, kMover = 0x02110100;

class ScriptMotionTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        MakeContext();
        for (u32 a : {SceneParticlesStart_routine.address, SceneParticlesSetTiming_routine.address,
                      SceneParticlePlace_routine.address, SceneParticlesStep_routine.address,
                      SceneParticlesRelease_routine.address})
            Ov11Double(a);
        Mover(kMover);
        Plant32(kMover + 4, 0x00123FFF);
        Plant32(kMover + 8, 0xFFFFF000);
    }
    void Mover(u32 record) {
        Ov11Double(SceneParticleAt_routine.address, [record](u32* r) { r[0] = record; });
    }
    u32 Step(u32 kind) { return Call(ScriptMotionStep_routine, {kCtx, kDir, kPos, kind}, {0x11, 0x22}).r0; }
    size_t Calls(u32 a) { return CallsTo(a).size(); }
    // One step whose whole effect on memory is `rows`.
    u32 StepChanging(u32 kind, const std::vector<fentest::ChangedBytes>& rows) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Step(kind);
        watch.ExpectChanges(rows);
        return result;
    }
    static constexpr u32 kFrames = kCtx + kCtxFrame + kFrWaitFrames;
};

TEST_F(ScriptMotionTest, TimedMotionsRunTheirFrames) {
    struct Case {
        u32 kind, frames, mode;
    } cases[] = {{1, 512, 2}, {2, 320, 0}, {0x101, 512, 2}};
    for (const Case& c : cases) {
        ForgetCalls();
        // The kind's low byte: the mover started towards its target, the frame count cleared.
        Put16(kFrames, 0x5A5A);
        CallChanging(ScriptMotionSetup_routine, {kCtx, c.kind, 0x30, 0x40}, {fentest::At16(kFrames, 0)});
        ExpectCallList(
            {{SceneParticlesStart_routine.address, {13}}, {SceneParticlesSetTiming_routine.address, {0x30, 0x40}}});
        ForgetCalls();
        Put8(kDir, 0);
        Plant32(kPos, 0x700);
        Plant32(kPos + 4, 0x900);
        // The first and the last frame each store the count, the position and the facing.
        const std::vector<fentest::ChangedBytes> moved = {fentest::At32(kPos, 0x12300),
                                                          fentest::At32(kPos + 4, 0xFFFFF00)};
        ASSERT_EQ(StepChanging(c.kind, moved + std::vector{fentest::At16(kFrames, 1), fentest::At8(kDir, 7)}), 1u);
        for (u32 frame = 2; frame < c.frames; frame++) ASSERT_EQ(Step(c.kind), 1u) << c.kind << " " << frame;
        Plant32(kPos, 0x700);
        Plant32(kPos + 4, 0x900);
        EXPECT_EQ(StepChanging(c.kind, moved + std::vector{fentest::At16(kFrames, c.frames),
                                                           fentest::At8(kDir, (0u - c.frames) & 7)}),
                  0u);
        // (x, y, slot) once; a step each frame; the release after the last.
        ExpectCallsTo(SceneParticlePlace_routine.address, {{0x700, 0x900, c.mode}});
        ExpectCallsTo(SceneParticlesStep_routine.address,
                      std::vector<fentest::ArgList>(c.frames, fentest::ArgList{}));
        ExpectCallsTo(SceneParticlesRelease_routine.address, {{}});
        // (slot index): the mover's slot every frame
        ExpectCallsTo(SceneParticleAt_routine.address, std::vector<fentest::ArgList>(c.frames, {c.mode}));
    }
}

// The frame count is a signed halfword: a count run past 0x7FFF reads
// negative and keeps the motion going rather than ending it.
TEST_F(ScriptMotionTest, ANegativeFrameCountIsBelowTheLimit) {
    Call(ScriptMotionSetup_routine, {kCtx, 1, 0, 0});
    ASSERT_EQ(Step(1), 1u);
    const u32 frames = kCtx + kCtxFrame + kFrWaitFrames;
    ASSERT_EQ(Peek16(frames), 1u);
    Put16(frames, 0xFFF0);
    EXPECT_EQ(Step(1), 1u);
    EXPECT_EQ(Peek16(frames), 0xFFF1u);
    EXPECT_EQ(Calls(SceneParticlesRelease_routine.address), 0u);
}

TEST_F(ScriptMotionTest, MotionsWhileTheMoverLasts) {
    for (u32 kind : {3u, 4u}) {
        ForgetCalls();
        Plant32(kPos, 0x600 + kind);
        Plant32(kPos + 4, 0x500 + kind);
        Put16(kFrames, 0x5A5A);
        CallChanging(ScriptMotionSetup_routine, {kCtx, kind, 0, 0}, {fentest::At16(kFrames, 0)});
        ExpectCallList({}); // no mover to start: the step finds its own
        Mover(kMover);
        Put8(kDir, 0xFF); // the s8 facing -1: none, which the turn leaves alone
        EXPECT_EQ(Step(kind), 1u);
        EXPECT_EQ(Step(kind), 1u);
        EXPECT_EQ(Peek8(kDir), 0xFFu);
        Mover(0);
        EXPECT_EQ(StepChanging(kind, {fentest::At16(kFrames, 3)}), 0u) << "no mover: only the count";
        ExpectCallsTo(SceneParticlePlace_routine.address, {{0x600 + kind, 0x500 + kind, kind == 3 ? 1u : 2u}});
        ExpectCallsTo(SceneParticleAt_routine.address, std::vector<fentest::ArgList>(3, {kind == 3 ? 1u : 2u}));
        EXPECT_EQ(Calls(SceneParticlesStep_routine.address), 0u);
        EXPECT_EQ(Calls(SceneParticlesRelease_routine.address), 0u);
    }
    for (u32 kind : {0u, 5u, 6u}) {
        ForgetCalls();
        CallChanging(ScriptMotionSetup_routine, {kCtx, kind, 0, 0}, {}); // no timed motion: nothing to set up
        ExpectCallList({});
    }
    for (u32 kind : {0u, 6u}) EXPECT_EQ(Step(kind), 0u);
}

TEST_F(ScriptMotionTest, TurnTowardsThePartner) {
    const u32 pos = Callback(0x0C), extent = Callback(0x08);
    Ov11Double(EntityKind1Centre_routine.address);
    Ov11Double(EntityKind1Size_routine.address);
    Plant32(0x022E7E80, 0x4444);
    struct Case {
        const char* what;
        u32 kindId, kindValue, slotA, slotB, flags;
        u32 box8, box4;
        u32 dirAfter;
        bool asked;
    } cases[] = {
        {"other owner kind", 2, 5, 5, 6, 8, 3, 3, 1, false},
        {"actor B turns to A", 3, 6, 5, 6, 8, 3, 0, 3, true},
        {"actor B without the flag", 3, 6, 5, 6, 7, 3, 0, 1, false},
        {"actor A turns to B", 3, 5, 5, 6, 0, 0xFFFFFFFF, 6, 6, true},
        {"no direction at all", 3, 5, 5, 6, 0, 0xFFFFFFFF, 0xFFFFFFFF, 1, true},
        {"neither actor", 3, 9, 5, 6, 8, 3, 3, 1, false},
        {"both missing", 3, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 8, 3, 3, 1, false},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Put16(kCtx + kCtxKindId, c.kindId);
        Put16(kCtx + kCtxKindValue, c.kindValue);
        Ov11Double(EntityKind1FindSlot_routine.address, fentest::Scripted({c.slotA, c.slotB}));
        const u32 flagsFn = Callback(kKindFlagsFn, [w = c.flags](u32* r) { fen::St32(r[1], w); });
        Returns(BoxDirection8_routine.address, c.box8);
        Returns(BoxDirection4_routine.address, c.box4);
        Put8(kDir, 1);
        EXPECT_EQ(StepChanging(5, c.dirAfter == 1 ? std::vector<fentest::ChangedBytes>{}
                                                  : std::vector{fentest::At8(kDir, c.dirAfter)}),
                  0u)
            << c.what;
        EXPECT_EQ(!CallsTo(pos).empty(), c.asked) << c.what;
        if (c.asked) {
            const u32 partner = c.kindValue == c.slotB ? c.slotA : c.slotB;
            // The owner's extent, the partner's centre and size, each in a pair of its own on the stack.
            const u32 extentPair = CallsTo(extent).at(0).r1,
                      centrePair = CallsTo(EntityKind1Centre_routine.address).at(0).r1,
                      sizePair = CallsTo(EntityKind1Size_routine.address).at(0).r1;
            EXPECT_NE(extentPair, centrePair);
            EXPECT_NE(extentPair, sizePair);
            EXPECT_NE(centrePair, sizePair);
            // Actor A is id 46, actor B id 47; B asks its owner's flags first; the owner's position into the
            // caller's, its extent; the partner's (slot, pair) twice; then (position A, size A, position B,
            // size B), the turn constant standing for both sizes when the eight directions give none.
            std::vector<fentest::CallRow> want = {{EntityKind1FindSlot_routine.address, {46}},
                                                  {EntityKind1FindSlot_routine.address, {47}}};
            if (c.kindValue == c.slotB) want.push_back({flagsFn, {kOwner, CallsTo(flagsFn).at(0).r1}});
            want.insert(want.end(), {{pos, {kOwner, kPos}},
                                     {extent, {kOwner, extentPair}},
                                     {EntityKind1Centre_routine.address, {partner, centrePair}},
                                     {EntityKind1Size_routine.address, {partner, sizePair}},
                                     {BoxDirection8_routine.address, {kPos, extentPair, centrePair, sizePair}}});
            if (c.box8 == 0xFFFFFFFF)
                want.push_back({BoxDirection4_routine.address, {kPos, 0x4444, centrePair, 0x4444}});
            ExpectCallList(want);
        }
        EXPECT_EQ(CallsTo(flagsFn).size(), c.kindId == 3 && c.kindValue == (c.slotB & 0xFFFF) ? 1u : 0u) << c.what;
        // Actor A is id 46, actor B id 47.
        ExpectCallsTo(EntityKind1FindSlot_routine.address,
                      c.kindId == 3 ? std::vector<fentest::ArgList>{{46}, {47}} : std::vector<fentest::ArgList>{});
    }
}

TEST_F(ScriptMotionTest, TaskStartersByNumber) {
    const u32 starters[] = {TaskObjStartByKind_routine.address, 0x02320000,
                            SceneTaskStart1_routine.address,    SceneTaskDefaultKind1_routine.address,
                            SceneTaskStart3_routine.address,    SceneTaskStart4_routine.address,
                            SceneTaskStart5_routine.address,    SceneTaskStart6_routine.address,
                            SceneTaskStart7_routine.address,    SceneTaskStart8_routine.address};
    Plant32(0x0230CFFC, 0x02320000);
    for (u32 a : starters) Ov11Double(a);
    for (s32 k = -2; k <= 9; k++) {
        ForgetCalls();
        CallChanging(ScriptTaskStartByNumber_routine, {static_cast<u32>(k)}, {});
        SCOPED_TRACE(k);
        // (task object k + 1) to the starter of k; none past the table.
        ExpectCallList(k < -1 || k > 8 ? std::vector<fentest::CallRow>{}
                                       : std::vector<fentest::CallRow>{{starters[k + 1], {static_cast<u32>(k + 1)}}});
    }
    Returns(0x02320000, 8);
    Plant32(0x022E7F30, 0x02320000);
    ForgetCalls();
    EXPECT_EQ(CallChanging(ScriptLiteralJumpD_routine, {1, 0x33}, {}), 8u);
    ExpectCallList({{0x02320000, {1, 0x33}}}); // the registers handed on
}

} // namespace
} // namespace script_motion_test
