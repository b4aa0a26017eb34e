// Effect handlers that choose another effect instead of having one of their
// own: one from the table row the grid picks, run through that row's
// routine, and one taken from the target's effect slots that the
// dispatcher then goes on with.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kRowBytes = 8;
constexpr u32 kSlotInUse = 0x01, kSlotTakeable = 0x10;
constexpr u32 kEntryTaken = 0x24; // state bits of an entry rewritten to the taken effect
} // namespace

// Runs the effect of the grid's row: a fresh entry for the row's effect id in
// this frame, handed to the row's routine, whose result is the effect's.
FEN_FUNC(EffectHandler119) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kObjectEntryBytes;
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[3];
    FEN_CALL(EffectPickIndex);
    FEN_CYCLES(5);
    r[4] = fen::Lsl(r[0], 3); // the row's offset
    r[1] = fen::Ld16(r, fen::Ld32(r, 0x02328164) + r[4]);
    r[0] = r[fen::SP];
    FEN_CALL(DefInstInit);
    FEN_CYCLES(7);
    r[12] = fen::Ld32(r, fen::Ld32(r, 0x02328168) + r[4]);
    r[0] = r[7];
    r[1] = r[6];
    r[2] = r[fen::SP];
    r[3] = r[5];
    FEN_CALL_ADDRESS(r[12]);
    r[fen::SP] += kObjectEntryBytes;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// Takes over the first effect of the target's slots (in use, marked as
// takeable) that the user lacks: the entry now names it, marked as taken.
FEN_FUNC(EffectHandler138) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[8] = r[0];
    r[7] = r[1];
    r[6] = r[2];
    r[5] = 0; // the picked id
    for (r[4] = 0; r[4] < kObjectEntries; r[4]++) {
        FEN_CYCLES(6);
        const u32 slot = fen::Ld32(r, r[7] + kEntData) + kDataObjects + r[4] * kObjectEntryBytes;
        if ((fen::Ld8(r, slot + kEeFlags) & kSlotInUse) == 0) continue;
        r[0] = fen::Ld32(r, r[8] + kEntData) + kDataObjects;
        r[1] = slot;
        FEN_CALL(DefInstsHasId);
        FEN_CYCLES(4);
        if (r[0] != 0) continue;
        const u32 again = fen::Ld32(r, r[7] + kEntData) + kDataObjects + r[4] * kObjectEntryBytes;
        if ((fen::Ld8(r, again + kEeFlags) & kSlotTakeable) == 0) continue;
        r[5] = fen::Ld16(r, again + kEeEffectId);
        break;
    }
    FEN_CYCLES(2);
    if (r[5] == 0) {
        FEN_CYCLES(4);
        r[0] = r[8];
        r[1] = r[7];
        r[2] = fen::Ld32(r, 0x023288BC);
        FEN_CALL_NTH(LogMessageIfSeen2, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = r[6];
    r[1] = r[5];
    FEN_CALL(DefInstInit);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = fen::Ld16(r, r[6] + kEeEffectId);
    FEN_CALL(SetSecondWordCAC);
    FEN_CYCLES(8);
    fen::St16(r, r[6] + kEeState, fen::Ld16(r, r[6] + kEeState) | kEntryTaken);
    r[0] = r[8];
    r[1] = r[7];
    r[2] = fen::Ld32(r, 0x023288C0);
    FEN_CALL_NTH(LogMessageIfSeen2, 2);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[8] + kEntData);
    if (fen::Ld8(r, r[0] + kDataUseMark) == 0) fen::St8(r, r[0] + kDataUseMark, 1);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
