// One session message from a peer: checked against the session state and
// role, the peer table and session fields updated, the sender answered where
// the protocol asks, the state moved. r0 = 1 to go on with the batch, 0 to stop.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/common.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"

using namespace ov00;
using namespace ov00::svcr;
using namespace fen::regs;

namespace {

constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
// The frame: stack arguments, a socket address record, the answer's words.
constexpr u32 kSockAddr = 8, kAnswer = 16, kAnswerWords = 34, kFrame = kAnswer + 4 * kAnswerWords;

// r4 kind, r5 sender, r6 address word, r7 port, r8 words, r9 count, r10 context.
u32 Arg(u32* r, u32 i) { return fen::Ld32(r, r[8] + 4 * i); }
u32 State(u32* r) { return fen::Ld32(r, r[10] + kSvcContextSessionState); }
u32 Role(u32* r) { return fen::Ld8(r, r[10] + kSvcContextRole); }
u32 LastPeer(u32* r) { return fen::Ld8(r, r[10] + kSvcContextLastPeer); }
u32 SlotId(u32* r, u32 i) { return fen::Ld32(r, r[10] + kSvcContextPeerId + 4 * i); }
bool FromHost(u32* r) { return r[5] == SlotId(r, 0); }
bool FromJoinTarget(u32* r) {
    return State(r) == kSvcSessionState4 && r[5] == fen::Ld32(r, r[10] + kSvcContextJoinTarget);
}
void Stamp(u32* r, u32 at) {
    fen::St32(r, r[10] + at, r[0]);
    fen::St32(r, r[10] + at + 4, r[1]);
}

fen::Flow SetState(fen::Frame& f, u32* r, u32 state, u32 nth) {
    r[0] = state;
    FEN_CALL_NTH(SvcContextSetWord416, nth);
    return fen::Flow::Next;
}

// Answer `kind` to the sender with `count` words at `words`; r0 = the send's result.
fen::Flow Answer(fen::Frame& f, u32* r, u32 kind, u32 words, u32 count, u32 nth) {
    fen::OutArg(r, 0, words);
    fen::OutArg(r, 1, count);
    r[0] = kind;
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[7];
    FEN_CALL_NTH(SvcrPeerSend, nth);
    return fen::Flow::Next;
}

// The result check of the send or step in r0: `failed` when it reports one.
fen::Flow Check(fen::Frame& f, u32* r, bool& failed, u32 nth) {
    FEN_CALL_NTH(SvcrSendResultCheck, nth);
    failed = r[0] != 0;
    return fen::Flow::Next;
}

// The event callback for `peer`, when one is set.
fen::Flow Event(fen::Frame& f, u32* r, u32 peer, u32 nthSvcqHandleIndexOf, u32 nthRegister) {
    if (fen::Ld32(r, r[10] + kSvcContextEvent) == 0) return fen::Flow::Next;
    r[0] = peer;
    FEN_CALL_NTH(SvcqHandleIndexOf, nthSvcqHandleIndexOf);
    r[1] = fen::Ld32(r, r[10] + kSvcContextEventArg);
    r[12] = fen::Ld32(r, r[10] + kSvcContextEvent);
    FEN_CALL_ADDRESS_NTH(r[12], nthRegister);
    return fen::Flow::Next;
}

// r0:r1 = milliseconds since the stamp at `stamp`, the rate read from `ratePool`.
fen::Flow Elapsed(fen::Frame& f, u32* r, u32 stamp, u32 ratePool) {
    FEN_CALL(SysTickGet);
    const u32 lo = fen::Ld32(r, stamp), hi = fen::Ld32(r, stamp + 4);
    const u32 dlo = r[0] - lo, dhi = r[1] - hi - (r[0] < lo ? 1 : 0);
    r[0] = dlo << 6;
    r[1] = dhi << 6 | dlo >> 26;
    r[2] = fen::Ld32(r, ratePool);
    r[3] = 0;
    FEN_CALL(HookDivU64);
    return fen::Flow::Next;
}

// Kinds 1 and 11: a join request, decided, admitted or refused and answered.
fen::Flow JoinRequest(fen::Frame& f, u32* r, u32& result, u32 nthSvcrSendResultCheck, u32 nthSvcqHandleIndexOf,
                      u32 nthRegister, u32 nthSvcContextSetWord416, u32 nthSvcrPeerSend) {
    FEN_CYCLES(10);
    if (Role(r) != kSvcRole0) {
        r[6] = Arg(r, 1);
        r[7] = Arg(r, 2) & 0xFFFF;
    }
    fen::OutArg(r, 0, r[4] == 11 ? 1 : 0);
    r[0] = r[5];
    r[1] = r[6];
    r[2] = r[7];
    r[3] = Arg(r, 0);
    FEN_CALL(SvcrJoinDecide);
    r[11] = r[0];
    u32 words = 0;
    const u32 answer = r[fen::SP] + kAnswer;
    if (r[11] == kSvcrJoinAdmitted) {
        FEN_CYCLES(10);
        fen::St32(r, r[10] + kSvcContextAcked, 0);
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[7];
        FEN_CALL(SvcrMemberAdmit);
        bool failed;
        FEN_DO(Check(f, r, failed, nthSvcrSendResultCheck));
        if (failed) {
            result = 0;
            return fen::Flow::Next;
        }
        if (Role(r) == kSvcRole2) FEN_DO(Event(f, r, r[5], nthSvcqHandleIndexOf, nthRegister));
        const u32 n = fen::Ld8(r, r[10] + kSvcContextMemberCount);
        fen::St32(r, answer, n);
        for (u32 i = 1; i <= n; i++) {
            FEN_CYCLES(4);
            fen::St32(r, answer + 4 * i, SlotId(r, i));
        }
        fen::St32(r, answer + 4 * (n + 1), fen::Ld32(r, r[10] + kSvcContextOwnAddress));
        fen::St32(r, answer + 4 * (n + 2), fen::Ld16(r, r[10] + kSvcContextOwnPort));
        words = n + 3;
        FEN_DO(SetState(f, r, kSvcSessionState11, nthSvcContextSetWord416));
    } else if (r[11] == kSvcrJoinRefused) {
        const u32 limit = fen::Ld8(r, r[10] + kSvcContextMemberLimit);
        if (limit != 0 && fen::Ld8(r, r[10] + kSvcContextMemberCount) == limit && Role(r) == kSvcRole2) {
            fen::St32(r, answer, kSvcrSessionFull);
            words = 1;
        }
    }
    if (r[11] == kSvcrJoinNoAnswer) return fen::Flow::Next;
    FEN_DO(Answer(f, r, r[11], answer, words, nthSvcrPeerSend));
    bool failed;
    FEN_DO(Check(f, r, failed, nthSvcrSendResultCheck + 1));
    result = failed ? 0 : 1;
    return fen::Flow::Next;
}

// Kind 2: the host took this station.
fen::Flow JoinAccepted(fen::Frame& f, u32* r, u32& result, u32 nthSvcrSendResultCheck, u32 nthSvcContextSetWord416) {
    if (!FromJoinTarget(r)) return fen::Flow::Next;
    FEN_CYCLES(16);
    fen::St32(r, r[10] + kSvcContextNewHost, 0);
    fen::St8(r, r[10] + kSvcContextJoinRetryCount, 0);
    fen::St32(r, r[10] + kSvcContextTimerALimit, 0);
    fen::St32(r, r[10] + kSvcContextTimerB, 0);
    const u32 n = Arg(r, 0);
    fen::St32(r, r[10] + kSvcContextPeerAddress, Arg(r, n + 1));
    fen::St16(r, r[10] + kSvcContextPeerPort, Arg(r, n + 2));
    fen::St32(r, r[10] + kSvcContextJoinAddress, Arg(r, n + 1));
    fen::St16(r, r[10] + kSvcContextJoinPort, Arg(r, n + 2));
    if (Role(r) == 1) {
        r[0] = r[8] + 4;
        r[1] = n;
        FEN_CALL(SvcrListAllCandidates);
        if (r[0] == 0) {
            r[0] = r[5];
            FEN_CALL(SvcrLinkCloseSend);
            bool failed;
            FEN_DO(Check(f, r, failed, nthSvcrSendResultCheck));
            if (failed) {
                result = 0;
                return fen::Flow::Next;
            }
            r[0] = 0;
            r[1] = 0;
            r[2] = r[5];
            FEN_CALL(SvcrSessionRequestStep);
            FEN_DO(Check(f, r, failed, nthSvcrSendResultCheck + 1));
            result = failed ? 0 : 1;
            return fen::Flow::Next;
        }
        if (LastPeer(r) != 0) {
            r[0] = r[5];
            r[1] = r[8];
            FEN_CALL_NTH(SvcrMemberListStore, 1);
        }
    }
    if (Role(r) != kSvcRole0) {
        FEN_DO(SetState(f, r, kSvcSessionState5, nthSvcContextSetWord416));
        r[0] = r[5];
        FEN_CALL(SvcrPeerReport);
        FEN_CALL(SvcrStepResultReport);
        result = r[0] != 0 ? 0 : 1;
        return fen::Flow::Next;
    }
    if (LastPeer(r) != 0) {
        r[0] = r[5];
        r[1] = r[8];
        FEN_CALL_NTH(SvcrMemberListStore, 2);
        FEN_CALL(SvcrMembersMigrate);
        bool failed;
        FEN_DO(Check(f, r, failed, nthSvcrSendResultCheck + 2));
        if (failed) {
            result = 0;
            return fen::Flow::Next;
        }
    }
    FEN_DO(SetState(f, r, kSvcSessionState6, nthSvcContextSetWord416 + 1));
    r[0] = fen::Ld32(r, r[10] + kSvcContextLinkRecord);
    r[1] = 0;
    FEN_CALL(SvcrLinkEntryAt_at_02315D80);
    r[2] = r[0];
    r[0] = 0;
    r[1] = 0;
    FEN_CALL(SvcrDirectLinkPrepare);
    FEN_CALL(SvcrLinkResultReport);
    result = r[0] != 0 ? 0 : 1;
    return fen::Flow::Next;
}

// Kind 4: the host cannot take this station yet; wait or give up on it.
fen::Flow NotReady(fen::Frame& f, u32* r, u32 nth) {
    if (!FromJoinTarget(r)) return fen::Flow::Next;
    FEN_CYCLES(10);
    FEN_CALL_NTH(SysTickGet, 1);
    Stamp(r, kSvcContextTimerATick);
    const u32 attempts = fen::Ld8(r, r[10] + kSvcContextJoinRetryCount);
    if ((fen::Ld32(r, r[10] + kSvcContextNewHost) != 0 && attempts < kSvcrJoinAttempts) || Role(r) == kSvcRole3) {
        fen::St32(r, r[10] + kSvcContextTimerB, 1);
        FEN_CALL_NTH(SysTickGet, 2);
        Stamp(r, kSvcContextTimerBTick);
        if (Role(r) != kSvcRole3) fen::St8(r, r[10] + kSvcContextJoinRetryCount, attempts + 1);
        return fen::Flow::Next;
    }
    fen::St32(r, r[10] + kSvcContextNewHost, 0);
    fen::St8(r, r[10] + kSvcContextJoinRetryCount, 0);
    if (Role(r) == 1) {
        r[0] = 1;
        r[1] = 0;
        r[2] = 0;
        FEN_CALL(SvcrSessionRequestStep);
    } else if (Role(r) == kSvcRole0) {
        FEN_DO(SetState(f, r, kSvcSessionState3, nth));
        fen::St32(r, r[10] + kSvcContextReportTimeout, 1);
        FEN_CALL_NTH(SysTickGet, 3);
        Stamp(r, kSvcContextReportTick);
    }
    return fen::Flow::Next;
}

// The peer manager object released.
fen::Flow ReleasePeerManager(fen::Frame& f, u32* r, u32 nth) {
    r[0] = fen::Ld32(r, fen::Ld32(r, r[10] + kSvcContextWorkArea) + kSvcWorkAreaPeerManager);
    FEN_CALL_NTH(SvcrItemRelease, nth);
    return fen::Flow::Next;
}

// Kind 10: the former host names the new one.
fen::Flow HostChange(fen::Frame& f, u32* r, u32& result, u32 nth) {
    if (State(r) != kSvcSessionState1 && State(r) != kSvcSessionState18) return fen::Flow::Next;
    FEN_CYCLES(8);
    bool known = true;
    if (Role(r) != kSvcRole0) {
        r[0] = r[8] + 4;
        r[1] = Arg(r, 0);
        FEN_CALL(SvcrListAllCandidates);
        known = r[0] != 0;
    }
    if (known) {
        fen::St32(r, r[10] + kSvcContextNewHost, Arg(r, 1));
        fen::St8(r, r[10] + kSvcContextJoinRetryCount, 0);
    } else {
        fen::St32(r, r[10] + kSvcContextNewHost, 0);
    }
    if (LastPeer(r) != 0) return ReleasePeerManager(f, r, nth);
    FEN_CALL(SvcrSessionStart);
    result = r[0] != 0 ? 0 : 1;
    return fen::Flow::Next;
}

// Kind 6: a joining peer's direct address; the cycle towards it starts.
fen::Flow AddressNotice(fen::Frame& f, u32* r, u32 nth) {
    if (State(r) == kSvcSessionState1) {
        FEN_DO(SetState(f, r, kSvcSessionState6, nth));
    } else if (!((State(r) == kSvcSessionState6 || State(r) == kSvcSessionState11) &&
                 r[5] == fen::Ld32(r, r[10] + kSvcContextAdmitId))) {
        return fen::Flow::Next;
    }
    FEN_CYCLES(16);
    fen::St8(r, r[10] + kSvcrLastSentKind, kSvcrLastSentNone);
    const u32 slot = r[10] + kSvcContextPeerId + 4 * (LastPeer(r) + 1);
    if (fen::Ld32(r, slot) != r[5]) fen::St32(r, slot, r[5]);
    const u32 sa = r[fen::SP] + kSockAddr, port = Arg(r, 1);
    fen::St16(r, sa + 2, NetSwap16(port));
    fen::St32(r, sa + 4, Arg(r, 0));
    fen::St8(r, r[10] + kSvcContextJoinRecord, 1);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[10] + kSvcContextWorkArea) + kSvcWorkAreaPeerManager);
    FEN_CALL(SvcqWord0);
    r[1] = r[0];
    r[0] = 0;
    r[2] = r[fen::SP] + kSockAddr;
    r[3] = r[10] + kSvcContextJoinRecord;
    FEN_CALL(SvcrPeerCycle);
    fen::St32(r, r[10] + kSvcContextState7Tick, 0);
    fen::St32(r, r[10] + kSvcContextState7Tick + 4, 0);
    return fen::Flow::Next;
}

// Kind 7: the host tells of a new member.
fen::Flow NewMember(fen::Frame& f, u32* r, u32& result, u32 nthSvcrPeerSend, u32 nthSvcrSendResultCheck,
                    u32 nthSvcqHandleIndexOf, u32 nthRegister) {
    if (State(r) != kSvcSessionState1 || !FromHost(r)) return fen::Flow::Next;
    FEN_CYCLES(10);
    if (Role(r) == 1 && fen::Ld8(r, r[10] + kSvcContextFlag422) == 0) {
        r[0] = Arg(r, 0);
        FEN_CALL(SvcrIsCandidate);
        fen::St32(r, r[fen::SP] + kAnswer, r[0]);
        FEN_DO(Answer(f, r, 32, r[fen::SP] + kAnswer, 1, nthSvcrPeerSend));
        bool failed;
        FEN_DO(Check(f, r, failed, nthSvcrSendResultCheck));
        if (failed) {
            result = 0;
            return fen::Flow::Next;
        }
    }
    const u32 n = fen::Ld8(r, r[10] + kSvcContextMemberCount);
    fen::St32(r, r[10] + kSvcContextPeerId + 4 * (n + 1), Arg(r, 0));
    fen::St8(r, r[10] + kSvcContextPeerBit + n + 1, Arg(r, 1));
    r[0] = fen::Ld32(r, r[10] + kSvcContextMsgChannel);
    FEN_CALL(SvcqSendTimed);
    return Event(f, r, Arg(r, 0), nthSvcqHandleIndexOf, nthRegister);
}

// Kind 8: an entry of the host's member list.
fen::Flow ListEntry(fen::Frame& f, u32* r, u32& result, u32 nthSvcrPeerSend, u32 nthSvcrSendResultCheck,
                    u32 nthSvcContextSetWord416) {
    if (State(r) != kSvcSessionState1 || !FromHost(r)) return fen::Flow::Next;
    FEN_CYCLES(12);
    const u32 id = Arg(r, 0), s = Arg(r, 1), bit = Arg(r, 2);
    if (id == 0) {
        fen::St8(r, r[10] + kSvcContextPeerBit + s, bit);
        r[2] = fen::Ld32(r, r[10] + kSvcContextOwnId);
        fen::St32(r, r[10] + kSvcContextPeerId + 4 * s, r[2]);
        r[0] = 3;
        r[1] = r[10] + 4 * s;
        FEN_CALL_NTH(SvcrSessionAdvance, 1);
        return fen::Flow::Next;
    }
    if (SlotId(r, s) == id && s == LastPeer(r) - 1) {
        fen::St32(r, r[fen::SP] + kAnswer, id);
        r[6] = fen::Ld32(r, r[10] + kSvcContextPeerAddress);
        r[7] = fen::Ld16(r, r[10] + kSvcContextPeerPort);
        FEN_DO(Answer(f, r, 9, r[fen::SP] + kAnswer, 1, nthSvcrPeerSend));
        bool failed;
        FEN_DO(Check(f, r, failed, nthSvcrSendResultCheck));
        result = failed ? 0 : 1;
        return fen::Flow::Next;
    }
    FEN_CYCLES(12);
    fen::St32(r, r[10] + kSvcContextPeerId + 4 * s, id);
    fen::St8(r, r[10] + kSvcContextPeerBit + s, bit);
    fen::St32(r, r[10] + kSvcContextPeerAddress + 4 * s, Arg(r, 3));
    fen::St16(r, r[10] + kSvcContextPeerPort + 2 * s, Arg(r, 4));
    fen::St32(r, r[10] + kSvcContextJoinAddress, Arg(r, 3));
    fen::St16(r, r[10] + kSvcContextJoinPort, Arg(r, 4));
    FEN_DO(SetState(f, r, kSvcSessionState5, nthSvcContextSetWord416));
    r[0] = id;
    FEN_CALL(SvcrPeerReport);
    FEN_CALL(SvcrStepResultReport);
    if (r[0] != 0) {
        result = 0;
        return fen::Flow::Next;
    }
    fen::St32(r, r[10] + kSvcContextTimerALimit, 0);
    fen::St32(r, r[10] + kSvcContextTimerB, 0);
    return fen::Flow::Next;
}

// Kind 17: whether this station's round has run out.
fen::Flow RoundQuery(fen::Frame& f, u32* r, u32& result, u32 nthSvcrPeerSend, u32 nthSvcrSendResultCheck) {
    FEN_CYCLES(8);
    r[11] = 0;
    const u32 round = fen::Ld32(r, fen::Ld32(r, kSvcrRoundHolderPool));
    if (round != 0 && fen::Ld8(r, round + kSvcrRoundEnabled) != 0) {
        FEN_DO(Elapsed(f, r, round + kSvcrRoundStart, kSvcrRoundRatePool));
        r[11] = r[1] != 0 || r[0] >= fen::Ld32(r, round + kSvcrRoundTimeout) ? 1 : 0;
    }
    fen::St32(r, r[fen::SP] + kAnswer, r[11]);
    FEN_DO(Answer(f, r, 18, r[fen::SP] + kAnswer, 1, nthSvcrPeerSend));
    bool failed;
    FEN_DO(Check(f, r, failed, nthSvcrSendResultCheck));
    result = failed ? 0 : 1;
    return fen::Flow::Next;
}

// Kind 32: a member's acknowledgement of an admission.
fen::Flow AdmissionAck(fen::Frame& f, u32* r, u32& result, u32 nth) {
    if (Role(r) != 1 || fen::Ld8(r, r[10] + kSvcContextFlag422) != 0) return fen::Flow::Next;
    bool member = false;
    for (u32 i = 1; i <= LastPeer(r); i++) {
        FEN_CYCLES(4);
        if (SlotId(r, i) == r[5]) {
            member = true;
            break;
        }
    }
    if (!member) return fen::Flow::Next;
    if (Arg(r, 0) != 0) {
        r[0] = r[5];
        r[1] = 0;
        FEN_CALL_NTH(SvcrPeerIndexOf, 1);
        fen::St32(r, r[10] + kSvcContextAcked, fen::Ld32(r, r[10] + kSvcContextAcked) | fen::Lsl(1, r[0]));
        return fen::Flow::Next;
    }
    if (State(r) == kSvcSessionState11 || State(r) == kSvcSessionState12) {
        FEN_CALL(SvcrAdmissionWithdraw);
        bool failed;
        FEN_DO(Check(f, r, failed, nth));
        if (failed) {
            result = 0;
            return fen::Flow::Next;
        }
    }
    r[0] = fen::Ld32(r, r[10] + kSvcContextJoinPending);
    if (r[0] != 0) {
        FEN_CALL(SvcrPeerRelease);
        fen::St32(r, r[10] + kSvcContextJoinPending, 0);
    }
    FEN_CALL_NTH(SvcrPeerTimeout, 1);
    return fen::Flow::Next;
}

// The kind's handler; `result` stays 1 unless it says otherwise.
fen::Flow Dispatch(fen::Frame& f, u32* r, u32& result, u32 nthSvcrSendResultCheck, u32 nthSvcqHandleIndexOf,
                   u32 nthRegister, u32 nthSvcContextSetWord416, u32 nthSvcrPeerSend, u32 nthSvcrItemRelease) {
    bool failed;
    switch (r[4]) {
    case 1:
    case 11:
        return JoinRequest(f, r, result, nthSvcrSendResultCheck, nthSvcqHandleIndexOf, nthRegister,
                           nthSvcContextSetWord416, nthSvcrPeerSend);
    case 2: return JoinAccepted(f, r, result, nthSvcrSendResultCheck + 2, nthSvcContextSetWord416 + 1);
    case 3:
        if (!FromJoinTarget(r)) return fen::Flow::Next;
        if (r[9] >= 1 && Arg(r, 0) == kSvcrSessionFull) {
            r[0] = kSvcqFailJoinFull;
            r[1] = 0;
            FEN_CALL_NTH(SvcqPeerFail, 1);
            result = 0;
            return fen::Flow::Next;
        }
        r[0] = fen::Ld32(r, r[10] + kSvcContextJoinTarget);
        FEN_CALL(SvcrPeerConnectStep);
        result = r[0];
        return fen::Flow::Next;
    case 4: return NotReady(f, r, nthSvcContextSetWord416 + 3);
    case 5:
        if (fen::Ld8(r, r[10] + kSvcContextAdmitting) == 0 || r[5] != fen::Ld32(r, r[10] + kSvcContextAdmitId))
            return fen::Flow::Next;
        if (Role(r) == kSvcRole2 && LastPeer(r) == 1 && SlotId(r, 1) == r[5])
            FEN_DO(ReleasePeerManager(f, r, nthSvcrItemRelease));
        r[0] = r[5];
        FEN_CALL(SvcrJoinEnd);
        result = r[0] != 0 ? 1 : 0;
        return fen::Flow::Next;
    case 6: return AddressNotice(f, r, nthSvcContextSetWord416 + 4);
    case 7:
        return NewMember(f, r, result, nthSvcrPeerSend + 1, nthSvcrSendResultCheck + 5, nthSvcqHandleIndexOf + 1,
                         nthRegister + 1);
    case 8:
        return ListEntry(f, r, result, nthSvcrPeerSend + 2, nthSvcrSendResultCheck + 6, nthSvcContextSetWord416 + 5);
    case 9:
        if (State(r) != kSvcSessionState13) return fen::Flow::Next;
        r[1] = fen::Ld8(r, r[10] + kSvcContextListIndex);
        if (Arg(r, 0) != SlotId(r, r[1] + 1)) return fen::Flow::Next;
        fen::St8(r, r[10] + kSvcContextListIndex, r[1] + 1);
        r[0] = 0;
        FEN_CALL_NTH(SvcrSessionAdvance, 2);
        return fen::Flow::Next;
    case 10: return HostChange(f, r, result, nthSvcrItemRelease + 1);
    case 12:
        if (!FromHost(r)) return fen::Flow::Next;
        if (Role(r) == kSvcRole0 || Role(r) == 1) {
            r[0] = r[5];
            FEN_CALL(SvcrPeerConnectCheck);
            result = r[0] != 0 ? 1 : 0;
        } else if (Role(r) == kSvcRole3) {
            fen::St32(r, r[10] + kSvcContextDropId, r[5]);
            FEN_CALL(SvcrPeerDrop);
            r[0] = 0;
            FEN_CALL(SvcrSessionReset);
        }
        return fen::Flow::Next;
    case 13:
    case 14:
    case 15:
        r[0] = r[5];
        r[1] = r[4];
        r[2] = Arg(r, 0);
        FEN_CALL(SvcrSyncStep);
        result = r[0] != 0 ? 1 : 0;
        return fen::Flow::Next;
    case 16:
        if (!FromHost(r)) return fen::Flow::Next;
        for (r[11] = 0; r[11] < r[9]; r[11]++) {
            FEN_CYCLES(6);
            r[0] = Arg(r, r[11]);
            r[1] = 0;
            FEN_CALL_NTH(SvcrPeerIndexOf, 2);
            if (r[0] != kSvcPeerNotInTable) FEN_CALL(SvcqStepCheck56);
        }
        return fen::Flow::Next;
    case 17: return RoundQuery(f, r, result, nthSvcrPeerSend + 3, nthSvcrSendResultCheck + 7);
    case 18: {
        if (State(r) != kSvcSessionState19) return fen::Flow::Next;
        const u32 round = fen::Ld32(r, fen::Ld32(r, kSvcrRoundHolderPool));
        if (round == 0) return fen::Flow::Next;
        r[0] = r[5];
        r[1] = 0;
        FEN_CALL_NTH(SvcrPeerIndexOf, 3);
        if (r[0] == kSvcPeerNotInTable) return fen::Flow::Next;
        const u32 bit = fen::Lsl(1, r[0]);
        fen::St32(r, round + kSvcrRoundAnswered, fen::Ld32(r, round + kSvcrRoundAnswered) | bit);
        if (Arg(r, 0) != 0) fen::St32(r, round + kSvcrRoundRunOut, fen::Ld32(r, round + kSvcrRoundRunOut) | bit);
        return fen::Flow::Next;
    }
    case 19:
        r[0] = kSvcqFailJoinBusy;
        r[1] = 0;
        FEN_CALL_NTH(SvcqPeerFail, 2);
        result = 0;
        return fen::Flow::Next;
    case 32: return AdmissionAck(f, r, result, nthSvcrSendResultCheck + 8);
    case kSvcrKind64:
        for (u32 i = 1; i <= LastPeer(r); i++) {
            FEN_CYCLES(4);
            if (SlotId(r, i) != r[5]) continue;
            FEN_DO(Answer(f, r, 65, 0, 0, nthSvcrPeerSend + 4));
            FEN_DO(Check(f, r, failed, nthSvcrSendResultCheck + 9));
            result = failed ? 0 : 1;
            return fen::Flow::Next;
        }
        return fen::Flow::Next;
    default: return fen::Flow::Next;
    }
}

} // namespace

// r0 kind, r1 sender, r2 sender address word, r3 sender port; stack: words, count.
FEN_FUNC(SvcSessionStep) {
    FEN_CYCLES(12);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[9] = fen::InArg(r, f, 1);
    FEN_CALL(SvcContextGet);
    r[10] = r[0];
    u32 result = 1;
    if (r[10] != 0 && State(r) != 0) {
        FEN_CALL(SvcqStateGet);
        if (r[0] == kSvcqQState5 && State(r) == kSvcSessionState1 && FromHost(r)) FEN_CALL(SvcrRetryStampReset);
        FEN_DO(Dispatch(f, r, result, 1, 1, 1, 1, 1, 1));
    }
    r[0] = result;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSaved);
}

// Kinds 13, 14 and 15: the synchronisation request, its answers and its end.
FEN_FUNC(SvcrSyncStep) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 4;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[10] = Context(r);
    FEN_CALL(SvcqStateGet);
    r[7] = 1;
    if (r[0] == kSvcqQState6) {
        if (r[5] == 13) {
            FEN_CYCLES(6);
            if (State(r) != kSvcSessionState8) {
                FEN_DO(SetState(f, r, kSvcSessionState8, 1));
                r[0] = r[6];
                FEN_CALL(SvcrPeerForget);
            }
            r[0] = r[4];
            r[1] = 14;
            FEN_CALL_NTH(SvcrPeerSendStamped, 1);
            r[7] = r[0] != 0 ? 1 : 0;
        } else if (r[5] == 14 && State(r) != kSvcSessionState14) {
            r[0] = r[4];
            r[1] = 15;
            FEN_CALL_NTH(SvcrPeerSendStamped, 2);
            r[7] = r[0] != 0 ? 1 : 0;
        } else if (r[5] == 14) {
            FEN_CYCLES(16);
            FEN_DO(Elapsed(f, r, r[10] + kSvcContextPhaseBTick, kSvcrSyncRatePool));
            const u32 h = r[0] >> 1 | r[1] << 31, hHigh = r[1] >> 1;
            if (hHigh != 0 || h > kSvcrSyncSlackMs) {
                const u32 over = h - kSvcrSyncSlackMs; // the low word, as the 16-bit field keeps
                if (hHigh != 0 || over > fen::Ld16(r, r[10] + kSvcContextTimeout15))
                    fen::St16(r, r[10] + kSvcContextTimeout15, over);
            }
            r[0] = r[4];
            r[1] = 0;
            FEN_CALL(SvcrPeerIndexOf);
            if (r[0] != kSvcPeerNotInTable)
                fen::St32(r, r[10] + kSvcContextAnswered14,
                          fen::Ld32(r, r[10] + kSvcContextAnswered14) | fen::Lsl(1, r[0]));
            r[0] = 1;
            FEN_CALL(SvcrPeerMask);
            if (fen::Ld32(r, r[10] + kSvcContextAnswered14) == r[0]) {
                for (r[8] = 1; r[8] <= LastPeer(r); r[8]++) {
                    FEN_CYCLES(6);
                    r[0] = SlotId(r, r[8]);
                    r[1] = 15;
                    FEN_CALL_NTH(SvcrPeerSendStamped, 3);
                    if (r[0] == 0) {
                        r[7] = 0;
                        break;
                    }
                }
                if (r[7] != 0) FEN_DO(SetState(f, r, kSvcSessionState15, 2));
            }
        } else if (r[5] == 15 && State(r) == kSvcSessionState8) {
            r[0] = 2;
            FEN_CALL(SvcrSessionReset);
        }
    }
    r[0] = r[7];
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
