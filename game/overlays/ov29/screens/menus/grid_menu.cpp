// The grid menu's small routines: one overlay-31 entity screen run with its
// overlay loaded for the call, and the list menu's re-open flags derived from
// the leader's action.
#include "game/declarations/ov31.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kOv31Group = 34;
// MenuParamBlock: re-open flag and three list-menu flags.
constexpr u32 kParamReopen = 0, kParamFlag1 = 1, kParamFlag2 = 2, kParamFlag3 = 3;
// Actions after which the list menu opens again at once.
constexpr u32 kActionReopenA = 10, kActionReopenB = 62;
} // namespace

// Runs overlay 31's entity screen for (r0, r1), its overlay loaded for the call.
FEN_FUNC(Ov31EntityScreenCall) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[0] = kOv31Group;
    FEN_CALL(OverlayGroupLoad);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL_OVERLAY(RunEntityPrompt);
    FEN_CYCLES(2);
    r[0] = kOv31Group;
    FEN_CALL(IdDispatch37A);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = kOv31Group;
        FEN_CALL(IdDispatch37B);
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Clears the menu parameter block at r0 and, after actions 10 and 62, asks for
// the list menu again; returns the re-open flag.
FEN_FUNC(MenuBlockFromAction) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = 0;
    for (u32 at : {kParamReopen, kParamFlag1, kParamFlag2, kParamFlag3}) fen::St8(r, r[4] + at, r[1]);
    FEN_CALL(LeaderDataField4A);
    FEN_CYCLES(4);
    if (r[0] == kActionReopenA || r[0] == kActionReopenB) {
        fen::St8(r, r[4] + kParamReopen, 1);
        fen::St8(r, r[4] + kParamFlag1, 0);
        fen::St8(r, r[4] + kParamFlag3, 1);
    }
    r[0] = fen::Ld8(r, r[4] + kParamReopen);
    FEN_POP_RETURN(kR4);
}
