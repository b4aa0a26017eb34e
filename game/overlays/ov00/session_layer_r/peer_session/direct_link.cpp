// The direct link towards a peer: registering the peer's address with the
// session's TCP link.
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"

using namespace ov00;
using namespace fen::regs;

// (link record, dotted address text, port in host order, link key): the link
// module's answer to the address message, 0 when it was sent.
FEN_FUNC(SvcrLinkAddressSet) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[6] = r[3];
    r[0] = r[1];
    FEN_CALL(ULibInetAton);
    r[1] = r[0];
    r[0] = r[4] + kSvcLinkRecordConnection;
    r[2] = NetSwap16(r[5]);
    r[3] = r[6];
    FEN_CALL(UpLinkForwardValue);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
