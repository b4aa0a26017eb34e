// Overlay 3's static initialiser and the seven header accessors of
// `Ov3Globals`: the mode and choice words the scenes set before they start a
// transfer sub-scene, and the two words nothing in the overlay interprets.
#include "game/overlays/ov03/layout.h"

using namespace ov03;

namespace {
// Each accessor's literal word holding the block's address.
constexpr u32 kSetWord0Pool = 0x0233CAA4, kSetModePool = 0x0233CAB4, kGetModePool = 0x0233CAC4,
              kSetChoicePool = 0x0233CAD4, kGetChoicePool = 0x0233CAE4, kSetWord12Pool = 0x0233CAF4,
              kGetWord12Pool = 0x0233CB04;

// ldr r1, [pc, #4]; str r0, [r1, #offset]; bx lr: r0 stays the value stored.
template <u32 Pool, u32 Offset>
inline void Set(u32* r) {
    r[1] = fen::Ld32(r, Pool);
    fen::St32(r, r[1] + Offset, r[0]);
}
// ldr r0, [pc, #4]; ldr r0, [r0, #offset]; bx lr.
template <u32 Pool, u32 Offset>
inline void Get(u32* r) {
    r[0] = fen::Ld32(r, Pool);
    r[0] = fen::Ld32(r, r[0] + Offset);
}
} // namespace

// Run by the overlay loader: hands the block and its length to the routine
// in the literal word, which returns to the loader.
FEN_FUNC(Ov3Head) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, kHeadTargetPool);
    r[0] = fen::Ld32(r, kHeadGlobalsPool);
    r[1] = kGlobalsBytes;
    FEN_JUMP(r[12]);
}

// Word +0.
FEN_FUNC(Ov3SetWord0) {
    FEN_CYCLES(5);
    Set<kSetWord0Pool, kGlobWord0>(r);
    FEN_RETURN_LR();
}

// The mode word (also overlays 4 to 6's getter address: the registry tells them apart).
FEN_FUNC(Ov3SetMode) {
    FEN_CYCLES(5);
    Set<kSetModePool, kGlobMode>(r);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov3GetMode) {
    FEN_CYCLES(5);
    Get<kGetModePool, kGlobMode>(r);
    FEN_RETURN_LR();
}

// The transfer sub-scene chosen in the second menu.
FEN_FUNC(Ov3SetChoice) {
    FEN_CYCLES(5);
    Set<kSetChoicePool, kGlobChoice>(r);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov3GetChoice) {
    FEN_CYCLES(5);
    Get<kGetChoicePool, kGlobChoice>(r);
    FEN_RETURN_LR();
}

// The mode a code received by transfer B was stored for.
FEN_FUNC(Ov3SetWord12) {
    FEN_CYCLES(5);
    Set<kSetWord12Pool, kGlobWord12>(r);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov3GetWord12) {
    FEN_CYCLES(5);
    Get<kGetWord12Pool, kGlobWord12>(r);
    FEN_RETURN_LR();
}
