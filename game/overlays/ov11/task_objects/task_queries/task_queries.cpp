// Small routines of the scene tasks that the screens of other overlays call:
// the cap test on a record byte, the mapping of a choice prompt's result to a
// task result, and the scene's second flag byte.
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
constexpr u32 kRecordByte1 = 1, kCap = 100;
// The prompt's result while it runs and its two cancel codes.
constexpr u32 kPromptRunning = 0xFFFFFFFF, kPromptCancelA = 0xFFFFFFFE, kPromptCancelB = 0xFFFFFFFD;
constexpr u32 kTaskRunning = 0, kTaskCancelled = 6;
// The address of the second flag byte, in its reader's pool.
constexpr u32 kFlagBytePoolB = 0x0230CCEC;
} // namespace

// Whether a record's byte +1 has reached the cap of 100.
FEN_FUNC(RecByte1AtCap) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, r[0] + kRecordByte1) >= kCap ? 1 : 0;
    FEN_RETURN_LR();
}

// One frame of a choice prompt, its result as a task result: running 0, cancelled 6.
FEN_FUNC(PromptResultMap) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(ChoicePromptUpdate);
    FEN_CYCLES(5);
    if (r[0] == kPromptRunning)
        r[0] = kTaskRunning;
    else if (r[0] == kPromptCancelA || r[0] == kPromptCancelB)
        r[0] = kTaskCancelled;
    FEN_POP_RETURN(kR3);
}

// The second flag byte of the scene (the screens read non-zero as a cleared script flag).
FEN_FUNC(SceneFlagByteB) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, kFlagBytePoolB));
    FEN_RETURN_LR();
}
