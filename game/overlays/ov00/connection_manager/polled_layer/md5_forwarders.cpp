// Fixed overlay-0 entries for the three MD5 operations the HTTPS client
// uses: each continues, arguments untouched, at the routine whose address
// follows it.
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"

using namespace ov00;

// MD5 start (context).
FEN_FUNC(Md5InitForward) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kMd5InitForwardTarget);
    FEN_JUMP(r[12]);
}

// MD5 update (context, data, length).
FEN_FUNC(Md5UpdateForward) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kMd5UpdateForwardTarget);
    FEN_JUMP(r[12]);
}

// MD5 final (digest, context).
FEN_FUNC(Md5FinalForward) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kMd5FinalForwardTarget);
    FEN_JUMP(r[12]);
}
