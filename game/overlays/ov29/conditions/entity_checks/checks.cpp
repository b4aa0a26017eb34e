// Small entity tests of the state-change routines: three more copies of the
// existence test, the held-record flag test that condition 111 switches off,
// the tactic byte of a party-side entity and the forwarder that clears every
// status with a fifth argument of 0.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// The condition test reached through the word of its veneer's pool.
constexpr u32 kConditionTestPool = 0x02301D80;
constexpr u32 kConditionNoHeldFlags = 111;
} // namespace

// EntityFlags62(r0, r1), or 0 while the entity has condition 111.
FEN_FUNC(EntityFlags62GatedG) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = kConditionNoHeldFlags;
    r[12] = fen::Ld32(r, kConditionTestPool);
    FEN_CALL_ADDRESS(r[12]);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(EntityFlags62);
    FEN_POP_RETURN(kR4 | kR5);
}

// The main program's table byte for a party-side entity's data byte +0xA8;
// 0 for any other side.
FEN_FUNC(EntityA8TableByte) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[1] = fen::Ld32(r, r[0] + kEntData);
    if (fen::Ld8(r, r[1] + kDataSide) != 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(0);
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld8(r, r[1] + kDataBehaviour);
    FEN_CALL(TableByteAt);
    FEN_POP_RETURN(0);
}

// ClearAllStatuses(r0, r1, r2, r3) with a stacked 0.
FEN_FUNC(ApplyStatusSetterA) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    r[12] = 0;
    fen::OutArg(r, 0, r[12]);
    FEN_CALL(ClearAllStatuses);
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}
