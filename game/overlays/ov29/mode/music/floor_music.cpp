// The floor music state when the mode starts: nothing requested, and either
// the tune given made current or every music slot empty.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// The no-music id, through the music block initialiser's word for it.
constexpr u32 kNoMusicPool = 0x022EAEA8;
constexpr u32 kMsMusicWord2CAFC = 0x2CAFC, kMsMusicSlots = 0x2CB02;
constexpr u32 kMusicSlots = 3;
} // namespace

// r0 the tune to keep playing; r1 nonzero (a restored floor) or no tune
// empties the slots instead.
FEN_FUNC(InitFloorMusicState) {
    FEN_CYCLES(8);
    r[3] = ModeState(r);
    r[2] = 0;
    fen::St32(r, r[3] + kMsWord2CAF8, r[2]);
    fen::St32(r, r[3] + kMsMusicWord2CAFC, r[2]);
    r[2] = fen::Ld32(r, kNoMusicPool);
    fen::St16(r, r[3] + kMsHalf796, r[2]);
    if (r[1] == 0 && r[0] != r[2]) FEN_TAIL(MusicStateInit);
    for (r[1] = 0; r[1] < kMusicSlots; r[1]++) {
        FEN_CYCLES(3);
        fen::St16(r, r[3] + kMsMusicSlots + 2 * r[1], r[2]);
    }
    FEN_RETURN_LR();
}
