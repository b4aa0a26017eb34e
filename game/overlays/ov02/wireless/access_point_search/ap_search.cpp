// The access-point search: each reply of driver command 38 is collected (state
// 5) and the command issued again, until the screens set the stop flag or the
// driver reports a failure.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

// Completion of command 38 for the access-point search; a reply state other
// than 4 or 5 stops the system.
FEN_FUNC(Ov2WlApScanReply) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld16(r, r[4] + kScanResult) != 0) FEN_POP_RETURN(kR4);
    if (fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kApSearchPool)) + kApStopFlag) != 0) FEN_POP_RETURN(kR4);
    if (fen::Ld16(r, r[4] + kScanCommand) != kScanCommand38) FEN_POP_RETURN(kR4);
    FEN_CYCLES(3);
    r[0] = fen::Ld16(r, r[4] + kScanState);
    if (r[0] == kScanGoOn) {
        FEN_CALL_NTH(Ov2WlDrvCmd38A, 1);
    } else if (r[0] == kScanCollect) {
        r[0] = r[4];
        FEN_CALL(Ov2WlApScanCollect);
        FEN_CALL_NTH(Ov2WlDrvCmd38A, 2);
    } else {
        FEN_CALL(SysHaltForever);
    }
    FEN_POP_RETURN(kR4);
}
