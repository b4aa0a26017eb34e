// The waiting phases the driver runs on each step: A (states 9, 16, 17), B
// (states 8, 14, 15) and the confirmation round C (states 3, 4, 19). Each
// repeats its request to the peers that have not answered on a time-out and
// gives up at the sixth.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/common.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"

using namespace ov00;
using namespace ov00::svcr;
using namespace fen::regs;

namespace {

// r0:r1 = the milliseconds since the stamp at `stamp`, on the rate behind `ratePool`.
fen::Flow Elapsed(fen::Frame& f, u32* r, u32 stamp, u32 ratePool, u32 nthSysTickGet, u32 nthHookDivU64) {
    FEN_CALL_NTH(SysTickGet, nthSysTickGet);
    FEN_CYCLES(14);
    const u32 lo = fen::Ld32(r, stamp), hi = fen::Ld32(r, stamp + 4);
    const u32 dlo = r[0] - lo, dhi = r[1] - hi - (r[0] < lo ? 1 : 0);
    r[0] = dlo << 6;
    r[1] = dhi << 6 | dlo >> 26;
    r[2] = fen::Ld32(r, ratePool);
    r[3] = 0;
    FEN_CALL_NTH(HookDivU64, nthHookDivU64);
    return fen::Flow::Next;
}
// After Elapsed: more than `limit` ms (a nonzero high word always is).
bool Past(u32* r, u32 limit) { return r[1] != 0 || r[0] > limit; }

// The bit of peer entry i in `mask`; bit numbers of 32 and more (255: none) read clear.
bool Answered(u32* r, u32 mask, u32 i) {
    return (mask & fen::Lsl(1, fen::Ld8(r, r[4] + kSvcContextPeerBit + i))) != 0;
}

void Stamp(u32* r, u32 at) {
    fen::St32(r, at, r[0]);
    fen::St32(r, at + 4, r[1]);
}

} // namespace

FEN_FUNC(SvcrWaitPeersA) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = Context(r);
    r[5] = fen::Ld32(r, r[4] + kSvcContextSessionState);
    if (r[5] != kSvcSessionState9 && r[5] != kSvcSessionState16 && r[5] != kSvcSessionState17) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_DO(Elapsed(f, r, r[4] + kSvcContextPhaseATick, kSvcrWaitARatePool, 1, 1));

    if (r[5] == kSvcSessionState9) {
        if (!Past(r, fen::Ld32(r, kSvcrWaitALimitPool))) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        FEN_CALL(SvcqStateGet);
        const u32 tries = fen::Ld8(r, r[4] + kSvcContextRetries1);
        if (r[0] == kSvcqQState5 && tries > kSvcrConnectCheckAfter) {
            r[0] = fen::Ld32(r, r[4] + kSvcContextPeerId);
            FEN_CALL(SvcrPeerConnectCheck);
            r[0] = r[0] != 0 ? 1 : 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        fen::St8(r, r[4] + kSvcContextRetries1, (tries + 1) & 0xFF);
        r[0] = fen::Ld8(r, r[4] + kSvcContextPeerBit);
        r[1] = kSvcrControlKind3;
        FEN_CALL_NTH(SvcrPeerControlSend, 1);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }

    if (r[5] == kSvcSessionState16) {
        if (!Past(r, fen::Ld32(r, kSvcrWaitALimitPool))) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        const u32 tries = (fen::Ld8(r, r[4] + kSvcContextRetries16) + 1) & 0xFF;
        fen::St8(r, r[4] + kSvcContextRetries16, tries);
        if (tries <= kSvcrWaitRepeats) {
            for (r[6] = 1; r[6] <= fen::Ld8(r, r[4] + kSvcContextLastPeer); r[6]++) {
                FEN_CYCLES(6);
                if (Answered(r, fen::Ld32(r, r[4] + kSvcContextAnswered16), r[6])) continue;
                r[0] = fen::Ld8(r, r[4] + kSvcContextPeerBit + r[6]);
                r[1] = kSvcrControlKind2;
                FEN_CALL_NTH(SvcrPeerControlSend, 2);
            }
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        const u32 role = fen::Ld8(r, r[4] + kSvcContextRole);
        if (role == kSvcRole0 || role == kSvcRole1) {
            FEN_CALL(SvcrPeerDrop);
            r[0] = kSvcrResetSession;
            FEN_CALL(SvcrSessionReset);
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        r[0] = fen::Ld32(r, r[4] + kSvcContextAnswered16);
        FEN_CALL(SvcrPeerPartition);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        if (fen::Ld8(r, r[4] + kSvcContextLastPeer) != 0) {
            fen::St8(r, r[4] + kSvcContextRetries16, 0);
            FEN_CALL_NTH(SysTickGet, 2);
            Stamp(r, r[4] + kSvcContextPhaseATick);
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        r[0] = fen::Ld32(r, r[4] + kSvcContextDropId);
        FEN_CALL(SvcrJoinEnd);
        r[0] = r[0] != 0 ? 1 : 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }

    if (Past(r, fen::Ld16(r, r[4] + kSvcContextTimeout17))) {
        r[0] = kSvcrAdvanceTimeout;
        FEN_CALL(SvcrSessionAdvance);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(SvcrWaitPeersB) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = Context(r);
    r[5] = fen::Ld32(r, r[4] + kSvcContextSessionState);
    if (r[5] != kSvcSessionState8 && r[5] != kSvcSessionState14 && r[5] != kSvcSessionState15) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_DO(Elapsed(f, r, r[4] + kSvcContextPhaseBTick, kSvcrWaitBRatePool, 1, 1));

    if (r[5] == kSvcSessionState8) {
        if (Past(r, fen::Ld32(r, kSvcrWaitBLimitPool))) {
            r[0] = fen::Ld32(r, r[4] + kSvcContextPeerId);
            r[1] = kSvcrKind14;
            FEN_CALL_NTH(SvcrPeerSendStamped, 1);
            if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }

    if (r[5] == kSvcSessionState14) {
        if (!Past(r, fen::Ld32(r, kSvcrWaitBLimitPool))) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        const u32 tries = (fen::Ld8(r, r[4] + kSvcContextRetries14) + 1) & 0xFF;
        fen::St8(r, r[4] + kSvcContextRetries14, tries);
        if (tries <= kSvcrWaitRepeats) {
            for (r[6] = 1; r[6] <= fen::Ld8(r, r[4] + kSvcContextLastPeer); r[6]++) {
                FEN_CYCLES(6);
                if (Answered(r, fen::Ld32(r, r[4] + kSvcContextAnswered14), r[6])) continue;
                r[0] = fen::Ld32(r, r[4] + kSvcContextPeerId + 4 * r[6]);
                r[1] = kSvcrKind13;
                FEN_CALL_NTH(SvcrPeerSendStamped, 2);
                if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
            }
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        r[0] = fen::Ld32(r, r[4] + kSvcContextAnswered14);
        FEN_CALL(SvcrPeerPartition);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        if (fen::Ld8(r, r[4] + kSvcContextLastPeer) != 0) {
            fen::St8(r, r[4] + kSvcContextRetries14, 0);
            FEN_CALL_NTH(SysTickGet, 2);
            Stamp(r, r[4] + kSvcContextPhaseBTick);
        } else {
            r[0] = kSvcrResetSync;
            FEN_CALL_NTH(SvcrSessionReset, 1);
        }
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }

    if (Past(r, fen::Ld16(r, r[4] + kSvcContextTimeout15))) {
        r[0] = kSvcrResetSync;
        FEN_CALL_NTH(SvcrSessionReset, 2);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

namespace {

// Kind 17 (no argument words) to entry r6 through the send check; `stop` when it fails.
fen::Flow RoundSend(fen::Frame& f, u32* r, bool& stop, u32 nthSvcrPeerSend, u32 nthSvcrSendResultCheck) {
    FEN_CYCLES(10);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    r[0] = kSvcrKind17;
    r[1] = fen::Ld32(r, r[4] + kSvcContextPeerId + 4 * r[6]);
    r[2] = fen::Ld32(r, r[4] + kSvcContextPeerAddress + 4 * r[6]);
    r[3] = fen::Ld16(r, r[4] + kSvcContextPeerPort + 2 * r[6]);
    FEN_CALL_NTH(SvcrPeerSend, nthSvcrPeerSend);
    r[fen::SP] += 8;
    FEN_CALL_NTH(SvcrSendResultCheck, nthSvcrSendResultCheck);
    stop = r[0] != 0;
    return fen::Flow::Next;
}

} // namespace

// The confirmation round of states 3, 4 (start) and 19 (answers, repeats).
FEN_FUNC(SvcrWaitPeersC) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = Context(r);
    r[5] = fen::Ld32(r, fen::Ld32(r, kSvcrWaitCHolderPool));
    if (r[5] == 0 || fen::Ld8(r, r[5] + kSvcrRoundEnabled) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    const u32 role = fen::Ld8(r, r[4] + kSvcContextRole);
    if (role == kSvcRole2 || role == kSvcRole3) FEN_POP_RETURN(kR4 | kR5 | kR6);
    const u32 state = fen::Ld32(r, r[4] + kSvcContextSessionState);
    bool stop = false;

    if (state == kSvcSessionState3 || state == kSvcSessionState4) {
        const u32 n = fen::Ld8(r, r[4] + kSvcContextLastPeer);
        const u32 timeout = fen::Ld32(r, r[5] + kSvcrRoundTimeout);
        bool start = false;
        if (fen::Ld8(r, r[5] + kSvcrRoundCounter) == 0) {
            if (static_cast<s32>(n) >= static_cast<s32>(fen::Ld8(r, r[5] + kSvcrRoundTarget) - 1)) {
                FEN_DO(Elapsed(f, r, r[5] + kSvcrRoundStart, kSvcrWaitCRatePool, 1, 1));
                start = r[1] != 0 || r[0] >= timeout;
            }
        } else {
            FEN_DO(Elapsed(f, r, r[5] + kSvcrRoundLast, kSvcrWaitCRatePool, 4, 2));
            start = r[1] != 0 || r[0] >= timeout >> 2;
        }
        if (!start) FEN_POP_RETURN(kR4 | kR5 | kR6);
        r[0] = fen::Ld32(r, r[4] + kSvcContextJoinTarget);
        if (r[0] != 0) {
            FEN_CALL(SvcrLinkCloseSend);
            FEN_CALL_NTH(SvcrSendResultCheck, 1);
            if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        r[0] = kSvcSessionState19;
        FEN_CALL_NTH(SvcContextSetWord416, 1);
        for (r[6] = 1; r[6] <= fen::Ld8(r, r[4] + kSvcContextLastPeer); r[6]++) {
            FEN_DO(RoundSend(f, r, stop, 1, 2));
            if (stop) FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        FEN_CALL_NTH(SysTickGet, 5);
        Stamp(r, r[5] + kSvcrRoundLast);
        fen::St8(r, r[5] + kSvcrRoundCounter, 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (state != kSvcSessionState19) FEN_POP_RETURN(kR4 | kR5 | kR6);

    r[0] = 0;
    FEN_CALL(SvcrPeerMask);
    const u32 mask = r[0];
    const bool answered = fen::Ld32(r, r[5] + kSvcrRoundAnswered) == mask;
    if (answered && fen::Ld32(r, r[5] + kSvcrRoundRunOut) == mask) {
        const u32 n = fen::Ld8(r, r[4] + kSvcContextLastPeer);
        fen::St8(r, r[4] + kSvcContextMemberLimit, n);
        fen::St8(r, r[4] + kSvcContextListIndex, (n - 1) & 0xFF);
        r[0] = 0;
        FEN_CALL(SvcrSessionAdvance);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (answered) {
        FEN_CALL_NTH(SysTickGet, 2);
        Stamp(r, r[5] + kSvcrRoundLast);
        fen::St32(r, r[5] + kSvcrRoundAnswered, 0);
        if (fen::Ld8(r, r[4] + kSvcContextRole) != kSvcRole0) {
            r[0] = kSvcSessionState4;
            FEN_CALL_NTH(SvcContextSetWord416, 2);
            r[0] = 1;
            r[1] = 0;
            r[2] = 0;
            FEN_CALL(SvcrSessionRequestStep);
        } else {
            r[0] = kSvcSessionState3;
            FEN_CALL_NTH(SvcContextSetWord416, 3);
            fen::St32(r, r[4] + kSvcContextReportTimeout, kSvcrFallbackFlag);
            FEN_CALL_NTH(SysTickGet, 3);
            Stamp(r, r[4] + kSvcContextReportTick);
        }
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_DO(Elapsed(f, r, r[5] + kSvcrRoundLast, kSvcrWaitCRatePool, 6, 3));
    const u32 rounds = fen::Ld8(r, r[5] + kSvcrRoundCounter);
    // The threshold is the 32-bit product taken as signed, sign-extended to 64 bits.
    const fen::u64 threshold =
        static_cast<fen::u64>(static_cast<fen::s64>(static_cast<s32>(rounds * fen::Ld32(r, kSvcrWaitCStepPool))));
    const bool due = (static_cast<fen::u64>(r[1]) << 32 | r[0]) >= threshold;
    if (!due) FEN_POP_RETURN(kR4 | kR5 | kR6);
    if (rounds <= kSvcrRoundRepeats) {
        for (r[6] = 1; r[6] <= fen::Ld8(r, r[4] + kSvcContextLastPeer); r[6]++) {
            if (Answered(r, fen::Ld32(r, r[5] + kSvcrRoundAnswered), r[6])) continue;
            FEN_DO(RoundSend(f, r, stop, 2, 3));
            if (stop) FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        fen::St8(r, r[5] + kSvcrRoundCounter, (rounds + 1) & 0xFF);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = 1;
    FEN_CALL(SvcrRoundReset);
    FEN_CALL(SvcrPeerDrop);
    r[0] = kSvcrResetSession;
    FEN_CALL(SvcrSessionReset);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
