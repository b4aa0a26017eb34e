// The frame API mode threads pace themselves with: installing the per-frame
// routine, the handshake with the main loop, idle sleep, tick waits, the frame
// time, and the interrupt master switches.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

// FrameControl
constexpr u32 kModeBlocked = 0, kLidActive = 2, kLoopWaiting = 3, kLastResult = 6, kSkipTickWait = 7,
              kVBlankSleep = 9, kIdleWaitsForMode = 10, kCardRemoved = 13, kFrameProc = 16, kRunning = 24,
              kTimeCount = 28, kTickPasses = 40, kWaitCount = 44, kMainTask = 52;
constexpr u32 kWaitPriority = 11;

// Pool words. Where a routine's own pool word for FrameControl or a frame
// SyncObj is not known, it reads MainLoop's word for the same global: both
// hold the same address.
constexpr u32 kPoolFrameControl = 0x020035E0;
constexpr u32 kPoolFrameGo = 0x020035CC, kPoolFrameDone = 0x020035D0, kPoolFrameTick = 0x020035D4;
constexpr u32 kPoolTimeHalfword = 0x0200381C, kPoolTimeFactor = 0x02003820;

// The priority bracket: a two-word save area at SP.
#define PRIORITY_BRACKET_ENTER(nth)            \
    do {                                       \
        r[0] = r[fen::SP];                     \
        r[1] = kWaitPriority;                  \
        FEN_CALL_NTH(ThreadPrioritySave, nth); \
    } while (0)
#define PRIORITY_BRACKET_LEAVE(nth)               \
    do {                                          \
        r[0] = r[fen::SP];                        \
        FEN_CALL_NTH(ThreadPriorityRestore, nth); \
    } while (0)
} // namespace

// The resource-mask module's own twin of IrqMasterOff.
FEN_FUNC(ResIrqMasterOff) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, 0x020030E0);
    r[0] = fen::Ld16(r, r[1]);
    fen::St16(r, r[1], 0);
    FEN_RETURN_LR();
}

// The resource-mask module's own twin of IrqMasterOn.
FEN_FUNC(ResIrqMasterOn) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, 0x020030F8);
    r[0] = fen::Ld16(r, r[1]);
    fen::St16(r, r[1], 1);
    FEN_RETURN_LR();
}

// Sets the interrupt master enable on; returns what it held.
FEN_FUNC(IrqMasterOn) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, 0x0200361C);
    r[0] = fen::Ld16(r, r[1]);
    fen::St16(r, r[1], 1);
    FEN_RETURN_LR();
}

// The tick-thread pass count.
FEN_FUNC(FrameCtlGetWord40) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x020037B0) + kTickPasses);
    FEN_RETURN_LR();
}

// Time in frames as a float: the count plus a scaled fraction, read with
// interrupts masked so both halves belong together.
FEN_FUNC(FrameTimeGet) {
    FEN_CYCLES(4);
    fen::Push(r, 0x30u | 1u << 14);
    FEN_CALL(IrqMasterOff);
    r[4] = fen::Ld32(r, fen::Ld32(r, kPoolFrameControl) + kTimeCount);
    fen::Subs(r, r[4], 0);
    if (fen::EQ(r)) {
        FEN_CYCLES(2);
        FEN_CALL_NTH(IrqMasterOn, 1);
        r[0] = 0;
        FEN_POP_RETURN(0x30u);
    }
    FEN_CYCLES(6);
    r[5] = fen::Ld16(r, fen::Ld32(r, kPoolTimeHalfword));
    FEN_CALL_NTH(IrqMasterOn, 2);
    r[0] = r[5];
    FEN_CALL_NTH(FloatFromInt, 1);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kPoolTimeFactor);
    FEN_CALL(FloatMultiply);
    r[5] = r[0];
    r[0] = r[4];
    FEN_CALL_NTH(FloatFromInt, 2);
    r[1] = r[5];
    FEN_CALL(FloatAdd);
    FEN_POP_RETURN(0x30u);
}

// Sets the interrupt master enable off; returns what it held.
FEN_FUNC(IrqMasterOff) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, 0x02003838);
    r[0] = fen::Ld16(r, r[1]);
    fen::St16(r, r[1], 0);
    FEN_RETURN_LR();
}

// Installs, replaces or removes the per-frame routine; a first install blocks
// the mode thread until the main loop's first handshake.
FEN_FUNC(FrameProcSet) {
    FEN_CYCLES(6);
    fen::Push(r, 0x70u | 1u << 14);
    r[fen::SP] -= 8;
    r[4] = r[0];
    PRIORITY_BRACKET_ENTER(1);
    FEN_CALL(GameLockEnter);
    FEN_CYCLES(6);
    r[6] = fen::Ld32(r, kPoolFrameControl);
    fen::St8(r, r[6] + kLidActive, 1);
    r[5] = fen::Ld32(r, r[6] + kFrameProc);
    fen::St32(r, r[6] + kFrameProc, r[4]);
    FEN_CALL(GameLockLeave);
    FEN_CYCLES(4);
    fen::Subs(r, r[4], 0);
    if (fen::NE(r)) {
        fen::Subs(r, r[5], 0);
        if (fen::EQ(r)) {
            FEN_CYCLES(5);
            fen::St8(r, r[6] + kModeBlocked, 1);
            r[0] = fen::Ld32(r, kPoolFrameDone);
            FEN_CALL_NTH(SyncObjPost, 1);
            r[0] = fen::Ld32(r, kPoolFrameGo);
            FEN_CALL(SyncObjWait);
        }
    } else {
        fen::Subs(r, r[5], 0);
        if (fen::NE(r)) {
            FEN_CYCLES(4);
            fen::St8(r, r[6] + kLoopWaiting, 0);
            r[0] = fen::Ld32(r, kPoolFrameDone);
            FEN_CALL_NTH(SyncObjPost, 2);
        }
    }
    FEN_CYCLES(3);
    PRIORITY_BRACKET_LEAVE(1);
    r[fen::SP] += 8;
    FEN_POP_RETURN(0x70u);
}

// Whether the main loop waits for the mode thread.
FEN_FUNC(FrameCtlIsWaiting) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, kPoolFrameControl) + kLoopWaiting);
    FEN_RETURN_LR();
}

// The mode thread's frame pacing: blocks until the main loop's next handshake
// while a frame routine runs; sleeps for good once the card is gone.
FEN_FUNC(FrameWait) {
    FEN_CYCLES(5);
    fen::Push(r, 0x30u | 1u << 14);
    r[fen::SP] -= 8;
    PRIORITY_BRACKET_ENTER(1);
    FEN_CALL(GameLockEnter);
    r[4] = fen::Ld32(r, kPoolFrameControl);
    r[5] = fen::Ld32(r, r[4] + kRunning);
    FEN_CALL(GameLockLeave);
    FEN_CYCLES(4);
    fen::Subs(r, r[5], 0);
    if (fen::NE(r)) {
        FEN_CYCLES(5);
        fen::St8(r, r[4] + kModeBlocked, 1);
        if (fen::Ld8(r, r[4] + kSkipTickWait) != 0) {
            FEN_CYCLES(3);
            r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kMainTask));
            FEN_CALL(SysThreadWakeupDirect);
        }
        r[0] = fen::Ld32(r, kPoolFrameGo);
        FEN_CALL(SyncObjWait);
    } else {
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kSkipTickWait, 0);
    }
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kWaitCount, fen::Ld32(r, r[4] + kWaitCount) + 1);
    PRIORITY_BRACKET_LEAVE(1);
    if (fen::Ld8(r, r[4] + kCardRemoved) != 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_CALL(ThreadHaltOrStop);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(0x30u);
}

// The mode thread's step is done; both sides go on.
FEN_FUNC(FrameHandshakePost) {
    FEN_CYCLES(5);
    fen::Push(r, 0x10u | 1u << 14);
    r[fen::SP] -= 8;
    r[4] = fen::Ld32(r, kPoolFrameControl);
    if (fen::Ld8(r, r[4] + kLoopWaiting) != 0) {
        FEN_CYCLES(6);
        PRIORITY_BRACKET_ENTER(1);
        fen::St8(r, r[4] + kLoopWaiting, 0);
        fen::St8(r, r[4] + kLastResult, 0);
        r[0] = fen::Ld32(r, kPoolFrameDone);
        FEN_CALL(SyncObjPost);
        PRIORITY_BRACKET_LEAVE(1);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(0x10u);
}

// The mode thread's step is done; it blocks until the next handshake.
FEN_FUNC(FrameHandshakePostWait) {
    FEN_CYCLES(5);
    fen::Push(r, 0x10u | 1u << 14);
    r[fen::SP] -= 8;
    r[4] = fen::Ld32(r, kPoolFrameControl);
    if (fen::Ld8(r, r[4] + kLoopWaiting) != 0) {
        FEN_CYCLES(6);
        PRIORITY_BRACKET_ENTER(1);
        fen::St8(r, r[4] + kLastResult, 0);
        r[0] = fen::Ld32(r, kPoolFrameDone);
        FEN_CALL(SyncObjPost);
        r[0] = fen::Ld32(r, kPoolFrameGo);
        FEN_CALL(SyncObjWait);
        PRIORITY_BRACKET_LEAVE(1);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(0x10u);
}

// The main thread's idle pass: sleeps until the V-blank, or until the mode
// thread's next FrameWait when asked to.
FEN_FUNC(FrameIdleSleep) {
    FEN_CYCLES(5);
    fen::Push(r, 0x10u | 1u << 14);
    r[fen::SP] -= 8;
    PRIORITY_BRACKET_ENTER(1);
    r[4] = fen::Ld32(r, kPoolFrameControl);
    if (fen::Ld8(r, r[4] + kIdleWaitsForMode) == 0) {
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kVBlankSleep, 1);
        r[0] = 0;
        FEN_CALL_NTH(SysThreadSleepOn, 1);
        fen::St8(r, r[4] + kVBlankSleep, 0);
    } else {
        FEN_CYCLES(5);
        fen::St8(r, r[4] + kIdleWaitsForMode, 0);
        fen::St8(r, r[4] + kSkipTickWait, 1);
        r[0] = 0;
        FEN_CALL_NTH(SysThreadSleepOn, 2);
    }
    FEN_CYCLES(4);
    r[4] = fen::Ld8(r, r[4] + kModeBlocked);
    PRIORITY_BRACKET_LEAVE(1);
    r[0] = r[4];
    r[fen::SP] += 8;
    FEN_POP_RETURN(0x10u);
}

// Waits for the next frame tick; returns the tick-thread pass count.
FEN_FUNC(FrameTickWait) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 14);
    r[0] = fen::Ld32(r, kPoolFrameTick);
    FEN_CALL(SyncObjWait);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kPoolFrameControl) + kTickPasses);
    FEN_POP_RETURN(0);
}
