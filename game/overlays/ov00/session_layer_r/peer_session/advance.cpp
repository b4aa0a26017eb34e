// The session's moves after an outcome: the peer list handed entry by entry
// to the newest peer, a join announced, the completion with its report and
// the release of the session's items; and the error pairs of send results.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/common.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"

using namespace ov00;
using namespace ov00::svcr;
using namespace fen::regs;

namespace {

// The frame: two outgoing stack words, then the list message's argument words.
constexpr u32 kArgs = 8, kFrameBytes = 32;

void SetState(u32* r, u32 state) { fen::St32(r, r[4] + kSvcContextSessionState, state); }

// r0 = SvcrPeerSend (kind, the peer of entry `slot`, the frame's words, count),
// then SvcrSendResultCheck of it; kNth tells the two call sites apart.
template <u32 kNth>
fen::Flow SendChecked(fen::Frame& f, u32* r, u32 kind, u32 slot, u32 count) {
    fen::OutArg(r, 0, r[fen::SP] + kArgs);
    fen::OutArg(r, 1, count);
    r[0] = kind;
    r[1] = fen::Ld32(r, r[4] + kSvcContextPeerId + 4 * slot);
    r[2] = fen::Ld32(r, r[4] + kSvcContextPeerAddress + 4 * slot);
    r[3] = fen::Ld16(r, r[4] + kSvcContextPeerPort + 2 * slot);
    FEN_CALL_NTH(SvcrPeerSend, kNth);
    FEN_CALL_NTH(SvcrSendResultCheck, kNth);
    return fen::Flow::Next;
}

// Code 4: every member's bit number checked, the status and the completion
// routine told, the items released by role. r0 = 0 to go on, 1 when stopped.
fen::Flow Complete(fen::Frame& f, u32* r, u32 n, u32 role) {
    for (r[6] = 1; static_cast<s32>(r[6]) < static_cast<s32>(n); r[6]++) {
        FEN_CYCLES(5);
        const u32 bit = fen::Ld8(r, r[4] + kSvcContextPeerBit + r[6]);
        if (bit == 0 || bit > kSvcrLastSlot) {
            r[0] = kSvcqFailBadBit;
            r[1] = fen::Ld32(r, kSvcrAdvanceBitDetailPool);
            FEN_CALL(SvcqPeerFail);
            r[0] = 1;
            return fen::Flow::Next;
        }
    }
    FEN_CYCLES(10);
    if (role != kSvcRole2) {
        r[0] = kSvcrCompletionStatus;
        r[1] = fen::Ld32(r, kSvcrAdvanceStatusTextPool);
        r[2] = 0;
        FEN_CALL(SvcqComposeMessage);
    }
    r[0] = fen::Ld32(r, r[4] + kSvcContextDropId);
    r[7] = r[0] == 0 ? 1 : 0;
    FEN_CALL(SvcqHandleIndexOf);
    fen::OutArg(r, 0, r[0]);
    fen::OutArg(r, 1, fen::Ld32(r, r[4] + kSvcContextCompletionArg));
    r[0] = 0;
    r[1] = 0;
    r[2] = r[7];
    r[3] = 0;
    r[12] = fen::Ld32(r, r[4] + kSvcContextCompletion);
    FEN_CALL_ADDRESS(r[12]);
    FEN_CYCLES(6);
    if (role == kSvcRole0 || role == kSvcRole1) {
        FEN_CALL(SvcrItemFreeAll);
    } else {
        r[0] = fen::Ld32(r, r[4] + kSvcContextLinkRecord);
        if (r[0] != 0) {
            FEN_CALL(SvcqLinkRecordFree);
            fen::St32(r, r[4] + kSvcContextLinkRecord, 0);
        }
        FEN_CALL(SvcqMsgArrayFree);
        if (role == kSvcRole2) {
            FEN_CALL(SvcqPeerReport);
            FEN_CALL(SvcrResultReport);
            if (r[0] != 0) {
                r[0] = 1;
                return fen::Flow::Next;
            }
            r[1] = fen::Ld32(r, kSvcrAdvanceBlockGlobalsPool);
            if (fen::Ld8(r, r[1] + kSvcBlockGlobalsFlag28) == 1) fen::St8(r, r[1] + kSvcBlockGlobalsFlag29, 1);
            SetState(r, kSvcSessionState10);
        } else {
            SetState(r, kSvcSessionState1);
        }
        fen::St32(r, r[4] + kSvcContextDropId, 0);
    }
    fen::St8(r, r[4] + kSvcContextJoinGate, 0);
    r[0] = 0;
    return fen::Flow::Next;
}

} // namespace

// r0 outcome code 0..4 (list, link event, join, own list entry, completion).
FEN_FUNC(SvcrSessionAdvance) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[5] = r[0];
    r[4] = Context(r);
    r[8] = 0; // notify: the link is reset at the end
    const u32 n = fen::Ld8(r, r[4] + kSvcContextLastPeer);
    const u32 role = fen::Ld8(r, r[4] + kSvcContextRole);
    const u32 args = r[fen::SP] + kArgs;
    auto done = [&]() -> fen::Flow {
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    };

    switch (r[5]) {
    case kSvcrAdvanceList: {
        const u32 s = fen::Ld8(r, r[4] + kSvcContextListIndex);
        if (static_cast<s32>(s) < static_cast<s32>(n) - 1) {
            FEN_CYCLES(12);
            SetState(r, kSvcSessionState13);
            const u32 e = s + 1;
            fen::St32(r, args, fen::Ld32(r, r[4] + kSvcContextPeerId + 4 * e));
            fen::St32(r, args + 4, e);
            fen::St32(r, args + 8, fen::Ld8(r, r[4] + kSvcContextPeerBit + e));
            fen::St32(r, args + 12, fen::Ld32(r, r[4] + kSvcContextPeerAddress + 4 * e));
            fen::St32(r, args + 16, fen::Ld16(r, r[4] + kSvcContextPeerPort + 2 * e));
            r[6] = kSvcrListEntryWords;
            break;
        }
        FEN_CYCLES(12);
        fen::St8(r, r[4] + kSvcContextAdmitting, 0);
        fen::St32(r, r[4] + kSvcContextAdmitId, 0);
        r[0] = fen::Ld32(r, r[4] + kSvcContextMsgChannel);
        FEN_CALL(SvcqSendTimed);
        SetState(r, role == kSvcRole1   ? kSvcSessionState4
                    : role == kSvcRole0 ? kSvcSessionState3
                                        : kSvcSessionState10);
        fen::St8(r, r[4] + kSvcContextListIndex, 0);
        if (role == kSvcRole2 || n == fen::Ld8(r, r[4] + kSvcContextMemberLimit)) {
            // Nobody new since the last round: straight to the confirmation round.
            if (role == kSvcRole2) {
                fen::St32(r, r[4] + kSvcContextDropId, fen::Ld32(r, r[4] + kSvcContextPeerId + 4 * n));
            } else {
                fen::St32(r, r[4] + kSvcContextDropId, 0);
                fen::St32(r, r[4] + kSvcContextPeerId, fen::Ld32(r, r[4] + kSvcContextOwnId));
            }
            SetState(r, kSvcSessionState16);
            fen::St32(r, r[4] + kSvcContextAnswered16, 0);
            for (r[6] = 1; r[6] <= n; r[6]++) {
                FEN_CYCLES(6);
                r[0] = fen::Ld8(r, r[4] + kSvcContextPeerBit + r[6]);
                r[1] = kSvcrControlKind2;
                FEN_CALL(SvcrPeerControlSend);
            }
        } else {
            fen::St32(r, args, 0);
            fen::St32(r, args + 4, n);
            fen::St32(r, args + 8, fen::Ld8(r, r[4] + kSvcContextPeerBit + n));
            r[6] = kSvcrListEndWords;
            if (role == kSvcRole0) {
                fen::St32(r, r[4] + kSvcContextReportTimeout, kSvcrReportTimeoutList);
                FEN_CALL(SysTickGet);
                fen::St32(r, r[4] + kSvcContextReportTick, r[0]);
                fen::St32(r, r[4] + kSvcContextReportTick + 4, r[1]);
            } else if (role == kSvcRole1) {
                r[0] = 1;
                r[1] = 0;
                r[2] = 0;
                FEN_CALL(SvcrSessionRequestStep);
                if (fen::Ld8(r, r[4] + kSvcContextFlag422) == 0 && n > 1) {
                    r[0] = 0;
                    FEN_CALL(SvcrPeerMask);
                    r[0] &= ~fen::Lsl(1, fen::Ld8(r, r[4] + kSvcContextPeerBit + n));
                    if (fen::Ld32(r, r[4] + kSvcContextAcked) != r[0]) {
                        FEN_CALL(SvcrPeerTimeout);
                        return done();
                    }
                }
            }
        }
        if (role != kSvcRole2) r[8] = 1;
        break;
    }
    case 1:
        SetState(r, kSvcSessionState1);
        if (role == kSvcRole3) fen::St32(r, r[4] + kSvcContextDropId, fen::Ld32(r, r[4] + kSvcContextPeerId + 4 * n));
        r[8] = 1;
        break;
    case kSvcrAdvanceJoin:
        FEN_CYCLES(8);
        SetState(r, kSvcSessionState1);
        if (role == kSvcRole0 || role == kSvcRole1) {
            fen::St8(r, r[4] + kSvcContextAdmitting, 1);
            fen::St32(r, r[4] + kSvcContextAdmitId, fen::Ld32(r, r[4] + kSvcContextOwnId));
        }
        FEN_CALL_NTH(SvcrRetryStampReset, 1);
        if (static_cast<s32>(n) > 1) {
            fen::St32(r, args, fen::Ld32(r, r[4] + kSvcContextPeerId + 4 * (n - 1)));
            FEN_DO(SendChecked<2>(f, r, kSvcrKind9, 0, 1));
            if (r[0] != 0) return done();
        }
        break;
    case kSvcrAdvanceOwnEntry:
        SetState(r, kSvcSessionState1);
        FEN_CALL_NTH(SvcrRetryStampReset, 2);
        fen::St32(r, r[4] + kSvcContextDropId, 0);
        r[8] = 1;
        break;
    case kSvcrAdvanceComplete: FEN_DO(Complete(f, r, n, role)); break;
    default: break;
    }

    // The list message of code 0 goes to the newest peer, entry n.
    if (r[5] == kSvcrAdvanceList && fen::Ld32(r, r[4] + kSvcContextSessionState) != kSvcSessionState16) {
        FEN_DO(SendChecked<1>(f, r, kSvcrKind8, n, r[6]));
        if (r[0] != 0) return done();
        fen::St8(r, r[4] + kSvcrLastSentResends, 0);
    }
    if (r[8] != 0 && role != kSvcRole3) {
        r[0] = fen::Ld32(r, r[4] + kSvcContextLinkRecord);
        FEN_CALL(SvcrLinkReset);
    }
    return done();
}

// r0 a send result; reported as layer R's failure pair, r0 comes back unchanged.
FEN_FUNC(SvcrResultReport) {
    FEN_CYCLES(6);
    if (r[0] == 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[2] = fen::Ld32(r, kSvcrResultReportBasePool);
    switch (r[4]) {
    case 1: r[0] = kSvcqFailSticky, r[1] = r[2] - 1; break;
    case 2: r[0] = kSvcqFailSticky, r[1] = r[2] - 2; break;
    case 3: r[0] = kSvcqFailPeer, r[1] = r[2] - 10; break;
    case 4: r[0] = kSvcqFailPeer, r[1] = r[2] - 20; break;
    default: r[0] = r[4], r[1] = r[2]; break;
    }
    FEN_CALL(SvcqPeerFail);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Releases the session's item (deferred while a walk holds it), the message
// array and the items, and returns the context to state 0.
FEN_FUNC(SvcrItemFreeAll) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = Context(r);
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[5] = fen::Ld32(r, kSvcrItemFreeBlockGlobalsPool);
    r[0] = fen::Ld32(r, r[4] + kSvcContextLinkRecord);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[5] + kSvcBlockGlobalsDeferred24) != 0) {
            fen::St32(r, r[5] + kSvcBlockGlobalsDeferred20, 1);
        } else {
            FEN_CALL(SvcqLinkRecordFree);
            fen::St32(r, r[4] + kSvcContextLinkRecord, 0);
        }
    }
    FEN_CALL(SvcqMsgArrayFree);
    fen::St32(r, r[4] + kSvcContextSessionState, 0);
    r[1] = fen::Ld32(r, r[5] + kSvcBlockGlobalsBlockB);
    if (r[1] != 0) {
        r[0] = kSysgHookItem;
        r[2] = 0;
        FEN_CALL(SysgCallHook);
        fen::St32(r, r[5] + kSvcBlockGlobalsBlockB, 0);
    }
    FEN_CALL(SvcItemsReset);
    fen::St8(r, r[4] + kSvcContextChannelClose, 1);
    FEN_POP_RETURN(kR4 | kR5);
}
