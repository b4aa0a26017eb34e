// The client challenge of a list request: eight printable characters from
// the C library's generator, each after the first carrying a running parity
// bit in its lowest bit.
#include "game/overlays/ov00/srvlist/srvlist_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {
constexpr u32 kChallengeBytes = 8, kChallengeBase = 33, kChallengeRange = 93;

// The parity bit of position i, from the character before it, the first
// character and the bit before.
u32 ChallengeNextParity(u32 bit, u32 i, u32 prev, u32 first) {
    bit ^= prev < first ? 1 : 0;
    bit ^= (i ^ prev) & 1;
    bit ^= first & 1;
    return bit;
}
} // namespace

// (connection): a drawn character whose lowest bit is not the parity bit
// moves up by one.
FEN_FUNC(UpLinkMakeChallenge) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0] + kUlcChallenge;
    FEN_CALL_NTH(ClibRandNext, 1);
    fen::St8(r, r[4], kChallengeBase + r[0] % kChallengeRange);
    r[5] = 0;
    for (r[6] = 1; r[6] < kChallengeBytes; r[6]++) {
        FEN_CYCLES(16);
        r[5] = ChallengeNextParity(r[5], r[6], fen::Ld8(r, r[4] + r[6] - 1), fen::Ld8(r, r[4]));
        FEN_CALL_NTH(ClibRandNext, 2);
        r[0] = kChallengeBase + r[0] % kChallengeRange;
        if ((r[0] & 1) != r[5]) r[0] += 1;
        fen::St8(r, r[4] + r[6], r[0]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
