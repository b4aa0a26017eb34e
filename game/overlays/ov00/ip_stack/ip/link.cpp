// The link layer's send side: an Ethernet II frame gets the console's own
// source address and leaves through the driver's frame command.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"

using namespace ov00;

// Sends the frame (destination first) followed by the second part; only
// linkSendFailed tells how it went.
FEN_FUNC(LinkOutput) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 4;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = fen::Ld32(r, kIpOwnMacPool);
    r[1] = r[4] + 6;
    r[2] = 6;
    FEN_CALL(SysByteCopy);
    r[0] = r[4];
    r[1] = r[4] + 6;
    r[2] = r[5] - 6;
    r[3] = r[6];
    fen::OutArg(r, 0, r[7]);
    FEN_CALL(LinkSend);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kIpLinkSendFailedPool);
    fen::St8(r, r[1], static_cast<s32>(r[0]) < 0 ? 1 : 0);
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
