// The grid mode's random state: the master seed that each floor's seed is
// drawn from, the per-floor seeding of the main sequence and the five
// streams, and the bounded draw most of the mode's routines use.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// OverlayRandState: the seeding routines' words for it.
constexpr u32 kRandStatePool = 0x022EAA18;      // the stream seeding's
constexpr u32 kRandStateResetPool = 0x022EAC48; // the reset's
constexpr u32 kStreamSeedTablePool = 0x022EAA1C;
constexpr u32 kNextSeedMultiplierPool = 0x022EA9C8;

constexpr u32 kRsMode = 0x00, kRsMaster = 0x08, kRsDrawCount = 0x04, kRsMainSeed = 0x0C, kRsStreamIndex = 0x10;
constexpr u32 kStreams = 5;
} // namespace

// Master seed from a fresh value: odd and within 24 bits.
FEN_FUNC(RandStateSeedMaster) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kRandStatePool);
    r[0] = (r[0] | 1) & 0x00FFFFFF;
    fen::St32(r, r[1] + kRsMaster, r[0]);
    FEN_RETURN_LR();
}

// The next floor's seed: the master moves on two generator steps; bits 16-23
// come from the second step, bits 0-15 from the first's upper half, bit 0 set.
FEN_FUNC(RandStateNextSeed) {
    FEN_CYCLES(12);
    r[3] = fen::Ld32(r, kRandStatePool);
    r[2] = fen::Ld32(r, kNextSeedMultiplierPool);
    r[1] = fen::Ld32(r, r[3] + kRsMaster);
    r[0] = r[1] * r[2] + 1;
    r[1] = r[0] * r[2] + 1;
    fen::St32(r, r[3] + kRsMaster, r[1]);
    r[0] = ((r[1] & 0x00FF0000) | fen::Lsr(r[0], 16)) | 1;
    FEN_RETURN_LR();
}

FEN_FUNC(RandStateGetMaster) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kRandStatePool) + kRsMaster);
    FEN_RETURN_LR();
}

// Restores a saved master seed as it stands.
FEN_FUNC(RandStateSetMaster) {
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kRandStatePool) + kRsMaster, r[0]);
    FEN_RETURN_LR();
}

// A floor starts: the main sequence from the seed made odd, no draws yet,
// and every stream from the seed as it stands.
FEN_FUNC(RandStateSeedStreams) {
    FEN_CYCLES(8);
    r[2] = fen::Ld32(r, kRandStatePool);
    r[1] = r[0] | 1;
    fen::St32(r, r[2] + kRsMainSeed, r[1]);
    r[1] = 0;
    fen::St32(r, r[2] + kRsDrawCount, r[1]);
    r[2] = fen::Ld32(r, kStreamSeedTablePool);
    for (r[1] = 0; r[1] < kStreams; r[1]++) {
        FEN_CYCLES(4);
        fen::St32(r, r[2] + 4 * r[1], r[0]);
    }
    FEN_RETURN_LR();
}

// A draw below n: the 16-bit draw scaled by n (a wrapping 32-bit product).
FEN_FUNC(StreamRandBelow) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(StreamRand16);
    FEN_CYCLES(6);
    r[0] = fen::Lsr((r[0] & 0xFFFF) * r[4], 16);
    FEN_POP_RETURN(kR4);
}

// Back to the main sequence, stream 0.
FEN_FUNC(RandStateReset) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kRandStateResetPool);
    r[0] = 0;
    fen::St8(r, r[1] + kRsMode, r[0]);
    fen::St32(r, r[1] + kRsStreamIndex, r[0]);
    FEN_RETURN_LR();
}
