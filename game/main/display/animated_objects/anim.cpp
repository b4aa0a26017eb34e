// Animated display objects: the starting state, activation, sequence requests,
// and two forwarding entries of the object and graphics code.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using fen::u32;
using namespace fen::regs;

// ObjRec fields this module writes.
constexpr u32 kObjSize = 124;
constexpr u32 kObjFlags = 2, kObjAttrMask = 16, kObjField54 = 54, kObjField64 = 64, kObjFrame = 67,
              kObjRequestedSeq = 112, kObjCurrentSeq = 114;
constexpr u32 kFlagActive = 0x0001, kFlagReset = 0x0200, kFlagSequenceSet = 0x8000;
constexpr u32 kFrameRestart = 255;

constexpr u32 kForwardHalfR2Pool = 0x0201BFFC, kNoSequenceTextPool = 0x0201C134, kAnimForwardPool = 0x0201C140;

// Reset followed by the active flag; two entries share these steps.
#define ANIM_OBJ_ACTIVATE_BODY                          \
    FEN_CYCLES(3);                                      \
    fen::Push(r, kR4 | kLr);                            \
    r[4] = r[0];                                        \
    FEN_CALL(AnimObjReset);                             \
    FEN_CYCLES(6);                                      \
    r[0] = fen::Ld16(r, r[4] + kObjFlags);              \
    fen::St16(r, r[4] + kObjFlags, r[0] | kFlagActive); \
    FEN_POP_RETURN(kR4)
} // namespace

// Continues in a graphics routine of the game image with r2 halved.
FEN_FUNC(GfxForwardHalfR2) {
    FEN_CYCLES(6);
    r[2] = fen::Asr(r[2], 1);
    r[12] = fen::Ld32(r, kForwardHalfR2Pool);
    FEN_JUMP(r[12]);
}

// Puts an object record into its starting state: cleared, no frame, identity mask.
FEN_FUNC(AnimObjReset) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = kObjSize;
    FEN_CALL(MemZero8);
    FEN_CYCLES(10);
    fen::St8(r, r[4] + kObjFrame, kFrameRestart);
    fen::St16(r, r[4] + kObjField54, 0xFFFF);
    fen::St8(r, r[4] + kObjField64, 9);
    r[0] = r[4] + kObjAttrMask;
    FEN_CALL(GfxAttrMaskInit);
    FEN_CYCLES(7);
    r[0] = fen::Ld16(r, r[4] + kObjFlags);
    r[0] = (r[0] & ~kFlagSequenceSet) | kFlagReset;
    fen::St16(r, r[4] + kObjFlags, r[0]);
    FEN_POP_RETURN(kR4);
}

// Resets an object and marks it active.
FEN_FUNC(AnimObjActivate) { ANIM_OBJ_ACTIVATE_BODY; }
FEN_ALSO_AT(AnimObjActivate, 0x0201C0CC, kMainProgram, 0);

// Requests an animation sequence; a new one starts from its first frame.
FEN_FUNC(AnimObjSetSequence) {
    FEN_CYCLES(10);
    fen::St16(r, r[0] + kObjRequestedSeq, r[1]);
    r[2] = fen::LdS16(r, r[0] + kObjCurrentSeq);
    r[1] = fen::LdS16(r, r[0] + kObjRequestedSeq);
    fen::Subs(r, r[2], r[1]);
    if (fen::NE(r)) {
        FEN_CYCLES(4);
        fen::St16(r, r[0] + kObjCurrentSeq, r[1]);
        fen::St8(r, r[0] + kObjFrame, kFrameRestart);
    }
    FEN_RETURN_LR();
}

// Marks that the object's sequence is set, with a debug note when none was requested.
FEN_FUNC(AnimObjSetBit15) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld16(r, r[4] + kObjRequestedSeq);
    fen::Subs(r, r[0], 0);
    if (fen::EQ(r)) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kNoSequenceTextPool);
        FEN_CALL(DebugFormat256);
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld16(r, r[4] + kObjFlags);
    fen::St16(r, r[4] + kObjFlags, r[0] | kFlagSequenceSet);
    FEN_POP_RETURN(kR4);
}

// Continues in an object routine of the game image.
FEN_FUNC(AnimObjForward) {
    FEN_CYCLES(5);
    r[12] = fen::Ld32(r, kAnimForwardPool);
    FEN_JUMP(r[12]);
}
