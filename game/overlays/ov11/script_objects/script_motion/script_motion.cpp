// The fifth script-object module: an owner's motion driven through the task
// manager's mover frame by frame (timed runs, runs while the mover lasts,
// and a turn towards the partner actor), and the task starters by number.
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
constexpr u32 kTurnConstantPool = 0x022E7E80, kTaskZeroPool = 0x0230CFFC, kJumpDPool = 0x022E7F30;
constexpr u32 kWaitFrames = kCtxFrame + kFrWaitFrames;
constexpr u32 kMoverModeTarget = 13;
constexpr u32 kActorA = 46, kActorB = 47, kPartnerKind = 3, kPartnerFlag = 8;
constexpr u32 kNoDirection = ~0u;
// ScriptMotionStep's frame: the owner's flag buffer, the extent S, the partner's centre T and size U.
constexpr u32 kStepFlags = 0x00, kStepS = 0x20, kStepT = 0x28, kStepU = 0x30, kStepFrame = 0x38;

// Position from the mover's record: its 20.12 coordinates as whole units in 1/256.
inline void PositionFrom(u32* r, u32 position, u32 record) {
    fen::St32(r, position, fen::Lsl(fen::Lsr(fen::Ld32(r, record + 4), 12), 8));
    fen::St32(r, position + 4, fen::Lsl(fen::Lsr(fen::Ld32(r, record + 8), 12), 8));
}
} // namespace

// Nothing to set up.
FEN_FUNC(ScriptObjModule5Init) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// Nothing to release.
FEN_FUNC(ScriptObjModule5Free) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// Prepares the running frame's motion of kind r1 towards (r2, r3).
FEN_FUNC(ScriptMotionSetup) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[6] = r[3];
    switch (r[1] & 0xFF) {
    case 1:
    case 2:
        if ((r[1] & 0xFF) == 1) fen::St16(r, r[4] + kWaitFrames, 0);
        r[0] = kMoverModeTarget;
        FEN_CALL(SceneParticlesStart);
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL(SceneParticlesSetTiming);
        FEN_CYCLES(2);
        fen::St16(r, r[4] + kWaitFrames, 0);
        break;
    case 3:
    case 4: fen::St16(r, r[4] + kWaitFrames, 0); break;
    default: break;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// One frame of the running frame's motion: 1 while it goes on, 0 when it is over.
FEN_FUNC(ScriptMotionStep) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kStepFrame;
    r[4] = r[0];
    r[5] = r[1]; // direction byte
    r[6] = r[2]; // position
    r[7] = r[3] & 0xFF;
    if (r[7] >= 1 && r[7] <= 4) {
        const u32 mode = r[7] == 1 ? 2 : r[7] == 2 ? 0 : r[7] == 3 ? 1 : 2;
        r[8] = mode;
        if (fen::LdS16(r, r[4] + kWaitFrames) == 0) {
            r[0] = fen::Ld32(r, r[6]);
            r[1] = fen::Ld32(r, r[6] + 4);
            r[2] = r[8];
            FEN_CALL(SceneParticlePlace);
        }
        FEN_CYCLES(4);
        fen::St16(r, r[4] + kWaitFrames, fen::Ld16(r, r[4] + kWaitFrames) + 1);
        if (r[7] <= 2) FEN_CALL(SceneParticlesStep);
        r[0] = r[8];
        FEN_CALL(SceneParticleAt);
        FEN_CYCLES(3);
        if (r[7] >= 3 && r[0] == 0) {
            r[fen::SP] += kStepFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
        PositionFrom(r, r[6], r[0]);
        r[0] = fen::LdS8(r, r[5]);
        r[1] = 1;
        FEN_CALL(DirApply);
        FEN_CYCLES(4);
        fen::St8(r, r[5], r[0]);
        r[0] = 1;
        if (r[7] <= 2 && static_cast<s32>(fen::LdS16(r, r[4] + kWaitFrames)) >= (r[7] == 1 ? 512 : 320)) {
            FEN_CALL(SceneParticlesRelease);
            r[0] = 0;
        }
        r[fen::SP] += kStepFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    if (r[7] == 5 && fen::LdS16(r, r[4] + kCtxKindId) == static_cast<s32>(kPartnerKind)) {
        r[0] = kActorA;
        FEN_CALL_NTH(EntityKind1FindSlot, 1);
        r[7] = r[0]; // a
        r[0] = kActorB;
        FEN_CALL_NTH(EntityKind1FindSlot, 2);
        r[8] = r[0]; // b
        FEN_CYCLES(4);
        const u32 value = static_cast<u32>(fen::LdS16(r, r[4] + kCtxKindValue));
        u32 t = ~0u;
        if (value == r[8]) {
            r[0] = fen::Ld32(r, r[4] + kCtxOwner);
            r[1] = r[fen::SP] + kStepFlags;
            FEN_CALL_ADDRESS_NTH(fen::Ld32(r, fen::Ld32(r, r[4] + kCtxOwnerKind) + kKindFlagsFn), 1);
            FEN_CYCLES(3);
            if (fen::Ld32(r, r[fen::SP] + kStepFlags) & kPartnerFlag) t = r[7];
        } else if (value == r[7]) {
            t = r[8];
        }
        if (static_cast<s32>(t) >= 0) {
            r[7] = t;
            r[0] = fen::Ld32(r, r[4] + kCtxOwner);
            r[1] = r[6];
            FEN_CALL_ADDRESS_NTH(fen::Ld32(r, fen::Ld32(r, r[4] + kCtxOwnerKind) + 0x0C), 2);
            r[0] = fen::Ld32(r, r[4] + kCtxOwner);
            r[1] = r[fen::SP] + kStepS;
            FEN_CALL_ADDRESS_NTH(fen::Ld32(r, fen::Ld32(r, r[4] + kCtxOwnerKind) + 0x08), 3);
            r[0] = r[7];
            r[1] = r[fen::SP] + kStepT;
            FEN_CALL(EntityKind1Centre);
            r[0] = r[7];
            r[1] = r[fen::SP] + kStepU;
            FEN_CALL(EntityKind1Size);
            r[0] = r[6];
            r[1] = r[fen::SP] + kStepS;
            r[2] = r[fen::SP] + kStepT;
            r[3] = r[fen::SP] + kStepU;
            FEN_CALL(BoxDirection8);
            FEN_CYCLES(3);
            if (r[0] == kNoDirection)
                FEN_DO(BoxDirection4SameSize<1>(f, r, r[6], r[fen::SP] + kStepT, fen::Ld32(r, kTurnConstantPool)));
            FEN_CYCLES(4);
            if (r[0] != kNoDirection && r[0] != static_cast<u32>(fen::LdS8(r, r[5]))) fen::St8(r, r[5], r[0]);
        }
    }
    r[0] = 0;
    r[fen::SP] += kStepFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Starts task object k + 1 with the task manager's starter for k (-1 to 8).
FEN_FUNC(ScriptTaskStartByNumber) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[4] + 1;
    switch (static_cast<s32>(r[4])) {
    case -1: FEN_CALL(TaskObjStartByKind); break;
    case 0: FEN_CALL_ADDRESS(fen::Ld32(r, kTaskZeroPool)); break;
    case 1: FEN_CALL(SceneTaskStart1); break;
    case 2: FEN_CALL(SceneTaskDefaultKind1); break;
    case 3: FEN_CALL(SceneTaskStart3); break;
    case 4: FEN_CALL(SceneTaskStart4); break;
    case 5: FEN_CALL(SceneTaskStart5); break;
    case 6: FEN_CALL(SceneTaskStart6); break;
    case 7: FEN_CALL(SceneTaskStart7); break;
    case 8: FEN_CALL(SceneTaskStart8); break;
    default: break;
    }
    FEN_POP_RETURN(kR4);
}

// Veneer with r0 and r1 unchanged to the routine of its pool word.
FEN_FUNC(ScriptLiteralJumpD) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kJumpDPool));
}
