// The end of a peer's join (the candidate slot after the last member is
// cleared, the session falls back to its waiting state by role), the give-up
// of the host-dependent roles and the start towards a named host.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {

void Stamp(u32* r, u32 at) {
    fen::St32(r, at, r[0]);
    fen::St32(r, at + 4, r[1]);
}

} // namespace

// r0 the peer id whose join ends (role 2 forgets it); r0 = 0 when a role-2
// synchronisation message could not be sent, else 1.
FEN_FUNC(SvcrJoinEnd) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    FEN_CALL(SvcContextGet);
    r[4] = r[0];
    // This station's own admission stays: no notice, the session is given up below.
    r[6] = fen::Ld8(r, r[4] + kSvcContextAdmitting) != 0 &&
                   fen::Ld32(r, r[4] + kSvcContextAdmitId) == fen::Ld32(r, r[4] + kSvcContextOwnId)
               ? 0
               : 1;
    if (r[6] != 0) {
        fen::St8(r, r[4] + kSvcContextAdmitting, 0);
        fen::St32(r, r[4] + kSvcContextAdmitId, 0);
        r[0] = fen::Ld32(r, r[4] + kSvcContextMsgChannel);
        FEN_CALL(SvcqSendTimed);
    }
    FEN_CYCLES(12);
    const u32 n = fen::Ld8(r, r[4] + kSvcContextLastPeer);
    if (n < kSvcrLastSlot) fen::St32(r, r[4] + kSvcContextPeerId + 4 * (n + 1), 0);
    fen::St8(r, r[4] + kSvcrLastSentKind, kSvcrLastSentNone);
    r[0] = fen::Ld32(r, r[4] + kSvcContextJoinPending);
    if (r[0] != 0) {
        FEN_CALL(SvcrPeerRelease);
        fen::St32(r, r[4] + kSvcContextJoinPending, 0);
    }
    fen::St8(r, r[4] + kSvcContextMemberCount, fen::Ld8(r, r[4] + kSvcContextLastPeer));
    fen::St32(r, r[4] + kSvcContextJoinTarget, 0);

    const u32 role = fen::Ld8(r, r[4] + kSvcContextRole);
    if (r[6] == 0) {
        if (role != kSvcRole3) FEN_CALL(SvcrPeerTimeout);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    if (role == kSvcRole0) {
        r[0] = kSvcSessionState3;
        FEN_CALL_NTH(SvcContextSetWord416, 1);
        fen::St32(r, r[4] + kSvcContextReportTimeout, kSvcrFallbackFlag);
        FEN_CALL(SysTickGet);
        Stamp(r, r[4] + kSvcContextReportTick);
    } else if (role == kSvcRole1) {
        r[0] = kSvcSessionState4;
        FEN_CALL_NTH(SvcContextSetWord416, 2);
        r[0] = 1;
        r[1] = 0;
        r[2] = 0;
        FEN_CALL(SvcrSessionRequestStep);
    } else if (role == kSvcRole2) {
        r[0] = kSvcSessionState14;
        FEN_CALL_NTH(SvcContextSetWord416, 3);
        fen::St32(r, r[4] + kSvcContextAnswered14, 0);
        fen::St16(r, r[4] + kSvcContextTimeout15, 0);
        r[0] = r[5];
        FEN_CALL(SvcrPeerForget);
        // The removal may have moved the table: n again.
        for (r[7] = 1; r[7] <= fen::Ld8(r, r[4] + kSvcContextLastPeer); r[7]++) {
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, r[4] + kSvcContextPeerId + 4 * r[7]);
            r[1] = kSvcrKind13;
            FEN_CALL(SvcrPeerSendStamped);
            if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        if (fen::Ld8(r, r[4] + kSvcContextLastPeer) == 0) {
            r[0] = kSvcrResetSync;
            FEN_CALL(SvcrSessionReset);
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Roles 0 and 1 depend on their host: without it the session is over.
FEN_FUNC(SvcrPeerTimeout) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SvcContextGet);
    const u32 role = fen::Ld8(r, r[0] + kSvcContextRole);
    if (role == kSvcRole2 || role == kSvcRole3) FEN_POP_RETURN(kR4);
    FEN_CALL(SvcrPeerDrop);
    r[0] = kSvcrResetSession;
    FEN_CALL(SvcrSessionReset);
    FEN_POP_RETURN(kR4);
}

// The connection phase towards the host in +520; r0 0, or the reported
// nonzero result of the first connection step.
FEN_FUNC(SvcrSessionStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    FEN_CALL(SvcContextGet);
    r[4] = r[0];
    fen::St8(r, r[4] + kSvcContextAdmitting, 0);
    fen::St32(r, r[4] + kSvcContextAdmitId, 0);
    fen::St8(r, r[4] + kSvcContextReleaseGuard, 0);
    if (fen::Ld32(r, r[4] + kSvcContextNewHost) == 0) {
        r[0] = kSvcrResetSession;
        FEN_CALL(SvcrSessionReset);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    const u32 role = fen::Ld8(r, r[4] + kSvcContextRole);
    if (role == kSvcRole0) {
        r[0] = kSvcSessionState3;
        FEN_CALL_NTH(SvcContextSetWord416, 1);
        r[0] = 0;
        FEN_CALL(SvcrPeerReport);
        r[5] = r[0];
        FEN_CALL(SvcrStepResultReport);
        r[0] = r[0] != 0 ? r[5] : 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (role == kSvcRole1) {
        r[0] = kSvcSessionState4;
        FEN_CALL_NTH(SvcContextSetWord416, 2);
        r[0] = fen::Ld32(r, r[4] + kSvcContextNewHost);
        r[1] = 0;
        FEN_CALL(SvcrHandshakeStart);
        r[5] = r[0];
        FEN_CALL(SvcrSendResultCheck);
        r[0] = r[0] != 0 ? r[5] : 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// r0 peer id: its join ends unless a peer is being forgotten right now.
FEN_FUNC(SvcrPeerLeaveCheck) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SvcContextGet);
    if (fen::Ld8(r, r[0] + kSvcContextReleaseGuard) == kSvcrForgetting) FEN_POP_RETURN(kR4);
    r[0] = r[4];
    FEN_CALL(SvcrJoinEnd);
    FEN_POP_RETURN(kR4);
}
