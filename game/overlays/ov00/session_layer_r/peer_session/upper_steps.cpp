// The driver's entry points into the upper modules it keeps running: the
// message channel's request step and datagram, the message module's entry
// array, the datagram peer manager's steps and the TCP link module's step.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/common.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

using namespace ov00;
using namespace ov00::svcr;
using namespace fen::regs;

namespace {

// The channel's datagram goes out again in the states in which the session is
// still announcing itself; a role-2 station only while it rejoins (state 11).
bool AnnouncesInState(u32 role, u32 state) {
    if (role == kSvcRole0 || role == kSvcRole1)
        return state == 1 || state == 2 || state == 3 || state == 4 || state == 6 || state == kSvcSessionState11;
    return role == kSvcRole2 && state == kSvcSessionState11;
}

} // namespace

// The channel's request step, then its datagram when the session calls for it
// and no send is pending already.
FEN_FUNC(SvcrMsgStep) {
    FEN_CYCLES(5);
    if (r[0] == 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SvcrMsgRequestStep);
    FEN_CYCLES(8);
    if (fen::Ld32(r, r[4] + kSvcqMsgChannelPending) != 0) FEN_POP_RETURN(kR4);
    const u32 ctx = Context(r);
    if (AnnouncesInState(fen::Ld8(r, ctx + kSvcContextRole), fen::Ld32(r, ctx + kSvcContextSessionState))) {
        r[0] = fen::Ld32(r, ctx + kSvcContextMsgChannel);
        FEN_CALL(SvcqSendTimed);
    }
    FEN_POP_RETURN(kR4);
}

// The message module's part of the driver's pass on a channel (0: the default
// one): its pending request while the channel is active, its reply, its range check.
FEN_FUNC(SvcrMsgRequestStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[4] == 0) r[4] = fen::Ld32(r, fen::Ld32(r, kSvcrMsgDefaultChannelPool));
    if (fen::Ld32(r, r[4] + kSvcqMsgChannelActive) != 0) {
        r[0] = r[4];
        FEN_CALL(UpMsgSendRequest);
    }
    r[0] = r[4];
    FEN_CALL(UpMsgReceiveReply);
    r[0] = r[4];
    FEN_CALL(UpMsgCookieExpire);
    FEN_POP_RETURN(kR4);
}

// Releases the message module's entry array once; the word is cleared so that
// a second call finds nothing.
FEN_FUNC(SvcrMsgArrayRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSvcrMsgArrayReleasePool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] != 0) {
        FEN_CALL(ULibArrayDestroy);
        fen::St32(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4);
}

// The peer manager's pass: receive, then the timers, then the sweep, each only
// when the one before asks for it.
FEN_FUNC(SvcUpperHandlerStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(UpPeerReceive);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[0] = r[4];
    FEN_CALL(UpPeerTimers);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[0] = r[4];
    FEN_CALL(UpPeerSweep);
    FEN_POP_RETURN(kR4);
}

// The TCP link module's step, then its dispatch by the link's state.
FEN_FUNC(SvcrUpperCall) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(UpQueryStep);
    r[0] = r[4] + kSvcLinkRecordConnection;
    FEN_CALL(UpLinkDispatch);
    FEN_POP_RETURN(kR4);
}

// The receive loop for every entry of the message module, last to first, so
// that a handler may remove the entry it is given; with no entries it runs once
// without one.
FEN_FUNC(SvcrEntryDispatch) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, kSvcrEntryDispatchArrayPool);
    r[0] = fen::Ld32(r, r[5]);
    r[4] = r[0] == 0 ? 0 : fen::Ld32(r, r[0] + kUlaCount);
    if (r[4] == 0) {
        r[0] = 0;
        FEN_CALL_NTH(UpMsgReceiveLoop, 1);
        FEN_POP_RETURN(kR4 | kR5);
    }
    while (static_cast<s32>(--r[4]) >= 0) {
        FEN_CYCLES(7);
        r[0] = fen::Ld32(r, r[5]);
        r[1] = r[4];
        FEN_CALL(ULibArrayAt);
        FEN_CALL_NTH(UpMsgReceiveLoop, 2);
    }
    FEN_POP_RETURN(kR4 | kR5);
}
