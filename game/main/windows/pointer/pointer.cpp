// The shared pointer sprite: one animated object any screen can place, show
// steady or blinking, and hide; the window manager ticks it once a frame.
#include "game/main/windows/layout.h"

using namespace windows;

namespace {
constexpr u32 kInitNamePool = 0x02029F74, kInitSecondPool = 0x02029F78, kInitIndexPool = 0x02029F7C,
              kInitObjPool = 0x02029F80, kInitBlinkPool = 0x02029F84;
constexpr u32 kShowObjPool = 0x02029FB4, kShowBlinkPool = 0x02029FB8;
constexpr u32 kHideObjPool = 0x02029FE0, kHideBlinkPool = 0x02029FE4;
constexpr u32 kTickObjPool = 0x0202A034, kTickBlinkPool = 0x0202A038;
// PointerSpriteBlink: the blink byte, the frame counter.
constexpr u32 kBlinkOn = 0, kBlinkCounter = 4, kBlinkOff = 0x10;
constexpr u32 kSetupA = 996, kSetupB = 13, kSetupC = 0, kSetupD = 1, kSetupE = 0;
} // namespace

// Loads the pointer's graphics, sets up its object and hides it.
FEN_FUNC(PointerSpriteInit) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= 16;
    r[0] = fen::Ld32(r, fen::Ld32(r, kInitNamePool));
    r[1] = fen::Ld32(r, kInitSecondPool);
    r[2] = 0;
    FEN_CALL(Res56Load);
    FEN_CYCLES(5);
    r[4] = fen::Ld32(r, kInitIndexPool);
    fen::St16(r, r[4], r[0]);
    r[5] = fen::Ld32(r, kInitObjPool);
    r[0] = r[5];
    FEN_CALL(AnimObjActivate);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = fen::LdS16(r, r[4]);
    FEN_CALL(AnimObjSetSequence);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, kSetupB);
    fen::OutArg(r, 1, kSetupC);
    fen::OutArg(r, 2, kSetupD);
    fen::OutArg(r, 3, kSetupE);
    r[0] = r[5];
    r[1] = 0;
    r[2] = 0;
    r[3] = kSetupA;
    FEN_CALL(ObjRecSetup);
    FEN_CYCLES(2);
    fen::St16(r, r[5] + kObjRecField56, 0);
    FEN_CALL(PointerSpriteHide);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kInitBlinkPool);
    fen::St8(r, r[0] + kBlinkOn, 0);
    fen::St32(r, r[0] + kBlinkCounter, 0);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4ToR5);
}

// Shows the pointer at a screen point, steady or blinking.
FEN_FUNC(PointerSpriteShow) {
    FEN_CYCLES(9);
    r[3] = fen::Ld32(r, kShowObjPool);
    fen::St16(r, r[3] + kObjRecX, r[0]);
    fen::St16(r, r[3] + kObjRecY, r[1]);
    r[12] = fen::Ld32(r, kShowBlinkPool);
    fen::St32(r, r[12] + kBlinkCounter, 0);
    fen::St16(r, r[3] + kObjRecFlags, fen::Ld16(r, r[3] + kObjRecFlags) & ~kObjRecHidden);
    fen::St8(r, r[12] + kBlinkOn, r[2]);
    FEN_RETURN_LR();
}

FEN_FUNC(PointerSpriteHide) {
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, kHideBlinkPool);
    fen::St32(r, r[1] + kBlinkCounter, 0);
    r[0] = fen::Ld32(r, kHideObjPool);
    fen::St16(r, r[0] + kObjRecFlags, fen::Ld16(r, r[0] + kObjRecFlags) | kObjRecHidden);
    fen::St8(r, r[1] + kBlinkOn, 0);
    FEN_RETURN_LR();
}

// One frame of the pointer: nothing while hidden; blinking shows 16 frames
// in 32 (15 after a show).
FEN_FUNC(PointerSpriteTick) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kTickObjPool);
    if (fen::Ld16(r, r[0] + kObjRecFlags) & kObjRecHidden) FEN_RETURN_LR();
    r[1] = fen::Ld32(r, kTickBlinkPool);
    if (fen::Ld8(r, r[1] + kBlinkOn) != 0) {
        FEN_CYCLES(4);
        r[2] = fen::Ld32(r, r[1] + kBlinkCounter) + 1;
        fen::St32(r, r[1] + kBlinkCounter, r[2]);
        if (r[2] & kBlinkOff) FEN_RETURN_LR();
    }
    FEN_TAIL(ObjRecTick);
}
