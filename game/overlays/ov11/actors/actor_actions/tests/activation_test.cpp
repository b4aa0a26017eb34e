// Activation of actors and areas with the real script host's request slot and
// the main program's alias record; the halt with a script request, the
// control mode hand-over and actor 0's control query (control-block doubles).
#include "game/overlays/ov11/actors/actor_motion/actor_layout.h"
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
    constexpr u32 kP = kHost + kHostPending;
    // The activator's and the target's ids: held ids whose low byte is 0xFF.
    constexpr s32 kA = 0x1FF, kB = 0x2FF;
    // What a post leaves in the pending slot: the pair of kind 8, or the target's script of kind 2.
    // The alias setters and the host's posts run for real, recorded on the way: they keep halfwords, so only
    // their calls show a layer, parameter or id handed on without its sign.
    const u32 a24 = Rec24SetHalf24_routine.address, a22 = Rec24SetHalf22_routine.address,
              a2422 = ValueRecSet24And22_routine.address, pairPost = ScriptHostPostKind8_routine.address,
              scriptPost = ScriptHostPostScript_routine.address;
    Spy(a24, [](u32*) { fentest::RunReal(&Rec24SetHalf24); });
    Spy(a22, [](u32*) { fentest::RunReal(&Rec24SetHalf22); });
    Spy(a2422, [](u32*) { fentest::RunReal(&ValueRecSet24And22); });
    Ov11Double(pairPost, [](u32*) { fentest::RunReal(&ScriptHostPostKind8); });
    Ov11Double(scriptPost, [](u32*) { fentest::RunReal(&ScriptHostPostScript); });
    // The layer is past a byte, so a byte read of it posts another pair; or -1, placed otherwise.
    for (const u32 kLayer : {0x1203u, 0xFFFFu}) {
        SCOPED_TRACE(kLayer);
        const u32 layerArg = static_cast<u32>(static_cast<s32>(static_cast<s16>(kLayer)));
        const std::vector<ChangedBytes> pair = {At32(kP, 8), At16(kP + kReqValue1, kLayer),
                                                At16(kP + kReqValue2, 0x8009)};
        const std::vector<ChangedBytes> script = {At32(kP, 2), At16(kP + kReqScriptId, kB),
                                                  At8(kP + kReqKeepFlag, 0)};
        struct Case {
            const char* what;
            int kind;
            u32 a, b;
            bool aUsed, bUsed;
            u32 param;
            u32 result;
            s32 alias46, alias47; // 0: left as planted
            std::vector<ChangedBytes> posted;
        } cases[] = {
            {"kind 1", 1, 1, 2, true, true, 0x8009, 1, kA, kB, pair},
            {"no event", 1, 1, 2, true, true, 0xFFFF, 0, kA, 0, {}},
            {"free target", 1, 1, 2, true, false, 0x8009, 0, kA, 0, {}},
            {"free activator", 1, 1, 2, false, true, 0x8009, 0, 0, 0, {}},
            {"negative activator", 1, 0xFFFFFFFF, 2, true, true, 0x8009, 0, 0, 0, {}},
            {"negative target", 1, 1, 0x80000000, true, true, 0x8009, 0, 0, 0, {}},
            {"kind 2", 2, 1, 2, true, true, 0x8009, 1, kA, -1, pair},
            {"kind 2, no event", 2, 1, 2, true, true, 0xFFFF, 0, kA, 0, {}},
            {"kind 2, free target", 2, 1, 2, true, false, 0x8009, 0, kA, 0, {}},
            {"kind 2, negative target", 2, 1, 0x80000000, true, true, 0x8009, 0, 0, 0, {}},
            {"area pair", 4, 1, 2, true, true, 0x8009, 1, kA, -1, pair},
            {"area script", 4, 1, 2, true, true, 0xFFFF, 1, kA, -1, script},
            {"free area", 4, 1, 2, true, false, 0x8009, 0, 0, 0, {}},
            {"area, free activator", 4, 1, 2, false, true, 0x8009, 0, 0, 0, {}},
            {"area, negative activator", 4, 0xFFFFFFFF, 2, true, true, 0x8009, 0, 0, 0, {}},
            {"negative area", 4, 1, 0x80000000, true, true, 0x8009, 0, 0, 0, {}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            PlantDistinct(kP, kReqSize, 3);
            Plant32(kP, 0);
            Put16(kAlias + 0x18, 0x4646);
            Put16(kAlias + 0x16, 0x4747);
            Put16(Rec(1, 1) + 2, c.aUsed ? kA : 0xFFFF);
            Put16(Rec(c.kind, 2) + IdAt(c.kind), c.bUsed ? kB : 0xFFFF);
            Event(c.kind, 2, kLayer, c.param);
            const fen::Routine& routine = c.kind == 1   ? EntityKind1ActivateWith_routine
                                          : c.kind == 2 ? EntityKind2ActivateWith_routine
                                                        : AreaActivateWith_routine;
            std::vector<ChangedBytes> want = c.posted;
            if (c.alias46) want.push_back(At16(kAlias + 0x18, static_cast<u32>(c.alias46)));
            if (c.alias47) want.push_back(At16(kAlias + 0x16, static_cast<u32>(c.alias47)));
            // Alias 46 set before the actor's activation, after the area's; the post's (layer, parameter) as whole
            // signed words, or the area's (script id, 0).
            std::vector<CallRow> calls;
            if (c.alias46 && c.kind != 4) calls.push_back({a24, {static_cast<u32>(c.alias46)}});
            if (c.result) {
                if (c.kind != 4) calls.push_back({a22, {static_cast<u32>(c.alias47)}});
                if (c.param == 0xFFFF)
                    calls.push_back({scriptPost, {static_cast<u32>(kB), 0}});
                else
                    calls.push_back({pairPost, {layerArg, 0xFFFF8009}});
                calls.push_back({InputResetAll_routine.address, {}});
                if (c.kind == 4) calls.push_back({a2422, {static_cast<u32>(kA), 0xFFFFFFFF}});
            }
            ForgetCalls();
            MemoryWatch diff = WatchMemory();
            EXPECT_EQ(Call(routine, {c.a, c.b}).r0, c.result);
            diff.ExpectChanges(want);
            ExpectCallList(calls);
            ForgetCalls();
        }
    }
}

TEST_F(ActorActivationTest, ABusyHostStillCountsAsActivated) {
    Use(1, 2, 12);
    Event(1, 2, 3, 9);
    Plant32(kHost + kHostPending, 1);
    MemoryWatch diff = WatchMemory();
    EXPECT_EQ(Call(EntityKind1Activate_routine, {2}).r0, 1u);
    diff.ExpectChanges({At16(kAlias + 0x16, 12)});
}

TEST_F(ActorActivationTest, HaltAndRequest) {
    Plant32(0x022F8AF0, 0xFFFF8123);
    const u32 r = Rec(1, 4), p = kHost + kHostPending;
    // The default animation's low halfword, compared signed with the actor's.
    for (u32 anim : {0x0123u, 0x8123u}) {
        SCOPED_TRACE(anim);
        Put16(r + 0x180, anim);
        PlantDistinct(p, kReqSize, 4);
        Plant32(p, 0);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(EntityKind1HaltAndRequest_routine, {r, 0x8021}).r0, 0u);
        std::vector<ChangedBytes> want = {
            At16(r + 0x176, 0x300),         At16(r + 0x178, 1),      At32(r + 0x17C, 0), At32(p, 2),
            At16(p + kReqScriptId, 0x8021), At8(p + kReqKeepFlag, 0)};
        if (anim != 0x8123) { // raised only on a change
            want.push_back(At16(r + 0x180, 0x8123));
            want.push_back(At8(r + 0x174, 1));
        }
        diff.ExpectChanges(want);
    }
}

TEST_F(ActorActivationTest, ControlHandOver) {
    const u32 r = Rec(1, 3);
    Put8(r + 0x152, 0);
    Put16(r + 0x154, 4);
    MemoryWatch diff = WatchMemory();
    Call(EntityKind1SetControl_routine, {3, 11});
    diff.ExpectUnchanged();
    ExpectCallList({{ControlLockSet_routine.address, {11}}}); // a free slot still locks
    ForgetCalls();
    Use(1, 3, 0x05FF); // used, though its id's low byte is 0xFF
    MemoryWatch diff2 = WatchMemory();
    Call(EntityKind1SetControl_routine, {3, 6});
    diff2.ExpectChanges({At8(r + 0x152, 1), At16(r + 0x154, 0xFFFF)});
    ExpectCallList({{ControlLockSet_routine.address, {6}}, {ControlBlockSetMode_routine.address, {r + 0x12C, 6}}});
}

TEST_F(ActorActivationTest, Slot0Control) {
    // The real query behind it: the control lock, the idle host, then the block's mode or else its state.
    constexpr u32 kLock = 0x0211C200;
    Plant32(0x022EAA20, kLock);
    Plant32(0x022F75EC, kHostPtr);
    const u32 block = Rec(1, 0) + kA1Control;
    using actors::kCbMode, actors::kCbState;
    EXPECT_EQ(CallChanging(EntityKind1Slot0ControlIs1_routine, {}, {}), 0u); // slot 0 free
    // Free, though its block would answer 1: the block is not asked.
    Plant32(kLock, 0);
    Plant32(block + kCbMode, 0);
    Plant32(block + kCbState, 1);
    EXPECT_EQ(CallChanging(EntityKind1Slot0ControlIs1_routine, {}, {}), 0u);
    Use(1, 0, 1);
    struct Case {
        u32 lock, mode, state, result;
    } cases[] = {{0, 0, 1, 1},          {0, 1, 7, 1}, {0, 0, 2, 0}, {0, 0, 0, 0},
                 {0, 0, 0x80000001, 0}, {0, 2, 1, 0}, {11, 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lock << " " << c.mode << " " << c.state);
        Plant32(kLock, c.lock);
        Plant32(block + kCbMode, c.mode);
        Plant32(block + kCbState, c.state);
        EXPECT_EQ(CallChanging(EntityKind1Slot0ControlIs1_routine, {}, {}), c.result);
    }
}

// The overlay's empty routine: they change nothing and call nothing.
TEST_F(ActorActivationTest, EmptyRoutinesLeaveEverythingAsItWas) {
    for (const fen::Routine* routine : {&Ov11NopE_routine}) {
        SCOPED_TRACE(fentest::RoutineNameAt(routine->address));
        CallDoingNothing(*routine, {0x02100000, 1, 2, 3});
    }
}

} // namespace
} // namespace activation_test
