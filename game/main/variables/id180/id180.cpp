// The 180-row id table: its byte columns A and B with fixed answers for ids
// 180 and above, the alias of id 174, and the text ids of an id's four texts.
#include "game/main/variables/layout.h"

using namespace gamevars;

namespace {
constexpr u32 kRows = 180, kRowBytes = 4, kAliasedId = 174, kAlias = 127;
} // namespace

// Byte A of an id's row; 5 for 180 to 189, 1 for 190, 48 above (unsigned ids).
FEN_FUNC(DefId180Map) {
    FEN_CYCLES(5);
    if (r[0] - kRows <= 9)
        r[0] = 5;
    else if (r[0] == 190)
        r[0] = 1;
    else if (r[0] >= 191)
        r[0] = 48;
    else
        r[0] = fen::Ld8(r, fen::Ld32(r, 0x0204F5B0) + r[0] * kRowBytes);
    FEN_RETURN_LR();
}

// Byte A plus 1, as a byte.
FEN_FUNC(DefId180MapPlus1) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(DefId180Map);
    FEN_CYCLES(2);
    r[0] = (r[0] + 1) & 0xFF;
    FEN_POP_RETURN(0);
}

// Byte B of an id's row; 53 for ids 180 and above.
FEN_FUNC(DefId180ByteB) {
    FEN_CYCLES(5);
    r[0] = r[0] < kRows ? fen::Ld8(r, fen::Ld32(r, 0x0204F5DC) + r[0] * kRowBytes) : 53;
    FEN_RETURN_LR();
}

// The text id of one of an id's four texts (name, name with the pool offset,
// and two fixed ranges), after the alias of id 174.
FEN_FUNC(DefIdTextId) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    r[1] = r[2];
    FEN_CALL(DefIdAlias174);
    FEN_CYCLES(3);
    switch (r[4]) {
    case 0: FEN_CALL_NTH(DefIdNameTextId, 1); break;
    case 1:
        FEN_CALL_NTH(DefIdNameTextId, 2);
        FEN_CYCLES(2);
        r[0] = (r[0] + fen::Ld32(r, 0x0204F778)) & 0xFFFF;
        break;
    case 2: r[0] = (r[0] + 0x43BC) & 0xFFFF; break;
    case 3: r[0] = (r[0] + 0x42BB) & 0xFFFF; break;
    default: break; // no caller passes another kind: the aliased id stays
    }
    FEN_POP_RETURN(kR4);
}

// Id 174 reads as 127 when v is non-zero and equals its byte C.
FEN_FUNC(DefIdAlias174) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (r[5] != 0 && r[4] == kAliasedId) {
        FEN_CYCLES(3);
        r[0] = kAliasedId;
        FEN_CALL(DefIdByteB);
        FEN_CYCLES(2);
        if (r[0] == r[5]) r[4] = kAlias;
    }
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5);
}
