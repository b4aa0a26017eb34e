// The session's status report over the upper link (the TCP link module) and
// the link routines it uses: reset, request and status.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/common.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"

using namespace ov00;
using namespace ov00::svcr;
using namespace fen::regs;

namespace {

// SvcrPeerReport's frame: four outgoing stack words, the kind list, the status text.
constexpr u32 kKinds = 16, kKindBytes = 164, kText = kKinds + kKindBytes, kReportFrame = kText + kSvcrReportTextBytes;
constexpr u8 kFixedKinds[kSvcrReportFixedKinds] = {8, 10, 50, 51, 52, 53, 54};

// The join target's text: the game's format with its word and `value`; +516 = value.
template <u32 kNth>
fen::Flow JoinText(fen::Frame& f, u32* r, u32 value) {
    fen::OutArg(r, 0, value);
    r[0] = r[fen::SP] + kText;
    r[1] = kSvcrReportTextBytes;
    r[2] = fen::Ld32(r, kSvcrReportJoinFormatPool);
    r[3] = fen::Ld32(r, kSvcrReportJoinWordPool);
    FEN_CALL_NTH(SysVariadicForwardB, kNth);
    fen::St32(r, r[4] + kSvcContextJoinTarget, value);
    return fen::Flow::Next;
}

} // namespace

// r0 the value to report: the kinds the session understands and the state's
// status text as a request over the link; r0 = 0 (deadline set) or the link's code.
FEN_FUNC(SvcrPeerReport) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kReportFrame;
    r[5] = r[0];
    r[4] = Context(r);
    const u32 kinds = r[fen::SP] + kKinds;
    for (r[6] = 0; r[6] < kSvcrReportFixedKinds; r[6]++) fen::St8(r, kinds + r[6], kFixedKinds[r[6]]);
    const u32 role = fen::Ld8(r, r[4] + kSvcContextRole);
    if (role == kSvcRole0 || role == kSvcRole1) {
        r[1] = fen::Ld32(r, kSvcrReportKindTablePool);
        for (u32 i = 0; i < kSvcrReportKindTableEntries; i++) {
            FEN_CYCLES(5);
            const u32 kind = fen::Ld8(r, r[1] + i * kSvcrReportKindTableEntryBytes);
            if (kind != 0) fen::St8(r, kinds + r[6]++, kind);
        }
    }
    FEN_CYCLES(8);
    // States without a status text send an empty one.
    fen::St8(r, r[fen::SP] + kText, 0);
    const u32 state = fen::Ld32(r, r[4] + kSvcContextSessionState);
    if (state == kSvcSessionState2 || state == kSvcSessionState4 || state == kSvcSessionState5) {
        FEN_DO(JoinText<1>(f, r, r[5]));
    } else if (state == kSvcSessionState3) {
        r[7] = fen::Ld32(r, r[4] + kSvcContextNewHost);
        if (r[7] != 0) {
            FEN_DO(JoinText<2>(f, r, r[7]));
        } else {
            r[0] = r[fen::SP] + kText;
            r[1] = fen::Ld32(r, r[4] + kSvcContextOwnId);
            r[2] = fen::Ld8(r, r[4] + kSvcContextMemberLimit);
            r[3] = role;
            FEN_CALL(SvcrStatusTextFormat);
            r[7] = r[0];
            r[1] = fen::Ld32(r, fen::Ld32(r, kSvcrReportExtraRecordPool) + kSvcrReportExtraWord);
            if (r[1] != 0) {
                r[3] = r[1];
                r[0] = r[fen::SP] + kText + r[7];
                r[1] = kSvcrReportTextBytes - r[7];
                r[2] = fen::Ld32(r, kSvcrReportExtraFormatPool);
                FEN_CALL_NTH(SysVariadicForwardB, 3);
            }
        }
    }
    r[0] = fen::Ld32(r, r[4] + kSvcContextLinkRecord);
    FEN_CALL(SvcrLinkReset);
    for (r[7] = 0;; r[7]++) {
        FEN_CYCLES(10);
        fen::OutArg(r, 0, r[6]);
        fen::OutArg(r, 1, r[fen::SP] + kText);
        fen::OutArg(r, 2, kSvcrReportRetrySetting);
        r[0] = fen::Ld32(r, r[4] + kSvcContextLinkRecord);
        r[1] = 1;
        r[2] = 0;
        r[3] = kinds;
        FEN_CALL(SvcrLinkSendRequest);
        if (r[0] != kSvcrLinkStatusBusy || r[7] >= kSvcrReportRetries) break;
    }
    if (r[0] == 0) {
        FEN_CALL(SysTickGet);
        const u32 add = fen::Ld32(r, kSvcrReportDeadlinePool);
        const u32 lo = r[0] + add;
        fen::St32(r, r[4] + kSvcContextReportDeadline, lo);
        fen::St32(r, r[4] + kSvcContextReportDeadline + 4, r[1] + (lo < add ? 1 : 0));
        r[0] = 0;
    }
    r[fen::SP] += kReportFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// r0 256-byte buffer, r1 own peer id, r2 member limit, r3 role: the hosting
// session's status text; r0 = its length.
FEN_FUNC(SvcrStatusTextFormat) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 40;
    const u32 a = fen::Ld32(r, kSvcrStatusTextWordAPool);
    const u32 words[9] = {kSvcrStatusTextVersion,
                          a,
                          r[1],
                          r[2],
                          r[2],
                          fen::Ld32(r, kSvcrStatusTextWordBPool),
                          r[3],
                          fen::Ld32(r, kSvcrStatusTextWordCPool),
                          a};
    for (u32 i = 0; i < 9; i++) fen::OutArg(r, i, words[i]);
    r[1] = kSvcrReportTextBytes;
    r[2] = fen::Ld32(r, kSvcrStatusTextFormatPool);
    r[3] = fen::Ld32(r, kSvcrStatusTextWordDPool);
    FEN_CALL(SysVariadicForwardB);
    r[fen::SP] += 40;
    FEN_POP_RETURN(kR4);
}

// r0 link record: its connection reset and its pending entries cleared.
FEN_FUNC(SvcrLinkReset) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(UpLinkConnReset);
    r[0] = r[4] + kSvcrLinkState;
    FEN_CALL(UpLinkServerListClear);
    FEN_POP_RETURN(kR4);
}

// r0 link, r1, r2, r3 kind list; stack: kind count, text, retry setting.
FEN_FUNC(SvcrLinkSendRequest) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[fen::SP] -= 20;
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, fen::InArg(r, f, 1));
    fen::OutArg(r, 2, kSvcrLinkRequestTextBytes);
    fen::OutArg(r, 3, fen::InArg(r, f, 2));
    FEN_CALL(UpLinkSendRequest);
    r[fen::SP] += 20;
    fen::Pop(r, kLr);
    FEN_RETURN_LR();
}

// r0 link record: 2 while queries are in flight, else by its state word
// (0 and 3: 1, 1: 0, others: 3).
FEN_FUNC(SvcrLinkStatus) {
    FEN_CYCLES(6);
    if (static_cast<s32>(fen::Ld32(r, r[0] + kSvcrLinkInFlight)) > 0) {
        r[0] = kSvcrLinkStatusBusy;
        FEN_RETURN_LR();
    }
    const u32 s = fen::Ld32(r, r[0] + kSvcrLinkState);
    r[0] = s == 0 || s == 3 ? kSvcrLinkStatusWaiting : s == 1 ? kSvcrLinkStatusIdle : kSvcrLinkStatusOther;
    FEN_RETURN_LR();
}
