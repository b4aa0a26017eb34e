// The session's status report over the upper link (the TCP link module) and
// the link routines it uses: reset, request and status.
#include "game/overlays/ov00/layout.h"

using namespace ov00;
using namespace fen::regs;

// r0 link record: its connection reset and its pending entries cleared.
FEN_FUNC(SvcrLinkReset) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(UpLinkConnReset);
    r[0] = r[4] + kSvcrLinkState;
    FEN_CALL(UpLinkServerListClear);
    FEN_POP_RETURN(kR4);
}

// r0 link, r1, r2, r3 kind list; stack: kind count, text, retry setting.
FEN_FUNC(SvcrLinkSendRequest) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[fen::SP] -= 20;
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, fen::InArg(r, f, 1));
    fen::OutArg(r, 2, kSvcrLinkRequestTextBytes);
    fen::OutArg(r, 3, fen::InArg(r, f, 2));
    FEN_CALL(UpLinkSendRequest);
    r[fen::SP] += 20;
    fen::Pop(r, kLr);
    FEN_RETURN_LR();
}

// r0 link record: 2 while queries are in flight, else by its state word
// (0 and 3: 1, 1: 0, others: 3).
FEN_FUNC(SvcrLinkStatus) {
    FEN_CYCLES(6);
    if (static_cast<s32>(fen::Ld32(r, r[0] + kSvcrLinkInFlight)) > 0) {
        r[0] = kSvcrLinkStatusBusy;
        FEN_RETURN_LR();
    }
    const u32 s = fen::Ld32(r, r[0] + kSvcrLinkState);
    r[0] = s == 0 || s == 3 ? kSvcrLinkStatusWaiting : s == 1 ? kSvcrLinkStatusIdle : kSvcrLinkStatusOther;
    FEN_RETURN_LR();
}
