// One negotiation's datagram handlers and its ending: the partner's address
// from a server (kind 5), the partner's pings (kind 7), hello acks, server
// reachability tests and the report ack (kinds 1, 2, 14), and the outcome
// handed to the starter's completion callback.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {
// The entry (r4) after its report was acknowledged or given up: the
// completion callback, then the release by cookie, which closes the
// negotiation socket unless it was handed over.
fen::Flow UpMsgEndAfterReport(fen::Frame& f, u32* r) {
    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, r[4] + kUpMsgEntryResult);
    r[1] = fen::Ld32(r, r[4] + kUpMsgEntryHandedSocket);
    r[2] = r[4] + kUpMsgEntryPartner;
    r[3] = fen::Ld32(r, r[4] + kUpMsgEntryUser);
    FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kUpMsgEntryCompletion));
    if (fen::Ld32(r, r[4] + kUpMsgEntryHandedSocket) == fen::Ld32(r, r[4] + kUpMsgEntrySocket))
        fen::St32(r, r[4] + kUpMsgEntrySocket, ~0u);
    r[0] = fen::Ld32(r, r[4] + kUpMsgEntryCookie);
    FEN_CALL(SvcrPeerRelease);
    return fen::Flow::Next;
}
} // namespace

// (entry, result, socket, partner SockAddr or 0): results 1 and 2 end at once
// without a report; every other result is reported to server 1 first.
FEN_FUNC(UpMsgEntryFinish) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    fen::St32(r, r[4] + kUpMsgEntryResult, r[5]);
    fen::St32(r, r[4] + kUpMsgEntryHandedSocket, r[6]);
    if (r[7] != 0) {
        FEN_CYCLES(16);
        for (u32 i = 0; i < kSockAddrBytes; i++) fen::St8(r, r[4] + kUpMsgEntryPartner + i, fen::Ld8(r, r[7] + i));
    }
    if (r[5] == kUpMsgNoPartner || r[5] == kUpMsgUnanswered) {
        FEN_CYCLES(10);
        fen::St32(r, r[4] + kUpMsgEntryState, kUpMsgConfirmed);
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[4] + kUpMsgEntryPartner;
        r[3] = fen::Ld32(r, r[4] + kUpMsgEntryUser);
        FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kUpMsgEntryCompletion));
        r[0] = fen::Ld32(r, r[4] + kUpMsgEntryCookie);
        FEN_CALL(SvcrPeerRelease);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(12);
    r[0] = r[4];
    FEN_CALL(UpMsgSendReport);
    fen::St32(r, r[4] + kUpMsgEntryState, kUpMsgReporting);
    FEN_CALL(ULibMilliseconds);
    fen::St32(r, r[4] + kUpMsgEntryDeadline, r[0] + kUpMsgReportWait);
    fen::St32(r, r[4] + kUpMsgEntryAttempts, 0);
    fen::St32(r, r[4] + kUpMsgEntryLimit, kUpMsgReportLimit);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (entry, 20-byte copy, sender): status 0 is acknowledged in any state; only
// a negotiation still waiting for its partner acts on the address.
FEN_FUNC(UpMsgHandleKind5) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (fen::Ld8(r, r[5] + kUpMsgStatusAt) == 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[6];
        FEN_CALL(UpMsgSendPartnerAck);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kUpMsgEntryState);
    if (r[0] != kUpMsgHello && r[0] != kUpMsgWaiting) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[1] = fen::Ld8(r, r[5] + kUpMsgStatusAt);
    if (r[1] == 0) {
        FEN_CYCLES(24);
        r[0] = 0;
        for (u32 i = 0; i < 4; i++) r[0] |= fen::Ld8(r, r[5] + kUpMsgPartnerAddressAt + i) << (8 * i);
        fen::St32(r, r[4] + kUpMsgEntryPartnerAddress, r[0]);
        fen::St16(r, r[4] + kUpMsgEntryPartnerPort, IpLdNet16(r, r[5] + kUpMsgPartnerPortAt));
        fen::St32(r, r[4] + kUpMsgEntryAttempts, 0);
        fen::St32(r, r[4] + kUpMsgEntryState, kUpMsgPinging);
        r[0] = kUpMsgPinging;
        r[1] = fen::Ld32(r, r[4] + kUpMsgEntryUser);
        FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kUpMsgEntryProgress));
        r[0] = r[4];
        FEN_CALL(UpMsgSendPing);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(6);
    if (r[1] != kUpMsgNoPartner && r[1] != kUpMsgUnanswered) r[1] = kUpMsgServerRefused;
    r[0] = r[4];
    r[2] = ~0u;
    r[3] = 0;
    FEN_CALL(UpMsgEntryFinish);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (entry, 20-byte copy, sender): the partner's ping, from the pinging state
// on. The partner is where its pings come from, whatever the server said.
FEN_FUNC(UpMsgHandleKind7) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld32(r, r[4] + kUpMsgEntryState);
    if (r[7] < kUpMsgPinging) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(10);
    fen::St32(r, r[4] + kUpMsgEntryPartnerAddress, fen::Ld32(r, r[6] + kSaAddress));
    fen::St16(r, r[4] + kUpMsgEntryPartnerPort, IpLdNet16(r, r[6] + kSaPort));
    fen::St8(r, r[4] + kUpMsgEntryPartnerPinged, 1);
    if (fen::Ld8(r, r[5] + kUpMsgPingReceivedAt) == 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL_NTH(UpMsgSendPing, 3);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    if (r[7] == kUpMsgPinging) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[4] + kUpMsgEntryPartnerTold) == 0) {
            r[0] = r[4];
            FEN_CALL_NTH(UpMsgSendPing, 1);
        }
        FEN_CYCLES(5);
        fen::St32(r, r[4] + kUpMsgEntryState, kUpMsgConfirmed);
        FEN_CALL(ULibMilliseconds);
        fen::St32(r, r[4] + kUpMsgEntryDeadline, r[0] + kUpMsgGraceWait);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[5] + kUpMsgPingPastAt) == 0) {
        r[0] = r[4];
        FEN_CALL_NTH(UpMsgSendPing, 2);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (entry, 21-byte copy, sender): kinds 1, 2 and 14; any other is ignored.
FEN_FUNC(UpMsgHandleOtherKinds) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = fen::Ld8(r, r[5] + kUpMsgKindAt);
    if (r[0] == kUpMsgKindHelloAck) {
        FEN_CYCLES(6);
        r[1] = fen::Ld8(r, r[5] + kUpMsgPortTypeAt);
        if (r[1] >= kUpMsgPortTypes) FEN_POP_RETURN(kR4 | kR5 | kR6);
        fen::St32(r, r[4] + kUpMsgEntryAcked + 4 * r[1], 1);
        if (fen::Ld32(r, r[4] + kUpMsgEntryState) != kUpMsgHello) FEN_POP_RETURN(kR4 | kR5 | kR6);
        FEN_CYCLES(10);
        for (u32 t = 1; t < kUpMsgPortTypes; t++) {
            if (fen::Ld32(r, r[4] + kUpMsgEntryAcked + 4 * t) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        if (fen::Ld32(r, r[4] + kUpMsgEntryGameSocket) != ~0u && fen::Ld32(r, r[4] + kUpMsgEntryAcked) == 0)
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        FEN_CYCLES(10);
        fen::St32(r, r[4] + kUpMsgEntryState, kUpMsgWaiting);
        FEN_CALL(ULibMilliseconds);
        fen::St32(r, r[4] + kUpMsgEntryDeadline, r[0] + kUpMsgAddressWait);
        r[0] = kUpMsgWaiting;
        r[1] = fen::Ld32(r, r[4] + kUpMsgEntryUser);
        FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kUpMsgEntryProgress));
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (r[0] == kUpMsgKindTest) {
        FEN_CYCLES(12);
        fen::St8(r, r[5] + kUpMsgKindAt, kUpMsgKindTestEcho);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, kUpMsgTestEchoBytes);
        r[0] = fen::Ld32(r, r[4] + kUpMsgEntrySocket);
        r[1] = fen::Ld32(r, r[6] + kSaAddress);
        r[2] = IpLdNet16(r, r[6] + kSaPort);
        r[3] = r[5];
        FEN_CALL(UpMsgSendTo);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (r[0] == kUpMsgKindReportAck) {
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kUpMsgEntryState, kUpMsgReportAcked);
        FEN_DO(UpMsgEndAfterReport(f, r));
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
