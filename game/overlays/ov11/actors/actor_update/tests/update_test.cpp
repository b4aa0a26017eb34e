// Whole frames of the actor managers over real script contexts (the script
// interpreter a double that answers per context): held, ended and idle
// actors, the input step's dispatch on the control poll's code, the one-shot
// input reset when control resumes, the animation refresh, and the party
// line: the leader's trail and its reset, a follower's walk, distance, speed,
// lag jump, turn and animation.

#include <cstdlib>
#include <map>

#include "game/overlays/ov11/actors/actor_records/tests/actor_fixture.h"

namespace update_test {
namespace {
using namespace actor_fixture;

constexpr u32 kW = 0x02130000;
// The idle animation, a negative halfword (its pool word's upper half is not read), and as the animation
// call takes it.
constexpr u32 kIdleAnim = 0xF133, kIdleAnimArg = 0xFFFFF133;
constexpr u32 kHeld = 1, kEnded = 6;
// Half sizes past a halfword: every box corner near the origin is a whole (often negative) word.
constexpr s32 kHalf = 0x10800;

struct Poll {
    u32 code, motion;
    s32 dir;
    u32 param;
    s32 tx, ty;
};

class ActorUpdateTest : public ActorFixture {
protected:
    // The update's frame: below r4-r11 and lr, 0x38 bytes of locals.
    static constexpr u32 kFrame = kStackTop - 36 - 0x38;
    void SetUp() override {
        ActorFixture::SetUp();
        Ov11Double(ScriptInterpret_routine.address,
                   [this](u32* r) { r[0] = results_.count(r[0]) ? results_[r[0]] : 1; });
        for (u32 a : {EntityKind1FreeSlot_routine.address, EntityKind2FreeSlot_routine.address,
                      EntityKind3FreeSlot_routine.address, Ov11ObjSetAnimation_routine.address,
                      ControlBlockClearPending_routine.address, EntityKind1ApplyMotion_routine.address,
                      EntityKind1TrailReset_routine.address, SpriteCallHighHalf_routine.address})
            Ov11Double(a);
        Ov11Double(ControlBlockQuery_routine.address, [this](u32* r) { r[0] = query_; });
        Ov11Double(ControlInputPoll_routine.address, [this](u32* r) {
            fen::St32(r[1], poll_.motion);
            fen::St8(r[2], static_cast<u32>(poll_.dir));
            fen::St32(r[3], poll_.param);
            const u32 target = fen::StackArg(0);
            fen::St32(target, static_cast<u32>(poll_.tx));
            fen::St32(target + 4, static_cast<u32>(poll_.ty));
            r[0] = poll_.code;
        });
        Spy(InputResetAllKeepHold_routine.address);
        Plant32(0x022FBA20, kW);
        Plant32(kW + 4, 0x1000);
        Plant32(kW + 8, 0x1000);
        Plant32(0x022FBA24, 0x7E7E0000 | kIdleAnim);
        Plant32(kBlock + kTrailHead, ~0u);
    }
    // An active actor with an idle script, half size kHalf and its centre at (x, y).
    void Actor(int kind, u32 slot, u32 flags, s32 x = 0xA000, s32 y = 0x6000) {
        const ActorKind& A = ActorKindOf(kind);
        const u32 r = Rec(kind, slot);
        Use(kind, slot, 0x1FF + 0x100 * slot); // ids whose low byte alone would read as free
        Put16(r + A.index, slot);
        Put16(r + A.layer, 1);
        ResetScript(kind, slot);
        Plant32(r + A.flags, flags);
        Plant32(r + A.halfSize, kHalf);
        Plant32(r + A.halfSize + 4, kHalf);
        Plant32(r + A.boundMin, 0x80000000);
        Plant32(r + A.boundMin + 4, 0x80000000);
        Plant32(r + A.boundMax, 0x7FFFFFFF);
        Plant32(r + A.boundMax + 4, 0x7FFFFFFF);
        Put8(r + A.animChanged, 0);
        if (kind == 1) {
            // Under control, not held, walking normally, the party's leader.
            Put8(r + kA1ControlSuspended, 0);
            Put8(r + kA1AreaCheckHeld, 0);
            Plant32(r + kA1MoveMode, 0);
            Put16(r + kA1FollowerIndex, 0);
        }
        At(kind, slot, x, y);
    }
    void At(int kind, u32 slot, s32 x, s32 y) {
        const u32 b = Rec(kind, slot) + ActorKindOf(kind).box;
        Plant32(b, static_cast<u32>(x - kHalf));
        Plant32(b + 4, static_cast<u32>(y - kHalf));
        Plant32(b + 8, static_cast<u32>(x + kHalf));
        Plant32(b + 12, static_cast<u32>(y + kHalf));
    }
    std::vector<s32> CentreOf(u32 slot) {
        return {S32(Rec(1, slot) + 0x15C) + kHalf, S32(Rec(1, slot) + 0x160) + kHalf};
    }
    // The script holds its actor (the interpreter answers `result` once) or is idle.
    void ScriptSays(int kind, u32 slot, u32 result) {
        SetFrame(Script(kind, slot), false, 1, 2);
        results_[Script(kind, slot)] = result;
    }
    void Idle(int kind, u32 slot) { SetFrame(Script(kind, slot), false, -1, 0); }
    // One frame; outside a test's own watch, every store it makes to a field of the actors, of the party
    // entries or of the trail has the field's width (a small value over a small one shows no other way).
    void Frame(int kind = 1) {
        const auto& routine = kind == 1   ? EntityKind1Update_routine
                              : kind == 2 ? EntityKind2Update_routine
                                          : EntityKind3Update_routine;
        if (nds->openWatches != 0) {
            Call(routine, {});
            return;
        }
        MemoryWatch watch = WatchMemory();
        Call(routine, {});
        ExpectFieldWidths(watch, kind);
    }
    static void ExpectFieldWidths(MemoryWatch& watch, int kind = 1) {
        watch.ExpectFieldWidths([kind](u32 a) { return FieldWidth(kind, a); });
    }
    static u32 FieldWidth(int kind, u32 a) {
        if (a >= kBlock && a < kBlock + kA1BlockSize)
            return a == kBlock + kA1CurrentIndex ? 2 : a % 4 == 0 ? 4 : 0; // the current index, else words
        if (a < Table(kind) || a >= Table(kind) + Slots(kind) * Size(kind)) return 0;
        const ActorKind& A = ActorKindOf(kind);
        const u32 at = (a - Table(kind)) % Size(kind);
        if (at == A.animChanged || at == A.facing) return 1;
        if (at == A.anim) return 2;
        if (kind != 1) return 0;
        if (at == kA1MoveMode || at == kA1AnimTimer) return 4;
        if (at == kA1AreaCheckHeld || at == kA1ControlSuspended || at == kA1AppliedFacing) return 1;
        if (at == kA1AnimVariant || at == kA1AnimMode) return 2;
        return 0;
    }
    size_t Calls(u32 address) { return CallsTo(address).size(); }
    void Node(u32 i, u32 step, s32 x, s32 y) {
        Plant32(kBlock + 0x28 + 12 * i, step);
        Plant32(kBlock + 0x28 + 12 * i + 4, static_cast<u32>(x));
        Plant32(kBlock + 0x28 + 12 * i + 8, static_cast<u32>(y));
    }
    void Entry(u32 k, s32 speed, s32 distance, s32 cursor) {
        Plant32(kBlock + 12 * k, static_cast<u32>(speed));
        Plant32(kBlock + 12 * k + 4, static_cast<u32>(distance));
        Plant32(kBlock + 12 * k + 8, static_cast<u32>(cursor));
    }
    std::vector<s32> EntryOf(u32 k) {
        return {S32(kBlock + 12 * k), S32(kBlock + 12 * k + 4), S32(kBlock + 12 * k + 8)};
    }

    std::map<u32, u32> results_;
    u32 query_ = 1;
    Poll poll_{};
};

TEST_F(ActorUpdateTest, TheInputStepDispatch) {
    // The actor's centre is at pixel (160, 96); v = (tx - 160, ty + 8 - 96).
    const struct {
        Poll poll;
        u32 moveMode;
        bool applied;
        u32 mode;
        s32 dir;
        u32 store, param;
        size_t clears;
        u32 moveModeAfter;
    } cases[] = {
        {{1, 2, 3, 7, 0, 0}, 9, true, 2, 3, 1, 7, 1, 9},
        {{1, 0, -1, 7, 0, 0}, 9, true, 0, -1, 1, 7, 0, 9},
        {{1, 4, 5, 0, 0, 0}, 9, true, 4, 5, 1, 0, 1, 9},
        {{1, 3, -1, 0, 0, 0}, 9, true, 3, -1, 1, 0, 0, 9},
        // Standing motions 4 and 5 with no direction keep the pending move too.
        {{1, 4, -1, 0, 0, 0}, 9, true, 4, -1, 1, 0, 0, 9},
        {{1, 5, -1, 0, 0, 0}, 9, true, 5, -1, 1, 0, 0, 9},
        {{2, 9, 0, 5, 170, 88}, 9, true, 9, 2, 1, 0, 1, 9},
        {{3, 12, 0, 0, 164, 92}, 4, false, 0, 0, 0, 0, 1, 0},
        {{3, 12, 0, 0, 165, 88}, 4, true, 3, 2, 1, 0, 1, 4},
        {{3, 13, 0, 0, 172, 100}, 0, false, 0, 0, 0, 0, 1, 0},
        {{3, 14, 0, 0, 173, 88}, 0, true, 5, 2, 1, 0, 1, 0},
        {{3, 20, 0, 0, 200, 88}, 7, false, 0, 0, 0, 0, 1, 0},
        {{4, 15, 0, 0, 162, 86}, 9, false, 0, 0, 0, 0, 1, 0},
        {{4, 15, 0, 0, 163, 88}, 9, true, 6, 2, 0, 0, 0, 9},
        {{4, 16, 0, 5, 160, 80}, 9, true, 7, 4, 1, 0, 0, 9},
        {{4, 3, 0, 5, 170, 88}, 9, false, 0, 0, 0, 0, 0, 0},
        // The ends of the motion ranges each step takes, and the motions just past them.
        {{4, 17, 0, 5, 160, 80}, 9, true, 8, 4, 1, 0, 0, 9},
        {{4, 14, 0, 5, 160, 80}, 9, false, 0, 0, 0, 0, 0, 0},
        {{4, 18, 0, 5, 160, 80}, 9, false, 0, 0, 0, 0, 0, 0},
        {{3, 11, 0, 0, 200, 88}, 7, false, 0, 0, 0, 0, 1, 0},
        {{3, 15, 0, 0, 200, 88}, 7, false, 0, 0, 0, 0, 1, 0},
        {{5, 2, 3, 7, 0, 0}, 9, false, 0, 0, 0, 0, 0, 9},
        {{7, 2, 3, 7, 0, 0}, 9, false, 0, 0, 0, 0, 0, 9},
        {{0, 2, 3, 7, 0, 0}, 9, false, 0, 0, 0, 0, 0, 9},
        {{9, 2, 3, 7, 0, 0}, 9, false, 0, 0, 0, 0, 0, 9},
        {{6, 18, 1, 4, 0, 0}, 9, true, 18, 1, 1, 4, 1, 9},
        {{8, 2, 7, 1, 0, 0}, 9, true, 2, 7, 1, 1, 1, 9},
        // A target left of and above the actor (negative words); the parameter as the poll leaves it, -1.
        {{2, 9, 0, 5, -100, 88}, 9, true, 9, 6, 1, 0, 1, 9},
        {{3, 12, 0, 0, 165, -200}, 4, true, 3, 4, 1, 0, 1, 4},
        {{1, 2, 3, 0xFFFFFFFF, 0, 0}, 9, true, 2, 3, 1, 0xFFFFFFFF, 1, 9},
        {{8, 2, 7, 0xFFFFFFFF, 0, 0}, 9, true, 2, 7, 1, 0xFFFFFFFF, 1, 9},
        {{6, 18, -1, 0xFFFFFFFF, 0, 0}, 9, true, 18, -1, 1, 0xFFFFFFFF, 1, 9},
        // Move modes 3 to 5 arrive within 4, the others within 12.
        {{3, 12, 0, 0, 165, 88}, 3, true, 3, 2, 1, 0, 1, 3},
        {{3, 12, 0, 0, 165, 88}, 5, true, 3, 2, 1, 0, 1, 5},
        {{3, 12, 0, 0, 165, 88}, 6, false, 0, 0, 0, 0, 1, 0},
        {{3, 12, 0, 0, 165, 88}, 2, false, 0, 0, 0, 0, 1, 0},
        // Arrived from the right of the target (a small negative x), on each step's own reach.
        {{3, 12, 0, 0, 157, 85}, 4, false, 0, 0, 0, 0, 1, 0},
        {{4, 15, 0, 0, 158, 88}, 9, false, 0, 0, 0, 0, 1, 0},
    };
    Actor(1, 0, 0x01000000 | 0x40 | 0x1); // a flag past a halfword too
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.poll.code << " motion " << c.poll.motion);
        poll_ = c.poll;
        Plant32(Rec(1, 0) + 0x14C, c.moveMode);
        PlantDistinct(kBlock, 8, 8);         // the leader's party entry
        PlantDistinct(kBlock + 0x328, 8, 9); // the current index and record
        MemoryWatch watch = WatchMemory();
        Frame();
        // The script's run is its own tests'; the frame leaves actor 0 current.
        watch.ExpectChanges(watch.AsLeftWithin({{Script(1, 0), Script(1, 0) + kCtxSize}}) +
                            std::vector<ChangedBytes>{At32(Rec(1, 0) + 0x14C, c.moveModeAfter),
                                                      At16(kBlock + 0x328, 0), At32(kBlock + 0x32C, Rec(1, 0)),
                                                      ZerosAt(kBlock, 8)}); // the leader's speed and distance
        ExpectFieldWidths(watch);
        // (control block, motion, direction and parameter cells; the target cell and the flag word on the
        // stack), each cell a frame slot of its own.
        ExpectCallsTo(ControlInputPoll_routine,
                      {{Rec(1, 0) + 0x12C, kFrame + 0x08, kFrame + 0x0C, kFrame + 0x10, kFrame + 0x14, 0x01000041}});
        // (record, mode, direction, store flag; the parameter on the stack); (the control block).
        ExpectCallsTo(EntityKind1ApplyMotion_routine,
                      c.applied ? std::vector<ArgList>{{Rec(1, 0), c.mode, static_cast<u32>(c.dir), c.store, c.param}}
                                : std::vector<ArgList>{});
        ExpectCallsTo(ControlBlockClearPending_routine, std::vector<ArgList>(c.clears, {Rec(1, 0) + 0x12C}));
        // Slot 0's control check once a frame: (its control block).
        ExpectCallsTo(ControlBlockQuery_routine, {{Rec(1, 0) + 0x12C}});
        EXPECT_EQ(Peek32(Rec(1, 0) + 0x14C), c.moveModeAfter);
        EXPECT_EQ(S16(kBlock + 0x328), 0);
        EXPECT_EQ(Peek32(kBlock + 0x32C), Rec(1, 0));
        ForgetCalls();
    }
}

TEST_F(ActorUpdateTest, HeldThenResumed) {
    Actor(1, 0, 0x1);
    Plant32(Rec(1, 0) + 0x14C, 0x5A5A0005); // a whole word to clear
    Put8(Rec(1, 0) + 0x15A, 3);
    Put16(Rec(1, 0) + 0x180, 0x345);
    Put8(Rec(1, 0) + 0x174, 1);
    ScriptSays(1, 0, kHeld);
    Frame();
    EXPECT_EQ(Peek8(Rec(1, 0) + 0x152), 1);
    EXPECT_EQ(Peek8(Rec(1, 0) + 0x156), 1);
    EXPECT_EQ(Peek32(Rec(1, 0) + 0x14C), 0u);
    EXPECT_EQ(Calls(ControlInputPoll_routine.address), 0u);
    const auto anim = CallsTo(Ov11ObjSetAnimation_routine.address);
    ASSERT_EQ(anim.size(), 1u) << "a held actor still gets its animation";
    EXPECT_EQ(std::vector<u32>({anim[0].r0, anim[0].r1, anim[0].r2}),
              std::vector<u32>({Rec(1, 0) + 0x18C, 0x345, 3}));
    EXPECT_EQ(Peek8(Rec(1, 0) + 0x174), 0);
    EXPECT_EQ(Peek8(Rec(1, 0) + 0x175), 3);
    ForgetCalls();

    // Control resumes: the input channels and the pending touch are reset once, before the poll.
    Idle(1, 0);
    Put8(Rec(1, 0) + 0x157, 0x5A);
    {
        // The suspended byte alone comes back (its neighbour stays), actor 0 becomes current; the script's run
        // is its own tests'.
        MemoryWatch watch = WatchMemory();
        Frame();
        watch.ExpectChanges(watch.AsLeftWithin({{Script(1, 0), Script(1, 0) + kCtxSize}}) +
                            std::vector<ChangedBytes>{At8(Rec(1, 0) + 0x156, 0), At16(kBlock + 0x328, 0),
                                                      At32(kBlock + 0x32C, Rec(1, 0)), ZerosAt(kBlock, 8)});
        ExpectFieldWidths(watch);
    }
    {
        ExpectCallList(
            {{ControlBlockQuery_routine.address, {Rec(1, 0) + 0x12C}},
             {InputResetAllKeepHold_routine.address, {}},
             {ControlBlockClearPending_routine.address, {Rec(1, 0) + 0x12C}},
             {ControlInputPoll_routine.address,
              {Rec(1, 0) + 0x12C, kFrame + 0x08, kFrame + 0x0C, kFrame + 0x10, kFrame + 0x14, 0x1}}, // its flags
             {EntityKind1TrailReset_routine.address, {}}});
    }
    EXPECT_EQ(Peek8(Rec(1, 0) + 0x156), 0);
    ForgetCalls();
    Frame();
    EXPECT_EQ(Calls(InputResetAllKeepHold_routine.address) + Calls(ControlBlockClearPending_routine.address), 0u);

    // Actor 0's control block says no: held again, no reset, but the poll runs.
    query_ = 0;
    ForgetCalls();
    Put8(Rec(1, 0) + 0x152, 0);
    Frame();
    EXPECT_EQ(Peek8(Rec(1, 0) + 0x152), 1);
    EXPECT_EQ(Peek8(Rec(1, 0) + 0x156), 1);
    EXPECT_EQ(Calls(InputResetAllKeepHold_routine.address), 0u);
    EXPECT_EQ(Calls(ControlInputPoll_routine.address), 1u);
}

TEST_F(ActorUpdateTest, EndedFreeInactiveAndUnplacedActors) {
    for (int kind : {1, 2, 3}) {
        SCOPED_TRACE(kind);
        const ActorKind& A = ActorKindOf(kind);
        for (u32 s : {1u, 2u, 3u, 4u}) {
            Actor(kind, s, 0);
            Put8(Rec(kind, s) + A.animChanged, 1);
            Put16(Rec(kind, s) + A.anim, 0x8100 + s); // signed halfwords
            Put8(Rec(kind, s) + A.facing, 0xFE);
            if (kind == 1) Plant32(Rec(1, s) + 0x14C, 0x5A5A0009 + s); // move modes to clear, whole words
        }
        ScriptSays(kind, 1, kEnded);
        ScriptSays(kind, 2, kHeld);
        Put8(Rec(kind, 3) + A.active, 0);
        ScriptSays(kind, 3, kHeld);
        Put16(Rec(kind, 4) + A.layer, 0xFFFF);
        {
            // Only the actors' records change (the scripts' runs are their own tests'); kind 1 also has no
            // current actor without an input actor, and its leader neither speed nor distance.
            std::vector<ChangedBytes> block;
            if (kind == 1) block = {ZerosAt(kBlock, 8), At16(kBlock + 0x328, 0xFFFF), ZerosAt(kBlock + 0x32C, 4)};
            MemoryWatch watch = WatchMemory();
            Frame(kind);
            watch.ExpectChanges(watch.AsLeftWithin({{Rec(kind, 0), Rec(kind, 0) + Slots(kind) * Size(kind)}}) +
                                block);
            ExpectFieldWidths(watch, kind);
        }
        const auto freed = CallsTo(kind == 1   ? EntityKind1FreeSlot_routine.address
                                   : kind == 2 ? EntityKind2FreeSlot_routine.address
                                               : EntityKind3FreeSlot_routine.address);
        ASSERT_EQ(freed.size(), 1u);
        ExpectCallsTo(freed[0].address, {{1}}); // (slot)
        // (sprite, animation, facing: kind 1's own, signed; 0 for the others)
        const u32 facing = kind == 1 ? 0xFFFFFFFE : 0;
        ExpectCallsTo(Ov11ObjSetAnimation_routine.address,
                      {{Rec(kind, 2) + A.sprite, 0xFFFF8102, facing}, {Rec(kind, 4) + A.sprite, 0xFFFF8104, facing}});
        EXPECT_EQ(Peek8(Rec(kind, 1) + A.animChanged), 1);
        EXPECT_EQ(Peek8(Rec(kind, 3) + A.animChanged), 1);
        EXPECT_EQ(Calls(ScriptInterpret_routine.address), 2u) << "the inactive actor's script does not run";
        if (kind == 1) {
            EXPECT_EQ(Peek8(Rec(1, 4) + 0x152), 1) << "no layer: held";
            EXPECT_EQ(Peek8(Rec(1, 4) + 0x156), 1);
            // Ended, held and unplaced actors stop moving; the inactive one is skipped.
            EXPECT_EQ(std::vector<u32>({Peek32(Rec(1, 1) + 0x14C), Peek32(Rec(1, 2) + 0x14C),
                                        Peek32(Rec(1, 3) + 0x14C), Peek32(Rec(1, 4) + 0x14C)}),
                      std::vector<u32>({0, 0, 0x5A5A000C, 0}));
        }
        ForgetCalls();
    }
}

TEST_F(ActorUpdateTest, TheLeadersTrail) {
    Actor(1, 0, 0x2, 0x1000, 0x2000);
    Entry(0, 0x55, 0x66, 9);
    PlantDistinct(kBlock + 0x34, 12, 5); // node 1: a new trail starts at node 0 alone
    const std::vector<u8> node1 = Bytes(kBlock + 0x34, 12);
    Frame();
    EXPECT_EQ(S32(kBlock + kTrailHead), 0);
    EXPECT_EQ(Bytes(kBlock + 0x34, 12), node1);
    EXPECT_EQ(std::vector<s32>({S32(kBlock + 0x28), S32(kBlock + 0x2C), S32(kBlock + 0x30)}),
              std::vector<s32>({0, 0x1000, 0x2000}));
    for (u32 k = 0; k < 3; k++) EXPECT_EQ(EntryOf(k), (std::vector<s32>{0, 0, 0}));
    // Standing still adds no node; moving adds one with its step length.
    Frame();
    EXPECT_EQ(S32(kBlock + kTrailHead), 0);
    EXPECT_EQ(S32(kBlock), 0);
    At(1, 0, 0x1300, 0x1F00);
    Frame();
    EXPECT_EQ(S32(kBlock + kTrailHead), 1);
    EXPECT_EQ(std::vector<s32>({S32(kBlock + 0x34), S32(kBlock + 0x38), S32(kBlock + 0x3C)}),
              std::vector<s32>({0x300, 0x1300, 0x1F00}));
    EXPECT_EQ(S32(kBlock), 0x300) << "the leader's speed";
    // The ring wraps after 64 nodes.
    Plant32(kBlock + kTrailHead, 63);
    Node(63, 0, 0x1300, 0x1E00);
    Frame();
    EXPECT_EQ(S32(kBlock + kTrailHead), 0);
    EXPECT_EQ(S32(kBlock + 0x28), 0x100);
    EXPECT_EQ(Calls(EntityKind1TrailReset_routine.address), 0u);
    // Without the party bit the trail is emptied every frame.
    Plant32(Rec(1, 0) + 0x128, 0);
    Frame();
    Frame();
    EXPECT_EQ(Calls(EntityKind1TrailReset_routine.address), 2u);
}

TEST_F(ActorUpdateTest, AFollowerWalksTheTrail) {
    Actor(1, 0, 0x2, 0x1200, 0x1000); // the leader stands on the head
    Actor(1, 1, 0x2 | 0x20, 0x1000, 0x1000);
    Put16(Rec(1, 1) + 0x150, 1);
    Put8(Rec(1, 1) + 0x15A, 0);
    Plant32(kBlock + kTrailHead, 2);
    Node(0, 0, 0x1000, 0x1000);
    Node(1, 0x100, 0x1100, 0x1000);
    Node(2, 0x100, 0x1200, 0x1000);
    Entry(0, 0, 0, 0);
    Entry(1, 0x100, 0, 0);
    Frame();
    // On its cursor node with speed 256 and the next node 256 away: onto that node.
    EXPECT_EQ(CentreOf(1), (std::vector<s32>{0x1100, 0x1000}));
    EXPECT_EQ(EntryOf(1), (std::vector<s32>{0, 0, 1})) << "close enough: slowed to 0";
    EXPECT_EQ(Peek8(Rec(1, 1) + 0x15A), 1) << "one step from 0 toward 2";
    EXPECT_EQ(Peek16(Rec(1, 1) + 0x180), kIdleAnim);
    EXPECT_EQ(Peek32(Rec(1, 1) + 0x17C), 0u);
    const auto anim = CallsTo(Ov11ObjSetAnimation_routine.address);
    ASSERT_EQ(anim.size(), 1u);
    EXPECT_EQ(std::vector<u32>({anim[0].r0, anim[0].r1, anim[0].r2}),
              std::vector<u32>({Rec(1, 1) + 0x18C, kIdleAnimArg, 1})); // (sprite, animation, direction)
    // Flag 0x20 sets bit 0x01000000: (sprite, the actor's flags with it).
    ExpectCallsTo(SpriteCallHighHalf_routine, {{Rec(1, 1) + 0x18C, 0x01000022u}});
}

TEST_F(ActorUpdateTest, FollowerSpeedAnimationAndLag) {
    // A far node ahead: the speed is kept (the cap is 256) and picks the walk or run animation.
    const struct {
        s32 speed;
        u32 anim;
    } cases[] = {{0x200, 0x800}, {0x300, 0xA00}};
    for (const auto& c : cases) {
        Actor(1, 1, 0x2, 0x1000, 0x1000);
        Put16(Rec(1, 1) + 0x150, 1);
        Plant32(kBlock + kTrailHead, 1);
        Node(0, 0, 0x1000, 0x1000);
        Node(1, 0x4000, 0x5000, 0x1000);
        Entry(0, 0, 0, 0);
        Entry(1, c.speed, 0, 1);
        // Showing another animation: the new one is applied with the facing the step leaves.
        Put16(Rec(1, 1) + 0x180, 0x700);
        ForgetCalls();
        Frame();
        EXPECT_EQ(CentreOf(1), (std::vector<s32>{0x1000 + c.speed, 0x1000}));
        EXPECT_EQ(EntryOf(1), (std::vector<s32>{c.speed, 0x4000 - c.speed, 1}));
        EXPECT_EQ(Peek16(Rec(1, 1) + 0x180), c.anim);
        EXPECT_EQ(Peek32(Rec(1, 1) + 0x17C), 4u);
        // (display object, animation, applied facing as s8), that facing the actor's.
        const u32 facing = static_cast<u32>(static_cast<fen::s8>(Peek8(Rec(1, 1) + 0x15A)));
        EXPECT_EQ(Peek8(Rec(1, 1) + 0x175), facing & 0xFF);
        ExpectCallsTo(Ov11ObjSetAnimation_routine, {{Rec(1, 1) + 0x18C, c.anim, facing}});
    }
    // A far node: each axis steps by the whole budget, also across a
    // 0x10000 boundary (where only a whole word store moves the upper half).
    const struct {
        const char* what;
        s32 x, y, nodeX, nodeY, speed;
        std::vector<s32> to;
    } far[] = {
        {"up and to the left", 0x5000, 0x5000, 0x1000, 0x1000, 0x200, {0x4E00, 0x4E00}},
        {"up and to the left across 0x20000 and 0x30000",
         0x20080,
         0x30100,
         0x1C000,
         0x2C000,
         0x200,
         {0x1FE80, 0x2FF00}},
        {"down and to the right across 0x20000 and 0x30000",
         0x1FF80,
         0x2FF00,
         0x24000,
         0x34000,
         0x300,
         {0x20280, 0x30200}},
    };
    for (const auto& c : far) {
        SCOPED_TRACE(c.what);
        Actor(1, 1, 0x2, c.x, c.y);
        Put16(Rec(1, 1) + 0x150, 1);
        Plant32(kBlock + kTrailHead, 1);
        Node(0, 0, c.x, c.y);
        Node(1, 0x4000, c.nodeX, c.nodeY);
        Entry(0, 0, 0, 0);
        Entry(1, c.speed, 0, 1);
        Frame();
        EXPECT_EQ(CentreOf(1), c.to);
    }
    // Lagging 60 nodes: the cursor jumps to 59 behind the head, before the move.
    // The node jumped to may lie far from the walked point, past its upper half.
    for (const std::vector<s32>& to : {std::vector<s32>{0x1100, 0x1000}, std::vector<s32>{0x21100, 0x31000}}) {
        Actor(1, 1, 0x2, 0x1000, 0x1000);
        Put16(Rec(1, 1) + 0x150, 1);
        Plant32(kBlock + kTrailHead, 62);
        Node(2, 0, 0x1000, 0x1000);
        Node(3, 0x100, to[0], to[1]);
        Entry(1, 0, 0, 2);
        Frame();
        EXPECT_EQ(S32(kBlock + 12 + 8), 3);
        EXPECT_EQ(CentreOf(1), to);
    }
    // A follower whose entry is not placed takes the head; with no trail it does not move.
    Put16(Rec(1, 1) + 2, 0xFFFF);
    Entry(2, 0, 0, -1);
    Actor(1, 2, 0x2, 0x3000, 0x3000);
    Put16(Rec(1, 2) + 0x150, 2);
    Plant32(kBlock + kTrailHead, ~0u);
    Frame();
    EXPECT_EQ(EntryOf(2), (std::vector<s32>{0, 0, -1}));
    EXPECT_EQ(CentreOf(2), (std::vector<s32>{0x3000, 0x3000}));
    // A trail whose head is node 0 is a trail: the entry takes the head.
    Entry(2, 0x55, 0x66, -1);
    Node(0, 0, 0x3000, 0x3000);
    Plant32(kBlock + kTrailHead, 0);
    Frame();
    EXPECT_EQ(EntryOf(2)[1], 0);
    EXPECT_EQ(EntryOf(2)[2], 0);
    EXPECT_EQ(CentreOf(2), (std::vector<s32>{0x3000, 0x3000}));
}

// The party line along a straight trail (node i at (kX + 0x100 i, kY)), the
// follower in slot 1 with a recording move: its walk, distance, speed steps,
// lag jump, turn and animation in hand-worked cases, and the leader's trail
// over a few frames.
class PartyLineTest : public ActorUpdateTest {
protected:
    // Both coordinates past a halfword, so a half-word read of either shows.
    static constexpr s32 kX = 0x10000, kY = 0x18000;
    static constexpr u32 kFollower = 1;

    void SetUp() override {
        ActorUpdateTest::SetUp();
        Plant32(0x022FBA64, kG1);
        Plant32(kW + 4, 0x300);
        Plant32(kW + 8, 0x500);
        Ov11Double(EntityKind1MoveTo_routine.address, [this](u32* r) {
            moves.push_back({S32(r[1]), S32(r[1] + 4)});
            movers.push_back(r[0]);
            if (refuseMove) {
                r[0] = 0x40;
                return;
            }
            At(1, (r[0] - kTable1) / 0x250, S32(r[1]), S32(r[1] + 4));
            r[0] = 0;
        });
        Ov11Double(EntityKind1SetFlags_routine.address);
        Straight();
    }
    void Straight() {
        for (u32 i = 0; i < 64; i++) Node(i, 0x100, kX + 0x100 * static_cast<s32>(i), kY);
    }
    // The follower centred on node `at`, facing down, showing the walk.
    void Follower(u32 at, u32 flags = 0x2) {
        Actor(1, kFollower, flags, kX + 0x100 * static_cast<s32>(at), kY);
        Put16(Rec(1, kFollower) + 0x150, 1);
        Put8(Rec(1, kFollower) + 0x15A, 0);
        Put8(Rec(1, kFollower) + 0x175, 0);
        Put16(Rec(1, kFollower) + 0x180, 0x800);
        Plant32(Rec(1, kFollower) + 0x14C, 0x5A5A0009); // the step clears the whole word
    }
    // One frame with the moves and calls of that frame only.
    void Step() {
        moves.clear();
        movers.clear();
        ForgetCalls();
        Frame();
    }

    std::vector<std::vector<s32>> moves;
    std::vector<u32> movers; // the record each move was asked for
    bool refuseMove = false;
};

TEST_F(PartyLineTest, FollowerWalksAlongTheTrail) {
    struct Case {
        const char* what;
        s32 head, at, cursor, speed;
        s32 newCursor, newSpeed, distance, movedTo; // movedTo: node index of the new centre
        u32 anim, timer;
    } cases[] = {
        {"standing on the cursor with speed 256: onto the next node", 5, 1, 1, 0x100, 2, 0, 0x200, 2, kIdleAnim, 0},
        {"close with no speed: stands", 5, 2, 3, 0, 3, 0, 0x200, 2, kIdleAnim, 0},
        {"lagging: speeds up to 256", 10, 0, 1, 0, 1, 0x100, 0x900, 0, 0x800, 4},
        {"far behind: up to 512, still walking", 30, 0, 1, 0x100, 1, 0x200, 0x1C00, 1, 0x800, 4},
        {"far behind at 512: 768 runs", 35, 0, 1, 0x200, 2, 0x300, 0x2000, 2, 0xA00, 4},
        {"at the leader's speed: stays", 40, 0, 1, 0x400, 4, 0x400, 0x2300, 4, 0xA00, 4},
        {"close at 512: slows to 256", 5, 2, 3, 0x200, 4, 0x100, 0, 4, 0x800, 4},
        {"close at 0x10000: slows across the halfword", 5, 2, 3, 0x10000, 5, 0xFF00, 0, 5, 0xA00, 4},
        {"the walk stops at the head", 5, 3, 4, 0x800, 5, 0x700, 0, 5, 0xA00, 4},
        {"59 nodes behind: no jump", 62, 1, 3, 0, 3, 0x100, 0x3C00, 1, 0x800, 4},
        {"60 nodes behind: jumps to 59 behind", 62, 1, 2, 0, 3, 0x100, 0x3C00, 3, 0x800, 4},
        // A speed past a halfword: its whole budget reaches the head, and the slowed speed 0x10000 still runs.
        {"a speed past a halfword walks to the head", 40, 0, 1, 0x10100, 40, 0x10000, 0, 40, 0xA00, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plant32(kBlock + kTrailHead, static_cast<u32>(c.head));
        Entry(0, 0x400, 0, c.head);
        Entry(1, c.speed, 0x77, c.cursor);
        Follower(static_cast<u32>(c.at));
        Step();
        EXPECT_EQ(EntryOf(1), (std::vector<s32>{c.newSpeed, c.distance, c.newCursor}));
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0], (std::vector<s32>{kX + 0x100 * c.movedTo, kY}));
        EXPECT_EQ(movers, std::vector<u32>{Rec(1, kFollower)});
        EXPECT_EQ(Peek16(Rec(1, kFollower) + 0x180), c.anim);
        EXPECT_EQ(Peek32(Rec(1, kFollower) + 0x17C), c.timer);
        EXPECT_EQ(Peek32(Rec(1, kFollower) + 0x14C), 0u);
        // Moving right turns one step from down toward right; standing keeps the facing.
        const u32 facing = c.movedTo != c.at ? 1 : 0;
        EXPECT_EQ(Peek8(Rec(1, kFollower) + 0x15A), facing);
        // (display object, animation as s16, facing as s8); no flag hook without flag bit 5.
        const bool applied = c.anim != 0x800 || facing != 0;
        ExpectCallsTo(Ov11ObjSetAnimation_routine,
                      std::vector<ArgList>(
                          applied, {Rec(1, kFollower) + 0x18C, static_cast<u32>(static_cast<s16>(c.anim)), facing}));
        ExpectCallsTo(EntityKind1SetFlags_routine, {});
    }

    // Far behind a leader faster than a halfword: the cap is the leader's whole speed, and the follower, past a
    // halfword too, speeds up toward it. Its node lies far ahead, so the budget ends the walk short of it.
    struct Far {
        s32 speed, leaderSpeed, newSpeed;
    } fars[] = {{0x10000, 0x10400, 0x10100}, {0x10400, 0x10400, 0x10400}, {0xFF00, 0x10400, 0x10000}};
    for (const Far& c : fars) {
        SCOPED_TRACE(testing::Message() << std::hex << c.speed << " behind " << c.leaderSpeed);
        Node(1, 0x30000, kX + 0x30000, kY);
        Plant32(kBlock + kTrailHead, 2);
        Entry(0, c.leaderSpeed, 0, 2);
        Entry(1, c.speed, 0x77, 1);
        Follower(0);
        Step();
        EXPECT_EQ(EntryOf(1), (std::vector<s32>{c.newSpeed, 0x30000 - c.speed, 1}));
        EXPECT_EQ(moves, (std::vector<std::vector<s32>>{{kX + c.speed, kY}}));
        EXPECT_EQ(movers, std::vector<u32>{Rec(1, kFollower)});
        EXPECT_EQ(Peek16(Rec(1, kFollower) + 0x180), 0xA00);
        Straight();
    }

    // The third in line keeps its spacing behind the second, whose distance is past a halfword: nine nodes
    // from the head is close enough, so it stays standing. It shows the idle animation already, with no
    // facing (-1) applied: nothing to re-apply.
    Plant32(kBlock + kTrailHead, 10);
    Entry(0, 0x400, 0, 10);
    Entry(1, 0x400, 0x10000, 5);
    Entry(2, 0, 0x77, 1);
    Follower(0);
    Put16(Rec(1, kFollower) + 0x150, 2);
    Put8(Rec(1, kFollower) + 0x15A, 0xFF);
    Put8(Rec(1, kFollower) + 0x175, 0xFF);
    Put16(Rec(1, kFollower) + 0x180, kIdleAnim);
    Step();
    EXPECT_EQ(EntryOf(2), (std::vector<s32>{0, 0x900, 1}));
    EXPECT_EQ(moves, (std::vector<std::vector<s32>>{{kX, kY}}));
    EXPECT_EQ(Peek8(Rec(1, kFollower) + 0x15A), 0xFFu);
    ExpectCallsTo(Ov11ObjSetAnimation_routine, {});
}

TEST_F(PartyLineTest, FollowerStepsThatEndEarly) {
    // No party position: only the move mode is cleared.
    Follower(0);
    Put16(Rec(1, kFollower) + 0x150, 0);
    Put16(Rec(1, kFollower) + 0x176, 0x100);
    Step();
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(Peek32(Rec(1, kFollower) + 0x14C), 0u);
    EXPECT_EQ(Peek16(Rec(1, kFollower) + 0x176), 0x100);

    // Entry not placed and an empty trail: nothing more.
    Follower(0);
    Plant32(kBlock + kTrailHead, ~0u);
    Entry(1, 0x300, 0x77, -1);
    Step();
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(EntryOf(1), (std::vector<s32>{0x300, 0x77, -1}));
    EXPECT_EQ(Peek16(Rec(1, kFollower) + 0x176), 0x300);
    EXPECT_EQ(Peek16(Rec(1, kFollower) + 0x178), 1);

    // Entry not placed with a trail: placed at the head, its speed and distance cleared as whole words.
    Entry(1, 0x5A5A0300, 0x5A5A0077, -1);
    Plant32(kBlock + kTrailHead, 5);
    Entry(0, 0, 0, 5);
    Step();
    EXPECT_EQ(EntryOf(1), (std::vector<s32>{0x100, 0x500, 5}));

    // A refused move keeps what the step wrote but turns and animates nothing.
    Follower(0, 0x2 | 0x20);
    Entry(1, 0, 0x77, 1);
    Plant32(kBlock + kTrailHead, 10);
    refuseMove = true;
    Step();
    EXPECT_EQ(EntryOf(1), (std::vector<s32>{0x100, 0x900, 1}));
    EXPECT_EQ(Peek8(Rec(1, kFollower) + 0x15A), 0);
    EXPECT_EQ(Calls(Ov11ObjSetAnimation_routine.address), 0u);
    EXPECT_EQ(Calls(EntityKind1SetFlags_routine.address), 0u);
    // Accepted, the flag hook runs.
    refuseMove = false;
    Step();
    ExpectCallsTo(EntityKind1SetFlags_routine, {{kFollower, 0x01000000}}); // (actor index, flags to set)

    // A head word out of the ring's range still ends the count of the distance.
    Follower(0);
    Entry(1, 0, 0, 1);
    Plant32(kBlock + kTrailHead, 64 + 10);
    Step();
    EXPECT_EQ(EntryOf(1)[1], 0x900);
}

TEST_F(PartyLineTest, LeaderTrailOverFrames) {
    RemoveRow(EntityKind1TrailReset_routine.address);
    Actor(1, 0, 0x2, 0x4800, 0x4800);
    Entry(0, 0x11, 0x22, 0x33);
    Entry(1, 0x11, 0x22, -1);
    Entry(2, 0x11, 0x22, -1);
    Frame();
    EXPECT_EQ(S32(kBlock + kTrailHead), 0);
    EXPECT_EQ(S32(kBlock + 0x28 + 4), 0x4800);
    for (u32 k = 0; k < 3; k++) EXPECT_EQ(EntryOf(k), (std::vector<s32>{0, 0, 0}));

    struct Move {
        s32 dx, dy, head, step, leaderSpeed;
    } frames[] = {{0x180, -0x40, 1, 0x180, 0x180},
                  {0, 0, 1, 0, 0},
                  {-0x20, 0x300, 2, 0x300, 0x300},
                  {-0x12345, 0x100, 3, 0x12345, 0x12345}}; // a step past a halfword, moving left
    s32 x = 0x4800, y = 0x4800;
    for (const Move& m : frames) {
        x += m.dx;
        y += m.dy;
        At(1, 0, x, y);
        Plant32(kBlock + 4, 0x99);
        Frame();
        EXPECT_EQ(S32(kBlock + kTrailHead), m.head);
        EXPECT_EQ(EntryOf(0)[0], m.leaderSpeed);
        EXPECT_EQ(EntryOf(0)[1], 0) << "the leader's distance is 0";
        const u32 node = kBlock + 0x28 + 12 * static_cast<u32>(m.step ? m.head : m.head + 1);
        EXPECT_EQ(std::vector<s32>({S32(node), S32(node + 4), S32(node + 8)}), std::vector<s32>({m.step, x, y}));
    }

    // Head 63 wraps to node 0.
    Plant32(kBlock + kTrailHead, 63);
    Node(63, 0x100, 0, 0);
    Frame();
    EXPECT_EQ(S32(kBlock + kTrailHead), 0);

    // The leader leaves the party, or its slot is freed: the trail empties, the nodes stay.
    for (int leave = 0; leave < 2; leave++) {
        SCOPED_TRACE(leave);
        Put16(Rec(1, kFollower) + 2, 0xFFFF);
        Entry(1, 0x200, 0x300, 7);
        if (leave == 0)
            Plant32(Rec(1, 0) + 0x128, 0);
        else
            Put16(Rec(1, 0) + 2, 0xFFFF);
        Frame();
        EXPECT_EQ(S32(kBlock + kTrailHead), -1);
        for (u32 k = 0; k < 3; k++) EXPECT_EQ(EntryOf(k), (std::vector<s32>{0, 0, -1}));
        EXPECT_EQ(S32(kBlock + 0x28 + 4), x) << "nodes untouched";
        // Followers then find nothing to walk on.
        Follower(0);
        Step();
        EXPECT_TRUE(moves.empty());
    }
}

TEST_F(PartyLineTest, FollowerSpeedChangesByOneStepAFrame) {
    // The leader walks right 3 pixels a frame; the follower starts where the leader started.
    Actor(1, 0, 0x2, kX, kY);
    Frame();
    Follower(0);
    s32 last = 0;
    for (u32 frame = 0; frame < 120; frame++) {
        SCOPED_TRACE(frame);
        if (frame < 100) At(1, 0, CentreOf(0)[0] + 0x300, kY);
        Frame();
        const s32 speed = EntryOf(1)[0];
        EXPECT_LE(std::abs(speed - last), 0x100);
        last = speed;
        EXPECT_LE(CentreOf(kFollower)[0], CentreOf(0)[0]) << "never ahead of the leader";
    }
    EXPECT_EQ(last, 0) << "stopped behind the leader";
    EXPECT_GT(CentreOf(kFollower)[0], kX + 0x300 * 80) << "and followed it";
}

TEST_F(PartyLineTest, TrailReset) {
    RemoveRow(EntityKind1TrailReset_routine.address);
    Plant32(kBlock + kTrailHead, 12);
    PlantDistinct(kBlock, 36, 7); // the three party entries, every byte non-zero
    // The head and the three party entries (the last one too); the ring's nodes stay.
    std::vector<ChangedBytes> want = {At32(kBlock + kTrailHead, ~0u)};
    for (u32 k = 0; k < 3; k++)
        want = want + std::vector<ChangedBytes>{ZerosAt(kBlock + 12 * k, 8), At32(kBlock + 12 * k + 8, ~0u)};
    CallChanging(EntityKind1TrailReset_routine, {}, want);
}

} // namespace
} // namespace update_test
