// The definition table: the descriptor that names the active table of 26-byte
// DefRec records (table 0, or table 1 while the grid mode runs), and the
// one-field accessors by id or through a DefInst or DefSlot.
#include "game/declarations/main.h"
#include "game/declarations/hooks.h"
#include "game/main/state/layout.h"

namespace {
using namespace gamestate;
using fen::u32;
constexpr u32 kRatedPlain = 0, kRatedPercent = 99, kRatedWhole = 125;
constexpr u32 kSecondTextBase = 3860, kNameTextBase = 8174;
// Routines given a descriptor word of their own read it; the others read DefInstHalf0's.
constexpr u32 kHalf4AtDescPool = 0x02013860, kByte15DescPool = 0x02013B2C, kByte20DescPool = 0x02013B6C;
inline u32 Records(u32* r, u32 pool = kDefDescPool) { return fen::Ld32(r, fen::Ld32(r, pool) + kDefDescRecords); }
inline u32 RecOfInst(u32* r, u32 inst, u32 pool = kDefDescPool) {
    return Records(r, pool) + fen::Ld16(r, inst + kDefInstId) * kDefRecBytes;
}
inline u32 RecOfSlot(u32* r, u32 slot) { return Records(r) + fen::Ld16(r, slot + kDefSlotId) * kDefRecBytes; }
inline u32 RecOfId(u32* r, u32 id) { return Records(r) + id * kDefRecBytes; }
} // namespace

// Makes table 0 active and loads it (the game's main routine, once).
FEN_FUNC(DefTablesLoadMain) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    fen::St32(r, fen::Ld32(r, kDefDescPool) + kDefDescIndex, 0);
    r[0] = 0;
    FEN_CALL(DefTableLoad);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kDefDescPool) + kDefDescIndex);
    FEN_CALL(DefTableSelect);
    FEN_POP_RETURN(0);
}

// Makes table 1 active and loads it; table 0 stays loaded.
FEN_FUNC(DefTablesLoadAlt) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    fen::St32(r, fen::Ld32(r, kDefDescPool) + kDefDescIndex, 1);
    r[0] = 1;
    FEN_CALL(DefTableLoad);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kDefDescPool) + kDefDescIndex);
    FEN_CALL(DefTableSelect);
    FEN_POP_RETURN(0);
}

// One of the two signed halfwords +4 and +6 (k is not checked).
FEN_FUNC(DefInstHalf4At) {
    FEN_CYCLES(8);
    r[0] = fen::LdS16(r, RecOfInst(r, r[0], kHalf4AtDescPool) + 4 + 2 * r[1]);
    FEN_RETURN_LR();
}

// The byte +2 of the instance's definition.
FEN_FUNC(DefByteAt2) {
    FEN_CYCLES(7);
    r[0] = fen::Ld8(r, RecOfInst(r, r[0]) + 2);
    FEN_RETURN_LR();
}

// The byte +9 of the instance's definition.
FEN_FUNC(DefInstByte9) {
    FEN_CYCLES(7);
    r[0] = fen::Ld8(r, RecOfInst(r, r[0]) + 9);
    FEN_RETURN_LR();
}

// The byte +13 of the instance's definition.
FEN_FUNC(DefInstByte13) {
    FEN_CYCLES(7);
    r[0] = fen::Ld8(r, RecOfInst(r, r[0]) + 13);
    FEN_RETURN_LR();
}

// The signed halfword +0 of the instance's definition.
FEN_FUNC(DefInstHalf0) {
    FEN_CYCLES(7);
    r[0] = fen::LdS16(r, RecOfInst(r, r[0]) + 0);
    FEN_RETURN_LR();
}

// The signed halfword +0 of the slot's definition (id at +2).
FEN_FUNC(DefSlotHalf0) {
    FEN_CYCLES(7);
    r[0] = fen::LdS16(r, RecOfSlot(r, r[0]) + 0);
    FEN_RETURN_LR();
}

// One of the two bytes +10 and +11 of the instance's definition.
FEN_FUNC(DefInstByte10At) {
    FEN_CYCLES(8);
    r[0] = fen::Ld8(r, RecOfInst(r, r[0]) + 10 + r[1]);
    FEN_RETURN_LR();
}

// The byte +8 of the instance's definition.
FEN_FUNC(DefInstByte8) {
    FEN_CYCLES(7);
    r[0] = fen::Ld8(r, RecOfInst(r, r[0]) + 8);
    FEN_RETURN_LR();
}

// The byte +14 of the instance's definition.
FEN_FUNC(DefInstByte14) {
    FEN_CYCLES(7);
    r[0] = fen::Ld8(r, RecOfInst(r, r[0]) + 14);
    FEN_RETURN_LR();
}

// The byte +14 of the slot's definition (id at +2).
FEN_FUNC(DefSlotByte14) {
    FEN_CYCLES(7);
    r[0] = fen::Ld8(r, RecOfSlot(r, r[0]) + 14);
    FEN_RETURN_LR();
}

// The byte +15 of the instance's definition.
FEN_FUNC(DefInstByte15) {
    FEN_CYCLES(7);
    r[0] = fen::Ld8(r, RecOfInst(r, r[0], kByte15DescPool) + 15);
    FEN_RETURN_LR();
}

// The byte +19 of the instance's definition.
FEN_FUNC(DefInstByte19) {
    FEN_CYCLES(7);
    r[0] = fen::Ld8(r, RecOfInst(r, r[0]) + 19);
    FEN_RETURN_LR();
}

// The byte +20 of the instance's definition.
FEN_FUNC(DefInstByte20) {
    FEN_CYCLES(7);
    r[0] = fen::Ld8(r, RecOfInst(r, r[0], kByte20DescPool) + 20);
    FEN_RETURN_LR();
}

// The byte +21 of the instance's definition.
FEN_FUNC(DefInstByte21) {
    FEN_CYCLES(7);
    r[0] = fen::Ld8(r, RecOfInst(r, r[0]) + 21);
    FEN_RETURN_LR();
}

// Byte +10, rated by the selector byte +14: as it is (0), as a percentage of
// byte +11 (99, with 125 meaning all of it), else nothing.
FEN_FUNC(DefIdRatedByte10) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[3] = RecOfId(r, r[0]);
    r[2] = fen::Ld8(r, r[3] + 14);
    if (r[2] == kRatedPlain) {
        r[0] = fen::Ld8(r, r[3] + 10);
        FEN_POP_RETURN(0);
    }
    FEN_CYCLES(2);
    if (r[2] != kRatedPercent) {
        r[0] = 0;
        FEN_POP_RETURN(0);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[3] + 10);
    if (r[0] == kRatedWhole) {
        r[0] = fen::Ld8(r, r[3] + 11);
        FEN_POP_RETURN(0);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[3] + 11) * r[0];
    r[1] = 100;
    FEN_CALL(HookDivS32);
    FEN_POP_RETURN(0);
}

// The signed halfword +0 of the definition by id.
FEN_FUNC(DefIdHalf0) {
    FEN_CYCLES(7);
    r[0] = fen::LdS16(r, RecOfId(r, r[0]) + 0);
    FEN_RETURN_LR();
}

// Whether the instance's byte +21 is 19.
FEN_FUNC(DefInstByte21Is19) {
    FEN_CYCLES(9);
    r[0] = fen::Ld8(r, RecOfInst(r, r[0]) + 21) == 19 ? 1 : 0;
    FEN_RETURN_LR();
}

// The record's second text: its text id goes to the routine the pool names,
// with the record and the table.
FEN_FUNC(DefIdText24) {
    FEN_CYCLES(9);
    r[2] = Records(r);
    r[1] = r[2] + r[0] * kDefRecBytes;
    r[0] = (fen::Ld16(r, r[1] + 24) + kSecondTextBase) & 0xFFFF;
    FEN_JUMP(fen::Ld32(r, 0x02013C60));
}

// The byte +16 of the definition by id.
FEN_FUNC(DefIdByte16) {
    FEN_CYCLES(7);
    r[0] = fen::Ld8(r, RecOfId(r, r[0]) + 16);
    FEN_RETURN_LR();
}

// The byte +17 of the definition by id.
FEN_FUNC(DefIdByte17) {
    FEN_CYCLES(7);
    r[0] = fen::Ld8(r, RecOfId(r, r[0]) + 17);
    FEN_RETURN_LR();
}

// The byte +18 of the definition by id.
FEN_FUNC(DefIdByte18) {
    FEN_CYCLES(7);
    r[0] = fen::Ld8(r, RecOfId(r, r[0]) + 18);
    FEN_RETURN_LR();
}

// The record's name: its text id goes to the routine the pool names.
FEN_FUNC(DefIdNameText) {
    FEN_CYCLES(4);
    r[0] = (r[0] + kNameTextBase) & 0xFFFF;
    FEN_JUMP(fen::Ld32(r, 0x02013474));
}

// The byte +3 of the definition by id.
FEN_FUNC(DefByteAt3) {
    FEN_CYCLES(7);
    r[0] = fen::Ld8(r, RecOfId(r, r[0]) + 3);
    FEN_RETURN_LR();
}
