// Activation of actors and areas with the real script host's request slot and
// the main program's alias record; the halt with a script request, the
// control mode hand-over and actor 0's control query (control-block doubles).
#include "game/overlays/ov11/actors/actor_records/tests/actor_fixture.h"

namespace activation_test {
namespace {
using namespace actor_fixture;

constexpr u32 kHostPtr = 0x0211C040, kHost = 0x02140000;

class ActorActivationTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        Plant32(kHostPtr, kHost);
        Plant32(0x022F71E0, kHostPtr);
        Plant32(0x022F74FC, kHostPtr);
        Fill(kHost, kHostSize, 0);
        Spy(InputResetAll_routine.address);
        for (u32 a : {ControlLockSet_routine.address, ControlBlockSetMode_routine.address}) Ov11Double(a);
        Put16(kAlias + 0x18, 0x4646);
        Put16(kAlias + 0x16, 0x4747);
    }
    // The request the host holds: kind, then its halfwords.
    std::vector<u32> Posted() {
        return {Peek32(kHost + kHostPending), Peek16(kHost + kHostPending + kReqScriptId),
                Peek16(kHost + kHostPending + kReqValue1), Peek16(kHost + kHostPending + kReqValue2)};
    }
    void Event(int kind, u32 slot, u32 layer, u32 param) {
        if (kind == 4) {
            Put16(Rec(4, slot) + kAreaLayer, layer);
            Put16(Rec(4, slot) + kAreaLayerParam, param);
        } else {
            Put16(Rec(kind, slot) + ActorKindOf(kind).layer, layer);
            Put16(Rec(kind, slot) + ActorKindOf(kind).layerParam, param);
        }
    }
    std::vector<s32> Aliases() { return {S16(kAlias + 0x18), S16(kAlias + 0x16)}; }
};

TEST_F(ActorActivationTest, ActivateWith) {
    struct Case {
        const char* what;
        int kind;
        u32 a, b;
        bool aUsed, bUsed;
        u32 param;
        u32 result;
        std::vector<s32> aliases;
        std::vector<u32> posted;
    } cases[] = {
        {"kind 1", 1, 1, 2, true, true, 9, 1, {11, 12}, {8, 0, 3, 9}},
        {"no event", 1, 1, 2, true, true, 0xFFFF, 0, {11, 0x4747}, {0, 0, 0, 0}},
        {"free target", 1, 1, 2, true, false, 9, 0, {11, 0x4747}, {0, 0, 0, 0}},
        {"free activator", 1, 1, 2, false, true, 9, 0, {0x4646, 0x4747}, {0, 0, 0, 0}},
        {"negative slot", 1, 0xFFFFFFFF, 2, true, true, 9, 0, {0x4646, 0x4747}, {0, 0, 0, 0}},
        {"kind 2", 2, 1, 2, true, true, 9, 1, {11, -1}, {8, 0, 3, 9}},
        {"kind 2, no event", 2, 1, 0x80000000, true, true, 9, 0, {0x4646, 0x4747}, {0, 0, 0, 0}},
        {"area pair", 4, 1, 2, true, true, 9, 1, {11, -1}, {8, 0, 3, 9}},
        {"area script", 4, 1, 2, true, true, 0xFFFF, 1, {11, -1}, {2, 12, 0, 0}},
        {"free area", 4, 1, 2, true, false, 9, 0, {0x4646, 0x4747}, {0, 0, 0, 0}},
        {"negative area", 4, 1, 0x80000000, true, true, 9, 0, {0x4646, 0x4747}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(kHost, kHostSize, 0);
        Put16(kAlias + 0x18, 0x4646);
        Put16(kAlias + 0x16, 0x4747);
        Put16(Rec(1, 1) + 2, c.aUsed ? 11 : 0xFFFF);
        Put16(Rec(c.kind, 2) + IdAt(c.kind), c.bUsed ? 12 : 0xFFFF);
        Event(c.kind, 2, 3, c.param);
        const fen::Routine& routine = c.kind == 1   ? EntityKind1ActivateWith_routine
                                      : c.kind == 2 ? EntityKind2ActivateWith_routine
                                                    : AreaActivateWith_routine;
        EXPECT_EQ(Call(routine, {c.a, c.b}).r0, c.result);
        EXPECT_EQ(Aliases(), c.aliases);
        EXPECT_EQ(Posted(), c.posted);
        EXPECT_EQ(CallsTo(InputResetAll_routine.address).size(), c.result);
        ForgetCalls();
    }
}

TEST_F(ActorActivationTest, ABusyHostStillCountsAsActivated) {
    Use(1, 2, 12);
    Event(1, 2, 3, 9);
    Plant32(kHost + kHostPending, 1);
    EXPECT_EQ(Call(EntityKind1Activate_routine, {2}).r0, 1u);
    EXPECT_EQ(Posted(), (std::vector<u32>{1, 0, 0, 0}));
    EXPECT_EQ(S16(kAlias + 0x16), 12);
}

TEST_F(ActorActivationTest, HaltAndRequest) {
    Plant32(0x022F8AF0, 0x0123);
    const u32 r = Rec(1, 4);
    for (u32 anim : {0x0200u, 0x0123u}) {
        Put16(r + 0x180, anim);
        Put8(r + 0x174, 0);
        Put16(r + 0x176, 0x100);
        Put16(r + 0x178, 7);
        Plant32(r + 0x17C, 5);
        Fill(kHost, kHostSize, 0);
        EXPECT_EQ(Call(EntityKind1HaltAndRequest_routine, {r, 33}).r0, 0u);
        EXPECT_EQ(Peek16(r + 0x180), 0x0123);
        EXPECT_EQ(Peek8(r + 0x174), anim == 0x0123 ? 0 : 1) << "raised only on a change";
        EXPECT_EQ(std::vector<u32>({Peek16(r + 0x176), Peek16(r + 0x178), Peek32(r + 0x17C)}),
                  std::vector<u32>({0x300, 1, 0}));
        EXPECT_EQ(Posted(), (std::vector<u32>{2, 33, 0, 0}));
        EXPECT_EQ(Peek8(kHost + kHostPending + kReqKeepFlag), 0);
    }
}

TEST_F(ActorActivationTest, ControlHandOver) {
    const u32 r = Rec(1, 3);
    Put8(r + 0x152, 0);
    Put16(r + 0x154, 4);
    Call(EntityKind1SetControl_routine, {3, 11});
    EXPECT_EQ(CallsTo(ControlLockSet_routine.address).at(0).r0, 11u) << "a free slot still locks";
    EXPECT_EQ(CallsTo(ControlBlockSetMode_routine.address).size(), 0u);
    EXPECT_EQ(Peek8(r + 0x152), 0);
    Use(1, 3, 5);
    Call(EntityKind1SetControl_routine, {3, 6});
    const auto mode = CallsTo(ControlBlockSetMode_routine.address);
    ASSERT_EQ(mode.size(), 1u);
    EXPECT_EQ(std::vector<u32>({mode[0].r0, mode[0].r1}), std::vector<u32>({r + 0x12C, 6}));
    EXPECT_EQ(Peek8(r + 0x152), 1);
    EXPECT_EQ(S16(r + 0x154), -1);
}

TEST_F(ActorActivationTest, Slot0Control) {
    u32 answer = 1;
    Ov11Double(ControlBlockQuery_routine.address, [&answer](u32* r) { r[0] = answer; });
    EXPECT_EQ(Call(EntityKind1Slot0ControlIs1_routine, {}).r0, 0u);
    EXPECT_EQ(CallsTo(ControlBlockQuery_routine.address).size(), 0u) << "slot 0 free";
    Use(1, 0, 1);
    for (u32 a : {1u, 0u, 2u}) {
        answer = a;
        EXPECT_EQ(Call(EntityKind1Slot0ControlIs1_routine, {}).r0, a == 1 ? 1u : 0u);
    }
    EXPECT_EQ(CallsTo(ControlBlockQuery_routine.address).at(0).r0, Rec(1, 0) + 0x12C);
}

} // namespace
} // namespace activation_test
