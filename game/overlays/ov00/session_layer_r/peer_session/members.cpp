// The join decision and the member steps: admitting a joining peer, moving
// the members to a new host, the candidate and peer look-ups, the member list
// kept for a host change and the confirmation round's reset.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/common.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"

using namespace ov00;
using namespace ov00::svcr;
using namespace fen::regs;

namespace {

// r0 = SvcrPeerSend (kind, the peer of slot `slot`, `words`, `count`).
fen::Flow SendToSlot(fen::Frame& f, u32* r, u32 ctx, u32 kind, u32 slot, u32 words, u32 count) {
    fen::OutArg(r, 0, words);
    fen::OutArg(r, 1, count);
    r[0] = kind;
    r[1] = fen::Ld32(r, ctx + kSvcContextPeerId + 4 * slot);
    r[2] = fen::Ld32(r, ctx + kSvcContextPeerAddress + 4 * slot);
    r[3] = fen::Ld16(r, ctx + kSvcContextPeerPort + 2 * slot);
    FEN_CALL(SvcrPeerSend);
    return fen::Flow::Next;
}

} // namespace

// r0 requester, r1 address word, r2 port, r3 requester role; stack: insistent
// flag. r0 = the answer kind: 2 admit, 3 refuse, 4 not ready, 19 busy, 255 none.
FEN_FUNC(SvcrJoinDecide) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[9] = Context(r);
    const u32 role = fen::Ld8(r, r[9] + kSvcContextRole);
    auto notReady = [&] {
        return fen::Ld32(r, r[9] + kSvcContextSessionState) != kSvcSessionState10 ||
               (fen::Ld32(r, r[9] + kSvcContextOwnAddress) == 0 && fen::Ld16(r, r[9] + kSvcContextOwnPort) == 0) ||
               (r[5] == 0 && r[6] == 0);
    };
    if (role == 1 || role == kSvcRole2) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[9] + kSvcContextHolder);
        r[1] = r[4];
        FEN_CALL(SvcqEntryLookupPair);
        if (r[0] != 0) {
            r[0] = r[4];
            FEN_CALL(SvcqHandleIndexOf);
            r[0] = r[0] == 0xFFFFFFFFu ? 0 : 1;
        }
        if (r[0] == 0) {
            r[0] = kSvcrJoinNoAnswer;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
        if (role == kSvcRole2) {
            FEN_CYCLES(10);
            const u32 busy = fen::Ld32(r, kSvcrJoinBusyRecordPool);
            if (r[7] != kSvcRole3 ||
                fen::Ld8(r, r[9] + kSvcContextMemberCount) == fen::Ld8(r, r[9] + kSvcContextMemberLimit))
                r[0] = kSvcrJoinRefused;
            else if (fen::Ld8(r, busy + kSvcrJoinBusyA) == 1 && fen::Ld8(r, busy + kSvcrJoinBusyB) == 1)
                r[0] = kSvcrJoinBusy;
            else if (notReady())
                r[0] = kSvcrJoinNotReady;
            else
                r[0] = kSvcrJoinAdmitted;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
        r[0] = r[4];
        FEN_CALL(SvcrIsCandidate);
        if (r[0] == 0) {
            r[0] = kSvcrJoinRefused;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
    } else if (role != kSvcRole0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }

    FEN_CYCLES(12);
    const u32 own = fen::Ld32(r, r[9] + kSvcContextOwnId);
    const bool ownAdmission =
        fen::Ld8(r, r[9] + kSvcContextAdmitting) != 0 && fen::Ld32(r, r[9] + kSvcContextAdmitId) == own;
    if (r[7] != role || fen::Ld8(r, r[9] + kSvcContextJoinGate) != 0 ||
        fen::Ld8(r, r[9] + kSvcContextMemberCount) == fen::Ld8(r, r[9] + kSvcContextMemberLimit) || ownAdmission) {
        if (role == kSvcRole0 && ownAdmission) {
            r[0] = fen::Ld32(r, r[9] + kSvcContextMsgChannel);
            if (fen::Ld32(r, r[0] + kSvcqMsgChannelPending) == 0) FEN_CALL(SvcqSendTimed);
        }
        r[0] = kSvcrJoinRefused;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    const u32 state = fen::Ld32(r, r[9] + kSvcContextSessionState);
    if ((state != kSvcSessionState3 && state != kSvcSessionState4) ||
        (fen::Ld32(r, r[9] + kSvcContextOwnAddress) == 0 && fen::Ld16(r, r[9] + kSvcContextOwnPort) == 0) ||
        (r[5] == 0 && r[6] == 0)) {
        r[0] = kSvcrJoinNotReady;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    const u32 target = fen::Ld32(r, r[9] + kSvcContextJoinTarget);
    const bool ownIdSmaller = static_cast<s32>(own) < static_cast<s32>(r[4]);
    const u32 newHost = fen::Ld32(r, r[9] + kSvcContextNewHost);
    if (target == 0) {
        r[0] = kSvcrJoinAdmitted;
    } else if (target == r[4]) {
        // Both asked each other: the insistent request, or the smaller own id, admits.
        r[0] = r[8] != 0 || (ownIdSmaller && newHost != r[4]) ? kSvcrJoinAdmitted : kSvcrJoinNoAnswer;
    } else if (r[8] != 0 || (ownIdSmaller && newHost == 0)) {
        FEN_CYCLES(6);
        r[0] = target;
        FEN_CALL(SvcrLinkCloseSend);
        FEN_CALL(SvcrSendResultCheck);
        r[0] = r[0] == 0 ? kSvcrJoinAdmitted : kSvcrJoinNoAnswer;
    } else {
        r[0] = kSvcrJoinRefused;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Opens the admission of r0 (address word r1, port r2): the next slot, a
// free bit number and a kind-7 notice to each member. r0 = 0 or a failed send.
FEN_FUNC(SvcrMemberAdmit) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 16; // stack arguments, the notice's two words
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[9] = Context(r);
    if (fen::Ld8(r, r[9] + kSvcContextAdmitting) != 0 && fen::Ld32(r, r[9] + kSvcContextAdmitId) == r[4]) {
        r[0] = 0;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(10);
    fen::St8(r, r[9] + kSvcContextAdmitting, 1);
    fen::St32(r, r[9] + kSvcContextAdmitId, r[4]);
    fen::St32(r, r[9] + kSvcContextTimerB, 0);
    fen::St32(r, r[9] + kSvcContextTimerALimit, 0);
    r[0] = fen::Ld32(r, r[9] + kSvcContextMsgChannel);
    FEN_CALL(SvcqSendTimed);
    fen::St32(r, r[9] + kSvcContextJoinTarget, 0);
    r[7] = fen::Ld8(r, r[9] + kSvcContextMemberCount);
    fen::St32(r, r[9] + kSvcContextPeerId + 4 * (r[7] + 1), r[4]);
    fen::St32(r, r[9] + kSvcContextPeerAddress + 4 * (r[7] + 1), r[5]);
    fen::St16(r, r[9] + kSvcContextPeerPort + 2 * (r[7] + 1), r[6]);
    fen::St32(r, r[9] + kSvcContextJoinAddress, r[5]);
    fen::St16(r, r[9] + kSvcContextJoinPort, r[6]);
    FEN_CALL(SvcrBitAlloc);
    fen::St8(r, r[9] + kSvcContextPeerBit + r[7] + 1, r[0]);
    fen::St32(r, r[fen::SP] + 8, r[4]);
    fen::St32(r, r[fen::SP] + 12, r[0] & 0xFF);
    for (r[8] = 1; r[8] <= r[7]; r[8]++) {
        FEN_CYCLES(8);
        FEN_DO(SendToSlot(f, r, r[9], 7, r[8], r[fen::SP] + 8, 2));
        if (r[0] != 0) {
            r[fen::SP] += 16;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
    }
    r[0] = 1;
    FEN_CALL(SvcrRoundReset);
    r[0] = 0;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// The first bit number no slot 0..+20 carries; 32 when all are taken.
FEN_FUNC(SvcrBitAlloc) {
    FEN_CYCLES(4);
    r[1] = Context(r);
    const u32 n = fen::Ld8(r, r[1] + kSvcContextMemberCount);
    for (r[0] = 0; r[0] < kSvcrBitNumbers; r[0]++) {
        FEN_CYCLES(4);
        bool used = false;
        for (u32 i = 0; i <= n && !used; i++) {
            FEN_CYCLES(3);
            used = fen::Ld8(r, r[1] + kSvcContextPeerBit + i) == r[0];
        }
        if (!used) break;
    }
    FEN_RETURN_LR();
}

// r0 = 1 when every id of r0[0..r1) is a listed candidate.
FEN_FUNC(SvcrListAllCandidates) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = Context(r);
    const bool early = fen::Ld8(r, r[7] + kSvcContextFlag422) != 0;
    if (early && fen::Ld32(r, r[7] + kSvcContextSessionState) == kSvcSessionState4) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    for (r[6] = 0; r[6] < r[5]; r[6]++) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[4] + 4 * r[6]);
        FEN_CALL(SvcrIsCandidate);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        if (early && fen::Ld32(r, r[7] + kSvcContextSessionState) == kSvcSessionState1) break;
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// r0 = 1 when r0 is the value of one of the listed candidates' handles.
FEN_FUNC(SvcrIsCandidate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[6] = Context(r);
    if (fen::Ld32(r, r[6] + kSvcContextHandleArray) != 0) {
        for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(fen::Ld32(r, r[6] + kSvcContextCandidateCount));
             r[5]++) {
            FEN_CYCLES(8);
            r[0] = fen::Ld8(r, r[6] + kSvcContextCandidates + r[5]);
            FEN_CALL(SvcqHandleValueAt);
            if (static_cast<s32>(r[0]) > 0 && r[0] == r[4]) {
                r[0] = 1;
                FEN_POP_RETURN(kR4 | kR5 | kR6);
            }
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// r0 peer id, r1 nonzero to search slot 0 too: the bit number of its slot, 255 when absent.
FEN_FUNC(SvcrPeerIndexOf) {
    FEN_CYCLES(6);
    r[2] = Context(r);
    r[3] = fen::Ld8(r, r[2] + kSvcContextLastPeer);
    for (r[1] = r[1] != 0 ? 0 : 1; r[1] <= r[3]; r[1]++) {
        FEN_CYCLES(5);
        if (fen::Ld32(r, r[2] + kSvcContextPeerId + 4 * r[1]) == r[0]) {
            r[0] = fen::Ld8(r, r[2] + kSvcContextPeerBit + r[1]);
            FEN_RETURN_LR();
        }
    }
    r[0] = kSvcPeerNotInTable;
    FEN_RETURN_LR();
}

// Keeps the new host r0 and its member list r1 (word 0 = n, then the n ids)
// for the host change. A list of more ids than the 31 it has room for cannot
// come from a well-formed accept and is not kept: it would run over the
// context's last-sent message and completion routine.
FEN_FUNC(SvcrMemberListStore) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = Context(r);
    const u32 n = fen::Ld32(r, r[5]);
    if (n > kSvcMemberListMaxIds) FEN_POP_RETURN(kR4 | kR5 | kR6);
    if (n != 0) {
        r[0] = r[5] + 4;
        r[1] = r[6] + kSvcContextMemberListIds;
        r[2] = n << 2;
        FEN_CALL(SysCpuCopy32);
    }
    fen::St32(r, r[6] + kSvcContextMemberListCount, n + 1);
    fen::St32(r, r[6] + kSvcContextMemberListHost, r[4]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Tells every peer of the new host (kind 10 with the stored list), then
// closes the admission and releases the peer manager.
FEN_FUNC(SvcrMembersMigrate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[5] = Context(r);
    for (r[4] = 1; r[4] <= fen::Ld8(r, r[5] + kSvcContextLastPeer); r[4]++) {
        FEN_CYCLES(8);
        FEN_DO(SendToSlot(f, r, r[5], 10, r[4], r[5] + kSvcContextMemberListCount,
                          fen::Ld32(r, r[5] + kSvcContextMemberListCount) + 1));
        if (r[0] != 0) {
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_CYCLES(8);
    fen::St8(r, r[5] + kSvcContextAdmitting, 0);
    fen::St32(r, r[5] + kSvcContextAdmitId, 0);
    fen::St8(r, r[5] + kSvcContextReleaseGuard, kSvcrReleaseGuardMigrate);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[5] + kSvcContextWorkArea) + kSvcWorkAreaPeerManager);
    FEN_CALL(SvcrItemRelease);
    fen::St8(r, r[5] + kSvcContextReleaseGuard, 0);
    r[0] = 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// Cancels this station's join request to r0 (kind 5 to slot 0's address).
FEN_FUNC(SvcrLinkCloseSend) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = Context(r);
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    r[1] = r[0];
    r[0] = 5;
    r[2] = fen::Ld32(r, r[4] + kSvcContextPeerAddress);
    r[3] = fen::Ld16(r, r[4] + kSvcContextPeerPort);
    FEN_CALL(SvcrPeerSend);
    fen::St32(r, r[4] + kSvcContextJoinTarget, 0);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Withdraws an open admission of another peer (kind 12 with the word 0).
FEN_FUNC(SvcrAdmissionWithdraw) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16;
    r[4] = Context(r);
    r[1] = fen::Ld32(r, r[4] + kSvcContextAdmitId);
    if (fen::Ld8(r, r[4] + kSvcContextAdmitting) == 0 || r[1] == 0 || r[1] == fen::Ld32(r, r[4] + kSvcContextOwnId)) {
        r[0] = 0;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(10);
    const u32 k = fen::Ld8(r, r[4] + kSvcContextLastPeer) + 1;
    fen::St32(r, r[fen::SP] + 8, 0);
    fen::OutArg(r, 0, r[fen::SP] + 8);
    fen::OutArg(r, 1, 1);
    r[0] = 12;
    r[2] = fen::Ld32(r, r[4] + kSvcContextPeerAddress + 4 * k);
    r[3] = fen::Ld16(r, r[4] + kSvcContextPeerPort + 2 * k);
    FEN_CALL(SvcrPeerSend);
    fen::St8(r, r[4] + kSvcContextAdmitting, 0);
    fen::St32(r, r[4] + kSvcContextAdmitId, 0);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// A nonzero direct-link result as a failure; r0 comes back unchanged.
FEN_FUNC(SvcrLinkResultReport) {
    FEN_CYCLES(6);
    if (r[0] == 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[2] = fen::Ld32(r, kSvcrLinkResultBasePool);
    switch (r[4]) {
    case 1: r[0] = kSvcqFailSticky, r[1] = r[2] - 1; break;
    case 3: r[0] = kSvcqFailPeer, r[1] = r[2] - 30; break;
    default: r[0] = kSvcqFailPeer, r[1] = r[2] - 50; break; // 2, and the codes no pair is given for
    }
    FEN_CALL(SvcqPeerFail);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// The state-1 probe count and the stamp of the host's last message.
FEN_FUNC(SvcrRetryStampReset) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Context(r);
    fen::St8(r, r[4] + kSvcContextRetries1, 0);
    FEN_CALL(SysTickGet);
    fen::St32(r, r[4] + kSvcContextState1Tick, r[0]);
    fen::St32(r, r[4] + kSvcContextState1Tick + 4, r[1]);
    FEN_POP_RETURN(kR4);
}

// Clears the round's masks and counter and stamps it; r0 = 0 restarts it too.
FEN_FUNC(SvcrRoundReset) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = fen::Ld32(r, fen::Ld32(r, kSvcrRoundResetHolderPool));
    if (r[4] == 0 || fen::Ld8(r, r[4] + kSvcrRoundEnabled) == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kSvcrRoundAnswered, 0);
    fen::St32(r, r[4] + kSvcrRoundRunOut, 0);
    fen::St8(r, r[4] + kSvcrRoundCounter, 0);
    FEN_CALL_NTH(SysTickGet, 1);
    fen::St32(r, r[4] + kSvcrRoundLast, r[0]);
    fen::St32(r, r[4] + kSvcrRoundLast + 4, r[1]);
    if (r[5] == 0) {
        FEN_CALL_NTH(SysTickGet, 2);
        fen::St32(r, r[4] + kSvcrRoundStart, r[0]);
        fen::St32(r, r[4] + kSvcrRoundStart + 4, r[1]);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Forgets peer r0: its entry's connection closed when it has one, else its
// handle removed. r0 = 1 when the entry was found.
FEN_FUNC(SvcrPeerForget) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = Context(r);
    fen::St32(r, r[4] + kSvcContextDropId, r[5]);
    r[1] = fen::Ld8(r, r[4] + kSvcContextLastPeer) + 1;
    FEN_CALL(SvcqPeerSlotLookup);
    if (r[0] != 0) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[0]);
        fen::St8(r, r[4] + kSvcContextReleaseGuard, kSvcrReleaseGuardForget);
        FEN_CALL(SvcqForward6);
        fen::St8(r, r[4] + kSvcContextReleaseGuard, 0);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[5];
    r[1] = fen::Ld8(r, r[4] + kSvcContextLastPeer) + 1;
    FEN_CALL(SvcrPeerRemoveByHandle);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}
