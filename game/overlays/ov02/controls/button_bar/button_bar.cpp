// The touch button bar's slide, settle and finish steps of its task, closing,
// and the choice, lock and closing accessors the screen steps poll.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// The bar's global, as Ov2ButtonBarCreate names it.
constexpr u32 kBarGlobalPool = 0x023346A0;
// Ov2ButtonBarClose's words: the routine that rewrites the task's routine, and the slide-out.
constexpr u32 kCloseStorePool = 0x023346D4, kCloseSlideOutPool = 0x023346D8;
constexpr u32 kBarClosedY = 192, kBarOpenY = 168, kBarStep = 4, kSettleFrames = 3;

FEN_INLINE u32 Bar(u32* r) { return fen::Ld32(r, fen::Ld32(r, kBarGlobalPool)); }

// The bar group's position into two stack words; r[0] = the Y read.
FEN_INLINE fen::Flow BarY(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, Bar(r) + kBarGroup);
    r[1] = 0;
    r[2] = r[fen::SP];
    r[3] = r[fen::SP] + 4;
    FEN_CALL(Ov2EntryGetPos);
    r[0] = fen::Ld32(r, r[fen::SP] + 4);
    return fen::Flow::Next;
}
} // namespace

// Four pixels up a frame until the bar is open, then the settle wait.
FEN_FUNC(Ov2ButtonBarSlideIn) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    FEN_DO(BarY(f, r));
    FEN_CYCLES(3);
    r[0] -= kBarStep;
    const u32 y = r[0];
    FEN_CALL_NTH(Ov2ButtonBarPlace, 1);
    if (static_cast<s32>(y) <= static_cast<s32>(kBarOpenY)) {
        FEN_CYCLES(4);
        r[0] = kBarOpenY;
        FEN_CALL_NTH(Ov2ButtonBarPlace, 2);
        fen::St32(r, r[4] + kTaskRoutine, Ov2ButtonBarSettle_routine.address);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Nothing chosen from the first settle frame; touches are watched after four.
FEN_FUNC(Ov2ButtonBarSettle) {
    FEN_CYCLES(8);
    const u32 bar = Bar(r);
    fen::St8(r, bar + kBarChoice, static_cast<u32>(-1));
    const u32 frames = (fen::Ld16(r, bar + kBarFrames) + 1) & 0xFFFF;
    fen::St16(r, bar + kBarFrames, frames);
    if (frames > kSettleFrames) {
        FEN_CYCLES(4);
        fen::St16(r, bar + kBarFrames, 0);
        fen::St32(r, r[0] + kTaskRoutine, Ov2ButtonBarTouch_routine.address);
    }
    FEN_RETURN_LR();
}

// Four pixels down a frame until the bar is below the screen, then the finish.
FEN_FUNC(Ov2ButtonBarSlideOut) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    FEN_DO(BarY(f, r));
    FEN_CYCLES(3);
    r[0] += kBarStep;
    const u32 y = r[0];
    FEN_CALL(Ov2ButtonBarPlace);
    FEN_CYCLES(2);
    if (static_cast<s32>(y) >= static_cast<s32>(kBarClosedY))
        fen::St32(r, r[4] + kTaskRoutine, Ov2ButtonBarFinish_routine.address);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Ends both tasks, gives the groups back and frees the bar.
FEN_FUNC(Ov2ButtonBarFinish) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[1] = r[0];
    r[0] = 0;
    FEN_CALL_NTH(Ov2TaskRemove, 1);
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, Bar(r) + kBarPressTask);
    if (r[1] != 0) {
        r[0] = 0;
        FEN_CALL_NTH(Ov2TaskRemove, 2);
    }
    for (r[4] = 0; r[4] < 2; r[4]++) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, Bar(r) + kBarButtons + 4 * r[4]);
        if (r[0] != 0) FEN_CALL_NTH(Ov2GroupRelease, 1);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, Bar(r) + kBarGroup);
    FEN_CALL_NTH(Ov2GroupRelease, 2);
    r[0] = fen::Ld32(r, kBarGlobalPool);
    FEN_CALL(Ov2FreeAndClear);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Marks the bar closing and turns its task to the slide-out.
FEN_FUNC(Ov2ButtonBarClose) {
    FEN_CYCLES(7);
    const u32 bar = Bar(r);
    if (bar == 0) FEN_RETURN_LR();
    fen::St8(r, bar + kBarClosing, 1);
    r[0] = fen::Ld32(r, bar + kBarTask);
    r[1] = fen::Ld32(r, kCloseSlideOutPool);
    r[12] = fen::Ld32(r, kCloseStorePool);
    FEN_JUMP(r[12]);
}

// No bar answers "nothing chosen".
FEN_FUNC(Ov2ButtonBarChoice) {
    FEN_CYCLES(4);
    const u32 bar = Bar(r);
    r[0] = bar == 0 ? static_cast<u32>(-1) : fen::LdS8(r, bar + kBarChoice);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2ButtonBarChooseIfNone) {
    FEN_CYCLES(6);
    const u32 bar = Bar(r);
    if (bar != 0 && fen::LdS8(r, bar + kBarChoice) == static_cast<u32>(-1)) fen::St8(r, bar + kBarChoice, r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2ButtonBarSetChoice) {
    FEN_CYCLES(4);
    const u32 bar = Bar(r);
    if (bar != 0) fen::St8(r, bar + kBarChoice, r[0]);
    FEN_RETURN_LR();
}

// 1 once the bar is gone or while it is not closing.
FEN_FUNC(Ov2ButtonBarNotClosing) {
    FEN_CYCLES(6);
    const u32 bar = Bar(r);
    r[0] = bar == 0 || fen::Ld8(r, bar + kBarClosing) == 0 ? 1 : 0;
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2ButtonBarUnlock) {
    FEN_CYCLES(4);
    const u32 bar = Bar(r);
    if (bar != 0) fen::St8(r, bar + kBarLocked, 0);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2ButtonBarLock) {
    FEN_CYCLES(4);
    const u32 bar = Bar(r);
    if (bar != 0) fen::St8(r, bar + kBarLocked, 1);
    FEN_RETURN_LR();
}

// Opens the bar of the kind when the hand-over pair's second word is 1.
FEN_FUNC(Ov2ButtonBarOpenIfMode) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[0] = 0;
    r[1] = r[fen::SP];
    FEN_CALL(Ov2GetPairA);
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[fen::SP]) == 1) {
        r[0] = r[4];
        FEN_CALL(Ov2ButtonBarCreate);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}
