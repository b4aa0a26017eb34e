// Around the grid mode's entry: the request-and-wait that hands the screens to
// the message-log viewer and back, and the size of the shared sub-screen
// slot's work area.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kScreenRequest = 6, kScreenNormal = 0;
constexpr u32 kWaitTag = 98;
constexpr u32 kRequestDone = 1;
constexpr u32 kSubSlotAreaSize = 0x5800;
} // namespace

// Screen mode 6 (and the grid drawing off unless r0 keeps it), the viewer's
// request run to its end, then screen mode 0 when r1 asks for it; 1 when the
// request ended with status 1.
FEN_FUNC(GridRequestWait) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = kScreenRequest;
    r[1] = 0;
    FEN_CALL_NTH(SetScreenMode, 1);
    FEN_CYCLES(2);
    if (r[4] == 0) {
        r[0] = 0;
        FEN_CALL(GridDrawFlagsSet);
    }
    FEN_CYCLES(1);
    r[0] = kWaitTag;
    FEN_CALL_NTH(ModeWaitFrame, 1);
    FEN_CYCLES(1);
    r[0] = kWaitTag;
    FEN_CALL_NTH(ModeWaitFrame, 2);
    FEN_CALL(MsgLogViewerLaunch);
    do {
        FEN_CYCLES(2);
        r[0] = kWaitTag;
        FEN_CALL_NTH(ModeWaitFrame, 3);
        FEN_CALL(MsgLogViewerStatus);
        FEN_CYCLES(2);
        r[6] = r[0];
    } while (r[6] == 0);
    FEN_CYCLES(1);
    r[0] = kWaitTag;
    FEN_CALL_NTH(ModeWaitFrame, 4);
    FEN_CYCLES(2);
    if (r[5] != 0) {
        r[0] = kScreenNormal;
        r[1] = 0;
        FEN_CALL_NTH(SetScreenMode, 2);
    }
    FEN_CYCLES(3);
    r[0] = r[6] == kRequestDone ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The size the sub-screen overlays get with the work area's base.
FEN_FUNC(SubSlotAreaSize) {
    FEN_CYCLES(3);
    r[0] = kSubSlotAreaSize;
    FEN_RETURN_LR();
}
