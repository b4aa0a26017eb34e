// Fixed groups of definition ids (sets in the code, lists in the game data,
// ranges with holes) and the validity tests of a block of four stored slots.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
constexpr u32 kSetALiteral = 0x02014CE8, kSetBLiteral = 0x02013E10, kListAPool = 0x02013E50;
constexpr u32 kPairALiteral = 0x02014D14, kListBPool = 0x02014D54, kPairBLiteral = 0x02014D80;
constexpr u32 kSetCLiteral = 0x02014DB8, kSetDLiteral = 0x02014DFC;
constexpr u32 kValidABounds = 0x02014EEC, kValidBBounds = 0x02014FF8; // A, B, C in a row
constexpr u32 kOutsideSetAExtra = 138;
constexpr u32 kNotFound = 0xFFFFFFFF;


// Scans a zero-terminated list of u16 ids.
u32 InList(u32* r, u32 list, u32 id) {
    for (u32 k = 0;; k = fen::Sext16(k + 1)) {
        FEN_CYCLES(5);
        const u32 e = fen::Ld16(r, list + fen::Lsl(k, 1));
        if (e == 0) return 0;
        if (e == id) return 1;
    }
}

// Holes of the id range: bounds A, B, C are words of the routine's pool.
u32 ValidInRanges(u32* r, u32 id, u32 bounds, bool hole468) {
    const u32 a = fen::Ld32(r, bounds), b = fen::Ld32(r, bounds + 4), c = fen::Ld32(r, bounds + 8);
    if (id == 0 || id == a || id == 352 || (hole468 && id == 468)) return 0;
    if (a - 112 <= id && id < 360) return 0;
    if (id > 360 && id < b) return 0;
    if (id > b && id <= b + 35) return 0;
    return id < c ? 1 : 0;
}
} // namespace

// Ids 8, 60, 75, 100, 151, 153, 156, 205, 348 and one from the game data.
FEN_FUNC(DefIdInSetA) {
    FEN_CYCLES(12);
    const u32 id = r[0];
    r[0] = (id == 8 || id == 60 || id == 75 || id == 100 || id == 151 || id == 153 || id == 156 || id == 205 ||
            id == 348 || id == fen::Ld32(r, kSetALiteral))
               ? 1
               : 0;
    FEN_RETURN_LR();
}

// Whether an instance's definition is one of a fixed group of thirteen.
FEN_FUNC(DefInstIdInSetB) {
    FEN_CYCLES(16);
    const u32 id = fen::Ld16(r, r[0] + kInstId), l = fen::Ld32(r, kSetBLiteral);
    r[0] = (id == 25 || id == 26 || id == 27 || id == 34 || id == 83 || id == 84 || id == 171 || id == 217 ||
            id == 241 || id == 284 || id == l || id == l + 153 || id == l + 237)
               ? 1
               : 0;
    FEN_RETURN_LR();
}

// Membership in the first id list of the game data.
FEN_FUNC(DefIdInListA) {
    FEN_CYCLES(3);
    r[0] = InList(r, fen::Ld32(r, kListAPool), r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(DefIdIsPairA) {
    FEN_CYCLES(6);
    const u32 l = fen::Ld32(r, kPairALiteral);
    r[0] = (r[0] == l || r[0] == l + 50) ? 1 : 0;
    FEN_RETURN_LR();
}

// Membership in the second id list of the game data.
FEN_FUNC(DefIdInListB) {
    FEN_CYCLES(3);
    r[0] = InList(r, fen::Ld32(r, kListBPool), r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(DefIdIsPairB) {
    FEN_CYCLES(6);
    const u32 l = fen::Ld32(r, kPairBLiteral);
    r[0] = (r[0] == l || r[0] == l + 87) ? 1 : 0;
    FEN_RETURN_LR();
}

FEN_FUNC(DefIdInSetC) {
    FEN_CYCLES(7);
    const u32 l = fen::Ld32(r, kSetCLiteral);
    r[0] = (r[0] == l || r[0] == 138 || r[0] == l + 198) ? 1 : 0;
    FEN_RETURN_LR();
}

FEN_FUNC(DefIdInSetD) {
    FEN_CYCLES(8);
    const u32 l = fen::Ld32(r, kSetDLiteral);
    r[0] = (r[0] == l || r[0] == 480 || r[0] == 496 || r[0] == l + 106) ? 1 : 0;
    FEN_RETURN_LR();
}

FEN_FUNC(DefIdInSetE) {
    FEN_CYCLES(7);
    r[0] = (r[0] == 131 || r[0] == 150 || r[0] == 177 || r[0] == 247) ? 1 : 0;
    FEN_RETURN_LR();
}

// Neither of set A nor id 138.
FEN_FUNC(DefIdOutsideSetA) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(DefIdInSetA);
    FEN_CYCLES(4);
    r[0] = (r[0] == 0 && r[4] != kOutsideSetAExtra) ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Whether an id may stand in a block of the first kind.
FEN_FUNC(DefIdValidA) {
    FEN_CYCLES(14);
    r[0] = ValidInRanges(r, r[0], kValidABounds, false);
    FEN_RETURN_LR();
}

// Whether an id may stand in a block of the second kind (468 excluded too).
FEN_FUNC(DefIdValidB) {
    FEN_CYCLES(15);
    r[0] = ValidInRanges(r, r[0], kValidBBounds, true);
    FEN_RETURN_LR();
}

// 1 when every used slot of the block holds an id that passes DefIdValidA.
FEN_FUNC(DefSlotsAllValidA) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    for (r[4] = 0; static_cast<s32>(r[4]) < 4; r[4] = fen::Sext16(r[4] + 1)) {
        FEN_CYCLES(5);
        r[1] = r[5] + r[4] * kSlotSize;
        if (!(fen::Ld8(r, r[1] + kSlotFlags) & kUsed)) continue;
        r[0] = fen::Ld16(r, r[1] + kSlotId);
        FEN_CALL(DefIdValidA);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 when no used slot fails DefIdValidB.
FEN_FUNC(DefSlotsAllValidB) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(DefSlotsFirstInvalidB);
    FEN_CYCLES(3);
    r[0] = r[0] == kNotFound ? 1 : 0;
    FEN_POP_RETURN(kR3);
}

// The index of the first used slot whose id fails DefIdValidB, or -1.
FEN_FUNC(DefSlotsFirstInvalidB) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    for (r[4] = 0; static_cast<s32>(r[4]) < 4; r[4] = fen::Sext16(r[4] + 1)) {
        FEN_CYCLES(5);
        r[1] = r[5] + r[4] * kSlotSize;
        if (!(fen::Ld8(r, r[1] + kSlotFlags) & kUsed)) continue;
        r[0] = fen::Ld16(r, r[1] + kSlotId);
        FEN_CALL(DefIdValidB);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[4];
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_CYCLES(2);
    r[0] = kNotFound;
    FEN_POP_RETURN(kR4 | kR5);
}
