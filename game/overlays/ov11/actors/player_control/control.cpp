// The player's control of the steered kind-1 actor: the global control lock,
// the actor's control block (state, mode, the pending touch command), the
// per-frame poll of keys and touch screen, and the d-pad's eight directions.
#include "game/main/base/input/keys.h"
#include "game/overlays/ov11/actors/actor_motion/actor_layout.h"

using namespace ov11;
using namespace ov11::actors;

namespace {
using namespace keys;
// Pool words holding the address of the control lock, one per routine.
constexpr u32 kLockSetPool = 0x022EA950, kQueryPool = 0x022EAA20, kPollPool = 0x022EAF5C;
constexpr u32 kLocked = 11, kUnlock = 10;
constexpr u32 kStateNormal = 1, kStateHeld = 5, kStateWaitTask = 6, kStateResume = 7;
constexpr u32 kNone = ~0u;

// Touch flags.
constexpr u32 kTouch0 = 1u << 0, kTouch4 = 1u << 4, kTouch5 = 1u << 5, kTouch6 = 1u << 6, kTouch7 = 1u << 7,
              kTouch8 = 1u << 8, kTouch9 = 1u << 9, kTouch10 = 1u << 10;

// The poll's frame: held and pressed masks (the task result shares the
// first), the probe's hit byte and point, the touch snapshot.
constexpr u32 kHeld = 0x00, kPressed = 0x04, kHit = 0x08, kPoint = 0x0C, kSnapshot = 0x14, kPollFrame = 0x30;
constexpr u32 kSnapFlags = 0x00, kSnapPoint0 = 0x04, kSnapPoint2 = 0x14;
constexpr u32 kPollSaved = kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9;

inline u32 Low16(u32 v) { return v & 0xFFFF; }
} // namespace

// Locks player control (11) or lifts the lock (10); other values change nothing.
FEN_FUNC(ControlLockSet) {
    FEN_CYCLES(6);
    if (r[0] == kLocked) {
        fen::St32(r, fen::Ld32(r, kLockSetPool), kLocked);
    } else if (r[0] == kUnlock) {
        const u32 lock = fen::Ld32(r, kLockSetPool);
        if (fen::Ld32(r, lock) == kLocked) fen::St32(r, lock, 0);
    }
    FEN_RETURN_LR();
}

// Control block back to no state and no mode, the pending touch command dropped.
FEN_FUNC(ControlBlockReset) {
    FEN_CYCLES(8);
    fen::St32(r, r[0] + kCbState, 0);
    fen::St32(r, r[0] + kCbMode, 0);
    fen::St32(r, r[0] + kCbKey1, kNone);
    fen::St32(r, r[0] + kCbSpare, 0);
    fen::St32(r, r[0] + kCbPendingMotion, 0);
    fen::St32(r, r[0] + kCbPendingFlag, 0);
    FEN_RETURN_LR();
}

// Control block state back to 0; the mode and the pending command stay.
FEN_FUNC(ControlBlockRestart) {
    FEN_CYCLES(5);
    fen::St32(r, r[0] + kCbState, 0);
    fen::St32(r, r[0] + kCbKey1, kNone);
    fen::St32(r, r[0] + kCbSpare, 0);
    FEN_RETURN_LR();
}

// Sets the control mode; 6 waits for a task result, 10 and 11 belong to the lock.
FEN_FUNC(ControlBlockSetMode) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[1] == kUnlock || r[1] == kLocked) FEN_POP_RETURN(kR4);
    if (r[1] == kStateWaitTask) {
        FEN_CALL(ControlBlockReset);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kCbState, kStateWaitTask);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kCbMode) == r[1]) FEN_POP_RETURN(kR4);
    fen::St32(r, r[4] + kCbMode, r[1]);
    fen::St32(r, r[4] + kCbKey1, kNone);
    fen::St32(r, r[4] + kCbSpare, 0);
    FEN_CALL(InputResetAll); // keys held across a mode change do not carry into it
    FEN_POP_RETURN(kR4);
}

// The control block's effective command: 11 while locked or while a global script runs.
FEN_FUNC(ControlBlockQuery) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld32(r, fen::Ld32(r, kQueryPool)) == kLocked) {
        r[0] = kLocked;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(ScriptHostIsBusy);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        r[0] = kLocked;
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::Ld32(r, r[4] + kCbMode);
    if (r[0] == 0) r[0] = fen::Ld32(r, r[4] + kCbState);
    FEN_POP_RETURN(kR4);
}

#define POLL_RETURN(value)          \
    do {                            \
        r[0] = (value);             \
        r[fen::SP] += kPollFrame;   \
        FEN_POP_RETURN(kPollSaved); \
    } while (0)

// What the player wants this frame: r0 = command code; motion (r1), direction
// (r2), parameter (r3) and the target point (stack word) are written.
FEN_FUNC(ControlInputPoll) {
    FEN_CYCLES(10);
    fen::Push(r, kPollSaved | kLr);
    r[fen::SP] -= kPollFrame;
    r[4] = r[0];                // block
    r[5] = r[1];                // motion word
    r[6] = r[2];                // direction byte
    r[7] = r[3];                // parameter word
    r[8] = fen::InArg(r, f, 0); // target point
    fen::St32(r, r[7], kNone);
    if (fen::Ld32(r, fen::Ld32(r, kPollPool)) == kLocked) POLL_RETURN(kStateHeld);
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kCbState) == kStateHeld) {
        r[0] = r[4];
        FEN_CALL_NTH(ControlBlockReset, 1);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kCbState, kStateHeld);
    }
    FEN_CYCLES(4);
    u32 e = fen::Ld32(r, r[4] + kCbMode);
    if (e == 0) e = fen::Ld32(r, r[4] + kCbState);

    if (e == kStateWaitTask) {
        r[0] = r[fen::SP] + kHeld;
        FEN_CALL(SceneExitCodeGet);
        FEN_CYCLES(3);
        if (r[0] == 0) {
            fen::St32(r, r[5], 0);
            fen::St8(r, r[6], kNone);
            POLL_RETURN(kStateWaitTask);
        }
        FEN_CALL(InputResetAll);
        r[0] = r[4];
        FEN_CALL_NTH(ControlBlockRestart, 1);
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kCbState, kStateNormal);
        r[0] = r[4];
        if (fen::Ld32(r, r[fen::SP] + kHeld) == kStateWaitTask) {
            FEN_CALL_NTH(ControlBlockRestart, 2);
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kCbState, kStateNormal);
            r[0] = r[fen::SP] + kHeld;
            FEN_CALL(HalfGet2Copy);
            FEN_CYCLES(3);
            r[0] = fen::LdS16(r, r[fen::SP] + kHeld);
            r[1] = 0;
            FEN_CALL(ScriptHostPostScript);
            FEN_CYCLES(4);
            fen::St32(r, r[5], 1);
            fen::St8(r, r[6], kNone);
            POLL_RETURN(fen::Ld32(r, r[4] + kCbState));
        }
        FEN_CALL_NTH(ControlBlockRestart, 3);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kCbState, kStateNormal);
        r[0] = 2;
        FEN_CALL(ScriptSignalSlotSet);
        FEN_CYCLES(3);
        fen::St32(r, r[5], 0);
        fen::St8(r, r[6], kNone);
        POLL_RETURN(kStateWaitTask);
    }
    if (e == kStateResume) {
        r[0] = r[4];
        FEN_CALL_NTH(ControlBlockRestart, 4);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kCbState, kStateNormal);
        POLL_RETURN(1);
    }
    if (e != kStateNormal) {
        fen::St32(r, r[5], 0);
        fen::St8(r, r[6], kNone);
        POLL_RETURN(e);
    }

    // Normal input.
    FEN_CALL(EntityKind1Slot0ControlIs1);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        fen::St32(r, r[4] + kCbPendingMotion, 0);
        fen::St32(r, r[4] + kCbPendingFlag, 0);
        POLL_RETURN(fen::Ld32(r, r[4] + kCbState));
    }
    r[0] = 0;
    r[1] = r[fen::SP] + kHeld;
    FEN_CALL(InputGetHeld);
    r[0] = 0;
    r[1] = r[fen::SP] + kPressed;
    FEN_CALL(MaskRecordStep);
    FEN_CALL(TaskObjStartByKind);
    FEN_CYCLES(2);
    bool blocked = r[0] == 0;
    if (!blocked) {
        FEN_CALL(TaskObjPoll);
        FEN_CYCLES(1);
        blocked = r[0] != 0;
    }
    if (blocked) {
        fen::St32(r, r[5], 0);
        fen::St8(r, r[6], kNone);
        POLL_RETURN(0);
    }
    FEN_CYCLES(6);
    const u32 held = fen::Ld16(r, r[fen::SP] + kHeld);
    const u32 pressed = fen::Ld16(r, r[fen::SP] + kPressed);
    fen::St32(r, r[4] + kCbKey1, (held & kKeyB) ? 0 : kNone);
    if (pressed & kKeyX) {
        fen::St32(r, r[5], 18);
        fen::St8(r, r[6], kNone);
        POLL_RETURN(kStateWaitTask);
    }
    if (pressed & kKeyA) {
        r[9] = 10;
    } else if (pressed & kKeyR) {
        r[9] = 9;
    } else if (fen::Ld32(r, r[4] + kCbKey1) == 0) {
        r[9] = 5;
    } else {
        FEN_CALL_NTH(GlobalByte4Get, 1);
        FEN_CYCLES(2);
        r[9] = r[0] != 0 ? 4 : 3;
    }
    fen::St32(r, r[5], r[9]);
    r[0] = fen::Ld16(r, r[fen::SP] + kHeld);
    FEN_CALL(PadDirection8);
    FEN_CYCLES(4);
    fen::St8(r, r[6], r[0]);
    const u32 dir = r[0];
    FEN_CALL(GlobalFlagAtLeast2);
    FEN_CYCLES(4);
    if (r[0] == 0 || dir != kNone || r[9] < 3 || r[9] > 5) {
        fen::St32(r, r[4] + kCbPendingMotion, 0);
        fen::St32(r, r[4] + kCbPendingFlag, 0);
        POLL_RETURN(fen::Ld32(r, r[4] + kCbState));
    }

    // Touch: probe the actor under the touched point.
    r[0] = r[fen::SP] + kSnapshot;
    FEN_CALL(TouchSnapshotGet);
    FEN_CYCLES(4);
    const u32 touch = fen::Ld16(r, r[fen::SP] + kSnapshot + kSnapFlags);
    u32 probed = 0;
    if (touch & (kTouch4 | kTouch10 | kTouch5)) {
        probed = r[fen::SP] + kSnapshot + kSnapPoint2;
    } else if (touch & kTouch0) {
        probed = r[fen::SP] + kSnapshot + kSnapPoint0;
    }
    u32 res = kNone;
    if (probed != 0) {
        r[0] = r[fen::SP] + kPoint;
        r[1] = probed;
        FEN_CALL(Ov11Record84OriginAdd);
        r[0] = r[fen::SP] + kHit;
        r[1] = r[fen::SP] + kPoint;
        FEN_CALL(EntityKind1ProbeArea);
        FEN_CYCLES(4);
        res = r[0];
        fen::St32(r, r[8], fen::Ld32(r, r[fen::SP] + kPoint));
        fen::St32(r, r[8] + 4, fen::Ld32(r, r[fen::SP] + kPoint + 4));
    } else {
        fen::St8(r, r[fen::SP] + kHit, 0);
    }
    FEN_CYCLES(3);
    if (Low16(res) <= 1 && fen::Ld8(r, r[fen::SP] + kHit) == 0) res = kNone;

    // The pending touch command: a walk toward the point, handed over on a later frame.
    const auto pend = [&](u32 motion) {
        fen::St32(r, r[4] + kCbPendingMotion, motion);
        fen::St32(r, r[4] + kCbPendingX, fen::Ld32(r, r[fen::SP] + kPoint));
        fen::St32(r, r[4] + kCbPendingY, fen::Ld32(r, r[fen::SP] + kPoint + 4));
        fen::St32(r, r[4] + kCbPendingFlag, 1);
    };
    FEN_CYCLES(4);
    if (touch & kTouch5) {
        if (Low16(res - 2) <= 1) {
            fen::St32(r, r[5], 9);
            POLL_RETURN(fen::Ld32(r, r[4] + kCbState));
        }
        if (Low16(res) <= 1) {
            fen::St32(r, r[5], 11);
            fen::St8(r, r[6], kNone);
            POLL_RETURN(2);
        }
        pend(17);
        POLL_RETURN(fen::Ld32(r, r[4] + kCbState));
    }
    if (touch & (kTouch4 | kTouch10)) {
        if (res == 2) {
            fen::St32(r, r[5], 18);
            fen::St8(r, r[6], kNone);
            POLL_RETURN(kStateWaitTask);
        }
        if (res == 3) {
            fen::St32(r, r[5], 9);
            POLL_RETURN(fen::Ld32(r, r[4] + kCbState));
        }
        if (Low16(res) <= 1) {
            fen::St32(r, r[5], 11);
            fen::St8(r, r[6], kNone);
            POLL_RETURN(2);
        }
        FEN_CALL_NTH(GlobalByte4Get, 2);
        FEN_CYCLES(3);
        pend(r[0] != 0 ? 16 : 15);
        POLL_RETURN(fen::Ld32(r, r[4] + kCbState));
    }
    if (touch & kTouch9) {
        fen::St32(r, r[5], 14);
        fen::St8(r, r[6], kNone);
        POLL_RETURN(3);
    }
    if (touch & kTouch7) {
        fen::St32(r, r[5], 5);
        fen::St8(r, r[6], kNone);
        POLL_RETURN(3);
    }
    if (touch & kTouch6) {
        if ((touch & kTouch8) || res == kNone) {
            if (r[9] == 5) {
                fen::St32(r, r[5], 14);
            } else {
                FEN_CALL_NTH(GlobalByte4Get, 3);
                FEN_CYCLES(2);
                fen::St32(r, r[5], r[0] != 0 ? 13 : 12);
            }
        }
        fen::St8(r, r[6], kNone);
        POLL_RETURN(3);
    }
    FEN_CYCLES(3);
    const u32 pendingMotion = fen::Ld32(r, r[4] + kCbPendingMotion);
    if (pendingMotion == 0) POLL_RETURN(fen::Ld32(r, r[4] + kCbState));
    fen::St32(r, r[5], pendingMotion);
    fen::St8(r, r[6], kNone);
    fen::St32(r, r[8], fen::Ld32(r, r[4] + kCbPendingX));
    fen::St32(r, r[8] + 4, fen::Ld32(r, r[4] + kCbPendingY));
    fen::St32(r, r[7], fen::Ld32(r, r[4] + kCbPendingFlag) != 0 ? 1 : 0);
    fen::St32(r, r[4] + kCbPendingFlag, 0);
    POLL_RETURN(4);
}

#undef POLL_RETURN

// Forgets the pending touch command.
FEN_FUNC(ControlBlockClearPending) {
    FEN_CYCLES(4);
    fen::St32(r, r[0] + kCbPendingMotion, 0);
    fen::St32(r, r[0] + kCbPendingFlag, 0);
    FEN_RETURN_LR();
}

// The d-pad's direction 0..7, -1 with no direction key; up beats down, right beats left.
FEN_FUNC(PadDirection8) {
    FEN_CYCLES(6);
    const u32 k = r[0];
    if (k & kKeyUp) {
        r[0] = (k & kKeyRight) ? 3 : (k & kKeyLeft) ? 5 : 4;
    } else if (k & kKeyDown) {
        r[0] = (k & kKeyRight) ? 1 : (k & kKeyLeft) ? 7 : 0;
    } else if (k & kKeyRight) {
        r[0] = 2;
    } else if (k & kKeyLeft) {
        r[0] = 6;
    } else {
        r[0] = kNone;
    }
    FEN_RETURN_LR();
}
