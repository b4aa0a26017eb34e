// Layer R's failure reporting, the last-sent message's reset and the steps
// that move a session from its connection phase into the handshake.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/common.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"

using namespace ov00;
using namespace ov00::svcr;
using namespace fen::regs;

// Ends the session's peers on a failure: drop, the error pair, the failure
// status, the completion routine, the item release. Code 0 does nothing.
FEN_FUNC(SvcqPeerFail) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SvcContextGet);
    r[6] = r[0];
    if (r[6] == 0 || r[4] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(12);
    FEN_CALL(SvcrPeerDrop);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(SvcqSetError);
    r[0] = 1;
    r[1] = fen::Ld32(r, kSvcqPeerFailTextPool);
    r[2] = 0;
    FEN_CALL(SvcqComposeMessage);
    FEN_CYCLES(12);
    r[7] = fen::Ld8(r, r[6] + kSvcContextRole) == kSvcRole2 ? 1 : 0;
    r[0] = fen::Ld32(r, r[6] + kSvcContextDropId);
    r[8] = r[0] == 0 ? 1 : 0;
    FEN_CALL(SvcqHandleIndexOf);
    // No completion routine set: nothing to tell (the call would go to 0).
    r[12] = fen::Ld32(r, r[6] + kSvcContextCompletion);
    if (r[12] != 0) {
        FEN_CYCLES(8);
        fen::OutArg(r, 0, r[0]);
        fen::OutArg(r, 1, fen::Ld32(r, r[6] + kSvcContextCompletionArg));
        r[0] = r[4];
        r[1] = 0;
        r[2] = r[8];
        r[3] = r[7];
        FEN_CALL_ADDRESS(r[12]);
    }
    FEN_CALL(SvcrItemFreeAll);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// A nonzero step result as a failure of layer R; r0 comes back unchanged.
FEN_FUNC(SvcrStepResultReport) {
    FEN_CYCLES(6);
    if (r[0] == 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[2] = fen::Ld32(r, kSvcrStepResultBasePool);
    switch (r[4]) {
    case 1: r[0] = kSvcqFailPeer, r[1] = r[2] - 50; break;
    case 2: r[0] = kSvcqFailPeer, r[1] = r[2] - 30; break;
    case 3: r[0] = kSvcqFailPeer, r[1] = r[2] - 20; break;
    case 4: r[0] = kSvcqFailPeer, r[1] = r[2] - 40; break;
    case 5: r[0] = kSvcqFailSticky, r[1] = r[2] - 1; break;
    case 6: r[0] = kSvcqFailSticky, r[1] = r[2] - 2; break;
    default: r[0] = r[4], r[1] = r[2]; break;
    }
    FEN_CALL(SvcqPeerFail);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// A send result to the mapping of the role: role 0 sends over the link.
FEN_FUNC(SvcrSendResultCheck) {
    FEN_CYCLES(5);
    if (fen::Ld8(r, Context(r) + kSvcContextRole) == kSvcRole0) FEN_TAIL(SvcrStepResultReport);
    FEN_TAIL(SvcrResultReport);
}

// Forgets the last-sent message.
FEN_FUNC(SvcrContextPairReset) {
    FEN_CYCLES(5);
    r[1] = Context(r);
    fen::St8(r, r[1] + kSvcrLastSentKind, kSvcrLastSentNone);
    fen::St8(r, r[1] + kSvcrLastSentResends, 0);
    FEN_RETURN_LR();
}

// Enters the handshake: the join fields cleared, the first timer stamped,
// then the role's first step. r0 = 1 to go on, 0 to stop.
FEN_FUNC(SvcrPeerConnectStep) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = Context(r);
    fen::St32(r, r[4] + kSvcContextNewHost, 0);
    fen::St32(r, r[4] + kSvcContextJoinTarget, 0);
    fen::St8(r, r[4] + kSvcContextJoinRetryCount, 0);
    FEN_CALL(SysTickGet);
    fen::St32(r, r[4] + kSvcContextTimerATick, r[0]);
    fen::St32(r, r[4] + kSvcContextTimerATick + 4, r[1]);
    FEN_CYCLES(4);
    switch (fen::Ld8(r, r[4] + kSvcContextRole)) {
    case kSvcRole0:
        r[0] = kSvcSessionState3;
        FEN_CALL(SvcContextSetWord416);
        r[0] = 0;
        FEN_CALL(SvcrPeerReport);
        FEN_CALL(SvcrStepResultReport);
        r[0] = r[0] == 0 ? 1 : 0;
        break;
    case 1:
        r[0] = 0;
        r[1] = 0;
        r[2] = r[5];
        FEN_CALL(SvcrSessionRequestStep);
        FEN_CALL(SvcrSendResultCheck);
        r[0] = r[0] == 0 ? 1 : 0;
        break;
    case kSvcRole3:
        r[0] = kSvcqFailPeer;
        r[1] = fen::Ld32(r, kSvcrConnectStepDetailPool);
        FEN_CALL(SvcqPeerFail);
        r[0] = 0;
        break;
    default: r[0] = 1; break;
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// A connection phase has ended: the direct role fails, a session with peers
// times them out, one without goes to state 4 and the handshake.
FEN_FUNC(SvcrPeerConnectCheck) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = Context(r);
    if (fen::Ld8(r, r[4] + kSvcContextRole) == kSvcRole3) {
        FEN_CYCLES(6);
        if (fen::Ld8(r, r[4] + kSvcContextLastPeer) != 0) FEN_CALL(SvcrPeerDrop);
        r[0] = kSvcqFailPeer;
        r[1] = fen::Ld32(r, kSvcrConnectCheckDetailPool);
        FEN_CALL(SvcqPeerFail);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(8);
    fen::St8(r, r[4] + kSvcContextMemberCount, fen::Ld8(r, r[4] + kSvcContextLastPeer));
    fen::St32(r, r[4] + kSvcContextNewHost, 0);
    r[0] = fen::Ld32(r, r[4] + kSvcContextJoinPending);
    if (r[0] != 0) {
        FEN_CALL(SvcrPeerRelease);
        fen::St32(r, r[4] + kSvcContextJoinPending, 0);
    }
    if (fen::Ld8(r, r[4] + kSvcContextLastPeer) != 0) {
        FEN_CALL(SvcrPeerTimeout);
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    r[0] = kSvcSessionState4;
    FEN_CALL(SvcContextSetWord416);
    r[0] = 0;
    FEN_CALL(SvcrPeerConnectStep);
    FEN_POP_RETURN(kR4);
}
