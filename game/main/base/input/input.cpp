// Input channels: the once-a-frame update with edges and auto-repeat, the
// getters game code reads buttons through, the resets, and the input module's
// start-up and tick.
#include "game/declarations/routines.h"
#include "game/main/base/input/keys.h"
#include "runtime/kit.h"

namespace {
using namespace keys;
using fen::u32;

constexpr u32 kSampleSize = 12, kChannelSize = 68, kChannels = 2;
// InputChannel
constexpr u32 kKind = 0, kTicks = 4, kHeld = 8, kHeldThroughout = 10, kIndex = 12;
constexpr u32 kEdgeAFlag = 16, kEdgeACurrent = 18, kEdgeAPrevious = 20, kEdgeAPressed = 22;
constexpr u32 kEdgeBFlag = 28, kEdgeBCurrent = 30, kEdgeBPrevious = 32, kEdgeBOutput = 34;
constexpr u32 kRepeatA = 36, kRepeatB = 52;
// repeat record, from its start
constexpr u32 kRepFlag = 0, kRepLock = 1, kRepCountdown = 4, kRepCurrent = 8, kRepPrevious = 10, kRepOutput = 12;
constexpr u32 kFirstDelay = 30, kPeriod = 6; // in sampler ticks
} // namespace

// Once a frame: turns the accumulated samples into held, edge and repeat
// words, then restarts the samples.
FEN_FUNC(InputFrameUpdate) {
    FEN_CYCLES(5);
    fen::Push(r, 0x1F0u | 1u << 14);
    r[0] = fen::Ld32(r, 0x020061D8);
    FEN_CALL(PrioMutexLock);
    r[4] = 0;
    for (;;) {
        FEN_CYCLES(10);
        r[5] = fen::Ld32(r, 0x020061DC) + r[4] * kSampleSize;
        r[6] = fen::Ld32(r, 0x020061E0) + r[4] * kChannelSize;
        fen::St32(r, r[6] + 0, fen::Ld32(r, r[5] + 0));
        fen::St32(r, r[6] + 4, fen::Ld32(r, r[5] + 4));
        fen::St32(r, r[6] + 8, fen::Ld32(r, r[5] + 8));
        r[0] = fen::Ld32(r, r[5] + kKind);
        fen::Subs(r, r[0], 0);
        if (fen::NE(r)) {
            FEN_CYCLES(40);
            r[7] = fen::Ld16(r, r[6] + kHeldThroughout);
            r[8] = fen::Ld16(r, r[6] + kHeld);
            fen::St16(r, r[6] + kEdgeAPrevious, fen::Ld16(r, r[6] + kEdgeAPrevious) & r[7]);
            fen::St16(r, r[6] + kEdgeACurrent, r[8]);
            fen::St8(r, r[6] + kEdgeAFlag, 1);
            // A release between frames does not clear edge B's direction pad.
            fen::St16(r, r[6] + kEdgeBPrevious, fen::Ld16(r, r[6] + kEdgeBPrevious) & (r[7] | kKeyDirections));
            fen::St16(r, r[6] + kEdgeBCurrent, r[8]);
            fen::St8(r, r[6] + kEdgeBFlag, 1);
            r[1] = r[6] + kRepeatA;
            fen::St16(r, r[1] + kRepPrevious, fen::Ld16(r, r[1] + kRepPrevious) & r[7]);
            fen::St16(r, r[1] + kRepCurrent, r[8] & fen::Ld32(r, 0x020061E8));
            fen::St8(r, r[1] + kRepFlag, 1);
            r[1] = r[6] + kRepeatB;
            fen::St16(r, r[1] + kRepPrevious, fen::Ld16(r, r[1] + kRepPrevious) & r[7]);
            fen::St16(r, r[1] + kRepCurrent, r[8] & kKeyDirections);
            fen::St8(r, r[1] + kRepFlag, 1);
            for (r[1] = r[6] + kRepeatA;; r[1] = r[6] + kRepeatB) {
                FEN_CYCLES(8);
                r[0] = fen::Ld16(r, r[1] + kRepCurrent);
                fen::Subs(r, r[0], 0);
                if (fen::EQ(r)) {
                    fen::St8(r, r[1] + kRepLock, 0);
                    fen::St32(r, r[1] + kRepCountdown, 0);
                } else if (fen::Ld8(r, r[1] + kRepLock) == 0) {
                    fen::St32(r, r[1] + kRepCountdown,
                              fen::Ld32(r, r[1] + kRepCountdown) - fen::Ld32(r, r[5] + kTicks));
                }
                if (r[1] == r[6] + kRepeatB) break;
            }
            FEN_CYCLES(4);
            fen::St16(r, r[5] + kHeldThroughout, fen::Ld32(r, 0x020061E4));
            fen::St32(r, r[5] + kTicks, 0);
        }
        r[4] += 1;
        fen::Subs(r, r[4], kChannels);
        if (!fen::LT(r)) break;
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, 0x020061D8);
    FEN_CALL(PrioMutexUnlock);
    FEN_POP_RETURN(0x1F0u);
}

// The buttons held at the latest tick.
FEN_FUNC(InputGetHeld) {
    FEN_CYCLES(9);
    r[2] = fen::Ld32(r, 0x0200621C) + r[0] * kChannelSize;
    fen::St16(r, r[1], fen::Ld16(r, r[2] + kHeld));
    r[0] = fen::Ld32(r, r[2] + kKind);
    fen::Subs(r, r[0], 0);
    r[0] = fen::NE(r) ? 1 : 0;
    FEN_RETURN_LR();
}

// Both edge records restart from the current buttons: what is held counts as
// already down.
FEN_FUNC(InputEdgeReset) {
    FEN_CYCLES(12);
    r[1] = fen::Ld32(r, 0x02006258) + r[0] * kChannelSize;
    fen::St32(r, r[1] + kIndex, r[0]);
    r[2] = 0;
    fen::St8(r, r[1] + kEdgeBFlag, r[2]);
    fen::St8(r, r[1] + kEdgeAFlag, r[2]);
    fen::St16(r, r[1] + kEdgeBOutput, r[2]);
    fen::St16(r, r[1] + kEdgeAPressed, r[2]);
    fen::St16(r, r[1] + kEdgeAPrevious, fen::Ld16(r, r[1] + kEdgeACurrent));
    fen::St16(r, r[1] + kEdgeBPrevious, fen::Ld16(r, r[1] + kEdgeBCurrent));
    FEN_RETURN_LR();
}

// Newly pressed buttons, computed once per frame.
FEN_FUNC(MaskRecordStep) {
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, 0x020062C0) + r[0] * kChannelSize;
    r[3] = fen::Ld8(r, r[2] + kEdgeAFlag);
    fen::Subs(r, r[3], 0);
    if (fen::NE(r)) {
        FEN_CYCLES(10);
        fen::St8(r, r[2] + kEdgeAFlag, 0);
        r[3] = fen::Ld16(r, r[2] + kEdgeACurrent);
        r[12] = fen::Ld16(r, r[2] + kEdgeAPrevious) ^ fen::Ld32(r, 0x020062C4);
        fen::St16(r, r[2] + kEdgeAPressed, r[3] & r[12]);
        fen::St16(r, r[2] + kEdgeAPrevious, r[3]);
    }
    FEN_CYCLES(6);
    fen::St16(r, r[1], fen::Ld16(r, r[2] + kEdgeAPressed));
    r[0] = fen::Ld32(r, r[2] + kKind);
    fen::Subs(r, r[0], 0);
    r[0] = fen::NE(r) ? 1 : 0;
    FEN_RETURN_LR();
}

// Repeat A restarts locked: held buttons do not repeat until released.
FEN_FUNC(InputRepeatResetA) {
    FEN_CYCLES(9);
    r[1] = fen::Ld32(r, 0x020062F8) + r[0] * kChannelSize + kRepeatA;
    fen::St8(r, r[1] + kRepFlag, 0);
    fen::St8(r, r[1] + kRepLock, 1);
    fen::St32(r, r[1] + kRepCountdown, 1);
    fen::St16(r, r[1] + kRepPrevious, fen::Ld16(r, r[1] + kRepCurrent));
    fen::St16(r, r[1] + kRepOutput, 0);
    FEN_RETURN_LR();
}

namespace {
// The repeat step both records share; `added` is the countdown after a button
// joins others already held (repeat A waits the first delay again).
inline void RepeatStep(u32* r, u32 mask, u32 added) {
    fen::St8(r, r[2] + kRepFlag, 0);
    r[3] = fen::Ld16(r, r[2] + kRepCurrent);
    fen::St16(r, r[2] + kRepOutput, r[3]);
    r[12] = fen::Ld16(r, r[2] + kRepPrevious);
    fen::Subs(r, r[12], 0);
    if (fen::EQ(r)) {
        fen::St32(r, r[2] + kRepCountdown, kFirstDelay);
    } else if ((r[3] & (r[12] ^ mask)) != 0) {
        fen::St32(r, r[2] + kRepCountdown, added);
    } else {
        fen::Subs(r, fen::Ld32(r, r[2] + kRepCountdown), 0);
        if (fen::LE(r))
            fen::St32(r, r[2] + kRepCountdown, kPeriod);
        else
            fen::St16(r, r[2] + kRepOutput, 0);
    }
    fen::St16(r, r[2] + kRepPrevious, r[3]);
}
} // namespace

// Auto-repeat of the buttons of the repeat-A mask.
FEN_FUNC(InputRepeatStepA) {
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, 0x02006398) + r[0] * kChannelSize + kRepeatA;
    if (fen::Ld8(r, r[2] + kRepFlag) != 0) {
        FEN_CYCLES(16);
        RepeatStep(r, fen::Ld32(r, 0x0200639C), kFirstDelay);
    }
    FEN_CYCLES(6);
    fen::St16(r, r[1], fen::Ld16(r, r[2] + kRepOutput));
    r[0] = fen::Ld32(r, r[2] - kRepeatA + kKind);
    fen::Subs(r, r[0], 0);
    r[0] = fen::NE(r) ? 1 : 0;
    FEN_RETURN_LR();
}

// Repeat B (direction pad) restarts locked.
FEN_FUNC(InputRepeatResetB) {
    FEN_CYCLES(9);
    r[1] = fen::Ld32(r, 0x020063D0) + r[0] * kChannelSize + kRepeatB;
    fen::St8(r, r[1] + kRepFlag, 0);
    fen::St8(r, r[1] + kRepLock, 1);
    fen::St32(r, r[1] + kRepCountdown, 1);
    fen::St16(r, r[1] + kRepPrevious, fen::Ld16(r, r[1] + kRepCurrent));
    fen::St16(r, r[1] + kRepOutput, 0);
    FEN_RETURN_LR();
}

// Stops the direction-pad repeat until every direction is released.
FEN_FUNC(InputRepeatLockB) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, 0x020063F0) + r[0] * kChannelSize + kRepeatB;
    fen::St8(r, r[1] + kRepLock, 1);
    fen::St32(r, r[1] + kRepCountdown, 1);
    FEN_RETURN_LR();
}

// Auto-repeat of the direction pad; an added direction repeats after one period.
FEN_FUNC(InputRepeatStep) {
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, 0x02006490) + r[0] * kChannelSize + kRepeatB;
    if (fen::Ld8(r, r[2] + kRepFlag) != 0) {
        FEN_CYCLES(16);
        RepeatStep(r, fen::Ld32(r, 0x02006494), kPeriod);
    }
    FEN_CYCLES(6);
    fen::St16(r, r[1], fen::Ld16(r, r[2] + kRepOutput));
    r[0] = fen::Ld32(r, r[2] - kRepeatB + kKind);
    fen::Subs(r, r[0], 0);
    r[0] = fen::NE(r) ? 1 : 0;
    FEN_RETURN_LR();
}

// For menus: newly pressed buttons, or else the repeating direction pad.
FEN_FUNC(InputPressedOrRepeat) {
    FEN_CYCLES(6);
    fen::Push(r, 0x70u | 1u << 14);
    r[fen::SP] -= 8;
    r[5] = r[0];
    r[4] = r[1];
    FEN_CALL(MaskRecordStep);
    r[6] = r[0];
    r[0] = fen::Ld16(r, r[4]) & fen::Ld32(r, 0x02006500);
    fen::St16(r, r[4], r[0]);
    fen::Subs(r, r[0], 0);
    if (fen::NE(r)) {
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(InputRepeatResetB);
    } else {
        FEN_CYCLES(8);
        r[0] = r[5];
        r[1] = r[fen::SP];
        FEN_CALL(InputRepeatStep);
        fen::St16(r, r[4], fen::Ld16(r, r[4]) | fen::Ld16(r, r[fen::SP]));
    }
    FEN_CYCLES(4);
    r[0] = r[6];
    r[fen::SP] += 8;
    FEN_POP_RETURN(0x70u);
}

// Input module start-up: control bytes, owner flags, the sampler and touch.
FEN_FUNC(InputModuleInit) {
    FEN_CYCLES(20);
    fen::Push(r, 1u << 14);
    r[1] = fen::Ld32(r, 0x02006D9C);
    r[0] = 0;
    fen::St8(r, r[1] + 2, r[0]);
    fen::St8(r, r[1] + 1, r[0]);
    fen::St8(r, r[1] + 0, r[0]);
    fen::St32(r, r[1] + 16, r[0]);
    fen::St32(r, r[1] + 12, r[0]);
    fen::St8(r, r[1] + 9, 1);
    r[1] = fen::Ld32(r, 0x02006DA0);
    for (r[2] = 3; r[2] <= 8; r[2]++) fen::St8(r, r[1] + r[2], r[0]);
    FEN_CALL(InputSamplerInit);
    FEN_CALL(TouchInit);
    FEN_POP_RETURN(0);
}

// A screen takes over the input: held buttons and a touch in progress are
// ignored until released.
FEN_FUNC(InputResetAll) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 14);
    r[0] = 0;
    FEN_CALL(InputEdgeReset);
    r[0] = 0;
    FEN_CALL(InputRepeatResetB);
    r[0] = 0;
    FEN_CALL(InputRepeatLockB);
    FEN_CALL(TouchReset);
    FEN_POP_RETURN(0);
}

// As InputResetAll, but a touch in progress goes on as a long hold.
FEN_FUNC(InputResetAllKeepHold) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 14);
    r[0] = 0;
    FEN_CALL(InputEdgeReset);
    r[0] = 0;
    FEN_CALL(InputRepeatResetB);
    r[0] = 0;
    FEN_CALL(InputRepeatLockB);
    FEN_CALL(TouchResetKeepHold);
    FEN_POP_RETURN(0);
}

// One tick of the tick thread: buttons, touch, then the optional tick hook.
FEN_FUNC(InputTick) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 14);
    FEN_CALL(InputSampleTick);
    FEN_CALL(TouchSampleStep);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x02006E10));
    fen::Subs(r, r[0], 0);
    if (fen::NE(r)) FEN_CALL_ADDRESS(r[0]);
    FEN_POP_RETURN(0);
}

// Resets channel 0 when another part of the game becomes the input owner.
FEN_FUNC(InputOwnerUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, 0x10u | 1u << 14);
    r[1] = fen::Ld32(r, 0x02006EBC);
    r[4] = 0;
    for (r[0] = 4; r[0] <= 5; r[0]++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[1] + 3 + r[0]) != 0) {
            r[4] = r[0];
            break;
        }
    }
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, 0x02006EC0);
    fen::Subs(r, fen::Ld32(r, r[1] + 16), r[4]);
    if (fen::NE(r)) {
        FEN_CYCLES(3);
        r[0] = 0;
        FEN_CALL(InputEdgeReset);
        r[0] = 0;
        FEN_CALL(InputRepeatResetA);
        r[0] = 0;
        FEN_CALL(InputRepeatResetB);
    }
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, 0x02006EC0) + 16, r[4]);
    FEN_POP_RETURN(0x10u);
}

// Sets the word the input tick hook is read from.
FEN_FUNC(InputHookSet) {
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, 0x02006ED0), r[0]);
    FEN_RETURN_LR();
}
