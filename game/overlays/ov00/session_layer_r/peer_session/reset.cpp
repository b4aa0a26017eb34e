// Ending or restarting what a session does: its reset by role, the choice of
// the next joinable candidate, and the releases of the peer manager's entries
// and of a peer's socket.
#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/common.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

using namespace ov00;
using namespace ov00::svcr;
using namespace fen::regs;

namespace {

// The frame of the request step: stack argument, the entry id, a value
// buffer, the 532-byte entry record.
constexpr u32 kEntryId = 4, kValue = 8, kValueBytes = 16, kRecord = kValue + kValueBytes,
              kRequestFrame = kRecord + kSvcqSessionEntryRecordBytes;

// Whether candidate r5 (its handle's value left in r11) can be joined: r0 = 1.
fen::Flow CandidateUsable(fen::Frame& f, u32* r) {
    FEN_CYCLES(10);
    r[8] = fen::Ld32(r, r[4] + kSvcContextHandleArray) +
           kSysgHandleBytes * fen::Ld8(r, r[4] + kSvcContextCandidates + r[5]);
    FEN_CALL(SvcqCallerRecordGet);
    r[1] = r[8];
    FEN_CALL(SysgHandleNumber);
    r[11] = r[0];
    if (r[11] == 0 || r[11] == 0xFFFFFFFFu) return r[0] = 0, fen::Flow::Next;
    r[0] = r[8];
    FEN_CALL(SysgForwardPlainA);
    if (r[0] == 0) return fen::Flow::Next;
    for (u32 i = 1; i <= fen::Ld8(r, r[4] + kSvcContextLastPeer); i++) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[4] + kSvcContextPeerId + 4 * i) == r[11]) return r[0] = 0, fen::Flow::Next;
    }
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[4] + kSvcContextHolder);
    r[1] = r[11];
    r[2] = r[fen::SP] + kEntryId;
    FEN_CALL(SvcqEntryLookupB);
    if (r[0] != 0) return r[0] = 0, fen::Flow::Next;
    r[0] = fen::Ld32(r, r[4] + kSvcContextHolder);
    r[1] = fen::Ld32(r, r[fen::SP] + kEntryId);
    r[2] = r[fen::SP] + kRecord;
    FEN_CALL(SvcqSessionEntryCopy);
    if (r[0] != 0 || fen::Ld32(r, r[fen::SP] + kRecord + kSvcqSessionEntryRecordStatus) != kSvcrCandidateStatusReady)
        return r[0] = 0, fen::Flow::Next;
    // The three keyed values: the version (3), the member limit (ours), a third that must be there.
    const u32 keys[] = {kSvcrCandidateVersionKeyPool, kSvcrCandidateLimitKeyPool, kSvcrCandidateThirdKeyPool};
    for (u32 k = 0; k < 3; k++) {
        FEN_CYCLES(10);
        r[0] = fen::Ld32(r, keys[k]);
        r[1] = r[fen::SP] + kValue;
        r[2] = r[fen::SP] + kRecord + kSvcqSessionEntryRecordTextA;
        r[3] = '/';
        FEN_CALL(SvcqStrField);
        if (static_cast<s32>(r[0]) <= 0) return r[0] = 0, fen::Flow::Next;
        if (k == 2) break;
        r[0] = r[fen::SP] + kValue;
        r[1] = 0;
        r[2] = 10;
        FEN_CALL(StrToLong);
        if (r[0] != (k == 0 ? kSvcrCandidateVersion : fen::Ld8(r, r[4] + kSvcContextMemberLimit)))
            return r[0] = 0, fen::Flow::Next;
    }
    r[0] = 1;
    return fen::Flow::Next;
}

} // namespace

// r0 0: close the session; 1 or 2: re-initialise the context and restart by role.
FEN_FUNC(SvcrSessionReset) {
    FEN_CYCLES(6);
    if (r[0] == 0) FEN_TAIL(SvcrSessionFinish);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[5] = r[0];
    FEN_CALL(SvcContextInit);
    r[4] = Context(r);
    const u32 role = fen::Ld8(r, r[4] + kSvcContextRole);
    if (role == kSvcRole2 || role == kSvcRole3) {
        FEN_CYCLES(10);
        r[0] = fen::Ld32(r, r[4] + kSvcContextDropId);
        r[6] = r[0] == 0 ? 1 : 0;
        FEN_CALL(SvcqHandleIndexOf);
        fen::OutArg(r, 0, r[0]);
        fen::OutArg(r, 1, fen::Ld32(r, r[4] + kSvcContextCompletionArg));
        r[0] = 0;
        r[1] = 1;
        r[2] = r[6];
        r[3] = 0;
        r[12] = fen::Ld32(r, r[4] + kSvcContextCompletion);
        FEN_CALL_ADDRESS(r[12]);
    } else if (role == 1 && r[5] == 1) {
        r[0] = 0;
        r[1] = 0;
        r[2] = 0;
        FEN_CALL(SvcrSessionRequestStep);
    } else if (role == kSvcRole0 && r[5] == 1) {
        r[0] = 0;
        FEN_CALL(SvcrPeerReport);
        FEN_CALL(SvcrStepResultReport);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// r0 wait flag, r1 nonzero to try the current candidate first, r2 a preferred
// peer id: the handshake with the next joinable candidate, or the wait armed
// when none is left (r0 = 0).
FEN_FUNC(SvcrSessionRequestStep) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kRequestFrame;
    r[4] = Context(r);
    r[9] = r[0];
    r[10] = r[2];
    r[7] = r[1];
    const u32 n = fen::Ld32(r, r[4] + kSvcContextCandidateCount);
    r[5] = fen::Ld8(r, r[4] + kSvcContextCandidateCursor);
    u32 start = r[5];
    if (r[7] == 0) start = static_cast<s32>(r[5]) >= static_cast<s32>(n - 1) ? 0 : r[5] + 1;
    if (static_cast<s32>(n) > 0 && fen::Ld32(r, r[4] + kSvcContextHandleArray) != 0) {
        for (u32 pass = 0;; pass++) {
            FEN_CYCLES(6);
            if (pass != 0 || r[7] == 0) {
                r[5] = r[5] + 1;
                if (static_cast<s32>(r[5]) >= static_cast<s32>(n)) r[5] = 0;
                fen::St8(r, r[4] + kSvcContextCandidateCursor, r[5]);
                r[5] &= 0xFF;
            }
            if (pass != 0 && r[5] == start) break;
            FEN_DO(CandidateUsable(f, r));
            if (r[0] == 0) continue;
            r[0] = r[11];
            r[1] = r[11] == r[10] ? 1 : r[9];
            FEN_CALL(SvcrHandshakeStart);
            r[fen::SP] += kRequestFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
    }
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kSvcContextTimerALimit, fen::Ld32(r, kSvcrCandidateWaitPool));
    FEN_CALL(SysTickGet);
    fen::St32(r, r[4] + kSvcContextTimerATick, r[0]);
    fen::St32(r, r[4] + kSvcContextTimerATick + 4, r[1]);
    fen::St32(r, r[4] + kSvcContextTimerB, 0);
    r[0] = 0;
    r[fen::SP] += kRequestFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Releases the peer manager's entries with the release guard set.
FEN_FUNC(SvcrPeerDrop) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Context(r);
    fen::St8(r, r[4] + kSvcContextReleaseGuard, kSvcrReleaseGuardForget);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kSvcContextWorkArea) + kSvcWorkAreaPeerManager);
    FEN_CALL(SvcrItemRelease);
    fen::St8(r, r[4] + kSvcContextReleaseGuard, 0);
    FEN_POP_RETURN(kR4);
}

// Runs the per-entry release over the peer manager r0's hash table; a
// release started from inside it returns at once.
FEN_FUNC(SvcrItemRelease) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kSvcrItemReleaseGuardPool);
    if (fen::Ld32(r, r[1]) == 1) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    fen::St32(r, r[4], 1);
    r[0] = fen::Ld32(r, r[0] + kUpPeerMgrHash);
    r[1] = fen::Ld32(r, kSvcrItemReleaseRoutinePool);
    r[2] = 0;
    FEN_CALL(ULibHashForEachA);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// Closes the socket of the message-module entry whose key is r0 and marks it closed.
FEN_FUNC(SvcrPeerRelease) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(UpMsgEntryFind);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    r[0] = fen::Ld32(r, r[4] + kUpMsgEntrySocket);
    if (r[0] != 0xFFFFFFFFu) FEN_CALL(ULibSockClose);
    fen::St32(r, r[4] + kUpMsgEntrySocket, 0xFFFFFFFFu);
    fen::St32(r, r[4] + kUpMsgEntryState, kUpMsgEntryClosed);
    FEN_POP_RETURN(kR4);
}
