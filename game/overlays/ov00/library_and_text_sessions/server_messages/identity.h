// The identity text both login routines build, each with its own words: the
// login context's own text, else one formatted from the session's identity
// texts and its number text.
#pragma once

#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

namespace ov00::usession {

// The literal words an identity is built with: the number-text format, the
// empty text, the format with +303, the format with +272 and +324.
struct IdentityWords {
    u32 numberFormat, empty, formatB, formatAC;
};

// r5 the login context, r6 the session; leaves the identity's address in r8.
// The formatted texts go to the buffers at sp + numberAt (11 bytes) and
// sp + identityAt (82 bytes); the formats and texts are the server's and
// the session's, so each result is cut to its buffer.
inline fen::Flow BuildIdentity(fen::Frame& f, u32* r, const IdentityWords& w, u32 numberAt, u32 identityAt) {
    FEN_CYCLES(6);
    if (fen::Ld32(r, r[6] + kDocSessionShownNumber) != 0) {
        r[0] = fen::Sp(r, numberAt);
        r[1] = kDocNumberTextBytes;
        r[2] = fen::Ld32(r, w.numberFormat);
        r[3] = fen::Ld32(r, r[6] + kDocSessionShownNumber);
        FEN_CALL_NTH(SysVariadicForwardB, 1);
        r[9] = fen::Sp(r, numberAt);
    } else {
        r[9] = fen::Ld32(r, w.empty);
    }
    FEN_CYCLES(4);
    r[8] = r[5] + kDocLoginIdentity;
    if (fen::Ld8(r, r[8]) != 0) return fen::Flow::Next;
    r[0] = fen::Sp(r, identityAt);
    r[1] = kDocIdentityBytes;
    r[3] = r[9];
    if (fen::Ld8(r, r[6] + kDocSessionIdentityB) != 0) {
        r[2] = fen::Ld32(r, w.formatB);
        fen::OutArg(r, 0, r[6] + kDocSessionIdentityB);
        FEN_CALL_NTH(SysVariadicForwardB, 2);
    } else {
        r[2] = fen::Ld32(r, w.formatAC);
        fen::OutArg(r, 0, r[6] + kDocSessionIdentityA);
        fen::OutArg(r, 1, r[6] + kDocSessionIdentityC);
        FEN_CALL_NTH(SysVariadicForwardB, 3);
    }
    r[8] = fen::Sp(r, identityAt);
    return fen::Flow::Next;
}

} // namespace ov00::usession
