// Questions about an entity's four action records (search by id, empty
// counters, the special ids, the score-3 match) and the one mark a record
// carries for effect resolution.
#include "game/main/state/layout.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;
using gamestate::kInstCount;
using gamestate::kInstFlags;
using gamestate::kInstId;
using gamestate::kInstSize;
using gamestate::kUsed;

namespace {
constexpr u32 kMarkBit = 0x10, kRedirectedId = 352, kScore3 = 3;

inline u32 Record(u32 data, u32 i) { return data + kDataObjects + kInstSize * i; }
} // namespace

// Index 0..3 of kind-1 entity r0's first in-use record with id r1, else -1.
FEN_FUNC(FindActionRecordById) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(EntityIsKind1_at_022F9720);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = ~0u;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[2] = fen::Ld32(r, r[4] + kEntData);
    for (r[0] = 0; r[0] < kObjectEntries; r[0]++) {
        FEN_CYCLES(7);
        r[3] = Record(r[2], r[0]);
        if ((fen::Ld8(r, r[3] + kInstFlags) & kUsed) != 0 && fen::Ld16(r, r[3] + kInstId) == r[5])
            FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(2);
    r[0] = ~0u;
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 when entity r0 has an in-use record with id r1.
FEN_FUNC(EntityHasActionId) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(FindActionRecordById);
    FEN_CYCLES(3);
    r[0] = static_cast<s32>(r[0]) >= 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// How many of entity r0's in-use records have a counter of 0.
FEN_FUNC(CountEmptyActionRecords) {
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, r[0] + kEntData);
    r[0] = 0;
    for (r[1] = 0; r[1] < kObjectEntries; r[1]++) {
        FEN_CYCLES(7);
        r[3] = Record(r[2], r[1]);
        if ((fen::Ld8(r, r[3] + kInstFlags) & kUsed) != 0 && fen::Ld8(r, r[3] + kInstCount) == 0) r[0]++;
    }
    FEN_RETURN_LR();
}

// 1 when an in-use record of entity r0 carries one of the four special ids.
FEN_FUNC(EntityHasSpecialAction) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, r[0] + kEntData);
    for (r[4] = 0; r[4] < kObjectEntries; r[4]++) {
        FEN_CYCLES(5);
        r[0] = Record(r[5], r[4]);
        if ((fen::Ld8(r, r[0] + kInstFlags) & kUsed) == 0) continue;
        FEN_CYCLES(2);
        r[0] = fen::Ld16(r, r[0] + kInstId);
        FEN_CALL(DefIdInSetE);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 when an in-use record of entity r1 (with r2 set: only one whose
// definition byte +14 is 99) scores 3 against entity r0.
FEN_FUNC(EntityHasActionScoring3) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[8] = r[0];
    r[7] = r[1];
    r[6] = r[2];
    r[5] = fen::Ld32(r, r[1] + kEntData);
    for (r[4] = 0; r[4] < kObjectEntries; r[4]++) {
        FEN_CYCLES(5);
        if ((fen::Ld8(r, Record(r[5], r[4]) + kInstFlags) & kUsed) == 0) continue;
        if (r[6] != 0) {
            FEN_CYCLES(2);
            r[0] = Record(r[5], r[4]);
            FEN_CALL(DefByte14Is99);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
        }
        FEN_CYCLES(2);
        r[0] = Record(r[5], r[4]);
        FEN_CALL(DefByteAt2);
        FEN_CYCLES(3);
        r[2] = r[0];
        r[0] = r[7];
        r[1] = r[8];
        FEN_CALL(MatchupFactor);
        FEN_CYCLES(2);
        if (r[0] == kScore3) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Moves the mark of entity r0's records to record r1, or to the fifth
// record when r1's id is 352.
FEN_FUNC(MarkActionRecord) {
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, r[0] + kEntData);
    for (r[3] = 0; r[3] < kObjectEntries; r[3]++) {
        FEN_CYCLES(5);
        r[12] = Record(r[2], r[3]) + kInstFlags;
        fen::St8(r, r[12], fen::Ld8(r, r[12]) & ~kMarkBit);
    }
    FEN_CYCLES(8);
    r[12] = r[2] + kDataFifthAction + kInstFlags;
    fen::St8(r, r[12], fen::Ld8(r, r[12]) & ~kMarkBit);
    if (fen::Ld16(r, r[1] + kInstId) == kRedirectedId) {
        fen::St8(r, r[12], fen::Ld8(r, r[12]) | kMarkBit);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    fen::St8(r, r[1] + kInstFlags, fen::Ld8(r, r[1] + kInstFlags) | kMarkBit);
    FEN_RETURN_LR();
}
