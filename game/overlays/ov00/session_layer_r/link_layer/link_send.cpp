// Layer R's link table and the sending half of its links: the entry
// accessors, the send allowance, the start of a framed message and the
// per-connection send that falls back to the pending-send queue.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/link_layer/svcr_link_layout.h"

using namespace ov00;

namespace {
// The link table, read afresh: the service client may place it at any time.
u32 LinkTable(u32* r) { return fen::Ld32(r, fen::Ld32(r, kSvcrAreaGlobalsPool) + kSvcrAreaGlobalsArea); }
} // namespace

FEN_FUNC(SvcrLinkEntryAt) {
    FEN_CYCLES(5);
    r[0] = LinkTable(r) + r[0] * kSvrlEntryBytes;
    FEN_RETURN_LR();
}

FEN_FUNC(SvcrLinkSendBusy) {
    FEN_CYCLES(6);
    r[0] = fen::Ld8(r, LinkTable(r) + r[0] * kSvrlEntryBytes + kSvleSendBusy);
    FEN_RETURN_LR();
}

FEN_FUNC(SvcrEntryRecvState) {
    FEN_CYCLES(6);
    r[0] = fen::Ld8(r, LinkTable(r) + r[0] * kSvrlEntryBytes + kSvleRecvState);
    FEN_RETURN_LR();
}

FEN_FUNC(SvcrConnAllowanceRaw) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kSvcConnAllowanceIn) - fen::Ld32(r, r[0] + kSvcConnAllowanceOut);
    FEN_RETURN_LR();
}

// Never negative: a connection that owes bytes has no room at all.
FEN_FUNC(SvcrSendAllowance) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(SvcqListFind);
    FEN_CALL(SvcrConnAllowanceRaw);
    FEN_CYCLES(4);
    r[0] += fen::Ld32(r, kSvcrSendAllowanceAdjustPool);
    if (static_cast<s32>(r[0]) <= 0) r[0] = 0;
    FEN_POP_RETURN(kR3);
}

// A control message needs room for its header and its 4-byte body at once.
FEN_FUNC(SvcrKindMinSize) {
    FEN_CYCLES(4);
    r[0] = r[0] - kSvfKindControlFirst <= kSvfKindControlLast - kSvfKindControlFirst
               ? kSvfhBytes + kSvfControlBodyBytes
               : kSvfhBytes;
    FEN_RETURN_LR();
}

// (index, kind) -> 1 when a new message may start on the link: no error
// pending, a data message's peer active in the layer, the connection present,
// the entry idle, room for the smallest message of the kind, the pending-send
// queue below its limit.
FEN_FUNC(SvcrEntrySendCheck) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SvcqErrorPending);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (r[5] == kSvfKindData) {
        r[0] = r[4];
        FEN_CALL(SvcqPeerEntryCheck);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[4];
    FEN_CALL(SvcqListFindB);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = r[4];
    FEN_CALL(SvcrLinkSendBusy);
    if (r[0] == 1) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[4];
    FEN_CALL(SvcrSendAllowance);
    r[6] = r[0];
    r[0] = r[5];
    FEN_CALL(SvcrKindMinSize);
    if (static_cast<s32>(r[6]) < static_cast<s32>(r[0])) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CALL(SvcrQueueBelowLimit);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Sends the header and, when the connection has room, the first chunk; the
// service client's periodic step sends the rest.
FEN_FUNC(SvcrEntrySendStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= kSvfhBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL(SvcrEntrySendCheck);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[fen::SP] += kSvfhBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[0] = r[5];
    FEN_CALL(SvcrLinkEntryAt);
    FEN_CYCLES(8);
    r[8] = r[0];
    fen::St8(r, r[8] + kSvleSendBusy, 1);
    fen::St32(r, r[8] + kSvleSendData, r[6]);
    fen::St32(r, r[8] + kSvleSent, 0);
    fen::St32(r, r[8] + kSvleSendTotal, r[7]);
    r[0] = r[fen::SP];
    r[1] = r[4];
    r[2] = r[7];
    FEN_CALL(SvcrFrameHeaderBuild);
    r[0] = r[5];
    r[1] = r[fen::SP];
    r[2] = kSvfhBytes;
    r[3] = 1;
    FEN_CALL_NTH(SvcrConnSend, 1);
    FEN_CYCLES(6);
    // The chunk: the body or the table's largest piece, whichever is smaller.
    r[1] = fen::Ld16(r, LinkTable(r) + kSvrlMaxChunk);
    r[9] = static_cast<s32>(r[7]) < static_cast<s32>(r[1]) ? r[7] : r[1];
    r[0] = r[5];
    FEN_CALL(SvcrSendAllowance);
    FEN_CYCLES(4);
    if (static_cast<s32>(r[9]) > static_cast<s32>(r[0])) {
        r[0] = 1;
        r[fen::SP] += kSvfhBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[0] = r[5];
    r[1] = r[6];
    r[2] = r[9];
    r[3] = 1;
    FEN_CALL_NTH(SvcrConnSend, 2);
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[8] + kSvleSent) + r[9];
    fen::St32(r, r[8] + kSvleSent, r[0]);
    if (r[0] == fen::Ld32(r, r[8] + kSvleSendTotal)) {
        FEN_CYCLES(6);
        fen::St8(r, r[8] + kSvleSendBusy, 0);
        fen::St32(r, r[8] + kSvleSendData, 0);
        fen::St32(r, r[8] + kSvleSent, 0);
        fen::St32(r, r[8] + kSvleSendTotal, 0);
        if (r[4] == kSvfKindData) {
            r[12] = fen::Ld32(r, LinkTable(r) + kSvrlSendComplete);
            if (r[12] != 0) {
                r[0] = r[7];
                r[1] = r[5];
                FEN_CALL_ADDRESS(r[12]);
            }
        }
    }
    r[0] = 1;
    r[fen::SP] += kSvfhBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Queued sends flush the pending-send queue first, so that bytes never
// overtake bytes still waiting; what cannot go now is queued as a copy.
FEN_FUNC(SvcrConnSend) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(SvcqListFind);
    r[4] = r[0];
    if (r[7] == 0) {
        FEN_CYCLES(4);
        r[1] = r[5];
        r[2] = r[6];
        r[3] = 0;
        FEN_CALL_NTH(SvcrUpperEntryStep, 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CALL(SvcrForwardA);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        r[3] = 1;
        FEN_CALL_NTH(SvcrUpperEntryStep, 2);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(SvcrQueueAppend);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(4);
    r[0] = kSvrlErrorKind;
    r[1] = fen::Ld32(r, kSvcrConnSendDetailPool);
    FEN_CALL(SvcqSetError);
    r[0] = kSvrlErrorKind;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
