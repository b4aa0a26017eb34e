// The action records of an entity: the four ids a kind starts with at a
// grade, the class byte of an action for its user with the overrides that
// replace the definition's own, and whether an entity in a state that allows
// it holds a usable action of an id.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kOverrideIdPool = 0x02302318;
constexpr u32 kSlots = 4;
constexpr u32 kTraitAllOne = 107, kOwnClassId = 324, kTileClassId = 31;
constexpr u32 kActPresent = 0x01, kActNonLeaders = 0x04;
constexpr u32 kActFlags = 0, kActId = 4, kActCount = 6, kActBytes = 8;
// The decoded id's halfword in the fill's frame.
constexpr u32 kDecoded = 0;
} // namespace

// Fills the four u16 slots at r0 with the actions kind r1 has up to grade
// r2, in list order; every new action past the fourth replaces a random
// slot.
FEN_FUNC(FillActionsForLevel) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[2];
    for (u32 i = 0; i < kSlots; i++) fen::St16(r, r[4] + 2 * i, 0);
    r[6] = 0;
    r[0] = r[1];
    FEN_CALL(KindEntryWord0);
    r[7] = r[0];
    for (;;) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[7]) == 0) break;
        r[0] = r[7];
        r[1] = r[fen::SP] + kDecoded;
        FEN_CALL(VarLen7Decode);
        FEN_CYCLES(6);
        r[8] = fen::Ld8(r, r[0]);
        r[7] = r[0] + 1;
        if (static_cast<s32>(r[8]) > static_cast<s32>(r[5])) break;
        r[8] = fen::Ld16(r, r[fen::SP] + kDecoded);
        bool held = false;
        for (u32 i = 0; i < kSlots && !held; i++) {
            FEN_CYCLES(4);
            held = fen::Ld16(r, r[4] + 2 * i) == r[8];
        }
        if (held) continue;
        if (static_cast<s32>(r[6]) < static_cast<s32>(kSlots)) {
            FEN_CYCLES(3);
            fen::St16(r, r[4] + 2 * r[6], r[8]);
            r[6]++;
            continue;
        }
        FEN_CYCLES(2);
        r[0] = kSlots;
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(2);
        fen::St16(r, r[4] + 2 * r[0], r[8]);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// r0 = the class byte of action record r1 for user r0: 1 for a user with
// trait 107 (but for the special pair), the user's own byte for action 324,
// the override record's for the pooled id, the tile class for action 31,
// else the definition's byte +2.
FEN_FUNC(ActionDefByte2) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld16(r, r[5] + kActId);
    r[0] = r[6];
    FEN_CALL(DefIdIsPairA);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[4];
        FEN_CALL(EntityExists_at_023000E4);
        FEN_CYCLES(2);
        if (r[0] == 1) {
            r[0] = r[4];
            r[1] = kTraitAllOne;
            FEN_CALL(EntityHasTrait);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = 1;
                FEN_POP_RETURN(kR4 | kR5 | kR6);
            }
        }
    }
    FEN_CYCLES(3);
    if (r[6] == kOwnClassId) {
        r[0] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataPairSecond);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (r[6] == fen::Ld32(r, kOverrideIdPool)) {
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(HeldRecordTableEntry);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = fen::Ld8(r, r[0] + 2);
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(2);
    if (r[6] == kTileClassId) {
        r[0] = r[4];
        FEN_CALL(ActionTileByteLookup);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[5];
    FEN_CALL(DefByteAt2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// r0 = 1 when entity r0, in status BD 1, 3 or 5, holds a present, usable
// action record of id r1 with uses left (a non-leader only the records
// marked for non-leaders); else 0.
FEN_FUNC(EntityHasUsableAction) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[4] + kEntData);
    r[0] = fen::Ld8(r, r[6] + kDataStatusBD);
    if (r[0] != 1 && r[0] != 3 && r[0] != 5) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    for (r[7] = 0; r[7] < kSlots; r[7]++) {
        FEN_CYCLES(6);
        r[8] = r[6] + kDataObjects + kActBytes * r[7];
        const u32 flags = fen::Ld8(r, r[8] + kActFlags);
        if ((flags & kActPresent) == 0) continue;
        if (fen::Ld8(r, r[6] + kDataLeader) == 0 && (flags & kActNonLeaders) == 0) continue;
        r[0] = r[4];
        r[1] = r[8];
        r[2] = 1;
        FEN_CALL(EntryUsableNoCount);
        FEN_CYCLES(5);
        if (r[0] == 0 || fen::Ld8(r, r[8] + kActCount) == 0) continue;
        if (fen::Ld16(r, r[8] + kActId) == r[5]) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
