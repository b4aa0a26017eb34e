// The one-call opener of a kind-H window with its caller value.
#include "game/main/windows/layout.h"

using namespace windows;

namespace {
constexpr u32 kHWindowId = 0, kHValue = 4; // kind-H object fields
} // namespace

// Creates the window (template 0: the kind's default) and gives it the value;
// returns the window id.
FEN_FUNC(WinKindHOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(WinKindHBuild);
    fen::St32(r, r[0] + kHValue, r[4]);
    r[0] = fen::LdS8(r, r[0] + kHWindowId);
    FEN_POP_RETURN(kR4);
}
