// The relation code of one entity toward another: out-of-play and hidden
// entities first, then the overlay's 32-byte table by the first entity's row
// and both entities' side bits. Movement tests, the effect dispatcher and the
// routines in ITCM compare the code with 0 and 1.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kRelationTablePool = 0x023018A8;
constexpr u32 kSame = 0, kApart = 2;
constexpr u32 kStateGone = 1, kStateSided = 3, kOutOfPlayBC = 7, kHeldC4 = 6, kHiddenEF = 1, kD8Marked = 2;
constexpr u32 kRowLeaderless = 1, kRowFirst = 2, kRowOther = 3;

// The side bit of a data block: state 3, or a second-side entity whose +0x08
// is clear while the state byte is 0.
u32 SideBit(u32* r, u32 d) {
    const u32 state = fen::Ld8(r, d + kDataKeep);
    if (state != 0) return state == kStateSided ? 1 : 0;
    return fen::Ld8(r, d + kDataSide) != 0 && fen::Ld8(r, d + kDataByte08) == 0 ? 1 : 0;
}
} // namespace

// Relation of r0 toward r1; r2 non-zero skips the hidden-target rule, r3
// non-zero adds the held-target rule.
FEN_FUNC(EntityConditionState) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    if (r[0] == r[1]) {
        r[0] = kSame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(8);
    r[6] = r[0];
    r[4] = fen::Ld32(r, r[0] + kEntData);
    r[5] = fen::Ld32(r, r[1] + kEntData);
    r[7] = r[2];
    if (fen::Ld8(r, r[4] + kDataKeep) == kStateGone || fen::Ld8(r, r[5] + kDataKeep) == kStateGone ||
        fen::Ld8(r, r[4] + kDataByteBC) == kOutOfPlayBC || fen::Ld8(r, r[5] + kDataByteBC) == kOutOfPlayBC ||
        (r[3] != 0 && fen::Ld8(r, r[4] + kDataSide) == 0 && fen::Ld8(r, r[5] + kDataStatusC4) == kHeldC4)) {
        FEN_CYCLES(2);
        r[0] = kApart;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(3);
    if (r[7] == 0 && fen::Ld8(r, r[5] + kDataHidden) == kHiddenEF) {
        r[0] = r[6];
        FEN_CALL(EntityCond33);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = kApart;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    FEN_CYCLES(16);
    const u32 row10C = fen::Ld8(r, r[4] + kDataWatched);
    r[0] = row10C == 1                            ? kRowFirst
           : row10C != 0                          ? kRowOther
           : fen::Ld8(r, r[4] + kDataLeader) == 0 ? kRowLeaderless
                                                  : 0;
    r[1] = r[0] * 8 + SideBit(r, r[4]) * 4 + SideBit(r, r[5]) * 2 +
           (fen::Ld8(r, r[5] + kDataByteD8) == kD8Marked ? 1 : 0);
    r[0] = fen::Ld8(r, fen::Ld32(r, kRelationTablePool) + r[1]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
