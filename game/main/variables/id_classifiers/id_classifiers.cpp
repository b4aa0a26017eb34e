// Flag bit 2 of the definition entries, two range classifiers of ids, and the
// forward and reverse lookups of the table of 256 byte pairs.
#include "game/declarations/main.h"
#include "game/main/variables/shared_layout.h"

namespace {
using namespace smalltables;
constexpr u32 kPairs = 256, kNoPair = 255;
} // namespace

// Flag bit 2 of an entry.
FEN_FUNC(Def12Bit2) {
    FEN_CYCLES(6);
    r[0] = (fen::Ld32(r, fen::Ld32(r, 0x02051740) + 12 * r[0]) >> 2) & 1;
    FEN_RETURN_LR();
}

// Ids 103 to 176.
FEN_FUNC(IdIn103To176) {
    FEN_CYCLES(4);
    r[0] = r[0] - 103 <= 176 - 103 ? 1 : 0;
    FEN_RETURN_LR();
}

// Id 215 and ids 236 to 240.
FEN_FUNC(IdIs215Class) {
    FEN_CYCLES(5);
    r[0] = r[0] == 215 || r[0] - 236 <= 4 ? 1 : 0;
    FEN_RETURN_LR();
}

// The first byte of a pair.
FEN_FUNC(PairTableFirst) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, 0x02051794) + 2 * r[0]);
    FEN_RETURN_LR();
}

// The first byte of the first pair whose second byte is the value, 255 for none.
FEN_FUNC(PairTableFindSecond) {
    FEN_CYCLES(3);
    const u32 table = fen::Ld32(r, 0x020517D0);
    for (u32 i = 0; i < kPairs; i++) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, table + 2 * i + 1) == r[0]) {
            r[0] = fen::Ld8(r, table + 2 * i);
            FEN_RETURN_LR();
        }
    }
    FEN_CYCLES(2);
    r[0] = kNoPair;
    FEN_RETURN_LR();
}
