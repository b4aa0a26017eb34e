// Ids added to a member's four cells: from the kind's entry of a static
// table, from a caller's list (replacing at random when all four are in use),
// and the lookup of an id keyed by kind and member byte +2.
#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kReplaceKind = 328;
} // namespace

// Gives the member the id its kind's entry of the kind-id table names.
FEN_FUNC(MemberCellAddForKind) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, 0x0205361C);
    for (;; r[5] += 4) {
        FEN_CYCLES(5);
        r[0] = fen::LdS16(r, r[5]);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
        r[1] = fen::LdS16(r, r[4] + kMemKind);
        FEN_CALL(KindsRelated);
        if (r[0] != 0) break;
    }
    r[0] = r[4] + kMemCells;
    FEN_CALL(DefSlotsCountUsed);
    FEN_CYCLES(4);
    if (S(r[0]) < 4) {
        r[0] = r[4] + kMemCells + kCellSize * r[0];
        r[1] = fen::Ld16(r, r[5] + 2);
        FEN_CALL_NTH(DefSlotInit, 1);
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (fen::LdS16(r, r[5]) != kReplaceKind) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(4);
    r[0] = r[4] + kMemCells;
    r[1] = fen::Ld32(r, 0x02053620);
    FEN_CALL(DefSlotFindId);
    if (r[0] == ~0u) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(4);
    r[0] = r[4] + kMemCells + kCellSize * r[0];
    fen::St8(r, r[0] + kCellFlags, 0);
    r[1] = fen::Ld16(r, r[5] + 2);
    FEN_CALL_NTH(DefSlotInit, 2);
    FEN_POP_RETURN(kR4 | kR5);
}

// The id (+4) of the first 6-byte entry for the member's kind and byte +2, or 0.
FEN_FUNC(KindByteEntryFind) {
    FEN_CYCLES(5);
    r[2] = fen::LdS16(r, r[0] + kMemKind);
    r[3] = fen::Ld8(r, r[0] + kMemByte2);
    for (r[0] = r[1];; r[0] += 6) {
        FEN_CYCLES(6);
        r[12] = fen::LdS16(r, r[0]);
        if (r[12] == 0) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
        if (r[12] == r[2] && fen::Ld8(r, r[0] + 2) == r[3]) {
            r[0] += 4;
            FEN_RETURN_LR();
        }
    }
}

// Adds a list of ids to a member's cells; when all four are in use, a cell
// not yet written by this call is replaced at random. Returns the number of
// cells written, -1 for an empty request.
FEN_FUNC(MemberCellsAdd) {
    FEN_CYCLES(8);
    if (r[2] == 0 || r[1] == 0) {
        r[0] = ~0u;
        FEN_RETURN_LR();
    }
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    const u32 written = r[fen::SP];
    fen::St32(r, written, 0);
    for (r[7] = 0; S(r[7]) < S(r[6]); r[7]++) {
        FEN_CYCLES(6);
        r[8] = fen::Ld16(r, r[5] + 2 * r[7]);
        if (r[8] == 0) break;
        r[0] = r[4] + kMemCells;
        r[1] = r[8];
        FEN_CALL(DefSlotFindId);
        if (r[0] != ~0u) continue;
        r[0] = r[4] + kMemCells;
        FEN_CALL(DefSlotsCountUsed);
        FEN_CYCLES(4);
        if (S(r[0]) < 4) {
            fen::St8(r, written + r[0], 1);
            r[0] = r[4] + kMemCells + kCellSize * r[0];
            r[1] = r[8];
            FEN_CALL_NTH(DefSlotInit, 1);
            continue;
        }
        r[1] = 0;
        for (r[0] = 0; r[0] < kCellCount; r[0]++) r[1] += fen::Ld8(r, written + r[0]) == 0 ? 1 : 0;
        if (r[1] == 0) break;
        FEN_CYCLES(6);
        fen::St32(r, r[fen::SP] + 4, r[1]);
        FEN_CALL(Rand16Next);
        r[1] = fen::Ld32(r, r[fen::SP] + 4);
        FEN_CALL(HookDivS32);
        // The remainder counts the cells not yet written, in cell order.
        r[0] = r[1];
        for (r[2] = 0; r[2] < kCellCount; r[2]++) {
            FEN_CYCLES(3);
            if (fen::Ld8(r, written + r[2]) != 0) continue;
            if (r[0] == 0) break;
            r[0]--;
        }
        fen::St8(r, written + r[2], 1);
        r[0] = r[4] + kMemCells + kCellSize * r[2];
        fen::St8(r, r[0] + kCellFlags, 0);
        r[1] = r[8];
        FEN_CALL_NTH(DefSlotInit, 2);
    }
    FEN_CYCLES(6);
    r[0] = 0;
    for (r[1] = 0; r[1] < kCellCount; r[1]++) r[0] += fen::Ld8(r, written + r[1]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
