// The confirmation round's control messages, addressed by bit number: the
// host hands each member its slot (kind 2), collects the acknowledgements
// (kind 3) and starts them all (kind 4). Also the member mask and the removal
// of a peer by its id.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/common.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"

using namespace ov00;
using namespace ov00::svcr;
using namespace fen::regs;

// r0 the sender's bit number, r1 kind, r2 the 4-byte payload.
FEN_FUNC(SvcrControlReceive) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    r[6] = r[2];
    r[4] = Context(r);
    const u32 state = fen::Ld32(r, r[4] + kSvcContextSessionState);
    if (r[1] == kSvcrControlKind2) {
        if (state == kSvcSessionState1) {
            FEN_CYCLES(12);
            if (fen::Ld8(r, r[6]) == 1) fen::St32(r, r[4] + kSvcContextDropId, 0);
            const u32 k = fen::Ld8(r, r[6] + 1);
            // A slot index past the table would write over the rest of the context and beyond.
            if (k < kSvcPeerSlots) {
                fen::St8(r, r[4] + kSvcContextPeerBit + k, fen::Ld8(r, r[6] + 2));
                fen::St32(r, r[4] + kSvcContextPeerId + 4 * k, fen::Ld32(r, r[4] + kSvcContextOwnId));
            }
            const u32 role = fen::Ld8(r, r[4] + kSvcContextRole);
            if (role == kSvcRole0 || role == kSvcRole1)
                fen::St8(r, r[4] + kSvcContextMemberLimit, fen::Ld8(r, r[4] + kSvcContextLastPeer));
            fen::St8(r, r[4] + kSvcContextRetries1, 0);
            r[0] = kSvcSessionState9;
            FEN_CALL(SvcContextSetWord416);
        }
        r[0] = r[5];
        r[1] = kSvcrControlKind3;
        FEN_CALL_NTH(SvcrPeerControlSend, 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    if (r[1] == kSvcrControlKind3) {
        if (state != kSvcSessionState16) {
            // A late acknowledgement: its start message may have been lost.
            r[0] = r[5];
            r[1] = kSvcrControlKind4;
            FEN_CALL_NTH(SvcrPeerControlSend, 2);
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        FEN_CYCLES(14);
        if (r[5] < kSvcrBitNumbers)
            fen::St32(r, r[4] + kSvcContextAnswered16, fen::Ld32(r, r[4] + kSvcContextAnswered16) | 1u << r[5]);
        const u32 v = fen::Ld8(r, r[6]) + 256 * fen::Ld8(r, r[6] + 1);
        if (v > fen::Ld16(r, r[4] + kSvcContextTimeout17)) fen::St16(r, r[4] + kSvcContextTimeout17, v);
        r[0] = 0;
        FEN_CALL(SvcrPeerMask);
        if (fen::Ld32(r, r[4] + kSvcContextAnswered16) != r[0]) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        for (r[7] = 1; r[7] <= fen::Ld8(r, r[4] + kSvcContextLastPeer); r[7]++) {
            FEN_CYCLES(6);
            r[0] = fen::Ld8(r, r[4] + kSvcContextPeerBit + r[7]);
            r[1] = kSvcrControlKind4;
            FEN_CALL_NTH(SvcrPeerControlSend, 3);
        }
        fen::St32(r, r[4] + kSvcContextSessionState, kSvcSessionState17);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    if (r[1] == kSvcrControlKind4 && state == kSvcSessionState9) {
        r[0] = kSvcrAdvanceComplete;
        FEN_CALL(SvcrSessionAdvance);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// r0 the destination's bit number, r1 kind (2 slot, 3 acknowledgement, 4 start).
FEN_FUNC(SvcrPeerControlSend) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[5] = r[0];
    r[6] = r[1];
    r[4] = Context(r);
    // The bytes the kind does not use go out as zeros.
    fen::St32(r, r[fen::SP], 0);
    const u32 n = fen::Ld8(r, r[4] + kSvcContextLastPeer);
    if (r[6] == kSvcrControlKind2) {
        fen::St8(r, r[fen::SP], r[5] == fen::Ld8(r, r[4] + kSvcContextPeerBit + n) ? 1 : 0);
        for (u32 i = 1; i <= n; i++) {
            FEN_CYCLES(5);
            if (fen::Ld8(r, r[4] + kSvcContextPeerBit + i) != r[5]) continue;
            fen::St8(r, r[fen::SP] + 1, i);
            fen::St8(r, r[fen::SP] + 2, r[5]);
            break;
        }
    } else if (r[6] == kSvcrControlKind3) {
        fen::St16(r, r[fen::SP], fen::Ld16(r, r[4] + kSvcContextTimeout17));
    }
    r[0] = r[6];
    r[1] = r[5];
    r[2] = r[fen::SP];
    r[3] = kSvcrControlPayloadBytes;
    FEN_CALL(SvcrEntrySendStart);
    FEN_CALL(SysTickGet);
    fen::St32(r, r[4] + kSvcContextPhaseATick, r[0]);
    fen::St32(r, r[4] + kSvcContextPhaseATick + 4, r[1]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// r0 = 0: the mask of the members' bit numbers; else the table's mask
// without the host's bit.
FEN_FUNC(SvcrPeerMask) {
    FEN_CYCLES(6);
    r[2] = Context(r);
    if (r[0] != 0) {
        r[0] = fen::Ld32(r, r[2] + kSvcContextBitMask) & ~1u;
        FEN_RETURN_LR();
    }
    const u32 n = fen::Ld8(r, r[2] + kSvcContextLastPeer);
    for (r[1] = 1; r[1] <= n; r[1]++) {
        FEN_CYCLES(5);
        r[0] |= fen::Lsl(1, fen::Ld8(r, r[2] + kSvcContextPeerBit + r[1]));
    }
    FEN_RETURN_LR();
}

// r0 peer id, r1 the number of slots to search: 1 when found and removed.
FEN_FUNC(SvcrPeerRemoveByHandle) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[4] = Context(r);
    if (r[4] != 0) {
        for (r[3] = 0; static_cast<s32>(r[3]) < static_cast<s32>(r[6]); r[3]++) {
            FEN_CYCLES(5);
            if (fen::Ld32(r, r[4] + kSvcContextPeerId + 4 * r[3]) != r[5]) continue;
            r[0] = r[3];
            r[1] = r[6];
            FEN_CALL(SvcqPeerRemove);
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
