// Support of the resolution routines: the class-15 record's id copied into
// one entity's data block with flag bits, and three veneers of the turn code
// through their routine words.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kVeneerWordA = 0x0230F148, kVeneerWordB = 0x0230F154, kVeneerWordC = 0x0230F160;
} // namespace

// Entity A's data word +0x18C gets the bits r3 and its halfword +0x190 the
// id of the class-15 record of group r2 that fits entity B. The search's
// answer is not tested: with no record found the id comes from the frame as
// it stands.
FEN_FUNC(SetWord18CHalf190) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 0x0C;
    r[5] = r[0];
    r[4] = r[3];
    r[12] = fen::Ld32(r, r[1] + kEntData);
    fen::OutArg(r, 0, fen::Ld8(r, r[12] + kDataKindBytes + 1));
    r[1] = r[2];
    r[0] = r[fen::SP] + 4;
    r[2] = static_cast<u32>(fen::LdS16(r, r[12] + kDataKindId));
    r[3] = fen::Ld8(r, r[12] + kDataKindBytes);
    FEN_CALL(GameRecsFindKind15Copy);
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[5] + kEntData);
    fen::St32(r, r[1] + kDataFlags18C, fen::Ld32(r, r[1] + kDataFlags18C) | r[4]);
    fen::St16(r, r[1] + kDataRequestValue, fen::Ld16(r, r[fen::SP] + 4 + kGameRecId));
    r[fen::SP] += 0x0C;
    FEN_POP_RETURN(kR4 | kR5);
}

// Jumps to the routine in the veneer's word, every register as it came.
FEN_FUNC(PoolJumpVeneerA) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kVeneerWordA);
    FEN_JUMP(r[12]);
}
FEN_FUNC(PoolJumpVeneerB) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kVeneerWordB);
    FEN_JUMP(r[12]);
}
FEN_FUNC(PoolJumpVeneerC) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kVeneerWordC);
    FEN_JUMP(r[12]);
}
