// The list screens' vertical scroll bar: a thumb object on a track of the main
// screen, run by a per-frame routine of the base that writes the bar's event
// byte and honours its lock byte.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kScrollPriority = 128, kThumbPriority = 1;

FEN_INLINE u32 Bar(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
} // namespace

// Creates the bar of mode r0: track length r1, x r2, top y r3, the thumb
// offset on the stack; the thumb goes to (x, top y + offset).
FEN_FUNC(Ov2ScrollBarCreate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    r[0] = kScrollBarBytes;
    r[1] = 4;
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(10);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kScrollCreatePool), r[4]);
    fen::St8(r, r[4] + kScrollMode, r[5]);
    fen::St8(r, r[4] + kScrollLength, r[6]);
    fen::St8(r, r[4] + kScrollOffset, fen::InArg(r, f, 0));
    r[0] = r[7];
    r[1] = r[8];
    r[2] = r[4] + kScrollX;
    FEN_CALL(Ov2PointStore);
    FEN_CYCLES(5);
    r[0] = 0;
    r[1] = fen::Ld8(r, fen::Ld32(r, kScrollThumbTablePool) + r[5]);
    r[2] = 1;
    FEN_CALL(Ov2GroupNew);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kScrollThumb, r[0]);
    r[1] = ~0u;
    r[2] = r[7];
    r[3] = r[8] + fen::Ld8(r, r[4] + kScrollOffset);
    FEN_CALL(Ov2GroupSetPos);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kScrollThumb);
    r[1] = ~0u;
    r[2] = kThumbPriority;
    FEN_CALL(Ov2GroupSetPriority);
    FEN_CYCLES(5);
    r[0] = 0;
    r[1] = fen::Ld32(r, kScrollRoutinePool);
    r[2] = 0;
    r[3] = kScrollPriority;
    FEN_CALL(Ov2TaskPost);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kScrollTask, r[0]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Ends the bar's routine, releases its thumb and frees it.
FEN_FUNC(Ov2ScrollBarRelease) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Bar(r, kScrollReleasePool);
    r[0] = 0;
    r[1] = fen::Ld32(r, r[4] + kScrollTask);
    FEN_CALL(Ov2ForwardA);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kScrollThumb);
    FEN_CALL(Ov2GroupRelease);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kScrollFreePool);
    FEN_CALL(Ov2FreeAndClear);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2ScrollBarThumbOffset) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, Bar(r, kScrollOffsetPool) + kScrollOffset);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2ScrollBarEvent) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, Bar(r, kScrollEventPool) + kScrollEvent);
    FEN_RETURN_LR();
}

// The base's thumb mover, arguments passed on.
FEN_FUNC(Ov2ScrollBarMoveThumb) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kScrollMoverPool);
    FEN_JUMP(r[12]);
}

FEN_FUNC(Ov2ScrollBarUnlock) {
    FEN_CYCLES(5);
    fen::St8(r, Bar(r, kScrollUnlockPool) + kScrollLock, 0);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2ScrollBarLock) {
    FEN_CYCLES(5);
    fen::St8(r, Bar(r, kScrollLockPool) + kScrollLock, 1);
    FEN_RETURN_LR();
}
