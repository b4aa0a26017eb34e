// The per-frame update of the three actor managers: every active actor runs
// its script context; an actor whose script ended is freed, one held by its
// script waits. Kind-1 actors left to themselves take the player's input step
// or walk the party line behind the leader, whose trail is recorded after
// the loop (and emptied by the trail reset); every actor then re-applies a
// changed animation.
#include "game/overlays/ov11/actors/actor_records/actor_layout.h"

using namespace ov11;

namespace {
constexpr u32 kUpdate1Pool = 0x022FBA18, kSpacingPool = 0x022FBA20, kIdleAnimPool = 0x022FBA24,
              kTrailResetPool = 0x022FBA64, kUpdate2Pool = 0x022FD50C, kUpdate3Pool = 0x022FE8C8;
using namespace fen::regs;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
constexpr u32 kScriptEnded = 6;
constexpr u32 kNone = ~0u;

// EntityKind1Update's stack frame.
constexpr u32 kOutArg0 = 0x00, kOutArg1 = 0x04, kMotion = 0x08, kDirection = 0x0C, kParam = 0x10, kTarget = 0x14,
              kVec = 0x1C, kStart = 0x24, kBudget = 0x2C, kDx = 0x30, kDy = 0x34, kFrameSize = 0x38;

constexpr u32 kStepUnit = 0x100, kFollowSpan = 0x1800, kWalkAnim = 0x800, kRunAnim = 0xA00, kRunSpeed = 0x200;
constexpr u32 kLagLimit = 60, kLagJump = 5;
constexpr u32 kFlagHook = 0x20, kHookBit = 0x01000000;
constexpr u32 kWalkTimer = 4;

#define OV11_CALL(callee, nth) OV11_HELPER_CALL_NTH(callee, nth)

inline s32 S(u32 v) { return static_cast<s32>(v); }
// The centre of a kind-1 record's box.
inline u32 CentreX(u32* r, u32 rec) {
    return fen::Ld32(r, rec + kActorKind1.box) + fen::Ld32(r, rec + kActorKind1.halfSize);
}
inline u32 CentreY(u32* r, u32 rec) {
    return fen::Ld32(r, rec + kActorKind1.box + 4) + fen::Ld32(r, rec + kActorKind1.halfSize + 4);
}
inline u32 Block(u32* r) { return fen::Ld32(r, r[4]); }
inline u32 Node(u32 block, u32 i) { return block + kTrailRing + i * kTrailNodeSize; }
inline void MarkHeld(u32* r, u32 rec) {
    fen::St8(r, rec + kA1AreaCheckHeld, 1);
    fen::St8(r, rec + kA1ControlSuspended, 1);
}
// abs(v) <= t, with the ARM's abs (the most negative word stays negative).
inline bool Within(u32 v, u32 t) { return S(S(v) < 0 ? 0u - v : v) <= S(t); }

// ---- input-controlled step (r5 = slot, r6 = record) ----

fen::Flow ClearPending(fen::Frame& f, u32* r, int nth) {
    FEN_CYCLES(2);
    r[0] = r[6] + kA1Control;
    switch (nth) {
    case 1: OV11_CALL(ControlBlockClearPending, 2); break;
    case 2: OV11_CALL(ControlBlockClearPending, 3); break;
    case 3: OV11_CALL(ControlBlockClearPending, 4); break;
    case 4: OV11_CALL(ControlBlockClearPending, 5); break;
    case 5: OV11_CALL(ControlBlockClearPending, 6); break;
    default: OV11_CALL(ControlBlockClearPending, 7); break;
    }
    return fen::Flow::Next;
}

// EntityKind1ApplyMotion(record, mode, direction, store flag; parameter on the stack).
fen::Flow Apply(fen::Frame& f, u32* r, u32 mode, u32 direction, u32 store, u32 param, int nth) {
    FEN_CYCLES(5);
    fen::OutArg(r, 0, param);
    r[0] = r[6];
    r[1] = mode;
    r[2] = direction;
    r[3] = store;
    switch (nth) {
    case 1: OV11_CALL(EntityKind1ApplyMotion, 1); break;
    case 2: OV11_CALL(EntityKind1ApplyMotion, 2); break;
    case 3: OV11_CALL(EntityKind1ApplyMotion, 3); break;
    case 4: OV11_CALL(EntityKind1ApplyMotion, 4); break;
    default: OV11_CALL(EntityKind1ApplyMotion, 5); break;
    }
    return fen::Flow::Next;
}

// r0 = the direction of the vector at kVec.
fen::Flow Direction(fen::Frame& f, u32* r, int nth) {
    FEN_CYCLES(2);
    r[0] = fen::Sp(r, kVec);
    switch (nth) {
    case 1: OV11_CALL(DirFromDelta8, 1); break;
    case 2: OV11_CALL(DirFromDelta8, 2); break;
    case 3: OV11_CALL(DirFromDelta8, 3); break;
    default: OV11_CALL(DirFromDelta8, 4); break;
    }
    return fen::Flow::Next;
}

fen::Flow InputStep(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    fen::St32(r, fen::Sp(r, kMotion), 0);
    fen::St8(r, fen::Sp(r, kDirection), 0xFF);
    fen::St32(r, fen::Sp(r, kParam), 0);
    OV11_CALL(EntityKind1Slot0ControlIs1, 1);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        MarkHeld(r, r[6]);
    } else if (fen::Ld8(r, r[6] + kA1ControlSuspended) != 0) {
        OV11_CALL(InputResetAllKeepHold, 1);
        r[0] = r[6] + kA1Control;
        OV11_CALL(ControlBlockClearPending, 1);
        FEN_CYCLES(2);
        fen::St8(r, r[6] + kA1ControlSuspended, 0);
    }
    FEN_CYCLES(10);
    fen::St16(r, Block(r) + kA1CurrentIndex, r[5]);
    fen::St32(r, Block(r) + kA1CurrentRecord, r[6]);
    fen::OutArg(r, 0, fen::Sp(r, kTarget));
    fen::OutArg(r, 1, fen::Ld32(r, r[6] + kActorKind1.flags));
    r[0] = r[6] + kA1Control;
    r[1] = fen::Sp(r, kMotion);
    r[2] = fen::Sp(r, kDirection);
    r[3] = fen::Sp(r, kParam);
    OV11_CALL(ControlInputPoll, 1);
    FEN_CYCLES(12);
    r[7] = r[0] > 8 ? 0 : r[0];
    fen::St32(r, fen::Sp(r, kVec), fen::Ld32(r, fen::Sp(r, kTarget)) - fen::DivPow2(CentreX(r, r[6]), 8));
    fen::St32(r, fen::Sp(r, kVec) + 4, fen::Ld32(r, fen::Sp(r, kTarget) + 4) + 8 - fen::DivPow2(CentreY(r, r[6]), 8));
    r[8] = fen::Ld32(r, fen::Sp(r, kMotion));
    const u32 vx = fen::Ld32(r, fen::Sp(r, kVec)), vy = fen::Ld32(r, fen::Sp(r, kVec) + 4);
    switch (r[7]) {
    case 1: {
        const bool stillMode = r[8] == 0 || r[8] == 3 || r[8] == 4 || r[8] == 5;
        if (!stillMode || fen::LdS8(r, fen::Sp(r, kDirection)) != kNone) {
            FEN_DO(ClearPending(f, r, 1));
        }
        return Apply(f, r, fen::Ld32(r, fen::Sp(r, kMotion)), fen::LdS8(r, fen::Sp(r, kDirection)), 1,
                     fen::Ld32(r, fen::Sp(r, kParam)), 1);
    }
    case 2:
        FEN_DO(Direction(f, r, 1));
        r[9] = r[0];
        FEN_DO(ClearPending(f, r, 2));
        return Apply(f, r, fen::Ld32(r, fen::Sp(r, kMotion)), r[9], 1, 0, 2);
    case 3: {
        const u32 mm = fen::Ld32(r, r[6] + kA1MoveMode);
        const u32 t = mm >= 3 && mm <= 5 ? 4 : 12;
        if (Within(vx, t) && Within(vy, t)) {
            fen::St32(r, r[6] + kA1MoveMode, 0);
            return ClearPending(f, r, 3);
        }
        FEN_DO(Direction(f, r, 2));
        if (r[0] != kNone) {
            const u32 m = fen::Ld32(r, fen::Sp(r, kMotion));
            if (m >= 12 && m <= 14) {
                FEN_DO(Apply(f, r, m - 9, r[0], 1, 0, 3));
            } else {
                fen::St32(r, r[6] + kA1MoveMode, 0);
            }
        }
        return ClearPending(f, r, 4);
    }
    case 4: {
        if (Within(vx, 2) && Within(vy, 2)) {
            fen::St32(r, r[6] + kA1MoveMode, 0);
            return ClearPending(f, r, 5);
        }
        FEN_DO(Direction(f, r, 3));
        if (r[0] == kNone) return fen::Flow::Next;
        const u32 m = fen::Ld32(r, fen::Sp(r, kMotion));
        if (m >= 15 && m <= 17) return Apply(f, r, m - 9, r[0], fen::Ld32(r, fen::Sp(r, kParam)) != 0 ? 1 : 0, 0, 4);
        fen::St32(r, r[6] + kA1MoveMode, 0);
        return fen::Flow::Next;
    }
    case 6:
    case 8:
        FEN_DO(ClearPending(f, r, 6));
        return Apply(f, r, fen::Ld32(r, fen::Sp(r, kMotion)), fen::LdS8(r, fen::Sp(r, kDirection)), 1,
                     fen::Ld32(r, fen::Sp(r, kParam)), 5);
    default: return fen::Flow::Next;
    }
}

// ---- party line: the follower step (r5 = slot, r6 = record) ----

// r0 = max(abs(a), abs(b)) through the C library's abs.
fen::Flow MaxAbs(fen::Frame& f, u32* r, u32 a, u32 b, int nth) {
    FEN_CYCLES(3);
    fen::St32(r, fen::Sp(r, kDy), b);
    r[0] = a;
    if (nth == 1)
        OV11_CALL(IntAbs, 1);
    else if (nth == 2)
        OV11_CALL(IntAbs, 3);
    else
        OV11_CALL(IntAbs, 5);
    FEN_CYCLES(2);
    r[9] = r[0];
    r[0] = fen::Ld32(r, fen::Sp(r, kDy));
    if (nth == 1)
        OV11_CALL(IntAbs, 2);
    else if (nth == 2)
        OV11_CALL(IntAbs, 4);
    else
        OV11_CALL(IntAbs, 6);
    FEN_CYCLES(2);
    if (S(r[9]) > S(r[0])) r[0] = r[9];
    return fen::Flow::Next;
}

// Walks P (at kVec) along the trail from the entry's cursor with a budget of
// its speed (r7 = the entry, r10 = the block).
fen::Flow Walk(fen::Frame& f, u32* r) {
    fen::St32(r, fen::Sp(r, kBudget), fen::Ld32(r, r[7] + kPartySpeed));
    for (;;) {
        FEN_CYCLES(14);
        const u32 node = Node(r[10], fen::Ld32(r, r[7] + kPartyCursor));
        const u32 b = fen::Ld32(r, fen::Sp(r, kBudget));
        const u32 dx = fen::Ld32(r, node + kTrailX) - fen::Ld32(r, fen::Sp(r, kVec));
        const u32 dy = fen::Ld32(r, node + kTrailY) - fen::Ld32(r, fen::Sp(r, kVec) + 4);
        bool stop = false;
        for (u32 axis = 0; axis < 8; axis += 4) {
            const u32 d = axis == 0 ? dx : dy;
            const u32 p = fen::Sp(r, kVec) + axis;
            if (S(d) > S(b)) {
                fen::St32(r, p, fen::Ld32(r, p) + b);
                stop = true;
            } else if (S(d) < S(0u - b)) {
                fen::St32(r, p, fen::Ld32(r, p) - b);
                stop = true;
            } else {
                fen::St32(r, p, fen::Ld32(r, node + kTrailX + axis));
            }
        }
        if (stop) return fen::Flow::Next;
        FEN_DO(MaxAbs(f, r, dx, dy, 1));
        FEN_CYCLES(6);
        const u32 left = fen::Ld32(r, fen::Sp(r, kBudget)) - r[0];
        fen::St32(r, fen::Sp(r, kBudget), left);
        if (S(left) <= 0) return fen::Flow::Next;
        const u32 cursor = fen::Ld32(r, r[7] + kPartyCursor);
        if (cursor == fen::Ld32(r, r[10] + kTrailHead)) return fen::Flow::Next;
        fen::St32(r, r[7] + kPartyCursor, (cursor + 1) & (kTrailNodes - 1));
    }
}

fen::Flow FollowerStep(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    fen::St32(r, r[6] + kA1MoveMode, 0);
    r[8] = fen::LdS16(r, r[6] + kA1FollowerIndex);
    if (r[8] == 0) return fen::Flow::Next;
    FEN_CYCLES(12);
    fen::St16(r, r[6] + kA1AnimVariant, 0x300);
    fen::St16(r, r[6] + kA1AnimMode, 1);
    fen::St32(r, fen::Sp(r, kVec), CentreX(r, r[6]));
    fen::St32(r, fen::Sp(r, kVec) + 4, CentreY(r, r[6]));
    fen::St32(r, fen::Sp(r, kStart), CentreX(r, r[6]));
    fen::St32(r, fen::Sp(r, kStart) + 4, CentreY(r, r[6]));
    r[10] = Block(r);
    r[7] = r[10] + r[8] * kPartyEntrySize;
    if (S(fen::Ld32(r, r[7] + kPartyCursor)) < 0) {
        if (S(fen::Ld32(r, r[10] + kTrailHead)) < 0) return fen::Flow::Next;
        fen::St32(r, r[7] + kPartySpeed, 0);
        fen::St32(r, r[7] + kPartyDistance, 0);
        fen::St32(r, r[7] + kPartyCursor, fen::Ld32(r, r[10] + kTrailHead));
    }
    FEN_DO(Walk(f, r));

    // The distance left to the head: the steps after the cursor, plus the way to the cursor's node.
    FEN_CYCLES(8);
    // The ring index of the head bounds the walk even if the head word is not one.
    r[11] = 0;
    {
        const u32 head = fen::Ld32(r, r[10] + kTrailHead) & (kTrailNodes - 1);
        for (u32 i = fen::Ld32(r, r[7] + kPartyCursor); i != fen::Ld32(r, r[10] + kTrailHead);) {
            FEN_CYCLES(5);
            i = (i + 1) & (kTrailNodes - 1);
            if (i == head) break;
            r[11] += fen::Ld32(r, Node(r[10], i) + kTrailStep);
        }
    }
    {
        const u32 node = Node(r[10], fen::Ld32(r, r[7] + kPartyCursor));
        FEN_DO(MaxAbs(f, r, fen::Ld32(r, node + kTrailX) - fen::Ld32(r, fen::Sp(r, kVec)),
                      fen::Ld32(r, node + kTrailY) - fen::Ld32(r, fen::Sp(r, kVec) + 4), 2));
    }
    FEN_CYCLES(16);
    const u32 d = r[0] + r[11];
    fen::St32(r, r[7] + kPartyDistance, d);
    const u32 ahead = r[7] - kPartyEntrySize;
    const u32 limit = fen::Ld32(r, ahead + kPartyDistance) + fen::Ld32(r, fen::Ld32(r, kSpacingPool) + r[8] * 4);
    const u32 speed = fen::Ld32(r, r[7] + kPartySpeed);
    if (S(d) <= S(limit)) {
        if (S(speed) > 0) fen::St32(r, r[7] + kPartySpeed, speed - kStepUnit);
    } else if (S(d) <= S(r[8] * kFollowSpan)) {
        if (S(speed) < S(kStepUnit)) fen::St32(r, r[7] + kPartySpeed, speed + kStepUnit);
    } else {
        const u32 cap =
            S(fen::Ld32(r, ahead + kPartySpeed)) > S(kStepUnit) ? fen::Ld32(r, ahead + kPartySpeed) : kStepUnit;
        if (S(speed) < S(cap)) fen::St32(r, r[7] + kPartySpeed, speed + kStepUnit);
    }
    const u32 head = fen::Ld32(r, r[10] + kTrailHead);
    if (((head - fen::Ld32(r, r[7] + kPartyCursor) + kTrailNodes) & (kTrailNodes - 1)) >= kLagLimit) {
        FEN_CYCLES(6);
        const u32 cursor = (head + kLagJump) & (kTrailNodes - 1);
        fen::St32(r, r[7] + kPartyCursor, cursor);
        fen::St32(r, fen::Sp(r, kVec), fen::Ld32(r, Node(r[10], cursor) + kTrailX));
        fen::St32(r, fen::Sp(r, kVec) + 4, fen::Ld32(r, Node(r[10], cursor) + kTrailY));
    }
    r[0] = r[6];
    r[1] = fen::Sp(r, kVec);
    OV11_CALL(EntityKind1MoveTo, 1);
    FEN_CYCLES(8);
    if (r[0] != 0) return fen::Flow::Next;
    fen::St32(r, fen::Sp(r, kVec), fen::Ld32(r, fen::Sp(r, kVec)) - fen::Ld32(r, fen::Sp(r, kStart)));
    fen::St32(r, fen::Sp(r, kVec) + 4, fen::Ld32(r, fen::Sp(r, kVec) + 4) - fen::Ld32(r, fen::Sp(r, kStart) + 4));
    r[0] = fen::Sp(r, kVec);
    OV11_CALL(DirFromDelta8, 4);
    r[1] = r[0];
    r[0] = fen::LdS8(r, r[6] + kActorKind1.facing);
    OV11_CALL(DirStepToward, 1);
    FEN_CYCLES(10);
    fen::St8(r, r[6] + kActorKind1.facing, r[0]);
    if (S(fen::Ld32(r, r[7] + kPartySpeed)) > 0) {
        fen::St32(r, r[6] + kA1AnimTimer, kWalkTimer);
        r[9] = S(fen::Ld32(r, r[7] + kPartySpeed)) <= S(kRunSpeed) ? kWalkAnim : kRunAnim;
    } else {
        fen::St32(r, r[6] + kA1AnimTimer, 0);
        r[9] = fen::LdS16(r, kIdleAnimPool);
    }
    if (fen::Ld32(r, r[6] + kActorKind1.flags) & kFlagHook) {
        r[0] = fen::Ld16(r, r[6] + kActorKind1.index);
        r[1] = kHookBit;
        OV11_CALL(EntityKind1SetFlags, 1);
    }
    FEN_CYCLES(8);
    if (fen::Ld8(r, r[6] + kActorKind1.animChanged) != 0 || fen::LdS16(r, r[6] + kActorKind1.anim) != r[9] ||
        fen::LdS8(r, r[6] + kA1AppliedFacing) != fen::LdS8(r, r[6] + kActorKind1.facing)) {
        fen::St8(r, r[6] + kActorKind1.animChanged, 0);
        fen::St8(r, r[6] + kA1AppliedFacing, fen::Ld8(r, r[6] + kActorKind1.facing));
        fen::St16(r, r[6] + kActorKind1.anim, r[9]);
        r[0] = r[6] + kActorKind1.sprite;
        r[1] = fen::LdS16(r, r[6] + kActorKind1.anim);
        r[2] = fen::LdS8(r, r[6] + kA1AppliedFacing);
        OV11_CALL(Ov11ObjSetAnimation, 1);
    }
    return fen::Flow::Next;
}

// ---- the leader's trail, after the actor loop ----

fen::Flow RecordTrail(fen::Frame& f, u32* r) {
    FEN_CYCLES(8);
    r[10] = Block(r);
    fen::St32(r, r[10] + kPartySpeed, 0);
    fen::St32(r, r[10] + kPartyDistance, 0);
    r[6] = fen::Ld32(r, r[4] + 4);
    if (fen::LdS16(r, r[6] + kActorKind1.id) == kNone || (fen::Ld32(r, r[6] + kActorKind1.flags) & kFlagParty) == 0) {
        OV11_CALL(EntityKind1TrailReset, 1);
        return fen::Flow::Next;
    }
    FEN_CYCLES(6);
    if (S(fen::Ld32(r, r[10] + kTrailHead)) < 0) {
        FEN_CYCLES(16);
        fen::St32(r, r[10] + kTrailHead, 0);
        fen::St32(r, Node(r[10], 0) + kTrailStep, 0);
        fen::St32(r, Node(r[10], 0) + kTrailX, CentreX(r, r[6]));
        fen::St32(r, Node(r[10], 0) + kTrailY, CentreY(r, r[6]));
        for (u32 k = 0; k < kPartyEntries; k++) {
            fen::St32(r, r[10] + k * kPartyEntrySize + kPartySpeed, 0);
            fen::St32(r, r[10] + k * kPartyEntrySize + kPartyDistance, 0);
            fen::St32(r, r[10] + k * kPartyEntrySize + kPartyCursor, 0);
        }
        return fen::Flow::Next;
    }
    const u32 headNode = Node(r[10], fen::Ld32(r, r[10] + kTrailHead));
    FEN_DO(MaxAbs(f, r, CentreX(r, r[6]) - fen::Ld32(r, headNode + kTrailX),
                  CentreY(r, r[6]) - fen::Ld32(r, headNode + kTrailY), 3));
    FEN_CYCLES(12);
    const u32 h = (fen::Ld32(r, r[10] + kTrailHead) + 1) & (kTrailNodes - 1);
    fen::St32(r, Node(r[10], h) + kTrailStep, r[0]);
    fen::St32(r, Node(r[10], h) + kTrailX, CentreX(r, r[6]));
    fen::St32(r, Node(r[10], h) + kTrailY, CentreY(r, r[6]));
    if (S(r[0]) > 0) {
        fen::St32(r, r[10] + kTrailHead, h);
        fen::St32(r, r[10] + kPartySpeed, r[0]);
    }
    return fen::Flow::Next;
}

// Re-applies a changed animation (kind 1 with its facing, kinds 2 and 3 with 0).
template <int K>
fen::Flow AnimationRefresh(fen::Frame& f, u32* r) {
    constexpr ActorKind A = ActorKindOf(K);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[6] + A.animChanged) == 0) return fen::Flow::Next;
    FEN_CYCLES(6);
    fen::St8(r, r[6] + A.animChanged, 0);
    r[0] = r[6] + A.sprite;
    r[1] = fen::LdS16(r, r[6] + A.anim);
    if constexpr (K == 1) {
        fen::St8(r, r[6] + kA1AppliedFacing, fen::Ld8(r, r[6] + A.facing));
        r[2] = fen::LdS8(r, r[6] + kA1AppliedFacing);
        OV11_CALL(Ov11ObjSetAnimation, 2);
    } else {
        r[2] = 0;
        OV11_CALL(Ov11ObjSetAnimation, 1);
    }
    return fen::Flow::Next;
}

// Kinds 2 and 3: scripts and the animation refresh (r4 = table, r5 = slot, r6 = record).
template <int K>
fen::Flow UpdateBody(fen::Frame& f, u32* r, u32 pool) {
    constexpr ActorKind A = ActorKindOf(K);
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, pool));
    for (r[5] = 0; static_cast<s32>(static_cast<s16>(r[5])) < static_cast<s32>(A.slots); r[5] = (r[5] + 1) & 0xFFFF) {
        FEN_CYCLES(6);
        r[6] = r[4] + r[5] * A.size;
        if (fen::LdS16(r, r[6] + A.id) == kNone || fen::Ld8(r, r[6] + A.active) == 0) continue;
        r[0] = r[6] + A.script;
        FEN_CALL(ScriptContextRun);
        FEN_CYCLES(2);
        if (r[0] == kScriptEnded) {
            r[0] = r[5];
            if constexpr (K == 2)
                FEN_CALL(EntityKind2FreeSlot);
            else
                FEN_CALL(EntityKind3FreeSlot);
            continue;
        }
        FEN_DO(AnimationRefresh<K>(f, r));
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
} // namespace

// Runs every kind-1 actor for one frame, then records the leader's trail
// (r4 = the global, r5 = slot, r6 = record).
FEN_FUNC(EntityKind1Update) {
    constexpr ActorKind A = kActorKind1;
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrameSize;
    r[4] = fen::Ld32(r, kUpdate1Pool);
    fen::St16(r, Block(r) + kA1CurrentIndex, kNoId);
    fen::St32(r, Block(r) + kA1CurrentRecord, 0);
    for (r[5] = 0; r[5] < A.slots; r[5]++) {
        FEN_CYCLES(6);
        r[6] = fen::Ld32(r, r[4] + 4) + r[5] * A.size;
        if (fen::LdS16(r, r[6] + A.id) == kNone || fen::Ld8(r, r[6] + A.active) == 0) continue;
        r[0] = r[6] + A.script;
        FEN_CALL(ScriptContextRun);
        FEN_CYCLES(4);
        if (r[0] != 0) {
            MarkHeld(r, r[6]);
            fen::St32(r, r[6] + kA1MoveMode, 0);
            if (r[0] == kScriptEnded) {
                r[0] = r[5];
                FEN_CALL(EntityKind1FreeSlot);
                continue;
            }
        } else if (fen::LdS16(r, r[6] + A.layer) == kNone) {
            MarkHeld(r, r[6]);
            fen::St32(r, r[6] + kA1MoveMode, 0);
        } else if (fen::Ld32(r, r[6] + A.flags) & kFlagInput) {
            FEN_DO(InputStep(f, r));
        } else if (fen::Ld32(r, r[6] + A.flags) & kFlagParty) {
            FEN_DO(FollowerStep(f, r));
        }
        FEN_DO(AnimationRefresh<1>(f, r));
    }
    FEN_DO(RecordTrail(f, r));
    r[fen::SP] += kFrameSize;
    FEN_POP_RETURN(kSaved);
}

// Empties the leader's trail and unplaces the three party entries; the nodes stay.
FEN_FUNC(EntityKind1TrailReset) {
    FEN_CYCLES(14);
    const u32 block = fen::Ld32(r, fen::Ld32(r, kTrailResetPool));
    fen::St32(r, block + kTrailHead, kNone);
    for (u32 k = 0; k < kPartyEntries; k++) {
        fen::St32(r, block + k * kPartyEntrySize + kPartySpeed, 0);
        fen::St32(r, block + k * kPartyEntrySize + kPartyDistance, 0);
        fen::St32(r, block + k * kPartyEntrySize + kPartyCursor, kNone);
    }
    FEN_RETURN_LR();
}

// Runs every kind-2 actor's script for one frame.
FEN_FUNC(EntityKind2Update) { return UpdateBody<2>(f, r, kUpdate2Pool); }

// Runs every kind-3 actor's script for one frame.
FEN_FUNC(EntityKind3Update) { return UpdateBody<3>(f, r, kUpdate3Pool); }

#undef OV11_CALL
