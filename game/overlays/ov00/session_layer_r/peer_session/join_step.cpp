// The join record's two steps in states 6 and 11: the join step records the
// joiner's address and moves the session on (the host hands the joiner to the
// peer manager), the time-out step retries or gives the joiner up.
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/common.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"

using namespace ov00;
using namespace ov00::svcr;
using namespace fen::regs;

namespace {

// The address word and the port (host order) of the SockAddr r6 into join slot `slot`.
void RecordAddress(u32* r, u32 slot) {
    fen::St32(r, r[4] + kSvcContextPeerFromAddress + 4 * slot, fen::Ld32(r, r[6] + 4));
    const u32 port = fen::Ld16(r, r[6] + 2);
    fen::St16(r, r[4] + kSvcContextPeerFromPort + 2 * slot, NetSwap16(port));
}

void ClearJoinStamp(u32* r) {
    fen::St8(r, r[4] + kSvcContextHostFlag, 0);
    fen::St32(r, r[4] + kSvcContextWord384, 0);
    fen::St32(r, r[4] + kSvcContextCycleTick, 0);
    fen::St32(r, r[4] + kSvcContextCycleTick + 4, 0);
}

} // namespace

// r0 0: the join step (r2 the joiner's SockAddr or 0); nonzero: the time-out
// step. r3 the join record.
FEN_FUNC(SvcrPeerCycle) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 16 + kSvcrNumberTextBytes + 4; // stack arguments, the number text
    r[5] = r[0];
    r[6] = r[2];
    r[7] = r[3];
    r[4] = Context(r);
    const u32 state = fen::Ld32(r, r[4] + kSvcContextSessionState);
    if ((state != kSvcSessionState6 && state != kSvcSessionState11) || r[7] == 0) {
        r[fen::SP] += 16 + kSvcrNumberTextBytes + 4;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    const bool host = fen::Ld8(r, r[7]) != 0;
    if (r[5] != 0) {
        if (fen::Ld32(r, r[7] + kSvcrJoinRecordPending) != 0) {
            FEN_CYCLES(8);
            r[0] = r[5];
            FEN_CALL(SvcrStatusCheck);
            if (host) {
                FEN_CALL(SysTickGet);
                fen::St32(r, r[4] + kSvcContextCycleTick, r[0]);
                fen::St32(r, r[4] + kSvcContextCycleTick + 4, r[1]);
                fen::St32(r, r[7] + kSvcrJoinRecordPending, 0);
                const u32 role = fen::Ld8(r, r[4] + kSvcContextRole);
                r[0] = role == kSvcRole2 || role == kSvcRole3 ? 1 : 0;
                FEN_CALL_NTH(SvcrFailureCount, 1);
                if (r[0] != 0) {
                    ClearJoinStamp(r);
                    r[0] = fen::Ld32(r, r[4] + kSvcContextPeerId + 4 * (fen::Ld8(r, r[4] + kSvcContextLastPeer) + 1));
                    FEN_CALL_NTH(SvcrJoinEnd, 1);
                }
            } else {
                fen::St32(r, r[7] + kSvcrJoinRecordPending, 0);
                r[0] = 0;
                FEN_CALL_NTH(SvcrFailureCount, 2);
                if (r[0] != 0) {
                    r[0] = fen::Ld32(r, r[4] + kSvcContextPeerId + 4 * fen::Ld8(r, r[4] + kSvcContextLastPeer));
                    FEN_CALL(SvcrPeerConnectCheck);
                }
            }
        }
        r[fen::SP] += 16 + kSvcrNumberTextBytes + 4;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }

    FEN_CYCLES(8);
    fen::St32(r, r[7] + kSvcrJoinRecordPending, 0);
    r[8] = (fen::Ld8(r, r[4] + kSvcContextMemberCount) + 1) & 0xFF;
    fen::St8(r, r[4] + kSvcContextMemberCount, r[8]);
    if (!host) {
        if (r[6] != 0) RecordAddress(r, r[8] - 1);
        FEN_CALL_NTH(SysTickGet, 2);
        fen::St32(r, r[4] + kSvcContextState7Tick, r[0]);
        fen::St32(r, r[4] + kSvcContextState7Tick + 4, r[1]);
        r[0] = kSvcSessionState7;
        FEN_CALL_NTH(SvcContextSetWord416, 2);
        r[fen::SP] += 16 + kSvcrNumberTextBytes + 4;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(20);
    RecordAddress(r, r[8]);
    ClearJoinStamp(r);
    r[0] = state == kSvcSessionState11 ? kSvcSessionState12 : kSvcSessionState7;
    FEN_CALL_NTH(SvcContextSetWord416, 1);
    fen::St8(r, r[4] + kSvcContextFlag12, 0);
    fen::OutArg(r, 0, fen::Ld32(r, r[4] + kSvcContextOwnId));
    r[0] = r[fen::SP] + 16;
    r[1] = kSvcrNumberTextBytes;
    r[2] = fen::Ld32(r, kSvcrJoinNumberFormatPool);
    r[3] = fen::Ld32(r, r[4] + kSvcContextOwnId);
    FEN_CALL(SysVariadicForwardB);
    r[0] = fen::Ld32(r, r[4] + kSvcContextPeerFromAddress + 4 * r[8]);
    r[1] = fen::Ld16(r, r[4] + kSvcContextPeerFromPort + 2 * r[8]);
    r[2] = 0;
    FEN_CALL(SvcqAddrPortText);
    r[2] = r[0];
    fen::OutArg(r, 0, 0xFFFFFFFFu);
    fen::OutArg(r, 1, fen::Ld32(r, kSvcrJoinEventRoutinePool));
    fen::OutArg(r, 2, fen::Ld32(r, r[4] + kSvcContextLiterals));
    fen::OutArg(r, 3, 0);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kSvcContextWorkArea) + kSvcWorkAreaPeerManager);
    r[1] = 0;
    r[3] = r[fen::SP] + 16;
    FEN_CALL(SvcrConnectOpen);
    if (r[0] == 1) {
        FEN_CALL(SvcrEventResultReport);
    } else if (r[0] != 0) {
        r[0] = fen::Ld32(r, r[4] + kSvcContextPeerId + 4 * r[8]);
        FEN_CALL_NTH(SvcrJoinEnd, 2);
    }
    r[fen::SP] += 16 + kSvcrNumberTextBytes + 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
