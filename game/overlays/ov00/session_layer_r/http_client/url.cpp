// The address of a request's host, from its URL copy.
#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"

using namespace ov00;

namespace {
constexpr u32 kAtonWord = 0, kResolveFrame = 8;
} // namespace

// The host's IPv4 address in network byte order, dotted text first, then by
// name; 0 when it does not resolve. The host is cut out of the URL copy with
// a zero byte at its end while it is read.
FEN_FUNC(HttpRequestResolveHost) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kResolveFrame;
    r[1] = fen::Ld32(r, r[0] + kHreqUrlCopy);
    r[4] = r[1] + kHttpPlainSchemeBytes + fen::Ld32(r, r[0] + kHreqSecure); // the host text
    r[5] = r[1] + fen::Ld32(r, r[0] + kHreqHostEnd);
    r[6] = fen::Ld8(r, r[5]);
    fen::St8(r, r[5], 0);
    r[0] = r[4];
    r[1] = r[fen::SP] + kAtonWord;
    FEN_CALL(SockInetAton);
    if (r[0] != 0) {
        r[0] = fen::Ld32(r, r[fen::SP] + kAtonWord);
    } else {
        FEN_CYCLES(4);
        r[0] = r[4];
        FEN_CALL(SockResolve);
        if (r[0] == 0) {
            r[fen::SP] += kResolveFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        // The resolver gives the first octet in the top byte.
        r[0] =
            fen::Lsr(r[0], 24) | (fen::Lsr(r[0], 8) & 0xFF00) | (fen::Lsl(r[0], 8) & 0xFF0000) | fen::Lsl(r[0], 24);
    }
    FEN_CYCLES(3);
    fen::St8(r, r[5], r[6]);
    r[fen::SP] += kResolveFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
