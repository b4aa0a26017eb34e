// The handshake with the session's first peer and its two timers, and the
// values layer R reads from an entry of the upper link: its peer id from the
// entry's dictionary, its address and its port.
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/common.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"

using namespace ov00;
using namespace ov00::svcr;
using namespace fen::regs;

namespace {

// The frame: two outgoing stack words, then the handshake's three argument words.
constexpr u32 kArgs = 8, kFrameBytes = 24;

void Stamp(u32* r, u32 at) {
    fen::St32(r, at, r[0]);
    fen::St32(r, at + 4, r[1]);
}

} // namespace

// r0 peer id, r1 nonzero: only arm the second timer. r0 = the send's result, or 0.
FEN_FUNC(SvcrHandshakeStart) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[5] = r[0];
    r[4] = Context(r);
    const u32 args = r[fen::SP] + kArgs;
    if (r[1] != 0 ||
        (fen::Ld32(r, r[4] + kSvcContextOwnAddress) == 0 && fen::Ld16(r, r[4] + kSvcContextOwnPort) == 0)) {
        // Nothing to announce yet: wait on the second timer.
        fen::St32(r, r[4] + kSvcContextTimerB, 1);
        FEN_CALL_NTH(SysTickGet, 1);
        Stamp(r, r[4] + kSvcContextTimerBTick);
        fen::St32(r, r[4] + kSvcContextPeerId, r[5]);
        fen::St32(r, r[4] + kSvcContextJoinTarget, 0);
        r[0] = 0;
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(8);
    const u32 role = fen::Ld8(r, r[4] + kSvcContextRole);
    fen::St32(r, args, role);
    if (role == kSvcRole0) {
        r[0] = fen::Ld32(r, r[4] + kSvcContextLinkRecord);
        r[1] = 0;
        FEN_CALL(SvcrLinkEntryAt_at_02315D80);
        r[6] = r[0];
        r[1] = fen::Ld32(r, kSvcrHandshakeIdKeyPool);
        r[2] = 0;
        FEN_CALL(SvcrEntryIntValue);
        fen::St32(r, r[4] + kSvcContextPeerId, r[0]);
        r[0] = r[6];
        FEN_CALL(SvcrEntryAddress);
        fen::St32(r, r[4] + kSvcContextPeerAddress, r[0]);
        r[0] = r[6];
        FEN_CALL(SvcrEntryPort);
        fen::St16(r, r[4] + kSvcContextPeerPort, r[0]);
        fen::St32(r, r[4] + kSvcContextJoinTarget, fen::Ld32(r, r[4] + kSvcContextPeerId));
        r[7] = 1;
    } else {
        if (role == kSvcRole1) fen::St32(r, r[4] + kSvcContextPeerId, r[5]);
        fen::St32(r, r[4] + kSvcContextJoinTarget, r[5]);
        fen::St32(r, args + 4, fen::Ld32(r, r[4] + kSvcContextOwnAddress));
        fen::St32(r, args + 8, fen::Ld16(r, r[4] + kSvcContextOwnPort));
        r[7] = 3;
    }
    FEN_CYCLES(10);
    fen::St32(r, r[4] + kSvcContextTimerALimit, fen::Ld32(r, kSvcrHandshakeLimitPool));
    FEN_CALL_NTH(SysTickGet, 2);
    Stamp(r, r[4] + kSvcContextTimerATick);
    fen::St32(r, r[4] + kSvcContextTimerB, 0);
    fen::OutArg(r, 0, args);
    fen::OutArg(r, 1, r[7]);
    r[0] = fen::Ld32(r, r[4] + kSvcContextNewHost) != 0 ? kSvcrHandshakeKindNewHost : kSvcrHandshakeKind;
    r[1] = r[5];
    r[2] = fen::Ld32(r, r[4] + kSvcContextPeerAddress);
    r[3] = fen::Ld16(r, r[4] + kSvcContextPeerPort);
    FEN_CALL(SvcrPeerSend);
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The integer under a key of a link entry's dictionary; r2 when there is no
// entry, no text or a text that does not start with a number.
FEN_FUNC(SvcrEntryIntValue) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (r[4] == 0) {
        r[0] = r[6];
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[5];
    r[1] = fen::Ld32(r, kSvcrEntrySpecialKeyPool);
    FEN_CALL(StrCompare);
    if (r[0] == 0) {
        r[0] = r[4];
        FEN_CALL(UpLinkWord28);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(UpLinkDictLookupText);
    FEN_CYCLES(10);
    if (r[0] == 0) {
        r[0] = r[6];
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[1] = r[0];
    if (fen::Ld8(r, r[1]) == '-') r[1]++;
    const u32 c = fen::Ld8(r, r[1]);
    if (c > 127 || (fen::Ld16(r, fen::Ld32(r, kSvcrEntryCharClassPool) + 2 * c) & kSvcrCharClassDigit) == 0) {
        r[0] = r[6];
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CALL(StrToInt);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// r0 link entry: its IPv4 address.
FEN_FUNC(SvcrEntryAddress) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kSvcrLinkEntryAddress);
    FEN_RETURN_LR();
}

// r0 link entry: its port, kept in network order, in host order.
FEN_FUNC(SvcrEntryPort) {
    FEN_CYCLES(4);
    const u32 port = fen::Ld16(r, r[0] + kSvcrLinkEntryPort);
    r[0] = NetSwap16(port);
    FEN_RETURN_LR();
}

// r0 link record, r1 index: the entry from the link's entry list.
FEN_FUNC(SvcrLinkEntryAt_at_02315D80) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] += kSvcrLinkEntries;
    r[12] = fen::Ld32(r, kSvcrLinkEntryLookupPool);
    FEN_CALL_ADDRESS(r[12]);
    FEN_POP_RETURN(kR3);
}
