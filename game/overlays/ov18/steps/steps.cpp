// Step routines of overlay 18's step table: polled once per frame by the
// update routine while the step waits for its dialog, each ends its step at
// once through the step finish.
#include "game/overlays/ov18/layout.h"

using namespace ov18;

namespace {
// The steps the three "dialog D has gone" routines move on to.
constexpr u32 kAfterDialogDoneA = 25, kAfterDialogDoneB = 52, kAfterDialogDoneC = 60;
constexpr u32 kAfterDialogD = 17;
constexpr u32 kDialogFinished = 1;

// Waits until dialog D's window has gone, then finishes with `next`.
fen::Flow DialogGone(fen::Frame& f, u32* r, u32 next) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Rec68ListDone);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR3);
    r[0] = next;
    FEN_CALL(Ov18StepFinish);
    FEN_POP_RETURN(kR3);
}
} // namespace

// Runs dialog D on the member's record; once it has finished, closes it,
// hands the current team index on and goes back to step 17.
FEN_FUNC(Ov18StepDialogD) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(DlgD840Update);
    FEN_CYCLES(2);
    if (r[0] != kDialogFinished) FEN_POP_RETURN(kR3);
    FEN_CALL(DlgD840Close);
    FEN_CALL(ForwardTeamIndex);
    FEN_CYCLES(1);
    r[0] = kAfterDialogD;
    FEN_CALL(Ov18StepFinish);
    FEN_POP_RETURN(kR3);
}

// Three steps that wait for dialog D's window to go, each moving on to its
// own step.
FEN_FUNC(Ov18StepDialogDDoneA) { return DialogGone(f, r, kAfterDialogDoneA); }
FEN_FUNC(Ov18StepDialogDDoneB) { return DialogGone(f, r, kAfterDialogDoneB); }
FEN_FUNC(Ov18StepDialogDDoneC) { return DialogGone(f, r, kAfterDialogDoneC); }
