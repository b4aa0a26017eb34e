// The 12-byte definition entries by id: field getters (each pool word names
// its field within entry 0), the limit test, and range predicates over ids.
#include "game/declarations/main.h"
#include "game/main/variables/shared_layout.h"

namespace {
using namespace smalltables;
constexpr u32 kEntrySize = 12, kOrdinaryIds = 180;

u32 Field(u32* r, u32 pool, u32 id) { return fen::Ld32(r, pool) + kEntrySize * id; }
u32 Bit(u32* r, u32 pool, u32 id, u32 n) { return (fen::Ld32(r, Field(r, pool, id)) >> n) & 1; }
u32 InRange(u32 id, u32 lo, u32 hi) { return id - lo <= hi - lo ? 1 : 0; }
} // namespace

// Whether an ordinary id's entry limits to one and carries no flag bit 3.
FEN_FUNC(Def12LimitIs1) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[4] >= kOrdinaryIds) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    FEN_CALL(Def12ByteB);
    FEN_CYCLES(2);
    if (r[0] != 1) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(Def12WordB);
    FEN_CYCLES(3);
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Halfword A of an entry, signed.
FEN_FUNC(Def12HalfA) {
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, Field(r, 0x020512C4, r[0]));
    FEN_RETURN_LR();
}

// Flag bit 7 of an entry.
FEN_FUNC(Def12Bit7) {
    FEN_CYCLES(6);
    r[0] = Bit(r, 0x020512EC, r[0], 7);
    FEN_RETURN_LR();
}

// Flag bit 10 of an entry.
FEN_FUNC(Def12Bit10) {
    FEN_CYCLES(6);
    r[0] = Bit(r, 0x02051314, r[0], 10);
    FEN_RETURN_LR();
}

// Flag bit 4 of an entry.
FEN_FUNC(Def12WordA) {
    FEN_CYCLES(6);
    r[0] = Bit(r, 0x0205133C, r[0], 4);
    FEN_RETURN_LR();
}

// Byte A of an entry.
FEN_FUNC(Def12ByteA) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, Field(r, 0x02051354, r[0]));
    FEN_RETURN_LR();
}

// Flag bit 5 of an entry.
FEN_FUNC(Def12Bit5) {
    FEN_CYCLES(6);
    r[0] = Bit(r, 0x0205137C, r[0], 5);
    FEN_RETURN_LR();
}

// The signed byte of an entry.
FEN_FUNC(Def12SByte) {
    FEN_CYCLES(5);
    r[0] = fen::LdS8(r, Field(r, 0x02051394, r[0]));
    FEN_RETURN_LR();
}

// Flag bit 3 of an entry.
FEN_FUNC(Def12WordB) {
    FEN_CYCLES(6);
    r[0] = Bit(r, 0x020513BC, r[0], 3);
    FEN_RETURN_LR();
}

// Flag bit 6 of an entry.
FEN_FUNC(Def12Bit6) {
    FEN_CYCLES(6);
    r[0] = Bit(r, 0x020513E4, r[0], 6);
    FEN_RETURN_LR();
}

// Halfword B of an entry, signed.
FEN_FUNC(Def12HalfB) {
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, Field(r, 0x020513FC, r[0]));
    FEN_RETURN_LR();
}

// Flag bit 1 of an entry.
FEN_FUNC(Def12Bit1) {
    FEN_CYCLES(6);
    r[0] = Bit(r, 0x02051424, r[0], 1);
    FEN_RETURN_LR();
}

// Byte B of an entry (the member limit).
FEN_FUNC(Def12ByteB) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, Field(r, 0x0205143C, r[0]));
    FEN_RETURN_LR();
}

// Flag bit 8 of an entry.
FEN_FUNC(Def12Bit8) {
    FEN_CYCLES(6);
    r[0] = Bit(r, 0x02051464, r[0], 8);
    FEN_RETURN_LR();
}

// Flag bit 9 of an entry.
FEN_FUNC(Def12Bit9) {
    FEN_CYCLES(6);
    r[0] = Bit(r, 0x0205148C, r[0], 9);
    FEN_RETURN_LR();
}

// Ids 217 to 227.
FEN_FUNC(IdIn217To227) {
    FEN_CYCLES(4);
    r[0] = InRange(r[0], 217, 227) & 0xFF;
    FEN_RETURN_LR();
}

// Ids 180 to 211.
FEN_FUNC(IdIn180To211) {
    FEN_CYCLES(4);
    r[0] = InRange(r[0], 180, 211);
    FEN_RETURN_LR();
}

// Ids 27 to 33.
FEN_FUNC(IdIn27To33) {
    FEN_CYCLES(4);
    r[0] = InRange(r[0], 27, 33);
    FEN_RETURN_LR();
}

// Ids 123 to 164.
FEN_FUNC(IdIn123To164) {
    FEN_CYCLES(4);
    r[0] = InRange(r[0], 123, 164);
    FEN_RETURN_LR();
}
