// The peer handshake's seeds and tokens: seeds carry one check bit per
// character after the first, and a received token is compared with the kept
// one outside its two free positions.
#include "game/overlays/ov00/peermgr/peermgr_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {

u32 PeerCheckBit(u32 c) { return (c & kUpPeerTokenCheckBit) != 0 ? 1 : 0; }

// The running check bit after position i, from the seed's first character and
// the character before i.
u32 PeerNextCheckBit(u32 bit, u32 i, u32 prev, u32 first) {
    bit ^= prev < first ? 1 : 0;
    bit ^= PeerCheckBit(i ^ prev);
    bit ^= PeerCheckBit(first);
    bit ^= first < kUpPeerTokenThreshold ? 1 : 0;
    return bit;
}

} // namespace

// 1 when every character from position 1 on carries the running check bit.
FEN_FUNC(UpPeerTokenSeedCheck) {
    FEN_CYCLES(4);
    r[2] = fen::Ld8(r, r[0]);
    r[3] = 0;
    for (r[1] = 1; r[1] < kUpPeerTokenBytes; r[1]++) {
        FEN_CYCLES(14);
        r[3] = PeerNextCheckBit(r[3], r[1], fen::Ld8(r, r[0] + r[1] - 1), r[2]);
        if (PeerCheckBit(fen::Ld8(r, r[0] + r[1])) != r[3]) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
    }
    r[0] = 1;
    FEN_RETURN_LR();
}

// A fresh seed from the C library's generator, seeded with the clock; a drawn
// character with the wrong check bit moves up to the next code that has it.
FEN_FUNC(UpPeerTokenSeedMake) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    FEN_CALL(ULibMilliseconds);
    FEN_CALL(ClibRandSeed);
    FEN_CALL_NTH(ClibRandNext, 1);
    fen::St8(r, r[4], kUpPeerTokenBase + r[0] % kUpPeerTokenAlphabet);
    r[6] = fen::Ld8(r, r[4]);
    r[5] = 0;
    for (r[7] = 1; r[7] < kUpPeerTokenBytes; r[7]++) {
        FEN_CYCLES(16);
        r[5] = PeerNextCheckBit(r[5], r[7], fen::Ld8(r, r[4] + r[7] - 1), r[6]);
        FEN_CALL_NTH(ClibRandNext, 2);
        r[0] = kUpPeerTokenBase + r[0] % kUpPeerTokenAlphabet;
        while (PeerCheckBit(r[0]) != r[5]) r[0]++;
        fen::St8(r, r[4] + r[7], r[0]);
    }
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// 1 when the two tokens agree outside their free positions.
FEN_FUNC(UpPeerTokenMatch) {
    FEN_CYCLES(3);
    for (r[2] = 0; r[2] < kUpPeerTokenBytes; r[2]++) {
        FEN_CYCLES(8);
        if (r[2] == kUpPeerTokenFree1 || r[2] == kUpPeerTokenFree2) continue;
        if (fen::Ld8(r, r[0] + r[2]) != fen::Ld8(r, r[1] + r[2])) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
    }
    r[0] = 1;
    FEN_RETURN_LR();
}
