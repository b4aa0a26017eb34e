// The receiving half of layer R's links: packets of a connection reach the
// entry's state machine (framed) or the owner's receive routine (raw).
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/link_layer/svcr_link_layout.h"

using namespace ov00;

namespace {
u32 LinkTable(u32* r) { return fen::Ld32(r, fen::Ld32(r, kSvcrAreaGlobalsPool) + kSvcrAreaGlobalsArea); }

// Receipt times are kept only for entries whose time-out someone watches.
fen::Flow KeepReceiptTime(fen::Frame& f, u32* r, u32 entry) {
    FEN_CYCLES(4);
    if (fen::Ld32(r, LinkTable(r) + kSvrlTimeoutRoutine) == 0 || fen::Ld32(r, entry + kSvleRecvTimeout) == 0)
        return fen::Flow::Next;
    FEN_CALL(SysTickGet);
    FEN_CYCLES(3);
    fen::St32(r, entry + kSvleReceiptLow, r[0]);
    fen::St32(r, entry + kSvleReceiptHigh, r[1]);
    return fen::Flow::Next;
}

// The length field of a header packet, whatever the packet's alignment.
u32 HeaderLength(u32* r, u32 packet) {
    return fen::Ld8(r, packet + kSvfhLength) | fen::Ld8(r, packet + kSvfhLength + 1) << 8 |
           fen::Ld8(r, packet + kSvfhLength + 2) << 16 | fen::Ld8(r, packet + kSvfhLength + 3) << 24;
}
} // namespace

FEN_FUNC(SvcrEntryReceive) {
    FEN_CYCLES(6);
    r[12] = LinkTable(r);
    if (r[12] == 0 || r[1] == 0 || r[2] == 0) FEN_RETURN_LR();
    if (r[3] != 0) FEN_TAIL(SvcrFrameReceive);
    FEN_TAIL(SvcrRawReceive);
}

// An unframed packet is handed on in place, when the entry could hold it.
FEN_FUNC(SvcrRawReceive) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(SvcqEntryFlagByte);
    r[4] = r[0];
    FEN_CALL(SvcrLinkEntryAt);
    FEN_CYCLES(5);
    r[7] = r[0];
    if (fen::Ld32(r, r[7] + kSvleRecvBuffer) == 0 ||
        static_cast<s32>(fen::Ld32(r, r[7] + kSvleRecvCapacity)) < static_cast<s32>(r[6]))
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[12] = fen::Ld32(r, LinkTable(r) + kSvrlReceiveRoutine);
    if (r[12] != 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL_ADDRESS(r[12]);
    }
    FEN_DO(KeepReceiptTime(f, r, r[7]));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// A header announces a data body (collected only when the buffer holds it
// whole) or a control body; the state it interrupts is saved for the latter.
FEN_FUNC(SvcrFrameHeaderReceive) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(SvcrLinkEntryAt);
    FEN_CYCLES(3);
    r[7] = r[0];
    fen::St8(r, r[7] + kSvleSavedState, fen::Ld8(r, r[7] + kSvleRecvState));
    r[0] = r[5];
    FEN_CALL(SvcrFrameHeaderKind);
    FEN_CYCLES(4);
    r[8] = r[0] & 0xFFFF;
    if (r[8] == kSvfKindData) {
        if (r[6] != kSvfhBytes) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        FEN_CYCLES(8);
        r[1] = HeaderLength(r, r[5]);
        fen::St32(r, r[7] + kSvleExpected, r[1]);
        fen::St32(r, r[7] + kSvleReceived, 0);
        const bool fits = fen::Ld32(r, r[7] + kSvleRecvBuffer) != 0 &&
                          static_cast<s32>(fen::Ld32(r, r[7] + kSvleRecvCapacity)) >= static_cast<s32>(r[1]);
        fen::St8(r, r[7] + kSvleRecvState, fits ? kSvleCollecting : kSvleDropping);
    } else if (r[8] - kSvfKindControlFirst <= kSvfKindControlLast - kSvfKindControlFirst) {
        fen::St8(r, r[7] + kSvleRecvState, kSvleAwaitControl);
    }
    fen::St16(r, r[7] + kSvleLastKind, r[8]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// A control body goes to the session layer; the entry returns to the state
// the control header interrupted.
FEN_FUNC(SvcrFrameControlReceive) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SvcrLinkEntryAt);
    FEN_CYCLES(5);
    fen::St8(r, r[0] + kSvleRecvState, fen::Ld8(r, r[0] + kSvleSavedState));
    r[1] = fen::Ld16(r, r[0] + kSvleLastKind);
    if (r[1] - kSvfKindControlFirst <= kSvfKindControlLast - kSvfKindControlFirst) {
        r[0] = r[4];
        r[2] = r[5];
        FEN_CALL(SvcrControlReceive);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(SvcrEntryNotify) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = fen::Ld32(r, LinkTable(r) + kSvrlNotifyRoutine);
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[4] = r[1];
    FEN_CALL(SvcqEntryFlagByte);
    FEN_CYCLES(2);
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL_ADDRESS(r[5]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
