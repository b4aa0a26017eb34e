// One motion command on a kind-1 actor: turns, walks of one, two or four
// steps with sliding along walls, the look-ahead that activates the actor
// in front, the special actions, and the animation for the actor's facing.
#include "game/overlays/ov11/actors/actor_motion/actor_layout.h"
#include "game/overlays/ov11/actors/actor_motion/probe_square.h"

using namespace ov11;
using namespace ov11::actors;

namespace {
constexpr u32 kStandAnimPool = 0x022FA9C4, kSlideBlockPool = 0x022FA9C8, kLookRange1Pool = 0x022FA9D0,
              kLookRange3Pool = 0x022FA9D4, kLookRange2Pool = 0x022FA9D8;
// Diagnostic texts of the look-ahead's exits: one word, then a run of ten.
constexpr u32 kLookTextFirstPool = 0x022FA9CC, kLookTextPools = 0x022FA9DC;
constexpr u32 kSlideX = 0x24, kSlideY = 0x30; // the slide pairs' fixed components in the constant block
constexpr u32 kNone = ~0u;
constexpr u32 kBothKinds = 0x300, kKind1Only = 0x100;
constexpr u32 kMenuSound = 4, kTalkScript = 10, kLeaveScript = 0x2AC, kWaitTaskMode = 6, kControlLocked = 11;

// ApplyMotion's frame: the probe square (the step first), then the two slide pairs.
constexpr u32 kSlideYPair = kSquareFrame, kSlideXPair = kSquareFrame + 8, kMotionFrame = kSquareFrame + 0x10;
constexpr u32 kMotionSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9;

struct Walk {
    u32 steps, anim;
};
constexpr Walk WalkOf(u32 mode) {
    return mode == 3 || mode == 6 ? Walk{1, 0x900} : mode == 4 || mode == 7 ? Walk{2, 0x800} : Walk{4, 0xA00};
}

inline bool Less(u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); }

// The flag hook: actors with flag 0x20 raise bit 0x01000000 through the flag routine.
fen::Flow FlagHook(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kKind1.flags) & kFlagHook) {
        r[0] = fen::LdS16(r, r[4] + kKind1.index);
        r[1] = kFlagHookBit;
        OV11_HELPER_CALL_NTH(EntityKind1SetFlags, 1);
    }
    return fen::Flow::Next;
}

// ProbeBox(record, kinds, the square) for a phase of the look-ahead: r0 = its result.
fen::Flow LookProbe(fen::Frame& f, u32* r, u32 sq, u32 phase) {
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = phase <= 1 ? kBothKinds : kKind1Only; // across reach-across cells only kind-1 actors count
    r[2] = sq + kSqMin;
    r[3] = sq + kSqMax;
    switch (phase) {
    case 0: OV11_HELPER_CALL_NTH(EntityKind1ProbeBox, 1); break;
    case 1: OV11_HELPER_CALL_NTH(EntityKind1ProbeBox, 2); break;
    case 2: OV11_HELPER_CALL_NTH(EntityKind1ProbeBox, 3); break;
    default: OV11_HELPER_CALL_NTH(EntityKind1ProbeBox, 4); break;
    }
    return fen::Flow::Next;
}

// The look-ahead in direction r7 for an actor to activate; a row of
// reach-across cells may stand between (only kind-1 actors count across it).
fen::Flow LookAhead(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    const u32 sq = r[fen::SP];
    r[0] = r[7];
    r[1] = sq + kSqStep;
    r[2] = 0x100;
    OV11_HELPER_CALL_NTH(DirToVector, 1);
    FEN_CYCLES(6);
    const u32 d = r[7];
    const u32 range1 = fen::Ld32(r, fen::Ld32(r, kLookRange1Pool) + 4 * d);
    const u32 range2 = fen::Ld32(r, fen::Ld32(r, kLookRange2Pool) + 4 * d);
    const u32 range3 = fen::Ld32(r, fen::Ld32(r, kLookRange3Pool) + 4 * d);
    u32 exit;
    const auto probe = [&](u32 phase) { return LookProbe(f, r, sq, phase); };
    FEN_DO(WalkSquare(r, r[4], sq, range1, range2, range3, 0x100, probe, exit));
    return SquareExitLine(f, r, kLookTextFirstPool, kLookTextPools, exit, r[9]);
}

// The walk of modes 3 to 8 in direction r7: n steps, each blocked one slid
// along the wall on each axis; an activation ends it. r0 = the last result.
fen::Flow WalkSteps(fen::Frame& f, u32* r, u32 steps) {
    FEN_CYCLES(10);
    const u32 sq = r[fen::SP];
    r[0] = r[7];
    r[1] = sq + kSqStep;
    r[2] = 0x100;
    OV11_HELPER_CALL_NTH(DirToVector, 2);
    FEN_CYCLES(8);
    const u32 block = fen::Ld32(r, kSlideBlockPool);
    fen::St32(r, sq + kSlideYPair, fen::Ld32(r, block + kSlideY));
    fen::St32(r, sq + kSlideYPair + 4, fen::Ld32(r, sq + kSqStep + 4));
    fen::St32(r, sq + kSlideXPair, fen::Ld32(r, sq + kSqStep));
    fen::St32(r, sq + kSlideXPair + 4, fen::Ld32(r, block + kSlideX));
    r[8] = 0;
    for (r[9] = 0; Less(r[9], steps); r[9]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = sq + kSqStep;
        OV11_HELPER_CALL_NTH(EntityKind1TryStep, 1);
        r[8] = r[0];
        if (r[8] == 2) {
            r[0] = r[4] + kK1Control;
            OV11_HELPER_CALL_NTH(ControlBlockClearPending, 1);
            break;
        }
        if (r[8] != 1) continue;
        r[0] = r[4] + kK1Control;
        OV11_HELPER_CALL_NTH(ControlBlockClearPending, 2);
        r[0] = r[4];
        r[1] = sq + kSlideYPair;
        OV11_HELPER_CALL_NTH(EntityKind1TryStep, 2);
        FEN_CYCLES(2);
        r[8] = r[0];
        if (r[8] == 2) break;
        if (r[8] != 1) continue;
        r[0] = r[4];
        r[1] = sq + kSlideXPair;
        OV11_HELPER_CALL_NTH(EntityKind1TryStep, 3);
        FEN_CYCLES(2);
        r[8] = r[0];
        if (r[8] == 2) break;
    }
    r[0] = r[8];
    return fen::Flow::Next;
}
} // namespace

// Carries out motion mode r1 in direction r2 (-1 keeps the facing; r3
// nonzero stores it as the facing) on the kind-1 actor r0.
FEN_FUNC(EntityKind1ApplyMotion) {
    FEN_CYCLES(14);
    fen::Push(r, kMotionSaved | kLr);
    r[fen::SP] -= kMotionFrame;
    r[4] = r[0];
    r[5] = r[1];  // motion mode
    r[6] = kNone; // the new animation, -1 = none
    fen::St16(r, r[4] + kK1AnimVariant, 0x300);
    fen::St16(r, r[4] + kK1AnimMode, 1);
    fen::St32(r, r[4] + kK1MoveMode, r[5]);
    const bool directed = r[2] != kNone;
    if (!directed) {
        r[7] = fen::LdS8(r, r[4] + kKind1.facing);
    } else {
        r[7] = r[2];
        if (r[3] != 0) fen::St8(r, r[4] + kKind1.facing, r[2]);
    }
    const u32 mode = r[5] <= 19 ? r[5] : 0;
    switch (mode) {
    case 0:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17: FEN_DO(FlagHook(f, r)); break;
    case 1:
        fen::St32(r, r[4] + kK1AnimTimer, 0);
        r[6] = 0x300;
        FEN_DO(FlagHook(f, r));
        break;
    case 2:
    case 11:
        fen::St32(r, r[4] + kK1AnimTimer, 0);
        r[6] = fen::Ld32(r, kStandAnimPool);
        FEN_DO(FlagHook(f, r));
        if (mode == 11) FEN_DO(LookAhead(f, r));
        break;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
        if (!directed) {
            // A walk without a direction is a stand.
            fen::St32(r, r[4] + kK1MoveMode, 0);
            fen::St32(r, r[4] + kK1AnimTimer, 0);
            r[6] = fen::Ld32(r, kStandAnimPool);
        } else {
            fen::St32(r, r[4] + kK1AnimTimer, 4);
            r[6] = WalkOf(mode).anim;
            FEN_DO(WalkSteps(f, r, WalkOf(mode).steps));
            if (r[0] == 2) r[6] = kNone; // an activation keeps the animation
        }
        FEN_DO(FlagHook(f, r));
        break;
    case 9:
        r[0] = fen::LdS16(r, r[4] + kKind1.id);
        r[1] = kTalkScript;
        FEN_CALL(ValueRecSet24And22);
        r[0] = r[4];
        r[1] = kTalkScript;
        FEN_CALL_NTH(EntityKind1HaltAndRequest, 1);
        r[0] = 0;
        r[1] = kControlLocked;
        FEN_CALL(EntityKind1SetControl);
        break;
    case 10: FEN_DO(LookAhead(f, r)); break;
    case 18:
        FEN_CALL(InputResetAll);
        r[0] = kMenuSound;
        FEN_CALL(SndPlayFromIdTable);
        FEN_CALL(SceneCursorBytesClear);
        FEN_CALL(TaskSceneMenuRequest);
        r[0] = r[4] + kK1Control;
        r[1] = kWaitTaskMode;
        FEN_CALL(ControlBlockSetMode);
        break;
    case 19:
        r[0] = r[4];
        r[1] = kLeaveScript;
        FEN_CALL_NTH(EntityKind1HaltAndRequest, 2);
        break;
    default: FEN_BAD_JUMP(mode);
    }

    // The animation for the facing.
    FEN_CYCLES(8);
    const u32 facing = fen::LdS8(r, r[4] + kKind1.facing);
    if (r[6] != kNone && r[6] != fen::LdS16(r, r[4] + kKind1.anim)) {
        fen::St8(r, r[4] + kKind1.animChanged, 0);
        fen::St8(r, r[4] + kK1AppliedFacing, facing);
        fen::St16(r, r[4] + kKind1.anim, r[6]);
    } else if (fen::Ld8(r, r[4] + kKind1.animChanged) != 0 || fen::LdS8(r, r[4] + kK1AppliedFacing) != facing) {
        fen::St8(r, r[4] + kKind1.animChanged, 0);
        fen::St8(r, r[4] + kK1AppliedFacing, facing);
    } else {
        r[fen::SP] += kMotionFrame;
        FEN_POP_RETURN(kMotionSaved);
    }
    r[0] = r[4] + kKind1.sprite;
    r[1] = fen::LdS16(r, r[4] + kKind1.anim);
    r[2] = fen::LdS8(r, r[4] + kK1AppliedFacing);
    FEN_CALL(Ov11ObjSetAnimation);
    r[fen::SP] += kMotionFrame;
    FEN_POP_RETURN(kMotionSaved);
}
