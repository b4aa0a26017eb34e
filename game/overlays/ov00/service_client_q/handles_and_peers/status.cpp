// Status texts of the service layers and the channel datagram's resend.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

using namespace ov00;

namespace {
constexpr u32 kKeepNumber = 0xFFFFFFFF, kRoleHost = 2;
}

// Asks the held session for a status text (number r0, texts r1 and r2; -1
// and null keep the last ones) once the request has completed.
FEN_FUNC(SvcqComposeMessage) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld32(r, fen::Ld32(r, kSvcqHandleSetGlobalsPoolInit) + kSvcqHandleSetGlobalsHandleSet);
    if (r[7] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CALL(SvcqRequestDone);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[7] + kSvcqHandleSetHolder);
    r[3] = r[0] == 0 ? 0 : fen::Ld32(r, r[0]);
    if (r[3] != 0) {
        if (r[4] == kKeepNumber) r[4] = fen::Ld32(r, r[3] + kDocSessionStatusNumber);
        if (r[5] == 0) r[5] = r[3] + kDocSessionStatusTextA;
        if (r[6] == 0) r[6] = r[3] + kDocSessionStatusTextB;
    }
    r[1] = r[4];
    r[2] = r[5];
    r[3] = r[6];
    FEN_CALL(SvcqSessionStatusText);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Outside a hosting session: the member counts start again and the channel's datagram goes out.
FEN_FUNC(SvcqStatusResend) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SvcContextGet);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + kSvcContextRole) != kRoleHost) {
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kSvcContextMemberCount, 0);
        fen::St8(r, r[4] + kSvcContextMemberLimit, 0);
        r[0] = fen::Ld32(r, r[4] + kSvcContextMsgChannel);
        FEN_CALL(SvcqSendTimed);
    }
    FEN_POP_RETURN(kR4);
}
