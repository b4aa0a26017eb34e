// A remote station asking to join over the link: admitted while the session
// waits for joins (state 7, gate open, a free entry slot, a known address or
// an identifying peer id), refused otherwise; and the link layer's accept,
// refuse and user-word routines it uses.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/common.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"

using namespace ov00;
using namespace ov00::svcr;
using namespace fen::regs;

namespace {

// SvcrJoinRefuse (the link, the refusal value behind `pool`, -1); kNth tells
// the three call sites apart.
template <u32 kNth>
fen::Flow Refuse(fen::Frame& f, u32* r, u32 pool) {
    r[0] = r[5];
    r[1] = fen::Ld32(r, pool);
    r[2] = 0xFFFFFFFF;
    FEN_CALL_NTH(SvcrJoinRefuse, kNth);
    return fen::Flow::Next;
}

} // namespace

// r1 the link's SvcqEntry, r2 the station's IPv4 address, r3 its port;
// stack: a time value in ms, the station's peer id as decimal text.
FEN_FUNC(SvcrJoinRequest) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[4] = Context(r);
    if (r[4] == 0 || fen::Ld32(r, r[4] + kSvcContextSessionState) != kSvcSessionState7 ||
        fen::Ld8(r, r[4] + kSvcContextJoinGate) != 0) {
        FEN_DO(Refuse<1>(f, r, kSvcrJoinRefuseClosedPool));
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CALL(SvcqTableScan);
    r[8] = r[0];
    if (r[8] == 0xFFFFFFFF) {
        FEN_DO(Refuse<2>(f, r, kSvcrJoinRefuseFullPool));
        r[0] = kSvcqFailPeer;
        r[1] = fen::Ld32(r, kSvcrJoinFullDetailPool);
        FEN_CALL_NTH(SvcqPeerFail, 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(10);
    const u32 n = fen::Ld8(r, r[4] + kSvcContextLastPeer);
    const u32 from = r[4] + kSvcContextPeerFromAddress + 4 * n, fromPort = r[4] + kSvcContextPeerFromPort + 2 * n;
    if (fen::Ld32(r, from) != r[6] || fen::Ld16(r, fromPort) != r[7]) {
        // Another address: the station must name entry n's peer id.
        r[0] = fen::InArg(r, f, 1);
        bool named = false;
        if (fen::Ld8(r, r[0]) != 0) {
            r[1] = 0;
            r[2] = 10;
            FEN_CALL(StrToLong);
            named = r[0] == fen::Ld32(r, r[4] + kSvcContextPeerId + 4 * n);
        }
        if (!named) {
            FEN_DO(Refuse<3>(f, r, kSvcrJoinRefuseAddressPool));
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
        fen::St32(r, from, r[6]);
        fen::St16(r, fromPort, r[7]);
    }
    fen::St32(r, r[4] + kSvcContextState7Tick, 0);
    fen::St32(r, r[4] + kSvcContextState7Tick + 4, 0);
    r[0] = r[5];
    r[1] = fen::Ld32(r, r[4] + kSvcContextLiterals);
    FEN_CALL(SvcrJoinAccept);
    if (r[0] == 0) {
        r[0] = kSvcqFailPeer;
        r[1] = fen::Ld32(r, kSvcrJoinAcceptDetailPool);
        FEN_CALL_NTH(SvcqPeerFail, 2);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CALL(SvcrContextPairReset);
    FEN_CYCLES(12);
    if (n == 0) {
        // The first member's own wait, halved, bounds the host's wait before the start.
        const s32 cap = static_cast<s32>(fen::Ld32(r, kSvcrJoinTimeoutCapPool));
        const s32 half = static_cast<s32>(fen::InArg(r, f, 0)) >> 1;
        fen::St16(r, r[4] + kSvcContextTimeout17, static_cast<u32>(half < cap ? half : cap));
    }
    r[0] = r[8];
    FEN_CALL(SvcqTableSlotA);
    r[9] = r[0];
    r[0] = r[8];
    FEN_CALL(SvcqTableSlotB);
    fen::St32(r, r[9], r[5]);
    r[9] = r[0];
    fen::St8(r, r[4] + kSvcContextLastPeer, n + 1);
    fen::St8(r, r[9] + kSvcqEntryBSlot, r[8]);
    fen::St8(r, r[9] + kSvcqEntryBBit, fen::Ld8(r, r[4] + kSvcContextPeerBit + n));
    fen::St16(r, r[9] + 2, 0);
    fen::St32(r, r[9] + 4, 0);
    r[0] = r[5];
    r[1] = r[9];
    FEN_CALL(SvcrLinkUserSet);
    r[0] = kSvcrAdvanceJoin;
    FEN_CALL(SvcrSessionAdvance);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// The link layer's accept and refuse operations: veneers to the routines
// named by the words behind them.
FEN_FUNC(SvcrJoinAccept) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kSvcrJoinAcceptTargetPool));
}

FEN_FUNC(SvcrJoinRefuse) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kSvcrJoinRefuseTargetPool));
}

// r0 record, r1 value: the record's user word.
FEN_FUNC(SvcrLinkUserSet) {
    FEN_CYCLES(3);
    fen::St32(r, r[0] + kSvcqEntrySlotRecordWord, r[1]);
    FEN_RETURN_LR();
}
