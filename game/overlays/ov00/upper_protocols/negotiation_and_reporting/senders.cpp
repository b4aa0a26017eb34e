// The negotiation datagrams' signature check and the senders that answer a
// partner: its pings and the acknowledgement of the server's partner address.
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {
// The 12-byte header at `at`: signature, version, kind, the entry's cookie
// big-endian.
void UpMsgPutHeader(u32* r, u32 at, u32 entry, u32 kind) {
    const u32 signature = fen::Ld32(r, kUpMsgSignaturePool);
    for (u32 i = 0; i < kUpMsgSignatureBytes; i++) fen::St8(r, at + i, fen::Ld8(r, signature + i));
    fen::St8(r, at + kUpMsgVersionAt, kUpMsgVersion);
    fen::St8(r, at + kUpMsgKindAt, kind);
    const u32 cookie = fen::Ld32(r, entry + kUpMsgEntryCookie);
    for (u32 i = 0; i < 4; i++) fen::St8(r, at + kUpMsgCookieAt + i, fen::Lsr(cookie, 24 - 8 * i));
}
} // namespace

// (data): 1 when its first six bytes are the module's signature.
FEN_FUNC(UpMsgCompareId) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, kUpMsgSignaturePool);
    r[2] = kUpMsgSignatureBytes;
    FEN_CALL(MemCompare);
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}

// (entry): a ping to the partner from the game socket when there is one,
// telling whether the partner's ping came and whether this side is past
// pinging; once the partner's ping came, the partner counts as told.
FEN_FUNC(UpMsgSendPing) {
    FEN_CYCLES(30);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 32; // the length word, then the datagram
    r[4] = r[0];
    r[3] = r[fen::SP] + 8;
    UpMsgPutHeader(r, r[3], r[4], kUpMsgKindPing);
    r[0] = fen::Ld32(r, r[4] + kUpMsgEntryPartnerAddress);
    for (u32 i = 0; i < 4; i++) fen::St8(r, r[3] + kUpMsgPartnerAddressAt + i, fen::Lsr(r[0], 8 * i));
    r[2] = fen::Ld16(r, r[4] + kUpMsgEntryPartnerPort);
    fen::St8(r, r[3] + kUpMsgPartnerPortAt, fen::Lsr(r[2], 8));
    fen::St8(r, r[3] + kUpMsgPartnerPortAt + 1, r[2]);
    fen::St8(r, r[3] + kUpMsgPingReceivedAt, fen::Ld8(r, r[4] + kUpMsgEntryPartnerPinged));
    fen::St8(r, r[3] + kUpMsgPingPastAt, fen::Ld32(r, r[4] + kUpMsgEntryState) != kUpMsgPinging ? 1 : 0);
    r[0] = fen::Ld32(r, r[4] + kUpMsgEntryGameSocket);
    if (r[0] == ~0u) r[0] = fen::Ld32(r, r[4] + kUpMsgEntrySocket);
    r[1] = fen::Ld32(r, r[4] + kUpMsgEntryPartnerAddress);
    fen::OutArg(r, 0, kUpMsgPingBytes);
    FEN_CALL(UpMsgSendTo);
    FEN_CALL(ULibMilliseconds);
    fen::St32(r, r[4] + kUpMsgEntryDeadline, r[0] + kUpMsgPingWait);
    fen::St32(r, r[4] + kUpMsgEntryLimit, kUpMsgPingLimit);
    if (fen::Ld8(r, r[4] + kUpMsgEntryPartnerPinged) != 0) fen::St8(r, r[4] + kUpMsgEntryPartnerTold, 1);
    r[fen::SP] += 32;
    FEN_POP_RETURN(kR4);
}

// (entry, sender SockAddr): the acknowledgement of a partner address, on the
// negotiation socket to where the address came from. Only the header and the
// client index are filled.
FEN_FUNC(UpMsgSendPartnerAck) {
    FEN_CYCLES(26);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 32; // the length word, then the datagram
    r[4] = r[0];
    r[12] = r[1];
    r[3] = r[fen::SP] + 8;
    UpMsgPutHeader(r, r[3], r[4], kUpMsgKindPartnerAck);
    fen::St8(r, r[3] + kUpMsgClientAt, fen::Ld32(r, r[4] + kUpMsgEntryClient));
    r[0] = fen::Ld32(r, r[4] + kUpMsgEntrySocket);
    r[1] = fen::Ld32(r, r[12] + kSaAddress);
    r[2] = fen::Ld8(r, r[12] + kSaPort) << 8 | fen::Ld8(r, r[12] + kSaPort + 1);
    fen::OutArg(r, 0, kUpMsgPartnerAckBytes);
    FEN_CALL(UpMsgSendTo);
    r[fen::SP] += 32;
    FEN_POP_RETURN(kR4);
}
