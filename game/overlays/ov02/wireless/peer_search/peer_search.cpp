// The peer search: each reply of driver command 38 goes to the collect or the
// watch pass (state 5) and the command is issued again, until the screens set
// the stop flag; the close command's reply then marks the stop done (2).
#include "game/overlays/ov02/layout.h"

using namespace ov02;

// Completion of command 38 (and of command 2 while stopping) for the peer
// search; a reply state other than 4 or 5 stops the system.
FEN_FUNC(Ov2WlPeerScanReply) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    if (fen::Ld16(r, r[4] + kScanResult) != 0) FEN_POP_RETURN(kR4 | kR5);
    r[5] = fen::Ld32(r, fen::Ld32(r, kPeerSearchPool));
    if (fen::Ld8(r, r[5] + kPeerStopFlag) != 0) {
        FEN_CYCLES(3);
        if (fen::Ld16(r, r[4] + kScanCommand) == kScanCommandClose) fen::St8(r, r[5] + kPeerStopFlag, 2);
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (fen::Ld16(r, r[4] + kScanCommand) != kScanCommand38) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(3);
    r[0] = fen::Ld16(r, r[4] + kScanState);
    if (r[0] == kScanGoOn) {
        FEN_CALL_NTH(Ov2WlDrvCmd38B, 1);
    } else if (r[0] == kScanCollect) {
        r[0] = r[4];
        if (fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kPeerSearchPool)) + kPeerPass) != 0) {
            FEN_CALL(Ov2WlPeerScanWatch);
        } else {
            FEN_CALL(Ov2WlPeerScanCollect);
        }
        FEN_CALL_NTH(Ov2WlDrvCmd38B, 2);
    } else {
        FEN_CALL(SysHaltForever);
    }
    FEN_POP_RETURN(kR4 | kR5);
}
