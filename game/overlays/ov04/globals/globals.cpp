// Overlay 4's static initialiser and the six header accessors of
// `Ov4Globals`: the mode and variant words set before the scene starts and
// the receiver's kind-change permission the main program sets by address.
#include "game/overlays/ov04/layout.h"

using namespace ov04;

namespace {
// ldr r1, [pc, #n]; str r0, [r1, #offset]; bx lr.
template <u32 Pool, u32 Offset>
inline void Set(u32* r) {
    r[1] = fen::Ld32(r, Pool);
    fen::St32(r, r[1] + Offset, r[0]);
}
// ldr r0, [pc, #n]; ldr r0, [r0, #offset]; bx lr.
template <u32 Pool, u32 Offset>
inline void Get(u32* r) {
    r[0] = fen::Ld32(r, Pool);
    r[0] = fen::Ld32(r, r[0] + Offset);
}
} // namespace

// Run by the overlay loader: hands the block and its length to the routine
// in the literal word, which returns to the loader.
FEN_FUNC(Ov4Head) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, kHeadTargetPool);
    r[0] = fen::Ld32(r, kHeadGlobalsPool);
    r[1] = kGlobalsBytes;
    FEN_JUMP(r[12]);
}

FEN_FUNC(Ov4SetMode) {
    FEN_CYCLES(5);
    Set<kSetModePool, kGlobMode>(r);
    FEN_RETURN_LR();
}

// Also the main program's getter of the mode word (by address).
FEN_FUNC(Ov4GetMode) {
    FEN_CYCLES(5);
    Get<kGetModePool, kGlobMode>(r);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov4SetVariant) {
    FEN_CYCLES(5);
    Set<kSetVariantPool, kGlobVariant>(r);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov4GetVariant) {
    FEN_CYCLES(5);
    Get<kGetVariantPool, kGlobVariant>(r);
    FEN_RETURN_LR();
}

// strb: the main program passes whatever r0 holds; only its low byte counts.
FEN_FUNC(Ov4SetFlag12) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kSetFlag12Pool);
    fen::St8(r, r[1] + kGlobFlag12, r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov4GetFlag12) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, kGetFlag12Pool);
    r[0] = fen::Ld8(r, r[0] + kGlobFlag12);
    FEN_RETURN_LR();
}
