// Delivery of the raised signal slots to the host and every actor, once per frame.
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
constexpr u32 kBlockPool = 0x022E43DC, kBytesPool = 0x022E43E4;
constexpr u32 kSlots = 21;
} // namespace

// Hands every raised slot, in ascending order, to the host and the three actor managers.
FEN_FUNC(ScriptSignalDeliver) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[0] = fen::Ld32(r, kBlockPool);
    if (fen::Ld8(r, r[0] + 1) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    fen::St8(r, r[0] + 1, 0);
    r[5] = fen::Ld32(r, kBytesPool);
    for (r[4] = 0; r[4] < kSlots; r[4]++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[5] + r[4]) == 0) continue;
        r[0] = r[4];
        FEN_CALL(ScriptHostSignal);
        r[0] = r[4];
        FEN_CALL(EntityKind1SignalAll);
        r[0] = r[4];
        FEN_CALL(EntityKind2SignalAll);
        r[0] = r[4];
        FEN_CALL(EntityKind3SignalAll);
        FEN_CYCLES(2);
        fen::St8(r, r[5] + r[4], 0);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
