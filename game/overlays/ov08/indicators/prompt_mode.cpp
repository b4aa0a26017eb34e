// The prompt hooks' mode word: modes 11 and 14 finish the scene.
#include "game/overlays/ov08/layout.h"

using namespace ov08;

namespace {
constexpr u32 kModeFormatPool = 0x0233E870; // its diagnostic line goes nowhere
constexpr u32 kFinishModeA = 11, kFinishModeB = 14;
} // namespace

// Keeps mode r1 in the prompt record r0.
FEN_FUNC(Ov8DialogSetMode) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld32(r, kModeFormatPool);
    r[1] = r[5];
    FEN_CALL(DebugFormat256);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kPoMode, r[5]);
    if (r[5] == kFinishModeA || r[5] == kFinishModeB) FEN_CALL(Ov8SceneFinish);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5);
}
