// The wait dispatcher of state 3: walks, glides and steps of a script's owner
// segment by segment, level changes, frame waits, scripts started on other
// actors once they are free, the views' glides, polled services and turns;
// and the start record built from a script reference inside an instruction.
#include "game/overlays/ov11/script_machine/script_waits/waits_layout.h"

using namespace ov11;

namespace {
constexpr u32 kScenePointPool = 0x022E38E0, kBoxSizePool = 0x022E38E8;
constexpr u32 kScenePoint = 0x1C; // x, y of the scene record
constexpr u32 kRefByEntry = 0x72, kRefByTable = 0x73, kClassShared = 3;
constexpr u32 kTurnStepFacingActor = 10, kFullFade = 256;
// ScriptDispatchB's frame: outgoing stack words, then its pairs and buffers.
constexpr u32 kP = 0x08, kD = 0x10, kQ = 0x18, kT = 0x20, kX = 0x28, kOld = 0x30, kFacing = 0x38, kLevelA = 0x3C,
              kLevelB = 0x40, kFlags = 0x44, kRecord = 0x64, kFrame = 0x80;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8;

// The served opcode groups.
enum Group {
    kNotServed,
    kStepping,
    kGliding,
    kWalk,
    kLevel,
    kObjectStep,
    kImmediate,
    kFrameWait,
    kOtherActor,
    kView,
    kViewWait,
    kPolled,
    kTurn,
    kRotate,
    kFaceWhileWaiting
};

bool In(u32 o, std::initializer_list<u32> list) {
    for (u32 v : list)
        if (v == o) return true;
    return false;
}

Group GroupOf(u32 o) {
    if ((o >= 191 && o <= 198) || (o >= 287 && o <= 294)) return kStepping;
    if ((o >= 175 && o <= 188) || (o >= 272 && o <= 280) || In(o, {282, 284, 285})) return kGliding;
    if (o == 189 || o == 200) return kWalk;
    if (o == 190 || o == 286) return kLevel;
    if (o == 199) return kObjectStep;
    if (In(o, {57, 58, 59, 62, 63, 64, 66, 67, 68, 69, 77, 78, 79, 82, 83, 84, 86, 87, 88, 89})) return kImmediate;
    if (In(o, {300, 301, 304, 305, 306, 307, 309, 310, 343, 363})) return kFrameWait;
    if (In(o, {137, 201, 203})) return kOtherActor;
    if (In(o, {60, 61, 70, 71, 80, 81, 90, 91})) return kView;
    if (o == 361 || o == 362) return kViewWait;
    if (In(o, {215, 216, 217, 218, 219, 220, 222, 223, 224, 225, 228, 229, 230, 232, 234, 237, 238,
               239, 243, 344, 345, 346, 347, 348, 349, 350, 351, 355, 360, 364, 365, 366, 367}))
        return kPolled;
    if (o >= 332 && o <= 336) return kTurn;
    if (o == 337) return kRotate;
    if (o == 205 || o == 206) return kFaceWhileWaiting;
    return kNotServed;
}

// Where a movement segment ends.
enum Target { kAbsolute, kActor, kActorLimit, kActorGlide, kTile, kTileLimit, kRelative, kRandom, kNoTarget };

Target SteppingTarget(u32 o) {
    if (o == 191 || o == 287) return kAbsolute;
    if (o == 192 || o == 288) return kActor;
    if (o == 193 || o == 289) return kActorLimit;
    if (In(o, {194, 195, 290, 291})) return kTile;
    if (o == 196 || o == 292) return kTileLimit;
    return kRelative;
}

Target GlidingTarget(u32 o) {
    if (In(o, {175, 182, 272, 279})) return kAbsolute;
    if (In(o, {176, 183, 273, 280})) return kActorGlide;
    if (In(o, {177, 178, 185, 274, 275, 282})) return kTile;
    if (In(o, {179, 180, 187, 276, 277, 284})) return kRelative;
    if (In(o, {181, 188, 278, 285})) return kRandom;
    return kNoTarget; // 184, 186
}

inline s32 S(u32 v) { return static_cast<s32>(v); }
inline s32 Half(u32* r, u32 address) { return static_cast<s32>(fen::LdS16(r, address)); }
inline s32 Byte(u32* r, u32 address) { return static_cast<s32>(fen::LdS8(r, address)); }
inline void AddHalf(u32* r, u32 address, u32 delta) { fen::St16(r, address, fen::Ld16(r, address) + delta); }

// Sets the running frame back to 2 and lets the run go on.
inline void Complete(u32* r) {
    fen::St16(r, r[4] + kRunState, kStateRunning);
    r[0] = 1;
}
// The segment is over: the next call sets up the next one at once.
inline void EndSegment(u32* r) {
    fen::St16(r, r[4] + kWMoveActive, 0);
    AddHalf(r, r[4] + kWPassFlag, 1);
    r[0] = 1;
}
// A segment is set up: its first step follows at once.
inline void StartSegment(u32* r) {
    fen::St16(r, r[4] + kWPassFlag, 0);
    fen::St16(r, r[4] + kWMoveActive, 1);
    r[0] = 1;
}
// The frame-count test that ends walks and frame waits.
inline void CountDown(u32* r) {
    const s32 n = Half(r, r[4] + kWWaitFrames);
    if (n > 0) {
        fen::St16(r, r[4] + kWWaitFrames, static_cast<u32>(n - 1));
        r[0] = 0;
    } else {
        Complete(r);
    }
}

// The delay between two turns: counted down while it lasts (r0 = 0, wait).
inline bool Delaying(u32* r) {
    FEN_CYCLES(3);
    if (Half(r, r[4] + kWWaitFrames) <= 0) return false;
    AddHalf(r, r[4] + kWWaitFrames, 0xFFFF);
    r[0] = 0;
    return true;
}

// The next operand word at the cursor, which moves on.
inline u32 Take(u32* r, u32 ctx) {
    const u32 at = fen::Ld32(r, ctx + kWOperandAddr);
    fen::St32(r, ctx + kWOperandAddr, at + 2);
    return fen::Ld16(r, at);
}
inline void Taken(u32* r, u32 ctx, u32 n) { AddHalf(r, ctx + kWOperandCount, 0u - n); }
// Operand k of the waiting instruction.
inline u32 Operand(u32* r, u32 ctx, u32 k) { return fen::Ld16(r, fen::Ld32(r, ctx + kWInsnAddr) + 2 * k); }

// Calls the owner's callback at `slot` with r0 = the owner (r1, r2 as set).
fen::Flow Owner(fen::Frame& f, u32* r, u32 slot, u32 nth) {
    r[0] = fen::Ld32(r, r[4] + kCtxOwner);
    r[12] = fen::Ld32(r, fen::Ld32(r, r[4] + kCtxOwnerKind) + slot);
    OV11_HELPER_CALL_ADDRESS_NTH(r[12], nth);
    return fen::Flow::Next;
}
#define OWNER(slot, nth) FEN_DO(Owner(f, r, (slot), (nth)))
#define CALL(callee, nth) OV11_HELPER_CALL_NTH(callee, nth)

// r0 = the operand word r0 as a whole number.
fen::Flow Int(fen::Frame& f, u32* r) {
    CALL(ScriptOperandDecode, 1);
    return fen::Flow::Next;
}
#define INT(word)  \
    r[0] = (word); \
    FEN_DO(Int(f, r))

// Turns the owner to the facing in r0: ownerByteArg and the owner's own facing.
fen::Flow TurnOwner(fen::Frame& f, u32* r, bool touch) {
    fen::St8(r, r[4] + kWOwnerByteArg, r[0]);
    r[1] = r[0];
    OWNER(kKindSetFacingFn, 1);
    if (touch) {
        r[1] = kTouchStep;
        OWNER(kKindTouchFn, 2);
    }
    return fen::Flow::Next;
}

// Takes the current segment's target into moveTarget.
fen::Flow TakeTarget(fen::Frame& f, u32* r, Target target) {
    const u32 ctx = r[4];
    FEN_CYCLES(4);
    switch (target) {
    case kAbsolute:
    case kRelative:
        for (u32 axis = 0; axis < 8; axis += 4) {
            r[0] = Take(r, ctx);
            CALL(ScriptOperandDecodeFixed, 1);
            FEN_CYCLES(3);
            if (target == kRelative) r[0] += fen::Ld32(r, ctx + kWMoveStart + axis);
            fen::St32(r, ctx + kWMoveTarget + axis, r[0]);
        }
        Taken(r, ctx, 2);
        break;
    case kActor:
    case kActorLimit:
    case kActorGlide:
        r[6] = Take(r, ctx);
        if (target != kActorGlide) Taken(r, ctx, target == kActorLimit ? 2 : 1);
        INT(r[6]);
        CALL(EntityKind1FindSlot, 1);
        FEN_CYCLES(3);
        if (S(r[0]) < 0) {
            fen::St16(r, ctx + kRunState, kStateRunning); // no such actor: the instruction ends
            break;
        }
        r[1] = ctx + kWMoveTarget;
        CALL(EntityKind1Centre, 1);
        FEN_CYCLES(3);
        if (target == kActorGlide) Taken(r, ctx, 1);
        if (target == kActorLimit) {
            INT(Take(r, ctx));
            fen::St16(r, ctx + kWWaitFrames, r[0]);
        }
        break;
    case kTile:
    case kTileLimit:
        fen::St32(r, ctx + kWMoveTarget, fen::Ld32(r, ctx + kWMoveStart));
        fen::St32(r, ctx + kWMoveTarget + 4, fen::Ld32(r, ctx + kWMoveStart + 4));
        r[0] = fen::Ld32(r, ctx + kWOperandAddr);
        r[1] = ctx + kWMoveTarget;
        CALL(ScriptOperandTilePair, 1);
        FEN_CYCLES(4);
        if (target == kTileLimit) {
            INT(fen::Ld16(r, fen::Ld32(r, ctx + kWOperandAddr) + 8));
            fen::St16(r, ctx + kWWaitFrames, r[0]);
        }
        fen::St32(r, ctx + kWOperandAddr, fen::Ld32(r, ctx + kWOperandAddr) + (target == kTileLimit ? 10 : 8));
        Taken(r, ctx, target == kTileLimit ? 5 : 4);
        break;
    case kRandom:
        INT(Take(r, ctx));
        r[6] = r[0];
        INT(Take(r, ctx));
        r[7] = r[0];
        for (u32 axis = 0; axis < 8; axis += 4) {
            r[8] = axis == 0 ? r[6] : r[7];
            r[0] = r[8] * 2 - 1;
            CALL(Rand16Below, 1);
            FEN_CYCLES(4);
            fen::St32(r, ctx + kWMoveTarget + axis,
                      fen::Ld32(r, ctx + kWMoveStart + axis) + fen::Lsl(r[0] - r[8], 8));
        }
        Taken(r, ctx, 2);
        break;
    case kNoTarget: break;
    }
    return fen::Flow::Next;
}

// Sets up the next segment from the owner's position, or completes the
// instruction (*last) when no operand is left.
fen::Flow NextSegment(fen::Frame& f, u32* r, Target target, bool* last) {
    if (Half(r, r[4] + kWOperandCount) <= 0) {
        Complete(r);
        *last = true;
        return fen::Flow::Next;
    }
    r[1] = r[4] + kWMoveStart;
    OWNER(kKindPositionFn, 3);
    return TakeTarget(f, r, target);
}

// Walks to each point in turn with at most moveSpeed a frame per axis.
fen::Flow SteppingMove(fen::Frame& f, u32* r) {
    const u32 ctx = r[4];
    FEN_CYCLES(3);
    if (Half(r, ctx + kWMoveActive) == 0) {
        bool last = false;
        FEN_DO(NextSegment(f, r, SteppingTarget(r[5]), &last));
        if (!last) StartSegment(r);
        return fen::Flow::Next;
    }
    r[1] = fen::Sp(r, kP);
    OWNER(kKindPositionFn, 4);
    FEN_CYCLES(6);
    fen::St32(r, fen::Sp(r, kD), fen::Ld32(r, ctx + kWMoveTarget) - fen::Ld32(r, fen::Sp(r, kP)));
    fen::St32(r, fen::Sp(r, kD) + 4, fen::Ld32(r, ctx + kWMoveTarget + 4) - fen::Ld32(r, fen::Sp(r, kP) + 4));
    r[0] = fen::Sp(r, kD);
    r[1] = fen::Ld32(r, ctx + kWMoveSpeed);
    CALL(Vec2Clamp, 1);
    FEN_CYCLES(4);
    if (fen::Ld32(r, fen::Sp(r, kD)) == 0 && fen::Ld32(r, fen::Sp(r, kD) + 4) == 0) {
        EndSegment(r);
        return fen::Flow::Next;
    }
    r[1] = fen::Sp(r, kD);
    OWNER(kKindMoveByFn, 5);
    r[6] = r[0];
    r[1] = fen::Sp(r, kFlags);
    OWNER(kKindFlagsFn, 6);
    r[7] = fen::Ld32(r, fen::Sp(r, kFlags));
    if (r[5] <= 198) { // the 287-294 twins move without turning
        r[0] = fen::Sp(r, kD);
        CALL(DirFromDelta8_at_020055C8, 1);
        FEN_DO(TurnOwner(f, r, true));
    }
    FEN_CYCLES(5);
    if ((r[7] & kFlagStopsWhenBlocked) && (r[6] & kMoveBlocked)) {
        EndSegment(r);
        return fen::Flow::Next;
    }
    const s32 n = Half(r, ctx + kWWaitFrames);
    if (n == 0) {
        EndSegment(r);
        return fen::Flow::Next;
    }
    if (n > 0) fen::St16(r, ctx + kWWaitFrames, static_cast<u32>(n - 1));
    AddHalf(r, ctx + kWPassFlag, 1);
    r[0] = 0;
    return fen::Flow::Next;
}

// Glides to each point in turn in a set number of frames, landing exactly.
fen::Flow GlidingMove(fen::Frame& f, u32* r) {
    const u32 ctx = r[4];
    FEN_CYCLES(4);
    if (Half(r, ctx + kWWaitFrames) <= 0 || Half(r, ctx + kWMoveActive) == 0) {
        bool last = false;
        FEN_DO(NextSegment(f, r, GlidingTarget(r[5]), &last));
        if (last) return fen::Flow::Next;
        FEN_CYCLES(3);
        if (Half(r, ctx + kWWaitFrames) <= 0) {
            // As many frames as the length takes at moveSpeed, at least one.
            fen::St32(r, fen::Sp(r, kD), fen::Ld32(r, ctx + kWMoveTarget) - fen::Ld32(r, ctx + kWMoveStart));
            fen::St32(r, fen::Sp(r, kD) + 4,
                      fen::Ld32(r, ctx + kWMoveTarget + 4) - fen::Ld32(r, ctx + kWMoveStart + 4));
            r[0] = fen::Sp(r, kD);
            CALL(Vec2LengthF, 1);
            r[6] = r[0];
            r[0] = fen::Ld32(r, ctx + kWMoveSpeed);
            CALL(FloatFromInt, 1);
            r[1] = r[0];
            r[0] = r[6];
            CALL(FloatDivide, 1);
            CALL(FloatToInt, 1);
            FEN_CYCLES(4);
            fen::St16(r, ctx + kWWaitFrames, r[0]);
            if (Half(r, ctx + kWWaitFrames) <= 0) fen::St16(r, ctx + kWWaitFrames, 1);
        }
        StartSegment(r);
        return fen::Flow::Next;
    }
    AddHalf(r, ctx + kWWaitFrames, 0xFFFF);
    AddHalf(r, ctx + kWPassFlag, 1);
    r[1] = fen::Sp(r, kOld);
    OWNER(kKindPositionFn, 8);
    r[0] = fen::Sp(r, kP);
    r[1] = ctx + kWMoveStart;
    r[2] = ctx + kWMoveTarget;
    r[3] = fen::Sext16(fen::Ld16(r, ctx + kWWaitFrames));
    fen::OutArg(r, 0, fen::Sext16(fen::Ld16(r, ctx + kWPassFlag)));
    CALL(Vec2WeightedMix, 1);
    r[1] = fen::Sp(r, kP);
    OWNER(kKindSetPositionFn, 9);
    FEN_CYCLES(3);
    if (r[5] >= 175 && r[5] <= 188 && r[5] != 184 && r[5] != 186) {
        fen::St32(r, fen::Sp(r, kD), fen::Ld32(r, fen::Sp(r, kP)) - fen::Ld32(r, fen::Sp(r, kOld)));
        fen::St32(r, fen::Sp(r, kD) + 4, fen::Ld32(r, fen::Sp(r, kP) + 4) - fen::Ld32(r, fen::Sp(r, kOld) + 4));
        r[0] = fen::Sp(r, kD);
        CALL(DirFromDelta8_at_020055C8, 2);
        FEN_DO(TurnOwner(f, r, true));
    }
    r[0] = 0;
    return fen::Flow::Next;
}

// Walks one step a frame in the owner's facing.
fen::Flow Walk(fen::Frame& f, u32* r) {
    const u32 ctx = r[4];
    r[1] = fen::Sp(r, kFlags);
    OWNER(kKindFlagsFn, 10);
    r[1] = fen::Sp(r, kFacing);
    OWNER(kKindFacingFn, 11);
    r[0] = static_cast<u32>(fen::LdS8(r, fen::Sp(r, kFacing)));
    r[1] = fen::Sp(r, kD);
    r[2] = fen::Ld32(r, ctx + kWMoveSpeed);
    CALL(DirToVector, 1);
    r[1] = fen::Sp(r, kD);
    OWNER(kKindMoveByFn, 12);
    FEN_CYCLES(4);
    if ((fen::Ld32(r, fen::Sp(r, kFlags)) & kFlagStopsWhenBlocked) && (r[0] & kMoveBlocked)) {
        Complete(r);
        return fen::Flow::Next;
    }
    r[1] = kTouchStep;
    OWNER(kKindTouchFn, 13);
    CountDown(r);
    return fen::Flow::Next;
}

// Moves the owner's level toward levelTarget by at most moveSpeed a frame.
fen::Flow Level(fen::Frame& f, u32* r) {
    const u32 ctx = r[4];
    r[1] = fen::Sp(r, kLevelA);
    r[2] = fen::Sp(r, kLevelB);
    OWNER(kKindLevelFn, 14);
    FEN_CYCLES(6);
    const u32 a = fen::Ld32(r, fen::Sp(r, kLevelA));
    u32 d = fen::Ld32(r, ctx + kWLevelTarget) - a;
    if (d == 0) {
        Complete(r);
        return fen::Flow::Next;
    }
    const u32 speed = fen::Ld32(r, ctx + kWMoveSpeed);
    if (S(d) > S(speed)) d = speed;
    if (S(d) < S(0u - speed)) d = 0u - speed;
    r[1] = a + d;
    OWNER(kKindSetLevelFn, 15);
    r[0] = 0;
    return fen::Flow::Next;
}

// One frame of the owner's motion of the fifth script-object module.
fen::Flow ObjectStep(fen::Frame& f, u32* r) {
    INT(Operand(r, r[4], 1));
    r[6] = r[0];
    INT(Operand(r, r[4], 2));
    r[7] = r[0];
    INT(Operand(r, r[4], 3));
    r[8] = r[0];
    r[1] = fen::Sp(r, kP);
    OWNER(kKindPositionFn, 16);
    r[1] = fen::Sp(r, kFacing);
    OWNER(kKindFacingFn, 17);
    fen::OutArg(r, 0, r[7]);
    fen::OutArg(r, 1, r[8]);
    r[0] = r[4];
    r[1] = fen::Sp(r, kFacing);
    r[2] = fen::Sp(r, kP);
    r[3] = r[6] & 0xFF;
    CALL(ScriptMotionStep, 1);
    FEN_CYCLES(3);
    r[6] = 0;
    if (r[0] == 0) {
        fen::St16(r, r[4] + kRunState, kStateRunning);
        r[6] = 1;
    }
    r[1] = fen::Sp(r, kP);
    OWNER(kKindSetPositionFn, 18);
    r[0] = static_cast<u32>(fen::LdS8(r, fen::Sp(r, kFacing)));
    FEN_DO(TurnOwner(f, r, false));
    r[0] = r[6];
    return fen::Flow::Next;
}

// Starts the referenced script on another actor once its event script is over.
fen::Flow OtherActor(fen::Frame& f, u32* r) {
    INT(Operand(r, r[4], 1));
    r[6] = r[0]; // actor id
    const u32 reference = fen::Ld32(r, r[4] + kWInsnAddr) + 4;
    if (r[5] == 137) {
        CALL(EntityKind1FindSlot, 2);
        FEN_CYCLES(2);
        if (S(r[0]) < 0) {
            Complete(r);
            return fen::Flow::Next;
        }
        r[7] = r[0];
        CALL(EntityKind1Context, 1);
        CALL(ScriptContextIsMode3Busy, 1);
    } else {
        r[0] = r[6];
        if (r[5] == 201) {
            CALL(EntityKind2ScriptInState3, 1);
        } else {
            CALL(EntityKind3ScriptInState3, 1);
        }
    }
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    fen::OutArg(r, 0, reference);
    r[0] = r[4];
    r[1] = fen::Sp(r, kRecord);
    r[2] = r[5] == 137 ? 3 : r[5] == 201 ? 4 : 5;
    r[3] = r[6];
    CALL(ScriptStartRecordFromOperand, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[1] = 0;
        r[2] = fen::Sp(r, kRecord);
        if (r[5] == 137) {
            r[0] = r[7];
            CALL(EntityKind1StartScript, 1);
        } else if (r[5] == 201) {
            r[0] = r[6];
            CALL(EntityKind2StartScript, 1);
        } else {
            r[0] = r[6];
            CALL(EntityKind3StartScript, 1);
        }
    }
    Complete(r);
    return fen::Flow::Next;
}

// Starts one glide or chase of the view per tile point once the previous one is over.
fen::Flow ViewSegment(fen::Frame& f, u32* r) {
    const u32 ctx = r[4];
    r[6] = In(r[5], {60, 61, 70, 71}) ? 0 : 1; // the view
    r[0] = r[6];
    CALL(Ov11Record84Moving, 1);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    if (Half(r, ctx + kWOperandCount) <= 0) {
        Complete(r);
        return fen::Flow::Next;
    }
    if (fen::Ld32(r, fen::Ld32(r, ctx + kCtxOwnerKind) + kKindPositionFn) == 0) {
        fen::St32(r, ctx + kWMoveStart, 0);
        fen::St32(r, ctx + kWMoveStart + 4, 0);
    } else {
        r[1] = ctx + kWMoveStart;
        OWNER(kKindPositionFn, 19);
    }
    FEN_CYCLES(5);
    fen::St32(r, ctx + kWMoveTarget, fen::Ld32(r, ctx + kWMoveStart));
    fen::St32(r, ctx + kWMoveTarget + 4, fen::Ld32(r, ctx + kWMoveStart + 4));
    r[0] = fen::Ld32(r, ctx + kWOperandAddr);
    r[1] = ctx + kWMoveTarget;
    CALL(ScriptOperandTilePair, 2);
    FEN_CYCLES(5);
    fen::St32(r, ctx + kWOperandAddr, fen::Ld32(r, ctx + kWOperandAddr) + 8);
    Taken(r, ctx, 4);
    r[0] = r[6];
    r[1] = 1;
    r[2] = ctx + kWMoveTarget;
    r[3] = fen::Ld32(r, ctx + kWMoveSpeed);
    if (In(r[5], {60, 61, 80, 81})) {
        CALL(Ov11Record84GlideTo, 1);
    } else {
        CALL(Ov11Record84ChaseTo, 1);
    }
    FEN_CYCLES(2);
    if (Half(r, ctx + kWOperandCount) <= 0) {
        Complete(r);
    } else {
        r[0] = 1;
    }
    return fen::Flow::Next;
}

// r0 = whether a fade level is at full strength (exactly 256 or -256).
inline u32 FullFade(u32 level) { return level == kFullFade || level == 0u - kFullFade; }

// Asks the service the instruction waits on; r0 non-zero while it is busy.
fen::Flow PollBusy(fen::Frame& f, u32* r) {
    switch (r[5]) {
    case 215:
    case 217:
    case 219:
    case 222:
    case 223:
    case 224:
    case 228:
    case 364: CALL(SceneFadesBusy, 1); break;
    case 216:
    case 218:
    case 220:
    case 225:
    case 229:
    case 365: CALL(ScriptCmdFadeQuery, 1); break;
    case 344:
    case 351: OWNER(kKindBusyFn, 20); break;
    case 350: OWNER(kKindBusy2Fn, 21); break;
    case 345:
    case 346:
        r[0] = r[5] == 345 ? 0 : 1;
        CALL(MapScriptVeneer, 1);
        if (r[0] != 0) break;
        r[0] = 3;
        if (r[5] == 345) {
            CALL(MainLayerAnimBusy, 1);
        } else {
            CALL(MapBackdropOptionsPending, 1);
        }
        break;
    case 347:
    case 348:
    case 360:
    case 367:
        INT(Operand(r, r[4], 1));
        r[0] &= 0xFFFF;
        if (r[5] == 347) {
            CALL(SndIsActiveIdA, 1);
        } else if (r[5] == 348) {
            CALL(SndIsRequestedIdB, 1);
        } else if (r[5] == 360) {
            CALL(SndIsActiveIdC, 1);
        } else {
            CALL(SndVeneer17c68, 1);
        }
        break;
    case 349:
        CALL(SndVeneer17fb0, 1);
        r[0] = r[0] == 0; // done once the query answers non-zero
        break;
    case 355:
        CALL(SceneFadesBusy, 2);
        if (r[0] != 0) break;
        CALL(ScriptCmdFadeQuery, 2);
        if (r[0] != 0) break;
        CALL(ScriptFadeLevelA, 1);
        r[0] = FullFade(r[0]);
        if (r[0] != 0) break;
        CALL(ScriptFadeLevelB, 1);
        r[0] = FullFade(r[0]);
        break;
    default: CALL(ScriptCmdFadesBusy, 1); break; // the colour-effect opcodes
    }
    return fen::Flow::Next;
}

// The wanted facing of the box test: from the owner (p, its second point q)
// toward the box (T, X); a four-way answer where the eight-way one has none.
fen::Flow BoxFacing(fen::Frame& f, u32* r, u32 boxSize) {
    r[1] = fen::Sp(r, kQ);
    OWNER(kKindSecondPointFn, 22);
    r[0] = fen::Sp(r, kP);
    r[1] = fen::Sp(r, kQ);
    r[2] = fen::Sp(r, kT);
    r[3] = boxSize;
    CALL(BoxDirection8, 1);
    FEN_CYCLES(2);
    if (r[0] == 0xFFFFFFFFu)
        return BoxDirection4SameSize<1>(f, r, fen::Sp(r, kP), fen::Sp(r, kT), fen::Ld32(r, kBoxSizePool));
    return fen::Flow::Next;
}

// r0 = the slot of the actor given by id in operand 3, negative when there is none.
fen::Flow FindActor(fen::Frame& f, u32* r) {
    INT(Operand(r, r[4], 3));
    CALL(EntityKind1FindSlot, 3);
    return fen::Flow::Next;
}

// T = the centre of the actor in slot r7; r8 = its box: its size, or the scene point.
fen::Flow ActorBox(fen::Frame& f, u32* r, bool anchor) {
    r[0] = r[7];
    r[1] = fen::Sp(r, kT);
    CALL(EntityKind1Centre, 2);
    if (anchor) {
        r[0] = r[7];
        r[1] = fen::Sp(r, kX);
        CALL(EntityKind1Size, 1);
        r[8] = fen::Sp(r, kX);
    } else {
        r[8] = fen::Ld32(r, kScenePointPool) + kScenePoint;
    }
    return fen::Flow::Next;
}

// Turns one step at a time toward a facing or another actor.
fen::Flow Turn(fen::Frame& f, u32* r) {
    const u32 ctx = r[4];
    if (Delaying(r)) return fen::Flow::Next;
    r[1] = fen::Sp(r, kP);
    OWNER(kKindPositionFn, 23);
    r[1] = fen::Sp(r, kFacing);
    OWNER(kKindFacingFn, 24);
    u32 t = 0xFFFFFFFFu;
    if (r[5] == 332 || r[5] == 336) {
        t = static_cast<u32>(fen::LdS8(r, ctx + kWTargetFacing));
    } else if (r[5] == 333 || r[5] == 334) {
        FEN_DO(FindActor(f, r));
        r[7] = r[0];
        if (S(r[0]) >= 0) {
            FEN_DO(ActorBox(f, r, r[5] == 333));
            FEN_DO(BoxFacing(f, r, r[8]));
            t = r[0];
        }
    } else { // 335: a box given by tile words around T
        r[0] = fen::Ld32(r, ctx + kWInsnAddr) + 6;
        r[1] = fen::Sp(r, kT);
        r[2] = fen::Sp(r, kP);
        r[3] = fen::Sp(r, kX);
        CALL(ScriptOperandTilePairDelta, 1);
        FEN_CYCLES(4);
        fen::St32(r, fen::Sp(r, kX), fen::Ld32(r, fen::Sp(r, kX)) - fen::Ld32(r, fen::Sp(r, kT)));
        fen::St32(r, fen::Sp(r, kX) + 4, fen::Ld32(r, fen::Sp(r, kX) + 4) - fen::Ld32(r, fen::Sp(r, kT) + 4));
        FEN_DO(BoxFacing(f, r, fen::Sp(r, kX)));
        t = r[0];
    }
    FEN_CYCLES(3);
    const u32 d = static_cast<u32>(fen::LdS8(r, fen::Sp(r, kFacing)));
    if (t == 0xFFFFFFFFu || t == d) {
        Complete(r);
        return fen::Flow::Next;
    }
    r[6] = t;
    INT(Operand(r, ctx, 2));
    r[2] = r[0] & 0xFF;
    r[0] = static_cast<u32>(fen::LdS8(r, fen::Sp(r, kFacing)));
    r[1] = r[6];
    CALL(DirApplyToward, 1);
    FEN_DO(TurnOwner(f, r, false));
    INT(Operand(r, ctx, 1));
    fen::St16(r, ctx + kWWaitFrames, r[0]);
    r[0] = 1;
    return fen::Flow::Next;
}

// Rotates a number of steps, then turns toward targetFacing.
fen::Flow Rotate(fen::Frame& f, u32* r) {
    const u32 ctx = r[4];
    if (Delaying(r)) return fen::Flow::Next;
    INT(Operand(r, ctx, 1));
    r[6] = r[0]; // delay
    INT(Operand(r, ctx, 3));
    r[7] = r[0] & 0xFF;
    r[1] = fen::Sp(r, kFacing);
    OWNER(kKindFacingFn, 25);
    r[0] = static_cast<u32>(fen::LdS8(r, fen::Sp(r, kFacing)));
    r[1] = r[7];
    if (Half(r, ctx + kWMoveActive) > 0) {
        CALL(DirApply, 1);
        AddHalf(r, ctx + kWMoveActive, 0xFFFF);
    } else {
        r[1] = static_cast<u32>(fen::LdS8(r, ctx + kWTargetFacing));
        r[2] = r[7];
        CALL(DirApplyToward, 2);
    }
    FEN_CYCLES(4);
    fen::St8(r, ctx + kWOwnerByteArg, r[0]);
    if (static_cast<s32>(static_cast<fen::s8>(r[0])) == Byte(r, fen::Sp(r, kFacing))) {
        Complete(r);
        return fen::Flow::Next;
    }
    r[1] = r[0];
    OWNER(kKindSetFacingFn, 26);
    fen::St16(r, ctx + kWWaitFrames, r[6]);
    r[0] = 1;
    return fen::Flow::Next;
}

// Faces another actor every few frames while a signal or a frame count is awaited.
fen::Flow FaceWhileWaiting(fen::Frame& f, u32* r) {
    const u32 ctx = r[4];
    FEN_CYCLES(3);
    if (Half(r, ctx + kWPassFlag) > 0) {
        AddHalf(r, ctx + kWPassFlag, 0xFFFF);
    } else {
        FEN_DO(FindActor(f, r));
        r[7] = r[0];
        if (S(r[0]) >= 0) {
            r[1] = fen::Sp(r, kP);
            OWNER(kKindPositionFn, 27);
            r[1] = fen::Sp(r, kFacing);
            OWNER(kKindFacingFn, 28);
            FEN_DO(ActorBox(f, r, r[5] == 206));
            FEN_DO(BoxFacing(f, r, r[8]));
            FEN_CYCLES(3);
            if (r[0] != 0xFFFFFFFFu && r[0] != static_cast<u32>(fen::LdS8(r, fen::Sp(r, kFacing)))) {
                r[1] = r[0];
                r[0] = static_cast<u32>(fen::LdS8(r, fen::Sp(r, kFacing)));
                r[2] = kTurnStepFacingActor;
                CALL(DirApplyToward, 3);
                FEN_DO(TurnOwner(f, r, false));
            }
        }
        INT(Operand(r, ctx, 2));
        fen::St16(r, ctx + kWPassFlag, r[0]);
    }
    FEN_CYCLES(4);
    if (Half(r, ctx + kWWaitFrames) > 0) {
        AddHalf(r, ctx + kWWaitFrames, 0xFFFF);
        if (Half(r, ctx + kWWaitFrames) == 0) {
            fen::St16(r, ctx + kRunState, kStateRunning);
            r[0] = 0;
            return fen::Flow::Next;
        }
    }
    if (Half(r, ctx + kWWaitId) == -1) fen::St16(r, ctx + kRunState, kStateRunning);
    r[0] = 0; // the script goes on in the next frame
    return fen::Flow::Next;
}

fen::Flow Dispatch(fen::Frame& f, u32* r) {
    switch (GroupOf(r[5])) {
    case kStepping: return SteppingMove(f, r);
    case kGliding: return GlidingMove(f, r);
    case kWalk: return Walk(f, r);
    case kLevel: return Level(f, r);
    case kObjectStep: return ObjectStep(f, r);
    case kImmediate: Complete(r); return fen::Flow::Next;
    case kFrameWait: CountDown(r); return fen::Flow::Next;
    case kOtherActor: return OtherActor(f, r);
    case kView: return ViewSegment(f, r);
    case kViewWait:
        r[0] = r[5] == 361 ? 0 : 1;
        CALL(Ov11Record84Moving, 2);
        break;
    case kPolled: FEN_DO(PollBusy(f, r)); break;
    case kTurn: return Turn(f, r);
    case kRotate: return Rotate(f, r);
    case kFaceWhileWaiting: return FaceWhileWaiting(f, r);
    case kNotServed: r[0] = 0; return fen::Flow::Next;
    }
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
    } else {
        Complete(r);
    }
    return fen::Flow::Next;
}
} // namespace

// Advances the state-3 instruction of the running frame by one step; 1 lets
// the run go on at once, 0 ends its pass for this frame.
FEN_FUNC(ScriptDispatchB) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = fen::Ld16(r, fen::Ld32(r, r[4] + kWInsnAddr));
    FEN_DO(Dispatch(f, r));
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSaved);
}

// Fills a start record from a script reference (stack word): a script entry,
// an entry of the script table, or the inline script at the reference; 0 when
// the script is not there.
FEN_FUNC(ScriptStartRecordFromOperand) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    const u32 w = fen::Ld16(r, r[8]);
    if (w == kRefByEntry) {
        r[0] = fen::Ld16(r, r[8] + 2);
        FEN_CALL_NTH(ScriptOperandDecode, 1);
        FEN_CYCLES(4);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, static_cast<u32>(static_cast<s32>(static_cast<fen::s8>(r[0]))));
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[7];
        r[3] = kClassShared;
        FEN_CALL(ScriptEntryFind);
        FEN_CYCLES(2);
        r[fen::SP] += 8;
        r[0] = r[0] != 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    if (w == kRefByTable) {
        r[0] = fen::Ld16(r, r[8] + 2);
        FEN_CALL_NTH(ScriptOperandDecode, 2);
        r[1] = fen::Sext16(r[0]);
        r[0] = r[5];
        FEN_CALL(ScriptStartRecordFromTable);
        FEN_CYCLES(3);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        fen::St16(r, r[5] + kStartHalfArg, fen::Ld16(r, r[4] + kCtxFrame + kFrStartHalfArg));
        fen::St8(r, r[5] + kStartByteArg, fen::Ld8(r, r[4] + kRunStartByteArg));
        fen::St16(r, r[5] + kStartMode, 1);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(9);
    fen::St32(r, r[5] + kStartCodeBase, fen::Ld32(r, r[4] + kRunCodeBase));
    fen::St32(r, r[5] + kStartScript, r[8]);
    fen::St32(r, r[5] + kStartDataBase, fen::Ld32(r, r[4] + kRunDataBase));
    fen::St8(r, r[5] + 0x0C, 0);
    fen::St16(r, r[5] + kStartHalfArg, fen::Ld16(r, r[4] + kCtxFrame + kFrStartHalfArg));
    fen::St8(r, r[5] + kStartByteArg, fen::Ld8(r, r[4] + kRunStartByteArg));
    fen::St16(r, r[5] + kStartMode, 3);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
